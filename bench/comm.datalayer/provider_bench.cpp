// Dispatch cost of the provider's node registry with 10k registered
// patterns, and the read round trip client -> broker -> provider -> client
// through the library (Client, Broker, Provider) next to the same topology
// of bare ZeroMQ sockets, printed as a ratio. The secured ipc path that a
// default system uses is measured in read_round_trip_bench.cpp.

#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>
#include <zmq.h>

#include <atomic>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "broker.h"
#include "client.h"
#include "control_comm.h"
#include "comm/datalayer/node_base.h"
#include "provider.h"
#include "provider_holder.h"
#include "support/broker_env.h"
#include "support/environment.h"

using namespace comm::datalayer;

namespace {

// Registers nodes in a ProviderHolder or behind a Provider and times how long a read takes to
// reach them, with a hash map or bare sockets as the yardstick. The dispatch cases call the
// registry directly in one thread, while the round trip sends a request through a broker thread
// and back. The benchmark cases share no state; what joins them is the reporter, which keeps the
// time per case name and pairs the names up after the run. Renaming a case or its arguments
// therefore also changes which ratios are printed.
class EchoNode : public NodeBase {
 public:
  explicit EchoNode(size_t payload = 8) : m_payload(payload, 'x') {}
  void onRead(const std::string&, const Variant*, const ResponseCallback& callback) override {
    Variant value;
    value.setValue(m_payload);
    // The Variant lives on this stack frame and the callback runs before onRead returns, so the
    // pointer is valid only during the call. A callback that needs the value later has to copy it.
    callback(DL_OK, &value);
  }

 private:
  std::string m_payload;
};

// ---- dispatch in the registry --------------------------------------------------

void BM_DispatchWith10kPatterns(benchmark::State& state) {
  // The counters are only compared after the loop and order no other data, so relaxed increments
  // are enough.
  std::atomic<uint64_t> sent{0};
  std::atomic<uint64_t> refused{0};  // answers with an error: not the dispatch to a node
  ProviderHolder holder(
      [&sent, &refused](ZmqMessage& answer) {
        sent.fetch_add(1, std::memory_order_relaxed);
        // The cast turns a status with bit 31 set negative, and only those count as refused:
        // 0x80000001 becomes -2147483647, while 0 stays 0.
        if (static_cast<int32_t>(answer.getStatusCode(0)) < 0) refused.fetch_add(1, std::memory_order_relaxed);
      },
      nullptr);
  TimeoutHandler handler;
  holder.setTimeoutHandler(&handler);
  std::vector<std::unique_ptr<EchoNode>> nodes;
  for (int i = 0; i < 10000; ++i) {
    nodes.push_back(std::make_unique<EchoNode>());
    std::string pattern;
    // Four shapes of pattern alternate: a single-level wildcard at the end, a multi-level one, a
    // plain address and a wildcard in the middle. The index in the text keeps all 10,000 patterns
    // distinct.
    switch (i % 4) {
      case 0: pattern = "motion/axs/a" + std::to_string(i) + "/cfg/*"; break;
      case 1: pattern = "fieldbuses/ethercat/s" + std::to_string(i) + "/**"; break;
      case 2: pattern = "plc/app/p" + std::to_string(i / 100) + "/v" + std::to_string(i); break;
      default: pattern = "motion/kin/k" + std::to_string(i) + "/*/state"; break;
    }
    // The registry gets a raw pointer; the vector keeps ownership, and growing it moves the
    // unique_ptrs but not the nodes.
    holder.registerNode(pattern, nodes.back().get());
  }
  // One address for each shape, chosen so that the index picks the right case: 4000 % 4 is 0, 4001
  // % 4 is 1, 4002 % 4 is 2 with 4002 / 100 = 40, and 4003 % 4 is 3. Changing a number without
  // keeping its remainder leaves the address without a pattern.
  const std::vector<std::string> addresses{"motion/axs/a4000/cfg/lim", "fieldbuses/ethercat/s4001/a/b/c",
                                           "plc/app/p40/v4002", "motion/kin/k4003/x/state"};
  size_t i = 0;
  for (auto _ : state) {
    // Building the message is part of the measured time, since it happens once per iteration
    // inside the loop.
    auto* message = new ZmqMessage(ZmqMessage::READ, addresses[i++ % addresses.size()], 1, Variant());
    // The holder's lock is held across the whole invocation, so its cost is in the figure as well.
    holder.lock();
    holder.invokeNode(message, ZmqMessage::READ, 0);
    holder.unlock();
  }
  // The handler was declared after the holder and is destroyed before it, so it is detached here
  // while both still exist.
  holder.setTimeoutHandler(nullptr);
  // Exactly one answer per request is expected: a missing answer and a doubled one both make the
  // counts differ.
  if (sent.load() != static_cast<uint64_t>(state.iterations())) state.SkipWithError("a request went unanswered");
  if (refused.load() != 0) state.SkipWithError("a request was answered with an error");
}
BENCHMARK(BM_DispatchWith10kPatterns)->Unit(benchmark::kMicrosecond);

void BM_FindHandlerIn10kPatterns(benchmark::State& state) {
  ProviderHolder holder([](ZmqMessage&) {}, nullptr);
  EchoNode node;
  for (int i = 0; i < 10000; ++i) holder.registerNode("motion/axs/a" + std::to_string(i) + "/cfg/*", &node);
  const std::string address = "motion/axs/a7777/cfg/lim";
  // All patterns share one node, so this check tells a hit from a miss before timing starts; a
  // lookup that fails early would otherwise give a meaninglessly short time.
  if (holder.findProvider(address, ZmqMessage::READ) != &node) {
    state.SkipWithError("the address finds no node");
    return;
  }
  for (auto _ : state) benchmark::DoNotOptimize(holder.findProvider(address, ZmqMessage::READ));
}
BENCHMARK(BM_FindHandlerIn10kPatterns)->Unit(benchmark::kMicrosecond);

// Baseline of the dispatch: 10k concrete addresses of the same shapes in a
// std::unordered_map, the node found and its onRead answered directly.
void BM_DispatchBaselineMap(benchmark::State& state) {
  // Declared before the map, so the nodes outlive the raw pointers stored in it.
  std::vector<std::unique_ptr<EchoNode>> nodes;
  std::unordered_map<std::string, EchoNode*> map;
  for (int i = 0; i < 10000; ++i) {
    nodes.push_back(std::make_unique<EchoNode>());
    std::string address;
    switch (i % 4) {
      // Where the registry has a wildcard, the key here holds the concrete text that the wildcard
      // would match, so the four addresses below are found by plain equality.
      case 0: address = "motion/axs/a" + std::to_string(i) + "/cfg/lim"; break;
      case 1: address = "fieldbuses/ethercat/s" + std::to_string(i) + "/a/b/c"; break;
      case 2: address = "plc/app/p" + std::to_string(i / 100) + "/v" + std::to_string(i); break;
      default: address = "motion/kin/k" + std::to_string(i) + "/x/state"; break;
    }
    map.emplace(address, nodes.back().get());
  }
  const std::vector<std::string> addresses{"motion/axs/a4000/cfg/lim", "fieldbuses/ethercat/s4001/a/b/c",
                                           "plc/app/p40/v4002", "motion/kin/k4003/x/state"};
  uint64_t answered = 0;
  // The callback object is built once outside the loop, which keeps its construction out of the
  // timing.
  const NodeBase::ResponseCallback answer = [&answered](DlResult, const Variant*) { ++answered; };
  size_t i = 0;
  for (auto _ : state) {
    const std::string& address = addresses[i++ % addresses.size()];
    const auto found = map.find(address);
    if (found != map.end()) found->second->onRead(address, nullptr, answer);
  }
  // A failed lookup skips onRead and leaves the count short, so a miss shows up here instead of
  // passing as a fast dispatch.
  if (answered != static_cast<uint64_t>(state.iterations())) state.SkipWithError("an address finds no node");
}
BENCHMARK(BM_DispatchBaselineMap)->Unit(benchmark::kMicrosecond);

// Baseline of the handler lookup: the same 10k ids as concrete addresses in
// a std::unordered_map.
void BM_FindHandlerBaselineMap(benchmark::State& state) {
  EchoNode node;
  std::unordered_map<std::string, EchoNode*> map;
  for (int i = 0; i < 10000; ++i) map.emplace("motion/axs/a" + std::to_string(i) + "/cfg/lim", &node);
  const std::string address = "motion/axs/a7777/cfg/lim";
  // Hashing the address and comparing the key are the whole work; no node is called, as in the
  // registry's lookup case.
  for (auto _ : state) benchmark::DoNotOptimize(map.find(address));
}
BENCHMARK(BM_FindHandlerBaselineMap)->Unit(benchmark::kMicrosecond);

// ---- round trip -------------------------------------------------------------------

void setInt(void* socket, int option, int value) { zmq_setsockopt(socket, option, &value, sizeof value); }

// The bare topology: a ROUTER-ROUTER relay and a DEALER that echoes.
class RawTopology {
 public:
  // The context belongs to the caller and must outlive this object. Both binds come before the
  // connect, and the routing id is set before the connect because it only applies to connections
  // made afterwards.
  RawTopology(void* context, const std::string& frontend, const std::string& backend, size_t payload)
      : m_payload(payload, 'x') {
    m_frontend = zmq_socket(context, ZMQ_ROUTER);
    m_backend = zmq_socket(context, ZMQ_ROUTER);
    // Without linger 0, terminating the context could wait for messages that were never delivered.
    setInt(m_frontend, ZMQ_LINGER, 0);
    setInt(m_backend, ZMQ_LINGER, 0);
    zmq_bind(m_frontend, frontend.c_str());
    zmq_bind(m_backend, backend.c_str());
    m_provider = zmq_socket(context, ZMQ_DEALER);
    setInt(m_provider, ZMQ_LINGER, 0);
    zmq_setsockopt(m_provider, ZMQ_ROUTING_ID, "P", 1);
    zmq_connect(m_provider, backend.c_str());
    // From here on the two routers belong to the routing thread and the dealer to the echo thread.
    // ZeroMQ sockets must not be used by two threads at once, so the constructor does not touch
    // them again.
    m_router = std::thread([this] { route(); });
    m_echo = std::thread([this] { echo(); });
    // The provider's connection must stand before the first request.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  ~RawTopology() {
    // Both loops poll for at most 20 ms at a time, so they notice the flag soon. The joins must
    // come before the closes, or a thread could still be using a closed socket.
    m_stop = true;
    m_router.join();
    m_echo.join();
    zmq_close(m_provider);
    zmq_close(m_frontend);
    zmq_close(m_backend);
  }

 private:
  // A request arrives as [client id][""][request] and leaves as ["P"][client id][""][request]; the
  // backend router uses up "P" to pick the provider. An answer arrives as ["P"][client
  // id][""][payload], loses its first frame here, and the frontend router uses up the client id.
  static void forward(void* from, void* to, bool toProvider) {
    if (toProvider) zmq_send(to, "P", 1, ZMQ_SNDMORE);
    bool first = true;
    int more = 1;
    while (more) {
      zmq_msg_t frame;
      zmq_msg_init(&frame);
      zmq_msg_recv(&frame, from, 0);
      // Has to be read before the send, because a successful send empties the frame.
      more = zmq_msg_more(&frame);
      if (toProvider || !first) zmq_msg_send(&frame, to, more ? ZMQ_SNDMORE : 0);
      // Frees the dropped identity frame; after a successful send the frame is already empty and
      // the close does nothing.
      zmq_msg_close(&frame);
      first = false;
    }
  }
  void route() {
    zmq_pollitem_t items[2] = {{m_frontend, 0, ZMQ_POLLIN, 0}, {m_backend, 0, ZMQ_POLLIN, 0}};
    while (!m_stop) {
      // A timeout or an error leads back to the check of the stop flag. ZeroMQ delivers multipart
      // messages whole, so after POLLIN the remaining frames can be received without waiting for
      // the peer.
      if (zmq_poll(items, 2, 20) <= 0) continue;
      if (items[0].revents & ZMQ_POLLIN) forward(m_frontend, m_backend, true);
      if (items[1].revents & ZMQ_POLLIN) forward(m_backend, m_frontend, false);
    }
  }
  void echo() {
    zmq_pollitem_t item{m_provider, 0, ZMQ_POLLIN, 0};
    while (!m_stop) {
      if (zmq_poll(&item, 1, 20) != 1) continue;
      std::vector<std::string> frames;
      int more = 1;
      while (more) {
        zmq_msg_t frame;
        zmq_msg_init(&frame);
        zmq_msg_recv(&frame, m_provider, 0);
        more = zmq_msg_more(&frame);
        frames.emplace_back(static_cast<const char*>(zmq_msg_data(&frame)), zmq_msg_size(&frame));
        zmq_msg_close(&frame);
      }
      // [client id][""][request] -> [client id][""][payload]
      if (frames.size() < 2) continue;
      zmq_send(m_provider, frames[0].data(), frames[0].size(), ZMQ_SNDMORE);
      zmq_send(m_provider, "", 0, ZMQ_SNDMORE);
      zmq_send(m_provider, m_payload.data(), m_payload.size(), 0);
    }
  }

  std::string m_payload;
  void* m_frontend;
  void* m_backend;
  void* m_provider;
  // Written by the destructor's thread and read by both loops, hence atomic.
  std::atomic<bool> m_stop{false};
  std::thread m_router;
  std::thread m_echo;
};

// state.range(0): payload bytes; range(1): 0 inproc, 1 ipc; range(2): 0 raw, 1 data layer.
void BM_ReadRoundTrip(benchmark::State& state) {
  const size_t payload = static_cast<size_t>(state.range(0));
  const bool ipc = state.range(1) != 0;
  const bool dataLayer = state.range(2) != 0;
  const test::TempDir folder("provider-bench");
  if (folder.path().empty()) {
    state.SkipWithError("no temporary directory");
    return;
  }
  const std::string& dir = folder.path();
  const std::string tag = test::uniqueName("pbench");
  void* context = zmq_ctx_new();

  if (dataLayer) {
    test::BrokerEnv env(context, "pbench");
    if (!env.startBroker()) {
      state.SkipWithError("broker did not start");
      zmq_ctx_term(context);
      return;
    }
    const std::string frontend = env.broker().getBindNode(ipc ? BindNode::IPC_FRONTEND : BindNode::INPROC_FRONTEND);
    const std::string backend = env.broker().getBindNode(ipc ? BindNode::IPC_BACKEND : BindNode::INPROC_BACKEND);
    // Declared outside the inner block so that the node outlives the provider it is registered
    // with.
    EchoNode node(payload);
    {
      Provider provider(context, backend, nullptr, nullptr);
      provider.registerNode("bench/node", &node);
      provider.start();
      // Over ipc the client gets the bare scheme and the real frontend address goes to
      // ControlComm; over inproc the client gets the address itself.
      Client client(context, ipc ? "ipc://" : frontend, nullptr,
                    ipc ? new ControlComm(frontend, 2069) : nullptr);
      Variant value;
      // Repeats an untimed read until the node is reachable, up to 200 times with 10 ms pauses. If
      // none succeeds, the first timed read reports the failure.
      for (int i = 0; i < 200 && client.readSync("bench/node", &value, "") != DL_OK; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
      for (auto _ : state) {
        if (client.readSync("bench/node", &value, "") != DL_OK) {
          state.SkipWithError("read failed");
          break;
        }
      }
    }
    // Provider and client are already destroyed at the end of the block above, so the broker stops
    // after its peers.
    env.stopBroker();
  } else {
    const std::string frontend = ipc ? "ipc://" + dir + "/raw-f" : "inproc://raw-f-" + tag;
    const std::string backend = ipc ? "ipc://" + dir + "/raw-b" : "inproc://raw-b-" + tag;
    RawTopology raw(context, frontend, backend, payload);
    void* client = zmq_socket(context, ZMQ_DEALER);
    setInt(client, ZMQ_LINGER, 0);
    setInt(client, ZMQ_RCVTIMEO, 5000);  // a lost answer ends the case
    zmq_connect(client, frontend.c_str());
    const std::string request(24, 'r');
    bool answered = true;
    for (auto _ : state) {
      // The empty frame is the delimiter that the echo sends back too, so the answer has two
      // frames and the loop below reads both.
      zmq_send(client, "", 0, ZMQ_SNDMORE);
      zmq_send(client, request.data(), request.size(), 0);
      int more = 1;
      while (more) {
        zmq_msg_t frame;
        zmq_msg_init(&frame);
        answered = zmq_msg_recv(&frame, client, 0) >= 0;
        // A timeout makes the receive return -1; answered then turns false and ends the frame loop
        // as well.
        more = answered && zmq_msg_more(&frame);
        zmq_msg_close(&frame);
      }
      if (!answered) {
        state.SkipWithError("no answer within 5 s");
        break;
      }
    }
    // Must precede the context's termination, which blocks while a socket is open.
    zmq_close(client);
  }
  // Counts the answer's payload once per read: 1,000 reads of 4096 bytes give 4,096,000 bytes.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(payload));
  zmq_ctx_term(context);
}

// The argument names become part of the case name, and printRatios searches for "datalayer:1" in
// it. Real time is used because the work happens in other threads while the caller waits.
BENCHMARK(BM_ReadRoundTrip)
    ->ArgNames({"bytes", "ipc", "datalayer"})
    ->ArgsProduct({{8, 1024, 4096, 65536}, {0, 1}, {0, 1}})
    ->UseRealTime()
    ->Unit(benchmark::kMicrosecond);

// Goal of the data layer's round trip against the bare topology.
constexpr double kGoal = 1.3;

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.run_type == Run::RT_Iteration && !run.error_occurred) {
        // Holds microseconds, as the cases set that unit and the printout says so. Aggregates and
        // failed runs are left out, and with repetitions the last one replaces the earlier ones.
        m_times[run.benchmark_name()] = run.GetAdjustedRealTime();
      }
    }
    ConsoleReporter::ReportRuns(runs);
  }
  void printRatios() const {
    std::printf("\nProvider registry / std::unordered_map of the same addresses:\n");
    const std::pair<const char*, const char*> pairs[] = {
        {"BM_DispatchWith10kPatterns", "BM_DispatchBaselineMap"},
        {"BM_FindHandlerIn10kPatterns", "BM_FindHandlerBaselineMap"}};
    for (const auto& [name, baseline] : pairs) {
      const auto own = m_times.find(name);
      const auto base = m_times.find(baseline);
      // A case that was filtered out or failed has no entry; its pair is skipped, as is a zero
      // baseline that would be divided by.
      if (own == m_times.end() || base == m_times.end() || base->second <= 0) continue;
      std::printf("  %-30s %9.3f us | %-28s %9.3f us | ratio %6.2f\n", name, own->second, baseline, base->second,
                  own->second / base->second);
    }
    std::printf("\nClient/Broker/Provider read round trip / bare ZeroMQ topology:\n");
    for (const auto& [name, time] : m_times) {
      const std::string marker = "datalayer:1";
      const size_t at = name.find(marker);
      if (at == std::string::npos) continue;
      std::string rawName = name;
      // Turns ".../ipc:1/datalayer:1/..." into the name of the raw case with the same payload and
      // transport.
      rawName.replace(at, marker.size(), "datalayer:0");
      const auto raw = m_times.find(rawName);
      if (raw == m_times.end() || raw->second <= 0) continue;
      // With 40 us raw, 50 us gives 1.25 and meets the goal, while 56 us gives 1.40 and misses it.
      const double ratio = time / raw->second;
      std::printf("  %-55s data layer %9.2f us  raw %9.2f us  ratio %5.2f  %s\n", rawName.c_str(), time, raw->second,
                  ratio, ratio <= kGoal ? "goal met (<= 1.3x)" : "GOAL MISSED (> 1.3x)");
    }
  }

 private:
  std::map<std::string, double> m_times;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  // Needs the times collected during the run, so it comes after it. A missed goal appears in the
  // text only; the exit code stays 0.
  reporter.printRatios();
  benchmark::Shutdown();
  return 0;
}
