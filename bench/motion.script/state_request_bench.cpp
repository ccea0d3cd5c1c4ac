// The interpolated-values request of an axis through the script manager
// stand-in's delivery path (routing, the family callback, the string
// decode, the data table's getter, the answer table) next to the same
// getter of MotionDataIfT called directly, in one run. The getter is a
// fixed one: the difference is what the library adds. Allocations per
// request are counted; the answer table needs its builder buffer and the
// response's copy of it, nothing more.

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <new>
#include <string>
#include <unistd.h>

#include "comm/datalayer/datalayer_factory.h"
#include "comm/datalayer/datalayer_system.h"
#include "motion/core/bundle_if/motion_data_if_c.h"
#include "motion/script/script_cmp.h"
#include "platform/scriptmgr/script_manager.h"
#include "testing/alloc_counter.h"

namespace {

constexpr double ALLOCATION_GOAL = 2.0;

// Does next to no work, so the direct call is a small baseline. It accepts names that begin with
// 'A', such as the "AX1" of the request, and refuses null and other names before touching the
// outputs. The four output pointers must be valid.
MovResult getIpo(void*, const char* name, double* pos, double* vel, double* acc, double* jrk) {
  if (name == nullptr || name[0] != 'A') return 0xF0100004u;
  *pos = 12.5;
  *vel = 0.25;
  *acc = 0.0;
  *jrk = 0.0;
  return 0x100000u;
}

// Wires the component to a data layer, the script manager and the fixed getter. The members are
// destroyed in reverse order, so cmp goes before mgr, dl and the tables it was given pointers to.
struct Setup {
  Setup() {
    axs.getAxisIpoValues = &getIpo;
    data.handle = this;
    data.axs = &axs;
    // The process id keeps the directories of two simultaneous runs apart.
    dir = std::filesystem::temp_directory_path() / ("bench_script_" + std::to_string(::getpid()));
    comm::datalayer::DatalayerSystemOptions options;
    options.startPauseMs = 0;
    options.tcpPortFrontend = 0;
    options.tcpPortBackend = 0;
    options.brokerStartDelayMs = 0;
    dl = std::make_unique<comm::datalayer::DatalayerSystem>(dir.string(), options);
    dl->start(true);
    mgr.addInstance("A");
    // The three interfaces are handed over before init, and start is called only if init returned
    // 0.
    cmp.setDataLayer(dl->factory());
    cmp.setMotionDataIf(&data);
    cmp.setScriptMgrIf(mgr.table());
    ok = cmp.init() == 0 && cmp.start() == 0;
    request.setValue("AX1");
  }
  ~Setup() {
    // The component stops while the data layer still runs; the directory goes last, once nothing
    // uses it. The error_code overload keeps a failed removal from throwing out of the destructor.
    cmp.stop();
    cmp.deinit();
    dl->stop(false);
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
  MotionDataIfAxsT axs{};
  MotionDataIfT data{};
  std::filesystem::path dir;
  std::unique_ptr<comm::datalayer::DatalayerSystem> dl;
  platform::scriptmgr::ScriptManager mgr{platform::scriptmgr::Options{1, 16}};
  motion::script::ScriptCmp cmp;
  comm::datalayer::Variant request;
  bool ok = false;
};

Setup& setup() {
  // Built by whichever benchmark runs first and shared from then on. Both callers fetch it before
  // they read the clock, so the start-up is in neither figure.
  static Setup s;
  return s;
}

std::map<std::string, double> g_nsPerOp;
double g_allocationsPerRequest = -1;  // below 0: not measured

// The benchmark library may call a function several times with growing iteration counts. Each call
// overwrites the entry, so the figure of the last run is the one main prints.
void recordTime(benchmark::State& state, const char* name, std::chrono::steady_clock::duration elapsed) {
  if (state.iterations() > 0) {
    g_nsPerOp[name] = std::chrono::duration<double, std::nano>(elapsed).count() / static_cast<double>(state.iterations());
  }
}

void BM_IpoValuesRequestThroughStandIn(benchmark::State& state) {
  Setup& s = setup();
  if (!s.ok) {
    state.SkipWithError("component did not start");
    return;
  }
  std::uint64_t allocations = 0;
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    platform::scriptmgr::Answer answer;
    // The count spans the request alone. Creating and destroying the answer lies outside it,
    // though both are part of the measured time.
    const std::uint64_t before = testing_support::allocationCount();
    s.mgr.requestInline("A", 0x21102, s.request, answer);
    allocations += testing_support::allocationCount() - before;
    benchmark::DoNotOptimize(answer.response.getData());
    if (answer.result != 0) {
      // A failed request is no figure of a delivered one.
      state.SkipWithError("request failed");
      return;
    }
  }
  recordTime(state, "request", std::chrono::steady_clock::now() - start);
  if (state.iterations() > 0) g_allocationsPerRequest = static_cast<double>(allocations) / state.iterations();
}

void BM_IpoValuesGetterDirect(benchmark::State& state) {
  Setup& s = setup();
  long failed = 0;
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    double pos = 0, vel = 0, acc = 0, jrk = 0;
    // Goes through the same function table and reads the name from the same variant as a request
    // would, so the difference between the figures is not due to the input. Needs only the getter,
    // hence no test of s.ok.
    const MovResult r = s.data.axs->getAxisIpoValues(s.data.handle, s.request.getString(), &pos, &vel, &acc, &jrk);
    failed += r != 0x100000u;
    benchmark::DoNotOptimize(pos);
  }
  const auto elapsed = std::chrono::steady_clock::now() - start;
  if (failed != 0) {
    state.SkipWithError("the getter refused");
    return;
  }
  recordTime(state, "getter", elapsed);
}

BENCHMARK(BM_IpoValuesGetterDirect);
BENCHMARK(BM_IpoValuesRequestThroughStandIn);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  // operator[] creates a missing entry with 0.0, so a benchmark that was filtered out or skipped
  // ends in the "not measured" branch and never in the division.
  const double request = g_nsPerOp["request"];
  const double getter = g_nsPerOp["getter"];
  if (request <= 0.0 || getter <= 0.0) {
    std::printf("ipo values request through the stand-in: not measured\n");
  } else {
    std::printf("ipo values request through the stand-in: %.1f ns; getter called directly: %.1f ns; ratio %.1f\n",
                request, getter, request / getter);
  }
  if (g_allocationsPerRequest < 0.0) {
    std::printf("allocations per request: not measured (goal at most %.0f)\n", ALLOCATION_GOAL);
  } else {
    // The goal is tested on the unrounded mean: exactly 2 meets it, 3 misses it. It is reported
    // apart from the times, so it appears even if the getter was not measured.
    std::printf("allocations per request: %.2f (goal at most %.0f: the answer table and its copy)%s\n",
                g_allocationsPerRequest, ALLOCATION_GOAL,
                g_allocationsPerRequest > ALLOCATION_GOAL ? " -- GOAL MISSED" : "");
  }
  return 0;
}
