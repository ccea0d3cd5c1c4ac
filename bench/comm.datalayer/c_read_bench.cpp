// One synchronous read in process: C++ client on a C++ node, C client on
// a C node, and the two mixed, so the cost of each C layer shows apart. The
// summary prints each next to the C++ client on the C++ node, with the ratio.

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <thread>

#include "comm/datalayer/c/datalayer_c.h"
#include "comm/datalayer/datalayer_system.h"
#include "support/environment.h"
#include "broker.h"
#include "client.h"
#include "comm/datalayer/datalayer_c_itf.h"
#include "comm/datalayer/datalayer_factory.h"
#include "comm/datalayer/flatbufferjson.h"
#include "comm/datalayer/flatc.h"
#include "provider.h"
#include "comm/datalayer/node_base.h"
#include "../common/figures_reporter.h"

namespace {

using namespace comm::datalayer;

// Times one synchronous read for the four pairings of C++ or C client calls with a C++ or C node.
// Both nodes sit on one provider and answer the same int32 value 42, so the cases differ in the
// API used on either side and in the node's address. The cases share a single Setup, built on
// first use, and loop over its one client in readCpp or readC. After the runs, main prints the
// other three pairings as ratios to the pure C++ one.
class CppNode : public NodeBase {
 public:
  void onRead(const std::string&, const Variant*, const ResponseCallback& callback) override {
    Variant value;
    value.setValue(int32_t{42});
    callback(DL_OK, &value);
  }
};

// A plain function has no captures, so the callback's own context comes in as data and must be
// handed back as the first argument. The answer is a local Variant, so its pointer is good only
// until this function returns.
void cNodeRead(void*, const char*, const DLR_VARIANT, DLR_PROVIDER_NODE_CALLBACK callback,
               DLR_PROVIDER_NODE_CALLBACKDATA data) {
  Variant value;
  value.setValue(int32_t{42});
  callback(data, DL_OK, &value);
}

// One system with a broker and both nodes for the whole program.
class Setup {
 public:
  Setup() {
    DatalayerSystemOptions options;
    options.startPauseMs = 0;
    options.tcpPortFrontend = 0;
    options.tcpPortBackend = 0;
    m_system = std::make_unique<DatalayerSystem>(m_dir.path(), options);
    m_system->start(true);
    Factory* factory = m_system->factory();
    m_provider = factory->createProvider("ipc://");
    // Both nodes hang on the same provider and are registered before it starts.
    m_provider->registerNode("bench/cpp", &m_cppNode);
    DLR_PROVIDER_NODE_CALLBACKS callbacks{};
    callbacks.onRead = &cNodeRead;
    m_cNode = DLR_providerNodeCreate(callbacks);
    DLR_providerRegisterNode(m_provider, "bench/c", m_cNode);
    m_provider->start();
    m_client = factory->createClient("ipc://");
    Variant value;
    // Waits until both nodes answer in the same pass: at most 500 tries with 10 ms between them,
    // so about 5 s plus the time of the reads. If the tries run out, construction still ends
    // normally and the cases then report "read failed" themselves.
    for (int i = 0; i < 500; ++i) {
      if (static_cast<int32_t>(m_client->readSync("bench/c", &value, "")) >= 0 && static_cast<int32_t>(m_client->readSync("bench/cpp", &value, "")) >= 0) {
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
  // The order matters: the client goes first, the provider is stopped and deleted before the C
  // node registered with it, and the system whose factory made both goes last.
  ~Setup() {
    delete m_client;
    m_provider->stop();
    delete m_provider;
    DLR_providerNodeDelete(m_cNode);
    m_system.reset();
  }
  IClient* client() { return m_client; }

 private:
  test::TempDir m_dir{"c-bench"};
  std::unique_ptr<DatalayerSystem> m_system;
  IProvider* m_provider = nullptr;
  CppNode m_cppNode;
  DLR_PROVIDER_NODE m_cNode = nullptr;
  IClient* m_client = nullptr;
};

// Built at the first call, which readCpp and readC make before their timed loop, so the start-up
// is not measured.
Setup& setup() {
  static Setup instance;
  return instance;
}

void readCpp(benchmark::State& state, const char* address) {
  IClient* client = setup().client();
  Variant value;
  for (auto _ : state) {
    // Drops the previous answer so that every read starts from an empty value; this assignment is
    // part of the measured time.
    value = Variant();
    if (static_cast<int32_t>(client->readSync(address, &value, "")) < 0) {
      state.SkipWithError("read failed");
      break;
    }
    benchmark::DoNotOptimize(value.getData());
  }
}

void readC(benchmark::State& state, const char* address) {
  // The C handle is the very IClient that the C++ cases use, so no second connection enters the
  // comparison.
  DLR_CLIENT client = setup().client();
  DLR_VARIANT value = DLR_variantCreate();
  for (auto _ : state) {
    if (DLR_clientReadSync(client, address, value, nullptr) != DL_OK) {
      state.SkipWithError("read failed");
      break;
    }
    benchmark::DoNotOptimize(DLR_variantGetData(value));
  }
  DLR_variantDelete(value);
}

void BM_ReadCppClientCppNode(benchmark::State& state) { readCpp(state, "bench/cpp"); }
void BM_ReadCClientCppNode(benchmark::State& state) { readC(state, "bench/cpp"); }
void BM_ReadCppClientCNode(benchmark::State& state) { readCpp(state, "bench/c"); }
void BM_ReadCClientCNode(benchmark::State& state) { readC(state, "bench/c"); }

BENCHMARK(BM_ReadCppClientCppNode)->UseRealTime();
BENCHMARK(BM_ReadCClientCppNode)->UseRealTime();
BENCHMARK(BM_ReadCppClientCNode)->UseRealTime();
BENCHMARK(BM_ReadCClientCNode)->UseRealTime();


}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  bench::FiguresReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  // UseRealTime() appends "/real_time" to the reported name, so the lookup names need that suffix
  // too.
  const std::string base = "BM_ReadCppClientCppNode/real_time";
  std::printf("\nEach read next to %s:\n", base.c_str());
  for (const char* name : {"BM_ReadCClientCppNode", "BM_ReadCppClientCNode", "BM_ReadCClientCNode"}) {
    reporter.ratio(std::string(name) + "/real_time", base);
  }
  benchmark::Shutdown();
  return 0;
}
