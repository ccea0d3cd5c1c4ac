/*
 * Checks braking distances against worked numbers and checks how a straight line lies to an
 * axis-aligned box. Small helpers build lines and boxes in the first two coordinates, and the
 * tests pass them to the intersection functions. The basic check yields an overlap code and the
 * part inside as fractions of the line from 0 to 1; the zone and area checks answer yes or no, and
 * the inclusive one also rewrites a list of uncovered parts.
 */
#include <cmath>

#include "math_trace_test.h"
#include "motion/core/safe_zones/intersection_aabox.h"

using namespace motion::core::safe_zones;
using motion::core::CollisionAvoidance;

namespace {
class SafeZoneTest : public MathTraceTest {};

// Takes both coordinates of the start, then both of the end. Coordinates past the second are not
// set here.
Line line2(double x0, double y0, double x1, double y1) {
  Line l;
  l.start[0] = x0;
  l.start[1] = y0;
  l.end[0] = x1;
  l.end[1] = y1;
  return l;
}
// Unlike line2, the arguments go by coordinate: both x bounds, then both y bounds. Swapping the
// middle two gives a different box without a compile error.
AABox box2(double x0, double x1, double y0, double y1, bool yActive = true) {
  AABox b;
  b.min[0] = x0;
  b.max[0] = x1;
  b.min[1] = y0;
  b.max[1] = y1;
  b.active[0] = true;
  b.active[1] = yActive;
  return b;
}
}  // namespace

TEST_F(SafeZoneTest, BrakingDistanceReferences) {
  struct Case {
    double v, a, dec, j, expected;
  };
  // The full stop also ramps the deceleration back to 0, so 2, 0, 1, 1 gives v*v/(2*dec) +
  // v*dec/(2*jerk) = 2 + 1 = 3. At 0.3 the limit is not reached: the peak is sqrt(0.3) and the way
  // 0.3*sqrt(0.3). A jerk of 0 means no ramps, leaving 2; a tiny speed, a deceleration near 0 or a
  // negative jerk gives 0.
  const Case cases[] = {{2, 0, 1, 1, 3.0},
                        {10, 0, 2, 4, 27.5},
                        {1, 0.5, 1, 1, 1.7369791666666665},
                        {0.3, 0, 1, 1, 0.1643167672515498},
                        {0.5, -1, 1, 1, 1.0 / 6.0},
                        {-2, 0, 1, 1, -3.0},
                        {2, 0, 1, 0, 2.0},
                        {5e-7, 0, 1, 1, 0.0},
                        {2, 0, 1, -1, 0.0},
                        {2, 0, 1e-7, 1, 0.0},
                        {-2, 0, 0, 1, 0.0}};
  for (const Case& c : cases) {
    EXPECT_NEAR(CollisionAvoidance::getBrakingDistance(c.v, c.a, c.dec, c.j), c.expected, 1e-12) << c.v << " " << c.a;
  }
}

TEST_F(SafeZoneTest, BrakingDistanceBeyondLimitIsClamped) {
  // v = 1, a = -3 with dec 1: the closed form alone gives -13.875; the
  // acceleration is clamped to -1 first.
  const double d = CollisionAvoidance::getBrakingDistance(1, -3, 1, 1);
  // The tolerance of 0 demands the very same result as for a start at the limit.
  EXPECT_NEAR(d, CollisionAvoidance::getBrakingDistance(1, -1, 1, 1), 0.0);
  EXPECT_GT(d, 0.0);
}

TEST_F(SafeZoneTest, BrakingDistanceWithAccelerationBeyondLimitRampsItDown) {
  // v = 1, a = 3, dec 1, jerk 1: 3 s to bring the acceleration to 0 (way 12,
  // velocity 5.5), then a stop from 5.5 with dec 1 and jerk 1 (way 17.875).
  EXPECT_NEAR(CollisionAvoidance::getBrakingDistance(1, 3, 1, 1), 29.875, 1e-12);
  EXPECT_NEAR(CollisionAvoidance::getBrakingDistance(-1, -3, 1, 1), -29.875, 1e-12);
  // Clamping a speeding-up acceleration to the limit would give only about 3.208 and understate
  // the way.
  EXPECT_GT(CollisionAvoidance::getBrakingDistance(1, 3, 1, 1), CollisionAvoidance::getBrakingDistance(1, 1, 1, 1));
}

TEST_F(SafeZoneTest, LineCrossingBoxIsDetected) {
  const Line l = line2(0, 0, 10, 0);
  const AABox b = box2(4, 6, -1, 1);
  double tMin, tMax;
  EXPECT_EQ(IntersectionAABox::checkLineAndBox(b, l, tMin, tMax, 0.0, false), OVERLAP_CROSSES);
  EXPECT_NEAR(tMin, 0.4, 1e-12);
  EXPECT_NEAR(tMax, 0.6, 1e-12);
  // A line that crosses is neither wholly outside nor wholly inside, so both checks refuse it.
  EXPECT_FALSE(IntersectionAABox::checkSafeZone(b, l, 0.0));
  EXPECT_FALSE(IntersectionAABox::checkExclusiveWorkArea(b, l, 0.0));
}

TEST_F(SafeZoneTest, InactiveCoordinateDoesNotRestrict) {
  const Line l = line2(5, 100, 5, 200);
  // With y switched off, only x = 5 between 4 and 6 counts, though y runs from 100 to 200.
  const AABox b = box2(4, 6, -1, 1, false);
  double tMin, tMax;
  EXPECT_EQ(IntersectionAABox::checkLineAndBox(b, l, tMin, tMax, 0.0, false), OVERLAP_INSIDE);
  EXPECT_TRUE(IntersectionAABox::checkExclusiveWorkArea(b, l, 0.0));
}

TEST_F(SafeZoneTest, InclusiveAreasCoverLine) {
  const Line l = line2(0, 0, 10, 0);
  std::vector<AABox> boxes{box2(0, 6, -1, 1), box2(5, 10, -1, 1)};
  // The list is input and output: it starts as the whole line, and each box takes away what it
  // covers. The first box leaves 0.6 to 1, which the second then covers from 0.5 on.
  std::vector<Uncovered> unc{{0.0, 1.0}};
  EXPECT_TRUE(IntersectionAABox::checkInclusiveWorkAreas(boxes, l, unc, 0.0));
  EXPECT_TRUE(unc.empty());
  std::vector<AABox> first{box2(0, 6, -1, 1)};
  std::vector<Uncovered> unc2{{0.0, 1.0}};
  EXPECT_FALSE(IntersectionAABox::checkInclusiveWorkAreas(first, l, unc2, 0.0));
  ASSERT_EQ(unc2.size(), 1u);
  EXPECT_NEAR(unc2[0].start, 0.6, 1e-12);
  EXPECT_NEAR(unc2[0].end, 1.0, 1e-12);
}

// A line that runs against the coordinate's direction meets the box's ends
// in the other order: entering and leaving change places, and the part
// inside is measured from the line's start.
TEST_F(SafeZoneTest, LineRunningBackwardsMeetsTheBoxFromItsOtherEnd) {
  struct Case {
    double x0, x1, bMin, bMax;
    int code;
    double tMin, tMax;
  };
  const Case cases[] = {
      {0, 10, 2, 5, OVERLAP_CROSSES, 0.2, 0.5},  {10, 0, 2, 5, OVERLAP_CROSSES, 0.5, 0.8},
      {0, 10, -1, 3, OVERLAP_LEAVES, 0.0, 0.3},  {10, 0, -1, 3, OVERLAP_ENTERS, 0.7, 1.0},
      {0, 10, 7, 12, OVERLAP_ENTERS, 0.7, 1.0},  {10, 0, 7, 12, OVERLAP_LEAVES, 0.0, 0.3},
      {10, 0, 11, 12, OVERLAP_NONE, 0.0, 1.0},   {10, 0, -1, 11, OVERLAP_INSIDE, 0.0, 1.0},
  };
  for (const Case& c : cases) {
    const Line l = line2(c.x0, 0, c.x1, 0);
    const AABox b = box2(c.bMin, c.bMax, -1, 1);
    // Starting at -1, outside 0 to 1, makes a result that was not written fail the comparison.
    double tMin = -1, tMax = -1;
    EXPECT_EQ(IntersectionAABox::checkLineAndBox(b, l, tMin, tMax, 0.0, false), c.code) << c.x0 << " " << c.bMin;
    if (c.code == OVERLAP_NONE) continue;
    EXPECT_NEAR(tMin, c.tMin, 1e-12) << c.x0 << " " << c.bMin;
    EXPECT_NEAR(tMax, c.tMax, 1e-12) << c.x0 << " " << c.bMin;
  }
  // Two coordinates narrow the part inside one after the other.
  const Line diag = line2(10, 0, 0, 10);
  double tMin = 0, tMax = 0;
  // Here x = 10 - 10t lies in 2 to 8 for t from 0.2 to 0.8, and y = 10t reaches 4 at t = 0.4, so
  // 0.4 to 0.8 remains.
  EXPECT_EQ(IntersectionAABox::checkLineAndBox(box2(2, 8, 4, 20), diag, tMin, tMax, 0.0, false), OVERLAP_CROSSES);
  EXPECT_NEAR(tMin, 0.4, 1e-12);
  EXPECT_NEAR(tMax, 0.8, 1e-12);
}

// The tolerance shrinks a safe zone and enlarges an exclusive work area.
TEST_F(SafeZoneTest, ToleranceShrinksSafeZonesAndEnlargesWorkAreas) {
  const AABox b = box2(4, 6, -1, 1);
  struct Case {
    double x0, x1, tolerance;
    bool safe, exclusive;
  };
  // With tolerance 0.1 the safe zone begins at 4.1, so a line ending at 4.05 passes and one ending
  // at 4.2 does not. The work area grows to 3.9 to 6.1 and holds 3.95 to 6.05 in either direction;
  // 0.01 is too little for that.
  const Case cases[] = {
      {0, 3.95, 0.0, true, false},  {0, 4.05, 0.0, false, false}, {0, 4.05, 0.1, true, false},
      {0, 4.2, 0.1, false, false},  {3.95, 6.05, 0.1, false, true}, {3.95, 6.05, 0.01, false, false},
      {6.05, 3.95, 0.1, false, true}, {4.5, 5.5, 0.0, false, true},
  };
  for (const Case& c : cases) {
    const Line l = line2(c.x0, 0, c.x1, 0);
    EXPECT_EQ(IntersectionAABox::checkSafeZone(b, l, c.tolerance), c.safe) << c.x0 << "-" << c.x1 << " " << c.tolerance;
    EXPECT_EQ(IntersectionAABox::checkExclusiveWorkArea(b, l, c.tolerance), c.exclusive)
        << c.x0 << "-" << c.x1 << " " << c.tolerance;
  }
}
