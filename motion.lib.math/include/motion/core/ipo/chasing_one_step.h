#pragma once
// One-step position chasing (kind 8): every cycle a jerk-free catch-up
// plan of a master moving at constant velocity is made and its first
// cycle applied. Velocity chasing (kind 6): the master's velocity and
// acceleration are matched with the jerk-limited velocity segment, then
// the master's motion is followed with the position offset kept.

#include <array>
#include <cstdint>
#include <tuple>
#include <utility>

#include "motion/core/ipo/chasing_ipo.h"

namespace motion::core::ipo {

class ChasingIpoOneStep : public ChasingIpo {
public:
  struct Interval {
    double duration = 0.0;  // s
    double pos = 0.0;       // at its start
    double vel = 0.0;       // at its start
    double acc = 0.0;
  };
  // Accelerate, cruise, accelerate, end (duration 0: the end state).
  using Plan = std::array<Interval, 4>;

  void reset() override;
  MotionResult execute(double time, double* pos, double* vel, double* acc, double* jrk) override;

  static Plan calculateIntervalData(double pS, double vS, double vT, double a);
  static Plan calculateIntervalData(double pS, double vS, double pM, double vM, double vMax, double a, double dt);
  static std::array<std::int8_t, 3> determineConstraintSigns(double pS, double vS, double pM, double vM, double vMax,
                                                             double a);
  // End velocity, end position and the three durations.
  static std::tuple<double, double, std::array<double, 3>> determineIntervalDurations(
      const std::array<std::int8_t, 3>& signs, double pS, double vS, double pM, double vM, double vMax, double a,
      double dt);
  static Plan determineIntervalBoundaries(const std::array<std::int8_t, 3>& signs, const std::array<double, 3>& durations,
                                          double pS, double vS, double pEnd, double vEnd, double vMax, double a);
  // Done flag and the state at t.
  static std::pair<bool, TrajectoryParam> interpolate(const Plan& plan, double t, const TrajectoryParam& master);
};

class ChasingVel1StepIpo : public ChasingIpo {
public:
  void reset() override;
  MotionResult execute(double time, double* pos, double* vel, double* acc, double* jrk) override;
  void checkAndSwitchState();
  MotionResult stateToIpoResult();
};

}  // namespace motion::core::ipo
