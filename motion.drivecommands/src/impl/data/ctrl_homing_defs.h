#pragma once
// Named types of the controller-based homing: the command values as
// received and the validated record in SI units that its job reads.

#include "cmd_impl/axs/ctrl_homing_param.h"
#include "data/motion_cmd_defs.h"

namespace motion::drivecmd {
struct AxsCmdCtrlBasedHomingData___t {};
struct CmdHomingData___t {};
}  // namespace motion::drivecmd
MOTION_DATA_TAG(motion::drivecmd::AxsCmdCtrlBasedHomingData___t, "motion::core::cmd::HomingParam");
MOTION_DATA_TAG(motion::drivecmd::CmdHomingData___t, "motion::core::cmd::HomingParam");
namespace motion::drivecmd {
using AxsCmdCtrlBasedHomingData = core::job::JobNamedType<core::cmd::HomingParam, AxsCmdCtrlBasedHomingData___t>;
using CmdHomingData = core::job::JobNamedType<core::cmd::HomingParam, CmdHomingData___t>;
}  // namespace motion::drivecmd
