/*
 * Holds two jobs that move a pose through a frame: one applies a configurable affine frame, used
 * either as product or as tool frame, the other adds tool lengths and a tool rotation. Both take
 * their option through setJobData, then connect their inputs and outputs, and then work in two
 * ways. In the geometry list they read a published pose and write their own output; in the
 * backward and forward lists they replace the pose in the context's container. The capabilities of
 * the kinematics decide what is applied, and a default value stands in while none are connected.
 */
#include "motion/core/job/geometry/job_obj_pcs.h"

#include <cmath>
#include <new>

#include "motion/core/job/i_job_data_handler.h"
#include "motion/core/job/job_result.h"

namespace motion::core::job {

namespace {
using PoseJD = NamedType<cmd::KinPose, KinematicsPos___t>;
using CapsJD = NamedType<cmd::KinCapabilitiesT, KinCapabilities___t>;

// Answers for lists in which a job has no work. The cast to unsigned turns negative values into
// large ones, so they are refused together with those above 9.
MotionResult listResult(JobListTypes type) {
  return (type == JOBLIST_PRE_EXECUTION || static_cast<std::uint32_t>(type) > 9u) ? JOB_E_LIST_TYPE
                                                                                  : JOB_E_NO_JOBS_FOR_LIST;
}
}  // namespace

// --- product coordinate system ------------------------------------------------

JobObjPCS::JobObjPCS() : m_affineTrafo(getAffineCoordTrafoObject()) {}

// Returns null both when memory runs out and when the new object got no affine transformation, so
// a caller has a single case to test and owns whatever else it receives.
JobObjPCS* JobObjPCS::createNew() const {
  auto* job = new (std::nothrow) JobObjPCS();
  if (job == nullptr) {
    return nullptr;
  }
  if (job->m_affineTrafo == nullptr) {
    delete job;
    return nullptr;
  }
  return job;
}

// The tool flag selects the section here and the data pair in pairIn and pairOut. The three must
// agree, so the option has to be set before jobs are added and data registered; a flag changed
// later would make the job use a pair that was never connected.
const IJobSection& JobObjPCS::geometrySection() const {
  return m_optPCS.get().isToolFrame ? SectionNameList::g_geometryToolOffset : SectionNameList::g_geometryPCSTrafo;
}
// Returns a reference to the pointer itself, because registerInputs lets readJobData fill it in.
const NamedType<cmd::KinPose, KinematicsPos___t>*& JobObjPCS::pairIn() {
  return m_optPCS.get().isToolFrame ? m_toolPosIn : m_pcsPosIn;
}
JobNamedType<cmd::KinPose, KinematicsPos___t>& JobObjPCS::pairOut() {
  return m_optPCS.get().isToolFrame ? m_toolPosOut : m_pcsPosOut;
}
cmd::KinCapabilitiesT JobObjPCS::caps() const {
  return m_kinCapabilities != nullptr ? m_kinCapabilities->get() : cmd::KinCapabilitiesT{};
}

MotionResult JobObjPCS::setJobData(const IContainer* data) {
  const auto* opt = containerCast<OptPCSJD>(data);
  if (opt == nullptr) {
    return JOB_E_WRONG_TYPE;
  }
  const OptionPCS& o = opt->get();
  double offsets[cmd::KIN_POSE_ADD_AXES] = {};
  for (std::size_t i = 0; i < o.addAxesOffsets.size(); ++i) {
    // The option's offsets belong to the axes from index 6 on, so addAxesOffsets[0] lands in
    // offsets[6], and entries 0 to 5 stay zero. The option may therefore hold at most
    // KIN_POSE_ADD_AXES - 6 values.
    offsets[6 + i] = o.addAxesOffsets[i];
  }
  if (m_affineTrafo == nullptr) {
    return JOB_E_WRONG_TYPE;
  }
  // A frame the transformation refuses (not finite, no rotation) must not
  // pass as set.
  if (isMotionFailure(m_affineTrafo->init(o.position, o.orientation, offsets, o.oriCap, geo::TRAFO_DIRECTION_AS_GIVEN))) {
    return JOB_E_WRONG_TYPE;
  }
  // Stored only after init has accepted the frame, so a refused option leaves the previous one,
  // and with it the tool flag, in place.
  m_optPCS.set(o);
  return JOB_OK;
}

MotionResult JobObjPCS::addJobsToJoblist(IJobList* list, JobListTypes type) {
  if (list == nullptr) {
    return JOB_E_NULL;
  }
  const bool tool = m_optPCS.get().isToolFrame;
  switch (type) {
    case JOBLIST_GEOMETRY:
      // The lambda looks up its data pair when it runs. It holds this, so the job object must
      // outlive the list.
      list->addJob([this]() { return bwdTrafoGeometry(); }, "JobObjPCS::bwdTrafo()", geometrySection().id);
      return JOB_OK;
    case JOBLIST_BWD_TRAFO:
      // The same code runs at one of two places: a tool frame works in the step between TCP and
      // MCS, a product frame in the step between PCS and TCP. The forward list mirrors this.
      list->addJob([this](const JobListContext& c) { return bwdTrafo(c); }, "JobObjPCS::bwdTrafo()",
                   tool ? BwdTrafoSectionNameList::g_TCPtoMCS.id : BwdTrafoSectionNameList::g_PCStoTCP.id);
      return JOB_OK;
    case JOBLIST_FWD_TRAFO:
      list->addJob([this](const JobListContext& c) { return fwdTrafo(c); }, "JobObjPCS::fwdTrafo()",
                   tool ? FwdTrafoSectionNameList::g_MCStoTCP.id : FwdTrafoSectionNameList::g_TCPtoPCS.id);
      return JOB_OK;
    default:
      return listResult(type);
  }
}

MotionResult JobObjPCS::registerOutputs(IJobDataHandler* handler) {
  if (handler == nullptr) {
    return JOB_E_NULL;
  }
  const MotionResult r = publishJobData(*handler, geometrySection(), "JobObjPCS::bwdTrafo()", pairOut());
  return isMotionFailure(r) ? r : JOB_OK;
}

MotionResult JobObjPCS::registerInputs(IJobDataHandler* handler) {
  if (handler == nullptr) {
    return JOB_E_NULL;
  }
  // The pose is asked for from an earlier section, since this job publishes the same type in
  // geometrySection() itself; that way several such jobs can follow one another.
  const MotionResult a =
      readJobData(*handler, geometrySection(), SECTION_MATCH_EARLIER, "JobObjPCS::bwdTrafo()", pairIn());
  const MotionResult b = readJobData(*handler, SectionNameList::g_getAbsEndPos, SECTION_MATCH_EXACT,
                                     "JobObjPCS::bwdTrafo", m_kinCapabilities);
  // Both reads have been tried by now; if both failed, the one for the pose is returned.
  return isMotionFailure(a) ? a : isMotionFailure(b) ? b : JOB_OK;
}

JobResult JobObjPCS::bwdTrafoGeometry() {
  const PoseJD* in = pairIn();
  if (in == nullptr || m_affineTrafo == nullptr) {
    return JOB_E_NULL;
  }
  // Working on a copy keeps the input intact while the output is written, even if both refer to
  // the same pose.
  const cmd::KinPose input = in->get();
  return isMotionFailure(m_affineTrafo->bwdTrafoCapability(input, pairOut().getRef(), caps())) ? JOB_E_STEP_FAILED
                                                                                                : JOB_OK;
}

// The result is built in a local pose, so a failed transformation leaves the pose in the container
// as it was. The capabilities are fetched on each call and not stored with the job.
JobResult JobObjPCS::bwdTrafo(const JobListContext& context) const {
  auto* pose = containerCastMutable<PoseJD>(context.inOut);
  if (pose == nullptr || m_affineTrafo == nullptr) {
    return JOB_E_WRONG_TYPE;
  }
  cmd::KinPose result;
  if (isMotionFailure(m_affineTrafo->bwdTrafoCapability(pose->get(), result, caps()))) {
    return JOB_E_STEP_FAILED;
  }
  pose->set(result);
  return JOB_OK;
}

JobResult JobObjPCS::fwdTrafo(const JobListContext& context) const {
  auto* pose = containerCastMutable<PoseJD>(context.inOut);
  if (pose == nullptr || m_affineTrafo == nullptr) {
    return JOB_E_WRONG_TYPE;
  }
  cmd::KinPose result;
  if (isMotionFailure(m_affineTrafo->fwdTrafoCapability(pose->get(), result, caps()))) {
    return JOB_E_STEP_FAILED;
  }
  pose->set(result);
  return JOB_OK;
}

// --- tool lengths ---------------------------------------------------------------

JobObjToolLengths* JobObjToolLengths::createNew() const { return new (std::nothrow) JobObjToolLengths(); }

cmd::KinCapabilitiesT JobObjToolLengths::caps() const {
  return m_kinCapabilities != nullptr ? m_kinCapabilities->get() : cmd::KinCapabilitiesT{};
}

MotionResult JobObjToolLengths::setJobData(const IContainer* data) {
  const auto* opt = containerCast<OptTLCJD>(data);
  if (opt == nullptr) {
    return JOB_E_WRONG_TYPE;
  }
  m_optTLC.set(opt->get());
  return JOB_OK;
}

// Decides whether the tool rotation may change the orientation. A kinematics with ORI_3D or ORI_2D
// accepts any tool rotation except NO_ORI; otherwise both sides must name the same single axis. A
// tool with ORI_1D_Z thus applies on ORI_3D and on ORI_1D_Z but not on ORI_1D_X, and an ORI_3D
// tool does not apply on ORI_1D_Z.
bool JobObjToolLengths::applyRotToOri() const {
  using cmd::OriCap;
  const OriCap c = m_optTLC.get().oriCap;
  const OriCap k = caps().oriCap;
  if (c != OriCap::NO_ORI && (k == OriCap::ORI_3D || k == OriCap::ORI_2D)) {
    return true;
  }
  return c == k && (c == OriCap::ORI_1D_Z || c == OriCap::ORI_1D_Y || c == OriCap::ORI_1D_X);
}

MotionResult JobObjToolLengths::addJobsToJoblist(IJobList* list, JobListTypes type) {
  if (list == nullptr) {
    return JOB_E_NULL;
  }
  switch (type) {
    case JOBLIST_GEOMETRY:
      list->addJob(
          [this]() -> JobResult {
            if (m_toolPosIn == nullptr) return JOB_E_NULL;
            // The copy separates input from output, as bwdTrafo writes out while it still reads
            // in.
            const cmd::KinPose input = m_toolPosIn->get();
            return bwdTrafo(input, m_toolPosOut.getRef());
          },
          "JobObjToolLengths::bwdTrafo()", SectionNameList::g_geometryToolOffset.id);
      return JOB_OK;
    case JOBLIST_BWD_TRAFO:
      list->addJob([this](const JobListContext& c) { return bwdTrafo(c); }, "JobObjToolLengths::bwdTrafo()",
                   BwdTrafoSectionNameList::g_TCPtoMCS.id);
      return JOB_OK;
    case JOBLIST_FWD_TRAFO:
      list->addJob([this](const JobListContext& c) { return fwdTrafo(c); }, "JobObjToolLengths::fwdTrafo()",
                   FwdTrafoSectionNameList::g_MCStoTCP.id);
      return JOB_OK;
    default:
      return listResult(type);
  }
}

MotionResult JobObjToolLengths::registerOutputs(IJobDataHandler* handler) {
  if (handler == nullptr) {
    return JOB_E_NULL;
  }
  const MotionResult r =
      publishJobData(*handler, SectionNameList::g_geometryToolOffset, "JobObjToolLengths::bwdTrafo()", m_toolPosOut);
  return isMotionFailure(r) ? r : JOB_OK;
}

MotionResult JobObjToolLengths::registerInputs(IJobDataHandler* handler) {
  if (handler == nullptr) {
    return JOB_E_NULL;
  }
  const MotionResult a = readJobData(*handler, SectionNameList::g_geometryToolOffset, SECTION_MATCH_EARLIER,
                                     "JobObjToolLengths::bwdTrafo()", m_toolPosIn);
  const MotionResult b = readJobData(*handler, SectionNameList::g_getAbsEndPos, SECTION_MATCH_EXACT,
                                     "JobObjToolLengths::bwdTrafo", m_kinCapabilities);
  return isMotionFailure(a) ? a : isMotionFailure(b) ? b : JOB_OK;
}

// Adds the tool lengths, turned into the pose's orientation, and then the tool rotation. For an
// orientation of 90 degrees about Z and lengths (10, 0, 0), d is (0, 10, 0), so the position moves
// by 10 in Y.
JobResult JobObjToolLengths::bwdTrafo(const cmd::KinPose& in, cmd::KinPose& out) const {
  const OptionTLC& tool = m_optTLC.get();
  const cmd::KinCapabilitiesT k = caps();
  out.pos = in.pos;
  out.ori = in.ori;
  const Eigen::Vector3d d = in.ori * tool.lengths;
  const auto bits = static_cast<std::uint8_t>(k.posCap);
  for (int c = 0; c < 3; ++c) {
    // Bits 0, 1 and 2 stand for X, Y and Z. With bits = 3 only X and Y are shifted, and Z keeps
    // the value copied above.
    if ((bits & (1u << c)) != 0) {
      out.pos[c] = in.pos[c] + d[c];
    }
  }
  if (applyRotToOri()) {
    out.ori = in.ori * tool.orientation;
  }
  out.addAxes = in.addAxes;
  return JOB_OK;
}

JobResult JobObjToolLengths::bwdTrafo(const JobListContext& context) const {
  auto* pose = containerCastMutable<PoseJD>(context.inOut);
  if (pose == nullptr) {
    return JOB_E_WRONG_TYPE;
  }
  cmd::KinPose result;
  bwdTrafo(pose->get(), result);
  pose->set(result);
  return JOB_OK;
}

// Undoes bwdTrafo in the opposite order, directly on the pose in the container. Since no step can
// fail after the type check, no half-changed pose is left behind.
JobResult JobObjToolLengths::fwdTrafo(const JobListContext& context) const {
  auto* pose = containerCastMutable<PoseJD>(context.inOut);
  if (pose == nullptr) {
    return JOB_E_WRONG_TYPE;
  }
  const OptionTLC& tool = m_optTLC.get();
  cmd::KinPose& p = pose->getRef();
  // The rotation has to come off first: backward computed d from the orientation before the tool
  // was applied, and the same d is needed to subtract it. The conjugate is the inverse only for a
  // quaternion of unit length, so tool.orientation must be normalised.
  if (applyRotToOri()) {
    p.ori = p.ori * tool.orientation.conjugate();
  }
  const Eigen::Vector3d d = p.ori * tool.lengths;
  const auto bits = static_cast<std::uint8_t>(caps().posCap);
  for (int c = 0; c < 3; ++c) {
    if ((bits & (1u << c)) != 0) {
      p.pos[c] -= d[c];
    }
  }
  return JOB_OK;
}

}  // namespace motion::core::job
