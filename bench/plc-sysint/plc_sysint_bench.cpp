// A TICK of the external-event callable (through the state manager to the
// runtime's SchedPostExternalEvent, no task bound) next to calling
// SchedPostExternalEvent directly; and a trace record of a disabled level
// next to an empty function call.
//
// Goals: the tick at most 1.5x the direct post, no allocation; the disabled
// record under 20 ns.

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <new>
#include <set>
#include <string>

#include "plc/runtime/plc_app.h"
#include "plc/system/cmp_cx_sched_state_mgr.h"
#include "plc/system/rt_trace.h"
#include "plc/system/sched_callables.h"
#include "testing/alloc_counter.h"

namespace {

namespace cs = common::scheduler;
using common::log::trace::EnablingState;
using common::log::trace::ILogRealTime3;

// Registers the event at the first call and hands out the same handle afterwards, so the direct
// post and the tick work on the same event.
RTS_HANDLE eventHandle() {
  static RTS_HANDLE handle = SchedRegisterExternalEvent("BENCH_EVENT", nullptr);
  return handle;
}

// A refused post (an invalid handle) returns early: not the post described.
void BM_DirectPost(benchmark::State& state) {
  // Fetched before the loop, so neither the registration nor the check of the static variable is
  // timed.
  RTS_HANDLE handle = eventHandle();
  for (auto _ : state) {
    if (SchedPostExternalEvent(handle) != ERR_OK) {
      state.SkipWithError("post refused");
      break;
    }
  }
}
BENCHMARK(BM_DirectPost);

void BM_CallableTick(benchmark::State& state) {
  plc::system::CallableTaskExternalEvent callable(eventHandle());
  // The tick answers OKAY whether or not the manager posted: its path is
  // checked to post once before the run.
  if (plc::system::CmpCxSchedStateMgr::getInstance()->triggerTaskExternalEvent(eventHandle()) != ERR_OK) {
    state.SkipWithError("the state manager does not post");
    return;
  }
  // Created before the allocation count is read, so only what execute allocates is charged to the
  // ticks.
  comm::datalayer::Variant data;
  const cs::SchedEventType tick = cs::SCHED_EVENT_TICK;
  const cs::SchedEventPhase phase = cs::SCHED_EVENT_PHASE_NONE;
  const std::uint64_t before = testing_support::allocationCount();
  for (auto _ : state) {
    if (callable.execute(tick, phase, data) != cs::SCHED_EVENT_RESPONSE_OKAY) {
      state.SkipWithError("tick refused");
      break;
    }
  }
  // Allocations during the loop divided by its iterations: 0 if ticks don't allocate, 1 if each
  // allocates once.
  state.counters["alloc_per_tick"] =
      static_cast<double>(testing_support::allocationCount() - before) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_CallableTick);

// A trace service whose units start with every level off.
class SilentLog : public ILogRealTime3 {
 public:
  common::log::CommonResult logRealTime(uint32_t, const common::log::trace::LogParameters*, ...) override {
    return common::log::COMMON_RESULT_OK;
  }
  common::log::CommonResult logRealTimeVaList(uint32_t, const common::log::trace::LogParameters*, va_list) override {
    return common::log::COMMON_RESULT_OK;
  }
};

// Gives each unit that registers the same log, which discards its records. What matters is the
// state handed back on registration, because it decides whether a record gets as far as the log.
class SilentService : public common::log::trace::IRegistrationRealTime3 {
 public:
  int32_t registerUnit(ILogRealTime3** log, const char*, common::log::trace::EnablingStateCallback) override {
    *log = &m_log;
    return 0;
  }
  int32_t registerUnitWithState(ILogRealTime3** log, const char*, EnablingState* state,
                                common::log::trace::EnablingStateCallback) override {
    *log = &m_log;
    // All levels off is what makes the record under test a disabled one; the state pointer may be
    // null.
    if (state != nullptr) *state = EnablingState(false, false, false);
    return 0;
  }
  int32_t unregisterUnit(ILogRealTime3**) override { return 0; }

 private:
  SilentLog m_log;
};

// noinline keeps the call itself in the code, and DoNotOptimize keeps the argument from being
// dropped. Without them the baseline could shrink to nothing.
__attribute__((noinline)) void emptyFunction(int value) { benchmark::DoNotOptimize(value); }

void BM_EmptyCall(benchmark::State& state) {
  int i = 0;
  for (auto _ : state) emptyFunction(++i);
}
BENCHMARK(BM_EmptyCall);

void BM_DisabledTraceRecord(benchmark::State& state) {
  // Static, so the service outlives each run of this function; the library may call it several
  // times while it looks for an iteration count. Each way out detaches the service again.
  static SilentService service;
  plc::system::g_rtTrace.attachTrace(&service);
  // Detached, every level is written; attached, the service turned messages off.
  if (plc::system::g_rtTrace.isEnabled(plc::system::TraceLevel::message)) {
    plc::system::g_rtTrace.detachTrace(&service);
    state.SkipWithError("the message level is not disabled");
    return;
  }
  int i = 0;
  for (auto _ : state) PLC_TRACE_MESSAGE("disabled record %d", ++i);
  plc::system::g_rtTrace.detachTrace(&service);
}
BENCHMARK(BM_DisabledTraceRecord);

// Sorts the runs for main: failed ones by name only, the others with their time and, where the
// counter is set, their allocations. No unit is set on these benchmarks, so the times are in
// nanoseconds, the library's default.
class Reporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (auto& run : runs) {
      if (run.error_occurred) {
        failed.insert(run.benchmark_name());
        continue;
      }
      times[run.benchmark_name()] = run.GetAdjustedRealTime();
      if (run.counters.count("alloc_per_tick")) allocs[run.benchmark_name()] = run.counters.at("alloc_per_tick");
    }
    ConsoleReporter::ReportRuns(runs);
  }
  std::map<std::string, double> times, allocs;
  std::set<std::string> failed;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  Reporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  for (const std::string& name : reporter.failed)
    std::printf("goal missed: %s failed, no figure (see its error)\n", name.c_str());
  // Both times are needed for the ratio. Either can be absent after a failure or when a filter
  // left the benchmark out.
  if (reporter.times.count("BM_CallableTick") && reporter.times.count("BM_DirectPost")) {
    const double tick = reporter.times["BM_CallableTick"], post = reporter.times["BM_DirectPost"];
    // For example, 60 ns over 50 ns gives 1.20 and meets the goal; 80 ns gives 1.60 and misses it.
    const double ratio = tick / post;
    std::printf("\ncallable tick %.1f ns, direct post %.1f ns, ratio %.2f, allocations per tick %.2f\n", tick, post,
                ratio, reporter.allocs["BM_CallableTick"]);
    if (ratio > 1.5) std::printf("goal missed: the tick at most 1.5x the direct post (ratio %.2f)\n", ratio);
    // Compared with exact zero: one allocation in a million ticks is printed as 0.00 above and
    // still misses the goal.
    if (reporter.allocs["BM_CallableTick"] > 0.0) std::printf("goal missed: no allocation per tick\n");
  }
  if (reporter.times.count("BM_DisabledTraceRecord") && reporter.times.count("BM_EmptyCall")) {
    const double record = reporter.times["BM_DisabledTraceRecord"], empty = reporter.times["BM_EmptyCall"];
    std::printf("disabled trace record %.1f ns, empty call %.1f ns, ratio %.2f\n", record, empty, record / empty);
    // The goal is an absolute time, and exactly 20.0 ns already misses it; the ratio to the empty
    // call is printed for information only.
    if (record >= 20.0) std::printf("goal missed: a disabled record under 20 ns (%.1f ns)\n", record);
  }
  return 0;
}
