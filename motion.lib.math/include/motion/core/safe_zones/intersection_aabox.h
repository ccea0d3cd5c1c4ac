#pragma once
// Straight path segments in up to 16 coordinates against axis-aligned
// boxes (safe zones and work areas), and the braking distance of an axis.

#include <new>
#include <vector>

#include "motion/core/obj_factory.h"

namespace motion::core::safe_zones {

inline constexpr int kDims = 16;

struct AABox {
  double min[kDims] = {};
  double max[kDims] = {};
  bool active[kDims] = {};  // only active coordinates restrict
};

struct Line {
  double start[kDims] = {};
  double end[kDims] = {};
};

struct Uncovered {
  double start = 0.0;  // line parameter in [0, 1]
  double end = 1.0;
};

// Overlap codes of a line and a box.
enum Overlap : int {
  OVERLAP_INSIDE = 0,       // the line lies inside the box
  OVERLAP_LEAVES = 1,       // the box covers the start, the line leaves it
  OVERLAP_ENTERS = 2,       // the line enters and stays inside to its end
  OVERLAP_CROSSES = 3,      // enters and leaves, the inside part in the middle
  OVERLAP_NONE = 4,         // no common point
};

class IntersectionAABox {
public:
  static int checkSingleDimension(double boxMin, double boxMax, double lineLow, double lineHigh, double& in, double& out,
                                  double tolerance, bool shrink) noexcept;
  static int checkLineAndBox(const AABox& box, const Line& line, double& tMin, double& tMax, double tolerance,
                             bool shrink) noexcept;
  static bool checkSafeZone(const AABox& box, const Line& line, double tolerance) noexcept;
  static bool checkExclusiveWorkArea(const AABox& box, const Line& line, double tolerance) noexcept;
  // Builds a new interval list per box (allocates).
  static bool checkInclusiveWorkAreas(const std::vector<AABox>& boxes, const Line& line,
                                      std::vector<Uncovered>& uncovered, double tolerance);
  static void getUncoveredLine(const Line& line, const Uncovered& part, Line& out) noexcept;
};

// Function table of the box checks for libraries that do not link the
// mathematics library.
class IntersectionAABoxT : public IAmCreatable {
public:
  using CheckFct = bool (*)(const AABox&, const Line&, double) noexcept;
  using CheckInclusiveFct = bool (*)(const std::vector<AABox>&, const Line&, std::vector<Uncovered>&, double);
  IAmCreatable* createNew() const override { return new (std::nothrow) IntersectionAABoxT(); }
  const char* getID() const override { return "motion::core::safe_zones::IntersectionAABoxT"; }
  CheckFct m_checkSafeZone = &IntersectionAABox::checkSafeZone;
  CheckFct m_checkExclusiveWorkArea = &IntersectionAABox::checkExclusiveWorkArea;
  CheckInclusiveFct m_checkInclusiveWorkAreas = &IntersectionAABox::checkInclusiveWorkAreas;
};

}  // namespace motion::core::safe_zones

namespace motion::core {

class CollisionAvoidance {
public:
  // Distance to standstill with the sign of v, braking with the
  // deceleration limit dec and (j > 0) the jerk limit j; 0 at rest
  // (|v| < 1e-6), for a deceleration below 1e-6 and for a negative jerk.
  // An acceleration beyond the limit in the direction of motion is ramped
  // down with the jerk; one braking harder than the limit counts as the
  // limit.
  static double getBrakingDistance(double v, double a, double dec, double j) noexcept;
};

}  // namespace motion::core
