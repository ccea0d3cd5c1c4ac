// Symbol access of the PLC data-layer component on the runtime stand-in in
// step mode, each next to its baseline in the same run:
// - reading 1,000 DINT symbols with getOrSetValueOfSymbol next to memcpy of
//   the same bytes out of the stand-in's image, with the share of the path
//   resolution (getVarNodeInterfaceAndInfo) per symbol;
// - executeRead of a 20-field structure next to getOrSetValueOfSymbol of
//   its raw image.
// Goal: the structured read within 5x of its raw read. Min and median of
// the repetitions are printed with the ratios; a missed goal is printed.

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
#include <vector>

#include "comm/datalayer/datalayer_factory.h"
#include "comm/datalayer/datalayer_system.h"
#include "platform/logsvc/log_services.h"
#include "plc/cmp/datalayer/plc_symbol_handler.h"
#include "plc/cmp/datalayer/rt_trace.h"
#include "plcrt/sim.h"
#include "testing/build_path.h"
#include "testing/persistence_folder.h"

namespace {

using plc::cmp::datalayer::PlcSymbolHandler;
// At 4 bytes each, the DINT symbols fill bytes 0 to 3999 of the memory area, below the structure
// at 4096. More than 1,024 of them would run into it.
constexpr int kSymbols = 1000;
// The structure is 20 fields of 4 bytes, so 80 bytes, which is also the size of the buffer in
// readStructRaw.
constexpr int kFields = 20;

std::string g_base;
std::unique_ptr<comm::datalayer::DatalayerSystem> g_system;
comm::datalayer::IProvider* g_provider = nullptr;
std::vector<std::string> g_paths;
// Direct addresses in the image, in the order of g_paths, so index i means the same symbol in
// both.
std::vector<void*> g_addresses;
void* g_structAddress = nullptr;
size_t g_structSize = 0;

std::string fixture() {
  std::string json = R"({"name": "Bench", "areas": [{"name": "memory", "size": 8192}], "types": [)";
  json += R"({"name": "ST20", "class": "struct", "members": [)";
  for (int i = 0; i < kFields; ++i)
    json += std::string(i ? "," : "") + R"({"name": "f)" + std::to_string(i) + R"(", "type": "DINT", "offset": )" +
            std::to_string(4 * i) + R"(, "flags": 1})";
  json += R"(]}], "symbols": [)";
  for (int i = 0; i < kSymbols; ++i)
    json += std::string(i ? "," : "") + R"({"path": "GVL.v)" + std::to_string(i) + R"(", "type": "DINT", "offset": )" +
            std::to_string(4 * i) + R"(, "access": "rw"})";
  json += R"(, {"path": "GVL.s", "type": "ST20", "offset": 4096, "access": "rw"}]})";
  return json;
}

// The PLC system library's exports, which the component imports; the
// benchmark calls none of them.
RTS_RESULT notHere() { return ERR_NOTIMPLEMENTED; }
// Registers one shared function under each imported name and stops at the first name that is
// refused, handing its error back.
RTS_RESULT stubExport() {
  for (const char* name : {"SysOdRetainNvramSizeConfiguredGet", "SysOdRetainNvramSizeConfiguredSet",
                           "SysOdRetainAppsForRebootRegister", "SysOdRetainMemorySave", "SysOdRetainMemoryRestore",
                           "SysIdmLoadUserMgrRights", "SysIdmNotifyDbChanged", "CmpCxSchedStateCheckSchedState"})
    if (RTS_RESULT r = CMRegisterAPI2(name, reinterpret_cast<RTS_VOID_FCTPTR>(&notHere), 0, 0, 0); r != ERR_OK) return r;
  return ERR_OK;
}
// Fills in only the id and the export function; the remaining fields of the entry stay as the
// caller set them.
RTS_RESULT stubEntry(PlcComponentEntry* entry) {
  entry->cmpId = 0x7002;
  entry->pfExportFunctions = &stubExport;
  return ERR_OK;
}

// The order matters: the stubs are registered before the runtime starts and the component is
// loaded after that, so its imports can be resolved. The fixture is downloaded before its types
// are registered and its addresses are looked up.
bool setUp() {
  // As in operation: a trace service is attached and only warnings and
  // errors are on; detached, every message would go to the journal.
  static platform::logsvc::Record record;
  // Static, as is the record it is built on, because the trace keeps using the service long after
  // setUp has returned.
  static platform::logsvc::TraceService service(record, common::log::trace::EnablingState(false, true, true));
  plc::cmp::datalayer::g_rtTrace.attachTrace(&service);
  char tmpl[] = "/tmp/plc_nodes_bench_XXXXXX";
  if (mkdtemp(tmpl) == nullptr) return false;
  g_base = tmpl;
  // The temporary stream is closed at the end of the statement, so the file exists before
  // Sim::start is given its path.
  std::ofstream(g_base + "/plc.cfg") << "";
  plcrt::Sim::reset();
  plcrt::Sim::setMode(plcrt::Mode::Step);
  plcrt::Sim::setFileRoot(g_base);
  if (PlcRegisterStaticComponent("bench_system_stubs", &stubEntry) != ERR_OK) return false;
  if (plcrt::Sim::start(g_base + "/plc.cfg") != ERR_OK) return false;
  RTS_RESULT result = ERR_OK;
  RTS_HANDLE component = CMLoadComponent3("plc_nodes", testing_support::buildPath(PLC_NODES_LIBRARY), 0, &result);
  // The component is initialised only if loading succeeded; the short circuit keeps a failed
  // handle out of CMInitComponent.
  if (result != ERR_OK || CMInitComponent(component) != ERR_OK) return false;
  std::string why;
  if (plcrt::Sim::downloadText(fixture(), "bench", &why) != ERR_OK) {
    std::fprintf(stderr, "fixture: %s\n", why.c_str());
    return false;
  }
  comm::datalayer::DatalayerSystemOptions options;
  options.startPauseMs = 0;
  options.tcpPortFrontend = 0;
  options.tcpPortBackend = 0;
  testing_support::setPersistenceFolder(g_base + "/dl", g_base + "/shared");
  g_system = std::make_unique<comm::datalayer::DatalayerSystem>(g_base + "/dl", options);
  g_system->start(true);
  g_provider = g_system->factory()->createProvider("inproc:///tmp/datalayer/backend");
  g_provider->start();
  auto* handler = PlcSymbolHandler::instance();
  // The handler gets the provider and the C interface before it is asked to register types.
  handler->m_provider.store(g_provider);
  handler->m_datalayerCItf.store(g_system->datalayerCInterface());
  // Registers the types of the application Bench; main looks one up later under
  // types/plc/app/Bench/. No result is checked here, but the trial structured read in main stops
  // the program if the type can't be used.
  handler->registerIecTypes("Bench");
  // Addresses are looked up once, here, so that copyAllSymbols times the copying alone.
  for (int i = 0; i < kSymbols; ++i) {
    g_paths.push_back("Bench.GVL.v" + std::to_string(i));
    void* address = nullptr;
    size_t size = 0;
    if (plcrt::Sim::variableAddress(g_paths.back(), &address, &size) != ERR_OK) return false;
    g_addresses.push_back(address);
  }
  return plcrt::Sim::variableAddress("Bench.GVL.s", &g_structAddress, &g_structSize) == ERR_OK;
}

// One pass of each measured operation.
bool readAllSymbols() {
  auto* handler = PlcSymbolHandler::instance();
  int32_t value = 0;
  for (const std::string& path : g_paths) {
    // Declared inside the loop, so each call starts with 4 bytes, whatever the call before may
    // have done to it.
    uint64_t size = sizeof value;
    if (handler->getOrSetValueOfSymbol(path, 0, &value, size, false) != ERR_OK) return false;
  }
  benchmark::DoNotOptimize(value);
  return true;
}

// The lower bound for reading the symbols: no path, no access check, one 4-byte copy for each
// address.
bool copyAllSymbols() {
  int32_t value = 0;
  for (void* address : g_addresses) {
    std::memcpy(&value, address, sizeof value);
    // Inside the loop on purpose: each copy overwrites the last, so the compiler could otherwise
    // drop all but the final one.
    benchmark::DoNotOptimize(value);
  }
  return true;
}

// The first step of a symbol read on its own. Compared with readAllSymbols, it shows how much of a
// read goes into finding the symbol.
bool resolveAllSymbols() {
  auto* handler = PlcSymbolHandler::instance();
  for (const std::string& path : g_paths) {
    RTS_HANDLE itf = RTS_INVALID_HANDLE;
    RTS_HANDLE node = RTS_INVALID_HANDLE;
    tagVariableInformationStruct3 info{};
    if (handler->getVarNodeInterfaceAndInfo(path, 0, itf, node, info) != ERR_OK) return false;
    // Closes the info that the successful call above filled in; its time counts towards the
    // resolution.
    IecVarAccExitVarInfo(&info);
  }
  return true;
}

bool readStructured() {
  // Made anew in each pass, so building and destroying the result belongs to the time of a
  // structured read.
  comm::datalayer::Variant out;
  const bool ok = PlcSymbolHandler::instance()->executeRead("Bench.GVL.s", 0, out) == ERR_OK;
  benchmark::DoNotOptimize(out.getData());
  return ok;
}

// Reads the same symbol as readStructured but takes its bytes as they are, without the conversion
// to a Variant. The difference between the two is the price of the typed form.
bool readStructRaw() {
  uint8_t image[4 * kFields];
  uint64_t size = sizeof image;
  const bool ok = PlcSymbolHandler::instance()->getOrSetValueOfSymbol("Bench.GVL.s", 0, image, size, false) == ERR_OK;
  benchmark::DoNotOptimize(image);
  return ok;
}

// Times in nanoseconds.
struct Stats {
  double min = 0;
  double median = 0;
};

// Passes that failed: their times are not of the operation described.
int g_failedPasses = 0;

// Times each pass by itself and sorts the samples; repetitions must be at least 1. With 50 the
// median is ns[25], with 500 ns[250]. A failed pass keeps its sample and raises g_failedPasses,
// which runs on across all calls of this function.
Stats measure(const std::function<bool()>& pass, int repetitions) {
  std::vector<double> ns;
  for (int r = 0; r < repetitions; ++r) {
    const auto t0 = std::chrono::steady_clock::now();
    const bool ok = pass();
    ns.push_back(std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - t0).count());
    g_failedPasses += ok ? 0 : 1;
  }
  std::sort(ns.begin(), ns.end());
  return {ns.front(), ns[ns.size() / 2]};
}

// Shared loop of the four benchmarks below. The break is needed because SkipWithError marks the
// run but doesn't end the loop.
void passes(benchmark::State& state, bool (*pass)()) {
  for (auto _ : state) {
    if (!pass()) {
      state.SkipWithError("read failed");
      break;
    }
  }
}
void BM_GetOrSetValueOf1000Symbols(benchmark::State& state) { passes(state, readAllSymbols); }
void BM_MemcpyOf1000SymbolsBaseline(benchmark::State& state) { passes(state, copyAllSymbols); }
void BM_ExecuteReadOf20FieldStruct(benchmark::State& state) { passes(state, readStructured); }
void BM_RawReadOf20FieldStructBaseline(benchmark::State& state) { passes(state, readStructRaw); }

}  // namespace

int main(int argc, char** argv) {
  if (!setUp()) {
    std::fprintf(stderr, "set-up failed\n");
    return 1;
  }
  // A trial of each handler read, so that a broken set-up ends here with a message instead of
  // giving times of failing calls.
  if (!readAllSymbols() || !readStructured() || !readStructRaw()) {
    std::fprintf(stderr, "symbol access failed (imports or type registration)\n");
    return 1;
  }
  benchmark::RegisterBenchmark("GetOrSetValueOf1000Symbols", BM_GetOrSetValueOf1000Symbols);
  benchmark::RegisterBenchmark("MemcpyOf1000SymbolsBaseline", BM_MemcpyOf1000SymbolsBaseline);
  benchmark::RegisterBenchmark("ExecuteReadOf20FieldStruct", BM_ExecuteReadOf20FieldStruct);
  benchmark::RegisterBenchmark("RawReadOf20FieldStructBaseline", BM_RawReadOf20FieldStructBaseline);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();

  const Stats access = measure(readAllSymbols, 50);
  const Stats copy = measure(copyAllSymbols, 50);
  const Stats resolve = measure(resolveAllSymbols, 50);
  const Stats structured = measure(readStructured, 500);
  const Stats raw = measure(readStructRaw, 500);
  // Taken before the partial steps below are measured, so that a failure there only adds a remark
  // to their line and doesn't count as a missed goal.
  const int failedReads = g_failedPasses;
  std::printf("1000 symbols: getOrSetValueOfSymbol min %.0f ns median %.0f ns; memcpy min %.0f ns median %.0f ns; "
              "ratio (median) %.1f\n",
              access.min, access.median, copy.min, copy.median, access.median / std::max(copy.median, 1.0));
  // One pass resolves all the symbols, hence the division. With medians of 200,000 ns for
  // resolving and 500,000 ns for reading, this prints 200 ns and 40%.
  std::printf("path resolution per symbol: %.0f ns, %.0f%% of a symbol read\n", resolve.median / kSymbols,
              100.0 * resolve.median / std::max(access.median, 1.0));
  // The floor of 1 ns keeps a zero median from dividing by zero.
  const double ratio = structured.median / std::max(raw.median, 1.0);
  std::printf("20-field structure: executeRead min %.0f ns median %.0f ns; raw read min %.0f ns median %.0f ns; "
              "ratio (median) %.2f, goal <= 5\n",
              structured.min, structured.median, raw.min, raw.median, ratio);
  // Where a structured read spends its time.
  plc::cmp::datalayer::IecSymbolDesc desc;
  // Has to run first: it fills desc, which sets the size of the image below and is an input of the
  // encoding step.
  const Stats describe = measure(
      [&] { return PlcSymbolHandler::instance()->getIecSymbolDesc("Bench.GVL.s", 0, desc, true) == ERR_OK; }, 500);
  comm::datalayer::Variant schema;
  // Fills schema, the other input of the encoding step.
  const Stats lookup = measure(
      [&] {
        return PlcSymbolHandler::instance()->getRegisteredDatalayerType("types/plc/app/Bench/ST20", schema) == ERR_OK;
      },
      500);
  // Zero-filled bytes instead of a live read, so the encoding is timed without any symbol access.
  std::vector<uint8_t> image(desc.typeDesc.size);
  comm::datalayer::Variant encoded;
  const Stats encode = measure(
      [&] {
        return PlcSymbolHandler::instance()->getOutputParameters(desc, schema, image.data(), image.size(),
                                                                 &encoded) == ERR_OK;
      },
      500);
  std::printf("of a structured read (median): description %.0f ns, schema lookup %.0f ns, encoding %.0f ns%s\n",
              describe.median, lookup.median, encode.median,
              g_failedPasses != failedReads ? " (some of these steps failed)" : "");
  if (failedReads != 0) std::printf("GOAL MISSED: %d of the timed passes failed\n", failedReads);
  if (ratio > 5.0) std::printf("GOAL MISSED: the structured read takes %.2fx its raw read\n", ratio);

  // The handler lets go of the provider before it is stopped and deleted, so it is not left with a
  // dangling pointer.
  PlcSymbolHandler::instance()->m_provider.store(nullptr);
  g_provider->stop();
  delete g_provider;
  g_system->stop(false);
  PlcExitAsync();
  std::error_code ec;
  // The overload with an error code doesn't throw, so a folder that can't be removed doesn't
  // change the program's result.
  std::filesystem::remove_all(g_base, ec);
  return 0;
}
