#pragma once
// The operation modes of an axis' drive as the axis commands name them.

#include <cstdint>

#include "motion/core/job/job_env.h"
#include "motion/core/motion_result.h"

namespace motion::core::cmd::axs {

// Operation modes of an axis: 0 undefined, 1 positioning, 2 velocity, 3 torque.
enum class MotionAxsOperationMode : std::uint32_t { UNDEFINED = 0, POSITIONING = 1, VELOCITY = 2, TORQUE = 3 };
[[gnu::visibility("hidden")]] const char* opModeToString(std::uint32_t mode);

}  // namespace motion::core::cmd::axs
