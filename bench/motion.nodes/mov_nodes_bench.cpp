// A read through the broker of a motion node that resolves one of 64 axes
// from its address and answers a uint32, next to a plain node answering a
// uint32 in the same run (goal: at most 1.2 times), with the slowest single
// read; and the whole-configuration save of 64 axes and 8 kinematics next
// to the same persistence calls made directly in a loop (goal: at most 1.3
// times). The summary prints both times, the ratios and missed goals.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <string>

#include "comm/datalayer/iprovider.h"
#include "comm/datalayer/node_base.h"
#include "nodes_support.h"

namespace {

using namespace nodes_test;

// Also the number of addresses the read benchmark cycles through and of configurations the direct
// save loop writes. The benchmark names and the summary text spell out 64 and 8 and don't follow a
// change here.
constexpr int kAxes = 64;
constexpr int kKinematics = 8;

class AxisNumberNode : public pn::NodeBase {
 public:
  using NodeBase::NodeBase;
  void onRead(const std::string& address, const Variant*, const ResponseCallback& callback) override {
    cfg::IAxsCfg* axsCfg = nullptr;
    // Both the result and the pointer are checked before use, so an address that names no known
    // axis is answered with DL_INVALID_ADDRESS instead of being dereferenced.
    if (static_cast<int32_t>(getObjectCfg(address, axsCfg)) < 0 || axsCfg == nullptr) {
      callback(dl::DL_INVALID_ADDRESS, nullptr);
      return;
    }
    Variant value;
    // Sent as uint32, the same type the plain node answers, so the two reads differ in the work of
    // the node and not in the payload.
    value.setValue(static_cast<std::uint32_t>(axsCfg->getAxisType()));
    callback(dl::DL_OK, &value);
  }
};

class PlainNode : public dl::ProviderNodeBase {
 public:
  using ProviderNodeBase::ProviderNodeBase;
  void onRead(const std::string&, const dl::Variant*, const ResponseCallback& callback) override {
    dl::Variant value;
    // The number itself doesn't matter: the benchmarks look only at the result code of a read.
    value.setValue(static_cast<std::uint32_t>(7));
    callback(dl::DL_OK, &value);
  }
};

// One kernel with its objects, data layer and provider for the whole run.
struct World {
  TempDir dir;
  std::unique_ptr<dl::DatalayerSystem> system;
  std::unique_ptr<Kernel> kernel;
  FixtureState state;
  std::unique_ptr<TestProviderMgr> provider;
  // Made with pointers into the kernel, so it must be released before the kernel is.
  std::unique_ptr<cfg::BackupRestoreMgr> backup;
  dl::IProvider* plainProvider = nullptr;
  std::unique_ptr<PlainNode> plain;
  dl::IClient* client = nullptr;
  PersistenceHelperItf* pst = nullptr;
  std::string root;
  void* cmdTable[4] = {this, nullptr, nullptr, nullptr};
  bool ready = false;

  World() {
    system = std::make_unique<dl::DatalayerSystem>(dir.path(), quickOptions(dir.path()));
    system->start(true);
    // A C-style table of functions that take its own handle as first argument. The same table goes
    // to the backup manager and to the direct save loop, so both sides of the comparison save
    // through the same persistence.
    pst = system->persistenceHelper()->getCInterface();
    pst->PST_getRootPath(pst->handle, &root);
    copySchemas(dir.path() + "/bundle");
    kernel = std::make_unique<Kernel>();
    if (!kernel->start()) return;
    for (int i = 0; i < kAxes; ++i) {
      if (kernel->motionSys.createAxis(("A" + std::to_string(i)).c_str()) != 0x100000u) return;
    }
    for (int i = 0; i < kKinematics; ++i) {
      if (kernel->motionSys.createKinematic(("K" + std::to_string(i)).c_str()) != 0x100000u) return;
    }
    injectKernel(*kernel, system->factory(), cmdTable);
    provider = std::make_unique<TestProviderMgr>(&state);
    // The wildcard lets a single node serve all 64 axes, and the node has to find out from the
    // address which one is meant. That lookup is what the read benchmark measures.
    provider->extras.push_back([](pn::IProviderMgr* m) { m->addNode("motion/axs/*/number", new AxisNumberNode(m)); });
    provider->init(dir.path() + "/bundle");
    setWaitTiming(*provider, 10000, 10);
    if (!provider->run()) return;
    // The factory's return type is not the concrete class, hence the cast. The backup manager gets
    // a client of its own, separate from the one the benchmarks read with.
    backup.reset(static_cast<cfg::BackupRestoreMgr*>(pn::ProviderFactory::createBackupRestoreMgr(
        &kernel->motionSys, kernel->system.getObjectManager(),
        system->factory()->createClient("inproc:///tmp/datalayer/frontend"), pst)));
    backup->setDiagnosisObject(kernel->system.getDiagnosis());
    plainProvider = system->factory()->createProvider("inproc:///tmp/datalayer/backend");
    plain = std::make_unique<PlainNode>(plainProvider, "bench/plain");
    plainProvider->start();
    client = system->factory()->createClient("inproc:///tmp/datalayer/frontend");
    dl::Variant v;
    // Waits until the plain node can be reached: up to 400 tries with 5 ms between them, so about
    // two seconds of sleeping at most.
    for (int i = 0; i < 400 && static_cast<int32_t>(client->readSync("bench/plain", &v, "")) < 0; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // Reads both nodes once more, so a wait that ran out is noticed here. The benchmarks then
    // report a failed set-up instead of timing errors.
    ready = static_cast<int32_t>(client->readSync("bench/plain", &v, "")) >= 0 && static_cast<int32_t>(client->readSync("motion/axs/A0/number", &v, "")) >= 0;
  }
  // Also runs after an early return from the constructor, when the later pointers are still null.
  // The backup manager and the provider manager go before the kernel, because they refer to its
  // objects.
  ~World() {
    delete client;
    plain.reset();
    if (plainProvider != nullptr) {
      plainProvider->stop();
      delete plainProvider;
    }
    if (provider) provider->stop();
    backup.reset();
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

// Longest single reads in microseconds, handed from the benchmark loops to the summary. They are
// never reset, so they also cover the short trial runs in which the library looks for a suitable
// iteration count.
double g_slowestNodeRead = 0.0;
double g_slowestPlainRead = 0.0;

void BM_NodeBaseReadOfOneOf64Axes(benchmark::State& state) {
  World& w = world();
  if (!w.ready) {
    state.SkipWithError("set-up failed");
    return;
  }
  std::vector<std::string> addresses;
  // The addresses are put together ahead of the loop, so that building strings doesn't count as
  // time of the node.
  for (int i = 0; i < kAxes; ++i) addresses.push_back("motion/axs/A" + std::to_string(i) + "/number");
  std::size_t i = 0;
  dl::Variant value;
  for (auto _ : state) {
    // The clock is read twice per iteration for the slowest read. The baseline loop does the same,
    // so this cost is on both sides of the ratio.
    const auto start = std::chrono::steady_clock::now();
    // The index keeps counting and is reduced only for the access: read 64 is for A0 again, read
    // 65 for A1.
    if (static_cast<int32_t>(w.client->readSync(addresses[i++ % addresses.size()], &value, "")) < 0) {
      state.SkipWithError("read failed");
      break;
    }
    const double us = std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count();
    g_slowestNodeRead = std::max(g_slowestNodeRead, us);
  }
}
BENCHMARK(BM_NodeBaseReadOfOneOf64Axes)->UseRealTime();

void BM_PlainNodeReadBaseline(benchmark::State& state) {
  World& w = world();
  if (!w.ready) {
    state.SkipWithError("set-up failed");
    return;
  }
  dl::Variant value;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    if (static_cast<int32_t>(w.client->readSync("bench/plain", &value, "")) < 0) {
      state.SkipWithError("read failed");
      break;
    }
    const double us = std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count();
    g_slowestPlainRead = std::max(g_slowestPlainRead, us);
  }
}
BENCHMARK(BM_PlainNodeReadBaseline)->UseRealTime();

void BM_SaveMotionCfg64Axes8Kinematics(benchmark::State& state) {
  World& w = world();
  if (!w.ready) {
    state.SkipWithError("set-up failed");
    return;
  }
  for (auto _ : state) {
    if (w.backup->saveMotionCfg("bench-manager/") != cfg::BR_OK) state.SkipWithError("save failed");
  }
}
// A fixed count runs the save exactly five times without trial runs, and it adds /iterations:5 to
// the reported name. The summary looks the benchmark up by that full name, so both have to change
// together.
BENCHMARK(BM_SaveMotionCfg64Axes8Kinematics)->UseRealTime()->Iterations(5)->Unit(benchmark::kMillisecond);

void BM_DirectPersistenceCallsBaseline(benchmark::State& state) {
  World& w = world();
  if (!w.ready) {
    state.SkipWithError("set-up failed");
    return;
  }
  // The list of saves is built once outside the timed loop and holds 64 + 8 + 2 = 74 entries: one
  // per axis and kinematics, plus the two system-wide ones. The baseline thus times the bare
  // persistence calls.
  std::vector<std::pair<std::string, std::string>> saves;
  for (int i = 0; i < kAxes; ++i) {
    const std::string name = "A" + std::to_string(i);
    // For the first axis this pairs motion/axs/A0/cfg with bench-direct/Axis/A0.json. The separate
    // directory keeps these files apart from those saved under bench-manager/.
    saves.emplace_back("motion/axs/" + name + "/cfg", "bench-direct/Axis/" + name + ".json");
  }
  for (int i = 0; i < kKinematics; ++i) {
    const std::string name = "K" + std::to_string(i);
    saves.emplace_back("motion/kin/" + name + "/cfg", "bench-direct/Kinematics/" + name + ".json");
  }
  saves.emplace_back("motion/cfg", "bench-direct/system.json");
  saves.emplace_back("motion/state/components", "bench-direct/components_infos.json");
  for (auto _ : state) {
    for (const auto& [node, path] : saves) {
      // The call takes pointers to the strings, which live in the list for the whole loop. Its
      // result is wrapped in a DlResult first, so that an error turns negative in the cast like
      // everywhere else.
      if (static_cast<int32_t>(dl::DlResult(w.pst->PST_saveDataaddress(w.pst->handle, &node, &path))) < 0) {
        state.SkipWithError("save failed");
      }
    }
  }
}
BENCHMARK(BM_DirectPersistenceCallsBaseline)->UseRealTime()->Iterations(5)->Unit(benchmark::kMillisecond);

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.run_type == Run::RT_Iteration && !run.error_occurred) {
        // The saves are reported in milliseconds and the reads in nanoseconds. Everything is
        // stored in nanoseconds, so 3 ms become 3000000 and compare() can print one unit.
        m_times[run.benchmark_name()] = run.GetAdjustedRealTime() * (run.time_unit == benchmark::kMillisecond ? 1e6 : 1.0);
      }
    }
    ConsoleReporter::ReportRuns(runs);
  }
  void summary() const {
    std::printf("\n");
    // The names must be written as the library reports them, with the suffix for real time, since
    // t() looks them up unchanged. A name that doesn't match would read as not measured.
    compare("read of a node resolving its axis", "BM_NodeBaseReadOfOneOf64Axes/real_time",
            "BM_PlainNodeReadBaseline/real_time", 1.2);
    // Only runs without a failed read count.
    if (t("BM_NodeBaseReadOfOneOf64Axes/real_time") > 0.0 && t("BM_PlainNodeReadBaseline/real_time") > 0.0) {
      std::printf("  slowest single read: node %.1f us, plain %.1f us\n", g_slowestNodeRead, g_slowestPlainRead);
    } else {
      std::printf("  slowest single read: not measured\n");
    }
    compare("saveMotionCfg, 64 axes and 8 kinematics", "BM_SaveMotionCfg64Axes8Kinematics/iterations:5/real_time",
            "BM_DirectPersistenceCallsBaseline/iterations:5/real_time", 1.3);
  }

 private:
  double t(const std::string& name) const {
    // A benchmark that failed or was filtered out has no entry. The 0 returned then can't be
    // mistaken for a time, and it keeps compare() from dividing by it.
    const auto it = m_times.find(name);
    return it != m_times.end() ? it->second : 0.0;
  }
  void compare(const char* what, const std::string& measured, const std::string& baseline, double goal) const {
    const double a = t(measured);
    const double b = t(baseline);
    if (a <= 0.0 || b <= 0.0) {
      std::printf("  %-42s not measured\n", what);
      return;
    }
    // For example, a read of 66000 ns against 60000 ns gives 1.10 and meets the goal of 1.2, while
    // 75000 ns gives 1.25 and is marked as missed.
    const double ratio = a / b;
    std::printf("  %-42s %12.1f ns  baseline %12.1f ns  ratio %5.2f  goal <= %.1f%s\n", what, a, b, ratio, goal,
                ratio <= goal ? "" : "  GOAL MISSED");
  }
  std::map<std::string, double> m_times;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  // Has to run after the benchmarks, which fill both the reporter's times and the slowest reads.
  // The outcome of the goals is printed but doesn't affect the exit code.
  reporter.summary();
  benchmark::Shutdown();
  return 0;
}
