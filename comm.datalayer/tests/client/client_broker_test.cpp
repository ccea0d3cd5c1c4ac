// The client against the real broker thread, with a provider played by a
// raw DEALER socket on the broker's backend.

#include <map>

#include "client_fixture.h"
#include "control_comm.h"
#include "support/client_test_access.h"
#include "support/message_values.h"

namespace comm::datalayer::test {
namespace {

// A small provider: values per address, a node that answers late with
// keep-alives and a node that never answers.
class DemoProvider {
 public:
  DemoProvider(void* context, const std::string& backend)
      : m_provider(context, backend, [this](ZmqMessage& request, RawProvider& self) { return handle(request, self); }) {}

  ~DemoProvider() { m_provider.stop(); }
  DemoProvider(const DemoProvider&) = delete;
  DemoProvider& operator=(const DemoProvider&) = delete;

  bool start() {
    return m_provider.start({"demo/a", "demo/b", "demo/slow", "demo/never", "demo/folder/x", "bulk/**"});
  }
  void stop() { m_provider.stop(); }
  int requests() const { return m_provider.requests(); }
  void setSlowKeepalives(int count) { m_slowKeepalives.store(count); }

 private:
  bool handle(ZmqMessage& request, RawProvider& self) {
    const uint32_t kind = request.getMessageType(0).type;
    const std::string first = addressText(request, 0) != nullptr ? addressText(request, 0) : "";
    if (first == "demo/never") return false;
    if (first == "demo/slow") {
      for (int i = 0; i < m_slowKeepalives.load(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        ZmqMessage keepalive(request, false);
        keepalive.setMessageType(ZmqMessage::KEEPALIVE, false, false, 0);
        clearEntryData(keepalive, 0);
        keepalive.setStatusCode(DL_OK, 0);
        self.send(keepalive);
      }
    }
    for (uint64_t n = 0; n < request.getDataCount(); ++n) {
      const char* raw = addressText(request, n);
      const std::string address = raw == nullptr ? "" : raw;
      Variant value;
      DlResult status = DL_OK;
      switch (kind) {
        case ZmqMessage::READ: {
          std::lock_guard<std::mutex> lock(m_lock);
          auto it = m_values.find(address);
          if (it != m_values.end()) {
            value = it->second;
          } else {
            value.setValue(address + "@read");
          }
          break;
        }
        case ZmqMessage::WRITE:
        case ZmqMessage::CREATE: {
          Variant sent;
          messageValue(request, sent, n);
          std::lock_guard<std::mutex> lock(m_lock);
          m_values[address] = sent;
          value = sent;
          break;
        }
        case ZmqMessage::DELETE: {
          std::lock_guard<std::mutex> lock(m_lock);
          status = m_values.erase(address) != 0 ? DlResult(DL_OK) : DlResult(DL_INVALID_ADDRESS);
          break;
        }
        case ZmqMessage::METADATA:
          value.setValue(address + "@metadata");
          break;
        case ZmqMessage::BROWSE:
          value.setValue(std::vector<std::string>{"child1", "child2"});
          break;
        default:
          status = DL_UNSUPPORTED;
          break;
      }
      request.setData(&value, n);
      request.setStatusCode(status, n);
    }
    return true;
  }

  RawProvider m_provider;
  std::mutex m_lock;
  std::map<std::string, Variant> m_values;
  std::atomic<int> m_slowKeepalives{0};
};

class ClientBrokerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_context = zmq_ctx_new();
    m_env = std::make_unique<BrokerEnv>(m_context);
    m_env->config().settings.maxBulkRequest = 4;
    ASSERT_TRUE(m_env->startBroker());
    startProvider();
  }
  void TearDown() override {
    m_client.reset();
    m_provider.reset();
    m_env.reset();
    zmq_ctx_term(m_context);
  }

  void startProvider() {
    m_provider = std::make_unique<DemoProvider>(m_context, m_env->backend());
    ASSERT_TRUE(m_provider->start());
  }

  Client& connect(ClientOptions options = fastOptions()) {
    m_client = std::make_unique<Client>(m_context, m_env->frontend(), nullptr, nullptr, std::move(options));
    EXPECT_TRUE(m_client->isConnected());
    EXPECT_TRUE(eventually([&] { return ClientTestAccess::bulkMax(*m_client) == 4; }));
    return *m_client;
  }

  void* m_context = nullptr;
  std::unique_ptr<BrokerEnv> m_env;
  std::unique_ptr<DemoProvider> m_provider;
  std::unique_ptr<Client> m_client;
};

TEST_F(ClientBrokerTest, SynchronousOperationsReachTheProviderAndReturnItsAnswers) {
  Client& client = connect();
  Variant value;
  EXPECT_EQ(client.readSync("demo/a", &value, ""), DL_OK);
  EXPECT_EQ(stringOf(value), "demo/a@read");

  value.setValue(std::string("written"));
  EXPECT_EQ(client.writeSync("demo/a", &value, ""), DL_OK);
  Variant back;
  EXPECT_EQ(client.readSync("/demo/a/", &back, ""), DL_OK);
  EXPECT_EQ(stringOf(back), "written");

  value.setValue(std::string("created"));
  EXPECT_EQ(client.createSync("demo/b", &value, ""), DL_OK);
  EXPECT_EQ(stringOf(value), "created");
  EXPECT_EQ(client.removeSync("demo/b", ""), DL_OK);
  EXPECT_EQ(client.removeSync("demo/b", ""), DL_INVALID_ADDRESS);

  EXPECT_EQ(client.metadataSync("demo/a", &value, ""), DL_OK);
  EXPECT_EQ(stringOf(value), "demo/a@metadata");

  // The broker answers a browse of a folder from its directory.
  EXPECT_EQ(client.browseSync("demo", &value, ""), DL_OK);
  ASSERT_EQ(value.getType(), VariantType::ARRAY_STRING);
  std::set<std::string> children;
  for (size_t i = 0; i < value.getCount(); ++i) children.insert(value.getStringTable()[i]);
  EXPECT_TRUE(children.count("a") == 1 && children.count("folder") == 1);

  EXPECT_EQ(client.readSync("nobody/here", &value, ""), DL_INVALID_ADDRESS);
  EXPECT_EQ(client.pingSync(), DL_OK);
}

TEST_F(ClientBrokerTest, AsynchronousReadsFromSeveralThreadsAllComeBack) {
  Client& client = connect();
  std::atomic<int> ok{0};
  Signal done;
  std::vector<std::thread> callers;
  for (int t = 0; t < 4; ++t) {
    callers.emplace_back([&] {
      for (int i = 0; i < 25; ++i) {
        client.readAsync("demo/a", Variant(), [&](DlResult r, const Variant* v) {
          if (r == DlResult(DL_OK) && v != nullptr && stringOf(*v) == "demo/a@read") ++ok;
          done.notify();
        }, "");
      }
    });
  }
  for (std::thread& caller : callers) caller.join();
  ASSERT_TRUE(done.waitFor(100));
  EXPECT_EQ(ok.load(), 100);
}

TEST_F(ClientBrokerTest, ProviderKeepalivesCarryARequestPastTheResponseTime) {
  ClientOptions options = fastOptions();
  options.responseMs = 300;
  Client& client = connect(options);
  m_provider->setSlowKeepalives(8);
  Variant value;
  EXPECT_EQ(client.readSync("demo/slow", &value, ""), DL_OK);
  EXPECT_EQ(stringOf(value), "demo/slow@read");
}

TEST_F(ClientBrokerTest, ProviderThatNeverAnswersGivesTimeout) {
  ClientOptions options = fastOptions();
  options.responseMs = 300;
  Client& client = connect(options);
  Variant value;
  EXPECT_EQ(client.readSync("demo/never", &value, ""), DL_TIMEOUT);
  // The client stays usable.
  EXPECT_EQ(client.readSync("demo/a", &value, ""), DL_OK);
}

TEST_F(ClientBrokerTest, BulkReadIsCutToTheBrokersBulkMax) {
  Client& client = connect();
  std::vector<BulkRequest> requests(10);
  for (size_t i = 0; i < requests.size(); ++i) requests[i].address = "bulk/n" + std::to_string(i);
  requests[7].address = "nobody/here";
  std::vector<BulkResponse> responses;
  ASSERT_EQ(client.readBulkSync(requests, &responses, ""), DL_OK);
  ASSERT_EQ(responses.size(), 10u);
  for (size_t i = 0; i < responses.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(responses[i].address, requests[i].address);
    if (i == 7) {
      EXPECT_EQ(responses[i].result, DL_INVALID_ADDRESS);
    } else {
      EXPECT_EQ(responses[i].result, DL_OK);
      EXPECT_EQ(stringOf(responses[i].data), requests[i].address + "@read");
      EXPECT_NE(responses[i].timestamp, 0u);
    }
  }
}

TEST_F(ClientBrokerTest, ClientReconnectsAfterTheBrokerRestarts) {
  ClientOptions options = fastOptions();
  options.idlePingMs = 100;
  options.responseMs = 200;
  Client& client = connect(options);
  Variant value;
  ASSERT_EQ(client.readSync("demo/a", &value, ""), DL_OK);

  m_provider.reset();
  m_env->stopBroker();
  EXPECT_TRUE(eventually([&] { return client.getConnectStatus() == DlResult(DL_TIMEOUT); }));
  ASSERT_TRUE(m_env->startBroker());
  startProvider();
  EXPECT_TRUE(eventually(
      [&] {
        Variant again;
        return client.readSync("demo/a", &again, "") == DlResult(DL_OK) && stringOf(again) == "demo/a@read";
      },
      10000));
  EXPECT_TRUE(client.isConnected());
}

TEST_F(ClientBrokerTest, IpcClientReachesTheBrokersIpcFrontend) {
  const std::string endpoint = m_env->broker().getBindNode(BindNode::IPC_FRONTEND);
  ASSERT_FALSE(endpoint.empty());
  m_client = std::make_unique<Client>(m_context, "ipc://", nullptr, new ControlComm(endpoint, 2069),
                                      fastOptions());
  ASSERT_TRUE(eventually([&] { return m_client->isConnected(); }));
  Variant value;
  EXPECT_EQ(m_client->readSync("demo/a", &value, ""), DL_OK);
  EXPECT_EQ(stringOf(value), "demo/a@read");
}

// Signals when the client that owns it frees it, the last step of the
// client's teardown.
class WatchedControl : public ControlComm {
 public:
  WatchedControl(const std::string& connection, Signal& freed) : ControlComm(connection, 2069), m_freed(freed) {}
  ~WatchedControl() override { m_freed.notify(); }

 private:
  Signal& m_freed;
};

TEST_F(ClientBrokerTest, DeletingClientInsideItsOwnReadCallbackNeitherCrashesNorCallsItsCallbacksAfterwards) {
  Signal freed;
  std::atomic<int> unlisted{0};
  auto* client = new Client(
      m_context, m_env->frontend(), [&](Client*) { ++unlisted; }, new WatchedControl(m_env->frontend(), freed),
      fastOptions());
  ASSERT_TRUE(client->isConnected());

  std::atomic<bool> deleteReturned{false};
  std::atomic<int> calls{0};
  std::atomic<int> callsAfterDelete{0};
  std::atomic<int> notConnected{0};
  std::atomic<int> unlistedInDelete{-1};
  Signal deleted;
  auto count = [&](DlResult result) {
    ++calls;
    if (deleteReturned.load()) ++callsAfterDelete;
    if (result == DlResult(DL_CLIENT_NOT_CONNECTED)) ++notConnected;
  };
  // Stays open until the delete answers it.
  ASSERT_EQ(client->readAsync("demo/never", Variant(), [&](DlResult r, const Variant*) { count(r); }, ""), DL_OK);
  constexpr int kReads = 20;
  std::atomic<bool> first{true};
  // The first answer waits until every request is out: this thread leaves
  // the client alone from then on.
  Signal sent;
  for (int i = 0; i < kReads; ++i) {
    ASSERT_EQ(client->readAsync("demo/a", Variant(),
                                [&](DlResult r, const Variant*) {
                                  count(r);
                                  if (!first.exchange(false)) return;
                                  sent.waitFor();
                                  delete client;
                                  unlistedInDelete.store(unlisted.load());
                                  deleteReturned.store(true);
                                  deleted.notify();
                                }, ""),
              DL_OK);
  }
  sent.notify();
  ASSERT_TRUE(deleted.waitFor());
  // The thread frees the client once it has left the callback.
  ASSERT_TRUE(freed.waitFor());
  std::this_thread::sleep_for(std::chrono::milliseconds(kSilenceMs));
  EXPECT_EQ(unlistedInDelete.load(), 1);
  EXPECT_EQ(unlisted.load(), 1);
  // Every request got exactly one answer, the open ones before the delete
  // returned.
  EXPECT_EQ(calls.load(), kReads + 1);
  EXPECT_EQ(callsAfterDelete.load(), 0);
  EXPECT_GE(notConnected.load(), 1);

  // Broker and provider serve the next client as before.
  Client& second = connect();
  Variant value;
  EXPECT_EQ(second.readSync("demo/a", &value, ""), DL_OK);
  EXPECT_EQ(stringOf(value), "demo/a@read");
}

}  // namespace
}  // namespace comm::datalayer::test
