/*
 * Declares the homing command and the functions that marshal, register and unregister it. The
 * command reaches the axis object and its configuration through pointers it gets during job
 * registration, and hands its results on through two published output members.
 */
#pragma once
// The axis command "Homing": the drive references itself to the given
// position, the kernel then takes the drive's position.

#include <cstdint>
#include <string>

#include "data/motion_cmd_defs.h"
#include "motion/core/cmd/proxy_gen_cmd.h"

namespace comm::datalayer {
class Variant;
}
namespace motion::core {
class IMotionExt;
}

namespace motion::drivecmd::cmd::axs {

// Also the key under which the command is registered and unregistered, and the prefix of the owner
// name for its job data.
inline constexpr const char* HOMING_CMD_NAME = "Homing";

class AxsExCmdHoming : public core::cmd::CmdGeneric<core::ObjectType::Axis> {
 public:
  AxsExCmdHoming(bool buffered, core::IObjFactory& objFactory)
      : CmdGeneric(HOMING_CMD_NAME), m_buffered(buffered), m_objFactory(objFactory) {}
  ~AxsExCmdHoming() override = default;
  const std::vector<std::string>& getJobNames() const override;
  core::cmd::CmdResult onSetCmdValues(const core::IContainer* data, const core::dia::CmdSourceInfo& source,
                                      core::IObj* obj, bool buffered) override;
  core::cmd::CmdResult onRegisterJobListsInputs(core::job::IJobDataHandler& handler) override;
  core::cmd::CmdResult onValidate(const core::dia::CmdSourceInfo& source, core::dia::IDia* dia) override;
  void onCmdStateChanged(const core::cmd::ICmdFrame& frame, core::cmd::CmdState oldState) override;
  bool onDeviceHasToFollow() override { return false; }
  std::int32_t onGetPlcOpenCmdType() const override { return 20; }


 private:
  bool m_buffered;
  core::IObjFactory& m_objFactory;
  // Holds the value as given until onValidate converts it to SI units in place.
  double m_newRefPos = 0.0;
  // Both pointers stay null until onRegisterJobListsInputs has read them; onValidate refuses the
  // command while either is null.
  const ObjAxsCfgDatum* m_axsCfg = nullptr;
  const ObjPtrDatum* m_obj = nullptr;
  // Published at registration but filled only in onValidate, after the conversion has succeeded.
  CmdNewRefPos m_refPosOut{0.0};
  TargetAxisOperationMode m_opModeOut{static_cast<core::MotionAxsOperationMode>(0)};
  std::string m_registrationName;
};

// Data-layer value to command data; the value is verified before it is read.
[[gnu::visibility("hidden")]] core::cmd::CmdResult marshalHoming(const comm::datalayer::Variant* value, core::IContainer*& data, bool& buffered);
std::uint32_t registerCmdHoming(const std::string& bfbsPath, core::IMotionExt* ext);
std::uint32_t unregisterCmdHoming(core::IMotionExt* ext);

}  // namespace motion::drivecmd::cmd::axs
