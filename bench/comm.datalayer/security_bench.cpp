// Costs of secured access: a read round trip over TCP with CurveZMQ through
// the broker's secured servers next to bare ZeroMQ CURVE on the same
// topology (client, relaying router, provider), printed as a ratio; and the
// scope check of one request against 1,000 scopes; the ipc ping of a local
// client while a TCP peer floods garbage tokens.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>
#include <map>

#include "secured_fixture.h"

namespace comm::datalayer {
namespace {

using namespace testing;

void BM_SecuredReadRoundTrip(benchmark::State& state) {
  void* context = zmq_ctx_new();
  {
    SecuredBroker broker(context);
    broker.check().addScope(scope("reader", {"bench/**"}));
    if (!broker.start({"bench/value"})) {
      state.SkipWithError("broker did not start");
    } else {
      RawPeer peer(context, broker.tcpFrontend(), broker.server->getPublicKey());
      const Variant token = textToken(broker.issuer.mint("bench", {"reader"}, 3600));
      uint32_t id = 1;
      for (auto _ : state) {
        ZmqMessage request(ZmqMessage::READ, "bench/value", ++id, token);
        ZmqMessage answer(ZmqMessage::UNKNOWN, "", 0, Variant());
        if (!peer.request(request, answer) || static_cast<int32_t>(answer.getStatusCode(0)) < 0) {
          state.SkipWithError("read failed");
          break;
        }
      }
    }
  }
  zmq_ctx_term(context);
}
BENCHMARK(BM_SecuredReadRoundTrip)->UseRealTime();

// Bare ZeroMQ: a CURVE DEALER client, a relay thread with a CURVE ROUTER on
// TCP and a ROUTER on inproc, and a DEALER provider that answers in place.
void BM_RawCurveRoundTrip(benchmark::State& state) {
  void* context = zmq_ctx_new();
  char serverPublic[41], serverSecret[41], clientPublic[41], clientSecret[41];
  zmq_curve_keypair(serverPublic, serverSecret);
  zmq_curve_keypair(clientPublic, clientSecret);
  const std::string tcp = "tcp://127.0.0.1:" + std::to_string(freeTcpPort());
  const std::string inproc = "inproc://raw-backend-" + std::to_string(reinterpret_cast<uintptr_t>(&state));
  std::atomic<bool> stop{false};

  void* front = zmq_socket(context, ZMQ_ROUTER);
  const int one = 1, zero = 0;
  zmq_setsockopt(front, ZMQ_CURVE_SECRETKEY, serverSecret, 40);
  zmq_setsockopt(front, ZMQ_CURVE_SERVER, &one, sizeof one);
  zmq_setsockopt(front, ZMQ_LINGER, &zero, sizeof zero);
  zmq_bind(front, tcp.c_str());
  void* back = zmq_socket(context, ZMQ_ROUTER);
  zmq_setsockopt(back, ZMQ_LINGER, &zero, sizeof zero);
  zmq_bind(back, inproc.c_str());
  void* provider = zmq_socket(context, ZMQ_DEALER);
  zmq_setsockopt(provider, ZMQ_ROUTING_ID, "P", 1);
  zmq_setsockopt(provider, ZMQ_LINGER, &zero, sizeof zero);
  zmq_connect(provider, inproc.c_str());

  // Moves one multipart message, optionally with a leading frame added or
  // the leading frame dropped.
  auto forward = [](void* from, void* to, bool addRoute, bool dropFirst) {
    if (addRoute) zmq_send(to, "P", 1, ZMQ_SNDMORE);
    bool first = true;
    int more = 1;
    while (more != 0) {
      zmq_msg_t frame;
      zmq_msg_init(&frame);
      if (zmq_msg_recv(&frame, from, 0) < 0) {
        zmq_msg_close(&frame);
        return;
      }
      more = zmq_msg_more(&frame);
      if (first && dropFirst) {
        zmq_msg_close(&frame);
      } else {
        zmq_msg_send(&frame, to, more != 0 ? ZMQ_SNDMORE : 0);
      }
      first = false;
    }
  };
  std::thread relay([&] {
    zmq_pollitem_t items[2] = {{front, 0, ZMQ_POLLIN, 0}, {back, 0, ZMQ_POLLIN, 0}};
    while (!stop.load()) {
      if (zmq_poll(items, 2, 20) <= 0) continue;
      if (items[0].revents & ZMQ_POLLIN) forward(front, back, true, false);
      if (items[1].revents & ZMQ_POLLIN) forward(back, front, false, true);
    }
  });
  // The provider answers with the request itself.
  std::thread serve([&] {
    zmq_pollitem_t item{provider, 0, ZMQ_POLLIN, 0};
    while (!stop.load()) {
      if (zmq_poll(&item, 1, 20) <= 0) continue;
      forward(provider, provider, false, false);
    }
  });

  {
    RawPeer peer(context, tcp, serverPublic);
    Variant token = textToken("bench.token.text");
    uint32_t id = 1;
    for (auto _ : state) {
      ZmqMessage request(ZmqMessage::READ, "bench/value", ++id, token);
      ZmqMessage answer(ZmqMessage::UNKNOWN, "", 0, Variant());
      if (!peer.request(request, answer)) {
        state.SkipWithError("no answer");
        break;
      }
    }
  }
  stop.store(true);
  relay.join();
  serve.join();
  zmq_close(front);
  zmq_close(back);
  zmq_close(provider);
  (void)clientPublic;
  (void)clientSecret;
  zmq_ctx_term(context);
}
BENCHMARK(BM_RawCurveRoundTrip)->UseRealTime();

// One read request with a token of 10 scopes against 1,000 registered
// scopes, allowed (the usual case) and refused (with its diagnosis).
void BM_ScopeCheck1000Scopes(benchmark::State& state) {
  TokenScopeCheck check;
  for (int i = 0; i < 1000; ++i) {
    const std::string n = std::to_string(i);
    check.addScope(scope("scope-" + n, {"area" + n + "/**"}, {"area" + n + "/cfg/*"}, {}, {}));
  }
  std::vector<std::string> granted;
  for (int i = 0; i < 10; ++i) granted.push_back("scope-" + std::to_string(i * 97));
  std::sort(granted.begin(), granted.end());
  const Variant token = tokenRecord(&granted);
  const bool allowed = state.range(0) != 0;
  SocketPair pair;
  const std::string address = allowed ? "area97/axis/position" : "area98/axis/position";
  for (auto _ : state) {
    ZmqMessage message(ZmqMessage::READ, address, 1, token);
    // The case its argument names, or no figure: allowed, or refused with
    // its answer sent.
    bool expected = check.isAllowed(message, pair.near, false) == allowed;
    if (!allowed) {
      ZmqMessage answer(ZmqMessage::UNKNOWN, "", 0, Variant());
      expected = expected && pair.answered(answer, 0);
    }
    if (!expected) {
      state.SkipWithError(allowed ? "the request was refused" : "the request was not refused with an answer");
      break;
    }
  }
}
BENCHMARK(BM_ScopeCheck1000Scopes)->Arg(1)->Arg(0);

// The 99th percentile of an ipc ping of a local client, quiet and while one
// TCP peer floods garbage tokens (service answering: 0, silent: 1). Goal:
// within 2 ms during the flood.
std::map<std::string, double>& pingP99() {
  static std::map<std::string, double> figures;
  return figures;
}

void ipcPing(benchmark::State& state, bool flood, platform::idm::AuthService::Mode mode, const std::string& name) {
  void* context = zmq_ctx_new();
  {
    SecuredBroker broker(context);
    if (!broker.start({"bench/value"})) {
      state.SkipWithError("broker did not start");
    } else {
      broker.auth().setMode(mode);
      std::atomic<bool> stop{false};
      std::atomic<uint64_t> floodAnswers{0};
      std::thread flooder;
      if (flood) {
        flooder = std::thread([&] {
          RawPeer peer(context, broker.tcpFrontend(), broker.server->getPublicKey());
          uint32_t id = 0;
          while (!stop.load()) {
            for (int i = 0; i < 50; ++i) {
              const Variant garbage = textToken("garbage-" + std::to_string(++id));
              ZmqMessage read(ZmqMessage::READ, "bench/value", id, garbage);
              peer.send(read);
            }
            ZmqMessage answer(ZmqMessage::UNKNOWN, "", 0, Variant());
            while (peer.receive(answer, 1)) ++floodAnswers;
          }
        });
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
      }
      // The flood reached the broker while the pings ran: it answered some
      // of it, or asked the service about its tokens.
      const uint64_t answersBefore = floodAnswers.load();
      const uint64_t askedBefore = broker.auth().requests();
      RawPeer local(context, broker.ipcFrontend(), "", false);
      std::vector<double> rtt;
      uint32_t id = 1;
      bool answered = true;
      for (auto _ : state) {
        ZmqMessage ping(ZmqMessage::PING, "", ++id, Variant());
        ZmqMessage answer(ZmqMessage::UNKNOWN, "", 0, Variant());
        const auto start = std::chrono::steady_clock::now();
        if (!local.request(ping, answer)) {
          answered = false;
          state.SkipWithError("ping not answered");
          break;
        }
        rtt.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
      }
      const bool flooded = floodAnswers.load() > answersBefore || broker.auth().requests() > askedBefore;
      stop.store(true);
      if (flooder.joinable()) flooder.join();
      if (answered && flood && !flooded) {
        answered = false;
        state.SkipWithError("the flood did not reach the broker");
      }
      state.counters["flood_answers"] = static_cast<double>(floodAnswers.load() - answersBefore);
      if (answered && !rtt.empty()) {
        std::sort(rtt.begin(), rtt.end());
        const double p99 = rtt[rtt.size() * 99 / 100];
        state.counters["p99_ms"] = p99;
        pingP99()[name] = p99;
      }
    }
  }
  zmq_ctx_term(context);
}

void BM_IpcPingQuiet(benchmark::State& state) {
  ipcPing(state, false, platform::idm::AuthService::Mode::Judge, "quiet");
}
BENCHMARK(BM_IpcPingQuiet)->UseRealTime()->Iterations(2000);

void BM_IpcPingDuringGarbageTokenFlood(benchmark::State& state) {
  const bool silent = state.range(0) != 0;
  ipcPing(state, true, silent ? platform::idm::AuthService::Mode::Silent : platform::idm::AuthService::Mode::Judge,
          silent ? "flood, service silent" : "flood, service answering");
}
BENCHMARK(BM_IpcPingDuringGarbageTokenFlood)->Arg(0)->Arg(1)->UseRealTime()->Iterations(2000);

// Keeps the mean real time of each run, to print the ratio at the end.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.iterations > 0 && !run.error_occurred) times[run.benchmark_name()] = run.GetAdjustedRealTime();
    }
    ConsoleReporter::ReportRuns(runs);
  }
  std::map<std::string, double> times;
};

}  // namespace
}  // namespace comm::datalayer

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  comm::datalayer::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const auto secured = reporter.times.find("BM_SecuredReadRoundTrip/real_time");
  const auto raw = reporter.times.find("BM_RawCurveRoundTrip/real_time");
  if (secured != reporter.times.end() && raw != reporter.times.end() && raw->second > 0) {
    std::printf("read round trip, secured broker %.1f ns / raw CurveZMQ %.1f ns: %.2f\n", secured->second, raw->second,
                secured->second / raw->second);
  } else {
    std::printf("read round trip, secured broker / raw CurveZMQ: no result\n");
  }
  const auto& p99 = comm::datalayer::pingP99();
  const auto quiet = p99.find("quiet");
  for (const auto& [name, value] : p99) {
    if (name == "quiet") continue;
    std::printf("ipc ping p99 %s: %.3f ms, quiet: %.3f ms", name.c_str(), value,
                quiet != p99.end() ? quiet->second : 0.0);
    if (quiet != p99.end() && quiet->second > 0) std::printf(", ratio %.2f", value / quiet->second);
    std::printf(value <= 2.0 ? " (goal 2 ms met)\n" : " (goal 2 ms MISSED)\n");
  }
  benchmark::Shutdown();
  return 0;
}
