// Curve searches started near the neighbours' answers against searches
// over the whole range, on seeded zone lists.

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

void prepare(Prepared& p, const std::vector<ZoneLimitSet>& zones, bool near) {
  for (const ZoneLimitSet& z : zones) p.mgr.addZone(z);
  PhasePreparation prep;
  prep.setSearchNearNeighbours(near);
  prep.init(&p.mgr, p.mgr.getFirstZoneOfCmd());
  p.phases = prep.calcPhases();
  if (ipoFailed(p.phases)) return;
  prep.init(&p.mgr, p.mgr.getFirstZoneOfCmd());
  p.endCond = prep.calcAllPhaseEndCond();
  p.work = prep.forwardWork();
}

}  // namespace

// Searches started near the neighbours' answers against searches over the
// whole range: every point of the new curves is admissible, the curves
// read as the old ones within the search tolerance's reach, and the
// preparation needs fewer forward checks.
TEST_F(IvajPreparationCompare, SearchesNearTheNeighboursGiveTheSameCurvesWithFewerChecks) {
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
  EXPECT_LT(static_cast<double>(readingsApart), 0.01 * static_cast<double>(readings));
  EXPECT_LT(static_cast<double>(checksNear), 0.9 * static_cast<double>(checksPlain));
}
