/*
 * Writes the interpolated position of a motion into the kinematics data in three coordinate
 * systems: MCS, WCS and PCS. The decisions fall in registerInputs(), which looks at the published
 * data and puts one closure per system into m_updates. At execution updateIpoKinData() runs them
 * in that order, because a later one may start from what an earlier one left in m_workPose or in
 * the kinematics data. The preparation job redirectPose() settles m_oriCap, which writePose() uses
 * when it flattens a pose for the setters.
 */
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

// Command types for which registerInputs() chooses transformation at run time over copying the
// published poses, even when the position was not republished.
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
      // The cast turns a negative type into a large number, so one comparison covers both ends: a
      // type up to 9 is a list without a job here, anything else is refused as a wrong list type.
      return static_cast<std::uint32_t>(type) <= 9u ? JOB_E_NO_JOBS_FOR_LIST : JOB_E_LIST_TYPE;
  }
}

MotionResult JobObjCosPos::registerInputs(IJobDataHandler* handler) {
  if (handler == nullptr) {
    return JOB_E_NULL;
  }
  // If registration runs again, closures of the earlier run would otherwise stay in the list and
  // write from that run's pointers.
  m_updates.clear();
  MotionResult r = readJobData(*handler, SectionNameList::g_objData, SECTION_MATCH_EXACT, READER, m_kinData);
  if (isMotionFailure(r)) return r;
  r = readJobData(*handler, SectionNameList::g_cmdData, SECTION_MATCH_EXACT, READER, m_cmdItfData);
  if (isMotionFailure(r)) return r;
  r = readJobData(*handler, SectionNameList::g_objData, SECTION_MATCH_EXACT, READER, m_objData);
  if (isMotionFailure(r)) return r;
  m_oriCap = cmd::OriCap::NO_ORI;
  m_jointTrafoCapData = nullptr;
  // This datum is optional: a failed read leaves the orientation off and registration goes on.
  // ORI_3D is provisional until redirectPose() replaces it with the capability found in the data.
  if (isMotionSuccess(
          readJobData(*handler, SectionNameList::g_cmdData, SECTION_MATCH_EXACT, READER, m_jointTrafoCapData))) {
    m_oriCap = cmd::OriCap::ORI_3D;
  }
  cmd::ICmd* c = m_cmdItfData != nullptr ? m_cmdItfData->get() : nullptr;
  const cmd::kin::IKinCmd* kin = c != nullptr ? c->toIKinCmd() : nullptr;
  // Mode 4 transforms at run time, mode 1 copies the published poses. Without a kinematic command
  // the choice is 1.
  const int kind = kin != nullptr && isDirectMove(static_cast<std::uint32_t>(kin->getCmdType())) ? 4 : 1;
  // Without both interpolated positions m_updates stays empty, so updateIpoKinData() has nothing
  // to do, and registration still succeeds.
  if (isMotionFailure(readJobData(*handler, SectionNameList::g_execGeometry, SECTION_MATCH_EXACT, READER,
                                  m_ipoKinPosGeoData)) ||
      isMotionFailure(readJobData(*handler, SectionNameList::g_execFinal, SECTION_MATCH_EARLIER, READER,
                                  m_ipoKinPosFinalData))) {
    return JOB_OK;
  }
  // Republished after the geometry: the copies of the chain are stale.
  const int mode = m_ipoKinPosGeoData == m_ipoKinPosFinalData ? kind : 4;
  // The closures capture the container pointer, so get() reads the pose present when the update
  // runs, not the one at registration.
  const IpoPoseJD* ipo = m_ipoKinPosFinalData;

  // The same three-way choice follows for each system. If its pose is not published, the position
  // of the system before it is passed on unconverted (for MCS the interpolated axis values); in
  // mode 4 it is transformed; otherwise the published pose is copied.
  if (isMotionFailure(readJobData(*handler, SectionNameList::g_geometryMCSReady, SECTION_MATCH_EARLIER, READER,
                                  m_kinPosMCSData))) {
    m_kinPosMCSData = nullptr;
    m_updates.emplace_back([this, ipo]() {
      if (data::IKinData* d = kinData()) d->setIpoMcsPos(ipo->get().addAxes.data());
      return JobResult{JOB_OK};
    });
  } else if (mode == 4) {
    m_updates.emplace_back([this, ipo]() {
      // The result stays in m_workPose, which the WCS and PCS steps then transform in place, so
      // the order of the closures matters.
      const JobResult t = transform(ipo->get(), m_workPose.getRef(), cmd::CoordSys::ACS, cmd::CoordSys::MCS);
      if (isMotionFailure(t)) return t;
      writePose(&data::IKinData::setIpoMcsPos, m_workPose.get());
      return JobResult{JOB_OK};
    });
  } else {
    const PoseJD* pose = m_kinPosMCSData;
    m_updates.emplace_back([this, pose]() {
      writePose(&data::IKinData::setIpoMcsPos, pose->get());
      return JobResult{JOB_OK};
    });
  }

  if (isMotionFailure(readJobData(*handler, SectionNameList::g_geometryWCSReady, SECTION_MATCH_EARLIER, READER,
                                  m_kinPosWCSData))) {
    m_kinPosWCSData = nullptr;
    m_updates.emplace_back([this]() {
      // Reads back the MCS position from the kinematics data, so this closure has to run after the
      // one that writes it.
      if (data::IKinData* d = kinData()) d->setIpoWcsPos(d->getIpoMcsPos().data());
      return JobResult{JOB_OK};
    });
  } else if (mode == 4) {
    m_updates.emplace_back([this]() {
      const JobResult t = transform(m_workPose.get(), m_workPose.getRef(), cmd::CoordSys::MCS, cmd::CoordSys::WCS);
      if (isMotionFailure(t)) return t;
      writePose(&data::IKinData::setIpoWcsPos, m_workPose.get());
      return JobResult{JOB_OK};
    });
  } else {
    const PoseJD* pose = m_kinPosWCSData;
    m_updates.emplace_back([this, pose]() {
      writePose(&data::IKinData::setIpoWcsPos, pose->get());
      return JobResult{JOB_OK};
    });
  }

  if (isMotionFailure(readJobData(*handler, SectionNameList::g_geometryPCSReady, SECTION_MATCH_EARLIER, READER,
                                  m_kinPosPCSData))) {
    m_kinPosPCSData = nullptr;
    m_updates.emplace_back([this]() {
      if (data::IKinData* d = kinData()) d->setIpoPcsPos(d->getIpoWcsPos().data());
      return JobResult{JOB_OK};
    });
  } else if (mode == 4) {
    m_updates.emplace_back([this]() {
      const JobResult t = transform(m_workPose.get(), m_workPose.getRef(), cmd::CoordSys::WCS, cmd::CoordSys::PCS);
      if (isMotionFailure(t)) return t;
      writePose(&data::IKinData::setIpoPcsPos, m_workPose.get());
      return JobResult{JOB_OK};
    });
  } else {
    const PoseJD* pose = m_kinPosPCSData;
    m_updates.emplace_back([this, pose]() {
      writePose(&data::IKinData::setIpoPcsPos, pose->get());
      return JobResult{JOB_OK};
    });
  }
  return JOB_OK;
}

// A published null kinematics-data pointer is no error here: nothing is written.
data::IKinData* JobObjCosPos::kinData() const { return m_kinData != nullptr ? m_kinData->get() : nullptr; }

// The setter comes as a member pointer, so one body serves the three systems. The pose is
// flattened with the orientation capability valid at the time of the call.
void JobObjCosPos::writePose(void (data::IKinData::*setter)(const double*), const cmd::KinPose& pose) {
  data::IKinData* d = kinData();
  if (d == nullptr) {
    return;
  }
  PoseArray flat{};
  KinBasicHelper::patchPose2(flat.data(), pose, cmd::PosCap::POS_3D, m_oriCap, orientation::EulerConvention::XYZ_E,
                                     nullptr);
  (d->*setter)(flat.data());
}

// A missing kinematic command gives JOB_E_NULL without a diagnosis. A failed transformation is
// reported, with its own detail code for a pose that cannot be transformed, and returned, so the
// caller skips the write.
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

JobResult JobObjCosPos::updateIpoKinData() {
  for (const auto& update : m_updates) {
    // The first failure ends the run: systems already written keep their new position, later ones
    // are not touched.
    const JobResult r = update();
    if (isMotionFailure(r)) return r;
  }
  return JOB_OK;
}

JobResult JobObjCosPos::redirectPose() {
  if (m_oriCap == cmd::OriCap::NO_ORI || m_jointTrafoCapData == nullptr) {
    return JOB_OK;
  }
  // The highest work entry with an orientation wins: if entry 2 has none and entry 1 has one,
  // entry 1 is taken whatever entry 0 holds. If none has one, m_oriCap becomes NO_ORI.
  const auto& work = m_jointTrafoCapData->get().work;
  m_oriCap = work[2].fwdOri != cmd::OriCap::NO_ORI   ? work[2].fwdOri
             : work[1].fwdOri != cmd::OriCap::NO_ORI ? work[1].fwdOri
                                                     : work[0].fwdOri;
  return JOB_OK;
}

}  // namespace motion::core::job
