// The axis configuration nodes through the broker, each next to a plain
// provider answering stored values of the same sizes: one bulk read of
// every configuration node of 64 axes, and a read and a write of the whole
// motion/axs/<axis>/cfg table. Prints both, the ratio, whether the goal (at
// most 2x) is met, and for the bulk read the slowest single entry.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>

#include "comm/datalayer/iprovider.h"
#include "comm/datalayer/node_base.h"
#include "axsCfg_generated.h"
#include "axs_cycle_axis.h"

namespace nodes_test {
namespace {

class StoredTable : public dl::ProviderNodeBase {
 public:
  StoredTable(dl::IProvider* provider, const std::string& address, const dl::Variant& table)
      : ProviderNodeBase(provider, address), m_table(table) {}
  void onRead(const std::string&, const dl::Variant*, const ResponseCallback& callback) override {
    dl::Variant copy = m_table;
    callback(dl::DL_OK, &copy);
  }
  // Takes a table of the stored kind, verified as the real node does.
  void onWrite(const std::string&, const dl::Variant* data, const ResponseCallback& callback) override {
    flatbuffers::Verifier verifier(static_cast<const std::uint8_t*>(data->getData()), data->getSize());
    if (data->getType() != dl::VariantType::FLATBUFFERS || !motion::core::fbtypes::VerifyAxsCfgBuffer(verifier)) {
      callback(dl::DL_TYPE_MISMATCH, nullptr);
      return;
    }
    m_table = *data;
    callback(dl::DL_OK, nullptr);
  }

 private:
  dl::Variant m_table;
};

// bench/values/<i>: the stored answer i.
class StoredValues : public dl::ProviderNodeBase {
 public:
  StoredValues(dl::IProvider* provider, const std::string& address, std::vector<dl::Variant> values)
      : ProviderNodeBase(provider, address), m_values(std::move(values)) {}
  void onRead(const std::string& address, const dl::Variant*, const ResponseCallback& callback) override {
    const std::size_t index = std::strtoul(address.c_str() + address.rfind('/') + 1, nullptr, 10);
    if (index >= m_values.size()) {
      callback(dl::DL_INVALID_ADDRESS, nullptr);
      return;
    }
    dl::Variant copy = m_values[index];
    callback(dl::DL_OK, &copy);
  }

 private:
  std::vector<dl::Variant> m_values;
};

constexpr int kAxes = 64;

struct World {
  TempDir dir;
  std::unique_ptr<dl::DatalayerSystem> system;
  std::unique_ptr<Kernel> kernel;
  FixtureState state;
  std::unique_ptr<AxsProviderMgr> provider;
  dl::IProvider* plainProvider = nullptr;
  std::unique_ptr<StoredTable> stored;
  std::unique_ptr<StoredValues> values;
  std::vector<std::string> axisAddresses;
  std::vector<std::string> plainAddresses;
  dl::Variant table;
  dl::IClient* client = nullptr;
  void* cmdTable[4] = {this, nullptr, nullptr, nullptr};
  bool ready = false;

  World() {
    system = std::make_unique<dl::DatalayerSystem>(dir.path(), quickOptions(dir.path()));
    system->start(true);
    const std::string bundle = dir.path() + "/bundle";
    copySchemas(bundle);
    copyModuleSchemas(bundle);
    kernel = std::make_unique<Kernel>();
    useCycleAxes(kernel->motionSys);
    if (!kernel->start()) return;
    for (int i = 0; i < kAxes; ++i) {
      if (kernel->motionSys.createAxis(("A" + std::to_string(i)).c_str()) != 0x100000u) return;
    }
    injectKernel(*kernel, system->factory(), cmdTable);
    provider = std::make_unique<AxsProviderMgr>(&state);
    provider->init(bundle);
    setWaitTiming(*provider, 10000, 10);
    if (!provider->run()) return;
    client = system->factory()->createClient("inproc:///tmp/datalayer/frontend");
    if (static_cast<int32_t>(client->readSync("motion/axs/A1/cfg", &table, "")) < 0) return;
    // Every axis configuration address of every axis; a "/*" sibling with
    // the first unit segment its value type takes.
    std::vector<dl::Variant> answers;
    const char* unitSegments[] = {"mm", "mm-per-s", "mm-per-s^2", "mm-per-s^3", "Nm", "s", "Hz"};
    for (const std::string& pattern : nodeAddresses(*provider)) {
      if (pattern.rfind("motion/axs/*/cfg", 0) != 0 || pattern.find("/save") != std::string::npos ||
          pattern.find("/load") != std::string::npos) {
        continue;
      }
      std::string tail = pattern.substr(std::string("motion/axs/*").size());
      if (tail.size() > 2 && tail.compare(tail.size() - 2, 2, "/*") == 0) {
        tail.resize(tail.size() - 1);
        bool found = false;
        for (const char* unit : unitSegments) {
          dl::Variant probe;
          if (static_cast<int32_t>(client->readSync("motion/axs/A0" + tail + unit, &probe, "")) >= 0) {
            tail += unit;
            found = true;
            break;
          }
        }
        if (!found) continue;
      }
      // A node not readable is left out, but for all 64 axes alike.
      int readable = 0;
      for (int i = 0; i < kAxes; ++i) {
        const std::string address = "motion/axs/A" + std::to_string(i) + tail;
        dl::Variant answer;
        if (static_cast<int32_t>(client->readSync(address, &answer, "")) < 0) continue;
        ++readable;
        axisAddresses.push_back(address);
        plainAddresses.push_back("bench/values/" + std::to_string(answers.size()));
        answers.push_back(answer);
      }
      if (readable != 0 && readable != kAxes) {
        std::fprintf(stderr, "set-up: %s read on %d of %d axes\n", tail.c_str(), readable, kAxes);
        return;
      }
    }
    plainProvider = system->factory()->createProvider("inproc:///tmp/datalayer/backend");
    stored = std::make_unique<StoredTable>(plainProvider, "bench/axs-table", table);
    values = std::make_unique<StoredValues>(plainProvider, "bench/values/*", std::move(answers));
    plainProvider->start();
    dl::Variant v;
    for (int i = 0; i < 400 && static_cast<int32_t>(client->readSync("bench/axs-table", &v, "")) < 0; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ready = static_cast<int32_t>(client->readSync("bench/axs-table", &v, "")) >= 0 && static_cast<int32_t>(client->readSync("bench/values/0", &v, "")) >= 0;
  }
  ~World() {
    delete client;
    stored.reset();
    values.reset();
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

struct Pair {
  double node = 0.0;
  double plain = 0.0;
};
std::map<std::string, Pair> g_pairs;
// The slowest single entry of the nodes and of the stored values.
struct Slowest {
  double seconds = 0.0;
  std::string address;
  std::string failed;
};
Slowest g_slowestNode, g_slowestPlain;

// Seconds per iteration of f, which returns false on a failure.
template <typename F>
void timed(benchmark::State& state, double& perIteration, F f) {
  if (!world().ready) {
    state.SkipWithError("set-up failed");
    return;
  }
  std::size_t n = 0;
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    if (!f()) {
      state.SkipWithError("request failed");
      return;
    }
    ++n;
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  perIteration = n > 0 ? seconds / static_cast<double>(n) : 0.0;
}

bool readOne(const char* address) {
  dl::Variant v;
  const bool ok = static_cast<int32_t>(world().client->readSync(address, &v, "")) >= 0;
  benchmark::DoNotOptimize(v.getData());
  return ok;
}

bool writeOne(const char* address) {
  dl::Variant v = world().table;
  return static_cast<int32_t>(world().client->writeSync(address, &v, "")) >= 0;
}

bool bulkRead(const std::vector<std::string>& addresses) {
  std::vector<dl::BulkRequest> requests;
  requests.reserve(addresses.size());
  for (const auto& a : addresses) requests.push_back({a, dl::Variant()});
  std::vector<dl::BulkResponse> responses;
  if (static_cast<int32_t>(world().client->readBulkSync(requests, &responses, "")) < 0 || responses.size() != addresses.size()) {
    return false;
  }
  for (const auto& r : responses) {
    if (static_cast<int32_t>(r.result) < 0) return false;
  }
  return true;
}

// Each entry read once on its own.
void slowestSingle(const std::vector<std::string>& addresses, Slowest& out) {
  for (const auto& address : addresses) {
    const auto start = std::chrono::steady_clock::now();
    if (!readOne(address.c_str())) {
      out.failed = address;
      return;
    }
    const double t = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (t > out.seconds) {
      out.seconds = t;
      out.address = address;
    }
  }
}

void BM_StoredAxisTableRead(benchmark::State& s) {
  timed(s, g_pairs["whole table read"].plain, [] { return readOne("bench/axs-table"); });
}
void BM_WholeAxisCfgRead(benchmark::State& s) {
  timed(s, g_pairs["whole table read"].node, [] { return readOne("motion/axs/A1/cfg"); });
}
void BM_StoredAxisTableWrite(benchmark::State& s) {
  timed(s, g_pairs["whole table write"].plain, [] { return writeOne("bench/axs-table"); });
}
void BM_WholeAxisCfgWrite(benchmark::State& s) {
  timed(s, g_pairs["whole table write"].node, [] { return writeOne("motion/axs/A1/cfg"); });
}
void BM_StoredValuesBulkRead(benchmark::State& s) {
  s.counters["entries"] = static_cast<double>(world().plainAddresses.size());
  timed(s, g_pairs["bulk read of 64 axes"].plain, [] { return bulkRead(world().plainAddresses); });
  if (world().ready) slowestSingle(world().plainAddresses, g_slowestPlain);
}
void BM_AxisCfgNodesBulkRead(benchmark::State& s) {
  s.counters["entries"] = static_cast<double>(world().axisAddresses.size());
  timed(s, g_pairs["bulk read of 64 axes"].node, [] { return bulkRead(world().axisAddresses); });
  if (world().ready) slowestSingle(world().axisAddresses, g_slowestNode);
}

BENCHMARK(BM_StoredAxisTableRead)->UseRealTime();
BENCHMARK(BM_WholeAxisCfgRead)->UseRealTime();
BENCHMARK(BM_StoredAxisTableWrite)->UseRealTime();
BENCHMARK(BM_WholeAxisCfgWrite)->UseRealTime();
BENCHMARK(BM_StoredValuesBulkRead)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AxisCfgNodesBulkRead)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
}  // namespace nodes_test

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  for (const auto& [name, pair] : nodes_test::g_pairs) {
    if (pair.node <= 0.0 || pair.plain <= 0.0) {
      std::printf("%s: not measured (goal <= 2.00)\n", name.c_str());
      continue;
    }
    const double ratio = pair.node / pair.plain;
    std::printf("%s: nodes %.1f us, stored values %.1f us, ratio %.2f (goal <= 2.00)%s\n", name.c_str(),
                pair.node * 1e6, pair.plain * 1e6, ratio, ratio <= 2.0 ? "" : " -- goal missed");
  }
  const auto& node = nodes_test::g_slowestNode;
  const auto& plain = nodes_test::g_slowestPlain;
  if (!node.failed.empty() || !plain.failed.empty()) {
    std::printf("slowest single entry: not measured (%s failed)\n",
                (!node.failed.empty() ? node.failed : plain.failed).c_str());
  } else if (!node.address.empty() && !plain.address.empty() && plain.seconds > 0.0) {
    std::printf("slowest single entry: %s, %.1f us | baseline stored value %s, %.1f us | ratio %.2f (%zu entries)\n",
                node.address.c_str(), node.seconds * 1e6, plain.address.c_str(), plain.seconds * 1e6,
                node.seconds / plain.seconds, nodes_test::world().axisAddresses.size());
  } else if (!node.address.empty()) {
    std::printf("slowest single entry: %s, %.1f us | baseline not measured (%zu entries)\n", node.address.c_str(),
                node.seconds * 1e6, nodes_test::world().axisAddresses.size());
  }
  return 0;
}
