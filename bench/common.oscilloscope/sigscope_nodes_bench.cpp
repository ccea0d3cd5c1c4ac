// Read of one recorded channel of 5,000 float64 samples through the broker,
// next to the read of a test node that answers a prepared table of the same
// size. Prints both, the ratio and the goal (within 2x).

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <thread>

#include "comm/datalayer/datalayer_factory.h"
#include "comm/datalayer/datalayer_system.h"
#include "comm/datalayer/iclient.h"
#include "comm/datalayer/iprovider.h"
#include "comm/osci/app_mgr.h"
#include "comm/osci/osci_callable.h"
#include "comm/osci/osci_channel_pool.h"
#include "comm/osci/osci_component.h"
#include "comm/osci/osci_instance.h"
#include "comm/osci/osci_instances_mng.h"
#include "comm/osci/provider_mgr.h"
#include "provider/nodes/node_base.h"
#include "platform/sched/scheduler.h"
#include "support/node_tree_support.h"
#include "support/osci_test_support.h"
#include "testing/build_path.h"

namespace {

using namespace comm::osci;
using namespace osci_test;
namespace dl = comm::datalayer;
namespace cs = common::scheduler;

constexpr uint64_t BASE = 133000000000000000ULL;
constexpr uint64_t MS = 10000;

class ValueNode : public dl::IProviderNode {
 public:
  void onCreate(const std::string&, const Variant*, const ResponseCallback& cb) override { cb(dl::DL_UNSUPPORTED, nullptr); }
  void onRemove(const std::string&, const ResponseCallback& cb) override { cb(dl::DL_UNSUPPORTED, nullptr); }
  void onBrowse(const std::string&, const ResponseCallback& cb) override { cb(dl::DL_UNSUPPORTED, nullptr); }
  void onRead(const std::string&, const Variant*, const ResponseCallback& cb) override {
    std::lock_guard<std::mutex> lock(m_mutex);
    cb(dl::DL_OK, &m_value);
  }
  void onWrite(const std::string&, const Variant*, const ResponseCallback& cb) override { cb(dl::DL_UNSUPPORTED, nullptr); }
  void onMetadata(const std::string&, const ResponseCallback& cb) override { cb(dl::DL_UNSUPPORTED, nullptr); }
  void set(Variant value) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_value = std::move(value);
  }

 private:
  std::mutex m_mutex;
  Variant m_value;
};

bool fileExists(PST_HANDLE, const std::string* path) { return path != nullptr && std::filesystem::exists(*path); }

// A recording oscilloscope on a data-layer system, built once for the run.
struct Bench {
  Bench() {
    dl::DatalayerSystemOptions options;
    options.startPauseMs = 0;
    options.brokerStartDelayMs = 20;
    options.tcpPortFrontend = 0;
    options.tcpPortBackend = 0;
    system = std::make_unique<dl::DatalayerSystem>(dir.path(), options);
    system->start(true);
    helperProvider = system->factory()->createProvider("inproc:///tmp/datalayer/backend");
    helperProvider->registerNode("datalayer/nodes", &list);
    helperProvider->registerNode("bench/prepared", &prepared);
    helperProvider->start();

    factory = std::make_unique<TestFactory>(system->factory());
    memory = std::make_shared<TestMemoryUser>(16, makeMemoryMap({{"v", 0, 64, "types/datalayer/float64"}}, 3), 3);
    factory->addMemory("rt/a", memory);
    helper.PST_fileExists = &fileExists;
    cmp.addDataLayer(factory.get());
    cmp.addPersistenceHelper(&helper);
    cmp.addScheduler(&scheduler);
    cmp.setBundlePath(testing_support::buildPath(SIGSCOPE_BUNDLE_DIR));
    cmp.init();
    app = cmp.getAppManager();
    AppMgrProbe::setPassPause(*app, passGate.pause());
    std::vector<std::string> addresses = osci_test::nodeAddresses();
    list.set([&] {
      Variant v;
      v.setValue(addresses);
      return v;
    }());
    auto pool = app->getChanPoolIf();
    RTDeviceMngProbe::setWaits(*ChanPoolProbe::deviceMng(*pool), std::chrono::milliseconds(0), std::chrono::milliseconds(0));
    ChanPoolProbe::setTickClock(*pool, [this] { return now(); });
    ok = cmp.start() == 0;
    for (int i = 0; i < 2000 && passGate.entered() == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    scheduler.step(2);
    scheduler.requestState(cs::SCHED_STATE_SERVICE);
    scheduler.stepUntilSettled(200);
    scheduler.changeTaskTrigger("OrdixAutomation", "cyclic/ms/2");
    scheduler.step(20);
    scheduler.requestState(cs::SCHED_STATE_OPERATING);
    scheduler.stepUntilSettled(200);
    ok = ok && record();
    client = system->factory()->createClient("inproc:///tmp/datalayer/frontend");
  }
  ~Bench() {
    delete client;
    passGate.release();
    cmp.stop();
    cmp.deinit();
    helperProvider->stop();
    delete helperProvider;
    system->stop(false);
  }
  uint64_t now() const { return BASE + static_cast<uint64_t>(scheduler.now().count()) * 10; }
  void advance(uint64_t ms) {
    for (uint64_t i = 0; i < ms; ++i) {
      const double value = static_cast<double>(i) * 0.5;
      setLe(memory->m_image, 0, &value, 8);
      scheduler.step(1);
    }
  }
  bool record() {
    auto manager = app->getInstMngIf();
    if (manager->createInstance("scope1") != OSCI_OK) return false;
    std::shared_ptr<IOsciInstance> found;
    manager->getInstanceIf("scope1", found);
    auto instance = std::dynamic_pointer_cast<OsciInstance>(found);
    OsciInstanceProbe::setClock(*instance, [this] { return now(); });
    fbtypes::osciConfigFb config;
    config.signalType = "Ordix CORE";
    config.buffer.bufferType = SINGLE_SHOT;
    config.buffer.recordingTime.value = 10000 * MS;
    config.buffer.recordingInterval.value = 2 * MS;
    fbtypes::osciChannelFb channel;
    channel.name = "sig";
    channel.source = "rt/a#v";
    channel.channelType = CHANNEL_RT;
    config.channels.push_back(channel);
    if (instance->setInstCfgProp(config) != OSCI_OK || instance->cmdStart() != OSCI_OK) return false;
    advance(100);
    AppMgrProbe::runPass(*app);
    if (instance->cmdTrigger() != OSCI_OK) return false;
    advance(10100);
    AppMgrProbe::runPass(*app);
    AppMgrProbe::runPass(*app);
    fbtypes::osciRecChannelFb recorded;
    if (instance->getOsciRecChannelFb("sig", recorded) != OSCI_OK) return false;
    for (const auto& slice : recorded.slices) samples += slice.values.size();
    return samples > 0;  // an empty channel is not the read named
  }

  TempDir dir;
  std::unique_ptr<dl::DatalayerSystem> system;
  dl::IProvider* helperProvider = nullptr;
  ValueNode list;
  ValueNode prepared;
  std::unique_ptr<TestFactory> factory;
  std::shared_ptr<TestMemoryUser> memory;
  PersistenceHelperItf helper{};
  platform::sched::Scheduler scheduler{platform::sched::Options{}};
  osci_test::PassGate passGate;
  OsciCmp cmp;
  AppMgr* app = nullptr;
  dl::IClient* client = nullptr;
  size_t samples = 0;
  bool ok = false;
};

Bench& bench() {
  static Bench instance;
  return instance;
}

constexpr const char* kChannel = "oscilloscope/instances/scope1/rec-values/signals/sig";
double g_nodeNs = 0;
double g_baselineNs = 0;

void BM_RecChannelRead(benchmark::State& state) {
  Bench& b = bench();
  if (!b.ok) {
    state.SkipWithError("recording not set up");
    return;
  }
  Variant value;
  size_t bytes = 0;
  for (auto _ : state) {
    if (static_cast<int32_t>(b.client->readSync(kChannel, &value, "")) < 0) {
      state.SkipWithError("read failed");
      return;
    }
    bytes = value.getSize();
  }
  b.prepared.set(value);
  state.counters["samples"] = static_cast<double>(b.samples);
  state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_RecChannelRead)->Unit(benchmark::kMicrosecond)->MinTime(0.5);

void BM_PreparedValueRead(benchmark::State& state) {
  Bench& b = bench();
  if (!b.ok) {
    state.SkipWithError("recording not set up");
    return;
  }
  Variant value;
  for (auto _ : state) {
    if (static_cast<int32_t>(b.client->readSync("bench/prepared", &value, "")) < 0) {
      state.SkipWithError("read failed");
      return;
    }
  }
  state.counters["bytes"] = static_cast<double>(value.getSize());
}
BENCHMARK(BM_PreparedValueRead)->Unit(benchmark::kMicrosecond)->MinTime(0.5);

// The handler alone, without the broker: what building the table costs.
void BM_RecChannelHandler(benchmark::State& state) {
  Bench& b = bench();
  if (!b.ok) {
    state.SkipWithError("recording not set up");
    return;
  }
  const std::unique_ptr<INodeBase> made =
      osci_test::makeNode("oscilloscope/instances/*/rec-values/signals/*", AppMgrProbe::providerMgr(*b.app));
  INodeBase* node = made.get();
  if (node == nullptr) {
    state.SkipWithError("no handler for the channel");
    return;
  }
  size_t bytes = 0;
  bool answered = true;
  for (auto _ : state) {
    node->onRead(kChannel, nullptr, [&](dl::DlResult result, const Variant* v) {
      answered = static_cast<int32_t>(result) >= 0 && v != nullptr;
      bytes = v != nullptr ? v->getSize() : 0;
    });
    if (!answered) {
      state.SkipWithError("the handler answered with an error");
      break;
    }
  }
  state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_RecChannelHandler)->Unit(benchmark::kMicrosecond)->MinTime(0.5);

// The instance's copy of the channel, the first part of the handler.
void BM_RecChannelCopy(benchmark::State& state) {
  Bench& b = bench();
  if (!b.ok) {
    state.SkipWithError("recording not set up");
    return;
  }
  std::shared_ptr<IOsciInstance> instance;
  b.app->getInstMngIf()->getInstanceIf("scope1", instance);
  for (auto _ : state) {
    fbtypes::osciRecChannelFb record;
    if (instance->getOsciRecChannelFb("sig", record) != OSCI_OK) {
      state.SkipWithError("copy of the channel failed");
      break;
    }
    benchmark::DoNotOptimize(record);
  }
}
BENCHMARK(BM_RecChannelCopy)->Unit(benchmark::kMicrosecond)->MinTime(0.5);

// Both measured again in one loop, so the ratio compares the same moment.
void BM_RatioAgainstBaseline(benchmark::State& state) {
  g_nodeNs = g_baselineNs = 0;
  Bench& b = bench();
  if (!b.ok) {
    state.SkipWithError("recording not set up");
    return;
  }
  // The baseline answers a table of the channel's own size, made here
  // (BM_RecChannelRead may not have run).
  Variant value;
  if (static_cast<int32_t>(b.client->readSync(kChannel, &value, "")) < 0 || value.getSize() == 0) {
    state.SkipWithError("read failed");
    return;
  }
  b.prepared.set(value);
  const size_t bytes = value.getSize();
  std::chrono::nanoseconds node{0}, baseline{0};
  int64_t rounds = 0;
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    const bool channelRead = static_cast<int32_t>(b.client->readSync(kChannel, &value, "")) >= 0 && value.getSize() == bytes;
    const auto t1 = std::chrono::steady_clock::now();
    const bool preparedRead = static_cast<int32_t>(b.client->readSync("bench/prepared", &value, "")) >= 0 && value.getSize() == bytes;
    const auto t2 = std::chrono::steady_clock::now();
    if (!channelRead || !preparedRead) {
      state.SkipWithError("read failed or answered another size");
      return;
    }
    node += t1 - t0;
    baseline += t2 - t1;
    ++rounds;
  }
  g_nodeNs = static_cast<double>(node.count()) / static_cast<double>(rounds);
  g_baselineNs = static_cast<double>(baseline.count()) / static_cast<double>(rounds);
  state.counters["node_us"] = g_nodeNs / 1000.0;
  state.counters["baseline_us"] = g_baselineNs / 1000.0;
  state.counters["ratio"] = g_nodeNs / g_baselineNs;
}
BENCHMARK(BM_RatioAgainstBaseline)->Unit(benchmark::kMicrosecond)->MinTime(1.0);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  // The last run of BM_RatioAgainstBaseline, not its calibration runs.
  if (g_nodeNs > 0 && g_baselineNs > 0) {
    const double ratio = g_nodeNs / g_baselineNs;
    std::printf("rec channel read %.1f us, prepared value %.1f us, ratio %.2f (goal <= 2.00)%s\n", g_nodeNs / 1000.0,
                g_baselineNs / 1000.0, ratio, ratio <= 2.0 ? "" : "  GOAL MISSED");
  } else {
    std::printf("rec channel read next to the prepared value: not measured (goal <= 2.00 not judged)\n");
  }
  benchmark::Shutdown();
  return 0;
}
