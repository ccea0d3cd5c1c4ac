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
#include <string>
#include <vector>

#include "fake_zone_manager.h"
#include "ivaj_bench_commands.h"
#include "motion/core/debug_trace.h"
#include "motion/core/ipo/ipo_ivaj.h"
#include "motion/core/ipo/math_vaj_trajectory.h"
#include "motion/core/ipo/phase_calc.h"
#include "motion/core/ipo/phase_end_condition.h"
#include "motion/core/ipo/phase_preparation.h"
#include "motion/core/math/trace_sink.h"
#include "recording_trace.h"

using namespace motion::core::ipo;
using ivaj_test::FakeZoneManager;
using namespace ivaj_bench;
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

// The whole preparation as IpoIVAJ runs it (limit trajectories, then end
// conditions).
double prepareWholeMs(FakeZoneManager& mgr, bool& ok) {
  PhasePreparation prep;
  const auto t0 = Clock::now();
  prep.init(&mgr, mgr.getFirstZoneOfCmd());
  const MotionResult r1 = prep.calcPhases();
  prep.init(&mgr, mgr.getFirstZoneOfCmd());
  const MotionResult r2 = ipoFailed(r1) ? r1 : prep.calcAllPhaseEndCond();
  const double ms = usSince(t0) / 1000.0;
  ok = !ipoFailed(r2);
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
  std::uint64_t leastChecks = 0, leastSearches = 0, leastSteps = 0;
  std::uint64_t mismatches = 0, failedSearches = 0, zones = 0;
};

// kind 0: zone switches, 1: benign zones, 2: zones of one random scale.
void measureList(int kind, std::size_t n, ListFloor& f, benchmark::State& state) {
  auto make = [&]() {
    return kind == 0 ? makeZoneSwitchZones(n) : (kind == 1 ? makeBenignZones(n) : makeScaledZones(n, 0x5CA1EDull));
  };
  f.zones = n;
  // The whole preparation, as measured so far.
  auto mgr = make();
  bool ok = false;
  const double wholeMs = prepareWholeMs(*mgr, ok);
  if (!ok) {
    state.SkipWithError("preparation failed");
    return;
  }
  f.wholeMs.add(wholeMs);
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
  std::printf("%s, %zu zones: whole preparation min/median/worst %.3f/%.3f/%.3f ms; goal <= %.2f ms: %s\n",
              what, static_cast<std::size_t>(f.zones), f.wholeMs.min(), measured, f.wholeMs.max(), goalMs,
              f.wholeMs.max() <= goalMs ? "met" : "MISSED");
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
  const double floorPassage = static_cast<double>(f.leastSearches) * f.passageUs.min() / 1000.0;
  std::printf("  FLOOR one check per search, the limit test free (passage alone): %.3f ms; goal/floor %.3f: %s\n",
              floorPassage, floorPassage > 0.0 ? goalMs / floorPassage : 0.0, verdict(goalMs, floorPassage));
}

void BM_PreparationFloor(benchmark::State& state) {
  const auto n = static_cast<std::size_t>(state.range(0));
  ListFloor sw, benign, scaled;
  for (auto _ : state) {
    measureList(0, n, sw, state);
    measureList(1, n, benign, state);
    measureList(2, n, scaled, state);
  }
  // A failed preparation voids the run: its figures are not the scenario.
  if (state.error_occurred()) return;
  printListFloor("zone-switch command", sw);
  printListFloor("benign zones", benign);
  printListFloor("zones of one random scale", scaled);
  // The goal: every kind within twice the floor of the searches. Two floors
  // of the same searches (two upper states and 16 curve samples per zone,
  // no refinement): each search with the tests its bounded halving to the
  // prescribed tolerance makes, and each search with a single test, which
  // no halving search decides with.
  double worst = 0.0, floorHalving = 0.0, floorOne = 0.0;
  for (const ListFloor* f : {&sw, &benign, &scaled}) {
    worst = std::max(worst, f->wholeMs.max());
    floorHalving = std::max(floorHalving, static_cast<double>(f->leastChecks) * f->profileUs.min() / 1000.0);
    floorOne = std::max(floorOne, static_cast<double>(f->leastSearches) * f->profileUs.min() / 1000.0);
  }
  std::printf("%zu zones, all kinds: slowest whole preparation %.3f ms; floor of the searches with their bounded "
              "halving %.3f ms: slowest / floor %.2f, goal <= 2 x floor: %s; floor at one test per search %.3f ms: "
              "slowest / floor %.1f, goal <= 2 x floor (%.3f ms): %s\n",
              n, worst, floorHalving, floorHalving > 0.0 ? worst / floorHalving : 0.0,
              worst <= 2.0 * floorHalving ? "met" : "MISSED", floorOne, floorOne > 0.0 ? worst / floorOne : 0.0,
              2.0 * floorOne, worst <= 2.0 * floorOne ? "met" : "MISSED (below what the halving searches allow)");
  state.counters["zone_switch_median_ms"] = sw.wholeMs.median();
  state.counters["zone_switch_floor_ms"] = static_cast<double>(sw.leastChecks) * sw.profileUs.min() / 1000.0;
  state.counters["benign_median_ms"] = benign.wholeMs.median();
  state.counters["benign_floor_ms"] = static_cast<double>(benign.leastChecks) * benign.profileUs.min() / 1000.0;
}
BENCHMARK(BM_PreparationFloor)->Arg(100)->Arg(10)->Iterations(5)->Unit(benchmark::kMillisecond);


// ======================================================================
// The commands of the cycle benchmark: axis k runs kind k % 3, zone
// switches (60 short zones with changing limits, then 8 long ones),
// braking (limits lowered ahead while cruising, prepared again outside
// the cycle) or 3 to 6 zones with a velocity limit each; with ownCommand
// each axis draws its own zones of that kind.
// ======================================================================

// The cycle benchmarks run with every trace type off at the trace front
// end (the figures the goals were measured with); with route 1 the traces
// go to the front end's journal writer as they do by default.
class TraceRoute {
public:
  explicit TraceRoute(std::int64_t route) : m_off(route == 0) {
    if (!m_off) return;
    m_saved = motion::core::DebugTrace::getTraceEnablingState();
    motion::core::DebugTrace::setTraceEnablingState(common::log::trace::EnablingState{false, false, false});
  }
  ~TraceRoute() {
    if (m_off) motion::core::DebugTrace::setTraceEnablingState(m_saved);
  }
  TraceRoute(const TraceRoute&) = delete;
  TraceRoute& operator=(const TraceRoute&) = delete;
  const char* name() const { return m_off ? "trace types off" : "traces to the journal writer"; }

private:
  bool m_off;
  common::log::trace::EnablingState m_saved;
};

// ======================================================================
// 2. Worst cycle of one axis
// ======================================================================

// The state a cycle starts from and what the cycle did.
struct CycleCapture {
  std::size_t cycle = 0;
  TrajectoryParam start{}, end{};
  double jrkBefore = 0.0;
  std::uint64_t zoneBefore = 0, zoneAfter = 0;
};

// Keeps the messages a cycle traces (which states it entered, what it
// searched), for reading what the slowest cycle does; never timed.
class KeepingTraceSink final : public math_test::FormattingTraceSink {
public:
  void onText(motion::core::math::MathTraceType, const char*, const char* text) override {
    if (m_on && m_texts.size() < 40) m_texts.emplace_back(text);
  }
  void on(bool b) { m_on = b; }
  const std::vector<std::string>& texts() const { return m_texts; }

private:
  bool m_on = false;
  std::vector<std::string> m_texts;
};

// Runs a fresh axis on command k up to cycle c (untimed), times cycle c.
double replayCycle(std::size_t k, std::size_t c, CycleCapture* cap, bool& ok, KeepingTraceSink* sink = nullptr) {
  Axis a;
  ok = startAxis(a, k, false);
  if (!ok) return 0.0;
  for (std::size_t i = 0; i < c && !a.done; ++i) {
    maybeReduce(a);
    stepAxis(a);
  }
  if (a.done) {
    ok = false;
    return 0.0;
  }
  maybeReduce(a);
  CycleCapture cc;
  cc.cycle = c;
  cc.start = IpoIVAJTestAccess::actual(*a.ipo);
  cc.jrkBefore = a.jrk;
  const Zone* before = IpoIVAJTestAccess::currentZone(*a.ipo);
  cc.zoneBefore = before != nullptr ? before->index : 0;
  if (sink != nullptr) sink->on(true);
  const auto t0 = Clock::now();
  stepAxis(a);
  const double us = usSince(t0);
  if (sink != nullptr) sink->on(false);
  cc.end = IpoIVAJTestAccess::actual(*a.ipo);
  const Zone* after = IpoIVAJTestAccess::currentZone(*a.ipo);
  cc.zoneAfter = after != nullptr ? after->index : 0;
  ok = a.error == 0;
  if (cap != nullptr) *cap = cc;
  return us;
}

// The least closed-form work of a zone switch, on the state the cycle
// starts from (the cost hardly depends on the values): the cut of the running jerk phase at the zone end
// (a cubic), the free ramp towards the zone's velocity (phase times to the
// target velocity), one evaluation of the acceleration-to-zero candidate
// (a phase by time, a jerk phase cut at the zone end, the upper curve's
// bound), one braking profile into the limit trajectory's end (the
// deceleration model), and the ramp end's test against both curves.
struct SwitchMaths {
  const ZoneEffLimits* lim;
  const TrajectoryData* lt;
  const PhaseEndCond* pec;
};

double zoneSwitchMaths(const SwitchMaths& left, const SwitchMaths& z, double pos, double vel, double acc, double jrk,
                       int rounds) {
  using M = MathVAJTrajectory;
  const ZoneEffLimits& l = *z.lim;
  double sink = 0.0;
  // Cut of the running phase at the end of the zone left.
  double aE = 0.0, vE = 0.0, t = 0.0;
  const double j = jrk != 0.0 ? jrk : -left.lim->jrkDecMax;
  if (!ipoFailed(M::calcJrkPhaseByWay(std::max(left.lim->wayEnd - pos, 1e-9), j, acc, vel, aE, vE, t))) sink += t;
  // Free ramp.
  double times[8] = {};
  bool accelerating = false;
  (void)M::calcPhaseTimesToTargetVelocity(vel, acc, l.velMax, l.accMax, l.decMax, l.jrkAccMax, l.jrkDecMax, times,
                                          accelerating);
  sink += times[0];
  // Acceleration-to-zero candidates (rounds of the bounded search).
  const double jA = l.jrkAccMax;
  double tc = acc > 0.0 ? acc / jA : 0.0;
  for (int r = 0; r < rounds; ++r) {
    double cJrk = std::fabs(acc) / jA;
    const double cw = tc * (vel + tc * acc / 2.0);
    const double v1 = vel + tc * acc;
    double sJ = 0.0, vJ = 0.0, aJ = 0.0;
    M::calcPhaseByTime(cJrk, -jA, v1, acc, sJ, vJ, aJ);
    if (l.wayEnd - (pos + cw) - sJ <= 0.0 && l.wayEnd - (pos + cw) >= 0.0) {
      (void)M::calcJrkPhaseByWay(l.wayEnd - (pos + cw), -jA, acc, v1, aJ, vJ, cJrk);
    }
    double vLim = 0.0;
    if (M::checkPhaseEndCondUpperBound(z.pec->upperIpoData, aJ, vLim)) sink += vLim - vJ;
    tc *= 0.5;
  }
  // Deceleration model: braking into the limit trajectory's end.
  double s = 0.0, tb[4] = {};
  if (!ipoFailed(M::calc4PhJrkJrkAccJrkByEndCond(vel, acc, z.lt->velEnd, z.lt->accEnd, l.decMax, l.jrkAccMax,
                                                  l.jrkDecMax, s, tb, true, std::numeric_limits<double>::quiet_NaN()))) {
    sink += s;
  }
  // The ramp end against the upper and the lower curve.
  double vU = 0.0, vL = 0.0;
  if (M::checkPhaseEndCondUpperBound(z.pec->upperIpoData, aE, vU)) sink += vU;
  if (M::checkPhaseEndCondLowerBound(z.pec->lowerIpoData[0], aE, vL)) sink += vL;
  return sink;
}

void BM_WorstCycleOneAxisFloor(benchmark::State& state) {
  constexpr int kRuns = 5, kReplays = 21;
  struct PerCommand {
    double singleMax = 0.0, worstOfMinima = 0.0;
    std::size_t worstCycle = 0;
    Samples replay, least, bounded;
    CycleCapture cap;
    std::size_t switches = 0;
    std::vector<std::string> texts;
  };
  PerCommand pc[3];
  const TraceRoute route(state.range(0));
  for (auto _ : state) {
    for (std::size_t k = 0; k < 3; ++k) {
      PerCommand& p = pc[k];
      // Every cycle of the command, code warm (a copy runs untimed first).
      std::vector<double> minAt;
      for (int run = 0; run < kRuns; ++run) {
        Axis warm, timed;
        if (!startAxis(warm, k, false) || !startAxis(timed, k, false)) {
          state.SkipWithError("preparation failed");
          return;
        }
        for (std::size_t c = 0; c < kCycleLimit && !warm.done; ++c) {
          maybeReduce(warm);
          stepAxis(warm);
        }
        for (std::size_t c = 0; c < kCycleLimit && !timed.done; ++c) {
          maybeReduce(timed);
          const auto t0 = Clock::now();
          stepAxis(timed);
          const double us = usSince(t0);
          if (minAt.size() <= c) minAt.resize(c + 1, std::numeric_limits<double>::infinity());
          minAt[c] = std::min(minAt[c], us);
          p.singleMax = std::max(p.singleMax, us);
        }
        if (timed.error != 0) {
          state.SkipWithError("a step failed");
          return;
        }
      }
      // The slowest cycle by its fastest run; the first cycle (cold after
      // the preparation) is left to the 64-axis floor.
      for (std::size_t c = 1; c < minAt.size(); ++c) {
        if (std::isfinite(minAt[c]) && minAt[c] > p.worstOfMinima) {
          p.worstOfMinima = minAt[c];
          p.worstCycle = c;
        }
      }
      // That cycle replayed on fresh axes (its code warm after the runs).
      for (int r = 0; r < kReplays; ++r) {
        bool ok = false;
        const double us = replayCycle(k, p.worstCycle, r == 0 ? &p.cap : nullptr, ok);
        if (!ok) {
          state.SkipWithError("replay failed");
          return;
        }
        p.replay.add(us);
      }
      // Once more, untimed, with its messages kept.
      {
        KeepingTraceSink sink;
        math_test::setTraceSink(&sink);
        bool ok = false;
        (void)replayCycle(k, p.worstCycle, nullptr, ok, &sink);
        math_test::setTraceSink(nullptr);
        p.texts = sink.texts();
      }
      // The least maths of its zone switches, on its own state and zones.
      Axis a;
      if (!startAxis(a, k, false)) {
        state.SkipWithError("preparation failed");
        return;
      }
      for (std::size_t i = 0; i < p.worstCycle; ++i) {
        maybeReduce(a);
        stepAxis(a);
      }
      maybeReduce(a);
      if (a.error != 0 || a.done) {
        state.SkipWithError("the slowest cycle's state was not reached");
        return;
      }
      std::vector<SwitchMaths> zs;
      const TrajectoryParam s0 = IpoIVAJTestAccess::actual(*a.ipo);
      for (Zone* z : a.mgr.zones()) {
        if (z->limits.wayEnd <= s0.pos) continue;
        if (z->limits.wayStart > p.cap.end.pos + 1e-12 && !zs.empty()) break;
        zs.push_back({&z->limits, &z->limitTrajectory, &z->phaseEndCond});
      }
      p.switches = zs.size() > 0 ? zs.size() - 1 : 0;
      // Each zone the cycle enters, with the cut at the end of the one it
      // leaves.
      for (int round = 0; round < 2; ++round) {
        const int rounds = round == 0 ? 1 : 10;
        // Batches of 64 cycles' worth, so that the clock reads do not count.
        constexpr int kBatches = 41, kPerBatch = 64;
        Samples one;
        for (int b = 0; b < kBatches; ++b) {
          const auto t0 = Clock::now();
          for (int rep = 0; rep < kPerBatch; ++rep) {
            double sink = 0.0;
            for (std::size_t i = 1; i < zs.size(); ++i) {
              sink += zoneSwitchMaths(zs[i - 1], zs[i], s0.pos, s0.vel, s0.acc, p.cap.jrkBefore, rounds);
            }
            benchmark::DoNotOptimize(sink);
          }
          one.add(usSince(t0) / kPerBatch);
        }
        for (double v : one.v) (round == 0 ? p.least : p.bounded).add(v);
      }
    }
  }
  double worstReplay = 0.0, worstFloor = 0.0, worstSingle = 0.0, worstBounded = 0.0;
  for (std::size_t k = 0; k < 3; ++k) {
    const PerCommand& p = pc[k];
    static const char* names[] = {"zone switches", "braking", "velocity limit per zone"};
    std::printf("one axis, %s: slowest cycle %zu (fastest of %d warm runs %.3f us; single worst cycle of the command "
                "%.2f us); replayed %d times min/median/worst %.3f/%.3f/%.3f us; it starts at way %.6f vel %.4f acc "
                "%.4f and passes %zu zone ends (zone %llu to %llu)\n",
                names[k], p.worstCycle, kRuns, p.worstOfMinima, p.singleMax, kReplays, p.replay.min(),
                p.replay.median(), p.replay.max(), p.cap.start.pos, p.cap.start.vel, p.cap.start.acc, p.switches,
                static_cast<unsigned long long>(p.cap.zoneBefore), static_cast<unsigned long long>(p.cap.zoneAfter));
    for (const std::string& t : p.texts) std::printf("    traced in that cycle: %s\n", t.c_str());
    std::printf("  least closed-form maths of those zone switches (cut, free ramp, one acceleration-to-zero candidate, one "
                "braking profile, curve tests) min/median %.3f/%.3f us; with the candidate search at its bound of "
                "10 rounds %.3f/%.3f us; replay median / least %.1f\n",
                p.least.min(), p.least.median(), p.bounded.min(), p.bounded.median(),
                p.least.median() > 0.0 ? p.replay.median() / p.least.median() : 0.0);
    worstReplay = std::max(worstReplay, p.replay.median());
    worstFloor = std::max(worstFloor, p.least.median());
    worstBounded = std::max(worstBounded, p.bounded.median());
    worstSingle = std::max(worstSingle, p.singleMax);
  }
  std::printf("one axis (%s): worst single cycle %.2f us, slowest cycle replayed warm %.3f us; FLOOR (least maths of its "
              "zone switches) %.3f us, %.3f us at the search bound; replay/floor %.1f; goal <= 1 us, goal/floor %.2f: "
              "%s; measured: single worst %s, replay %s\n",
              route.name(), worstSingle, worstReplay, worstFloor, worstBounded, worstFloor > 0.0 ? worstReplay / worstFloor : 0.0,
              worstFloor > 0.0 ? 1.0 / worstFloor : 0.0, verdict(1.0, worstFloor),
              worstSingle <= 1.0 ? "met" : "MISSED", worstReplay <= 1.0 ? "met" : "MISSED");
  state.counters["worst_replay_us"] = worstReplay;
  state.counters["floor_us"] = worstFloor;
  state.counters["single_worst_us"] = worstSingle;
}
BENCHMARK(BM_WorstCycleOneAxisFloor)->Arg(0)->Iterations(1)->Unit(benchmark::kMillisecond);

// ======================================================================
// 3. First cycle of 64 axes
// ======================================================================

// What the first cycle of an axis must at least read: its interpolator
// object, its axis record with the zone manager, and the zone it starts in
// with its end-condition curves; the wider set adds the two zones it looks
// ahead to. (A cache simulation of one axis' first step with every cache
// emptied before it counts 163 to 170 data lines, 112 to 119 read and 51
// written: about the narrow set's size.)
struct Region {
  const unsigned char* p;
  std::size_t bytes;
};

void axisRegions(Axis& a, std::vector<Region>& out, std::size_t zones) {
  out.push_back({reinterpret_cast<const unsigned char*>(a.ipo.get()), sizeof(IpoIVAJ)});
  out.push_back({reinterpret_cast<const unsigned char*>(&a), sizeof(Axis)});
  std::size_t n = 0;
  for (Zone* z : a.mgr.zones()) {
    if (n++ == zones) break;
    out.push_back({reinterpret_cast<const unsigned char*>(z), sizeof(Zone)});
    const PhaseEndCond& c = z->phaseEndCond;
    out.push_back({reinterpret_cast<const unsigned char*>(c.upperIpoData.data()), c.upperIpoData.size() * sizeof(PhaseEnd)});
    for (const PhaseEndIpoData& l : c.lowerIpoData) {
      out.push_back({reinterpret_cast<const unsigned char*>(l.data()), l.size() * sizeof(PhaseEnd)});
    }
  }
}

std::size_t linesOf(const std::vector<Region>& regions) {
  std::size_t lines = 0;
  for (const Region& r : regions) {
    if (r.p == nullptr || r.bytes == 0) continue;
    const auto first = reinterpret_cast<std::uintptr_t>(r.p) / 64;
    const auto last = (reinterpret_cast<std::uintptr_t>(r.p) + r.bytes - 1) / 64;
    lines += last - first + 1;
  }
  return lines;
}

// Reads one word of every cache line of the regions.
std::uint64_t readLines(const std::vector<Region>& regions) {
  std::uint64_t sum = 0;
  for (const Region& r : regions) {
    if (r.p == nullptr || r.bytes == 0) continue;
    const auto first = reinterpret_cast<std::uintptr_t>(r.p) & ~std::uintptr_t{63};
    const auto last = reinterpret_cast<std::uintptr_t>(r.p) + r.bytes - 1;
    for (std::uintptr_t q = first; q <= last; q += 64) sum += *reinterpret_cast<const volatile unsigned char*>(q);
  }
  return sum;
}

bool startAxes(std::vector<Axis>& axes) {
  for (std::size_t k = 0; k < axes.size(); ++k) {
    if (!startAxis(axes[k], k, true)) return false;
  }
  return true;
}

double stepAll(std::vector<Axis>& axes) {
  const auto t0 = Clock::now();
  for (Axis& a : axes) stepAxis(a);
  return usSince(t0);
}

bool anyFailed(const std::vector<Axis>& axes) {
  for (const Axis& a : axes) {
    if (a.error != 0) return true;
  }
  return false;
}

void BM_FirstCycle64AxesFloor(benchmark::State& state) {
  Samples first, firstWarmData, secondCycle, readNarrow, readWide, readWarm;
  std::size_t linesNarrow = 0, linesWide = 0;
  const TraceRoute route(state.range(0));
  // The same 64 preparations before every measurement, so that each finds
  // the caches as the first cycle does.
  auto prepared = [&](std::vector<Axis>& axes) {
    if (startAxes(axes)) return true;
    state.SkipWithError("preparation failed");
    return false;
  };
  for (auto _ : state) {
    {
      // The first cycle as the kernel would run it, then the second.
      std::vector<Axis> axes(kAxes);
      if (!prepared(axes)) return;
      for (Axis& a : axes) maybeReduce(a);
      first.add(stepAll(axes));
      for (Axis& a : axes) maybeReduce(a);
      secondCycle.add(stepAll(axes));
      if (anyFailed(axes)) {
        state.SkipWithError("a step failed");
        return;
      }
    }
    for (std::size_t zones : {std::size_t{1}, std::size_t{3}}) {
      // The least memory traffic: only the reads.
      std::vector<Axis> axes(kAxes);
      if (!prepared(axes)) return;
      std::vector<Region> regions;
      for (Axis& a : axes) axisRegions(a, regions, zones);
      const auto t0 = Clock::now();
      benchmark::DoNotOptimize(readLines(regions));
      (zones == 1 ? readNarrow : readWide).add(usSince(t0));
      (zones == 1 ? linesNarrow : linesWide) = linesOf(regions);
      if (zones == 1) {
        const auto t1 = Clock::now();
        benchmark::DoNotOptimize(readLines(regions));
        readWarm.add(usSince(t1));
      }
    }
    {
      // The first cycle once those reads have brought its data in: what is
      // left is its own work.
      std::vector<Axis> axes(kAxes);
      if (!prepared(axes)) return;
      std::vector<Region> regions;
      for (Axis& a : axes) axisRegions(a, regions, 3);
      benchmark::DoNotOptimize(readLines(regions));
      for (Axis& a : axes) maybeReduce(a);
      firstWarmData.add(stepAll(axes));
      if (anyFailed(axes)) {
        state.SkipWithError("a step failed");
        return;
      }
    }
  }
  const double floor = readNarrow.median();
  std::printf("64 axes (%s), first cycle after all preparations: min/median/worst %.2f/%.2f/%.2f us (second cycle "
              "%.2f/%.2f/%.2f us); with each axis' data read just before %.2f/%.2f/%.2f us\n",
              route.name(), first.min(), first.median(), first.max(), secondCycle.min(), secondCycle.median(),
              secondCycle.max(), firstWarmData.min(), firstWarmData.median(), firstWarmData.max());
  std::printf("  reading each axis' interpolator, axis record and the zone it starts in with its curves after the "
              "63 other preparations (%zu lines, %.0f per axis): min/median/worst %.2f/%.2f/%.2f us, %.1f ns per "
              "line (read again at once %.2f/%.2f us); with the two zones ahead too (%zu lines) %.2f/%.2f/%.2f us\n",
              linesNarrow, static_cast<double>(linesNarrow) / static_cast<double>(kAxes), readNarrow.min(), floor,
              readNarrow.max(), linesNarrow > 0 ? 1000.0 * floor / static_cast<double>(linesNarrow) : 0.0,
              readWarm.min(), readWarm.median(), linesWide, readWide.min(), readWide.median(), readWide.max());
  std::printf("  FLOOR (the narrow reads) %.2f us; first cycle / floor %.1f; goal <= 50 us, goal/floor %.2f: %s; "
              "first cycle worst %s; floor plus the first cycle's own work with its data warm %.2f us: %s\n",
              floor, floor > 0.0 ? first.median() / floor : 0.0, floor > 0.0 ? 50.0 / floor : 0.0, verdict(50.0, floor),
              first.max() <= 50.0 ? "met" : "MISSED", floor + firstWarmData.median(),
              floor + firstWarmData.median() <= 50.0 ? "within the goal" : "above the goal");
  state.counters["first_cycle_median_us"] = first.median();
  state.counters["read_floor_median_us"] = floor;
  state.counters["first_cycle_data_warm_us"] = firstWarmData.median();
}
BENCHMARK(BM_FirstCycle64AxesFloor)->Arg(0)->Arg(1)->Iterations(7)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
