#pragma once
// One-step position chasing (kind 8): every cycle a jerk-free catch-up
// plan of a master moving at constant velocity is made and its first
// cycle applied. Velocity chasing (kind 6): the master's velocity and
// acceleration are matched with the jerk-limited velocity segment, then
// the master's motion is followed with the position offset kept.

#include <cstdint>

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
  struct Plan {
    Interval iv[4];
  };

  void reset() override;
  MotionResult execute(double time, double* pos, double* vel, double* acc, double* jrk) override;

  static Plan calculateIntervalData(double pS, double vS, double vT, double a);
  static Plan calculateIntervalData(double pS, double vS, double pM, double vM, double vMax, double a, double dt);
  static void determineConstraintSigns(double pS, double vS, double pM, double vM, double vMax, double a,
                                       std::int8_t signs[3]);
  static void determineIntervalDurations(const std::int8_t signs[3], double pS, double vS, double pM, double vM,
                                         double vMax, double a, double dt, double& vEnd, double& pEnd,
                                         double durations[3]);
  static Plan determineIntervalBoundaries(const std::int8_t signs[3], const double durations[3], double pS, double vS,
                                          double pEnd, double vEnd, double vMax, double a);
  static bool interpolate(const Plan& plan, double t, const TrajectoryParam& master, TrajectoryParam& out);
};

class ChasingVel1StepIpo : public ChasingIpo {
public:
  void reset() override;
  MotionResult execute(double time, double* pos, double* vel, double* acc, double* jrk) override;
  void checkAndSwitchState();
  MotionResult stateToIpoResult();
};

}  // namespace motion::core::ipo
