#pragma once
// One value between SI and a unit, refused where the product would leave
// the range of doubles (that would raise a floating-point flag). Quiet NaN
// markers pass through unchanged.

#include <cfloat>
#include <cmath>

#include "motion/core/unit_helper.h"

namespace motion::core::unit_conv {

enum class Conv { OK, WRONG_UNIT, OUT_OF_RANGE };

// The factor of a unit that belongs to the object and value type.
inline bool factorOf(UnitObjType objType, UnitValueType valueType, Unit unit, double& factor) {
  return UnitHelper::findFactor(objType, valueType, unit, factor) && factor > 0.0 && std::isfinite(factor);
}

inline Conv scale(double value, double factor, bool toSI, double& out) {
  if (std::isnan(value)) {  // an ordered comparison would raise the invalid flag
    out = value;
    return Conv::OK;
  }
  if (std::isinf(value) || (toSI && factor > 1.0 && std::fabs(value) > DBL_MAX / factor) ||
      (!toSI && factor < 1.0 && std::fabs(value) > DBL_MAX * factor)) {
    return Conv::OUT_OF_RANGE;
  }
  out = toSI ? value * factor : value / factor;
  return Conv::OK;
}

inline Conv toSI(UnitObjType objType, UnitValueType valueType, double value, Unit unit, double& out) {
  double factor = 0.0;
  if (!UnitHelper::findFactor(objType, valueType, unit, factor) || !(factor > 0.0) || !std::isfinite(factor)) {
    return Conv::WRONG_UNIT;
  }
  if (std::isnan(value)) {  // an ordered comparison would raise the invalid flag
    out = value;
    return Conv::OK;
  }
  if (std::isinf(value) || (factor > 1.0 && std::fabs(value) > DBL_MAX / factor)) {
    return Conv::OUT_OF_RANGE;
  }
  out = value * factor;
  return Conv::OK;
}

inline Conv fromSI(UnitObjType objType, UnitValueType valueType, double value, Unit unit, double& out) {
  double factor = 0.0;
  if (!UnitHelper::findFactor(objType, valueType, unit, factor) || !(factor > 0.0) || !std::isfinite(factor)) {
    return Conv::WRONG_UNIT;
  }
  if (std::isnan(value)) {
    out = value;
    return Conv::OK;
  }
  if (std::isinf(value) || (factor < 1.0 && std::fabs(value) > DBL_MAX * factor)) {
    return Conv::OUT_OF_RANGE;
  }
  out = value / factor;
  return Conv::OK;
}

}  // namespace motion::core::unit_conv
