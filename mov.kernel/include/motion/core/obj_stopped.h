#pragma once
// Whether an object is at rest for a change of the system's state: an axis
// or a kinematics answers itself; an encoder only measures and always is.

#include "motion/core/i_obj.h"

namespace motion::core {

inline bool objectStopped(IObj& object) {
  if (IObjAxs* axs = object.toIObjAxs(); axs != nullptr) {
    return axs->getAxsCategory() == cfg::ENCODERAXS || axs->axisStopped();
  }
  if (IObjKin* kin = object.toIObjKin(); kin != nullptr) {
    return kin->kinStopped();
  }
  return false;
}

}  // namespace motion::core
