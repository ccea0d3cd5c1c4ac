#pragma once
// Unit validation, lookup and conversion to and from base units over the
// process-wide unit table. The table is filled while the library loads and
// is read-only afterwards, so every function is safe from any thread,
// including the real-time cycle. Only the three vector-returning functions
// allocate.

#include <array>
#include <string>
#include <vector>

#include "motion/core/obj_factory.h"
#include "motion/core/unit.h"

namespace motion::core {

using UnitChangeFactors = std::array<double, UNIT_VALUE_TYPE_COUNT>;

class UnitHelper {
public:
  // One entry of the unit table; base value = value x factor. A null name
  // marks an undefined entry (gap).
  struct ConversionData {
    double factor;
    const char* name;          // long name, e.g. "millimeter"
    const char* abbreviation;  // e.g. "mm"
    const char* uri;           // e.g. "mm-per-s"
    UnitObjType objType;
    UnitValueType valueType;
  };

  // Indexed by Unit; written once at library load.
  static ConversionData s_convData[UNIT_TABLE_SIZE];

  // Defined, matching kind (either side UNIT_OBJ_ANY accepts) and value type.
  static bool validateUnit(UnitObjType objType, UnitValueType valueType, Unit unit);
  static bool findFactor(UnitObjType objType, UnitValueType valueType, Unit unit, double& factor);
  static bool findFactor(Unit unit, double& factor);
  // Entry of the unit (all zero for a gap), null above 192.
  static const ConversionData* findData(Unit unit);
  static bool getUnitData(Unit unit, UnitObjType& objType, UnitValueType& valueType);

  // Abbreviation, long name, URI text; null for undefined units.
  static const char* unitToString(Unit unit);
  static const char* unitToNameString(Unit unit);
  static const char* unitToURIString(Unit unit);

  // Exact, case-sensitive lookups; false for null or unknown text.
  static bool stringToEnum(const char* abbreviation, Unit& unit);
  static bool uriStringToEnum(const char* uri, Unit& unit);

  // value in unit -> base units
  static bool convertToSI(UnitObjType objType, UnitValueType valueType, double value, Unit unit, double& result);
  // unit given as URI text
  static bool convertToSI(UnitObjType objType, UnitValueType valueType, double value, const std::string& uri, double& result);
  // unit given as abbreviation
  static bool convertToSI(UnitObjType objType, UnitValueType valueType, double value, const char* abbreviation, double& result);
  // base units -> value in unit
  static bool convertFromSI(UnitObjType objType, UnitValueType valueType, double value, Unit unit, double& result);
  static bool convertFromSI(UnitObjType objType, UnitValueType valueType, double value, const std::string& uri, double& result);
  static bool convertFromSI(UnitObjType objType, UnitValueType valueType, double value, const char* abbreviation, double& result);
  // In place, unit alone.
  static bool convertToSI(Unit unit, double& value);
  static bool convertFromSI(Unit unit, double& value);
  // Into the unit the configuration holds for the value type; unitText gets
  // its abbreviation, or "" on failure (value then unchanged).
  static bool convertFromSI(UnitValueType valueType, const ObjUnitConfig& config, const char*& unitText, double& value);
  static bool convertFromSI(UnitValueType valueType, const ObjUnitConfig& config, const char*& unitText, double& value1,
                            double& value2);

  // Default units of an object kind (kinds 0, 2, 3 linear; 1 rotational;
  // others: position UNIT_NONE, the rest 0).
  static void initObjUnitConfig(UnitObjType objType, ObjUnitConfig& config);
  static void initKinUnitConfig(KinUnitConfig& config);
  // factors[i] = factor(second[i]) / factor(first[i]); 1.0 where a unit is undefined.
  static void getObjUnitConfigChangeFactor(const ObjUnitConfig& first, const ObjUnitConfig& second,
                                           UnitChangeFactors& factors);
  static std::vector<std::string> getUnitTypes();
  // URI texts of defined units of the value type whose kind equals objType
  // or is UNIT_OBJ_ANY (a request for UNIT_OBJ_ANY lists only those).
  static std::vector<std::string> getAvailableUnitsURI(UnitObjType objType, UnitValueType valueType);
};

// Function table of UnitHelper for libraries that reach this library only
// through the object factory. The order of the pointers is fixed.
class UnitHelperT : public IAmCreatable {
public:
  UnitHelperT();
  ~UnitHelperT() override = default;
  IAmCreatable* createNew() const override;
  const char* getID() const override;

  static bool convertToSI1Impl(UnitObjType, UnitValueType, double, Unit, double&);
  static bool convertToSI2Impl(UnitObjType, UnitValueType, double, const std::string&, double&);
  static bool convertToSI3Impl(UnitObjType, UnitValueType, double, const char*, double&);
  static bool convertFromSI1Impl(UnitObjType, UnitValueType, double, Unit, double&);
  static bool convertFromSI2Impl(UnitObjType, UnitValueType, double, const std::string&, double&);
  static bool convertFromSI3Impl(UnitObjType, UnitValueType, double, const char*, double&);
  static bool convertFromSI4Impl(UnitValueType, const ObjUnitConfig&, const char*&, double&);
  static bool convertFromSI5Impl(UnitValueType, const ObjUnitConfig&, const char*&, double&, double&);
  static bool convertToSI4Impl(Unit, double&);
  static bool convertFromSI6Impl(Unit, double&);

  std::vector<std::string> (*getAvailableUnitsURI)(UnitObjType, UnitValueType);
  bool (*convertToSI1)(UnitObjType, UnitValueType, double, Unit, double&);
  bool (*convertToSI2)(UnitObjType, UnitValueType, double, const std::string&, double&);
  bool (*convertToSI3)(UnitObjType, UnitValueType, double, const char*, double&);
  bool (*validateUnit)(UnitObjType, UnitValueType, Unit);
  bool (*uriStringToEnum)(const char*, Unit&);
  bool (*stringToEnum)(const char*, Unit&);
  bool (*convertFromSI1)(UnitObjType, UnitValueType, double, Unit, double&);
  bool (*convertFromSI2)(UnitObjType, UnitValueType, double, const std::string&, double&);
  bool (*convertFromSI3)(UnitObjType, UnitValueType, double, const char*, double&);
  bool (*convertFromSI4)(UnitValueType, const ObjUnitConfig&, const char*&, double&);
  bool (*convertFromSI5)(UnitValueType, const ObjUnitConfig&, const char*&, double&, double&);
  const char* (*unitToURIString)(Unit);
  const char* (*unitToString)(Unit);
  const char* (*unitToNameString)(Unit);
  bool (*getUnitData)(Unit, UnitObjType&, UnitValueType&);
  void (*initObjUnitConfig)(UnitObjType, ObjUnitConfig&);
  void (*initKinUnitConfig)(KinUnitConfig&);
  std::vector<std::string> (*getUnitTypes)();
  void (*getObjUnitConfigChangeFactor)(const ObjUnitConfig&, const ObjUnitConfig&, UnitChangeFactors&);
  bool (*convertToSI4)(Unit, double&);
  bool (*convertFromSI6)(Unit, double&);
};

// Fills the unit table during library load (one static instance).
class UnitHelperInit {
public:
  UnitHelperInit();
  virtual ~UnitHelperInit() = default;

private:
  static void defineUnit(Unit unit, const UnitHelper::ConversionData& data);
  static void defineLinearUnits();
  static void defineLinearPositionUnits();
  static void defineLinearVelocityUnits();
  static void defineLinearAccelerationUnits();
  static void defineLinearJerkUnits();
  static void defineRotationalUnits();
  [[gnu::visibility("hidden")]] static void defineRotationalPositionUnits();
  [[gnu::visibility("hidden")]] static void defineRotationalVelocityUnits();
  [[gnu::visibility("hidden")]] static void defineRotationalAccelerationUnits();
  [[gnu::visibility("hidden")]] static void defineRotationalJerkUnits();
  static void defineForceUnits();
  static void defineTorqueUnits();
  static void defineTimeUnits();
  static void defineFrequencyUnits();
  static void defineTorqueRampUnits();
};

}  // namespace motion::core
