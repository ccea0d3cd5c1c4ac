// One determineState and execute pass of the sequence manager over 1, 16
// and 64 axes on the simulated drive, each with an active move over the
// jerk-limited interpolator, next to a plain loop that evaluates the same
// interpolator for the same number of axes. The summary prints both, the
// ratio, the kernel's own cost per axis and min and median of a pass.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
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

namespace {

using namespace motion::core;

class GlobalState : public state::IStateMachine {
 public:
  state::StateIDType getState() const override { return s; }
  const char* getStateName() const override { return ""; }
  state::StateIDType s = state::STATE_CONFIGURATION;
};

struct PassStats {
  double minNs = 0.0;
  double medianNs = 0.0;
};
std::map<std::string, PassStats> g_stats;

class Timer {
 public:
  explicit Timer(std::size_t samples) { m_ns.reserve(samples); }
  template <typename F>
  void measure(F&& f) {
    const auto t0 = std::chrono::steady_clock::now();
    f();
    const auto t1 = std::chrono::steady_clock::now();
    if (m_ns.size() < m_ns.capacity()) {
      m_ns.push_back(std::chrono::duration<double, std::nano>(t1 - t0).count());
    }
  }
  PassStats stats() {
    PassStats s;
    if (m_ns.empty()) return s;
    std::sort(m_ns.begin(), m_ns.end());
    s.minNs = m_ns.front();
    s.medianNs = m_ns[m_ns.size() / 2];
    return s;
  }

 private:
  std::vector<double> m_ns;
};

constexpr std::size_t kSamples = 1 << 20;

void BM_KernelAxesPass(benchmark::State& state) {
  const ::common::log::trace::EnablingState saved = DebugTrace::getTraceEnablingState();
  DebugTrace::setTraceEnablingState(::common::log::trace::EnablingState(false, true, true));
  const int n = static_cast<int>(state.range(0));
  GlobalState global;
  kernel_test::TestAxsFactory factory;
  std::vector<std::unique_ptr<sim::SimDrive>> drives;
  auto mgr = std::make_unique<obj_manager::ObjectManager>(&global);
  std::vector<ObjAxs*> axes;
  for (int i = 0; i < n; ++i) {
    drives.push_back(std::make_unique<sim::SimDrive>(1000 + i));
    const std::string name = "axis" + std::to_string(i);
    auto* a = new ObjAxs(name, &global, &factory, nullptr);
    a->init({}, nullptr);
    a->getAxisProfileAdapter()->registerAxisProfile(drives.back()->table());
    a->prepareForRunning();
    mgr->addObject(name.c_str(), a, false);
    axes.push_back(a);
  }
  global.s = state::STATE_RUNNING;
  seq_manager::SequenceMgr seq(mgr.get());
  seq.init();
  for (ObjAxs* a : axes) {
    std::uint64_t id = 0;
    a->addCommand({}, new kernel_test::IpoMoveCmd(*a, 1e6, 0.001), id);
    while (a->prepare() == OBJ_STS_MORE_PENDING) {
    }
  }
  seq.determineState();
  seq.execute();
  Timer timer(kSamples);
  for (auto _ : state) {
    timer.measure([&] {
      seq.determineState();
      seq.execute();
    });
  }
  g_stats["BM_KernelAxesPass/" + std::to_string(n)] = timer.stats();
  global.s = state::STATE_CONFIGURATION;
  mgr.reset();
  DebugTrace::setTraceEnablingState(saved);
}
BENCHMARK(BM_KernelAxesPass)->Arg(1)->Arg(16)->Arg(64);

void BM_IpoLoopBaseline(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  std::vector<std::unique_ptr<ipo::IIpo>> ipos;
  for (int i = 0; i < n; ++i) {
    ipos.emplace_back(getIpo(1));
    auto& p = *ipos.back();
    p.setCmdMaxVelocity(1.0);
    p.setActCmdVelocity(1.0);
    p.setCmdMaxAcceleration(10.0);
    p.setCmdMaxDeceleration(10.0);
    p.setCmdMaxJerkAcc(1000.0);
    p.setCmdMaxJerkDec(1000.0);
    p.setTargetIpoDistance(1e6);
    p.activateRecalculation();
    p.prepare();
  }
  std::vector<double> out(static_cast<std::size_t>(n));
  double t = 0.0;
  Timer timer(kSamples);
  for (auto _ : state) {
    timer.measure([&] {
      t += 0.001;
      for (int i = 0; i < n; ++i) {
        double pos = 0, vel = 0, acc = 0, jrk = 0;
        ipos[static_cast<std::size_t>(i)]->execute(t, &pos, &vel, &acc, &jrk);
        out[static_cast<std::size_t>(i)] = pos;
      }
      benchmark::DoNotOptimize(out.data());
    });
  }
  g_stats["BM_IpoLoopBaseline/" + std::to_string(n)] = timer.stats();
}
BENCHMARK(BM_IpoLoopBaseline)->Arg(1)->Arg(16)->Arg(64);

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs)
      if (run.run_type == Run::RT_Iteration && !run.error_occurred) m_times[run.benchmark_name()] = run.GetAdjustedCPUTime();
    ConsoleReporter::ReportRuns(runs);
  }
  void summary() const {
    std::printf("\n");
    for (int n : {1, 16, 64}) {
      const std::string k = "BM_KernelAxesPass/" + std::to_string(n);
      const std::string b = "BM_IpoLoopBaseline/" + std::to_string(n);
      const double a = t(k), base = t(b);
      if (a <= 0.0 || base <= 0.0) continue;
      const PassStats s = stat(k);
      std::printf("  %2d axes: pass %9.1f ns  interpolator loop %9.1f ns  ratio %5.2f  kernel per axis %7.1f ns"
                  "  min %9.1f ns  median %9.1f ns\n",
                  n, a, base, a / base, (a - base) / n, s.minNs, s.medianNs);
      if (n == 64) {
        std::printf("  64 axes goal: median below 50000 ns (5 %% of a 1 ms cycle)%s\n",
                    s.medianNs < 50000.0 ? "" : "  GOAL MISSED");
      }
    }
  }

 private:
  double t(const std::string& name) const {
    const auto it = m_times.find(name);
    return it != m_times.end() ? it->second : 0.0;
  }
  static PassStats stat(const std::string& name) {
    const auto it = g_stats.find(name);
    return it != g_stats.end() ? it->second : PassStats{};
  }
  std::map<std::string, double> m_times;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.summary();
  benchmark::Shutdown();
  return 0;
}
