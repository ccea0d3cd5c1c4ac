#pragma once
// Cam-in and flex-profile commands: the slave follows the master through a
// flex profile of the slave axis, run as step 4 of an eleven-step built-in
// pipeline ("cam_in" over a point table, "flexprofile" over the basic
// profile's segments).

#include <memory>
#include <string>

#include "cmd/sync_cmd_generic.h"

namespace motion::sync {

class IFlexprofile;
class IFlexprofileMgr;

class SyncCmdProfile : public SyncCmdCommon {
 public:
  static constexpr std::size_t STEP_COUNT = 11;
  SyncCmdProfile(const std::string& name, bool buffered, motion::core::IObjFactory* factory,
                 const std::string& pipelineName, std::uint32_t mainDiag, const char* profileName);
  bool registerPipeline() override;
  void onCmdStateChanged(const motion::core::cmd::ICmdFrame& frame, motion::core::cmd::CmdState state) override;

 protected:
  CmdResult checkParameter(motion::core::dia::IDia* dia, const motion::core::dia::CmdSourceInfo& src,
                           const std::string& master, cmd::SyncSource source, cmd::DynSyncDirection dir);
  // Pipeline, operation mode and master capability; the master found.
  CmdResult checkCommon(motion::core::dia::IDia* dia, const motion::core::dia::CmdSourceInfo& src,
                        const std::string& master, cmd::SyncSource source, motion::core::IObj*& masterObj);
  // Steps 1 to 3, 5 to 7, 10 and 11 of both pipelines.
  void setOffsetSteps(const cmd::CamInDlParameters& d, double masterOffset, double slaveOffset,
                      motion::core::IObj* master);
  std::shared_ptr<IFlexprofileMgr> profileMgr() const;
  std::shared_ptr<IFlexprofile> profile() const;
  bool isPrevCmdOfSameKindNonBuffered(const motion::core::cmd::ICmdFrame& frame) const;
  const char* m_profileName;
};

class SyncCmdCamIn : public SyncCmdProfile {
 public:
  static constexpr const char* CMD_NAME = "cam_in";
  static constexpr const char* PIPELINE_NAME = "cam_in";
  static constexpr const char* BFBS_FILE = "axsCmdCamInData.bfbs";
  static constexpr const char* DL_DESCRIPTION = "Create a CamIn command for the axis";
  static constexpr const char* DL_URI = "";
  SyncCmdCamIn(bool buffered, motion::core::IObjFactory* factory) : SyncCmdCamIn(CMD_NAME, buffered, factory) {}
  SyncCmdCamIn(const std::string& name, bool buffered, motion::core::IObjFactory* factory);
  CmdResult onSetCmdValues(const motion::core::IContainer* params, const motion::core::dia::CmdSourceInfo& source,
                           motion::core::IObj* axis, bool buffered) override;
  CmdResult checkPointTable(const char* name, motion::core::dia::IDia* dia,
                            const motion::core::dia::CmdSourceInfo& src);
  CmdResult checkFlexSwitchStatus(motion::core::dia::IDia* dia, const motion::core::dia::CmdSourceInfo& src,
                                  std::shared_ptr<IFlexprofile>& profile);
  CmdResult checkPipelineSteps(motion::core::dia::IDia* dia, const motion::core::dia::CmdSourceInfo& src,
                               DiagCollector& collector, const CamInParamT& rec);
  static CmdResult create(motion::core::IObjFactory& f, bool buffered,
                          motion::core::cmd::CmdGeneric<motion::core::ObjectType::Axis>*& out, std::string& error);
  static CmdResult marshalling(const comm::datalayer::Variant* value, motion::core::IContainer*& data, bool& buffered);
};

class SyncCmdCamInEx : public SyncCmdCamIn {
 public:
  static constexpr const char* BFBS_FILE = "axsCmdCamInExData.bfbs";
  static constexpr const char* DL_DESCRIPTION = "Create an external CamIn command for the axis";
  using SyncCmdCamIn::SyncCmdCamIn;
  static CmdResult create(motion::core::IObjFactory& f, bool buffered,
                          motion::core::cmd::CmdGeneric<motion::core::ObjectType::Axis>*& out, std::string& error);
  static CmdResult marshalling(const comm::datalayer::Variant* value, motion::core::IContainer*& data, bool& buffered);
};

class SyncCmdFlex : public SyncCmdProfile {
 public:
  static constexpr const char* CMD_NAME = "flexprofile";
  static constexpr const char* PIPELINE_NAME = "flexprofile";
  static constexpr const char* BFBS_FILE = "axsCmdFlexProfileData.bfbs";
  static constexpr const char* DL_DESCRIPTION = "Create a Flex command for the axis";
  static constexpr const char* DL_URI = "";
  SyncCmdFlex(bool buffered, motion::core::IObjFactory* factory) : SyncCmdFlex(CMD_NAME, buffered, factory) {}
  SyncCmdFlex(const std::string& name, bool buffered, motion::core::IObjFactory* factory);
  CmdResult onSetCmdValues(const motion::core::IContainer* params, const motion::core::dia::CmdSourceInfo& source,
                           motion::core::IObj* axis, bool buffered) override;
  CmdResult checkPipelineSteps(motion::core::dia::IDia* dia, const motion::core::dia::CmdSourceInfo& src,
                               DiagCollector& collector, const FlexProfileParamT& rec);
  static CmdResult create(motion::core::IObjFactory& f, bool buffered,
                          motion::core::cmd::CmdGeneric<motion::core::ObjectType::Axis>*& out, std::string& error);
  static CmdResult marshalling(const comm::datalayer::Variant* value, motion::core::IContainer*& data, bool& buffered);
};

class SyncCmdFlexEx : public SyncCmdFlex {
 public:
  static constexpr const char* BFBS_FILE = "axsCmdFlexProfileExData.bfbs";
  static constexpr const char* DL_DESCRIPTION = "Create an external FlexProfile command for the axis";
  using SyncCmdFlex::SyncCmdFlex;
  static CmdResult create(motion::core::IObjFactory& f, bool buffered,
                          motion::core::cmd::CmdGeneric<motion::core::ObjectType::Axis>*& out, std::string& error);
  static CmdResult marshalling(const comm::datalayer::Variant* value, motion::core::IContainer*& data, bool& buffered);
};

}  // namespace motion::sync
