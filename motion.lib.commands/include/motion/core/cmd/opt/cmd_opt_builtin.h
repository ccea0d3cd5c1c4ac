#pragma once
// The built-in kinematics command options: each keeps its parameter
// record and, applied to a command, creates the one job object of the job
// library that carries it.

#include <cstdint>
#include <string>
#include <vector>

#include "motion/core/cmd/cmd_option.h"
#include "motion/core/cmd/opt/cmd_opt_active_plane.h"
#include "motion/core/cmd/opt/cmd_opt_blend.h"
#include "motion/core/cmd/opt/cmd_opt_cont_motion.h"
#include "motion/core/cmd/opt/cmd_opt_feedgroup.h"
#include "motion/core/cmd/opt/cmd_opt_kin_axs_dyn_lim.h"
#include "motion/core/cmd/opt/cmd_opt_mcs.h"
#include "motion/core/cmd/opt/cmd_opt_pcs.h"
#include "motion/core/cmd/opt/cmd_opt_poly.h"
#include "motion/core/cmd/opt/cmd_opt_safe_zones.h"
#include "motion/core/cmd/opt/cmd_opt_tool_lengths.h"
#include "motion/core/cmd/opt/cmd_opt_records.h"
#include "motion/core/motion_result.h"
