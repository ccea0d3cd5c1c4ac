/*
 * Converts command values in place from configured units to SI and reports failures through a
 * diagnosis object. Dynamic limits are laid out as tables of pointers into the caller's struct and
 * converted entry by entry, while kinematics positions and poses are handed to UnitHelperObject
 * together with the object manager. For single values and limits the diagnosis is filled first and
 * sent only afterwards, once the command source has been added. Where the diagnosis is passed as a
 * pointer it may be null, and a failure then shows only in the returned false.
 */
#include "motion/core/unit_helper_cmd.h"

#include <cmath>
#include <limits>
#include <new>
#include <string>

#include "impl/common/unit_conv.h"
#include "motion/commands/ext_dep_mgr.h"
#include "motion/core/unit_helper_obj.h"

namespace motion::core {

namespace {

// The texts the failures print; "invalid" outside the tables.
const char* valueTypeText(UnitValueType type) {
  // The unsigned cast lets one comparison catch negative numbers too, as they turn into large
  // ones.
  const auto i = static_cast<std::uint32_t>(type);
  return i < UNIT_VALUE_TYPE_COUNT ? UNIT_VALUE_TYPE_STR[i] : "invalid";
}

const char* objTypeText(UnitObjType type) {
  switch (type) {
    case UNIT_OBJ_LINEAR:
      return "linear";
    case UNIT_OBJ_ROTATIONAL:
      return "rotational";
    case UNIT_OBJ_ANY:
      return "linear+rotational";
  }
  // Reached when the number matches none of the enumerators, for instance after a cast from
  // damaged data.
  return "invalid";
}

// Needs a non-null dia whose diagnosis is already set, because the source is added to that
// diagnosis before it goes out.
void sendWithSource(dia::IDia* dia, const dia::CmdSourceInfo& source) {
  dia->setCmdSourceInfo(source.type, source.name, source.number);
  dia->sendDiagnosis(__FILE__, __func__, __LINE__);
}

// Sets the diagnosis (not yet sent) on failure.
bool convertSingle(UnitObjType objType, UnitValueType valueType, const ObjUnitConfig& units, double& value,
                   dia::IDia* dia, std::uint32_t mainCode, std::uint32_t detailedCode) {
  const auto typeIndex = static_cast<std::uint32_t>(valueType);
  // The index is checked before the array is read; a type outside the table gets UNIT_NONE instead
  // of a read past the end.
  const Unit unit = typeIndex < UNIT_VALUE_TYPE_COUNT ? units[typeIndex] : UNIT_NONE;
  double si = 0.0;
  // NaN has to be caught before the call, since toSI passes it through as OK. A NaN is therefore
  // reported as an invalid value even when its unit is wrong as well.
  const unit_conv::Conv r = std::isnan(value) ? unit_conv::Conv::OUT_OF_RANGE
                                              : unit_conv::toSI(objType, valueType, value, unit, si);
  if (r == unit_conv::Conv::OK) {
    value = si;
    return true;
  }
  // With a factor of 1000 the bound is DBL_MAX / 1000, about 1.8e305, so 1e306 becomes +infinity
  // and -1e306 becomes -infinity, both counted as success. An infinite input under a wrong unit
  // does not get here, because toSI checks the unit first.
  if (r == unit_conv::Conv::OUT_OF_RANGE && !std::isnan(value)) {
    // Infinite, or beyond the range of doubles once in SI: the product is
    // that infinity, given without the multiplication that would raise the
    // overflow flag.
    value = std::copysign(std::numeric_limits<double>::infinity(), value);
    return true;
  }
  if (dia == nullptr) {
    return false;
  }
  if (r == unit_conv::Conv::OUT_OF_RANGE) {
    // NaN is refused here: the commands compare their values in the cycle,
    // where a comparison with NaN raises the invalid flag.
    dia->setNewDiag(mainCode, detailedCode, __FILE__, __func__, __LINE__, "invalid value %g for %s given", value,
                    valueTypeText(valueType));
    return false;
  }
  // A unit with a name is known but does not fit the object or value type, and keeps the caller's
  // detailed code. Without a name, UNIT_DIAG_UNSUPPORTED replaces that code.
  const UnitHelper::ConversionData* data = UnitHelper::findData(unit);
  if (data != nullptr && data->name != nullptr) {
    dia->setNewDiag(mainCode, detailedCode, __FILE__, __func__, __LINE__,
                    "invalid unit %s (%s) configured (required %s %s)", data->name,
                    data->abbreviation != nullptr ? data->abbreviation : "", objTypeText(objType),
                    valueTypeText(valueType));
  } else {
    dia->setNewDiag(mainCode, UNIT_DIAG_UNSUPPORTED, __FILE__, __func__, __LINE__,
                    "unsupported unit %u for %s configured (configuration damaged)", static_cast<unsigned>(unit),
                    valueTypeText(valueType));
  }
  return false;
}

// Ties a limit to the unit type it is converted with and the detailed code its failure carries;
// value points into the caller's struct, so converting writes there directly.
struct LimEntry {
  double* value;
  UnitValueType type;
  std::uint32_t detailed;
};

// Stops at the first failure, so the table order decides which one is reported. Entries before it
// are already in SI by then: after false the struct may hold mixed units and must not be converted
// again.
template <std::size_t N>
bool convertEntries(const LimEntry (&entries)[N], const ObjUnitConfig& units, UnitObjType objType, dia::IDia* dia,
                    std::uint32_t mainCode, const dia::CmdSourceInfo& source) {
  for (const LimEntry& e : entries) {
    if (!convertSingle(objType, e.type, units, *e.value, dia, mainCode, e.detailed)) {
      if (dia != nullptr) sendWithSource(dia, source);
      return false;
    }
  }
  return true;
}

}  // namespace

bool UnitHelperCmd::convertSingleToSI(double& value, const ObjUnitConfig& units, UnitObjType objType,
                                      UnitValueType valueType, dia::IDia* dia, std::uint32_t mainCode,
                                      const dia::CmdSourceInfo& source) {
  if (convertSingle(objType, valueType, units, value, dia, mainCode, UNIT_DIAG_SINGLE)) {
    return true;
  }
  if (dia != nullptr) sendWithSource(dia, source);
  return false;
}

bool UnitHelperCmd::convertLimToSI(cmd::DynamicLimitsT& lim, const ObjUnitConfig& units, UnitObjType objType,
                                   dia::IDia* dia, std::uint32_t mainCode, const dia::CmdSourceInfo& source) {
  // Both accelerations share one detailed code and so do the four jerks, so the code tells the
  // kind of limit, not the member.
  const LimEntry entries[] = {
      {&lim.vel, UnitValueType::VELOCITY, UNIT_DIAG_VEL},        {&lim.acc, UnitValueType::ACCELERATION, UNIT_DIAG_ACC},
      {&lim.dec, UnitValueType::ACCELERATION, UNIT_DIAG_ACC},    {&lim.jerkAcc, UnitValueType::JERK, UNIT_DIAG_JERK},
      {&lim.jerkDec, UnitValueType::JERK, UNIT_DIAG_JERK},       {&lim.jerkAcc2, UnitValueType::JERK, UNIT_DIAG_JERK},
      {&lim.jerkDec2, UnitValueType::JERK, UNIT_DIAG_JERK},
  };
  return convertEntries(entries, units, objType, dia, mainCode, source);
}

bool UnitHelperCmd::convertLimToSI(cmd::DynamicBreakLimitsT& lim, const ObjUnitConfig& units, UnitObjType objType,
                                   dia::IDia* dia, std::uint32_t mainCode, const dia::CmdSourceInfo& source) {
  const LimEntry entries[] = {
      {&lim.dec, UnitValueType::ACCELERATION, UNIT_DIAG_ACC},
      {&lim.jerkDec, UnitValueType::JERK, UNIT_DIAG_JERK},
      {&lim.jerkDec2, UnitValueType::JERK, UNIT_DIAG_JERK},
  };
  return convertEntries(entries, units, objType, dia, mainCode, source);
}

bool UnitHelperCmd::convertKinPosToSI(double* pos, const cfg::IKinCfg* cfg, bool withAxes, dia::IDia* dia,
                                      std::uint32_t mainCode, const dia::CmdSourceInfo& source) {
  std::string error;
  // The conversion can fail after writing some coordinates, so it fills this local array and pos
  // stays unchanged on failure. Unlike the single values above, NaN markers pass through here.
  double result[KIN_POS_COORDS];
  bool ok = false;
  if (pos == nullptr || cfg == nullptr) {
    error = "No kinematics position or configuration given";
  } else {
    ok = UnitHelperObject::kinPosToSI(*cfg, commands::ExtDepMgr::getInstance().getObjectManager(), pos, result,
                                      withAxes, error, nullptr);
  }
  if (ok) {
    for (std::uint32_t i = 0; i < KIN_POS_COORDS; ++i) pos[i] = result[i];
    return true;
  }
  if (dia != nullptr) {
    // The text goes in as an argument, not as the format, because it can contain configured axis
    // names, and a percent sign in one would be read as a placeholder.
    dia->setNewDiag(mainCode, UNIT_DIAG_SINGLE, source, __FILE__, __func__, __LINE__, "%s", error.c_str());
    dia->sendDiagnosis(__FILE__, __func__, __LINE__);
  }
  return false;
}

// Works directly on the pose: when an entry fails, those before it are already in SI, so a refused
// pose must not be converted a second time. NaN and infinite entries are both refused.
bool UnitHelperCmd::convertKinPoseToSI(cmd::CmdKinPose& pose, const cfg::IKinCfg& cfg, dia::IDia& dia,
                                       std::uint32_t mainCode, const dia::CmdSourceInfo& source) {
  std::string error;
  if (UnitHelperObject::kinPoseToSI(cfg, commands::ExtDepMgr::getInstance().getObjectManager(), pose, error)) {
    return true;
  }
  dia.setNewDiag(mainCode, UNIT_DIAG_SINGLE, source, __FILE__, __func__, __LINE__, "%s", error.c_str());
  dia.sendDiagnosis(__FILE__, __func__, __LINE__);
  return false;
}

// Fills a table of function pointers. The two limit overloads go through separately named Impl
// functions, so each address is unambiguous without a cast.
UnitHelperCmdT::UnitHelperCmdT()
    : convertLimToSI(&convertLimToSIImpl),
      convertBreakLimToSI(&convertBreakLimToSIImpl),
      convertSingleToSI(&UnitHelperCmd::convertSingleToSI),
      convertKinPosToSI(&UnitHelperCmd::convertKinPosToSI) {}

bool UnitHelperCmdT::convertLimToSIImpl(cmd::DynamicLimitsT& lim, const ObjUnitConfig& units, UnitObjType objType,
                                        dia::IDia* dia, std::uint32_t mainCode, const dia::CmdSourceInfo& source) {
  return UnitHelperCmd::convertLimToSI(lim, units, objType, dia, mainCode, source);
}

bool UnitHelperCmdT::convertBreakLimToSIImpl(cmd::DynamicBreakLimitsT& lim, const ObjUnitConfig& units,
                                             UnitObjType objType, dia::IDia* dia, std::uint32_t mainCode,
                                             const dia::CmdSourceInfo& source) {
  return UnitHelperCmd::convertLimToSI(lim, units, objType, dia, mainCode, source);
}

// Gives null instead of throwing when memory runs out, so the result needs a check before use.
IAmCreatable* UnitHelperCmdT::createNew() const { return new (std::nothrow) UnitHelperCmdT(); }

const char* UnitHelperCmdT::getID() const { return "motion::core::UnitHelperCmdT"; }

}  // namespace motion::core
