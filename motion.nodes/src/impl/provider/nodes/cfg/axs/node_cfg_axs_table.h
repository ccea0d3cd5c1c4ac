#pragma once
// The read and the write of an axis configuration section that is one
// flatbuffer table of values with their units: the node builds the table
// (buildFB) and takes it apart (extractFB); around those two they are the
// same for each such section.

#include <string>

#include "motion/core/cfg/i_axs_cfg.h"
#include "provider/nodes/cfg/templates/node_cfg_fb.h"

namespace motion::core::provider_new {

// The read of such a table: optional request data verified as the table,
// then built with every field written.
template <typename Node>
[[gnu::visibility("hidden")]] NodeBase::DlResult readAxsUnitTable(Node& node, const std::string& address, comm::datalayer::Variant& value,
                                    const comm::datalayer::Variant* request, cfg::IAxsCfg* cfg,
                                    const NodeBase::ResponseCallback& callback) {
  using Table = typename Node::Table;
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
  const NodeBase::DlResult built = node.buildFB(address, builder, cfg, requested, table, callback);
  if (static_cast<int32_t>(built) < 0) return built;
  builder.Finish(table);
  setFlatbuffersValue(value, builder);
  return comm::datalayer::DL_OK;
}

template <typename Node>
NodeBase::DlResult writeAxsUnitTable(Node& node, const std::string& address, const comm::datalayer::Variant* data,
                                     cfg::IAxsCfg* cfg, const NodeBase::ResponseCallback& callback) {
  const auto* table = verifiedCfgTable<typename Node::Table>(data);
  if (table == nullptr) {
    ProviderHelper::sendDlErrorResponse(callback, comm::datalayer::DL_TYPE_MISMATCH, MAIN_DIAG_AXS_CFG,
                                        DETAIL_DIAG_DEFAULT, "Invalid axis limit data.");
    return comm::datalayer::DL_FAILED;
  }
  return node.extractFB(address, table, cfg, callback);
}

}  // namespace motion::core::provider_new
