#pragma once
// motion/axs/*/cfg/functions/coupling and its gantry sub-table: the three
// gantry flags of an axis and the synchronised-motion part that an
// extension adds and applies.

#include "axsCfgCoupling_generated.h"
#include "motion/core/motion_constants.h"
#include "provider/nodes/cfg/axs/node_cfg_axs_common.h"

namespace motion::core::provider_new {

template <typename I>
class NodeCfgAxsGantry;

template <>
class NodeCfgAxsGantry<cfg::IAxsCfg> : public NodeCfgFb<cfg::IAxsCfg> {
 public:
  using Table = motion::core::fbtypes::AxsCfgGantry;

  explicit NodeCfgAxsGantry(IProviderMgr* providerMgr) : NodeCfgFb<cfg::IAxsCfg>(providerMgr) {
    m_metaDataInfo = variableInfo(describedInfo());
  }

  DlResult readCfg(const std::string&, Variant& value, const Variant* request, cfg::IAxsCfg* cfg,
                   const ResponseCallback& callback) override {
    flatbuffers::FlatBufferBuilder builder(CFG_FB_BUILDER_SIZE);
    builder.ForceDefaults(true);
    if (request == nullptr) {
      builder.Finish(buildFB(builder, cfg));
    } else {
      const Table* requested = verifiedCfgTable<Table>(request);
      if (requested == nullptr) {
        return axsFail(callback, comm::datalayer::DL_TYPE_MISMATCH, "%s", "Invalid gantry configuration request data.");
      }
      motion::core::fbtypes::AxsCfgGantryBuilder table(builder);
      if (hasField(requested, Table::VT_MEMBER)) table.add_member(cfg->getGantryMember());
      if (hasField(requested, Table::VT_MOVEALLOWED)) table.add_moveAllowed(cfg->getIndepMoveAllowed());
      if (hasField(requested, Table::VT_MULTIBRAKEDYN)) table.add_multiBrakeDyn(cfg->getMultiBrakeDynEnabled());
      builder.Finish(table.Finish());
    }
    setFlatbuffersValue(value, builder);
    return comm::datalayer::DL_OK;
  }

  DlResult writeCfg(const std::string&, const Variant* data, cfg::IAxsCfg* cfg,
                    const ResponseCallback& callback) override {
    const Table* table = verifiedCfgTable<Table>(data);
    if (table == nullptr) {
      return axsFail(callback, comm::datalayer::DL_TYPE_MISMATCH, "%s", "Invalid gantry configuration data.");
    }
    return extractFB(table, cfg, callback);
  }

  // False flags stay out of the buffer and read back as false.
  flatbuffers::Offset<Table> buildFB(flatbuffers::FlatBufferBuilder& builder, const cfg::IAxsCfg* cfg) {
    const cfg::AxsGantryT gantry = cfg->getGantry();
    motion::core::fbtypes::AxsCfgGantryBuilder table(builder);
    if (gantry.member) table.add_member(true);
    if (gantry.indepMoveAllowed) table.add_moveAllowed(true);
    if (gantry.multiBrakeDynEnabled) table.add_multiBrakeDyn(true);
    return table.Finish();
  }

  // Every present flag is applied, also after a refused one.
  DlResult extractFB(const Table* table, cfg::IAxsCfg* cfg, const ResponseCallback& callback) {
    bool ok = true;
    if (hasField(table, Table::VT_MEMBER)) ok = cfg->setGantryMember(table->member()) && ok;
    if (hasField(table, Table::VT_MOVEALLOWED)) ok = cfg->setIndepMoveAllowed(table->moveAllowed()) && ok;
    if (hasField(table, Table::VT_MULTIBRAKEDYN)) ok = cfg->setMulitBrakeDynEnabled(table->multiBrakeDyn()) && ok;
    if (!ok) return axsFail(callback, comm::datalayer::DL_INVALID_CONFIGURATION, "%s", "Invalid gantry configuration.");
    return comm::datalayer::DL_OK;
  }

 private:
  static MetaDataInfo describedInfo() {
    MetaDataInfo info;
    info.description = "axis gantry data";
    info.bfbsPath = "axsCfgGantry.bfbs";
    return info;
  }
};

class NodeCfgAxsCoupling : public NodeCfgFb<cfg::IAxsCfg> {
 public:
  using Table = motion::core::fbtypes::AxsCfgCoupling;

  explicit NodeCfgAxsCoupling(IProviderMgr* providerMgr) : NodeCfgFb<cfg::IAxsCfg>(providerMgr), m_gantry(providerMgr) {
    m_metaDataInfo = variableInfo(describedInfo());
  }

  DlResult readCfg(const std::string& address, Variant& value, const Variant* request, cfg::IAxsCfg* cfg,
                   const ResponseCallback& callback) override {
    const Table* requested = nullptr;
    if (request != nullptr) {
      requested = verifiedCfgTable<Table>(request);
      if (requested == nullptr) {
        return axsFail(callback, comm::datalayer::DL_TYPE_MISMATCH, "%s",
                       "Invalid axis coupling configuration request data.");
      }
    }
    flatbuffers::FlatBufferBuilder builder(CFG_FB_BUILDER_SIZE);
    builder.ForceDefaults(true);
    flatbuffers::Offset<Table> table;
    const DlResult built = buildFB(address, builder, requested, cfg, table, callback);
    if (static_cast<int32_t>(built) < 0) return built;
    builder.Finish(table);
    setFlatbuffersValue(value, builder);
    return comm::datalayer::DL_OK;
  }

  DlResult writeCfg(const std::string& address, const Variant* data, cfg::IAxsCfg* cfg,
                    const ResponseCallback& callback) override {
    const Table* table = verifiedCfgTable<Table>(data);
    if (table == nullptr) {
      return axsFail(callback, comm::datalayer::DL_TYPE_MISMATCH, "%s", "Invalid axis coupling configuration data.");
    }
    return extractFB(address, table, cfg, callback);
  }

  DlResult buildFB(const std::string& address, flatbuffers::FlatBufferBuilder& builder, const Table* request,
                   cfg::IAxsCfg* cfg, flatbuffers::Offset<Table>& out, const ResponseCallback& callback) {
    flatbuffers::Offset<motion::core::fbtypes::AxsCfgGantry> gantry;
    const bool withGantry = request == nullptr || hasField(request, Table::VT_GANTRY);
    if (withGantry) gantry = m_gantry.buildFB(builder, cfg);
    AxsExtFields ext;
    const DlResult extBuilt = ext.build(address, node_tree::AXS_CFG_FUNCTIONS_COUPLING, builder, request, cfg, callback);
    if (static_cast<int32_t>(extBuilt) < 0) return extBuilt;
    motion::core::fbtypes::AxsCfgCouplingBuilder table(builder);
    if (withGantry) table.add_gantry(gantry);
    const DlResult added = ext.add(table, callback);
    if (static_cast<int32_t>(added) < 0) return added;
    out = table.Finish();
    return comm::datalayer::DL_OK;
  }

  DlResult extractFB(const std::string& address, const Table* table, cfg::IAxsCfg* cfg,
                     const ResponseCallback& callback) {
    if (table->gantry() != nullptr) {
      const DlResult applied = m_gantry.extractFB(table->gantry(), cfg, callback);
      if (applied != comm::datalayer::DL_OK) return applied;
    }
    return AxsExtFields::extract(address, node_tree::AXS_CFG_FUNCTIONS_COUPLING, table, cfg, callback);
  }

 private:
  static MetaDataInfo describedInfo() {
    MetaDataInfo info;
    info.description = "axis functions coupling data";
    info.bfbsPath = "axsCfgCoupling.bfbs";
    return info;
  }

  NodeCfgAxsGantry<cfg::IAxsCfg> m_gantry;
};

}  // namespace motion::core::provider_new
