#pragma once
// A real kernel kinematics for the objects a test hands the system, built in its own
// unit for the same reason as the real axes: the kinematics' headers and
// the system functions' headers do not share one translation unit.

#include "motion/core/i_obj.h"
#include "motion/core/i_system.h"

namespace realkin {

// The kernel's own kinematics object with the library's kinematics
// commands; null (with a test failure) when it cannot be built.
motion::core::IObj* make(motion::core::ISystem* system, const char* name);

}  // namespace realkin
