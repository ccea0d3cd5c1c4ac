#pragma once
// The system a bundle reaches through the kernel's system table: pipelines
// and nodes read the system's objects and real-time inputs from it.

#include "motion/core/i_system.h"

namespace motion::sync {

// The system behind the frame's system table, or null while the frame has
// none.
__attribute__((visibility("hidden"))) motion::core::ISystem* extSystem();

}  // namespace motion::sync
