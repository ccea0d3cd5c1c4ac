// TCP peers against the broker's secured servers with the stand-in
// authentication service: what a peer may send before its token is
// confirmed, how the validations are shared when many peers send forged
// tokens, and how long a revoked token works on an open session.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "control_comm.h"
#include "secured_fixture.h"

namespace comm::datalayer {
namespace {

using namespace testing;

int64_t systemNow() {
  return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

class TokenSessionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_context = zmq_ctx_new();
    m_broker = std::make_unique<SecuredBroker>(m_context);
    m_broker->check().addScope(scope("admin", {}, {}, {}, {"**"}));
    ASSERT_TRUE(m_broker->start({"demo/a", "demo/b"}));
  }
  void TearDown() override {
    m_client.reset();
    m_broker.reset();
    zmq_ctx_term(m_context);
  }
  std::unique_ptr<RawPeer> peer(int receiveQueue = 0) {
    return std::make_unique<RawPeer>(m_context, m_broker->tcpFrontend(), m_broker->server->getPublicKey(), true,
                                     receiveQueue);
  }
  // Status and size of the answer; DL_TIMEOUT without one.
  DlResult write(RawPeer& to, const Variant* token, size_t bytes, uint64_t* answerSize = nullptr) {
    ZmqMessage message(ZmqMessage::WRITE, "demo/b", ++m_id, token != nullptr ? *token : Variant());
    Variant value;
    value.setValue(std::string(bytes, 'w'));
    message.setData(&value, 0);
    ZmqMessage answer(ZmqMessage::UNKNOWN, "", 0, Variant());
    if (!to.request(message, answer)) return DL_TIMEOUT;
    if (answerSize != nullptr) *answerSize = answer.getSize();
    return answer.getStatusCode(0);
  }
  DlResult read(RawPeer& to, const Variant* token) {
    ZmqMessage message(ZmqMessage::READ, "demo/a", ++m_id, token != nullptr ? *token : Variant());
    ZmqMessage answer(ZmqMessage::UNKNOWN, "", 0, Variant());
    if (!to.request(message, answer)) return DL_TIMEOUT;
    return answer.getStatusCode(0);
  }
  Client& connect(const std::string& token) {
    m_client = tcpClient(m_context, m_broker->tcpFrontend(), m_broker->server->getPublicKey(), token);
    return *m_client;
  }

  void* m_context = nullptr;
  std::unique_ptr<SecuredBroker> m_broker;
  std::unique_ptr<Client> m_client;
  std::atomic<uint32_t> m_id{100};
};

TEST_F(TokenSessionTest, LargeMessagesBeforeTheTokenIsConfirmedAreRefusedWithoutTheirData) {
  const Variant valid = textToken(m_broker->issuer.mint("user", {"admin"}, 3600));
  const Variant forged = textToken("forged");
  constexpr size_t kLarge = 2u << 20;
  struct Case {
    const char* what;
    const Variant* token;
    bool confirmFirst;
    size_t bytes;
    DlResult expected;
  };
  const std::vector<Case> cases = {
      {"no token", nullptr, false, kLarge, DL_LIMIT_MAX},
      {"a forged token", &forged, false, kLarge, DL_LIMIT_MAX},
      {"a valid token not yet confirmed", &valid, false, kLarge, DL_LIMIT_MAX},
      {"a valid token with a small first message", &valid, false, 1000, DL_OK},
      {"a confirmed session", &valid, true, kLarge, DL_OK},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto to = peer();
    if (c.confirmFirst) {
      ASSERT_EQ(read(*to, c.token), DL_OK);
    }
    uint64_t size = 0;
    EXPECT_EQ(write(*to, c.token, c.bytes, &size), c.expected);
    // A refusal does not send the data back.
    if (c.expected == DlResult(DL_LIMIT_MAX)) {
      EXPECT_LT(size, 4096u);
    }
  }
  // The small write, and the read and write of the confirmed session.
  EXPECT_EQ(m_broker->provider->requests(), 3);
}

// Nothing of a peer without a confirmed token waits for the service: with
// the service silent, every large message is answered at once.
TEST_F(TokenSessionTest, FloodOfLargeMessagesBehindAForgedTokenIsAnsweredAtOnce) {
  m_broker->auth().setMode(platform::idm::AuthService::Mode::Silent);
  const Variant forged = textToken("forged");
  auto to = peer(100);
  constexpr int kMessages = 20;
  for (int i = 0; i < kMessages; ++i) {
    ZmqMessage message(ZmqMessage::WRITE, "demo/b", static_cast<uint32_t>(1000 + i), forged);
    Variant value;
    value.setValue(std::string(4u << 20, 'w'));
    message.setData(&value, 0);
    to->send(message);
  }
  int refused = 0;
  for (int i = 0; i < kMessages; ++i) {
    ZmqMessage answer(ZmqMessage::UNKNOWN, "", 0, Variant());
    ASSERT_TRUE(to->receive(answer, 3000)) << i;
    if (answer.getStatusCode(0) == DlResult(DL_LIMIT_MAX) && answer.getSize() < 4096) ++refused;
  }
  EXPECT_EQ(refused, kMessages);
  EXPECT_EQ(m_broker->auth().requests(), 0u);
  EXPECT_EQ(ServerCurveMQTestAccess::validationsInFlight(*m_broker->server), 0u);
}

// 64 peers send a fresh forged token every 2 ms: new peers with good tokens
// still get in, and the forgers are slowed, each to a few validations.
TEST_F(TokenSessionTest, NewPeersGetInWhileManyPeersKeepSendingForgedTokens) {
  // A still clock: a forger's wait after its failures does not run out.
  const int64_t still = systemNow();
  ServerCurveMQTestAccess::setClock(*m_broker->server, [still] { return still; });
  constexpr int kForgers = 64;
  constexpr int kThreads = 4;
  std::atomic<bool> stop{false};
  std::atomic<uint64_t> slowed{0};
  std::atomic<uint64_t> unexpected{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      std::vector<std::unique_ptr<RawPeer>> forgers;
      for (int i = 0; i < kForgers / kThreads; ++i) forgers.push_back(peer(10000));
      for (uint32_t round = 0; !stop.load(); ++round) {
        for (size_t i = 0; i < forgers.size(); ++i) {
          const Variant forged = textToken("forged-" + std::to_string(t) + "-" + std::to_string(i) + "-" +
                                           std::to_string(round));
          ZmqMessage message(ZmqMessage::READ, "demo/a", round + 1, forged);
          forgers[i]->send(message);
          ZmqMessage answer(ZmqMessage::UNKNOWN, "", 0, Variant());
          while (forgers[i]->receive(answer, 0)) {
            const DlResult status = answer.getStatusCode(0);
            if (status == DlResult(DL_TOO_MANY_OPERATIONS)) {
              ++slowed;
            } else if (status != DlResult(DL_SEC_INVALIDSESSION)) {
              ++unexpected;
            }
          }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
      }
    });
  }
  // Every forger has had its few validations and waits now: the attack goes
  // on at full rate, but no longer at the service.
  ASSERT_TRUE(eventually([&] { return m_broker->auth().requests() >= static_cast<uint64_t>(kForgers * 3); }, 20000));
  constexpr int kNewcomers = 10;
  int admitted = 0;
  std::string refusals;
  for (int i = 0; i < kNewcomers; ++i) {
    auto newcomer = peer();
    const Variant valid = textToken(m_broker->issuer.mint("user" + std::to_string(i), {"admin"}, 3600));
    const DlResult status = read(*newcomer, &valid);
    if (status == DlResult(DL_OK)) {
      ++admitted;
    } else {
      refusals += std::string(" ") + status.toString();
    }
  }
  stop.store(true);
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(admitted, kNewcomers) << refusals;
  EXPECT_GT(slowed.load(), 0u);
  EXPECT_EQ(unexpected.load(), 0u);
  // Three failures each, then the forgers wait; the newcomers once each.
  EXPECT_LE(m_broker->auth().requests(), static_cast<uint64_t>(kForgers * 3 + kNewcomers));
}

// A session's token is asked about again only at its recheck: a revoked
// token goes on working on the session that passed with it until then, and
// is refused from the recheck on; other sessions go on.
TEST_F(TokenSessionTest, RevokedTokenWorksOnItsSessionUntilItsRecheck) {
  std::atomic<int64_t> clock{systemNow()};
  ServerCurveMQTestAccess::setClock(*m_broker->server, [&clock] { return clock.load(); });
  const std::string revokedText = m_broker->issuer.mint("leaver", {"admin"}, 36000);
  const Variant revoked = textToken(revokedText);
  const Variant kept = textToken(m_broker->issuer.mint("stayer", {"admin"}, 36000));
  auto leaver = peer();
  auto stayer = peer();
  ASSERT_EQ(read(*leaver, &revoked), DL_OK);
  ASSERT_EQ(read(*stayer, &kept), DL_OK);
  const uint64_t asked = m_broker->auth().requests();

  m_broker->issuer.revoke(revokedText);
  clock += 10;
  for (int i = 0; i < 3; ++i) EXPECT_EQ(read(*leaver, nullptr), DL_OK);
  EXPECT_EQ(read(*stayer, nullptr), DL_OK);
  EXPECT_EQ(m_broker->auth().requests(), asked);

  clock += 300;
  EXPECT_EQ(read(*leaver, nullptr), DL_SEC_INVALIDSESSION);
  EXPECT_EQ(read(*peer(), &revoked), DL_SEC_INVALIDSESSION);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(read(*stayer, nullptr), DL_OK);
}

}  // namespace
}  // namespace comm::datalayer
