// Notifications per second from one provider to one client for 1, 100 and
// 10,000 subscribed nodes at the shortest publish intervals, against the
// ideal; fan-out of one
// node to 1, 10 and 100 subscriptions; latency from a value change to the
// user's callback.

#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>
#include <zmq.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "broker.h"
#include "client.h"
#include "provider.h"
#include "sub_node_sub_settings.h"
#include "subscription_reflection.h"
#include "subscriptions_client.h"
#include "subscriptions_provider.h"
#include "support/broker_env.h"
#include "sub_test_util.h"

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

class Setup {
 public:
  explicit Setup(IProviderNode* node, const std::string& pattern) {
    m_context = zmq_ctx_new();
    m_env = std::make_unique<test::BrokerEnv>(m_context, "subs-bench");
    ProviderOptions options;
    options.disconnectPauseMs = 10;
    options.endPauseMs = 10;
    options.holder.subscriptions = SubscriptionsProvider::factory();
    m_reflection = std::make_unique<SubscriptionReflection>(nullptr, nullptr);
    m_env->config().reflection = m_reflection.get();
    m_reflection->setTimeoutHandler(&m_env->createBroker().getCommunication().getTimeoutHandler());
    m_env->startBroker();
    m_provider = std::make_unique<Provider>(m_context, m_env->backend(), nullptr, nullptr, options);
    m_provider->registerNode(pattern, node);
    m_provider->start();
    ClientOptions clientOptions;
    clientOptions.subscriptions = SubscriptionsClient::factory();
    m_client = std::make_unique<Client>(m_context, m_env->frontend(), nullptr, nullptr, clientOptions);
    eventually([&] {
      Variant v;
      return m_client->readSync(pattern == "bench/**" ? "bench/0" : pattern, &v).isSuccess();
    });
  }
  ~Setup() {
    m_client.reset();
    m_provider->stop();
    m_provider.reset();
    // The reflection goes after the broker's stop, before the broker.
    m_env->broker().stop();
    m_reflection.reset();
    m_env.reset();
    zmq_ctx_term(m_context);
  }
  Client& client() { return *m_client; }

 private:
  void* m_context = nullptr;
  std::unique_ptr<test::BrokerEnv> m_env;
  std::unique_ptr<SubscriptionReflection> m_reflection;
  std::unique_ptr<Provider> m_provider;
  std::unique_ptr<Client> m_client;
};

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
    if (result.isFailed()) failed.fetch_add(1, std::memory_order_relaxed);
    items.fetch_add(list.size(), std::memory_order_relaxed);
  };
  setup.client().createSubscriptionSync(properties(Props{.id = "tp", .publish = publishMs}), callback);
  std::set<std::string> addresses;
  for (size_t i = 0; i < nodes; ++i) addresses.insert("bench/" + std::to_string(i));
  setup.client().subscribeSync("tp", addresses);
  eventually([&] { return items.load() >= nodes; }, 30000);
  double perSecond = 0;
  for (auto _ : state) {
    const uint64_t start = items.load();
    const auto begin = Clock::now();
    // One second of traffic per iteration.
    std::this_thread::sleep_for(std::chrono::seconds(1));
    const double seconds = std::chrono::duration<double>(Clock::now() - begin).count();
    state.SetIterationTime(seconds);
    perSecond = static_cast<double>(items.load() - start) / seconds;
  }
  const double ideal = static_cast<double>(nodes) * 1000.0 / publishMs;
  state.counters["notifications_per_s"] = perSecond;
  state.counters["ideal_per_s"] = ideal;
  state.counters["ratio"] = perSecond / ideal;
  state.SetLabel(perSecond >= 0.9 * ideal ? "within 90% of the ideal" : "BELOW 90% OF THE IDEAL");
  if (failed.load() != 0) state.SkipWithError("notifications with a failed result");
}
BENCHMARK(BM_NotificationsPerSecond)
    ->ArgsProduct({{1, 100, 10000}, {SubNodeSubscriptionSettings::kDefaultMinimumPublishInterval}})
    ->UseManualTime()
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);

void BM_FanOut(benchmark::State& state) {
  const auto subscriptions = static_cast<int>(state.range(0));
  ValueNode node;
  node.set(0.0);
  Setup setup(&node, "bench/fan");
  std::atomic<double> lastSeen[100];
  for (auto& v : lastSeen) v.store(-1);
  for (int s = 0; s < subscriptions; ++s) {
    const std::string id = "fan" + std::to_string(s);
    setup.client().createSubscriptionSync(properties(Props{.id = id, .publish = 50}),
                                          [&lastSeen, s](DlResult, const std::vector<NotifyItem>& list) {
                                            for (const auto& item : list) {
                                              if (item.data.getType() == VariantType::FLOAT64) {
                                                lastSeen[s].store(item.data.getFloat64());
                                              }
                                            }
                                          });
    setup.client().subscribeSync(id, "bench/fan");
  }
  double value = 0;
  for (auto _ : state) {
    value += 1;
    const auto begin = Clock::now();
    node.set(value);
    eventually([&] {
      for (int s = 0; s < subscriptions; ++s) {
        if (lastSeen[s].load() != value) return false;
      }
      return true;
    }, 10000);
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - begin).count());
  }
  state.counters["subscriptions"] = subscriptions;
}
BENCHMARK(BM_FanOut)->Arg(1)->Arg(10)->Arg(100)->UseManualTime()->Iterations(20)->Unit(benchmark::kMillisecond);

void BM_ChangeToCallbackLatency(benchmark::State& state) {
  ValueNode node;
  node.set(0.0);
  Setup setup(&node, "bench/lat");
  std::atomic<double> lastSeen{-1};
  setup.client().createSubscriptionSync(properties(Props{.id = "lat", .publish = 50}),
                                        [&lastSeen](DlResult, const std::vector<NotifyItem>& list) {
                                          for (const auto& item : list) {
                                            if (item.data.getType() == VariantType::FLOAT64) {
                                              lastSeen.store(item.data.getFloat64());
                                            }
                                          }
                                        });
  setup.client().subscribeSync("lat", "bench/lat");
  double value = 0;
  for (auto _ : state) {
    value += 1;
    const auto begin = Clock::now();
    node.set(value);
    while (lastSeen.load() != value) std::this_thread::sleep_for(std::chrono::microseconds(50));
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - begin).count());
  }
}
BENCHMARK(BM_ChangeToCallbackLatency)->UseManualTime()->Iterations(30)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
