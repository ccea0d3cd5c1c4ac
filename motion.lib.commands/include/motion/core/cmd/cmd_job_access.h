/*
 * Plain job result codes plus three abstract views that let a command drive a job run. A job
 * object registers its outputs and inputs with the data handler, then puts callables into a list
 * for one JobListTypes value. The list runs them, whole or by section, and answers with a
 * JobResult. The section lookup turns a preparation level into a section id and a sequence number
 * into a name.
 */
#pragma once
// The operations of the job library's lists, job objects and section
// manager that commands drive beyond the kernel's job seam. Job lists and
// job objects come from the object factory and are taken in these views;
// the job library's own classes implement them.

#include <cstdint>
#include <functional>
#include <string>

#include "motion/core/job/i_job.h"

namespace motion::core::job {

using JobResult = std::uint32_t;

enum class JobListTypes : std::uint32_t {
  EXECUTION = 0,
  PRE_EXECUTION = 1,
  PREPARATION = 2,
};

inline constexpr JobResult JOB_OK = 0;
// Codes from here to JOB_CMD_FINISHED are neither JOB_OK nor failures, so a test against JOB_OK
// alone would take a pending job for a broken one.
inline constexpr JobResult JOB_LOOKAHEAD_REQUIRED = 0x102;
inline constexpr JobResult JOB_PENDING = 0x103;
inline constexpr JobResult JOB_PRE_WAIT_ACTIVE = 0x104;
inline constexpr JobResult JOB_INSERT_CMD = 0x10A;
inline constexpr JobResult JOB_MORE_CMDS_REQUIRED = 0x10B;
inline constexpr JobResult JOB_NEXT_CMD_MAY_TAKE_OVER = 0x205;
inline constexpr JobResult JOB_CMD_FINISHED = 0xA06;
inline constexpr JobResult JOB_ERR_GENERAL = 0xF0000004;
inline constexpr JobResult JOB_ERR_NO_JOB_AFTER_START = 0xF0000005;
inline constexpr JobResult JOB_ERR_MISSING_CMD = 0xF0000008;
inline constexpr JobResult JOB_ERR_NOT_PUBLISHED = 0xF000000A;
inline constexpr JobResult JOB_ERR_NO_JOBS_FOR_LIST = 0xF000000F;
inline constexpr JobResult JOB_ERR_FPU_DIV_BY_ZERO = 0xF0000010;
inline constexpr JobResult JOB_ERR_FPU_INVALID = 0xF0000011;
inline constexpr JobResult JOB_ERR_FPU_OVERFLOW = 0xF0000012;
inline constexpr JobResult JOB_ERR_FPU_UNKNOWN = 0xF0000013;
inline constexpr JobResult JOB_ERR_OPMODE_SWITCH_ACTIVE = 0xF0000015;
inline constexpr JobResult JOB_ERR_TIMEOUT = 0xF000001A;
inline constexpr JobResult JOB_ERR_OWN_DIAGNOSIS = 0xF0000100;

// "Run all sections" for runJobsBySecSeq.
inline constexpr std::uint32_t ALL_SECTIONS = 0xFFFFFFFEu;
inline constexpr std::int32_t NO_SECTION_FINISHED = -1;
// Converted to unsigned, -2 becomes 0xFFFFFFFE, the value of ALL_SECTIONS, so check for both
// negative markers before using the number as a sequence.
inline constexpr std::int32_t ALL_SECTIONS_FINISHED = -2;

// Failures have the top bit set: 0xF0000004 turns negative, while 0xA06 stays positive and passes.
constexpr bool isJobFailure(JobResult result) noexcept { return static_cast<std::int32_t>(result) < 0; }

class IJobListRun {
 public:
  virtual ~IJobListRun() = default;
  // The callable runs later, from a run call, so whatever it captures by reference must still
  // exist then.
  virtual JobResult addJob(std::function<JobResult()> job, const char* name, std::uint32_t section) = 0;
  virtual JobResult runAllJobs() = 0;
  virtual JobResult runJobsBySecSeq(std::uint32_t level) = 0;
  virtual std::int32_t getLastFinishedSectionSeq() const = 0;
  virtual bool finishedAllJobs() const = 0;
  virtual void resetJobListExecution() = 0;
  virtual const char* getErrJobName() const = 0;
  virtual JobResult setStartSection(std::uint32_t section) = 0;
  virtual std::uint32_t getStartSection() const = 0;
};

class IJobObjectRun {
 public:
  virtual ~IJobObjectRun() = default;
  virtual const char* getID() const = 0;
  virtual JobResult registerOutputs(IJobDataHandler* handler) = 0;
  virtual JobResult registerInputs(IJobDataHandler* handler) = 0;
  // CmdHelper::initJobObjects takes lists paired with such a type, so one object can serve several
  // lists.
  virtual JobResult addJobsToJoblist(IJobListRun* list, JobListTypes type) = 0;
  virtual std::string getJobString() const = 0;
};

// Sections by preparation level and by sequence number.
class ISectionLookup {
 public:
  virtual ~ISectionLookup() = default;
  // Answers with a MotionResult, so JOB_OK is not the value to compare with.
  virtual MotionResult getSectId(std::uint32_t level, std::uint32_t& id) const = 0;
  virtual const char* findNameBySeq(std::uint32_t seq) const = 0;
};

}  // namespace motion::core::job
