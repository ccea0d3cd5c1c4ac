// Owners and users of real-time memories, each next to its baseline in
// the same run; the summary prints both, their ratio and missed goals.
//   - an input owner's access of 4 KiB with 0, 10 and 100 real-time
//     subscriptions on unchanged data, next to the access with 0 and the
//     memcmp calls the subscriptions must make (goal 1.5, no allocation);
//   - a user's access through MemoryUser next to the same access on the
//     triple buffer (goal 1.1);
//   - a remote input user over ipc next to a readSync of the data node
//     (goal 1.2).

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "comm/datalayer/datalayer_system.h"
#include "comm/datalayer/datalayer_factory.h"
#include "memory_map_generated.h"
#include "realtime_config_generated.h"
#include "rt_subscription.h"
#include "sub_properties_generated.h"
#include "triple_buffer.h"
#include "../../comm.datalayer/tests/support/support/triple_buffer_access.h"
#include "testing/alloc_counter.h"

// This program shortens the pause between the memory users' search steps.
namespace comm::datalayer {
// Writes the step member directly. The relaxed store is atomic but orders no other memory, which
// is enough for a lone number; Bench::start() makes it before it opens the memories.
struct FactoryTestAccess {
  static void setMemoryUserStep(Factory& factory, uint32_t ms) {
    factory.m_memoryUserStepMs.store(ms, std::memory_order_relaxed);
  }
};
}  // namespace comm::datalayer

using namespace comm::datalayer;

namespace {

constexpr int kRepetitions = 5;
constexpr size_t kSize = 4096;

MemoryT description(size_t size) {
  MemoryT memory;
  memory.type = MemoryType::Input;
  memory.sizeBytes = static_cast<uint32_t>(size);
  memory.accessType = AccessType::TripleBuffer;
  return memory;
}

// A map of `count` uint32 variables v0000, v0001, ... one after the other.
Variant mapOf(uint32_t count) {
  MemoryMapT map;
  map.revision = 1;
  for (uint32_t i = 0; i < count; ++i) {
    auto variable = std::make_unique<VariableT>();
    char name[16];
    std::snprintf(name, sizeof name, "v%04u", i);
    variable->name = name;
    // Offsets wrap at the end of the memory so that no variable lies outside it: v0099 starts at
    // bit 3168, which is byte 396, while v1024 would start at bit 0 again. The baselines compute
    // the same place in bytes as (i * 4) % kSize and must follow a change here.
    variable->bitoffset = (i * 32) % (kSize * 8);
    variable->bitsize = 32;
    variable->type = "types/datalayer/uint32";
    map.variables.push_back(std::move(variable));
  }
  flatbuffers::FlatBufferBuilder builder;
  builder.Finish(MemoryMap::Pack(builder, &map));
  Variant value;
  value.setFlatbuffers(builder.GetBufferPointer(), builder.GetSize());
  return value;
}

Variant realtimeProperties() {
  flatbuffers::FlatBufferBuilder builder;
  SamplingBuilder sampling(builder);
  // AddElement leaves out a value equal to its third argument, so passing 1 there makes the
  // builder store the 0. The call must come after the SamplingBuilder is constructed, which starts
  // the table, and before Finish(), which ends it.
  builder.AddElement<uint64_t>(Sampling::VT_SAMPLINGINTERVAL, 0, 1);
  std::vector<flatbuffers::Offset<Property>> rules{
      CreateProperty(builder, Properties_Sampling, sampling.Finish().Union())};
  builder.Finish(CreateSubscriptionPropertiesDirect(builder, "bench", 60000, 1000, &rules));
  Variant value;
  value.setFlatbuffers(builder.GetBufferPointer(), builder.GetSize());
  return value;
}

// The owner's access as the input owner makes it: begin, end with the
// subscriptions' walk over the unchanged image.
void BM_InputOwnerWithSubscriptions(benchmark::State& state) {
  const auto count = static_cast<uint32_t>(state.range(0));
  MemoryT memory = description(kSize);
  BufferInputTripple owner(memory, nullptr);
  BufferInput& buffer = *TripleBufferTestAccess::buffer(owner);
  // Raising count to 1 keeps the map from being empty in the run with 0 subscriptions. The names
  // built below must be spelled as mapOf() spells them.
  const Variant map = mapOf(std::max<uint32_t>(count, 1));
  const Variant properties = realtimeProperties();
  ListLockfree<RTSubscription> list;
  Variant zero;
  zero.setValue(uint32_t{0});
  for (uint32_t i = 0; i < count; ++i) {
    auto* subscription = new RTSubscription();
    char name[16];
    std::snprintf(name, sizeof name, "v%04u", i);
    const DlResult made = subscription->init(name, &properties, flatbuffers::GetRoot<MemoryMap>(map.getData()), zero);
    listlockfree::add(list, subscription);
    if (made != DL_OK) {
      state.SkipWithError("a subscription did not initialise");
      return;
    }
  }
  // Taken after the setup, so allocations made for the map and the subscriptions stay out of the
  // count. The counter holds the sum over all iterations on this thread, not a figure per
  // iteration.
  const uint64_t before = testing_support::threadAllocationCount();
  for (auto _ : state) {
    uint8_t* data = nullptr;
    if (buffer.beginWrite(data, 1) != DL_OK) {
      state.SkipWithError("beginWrite failed");
      break;
    }
    listlockfree::walk(list, [&](RTSubscription& s) { s.update(data, 1, 1); });
    if (buffer.endWrite() != DL_OK) {
      state.SkipWithError("endWrite failed");
      break;
    }
    benchmark::ClobberMemory();
  }
  state.counters["allocs"] = static_cast<double>(testing_support::threadAllocationCount() - before);
}

// Baseline: the same access without subscriptions and the memcmp calls the
// subscriptions must make.
void BM_AccessAndMemcmp(benchmark::State& state) {
  const auto count = static_cast<uint32_t>(state.range(0));
  MemoryT memory = description(kSize);
  BufferInputTripple owner(memory, nullptr);
  BufferInput& buffer = *TripleBufferTestAccess::buffer(owner);
  std::vector<uint8_t> last(4 * std::max<uint32_t>(count, 1), 0);
  int differ = 0;
  for (auto _ : state) {
    uint8_t* data = nullptr;
    if (buffer.beginWrite(data, 1) != DL_OK) {
      state.SkipWithError("beginWrite failed");
      break;
    }
    for (uint32_t i = 0; i < count; ++i) {
      // The constant size 4 lets the compiler turn the call into a plain load and compare.
      // DoNotOptimize keeps the compares from being removed, since nothing else reads their sum.
      differ += std::memcmp(data + (i * 4) % kSize, last.data() + i * 4, 4) != 0;
      benchmark::DoNotOptimize(differ);
    }
    if (buffer.endWrite() != DL_OK) {
      state.SkipWithError("endWrite failed");
      break;
    }
    benchmark::ClobberMemory();
  }
}

// Where the subscriptions' time goes: the same access with, per
// subscription, what each does on an unchanged value of 4 bytes in the
// general path: an object of its own reached through a list, its scratch and
// last value in heap buffers of their own, a memset, memcpy and memcmp of a
// size known only at run time. Next to BM_AccessAndMemcmp (one inlined
// compare of 4 bytes) it shows the cost of that general path per
// subscription, which the triple buffer does not take part in.
struct GenericCapture {
  GenericCapture* next = nullptr;
  uint32_t offset = 0;
  std::vector<uint8_t> scratch, last;
};

void BM_AccessAndGenericCapture(benchmark::State& state) {
  const auto count = static_cast<uint32_t>(state.range(0));
  MemoryT memory = description(kSize);
  BufferInputTripple owner(memory, nullptr);
  BufferInput& buffer = *TripleBufferTestAccess::buffer(owner);
  std::vector<std::unique_ptr<GenericCapture>> captures;
  GenericCapture* head = nullptr;
  for (uint32_t i = 0; i < count; ++i) {
    auto capture = std::make_unique<GenericCapture>();
    capture->offset = (i * 4) % kSize;
    capture->scratch.assign(4, 0);
    capture->last.assign(4, 0);
    // Each new capture goes to the front, so with 100 captures the walk runs from offset 396 down
    // to 0. The raw pointers stay valid while the vector grows, because moving a unique_ptr leaves
    // its object in place.
    capture->next = head;
    head = capture.get();
    captures.push_back(std::move(capture));
  }
  size_t size = 4;
  // Hides the 4 from the optimiser. Otherwise the compiler could inline memset, memcpy and memcmp
  // for a known size, and the loop would no longer show the general path.
  benchmark::DoNotOptimize(size);
  int differ = 0;
  for (auto _ : state) {
    uint8_t* data = nullptr;
    if (buffer.beginWrite(data, 1) != DL_OK) {
      state.SkipWithError("beginWrite failed");
      break;
    }
    for (GenericCapture* c = head; c != nullptr; c = c->next) {
      std::memset(c->scratch.data(), 0, size);
      std::memcpy(c->scratch.data(), data + c->offset, size);
      differ += std::memcmp(c->scratch.data(), c->last.data(), size) != 0;
      benchmark::DoNotOptimize(differ);
    }
    if (buffer.endWrite() != DL_OK) {
      state.SkipWithError("endWrite failed");
      break;
    }
    benchmark::ClobberMemory();
  }
}

// A data layer with broker, one provider, an input owner and its users.
struct Bench {
  std::unique_ptr<DatalayerSystem> system;
  IProvider* provider = nullptr;
  std::shared_ptr<IMemoryOwner> owner;
  std::shared_ptr<IMemoryUser> local;
  std::shared_ptr<IMemoryUser> remote;
  IClient* client = nullptr;
  std::string name = "bench/rt";
  std::string dir;

  // The order matters: the settings write needs the client, the buffer type must be set before the
  // memory is created, and the users open a name the owner has just created and accessed once.
  // Returns false when the folder, the settings, the memory or the local user's map cannot be had;
  // main() then leaves g_bench null.
  bool start() {
    char pattern[] = "/tmp/dlbench-XXXXXX";
    if (mkdtemp(pattern) == nullptr) return false;
    dir = pattern;
    DatalayerSystemOptions options;
    options.startPauseMs = 0;
    options.tcpPortFrontend = 0;
    options.tcpPortBackend = 0;
    system = std::make_unique<DatalayerSystem>(dir, options);
    system->start(true);
    Factory* factory = system->factory();
    FactoryTestAccess::setMemoryUserStep(*factory, 50);
    provider = factory->createProvider("ipc://");
    provider->start();
    client = factory->createClient("ipc://");
    // With a broker an input memory is an N-element buffer unless the
    // broker's settings say otherwise; the baseline reads a triple buffer.
    if (!useTripleBuffer()) return false;
    if (factory->createMemorySync(owner, name, provider, kSize, MemoryType::Input) != DL_OK) return false;
    owner->setMemoryMap(mapOf(1));
    uint8_t* data = nullptr;
    owner->beginAccess(data, 1);
    owner->endAccess();
    factory->openMemory(local, name);
    factory->openMemory(remote, "ipc:///" + name);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    Variant map;
    // Polls every 10 ms for about 10 s at most, until the local user has a map and the remote one
    // no longer reports an invalid one. The remote user is asked only once the local call has
    // succeeded, as || stops at the first true side. Both calls share one Variant because only the
    // result codes matter here.
    while (std::chrono::steady_clock::now() < deadline &&
           (local->getMemoryMap(map) != DL_OK || remote->getMemoryMap(map) == static_cast<uint32_t>(DL_RT_INVALIDMEMORYMAP))) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return local->getMemoryMap(map) == DL_OK;
  }
  bool useTripleBuffer() {
    RealtimeConfigT config;
    config.defaultInputAcessType = AccessType::TripleBuffer;
    flatbuffers::FlatBufferBuilder builder;
    builder.Finish(RealtimeConfig::Pack(builder, &config));
    Variant value;
    value.setFlatbuffers(builder.GetBufferPointer(), builder.GetSize());
    // The settings node is registered shortly after the start.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // The deadline is checked only after a failed write, so at least one attempt is made. Success
    // at the third try costs two pauses, about 20 ms.
    while (client->writeSync("datalayer/realtime/broker/settings", &value, "") != DL_OK) {
      if (std::chrono::steady_clock::now() >= deadline) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
  }
  // Users go before the owner, and both before the client, the provider and the system whose
  // factory made them. The folder is removed last, once the system constructed with it is gone.
  void stop() {
    Factory* factory = system->factory();
    factory->closeMemory(local);
    factory->closeMemory(remote);
    factory->deleteMemorySync(owner);
    delete client;
    provider->stop();
    delete provider;
    system.reset();
    std::string command = "rm -rf '" + dir + "'";
    if (std::system(command.c_str()) != 0) std::fprintf(stderr, "could not remove %s\n", dir.c_str());
  }
};

// Points to the Bench in main() during the run if the data layer came up, and is null otherwise.
// The four benchmarks that use it test it when they run; a skipped run carries an error, so
// Collector drops it and compare() prints no result without counting a missed goal.
Bench* g_bench = nullptr;

void BM_MemoryUserAccess(benchmark::State& state) {
  if (g_bench == nullptr) {
    state.SkipWithError("no data layer");
    return;
  }
  IMemoryUser& user = *g_bench->local;
  std::vector<uint8_t> target(kSize);
  for (auto _ : state) {
    uint8_t* data = nullptr;
    if (user.beginAccess(data, 1) != DL_OK) {
      state.SkipWithError("beginAccess failed");
      break;
    }
    // BM_TripleBufferAccess makes the same 4 KiB copy inside its access, so the ratio compares
    // whole accesses. With a baseline of 100 ns, the goal of 1.1 leaves this loop 110 ns.
    std::memcpy(target.data(), data, kSize);
    user.endAccess();
    benchmark::ClobberMemory();
  }
}

void BM_TripleBufferAccess(benchmark::State& state) {
  if (g_bench == nullptr) {
    state.SkipWithError("no data layer");
    return;
  }
  Variant info;
  if (static_cast<int32_t>(g_bench->client->readSync(g_bench->name + "/info", &info, "")) < 0 || info.getData() == nullptr) {
    state.SkipWithError("no description of the memory");
    return;
  }
  MemoryT memory;
  flatbuffers::GetRoot<Memory>(info.getData())->UnPackTo(&memory);
  // Built from the id in the info node, so the read does not go through an IMemoryUser. UnPackTo
  // has already copied the description out of the Variant.
  BufferInput reader(memory.id, kSize);
  std::vector<uint8_t> target(kSize);
  for (auto _ : state) {
    uint8_t* data = nullptr;
    if (const DlResult r = reader.beginRead(data, 1); r != DL_OK) {
      state.SkipWithError((std::string("beginRead failed: ") + r.toString()).c_str());
      break;
    }
    std::memcpy(target.data(), data, kSize);
    reader.endRead();
    benchmark::ClobberMemory();
  }
}

void BM_RemoteUserAccess(benchmark::State& state) {
  if (g_bench == nullptr) {
    state.SkipWithError("no data layer");
    return;
  }
  IMemoryUser& user = *g_bench->remote;
  for (auto _ : state) {
    uint8_t* data = nullptr;
    if (user.beginAccess(data, 1) != DL_OK) {
      state.SkipWithError("beginAccess failed");
      break;
    }
    user.endAccess();
    // Nothing is copied out of the memory here, and BM_ReadSyncData copies nothing out of its
    // Variant either; both only keep the pointer from being optimised away.
    benchmark::DoNotOptimize(data);
  }
}

void BM_ReadSyncData(benchmark::State& state) {
  if (g_bench == nullptr) {
    state.SkipWithError("no data layer");
    return;
  }
  for (auto _ : state) {
    Variant value;
    if (static_cast<int32_t>(g_bench->client->readSync(g_bench->name + "/data", &value, "")) < 0) {
      state.SkipWithError("read failed");
      break;
    }
    benchmark::DoNotOptimize(value.getData());
  }
}

// The arguments become part of the names, as in BM_InputOwnerWithSubscriptions/10, which main()
// looks up as text. A change here must be made there too, or the summary prints no result.
BENCHMARK(BM_InputOwnerWithSubscriptions)->Arg(0)->Arg(10)->Arg(100)->Repetitions(kRepetitions);
BENCHMARK(BM_AccessAndMemcmp)->Arg(0)->Arg(10)->Arg(100)->Repetitions(kRepetitions);
BENCHMARK(BM_AccessAndGenericCapture)->Arg(100)->Repetitions(kRepetitions);
BENCHMARK(BM_MemoryUserAccess)->Repetitions(kRepetitions);
BENCHMARK(BM_TripleBufferAccess)->Repetitions(kRepetitions);
// Real time decides how many iterations run, because a call over ipc can wait on other threads,
// which the CPU time of this thread does not show.
BENCHMARK(BM_RemoteUserAccess)->Repetitions(kRepetitions)->UseRealTime();
BENCHMARK(BM_ReadSyncData)->Repetitions(kRepetitions)->UseRealTime();

class Collector : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const auto& run : runs) {
      if (run.run_type != Run::RT_Iteration || run.error_occurred) continue;
      // The key leaves out the other suffixes of the full name: BM_AccessAndMemcmp/10/repeats:5 is
      // stored as BM_AccessAndMemcmp/10. The repetitions thus gather in one list under the name
      // compare() asks for.
      const std::string name = run.run_name.function_name + (run.run_name.args.empty() ? "" : "/" + run.run_name.args);
      times[name].push_back(run.GetAdjustedRealTime());
      const auto allocs = run.counters.find("allocs");
      if (allocs != run.counters.end() && allocs->second.value > 0) allocating.push_back(name);
    }
    ConsoleReporter::ReportRuns(runs);
  }
  std::map<std::string, std::vector<double>> times;
  std::vector<std::string> allocating;
};

double minOf(std::vector<double> v) { return v.empty() ? 0 : *std::min_element(v.begin(), v.end()); }
double medianOf(std::vector<double> v) {
  // The 0 stands for no result, and main() tests for it before it divides. With five samples,
  // index 2 below is the true middle.
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// Returns 1 for a missed goal so that main() can add up the results. The median decides and the
// minimum is only shown: with a goal of 1.5, medians of 120 and 90 ns give 1.33 and return 0,
// while 150 and 90 ns give 1.67 and return 1.
int compare(Collector& c, const std::string& name, const std::string& base, double goal) {
  const auto& t = c.times[name];
  // An unknown name inserts an empty list, which the check below catches. The reference t survives
  // that insertion, because std::map does not move its elements.
  const auto& b = c.times[base];
  if (t.empty() || b.empty()) {
    std::printf("%-36s no result (not run or failed)\n", name.c_str());
    return 0;
  }
  const double ratioMin = minOf(t) / minOf(b);
  const double ratioMedian = medianOf(t) / medianOf(b);
  std::printf("%-36s min %10.1f ns median %10.1f ns | %-24s min %10.1f ns median %10.1f ns | ratio min %.2f median %.2f (goal %.2f)%s\n",
              name.c_str(), minOf(t), medianOf(t), base.c_str(), minOf(b), medianOf(b), ratioMin, ratioMedian, goal,
              ratioMedian > goal ? "  GOAL MISSED" : "");
  return ratioMedian > goal ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  // Comes after the argument check, so an unknown flag ends the program before a folder or system
  // is created. It must outlive the run, since g_bench points to it.
  Bench bench;
  if (bench.start()) {
    g_bench = &bench;
  } else {
    std::printf("the data layer did not come up: the user benchmarks are skipped\n");
  }
  Collector collector;
  benchmark::RunSpecifiedBenchmarks(&collector);
  std::printf("\nSummary (time per iteration, over %d repetitions)\n", kRepetitions);
  int missed = 0;
  for (const char* count : {"0", "10", "100"}) {
    missed += compare(collector, std::string("BM_InputOwnerWithSubscriptions/") + count,
                      std::string("BM_AccessAndMemcmp/") + count, 1.5);
  }
  // Not a goal: how much of the above the general capture path explains.
  {
    const double subscribed = medianOf(collector.times["BM_InputOwnerWithSubscriptions/100"]);
    const double generic = medianOf(collector.times["BM_AccessAndGenericCapture/100"]);
    const double inlined = medianOf(collector.times["BM_AccessAndMemcmp/100"]);
    // A filtered or failed benchmark leaves its median at 0, and the line is then left out. With
    // 1200 ns for the subscriptions and 1000 ns for the general path, the ratio of 1.20 would mean
    // that this path accounts for most of the time.
    if (subscribed > 0 && generic > 0 && inlined > 0) {
      std::printf("why: 100 subscriptions %.1f ns; the access with the general capture path per subscription "
                  "(list, own buffers, memset + memcpy + memcmp of run-time size) %.1f ns, ratio %.2f; with one "
                  "inlined compare %.1f ns\n",
                  subscribed, generic, subscribed / generic, inlined);
    }
  }
  missed += compare(collector, "BM_MemoryUserAccess", "BM_TripleBufferAccess", 1.1);
  missed += compare(collector, "BM_RemoteUserAccess", "BM_ReadSyncData", 1.2);
  for (const auto& name : collector.allocating) {
    std::printf("GOAL MISSED: %s allocates on its measured path\n", name.c_str());
    ++missed;
  }
  // Missed goals show up only in this text; the exit code stays 0.
  std::printf("%d goal(s) missed\n", missed);
  g_bench = nullptr;
  bench.stop();
  benchmark::Shutdown();
  return 0;
}
