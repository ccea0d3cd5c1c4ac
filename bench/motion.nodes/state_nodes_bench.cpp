// Reads through the broker of two state nodes next to a plain node that
// answers a constant of the same type, in the same run: the operation
// state (a text) and an axis velocity in a unit named by the address (a
// float64). Goal: the state node adds under 20 % to the data-layer round
// trip. The summary prints both times, the ratio and the node's own cost.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "comm/datalayer/iprovider.h"
#include "comm/datalayer/node_base.h"
#include "motion/core/data/i_axs_data.h"
#include "motion/core/provider_new/nodes/state/node_state_double.h"
#include "nodes_support.h"
#include "state_axis_seam.h"

namespace {

using namespace nodes_test;

// Stands in for a node with no work of its own: a read builds one Variant and answers in the same
// call, so its read time is what the client, the broker and the provider cost. The flag `text`
// fixes the answer's type for the node's lifetime, so each state node has a baseline of matching
// type.
class ConstantNode : public dl::ProviderNodeBase {
 public:
  ConstantNode(dl::IProvider* provider, const std::string& address, bool text)
      : ProviderNodeBase(provider, address), m_text(text) {}
  void onRead(const std::string&, const dl::Variant*, const ResponseCallback& callback) override {
    // Lives on this stack frame, so the pointer given to the callback is valid only until onRead
    // returns.
    dl::Variant value;
    if (m_text) {
      value.setValue("Configuration");
    } else {
      // The literal has to be a double: an integer would give the Variant another type than the
      // velocity node it is compared with.
      value.setValue(10.0);
    }
    callback(dl::DL_OK, &value);
  }

 private:
  bool m_text;
};

// Everything the benchmarks share, built once. The constructor returns early when a step fails and
// leaves `ready` false; the object still counts as constructed, so the destructor also runs on a
// half-built set-up and has to cope with null members.
struct World {
  TempDir dir;
  std::unique_ptr<dl::DatalayerSystem> system;
  std::unique_ptr<Kernel> kernel;
  // The provider gets this object's address, so it has to outlive the provider.
  FixtureState state;
  std::unique_ptr<TestProviderMgr> provider;
  // Owned as a raw pointer like `client`, and deleted in the destructor; both stay null after an
  // early return.
  dl::IProvider* plainProvider = nullptr;
  std::unique_ptr<ConstantNode> plainText;
  std::unique_ptr<ConstantNode> plainDouble;
  dl::IClient* client = nullptr;
  void* cmdTable[4] = {this, nullptr, nullptr, nullptr};
  bool ready = false;

  World() {
    system = std::make_unique<dl::DatalayerSystem>(dir.path(), quickOptions(dir.path()));
    system->start(true);
    const std::string bundle = dir.path() + "/bundle";
    copySchemas(bundle);
    copyModuleSchemas(bundle);
    kernel = std::make_unique<Kernel>();
    if (!kernel->start()) return;
    useRealAxes(kernel->motionSys);
    if (kernel->motionSys.createAxis("ax1") != 0x100000u) return;
    // This is the value the velocity node's lambda fetches through getIpoVel on every read.
    kernel->motionSys.getMotionObject("ax1")->toIObjAxs()->getData()->setIpoVel(0.01);
    injectKernel(*kernel, system->factory(), cmdTable);
    provider = std::make_unique<TestProviderMgr>(&state);
    // The first wildcard takes the axis name, the last one the unit: the benchmarks read it with
    // "ax1" and "in-per-min".
    provider->extras.push_back([](pn::IProviderMgr* m) {
      m->addNode("motion/axs/*/state/bench/vel/*",
                 new pn::NodeStateDoubleSub<data::IAxsData>(
                     m, [](const data::IAxsData& d) { return d.getIpoVel(); }, pn::MetaDataInfo{},
                     UnitValueType::VELOCITY, {}, {}));
    });
    provider->init(bundle);
    setWaitTiming(*provider, 10000, 10);
    if (!provider->run()) return;
    plainProvider = system->factory()->createProvider("inproc:///tmp/datalayer/backend");
    plainText = std::make_unique<ConstantNode>(plainProvider, "bench/text", true);
    plainDouble = std::make_unique<ConstantNode>(plainProvider, "bench/double", false);
    plainProvider->start();
    client = system->factory()->createClient("inproc:///tmp/datalayer/frontend");
    dl::Variant v;
    // The first reads may fail while the new provider's nodes are not yet reachable. The loop
    // makes at most 400 attempts with 5 ms between them, so it pauses for 2 s at most. A result
    // counts as failed when it is negative as an int32.
    for (int i = 0; i < 400 && static_cast<int32_t>(client->readSync("bench/text", &v, "")) < 0; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ready = static_cast<int32_t>(client->readSync("bench/double", &v, "")) >= 0 && static_cast<int32_t>(client->readSync("motion/state/opstate", &v, "")) >= 0 &&
            static_cast<int32_t>(client->readSync("motion/axs/ax1/state/bench/vel/in-per-min", &v, "")) >= 0;
  }
  // Takes things down from the outside in: first the client, then the plain nodes before the
  // provider they were constructed with, then the motion provider before the kernel whose axis
  // data its nodes read. The system goes last, because its factory created the client and the
  // plain provider.
  ~World() {
    delete client;
    plainText.reset();
    plainDouble.reset();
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

// Built on the first call from a benchmark and destroyed at program exit. Listing the benchmarks
// or filtering them all out therefore starts no kernel.
World& world() {
  static World w;
  return w;
}

void readLoop(benchmark::State& state, const char* address) {
  // Fetched ahead of the loop, so a first call that builds the whole set-up is not part of the
  // measured time.
  World& w = world();
  if (!w.ready) {
    state.SkipWithError("set-up failed");
    return;
  }
  dl::Variant value;
  for (auto _ : state) {
    if (static_cast<int32_t>(w.client->readSync(address, &value, "")) < 0) state.SkipWithError("read failed");
  }
}

void BM_OpstateRead(benchmark::State& state) { readLoop(state, "motion/state/opstate"); }
// Real time counts the wait for an answer, which the calling thread's CPU time would leave out. It
// also appends "/real_time" to the benchmark's name, and summary() looks the results up under that
// full name.
BENCHMARK(BM_OpstateRead)->UseRealTime();
void BM_ConstantTextReadBaseline(benchmark::State& state) { readLoop(state, "bench/text"); }
BENCHMARK(BM_ConstantTextReadBaseline)->UseRealTime();
void BM_AxisVelocityInNamedUnitRead(benchmark::State& state) {
  readLoop(state, "motion/axs/ax1/state/bench/vel/in-per-min");
}
BENCHMARK(BM_AxisVelocityInNamedUnitRead)->UseRealTime();
void BM_ConstantFloat64ReadBaseline(benchmark::State& state) { readLoop(state, "bench/double"); }
BENCHMARK(BM_ConstantFloat64ReadBaseline)->UseRealTime();

// The state node and its baseline read in turn, each read timed: both see
// the same load of the machine, which the separate runs above do not.
std::map<std::string, std::vector<double>> g_inTurn;
// Sample sets with a failed read: no median from them.
std::map<std::string, bool> g_inTurnFailed;

// Takes a copy because nth_element reorders its input. An even count yields the upper of the two
// middle values: {4, 1, 3, 2} gives index 2, which is 3. The 0.0 for an empty set is what
// compareInTurn treats as not measured.
double median(std::vector<double> v) {
  if (v.empty()) return 0.0;
  const auto mid = v.begin() + static_cast<std::ptrdiff_t>(v.size() / 2);
  std::nth_element(v.begin(), mid, v.end());
  return *mid;
}

void inTurnLoop(benchmark::State& state, const char* address, const char* baseline) {
  World& w = world();
  if (!w.ready) {
    state.SkipWithError("set-up failed");
    return;
  }
  // The library may call this function several times with growing iteration counts; samples from
  // all calls collect here. References into a std::map stay valid when the next line inserts
  // another key.
  std::vector<double>& nodeSamples = g_inTurn[address];
  std::vector<double>& baseSamples = g_inTurn[std::string(address) + " baseline"];
  std::size_t i = 0;
  dl::Variant value;
  for (auto _ : state) {
    for (int k = 0; k < 2; ++k) {
      // For i = 0 the node is read at k = 0 and the baseline at k = 1; for i = 1 the order is
      // reversed.
      const bool node = (k == 0) == (i % 2 == 0);  // neither always goes first
      const auto start = std::chrono::steady_clock::now();
      if (static_cast<int32_t>(w.client->readSync(node ? address : baseline, &value, "")) < 0) {
        // Filed under the node's address even if the baseline read failed, and not cleared
        // afterwards, so one failure discards the pair.
        g_inTurnFailed[address] = true;
        state.SkipWithError("read failed");
        return;
      }
      // The clock is read before push_back, so growth of the vector does not enter the sample.
      const double us = std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count();
      (node ? nodeSamples : baseSamples).push_back(us);
    }
    ++i;
  }
}

constexpr char kVelocityAddress[] = "motion/axs/ax1/state/bench/vel/in-per-min";
void BM_InTurnOpstateAndConstantText(benchmark::State& state) {
  inTurnLoop(state, "motion/state/opstate", "bench/text");
}
BENCHMARK(BM_InTurnOpstateAndConstantText)->UseRealTime();
void BM_InTurnAxisVelocityAndConstantFloat64(benchmark::State& state) {
  inTurnLoop(state, kVelocityAddress, "bench/double");
}
BENCHMARK(BM_InTurnAxisVelocityAndConstantFloat64)->UseRealTime();

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  // Keeps the per-iteration time of each successful run and passes all runs on to the normal
  // console output. Aggregates such as mean or stddev are left out; with repetitions the last one
  // overwrites the earlier ones.
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.run_type == Run::RT_Iteration && !run.error_occurred) {
        m_times[run.benchmark_name()] = run.GetAdjustedRealTime();
      }
    }
    ConsoleReporter::ReportRuns(runs);
  }
  // Call it after the benchmarks have run: ReportRuns and inTurnLoop fill what it reads.
  void summary() const {
    std::printf("\n");
    compare("motion/state/opstate", "BM_OpstateRead/real_time", "BM_ConstantTextReadBaseline/real_time");
    compare("axis velocity in a named unit", "BM_AxisVelocityInNamedUnitRead/real_time",
            "BM_ConstantFloat64ReadBaseline/real_time");
    std::printf("\n  medians of single reads, node and baseline read in turn:\n");
    compareInTurn("motion/state/opstate", "motion/state/opstate");
    compareInTurn("axis velocity in a named unit", kVelocityAddress);
  }
  static void compareInTurn(const char* what, const std::string& address) {
    const auto a = g_inTurn.find(address);
    const auto b = g_inTurn.find(address + " baseline");
    const double ma = a != g_inTurn.end() ? median(a->second) : 0.0;
    const double mb = b != g_inTurn.end() ? median(b->second) : 0.0;
    // A zero median means no samples; catching it here also keeps the division below from a zero
    // divisor.
    if (ma <= 0.0 || mb <= 0.0 || g_inTurnFailed[address]) {
      std::printf("  %-32s not measured\n", what);
      return;
    }
    // With medians of 65 us and 50 us the ratio is 1.30, the node's own cost 15 us and the goal
    // missed; 55 us against 50 us gives 1.10 and passes.
    const double ratio = ma / mb;
    std::printf("  %-32s %10.1f us  baseline %10.1f us  ratio %5.2f  node's own cost %8.1f us  goal <= 1.2%s\n",
                what, ma, mb, ratio, ma - mb, ratio <= 1.2 ? "" : "  GOAL MISSED");
  }

 private:
  void compare(const char* what, const std::string& measured, const std::string& baseline) const {
    const auto a = m_times.find(measured);
    const auto b = m_times.find(baseline);
    // A benchmark that was filtered out or ended in an error has no entry, so the pair is reported
    // as not measured.
    if (a == m_times.end() || b == m_times.end() || b->second <= 0.0) {
      std::printf("  %-32s not measured\n", what);
      return;
    }
    const double ratio = a->second / b->second;
    std::printf("  %-32s %10.1f ns  baseline %10.1f ns  ratio %5.2f  node's own cost %8.1f ns  goal <= 1.2%s\n",
                what, a->second, b->second, ratio, a->second - b->second, ratio <= 1.2 ? "" : "  GOAL MISSED");
  }
  std::map<std::string, double> m_times;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  // Initialize has removed the flags it knows from argv; whatever is left ends the program before
  // any set-up.
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.summary();
  benchmark::Shutdown();
  // A missed goal shows only in the printed text, not in the exit code.
  return 0;
}
