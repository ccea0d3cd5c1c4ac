#pragma once
// The registries that create the motion nodes, in the order `run` calls
// them.

#include "motion/core/provider_new/nodes/state/node_state_base.h"
#include "provider/nodes/cmd/node_cmd_base.h"
