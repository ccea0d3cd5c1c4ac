// A full compliance check of a tree of 10,000 nodes served by a provider
// over the in-process broker, next to a walk that sends only the same
// browse, read and metadata requests and runs no rule.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>

#include "comm/datalayer/compliance_checker.h"
#include "comm/datalayer/datalayer_factory.h"
#include "comm/datalayer/datalayer_system.h"
#include "comm/datalayer/iprovider.h"
#include "comm/datalayer/node_base.h"
#include "metadata_generated.h"
#include "support/environment.h"

namespace comm::datalayer {

// The checker's walk over the bench's own connected client.
struct ComplianceCheckerTestAccess {
  static void check(ComplianceChecker& checker, IClient* client, const std::string& start) {
    checker.checkClient(client, start);
  }
};

}  // namespace comm::datalayer

namespace {

using namespace comm::datalayer;

constexpr int kFolders = 99;
constexpr int kLeaves = 100;  // with the folders and the top node: 10,000 nodes
constexpr uint64_t kNodes = 1 + kFolders * (1 + kLeaves);

Variant metadata(NodeClass nodeClass, bool read) {
  flatbuffers::FlatBufferBuilder builder;
  const auto operations = CreateAllowedOperations(builder, read, false, false, false, true);
  const auto description = builder.CreateString("bench node");
  const auto url = builder.CreateString("");
  MetadataBuilder table(builder);
  table.add_nodeClass(nodeClass);
  table.add_operations(operations);
  table.add_description(description);
  table.add_descriptionUrl(url);
  builder.Finish(table.Finish());
  Variant value;
  value.setFlatbuffers(builder.GetBufferPointer(), builder.GetSize());
  return value;
}

// "bench" with kFolders folders "f<i>", each with kLeaves variables "v<j>".
class TreeNodes : public NodeBase {
 public:
  TreeNodes() : m_folder(metadata(NodeClass_Folder, false)), m_variable(metadata(NodeClass_Variable, true)) {
    std::vector<std::string> folders;
    for (int i = 0; i < kFolders; ++i) folders.push_back("f" + std::to_string(i));
    m_top.setValue(folders);
    std::vector<std::string> leaves;
    for (int j = 0; j < kLeaves; ++j) leaves.push_back("v" + std::to_string(j));
    m_leaves.setValue(leaves);
    m_none.setValue(std::vector<std::string>{});
    m_value.setValue(int32_t{1});
  }
  static int depth(const std::string& address) {
    int slashes = 0;
    for (const char c : address) slashes += c == '/' ? 1 : 0;
    return slashes;
  }
  void onBrowse(const std::string& address, const ResponseCallback& callback) override {
    const int d = depth(address);
    callback(DL_OK, d == 0 ? &m_top : (d == 1 ? &m_leaves : &m_none));
  }
  void onRead(const std::string& address, const Variant*, const ResponseCallback& callback) override {
    if (depth(address) < 2) {
      callback(DL_INVALID_ADDRESS, nullptr);
    } else {
      callback(DL_OK, &m_value);
    }
  }
  void onMetadata(const std::string& address, const ResponseCallback& callback) override {
    callback(DL_OK, depth(address) < 2 ? &m_folder : &m_variable);
  }

 private:
  Variant m_folder;
  Variant m_variable;
  Variant m_top;
  Variant m_leaves;
  Variant m_none;
  Variant m_value;
};

class Setup {
 public:
  Setup() {
    DatalayerSystemOptions options;
    options.startPauseMs = 0;
    options.tcpPortFrontend = 0;
    options.tcpPortBackend = 0;
    m_system = std::make_unique<DatalayerSystem>(m_dir.path(), options);
    m_system->start(true);
    m_provider = m_system->factory()->createProvider("ipc://");
    for (const char* pattern : {"bench", "bench/*", "bench/*/*"}) m_provider->registerNode(pattern, &m_nodes);
    m_provider->start();
    m_client = m_system->factory()->createClient("ipc://");
    Variant value;
    for (int i = 0; i < 500 && static_cast<int32_t>(m_client->readSync("bench/f0/v0", &value, "")) < 0; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
  ~Setup() {
    delete m_client;
    m_provider->stop();
    delete m_provider;
    m_system.reset();
  }
  IClient* client() { return m_client; }
  DatalayerSystem* system() { return m_system.get(); }

 private:
  test::TempDir m_dir{"compliance-bench"};
  std::unique_ptr<DatalayerSystem> m_system;
  IProvider* m_provider = nullptr;
  TreeNodes m_nodes;
  IClient* m_client = nullptr;
};

Setup& setup() {
  static Setup instance;
  return instance;
}

double g_walkSeconds = 0;
double g_checkSeconds = 0;

// The requests a check sends, without rules: browse, read and metadata.
uint64_t bareWalk(IClient* client, const std::string& address) {
  Variant browse;
  Variant value;
  Variant meta;
  client->metadataSync(address, &meta, "");
  client->readSync(address, &value, "");
  uint64_t nodes = 1;
  if (static_cast<int32_t>(client->browseSync(address, &browse, "")) >= 0 && browse.getType() == VariantType::ARRAY_STRING) {
    const char* const* names = browse.getStringTable();
    for (size_t i = 0; i < browse.getCount(); ++i) nodes += bareWalk(client, address + "/" + names[i]);
  }
  return nodes;
}

void BM_BareWalk(benchmark::State& state) {
  IClient* client = setup().client();
  uint64_t nodes = 0;
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    nodes = bareWalk(client, "bench");
    if (nodes != kNodes) break;
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() /
                         static_cast<double>(state.iterations());
  state.counters["nodes"] = static_cast<double>(nodes);
  // A walk that missed nodes is not the one the check is held against.
  if (nodes != kNodes) {
    state.SkipWithError("the walk did not reach every node");
    return;
  }
  g_walkSeconds = seconds;
}

void BM_FullCheck(benchmark::State& state) {
  ComplianceChecker* checker = setup().system()->complianceChecker();
  uint64_t findings = 0;
  checker->setLogCallback([&](ComplianceChecker::Target, const std::string&, const std::string&) { ++findings; });
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) ComplianceCheckerTestAccess::check(*checker, setup().client(), "bench");
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() /
                         static_cast<double>(state.iterations());
  state.counters["nodes"] = static_cast<double>(checker->getPathCount());
  state.counters["findings"] = static_cast<double>(findings);
  if (checker->getPathCount() != kNodes) {
    state.SkipWithError("the check did not reach every node");
    return;
  }
  g_checkSeconds = seconds;
}

BENCHMARK(BM_BareWalk)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK(BM_FullCheck)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  if (g_walkSeconds > 0 && g_checkSeconds > 0) {
    const double ratio = g_checkSeconds / g_walkSeconds;
    std::printf("bare walk %.1f ms, full check %.1f ms, ratio %.2f (goal at most 1.50)%s\n", g_walkSeconds * 1e3,
                g_checkSeconds * 1e3, ratio, ratio <= 1.5 ? "" : " - GOAL MISSED");
  } else {
    std::printf("bare walk and full check of %llu nodes: not both measured (goal at most 1.50 not judged)\n",
                static_cast<unsigned long long>(kNodes));
  }
  return 0;
}
