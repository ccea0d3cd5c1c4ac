#pragma once
// The real-time input array sizes of an axis or a kinematics (double and
// int64, each at most 1000): the one template behind
// motion/axs/*/cfg/realtime-inputs and motion/kin/*/cfg/realtime-inputs.

#include "provider/nodes/cfg/templates/node_cfg_rt_inputs.h"

namespace motion::core::provider_new {

template <typename CfgT, typename ItemT>
class NodeCfgRTInputs : public NodeCfgFb<CfgT> {
  using Table = motion::core::fbtypes::RTInputsCfg;
  using Item = ItemT;
  using Variant = comm::datalayer::Variant;
  using DlResult = comm::datalayer::DlResult;
  using ResponseCallback = comm::datalayer::IProviderNode::ResponseCallback;

 public:
  explicit NodeCfgRTInputs(IProviderMgr* providerMgr) : NodeCfgFb<CfgT>(providerMgr) {
    this->m_metaDataInfo = variableInfo(describedInfo());
  }

  DlResult readCfg(const std::string& address, Variant& value, const Variant* request, CfgT* cfg,
                   const ResponseCallback& callback) override {
    if (request != nullptr && verifiedCfgTable<Table>(request) == nullptr) {
      answer(address, comm::datalayer::DL_TYPE_MISMATCH, callback,
             "Invalid configuration request data for real-time inputs of %s %s.");
      return comm::datalayer::DL_FAILED;
    }
    flatbuffers::FlatBufferBuilder builder(CFG_FB_BUILDER_SIZE);
    builder.ForceDefaults(true);
    flatbuffers::Offset<Table> table;
    buildFB(address, builder, cfg, nullptr, table, callback);
    builder.Finish(table);
    setFlatbuffersValue(value, builder);
    return comm::datalayer::DL_OK;
  }

  DlResult writeCfg(const std::string& address, const Variant* data, CfgT* cfg,
                    const ResponseCallback& callback) override {
    const Table* table = verifiedCfgTable<Table>(data);
    if (table == nullptr) {
      answer(address, comm::datalayer::DL_TYPE_MISMATCH, callback,
             "Invalid configuration data for real-time inputs of %s %s.");
      return comm::datalayer::DL_FAILED;
    }
    return extractFB(address, table, cfg, callback);
  }

  DlResult buildFB(const std::string&, flatbuffers::FlatBufferBuilder& builder, CfgT* cfg, const Table*,
                   flatbuffers::Offset<Table>& out, const ResponseCallback&) {
    const auto& items = cfg->getFlatItems();
    motion::core::fbtypes::RTInputsCfgBuilder table(builder);
    table.add_int64_array_size(items.template getItem<std::uint32_t>(Item::RT_INPUTS_INT64_SIZE));
    table.add_double_array_size(items.template getItem<std::uint32_t>(Item::RT_INPUTS_DOUBLE_SIZE));
    out = table.Finish();
    return comm::datalayer::DL_OK;
  }

  // Each size on its own: a refused one leaves the other applied.
  DlResult extractFB(const std::string& address, const Table* table, CfgT* cfg,
                     const ResponseCallback& callback) {
    const bool ok1 = setSize(address, cfg, Item::RT_INPUTS_DOUBLE_SIZE, table->double_array_size(), "double", callback);
    const bool ok2 = setSize(address, cfg, Item::RT_INPUTS_INT64_SIZE, table->int64_array_size(), "int64", callback);
    return ok1 && ok2 ? comm::datalayer::DL_OK : comm::datalayer::DL_FAILED;
  }

 private:
  bool setSize(const std::string& address, CfgT* cfg, Item item, std::uint32_t value, const char* typeWord,
               const ResponseCallback& callback) {
    if (value > RT_INPUTS_SIZE_LIMIT) {
      std::string word, name;
      objectWords(address, word, name);
      ProviderHelper::sendDlErrorResponse(callback, comm::datalayer::DL_INVALID_VALUE,
                                          ProviderHelper::getConfigMainDiag(address), DETAIL_DIAG_DEFAULT,
                                          "Array size for type %s too great for %s %s (received: %u; limit: %u).",
                                          typeWord, word.c_str(), name.c_str(), value, RT_INPUTS_SIZE_LIMIT);
      return false;
    }
    return cfg->getFlatItems().setItem(item, value);
  }
  void answer(const std::string& address, DlResult result, const ResponseCallback& callback, const char* format) {
    std::string word, name;
    objectWords(address, word, name);
    ProviderHelper::sendDlErrorResponse(callback, result, ProviderHelper::getConfigMainDiag(address),
                                        DETAIL_DIAG_DEFAULT, format, word.c_str(), name.c_str());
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
