// The data layer under load, with the library's own client and provider as
// modules use them: over the in-process endpoints and over ipc through the
// secured servers. Nothing may be lost: every registration reaches the
// broker, every request is answered.

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <set>

#include "control_comm.h"
#include "platform/idm/auth_service.h"
#include "platform/idm/token_issuer.h"
#include "system_fixture.h"
#include "support/provider_access.h"

namespace comm::datalayer::test {
namespace {

// A sanitizer slows every broker and provider thread several times; a
// burst over TCP then needs longer to arrive, not less of it. Every wait of
// these tests scales (only a failing test waits that long).
#if defined(__has_feature)
#if __has_feature(thread_sanitizer) || __has_feature(address_sanitizer) || __has_feature(memory_sanitizer) || \
    __has_feature(hwaddress_sanitizer) || __has_feature(undefined_behavior_sanitizer)
#define LOAD_TEST_SANITIZED 1
#endif
#endif
#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_HWADDRESS__)
#define LOAD_TEST_SANITIZED 1
#endif
#if defined(LOAD_TEST_SANITIZED)
constexpr long kSlowdown = 4;
#else
constexpr long kSlowdown = 1;
#endif
// A browse of thousands of names is much work on the broker's thread, and
// the registrations and reads wait behind it: such listings are polled at a
// slower pace, so that the polling does not hold up what it waits for.
constexpr long kListPollMs = 250;

// Answers a read with its own address.
class AddressNode : public NodeBase {
 public:
  void onRead(const std::string& address, const Variant*, const ResponseCallback& callback) override {
    Variant value;
    value.setValue(address);
    callback(DL_OK, &value);
  }
};

enum class Transport { INPROC, IPC, TCP };

std::string nodeAddress(uint32_t i) { return "load/nodes/n" + std::to_string(i); }

// Counts answers of asynchronous requests and waits for all of them.
class Answers {
 public:
  IClient::ResponseCallback callback(const std::string& expected) {
    return [this, expected](DlResult result, const Variant* value) {
      std::lock_guard<std::mutex> lock(m_lock);
      ++m_calls;
      if (result == DlResult(DL_OK) && value != nullptr && value->getString() != nullptr && expected == value->getString()) {
        ++m_ok;
      } else if (result == DlResult(DL_TIMEOUT)) {
        ++m_timeouts;
      } else {
        ++m_other;
      }
      m_changed.notify_all();
    };
  }
  bool waitFor(uint32_t calls, long timeoutMs = kWaitMs * kSlowdown) {
    std::unique_lock<std::mutex> lock(m_lock);
    return m_changed.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return m_calls >= calls; });
  }
  uint32_t calls() { std::lock_guard<std::mutex> lock(m_lock); return m_calls; }
  uint32_t ok() { std::lock_guard<std::mutex> lock(m_lock); return m_ok; }
  uint32_t timeouts() { std::lock_guard<std::mutex> lock(m_lock); return m_timeouts; }
  uint32_t other() { std::lock_guard<std::mutex> lock(m_lock); return m_other; }

 private:
  std::mutex m_lock;
  std::condition_variable m_changed;
  uint32_t m_calls = 0;
  uint32_t m_ok = 0;
  uint32_t m_timeouts = 0;
  uint32_t m_other = 0;
};

class LoadTest : public SystemTest, public ::testing::WithParamInterface<Transport> {
 protected:
  void SetUp() override {
    SystemTest::SetUp();
    startSystem(fastSystemOptions());
  }
  void TearDown() override {
    delete m_client;
    delete m_provider;
    m_client = nullptr;
    m_provider = nullptr;
    if (m_tcpContext != nullptr) zmq_ctx_term(m_tcpContext);
    SystemTest::TearDown();
    if (m_auth) m_auth->stop();
  }

  // Over TCP the system checks the tokens of its peers with a stand-in
  // authentication service; the test's token grants everything.
  void startSystem(DatalayerSystemOptions options) {
    m_system.reset();
    if (GetParam() == Transport::TCP) {
      if (!m_auth) {
        m_auth = std::make_unique<platform::idm::AuthService>(
            m_dir.path() + "/token-validation.sock", [this](const std::string& t) { return m_issuer.isValid(t); });
        ASSERT_TRUE(m_auth->start());
        m_tcpContext = zmq_ctx_new();
        m_frontendPort = freeTcpPort();
        m_backendPort = freeTcpPort();
      }
      options.tcpPortFrontend = m_frontendPort;
      options.tcpPortBackend = m_backendPort;
      options.tokenValidationSocket = m_auth->path();
    }
    m_system = std::make_unique<DatalayerSystem>(m_dir.path(), options);
    m_system->start(true);
    m_providerOptions = options.providerOptions;
    m_clientOptions = options.clientOptions;
  }

  std::string endpoint(bool forClient) const {
    if (GetParam() == Transport::INPROC) return "ipc://";
    if (GetParam() == Transport::TCP) {
      return "tcp://127.0.0.1:" + std::to_string(forClient ? m_frontendPort : m_backendPort);
    }
    return "ipc://" + m_dir.path() + (forClient ? "/.datalayer/frontend/2069" : "/.datalayer/backend/2070");
  }

  ControlComm* tcpControl(bool forClient) {
    auto* control = new ControlComm(endpoint(forClient), forClient ? m_frontendPort : m_backendPort);
    control->setTestKey(m_system->getServerPublicKey());
    control->setTestToken(m_issuer.mint("load", {"kelvane-device.all.rwx"}, 3600));
    return control;
  }

  IClient* client(uint32_t responseMs = 10000) {
    if (GetParam() == Transport::TCP) {
      m_client = new Client(m_tcpContext, endpoint(true), nullptr, tcpControl(true), m_clientOptions);
    } else {
      m_client = m_system->factory()->createClient(endpoint(true));
    }
    EXPECT_TRUE(eventually([&] { return m_client->isConnected(); }, kWaitMs * kSlowdown));
    m_client->setTimeout(TimeoutSetting::RESPONSE, responseMs);
    return m_client;
  }

  IProvider* provider() {
    if (GetParam() == Transport::TCP) {
      m_provider = ProviderTestAccess::make(m_tcpContext, endpoint(false), nullptr, tcpControl(false), m_providerOptions)
                       .release();
    } else {
      m_provider = m_system->factory()->createProvider(endpoint(false));
    }
    EXPECT_EQ(m_provider->start(), DL_OK);
    EXPECT_TRUE(eventually([&] { return m_provider->isConnected(); }, kWaitMs * kSlowdown));
    return m_provider;
  }

  // A system whose provider has no outgoing queue: whatever the broker's
  // queue cannot take at once is refused and offered again every 50 ms.
  void startWithNoOutgoingQueue() {
    DatalayerSystemOptions options = fastSystemOptions();
    options.providerOptions.outgoingBound = 0;
    options.providerOptions.rejectedMs = 50;
    startSystem(options);
    provider();
    client();
  }

  // Registers count nodes in a burst on a started provider.
  void registerNodes(uint32_t count) {
    for (uint32_t i = 0; i < count; ++i) ASSERT_EQ(m_provider->registerNode(nodeAddress(i), &m_node), DL_OK);
  }

  // Children the broker lists below the address.
  size_t listed(const std::string& address) {
    Variant names;
    return static_cast<int32_t>(m_client->browseSync(address, &names, "")) >= 0 ? names.getCount() : 0;
  }

  // Bulk reads of every node, 1,000 at a time; the addresses not answered
  // with their own value.
  std::vector<std::string> unreadable(uint32_t count) {
    std::vector<std::string> missing;
    for (uint32_t first = 0; first < count; first += 1000) {
      std::vector<BulkRequest> requests;
      for (uint32_t i = first; i < std::min(count, first + 1000); ++i) requests.push_back({nodeAddress(i), {}});
      std::vector<BulkResponse> responses;
      const DlResult rc = m_client->readBulkSync(requests, &responses, "");
      for (size_t i = 0; i < requests.size(); ++i) {
        const bool good = static_cast<int32_t>(rc) >= 0 && i < responses.size() && responses[i].result == DlResult(DL_OK) &&
                          responses[i].data.getString() != nullptr && requests[i].address == responses[i].data.getString();
        if (!good) missing.push_back(requests[i].address);
      }
    }
    return missing;
  }

  AddressNode m_node;
  IClient* m_client = nullptr;
  IProvider* m_provider = nullptr;
  platform::idm::TokenIssuer m_issuer;
  std::unique_ptr<platform::idm::AuthService> m_auth;
  void* m_tcpContext = nullptr;
  uint32_t m_frontendPort = 0;
  uint32_t m_backendPort = 0;
  ProviderOptions m_providerOptions;
  ClientOptions m_clientOptions;
};

TEST_P(LoadTest, BurstOf10000RegistrationsIsAllReadable) {
  constexpr uint32_t kNodes = 10000;
  provider();
  client();
  registerNodes(kNodes);
  // Registrations reach the broker a little after registerNode returns;
  // the broker lists them from its directory.
  EXPECT_TRUE(eventually([&] { return listed("load/nodes") == kNodes; }, 4 * kWaitMs * kSlowdown, kListPollMs))
      << listed("load/nodes");
  const std::vector<std::string> missing = unreadable(kNodes);
  EXPECT_TRUE(missing.empty()) << missing.size() << " not readable, first " << missing.front();
  Variant rejected;
  ASSERT_EQ(m_provider->getRejectedNodePaths(rejected), DL_OK);
  EXPECT_EQ(rejected.getCount(), 0u);
}

// A provider whose outgoing queue takes nothing: every registration the
// broker's queue cannot take at once is refused, filed and offered again
// until all are readable.
TEST_P(LoadTest, RegistrationsRefusedAtTheBoundAreOfferedAgainUntilAllAreReadable) {
  constexpr uint32_t kNodes = 5000;
  startWithNoOutgoingQueue();
  registerNodes(kNodes);
  // The broker answers a browse from its directory: no answer of the
  // provider is needed while it retries (with no queue at all an answer
  // that meets a full socket would be given up as well).
  EXPECT_TRUE(eventually([&] { return listed("load/nodes") == kNodes; }, 4 * kWaitMs * kSlowdown, kListPollMs));
  Variant rejected;
  EXPECT_TRUE(eventually([&] {
    m_provider->getRejectedNodePaths(rejected);
    return rejected.getCount() == 0;
  }, 4 * kWaitMs * kSlowdown));
  const std::vector<std::string> missing = unreadable(kNodes);
  EXPECT_TRUE(missing.empty()) << missing.size() << " never readable";
}

// The same provider unregisters every node in a burst: an unregistration
// the queue refuses is offered again too, so the broker keeps no route to a
// node the provider no longer has.
TEST_P(LoadTest, UnregistrationsRefusedAtTheBoundAreOfferedAgainUntilNoneIsListed) {
  constexpr uint32_t kNodes = 5000;
  startWithNoOutgoingQueue();
  registerNodes(kNodes);
  ASSERT_TRUE(eventually([&] { return listed("load/nodes") == kNodes; }, 4 * kWaitMs * kSlowdown, kListPollMs));
  for (uint32_t i = 0; i < kNodes; ++i) ASSERT_EQ(m_provider->unregisterNode(nodeAddress(i)), DL_OK);
  EXPECT_TRUE(eventually([&] { return listed("load/nodes") == 0; }, 4 * kWaitMs * kSlowdown, kListPollMs)) << listed("load/nodes");
  std::vector<BulkRequest> requests;
  for (uint32_t i = 0; i < kNodes; i += 7) requests.push_back({nodeAddress(i), {}});
  std::vector<BulkResponse> responses;
  m_client->readBulkSync(requests, &responses, "");
  ASSERT_EQ(responses.size(), requests.size());
  size_t stale = 0;
  for (const BulkResponse& response : responses) {
    if (response.result != DlResult(DL_INVALID_ADDRESS)) ++stale;
  }
  EXPECT_EQ(stale, 0u) << "of " << responses.size() << " reads";
  Variant rejected;
  ASSERT_EQ(m_provider->getRejectedNodePaths(rejected), DL_OK);
  EXPECT_EQ(rejected.getCount(), 0u);
}

TEST_P(LoadTest, BulkAndAsynchronousReadsInFlightAreAllAnswered) {
  constexpr uint32_t kNodes = 1000;
  constexpr int kRounds = 4;
  provider();
  IClient* cli = client();
  registerNodes(kNodes);
  ASSERT_TRUE(eventually([&] { return unreadable(kNodes).empty(); }, kWaitMs * kSlowdown));

  for (int round = 0; round < kRounds; ++round) {
    EXPECT_TRUE(unreadable(kNodes).empty()) << "bulk round " << round;
    Answers answers;
    for (uint32_t i = 0; i < kNodes; ++i) {
      ASSERT_EQ(cli->readAsync(nodeAddress(i), Variant(), answers.callback(nodeAddress(i)), ""), DL_OK);
    }
    ASSERT_TRUE(answers.waitFor(kNodes, 2 * kWaitMs * kSlowdown)) << answers.calls() << " of " << kNodes << " answered";
    EXPECT_EQ(answers.ok(), kNodes) << "round " << round << ": " << answers.timeouts() << " time-outs, "
                                    << answers.other() << " others";
  }
}

// The client thread is held in a callback while its requests are answered:
// the answers pile up in front of it. Once it reads again each request gets
// its answer, or its time-out when it expired meanwhile; none stays silent.
TEST_P(LoadTest, ClientThatStopsReadingGetsEveryAnswerOrItsTimeOut) {
  struct Case {
    const char* name;
    uint32_t responseMs;
    uint32_t stallMs;
    bool allAnswered;
  };
  const Case cases[] = {
      {"answers wait for the client", 5000, 400, true},
      {"requests expire meanwhile", 250, 1000, false},
  };
  constexpr uint32_t kNodes = 100;
  constexpr uint32_t kRequests = 3000;
  provider();
  registerNodes(kNodes);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    delete m_client;
    IClient* cli = client(c.responseMs);
    ASSERT_TRUE(eventually([&] { return unreadable(kNodes).empty(); }, kWaitMs * kSlowdown));
    // Three times the sockets' default queues: the broker holds the rest.
    ASSERT_EQ(cli->pingSync(), DL_OK);

    Answers answers;
    std::atomic<bool> stalled{false};
    ASSERT_EQ(cli->pingAsync([&](DlResult, const Variant*) {
      // On the client thread: the requests go out, then it reads nothing.
      for (uint32_t i = 0; i < kRequests; ++i) {
        cli->readAsync(nodeAddress(i % kNodes), Variant(), answers.callback(nodeAddress(i % kNodes)), "");
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(c.stallMs));
      stalled.store(true);
    }), DL_OK);
    ASSERT_TRUE(eventually([&] { return stalled.load(); }, kWaitMs * kSlowdown));
    ASSERT_TRUE(answers.waitFor(kRequests, 3 * kWaitMs * kSlowdown)) << answers.calls() << " of " << kRequests;
    EXPECT_EQ(answers.other(), 0u);
    EXPECT_EQ(answers.ok() + answers.timeouts(), kRequests);
    if (c.allAnswered) {
      EXPECT_EQ(answers.ok(), kRequests);
    } else {
      EXPECT_GT(answers.timeouts(), 0u);
    }
    // Nothing answers twice.
    std::this_thread::sleep_for(std::chrono::milliseconds(kSilenceMs));
    EXPECT_EQ(answers.calls(), kRequests);
  }
}

TEST_P(LoadTest, BrowseOfAFolderAnswersEveryChild) {
  const uint32_t sizes[] = {10, 10000};
  provider();
  IClient* cli = client();
  for (const uint32_t size : sizes) {
    SCOPED_TRACE(size);
    std::set<std::string> expected;
    for (uint32_t i = 0; i < size; ++i) {
      const std::string name = "c" + std::to_string(i);
      expected.insert(name);
      ASSERT_EQ(m_provider->registerNode("load/folder" + std::to_string(size) + "/" + name, &m_node), DL_OK);
    }
    std::set<std::string> names;
    size_t answerBytes = 0;
    size_t expectedBytes = 0;
    for (const std::string& name : expected) expectedBytes += name.size() + 1;
    eventually([&] {
      Variant listed;
      names.clear();
      if (static_cast<int32_t>(cli->browseSync("load/folder" + std::to_string(size), &listed, "")) < 0) return false;
      const char* const* table = listed.getStringTable();
      for (size_t i = 0; table != nullptr && i < listed.getCount(); ++i) names.insert(table[i]);
      answerBytes = listed.getSize();
      return names.size() == size;
    }, 4 * kWaitMs * kSlowdown, kListPollMs);
    EXPECT_EQ(names, expected);
    // The whole list arrives: every name with its NUL, nothing cut.
    EXPECT_EQ(answerBytes, expectedBytes);
  }
}

INSTANTIATE_TEST_SUITE_P(Transports, LoadTest, ::testing::Values(Transport::INPROC, Transport::IPC, Transport::TCP),
                         [](const ::testing::TestParamInfo<Transport>& info) {
                           return info.param == Transport::INPROC ? "inproc" : info.param == Transport::IPC ? "ipc" : "tcp";
                         });

}  // namespace
}  // namespace comm::datalayer::test
