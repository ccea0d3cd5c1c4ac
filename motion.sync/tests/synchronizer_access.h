#pragma once
// The tests' access to a synchronizer's chase state.
#include "job/dynamic_synchronizer.h"

namespace motion::sync::chasing {

struct SynchronizerAccess {
  // A chase in its position phase, for the direction rule alone.
  static void setChasingState(PosDynamicSynchronizerModulo& s, double linTarget, double lastSlavePos, double modulo) {
    s.m_linTarget = linTarget;
    s.m_lastSlavePos = lastSlavePos;
    s.m_modulo = modulo;
    s.m_isModulo = modulo > 1e-10;
    s.m_chasingPos = true;
    s.m_directionApplied = false;
  }
  static double linTarget(const PosDynamicSynchronizerModulo& s) { return s.m_linTarget; }
  static cmd::DynSyncDirection direction(const PosDynamicSynchronizerModulo& s) { return s.m_direction; }
  static bool dirDetermined(const OneStepSynchronizer& s) { return s.m_dirDetermined; }
};

}  // namespace motion::sync::chasing
