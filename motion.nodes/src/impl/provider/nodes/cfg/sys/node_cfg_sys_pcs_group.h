#pragma once
// motion/cfg/coord-systems/pcs/groups/*: the PCS groups.

#include "provider/nodes/cfg/sys/node_cfg_sys_group.h"
#include "sysCfgPcsGroup_generated.h"

namespace motion::core::provider_new {

struct PcsGroupTraits {
  using Table = motion::core::fbtypes::SysCfgPcsGroup;
  using Builder = motion::core::fbtypes::SysCfgPcsGroupBuilder;
  using Part = cfg::IPcs;
  static constexpr const char* COLLECTION = "motion/cfg/coord-systems/pcs/groups";
  static constexpr const char* PREFIX = "/cfg/coord-systems/pcs/groups/";
  static constexpr const char* DESCRIPTION = "Product coordinate system (PCS) group";
  static constexpr const char* BFBS = "sysCfgPcsGroup.bfbs";
  static constexpr const char* NO_SUCH_GROUP = "Pcs group '%s' does not exist.";
  static constexpr const char* NOT_FOUND = "Pcs group not found.";
  static constexpr const char* REQUIRED = "Pcs group or set name required.";
  static constexpr const char* USELESS = "Pcs data useless or inconsistent";

  static Part* part(cfg::ISysCfg& c) { return c.getPcsInterface(); }
  static bool add(Part& p, const std::string& n, const std::vector<std::string>& s) { return p.addPCSGroup(n, s); }
  static bool get(Part& p, const std::string& n, std::vector<std::string>& s) { return p.getPCSGroup(n, s); }
  static bool set(Part& p, const std::string& n, const std::vector<std::string>& s) { return p.setPCSGroup(n, s); }
  static bool remove(Part& p, const std::string& n) { return p.removePCSGroup(n); }
  static std::vector<std::string> names(Part& p) { return p.getPCSGroupNames(); }
};

class NodeCfgSysPcsGroup : public NodeCfgFb<cfg::ISysCfg> {
 public:
  using Table = PcsGroupTraits::Table;

  explicit NodeCfgSysPcsGroup(IProviderMgr* providerMgr);

  static flatbuffers::Offset<Table> generateFlatbufferData(flatbuffers::FlatBufferBuilder& builder,
                                                           const std::string& name,
                                                           const std::vector<std::string>& sets);
  static DlResult extractFlatbufferData(const Table* table, std::string& name, std::vector<std::string>& sets,
                                        const ResponseCallback& callback);

  void onCreate(const std::string& address, const Variant* data, const ResponseCallback& callback) override;
  void onRemove(const std::string& address, const ResponseCallback& callback) override;
  void onBrowse(const std::string& address, const ResponseCallback& callback) override;
  void onMetadata(const std::string& address, const ResponseCallback& callback) override;
  DlResult readCfg(const std::string& address, Variant& out, const Variant* in, cfg::ISysCfg* config,
                   const ResponseCallback& callback) override;
  DlResult writeCfg(const std::string& address, const Variant* data, cfg::ISysCfg* config,
                    const ResponseCallback& callback) override;
};

}  // namespace motion::core::provider_new
