// Costs of the motion common library on the real-time path, each next to
// its baseline in the same run: the trace front end disabled and enabled,
// the determine-state tick, and reading a real-time input array.

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <new>
#include <string>

#include <benchmark/benchmark.h>

#include "motion/common/ext_dep_mgr.h"
#include "motion/core/data/rt_inputs.h"
#include "motion/core/debug_trace.h"
#include "motion/core/scheduler/determine_state_callable.h"
#include "rt_memory_double.h"
#include "testing/alloc_counter.h"

namespace {

using motion::core::DebugTrace;
using motion::core::TraceType;

// A logger that formats nothing and discards the call; it counts the calls
// so that a run in which the traces did not reach it is known.
class DiscardingLog : public common::log::trace::ILogRealTime3 {
 public:
  using ILogRealTime3::logRealTime;
  // Answers OK without counting, so a trace that arrived here would be missing from calls and
  // BM_TraceEnabledDiscarding would report an error.
  common::log::CommonResult logRealTime(uint32_t, const common::log::trace::LogParameters*, ...) override {
    return common::log::COMMON_RESULT_OK;
  }
  common::log::CommonResult logRealTimeVaList(uint32_t code, const common::log::trace::LogParameters* p,
                                              va_list) override {
    // Marks the arguments as used, so the compiler cannot drop the work of building them in the
    // caller although nothing reads them.
    benchmark::DoNotOptimize(code);
    benchmark::DoNotOptimize(p);
    ++calls;
    return common::log::COMMON_RESULT_OK;
  }
  // Plain rather than atomic, as no benchmark here asks for more than one thread. The increment is
  // paid by both the traced side and its direct baseline, so it favours neither.
  uint64_t calls = 0;
};

DiscardingLog g_discard;
// Nothing here sets it, so the baseline measures one load and a branch that is not taken.
std::atomic<bool> g_flag{false};

// As the libraries trace: through the macro, whose flag test is inline.
void BM_TraceDisabled(benchmark::State& state) {
  DebugTrace::setTraceEnablingState(common::log::trace::EnablingState(false, false, false));
  int value = 0;
  for (auto _ : state) {
    MOV_TRACE_MSG("axis %d", ++value);
    // The compiler must assume that memory has changed, so the enabling flag is read again in each
    // iteration instead of once ahead of the loop.
    benchmark::ClobberMemory();
  }
  // The state is set through a static function and outlives this benchmark, so tracing is switched
  // on again for whatever runs next.
  DebugTrace::setTraceEnablingState(common::log::trace::EnablingState(true, true, true));
}
BENCHMARK(BM_TraceDisabled);

void BM_AtomicLoadAndBranchBaseline(benchmark::State& state) {
  int value = 0;
  for (auto _ : state) {
    if (g_flag.load(std::memory_order_relaxed)) ++value;
    benchmark::ClobberMemory();
  }
  // Without a use of value after the loop, the increment and with it the branch could be removed.
  benchmark::DoNotOptimize(value);
}
BENCHMARK(BM_AtomicLoadAndBranchBaseline);

// Variadic like doTrace, so the baseline also pays for the va_list and for building the parameters
// object on each call. What is left of the ratio is what doTrace adds to that.
void callLoggerDirectly(common::log::trace::ILogRealTime3* log, const char* format, ...) {
  va_list args;
  va_start(args, format);
  const common::log::trace::LogParametersExtended parameters(1, nullptr, "Motion", "bench.cpp", "fn", 1, format);
  log->logRealTimeVaList(0x090A0FFFu, &parameters, args);
  // Has to follow the logger's call, which works on args, and has to come before the function
  // returns.
  va_end(args);
}

void BM_TraceEnabledDiscarding(benchmark::State& state) {
  DebugTrace::setTraceEnablingState(common::log::trace::EnablingState(true, true, true));
  DebugTrace::setGTrace(&g_discard);
  // The count runs on over all runs, and the library may call this function several times with
  // growing iteration counts, so only the difference belongs to this run. With 1000 calls before
  // and 500 iterations, calls must end at 1500.
  const uint64_t before = g_discard.calls;
  int value = 0;
  for (auto _ : state) {
    DebugTrace::doTrace(TraceType::TRACE_MESSAGE, "/path/to/bench.cpp", "fn", 1, "axis %d", ++value);
    benchmark::ClobberMemory();
  }
  // Done ahead of the check, so that the buffered trace is the sink again whether or not the run
  // is reported as an error.
  DebugTrace::setGTrace(DebugTrace::getBufferedTrace());
  if (g_discard.calls - before != static_cast<uint64_t>(state.iterations())) {
    state.SkipWithError("not every trace reached the logger");
  }
}
BENCHMARK(BM_TraceEnabledDiscarding);

void BM_DiscardingLoggerDirectBaseline(benchmark::State& state) {
  common::log::trace::ILogRealTime3* log = &g_discard;
  // Hides which object log points to, so the virtual call cannot be resolved at compile time and
  // stays a real one.
  benchmark::DoNotOptimize(log);
  int value = 0;
  for (auto _ : state) {
    callLoggerDirectly(log, "axis %d", ++value);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_DiscardingLoggerDirectBaseline);

// ---- the tick ----

std::atomic<uint64_t> g_kernelCalls{0};
// Stands in for the kernel's function: it counts the call and answers a constant, so the tick's
// figure is nearly all dispatch. The same function serves as the baseline, which makes its atomic
// increment common to both sides.
motion::core::MotionResult kernelPass(void*) {
  g_kernelCalls.fetch_add(1, std::memory_order_relaxed);
  return 0x00100000u;
}
int g_handle = 0;
uint64_t g_tickAllocations = 0;
// Zero is both the goal and the initial value of g_tickAllocations. This flag tells a measured
// zero from a benchmark that was filtered out, for which summary() prints no line.
bool g_tickMeasured = false;

void BM_DetermineStateTick(benchmark::State& state) {
  auto& sys = *motion::common::ExtDepMgr::getInstance().getExtDepMotionSysIF();
  sys.setHandle(&g_handle);
  sys.set(motion::common::ExtDepMotionSysIF::TRIGGER_DETERMINE_STATE, &kernelPass);
  motion::core::DetermineStateCallable callable;
  // Has to precede the loop: the check behind it expects one kernel call per tick, which is tied
  // to the operating state. Both counters are read after this switch, so what it calls or
  // allocates itself is not charged to the ticks.
  callable.switchBasic(common::scheduler::SCHED_EVENT_PHASE_EXECUTE, common::scheduler::SCHED_STATE_OPERATING);
  comm::datalayer::Variant data;
  const common::scheduler::SchedEventType tick = common::scheduler::SCHED_EVENT_TICK;
  const common::scheduler::SchedEventPhase none = common::scheduler::SCHED_EVENT_PHASE_NONE;
  common::scheduler::ICallable& base = callable;
  const uint64_t calls = g_kernelCalls.load();
  const uint64_t before = testing_support::allocationCount();
  for (auto _ : state) {
    // Called through the ICallable reference, the interface type, with the answer marked as used
    // so that the call is kept.
    benchmark::DoNotOptimize(base.execute(tick, none, data));
  }
  g_tickAllocations = testing_support::allocationCount() - before;
  // Stands before the check because that can return early; the clearing happens on both ways out.
  sys.clear();
  // Every tick is to have run the kernel's function (the operating state).
  if (g_kernelCalls.load() - calls != static_cast<uint64_t>(state.iterations())) {
    state.SkipWithError("a tick did not reach the kernel");
    return;
  }
  g_tickMeasured = true;
}
BENCHMARK(BM_DetermineStateTick);

void BM_KernelFunctionThroughPointerBaseline(benchmark::State& state) {
  motion::common::TriggerDetermineStateFn fn = &kernelPass;
  // Keeps the compiler from seeing that fn is kernelPass and inlining it, which would leave no
  // call through a pointer to compare with.
  benchmark::DoNotOptimize(fn);
  void* handle = &g_handle;
  for (auto _ : state) {
    benchmark::DoNotOptimize(fn(handle));
  }
}
BENCHMARK(BM_KernelFunctionThroughPointerBaseline);

// ---- real-time inputs ----

struct ArraySetup {
  movtest::FactoryDouble factory;
  motion::core::data::RTInputsMgr manager;
  std::unique_ptr<motion::core::data::IRTInputs> array;
  bool ok = false;
  ArraySetup() {
    // The order matters: the manager is initialised before it creates the array, the array is
    // tested for null before it is resized, and factory.last is tested before the loop below
    // writes through it. The first failure leaves ok false, and the benchmarks then skip.
    if (motion::core::isMotionFailure(manager.init(&factory)) ||
        motion::core::isMotionFailure(manager.createInstanceDouble(array, "bench/inputs")) || array == nullptr ||
        motion::core::isMotionFailure(array->updateSize(64)) || factory.last == nullptr) {
      return;
    }
    for (size_t i = 0; i < 64; ++i) {
      // Each element holds its own index, element 5 the value 5.0, which is what
      // BM_RTInputsGet64Locked compares against after its loop.
      const double v = static_cast<double>(i);
      factory.last->write(i, &v);
    }
    ok = true;
  }
  ~ArraySetup() {
    // The array goes before the manager that created it is deinitialised; left to the members' own
    // destruction it would go only after deinit().
    array.reset();
    manager.deinit();
  }
};

void BM_RTInputsGet64Locked(benchmark::State& state) {
  ArraySetup setup;
  if (!setup.ok) {
    state.SkipWithError("input array not set up");
    return;
  }
  double out[64];
  // The results' bits collected: a failure bit set by any call stays set.
  motion::core::MotionResult results = 0;
  for (auto _ : state) {
    // One lock and unlock pair encloses all 64 reads, so its cost is spread over them, and the
    // time per iteration is that of the whole block.
    results |= setup.array->lockDataLayerRTMemory();
    for (uint64_t i = 0; i < 64; ++i) results |= setup.array->get(i, out[i]);
    results |= setup.array->unlockDataLayerRTMemory();
    benchmark::DoNotOptimize(out);
    benchmark::ClobberMemory();
  }
  bool read = true;
  // out holds the last iteration's reads only. This catches a get that answers success but
  // delivers a wrong value, which the collected result bits would not show.
  for (size_t i = 0; i < 64; ++i) read = read && out[i] == static_cast<double>(i);
  if (motion::core::isMotionFailure(results) || !read) state.SkipWithError("a get failed");
}
BENCHMARK(BM_RTInputsGet64Locked);

void BM_Memcpy512Baseline(benchmark::State& state) {
  ArraySetup setup;
  if (!setup.ok) {
    state.SkipWithError("input array not set up");
    return;
  }
  // The bytes behind the same kind of array, 64 doubles of 8 bytes or 512 in all, copied with
  // neither lock nor per-element call.
  const uint8_t* source = setup.factory.last->bytes.data();
  benchmark::DoNotOptimize(source);
  double out[64];
  for (auto _ : state) {
    std::memcpy(out, source, sizeof out);
    benchmark::DoNotOptimize(out);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_Memcpy512Baseline);

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    // Only plain iteration runs without an error are kept, not aggregates such as a mean. A
    // skipped run leaves no entry, so its pair is not printed, and of several runs with one name
    // the last one stays.
    for (const Run& run : runs)
      if (run.run_type == Run::RT_Iteration && !run.error_occurred) m_times[run.benchmark_name()] = run.GetAdjustedCPUTime();
    // Passes the runs on, since the usual console table is printed by the base class.
    ConsoleReporter::ReportRuns(runs);
  }
  void summary() const {
    std::printf("\n");
    compare("doTrace, kind disabled", "BM_TraceDisabled", "BM_AtomicLoadAndBranchBaseline", 2.0);
    compare("doTrace, enabled, discarding logger", "BM_TraceEnabledDiscarding", "BM_DiscardingLoggerDirectBaseline", 1.5);
    compare("determine-state tick", "BM_DetermineStateTick", "BM_KernelFunctionThroughPointerBaseline", 1.5);
    // A goal of 0.0 means that the ratio is printed without a verdict.
    compare("get of 64 elements, one lock", "BM_RTInputsGet64Locked", "BM_Memcpy512Baseline", 0.0);
    if (g_tickMeasured) {
      std::printf("  allocations in the determine-state ticks: %llu (goal 0)%s\n",
                  static_cast<unsigned long long>(g_tickAllocations), g_tickAllocations == 0 ? "" : "  GOAL MISSED");
    }
  }

 private:
  // Answers 0.0 for a name without an entry, which compare() takes as the sign to print nothing.
  double t(const char* name) const {
    const auto it = m_times.find(name);
    return it != m_times.end() ? it->second : 0.0;
  }
  void compare(const char* what, const char* measured, const char* baseline, double goal) const {
    const double a = t(measured);
    const double b = t(baseline);
    if (a <= 0.0 || b <= 0.0) return;  // filtered out
    // Both times are in the benchmarks' time unit, nanoseconds as none here sets another. For
    // example, 3.0 ns against 1.6 ns gives 1.88, which is within a goal of 2.0.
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
  // An unknown argument ends the program with 1 before anything is measured.
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.summary();
  benchmark::Shutdown();
  return 0;
}
