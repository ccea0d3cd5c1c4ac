#pragma once
// motion/axs/*/cfg/functions/filter: the low-pass filter of an axis's
// actual values, its type and cut-off frequency.

#include "axsCfgFilter_generated.h"
#include "motion/core/cfg/axs_cfg_parts.h"
#include "motion/core/cfg/i_axs_cfg.h"
#include "provider/nodes/cfg/axs/node_cfg_axs_helpers.h"
#include "provider/nodes/cfg/templates/node_cfg_fb.h"

namespace motion::core::provider_new {

// The cut-off steps of a written table, shared with the encoder section.
// A present value is taken in hertz: range-checked with the addressed
// object's cycle time and set by `set` while `ok` holds. A unit field
// then applies the value (0 when absent) converted from that unit, if
// nothing failed before; the converted value must keep within the range
// too. Returns `ok` after both steps.
template <typename Set>
[[gnu::visibility("hidden")]] bool applyAxsCutoff(NodeBaseUnits& node, const std::string& address, bool hasValue, double value,
                    const flatbuffers::String* unit, bool ok, const NodeBase::ResponseCallback& callback, Set set) {
  IObj* object = nullptr;
  std::string name;
  if (hasValue) {
    const NodeBase::DlResult found = node.getObject(address, object, &name);
    if (static_cast<int32_t>(found) < 0 || object == nullptr) {
      ProviderHelper::getObjectName(address, name);
      ProviderHelper::sendDlErrorResponse(
          callback, static_cast<int32_t>(found) < 0 ? found : NodeBase::DlResult(comm::datalayer::DL_INVALID_ADDRESS),
          MAIN_DIAG_SYS_CFG, DETAIL_DIAG_OBJ_NOT_FOUND, "Object %s not found", name.c_str());
      object = nullptr;
    }
    const bool inRange = AxsFilterText::checkFrequencyValue(callback, object, value);
    ok = inRange && ok && set(value);
  }
  if (unit == nullptr) return ok;
  if (!ok) return false;
  if (object == nullptr) node.getObject(address, object, &name);
  const NodeBase::ResponseCallback silent = [](NodeBase::DlResult, const comm::datalayer::Variant*) {};
  const std::vector<NodeBaseUnits::FBReadData> entries = {
      {"Filter cutoff frequency", UnitValueType::FREQUENCY, value, unit,
       [&](double hz) { return AxsFilterText::checkFrequencyValue(silent, object, hz) && set(hz); }}};
  return node.readFromFlatbuffer(address, entries, callback);
}

class NodeCfgAxsFilter : public NodeCfgFb<cfg::IAxsCfg> {
 public:
  using Table = motion::core::fbtypes::AxsCfgFilter;
  using FilterType = motion::core::fbtypes::FilterType;
  using LowPassFilterType = filter::LowPassFilterType;

  explicit NodeCfgAxsFilter(IProviderMgr* providerMgr) : NodeCfgFb<cfg::IAxsCfg>(providerMgr) {
    m_metaDataInfo = variableInfo(describedInfo());
  }

  static LowPassFilterType filterTypeDl2Mot(FilterType type) {
    const auto value = static_cast<std::uint8_t>(type);
    return value < filter::LOW_PASS_FILTER_TYPE_COUNT ? static_cast<LowPassFilterType>(value) : FILTER_TYPE_INVALID;
  }
  static FilterType filterTypeMot2Dl(LowPassFilterType type) {
    const auto value = static_cast<std::uint32_t>(type);
    return value < filter::LOW_PASS_FILTER_TYPE_COUNT ? static_cast<FilterType>(value) : static_cast<FilterType>(-1);
  }
  static LowPassFilterType strToFilterType(const char* text) { return AxsFilterText::strToFilterType(text); }
  static const char* filterTypeToStr(LowPassFilterType type) { return AxsFilterText::filterTypeToStr(type); }
  static bool checkFrequencyValue(const ResponseCallback& callback, const IObj* object, double value) {
    return AxsFilterText::checkFrequencyValue(callback, object, value);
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
                                          DETAIL_DIAG_DEFAULT, "Invalid filter configuration request data.");
      return comm::datalayer::DL_FAILED;
    }
    const cfg::IAxsFilterCfg* filterCfg = cfg->getAxsFilterCfg();
    if (filterCfg == nullptr) return comm::datalayer::DL_INVALID_HANDLE;
    std::vector<FBWriteData> entries = {
        {UnitValueType::FREQUENCY, filterCfg->getCutoffFrequency(), requested->cutoffFrequencyUnit(), 0.0, {}}};
    if (!prepareFlatbufferWrite(address, entries, builder, callback)) return comm::datalayer::DL_FAILED;
    // Only the value fields the request carries.
    const auto* fields = reinterpret_cast<const flatbuffers::Table*>(requested);
    motion::core::fbtypes::AxsCfgFilterBuilder table(builder);
    if (fields->CheckField(Table::VT_CUTOFFFREQUENCY)) {
      table.add_cutoffFrequency(entries[0].value);
      table.add_cutoffFrequencyUnit(entries[0].unitOffset);
    }
    if (fields->CheckField(Table::VT_FILTERTYPE)) table.add_filterType(filterTypeMot2Dl(filterCfg->getFilterType()));
    builder.Finish(table.Finish());
    setFlatbuffersValue(value, builder);
    return comm::datalayer::DL_OK;
  }

  DlResult writeCfg(const std::string& address, const Variant* data, cfg::IAxsCfg* cfg,
                    const ResponseCallback& callback) override {
    const Table* table = verifiedCfgTable<Table>(data);
    if (table == nullptr) {
      ProviderHelper::sendDlErrorResponse(callback, comm::datalayer::DL_TYPE_MISMATCH, MAIN_DIAG_AXS_CFG,
                                          DETAIL_DIAG_DEFAULT, "Invalid filter configuration data.");
      return comm::datalayer::DL_FAILED;
    }
    return extractFB(address, table, cfg, callback);
  }

  DlResult buildFB(const std::string& address, flatbuffers::FlatBufferBuilder& builder, cfg::IAxsCfg* cfg,
                   const Table* request, flatbuffers::Offset<Table>& out, const ResponseCallback& callback) {
    const cfg::IAxsFilterCfg* filterCfg = cfg->getAxsFilterCfg();
    if (filterCfg == nullptr) return comm::datalayer::DL_INVALID_HANDLE;
    std::vector<FBWriteData> entries = {{UnitValueType::FREQUENCY, filterCfg->getCutoffFrequency(),
                                         request != nullptr ? request->cutoffFrequencyUnit() : nullptr, 0.0, {}}};
    if (!prepareFlatbufferWrite(address, entries, builder, callback)) return comm::datalayer::DL_FAILED;
    motion::core::fbtypes::AxsCfgFilterBuilder table(builder);
    table.add_cutoffFrequency(entries[0].value);
    table.add_cutoffFrequencyUnit(entries[0].unitOffset);
    table.add_filterType(filterTypeMot2Dl(filterCfg->getFilterType()));
    out = table.Finish();
    return comm::datalayer::DL_OK;
  }

  // The type first, then the cut-off frequency in hertz through the range
  // check, then, with a unit field, that value once more converted from
  // its unit (0 when absent). A refused step leaves the earlier ones
  // applied.
  DlResult extractFB(const std::string& address, const Table* table, cfg::IAxsCfg* cfg,
                     const ResponseCallback& callback) {
    cfg::IAxsFilterCfg* filterCfg = cfg->getAxsFilterCfg();
    if (filterCfg == nullptr) return comm::datalayer::DL_INVALID_HANDLE;
    const auto* fields = reinterpret_cast<const flatbuffers::Table*>(table);
    bool ok = true;
    if (fields->CheckField(Table::VT_FILTERTYPE)) {
      const LowPassFilterType type = filterTypeDl2Mot(table->filterType());
      ok = type != FILTER_TYPE_INVALID && filterCfg->setFilterType(type);
    }
    ok = applyAxsCutoff(*this, address, fields->CheckField(Table::VT_CUTOFFFREQUENCY), table->cutoffFrequency(),
                     table->cutoffFrequencyUnit(), ok, callback,
                     [filterCfg](double hz) { return filterCfg->setCutoffFrequency(hz); });
    return ok ? DlResult(comm::datalayer::DL_OK) : DlResult(comm::datalayer::DL_FAILED);
  }

 private:
  static MetaDataInfo describedInfo() {
    MetaDataInfo info;
    info.description = "all filter parameters";
    info.bfbsPath = "axsCfgFilter.bfbs";
    return info;
  }
};

}  // namespace motion::core::provider_new
