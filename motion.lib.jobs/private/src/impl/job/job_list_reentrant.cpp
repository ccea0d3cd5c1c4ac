#include <algorithm>

#include "fpu_check.h"
#include "motion/core/debug_trace.h"
#include "motion/core/job/job_list.h"
#include "motion/core/job/section_manager.h"

namespace motion::core::job {

namespace {
constexpr const char* TRACE_FILE = "motion.lib.jobs/private/src/impl/job/job_list_reentrant";
// 78 blanks until the first job fails.
constexpr const char* INITIAL_ERR_NAME =
    "                                                                              ";
}  // namespace

JobListReentrant::JobListReentrant() : m_errJobName(INITIAL_ERR_NAME) {}

JobListReentrant* JobListReentrant::createNew() const { return new (std::nothrow) JobListReentrant(); }

MotionResult JobListReentrant::addJob(std::function<JobResult()>, const char*, unsigned int) {
  return JOB_E_NOT_SUPPORTED;
}

MotionResult JobListReentrant::addJob(std::function<JobResult(const JobListContext&)> job, const char* name,
                                      unsigned int sectId) {
  unsigned int seq = 0;
  const MotionResult r = SectionManager::getMgr()->getSeqNr(sectId, seq);
  if (r != 0) {
    return r;
  }
  const auto pos = std::upper_bound(m_jobs.begin(), m_jobs.end(), seq,
                                    [](std::uint32_t s, const Entry& e) { return s < e.seqNr; });
  m_jobs.insert(pos, Entry{seq, name != nullptr ? name : "", std::move(job)});
  return 0;
}

JobResult JobListReentrant::runAllJobs() { return JOB_E_NOT_SUPPORTED; }

JobResult JobListReentrant::runAllJobs(const JobListContext& context) {
  if (m_jobs.empty()) {
    return JOB_OK;
  }
  return runJobsBySecSeq(context, LAST_FINISHED_NOTHING, LAST_FINISHED_ALL);
}

JobResult JobListReentrant::runJobsBySecSeq(unsigned int) { return JOB_E_NOT_SUPPORTED; }

JobResult JobListReentrant::runJobsBySecSeq(const JobListContext& context, unsigned int from, unsigned int to) {
  auto it = m_jobs.begin();
  if (from != LAST_FINISHED_NOTHING) {
    it = std::find_if(m_jobs.begin(), m_jobs.end(), [from](const Entry& e) { return e.seqNr >= from; });
  }
  JobResult accumulated = 0;
  for (; it != m_jobs.end(); ++it) {
    if (it->seqNr > to) {
      return summarizeJobResults(accumulated);
    }
    const JobResult result = it->job(context);
    const detail::FpuFault fault = detail::checkAndClearFpu();
    if (fault.code != 0) {
      m_errJobName.store(it->name, std::memory_order_release);
      DebugTrace::doTrace(TraceType::TRACE_ERROR, TRACE_FILE, __func__, __LINE__,
                          "FPU-Exception in Job %s: %s (0x0%x)", it->name, fault.text, fault.code);
      return fault.code;
    }
    if (isMotionFailure(result)) {
      m_errJobName.store(it->name, std::memory_order_release);
      DebugTrace::doTrace(TraceType::TRACE_ERROR, TRACE_FILE, __func__, __LINE__,
                          "Job %s failed with result 0x0%x", it->name, result);
      return result;
    }
    if ((result & JOB_BIT_INTERRUPT) != 0) {
      return result;
    }
    accumulated |= result;
  }
  return summarizeJobResults(accumulated);
}

// Runs of other contexts may set the name meanwhile: each reader gets its own copy of the name in force.
const std::string& JobListReentrant::getErrJobName() const {
  thread_local std::string copy;
  const char* name = m_errJobName.load(std::memory_order_acquire);
  copy.assign(name == nullptr ? "" : name);
  return copy;
}

MotionResult JobListReentrant::setStartSection(unsigned int) { return JOB_E_NOT_SUPPORTED; }

}  // namespace motion::core::job
