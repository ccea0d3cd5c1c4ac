/*
 * Stores an axis dynamic limit record after checking nothing but its container ID, and passes it
 * to a job in createJobs. No test job is made, so the first job to see the values is the real one.
 */
#include "motion/core/cmd/opt/cmd_opt_kin_axs_dyn_lim.h"

#include "cmd_opt_job.h"
#include "motion/core/debug_trace.h"

namespace motion::core::cmd {

namespace {
constexpr const char* TRACE_FILE = "motion.lib.commands/private/src/impl/cmd/opt/cmd_opt_kin_axs_dyn_lim";
constexpr const char* JOB_TYPE = "motion::core::job::JobObjKinAxsDynLim";
}  // namespace

CmdResult CmdOptionKinAxsDynLim::setParameter(const IContainer* data, IObjFactory&, const IObj&, dia::IDia&) {
  if (data == nullptr || data->getID() != OptKinAxsDynLimDatum::getMyID()) {
    DebugTrace::doTrace(TraceType::TRACE_ERROR, TRACE_FILE, __func__, __LINE__, "%s", "Wrong command data(IContainer) ID");
    return ERR_WRONG_DATA_ID;
  }
  m_active.set(static_cast<const OptKinAxsDynLimDatum*>(data)->get());
  return STS_OK;
}

CmdResult CmdOptionKinAxsDynLim::getParameter(const IContainer*& data) {
  // Points into this option, which keeps ownership; a later setParameter changes what the caller
  // sees.
  data = &m_active;
  return STS_OK;
}

std::vector<job::IJobObject*> CmdOptionKinAxsDynLim::createJobs(IObjFactory* factory) const {
  return builtin_opt::jobsOf(builtin_opt::createJobObj(factory, JOB_TYPE, &m_active));
}

}  // namespace motion::core::cmd
