#pragma once
// Limit state of the zone-based interpolator: follows the current zone's
// limit trajectory phase exactly. Member of IpoIVAJ; allocates nothing.

#include "motion/core/ipo/brake_ramp.h"
#include "motion/core/ipo/ivaj_common.h"

namespace motion::core::ipo {

class StateIVAJLimit final : public IStateIVAJ {
public:
  StateIVAJLimit(IVAJCommon* common, BrakingLimit* brakingLimit) noexcept
      : m_common(common), m_brakingLimit(brakingLimit) {}

  SwitchResult init(double dt, const TrajectoryParam& actual) override;
  MotionResult interpolate(double& time, TrajectoryParam& out) override;
  SwitchResult checkPreInterpolation(double& time, double velTarget, double accTarget) override;

  MotionResult interpolationStep(double& dt, TrajectoryParam& out) noexcept;
  bool checkTargetDynamic(double vT) const noexcept;

private:
  friend struct StateIVAJTestAccess;

  TrajectoryData m_rampData{};
  IVAJCommon* m_common;
  TrajectoryParam m_values{};
  double m_timeInPhase = 0.0;  // s
  double m_time = 0.0;         // s
  MotionResult m_stepResult = 0;
  BrakingLimit* m_brakingLimit;
};

}  // namespace motion::core::ipo
