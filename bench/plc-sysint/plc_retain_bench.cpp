// SysOdRetainMemorySave of a 1 MiB retain area next to writing the same
// bytes with plain system calls (open, write, fsync, close, rename) into the
// same folder. Goal: the save within 1.2x of the plain form.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "comm/datalayer/datalayer_system.h"
#include "plc/system/framework_event_handler.h"
#include "plc/system/plc_system.h"
#include "plc/system/sys_od_retain_mgr.h"
#include "plcrt/sim.h"
#include "retain_chunks_fixture.h"

namespace {

// Used for the configured size, for the check in Environment and for the plain image, so both
// forms write the same number of bytes.
constexpr uint32_t AREA_SIZE = 1024 * 1024;

// Everything a retain save needs, set up in one go. The constructor leaves early at the first
// failure, with ready still false, and the destructor copes with whatever part was built.
struct Environment {
  std::string folder;
  std::unique_ptr<comm::datalayer::DatalayerSystem> system;
  std::unique_ptr<plc::system::test::RetainChunks> chunks;
  comm::datalayer::IProvider* provider = nullptr;
  std::unique_ptr<plc::system::PlcSystem> plc;
  bool ready = false;

  Environment() {
    char pattern[] = "/tmp/plc-retain-bench-XXXXXX";
    if (mkdtemp(pattern) == nullptr) return;
    folder = pattern;
    std::filesystem::create_directories(folder + "/misc");
    // The stream is a temporary and closes with this statement, so the configuration is complete
    // on disk before execute reads it.
    std::ofstream(folder + "/misc/plc.cfg") << "[sys_od_retain_mgr]\nPLC.NVRAM.Size=" << AREA_SIZE << "\n";
    comm::datalayer::DatalayerSystemOptions options;
    options.startPauseMs = 0;
    options.brokerStartDelayMs = 20;
    options.tcpPortFrontend = 0;
    options.tcpPortBackend = 0;
    system = std::make_unique<comm::datalayer::DatalayerSystem>(folder + "/dl", options);
    system->start(true);
    // Plays two parts: the node behind the retain path of the provider, and the factory handed to
    // the retain manager. It must therefore outlive the use of both.
    chunks = std::make_unique<plc::system::test::RetainChunks>(system->factory());
    provider = system->factory()->createProvider("ipc://");
    if (provider == nullptr ||
        provider->registerNode("datalayer/retain/chunks/plc/admin/retain", chunks.get()) != comm::datalayer::DL_OK ||
        provider->start() != comm::datalayer::DL_OK)
      return;
    // The retain manager gets its factory and provider, and the started event is raised by hand,
    // before execute runs the PLC.
    auto* retain = plc::system::PlcRetainMemoryManager::getInstance();
    retain->setDataLayerFactory(chunks.get());
    retain->setDataLayerProvider(provider);
    plcrt::Sim::setMode(plcrt::Mode::Step);
    plc = std::make_unique<plc::system::PlcSystem>();
    plc::system::FrameworkEventHandler().createDlFrameworkEventCallback()(comm::datalayer::framework::FRAMEWORK_EVENT_STARTED, 1);
    if (plc->execute(folder + "/misc/plc.cfg") != plc::system::PLC_S_OK) return;
    EVTPARAM_RetainSRAM area{};
    EventParam param{EVT_RetainGetSRAM, PLC_CMPID_RETAIN, 1, 1, &area};
    // Set only at the very end: the area must have been handed out, and in the configured size.
    // Otherwise the save would be compared over a different amount of data.
    ready = retain->eventRetainGetSRAM(&param) == ERR_OK && area.ulSize == AREA_SIZE;
  }
  // The PLC stops first, while its provider still works. Then the retain manager drops its
  // pointers, and only after that are the provider and the system taken away. The provider is a
  // raw pointer owned here; deleting null is harmless.
  ~Environment() {
    if (plc) plc->shutdown();
    auto* retain = plc::system::PlcRetainMemoryManager::getInstance();
    retain->setDataLayerProvider(nullptr);
    retain->setDataLayerFactory(nullptr);
    if (provider != nullptr) provider->stop();
    delete provider;
    if (system) system->stop(false);
    std::error_code ignored;
    if (!folder.empty()) std::filesystem::remove_all(folder, ignored);
  }
};

// Built at the first call, which both benchmarks make before their timed loop, and destroyed at
// program exit, after main has printed the ratio.
Environment& environment() {
  static Environment env;
  return env;
}

void BM_PlainWriteSyncRename(benchmark::State& state) {
  Environment& env = environment();
  std::vector<uint8_t> image(AREA_SIZE, 0x5A);
  const std::string target = env.folder + "/misc/plain.ret";
  const std::string temporary = target + ".tmp";
  for (auto _ : state) {
    // The rename takes the temporary name away, so each iteration creates the file again; O_TRUNC
    // clears one left over from a broken run.
    const int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // A short write counts as a failure. The fsync comes before the rename, so the target name
    // doesn't come to stand for data that are not yet written out.
    if (fd < 0 || write(fd, image.data(), image.size()) != static_cast<ssize_t>(image.size()) || fsync(fd) != 0) {
      state.SkipWithError("plain write failed");
      if (fd >= 0) close(fd);
      break;
    }
    close(fd);
    // Both names lie in the same folder, as rename can't cross file systems. From the second
    // iteration on it replaces the previous target in one step.
    if (rename(temporary.c_str(), target.c_str()) != 0) {
      state.SkipWithError("plain rename failed");
      break;
    }
  }
}
// The unit also scales the figure the reporter stores, which main prints as us; both benchmarks
// must use the same one.
BENCHMARK(BM_PlainWriteSyncRename)->Unit(benchmark::kMicrosecond);

void BM_RetainMemorySave(benchmark::State& state) {
  // Without an attached area the call would not be the save described, so the run is reported as
  // failed and gets no time.
  if (!environment().ready) {
    state.SkipWithError("no retain area attached");
    return;
  }
  for (auto _ : state)
    if (SysOdRetainMemorySave() != ERR_OK) {
      state.SkipWithError("save failed");
      break;
    }
}
BENCHMARK(BM_RetainMemorySave)->Unit(benchmark::kMicrosecond);

// Prints as the console reporter does and keeps the times by name for main. A later run of the
// same name replaces the earlier one.
class Reporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (auto& run : runs) {
      if (!run.error_occurred)
        times[run.benchmark_name()] = run.GetAdjustedRealTime();
      else
        failed = true;
    }
    ConsoleReporter::ReportRuns(runs);
  }
  std::map<std::string, double> times;
  bool failed = false;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  Reporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  if (reporter.failed) std::printf("\ngoal missed: a run failed, no ratio (see its error)\n");
  // Either time may be absent, after an error or when a filter on the command line left a
  // benchmark out. Asking count first keeps operator[] from inserting a zero to divide by.
  if (reporter.times.count("BM_RetainMemorySave") && reporter.times.count("BM_PlainWriteSyncRename")) {
    const double save = reporter.times["BM_RetainMemorySave"], plain = reporter.times["BM_PlainWriteSyncRename"];
    // For example, 2600 us over 2000 us gives 1.30 and misses the goal; 2200 us gives 1.10 and
    // meets it.
    const double ratio = save / plain;
    std::printf("\nretain save of 1 MiB %.1f us, plain write+fsync+rename %.1f us, ratio %.2f\n", save, plain, ratio);
    if (ratio > 1.2) std::printf("goal missed: the save within 1.2x of the plain form (ratio %.2f)\n", ratio);
  }
  return 0;
}
