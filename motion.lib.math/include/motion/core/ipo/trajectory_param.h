#pragma once
// Kinematic state of one coordinate, in the caller's units
// (position unit, per s, per s², per s³).

namespace motion::core::ipo {

struct TrajectoryParam {
  double pos = 0.0;
  double vel = 0.0;
  double acc = 0.0;
  double jrk = 0.0;
};

}  // namespace motion::core::ipo
