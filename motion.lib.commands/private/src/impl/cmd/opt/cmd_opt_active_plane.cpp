/*
 * Keeps the active plane as a lasting option: setParameter() checks and stores the data, and
 * createJobs() passes it to a job object for execution.
 */
#include "motion/core/cmd/opt/cmd_opt_active_plane.h"

#include "cmd_opt_job.h"
#include "motion/core/debug_trace.h"

namespace motion::core::cmd {

namespace {
constexpr const char* TRACE_FILE = "motion.lib.commands/private/src/impl/cmd/opt/cmd_opt_active_plane";
constexpr const char* JOB_TYPE = "motion::core::job::JobObjActivePlane";
}  // namespace

// The eternal container starts out marked as default, before any command has set a plane.
CmdOptionActivePlane::CmdOptionActivePlane() { m_eternal.getRef().isDefault = true; }

// A plane cannot be set for a single command, which matches the registration with PermOn and
// PermOff only.
CmdResult CmdOptionActivePlane::getDuration(CmdOptPermType perm, CmdOptDuration& duration) const {
  if (perm == CmdOptPermType::Once) {
    return ERR_OPTION;
  }
  return GenericCmdOption::getDuration(perm, duration);
}

CmdResult CmdOptionActivePlane::setParameter(const IContainer* data, IObjFactory&, const IObj&, dia::IDia&) {
  if (data == nullptr || data->getID() != OptActivePlaneDatum::getMyID()) {
    DebugTrace::doTrace(TraceType::TRACE_ERROR, TRACE_FILE, __func__, __LINE__, "%s", "Wrong command data(IContainer) ID");
    return ERR_WRONG_DATA_ID;
  }
  // The static_cast is valid only because the container's ID was compared above.
  m_active.set(static_cast<const OptActivePlaneDatum*>(data)->get());
  return STS_OK;
}

std::vector<job::IJobObject*> CmdOptionActivePlane::createJobs(IObjFactory* factory) const {
  return builtin_opt::jobsOf(builtin_opt::createJobObj(factory, JOB_TYPE, &m_active));
}

IContainer* CmdOptionActivePlane::getEternalContainer(IObj*) { return &m_eternal; }

}  // namespace motion::core::cmd
