#pragma once
// The kernel's helper tables the frame holds as the object factory's
// instances, typed as the library uses them; null when not set.

#include "motion/core/modulo/modulo.h"
#include "motion/core/unit_helper.h"
#include "motion/sync/frame.h"

namespace motion::sync {

inline const motion::core::UnitHelperT* unitHelperTable() {
  return static_cast<const motion::core::UnitHelperT*>(Frame::getInstance().getUnitHelper());
}

inline const motion::core::modulo::ModuloT* moduloTable() {
  return static_cast<const motion::core::modulo::ModuloT*>(Frame::getInstance().getModulo());
}

}  // namespace motion::sync
