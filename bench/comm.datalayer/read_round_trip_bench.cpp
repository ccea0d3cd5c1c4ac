// A synchronous read round trip with the library's own client and provider
// through the broker, next to raw ZeroMQ on the same topology (client
// DEALER, broker ROUTER/ROUTER, provider DEALER) in the same run. Goal: at
// most 1.3 times raw ZeroMQ.
//
//   BM_ReadRoundTrip/<transport>/<bytes>  transport 0 in process, 1 over ipc
//                                         (the secured servers' path), 2 TCP
//                                         with CurveZMQ
//   BM_Register10000UntilReadable/<transport>  a burst of registrations
//                                         until the broker lists them all

#include <benchmark/benchmark.h>
#include <zmq.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "client.h"
#include "control_comm.h"
#include "comm/datalayer/datalayer_system.h"
#include "comm/datalayer/datalayer_factory.h"
#include "comm/datalayer/node_base.h"
#include "platform/idm/auth_service.h"
#include "platform/idm/token_issuer.h"
#include "provider.h"
#include "support/environment.h"
#include "support/wait.h"
#include "raw_topology.h"

namespace {

using namespace comm::datalayer;

// The label texts in BM_ReadRoundTrip repeat this number as 1.3x, so both change together. A
// missed goal changes only the label; the case still ends normally.
constexpr double kGoal = 1.3;
// Reads per timed batch. The clock is read once around 200 calls, so its own cost hardly weighs on
// the figure for one read.
constexpr int kBatch = 200;
// The longest wait for an answer; a lost one ends the case.
constexpr int kAnswerLimitMs = 5000;

// Answers every read with a value of the configured size.
class SizedNode : public NodeBase {
 public:
  // The value is built once here, so onRead only hands out a pointer to it and a larger answer
  // adds no work in the node itself.
  explicit SizedNode(size_t bytes) { m_value.setArray(VariantType::ARRAY_UINT8, std::vector<uint8_t>(bytes, 7).data(), bytes); }
  void onRead(const std::string&, const Variant*, const ResponseCallback& callback) override { callback(DL_OK, &m_value); }

 private:
  Variant m_value;
};

using bench::RawTopology;
using bench::setInt;

// Options shared by both benchmarks. Both TCP ports stay 0 here, and only the TCP case of
// BM_ReadRoundTrip replaces them.
DatalayerSystemOptions quietOptions() {
  DatalayerSystemOptions options;
  options.startPauseMs = 0;
  options.brokerStartDelayMs = 20;
  options.tcpPortFrontend = 0;
  options.tcpPortBackend = 0;
  return options;
}

// Over TCP the system checks tokens with a stand-in authentication
// service; the benchmark's token grants everything.
struct TcpAccess {
  // The validation callback captures this, so the object must stay at one address while the
  // service runs; the benchmark keeps it on the heap behind a unique_ptr. A token passes only if
  // this object's issuer accepts it, which is why control() mints from the same issuer.
  explicit TcpAccess(const std::string& dir)
      : auth(dir + "/token-validation.sock", [this](const std::string& t) { return issuer.isValid(t); }) {
    auth.start();
  }
  ~TcpAccess() { auth.stop(); }
  ControlComm* control(const std::string& endpoint, uint32_t port, const std::string& serverKey) {
    auto* made = new ControlComm(endpoint, port);
    made->setTestKey(serverKey);
    made->setTestToken(issuer.mint("bench", {"kelvane-device.all.rwx"}, 3600));
    return made;
  }
  // Declared before auth because the callback of auth uses it: members are destroyed in reverse
  // order, so the issuer outlives the service.
  platform::idm::TokenIssuer issuer;
  platform::idm::AuthService auth;
};

// range(0): 0 in process, 1 ipc through the secured servers, 2 TCP with
// CurveZMQ (raw: CurveZMQ on the same hops); range(1): answer bytes.
void BM_ReadRoundTrip(benchmark::State& state) {
  const int transport = static_cast<int>(state.range(0));
  const bool ipc = transport == 1;
  const bool tcp = transport == 2;
  const auto bytes = static_cast<size_t>(state.range(1));
  test::TempDir dir("dlbench");
  // Declared before the system, so it is destroyed after it and the validation socket exists for
  // the system's whole life. It stays null for the other transports.
  std::unique_ptr<TcpAccess> access;
  DatalayerSystemOptions options = quietOptions();
  // The ports are picked before the system is built, because the options and the endpoints of
  // client and provider must name the same ones.
  const uint32_t frontPort = tcp ? test::freeTcpPort() : 0;
  const uint32_t backPort = tcp ? test::freeTcpPort() : 0;
  if (tcp) {
    access = std::make_unique<TcpAccess>(dir.path());
    options.tcpPortFrontend = frontPort;
    options.tcpPortBackend = backPort;
    options.tokenValidationSocket = access->auth.path();
  }
  DatalayerSystem system(dir.path(), options);
  system.start(true);
  // In the TCP case client and provider are built directly on this context instead of through the
  // factory, so this function also has to end it.
  void* tcpContext = tcp ? zmq_ctx_new() : nullptr;
  IProvider* provider = nullptr;
  IClient* client = nullptr;
  if (tcp) {
    const std::string front = "tcp://127.0.0.1:" + std::to_string(frontPort);
    const std::string back = "tcp://127.0.0.1:" + std::to_string(backPort);
    provider = new Provider(tcpContext, back, nullptr, access->control(back, backPort, system.getServerPublicKey()));
    client = new Client(tcpContext, front, nullptr, access->control(front, frontPort, system.getServerPublicKey()));
  } else {
    const std::string clientAt = ipc ? "ipc://" + dir.path() + "/.datalayer/frontend/2069" : "ipc://";
    const std::string providerAt = ipc ? "ipc://" + dir.path() + "/.datalayer/backend/2070" : "ipc://";
    provider = system.factory()->createProvider(providerAt);
    client = system.factory()->createClient(clientAt);
  }
  SizedNode node(bytes);
  // The provider gets a pointer to a node on this stack frame. The node stays valid because the
  // provider is deleted explicitly before the function returns.
  provider->registerNode("bench/value", &node);
  provider->start();
  Variant value;
  // Repeats the read until one succeeds, which keeps connecting and registering out of the timed
  // batches. A negative result, seen as int32_t, counts as a failure.
  if (!test::eventually([&] { return static_cast<int32_t>(client->readSync("bench/value", &value, "")) >= 0; })) {
    state.SkipWithError("the library's read does not answer");
  }

  const std::string rawName = test::uniqueName("raw");
  std::string front = ipc ? "ipc://" + dir.path() + "/raw-front" : "inproc://" + rawName + "-front";
  std::string back = ipc ? "ipc://" + dir.path() + "/raw-back" : "inproc://" + rawName + "-back";
  if (tcp) {
    front = "tcp://127.0.0.1:" + std::to_string(test::freeTcpPort());
    back = "tcp://127.0.0.1:" + std::to_string(test::freeTcpPort());
  }
  RawTopology raw(front, back, bytes, tcp, kAnswerLimitMs);
  const std::string request(48, 'r');  // about a read request's frames

  double libraryNs = 0;
  double rawNs = 0;
  int64_t batches = 0;
  // Each pass times a library batch and then a raw batch, so a change in machine load during the
  // run touches both sides alike. The benchmark's own time covers the two together; the separate
  // figures are in the counters.
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    bool read = true;
    for (int i = 0; i < kBatch && read; ++i) read = static_cast<int32_t>(client->readSync("bench/value", &value, "")) >= 0;
    const auto middle = std::chrono::steady_clock::now();
    if (!read) {
      state.SkipWithError("a read of the library failed");
      break;
    }
    bool answered = true;
    for (int i = 0; i < kBatch && answered; ++i) answered = raw.roundTrip(request);
    const auto end = std::chrono::steady_clock::now();
    if (!answered) {
      state.SkipWithError("a raw round trip had no answer within 5 s");
      break;
    }
    // Adds the mean of this batch: 20 ms for 200 reads gives 100,000 ns. After the loop the sum is
    // divided by the number of batches and by 1000, which makes 100 us.
    libraryNs += std::chrono::duration<double, std::nano>(middle - start).count() / kBatch;
    rawNs += std::chrono::duration<double, std::nano>(end - middle).count() / kBatch;
    ++batches;
  }
  const double library = libraryNs / static_cast<double>(batches) / 1000.0;
  const double baseline = rawNs / static_cast<double>(batches) / 1000.0;
  state.counters["library_us"] = library;
  state.counters["raw_zmq_us"] = baseline;
  // With 120 us for the library and 100 us for raw ZeroMQ the ratio is 1.2, which meets the goal.
  state.counters["ratio"] = library / baseline;
  state.SetLabel(library / baseline <= kGoal ? "goal met (<= 1.3x)" : "GOAL MISSED (> 1.3x)");
  delete client;
  delete provider;
  // Must follow the two deletes: zmq_ctx_term blocks until every socket of the context is closed.
  if (tcpContext != nullptr) zmq_ctx_term(tcpContext);
  system.stop(false);
}
// Three transports by three sizes make nine cases, each with 10 passes, so 2000 reads per side.
// Real time is used because much of the work happens on other threads, which the CPU time of this
// one would miss.
BENCHMARK(BM_ReadRoundTrip)
    ->ArgsProduct({{0, 1, 2}, {8, 1024, 65536}})
    ->Iterations(10)
    ->UseRealTime();

// 10,000 registrations of a started provider until the broker lists them
// all, next to 10,000 raw ZeroMQ messages from a DEALER answered one by one
// by a ROUTER thread (the same number of hops per registration).
void BM_Register10000UntilReadable(benchmark::State& state) {
  constexpr uint32_t kNodes = 10000;
  const bool ipc = state.range(0) == 1;
  double libraryMs = 0;
  double rawMs = 0;
  int64_t runs = 0;
  for (auto _ : state) {
    test::TempDir dir("dlbench");
    {
      // The inner scope destroys the system before the raw half starts, so its threads do not
      // compete with the baseline.
      DatalayerSystem system(dir.path(), quietOptions());
      system.start(true);
      const std::string clientAt = ipc ? "ipc://" + dir.path() + "/.datalayer/frontend/2069" : "ipc://";
      const std::string providerAt = ipc ? "ipc://" + dir.path() + "/.datalayer/backend/2070" : "ipc://";
      IProvider* provider = system.factory()->createProvider(providerAt);
      provider->start();
      IClient* client = system.factory()->createClient(clientAt);
      // Connecting comes before the clock starts, so only the registrations are timed.
      test::eventually([&] { return client->isConnected() && provider->isConnected(); });
      SizedNode node(8);
      // The address strings are built up front to keep formatting them out of the measured time.
      std::vector<std::string> addresses;
      for (uint32_t i = 0; i < kNodes; ++i) addresses.push_back("bench/reg/n" + std::to_string(i));
      const auto start = std::chrono::steady_clock::now();
      for (const std::string& address : addresses) provider->registerNode(address, &node);
      // Done only when the browse lists exactly 10,000 names, with a limit of 30 s. The browses
      // and the waits between them are part of the measured time.
      const bool all = test::eventually([&] {
        Variant names;
        return static_cast<int32_t>(client->browseSync("bench/reg", &names, "")) >= 0 && names.getCount() == kNodes;
      }, 30000);
      libraryMs += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
      if (!all) state.SkipWithError("registrations lost");
      delete client;
      delete provider;
      system.stop(false);
    }
    {
      void* context = zmq_ctx_new();
      const std::string at = ipc ? "ipc://" + dir.path() + "/raw-reg" : "inproc://" + test::uniqueName("raw-reg");
      void* router = zmq_socket(context, ZMQ_ROUTER);
      // With no linger, zmq_ctx_term does not wait for unsent messages after a run that timed out.
      setInt(router, ZMQ_LINGER, 0);
      // Answers wait for the dealer to read instead of being dropped.
      setInt(router, ZMQ_ROUTER_MANDATORY, 1);
      zmq_bind(router, at.c_str());
      void* dealer = zmq_socket(context, ZMQ_DEALER);
      setInt(dealer, ZMQ_LINGER, 0);
      zmq_connect(dealer, at.c_str());
      std::atomic<bool> stop{false};
      // ZeroMQ sockets are not thread-safe: from here until the join only this thread touches the
      // router, and only the main thread the dealer.
      std::thread answering([&] {
        zmq_pollitem_t item{router, 0, ZMQ_POLLIN, 0};
        while (!stop.load()) {
          // The 20 ms timeout lets the loop notice the stop flag when no message arrives.
          if (zmq_poll(&item, 1, 20) <= 0) continue;
          zmq_msg_t identity;
          zmq_msg_t body;
          zmq_msg_init(&identity);
          zmq_msg_init(&body);
          // The router puts the sender's identity before the dealer's single frame. Sending that
          // identity back first routes the answer to the same dealer.
          zmq_msg_recv(&identity, router, 0);
          zmq_msg_recv(&body, router, 0);
          zmq_msg_send(&identity, router, ZMQ_SNDMORE);
          zmq_msg_send(&body, router, 0);
        }
      });
      const std::string registration(40, 'g');
      const auto start = std::chrono::steady_clock::now();
      uint32_t sent = 0;
      uint32_t answered = 0;
      const auto until = start + std::chrono::milliseconds(kAnswerLimitMs);
      while (answered < kNodes && std::chrono::steady_clock::now() < until) {
        // Asks for POLLOUT only while something is left to send. Afterwards a writable dealer
        // would make every poll return at once and the loop would spin.
        zmq_pollitem_t item{dealer, 0, static_cast<short>(ZMQ_POLLIN | (sent < kNodes ? ZMQ_POLLOUT : 0)), 0};
        zmq_poll(&item, 1, 100);
        while (sent < kNodes && zmq_send(dealer, registration.data(), registration.size(), ZMQ_DONTWAIT) >= 0) ++sent;
        // Larger than the 40-byte answers. Sends do not block, so when the queue is full the loop
        // goes on to drain answers, which lets the router continue.
        char buffer[64];
        while (zmq_recv(dealer, buffer, sizeof buffer, ZMQ_DONTWAIT) >= 0) ++answered;
      }
      rawMs += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
      // The order matters: stop and join the thread first, then close the sockets, then end the
      // context.
      stop.store(true);
      answering.join();
      zmq_close(dealer);
      zmq_close(router);
      zmq_ctx_term(context);
      if (answered < kNodes) {
        state.SkipWithError("raw registrations without an answer within 5 s");
        break;
      }
    }
    ++runs;
  }
  const double library = libraryMs / static_cast<double>(runs);
  const double raw = rawMs / static_cast<double>(runs);
  state.counters["library_ms"] = library;
  state.counters["raw_zmq_ms"] = raw;
  // Reported for comparison only; kGoal is not applied to registrations.
  state.counters["ratio"] = library / raw;
  state.SetLabel(ipc ? "ipc" : "inproc");
}
BENCHMARK(BM_Register10000UntilReadable)->Arg(0)->Arg(1)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
