#pragma once
// The feed group of the following commands; every kinematics carries FG_XYZ
// as its eternal default.

#include "motion/core/cmd/cmd_option.h"
#include "motion/core/cmd/opt/cmd_opt_records.h"

namespace motion::core::cmd {

class CmdOptionFeedGroup : public GenericCmdOption {
 public:
  CmdOptionFeedGroup();
  CmdResult getDuration(CmdOptPermType perm, CmdOptDuration& duration) const override;
  CmdResult setParameter(const IContainer* data, IObjFactory& factory, const IObj& obj, dia::IDia& dia) override;
  std::vector<job::IJobObject*> createJobs(IObjFactory* factory) const override;
  IContainer* getEternalContainer(IObj* obj) override;

 private:
  friend struct CmdOptionTestAccess;  // the tests read the record in force
  OptFeedGroupDatum m_active;
  OptFeedGroupDatum m_eternal;  // the default every kinematics carries
};

}  // namespace motion::core::cmd
