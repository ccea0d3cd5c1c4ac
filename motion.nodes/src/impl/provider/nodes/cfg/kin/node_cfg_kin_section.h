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

template <typename Derived, typename TableT>
class NodeCfgKinSection : public NodeCfgFb<cfg::IKinCfg> {
 public:
  using Table = TableT;
  using NodeCfgFb<cfg::IKinCfg>::NodeCfgFb;

  DlResult readCfg(const std::string& address, Variant& value, const Variant* request, cfg::IKinCfg* cfg,
                   const ResponseCallback& callback) override {
    const Table* requested = nullptr;
    if (request != nullptr && self().readsRequest()) {
      requested = verifiedCfgTable<Table>(request);
      if (requested == nullptr) {
        return kinFail(callback, comm::datalayer::DL_TYPE_MISMATCH, self().requestError(address));
      }
    }
    flatbuffers::FlatBufferBuilder builder(CFG_FB_BUILDER_SIZE);
    builder.ForceDefaults(self().forceDefaults());
    flatbuffers::Offset<Table> table;
    const DlResult built = self().buildRead(address, builder, cfg, requested, table, callback);
    if (built.isFailed()) return built;
    builder.Finish(table);
    setFlatbuffersValue(value, builder);
    return comm::datalayer::DL_OK;
  }

  DlResult writeCfg(const std::string& address, const Variant* data, cfg::IKinCfg* cfg,
                    const ResponseCallback& callback) override {
    const Table* table = verifiedCfgTable<Table>(data);
    if (table == nullptr) {
      const DlResult failed = kinFail(callback, comm::datalayer::DL_TYPE_MISMATCH, self().dataError(address));
      return self().dataErrorResult(failed);
    }
    return self().extractFB(address, table, cfg, callback);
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
