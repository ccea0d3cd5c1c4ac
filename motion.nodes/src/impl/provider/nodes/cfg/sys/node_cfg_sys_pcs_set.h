#pragma once
// motion/cfg/coord-systems/pcs/sets/*: the product coordinate system sets,
// each with its relative-to-PCS flag.

#include "provider/nodes/cfg/sys/node_cfg_sys_cs_set.h"
#include "sysCfgPcsSet_generated.h"

namespace motion::core::provider_new {

struct PcsSetTraits {
  using Table = motion::core::fbtypes::SysCfgPcsSet;
  using Builder = motion::core::fbtypes::SysCfgPcsSetBuilder;
  using Record = cfg::PCSSet;
  using Entry = cfg::PCSEntry;
  using Part = cfg::IPcs;
  static constexpr bool HAS_RELATIVE = true;
  static constexpr const char* COLLECTION = "motion/cfg/coord-systems/pcs/sets";
  static constexpr const char* PREFIX = "/cfg/coord-systems/pcs/sets/";
  static constexpr const char* DESCRIPTION = "configuration of product coordinate system (PCS) set";
  static constexpr const char* BFBS = "sysCfgPcsSet.bfbs";
  static constexpr const char* WORD = "PCS";
  static constexpr const char* NAME_MISSING = "Pcs set name missing.";
  static constexpr const char* USELESS = "Pcs data useless or inconsistent";
  static constexpr const char* INVALID_SET = "Pcs set %s is unkown or invalid set data found";
  static constexpr const char* NOT_FOUND = "Pcs set '%s' not found.";
  static constexpr const char* WRITE_ERROR = "Error while writing PCS data.";

  static Part* part(cfg::ISysCfg& c) { return c.getPcsInterface(); }
  static bool add(Part& p, const std::string& n, const Record& r) { return p.addPCSSet(n, r); }
  static bool get(Part& p, const std::string& n, Record& r) { return p.getPCSSet(n, r); }
  static bool set(Part& p, const std::string& n, const Record& r) { return p.setPCSSet(n, r); }
  static bool remove(Part& p, const std::string& n) { return p.removePCSSet(n); }
  static std::vector<std::string> names(Part& p) { return p.getPCSSetNames(); }
  static bool relative(Part& p, const std::string& n) { return p.getPCSrel(n); }
  static bool setRelative(Part& p, const std::string& n, bool r) { return p.setPCSrel(n, r); }
  static std::shared_ptr<const Entry> offset(Part& p, const std::string& n) { return p.getPCSOffsetXyz(n); }
  static std::shared_ptr<const Entry> rotation(Part& p, const std::string& n) { return p.getPCSRotationZyz(n); }
  static std::shared_ptr<const Entry> aux(Part& p, const std::string& n) { return p.getPCSAddOffset(n); }
  [[gnu::visibility("hidden")]] static bool setOffset(Part& p, const std::string& n, const Entry* e) { return p.setPCSOffsetXyz(n, e); }
  [[gnu::visibility("hidden")]] static bool setRotation(Part& p, const std::string& n, const Entry* e) { return p.setPCSRotationZyz(n, e); }
  [[gnu::visibility("hidden")]] static bool setAux(Part& p, const std::string& n, const Entry* e) { return p.setPCSAddOffset(n, e); }
};

using NodeCfgSysPcsSet = NodeCfgSysCsSet<PcsSetTraits>;

extern template class NodeCfgSysCsSet<PcsSetTraits>;

}  // namespace motion::core::provider_new
