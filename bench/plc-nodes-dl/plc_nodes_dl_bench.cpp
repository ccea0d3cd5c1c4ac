// Reads of PLC symbols through the provider tree, each next to its
// baselines in the same run, on the runtime stand-in in step mode with the
// broker in process:
// - a bulk read of 1,000 symbols (DINT and STRING(10) alternating) of
//   plc/app/Bench/sym/GVL/v<i>, next to the same bulk read of 1,000 nodes
//   of a trivial provider answering the same values from memory, and next
//   to reading the same bytes straight from the runtime (IecVarAccGetValue3
//   through the symbol handler, and memcpy from the image);
// - one symbol read round trip next to one trivial-provider read.
// Goal: the PLC bulk read within 2x of the trivial provider's. Min and
// median are printed with the ratios; a missed goal is printed.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "comm/datalayer/datalayer_factory.h"
#include "comm/datalayer/datalayer_system.h"
#include "concentrator.h"
#include "platform/logsvc/log_services.h"
#include "plc/cmp/datalayer/cmp_datalayer.h"
#include "plc/cmp/datalayer/plc_symbol_handler.h"
#include "plc/cmp/datalayer/rt_trace.h"
#include "plcrt/sim.h"
#include "testing/build_path.h"
#include "testing/persistence_folder.h"

namespace plc::cmp::datalayer::test {
// Hands the central object the bundle's folder as the launcher does.
struct BundleRootAccess {
  static void set(const std::string& path) { CmpDataLayer::instance().setBundleRootPath(path); }
};
}  // namespace plc::cmp::datalayer::test

namespace {

using comm::datalayer::BulkRequest;
using comm::datalayer::BulkResponse;
using comm::datalayer::Variant;
using plc::cmp::datalayer::PlcSymbolHandler;
// Symbols lie 16 bytes apart in an area of 16384 bytes, so 1,000 of them use 16000. More than
// 1,024 would need a larger area in fixture().
constexpr int kSymbols = 1000;

std::string g_base;
std::unique_ptr<comm::datalayer::DatalayerSystem> g_system;
// Provider and client are raw pointers that main deletes by hand, before it stops the system whose
// factory created them.
comm::datalayer::IProvider* g_provider = nullptr;
comm::datalayer::IClient* g_client = nullptr;
std::unique_ptr<plc::cmp::datalayer::Concentrator> g_concentrator;
// The paths, addresses and sizes share one index: entry i describes symbol v<i>. setUp fills them
// together with the request lists, so building requests is not part of a timed read.
std::vector<std::string> g_paths;
std::vector<void*> g_addresses;
std::vector<size_t> g_sizes;
std::vector<BulkRequest> g_plcRequests;
std::vector<BulkRequest> g_trivialRequests;

// The one rule for which symbols are strings. The fixture, the trivial node and setUp all use it,
// so both providers answer the same type for the same index.
bool isString(int i) { return i % 2 == 1; }

// Builds the application as JSON, with symbol i at offset 16 * i: v1 is a STRING(10) at 16, v2 a
// DINT at 32. A STRING(10) needs 11 bytes with its closing zero and so fits its 16-byte step.
std::string fixture() {
  std::string json = R"({"name": "Bench", "areas": [{"name": "memory", "size": 16384}], "symbols": [)";
  for (int i = 0; i < kSymbols; ++i)
    json += std::string(i ? "," : "") + R"({"path": "GVL.v)" + std::to_string(i) + R"(", "type": ")" +
            (isString(i) ? "STRING(10)" : "DINT") + R"(", "offset": )" + std::to_string(16 * i) +
            R"(, "access": "rw"})";
  json += "]}";
  return json;
}

// Answers the value each PLC symbol holds, from memory.
class TrivialNode : public comm::datalayer::IProviderNode {
 public:
  // The values must match what setUp writes into the PLC image: v42 holds 42, v43 holds "text43"
  // and v143 also "text43". The modulo keeps texts to six characters at most, within STRING(10).
  TrivialNode() {
    for (int i = 0; i < kSymbols; ++i) {
      Variant v;
      if (isString(i)) {
        v.setValue("text" + std::to_string(i % 100));
      } else {
        v.setValue(static_cast<int32_t>(i));
      }
      m_values.push_back(v);
    }
  }
  // Takes the index from the digits after the last v, searching from the end because the word
  // trivial in the address contains one too. bench/trivial/v17 gives 17, while v1000 is out of
  // range and gets DL_INVALID_ADDRESS.
  void onRead(const std::string& address, const Variant*, const ResponseCallback& cb) override {
    const size_t at = address.rfind('v');
    const int i = at == std::string::npos ? -1 : std::atoi(address.c_str() + at + 1);
    if (i < 0 || i >= kSymbols) {
      cb(comm::datalayer::DL_INVALID_ADDRESS, nullptr);
      return;
    }
    // Hands out a pointer to the stored value without copying it. The list is not changed after
    // the constructor, so such pointers stay valid as long as the node exists.
    cb(comm::datalayer::DL_OK, &m_values[static_cast<size_t>(i)]);
  }
  void onCreate(const std::string&, const Variant*, const ResponseCallback& cb) override { cb(comm::datalayer::DL_UNSUPPORTED, nullptr); }
  void onRemove(const std::string&, const ResponseCallback& cb) override { cb(comm::datalayer::DL_UNSUPPORTED, nullptr); }
  void onBrowse(const std::string&, const ResponseCallback& cb) override { cb(comm::datalayer::DL_OK, nullptr); }
  void onWrite(const std::string&, const Variant*, const ResponseCallback& cb) override { cb(comm::datalayer::DL_UNSUPPORTED, nullptr); }
  void onMetadata(const std::string&, const ResponseCallback& cb) override { cb(comm::datalayer::DL_FAILED, nullptr); }

 private:
  std::vector<Variant> m_values;
};
TrivialNode g_trivial;

RTS_RESULT notHere() { return ERR_NOTIMPLEMENTED; }
// Registers the same function under eight names, so a lookup of any of them finds an entry that
// answers ERR_NOTIMPLEMENTED. The first refused registration ends the loop and its result is
// returned.
RTS_RESULT stubExport() {
  for (const char* name : {"SysOdRetainNvramSizeConfiguredGet", "SysOdRetainNvramSizeConfiguredSet",
                           "SysOdRetainAppsForRebootRegister", "SysOdRetainMemorySave", "SysOdRetainMemoryRestore",
                           "SysIdmLoadUserMgrRights", "SysIdmNotifyDbChanged", "CmpCxSchedStateCheckSchedState"})
    if (RTS_RESULT r = CMRegisterAPI2(name, reinterpret_cast<RTS_VOID_FCTPTR>(&notHere), 0, 0, 0); r != ERR_OK) return r;
  return ERR_OK;
}
// Entry point of the stub component. setUp registers it before the runtime starts and before the
// nodes library is loaded.
RTS_RESULT stubEntry(PlcComponentEntry* entry) {
  entry->cmpId = 0x7003;
  entry->pfExportFunctions = &stubExport;
  return ERR_OK;
}

// True only if the call succeeded, every response is DL_OK and there is one per request. The size
// check catches a short or empty list, whose entries could all pass: 999 good responses to 1,000
// requests still fail. The PLC and trivial reads both include this check in their time.
bool bulkOk(const std::vector<BulkRequest>& requests) {
  std::vector<BulkResponse> responses;
  if (g_client->readBulkSync(requests, &responses, "") != comm::datalayer::DL_OK) return false;
  for (const BulkResponse& r : responses)
    if (r.result != comm::datalayer::DL_OK) return false;
  return responses.size() == requests.size();
}

// Brings up the trace, the runtime with its components, the data layer, the node tree and finally
// the application with its values. Later steps use what earlier ones created, so the first failure
// returns false and main ends.
bool setUp() {
  // Static because the trace keeps working with these objects after setUp has returned, and the
  // service is built on the record.
  static platform::logsvc::Record record;
  static platform::logsvc::TraceService service(record, common::log::trace::EnablingState(false, true, true));
  plc::cmp::datalayer::g_rtTrace.attachTrace(&service);
  char tmpl[] = "/tmp/plc_nodes_dl_bench_XXXXXX";
  if (mkdtemp(tmpl) == nullptr) return false;
  g_base = tmpl;
  std::ofstream(g_base + "/plc.cfg") << "";
  plcrt::Sim::reset();
  plcrt::Sim::setMode(plcrt::Mode::Step);
  plcrt::Sim::setFileRoot(g_base);
  if (PlcRegisterStaticComponent("bench_dl_stubs", &stubEntry) != ERR_OK) return false;
  if (plcrt::Sim::start(g_base + "/plc.cfg") != ERR_OK) return false;
  RTS_RESULT result = ERR_OK;
  RTS_HANDLE component = CMLoadComponent3("plc_nodes", testing_support::buildPath(PLC_NODES_LIBRARY), 0, &result);
  if (result != ERR_OK || CMInitComponent(component) != ERR_OK) return false;
  comm::datalayer::DatalayerSystemOptions options;
  options.startPauseMs = 0;
  options.brokerStartDelayMs = 20;
  options.tcpPortFrontend = 0;
  options.tcpPortBackend = 0;
  testing_support::setPersistenceFolder(g_base + "/dl", g_base + "/shared");
  g_system = std::make_unique<comm::datalayer::DatalayerSystem>(g_base + "/dl", options);
  g_system->start(true);
  // The provider connects to the broker's backend and the client to its frontend, both inside the
  // process, so the timed reads pass through the broker without a network socket.
  g_provider = g_system->factory()->createProvider("inproc:///tmp/datalayer/backend");
  g_provider->start();
  g_client = g_system->factory()->createClient("inproc:///tmp/datalayer/frontend");
  auto* handler = PlcSymbolHandler::instance();
  // The symbol handler gets its provider and C interface before the concentrator creates the root
  // nodes and before the application is downloaded.
  handler->m_provider.store(g_provider);
  handler->m_datalayerCItf.store(g_system->datalayerCInterface());
  plc::cmp::datalayer::test::BundleRootAccess::set(testing_support::buildPath(PLC_NODES_BUNDLE_ROOT));
  g_concentrator = std::make_unique<plc::cmp::datalayer::Concentrator>(g_system->factory(), g_provider);
  if (g_concentrator->createRootNodes() != comm::datalayer::DL_OK) return false;
  // A single wildcard registration covers all 1,000 trivial addresses.
  g_provider->registerNode("bench/trivial/**", &g_trivial);
  std::string why;
  if (plcrt::Sim::downloadText(fixture(), "bench", &why) != ERR_OK) {
    std::fprintf(stderr, "fixture: %s\n", why.c_str());
    return false;
  }
  // Addresses can be looked up only after the download. Each value is written straight into the
  // runtime's memory: v7 gets "text7" and its zero, six bytes, and v8 gets the four bytes of 8.
  for (int i = 0; i < kSymbols; ++i) {
    g_paths.push_back("Bench.GVL.v" + std::to_string(i));
    void* address = nullptr;
    size_t size = 0;
    if (plcrt::Sim::variableAddress(g_paths.back(), &address, &size) != ERR_OK) return false;
    g_addresses.push_back(address);
    g_sizes.push_back(size);
    if (isString(i)) {
      const std::string text = "text" + std::to_string(i % 100);
      std::memcpy(address, text.c_str(), text.size() + 1);
    } else {
      const int32_t v = i;
      std::memcpy(address, &v, 4);
    }
    // One symbol has two spellings: Bench.GVL.v5 for the runtime and plc/app/Bench/sym/GVL/v5 for
    // the data layer.
    g_plcRequests.push_back({"plc/app/Bench/sym/GVL/v" + std::to_string(i), Variant()});
    g_trivialRequests.push_back({"bench/trivial/v" + std::to_string(i), Variant()});
  }
  // Registrations reach the broker after the calls return.
  for (int i = 0; i < 500; ++i) {
    if (bulkOk(g_plcRequests) && bulkOk(g_trivialRequests)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

bool directRead() {
  auto* handler = PlcSymbolHandler::instance();
  uint8_t buffer[16];
  for (size_t i = 0; i < g_paths.size(); ++i) {
    // The size is set anew for each symbol, so nothing a call does to it can carry over to the
    // next. The 16-byte buffer holds the largest value, an 11-byte string.
    uint64_t size = g_sizes[i];
    if (handler->getOrSetValueOfSymbol(g_paths[i], 0, buffer, size, false) != ERR_OK) return false;
  }
  benchmark::DoNotOptimize(buffer);
  return true;
}

// Always returns true; the result only gives it the signature measure() expects. DoNotOptimize
// follows each copy because the next one overwrites the buffer, and the compiler could otherwise
// drop all but the last.
bool copyRead() {
  uint8_t buffer[16];
  for (size_t i = 0; i < g_addresses.size(); ++i) {
    std::memcpy(buffer, g_addresses[i], g_sizes[i]);
    benchmark::DoNotOptimize(buffer);
  }
  return true;
}

bool singleRead(const std::string& address) {
  Variant v;
  return g_client->readSync(address, &v, "") == comm::datalayer::DL_OK;
}

struct Stats {
  double min = 0;
  double median = 0;
};

// Passes that failed: their times are not of the read described.
int g_failedPasses = 0;

// Times each pass on its own, sorts the times and returns the smallest and the middle one. For an
// even count the median is the upper of the two middle values: ns[15] of 30, ns[100] of 200.
// Repetitions must be at least 1, since front() needs an element. A failed pass keeps its time in
// the list and is counted in g_failedPasses.
Stats measure(const std::function<bool()>& pass, int repetitions) {
  std::vector<double> ns;
  for (int r = 0; r < repetitions; ++r) {
    const auto t0 = std::chrono::steady_clock::now();
    g_failedPasses += pass() ? 0 : 1;
    ns.push_back(std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - t0).count());
  }
  std::sort(ns.begin(), ns.end());
  return {ns.front(), ns[ns.size() / 2]};
}

void BM_PlcBulkReadOf1000Symbols(benchmark::State& state) {
  for (auto _ : state)
    if (!bulkOk(g_plcRequests)) state.SkipWithError("bulk read failed");
}
void BM_TrivialProviderBulkReadOf1000NodesBaseline(benchmark::State& state) {
  for (auto _ : state)
    if (!bulkOk(g_trivialRequests)) state.SkipWithError("bulk read failed");
}
void BM_DirectRuntimeReadOf1000SymbolsBaseline(benchmark::State& state) {
  for (auto _ : state)
    if (!directRead()) state.SkipWithError("read failed");
}
void BM_MemcpyOf1000SymbolsBaseline(benchmark::State& state) {
  for (auto _ : state) copyRead();
}
// v1 has an odd index, so the single reads fetch a STRING, "text1", from either provider.
void BM_PlcSingleSymbolRead(benchmark::State& state) {
  for (auto _ : state)
    if (!singleRead("plc/app/Bench/sym/GVL/v1")) state.SkipWithError("read failed");
}
void BM_TrivialProviderSingleReadBaseline(benchmark::State& state) {
  for (auto _ : state)
    if (!singleRead("bench/trivial/v1")) state.SkipWithError("read failed");
}

}  // namespace

int main(int argc, char** argv) {
  if (!setUp()) {
    std::fprintf(stderr, "set-up failed\n");
    return 1;
  }
  // Registered by hand after setUp, because the benchmark bodies use the globals it fills.
  benchmark::RegisterBenchmark("PlcBulkReadOf1000Symbols", BM_PlcBulkReadOf1000Symbols);
  benchmark::RegisterBenchmark("TrivialProviderBulkReadOf1000NodesBaseline", BM_TrivialProviderBulkReadOf1000NodesBaseline);
  benchmark::RegisterBenchmark("DirectRuntimeReadOf1000SymbolsBaseline", BM_DirectRuntimeReadOf1000SymbolsBaseline);
  benchmark::RegisterBenchmark("MemcpyOf1000SymbolsBaseline", BM_MemcpyOf1000SymbolsBaseline);
  benchmark::RegisterBenchmark("PlcSingleSymbolRead", BM_PlcSingleSymbolRead);
  benchmark::RegisterBenchmark("TrivialProviderSingleReadBaseline", BM_TrivialProviderSingleReadBaseline);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();

  // The goal is judged on these passes, not on the library's results above, because they yield a
  // minimum and a median. A benchmark filter on the command line therefore does not leave them
  // out.
  const Stats plc = measure([] { return bulkOk(g_plcRequests); }, 30);
  const Stats trivial = measure([] { return bulkOk(g_trivialRequests); }, 30);
  // g_failedPasses keeps counting through all measurements, so the bulk share is taken here. With
  // two failed bulk reads and one failed single read later, this is 2 and the final counter 3.
  const int failedBulk = g_failedPasses;
  const Stats direct = measure(directRead, 30);
  const Stats copy = measure(copyRead, 30);
  const Stats plcOne = measure([] { return singleRead("plc/app/Bench/sym/GVL/v1"); }, 200);
  const Stats trivialOne = measure([] { return singleRead("bench/trivial/v1"); }, 200);
  // The lower bound of 1 ns keeps the division defined if a median comes out as zero. Medians of 3
  // ms and 2 ms give 1.50, which meets the goal.
  const double ratio = plc.median / std::max(trivial.median, 1.0);
  std::printf("bulk read of 1000: PLC symbols min %.0f ns median %.0f ns; trivial provider min %.0f ns median %.0f ns; "
              "ratio (median) %.2f, goal <= 2\n",
              plc.min, plc.median, trivial.min, trivial.median, ratio);
  std::printf("same bytes from the runtime: IecVarAccGetValue3 min %.0f ns median %.0f ns; memcpy min %.0f ns median "
              "%.0f ns; data layer cost (PLC bulk / direct, median) %.1f, (PLC bulk / memcpy) %.0f\n",
              direct.min, direct.median, copy.min, copy.median, plc.median / std::max(direct.median, 1.0),
              plc.median / std::max(copy.median, 1.0));
  std::printf("single read round trip: PLC symbol min %.0f ns median %.0f ns; trivial provider min %.0f ns median %.0f "
              "ns; ratio (median) %.2f\n",
              plcOne.min, plcOne.median, trivialOne.min, trivialOne.median,
              plcOne.median / std::max(trivialOne.median, 1.0));
  if (g_failedPasses != 0) std::printf("MISSED: %d of the timed passes failed\n", g_failedPasses);
  if (failedBulk != 0) std::printf("GOAL MISSED: %d bulk reads failed\n", failedBulk);
  if (ratio > 2.0) std::printf("GOAL MISSED: the PLC bulk read takes %.2fx the trivial provider's\n", ratio);

  // The teardown order counts: the trivial node and the concentrator go while the provider still
  // runs, and the handler's pointer is cleared before the provider is deleted. Client and provider
  // are gone before the system stops.
  g_provider->unregisterNode("bench/trivial/**");
  g_concentrator.reset();
  PlcSymbolHandler::instance()->m_provider.store(nullptr);
  delete g_client;
  g_provider->stop();
  delete g_provider;
  g_system->stop(false);
  PlcExitAsync();
  // With an error_code, remove_all reports a failure there instead of throwing, so a leftover
  // folder does not change the exit code. A missed goal does not change it either.
  std::error_code ec;
  std::filesystem::remove_all(g_base, ec);
  return 0;
}
