/*
 * Registers the ID of the point-list container with the job data manager; an ID that is not
 * accepted is only traced, not reported back.
 */
#include "switch_on_path/job_data_switch_on_path.h"

#include "motion/somo/debug_trace.h"

#undef SOMO_TRACE_FILE
#define SOMO_TRACE_FILE "impl/switch_on_path/job_data_switch_on_path"

namespace motion::somo {

void registerOptionSwitchOnPathDataTypes(core::job::IJobDataIDMgr& mgr) {
  if (!mgr.addID(SwitchOnPathParsList::getMyID(), "::motion::somo::SwitchOnPathParsList")) {
    SOMO_TRACE_WARN("%s", "CmdOptionSwitchOnPathPars was already registered");
  }
}

}  // namespace motion::somo
