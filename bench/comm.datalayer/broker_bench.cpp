// Read round trip client -> broker -> provider -> broker -> client, through
// the data-layer broker and through the same topology of bare ROUTER
// sockets with no data-layer logic (the floor). Prints both and the ratio.

#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>
#include <zmq.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "broker.h"
#include "server_directory.h"
#include "support/broker_env.h"
#include "support/environment.h"
#include "zmq_message.h"
#include "support/message_values.h"

using namespace comm::datalayer;

namespace {

constexpr const char* kAddress = "bench/node";
// A pattern whose items only the provider knows; a browse of one of them
// asks the provider whether it exists.
constexpr const char* kListPattern = "bench/list/*";
constexpr const char* kListItem = "bench/list/item";

struct Endpoints {
  std::string frontend;
  std::string backend;
};

void setInt(void* socket, int option, int value) { zmq_setsockopt(socket, option, &value, sizeof value); }

// The longest wait for one answer; a lost one ends the case.
constexpr int kAnswerLimitMs = 5000;

// Provider side: answers every read with a payload of the given size.
// Stops when the socket is closed under it (context terminated).
class EchoProvider {
 public:
  EchoProvider(void* context, const std::string& backend, size_t payload, bool dataLayer)
      : m_payload(payload, 'x'), m_dataLayer(dataLayer) {
    m_socket = zmq_socket(context, ZMQ_DEALER);
    setInt(m_socket, ZMQ_LINGER, 0);
    const char identity[] = "\x80" "bench-provider";
    zmq_setsockopt(m_socket, ZMQ_ROUTING_ID, identity, sizeof identity - 1);
    zmq_connect(m_socket, backend.c_str());
    if (m_dataLayer) {
      m_registered = false;
      ZmqMessage reg(ZmqMessage::REGISTER, kAddress, 1, Variant());
      reg.send(m_socket, uint64_t{0});
      zmq_pollitem_t item{m_socket, 0, ZMQ_POLLIN, 0};
      ZmqMessage answer(ZmqMessage::UNKNOWN, "", 0, Variant());
      if (zmq_poll(&item, 1, kAnswerLimitMs) == 1) {
        m_registered = static_cast<int32_t>(answer.recv(m_socket)) >= 0 && static_cast<int32_t>(answer.getStatusCode(0)) >= 0;
      } else {
        std::fprintf(stderr, "no answer to the registration within 5 s\n");
      }
      ZmqMessage list(ZmqMessage::REGISTER, kListPattern, 2, Variant());
      list.send(m_socket, uint64_t{0});
      ZmqMessage listAnswer(ZmqMessage::UNKNOWN, "", 0, Variant());
      m_registered = m_registered && zmq_poll(&item, 1, kAnswerLimitMs) == 1 &&
                     static_cast<int32_t>(listAnswer.recv(m_socket)) >= 0 && static_cast<int32_t>(listAnswer.getStatusCode(0)) >= 0;
    }
    m_thread = std::thread([this] { run(); });
  }
  ~EchoProvider() {
    m_stop = true;
    m_thread.join();
    zmq_close(m_socket);
  }
  // Both registrations answered without error (always true on the raw path).
  bool registered() const { return m_registered; }

 private:
  void run() {
    zmq_pollitem_t item{m_socket, 0, ZMQ_POLLIN, 0};
    while (!m_stop) {
      if (zmq_poll(&item, 1, 20) != 1) continue;
      if (m_dataLayer) {
        ZmqMessage request(ZmqMessage::UNKNOWN, "", 0, Variant());
        if (static_cast<int32_t>(request.recv(m_socket)) < 0) continue;
        if (request.getMessageType(0).type == ZmqMessage::READ) {
          setRawData(request, 25, m_payload.data(), m_payload.size(), 0);
        }
        request.setStatusCode(DL_OK, 0);
        request.send(m_socket, uint64_t{0});
      } else {
        // [client id][""][request...] -> [client id][""][payload]
        zmq_msg_t frames[2];
        int count = 0;
        int more = 1;
        while (more) {
          zmq_msg_t frame;
          zmq_msg_init(&frame);
          zmq_msg_recv(&frame, m_socket, 0);
          more = zmq_msg_more(&frame);
          if (count < 2) {
            zmq_msg_init(&frames[count]);
            zmq_msg_move(&frames[count], &frame);
            ++count;
          }
          zmq_msg_close(&frame);
        }
        if (count == 2) {
          zmq_msg_send(&frames[0], m_socket, ZMQ_SNDMORE);
          zmq_msg_send(&frames[1], m_socket, ZMQ_SNDMORE);
          zmq_send(m_socket, m_payload.data(), m_payload.size(), 0);
        }
        for (int i = 0; i < count; ++i) zmq_msg_close(&frames[i]);
      }
    }
  }

  void* m_socket;
  std::string m_payload;
  bool m_dataLayer;
  bool m_registered = true;
  std::atomic<bool> m_stop{false};
  std::thread m_thread;
};

// The floor: a thread that moves frames between two ROUTER sockets.
class RawRouter {
 public:
  RawRouter(void* context, const Endpoints& endpoints) {
    m_frontend = zmq_socket(context, ZMQ_ROUTER);
    m_backend = zmq_socket(context, ZMQ_ROUTER);
    setInt(m_frontend, ZMQ_LINGER, 0);
    setInt(m_backend, ZMQ_LINGER, 0);
    zmq_bind(m_frontend, endpoints.frontend.c_str());
    zmq_bind(m_backend, endpoints.backend.c_str());
    m_thread = std::thread([this] { run(); });
  }
  ~RawRouter() {
    m_stop = true;
    m_thread.join();
    zmq_close(m_frontend);
    zmq_close(m_backend);
  }

 private:
  static void forward(void* from, void* to, const void* prefix, size_t prefixSize, bool dropFirst) {
    if (prefix != nullptr) zmq_send(to, prefix, prefixSize, ZMQ_SNDMORE);
    bool first = true;
    int more = 1;
    while (more) {
      zmq_msg_t frame;
      zmq_msg_init(&frame);
      zmq_msg_recv(&frame, from, 0);
      more = zmq_msg_more(&frame);
      if (!(first && dropFirst)) zmq_msg_send(&frame, to, more ? ZMQ_SNDMORE : 0);
      zmq_msg_close(&frame);
      first = false;
    }
  }

  void run() {
    static const char provider[] = "\x80" "bench-provider";
    zmq_pollitem_t items[2] = {{m_frontend, 0, ZMQ_POLLIN, 0}, {m_backend, 0, ZMQ_POLLIN, 0}};
    while (!m_stop) {
      if (zmq_poll(items, 2, 20) <= 0) continue;
      if (items[0].revents & ZMQ_POLLIN) forward(m_frontend, m_backend, provider, sizeof provider - 1, false);
      if (items[1].revents & ZMQ_POLLIN) forward(m_backend, m_frontend, nullptr, 0, true);
    }
  }

  void* m_frontend;
  void* m_backend;
  std::atomic<bool> m_stop{false};
  std::thread m_thread;
};

Endpoints endpointsFor(bool ipc, const std::string& dir, const std::string& tag) {
  if (ipc) return {"ipc://" + dir + "/raw-frontend-" + tag, "ipc://" + dir + "/raw-backend-" + tag};
  return {"inproc://raw-frontend-" + tag, "inproc://raw-backend-" + tag};
}

// One request kind to one address, repeated, through the broker or the raw
// router; the slowest single round trip is reported as worst_us.
void roundTrips(benchmark::State& state, ZmqMessage::MessageTypes kind, const char* address, size_t payload,
                bool ipc, bool dataLayer) {
  test::TempDir dir("broker-bench");
  const std::string tag = test::uniqueName("");
  void* context = zmq_ctx_new();

  std::unique_ptr<test::BrokerEnv> broker;
  std::unique_ptr<RawRouter> raw;
  Endpoints endpoints;
  if (dataLayer) {
    broker = std::make_unique<test::BrokerEnv>(context, "broker-bench");
    broker->startBroker();
    endpoints.frontend = broker->broker().getBindNode(ipc ? BindNode::IPC_FRONTEND : BindNode::INPROC_FRONTEND);
    endpoints.backend = broker->broker().getBindNode(ipc ? BindNode::IPC_BACKEND : BindNode::INPROC_BACKEND);
  } else {
    endpoints = endpointsFor(ipc, dir.path(), tag);
    raw = std::make_unique<RawRouter>(context, endpoints);
  }
  auto provider = std::make_unique<EchoProvider>(context, endpoints.backend, payload, dataLayer);

  void* client = zmq_socket(context, ZMQ_DEALER);
  setInt(client, ZMQ_LINGER, 0);
  zmq_connect(client, endpoints.frontend.c_str());

  uint32_t requestId = 0;
  double worstNs = 0;
  if (!provider->registered()) state.SkipWithError("the provider's registration failed");
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    ZmqMessage request(kind, address, ++requestId, Variant());
    request.send(client, uint64_t{0});
    zmq_pollitem_t item{client, 0, ZMQ_POLLIN, 0};
    if (zmq_poll(&item, 1, kAnswerLimitMs) != 1) {
      state.SkipWithError("no answer within 5 s");
      break;
    }
    ZmqMessage answer(ZmqMessage::UNKNOWN, "", 0, Variant());
    // A raw answer is no message of ours: only its arrival counts. The
    // broker's must be a success, or the round trip is not the one named.
    const bool received = static_cast<int32_t>(answer.recv(client)) >= 0;
    if (dataLayer && (!received || static_cast<int32_t>(answer.getStatusCode(0)) < 0)) {
      state.SkipWithError("the broker answered with an error");
      break;
    }
    benchmark::DoNotOptimize(answer.getDataCount());
    const double ns = std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count();
    worstNs = std::max(worstNs, ns);
  }
  state.counters["worst_us"] = worstNs / 1000.0;
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(payload));

  zmq_close(client);
  provider.reset();
  broker.reset();
  raw.reset();
  zmq_ctx_term(context);
}

// state.range(0): payload bytes; range(1): 0 inproc, 1 ipc; range(2): 0 raw, 1 broker.
void BM_ReadRoundTrip(benchmark::State& state) {
  roundTrips(state, ZmqMessage::READ, kAddress, static_cast<size_t>(state.range(0)), state.range(1) != 0,
             state.range(2) != 0);
}

// A browse of an item below a one-segment wildcard: the broker finds in its
// directory that only the provider knows the item, asks it and merges the
// answer with the registered names.
// state.range(0): 0 inproc, 1 ipc; range(1): 0 raw, 1 broker.
void BM_BrowseRoundTrip(benchmark::State& state) {
  roundTrips(state, ZmqMessage::BROWSE, kListItem, 8, state.range(0) != 0, state.range(1) != 0);
}

BENCHMARK(BM_BrowseRoundTrip)
    ->ArgNames({"ipc", "broker"})
    ->ArgsProduct({{0, 1}, {0, 1}})
    ->UseRealTime()
    ->Unit(benchmark::kMicrosecond);

BENCHMARK(BM_ReadRoundTrip)
    ->ArgNames({"bytes", "ipc", "broker"})
    ->ArgsProduct({{8, 1024, 65536}, {0, 1}, {0, 1}})
    ->UseRealTime()
    ->Unit(benchmark::kMicrosecond);

// Collects the mean time per run so that the ratios can be printed.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.run_type == Run::RT_Iteration && !run.error_occurred) {
        m_times[run.benchmark_name()] = run.GetAdjustedRealTime();
      }
    }
    ConsoleReporter::ReportRuns(runs);
  }

  void printRatios() const {
    std::printf("\nbroker / raw ROUTER round trip (same payload and transport):\n");
    for (const auto& [name, time] : m_times) {
      const std::string marker = "broker:1";
      const size_t at = name.find(marker);
      if (at == std::string::npos) continue;
      std::string rawName = name;
      rawName.replace(at, marker.size(), "broker:0");
      auto raw = m_times.find(rawName);
      if (raw == m_times.end() || raw->second <= 0) continue;
      std::printf("  %-60s broker %9.2f us  raw %9.2f us  ratio %5.2f\n", rawName.c_str(), time, raw->second,
                  time / raw->second);
    }
    std::printf("\nsizeof(ZmqMessage) = %zu, sizeof(OpenRequest) = %zu\n", sizeof(ZmqMessage), sizeof(OpenRequest));
  }

 private:
  std::map<std::string, double> m_times;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.printRatios();
  benchmark::Shutdown();
  return 0;
}
