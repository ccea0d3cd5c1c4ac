#pragma once
// Phase end conditions of a zone: the lower conditions (minimum velocity
// at maximum deceleration), the zone-end admissibility of a state, and the
// search of admissible end states against the limit trajectories of the
// following zones.

#include "motion/core/ipo/brake_ramp.h"
#include "motion/core/ipo/ivaj_zone.h"
#include "motion/core/ipo/phase_calc.h"

namespace motion::core::ipo {

inline constexpr MotionResult PEC_FULL_STOP = 0x00120001u;
inline constexpr MotionResult PEC_CROSSES = 0x0012000Cu;
inline constexpr MotionResult PEC_BELOW = 0x0012000Du;
inline constexpr MotionResult PEC_NEG_VEL = 0x0012000Eu;
inline constexpr MotionResult PEC_E_INVALID_WAY = 0xF0120209u;
inline constexpr MotionResult PEC_E_NO_SOLUTION = 0xF012020Eu;

class PhaseEndCondition {
public:
  virtual ~PhaseEndCondition() = default;

  MotionResult init(IZoneManager* zoneManager) noexcept {
    m_zoneManager = zoneManager;
    return IVAJ_OK;
  }

  bool checkZoneEndVATuple(const Zone* zone, VATuple t);
  MotionResult calcZoneToReachPhaseEndCondition(const Zone* zone, VATuple start, double way, VATuple& result,
                                                TrajectoryData* phases);
  MotionResult calcPhaseEndIpoData(const Zone* zone, PhaseEndIpoData& list, PhaseEnd first, PhaseEnd second,
                                   LowerPhaseEndCondType type);
  MotionResult calcLowerPhEndCond(Zone* zone, double velStartMax, double accStartMax, LowerPhaseEndCondType type);

  MotionResult calcZoneFwdCheckIntersection(const Zone* zone, const Zone* next, VATuple& t);
  MotionResult calcFwdCheckIntersection(const Zone* zone, VATuple t);
  MotionResult calcPhaseEndCondFixAcc(const Zone* zone, const Zone* startZone, VATuple& t);
  MotionResult calcPhaseEndCondFixVel(const Zone* zone, const Zone* startZone, VATuple& t);
  MotionResult calcPhaseEndCond(const Zone* zone, VATuple& t, bool fixAcc);


private:
  friend class PhasePreparation;
  friend struct PhasePreparationTestAccess;
  // One test of a zone-end state as the searches above judge it: PEC_CROSSES
  // where it lies above the admissible states, PEC_BELOW otherwise.
  [[gnu::visibility("hidden")]] MotionResult checkPhaseEndState(const Zone* zone, VATuple t);
  // The forward profile of the checks through this one zone from t at its
  // start: IVAJ_OK with t its state at the zone end where it passes the
  // zone below its limit trajectory, else the check's result.
  [[gnu::visibility("hidden")]] MotionResult forwardThroughZone(const Zone* zone, VATuple& t);

  const Zone* nextZone(const Zone* zone) const {
    return (m_zoneManager != nullptr && zone != nullptr) ? m_zoneManager->getNextZone(zone) : nullptr;
  }

  IZoneManager* m_zoneManager = nullptr;
  PhaseCalc m_phaseCalc;
  BrakeRamp m_brakeRamp;
};

}  // namespace motion::core::ipo
