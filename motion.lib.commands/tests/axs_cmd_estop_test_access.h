#pragma once
// What the tests and the benchmark read of an emergency stop's planning:
// the interpolator preparations it used, the dynamics, end position and
// start velocity it chose, and whether it could plan at all.

#include <cstdint>

#include "motion/core/cmd/axs/axs_cmd_estop.h"
#include "motion/core/ipo/i_ipo.h"

namespace motion::core::cmd::axs {

struct AxsCmdEmergencyStopTestAccess {
  static std::uint32_t evaluations(const AxsCmdEmergencyStop& c) { return c.m_evaluations; }
  static double plannedDec(const AxsCmdEmergencyStop& c) { return c.m_ipo ? c.m_ipo->getCmdMaxDeceleration() : 0.0; }
  static double plannedJerk(const AxsCmdEmergencyStop& c) { return c.m_ipo ? c.m_ipo->getCmdMaxJerkDec() : 0.0; }
  static double plannedEndPos(const AxsCmdEmergencyStop& c) { return c.m_endPos; }
  static double plannedStartVel(const AxsCmdEmergencyStop& c) { return c.m_plannedVel; }
  static bool planningFailed(const AxsCmdEmergencyStop& c) { return c.m_planFailed; }
};

}  // namespace motion::core::cmd::axs
