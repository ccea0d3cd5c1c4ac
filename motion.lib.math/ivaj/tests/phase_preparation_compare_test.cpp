// End-condition curves of seeded zone lists: every searched point is
// admissible, a reused preparation keeps nothing of the commands before,
// and a command whose curve searches fail twice in a row is
// refused.

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "seeded_rng.h"
#include "fake_zone_manager.h"
#include "refused_zone_lists.h"
#include "math_trace_test.h"
#include "prep_test_access.h"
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
};

void prepare(Prepared& p, const std::vector<ZoneLimitSet>& zones, PhasePreparation* reused = nullptr) {
  for (const ZoneLimitSet& z : zones) p.mgr.addZone(z);
  PhasePreparation own;
  PhasePreparation& prep = reused != nullptr ? *reused : own;
  prep.init(&p.mgr, p.mgr.getFirstZoneOfCmd());
  p.phases = prep.calcPhases();
  if (ipoFailed(p.phases)) return;
  prep.init(&p.mgr, p.mgr.getFirstZoneOfCmd());
  p.endCond = prep.calcAllPhaseEndCond();
}

}  // namespace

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

// Over both kinds of seeded zone lists and the sweeps' kinds: every point
// the curve searches found (the three upper conditions come from the limit
// trajectory) is admissible.
TEST_F(IvajPreparationCompare, SearchedCurvePointsAreAdmissible) {
  struct Family {
    const char* name;
    std::uint64_t seed;
    int cases;
    std::vector<ZoneLimitSet> (*zones)(Rng&, int);
  };
  const Family families[] = {
      {"seeded", 0xD1B54A32D192ED03ull, 60, seededZones},
      {"sweeps", 0x243F6A8885A308D3ull, 90, sweepZones},
  };
  for (const Family& f : families) {
    Rng rng{f.seed};
    std::uint64_t searchedPoints = 0, above = 0, prepared = 0;
    for (int k = 0; k < f.cases; ++k) {
      const std::vector<ZoneLimitSet> zones = f.zones(rng, k);
      Prepared p;
      prepare(p, zones);
      ASSERT_FALSE(ipoFailed(p.phases)) << f.name << " case " << k;
      if (ipoFailed(p.endCond)) continue;
      ++prepared;
      PhaseEndCondition pec;
      pec.init(&p.mgr);
      for (std::size_t i = 0; i + 1 < p.mgr.size(); ++i) {
        const PhaseEndCond& c = p.mgr.zone(i).phaseEndCond;
        for (const PhaseEnd& q : c.upperIpoData) {
          bool searched = true;
          for (int j = 0; j < 3; ++j) {
            if (q.vel == c.phaseEnds[j].vel && q.acc == c.phaseEnds[j].acc) searched = false;
          }
          if (!searched) continue;
          ++searchedPoints;
          if (PhasePreparationTestAccess::checkPhaseEndState(pec, &p.mgr.zone(i), {q.vel, q.acc}) == 0x12000Cu) ++above;
        }
      }
    }
    std::printf("%s: %llu of %d commands prepared, %llu searched curve points, %llu above the admissible states\n",
                f.name, static_cast<unsigned long long>(prepared), f.cases,
                static_cast<unsigned long long>(searchedPoints), static_cast<unsigned long long>(above));
    EXPECT_EQ(above, 0u) << f.name;
    EXPECT_GT(searchedPoints, 1000u) << f.name;
    EXPECT_GE(prepared, static_cast<std::uint64_t>(f.cases * 9 / 10)) << f.name;
  }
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

// A preparation object reused from command to command keeps nothing of the
// commands before: over the sweeps' kinds of zone lists the same end
// conditions and curves to the last bit as a new object.
TEST_F(IvajPreparationCompare, ReusedPreparationGivesTheSameEndConditionsAsANewOne) {
  Rng rng{0x452821E638D01377ull};
  PhasePreparation reused;
  for (int k = 0; k < 60; ++k) {
    const std::vector<ZoneLimitSet> zones = sweepZones(rng, k);
    Prepared every, settled;
    prepare(every, zones);
    prepare(settled, zones, &reused);
    ASSERT_EQ(every.phases, settled.phases) << "case " << k;
    ASSERT_EQ(every.endCond, settled.endCond) << "case " << k;
    ASSERT_EQ(every.mgr.size(), settled.mgr.size()) << "case " << k;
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

// Two commands of the interpolator's seeded cases: the search for two curve
// points in a row finds no admissible state, and the command is refused with
// the search's code and the traces of the failures and of the abort, no
// floating-point flag raised.
TEST_F(IvajPreparationCompare, CommandsWhoseCurveSearchesFailTwiceInARowAreRefused) {
  const std::vector<ZoneLimitSet>* const cases[] = {&ivaj_test::kEightZonesTwoFailedSearches,
                                                     &ivaj_test::kFourZonesTwoFailedSearches};
  int k = 0;
  for (const auto* zones : cases) {
    Prepared p;
    m_trace.clear();
    prepare(p, *zones);
    EXPECT_EQ(p.phases, 0x120000u) << k;
    EXPECT_EQ(p.endCond, 0xF0120001u) << k;
    EXPECT_TRUE(m_trace.contains("LimTrajCalcPhaseEndCond. vel:")) << k;
    EXPECT_TRUE(m_trace.contains("Got two errors in a row! We have to abort the preparation!")) << k;
    EXPECT_TRUE(m_trace.contains("LimTrajectoryCalcPhaseEndIpo. zoneStartWay:")) << k;
    ++k;
  }
}
