// IoDrvReadInputs plus IoDrvWriteOutputs for 64 and 1,024 byte channels
// on two memories the driver owns, next to memcpy of the same bytes with
// the memories' begin and end of access, in the same run. Goal: within 3x
// for byte-aligned channels; a missed goal is printed.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "comm/datalayer/datalayer_factory.h"
#include "comm/datalayer/datalayer_system.h"
#include "memory_map_generated.h"
#include "plc/cmp/datalayer/plc_iodrv_nodes.h"
#include "../../plc/iodrv/tests/iodrv_probe.h"
#include "plcrt/sim.h"
#include "testing/build_path.h"
#include "testing/persistence_folder.h"

namespace {

namespace dl = comm::datalayer;
using plc::cmp::datalayer::IoDrvDataLayer;

// Keeps alive what the driver is given by pointer: connectors point into params, parameters into
// values, and channel maps into both params and image. Each Setup sits behind a unique_ptr in
// g_setups, so these addresses hold until its slot is replaced. Values is a deque because
// appending to it leaves the earlier elements in place.
struct Setup {
  std::vector<IoConfigConnector> connectors;
  std::vector<std::vector<IoConfigParameter>> params;
  std::deque<std::vector<uint8_t>> values;
  std::vector<IoConfigChannelMap> inMaps, outMaps;
  IoConfigConnectorMap inConn{}, outConn{};
  IoConfigTaskMap tasks[2]{};
  std::vector<uint8_t> image;
  PlcIoDrvItf* itf = nullptr;
  RTS_HANDLE handle = nullptr;
  std::shared_ptr<dl::IMemoryUser> inUser, outUser;
  bool ok = false;
};

std::string g_base;
std::unique_ptr<dl::DatalayerSystem> g_system;
std::map<int, std::unique_ptr<Setup>> g_setups;

// The closing zero is added before data() is taken, because push_back may move the buffer. The
// returned pointer belongs to the Setup.
void* value(Setup& s, const std::string& text) {
  s.values.emplace_back(text.begin(), text.end());
  s.values.back().push_back(0);
  return s.values.back().data();
}
// Writes n into the first two of eight zeroed bytes, in the machine's own byte order. On a
// little-endian machine 1024 (0x0400) becomes 00 04, then six zeros.
void* number(Setup& s, int16_t n) {
  s.values.emplace_back(8, 0);
  std::memcpy(s.values.back().data(), &n, 2);
  return s.values.back().data();
}

// A top connector, an owner instance and one node with n input and n
// output byte channels. The driver holds one configuration and skips the
// connectors it took once: a set measured after the other gets fresh lists,
// as a new configuration from the runtime would.
int g_active = 0;

// Returns the ready set when n is still the active size, so repeated calls of one benchmark reuse
// it. A change of size closes the open memories and rebuilds everything. Callers must check ok,
// since a refused configuration still returns a Setup.
Setup* configure(int n) {
  auto& slot = g_setups[n];
  if (slot && g_active == n) return slot.get();
  for (auto& [m, other] : g_setups) {
    if (other && other->inUser) g_system->factory()->closeMemory(other->inUser);
    if (other && other->outUser) g_system->factory()->closeMemory(other->outUser);
  }
  g_active = n;
  // The Setup replaced here is never the active one, because that case returned above. The lists
  // configured last therefore stay alive until resetIoConfig below.
  slot = std::make_unique<Setup>();
  Setup& s = *slot;
  const std::string prefix = "bench" + std::to_string(n);
  s.connectors.resize(3);
  s.params.resize(3);
  // The same prefix later opens the memories: for n = 64 they are bench64/in and bench64/out.
  s.params[1].push_back(IoConfigParameter{0x90000100, 0, value(s, prefix), 16, 0, 0x32, nullptr});
  auto& node = s.params[2];
  // The node gets 1 + 2 * (2 + 2n) entries, 261 for n = 64, and 264 are reserved. Pointers to
  // entries are taken only after the list is full, because a later push_back could move them.
  node.reserve(8 + 4 * static_cast<size_t>(n));
  node.push_back(IoConfigParameter{0xA0000000, 0, value(s, "m"), 16, 0, 0, nullptr});
  // Each direction adds its name, its channel count and then two parameters per channel. Channel i
  // has offset 0x10 + i in both id ranges, so the last of 1,024 gets 0x40F and stays clear of the
  // upper 16 bits that select the direction further down.
  for (int dir = 0; dir < 2; ++dir) {
    const RTS_UI32 base = dir == 0 ? 0xA0010000 : 0xA0020000;
    node.push_back(IoConfigParameter{base, 0, value(s, dir == 0 ? "in" : "out"), 16, 0, 0, nullptr});
    // The count passes through int16_t, so n must not exceed 32767.
    node.push_back(IoConfigParameter{base + 1, 0, number(s, static_cast<int16_t>(n)), 7, 16, 2, nullptr});
    for (int i = 0; i < n; ++i) {
      node.push_back(IoConfigParameter{base + 0x10 + static_cast<RTS_UI32>(i), 0, value(s, "c" + std::to_string(i)), 16,
                                       0, 0, nullptr});
      node.push_back(IoConfigParameter{(dir == 0 ? 0xB0010010 : 0xB0020010) + static_cast<RTS_UI32>(i), 0,
                                       number(s, 0), 2, 8, 0, nullptr});
    }
  }
  const RTS_UI16 types[3] = {0xA5B4, 0xA5C8, 0xA5D2};
  for (int i = 0; i < 3; ++i) {
    s.connectors[static_cast<size_t>(i)].wType = types[i];
    s.connectors[static_cast<size_t>(i)].nCountParameter = static_cast<RTS_I32>(s.params[static_cast<size_t>(i)].size());
    s.connectors[static_cast<size_t>(i)].pParameterList = s.params[static_cast<size_t>(i)].empty() ? nullptr : s.params[static_cast<size_t>(i)].data();
    s.connectors[static_cast<size_t>(i)].pFather = i > 0 ? &s.connectors[static_cast<size_t>(i - 1)] : nullptr;
  }
  // One buffer serves both directions: inputs take the first n bytes and outputs the next n. With
  // n = 64, parameter 0xB0020013 is output channel 3 and maps to image[67].
  s.image.assign(2 * static_cast<size_t>(n), 0);
  for (auto& p : node) {
    if ((p.dwParameterId & 0xFFFF0000u) == 0xB0010000u)
      s.inMaps.push_back(IoConfigChannelMap{&p, &s.image[p.dwParameterId - 0xB0010010], 0, 0, 8, 0, nullptr});
    if ((p.dwParameterId & 0xFFFF0000u) == 0xB0020000u)
      s.outMaps.push_back(IoConfigChannelMap{&p, &s.image[static_cast<size_t>(n) + (p.dwParameterId - 0xB0020010)], 0, 0,
                                             8, 0, nullptr});
  }
  // These maps take data() and size() of the channel lists, so they can be built only once both
  // lists are complete.
  s.inConn = IoConfigConnectorMap{&s.connectors[2], 0, static_cast<RTS_UI32>(s.inMaps.size()), 0, s.inMaps.data()};
  s.outConn = IoConfigConnectorMap{&s.connectors[2], 0, static_cast<RTS_UI32>(s.outMaps.size()), 0, s.outMaps.data()};
  s.tasks[0] = IoConfigTaskMap{0, 1, 1, &s.inConn};
  s.tasks[1] = IoConfigTaskMap{0, 2, 1, &s.outConn};
  RTS_RESULT r = ERR_FAILED;
  auto* base = static_cast<PlcIoDrvBase*>(CMCreateInstance(plc::cmp::datalayer::CMPID_PLC_IODRV_NODES, &r));
  s.itf = static_cast<PlcIoDrvItf*>(base->QueryInterface(base, PLC_ITFID_IODRV, &r));
  s.handle = base;
  IoDrvDataLayer::instance()->resetIoConfig();
  s.ok = s.itf != nullptr && s.itf->IoDrvUpdateConfiguration(s.handle, s.connectors.data(), 3) == ERR_OK &&
         s.itf->IoDrvUpdateMapping(s.handle, s.tasks, 2) == ERR_OK;
  // Each step runs only if the ones before it succeeded. After a refused configuration both users
  // stay null, which is why the closing code tests them first.
  s.ok = s.ok && g_system->factory()->openMemory(s.inUser, prefix + "/in") == dl::DL_OK &&
         g_system->factory()->openMemory(s.outUser, prefix + "/out") == dl::DL_OK && s.inUser && s.outUser;
  // The wait spans about 30 scan periods of the 10 ms that main sets.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  // One exchange before either side is timed: the output memory has a valid
  // map only once the driver has written it.
  s.ok = s.ok && s.itf->IoDrvReadInputs(s.handle, &s.inConn, 1) == ERR_OK &&
         s.itf->IoDrvWriteOutputs(s.handle, &s.outConn, 1) == ERR_OK;
  return &s;
}

void BM_DriverReadAndWrite(benchmark::State& state) {
  Setup* s = configure(static_cast<int>(state.range(0)));
  if (!s->ok) {
    state.SkipWithError("configuration refused");
    return;
  }
  for (auto _ : state) {
    // A refused copy returns early: not the exchange described.
    if (s->itf->IoDrvReadInputs(s->handle, &s->inConn, 1) != ERR_OK ||
        s->itf->IoDrvWriteOutputs(s->handle, &s->outConn, 1) != ERR_OK) {
      // Leaving a range-based benchmark loop after SkipWithError needs an explicit break. The run
      // is then reported with an error, and Collect files its name under failed.
      state.SkipWithError("read or write refused");
      break;
    }
    benchmark::DoNotOptimize(s->image.data());
  }
}
// The arguments become part of the run names, such as BM_DriverReadAndWrite/64, which main uses as
// keys. Both sizes run here before the memcpy benchmark starts, so a full run configures four
// times: 64, 1024, 64, 1024.
BENCHMARK(BM_DriverReadAndWrite)->Arg(64)->Arg(1024);

// The same bytes with one memcpy per memory between its begin and end of
// access, through the data layer's users of the two memories.
void BM_MemcpyWithAccess(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  Setup* s = configure(n);
  dl::Variant mapIn, mapOut;
  if (!s->ok || s->inUser->getMemoryMap(mapIn) != dl::DL_OK || s->outUser->getMemoryMap(mapOut) != dl::DL_OK ||
      mapIn.getData() == nullptr || mapOut.getData() == nullptr) {
    state.SkipWithError("memories not open");
    return;
  }
  // The revisions are read once before the loop, so fetching the maps is not timed. Each
  // beginAccess passes the revision of its own memory.
  const uint32_t revIn = flatbuffers::GetRoot<dl::MemoryMap>(mapIn.getData())->revision();
  const uint32_t revOut = flatbuffers::GetRoot<dl::MemoryMap>(mapOut.getData())->revision();
  // Laid out like the driver's image: the first n bytes receive the inputs, the second n are the
  // source for the outputs.
  std::vector<uint8_t> local(2 * static_cast<size_t>(n));
  for (auto _ : state) {
    uint8_t* data = nullptr;
    bool good = s->inUser->beginAccess(data, revIn) == dl::DL_OK && data != nullptr;
    if (good) std::memcpy(local.data(), data, static_cast<size_t>(n));
    // endAccess stands on the left of && so that it runs even when beginAccess failed. The output
    // side below does the same.
    good = s->inUser->endAccess() == dl::DL_OK && good;
    const bool writable = s->outUser->beginAccess(data, revOut) == dl::DL_OK && data != nullptr;
    if (writable) std::memcpy(data, local.data() + n, static_cast<size_t>(n));
    good = s->outUser->endAccess() == dl::DL_OK && writable && good;
    benchmark::DoNotOptimize(local.data());
    if (!good) {
      state.SkipWithError("access refused");
      break;
    }
  }
}
BENCHMARK(BM_MemcpyWithAccess)->Arg(64)->Arg(1024);

// Prints as the console reporter does and also keeps each run's time per iteration, in nanoseconds
// unless a benchmark sets another unit. A name reported twice keeps its last time.
class Collect : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs) {
      if (r.error_occurred)
        failed.insert(r.benchmark_name());
      else
        ns[r.benchmark_name()] = r.GetAdjustedRealTime();
    }
    ConsoleReporter::ReportRuns(runs);
  }
  std::map<std::string, double> ns;
  std::set<std::string> failed;
};

}  // namespace

int main(int argc, char** argv) {
  // mkdtemp replaces the X characters in place, so the template has to be a writable array.
  char tmpl[] = "/tmp/plc_iodrv_bench_XXXXXX";
  if (mkdtemp(tmpl) == nullptr) return 1;
  g_base = tmpl;
  dl::DatalayerSystemOptions options;
  options.startPauseMs = 0;
  options.brokerStartDelayMs = 20;
  options.tcpPortFrontend = 0;
  options.tcpPortBackend = 0;
  // The order matters from here on: folders before the data layer, step mode before the runtime
  // starts, and the component before the factory and scan period are set. Configure relies on all
  // of it when the first benchmark runs.
  testing_support::setPersistenceFolder(g_base + "/dl", g_base + "/shared");
  g_system = std::make_unique<dl::DatalayerSystem>(g_base + "/dl", options);
  g_system->start(true);
  plcrt::Sim::setMode(plcrt::Mode::Step);
  std::ofstream(g_base + "/plc.cfg") << "";
  if (plcrt::Sim::start(g_base + "/plc.cfg") != ERR_OK) return 1;
  RTS_RESULT r = ERR_FAILED;
  RTS_HANDLE component = CMLoadComponent3("plc_iodrv_nodes", testing_support::buildPath(PLC_IODRV_LIBRARY), 0, &r);
  if (r != ERR_OK || CMInitComponent(component) != ERR_OK) return 1;
  IoDrvDataLayer::instance()->setDataLayerFactory(g_system->factory());
  plc::cmp::datalayer::IoDrvDataLayerProbe{*IoDrvDataLayer::instance()}.setScanPeriodMs(10);

  benchmark::Initialize(&argc, argv);
  Collect reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  for (int n : {64, 1024}) {
    for (const char* name : {"BM_DriverReadAndWrite/", "BM_MemcpyWithAccess/"})
      if (reporter.failed.count(name + std::to_string(n)) != 0)
        std::printf("GOAL MISSED: %d channels not measured, %s%d failed\n", n, name, n);
    // For a run that failed or was filtered out, operator[] inserts 0. The test below then skips
    // the ratio, which also avoids dividing by zero.
    const double driver = reporter.ns["BM_DriverReadAndWrite/" + std::to_string(n)];
    const double base = reporter.ns["BM_MemcpyWithAccess/" + std::to_string(n)];
    if (driver > 0 && base > 0) {
      std::printf("%d channels: driver %.0f ns, memcpy with access %.0f ns, ratio %.2f\n", n, driver, base,
                  driver / base);
      // Exactly 3.0 still meets the goal: 900 ns against 300 ns passes, 930 ns gives 3.10 and is
      // printed. A miss does not change the exit code.
      if (driver / base > 3.0) std::printf("GOAL MISSED: %d channels above 3x\n", n);
    }
  }
  // Memories are closed while the factory still exists. The driver then drops its configuration
  // and factory before the runtime and the data layer go down, and the folder is removed last.
  for (auto& [n, s] : g_setups) {
    if (s->inUser) g_system->factory()->closeMemory(s->inUser);
    if (s->outUser) g_system->factory()->closeMemory(s->outUser);
  }
  IoDrvDataLayer::instance()->resetIoConfig();
  IoDrvDataLayer::instance()->setDataLayerFactory(nullptr);
  PlcExitAsync();
  g_system->stop(false);
  g_system.reset();
  std::error_code ec;
  std::filesystem::remove_all(g_base, ec);
  benchmark::Shutdown();
  return 0;
}
