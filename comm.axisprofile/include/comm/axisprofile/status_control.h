/*
 * Provides the shared groundwork on which concrete profiles build two of their parts. Each base
 * keeps its latest device value in atomics, which a derived class writes while analysing device
 * data and other threads read through the getters. Each also contains its C table and returns that
 * table's address, so the table lives exactly as long as the part. Both classes leave operations
 * pure virtual and can be used only through a derived class.
 */
#pragma once
// Bases of two parts of every profile: the status/control part (device
// status to the axis, control requests to the device) and the
// diagnosis-message part (the device's error class and code).

#include <functional>
#include <vector>

#include "comm/axisprofile/axisprofile_c.h"
#include "comm/axisprofile/sharing_handler.h"

namespace comm::axisprofile {

struct ProfileBasicInfo;
class ProfileTrace;

// The parts' C tables (handle first, then the functions that forward to it).
using AxisProfileStatusControlC = IAxisProfileStatusControlC;
using AxisProfileDiagMsgC = IAxisProfileDiagMsgC;

class IAxisProfileStatusControlInternal : public IAxisProfileSharing {
 public:
  virtual uint32_t getStatusWord() const = 0;
  virtual bool checkOperationMode(AxisProfileOperationMode mode) const = 0;
  virtual bool checkOperationModeSupported(AxisProfileOperationMode mode, OpModeErrorInfo& info) = 0;
  virtual AxisProfileOperationMode getOperationMode() const = 0;
  virtual bool checkPowerMode(AxisProfilePowerMode mode) const = 0;
  virtual AxisProfilePowerMode getPowerMode() const = 0;
  virtual bool checkError() const = 0;
  virtual bool cyclicStandStillCheck() const = 0;
  virtual bool isDeviceFollowsControl() const = 0;
  virtual bool deviceHasWarning() const = 0;
  virtual uint32_t checkReadyToOperate() = 0;
  virtual AxisProfileResult setControlWord(unsigned short controlWord) = 0;
  virtual AxisProfileResult setOperationMode(AxisProfileOperationMode mode) = 0;
  virtual AxisProfileResult setPowerMode(AxisProfilePowerMode mode) = 0;
  virtual AxisProfileResult setDriveHaltMode(bool halt) = 0;
  virtual AxisProfileResult getDriveHaltMode(bool& halt) const = 0;
  virtual const AxisProfileStatusControlC* getCInterface() const = 0;
  virtual AxisProfileResult initAxisprofileStatusControl() = 0;
  virtual AxisProfileResult analyzeStatusWord() = 0;
};

class AxisProfileStatusControl : public IAxisProfileStatusControlInternal {
 public:
  explicit AxisProfileStatusControl(ProfileBasicInfo& info);
  void setSharingHandler(IAxisProfileSharingHandler* handler) override { m_sharing = handler; }
  // Compares against the virtual getter, so a derived class that supplies getOperationMode gets a
  // matching check without overriding this one.
  bool checkOperationMode(AxisProfileOperationMode mode) const override { return mode == getOperationMode(); }
  bool checkPowerMode(AxisProfilePowerMode mode) const override { return mode == getPowerMode(); }
  AxisProfilePowerMode getPowerMode() const override { return m_powerMode.load(std::memory_order_acquire); }
  const AxisProfileStatusControlC* getCInterface() const override { return &m_cTable; }
  AxisProfileResult initAxisprofileStatusControl() override;

 protected:
  // The release store pairs with the acquire load in getPowerMode: a thread that sees the new mode
  // also sees the writes made before it. Derived classes should store through here to keep that
  // pairing.
  void storePowerMode(AxisProfilePowerMode mode) { m_powerMode.store(mode, std::memory_order_release); }

  // Written by the input callable's analysis, read by the motion kernel.
  std::atomic<AxisProfilePowerMode> m_powerMode{POWER_NOT_SET};
  std::vector<std::function<AxisProfileResult()>> m_initMethods;
  // Held by reference, so the profile's basic info has to outlive the part.
  ProfileBasicInfo& m_info;
  // Null until setSharingHandler is called; code that looks up other parts has to run after that.
  IAxisProfileSharingHandler* m_sharing = nullptr;
  AxisProfileStatusControlC m_cTable{};
};

// Not derived from IAxisProfileSharing, so a diagnosis part cannot be entered in the sharing
// handler's registry.
class IAxisProfileDiagMsgInternal {
 public:
  virtual ~IAxisProfileDiagMsgInternal() = default;
  virtual AxisProfileDeviceErrorType getErrorType() = 0;
  virtual int32_t getErrorCode() = 0;
  virtual const AxisProfileDiagMsgC* getCInterface() const = 0;
  virtual void resetErrCode() = 0;
  virtual AxisProfileResult analyzeDiagMsg() = 0;
};

class AxisProfileDiagMsg : public IAxisProfileDiagMsgInternal {
 public:
  explicit AxisProfileDiagMsg(ProfileTrace* trace);
  int32_t getErrorCode() override { return m_errorCode.load(std::memory_order_acquire); }
  const AxisProfileDiagMsgC* getCInterface() const override { return &m_cTable; }
  // Puts back the initial -1 and leaves m_errorType as it is.
  void resetErrCode() override { m_errorCode.store(-1, std::memory_order_release); }

 protected:
  ProfileTrace* m_trace;
  // Type and code are separate atomics. Each is read whole, but reading both is not one snapshot:
  // an update may fall between the two loads.
  std::atomic<AxisProfileDeviceErrorType> m_errorType{DEV_ERR_NO_INFO};
  std::atomic<int32_t> m_errorCode{-1};
  AxisProfileDiagMsgC m_cTable{};
};

}  // namespace comm::axisprofile
