// Brake ramp search over following zones, negative velocity check and the
// braking level.

#include <cmath>
#include <limits>

#include "fake_zone_manager.h"
#include "math_trace_test.h"
#include "motion/core/ipo/brake_ramp.h"

using namespace motion::core::ipo;
using ivaj_test::FakeZoneManager;
using ivaj_test::ZoneLimitSet;

namespace {

class IvajBrakeRamp : public MathTraceTest {
protected:
  // Checks the ramp on a fine grid against every zone's braking limits and
  // that it ends at standstill.
  void expectRampWithinLimits(const BrakeRamp& ramp, FakeZoneManager& mgr, LowerPhaseEndCondType type) {
    const auto& ph = ramp.getAllPhases();
    ASSERT_FALSE(ph.empty());
    for (const TrajectoryData& p : ph) {
      // One jerk phase per zone, stored as kind 2 whatever the jerk's sign.
      EXPECT_EQ(p.type, static_cast<std::uint32_t>(PHASE_JRK_CONST));
      for (int k = 0; k <= 200; ++k) {
        const double t = p.dT * k / 200.0;
        double s, v, a, j;
        MathVAJTrajectory::calcPhaseByTime(p, t, &s, &v, &a, &j);
        const double way = p.wayStart + s;
        const Zone* z = nullptr;
        for (const Zone* cp : mgr.zones()) {
          const Zone& c = *cp;
          if (way >= c.limits.wayStart - 1e-9 && way <= c.limits.wayEnd + 1e-9) {
            z = &c;
            if (way < c.limits.wayEnd - 1e-9) break;
          }
        }
        ASSERT_NE(z, nullptr) << way;
        const double dec = type == LOWER_PH_END_COMMANDED ? z->limits.decMax
                           : type == LOWER_PH_END_REDUCED ? z->limits.decRedu
                                                          : z->limits.decCfg;
        EXPECT_LE(v, z->limits.velMax + 1e-7) << "way " << way;
        EXPECT_GE(v, -1e-7) << "way " << way;
        EXPECT_LE(-a, dec + 1e-7) << "way " << way;
      }
    }
    EXPECT_NEAR(ph.back().velEnd, 0.0, 1e-6);
    EXPECT_NEAR(ph.back().accEnd, 0.0, 1e-6);
  }
};

}  // namespace

TEST_F(IvajBrakeRamp, InitWithoutNextZoneOrManagerIsRefused) {
  FakeZoneManager mgr;
  Zone& z = mgr.addZone({1.0, 2.0});
  BrakeRamp ramp;
  EXPECT_EQ(ramp.init(&mgr, &z, LOWER_PH_END_COMMANDED), 0xF0120001u);
  m_trace.clear();
  EXPECT_EQ(ramp.init(nullptr, &z, LOWER_PH_END_COMMANDED), 0xF0120003u);
  EXPECT_EQ(ramp.init(&mgr, nullptr, LOWER_PH_END_COMMANDED), 0xF0120003u);
  EXPECT_TRUE(m_trace.records().empty());
  double v = 1.0, a = -1.0;
  EXPECT_EQ(ramp.calcVelAccStart(v, a), 0xF0120001u);
}

TEST_F(IvajBrakeRamp, SingleJerkPhaseAnswersAtOnceWithAccelerationUnchanged) {
  FakeZoneManager mgr;
  Zone& z0 = mgr.addZone({1.0, 10.0});
  mgr.addZone({10.0, 10.0});
  BrakeRamp ramp;
  ASSERT_EQ(ramp.init(&mgr, &z0, LOWER_PH_END_COMMANDED), 0x120000u);
  double v = 5.0, a = -2.0;  // the phase from -2 to 0 needs only 0.04 m/s
  ASSERT_EQ(ramp.calcVelAccStart(v, a), 0x120000u);
  EXPECT_EQ(a, -2.0);
  EXPECT_NEAR(v, 2.0 * 2.0 / (2.0 * 50.0), 1e-12);
  expectRampWithinLimits(ramp, mgr, LOWER_PH_END_COMMANDED);
}

// A second search on one init answers its own ramp alone: the single jerk
// phase of the first search is not kept in front of it.
TEST_F(IvajBrakeRamp, SecondSearchOnOneInitKeepsNoPhaseOfTheFirst) {
  FakeZoneManager mgr;
  Zone& z0 = mgr.addZone({1.0, 10.0});
  mgr.addZone({10.0, 10.0});
  BrakeRamp ramp;
  ASSERT_EQ(ramp.init(&mgr, &z0, LOWER_PH_END_COMMANDED), 0x120000u);
  double v = 5.0, a = -2.0;
  ASSERT_EQ(ramp.calcVelAccStart(v, a), 0x120000u);
  ASSERT_EQ(ramp.getAllPhases().size(), 1u);
  v = 5.0;
  a = -1.0;
  ASSERT_EQ(ramp.calcVelAccStart(v, a), 0x120000u);
  ASSERT_EQ(ramp.getAllPhases().size(), 1u);
  EXPECT_EQ(ramp.getAllPhases().front().accStart, -1.0);
  EXPECT_NEAR(ramp.getAllPhases().front().velStart, v, 1e-12);
  expectRampWithinLimits(ramp, mgr, LOWER_PH_END_COMMANDED);
}

TEST_F(IvajBrakeRamp, BisectionFindsRampsWithinEveryZoneLimit) {
  struct Case {
    std::vector<ZoneLimitSet> zones;
    double vel, acc;
    LowerPhaseEndCondType type;
  };
  const Case cases[] = {
      {{{0.5, 3.0}, {0.002, 3.0}, {0.002, 0.2}, {0.005, 0.15}, {1.0, 0.1}}, 0.2, -5.0, LOWER_PH_END_COMMANDED},
      {{{0.5, 3.0}, {0.001, 3.0, 5, 3.0, 50, 20}, {0.001, 3.0, 5, 2.0, 50, 10}, {2.0, 3.0, 5, 2.0, 50, 5}}, 0.1,
       -3.0, LOWER_PH_END_COMMANDED},
      {{{0.5, 3.0}, {0.003, 2.0}, {0.003, 1.0}, {0.5, 1.0}}, 0.3, -10.0, LOWER_PH_END_CFG},
      {{{0.5, 3.0}, {0.0005, 2.5}, {0.0005, 2.5, 5, 5, 50, 10}, {0.5, 1.5, 5, 5, 50, 5}}, 0.05, -7.5,
       LOWER_PH_END_REDUCED},
      {{{0.5, 3.0}, {0.0001, 3.0}, {0.0001, 3.0}, {0.0001, 3.0}, {0.0001, 3.0}, {0.0001, 3.0}, {1.0, 3.0}}, 0.01,
       -5.0, LOWER_PH_END_COMMANDED},
  };
  for (const Case& c : cases) {
    FakeZoneManager mgr;
    for (const auto& s : c.zones) mgr.addZone(s);
    BrakeRamp ramp;
    ASSERT_EQ(ramp.init(&mgr, &mgr.zone(0), c.type), 0x120000u);
    double v = c.vel, a = c.acc;
    ASSERT_EQ(ramp.calcVelAccStart(v, a), 0x120000u);
    EXPECT_LE(v, c.vel + 1e-9);
    EXPECT_GE(a, c.acc - 1e-9);
    expectRampWithinLimits(ramp, mgr, c.type);
  }
}

// A type without braking limits of its own keeps the commanded ones and says
// so once for every zone whose limits the search reads.
TEST_F(IvajBrakeRamp, UnknownTypeIsTracedOnceForEveryZoneRead) {
  struct Case {
    const char* what;
    std::vector<ZoneLimitSet> zones;
    double vel, acc;
  };
  const Case cases[] = {
      {"single jerk phase", {{1.0, 10.0}, {10.0, 10.0}}, 5.0, -2.0},
      {"single jerk phase over several zones", {{1.0, 10.0}, {0.001, 10.0}, {0.001, 10.0}, {10.0, 10.0}}, 5.0, -4.0},
      {"bisection", {{0.5, 3.0}, {0.002, 3.0}, {0.002, 0.2}, {0.005, 0.15}, {1.0, 0.1}}, 0.2, -5.0},
  };
  for (const Case& c : cases) {
    m_trace.clear();
    FakeZoneManager mgr;
    for (const auto& z : c.zones) mgr.addZone(z);
    BrakeRamp ramp;
    ASSERT_EQ(ramp.init(&mgr, &mgr.zone(0), static_cast<LowerPhaseEndCondType>(9)), 0x120000u) << c.what;
    double v = c.vel, a = c.acc;
    ASSERT_EQ(ramp.calcVelAccStart(v, a), 0x120000u) << c.what;
    std::size_t n = 0;
    for (const auto& r : m_trace.records()) {
      if (r.text == "Unknown phaseCondType. Return zone limits!") ++n;
    }
    EXPECT_GE(n, 1u) << c.what;
    EXPECT_LE(n, c.zones.size() - 1) << c.what;
    expectRampWithinLimits(ramp, mgr, LOWER_PH_END_COMMANDED);
  }
}

TEST_F(IvajBrakeRamp, PiecesBelowAMicrometreAreCrossedWithinEveryZoneLimit) {
  // Over the 53 nm piece the jerk phase's root lies so near the start
  // acceleration that the root search finds none; the longer pieces are
  // found by the search and must stay as they were.
  const ZoneLimitSet piece{0.0, 0.16447449612841664, 0.1848740934802923, 0.2407174908095763, 0.78234292133926719,
                           0.42307939825976859};
  const ZoneLimitSet after{0.2, 0.19159952457497392, 0.28192548307850057, 0.29343379898584043, 0.59365066117815768,
                           0.38362982184281103};
  const double lengths[] = {5.3476087336079559e-08, 2.0e-7, 9.0e-7};
  for (double len : lengths) {
    FakeZoneManager mgr;
    ZoneLimitSet p = piece;
    p.length = 0.024357488511181913;
    Zone& z0 = mgr.addZone(p);  // the ramp begins at its end
    p.length = len;
    mgr.addZone(p);
    mgr.addZone(after);
    BrakeRamp ramp;
    ASSERT_EQ(ramp.init(&mgr, &z0, LOWER_PH_END_COMMANDED), 0x120000u);
    double v = 0.067129056672822485, a = -0.24071478260619655;
    ASSERT_EQ(ramp.calcVelAccStart(v, a), 0x120000u) << len;
    EXPECT_LE(v, 0.067129056672822485 + 1e-9) << len;
    expectRampWithinLimits(ramp, mgr, LOWER_PH_END_COMMANDED);
  }
}

// A start state that is no number is refused before the search, which would
// otherwise report a made-up start state (velocity 0.01) as found.
TEST_F(IvajBrakeRamp, StartStateThatIsNoNumberIsRefused) {
  FakeZoneManager mgr;
  Zone& z0 = mgr.addZone({1.0, 10.0});
  mgr.addZone({0.001, 10.0});
  mgr.addZone({0.001, 10.0});
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double cases[][2] = {{nan, -1.0}, {0.5, nan}, {std::numeric_limits<double>::infinity(), -1.0}};
  for (const auto& c : cases) {
    BrakeRamp ramp;
    ASSERT_EQ(ramp.init(&mgr, &z0, LOWER_PH_END_COMMANDED), 0x120000u);
    double v = c[0], a = c[1];
    m_trace.clear();
    EXPECT_EQ(ramp.calcVelAccStart(v, a), 0xF0120007u);
    EXPECT_TRUE(m_trace.records().empty());
    EXPECT_TRUE(ramp.getAllPhases().empty());
  }
}

// A negative start velocity has no brake ramp: the search runs its steps
// and fails with its own code and trace.
TEST_F(IvajBrakeRamp, NegativeStartVelocityFindsNoRamp) {
  FakeZoneManager mgr;
  Zone& z0 = mgr.addZone({1.0, 10.0});
  mgr.addZone({0.001, 10.0});
  mgr.addZone({0.001, 10.0});
  BrakeRamp ramp;
  ASSERT_EQ(ramp.init(&mgr, &z0, LOWER_PH_END_COMMANDED), 0x120000u);
  double v = -0.5, a = -5.0;
  m_trace.clear();
  EXPECT_EQ(ramp.calcVelAccStart(v, a), 0xF0120001u);
  EXPECT_TRUE(m_trace.contains("calcRampBackwards. wayPart:"));
}

TEST_F(IvajBrakeRamp, ZeroBrakingJerkFailsWithoutDivision) {
  FakeZoneManager mgr;
  Zone& z0 = mgr.addZone({1.0, 10.0});
  mgr.addZone({0.01, 10.0, 5, 5, 50, 0.0});
  mgr.addZone({0.01, 10.0, 5, 5, 50, 0.0});
  BrakeRamp ramp;
  ASSERT_EQ(ramp.init(&mgr, &z0, LOWER_PH_END_COMMANDED), 0x120000u);
  double v = 3.0, a = -4.0;
  EXPECT_TRUE(ipoFailed(ramp.calcVelAccStart(v, a)));
}

TEST_F(IvajBrakeRamp, NegativeVelocityCheckCases) {
  FakeZoneManager mgr;
  Zone& z0 = mgr.addZone({1.0, 10.0});
  mgr.addZone({1.0, 10.0});
  // Nearly no deceleration: nothing to compute.
  EXPECT_EQ(BrakeRamp::checkVelNegUntilAccZero({1.0, -5e-8}, &z0, &mgr), 0x120000u);
  // Taking back -5 with jerk 50 removes 0.25 m/s.
  EXPECT_EQ(BrakeRamp::checkVelNegUntilAccZero({1.0, -5.0}, &z0, &mgr), 0x120000u);
  EXPECT_EQ(BrakeRamp::checkVelNegUntilAccZero({0.1, -5.0}, &z0, &mgr), 0xF0120210u);
  EXPECT_EQ(BrakeRamp::checkVelNegUntilAccZero({11.0, -5.0}, &z0, &mgr), 0xF0120101u);
  // The phase runs past the last zone.
  FakeZoneManager shortMgr;
  Zone& s0 = shortMgr.addZone({1e-4, 10.0});
  EXPECT_EQ(BrakeRamp::checkVelNegUntilAccZero({1.0, -5.0}, &s0, &shortMgr), 0xF0120103u);
  EXPECT_EQ(BrakeRamp::checkVelNegUntilAccZero({1.0, -5.0}, nullptr, &shortMgr), 0xF0120103u);
}

class IvajBrakingLimit : public MathTraceTest {};

TEST_F(IvajBrakingLimit, LevelRisesAtOnceAndFallsOnlyAfterDeceleration) {
  IVAJCommon common;
  ZoneEffLimits lim;
  lim.decMax = 1;
  lim.jrkDecMax = 10;
  lim.decRedu = 2;
  lim.jrkDecRedu = 20;
  lim.decCfg = 3;
  lim.jrkDecCfg = 30;
  common.initZoneInterfaces(&lim, nullptr, nullptr, CONN_LT_ABOVE_NEXT, nullptr);
  BrakingLimit bl(&common);
  EXPECT_FALSE(bl.newBrakingSignal());
  EXPECT_EQ(bl.getDecBraking(), 1.0);
  bl.setBrakingDynamicData(0.0, BRAKE_WITH_AXS_REDUCED_LIMITS);
  EXPECT_TRUE(bl.newBrakingSignal());
  EXPECT_FALSE(bl.newBrakingSignal());
  EXPECT_EQ(bl.getDecBraking(), 2.0);
  EXPECT_EQ(bl.getJrkBraking(), 20.0);
  EXPECT_EQ(bl.getLowerPhaseEndCondID(), LOWER_PH_END_ID_REDUCED);
  bl.setBrakingDynamicData(-0.5, BRAKE_WITH_AXS_CFG_LIMITS);
  EXPECT_EQ(bl.getLowerPhaseEndCondID(), LOWER_PH_END_ID_CFG);
  bl.setBrakingDynamicData(-0.5, BRAKE_WITH_AXS_REDUCED_LIMITS);
  EXPECT_EQ(bl.getLowerPhaseEndCondID(), LOWER_PH_END_ID_CFG);
  EXPECT_TRUE(bl.newBrakingSignal());  // 2 -> 3
  bl.setBrakingDynamicData(-0.5, DONT_BRAKE);
  EXPECT_EQ(bl.getLowerPhaseEndCondID(), LOWER_PH_END_ID_CFG);
  EXPECT_FALSE(bl.downslopeActive());
  EXPECT_TRUE(bl.newBrakingSignal());
  EXPECT_FALSE(bl.newBrakingSignal());
  bl.setBrakingDynamicData(0.0, DONT_BRAKE);
  EXPECT_EQ(bl.getDecBraking(), 1.0);
  EXPECT_EQ(bl.getLowerPhaseEndCondID(), LOWER_PH_END_ID_COMMANDED);
  bl.setBrakingDynamicData(0.0, BRAKE_WITH_AXS_CFG_LIMITS);
  bl.setBrakingDynamicData(0.0, COUNT);
  EXPECT_EQ(bl.getLowerPhaseEndCondID(), LOWER_PH_END_ID_CFG);
}

// The velocity limit at a zone end: a negative one is no limit at all,
// whatever its value; 0 and above are real limits the ramp keeps there. The
// jerk changes behind the limited zone end, so the ramp is searched zone by
// zone rather than taken as one jerk phase.
TEST_F(IvajBrakeRamp, ZoneEndVelocityLimitHoldsOnlyWhenNotNegative) {
  const ZoneLimitSet zones[] = {{0.05, 3.0, 5, 5, 50, 1}, {0.05, 3.0, 5, 5, 50, 1}, {0.05, 3.0, 5, 5, 50, 2},
                                {1.0, 3.0, 5, 5, 50, 2}};
  struct Result {
    double vel = 0.0, acc = 0.0, velAtLimitedEnd = -1.0;
  };
  auto search = [&](double limit) {
    FakeZoneManager mgr;
    for (const auto& z : zones) mgr.addZone(z);
    mgr.zone(1).phaseEndCond.velEndLimit = limit;
    BrakeRamp ramp;
    Result r;
    EXPECT_EQ(ramp.init(&mgr, &mgr.zone(0), LOWER_PH_END_COMMANDED), 0x120000u);
    r.vel = 3.0;
    r.acc = -1.0;
    EXPECT_EQ(ramp.calcVelAccStart(r.vel, r.acc), 0x120000u) << limit;
    for (const TrajectoryData& p : ramp.getAllPhases()) {
      if (std::fabs(p.wayEnd - mgr.zone(1).limits.wayEnd) <= 1e-9) r.velAtLimitedEnd = p.velEnd;
    }
    return r;
  };
  const Result free = search(-1.0);
  ASSERT_GT(free.velAtLimitedEnd, 0.1);
  for (const double limit : {-1e3, -1e-9, free.velAtLimitedEnd + 0.05}) {
    const Result r = search(limit);
    EXPECT_EQ(r.vel, free.vel) << limit;
    EXPECT_EQ(r.acc, free.acc) << limit;
  }
  for (const double limit : {0.0, 0.1}) {
    const Result r = search(limit);
    EXPECT_LT(r.vel, free.vel) << limit;
    EXPECT_GE(r.velAtLimitedEnd, -1e-9) << limit;
    EXPECT_LE(r.velAtLimitedEnd, limit + 1e-9) << limit;
  }
}
