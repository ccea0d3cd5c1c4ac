// What the zone interpolator's speed goals leave once the work its
// methods cannot skip is timed directly, next to the measured code in the
// same run:
//  - preparation of 100 zones (goal 1 ms per axis): the forward checks
//    that the bounded admissibility searches need, each timed as the bare
//    profile maths over the zones it walks, against the whole preparation;
//  - the worst cycle of one axis (goal 1 us): the least closed-form work
//    of each zone switch in that cycle, on the states of that cycle,
//    against the same cycle replayed warm and the single worst cycle seen;
//  - the first cycle of 64 axes (goal 50 us): reading each axis' own data
//    after the other axes' preparations, against the first cycle itself.
// Each prints both numbers, their ratio and whether the goal lies below
// the floor.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <memory>
#include <vector>

#include "fake_zone_manager.h"
#include "motion/core/ipo/ipo_ivaj.h"
#include "motion/core/ipo/math_vaj_trajectory.h"
#include "motion/core/ipo/phase_calc.h"
#include "motion/core/ipo/phase_end_condition.h"
#include "motion/core/ipo/phase_preparation.h"

using namespace motion::core::ipo;
using ivaj_test::FakeZoneManager;
using Clock = std::chrono::steady_clock;

namespace {

double usSince(Clock::time_point t0) { return std::chrono::duration<double, std::micro>(Clock::now() - t0).count(); }

struct Samples {
  std::vector<double> v;
  void add(double x) { v.push_back(x); }
  double min() const { return v.empty() ? 0.0 : *std::min_element(v.begin(), v.end()); }
  double max() const { return v.empty() ? 0.0 : *std::max_element(v.begin(), v.end()); }
  double median() const {
    if (v.empty()) return 0.0;
    std::vector<double> s = v;
    std::sort(s.begin(), s.end());
    return s[s.size() / 2];
  }
};

const char* verdict(double goal, double floor) {
  return goal < floor ? "goal BELOW the floor (cannot be met with this work)" : "goal above the floor (reachable)";
}

// ======================================================================
// 1. Preparation
// ======================================================================

// The zone lists of the preparation benchmark: short zones with changing
// velocity limits and long ones at the end, and benign zones.
std::unique_ptr<FakeZoneManager> makeZoneSwitchZones(std::size_t n) {
  auto mgr = std::make_unique<FakeZoneManager>();
  const std::size_t longZones = std::max<std::size_t>(2, n * 8 / 68);
  for (std::size_t i = 0; i + longZones < n; ++i) {
    const double vel = 0.6 + 0.1 * static_cast<double>((i * 7) % 5);
    mgr->addZone({0.0015 + 0.001 * static_cast<double>((i * 3) % 4), vel, 4.0, 4.0, 40.0, 40.0});
  }
  for (std::size_t i = 0; i < longZones; ++i) mgr->addZone({0.25, 1.0, 4.0, 4.0, 40.0, 40.0});
  return mgr;
}

std::unique_ptr<FakeZoneManager> makeBenignZones(std::size_t n) {
  auto mgr = std::make_unique<FakeZoneManager>();
  for (std::size_t i = 0; i < n; ++i) {
    const double vel = 1.0 + 0.5 * static_cast<double>((i * 7) % 5);
    const double len = 0.2 + 0.1 * static_cast<double>((i * 3) % 4);
    mgr->addZone({len, vel, 4.0, 4.0, 40.0, 40.0});
  }
  return mgr;
}

// The whole preparation as IpoIVAJ runs it (limit trajectories, then end
// conditions), with the forward checks it made.
double prepareWholeMs(FakeZoneManager& mgr, bool& ok, std::uint64_t& checks, std::uint64_t& zonesWalked) {
  PhasePreparation prep;
  const auto t0 = Clock::now();
  prep.init(&mgr, mgr.getFirstZoneOfCmd());
  const MotionResult r1 = prep.calcPhases();
  const std::uint64_t c1 = prep.forwardWork().checks, w1 = prep.forwardWork().zonesWalked;
  prep.init(&mgr, mgr.getFirstZoneOfCmd());
  const MotionResult r2 = ipoFailed(r1) ? r1 : prep.calcAllPhaseEndCond();
  const double ms = usSince(t0) / 1000.0;
  ok = !ipoFailed(r2);
  checks = c1 + prep.forwardWork().checks;
  zonesWalked = w1 + prep.forwardWork().zonesWalked;
  return ms;
}

bool endsAtRest(const TrajectoryData& lt) { return !(lt.velEnd >= 1e-9 - 1e-10) && !(std::fabs(lt.accEnd) >= 1e-7 - 1e-10); }

// Certainly stops beyond the zone: the way to a full stop need not be
// computed (the same bound the library's checks use).
bool stopsBeyond(VATuple t, const ZoneEffLimits& l) {
  if (!(l.decMax > 0.0 && l.jrkDecMax > 0.0) || !(t.vel > 0.0) || !(t.acc >= -l.decMax) || !std::isfinite(t.vel) ||
      !std::isfinite(t.acc)) {
    return false;
  }
  if (t.acc < 0.0 && !(t.vel > 2.0 * t.acc * t.acc / (2.0 * l.jrkDecMax))) return false;
  const double lower = t.vel * t.vel / (2.0 * l.decMax);
  return std::isfinite(lower) && lower > 2.0 * (l.dWay + 1e-12);
}

// One zone of a forward check: the state entering it and the limit
// trajectory phases the passage is tested against.
struct ZoneStep {
  const Zone* zone = nullptr;
  double vel = 0.0, acc = 0.0, accTarget = 0.0;
};
struct CheckRecord {
  const Zone* start = nullptr;
  VATuple t;
  MotionResult result = 0;
};

// The forward check written out: per zone walked the four-phase passage,
// its test against the zone's limit trajectory and the zone-end check,
// nothing else. Records what it tested.
class DirectForwardCheck {
public:
  DirectForwardCheck(IZoneManager* mgr, std::vector<CheckRecord>* checks, std::vector<ZoneStep>* steps)
      : m_mgr(mgr), m_checks(checks), m_steps(steps) {
    m_pec.init(mgr);
  }

  MotionResult check(const Zone* zone, VATuple t) {
    if (t.vel == 0.0 && t.acc == 0.0) return PEC_BELOW;
    const VATuple t0 = t;
    const MotionResult r = walk(zone, t);
    if (m_checks != nullptr) m_checks->push_back({zone, t0, r});
    return r;
  }
  bool zoneEndOk(const Zone* zone, VATuple t) { return m_pec.checkZoneEndVATuple(zone, t); }
  IZoneManager* mgr() const { return m_mgr; }

private:
  MotionResult zoneStep(const Zone* cur, const Zone* n, VATuple& t) {
    const ZoneEffLimits& l = cur->limits;
    if (t.acc > l.accMax) return PEC_CROSSES;
    if (!stopsBeyond(t, l)) {
      double stopWay = 0.0;
      if (ipoFailed(m_pc.calcWayToFullStop(t.vel, t.acc, stopWay, false))) {
        double vE = 0.0, aE = 0.0;
        const MotionResult r = m_pc.calcOnePhaseZone(t.vel, t.acc, PHASE_JRK_CONST, l.jrkDecMax, vE, aE, false);
        if (r == VAJ_E_NO_ROOT) return PEC_NEG_VEL;
        if (!ipoFailed(r)) t = {vE, aE};
        return r;
      }
      if (stopWay <= l.dWay + 1e-12) return PEC_FULL_STOP;
    }
    if (n == nullptr || n->limitTrajectory.calcState == 0) return PEC_CROSSES;
    if (cur->limitTrajectory.calcState == 2 && cur->limitTrajectory.velEnd == 0.0 &&
        cur->limitTrajectory.accEnd == 0.0) {
      return PEC_CROSSES;
    }
    double vE = 0.0, aE = -std::min(l.decMax, n->limits.decMax);
    if (m_steps != nullptr) m_steps->push_back({cur, t.vel, t.acc, aE});
    const MotionResult r = m_pc.calc4PhasesForward(t.vel, t.acc, vE, aE, false);
    if (!ipoFailed(r)) {
      t = {vE, aE};
      return IVAJ_OK;
    }
    if (r == VAJ_E_REVERSE) return PEC_NEG_VEL;
    if (r == PHC_E_FWD_ABOVE_TARGET) return PEC_CROSSES;
    return r;
  }

  MotionResult walk(const Zone* zone, VATuple& t) {
    const Zone* cur = zone;
    for (int guard = 0; guard < 100000 && cur != nullptr; ++guard) {
      const Zone* n = m_mgr->getNextZone(cur);
      m_pc.init(&cur->limits);
      const MotionResult r = zoneStep(cur, n, t);
      if (ipoFailed(r)) return r;
      if (r == PEC_CROSSES || r == PEC_BELOW || r == PEC_NEG_VEL) return r;
      if (n == nullptr && r == PEC_FULL_STOP) return PEC_BELOW;
      MotionResult last = IVAJ_OK;
      const TrajectoryData& lt = cur->limitTrajectory;
      if (lt.calcState == 1) {
        for (const TrajectoryData& slot : cur->additional.preliminaryLimTraj) {
          if (slot.calcState == 0) continue;
          last = m_pc.checkTrajIntersection(&slot);
          if (last == PEC_CROSSES) return PEC_CROSSES;
        }
      } else if (lt.calcState == 2) {
        last = m_pc.checkTrajIntersection(&lt);
        if (last == PEC_CROSSES) return PEC_CROSSES;
      } else {
        return PHC_E_NO_LIMIT_TRAJ;
      }
      if (r == PEC_FULL_STOP || last == PEC_BELOW) return PEC_BELOW;
      if (!m_pec.checkZoneEndVATuple(cur, t)) return PEC_BELOW;
      if (n == nullptr) return PEC_CROSSES;
      cur = n;
    }
    return IVAJ_E_GENERAL;
  }

  IZoneManager* m_mgr;
  PhaseEndCondition m_pec;
  PhaseCalc m_pc;
  std::vector<CheckRecord>* m_checks;
  std::vector<ZoneStep>* m_steps;
};

// The admissibility searches in their plain bounded form: halving the
// velocity (acceleration kept, at most 30 tests, tolerance 1e-9) or the
// acceleration (velocity kept, at most 40 tests, tolerance 1e-7), each
// test one forward check. Answers the state found; counts searches.
struct PlainSearches {
  DirectForwardCheck& fc;
  std::uint64_t searches = 0;

  bool fixAcc(const Zone* zone, const Zone* start, VATuple& t) {
    ++searches;
    const PhaseEnd& c4 = zone->phaseEndCond.phaseEnds[3];
    double lo = 0.0, up = t.vel;
    if (t.acc < 0.0) {
      lo = c4.acc != 0.0 ? t.acc * c4.vel / c4.acc : 0.0;
      up = std::max(t.vel, lo);
    }
    const double tol = up < 1.0000000000000002e-06 ? up * 0.001 : 1e-9;
    bool found = false, haveLast = false;
    double lastOk = 0.0;
    for (int k = 0; k < 30; ++k) {
      const double v = k == 0 ? lo : (k == 1 ? up : (lo + up) / 2.0);
      const MotionResult r = fc.check(start, {v, t.acc});
      if (ipoFailed(r)) return false;
      if (r == PEC_BELOW) {
        lastOk = v;
        haveLast = true;
        lo = v;
        if (!(v == 0.0 && t.acc == 0.0)) found = true;
      } else if (r == PEC_NEG_VEL) {
        lo = v;
        found = false;
      } else {
        up = v;
        if (v == lo) found = true;
        if (k == 0 && t.acc < 0.0) return false;
      }
      if ((std::fabs(up - lo) <= tol || up < lo) && found) {
        t.vel = lo;
        return true;
      }
    }
    if (found) {
      t.vel = lo;
      return true;
    }
    if (haveLast && lastOk > 0.0) {
      t.vel = lastOk;
      return true;
    }
    return false;
  }

  bool fixVel(const Zone* zone, const Zone* start, VATuple& t) {
    ++searches;
    double lo = std::min(t.acc, 0.0), up = std::max(t.acc, 0.0);
    bool found = false, haveLast = false;
    double lastOk = 0.0;
    for (int k = 0; k < 40; ++k) {
      const double a = k == 0 ? lo : (k == 1 ? up : (lo + up) / 2.0);
      if (!fc.zoneEndOk(zone, {t.vel, a})) {
        lo = a;
        found = false;
      } else {
        const MotionResult r = fc.check(start, {t.vel, a});
        if (ipoFailed(r)) return false;
        if (r == PEC_BELOW) {
          lastOk = a;
          haveLast = true;
          if (!(t.vel == 0.0 && a == 0.0)) {
            if (std::fabs(up - a) > 1e-7 && a <= up) {
              lo = a;
              found = true;
            } else {
              t.acc = a;
              return true;
            }
          }
        } else if (r == PEC_NEG_VEL) {
          lo = a;
          found = false;
        } else {
          up = a;
          if (a == lo) return false;
        }
      }
      if ((std::fabs(up - lo) <= 1e-7 || up < lo) && found) {
        t.acc = lo;
        return true;
      }
    }
    if (found) {
      t.acc = lo;
      return true;
    }
    if (haveLast && lastOk != 0.0) {
      t.acc = lastOk;
      return true;
    }
    return false;
  }

  bool endCond(const Zone* zone, VATuple& t, bool fixAccel) {
    const Zone* n = fc.mgr()->getNextZone(zone);
    if (n == nullptr) return false;
    if (fixAccel) {
      if (!fixAcc(zone, n, t)) return false;
      if (t.vel == 0.0 && t.acc > 0.0) return fixVel(zone, n, t);
      return true;
    }
    return fixVel(zone, n, t);
  }
};

// The searches each zone's end needs at the least: the fastest state at
// the highest acceleration and, where it differs, at zero acceleration;
// then eight samples of the curve between each pair of the three upper
// states. The curve refinement (up to 30 points), the lower curves and the
// limit trajectories come on top and are left out. Runs on zones whose
// limit trajectories and lower conditions are prepared.
void runLeastSearches(FakeZoneManager& mgr, PlainSearches& s, std::uint64_t& failed) {
  for (Zone* z : mgr.zones()) {
    const Zone* n = mgr.getNextZone(z);
    if (n == nullptr || endsAtRest(z->limitTrajectory)) continue;
    const TrajectoryData& lt = z->limitTrajectory;
    VATuple c1{lt.velEnd, std::min(z->limits.accMax, n->limits.accMax)};
    if (!s.endCond(z, c1, true)) ++failed;
    VATuple c2{lt.velEnd, 0.0};
    if (std::fabs(lt.accEnd) > 1e-7 && c1.vel < lt.velEnd - 1e-9) {
      if (!s.endCond(z, c2, true)) ++failed;
    }
    const VATuple c3{lt.velEnd, lt.accEnd};
    auto samples = [&](VATuple first, VATuple second) {
      if (std::fabs(first.vel - second.vel) <= 1e-10 || std::fabs(first.acc - second.acc) <= 1e-10) return;
      double a = (first.acc < 0.0 || second.acc < 0.0) ? std::min(first.acc, second.acc)
                                                       : std::max(first.acc, second.acc);
      for (int i = 1; i <= 8; ++i) {
        VATuple p{first.vel + i * (second.vel - first.vel) / 9.0, a};
        if (!s.endCond(z, p, false)) {
          ++failed;
          continue;
        }
        if (a > 0.0) a = p.acc;
      }
    };
    samples(c1, c2);
    samples(c2, c3);
  }
}

struct ListFloor {
  Samples wholeMs, searchesMs, libCheckUs, directCheckUs, profileUs, passageUs;
  std::uint64_t measuredChecks = 0, measuredWalked = 0, leastChecks = 0, leastSearches = 0, leastSteps = 0;
  std::uint64_t mismatches = 0, failedSearches = 0, zones = 0;
};

void measureList(bool zoneSwitch, std::size_t n, ListFloor& f, benchmark::State& state) {
  auto make = [&]() { return zoneSwitch ? makeZoneSwitchZones(n) : makeBenignZones(n); };
  f.zones = n;
  // The whole preparation, as measured so far.
  auto mgr = make();
  bool ok = false;
  f.wholeMs.add(prepareWholeMs(*mgr, ok, f.measuredChecks, f.measuredWalked));
  if (!ok) {
    state.SkipWithError("preparation failed");
    return;
  }
  // The least searches on the prepared zones, timed, recording their checks.
  std::vector<CheckRecord> checks;
  std::vector<ZoneStep> steps;
  {
    DirectForwardCheck fc(mgr.get(), &checks, &steps);
    PlainSearches s{fc};
    std::uint64_t failed = 0;
    runLeastSearches(*mgr, s, failed);
    f.leastSearches = s.searches;
    f.failedSearches = failed;
  }
  f.leastChecks = checks.size();
  f.leastSteps = steps.size();
  {
    DirectForwardCheck fc(mgr.get(), nullptr, nullptr);
    PlainSearches s{fc};
    std::uint64_t failed = 0;
    const auto t0 = Clock::now();
    runLeastSearches(*mgr, s, failed);
    f.searchesMs.add(usSince(t0) / 1000.0);
  }
  if (checks.empty()) return;
  const double nc = static_cast<double>(checks.size());
  // The library's own forward check on the same states; same answers?
  PhaseEndCondition pec;
  pec.init(mgr.get());
  std::uint64_t mismatches = 0;
  for (const CheckRecord& c : checks) {
    if (pec.calcFwdCheckIntersection(c.start, c.t) != c.result) ++mismatches;
  }
  f.mismatches = mismatches;
  {
    const auto t0 = Clock::now();
    for (const CheckRecord& c : checks) benchmark::DoNotOptimize(pec.calcFwdCheckIntersection(c.start, c.t));
    f.libCheckUs.add(usSince(t0) / nc);
  }
  {
    DirectForwardCheck fc(mgr.get(), nullptr, nullptr);
    const auto t0 = Clock::now();
    for (const CheckRecord& c : checks) benchmark::DoNotOptimize(fc.check(c.start, c.t));
    f.directCheckUs.add(usSince(t0) / nc);
  }
  // The cheapest form: per zone walked only the four-phase passage and its
  // test against the limit trajectory, from the recorded entry states.
  PhaseCalc pc;
  {
    const auto t0 = Clock::now();
    for (const ZoneStep& st : steps) {
      pc.init(&st.zone->limits);
      double vE = 0.0, aE = st.accTarget;
      const MotionResult r = pc.calc4PhasesForward(st.vel, st.acc, vE, aE, false);
      benchmark::DoNotOptimize(r);
      const TrajectoryData& lt = st.zone->limitTrajectory;
      if (!ipoFailed(r)) {
        if (lt.calcState == 2) {
          benchmark::DoNotOptimize(pc.checkTrajIntersection(&lt));
        } else {
          for (const TrajectoryData& slot : st.zone->additional.preliminaryLimTraj) {
            if (slot.calcState != 0) benchmark::DoNotOptimize(pc.checkTrajIntersection(&slot));
          }
        }
      }
      benchmark::DoNotOptimize(vE);
    }
    f.profileUs.add(usSince(t0) / nc);
  }
  // The passage alone, without the test against the limit trajectory.
  {
    const auto t0 = Clock::now();
    for (const ZoneStep& st : steps) {
      pc.init(&st.zone->limits);
      double vE = 0.0, aE = st.accTarget;
      benchmark::DoNotOptimize(pc.calc4PhasesForward(st.vel, st.acc, vE, aE, false));
      benchmark::DoNotOptimize(vE);
    }
    f.passageUs.add(usSince(t0) / nc);
  }
}

void printListFloor(const char* what, const ListFloor& f) {
  const double z = static_cast<double>(f.zones);
  const double goalMs = z / 100.0;
  const double perCheck = f.profileUs.min();
  const double floorChecks = static_cast<double>(f.leastChecks) * perCheck / 1000.0;
  const double floorOnePerSearch = static_cast<double>(f.leastSearches) * perCheck / 1000.0;
  const double measured = f.wholeMs.median();
  std::printf("%s, %zu zones: whole preparation min/median/worst %.3f/%.3f/%.3f ms with %llu forward checks "
              "(%.0f per zone, %.1f zones walked each); goal <= %.2f ms\n",
              what, static_cast<std::size_t>(f.zones), f.wholeMs.min(), measured, f.wholeMs.max(),
              static_cast<unsigned long long>(f.measuredChecks), static_cast<double>(f.measuredChecks) / z,
              f.measuredChecks > 0 ? static_cast<double>(f.measuredWalked) / static_cast<double>(f.measuredChecks) : 0.0,
              goalMs);
  std::printf("  least searches (two upper states and 16 curve samples per zone, plain bounded halving, no "
              "refinement): %llu searches (%.1f per zone), %llu forward checks (%.0f per zone, %.1f tests per "
              "search, %.1f zones walked each), %llu failed searches; these searches alone took %.3f/%.3f ms "
              "(min/median)\n",
              static_cast<unsigned long long>(f.leastSearches), static_cast<double>(f.leastSearches) / z,
              static_cast<unsigned long long>(f.leastChecks), static_cast<double>(f.leastChecks) / z,
              f.leastSearches > 0 ? static_cast<double>(f.leastChecks) / static_cast<double>(f.leastSearches) : 0.0,
              f.leastChecks > 0 ? static_cast<double>(f.leastSteps) / static_cast<double>(f.leastChecks) : 0.0,
              static_cast<unsigned long long>(f.failedSearches), f.searchesMs.min(), f.searchesMs.median());
  std::printf("  one forward check on those states (min/median us): library %.3f/%.3f, written out %.3f/%.3f, "
              "bare profile maths (passage + limit test per zone walked) %.3f/%.3f, passage alone %.3f/%.3f; "
              "answers differing from the library's: %llu\n",
              f.libCheckUs.min(), f.libCheckUs.median(), f.directCheckUs.min(), f.directCheckUs.median(),
              f.profileUs.min(), f.profileUs.median(), f.passageUs.min(), f.passageUs.median(),
              static_cast<unsigned long long>(f.mismatches));
  std::printf("  FLOOR checks x bare cost: %.3f ms; measured/floor %.1f; goal/floor %.3f: %s\n", floorChecks,
              floorChecks > 0.0 ? measured / floorChecks : 0.0, floorChecks > 0.0 ? goalMs / floorChecks : 0.0,
              verdict(goalMs, floorChecks));
  std::printf("  FLOOR one check per search (the fewest any search over forward checks makes) x bare cost: "
              "%.3f ms; measured/floor %.1f; goal/floor %.3f: %s\n",
              floorOnePerSearch, floorOnePerSearch > 0.0 ? measured / floorOnePerSearch : 0.0,
              floorOnePerSearch > 0.0 ? goalMs / floorOnePerSearch : 0.0, verdict(goalMs, floorOnePerSearch));
}

void BM_PreparationFloor(benchmark::State& state) {
  const auto n = static_cast<std::size_t>(state.range(0));
  ListFloor sw, benign;
  for (auto _ : state) {
    measureList(true, n, sw, state);
    measureList(false, n, benign, state);
  }
  printListFloor("zone-switch command", sw);
  printListFloor("benign zones", benign);
  state.counters["zone_switch_median_ms"] = sw.wholeMs.median();
  state.counters["zone_switch_floor_ms"] = static_cast<double>(sw.leastChecks) * sw.profileUs.min() / 1000.0;
  state.counters["benign_median_ms"] = benign.wholeMs.median();
  state.counters["benign_floor_ms"] = static_cast<double>(benign.leastChecks) * benign.profileUs.min() / 1000.0;
}
BENCHMARK(BM_PreparationFloor)->Arg(100)->Arg(10)->Iterations(5)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
