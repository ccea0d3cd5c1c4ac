// Time from SIGTERM to the host's exit, with the platform bundles, the axis
// profile, the motion kernel, the sync extension and the oscilloscope
// started. Each iteration starts a host of its own below a fresh folder.

#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "testing/free_port.h"
#include "testing/host_child.h"
#include "testing/build_path.h"

namespace {

void BM_HostStopOnSigterm(benchmark::State& state) {
  unsetenv("SNAP_DATA");
  const std::vector<std::string> bundles = {testing_support::buildPath(DLSERVICE_BUNDLE), testing_support::buildPath(LOGSVC_BUNDLE), testing_support::buildPath(SCHED_BUNDLE),  testing_support::buildPath(SYSHANDLER_BUNDLE),
                                            testing_support::buildPath(AXPROF_BUNDLE),    testing_support::buildPath(KERNEL_BUNDLE), testing_support::buildPath(SYNC_BUNDLE),   testing_support::buildPath(OSCI_BUNDLE)};
  for (auto _ : state) {
    state.PauseTiming();
    char pattern[] = "/tmp/host_stop_bench_XXXXXX";
    const char* made = mkdtemp(pattern);
    if (made == nullptr) {
      state.SkipWithError("no temporary folder");
      break;
    }
    const std::string dir = made;
    std::string list;
    for (const std::string& b : bundles) list += (list.empty() ? "\"" : ", \"") + b + "\"";
    std::ofstream(dir + "/host.json") << R"({"properties": {}, "bundles": [)" << list << "]}";
    testing_support::HostChild host;
    const bool started = host.start(testing_support::buildPath(HOST_PROGRAM), {"--config", dir + "/host.json", "--base-dir", dir, "--frontend-port",
                                                   std::to_string(testing_support::freeTcpPort()), "--backend-port",
                                                   std::to_string(testing_support::freeTcpPort()), "--no-token-check"}) &&
                         host.readUntil("ready", 60000);
    if (!started) {
      state.SkipWithError("the host did not get ready");
      std::filesystem::remove_all(dir);
      break;
    }
    state.ResumeTiming();
    const auto begin = std::chrono::steady_clock::now();
    const int code = host.finish(true, 30000);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    state.SetIterationTime(seconds);
    state.PauseTiming();
    if (code != 0) state.SkipWithError("the host did not stop cleanly");
    std::filesystem::remove_all(dir);
    state.ResumeTiming();
  }
}
BENCHMARK(BM_HostStopOnSigterm)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
