#pragma once
// What the tests reach of the preparation beyond its interface: the steps
// that keep the plan within its limits, switched off to show what each
// prevents, and the single zone-end test the upper curve is fitted with.

#include <cstdint>

#include "motion/core/ipo/phase_end_condition.h"
#include "motion/core/ipo/phase_preparation.h"

namespace motion::core::ipo {

struct PhasePreparationTestAccess {
  static void setFitUpperCurve(PhasePreparation& p, bool on) { p.setFitUpperCurve(on); }
  static void setLimitGuards(PhasePreparation& p, std::uint32_t guards) { p.setLimitGuards(guards); }
  static MotionResult checkPhaseEndState(PhaseEndCondition& pec, const Zone* zone, VATuple t) {
    return pec.checkPhaseEndState(zone, t);
  }
  static MotionResult forwardThroughZone(PhaseEndCondition& pec, const Zone* zone, VATuple& t) {
    return pec.forwardThroughZone(zone, t);
  }
};

}  // namespace motion::core::ipo
