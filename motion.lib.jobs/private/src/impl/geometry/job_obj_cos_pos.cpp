#include "motion/core/job/geometry/job_obj_cos_pos.h"

#include <cstring>
#include <new>

#include "geometry/geo_diag_send.h"
#include "motion/core/data/i_kin_data.h"
#include "motion/core/helper/kin_basic_helper.h"
#include "motion/core/job/i_job_data_handler.h"
#include "motion/core/job/job_result.h"

namespace motion::core::job {

namespace {
constexpr const char* TRACE_FILE = "motion.lib.jobs/private/src/impl/geometry/job_obj_cos_pos";
constexpr const char* READER = "JobObjCosPos::updateIpoKinData()";

bool isDirectMove(std::uint32_t type) {
  return type == 12 || type == 13 || type == 15 || type == 16 || type == 24 || type == 25;
}
}  // namespace

JobObjCosPos* JobObjCosPos::createNew() const { return new (std::nothrow) JobObjCosPos(); }

MotionResult JobObjCosPos::addJobsToJoblist(IJobList* list, JobListTypes type) {
  if (list == nullptr) {
    return JOB_E_NULL;
  }
  switch (type) {
    case JOBLIST_EXECUTION:
      list->addJob([this]() { return updateIpoKinData(); }, "JobObjCosPos::updateIpoKinData()",
                   SectionNameList::g_execFinal.id);
      return JOB_OK;
    case JOBLIST_PREPARATION:
      list->addJob([this]() { return redirectPose(); }, "JobObjCosPos::redirectPose()",
                   SectionNameList::g_calcTargetPos.id);
      return JOB_OK;
    case JOBLIST_PRE_EXECUTION:
      return JOB_E_LIST_TYPE;
    default:
      return static_cast<std::uint32_t>(type) <= 9u ? JOB_E_NO_JOBS_FOR_LIST : JOB_E_LIST_TYPE;
  }
}

MotionResult JobObjCosPos::registerInputs(IJobDataHandler* handler) {
  if (handler == nullptr) {
    return JOB_E_NULL;
  }
  m_stepCount = 0;
  m_kinCmdOf = nullptr;
  m_kinCmd = nullptr;
  MotionResult r = readJobData(*handler, SectionNameList::g_objData, SECTION_MATCH_EXACT, READER, m_kinData);
  if (isMotionFailure(r)) return r;
  r = readJobData(*handler, SectionNameList::g_cmdData, SECTION_MATCH_EXACT, READER, m_cmdItfData);
  if (isMotionFailure(r)) return r;
  r = readJobData(*handler, SectionNameList::g_objData, SECTION_MATCH_EXACT, READER, m_objData);
  if (isMotionFailure(r)) return r;
  m_oriCap = cmd::OriCap::NO_ORI;
  m_jointTrafoCapData = nullptr;
  if (isMotionSuccess(
          readJobData(*handler, SectionNameList::g_cmdData, SECTION_MATCH_EXACT, READER, m_jointTrafoCapData))) {
    m_oriCap = cmd::OriCap::ORI_3D;
  }
  cmd::ICmd* c = m_cmdItfData != nullptr ? m_cmdItfData->get() : nullptr;
  const cmd::kin::IKinCmd* kin = c != nullptr ? c->toIKinCmd() : nullptr;
  const int kind = kin != nullptr && isDirectMove(kin->getCmdType()) ? 4 : 1;
  if (isMotionFailure(readJobData(*handler, SectionNameList::g_execGeometry, SECTION_MATCH_EXACT, READER,
                                  m_ipoKinPosGeoData)) ||
      isMotionFailure(readJobData(*handler, SectionNameList::g_execFinal, SECTION_MATCH_EARLIER, READER,
                                  m_ipoKinPosFinalData))) {
    return JOB_OK;
  }
  // Republished after the geometry: the copies of the chain are stale.
  const int mode = m_ipoKinPosGeoData == m_ipoKinPosFinalData ? kind : 4;
  const PoseJD* mcs = nullptr;
  const PoseJD* wcs = nullptr;
  const PoseJD* pcs = nullptr;
  if (isMotionFailure(readJobData(*handler, SectionNameList::g_geometryMCSReady, SECTION_MATCH_EARLIER, READER, mcs))) {
    mcs = nullptr;
  }
  if (isMotionFailure(readJobData(*handler, SectionNameList::g_geometryWCSReady, SECTION_MATCH_EARLIER, READER, wcs))) {
    wcs = nullptr;
  }
  if (isMotionFailure(readJobData(*handler, SectionNameList::g_geometryPCSReady, SECTION_MATCH_EARLIER, READER, pcs))) {
    pcs = nullptr;
  }
  m_kinPosMCSData = mcs;
  m_kinPosWCSData = wcs;
  m_kinPosPCSData = pcs;
  // A published null kinematics-data pointer is no error here; the cycle skips writing it.
  m_ipo = m_ipoKinPosFinalData;
  // Per system: a copy of the axes' (MCS) or the system before's values
  // where no chain publishes the system, a step of the forward chain for a
  // direct move or a republished position, else the flat form of what the
  // chain published.
  const PoseJD* published[3] = {mcs, wcs, pcs};
  for (std::size_t i = 0; i < 3; ++i) {
    Step& s = m_steps[i];
    s.pose = published[i];
    if (published[i] == nullptr) {
      s.kind = i == 0 ? StepKind::COPY_AXES : StepKind::COPY_BEFORE;
    } else if (mode == 4) {
      s.kind = i == 0 ? StepKind::CARRY_AXES : StepKind::CARRY;
    } else {
      s.kind = StepKind::FLAT_OF_PUBLISHED;
    }
  }
  m_stepCount = 3;
  return JOB_OK;
}

void JobObjCosPos::write(Write target, const cmd::KinPose& pose) {
  // The flat form sets every one of the 16 values.
  helper::KinBasicHelper::patchPose2(m_cosPos[static_cast<std::size_t>(target)], pose, cmd::PosCap::POS_3D, m_oriCap,
                                     orientation::EulerConvention::XYZ_E, nullptr);
}

namespace {
bool sameBits(const double* a, const double* b, std::size_t n) {
  std::uint64_t diff = 0;
  for (std::size_t i = 0; i < n; ++i) {
    std::uint64_t x;
    std::uint64_t y;
    std::memcpy(&x, a + i, sizeof x);
    std::memcpy(&y, b + i, sizeof y);
    diff |= x ^ y;
  }
  return diff == 0;
}

// The values of a pose the flat form is made of, compared as bits (NaN
// markers and signed zeros included); without orientation the flat form
// does not read it.
bool sameFlatInputs(const cmd::KinPose& a, const cmd::KinPose& b, bool withOri) {
  static_assert(sizeof(a.addAxes) == cmd::KIN_POSE_ADD_AXES * sizeof(double));
  return sameBits(a.pos.data(), b.pos.data(), 3) &&
         sameBits(a.addAxes.data() + 6, b.addAxes.data() + 6, cmd::KIN_POSE_ADD_AXES - 6) &&
         (!withOri || sameBits(a.ori.coeffs().data(), b.ori.coeffs().data(), 4));
}
}  // namespace

// The chain carries one pose from system to system (the machine pose from
// the axes' interpolated position): each step transforms the pose the step
// before left, into the other of the two work poses, which keeps the pose
// the last flat form was made from intact for the comparison.
JobResult JobObjCosPos::carry(const cmd::KinPose* axes, cmd::CoordSys from, Write target) {
  static constexpr cmd::CoordSys kTo[3] = {cmd::CoordSys::MCS, cmd::CoordSys::WCS, cmd::CoordSys::PCS};
  const auto t = static_cast<std::size_t>(target);
  if (axes != nullptr) {
    const JobResult r = transform(*axes, m_work[m_current], from, kTo[t]);
    if (isMotionFailure(r)) return r;
    writeFrom(target, m_work[m_current]);
    return JOB_OK;
  }
  const std::size_t next = 1u - m_current;
  const JobResult r = transform(m_work[m_current], m_work[next], from, kTo[t]);
  if (isMotionFailure(r)) return r;
  writeFrom(target, m_work[next]);
  m_current = next;
  return JOB_OK;
}

// Where the pose holds every value of the flat form bit for bit as the pose
// the flat form before was made from (the same pose, or a frame or a
// transformation range without jobs that left it as it was), the flat form
// is that one: the angles of the orientation cost most of it, and without
// orientation the comparison still costs less than the flat form.
void JobObjCosPos::writeFrom(Write target, const cmd::KinPose& pose) {
  const auto t = static_cast<std::size_t>(target);
  if (m_flatPose != nullptr &&
      (m_flatPose == &pose || sameFlatInputs(pose, *m_flatPose, m_oriCap != cmd::OriCap::NO_ORI))) {
    m_cosPos[t] = m_cosPos[m_flatTarget];
  } else {
    write(target, pose);
  }
  m_flatPose = &pose;
  m_flatTarget = t;
}

void JobObjCosPos::forgetFlat(Write target) {
  if (m_flatPose != nullptr && m_flatTarget == static_cast<std::size_t>(target)) {
    m_flatPose = nullptr;
  }
}

cmd::kin::IKinCmd* JobObjCosPos::kinCmd() {
  cmd::ICmd* c = m_cmdItfData != nullptr ? m_cmdItfData->get() : nullptr;
  if (c != m_kinCmdOf) {
    m_kinCmd = c != nullptr ? c->toIKinCmd() : nullptr;
    m_kinCmdOf = c;
  }
  return m_kinCmd;
}

JobResult JobObjCosPos::transform(const cmd::KinPose& in, cmd::KinPose& out, cmd::CoordSys from, cmd::CoordSys to) {
  cmd::kin::IKinCmd* kin = m_cycleKinCmd;
  if (kin == nullptr) {
    return JOB_E_NULL;
  }
  const JobResult r = kin->runFwdTrafoJobList(in, out, from, to);
  if (isMotionFailure(r)) {
    GeoDiag d;
    d.mainCode = 0x090F201Eu;
    d.detailCode = r == JOB_E_POSE_NOT_TRANSFORMABLE ? 0x0C5604A1u : 0x0C57010Eu;
    d.function = "operator()";
    d.line = __LINE__;
    d.set = true;
    sendGeoDiag(d, diagnosisOf(m_objData != nullptr ? m_objData->get() : nullptr), m_kinCmdOf, TRACE_FILE);
  }
  return r;
}

// The steps fill the three positions in order, each from the one before
// where no chain publishes it, and each goes to the kinematics' data as soon
// as it is made. A failed step leaves the ones before it written.
JobResult JobObjCosPos::runStep(std::size_t i, data::IKinData& kinData) {
  static constexpr cmd::CoordSys kFrom[3] = {cmd::CoordSys::ACS, cmd::CoordSys::MCS, cmd::CoordSys::WCS};
  const Step& s = m_steps[i];
  const auto target = static_cast<Write>(i);
  switch (s.kind) {
    case StepKind::COPY_AXES:
      m_cosPos[0] = m_ipo->get().addAxes;
      forgetFlat(target);
      break;
    case StepKind::COPY_BEFORE:
      // What the data hold for the system before: the step before wrote it
      // in this run, and the cycle is the data's only writer.
      m_cosPos[i] = m_cosPos[i - 1];
      forgetFlat(target);
      break;
    case StepKind::CARRY_AXES:
    case StepKind::CARRY: {
      const JobResult r = carry(s.kind == StepKind::CARRY_AXES ? &m_ipo->get() : nullptr, kFrom[i], target);
      if (isMotionFailure(r)) return r;
      break;
    }
    case StepKind::FLAT_OF_PUBLISHED:
      writeFrom(target, s.pose->get());
      break;
  }
  switch (target) {
    case Write::MCS: kinData.setIpoMcsPos(m_cosPos[0].data()); break;
    case Write::WCS: kinData.setIpoWcsPos(m_cosPos[1].data()); break;
    case Write::PCS: kinData.setIpoPcsPos(m_cosPos[2].data()); break;
  }
  return JOB_OK;
}

JobResult JobObjCosPos::updateIpoKinData() {
  m_flatPose = nullptr;
  data::IKinData* kinData = m_kinData != nullptr ? m_kinData->get() : nullptr;
  if (kinData == nullptr || m_stepCount == 0) {
    return JOB_OK;
  }
  // The same command for every step of this cycle.
  m_cycleKinCmd = kinCmd();
  for (std::size_t i = 0; i < m_stepCount; ++i) {
    const JobResult r = runStep(i, *kinData);
    if (isMotionFailure(r)) return r;
  }
  return JOB_OK;
}

JobResult JobObjCosPos::redirectPose() {
  if (m_oriCap == cmd::OriCap::NO_ORI || m_jointTrafoCapData == nullptr) {
    return JOB_OK;
  }
  const auto& work = m_jointTrafoCapData->get().work;
  m_oriCap = work[2].fwdOri != cmd::OriCap::NO_ORI   ? work[2].fwdOri
             : work[1].fwdOri != cmd::OriCap::NO_ORI ? work[1].fwdOri
                                                     : work[0].fwdOri;
  return JOB_OK;
}

}  // namespace motion::core::job
