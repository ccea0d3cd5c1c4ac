#pragma once
// Process-wide directory of readable names for data ids; ids never depend
// on it. Names are added only while the extensions register, from the
// framework's one thread; reading afterwards needs no lock.

#include <cstdint>
#include <string>

#include "motion/core/job/id_manager.h"

namespace motion::core::job {

class IJobDataIDMgr : public IDManager<unsigned long> {
 public:
  ~IJobDataIDMgr() override = default;
};

class JobDataIDMgr : public IJobDataIDMgr {
 public:
  static JobDataIDMgr* getInstance();

 private:
  static JobDataIDMgr* s_manager;
};

}  // namespace motion::core::job

namespace motion::core {
bool registerJobDataDefs(job::IJobDataIDMgr& mgr);
}

namespace motion::core::cmd {
bool registerCmdBasicStructDefs(job::IJobDataIDMgr& mgr);
bool registerCmdOptDataDefs(job::IJobDataIDMgr& mgr);
}  // namespace motion::core::cmd
namespace motion::core::cmd::axs {
bool registerAxsCmdDataDefs(job::IJobDataIDMgr& mgr);
}
namespace motion::core::cmd::kin {
bool registerKinCmdDataDefs(job::IJobDataIDMgr& mgr);
}

extern "C" {
// The job library's job-data ID manager as IJobDataIDMgr*, or null.
void* getJobDataIdMgr();
}
