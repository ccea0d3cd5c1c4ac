#pragma once
// Records of the kinematics commands under the job library's tags: one
// definition for the C command table that writes them and the commands and
// jobs that read them by the same data id.

#include <cstdint>

#include "motion/core/cmd/cmd_types.h"
#include "motion/core/job/job_data_tags.h"
#include "motion/core/job/named_type.h"

namespace motion::core::bundle_if {

struct KinCmdMoveDataT {
  double targetPos[16] = {};
  std::int32_t cos = 1;
  cmd::DynamicLimitsT lim;
};

struct KinCmdMoveExDataT {
  cmd::CmdKinPose pose;
  std::int32_t cos = 1;
  cmd::DynamicLimitsT lim;
};

struct KinCmdJogDataT {
  double dirs[16] = {};
  std::int32_t cos = 1;
  double incr = 0.0;
  cmd::DynamicLimitsT lim;
};

struct KinCmdBrakeDataT {
  std::uint32_t brakeLimit = 1;
};

struct KinCmdContourDataT {
  std::uint32_t prepCmds = 0;
};

using KinCmdMoveDatum = job::JobNamedType<KinCmdMoveDataT, cmd::kin::KinCmdMoveData___t>;
using KinCmdMoveDirectDatum = job::JobNamedType<KinCmdMoveDataT, cmd::kin::KinCmdMoveDirectData___t>;
using KinCmdMoveDirectAsyncDatum = job::JobNamedType<KinCmdMoveDataT, cmd::kin::KinCmdMoveDirectAsyncData___t>;
using KinCmdMoveExDatum = job::JobNamedType<KinCmdMoveExDataT, cmd::kin::KinCmdMoveData___t>;
using KinCmdJogDatum = job::JobNamedType<KinCmdJogDataT, cmd::kin::KinCmdJogData___t>;
using KinCmdAbortDatum = job::JobNamedType<KinCmdBrakeDataT, cmd::kin::KinCmdAbortData___t>;
using KinCmdInterruptDatum = job::JobNamedType<KinCmdBrakeDataT, cmd::kin::KinCmdInterruptData___t>;
using KinCmdContourDatum = job::JobNamedType<KinCmdContourDataT, cmd::kin::KinCmdContourData___t>;

}  // namespace motion::core::bundle_if

MOTION_TYPE_NAME(motion::core::bundle_if::KinCmdMoveDataT);
MOTION_TYPE_NAME(motion::core::bundle_if::KinCmdMoveExDataT);
MOTION_TYPE_NAME(motion::core::bundle_if::KinCmdJogDataT);
MOTION_TYPE_NAME(motion::core::bundle_if::KinCmdBrakeDataT);
MOTION_TYPE_NAME(motion::core::bundle_if::KinCmdContourDataT);
