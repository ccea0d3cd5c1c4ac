#pragma once
// The kernel's real axis object for the state node tests, built by the
// system functions. Kept in its own file: the axis header and the system
// function header of the kernel cannot share one translation unit.

#include <cstdint>
#include <memory>
#include <string>

#include "motion/core/i_obj.h"
#include "motion/core/testing/obj_creator.h"

namespace motion::core::cmd {
class ICmd;
}

namespace nodes_test {

// Axes that are the kernel's ObjAxs, kinematics those of `rest`; the boot
// preparation of setAxisBootPreparation is taken back.
std::shared_ptr<motion::core::testing::IMotionObjCreator> realAxes(std::shared_ptr<motion::core::testing::IMotionObjCreator> rest);
// The system functions build such axes from now on, kinematics as before.
inline void useRealAxes(const motion::core::IMotionSys& sys) {
  motion::core::testing::setObjCreator(sys, realAxes(motion::core::testing::getObjCreator(sys)));
}
// The axis' PLCopen state, set directly (the cycle is not needed).
void setPlcOpenState(motion::core::IObj* axis, std::int32_t state);
// Adds one command to the axis' buffer as the data layer would; its id.
std::uint64_t addBufferedCommand(motion::core::IObj* axis, const char* source);
// A kernel test command of the given axis command type that runs for
// `cycles` cycles; its id or 0.
std::uint64_t addTypedCommand(motion::core::IObj* axis, std::uint32_t type, int cycles);
// One preparation pass and one execution cycle of the object, as the
// kernel's threads run them.
void prepareObject(motion::core::IObj* object);
void executeObject(motion::core::IObj* object);
bool hasActiveCommand(motion::core::IObj* object);
// The axis' cycle time in seconds (0 for another object).
double axisCycleTime(motion::core::IObj* axis);
// The kernel's own preparation for running of an axis; other objects are
// left as they are. For the boot walk's preparation step.
std::uint32_t prepareAxisForRunning(motion::core::IObj* object);
// What the boot's preparation for running does with each of these axes;
// null: done at once. Taken back by realAxes.
using BootPreparation = std::uint32_t (*)(motion::core::IObj* axis);
void setAxisBootPreparation(BootPreparation preparation);
// Gives the command in the object's active frame the option text its
// options would have written.
bool setActiveCmdOptText(motion::core::IObj* object, const std::string& text);
// A kernel test command of the given axis command type, owned by the caller.
motion::core::cmd::ICmd* newTestAxsCommand(std::uint32_t type);

}  // namespace nodes_test
