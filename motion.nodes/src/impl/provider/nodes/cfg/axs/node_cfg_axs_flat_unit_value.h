#pragma once
// Sections of one double configuration item with its unit: the position
// mode's target window (motion/axs/*/cfg/functions/pos-mode) and the
// operation mode switch's extrapolation time
// (motion/axs/*/cfg/functions/operation-mode-switch).

#include "axsCfgOperationModeSwitch_generated.h"
#include "axsCfgPosMode_generated.h"
#include "motion/core/cfg/i_axs_cfg.h"
#include "provider/nodes/cfg/templates/node_cfg_fb.h"

namespace motion::core::provider_new {

// The four steps such a section takes, by its traits: the table, the item,
// the value type, its name and texts.
template <typename Traits>
[[gnu::visibility("hidden")]] NodeBase::DlResult buildFlatUnitValue(NodeBaseUnits& node, const std::string& address,
                                      flatbuffers::FlatBufferBuilder& builder, cfg::IAxsCfg* cfg,
                                      const typename Traits::Table* request,
                                      flatbuffers::Offset<typename Traits::Table>& out,
                                      const NodeBase::ResponseCallback& callback) {
  std::vector<NodeBaseUnits::FBWriteData> entries = {
      {Traits::VALUE_TYPE, cfg->getFlatItems().template getItem<double>(Traits::ITEM),
       request != nullptr ? Traits::unit(*request) : nullptr, 0.0, {}}};
  if (!node.prepareFlatbufferWrite(address, entries, builder, callback)) return comm::datalayer::DL_FAILED;
  typename Traits::Builder table(builder);
  Traits::add(table, entries[0].value, entries[0].unitOffset);
  out = table.Finish();
  return comm::datalayer::DL_OK;
}

template <typename Traits>
[[gnu::visibility("hidden")]] NodeBase::DlResult extractFlatUnitValue(NodeBaseUnits& node, const std::string& address,
                                        const typename Traits::Table* table, cfg::IAxsCfg* cfg,
                                        const NodeBase::ResponseCallback& callback) {
  if (!Traits::ABSENT_VALUE_IS_ZERO &&
      !reinterpret_cast<const flatbuffers::Table*>(table)->CheckField(Traits::VALUE_FIELD)) {
    return comm::datalayer::DL_OK;
  }
  auto& items = cfg->getFlatItems();
  std::vector<NodeBaseUnits::FBReadData> entries = {{Traits::VALUE_NAME, Traits::VALUE_TYPE, Traits::value(*table),
                                                     Traits::unit(*table), [&items](double si) {
                                                       items.setItem(Traits::ITEM, si);
                                                       return true;
                                                     }}};
  return node.readFromFlatbuffer(address, entries, callback) ? NodeBase::DlResult(comm::datalayer::DL_OK)
                                                             : NodeBase::DlResult(comm::datalayer::DL_FAILED);
}

template <typename Traits>
[[gnu::visibility("hidden")]] NodeBase::DlResult readFlatUnitValue(NodeBaseUnits& node, const std::string& address, comm::datalayer::Variant& value,
                                     const comm::datalayer::Variant* request, cfg::IAxsCfg* cfg,
                                     const NodeBase::ResponseCallback& callback) {
  using Table = typename Traits::Table;
  flatbuffers::FlatBufferBuilder builder(CFG_FB_BUILDER_SIZE);
  builder.ForceDefaults(true);
  flatbuffers::Offset<Table> table;
  if (request == nullptr) {
    const NodeBase::DlResult built = buildFlatUnitValue<Traits>(node, address, builder, cfg, nullptr, table, callback);
    if (static_cast<int32_t>(built) < 0) return built;
  } else {
    const Table* requested = verifiedCfgTable<Table>(request);
    if (requested == nullptr) {
      ProviderHelper::sendDlErrorResponse(callback, comm::datalayer::DL_TYPE_MISMATCH, MAIN_DIAG_AXS_CFG,
                                          DETAIL_DIAG_DEFAULT, "%s", Traits::REQUEST_TEXT);
      return comm::datalayer::DL_FAILED;
    }
    // A request without the value field asks for nothing.
    if (reinterpret_cast<const flatbuffers::Table*>(requested)->CheckField(Traits::VALUE_FIELD)) {
      const NodeBase::DlResult built =
          buildFlatUnitValue<Traits>(node, address, builder, cfg, requested, table, callback);
      if (static_cast<int32_t>(built) < 0) return built;
    } else {
      table = typename Traits::Builder(builder).Finish();
    }
  }
  builder.Finish(table);
  setFlatbuffersValue(value, builder);
  return comm::datalayer::DL_OK;
}

template <typename Traits>
NodeBase::DlResult writeFlatUnitValue(NodeBaseUnits& node, const std::string& address,
                                      const comm::datalayer::Variant* data, cfg::IAxsCfg* cfg,
                                      const NodeBase::ResponseCallback& callback) {
  const auto* table = verifiedCfgTable<typename Traits::Table>(data);
  if (table == nullptr) {
    ProviderHelper::sendDlErrorResponse(callback, comm::datalayer::DL_TYPE_MISMATCH, MAIN_DIAG_AXS_CFG,
                                        DETAIL_DIAG_DEFAULT, "%s", Traits::DATA_TEXT);
    return comm::datalayer::DL_FAILED;
  }
  return extractFlatUnitValue<Traits>(node, address, table, cfg, callback);
}

template <typename Traits>
MetaDataInfo flatUnitValueInfo() {
  MetaDataInfo info;
  info.description = Traits::DESCRIPTION;
  info.bfbsPath = Traits::BFBS;
  return info;
}

struct AxsPosModeTraits {
  using Table = motion::core::fbtypes::AxsCfgPosMode;
  using Builder = motion::core::fbtypes::AxsCfgPosModeBuilder;
  static constexpr flatbuffers::voffset_t VALUE_FIELD = Table::VT_SHORTESTWAYWINDOW;
  static constexpr cfg::AxsCfgFlatItemsEnum ITEM = cfg::AxsCfgFlatItemsEnum::TARGET_POS_WINDOW_MODULO;
  static constexpr UnitValueType VALUE_TYPE = UnitValueType::POSITION;
  // The window's write takes 0 for an absent value.
  static constexpr bool ABSENT_VALUE_IS_ZERO = true;
  static constexpr const char* VALUE_NAME = "shortestWayWindow";
  static constexpr const char* DESCRIPTION = "axis configuration parameters for position mode";
  static constexpr const char* BFBS = "axsCfgPosMode.bfbs";
  static constexpr const char* REQUEST_TEXT = "Invalid axis properties configuration request data.";
  static constexpr const char* DATA_TEXT = "Invalid axis position mode configuration data.";
  static double value(const Table& t) { return t.shortestWayWindow(); }
  static const flatbuffers::String* unit(const Table& t) { return t.shortestWayWindowUnit(); }
  static void add(Builder& b, double v, flatbuffers::Offset<flatbuffers::String> u) {
    b.add_shortestWayWindow(v);
    b.add_shortestWayWindowUnit(u);
  }
};

struct AxsOperationModeSwitchTraits {
  using Table = motion::core::fbtypes::AxsCfgOperationModeSwitch;
  using Builder = motion::core::fbtypes::AxsCfgOperationModeSwitchBuilder;
  static constexpr flatbuffers::voffset_t VALUE_FIELD = Table::VT_EXTRAPOLATIONTIME;
  static constexpr cfg::AxsCfgFlatItemsEnum ITEM = cfg::AxsCfgFlatItemsEnum::OP_MODE_SWITCH_EXTRAPOLATION_TIME;
  static constexpr UnitValueType VALUE_TYPE = UnitValueType::TIME;
  static constexpr bool ABSENT_VALUE_IS_ZERO = false;
  static constexpr const char* VALUE_NAME = "extrapolation time";
  static constexpr const char* DESCRIPTION = "axis operation mode switch properties";
  static constexpr const char* BFBS = "axsCfgOperationModeSwitch.bfbs";
  static constexpr const char* REQUEST_TEXT = "Invalid axis operation-mode-switch configuration request data.";
  static constexpr const char* DATA_TEXT = "Invalid axis operation-mode-switch configuration data.";
  static double value(const Table& t) { return t.extrapolationTime(); }
  static const flatbuffers::String* unit(const Table& t) { return t.extrapolationTimeUnit(); }
  static void add(Builder& b, double v, flatbuffers::Offset<flatbuffers::String> u) {
    b.add_extrapolationTime(v);
    b.add_extrapolationTimeUnit(u);
  }
};

class NodeCfgAxsFctPosMode : public NodeCfgFb<cfg::IAxsCfg> {
 public:
  using Table = AxsPosModeTraits::Table;

  explicit NodeCfgAxsFctPosMode(IProviderMgr* providerMgr) : NodeCfgFb<cfg::IAxsCfg>(providerMgr) {
    m_metaDataInfo = variableInfo(flatUnitValueInfo<AxsPosModeTraits>());
  }

  DlResult readCfg(const std::string& address, Variant& value, const Variant* request, cfg::IAxsCfg* cfg,
                   const ResponseCallback& callback) override {
    return readFlatUnitValue<AxsPosModeTraits>(*this, address, value, request, cfg, callback);
  }
  DlResult writeCfg(const std::string& address, const Variant* data, cfg::IAxsCfg* cfg,
                    const ResponseCallback& callback) override {
    return writeFlatUnitValue<AxsPosModeTraits>(*this, address, data, cfg, callback);
  }
  DlResult buildFB(const std::string& address, flatbuffers::FlatBufferBuilder& builder, cfg::IAxsCfg* cfg,
                   const Table* request, flatbuffers::Offset<Table>& out, const ResponseCallback& callback) {
    return buildFlatUnitValue<AxsPosModeTraits>(*this, address, builder, cfg, request, out, callback);
  }
  DlResult extractFB(const std::string& address, const Table* table, cfg::IAxsCfg* cfg,
                     const ResponseCallback& callback) {
    return extractFlatUnitValue<AxsPosModeTraits>(*this, address, table, cfg, callback);
  }
};

class NodeCfgAxsOperationModeSwitch : public NodeCfgFb<cfg::IAxsCfg> {
 public:
  using Table = AxsOperationModeSwitchTraits::Table;

  explicit NodeCfgAxsOperationModeSwitch(IProviderMgr* providerMgr) : NodeCfgFb<cfg::IAxsCfg>(providerMgr) {
    m_metaDataInfo = variableInfo(flatUnitValueInfo<AxsOperationModeSwitchTraits>());
  }

  DlResult readCfg(const std::string& address, Variant& value, const Variant* request, cfg::IAxsCfg* cfg,
                   const ResponseCallback& callback) override {
    return readFlatUnitValue<AxsOperationModeSwitchTraits>(*this, address, value, request, cfg, callback);
  }
  DlResult writeCfg(const std::string& address, const Variant* data, cfg::IAxsCfg* cfg,
                    const ResponseCallback& callback) override {
    return writeFlatUnitValue<AxsOperationModeSwitchTraits>(*this, address, data, cfg, callback);
  }
  DlResult buildFB(const std::string& address, flatbuffers::FlatBufferBuilder& builder, cfg::IAxsCfg* cfg,
                   const Table* request, flatbuffers::Offset<Table>& out, const ResponseCallback& callback) {
    return buildFlatUnitValue<AxsOperationModeSwitchTraits>(*this, address, builder, cfg, request, out, callback);
  }
  DlResult extractFB(const std::string& address, const Table* table, cfg::IAxsCfg* cfg,
                     const ResponseCallback& callback) {
    return extractFlatUnitValue<AxsOperationModeSwitchTraits>(*this, address, table, cfg, callback);
  }
};

}  // namespace motion::core::provider_new
