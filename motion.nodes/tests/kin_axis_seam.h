#pragma once
// Drives for the kernel's own axes: the kinematics needs the kernel's axis
// class with the views its coupling commands look for, and a drive that
// follows the set-points. Built in their own unit, apart from the system
// functions' headers.

#include <cstdint>
#include <memory>

#include "motion/core/i_obj.h"
#include "motion/core/testing/obj_creator.h"

namespace kinaxis {

// The kernel's own axes and kinematics, each new axis on a simulated drive
// (an axis that takes none is not built).
std::shared_ptr<motion::core::testing::IMotionObjCreator> kernelObjectsOnDrives();

// A simulated, homed drive registered with the axis; false when the object
// is not a kernel axis.
bool attachDrive(motion::core::IObj* axis);
// The state of an axis command by its id (cmd::CmdState), all ones for an
// object that is no kernel axis.
std::uint32_t cmdState(motion::core::IObj* axis, std::uint64_t id);
// Sets the scaling type (sim::SimDrive::scalingType: 0 rotary, 2 linear)
// of the axis' drive; false for an axis without one.
bool setDriveScalingType(motion::core::IObj* axis, std::int32_t scalingType);
// Frees the drives once every axis is gone.
void releaseAll();

}  // namespace kinaxis
