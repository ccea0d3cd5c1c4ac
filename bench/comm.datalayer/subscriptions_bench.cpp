// Notifications per second from one provider to one client for 1, 100 and
// 10,000 subscribed nodes at the shortest publish intervals, against the
// ideal; fan-out of one node to 1, 10 and 100 subscriptions; latency from a
// value change to the user's callback at a 1 ms publish and sample interval,
// next to the same notification through a bare ZeroMQ PUB/SUB pair that
// samples the same node every 1 ms. Every wait has a time limit; a wait that
// runs out is counted and reported.

#include <benchmark/benchmark.h>
#include "support/subscription_access.h"
#include "support/broker_access.h"
#include <stdlib.h>
#include <unistd.h>
#include <zmq.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <chrono>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "broker.h"
#include "client.h"
#include "provider.h"
#include "sub_node_sub_settings.h"
#include "sub_settings_generated.h"
#include "subscription_reflection.h"
#include "subscriptions_client.h"
#include "subscriptions_provider.h"
#include "support/broker_env.h"
#include "timeout.h"
#include "sub_test_util.h"
#include "support/provider_access.h"

using namespace comm::datalayer;
using namespace comm::datalayer::subtest;

namespace {

using Clock = std::chrono::steady_clock;

// Every read answers a new number, so every sample is a change.
class CountingNode : public NodeBase {
 public:
  void onRead(const std::string&, const Variant*, const ResponseCallback& callback) override {
    Variant v;
    v.setValue(static_cast<double>(m_count.fetch_add(1, std::memory_order_relaxed)));
    callback(DL_OK, &v);
  }

 private:
  std::atomic<uint64_t> m_count{0};
};

// The broker's subscription limits as it starts.
constexpr uint32_t kDefaultMinimumPublishInterval = 50;
constexpr uint32_t kDefaultMaximumBufferSize = 50;
constexpr uint32_t kDefaultMinimumErrorInterval = 10000;
constexpr uint32_t kDefaultMaximumRTSubscribedNodes = 50;

class Setup {
 public:
  explicit Setup(IProviderNode* node, const std::string& pattern) {
    m_context = zmq_ctx_new();
    m_env = std::make_unique<test::BrokerEnv>(m_context, "subs-bench");
    ProviderOptions options;
    options.disconnectPauseMs = 10;
    options.endPauseMs = 10;
    m_reflection = &BrokerTestAccess::reflection(m_env->createBroker());
    m_env->startBroker();
    m_provider = ProviderTestAccess::make(m_context, m_env->backend(), nullptr, nullptr, options);
    m_provider->registerNode(pattern, node);
    m_provider->start();
    ClientOptions clientOptions;
    m_client = std::make_unique<Client>(m_context, m_env->frontend(), nullptr, nullptr, clientOptions);
    eventually([&] {
      Variant v;
      return static_cast<int32_t>(m_client->readSync(pattern == "bench/**" ? "bench/0" : pattern, &v, "")) >= 0;
    });
  }
  ~Setup() {
    m_client.reset();
    m_provider->stop();
    m_provider.reset();
    m_env->broker().stop();
    m_reflection = nullptr;  // goes with the broker
    m_env.reset();
    zmq_ctx_term(m_context);
  }
  Client& client() { return *m_client; }
  SubNodeSubscriptionSettings& settings() { return SubscriptionTestAccess::settings(*m_reflection); }

 private:
  void* m_context = nullptr;
  std::unique_ptr<test::BrokerEnv> m_env;
  SubscriptionReflection* m_reflection = nullptr;  // the broker's
  std::unique_ptr<Provider> m_provider;
  std::unique_ptr<Client> m_client;
};

// Notifications per second and the ideal, by number of nodes, for the
// summary after the run.
struct Throughput {
  double perSecond = 0;
  double ideal = 0;
};
std::map<size_t, Throughput> g_throughput;
constexpr double kThroughputGoal = 0.9;  // of the ideal, at every number of nodes

// range(0) nodes, range(1) publish interval in ms: the smallest that the
// settings allow (their minimum publish interval; a shorter one is raised
// to it). Every sample is a change, so the ideal is one notification per
// node and publish interval.
void BM_NotificationsPerSecond(benchmark::State& state) {
  const auto nodes = static_cast<size_t>(state.range(0));
  const auto publishMs = static_cast<uint32_t>(state.range(1));
  CountingNode node;
  Setup setup(&node, "bench/**");
  std::atomic<uint64_t> items{0};
  std::atomic<uint64_t> failed{0};
  const auto callback = [&](DlResult result, const std::vector<NotifyItem>& list) {
    if (static_cast<int32_t>(result) < 0) failed.fetch_add(1, std::memory_order_relaxed);
    items.fetch_add(list.size(), std::memory_order_relaxed);
  };
  std::set<std::string> addresses;
  for (size_t i = 0; i < nodes; ++i) addresses.insert("bench/" + std::to_string(i));
  if (static_cast<int32_t>(setup.client().createSubscriptionSync(properties(Props{.id = "tp", .publish = publishMs}), callback, "")) < 0 ||
      static_cast<int32_t>(setup.client().subscribeSync("tp", addresses)) < 0) {
    state.SkipWithError("subscription refused");
    return;
  }
  if (!eventually([&] { return items.load() >= nodes; }, 30000)) {
    state.SkipWithError("no first notification of every node within 30 s");
    return;
  }
  // Over all iterations: a second holds only about 20 notifications of
  // every node at once, so a single second rounds to a twentieth of the
  // ideal, ten seconds to a two-hundredth.
  uint64_t counted = 0;
  double measured = 0;
  for (auto _ : state) {
    const uint64_t start = items.load();
    const auto begin = Clock::now();
    // One second of traffic per iteration.
    std::this_thread::sleep_for(std::chrono::seconds(1));
    const double seconds = std::chrono::duration<double>(Clock::now() - begin).count();
    state.SetIterationTime(seconds);
    counted += items.load() - start;
    measured += seconds;
  }
  // Failed notifications: the traffic was not the one described, no figure.
  if (failed.load() != 0) {
    state.SkipWithError("notifications with a failed result");
    return;
  }
  const double perSecond = measured > 0 ? static_cast<double>(counted) / measured : 0;
  const double ideal = static_cast<double>(nodes) * 1000.0 / publishMs;
  state.counters["notifications_per_s"] = perSecond;
  state.counters["ideal_per_s"] = ideal;
  state.counters["ratio"] = perSecond / ideal;
  g_throughput[nodes] = Throughput{perSecond, ideal};
  state.SetLabel(perSecond >= kThroughputGoal * ideal ? "goal of 90% of the ideal: met"
                                                      : "goal of 90% of the ideal: missed");
}
BENCHMARK(BM_NotificationsPerSecond)
    ->ArgsProduct({{1, 100, 10000}, {kDefaultMinimumPublishInterval}})
    ->UseManualTime()
    ->Iterations(10)
    ->Unit(benchmark::kMillisecond);

// Mean ms from a change to its arrival at every subscription, by number of
// subscriptions; one subscription is the baseline of the others.
std::map<int, double> g_fanOutMs;

void BM_FanOut(benchmark::State& state) {
  const auto subscriptions = static_cast<int>(state.range(0));
  g_fanOutMs.erase(subscriptions);
  ValueNode node;
  node.set(0.0);
  Setup setup(&node, "bench/fan");
  std::atomic<double> lastSeen[100];
  for (auto& v : lastSeen) v.store(-1);
  for (int s = 0; s < subscriptions; ++s) {
    const std::string id = "fan" + std::to_string(s);
    const DlResult created =
        setup.client().createSubscriptionSync(properties(Props{.id = id, .publish = 50}),
                                              [&lastSeen, s](DlResult, const std::vector<NotifyItem>& list) {
                                                for (const auto& item : list) {
                                                  if (item.data.getType() == VariantType::FLOAT64) {
                                                    lastSeen[s].store(item.data.getFloat64());
                                                  }
                                                }
                                              }, "");
    if (static_cast<int32_t>(created) < 0 || static_cast<int32_t>(setup.client().subscribeSync(id, "bench/fan")) < 0) {
      state.SkipWithError("subscription refused");
      return;
    }
  }
  double value = 0;
  double totalMs = 0;
  bool all = true;
  for (auto _ : state) {
    value += 1;
    const auto begin = Clock::now();
    node.set(value);
    all = eventually([&] {
      for (int s = 0; s < subscriptions; ++s) {
        if (lastSeen[s].load() != value) return false;
      }
      return true;
    }, 10000);
    const double seconds = std::chrono::duration<double>(Clock::now() - begin).count();
    state.SetIterationTime(seconds);
    totalMs += seconds * 1000;
    if (!all) {
      state.SkipWithError("a subscription saw no change within 10 s");
      break;
    }
  }
  state.counters["subscriptions"] = subscriptions;
  if (all && state.iterations() > 0) g_fanOutMs[subscriptions] = totalMs / static_cast<double>(state.iterations());
}
BENCHMARK(BM_FanOut)->Arg(1)->Arg(10)->Arg(100)->UseManualTime()->Iterations(20)->Unit(benchmark::kMillisecond);

constexpr uint32_t kLatencyIntervalMs = 1;
constexpr long kLatencyLimitMs = 1000;  // per change; a wait that runs out counts as lost
constexpr int kLatencyChanges = 300;

struct LatencyRun {
  std::vector<double> us;  // per change that arrived
  int lost = 0;
};
LatencyRun g_dataLayer, g_zmq;

// Polls every 20 us until `seen` holds `value`; false after `limitMs`.
bool waitForValue(const std::atomic<double>& seen, double value, long limitMs) {
  const auto until = Clock::now() + std::chrono::milliseconds(limitMs);
  while (seen.load() != value) {
    if (Clock::now() >= until) return false;
    std::this_thread::sleep_for(std::chrono::microseconds(20));
  }
  return true;
}

// One change per iteration, the wait included in the time; a lost change
// ends the iteration at the limit and is counted.
void measureLatency(benchmark::State& state, ValueNode& node, const std::atomic<double>& seen, LatencyRun& run) {
  run = {};
  double value = 0;
  for (auto _ : state) {
    value += 1;
    const auto begin = Clock::now();
    node.set(value);
    const bool arrived = waitForValue(seen, value, kLatencyLimitMs);
    const double us = std::chrono::duration<double, std::micro>(Clock::now() - begin).count();
    state.SetIterationTime(us / 1e6);
    if (arrived) {
      run.us.push_back(us);
    } else {
      ++run.lost;
    }
  }
  state.counters["lost"] = run.lost;
}

void BM_ChangeToCallbackLatency(benchmark::State& state) {
  ValueNode node;
  node.set(0.0);
  Setup setup(&node, "bench/lat");
  // The broker's limits let a subscription publish and sample every 1 ms.
  flatbuffers::FlatBufferBuilder b(64);
  b.Finish(CreateSubscriptionSettings(b, kLatencyIntervalMs, kLatencyIntervalMs * 1000,
                                      kDefaultMaximumBufferSize,
                                      kDefaultMinimumErrorInterval,
                                      kDefaultMaximumRTSubscribedNodes));
  Variant limits;
  limits.setFlatbuffers(b.GetBufferPointer(), b.GetSize());
  if (!SubscriptionTestAccess::takeSettings(setup.settings(), limits)) {
    state.SkipWithError("subscription settings refused");
    return;
  }
  std::atomic<double> lastSeen{-1};
  Rules sampling;
  sampling.sampling = kLatencyIntervalMs * 1000;
  const DlResult created = setup.client().createSubscriptionSync(
      properties(Props{.id = "lat", .publish = kLatencyIntervalMs, .rules = {sampling}}),
      [&lastSeen](DlResult, const std::vector<NotifyItem>& list) {
        for (const auto& item : list) {
          if (item.data.getType() == VariantType::FLOAT64) lastSeen.store(item.data.getFloat64());
        }
      }, "");
  if (static_cast<int32_t>(created) < 0 || static_cast<int32_t>(setup.client().subscribeSync("lat", "bench/lat")) < 0) {
    state.SkipWithError("subscription refused");
    return;
  }
  if (!waitForValue(lastSeen, 0.0, 5000)) {
    state.SkipWithError("no first notification within 5 s");
    return;
  }
  measureLatency(state, node, lastSeen, g_dataLayer);
}
BENCHMARK(BM_ChangeToCallbackLatency)->UseManualTime()->Iterations(kLatencyChanges)->Unit(benchmark::kMicrosecond);

// The baseline: a thread reads the same node every 1 ms and publishes a
// changed value on a bare PUB socket; a thread on the SUB end stores it.
class BarePubSub {
 public:
  explicit BarePubSub(ValueNode& node) : m_node(node) {
    m_context = zmq_ctx_new();
    m_pub = zmq_socket(m_context, ZMQ_PUB);
    m_sub = zmq_socket(m_context, ZMQ_SUB);
    const std::string address = "inproc://subs-bench-baseline-" + std::to_string(getpid());
    zmq_bind(m_pub, address.c_str());
    zmq_setsockopt(m_sub, ZMQ_SUBSCRIBE, "", 0);
    zmq_connect(m_sub, address.c_str());
    m_publisher = std::thread([this] { publish(); });
    m_subscriber = std::thread([this] { receive(); });
  }
  ~BarePubSub() {
    m_stop = true;
    m_publisher.join();
    m_subscriber.join();
    zmq_close(m_pub);
    zmq_close(m_sub);
    zmq_ctx_term(m_context);
  }
  std::atomic<double> seen{-1};

 private:
  double read() {
    double value = -1;
    m_node.onRead("bench/lat", nullptr, [&value](DlResult r, const Variant* v) {
      if (static_cast<int32_t>(r) >= 0 && v != nullptr && v->getType() == VariantType::FLOAT64) value = v->getFloat64();
    });
    return value;
  }
  void publish() {
    auto next = Clock::now();
    double sent = -1;
    int resend = 0;
    while (!m_stop.load()) {
      next += std::chrono::milliseconds(kLatencyIntervalMs);
      std::this_thread::sleep_until(next);
      const double value = read();
      // A change goes once; the first value again now and then, until the
      // subscriber has joined.
      if (value != sent || (seen.load() < 0 && ++resend % 10 == 0)) {
        zmq_send(m_pub, &value, sizeof value, 0);
        sent = value;
      }
    }
  }
  void receive() {
    zmq_pollitem_t item{m_sub, 0, ZMQ_POLLIN, 0};
    while (!m_stop.load()) {
      if (zmq_poll(&item, 1, 100) <= 0) continue;
      double value = 0;
      if (zmq_recv(m_sub, &value, sizeof value, ZMQ_DONTWAIT) == sizeof value) seen.store(value);
    }
  }
  ValueNode& m_node;
  void* m_context = nullptr;
  void* m_pub = nullptr;
  void* m_sub = nullptr;
  std::atomic<bool> m_stop{false};
  std::thread m_publisher, m_subscriber;
};

void BM_ChangeToCallbackLatencyBarePubSub(benchmark::State& state) {
  ValueNode node;
  node.set(0.0);
  BarePubSub pair(node);
  if (!waitForValue(pair.seen, 0.0, 5000)) {
    state.SkipWithError("no first message within 5 s");
    return;
  }
  measureLatency(state, node, pair.seen, g_zmq);
}
BENCHMARK(BM_ChangeToCallbackLatencyBarePubSub)
    ->UseManualTime()
    ->Iterations(kLatencyChanges)
    ->Unit(benchmark::kMicrosecond);

// The transport's part of one publish pass: sending the frames of a
// notification of `nodes` entries (four a further entry, six the first;
// 12-byte frames, as a double value) on a bare DEALER over ipc to a ROUTER
// that a thread drains. The frames are made before the clock starts. Median
// of 20 sends, in ms; negative when a send failed (no floor).
double bareSendMs(size_t nodes) {
  char folder[] = "/tmp/subs-floor-XXXXXX";
  if (mkdtemp(folder) == nullptr) return -1;
  const std::string address = std::string("ipc://") + folder + "/floor";
  void* context = zmq_ctx_new();
  void* router = zmq_socket(context, ZMQ_ROUTER);
  void* dealer = zmq_socket(context, ZMQ_DEALER);
  zmq_bind(router, address.c_str());
  zmq_connect(dealer, address.c_str());
  std::atomic<bool> stop{false};
  std::thread drain([&] {
    zmq_pollitem_t item{router, 0, ZMQ_POLLIN, 0};
    while (!stop.load()) {
      if (zmq_poll(&item, 1, 50) <= 0) continue;
      zmq_msg_t frame;
      zmq_msg_init(&frame);
      while (zmq_msg_recv(&frame, router, ZMQ_DONTWAIT) >= 0) {
      }
      zmq_msg_close(&frame);
    }
  });
  const size_t count = 4 * nodes + 2;
  std::vector<zmq_msg_t> frames(count);
  std::vector<double> ms;
  bool sent = true;
  for (int round = 0; round < 20 && sent; ++round) {
    for (auto& frame : frames) {
      zmq_msg_init_size(&frame, 12);
      std::memset(zmq_msg_data(&frame), 1, 12);
    }
    const auto begin = Clock::now();
    size_t i = 0;
    while (i < count && zmq_msg_send(&frames[i], dealer, i + 1 < count ? ZMQ_SNDMORE : 0) >= 0) ++i;
    ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - begin).count());
    sent = i == count;
    for (; i < count; ++i) zmq_msg_close(&frames[i]);  // not sent: still ours
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  stop = true;
  drain.join();
  int linger = 0;
  zmq_setsockopt(dealer, ZMQ_LINGER, &linger, sizeof linger);
  zmq_close(dealer);
  zmq_close(router);
  zmq_ctx_term(context);
  std::filesystem::remove_all(folder);
  if (!sent) return -1;
  std::sort(ms.begin(), ms.end());
  return ms[ms.size() / 2];
}

struct Quantiles {
  double median = 0, p99 = 0, max = 0;
};
Quantiles quantiles(std::vector<double> v) {
  if (v.empty()) return {};
  std::sort(v.begin(), v.end());
  return {v[v.size() / 2], v[std::min(v.size() - 1, v.size() * 99 / 100)], v.back()};
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  if (!g_throughput.empty()) {
    // The largest number of nodes next to the smaller ones of the same run.
    const auto& [largest, figure] = *g_throughput.rbegin();
    const double ratio = figure.ideal > 0 ? figure.perSecond / figure.ideal : 0;
    std::printf("\nNotifications per second at the shortest publish interval (%u ms):\n",
                kDefaultMinimumPublishInterval);
    for (const auto& [nodes, run] : g_throughput) {
      std::printf("  %6zu nodes  %10.0f of %10.0f ideal  ratio %.3f\n", nodes, run.perSecond, run.ideal,
                  run.ideal > 0 ? run.perSecond / run.ideal : 0);
    }
    for (const auto& [nodes, run] : g_throughput) {
      if (nodes == largest || run.perSecond <= 0) continue;
      std::printf("  %zu nodes against %zu nodes (ratio to ratio): %.3f\n", largest, nodes,
                  ratio / (run.perSecond / run.ideal));
    }
    std::printf("  %zu nodes: ratio %.3f, goal %.2f: %s\n", largest, ratio, kThroughputGoal,
                ratio >= kThroughputGoal ? "met" : "missed");
    // A publish pass's next period starts when the pass ends, so the
    // transport's share of a pass alone bounds the ratio.
    const double publishMs = kDefaultMinimumPublishInterval;
    const double floorMs = bareSendMs(largest);
    if (floorMs < 0) {
      std::printf("  floor: not measured (a send on the bare DEALER failed)\n");
    } else {
      std::printf("  floor: the %zu frames of one %zu-node notification take %.2f ms on a bare DEALER (median of 20),"
                  " so at most ratio %.3f\n",
                  4 * largest + 2, largest, floorMs, publishMs / (publishMs + floorMs));
    }
  }
  const auto one = g_fanOutMs.find(1);
  if (one != g_fanOutMs.end() && one->second > 0 && g_fanOutMs.size() > 1) {
    std::printf("\nFan-out of one change, mean to its arrival at every subscription, next to one subscription:\n");
    for (const auto& [subscriptions, ms] : g_fanOutMs) {
      if (subscriptions == 1) continue;
      std::printf("  %3d subscriptions %8.2f ms | 1 subscription %8.2f ms | ratio %.2f\n", subscriptions, ms, one->second,
                  ms / one->second);
    }
  }
  // Printed when both ran, also when every change of one was lost.
  const auto ran = [](const LatencyRun& run) { return !run.us.empty() || run.lost > 0; };
  if (ran(g_dataLayer) && ran(g_zmq)) {
    const Quantiles d = quantiles(g_dataLayer.us), z = quantiles(g_zmq.us);
    constexpr double kGoal = 2.0;
    const double ratio = d.median / std::max(z.median, 1.0);
    std::printf("\nChange to callback at %u ms publish and sample interval (%d changes each):\n", kLatencyIntervalMs,
                kLatencyChanges);
    std::printf("  data layer      median %8.1f us  p99 %8.1f us  max %8.1f us  lost %d\n", d.median, d.p99, d.max,
                g_dataLayer.lost);
    std::printf("  bare PUB/SUB    median %8.1f us  p99 %8.1f us  max %8.1f us  lost %d\n", z.median, z.p99, z.max,
                g_zmq.lost);
    std::printf("  ratio (median) %.2f, goal %.2f: %s\n", ratio, kGoal,
                ratio <= kGoal && g_dataLayer.lost == 0 ? "met" : "MISSED");
    // The provider's and client's loops sleep at least this long between
    // passes over their timers, so sampling and publishing at 1 ms are
    // served at that period instead: a floor below which the data layer's
    // latency does not go whatever the subscription asks.
    std::printf("  floor of the data layer's timers: a loop pass at most every %u ms (the bare pair: %u ms)\n",
                10u, kLatencyIntervalMs);
  }
  benchmark::Shutdown();
  return 0;
}
