#pragma once
// The step sequence of controller-based homing and the evaluation of the
// limit switches read each cycle; plain functions the homing job runs.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "cmd_impl/axs/ctrl_homing_param.h"

namespace motion::drivecmd::job::axs {

enum class CtrlBasedHomingState : std::uint16_t {
  INIT = 0,
  FORWARD_MOVE = 1,
  FORWARD_STOP = 2,
  BACKWARD_MOVE = 3,
  BACKWARD_STOP = 4,
  MOVE_TO_REFMARK = 5,
  DUMMY = 6,
  POST_PROCESS = 7,
  DONE = 8,
};

// False (state left alone) from DONE or an unknown value; the caller traces
// "%s::switchToNextState: invalid state.".
[[gnu::visibility("hidden")]] bool nextCtrlHomingState(CtrlBasedHomingState state, core::cmd::HomingRefType refType, CtrlBasedHomingState& next);

enum class LimitSwitchResult : std::uint8_t {
  Ok = 0,
  PositiveReached,     // "positive limitation reached."
  NegativeReached,     // "negative limitation reached."
  PositiveReadFailed,  // trace "Positive I/O might not be configured on %s."
  NegativeReadFailed,  // trace "Negative I/O might not be configured on %s."
};

// One cycle's reading of the two limit inputs: negative a failed read, 0 off,
// above 0 on. A switch that is not checked is ignored. A switch that is on
// wins over a failed read of the other one, the positive side over the
// negative; the caller stops watching an input it cannot read.
[[gnu::visibility("hidden")]] LimitSwitchResult evaluateLimitSwitches(bool checkPos, std::int32_t posRead, bool checkNeg, std::int32_t negRead);

// Switch bookkeeping of one axis in one homing command.
struct SwitchUpdateState {
  double refPos = 0.0;     // actual position when the switch edge was seen
  double refOffset = 0.0;  // added to the new reference position; 0
  bool lastRefSwitch = false;
  bool refDetected = false;
  bool checkPosLimit = true;
  bool checkNegLimit = true;
};

// One cycle's reference-switch reading (negative a failed read): the edge is
// the switch being left, and only the first one since the flags were cleared
// counts. False on a failed read, nothing changed then ("Reference switch
// might not be configured on %s.").
[[gnu::visibility("hidden")]] bool trackRefSwitch(SwitchUpdateState& sw, std::int32_t read, double actualPos);

enum class HomingIpo : std::uint8_t { IpoVA, IpoVAJ, IpoStop };

// The interpolator of a state: moves without jerk limits (both below 1e-4)
// run the velocity/acceleration one, the stops the stop interpolator. False
// for a state that does not move ("%s::setActualIpo: invalid homing state.").
bool workingIpoKind(CtrlBasedHomingState state, const core::cmd::DynamicLimitsT& lim, HomingIpo& ipo);

}  // namespace motion::drivecmd::job::axs
