#pragma once

#include <cstdint>

namespace motion::core::cfg {

// Which parts of the pose the path length and velocity refer to; the
// kinematics' configuration, its command option and the jobs share it.
enum FeedGroup : std::int32_t { FG_XYZ = 0, FG_XYZ_O = 1, FG_XYZ_A = 2, FG_XYZ_O_A = 3 };

}  // namespace motion::core::cfg
