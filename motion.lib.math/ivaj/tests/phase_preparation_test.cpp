// Preparation of a command's zones: limit trajectory, zone bookkeeping
// and phase end conditions over zone lists of different sizes.

#include <cmath>

#include "fake_zone_manager.h"
#include "math_trace_test.h"
#include "prep_test_access.h"
#include "motion/core/ipo/phase_preparation.h"

using namespace motion::core::ipo;
using ivaj_test::FakeZoneManager;
using ivaj_test::ZoneLimitSet;

namespace {

class IvajPhasePreparation : public MathTraceTest {
protected:
  static void buildZones(FakeZoneManager& mgr, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) {
      const double vel = 1.0 + 0.5 * static_cast<double>((i * 7) % 5);
      const double len = 0.2 + 0.1 * static_cast<double>((i * 3) % 4);
      mgr.addZone({len, vel, 4.0, 4.0, 40.0, 40.0});
    }
  }
  void expectLimitTrajectory(FakeZoneManager& mgr) {
    double v = 0.0;
    const auto zones = mgr.zones();
    for (std::size_t i = 0; i < zones.size(); ++i) {
      const Zone& z = *zones[i];
      const TrajectoryData& lt = z.limitTrajectory;
      ASSERT_EQ(lt.calcState, 2u) << "zone " << i;
      // Zones are split where phases end: each one carries its own piece.
      EXPECT_NEAR(lt.wayStart, z.limits.wayStart, 1e-9) << "zone " << i;
      EXPECT_NEAR(lt.wayEnd, z.limits.wayEnd, 1e-9) << "zone " << i;
      EXPECT_LE(lt.velStart, z.limits.velMax + 1e-9) << "zone " << i;
      EXPECT_LE(lt.velEnd, z.limits.velMax + 1e-9) << "zone " << i;
      EXPECT_GE(lt.velEnd, -1e-9) << "zone " << i;
      EXPECT_GE(lt.accEnd, -z.limits.decMax - 1e-7) << "zone " << i;
      // The envelope may step up where a limit rises, never down.
      if (i > 0) {
        EXPECT_LE(v, lt.velStart + 1e-6) << "zone " << i;
      }
      for (int k = 0; k <= 50; ++k) {
        double sw, vv, aa;
        MathVAJTrajectory::calcPhaseByTime(lt, lt.dT * k / 50.0, &sw, &vv, &aa, nullptr);
        EXPECT_LE(vv, z.limits.velMax + 1e-9) << "zone " << i;
        EXPECT_GE(vv, -1e-9) << "zone " << i;
        EXPECT_GE(aa, -z.limits.decMax - 1e-7) << "zone " << i;
      }
      v = lt.velEnd;
    }
    EXPECT_NEAR(zones.back()->limitTrajectory.velEnd, 0.0, 1e-9);
    EXPECT_NEAR(zones.back()->limitTrajectory.accEnd, 0.0, 1e-7);
  }
};

}  // namespace

TEST_F(IvajPhasePreparation, EmptyZoneListIsRefused) {
  FakeZoneManager mgr;
  PhasePreparation prep;
  prep.init(&mgr, mgr.getFirstZoneOfCmd());
  EXPECT_EQ(prep.calcPhases(), 0xF0120001u);
  EXPECT_EQ(prep.calcAllPhaseEndCond(), 0xF0120001u);
  EXPECT_EQ(prep.getTotalTimeMinOfCmd(), 0.0);
  prep.init(nullptr, nullptr);
  EXPECT_EQ(prep.calcPhases(), 0xF0120001u);
  EXPECT_EQ(prep.calcAllPhaseEndCond(), 0xF0120001u);
}

TEST_F(IvajPhasePreparation, PreparationOverZoneListsEndsAtStandstill) {
  for (std::size_t n : {1u, 10u, 100u}) {
    SCOPED_TRACE(n);
    FakeZoneManager mgr;
    buildZones(mgr, n);
    PhasePreparation prep;
    prep.init(&mgr, mgr.getFirstZoneOfCmd());
    ASSERT_EQ(prep.calcPhases(), 0x120000u) << m_trace.records().size();
    expectLimitTrajectory(mgr);
    EXPECT_GT(prep.getTotalTimeMinOfCmd(), 0.0);
    prep.init(&mgr, mgr.getFirstZoneOfCmd());
    ASSERT_EQ(prep.calcAllPhaseEndCond(), 0x120001u);
    std::size_t errors = 0;
    for (const auto& rec : m_trace.records()) {
      if (rec.type == motion::core::math::MathTraceType::ERROR) {
        ++errors;
        ADD_FAILURE() << rec.func << ": " << rec.text;
      }
    }
    EXPECT_EQ(errors, 0u);
    EXPECT_GE(mgr.size(), n);  // phases that end inside a zone split it
    // The last zone ends at standstill: all its conditions are cleared.
    for (const auto& c : mgr.getLastZoneOfCmd()->phaseEndCond.phaseEnds) {
      EXPECT_EQ(c.vel, 0.0);
      EXPECT_EQ(c.acc, 0.0);
    }
    // Every other zone's end state on the limit trajectory is admissible.
    PhaseEndCondition pec;
    pec.init(&mgr);
    const auto zones = mgr.zones();
    for (std::size_t i = 0; i + 1 < zones.size(); ++i) {
      const Zone& z = *zones[i];
      const PhaseEnd& c3 = z.phaseEndCond.phaseEnds[2];
      EXPECT_NEAR(c3.vel, z.limitTrajectory.velEnd, 1e-12);
      EXPECT_TRUE(pec.checkZoneEndVATuple(&z, {z.limitTrajectory.velEnd, z.limitTrajectory.accEnd})) << i;
      EXPECT_GE(z.phaseEndCond.upperIpoData.size(), 1u) << i;
      EXPECT_GE(z.additional.wayToNextCmd, 0.0);
    }
    EXPECT_EQ(zones.back()->additional.wayToNextCmd, 0.0);
    if (n > 1) {
      EXPECT_NEAR(zones.front()->additional.wayToNextCmd,
                  zones.back()->limits.wayEnd - zones.front()->limits.wayEnd, 1e-9);
    }
  }
}

TEST_F(IvajPhasePreparation, BrakingThroughAShortZoneBeforeAPlannedSlowZoneStartsInTheFirstZone) {
  // The third zone is slower than the first, the second too short to brake
  // in, and the last zone slower still: the second backward round must
  // begin braking in the first zone. It once moved past the third zone and
  // wrote the third zone's phases into the first two.
  FakeZoneManager mgr;
  const double acc = 1.1267217850282063, jrk = 27.292493838109323;
  mgr.addZone({0.97553035467542759, 1.3272246658105267, acc, acc, jrk, jrk});
  mgr.addZone({0.29840841046783295, 1.4069501591099285, acc, acc, jrk, jrk});
  mgr.addZone({0.44817601939875745, 1.050724133318321, acc, acc, jrk, jrk});
  mgr.addZone({0.10802424738965699, 0.82274530199317208, acc, acc, jrk, jrk});
  const double thirdStart = 0.97553035467542759 + 0.29840841046783295;
  PhasePreparation prep;
  prep.init(&mgr, mgr.getFirstZoneOfCmd());
  ASSERT_EQ(prep.calcPhases(), 0x120000u);
  expectLimitTrajectory(mgr);
  const Zone& first = mgr.zone(0);
  EXPECT_NEAR(first.limitTrajectory.velStart, 1.3272246658105267, 1e-9);
  // Down to the third zone's limit where the third zone begins.
  for (Zone* z : mgr.zones()) {
    if (std::fabs(z->limits.wayStart - thirdStart) <= 1e-9) {
      EXPECT_NEAR(z->limitTrajectory.velStart, 1.050724133318321, 1e-9);
    }
  }
  prep.init(&mgr, mgr.getFirstZoneOfCmd());
  EXPECT_EQ(prep.calcAllPhaseEndCond(), 0x120001u);
}

TEST_F(IvajPhasePreparation, SecondRunOverFinalZonesChangesNothing) {
  FakeZoneManager mgr;
  buildZones(mgr, 10);
  PhasePreparation prep;
  prep.init(&mgr, mgr.getFirstZoneOfCmd());
  ASSERT_EQ(prep.calcPhases(), 0x120000u);
  const std::size_t zonesAfter = mgr.size();
  const double total = prep.getTotalTimeMinOfCmd();
  const double locMin = mgr.zone(0).additional.locVelMin;
  prep.init(&mgr, mgr.getFirstZoneOfCmd());
  ASSERT_EQ(prep.calcPhases(), 0x120000u);
  EXPECT_EQ(mgr.size(), zonesAfter);
  EXPECT_EQ(prep.getTotalTimeMinOfCmd(), total);
  EXPECT_EQ(mgr.zone(0).additional.locVelMin, locMin);
}

TEST_F(IvajPhasePreparation, LookAheadIntoTheFollowingCommand) {
  FakeZoneManager first, second;
  buildZones(first, 10);
  buildZones(second, 10);
  first.setNext(&second);
  second.setPrev(&first);
  PhasePreparation prep;
  prep.init(&first, first.getFirstZoneOfCmd());
  ASSERT_EQ(prep.calcPhases(), 0x120000u);
  for (Zone* z : first.zones()) EXPECT_EQ(z->limitTrajectory.calcState, 2u);
  // The first command does not stop at its end: the next one follows.
  EXPECT_GT(first.getLastZoneOfCmd()->limitTrajectory.velEnd, 0.0);
  prep.init(&first, first.getFirstZoneOfCmd());
  EXPECT_EQ(prep.calcAllPhaseEndCond(), 0x120001u);
  prep.init(&second, second.getFirstZoneOfCmd());
  ASSERT_EQ(prep.calcPhases(), 0x120000u);
  expectLimitTrajectory(second);
  prep.init(&second, second.getFirstZoneOfCmd());
  EXPECT_EQ(prep.calcAllPhaseEndCond(), 0x120001u);
}

TEST_F(IvajPhasePreparation, FailedLimitTrajectoryWithoutPreliminaryDataIsReportedAndTraced) {
  FakeZoneManager mgr;
  for (int i = 0; i < 3; ++i) mgr.addZone({0.5, 2.0, 4.0, 4.0, 40.0, 0.0});
  PhasePreparation prep;
  prep.init(&mgr, mgr.getFirstZoneOfCmd());
  EXPECT_EQ(prep.calcPhases(), 0xF0120001u);
  EXPECT_TRUE(m_trace.contains("Unfortunately there is no preliminary data that we can use!"));
  EXPECT_TRUE(m_trace.contains("TraceZoneData - current zone"));
}

// A preliminary phase that runs past the zone it lands in stays there: the
// next phase then moves on to the following zone and resets it first, so
// slots left from an earlier run do not stay in front of the new data.
TEST_F(IvajPhasePreparation, PreliminaryPhasePastItsZoneLeavesTheNextZoneToBeReset) {
  FakeZoneManager mgr;
  for (int i = 0; i < 5; ++i) mgr.addZone({1.0, 2.0, 4.0, 4.0, 40.0, 40.0});
  const auto zones = mgr.zones();
  auto phase = [](double wayStart, double wayEnd) {
    TrajectoryData d;
    d.wayStart = wayStart;
    d.wayEnd = wayEnd;
    d.dWay = wayEnd - wayStart;
    d.dT = d.dWay;
    d.velStart = d.velEnd = 1.0;
    return d;
  };
  TrajectoryData stale = phase(3.0, 3.25);
  stale.velStart = stale.velEnd = 7.0;
  stale.calcState = 1;
  zones[3]->additional.preliminaryLimTraj[0] = stale;
  zones[3]->limitTrajectory.calcState = 1;

  const std::vector<TrajectoryData> phases = {phase(0.0, 1.0), phase(1.0, 3.5), phase(3.5, 3.8)};
  PhasePreparation prep;
  prep.init(&mgr, zones[0]);
  ASSERT_TRUE(PhasePreparationTestAccess::writePreliminaryData(prep, zones[0], phases, 0));

  const auto& inZone2 = zones[2]->additional.preliminaryLimTraj;
  EXPECT_EQ(inZone2[0].calcState, 1u);
  EXPECT_EQ(inZone2[0].wayEnd, 3.5);
  EXPECT_EQ(inZone2[1].calcState, 0u);
  const auto& inZone3 = zones[3]->additional.preliminaryLimTraj;
  EXPECT_EQ(inZone3[0].calcState, 1u);
  EXPECT_EQ(inZone3[0].wayEnd, 3.8);
  EXPECT_EQ(inZone3[0].velStart, 1.0);
  EXPECT_EQ(inZone3[1].calcState, 0u);
  EXPECT_EQ(zones[3]->limitTrajectory.calcState, 1u);
  EXPECT_EQ(zones[1]->additional.preliminaryLimTraj[0].calcState, 0u);
}

// A zone whose limit trajectory is final is never overwritten by
// preliminary data: the writing stops there with its error trace and
// reports failure; what was written before it stays.
TEST_F(IvajPhasePreparation, PreliminaryDataStopsAtAFinishedZone) {
  FakeZoneManager mgr;
  for (int i = 0; i < 4; ++i) mgr.addZone({1.0, 2.0, 4.0, 4.0, 40.0, 40.0});
  const auto zones = mgr.zones();
  auto phase = [](double wayStart, double wayEnd) {
    TrajectoryData d;
    d.wayStart = wayStart;
    d.wayEnd = wayEnd;
    d.dWay = wayEnd - wayStart;
    d.dT = d.dWay;
    d.velStart = d.velEnd = 1.0;
    return d;
  };
  TrajectoryData finished = phase(2.0, 3.0);
  finished.velStart = finished.velEnd = 5.0;
  finished.calcState = 2;
  zones[2]->limitTrajectory = finished;

  const std::vector<TrajectoryData> phases = {phase(0.0, 1.0), phase(1.0, 2.0), phase(2.0, 3.0), phase(3.0, 4.0)};
  PhasePreparation prep;
  prep.init(&mgr, zones[0]);
  EXPECT_FALSE(PhasePreparationTestAccess::writePreliminaryData(prep, zones[0], phases, 0));
  EXPECT_TRUE(m_trace.contains("Avoid writing preLim Data to already finished zone: wayStart:2.0000000000000000e+00, "
                               "wayEnd:3.0000000000000000e+00, zoneMgr: 0x"));
  EXPECT_EQ(zones[1]->additional.preliminaryLimTraj[0].calcState, 1u);
  EXPECT_EQ(zones[1]->additional.preliminaryLimTraj[0].wayEnd, 2.0);
  EXPECT_EQ(zones[1]->limitTrajectory.calcState, 1u);
  EXPECT_EQ(zones[2]->limitTrajectory.calcState, 2u);
  EXPECT_EQ(zones[2]->limitTrajectory.velEnd, 5.0);
  EXPECT_EQ(zones[2]->additional.preliminaryLimTraj[0].calcState, 0u);
  EXPECT_EQ(zones[3]->limitTrajectory.calcState, 0u);
}

TEST_F(IvajPhasePreparation, UpperCurvesOfASeededCaseEndOnTheLimitTrajectorysEndAndRiseInVelocity) {
  // Seeded multi-zone case whose second zone's upper curve is refined up to
  // its size bound.
  FakeZoneManager mgr;
  mgr.addZone({0.031162168706317397, 0.20592611062416338, 2.3932642755353002, 1.800565513862213, 33.731866645181391,
               80.546886342095334});
  mgr.addZone({0.044849584570712982, 0.42496538112316834, 3.1078014083954213, 2.2448831375458851,
               82.749512640960475, 37.324060454598055});
  mgr.addZone({0.045340413747944217, 0.44153713468674588, 1.238640260319996, 3.1507139199069241, 51.233116841516683,
               31.621636203215619});
  PhasePreparation prep;
  prep.init(&mgr, mgr.getFirstZoneOfCmd());
  ASSERT_EQ(prep.calcPhases(), 0x120000u);
  prep.init(&mgr, mgr.getFirstZoneOfCmd());
  ASSERT_EQ(prep.calcAllPhaseEndCond(), 0x120001u);
  // A successful preparation traces nothing.
  EXPECT_EQ(m_trace.count(), 0u);
  std::size_t points = 0;
  for (Zone* z : mgr.zones()) {
    if (mgr.getNextZone(z) == nullptr) continue;
    const PhaseEndIpoData& curve = z->phaseEndCond.upperIpoData;
    if (curve.size() < 2) continue;
    // The limit trajectory's end state stays on the curve.
    EXPECT_EQ(curve.back().vel, z->phaseEndCond.phaseEnds[2].vel);
    EXPECT_EQ(curve.back().acc, z->phaseEndCond.phaseEnds[2].acc);
    for (std::size_t i = 0; i + 1 < curve.size(); ++i) {
      EXPECT_LT(curve[i].vel, curve[i + 1].vel) << "zone at " << z->limits.wayStart << ", point " << i;
      ++points;
    }
  }
  EXPECT_GT(points, 30u);
}

// Envelope kinds of an upper curve: a point below the chord of its
// neighbours lies in a concave stretch (3), the envelope point before it
// becomes 2 and the first point after it 4; all others, the first and last
// included, are on the convex envelope (1).
TEST_F(IvajPhasePreparation, UpperCurvePointsGetTheirEnvelopeKinds) {
  struct Case {
    const char* name;
    PhaseEndIpoData curve;
    std::vector<std::uint32_t> kinds;
  };
  const Case cases[] = {
      {"empty", {}, {}},
      {"one point", {{1, 2, 0}}, {1}},
      {"two points", {{0, 1, 0}, {1, 0, 0}}, {1, 1}},
      {"middle below the chord", {{0, 0, 0}, {1, -1, 0}, {2, 0, 0}}, {2, 3, 4}},
      {"middle above the chord", {{0, 0, 0}, {1, 1, 0}, {2, 0, 0}}, {1, 1, 1}},
      {"middle on the chord", {{0, 2, 0}, {1, 1, 0}, {2, 0, 0}}, {1, 1, 1}},
      {"concave stretch, then convex", {{0, 0, 0}, {1, -1, 0}, {2, 0, 0}, {3, 1, 0}, {4, 0, 0}}, {2, 3, 4, 1, 1}},
      {"two points in one stretch", {{0, 0, 0}, {1, -1, 0}, {2, -1.5, 0}, {3, 0, 0}}, {2, 3, 3, 4}},
  };
  for (const Case& c : cases) {
    PhaseEndIpoData curve = c.curve;
    for (PhaseEnd& p : curve) p.type = 9;  // kinds left from before are replaced
    PhasePreparationTestAccess::determineEnvelope(curve);
    ASSERT_EQ(curve.size(), c.kinds.size()) << c.name;
    for (std::size_t i = 0; i < curve.size(); ++i) EXPECT_EQ(curve[i].type, c.kinds[i]) << c.name << ", point " << i;
  }
}

// Points are equal within 1e-9 in velocity and 1e-7 in acceleration. One
// equal to the given next point is not added; one equal to the curve's
// first point replaces the last point instead of being appended.
TEST_F(IvajPhasePreparation, UpperCurveListAddsOnlyNewPoints) {
  const PhaseEndIpoData base = {{0, 2, 1}, {1, 1, 1}};
  struct Case {
    const char* name;
    PhaseEnd point;
    bool withNext;
    PhaseEnd next;
    bool added;
    PhaseEndIpoData after;
  };
  const Case cases[] = {
      {"new point", {2, 0, 0}, false, {}, true, {{0, 2, 1}, {1, 1, 1}, {2, 0, 0}}},
      {"equal to the next one", {2, 0, 0}, true, {2 + 5e-10, 5e-8, 0}, false, base},
      {"next one differs", {2, 0, 0}, true, {2 + 2e-9, 0, 0}, true, {{0, 2, 1}, {1, 1, 1}, {2, 0, 0}}},
      {"equal to the first one", {5e-10, 2 + 5e-8, 0}, false, {}, false, {{0, 2, 1}, {5e-10, 2 + 5e-8, 0}}},
      {"equal to the last one only", {1, 1, 0}, false, {}, true, {{0, 2, 1}, {1, 1, 1}, {1, 1, 0}}},
  };
  for (const Case& c : cases) {
    PhaseEndIpoData curve = base;
    EXPECT_EQ(PhasePreparationTestAccess::addToList(curve, c.point, c.withNext ? &c.next : nullptr), c.added) << c.name;
    ASSERT_EQ(curve.size(), c.after.size()) << c.name;
    for (std::size_t i = 0; i < curve.size(); ++i) {
      EXPECT_EQ(curve[i].vel, c.after[i].vel) << c.name << ", point " << i;
      EXPECT_EQ(curve[i].acc, c.after[i].acc) << c.name << ", point " << i;
      EXPECT_EQ(curve[i].type, c.after[i].type) << c.name << ", point " << i;
    }
  }
  PhaseEndIpoData empty;
  EXPECT_TRUE(PhasePreparationTestAccess::addToList(empty, {1, 1, 0}, nullptr));
  EXPECT_EQ(empty.size(), 1u);
}
