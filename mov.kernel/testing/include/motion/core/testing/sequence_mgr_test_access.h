#pragma once
// For tests: the re-sort that the cycle's determineState runs first, run alone.

#include "motion/core/seq_manager/sequence_manager.h"

namespace motion::core::seq_manager {

struct SequenceMgrTestAccess {
  static MotionResult resortIfRequired(SequenceMgr& seq) { return seq.resortIfRequired(); }
};

}  // namespace motion::core::seq_manager
