#pragma once
// The family of coordinate-system set nodes (PCS, CCS, belt): one node
// serves every set of its kind as a table, the converters between the
// kernel's record and the table, and the per-field accessors. A kind comes
// as traits: its table, record, store operations and texts.

#include <array>

#include "provider/nodes/cfg/sys/node_cfg_sys_common.h"

namespace motion::core::provider_new {

namespace sys_cfg {

// Values 0, offsets in metre, angles in degree.
template <typename Record>
Record defaultCsRecord() {
  Record record{};
  for (auto& e : record.offsetXyz) e = {0.0, UNIT_M};
  for (auto& e : record.rotationZyz) e = {0.0, UNIT_DEG};
  for (auto& e : record.addOffset) e = {0.0, UNIT_M};
  return record;
}
template <>
inline cfg::PCSSet defaultRecord<cfg::PCSSet>() {
  return defaultCsRecord<cfg::PCSSet>();
}
template <>
inline cfg::AffCrdTrafoSet defaultRecord<cfg::AffCrdTrafoSet>() {
  return defaultCsRecord<cfg::AffCrdTrafoSet>();
}

template <typename Traits>
MetaDataInfo csSetInfo() {
  MetaDataInfo i;
  i.description = Traits::DESCRIPTION;
  i.bfbsPath = Traits::BFBS;
  return i;
}

}  // namespace sys_cfg

template <typename Traits>
class NodeCfgSysCsSet : public NodeCfgFb<cfg::ISysCfg> {
 public:
  using Table = typename Traits::Table;
  using Record = typename Traits::Record;
  using Entry = typename Traits::Entry;
  using Part = typename Traits::Part;

  explicit NodeCfgSysCsSet(IProviderMgr* providerMgr) : NodeCfgFb<cfg::ISysCfg>(providerMgr, sys_cfg::csSetInfo<Traits>()) {
    m_metaDataInfo.nodeClass = 5;
    m_metaDataInfo.flags = 11;
  }

  static flatbuffers::Offset<Table> generateFlatbufferData(flatbuffers::FlatBufferBuilder& builder,
                                                           const std::string& name, const Record& record) {
    const auto nameOffset = builder.CreateString(name);
    std::vector<double> values;
    std::vector<std::string> units;
    sys_cfg::entriesToVectors(record.offsetXyz, 3, UNIT_OBJ_LINEAR, values, units);
    const auto offset = builder.CreateVector(values);
    const auto offsetUnits = sys_cfg::stringVector(builder, units);
    sys_cfg::entriesToVectors(record.rotationZyz, 3, UNIT_OBJ_ROTATIONAL, values, units);
    const auto orientation = builder.CreateVector(values);
    const auto orientationUnits = sys_cfg::stringVector(builder, units);
    sys_cfg::entriesToVectors(record.addOffset, 10, UNIT_OBJ_ANY, values, units);
    const auto aux = builder.CreateVector(values);
    const auto auxUnits = sys_cfg::stringVector(builder, units);
    typename Traits::Builder table(builder);
    table.add_offset_xyz_units(offsetUnits);
    table.add_orientation_units(orientationUnits);
    table.add_offset_aux_units(auxUnits);
    table.add_offset_xyz(offset);
    table.add_orientation(orientation);
    table.add_offset_aux(aux);
    table.add_name(nameOffset);
    if constexpr (Traits::HAS_RELATIVE) table.add_relative_to_pcs(record.relative);
    return table.Finish();
  }

  // DL_INVALID_VALUE without an answer for units that are missing, unknown
  // or unfit and for a value vector longer than its group.
  static DlResult extractFlatbufferData(const Table* table, std::string& name, Record& record,
                                        const ResponseCallback& callback) {
    if (table->name() == nullptr) {
      sys_cfg::answer(callback, comm::datalayer::DL_INVALID_VALUE, Traits::NAME_MISSING);
      return comm::datalayer::DL_FAILED;
    }
    name = table->name()->str();
    if (!sys_cfg::unitsOf(table->offset_xyz_units(), record.offsetXyz, 3, UNIT_OBJ_LINEAR, UNIT_MM, false) ||
        !sys_cfg::unitsOf(table->orientation_units(), record.rotationZyz, 3, UNIT_OBJ_ROTATIONAL, UNIT_DEG, false) ||
        !sys_cfg::unitsOf(table->offset_aux_units(), record.addOffset, 10, UNIT_OBJ_ANY, UNIT_MM, false)) {
      return comm::datalayer::DL_INVALID_VALUE;
    }
    if (!sys_cfg::valuesToSI(table->offset_xyz(), record.offsetXyz, 3, UNIT_OBJ_LINEAR) ||
        !sys_cfg::valuesToSI(table->orientation(), record.rotationZyz, 3, UNIT_OBJ_ROTATIONAL) ||
        !sys_cfg::valuesToSI(table->offset_aux(), record.addOffset, 10, UNIT_OBJ_ANY)) {
      return comm::datalayer::DL_INVALID_VALUE;
    }
    if constexpr (Traits::HAS_RELATIVE) record.relative = table->relative_to_pcs();
    return comm::datalayer::DL_OK;
  }

  void onCreate(const std::string&, const Variant* data, const ResponseCallback& callback) override {
    const Table* table = verifiedCfgTable<Table>(data);
    if (table == nullptr) {
      sys_cfg::answer(callback, comm::datalayer::DL_TYPE_MISMATCH, "Wrong type of data");
      return;
    }
    cfg::ISysCfg* config = sys_cfg::systemCfg(*this, callback);
    if (config == nullptr) return;
    Record record = sys_cfg::defaultRecord<Record>();
    std::string name;
    const DlResult result = extractFlatbufferData(table, name, record, callback);
    if (result == comm::datalayer::DL_FAILED) return;
    if (result.isFailed()) {
      sys_cfg::answer(callback, result, "%s", "");
      return;
    }
    if (!ProviderHelper::checkName(name)) {
      sys_cfg::answer(callback, comm::datalayer::DL_INVALID_ADDRESS, "Invalid set name '%s'.", name.c_str());
      return;
    }
    if (!Traits::add(*Traits::part(*config), name, record)) {
      sys_cfg::answer(callback, comm::datalayer::DL_ALREADY_EXISTS, "Invalid address");
      return;
    }
    callback(comm::datalayer::DL_OK, nullptr);
  }

  void onRemove(const std::string& address, const ResponseCallback& callback) override {
    cfg::ISysCfg* config = sys_cfg::systemCfg(*this, callback);
    if (config == nullptr) return;
    if (!Traits::remove(*Traits::part(*config), sys_cfg::lastSegment(address))) {
      sys_cfg::answer(callback, comm::datalayer::DL_INVALID_ADDRESS, "Invalid address");
      return;
    }
    callback(comm::datalayer::DL_OK, nullptr);
  }

  void onBrowse(const std::string&, const ResponseCallback& callback) override {
    cfg::ISysCfg* config = sys_cfg::systemCfg(*this, callback);
    if (config == nullptr) return;
    Variant names;
    names.setValue(Traits::names(*Traits::part(*config)));
    callback(comm::datalayer::DL_OK, &names);
  }

  DlResult readCfg(const std::string& address, Variant& out, const Variant*, cfg::ISysCfg* config,
                   const ResponseCallback& callback) override {
    const std::string name = sys_cfg::lastSegment(address);
    Record record = sys_cfg::defaultRecord<Record>();
    if (!Traits::get(*Traits::part(*config), name, record)) {
      sys_cfg::answer(callback, comm::datalayer::DL_INVALID_ADDRESS, Traits::NOT_FOUND, name.c_str());
      return comm::datalayer::DL_FAILED;
    }
    auto builder = cfgBuilder();
    builder.Finish(generateFlatbufferData(builder, name, record));
    setFlatbuffersValue(out, builder);
    return comm::datalayer::DL_OK;
  }

  DlResult writeCfg(const std::string&, const Variant* data, cfg::ISysCfg* config,
                    const ResponseCallback& callback) override {
    Record record = sys_cfg::defaultRecord<Record>();
    std::string name;
    const Table* table = verifiedCfgTable<Table>(data);
    if (table == nullptr) {
      sys_cfg::answer(callback, comm::datalayer::DL_TYPE_MISMATCH, Traits::USELESS);
      return comm::datalayer::DL_FAILED;
    }
    const DlResult result = extractFlatbufferData(table, name, record, callback);
    if (result.isFailed()) return result;
    if (!Traits::set(*Traits::part(*config), name, record)) {
      sys_cfg::answer(callback, comm::datalayer::DL_INVALID_CONFIGURATION, Traits::INVALID_SET, name.c_str());
      return comm::datalayer::DL_FAILED;
    }
    return comm::datalayer::DL_OK;
  }

  void onMetadata(const std::string& address, const ResponseCallback& callback) override {
    static const sys_cfg::CollectionMeta meta{Traits::COLLECTION, Traits::PREFIX, "sets"};
    const bool collection = address == Traits::COLLECTION;
    m_metaDataInfo.nodeClass = collection ? 4 : 5;
    m_metaDataInfo.flags = collection ? 4 : 11;
    const std::string name = sys_cfg::elementName(address, meta);
    std::string source = address;
    if (!name.empty() && name != "*") {
      cfg::ISysCfg* config = sys_cfg::systemCfg(*this, callback);
      if (config == nullptr) return;
      Record record = sys_cfg::defaultRecord<Record>();
      if (!Traits::get(*Traits::part(*config), name, record)) {
        sys_cfg::answer(callback, comm::datalayer::DL_INVALID_ADDRESS, "Invalid address: '%s'.", address.c_str());
        return;
      }
      source = sys_cfg::typeSource(address, name, meta);
    }
    std::string type;
    if (!createTypeString(source, type, callback, true)) return;
    ProviderHelper::createMetaData3(address, type, m_metaDataInfo, callback, "", true);
  }

  // Per-field accessors of the framework's value nodes.
  static DlResult getOffsetXyz(cfg::ISysCfg& c, const std::string& a, double* out, std::uint8_t count) {
    return getValues(c, a, &Traits::offset, UNIT_OBJ_LINEAR, "offsetXYZ", out, std::min<std::size_t>(count, 3));
  }
  static DlResult setOffsetXyz(cfg::ISysCfg& c, const std::string& a, const double*& values) {
    return setValues<3>(c, a, &Traits::offset, &Traits::setOffset, UNIT_OBJ_LINEAR, "offsetXYZ", values);
  }
  static DlResult getOffsetXyzUnits(cfg::ISysCfg& c, const std::string& a, std::vector<std::string>& out) {
    return getUnits(c, a, &Traits::offset, "offsetXYZ", out, 3);
  }
  static DlResult setOffsetXyzUnits(cfg::ISysCfg& c, const std::string& a, const std::vector<std::string>& units) {
    return setUnits<3>(c, a, &Traits::offset, &Traits::setOffset, UNIT_OBJ_LINEAR, "offsetXYZ", units);
  }
  static DlResult getRotationZyz(cfg::ISysCfg& c, const std::string& a, double* out, std::uint8_t count) {
    return getValues(c, a, &Traits::rotation, UNIT_OBJ_ROTATIONAL, "orientation", out,
                     std::min<std::size_t>(count, 3));
  }
  static DlResult setRotationZyz(cfg::ISysCfg& c, const std::string& a, const double*& values) {
    return setValues<3>(c, a, &Traits::rotation, &Traits::setRotation, UNIT_OBJ_ROTATIONAL, "orientation", values);
  }
  static DlResult getRotationZyzUnits(cfg::ISysCfg& c, const std::string& a, std::vector<std::string>& out) {
    return getUnits(c, a, &Traits::rotation, "orientation", out, 3);
  }
  static DlResult setRotationZyzUnits(cfg::ISysCfg& c, const std::string& a, const std::vector<std::string>& units) {
    return setUnits<3>(c, a, &Traits::rotation, &Traits::setRotation, UNIT_OBJ_ROTATIONAL, "orientation", units);
  }
  static DlResult getAddOffset(cfg::ISysCfg& c, const std::string& a, double* out, std::uint8_t count) {
    return getValues(c, a, &Traits::aux, UNIT_OBJ_ANY, "addOffset", out, std::min<std::size_t>(count, 10));
  }
  static DlResult setAddOffset(cfg::ISysCfg& c, const std::string& a, const double*& values) {
    return setValues<10>(c, a, &Traits::aux, &Traits::setAux, UNIT_OBJ_ANY, "addOffset", values);
  }
  static DlResult getAddOffsetUnits(cfg::ISysCfg& c, const std::string& a, std::vector<std::string>& out) {
    return getUnits(c, a, &Traits::aux, "addOffset", out, 10);
  }
  static DlResult setAddOffsetUnits(cfg::ISysCfg& c, const std::string& a, const std::vector<std::string>& units) {
    return setUnits<10>(c, a, &Traits::aux, &Traits::setAux, UNIT_OBJ_ANY, "addOffset", units);
  }

  // The relative flag of a PCS set; a set that does not exist reads as not
  // relative.
  static DlResult getRelative(const cfg::ISysCfg& c, const std::string& a, bool& out)
    requires Traits::HAS_RELATIVE
  {
    // The configuration's parts are reached only through its non-const form.
    out = Traits::relative(*Traits::part(const_cast<cfg::ISysCfg&>(c)), sys_cfg::setNameOf(a));
    return comm::datalayer::DL_OK;
  }
  static DlResult setRelative(cfg::ISysCfg& c, const std::string& a, const bool& relative)
    requires Traits::HAS_RELATIVE
  {
    if (!Traits::setRelative(*Traits::part(c), sys_cfg::setNameOf(a), relative)) {
      return comm::datalayer::DL_INVALID_ADDRESS;
    }
    return comm::datalayer::DL_OK;
  }

 private:
  using EntryGetter = std::shared_ptr<const Entry> (*)(Part&, const std::string&);
  using EntrySetter = bool (*)(Part&, const std::string&, const Entry*);

  static DlResult getValues(cfg::ISysCfg& c, const std::string& a, EntryGetter get, UnitObjType kind,
                            const char* field, double* out, std::size_t count) {
    Part& part = *Traits::part(c);
    return sys_cfg::getFieldValues(
        a, [&](const std::string& n) { return get(part, n); }, kind, Traits::WORD, field, out, count);
  }
  template <std::size_t N>
  static DlResult setValues(cfg::ISysCfg& c, const std::string& a, EntryGetter get, EntrySetter set,
                            UnitObjType kind, const char* field, const double* values) {
    Part& part = *Traits::part(c);
    return sys_cfg::setFieldValues<Entry, N>(
        a, [&](const std::string& n) { return get(part, n); },
        [&](const std::string& n, const Entry* e) { return set(part, n, e); }, kind, Traits::WORD, field,
        Traits::WRITE_ERROR, values);
  }
  static DlResult getUnits(cfg::ISysCfg& c, const std::string& a, EntryGetter get, const char* field,
                           std::vector<std::string>& out, std::size_t count) {
    Part& part = *Traits::part(c);
    return sys_cfg::getFieldUnits(a, [&](const std::string& n) { return get(part, n); }, Traits::WORD, field, out,
                                  count);
  }
  template <std::size_t N>
  static DlResult setUnits(cfg::ISysCfg& c, const std::string& a, EntryGetter get, EntrySetter set,
                           UnitObjType kind, const char* field, const std::vector<std::string>& units) {
    Part& part = *Traits::part(c);
    return sys_cfg::setFieldUnits<Entry, N>(
        a, [&](const std::string& n) { return get(part, n); },
        [&](const std::string& n, const Entry* e) { return set(part, n, e); }, kind, Traits::WORD, field,
        Traits::WRITE_ERROR, units);
  }
};

}  // namespace motion::core::provider_new
