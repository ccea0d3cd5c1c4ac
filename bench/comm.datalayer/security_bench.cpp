// Costs of secured access: a read round trip over TCP with CurveZMQ through
// the broker's secured servers next to bare ZeroMQ CURVE on the same
// topology (client, relaying router, provider), printed as a ratio; and the
// scope check of one request against 1,000 scopes.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>

#include "secured_fixture.h"

namespace comm::datalayer {
namespace {

using namespace testing;

void BM_SecuredReadRoundTrip(benchmark::State& state) {
  void* context = zmq_ctx_new();
  {
    SecuredBroker broker(context);
    broker.check.addScope(scope("reader", {"bench/**"}));
    if (!broker.start({"bench/value"})) {
      state.SkipWithError("broker did not start");
    } else {
      RawPeer peer(context, broker.tcpFrontend(), broker.server->getPublicKey());
      const Variant token = textToken(broker.issuer.mint("bench", {"reader"}, 3600));
      uint32_t id = 1;
      for (auto _ : state) {
        ZmqMessage request(ZmqMessage::READ, "bench/value", ++id, &token);
        ZmqMessage answer;
        if (!peer.request(request, answer) || answer.getStatusCode(0).isFailed()) {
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
      ZmqMessage request(ZmqMessage::READ, "bench/value", ++id, &token);
      ZmqMessage answer;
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
    ZmqMessage message(ZmqMessage::READ, address, 1, &token);
    benchmark::DoNotOptimize(check.isAllowed(message, pair.near, false));
    if (!allowed) {
      ZmqMessage answer;
      pair.answered(answer, 0);
    }
  }
}
BENCHMARK(BM_ScopeCheck1000Scopes)->Arg(1)->Arg(0);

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
    std::printf("read round trip, secured broker / raw CurveZMQ: %.2f\n", secured->second / raw->second);
  }
  benchmark::Shutdown();
  return 0;
}
