#pragma once
// The axis command classes this library builds, by type.

#include "motion/core/cmd/axs/axs_cmd_type.h"
#include "motion/core/cmd/i_cmd.h"

namespace motion::core::cmd::axs {

// Null for a type this library has no class of (homing, the synchronised
// slave, stand-still) and for the generic proxy, which is never built by
// type.
[[gnu::visibility("hidden")]] IAxsCmd* buildAxsCmd(AxsCmdType type, bool buffered);

}  // namespace motion::core::cmd::axs
