#pragma once
// motion/cfg/realtime-inputs: the array sizes of the real-time inputs of
// type double and int64 of the motion system, each at most 1000.

#include "motion/core/cfg/sys_cfg.h"
#include "provider/nodes/cfg/templates/node_cfg_fb.h"
#include "rtInputsCfg_generated.h"

namespace motion::core::provider_new {

inline constexpr std::uint32_t RT_INPUTS_SIZE_LIMIT = 1000;
// The source its traces name.
inline constexpr const char* RT_INPUTS_TRACE_FILE = "impl/provider/nodes/cfg/templates/node_cfg_rt_inputs";

template <typename I, typename Enum>
class NodeCfgRTInputs;

template <>
class NodeCfgRTInputs<cfg::ISysCfg, cfg::SysCfgFlatItemsEnum> : public NodeCfgFb<cfg::ISysCfg> {
 public:
  using Table = motion::core::fbtypes::RTInputsCfg;

  explicit NodeCfgRTInputs(IProviderMgr* providerMgr) : NodeCfgFb<cfg::ISysCfg>(providerMgr) {
    m_metaDataInfo = variableInfo(describedInfo());
  }

  DlResult readCfg(const std::string& address, Variant& value, const Variant* request, cfg::ISysCfg* cfg,
                   const ResponseCallback& callback) override {
    if (request != nullptr && verifiedCfgTable<Table>(request) == nullptr) {
      std::string word, name;
      objectWords(address, word, name);
      ProviderHelper::sendDlErrorResponse(callback, comm::datalayer::DL_TYPE_MISMATCH,
                                          ProviderHelper::getConfigMainDiag(address), DETAIL_DIAG_DEFAULT,
                                          "Invalid configuration request data for real-time inputs of %s %s.",
                                          word.c_str(), name.c_str());
      return comm::datalayer::DL_FAILED;
    }
    const auto* items = cfg->getFlatItems();
    if (items == nullptr) return comm::datalayer::DL_INVALID_HANDLE;
    flatbuffers::FlatBufferBuilder builder(CFG_FB_BUILDER_SIZE);
    motion::core::fbtypes::RTInputsCfgBuilder table(builder);
    table.add_int64_array_size(items->getItem<std::uint32_t>(cfg::SysCfgFlatItemsEnum::RT_INPUTS_INT64_SIZE));
    table.add_double_array_size(items->getItem<std::uint32_t>(cfg::SysCfgFlatItemsEnum::RT_INPUTS_DOUBLE_SIZE));
    builder.Finish(table.Finish());
    setFlatbuffersValue(value, builder);
    return comm::datalayer::DL_OK;
  }

  DlResult writeCfg(const std::string& address, const Variant* data, cfg::ISysCfg* cfg,
                    const ResponseCallback& callback) override {
    const Table* table = verifiedCfgTable<Table>(data);
    if (table == nullptr) {
      std::string word, name;
      objectWords(address, word, name);
      ProviderHelper::sendDlErrorResponse(callback, comm::datalayer::DL_TYPE_MISMATCH,
                                          ProviderHelper::getConfigMainDiag(address), DETAIL_DIAG_DEFAULT,
                                          "Invalid configuration data for real-time inputs of %s %s.", word.c_str(),
                                          name.c_str());
      return comm::datalayer::DL_FAILED;
    }
    return extractFB(address, table, cfg, callback);
  }

  // The table of the whole system configuration; the request selects
  // nothing.
  DlResult buildFB(const std::string&, flatbuffers::FlatBufferBuilder& builder, cfg::ISysCfg* cfg, const Table*,
                   flatbuffers::Offset<Table>& offset, const ResponseCallback&) {
    const auto* items = cfg->getFlatItems();
    offset = motion::core::fbtypes::CreateRTInputsCfg(
        builder, items->getItem<std::uint32_t>(cfg::SysCfgFlatItemsEnum::RT_INPUTS_DOUBLE_SIZE),
        items->getItem<std::uint32_t>(cfg::SysCfgFlatItemsEnum::RT_INPUTS_INT64_SIZE));
    return comm::datalayer::DL_OK;
  }

  // Each size on its own: a refused one leaves the other applied.
  DlResult extractFB(const std::string& address, const Table* table, cfg::ISysCfg* cfg,
                     const ResponseCallback& callback) {
    const bool ok1 = setSingleCfgValue(address, cfg, cfg::SysCfgFlatItemsEnum::RT_INPUTS_DOUBLE_SIZE,
                                       table->double_array_size(), "double", callback);
    const bool ok2 = setSingleCfgValue(address, cfg, cfg::SysCfgFlatItemsEnum::RT_INPUTS_INT64_SIZE,
                                       table->int64_array_size(), "int64", callback);
    return ok1 && ok2 ? comm::datalayer::DL_OK : comm::datalayer::DL_FAILED;
  }

 private:
  bool setSingleCfgValue(const std::string& address, cfg::ISysCfg* cfg, cfg::SysCfgFlatItemsEnum item,
                         std::uint32_t value, const char* typeWord, const ResponseCallback& callback) {
    if (value > RT_INPUTS_SIZE_LIMIT) {
      std::string word, name;
      objectWords(address, word, name);
      ProviderHelper::sendDlErrorResponse(callback, comm::datalayer::DL_INVALID_VALUE,
                                          ProviderHelper::getConfigMainDiag(address), DETAIL_DIAG_DEFAULT,
                                          "Array size for type %s too great for %s %s (received: %u; limit: %u).",
                                          typeWord, word.c_str(), name.c_str(), value, RT_INPUTS_SIZE_LIMIT);
      return false;
    }
    auto* items = cfg->getFlatItems();
    if (items == nullptr || !items->setItem(item, value)) {
      if (traceEnabled(TraceType::TRACE_ERROR)) {
        DebugTrace::doTrace(TraceType::TRACE_ERROR, RT_INPUTS_TRACE_FILE, __func__, __LINE__, "Invalid item %u selected",
                            static_cast<unsigned>(item));
      }
      return false;
    }
    return true;
  }

  static MetaDataInfo describedInfo() {
    MetaDataInfo info;
    info.description = "configuration of real-time inputs";
    info.bfbsPath = "rtInputsCfg.bfbs";
    return info;
  }
  static void objectWords(const std::string& address, std::string& word, std::string& name) {
    ObjectType type = ObjectType::Undefined;
    ProviderHelper::getObjectType(address, type);
    word = type == ObjectType::Axis ? "Axis" : type == ObjectType::Kinematics ? "Kinematics" : "system";
    if (!ProviderHelper::getObjectName(address, name)) name.clear();
  }
};

}  // namespace motion::core::provider_new
