#pragma once
// motion/kin/*/cfg/functions/safe-areas/execution-error-reaction: the
// error level a safe-area violation found in execution sets (0 light,
// 1 severe; an absent field means severe).

#include "provider/nodes/cfg/kin/node_cfg_kin_section.h"
#include "safeAreasExecErrReaction_generated.h"

namespace motion::core::provider_new {

class NodeCfgKinSafeAreasExecErrReaction
    : public NodeCfgKinSection<NodeCfgKinSafeAreasExecErrReaction,
                               motion::core::fbtypes::SafeAreasExecErrReactionSettings> {
 public:
  static constexpr std::uint32_t REACTION_MAX = 1;

  explicit NodeCfgKinSafeAreasExecErrReaction(IProviderMgr* providerMgr)
      : NodeCfgKinSection(providerMgr,
                          kinSectionInfo("configuration of the error reaction when violation of safe area is detected "
                                         "in execution of a kinematics",
                                         "safeAreasExecErrReaction.bfbs")) {}

  // The read's input is not looked at; severe is answered as an empty table.
  DlResult readCfg(const std::string& address, Variant& value, const Variant*, cfg::IKinCfg* cfg,
                   const ResponseCallback& callback) override {
    flatbuffers::FlatBufferBuilder builder(CFG_FB_BUILDER_SIZE);
    flatbuffers::Offset<Table> table;
    const DlResult built = buildFB(address, builder, cfg, nullptr, table, callback);
    if (built.isFailed()) return built;
    builder.Finish(table);
    setFlatbuffersValue(value, builder);
    return comm::datalayer::DL_OK;
  }

  DlResult buildFB(const std::string&, flatbuffers::FlatBufferBuilder& builder, cfg::IKinCfg* cfg, const Table*,
                   flatbuffers::Offset<Table>& out, const ResponseCallback& callback) {
    const cfg::KinSafeAreaExecErrorReaction reaction = cfg->getSafeAreaExecErrorReaction();
    if (reaction > REACTION_MAX) {
      return kinFail(callback, comm::datalayer::DL_INVALID_VALUE, "Invalid kinematics configuration request data");
    }
    motion::core::fbtypes::SafeAreasExecErrReactionSettingsBuilder table(builder);
    table.add_errReaction(static_cast<motion::core::fbtypes::KinSafeAreaExecErrorReaction>(reaction));
    out = table.Finish();
    return comm::datalayer::DL_OK;
  }

  DlResult extractFB(const std::string&, const Table* table, cfg::IKinCfg* cfg, const ResponseCallback& callback) {
    const auto value = static_cast<std::int32_t>(table->errReaction());
    if (value < 0 || static_cast<std::uint32_t>(value) > REACTION_MAX) {
      return kinFail(callback, comm::datalayer::DL_INVALID_VALUE, "Invalid kinematics configuration request data");
    }
    cfg->setSafeAreaExecErrorReaction(static_cast<cfg::KinSafeAreaExecErrorReaction>(value));
    return comm::datalayer::DL_OK;
  }

  std::string requestError(const std::string&) const { return "Invalid kinematics configuration request data"; }
  std::string dataError(const std::string&) const {
    return "Invalid kinematics configuration safe areas execution error reaction write data";
  }
};

}  // namespace motion::core::provider_new
