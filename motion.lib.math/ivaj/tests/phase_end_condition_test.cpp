// Phase end conditions: zone-end admissibility, lower conditions, end
// deceleration search and the forward checks; zero limits fail cleanly.

#include <cfenv>
#include <cmath>

#include "fake_zone_manager.h"
#include "math_trace_test.h"
#include "motion/core/ipo/phase_end_condition.h"
#include "motion/core/ipo/phase_preparation.h"

using namespace motion::core::ipo;
using ivaj_test::FakeZoneManager;
using ivaj_test::ZoneLimitSet;

namespace {

class IvajPhaseEndCondition : public MathTraceTest {
protected:
  void prepare(FakeZoneManager& mgr) {
    PhasePreparation prep;
    prep.init(&mgr, mgr.getFirstZoneOfCmd());
    ASSERT_EQ(prep.calcPhases(), 0x120000u);
    prep.init(&mgr, mgr.getFirstZoneOfCmd());
    ASSERT_EQ(prep.calcAllPhaseEndCond(), 0x120001u);
  }
};

}  // namespace

TEST_F(IvajPhaseEndCondition, UnsetLowerConditionAcceptsEveryState) {
  FakeZoneManager mgr;
  Zone& z = mgr.addZone({1.0, 2.0});
  PhaseEndCondition pec;
  EXPECT_EQ(pec.init(&mgr), 0x120000u);
  EXPECT_TRUE(pec.checkZoneEndVATuple(&z, {0.0, -100.0}));
  EXPECT_FALSE(pec.checkZoneEndVATuple(nullptr, {0.0, 0.0}));
}

TEST_F(IvajPhaseEndCondition, InvalidArgumentsAreRefused) {
  FakeZoneManager mgr;
  Zone& z0 = mgr.addZone({1.0, 2.0});
  mgr.addZone({1.0, 2.0});
  PhaseEndCondition pec;
  pec.init(&mgr);
  VATuple res{};
  TrajectoryData ph[3];
  EXPECT_EQ(pec.calcZoneToReachPhaseEndCondition(&z0, {1.0, 0.0}, 0.0, res, ph), 0xF0120209u);
  EXPECT_EQ(pec.calcFwdCheckIntersection(&z0, {0.0, 0.0}), 0x12000Du);
  // Negative velocity: refused, condition unchanged.
  z0.phaseEndCond.phaseEnds[3] = {0.5, -1.0, 0};
  EXPECT_EQ(pec.calcLowerPhEndCond(&z0, -1.0, -2.0, LOWER_PH_END_COMMANDED), 0xF0120001u);
  EXPECT_EQ(z0.phaseEndCond.phaseEnds[3].vel, 0.5);
  // No next zone.
  EXPECT_EQ(pec.calcLowerPhEndCond(&mgr.zone(1), 1.0, -2.0, LOWER_PH_END_COMMANDED), 0xF0120001u);
  VATuple t{1.0, 6.0};
  EXPECT_EQ(pec.calcPhaseEndCond(&z0, t, true), 0xF0120007u);
  EXPECT_EQ(t.acc, 6.0);
}

// Without a zone, or without room for the phases, nothing can be read or
// written: refused after the way check, with no trace of its own.
TEST_F(IvajPhaseEndCondition, MissingZoneOrPhasesRefusedAfterTheWayCheck) {
  FakeZoneManager mgr;
  Zone& z0 = mgr.addZone({1.0, 2.0});
  mgr.addZone({1.0, 2.0});
  PhaseEndCondition pec;
  pec.init(&mgr);
  VATuple res{7.0, 7.0};
  TrajectoryData ph[3];
  EXPECT_EQ(pec.calcZoneToReachPhaseEndCondition(nullptr, {1.0, 0.0}, 0.0, res, ph), 0xF0120209u);
  EXPECT_TRUE(m_trace.contains("invalid way:0.000000000e+00"));
  m_trace.clear();
  EXPECT_EQ(pec.calcZoneToReachPhaseEndCondition(nullptr, {1.0, 0.0}, 0.5, res, ph), 0xF0120003u);
  EXPECT_EQ(pec.calcZoneToReachPhaseEndCondition(&z0, {1.0, 0.0}, 0.5, res, nullptr), 0xF0120003u);
  EXPECT_EQ(pec.calcLowerPhEndCond(nullptr, 1.0, -1.0, LOWER_PH_END_COMMANDED), 0xF0120003u);
  EXPECT_TRUE(m_trace.records().empty());
  EXPECT_EQ(res.vel, 7.0);
  EXPECT_EQ(res.acc, 7.0);
}

// A zone whose lower condition is not set (0, 0) gives the velocity search
// from a deceleration no line to take its lower bound from: it starts at 0,
// where 0/0 would raise the invalid flag and search from NaN.
TEST_F(IvajPhaseEndCondition, VelocitySearchWithoutALowerConditionStartsAtZero) {
  FakeZoneManager mgr;
  for (int i = 0; i < 4; ++i) mgr.addZone({0.5, 2.0});
  prepare(mgr);
  mgr.zone(0).phaseEndCond.phaseEnds[3] = {0.0, 0.0, 0};
  PhaseEndCondition pec;
  pec.init(&mgr);
  VATuple t{1.0, -1.0};
  std::feclearexcept(FE_ALL_EXCEPT);
  const MotionResult r = pec.calcPhaseEndCondFixAcc(&mgr.zone(0), &mgr.zone(1), t);
  EXPECT_EQ(std::fetestexcept(FE_DIVBYZERO | FE_INVALID | FE_OVERFLOW), 0);
  EXPECT_EQ(r, 0x120000u);
  EXPECT_TRUE(std::isfinite(t.vel));
  EXPECT_GE(t.vel, 0.0);
  EXPECT_LE(t.vel, 1.0);
  EXPECT_EQ(t.acc, -1.0);
}

TEST_F(IvajPhaseEndCondition, ForwardCheckOfAccelerationAboveLimitCrosses) {
  FakeZoneManager mgr;
  for (int i = 0; i < 4; ++i) mgr.addZone({0.5, 2.0});
  prepare(mgr);
  PhaseEndCondition pec;
  pec.init(&mgr);
  VATuple t{1.0, 6.0};
  EXPECT_EQ(pec.calcZoneFwdCheckIntersection(&mgr.zone(1), &mgr.zone(2), t), 0x12000Cu);
}

TEST_F(IvajPhaseEndCondition, LowerConditionsBrakeWithinTheFollowingZones) {
  FakeZoneManager mgr;
  for (const ZoneLimitSet& s : {ZoneLimitSet{0.5, 2.0}, ZoneLimitSet{0.5, 2.0}, ZoneLimitSet{0.3, 1.0}, ZoneLimitSet{1.0, 1.5}}) {
    mgr.addZone(s);
  }
  prepare(mgr);
  PhaseEndCondition pec;
  pec.init(&mgr);
  const auto zones = mgr.zones();
  for (std::size_t i = 0; i + 1 < zones.size(); ++i) {
    const Zone& z = *zones[i];
    if (z.limitTrajectory.velEnd == 0.0) continue;
    for (int k = 0; k < 3; ++k) {
      const PhaseEnd& c = z.phaseEndCond.phaseEnds[3 + k];
      const PhaseEndIpoData& curve = z.phaseEndCond.lowerIpoData[k];
      ASSERT_GE(curve.size(), 2u) << i << " " << k;
      EXPECT_EQ(curve.front().vel, 0.0);
      EXPECT_EQ(curve.back().vel, c.vel);
      EXPECT_LE(c.vel, z.limitTrajectory.velEnd + 1e-9);
      for (std::size_t p = 1; p < curve.size(); ++p) EXPECT_GT(curve[p].vel, curve[p - 1].vel);
      // Taking back the deceleration from the condition keeps the velocity
      // non-negative (commanded limits are the zone's own).
      if (k == 0 && c.acc < 0.0) {
        EXPECT_EQ(BrakeRamp::checkVelNegUntilAccZero({c.vel, c.acc}, zones[i + 1], &mgr), 0x120000u) << i;
      }
    }
    // The upper curve runs from condition 1 down in acceleration.
    const PhaseEndIpoData& up = z.phaseEndCond.upperIpoData;
    ASSERT_FALSE(up.empty());
    for (std::size_t p = 1; p < up.size(); ++p) EXPECT_LE(up[p].acc, up[p - 1].acc + 1e-7) << i;
    EXPECT_EQ(up.front().type, PHASE_END_CONVEX);
  }
}

TEST_F(IvajPhaseEndCondition, PracticallyInfiniteJerkGivesThreePointUpperCurve) {
  FakeZoneManager mgr;
  for (int i = 0; i < 3; ++i) mgr.addZone({0.5, 2.0, 4.0, 4.0, 100000.0, 100000.0});
  prepare(mgr);
  const PhaseEndIpoData& up = mgr.zone(0).phaseEndCond.upperIpoData;
  ASSERT_EQ(up.size(), 3u);
  for (const auto& p : up) EXPECT_EQ(p.type, PHASE_END_UPPER_ONLY);
}

TEST_F(IvajPhaseEndCondition, ZeroLimitsFailWithoutArithmeticFaults) {
  struct Case {
    ZoneLimitSet zone;
    MotionResult expected;
  };
  const Case cases[] = {
      // No velocity: the command could never move; it is refused.
      {{0.5, 0.0, 4.0, 4.0, 40.0, 40.0}, IVAJ_E_GENERAL},
      {{0.5, 2.0, 0.0, 0.0, 40.0, 40.0}, IVAJ_E_GENERAL},  // no acceleration or deceleration
      {{0.5, 2.0, 4.0, 4.0, 0.0, 0.0}, IVAJ_E_GENERAL},    // no jerk
  };
  for (const Case& c : cases) {
    FakeZoneManager mgr;
    for (int i = 0; i < 3; ++i) mgr.addZone(c.zone);
    PhasePreparation prep;
    prep.init(&mgr, mgr.getFirstZoneOfCmd());
    MotionResult r = prep.calcPhases();
    if (!ipoFailed(r)) {
      prep.init(&mgr, mgr.getFirstZoneOfCmd());
      r = prep.calcAllPhaseEndCond();
    }
    EXPECT_EQ(r, c.expected) << "velMax " << c.zone.velMax << " accMax " << c.zone.accMax << " jrk " << c.zone.jrkAcc
                             << std::hex << " answered 0x" << r;
  }
}

// The entry is only called for a zone that has a next one; the last zone of
// the last command has none to search against.
TEST_F(IvajPhaseEndCondition, EndStateSearchOfTheLastZoneIsRefusedAndLeavesTheState) {
  FakeZoneManager mgr;
  for (int i = 0; i < 3; ++i) mgr.addZone({0.5, 2.0});
  prepare(mgr);
  PhaseEndCondition pec;
  pec.init(&mgr);
  for (const bool fixAcc : {true, false}) {
    VATuple t{0.3, 0.5};
    EXPECT_EQ(pec.calcPhaseEndCond(mgr.getLastZoneOfCmd(), t, fixAcc), IVAJ_E_POINTER) << fixAcc;
    EXPECT_EQ(t.vel, 0.3);
    EXPECT_EQ(t.acc, 0.5);
  }
}

// Searches that cannot start: the velocity search from a deceleration whose
// lower bound already crosses, and the acceleration search whose interval
// collapses on a crossing. Both fail with their own trace and leave t alone.
TEST_F(IvajPhaseEndCondition, SearchesThatCannotStartFailWithTheirTrace) {
  FakeZoneManager mgr;
  for (int i = 0; i < 4; ++i) mgr.addZone({0.5, 2.0});
  prepare(mgr);
  PhaseEndCondition pec;
  pec.init(&mgr);
  // A lower condition far above the zones' velocity limit puts the lower
  // bound of the velocity search above the limit trajectory.
  mgr.zone(0).phaseEndCond.phaseEnds[3] = {10.0, -1.0, 0};
  VATuple t{0.2, -1.0};
  EXPECT_EQ(pec.calcPhaseEndCondFixAcc(&mgr.zone(0), &mgr.zone(1), t), 0xF0120005u);
  EXPECT_TRUE(m_trace.contains("velStartLoBnd invalid(intersection). velStart:1.000000000e+01, accStart:-1.000000000e+00"));
  EXPECT_EQ(t.vel, 0.2);
  EXPECT_EQ(t.acc, -1.0);

  // Far above the limit even without acceleration: the first test (0)
  // crosses, so the interval is empty at once.
  m_trace.clear();
  VATuple u{10.0, 1.0};
  EXPECT_EQ(pec.calcPhaseEndCondFixVel(&mgr.zone(0), &mgr.zone(1), u), 0xF0120001u);
  EXPECT_TRUE(m_trace.contains("No valid solution found. accStartLoBnd == accStartUpBnd:0.000000000e+00, cnt:0, "
                               "maxStartTuple:{1.000000000e+01,1.000000000e+00}"));
  EXPECT_EQ(u.vel, 10.0);
  EXPECT_EQ(u.acc, 1.0);
  for (const auto& r : m_trace.records()) {
    EXPECT_EQ(r.type, motion::core::math::MathTraceType::ERROR) << r.text;
  }
}
