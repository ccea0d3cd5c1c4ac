// The free state's check of a state handed on to the next zone whose limit
// trajectory holds or lets go a deceleration: whether even the hardest
// braking within that zone still ends above the trajectory.

#include "../../src/states/free_hand_over.h"
#include "math_trace_test.h"

using namespace motion::core::ipo;

namespace {

class HandOverCheckTest : public MathTraceTest {};

// A limit trajectory over the whole zone that lets a deceleration go at the
// zone's deceleration jerk, from (velStart, accStart) to (velEnd, accEnd).
TrajectoryData letGoOverZone(const ZoneEffLimits& zone, double velStart, double accStart, double velEnd,
                             double accEnd) {
  TrajectoryData lt;
  lt.type = PHASE_JRK_POS;
  lt.velStart = velStart;
  lt.velEnd = velEnd;
  lt.accStart = accStart;
  lt.accEnd = accEnd;
  lt.param = zone.jrkDecMax;
  lt.wayStart = zone.wayStart;
  lt.wayEnd = zone.wayEnd;
  lt.dWay = lt.wayEnd - lt.wayStart;
  return lt;
}

}  // namespace

// A 43.4 mm segment whose trajectory lets 0.0432 m/s^2 of deceleration go to
// 0.0168 (a seeded multi-zone command): its full deceleration of 0.116 m/s^2
// lies so deep that braking to it at 0.053 m/s^3 brings the axis to rest,
// yet the hardest braking that just reaches the zone end (a peak of 0.0315)
// still ends faster than the trajectory.
TEST_F(HandOverCheckTest, HardestBrakingIsFoundWhereTheFullDecelerationWouldBringTheAxisToRest) {
  ZoneEffLimits next;
  next.velMax = 0.11367584075699;
  next.accMax = 0.041826881378455;
  next.decMax = 0.11622041994029;
  next.jrkAccMax = 0.36366520951044;
  next.jrkDecMax = 0.053191878914599;
  next.wayStart = 0.27855233931756;
  next.wayEnd = 0.32196908784933;
  const TrajectoryData lt = letGoOverZone(next, 0.096144867722050, -0.043185770687342, 0.081276171440444, -0.016829230683587);
  struct Row {
    double vel;
    bool above;  // the hardest braking ends at
  };
  const Row rows[] = {
      {0.093992536350625, true},  // 0.08167 m/s
      {0.093, false},             // 0.08048
      {0.0925, false},            // 0.07988
  };
  const double acc = -0.019911469693412;
  for (const Row& r : rows) {
    EXPECT_EQ(brakedStillAboveNextTrajectoryEnd(r.vel, acc, next, lt), r.above) << r.vel;
    EXPECT_EQ(aboveNextFullDecTrajectory(r.vel, acc, next, &lt), r.above) << r.vel;
  }
}

// Three segments after a zone end, of a seeded multi-zone command: a 0.48 mm
// and a 0.39 mm segment of one zone (0.01482 m/s^2, 0.063 m/s^3), then a zone
// whose limit trajectory builds its deceleration at its full jerk from
// 0.010464 m/s at 0.012518 m/s^2.
struct AheadZones {
  ZoneEffLimits next, after, third;
  PhaseEndCond nextPec, afterPec;
  TrajectoryData afterLt, thirdLt;
};

AheadZones aheadZones() {
  AheadZones z;
  z.next.decMax = 0.014823281891902745;
  z.next.jrkDecMax = 0.062989222197224137;
  z.next.wayStart = 2.0290169245754e-02;
  z.next.wayEnd = 2.0774594082639e-02;
  z.after = z.next;
  z.after.wayStart = z.next.wayEnd;
  z.after.wayEnd = 2.1166470550336e-02;
  z.third.decMax = 0.032748540451496312;
  z.third.jrkDecMax = 0.059865734022308416;
  z.third.wayStart = z.after.wayEnd;
  z.third.wayEnd = 2.1540975659634e-02;
  z.nextPec.upperIpoData = {{1.0431006406397e-02, -5.1662076044047e-03, 1},
                            {1.0564273077840e-02, -6.4509791085386e-03, 1},
                            {1.0697539749283e-02, -7.8804504260315e-03, 1},
                            {1.0830806420726e-02, -9.5179194800275e-03, 1},
                            {1.0964073092169e-02, -1.4823281891903e-02, 1}};
  z.afterPec.upperIpoData = {{9.9900137179949e-03, -5.1893271896508e-03, 1},
                             {1.0108441259545e-02, -6.5325059638540e-03, 1},
                             {1.0226868801096e-02, -8.0737899327371e-03, 1},
                             {1.0345296342646e-02, -9.9398481572276e-03, 1},
                             {1.0463723884196e-02, -1.2517846107555e-02, 1}};
  z.afterLt = letGoOverZone(z.after, 1.0964073092169e-02, -1.4823281891903e-02, 1.0463723884196e-02,
                            -1.2517846107555e-02);
  z.thirdLt.type = PHASE_JRK_CONST;
  z.thirdLt.param = -z.third.jrkDecMax;
  z.thirdLt.velStart = 1.0463723884196e-02;
  z.thirdLt.velEnd = 9.9648742308327e-03;
  z.thirdLt.accStart = -1.2517846107555e-02;
  z.thirdLt.accEnd = -1.4711372216866e-02;
  z.thirdLt.wayStart = z.third.wayStart;
  z.thirdLt.wayEnd = z.third.wayEnd;
  z.thirdLt.dWay = z.thirdLt.wayEnd - z.thirdLt.wayStart;
  return z;
}
