// Reads of the data provider manager and the critical-section helper, each
// next to its baseline in the same run; the summary prints both, the ratio
// and whether the goal was met.

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <new>
#include <string>

#include "motion/core/critical_section_helper.h"
#include "motion/core/data_mgr/data_provider_mgr.h"
#include "motion/core/debug_trace.h"
#include "motion/core/state/obj_stm_axs.h"
#include "testing/alloc_counter.h"

namespace {

using namespace motion::core;
using namespace motion::core::data_mgr;

// A variable rather than a literal, so provide() really loads from memory. The value is only
// copied, never computed with, which is why the set-up check may compare it exactly.
double g_source = 1.25;
std::uint64_t g_readAllocations = 0;
// Needed beside the count because 0 is both its start value and the goal: without the flag a
// skipped benchmark would look like a met goal.
bool g_readMeasured = false;

MotionResult provide(double& v) {
  v = g_source;
  return DPM_OK;
}

// The address is used only for registering and for getting the handle. The timed loop reads
// through the handle alone, so the look-up of the address is not part of the figure.
void BM_DataProviderRead(benchmark::State& state) {
  DataProviderMgr mgr;
  const void* handle = nullptr;
  double v = 0;
  // A read that fails returns early: every read must reach the provider.
  if (mgr.registerProviderFct("motion/axs/a/pos", ProviderFctDouble(provide), UNIT_NONE, false) != DPM_OK ||
      mgr.getReadHandle("motion/axs/a/pos", handle) != DPM_OK || mgr.read(handle, v, nullptr) != DPM_OK ||
      v != g_source) {
    state.SkipWithError("the provider is not read");
    return;
  }
  const std::uint64_t before = testing_support::allocationCount();
  for (auto _ : state) {
    benchmark::DoNotOptimize(mgr.read(handle, v, nullptr));
    benchmark::DoNotOptimize(v);
  }
  // The total over all reads of the run, not a figure per read; a single allocation in millions of
  // reads therefore misses the goal. A repeated run overwrites it.
  g_readAllocations = testing_support::allocationCount() - before;
  g_readMeasured = true;
}
BENCHMARK(BM_DataProviderRead);

void BM_StdFunctionCallBaseline(benchmark::State& state) {
  ProviderFctDouble fct(provide);
  // Lets the compiler assume that the callable may have changed, so it cannot resolve the target
  // and inline provide(). The baseline calls the same function as the provider above; the
  // difference is what the manager adds.
  benchmark::DoNotOptimize(fct);
  double v = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(fct(v));
    benchmark::DoNotOptimize(v);
  }
}
BENCHMARK(BM_StdFunctionCallBaseline);

void BM_CriticalSectionEnterLeave(benchmark::State& state) {
  CriticalSectionHelper cs(0x10, 0x1, 0x0);
  for (auto _ : state) {
    // Leaves only what was entered: a refused enter must not be followed by an exit.
    if (cs.enterCriticalSection()) {
      cs.exitCriticalSection();
    }
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_CriticalSectionEnterLeave);

void BM_CasAndStoreBaseline(benchmark::State& state) {
  std::atomic<std::uint64_t> word{0};
  for (auto _ : state) {
    // Set anew in each pass because a failed exchange overwrites it. Here the word is 0 at the
    // start of every pass, goes to 1 by the exchange and back to 0 by the store, so the exchange
    // succeeds each time.
    std::uint64_t expected = 0;
    word.compare_exchange_strong(expected, 1, std::memory_order_acq_rel);
    word.store(0, std::memory_order_release);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_CasAndStoreBaseline);

// The machine stays in DISCRETE_MOTION: each iNewCmd is one table look-up
// and one compare-and-swap (tracing off).
void BM_AxisStmNewCmd(benchmark::State& state) {
  using namespace motion::core::statemachine;
  // The enabling state is shared by the whole process. It is put back on both ways out, otherwise
  // the benchmarks that follow would run with this one's tracing.
  const ::common::log::trace::EnablingState saved = DebugTrace::getTraceEnablingState();
  DebugTrace::setTraceEnablingState(::common::log::trace::EnablingState(false, true, true));
  axs::ObjStmAxsPlcOpen stm(nullptr);
  stm.setState(PlcOpenStateAxis::DISCRETE_MOTION);
  // Proves once, before the timing, that the command is accepted and leaves the state as it was; a
  // refused command might take a shorter path and give too good a figure.
  if (stm.iNewCmd(PlcOpenCmdAxis::POS_KIND1) != statemachine::STM_OK ||
      stm.getState() != PlcOpenStateAxis::DISCRETE_MOTION) {
    DebugTrace::setTraceEnablingState(saved);
    state.SkipWithError("the command is refused in DISCRETE_MOTION");
    return;
  }
  for (auto _ : state) {
    benchmark::DoNotOptimize(stm.iNewCmd(PlcOpenCmdAxis::POS_KIND1));
  }
  DebugTrace::setTraceEnablingState(saved);
}
BENCHMARK(BM_AxisStmNewCmd);

void BM_CasWordBaseline(benchmark::State& state) {
  // Exchanges 4 for 4: the word never changes, so every pass takes the same successful path, like
  // a state machine that stays in its state.
  std::atomic<std::int32_t> word{4};
  for (auto _ : state) {
    std::int32_t expected = word.load(std::memory_order_acquire);
    benchmark::DoNotOptimize(word.compare_exchange_strong(expected, 4, std::memory_order_acq_rel));
  }
}
BENCHMARK(BM_CasWordBaseline);

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    // Only plain iteration runs are kept, not aggregates such as the mean over repetitions. A
    // failed run leaves no entry, so summary() reports it as not measured. The times are CPU times
    // in the benchmark's unit, which is nanoseconds by default, as the printout assumes.
    for (const Run& run : runs)
      if (run.run_type == Run::RT_Iteration && !run.error_occurred) m_times[run.benchmark_name()] = run.GetAdjustedCPUTime();
    ConsoleReporter::ReportRuns(runs);
  }
  void summary() const {
    std::printf("\n");
    compare("DataProviderMgr::read through a handle", "BM_DataProviderRead", "BM_StdFunctionCallBaseline", 1.5);
    compare("CriticalSectionHelper enter and leave", "BM_CriticalSectionEnterLeave", "BM_CasAndStoreBaseline", 0.0);
    compare("ObjStmAxsPlcOpen::iNewCmd", "BM_AxisStmNewCmd", "BM_CasWordBaseline", 0.0);
    if (!g_readMeasured) {
      std::printf("  allocations in the reads: not measured (goal 0)\n");
    } else {
      std::printf("  allocations in the reads: %llu (goal 0)%s\n", static_cast<unsigned long long>(g_readAllocations),
                  g_readAllocations == 0 ? "" : "  GOAL MISSED");
    }
  }

 private:
  double t(const char* name) const {
    const auto it = m_times.find(name);
    return it != m_times.end() ? it->second : 0.0;
  }
  // A goal of 0 means there is none, and only the ratio is printed. With a goal of 1.5, 3.0 ns
  // against 2.5 ns gives 1.2 and passes, 4.0 ns gives 1.6 and misses.
  void compare(const char* what, const char* measured, const char* baseline, double goal) const {
    const double a = t(measured);
    const double b = t(baseline);
    if (a <= 0.0 || b <= 0.0) {
      std::printf("  %-40s not measured\n", what);
      return;
    }
    const double ratio = a / b;
    if (goal > 0.0) {
      std::printf("  %-40s %8.2f ns  baseline %8.2f ns  ratio %5.2f  goal <= %.1f%s\n", what, a, b, ratio, goal,
                  ratio <= goal ? "" : "  GOAL MISSED");
    } else {
      std::printf("  %-40s %8.2f ns  baseline %8.2f ns  ratio %5.2f\n", what, a, b, ratio);
    }
  }
  std::map<std::string, double> m_times;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  // Initialize has taken out the flags it knows; whatever is left is unknown and ends the program
  // before anything runs. A missed goal, in contrast, shows only in the text and not in the exit
  // code.
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.summary();
  benchmark::Shutdown();
  return 0;
}
