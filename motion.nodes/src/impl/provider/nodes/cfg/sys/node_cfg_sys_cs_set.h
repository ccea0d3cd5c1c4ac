/*
 * Moves coordinate-system sets between flatbuffer tables and the configuration's store, with
 * static functions that keep no mutable state and work on the configuration they are given or
 * fetch from the node. create and writeCfg verify the table, run extractFlatbufferData and pass
 * the filled record to the store; readCfg goes the opposite way through generateFlatbufferData.
 * The per-field accessors skip the table and work on one group of entries, 3 or 10 long, found by
 * the set name in the address. Among these functions DL_FAILED means that the callback has already
 * been answered, so whoever receives it must not answer again.
 */
#pragma once
// The family of coordinate-system set nodes (PCS, CCS, belt): one node
// serves every set of its kind as a table, the converters between the
// kernel's record and the table, and the per-field accessors. What the
// three node classes share, with a kind's table, record, store operations
// and texts as traits.

#include <array>
#include <functional>
#include <memory>

#include "provider/nodes/cfg/sys/node_cfg_sys_common.h"

namespace motion::core::provider_new {

namespace sys_cfg {

// Values 0, offsets in metre, angles in degree.
template <typename Record>
[[gnu::visibility("hidden")]] Record defaultCsRecord() {
  // The braces zero the members that the loops below do not touch, so no field of a fresh record
  // is indeterminate.
  Record record{};
  for (auto& e : record.offsetXyz) e = {0.0, UNIT_M};
  for (auto& e : record.rotationZyz) e = {0.0, UNIT_DEG};
  for (auto& e : record.addOffset) e = {0.0, UNIT_M};
  return record;
}
// A full specialization is an ordinary function, so it needs inline to be defined in a header that
// several sources include. It also has to stand before the first use of defaultRecord for this
// type.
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
  // Only the description and the schema path depend on the kind; info() adds the rest.
  MetaDataInfo i;
  i.description = Traits::DESCRIPTION;
  i.bfbsPath = Traits::BFBS;
  return i;
}

// What the three coordinate-system set node classes share.
template <typename Traits>
struct [[gnu::visibility("hidden")]] CsSetNode {
  using Table = typename Traits::Table;
  using Record = typename Traits::Record;
  using Entry = typename Traits::Entry;
  using Part = typename Traits::Part;
  using Units = flatbuffers::Vector<flatbuffers::Offset<flatbuffers::String>>;
  using Entries = std::shared_ptr<const Entry>;
  using Setter = std::function<bool(const std::string&, const Entry*)>;

  static MetaDataInfo info() {
    MetaDataInfo i = variableInfo(csSetInfo<Traits>());
    // Set after variableInfo, so these two values stand whatever it filled in. metadata() uses the
    // same pair for a single set and another pair for the collection.
    i.nodeClass = 5;
    i.flags = 11;
    return i;
  }

  static flatbuffers::Offset<Table> generateFlatbufferData(flatbuffers::FlatBufferBuilder& builder,
                                                           const std::string& name, const Record& record) {
    // FlatBuffers forbids creating strings or vectors while a table is under construction, so
    // every child is built first and Traits::Builder is opened only after the last one.
    const auto nameOffset = builder.CreateString(name);
    // Both vectors serve all three groups in turn. That works because CreateVector copies the
    // numbers into the buffer at once, and it relies on copyToVector replacing the old content:
    // after the 3 offsets, the 3 angles must not be appended to them.
    std::vector<double> values;
    std::vector<std::string> units;
    copyToVector(record.offsetXyz, 3, UNIT_OBJ_LINEAR, values, units);
    const auto offset = builder.CreateVector(values);
    const auto offsetUnits = sys_cfg::stringVector(builder, units);
    copyToVector(record.rotationZyz, 3, UNIT_OBJ_ROTATIONAL, values, units);
    const auto orientation = builder.CreateVector(values);
    const auto orientationUnits = sys_cfg::stringVector(builder, units);
    copyToVector(record.addOffset, 10, UNIT_OBJ_ANY, values, units);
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
    // Discarded at compile time for kinds without the flag, so their record and table builder need
    // no such member. extractFlatbufferData has the matching condition, and the two must stay in
    // step.
    if constexpr (Traits::HAS_RELATIVE) table.add_relative_to_pcs(record.relative);
    return table.Finish();
  }

  // DL_INVALID_VALUE without an answer for units that are missing, unknown
  // or unfit and for a value vector longer than its group.
  static DlResult extractFlatbufferData(const Table* table, std::string& name, Record& record,
                                        const ResponseCallback& callback) {
    // The only failure here that is answered on the spot, because its text depends on the kind.
    // DL_FAILED then tells the caller to stay silent.
    if (table->name() == nullptr) {
      sys_cfg::answer(callback, comm::datalayer::DL_INVALID_VALUE, Traits::NAME_MISSING);
      return comm::datalayer::DL_FAILED;
    }
    name = table->name()->str();
    // Units come before values because valuesToSI is given no units of its own and has to find
    // them in the record's entries. The first group that fails ends the chain, which can leave the
    // record partly filled; callers drop it in that case.
    if (!readUnits(table->offset_xyz_units() != nullptr, table->offset_xyz_units(), 3, UNIT_OBJ_LINEAR,
                   record.offsetXyz) ||
        !readUnits(table->orientation_units() != nullptr, table->orientation_units(), 3, UNIT_OBJ_ROTATIONAL,
                   record.rotationZyz) ||
        !readUnits(table->offset_aux_units() != nullptr, table->offset_aux_units(), 10, UNIT_OBJ_ANY,
                   record.addOffset)) {
      return comm::datalayer::DL_INVALID_VALUE;
    }
    // Example: a table without offset units has had its three entries set to millimetre by now, so
    // an offset of 250 counts as 250 mm and is stored as 0.25 m. The default record's metre does
    // not apply to it.
    if (!sys_cfg::valuesToSI(table->offset_xyz(), record.offsetXyz, 3, UNIT_OBJ_LINEAR) ||
        !sys_cfg::valuesToSI(table->orientation(), record.rotationZyz, 3, UNIT_OBJ_ROTATIONAL) ||
        !sys_cfg::valuesToSI(table->offset_aux(), record.addOffset, 10, UNIT_OBJ_ANY)) {
      return comm::datalayer::DL_INVALID_VALUE;
    }
    if constexpr (Traits::HAS_RELATIVE) record.relative = table->relative_to_pcs();
    return comm::datalayer::DL_OK;
  }

  static void create(NodeBase& node, const Variant* data, const ResponseCallback& callback) {
    // Everything below reads the table through raw accessors, so the buffer has to pass
    // verification first.
    const Table* table = verifiedCfgTable<Table>(data);
    if (table == nullptr) {
      sys_cfg::answer(callback, comm::datalayer::DL_TYPE_MISMATCH, "Wrong type of data");
      return;
    }
    // systemCfg receives the callback along with the node; when it yields no configuration, the
    // request ends here without a second answer.
    cfg::ISysCfg* config = sys_cfg::systemCfg(node, callback);
    if (config == nullptr) return;
    // Starts from the defaults, so whatever the table does not supply keeps a defined value.
    Record record = sys_cfg::defaultRecord<Record>();
    std::string name;
    const DlResult result = extractFlatbufferData(table, name, record, callback);
    // This test must precede the general one below: DL_FAILED is negative too, and falling through
    // would answer the callback twice.
    if (result == static_cast<uint32_t>(comm::datalayer::DL_FAILED)) return;
    // Result codes are unsigned, and failures show as negative once cast to signed. What arrives
    // here is DL_INVALID_VALUE, which nobody has answered yet, so it goes out with an empty text.
    if (static_cast<int32_t>(result) < 0) {
      sys_cfg::answer(callback, result, "%s", "");
      return;
    }
    // The name comes from the data and will become part of an address, so it is checked before the
    // store sees it.
    if (!ProviderHelper::checkName(name)) {
      sys_cfg::answer(callback, comm::datalayer::DL_INVALID_ADDRESS, "Invalid set name '%s'.", name.c_str());
      return;
    }
    // A refusal by the store is reported as an existing set, so creating never replaces one;
    // writeCfg is the way to change it.
    if (!Traits::add(*Traits::part(*config), name, record)) {
      sys_cfg::answer(callback, comm::datalayer::DL_ALREADY_EXISTS, "Invalid address");
      return;
    }
    callback(comm::datalayer::DL_OK, nullptr);
  }

  static void remove(NodeBase& node, const std::string& address, const ResponseCallback& callback) {
    cfg::ISysCfg* config = sys_cfg::systemCfg(node, callback);
    if (config == nullptr) return;
    // The set is identified by the last segment of the address alone. The store's false return is
    // the only sign that there was no such set, so no lookup is made beforehand.
    if (!Traits::remove(*Traits::part(*config), sys_cfg::lastSegment(address))) {
      sys_cfg::answer(callback, comm::datalayer::DL_INVALID_ADDRESS, "Invalid address");
      return;
    }
    callback(comm::datalayer::DL_OK, nullptr);
  }

  static void browse(NodeBase& node, const ResponseCallback& callback) {
    cfg::ISysCfg* config = sys_cfg::systemCfg(node, callback);
    if (config == nullptr) return;
    Variant names;
    // The names are put into the variant as the store delivers them, without sorting or filtering;
    // the variant only has to live until the callback returns.
    names.setValue(Traits::names(*Traits::part(*config)));
    callback(comm::datalayer::DL_OK, &names);
  }

  static DlResult readCfg(const std::string& address, Variant& out, cfg::ISysCfg* config,
                          const ResponseCallback& callback) {
    // Here the address ends in the set's name, unlike the field accessors, which get it through
    // setNameOf.
    const std::string name = sys_cfg::lastSegment(address);
    Record record = sys_cfg::defaultRecord<Record>();
    if (!Traits::get(*Traits::part(*config), name, record)) {
      sys_cfg::answer(callback, comm::datalayer::DL_INVALID_ADDRESS, Traits::NOT_FOUND, name.c_str());
      return comm::datalayer::DL_FAILED;
    }
    auto builder = cfgBuilder();
    // Finish has to run before the buffer is handed over, since only then does it have a root.
    // Success is returned without calling the callback, which leaves the final answer to the
    // caller.
    builder.Finish(generateFlatbufferData(builder, name, record));
    setFlatbuffersValue(out, builder);
    return comm::datalayer::DL_OK;
  }

  static DlResult writeCfg(const Variant* data, cfg::ISysCfg* config, const ResponseCallback& callback) {
    // The record begins with defaults and not with the stored set, so a write replaces the set as
    // a whole and does not merge the table into it.
    Record record = sys_cfg::defaultRecord<Record>();
    std::string name;
    const Table* table = verifiedCfgTable<Table>(data);
    if (table == nullptr) {
      sys_cfg::answer(callback, comm::datalayer::DL_TYPE_MISMATCH, Traits::USELESS);
      return comm::datalayer::DL_FAILED;
    }
    const DlResult result = extractFlatbufferData(table, name, record, callback);
    // Passes on two kinds of failure: DL_FAILED, already answered, and DL_INVALID_VALUE, which the
    // caller still has to answer.
    if (static_cast<int32_t>(result) < 0) return result;
    // The target is the name inside the table, as no address is passed in.
    if (!Traits::set(*Traits::part(*config), name, record)) {
      sys_cfg::answer(callback, comm::datalayer::DL_INVALID_CONFIGURATION, Traits::INVALID_SET, name.c_str());
      return comm::datalayer::DL_FAILED;
    }
    return comm::datalayer::DL_OK;
  }

  static void metadata(NodeBase& node, MetaDataInfo& info, const std::string& address,
                       const ResponseCallback& callback) {
    // Built once for each kind on first use and constant from then on, so calls can share it.
    static const sys_cfg::CollectionMeta meta{Traits::COLLECTION, Traits::PREFIX, "sets"};
    const bool collection = address == Traits::COLLECTION;
    // The collection and everything below it differ in both numbers, so the two lines have to be
    // changed together.
    info.nodeClass = collection ? 4 : 5;
    info.flags = collection ? 4 : 11;
    const std::string name = sys_cfg::elementName(address, meta);
    std::string source = address;
    // An empty name or the wildcard stands for no particular set. Such an address skips the
    // existence check and is itself the source of the type string.
    if (!name.empty() && name != "*") {
      cfg::ISysCfg* config = sys_cfg::systemCfg(node, callback);
      if (config == nullptr) return;
      Record record = sys_cfg::defaultRecord<Record>();
      // The record is read only to learn whether the set exists; its content is not used.
      if (!Traits::get(*Traits::part(*config), name, record)) {
        sys_cfg::answer(callback, comm::datalayer::DL_INVALID_ADDRESS, "Invalid address: '%s'.", address.c_str());
        return;
      }
      source = sys_cfg::typeSource(address, name, meta);
    }
    std::string type;
    // createTypeString gets the callback as well, so a failure ends the request here without a
    // further answer.
    if (!node.createTypeString(source, type, callback, true)) return;
    ProviderHelper::createMetaData3(address, type, info, callback, "", true);
  }

  // Per-field accessors of the framework's value nodes.
  static DlResult getOffsetXyz(cfg::ISysCfg& c, const std::string& a, double* out, std::uint8_t count) {
    const std::string name = sys_cfg::setNameOf(a);
    // The caller's buffer and the group both limit the copy: a count of 2 yields 2 values, a count
    // of 16 yields 3.
    return getValues(Traits::offset(*Traits::part(c), name), name, UNIT_OBJ_LINEAR, "offsetXYZ", out, std::min<std::size_t>(count, 3));
  }
  static DlResult setOffsetXyz(cfg::ISysCfg& c, const std::string& a, const double*& values) {
    const std::string name = sys_cfg::setNameOf(a);
    // No length comes with the pointer, so the caller must supply 3 numbers. The setter writes the
    // changed group back to the store under the same name.
    return setValues(Traits::offset(*Traits::part(c), name), values, name, UNIT_OBJ_LINEAR, "offsetXYZ", 3, setterOf(c, &Traits::setOffset));
  }
  static DlResult getOffsetXyzUnits(cfg::ISysCfg& c, const std::string& a, std::vector<std::string>& out) {
    const std::string name = sys_cfg::setNameOf(a);
    return getUnits(Traits::offset(*Traits::part(c), name), name, "offsetXYZ", out, 3);
  }
  static DlResult setOffsetXyzUnits(cfg::ISysCfg& c, const std::string& a, const std::vector<std::string>& units) {
    const std::string name = sys_cfg::setNameOf(a);
    // The kind goes along when units are written, since a unit must fit its group; reading them
    // back does without it.
    return setUnits(Traits::offset(*Traits::part(c), name), units, name, UNIT_OBJ_LINEAR, "offsetXYZ", 3, setterOf(c, &Traits::setOffset));
  }
  static DlResult getRotationZyz(cfg::ISysCfg& c, const std::string& a, double* out, std::uint8_t count) {
    const std::string name = sys_cfg::setNameOf(a);
    return getValues(Traits::rotation(*Traits::part(c), name), name, UNIT_OBJ_ROTATIONAL, "orientation", out, std::min<std::size_t>(count, 3));
  }
  static DlResult setRotationZyz(cfg::ISysCfg& c, const std::string& a, const double*& values) {
    const std::string name = sys_cfg::setNameOf(a);
    return setValues(Traits::rotation(*Traits::part(c), name), values, name, UNIT_OBJ_ROTATIONAL, "orientation", 3, setterOf(c, &Traits::setRotation));
  }
  static DlResult getRotationZyzUnits(cfg::ISysCfg& c, const std::string& a, std::vector<std::string>& out) {
    const std::string name = sys_cfg::setNameOf(a);
    return getUnits(Traits::rotation(*Traits::part(c), name), name, "orientation", out, 3);
  }
  static DlResult setRotationZyzUnits(cfg::ISysCfg& c, const std::string& a, const std::vector<std::string>& units) {
    const std::string name = sys_cfg::setNameOf(a);
    return setUnits(Traits::rotation(*Traits::part(c), name), units, name, UNIT_OBJ_ROTATIONAL, "orientation", 3, setterOf(c, &Traits::setRotation));
  }
  static DlResult getAddOffset(cfg::ISysCfg& c, const std::string& a, double* out, std::uint8_t count) {
    const std::string name = sys_cfg::setNameOf(a);
    // The same limit with the longer group: a count of 16 yields 10 values, a count of 4 yields 4.
    return getValues(Traits::aux(*Traits::part(c), name), name, UNIT_OBJ_ANY, "addOffset", out, std::min<std::size_t>(count, 10));
  }
  static DlResult setAddOffset(cfg::ISysCfg& c, const std::string& a, const double*& values) {
    const std::string name = sys_cfg::setNameOf(a);
    // This group takes 10 numbers from the pointer, and the literal also selects the 10-entry
    // branch in setValues.
    return setValues(Traits::aux(*Traits::part(c), name), values, name, UNIT_OBJ_ANY, "addOffset", 10, setterOf(c, &Traits::setAux));
  }
  static DlResult getAddOffsetUnits(cfg::ISysCfg& c, const std::string& a, std::vector<std::string>& out) {
    const std::string name = sys_cfg::setNameOf(a);
    return getUnits(Traits::aux(*Traits::part(c), name), name, "addOffset", out, 10);
  }
  static DlResult setAddOffsetUnits(cfg::ISysCfg& c, const std::string& a, const std::vector<std::string>& units) {
    const std::string name = sys_cfg::setNameOf(a);
    return setUnits(Traits::aux(*Traits::part(c), name), units, name, UNIT_OBJ_ANY, "addOffset", 10, setterOf(c, &Traits::setAux));
  }

  // The relative flag of a PCS set; a set that does not exist reads as not
  // relative.
  static DlResult getRelative(const cfg::ISysCfg& c, const std::string& a, bool& out) {
    // The configuration's parts are reached only through its non-const form.
    out = Traits::relative(*Traits::part(const_cast<cfg::ISysCfg&>(c)), sys_cfg::setNameOf(a));
    return comm::datalayer::DL_OK;
  }
  // Members of a class template are compiled only when used, so a kind without the flag can leave
  // out Traits::setRelative as long as nobody calls this function.
  static DlResult setRelative(cfg::ISysCfg& c, const std::string& a, const bool& relative) {
    if (!Traits::setRelative(*Traits::part(c), sys_cfg::setNameOf(a), relative)) {
      return comm::datalayer::DL_INVALID_ADDRESS;
    }
    return comm::datalayer::DL_OK;
  }

  static Setter setterOf(cfg::ISysCfg& c, bool (*set)(Part&, const std::string&, const Entry*)) {
    // The lambda keeps a bare pointer to the part and does not own it, so a setter must not
    // outlive the configuration. The accessors use it within a single call.
    Part* part = Traits::part(c);
    return [part, set](const std::string& name, const Entry* entries) { return set(*part, name, entries); };
  }

  // Absent: every entry takes the group's default unit.
  static bool readUnits(bool present, const Units* units, std::size_t count, UnitObjType kind, Entry* entries) {
    // Only the rotational group falls back to degree. The offsets and the auxiliary group, whose
    // kind is UNIT_OBJ_ANY, both fall back to millimetre.
    return sys_cfg::unitsOf(present ? units : nullptr, entries, count, kind,
                            kind == UNIT_OBJ_ROTATIONAL ? UNIT_DEG : UNIT_MM, false);
  }
  static bool copyToVector(const Entry* entries, std::size_t count, UnitObjType kind, std::vector<double>& values,
                           std::vector<std::string>& units) {
    return sys_cfg::entriesToVectors(entries, count, kind, values, units);
  }
  static DlResult getValues(const Entries& entries, const std::string& name, UnitObjType kind, const char* field,
                            double* out, std::size_t count) {
    return sys_cfg::entryValues(entries, name, kind, Traits::WORD, field, out, count);
  }
  static DlResult setValues(const Entries& entries, const double* values, const std::string& name, UnitObjType kind,
                            const char* field, std::size_t count, const Setter& setter) {
    // Turns the run-time count into the array size the helper needs at compile time. Every count
    // other than 10 takes the 3-entry branch, so a group of another length needs a branch of its
    // own here and in setUnits.
    return count == 10 ? sys_cfg::setEntryValues<Entry, 10>(entries, values, name, kind, Traits::WORD, field,
                                                            Traits::WRITE_ERROR, setter)
                       : sys_cfg::setEntryValues<Entry, 3>(entries, values, name, kind, Traits::WORD, field,
                                                           Traits::WRITE_ERROR, setter);
  }
  static DlResult getUnits(const Entries& entries, const std::string& name, const char* field,
                           std::vector<std::string>& out, std::size_t count) {
    return sys_cfg::entryUnits(entries, name, Traits::WORD, field, out, count);
  }
  static DlResult setUnits(const Entries& entries, const std::vector<std::string>& units, const std::string& name,
                           UnitObjType kind, const char* field, std::size_t count, const Setter& setter) {
    // Follows the same 10-or-3 rule as setValues.
    return count == 10 ? sys_cfg::setEntryUnits<Entry, 10>(entries, units, name, kind, Traits::WORD, field,
                                                           Traits::WRITE_ERROR, setter)
                       : sys_cfg::setEntryUnits<Entry, 3>(entries, units, name, kind, Traits::WORD, field,
                                                          Traits::WRITE_ERROR, setter);
  }
};

}  // namespace sys_cfg

}  // namespace motion::core::provider_new
