/*
 * Converts between a Cartesian pose and axis values without solving any kinematics: a coordinate
 * maps straight to one axis and is multiplied by that axis's direction factor. The init job fills
 * the state that both directions share, the direction factors and the capability bits in
 * m_jointTrafoCaps, so it has to run before them. registerInputs comes earlier still, because it
 * sets the pointers the jobs follow. The backward direction serves the geometry section and the
 * backward list, the forward direction the forward list.
 */
#include "motion/core/job/geometry/job_obj_mcs_fallback_cartesian.h"

#include <algorithm>
#include <array>
#include <limits>

#include "motion/core/data/i_kin_data.h"
#include "motion/core/i_obj.h"
#include "motion/core/job/job_env.h"
#include "motion/core/job/job_result.h"
#include "motion/core/coupling/obj_master_slave.h"

namespace motion::core::job {

namespace {
using PoseJD = NamedType<cmd::KinPose, KinematicsPos___t>;
using CapsJD = NamedType<CapabilitiesAll, JointTrafoCapabilities___t>;
// The marker of a coordinate the kinematics cannot form.
constexpr double kNoCoordinate = std::numeric_limits<double>::quiet_NaN();
}  // namespace

// The lambdas hold this, so the object must outlive the list. Known lists without work here answer
// JOB_E_NO_JOBS_FOR_LIST and unknown values JOB_E_LIST_TYPE, which lets a caller tell "nothing to
// do" from a wrong argument.
MotionResult JobObjMCSFallbackCartesian::addJobsToJoblist(IJobList& list, JobListTypes type) {
  switch (type) {
    case JOBLIST_PREPARATION:
    case JOBLIST_INIT_TRAFO:
      return list.addJob([this]() { return initCartesianSimpleTrafo(); },
                         "JobObjMCSFallbackCartesian::initCartesianSimpleTrafo()", SectionNameList::g_initJointTrafo.id);
    case JOBLIST_GEOMETRY:
      return list.addJob(
          [this]() -> JobResult {
            // The pointer is tested when the job runs, not when it is added, so the input may be
            // connected after this call.
            if (m_kinematicsPosIn == nullptr) return JOB_E_NULL;
            return cartesianBwdSimpleTrafo(m_kinematicsPosIn->get(), m_kinematicsPosOut.getRef());
          },
          "JobObjMCSFallbackCartesian::cartesianBwdSimpleTrafo()", SectionNameList::g_geometryACSTrafo.id);
    case JOBLIST_BWD_TRAFO:
      return list.addJob([this](const JobListContext& c) { return cartesianBwdSimpleTrafo(c); },
                         "JobObjMCSFallbackCartesian::cartesianBwdSimpleTrafo()", BwdTrafoSectionNameList::g_MCStoACS.id);
    case JOBLIST_FWD_TRAFO:
      return list.addJob([this](const JobListContext& c) { return cartesianFwdSimpleTrafo(c); },
                         "JobObjMCSFallbackCartesian::cartesianFwdSimpleTrafo()", FwdTrafoSectionNameList::g_ACStoMCS.id);
    case JOBLIST_EXECUTION:
    case JOBLIST_GEOMETRY_REENTRANT:
    case JOBLIST_BWD_TRAFO2:
    case JOBLIST_FWD_TRAFO2:
      return JOB_E_NO_JOBS_FOR_LIST;
    default:
      return JOB_E_LIST_TYPE;
  }
}

MotionResult JobObjMCSFallbackCartesian::registerInputs(IJobDataHandler& handler) {
  MotionResult first = JOB_OK;
  // Keeps the first failure and lets the remaining registrations go on; a later success cannot
  // hide it.
  auto counts = [&first](MotionResult r) {
    if (isMotionFailure(r) && !isMotionFailure(first)) first = r;
  };
  IContainer* caps = nullptr;
  const MotionResult r = handler.registerReadMutable(CapsJD::getMyID(), &SectionNameList::g_cmdData,
                                                     SECTION_MATCH_EXACT, "JobObjMCS::initTrafo", caps);
  auto* found = containerCastMutable<CapsJD>(caps);
  // An unpublished datum is normal here and does not count as a failure: the object then works on
  // its own default capabilities. Either branch leaves m_jointTrafoCaps non-null, which the init
  // job and both transformations rely on, as they dereference it untested.
  if (r == JOB_E_DATUM_NOT_PUBLISHED || found == nullptr) {
    m_jointTrafoCaps = &m_defaultJointTrafoCaps;
    if (r != JOB_E_DATUM_NOT_PUBLISHED) counts(r);
  } else {
    m_jointTrafoCaps = found;
    counts(r);
  }
  counts(readJobData(handler, SectionNameList::g_objData, SECTION_MATCH_EXACT,
                     "JobObjMCSFallbackCartesian::cartesianFwdSimpleTrafo", m_objData));
  counts(readJobData(handler, SectionNameList::g_initJointTrafo, SECTION_MATCH_EARLIER,
                     "JobObjMCSFallbackCartesian::cartesianFwdSimpleTrafo()", m_kinData));
  return first;
}

JobResult JobObjMCSFallbackCartesian::initCartesianSimpleTrafo() {
  IObj* obj = m_objData != nullptr ? m_objData->get() : nullptr;
  IObjMaster* master = obj != nullptr ? obj->getMaster() : nullptr;
  data::IKinData* kinData = m_kinData != nullptr ? m_kinData->get() : nullptr;
  // dynamic_cast of a null pointer yields null, so the one test below covers both missing data and
  // data without this interface.
  auto* active = dynamic_cast<IJobKinActiveJointTrafos*>(kinData);
  if (master == nullptr || active == nullptr) {
    return JOB_E_NULL;
  }
  m_pointOfWorkIndex = 0;
  for (std::uint32_t i = 0; i < cmd::KIN_POSE_ADD_AXES; ++i) {
    // Only -1 reverses an axis; 0 or any other value counts as +1. The factor is therefore its own
    // inverse, and both directions can multiply by it.
    m_axisDirFactors[i] = master->getSlaveDir2(i) == -1 ? -1.0 : 1.0;
  }
  CapabilitiesAll& caps = m_jointTrafoCaps->getRef();
  std::uint8_t bits = 0;
  for (std::uint32_t j = 0; j < 3; ++j) {
    // A coordinate becomes available when its slave is assigned, directly or as fallback, and the
    // axis type is 0. With only slaves 0 and 2 qualifying, bits is m_posCapBits[0] |
    // m_posCapBits[2], and coordinate 1 stays without an axis.
    if ((master->isSlaveAssigned(j) || master->isFallbackSlaveAssigned(j)) && master->getSlaveAxsType(j) == 0) {
      bits = static_cast<std::uint8_t>(bits | m_posCapBits[j]);
      caps.jntTrafo[j] = 0;
    }
  }
  // Entry 0 belongs to the m_pointOfWorkIndex of 0 set above; the transformations look up their
  // bits through that index.
  caps.work[0] = TrafoCapabilityPair{static_cast<cmd::PosCap>(bits), cmd::PosCap::NO_POS, cmd::OriCap::NO_ORI,
                                     cmd::OriCap::NO_ORI};
  active->releaseActiveJointTrafo(0);
  return JOB_OK;
}

// An axis whose capability bit is set takes the coordinate, the others pass their own value on,
// and both are multiplied by the factor. With the bit of coordinate 0 set, factor -1 and pos[0] =
// 100, addAxes[0] becomes -100. Only out.addAxes is written.
JobResult JobObjMCSFallbackCartesian::cartesianBwdSimpleTrafo(const cmd::KinPose& in, cmd::KinPose& out) const {
  const auto bits = static_cast<std::uint8_t>(m_jointTrafoCaps->get().work[m_pointOfWorkIndex % 3].fwdPos);
  // All is read before out is written (one pose may be both). The first
  // four axes, of which three may take a coordinate, are chosen and
  // multiplied one by one; the other twelve go several at a time through a
  // local array, which is only ever written and read in the same widths (a
  // wide read of narrow stores waits for them to retire).
  const double a0 = m_axisDirFactors[0] * ((bits & m_posCapBits[0]) != 0 ? in.pos[0] : in.addAxes[0]);
  const double a1 = m_axisDirFactors[1] * ((bits & m_posCapBits[1]) != 0 ? in.pos[1] : in.addAxes[1]);
  const double a2 = m_axisDirFactors[2] * ((bits & m_posCapBits[2]) != 0 ? in.pos[2] : in.addAxes[2]);
  const double a3 = m_axisDirFactors[3] * in.addAxes[3];
  constexpr std::size_t kRest = cmd::KIN_POSE_ADD_AXES - 4;
  std::array<double, kRest> rest;
  for (std::size_t i = 0; i < kRest; ++i) {
    rest[i] = m_axisDirFactors[i + 4] * in.addAxes[i + 4];
  }
  out.addAxes[0] = a0;
  out.addAxes[1] = a1;
  out.addAxes[2] = a2;
  out.addAxes[3] = a3;
  std::copy(rest.begin(), rest.end(), out.addAxes.begin() + 4);
  return JOB_OK;
}

// Reverses the backward direction by multiplying with the same factors. Here in and out must be
// two different poses: with factor -1 and an axis value of 5 the first loop writes -5, and on a
// shared pose the second loop would read that and give 5 as coordinate instead of -5.
JobResult JobObjMCSFallbackCartesian::calcCartFwdSimpleTrafo(const cmd::KinPose& in, cmd::KinPose& out) const {
  for (std::size_t i = 0; i < cmd::KIN_POSE_ADD_AXES; ++i) {
    out.addAxes[i] = m_axisDirFactors[i] * in.addAxes[i];
  }
  const auto bits = static_cast<std::uint8_t>(m_jointTrafoCaps->get().work[m_pointOfWorkIndex % 3].fwdPos);
  for (std::size_t j = 0; j < 3; ++j) {
    // NaN compares unequal to everything, itself included, so a missing coordinate cannot pass for
    // a real 0.
    out.pos[static_cast<int>(j)] = (bits & m_posCapBits[j]) != 0 ? m_axisDirFactors[j] * in.addAxes[j] : kNoCoordinate;
  }
  return JOB_OK;
}

JobResult JobObjMCSFallbackCartesian::cartesianBwdSimpleTrafo(const JobListContext& context) const {
  auto* pose = containerCastMutable<PoseJD>(context.inOut);
  if (pose == nullptr) {
    return JOB_E_WRONG_TYPE;
  }
  cmd::KinPose result;
  cartesianBwdSimpleTrafo(pose->get(), result);
  pose->set(result);
  return JOB_OK;
}

JobResult JobObjMCSFallbackCartesian::cartesianFwdSimpleTrafo(const JobListContext& context) const {
  auto* pose = containerCastMutable<PoseJD>(context.inOut);
  if (pose == nullptr) {
    return JOB_E_WRONG_TYPE;
  }
  // The separate result keeps input and output apart, as calcCartFwdSimpleTrafo needs; the
  // container is overwritten only once the pose is complete.
  cmd::KinPose result;
  calcCartFwdSimpleTrafo(pose->get(), result);
  pose->set(result);
  return JOB_OK;
}

}  // namespace motion::core::job
