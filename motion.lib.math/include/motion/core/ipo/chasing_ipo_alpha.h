#pragma once
// Chasing by jerk-limited steps, an approach ramp that arrives with the
// master's velocity and acceleration, a final removal of the remaining
// position difference over a number of cycles, then copying the master
// (kind 4). Its velocity limit is the act cmd velocity.

#include <cmath>

#include "motion/core/ipo/chasing_ipo.h"

namespace motion::core::ipo {

class ChasingIpoAlpha : public ChasingIpo {
public:
  struct ApproachRampData {
    double t1 = 0.0;  // s, remaining time with jerk +jrk
    double t2 = 0.0;  // s, remaining time with jerk -jrk
    double jrk = 0.0;
  };
  enum AlphaState : std::int32_t { CHASING = 0, APPROACH = 1, APPROACH_FINAL = 2, VEL_LIMIT = 3, SYNCD = 4 };

  MotionResult execute(double time, double* pos, double* vel, double* acc, double* jrk) override;

protected:
  [[gnu::visibility("hidden")]] static const char* alphaStateName(AlphaState s);
  void updateState(TrajectoryParam& out, const TrajectoryParam& in, double t, double jrk);
  bool willBeSyncdInThisCycle(double dt);
  void calcValidJerkLimit();
  double getDist(double a, double b) { return std::fabs(a - b); }
  double getNearest(double x, double a, double b) { return std::fabs(x - a) <= std::fabs(x - b) ? a : b; }
  bool checkLimits(double dt, const TrajectoryParam& s, double jrk);
  MotionResult calculate(double dt, double jrk, const TrajectoryParam& master, const TrajectoryParam& slave,
                         ApproachRampData& ramp);
  void calcSlaveState(TrajectoryParam& out, const TrajectoryParam& in, const ApproachRampData& ramp);
  MotionResult doChasingSingleStep(double dt, double jrk, const TrajectoryParam& master, const TrajectoryParam& slave,
                                   TrajectoryParam& masterEnd, TrajectoryParam& slaveEnd, ApproachRampData& ramp);
  bool doChasing(double dt);
  bool doApproach(double dt);
  bool doApproachStep(double dt, TrajectoryParam& s);
  void doApproachFinal(double dt);
  void doVelLimit(double dt);

  double m_finalCyclesPerWay = 100000.0;
  std::uint32_t m_jerkBuildCycles = 42;
  double m_wayTol = 0.005;
  double m_velTol = 0.001;
  double m_accTol = 0.001;
  std::uint32_t m_finalCyclesMax = 200;
  AlphaState m_alphaState = CHASING;
  double m_jrkLim = 0.0;
  double m_jrkChasing = 0.0;
  ApproachRampData m_ramp;
  double m_dWayRampEnd = 0.0;
  std::uint32_t m_finalCycles = 0;
  std::int32_t m_finalCycle = 0;
  double m_finalOffset = 0.0;
  bool m_firstCycle = true;
};

}  // namespace motion::core::ipo
