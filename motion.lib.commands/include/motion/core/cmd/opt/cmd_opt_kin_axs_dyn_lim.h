#pragma once
// Lowered dynamic limits of single axes of the kinematics.

#include "motion/core/cmd/cmd_option.h"
#include "motion/core/cmd/opt/cmd_opt_records.h"

namespace motion::core::cmd {

class CmdOptionKinAxsDynLim : public GenericCmdOption {
 public:
  CmdResult setParameter(const IContainer* data, IObjFactory& factory, const IObj& obj, dia::IDia& dia) override;
  CmdResult getParameter(const IContainer*& data) override;
  std::vector<job::IJobObject*> createJobs(IObjFactory* factory) const override;

 private:
  friend struct CmdOptionTestAccess;  // the tests read the record in force
  OptKinAxsDynLimDatum m_active;
};

}  // namespace motion::core::cmd
