#pragma once
// The limit check of one cycle of the cyclic set-point, with its margin.

#include "motion/core/ipo/trajectory_param.h"

namespace motion::drivecmd::job::axs {

using Trajectory = core::ipo::TrajectoryParam;

struct SetPointLimits {
  double velPos = 0.0;
  double velNeg = 0.0;
  double acc = 0.0;
  double dec = 0.0;
};

inline constexpr double SET_POINT_MARGIN = 1e-6;

inline bool withinLimits(const Trajectory& n, const SetPointLimits& l) {
  return !(n.vel > l.velPos + SET_POINT_MARGIN || n.vel < -(l.velNeg + SET_POINT_MARGIN) ||
           n.acc > l.acc + SET_POINT_MARGIN || n.acc < -(l.dec + SET_POINT_MARGIN));
}

// Detailed code of a refused set-point: acceleration first, without margin.
inline unsigned violationCode(const Trajectory& n, const SetPointLimits& l) {
  if (n.acc > l.acc || n.acc < -l.dec) return n.acc > 0.0 ? 0x0C560101u : 0x0C560102u;
  return 0x0C560100u;
}

}  // namespace motion::drivecmd::job::axs
