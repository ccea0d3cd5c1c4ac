#pragma once
// Small helpers the axis interpolation jobs share.

#include "motion/core/cmd/i_cmd.h"
#include "motion/core/i_obj.h"
#include "motion/core/job/job_data_tags.h"
#include "motion/core/job/job_env.h"

namespace motion::core::ipo::detail {

inline IObj* cycleOf(const NamedType<IObj*, IObjPtr___t>* obj) {
  return obj != nullptr ? obj->get() : nullptr;
}

inline bool isRecursiveCall(const NamedType<cmd::ICmd*, ICmdPtr___t>* command) {
  const cmd::ICmd* run = command != nullptr ? command->get() : nullptr;
  return run != nullptr && run->isRecursiveCall();
}

// All attempted; the first failure is the result.
inline MotionResult firstFailure(std::initializer_list<MotionResult> results) {
  for (MotionResult r : results) {
    if (isMotionFailure(r)) {
      return r;
    }
  }
  return 0;
}

}  // namespace motion::core::ipo::detail
