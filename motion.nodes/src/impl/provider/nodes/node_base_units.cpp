/*
 * Converts values between SI and the units clients see, which come from the object's
 * configuration, the last address segment or a unit text sent with the request. The single-value
 * conversions start in getStandardUnit, which finds the object and its unit through
 * standardUnitOf; kinematics positions, 16 values at once, go through kinOfPosition and
 * UnitHelperObject instead. Methods that take a callback answer it when they fail and return
 * false, and leave the answer to the caller on success. The flatbuffer methods build on these
 * steps to fill entries for writing or to hand SI values to setters. Reading and writing the
 * configured unit itself returns a result code and uses no callback.
 */
#include "motion/core/provider_new/nodes/node_base_units.h"

#include <cmath>

#include "motion/core/cfg/axs_cfg_types.h"
#include "motion/core/cfg/i_axs_cfg.h"
#include "motion/core/cfg/i_kin_cfg.h"
#include "motion/core/cfg/i_obj_unit_cfg.h"
#include "motion/core/cfg/obj_unit_cfg.h"
#include "motion/core/debug_trace.h"
#include "motion/core/i_obj.h"
#include "kinPosValues_generated.h"
#include "motion/core/obj_manager/i_object_manager.h"
#include "motion/core/provider_new/ext_dep_mgr.h"
#include "motion/core/unit_helper.h"
#include "motion/core/unit_helper_obj.h"

namespace motion::core::provider_new {

namespace dl = comm::datalayer;

namespace {
// Replaces a null name, because the text goes straight into %s of the error messages, where a null
// pointer is undefined behaviour.
const char* longName(Unit unit) {
  const char* text = UnitHelper::unitToNameString(unit);
  return text != nullptr ? text : "none";
}
// Besides the messages this text feeds CreateString and std::string assignments, neither of which
// may be given a null pointer.
const char* abbreviation(Unit unit) {
  const char* text = UnitHelper::unitToString(unit);
  return text != nullptr ? text : "UNSUPPORTED";
}
}  // namespace

// Returns the reason for refusing a value, or null if it is acceptable. The reasons are string
// literals, so the pointer stays valid. The limits themselves pass: 1e15 is accepted, 2e15 is not.
const char* NodeBaseUnits::checkValue(double value) {
  // Has to come before the finite test, which NaN fails too and would then be reported as
  // infinite.
  if (std::isnan(value)) {
    return "is not a number";
  }
  // Catches both infinities before the limit tests, which would otherwise claim them with a less
  // exact reason.
  if (!std::isfinite(value)) {
    return "is infinite";
  }
  if (value < -1e15) {
    return "less than default numerical limit";
  }
  if (value > 1e15) {
    return "greater than default numerical limit";
  }
  return nullptr;
}

// False means that no object was found, with the lookup's code in failure. A found object without
// a usable unit configuration still returns true, with unit left at UNIT_NONE, and the callers
// decide what that means.
bool NodeBaseUnits::standardUnitOf(const std::string& address, UnitValueType valueType, Unit& unit,
                                   UnitObjType& objType, ObjectType& kind, DlResult& failure, std::string& name) {
  IObj* obj = nullptr;
  failure = getObject(address, obj, &name, &kind);
  // failure may hold a code that is not negative when only the object is null, so callers must go
  // by the returned bool.
  if (static_cast<int32_t>(failure) < 0 || obj == nullptr) {
    return false;
  }
  const bool orientation = ProviderHelper::isAddressForOrientationUnit(address);
  // Defaults for an object whose configuration is missing: no unit, treated as linear.
  unit = UNIT_NONE;
  objType = UNIT_OBJ_LINEAR;
  if (kind == ObjectType::Kinematics) {
    IObjKin* kin = obj->toIObjKin();
    cfg::IKinCfg* cfg = kin != nullptr ? kin->getKinCfg() : nullptr;
    if (cfg != nullptr && cfg->getUnitCfg() != nullptr) {
      unit = cfg->getUnitCfg()->getUnit(valueType);
    }
    // For an orientation address the unit just read is replaced by the one from the orientation
    // configuration, and the object type becomes rotational. Without an orientation configuration
    // the result is UNIT_NONE, not the linear unit from above.
    if (orientation && cfg != nullptr && cfg->getKinUnitCfg() != nullptr) {
      const cfg::IKinUnitCfg* kinUnits = cfg->getKinUnitCfg();
      unit = kinUnits->getKinOriCfg() != nullptr ? kinUnits->getKinOriCfg()->getUnit(valueType) : UNIT_NONE;
      objType = UNIT_OBJ_ROTATIONAL;
    }
  } else {
    // Every kind other than Kinematics lands here. If the object is no axis, toIObjAxs gives null
    // and the defaults stay.
    IObjAxs* axs = obj->toIObjAxs();
    cfg::IAxsCfg* cfg = axs != nullptr ? axs->getAxsCfg() : nullptr;
    if (cfg != nullptr && cfg->getUnitCfg() != nullptr) {
      unit = cfg->getUnitCfg()->getUnit(valueType);
      // The axis type decides how the unit is converted: AXS_TYPE_ROTATIONAL gives
      // UNIT_OBJ_ROTATIONAL, any other type counts as linear.
      objType = cfg->getAxisType() == cfg::AXS_TYPE_ROTATIONAL ? UNIT_OBJ_ROTATIONAL : UNIT_OBJ_LINEAR;
    }
  }
  return true;
}

// The checked form of standardUnitOf: after true, unit is not UNIT_NONE. After false, the callback
// has been answered and the caller must not answer again.
bool NodeBaseUnits::getStandardUnit(const std::string& address, UnitValueType valueType, Unit& unit,
                                    UnitObjType& objType, const ResponseCallback& callback) {
  ObjectType kind = ObjectType::Undefined;
  DlResult failure = dl::DL_OK;
  std::string name;
  if (!standardUnitOf(address, valueType, unit, objType, kind, failure, name)) {
    const std::uint32_t main = ProviderHelper::getConfigMainDiag(address);
    // Only an invalid handle is reported with its own code and the object name. Everything else,
    // including a lookup that succeeded without an object, becomes DL_INVALID_ADDRESS.
    if (failure == static_cast<uint32_t>(dl::DL_INVALID_HANDLE)) {
      ProviderHelper::sendDlErrorResponse(callback, failure, main, DETAIL_DIAG_DEFAULT, "object %s not found",
                                          name.c_str());
    } else {
      ProviderHelper::sendDlErrorResponse(callback, dl::DL_INVALID_ADDRESS, main, DETAIL_DIAG_DEFAULT,
                                          "Invalid address: %s", address.c_str());
    }
    return false;
  }
  // The object exists but has no unit for this value type, so the fault is reported as one of the
  // configuration, not of the address.
  if (unit == UNIT_NONE) {
    ProviderHelper::sendDlErrorResponse(callback, dl::DL_SUBMODULE_FAILURE, ProviderHelper::getConfigMainDiag(address),
                                        DETAIL_DIAG_DEFAULT, "invalid unit %s (%s) configured", longName(unit),
                                        abbreviation(unit));
    return false;
  }
  return true;
}

// The silent form for callers that want only the abbreviation: there is no callback, and text is
// untouched when it returns false. UNIT_NONE is not refused as such; what counts is whether the
// unit has an abbreviation.
bool NodeBaseUnits::getStandardUnit(const std::string& address, UnitValueType valueType, std::string& text,
                                    bool allowKinPosition) {
  Unit unit = UNIT_NONE;
  UnitObjType objType = UNIT_OBJ_LINEAR;
  ObjectType kind = ObjectType::Undefined;
  DlResult failure = dl::DL_OK;
  std::string name;
  if (!standardUnitOf(address, valueType, unit, objType, kind, failure, name)) {
    return false;
  }
  // A kinematics position has no single unit, in the orientation neither.
  if (valueType == UnitValueType::POSITION && !allowKinPosition && kind == ObjectType::Kinematics) {
    return false;
  }
  const char* abbr = UnitHelper::unitToString(unit);
  if (abbr == nullptr) {
    return false;
  }
  text = abbr;
  return true;
}

bool NodeBaseUnits::convertFromSIToDefault(const std::string& address, UnitValueType valueType, double& value,
                                           const ResponseCallback& callback) {
  Unit unit = UNIT_NONE;
  UnitObjType objType = UNIT_OBJ_LINEAR;
  if (!getStandardUnit(address, valueType, unit, objType, callback)) {
    return false;
  }
  // Converted into a local first, so value keeps its SI number if the conversion is refused.
  double result = 0.0;
  if (!UnitHelper::convertFromSI(objType, valueType, value, unit, result)) {
    ProviderHelper::sendDlErrorResponse(callback, dl::DL_SUBMODULE_FAILURE, ProviderHelper::getConfigMainDiag(address),
                                        DETAIL_DIAG_DEFAULT, "invalid unit %s (%s) configured", longName(unit),
                                        abbreviation(unit));
    return false;
  }
  value = result;
  return true;
}

// Counterpart of convertFromSIToDefault for values that come from a client, which is why
// checkValue runs here and not there.
bool NodeBaseUnits::convertFromDefaultToSI(const std::string& address, UnitValueType valueType, double& value,
                                           const ResponseCallback& callback) {
  Unit unit = UNIT_NONE;
  UnitObjType objType = UNIT_OBJ_LINEAR;
  if (!getStandardUnit(address, valueType, unit, objType, callback)) {
    return false;
  }
  const std::uint32_t main = ProviderHelper::getConfigMainDiag(address);
  // The limits apply to the number as given, before conversion: 2e15 is refused whatever the unit,
  // even if its SI value would be smaller.
  if (const char* reason = checkValue(value)) {
    ProviderHelper::sendDlErrorResponse(callback, dl::DL_SUBMODULE_FAILURE, main, DETAIL_DIAG_DEFAULT,
                                        "invalid value %f given (%s)", value, reason);
    return false;
  }
  double result = 0.0;
  if (!UnitHelper::convertToSI(objType, valueType, value, unit, result)) {
    ProviderHelper::sendDlErrorResponse(callback, dl::DL_SUBMODULE_FAILURE, main, DETAIL_DIAG_DEFAULT,
                                        "invalid unit %s (%s) configured", longName(unit), abbreviation(unit));
    return false;
  }
  value = result;
  return true;
}

// The target unit is the last segment of the address. The configured unit is still looked up,
// because that also yields the object type and checks that the object exists; an object without
// configured unit is refused here too.
bool NodeBaseUnits::convertFromSIToAddress(const std::string& address, UnitValueType valueType, double& value,
                                           const ResponseCallback& callback) {
  Unit unit = UNIT_NONE;
  UnitObjType objType = UNIT_OBJ_LINEAR;
  if (!getStandardUnit(address, valueType, unit, objType, callback)) {
    return false;
  }
  const std::uint32_t main = ProviderHelper::getConfigMainDiag(address);
  std::string last;
  ProviderHelper::getLastSubNodeOfAddress(address, last);
  // Overwrites the configured unit with the one in the address, while objType stays that of the
  // object. Units in an address are parsed by uriStringToEnum, units in flatbuffers by
  // stringToEnum.
  if (!UnitHelper::uriStringToEnum(last.c_str(), unit)) {
    ProviderHelper::sendDlErrorResponse(callback, dl::DL_INVALID_ADDRESS, main, DETAIL_DIAG_DEFAULT,
                                        "unsupported unit %s in address", last.c_str());
    return false;
  }
  double result = 0.0;
  if (!UnitHelper::convertFromSI(objType, valueType, value, unit, result)) {
    ProviderHelper::sendDlErrorResponse(callback, dl::DL_SUBMODULE_FAILURE, main, DETAIL_DIAG_DEFAULT,
                                        "invalid unit %s (%s) address", longName(unit), abbreviation(unit));
    return false;
  }
  value = result;
  return true;
}

// The reverse of convertFromSIToAddress. The unit in the address is parsed before the value is
// checked, so if both are bad the client is told about the unit.
bool NodeBaseUnits::convertFromAddressToSI(const std::string& address, UnitValueType valueType, double& value,
                                           const ResponseCallback& callback) {
  Unit unit = UNIT_NONE;
  UnitObjType objType = UNIT_OBJ_LINEAR;
  if (!getStandardUnit(address, valueType, unit, objType, callback)) {
    return false;
  }
  const std::uint32_t main = ProviderHelper::getConfigMainDiag(address);
  std::string last;
  ProviderHelper::getLastSubNodeOfAddress(address, last);
  if (!UnitHelper::uriStringToEnum(last.c_str(), unit)) {
    ProviderHelper::sendDlErrorResponse(callback, dl::DL_INVALID_ADDRESS, main, DETAIL_DIAG_DEFAULT,
                                        "unsupported unit %s in address", last.c_str());
    return false;
  }
  if (const char* reason = checkValue(value)) {
    ProviderHelper::sendDlErrorResponse(callback, dl::DL_SUBMODULE_FAILURE, main, DETAIL_DIAG_DEFAULT,
                                        "invalid value %f given (%s)", value, reason);
    return false;
  }
  double result = 0.0;
  if (!UnitHelper::convertToSI(objType, valueType, value, unit, result)) {
    ProviderHelper::sendDlErrorResponse(callback, dl::DL_SUBMODULE_FAILURE, main, DETAIL_DIAG_DEFAULT,
                                        "invalid unit %s (%s) in address", longName(unit), abbreviation(unit));
    return false;
  }
  value = result;
  return true;
}

// Fills value and unitOffset of each entry in place. It stops at the first failure, by which time
// earlier entries are already changed and their strings are in the builder. As it creates strings,
// it must run before the caller starts a table in the same builder.
bool NodeBaseUnits::prepareFlatbufferWrite(const std::string& address, std::vector<FBWriteData>& entries,
                                           flatbuffers::FlatBufferBuilder& builder, const ResponseCallback& callback) {
  const std::uint32_t main = ProviderHelper::getConfigMainDiag(address);
  for (auto& entry : entries) {
    Unit unit = UNIT_NONE;
    UnitObjType objType = UNIT_OBJ_LINEAR;
    // Looked up per entry, since the configured unit depends on the value type. It has to exist
    // even if the entry asks for another unit.
    if (!getStandardUnit(address, entry.valueType, unit, objType, callback)) {
      return false;
    }
    // Tells the client in the error text below whether the refused unit came from the
    // configuration or from the request.
    const char* source = "configured";
    if (entry.requestedUnit != nullptr) {
      source = "given";
      if (!UnitHelper::stringToEnum(entry.requestedUnit->c_str(), unit)) {
        ProviderHelper::sendDlErrorResponse(callback, dl::DL_SUBMODULE_FAILURE, main, DETAIL_DIAG_DEFAULT,
                                            "unsupported unit %s given", entry.requestedUnit->c_str());
        return false;
      }
    }
    double value = 0.0;
    if (!UnitHelper::convertFromSI(objType, entry.valueType, entry.siValue, unit, value)) {
      ProviderHelper::sendDlErrorResponse(callback, dl::DL_SUBMODULE_FAILURE, main, DETAIL_DIAG_DEFAULT,
                                          "invalid unit %s (%s) %s", longName(unit), abbreviation(unit), source);
      return false;
    }
    // siValue is kept; the converted number and the offset of its unit text are what the caller
    // puts into its table.
    entry.value = value;
    entry.unitOffset = builder.CreateString(abbreviation(unit));
  }
  return true;
}

// Turns value, given in unitText or in the configured unit if that is null, into SI in place. unit
// returns the unit that was used, which readFromFlatbuffer needs for its own error message.
bool NodeBaseUnits::convertValueFromFlatbuffer(const std::string& address, UnitValueType valueType,
                                               const flatbuffers::String* unitText, double& value,
                                               const std::string& name, Unit& unit,
                                               const ResponseCallback& callback) {
  UnitObjType objType = UNIT_OBJ_LINEAR;
  if (!getStandardUnit(address, valueType, unit, objType, callback)) {
    return false;
  }
  const std::uint32_t main = ProviderHelper::getConfigMainDiag(address);
  const char* source = "configured";
  if (unitText != nullptr) {
    source = "given";
    // A given unit replaces the configured one, but objType still comes from the object.
    if (!UnitHelper::stringToEnum(unitText->c_str(), unit)) {
      ProviderHelper::sendDlErrorResponse(callback, dl::DL_SUBMODULE_FAILURE, main, DETAIL_DIAG_DEFAULT,
                                          "Unsupported unit %s given", unitText->c_str());
      return false;
    }
  }
  // Checked before conversion, so the limits hold for the number the client sent; the name tells
  // which of several values was refused.
  if (const char* reason = checkValue(value)) {
    ProviderHelper::sendDlErrorResponse(callback, dl::DL_SUBMODULE_FAILURE, main, DETAIL_DIAG_DEFAULT,
                                        "Invalid value %f for %s given (%s)", value, name.c_str(), reason);
    return false;
  }
  double result = 0.0;
  if (!UnitHelper::convertToSI(objType, valueType, value, unit, result)) {
    ProviderHelper::sendDlErrorResponse(callback, dl::DL_SUBMODULE_FAILURE, main, DETAIL_DIAG_DEFAULT,
                                        "Invalid unit %s (%s) %s", longName(unit), abbreviation(unit), source);
    return false;
  }
  value = result;
  return true;
}

namespace {
// Answers only the first refusal: a request is answered once.
struct OnceCallback {
  // Held by reference, so the caller's callback must outlive this object.
  const NodeBase::ResponseCallback& callback;
  bool answered = false;
  // The returned function captures this: the object must neither be moved nor destroyed while that
  // function can still be called. Both users keep the two as locals of the same call.
  NodeBase::ResponseCallback get() {
    return [this](comm::datalayer::DlResult result, const comm::datalayer::Variant* value) {
      if (!answered) {
        answered = true;
        callback(result, value);
      }
    };
  }
};
}  // namespace

// Works through all entries even after a refusal, so valid entries are still set. With three
// entries of which the second is bad, the setters of the first and third run, the client gets the
// refusal of the second, and the result is false.
bool NodeBaseUnits::readFromFlatbuffer(const std::string& address, const std::vector<FBReadData>& entries,
                                       const ResponseCallback& callback) {
  OnceCallback once{callback};
  const ResponseCallback answer = once.get();
  bool all = true;
  for (const auto& entry : entries) {
    // A copy, as the conversion writes in place and the original number is needed again for the
    // error text.
    double value = entry.value;
    Unit unit = UNIT_NONE;
    if (!convertValueFromFlatbuffer(address, entry.valueType, entry.unit, value, entry.name, unit, answer)) {
      all = false;
      continue;
    }
    // A missing setter counts as a refusal. The message shows entry.value, not value, because
    // value is in SI by now and would not match the unit printed beside it.
    if (!entry.setter || !entry.setter(value)) {
      ProviderHelper::sendDlErrorResponse(answer, dl::DL_INVALID_VALUE, ProviderHelper::getConfigMainDiag(address),
                                          DETAIL_DIAG_DEFAULT, "Can't set value %s=%f %s", entry.name.c_str(),
                                          entry.value, abbreviation(unit));
      all = false;
    }
  }
  return all;
}

// Same course as the overload above, for setters that are told which value they receive by the
// entry's key.
bool NodeBaseUnits::readFromFlatbuffer(const std::string& address, const std::vector<FBReadDataNamed>& entries,
                                       const ResponseCallback& callback) {
  OnceCallback once{callback};
  const ResponseCallback answer = once.get();
  bool all = true;
  for (const auto& entry : entries) {
    double value = entry.value;
    Unit unit = UNIT_NONE;
    if (!convertValueFromFlatbuffer(address, entry.valueType, entry.unit, value, entry.name, unit, answer)) {
      all = false;
      continue;
    }
    // These setters return a result code instead of a bool, so only a negative one is a refusal;
    // the client gets DL_INVALID_VALUE, not the setter's own code.
    if (!entry.setter || static_cast<std::int32_t>(entry.setter(entry.key, value)) < 0) {
      ProviderHelper::sendDlErrorResponse(answer, dl::DL_INVALID_VALUE, ProviderHelper::getConfigMainDiag(address),
                                          DETAIL_DIAG_DEFAULT, "Can't set value %s=%f %s", entry.name.c_str(),
                                          entry.value, abbreviation(unit));
      all = false;
    }
  }
  return all;
}

namespace {
// Matches the last address segment exactly against the table of value type names. The segment is
// handed back as well, so that callers can trace it when nothing matches.
bool valueTypeOfAddress(const std::string& address, UnitValueType& type, std::string& last) {
  ProviderHelper::getLastSubNodeOfAddress(address, last);
  for (std::uint32_t i = 0; i < UNIT_VALUE_TYPE_COUNT; ++i) {
    if (last == UNIT_VALUE_TYPE_STR[i]) {
      // The table index becomes the enum value, so UNIT_VALUE_TYPE_STR must keep the order of
      // UnitValueType.
      type = static_cast<UnitValueType>(i);
      return true;
    }
  }
  return false;
}
}  // namespace

// The unit text is checked before the address: if both are wrong, the result is DL_INVALID_VALUE.
NodeBaseUnits::DlResult NodeBaseUnits::setUnitCfgInternal(cfg::IObjUnitCfg& unitCfg, const std::string& address,
                                                          const std::string& unitText) {
  Unit unit = UNIT_NONE;
  if (!UnitHelper::stringToEnum(unitText.c_str(), unit)) {
    return dl::DL_INVALID_VALUE;
  }
  UnitValueType type = UnitValueType::POSITION;
  std::string last;
  if (!valueTypeOfAddress(address, type, last)) {
    MOV_TRACE_ERR("Value %s not found; address %s", last.c_str(), address.c_str());
    return dl::DL_INVALID_ADDRESS;
  }
  // Text and address were understood at this point, so a refusal by the configuration gets a code
  // of its own.
  return unitCfg.setUnit(type, unit) ? dl::DL_OK : dl::DL_SUBMODULE_FAILURE;
}

// The value type is found as in setUnitCfgInternal, so the same address serves for reading and
// writing a unit.
NodeBaseUnits::DlResult NodeBaseUnits::getUnitCfgInternal(const cfg::IObjUnitCfg& unitCfg, const std::string& address,
                                                          std::string& text) {
  UnitValueType type = UnitValueType::POSITION;
  std::string last;
  if (!valueTypeOfAddress(address, type, last)) {
    MOV_TRACE_ERR("Value %s not found; address %s", last.c_str(), address.c_str());
    return dl::DL_INVALID_ADDRESS;
  }
  // A unit without abbreviation reads as the empty text.
  const char* abbr = UnitHelper::unitToString(unitCfg.getUnit(type));
  text = abbr != nullptr ? abbr : "";
  return dl::DL_OK;
}

// Finds the kinematics for the position methods. A returned pointer guarantees that the object
// manager and the kinematics' configuration were there, and the callers use both without checking
// again. On null the callback has been answered.
IObjKin* NodeBaseUnits::kinOfPosition(const std::string& address, const ResponseCallback& callback,
                                      const char* function) {
  // Tested ahead of the address lookup, because the callers pass the manager on to kinPosFromSI.
  if (ExtDepMgr::getInstance()->getObjectManager() == nullptr) {
    // Traced in the name of the operation the client called.
    if (traceEnabled(TraceType::TRACE_ERROR)) {
      DebugTrace::doTrace(TraceType::TRACE_ERROR, __FILE__, function, __LINE__, "%s",
                          "Req-Interface missing: objManager=0");
    }
    ProviderHelper::sendDlErrorResponse(callback, dl::DL_INVALID_HANDLE, MAIN_DIAG_INTERFACE, 0x0C560270, "%s", "");
    return nullptr;
  }
  IObjKin* kin = nullptr;
  const DlResult found = getKinematicsFromAddress(address, kin);
  if (static_cast<int32_t>(found) < 0 || kin == nullptr || kin->getKinCfg() == nullptr) {
    // A failed lookup keeps its own code. A lookup that succeeded but gave no kinematics, or one
    // without configuration, has no failure code to pass on and is sent as DL_INVALID_ADDRESS.
    ProviderHelper::sendDlErrorResponse(callback, static_cast<int32_t>(found) < 0 ? found : DlResult(dl::DL_INVALID_ADDRESS),
                                        ProviderHelper::getConfigMainDiag(address), DETAIL_DIAG_DEFAULT,
                                        "kinematics with address %s does not exists", address.c_str());
    return nullptr;
  }
  return kin;
}

// Gives the unit abbreviations of the 16 position values without needing a position: it converts
// zeros and keeps only the units reported in used.
bool NodeBaseUnits::kinPosUnitTexts(const std::string& address, bool checkAxes, std::array<std::string, 16>& texts,
                                    const ResponseCallback& callback) {
  IObjKin* kin = kinOfPosition(address, callback, __func__);
  if (kin == nullptr) return false;
  // The units are those the conversion of any position would take.
  const std::array<double, 16> zeros{};
  std::array<double, 16> values{};
  std::array<Unit, 16> used{};
  std::string message;
  // The null argument stands for no requested units, so the kinematics' own are taken.
  if (!UnitHelperObject::kinPosFromSI(*kin->getKinCfg(), ExtDepMgr::getInstance()->getObjectManager(), zeros.data(),
                                      values.data(), checkAxes, nullptr, message, used.data())) {
    ProviderHelper::sendDlErrorResponse(callback, dl::DL_SUBMODULE_FAILURE, ProviderHelper::getConfigMainDiag(address),
                                        DETAIL_DIAG_DEFAULT, "%s", message.c_str());
    return false;
  }
  for (std::size_t i = 0; i < texts.size(); ++i) texts[i] = abbreviation(used[i]);
  return true;
}

// Converts a position from SI and writes values and unit texts as two vectors of 16 into the
// builder. The offsets are set only on success. No table may be under construction in the builder
// during the call.
bool NodeBaseUnits::prepareFlatbufferWriteKinPos(
    const std::string& address, const KinPos& siPos, bool checkAxes,
    const flatbuffers::Vector<flatbuffers::Offset<flatbuffers::String>>* requestedUnits,
    flatbuffers::FlatBufferBuilder& builder, const ResponseCallback& callback,
    flatbuffers::Offset<flatbuffers::Vector<double>>& valuesOffset,
    flatbuffers::Offset<flatbuffers::Vector<flatbuffers::Offset<flatbuffers::String>>>& unitsOffset) {
  const std::uint32_t main = ProviderHelper::getConfigMainDiag(address);
  IObjKin* kin = kinOfPosition(address, callback, __func__);
  if (kin == nullptr) return false;
  constexpr unsigned COUNT = 16;
  std::array<Unit, COUNT> units{};
  if (requestedUnits != nullptr) {
    // Units are given for all 16 values or not at all: a list of 6 is refused, and a null list
    // selects the configured units.
    if (requestedUnits->size() != COUNT) {
      ProviderHelper::sendDlErrorResponse(
          callback, dl::DL_INVALID_VALUE, main, DETAIL_DIAG_DEFAULT,
          "invalid number of requested kinematics position units given (required %u, found %u)", COUNT,
          static_cast<unsigned>(requestedUnits->size()));
      return false;
    }
    for (unsigned i = 0; i < COUNT; ++i) {
      const auto* text = requestedUnits->Get(i);
      // A missing element is looked up as empty text, so that no null pointer is read or printed.
      const char* name = text != nullptr ? text->c_str() : "";
      if (!UnitHelper::stringToEnum(name, units[i])) {
        ProviderHelper::sendDlErrorResponse(callback, dl::DL_INVALID_VALUE, main, DETAIL_DIAG_DEFAULT,
                                            "unsupported unit %s for requested kinematics position %u given", name, i);
        return false;
      }
      // A unit may be known and still not fit: one that belongs to another value type passes
      // stringToEnum but is refused here. UNIT_OBJ_ANY is used because positions can mix linear
      // and rotational coordinates.
      if (!UnitHelper::validateUnit(UNIT_OBJ_ANY, UnitValueType::POSITION, units[i])) {
        ProviderHelper::sendDlErrorResponse(
            callback, dl::DL_INVALID_VALUE, main, DETAIL_DIAG_DEFAULT,
            "invalid unit %s for requested kinematics position %u given, required position unit", name, i);
        return false;
      }
    }
  }
  // Without requested units the kinematics' own units, each coordinate of
  // an axis taking that axis' unit; checkAxes checks them against the axes.
  std::array<double, COUNT> values{};
  std::array<Unit, COUNT> used{};
  std::string message;
  if (!UnitHelperObject::kinPosFromSI(*kin->getKinCfg(), ExtDepMgr::getInstance()->getObjectManager(), siPos.data(),
                                      values.data(), checkAxes, requestedUnits != nullptr ? units.data() : nullptr,
                                      message, used.data())) {
    ProviderHelper::sendDlErrorResponse(callback, dl::DL_SUBMODULE_FAILURE, main, DETAIL_DIAG_DEFAULT, "%s",
                                        message.c_str());
    return false;
  }
  // From here on the units are those the conversion really used, so texts and values match whether
  // or not units were requested.
  units = used;
  valuesOffset = builder.CreateVector(values.data(), values.size());
  // The strings must be finished first, as the vector created below holds their offsets.
  std::vector<flatbuffers::Offset<flatbuffers::String>> texts;
  for (const Unit unit : units) {
    texts.push_back(builder.CreateString(abbreviation(unit)));
  }
  unitsOffset = builder.CreateVector(texts);
  return true;
}

// Wraps the two vectors into a KinPosValues table. The table is only finished, not the buffer, so
// the caller can nest it in a larger message.
bool NodeBaseUnits::createKinPosFB(const std::string& address, const KinPos& siPos, bool checkAxes,
                                   const flatbuffers::Vector<flatbuffers::Offset<flatbuffers::String>>* requestedUnits,
                                   flatbuffers::FlatBufferBuilder& builder, const ResponseCallback& callback,
                                   flatbuffers::Offset<fbtypes::KinPosValues>& table) {
  flatbuffers::Offset<flatbuffers::Vector<double>> values;
  flatbuffers::Offset<flatbuffers::Vector<flatbuffers::Offset<flatbuffers::String>>> units;
  if (!prepareFlatbufferWriteKinPos(address, siPos, checkAxes, requestedUnits, builder, callback, values, units)) {
    return false;
  }
  // Constructing this builder starts the table, and flatbuffers allows no string or vector to be
  // created until Finish. That is why prepareFlatbufferWriteKinPos has to be done by now.
  fbtypes::KinPosValuesBuilder kinPos(builder);
  if (!values.IsNull()) kinPos.add_pos(values);
  if (!units.IsNull()) kinPos.add_units(units);
  table = kinPos.Finish();
  return true;
}

}  // namespace motion::core::provider_new
