#pragma once
// Process-wide directory of readable names for data ids; ids never depend
// on it. Extensions add the names of their own data while the kernel
// already reads names for diagnoses, so every access takes the lock.

#include <cstdint>
#include <mutex>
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

  JobDataIDMgr() = default;
  ~JobDataIDMgr() override = default;
  bool addID(unsigned long id, const char* name) override;
  bool findID(const char* name, unsigned long& id) const override;
  const char* getName(unsigned long id) const override;
  std::string toString() const override;

 private:
  mutable std::mutex m_mutex;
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
