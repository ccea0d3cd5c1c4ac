#pragma once
// Emergency stop of an axis after an error: a stop ramp with the E-stop
// dynamics of the axis' device error type, raised so that it ends inside
// the position limits, the configured power-off reaction, and the light
// or severe finish by the axis' error level. Pre-allocated for every axis;
// nothing is allocated after construction.

#include <cstdint>

#include "motion/core/cmd/axs/axs_cmd_stop_abort.h"

namespace motion::core::cmd::axs {

// Configured reactions of the E-stop type; others add nothing.
inline constexpr std::uint32_t ESTOP_TORQUE_FREE = 2;
inline constexpr std::uint32_t ESTOP_POWER_OFF = 3;

class AxsCmdEmergencyStop : public AxsCmdStopAbortBase {
 public:
  AxsCmdEmergencyStop();
  CmdResult isAllowed() override { return STS_OK; }
  CmdResult preExecute() override;
  bool deviceHasToFollow() const override { return false; }
  statemachine::PlcOpenCmdAxis getPlcOpenCmdType() const override { return statemachine::PlcOpenCmdAxis::ESTOP; }
  CmdResult executeSpecific() override;

  CmdResult doIpoPrepare(double v, double a, double dec, double jrk);
  CmdResult eStopIpoExecute();
  CmdResult eStopDriveCmdsExecute();
  CmdResult finishCmdWithLightError();
  CmdResult finishCmdWithSevereError();


 private:
  // What the planning chose, for the tests and the benchmark.
  friend struct AxsCmdEmergencyStopTestAccess;

  // The stop without a profile: drive halt and the severe finish.
  [[gnu::visibility("hidden")]] CmdResult haltAndFinishSevere();
  [[gnu::visibility("hidden")]] MotionResult requestPower(std::uint32_t mode);

  double m_posAtActivation = 0.0;
  std::int32_t m_settleCounter = 0;
  std::int32_t m_delayCounter = 0;
  std::uint32_t m_estopType = 0;
  bool m_planFailed = false;
};

}  // namespace motion::core::cmd::axs
