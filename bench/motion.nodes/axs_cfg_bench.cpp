// A read of the whole motion/axs/<axis>/cfg table through the broker, next
// to a plain node answering a stored table of the same size. Prints both,
// the ratio and whether the goal (at most 2x) is met.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <filesystem>

#include "comm/datalayer/iprovider.h"
#include "comm/datalayer/node_base.h"
#include "nodes_support.h"

namespace nodes_test {
namespace {

class AxsOnlyProviderMgr : public pn::ProviderMgr {
 public:
  explicit AxsOnlyProviderMgr(FixtureState* state) : m_state(state) {}
  void addTestNodes() override {
    addNode("motion/kin/*/cfg", new KinCfgNode(this, m_state));
    addNode("motion/cfg", new SysCfgNode(this));
    addNode("motion/state/components", new ComponentsNode(this));
  }

 private:
  FixtureState* m_state;
};

class StoredTable : public dl::ProviderNodeBase {
 public:
  StoredTable(dl::IProvider* provider, const std::string& address, const dl::Variant& table)
      : ProviderNodeBase(provider, address), m_table(table) {}
  void onRead(const std::string&, const dl::Variant*, const ResponseCallback& callback) override {
    dl::Variant copy = m_table;
    callback(dl::DL_OK, &copy);
  }

 private:
  dl::Variant m_table;
};

struct World {
  TempDir dir;
  std::unique_ptr<dl::DatalayerSystem> system;
  std::unique_ptr<Kernel> kernel;
  FixtureState state;
  std::unique_ptr<AxsOnlyProviderMgr> provider;
  dl::IProvider* plainProvider = nullptr;
  std::unique_ptr<StoredTable> stored;
  dl::IClient* client = nullptr;
  void* cmdTable[4] = {this, nullptr, nullptr, nullptr};
  bool ready = false;

  World() {
    installSeams();
    system = std::make_unique<dl::DatalayerSystem>(dir.path(), quickOptions(dir.path()));
    system->start(true);
    const std::string bundle = dir.path() + "/bundle";
    copySchemas(bundle);
    for (const auto& file : std::filesystem::directory_iterator(MOV_NODES_MODULE_BFBS_DIR)) {
      std::filesystem::copy_file(file.path(), bundle + "/bfbs/" + file.path().filename().string(),
                                 std::filesystem::copy_options::overwrite_existing);
    }
    kernel = std::make_unique<Kernel>();
    if (!kernel->start()) return;
    kernel->motionSys.createAxis("A1");
    injectKernel(*kernel, system->factory(), cmdTable);
    provider = std::make_unique<AxsOnlyProviderMgr>(&state);
    provider->init(bundle);
    provider->setWaitTiming(10000, 10);
    if (!provider->run()) return;
    client = system->factory()->createClient("inproc:///tmp/datalayer/frontend");
    dl::Variant table;
    if (client->readSync("motion/axs/A1/cfg", &table).isFailed()) return;
    plainProvider = system->factory()->createProvider("inproc:///tmp/datalayer/backend");
    stored = std::make_unique<StoredTable>(plainProvider, "bench/axs-table", table);
    plainProvider->start();
    dl::Variant v;
    for (int i = 0; i < 400 && client->readSync("bench/axs-table", &v).isFailed(); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ready = client->readSync("bench/axs-table", &v).isSuccess();
  }
  ~World() {
    delete client;
    stored.reset();
    if (plainProvider != nullptr) {
      plainProvider->stop();
      delete plainProvider;
    }
    if (provider) provider->stop();
    provider.reset();
    pn::ExtDepMgr::getInstance()->clear();
    kernel.reset();
    system::setMotionObjSeams({});
    system::setMotionObjBootSeams({});
    system->stop();
  }
};

World& world() {
  static World w;
  return w;
}

double g_node = 0.0;
double g_stored = 0.0;

void readLoop(benchmark::State& state, const char* address, double& perRead) {
  World& w = world();
  if (!w.ready) {
    state.SkipWithError("set-up failed");
    return;
  }
  std::size_t reads = 0;
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    dl::Variant v;
    if (w.client->readSync(address, &v).isFailed()) {
      state.SkipWithError("read failed");
      return;
    }
    benchmark::DoNotOptimize(v.getData());
    ++reads;
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  perRead = reads > 0 ? seconds / static_cast<double>(reads) : 0.0;
}

void BM_StoredAxisTableRead(benchmark::State& state) { readLoop(state, "bench/axs-table", g_stored); }
void BM_WholeAxisCfgRead(benchmark::State& state) { readLoop(state, "motion/axs/A1/cfg", g_node); }

BENCHMARK(BM_StoredAxisTableRead)->UseRealTime();
BENCHMARK(BM_WholeAxisCfgRead)->UseRealTime();

}  // namespace
}  // namespace nodes_test

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  using nodes_test::g_node;
  using nodes_test::g_stored;
  if (g_stored > 0.0 && g_node > 0.0) {
    const double ratio = g_node / g_stored;
    std::printf("whole axis table read %.1f us, stored table %.1f us, ratio %.2f (goal <= 2.00)%s\n", g_node * 1e6,
                g_stored * 1e6, ratio, ratio <= 2.0 ? "" : " -- goal missed");
  }
  return 0;
}
