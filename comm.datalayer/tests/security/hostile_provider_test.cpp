// Providers against a booted data-layer system (its scope node, its own
// providers and its TCP endpoints behind the token check): the scopes they
// publish, what their leaving takes out, and the nodes of others they would
// take over. The attacker is a bare peer on the TCP or IPC backend, the
// victim a client with a token, as on a device.

#include <gtest/gtest.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "hostile_host_fixture.h"
#include "server_directory.h"
#include "support/broker_access.h"

namespace comm::datalayer {
namespace {

using namespace testing;

// A provider publishes its own identifiers only, and never more than its
// token may already; the scope node's identifiers are none of its.
TEST_F(HostileProviderTest, ProviderCannotRewriteScopes) {
  struct Case {
    const char* what;
    bool remote;
    std::vector<std::string> tokenScopes;
    ScopeT published;
    DlResult expected;
  };
  const std::vector<Case> cases = {
      {"its own token's built-in scope on everything", true, {kCreateAll}, scope(kCreateAll, {}, {}, {}, {"**"}),
       DL_SEC_UNAUTHORIZED},
      {"another built-in scope", true, {kCreateAll}, scope(kReadAll, {}, {"**"}), DL_SEC_UNAUTHORIZED},
      {"the prefix of the user scopes", true, {kCreateAll, "datalayer.mine"},
       scope("datalayer.mine", {}, {}, {}, {"**"}), DL_SEC_UNAUTHORIZED},
      {"an identifier of its own granting more than its token", true, {kCreateAll, "peer.all"},
       scope("peer.all", {}, {}, {}, {"**"}), DL_SEC_UNAUTHORIZED},
      {"an identifier of its own within its token", true, {kCreateAll, "peer.create"},
       scope("peer.create", {}, {}, {"peer/**"}), DL_OK},
      {"a group member: a built-in scope", false, {kCreateAll}, scope(kCreateAll, {}, {}, {}, {"**"}),
       DL_SEC_UNAUTHORIZED},
      {"a group member: an identifier of its own", false, {kCreateAll}, scope("member.view", {"member/**"}), DL_OK},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RawPeer& peer = c.remote ? tcpProvider() : ipcProvider();
    const Variant tokenPart = token(c.tokenScopes);
    const Variant* sent = c.remote ? &tokenPart : nullptr;
    const std::string node = "peer/node" + std::to_string(++n);
    ASSERT_EQ(send(peer, ZmqMessage::REGISTER, node, sent), DL_OK);
    const Variant published = scopesValue({c.published});
    EXPECT_EQ(send(peer, ZmqMessage::REGISTER_SCOPE, "", sent, &published), c.expected);

    // Holders of the identifier write nothing of the host's.
    Client& holder = userClient({c.published.identifier});
    Variant value;
    value.setValue(std::vector<std::string>{"item"});
    EXPECT_EQ(holder.writeSync("datalayer/watchlists/watchlist", &value, ""), DL_SEC_UNAUTHORIZED);
  }
  // The token of the first attack still reads nothing of the host's, and
  // the administrators keep their access.
  Client& creator = userClient({kCreateAll});
  Variant value;
  EXPECT_EQ(creator.readSync("datalayer/security/scopes", &value, ""), DL_SEC_UNAUTHORIZED);
  Client& admin = userClient({kEverything});
  EXPECT_EQ(admin.readSync("datalayer/security/scopes", &value, ""), DL_OK);
}

// Several providers may publish the same identifier (as the motion
// providers do); one that leaves takes out only its own entries, and a
// refused attempt on a built-in scope leaves that scope whole.
TEST_F(HostileProviderTest, ProviderLeavingTakesOutOnlyWhatItBrought) {
  NodeBase& common = textNode("common");
  IProvider& serving = hostProvider();
  ASSERT_EQ(serving.registerNode("common/value", &common), DL_OK);
  ASSERT_EQ(serving.registerType("scopes/first", scopesValue({scope("shared.view", {"common/value"})})), DL_OK);
  IProvider& second = hostProvider();
  ASSERT_EQ(second.registerNode("second/value", &common), DL_OK);
  ASSERT_EQ(second.registerType("scopes/second", scopesValue({scope("shared.view", {"common/value"})})), DL_OK);

  Client& shared = userClient({"shared.view"});
  Client& reader = userClient({kReadAll});
  Variant value;
  ASSERT_TRUE(eventually([&] { return shared.readSync("common/value", &value, "") == DlResult(DL_OK); }));

  // A remote provider tries the built-in read scope and leaves.
  RawPeer& peer = tcpProvider();
  const Variant tokenPart = token({kCreateAll});
  ASSERT_EQ(send(peer, ZmqMessage::REGISTER, "peer/value", &tokenPart), DL_OK);
  const Variant published = scopesValue({scope(kReadAll, {"**"})});
  EXPECT_EQ(send(peer, ZmqMessage::REGISTER_SCOPE, "", &tokenPart, &published), DL_SEC_UNAUTHORIZED);
  EXPECT_EQ(send(peer, ZmqMessage::UNREGISTER, "peer/value", &tokenPart), DL_OK);

  // The second provider leaves with its copy of the shared scope.
  m_providers.pop_back();
  ASSERT_TRUE(eventually([&] {
    std::string text;
    return hostRead("second/value", text) == DlResult(DL_INVALID_ADDRESS);
  }));
  EXPECT_EQ(shared.readSync("common/value", &value, ""), DL_OK);
  EXPECT_EQ(reader.readSync("common/value", &value, ""), DL_OK);
  EXPECT_EQ(reader.readSync("datalayer/security/scopes", &value, ""), DL_OK);
}

// A remote peer cannot shadow what the host serves, nor, without write on
// the address, what another provider serves. Below the forwards' list the
// host's patterns hold no names: a peer that may write there takes a name
// of its own (a reverse connection), never one the host holds by name.
TEST_F(HostileProviderTest, RemotePeerCannotTakeOverNodesOthersServe) {
  NodeBase& limit = textNode("host limit");
  IProvider& motion = hostProvider();
  ASSERT_EQ(motion.registerNode("motion/axs/*/cfg/lim/vel-pos", &limit), DL_OK);
  // As a listed forward holds its name.
  IProvider& forward = hostProvider();
  ASSERT_EQ(forward.registerNode("devices/remotes/listed", &limit), DL_OK);
  ASSERT_EQ(forward.registerNode("devices/remotes/listed/**", &limit), DL_OK);
  ASSERT_TRUE(eventually([&] {
    std::string text;
    return hostRead("devices/remotes/listed", text) == DlResult(DL_OK);
  }));
  RawPeer& remote = tcpProvider();
  const Variant remoteToken = token({kCreateAll});
  ASSERT_EQ(send(remote, ZmqMessage::REGISTER, "remote/axs/*/value", &remoteToken), DL_OK);

  struct Case {
    std::vector<std::string> tokenScopes;
    const char* address;
    DlResult expected;
  };
  const std::vector<Case> cases = {
      {{kCreateAll}, "motion/axs/X1/cfg/lim/vel-pos", DL_ALREADY_EXISTS},
      {{kEverything}, "motion/axs/X1/cfg/lim/vel-pos", DL_ALREADY_EXISTS},
      {{kCreateAll}, "motion/axs/*/cfg/lim/vel-pos", DL_ALREADY_EXISTS},
      {{kCreateAll}, "motion/axs/X1/**", DL_ALREADY_EXISTS},
      {{kCreateAll}, "remote/axs/X1/value", DL_SEC_UNAUTHORIZED},
      {{kCreateAll}, "remote/**", DL_SEC_UNAUTHORIZED},
      {{kCreateAll, kWriteAll}, "remote/axs/X1/value", DL_OK},
      {{kCreateAll}, "peer/own/value", DL_OK},
      {{kEverything}, "devices/remotes/listed", DL_ALREADY_EXISTS},
      {{kEverything}, "devices/remotes/listed/**", DL_ALREADY_EXISTS},
      {{kEverything}, "devices/remotes/listed/motion/axs", DL_ALREADY_EXISTS},
      {{kEverything}, "devices/remotes", DL_ALREADY_EXISTS},
      {{kEverything}, "devices/remotes/*", DL_ALREADY_EXISTS},
      {{kEverything}, "devices/remotes/**", DL_ALREADY_EXISTS},
      {{kCreateAll}, "devices/remotes/reverse", DL_SEC_UNAUTHORIZED},
      {{kCreateAll}, "devices/remotes/reverse/**", DL_SEC_UNAUTHORIZED},
      {{kEverything}, "devices/remotes/reverse", DL_OK},
      {{kEverything}, "devices/remotes/reverse/**", DL_OK},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.address);
    RawPeer& peer = tcpProvider();
    const Variant tokenPart = token(c.tokenScopes);
    EXPECT_EQ(send(peer, ZmqMessage::REGISTER, c.address, &tokenPart), c.expected);
  }
  // The host's clients still reach the host's node.
  std::string text;
  EXPECT_EQ(hostRead("motion/axs/X1/cfg/lim/vel-pos", text), DL_OK);
  EXPECT_EQ(text, "host limit");
}

TEST(RegistrationOverlapTest, TwoRegistrationsServeACommonAddress) {
  struct Case {
    const char* a;
    const char* b;
    bool overlap;
  };
  const Case cases[] = {
      {"a/b/c", "a/b/c", true},         {"a/b/c", "a/b/d", false},   {"a/*/c", "a/x/c", true},
      {"a/*/c", "a/x/y/c", false},      {"a/**", "a/x/y/c", true},   {"a/**", "a", false},
      {"a/*/c/**", "a/x/**", true},     {"**", "x", true},           {"a/**/c", "a/x/y/c", true},
      {"a/**/c", "a/x/y/d", false},     {"a/*", "a/*/b", false},     {"*/b", "a/*", true},
      {"motion/axs/*/cfg/lim/vel-pos", "motion/axs/X1/**", true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(BrokerTestAccess::patternsOverlap(c.a, c.b), c.overlap) << c.a << " / " << c.b;
    EXPECT_EQ(BrokerTestAccess::patternsOverlap(c.b, c.a), c.overlap) << c.b << " / " << c.a;
  }
}

// Outsiders hold many TCP connections from the clients' own address: bare
// ones that never greet, and peers that pass the key handshake and send
// requests without a token. Clients that pass their token get in all the
// same, as sessions the outsiders cannot push out; the outsiders' pending
// connections stay within their bound (the oldest closed first).
class HostileConnectionTest : public HostileProviderTest {
 protected:
  void tweak(DatalayerSystemOptions& options) override {
    options.tcpMaxPendingPerAddress = 16;
    options.tcpMaxPendingConnections = 32;
    options.tcpHandshakeTimeoutMs = 120000;
  }
  void TearDown() override {
    for (int fd : m_bare) ::close(fd);
    HostileProviderTest::TearDown();
  }
  void openBare(int count) {
    const std::string endpoint = m_system->getBrokerBindNode(BindNode::TCP_FRONTEND);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<uint16_t>(std::atoi(endpoint.c_str() + endpoint.rfind(':') + 1)));
    inet_pton(AF_INET, "127.0.0.1", &to.sin_addr);
    for (int i = 0; i < count; ++i) {
      const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
      ASSERT_GE(fd, 0);
      m_bare.push_back(fd);
      ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to), 0) << i;
    }
  }
  std::vector<int> m_bare;
};

TEST_F(HostileConnectionTest, IdleAndTokenlessConnectionsDoNotKeepOutClientsThatPassTheirToken) {
  IProvider& provider = hostProvider();
  ASSERT_EQ(provider.registerNode("host/value", &textNode("served")), DL_OK);
  std::string text;
  ASSERT_TRUE(eventually([&] { return hostRead("host/value", text) == DlResult(DL_OK); }));

  openBare(128);
  for (int i = 0; i < 16; ++i) {
    RawPeer& peer = *m_peers.emplace_back(
        std::make_unique<RawPeer>(m_context, m_system->getBrokerBindNode(BindNode::TCP_FRONTEND), key()));
    EXPECT_EQ(send(peer, ZmqMessage::READ, "host/value", nullptr), DL_SEC_NOTOKEN) << i;
  }

  // Clients with tokens connect while all that is held.
  const auto reads = [&](Client& client) {
    Variant value;
    const DlResult result = client.readSync("host/value", &value, "");
    EXPECT_EQ(result, DL_OK);
    return result == DlResult(DL_OK) && value.getType() == VariantType::STRING &&
           std::string(value.getString()) == "served";
  };
  std::vector<Client*> users;
  for (int i = 0; i < 4; ++i) {
    users.push_back(&userClient({kReadAll}, "user" + std::to_string(i)));
    EXPECT_TRUE(reads(*users.back())) << i;
  }
  // More of the same after them push out outsiders only.
  openBare(128);
  for (int i = 0; i < 16; ++i) {
    RawPeer& peer = *m_peers.emplace_back(
        std::make_unique<RawPeer>(m_context, m_system->getBrokerBindNode(BindNode::TCP_FRONTEND), key()));
    send(peer, ZmqMessage::READ, "host/value", nullptr);
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  for (size_t i = 0; i < users.size(); ++i) EXPECT_TRUE(reads(*users[i])) << i;
  // The host serves on.
  EXPECT_EQ(hostRead("host/value", text), DL_OK);
  EXPECT_EQ(text, "served");
}

// Sessions beyond their bound from one address: the request of a peer whose
// token passed is refused with DL_TOO_MANY_OPERATIONS while the others are
// served; once one of them leaves, it is served too.
class SessionBoundTest : public HostileProviderTest {
 protected:
  void tweak(DatalayerSystemOptions& options) override { options.tcpMaxConnectionsPerAddress = 2; }
};

TEST_F(SessionBoundTest, APeerBeyondTheSessionsOfItsAddressIsRefusedUntilOneLeaves) {
  IProvider& provider = hostProvider();
  ASSERT_EQ(provider.registerNode("host/value", &textNode("served")), DL_OK);
  std::string text;
  ASSERT_TRUE(eventually([&] { return hostRead("host/value", text) == DlResult(DL_OK); }));
  const Variant reader = token({kReadAll});
  std::vector<std::unique_ptr<RawPeer>> peers;
  for (int i = 0; i < 3; ++i) {
    peers.push_back(
        std::make_unique<RawPeer>(m_context, m_system->getBrokerBindNode(BindNode::TCP_FRONTEND), key()));
  }
  EXPECT_EQ(send(*peers[0], ZmqMessage::READ, "host/value", &reader), DL_OK);
  EXPECT_EQ(send(*peers[1], ZmqMessage::READ, "host/value", &reader), DL_OK);
  EXPECT_EQ(send(*peers[2], ZmqMessage::READ, "host/value", &reader), DL_TOO_MANY_OPERATIONS);
  // The sessions go on.
  EXPECT_EQ(send(*peers[0], ZmqMessage::READ, "host/value", &reader), DL_OK);
  peers[0].reset();
  EXPECT_TRUE(eventually([&] { return send(*peers[2], ZmqMessage::READ, "host/value", &reader) == DlResult(DL_OK); }));
  EXPECT_EQ(send(*peers[1], ZmqMessage::READ, "host/value", &reader), DL_OK);
}

}  // namespace
}  // namespace comm::datalayer
