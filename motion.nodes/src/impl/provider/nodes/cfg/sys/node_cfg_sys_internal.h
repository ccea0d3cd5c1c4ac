#pragma once
// motion/cfg/internal: the internal settings of the motion system. Their
// items live in the kernel's flat-item store; a write sets every item of
// the table, an absent field taking its table default.

#include "provider/nodes/cfg/sys/node_cfg_sys_common.h"
#include "sysCfgInternal_generated.h"

namespace motion::core::provider_new {

class NodeCfgSysInternal : public NodeCfgFb<cfg::SysCfgFlatItems> {
 public:
  using Table = motion::core::fbtypes::SysCfgInternal;

  explicit NodeCfgSysInternal(IProviderMgr* providerMgr);

  DlResult readCfg(const std::string& address, Variant& out, const Variant* request, cfg::SysCfgFlatItems* items,
                   const ResponseCallback& callback) override;
  DlResult writeCfg(const std::string& address, const Variant* data, cfg::SysCfgFlatItems* items,
                    const ResponseCallback& callback) override;
  DlResult buildFB(const std::string& address, flatbuffers::FlatBufferBuilder& builder,
                   const cfg::SysCfgFlatItems* items, const Table* request, flatbuffers::Offset<Table>& offset);
  DlResult extractFB(const std::string& address, const Table* table, cfg::SysCfgFlatItems* items,
                     const ResponseCallback& callback);
};

}  // namespace motion::core::provider_new
