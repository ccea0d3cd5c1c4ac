#pragma once
// States (velocity, acceleration) in which the motion may leave a zone.

#include <array>
#include <vector>

#include "motion/core/ipo/math_vaj_trajectory.h"

namespace motion::core::ipo {

struct PhaseEndCond {
  // [0] max vel at max acc, [1] max vel at acc 0, [2] max vel at max dec,
  // [3..5] min vel at max dec for commanded, reduced and configured
  // limits. (0, 0) means not set.
  std::array<PhaseEnd, 6> phaseEnds{};
  PhaseEndIpoData upperIpoData;
  std::array<PhaseEndIpoData, 3> lowerIpoData;
  // Negative: the zone end has no velocity limit of its own.
  double velEndLimit = -1.0;
  std::array<std::vector<TrajectoryData>, 3> ramps;
};

}  // namespace motion::core::ipo
