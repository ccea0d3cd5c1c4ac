/*
 * Converts values between drive units and SI with one static table, s_convData, indexed by unit
 * number. A unit can be given as that number, as a URI or as an abbreviation, and object type and
 * value type say what kind of quantity is meant. The table is shared by the whole process and is
 * filled through defineUnit, so the units have to be defined before conversions rely on them.
 */
#pragma once
// The axis profile's own unit table: conversion of drive units to SI
// (metre, degree, newton, newton metre, second based).

#include <cstdint>
#include <string>
#include <vector>

namespace comm::axisprofile {

enum UnitObjType : int32_t { UNIT_OBJ_LINEAR = 0, UNIT_OBJ_ROTATIONAL = 1, UNIT_OBJ_EITHER = 2 };
enum UnitValueType : int32_t {
  UNIT_VAL_POSITION = 0,
  UNIT_VAL_VELOCITY = 1,
  UNIT_VAL_ACCELERATION = 2,
  UNIT_VAL_JERK = 3,
  UNIT_VAL_FORCE = 4,
  UNIT_VAL_TORQUE = 5,
  UNIT_VAL_TIME = 6,
};
using Unit = uint32_t;
inline constexpr Unit UNIT_COUNT = 187;
// One past the last index: valid units run from 0 to 186, and UNIT_NONE must never be used to
// index the table.
inline constexpr Unit UNIT_NONE = 187;

// Ordered like UnitValueType, so the value type is the index: UNIT_VAL_TORQUE (5) gives "torque".
inline constexpr const char* UNIT_VALUE_TYPE_STR[7] = {"position+length", "velocity", "acceleration", "jerk",
                                                       "force",           "torque",   "time"};

struct ObjUnitConfig {
  // Zero is a real unit number, so a default-constructed configuration does not mean "no unit";
  // that would be UNIT_NONE.
  Unit units[7] = {0, 0, 0, 0, 0, 0, 0};
};

class UnitHelper {
 public:
  struct ConversionData {
    double factor = 0.0;
    // The texts are not owned. They must live as long as the table entry, as string literals do.
    const char* name = nullptr;
    const char* abbreviation = nullptr;
    const char* uri = nullptr;
    int32_t objType = 0;
    int32_t valueType = 0;
  };

  static bool findFactor(int32_t objType, int32_t valueType, Unit unit, double& factor);
  static bool findFactor(Unit unit, double& factor);
  static bool validateUnit(int32_t objType, int32_t valueType, Unit unit);
  static bool convertToSI(int32_t objType, int32_t valueType, double value, Unit unit, double& out);
  static bool convertToSI(int32_t objType, int32_t valueType, double value, const std::string& uri, double& out);
  // A string literal selects this overload and is taken as an abbreviation; a URI has to be passed
  // as a std::string. A bare 0 is ambiguous between Unit and a null pointer, so write Unit{0}.
  static bool convertToSI(int32_t objType, int32_t valueType, double value, const char* abbreviation, double& out);
  static bool convertFromSI(int32_t objType, int32_t valueType, double value, Unit unit, double& out);
  static bool convertFromSI(int32_t objType, int32_t valueType, double value, const std::string& uri, double& out);
  static bool convertFromSI(int32_t objType, int32_t valueType, double value, const char* abbreviation,
                            double& out);
  static bool stringToEnum(const char* text, Unit& unit);
  static bool uriStringToEnum(const std::string& text, Unit& unit);
  static const ConversionData* findData(Unit unit);
  static const char* unitToURIString(Unit unit);
  static const char* unitToString(Unit unit);
  static const char* unitToNameString(Unit unit);
  static bool getUnitData(Unit unit, int32_t& objType, int32_t& valueType);
  static std::vector<std::string> getUnitTypes();
  static std::vector<std::string> getAvailableUnitsURI(int32_t objType, int32_t valueType);
  static void initObjUnitConfig(int32_t objType, ObjUnitConfig& config);

  static void defineUnit(Unit unit, const ConversionData& data);
  static ConversionData s_convData[UNIT_COUNT];
};

}  // namespace comm::axisprofile
