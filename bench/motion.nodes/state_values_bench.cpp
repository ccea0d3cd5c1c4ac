// A single read through the broker of an axis' actual-values table next to
// a trivial node that answers a prepared FlatBuffers value of the same
// size, in the same run; the summary prints both times and the ratio.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include "comm/datalayer/iprovider.h"
#include "comm/datalayer/node_base.h"
#include "motion/core/data/i_axs_data.h"
#include "nodes_support.h"
#include "state_axis_seam.h"

namespace {

using namespace nodes_test;

// The baseline node: it answers with bytes that prepare stored earlier, so a read of it costs the
// way through the broker and almost no work in the node. World calls prepare during set-up, before
// the node is first read.
class PreparedNode : public dl::ProviderNodeBase {
 public:
  PreparedNode(dl::IProvider* provider, const std::string& address) : ProviderNodeBase(provider, address) {}
  void prepare(const dl::Variant& value) {
    m_value.setFlatbuffers(static_cast<const std::uint8_t*>(value.getData()), value.getSize());
  }
  void onRead(const std::string&, const dl::Variant*, const ResponseCallback& callback) override {
    dl::Variant value;
    value.setFlatbuffers(static_cast<const std::uint8_t*>(m_value.getData()), m_value.getSize());
    // The response points at a local variable, so it is usable only until onRead returns.
    callback(dl::DL_OK, &value);
  }

 private:
  dl::Variant m_value;
};

struct World {
  // Declared first and so destroyed last, after the system that works under its path.
  TempDir dir;
  std::unique_ptr<dl::DatalayerSystem> system;
  std::unique_ptr<Kernel> kernel;
  FixtureState state;
  std::unique_ptr<TestProviderMgr> provider;
  dl::IProvider* plainProvider = nullptr;
  std::unique_ptr<PreparedNode> plain;
  dl::IClient* client = nullptr;
  void* cmdTable[4] = {this, nullptr, nullptr, nullptr};
  // Becomes true only in the constructor's last statement. An early return leaves it false, and
  // readLoop then skips the benchmark instead of timing a half-built set-up.
  bool ready = false;

  World() {
    system = std::make_unique<dl::DatalayerSystem>(dir.path(), quickOptions(dir.path()));
    system->start(true);
    const std::string bundle = dir.path() + "/bundle";
    copySchemas(bundle);
    copyModuleSchemas(bundle);
    kernel = std::make_unique<Kernel>();
    if (!kernel->start()) return;
    useRealAxes(kernel->motionSys);
    if (kernel->motionSys.createAxis("X1") != 0x100000u) return;
    data::ActualAxsDataT actual;
    actual.pos = 0.125;
    actual.vel = 0.01;
    kernel->motionSys.getMotionObject("X1")->toIObjAxs()->getData()->setActualData(actual);
    injectKernel(*kernel, system->factory(), cmdTable);
    provider = std::make_unique<TestProviderMgr>(&state);
    provider->init(bundle);
    setWaitTiming(*provider, 10000, 10);
    if (!provider->run()) return;
    plainProvider = system->factory()->createProvider("inproc:///tmp/datalayer/backend");
    plain = std::make_unique<PreparedNode>(plainProvider, "bench/table");
    plainProvider->start();
    client = system->factory()->createClient("inproc:///tmp/datalayer/frontend");
    dl::Variant v;
    // The node may not answer at once after start, and a negative status means failure. Up to 400
    // tries with 5 ms between them wait about 2 s, plus the time of the reads.
    for (int i = 0; i < 400 && static_cast<int32_t>(client->readSync("motion/axs/X1/state/values/actual", &v, "")) < 0; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // The loop ends on success as well as after its last try, so one more read decides which it
    // was and leaves the table in v.
    if (static_cast<int32_t>(client->readSync("motion/axs/X1/state/values/actual", &v, "")) < 0) return;
    // The baseline gets the very bytes just read from the axis node, which makes both answers
    // equal in size.
    plain->prepare(v);
    ready = static_cast<int32_t>(client->readSync("bench/table", &v, "")) >= 0;
  }
  // Tears down in reverse order of use: the client first, the plain node before its provider, the
  // kernel after the provider that was run on it, the system last. The null checks cover a
  // constructor that returned early.
  ~World() {
    delete client;
    plain.reset();
    if (plainProvider != nullptr) {
      plainProvider->stop();
      delete plainProvider;
    }
    if (provider) provider->stop();
    provider.reset();
    ::nodes_test::releaseKernel();
    kernel.reset();
    system->stop(false);
  }
};

World& world() {
  static World w;
  return w;
}

void readLoop(benchmark::State& state, const char* address) {
  // Built on the first call, before the timed loop starts, then shared by both benchmarks and by
  // repeated calls with other iteration counts.
  World& w = world();
  if (!w.ready) {
    state.SkipWithError("set-up failed");
    return;
  }
  dl::Variant value;
  for (auto _ : state) {
    if (static_cast<int32_t>(w.client->readSync(address, &value, "")) < 0) state.SkipWithError("read failed");
  }
}

void BM_AxisActualValuesRead(benchmark::State& state) { readLoop(state, "motion/axs/X1/state/values/actual"); }
// Wall-clock time includes waiting for the reply, which the CPU time of the calling thread would
// leave out. It also appends "/real_time" to the benchmark name, and summary looks the times up
// under that longer name.
BENCHMARK(BM_AxisActualValuesRead)->UseRealTime();
void BM_PreparedTableReadBaseline(benchmark::State& state) { readLoop(state, "bench/table"); }
BENCHMARK(BM_PreparedTableReadBaseline)->UseRealTime();

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      // Leaves out aggregates such as mean or median and runs that ended in an error. With
      // repetitions the last one stays in the map.
      if (run.run_type == Run::RT_Iteration && !run.error_occurred) {
        m_times[run.benchmark_name()] = run.GetAdjustedRealTime();
      }
    }
    ConsoleReporter::ReportRuns(runs);
  }
  void summary() const {
    std::printf("\n");
    compare("axis actual values", "BM_AxisActualValuesRead/real_time", "BM_PreparedTableReadBaseline/real_time");
  }

 private:
  void compare(const char* what, const std::string& measured, const std::string& baseline) const {
    const auto a = m_times.find(measured);
    const auto b = m_times.find(baseline);
    // A benchmark that was filtered out or skipped has no entry; the test for zero protects the
    // division.
    if (a == m_times.end() || b == m_times.end() || b->second <= 0.0) {
      std::printf("  %-32s not measured\n", what);
      return;
    }
    // With 3000 ns measured and 2000 ns for the baseline this gives a ratio of 1.50 and 1000.0 ns
    // as the node's own cost.
    const double ratio = a->second / b->second;
    std::printf("  %-32s %10.1f ns  baseline %10.1f ns  ratio %5.2f  node's own cost %8.1f ns\n", what, a->second,
                b->second, ratio, a->second - b->second);
  }
  std::map<std::string, double> m_times;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RatioReporter reporter;
  // The reporter must be passed in here, since summary prints what its ReportRuns has collected.
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.summary();
  benchmark::Shutdown();
  return 0;
}
