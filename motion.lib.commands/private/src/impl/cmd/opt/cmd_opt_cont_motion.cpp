/*
 * Option without a parameter record: setParameter accepts each call without looking at it, and
 * createJobs passes nullptr as data, so createJobObj skips setJobData.
 */
#include "motion/core/cmd/opt/cmd_opt_cont_motion.h"

#include "cmd_opt_job.h"
#include "motion/core/debug_trace.h"

namespace motion::core::cmd {

namespace {
constexpr const char* JOB_TYPE = "motion::core::ipo::JobObjContMotion";
}  // namespace

CmdResult CmdOptionContMotion::getDuration(CmdOptPermType perm, CmdOptDuration& duration) const {
  // A one-time call is refused before the base class is asked; duration stays unwritten.
  if (perm == CmdOptPermType::Once) {
    return ERR_OPTION;
  }
  return GenericCmdOption::getDuration(perm, duration);
}

CmdResult CmdOptionContMotion::setParameter(const IContainer*, IObjFactory&, const IObj&, dia::IDia&) { return STS_OK; }

std::vector<job::IJobObject*> CmdOptionContMotion::createJobs(IObjFactory* factory) const {
  return builtin_opt::jobsOf(builtin_opt::createJobObj(factory, JOB_TYPE, nullptr));
}

}  // namespace motion::core::cmd
