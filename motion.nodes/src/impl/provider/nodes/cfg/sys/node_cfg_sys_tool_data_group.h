#pragma once
// motion/cfg/functions/tool-data/groups/*: the tool data groups.

#include "provider/nodes/cfg/sys/node_cfg_sys_group.h"
#include "sysCfgToolDataGroup_generated.h"

namespace motion::core::provider_new {

struct ToolDataGroupTraits {
  using Table = motion::core::fbtypes::SysCfgToolDataGroup;
  using Builder = motion::core::fbtypes::SysCfgToolDataGroupBuilder;
  using Part = cfg::IToolData;
  static constexpr const char* COLLECTION = "motion/cfg/functions/tool-data/groups";
  static constexpr const char* PREFIX = "/cfg/functions/tool-data/groups/";
  static constexpr const char* DESCRIPTION = "Tool data correction group";
  static constexpr const char* BFBS = "sysCfgToolDataGroup.bfbs";
  static constexpr const char* NO_SUCH_GROUP = "Tool data group '%s' does not exist.";
  static constexpr const char* NOT_FOUND = "Tool data group not found.";
  static constexpr const char* REQUIRED = "Tool data group or set name required.";
  static constexpr const char* USELESS = "Tool data data useless or inconsistent";

  static Part* part(cfg::ISysCfg& c) { return c.getToolDataInterface(); }
  static bool add(Part& p, const std::string& n, const std::vector<std::string>& s) { return p.addToolDataGroup(n, s); }
  static bool get(Part& p, const std::string& n, std::vector<std::string>& s) { return p.getToolDataGroup(n, s); }
  static bool set(Part& p, const std::string& n, const std::vector<std::string>& s) { return p.setToolDataGroup(n, s); }
  static bool remove(Part& p, const std::string& n) { return p.removeToolDataGroup(n); }
  static std::vector<std::string> names(Part& p) { return p.getToolDataGroupNames(); }
};

class NodeCfgSysToolDataGroup : public NodeCfgSysGroup<ToolDataGroupTraits> {
 public:
  using NodeCfgSysGroup<ToolDataGroupTraits>::NodeCfgSysGroup;
};

extern template class NodeCfgSysGroup<ToolDataGroupTraits>;

}  // namespace motion::core::provider_new
