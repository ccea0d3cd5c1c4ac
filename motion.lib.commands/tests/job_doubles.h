#pragma once
// The job library as a command meets it in the kernel: the library's own
// job list and data handler as prototypes in an object factory, and its
// section manager. Installed per test; removed after.

#include <memory>
#include <string>

#include "motion/core/cmd/cmd.h"
#include "motion/core/dia/dia.h"
#include "motion/core/i_obj.h"
#include "motion/core/job/i_job_object.h"
#include "motion/core/job/job_data_handler.h"
#include "motion/core/job/job_list.h"
#include "motion/core/obj_factory.h"

namespace cmdtest {

using motion::core::job::JobResult;

// The library's job list, counting the runs a command starts.
class JobListDouble : public motion::core::job::JobList {
 public:
  JobListDouble* createNew() const override { return new JobListDouble(); }
  JobResult runAllJobs() override {
    ++runs;
    return JobList::runAllJobs();
  }
  JobResult runJobsBySecSeq(unsigned int limit) override {
    ++runs;
    return JobList::runJobsBySecSeq(limit);
  }
  using JobList::runAllJobs;
  using JobList::runJobsBySecSeq;
  int runs = 0;
};

// A motion object with a real diagnosis; no cycle.
class ObjDouble : public motion::core::IObj {
 public:
  ObjDouble() { m_dia.init("ax1", motion::core::ObjectType::Axis); }
  motion::core::ObjectType getObjectType() const override { return motion::core::ObjectType::Axis; }
  motion::core::IObjAxs* toIObjAxs() override { return nullptr; }
  motion::core::IObjKin* toIObjKin() override { return nullptr; }
  motion::core::dia::IDia* getDiagnosis() override { return &m_dia; }
  const std::atomic<motion::core::ErrLevel>* getErrLevel() const override { return &m_errLevel; }
  bool setErrLevel(motion::core::ErrLevel level, bool) override { m_errLevel = level; return true; }
  motion::core::dia::Dia m_dia;
  std::atomic<motion::core::ErrLevel> m_errLevel{};
};

// An option's job as the option handler hands it to a command; counts its
// deletions so a leak or a second delete shows, and keeps its meta information.
class CountedOptionJob : public motion::core::job::JobObjectBase {
 public:
  ~CountedOptionJob() override { ++deleted; }
  CountedOptionJob* createNew() const override { return new CountedOptionJob(); }
  const char* getID() const override { return "test::CountedOptionJob"; }
  motion::core::MotionResult addJobsToJoblist(motion::core::job::IJobList*, motion::core::job::JobListTypes) override {
    return motion::core::job::JOB_E_NO_JOBS_FOR_LIST;
  }
  motion::core::MotionResult setCmdOptMetaInfo(motion::core::job::OptMetaInfo info) override {
    meta = info;
    return 0;
  }
  motion::core::job::OptMetaInfo meta{99};
  static inline int deleted = 0;
};

// Puts an object factory with the job list and data handler prototypes in
// place; the factory may leave a prototype out.
class JobEnv {
 public:
  explicit JobEnv(bool withJobList = true, bool withDataHandler = true);
  ~JobEnv();
  motion::core::IObjFactory* factory() { return m_factory.get(); }
  // The sequence number of a section name.
  static std::uint32_t sectionSeq(const char* name);

 private:
  std::unique_ptr<motion::core::IObjFactory> m_factory;
};

// The kernel's part: the object datum published in the command's handler.
void publishObj(motion::core::job::IJobDataHandler* handler, motion::core::job::IObjDatum& datum);

}  // namespace cmdtest
