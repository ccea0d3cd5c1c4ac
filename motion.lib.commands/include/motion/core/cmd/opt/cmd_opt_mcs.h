#pragma once
// The joint transformation set of one transformation level.

#include <cstdint>
#include <vector>

#include "motion/core/cmd/cmd_option.h"
#include "motion/core/cmd/opt/cmd_opt_records.h"

namespace motion::core::cmd {

class CmdOptionMCS : public GenericCmdOption {
 public:
  explicit CmdOptionMCS(std::uint32_t jntTrafoType);
  ~CmdOptionMCS() override = default;
  CmdResult getDuration(CmdOptPermType perm, CmdOptDuration& duration) const override;
  CmdResult setParameter(const IContainer* data, IObjFactory& factory, const IObj& obj, dia::IDia& dia) override;
  std::vector<job::IJobObject*> createJobs(IObjFactory* factory) const override;
  // Base set always, orientation set when configured, never for MCSAdd.
  IContainer* getEternalContainer(IObj* obj) override;

 private:
  friend struct CmdOptionTestAccess;  // the tests read the record in force
  OptMCSDatum m_active;
  OptMCSDatum m_eternal;
  std::uint32_t m_jntTrafoType;
};

}  // namespace motion::core::cmd
