#pragma once
// motion/cfg/coord-systems/belt-cs: the folder of the belt coordinate-system
// sets, and the converters of all of them as one table.

#include "provider/nodes/cfg/sys/node_cfg_sys_collection.h"
#include "sysCfgBeltCsAll_generated.h"

namespace motion::core::provider_new {

class NodeCfgSysBeltCs : public NodeCfgBase {
 public:
  explicit NodeCfgSysBeltCs(IProviderMgr* providerMgr);

  void onMetadata(const std::string& address, const ResponseCallback& callback) override;

  static flatbuffers::Offset<motion::core::fbtypes::SysCfgBeltCsAll> buildFB(flatbuffers::FlatBufferBuilder& builder,
                                                                          cfg::ISysCfg* config);
  static DlResult extractFB(const motion::core::fbtypes::SysCfgBeltCsAll* value, cfg::ISysCfg* config,
                            const ResponseCallback& callback);
};

}  // namespace motion::core::provider_new
