/*
 * Holds a table of physical units, indexed by unit id, and converts values between a unit and the
 * base unit of its kind. The table is filled once during static initialization; lookups by id,
 * abbreviation or URI then read from it. Units are grouped by object type (0 linear, 1 rotary, 2
 * for both) and by value type, from 0 for position through velocity, acceleration, jerk, force and
 * torque to 6 for time. Conversions and searches return false on failure and leave their output
 * untouched.
 */
#include "comm/axisprofile/units.h"

#include <cmath>
#include <cstring>
#include <string>

namespace comm::axisprofile {

// Ids have gaps. A slot without a unit is recognized by its null abbreviation, so a unit must be
// defined with one to be found.
UnitHelper::ConversionData UnitHelper::s_convData[UNIT_COUNT];

namespace {

// Degrees per radian, about 57.3. The degree is the base of the rotary units, so the "SI"
// functions work in degrees and not in radians.
constexpr double RAD = 180.0 / M_PI;

// Owns the URI texts whose c_str() pointers are stored in the table. Changing a string after its
// unit is defined could leave the table with a dangling pointer. It must be defined above
// s_unitHelperInit, because objects in one source file are initialized in order of definition.
std::string s_uris[UNIT_COUNT];

// One row of the unit lists below. The factor says how many base units make up one of this unit,
// so mm has 0.001 and km has 1000.
struct Def {
  Unit unit;
  const char* abbreviation;
  const char* name;
  double factor;
};

// Replaces the characters that do not suit a URI: "in/s" becomes "in-per-s" and "'/min" becomes
// "arcmin-per-min". Others such as ^ and * pass unchanged.
std::string uriOf(const char* abbreviation) {
  std::string uri;
  for (const char* p = abbreviation; *p != '\0'; ++p) {
    if (*p == '/') {
      uri += "-per-";
    } else if (*p == '\'') {
      uri += "arcmin";
    } else if (*p == '"') {
      uri += "arcsec";
    } else {
      uri += *p;
    }
  }
  return uri;
}

void defineAll(int32_t objType, int32_t valueType, std::initializer_list<Def> defs) {
  for (const Def& d : defs) {
    // Ids in the lists must be below UNIT_COUNT, since this index is used before defineUnit does
    // its own range check.
    s_uris[d.unit] = uriOf(d.abbreviation);
    UnitHelper::defineUnit(d.unit, UnitHelper::ConversionData{d.factor, d.name, d.abbreviation,
                                                              s_uris[d.unit].c_str(), objType, valueType});
  }
}

// Base units are m, m/s, m/s^2 and m/s^3. Per-minute units divide by 60 for velocity, 3600 for
// acceleration and 216000 for jerk, so 1 m/min^2 is 1/3600 m/s^2. Ids 14 and 15 are two names for
// the same length.
void defineLinearUnits() {
  defineAll(0, 0,
            {{0, "km", "kilometer", 1000}, {1, "m", "meter", 1}, {2, "cm", "centimeter", 0.01},
             {3, "mm", "millimeter", 0.001}, {4, "um", "micrometer", 1e-6}, {10, "mi", "mile", 1609.344},
             {11, "yd", "yard", 0.9144}, {12, "ft", "feet", 0.3048}, {13, "in", "inch", 0.0254},
             {14, "thou", "thousandth of an inch", 2.54e-5}, {15, "mil", "thousandth of an inch", 2.54e-5}});
  defineAll(0, 1,
            {{41, "m/s", "meter per second", 1}, {42, "m/min", "meter per minute", 1.0 / 60},
             {43, "mm/s", "millimeter per second", 0.001}, {44, "mm/min", "millimeter per minute", 0.001 / 60},
             {45, "km/h", "kilometer per hour", 1000.0 / 3600}, {51, "in/s", "inch per second", 0.0254},
             {52, "in/min", "inch per minute", 0.0254 / 60}, {53, "ft/s", "feet per second", 0.3048},
             {54, "ft/min", "feet per minute", 0.3048 / 60}, {55, "mph", "miles per hour", 1609.344 / 3600}});
  defineAll(0, 2,
            {{78, "m/s^2", "meter per second squared", 1}, {79, "m/min^2", "meter per minute squared", 1.0 / 3600},
             {80, "cm/s^2", "centimeter per second squared", 0.01},
             {81, "mm/s^2", "millimeter per second squared", 0.001},
             {82, "mm/min^2", "millimeter per minute squared", 0.001 / 3600},
             {83, "g", "standard gravity", 9.80665}, {89, "in/s^2", "inch per second squared", 0.0254},
             {90, "ft/s^2", "feet per second squared", 0.3048}});
  defineAll(0, 3,
            {{113, "m/s^3", "meter per second qubed", 1}, {114, "m/min^3", "meter per minute", 1.0 / 216000},
             {115, "mm/s^3", "millimeter per second", 0.001},
             {116, "mm/min^3", "millimeter per minute", 0.001 / 216000},
             {117, "g/s", "standard gravity per second", 9.80665}, {123, "in/s^3", "inch per second qubed", 0.0254},
             {124, "ft/s^3", "feet per second qubed", 0.3048}});
}

// Base units are deg, deg/s, deg/s^2 and deg/s^3. One rpm is 360 degrees in 60 seconds, hence 6.
// Arc units combine both divisors: one arcminute per minute squared is 1/60 degree divided by
// 3600, which is 1/216000.
void defineRotationalUnits() {
  defineAll(1, 0,
            {{21, "rad", "radians", RAD}, {22, "mrad", "milliradians", RAD / 1000}, {23, "deg", "degree", 1},
             {24, "mdeg", "millidegree", 0.001}, {25, "grad", "gradians", 0.9}, {26, "mgrad", "milligradians", 0.0009},
             {27, "'", "arcminute", 1.0 / 60}, {28, "\"", "arcsecond", 1.0 / 3600}, {34, "tr", "turn", 360},
             {35, "rev", "revolution", 360}});
  defineAll(1, 1,
            {{61, "rad/s", "radians per second", RAD}, {62, "rad/min", "radians per minute", RAD / 60},
             {63, "deg/s", "degree per second", 1}, {64, "deg/min", "degree per minute", 1.0 / 60},
             {65, "grad/s", "gradians per second", 0.9}, {66, "grad/min", "gradians per minute", 0.9 / 60},
             {67, "'/s", "arcminute per second", 1.0 / 60}, {68, "'/min", "arcminute per minute", 1.0 / 3600},
             {69, "\"/s", "arcsecond per second", 1.0 / 3600}, {70, "\"/min", "arcsecond per minute", 1.0 / 216000},
             {71, "rev/s", "revolutions per second", 360}, {72, "rpm", "revolutions per minute", 6}});
  defineAll(1, 2,
            {{96, "rad/s^2", "radians per second squared", RAD},
             {97, "rad/min^2", "radians per minute squared", RAD / 3600},
             {98, "deg/s^2", "degree per second squared", 1},
             {99, "deg/min^2", "degree per minute squared", 1.0 / 3600},
             {100, "grad/s^2", "gradians per second squared", 0.9},
             {101, "grad/min^2", "gradians per minute squared", 0.9 / 3600},
             {102, "'/s^2", "arcminute per second squared", 1.0 / 60},
             {103, "'/min^2", "arcminute per minute squared", 1.0 / 216000},
             {104, "\"/s^2", "arcsecond per second squared", 1.0 / 3600},
             {105, "\"/min^2", "arcsecond per minute squared", 1.0 / 3600 / 3600},
             {106, "rev/s^2", "revolutions per second squared", 360},
             {107, "rev/min^2", "revolutions per minute squared", 360.0 / 3600}});
  defineAll(1, 3,
            {{130, "rad/s^3", "radians per second qubed", RAD},
             {131, "rad/min^3", "radians per minute qubed", RAD / 216000},
             {132, "deg/s^3", "degree per second qubed", 1},
             {133, "deg/min^3", "degree per minute qubed", 1.0 / 216000},
             {134, "grad/s^3", "gradians per second qubed", 0.9},
             {135, "grad/min^3", "gradians per minute qubed", 0.9 / 216000},
             {136, "'/s^3", "arcminute per second qubed", 1.0 / 60},
             {137, "'/min^3", "arcminute per minute qubed", 1.0 / 3600 / 3600},
             {138, "\"/s^3", "arcsecond per second qubed", 1.0 / 3600},
             {139, "\"/min^3", "arcsecond per minute qubed", 1.0 / 3600 / 216000},
             {140, "rev/s^3", "revolutions per second qubed", 360},
             {141, "rev/min^3", "revolutions per minute qubed", 360.0 / 216000}});
}

void defineForceUnits() {
  // Object type 2 makes force, torque and time units usable with linear and rotary objects alike.
  // The base unit of this group is N.
  defineAll(2, 4,
            {{147, "N", "Newton", 1}, {148, "mN", "millinewtons", 0.001}, {149, "kN", "kilonewtons", 1000},
             {150, "MN", "meganewtons", 1000000}, {156, "dyn", "dyne", 1e-5},
             {157, "lbf", "pound-force", 4.4482216152605}, {158, "pdl", "poundal", 0.138254954376}});
}

void defineTorqueUnits() {
  // Base unit is Nm. A pound-inch is one twelfth of a pound-foot, and the two factors have to keep
  // that ratio.
  defineAll(2, 5,
            {{164, "Nm", "newton-meter", 1}, {165, "kNm", "kilo-newton-meter", 1000},
             {170, "lbf*ft", "pound-foot", 1.3558179483314001}, {171, "lbf*in", "pound-inch", 0.11298482902761668}});
}

void defineTimeUnits() {
  // Base unit is the second, so 250 ms converts to 0.25.
  defineAll(2, 6,
            {{177, "h", "hour", 3600}, {178, "min", "minute", 60}, {179, "s", "second", 1},
             {180, "ms", "millisecond", 0.001}, {181, "us", "microsecond", 1e-6}});
}

// Fills the table at load, before any profile exists.
struct UnitHelperInit {
  UnitHelperInit() {
    defineLinearUnits();
    defineRotationalUnits();
    defineForceUnits();
    defineTorqueUnits();
    defineTimeUnits();
  }
};
// Its constructor fills the table. Static objects in other source files may be initialized earlier
// and would then find no units, so they must not convert values in their constructors.
const UnitHelperInit s_unitHelperInit;

// The range test has to come first, as it guards the array access.
bool defined(Unit unit) { return unit < UNIT_COUNT && UnitHelper::s_convData[unit].abbreviation != nullptr; }

bool typesMatch(int32_t objType, int32_t valueType, const UnitHelper::ConversionData& d) {
  // Object type 2 matches on either side, while the value type must be equal. A request for object
  // type 0 accepts N but refuses rpm; a request for type 2 accepts both, given the right value
  // type.
  const bool objOk = d.objType == objType || d.objType == 2 || objType == 2;
  return objOk && d.valueType == valueType;
}

}  // namespace

void UnitHelper::defineUnit(Unit unit, const ConversionData& data) {
  // An id out of range is dropped silently. The table stores the text pointers as given, so the
  // strings must live as long as the table.
  if (unit < UNIT_COUNT) s_convData[unit] = data;
}

bool UnitHelper::findFactor(int32_t objType, int32_t valueType, Unit unit, double& factor) {
  if (!defined(unit) || !typesMatch(objType, valueType, s_convData[unit])) return false;
  factor = s_convData[unit].factor;
  return true;
}

// Skips the type check of the other overload, so the caller has to know that the unit suits the
// value.
bool UnitHelper::findFactor(Unit unit, double& factor) {
  if (!defined(unit)) return false;
  factor = s_convData[unit].factor;
  return true;
}

bool UnitHelper::validateUnit(int32_t objType, int32_t valueType, Unit unit) {
  return defined(unit) && typesMatch(objType, valueType, s_convData[unit]);
}

bool UnitHelper::convertToSI(int32_t objType, int32_t valueType, double value, Unit unit, double& out) {
  double factor = 0.0;
  if (!findFactor(objType, valueType, unit, factor)) return false;
  // 1500 rpm gives 1500 * 6 = 9000 deg/s.
  out = value * factor;
  return true;
}
// The argument type decides how the text is read: a std::string is taken as a URI such as
// "in-per-s", a const char* as an abbreviation such as "in/s". A string literal therefore goes to
// the abbreviation overload.
bool UnitHelper::convertToSI(int32_t objType, int32_t valueType, double value, const std::string& uri, double& out) {
  Unit unit = 0;
  return uriStringToEnum(uri, unit) && convertToSI(objType, valueType, value, unit, out);
}
bool UnitHelper::convertToSI(int32_t objType, int32_t valueType, double value, const char* abbreviation,
                             double& out) {
  Unit unit = 0;
  return stringToEnum(abbreviation, unit) && convertToSI(objType, valueType, value, unit, out);
}
bool UnitHelper::convertFromSI(int32_t objType, int32_t valueType, double value, Unit unit, double& out) {
  double factor = 0.0;
  if (!findFactor(objType, valueType, unit, factor)) return false;
  // Reverse of convertToSI: 90 deg/s becomes 15 rpm. A unit defined with factor 0 would break this
  // division.
  out = value / factor;
  return true;
}
bool UnitHelper::convertFromSI(int32_t objType, int32_t valueType, double value, const std::string& uri,
                               double& out) {
  Unit unit = 0;
  return uriStringToEnum(uri, unit) && convertFromSI(objType, valueType, value, unit, out);
}
bool UnitHelper::convertFromSI(int32_t objType, int32_t valueType, double value, const char* abbreviation,
                               double& out) {
  Unit unit = 0;
  return stringToEnum(abbreviation, unit) && convertFromSI(objType, valueType, value, unit, out);
}

bool UnitHelper::stringToEnum(const char* text, Unit& unit) {
  if (text == nullptr) return false;
  for (Unit u = 0; u < UNIT_COUNT; ++u) {
    // The comparison respects case, which is needed to tell mN (millinewtons) from MN
    // (meganewtons). If two units shared an abbreviation, the lower id would be found.
    if (defined(u) && std::strcmp(s_convData[u].abbreviation, text) == 0) {
      unit = u;
      return true;
    }
  }
  return false;
}

bool UnitHelper::uriStringToEnum(const std::string& text, Unit& unit) {
  for (Unit u = 0; u < UNIT_COUNT; ++u) {
    if (defined(u) && text == s_convData[u].uri) {
      unit = u;
      return true;
    }
  }
  return false;
}

const UnitHelper::ConversionData* UnitHelper::findData(Unit unit) {
  // Checks the range alone: an id in a gap yields a pointer to a slot with a null abbreviation,
  // where the text getters below return null.
  return unit < UNIT_COUNT ? &s_convData[unit] : nullptr;
}
const char* UnitHelper::unitToURIString(Unit unit) { return defined(unit) ? s_convData[unit].uri : nullptr; }
const char* UnitHelper::unitToString(Unit unit) { return defined(unit) ? s_convData[unit].abbreviation : nullptr; }
const char* UnitHelper::unitToNameString(Unit unit) { return defined(unit) ? s_convData[unit].name : nullptr; }

bool UnitHelper::getUnitData(Unit unit, int32_t& objType, int32_t& valueType) {
  if (!defined(unit)) return false;
  objType = s_convData[unit].objType;
  valueType = s_convData[unit].valueType;
  return true;
}

std::vector<std::string> UnitHelper::getUnitTypes() {
  return std::vector<std::string>(std::begin(UNIT_VALUE_TYPE_STR), std::end(UNIT_VALUE_TYPE_STR));
}

std::vector<std::string> UnitHelper::getAvailableUnitsURI(int32_t objType, int32_t valueType) {
  std::vector<std::string> uris;
  for (Unit u = 0; u < UNIT_COUNT; ++u) {
    if (!defined(u)) continue;
    const ConversionData& d = s_convData[u];
    // Stricter than typesMatch: type 2 is a wildcard for the unit but not for the request. Asking
    // for object type 2 and value type 0 lists nothing, although validateUnit accepts mm for that
    // pair.
    if (d.valueType == valueType && (d.objType == 2 || d.objType == objType)) uris.emplace_back(d.uri);
  }
  return uris;
}

void UnitHelper::initObjUnitConfig(int32_t objType, ObjUnitConfig& config) {
  if (objType == 1) {
    // The slots follow the value types 0 to 6. Rotary objects get deg, rpm, rev/min^2, rev/min^3,
    // N, Nm and s; the branch below gives mm, mm/min, m/s^2 and m/s^3 with the same last three.
    config = ObjUnitConfig{{23, 72, 107, 141, 147, 164, 179}};
  } else if (objType == 0 || objType == 2 || objType == 3) {
    config = ObjUnitConfig{{3, 44, 78, 113, 147, 164, 179}};
  } else {
    // An unknown object type is marked by UNIT_NONE in the first slot. Test that slot and not the
    // zeros after it, since 0 is also the id of the kilometer.
    config = ObjUnitConfig{{UNIT_NONE, 0, 0, 0, 0, 0, 0}};
  }
}

}  // namespace comm::axisprofile
