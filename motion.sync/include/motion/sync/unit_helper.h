#pragma once
// Unit conversions of the pipelines over the kernel's unit table (taken
// from the sync frame). Without the table every factor is 1.

#include <functional>
#include <utility>

#include "motion/sync/types.h"

namespace motion::core {
class UnitHelperT;
}

namespace motion::sync {

class UnitHelper {
 public:
  static const motion::core::UnitHelperT* getCoreUnitHelper();
  // Steps convert values without a unit most of the time: that answer
  // needs no call (the kernel has no data for 193 either).
  static double findFactor(Unit unit) { return unit == NO_UNIT ? 1.0 : findFactorOfUnit(unit); }
  static double convertToSI(double value, Unit unit) { return value * findFactor(unit); }
  static double convertFromSI(double value, Unit unit) { return value / findFactor(unit); }
  static double convertFromToUnit(double value, Unit from, Unit to) {
    if (from == NO_UNIT || to == NO_UNIT || from == to) return value;
    return convertFromSI(convertToSI(value, from), to);
  }
  // Abbreviation; "no unit" for 193, "?" when unknown.
  static const char* unitText(Unit unit);

 private:
  [[gnu::visibility("hidden")]] static double findFactorOfUnit(Unit unit);
};

// Calls the stored function when destroyed.
class CallOnDtor {
 public:
  CallOnDtor() = default;
  explicit CallOnDtor(std::function<void()> fct) : m_fct(std::move(fct)) {}
  ~CallOnDtor() {
    if (m_fct) m_fct();
  }
  CallOnDtor(const CallOnDtor&) = delete;
  CallOnDtor& operator=(const CallOnDtor&) = delete;

 private:
  std::function<void()> m_fct;
};

}  // namespace motion::sync
