/*
 * Converts values between units and SI through a table indexed by the Unit value, where each entry
 * holds one factor: multiplying by it leads to SI, dividing by it leads back. Text lookups first
 * find the Unit by abbreviation or URI and then use the same numeric path. An entry without a name
 * is a gap and counts as an unknown unit. Failed conversions return false and leave the caller's
 * value unchanged. UnitHelperT offers the same functions through function pointers.
 */
#include "motion/core/unit_helper.h"

#include <cstring>
#include <new>

namespace motion::core {
namespace {

// The unsigned cast turns a negative unit into a large index, so one comparison covers both ends
// of the table.
const UnitHelper::ConversionData* definedEntry(Unit unit) {
  const auto index = static_cast<std::uint32_t>(unit);
  if (index >= UNIT_TABLE_SIZE || UnitHelper::s_convData[index].name == nullptr) {
    return nullptr;
  }
  return &UnitHelper::s_convData[index];
}

// UNIT_OBJ_ANY matches on either side; a linear request with a rotational unit is refused.
bool kindMatches(UnitObjType requested, UnitObjType unitKind) {
  return requested == unitKind || requested == UNIT_OBJ_ANY || unitKind == UNIT_OBJ_ANY;
}

constexpr std::uint32_t index(UnitValueType valueType) { return static_cast<std::uint32_t>(valueType); }

}  // namespace

// Both the object kind and the value type must fit; entry is tested first because definedEntry
// returns null for gaps.
bool UnitHelper::validateUnit(UnitObjType objType, UnitValueType valueType, Unit unit) {
  const ConversionData* entry = definedEntry(unit);
  return entry != nullptr && kindMatches(objType, entry->objType) && entry->valueType == valueType;
}

bool UnitHelper::findFactor(UnitObjType objType, UnitValueType valueType, Unit unit, double& factor) {
  if (!validateUnit(objType, valueType, unit)) {
    return false;
  }
  // Direct indexing is allowed here because validateUnit has already checked range and gap.
  factor = s_convData[unit].factor;
  return true;
}

// Checks only that the unit exists, not what it measures; the in-place conversions use this
// overload.
bool UnitHelper::findFactor(Unit unit, double& factor) {
  const ConversionData* entry = definedEntry(unit);
  if (entry == nullptr) {
    return false;
  }
  factor = entry->factor;
  return true;
}

// Unlike definedEntry this also returns gap entries, so a caller must test name before using one.
const UnitHelper::ConversionData* UnitHelper::findData(Unit unit) {
  const auto i = static_cast<std::uint32_t>(unit);
  if (i >= UNIT_TABLE_SIZE) {
    return nullptr;
  }
  return &s_convData[i];  // a gap's entry is all zero
}

bool UnitHelper::getUnitData(Unit unit, UnitObjType& objType, UnitValueType& valueType) {
  const ConversionData* entry = definedEntry(unit);
  if (entry == nullptr) {
    return false;
  }
  objType = entry->objType;
  valueType = entry->valueType;
  return true;
}

// Null for an unknown unit; otherwise the pointer refers to the table's own text and must not be
// freed.
const char* UnitHelper::unitToString(Unit unit) {
  const ConversionData* entry = definedEntry(unit);
  return entry != nullptr ? entry->abbreviation : nullptr;
}

const char* UnitHelper::unitToNameString(Unit unit) {
  const ConversionData* entry = definedEntry(unit);
  return entry != nullptr ? entry->name : nullptr;
}

const char* UnitHelper::unitToURIString(Unit unit) {
  const ConversionData* entry = definedEntry(unit);
  return entry != nullptr ? entry->uri : nullptr;
}

bool UnitHelper::stringToEnum(const char* abbreviation, Unit& unit) {
  if (abbreviation == nullptr) {
    return false;
  }
  // Exact, case-sensitive comparison; if units share an abbreviation, the one with the lowest
  // table index wins. unit is written only on a match.
  for (std::uint32_t i = 0; i < UNIT_TABLE_SIZE; ++i) {
    const ConversionData& e = s_convData[i];
    if (e.name != nullptr && e.abbreviation != nullptr && std::strcmp(e.abbreviation, abbreviation) == 0) {
      unit = static_cast<Unit>(i);
      return true;
    }
  }
  return false;
}

bool UnitHelper::uriStringToEnum(const char* uri, Unit& unit) {
  if (uri == nullptr) {
    return false;
  }
  for (std::uint32_t i = 0; i < UNIT_TABLE_SIZE; ++i) {
    const ConversionData& e = s_convData[i];
    if (e.name != nullptr && e.uri != nullptr && std::strcmp(e.uri, uri) == 0) {
      unit = static_cast<Unit>(i);
      return true;
    }
  }
  return false;
}

bool UnitHelper::convertToSI(UnitObjType objType, UnitValueType valueType, double value, Unit unit, double& result) {
  double factor = 0.0;
  if (!findFactor(objType, valueType, unit, factor)) {
    return false;
  }
  // With a factor of 0.001, a value of 5 becomes 0.005; convertFromSI turns it back by 0.005 /
  // 0.001.
  result = value * factor;
  return true;
}

// A std::string is read as a URI, a const char* as an abbreviation, so the argument's C++ type
// decides which text is searched. A string literal therefore picks the abbreviation overload.
bool UnitHelper::convertToSI(UnitObjType objType, UnitValueType valueType, double value, const std::string& uri,
                             double& result) {
  Unit unit = UNIT_NONE;
  return uriStringToEnum(uri.c_str(), unit) && convertToSI(objType, valueType, value, unit, result);
}

bool UnitHelper::convertToSI(UnitObjType objType, UnitValueType valueType, double value, const char* abbreviation,
                             double& result) {
  Unit unit = UNIT_NONE;
  // The && stops at a failed lookup, so the initial UNIT_NONE is not converted by mistake.
  return stringToEnum(abbreviation, unit) && convertToSI(objType, valueType, value, unit, result);
}

bool UnitHelper::convertFromSI(UnitObjType objType, UnitValueType valueType, double value, Unit unit,
                               double& result) {
  double factor = 0.0;
  if (!findFactor(objType, valueType, unit, factor)) {
    return false;
  }
  result = value / factor;
  return true;
}

bool UnitHelper::convertFromSI(UnitObjType objType, UnitValueType valueType, double value, const std::string& uri,
                               double& result) {
  Unit unit = UNIT_NONE;
  return uriStringToEnum(uri.c_str(), unit) && convertFromSI(objType, valueType, value, unit, result);
}

bool UnitHelper::convertFromSI(UnitObjType objType, UnitValueType valueType, double value,
                               const char* abbreviation, double& result) {
  Unit unit = UNIT_NONE;
  return stringToEnum(abbreviation, unit) && convertFromSI(objType, valueType, value, unit, result);
}

// Converts in place and without a check of kind or value type, so the caller must know that the
// unit fits the value.
bool UnitHelper::convertToSI(Unit unit, double& value) {
  double factor = 0.0;
  if (!findFactor(unit, factor)) {
    return false;
  }
  value *= factor;
  return true;
}

bool UnitHelper::convertFromSI(Unit unit, double& value) {
  double factor = 0.0;
  if (!findFactor(unit, factor)) {
    return false;
  }
  value /= factor;
  return true;
}

bool UnitHelper::convertFromSI(UnitValueType valueType, const ObjUnitConfig& config, const char*& unitText,
                               double& value) {
  // Guards the access to config below, which is indexed by value type.
  if (index(valueType) >= UNIT_VALUE_TYPE_COUNT) {
    unitText = "";
    return false;
  }
  const Unit unit = config[index(valueType)];
  // UNIT_OBJ_ANY accepts a unit of any kind; what matters here is that the configured unit
  // measures the requested value type.
  if (!validateUnit(UNIT_OBJ_ANY, valueType, unit)) {
    unitText = "";
    return false;
  }
  unitText = s_convData[unit].abbreviation;
  value /= s_convData[unit].factor;
  return true;
}

bool UnitHelper::convertFromSI(UnitValueType valueType, const ObjUnitConfig& config, const char*& unitText,
                               double& value1, double& value2) {
  // This call has validated the unit, so the factor can be used directly for value2. On failure
  // neither value changes.
  if (!convertFromSI(valueType, config, unitText, value1)) {
    return false;
  }
  value2 /= s_convData[config[index(valueType)]].factor;
  return true;
}

void UnitHelper::initObjUnitConfig(UnitObjType objType, ObjUnitConfig& config) {
  config.fill(static_cast<Unit>(0));
  switch (static_cast<std::uint32_t>(objType)) {
    case UNIT_OBJ_LINEAR:
    case UNIT_OBJ_ANY:
    case 3:
      // The entries stand in the order of UnitValueType, because config is indexed by it; a new
      // value type needs its unit at the matching place in both lists.
      config = {UNIT_MM, UNIT_MM_PER_MIN, UNIT_M_PER_S2, UNIT_M_PER_S3, UNIT_N, UNIT_NM, UNIT_S, UNIT_HZ,
                UNIT_NM_PER_S};
      break;
    case UNIT_OBJ_ROTATIONAL:
      config = {UNIT_DEG, UNIT_RPM, UNIT_RAD_PER_S2, UNIT_RAD_PER_S3, UNIT_N, UNIT_NM, UNIT_S, UNIT_HZ,
                UNIT_NM_PER_S};
      break;
    default:
      // An unknown kind gets UNIT_NONE as position unit and keeps the value 0 filled in above for
      // the rest.
      config[index(UnitValueType::POSITION)] = UNIT_NONE;
      break;
  }
}

void UnitHelper::initKinUnitConfig(KinUnitConfig& config) {
  // Entries 3 to 5 become angles in degrees, the others stay lengths in millimetres.
  config.fill(UNIT_MM);
  config[3] = UNIT_DEG;
  config[4] = UNIT_DEG;
  config[5] = UNIT_DEG;
}

void UnitHelper::getObjUnitConfigChangeFactor(const ObjUnitConfig& first, const ObjUnitConfig& second,
                                              UnitChangeFactors& factors) {
  for (std::uint32_t i = 0; i < UNIT_VALUE_TYPE_COUNT; ++i) {
    double f1 = 0.0;
    double f2 = 0.0;
    if (findFactor(first[i], f1) && findFactor(second[i], f2)) {
      // Multiplying a value in the second configuration's unit by this gives it in the first's.
      // With f1 0.001 and f2 1 the factor is 1000: 2 in the second unit is 2000 in the first.
      factors[i] = f2 / f1;
    } else {
      // A factor of 1 leaves values as they are when either unit is unknown.
      factors[i] = 1.0;
    }
  }
}

std::vector<std::string> UnitHelper::getUnitTypes() {
  return std::vector<std::string>(UNIT_VALUE_TYPE_STR.begin(), UNIT_VALUE_TYPE_STR.end());
}

std::vector<std::string> UnitHelper::getAvailableUnitsURI(UnitObjType objType, UnitValueType valueType) {
  std::vector<std::string> uris;
  for (std::uint32_t i = 0; i < UNIT_TABLE_SIZE; ++i) {
    const ConversionData& e = s_convData[i];
    // Stricter than kindMatches: units of kind UNIT_OBJ_ANY are listed for every requested kind,
    // but a request for UNIT_OBJ_ANY lists only those.
    if (e.name != nullptr && e.valueType == valueType && (e.objType == objType || e.objType == UNIT_OBJ_ANY)) {
      uris.emplace_back(e.uri);
    }
  }
  return uris;
}

// Function table.

UnitHelperT::UnitHelperT()
    : getAvailableUnitsURI(&UnitHelper::getAvailableUnitsURI),
      convertToSI1(&convertToSI1Impl),
      convertToSI2(&convertToSI2Impl),
      convertToSI3(&convertToSI3Impl),
      validateUnit(&UnitHelper::validateUnit),
      uriStringToEnum(&UnitHelper::uriStringToEnum),
      stringToEnum(&UnitHelper::stringToEnum),
      convertFromSI1(&convertFromSI1Impl),
      convertFromSI2(&convertFromSI2Impl),
      convertFromSI3(&convertFromSI3Impl),
      convertFromSI4(&convertFromSI4Impl),
      convertFromSI5(&convertFromSI5Impl),
      unitToURIString(&UnitHelper::unitToURIString),
      unitToString(&UnitHelper::unitToString),
      unitToNameString(&UnitHelper::unitToNameString),
      getUnitData(&UnitHelper::getUnitData),
      initObjUnitConfig(&UnitHelper::initObjUnitConfig),
      initKinUnitConfig(&UnitHelper::initKinUnitConfig),
      getUnitTypes(&UnitHelper::getUnitTypes),
      getObjUnitConfigChangeFactor(&UnitHelper::getObjUnitConfigChangeFactor),
      convertToSI4(&convertToSI4Impl),
      convertFromSI6(&convertFromSI6Impl) {}

IAmCreatable* UnitHelperT::createNew() const { return new (std::nothrow) UnitHelperT(); }

const char* UnitHelperT::getID() const { return "motion::core::UnitHelperT"; }

// These wrappers give each overload of UnitHelper a distinct name for the function table; the
// parameter types select the overload.
bool UnitHelperT::convertToSI1Impl(UnitObjType k, UnitValueType t, double v, Unit u, double& r) {
  return UnitHelper::convertToSI(k, t, v, u, r);
}
bool UnitHelperT::convertToSI2Impl(UnitObjType k, UnitValueType t, double v, const std::string& u, double& r) {
  return UnitHelper::convertToSI(k, t, v, u, r);
}
bool UnitHelperT::convertToSI3Impl(UnitObjType k, UnitValueType t, double v, const char* u, double& r) {
  return UnitHelper::convertToSI(k, t, v, u, r);
}
bool UnitHelperT::convertFromSI1Impl(UnitObjType k, UnitValueType t, double v, Unit u, double& r) {
  return UnitHelper::convertFromSI(k, t, v, u, r);
}
bool UnitHelperT::convertFromSI2Impl(UnitObjType k, UnitValueType t, double v, const std::string& u, double& r) {
  return UnitHelper::convertFromSI(k, t, v, u, r);
}
bool UnitHelperT::convertFromSI3Impl(UnitObjType k, UnitValueType t, double v, const char* u, double& r) {
  return UnitHelper::convertFromSI(k, t, v, u, r);
}
bool UnitHelperT::convertFromSI4Impl(UnitValueType t, const ObjUnitConfig& c, const char*& s, double& v) {
  return UnitHelper::convertFromSI(t, c, s, v);
}
bool UnitHelperT::convertFromSI5Impl(UnitValueType t, const ObjUnitConfig& c, const char*& s, double& v1,
                                     double& v2) {
  return UnitHelper::convertFromSI(t, c, s, v1, v2);
}
bool UnitHelperT::convertToSI4Impl(Unit u, double& v) { return UnitHelper::convertToSI(u, v); }
bool UnitHelperT::convertFromSI6Impl(Unit u, double& v) { return UnitHelper::convertFromSI(u, v); }

}  // namespace motion::core
