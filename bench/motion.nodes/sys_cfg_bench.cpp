// A read of the whole system configuration at motion/cfg through the
// broker (100 PCS sets with 10 groups, 50 tool data sets, 20 zones), next
// to a trivial node answering a prepared buffer of the same size in the
// same run. The summary prints both times and the ratio: the cost of
// building the table; there is no goal beyond printing it.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <string>

#include "comm/datalayer/iprovider.h"
#include "comm/datalayer/node_base.h"
#include "motion/core/provider_new/nodes/cfg/node_cfg_base.h"
#include "nodes_support.h"

namespace {

using namespace nodes_test;

// False when a set is refused: the table would be smaller than named.
bool fill(cfg::ISysCfg& c) {
  // Each add call stands to the left of "&& ok", so it still runs after an earlier refusal, and a
  // single refusal is enough to make the result false.
  bool ok = true;
  for (int i = 0; i < 100; ++i) {
    cfg::PCSSet s{};
    for (auto& e : s.offsetXyz) e = {0.001 * i, UNIT_MM};
    // The angle starts again at 0 after 89, so set 95 gets 5 degrees.
    for (auto& e : s.rotationZyz) e = {double(i % 90), UNIT_DEG};
    for (auto& e : s.addOffset) e = {0.5, UNIT_M};
    ok = c.getPcsInterface()->addPCSSet("P" + std::to_string(i), s) && ok;
  }
  // All ten groups list the same three sets, which the loop above has already added.
  for (int g = 0; g < 10; ++g) ok = c.getPcsInterface()->addPCSGroup("G" + std::to_string(g), {"P1", "P2", "P3"}) && ok;
  for (int i = 0; i < 50; ++i) {
    cfg::ToolDataSet s{};
    for (auto& e : s.offsetXyz) e = {0.01 * i, UNIT_MM};
    for (auto& e : s.rotationZyz) e = {1.0, UNIT_DEG};
    s.radius[0] = {0.002, UNIT_MM};
    ok = c.getToolDataInterface()->addToolDataSet("T" + std::to_string(i), s) && ok;
  }
  for (int i = 0; i < 20; ++i) {
    cfg::SafeZone z{};
    z.cos = static_cast<motion::core::cmd::kin::CmdTargetCOS>(i % 2 == 0 ? 3 : 4);
    // Fills every entry of the box first; the next line then overwrites the first three with other
    // limits, unit and flag. Zone 19, for example, gets -1.0 to 20.0 there.
    for (auto& e : z.box) e = {-0.5, 0.5, UNIT_M, false};
    for (int k = 0; k < 3; ++k) z.box[k] = {-1.0, 1.0 + i, UNIT_MM, true};
    ok = c.getSafeZones()->addSafeZone("Z" + std::to_string(i), z) && ok;
  }
  return ok;
}

// The baseline node: it answers with a value stored during set-up, so the real node's extra time
// over it is the work of producing the configuration table.
class PreparedBuffer : public dl::ProviderNodeBase {
 public:
  using ProviderNodeBase::ProviderNodeBase;
  void set(const dl::Variant& value) { m_value = value; }
  void onRead(const std::string&, const dl::Variant*, const ResponseCallback& callback) override {
    dl::Variant copy = m_value;
    // The callback gets the address of a local variable, valid only until onRead returns.
    callback(dl::DL_OK, &copy);
  }

 private:
  dl::Variant m_value;
};

struct World {
  TempDir dir;
  std::unique_ptr<dl::DatalayerSystem> system;
  std::unique_ptr<Kernel> kernel;
  FixtureState state;
  std::unique_ptr<TestProviderMgr> provider;
  dl::IProvider* plainProvider = nullptr;
  std::unique_ptr<PreparedBuffer> prepared;
  dl::IClient* client = nullptr;
  void* cmdTable[4] = {this, nullptr, nullptr, nullptr};
  // Bytes in the configuration read during set-up. Later reads are checked against it, and it also
  // feeds the throughput figure and the summary.
  std::size_t size = 0;
  bool ready = false;

  World() {
    system = std::make_unique<dl::DatalayerSystem>(dir.path(), quickOptions(dir.path()));
    system->start(true);
    copySchemas(dir.path() + "/bundle");
    kernel = std::make_unique<Kernel>();
    if (!kernel->start()) return;
    // The configuration is filled before the provider runs. A refused entry ends the set-up with
    // ready still false, so no time is reported for a smaller table.
    if (!fill(*kernel->system.getCfg())) return;
    injectKernel(*kernel, system->factory(), cmdTable);
    provider = std::make_unique<TestProviderMgr>(&state);
    // The fixture's stand-in at motion/cfg gives way to the real node.
    provider->extras.push_back([](pn::IProviderMgr* m) { pn::NodeCfgBase::addSysCfgNodes(m); });
    provider->init(dir.path() + "/bundle");
    setWaitTiming(*provider, 10000, 10);
    if (!provider->run()) return;
    plainProvider = system->factory()->createProvider("inproc:///tmp/datalayer/backend");
    prepared = std::make_unique<PreparedBuffer>(plainProvider, "bench/prepared");
    plainProvider->start();
    client = system->factory()->createClient("inproc:///tmp/datalayer/frontend");
    dl::Variant whole;
    // Waits for the node to answer: at most 400 tries with 5 ms between them, about 2 s plus the
    // reads themselves.
    for (int i = 0; i < 400 && static_cast<int32_t>(client->readSync("motion/cfg", &whole, "")) < 0; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // Only a FlatBuffers answer is accepted as content for the baseline; any other type ends the
    // set-up.
    if (whole.getType() != dl::VariantType::FLATBUFFERS) return;
    size = whole.getSize();
    prepared->set(whole);
    dl::Variant v;
    for (int i = 0; i < 400 && static_cast<int32_t>(client->readSync("bench/prepared", &v, "")) < 0; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // Both nodes must deliver the same number of bytes, otherwise the ratio would compare
    // transfers of different length.
    ready = v.getSize() == size;
  }
  // The client goes first so that no more reads are issued. The prepared node is released before
  // the provider it was constructed with, and the system that created client and provider stops
  // last.
  ~World() {
    delete client;
    prepared.reset();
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

// The timed loop for both benchmarks; only the address differs, so client, broker and checks are
// the same on both sides.
void run(benchmark::State& state, const char* address) {
  World& w = world();
  if (!w.ready) {
    state.SkipWithError("set-up failed");
    return;
  }
  for (auto _ : state) {
    // Created anew in each iteration, so constructing and destroying the result is part of both
    // measured times.
    dl::Variant value;
    // A read of another size counts as failed too, since its time would belong to a different
    // table.
    if (static_cast<int32_t>(w.client->readSync(address, &value, "")) < 0 || value.getSize() != w.size) {
      state.SkipWithError("read failed");
    }
  }
  // Lets the library print bytes per second: 1000 iterations of a 20000 byte table count as
  // 20000000 bytes.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * w.size));
}

void BM_SysCfgReadWhole(benchmark::State& s) { run(s, "motion/cfg"); }
void BM_PreparedBufferReadBaseline(benchmark::State& s) { run(s, "bench/prepared"); }

// UseRealTime measures wall-clock time, waiting for the reply included, and adds the "/real_time"
// suffix that t appends when it looks up a result.
BENCHMARK(BM_SysCfgReadWhole)->UseRealTime();
BENCHMARK(BM_PreparedBufferReadBaseline)->UseRealTime();

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      // Only plain runs without an error are kept, so a skipped benchmark later shows up as not
      // measured.
      if (run.run_type == Run::RT_Iteration && !run.error_occurred) {
        m_times[run.benchmark_name()] = run.GetAdjustedRealTime();
      }
    }
    ConsoleReporter::ReportRuns(runs);
  }
  void summary() const {
    const double a = t("BM_SysCfgReadWhole");
    const double b = t("BM_PreparedBufferReadBaseline");
    std::printf("\n");
    // A missing time arrives here as 0.0. Returning now avoids a division by zero, and also keeps
    // world() below from building the whole set-up when a filter excluded the benchmarks.
    if (a <= 0.0 || b <= 0.0) {
      std::printf("  whole system configuration read: not measured\n");
      return;
    }
    std::printf("  motion/cfg read (%zu bytes) %10.1f ns  prepared buffer %10.1f ns  ratio %5.2f (no goal)\n",
                world().size, a, b, a / b);
  }

 private:
  // Returns nanoseconds per iteration, or 0.0 when the benchmark left no result.
  double t(const std::string& name) const {
    const auto it = m_times.find(name + "/real_time");
    return it != m_times.end() ? it->second : 0.0;
  }
  std::map<std::string, double> m_times;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  // Initialize has removed the flags it knows from argv, so whatever is left is an error.
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  // Has to follow the run, which fills the reporter's map. The static World is destroyed only
  // after main returns.
  reporter.summary();
  benchmark::Shutdown();
  return 0;
}
