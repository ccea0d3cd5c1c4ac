// A create on motion/axs/X<i>/cmd/pos-abs through a client and the broker
// up to the answer, over 64 axes, next to a trivial provider node that
// answers a create of the same request with an id (the data-layer round
// trip alone) and next to calling the command table's axsPosCmdEx directly
// for the same axes, all in the same run. The summary prints min and median
// of each, the ratio, the node's share of the round trip and whether the
// goal (the node adds under 10 % to the round trip) is met.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "axsCmdPosData_generated.h"
#include "comm/datalayer/iprovider.h"
#include "comm/datalayer/node_base.h"
#include "motion/core/bundle_if/motion_cmd.h"
#include "nodes_support.h"

namespace {

using namespace nodes_test;
namespace bi = motion::core::bundle_if;
namespace fbt = motion::core::fbtypes;

// The World constructor names the axes X1 to X64, and the benchmarks walk them in turn, so a run
// touches every axis rather than one that stays hot.
constexpr int AXES = 64;

// The kernel's command object with the position command answered at once:
// what is measured is the road to it, not the command.
class CountingCmd : public bi::MotionCmdKinOpt {
 public:
  MotionResult axsPosCmdEx(const bi::CmdSourceInfo&, const char*, bi::AxsCmdType, double,
                           const motion::core::cmd::DynamicLimitsT&, bi::CmdPosAbsDir, bool,
                           std::uint64_t& id) const override {
    // fetch_add returns the old value, so the first id is 1. After three calls the ids 1, 2 and 3
    // are out and m_next holds 4. Relaxed order is enough, because no other data is published
    // through the counter.
    id = m_next.fetch_add(1, std::memory_order_relaxed);
    return 0x100000;
  }
  // Derived from the next id: m_next starts at 1, so taking 1 off gives the number of commands
  // answered so far.
  std::uint64_t calls() const { return m_next.load(std::memory_order_relaxed) - 1; }

 private:
  // Mutable because the overridden command method is const and still has to hand out a new id per
  // call.
  mutable std::atomic<std::uint64_t> m_next{1};
};

// bench/cmd/<i>: answers a create with an id, as a command node would.
class TrivialCmdNode : public dl::ProviderNodeBase {
 public:
  TrivialCmdNode(dl::IProvider* provider, const std::string& address) : ProviderNodeBase(provider, address) {}
  void onCreate(const std::string&, const dl::Variant*, const ResponseCallback& callback) override {
    dl::Variant answer;
    answer.setValue(static_cast<std::uint64_t>(++m_id));
    callback(dl::DL_OK, &answer);
  }

 private:
  std::uint64_t m_id = 0;
};

dl::Variant posRequest() {
  flatbuffers::FlatBufferBuilder fbb;
  // The nested limits table has to be complete before the table that refers to it is begun, as
  // FlatBuffers does not allow building one table inside another.
  const auto l = fbt::CreateDynamicLimits(fbb, 10.0, 20.0, 20.0, 0.0, 0.0);
  fbb.Finish(fbt::CreateAxsCmdPosData(fbb, 100.0, true, l));
  dl::Variant v;
  v.setFlatbuffers(fbb.GetBufferPointer(), fbb.GetSize());
  return v;
}

// Everything the three benchmarks share, built once. An early return in the constructor leaves
// ready false and the later pointers null. The benchmarks check ready before they use the client,
// and the destructor copes with the half-built state.
struct World {
  TempDir dir;
  std::unique_ptr<dl::DatalayerSystem> system;
  std::unique_ptr<Kernel> kernel;
  CountingCmd cmd;
  FixtureState state;
  std::unique_ptr<TestProviderMgr> provider;
  dl::IProvider* plainProvider = nullptr;
  std::unique_ptr<TrivialCmdNode> plain;
  dl::IClient* client = nullptr;
  // The cast to the base comes first because void* forgets the type: whoever reads the slot gets
  // the address of the MotionCmdBase part, not of the whole CountingCmd.
  void* cmdTable[4] = {static_cast<bi::MotionCmdBase*>(&cmd), nullptr, nullptr, nullptr};
  std::vector<std::string> nodeAddresses;
  std::vector<std::string> plainAddresses;
  std::vector<std::string> names;
  dl::Variant request = posRequest();
  bool ready = false;

  World() {
    system = std::make_unique<dl::DatalayerSystem>(dir.path(), quickOptions(dir.path()));
    system->start(true);
    const std::string bundle = dir.path() + "/bundle";
    copySchemas(bundle);
    copyModuleSchemas(bundle);
    kernel = std::make_unique<Kernel>();
    if (!kernel->start()) return;
    for (int i = 1; i <= AXES; ++i) {
      const std::string name = "X" + std::to_string(i);
      if (kernel->motionSys.createAxis(name.c_str()) != 0x100000u) return;
      names.push_back(name);
      nodeAddresses.push_back("motion/axs/" + name + "/cmd/pos-abs");
      plainAddresses.push_back("bench/cmd/" + name);
    }
    injectKernel(*kernel, system->factory(), cmdTable);
    provider = std::make_unique<TestProviderMgr>(&state);
    provider->init(bundle);
    setWaitTiming(*provider, 10000, 10);
    if (!provider->run()) return;
    plainProvider = system->factory()->createProvider("inproc:///tmp/datalayer/backend");
    // One node with a wildcard answers all 64 plain addresses, so the baseline cycles through as
    // many addresses as the measured node does.
    plain = std::make_unique<TrivialCmdNode>(plainProvider, "bench/cmd/*");
    plainProvider->start();
    client = system->factory()->createClient("inproc:///tmp/datalayer/frontend");
    // The nodes may not be reachable at once after the start, so the first create is retried up to
    // 400 times with 5 ms between tries, about two seconds of waiting. Each try sends a fresh
    // copy, since createSync gets a pointer it can write through.
    for (int i = 0; i < 400; ++i) {
      dl::Variant v = request;
      if (static_cast<int32_t>(client->createSync(nodeAddresses.front(), &v, "")) >= 0) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    dl::Variant a = request;
    dl::Variant b = request;
    // Only the first address of each kind is tried here. A failure at any other axis shows up
    // later, as a failed create in the benchmark loop.
    ready = static_cast<int32_t>(client->createSync(nodeAddresses.front(), &a, "")) >= 0 &&
            static_cast<int32_t>(client->createSync(plainAddresses.front(), &b, "")) >= 0;
  }
  // Tears down against the direction of use: the client first, then the plain node before the
  // provider it was registered with, then the provider manager, and the kernel only when no node
  // can reach it any more. The system was made first and is stopped last.
  ~World() {
    delete client;
    plain.reset();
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

// Built on the first call and destroyed after main returns. The benchmarks call it ahead of their
// timed loops, so the set-up is not part of the measured time.
World& world() {
  static World w;
  return w;
}

// reachesCommand: every create must have called the kernel's command.
void createLoop(benchmark::State& state, const std::vector<std::string>& addresses, bool reachesCommand) {
  World& w = world();
  if (!w.ready) {
    state.SkipWithError("set-up failed");
    return;
  }
  // The counter also holds the creates of the set-up, of earlier runs and of the direct benchmark,
  // so only the growth during this run says anything.
  const std::uint64_t before = w.cmd.calls();
  std::size_t i = 0;
  for (auto _ : state) {
    dl::Variant value = w.request;
    if (static_cast<int32_t>(w.client->createSync(addresses[i], &value, "")) < 0) state.SkipWithError("create failed");
    // Wraps around at the end of the list: with 64 addresses, index 63 is followed by 0.
    i = (i + 1) % addresses.size();
  }
  // With 1000 iterations and a count of 5 before the loop, the counter must have reached at least
  // 1005. This catches a node that answers without passing the command on. The trivial node never
  // touches the counter, so its benchmark passes false.
  if (reachesCommand && w.cmd.calls() - before < static_cast<std::uint64_t>(state.iterations())) {
    state.SkipWithError("a create did not reach the command");
  }
}

void BM_PosAbsCreateThroughNode(benchmark::State& state) { createLoop(state, world().nodeAddresses, true); }
// Real time is used because the calling thread waits for the answer during a round trip, which CPU
// time would not show. The five repetitions are the samples for the minimum and median.
BENCHMARK(BM_PosAbsCreateThroughNode)->UseRealTime()->Repetitions(5);
void BM_TrivialCreateBaseline(benchmark::State& state) { createLoop(state, world().plainAddresses, false); }
BENCHMARK(BM_TrivialCreateBaseline)->UseRealTime()->Repetitions(5);
void BM_DirectAxsPosCmdEx(benchmark::State& state) {
  World& w = world();
  if (!w.ready) {
    state.SkipWithError("set-up failed");
    return;
  }
  bi::CmdSourceInfo info{};
  motion::core::cmd::DynamicLimitsT lim{};
  std::size_t i = 0;
  for (auto _ : state) {
    std::uint64_t id = 0;
    // DoNotOptimize keeps the result in use, so the call can't be dropped from the loop as having
    // no effect.
    benchmark::DoNotOptimize(w.cmd.axsPosCmdEx(info, w.names[i].c_str(), bi::AxsCmdType::AXS_CMD_POS_ABS, 100.0, lim,
                                                   bi::CmdPosAbsDir::SHORTEST_WAY, true, id));
    i = (i + 1) % w.names.size();
  }
}
BENCHMARK(BM_DirectAxsPosCmdEx)->UseRealTime()->Repetitions(5);

class ShareReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      // Repetitions also produce aggregate runs such as mean and median. They are left out here,
      // or they would be counted as further samples next to the five real ones.
      if (run.run_type == Run::RT_Iteration && !run.error_occurred) {
        // The bare function name is the key, without the suffixes for repeats and real time, so
        // that all repetitions land in one list and summary() can look them up by name. No
        // benchmark here sets a unit, so the times are in nanoseconds.
        m_times[run.run_name.function_name].push_back(run.GetAdjustedRealTime());
      }
    }
    ConsoleReporter::ReportRuns(runs);
  }
  void summary() {
    const auto node = stats("BM_PosAbsCreateThroughNode");
    const auto plain = stats("BM_TrivialCreateBaseline");
    const auto direct = stats("BM_DirectAxsPosCmdEx");
    std::printf("\n  %-34s %12s %12s\n", "", "min ns", "median ns");
    std::printf("  %-34s %12.1f %12.1f\n", "pos-abs create through the node", node.first, node.second);
    std::printf("  %-34s %12.1f %12.1f\n", "trivial create (round trip alone)", plain.first, plain.second);
    std::printf("  %-34s %12.1f %12.1f\n", "axsPosCmdEx called directly", direct.first, direct.second);
    // The goal subtracts the command itself: all three must be measured.
    if (node.second <= 0.0 || plain.second <= 0.0 || direct.second <= 0.0) {
      std::printf("  not measured\n");
      return;
    }
    // For example, medians of 12000 ns through the node, 11000 ns plain and 50 ns direct give
    // (12000 - 11000 - 50) / 11000 = 0.086, so 8.6 % and the goal is met. Exactly 10 % counts as
    // missed.
    const double added = (node.second - plain.second - direct.second) / plain.second;
    std::printf("  ratio node/direct %.1f, node/round trip %.3f; the data layer's share %.1f %%\n",
                node.second / std::max(direct.second, 1e-9), node.second / plain.second,
                100.0 * plain.second / node.second);
    std::printf("  the node itself (decode, checks, answer) adds %.1f %% to the round trip: goal under 10 %% %s\n",
                100.0 * added, added < 0.10 ? "met" : "MISSED");
  }

 private:
  // Sorts the samples in place and returns minimum and median. Five samples give element 2 as the
  // median; an even number gives the upper of the two middle ones. A benchmark without samples
  // yields zeros, which summary() takes as not measured.
  std::pair<double, double> stats(const std::string& name) {
    auto& v = m_times[name];
    if (v.empty()) return {0.0, 0.0};
    std::sort(v.begin(), v.end());
    return {v.front(), v[v.size() / 2]};
  }
  std::map<std::string, std::vector<double>> m_times;
};

}  // namespace

// A missed goal is only printed: the exit code is 1 for unknown arguments and 0 otherwise. The
// summary has to follow the run, since the reporter collects its samples there.
int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  ShareReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.summary();
  benchmark::Shutdown();
  return 0;
}
