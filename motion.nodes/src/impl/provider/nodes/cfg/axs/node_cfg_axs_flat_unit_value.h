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

template <typename Traits>
class NodeCfgAxsFlatUnitValue : public NodeCfgFb<cfg::IAxsCfg> {
 public:
  using Table = typename Traits::Table;
  using Builder = typename Traits::Builder;

  explicit NodeCfgAxsFlatUnitValue(IProviderMgr* providerMgr)
      : NodeCfgFb<cfg::IAxsCfg>(providerMgr, describedInfo()) {}

  DlResult readCfg(const std::string& address, Variant& value, const Variant* request, cfg::IAxsCfg* cfg,
                   const ResponseCallback& callback) override {
    flatbuffers::FlatBufferBuilder builder(CFG_FB_BUILDER_SIZE);
    builder.ForceDefaults(true);
    flatbuffers::Offset<Table> table;
    if (request == nullptr) {
      const DlResult built = buildFB(address, builder, cfg, nullptr, table, callback);
      if (built.isFailed()) return built;
    } else {
      const Table* requested = verifiedCfgTable<Table>(request);
      if (requested == nullptr) {
        ProviderHelper::sendDlErrorResponse(callback, comm::datalayer::DL_TYPE_MISMATCH, MAIN_DIAG_AXS_CFG,
                                            DETAIL_DIAG_DEFAULT, "%s", Traits::REQUEST_TEXT);
        return comm::datalayer::DL_FAILED;
      }
      // A request without the value field asks for nothing.
      if (reinterpret_cast<const flatbuffers::Table*>(requested)->CheckField(Traits::VALUE_FIELD)) {
        const DlResult built = buildFB(address, builder, cfg, requested, table, callback);
        if (built.isFailed()) return built;
      } else {
        table = Builder(builder).Finish();
      }
    }
    builder.Finish(table);
    setFlatbuffersValue(value, builder);
    return comm::datalayer::DL_OK;
  }

  DlResult writeCfg(const std::string& address, const Variant* data, cfg::IAxsCfg* cfg,
                    const ResponseCallback& callback) override {
    const Table* table = verifiedCfgTable<Table>(data);
    if (table == nullptr) {
      ProviderHelper::sendDlErrorResponse(callback, comm::datalayer::DL_TYPE_MISMATCH, MAIN_DIAG_AXS_CFG,
                                          DETAIL_DIAG_DEFAULT, "%s", Traits::DATA_TEXT);
      return comm::datalayer::DL_FAILED;
    }
    return extractFB(address, table, cfg, callback);
  }

  DlResult buildFB(const std::string& address, flatbuffers::FlatBufferBuilder& builder, cfg::IAxsCfg* cfg,
                   const Table* request, flatbuffers::Offset<Table>& out, const ResponseCallback& callback) {
    std::vector<FBWriteData> entries = {{Traits::VALUE_TYPE, cfg->getFlatItems().template getItem<double>(Traits::ITEM),
                                         request != nullptr ? Traits::unit(*request) : nullptr, 0.0, {}}};
    if (!prepareFlatbufferWrite(address, entries, builder, callback)) return comm::datalayer::DL_FAILED;
    Builder table(builder);
    Traits::add(table, entries[0].value, entries[0].unitOffset);
    out = table.Finish();
    return comm::datalayer::DL_OK;
  }

  DlResult extractFB(const std::string& address, const Table* table, cfg::IAxsCfg* cfg,
                     const ResponseCallback& callback) {
    if (!Traits::ABSENT_VALUE_IS_ZERO &&
        !reinterpret_cast<const flatbuffers::Table*>(table)->CheckField(Traits::VALUE_FIELD)) {
      return comm::datalayer::DL_OK;
    }
    auto& items = cfg->getFlatItems();
    std::vector<FBReadData> entries = {{Traits::VALUE_NAME, Traits::VALUE_TYPE, Traits::value(*table),
                                        Traits::unit(*table), [&items](double si) {
                                          items.setItem(Traits::ITEM, si);
                                          return true;
                                        }}};
    return readFromFlatbuffer(address, entries, callback) ? DlResult(comm::datalayer::DL_OK)
                                                          : DlResult(comm::datalayer::DL_FAILED);
  }

 private:
  static MetaDataInfo describedInfo() {
    MetaDataInfo info;
    info.description = Traits::DESCRIPTION;
    info.bfbsPath = Traits::BFBS;
    return info;
  }
};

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

using NodeCfgAxsFctPosMode = NodeCfgAxsFlatUnitValue<AxsPosModeTraits>;
using NodeCfgAxsOperationModeSwitch = NodeCfgAxsFlatUnitValue<AxsOperationModeSwitchTraits>;

}  // namespace motion::core::provider_new
