/*
 * Accepts a polynomial transition record only if a test job agrees and the object has no active
 * "Blend" option, since the two exclude each other. The record kept in m_active is what
 * getParameter shows and createJobs hands to the job.
 */
#include "motion/core/cmd/opt/cmd_opt_poly.h"

#include "cmd_opt_job.h"
#include "motion/core/debug_trace.h"
#include "motion/core/i_obj.h"

namespace motion::core::cmd {

namespace {
constexpr const char* TRACE_FILE = "motion.lib.commands/private/src/impl/cmd/opt/cmd_opt_poly";
constexpr const char* JOB_TYPE = "motion::core::transition::JobObjPolyTrans";
}  // namespace

CmdResult CmdOptionPoly::getDuration(CmdOptPermType perm, CmdOptDuration& duration) const {
  if (perm == CmdOptPermType::Once) {
    return ERR_OPTION;
  }
  return GenericCmdOption::getDuration(perm, duration);
}

CmdResult CmdOptionPoly::setParameter(const IContainer* data, IObjFactory& factory, const IObj& obj, dia::IDia& dia) {
  if (data == nullptr || data->getID() != OptPolyTransDatum::getMyID()) {
    DebugTrace::doTrace(TraceType::TRACE_ERROR, TRACE_FILE, __func__, __LINE__, "%s", "Wrong command data(IContainer) ID");
    return ERR_WRONG_DATA_ID;
  }
  // ERR_NOK means no test job could be made or it refused the data; ERR_INVALID_PARAMS means its
  // checkParameter failed.
  const CmdResult checked = builtin_opt::checkWithTestJob(factory, JOB_TYPE, data, dia);
  if (isCmdFailure(checked)) {
    return checked;
  }
  m_active.set(static_cast<const OptPolyTransDatum*>(data)->get());
  ICmdOptHandler* handler = obj.getCmdOptHandler();
  if (handler == nullptr) {
    // Whether "Blend" is active cannot be known: refused rather than let both run.
    return ERR_NOK;
  }
  const IContainer* active = nullptr;
  // Here a failed read is the good case: no data for "Blend" means it is not active, so the
  // transition is accepted.
  if (isCmdFailure(handler->getDataOfOption("Blend", active))) {
    return STS_OK;
  }
  // The diagnosis names the conflict, as the returned code alone is the same as for bad values.
  dia.setNewDiag(0x090F2035u, 0x0C570107u, TRACE_FILE, __func__, __LINE__, "%s", "PolyTrans not allowed with Blending");
  return ERR_INVALID_PARAMS;
}

CmdResult CmdOptionPoly::getParameter(const IContainer*& data) {
  data = &m_active;
  return STS_OK;
}

std::vector<job::IJobObject*> CmdOptionPoly::createJobs(IObjFactory* factory) const {
  return builtin_opt::jobsOf(builtin_opt::createJobObj(factory, JOB_TYPE, &m_active));
}

}  // namespace motion::core::cmd
