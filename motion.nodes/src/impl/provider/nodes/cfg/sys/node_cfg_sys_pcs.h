#pragma once
// motion/cfg/coord-systems/pcs: the folder of the PCS sets and groups, and
// the converters of all of them as one table.

#include "provider/nodes/cfg/sys/node_cfg_sys_collection.h"
#include "sysCfgPcsAll_generated.h"

namespace motion::core::provider_new {

class NodeCfgSysPcs : public NodeCfgBase {
 public:
  explicit NodeCfgSysPcs(IProviderMgr* providerMgr);

  void onMetadata(const std::string& address, const ResponseCallback& callback) override;

  static flatbuffers::Offset<motion::core::fbtypes::SysCfgPcsAll> buildFB(flatbuffers::FlatBufferBuilder& builder,
                                                                          cfg::ISysCfg* config);
  static DlResult extractFB(const motion::core::fbtypes::SysCfgPcsAll* value, cfg::ISysCfg* config,
                            const ResponseCallback& callback);
};

}  // namespace motion::core::provider_new
