#pragma once
// The axis command classes this library builds so far, by type.

#include "motion/core/cmd/axs/axs_cmd_type.h"
#include "motion/core/cmd/i_cmd.h"

namespace motion::core::cmd::axs {

// Null for a type whose class is not built here.
IAxsCmd* buildAxsCmd(AxsCmdType type, bool buffered);

}  // namespace motion::core::cmd::axs
