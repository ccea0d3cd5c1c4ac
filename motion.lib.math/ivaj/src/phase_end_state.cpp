// Whether an end state of a zone lies above the next zone's limits, and the
// forward walk of one state through a zone.

#include "motion/core/ipo/phase_end_condition.h"

namespace motion::core::ipo {

MotionResult PhaseEndCondition::checkPhaseEndState(const Zone* zone, VATuple t) {
  const Zone* n = nextZone(zone);
  if (n == nullptr) return IVAJ_E_POINTER;
  // Below the lower condition the searches raise the state: not above.
  if (!checkZoneEndVATuple(zone, t)) return PEC_BELOW;
  const MotionResult r = calcFwdCheckIntersection(n, t);
  if (r == PEC_NEG_VEL) return PEC_BELOW;
  return r;
}

MotionResult PhaseEndCondition::forwardThroughZone(const Zone* zone, VATuple& t) {
  if (zone == nullptr) return IVAJ_E_POINTER;
  m_phaseCalc.init(&zone->limits);
  const MotionResult r = calcZoneFwdCheckIntersection(zone, nextZone(zone), t);
  if (r != IVAJ_OK) return r;
  const TrajectoryData& lt = zone->limitTrajectory;
  if (lt.calcState == 1) {
    for (const TrajectoryData& slot : zone->additional.preliminaryLimTraj) {
      if (slot.calcState != 0 && m_phaseCalc.checkTrajIntersection(&slot) == PEC_CROSSES) return PEC_CROSSES;
    }
  } else if (lt.calcState == 2) {
    if (m_phaseCalc.checkTrajIntersection(&lt) == PEC_CROSSES) return PEC_CROSSES;
  } else {
    return PHC_E_NO_LIMIT_TRAJ;
  }
  return IVAJ_OK;
}

}  // namespace motion::core::ipo
