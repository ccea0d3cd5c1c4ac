#include "motion/sync/unit_helper.h"

#include <atomic>
#include <deque>
#include <mutex>

#include "motion/core/unit.h"
#include "motion/core/unit_helper.h"
#include "motion/sync/frame.h"
#include "frame/helper_tables.h"

namespace motion::sync {

const motion::core::UnitHelperT* UnitHelper::getCoreUnitHelper() { return unitHelperTable(); }

namespace {

// The factors of one unit table, computed once: the cycle converts every
// step's input and output and the table's own lookups cost more than the
// product. Kept for the process' life; one per distinct table.
struct FactorTable {
  const motion::core::UnitHelperT* helper = nullptr;
  double factor[motion::core::UNIT_TABLE_SIZE] = {};
};

double computeFactor(const motion::core::UnitHelperT* helper, Unit unit) {
  motion::core::UnitObjType objType{};
  motion::core::UnitValueType valueType{};
  if (!helper->getUnitData(unit, objType, valueType)) return 1.0;
  double factor = 1.0;
  if (!helper->convertToSI1(objType, valueType, 1.0, unit, factor)) return 1.0;
  return factor;
}

std::atomic<const FactorTable*> g_factors{nullptr};

const FactorTable* factorTableFor(const motion::core::UnitHelperT* helper) {
  const FactorTable* t = g_factors.load(std::memory_order_acquire);
  if (t != nullptr && t->helper == helper) return t;
  static std::mutex lock;
  // Never destroyed: a cycle late in the process' exit may still read it.
  static auto* tables = new std::deque<FactorTable>();
  const std::lock_guard<std::mutex> guard(lock);
  for (const FactorTable& known : *tables) {
    if (known.helper == helper) {
      g_factors.store(&known, std::memory_order_release);
      return &known;
    }
  }
  FactorTable& made = tables->emplace_back();
  made.helper = helper;
  for (std::uint32_t u = 0; u < motion::core::UNIT_TABLE_SIZE; ++u) {
    made.factor[u] = computeFactor(helper, static_cast<Unit>(u));
  }
  g_factors.store(&made, std::memory_order_release);
  return &made;
}

// The first use of a table and units past it: apart, so that the cycle's
// lookup saves no registers for them.
[[gnu::noinline, gnu::cold]] double factorOfUnitSlow(const motion::core::UnitHelperT* helper, Unit unit) {
  if (static_cast<std::uint32_t>(unit) >= motion::core::UNIT_TABLE_SIZE) return computeFactor(helper, unit);
  return factorTableFor(helper)->factor[unit];
}

}  // namespace

double UnitHelper::findFactorOfUnit(Unit unit) {
  const motion::core::UnitHelperT* helper = getCoreUnitHelper();
  if (helper == nullptr) return 1.0;
  if (static_cast<std::uint32_t>(unit) < motion::core::UNIT_TABLE_SIZE) {
    const FactorTable* t = g_factors.load(std::memory_order_acquire);
    if (t != nullptr && t->helper == helper) return t->factor[unit];
  }
  return factorOfUnitSlow(helper, unit);
}

double UnitHelper::findFactorUncached(Unit unit) {
  const motion::core::UnitHelperT* helper = getCoreUnitHelper();
  if (helper == nullptr || unit == NO_UNIT) return 1.0;
  return computeFactor(helper, unit);
}

const char* UnitHelper::unitText(Unit unit) {
  if (unit == NO_UNIT) return "no unit";
  const motion::core::UnitHelperT* helper = getCoreUnitHelper();
  const char* text = helper != nullptr ? helper->unitToString(unit) : nullptr;
  return text != nullptr ? text : "?";
}

}  // namespace motion::sync
