/*
 * Declares the tool data group node and the traits that fit the generic group code to it. The
 * traits are resolved at compile time, so their member names and signatures form a contract with
 * GroupNode: renaming one breaks the template's instantiation and not this header.
 */
#pragma once
// motion/cfg/functions/tool-data/groups/*: the tool data groups.

#include "provider/nodes/cfg/sys/node_cfg_sys_group.h"
#include "sysCfgToolDataGroup_generated.h"

namespace motion::core::provider_new {

struct ToolDataGroupTraits {
  using Table = motion::core::fbtypes::SysCfgToolDataGroup;
  using Builder = motion::core::fbtypes::SysCfgToolDataGroupBuilder;
  using Part = cfg::IToolData;
  // COLLECTION starts at the root "motion", whereas PREFIX starts with the slash after it and ends
  // with one. In "motion/cfg/functions/tool-data/groups/g1" the name "g1" is what follows PREFIX.
  static constexpr const char* COLLECTION = "motion/cfg/functions/tool-data/groups";
  static constexpr const char* PREFIX = "/cfg/functions/tool-data/groups/";
  static constexpr const char* DESCRIPTION = "Tool data correction group";
  static constexpr const char* BFBS = "sysCfgToolDataGroup.bfbs";
  // Needs exactly one string argument for its %s, unlike the texts that follow.
  static constexpr const char* NO_SUCH_GROUP = "Tool data group '%s' does not exist.";
  static constexpr const char* NOT_FOUND = "Tool data group not found.";
  static constexpr const char* REQUIRED = "Tool data group or set name required.";
  static constexpr const char* USELESS = "Tool data data useless or inconsistent";

  // Returns a pointer, while the calls below take a reference, so the caller has to dereference
  // it. The part stays owned by the configuration.
  static Part* part(cfg::ISysCfg& c) { return c.getToolDataInterface(); }
  // For add, get, set and remove, false means the configuration refused the call; get hands its
  // members back through s.
  static bool add(Part& p, const std::string& n, const std::vector<std::string>& s) { return p.addToolDataGroup(n, s); }
  static bool get(Part& p, const std::string& n, std::vector<std::string>& s) { return p.getToolDataGroup(n, s); }
  static bool set(Part& p, const std::string& n, const std::vector<std::string>& s) { return p.setToolDataGroup(n, s); }
  static bool remove(Part& p, const std::string& n) { return p.removeToolDataGroup(n); }
  static std::vector<std::string> names(Part& p) { return p.getToolDataGroupNames(); }
};

class NodeCfgSysToolDataGroup : public NodeCfgFb<cfg::ISysCfg> {
 public:
  using Table = ToolDataGroupTraits::Table;

  explicit NodeCfgSysToolDataGroup(IProviderMgr* providerMgr);

  // This and the extractor are static because NodeCfgSysToolData uses the class as a template
  // argument, without an object.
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
