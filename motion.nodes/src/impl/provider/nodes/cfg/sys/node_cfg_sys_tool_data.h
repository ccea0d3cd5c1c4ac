#pragma once
// motion/cfg/functions/tool-data: the folder of the tool data sets and
// groups, and the converters of all of them as one table.

#include "provider/nodes/cfg/sys/node_cfg_sys_collection.h"
#include "sysCfgToolDataAll_generated.h"

namespace motion::core::provider_new {

class NodeCfgSysToolData : public NodeCfgBase {
 public:
  explicit NodeCfgSysToolData(IProviderMgr* providerMgr);

  void onMetadata(const std::string& address, const ResponseCallback& callback) override;

  static flatbuffers::Offset<motion::core::fbtypes::SysCfgToolDataAll> buildFB(
      flatbuffers::FlatBufferBuilder& builder, cfg::ISysCfg* config);
  static DlResult extractFB(const motion::core::fbtypes::SysCfgToolDataAll* value, cfg::ISysCfg* config,
                            const ResponseCallback& callback);
};

}  // namespace motion::core::provider_new
