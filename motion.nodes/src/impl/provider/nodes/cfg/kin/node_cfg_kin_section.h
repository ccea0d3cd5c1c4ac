#pragma once
// The frame of a kinematics section: one table type, read with an
// optional request table of the same type, written as a verified table.
// The section supplies buildFB and extractFB, which the composite nodes
// call as well, and the texts of its two verification failures.

#include <string>

#include "motion/core/cfg/i_kin_cfg.h"
#include "provider/nodes/cfg/templates/node_cfg_fb.h"

namespace motion::core::provider_new {

inline MetaDataInfo kinSectionInfo(const char* description, const char* bfbs) {
  MetaDataInfo info;
  info.description = description;
  info.bfbsPath = bfbs;
  return info;
}

inline std::string kinNameOf(const std::string& address) {
  std::string name;
  if (!ProviderHelper::getKinName(address, name)) name.clear();
  return name;
}

// Answers a kinematics section's own failure; always DL_FAILED.
inline comm::datalayer::DlResult kinFail(const NodeBase::ResponseCallback& callback,
                                         comm::datalayer::DlResult result, const std::string& text) {
  ProviderHelper::sendDlErrorResponse(callback, result, MAIN_DIAG_KIN_CFG, DETAIL_DIAG_DEFAULT, "%s", text.c_str());
  return comm::datalayer::DL_FAILED;
}

// Whether a field is in a table; generated tables hide their base.
template <typename T>
bool hasField(const T* table, flatbuffers::voffset_t field) {
  return reinterpret_cast<const flatbuffers::Table*>(table)->GetOptionalFieldOffset(field) != 0;
}

// A kinematics section's read: the optional request verified as its table
// (when the section looks at one), the table built and finished.
template <typename Table, typename Build>
[[gnu::visibility("hidden")]] comm::datalayer::DlResult readKinTable(comm::datalayer::Variant& value, const comm::datalayer::Variant* request,
                                       const NodeBase::ResponseCallback& callback, bool readsRequest,
                                       bool forceDefaults, const std::string& requestError, Build&& build) {
  const Table* requested = nullptr;
  if (request != nullptr && readsRequest) {
    requested = verifiedCfgTable<Table>(request);
    if (requested == nullptr) return kinFail(callback, comm::datalayer::DL_TYPE_MISMATCH, requestError);
  }
  flatbuffers::FlatBufferBuilder builder(CFG_FB_BUILDER_SIZE);
  builder.ForceDefaults(forceDefaults);
  flatbuffers::Offset<Table> table;
  const comm::datalayer::DlResult built = build(builder, requested, table);
  if (static_cast<int32_t>(built) < 0) return built;
  builder.Finish(table);
  setFlatbuffersValue(value, builder);
  return comm::datalayer::DL_OK;
}

// A kinematics section's write: the data verified as its table, then applied.
template <typename Table, typename Extract>
[[gnu::visibility("hidden")]] comm::datalayer::DlResult writeKinTable(const comm::datalayer::Variant* data, const NodeBase::ResponseCallback& callback,
                                        const std::string& dataError, comm::datalayer::DlResult refused,
                                        Extract&& extract) {
  const Table* table = verifiedCfgTable<Table>(data);
  if (table == nullptr) {
    kinFail(callback, comm::datalayer::DL_TYPE_MISMATCH, dataError);
    return refused;
  }
  return extract(table);
}

template <typename Derived, typename TableT>
class NodeCfgKinSection : public NodeCfgFb<cfg::IKinCfg> {
 public:
  using Table = TableT;
  using NodeCfgFb<cfg::IKinCfg>::NodeCfgFb;

  DlResult readCfg(const std::string& address, Variant& value, const Variant* request, cfg::IKinCfg* cfg,
                   const ResponseCallback& callback) override {
    return readKinTable<Table>(value, request, callback, self().readsRequest(), self().forceDefaults(),
                               self().requestError(address),
                               [&](flatbuffers::FlatBufferBuilder& builder, const Table* requested,
                                   flatbuffers::Offset<Table>& out) {
                                 return self().buildRead(address, builder, cfg, requested, out, callback);
                               });
  }

  DlResult writeCfg(const std::string& address, const Variant* data, cfg::IKinCfg* cfg,
                    const ResponseCallback& callback) override {
    return writeKinTable<Table>(data, callback, self().dataError(address),
                                self().dataErrorResult(comm::datalayer::DL_FAILED),
                                [&](const Table* table) { return self().extractFB(address, table, cfg, callback); });
  }

  // Defaults of the frame; a section hides what differs.
  DlResult buildRead(const std::string& address, flatbuffers::FlatBufferBuilder& builder, cfg::IKinCfg* cfg,
                     const Table* request, flatbuffers::Offset<Table>& out, const ResponseCallback& callback) {
    return self().buildFB(address, builder, cfg, request, out, callback);
  }
  bool forceDefaults() const { return true; }
  bool readsRequest() const { return true; }
  DlResult dataErrorResult(DlResult failed) const { return failed; }

 private:
  Derived& self() { return static_cast<Derived&>(*this); }
};

}  // namespace motion::core::provider_new
