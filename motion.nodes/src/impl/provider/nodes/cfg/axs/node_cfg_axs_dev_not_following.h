#pragma once
// motion/axs/*/cfg/dev-err-reaction/dev-not-following: the reaction to an
// axis device that does not follow the command values, 1 to 4.

#include "axsCfgDevNotFollowing_generated.h"
#include "motion/core/cfg/axs_cfg_parts.h"
#include "motion/core/cfg/i_axs_cfg.h"
#include "provider/nodes/cfg/templates/node_cfg_fb.h"

namespace motion::core::provider_new {

class NodeCfgDevNotFollowing : public NodeCfgFb<cfg::IAxsCfg> {
 public:
  using Table = motion::core::fbtypes::AxsCfgDevNotFollowing;

  explicit NodeCfgDevNotFollowing(IProviderMgr* providerMgr) : NodeCfgFb<cfg::IAxsCfg>(providerMgr) {
    m_metaDataInfo = variableInfo(describedInfo());
  }

  DlResult readCfg(const std::string&, Variant& value, const Variant* request, cfg::IAxsCfg* cfg,
                   const ResponseCallback& callback) override {
    flatbuffers::FlatBufferBuilder builder(CFG_FB_BUILDER_SIZE);
    builder.ForceDefaults(true);
    flatbuffers::Offset<Table> table;
    if (request == nullptr) {
      table = buildFB(builder, cfg);
    } else {
      const Table* requested = verifiedCfgTable<Table>(request);
      if (requested == nullptr) {
        answer(callback, comm::datalayer::DL_TYPE_MISMATCH,
               "Invalid request data for reaction if axis device does not follow command values");
        return comm::datalayer::DL_FAILED;
      }
      table = reinterpret_cast<const flatbuffers::Table*>(requested)->CheckField(Table::VT_REACTION)
                  ? buildFB(builder, cfg)
                  : motion::core::fbtypes::AxsCfgDevNotFollowingBuilder(builder).Finish();
    }
    if (table.IsNull()) return comm::datalayer::DL_INVALID_HANDLE;
    builder.Finish(table);
    setFlatbuffersValue(value, builder);
    return comm::datalayer::DL_OK;
  }

  DlResult writeCfg(const std::string&, const Variant* data, cfg::IAxsCfg* cfg,
                    const ResponseCallback& callback) override {
    const Table* table = verifiedCfgTable<Table>(data);
    if (table == nullptr) {
      answer(callback, comm::datalayer::DL_TYPE_MISMATCH,
             "Invalid write data for reaction if axis device does not follow command values");
      return comm::datalayer::DL_FAILED;
    }
    return extractFB(table, cfg, callback);
  }

  // A null offset when the axis has no error-handling configuration.
  flatbuffers::Offset<Table> buildFB(flatbuffers::FlatBufferBuilder& builder, cfg::IAxsCfg* cfg) {
    const cfg::IAxsErrHandleCfg* errCfg = cfg->getErrHandleCfg();
    if (errCfg == nullptr) return {};
    motion::core::fbtypes::AxsCfgDevNotFollowingBuilder table(builder);
    table.add_reaction(static_cast<std::int32_t>(errCfg->getReactionDeviceNotFollowing()));
    return table.Finish();
  }

  DlResult extractFB(const Table* table, cfg::IAxsCfg* cfg, const ResponseCallback& callback) {
    if (!reinterpret_cast<const flatbuffers::Table*>(table)->CheckField(Table::VT_REACTION)) {
      return comm::datalayer::DL_OK;
    }
    cfg::IAxsErrHandleCfg* errCfg = cfg->getErrHandleCfg();
    const std::int32_t reaction = table->reaction();
    // A negative value reaches the setter as a large one, which it refuses
    // with its trace.
    if (errCfg == nullptr ||
        !errCfg->setReactionDeviceNotFollowing(static_cast<cfg::ReactionDeviceNotFollowing>(reaction))) {
      answer(callback, comm::datalayer::DL_INVALID_CONFIGURATION,
             "Invalid reaction for case: axis device does not follow command values");
      return comm::datalayer::DL_FAILED;
    }
    return comm::datalayer::DL_OK;
  }

 private:
  static void answer(const ResponseCallback& callback, DlResult result, const char* text) {
    ProviderHelper::sendDlErrorResponse(callback, result, MAIN_DIAG_AXS_CFG, DETAIL_DIAG_DEFAULT, "%s", text);
  }
  static MetaDataInfo describedInfo() {
    MetaDataInfo info;
    info.description = "define reaction for case: axis device does not follow command values";
    info.bfbsPath = "axsCfgDevNotFollowing.bfbs";
    return info;
  }
};

}  // namespace motion::core::provider_new
