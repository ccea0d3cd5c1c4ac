#include "motion/core/obj_helper.h"

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "motion/core/cfg/coord_sets.h"
#include "motion/core/cfg/i_obj_unit_cfg.h"
#include "motion/core/dia/i_dia.h"
#include "motion/core/i_obj.h"
#include "motion/core/i_system.h"
#include "motion/core/obj_manager/i_object_manager.h"
#include "motion/core/unit_helper.h"

namespace motion::core {

namespace {

constexpr double NUMERIC_LIMIT = 1e15;
constexpr double RANGE_EPS = 1e-12;
constexpr double SET_VALUE_LIMIT = 1e9;

std::uint32_t mainCode(ObjectType objType) {
  return objType == ObjectType::Axis ? DIA_MAIN_CFG_AXS : DIA_MAIN_CFG_OTHER;
}

#define OBJ_HELPER_DIAG(dia, main, detail, address, ...)                                  \
  do {                                                                                    \
    if ((dia) != nullptr) {                                                               \
      (dia)->setNewDiag((main), (detail), (address), __FILE__, __func__, __LINE__, __VA_ARGS__); \
      (dia)->sendDiagnosis(__FILE__, __func__, __LINE__);                                 \
    }                                                                                     \
  } while (false)

// Value in the user unit of the configuration, or SI with an empty text.
double toUser(double value, UnitValueType valueType, const cfg::IObjUnitCfg* unitCfg, const char*& unitText) {
  unitText = "";
  if (unitCfg == nullptr || static_cast<std::uint32_t>(valueType) >= UNIT_VALUE_TYPE_COUNT) {
    return value;
  }
  double converted = value;
  const char* text = nullptr;
  if (UnitHelper::convertFromSI(valueType, unitCfg->getCfg(), text, converted)) {
    unitText = text != nullptr ? text : "";
    return converted;
  }
  return value;
}

std::string indexed(const std::string& path, const char* suffix, std::uint32_t i) {
  return path + suffix + "[" + std::to_string(i) + "]";
}

template <typename Entry>
bool validatePart(const std::string& path, const Entry* entries, std::uint32_t count, UnitObjType kind,
                  dia::IDia* dia) {
  bool ok = true;
  for (std::uint32_t i = 0; i < count; ++i) {
    const std::string unitName = indexed(path, "-units", i);
    const std::string valueName = indexed(path, "", i);
    ok = ObjHelper::checkUnit(unitName.c_str(), entries[i].unit, UnitValueType::POSITION, kind, dia,
                              ObjectType::Kinematics) &&
         ok;
    ok = ObjHelper::isParamRange(valueName.c_str(), entries[i].value, -SET_VALUE_LIMIT, SET_VALUE_LIMIT, dia,
                                 ObjectType::Kinematics, UnitValueType::POSITION, nullptr) &&
         ok;
  }
  return ok;
}

const char* cosName(std::int32_t cos) {
  switch (cos) {
    case 1: return "PCS";
    case 2: return "WCS";
    case 3: return "MCS";
    case 4: return "ACS";
    case 5: return "CCS";
    case 6: return "TCS";
    default: return "UNDEF";
  }
}

const char* valueTypeName(std::uint32_t valueType) {
  return valueType < UNIT_VALUE_TYPE_COUNT ? UNIT_VALUE_TYPE_STR[valueType] : "invalid";
}

const char* unitObjTypeName(std::uint32_t unitObjType) {
  switch (unitObjType) {
    case 0: return "linear";
    case 1: return "rotational";
    case 2: return "linear+rotational";
    default: return "invalid";
  }
}

}  // namespace

bool ObjHelper::isParamRange(const char* name, double value, double min, double max, dia::IDia* dia,
                             ObjectType objType, UnitValueType valueType, cfg::IObjUnitCfg* unitCfg) {
  const char* address = name != nullptr ? name : "";
  const char* reason = nullptr;
  if (std::isnan(value)) {
    reason = "is not a number";
  } else if (!std::isfinite(value)) {
    reason = "is infinite";
  } else if (value < -NUMERIC_LIMIT) {
    reason = "less than default numerical limit";
  } else if (value > NUMERIC_LIMIT) {
    reason = "greater than default numerical limit";
  }
  if (reason != nullptr) {
    const char* minUnit = "";
    const char* maxUnit = "";
    const double minUser = toUser(min, valueType, unitCfg, minUnit);
    const double maxUser = toUser(max, valueType, unitCfg, maxUnit);
    OBJ_HELPER_DIAG(dia, mainCode(objType), 0x0C560232, address,
                    "error: '%s', actual: %f, allowed min: %f %s, allowed max: %f %s", reason, value, minUser,
                    minUnit, maxUser, maxUnit);
    return false;
  }
  if (value < min - RANGE_EPS || value > max + RANGE_EPS) {
    const bool below = value < min - RANGE_EPS;
    const char* valueUnit = "";
    const char* boundUnit = "";
    const double valueUser = toUser(value, valueType, unitCfg, valueUnit);
    const double boundUser = toUser(below ? min : max, valueType, unitCfg, boundUnit);
    OBJ_HELPER_DIAG(dia, mainCode(objType), below ? 0x0C560230u : 0x0C560231u, address,
                    "actual: %f %s, allowed: %f %s", valueUser, valueUnit, boundUser, boundUnit);
    return false;
  }
  return true;
}

bool ObjHelper::checkUnit(const char* name, Unit unit, UnitValueType valueType, UnitObjType unitObjType,
                          dia::IDia* dia, ObjectType objType) {
  const char* address = name != nullptr ? name : "";
  if (UnitHelper::validateUnit(unitObjType, valueType, unit)) {
    return true;
  }
  UnitObjType givenKind = UNIT_OBJ_ANY;
  UnitValueType givenType = UnitValueType::POSITION;
  if (!UnitHelper::getUnitData(unit, givenKind, givenType)) {
    OBJ_HELPER_DIAG(dia, mainCode(objType), 0x0C560236, address, nullptr);
    return false;
  }
  if (givenType != valueType) {
    OBJ_HELPER_DIAG(dia, mainCode(objType), 0x0C560235, address, "required %s unit; given %s unit",
                    valueTypeName(static_cast<std::uint32_t>(valueType)),
                    valueTypeName(static_cast<std::uint32_t>(givenType)));
    return false;
  }
  OBJ_HELPER_DIAG(dia, mainCode(objType), unitObjType == UNIT_OBJ_ROTATIONAL ? 0x0C560234u : 0x0C560233u, address,
                  "required %s unit; given %s unit", unitObjTypeName(unitObjType), unitObjTypeName(givenKind));
  return false;
}

bool ObjHelper::checkKinPosUnit(const char* name, Unit unit, std::uint32_t index, dia::IDia* dia) {
  const char* address = name != nullptr ? name : "";
  UnitObjType kind = UNIT_OBJ_ANY;
  UnitValueType type = UnitValueType::POSITION;
  if (!UnitHelper::getUnitData(unit, kind, type)) {
    OBJ_HELPER_DIAG(dia, DIA_MAIN_CFG_OTHER, 0x0C560236, address, "index: %u; unit %u", index,
                    static_cast<unsigned>(unit));
    return false;
  }
  if (type != UnitValueType::POSITION) {
    OBJ_HELPER_DIAG(dia, DIA_MAIN_CFG_OTHER, 0x0C560256, address, "index %u: required %s unit; given %s unit", index,
                    "position+length", valueTypeName(static_cast<std::uint32_t>(type)));
    return false;
  }
  if (index > 5) {
    return true;
  }
  const UnitObjType required = index <= 2 ? UNIT_OBJ_LINEAR : UNIT_OBJ_ROTATIONAL;
  if (kind != required) {
    OBJ_HELPER_DIAG(dia, DIA_MAIN_CFG_OTHER, required == UNIT_OBJ_LINEAR ? 0x0C560254u : 0x0C560255u, address,
                    "index %u: required %s unit; given %s unit", index, unitObjTypeName(required),
                    unitObjTypeName(kind));
    return false;
  }
  return true;
}

bool ObjHelper::validatePCSSetPart(const std::string& path, const cfg::PCSEntry* entries, std::uint32_t count,
                                   UnitObjType unitObjType, dia::IDia* dia) {
  return validatePart(path, entries, count, unitObjType, dia);
}

bool ObjHelper::validateToolDataSetPart(const std::string& path, const cfg::ToolDataEntry* entries,
                                        std::uint32_t count, UnitObjType unitObjType, dia::IDia* dia) {
  return validatePart(path, entries, count, unitObjType, dia);
}

bool ObjHelper::validateAffCrdTrafoSetPart(const std::string& path, const cfg::AffCrdTrafoEntry* entries,
                                           std::uint32_t count, UnitObjType unitObjType, dia::IDia* dia) {
  return validatePart(path, entries, count, unitObjType, dia);
}

bool ObjHelper::validatePCSSet(const std::string& name, const cfg::PCSSet& set, dia::IDia* dia) {
  const std::string base = "motion/cfg/coord-systems/pcs/sets/" + name;
  bool ok = validatePCSSetPart(base + "/offset-xyz", set.offsetXyz, 3, UNIT_OBJ_LINEAR, dia);
  ok = validatePCSSetPart(base + "/orientation", set.rotationZyz, 3, UNIT_OBJ_ROTATIONAL, dia) && ok;
  ok = validatePCSSetPart(base + "/offset-aux", set.addOffset, 10, UNIT_OBJ_ANY, dia) && ok;
  return ok;
}

bool ObjHelper::validateToolDataSet(const std::string& name, const cfg::ToolDataSet& set, dia::IDia* dia) {
  const std::string base = "motion/cfg/functions/tool-data/sets/" + name;
  bool ok = validateToolDataSetPart(base + "/offset", set.offsetXyz, 3, UNIT_OBJ_LINEAR, dia);
  ok = validateToolDataSetPart(base + "/orientation", set.rotationZyz, 3, UNIT_OBJ_ROTATIONAL, dia) && ok;
  ok = validateToolDataSetPart(base + "/radius", set.radius, 1, UNIT_OBJ_LINEAR, dia) && ok;
  return ok;
}

bool ObjHelper::validateAffCrdTrafoSet(const std::string& name, const cfg::AffCrdTrafoSet& set, dia::IDia* dia,
                                       const std::string& setPath) {
  const std::string base = setPath + "/" + name;
  bool ok = validateAffCrdTrafoSetPart(base + "/offset-xyz", set.offsetXyz, 3, UNIT_OBJ_LINEAR, dia);
  ok = validateAffCrdTrafoSetPart(base + "/orientation", set.rotationZyz, 3, UNIT_OBJ_ROTATIONAL, dia) && ok;
  ok = validateAffCrdTrafoSetPart(base + "/offset-aux", set.addOffset, 10, UNIT_OBJ_ANY, dia) && ok;
  return ok;
}

bool ObjHelper::validateSafeZone(const std::string& name, const cfg::SafeZone& zone, dia::IDia* dia) {
  const std::string base = "motion/cfg/safe-areas/" + name;
  const std::int32_t cos = static_cast<std::int32_t>(zone.cos);
  if (cos == 0) {
    OBJ_HELPER_DIAG(dia, DIA_MAIN_CFG_OTHER, 0x0C560259, (base + "/coord-system").c_str(), "Safe zone COS: UNDEF");
    return false;
  }
  bool ok = true;
  if (zone.type == cfg::SafeZoneType::UNDEF) {
    OBJ_HELPER_DIAG(dia, DIA_MAIN_CFG_OTHER, 0x0C560260, (base + "/type").c_str(), "Safe zone type: UNDEF");
    ok = false;
  }
  const std::uint32_t allowed = cos == 4 ? 16u : 3u;
  for (std::uint32_t i = 0; i < cfg::SAFE_ZONE_BOX_ENTRIES; ++i) {
    const cfg::SafeZoneBoxEntry& entry = zone.box[i];
    if (!entry.active) {
      continue;
    }
    const std::string box = "/box[" + std::to_string(i) + "]";
    if (i >= allowed) {
      OBJ_HELPER_DIAG(dia, DIA_MAIN_CFG_OTHER, 0x0C560261, (base + box + "/active").c_str(),
                      "Safe zone COS: %s; allowed limits: %u", cosName(cos), allowed);
      ok = false;
      continue;
    }
    bool entryOk = checkUnit((base + box + "/unit").c_str(), entry.unit, UnitValueType::POSITION, UNIT_OBJ_ANY, dia,
                             ObjectType::Kinematics);
    entryOk = isParamRange((base + box + "/pos-min").c_str(), entry.min, -SET_VALUE_LIMIT, SET_VALUE_LIMIT, dia,
                           ObjectType::Kinematics, UnitValueType::POSITION, nullptr) &&
              entryOk;
    entryOk = isParamRange((base + box + "/pos-max").c_str(), entry.max, -SET_VALUE_LIMIT, SET_VALUE_LIMIT, dia,
                           ObjectType::Kinematics, UnitValueType::POSITION, nullptr) &&
              entryOk;
    if (!(entry.min < entry.max)) {
      double minUser = entry.min;
      double maxUser = entry.max;
      const char* unitText = UnitHelper::unitToString(entry.unit);
      if (unitText == nullptr ||
          !UnitHelper::convertFromSI(UNIT_OBJ_LINEAR, UnitValueType::POSITION, entry.min, entry.unit, minUser) ||
          !UnitHelper::convertFromSI(UNIT_OBJ_LINEAR, UnitValueType::POSITION, entry.max, entry.unit, maxUser)) {
        minUser = entry.min;
        maxUser = entry.max;
        unitText = "";
      }
      const std::string minName = box + "/pos-min";
      const std::string maxName = box + "/pos-max";
      OBJ_HELPER_DIAG(dia, DIA_MAIN_CFG_OTHER, 0x0C560240, (base + minName).c_str(), "%s: %f%s; %s: %f%s",
                      minName.c_str(), minUser, unitText, maxName.c_str(), maxUser, unitText);
      ok = false;
    } else {
      ok = entryOk && ok;
    }
  }
  return ok;
}

void ObjHelper::setSevereErrorToAllObjects(ISystem* system) {
  if (system == nullptr || system->getObjectManager() == nullptr) {
    return;
  }
  obj_manager::IObjectManager* manager = system->getObjectManager();
  std::vector<std::string> names;
  manager->getMotionObjectNames(names, ObjectType::Undefined);
  for (const std::string& name : names) {
    if (IObj* obj = manager->findObject(name.c_str(), ObjectType::Undefined)) {
      obj->setErrLevel(ErrLevel::SEVERE, false);
    }
  }
}

}  // namespace motion::core
