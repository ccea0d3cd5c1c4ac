/*
 * Plane geometry without state: intersects a circle with the X axis or with another circle, and
 * tells which way three points turn. Both intersections report false before they write an output,
 * so the caller's values stay unchanged when there is no solution.
 */
#include "motion/robotics/joint_trafo/joint_trafo_helper.h"

#include <cmath>

namespace motion::robotics::joint_trafo {

bool JointTrafoHelper::intersectionCircleXAxis(Eigen::Vector2d const& center, double radius, OptionalDouble x1,
                                               OptionalDouble x2,
                                               double tol) {
  double const d = std::fma(radius, radius, -center.y() * center.y());
  if (!std::isgreaterequal(d, -tol)) {  // quiet for NaN
    return false;
  }
  // A d in [-tol, 0) is taken as touching: the root becomes 0 and both results coincide. Centre
  // (1, 3) with radius 5 gives d = 16, s = 4, x1 = 5 and x2 = -3.
  double const s = d < 0.0 ? 0.0 : std::sqrt(d);
  if (x1) {
    x1->get() = center.x() + s;
  }
  if (x2) {
    x2->get() = center.x() - s;
  }
  return true;
}

bool JointTrafoHelper::intersectionCircleCircle(Eigen::Vector2d const& center1, double radius1,
                                                Eigen::Vector2d const& center2, double radius2, OptionalVector2d p1,
                                                OptionalVector2d p2, double tol, bool rejectTouching) {
  Eigen::Vector2d const v = center2 - center1;
  double const g = v.norm();
  // Centres nearer than tol count as coincident; a zero tolerance must not
  // let coincident centres reach the division.
  if (std::isgreater(tol, g) || g == 0.0) {
    return false;
  }
  // Distance from center1 to the common chord. Centres 6 apart with radii 5 give a = 3, h2 = 16
  // and h = 4.
  double const a = (g * g + radius1 * radius1 - radius2 * radius2) / (2.0 * g);
  double const h2 = radius1 * radius1 - a * a;
  if (rejectTouching && std::fabs(h2) < tol) {
    return false;
  }
  if (!std::isgreaterequal(h2, -tol)) {
    return false;
  }
  double const h = h2 < tol ? 0.0 : std::sqrt(h2);
  Eigen::Vector2d const u = v / g;
  // u turned a quarter left: p1 lies left of the way from center1 to center2, p2 right of it.
  // Swapping the circles swaps the points.
  Eigen::Vector2d const e(-u.y(), u.x());
  Eigen::Vector2d const foot = center1 + a * u;
  if (p1) {
    p1->get() = foot + h * e;
  }
  if (p2) {
    p2->get() = foot - h * e;
  }
  return true;
}

double JointTrafoHelper::orientationIndicatorCCW(Eigen::Vector2d const& p1, Eigen::Vector2d const& p2,
                                                 Eigen::Vector2d const& p3) {
  Eigen::Vector2d const b = p2 - p1;
  Eigen::Vector2d const c = p3 - p2;
  return b.x() * c.y() - b.y() * c.x();
}

}  // namespace motion::robotics::joint_trafo
