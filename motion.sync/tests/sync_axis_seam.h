#pragma once
// What the sync kernel tests need of a real kernel axis, in a unit of its
// own: the axis' headers and the system functions' headers do not share one.

#include <cstdint>

#include "motion/core/i_obj.h"

namespace synctest {

// Runs the axis' command preparation as the kernel's preparation worker would.
void prepare(motion::core::IObj* axis);
// The axis' modulo setting (value 0: linear).
void setModulo(motion::core::IObj* axis, double modulo);
bool setLimits(motion::core::IObj* axis, double vel, double acc, double jerk);

}  // namespace synctest

namespace motion::core {
class IMotionExt;
}
namespace synctest {
// The kernel does not yet give an axis the extensions' configuration and
// data parts when it creates it; the tests hand them over themselves.
bool attachExtParts(motion::core::IObj* axis, motion::core::IMotionExt* ext);
// The extensions' non-buffered commands of an axis, as the kernel's own
// creation allocates them once every extension has registered.
bool createExtNonBuffCmds(motion::core::IObj* axis, motion::core::IMotionExt* ext);
}  // namespace synctest

#include <vector>
namespace synctest {
// Real-time double inputs of the axis (all 0); the values stay writable.
std::vector<double>* setRTInputs(motion::core::IObj* axis, std::size_t size);
}  // namespace synctest
