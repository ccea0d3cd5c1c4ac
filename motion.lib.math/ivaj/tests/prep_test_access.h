#pragma once
// What the tests reach of the preparation beyond its interface:
// the single zone-end test, the profile through one zone, the writing of
// preliminary data and the upper curve's list steps.

#include <cstdint>
#include <vector>

#include "motion/core/ipo/phase_end_condition.h"
#include "motion/core/ipo/phase_preparation.h"

namespace motion::core::ipo {

struct PhasePreparationTestAccess {
  static MotionResult checkPhaseEndState(PhaseEndCondition& pec, const Zone* zone, VATuple t) {
    return pec.checkPhaseEndState(zone, t);
  }
  static bool writePreliminaryData(PhasePreparation& prep, Zone* zone, const std::vector<TrajectoryData>& phases,
                                   std::size_t p) {
    return prep.writePreliminaryData(zone, phases, p);
  }
  static MotionResult forwardThroughZone(PhaseEndCondition& pec, const Zone* zone, VATuple& t) {
    return pec.forwardThroughZone(zone, t);
  }
  static void determineEnvelope(PhaseEndIpoData& curve) {
    PhasePreparation::determinePhaseEndCondListEnvelopeType(curve);
  }
  static bool addToList(PhaseEndIpoData& curve, const PhaseEnd& point, const PhaseEnd* next) {
    return PhasePreparation::addPhaseEndConditionToList(curve, point, next);
  }
};

}  // namespace motion::core::ipo
