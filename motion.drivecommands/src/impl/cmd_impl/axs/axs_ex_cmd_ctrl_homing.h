#pragma once
// The axis command "CtrlBasedHoming": the controller moves the axis itself
// to find the reference switch; this side validates the record, converts
// it to SI and hands it to the homing job.

#include <atomic>
#include <string>
#include <vector>

#include "data/ctrl_homing_defs.h"
#include "motion/core/bundle_if/motion_if_types_c.h"
#include "motion/core/cmd/proxy_gen_cmd.h"

namespace comm::datalayer {
class Variant;
}
namespace motion::core {
class IMotionExt;
namespace cfg {
class IAxsCfg;
}
}  // namespace motion::core

namespace motion::drivecmd::cmd {

struct CmdHelper {
  // The configuration checks shared with the gantry command; `param` is
  // replaced by its SI values.
  static core::cmd::CmdResult validateCtrlHomingConfig(CmdHomingData& out, core::cmd::HomingParam& param,
                                                       const core::cfg::IAxsCfg& cfg,
                                                       const core::dia::CmdSourceInfo& source, core::dia::IDia* dia);
};

}  // namespace motion::drivecmd::cmd

namespace motion::drivecmd::cmd::axs {

class AxsExCmdCtrlBasedHoming : public core::cmd::CmdGeneric<core::ObjectType::Axis> {
 public:
  AxsExCmdCtrlBasedHoming() : CmdGeneric(CTRL_HOMING_CMD_NAME) {}
  const std::vector<std::string>& getJobNames() const override;
  core::cmd::CmdResult onSetCmdValues(const core::IContainer* data, const core::dia::CmdSourceInfo& source,
                                      core::IObj* obj, bool buffered) override;
  core::cmd::CmdResult onRegisterJobListsInputs(core::job::IJobDataHandler& handler) override;
  core::cmd::CmdResult onValidate(const core::dia::CmdSourceInfo& source, core::dia::IDia* dia) override;
  void onCmdStateChanged(const core::cmd::ICmdFrame& frame, core::cmd::CmdState oldState) override;
  core::cmd::CmdResult onCmdActivate() override;
  bool onDeviceHasToFollow() override { return false; }
  std::int32_t onGetPlcOpenCmdType() const override { return 20; }

  virtual core::cmd::CmdResult isAllowed(const core::dia::CmdSourceInfo& source, core::dia::IDia* dia);
  core::cmd::CmdResult determineCmdDistance();

  const core::cmd::HomingParam& values() const { return m_values.get(); }
  const core::cmd::HomingParam& validated() const { return m_homingOut.get(); }
  double targetDistance() const { return m_distanceOut.get(); }

 protected:
  explicit AxsExCmdCtrlBasedHoming(const char* name) : CmdGeneric(name) {}
  // The gantry command keeps the second "not allowed" diagnosis after its
  // own refusal.
  bool m_refusalDiagAlways = false;
  AxsCmdCtrlBasedHomingData m_values{core::cmd::HomingParam{}};
  const ObjAxsCfgDatum* m_axsCfg = nullptr;
  const ObjPtrDatum* m_obj = nullptr;
  const ObjAxsDataDatum* m_axsData = nullptr;
  TargetIpoDistance m_distanceOut{0.0};
  TargetAxisOperationMode m_opModeOut{static_cast<core::MotionAxsOperationMode>(0)};
  CmdHomingData m_homingOut{core::cmd::HomingParam{}};
  std::string m_registrationName;
  // The proxy passes the new state where the old one belongs, so the
  // activation is recorded here.
  std::atomic<bool> m_activated{false};
};

core::cmd::CmdResult marshalCtrlBasedHoming(const comm::datalayer::Variant* value, core::IContainer*& data,
                                            bool& buffered);
std::uint32_t registerCmdCtrlBasedHoming(const std::string& bfbsPath, core::IMotionExt* ext);
std::uint32_t unregisterCmdCtrlBasedHoming(core::IMotionExt* ext);

}  // namespace motion::drivecmd::cmd::axs

extern "C" MovResult MOV_KERNEL_AxsCtrlBasedHomingCmd(void* h, const MovCmdSourceInfo* info, const char* axis,
                                                      const motion::core::cmd::HomingParam* param, uint64_t* id);
