#pragma once
// The profile of a CiA 402 drive over EtherCAT: its parts, its commands
// (clearing errors, referencing), its diagnosis part and the copying of its
// process data.

#include <atomic>
#include <list>

#include "comm/axisprofile/axis_profile.h"
#include "comm/axisprofile/canopen_status_control.h"

namespace comm::axisprofile::canopen {

class CanopenCommand : public AxisProfileCommand {
 public:
  CanopenCommand(ProfileBasicInfo& info, IScaling*& scaling, AcknowledgeTelegram* at, MasterDataTelegram* mdt);

  AxisProfileResult clearDeviceError() override;
  AxisProfileResult setAndCheckPositiveStop(AxisProfilePositiveStop) override { return notImplemented(CMD_SET_CHECK_POSITIVE_STOP, __func__); }
  AxisProfileResult setAndCheckClampingTorque(double) override { return notImplemented(CMD_SET_CHECK_CLAMPING_TORQUE, __func__); }
  AxisProfileResult getClampingTorque(double*) override { return notImplemented(CMD_GET_CLAMPING_TORQUE, __func__); }
  AxisProfileResult checkStandStill(bool*) override { return notImplemented(CMD_CHECK_STANDSTILL, __func__); }
  AxisProfileResult setAndCheckStandStillWindow(double) override { return notImplemented(CMD_SET_CHECK_STANDSTILL, __func__); }
  AxisProfileResult getStandStillWindow(double*) override { return notImplemented(CMD_GET_STANDSTILL_WINDOW, __func__); }
  AxisProfileResult activateCyclicStandStillCheck() override { return notImplemented(CMD_ACTIVATE_STANDSTILL_CHECK, __func__); }
  AxisProfileResult deactivateCyclicStandStillCheck() override {
    return notImplemented(CMD_DEACTIVATE_STANDSTILL_CHECK, __func__);
  }
  AxisProfileResult setAbsolutePosition(double, AxisProfileEncoder, bool) override {
    return notImplemented(CMD_SET_ABSOLUT_POSITION, __func__);
  }
  AxisProfileResult resetAbsolutePosition() override { return notImplemented(CMD_RESET_ABSOLUTE_POSITION, __func__); }
  AxisProfileResult referencingAxis(double position, AxisProfileEncoder encoder) override;
  AxisProfileResult resetReferencingAxis() override;
  // The drive keeps no homed flag of its own that the profile reads: after a
  // referencing the drive refused the axis is reported not homed, otherwise
  // the flag is left as the caller set it.
  AxisProfileResult checkAxisHomed(bool& homed) override {
    if (m_referencingFailed.load()) homed = false;
    return APR_OK;
  }
  AxisProfileResult setReferencingPosition(double position, AxisProfileEncoder encoder, RefMode mode) override;
  AxisProfileResult addAuxCyclicJobs() override;
  AxisProfileResult checkIfDeviceHalt(bool&) override { return APR_OK; }

  AxisProfileResult executeReferencingAxis();
  AxisProfileResult executeResetReferencingAxis() { return APR_OK; }

 private:
  // Traced under the name of the command operation.
  [[gnu::visibility("hidden")]] AxisProfileResult notImplemented(AxisProfileCommandType type, const char* function);
  AxisProfileResult initAsyncAccessHandler();
  AxisProfileResult executeClearDeviceError(AsyncCommandStatemachine& sm);
  AxisProfileResult initReferenceSet(double position, RefMode mode, AxisProfileCommandType type);
  AxisProfileResult initReferencingAxis(double position);
  AxisProfileResult establishReference(AsyncCommandStatemachine& sm);
  [[gnu::visibility("hidden")]] bool opmodeByPdo() const;
  [[gnu::visibility("hidden")]] bool inputAssigned(uint32_t id) const;
  uint16_t axisObject(uint16_t base) const {
    return static_cast<uint16_t>(base + AXIS_OFFSET * (m_info.driveNumber & 0x1F));
  }

  AcknowledgeTelegram* m_at;
  MasterDataTelegram* m_mdt;
  CanopenAsyncHandler* m_async = nullptr;
  std::list<CanopenParamStruct> m_refList;
  // Set before a failed referencing is released, cleared when one starts;
  // read by callers on other threads.
  std::atomic<bool> m_referencingFailed{false};
};

class CanopenDiagMsg : public AxisProfileDiagMsg {
 public:
  CanopenDiagMsg(ProfileTrace* trace, AcknowledgeTelegram* at, MasterDataTelegram* mdt)
      : AxisProfileDiagMsg(trace), m_at(at), m_mdt(mdt) {}
  AxisProfileDeviceErrorType getErrorType() override { return DEV_ERR_NO_INFO; }
  AxisProfileResult analyzeDiagMsg() override {
    m_errorCode.store(m_at != nullptr ? static_cast<int32_t>(readInputImage(*m_at).diagCode) : -1, std::memory_order_release);
    return APR_OK;
  }

 private:
  AcknowledgeTelegram* m_at;
  MasterDataTelegram* m_mdt;
};

class CanopenProfile : public AxisProfile {
 public:
  CanopenProfile(const std::string& name, NetworkTechnology technology);
  ~CanopenProfile() override = default;

  AxisProfileResult getDeviceState() override { return APR_NOT_SUPPORTED; }
  AxisProfileResult setProfileScalingStrategyCfg(const AxisProfileScalingStrategyCfg& cfg) override;
  AxisProfileScalingStrategyCfg getProfileScalingStrategyCfg() const override;
  AxisProfileResult init() override;
  AxisProfileResult processDataAt(unsigned char* buffer) override;
  AxisProfileResult processDataMdt(unsigned char* buffer) override;

  void loadInitMethod();
  AxisProfileScalingStrategy getProfileScalingStrategy();
  // Only in Configuration: a strategy swapped while the cycle runs would
  // leave the cyclic paths with a deleted object and unscaled weights.
  AxisProfileResult setProfileScalingStrategy(AxisProfileScalingStrategy strategy);
  uint32_t getScalingNumerator();
  uint32_t getScalingDenominator();
  uint32_t getEncoderResolution();
  AxisProfileResult setScalingNumerator(uint32_t value);
  AxisProfileResult setScalingDenominator(uint32_t value);
  AxisProfileResult setEncoderResolution(uint32_t value);
  AxisProfileResult setDeviceScalingType(AxisProfileDeviceScalingType type);

 private:
  ScalingStrategy* strategy() const { return dynamic_cast<ScalingStrategy*>(m_scaling); }
  [[gnu::visibility("hidden")]] ScalingStrategy* controlStrategy() const;
};

}  // namespace comm::axisprofile::canopen
