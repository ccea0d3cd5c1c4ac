// Read round trip of one node through devices/remotes/<name>/... (local
// client, local broker, internal provider, forward client, remote broker,
// remote provider) next to the same read sent directly to the remote data
// layer, for 8 B and 64 KiB values over ipc; and 1,000 notifications of one
// node through a forward next to a direct subscription on the remote.
// Prints both, their ratio (median over the repetitions) and every goal
// that was missed.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>

#include "comm/datalayer/datalayer_factory.h"
#include "comm/datalayer/datalayer_system.h"
#include "comm/datalayer/node_base.h"
#include "configitem_generated.h"
#include "notify_info_generated.h"
#include "sub_properties_generated.h"
#include "support/environment.h"
#include "support/wait.h"

#include "testing/persistence_folder.h"

namespace {

using namespace comm::datalayer;

// Measures what it costs to reach a node through a forward instead of directly. World runs a
// remote and a local data layer in this process, with one BenchNode on the remote, a client
// straight to the remote and a client of the local system that goes through devices/remotes/r.
// Reads are timed in read(); for notifications the node publishes to the subscription stored under
// its id, which idOf extracts, and a Counter waits for delivery. World is built once, on first
// use. Collector gathers the repetitions and main compares their medians with the goals.
std::string idOf(const ISubscription* subscription) {
  const auto* props = GetSubscriptionProperties(subscription->getProps()->getData());
  return props->id() != nullptr ? props->id()->str() : std::string();
}

constexpr int kRepetitions = 5;
constexpr int kNotifications = 1000;

// Values of 8 B and 64 KiB, and a node that publishes on request.
class BenchNode : public ISubscriptionNode {
 public:
  BenchNode() {
    m_small.setValue(int64_t{0x0102030405060708});
    std::vector<uint8_t> bytes(64 * 1024, 0x5a);
    m_large.setArray(VariantType::ARRAY_UINT8, bytes.data(), bytes.size());
  }
  void onRead(const std::string& address, const Variant*, const ResponseCallback& callback) override {
    // Any address containing "large" gets the 64 KiB value and every other one the 8 byte value,
    // so the same node serves both read sizes.
    callback(DL_OK, address.find("large") != std::string::npos ? &m_large : &m_small);
  }
  void onCreate(const std::string&, const Variant*, const ResponseCallback& cb) override { cb(DL_UNSUPPORTED, nullptr); }
  void onRemove(const std::string&, const ResponseCallback& cb) override { cb(DL_UNSUPPORTED, nullptr); }
  void onBrowse(const std::string&, const ResponseCallback& cb) override { cb(DL_UNSUPPORTED, nullptr); }
  void onWrite(const std::string&, const Variant*, const ResponseCallback& cb) override { cb(DL_UNSUPPORTED, nullptr); }
  void onMetadata(const std::string&, const ResponseCallback& cb) override { cb(DL_UNSUPPORTED, nullptr); }
  DlResult onSubscription(ISubscription* subscription, const std::string&) override {
    // The map is also read by publish() on the benchmark thread, hence the lock here and in
    // onUnsubscription.
    std::lock_guard<std::mutex> lock(m_lock);
    // Stores a pointer the node does not own. A second subscription with the same id would replace
    // the first.
    m_subs[idOf(subscription)] = subscription;
    return DL_OK;
  }
  DlResult onUnsubscription(ISubscription* subscription, const std::string&) override {
    std::lock_guard<std::mutex> lock(m_lock);
    m_subs.erase(idOf(subscription));
    return DL_OK;
  }
  // Returns false if no subscription with this id is registered. The lock is held for the whole
  // series, so an unsubscription has to wait and the pointer stays in the map until the last item
  // is published.
  bool publish(const std::string& id, int count) {
    std::lock_guard<std::mutex> lock(m_lock);
    const auto found = m_subs.find(id);
    if (found == m_subs.end()) return false;
    for (int i = 0; i < count; ++i) {
      NotifyItem item;
      item.data.setValue(static_cast<int32_t>(i));
      flatbuffers::FlatBufferBuilder builder(128);
      builder.Finish(CreateNotifyInfo(builder, builder.CreateString("bench/sub"), static_cast<uint64_t>(i)));
      item.info.setFlatbuffers(builder.GetBufferPointer(), builder.GetSize());
      // One call per item, so a count of 1000 means 1000 notifications and not one notification
      // with 1000 items.
      found->second->publish(DL_OK, {item});
    }
    return true;
  }

 private:
  Variant m_small;
  Variant m_large;
  std::mutex m_lock;
  std::map<std::string, ISubscription*> m_subs;
};

// Counts delivered notification items; those of a failed notification
// apart, they were not delivered.
struct Counter {
  std::mutex lock;
  std::condition_variable cv;
  long items = 0;
  long failed = 0;
  // The returned callback captures this Counter, which therefore has to outlive the client that
  // uses it.
  IClient::NotifyCallback callback() {
    // Adds the length of the list, because one call may deliver several items.
    return [this](DlResult result, const std::vector<NotifyItem>& list) {
      std::lock_guard<std::mutex> guard(lock);
      (static_cast<int32_t>(result) < 0 ? failed : items) += static_cast<long>(list.size());
      cv.notify_all();
    };
  }
  // The target is a running total, not a number of new items. Only delivered items count towards
  // it, so a failed notification ends in a timeout after 10 s and a false result.
  bool waitFor(long target) {
    std::unique_lock<std::mutex> guard(lock);
    return cv.wait_for(guard, std::chrono::seconds(10), [&] { return items >= target; });
  }
};

// For a direct subscription this id is also the key under which BenchNode files it.
Variant properties(const std::string& id) {
  flatbuffers::FlatBufferBuilder builder(128);
  builder.Finish(CreateSubscriptionProperties(builder, builder.CreateString(id), 60000, 10));
  Variant value;
  value.setFlatbuffers(builder.GetBufferPointer(), builder.GetSize());
  return value;
}

// The directories are declared before the systems, so they exist first and are destroyed after
// them.
struct World {
  test::TempDir remoteDir{"benchremote"};
  test::TempDir localDir{"benchlocal"};
  std::unique_ptr<DatalayerSystem> remote;
  std::unique_ptr<DatalayerSystem> local;
  BenchNode node;
  IProvider* provider = nullptr;
  IClient* direct = nullptr;   // the local process's client of the remote
  IClient* forward = nullptr;  // the local data layer's client
  Counter directCounter;
  Counter forwardCounter;
  bool ready = false;

  // Also prepares the disk: it runs as an argument of the DatalayerSystem constructor, so the
  // shared folder exists and the persistence folder is set before that system is built. Separate
  // directories give each system its own key file.
  static DatalayerSystemOptions options(const std::string& dir) {
    DatalayerSystemOptions o;
    o.startPauseMs = 0;
    o.brokerStartDelayMs = 20;
    o.tcpPortFrontend = 0;
    o.tcpPortBackend = 0;
    std::filesystem::create_directories(dir + "/shared");
    testing_support::setPersistenceFolder(dir, dir + "/shared");
    o.credentialKeyFile = dir + "/credentials.key";
    return o;
  }

  World() {
    unsetenv("SNAP_DATA");
    remote = std::make_unique<DatalayerSystem>(remoteDir.path(), options(remoteDir.path()));
    remote->start(true);
    provider = remote->factory()->createProvider("ipc://");
    provider->registerNode("bench/**", &node);
    provider->registerSubscriptionNode("bench/sub", &node);
    provider->start();
    local = std::make_unique<DatalayerSystem>(localDir.path(), options(localDir.path()));
    local->start(true);
    // Asked from the running remote, so it has to follow remote->start(). The direct client and
    // the forward's configuration both use this endpoint, which gives both paths the same entry
    // into the remote.
    const std::string ipc = remote->getBrokerBindNode(BindNode::IPC_FRONTEND);
    direct = local->factory()->createClient2(ipc);
    forward = local->factory()->createClient("ipc://");
    flatbuffers::FlatBufferBuilder builder(256);
    // The name "r" becomes the path segment in devices/remotes/r/.
    builder.Finish(remote::CreateConfigItem(builder, builder.CreateString("r"), builder.CreateString(ipc)));
    Variant item;
    item.setFlatbuffers(builder.GetBufferPointer(), builder.GetSize());
    test::eventually([&] {
      // createSync gets a pointer through which it may change the value, so each try starts from a
      // fresh copy of the configuration.
      Variant copy = item;
      return static_cast<int32_t>(forward->createSync("devices/remotes", &copy, "")) >= 0;
    });
    Variant value;
    // Both paths must answer a read before anything is subscribed. If one does not in time, ready
    // stays false, the subscriptions are not attempted and every benchmark skips with an error
    // instead of timing a broken setup.
    ready = test::eventually([&] { return static_cast<int32_t>(forward->readSync("devices/remotes/r/bench/small", &value, "")) >= 0; }) &&
            test::eventually([&] { return static_cast<int32_t>(direct->readSync("bench/small", &value, "")) >= 0; });
    ready = ready && static_cast<int32_t>(direct->createSubscriptionSync(properties("direct"), directCounter.callback(), "")) >= 0 &&
            static_cast<int32_t>(direct->subscribeSync("direct", "bench/sub")) >= 0 &&
            static_cast<int32_t>(forward->createSubscriptionSync(properties("fwd"), forwardCounter.callback(), "")) >= 0 &&
            static_cast<int32_t>(forward->subscribeSync("fwd", "devices/remotes/r/bench/sub")) >= 0;
  }
  // The clients go first, since their callbacks point into the counters. The local system stops
  // before the remote one its forward leads to, and the provider is deleted while the node it
  // refers to is still alive.
  ~World() {
    delete direct;
    delete forward;
    local->stop(false);
    provider->stop();
    delete provider;
    remote->stop(false);
  }
};

// All cases and repetitions share this instance. The first use is in the arguments a benchmark
// passes on, so the start-up lies before its timed loop.
World& world() {
  static World w;
  return w;
}

void read(benchmark::State& state, IClient* client, const std::string& address) {
  if (!world().ready) {
    state.SkipWithError("systems not ready");
    return;
  }
  Variant value;
  for (auto _ : state) {
    if (static_cast<int32_t>(client->readSync(address, &value, "")) < 0) {
      state.SkipWithError("read failed");
      break;
    }
    benchmark::DoNotOptimize(value.getData());
  }
}

void BM_DirectRead8B(benchmark::State& state) { read(state, world().direct, "bench/small"); }
void BM_ForwardedRead8B(benchmark::State& state) { read(state, world().forward, "devices/remotes/r/bench/small"); }
void BM_DirectRead64KiB(benchmark::State& state) { read(state, world().direct, "bench/large"); }
void BM_ForwardedRead64KiB(benchmark::State& state) {
  read(state, world().forward, "devices/remotes/r/bench/large");
}

// The remote subscription of the forward is "fwd_nested".
void notifications(benchmark::State& state, const std::string& remoteId, Counter& counter) {
  if (!world().ready) {
    state.SkipWithError("systems not ready");
    return;
  }
  for (auto _ : state) {
    long target;
    {
      std::lock_guard<std::mutex> guard(counter.lock);
      // The counter is not reset between iterations or repetitions, so the target builds on the
      // current total: with 3000 items delivered so far it is 4000.
      target = counter.items + kNotifications;
    }
    // The measured time covers publishing on this thread and waiting for the last item. remoteId
    // is the id as the remote node sees it, which for the forward differs from the one the client
    // chose.
    if (!world().node.publish(remoteId, kNotifications) || !counter.waitFor(target)) {
      state.SkipWithError("notifications lost");
      break;
    }
  }
  {
    // The failed count is kept as well, so one failed notification also marks all later
    // repetitions that use the same counter.
    std::lock_guard<std::mutex> guard(counter.lock);
    if (counter.failed != 0) state.SkipWithError("notifications with a failed result");
  }
  state.SetItemsProcessed(state.iterations() * kNotifications);
}

void BM_DirectNotifications(benchmark::State& state) {
  notifications(state, "direct", world().directCounter);
}
void BM_ForwardedNotifications(benchmark::State& state) {
  notifications(state, "fwd_nested", world().forwardCounter);
}

BENCHMARK(BM_DirectRead8B)->Repetitions(kRepetitions)->UseRealTime();
BENCHMARK(BM_ForwardedRead8B)->Repetitions(kRepetitions)->UseRealTime();
BENCHMARK(BM_DirectRead64KiB)->Repetitions(kRepetitions)->UseRealTime();
BENCHMARK(BM_ForwardedRead64KiB)->Repetitions(kRepetitions)->UseRealTime();
BENCHMARK(BM_DirectNotifications)->Repetitions(kRepetitions)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ForwardedNotifications)->Repetitions(kRepetitions)->UseRealTime()->Unit(benchmark::kMillisecond);

class Collector : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const auto& run : runs) {
      // With repetitions the framework also reports aggregates such as the mean; taking them in
      // would mix them with the samples.
      if (run.run_type != Run::RT_Iteration || run.error_occurred) continue;
      // The bare function name leaves out suffixes for repetitions and real time, so the five runs
      // of a case land in one list and main can look them up by plain name.
      times[run.run_name.function_name].push_back(run.GetAdjustedRealTime());
    }
    ConsoleReporter::ReportRuns(runs);
  }
  std::map<std::string, std::vector<double>> times;
};

// Takes a copy because it sorts. Five values give the third smallest; with an even count it is the
// upper of the two middle ones, so four values also give index 2.
double medianOf(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

int compare(Collector& c, const std::string& name, const std::string& base, double goal) {
  // operator[] creates an empty list for a case that did not run, for example because of a filter.
  // That prints "no result" and does not count as a missed goal.
  const auto& t = c.times[name];
  const auto& b = c.times[base];
  if (t.empty() || b.empty()) {
    std::printf("%-28s no result\n", name.c_str());
    return 0;
  }
  const double ratio = medianOf(t) / medianOf(b);
  // The limit itself still passes: with a goal of 2.5 and a direct median of 100, a forwarded
  // median of 250 is accepted and 260 is missed. A goal of 0 means that the ratio is only printed.
  const bool missed = goal > 0 && ratio > goal;
  std::printf("%-28s median %12.2f | %-24s median %12.2f | ratio %.2f", name.c_str(), medianOf(t), base.c_str(),
              medianOf(b), ratio);
  if (goal > 0) std::printf(" (goal %.1f)%s", goal, missed ? "  GOAL MISSED" : "");
  std::printf("\n");
  return missed ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  Collector collector;
  benchmark::RunSpecifiedBenchmarks(&collector);
  std::printf("\n");
  int missed = 0;
  missed += compare(collector, "BM_ForwardedRead8B", "BM_DirectRead8B", 2.5);
  missed += compare(collector, "BM_ForwardedRead64KiB", "BM_DirectRead64KiB", 2.0);
  // Time for 1,000 notifications; the ratio is the inverse of the rates'.
  compare(collector, "BM_ForwardedNotifications", "BM_DirectNotifications", 0);
  // Missed goals show only in the output; the exit code stays 0.
  std::printf("%d goal(s) missed\n", missed);
  benchmark::Shutdown();
  return 0;
}
