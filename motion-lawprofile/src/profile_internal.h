#pragma once
// Helpers shared by the profile's translation units.
#include <cmath>

#include "motion/flexprofile/fml_profile.h"

namespace motion::flexprofile::detail {

inline constexpr uint32_t kNoSegment = 0xFFFFFFFFu;

// Real units to ten-thousandths, integral part kept in a double.
inline double toD(double v) { return std::trunc(v * 10000.0); }

inline uint32_t idWord(FML_SegmentID id) {
  return static_cast<uint32_t>(id.uGroup) | (static_cast<uint32_t>(id.uSegment) << 16);
}
inline FML_SegmentID idOf(uint32_t word) {
  return FML_SegmentID{static_cast<uint16_t>(word & 0xFFFFu), static_cast<uint16_t>(word >> 16)};
}
inline bool isNone(FML_SegmentID id) { return id.uGroup == 0xFFFFu && id.uSegment == 0xFFFFu; }

// Floating remainder into [0, m); one step, so a far jump costs no loop.
inline double wrapInto(double x, double m) {
  if (!(m > 0.0) || !std::isfinite(x) || (x >= 0.0 && x < m)) {
    return x;
  }
  double r = std::fmod(x, m);
  if (r < 0.0) {
    r += m;
  }
  return r >= m ? 0.0 : r;
}

// Distance into (-m/2, m/2).
inline double wrapHalf(double d, double m) {
  if (!(m > 0.0) || !std::isfinite(d)) {
    return d;
  }
  const double h = m * 0.5;
  if (d < h && d > -h) {
    return d;
  }
  double r = std::fmod(d, m);
  if (r >= h) {
    r -= m;
  } else if (r <= -h) {
    r += m;
  }
  return r;
}

}  // namespace motion::flexprofile::detail
