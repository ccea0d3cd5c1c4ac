// Cycle cost of the zone-based interpolator: the worst single cycle of
// whole commands with zone switches and braking, for one axis and for 64
// interleaved axes (each on its own command, and the older run in which the
// zone-switch and the braking axes share one command each), next to
// IpoVAJ::execute; and a whole command of 10,000 cycles. Goals: worst cycle at most 1 us per axis, 64 axes at most 50 us.
//
// The cycle traces (state switches, zone ends, the brake state's report).
// The worst-cycle benchmarks run with the traces on the motion trace front
// end's own journal writer, which writes every entry at once (one system
// call each); on a logger that formats every entry and drops it; with the
// front end on a stand-in of the real-time trace service's logger, which
// takes the arguments and keeps nothing (no formatting in the cycle, as a
// logger that formats later in its own thread); with every trace type
// off at the front end; and with the cycle's records queued by the front
// end and written to its journal writer by the queue's own thread.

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
#include "ivaj_bench_commands.h"
#include "motion/core/ipo/ipo_factory.h"
#include "motion/core/ipo/ipo_ivaj.h"
#include "motion/core/ipo/ipo_vaj.h"
#include "motion/core/debug_trace.h"
#include "motion/core/math/trace_sink.h"
#include "recording_trace.h"
#include "motion/common/testing/cycle_trace_seam.h"

using namespace motion::core::ipo;
using ivaj_test::FakeZoneManager;
using namespace ivaj_bench;

namespace {

constexpr double kDt = 0.002;  // s

enum Scenario { ZONE_SWITCHES = 0, BRAKING = 1, LONG_COMMAND = 2 };

void buildZones(FakeZoneManager& mgr, Scenario s) {
  if (s == LONG_COMMAND) {
    // About 10,000 cycles of 2 ms.
    for (int i = 0; i < 100; ++i) mgr.addZone({0.19, 1.0, 4.0, 4.0, 40.0, 40.0});
    return;
  }
  // Short zones with changing limits: several zone switches per cycle.
  ivaj_bench::addZoneSwitchZones(mgr);
}

bool prepare(IpoIVAJ& ipo, FakeZoneManager& mgr) {
  ipo.setZoneManager(&mgr);
  ipo.setActCmdVelocity(1.0);
  ipo.setCmdMaxVelocity(1.0);
  ipo.setCmdMaxAcceleration(4.0);
  ipo.setTargetIpoDistance(mgr.getLastZoneOfCmd()->limits.wayEnd);
  if (ipoFailed(ipo.prepare()) || ipoFailed(ipo.calcPhaseEndCond())) return false;
  ipo.setStartData(0.0, 0.0, 0.0);
  return true;
}

// ---- worst single cycle ----------------------------------------------
//
// The worst cycle is the largest time of one single cycle seen over whole
// commands (every run of every iteration), not a mean of a batch and not
// the fastest of several runs of the same cycle. Commands of 1 ms cycles:
// zone switches (68 short zones), braking (limits lowered ahead while
// cruising, prepared again outside the cycle) and commands of 3 to 6 zones
// with a velocity limit per zone. The baseline is the same loop over
// IpoVAJ::execute of one jerk-limited move per axis.

// A run in which a step failed meets no goal.
const char* verdict(const benchmark::State& state, bool met, const char* metText) {
  if (state.error_occurred()) return "MISSED (a step failed, the run is void)";
  return met ? metText : "MISSED";
}

// A command that failed did not run to its end: its cycles say nothing.
bool reportFailedAxes(const std::vector<Axis>& axes, benchmark::State& state) {
  for (std::size_t k = 0; k < axes.size(); ++k) {
    if (axes[k].error == 0) continue;
    std::printf("axis %zu: step failed with 0x%x at way %.6f\n", k, axes[k].error, axes[k].way);
    state.SkipWithError("a step failed");
    return false;
  }
  return true;
}

// Stands in for a real-time trace service that formats every entry at once
// and drops it.
class DroppingTraceSink final : public math_test::FormattingTraceSink {
public:
  void onText(motion::core::math::MathTraceType, const char*, const char* text) override {
    m_entries += 1;
    benchmark::DoNotOptimize(text);
  }
  std::size_t entries() const { return m_entries; }

private:
  std::size_t m_entries = 0;
};

// Stands in for the real-time trace service's logger: takes the entry's
// arguments and keeps nothing.
class DiscardingLogger final : public common::log::trace::ILogRealTime3 {
public:
  common::log::trace::CommonResult logRealTime(uint32_t, const common::log::trace::LogParameters* p, ...) override {
    benchmark::DoNotOptimize(p);
    return common::log::COMMON_RESULT_OK;
  }
  common::log::trace::CommonResult logRealTimeVaList(uint32_t, const common::log::trace::LogParameters* p,
                                                     va_list) override {
    benchmark::DoNotOptimize(p);
    return common::log::COMMON_RESULT_OK;
  }
};

// range(0): 0 the front end's journal writer, 1 the formatting logger, 2 the
// front end on the discarding logger, 3 every trace type off at the front
// end (what a cycle pays for traces nobody reads), 4 the cycle's records
// queued and written to the journal writer by the queue's thread; restored
// when the route ends.
class TraceRoute {
public:
  explicit TraceRoute(const benchmark::State& state) : TraceRoute(state.range(0)) {}
  explicit TraceRoute(std::int64_t route) : m_route(route) {
    if (m_route == 4) {
      m_queued = motion::core::DebugTrace::startCycleTrace();
      m_droppedBefore = motion::common::testing::cycleTraceDropped();
    }
    if (m_route == 1) math_test::setTraceSink(&m_dropping);
    if (m_route == 2) {
      m_saved = motion::core::DebugTrace::getGTrace();
      motion::core::DebugTrace::setGTrace(&m_discarding);
    }
    if (m_route == 3) {
      m_savedState = motion::core::DebugTrace::getTraceEnablingState();
      motion::core::DebugTrace::setTraceEnablingState(common::log::trace::EnablingState{false, false, false});
    }
  }
  ~TraceRoute() {
    if (m_route == 1) math_test::setTraceSink(nullptr);
    if (m_route == 2) motion::core::DebugTrace::setGTrace(m_saved);
    if (m_route == 3) motion::core::DebugTrace::setTraceEnablingState(m_savedState);
    if (m_route == 4) motion::common::testing::stopCycleTrace();
  }
  bool queueFailed() const { return m_route == 4 && !m_queued; }
  // Records the queue dropped since the route began; a drop is a trace lost.
  std::uint64_t dropped() const {
    return m_route == 4 && m_queued ? motion::common::testing::cycleTraceDropped() - m_droppedBefore : 0;
  }
  TraceRoute(const TraceRoute&) = delete;
  TraceRoute& operator=(const TraceRoute&) = delete;
  const char* name() const {
    switch (m_route) {
      case 1: return "traces formatted and dropped";
      case 2: return "traces to a real-time logger stand-in, unformatted";
      case 3: return "trace types off";
      case 4: return "traces queued by the cycle, journal written by the queue's thread";
      default: return "traces to the journal writer";
    }
  }

private:
  std::int64_t m_route;
  DroppingTraceSink m_dropping;
  DiscardingLogger m_discarding;
  common::log::trace::ILogRealTime3* m_saved = nullptr;
  common::log::trace::EnablingState m_savedState;
  bool m_queued = false;
  std::uint64_t m_droppedBefore = 0;
};

struct VajAxis {
  IpoVAJ ipo;
  double total = 0.0;
};

bool startVajAxis(VajAxis& a, std::size_t k) {
  const double dist = 1.5 + 0.02 * static_cast<double>(k % 50);
  a.ipo.setTargetIpoDistance(dist);
  a.ipo.setStartVelocity(0.0);
  a.ipo.setStartAcceleration(0.0);
  a.ipo.setActCmdVelocity(1.2);
  a.ipo.setCmdMaxVelocity(1.2);
  a.ipo.setEndVelocity(0.0);
  a.ipo.setEndAcceleration(0.0);
  a.ipo.setCmdMaxAcceleration(4.0);
  a.ipo.setCmdMaxDeceleration(4.0);
  a.ipo.setCmdMaxJerkAcc(40.0);
  a.ipo.setCmdMaxJerkDec(40.0);
  a.ipo.activateRecalculation();
  if (ipoFailed(a.ipo.prepare())) return false;
  a.total = a.ipo.getTotalTime();
  return true;
}

struct CycleStats {
  std::vector<double> us;  // every single cycle of every run
  // Per cycle of the command (the same cycle in every run): the smallest
  // time seen. Their largest tells the cycle's own cost apart from
  // preemption on a busy machine; for reading only, the goal stays on max().
  std::vector<double> minAt;
  // The first cycle of a command runs on caches the preparation has
  // filled with its own work; it is kept apart from the later cycles.
  double firstMax = 0.0, laterMax = 0.0;
  void add(double v, std::size_t cycle) {
    us.push_back(v);
    double& m = cycle % kCycleLimit == 0 ? firstMax : laterMax;
    m = std::max(m, v);
    if (minAt.size() <= cycle) minAt.resize(cycle + 1, std::numeric_limits<double>::infinity());
    minAt[cycle] = std::min(minAt[cycle], v);
  }
  double worstOfMinima(std::size_t* cycle = nullptr, bool skipFirst = false) const {
    double w = 0.0;
    for (std::size_t i = 0; i < minAt.size(); ++i) {
      if (skipFirst && i % kCycleLimit == 0) continue;
      if (std::isfinite(minAt[i]) && minAt[i] > w) {
        w = minAt[i];
        if (cycle != nullptr) *cycle = i;
      }
    }
    return w;
  }
  double max() const { return us.empty() ? 0.0 : *std::max_element(us.begin(), us.end()); }
  double mean() const {
    double t = 0.0;
    for (double v : us) t += v;
    return us.empty() ? 0.0 : t / static_cast<double>(us.size());
  }
  double quantile(double q) const {
    if (us.empty()) return 0.0;
    std::vector<double> c = us;
    const auto i = static_cast<std::size_t>(q * static_cast<double>(c.size() - 1));
    std::nth_element(c.begin(), c.begin() + static_cast<std::ptrdiff_t>(i), c.end());
    return c[i];
  }
};

double elapsedUs(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count();
}

// Runs axes [0, n) interleaved, one step each per cycle, until all ended.
// Outside the cycle: lowers the limits ahead of the axes that brake; true
// while any axis still runs.
bool reduceRunning(std::vector<Axis>& axes) {
  bool any = false;
  for (Axis& a : axes) {
    maybeReduce(a);
    any = any || !a.done;
  }
  return any;
}

void runIvajAxes(std::size_t n, bool ownCommands, CycleStats& st, benchmark::State& state) {
  std::vector<Axis> axes(n);
  for (std::size_t k = 0; k < n; ++k) {
    if (!startAxis(axes[k], k, ownCommands)) {
      state.SkipWithError("preparation failed");
      return;
    }
  }
  for (std::size_t c = 0; c < kCycleLimit; ++c) {
    if (!reduceRunning(axes)) break;
    const auto t0 = std::chrono::steady_clock::now();
    {
      // The cycle: with a running queue its traces are queued.
      const motion::core::DebugTrace::CycleScope cycle;
      for (Axis& a : axes) stepAxis(a);
    }
    st.add(elapsedUs(t0), c);
  }
  for (const Axis& a : axes) benchmark::DoNotOptimize(a.way);
  (void)reportFailedAxes(axes, state);
}

void runVajAxes(std::size_t n, CycleStats& st, benchmark::State& state) {
  std::vector<VajAxis> axes(n);
  double longest = 0.0;
  for (std::size_t k = 0; k < n; ++k) {
    if (!startVajAxis(axes[k], k)) {
      state.SkipWithError("baseline preparation failed");
      return;
    }
    longest = std::max(longest, axes[k].total);
  }
  double p = 0.0, v = 0.0, a = 0.0, j = 0.0;
  bool failed = false;
  for (std::size_t c = 0; c * kCycle <= longest + kCycle && c < kCycleLimit; ++c) {
    const double t = static_cast<double>(c + 1) * kCycle;
    const auto t0 = std::chrono::steady_clock::now();
    for (VajAxis& ax : axes) failed |= ipoFailed(ax.ipo.execute(std::min(t, ax.total), &p, &v, &a, &j));
    st.add(elapsedUs(t0), c);
  }
  benchmark::DoNotOptimize(p);
  if (failed) state.SkipWithError("a baseline step failed");
}

void reportWorst(benchmark::State& state, const char* what, const TraceRoute& route, const CycleStats& ivaj,
                 const CycleStats& vaj, double goalUs) {
  const double w = ivaj.max(), wb = vaj.max();
  // With the queue route, a dropped record means the cycles did not queue
  // every trace: no goal is met then.
  const std::uint64_t dropped = route.dropped();
  const bool allQueued = dropped == 0;
  if (!allQueued) {
    std::printf("%s, %s: %llu trace records dropped by the queue\n", what, route.name(),
                static_cast<unsigned long long>(dropped));
  }
  state.counters["worst_cycle_us"] = w;
  state.counters["p999_cycle_us"] = ivaj.quantile(0.999);
  state.counters["mean_cycle_us"] = ivaj.mean();
  state.counters["baseline_worst_cycle_us"] = wb;
  state.counters["baseline_mean_cycle_us"] = vaj.mean();
  std::size_t at = 0;
  const double wm = ivaj.worstOfMinima(&at);
  state.counters["worst_of_minima_us"] = wm;
  state.counters["cycles"] = static_cast<double>(ivaj.us.size());
  std::printf("%s, %s: worst single cycle %.2f us (p99.9 %.2f, mean %.3f) over %zu cycles; baseline IpoVAJ::execute "
              "worst %.2f us (mean %.3f); ratio %.1f; goal <= %.0f us: %s; without preemption (largest per-cycle "
              "minimum over the runs) %.2f us in cycle %zu of command %zu, baseline %.2f us\n",
              what, route.name(), w, ivaj.quantile(0.999), ivaj.mean(), ivaj.us.size(), wb, vaj.mean(),
              wb > 0.0 ? w / wb : 0.0, goalUs, verdict(state, allQueued && w <= goalUs, "met"), wm, at % kCycleLimit,
              at / kCycleLimit, vaj.worstOfMinima());
  std::size_t atLater = 0;
  const double wmLater = ivaj.worstOfMinima(&atLater, true);
  state.counters["first_cycle_worst_us"] = ivaj.firstMax;
  state.counters["later_cycles_worst_us"] = ivaj.laterMax;
  state.counters["later_worst_of_minima_us"] = wmLater;
  std::printf("  first cycle after preparation: worst %.2f us; later cycles: worst %.2f us, without preemption %.2f us "
              "in cycle %zu of command %zu (goal <= %.0f us: %s)\n",
              ivaj.firstMax, ivaj.laterMax, wmLater, atLater % kCycleLimit, atLater / kCycleLimit, goalUs,
              verdict(state, allQueued && wmLater <= goalUs, "met without preemption"));
}

// Runs one axis to the end of its command, each cycle timed into stats
// when given (the untimed run warms the code for a second copy).
void runAxisTimed(Axis& axis, CycleStats* stats, std::size_t firstSample) {
  for (std::size_t c = 0; c < kCycleLimit && !axis.done; ++c) {
    maybeReduce(axis);
    const auto t0 = std::chrono::steady_clock::now();
    {
      const motion::core::DebugTrace::CycleScope cycle;
      stepAxis(axis);
    }
    if (stats != nullptr) stats->add(elapsedUs(t0), firstSample + c);
  }
}

// One axis on each of the three commands; with warmCode each command is
// first run once untimed and a second copy prepared with it is timed.
void worstCycleOneAxis(benchmark::State& state, bool warmCode, const char* label) {
  const TraceRoute route(state);
  if (route.queueFailed()) {
    state.SkipWithError("the trace queue did not start");
    return;
  }
  CycleStats ivaj, vaj;
  for (auto _ : state) {
    for (std::size_t k = 0; k < 3; ++k) {
      std::vector<Axis> axes(warmCode ? 2 : 1);
      for (Axis& axis : axes) {
        if (!startAxis(axis, k, false)) {
          state.SkipWithError("preparation failed");
          return;
        }
      }
      if (warmCode) runAxisTimed(axes.front(), nullptr, 0);
      runAxisTimed(axes.back(), &ivaj, k * kCycleLimit);
      benchmark::DoNotOptimize(axes.back().way);
      if (!reportFailedAxes(axes, state)) return;
    }
    runVajAxes(1, vaj, state);
  }
  reportWorst(state, label, route, ivaj, vaj, 1.0);
}

void BM_IvajWorstCycleOneAxis(benchmark::State& state) {
  worstCycleOneAxis(state, false, "one axis (zone switches, braking, velocity limit per zone)");
}
BENCHMARK(BM_IvajWorstCycleOneAxis)->Arg(0)->Arg(1)->Arg(2)->Arg(3)->Arg(4)->Iterations(10)->Unit(benchmark::kMillisecond);

// The same commands, each run once untimed right before the timed run of a
// second copy prepared with it: the cycle code and its branch history are
// warm, as they are for every axis after the first in a cycle of many axes.
// Apart from the one above it shows what of the one-axis worst cycle is the
// first run of the code after a preparation rather than its work.
void BM_IvajWorstCycleOneAxisWarmCode(benchmark::State& state) {
  worstCycleOneAxis(state, true, "one axis, cycle code warm (second copy of each command)");
}
BENCHMARK(BM_IvajWorstCycleOneAxisWarmCode)->Arg(2)->Arg(3)->Iterations(10)->Unit(benchmark::kMillisecond);

// range(1): 1 every axis on its own command (the goal's case), 0 the
// zone-switch and the braking axes on one shared command each (22 and 21
// axes switching zones or braking in the same cycles).
void BM_IvajWorstCycle64Axes(benchmark::State& state) {
  const TraceRoute route(state);
  if (route.queueFailed()) {
    state.SkipWithError("the trace queue did not start");
    return;
  }
  const bool own = state.range(1) != 0;
  CycleStats ivaj, vaj;
  for (auto _ : state) {
    runIvajAxes(kAxes, own, ivaj, state);
    runVajAxes(kAxes, vaj, state);
  }
  reportWorst(state,
              own ? "64 interleaved axes, each on its own command"
                  : "64 interleaved axes, 22 on one shared zone-switch command and 21 on one shared braking command",
              route, ivaj, vaj, 50.0);
}
BENCHMARK(BM_IvajWorstCycle64Axes)
    ->Args({0, 1})
    ->Args({1, 1})
    ->Args({2, 1})
    ->Args({3, 1})
    ->Args({4, 1})
    ->Args({2, 0})
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond);

// Counts the traces of the cycle (untimed pass); each goes on to the front end.
class CountingTraceSink final : public math_test::FormattingTraceSink {
public:
  void onText(motion::core::math::MathTraceType, const char*, const char*) override { ++count; }
  std::size_t count = 0;
};

// The goal of the trace queue: with traces on, 64 axes (each on its own
// command) keep their worst cycle, the first cycles after the preparations
// included, within twice the figure with every trace type off, and the
// queue drops none of their records. The routes run by turns in one run; "without preemption" is the largest per-cycle
// minimum over the runs. The same figure with the cycle writing each trace
// to the journal at once stands next to it.
void BM_IvajWorstCycle64AxesTracesQueuedVsOff(benchmark::State& state) {
  CycleStats off, queued, direct;
  std::size_t firstCycleTraces = 0, traces = 0;
  std::uint64_t dropped = 0;  // over every queued run
  std::size_t queuedRuns = 0;
  for (auto _ : state) {
    {
      const TraceRoute route(std::int64_t{3});
      runIvajAxes(kAxes, true, off, state);
    }
    {
      const TraceRoute route(std::int64_t{4});
      if (route.queueFailed()) {
        state.SkipWithError("the trace queue did not start");
        return;
      }
      const std::uint64_t before = motion::common::testing::cycleTraceDropped();
      runIvajAxes(kAxes, true, queued, state);
      dropped += motion::common::testing::cycleTraceDropped() - before;
      ++queuedRuns;
    }
    {
      const TraceRoute route(std::int64_t{0});
      runIvajAxes(kAxes, true, direct, state);
    }
  }
  {
    // How many traces the cycles write (untimed).
    CountingTraceSink sink;
    math_test::setTraceSink(&sink);
    std::vector<Axis> axes(kAxes);
    bool started = true;
    for (std::size_t k = 0; k < kAxes && started; ++k) started = startAxis(axes[k], k, true);
    for (std::size_t c = 0; c < kCycleLimit && started; ++c) {
      if (!reduceRunning(axes)) break;
      const std::size_t before = sink.count;
      for (Axis& a : axes) stepAxis(a);
      if (c == 0) firstCycleTraces = sink.count - before;
      traces += sink.count - before;
    }
    math_test::setTraceSink(nullptr);
    if (!started) {
      state.SkipWithError("preparation failed");
    } else {
      (void)reportFailedAxes(axes, state);
    }
  }
  const double offWorst = off.max(), queuedWorst = queued.max(), directWorst = direct.max();
  std::size_t atOff = 0, atQueued = 0, atDirect = 0;
  const double offNp = off.worstOfMinima(&atOff), queuedNp = queued.worstOfMinima(&atQueued),
               directNp = direct.worstOfMinima(&atDirect);
  const double ratio = offNp > 0.0 ? queuedNp / offNp : 0.0;
  std::printf("64 axes on their own commands, first cycles included: the cycles trace %zu records per run (%zu in the "
              "first cycle after the preparations); dropped by the queue: %llu of %zu records over %zu runs%s\n",
              traces, firstCycleTraces, static_cast<unsigned long long>(dropped), traces * queuedRuns, queuedRuns,
              dropped == 0 ? "" : "  MISSED");
  std::printf("  worst single cycle: trace types off %.2f us (first cycle %.2f), traces queued %.2f us (first cycle "
              "%.2f), traces written in the cycle %.2f us (first cycle %.2f)\n",
              offWorst, off.firstMax, queuedWorst, queued.firstMax, directWorst, direct.firstMax);
  std::printf("  without preemption (largest per-cycle minimum): trace types off %.2f us (cycle %zu), traces queued "
              "%.2f us (cycle %zu), traces written in the cycle %.2f us (cycle %zu, ratio %.2f)\n",
              offNp, atOff % kCycleLimit, queuedNp, atQueued % kCycleLimit, directNp, atDirect % kCycleLimit,
              offNp > 0.0 ? directNp / offNp : 0.0);
  // A dropped record is a trace lost: the goal holds only without any, and
  // only where the cycles traced at all.
  std::printf("  traces queued / trace types off, without preemption: %.2f; goal <= 2 with no record dropped: %s "
              "(worst single cycles: %.2f)\n",
              ratio, verdict(state, ratio <= 2.0 && dropped == 0 && traces > 0, "met"), offWorst > 0.0 ? queuedWorst / offWorst : 0.0);
  state.counters["dropped"] = static_cast<double>(dropped);
  state.counters["off_worst_np_us"] = offNp;
  state.counters["queued_worst_np_us"] = queuedNp;
  state.counters["direct_worst_np_us"] = directNp;
  state.counters["queued_over_off"] = ratio;
}
BENCHMARK(BM_IvajWorstCycle64AxesTracesQueuedVsOff)->Iterations(5)->Unit(benchmark::kMillisecond);

void BM_IvajWholeCommand10000Cycles(benchmark::State& state) {
  std::size_t cycles = 0;
  for (auto _ : state) {
    state.PauseTiming();
    FakeZoneManager mgr;
    buildZones(mgr, LONG_COMMAND);
    IpoIVAJ ipo;
    if (!prepare(ipo, mgr)) {
      state.SkipWithError("preparation failed");
      return;
    }
    state.ResumeTiming();
    double way = 0.0, vel = 0.0, acc = 0.0, jrk = 0.0;
    cycles = 0;
    for (int c = 0; c < 10000; ++c) {
      double step = kDt;
      const MotionResult r = ipo.executeIncr(step, way, vel, acc, jrk, DONT_BRAKE);
      ++cycles;
      if (r != IVAJ_OK) {
        if (ipoFailed(r)) state.SkipWithError("a step failed");
        break;
      }
    }
    benchmark::DoNotOptimize(way);
  }
  state.counters["cycles"] = static_cast<double>(cycles);
  state.counters["per_cycle"] =
      benchmark::Counter(static_cast<double>(cycles), benchmark::Counter::kIsIterationInvariantRate |
                                                          benchmark::Counter::kInvert);
}
BENCHMARK(BM_IvajWholeCommand10000Cycles)->Iterations(20)->Unit(benchmark::kMillisecond);

void BM_GetIpoIvaj(benchmark::State& state) {
  for (auto _ : state) {
    std::unique_ptr<IIpo> ipo(getIpo(IPO_KIND_IVAJ));
    benchmark::DoNotOptimize(ipo.get());
    if (ipo == nullptr) {
      state.SkipWithError("no zone interpolator made");
      break;
    }
  }
  state.counters["sizeof_IpoIVAJ"] = static_cast<double>(sizeof(IpoIVAJ));
}
BENCHMARK(BM_GetIpoIvaj);

}  // namespace

BENCHMARK_MAIN();
