#pragma once
// Registers every joint-transformation prototype of the robotics library in
// the kernel's object factory (category JOINT_TRANSFORMATION). The robotics
// component calls it while it registers its objects with the kernel.

#include "motion/core/motion_result.h"
#include "motion/core/obj_factory.h"

namespace motion::robotics::joint_trafo {

// 0x150000, or the last failure other than an ID already registered (that
// prototype stays the first one); 0xF0150001 for a null factory.
[[gnu::visibility("hidden")]] motion::core::MotionResult registerJointTrafos(motion::core::IObjFactory* factory);

}  // namespace motion::robotics::joint_trafo
