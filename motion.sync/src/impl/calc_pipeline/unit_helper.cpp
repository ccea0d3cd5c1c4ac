#include "motion/sync/unit_helper.h"

#include "motion/core/unit_helper.h"
#include "motion/sync/frame.h"

namespace motion::sync {

const motion::core::UnitHelperT* UnitHelper::getCoreUnitHelper() { return Frame::getInstance().getUnitHelperTable(); }

double UnitHelper::findFactor(Unit unit) {
  const motion::core::UnitHelperT* helper = getCoreUnitHelper();
  if (helper == nullptr || unit == NO_UNIT) return 1.0;
  motion::core::UnitObjType objType{};
  motion::core::UnitValueType valueType{};
  if (!helper->getUnitData(unit, objType, valueType)) return 1.0;
  double factor = 1.0;
  if (!helper->convertToSI1(objType, valueType, 1.0, unit, factor)) return 1.0;
  return factor;
}

double UnitHelper::convertFromToUnit(double value, Unit from, Unit to) {
  if (from == NO_UNIT || to == NO_UNIT || from == to) return value;
  return convertFromSI(convertToSI(value, from), to);
}

const char* UnitHelper::unitText(Unit unit) {
  if (unit == NO_UNIT) return "no unit";
  const motion::core::UnitHelperT* helper = getCoreUnitHelper();
  const char* text = helper != nullptr ? helper->unitToString(unit) : nullptr;
  return text != nullptr ? text : "?";
}

}  // namespace motion::sync
