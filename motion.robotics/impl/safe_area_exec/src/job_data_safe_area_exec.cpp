// Registers the list container's ID and type name with the job data ID manager; an ID that was
// already registered causes only a warning, not a failure.
#define ROBOTICS_TRACE_FILE "impl/safe_area_exec/job_data_safe_area_exec"
#include "motion/core/job/job_data_id_mgr.h"
#include "motion/robotics/debug_trace.h"
#include "motion/robotics/safe_area_exec/cmd_opt_safe_area_exec.h"

namespace motion::robotics {

void CmdOptSafeAreaExec::registerSafeAreaExecDataTypes(motion::core::job::IJobDataIDMgr& mgr) {
  if (!mgr.addID(SafeAreaExecList::getMyID(), "::motion::robotics::SafeAreaExecList")) {
    ROBOTICS_TRACE_WARN("%s", "SafeAreaExecDataType was already registered");
  }
}

}  // namespace motion::robotics
