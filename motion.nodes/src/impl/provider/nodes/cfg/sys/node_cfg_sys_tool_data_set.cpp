/*
 * Converts tool data sets between the configuration's records and FlatBuffers tables, serves them
 * as nodes, and offers getters and setters for single fields. Node requests handle a whole record:
 * extractFlatbufferData fills one from a table before it is added or set, and
 * generateFlatbufferData turns one into a table. The field functions take the set name from an
 * address, fetch the stored entries and pass them to getValues, setValues, getUnits or setUnits,
 * which call the shared sys_cfg templates. An entry joins a value with its unit, so changing
 * either one goes through the same setter of the configuration.
 */
#include "provider/nodes/cfg/sys/node_cfg_sys_tool_data_set.h"

#include <cstring>

namespace motion::core::provider_new {

namespace dl = comm::datalayer;
namespace fbt = motion::core::fbtypes;
using Entry = cfg::ToolDataEntry;
using DlResult = NodeBase::DlResult;

namespace {

constexpr const char* WORD = "tool data";
constexpr const char* WRITE_ERROR = "Error while writing tool data data.";
// The collection path includes the root "motion"; the prefix leaves it out and ends with a slash,
// so that the element name follows directly.
constexpr sys_cfg::CollectionMeta META{"motion/cfg/functions/tool-data/sets", "/cfg/functions/tool-data/sets/",
                                       "sets"};

MetaDataInfo info() {
  MetaDataInfo i;
  i.description = "configuration of tool data set";
  i.bfbsPath = "sysCfgToolDataSet.bfbs";
  return i;
}

// Packs the interface pointer and a member function into one callable, so that setValues and
// setUnits need not know which field they store. The pointer is borrowed, so the callable must not
// outlive the configuration. The entries it is given must be a full array of three.
auto setterOf(cfg::ISysCfg& c, bool (cfg::IToolData::*set)(const std::string&, const Entry*)) {
  cfg::IToolData* part = c.getToolDataInterface();
  return [part, set](const std::string& name, const Entry* entries) { return (part->*set)(name, entries); };
}

// The radius has a single entry and its setter takes a reference, so the pointer is dereferenced
// here to fit the same callable shape as setterOf. It must not be null.
auto radiusSetter(cfg::ISysCfg& c) {
  cfg::IToolData* part = c.getToolDataInterface();
  return [part](const std::string& name, const Entry* entry) { return part->setToolDataRadius(name, *entry); };
}

}  // namespace

NodeCfgSysToolDataSet::NodeCfgSysToolDataSet(IProviderMgr* providerMgr) : NodeCfgFb<cfg::ISysCfg>(providerMgr) {
  m_metaDataInfo = variableInfo(info());
  m_metaDataInfo.nodeClass = 5;
  m_metaDataInfo.flags = 11;
}

// This specialization must stand ahead of its first use in this file, since using the general
// template earlier would make the program ill-formed. The units matter although the values are
// zero: a reader sees metre and degree until others are set.
template <>
cfg::ToolDataSet sys_cfg::defaultRecord<cfg::ToolDataSet>() {
  cfg::ToolDataSet record{};
  for (auto& e : record.offsetXyz) e = {0.0, UNIT_M};
  for (auto& e : record.rotationZyz) e = {0.0, UNIT_DEG};
  record.radius[0] = {0.0, UNIT_M};
  record.edgeOri = cfg::ToolDataEdgeOri::UNDEF;
  return record;
}

flatbuffers::Offset<NodeCfgSysToolDataSet::Table> NodeCfgSysToolDataSet::generateFlatbufferData(
    flatbuffers::FlatBufferBuilder& builder, const std::string& name, const cfg::ToolDataSet& record) {
  const auto nameOffset = builder.CreateString(name);
  std::vector<double> values;
  std::vector<std::string> units;
  // values and units are reused for all three fields, so each result has to be copied into the
  // builder before the next call. copyToVector must refill them from the start and not append,
  // because the radius is later read at index 0.
  copyToVector(record.offsetXyz, 3, UNIT_OBJ_LINEAR, values, units);
  const auto offset = builder.CreateVector(values);
  const auto offsetUnits = sys_cfg::stringVector(builder, units);
  copyToVector(record.rotationZyz, 3, UNIT_OBJ_ROTATIONAL, values, units);
  const auto orientation = builder.CreateVector(values);
  const auto orientationUnits = sys_cfg::stringVector(builder, units);
  // A radius unit that does not convert never comes from the kernel; it
  // would be shown in SI metre.
  double radius = record.radius[0].value;
  std::string radiusUnit = "m";
  // A stored 0.005 with unit mm goes out as 5 with "mm".
  if (copyToVector(record.radius, 1, UNIT_OBJ_LINEAR, values, units)) {
    radius = values[0];
    radiusUnit = units[0];
  }
  const auto radiusUnitOffset = builder.CreateString(radiusUnit);
  // From here to Finish the table is open, and FlatBuffers allows no string or vector to be built
  // meanwhile. That is why all offsets are made above. The order of the add calls affects the
  // layout but not what a reader gets.
  fbt::SysCfgToolDataSetBuilder table(builder);
  table.add_radius(radius);
  table.add_radius_unit(radiusUnitOffset);
  table.add_offset_units(offsetUnits);
  table.add_orientation_units(orientationUnits);
  table.add_offset(offset);
  table.add_orientation(orientation);
  table.add_name(nameOffset);
  // Keeps the low byte and stores it signed: -1 becomes 0xFF and is written as -1, which
  // extractFlatbufferData reads back as -1. Values from -128 to 127 survive the round trip.
  table.add_edge_orientation(static_cast<std::int8_t>(static_cast<std::uint32_t>(record.edgeOri) & 0xFFu));
  return table.Finish();
}

// Reports failure in two ways that callers must keep apart. A missing name is answered here and
// returns DL_FAILED, while a bad unit or value returns DL_INVALID_VALUE with nothing answered. The
// record may be partly filled by then, so it is of use after DL_OK alone.
DlResult NodeCfgSysToolDataSet::extractFlatbufferData(const Table* table, std::string& name,
                                                      cfg::ToolDataSet& record, const ResponseCallback& callback) {
  if (table->name() == nullptr) {
    sys_cfg::answer(callback, dl::DL_INVALID_VALUE, "Tool data set name missing.");
    return dl::DL_FAILED;
  }
  name = table->name()->str();
  // Units are read before values, because the conversions below take each entry's unit from the
  // record.
  if (!readUnits(table->offset_units() != nullptr, table->offset_units(), 3, UNIT_OBJ_LINEAR, record.offsetXyz) ||
      !readUnits(table->orientation_units() != nullptr, table->orientation_units(), 3, UNIT_OBJ_ROTATIONAL,
                 record.rotationZyz) ||
      !readUnit(table->radius_unit() != nullptr, table->radius_unit(), UNIT_OBJ_LINEAR, record.radius[0])) {
    return dl::DL_INVALID_VALUE;
  }
  if (!sys_cfg::valuesToSI(table->offset(), record.offsetXyz, 3, UNIT_OBJ_LINEAR) ||
      !sys_cfg::valuesToSI(table->orientation(), record.rotationZyz, 3, UNIT_OBJ_ROTATIONAL)) {
    return dl::DL_INVALID_VALUE;
  }
  // Converted into a local first, so the record's radius changes only on success.
  double radius = 0.0;
  if (!UnitHelper::convertToSI(UNIT_OBJ_LINEAR, UnitValueType::POSITION, table->radius(), record.radius[0].unit,
                               radius)) {
    return dl::DL_INVALID_VALUE;
  }
  record.radius[0].value = radius;
  // The byte is taken with its sign.
  record.edgeOri = static_cast<cfg::ToolDataEdgeOri>(static_cast<std::int32_t>(table->edge_orientation()));
  return dl::DL_OK;
}


// A missing vector ends the test before units is used.
bool NodeCfgSysToolDataSet::readUnits(bool present, const Units* units, std::size_t count, UnitObjType kind,
                                      Entry* entries) {
  return present && sys_cfg::unitsOf(units, entries, count, kind, UNIT_M, true);
}

// size() counts the bytes without the terminator, and strlen stops at the first zero byte. A text
// of four bytes "m", "m", zero, "x" has size 4 but length 2 and is refused, where a plain C string
// comparison would have taken it for "mm". The order matters too: present guards the null pointer.
bool NodeCfgSysToolDataSet::readUnit(bool present, const flatbuffers::String* unit, UnitObjType kind, Entry& entry) {
  // The whole text names the unit: one with a zero byte inside names none.
  return present && unit->size() != 0 && std::strlen(unit->c_str()) == unit->size() &&
         sys_cfg::fittingUnit(unit->c_str(), kind, entry.unit);
}

// Fills one value and one unit text per entry; false means that the vectors must not be used, as
// the radius code above shows.
bool NodeCfgSysToolDataSet::copyToVector(const Entry* entries, std::size_t count, UnitObjType kind,
                                         std::vector<double>& values, std::vector<std::string>& units) {
  return sys_cfg::entriesToVectors(entries, count, kind, values, units);
}

DlResult NodeCfgSysToolDataSet::getValues(const Entries& entries, const std::string& name, UnitObjType kind,
                                          const char* field, double* out, std::size_t count) {
  return sys_cfg::entryValues(entries, name, kind, WORD, field, out, count);
}

// The templates need the entry count at compile time, so the runtime count picks one of two
// instantiations. Anything other than 1 is handled as 3, and values must then point to three
// doubles.
DlResult NodeCfgSysToolDataSet::setValues(const Entries& entries, const double* values, const std::string& name,
                                          UnitObjType kind, const char* field, std::size_t count,
                                          const Setter& setter) {
  // Its setter trace names the kind as "ToolData".
  return count == 1 ? sys_cfg::setEntryValues<Entry, 1>(entries, values, name, kind, "ToolData", field, WRITE_ERROR,
                                                         setter)
                    : sys_cfg::setEntryValues<Entry, 3>(entries, values, name, kind, "ToolData", field, WRITE_ERROR,
                                                         setter);
}

DlResult NodeCfgSysToolDataSet::getUnits(const Entries& entries, const std::string& name, const char* field,
                                         std::vector<std::string>& out, std::size_t count) {
  return sys_cfg::entryUnits(entries, name, WORD, field, out, count);
}

// Chooses the instantiation as setValues does. The setter is the one that stores values too,
// because value and unit live in the same entry.
DlResult NodeCfgSysToolDataSet::setUnits(const Entries& entries, const std::vector<std::string>& units,
                                         const std::string& name, UnitObjType kind, const char* field,
                                         std::size_t count, const Setter& setter) {
  return count == 1
             ? sys_cfg::setEntryUnits<Entry, 1>(entries, units, name, kind, WORD, field, WRITE_ERROR, setter)
             : sys_cfg::setEntryUnits<Entry, 3>(entries, units, name, kind, WORD, field, WRITE_ERROR, setter);
}

// The name of the new set comes from the table and not from the address, which is ignored. Nothing
// is added until data, configuration and name have passed their checks, so a refused request
// leaves the configuration as it was.
void NodeCfgSysToolDataSet::onCreate(const std::string&, const Variant* data, const ResponseCallback& callback) {
  const Table* table = verifiedCfgTable<Table>(data);
  if (table == nullptr) {
    sys_cfg::answer(callback, dl::DL_TYPE_MISMATCH, "Wrong type of data");
    return;
  }
  cfg::ISysCfg* config = sys_cfg::systemCfg(*this, callback);
  if (config == nullptr) return;
  cfg::ToolDataSet record = sys_cfg::defaultRecord<cfg::ToolDataSet>();
  std::string name;
  const DlResult result = extractFlatbufferData(table, name, record, callback);
  // DL_FAILED means that extractFlatbufferData has already answered, and a second call of the
  // callback must be avoided. The other failure codes arrive unanswered and are answered just
  // below.
  if (result == static_cast<uint32_t>(dl::DL_FAILED)) return;
  if (static_cast<int32_t>(result) < 0) {
    sys_cfg::answer(callback, result, "%s", "");
    return;
  }
  // The check has to follow the extraction, since the name is not known earlier.
  if (!ProviderHelper::checkName(name)) {
    sys_cfg::answer(callback, dl::DL_INVALID_ADDRESS, "Invalid set name '%s'.", name.c_str());
    return;
  }
  if (!config->getToolDataInterface()->addToolDataSet(name, record)) {
    sys_cfg::answer(callback, dl::DL_ALREADY_EXISTS, "Invalid address");
    return;
  }
  callback(dl::DL_OK, nullptr);
}

void NodeCfgSysToolDataSet::onRemove(const std::string& address, const ResponseCallback& callback) {
  cfg::ISysCfg* config = sys_cfg::systemCfg(*this, callback);
  if (config == nullptr) return;
  // The set is named by the last part of the address, unlike in onCreate and writeCfg, which take
  // the name from the data.
  if (!config->getToolDataInterface()->removeToolDataSet(sys_cfg::lastSegment(address))) {
    sys_cfg::answer(callback, dl::DL_INVALID_ADDRESS, "Invalid address");
    return;
  }
  callback(dl::DL_OK, nullptr);
}

void NodeCfgSysToolDataSet::onBrowse(const std::string&, const ResponseCallback& callback) {
  cfg::ISysCfg* config = sys_cfg::systemCfg(*this, callback);
  if (config == nullptr) return;
  Variant names;
  names.setValue(config->getToolDataInterface()->getToolDataSetNames());
  callback(dl::DL_OK, &names);
}

// The name written into the table is the one from the address. The default record is merely a
// defined starting state for getToolDataSet to fill.
DlResult NodeCfgSysToolDataSet::readCfg(const std::string& address, Variant& out, const Variant*,
                                        cfg::ISysCfg* config, const ResponseCallback& callback) {
  const std::string name = sys_cfg::lastSegment(address);
  cfg::ToolDataSet record = sys_cfg::defaultRecord<cfg::ToolDataSet>();
  if (!config->getToolDataInterface()->getToolDataSet(name, record)) {
    sys_cfg::answer(callback, dl::DL_INVALID_ADDRESS, "Tool data set '%s' not found.", name.c_str());
    return dl::DL_FAILED;
  }
  auto builder = cfgBuilder();
  builder.Finish(generateFlatbufferData(builder, name, record));
  setFlatbuffersValue(out, builder);
  return dl::DL_OK;
}

// The table's own name selects the set, as the address is not used. The record starts from
// defaults and extraction overwrites its units, values and edge orientation, so this replaces the
// set as a whole and does not merge with the stored one.
DlResult NodeCfgSysToolDataSet::writeCfg(const std::string&, const Variant* data, cfg::ISysCfg* config,
                                         const ResponseCallback& callback) {
  cfg::ToolDataSet record = sys_cfg::defaultRecord<cfg::ToolDataSet>();
  std::string name;
  const Table* table = verifiedCfgTable<Table>(data);
  if (table == nullptr) {
    sys_cfg::answer(callback, dl::DL_TYPE_MISMATCH, "Tool data data useless or inconsistent");
    return dl::DL_FAILED;
  }
  const DlResult result = extractFlatbufferData(table, name, record, callback);
  // Passes the code up unchanged, so that DL_FAILED, already answered, stays distinct from
  // DL_INVALID_VALUE.
  if (static_cast<int32_t>(result) < 0) return result;
  if (!config->getToolDataInterface()->setToolDataSet(name, record)) {
    sys_cfg::answer(callback, dl::DL_INVALID_CONFIGURATION, "Tool data set %s is unkown or invalid set data found",
                    name.c_str());
    return dl::DL_FAILED;
  }
  return dl::DL_OK;
}

void NodeCfgSysToolDataSet::onMetadata(const std::string& address, const ResponseCallback& callback) {
  // Class and flags stay in the member between calls, so they are set anew on each request: 4 and
  // 4 for the collection, 5 and 11 for anything else.
  const bool collection = address == META.collection;
  m_metaDataInfo.nodeClass = collection ? 4 : 5;
  m_metaDataInfo.flags = collection ? 4 : 11;
  const std::string name = sys_cfg::elementName(address, META);
  std::string source = address;
  // The collection itself and the wildcard "*" take their type from the address directly. A real
  // name must belong to an existing set before its type source is worked out.
  if (!name.empty() && name != "*") {
    cfg::ISysCfg* config = sys_cfg::systemCfg(*this, callback);
    if (config == nullptr) return;
    // Fetched just to learn whether the set exists; the content is not used.
    cfg::ToolDataSet record = sys_cfg::defaultRecord<cfg::ToolDataSet>();
    if (!config->getToolDataInterface()->getToolDataSet(name, record)) {
      sys_cfg::answer(callback, dl::DL_INVALID_ADDRESS, "Invalid address: '%s'.", address.c_str());
      return;
    }
    source = sys_cfg::typeSource(address, name, META);
  }
  std::string type;
  if (!createTypeString(source, type, callback, true)) return;
  // Reports the requested address, even where the type was looked up through a different source.
  ProviderHelper::createMetaData3(address, type, m_metaDataInfo, callback, "", true);
}

namespace {

using ToolGetter = std::shared_ptr<const Entry> (cfg::IToolData::*)(const std::string&) const;

// The returned shared_ptr keeps the entries alive while the caller works on them. It is const, so
// a change has to go through a setter and not through this pointer.
std::shared_ptr<const Entry> entriesOf(cfg::ISysCfg& c, ToolGetter get, const std::string& name) {
  return (c.getToolDataInterface()->*get)(name);
}

}  // namespace

// Writes at most three values: n = 5 is cut to 3, while n = 2 gives just the first two. out must
// have room for that many.
DlResult NodeCfgSysToolDataSet::getOffsetXyz(cfg::ISysCfg& c, const std::string& a, double* out, std::uint8_t n) {
  const std::string name = sys_cfg::setNameOf(a);
  return getValues(entriesOf(c, &cfg::IToolData::getToolDataOffsetXyz, name), name, UNIT_OBJ_LINEAR, "offsetXYZ", out,
                   std::min<std::size_t>(n, 3));
}
// No count comes with the pointer, so it must refer to three doubles. They carry no units; the
// stored entries passed beside them do.
DlResult NodeCfgSysToolDataSet::setOffsetXyz(cfg::ISysCfg& c, const std::string& a, const double*& values) {
  const std::string name = sys_cfg::setNameOf(a);
  return setValues(entriesOf(c, &cfg::IToolData::getToolDataOffsetXyz, name), values, name, UNIT_OBJ_LINEAR,
                   "offsetXYZ", 3, setterOf(c, &cfg::IToolData::setToolDataOffsetXyz));
}
// The unit getters take no count and ask for the field's full number, here three.
DlResult NodeCfgSysToolDataSet::getOffsetXyzUnits(cfg::ISysCfg& c, const std::string& a,
                                                  std::vector<std::string>& out) {
  const std::string name = sys_cfg::setNameOf(a);
  return getUnits(entriesOf(c, &cfg::IToolData::getToolDataOffsetXyz, name), name, "offsetXYZ", out, 3);
}
// Uses the same member setter as setOffsetXyz, as a unit cannot be stored apart from its value.
DlResult NodeCfgSysToolDataSet::setOffsetXyzUnits(cfg::ISysCfg& c, const std::string& a,
                                                  const std::vector<std::string>& units) {
  const std::string name = sys_cfg::setNameOf(a);
  return setUnits(entriesOf(c, &cfg::IToolData::getToolDataOffsetXyz, name), units, name, UNIT_OBJ_LINEAR,
                  "offsetXYZ", 3, setterOf(c, &cfg::IToolData::setToolDataOffsetXyz));
}
// Works like the offset, but with rotational units; "orientation" is also the field's name in the
// table.
DlResult NodeCfgSysToolDataSet::getRotationZyz(cfg::ISysCfg& c, const std::string& a, double* out, std::uint8_t n) {
  const std::string name = sys_cfg::setNameOf(a);
  return getValues(entriesOf(c, &cfg::IToolData::getToolDataRotationZyz, name), name, UNIT_OBJ_ROTATIONAL,
                   "orientation", out, std::min<std::size_t>(n, 3));
}
DlResult NodeCfgSysToolDataSet::setRotationZyz(cfg::ISysCfg& c, const std::string& a, const double*& values) {
  const std::string name = sys_cfg::setNameOf(a);
  return setValues(entriesOf(c, &cfg::IToolData::getToolDataRotationZyz, name), values, name, UNIT_OBJ_ROTATIONAL,
                   "orientation", 3, setterOf(c, &cfg::IToolData::setToolDataRotationZyz));
}
DlResult NodeCfgSysToolDataSet::getRotationZyzUnits(cfg::ISysCfg& c, const std::string& a,
                                                    std::vector<std::string>& out) {
  const std::string name = sys_cfg::setNameOf(a);
  return getUnits(entriesOf(c, &cfg::IToolData::getToolDataRotationZyz, name), name, "orientation", out, 3);
}
DlResult NodeCfgSysToolDataSet::setRotationZyzUnits(cfg::ISysCfg& c, const std::string& a,
                                                    const std::vector<std::string>& units) {
  const std::string name = sys_cfg::setNameOf(a);
  return setUnits(entriesOf(c, &cfg::IToolData::getToolDataRotationZyz, name), units, name, UNIT_OBJ_ROTATIONAL,
                  "orientation", 3, setterOf(c, &cfg::IToolData::setToolDataRotationZyz));
}
// There is one radius, so n is cut to 1, and n = 0 asks for no value.
DlResult NodeCfgSysToolDataSet::getRadius(cfg::ISysCfg& c, const std::string& a, double* out, std::uint8_t n) {
  const std::string name = sys_cfg::setNameOf(a);
  return getValues(entriesOf(c, &cfg::IToolData::getToolDataRadius, name), name, UNIT_OBJ_LINEAR, "radius", out,
                   std::min<std::size_t>(n, 1));
}
// The count of 1 picks the single-entry instantiation and has to go with radiusSetter, which hands
// on one entry only.
DlResult NodeCfgSysToolDataSet::setRadius(cfg::ISysCfg& c, const std::string& a, const double*& values) {
  const std::string name = sys_cfg::setNameOf(a);
  return setValues(entriesOf(c, &cfg::IToolData::getToolDataRadius, name), values, name, UNIT_OBJ_LINEAR, "radius", 1,
                   radiusSetter(c));
}
DlResult NodeCfgSysToolDataSet::getRadiusUnit(cfg::ISysCfg& c, const std::string& a, std::vector<std::string>& out) {
  const std::string name = sys_cfg::setNameOf(a);
  return getUnits(entriesOf(c, &cfg::IToolData::getToolDataRadius, name), name, "radius", out, 1);
}
DlResult NodeCfgSysToolDataSet::setRadiusUnit(cfg::ISysCfg& c, const std::string& a,
                                              const std::vector<std::string>& units) {
  const std::string name = sys_cfg::setNameOf(a);
  return setUnits(entriesOf(c, &cfg::IToolData::getToolDataRadius, name), units, name, UNIT_OBJ_LINEAR, "radius", 1,
                  radiusSetter(c));
}

// The edge passes through a signed number to unsigned, so -1 comes out as 4294967295.
DlResult NodeCfgSysToolDataSet::getToolDataEdgeOri(const cfg::ISysCfg& c, const std::string& a, unsigned int& out) {
  // The configuration's parts are reached only through its non-const form.
  const auto edge = const_cast<cfg::ISysCfg&>(c).getToolDataInterface()->getToolDataEdgeOri(sys_cfg::setNameOf(a));
  out = static_cast<unsigned int>(static_cast<std::int32_t>(edge));
  return dl::DL_OK;
}

// Undoes the getter's conversion: 4294967295 becomes -1 again. A refusal by the configuration is
// returned as DL_INVALID_ADDRESS; there is no callback here, so the code is the caller's only sign
// of it.
DlResult NodeCfgSysToolDataSet::setToolDataEdgeOri(cfg::ISysCfg& c, const std::string& a, const unsigned int& value) {
  const auto edge = static_cast<cfg::ToolDataEdgeOri>(static_cast<std::int32_t>(value));
  if (!c.getToolDataInterface()->setToolDataEdgeOri(sys_cfg::setNameOf(a), edge)) return dl::DL_INVALID_ADDRESS;
  return dl::DL_OK;
}

}  // namespace motion::core::provider_new
