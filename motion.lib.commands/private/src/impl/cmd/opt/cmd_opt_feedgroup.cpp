/*
 * Takes a feed group record, tries it on a throwaway job and keeps it in m_active, from which
 * createJobs later fills the real job. Test job and real job come from the same helper, so both go
 * through the same setJobData step and leave the same traces.
 */
#include "motion/core/cmd/opt/cmd_opt_feedgroup.h"

#include "cmd_opt_job.h"
#include "motion/core/debug_trace.h"

namespace motion::core::cmd {

namespace {
constexpr const char* TRACE_FILE = "motion.lib.commands/private/src/impl/cmd/opt/cmd_opt_feedgroup";
constexpr const char* JOB_TYPE = "motion::core::job::JobObjFeedGroup";
}  // namespace

namespace {

// The caller owns the returned job. Null stands for both failures, and only the trace tells them
// apart.
job::IJobObject* createTracedJob(IObjFactory* factory, const IContainer* data) {
  builtin_opt::JobFailure why = builtin_opt::JobFailure::NONE;
  job::IJobObject* job = builtin_opt::createJobObj(factory, JOB_TYPE, data, &why);
  if (why == builtin_opt::JobFailure::CREATE) {
    DebugTrace::doTrace(TraceType::TRACE_ERROR, TRACE_FILE, __func__, __LINE__, "%s", "Creation of the job failed!");
  } else if (why == builtin_opt::JobFailure::DATA) {
    DebugTrace::doTrace(TraceType::TRACE_ERROR, TRACE_FILE, __func__, __LINE__, "%s", "setJobData failed!");
  }
  return job;
}

}  // namespace

// Only the eternal container is marked as default; a record set through setParameter keeps its own
// isDefault.
CmdOptionFeedGroup::CmdOptionFeedGroup() { m_eternal.getRef().isDefault = true; }

CmdResult CmdOptionFeedGroup::getDuration(CmdOptPermType perm, CmdOptDuration& duration) const {
  if (perm == CmdOptPermType::Once) {
    duration = CmdOptDuration::NEXT_CMD;
    return STS_OK;
  }
  return GenericCmdOption::getDuration(perm, duration);
}

CmdResult CmdOptionFeedGroup::setParameter(const IContainer* data, IObjFactory& factory, const IObj&, dia::IDia& dia) {
  if (data == nullptr || data->getID() != OptFeedGroupDatum::getMyID()) {
    DebugTrace::doTrace(TraceType::TRACE_ERROR, TRACE_FILE, __func__, __LINE__, "%s", "Wrong command data(IContainer) ID");
    return ERR_WRONG_DATA_ID;
  }
  // Refused data ends here as ERR_NOK, since the helper then returns no job; ERR_INVALID_PARAMS
  // comes only from checkParameter below.
  std::unique_ptr<job::IJobObject> test(createTracedJob(&factory, data));
  if (!test) {
    return ERR_NOK;
  }
  if (isMotionFailure(test->checkParameter(data, &dia))) {
    return ERR_INVALID_PARAMS;
  }
  test.reset();
  // Reached only after both checks, so a refused record leaves the previous one active.
  m_active.set(static_cast<const OptFeedGroupDatum*>(data)->get());
  return STS_OK;
}

std::vector<job::IJobObject*> CmdOptionFeedGroup::createJobs(IObjFactory* factory) const {
  return builtin_opt::jobsOf(createTracedJob(factory, &m_active));
}

IContainer* CmdOptionFeedGroup::getEternalContainer(IObj*) { return &m_eternal; }

}  // namespace motion::core::cmd
