#pragma once
// Job lists: the job functions of one command's job objects, ordered by
// the sequence number of their section, and the result values the jobs
// hand the list runner.

#include <cstdint>
#include <functional>
#include <string>

#include "motion/core/job/job_result.h"
#include "motion/core/job/named_type.h"
#include "motion/core/motion_result.h"
#include "motion/core/obj_factory.h"

namespace motion::core::job {

using JobResult = std::uint32_t;

inline constexpr JobResult JOB_OK = 0x000u;
inline constexpr JobResult JOB_LOOKAHEAD_REQUIRED = 0x102u;
inline constexpr JobResult JOB_IN_WORK = 0x103u;
inline constexpr JobResult JOB_PRE_WAIT_ACTIVE = 0x104u;
inline constexpr JobResult JOB_INSERT_CMD = 0x10Au;
inline constexpr JobResult JOB_MORE_CMDS_REQUIRED = 0x10Bu;
inline constexpr JobResult JOB_SWITCH_CMD = 0x205u;
inline constexpr JobResult JOB_FINISHED = 0xA06u;
inline constexpr JobResult JOB_SWITCH_CMD_NOT_FINISHED = 0x1207u;
inline constexpr JobResult JOB_NOT_FINISHED = 0x1408u;

inline constexpr JobResult JOB_BIT_INTERRUPT = 0x100u;
inline constexpr JobResult JOB_BIT_SWITCH = 0x200u;
inline constexpr JobResult JOB_BIT_NO_SWITCH = 0x400u;
inline constexpr JobResult JOB_BIT_FINISHED = 0x800u;
inline constexpr JobResult JOB_BIT_NOT_FINISHED = 0x1000u;

enum JobListTypes : std::uint32_t {
  JOBLIST_EXECUTION = 0,
  JOBLIST_PRE_EXECUTION = 1,
  JOBLIST_PREPARATION = 2,
  JOBLIST_GEOMETRY = 3,
  JOBLIST_GEOMETRY_REENTRANT = 4,
  JOBLIST_BWD_TRAFO = 5,
  JOBLIST_FWD_TRAFO = 6,
  JOBLIST_INIT_TRAFO = 7,
  JOBLIST_BWD_TRAFO2 = 8,
  JOBLIST_FWD_TRAFO2 = 9,
};

// The data of a context job; the caller owns both containers.
struct JobListContext {
  IContainer* input = nullptr;
  IContainer* inOut = nullptr;
};

inline constexpr std::uint32_t LAST_FINISHED_NOTHING = 0xFFFFFFFFu;
inline constexpr std::uint32_t LAST_FINISHED_ALL = 0xFFFFFFFEu;

class IJobList : public IAmCreatable {
 public:
  ~IJobList() override = default;
  IJobList* createNew() const override = 0;
  const char* getID() const override = 0;
  virtual MotionResult addJob(std::function<JobResult()> job, const char* name, unsigned int sectId) = 0;
  virtual MotionResult addJob(std::function<JobResult(const JobListContext&)> job, const char* name,
                              unsigned int sectId) = 0;
  virtual JobResult runAllJobs() = 0;
  virtual JobResult runAllJobs(const JobListContext& context) = 0;
  virtual JobResult runJobsBySecSeq(unsigned int limit) = 0;
  virtual JobResult runJobsBySecSeq(const JobListContext& context, unsigned int from, unsigned int to) = 0;
  virtual std::uint32_t getLastFinishedSectionSeq() const = 0;
  virtual bool finishedAllJobs() const = 0;
  virtual void resetJobListExecution() = 0;
  // A copy: runs of a reentrant list may fail while the name is read.
  virtual const std::string& getErrJobName() const = 0;
  virtual MotionResult setStartSection(unsigned int sectId) = 0;
  virtual unsigned int getStartSection() const = 0;
};

// The summary rule of a run: no-switch cancels switch, not-finished
// cancels finished.
constexpr JobResult summarizeJobResults(JobResult accumulated) {
  if ((accumulated & JOB_BIT_NO_SWITCH) != 0) {
    accumulated &= ~JOB_BIT_SWITCH;
  }
  if ((accumulated & JOB_BIT_NOT_FINISHED) != 0) {
    accumulated &= ~JOB_BIT_FINISHED;
  }
  const bool sw = (accumulated & JOB_BIT_SWITCH) != 0;
  const bool fin = (accumulated & JOB_BIT_FINISHED) != 0;
  if (sw && fin) {
    return JOB_FINISHED;
  }
  return sw ? JOB_SWITCH_CMD : JOB_OK;
}

}  // namespace motion::core::job
