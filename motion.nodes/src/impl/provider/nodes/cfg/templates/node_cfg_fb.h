#pragma once
// The frame of every configuration section node whose value is one
// FlatBuffers table: it finds the configuration interface I of the
// addressed object, lets the section build or apply the table and sends
// exactly one answer per request.

#include <optional>
#include <utility>

#include <flatbuffers/flatbuffers.h>

#include "motion/core/debug_trace.h"
#include "provider/nodes/cfg/templates/node_cfg_common.h"

namespace motion::core::provider_new {

// Tables from clients are verified as the node's root table before any
// field is read.
inline constexpr std::size_t CFG_FB_MIN_SIZE = 12;
inline constexpr flatbuffers::uoffset_t CFG_FB_MAX_DEPTH = 64;
inline constexpr flatbuffers::uoffset_t CFG_FB_MAX_TABLES = 1000000;
inline constexpr std::size_t CFG_FB_BUILDER_SIZE = 1024;

template <typename Table>
[[gnu::visibility("hidden")]] const Table* verifiedCfgTable(const comm::datalayer::Variant* data) {
  if (data == nullptr || data->getType() != comm::datalayer::VariantType::FLATBUFFERS ||
      data->getSize() < CFG_FB_MIN_SIZE || data->getData() == nullptr) {
    return nullptr;
  }
  const auto* bytes = static_cast<const std::uint8_t*>(data->getData());
  flatbuffers::Verifier verifier(bytes, data->getSize(), CFG_FB_MAX_DEPTH, CFG_FB_MAX_TABLES);
  if (!verifier.VerifyBuffer<Table>(nullptr)) return nullptr;
  return flatbuffers::GetRoot<Table>(bytes);
}

// A builder for answer tables: 1024 bytes to start, defaults written.
inline flatbuffers::FlatBufferBuilder cfgBuilder() {
  flatbuffers::FlatBufferBuilder builder(CFG_FB_BUILDER_SIZE);
  builder.ForceDefaults(true);
  return builder;
}

inline void setFlatbuffersValue(comm::datalayer::Variant& value, const flatbuffers::FlatBufferBuilder& builder) {
  value.setFlatbuffers(builder.GetBufferPointer(), builder.GetSize());
}

template <typename I>
class NodeCfgFb : public NodeCfgBase {
 public:
  // The section's constructor fills the node's metadata.
  explicit NodeCfgFb(IProviderMgr* providerMgr) : NodeCfgBase(providerMgr) {}

  // DL_FAILED: the section has answered. Other failures are answered by
  // the frame.
  virtual DlResult readCfg(const std::string& address, Variant& value, const Variant* request, I* cfg,
                           const ResponseCallback& callback) = 0;
  // Reports go through the given callback; the frame relays the first.
  virtual DlResult writeCfg(const std::string& address, const Variant* data, I* cfg,
                            const ResponseCallback& callback) = 0;

  void onRead(const std::string& address, const Variant* request, const ResponseCallback& callback) override {
    I* cfg = nullptr;
    if (!resolve(address, cfg, callback)) return;
    Variant value;
    const DlResult result = readCfg(address, value, request, cfg, callback);
    if (static_cast<int32_t>(result) >= 0) {
      callback(result, &value);
    } else if (result != static_cast<uint32_t>(comm::datalayer::DL_FAILED)) {
      ProviderHelper::sendDlErrorResponse(callback, result, MAIN_DIAG_SYS_CFG, DETAIL_DIAG_DEFAULT,
                                          "Can not read configuration");
    }
  }

  void onWrite(const std::string& address, const Variant* data, const ResponseCallback& callback) override {
    if (data == nullptr) {
      ProviderHelper::sendDlErrorResponse(callback, comm::datalayer::DL_INVALID_HANDLE, MAIN_DIAG_SYS_CFG,
                                          DETAIL_DIAG_DEFAULT, "Invalid data");
      return;
    }
    I* cfg = nullptr;
    if (!resolve(address, cfg, callback)) return;
    // The first report wins and later ones are dropped; its value is
    // copied before the section's objects go away.
    std::optional<std::pair<DlResult, Variant>> first;
    const ResponseCallback collect = [&first](DlResult r, const Variant* v) {
      if (!first) first.emplace(r, v != nullptr ? *v : Variant());
    };
    const DlResult result = writeCfg(address, data, cfg, collect);
    if (first) {
      callback(first->first, &first->second);
    } else if (static_cast<int32_t>(result) >= 0) {
      callback(result, nullptr);
    } else {
      ProviderHelper::sendDlErrorResponse(callback, result, MAIN_DIAG_SYS_CFG, DETAIL_DIAG_DEFAULT,
                                          "Can not write configuration");
    }
  }

  void onMetadata(const std::string& address, const ResponseCallback& callback) override {
    std::string type;
    if (!createTypeString(address, type, callback, true)) return;
    ProviderHelper::createMetaData3(address, type, m_metaDataInfo, callback, "", true);
  }

 protected:
  bool resolve(const std::string& address, I*& cfg, const ResponseCallback& callback) {
    DlResult result = getObjectCfg(address, cfg);
    if (static_cast<int32_t>(result) < 0 || cfg == nullptr) {
      if (static_cast<int32_t>(result) >= 0) result = comm::datalayer::DL_INVALID_HANDLE;
      ProviderHelper::sendDlErrorResponse(callback, result, MAIN_DIAG_SYS_CFG, DETAIL_DIAG_DEFAULT,
                                          "Object not found");
      return false;
    }
    return true;
  }
};

}  // namespace motion::core::provider_new
