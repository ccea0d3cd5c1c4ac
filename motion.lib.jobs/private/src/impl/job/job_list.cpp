#include "motion/core/job/job_list.h"

#include <new>
#include <algorithm>

#include "fpu_check.h"
#include "motion/core/debug_trace.h"
#include "motion/core/job/section_manager.h"

namespace motion::core::job {

namespace {
constexpr const char* TRACE_FILE = "motion.lib.jobs/private/src/impl/job/job_list";
constexpr std::size_t ERR_NAME_CAPACITY = 78;
}  // namespace

JobList::JobList() : m_errJobName(ERR_NAME_CAPACITY, ' ') {}

JobList* JobList::createNew() const {
  // The constructor allocates too: running out of memory there is answered
  // with null as well, not thrown through the factory.
  try {
    return new JobList();
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

MotionResult JobList::addJob(std::function<JobResult()> job, const char* name, unsigned int sectId) {
  unsigned int seq = 0;
  const MotionResult r = SectionManager::getMgr()->getSeqNr(sectId, seq);
  if (r != 0) {
    return r;
  }
  const auto pos = std::upper_bound(m_jobs.begin(), m_jobs.end(), seq,
                                    [](std::uint32_t s, const Entry& e) { return s < e.seqNr; });
  m_jobs.insert(pos, Entry{seq, name != nullptr ? name : "", std::move(job)});
  m_cursor = 0;
  m_startPos = 0;
  return 0;
}

MotionResult JobList::addJob(std::function<JobResult(const JobListContext&)>, const char*, unsigned int) {
  return JOB_E_NOT_SUPPORTED;
}

JobResult JobList::runAllJobs() {
  if (m_jobs.empty()) {
    m_lastFinished = LAST_FINISHED_ALL;
    return JOB_OK;
  }
  return runJobsBySecSeq(LAST_FINISHED_ALL);
}

JobResult JobList::runAllJobs(const JobListContext&) { return JOB_E_NOT_SUPPORTED; }

JobResult JobList::runJobsBySecSeq(unsigned int limit) {
  if (m_cursor >= m_jobs.size()) {
    m_lastFinished = LAST_FINISHED_ALL;
    return JOB_OK;
  }
  JobResult accumulated = 0;
  while (m_cursor < m_jobs.size()) {
    const Entry& entry = m_jobs[m_cursor];
    m_lastFinished = entry.seqNr - 1u;
    if (entry.seqNr > limit) {
      return summarizeJobResults(accumulated);
    }
    const JobResult result = entry.job();
    const detail::FpuFault fault = detail::checkAndClearFpu();
    if (fault.code != 0) {
      m_errJobName.assign(entry.name);
      DebugTrace::doTrace(TraceType::TRACE_ERROR, TRACE_FILE, __func__, __LINE__,
                          "FPU-Exception in Job %s: %s (0x0%x)", entry.name, fault.text, fault.code);
      return fault.code;
    }
    if (isMotionFailure(result)) {
      m_errJobName.assign(entry.name);
      DebugTrace::doTrace(TraceType::TRACE_ERROR, TRACE_FILE, __func__, __LINE__,
                          "Job %s failed with result 0x0%x", entry.name, result);
      return result;
    }
    if ((result & JOB_BIT_INTERRUPT) != 0) {
      if (result == JOB_INSERT_CMD) {
        ++m_cursor;
        m_lastFinished = m_cursor < m_jobs.size() ? m_jobs[m_cursor].seqNr - 1u : LAST_FINISHED_ALL;
      }
      return result;
    }
    accumulated |= result;
    ++m_cursor;
  }
  m_lastFinished = LAST_FINISHED_ALL;
  return summarizeJobResults(accumulated);
}

JobResult JobList::runJobsBySecSeq(const JobListContext&, unsigned int, unsigned int) {
  return JOB_E_NOT_SUPPORTED;
}

void JobList::resetJobListExecution() {
  m_cursor = m_startPos;
  m_lastFinished = LAST_FINISHED_NOTHING;
}

MotionResult JobList::setStartSection(unsigned int sectId) {
  unsigned int seq = 0;
  const MotionResult r = SectionManager::getMgr()->getSeqNr(sectId, seq);
  if (r != 0) {
    return r;
  }
  const auto it = std::find_if(m_jobs.begin(), m_jobs.end(), [seq](const Entry& e) { return e.seqNr >= seq; });
  if (it == m_jobs.end()) {
    return JOB_E_SECTION_UNKNOWN;
  }
  m_startSection = sectId;
  m_startPos = static_cast<std::size_t>(it - m_jobs.begin());
  m_cursor = m_startPos;
  return 0;
}

}  // namespace motion::core::job
