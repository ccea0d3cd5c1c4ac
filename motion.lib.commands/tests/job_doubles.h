#pragma once
// The least of the job library a command needs, while that library is a
// header seam: a job list that runs its jobs by section, a data handler
// that hands out what was published, a section manager, and an object
// factory holding their prototypes. Installed per test; removed after.

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "motion/core/cmd/cmd_job_access.h"
#include "motion/core/cmd/cmd_semantics.h"
#include "motion/core/dia/dia.h"
#include "motion/core/i_obj.h"
#include "motion/core/obj_factory.h"

namespace cmdtest {

using motion::core::job::JobResult;

class JobListDouble : public motion::core::IAmCreatable, public motion::core::job::IJobListRun {
 public:
  struct Job {
    std::function<JobResult()> fn;
    std::string name;
    std::uint32_t section;
  };
  IAmCreatable* createNew() const override { return new JobListDouble(); }
  const char* getID() const override { return "motion::core::JobList"; }
  JobResult addJob(std::function<JobResult()> job, const char* name, std::uint32_t section) override;
  JobResult runAllJobs() override { return runJobsBySecSeq(motion::core::job::ALL_SECTIONS); }
  JobResult runJobsBySecSeq(std::uint32_t level) override;
  std::int32_t getLastFinishedSectionSeq() const override { return m_lastFinished; }
  bool finishedAllJobs() const override { return m_next >= m_jobs.size(); }
  void resetJobListExecution() override;
  const char* getErrJobName() const override { return m_errJob.empty() ? nullptr : m_errJob.c_str(); }
  JobResult setStartSection(std::uint32_t section) override;
  std::uint32_t getStartSection() const override { return m_startSection; }

  const std::vector<Job>& jobs() const { return m_jobs; }
  int runs = 0;

 private:
  std::vector<Job> m_jobs;
  std::size_t m_next = 0;
  std::int32_t m_lastFinished = -1;
  std::uint32_t m_startSection = 0;
  std::string m_errJob;
};

class JobDataHandlerDouble : public motion::core::IAmCreatable, public motion::core::job::IJobDataHandler {
 public:
  IAmCreatable* createNew() const override { return new JobDataHandlerDouble(); }
  const char* getID() const override { return "motion::core::JobDataHandler"; }
  motion::core::MotionResult registerPublish(std::uint64_t dataId, const motion::core::job::ISection* section,
                                             const char* publisher,
                                             motion::core::cmd::IContainer* container) override;
  motion::core::MotionResult registerRead(std::uint64_t dataId, const motion::core::job::ISection* section,
                                          const char* reader) override;
  motion::core::MotionResult readWhenAvailable(std::uint64_t dataId, const motion::core::job::ISection* section,
                                               motion::core::job::SectionMatchMode mode,
                                               const motion::core::cmd::IContainer*& datum) override;
  void clear() override { m_data.clear(); }

  struct Entry {
    const motion::core::job::ISection* section;
    std::string publisher;
    motion::core::cmd::IContainer* container;
  };
  std::map<std::uint64_t, Entry> m_data;
  std::vector<std::string> readers;
};

// A motion object with a real diagnosis; no cycle.
class ObjDouble : public motion::core::IObj {
 public:
  ObjDouble() { m_dia.init("ax1", motion::core::ObjectType::Axis); }
  motion::core::ObjectType getObjectType() const override { return motion::core::ObjectType::Axis; }
  motion::core::IObjAxs* toIObjAxs() override { return nullptr; }
  motion::core::IObjKin* toIObjKin() override { return nullptr; }
  motion::core::dia::IDia* getDiagnosis() override { return &m_dia; }
  motion::core::ErrLevel getErrLevel() const override { return m_errLevel; }
  void setErrLevel(motion::core::ErrLevel level, bool) override { m_errLevel = level; }
  motion::core::dia::Dia m_dia;
  motion::core::ErrLevel m_errLevel{};
};

// Puts an object factory with the doubles' prototypes and the section
// manager in place; the factory may leave a prototype out.
class JobEnv {
 public:
  explicit JobEnv(bool withJobList = true, bool withDataHandler = true);
  ~JobEnv();
  motion::core::IObjFactory* factory() { return m_factory.get(); }
  // The section id (sequence number) of a section name.
  static std::uint32_t sectionSeq(const char* name);

 private:
  std::unique_ptr<motion::core::IObjFactory> m_factory;
};

// The kernel's part: the object datum published in the command's handler.
void publishObj(motion::core::job::IJobDataHandler* handler, motion::core::job::IObjDatum& datum);

}  // namespace cmdtest
