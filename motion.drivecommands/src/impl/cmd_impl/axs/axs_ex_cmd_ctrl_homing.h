#pragma once
// The axis command "CtrlBasedHoming": the controller moves the axis itself
// to find the reference switch; this side validates the record, converts
// it to SI and hands it to the homing job.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <new>
#include <string>
#include <vector>

#include "data/ctrl_homing_defs.h"
#include "motion/core/bundle_if/motion_if_types_c.h"
#include "motion/core/bundle_if/unit_helper_cmd.h"
#include "motion/core/cmd/proxy_gen_cmd.h"

namespace comm::datalayer {
class Variant;
}
namespace motion::drivecmd::fbtypes {
struct HomingParam;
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

// The axis' units for the SI conversion, as its configuration has them.
[[gnu::visibility("hidden")]] core::bundle_if::UnitCtx unitsOf(const core::cfg::IAxsCfg& cfg);

}  // namespace motion::drivecmd::cmd

namespace motion::drivecmd::cmd::axs {

class AxsExCmdCtrlBasedHoming : public core::cmd::CmdGeneric<core::ObjectType::Axis> {
 public:
  AxsExCmdCtrlBasedHoming(bool buffered, core::IObjFactory& objFactory)
      : AxsExCmdCtrlBasedHoming(CTRL_HOMING_CMD_NAME, buffered, objFactory) {}
  const std::vector<std::string>& getJobNames() const override;
  core::cmd::CmdResult onSetCmdValues(const core::IContainer* data, const core::dia::CmdSourceInfo& source,
                                      core::IObj* obj, bool buffered) override;
  core::cmd::CmdResult onRegisterJobListsInputs(core::job::IJobDataHandler& handler) override;
  core::cmd::CmdResult onValidate(const core::dia::CmdSourceInfo& source, core::dia::IDia* dia) override;
  void onCmdStateChanged(const core::cmd::ICmdFrame& frame, core::cmd::CmdState oldState) override;
  bool onDeviceHasToFollow() override { return false; }
  std::int32_t onGetPlcOpenCmdType() const override { return 20; }

  virtual core::cmd::CmdResult isAllowed(const core::dia::CmdSourceInfo& source, core::dia::IDia* dia);
  // The name the command's texts show.
  virtual std::string cmdName() const { return CTRL_HOMING_CMD_NAME; }
  core::cmd::CmdResult determineCmdDistance();

  // The data-layer value of the command; the registered function passes
  // these two and ignores its third argument.
  static core::cmd::CmdResult Marshalling(const comm::datalayer::Variant* value, core::IContainer*& data);
  static void unpackMasterData(core::cmd::HomingParam& out, const fbtypes::HomingParam& table);

 protected:
  AxsExCmdCtrlBasedHoming(const char* name, bool buffered, core::IObjFactory& objFactory)
      : CmdGeneric(name), m_buffered(buffered), m_objFactory(objFactory) {}
  bool m_buffered;
  core::IObjFactory& m_objFactory;
  AxsCmdCtrlBasedHomingData m_values{core::cmd::HomingParam{}};
  const ObjAxsCfgDatum* m_axsCfg = nullptr;
  const ObjPtrDatum* m_obj = nullptr;
  const ObjAxsDataDatum* m_axsData = nullptr;
  TargetIpoDistance m_distanceOut{0.0};
  TargetAxisOperationMode m_opModeOut{static_cast<core::MotionAxsOperationMode>(0)};
  CmdHomingData m_homingOut{core::cmd::HomingParam{}};
  // The gantry command's slaves; empty for a single axis. Always published,
  // so that the job finds it on a gantry member and this command gets as
  // far as its gantry refusal.
  CmdHomingSlaveData m_slaveOut{std::vector<core::cmd::HomingSlaveParam>{}};
  std::string m_registrationName;
};

// What the single-axis and the gantry homing share.
//
// Resets the drive's "SetReferencingPosition" of `axis` while it is busy,
// with the trace naming `profileName`; false when there was nothing to
// reset.
[[gnu::visibility("hidden")]] bool resetBusyReferencing(core::IObj* axis, const std::string& profileName);
// The six registrations every homing command makes under `registrationName`,
// all attempted; a read handle is kept only when its read succeeded, and the
// published operation mode becomes positioning when all six did.
[[gnu::visibility("hidden")]] core::cmd::CmdResult registerHomingInputs(
    core::job::IJobDataHandler& handler, const std::string& cmdName, const std::string& registrationName,
    CmdHomingData& homing, TargetIpoDistance& distance, TargetAxisOperationMode& opMode,
    const ObjAxsDataDatum*& axsData, const ObjPtrDatum*& obj, const ObjAxsCfgDatum*& axsCfg);
// The value must be a FlatBuffers value; its bytes, or false.
[[gnu::visibility("hidden")]] bool homingValueBytes(const comm::datalayer::Variant* value, const std::uint8_t*& bytes, std::size_t& size);
// Registration under `cmdName` as a buffered axis command with its schema
// file below `bfbsPath`; the creator makes a `Cmd`.
[[gnu::visibility("hidden")]] std::uint32_t registerHomingCmd(core::IMotionExt* ext, const char* cmdName, core::cmd::AxsCmdCreatorFn creator,
                                core::cmd::CmdMarshallingFn marshal, const std::string& schema,
                                const char* description);
[[gnu::visibility("hidden")]] std::uint32_t unregisterHomingCmd(core::IMotionExt* ext, const char* cmdName);
template <class Cmd>
[[gnu::visibility("hidden")]] core::cmd::AxsCmdCreatorFn homingCreator() {
  return core::cmd::AxsCmdCreatorFn(
      [](core::IObjFactory& objFactory, bool, core::cmd::CmdGeneric<core::ObjectType::Axis>*& out,
         std::string& error) {
        // Registered for buffered use only: made with the flag set.
        out = new (std::nothrow) Cmd(true, objFactory);
        error.clear();
        return out != nullptr ? core::cmd::STS_OK : core::cmd::ERR_OUT_OF_MEMORY;
      });
}
std::uint32_t registerCmdCtrlBasedHoming(const std::string& bfbsPath, core::IMotionExt* ext);
std::uint32_t unregisterCmdCtrlBasedHoming(core::IMotionExt* ext);

}  // namespace motion::drivecmd::cmd::axs

extern "C" MovResult MOV_KERNEL_AxsCtrlBasedHomingCmd(void* h, const MovCmdSourceInfo* info, const char* axis,
                                                      const motion::core::cmd::HomingParam* param, uint64_t* id);
