#pragma once
// The 2D circle's steps, run by the tests and benchmarks without a command
// around it; the class names this struct as a friend, nothing of it is in
// the library.

#include <cstdint>
#include <utility>
#include <vector>

#include "motion/core/job/geometry/geo_circular.h"

namespace motion::core::job {

struct CircleTestAccess {
  template <class... A>
  static JobResult initHelicalData(JobObjGeo2dCircularPos& c, A&&... a) {
    return c.initHelicalData(std::forward<A>(a)...);
  }
  static JobResult initHelicalDataJob(JobObjGeo2dCircularPos& c) { return c.initHelicalDataJob(); }
  static void setPlaneCoordIdx(JobObjGeo2dCircularPos& c, std::uint8_t u, std::uint8_t v, std::uint8_t w) {
    c.setPlaneCoordIdx(u, v, w);
  }
  static JobResult calcLinesForSafeZones(JobObjGeo2dCircularPos& c, std::vector<ChordLine>& lines, CircleDiag& diag) {
    return c.calcLinesForSafeZones(lines, diag);
  }
};

}  // namespace motion::core::job
