#include "motion/core/job/geometry/job_obj_cos_pos.h"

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
  m_updates.clear();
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
  data::IKinData* kinData = m_kinData != nullptr ? m_kinData->get() : nullptr;
  if (kinData == nullptr) {
    return JOB_E_NULL;
  }
  const IpoPoseJD* ipo = m_ipoKinPosFinalData;
  m_updates.reserve(3);
  if (mcs == nullptr) {
    m_updates.emplace_back([this, ipo]() {
      m_cosPos[0] = ipo->get().addAxes;
      return JOB_OK;
    });
  } else if (mode == 4) {
    m_updates.emplace_back([this, ipo]() {
      const JobResult r = transform(ipo->get(), m_workPose.getRef(), cmd::CoordSys::ACS, cmd::CoordSys::MCS);
      if (isMotionFailure(r)) return r;
      write(Write::MCS, m_workPose.get());
      return JOB_OK;
    });
  } else {
    m_updates.emplace_back([this, mcs]() {
      write(Write::MCS, mcs->get());
      return JOB_OK;
    });
  }
  if (wcs == nullptr) {
    m_updates.emplace_back([this]() {
      m_cosPos[1] = m_cosPos[0];
      return JOB_OK;
    });
  } else if (mode == 4) {
    m_updates.emplace_back([this]() {
      const cmd::KinPose in = m_workPose.get();
      const JobResult r = transform(in, m_workPose.getRef(), cmd::CoordSys::MCS, cmd::CoordSys::WCS);
      if (isMotionFailure(r)) return r;
      write(Write::WCS, m_workPose.get());
      return JOB_OK;
    });
  } else {
    m_updates.emplace_back([this, wcs]() {
      write(Write::WCS, wcs->get());
      return JOB_OK;
    });
  }
  if (pcs == nullptr) {
    m_updates.emplace_back([this]() {
      m_cosPos[2] = m_cosPos[1];
      return JOB_OK;
    });
  } else if (mode == 4) {
    m_updates.emplace_back([this]() {
      const cmd::KinPose in = m_workPose.get();
      const JobResult r = transform(in, m_workPose.getRef(), cmd::CoordSys::WCS, cmd::CoordSys::PCS);
      if (isMotionFailure(r)) return r;
      write(Write::PCS, m_workPose.get());
      return JOB_OK;
    });
  } else {
    m_updates.emplace_back([this, pcs]() {
      write(Write::PCS, pcs->get());
      return JOB_OK;
    });
  }
  return JOB_OK;
}

void JobObjCosPos::write(Write target, const cmd::KinPose& pose) {
  helper::PoseArray& flat = m_cosPos[static_cast<std::size_t>(target)];
  flat.fill(0.0);
  helper::KinBasicHelper::patchPose2(flat, pose, cmd::PosCap::POS_3D, m_oriCap, orientation::EulerConvention::XYZ_E,
                                     nullptr);
}

JobResult JobObjCosPos::transform(const cmd::KinPose& in, cmd::KinPose& out, cmd::CoordSys from, cmd::CoordSys to) {
  cmd::ICmd* c = m_cmdItfData != nullptr ? m_cmdItfData->get() : nullptr;
  cmd::kin::IKinCmd* kin = c != nullptr ? c->toIKinCmd() : nullptr;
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
    sendGeoDiag(d, diagnosisOf(m_objData != nullptr ? m_objData->get() : nullptr), c, TRACE_FILE);
  }
  return r;
}

// The steps fill the three positions in order, each from the one before
// where no chain publishes it; one write hands them to the kinematics' data
// (one lock and copy of its record instead of three, and readers never see
// positions of two cycles). A failed step leaves the ones before it written.
JobResult JobObjCosPos::updateIpoKinData() {
  std::size_t done = 0;
  JobResult result = JOB_OK;
  for (const auto& update : m_updates) {
    const JobResult r = update();
    if (isMotionFailure(r)) {
      result = r;
      break;
    }
    ++done;
  }
  data::IKinData* kinData = m_kinData != nullptr ? m_kinData->get() : nullptr;
  if (kinData == nullptr || done == 0) {
    return result;
  }
  if (done >= 3) {
    kinData->setIpoCoordSysPos(m_cosPos[0].data(), m_cosPos[1].data(), m_cosPos[2].data());
    return result;
  }
  kinData->setIpoMcsPos(m_cosPos[0].data());
  if (done == 2) {
    kinData->setIpoWcsPos(m_cosPos[1].data());
  }
  return result;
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
