#pragma once
// What the tests reach of the end condition search beyond its interface:
// the single zone-end test and the profile through one zone.

#include <cstdint>

#include "motion/core/ipo/phase_end_condition.h"
#include "motion/core/ipo/phase_preparation.h"

namespace motion::core::ipo {

struct PhasePreparationTestAccess {
  static MotionResult checkPhaseEndState(PhaseEndCondition& pec, const Zone* zone, VATuple t) {
    return pec.checkPhaseEndState(zone, t);
  }
  static MotionResult forwardThroughZone(PhaseEndCondition& pec, const Zone* zone, VATuple& t) {
    return pec.forwardThroughZone(zone, t);
  }
};

}  // namespace motion::core::ipo
