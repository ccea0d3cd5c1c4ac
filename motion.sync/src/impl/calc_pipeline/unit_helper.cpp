/*
 * Wraps the core unit helper so that a missing helper or an unknown unit yields a neutral answer
 * instead of an error.
 */
#include "motion/sync/unit_helper.h"

#include "motion/core/unit.h"
#include "motion/core/unit_helper.h"
#include "motion/sync/frame.h"
#include "frame/helper_tables.h"

namespace motion::sync {

const motion::core::UnitHelperT* UnitHelper::getCoreUnitHelper() { return unitHelperTable(); }

namespace {
// Converts the value 1.0 to SI, so the result is the factor itself; both failure paths return 1.0,
// which leaves values unscaled.
double computeFactor(const motion::core::UnitHelperT* helper, Unit unit) {
  motion::core::UnitObjType objType{};
  motion::core::UnitValueType valueType{};
  if (!helper->getUnitData(unit, objType, valueType)) return 1.0;
  double factor = 1.0;
  if (!helper->convertToSI1(objType, valueType, 1.0, unit, factor)) return 1.0;
  return factor;
}
}  // namespace

double UnitHelper::findFactorOfUnit(Unit unit) {
  const motion::core::UnitHelperT* helper = getCoreUnitHelper();
  return helper != nullptr ? computeFactor(helper, unit) : 1.0;
}

// Never returns null, so the result can go straight into a %s trace argument.
const char* UnitHelper::unitText(Unit unit) {
  if (unit == NO_UNIT) return "no unit";
  const motion::core::UnitHelperT* helper = getCoreUnitHelper();
  const char* text = helper != nullptr ? helper->unitToString(unit) : nullptr;
  return text != nullptr ? text : "?";
}

}  // namespace motion::sync
