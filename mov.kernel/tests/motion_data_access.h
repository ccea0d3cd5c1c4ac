#pragma once
// For test programs: the data table of a kernel data object, which in the
// product only the kernel component hands out.

#include "motion/core/bundle_if/motion_data.h"

namespace motion::core::test_access {

struct MotionDataTable : MotionData {
  static MotionDataIfT* of(MotionData& data) { return (data.*(&MotionDataTable::getMotionDataIf))(); }
};

inline MotionDataIfT* motionDataIf(MotionData& data) { return MotionDataTable::of(data); }

}  // namespace motion::core::test_access
