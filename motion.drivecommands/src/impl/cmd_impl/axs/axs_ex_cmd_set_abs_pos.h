/*
 * Declares an axis command class, the functions that marshal, register and unregister it, and a C
 * entry point that takes the position as a plain double. The class overrides the hooks of
 * CmdGeneric, and what one hook finds can reach a later one only through the members, so these
 * belong to one command instance. The pointers among them start as null and the flags as false.
 */
#pragma once
// The axis command "SetPosAbs": a new absolute position without a move,
// set by the drive, by the encoder offset or, simulated, on the
// interpolated position.

#include <string>

#include "data/motion_cmd_defs.h"
#include "motion/core/bundle_if/motion_if_types_c.h"
#include "motion/core/cmd/proxy_gen_cmd.h"

namespace comm::datalayer {
class Variant;
}
namespace motion::core {
class IMotionExt;
class IObjFactory;
}

namespace motion::drivecmd::cmd::axs {

inline constexpr const char* SET_ABS_POS_CMD_NAME = "SetPosAbs";

class AxsExCmdSetAbsPos : public core::cmd::CmdGeneric<core::ObjectType::Axis> {
 public:
  AxsExCmdSetAbsPos(bool buffered, core::IObjFactory& objFactory)
      : CmdGeneric(SET_ABS_POS_CMD_NAME), m_buffered(buffered), m_objFactory(objFactory) {}
  // Returns a reference, so the list must outlive the call.
  const std::vector<std::string>& getJobNames() const override;
  core::cmd::CmdResult onSetCmdValues(const core::IContainer* data, const core::dia::CmdSourceInfo& source,
                                      core::IObj* obj, bool buffered) override;
  std::uint32_t onGetCmdType() const override { return 18; }
  core::cmd::CmdResult onRegisterJobListsInputs(core::job::IJobDataHandler& handler) override;
  core::cmd::CmdResult onValidate(const core::dia::CmdSourceInfo& source, core::dia::IDia* dia) override;
  void onCmdStateChanged(const core::cmd::ICmdFrame& frame, core::cmd::CmdState oldState) override;
  bool onDeviceHasToFollow() override { return false; }
  std::int32_t onGetPlcOpenCmdType() const override;


 private:
  bool m_buffered;
  // Held by reference: the factory must outlive the command.
  core::IObjFactory& m_objFactory;
  double m_position = 0.0;
  // The three pointers below are raw and non-owning in type; each is null until a hook sets it, so
  // test before use.
  core::IObjAxs* m_axis = nullptr;
  const ObjAxsCfgDatum* m_axsCfg = nullptr;
  const ObjPtrDatum* m_obj = nullptr;
  bool m_powered = false;
  CmdPosition m_positionOut{0.0};
  TargetAxisOperationMode m_opModeOut{static_cast<core::MotionAxsOperationMode>(0)};
  std::string m_registrationName;
};

// Hidden visibility keeps this out of the library's exported symbols, unlike the register pair
// below.
[[gnu::visibility("hidden")]] core::cmd::CmdResult marshalSetAbsPos(const comm::datalayer::Variant* value, core::IContainer*& data, bool& buffered);
std::uint32_t registerCmdSetAbsPos(const std::string& bfbsPath, core::IMotionExt* ext);
std::uint32_t unregisterCmdSetAbsPos(core::IMotionExt* ext);

}  // namespace motion::drivecmd::cmd::axs

// C linkage gives an unmangled name, so this signature cannot be overloaded.
extern "C" MovResult MOV_KERNEL_AxsSetAbsPosCmd(void* h, const MovCmdSourceInfo* info, const char* axis,
                                                uint8_t buffered, uint64_t* id, double position);
