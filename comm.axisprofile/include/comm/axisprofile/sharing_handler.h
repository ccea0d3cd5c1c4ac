/*
 * Lets the parts of one profile use each other without fixed links. A part is handed the handler
 * through setSharingHandler and asks it for the interface it needs; registSharingITF and
 * removeSharingITF change which parts can be found. The handler's map holds at most one plain
 * pointer per interface type and does not free it, so a part has to outlive its registration. The
 * booting configuration interface answers with defaults wherever a derived class overrides
 * nothing. IScaling is the set of conversions between raw device numbers and scaled values.
 */
#pragma once
// The registry through which the parts of one profile find each other, and
// the part interfaces reached through it.

#include <cstdint>
#include <functional>
#include <map>
#include <string>

#include "comm/axisprofile/axisprofile_types.h"
#include "comm/axisprofile/profile_records.h"

namespace comm::axisprofile {

class IAxisProfileSharingHandler;
class ProfileTrace;
class AxisProfileCommand;
class AxisProfileAsyncHandler;

class IAxisProfileSharing {
 public:
  virtual ~IAxisProfileSharing() = default;
  virtual void setSharingHandler(IAxisProfileSharingHandler* handler) = 0;
};

// The mapping handler as the other parts see it: which values are mapped.
class IAxisProfileMappingHandlerInternal : public IAxisProfileSharing {
 public:
  // Hands out a reference, not a copy, so the caller may use it only while the mapping handler
  // exists.
  virtual const ProfileAssignedInfo& getProfileAssignedInfo() const = 0;
};

using FunctionSupport = int32_t;  // 0: switching the operation mode

struct DeviceInformation {
  char firmware[40] = {};
  uint32_t vendorId = 0;
};

// The booting configuration as the other parts see it: every operation of
// the booting configuration part, in its order. The defaults stand for a
// configuration that has read nothing yet.
class IAxisProfileBootingConfigInternal : public IAxisProfileSharing {
 public:
  virtual bool checkBrakeDelaySupport() { return false; }
  // This default, like the other failing ones below, returns without writing its output arguments.
  // A caller has to look at the result first and may read the outputs only on success.
  virtual AxisProfileResult getErrorBrakeDelayInfo(AxisProfileDeviceErrorType, bool&, double&) {
    return APR_INVALID_ARGUMENT;
  }
  virtual AxisProfileResult getErrorBrakeDynLimit(AxisProfileDeviceErrorType, double&, double&) {
    return APR_INVALID_ARGUMENT;
  }
  virtual AxisProfileResult getPositionDataFormat(AxisProfilePosDataFormat&) { return APR_FAILED; }
  virtual AxisProfileResult checkAndSetModulo(double, std::string&) { return APR_NULL_POINTER; }
  // The default says "not supported" but leaves the error info as it was, so the caller sees
  // whatever it put there before the call.
  virtual bool checkFunctionSupported(FunctionSupport, FunctionSupportErrorInfo&) { return false; }
  virtual AxisProfileResult getDCSync0ShiftTime(double& time) {
    (void)time;
    return APR_NOT_AVAILABLE;
  }
  virtual AxisProfileResult getOutputEffectiveDelay(double& delay) {
    (void)delay;
    return APR_NOT_AVAILABLE;
  }
  virtual const struct IAxisProfileBootingConfigC* getCInterface() { return nullptr; }
  // Reports success although it does nothing, so a sequence that stops at the first failure
  // carries on past a configuration without this step.
  virtual AxisProfileResult generateBootingInformation() { return APR_OK; }
  // The one operation here without a default: a derived class has to supply it, together with
  // setSharingHandler, before it can be instantiated.
  virtual const OpModeAvailInfo* getOpModeAvailInfo() = 0;
  virtual const DeviceCfgData* getDeviceCfgData() {
    // One constant object serves every instance that does not override this. It is static so that
    // the returned pointer stays valid after the call and is not null.
    static const DeviceCfgData none;
    return &none;
  }
  virtual uint16_t getDeviceSeries() { return 3; }
  virtual bool isLatchParamSupport() { return false; }
  virtual DeviceFirmwareInfo getDeviceFirmwareInfo() { return DeviceFirmwareInfo{}; }
  virtual void extractFirmwareInfo(const DeviceInformation&) {}
};

class IAxisProfileCyclicDataInternal : public IAxisProfileSharing {};
class IAuxJobHandler : public IAxisProfileSharing {
 public:
  // The job is stored as a callable to be run later, so whatever it captures by reference or
  // pointer must still exist when runAllAuxJobs is called.
  virtual AxisProfileResult addAuxJob(std::function<AxisProfileResult()> job) = 0;
  virtual AxisProfileResult runAllAuxJobs() = 0;
};

class IAxisProfileSharingHandler {
 public:
  virtual ~IAxisProfileSharingHandler() = default;
  virtual IAxisProfileBootingConfigInternal* getBootingConfigIF() const = 0;
  virtual IAxisProfileMappingHandlerInternal* getMappingHandlerIF() const = 0;
  virtual AxisProfileCommand* getCommandIF() const = 0;
  virtual IAxisProfileCyclicDataInternal* getCyclicDataIF() const = 0;
  virtual AxisProfileAsyncHandler* getAsyncHandlerIF() const = 0;
  // The part arrives as its base interface, so only classes derived from IAxisProfileSharing can
  // be registered, and the type argument is what identifies the part later.
  virtual AxisProfileResult registSharingITF(AxisProfileSharingInterfaceType type, IAxisProfileSharing* part) = 0;
  virtual void removeSharingITF(AxisProfileSharingInterfaceType type) = 0;
  virtual IAuxJobHandler* getAuxJobHandlerIF() const = 0;
};

class AxisProfileSharingHandler : public IAxisProfileSharingHandler {
 public:
  explicit AxisProfileSharingHandler(ProfileTrace* trace) : m_trace(trace) {}
  IAxisProfileBootingConfigInternal* getBootingConfigIF() const override;
  IAxisProfileMappingHandlerInternal* getMappingHandlerIF() const override;
  AxisProfileCommand* getCommandIF() const override;
  IAxisProfileCyclicDataInternal* getCyclicDataIF() const override;
  AxisProfileAsyncHandler* getAsyncHandlerIF() const override;
  AxisProfileResult registSharingITF(AxisProfileSharingInterfaceType type, IAxisProfileSharing* part) override;
  void removeSharingITF(AxisProfileSharingInterfaceType type) override;
  IAuxJobHandler* getAuxJobHandlerIF() const override;

 private:
  [[gnu::visibility("hidden")]] IAxisProfileSharing* find(AxisProfileSharingInterfaceType type) const;

  ProfileTrace* m_trace;
  // Keyed by interface type, with pointers that the map does not own. Destroying the handler drops
  // the pointers and leaves the parts alone.
  std::map<AxisProfileSharingInterfaceType, IAxisProfileSharing*> m_parts;
};

// The profile's scaling as the parts hold it; the profile may exchange the
// object, so parts read it through a reference to the profile's pointer.
class IScaling : public IAxisProfileSharing {
 public:
  virtual AxisProfileResult calcScalingLSBWeights() = 0;
  virtual double getAccScalingLSBWeight() const = 0;
  virtual double getAccScalingLSBWeight_inv() const = 0;
  virtual double convertPositionRawToScaled(int32_t raw) = 0;
  virtual int32_t convertPositionScaledToRaw(double value) = 0;
  virtual double convertVelocityRawToScaled(int32_t raw) = 0;
  virtual int32_t convertVelocityScaledToRaw(double value) = 0;
  // Torque goes in as 16 bits, but the reverse conversion returns 32. The return type therefore
  // does not promise a value between -32768 and 32767, which matters when the result is stored in
  // a 16-bit field.
  virtual double convertTorqueRawToScaled(int16_t raw) = 0;
  virtual int32_t convertTorqueScaledToRaw(double value) = 0;
  virtual int32_t getTorqueType() const = 0;
  virtual AxisProfileResult checkScalingUniform() = 0;
  virtual AxisProfileDeviceScalingType getDeviceScalingType(AxisProfileDeviceValueType type) const = 0;
  virtual void setHomeOffset(double offset) = 0;
  virtual double getHomeOffset() const = 0;
  virtual AxisProfilePosDataFormat getPosDataFormat() const = 0;
  virtual AxisProfileResult checkAndSetModulo(double modulo, std::string& text) = 0;
  virtual double getModValue() const = 0;
  virtual double getCycleTime() const = 0;
  virtual void setCycleTime(double seconds) = 0;
  virtual AxisProfileResult setPosDataFormat(AxisProfilePosDataFormat format) = 0;
  virtual void initModuloPosCmp(int32_t rawActualPosition) = 0;
};

}  // namespace comm::axisprofile
