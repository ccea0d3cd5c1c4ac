/*
 * Both lists hold callables paired with a name and a 32-bit number and are run through IJobList,
 * either whole or by section number. JobList keeps its progress in plain members, so one object
 * serves one run at a time and is reset before it starts over. JobListReentrant hands each job its
 * context as an argument and keeps no progress, so its progress queries return constants. Jobs are
 * meant to be added before runs begin, as neither job vector has a lock.
 */
#pragma once
// The two job-list kinds: JobList with a run cursor that resumes where a
// run stopped, JobListReentrant without run state for context jobs.

#include <atomic>
#include <string>
#include <vector>

#include "motion/core/job/i_job_list.h"

namespace motion::core::job {

class JobList : public IJobList {
 public:
  static constexpr const char* ID = "motion::core::JobList";

  JobList();
  ~JobList() override = default;
  JobList* createNew() const override;
  const char* getID() const override { return ID; }
  MotionResult addJob(std::function<JobResult()> job, const char* name, unsigned int sectId) override;
  MotionResult addJob(std::function<JobResult(const JobListContext&)> job, const char* name,
                      unsigned int sectId) override;
  JobResult runAllJobs() override;
  JobResult runAllJobs(const JobListContext& context) override;
  JobResult runJobsBySecSeq(unsigned int limit) override;
  JobResult runJobsBySecSeq(const JobListContext& context, unsigned int from, unsigned int to) override;
  std::uint32_t getLastFinishedSectionSeq() const override {
    // Relaxed order delivers the number alone; it does not make data written by the finished jobs
    // visible to the reading thread.
    return m_lastFinished.load(std::memory_order_relaxed);
  }
  // An empty list counts as finished at once (0 >= 0); with three jobs this turns true when the
  // cursor reaches 3.
  bool finishedAllJobs() const override { return m_cursor >= m_jobs.size(); }
  void resetJobListExecution() override;
  // Returns a reference to a plain string inside the list, so it must not be read while another
  // thread runs the list, nor after the list is gone.
  const std::string& getErrJobName() const override { return m_errJobName; }
  MotionResult setStartSection(unsigned int sectId) override;
  unsigned int getStartSection() const override { return m_startSection; }

 private:
  struct Entry {
    std::uint32_t seqNr;
    // Only the pointer is kept, so the text must outlive the list, as a string literal does.
    const char* name;
    std::function<JobResult()> job;
  };
  std::vector<Entry> m_jobs;
  std::size_t m_cursor = 0;
  std::size_t m_startPos = 0;
  unsigned int m_startSection = 0;
  std::string m_errJobName;
  // Read by the state nodes while the preparation runs the list.
  std::atomic<std::uint32_t> m_lastFinished{LAST_FINISHED_NOTHING};
};

class JobListReentrant : public IJobList {
 public:
  static constexpr const char* ID = "motion::core::JobListReentrant";

  JobListReentrant();
  ~JobListReentrant() override = default;
  JobListReentrant* createNew() const override;
  const char* getID() const override { return ID; }
  MotionResult addJob(std::function<JobResult()> job, const char* name, unsigned int sectId) override;
  MotionResult addJob(std::function<JobResult(const JobListContext&)> job, const char* name,
                      unsigned int sectId) override;
  JobResult runAllJobs() override;
  JobResult runAllJobs(const JobListContext& context) override;
  JobResult runJobsBySecSeq(unsigned int limit) override;
  JobResult runJobsBySecSeq(const JobListContext& context, unsigned int from, unsigned int to) override;
  std::uint32_t getLastFinishedSectionSeq() const override { return LAST_FINISHED_ALL; }
  // True even before the first run, so it cannot tell whether the jobs have run.
  bool finishedAllJobs() const override { return true; }
  void resetJobListExecution() override {}
  const std::string& getErrJobName() const override;
  MotionResult setStartSection(unsigned int sectId) override;
  unsigned int getStartSection() const override { return 0; }

 private:
  struct Entry {
    std::uint32_t seqNr;
    const char* name;
    std::function<JobResult(const JobListContext&)> job;
  };
  std::vector<Entry> m_jobs;
  // Overlapping runs may fail at once: the name is a pointer to the job's
  // constant text, swapped atomically, never a shared string.
  std::atomic<const char*> m_errJobName;
};

}  // namespace motion::core::job
