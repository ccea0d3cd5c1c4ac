#pragma once
// motion/axs/*/cfg/functions/extrapolation: whether an axis's actual values
// are extrapolated, and by which additive time.

#include "axsCfgExtrapolation_generated.h"
#include "motion/core/cfg/i_axs_cfg.h"
#include "provider/nodes/cfg/templates/node_cfg_fb.h"

namespace motion::core::provider_new {

class NodeCfgAxsExtrapolation : public NodeCfgFb<cfg::IAxsCfg> {
 public:
  using Table = motion::core::fbtypes::AxsCfgExtrapolation;
  using Item = cfg::AxsCfgFlatItemsEnum;

  explicit NodeCfgAxsExtrapolation(IProviderMgr* providerMgr) : NodeCfgFb<cfg::IAxsCfg>(providerMgr) {
    m_metaDataInfo = variableInfo(describedInfo());
  }

  DlResult readCfg(const std::string& address, Variant& value, const Variant* request, cfg::IAxsCfg* cfg,
                   const ResponseCallback& callback) override {
    flatbuffers::FlatBufferBuilder builder(CFG_FB_BUILDER_SIZE);
    builder.ForceDefaults(true);
    if (request == nullptr) {
      flatbuffers::Offset<Table> table;
      const DlResult built = buildFB(address, builder, cfg, nullptr, table, callback);
      if (static_cast<int32_t>(built) < 0) return built;
      builder.Finish(table);
      setFlatbuffersValue(value, builder);
      return comm::datalayer::DL_OK;
    }
    const Table* requested = verifiedCfgTable<Table>(request);
    if (requested == nullptr) {
      ProviderHelper::sendDlErrorResponse(callback, comm::datalayer::DL_TYPE_MISMATCH, MAIN_DIAG_AXS_CFG,
                                          DETAIL_DIAG_DEFAULT, "Invalid axis properties configuration request data.");
      return comm::datalayer::DL_FAILED;
    }
    const auto& items = cfg->getFlatItems();
    const auto* fields = reinterpret_cast<const flatbuffers::Table*>(requested);
    const bool time = fields->CheckField(Table::VT_EXTRAPOLATIONTIME);
    std::vector<FBWriteData> entries = {{UnitValueType::TIME, items.getItem<double>(Item::EXTRAPOLATION_TIME_ADD),
                                         requested->extrapolationTimeUnit(), 0.0, {}}};
    if (time && !prepareFlatbufferWrite(address, entries, builder, callback)) return comm::datalayer::DL_FAILED;
    motion::core::fbtypes::AxsCfgExtrapolationBuilder table(builder);
    if (time) {
      table.add_extrapolationTime(entries[0].value);
      table.add_extrapolationTimeUnit(entries[0].unitOffset);
    }
    if (fields->CheckField(Table::VT_EXTRAPOLATEACTUAL)) {
      table.add_extrapolateActual(items.getItem<bool>(Item::EXTRAPOLATE_ACTUAL));
    }
    builder.Finish(table.Finish());
    setFlatbuffersValue(value, builder);
    return comm::datalayer::DL_OK;
  }

  DlResult writeCfg(const std::string& address, const Variant* data, cfg::IAxsCfg* cfg,
                    const ResponseCallback& callback) override {
    const Table* table = verifiedCfgTable<Table>(data);
    if (table == nullptr) {
      ProviderHelper::sendDlErrorResponse(callback, comm::datalayer::DL_TYPE_MISMATCH, MAIN_DIAG_AXS_CFG,
                                          DETAIL_DIAG_DEFAULT, "Invalid axis extrapolation configuration data.");
      return comm::datalayer::DL_FAILED;
    }
    return extractFB(address, table, cfg, callback);
  }

  DlResult buildFB(const std::string& address, flatbuffers::FlatBufferBuilder& builder, cfg::IAxsCfg* cfg,
                   const Table* request, flatbuffers::Offset<Table>& out, const ResponseCallback& callback) {
    const auto& items = cfg->getFlatItems();
    std::vector<FBWriteData> entries = {{UnitValueType::TIME, items.getItem<double>(Item::EXTRAPOLATION_TIME_ADD),
                                         request != nullptr ? request->extrapolationTimeUnit() : nullptr, 0.0, {}}};
    if (!prepareFlatbufferWrite(address, entries, builder, callback)) return comm::datalayer::DL_FAILED;
    motion::core::fbtypes::AxsCfgExtrapolationBuilder table(builder);
    table.add_extrapolationTime(entries[0].value);
    table.add_extrapolationTimeUnit(entries[0].unitOffset);
    table.add_extrapolateActual(items.getItem<bool>(Item::EXTRAPOLATE_ACTUAL));
    out = table.Finish();
    return comm::datalayer::DL_OK;
  }

  // The flag first; a refused time leaves it applied. A unit without its
  // time is ignored.
  DlResult extractFB(const std::string& address, const Table* table, cfg::IAxsCfg* cfg,
                     const ResponseCallback& callback) {
    auto& items = cfg->getFlatItems();
    const auto* fields = reinterpret_cast<const flatbuffers::Table*>(table);
    if (fields->CheckField(Table::VT_EXTRAPOLATEACTUAL)) {
      items.setItem(Item::EXTRAPOLATE_ACTUAL, table->extrapolateActual());
    }
    if (!fields->CheckField(Table::VT_EXTRAPOLATIONTIME)) return comm::datalayer::DL_OK;
    std::vector<FBReadData> entries = {{"extrapolation time", UnitValueType::TIME, table->extrapolationTime(),
                                        table->extrapolationTimeUnit(), [&items](double seconds) {
                                          items.setItem(Item::EXTRAPOLATION_TIME_ADD, seconds);
                                          return true;
                                        }}};
    return readFromFlatbuffer(address, entries, callback) ? DlResult(comm::datalayer::DL_OK)
                                                          : DlResult(comm::datalayer::DL_FAILED);
  }

 private:
  static MetaDataInfo describedInfo() {
    MetaDataInfo info;
    info.description = "axis extrapolation properties";
    info.bfbsPath = "axsCfgExtrapolation.bfbs";
    return info;
  }
};

}  // namespace motion::core::provider_new
