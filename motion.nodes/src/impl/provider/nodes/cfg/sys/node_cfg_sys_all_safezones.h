#pragma once
// motion/cfg/safe-areas: every safe zone and work area read and written as
// one table.

#include "provider/nodes/cfg/sys/node_cfg_sys_common.h"
#include "sysCfgSafeAreaAll_generated.h"

namespace motion::core::provider_new {

class NodeCfgSysAllSafeZones : public NodeCfgBase {
 public:
  using Table = motion::core::fbtypes::SysCfgSafeAreaAll;

  explicit NodeCfgSysAllSafeZones(IProviderMgr* providerMgr);

  static DlResult buildFB(flatbuffers::FlatBufferBuilder& builder, const cfg::ISafeZones* zones,
                          const ResponseCallback& callback, flatbuffers::Offset<Table>& offset);
  // Should an element be refused, the zones held before are put back.
  static DlResult extractFB(const Table* value, cfg::ISafeZones* zones, const ResponseCallback& callback);

  void onRead(const std::string& address, const Variant* data, const ResponseCallback& callback) override;
  void onWrite(const std::string& address, const Variant* data, const ResponseCallback& callback) override;
  void onMetadata(const std::string& address, const ResponseCallback& callback) override;
};

}  // namespace motion::core::provider_new
