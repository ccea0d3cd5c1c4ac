#pragma once
// What the tests read of the zone-based interpolator beyond its interface:
// the actual values, the current zone and the state last started.

#include "motion/core/ipo/ipo_ivaj.h"

namespace motion::core::ipo {

struct IpoIVAJTestAccess {
  static const TrajectoryParam& actual(const IpoIVAJ& ipo) { return ipo.m_actual; }
  static const Zone* currentZone(const IpoIVAJ& ipo) { return ipo.m_currentZone; }
  static bool recalculation(const IpoIVAJ& ipo) { return ipo.m_recalculation; }
  static TrajtState activeExecState(const IpoIVAJ& ipo) { return ipo.m_common.getActiveExecState(); }
};

}  // namespace motion::core::ipo

#include "motion/core/ipo/state_ivaj_brake.h"
#include "motion/core/ipo/state_ivaj_free.h"
#include "motion/core/ipo/state_ivaj_limit.h"

namespace motion::core::ipo {

// The brake state's emergency trajectory, the limit state's time in its
// phase and the free state's ramp.
struct StateIVAJTestAccess {
  static const TrajectoryData* trajectory(const StateIVAJBrake& s) { return s.m_trajectory; }
  static bool holdsStandstill(const StateIVAJBrake& s) { return s.m_holdStandstill; }
  static double timeInPhase(const StateIVAJLimit& s) { return s.m_timeInPhase; }
  static TrajectoryData& limitPhase(StateIVAJLimit& s) { return s.m_rampData; }
  static const TrajectoryData* rampData(const StateIVAJFree& s) { return s.m_rampData; }
  static StateIVAJFree::IterationData* iterationData(StateIVAJFree& s) { return s.m_iterationData; }
  static TrajectoryParam& startCond(StateIVAJFree& s) { return s.m_startCond; }
  static TrajectoryParam& actual(StateIVAJFree& s) { return s.m_actual; }
  static const TrajectoryData* imdRamp(const StateIVAJFree& s) { return s.m_imdRamp; }
};

}  // namespace motion::core::ipo

#include "prep_test_access.h"
