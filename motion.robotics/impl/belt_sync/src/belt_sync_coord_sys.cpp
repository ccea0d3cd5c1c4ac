/*
 * Holds two affine transformations, one for PCS and one for CCS, and computes a position offset
 * from two path lengths. Each transformation is filled from an option structure through one shared
 * initialiser, and afterwards poses can be converted backwards or forwards through it.
 * Independently of these, a direction vector is either fixed to the x axis or derived from the
 * commands around the belt command. The offset calculation reads that vector, so its
 * initialisation has to run first for the result to reflect the commands.
 */
#include "motion/robotics/belt_sync/belt_sync_coord_sys.h"

#include "motion/core/cmd/cmd_helper_public.h"
#include "motion/core/cmd/i_cmd.h"
#include "motion/core/i_obj.h"
#include "motion/core/job/job_env.h"
#include "motion/robotics/debug_trace.h"

namespace motion::robotics {

namespace core = motion::core;
namespace kc = motion::core::cmd;

namespace {
// A transformation that could not be made (out of memory).
constexpr core::joint_trafo::JntTrafoResult E_NO_TRAFO = core::joint_trafo::JNT_TRAFO_OUT_OF_RANGE;
// The top bit marks an error, so 0x80000001 fails while 0x00000001 still counts as success.
bool failed(std::uint32_t r) { return (r & 0x80000000u) != 0; }
}  // namespace

BeltSyncCoordSys::BeltSyncCoordSys() : m_pcs(getAffineCoordTrafoObject()), m_ccs(getAffineCoordTrafoObject()) {}

BeltSyncCoordSys::~BeltSyncCoordSys() {
  m_ccs.reset();
  m_pcs.reset();
}

core::joint_trafo::JntTrafoResult BeltSyncCoordSys::init(core::geo::AffineCoordTrafo* trafo,
                                                         const OptionBeltSyncCS& cs) {
  if (trafo == nullptr) return E_NO_TRAFO;
  double offsets[kc::KIN_POSE_ADD_AXES] = {};
  // The first six offsets stay zero and the auxiliary ones follow: auxOffsets[0] lands in
  // offsets[6] and auxOffsets[9] in offsets[15], so the array needs at least 16 entries.
  for (int i = 0; i < 10; ++i) offsets[6 + i] = cs.auxOffsets[i];
  const Eigen::Vector3d t(cs.translation[0], cs.translation[1], cs.translation[2]);
  // Eigen takes w first.
  const Eigen::Quaterniond q(cs.orientation[3], cs.orientation[0], cs.orientation[1], cs.orientation[2]);
  return trafo->init(t, q, offsets, static_cast<kc::OriCap>(cs.rotCapability), core::geo::TRAFO_DIRECTION_AS_GIVEN);
}

core::joint_trafo::JntTrafoResult BeltSyncCoordSys::initPCS(const OptionBeltSyncCS& cs) { return init(m_pcs.get(), cs); }
core::joint_trafo::JntTrafoResult BeltSyncCoordSys::initCCS(const OptionBeltSyncCS& cs) { return init(m_ccs.get(), cs); }

JobResult BeltSyncCoordSys::bwdTrafoPCS(const kc::KinPose& in, kc::KinPose& out, const kc::KinCapabilitiesT& caps) const {
  // The null test comes first, so a missing transformation is never dereferenced; it and a failed
  // conversion both end as JOB_E_INVALID.
  return m_pcs != nullptr && !failed(m_pcs->bwdTrafoCapability(in, out, caps)) ? JOB_OK : JOB_E_INVALID;
}
JobResult BeltSyncCoordSys::fwdTrafoPCS(const kc::KinPose& in, kc::KinPose& out, const kc::KinCapabilitiesT& caps) const {
  return m_pcs != nullptr && !failed(m_pcs->fwdTrafoCapability(in, out, caps)) ? JOB_OK : JOB_E_INVALID;
}
JobResult BeltSyncCoordSys::bwdTrafoCCS(const kc::KinPose& in, kc::KinPose& out, const kc::KinCapabilitiesT& caps) const {
  return m_ccs != nullptr && !failed(m_ccs->bwdTrafoCapability(in, out, caps)) ? JOB_OK : JOB_E_INVALID;
}
JobResult BeltSyncCoordSys::fwdTrafoCCS(const kc::KinPose& in, kc::KinPose& out, const kc::KinCapabilitiesT& caps) const {
  return m_ccs != nullptr && !failed(m_ccs->fwdTrafoCapability(in, out, caps)) ? JOB_OK : JOB_E_INVALID;
}

std::array<double, 3> BeltSyncCoordSys::getPosCompFromWay(double alongBelt, double alongDirection) const {
  // The first length counts purely along x, the second along m_direction. With m_direction = {0,
  // 1, 0}, lengths 5 and 2 give {5, 2, 0}.
  return {alongBelt + alongDirection * m_direction[0], alongDirection * m_direction[1],
          alongDirection * m_direction[2]};
}

namespace {
void trace(std::uint32_t line, const char* text) {
  DebugTrace::doTrace(TraceType::TRACE_ERROR, "belt_sync_coord_sys", "initPosCompFromWayCalc", line, "%s", text);
}
}  // namespace

JobResult BeltSyncCoordSys::initPosCompFromWayCalc(bool fromCommands, const core::IObj* kin, kc::ICmd* cmd) {
  // Set before any exit, so every failure below leaves the plain x axis in place instead of a
  // direction from an earlier call.
  m_direction = {1.0, 0.0, 0.0};
  m_fromCommands = fromCommands;
  if (!fromCommands) return JOB_OK;
  kc::ICmd* reference = nullptr;
  kc::ICmdFrame* frame = cmd != nullptr ? cmd->getFrame() : nullptr;
  kc::ICmdFrame* next = frame != nullptr ? frame->getNext() : nullptr;
  // The command queued directly after this one is preferred as reference; the active command of
  // the kinematics is used only if there is none.
  reference = next != nullptr ? next->getCommand() : nullptr;
  const bool following = reference != nullptr;
  if (reference == nullptr) {
    // A kinematics offers its active command through its cycle view.
    const auto* active = kin;
    kc::ICmdFrame* activeFrame = active != nullptr ? active->getActiveCommand() : nullptr;
    reference = activeFrame != nullptr ? activeFrame->getCommand() : nullptr;
  }
  // The error lines carry the code positions their readers know.
  const bool traced = DebugTrace::getEnableStates()->error.load(std::memory_order_relaxed);
  kc::kin::IKinCmd* own = cmd != nullptr ? cmd->toIKinCmd() : nullptr;
  kc::kin::IKinCmd* ref = reference != nullptr ? reference->toIKinCmd() : nullptr;
  if (ref == nullptr || own == nullptr) {
    if (traced) trace(118, "There is no cmd available");
    return JOB_E_INVALID;
  }
  const kc::KinPose origin;
  kc::KinPose mcs;
  if (failed(ref->runBwdTrafoJobList(origin, mcs, kc::CoordSys::PCS, kc::CoordSys::MCS))) {
    // The number tells the two sources apart: 90 for the following command, 110 for the active
    // one.
    if (traced) trace(following ? 90 : 110, "Error in runBwdTrafoJobList");
    return JOB_E_INVALID;
  }
  kc::KinPose pcs;
  // MCS is the common ground between the commands: the reference command led from its PCS to MCS,
  // and this command now leads from MCS into its own PCS.
  if (failed(own->runFwdTrafoJobList(mcs, pcs, kc::CoordSys::MCS, kc::CoordSys::PCS))) {
    if (traced) trace(125, "Error in runFwdTrafoJobList");
    return JOB_E_INVALID;
  }
  const double x = pcs.ori.x();
  const double y = pcs.ori.y();
  const double z = pcs.ori.z();
  const double w = pcs.ori.w();
  // This is the x axis rotated by the quaternion, the first column of its rotation matrix, which
  // holds for a unit quaternion. A quarter turn about z (z = w = 0.7071, x = y = 0) gives about
  // {0, 1, 0}.
  m_direction = {1.0 - 2.0 * (y * y + z * z), 2.0 * (x * y + z * w), 2.0 * (x * z - y * w)};
  return JOB_OK;
}

}  // namespace motion::robotics
