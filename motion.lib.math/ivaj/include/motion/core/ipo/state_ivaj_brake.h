#pragma once
// Brake state of the zone-based interpolator: an emergency trajectory of
// at most five phases that brings the motion back under the current
// zone's limit trajectory. Member of IpoIVAJ; allocates nothing.

#include "motion/core/ipo/brake_ramp.h"
#include "motion/core/ipo/ivaj_common.h"

namespace motion::core::ipo {

class StateIVAJBrake final : public IStateIVAJ {
public:
  StateIVAJBrake(IVAJCommon* common, BrakingLimit* brakingLimit) noexcept
      : m_common(common), m_brakingLimit(brakingLimit) {}

  SwitchResult init(double dt, const TrajectoryParam& actual) override;
  MotionResult interpolate(double& time, TrajectoryParam& out) override;
  SwitchResult checkPreInterpolation(double& time, double velTarget, double accTarget) override;

  MotionResult interpolationStep(double& dt, TrajectoryParam& out) noexcept;
  MotionResult initializeEmergencyTrajectory(const TrajectoryParam& actual) noexcept;
  MotionResult initializeEmergencyTrajectoryToTargetVel(const TrajectoryParam& actual, double vT) noexcept;
  // Jerk of the emergency trajectory from actual and the way at which it
  // stops; +inf where it runs to the target velocity with 1.5 times the
  // zone's jerks, NaN where it cannot be built.
  [[gnu::visibility("hidden")]]
  static double emergencyJerk(IVAJCommon& common, const TrajectoryParam& actual, double& stopWay) noexcept;
  // w, T[2]: hold the deceleration A for T[0], then take it back in T[1].
  static MotionResult calcApproachDecisionRamp(double V, double A, double vT, double J, double& w,
                                               double* T) noexcept;
  MotionResult calcApproachRamp(bool jerkUp, double V, double A, double J, double dist, double vT,
                                double* T3) const noexcept;

private:
  friend struct StateIVAJTestAccess;

  TrajectoryData m_trajectory[5]{};
  IVAJCommon* m_common;
  double m_time = 0.0;  // s since the start of the current phase
  std::uint32_t m_phaseIdx = 0;
  std::uint32_t m_phaseCnt = 5;
  TrajectoryParam m_values{};
  double m_rest = 0.0;  // s
  MotionResult m_stepResult = 0;
  BrakingLimit* m_brakingLimit;
  // The trajectory ends in standstill before the zone end (target
  // velocity 0): leave as soon as the target velocity rises again.
  bool m_holdStandstill = false;
};

}  // namespace motion::core::ipo
