// The free state's check of a state handed on to a next zone whose limit
// trajectory ends at rest acceleration on that zone's end: the shortest dip
// down to the trajectory's end velocity must end within that zone.

#include "../../src/states/free_hand_over.h"
#include "math_trace_test.h"

using namespace motion::core::ipo;

namespace {

class HandOverDipTest : public MathTraceTest {};

struct DipCase {
  const char* why;
  double vel, acc;         // the state handed on
  double length;           // of the next zone
  double velEnd;           // the next zone's limit trajectory ends there at rest acceleration
  double decMax, jrkDec;   // the next zone's limits
  bool pastZoneEnd;
};

// The deceleration 0.5 let go at 10 over 0.05 s: from 0.1 m/s to 0.0875 m/s
// over 4.7083 mm.
constexpr double kLetGoWay = 0.1 * 0.05 - 0.5 * 0.05 * 0.05 / 2.0 + 10.0 * 0.05 * 0.05 * 0.05 / 6.0;

const DipCase kDipCases[] = {
    {"on the limit trajectory's start", 0.1, -0.5, kLetGoWay, 0.0875, 5.0, 10.0, false},
    {"1e-6 m/s faster than the trajectory's start", 0.1 + 1e-6, -0.5, kLetGoWay, 0.0875, 5.0, 10.0, true},
    {"faster with less deceleration", 0.1005, -0.45, kLetGoWay, 0.0875, 5.0, 10.0, true},
    {"slower than the trajectory's end velocity", 0.08, -0.5, kLetGoWay, 0.0875, 5.0, 10.0, false},
    {"letting go at once already ends below the end velocity", 0.09, -0.5, kLetGoWay, 0.0875, 5.0, 10.0, false},
    {"still accelerating (not judged here)", 0.2, 0.1, kLetGoWay, 0.0875, 5.0, 10.0, false},
    {"a dip that holds the zone's deceleration and ends within it", 0.3, -0.2, 0.1, 0.0, 0.5, 10.0, false},
    {"a dip that holds the zone's deceleration and runs past its end", 0.3, -0.2, 0.05, 0.0, 0.5, 10.0, true},
    // Seeded multi-zone commands: states within the 1 % allowance that no
    // dip takes down in time, by 6e-9 m and 3e-9 m.
    {"a 1.5 mm part ending on 3 mm/s", 0.0054393691739, -0.0079791804946, 0.0014578690362, 0.00304000396887,
     0.020507596743707269, 0.038135732465773155, true},
    {"the same part 1e-8 m longer", 0.0054393691739, -0.0079791804946, 0.0014578790362, 0.00304000396887,
     0.020507596743707269, 0.038135732465773155, false},
    {"an 8.8 mm last part ending at rest", 0.206679328978, -2.90589148158, 0.0087923367781, 0.0,
     3.6517423610756778, 25.861940803880596, true},
    {"the same part 1e-8 m longer", 0.206679328978, -2.90589148158, 0.0087923467781, 0.0, 3.6517423610756778,
     25.861940803880596, false},
};

TEST_F(HandOverDipTest, TheShortestDipToTheNextTrajectorysEndVelocityMustEndWithinTheZone) {
  for (const DipCase& c : kDipCases) {
    ZoneEffLimits next;
    next.velMax = 1.0;
    next.accMax = 5.0;
    next.decMax = c.decMax;
    next.jrkAccMax = 20.0;
    next.jrkDecMax = c.jrkDec;
    next.wayStart = 2.0;
    next.wayEnd = 2.0 + c.length;
    next.dWay = c.length;
    TrajectoryData lt;
    lt.type = PHASE_JRK_POS;
    lt.velEnd = c.velEnd;
    lt.accEnd = 0.0;
    lt.wayStart = next.wayStart;
    lt.wayEnd = next.wayEnd;
    lt.dWay = c.length;
    EXPECT_EQ(dipToNextTrajectoryEndPastZoneEnd(c.vel, c.acc, next, &lt), c.pastZoneEnd) << c.why;
  }
}

TEST_F(HandOverDipTest, ATrajectoryThatDoesNotEndAtRestAccelerationOnTheZoneEndIsNotJudged) {
  ZoneEffLimits next;
  next.decMax = 5.0;
  next.jrkAccMax = next.jrkDecMax = 10.0;
  next.wayStart = 2.0;
  next.wayEnd = 2.0 + kLetGoWay;
  TrajectoryData lt;
  lt.type = PHASE_JRK_POS;
  lt.velEnd = 0.0875;
  lt.accEnd = -0.1;
  lt.wayEnd = next.wayEnd;
  // Far too fast for the zone, but its trajectory still decelerates at the end.
  EXPECT_FALSE(dipToNextTrajectoryEndPastZoneEnd(0.5, -0.5, next, &lt));
  lt.accEnd = 0.0;
  EXPECT_TRUE(dipToNextTrajectoryEndPastZoneEnd(0.5, -0.5, next, &lt));
  lt.wayEnd = next.wayEnd - 1e-3;  // ends inside the zone
  EXPECT_FALSE(dipToNextTrajectoryEndPastZoneEnd(0.5, -0.5, next, &lt));
  EXPECT_FALSE(dipToNextTrajectoryEndPastZoneEnd(0.5, -0.5, next, nullptr));
}

}  // namespace
