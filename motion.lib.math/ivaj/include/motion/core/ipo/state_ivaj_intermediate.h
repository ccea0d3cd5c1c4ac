#pragma once
// Intermediate state of the zone-based interpolator: runs the seven-phase
// ramp that the free state handed over through IVAJCommon. Member of
// IpoIVAJ; allocates nothing.

#include "motion/core/ipo/brake_ramp.h"
#include "motion/core/ipo/ivaj_common.h"

namespace motion::core::ipo {

class StateIVAJIntermediate final : public IStateIVAJ {
public:
  StateIVAJIntermediate(IVAJCommon* common, BrakingLimit* brakingLimit) noexcept;

  SwitchResult init(double dt, const TrajectoryParam& actual) override;
  MotionResult interpolate(double& time, TrajectoryParam& out) override;
  SwitchResult checkPreInterpolation(double& time, double velTarget, double accTarget) override;

  MotionResult interpolationStep(double& dt, TrajectoryParam& out) noexcept;
  bool checkTargetDynamic(double vT, double aT) const noexcept;
  bool checkSwitchToLimit() const noexcept;

private:
  TrajectoryData m_ramp[7]{};
  IVAJCommon* m_common;
  double m_time = 0.0;  // s since the start of the current phase
  std::uint32_t m_phaseIdx = 0;
  std::uint32_t m_phaseCnt = 7;
  TrajectoryParam m_values{};
  double m_rest = 0.0;  // s
  MotionResult m_stepResult = 0;
  double m_targetVel;
  double m_targetAcc;
  BrakingLimit* m_brakingLimit;
};

}  // namespace motion::core::ipo
