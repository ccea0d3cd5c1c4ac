// Four-phase passage of a zone: forward and backward results replayed
// through their phase records.

#include <algorithm>
#include <cfenv>
#include <cmath>
#include <vector>

#include "math_trace_test.h"
#include "motion/core/ipo/phase_calc.h"

using namespace motion::core::ipo;
using M = motion::core::ipo::MathVAJTrajectory;

namespace {

class IvajPhaseCalc : public MathTraceTest {
protected:
  void SetUp() override {
    MathTraceTest::SetUp();
    lim.velMax = 3.0;
    lim.accMax = 4.0;
    lim.decMax = 4.0;
    lim.jrkAccMax = 40.0;
    lim.jrkDecMax = 30.0;
    lim.wayStart = 2.0;
    lim.wayEnd = 3.0;
    lim.dWay = 1.0;
    pc.init(&lim);
  }
  // The phase records form a continuous chain from the zone start.
  void expectChain(const std::vector<TrajectoryData>& ph, double v0, double a0) {
    double v = v0, a = a0, w = lim.wayStart;
    for (const auto& p : ph) {
      EXPECT_NEAR(p.velStart, v, 1e-9);
      EXPECT_NEAR(p.accStart, a, 1e-9);
      EXPECT_NEAR(p.wayStart, w, 1e-12);
      EXPECT_GE(p.velEnd, -1e-9);
      EXPECT_LE(p.velEnd, lim.velMax + 1e-9);
      EXPECT_GE(p.accEnd, -lim.decMax - 1e-9);
      v = p.velEnd;
      a = p.accEnd;
      w = p.wayEnd;
    }
  }
  ZoneEffLimits lim;
  PhaseCalc pc;
};

}  // namespace

TEST_F(IvajPhaseCalc, MaxVelWithoutPositiveAccelerationKeepsTheVelocity) {
  double way = 1, vel = 0;
  pc.calcMaxVel(2.0, -1.0, way, vel);
  EXPECT_EQ(way, 0.0);
  EXPECT_EQ(vel, 2.0);
  pc.calcMaxVel(2.0, 4.0, way, vel);
  EXPECT_NEAR(vel, 2.0 + 4.0 * 0.1 - 40.0 * 0.01 / 2.0, 1e-12);
  EXPECT_GT(way, 0.0);
}

TEST_F(IvajPhaseCalc, ForwardPassageCoversTheZoneOrStops) {
  struct C {
    double v0, a0, aTarget;
  };
  for (const C& c : {C{3.0, 0.0, -2.0}, C{2.5, 2.0, -4.0}, C{3.0, -1.0, -1.0}, C{1.5, 0.0, -4.0}}) {
    pc.init(&lim);
    double vE = 0, aE = c.aTarget;
    const MotionResult r = pc.calc4PhasesForward(c.v0, c.a0, vE, aE, false);
    ASSERT_TRUE(r == 0x120000u || r == 0xF0120102u || r == 0xF0120210u) << std::hex << r;
    if (r == 0xF0120210u) continue;
    std::vector<TrajectoryData> ph;
    ASSERT_EQ(pc.getData(ph), 0x120000u);
    expectChain(ph, c.v0, c.a0);
    ASSERT_FALSE(ph.empty());
    if (vE == 0.0) {
      EXPECT_LE(ph.back().wayEnd, lim.wayEnd + 1e-9);  // stops inside the zone
    } else {
      EXPECT_NEAR(ph.back().wayEnd, lim.wayEnd, 1e-9);
    }
    EXPECT_NEAR(ph.back().velEnd, vE, 1e-9);
    EXPECT_NEAR(ph.back().accEnd, aE, 1e-7);
  }
  // Full stop within the zone.
  double vE = 0, aE = 0;
  ASSERT_EQ(pc.calc4PhasesForward(0.3, 0.0, vE, aE, true), 0x120000u);
  EXPECT_EQ(vE, 0.0);
  EXPECT_EQ(aE, 0.0);
}

TEST_F(IvajPhaseCalc, ForwardPassageWithThePeakKeptWithinTheLimitBrakesWithinIt) {
  // Braking through the zone onto the next zone's deceleration: two peaks
  // fit the way without a hold, one within the limit and a deeper one that
  // brakes almost to rest.
  lim.velMax = 1.2326235;
  lim.accMax = 1.237192;
  lim.decMax = 4.878188;
  lim.jrkAccMax = 26.34538;
  lim.jrkDecMax = 37.5298;
  lim.wayEnd = lim.wayStart + 0.1783016;
  lim.dWay = 0.1783016;
  const double v0 = 1.055805, target = -1.032284;
  {
    pc.init(&lim);
    double vE = 0.0, aE = target;
    ASSERT_EQ(pc.calc4PhasesForward(v0, 0.0, vE, aE, false), 0x120000u);
    std::vector<TrajectoryData> ph;
    ASSERT_EQ(pc.getData(ph), 0x120000u);
    ASSERT_FALSE(ph.empty());
    expectChain(ph, v0, 0.0);
    double deepest = 0.0;
    for (const auto& p : ph) deepest = std::min(deepest, p.accEnd);
    EXPECT_GE(deepest, -lim.decMax * (1.0 + 1e-9));
    EXPECT_NEAR(ph.back().wayEnd, lim.wayEnd, 1e-9);
    EXPECT_NEAR(ph.back().velEnd, vE, 1e-9);
    EXPECT_NEAR(ph.back().accEnd, target, 1e-9);
    EXPECT_GT(vE, 0.4);
  }
  {
    // The three-phase profile the passage is built on, as its steps give
    // it: the first root kept has its peak 27 % beyond the limit.
    double vE = 0.0, t[3] = {0.0, 0.0, 0.0};
    ASSERT_EQ(M::calc3PhJrkAccJrkByWayAndAccEndCond(v0, 0.0, target, lim.dWay, lim.decMax, lim.jrkDecMax, vE, t, true),
              0x120000u);
    EXPECT_LT(-lim.jrkDecMax * t[0], -1.2 * lim.decMax);
  }
}

TEST_F(IvajPhaseCalc, ForwardPassageEnteringWithMoreDecelerationThanTheTarget) {
  // The next zone allows less deceleration than the axis enters with. A zone
  // long enough takes it back within the three phases towards the target; in
  // a short one the two-phase profile is asked for with a deceleration beyond
  // its limit and answers an invalid parameter.
  struct C {
    double dWay;
    MotionResult expected;
  };
  for (const C& c : {C{0.028, 0xF0120007u}, C{0.2, 0x120000u}}) {
    lim.wayEnd = lim.wayStart + c.dWay;
    lim.dWay = c.dWay;
    pc.init(&lim);
    m_trace.clear();
    const double v0 = 1.5, a0 = -3.8, target = -1.2;
    double vE = 0, aE = target;
    const MotionResult r = pc.calc4PhasesForward(v0, a0, vE, aE, false);
    ASSERT_EQ(r, c.expected) << std::hex << r << " dWay " << c.dWay;
    if (ipoFailed(r)) {
      EXPECT_TRUE(m_trace.contains("MathVAJTrajectory. errorCode: 0xf0120007, velStart: 1.5")) << c.dWay;
      EXPECT_TRUE(m_trace.contains("accMax: 1.2")) << c.dWay;
      continue;
    }
    std::vector<TrajectoryData> ph;
    ASSERT_EQ(pc.getData(ph), 0x120000u);
    ASSERT_FALSE(ph.empty());
    expectChain(ph, v0, a0);
    EXPECT_NEAR(ph.back().wayEnd, lim.wayEnd, 1e-9);
    EXPECT_NEAR(ph.back().velEnd, vE, 1e-9);
    EXPECT_NEAR(ph.back().accEnd, target, 1e-7);
    EXPECT_LT(vE, v0);
    EXPECT_GT(vE, 0.0);
  }
}

TEST_F(IvajPhaseCalc, BackwardPassageReachesTheEndState) {
  struct C {
    VATuple end;
    VATuple start;
    bool velConst;
    bool decAcc;
  };
  const C cases[] = {
      {{1.0, 0.0}, {3.0, 0.0}, false, false},
      {{0.5, -2.0}, {3.0, -1.0}, false, false},
      {{1.0, 0.0}, {3.0, 0.0}, true, false},
      {{2.9, 0.0}, {3.0, 0.0}, true, false},
      {{2.0, -3.0}, {3.0, 0.0}, false, true},
  };
  for (const C& c : cases) {
    pc.init(&lim);
    VATuple start = c.start;
    const MotionResult r = pc.calc4PhasesBackward(c.end, start, c.velConst, c.decAcc, 0.0);
    if (ipoFailed(r)) {
      ADD_FAILURE() << std::hex << r << " end " << c.end.vel;
      continue;
    }
    std::vector<TrajectoryData> ph;
    ASSERT_EQ(pc.getData(ph), 0x120000u);
    ASSERT_FALSE(ph.empty());
    expectChain(ph, start.vel, start.acc);
    EXPECT_NEAR(ph.back().wayEnd, lim.wayEnd, 1e-6) << c.end.vel;
    EXPECT_NEAR(ph.back().velEnd, c.end.vel, 1e-6) << c.end.vel;
    EXPECT_NEAR(ph.back().accEnd, c.end.acc, 1e-6) << c.end.vel;
    EXPECT_LE(start.vel, lim.velMax + 1e-9);
  }
}

TEST_F(IvajPhaseCalc, BackwardCruisesWhereTheEndIsTheCruiseVelocity) {
  // An end computed apart from the cruise velocity may come out a rounding
  // above it; braking over the whole zone from above the cruise velocity
  // would answer a start the zone before cannot hand on.
  const double v = 0.85974072112936606;
  for (const double endVel : {v, std::nextafter(v, 2.0 * v), v + 5e-10}) {
    pc.init(&lim);
    VATuple start{v, 0.0};
    ASSERT_EQ(pc.calc4PhasesBackward({endVel, 0.0}, start, true, false, 0.0), 0x120000u) << endVel - v;
    EXPECT_EQ(start.vel, v) << endVel - v;
    EXPECT_EQ(start.acc, 0.0) << endVel - v;
    std::vector<TrajectoryData> ph;
    ASSERT_EQ(pc.getData(ph), 0x120000u);
    ASSERT_FALSE(ph.empty());
    expectChain(ph, v, 0.0);
    EXPECT_NEAR(ph.back().wayEnd, lim.wayEnd, 1e-12) << endVel - v;
    for (const auto& p : ph) EXPECT_NEAR(p.velEnd, v, 1e-9) << endVel - v;
  }
}

// A cruise at standstill cannot fill the rest of the zone: dividing the
// rest by the velocity would give an infinite duration and a raised flag.
// The zone is passed by braking over it instead.
TEST_F(IvajPhaseCalc, BackwardCruiseAtStandstillTakesNoInfiniteTime) {
  VATuple start{0.0, 0.0};
  ASSERT_EQ(pc.calc4PhasesBackward({0.0, 0.0}, start, true, false, 0.0), 0x120000u);
  EXPECT_TRUE(std::isfinite(start.vel));
  EXPECT_GT(start.vel, 0.0);
  std::vector<TrajectoryData> ph;
  ASSERT_EQ(pc.getData(ph), 0x120000u);
  for (const auto& p : ph) EXPECT_TRUE(std::isfinite(p.dT));
  expectChain(ph, start.vel, start.acc);
}

TEST_F(IvajPhaseCalc, BackwardRefusesInvalidStates) {
  VATuple start{1.0, 0.0};
  EXPECT_EQ(pc.calc4PhasesBackward({2.0, 0.0}, start, false, false, 0.0), 0xF0120007u);
  EXPECT_EQ(pc.calc4PhasesBackward({1.0, 0.5}, start, false, false, 0.0), 0xF0120007u);
  VATuple high{3.5, 0.0};
  EXPECT_EQ(pc.calc4PhasesBackward({1.0, 0.0}, high, false, false, 0.0), 0xF0120007u);
}

TEST_F(IvajPhaseCalc, DataOfEmptyOrInvalidPhases) {
  std::vector<TrajectoryData> ph(3);
  EXPECT_EQ(pc.getData(ph), 0x120000u);
  EXPECT_TRUE(ph.empty());
  // A zone end that a phase would overrun stops the list.
  double vE = 0, aE = 0;
  ASSERT_EQ(pc.calcOnePhaseZone(2.0, 0.0, PHASE_VEL_CONST, 2.0, vE, aE, true), 0x120000u);
  ASSERT_EQ(pc.getData(ph), 0x120000u);
  ASSERT_EQ(ph.size(), 1u);
  EXPECT_NEAR(ph[0].wayEnd, lim.wayEnd, 1e-12);
  EXPECT_EQ(ph[0].type, 0u);
}

TEST_F(IvajPhaseCalc, IntersectionWithLimitTrajectory) {
  TrajectoryData lt;
  lt.type = PHASE_VEL_CONST;
  lt.velStart = lt.velEnd = 2.0;
  lt.param = 2.0;
  lt.wayStart = lim.wayStart;
  lt.wayEnd = lim.wayEnd;
  lt.dWay = lim.dWay;
  lt.dT = 0.5;
  lt.calcState = 3;
  EXPECT_EQ(pc.checkTrajIntersection(&lt), 0xF0120211u);
  lt.calcState = 2;
  double vE = 0, aE = 0;
  // Cruising above the limit crosses it.
  ASSERT_EQ(pc.calcOnePhaseZone(2.5, 0.0, PHASE_VEL_CONST, 2.5, vE, aE, false), 0x120000u);
  EXPECT_EQ(pc.checkTrajIntersection(&lt), 0x12000Cu);
  // Braking from below stays below.
  pc.init(&lim);
  vE = 0;
  aE = -2.0;
  ASSERT_FALSE(ipoFailed(pc.calc4PhasesForward(1.9, 0.0, vE, aE, false)));
  EXPECT_NE(pc.checkTrajIntersection(&lt), 0x12000Cu);
}

// The forward checks skip the way to a full stop where the velocity alone
// shows it is longer than twice the zone: that rests on the stop way being
// at least vel^2 / (2 decMax) from any acceleration down to -decMax, and on
// the stop ramp succeeding wherever vel > acc^2 / jrkDecMax. Seeded states
// over several decades of limits, many of them near either bound.
TEST_F(IvajPhaseCalc, FullStopWayIsAtLeastTheVelocityBoundAndFailsOnlyOnLowVelocity) {
  std::uint64_t s = 0x2545F4914F6CDD1Dull;
  auto uniform = [&s]() {
    s ^= s << 13;
    s ^= s >> 7;
    s ^= s << 17;
    return static_cast<double>(s >> 11) * (1.0 / 9007199254740992.0);
  };
  auto decades = [&](double lo, double hi) { return std::pow(10.0, lo + (hi - lo) * uniform()); };
  int succeeded = 0, failed = 0, nearBound = 0;
  for (int k = 0; k < 20000; ++k) {
    ZoneEffLimits l = lim;
    l.decMax = decades(-2.0, 2.0);
    l.accMax = l.decMax * decades(-0.5, 0.5);
    l.jrkAccMax = l.decMax * decades(-1.0, 2.0);
    l.jrkDecMax = l.decMax * decades(-1.0, 2.0);
    PhaseCalc calc;
    calc.init(&l);
    const double acc = -l.decMax + (l.decMax + l.accMax) * uniform();
    const double velLow = acc < 0.0 ? acc * acc / l.jrkDecMax : 0.0;
    // Half of the velocities close around the ramp's bound, half anywhere.
    const double vel = k % 2 == 0 ? velLow * (0.5 + uniform()) + 1e-12 : decades(-4.0, 2.0);
    double way = -1.0;
    const MotionResult r = calc.calcWayToFullStop(vel, acc, way, false);
    if (ipoFailed(r)) {
      ++failed;
      EXPECT_LE(vel, velLow) << "vel " << vel << " acc " << acc << " jrkDec " << l.jrkDecMax;
      continue;
    }
    ++succeeded;
    if (vel > velLow && vel < 1.1 * velLow) ++nearBound;
    EXPECT_GE(way, vel * vel / (2.0 * l.decMax) * (1.0 - 1e-12))
        << "vel " << vel << " acc " << acc << " decMax " << l.decMax << " jrkAcc " << l.jrkAccMax << " jrkDec "
        << l.jrkDecMax;
  }
  // Both outcomes and the states close to the bound were met.
  EXPECT_GT(failed, 100);
  EXPECT_GT(succeeded, 10000);
  EXPECT_GT(nearBound, 100);
}

// The searches pass one zone backward several times with one
// initialisation: each passage describes only its own phases, none left from
// the one before (a cruise left over would put the zone's end beyond it).
TEST_F(IvajPhaseCalc, BackwardPassageAfterAnotherInTheSameZoneKeepsOnlyItsOwnPhases) {
  struct C {
    VATuple end;
    VATuple start;
    bool velConst;
    bool decAcc;
  };
  const C first{{2.9, 0.0}, {3.0, 0.0}, true, false};  // brakes a little, cruises the rest
  const C seconds[] = {{{0.5, -2.0}, {3.0, -1.0}, false, false}, {{2.0, -3.0}, {3.0, 0.0}, false, true}};
  for (const C& c : seconds) {
    pc.init(&lim);
    VATuple fresh = c.start;
    ASSERT_EQ(pc.calc4PhasesBackward(c.end, fresh, c.velConst, c.decAcc, 0.0), 0x120000u);
    std::vector<TrajectoryData> expected;
    ASSERT_EQ(pc.getData(expected), 0x120000u);

    pc.init(&lim);
    VATuple s1 = first.start;
    ASSERT_EQ(pc.calc4PhasesBackward(first.end, s1, first.velConst, first.decAcc, 0.0), 0x120000u);
    std::vector<TrajectoryData> cruise;
    ASSERT_EQ(pc.getData(cruise), 0x120000u);
    ASSERT_EQ(cruise.front().type, static_cast<std::uint32_t>(PHASE_VEL_CONST));
    VATuple again = c.start;
    ASSERT_EQ(pc.calc4PhasesBackward(c.end, again, c.velConst, c.decAcc, 0.0), 0x120000u);
    std::vector<TrajectoryData> ph;
    ASSERT_EQ(pc.getData(ph), 0x120000u);
    ASSERT_EQ(ph.size(), expected.size()) << c.end.vel;
    for (std::size_t i = 0; i < ph.size(); ++i) {
      EXPECT_EQ(ph[i].type, expected[i].type) << i;
      EXPECT_EQ(ph[i].dT, expected[i].dT) << i;
      EXPECT_EQ(ph[i].wayEnd, expected[i].wayEnd) << i;
    }
    EXPECT_NEAR(ph.back().wayEnd, lim.wayEnd, 1e-6);
  }
}

// A passage cut within the jerk phase that builds up the deceleration ends
// there: the phase that would have released it belongs to the stop, not to
// the passage. Near rest that release phase is short enough (below the
// zone end's tolerance of 1e-10) to be taken into the passage's phases,
// where it would end the zone accelerating instead of in the state given out.
TEST_F(IvajPhaseCalc, PassageCutByWayEndsWithTheCutPhase) {
  const double v0 = 1e-7;
  double fullStop = 0.0;
  ASSERT_EQ(pc.calcWayToFullStop(v0, 0.0, fullStop, true), 0x120000u);
  ASSERT_LT(fullStop, 1e-10);
  const double way = 0.5 * fullStop;  // inside the deceleration build-up
  lim.wayEnd = lim.wayStart + way;
  lim.dWay = way;
  pc.init(&lim);
  std::feclearexcept(FE_ALL_EXCEPT);
  double vE = -1.0, aE = 1.0;
  ASSERT_EQ(pc.recalcAllPhasesByWay(v0, 0.0, way, vE, aE), 0x120000u);
  std::vector<TrajectoryData> ph;
  ASSERT_EQ(pc.getData(ph), 0x120000u);
  EXPECT_EQ(std::fetestexcept(FE_DIVBYZERO | FE_INVALID | FE_OVERFLOW), 0);
  EXPECT_LT(aE, 0.0);
  ASSERT_EQ(ph.size(), 1u);
  EXPECT_EQ(ph.back().type, static_cast<std::uint32_t>(PHASE_JRK_CONST));
  EXPECT_NEAR(ph.back().wayEnd, lim.wayEnd, 1e-15);
  EXPECT_NEAR(ph.back().velEnd, vE, 1e-12);
  EXPECT_NEAR(ph.back().accEnd, aE, 1e-12);
}

// The next zone's start is accepted by the forward check up to 1e-7 past
// this zone's deceleration limit; the switch-point passage backward from
// such an end takes it at the limit instead of refusing the whole search.
TEST_F(IvajPhaseCalc, SwitchPointPassageFromAnEndJustPastTheDecelerationLimit) {
  for (const double past : {0.0, 5e-8, 9e-8}) {
    pc.init(&lim);
    const VATuple end{1.0, -(lim.decMax + past)};
    VATuple start{3.0, 0.0};
    ASSERT_EQ(pc.calc4PhasesBackward(end, start, false, false, 2.6), 0x120000u) << past;
    EXPECT_TRUE(std::isfinite(start.vel)) << past;
    EXPECT_TRUE(std::isfinite(start.acc)) << past;
    std::vector<TrajectoryData> ph;
    ASSERT_EQ(pc.getData(ph), 0x120000u) << past;
    ASSERT_FALSE(ph.empty()) << past;
    expectChain(ph, start.vel, start.acc);
    EXPECT_NEAR(ph.back().wayEnd, lim.wayEnd, 1e-9) << past;
    EXPECT_NEAR(ph.back().velEnd, end.vel, 1e-6) << past;
  }
}

// A passage cut at a way beyond the whole stop ends at standstill: its end
// state is (0, 0), not what the caller's variables held before.
TEST_F(IvajPhaseCalc, PassageCutBeyondTheStopEndsAtStandstill) {
  double velEnd = 7.0, accEnd = -7.0;
  ASSERT_EQ(pc.recalcAllPhasesByWay(0.5, 0.0, 10.0, velEnd, accEnd), 0x120000u);
  EXPECT_EQ(velEnd, 0.0);
  EXPECT_EQ(accEnd, 0.0);
}

// Without a jerk limit the acceleration cannot be brought to zero by jerk:
// dividing by it would raise a flag in the cycle. The velocity is kept.
TEST_F(IvajPhaseCalc, MaxVelWithoutJerkLimitRaisesNoFlag) {
  lim.jrkAccMax = 0.0;
  pc.init(&lim);
  double way = 1.0, vel = 0.0;
  pc.calcMaxVel(2.0, 4.0, way, vel);
  EXPECT_EQ(way, 0.0);
  EXPECT_EQ(vel, 2.0);
}

// The decreasing-acceleration case at standstill: no cruise can fill the
// rest of the zone at velocity 0, and dividing by it would raise a flag.
TEST_F(IvajPhaseCalc, DecreasingAccelerationAtStandstillTakesNoInfiniteTime) {
  VATuple start{0.0, 0.0};
  ASSERT_EQ(pc.calc4PhasesBackward({0.0, 0.0}, start, true, true, 0.0), 0x120000u);
  EXPECT_EQ(start.vel, 0.0);
  EXPECT_EQ(start.acc, 0.0);
  std::vector<TrajectoryData> ph;
  ASSERT_EQ(pc.getData(ph), 0x120000u);
  for (const auto& p : ph) EXPECT_TRUE(std::isfinite(p.dT));
}
