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

class NodeCfgSysPcsGroup : public NodeCfgSysGroup<PcsGroupTraits> {
 public:
  using NodeCfgSysGroup<PcsGroupTraits>::NodeCfgSysGroup;
};

extern template class NodeCfgSysGroup<PcsGroupTraits>;

}  // namespace motion::core::provider_new
