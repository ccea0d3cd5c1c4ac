#pragma once
// The kernel's own axes and kinematics as the system functions build them
// (through the command interface or the data-layer node motion/axs); not
// exported.

#include "motion/core/i_obj.h"
#include "motion/core/i_system.h"
#include "motion/core/system/i_motion_sys.h"

// The seam's interface stays the kernel's own: nothing of it is exported.
#pragma GCC visibility push(hidden)
#include "motion/core/testing/obj_creator.h"
#pragma GCC visibility pop

#pragma GCC visibility push(hidden)
namespace motion::core::system {

// Drive, encoder and mover axes and kinematics of the kernel, each with the
// system's managers, extension parts and real-time inputs; one for the
// process.
testing::IMotionObjCreator& kernelObjCreator();

}  // namespace motion::core::system
#pragma GCC visibility pop
