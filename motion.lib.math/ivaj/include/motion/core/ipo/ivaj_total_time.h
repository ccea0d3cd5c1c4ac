#pragma once
// Estimate of the time still needed to the end of a command of the
// zone-based interpolator: reach the velocity the active state heads for,
// cruise, brake to standstill; a symmetrical profile when the way is too
// short. The estimate never influences the motion.
//
// Nothing allocates; closed forms only.

#include "motion/core/ipo/ivaj_common.h"

namespace motion::core::ipo {

class IVAJTotalTime {
public:
  explicit IVAJTotalTime(const IVAJCommon* common = nullptr) noexcept : m_common(common) {}

  // Sets the total time from the actual values (way, vel, acc).
  void calcTotalTimeToTargetDistance(const TrajectoryParam* actual) noexcept;
  double getTotalTime() const noexcept { return m_totalTime; }
  void setTotalTime(double t) noexcept { m_totalTime = t; }

private:
  void findExtremePointOfFullRamp(double& vX, double& aX, double& wX, double* Tup, const TrajectoryParam& actual,
                                  TrajectoryData* up, bool& stopFlag) const noexcept;
  double calcSymmProfile(const TrajectoryData* up, double W, double vX, double missing, bool stopFlag,
                         const TrajectoryParam& actual) const noexcept;
  void calcVelMaxPossibleSymmetrical(double& vMax, const TrajectoryData* up, double s, double missing, double vBound,
                                     const TrajectoryParam& actual) const noexcept;
  void calcDecRampUsingUpWay(double v, double* T, double rest, const ZoneEffLimits* limits) const noexcept;
  [[gnu::visibility("hidden")]] double adjustedTargetVelocity() const noexcept;
  [[gnu::visibility("hidden")]]
  void fillRamp(bool up, const double* T, double vel, double acc, TrajectoryData* out) const noexcept;
  [[gnu::visibility("hidden")]] void rampJerks(bool up, double* jerks) const noexcept;
  // The velocity the active state heads for; not above 1e-10: none.
  [[gnu::visibility("hidden")]]
  double extremeTargetVelocity(const TrajectoryParam& actual, bool& stopFlag) const noexcept;
  // Times of the ramp from the actual values to vT; true when it accelerates.
  [[gnu::visibility("hidden")]] bool upRampTimes(const TrajectoryParam& actual, double vT, double* Tup) const noexcept;

  double m_totalTime = 0.0;  // s
  const IVAJCommon* m_common = nullptr;
};

}  // namespace motion::core::ipo
