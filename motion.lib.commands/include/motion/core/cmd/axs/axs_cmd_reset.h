#pragma once
// Reset of an axis out of an error: a fixed list of steps, each called once
// per cycle until done and each with its time limit: wait for the
// preparation thread, clear the drive's error, clear the diagnosis, switch
// a powered drive to a mode it supports, reset the axis object.

#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <vector>

#include "motion/core/cmd/axs/axs_cmd.h"
#include "motion/core/opmode/op_mode_switch_helper.h"

namespace motion::core {
class IAxisProfileAdapter;
}

namespace motion::core::cmd::axs {

class AxsCmdReset : public AxsCmd {
 public:
  struct ResetStep {
    std::function<CmdResult()> step;
    std::uint32_t timeoutDiag;
  };
  AxsCmdReset();
  ~AxsCmdReset() override;

  CmdResult execute() override;
  bool isResetCmd() const override { return true; }
  CmdResult preExecute() override;
  bool deviceHasToFollow() const override { return false; }
  statemachine::PlcOpenCmdAxis getPlcOpenCmdType() const override { return statemachine::PlcOpenCmdAxis::RESET; }

  CmdResult waitForPreparation();
  CmdResult clearDeviceError();
  CmdResult clearDiagnosis();
  CmdResult changeToAvailableOpMode();
  CmdResult resetMotionObject();
  void abortResetCommand(bool sendDiagnosis);


 private:
  // Tests reach the step limit and the step in work through it.
  friend struct AxsCmdResetTestAccess;

  static constexpr double DEFAULT_STEP_TIME_LIMIT = 4.0;

  // Cycles one step may take: limit / cycle time (+1 for the first step),
  // at least one and within the 32-bit range; a limit that is not finite
  // and positive counts as the default 4 s.
  [[gnu::visibility("hidden")]] static std::int32_t cyclesFor(double limit, double cycleTime, bool firstStep);
  // The first step's limit: the system's drive-reset time-out, else the member's.
  [[gnu::visibility("hidden")]] double firstStepLimit() const;
  // The axis' drive adapter; null for an object without one.
  [[gnu::visibility("hidden")]] IAxisProfileAdapter* driveAdapter() const;

  double m_stepTimeLimit = DEFAULT_STEP_TIME_LIMIT;
  double m_holdPos = 0.0;
  std::uint64_t m_prepTick = ~std::uint64_t{0};
  std::vector<ResetStep> m_steps;
  std::uint32_t m_stepIndex = 0;
  std::int32_t m_cyclesLeft = 0;
  opmode::OpModeSwitchHelper::Context m_opModeContext{};
};

inline std::int32_t AxsCmdReset::cyclesFor(double limit, double cycleTime, bool firstStep) {
  constexpr double kMax = static_cast<double>(std::numeric_limits<std::int32_t>::max());
  if (!std::isfinite(limit)) {
    limit = DEFAULT_STEP_TIME_LIMIT;
  }
  if (!(std::isfinite(cycleTime) && cycleTime > 0.0) || limit <= 0.0) {
    return 1;  // a limit of 0 s or less leaves the step this one cycle
  }
  // Compared before dividing: a tiny cycle time must not overflow.
  if (limit / kMax >= cycleTime) {
    return std::numeric_limits<std::int32_t>::max();
  }
  double cycles = std::trunc(limit / cycleTime) + (firstStep ? 1.0 : 0.0);
  if (cycles > kMax) cycles = kMax;
  return cycles < 1.0 ? 1 : static_cast<std::int32_t>(cycles);
}

}  // namespace motion::core::cmd::axs
