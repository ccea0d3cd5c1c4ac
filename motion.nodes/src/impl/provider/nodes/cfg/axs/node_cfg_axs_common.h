#pragma once
// Small helpers the axis section nodes share: field presence in a table,
// the answers with the axis configuration codes, and the calls into the
// extension configuration manager.

#include <cstdarg>

#include <flatbuffers/flatbuffers.h>

#include "motion/core/cfg/ext_cfg_mgr.h"
#include "motion/core/cfg/i_axs_cfg.h"
#include "motion/core/i_system.h"
#include "motion/core/provider_new/ext_dep_mgr.h"
#include "motion/core/provider_new/provider_helper.h"
#include "provider/nodes/cfg/templates/node_cfg_fb.h"

namespace motion::core::provider_new {

template <typename Table>
[[gnu::visibility("hidden")]] bool hasField(const Table* table, flatbuffers::voffset_t field) {
  return table != nullptr && reinterpret_cast<const flatbuffers::Table*>(table)->CheckField(field);
}

// DL_FAILED after the answer, as the frame expects of a section.
// C variadic, so that the compiler checks every call's format.
[[gnu::visibility("hidden")]] __attribute__((format(printf, 3, 4))) inline comm::datalayer::DlResult axsFail(
    const NodeBase::ResponseCallback& callback, comm::datalayer::DlResult result, const char* format, ...) {
  va_list args;
  va_start(args, format);
  ProviderHelper::sendDlErrorResponseV(callback, result, MAIN_DIAG_AXS_CFG, DETAIL_DIAG_DEFAULT, format, args);
  va_end(args);
  return comm::datalayer::DL_FAILED;
}

inline cfg::IExtCfgMgr* extCfgMgr() {
  ISystem* system = ExtDepMgr::getInstance()->getMotionSystem();
  return system != nullptr ? system->getExtCfgMgr() : nullptr;
}

// The extension's part of a composed table, around the node's own fields.
struct AxsExtFields {
  cfg::ExtCfgOffsets offsets;
  bool active = false;

  comm::datalayer::DlResult build(const std::string& address, const char* pattern,
                                  flatbuffers::FlatBufferBuilder& builder, const void* request, cfg::IAxsCfg* cfg,
                                  const NodeBase::ResponseCallback& callback) {
    cfg::IExtCfgMgr* mgr = extCfgMgr();
    if (mgr == nullptr) return comm::datalayer::DL_OK;
    active = true;
    return mgr->buildSubFBSFromCfg(address, pattern, builder, request, offsets, cfg->getExtCfg(), callback);
  }
  template <typename TableBuilder>
  comm::datalayer::DlResult add(TableBuilder& table, const NodeBase::ResponseCallback& callback) {
    if (!active) return comm::datalayer::DL_OK;
    cfg::IExtCfgMgr* mgr = extCfgMgr();
    if (mgr == nullptr) return comm::datalayer::DL_OK;
    const comm::datalayer::DlResult added = mgr->addSubFBSToMainFBS(&table, offsets);
    if (static_cast<int32_t>(added) < 0) {
      return axsFail(callback, comm::datalayer::DL_SUBMODULE_FAILURE, "Can't create AxsCoupling FBS. Result: 0x0%x.",
                     static_cast<unsigned>(static_cast<uint32_t>(added)));
    }
    return comm::datalayer::DL_OK;
  }
  static comm::datalayer::DlResult extract(const std::string& address, const char* pattern, const void* table,
                                           cfg::IAxsCfg* cfg, const NodeBase::ResponseCallback& callback) {
    cfg::IExtCfgMgr* mgr = extCfgMgr();
    if (mgr == nullptr) return comm::datalayer::DL_OK;
    return mgr->extractSubFBS(address, pattern, table, cfg->getExtCfg(), callback);
  }
};

}  // namespace motion::core::provider_new
