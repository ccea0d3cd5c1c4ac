#pragma once
// The plane of the following commands (XY, YZ, ZX); every kinematics carries XY
// as its eternal default.

#include "motion/core/cmd/cmd_option.h"
#include "motion/core/cmd/opt/cmd_opt_records.h"

namespace motion::core::cmd {

class CmdOptionActivePlane : public GenericCmdOption {
 public:
  CmdOptionActivePlane();
  CmdResult getDuration(CmdOptPermType perm, CmdOptDuration& duration) const override;
  CmdResult setParameter(const IContainer* data, IObjFactory& factory, const IObj& obj, dia::IDia& dia) override;
  std::vector<job::IJobObject*> createJobs(IObjFactory* factory) const override;
  IContainer* getEternalContainer(IObj* obj) override;

 private:
  friend struct CmdOptionTestAccess;  // the tests read the record in force
  OptActivePlaneDatum m_active;
  OptActivePlaneDatum m_eternal;  // the default every kinematics carries
};

}  // namespace motion::core::cmd
