// Constant catalogue nodes: the filters an axis may use.

#include <algorithm>
#include <set>

#include "axsStateFilterData_generated.h"
#include "motion/core/filter/low_pass_filter.h"
#include "motion/core/unit_helper.h"
#include "unitDataAll_generated.h"
#include "motion/core/debug_trace.h"
#include "provider/nodes/state/node_state_nodes.h"
#include "provider/nodes/state/node_state_values.h"

namespace motion::core::provider_new {

namespace dl = comm::datalayer;
namespace fbt = motion::core::fbtypes;

inline constexpr std::uint32_t DETAIL_DIAG_INTERFACE_MISSING = 0x0C560270;
inline constexpr std::uint32_t DETAIL_DIAG_NOT_IMPLEMENTED = 0x0C57010B;

namespace {

// The handlers use sizeof on this array, which is 20 here: 19 characters plus the terminating
// zero. It must stay an array, since a pointer would make sizeof give the pointer's size and shift
// every cut.
constexpr char FILTER_BASE[] = "motion/state/filter";

// rfind with start position 0 can only match at the very beginning, so the text is not searched
// any further.
bool beginsWith(const std::string& text, const char* base) { return text.rfind(base, 0) == 0; }

// ForceDefaults makes the builder store scalars that equal their schema default. Without it the
// filter type with value 0 could be left out of the buffer, and a client could not tell it from a
// missing field.
flatbuffers::FlatBufferBuilder catalogueBuilder() {
  flatbuffers::FlatBufferBuilder builder(1024);
  builder.ForceDefaults(true);
  builder.DedupVtables(true);
  return builder;
}

// Traces the path and also answers the request, so the caller has to return without using the
// callback again.
void invalidPath(const std::string& address, const NodeBase::ResponseCallback& callback) {
  MOV_TRACE_ERR("Invalid path %s given.", address.c_str());
  ProviderHelper::sendDlErrorResponse(callback, dl::DL_INVALID_ADDRESS, MAIN_DIAG_STATE, DETAIL_DIAG_INTERFACE_MISSING,
                                      "Invalid path %s given.", address.c_str());
}

}  // namespace

// The flag only selects the description text. Whether one filter or the whole catalogue is served
// depends on the address of each request.
NodeStateFilterData::NodeStateFilterData(IProviderMgr* mgr, bool all) : NodeBase(mgr) {
  m_metaDataInfo.description = all ? "data of the supported filters" : "data of a single supported filter";
  m_metaDataInfo.nodeClass = 3;
  m_metaDataInfo.flags = 1;
}

// With "types/" in front, these two keys are the type addresses that onMetadata builds, so both
// places have to change together.
TypeInformation NodeStateFilterData::getTypeInformation() const {
  return {{"motion/state/filter", "axsStateFilterData.bfbs"},
          {"motion/state/filter/filter", "axsStateSingleFilterData.bfbs"}};
}

// Keeps the order of the description table. getFilterType relies on this, because a position in
// this list is used as an index into that table.
std::vector<std::string> NodeStateFilterData::getAllFilterNames() {
  std::vector<std::string> names;
  for (const auto& record : filter::ALL_FILTER_DESCRIPTIONS) names.push_back(record.name);
  return names;
}

// The result is the position of the name in the table. Null and unknown names give 0, which is
// also the position of the first filter, so a caller that must tell them apart has to check the
// name beforehand, as readSingleData does.
std::uint32_t NodeStateFilterData::getFilterType(const char* name) {
  if (name == nullptr) return 0;
  const auto names = getAllFilterNames();
  const auto at = std::find(names.begin(), names.end(), name);
  return at == names.end() ? 0 : static_cast<std::uint32_t>(at - names.begin());
}

// FlatBuffers does not allow a string to be created while a table is open, so the four strings are
// written first and the table takes only their offsets.
flatbuffers::Offset<fbt::AxsStateSingleFilterParam> NodeStateFilterData::createSingleFilterParamFB(
    flatbuffers::FlatBufferBuilder& b, const filter::ParamDescription& p) {
  const auto name = b.CreateString(p.name);
  const auto description = b.CreateString(p.description);
  const auto type = b.CreateString(p.valueType);
  const auto unit = b.CreateString(p.unit);
  return fbt::CreateAxsStateSingleFilterParam(b, name, description, p.flag, type, unit);
}

// Expects a name from getAllFilterNames; any other name would yield the record at index 0.
// readAllData passes names from that list, and readSingleData checks the name first.
flatbuffers::Offset<fbt::AxsStateSingleFilterData> NodeStateFilterData::createSingleFilterDataFB(
    flatbuffers::FlatBufferBuilder& b, const std::string& filterName) {
  const std::uint32_t type = getFilterType(filterName.c_str());
  // The same number indexes the table here and is cast to FilterType below, so the table order has
  // to match the enum values: the record at index 1 is reported as FilterType 1.
  const filter::FilterDescription& record = filter::ALL_FILTER_DESCRIPTIONS[type];
  const auto name = b.CreateString(record.name);
  const auto description = b.CreateString(record.description);
  std::vector<flatbuffers::Offset<fbt::AxsCategory>> categories;
  // Each filter gets the same categories, independent of its record. They are looked up by enum
  // name, so a name that the enum does not have adds nothing, and the outer loop fixes the order:
  // DRIVEAXS before ENCODERAXS.
  for (const char* category : {"DRIVEAXS", "ENCODERAXS"}) {
    for (auto value : fbt::EnumValuesCategoryOfAxis()) {
      if (std::string(fbt::EnumNameCategoryOfAxis(value)) == category) {
        categories.push_back(fbt::CreateAxsCategory(b, value));
      }
    }
  }
  const auto categoryVector = b.CreateVector(categories);
  const auto param = createSingleFilterParamFB(b, record.param);
  return fbt::CreateAxsStateSingleFilterData(b, name, static_cast<fbt::FilterType>(type), categoryVector, param,
                                             description);
}

// All filter tables are finished in one builder before the vector of their offsets is created,
// because offsets are valid only within the buffer they were made in.
void NodeStateFilterData::readAllData(Variant& out) {
  auto b = catalogueBuilder();
  std::vector<flatbuffers::Offset<fbt::AxsStateSingleFilterData>> filters;
  for (const std::string& name : getAllFilterNames()) filters.push_back(createSingleFilterDataFB(b, name));
  const auto vector = b.CreateVector(filters);
  b.Finish(fbt::CreateAxsStateFilterData(b, vector));
  out.setFlatbuffers(b.GetBufferPointer(), b.GetSize());
}

// Returns false only after it has sent the error answer itself; on true the caller still has to
// deliver the result.
bool NodeStateFilterData::readSingleData(const std::string& name, Variant& out, const ResponseCallback& callback) {
  const auto names = getAllFilterNames();
  if (std::find(names.begin(), names.end(), name) == names.end()) {
    MOV_TRACE_ERR("Invalid filter name %s", name.c_str());
    ProviderHelper::sendDlErrorResponse(callback, dl::DL_INVALID_HANDLE, MAIN_DIAG_STATE,
                                        DETAIL_DIAG_INTERFACE_MISSING, "Invalid filter name %s", name.c_str());
    return false;
  }
  auto b = catalogueBuilder();
  // The single filter table is the root here, without the surrounding vector of readAllData, which
  // is why the two addresses have different types.
  b.Finish(createSingleFilterDataFB(b, name));
  out.setFlatbuffers(b.GetBufferPointer(), b.GetSize());
  return true;
}

void NodeStateFilterData::onBrowse(const std::string& address, const ResponseCallback& callback) {
  if (!beginsWith(address, FILTER_BASE)) {
    invalidPath(address, callback);
    return;
  }
  if (address == FILTER_BASE || address == std::string(FILTER_BASE) + "/*") {
    Variant out;
    out.setValue(getAllFilterNames());
    callback(dl::DL_OK, &out);
    return;
  }
  ProviderHelper::sendDlErrorResponse(callback, dl::DL_UNSUPPORTED, MAIN_DIAG_NODE, DETAIL_DIAG_NOT_IMPLEMENTED,
                                      "not implemented");
}

void NodeStateFilterData::onRead(const std::string& address, const Variant*, const ResponseCallback& callback) {
  if (!beginsWith(address, FILTER_BASE)) {
    invalidPath(address, callback);
    return;
  }
  // sizeof counts the terminating zero, hence the minus one. For "motion/state/filter/abc" the cut
  // at 19 leaves "/abc", and substr(1) below drops the slash. For the base address the rest is
  // empty and the whole catalogue is read.
  const std::string rest = address.substr(sizeof FILTER_BASE - 1);
  Variant out;
  if (rest.empty()) {
    readAllData(out);
  } else if (!readSingleData(rest.substr(1), out, callback)) {
    return;
  }
  callback(dl::DL_OK, &out);
}

void NodeStateFilterData::onMetadata(const std::string& address, const ResponseCallback& callback) {
  std::string type = std::string("types/") + FILTER_BASE;
  if (address != FILTER_BASE) {
    type += "/filter";
    // Here sizeof is used without the minus one: the place of the terminating zero stands for the
    // slash, so the cut at 20 gives "abc" directly. An address of 20 characters or fewer leaves
    // the name empty.
    const std::string name = address.size() > sizeof FILTER_BASE ? address.substr(sizeof FILTER_BASE) : "";
    const auto names = getAllFilterNames();
    // An empty name and "*" get the metadata of the single-filter type without a lookup; only a
    // concrete name has to exist.
    if (!name.empty() && name != "*" && std::find(names.begin(), names.end(), name) == names.end()) {
      ProviderHelper::sendDlErrorResponse(callback, dl::DL_INVALID_ADDRESS, MAIN_DIAG_STATE,
                                          DETAIL_DIAG_INTERFACE_MISSING, "Invalid address %s", address.c_str());
      return;
    }
  }
  ProviderHelper::createMetaData3(address, type, m_metaDataInfo, callback, "", true);
}

// ---- units ---------------------------------------------------------------------

const char* unitObjTypeToText(std::uint32_t type) {
  static const char* const texts[] = {"linear", "rotational", "linear+rotational"};
  return type < 3 ? texts[type] : "invalid";
}

// The position in the array is the enum value, so new texts belong at the end and the bound 9 has
// to grow with them. For example, 4 gives "force" and 9 gives "invalid".
const char* unitValueTypeToText(std::uint32_t type) {
  static const char* const texts[] = {"position+length", "velocity", "acceleration", "jerk",      "force",
                                      "torque",          "time",     "frequency",    "torque_ramp"};
  return type < 9 ? texts[type] : "invalid";
}

NodeStateAllUnits::NodeStateAllUnits(IProviderMgr* mgr) : NodeStateBase(mgr) {
  m_metaDataInfo = stateInfo("overview of all supported units", "unitDataAll.bfbs");
}

namespace {
// An absent string field becomes empty text, which the unit filter treats as no restriction.
std::string textOf(const flatbuffers::String* s) { return s != nullptr ? s->str() : std::string(); }
}  // namespace

// Works in three stages: it builds a record for each known unit, turns the optional input into a
// filter, and writes the records that pass. Without input, or with input of type UNKNOWN, the
// filter stays empty and all records are returned.
void NodeStateAllUnits::onRead(const std::string&, const Variant* input, const ResponseCallback& callback) {
  // Holds the default units of linear objects, rotational objects and kinematics together, so a
  // record is marked as default if at least one of the three uses its unit.
  std::set<Unit> defaults;
  for (UnitObjType type : {UNIT_OBJ_LINEAR, UNIT_OBJ_ROTATIONAL}) {
    ObjUnitConfig config{};
    UnitHelper::initObjUnitConfig(type, config);
    defaults.insert(config.begin(), config.end());
  }
  KinUnitConfig kinConfig{};
  UnitHelper::initKinUnitConfig(kinConfig);
  defaults.insert(kinConfig.begin(), kinConfig.end());

  std::vector<UnitData> records;
  for (std::uint32_t n = 0; n < UNIT_TABLE_SIZE; ++n) {
    const auto unit = static_cast<Unit>(n);
    UnitObjType objType{};
    UnitValueType valueType{};
    // Table numbers without unit data are skipped, so the answer may hold fewer records than
    // UNIT_TABLE_SIZE.
    if (!UnitHelper::getUnitData(unit, objType, valueType)) continue;
    auto text = [](const char* t) { return std::string(t != nullptr ? t : ""); };
    records.push_back({text(UnitHelper::unitToNameString(unit)), text(UnitHelper::unitToString(unit)),
                       text(UnitHelper::unitToURIString(unit)), unitObjTypeToText(static_cast<std::uint32_t>(objType)),
                       unitValueTypeToText(static_cast<std::uint32_t>(valueType)), defaults.count(unit) != 0});
  }

  UnitData filter;
  std::vector<std::string> names;
  if (input != nullptr && input->getType() != dl::VariantType::UNKNOWN) {
    const fbt::UnitDataAll* request = nullptr;
    const auto* data = static_cast<const std::uint8_t*>(input->getData());
    // The first four bytes of a flatbuffer are the offset of its root table. The size is tested
    // first so that this read stays inside the data, and an offset such as 18, which is not a
    // multiple of 4, is rejected before the verifier runs.
    const bool aligned = data != nullptr && input->getSize() >= 12 &&
                         flatbuffers::ReadScalar<flatbuffers::uoffset_t>(data) % 4 == 0;
    if (!aligned || !verifyRequestTable(input, request) || request == nullptr) {
      ProviderHelper::sendDlErrorResponse(callback, dl::DL_TYPE_MISMATCH, MAIN_DIAG_STATE, DETAIL_DIAG_DEFAULT,
                                          "Invalid data given");
      return;
    }
    const auto* units = request->units();
    // Exactly one unit acts as a pattern: each of its non-empty texts must match. Its default flag
    // is not compared.
    if (units != nullptr && units->size() == 1) {
      const auto* one = units->Get(0);
      filter = {textOf(one->name()), textOf(one->abbreviation()), textOf(one->uri()), textOf(one->objType()),
                textOf(one->valueType()), false};
    } else if (units != nullptr) {
      for (const auto* one : *units) {
        if (one->name() != nullptr) names.push_back(one->name()->str());
      }
    }
  }
  // The name list takes precedence over the single name. For the object type, a request for
  // "linear" also returns units marked "linear+rotational", while a request for
  // "linear+rotational" returns only those.
  auto passes = [&](const UnitData& r) {
    const bool name = !names.empty() ? std::find(names.begin(), names.end(), r.name) != names.end()
                                     : filter.name.empty() || filter.name == r.name;
    return name && (filter.abbreviation.empty() || filter.abbreviation == r.abbreviation) &&
           (filter.uri.empty() || filter.uri == r.uri) &&
           (filter.objType.empty() || filter.objType == r.objType || r.objType == "linear+rotational") &&
           (filter.valueType.empty() || filter.valueType == r.valueType);
  };
  // Every record carries `isDefault`, also when it is false.
  auto b = stateAnswerBuilder();
  std::vector<flatbuffers::Offset<fbt::UnitDataSingle>> units;
  for (const UnitData& r : records) {
    if (!passes(r)) continue;
    units.push_back(fbt::CreateUnitDataSingleDirect(b, r.name.c_str(), r.objType.c_str(), r.valueType.c_str(),
                                                    r.abbreviation.c_str(), r.uri.c_str(), r.isDefault));
  }
  const auto vector = b.CreateVector(units);
  b.Finish(fbt::CreateUnitDataAll(b, vector));
  Variant out;
  finishInto(b, out);
  callback(dl::DL_OK, &out);
}

void NodeStateAllUnits::onMetadata(const std::string& address, const ResponseCallback& callback) {
  std::string type;
  if (!createTypeString(address, type, callback, true)) return;
  ProviderHelper::createMetaData3(address, type, m_metaDataInfo, callback, "", true);
}

}  // namespace motion::core::provider_new
