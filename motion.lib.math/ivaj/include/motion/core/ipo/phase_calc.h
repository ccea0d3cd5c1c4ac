#pragma once
// Motion through one zone with constant limits as at most four phases:
// 1 jerk phase that takes the acceleration to zero (or constant velocity),
// 2 jerk phase that builds deceleration, 3 constant deceleration, 4 jerk
// phase that releases it. Forward from a start state or backward from an
// end state (time mirrored, acceleration sign inverted).

#include <cstdint>
#include <vector>

#include "motion/core/ipo/ivaj_zone.h"
#include "motion/core/ipo/math_vaj_trajectory.h"

namespace motion::core::ipo {

inline constexpr MotionResult PHC_E_FWD_ABOVE_TARGET = 0xF0120102u;
inline constexpr MotionResult PHC_E_ZONE_TOO_SHORT = 0xF0120103u;
inline constexpr MotionResult PHC_E_WAY_TOO_LONG = 0xF0120204u;
inline constexpr MotionResult PHC_E_NO_LIMIT_TRAJ = 0xF0120211u;

class PhaseCalc {
public:
  virtual ~PhaseCalc() = default;

  virtual void init(const ZoneEffLimits* limits) noexcept;
  virtual MotionResult calcWayToFullStop(double vel, double acc, double& way, bool trace) noexcept;
  virtual void calcMaxVel(double vel, double acc, double& way, double& velOut) noexcept;
  virtual MotionResult calc4PhasesForward(double vel, double acc, double& velEnd, double& accEnd,
                                          bool fullStopCheck) noexcept;
  virtual MotionResult calc4PhasesBackward(const VATuple& end, VATuple& start, bool withVelConst, bool decreaseAcc,
                                           double switchPoint) noexcept;
  virtual MotionResult calcBackwardWithDecConst(const VATuple& end, double velMax, double time,
                                                double& velOut) noexcept;
  virtual MotionResult calcOnePhaseZone(double vel, double acc, GeneralPhaseType kind, double constant,
                                        double& velEnd, double& accEnd, bool trace) noexcept;
  virtual MotionResult getData(std::vector<TrajectoryData>& list) const;
  virtual MotionResult checkTrajIntersection(const TrajectoryData* lim) const noexcept;

  MotionResult calcBackwardNormalCase(const VATuple& end, VATuple& start) noexcept;
  MotionResult calcBackwardWithVelConstPhase(const VATuple& end, double& startVel) noexcept;
  MotionResult calcBackwardDecreaseAcc(const VATuple& end, VATuple& start, bool withVelConst) noexcept;
  MotionResult calcBackwardBySwitchPoint(double switchPoint, const VATuple& end, VATuple& start) noexcept;
  MotionResult recalcAllPhasesByWay(double vel, double acc, double way, double& velEnd, double& accEnd) noexcept;

private:
  // Phases as records without allocating; returns the result of getData.
  [[gnu::visibility("hidden")]] MotionResult fillData(TrajectoryData* out, std::uint32_t& count) const noexcept;
  // The walk over the profile's phases that fillData makes, one phase a step.
  struct PhaseWalk {
    int next = 0;
    double vel = 0.0, acc = 0.0, pos = 0.0;
    MotionResult result = 0;
    bool done = false;
  };
  [[gnu::visibility("hidden")]] bool nextPhase(PhaseWalk& w, TrajectoryData& p) const noexcept;
  [[gnu::visibility("hidden")]] void traceInvalidPhase() const noexcept;

  void clearT() noexcept { m_T[0] = m_T[1] = m_T[2] = m_T[3] = 0.0; }
  [[gnu::visibility("hidden")]]
  void keepPeakWithinLimit(double v1, double a1, double target, double way, double& velEnd) noexcept;

  std::uint32_t m_phase1Kind = PHASE_JRK_CONST;
  double m_T[4] = {0.0, 0.0, 0.0, 0.0};
  double m_velStart = 0.0;
  double m_accStart = 0.0;
  const ZoneEffLimits* m_limits = nullptr;
};

}  // namespace motion::core::ipo
