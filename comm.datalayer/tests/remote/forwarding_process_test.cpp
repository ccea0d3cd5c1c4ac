// A forward to a data layer in a child process: over ipc and over TCP with
// CurveZMQ; the child killed and restarted on the same ports, with a new
// key; subscriptions through the forward across the restart; reverse
// connections to the child.

#include "forwarding_fixture.h"
#include "platform/idm/identity_manager.h"
#include "remote_util.h"
#include "server_settings_generated.h"
#include "support/host_process.h"
#include "support/traced_unit.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include <zmq.h>

#include "testing/build_path.h"

namespace comm::datalayer::remotetest {
namespace {

using test::HostProcess;

constexpr const char* kKeyNode = "datalayer/curvemq/publickey";
// How long a peer stays frozen, and when the local nodes are read from the
// freeze on: beyond the broker's 30 s response supervision.
constexpr long kFrozenMs = 45000;
constexpr long kReadRoundsMs[] = {0, 32000, 38000, 44000, 50000, 60000};
// Silence after the subscription ends, beyond the same supervision.
constexpr long kQuietMs = 36000;

// Z85 text holds characters of the URL syntax: percent-encoded.
std::string percentEncoded(const std::string& raw) {
  std::string key;
  for (const char c : raw) {
    char hex[4];
    std::snprintf(hex, sizeof hex, "%%%02X", static_cast<unsigned char>(c));
    key += std::isalnum(static_cast<unsigned char>(c)) ? std::string(1, c) : std::string(hex);
  }
  return key;
}

class ForwardToChildTest : public ::testing::Test {
 protected:
  void SetUp() override {
    unsetenv("SNAP_DATA");
    unsetenv("SNAP_COMMON");
    m_frontendPort = test::freeTcpPort();
    m_backendPort = test::freeTcpPort();
    ASSERT_TRUE(startHost(m_host));
    m_system = std::make_unique<DatalayerSystem>(m_localDir.path(), systemOptions(m_localDir.path()));
    m_system->start(true);
    m_client = m_system->factory()->createClient("ipc://");
    ASSERT_TRUE(eventually([&] {
      Variant names;
      return m_client->browseSync("devices/remotes", &names, "") != DlResult(DL_INVALID_ADDRESS);
    }));
  }
  void TearDown() override {
    delete m_client;
    m_system->stop(false);
    m_system.reset();
  }
  bool startHost(HostProcess& host, bool tokenCheck = false) {
    return startHostIn(host, m_hostDir.path(), m_frontendPort, m_backendPort, tokenCheck);
  }
  // A host in `dir` on these TCP ports (0: none).
  static bool startHostIn(HostProcess& host, const std::string& dir, uint32_t frontendPort, uint32_t backendPort,
                          bool tokenCheck = false) {
    std::vector<std::string> args = {"--config",
                                     test::writeHostConfig(dir, testing_support::buildPathList(HOST_TEST_BUNDLES)),
                                     "--base-dir", dir, "--frontend-port", std::to_string(frontendPort),
                                     "--backend-port", std::to_string(backendPort)};
    if (!tokenCheck) args.emplace_back("--no-token-check");
    return host.start(testing_support::buildPath(DATALAYER_HOST_PATH), args) && host.waitReady();
  }
  void addForward(const std::string& name, const std::string& address) {
    Variant item = configItem(name, address);
    ASSERT_EQ(m_client->createSync("devices/remotes", &item, ""), DlResult(DL_OK));
  }
  DlResult readThrough(const std::string& address) {
    Variant value;
    DlResult result = DL_CLIENT_NOT_CONNECTED;
    eventually([&] {
      result = m_client->readSync(address, &value, "");
      return static_cast<int32_t>(result) >= 0;
    });
    return result;
  }
  // A subscription of one node, with its first value.
  void subscribe(const subtest::Props& props, const std::string& node, subtest::Collector& collector) {
    ASSERT_EQ(m_client->createSubscriptionSync(subtest::properties(props), collector.callback(), ""), DlResult(DL_OK));
    ASSERT_EQ(m_client->subscribeSync(props.id, node), DlResult(DL_OK));
    ASSERT_TRUE(collector.waitFor([&](const subtest::Seen& s) { return s.result == DlResult(DL_OK) && s.node == node; }));
  }
  // A forward "peer" over TCP and the subscription "frozen" of one node
  // through it (keep-alive 2 s, error interval 1 s).
  void subscribeThroughTcpForward(const std::string& node, subtest::Collector& collector) {
    const std::string key = percentEncoded(hostKey(m_host));
    addForward("peer", "tcp://127.0.0.1:" + std::to_string(m_frontendPort) + "?publickey=" + key + "&token=e2e");
    ASSERT_EQ(readThrough(node), DlResult(DL_OK));
    subtest::Props props;
    props.id = "frozen";
    props.keepalive = 2000;
    props.error = 1000;
    props.publish = 1000;
    subscribe(props, node, collector);
  }
  // The host's device services: they serve the host's broker key, and this
  // process trusts their certificate while they run.
  struct Device {
    platform::idm::TokenIssuer issuer;
    platform::idm::IdentityManager services;
    explicit Device(const std::string& dir) : services(issuer, dir) {}
    ~Device() { unsetenv("SSL_CERT_FILE"); }
  };
  std::unique_ptr<Device> startDevice() {
    auto device = std::make_unique<Device>(m_idmDir.path());
    if (!device->services.start()) return nullptr;
    setenv("SSL_CERT_FILE", device->services.caFile().c_str(), 1);
    device->services.setPublicKey(hostKey(m_host));
    return device;
  }
  // The host killed and started again, with a new key its device serves.
  bool restartHost(HostProcess& restarted, Device& device) {
    const std::string first = hostKey(m_host);
    m_host.kill();
    if (!startHost(restarted) || hostKey(restarted) == first) return false;
    device.services.setPublicKey(hostKey(restarted));
    return true;
  }
  std::string hostIpc() const { return "ipc://" + m_hostDir.path() + "/.datalayer/frontend/2069"; }
  std::string hostKey(const HostProcess& host) const { return host.value("server public key "); }

  TempDir m_hostDir{"dlhost"};
  TempDir m_localDir{"dllocal"};
  TempDir m_idmDir{"dlidm"};
  uint32_t m_frontendPort = 0;
  uint32_t m_backendPort = 0;
  HostProcess m_host;
  std::unique_ptr<DatalayerSystem> m_system;
  IClient* m_client = nullptr;
};

TEST_F(ForwardToChildTest, KilledRemoteAnswersWithoutHangingAndRestartedOneIsReachedAgain) {
  addForward("host", hostIpc());
  ASSERT_EQ(readThrough("devices/remotes/host/datalayer/statistics/factory"), DlResult(DL_OK));

  m_host.kill();
  // Either refused here or timed out by the forward's client; never hangs.
  std::set<uint32_t> seen;
  for (int i = 0; i < 3; ++i) {
    Variant value;
    const DlResult result = m_client->readSync("devices/remotes/host/datalayer/statistics/factory", &value, "");
    seen.insert(static_cast<uint32_t>(result));
  }
  for (uint32_t code : seen) {
    EXPECT_TRUE(code == static_cast<uint32_t>(DlResult(DL_CLIENT_NOT_CONNECTED)) || code == static_cast<uint32_t>(DlResult(DL_TIMEOUT)))
        << DlResult(code).toString();
  }
  // A refused browse below the forward's wildcard names nothing there.
  Variant children;
  const DlResult browsed = m_client->browseSync("devices/remotes/host/datalayer", &children, "");
  EXPECT_TRUE(browsed == DlResult(DL_INVALID_ADDRESS) || browsed == DlResult(DL_TIMEOUT)) << browsed.toString();
  Variant listed;
  ASSERT_EQ(m_client->browseSync("devices/remotes", &listed, ""), DlResult(DL_OK));
  EXPECT_EQ(listed.getCount(), 1u) << "the forward stays listed";

  HostProcess restarted;
  ASSERT_TRUE(startHost(restarted));
  EXPECT_EQ(readThrough("devices/remotes/host/datalayer/statistics/factory"), DlResult(DL_OK))
      << "the forward's client reconnects by itself";
}

TEST_F(ForwardToChildTest, TcpForwardWithCurveKeyAndTokenInTheQuery) {
  const std::string raw = m_host.value("server public key ");
  ASSERT_EQ(raw.size(), 40u);
  const std::string key = percentEncoded(raw);
  // The host checks no tokens; the forward's client still logs in with one.
  addForward("tcp", "tcp://127.0.0.1:" + std::to_string(m_frontendPort) + "?publickey=" + key + "&token=e2e");
  EXPECT_EQ(readThrough("devices/remotes/tcp/datalayer/statistics/factory"), DlResult(DL_OK));
  Variant config;
  ASSERT_EQ(m_client->readSync("devices/remotes/tcp", &config, ""), DlResult(DL_OK));
  remote::ConfigItemT item;
  flatbuffers::GetRoot<remote::ConfigItem>(config.getData())->UnPackTo(&item);
  EXPECT_EQ(item.address, "tcp://127.0.0.1:" + std::to_string(m_frontendPort) + "?publickey=" + key + "&token=***");
}

// The remote killed under a forwarded subscription: the forward's client
// keeps sending keep-alives and re-subscriptions to it while it is gone (the
// answers come at once, on that client's thread), the subscriber is told of
// the loss, and once the remote runs again its values come through again.
TEST_F(ForwardToChildTest, ForwardedSubscriptionSurvivesTheRemotesRestartAndTellsTheSubscriber) {
  const std::string node = std::string("devices/remotes/host/") + kKeyNode;
  addForward("host", hostIpc());
  ASSERT_EQ(readThrough(node), DlResult(DL_OK));
  const std::string first = hostKey(m_host);

  subtest::Collector collector;
  subtest::Props props;
  props.id = "keys";
  props.keepalive = 200;
  props.error = 200;
  props.publish = 100;
  ASSERT_NO_FATAL_FAILURE(subscribe(props, node, collector));
  ASSERT_TRUE(collector.waitFor([&](const subtest::Seen& s) { return s.result == DlResult(DL_OK) && s.text == first; }));

  m_host.kill();
  EXPECT_TRUE(collector.waitFor(
      [&](const subtest::Seen& s) { return s.result == DlResult(DL_CLIENT_NOT_CONNECTED) && s.node == node; }));
  // Several keep-alive and error ticks with the remote gone.
  std::this_thread::sleep_for(std::chrono::milliseconds(1200));

  HostProcess restarted;
  ASSERT_TRUE(startHost(restarted));
  const std::string second = hostKey(restarted);
  ASSERT_NE(second, first);
  EXPECT_TRUE(collector.waitFor(
      [&](const subtest::Seen& s) { return s.result == DlResult(DL_OK) && s.node == node && s.text == second; },
      20000));
  EXPECT_EQ(m_client->unsubscribeSync("keys"), DlResult(DL_OK));
}

// A peer that hangs (SIGSTOP: a hung controller or a cut link) under a
// subscription through a forwarding host of its own (A, a child process with
// the product's waits): the peer's socket still takes connections, so A's
// forward keeps finding it "connected" while nothing answers, and the
// subscriber subscribes again every error interval. A's own nodes stay
// served all the while, the values come again once the peer runs again,
// and once the subscription ends A stays served with nothing asked of it
// for longer than its broker's response supervision.
TEST_F(ForwardToChildTest, FrozenPeerUnderASubscriptionLeavesTheLocalTreeServed) {
  TempDir forwardingDir{"dlfwd"};
  HostProcess forwarding;
  ASSERT_TRUE(startHostIn(forwarding, forwardingDir.path(), 0, 0));
  std::unique_ptr<IClient> client(
      m_system->factory()->createClient("ipc://" + forwardingDir.path() + "/.datalayer/frontend/2069"));
  ASSERT_TRUE(eventually([&] {
    Variant names;
    return static_cast<int32_t>(client->browseSync("devices/remotes", &names, "")) >= 0;
  }));
  Variant item = configItem("peer", "tcp://127.0.0.1:" + std::to_string(m_frontendPort) +
                                        "?publickey=" + percentEncoded(hostKey(m_host)) + "&token=e2e");
  ASSERT_EQ(client->createSync("devices/remotes", &item, ""), DlResult(DL_OK));
  const std::string node = std::string("devices/remotes/peer/") + kKeyNode;
  const auto readsThrough = [&](const std::string& address) {
    return eventually([&] {
      Variant value;
      return static_cast<int32_t>(client->readSync(address, &value, "")) >= 0;
    });
  };
  ASSERT_TRUE(readsThrough(node));
  subtest::Collector collector;
  subtest::Props props;
  props.id = "frozen";
  props.keepalive = 2000;
  props.error = 1000;
  props.publish = 1000;
  ASSERT_EQ(client->createSubscriptionSync(subtest::properties(props), collector.callback(), ""), DlResult(DL_OK));
  ASSERT_EQ(client->subscribeSync(props.id, node), DlResult(DL_OK));
  ASSERT_TRUE(collector.waitFor([&](const subtest::Seen& s) { return s.result == DlResult(DL_OK) && s.node == node; }));

  // A's own nodes, read as a user would while the peer hangs.
  const auto ownNodesServed = [&](std::string& failure) {
    Variant value;
    for (const char* own : {"datalayer/server/settings", kKeyNode, "devices/remotes/peer"}) {
      if (const DlResult r = client->readSync(own, &value, ""); static_cast<int32_t>(r) < 0) {
        failure = std::string(own) + " " + r.toString();
        return false;
      }
    }
    Variant names;
    if (const DlResult r = client->browseSync("", &names, ""); static_cast<int32_t>(r) < 0 || names.getCount() == 0) {
      failure = std::string("root browse ") + r.toString() + " with " + std::to_string(names.getCount()) + " names";
      return false;
    }
    return true;
  };

  // The broker drops a provider whose oldest request stays unanswered for
  // its response time-out (30 s) once nothing else is answered: the rounds
  // leave gaps longer than that, as frequent reads would keep the provider
  // answering.
  const auto start = std::chrono::steady_clock::now();
  const auto elapsed = [&] {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
  };
  m_host.freeze();
  bool thawed = false;
  std::vector<std::string> failures;
  for (const long at : kReadRoundsMs) {
    while (elapsed() < at) {
      if (!thawed && elapsed() >= kFrozenMs) {
        m_host.thaw();
        thawed = true;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    std::string failure;
    if (!ownNodesServed(failure)) failures.push_back(std::to_string(elapsed()) + " ms: " + failure);
  }
  m_host.thaw();
  EXPECT_TRUE(failures.empty()) << failures.size() << " failed rounds, first: " << (failures.empty() ? "" : failures.front());
  // The peer runs again: reads and new subscribes below the forward are
  // served (the subscribed value itself does not change).
  EXPECT_TRUE(readsThrough("devices/remotes/peer/datalayer/server/settings"));
  const std::string fresh = "devices/remotes/peer/datalayer/statistics/factory";
  EXPECT_EQ(client->subscribeSync("frozen", fresh), DlResult(DL_OK));
  EXPECT_TRUE(collector.waitFor(
      [&](const subtest::Seen& s) { return s.result == DlResult(DL_OK) && s.node == fresh; }, 20000))
      << "values come again once the peer runs";
  EXPECT_EQ(client->unsubscribeSync("frozen"), DlResult(DL_OK));

  // Nothing asked of A beyond its response supervision: the subscribes the
  // subscriber sent while the peer hung left nothing open there.
  std::this_thread::sleep_for(std::chrono::milliseconds(kQuietMs));
  std::string failure;
  EXPECT_TRUE(ownNodesServed(failure)) << "after the subscription: " << failure;
}

// Requests below a forward to a peer that hangs, one of each kind, with
// the subscription of the forwarded node open.
TEST_F(ForwardToChildTest, RequestsBelowAFrozenPeerAreAnsweredWithinTheTimeOut) {
  const std::string node = std::string("devices/remotes/peer/") + kKeyNode;
  subtest::Collector collector;
  ASSERT_NO_FATAL_FAILURE(subscribeThroughTcpForward(node, collector));

  m_host.freeze();
  // Requests below the forward while the peer hangs: each is answered
  // within the forward's request time-out, never left open. A request that
  // went out times out; once the forward's client has given the peer up
  // (its ping is not answered either) it is refused at once, until the
  // peer answers again. A metadata answer without a value is no metadata.
  struct Probe {
    const char* op;
    std::set<uint32_t> expected;
  };
  const uint32_t timedOut = static_cast<uint32_t>(DlResult(DL_TIMEOUT));
  const uint32_t notConnected = static_cast<uint32_t>(DlResult(DL_CLIENT_NOT_CONNECTED));
  const std::string below = "devices/remotes/peer/datalayer/server/settings";
  for (const Probe& probe : {Probe{"read", {timedOut, notConnected}}, Probe{"write", {timedOut, notConnected}},
                             // a refused browse below the forward's wildcard names nothing there
                             Probe{"browse", {timedOut, static_cast<uint32_t>(DlResult(DL_INVALID_ADDRESS))}},
                             Probe{"metadata", {static_cast<uint32_t>(DlResult(DL_INVALID_VALUE)), notConnected}},
                             Probe{"subscribe", {timedOut, notConnected}}}) {
    const std::string op = probe.op;
    Variant value;
    value.setValue(int32_t{1});
    const auto sent = std::chrono::steady_clock::now();
    DlResult result = DL_OK;
    if (op == "read") result = m_client->readSync(below, &value, "");
    if (op == "write") result = m_client->writeSync(below, &value, "");
    if (op == "browse") result = m_client->browseSync("devices/remotes/peer/datalayer", &value, "");
    if (op == "metadata") result = m_client->metadataSync(below, &value, "");
    if (op == "subscribe") {
      // Accepted by the local subscription; the refusal comes as its
      // notification for the node.
      EXPECT_EQ(m_client->subscribeSync("frozen", below), DlResult(DL_OK));
      collector.waitFor([&](const subtest::Seen& s) { return s.node == below; }, 10000);
      for (const subtest::Seen& s : collector.seen()) {
        if (s.node == below) result = s.result;
      }
    }
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - sent);
    EXPECT_EQ(probe.expected.count(static_cast<uint32_t>(result)), 1u) << op << ": " << result.toString();
    EXPECT_LT(took.count(), 10000) << op;
  }
  m_host.thaw();
  EXPECT_EQ(readThrough(below), DlResult(DL_OK)) << "served again once the peer runs";
  EXPECT_EQ(m_client->unsubscribeSync("frozen"), DlResult(DL_OK));
}

// A forward that cannot connect is no silent failure: a request through
// it is answered DL_CLIENT_NOT_CONNECTED, whether the peer refuses the key
// held for it or nobody serves the port, and the forward stays listed.
TEST_F(ForwardToChildTest, RequestsThroughAForwardThatCannotConnectAreRefused) {
  char otherKey[41] = {};
  char otherSecret[41] = {};
  ASSERT_EQ(zmq_curve_keypair(otherKey, otherSecret), 0);
  const std::string rightKey = percentEncoded(hostKey(m_host));
  struct Case {
    const char* name;
    std::string address;
  };
  const Case cases[] = {
      {"otherkey",
       "tcp://127.0.0.1:" + std::to_string(m_frontendPort) + "?token=e2e&publickey=" + percentEncoded(otherKey)},
      {"nobody", "tcp://127.0.0.1:" + std::to_string(test::freeTcpPort()) + "?token=e2e&publickey=" + rightKey},
  };
  for (const Case& c : cases) addForward(c.name, c.address);
  for (const Case& c : cases) {
    Variant value;
    EXPECT_EQ(m_client->readSync(std::string("devices/remotes/") + c.name + "/datalayer/statistics/factory", &value, ""),
              DlResult(DL_CLIENT_NOT_CONNECTED))
        << c.name;
  }
  Variant listed;
  ASSERT_EQ(m_client->browseSync("devices/remotes", &listed, ""), DlResult(DL_OK));
  EXPECT_EQ(listed.getCount(), 2u);
}

// A forward whose user its remote refuses is not connected, as one whose
// remote cannot be reached: requests below it answer DL_CLIENT_NOT_CONNECTED
// and the manager writes nothing. The cause is in the trace of the
// forward's client, without the password; the right password connects.
TEST_F(ForwardToChildTest, AForwardWithAWrongPasswordAnswersNotConnected) {
  test::TracedUnit core(trace::CORETRACE, "comm.datalayer.core", common::log::trace::EnablingState(true, true, true));
  test::TracedUnit security(trace::SECURITYTRACE, "comm.datalayer.security",
                            common::log::trace::EnablingState(true, true, true));
  const std::unique_ptr<Device> device = startDevice();
  ASSERT_TRUE(device);
  device->services.addUser("boss", {"right", {"kelvane-device.all.rwx"}});
  const auto address = [&](const std::string& password) {
    return "tcp://boss:" + password + "@127.0.0.1:" + std::to_string(m_frontendPort) +
           "?sslport=" + std::to_string(device->services.port()) + "&publickey=" + percentEncoded(hostKey(m_host));
  };
  addForward("wrong", address("n0tTheOne"));
  const std::string node = "devices/remotes/wrong/datalayer/statistics/factory";
  // The login was tried and refused.
  EXPECT_TRUE(eventually([&] { return security.count("Control: got no token \"127.0.0.1\"") > 0; }));
  Variant value;
  EXPECT_EQ(m_client->readSync(node, &value, ""), DL_CLIENT_NOT_CONNECTED);
  EXPECT_EQ(core.count("wrong"), 0u);
  EXPECT_EQ(core.count("n0tTheOne"), 0u);
  EXPECT_EQ(security.count("n0tTheOne"), 0u);

  addForward("right", address("right"));
  EXPECT_EQ(readThrough("devices/remotes/right/datalayer/statistics/factory"), DlResult(DL_OK));
}

// The remote's broker has a new key at every start. After the connection is
// lost the forward's client fetches the key again from the remote device
// (its key service at "sslport"), also with a fixed token in the address.
TEST_F(ForwardToChildTest, TcpForwardFollowsTheNewKeyOfARestartedRemote) {
  const std::unique_ptr<Device> device = startDevice();
  ASSERT_TRUE(device);
  const std::string token = device->issuer.mint("forward", {"kelvane-device.all.rwx"}, 3600);
  addForward("tcp", "tcp://127.0.0.1:" + std::to_string(m_frontendPort) + "?sslport=" +
                        std::to_string(device->services.port()) + "&publickey=" + percentEncoded(hostKey(m_host)) +
                        "&token=" + token);
  const std::string node = "devices/remotes/tcp/datalayer/statistics/factory";
  ASSERT_EQ(readThrough(node), DlResult(DL_OK));
  EXPECT_EQ(device->services.keyFetches(), 0u) << "the first key is the address's";

  HostProcess restarted;
  ASSERT_TRUE(restartHost(restarted, *device));
  EXPECT_EQ(readThrough(node), DlResult(DL_OK)) << "reconnected with the new key";
  EXPECT_GE(device->services.keyFetches(), 1u);
}

// The peer of a reverse connection restarted with a new key: a connection
// whose address names the peer's device services ("sslport") fetches the
// new key and comes back; one without keeps the old key and does not.
TEST_F(ForwardToChildTest, ReverseConnectionWithTheDeviceServicesFollowsARestartedPeer) {
  const std::unique_ptr<Device> device = startDevice();
  ASSERT_TRUE(device);
  const std::string token = device->issuer.mint("reverse", {"kelvane-device.all.rwx"}, 3600);
  m_system->enableExperimentalFeatures({"reverse-connections"});
  ASSERT_TRUE(eventually([&] {
    Variant ids;
    return static_cast<int32_t>(m_client->browseSync("datalayer/reverse-connections", &ids, "")) >= 0;
  }));
  const std::string backend = "tcp://127.0.0.1:" + std::to_string(m_backendPort) +
                              "?publickey=" + percentEncoded(hostKey(m_host)) + "&token=" + token;
  Variant following =
      reverseConnection("r1", backend + "&sslport=" + std::to_string(device->services.port()), "following");
  Variant fixed = reverseConnection("r2", backend, "fixed");
  ASSERT_EQ(m_client->createSync("datalayer/reverse-connections", &following, ""), DlResult(DL_OK));
  ASSERT_EQ(m_client->createSync("datalayer/reverse-connections", &fixed, ""), DlResult(DL_OK));
  const auto shown = [&](IClient* onHost, const std::string& name) {
    Variant value;
    return static_cast<int32_t>(onHost->readSync("devices/remotes/" + name + "/datalayer/statistics/factory", &value, "")) >= 0;
  };
  {
    std::unique_ptr<IClient> onHost(m_system->factory()->createClient(hostIpc()));
    EXPECT_TRUE(eventually([&] { return shown(onHost.get(), "following") && shown(onHost.get(), "fixed"); }));
  }

  HostProcess restarted;
  ASSERT_TRUE(restartHost(restarted, *device));
  std::unique_ptr<IClient> onHost(m_system->factory()->createClient(hostIpc()));
  EXPECT_TRUE(eventually([&] { return shown(onHost.get(), "following"); }, 30000)) << "with the device services";
  EXPECT_FALSE(shown(onHost.get(), "fixed")) << "the old key of the address";
  EXPECT_GE(device->services.keyFetches(), 1u);
  onHost.reset();
  m_system->enableExperimentalFeatures({});
}

// Creating a reverse connection does not wait for its remote: one that
// cannot log in (no token) is answered and listed at once, and rewriting it
// with a token is answered at once too and then comes up on the remote.
TEST_F(ForwardToChildTest, ReverseConnectionIsAnsweredAtOnceAndComesUpOnTheRemote) {
  m_system->enableExperimentalFeatures({"reverse-connections"});
  ASSERT_TRUE(eventually([&] {
    Variant ids;
    return static_cast<int32_t>(m_client->browseSync("datalayer/reverse-connections", &ids, "")) >= 0;
  }));
  const std::string backend =
      "tcp://127.0.0.1:" + std::to_string(m_backendPort) + "?publickey=" + percentEncoded(hostKey(m_host));
  Variant withoutToken = reverseConnection("r1", backend, "plcA");
  EXPECT_EQ(m_client->createSync("datalayer/reverse-connections", &withoutToken, ""), DlResult(DL_OK));
  Variant ids;
  ASSERT_EQ(m_client->browseSync("datalayer/reverse-connections", &ids, ""), DlResult(DL_OK));
  ASSERT_EQ(ids.getCount(), 1u);

  Variant withToken = reverseConnection("r1", backend + "&token=e2e", "plcA");
  EXPECT_EQ(m_client->writeSync("datalayer/reverse-connections/r1", &withToken, ""), DlResult(DL_OK));
  IClient* onHost = m_system->factory()->createClient(hostIpc());
  Variant value;
  EXPECT_TRUE(eventually([&] { return static_cast<int32_t>(onHost->readSync("devices/remotes/plcA/datalayer/statistics/factory", &value, "")) >= 0; }));
  delete onHost;
  m_system->enableExperimentalFeatures({});
}

// A reverse connection and a forward of the peer under one name: the peer's
// own forward keeps its name (the reverse connection's addresses are
// refused there until the forward is gone), and the peer refuses a forward
// on a name a reverse connection holds.
TEST_F(ForwardToChildTest, ReverseConnectionAndForwardNeverShareAName) {
  IClient* onHost = m_system->factory()->createClient(hostIpc());
  ASSERT_TRUE(eventually([&] {
    Variant names;
    return static_cast<int32_t>(onHost->browseSync("devices/remotes", &names, "")) >= 0;
  }));
  Variant own = configItem("plc", "ipc://" + m_localDir.path() + "/nobody");
  ASSERT_EQ(onHost->createSync("devices/remotes", &own, ""), DlResult(DL_OK));

  m_system->enableExperimentalFeatures({"reverse-connections"});
  ASSERT_TRUE(eventually([&] {
    Variant ids;
    return static_cast<int32_t>(m_client->browseSync("datalayer/reverse-connections", &ids, "")) >= 0;
  }));
  const std::string backend = "ipc://" + m_hostDir.path() + "/.datalayer/backend/2070";
  for (const auto& [id, name] : {std::pair{"r1", "plc"}, std::pair{"r2", "rev"}}) {
    Variant record = reverseConnection(id, backend, name);
    ASSERT_EQ(m_client->createSync("datalayer/reverse-connections", &record, ""), DlResult(DL_OK)) << id;
  }
  Variant value;
  ASSERT_TRUE(eventually([&] {
    return static_cast<int32_t>(onHost->readSync("devices/remotes/rev/datalayer/statistics/factory", &value, "")) >= 0;
  })) << "the other reverse connection comes up";

  // The peer's forward is still its own: read, changed and removed there.
  ASSERT_EQ(onHost->readSync("devices/remotes/plc", &value, ""), DlResult(DL_OK));
  remote::ConfigItemT item;
  ASSERT_TRUE(remote::isTable<remote::ConfigItem>(&value));
  flatbuffers::GetRoot<remote::ConfigItem>(value.getData())->UnPackTo(&item);
  EXPECT_EQ(item.name, "plc");
  EXPECT_EQ(onHost->readSync("devices/remotes/plc/datalayer/statistics/factory", &value, ""),
            DlResult(DL_CLIENT_NOT_CONNECTED))
      << "below the name is the peer's forward, which reaches nobody";
  Variant changed = configItem("plc", "ipc://" + m_localDir.path() + "/nobody-else");
  EXPECT_EQ(onHost->writeSync("devices/remotes/plc", &changed, ""), DlResult(DL_OK));
  EXPECT_EQ(onHost->removeSync("devices/remotes/plc", ""), DlResult(DL_OK));
  // Once the name is free the reverse connection is offered it again.
  EXPECT_TRUE(eventually([&] {
    return static_cast<int32_t>(onHost->readSync("devices/remotes/plc/datalayer/statistics/factory", &value, "")) >= 0;
  }, 30000)) << "the reverse connection takes the free name";

  // A forward on a name a reverse connection holds is refused.
  Variant taken = configItem("rev", "ipc://" + m_localDir.path() + "/nobody");
  EXPECT_EQ(onHost->createSync("devices/remotes", &taken, ""), DlResult(DL_ALREADY_EXISTS));
  EXPECT_EQ(onHost->readSync("devices/remotes/rev/datalayer/statistics/factory", &value, ""), DlResult(DL_OK));
  Variant names;
  ASSERT_EQ(onHost->readSync("devices/remotes", &names, ""), DlResult(DL_OK));
  remote::RemoteConfigT config;
  flatbuffers::GetRoot<remote::RemoteConfig>(names.getData())->UnPackTo(&config);
  EXPECT_TRUE(config.remotes.empty()) << "no forward of the peer is left";
  delete onHost;
  m_system->enableExperimentalFeatures({});
}

// The peer behind a reverse connection killed: the broker drops its
// provider at the first send that cannot go, and with it the peer's entry
// under "devices/remotes".
TEST_F(ForwardToChildTest, ReverseEntryOfAKilledPeerLeavesTheRemotesList) {
  IClient* onHost = m_system->factory()->createClient(hostIpc());
  Variant current;
  ASSERT_TRUE(eventually([&] { return static_cast<int32_t>(onHost->readSync("datalayer/server/settings", &current, "")) >= 0; }));
  ServerSettingsT settings;
  flatbuffers::GetRoot<ServerSettings>(current.getData())->UnPackTo(&settings);
  settings.experimentalFeatures = {"reverse-connections"};
  flatbuffers::FlatBufferBuilder builder;
  builder.Finish(ServerSettings::Pack(builder, &settings));
  Variant written;
  written.setFlatbuffers(builder.GetBufferPointer(), builder.GetSize());
  ASSERT_EQ(onHost->writeSync("datalayer/server/settings", &written, ""), DlResult(DL_OK));

  const Variant record = reverseConnection("r1", m_system->getBrokerBindNode(BindNode::IPC_BACKEND), "peer");
  ASSERT_TRUE(eventually([&] {
    Variant copy = record;
    return onHost->createSync("datalayer/reverse-connections", &copy, "") != DlResult(DL_INVALID_ADDRESS);
  }));
  delete onHost;
  const std::string node = "devices/remotes/peer/datalayer/statistics/factory";
  ASSERT_EQ(readThrough(node), DlResult(DL_OK));
  const auto listed = [&] {
    Variant names;
    if (static_cast<int32_t>(m_client->browseSync("devices/remotes", &names, "")) < 0) return true;
    for (size_t i = 0; i < names.getCount(); ++i) {
      if (std::string(names.getStringTable()[i]) == "peer") return true;
    }
    return false;
  };
  ASSERT_TRUE(listed());

  m_host.kill();
  Variant value;
  EXPECT_TRUE(static_cast<int32_t>(m_client->readSync(node, &value, "")) < 0);
  // The first read may still go out before the socket has seen the peer
  // leave; the send after that is the one that cannot go.
  EXPECT_TRUE(eventually([&] {
    if (!listed()) return true;
    m_client->readSync(node, &value, "");
    return !listed();
  })) << "the killed peer's entry stays listed";
}

}  // namespace
}  // namespace comm::datalayer::remotetest
