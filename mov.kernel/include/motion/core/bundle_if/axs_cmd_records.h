#pragma once
// The records the C command table writes for the axis commands. They are
// the command library's own record types, not look-alikes: the data id
// follows from the record's written name, so a copy under another name
// would be refused by the command that reads it.

#include "motion/core/bundle_if/motion_if_types_c.h"
#include "motion/core/cmd/axs/axs_cmd_jog.h"
#include "motion/core/cmd/axs/axs_cmd_vel_trq.h"
#include "motion/core/cmd/cmd_types.h"
#include "motion/core/job/job_data_tags.h"
#include "motion/core/job/named_type.h"

namespace motion::core::bundle_if {

using cmd::axs::AxsCmdJogDataT;
using cmd::axs::AxsCmdJogDatum;
using cmd::axs::AxsCmdTorqueDataT;
using cmd::axs::AxsCmdTorqueDatum;
using cmd::axs::AxsCmdVelDataT;
using cmd::axs::AxsCmdVelDatum;
using AxsCmdAddToKinDatum = job::JobNamedType<cmd::MotionObjNameT, cmd::axs::AxsCmdAddToKinData___t>;
using AxsCmdAddToGantryDatum = job::JobNamedType<cmd::MotionObjNameT, cmd::axs::AxsCmdAddToGantryData___t>;

}  // namespace motion::core::bundle_if
