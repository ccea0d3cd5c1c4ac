#pragma once
// The template every drive-command job shares: its naming record, its
// clone, one step in each of the three lists of its command, the data
// handler check that precedes every registration, and default steps.

#include <string>

#include "motion/core/job/i_job_list.h"
#include "motion/core/job/i_job_object.h"
#include "motion/core/job/job_result.h"
#include "motion/drivecmd/debug_trace.h"
#include "motion/drivecmd/frame.h"

namespace motion::drivecmd::job {

inline constexpr core::MotionResult JOB_ERR_NULL = 0xF0000008u;
inline constexpr core::MotionResult JOB_ERR_LIST_TYPE = 0xF0000007u;
inline constexpr core::MotionResult JOB_NO_JOBS_FOR_LIST = 0xF000000Fu;
inline constexpr core::MotionResult JOB_ERR_OWN = 0xF0000004u;
inline constexpr core::job::JobResult JOB_STEP_DONE = 0;
inline constexpr core::job::JobResult JOB_STEP_AGAIN = 0x103;
inline constexpr core::job::JobResult JOB_CMD_FINISHED = 0xA06;

// Built once per class; the lists and the handler keep pointers to these texts.
struct JobStaticInfo {
  explicit JobStaticInfo(const std::string& n)
      : jobName(n),
        addJobsToJoblistName(n + "::addJobsToJoblist()"),
        registerInputsName(n + "::registerInputs()"),
        registerOutputsName(n + "::registerOutputs()"),
        onPrepareName(n + "::onPrepare()"),
        onPreExecuteName(n + "::onPreExecute()"),
        onExecuteName(n + "::onExecute()") {}
  const std::string jobName;
  const std::string addJobsToJoblistName;
  const std::string registerInputsName;
  const std::string registerOutputsName;
  const std::string onPrepareName;
  const std::string onPreExecuteName;
  const std::string onExecuteName;
};

template <typename T>
class JobObjGeneric : public core::job::JobObjectBase {
 public:
  // Every prototype and every clone writes both lines, filed under the
  // template's own file and function names whatever the concrete class.
  JobObjGeneric() {
    DebugTrace::doTrace(TraceType::TRACE_MESSAGE, TRACE_FILE, "JobObjGeneric", __LINE__, "Job-Obj %s is created.",
                        T::ID);
  }
  ~JobObjGeneric() override {
    DebugTrace::doTrace(TraceType::TRACE_MESSAGE, TRACE_FILE, "~JobObjGeneric", __LINE__, "Job-Obj %s is deleted.",
                        T::ID);
  }
  core::job::IJobObject* createNew() const override { return new (std::nothrow) T(); }
  const char* getID() const override { return T::ID; }

  core::MotionResult addJobsToJoblist(core::job::IJobList* list, core::job::JobListTypes type) override {
    const JobStaticInfo& info = getStaticInfo();
    if (list == nullptr) {
      DRVCMD_TRACE_ERR("%s: invalid jobList.", info.addJobsToJoblistName.c_str());
      return JOB_ERR_NULL;
    }
    // Each step captures the object alone, which the step's function keeps
    // without a heap allocation.
    switch (type) {
      case core::job::JOBLIST_PREPARATION:
        return addStep(list, OBJ_DATA, info.onPrepareName, [this] { return onPrepare(); });
      case core::job::JOBLIST_PRE_EXECUTION:
        return addStep(list, PREEXEC, info.onPreExecuteName, [this] { return onPreExecute(); });
      case core::job::JOBLIST_EXECUTION:
        return addStep(list, EXEC_FINAL, info.onExecuteName, [this] { return onExecute(); });
      default:
        if (static_cast<std::uint32_t>(type) <= 7) return JOB_NO_JOBS_FOR_LIST;
        DRVCMD_TRACE_ERR("%s: JobListTypes not found.", info.addJobsToJoblistName.c_str());
        return JOB_ERR_LIST_TYPE;
    }
  }

  core::MotionResult registerOutputs(core::job::IJobDataHandler* handler) override {
    return handlerMissing(handler, getStaticInfo().registerOutputsName) ? JOB_ERR_NULL : 0;
  }
  core::MotionResult registerInputs(core::job::IJobDataHandler* handler) override {
    return handlerMissing(handler, getStaticInfo().registerInputsName) ? JOB_ERR_NULL : 0;
  }

  virtual const JobStaticInfo& getStaticInfo() const {
    static const JobStaticInfo info(T::ID);
    return info;
  }
  virtual core::job::JobResult onPrepare() { return JOB_STEP_DONE; }
  virtual core::job::JobResult onPreExecute() { return JOB_STEP_DONE; }
  virtual core::job::JobResult onExecute() { return JOB_STEP_DONE; }

 protected:
  static constexpr const char* TRACE_FILE = "job_base_generic";

  template <typename Step>
  static core::MotionResult addStep(core::job::IJobList* list, SectionID section, const std::string& name, Step step) {
    const core::job::IJobSection* s = Frame::getInstance().getSection(section);
    if (s == nullptr) return JOB_ERR_NULL;
    return list->addJob(step, name.c_str(), s->id);
  }
  // The check that comes first in every data registration.
  static bool handlerMissing(core::job::IJobDataHandler* handler, const std::string& name) {
    if (handler != nullptr) return false;
    DRVCMD_TRACE_ERR("%s: IJobDataHandler is empty.", name.c_str());
    return true;
  }
};

}  // namespace motion::drivecmd::job
