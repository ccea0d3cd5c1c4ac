#pragma once
// Decelerating approach of the zone-based interpolator: cruise as long as
// possible, then brake so that the velocity reaches the next local minimum
// of the limit velocity at its way, within the phase end conditions of the
// zones on the way. Works on the current zone's items held by IVAJCommon.
//
// Stateless; nothing allocates; closed forms only (no loops over zones).

#include <cstdint>

#include "motion/core/ipo/ivaj_common.h"

namespace motion::core::ipo {

// Results of checkPhaseBoundaries.
enum PhaseBoundaryResult : std::int32_t {
  PH_BOUND_INSIDE = 0,
  PH_BOUND_ABOVE = 11,  // above the upper phase end condition
  PH_BOUND_BELOW = 12,  // below the lower one or beyond its deceleration
};

// Inner steps of IVAJCommon's approach operations; callers go through
// IVAJCommon.
class [[gnu::visibility("hidden")]] IVAJApproach {
public:
  // Seven-phase intermediate ramp from (vel, acc) at way onto the next
  // local velocity minimum; dec and jrk are the braking deceleration and
  // jerk.
  static MotionResult decApproach(IVAJCommon& common, double vel, double acc, double way, double dec, double jrk,
                                  LowerPhaseEndCondID id, TrajectoryData* out) noexcept;
  // Cruise, then three brake phases so that velEnd is reached exactly at
  // wayToMin; T gets {cruise, jerk, constant, jerk}.
  static MotionResult trySimpleBrakeRampToVelEnd(const IVAJCommon& common, double velStart, double velEnd,
                                                 double wayToMin, double wayInZone, double dec, double jrk,
                                                 LowerPhaseEndCondID id, bool checkBounds, double* T) noexcept;
  // Three-phase brake from (V, A) ending with acceleration 0 at the
  // minimum's velocity after the way W.
  static MotionResult calcDecApproachRamp(const IVAJCommon& common, double V, double A, double dec, double J, double W,
                                          double* T3, bool& jerkUp) noexcept;
  // Smallest root t >= 0 of the last jerk phase's quadratic; false without.
  [[gnu::visibility("hidden")]]
  static bool solveApproachQuadratic(bool firstCase, double A, double J, double dV, double Ve, double W,
                                     double& t) noexcept;
  static std::int32_t checkPhaseBoundaries(const IVAJCommon& common, double vel, double acc, double factor,
                                           LowerPhaseEndCondID id) noexcept;
};

}  // namespace motion::core::ipo
