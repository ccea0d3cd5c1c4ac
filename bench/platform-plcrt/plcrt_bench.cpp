// Step-mode cycle of 1, 4 and 16 tasks, each body one call of an empty
// external, next to a plain loop over the same function pointers; and the
// time from SchedPostExternalEvent to the start of the bound task's body in
// real-time mode.
//
// Goals: a 4-task cycle at most 2x the plain loop, no allocation per cycle.
// The post latency is information only.

#include <benchmark/benchmark.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "plcrt/sim.h"
#include "testing/alloc_counter.h"

namespace {

constexpr RTS_UI32 kSignature = 0xBE0C0001;
constexpr RTS_UI32 kVersion = 0x01000000;

extern "C" void benchEmpty(void* record) { benchmark::DoNotOptimize(record); }

std::atomic<std::uint64_t> g_bodyStartNs{0};
extern "C" void benchStamp(void*) {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  g_bodyStartNs.store(static_cast<std::uint64_t>(t.tv_sec) * 1000000000ull + static_cast<std::uint64_t>(t.tv_nsec),
                      std::memory_order_release);
}

std::string g_base;

std::string fixture(int tasks) {
  std::string json = R"({"name": "Bench", "events": ["bench_tick"], "areas": [{"name": "m", "size": )" +
                     std::to_string(8 * (tasks + 1)) + R"(}], "tasks": [)";
  for (int i = 0; i < tasks; ++i) {
    if (i > 0) json += ",";
    json += std::string(R"({"name": "T)") + std::to_string(i) + R"(", "kind": "cyclic", "interval": 1000, "priority": 1, "body": [)" +
            std::string(R"({"name": "bench_empty", "signature": )") + std::to_string(kSignature) + R"(, "version": )" +
            std::to_string(kVersion) + R"(, "offset": )" + std::to_string(8 * i) + R"(, "size": 8}]})";
  }
  json += std::string(tasks > 0 ? "," : "") +
          R"({"name": "Ev", "kind": "external", "event": "bench_tick", "priority": 0, "body": [)" +
          R"({"name": "bench_stamp", "signature": 1, "version": 1, "offset": )" + std::to_string(8 * tasks) +
          R"(, "size": 8}]}]})";
  return json;
}

RTS_RESULT startRuntime(plcrt::Mode mode, int tasks) {
  plcrt::Sim::reset();
  plcrt::Sim::setMode(mode);
  std::string cfg = g_base + "/plc.cfg";
  std::ofstream(cfg) << "[CmpApp]\n";
  if (RTS_RESULT r = plcrt::Sim::start(cfg); r != ERR_OK) return r;
  CMRegisterAPI2("bench_empty", reinterpret_cast<RTS_VOID_FCTPTR>(&benchEmpty), 1, kSignature, kVersion);
  CMRegisterAPI2("bench_stamp", reinterpret_cast<RTS_VOID_FCTPTR>(&benchStamp), 1, 1, 1);
  std::string why;
  if (RTS_RESULT r = plcrt::Sim::downloadText(fixture(tasks), "bench.app", &why); r != ERR_OK) {
    std::fprintf(stderr, "%s\n", why.c_str());
    return r;
  }
  RTS_RESULT r;
  return AppStartApplication(AppFindApplicationByName("Bench", &r));
}

void BM_StepCycle(benchmark::State& state) {
  const int tasks = static_cast<int>(state.range(0));
  if (startRuntime(plcrt::Mode::Step, tasks) != ERR_OK) {
    state.SkipWithError("runtime did not start");
    return;
  }
  plcrt::Sim::step(10);  // warm: the tick's list has its storage
  std::vector<std::uint32_t> bodiesBefore;
  for (int i = 0; i < tasks; ++i) bodiesBefore.push_back(plcrt::Sim::taskCycles("Bench", "T" + std::to_string(i)));
  std::uint64_t before = testing_support::allocationCount();
  std::uint64_t cycles = 0;
  bool stepped = true;
  for (auto _ : state) {
    stepped = plcrt::Sim::step(1) == ERR_OK && stepped;
    ++cycles;
  }
  state.counters["alloc_per_cycle"] = static_cast<double>(testing_support::allocationCount() - before) / static_cast<double>(cycles);
  // Every task's body once a cycle, or the cycle timed is not the one named.
  bool everyBody = stepped;
  for (int i = 0; i < tasks; ++i) {
    everyBody = everyBody && plcrt::Sim::taskCycles("Bench", "T" + std::to_string(i)) - bodiesBefore[static_cast<size_t>(i)] ==
                                 static_cast<std::uint32_t>(cycles);
  }
  if (!everyBody) state.SkipWithError("a cycle did not run every task's body once");
  PlcExitAsync();
}
BENCHMARK(BM_StepCycle)->Arg(1)->Arg(4)->Arg(16);

void BM_PlainLoop(benchmark::State& state) {
  const int tasks = static_cast<int>(state.range(0));
  std::vector<void (*)(void*)> calls(static_cast<size_t>(tasks), &benchEmpty);
  std::vector<std::uint64_t> records(static_cast<size_t>(tasks));
  for (auto _ : state)
    for (int i = 0; i < tasks; ++i) calls[static_cast<size_t>(i)](&records[static_cast<size_t>(i)]);
}
BENCHMARK(BM_PlainLoop)->Arg(1)->Arg(4)->Arg(16);

void BM_PostToTaskStart(benchmark::State& state) {
  if (startRuntime(plcrt::Mode::RealTime, 0) != ERR_OK) {
    state.SkipWithError("runtime did not start");
    return;
  }
  RTS_RESULT r = ERR_OK;
  RTS_HANDLE event = SchedRegisterExternalEvent("bench_tick", &r);
  if (r != ERR_OK) {
    state.SkipWithError("the event was not registered");
    PlcExitAsync();
    return;
  }
  std::vector<double> us;
  us.reserve(10000);
  for (auto _ : state) {
    for (int i = 0; i < 10000; ++i) {
      g_bodyStartNs.store(0);
      timespec t{};
      clock_gettime(CLOCK_MONOTONIC, &t);
      std::uint64_t start = static_cast<std::uint64_t>(t.tv_sec) * 1000000000ull + static_cast<std::uint64_t>(t.tv_nsec);
      SchedPostExternalEvent(event);
      std::uint64_t stamp;
      while ((stamp = g_bodyStartNs.load(std::memory_order_acquire)) == 0) std::this_thread::yield();
      us.push_back(static_cast<double>(stamp - start) / 1000.0);
    }
  }
  std::sort(us.begin(), us.end());
  state.counters["min_us"] = us.front();
  state.counters["median_us"] = us[us.size() / 2];
  state.counters["max_us"] = us.back();
  SchedUnregisterExternalEvent(event);
  PlcExitAsync();
}
BENCHMARK(BM_PostToTaskStart)->Iterations(1)->Unit(benchmark::kMillisecond);

// Collects the runs to print the step cycle against its baseline.
class Reporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (auto& run : runs) {
      if (run.error_occurred) continue;  // a failed run has no figure
      times[run.benchmark_name()] = run.GetAdjustedRealTime();
      if (run.counters.count("alloc_per_cycle")) allocs[run.benchmark_name()] = run.counters.at("alloc_per_cycle");
    }
    ConsoleReporter::ReportRuns(runs);
  }
  std::map<std::string, double> times, allocs;
};

}  // namespace

int main(int argc, char** argv) {
  char tmpl[] = "/tmp/plcrt_bench_XXXXXX";
  if (mkdtemp(tmpl) == nullptr) return 1;
  g_base = tmpl;
  benchmark::Initialize(&argc, argv);
  Reporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  std::printf("\nstep cycle against the plain loop of the same calls:\n");
  for (int tasks : {1, 4, 16}) {
    std::string step = "BM_StepCycle/" + std::to_string(tasks), plain = "BM_PlainLoop/" + std::to_string(tasks);
    if (!reporter.times.count(step) || !reporter.times.count(plain)) {
      std::printf("  %2d tasks: no result%s\n", tasks, tasks == 4 ? " (goal not judged)" : "");
      continue;
    }
    double ratio = reporter.times[step] / reporter.times[plain];
    std::printf("  %2d tasks: step %.1f ns, plain %.1f ns, ratio %.1f, allocations per cycle %.2f\n", tasks,
                reporter.times[step], reporter.times[plain], ratio, reporter.allocs[step]);
    if (tasks == 4 && ratio > 2.0) std::printf("  goal missed: 4 tasks at most 2x the plain loop (ratio %.1f)\n", ratio);
    if (reporter.allocs[step] > 0.0) std::printf("  goal missed: no allocation per cycle (%d tasks)\n", tasks);
  }
  std::filesystem::remove_all(g_base);
  return 0;
}
