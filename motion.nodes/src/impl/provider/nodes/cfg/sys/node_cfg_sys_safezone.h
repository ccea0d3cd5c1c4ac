#pragma once
// motion/cfg/safe-areas/*: one safe zone or work area per address as a
// table; creates zones by name and lists their names. Its converters also
// serve the node of all zones.

#include "provider/nodes/cfg/sys/node_cfg_sys_common.h"
#include "sysCfgSafeArea_generated.h"

namespace motion::core::provider_new {

class NodeCfgSysSafeZone : public NodeCfgFb<cfg::ISysCfg> {
 public:
  using Table = motion::core::fbtypes::SysCfgSafeArea;

  explicit NodeCfgSysSafeZone(IProviderMgr* providerMgr);

  // Every entry 0 to 1 metre and inactive, MCS, a safe zone.
  static DlResult buildFB(flatbuffers::FlatBufferBuilder& builder, const std::string& name,
                          const cfg::ISafeZones* zones, const ResponseCallback& callback,
                          flatbuffers::Offset<Table>& offset);
  static DlResult extractFB(const Table* table, cfg::SafeZone& zone, std::string& name,
                            const ResponseCallback& callback);
  static DlResult extractBox(const Table* table, cfg::SafeZone& zone, const std::string& name,
                             const ResponseCallback& callback);
  DlResult checkFbFieldsWrite(const Table* table, const ResponseCallback& callback);

  void onCreate(const std::string& address, const Variant* data, const ResponseCallback& callback) override;
  void onRemove(const std::string& address, const ResponseCallback& callback) override;
  void onBrowse(const std::string& address, const ResponseCallback& callback) override;
  DlResult readCfg(const std::string& address, Variant& out, const Variant* in, cfg::ISysCfg* config,
                   const ResponseCallback& callback) override;
  DlResult writeCfg(const std::string& address, const Variant* data, cfg::ISysCfg* config,
                    const ResponseCallback& callback) override;
  void onMetadata(const std::string& address, const ResponseCallback& callback) override;
  TypeInformation getTypeInformation() const override;
};

namespace sys_cfg {
// The record every zone built here starts from.
[[gnu::visibility("hidden")]] cfg::SafeZone defaultSafeZone();
}  // namespace sys_cfg

}  // namespace motion::core::provider_new
