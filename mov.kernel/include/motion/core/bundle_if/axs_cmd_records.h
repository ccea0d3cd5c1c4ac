#pragma once
// The records the C command table writes for velocity, jog and torque
// commands. They have the layout and travel under the tags of the command
// library's own records, which read them by the same data id.

#include <cstdint>

#include "motion/core/bundle_if/motion_if_types_c.h"
#include "motion/core/cmd/cmd_types.h"
#include "motion/core/job/job_data_tags.h"
#include "motion/core/job/named_type.h"

namespace motion::core::bundle_if {

struct AxsCmdVelDataT {
  double targetVel = 0.0;
  bool driveVelMode = false;
  cmd::DynamicLimitsT lim;
};

struct AxsCmdJogDataT {
  double incr = 0.0;
  double dirFactor = 1.0;  // +1 positive, -1 negative direction
  cmd::DynamicLimitsT lim;
};

struct AxsCmdTorqueDataT {
  double targetTrq = 0.0;
  double trqRamp = 0.0;
  cmd::DynamicLimitsT lim;
};

using AxsCmdVelDatum = job::JobNamedType<AxsCmdVelDataT, cmd::axs::AxsCmdVelData___t>;
using AxsCmdJogDatum = job::JobNamedType<AxsCmdJogDataT, cmd::axs::AxsCmdJogData___t>;
using AxsCmdTorqueDatum = job::JobNamedType<AxsCmdTorqueDataT, cmd::axs::AxsCmdTorqueData___t>;
using AxsCmdAddToKinDatum = job::JobNamedType<cmd::MotionObjNameT, cmd::axs::AxsCmdAddToKinData___t>;
using AxsCmdAddToGantryDatum = job::JobNamedType<cmd::MotionObjNameT, cmd::axs::AxsCmdAddToGantryData___t>;

}  // namespace motion::core::bundle_if

MOTION_TYPE_NAME(motion::core::bundle_if::AxsCmdVelDataT);
MOTION_TYPE_NAME(motion::core::bundle_if::AxsCmdJogDataT);
MOTION_TYPE_NAME(motion::core::bundle_if::AxsCmdTorqueDataT);
