/*
 * Holds the decisions of controller-based homing as functions that keep no state of their own:
 * what they remember lives in the caller's arguments. Apart from the limit switch check, they
 * return a bool for success and write their result through a reference.
 */
#include "jobs/axs/ctrl_homing_steps.h"

#include <cmath>

namespace motion::drivecmd::job::axs {

bool nextCtrlHomingState(CtrlBasedHomingState state, core::cmd::HomingRefType refType, CtrlBasedHomingState& next) {
  using S = CtrlBasedHomingState;
  switch (state) {
    case S::INIT: next = S::FORWARD_MOVE; return true;
    case S::FORWARD_MOVE: next = S::FORWARD_STOP; return true;
    case S::FORWARD_STOP: next = S::BACKWARD_MOVE; return true;
    case S::BACKWARD_MOVE: next = S::BACKWARD_STOP; return true;
    case S::BACKWARD_STOP:
      // Only MARKER_POS takes the extra move; other reference types go from BACKWARD_STOP straight
      // to DUMMY.
      next = refType == core::cmd::HomingRefType::MARKER_POS ? S::MOVE_TO_REFMARK : S::DUMMY;
      return true;
    case S::MOVE_TO_REFMARK: next = S::DUMMY; return true;
    case S::DUMMY: next = S::POST_PROCESS; return true;
    case S::POST_PROCESS: next = S::DONE; return true;
    default: return false;
  }
}

LimitSwitchResult evaluateLimitSwitches(bool checkPos, std::int32_t posRead, bool checkNeg, std::int32_t negRead) {
  // Both "on" tests come before the failed reads: with posRead -1 and negRead 1 the result is
  // NegativeReached.
  if (checkPos && posRead > 0) return LimitSwitchResult::PositiveReached;
  if (checkNeg && negRead > 0) return LimitSwitchResult::NegativeReached;
  if (checkPos && posRead < 0) return LimitSwitchResult::PositiveReadFailed;
  if (checkNeg && negRead < 0) return LimitSwitchResult::NegativeReadFailed;
  return LimitSwitchResult::Ok;
}

bool trackRefSwitch(SwitchUpdateState& sw, std::int32_t read, double actualPos) {
  if (read < 0) return false;
  const bool on = read > 0;
  // Readings 1, 1, 0 at positions 10.0, 10.5, 11.0 set refPos to 11.0.
  if (!sw.refDetected && !on && sw.lastRefSwitch) {
    sw.refPos = actualPos;
    sw.refDetected = true;
  }
  sw.lastRefSwitch = on;
  return true;
}

bool workingIpoKind(CtrlBasedHomingState state, const core::cmd::DynamicLimitsT& lim, HomingIpo& ipo) {
  using S = CtrlBasedHomingState;
  switch (state) {
    case S::FORWARD_MOVE:
    case S::BACKWARD_MOVE:
    case S::MOVE_TO_REFMARK:
      // One jerk limit is enough for IpoVAJ, for example jerkAcc 0 with jerkDec 5.
      ipo = std::fabs(lim.jerkAcc) < 1e-4 && std::fabs(lim.jerkDec) < 1e-4 ? HomingIpo::IpoVA : HomingIpo::IpoVAJ;
      return true;
    case S::FORWARD_STOP:
    case S::BACKWARD_STOP: ipo = HomingIpo::IpoStop; return true;
    default: return false;
  }
}

}  // namespace motion::drivecmd::job::axs
