/*
 * The option class declares no data member and leaves getParameter and getEternalContainer to
 * GenericCmdOption, so what setParameter receives is not kept in a field of its own.
 */
#pragma once
// Continuous motion: a job without parameters.

#include "motion/core/cmd/cmd_option.h"
#include "motion/core/cmd/opt/cmd_opt_records.h"

namespace motion::core::cmd {

class CmdOptionContMotion : public GenericCmdOption {
 public:
  CmdResult getDuration(CmdOptPermType perm, CmdOptDuration& duration) const override;
  CmdResult setParameter(const IContainer* data, IObjFactory& factory, const IObj& obj, dia::IDia& dia) override;
  std::vector<job::IJobObject*> createJobs(IObjFactory* factory) const override;
};

}  // namespace motion::core::cmd
