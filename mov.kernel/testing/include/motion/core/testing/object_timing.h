#pragma once
// For test and benchmark programs: other waits for an object manager they
// build themselves. The manager asks the hook below when it is built; only a
// program linking this seam defines it, so a kernel without it keeps its own
// waits.

#include "motion/core/obj_manager/object_manager.h"
#include "motion/core/state/i_state_machine.h"

namespace motion::core::testing {

// The next object manager built over `stateMachine` takes these waits; the
// one after it the kernel's own again.
void setObjectManagerTiming(const state::IStateMachine& stateMachine, obj_manager::ObjectManagerTiming timing);

}  // namespace motion::core::testing

// The kernel's hook: fills `timing` with what was set for the state machine,
// and forgets it; leaves `timing` alone when nothing was set.
extern "C" void mov_kernel_object_timing_seam(const motion::core::state::IStateMachine* stateMachine,
                                              motion::core::obj_manager::ObjectManagerTiming* timing)
    __attribute__((weak, visibility("default")));
