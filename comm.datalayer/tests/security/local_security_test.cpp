// What a hostile local user or an unauthenticated TCP peer can try: a
// validation service of its own, answers no request asked for, floods of
// garbage tokens, and the log lines such floods would write.

#include <gtest/gtest.h>
#include "support/token_verifier_access.h"
#include "support/broker_access.h"
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>

#include <algorithm>
#include <chrono>
#include <cstring>

#include "secured_fixture.h"
#include "support/other_user.h"

namespace comm::datalayer {
namespace {

// Validates a token text as the secured servers do: as the token part of a
// message, a serialised string value.
bool validateText(TokenVerfier& verifier, const std::string& token, uint32_t timeoutMs, bool retry) {
  std::string bytes(4, '\0');
  const uint32_t type = static_cast<uint32_t>(VariantType::STRING);
  std::memcpy(bytes.data(), &type, 4);
  bytes += token;
  bytes.push_back('\0');
  zmq_msg_t part;
  zmq_msg_init_size(&part, bytes.size());
  std::memcpy(zmq_msg_data(&part), bytes.data(), bytes.size());
  const bool valid = verifier.validateToken(&part, timeoutMs, retry);
  zmq_msg_close(&part);
  return valid;
}

using namespace testing;
using test::kOtherUser;
using test::otherUserUnavailable;
using test::spawnAsOtherUser;
using test::waitForChild;

// A validation service in a child process that confirms every token; it
// ends when the pipe to it closes.
class ConfirmingService {
 public:
  ConfirmingService(const std::string& path, bool asOtherUser) : m_path(path) {
    int ready[2];
    int stop[2];
    if (pipe(ready) != 0 || pipe(stop) != 0) return;
    m_child = spawnAsOtherUser(
        [&] {
          close(ready[0]);
          close(stop[1]);
          const int listener = socket(AF_UNIX, SOCK_SEQPACKET, 0);
          sockaddr_un address{};
          address.sun_family = AF_UNIX;
          std::snprintf(address.sun_path, sizeof address.sun_path, "%s", m_path.c_str());
          if (bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
              listen(listener, 8) != 0) {
            return 2;
          }
          const char byte = 1;
          if (write(ready[1], &byte, 1) != 1) return 3;
          std::vector<pollfd> items{{stop[0], POLLIN, 0}, {listener, POLLIN, 0}};
          while (poll(items.data(), items.size(), -1) > 0) {
            if (items[0].revents != 0) break;
            if (items[1].revents != 0) items.push_back({accept(listener, nullptr, nullptr), POLLIN, 0});
            for (size_t i = 2; i < items.size(); ++i) {
              if (items[i].fd < 0 || items[i].revents == 0) continue;
              char request[4096];
              if (recv(items[i].fd, request, sizeof request, 0) <= 0) {
                close(items[i].fd);
                items[i].fd = -1;
                continue;
              }
              const char yes[2] = {'V', 1};
              send(items[i].fd, yes, 2, MSG_NOSIGNAL);
            }
          }
          return 0;
        },
        asOtherUser);
    close(ready[1]);
    close(stop[0]);
    m_stop = stop[1];
    char byte = 0;
    m_ready = m_child > 0 && read(ready[0], &byte, 1) == 1;
    close(ready[0]);
  }
  ~ConfirmingService() {
    if (m_stop >= 0) close(m_stop);
    waitForChild(m_child);
    unlink(m_path.c_str());
  }
  bool ready() const { return m_ready; }

 private:
  std::string m_path;
  pid_t m_child = -1;
  int m_stop = -1;
  bool m_ready = false;
};

// A folder every user may write, as /var/tmp is.
class OpenFolder {
 public:
  OpenFolder() {
    chmod(m_dir.path().c_str(), 01777);
    for (auto parent = std::filesystem::path(m_dir.path()).parent_path(); parent != "/"; parent = parent.parent_path()) {
      struct stat st {};
      if (stat(parent.c_str(), &st) == 0 && (st.st_mode & S_IXOTH) == 0) chmod(parent.c_str(), st.st_mode | S_IXOTH);
    }
  }
  std::string path(const std::string& name) const { return m_dir.path() + "/" + name; }

 private:
  TempDir m_dir;
};

TEST(TokenServicePeerTest, AnswersCountOnlyFromRootOrTheNamedUsers) {
  if (const std::string why = otherUserUnavailable(); !why.empty()) GTEST_SKIP() << why;
  struct Case {
    const char* what;
    bool serviceAsOtherUser;
    std::vector<uint32_t> trusted;
    bool confirmed;
  };
  const std::vector<Case> cases = {
      {"service of root", false, {}, true},
      {"service of another user", true, {}, false},
      {"service of another user named in the settings", true, {kOtherUser}, true},
      {"service of another user, other users named", true, {4242}, false},
  };
  OpenFolder folder;
  for (const Case& c : cases) {
    const std::string path = folder.path("token-validation.sock");
    ConfirmingService service(path, c.serviceAsOtherUser);
    ASSERT_TRUE(service.ready()) << c.what;
    TokenVerfier verifier(path);
    TokenVerifierTestAccess::setTrustedUsers(verifier, c.trusted);
    EXPECT_EQ(validateText(verifier, "eyJhbGciOiJub25lIn0.eyJuYW1lIjoieCJ9.bogus", 2000, false), c.confirmed) << c.what;
    EXPECT_EQ(TokenVerifierTestAccess::isConnected(verifier), c.confirmed) << c.what;
  }
}

TEST(TokenServicePeerTest, BogusTokenDoesNotPassTheBrokerThroughAnImpostorService) {
  if (const std::string why = otherUserUnavailable(); !why.empty()) GTEST_SKIP() << why;
  OpenFolder folder;
  const std::string path = folder.path("token-validation.sock");
  ConfirmingService impostor(path, true);
  ASSERT_TRUE(impostor.ready());
  void* context = zmq_ctx_new();
  {
    SecuredBroker broker(context, 300, [&](ServerCurveMQOptions& options) { options.validationSocket = path; });
    broker.check().addScope(scope("admin", {}, {}, {}, {"**"}));
    ASSERT_TRUE(broker.start({"demo/a"}));
    RawPeer peer(context, broker.tcpFrontend(), broker.server->getPublicKey());
    const Variant bogus = textToken(broker.issuer.mint("x", {"admin"}, 3600) + "tampered");
    ZmqMessage read(ZmqMessage::READ, "demo/a", 7, bogus);
    ZmqMessage answer(ZmqMessage::UNKNOWN, "", 0, Variant());
    ASSERT_TRUE(peer.request(read, answer));
    EXPECT_EQ(answer.getStatusCode(0), DL_SEC_INVALIDSESSION);
    EXPECT_EQ(broker.provider->requests(), 0);
  }
  zmq_ctx_term(context);
}

class UnauthenticatedPeerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_context = zmq_ctx_new();
    m_broker = std::make_unique<SecuredBroker>(m_context);
    m_broker->check().addScope(scope("admin", {}, {}, {}, {"**"}));
    ASSERT_TRUE(m_broker->start({"demo/a"}));
  }
  void TearDown() override {
    m_broker.reset();
    zmq_ctx_term(m_context);
  }
  void* m_context = nullptr;
  // Outlives the test body: the broker reads it until TearDown.
  std::atomic<int64_t> m_clock{2000000};
  std::unique_ptr<SecuredBroker> m_broker;
};

TEST_F(UnauthenticatedPeerTest, MessagesFlaggedAsAnswersGetTheNoTokenCodeAndCreateNothing) {
  struct Case {
    const char* what;
    bool backend;
    ZmqMessage::MessageTypes kind;
    const char* address;
  };
  const std::vector<Case> cases = {
      {"capabilities on the frontend", false, ZmqMessage::CAPABILITIES, ""},
      {"read on the frontend", false, ZmqMessage::READ, "demo/a"},
      {"ping on the backend", true, ZmqMessage::PING, ""},
      {"keep-alive on the backend", true, ZmqMessage::KEEPALIVE, ""},
      {"read answer on the backend", true, ZmqMessage::READ, "demo/a"},
  };
  const size_t providers = BrokerTestAccess::directory(m_broker->broker()).getIdentities().size();
  uint32_t id = 300;
  for (const Case& c : cases) {
    RawPeer peer(m_context, c.backend ? m_broker->tcpBackend() : m_broker->tcpFrontend(),
                 m_broker->server->getPublicKey());
    ZmqMessage message(c.kind, c.address, ++id, Variant());
    message.setMessageType(c.kind, true, false, 0);
    ZmqMessage answer(ZmqMessage::UNKNOWN, "", 0, Variant());
    ASSERT_TRUE(peer.request(message, answer)) << c.what;
    EXPECT_EQ(answer.getStatusCode(0), DL_SEC_NOTOKEN) << c.what;
    EXPECT_EQ(answer.getData(0), nullptr) << c.what;
  }
  EXPECT_EQ(BrokerTestAccess::directory(m_broker->broker()).getIdentities().size(), providers);
  EXPECT_EQ(ServerCurveMQTestAccess::clientCount(*m_broker->server), 0u);
  EXPECT_EQ(m_broker->provider->requests(), 0);
  EXPECT_EQ(m_broker->auth().requests(), 0u);
}

TEST_F(UnauthenticatedPeerTest, RefusedTokenIsRememberedForAWhile) {
  ServerCurveMQTestAccess::setClock(*m_broker->server, [this] { return m_clock.load(); });
  RawPeer peer(m_context, m_broker->tcpFrontend(), m_broker->server->getPublicKey());
  const Variant garbage = textToken("garbage");
  auto read = [&](uint32_t id) {
    ZmqMessage message(ZmqMessage::READ, "demo/a", id, garbage);
    ZmqMessage answer(ZmqMessage::UNKNOWN, "", 0, Variant());
    return peer.request(message, answer) ? answer.getStatusCode(0) : DlResult(DL_TIMEOUT);
  };
  for (uint32_t i = 0; i < 5; ++i) EXPECT_EQ(read(10 + i), DL_SEC_INVALIDSESSION);
  EXPECT_EQ(m_broker->auth().requests(), 1u);
  m_clock += 61;
  EXPECT_EQ(read(20), DL_SEC_INVALIDSESSION);
  EXPECT_EQ(m_broker->auth().requests(), 2u);
  // A service that could not be reached says nothing about a token.
  m_broker->auth().setMode(platform::idm::AuthService::Mode::Close);
  const Variant other = textToken("other garbage");
  for (uint32_t i = 0; i < 2; ++i) {
    ZmqMessage message(ZmqMessage::READ, "demo/a", 30 + i, other);
    ZmqMessage answer(ZmqMessage::UNKNOWN, "", 0, Variant());
    ASSERT_TRUE(peer.request(message, answer));
    EXPECT_EQ(answer.getStatusCode(0), DL_SEC_INVALIDSESSION);
  }
  EXPECT_EQ(m_broker->auth().requests(), 4u);
}

// One TCP peer floods garbage tokens while a local client pings over ipc:
// the pings stay quick, the flood is answered in full, the service is asked
// about each garbage token once at most while it answers.
TEST(TokenFloodTest, OtherClientsAreServedWhileOnePeerFloodsGarbageTokens) {
  using Mode = platform::idm::AuthService::Mode;
  struct Case {
    const char* what;
    Mode mode;
  };
  const std::vector<Case> cases = {{"service answering", Mode::Judge}, {"service silent", Mode::Silent}};
  for (const Case& c : cases) {
    void* context = zmq_ctx_new();
    {
      SecuredBroker broker(context, 300, [](ServerCurveMQOptions& options) {
        options.validationTimeoutMs = 100;
        options.maxWaitingPerPeer = 8;
      });
      ASSERT_TRUE(broker.start({"demo/a"})) << c.what;
      broker.auth().setMode(c.mode);
      constexpr int kFlood = 2000;
      constexpr int kDistinct = 10;
      std::atomic<int> sent{0};
      std::atomic<int> answered{0};
      std::atomic<int> wrongStatus{0};
      std::thread flood([&] {
        RawPeer peer(context, broker.tcpFrontend(), broker.server->getPublicKey(), true, 4 * kFlood);
        auto drain = [&](int ms) {
          while (true) {
            ZmqMessage answer(ZmqMessage::UNKNOWN, "", 0, Variant());
            if (!peer.receive(answer, ms)) return;
            const DlResult status = answer.getStatusCode(0);
            if (status != static_cast<uint32_t>(DL_SEC_INVALIDSESSION) && status != static_cast<uint32_t>(DL_TOO_MANY_OPERATIONS)) ++wrongStatus;
            if (++answered == kFlood) return;
            ms = 0;
          }
        };
        for (int i = 0; i < kFlood; ++i) {
          const Variant garbage = textToken("garbage-" + std::to_string(i % kDistinct));
          ZmqMessage read(ZmqMessage::READ, "demo/a", static_cast<uint32_t>(i + 1), garbage);
          peer.send(read);
          ++sent;
          drain(0);
          // At most a few hundred open: beyond the servers' send queue of a
          // peer (1,000), answers to a peer that does not read are dropped.
          const auto wait = std::chrono::steady_clock::now() + std::chrono::seconds(5);
          while (sent - answered >= 400 && std::chrono::steady_clock::now() < wait) drain(10);
        }
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (answered < kFlood && std::chrono::steady_clock::now() < end) drain(100);
      });
      while (sent < 100) std::this_thread::sleep_for(std::chrono::milliseconds(1));

      RawPeer local(context, broker.ipcFrontend(), "", false);
      std::vector<double> rtt;
      for (uint32_t i = 0; i < 200; ++i) {
        ZmqMessage ping(ZmqMessage::PING, "", 5000 + i, Variant());
        ZmqMessage answer(ZmqMessage::UNKNOWN, "", 0, Variant());
        const auto start = std::chrono::steady_clock::now();
        ASSERT_TRUE(local.request(ping, answer)) << c.what;
        rtt.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
      }
      flood.join();
      std::sort(rtt.begin(), rtt.end());
      const double p99 = rtt[rtt.size() * 99 / 100];
      // Generous: a validation on the routing thread held every ping for a
      // whole time-out (100 ms here); the figure itself is in the benchmark.
      EXPECT_LT(p99, 50.0) << c.what;
      EXPECT_EQ(answered.load(), kFlood) << c.what;
      EXPECT_EQ(wrongStatus.load(), 0) << c.what;
      if (c.mode == Mode::Judge) {
        EXPECT_LE(broker.auth().requests(), static_cast<uint64_t>(kDistinct)) << c.what;
      }
      EXPECT_EQ(ServerCurveMQTestAccess::clientCount(*broker.server), 0u) << c.what;
      EXPECT_EQ(broker.provider->requests(), 0) << c.what;
    }
    zmq_ctx_term(context);
  }
}

TEST(TokenVerifyLine, EveryValidationWritesItsLineWithTheTokenLength) {
  TempDir dir;
  platform::idm::AuthService service(dir.path() + "/v.sock", [](const std::string&) { return false; });
  ASSERT_TRUE(service.start());
  TokenVerfier verifier(service.path());
  // Below the bound of lines, each validation has its line.
  TokenVerifierTestAccess::setVerifyLinesPerSecond(1000000);
  struct Case {
    std::string token;
    std::string line;
  };
  const std::vector<Case> cases = {
      {"garbage", "verify:7\n"},
      {"Bearer abc", "verify:3\n"},
      {"bearer abc", "verify:10\n"},
      {"", "verify:0\n"},
  };
  for (const Case& c : cases) {
    const uint64_t before = service.requests();
    ::testing::internal::CaptureStdout();
    for (int i = 0; i < 50; ++i) validateText(verifier, c.token, 1000, false);
    const std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(service.requests() - before, 50u) << c.token;
    std::string expected;
    for (int i = 0; i < 50; ++i) expected += c.line;
    EXPECT_EQ(out, expected) << c.token;
  }
  TokenVerifierTestAccess::setVerifyLinesPerSecond(kTokenVerifyLinesPerSecond);
}

TEST(LineLimiterTest, FewLinesPerWindowAndTheCountOfThoseLeftOut) {
  int64_t now = 0;
  LineLimiter limiter(3, 1000, [&now] { return now; });
  struct Step {
    int64_t at;
    bool allowed;
    uint64_t left;
  };
  const std::vector<Step> steps = {
      {0, true, 0},    {10, true, 0},  {20, true, 0},  {30, false, 0}, {999, false, 0},
      {1000, true, 2}, {1001, true, 0}, {1002, true, 0}, {1003, false, 0},
      {5000, true, 1},  // a quiet spell: the count waits for the next line
  };
  for (const Step& s : steps) {
    now = s.at;
    uint64_t left = 99;
    EXPECT_EQ(limiter.allow(left), s.allowed) << "at " << s.at;
    if (s.allowed) {
      EXPECT_EQ(left, s.left) << "at " << s.at;
    }
  }
}

// An outsider floods the validation with garbage: every token is still
// asked about, but the output gets few lines, with the count of the others.
TEST(LineLimiterTest, VerifyLinesOfAFloodAreFewWithTheirCount) {
  // The limit is the process's: start in a window of this test's own.
  std::this_thread::sleep_for(std::chrono::milliseconds(1100));
  TempDir dir;
  platform::idm::AuthService service(dir.path() + "/v.sock", [](const std::string&) { return false; });
  ASSERT_TRUE(service.start());
  TokenVerfier verifier(service.path());
  ::testing::internal::CaptureStdout();
  for (int i = 0; i < 300; ++i) validateText(verifier, "garbage", 1000, false);
  std::this_thread::sleep_for(std::chrono::milliseconds(1100));
  validateText(verifier, "garbage", 1000, false);
  const std::string out = ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(service.requests(), 301u);
  const auto lines = std::count(out.begin(), out.end(), '\n');
  EXPECT_GE(lines, 2);
  EXPECT_LT(lines, 100) << out;
  EXPECT_NE(out.find("verify:7\n"), std::string::npos);
  EXPECT_NE(out.find(" lines left out\n"), std::string::npos) << out;
}

}  // namespace
}  // namespace comm::datalayer
