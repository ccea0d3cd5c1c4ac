// One determineState and execute pass of the sequence manager over 1, 16
// and 64 real axes on the simulated drive, each powered and moving back and
// forth over the jerk-limited interpolator for the whole timed run, as the
// cycle runs it (its traces queued), next to a plain loop that evaluates
// the same interpolator for the same number of axes, timed by turns with
// the passes so that both see the same machine. Every timed pass must move
// every axis: an axis in error, without power, or whose position stood
// still fails the benchmark. The summary prints median, p99 and worst
// single pass of both, the ratio and the kernel's own cost per axis; the
// 64-axis goal is judged on these axes.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "motion/core/debug_trace.h"
#include "motion/core/obj_axs.h"
#include "motion/core/obj_manager/object_manager.h"
#include "motion/core/seq_manager/sequence_manager.h"
#include "sim_drive.h"
#include "test_axs_cmd.h"
#include "testing/axis_with_factory.h"

namespace {

using namespace motion::core;

constexpr MotionResult OK = 0x140000;
constexpr double kCycle = 0.001;
constexpr double kStroke = 0.4;  // back and forth between -0.4 and 0.4, well inside the soft limits
// Used both as the fixed iteration count and as the sample capacity of each timer, so raise or
// lower it here only.
constexpr int kPasses = 20000;   // 20 s of motion at 1 ms

// The rig sets the state by hand: configuration while objects are added and torn down, running in
// between.
class GlobalState : public state::IStateMachine {
 public:
  state::StateIDType getState() const override { return s; }
  const char* getStateName(motion::core::state::StateIDType) const override { return ""; }
  state::StateIDType s = state::STATE_CONFIGURATION;
};

struct PassStats {
  double medianNs = 0.0;
  double p99Ns = 0.0;
  double worstNs = 0.0;  // the slowest single pass
};
// Filled under keys such as "BM_KernelAxesPass/64" and "IpoLoop/64", only by runs that ended
// without a failure; summary reads it after all benchmarks have run.
std::map<std::string, PassStats> g_stats;
int g_failures = 0;

class Timer {
 public:
  explicit Timer(std::size_t samples) { m_ns.reserve(samples); }
  template <typename F>
  void measure(F&& f) {
    const auto t0 = std::chrono::steady_clock::now();
    f();
    const auto t1 = std::chrono::steady_clock::now();
    // Stored after the second clock read, so the cost of storing is not part of the sample.
    // Samples beyond the reserved capacity are dropped, which keeps the vector from ever
    // reallocating.
    if (m_ns.size() < m_ns.capacity()) m_ns.push_back(std::chrono::duration<double, std::nano>(t1 - t0).count());
  }
  // Sorts the samples in place, so their time order is lost. Without samples all figures stay 0,
  // which summary takes as no result.
  PassStats stats() {
    PassStats s;
    if (m_ns.empty()) return s;
    std::sort(m_ns.begin(), m_ns.end());
    s.medianNs = m_ns[m_ns.size() / 2];
    // With 20000 samples this is index 19800, leaving 199 samples above it; the median is index
    // 10000.
    s.p99Ns = m_ns[std::min(m_ns.size() - 1, m_ns.size() * 99 / 100)];
    s.worstNs = m_ns.back();
    return s;
  }

 private:
  std::vector<double> m_ns;
};

// Axes on simulated drives, powered through the kernel's power command.
class Rig {
 public:
  // The order matters: axes are added in the configuration state, then the state turns to running,
  // the sequence manager is initialised, and only then are power and moves commanded. A failure
  // does not stop construction, it only clears ok, so the caller has to look at ok afterwards.
  explicit Rig(int n) {
    for (int i = 0; i < n; ++i) {
      drives.push_back(std::make_unique<sim::SimDrive>(1000 + i));
      const std::string name = "axis" + std::to_string(i);
      auto* a = new testing_support::AxisWithFactory<ObjAxs>(name, &global, &factory, nullptr);
      if (a->init({}, nullptr, nullptr, nullptr) != OK) fail(name + ": init refused");
      a->getAxisProfileAdapter()->registerAxisProfile(drives.back()->table());
      if (a->prepareForRunning() != OK) fail(name + ": not ready to run");
      if (mgr->addObject(name.c_str(), a, false) != obj_manager::OBJMGR_OK) fail(name + ": not added");
      axes.push_back(a);
    }
    global.s = state::STATE_RUNNING;
    seq = std::make_unique<seq_manager::SequenceMgr>(mgr.get());
    if (seq->init() != seq_manager::SEQMGR_OK) fail("sequence manager refused");
    for (ObjAxs* a : axes) powerOn(a);
    // Power commands take effect through ordinary passes. The limit of 50 turns a drive that never
    // powers on into a reported failure instead of a hang.
    for (int c = 0; c < 50 && !allPowered(); ++c) pass();
    if (!allPowered()) fail("the drives did not power on");
    directions.assign(axes.size(), 1.0);
    ids.assign(axes.size(), 0);
    for (std::size_t k = 0; k < axes.size(); ++k) startMove(k);
    // One untimed pass gets the first moves going, and the positions stored after it are what the
    // first check compares against.
    pass();
    remember();
  }
  ~Rig() {
    // Teardown happens in the configuration state, and the sequence manager goes first because it
    // was built on the raw pointer to the object manager.
    global.s = state::STATE_CONFIGURATION;
    seq.reset();
    mgr.reset();
  }

  void pass() {
    // Lives across both calls, so traces from either phase fall within the cycle scope and its
    // cost is part of the timed pass.
    const DebugTrace::CycleScope cycle;
    seq->determineState();
    seq->execute();
  }
  // Untimed, after each timed pass: every axis powered, free of errors and
  // moved; a finished move is followed by one back.
  bool check() {
    for (std::size_t k = 0; k < axes.size(); ++k) {
      ObjAxs* a = axes[k];
      const double pos = a->getData()->getIpoPos();
      if (a->getErrLevel()->load() != ErrLevel::UNDEFINED) return fail(a->getDiagnosis()->getObjName() + std::string(": in error"));
      if (a->getAxisProfileAdapter()->getPowerMode() != APR_POWER_ON) return fail(a->getDiagnosis()->getObjName() + std::string(": lost power"));
      // An exact comparison without tolerance: even the tiny first step of a jerk-limited start
      // counts as motion.
      if (!(pos != last[k])) return fail(a->getDiagnosis()->getObjName() + std::string(": position stood still"));
      // The sign is flipped before startMove reads it, so targets alternate 0.4, -0.4, 0.4. Adding
      // and preparing the new move here keeps that work out of the timed pass.
      if (a->getCmdState(ids[k]) == cmd::CmdState::DONE) {
        directions[k] = -directions[k];
        startMove(k);
      }
    }
    remember();
    return ok;
  }
  bool ok = true;
  std::string why;

 private:
  // Keeps only the first failure's text, since later ones are often its consequence, and returns
  // false so that check can pass it straight on.
  bool fail(const std::string& text) {
    if (ok) why = text;
    ok = false;
    return false;
  }
  void powerOn(ObjAxs* a) {
    auto* power = factory.get(*a, 4);
    if (power == nullptr) {
      fail(a->getDiagnosis()->getObjName() + std::string(": no power command"));
      return;
    }
    // Reports ACTIVE until the adapter accepts the switch, then DONE. The axis is captured by
    // pointer and must outlive the command.
    power->onExecute = [a](kernel_test::TestCmd& self) {
      const MotionResult r = a->getAxisProfileAdapter()->checkAndSetPowerMode(APR_POWER_ON);
      self.setState(r == OK ? cmd::CmdState::DONE : cmd::CmdState::ACTIVE);
      return cmd::CmdResult{0x110000};
    };
    std::uint64_t id = 0;
    if (a->addCommand(src, power, id) != OK) fail(a->getDiagnosis()->getObjName() + std::string(": power command refused"));
  }
  // Asks the drives themselves, not the power commands, whose ids are not kept.
  bool allPowered() const {
    for (const auto& d : drives)
      if (d->powerMode != APR_POWER_ON) return false;
    return true;
  }
  void startMove(std::size_t k) {
    ObjAxs* a = axes[k];
    std::uint64_t id = 0;
    if (a->addCommand(src, new kernel_test::IpoMoveCmd(*a, directions[k] * kStroke, kCycle), id) != OK) {
      fail(a->getDiagnosis()->getObjName() + std::string(": move refused"));
      return;
    }
    ids[k] = id;
    // Repeats preparation until nothing more is pending, so the next timed pass does not start
    // with a backlog.
    while (a->prepare() == OBJ_STS_MORE_PENDING) {
    }
  }
  void remember() {
    last.resize(axes.size());
    for (std::size_t k = 0; k < axes.size(); ++k) last[k] = axes[k]->getData()->getIpoPos();
  }

  dia::CmdSourceInfo src{dia::CmdSourceType::DATALAYER, 0, "bench"};
  GlobalState global;
  kernel_test::TestAxsFactory factory;  // outlives every axis of the manager
  // Held by pointer so that a drive keeps its address while the vector grows.
  std::vector<std::unique_ptr<sim::SimDrive>> drives;
  std::unique_ptr<obj_manager::ObjectManager> mgr = std::make_unique<obj_manager::ObjectManager>(&global);
  std::unique_ptr<seq_manager::SequenceMgr> seq;
  // Rig never deletes these; they must not be used once mgr has been reset.
  std::vector<ObjAxs*> axes;
  std::vector<double> directions;
  // The id of each axis's latest accepted move, which check polls for completion.
  std::vector<std::uint64_t> ids;
  std::vector<double> last;
};

// The baseline: the same interpolator evaluated once per axis.
class IpoLoop {
 public:
  explicit IpoLoop(int n) : m_out(static_cast<std::size_t>(n)) {
    for (int i = 0; i < n; ++i) {
      m_ipos.emplace_back(getIpo(1));
      auto& p = *m_ipos.back();
      p.setCmdMaxVelocity(1.0);
      p.setActCmdVelocity(1.0);
      p.setCmdMaxAcceleration(10.0);
      p.setCmdMaxDeceleration(10.0);
      p.setCmdMaxJerkAcc(1000.0);
      p.setCmdMaxJerkDec(1000.0);
      // Far out of reach: at a velocity limit of 1.0, 20 s of passes cover about 20 units, so the
      // baseline never runs out of motion to evaluate.
      p.setTargetIpoDistance(1e6);
      p.activateRecalculation();
      p.prepare();
    }
  }
  void pass() {
    // The interpolator is given the time since the start, not a step, so the first pass evaluates
    // at 0.001.
    m_t += kCycle;
    for (std::size_t i = 0; i < m_ipos.size(); ++i) {
      double pos = 0, vel = 0, acc = 0, jrk = 0;
      m_ipos[i]->execute(m_t, &pos, &vel, &acc, &jrk);
      m_out[i] = pos;
    }
    // Keeps the compiler from discarding the loop as unused work.
    benchmark::DoNotOptimize(m_out.data());
  }

 private:
  std::vector<std::unique_ptr<ipo::IIpo>> m_ipos;
  std::vector<double> m_out;
  double m_t = 0.0;
};

void BM_KernelAxesPass(benchmark::State& state) {
  const ::common::log::trace::EnablingState saved = DebugTrace::getTraceEnablingState();
  DebugTrace::setTraceEnablingState(::common::log::trace::EnablingState(false, true, true));
  const int n = static_cast<int>(state.range(0));
  if (!DebugTrace::startCycleTrace()) {
    state.SkipWithError("the cycle's trace queue did not start");
    ++g_failures;
    return;
  }
  {
    // The inner block destroys the rig before the saved trace state is restored below.
    Rig rig(n);
    IpoLoop baseline(n);
    Timer timer(kPasses), baselineTimer(kPasses);
    for (auto _ : state) {
      // Also catches a failure during construction, in which case no pass is timed.
      if (!rig.ok) break;
      timer.measure([&] { rig.pass(); });
      // Keeps the baseline and the check out of the library's own timing; the summary relies on
      // the two timers instead.
      state.PauseTiming();
      baselineTimer.measure([&] { baseline.pass(); });
      rig.check();
      state.ResumeTiming();
    }
    if (!rig.ok) {
      std::printf("%d axes: %s\n", n, rig.why.c_str());
      ++g_failures;
      state.SkipWithError(rig.why.c_str());
    } else {
      g_stats["BM_KernelAxesPass/" + std::to_string(n)] = timer.stats();
      g_stats["IpoLoop/" + std::to_string(n)] = baselineTimer.stats();
    }
  }
  DebugTrace::setTraceEnablingState(saved);
}
BENCHMARK(BM_KernelAxesPass)->Arg(1)->Arg(16)->Arg(64)->Iterations(kPasses);


PassStats stat(const std::string& name) {
  const auto it = g_stats.find(name);
  return it != g_stats.end() ? it->second : PassStats{};
}

void summary() {
  std::printf("\nPass over powered, moving real axes vs. the interpolator loop (single passes, ns):\n");
  for (int n : {1, 16, 64}) {
    const PassStats a = stat("BM_KernelAxesPass/" + std::to_string(n));
    const PassStats b = stat("IpoLoop/" + std::to_string(n));
    if (a.medianNs <= 0.0 || b.medianNs <= 0.0) {
      std::printf("  %2d axes: no figure (the run failed)\n", n);
      continue;
    }
    // For example, medians of 32000 and 8000 ns at 64 axes give a ratio of 4.00 and (32000 - 8000)
    // / 64 = 375 ns per axis.
    std::printf("  %2d axes: median %9.1f p99 %9.1f worst %10.1f | interpolator loop median %8.1f p99 %8.1f worst "
                "%9.1f | ratio (median) %6.2f | kernel per axis %7.1f\n",
                n, a.medianNs, a.p99Ns, a.worstNs, b.medianNs, b.p99Ns, b.worstNs, a.medianNs / b.medianNs,
                (a.medianNs - b.medianNs) / n);
  }
  const PassStats a64 = stat("BM_KernelAxesPass/64");
  if (a64.medianNs > 0.0) {
    std::printf("  goal: 64 real axes, powered and moving, median pass below 50000 ns (5 %% of a 1 ms cycle): %s "
                "(p99 %.1f, worst %.1f)\n",
                a64.medianNs < 50000.0 ? "met" : "MISSED", a64.p99Ns, a64.worstNs);
  } else {
    std::printf("  goal: 64 real axes, powered and moving, median pass below 50000 ns: MISSED (no valid run)\n");
  }
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  summary();
  benchmark::Shutdown();
  // Only failed runs affect the exit code; a missed goal is printed but still returns 0.
  return g_failures == 0 ? 0 : 1;
}
