// A set and a get of one signal through the system table's functions next
// to one begin/end access of a real-time memory alone. Goal: within 3x.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <thread>

#include "comm/datalayer/datalayer_factory.h"
#include "comm/datalayer/datalayer_system.h"
#include "comm/datalayer/memory_itf.h"
#include "motion/somo/mov_signals_sys.h"
#include "motion/somo/rt_signals.h"

// This program shortens the pause between the memory users' search steps.
namespace comm::datalayer {
struct FactoryTestAccess {
  // Writes the step straight into the factory's atomic. Setup calls it before the signals and the
  // baseline memory are opened, so their search starts with the short step.
  static void setMemoryUserStep(Factory& factory, uint32_t ms) {
    factory.m_memoryUserStepMs.store(ms, std::memory_order_relaxed);
  }
};
}  // namespace comm::datalayer

namespace {

namespace dl = comm::datalayer;
using namespace motion::somo;

using SetFn = MotionResult (*)(void*, std::uint32_t);
using GetFn = MotionResult (*)(void*, std::uint32_t, bool&);

// Brings up the data layer, the signals and a memory user for the baseline. ok and memoryOpen are
// kept apart, so either benchmark can run when the other's part did not come up.
struct Setup {
  Setup() {
    base = std::filesystem::temp_directory_path() / ("somo_bench_" + std::to_string(::getpid()));
    std::filesystem::create_directories(base);
    dl::DatalayerSystemOptions options;
    options.startPauseMs = 0;
    options.tcpPortFrontend = 0;
    options.tcpPortBackend = 0;
    options.brokerStartDelayMs = 0;
    system = std::make_unique<dl::DatalayerSystem>(base.string(), options);
    system->start(true);
    factory = system->factory();
    // factory is held as the interface; the step exists only in the concrete class. With another
    // implementation the cast gives null and the step stays as it is.
    if (auto* concrete = dynamic_cast<dl::Factory*>(factory)) dl::FactoryTestAccess::setMemoryUserStep(*concrete, 2);
    ok = rt_data::RtSignals::getInstance().initialize(*factory);
    // The slots must be hooked in before initialize, which gets the table by reference; the
    // benchmark later takes its functions from group4. The table points into this object, so the
    // object has to outlive its use.
    sys2.head[4] = group4;
    ok = ok && MotionSomoSys::initialize(sys, sys2, *factory);
    bool signalsReady = false;
    // The signals are not usable at once. A reset that returns SOMO_OK shows that they are; up to
    // 3000 tries with 1 ms between them wait for at least about 3 s before giving up.
    for (int i = 0; i < 3000 && ok && !signalsReady; ++i) {
      signalsReady = MotionSomoSys::resetSignal(nullptr, 0) == SOMO_OK;
      if (!signalsReady) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ok = ok && signalsReady;
    memoryOpen = factory->openMemory(user, rtDataNodeUri + "signals_out") == dl::DlResult(dl::DL_OK) && user;
    bool begun = false;
    // An opened memory may still refuse access, so one access must succeed before the baseline
    // counts as readable. endAccess follows each try, also a refused one.
    for (int i = 0; i < 3000 && memoryOpen && !begun; ++i) {
      std::uint8_t* data = nullptr;
      begun = user->beginAccess(data, 0) == dl::DlResult(dl::DL_OK);
      user->endAccess();
      if (!begun) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    memoryOpen = memoryOpen && begun;
  }
  ~Setup() {
    // Tears down in reverse: the memory user and the signals go while the system that provides the
    // factory still runs.
    if (user) factory->closeMemory(user);
    MotionSomoSys::terminate();
    rt_data::RtSignals::getInstance().terminate();
    system->stop(false);
    std::filesystem::remove_all(base);
  }
  std::filesystem::path base;
  std::unique_ptr<dl::DatalayerSystem> system;
  dl::IDataLayerFactory* factory = nullptr;
  MotionSysIfT sys{};
  MotionSysIf2T sys2{};
  void* group4[23] = {};
  std::shared_ptr<dl::IMemoryUser> user;
  bool ok = false;
  bool memoryOpen = false;  // the baseline's memory, readable
};

Setup* g_setup = nullptr;
double g_signalNs = 0;
double g_accessNs = 0;

void BM_SetAndGetOneSignalThroughSysIf2(benchmark::State& state) {
  // Slots 1 and 2 hold set and get as untyped pointers, so the casts must match the real
  // signatures. group4 starts zeroed, which makes an unfilled slot null.
  auto set = reinterpret_cast<SetFn>(g_setup->group4[1]);
  auto get = reinterpret_cast<GetFn>(g_setup->group4[2]);
  if (!g_setup->ok || set == nullptr) {
    state.SkipWithError("signals not started");
    return;
  }
  bool isSet = false;
  long failed = 0;  // a refused call or a signal not read back as set
  for (auto _ : state) {
    // One iteration is two calls, set then get, against a single begin/end pair in the baseline.
    // Failures are added up and judged after the loop.
    failed += set(nullptr, 17) != SOMO_OK;
    failed += get(nullptr, 17, isSet) != SOMO_OK || !isSet;
  }
  if (failed != 0) state.SkipWithError("a set or get failed");
}

void BM_OneBeginEndAccessOfTheMemory(benchmark::State& state) {
  if (!g_setup->memoryOpen) {
    state.SkipWithError("memory not open");
    return;
  }
  long failed = 0;
  for (auto _ : state) {
    std::uint8_t* data = nullptr;
    failed += g_setup->user->beginAccess(data, 0) != dl::DlResult(dl::DL_OK);
    benchmark::DoNotOptimize(data);
    g_setup->user->endAccess();
  }
  if (failed != 0) state.SkipWithError("an access failed");
}

BENCHMARK(BM_SetAndGetOneSignalThroughSysIf2);
BENCHMARK(BM_OneBeginEndAccessOfTheMemory);

// Picks the two times out of the finished runs and passes the runs on, so the usual console table
// still appears.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const auto& r : runs) {
      if (r.error_occurred) continue;
      // Matches on part of the benchmark's name, so renaming a benchmark here means "not measured"
      // in main. The adjusted time is in the run's own unit, nanoseconds as long as no other is
      // set.
      if (r.benchmark_name().find("SetAndGet") != std::string::npos) g_signalNs = r.GetAdjustedRealTime();
      if (r.benchmark_name().find("BeginEnd") != std::string::npos) g_accessNs = r.GetAdjustedRealTime();
    }
    ConsoleReporter::ReportRuns(runs);
  }
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  Setup setup;
  g_setup = &setup;
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  // Both stay 0 if a benchmark was skipped or filtered out. 240 ns against 100 ns gives 2.40 and
  // meets the goal; exactly 3.0 still does.
  if (g_signalNs > 0 && g_accessNs > 0) {
    const double ratio = g_signalNs / g_accessNs;
    std::printf("set and get %.1f ns, one memory access %.1f ns, ratio %.2f (goal 3x)%s\n", g_signalNs, g_accessNs,
                ratio, ratio > 3.0 ? " -- goal missed" : "");
  } else {
    std::printf("set and get: not measured (goal 3x)\n");
  }
  // Cleared before setup is destroyed at the end of main, so the pointer never outlives its
  // object.
  g_setup = nullptr;
  benchmark::Shutdown();
  return 0;
}
