// Cost of the logging path without a journal behind it, and of a trace call
// whose level is off (the common case on a running controller). The summary
// prints the calls that format the floor's text next to the floor.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <string>

#include "common/log/testing/journal_sink_seam.h"
#include "common/log/trace/log_buffered3.h"
#include "common/trace/trace_int.h"
#include "common/trace/trace_test_access.h"
#include "../common/figures_reporter.h"

namespace {

using namespace common::log;
using namespace common::log::trace;
using common::trace::TraceEntity;
using common::trace::TraceTarget;

class NullSink : public IJournalSink {
 public:
  int send(const JournalRecord& record) override {
    benchmark::DoNotOptimize(record.texts[11]);
    ++sent;
    return 0;
  }
  uint64_t sent = 0;  // records that reached the sink
};

struct NullSinkScope {
  NullSinkScope() { previous = setJournalSink(&sink); }
  ~NullSinkScope() { setJournalSink(previous); }
  NullSink sink;
  IJournalSink* previous;
};

// Mean from the framework, worst single call as a counter.
template <typename Call>
void timed(benchmark::State& state, Call call) {
  double worst = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    call();
    const auto end = std::chrono::steady_clock::now();
    worst = std::max(worst, std::chrono::duration<double, std::nano>(end - start).count());
  }
  state.counters["worst_ns"] = worst;
}

void BM_SnprintfFloor(benchmark::State& state) {
  char text[768];
  int value = 0;
  timed(state, [&] {
    snprintf(text, sizeof(text), "axis %d moved to %f", ++value, 1.5);
    benchmark::DoNotOptimize(text);
  });
}
BENCHMARK(BM_SnprintfFloor);

// A call that failed, or a record that did not reach the sink, is not the
// path named: no figure.
void checkLogged(benchmark::State& state, uint64_t failed, uint64_t sent) {
  if (failed != 0) {
    state.SkipWithError("a call failed");
  } else if (sent < static_cast<uint64_t>(state.iterations())) {
    state.SkipWithError("records did not reach the sink");
  }
  state.counters["records_per_call"] =
      state.iterations() > 0 ? static_cast<double>(sent) / static_cast<double>(state.iterations()) : 0;
}

void BM_LogRealTimeIntoNullSink(benchmark::State& state) {
  NullSinkScope scope;
  LogBuffered3 logger("comm.datalayer.client", true);
  const LogParametersExtended parameters("datalayer", "app", "client.cpp", "connect", 42,
                                         "axis %d moved to %f");
  int value = 0;
  uint64_t failed = 0;
  timed(state, [&] { failed += logger.logRealTime(0x080A0600, &parameters, ++value, 1.5) != COMMON_RESULT_OK; });
  checkLogged(state, failed, scope.sink.sent);
}
BENCHMARK(BM_LogRealTimeIntoNullSink);

void BM_LogRealTimeThreePartsIntoNullSink(benchmark::State& state) {
  NullSinkScope scope;
  LogBuffered3 logger("comm.datalayer.client", true);
  const std::string text(700, 'x');
  const LogParametersExtended parameters("datalayer", "app", "client.cpp", "connect", 42, "%s");
  uint64_t failed = 0;
  timed(state, [&] { failed += logger.logRealTime(0x080A0600, &parameters, text.c_str()) != COMMON_RESULT_OK; });
  checkLogged(state, failed, scope.sink.sent);
}
BENCHMARK(BM_LogRealTimeThreePartsIntoNullSink);

struct Units {
  TraceEntity entity{"datalayer", 0x080F0600, 0x080E0600, 0x080A0600};
  TraceTarget target{"comm.datalayer.client", entity};
};

// Off, or the call is not the one named.
bool checkDisabled(benchmark::State& state, const Units& units) {
  if (!::common::trace::TraceTestAccess::isEnabled(units.target, common::trace::TraceLevel::Message)) return true;
  state.SkipWithError("the level is on");
  return false;
}

void BM_DisabledTraceCall(benchmark::State& state) {
  NullSinkScope scope;  // reached only if the level were on
  Units units;  // all levels off, as after start-up
  if (!checkDisabled(state, units)) return;
  int value = 0;
  timed(state, [&] { COMMON_TRACE_MESSAGE(units.target, "axis %d moved to %f", ++value, 1.5); });
  benchmark::DoNotOptimize(value);
  if (scope.sink.sent != 0) state.SkipWithError("a disabled call wrote a record");
}
BENCHMARK(BM_DisabledTraceCall);

// The same without the per-call clock reads, which dominate above.
void BM_DisabledTraceCallBare(benchmark::State& state) {
  Units units;
  if (!checkDisabled(state, units)) return;
  int value = 0;
  for (auto _ : state) {
    COMMON_TRACE_MESSAGE(units.target, "axis %d moved to %f", ++value, 1.5);
    benchmark::ClobberMemory();
  }
  benchmark::DoNotOptimize(value);
}
BENCHMARK(BM_DisabledTraceCallBare);

// Its baseline: the same loop without the call. The call site reads the
// level's flag, so the difference is one load and one test.
void BM_EmptyLoop(benchmark::State& state) {
  for (auto _ : state) {
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_EmptyLoop);

void BM_EnabledTraceCallIntoNullSink(benchmark::State& state) {
  NullSinkScope scope;
  Units units;
  ::common::trace::TraceTestAccess::enablingState(units.target) = EnablingState(true, true, true);
  if (!::common::trace::TraceTestAccess::isEnabled(units.target, common::trace::TraceLevel::Message)) {
    state.SkipWithError("the level is off");
    return;
  }
  int value = 0;
  timed(state, [&] { COMMON_TRACE_MESSAGE(units.target, "axis %d moved to %f", ++value, 1.5); });
  checkLogged(state, 0, scope.sink.sent);
}
BENCHMARK(BM_EnabledTraceCallIntoNullSink);


}  // namespace

int main(int argc, char** argv) {
  std::printf("sizeof(LogBuffered3) = %zu, sizeof(TraceTarget) = %zu, sizeof(EnablingState) = %zu\n",
              sizeof(LogBuffered3), sizeof(TraceTarget), sizeof(EnablingState));
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
    return 1;
  }
  bench::FiguresReporter reporter("worst_ns");
  benchmark::RunSpecifiedBenchmarks(&reporter);
  std::printf("\nNext to the floor (snprintf of the same text), mean and worst single call:\n");
  for (const char* name : {"BM_LogRealTimeIntoNullSink", "BM_EnabledTraceCallIntoNullSink"}) {
    reporter.ratio(name, "BM_SnprintfFloor");
  }
  std::printf("\nA disabled call next to the same loop without it:\n");
  reporter.ratio("BM_DisabledTraceCallBare", "BM_EmptyLoop");
  benchmark::Shutdown();
  return 0;
}
