// End-condition curves searched over their whole range, searched again near
// the neighbours' answers where that refuses the command, against the same
// searches without the second pass, on seeded zone lists.

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "seeded_rng.h"
#include "fake_zone_manager.h"
#include "math_trace_test.h"
#include "motion/core/ipo/phase_preparation.h"

using namespace motion::core::ipo;
using ivaj_test::Rng;
using ivaj_test::FakeZoneManager;
using ivaj_test::ZoneLimitSet;

namespace {

class IvajPreparationCompare : public MathTraceTest {};

// Even cases: zones of one scale each, limits varied per zone; odd cases:
// many short zones with changing velocity limits and a few long ones.
std::vector<ZoneLimitSet> seededZones(Rng& rng, int k) {
  std::vector<ZoneLimitSet> zones;
  if (k % 2 == 0) {
    const double sWay = rng.decades(-2.0, 1.0);
    const double tScale = rng.decades(-0.5, 0.5);
    const double sVel = sWay / tScale, sAcc = sVel / tScale, sJrk = sAcc / tScale;
    const int n = 2 + static_cast<int>(rng.uniform() * 10.0);
    for (int i = 0; i < n; ++i) {
      zones.push_back({sWay * rng.range(0.05, 1.0), sVel * rng.range(0.2, 1.5), sAcc * rng.range(0.5, 4.0),
                       sAcc * rng.range(0.5, 4.0), sJrk * rng.range(3.0, 30.0), sJrk * rng.range(3.0, 30.0)});
    }
  } else {
    const int n = 8 + static_cast<int>(rng.uniform() * 24.0);
    const double acc = rng.range(2.0, 8.0), jrk = rng.range(20.0, 80.0);
    for (int i = 0; i < n; ++i) {
      zones.push_back({rng.range(0.0015, 0.0045), rng.range(0.6, 1.0), acc, acc, jrk, jrk});
    }
    for (int i = 0; i < 3; ++i) zones.push_back({0.25, 1.0, acc, acc, jrk, jrk});
  }
  return zones;
}

struct Prepared {
  FakeZoneManager mgr;
  MotionResult phases = 0;
  MotionResult endCond = 0;
  PhaseEndCondition::ForwardWork work;
};

void prepare(Prepared& p, const std::vector<ZoneLimitSet>& zones, bool near, bool secant = true, bool settled = true) {
  for (const ZoneLimitSet& z : zones) p.mgr.addZone(z);
  PhasePreparation prep;
  prep.setSearchNearNeighbours(near);
  prep.setSearchSecant(secant);
  prep.setStopWhenSettled(settled);
  prep.init(&p.mgr, p.mgr.getFirstZoneOfCmd());
  p.phases = prep.calcPhases();
  if (ipoFailed(p.phases)) return;
  prep.init(&p.mgr, p.mgr.getFirstZoneOfCmd());
  p.endCond = prep.calcAllPhaseEndCond();
  p.work = prep.forwardWork();
}

}  // namespace

// The pass near the neighbours' answers runs only where the whole-range
// searches refused the command: every searched point is admissible, the
// curves are those of the whole-range searches, and the second passes add
// forward checks only.
TEST_F(IvajPreparationCompare, SearchesNearTheNeighboursRunOnlyWhereTheWholeRangeSearchesRefuse) {
  Rng rng{0xD1B54A32D192ED03ull};
  std::uint64_t checksPlain = 0, checksNear = 0;
  double worstDiff = 0.0;
  std::uint64_t readings = 0, readingsApart = 0, aboveNear = 0, abovePlain = 0;
  for (int k = 0; k < 60; ++k) {
    const std::vector<ZoneLimitSet> zones = seededZones(rng, k);
    Prepared plain, near;
    prepare(plain, zones, false);
    prepare(near, zones, true);
    ASSERT_EQ(plain.phases, near.phases) << "case " << k;
    ASSERT_EQ(plain.endCond, near.endCond) << "case " << k;
    ASSERT_EQ(plain.mgr.size(), near.mgr.size()) << "case " << k;
    PhaseEndCondition pec, pecPlain;
    pec.init(&near.mgr);
    pecPlain.init(&plain.mgr);
    for (std::size_t i = 0; i + 1 < near.mgr.size(); ++i) {
      const PhaseEndCond& a = plain.mgr.zone(i).phaseEndCond;
      const PhaseEndCond& b = near.mgr.zone(i).phaseEndCond;
      for (int c = 0; c < 6; ++c) {
        EXPECT_NEAR(a.phaseEnds[c].vel, b.phaseEnds[c].vel, 1e-12) << k << " " << i << " " << c;
        EXPECT_NEAR(a.phaseEnds[c].acc, b.phaseEnds[c].acc, 1e-12) << k << " " << i << " " << c;
      }
      const PhaseEndIpoData& ca = a.upperIpoData;
      const PhaseEndIpoData& cb = b.upperIpoData;
      ASSERT_EQ(ca.empty(), cb.empty());
      if (cb.size() < 2) continue;
      // The searched points; the three upper conditions come from the
      // limit trajectory.
      auto searched = [&](const PhaseEndCond& c, const PhaseEnd& p) {
        for (int j = 0; j < 3; ++j) {
          if (p.vel == c.phaseEnds[j].vel && p.acc == c.phaseEnds[j].acc) return false;
        }
        return true;
      };
      for (const PhaseEnd& p : cb) {
        if (searched(b, p) && pec.checkPhaseEndState(&near.mgr.zone(i), {p.vel, p.acc}) == 0x12000Cu) ++aboveNear;
      }
      for (const PhaseEnd& p : ca) {
        if (searched(a, p) && pecPlain.checkPhaseEndState(&plain.mgr.zone(i), {p.vel, p.acc}) == 0x12000Cu) {
          ++abovePlain;
        }
      }
      const double aHi = std::min(ca.front().acc, cb.front().acc), aLo = std::max(ca.back().acc, cb.back().acc);
      for (int s = 0; s <= 64; ++s) {
        const double acc = aHi + (aLo - aHi) * s / 64.0;
        double va = 0.0, vb = 0.0;
        if (!MathVAJTrajectory::checkPhaseEndCondUpperBound(ca, acc, va) ||
            !MathVAJTrajectory::checkPhaseEndCondUpperBound(cb, acc, vb)) {
          continue;
        }
        const double scale = std::max(1.0, std::fabs(ca.back().vel));
        worstDiff = std::max(worstDiff, std::fabs(va - vb) / scale);
        ++readings;
        if (std::fabs(va - vb) / scale > 1e-6) ++readingsApart;
      }
    }
    // Bounded as the plain search: at most 40 tests.
    EXPECT_LE(near.work.longestNearSearch, 40u) << "case " << k;
    checksPlain += plain.work.checks;
    checksNear += near.work.checks;
  }
  std::printf("forward checks: %llu over the whole range, %llu near the neighbours; readings apart by more than 1e-6: "
              "%llu of %llu (largest %.3e); searched points above the admissible states: %llu plain, %llu near\n",
              static_cast<unsigned long long>(checksPlain), static_cast<unsigned long long>(checksNear),
              static_cast<unsigned long long>(readingsApart), static_cast<unsigned long long>(readings), worstDiff,
              static_cast<unsigned long long>(abovePlain), static_cast<unsigned long long>(aboveNear));
  EXPECT_EQ(aboveNear, 0u);
  EXPECT_EQ(abovePlain, 0u);
  EXPECT_GT(readings, 10000u);
  EXPECT_EQ(readingsApart, 0u);
  EXPECT_GE(checksNear, checksPlain);
}

namespace {

// The zone lists of the interpolator's sweeps: case k % 3 == 0 as the
// multi-zone sweep draws them, 1 as the older random sweep (1 to 12 zones),
// 2 short zones with changing velocity limits.
std::vector<ZoneLimitSet> sweepZones(Rng& rng, int k) {
  std::vector<ZoneLimitSet> zones;
  if (k % 3 == 0) {
    const double sWay = rng.decades(-2.0, 1.0);
    const double tScale = rng.decades(-0.5, 0.5);
    const double sVel = sWay / tScale, sAcc = sVel / tScale, sJrk = sAcc / tScale;
    const int n = 2 + static_cast<int>(rng.uniform() * 7.0);
    for (int i = 0; i < n; ++i) {
      zones.push_back({sWay * rng.range(0.05, 1.0), sVel * rng.range(0.2, 1.5), sAcc * rng.range(0.5, 4.0),
                       sAcc * rng.range(0.5, 4.0), sJrk * rng.range(3.0, 30.0), sJrk * rng.range(3.0, 30.0)});
    }
  } else if (k % 3 == 1) {
    const int n = 1 + static_cast<int>(rng.uniform() * 12.0);
    for (int i = 0; i < n; ++i) {
      zones.push_back({0.02 + rng.uniform() * 0.6, 0.3 + rng.uniform() * 1.5, 1.0 + rng.uniform() * 4.0,
                       1.0 + rng.uniform() * 4.0, 10.0 + rng.uniform() * 60.0, 10.0 + rng.uniform() * 60.0});
    }
  } else {
    zones = seededZones(rng, 1);
  }
  return zones;
}

}  // namespace

// The second passes stepped by the forward checks' margins against passes
// that halve every bracket, over the sweeps' kinds of zone lists: both find the
// same boundary, every end condition lies within the halving search's
// tolerance of its old value, every searched curve point is admissible and
// the curves read alike; the secant steps never cost checks.
TEST_F(IvajPreparationCompare, SecantStepsOfTheSecondPassesFindTheHalvingSearchesEndConditions) {
  Rng rng{0x243F6A8885A308D3ull};
  std::uint64_t checksHalving = 0, checksSecant = 0, secantSteps = 0;
  std::uint64_t conditions = 0, conditionsApart = 0, readings = 0, readingsApart = 0, above = 0;
  std::uint64_t apartAboveHalving = 0, apartAboveSecant = 0;
  double worstVel = 0.0, worstAcc = 0.0, worstReading = 0.0;
  for (int k = 0; k < 90; ++k) {
    const std::vector<ZoneLimitSet> zones = sweepZones(rng, k);
    Prepared halving, secant;
    prepare(halving, zones, true, false);
    prepare(secant, zones, true, true);
    ASSERT_EQ(halving.phases, secant.phases) << "case " << k;
    ASSERT_EQ(halving.endCond, secant.endCond) << "case " << k;
    ASSERT_EQ(halving.mgr.size(), secant.mgr.size()) << "case " << k;
    EXPECT_EQ(halving.work.secantSteps, 0u) << "case " << k;
    PhaseEndCondition pec;
    pec.init(&secant.mgr);
    for (std::size_t i = 0; i + 1 < secant.mgr.size(); ++i) {
      const PhaseEndCond& a = halving.mgr.zone(i).phaseEndCond;
      const PhaseEndCond& b = secant.mgr.zone(i).phaseEndCond;
      for (int c = 0; c < 6; ++c) {
        // The velocity searches end within 1e-9 (or four times the width
        // their 30 halvings reach); the acceleration searches within 1e-7.
        const double dv = std::fabs(a.phaseEnds[c].vel - b.phaseEnds[c].vel);
        const double da = std::fabs(a.phaseEnds[c].acc - b.phaseEnds[c].acc);
        const double tolVel = std::max(2e-9, 8.0 * std::ldexp(std::fabs(a.phaseEnds[c].vel), -28));
        worstVel = std::max(worstVel, dv / std::max(1.0, std::fabs(a.phaseEnds[c].vel)));
        worstAcc = std::max(worstAcc, da);
        ++conditions;
        if (dv > tolVel || da > 1e-7) ++conditionsApart;
      }
      const PhaseEndIpoData& ca = a.upperIpoData;
      const PhaseEndIpoData& cb = b.upperIpoData;
      ASSERT_EQ(ca.empty(), cb.empty()) << "case " << k;
      if (cb.size() < 2) continue;
      for (const PhaseEnd& p : cb) {
        bool searched = true;
        for (int j = 0; j < 3; ++j) {
          if (p.vel == b.phaseEnds[j].vel && p.acc == b.phaseEnds[j].acc) searched = false;
        }
        if (searched && pec.checkPhaseEndState(&secant.mgr.zone(i), {p.vel, p.acc}) == 0x12000Cu) ++above;
      }
      const double aHi = std::min(ca.front().acc, cb.front().acc), aLo = std::max(ca.back().acc, cb.back().acc);
      for (int s = 0; s <= 64; ++s) {
        const double acc = aHi + (aLo - aHi) * s / 64.0;
        double va = 0.0, vb = 0.0;
        if (!MathVAJTrajectory::checkPhaseEndCondUpperBound(ca, acc, va) ||
            !MathVAJTrajectory::checkPhaseEndCondUpperBound(cb, acc, vb)) {
          continue;
        }
        const double d = std::fabs(va - vb) / std::max(1.0, std::fabs(ca.back().vel));
        worstReading = std::max(worstReading, d);
        ++readings;
        if (d <= 1e-6) continue;
        // Where the curves read apart, each is tested below the gap the
        // curve's refinement leaves.
        ++readingsApart;
        auto above = [&](Prepared& p, double v) {
          PhaseEndCondition check;
          check.init(&p.mgr);
          return check.checkPhaseEndState(&p.mgr.zone(i), {v, acc - 1e-6}) == 0x12000Cu;
        };
        if (above(halving, va)) ++apartAboveHalving;
        if (above(secant, vb)) ++apartAboveSecant;
      }
    }
    EXPECT_LE(secant.work.longestNearSearch, 40u) << "case " << k;
    checksHalving += halving.work.checks;
    checksSecant += secant.work.checks;
    secantSteps += secant.work.secantSteps;
  }
  std::printf("forward checks: %llu halving, %llu with secant steps (%llu of them placed by the secant); end "
              "conditions apart beyond the search tolerance: %llu of %llu (largest %.3e in velocity, %.3e in "
              "acceleration); curve readings apart by more than 1e-6: %llu of %llu (largest %.3e; above the admissible "
              "states: %llu halving, %llu secant); searched points above the admissible states: %llu\n",
              static_cast<unsigned long long>(checksHalving), static_cast<unsigned long long>(checksSecant),
              static_cast<unsigned long long>(secantSteps), static_cast<unsigned long long>(conditionsApart),
              static_cast<unsigned long long>(conditions), worstVel, worstAcc,
              static_cast<unsigned long long>(readingsApart), static_cast<unsigned long long>(readings),
              worstReading, static_cast<unsigned long long>(apartAboveHalving),
              static_cast<unsigned long long>(apartAboveSecant), static_cast<unsigned long long>(above));
  EXPECT_EQ(above, 0u);
  EXPECT_LE(apartAboveSecant, apartAboveHalving);
  EXPECT_EQ(conditionsApart, 0u);
  EXPECT_LT(static_cast<double>(readingsApart), 0.01 * static_cast<double>(readings));
  EXPECT_LE(checksSecant, checksHalving);
}

namespace {

bool samePoints(const PhaseEndIpoData& a, const PhaseEndIpoData& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (a[i].vel != b[i].vel || a[i].acc != b[i].acc || a[i].type != b[i].type) return false;
  }
  return true;
}

}  // namespace

// The forward checks' intersection tests stopped once their samples settle
// against tests running every round, over the sweeps' kinds of zone lists:
// the same end conditions and curves to the last bit, found by the same
// checks (their margins steer the searches, so equal counts show that the
// margins are the same too).
TEST_F(IvajPreparationCompare, IntersectionTestsStoppedOnceSettledGiveTheSameEndConditions) {
  Rng rng{0x452821E638D01377ull};
  for (int k = 0; k < 60; ++k) {
    const std::vector<ZoneLimitSet> zones = sweepZones(rng, k);
    Prepared every, settled;
    prepare(every, zones, true, true, false);
    prepare(settled, zones, true, true, true);
    ASSERT_EQ(every.phases, settled.phases) << "case " << k;
    ASSERT_EQ(every.endCond, settled.endCond) << "case " << k;
    ASSERT_EQ(every.mgr.size(), settled.mgr.size()) << "case " << k;
    EXPECT_EQ(every.work.checks, settled.work.checks) << "case " << k;
    EXPECT_EQ(every.work.zonesWalked, settled.work.zonesWalked) << "case " << k;
    EXPECT_EQ(every.work.secantSteps, settled.work.secantSteps) << "case " << k;
    for (std::size_t i = 0; i < settled.mgr.size(); ++i) {
      const PhaseEndCond& a = every.mgr.zone(i).phaseEndCond;
      const PhaseEndCond& b = settled.mgr.zone(i).phaseEndCond;
      for (int c = 0; c < 6; ++c) {
        EXPECT_EQ(a.phaseEnds[c].vel, b.phaseEnds[c].vel) << k << " " << i << " " << c;
        EXPECT_EQ(a.phaseEnds[c].acc, b.phaseEnds[c].acc) << k << " " << i << " " << c;
      }
      EXPECT_TRUE(samePoints(a.upperIpoData, b.upperIpoData)) << k << " " << i;
      for (int c = 0; c < 3; ++c) EXPECT_TRUE(samePoints(a.lowerIpoData[c], b.lowerIpoData[c])) << k << " " << i;
    }
  }
}

// Two commands of the interpolator's seeded cases: a search over the whole
// range for every curve point finds no admissible state at two samples in
// a row and refuses the command; started near the neighbours' answers the
// searches find the curve.
TEST_F(IvajPreparationCompare, WholeRangeSearchesRefuseCommandsTheNearSearchesPrepare) {
  const std::vector<ZoneLimitSet> cases[] = {
      {{1.5884596559724815, 4.146555490115416, 40.849594910455359, 36.216489448543371, 143.28557267638948, 291.72109321579865},
       {0.77174515300451085, 5.2271863836272185, 15.661076535020445, 18.033638579639195, 523.3720123089862, 141.07615038792585},
       {1.3535000451168724, 1.4812193382477246, 10.660370585209257, 17.098910397191275, 468.06364019693143, 224.34401309094838},
       {1.1399217019394159, 2.6817508955912515, 24.141558707944505, 23.8563280424688, 629.19175333615101, 687.34224132794259},
       {1.7060550558119487, 2.4097769741107227, 20.09298209078457, 26.500399718142962, 436.97602419083455, 162.6026274406868},
       {1.3933822001555978, 4.4074602262558988, 28.338755747221679, 35.943078152807431, 637.40222678403904, 536.80374778570877},
       {1.6840304808221682, 1.2760173387952856, 25.410370439151425, 23.48835297789088, 332.72331786363179, 599.5853185224546},
       {1.1144038553630995, 5.874750859559926, 12.499471544942049, 10.141696284723807, 177.06585087817072, 102.43767545205003}},
      {{0.018165335957734927, 0.030067889911679229, 0.055668765174262468, 0.095219808995527011, 0.51836554931908518, 0.6023093358536632},
       {0.0031988572338883963, 0.02641566244308861, 0.024883939882305365, 0.017698006243133956, 0.19371739617818251, 0.78916292392349996},
       {0.0057217401237064031, 0.031838282832091773, 0.027700234971774935, 0.095669497378358948, 0.51836407946220009, 0.35962907561015844},
       {0.0088545357311991101, 0.010591415810646801, 0.041339389526190345, 0.047462579063796737, 0.8493855100682427, 0.19524923067354161}},
  };
  int k = 0;
  for (const auto& zones : cases) {
    Prepared plain, near;
    m_trace.clear();
    prepare(plain, zones, false);
    EXPECT_EQ(plain.phases, 0x120000u) << k;
    EXPECT_EQ(plain.endCond, 0xF0120001u) << k;
    EXPECT_TRUE(m_trace.contains("Got two errors in a row! We have to abort the preparation!")) << k;
    prepare(near, zones, true);
    EXPECT_EQ(near.endCond, 0x120001u) << k;
    ++k;
  }
}
