#pragma once
// What the tests read of the zone-based interpolator beyond its interface:
// the actual values, the current zone and the state last started.

#include "motion/core/ipo/ipo_ivaj.h"

namespace motion::core::ipo {

struct IpoIVAJTestAccess {
  static const TrajectoryParam& actual(const IpoIVAJ& ipo) { return ipo.m_actual; }
  static const Zone* currentZone(const IpoIVAJ& ipo) { return ipo.m_currentZone; }
  static TrajtState activeExecState(const IpoIVAJ& ipo) { return ipo.m_common.getActiveExecState(); }
};

}  // namespace motion::core::ipo
