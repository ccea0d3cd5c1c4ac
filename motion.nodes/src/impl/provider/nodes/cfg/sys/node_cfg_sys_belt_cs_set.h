/*
 * Binds the generic coordinate-system set node to the belt sets. The traits supply the table and
 * record types, the addresses and texts, and thin static calls into the store returned by
 * getBeltCsInterface.
 */
#pragma once
// motion/cfg/coord-systems/belt-cs/sets/*: the belt coordinate system sets.

#include "provider/nodes/cfg/sys/node_cfg_sys_cs_set.h"
#include "sysCfgBeltCsSet_generated.h"

namespace motion::core::provider_new {

struct BeltCsSetTraits {
  using Table = motion::core::fbtypes::SysCfgBeltCsSet;
  using Builder = motion::core::fbtypes::SysCfgBeltCsSetBuilder;
  using Record = cfg::AffCrdTrafoSet;
  using Entry = cfg::AffCrdTrafoEntry;
  using Part = cfg::IAffCrdTrafoSets;
  static constexpr bool HAS_RELATIVE = false;
  static constexpr const char* COLLECTION = "motion/cfg/coord-systems/belt-cs/sets";
  // Starts and ends with a slash, the form CollectionMeta describes: given this prefix and the
  // name A, typeSource turns ".../belt-cs/sets/A/x" into ".../belt-cs/sets/x".
  static constexpr const char* PREFIX = "/cfg/coord-systems/belt-cs/sets/";
  static constexpr const char* DESCRIPTION = "configuration of belt coordinate system (BeltCS) set";
  static constexpr const char* BFBS = "sysCfgBeltCsSet.bfbs";
  static constexpr const char* WORD = "BeltCS";
  static constexpr const char* NAME_MISSING = "BeltCs set name missing.";
  static constexpr const char* USELESS = "BeltCS data useless or inconsistent";
  // This text and NOT_FOUND contain one %s each, the other texts none; a change must still fit the
  // arguments at the place of use.
  static constexpr const char* INVALID_SET = "BeltCS set %s is unkown or invalid set data found";
  static constexpr const char* NOT_FOUND = "Belt CS set '%s' not found.";
  static constexpr const char* WRITE_ERROR = "Error while writing BeltCS data.";

  static Part* part(cfg::ISysCfg& c) { return c.getBeltCsInterface(); }
  static bool add(Part& p, const std::string& n, const Record& r) { return p.addTrafoSet(n, r); }
  static bool get(Part& p, const std::string& n, Record& r) { return p.getTrafoSet(n, r); }
  static bool set(Part& p, const std::string& n, const Record& r) { return p.setTrafoSet(n, r); }
  static bool remove(Part& p, const std::string& n) { return p.removeTrafoSet(n); }
  static std::vector<std::string> names(Part& p) { return p.getTrafoSetNames(); }
  // Points to the first of several entries. The per-field helpers in sys_cfg index it like an
  // array and turn null into DL_INVALID_ADDRESS.
  static std::shared_ptr<const Entry> offset(Part& p, const std::string& n) { return p.getTrafoOffsetXyz(n); }
  static std::shared_ptr<const Entry> rotation(Part& p, const std::string& n) { return p.getTrafoRotationZyz(n); }
  static std::shared_ptr<const Entry> aux(Part& p, const std::string& n) { return p.getTrafoAddOffset(n); }
  // The bare pointer carries no length, so the caller must supply as many entries as the store
  // reads.
  [[gnu::visibility("hidden")]] static bool setOffset(Part& p, const std::string& n, const Entry* e) { return p.setTrafoOffsetXyz(n, e); }
  [[gnu::visibility("hidden")]] static bool setRotation(Part& p, const std::string& n, const Entry* e) { return p.setTrafoRotationZyz(n, e); }
  [[gnu::visibility("hidden")]] static bool setAux(Part& p, const std::string& n, const Entry* e) { return p.setTrafoAddOffset(n, e); }
};

using NodeCfgSysBeltCsSet = NodeCfgSysCsSet<BeltCsSetTraits>;

// Stops including files from instantiating the class implicitly; without the definition in the
// matching source file they would not link.
extern template class NodeCfgSysCsSet<BeltCsSetTraits>;

}  // namespace motion::core::provider_new
