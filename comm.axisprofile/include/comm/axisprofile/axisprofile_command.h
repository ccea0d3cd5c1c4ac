#pragma once
// The drive-independent base of a profile's command part: one command state
// machine per command type, handed to the thread that raises the command
// and locked against all others until done, failed or reset.

#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "comm/axisprofile/async_handler.h"
#include "comm/axisprofile/axisprofile_c.h"
#include "comm/axisprofile/sharing_handler.h"

namespace comm::axisprofile {

struct ProfileBasicInfo;

// The part's C table (handle first, then the functions that forward to it).
using AxisProfileCommandC = IAxisProfileCommandC;

using AxisProfilePositiveStop = int32_t;
using AxisProfileEncoder = int32_t;

class AxisProfileCommand : public IAxisProfileSharing {
 public:
  AxisProfileCommand(ProfileBasicInfo& info, IScaling*& scaling);
  ~AxisProfileCommand() override = default;
  AxisProfileCommand(const AxisProfileCommand&) = delete;
  AxisProfileCommand& operator=(const AxisProfileCommand&) = delete;

  void setSharingHandler(IAxisProfileSharingHandler* handler) override { m_sharing = handler; }
  // Drive-specific commands, one step per call (0 done, 1 busy, < 0 failed).
  virtual AxisProfileResult clearDeviceError() = 0;
  virtual AxisProfileResult setAndCheckPositiveStop(AxisProfilePositiveStop stop) = 0;
  virtual AxisProfileResult setAndCheckClampingTorque(double torque) = 0;
  virtual AxisProfileResult getClampingTorque(double* torque) = 0;
  virtual AxisProfileResult checkStandStill(bool* standStill) = 0;
  virtual AxisProfileResult setAndCheckStandStillWindow(double window) = 0;
  virtual AxisProfileResult getStandStillWindow(double* window) = 0;
  virtual AxisProfileResult activateCyclicStandStillCheck() = 0;
  virtual AxisProfileResult deactivateCyclicStandStillCheck() = 0;
  virtual AxisProfileResult setAbsolutePosition(double position, AxisProfileEncoder encoder, bool flag) = 0;
  virtual AxisProfileResult resetAbsolutePosition() = 0;
  virtual AxisProfileResult referencingAxis(double position, AxisProfileEncoder encoder) = 0;
  virtual AxisProfileResult resetReferencingAxis() = 0;
  virtual AxisProfileResult checkAxisHomed(bool& homed) = 0;
  virtual AxisProfileResult resetAxisProfileCommandState(AxisProfileCommandType type);
  virtual AxisProfileResult abortAxisProfileCommand(AxisProfileCommandType type);
  virtual int32_t getAxisProfileCommandState(AxisProfileCommandType type);
  virtual AxisProfileResult setReferencingPosition(double position, AxisProfileEncoder encoder, RefMode mode) = 0;
  virtual AxisProfileResult getCommandsAtDeterminedState(AxisprofileCommandState state,
                                                         std::vector<AxisProfileCommandType>& out);
  virtual const AxisProfileCommandC* getCInterface() const { return &m_cTable; }
  virtual AxisProfileResult resetAllAxisprofileCommands();
  virtual AxisProfileResult initAxisprofileCommands();
  virtual AxisProfileResult addAuxCyclicJobs() = 0;
  virtual AxisProfileResult checkIfDeviceHalt(bool& halted) = 0;

  // Takes the command for the calling thread: 0 and the machine, or
  // 0xF0000050 when another thread owns it.
  AxisProfileResult raiseAndGetStatemachine(AxisProfileCommandType type, AsyncCommandStatemachine** out);
  // Finishes one step: counts the time-out of a busy step, releases a done
  // or failed command. `result` may become 0xF0000009.
  AxisProfileResult resultHandlingCycle(AxisProfileCommandType type, AsyncCommandStatemachine& sm,
                                        AxisProfileResult& result);
  AsyncCommandStatemachine* getAsyncStatemachine(AxisProfileCommandType type);
  void setMethod(RefMode mode) { m_refMode = mode; }
  RefMode getRefMode() const { return m_refMode; }
  void setHomeOffset(double newPosition, double actualPosition);
  void resetHomeOffset();

 protected:
  ProfileBasicInfo& m_info;
  IScaling*& m_scaling;
  IAxisProfileSharingHandler* m_sharing = nullptr;
  std::vector<std::function<AxisProfileResult()>> m_initFunctions;
  std::map<AxisProfileCommandType, std::unique_ptr<AsyncCommandStatemachine>> m_commands;
  RefMode m_refMode = REF_MODE_DRIVE;
  int32_t m_newRefPosition = 0;  // drive units
  int32_t m_refSecondValue = 0;
  uint8_t m_homingMethod = 37;
  uint8_t m_refModeOfOperation = 8;
  AxisProfileCommandC m_cTable{};

 private:
  // The state a caller sees for a command state.
  [[gnu::visibility("hidden")]] static int32_t publicState(uint16_t commandState);
};

}  // namespace comm::axisprofile
