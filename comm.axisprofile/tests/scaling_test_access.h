#pragma once
// The scaling's conversions into drive counts, which the tests check over
// their edge values.

#include <cstdint>

#include "comm/axisprofile/scaling.h"

namespace comm::axisprofile {

struct ScalingTestAccess {
  static int32_t toRaw(double product) { return Scaling::toRaw(product); }
  static int32_t toPositionRaw(double product) { return Scaling::toPositionRaw(product); }
};

}  // namespace comm::axisprofile
