#pragma once
// The kernel's real axis object for the state node tests, created through
// the system's object seam. Kept in its own file: the axis header and the
// system function header of the kernel cannot share one translation unit.

#include <cstdint>

#include "motion/core/i_obj.h"

namespace nodes_test {

// Replaces the axis seam: axes become the kernel's ObjAxs.
void installRealAxisSeam();
// The axis' PLCopen state, set directly (the cycle is not needed).
void setPlcOpenState(motion::core::IObj* axis, std::int32_t state);
// Adds one command to the axis' buffer as the data layer would; its id.
std::uint64_t addBufferedCommand(motion::core::IObj* axis, const char* source);

}  // namespace nodes_test
