#pragma once
// What the reset tests reach of the command beyond its interface: the
// limit of every step after the first (4 s by default; a value that is not
// finite and positive is ignored), the step in work and its cycles left.

#include <cmath>
#include <cstdint>

#include "motion/core/cmd/axs/axs_cmd_reset.h"

namespace motion::core::cmd::axs {

struct AxsCmdResetTestAccess {
  static void setStepTimeLimit(AxsCmdReset& cmd, double seconds) {
    if (std::isfinite(seconds) && seconds > 0.0) {
      cmd.m_stepTimeLimit = seconds;
    }
  }
  static double stepTimeLimit(const AxsCmdReset& cmd) { return cmd.m_stepTimeLimit; }
  static std::uint32_t stepIndex(const AxsCmdReset& cmd) { return cmd.m_stepIndex; }
  static std::int32_t cyclesLeft(const AxsCmdReset& cmd) { return cmd.m_cyclesLeft; }
  static std::int32_t cyclesFor(double limit, double cycleTime, bool firstStep) {
    return AxsCmdReset::cyclesFor(limit, cycleTime, firstStep);
  }
};

}  // namespace motion::core::cmd::axs
