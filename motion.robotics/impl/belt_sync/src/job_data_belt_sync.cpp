// Adds the belt-sync option's ID and data name to the job data ID manager; a refusal is only
// traced as a warning.
#define ROBOTICS_TRACE_FILE "job_data_belt_sync"
#include "motion/core/job/job_data_id_mgr.h"
#include "motion/robotics/belt_sync/job_obj_belt_sync.h"
#include "motion/robotics/debug_trace.h"

namespace motion::robotics {

void registerBeltSyncJobData(motion::core::job::IJobDataIDMgr& mgr) {
  if (!mgr.addID(OptBeltSync::getMyID(), CmdOptionBeltSync::DATA_NAME)) {
    ROBOTICS_TRACE_WARN("%s", "BeltSyncJobData was already registered");
  }
}

}  // namespace motion::robotics
