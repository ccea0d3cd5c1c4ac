#pragma once
// Stateless helpers of the command classes: binding job objects to job
// lists, one execution cycle of an axis motion command, aborting older
// active commands, pose copies and meanings.

#include <cstdint>
#include <utility>
#include <vector>

#include "motion/core/job/i_job.h"
#include "motion/core/job/geometry/geo_circular.h"
#include "motion/core/job/job_data_tags.h"
#include "motion/core/job/job_records.h"
#include "motion/core/job/named_type.h"
#include "motion/core/cmd/cmd_result.h"
#include "motion/core/cmd/cmd_trace.h"
#include "motion/core/cmd/i_cmd.h"
#include "motion/core/opmode/op_mode_switch_helper.h"

namespace motion::core {
class IObjKin;
namespace data {
class IAxsData;
class IKinData;
}
namespace statemachine::kin {
class IStateKin;
}
namespace statemachine::axs {
class IStateAxs;
}
}  // namespace motion::core

namespace motion::core::cmd {
namespace kin {
class KinCmd;
}

// What a coordinate value of a kinematics pose stands for.
enum class Meaning : std::uint32_t {
  X = 0, Y = 1, Z = 2,
  AX1 = 3, AX2, AX3, AX4, AX5, AX6, AX7, AX8, AX9, AX10, AX11, AX12, AX13, AX14, AX15, AX16,
  EUL1_ZYZ_I = 19, EUL2_ZYZ_I, EUL3_ZYZ_I,
  EUL1_XYZ_E = 22, EUL2_XYZ_E, EUL3_XYZ_E,
  EUL1_ZYX_E = 25, EUL2_ZYX_E, EUL3_ZYX_E,
  OX = 28, OY, OZ,
  QX = 31, QY, QZ, QW,
  AAX = 35, AAY, AAZ, AAA,
  JT_HINT1 = 39, JT_HINT2, JT_HINT3, JT_HINT4, JT_HINT5, JT_HINT6, JT_HINT7, JT_HINT8, JT_HINT9, JT_HINT10,
  JT_HINT11, JT_HINT12, JT_HINT13, JT_HINT14, JT_HINT15, JT_HINT16,
  UNDEF = 55,
};
static_assert(static_cast<std::uint32_t>(Meaning::AX16) == 18 && static_cast<std::uint32_t>(Meaning::QW) == 34 &&
              static_cast<std::uint32_t>(Meaning::AAA) == 38 && static_cast<std::uint32_t>(Meaning::JT_HINT16) == 54);

class CmdHelper {
 public:
  using JobListPair = std::pair<job::IJobList*, job::JobListTypes>;

  static CmdResult initJobObjects(const std::vector<job::IJobObject*>& jobs, const std::vector<JobListPair>& lists,
                                  job::IJobDataHandler* handler, CmdTrace* trace);
  // One execution cycle of an axis motion command; pos..trq are the values
  // the list's jobs fill.
  static CmdResult executeAxsMotionCmd(ICmd* cmd, job::IJobList* list, CmdTrace* trace, data::IAxsData* axisData,
                                       statemachine::axs::IStateAxs* stm, const double& pos, const double& vel,
                                       const double& acc, const double& jrk, const double& trq, bool modulo,
                                       double moduloValue, dia::IDia* dia, bool write);
  // One execution cycle of a kinematics motion command: runs the list,
  // writes pose, velocity, acceleration and jerk when asked and finishes
  // the command when its jobs report the end.
  static CmdResult executeKinMotionCmd(kin::IKinCmd* cmd, job::IJobList* list, CmdTrace* trace,
                                       data::IKinData* kinData, statemachine::kin::IStateKin* stm, const KinPose& pose,
                                       const double& vel, const double& acc, const double& jrk, dia::IDia* dia,
                                       bool write);
  // From the third call with the kinematics' error level above LIGHT the
  // command is forced to DONE and the path values set to zero; true then.
  static bool checkForSevereKinError(IObj* kin, ICmd* cmd, std::uint32_t& counter, CmdTrace* trace);
  // Older frames in state ACTIVE become ABORTED; each visited frame uses one of count.
  static void setCmdsToAborted(ICmdFrame* frame, std::uint32_t count);
  static void setDefaultMeaning(kin::CmdTargetCOS targetCos, std::uint32_t (&meanings)[16]);
  static CmdResult copyKinPose(const CmdKinPose& src, CmdKinPose& dst);
  // ERR_OUT_OF_MEMORY for more than 8 entries; the destination stays then.
  static CmdResult copyCircleData(const cmd::CmdCircleData& src, cmd::CmdCircleData& dst);
  // The pose's 16 coordinates, X, Y and Z first; 3 to 5 are the XYZ Euler
  // angles of its orientation when a coordinate system of the capabilities
  // has one, else 0.
  static void patchPose(double (&out)[16], const KinPose& pose,
                        const job::JobNamedType<job::CapabilitiesAll, JointTrafoCapabilities___t>& capabilities);
  static int getKinAxesIndexFromMeaning(std::uint32_t meaning);
  static void copyCmdPoseToActivCmdTargetPos(const CmdKinPose& pose, double (&out)[16]);
  // The start pose of a kinematics command: the command position of the
  // older neighbour's command (or of the kinematics' active command), else
  // the kinematics' interpolated position.
  static KinPose copyStartPoint(IObjKin& kin, const ICmd& cmd);
  // The drive's switch to 'mode', refused with ERR_OBJ_MOVING while the
  // axis moves when asked to check; STS_IN_WORK while the switch goes on.
  static CmdResult opModeSwitchWithCheck(IObjAxs* axis, MotionAxsOperationMode mode,
                                         opmode::OpModeSwitchHelper::Context& context, std::uint32_t mainDiag,
                                         ICmd* cmd, bool checkStandstill);
  // Positioning (closed loop) or velocity (open loop) when the axis has the
  // capability, else undefined.
  static MotionAxsOperationMode getDefaultAxisOperationMode(IObjAxs* axis);
};

}  // namespace motion::core::cmd
