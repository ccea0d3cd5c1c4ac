#pragma once
// motion/axs/*/cfg/realtime-inputs: the array sizes of an axis's real-time
// inputs of type double and int64, each at most 1000.

#include "motion/core/cfg/i_axs_cfg.h"
#include "provider/nodes/cfg/templates/node_cfg_obj_rt_inputs.h"
