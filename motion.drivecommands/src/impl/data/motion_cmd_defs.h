/*
 * Gives plain C++ values such as double or bool a distinct type for each use, so that commands and
 * jobs can exchange several of them without mixing them up. Each name is built in three steps: an
 * empty tag struct in its namespace, a macro at global scope that ties the tag to the written name
 * of its base type, and an alias that joins both in a JobNamedType. The two registerTypes
 * functions then make the ids of these types readable in diagnoses.
 */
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
namespace cmd::axs {
// The tag holds no value; it is only a type argument. Without it AxsCmdHomingData and
// CmdNewRefPos, both based on double, would be the same type.
struct AxsCmdHomingData___t {};
}
namespace job::axs {
struct CmdNewRefPos___t {};
}
}  // namespace motion::drivecmd

// The string has to name the same base type as the alias further down, here double in both. Ids
// derive from the written names, so renaming a tag or its base type also changes the id.
MOTION_DATA_TAG(motion::drivecmd::cmd::axs::AxsCmdHomingData___t, "double");
MOTION_DATA_TAG(motion::drivecmd::job::axs::CmdNewRefPos___t, "double");

namespace motion::drivecmd {
using AxsCmdHomingData = core::job::JobNamedType<double, cmd::axs::AxsCmdHomingData___t>;
using CmdNewRefPos = core::job::JobNamedType<double, job::axs::CmdNewRefPos___t>;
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
namespace cmd::axs {
struct AxsCmdProbeExData___t {};
}
}  // namespace motion::drivecmd
// Records are written by their qualified names, as peers spell them.
MOTION_TYPE_NAME(motion::core::cmd::probe::ProbeIndex);
MOTION_DATA_TAG(motion::drivecmd::cmd::axs::AxsCmdProbeExData___t, "motion::core::cmd::probe::ProbeIndex");
namespace motion::drivecmd {
using AxsCmdProbeExData = core::job::JobNamedType<core::cmd::probe::ProbeIndex, cmd::axs::AxsCmdProbeExData___t>;
}  // namespace motion::drivecmd

namespace motion::drivecmd {
namespace cmd::axs {
struct AxsCmdSetAbsPosData___t {};
}
namespace job::axs {
struct CmdPosition___t {};
}
}  // namespace motion::drivecmd
MOTION_DATA_TAG(motion::drivecmd::cmd::axs::AxsCmdSetAbsPosData___t, "double");
MOTION_DATA_TAG(motion::drivecmd::job::axs::CmdPosition___t, "double");
namespace motion::drivecmd {
using AxsCmdSetAbsPosData = core::job::JobNamedType<double, cmd::axs::AxsCmdSetAbsPosData___t>;
using CmdPosition = core::job::JobNamedType<double, job::axs::CmdPosition___t>;
}  // namespace motion::drivecmd

namespace motion::drivecmd {
namespace cmd::axs {
// Values of one fixed-stop command; SI after validation.
struct AxsCmdFixedStopDataT {
  // A record built without arguments starts with target 0.0 and torque 0.0.
  double targetPos = 0.0;
  double maxTorque = 0.0;
  core::cmd::DynamicLimitsT lim{};
};
}  // namespace cmd::axs
namespace cmd::axs {
struct AxsCmdFixedStopData___t {};
}
namespace job::axs {
struct FSChecked___t {};
}
namespace job::axs {
struct FSMaxTorque___t {};
}
}  // namespace motion::drivecmd
// This record belongs to the library itself, so its written name is set here, and the tag below
// repeats exactly the same string.
MOTION_TYPE_NAME(motion::drivecmd::cmd::axs::AxsCmdFixedStopDataT);
MOTION_DATA_TAG(motion::drivecmd::cmd::axs::AxsCmdFixedStopData___t, "motion::drivecmd::cmd::axs::AxsCmdFixedStopDataT");
MOTION_DATA_TAG(motion::drivecmd::job::axs::FSChecked___t, "bool");
MOTION_DATA_TAG(motion::drivecmd::job::axs::FSMaxTorque___t, "double");
namespace motion::drivecmd {
using AxsCmdFixedStopData = core::job::JobNamedType<cmd::axs::AxsCmdFixedStopDataT, cmd::axs::AxsCmdFixedStopData___t>;
using FSChecked = core::job::JobNamedType<bool, job::axs::FSChecked___t>;
using FSMaxTorque = core::job::JobNamedType<double, job::axs::FSMaxTorque___t>;
using DynamicLimitsDatum = core::job::JobNamedType<core::cmd::DynamicLimitsT, core::cmd::DynamicLimits___t>;
using TargetIpoDistance = core::job::JobNamedType<double, core::TargetIpoDistance___t>;
using IpoAxsPos = core::job::JobNamedType<double, core::IpoAxsPos___t>;
using IpoAxsVel = core::job::JobNamedType<double, core::IpoAxsVel___t>;
using IpoAxsAcc = core::job::JobNamedType<double, core::IpoAxsAcc___t>;
using IpoAxsJrk = core::job::JobNamedType<double, core::IpoAxsJrk___t>;
}  // namespace motion::drivecmd

namespace motion::core::job {
// A forward declaration is enough because the functions below only take a reference.
class IJobDataIDMgr;
}
namespace motion::drivecmd {
// The readable names of the command and job data ids, for diagnoses.
namespace cmd::axs {
// Can run on each start: a name the manager already knows leads to a warning, not to a failure.
void registerTypes(core::job::IJobDataIDMgr& mgr);
}
namespace job::axs {
void registerTypes(core::job::IJobDataIDMgr& mgr);
}
}  // namespace motion::drivecmd
