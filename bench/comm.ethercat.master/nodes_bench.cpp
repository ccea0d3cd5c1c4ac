// Reads of two master nodes through a client, the broker and the instance's
// provider: master_status (a small table) and fieldbus_config with a 100 KiB
// network information file. Each next to a plain node of another provider
// that answers the same bytes, in the same run; min, median and their ratio.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "cem_test_support.h"
#include "comm/datalayer/iclient.h"
#include "comm/datalayer/node_base.h"
#include "node_builder_instance.h"
#include "node_builder_root.h"
#include "testing/build_path.h"

namespace {

using namespace cem_test;
using comm::datalayer::DlResult;
using comm::datalayer::Variant;

// Answers a fixed value, as little work as a node can do.
class PlainNode : public comm::datalayer::ProviderNodeBase {
 public:
  PlainNode(comm::datalayer::IProvider* provider, const std::string& address, std::vector<uint8_t> bytes)
      : ProviderNodeBase(provider, address), m_bytes(std::move(bytes)) {}
  // The callback runs before onRead returns, while the local v and the node's bytes are both still
  // alive.
  void onRead(const std::string&, const Variant*, const ResponseCallback& callback) override {
    Variant v;
    v.setFlatbuffers(m_bytes.data(), m_bytes.size());
    callback(DL_OK, &v);
  }

 private:
  std::vector<uint8_t> m_bytes;
};

// Ends in a slash, so a node's suffix is appended directly.
const std::string kInstance = "fieldbuses/ethercat/master/instances/m1/";

// Runs a master instance, a client and a second provider in one data layer system. ok turns true
// only after a plain node has answered through the client; a failed step before that returns early
// and leaves it false.
struct Rig {
  TempDir dir;
  std::unique_ptr<PersistenceStub> persistence;
  DiagnosisStub diagnosis;
  SystemHandlerStub systemHandler;
  std::unique_ptr<comm::datalayer::DatalayerSystem> system;
  std::unique_ptr<MemoryFactory> memory;
  std::unique_ptr<ecat_segment::Segment> segment;
  std::unique_ptr<comm::datalayer::IClient> client;
  std::unique_ptr<comm::datalayer::IProvider> plainProvider;
  std::vector<std::unique_ptr<PlainNode>> plainNodes;
  bool ok = false;

  Rig() {
    // The creators are registered before u32CEM_Init, so they are in place when the master and its
    // instance are set up.
    comm::ethercat::master::node_builder_seam::vSetCreators(
        [](comm::datalayer::IProvider& p, const std::string& b,
           const std::string& r) -> comm::ethercat::master::INodeBuilderRoot* {
          return new comm::ethercat::master::NodeBuilderRoot(p, b, r);
        },
        [](comm::ethercat::master::IEthercatMaster* m, comm::datalayer::IProvider& p, const std::string& path,
           const std::string& name, const std::string& b) -> comm::ethercat::master::INodeBuilderInstance* {
          return new comm::ethercat::master::NodeBuilderInstance(m, p, path, name, b);
        });
    cemTimings().cyclicStartPauseMs = 0;
    cemTimings().configPauseBeforeMs = 0;
    cemTimings().configPauseAfterMs = 0;
    cemTimings().nicSyncAttempts = 0;
    const std::string root = (dir.path() / "active").string() + "/";
    fs::create_directories(dir.path() / "snap");
    fs::create_directories(root);
    setenv("SNAP_DATA", (dir.path() / "snap").c_str(), 1);
    persistence = std::make_unique<PersistenceStub>(root);
    system = std::make_unique<comm::datalayer::DatalayerSystem>((dir.path() / "dl").string(), fastOptions());
    system->start(true);
    memory = std::make_unique<MemoryFactory>(system->factory());
    const auto desc = ecat_segment::makeCia402Segment(16);
    segment = std::make_unique<ecat_segment::Segment>(desc);
    ecmSimAttach("lo", &simProcess, segment.get());
    u32CEM_SetDataLayerFactory(memory.get());
    u32CEM_SetPersistenceHelper(persistence->table());
    u32CEM_SetDiagnosisRegistration4(&diagnosis);
    u32CEM_SetSystemStateHandler(&systemHandler);
    u32CEM_SetBundlePath(testing_support::buildPath(CEM_BUNDLE_ROOT));
    if (cemFailed(u32CEM_Init()) || cemFailed(u32CEM_Start())) return;
    rCEM_LINK_LAYER_CONFIG_INFO link{};
    std::strcpy(link.acPort, "lo");
    rCEM_TASK_DEFAULT_CONFIG task;
    std::string address;
    if (cemFailed(u32CEM_CreateInstanceFromDataLayer("m1", &link, address, &task))) return;
    // A 100 KiB network information file: the 16 drives and a comment.
    std::string eni = ecat_segment::generateEni(desc);
    // The 7 is the length of the comment marks, 4 characters to open and 3 to close. An ENI of
    // 40000 bytes gets 62393 fill characters and ends at exactly 102400. A comment after the root
    // element is still well-formed XML.
    if (eni.size() < 100 * 1024) eni += "<!--" + std::string(100 * 1024 - eni.size() - 7, 'x') + "-->";
    // Written before the first read of fieldbus_config below, whose answer is what the plain node
    // will repeat.
    writeText(fs::path(root) / "comm.ethercat.master" / "config" / "m1" / "ethercat.xml", eni);
    client.reset(system->factory()->createClient("ipc://"));
    plainProvider.reset(system->factory()->createProvider("ipc://"));
    if (!client || !plainProvider || plainProvider->start() != DlResult(DL_OK)) return;
    // Reads each master node once and gives the answer to a plain node with the same suffix under
    // bench/plain/. Both sides of a comparison therefore carry the same number of bytes, and what
    // differs is the work of producing them.
    for (const char* suffix : {"admin/fieldbus_status/master_status", "admin/fieldbus_config"}) {
      Variant v;
      if (client->readSync(kInstance + suffix, &v, "") != DlResult(DL_OK)) return;
      // Points into v, which ends with this pass; the vector built below takes its own copy of the
      // bytes first.
      const auto* p = static_cast<const uint8_t*>(v.getData());
      plainNodes.push_back(std::make_unique<PlainNode>(plainProvider.get(), std::string("bench/plain/") + suffix,
                                                       std::vector<uint8_t>(p, p + v.getSize())));
    }
    // The plain nodes answer once the broker knows them.
    for (int i = 0; i < 200; ++i) {
      Variant v;
      // Asks for the plain node created last. With 200 tries and 10 ms between them, the sleeps
      // add up to about 2 s before the rig gives up.
      if (client->readSync("bench/plain/admin/fieldbus_config", &v, "") == DlResult(DL_OK)) {
        ok = true;
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
  // The plain nodes hold a pointer to plainProvider, so they go first. Provider and client are
  // released before the system whose factory created them is stopped. The null check covers a
  // constructor that returned before creating the provider.
  ~Rig() {
    plainNodes.clear();
    if (plainProvider) plainProvider->stop();
    plainProvider.reset();
    client.reset();
    u32CEM_Stop();
    u32CEM_DeInit();
    ecmSimDetach("lo");
    system->stop(false);
  }
  bool read(const std::string& address) {
    // A new Variant per call, so creating and releasing the answer is part of each timed read,
    // equally for both kinds of node.
    Variant v;
    return client->readSync(address, &v, "") == DlResult(DL_OK);
  }
};

Rig& rig() {
  static Rig r;
  return r;
}

// Does not check ok: main returns before running the benchmarks if the rig is not ready, and read
// would otherwise use a null client.
void readEach(benchmark::State& state, const std::string& address) {
  Rig& r = rig();
  for (auto _ : state) {
    if (!r.read(address)) {
      state.SkipWithError("read failed");
      break;
    }
  }
}

void BM_MasterStatusRead(benchmark::State& state) { readEach(state, kInstance + "admin/fieldbus_status/master_status"); }
BENCHMARK(BM_MasterStatusRead);

// The same suffix as the master node above, under the plain prefix; the two results are meant to
// be read as a pair.
void BM_PlainSmallRead(benchmark::State& state) { readEach(state, "bench/plain/admin/fieldbus_status/master_status"); }
BENCHMARK(BM_PlainSmallRead);

void BM_FieldbusConfigRead(benchmark::State& state) { readEach(state, kInstance + "admin/fieldbus_config"); }
BENCHMARK(BM_FieldbusConfigRead);

void BM_PlainLargeRead(benchmark::State& state) { readEach(state, "bench/plain/admin/fieldbus_config"); }
BENCHMARK(BM_PlainLargeRead);

// Per-read times, 300 samples, interleaved so that both see the same load.
void compare(Rig& r, const char* name, const std::string& node, const std::string& plain) {
  // a holds the times of the master node and b those of the plain one, both in microseconds.
  std::vector<double> a;
  std::vector<double> b;
  int failed = 0;  // a failed read is no answer of the node's bytes
  for (int s = 0; s < 300; ++s) {
    auto t0 = std::chrono::steady_clock::now();
    failed += r.read(node) ? 0 : 1;
    a.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count());
    // The clock is read again, so storing the first sample does not count towards the second read.
    t0 = std::chrono::steady_clock::now();
    failed += r.read(plain) ? 0 : 1;
    b.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count());
  }
  std::sort(a.begin(), a.end());
  std::sort(b.begin(), b.end());
  // With 300 samples the median is the element at index 150. The bound of 0.001 us avoids a
  // division by zero. Medians of 250 and 200 us give 1.25, within the goal.
  const double ratio = a[a.size() / 2] / std::max(b[b.size() / 2], 1e-3);
  std::printf("%-16s node  min %.1f us median %.1f us\n", name, a.front(), a[a.size() / 2]);
  std::printf("%-16s plain min %.1f us median %.1f us\n", name, b.front(), b[b.size() / 2]);
  // The times of failed reads stay in the lists, so a single failure is enough to turn the verdict
  // below into MISSED whatever the ratio.
  if (failed != 0) std::printf("%-16s MISSED: %d reads failed\n", name, failed);
  std::printf("%-16s ratio (median) %.2f, goal 1.30: %s\n", name, ratio,
              failed == 0 && ratio <= 1.3 ? "met" : "MISSED");
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  // Built before the benchmarks run, so the setup time falls outside them and the check below
  // protects their reads.
  Rig& r = rig();
  if (!r.ok) {
    std::printf("master nodes: instance or plain nodes not ready\n");
    return 1;
  }
  benchmark::RunSpecifiedBenchmarks();
  // Reuses the rig after the registered benchmarks. The verdicts are only printed; the exit code
  // stays 0 when a goal is missed.
  compare(r, "master_status", kInstance + "admin/fieldbus_status/master_status",
          "bench/plain/admin/fieldbus_status/master_status");
  compare(r, "fieldbus_config", kInstance + "admin/fieldbus_config", "bench/plain/admin/fieldbus_config");
  benchmark::Shutdown();
  return 0;
}
