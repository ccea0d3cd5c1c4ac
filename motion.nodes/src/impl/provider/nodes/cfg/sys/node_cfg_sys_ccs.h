#pragma once
// motion/cfg/coord-systems/ccs: the folder of the camera coordinate-system
// sets, and the converters of all of them as one table.

#include "provider/nodes/cfg/sys/node_cfg_sys_collection.h"
#include "sysCfgCcsAll_generated.h"

namespace motion::core::provider_new {

class NodeCfgSysCcs : public NodeCfgBase {
 public:
  explicit NodeCfgSysCcs(IProviderMgr* providerMgr);

  void onMetadata(const std::string& address, const ResponseCallback& callback) override;

  static flatbuffers::Offset<motion::core::fbtypes::SysCfgCcsAll> buildFB(flatbuffers::FlatBufferBuilder& builder,
                                                                          cfg::ISysCfg* config);
  static DlResult extractFB(const motion::core::fbtypes::SysCfgCcsAll* value, cfg::ISysCfg* config,
                            const ResponseCallback& callback);
};

}  // namespace motion::core::provider_new
