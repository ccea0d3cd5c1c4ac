/*
 * Declares two parallel command families on top of SyncCommonCommands, one for cam-in and one for
 * flex profiles. In both, the static marshalling function turns an incoming value into a container
 * plus a buffered flag, the static create function hands back a command through a reference, and
 * onSetCmdValues takes in such a container. The constructors pass the command and pipeline names
 * down to the base, whose job registration calls the virtual registerPipeline once it has read the
 * axis interfaces. The check methods report through a CmdResult and receive the diagnosis
 * interface and the command source from their caller.
 */
#pragma once
// Cam-in and flex-profile commands: the slave follows the master through a
// flex profile of the slave axis, run as step 4 of an eleven-step built-in
// pipeline ("cam_in" over a point table, "flexprofile" over the basic
// profile's segments).

#include <memory>
#include <string>
#include <vector>

#include "cmd/sync_common_commands.h"
#include "motion/sync/calc_step_param.h"
#include "motion/sync/diag_collector.h"

namespace comm::datalayer {
class Variant;
}

namespace motion::sync {

// The name alone is enough here because the type appears only behind a shared_ptr reference; a
// source file that calls into the profile needs the full definition.
class IFlexprofile;

class SyncCmdCamIn : public SyncCommonCommands {
 public:
  static constexpr const char* CMD_NAME = "cam_in";
  static constexpr const char* PIPELINE_NAME = "cam_in";
  static constexpr const char* BFBS_FILE = "axsCmdCamInData.bfbs";
  static constexpr const char* DL_DESCRIPTION = "Create a CamIn command for the axis";
  static constexpr const char* DL_URI = "";
  // Fixes both names to the class constants. A derived command that needs another name or pipeline
  // has to use the constructor below, which takes both as arguments.
  SyncCmdCamIn(bool buffered, motion::core::IObjFactory& factory)
      : SyncCmdCamIn(CMD_NAME, buffered, factory, PIPELINE_NAME) {}
  SyncCmdCamIn(const std::string& name, bool buffered, motion::core::IObjFactory& factory,
               const std::string& pipelineName);
  ~SyncCmdCamIn() override;
  CmdResult onSetCmdValues(const motion::core::IContainer* container, const motion::core::dia::CmdSourceInfo& src,
                           motion::core::IObj* obj, bool buffered) override;
  // Hides the base handler, which is the one that forwards an abort to the pipeline job, so the
  // forwarding depends on the override calling it.
  void onCmdStateChanged(const motion::core::cmd::ICmdFrame& frame, motion::core::cmd::CmdState state) override;
  // Runs at the end of onRegisterJobListsInputs, when the axis data, configuration and state
  // machine pointers are already set. The caller there drops the result, so returning false does
  // not make the job registration fail.
  bool registerPipeline() override;
  CmdResult checkParameter(motion::core::dia::IDia* dia, const motion::core::dia::CmdSourceInfo& src,
                           const CamInParamT& rec);
  CmdResult checkPointTable(const char* name, motion::core::dia::IDia* dia,
                            const motion::core::dia::CmdSourceInfo& src);
  // The profile is an output: the caller passes an empty pointer and shares ownership of whatever
  // is stored in it.
  CmdResult checkFlexSwitchStatus(motion::core::dia::IDia* dia, const motion::core::dia::CmdSourceInfo& src,
                                  std::shared_ptr<IFlexprofile>& profile);
  bool isPrevCmdCamInNonBuffered(const motion::core::cmd::ICmdFrame& frame) const;
  CmdResult checkPipelineSteps(motion::core::dia::IDia* dia, const motion::core::dia::CmdSourceInfo& src,
                               DiagCollector& collector, const CamInParamT& rec);
  // Static, hence not virtual: the Ex class hides this function instead of overriding it, and the
  // class named at the call decides which one runs.
  static CmdResult create(motion::core::IObjFactory& f, bool buffered,
                          motion::core::cmd::CmdGeneric<motion::core::ObjectType::Axis>*& out, std::string& error);
  static CmdResult marshalling(const comm::datalayer::Variant* value, motion::core::IContainer*& data, bool& buffered);

 protected:
  friend struct SyncCommonCommandsAccess;
  std::vector<Context::Entry> m_contextValues;
  // Owned by the command and destroyed with it. The unique_ptr elements also rule out copying a
  // command.
  std::vector<std::unique_ptr<CalcStepParam>> m_stepParams;
};

// Inherits the command name, the pipeline name and the whole runtime behaviour. Only the schema
// file, the description and the static entry functions differ, so a change to the parent's checks
// applies here as well.
class SyncCmdCamInEx : public SyncCmdCamIn {
 public:
  static constexpr const char* BFBS_FILE = "axsCmdCamInExData.bfbs";
  static constexpr const char* DL_DESCRIPTION = "Create an external CamIn command for the axis";
  SyncCmdCamInEx(bool buffered, motion::core::IObjFactory& factory) : SyncCmdCamIn(buffered, factory) {}
  ~SyncCmdCamInEx() override;
  static CmdResult create(motion::core::IObjFactory& f, bool buffered,
                          motion::core::cmd::CmdGeneric<motion::core::ObjectType::Axis>*& out, std::string& error);
  static CmdResult marshalling(const comm::datalayer::Variant* value, motion::core::IContainer*& data, bool& buffered);
};

// Mirrors the cam-in command with its own parameter type, FlexProfileParamT. The two classes share
// no code beyond the base, so a change to a common rule has to be made in both.
class SyncCmdFlex : public SyncCommonCommands {
 public:
  static constexpr const char* CMD_NAME = "flexprofile";
  static constexpr const char* PIPELINE_NAME = "flexprofile";
  static constexpr const char* BFBS_FILE = "axsCmdFlexProfileData.bfbs";
  static constexpr const char* DL_DESCRIPTION = "Create a Flex command for the axis";
  static constexpr const char* DL_URI = "";
  SyncCmdFlex(bool buffered, motion::core::IObjFactory& factory)
      : SyncCmdFlex(CMD_NAME, buffered, factory, PIPELINE_NAME) {}
  SyncCmdFlex(const std::string& name, bool buffered, motion::core::IObjFactory& factory,
              const std::string& pipelineName);
  ~SyncCmdFlex() override;
  CmdResult onSetCmdValues(const motion::core::IContainer* container, const motion::core::dia::CmdSourceInfo& src,
                           motion::core::IObj* obj, bool buffered) override;
  void onCmdStateChanged(const motion::core::cmd::ICmdFrame& frame, motion::core::cmd::CmdState state) override;
  bool registerPipeline() override;
  CmdResult checkParameter(motion::core::dia::IDia* dia, const motion::core::dia::CmdSourceInfo& src,
                           const FlexProfileParamT& rec);
  bool isPrevCmdFlexNonBuffered(const motion::core::cmd::ICmdFrame& frame) const;
  // The collector belongs to the caller, so entries gathered here remain readable after the method
  // returns.
  CmdResult checkPipelineSteps(motion::core::dia::IDia* dia, const motion::core::dia::CmdSourceInfo& src,
                               DiagCollector& collector, const FlexProfileParamT& rec);
  static CmdResult create(motion::core::IObjFactory& f, bool buffered,
                          motion::core::cmd::CmdGeneric<motion::core::ObjectType::Axis>*& out, std::string& error);
  static CmdResult marshalling(const comm::datalayer::Variant* value, motion::core::IContainer*& data, bool& buffered);

 protected:
  friend struct SyncCommonCommandsAccess;
  std::vector<Context::Entry> m_contextValues;
  std::vector<std::unique_ptr<CalcStepParam>> m_stepParams;
};

// Same relation to its parent as the external cam-in command: it registers under the inherited
// name and pipeline and replaces just the static parts.
class SyncCmdFlexEx : public SyncCmdFlex {
 public:
  static constexpr const char* BFBS_FILE = "axsCmdFlexProfileExData.bfbs";
  static constexpr const char* DL_DESCRIPTION = "Create an external FlexProfile command for the axis";
  SyncCmdFlexEx(bool buffered, motion::core::IObjFactory& factory) : SyncCmdFlex(buffered, factory) {}
  ~SyncCmdFlexEx() override;
  static CmdResult create(motion::core::IObjFactory& f, bool buffered,
                          motion::core::cmd::CmdGeneric<motion::core::ObjectType::Axis>*& out, std::string& error);
  static CmdResult marshalling(const comm::datalayer::Variant* value, motion::core::IContainer*& data, bool& buffered);
};

}  // namespace motion::sync
