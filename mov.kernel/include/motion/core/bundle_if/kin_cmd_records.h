#pragma once
// Records of the kinematics commands under the job library's tags: one
// definition for the C command table that writes them and the commands and
// jobs that read them by the same data id. Each command has a record type
// of its own name: the data id follows from the record's and the tag's
// names, so a peer that names the same pair reaches the same datum, and a
// command never takes another command's record.

#include <array>
#include <cstdint>

#include "motion/core/cmd/cmd_types.h"
#include "motion/core/cmd/kin_pose.h"
#include "motion/core/ipo/ivaj_zone.h"
#include "motion/core/job/job_data_tags.h"
#include "motion/core/job/named_type.h"

namespace motion::core::cmd::kin {

struct KinCmdMoveDataEx___t {};
struct KinCmdMoveDirectDataEx___t {};
struct KinCmdMoveDirectAsyncDataEx___t {};

// The reference pose (zero translation, identity orientation, carried
// unchanged), the 16 target values, coordinate system and limits.
struct KinCmdMoveDataT {
  PoseT refPose;
  std::array<double, KIN_POSE_ADD_AXES> targetPos{};
  CmdTargetCOS cos = CmdTargetCOS::PCS;
  DynamicLimitsT lim;
};

// Target of up to 25 (value, meaning) pairs, coordinate system and limits.
struct KinCmdMoveDataExT {
  CmdKinPose targetPose;
  CmdTargetCOS cos = CmdTargetCOS::PCS;
  DynamicLimitsT lim;
};

// The fields of another record under a record name of its own, built from
// those fields.
template <typename Fields>
struct RecordOf : Fields {
  RecordOf() = default;
  RecordOf(const Fields& fields) : Fields(fields) {}
};

// A direct move has no limits of its own: reference pose, target values and
// coordinate system.
struct KinCmdMoveDirectDataT {
  PoseT refPose;
  std::array<double, KIN_POSE_ADD_AXES> targetPos{};
  CmdTargetCOS cos = CmdTargetCOS::PCS;
};
// The direct move to the target of a linear move's record.
inline KinCmdMoveDirectDataT toDirectRecord(const KinCmdMoveDataT& move) {
  return {move.refPose, move.targetPos, move.cos};
}
// The asynchronous direct move carries factors in place of the limits.
struct KinCmdMoveDirectAsyncDataT : RecordOf<KinCmdMoveDataT> {
  using RecordOf::RecordOf;
};
struct KinCmdMoveDirectDataExT : RecordOf<KinCmdMoveDataExT> {
  using RecordOf::RecordOf;
};
struct KinCmdMoveDirectAsyncDataExT : RecordOf<KinCmdMoveDataExT> {
  using RecordOf::RecordOf;
};

// The reference pose as in the move, the 16 direction values, the
// increment (0 for the continuous jog) and the limits.
struct KinCmdJogDataT {
  PoseT refPose;
  std::array<double, KIN_POSE_ADD_AXES> jogDir{};
  CmdTargetCOS cos = CmdTargetCOS::PCS;
  double jogIncr = 0.0;
  DynamicLimitsT lim;
};

// Brake limit of the interpolator (1 to 3).
struct KinCmdBrakeDataT {
  ipo::IVAJBrakeLimit brakeLimit = ipo::BRAKE_WITH_COMMANDED_LIMITS;
};
struct KinCmdAbortDataT : RecordOf<KinCmdBrakeDataT> {
  using RecordOf::RecordOf;
};
struct KinCmdInterruptDataT : RecordOf<KinCmdBrakeDataT> {
  using RecordOf::RecordOf;
};

struct KinCmdContourDataT {
  std::uint32_t prepCmds = 0;
};

}  // namespace motion::core::cmd::kin

namespace motion::core::bundle_if {

using cmd::kin::KinCmdBrakeDataT;
using cmd::kin::KinCmdContourDataT;
using cmd::kin::KinCmdJogDataT;
using cmd::kin::KinCmdMoveDataT;
using KinCmdMoveExDataT = cmd::kin::KinCmdMoveDataExT;

using KinCmdMoveDatum = job::JobNamedType<cmd::kin::KinCmdMoveDataT, cmd::kin::KinCmdMoveData___t>;
using KinCmdMoveDirectDatum = job::JobNamedType<cmd::kin::KinCmdMoveDirectDataT, cmd::kin::KinCmdMoveDirectData___t>;
using KinCmdMoveDirectAsyncDatum =
    job::JobNamedType<cmd::kin::KinCmdMoveDirectAsyncDataT, cmd::kin::KinCmdMoveDirectAsyncData___t>;
using KinCmdMoveExDatum = job::JobNamedType<cmd::kin::KinCmdMoveDataExT, cmd::kin::KinCmdMoveDataEx___t>;
using KinCmdMoveDirectExDatum =
    job::JobNamedType<cmd::kin::KinCmdMoveDirectDataExT, cmd::kin::KinCmdMoveDirectDataEx___t>;
using KinCmdMoveDirectAsyncExDatum =
    job::JobNamedType<cmd::kin::KinCmdMoveDirectAsyncDataExT, cmd::kin::KinCmdMoveDirectAsyncDataEx___t>;
using KinCmdJogDatum = job::JobNamedType<cmd::kin::KinCmdJogDataT, cmd::kin::KinCmdJogData___t>;
using KinCmdAbortDatum = job::JobNamedType<cmd::kin::KinCmdAbortDataT, cmd::kin::KinCmdAbortData___t>;
using KinCmdInterruptDatum = job::JobNamedType<cmd::kin::KinCmdInterruptDataT, cmd::kin::KinCmdInterruptData___t>;
using KinCmdContourDatum = job::JobNamedType<cmd::kin::KinCmdContourDataT, cmd::kin::KinCmdContourData___t>;

}  // namespace motion::core::bundle_if

MOTION_DATA_TAG(motion::core::cmd::kin::KinCmdMoveDataEx___t, "motion::core::cmd::kin::KinCmdMoveDataExT");
MOTION_DATA_TAG(motion::core::cmd::kin::KinCmdMoveDirectDataEx___t, "motion::core::cmd::kin::KinCmdMoveDirectDataExT");
MOTION_DATA_TAG(motion::core::cmd::kin::KinCmdMoveDirectAsyncDataEx___t,
                "motion::core::cmd::kin::KinCmdMoveDirectAsyncDataExT");
MOTION_TYPE_NAME(motion::core::cmd::kin::KinCmdMoveDataT);
MOTION_TYPE_NAME(motion::core::cmd::kin::KinCmdMoveDataExT);
MOTION_TYPE_NAME(motion::core::cmd::kin::KinCmdMoveDirectDataT);
MOTION_TYPE_NAME(motion::core::cmd::kin::KinCmdMoveDirectDataExT);
MOTION_TYPE_NAME(motion::core::cmd::kin::KinCmdMoveDirectAsyncDataT);
MOTION_TYPE_NAME(motion::core::cmd::kin::KinCmdMoveDirectAsyncDataExT);
MOTION_TYPE_NAME(motion::core::cmd::kin::KinCmdJogDataT);
MOTION_TYPE_NAME(motion::core::cmd::kin::KinCmdAbortDataT);
MOTION_TYPE_NAME(motion::core::cmd::kin::KinCmdInterruptDataT);
MOTION_TYPE_NAME(motion::core::cmd::kin::KinCmdContourDataT);
