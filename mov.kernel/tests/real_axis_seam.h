#pragma once
// Real kernel axes over the simulated drive for the objects a test hands the system,
// built in their own unit: the axis' headers and the system functions'
// headers do not share one translation unit.

#include <cstdint>

#include "motion/core/i_obj.h"
#include "motion/core/i_system.h"

namespace realaxis {

// A real axis with its library commands (the internal ones it needs from a
// test factory), a simulated drive, powered-off and ready to run.
motion::core::IObj* make(motion::core::ISystem* system, const char* name);
// The same axis with the views its library reset and coupling commands
// look up, as the kernel's own axis creation builds it.
motion::core::IObj* makeWithViews(motion::core::ISystem* system, const char* name);
// The same axis, prepared only through prepareByHand: the kernel's
// preparation thread passes it by, so a test steps its preparation alone.
motion::core::IObj* makeHandPrepared(motion::core::ISystem* system, const char* name);
// One preparation pass of such an axis (of any real axis); its result.
motion::core::MotionResult prepareByHand(motion::core::IObj* axis);
// What a test reads of the real axis without the axis' header.
std::uint32_t cmdState(motion::core::IObj* axis, std::uint64_t id);  // cmd::CmdState
std::uint64_t prepBufferCount(motion::core::IObj* axis);
// How often the preparation has run for the axis.
std::uint64_t prepTick(motion::core::IObj* axis);
// Frees the drives and factories once every axis is gone.
void releaseAll();

}  // namespace realaxis
