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

class NodeCfgSysPcsSet : public NodeCfgFb<cfg::ISysCfg> {
 public:
  using Table = PcsSetTraits::Table;
  using Record = PcsSetTraits::Record;

  explicit NodeCfgSysPcsSet(IProviderMgr* providerMgr);

  static flatbuffers::Offset<Table> generateFlatbufferData(flatbuffers::FlatBufferBuilder& builder,
                                                           const std::string& name, const Record& set);
  // DL_INVALID_VALUE without an answer for units that are missing, unknown
  // or unfit and for a value vector longer than its group.
  static DlResult extractFlatbufferData(const Table* table, std::string& name, Record& set,
                                        const ResponseCallback& callback);

  void onCreate(const std::string& address, const Variant* data, const ResponseCallback& callback) override;
  void onRemove(const std::string& address, const ResponseCallback& callback) override;
  void onBrowse(const std::string& address, const ResponseCallback& callback) override;
  void onMetadata(const std::string& address, const ResponseCallback& callback) override;
  DlResult readCfg(const std::string& address, Variant& out, const Variant* in, cfg::ISysCfg* config,
                   const ResponseCallback& callback) override;
  DlResult writeCfg(const std::string& address, const Variant* data, cfg::ISysCfg* config,
                    const ResponseCallback& callback) override;

  // Per-field accessors of the framework's value nodes.
  static DlResult getOffsetXyz(cfg::ISysCfg& c, const std::string& a, double* out, std::uint8_t count);
  static DlResult setOffsetXyz(cfg::ISysCfg& c, const std::string& a, const double*& values);
  static DlResult getOffsetXyzUnits(cfg::ISysCfg& c, const std::string& a, std::vector<std::string>& out);
  static DlResult setOffsetXyzUnits(cfg::ISysCfg& c, const std::string& a, const std::vector<std::string>& units);
  static DlResult getRotationZyz(cfg::ISysCfg& c, const std::string& a, double* out, std::uint8_t count);
  static DlResult setRotationZyz(cfg::ISysCfg& c, const std::string& a, const double*& values);
  static DlResult getRotationZyzUnits(cfg::ISysCfg& c, const std::string& a, std::vector<std::string>& out);
  static DlResult setRotationZyzUnits(cfg::ISysCfg& c, const std::string& a, const std::vector<std::string>& units);
  static DlResult getAddOffset(cfg::ISysCfg& c, const std::string& a, double* out, std::uint8_t count);
  static DlResult setAddOffset(cfg::ISysCfg& c, const std::string& a, const double*& values);
  static DlResult getAddOffsetUnits(cfg::ISysCfg& c, const std::string& a, std::vector<std::string>& out);
  static DlResult setAddOffsetUnits(cfg::ISysCfg& c, const std::string& a, const std::vector<std::string>& units);
  // The relative flag of a PCS set; a set that does not exist reads as not
  // relative.
  static DlResult getRelative(const cfg::ISysCfg& c, const std::string& a, bool& out);
  static DlResult setRelative(cfg::ISysCfg& c, const std::string& a, const bool& relative);

 private:
  using Impl = sys_cfg::CsSetNode<PcsSetTraits>;
  using Entry = PcsSetTraits::Entry;
  using Units = Impl::Units;
  using Entries = Impl::Entries;
  using Setter = Impl::Setter;

  static bool readUnits(bool present, const Units* units, std::size_t count, UnitObjType kind, Entry* entries);
  static bool copyToVector(const Entry* entries, std::size_t count, UnitObjType kind, std::vector<double>& values,
                           std::vector<std::string>& units);
  static DlResult getValues(const Entries& entries, const std::string& name, UnitObjType kind, const char* field,
                            double* out, std::size_t count);
  static DlResult setValues(const Entries& entries, const double* values, const std::string& name, UnitObjType kind,
                            const char* field, std::size_t count, const Setter& setter);
  static DlResult getUnits(const Entries& entries, const std::string& name, const char* field,
                           std::vector<std::string>& out, std::size_t count);
  static DlResult setUnits(const Entries& entries, const std::vector<std::string>& units, const std::string& name,
                           UnitObjType kind, const char* field, std::size_t count, const Setter& setter);
};

}  // namespace motion::core::provider_new
