// Line against axis-aligned boxes.
#include "motion/core/safe_zones/intersection_aabox.h"

#include <algorithm>
#include <cmath>

namespace motion::core::safe_zones {

// Needs lo <= hi. The fractions in and out are written only for a partial overlap, so the caller
// presets them. Box 2..6 against range 0..10 without tolerance gives in 0.2, out 0.6 and
// OVERLAP_CROSSES.
int IntersectionAABox::checkSingleDimension(double bmin, double bmax, double lo, double hi, double& in, double& out,
                                            double tolerance, bool shrink) noexcept {
  // A shrunk box turns the tolerance negative: the limits become bmin + tolerance and bmax -
  // tolerance, so a slight touch counts as no overlap.
  const double e = shrink ? -tolerance : tolerance;
  if (bmin - e > hi || bmax + e < lo) {
    return OVERLAP_NONE;
  }
  if (bmin - e <= lo && bmax + e >= hi) {
    return OVERLAP_INSIDE;
  }
  // Here the range has a length: a point range is either inside or outside.
  const double len = hi - lo;
  in = std::fmax((bmin - lo) / len, 0.0);
  out = std::fmin((bmax - lo) / len, 1.0);
  if (bmin - e > lo) {
    return bmax + e < hi ? OVERLAP_CROSSES : OVERLAP_ENTERS;
  }
  return bmin > lo ? OVERLAP_ENTERS : OVERLAP_LEAVES;
}

// Clips the line axis by axis; tMin..tMax is the piece still inside after the axes handled so far.
// Line (0,0) to (10,10), box x 2..12 and y -5..6: x enters at 0.2, then y sees only 2..10 and
// leaves at half of it, so tMax = 0.2 + 0.5 * 0.8 = 0.6 and the result is OVERLAP_CROSSES.
int IntersectionAABox::checkLineAndBox(const AABox& box, const Line& line, double& tMin, double& tMax, double tolerance,
                                       bool shrink) noexcept {
  tMin = 0.0;
  tMax = 1.0;
  int result = OVERLAP_INSIDE;
  for (int i = 0; i < kDims; ++i) {
    if (!box.active[i]) continue;
    const double d = line.end[i] - line.start[i];
    const double x0 = line.start[i] + tMin * d;
    const double x1 = line.start[i] + tMax * d;
    const bool decreasing = x1 < x0;
    double in = 0.0, out = 1.0;
    int code = checkSingleDimension(box.min[i], box.max[i], decreasing ? x1 : x0, decreasing ? x0 : x1, in, out,
                                    tolerance, shrink);
    // The ends were swapped to get an ascending range, so code and fractions are mirrored back:
    // entering with in 0.2, out 1 becomes leaving with in 0, out 0.8.
    if (decreasing) {
      if (code == OVERLAP_LEAVES) {
        code = OVERLAP_ENTERS;
      } else if (code == OVERLAP_ENTERS) {
        code = OVERLAP_LEAVES;
      }
      const double in2 = 1.0 - out;
      const double out2 = 1.0 - in;
      in = in2;
      out = out2;
    }
    const double span = tMax - tMin;
    const double mIn = tMin + in * span;
    const double mOut = tMin + out * span;
    switch (code) {
      case OVERLAP_NONE: return OVERLAP_NONE;
      case OVERLAP_CROSSES:
        tMin = std::fmax(tMin, mIn);
        tMax = std::fmin(tMax, mOut);
        result = OVERLAP_CROSSES;
        break;
      case OVERLAP_LEAVES:
        tMax = std::fmin(tMax, mOut);
        // Entering on one axis and leaving on another means the line crosses the box.
        result = (result == OVERLAP_INSIDE || result == OVERLAP_LEAVES) ? OVERLAP_LEAVES : OVERLAP_CROSSES;
        break;
      case OVERLAP_ENTERS:
        tMin = std::fmax(tMin, mIn);
        result = (result == OVERLAP_INSIDE || result == OVERLAP_ENTERS) ? OVERLAP_ENTERS : OVERLAP_CROSSES;
        break;
      default: break;
    }
  }
  return result;
}

bool IntersectionAABox::checkSafeZone(const AABox& box, const Line& line, double tolerance) noexcept {
  double a, b;
  return checkLineAndBox(box, line, a, b, tolerance, true) == OVERLAP_NONE;
}

bool IntersectionAABox::checkExclusiveWorkArea(const AABox& box, const Line& line, double tolerance) noexcept {
  double a, b;
  return checkLineAndBox(box, line, a, b, tolerance, false) == OVERLAP_INSIDE;
}

// Both ends of an axis are computed before either is written, so out may be the same object as
// line.
void IntersectionAABox::getUncoveredLine(const Line& line, const Uncovered& part, Line& out) noexcept {
  for (int i = 0; i < kDims; ++i) {
    const double d = line.end[i] - line.start[i];
    const double s = line.start[i] + part.start * d;
    const double e = line.start[i] + part.end * d;
    out.start[i] = s;
    out.end[i] = e;
  }
}

// The caller fills uncovered with the pieces to test, as fractions of the line, such as {0, 1}.
// Each box cuts away what it covers: 0.2..0.6 leaves {0, 0.2} and {0.6, 1}. True means nothing is
// left; otherwise uncovered holds the rest.
bool IntersectionAABox::checkInclusiveWorkAreas(const std::vector<AABox>& boxes, const Line& line,
                                                std::vector<Uncovered>& uncovered, double tolerance) {
  if (boxes.empty()) {
    return false;
  }
  for (const AABox& box : boxes) {
    std::vector<Uncovered> next;
    next.reserve(uncovered.size() * 2);
    for (const Uncovered& u : uncovered) {
      Line sub;
      getUncoveredLine(line, u, sub);
      double tIn = 0.0, tOut = 1.0;
      const int c = checkLineAndBox(box, sub, tIn, tOut, tolerance, false);
      const double d = u.end - u.start;
      switch (c) {
        case OVERLAP_INSIDE: break;
        case OVERLAP_LEAVES: next.push_back({u.start + d * tOut, u.end}); break;
        case OVERLAP_ENTERS: next.push_back({u.start, u.start + d * tIn}); break;
        case OVERLAP_CROSSES:
          next.push_back({u.start, u.start + d * tIn});
          next.push_back({u.start + d * tOut, u.end});
          break;
        default: next.push_back(u); break;
      }
    }
    uncovered.swap(next);
    if (uncovered.empty()) {
      return true;
    }
  }
  return false;
}

}  // namespace motion::core::safe_zones
