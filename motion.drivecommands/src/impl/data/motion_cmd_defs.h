#pragma once
// Named types the drive commands exchange with the kernel and their jobs.

#include "motion/core/cmd/axs/axs_cmd.h"
#include "motion/core/cmd/cmd.h"
#include "motion/core/cmd/cmd_types.h"
#include "motion/core/data/axs_data_types.h"
#include "motion/core/job/job_data_tags.h"
#include "motion/core/job/job_env.h"
#include "motion/core/job/named_type.h"

namespace motion::drivecmd {
struct AxsCmdHomingData___t {};
struct CmdNewRefPos___t {};
}  // namespace motion::drivecmd

MOTION_DATA_TAG(motion::drivecmd::AxsCmdHomingData___t, "double");
MOTION_DATA_TAG(motion::drivecmd::CmdNewRefPos___t, "double");

namespace motion::drivecmd {
using AxsCmdHomingData = core::job::JobNamedType<double, AxsCmdHomingData___t>;
using CmdNewRefPos = core::job::JobNamedType<double, CmdNewRefPos___t>;
using ObjPtrDatum = core::job::IObjDatum;
using ObjAxsDataDatum = core::job::ObjAxsDataDatum;
using ObjAxsCfgDatum = core::job::ObjAxsCfgDatum;
using ObjAxsStmDatum = core::job::ObjAxsStmDatum;
using CmdPtrDatum = core::job::ICmdDatum;
using CmdAxisPosition = core::job::JobNamedType<core::cmd::CmdAxisPositionT, core::cmd::CmdAxisPosition___t>;
using TargetAxisOperationMode =
    core::job::JobNamedType<core::MotionAxsOperationMode, core::TargetAxisOperationMode___t>;
}  // namespace motion::drivecmd

namespace motion::drivecmd {
struct AxsCmdProbeExData___t {};
}  // namespace motion::drivecmd
MOTION_DATA_TAG(motion::drivecmd::AxsCmdProbeExData___t, "motion::core::cmd::probe::ProbeIndex");
namespace motion::drivecmd {
using AxsCmdProbeExData = core::job::JobNamedType<core::cmd::probe::ProbeIndex, AxsCmdProbeExData___t>;
}  // namespace motion::drivecmd

namespace motion::drivecmd {
struct AxsCmdSetAbsPosData___t {};
struct CmdPosition___t {};
}  // namespace motion::drivecmd
MOTION_DATA_TAG(motion::drivecmd::AxsCmdSetAbsPosData___t, "double");
MOTION_DATA_TAG(motion::drivecmd::CmdPosition___t, "double");
namespace motion::drivecmd {
using AxsCmdSetAbsPosData = core::job::JobNamedType<double, AxsCmdSetAbsPosData___t>;
using CmdPosition = core::job::JobNamedType<double, CmdPosition___t>;
}  // namespace motion::drivecmd
