#pragma once
// The axis command "CtrlBasedHomingGantry": the controller-based homing of a
// gantry master whose coupled slaves take new reference positions in the
// same run.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "cmd_impl/axs/axs_ex_cmd_ctrl_homing.h"

namespace motion::drivecmd::cmd::axs {

inline constexpr const char* CTRL_HOMING_GANTRY_CMD_NAME = "CtrlBasedHomingGantry";

class AxsExCmdCtrlBasedHomingGantry : public AxsExCmdCtrlBasedHoming {
 public:
  AxsExCmdCtrlBasedHomingGantry(bool buffered, core::IObjFactory& objFactory);
  core::cmd::CmdResult onSetCmdValues(const core::IContainer* data, const core::dia::CmdSourceInfo& source,
                                      core::IObj* obj, bool buffered) override;
  core::cmd::CmdResult onRegisterJobListsInputs(core::job::IJobDataHandler& handler) override;
  core::cmd::CmdResult onValidate(const core::dia::CmdSourceInfo& source, core::dia::IDia* dia) override;
  void onCmdStateChanged(const core::cmd::ICmdFrame& frame, core::cmd::CmdState oldState) override;
  core::cmd::CmdResult isAllowed(const core::dia::CmdSourceInfo& source, core::dia::IDia* dia) override;
  std::string cmdName() const override { return CTRL_HOMING_GANTRY_CMD_NAME; }

  // The data-layer value of the command; the registered function passes
  // these two and ignores its third argument.
  static core::cmd::CmdResult myMarshalling(const comm::datalayer::Variant* value, core::IContainer*& data);

 private:
  std::vector<core::IObjAxs*> m_slaveAxes;  // owned by the kernel
};

// Verifies a whole "CtrlBasedHomingGantry" value and unpacks the master's
// record and the slave list in vector order.
[[gnu::visibility("hidden")]] std::uint32_t unpackCtrlHomingGantryValue(const std::uint8_t* bytes, std::size_t size,
                                          AxsCmdCtrlBasedHomingGantryDataT& out, bool& directionDefaulted,
                                          bool* unverified = nullptr);
std::uint32_t registerCmdCtrlBasedGantryHoming(const std::string& bfbsPath, core::IMotionExt* ext);
std::uint32_t unregisterCmdCtrlBasedGantryHoming(core::IMotionExt* ext);

}  // namespace motion::drivecmd::cmd::axs

extern "C" MovResult MOV_KERNEL_AxsCtrlBasedHomingGantryCmd(void* h, const MovCmdSourceInfo* info, const char* axis,
                                                            const motion::core::cmd::HomingParam* param,
                                                            const std::vector<motion::core::cmd::HomingSlaveParam>* slaves,
                                                            uint64_t* id);
