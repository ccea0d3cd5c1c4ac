#pragma once
// The kinematics option "SwitchOnPath": sets or resets a signal in the cycle
// in which the kinematics' position, or the position it will have after a
// pre-trigger time, comes within a radius of a target point. Every point
// fires once; a new option takes over the points of the active one that
// have not fired, so several points can wait at the same time.

#include <atomic>
#include <string>
#include <vector>

#include "motion/core/bundle_if/motion_ext.h"
#include "motion/core/cmd/cmd.h"
#include "motion/core/cmd/cmd_option.h"
#include "motion/core/job/i_job_object.h"
#include "motion/core/unit_helper.h"
#include "switch_on_path/job_data_switch_on_path.h"
#include "switch_on_path/job_obj_switch_on_path.h"

namespace comm::datalayer {
class Variant;
}

namespace motion::somo::cmd {


class CmdOptionSwitchOnPath : public core::cmd::GenericCmdOption {
 public:
  core::cmd::CmdResult prepareStackableCmdOption(core::IObj* obj, const core::cmd::ICmdOptHandler* handler,
                                                 core::IContainer*& data, core::cmd::CmdOptPermType& perm,
                                                 const core::dia::CmdSourceInfo& source) const override;
  core::cmd::CmdResult setParameter(const core::IContainer* data, core::IObjFactory& factory, const core::IObj& obj,
                                    core::dia::IDia& dia) override;
  core::cmd::CmdResult getParameter(const core::IContainer*& data) override {
    data = &m_pars;
    return core::cmd::STS_OK;
  }
  std::vector<core::job::IJobObject*> createJobs(core::IObjFactory* factory) const override;

  static core::cmd::CmdTypeID getCmdId(core::ObjectType type) { return core::cmd::CmdTypeID{type, "SwitchOnPath"}; }
  static core::cmd::CmdResult onCreate(core::cmd::GenericCmdOption*& out, std::string& error);
  static core::cmd::CmdResult onMarshall(const comm::datalayer::Variant* value, core::IContainer*& out,
                                         core::cmd::CmdOptPermType& perm, core::IDiagCollector& diag);
  static core::cmd::CmdResult registerCmdOption(const core::IMotionExt& ext, const std::string& bfbsPath);
  static core::cmd::CmdResult unregisterCmdOption(const core::IMotionExt& ext);

 private:
  SwitchOnPathParsList m_pars;
  static std::atomic<const core::UnitHelperT*> m_unitHelper;
};

}  // namespace motion::somo::cmd
