#pragma once
// An axis configuration section that is one flatbuffer table of values
// with their units. The node builds the table (buildFB) and takes it apart
// (extractFB); reading and writing around those two are the same for each.

#include <string>

#include "motion/core/cfg/i_axs_cfg.h"
#include "provider/nodes/cfg/templates/node_cfg_fb.h"

namespace motion::core::provider_new {

template <typename Derived, typename TableT>
class NodeCfgAxsTable : public NodeCfgFb<cfg::IAxsCfg> {
 public:
  using Table = TableT;

  NodeCfgAxsTable(IProviderMgr* providerMgr, const MetaDataInfo& info) : NodeCfgFb<cfg::IAxsCfg>(providerMgr, info) {}

  DlResult readCfg(const std::string& address, Variant& value, const Variant* request, cfg::IAxsCfg* cfg,
                   const ResponseCallback& callback) override {
    const Table* requested = nullptr;
    if (request != nullptr) {
      requested = verifiedCfgTable<Table>(request);
      if (requested == nullptr) {
        ProviderHelper::sendDlErrorResponse(callback, comm::datalayer::DL_TYPE_MISMATCH, MAIN_DIAG_AXS_CFG,
                                            DETAIL_DIAG_DEFAULT, "Invalid axis limit configuration data");
        return comm::datalayer::DL_FAILED;
      }
    }
    flatbuffers::FlatBufferBuilder builder(CFG_FB_BUILDER_SIZE);
    builder.ForceDefaults(true);
    flatbuffers::Offset<Table> table;
    const DlResult built = static_cast<Derived*>(this)->buildFB(address, builder, cfg, requested, table, callback);
    if (built.isFailed()) return built;
    builder.Finish(table);
    setFlatbuffersValue(value, builder);
    return comm::datalayer::DL_OK;
  }

  DlResult writeCfg(const std::string& address, const Variant* data, cfg::IAxsCfg* cfg,
                    const ResponseCallback& callback) override {
    const Table* table = verifiedCfgTable<Table>(data);
    if (table == nullptr) {
      ProviderHelper::sendDlErrorResponse(callback, comm::datalayer::DL_TYPE_MISMATCH, MAIN_DIAG_AXS_CFG,
                                          DETAIL_DIAG_DEFAULT, "Invalid axis limit data.");
      return comm::datalayer::DL_FAILED;
    }
    return static_cast<Derived*>(this)->extractFB(address, table, cfg, callback);
  }
};

}  // namespace motion::core::provider_new
