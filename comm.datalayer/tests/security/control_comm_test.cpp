#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "../system/system_fixture.h"
#include "c2c_forward.h"
#include "client_control.h"
#include "control_comm.h"
#include "platform/idm/identity_manager.h"
#include "secured_fixture.h"
#include "support/traced_unit.h"

namespace comm::datalayer {
namespace {

using namespace testing;
using platform::idm::IdentityManager;
using platform::idm::TokenIssuer;

TEST(ControlCommParseTest, ConnectionStringsGiveEndpointAndMaskedText) {
  struct Case {
    std::string input;
    uint32_t defaultPort;
    std::string endpoint;
  };
  const std::vector<Case> cases = {
      {"tcp://10.1.2.3:3000", 2069, "tcp://10.1.2.3:3000"},
      {"tcp://op:secret@10.1.2.3?sslport=8443", 2069, "tcp://10.1.2.3:2069"},
      {"tcp://op:secret@10.1.2.3", 2070, "tcp://10.1.2.3:2070"},
      {"tcp://h?sslport=0&httpport=80", 2069, "tcp://h:2069"},
      {"tcp://h?token&sslport=1=2", 2069, "tcp://h:2069"},
      {"tcp://h?sslport=70000&httpport=-5", 2069, "tcp://h:2069"},
      {"ipc:///run/dl/frontend/2069", 2069, "ipc:///run/dl/frontend/2069"},
      // No scheme: nothing before the port, and a bare port is no endpoint.
      {":2069", 2069, ""},
  };
  for (const Case& c : cases) {
    ControlComm control(c.input, c.defaultPort);
    EXPECT_EQ(control.getConnectString(), c.endpoint) << c.input;
  }
  // A "token" piece without "=" or with two is no token.
  ControlComm pieces("tcp://h?token&token=a=b", 2069);
  EXPECT_EQ(pieces.getToken(), "");
  // "token=" is two parts, the second empty: the token given before is gone.
  ControlComm emptied("tcp://h?token=abc&token=", 2069);
  EXPECT_EQ(emptied.getToken(), "");
  ControlComm secret("tcp://op%40x:pa%24%24@h?token=abc.def.ghi&publickey=K", 2069);
  EXPECT_EQ(secret.getToken(), "abc.def.ghi");
  EXPECT_EQ(secret.getPublicKey(), "K");
  const std::string masked = maskConnectString("tcp://op%40x:pa%24%24@h?token=abc.def.ghi&publickey=K");
  EXPECT_EQ(masked.find("pa"), std::string::npos) << masked;
  EXPECT_EQ(masked.find("abc.def"), std::string::npos) << masked;
}

// The client hands a fixed broker key over from any thread while its own
// thread reads the key to connect: the key is read whole, never half of one
// and half of the next. Long keys make the overlap of two copies likely.
TEST(ControlCommParseTest, AFixedKeyGivenFromAnotherThreadIsReadWhole) {
  const std::string first(4000, 'a');
  const std::string second(4000, 'b');
  ControlComm control("tcp://127.0.0.1:1", 2069);
  control.setTestKey(first);
  std::atomic<bool> stop{false};
  std::thread user([&] {
    for (uint32_t n = 0; !stop.load(); ++n) control.setTestKey(n % 2 == 0 ? second : first);
  });
  uint32_t torn = 0;
  for (int n = 0; n < 200000; ++n) {
    const std::string key = control.getPublicKey();
    if (key != first && key != second) ++torn;
  }
  stop = true;
  user.join();
  EXPECT_EQ(torn, 0u);
}

// The login body is JSON: a user or password that is no UTF-8 text cannot be
// written into it (the JSON writer would throw on the client's thread), so
// the login is refused before anything is sent.
TEST(ControlCommParseTest, CredentialsThatAreNoTextAreRefusedUnsent) {
  for (const char* credentials : {"%FF:pw@", "user:%C3%28@"}) {
    ControlComm control(std::string("tcp://") + credentials + "127.0.0.1:1", 2069);
    EXPECT_EQ(control.login(), DL_INVALID_VALUE) << credentials;
    EXPECT_EQ(control.getToken(), "");
  }
}

// Unsigned 32-bit arithmetic: a lifetime that does not fit wraps.
TEST(ControlCommParseTest, RenewalPeriodIsThreeQuartersOfTheLifetimeIn32Bits) {
  TokenIssuer issuer;
  struct Case {
    uint64_t iat;
    uint64_t exp;
    uint32_t period;
  };
  const std::vector<Case> cases = {
      {1000, 4600, 2700000}, {1000, 1000, 0}, {2000, 1000, 4294217296u}, {0, 4000000000ull, 2112827392u},
      {0, 7, 3000},          {0x100000000ull + 1000, 4600, 2700000}};
  for (const Case& c : cases) {
    uint32_t period = 12345;
    ASSERT_TRUE(renewalPeriodOf(issuer.mintPayload({{"iat", c.iat}, {"exp", c.exp}}), period));
    EXPECT_EQ(period, c.period) << c.iat << ".." << c.exp;
  }
  uint32_t untouched = 5;
  EXPECT_FALSE(renewalPeriodOf("only.one", untouched));
  EXPECT_FALSE(renewalPeriodOf(issuer.mintPayload({{"iat", "x"}, {"exp", 9}}), untouched));
  EXPECT_EQ(untouched, 5u);
}

class ControlCommTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_idm = std::make_unique<IdentityManager>(m_issuer, m_dir.path());
    ASSERT_TRUE(m_idm->start());
    m_idm->addUser("operator", {"s3cret", {"read-a"}});
    m_idm->setPublicKey("BROKERKEY");
    trust(true);
  }
  std::string url(const std::string& credentials, const std::string& query = "") const {
    return "tcp://" + credentials + "127.0.0.1:1?sslport=" + std::to_string(m_idm->port()) + query;
  }
  // The device's certificate among the system's trust anchors; each test
  // runs in a process of its own.
  void trust(bool trusted) const {
    if (trusted) {
      ::setenv("SSL_CERT_FILE", m_idm->caFile().c_str(), 1);
    } else {
      ::unsetenv("SSL_CERT_FILE");
    }
  }
  void TearDown() override { ::unsetenv("SSL_CERT_FILE"); }

  TempDir m_dir;
  TokenIssuer m_issuer;
  std::unique_ptr<IdentityManager> m_idm;
};

TEST_F(ControlCommTest, LoginGivesATokenAndTheKeyIsFetchedWithIt) {
  ControlComm control(url("operator:s3cret@"), 2069);
  ASSERT_EQ(control.login(), DL_OK);
  const std::string token = control.getToken();
  EXPECT_TRUE(m_issuer.isValid(token));
  EXPECT_EQ(control.getTimeout(), 0u);
  EXPECT_EQ(control.renewToken(), 1);
  EXPECT_EQ(control.getTimeout(), 2700000u);
  EXPECT_EQ(m_idm->loginBodies().back(), R"({"name":"operator","password":"s3cret"})");
  EXPECT_EQ(control.getPublicKey(), "BROKERKEY");
  EXPECT_EQ(control.getPublicKey(), "BROKERKEY");
  EXPECT_EQ(m_idm->keyFetches(), 1u);
  EXPECT_EQ(control.logout(), DL_OK);
  EXPECT_FALSE(m_issuer.isValid(token));
  EXPECT_TRUE(control.getToken().empty());
  EXPECT_EQ(control.getTimeout(), 0u);

  // User and password are percent-decoded.
  m_idm->addUser("op@x", {"pa$$", {"read-a"}});
  ControlComm decoded(url("op%40x:pa%24%24@"), 2069);
  ASSERT_EQ(decoded.login(), DL_OK);
  EXPECT_EQ(m_idm->loginBodies().back(), R"({"name":"op@x","password":"pa$$"})");
}

TEST_F(ControlCommTest, RefusedUnreachableAndUntrustedLoginsFail) {
  ControlComm wrong(url("operator:guess@"), 2069);
  EXPECT_EQ(wrong.login(), DL_SEC_UNAUTHORIZED);
  m_idm->setLoginStatus(200);
  ControlComm notCreated(url("operator:s3cret@"), 2069);
  EXPECT_EQ(notCreated.login(), DL_SEC_UNAUTHORIZED);
  m_idm->setLoginStatus(0);
  trust(false);
  ControlComm untrusted(url("operator:s3cret@"), 2069);
  EXPECT_EQ(untrusted.login(), DL_CLIENT_NOT_CONNECTED);
  trust(true);
  ControlComm nobody("tcp://operator:s3cret@127.0.0.1:1?sslport=" + std::to_string(freeTcpPort()), 2069);
  EXPECT_EQ(nobody.login(), DL_CLIENT_NOT_CONNECTED);
  EXPECT_TRUE(wrong.getToken().empty());
}

TEST_F(ControlCommTest, PlainHttpCarriesNeitherLoginNorKey) {
  ControlComm plain(url("operator:s3cret@", "&httpport=" + std::to_string(m_idm->port())), 2069);
  // The login does nothing and says so by leaving the token empty; the key
  // is not fetched unauthenticated either.
  EXPECT_EQ(plain.login(), DL_OK);
  EXPECT_TRUE(plain.getToken().empty());
  EXPECT_EQ(plain.getPublicKey(), "");
  EXPECT_EQ(m_idm->logins(), 0u);
  EXPECT_EQ(m_idm->keyFetches(), 0u);
}

TEST_F(ControlCommTest, FixedTokenAndKeyMakeNoRequests) {
  ControlComm fixed(url("operator:s3cret@", "&token=given&publickey=QUERYKEY"), 2069);
  fixed.setTestToken("other");
  EXPECT_EQ(fixed.login(), DL_OK);
  EXPECT_EQ(fixed.getToken(), "given");
  EXPECT_EQ(fixed.getPublicKey(), "QUERYKEY");
  EXPECT_EQ(fixed.logout(), DL_OK);
  EXPECT_EQ(m_idm->logins(), 0u);
  EXPECT_EQ(m_idm->logouts(), 0u);

  ControlComm local("ipc:///tmp/x/frontend/2069", 2069);
  EXPECT_EQ(local.login(), DL_OK);
  EXPECT_EQ(m_idm->logins(), 0u);
}

TEST_F(ControlCommTest, KeyFromTheQueryIsGoneAfterLogoutAndFetchedThen) {
  ControlComm control(url("operator:s3cret@", "&publickey=QUERYKEY"), 2069);
  ASSERT_EQ(control.login(), DL_OK);
  EXPECT_EQ(control.getPublicKey(), "QUERYKEY");
  control.logout();
  ASSERT_EQ(control.login(), DL_OK);
  EXPECT_EQ(control.getPublicKey(), "BROKERKEY");
}

// A broker that starts again has a new key: after a lost connection the key
// is fetched from the device again, also with a fixed token (which is never
// logged out); with a fixed token, a device without the key service leaves
// the query's key, which the logout would otherwise lose for good.
TEST_F(ControlCommTest, AfterALostConnectionTheKeyIsFetchedAgainAlsoWithAFixedToken) {
  const std::string token = m_issuer.mint("operator", {"read-a"}, 3600);
  ControlComm fixed(url("", "&token=" + token + "&publickey=QUERYKEY"), 2069);
  EXPECT_EQ(fixed.getPublicKey(), "QUERYKEY");
  EXPECT_EQ(m_idm->keyFetches(), 0u);
  EXPECT_EQ(fixed.logout(), DL_OK);
  EXPECT_EQ(fixed.getPublicKey(), "BROKERKEY");
  m_idm->setPublicKey("RESTARTEDKEY");
  EXPECT_EQ(fixed.getPublicKey(), "BROKERKEY") << "kept while connected";
  fixed.logout();
  EXPECT_EQ(fixed.getPublicKey(), "RESTARTEDKEY");
  EXPECT_EQ(m_idm->keyFetches(), 2u);
  EXPECT_EQ(m_idm->logouts(), 0u);
  EXPECT_EQ(fixed.getToken(), token);

  ControlComm noService("tcp://127.0.0.1:1?sslport=" + std::to_string(freeTcpPort()) + "&token=" + token +
                            "&publickey=QUERYKEY",
                        2069);
  EXPECT_EQ(noService.getPublicKey(), "QUERYKEY");
  noService.logout();
  EXPECT_EQ(noService.getPublicKey(), "QUERYKEY");

  // With a login the key goes with the logout: none without the service.
  ControlComm loggedIn("tcp://operator:s3cret@127.0.0.1:1?sslport=" + std::to_string(freeTcpPort()) +
                           "&publickey=QUERYKEY",
                       2069);
  EXPECT_EQ(loggedIn.getPublicKey(), "QUERYKEY");
  loggedIn.logout();
  EXPECT_EQ(loggedIn.getPublicKey(), "");
}

TEST_F(ControlCommTest, RenewalReplacesTheTokenLogsTheOldOneOutAndStopsAfterFailure) {
  m_idm->setTokenLifetime(8);
  ControlComm control(url("operator:s3cret@"), 2069);
  ASSERT_EQ(control.login(), DL_OK);
  EXPECT_EQ(control.getTimeout(), 0u);
  EXPECT_EQ(control.renewToken(), 1);
  EXPECT_EQ(control.getTimeout(), 6000u);
  const std::string first = control.getToken();

  EXPECT_EQ(control.renewToken(), 2);
  EXPECT_EQ(control.getTimeout(), 10000u);
  const std::string second = control.getToken();
  EXPECT_NE(second, first);
  EXPECT_TRUE(m_issuer.isValid(first));
  EXPECT_EQ(control.renewToken(), 1);
  EXPECT_FALSE(m_issuer.isValid(first));
  EXPECT_TRUE(m_issuer.isValid(second));

  // A failed renewal keeps the token and schedules nothing until the next
  // login.
  m_idm->setLoginStatus(503);
  EXPECT_EQ(control.renewToken(), 0);
  EXPECT_EQ(control.getTimeout(), 0u);
  EXPECT_EQ(control.getToken(), second);
  EXPECT_EQ(control.renewToken(), 1);
}

TEST_F(ControlCommTest, RemoteClientLogsInFetchesTheBrokerKeyAndReads) {
  void* context = zmq_ctx_new();
  {
    SecuredBroker broker(context);
    broker.check().addScope(scope("read-a", {"demo/a"}));
    ASSERT_TRUE(broker.start({"demo/a", "demo/c"}));
    IdentityManager idm(broker.issuer, m_dir.path());
    ASSERT_TRUE(idm.start());
    idm.addUser("operator", {"s3cret", {"read-a"}});
    idm.setPublicKey(broker.server->getPublicKey());
    const std::string port = broker.tcpFrontend().substr(broker.tcpFrontend().rfind(':') + 1);
    const std::string connection =
        "tcp://operator:s3cret@127.0.0.1:" + port + "?sslport=" + std::to_string(idm.port());
    ::setenv("SSL_CERT_FILE", idm.caFile().c_str(), 1);
    ClientOptions clientOptions;
    clientOptions.reconnectMs = 50;
    clientOptions.readyWaitMs = 3000;
    clientOptions.disconnectPauseMs = 5;
    {
      Client client(context, connection, nullptr, new ControlComm(connection, 2069), clientOptions);
      ASSERT_TRUE(eventually([&] { return client.isConnected(); }));
      Variant value;
      EXPECT_EQ(client.readSync("demo/a", &value, ""), DL_OK);
      EXPECT_EQ(client.readSync("demo/c", &value, ""), DL_SEC_UNAUTHORIZED);
      EXPECT_EQ(idm.keyFetches(), 1u);
    }
    EXPECT_GE(idm.logouts(), 1u);
  }
  zmq_ctx_term(context);
}

// A failed login is said as a message naming the host, by a reverse
// connection's provider and a client alike; no warning is added, and the
// password shows nowhere. The client's caller gets the code.
TEST_F(ControlCommTest, AFailedLoginIsAMessageNamingTheHost) {
  test::TracedUnit traces(trace::SECURITYTRACE, "comm.datalayer.security",
                          common::log::trace::EnablingState(true, true, true));
  TempDir dir;
  DatalayerSystem system(dir.path(), test::fastSystemOptions());
  system.start(false);
  const std::string idm = std::to_string(freeTcpPort());
  const std::string address = "tcp://operator:s3cret@127.0.0.1:" + std::to_string(freeTcpPort()) + "?sslport=" + idm;
  const std::string line = "Control: got no token \"127.0.0.1\"";
  {
    C2CForward reverse("peer", address, "devices/remotes", true);
    EXPECT_EQ(reverse.createClient(system.factory()), DL_OK);
    EXPECT_TRUE(eventually([&] { return traces.count(line) >= 1; }));
  }
  {
    std::unique_ptr<IClient> client(system.factory()->createClient(address));
    ASSERT_NE(client, nullptr);
    Variant value;
    EXPECT_EQ(client->readSync("a", &value, ""), DL_CLIENT_NOT_CONNECTED);
  }
  EXPECT_EQ(traces.count("Control: no login"), 0u);
  EXPECT_EQ(traces.count("s3cret"), 0u);
  system.stop(false);
}

}  // namespace
}  // namespace comm::datalayer
