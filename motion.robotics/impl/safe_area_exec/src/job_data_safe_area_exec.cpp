#include "motion/robotics/safe_area_exec/job_data_safe_area_exec.h"

#include "motion/core/job/i_job_section.h"
#include "motion/robotics/debug_trace.h"
#include "motion/robotics/frame.h"

namespace motion::robotics::job {

namespace core = motion::core;

namespace {
unsigned int sectionId(SectionID id) {
  const core::job::IJobSection* s = Frame::getInstance().getSection(id);
  return s == nullptr ? core::job::SECTION_ID_NONE : s->id;
}
}  // namespace

core::MotionResult JobObjSafeAreaExec::addJobsToJoblist(core::job::IJobList* list, core::job::JobListTypes type) {
  if (list == nullptr) return E_NULL;
  switch (type) {
    case core::job::JOBLIST_PREPARATION:
      (void)list->addJob([this]() { return prepareJobSafeArea(); }, "JobObjSafeAreaExec::prepareJobSafeArea()",
                         sectionId(SAFE_ZONE_INIT));
      return 0;
    case core::job::JOBLIST_EXECUTION:
      (void)list->addJob([this]() { return executeJobSafeArea(); }, "JobObjSafeAreaExec::executeJobSafeArea()",
                         sectionId(EXEC_ACS_POS_FINAL));
      return 0;
    default:
      return (type == 1 || type >= 10) ? E_LIST_TYPE : E_NO_JOBS;
  }
}

core::MotionResult JobObjSafeAreaExec::setJobData(const core::IContainer* data) {
  const SafeAreaExecList* list = core::containerCast<SafeAreaExecList>(data);
  if (list == nullptr) {
    ROBOTICS_TRACE_ERR("%s", "Invalid jobData");
    return E_JOB_DATA;
  }
  m_data.getRef().safeAreas = list->get().safeAreas;
  return 0;
}

core::MotionResult JobObjSafeAreaExec::checkParameter(const core::IContainer* data, core::dia::IDia*) const {
  if (core::containerCast<SafeAreaExecList>(data) == nullptr) {
    ROBOTICS_TRACE_ERR("%s", "jobData is invalid or nullptr");
    return E_INVALID;
  }
  return 0;
}

std::string JobObjSafeAreaExec::getSafeZoneNames(const std::vector<std::string>& names) {
  std::string text;
  for (const std::string& n : names) {
    if (!text.empty()) text += ",";
    text += n;
  }
  return text;
}

std::string JobObjSafeAreaExec::getJobString() const {
  return "safeZonesExec(" + getSafeZoneNames(m_data.get().safeAreas) + ")";
}

// The kernel does not yet hand an extension's job the kinematics inputs
// (poses, transformations) that the cycle check needs; the jobs refuse
// rather than pretend the path was monitored.
core::job::JobResult JobObjSafeAreaExec::prepareJobSafeArea() { return E_INVALID; }
core::job::JobResult JobObjSafeAreaExec::executeJobSafeArea() { return E_INVALID; }

}  // namespace motion::robotics::job
