#pragma once
// Named types of the controller-based homing: the command values as
// received and the validated record in SI units that its job reads.

#include "cmd_impl/axs/ctrl_homing_param.h"
#include "data/motion_cmd_defs.h"

#include <cstdint>
#include <vector>

namespace motion::drivecmd {
struct AxsCmdCtrlBasedHomingData___t {};
namespace job::axs {
struct CmdHomingData___t {};
}
}  // namespace motion::drivecmd
// Records are written by their qualified names, as peers spell them.
MOTION_TYPE_NAME(motion::core::cmd::HomingParam);
MOTION_DATA_TAG(motion::drivecmd::AxsCmdCtrlBasedHomingData___t, "motion::core::cmd::HomingParam");
MOTION_DATA_TAG(motion::drivecmd::job::axs::CmdHomingData___t, "motion::core::cmd::HomingParam");
namespace motion::drivecmd {
using AxsCmdCtrlBasedHomingData = core::job::JobNamedType<core::cmd::HomingParam, AxsCmdCtrlBasedHomingData___t>;
using CmdHomingData = core::job::JobNamedType<core::cmd::HomingParam, job::axs::CmdHomingData___t>;
}  // namespace motion::drivecmd

namespace motion::drivecmd::cmd::axs {
struct AxsCmdCtrlBasedHomingGantryDataT {
  core::cmd::HomingParam master{};
  std::vector<core::cmd::HomingSlaveParam> slaves;
};
}  // namespace motion::drivecmd::cmd::axs

namespace motion::drivecmd {
namespace cmd::axs {
struct AxsCmdCtrlBasedHomingGantryData___t {};
}
namespace job::axs {
struct CmdHomingSlaveData___t {};
}
}  // namespace motion::drivecmd
MOTION_TYPE_NAME(motion::drivecmd::cmd::axs::AxsCmdCtrlBasedHomingGantryDataT);
MOTION_TYPE_NAME(std::vector<motion::core::cmd::HomingSlaveParam>);
MOTION_DATA_TAG(motion::drivecmd::cmd::axs::AxsCmdCtrlBasedHomingGantryData___t,
                "motion::drivecmd::cmd::axs::AxsCmdCtrlBasedHomingGantryDataT");
MOTION_DATA_TAG(motion::drivecmd::job::axs::CmdHomingSlaveData___t, "std::vector<motion::core::cmd::HomingSlaveParam>");
namespace motion::drivecmd {
using AxsCmdCtrlBasedHomingGantryData =
    core::job::JobNamedType<cmd::axs::AxsCmdCtrlBasedHomingGantryDataT, cmd::axs::AxsCmdCtrlBasedHomingGantryData___t>;
using CmdHomingSlaveData = core::job::JobNamedType<std::vector<core::cmd::HomingSlaveParam>, job::axs::CmdHomingSlaveData___t>;
}  // namespace motion::drivecmd
