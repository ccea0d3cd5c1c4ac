// End to end: clients and peers on the broker's TCP endpoints with
// CurveZMQ, token validation at the stand-in authentication service and
// the token scope check.

#include <gtest/gtest.h>

#include "control_comm.h"
#include "secured_fixture.h"
#include "support/message_values.h"

namespace comm::datalayer {
namespace {

using namespace testing;

class SecuredBrokerTest : public ::testing::Test {
 protected:
  // The scopes go straight into the broker's check before it starts. Only admin, through its ** in
  // the RWX list, covers demo/c, so the tests use that address as the one an ordinary token may
  // not touch.
  void SetUp() override {
    m_context = zmq_ctx_new();
    m_broker = std::make_unique<SecuredBroker>(m_context);
    m_broker->check().addScope(scope("read-a", {"demo/a", "demo/folder/**"}));
    m_broker->check().addScope(scope("write-b", {}, {"demo/b"}));
    m_broker->check().addScope(scope("admin", {}, {}, {}, {"**"}));
    ASSERT_TRUE(m_broker->start({"demo/a", "demo/b", "demo/c", "demo/folder/x"}));
  }
  // zmq_ctx_term blocks until every socket of the context is closed, so the client and the broker
  // must be gone before it is called.
  void TearDown() override {
    m_client.reset();
    m_broker.reset();
    zmq_ctx_term(m_context);
  }

  // The client is kept in the fixture so that TearDown can release it in time. The returned
  // reference ends with the next call, which replaces the client.
  Client& connect(const std::string& token) {
    m_client = tcpClient(m_context, m_broker->tcpFrontend(), m_broker->server->getPublicKey(), token);
    return *m_client;
  }

  // Gives the status of the answer's first entry, or DL_TIMEOUT when two seconds pass without an
  // answer. A null token sends an empty Variant as the token part. Each call takes a new request
  // id, and RawPeer::request skips answers with another id, so a late answer to an earlier call is
  // not mistaken for this one.
  DlResult rawRead(RawPeer& peer, const Variant* token, const std::string& address = "demo/a",
                   ZmqMessage::MessageTypes kind = ZmqMessage::READ) {
    ZmqMessage message(kind, address, ++m_id, token != nullptr ? *token : Variant());
    ZmqMessage answer(ZmqMessage::UNKNOWN, "", 0, Variant());
    if (!peer.request(message, answer, 2000)) return DL_TIMEOUT;
    return answer.getStatusCode(0);
  }

  void* m_context = nullptr;
  std::unique_ptr<SecuredBroker> m_broker;
  std::unique_ptr<Client> m_client;
  uint32_t m_id = 500;
};

// The token's two scopes allow reading demo/a and all below demo/folder, and writing demo/b.
// Reading demo/c has no matching scope among them, and writing demo/a fails because read-a lists
// that address for reading only.
TEST_F(SecuredBrokerTest, TcpClientWithValidTokenReadsWhatItsScopesAllowAndIsRefusedTheRest) {
  const std::string token = m_broker->issuer.mint("operator", {"read-a", "write-b"}, 3600);
  Client& client = connect(token);
  Variant value;
  ASSERT_EQ(client.readSync("demo/a", &value, ""), DL_OK);
  EXPECT_STREQ(value.getString(), "demo/a@read");
  EXPECT_EQ(client.readSync("demo/folder/x", &value, ""), DL_OK);
  Variant written;
  written.setValue(int32_t{7});
  EXPECT_EQ(client.writeSync("demo/b", &written, ""), DL_OK);

  Variant refused;
  EXPECT_EQ(client.readSync("demo/c", &refused, ""), DL_SEC_UNAUTHORIZED);
  ASSERT_EQ(refused.getType(), VariantType::FLATBUFFERS);
  // The refusal carries a flatbuffer as its value; it is verified before its fields are read,
  // since GetDiagnosis itself checks nothing. Of the scopes entered in SetUp only admin would have
  // granted the read, so it is the only one of them named in the description.
  flatbuffers::Verifier verifier(static_cast<const uint8_t*>(refused.getData()), refused.getSize());
  ASSERT_TRUE(VerifyDiagnosisBuffer(verifier));
  EXPECT_STREQ(GetDiagnosis(refused.getData())->dynamicDescription()->c_str(), "Need one scope of admin kelvane-automation.datalayer.r kelvane-automation.datalayer.rw "
               "kelvane-device.all.rwx");
  Variant denied;
  denied.setValue(int32_t{1});
  EXPECT_EQ(client.writeSync("demo/a", &denied, ""), DL_SEC_UNAUTHORIZED);
}

TEST_F(SecuredBrokerTest, BrowseListsAreFilteredByScope) {
  const std::string token = m_broker->issuer.mint("operator", {"read-a"}, 3600);
  Client& client = connect(token);
  Variant names;
  ASSERT_EQ(client.browseSync("demo", &names, ""), DL_OK);
  ASSERT_EQ(names.getType(), VariantType::ARRAY_STRING);
  std::vector<std::string> listed;
  for (size_t i = 0; i < names.getCount(); ++i) listed.emplace_back(names.getStringTable()[i]);
  EXPECT_EQ(listed, (std::vector<std::string>{"a", "folder"}));
}

TEST_F(SecuredBrokerTest, ExpiredForgedOrUnreadableTokensAndMissingTokensAreRefused) {
  platform::idm::TokenIssuer stranger;
  const std::vector<std::string> all{"admin"};
  const Variant forgedRecord = tokenRecord(&all);
  struct Case {
    const char* what;
    Variant token;
    DlResult expected;
  };
  // The cases separate the reasons for refusal. A negative lifetime gives a token that ended ten
  // seconds ago, and the stranger's token is in date but signed by another issuer. The one with
  // the numeric claim is signed by the right issuer and in date, so it fails later, on its
  // content, with a code of its own. The empty Variant marks the case that is sent with a null
  // token.
  const std::vector<Case> cases = {
      {"expired", textToken(m_broker->issuer.mint("x", {"admin"}, -10)), DL_SEC_INVALIDSESSION},
      {"foreign signature", textToken(stranger.mint("x", {"admin"}, 3600)), DL_SEC_INVALIDSESSION},
      {"record instead of token", forgedRecord, DL_SEC_INVALIDSESSION},
      {"claim not a string",
       textToken(m_broker->issuer.mint("x", {"admin"}, 3600, nlohmann::json{{"level", 3}})),
       DL_SEC_INVALIDTOKENCONTENT},
      {"no token", Variant(), DL_SEC_NOTOKEN},
  };
  for (const Case& c : cases) {
    RawPeer peer(m_context, m_broker->tcpFrontend(), m_broker->server->getPublicKey());
    EXPECT_EQ(rawRead(peer, c.token.getType() == VariantType::UNKNOWN ? nullptr : &c.token), c.expected) << c.what;
    // A refused peer asks again with its next message, and leaves no entry.
    EXPECT_EQ(rawRead(peer, c.token.getType() == VariantType::UNKNOWN ? nullptr : &c.token), c.expected) << c.what;
  }
  // The scope admin would have allowed these reads, so a count of zero shows that the refusals
  // came before anything was passed on to the provider.
  EXPECT_EQ(m_broker->provider->requests(), 0);
  EXPECT_EQ(ServerCurveMQTestAccess::clientCount(*m_broker->server), 0u);
}

// Both failures happen in the CurveZMQ handshake, before any message is delivered, so the peer
// gets no status and sees only a timeout. The last read sends the same token with the right server
// key and succeeds, which rules out the token or the endpoint as the cause.
TEST_F(SecuredBrokerTest, PeerWithoutCurveKeysCannotReachTheTcpFrontend) {
  const Variant token = textToken(m_broker->issuer.mint("x", {"admin"}, 3600));
  RawPeer plain(m_context, m_broker->tcpFrontend(), "", false);
  EXPECT_EQ(rawRead(plain, &token), DL_TIMEOUT);
  RawPeer wrongKey(m_context, m_broker->tcpFrontend(), "rq:rM>}U?@Lns47E1%kR.o@n%FcmmsL/@{H8]yf7", true);
  EXPECT_EQ(rawRead(wrongKey, &token), DL_TIMEOUT);
  EXPECT_EQ(m_broker->provider->requests(), 0);
  RawPeer keyed(m_context, m_broker->tcpFrontend(), m_broker->server->getPublicKey());
  EXPECT_EQ(rawRead(keyed, &token), DL_OK);
}

TEST_F(SecuredBrokerTest, TokenIsValidatedOncePerPeerAndPeriodAndAgainWhenItChanges) {
  ASSERT_TRUE(ServerCurveMQTestAccess::knowsPeerKeys(*m_broker->server));
  const Variant token = textToken(m_broker->issuer.mint("x", {"read-a"}, 3600));
  RawPeer peer(m_context, m_broker->tcpFrontend(), m_broker->server->getPublicKey());
  // Twenty reads with the token and one without it cost a single validation, because the record
  // made for the first read serves the rest.
  for (int i = 0; i < 20; ++i) ASSERT_EQ(rawRead(peer, &token), DL_OK);
  ASSERT_EQ(rawRead(peer, nullptr), DL_OK);  // the first token's record stands in
  EXPECT_EQ(m_broker->auth().requests(), 1u);

  const Variant other = textToken(m_broker->issuer.mint("y", {"admin"}, 3600));
  // demo/c is outside read-a, so DL_OK here shows that the record of the new token has replaced
  // the earlier one, and not merely that a second validation took place.
  EXPECT_EQ(rawRead(peer, &other, "demo/c"), DL_OK);
  EXPECT_EQ(m_broker->auth().requests(), 2u);
}

// A routing identity is the peer's own choice: a peer that takes the one
// of a peer whose token passed must not inherit its token record. Peers are
// told apart by their CurveZMQ key, which nobody can take for another.
TEST_F(SecuredBrokerTest, APeerUnderAnotherPeersRoutingIdentityInheritsNoneOfItsToken) {
  ASSERT_TRUE(ServerCurveMQTestAccess::knowsPeerKeys(*m_broker->server));
  const std::string key = m_broker->server->getPublicKey();
  const Variant token = textToken(m_broker->issuer.mint("x", {"read-a"}, 3600));
  {
    RawPeer first(m_context, m_broker->tcpFrontend(), DealerOptions{"same-routing-id", 0, key});
    ASSERT_EQ(rawRead(first, &token), DL_OK);
  }
  // ZeroMQ's router ignores a connection under a routing id it still holds
  // for that connection's whole life, and what it sends is lost: until the
  // broker has seen the first connection go, the second peer connects anew.
  DlResult answer = DL_TIMEOUT;
  // Each attempt may wait the full two seconds of rawRead, so the loop can last about a minute.
  // Any answer other than a timeout ends it, including a wrong DL_OK, which the check below would
  // then report.
  for (int i = 0; i < 30 && answer == DlResult(DL_TIMEOUT); ++i) {
    RawPeer second(m_context, m_broker->tcpFrontend(), DealerOptions{"same-routing-id", 0, key});
    answer = rawRead(second, nullptr);
  }
  EXPECT_EQ(answer, DL_SEC_NOTOKEN);
}

TEST_F(SecuredBrokerTest, RecordPastItsExpiryOrPeriodIsCheckedAgain) {
  // The fake clock starts at the real time because the issuer stamps the token's expiry from real
  // time; the steps added below are then measured against that expiry.
  int64_t fake = std::chrono::duration_cast<std::chrono::seconds>(
                     std::chrono::system_clock::now().time_since_epoch()).count();
  std::atomic<int64_t> clock{fake};
  ServerCurveMQTestAccess::setClock(*m_broker->server, [&clock] { return clock.load(); });
  const Variant token = textToken(m_broker->issuer.mint("x", {"read-a"}, 100));
  RawPeer peer(m_context, m_broker->tcpFrontend(), m_broker->server->getPublicKey());
  ASSERT_EQ(rawRead(peer, &token), DL_OK);
  clock += 50;
  // Within the recheck period the session goes on without the service.
  ASSERT_EQ(rawRead(peer, &token), DL_OK);
  // The token lives 100 seconds. At +50 the first validation still holds. At +110 the fixture's
  // recheck period of 300 seconds has not run out, but the record has expired, so the service is
  // asked a second time and the peer is refused all the same.
  EXPECT_EQ(m_broker->auth().requests(), 1u);
  // The service still says yes (its own clock), the record's expiry says no.
  clock += 60;
  EXPECT_EQ(rawRead(peer, &token), DL_SEC_INVALIDSESSION);
  EXPECT_EQ(m_broker->auth().requests(), 2u);
}

TEST_F(SecuredBrokerTest, DepartedPeersArePurgedFromTheTable) {
  // A start value far below the real time keeps the token's expiry out of play, so only the time
  // since the peers were last seen matters here.
  std::atomic<int64_t> clock{1000000};
  ServerCurveMQTestAccess::setClock(*m_broker->server, [&clock] { return clock.load(); });
  const Variant token = textToken(m_broker->issuer.mint("x", {"read-a"}, 3600));
  {
    RawPeer a(m_context, m_broker->tcpFrontend(), m_broker->server->getPublicKey());
    RawPeer b(m_context, m_broker->tcpFrontend(), m_broker->server->getPublicKey());
    ASSERT_EQ(rawRead(a, &token), DL_OK);
    ASSERT_EQ(rawRead(b, &token), DL_OK);
  }
  // Both peers are closed by now, yet their entries remain: a disconnect alone does not remove
  // them.
  EXPECT_EQ(ServerCurveMQTestAccess::clientCount(*m_broker->server), 2u);
  // One second more than the fixture's default recheck period of 300. The entries of a and b go
  // when the next peer's request is handled, which leaves the one for c.
  clock += 301;
  RawPeer c(m_context, m_broker->tcpFrontend(), m_broker->server->getPublicKey());
  ASSERT_EQ(rawRead(c, &token), DL_OK);
  EXPECT_EQ(ServerCurveMQTestAccess::clientCount(*m_broker->server), 1u);
}

TEST_F(SecuredBrokerTest, ProviderRegistrationFlaggedAsAnswerStillNeedsAToken) {
  RawPeer provider(m_context, m_broker->tcpBackend(), m_broker->server->getPublicKey());
  ZmqMessage message(ZmqMessage::REGISTER, "demo/a", 900, Variant());
  // Sets the response flag on what is really a request. The scope check lets flagged answers from
  // the backend pass, so a registration must not get through by carrying the same flag.
  message.setMessageType(ZmqMessage::REGISTER, true, false, 0);
  ZmqMessage answer(ZmqMessage::UNKNOWN, "", 0, Variant());
  ASSERT_TRUE(provider.request(message, answer));
  EXPECT_EQ(answer.getStatusCode(0), DL_SEC_NOTOKEN);

  // This token is valid, so the refusal moves from the missing token to the missing right: read-a
  // grants reading demo/a and nothing for registering demo/z.
  const Variant reader = textToken(m_broker->issuer.mint("p", {"read-a"}, 3600));
  ZmqMessage withToken(ZmqMessage::REGISTER, "demo/z", 901, reader);
  withToken.setMessageType(ZmqMessage::REGISTER, true, false, 0);
  ZmqMessage refused(ZmqMessage::UNKNOWN, "", 0, Variant());
  ASSERT_TRUE(provider.request(withToken, refused));
  EXPECT_EQ(refused.getStatusCode(0), DL_SEC_UNAUTHORIZED);
}

TEST_F(SecuredBrokerTest, IpcPeersPassWithoutTokenAsLocalProcesses) {
  RawPeer local(m_context, m_broker->ipcFrontend(), "", false);
  // Neither keys nor a token are given, and demo/c is an address that only admin covers on TCP.
  // The read still passes, and the authentication service is not asked.
  EXPECT_EQ(rawRead(local, nullptr, "demo/c"), DL_OK);
  EXPECT_EQ(m_broker->auth().requests(), 0u);
}

TEST_F(SecuredBrokerTest, TokenCheckSwitchedOffLetsTcpRequestsPassWithoutValidation) {
  // Only the token stage is switched off; the peer still connects with the server's key. Without a
  // token the scope check has no record to judge by and lets the message through.
  m_broker->server->setTokenCheck(false);
  RawPeer peer(m_context, m_broker->tcpFrontend(), m_broker->server->getPublicKey());
  EXPECT_EQ(rawRead(peer, nullptr, "demo/c"), DL_OK);
  EXPECT_EQ(m_broker->auth().requests(), 0u);
}

}  // namespace
}  // namespace comm::datalayer

namespace comm::datalayer {
namespace {

using namespace testing;

// Here the scope is not entered in the check by the test but sent by the provider, after it has
// registered its addresses. The inner block ends the peer and the broker before zmq_ctx_term,
// which would otherwise wait for their sockets.
TEST(SecuredBrokerScopesTest, ScopesPublishedByAProviderGrantAccessOverTcp) {
  void* context = zmq_ctx_new();
  {
    SecuredBroker broker(context);
    const Variant scopes = scopesValue({scope("provider-read", {"demo/c"})});
    ASSERT_TRUE(broker.start({"demo/c"}, &scopes));
    EXPECT_EQ(broker.provider->scopeStatus(), DL_OK);
    RawPeer peer(context, broker.tcpFrontend(), broker.server->getPublicKey());
    const Variant token = textToken(broker.issuer.mint("x", {"provider-read"}, 3600));
    ZmqMessage message(ZmqMessage::READ, "demo/c", 77, token);
    ZmqMessage answer(ZmqMessage::UNKNOWN, "", 0, Variant());
    ASSERT_TRUE(peer.request(message, answer));
    EXPECT_EQ(answer.getStatusCode(0), DL_OK);
  }
  zmq_ctx_term(context);
}

}  // namespace
}  // namespace comm::datalayer

namespace comm::datalayer {
namespace {

using namespace testing;

TEST(SecuredBrokerProviderTest, TcpProviderWithExecuteScopeServesTcpClients) {
  void* context = zmq_ctx_new();
  {
    SecuredBroker broker(context);
    broker.check().addScope(scope("remote-x", {}, {}, {"remote/**"}));
    broker.check().addScope(scope("remote-r", {"remote/**"}));
    ASSERT_TRUE(broker.start({"demo/a"}));
    const std::string key = broker.server->getPublicKey();

    RawPeer provider(context, broker.tcpBackend(), key);
    const Variant providerToken = textToken(broker.issuer.mint("prov", {"remote-x"}, 3600));
    ZmqMessage registration(ZmqMessage::REGISTER, "remote/value", 11, providerToken);
    ZmqMessage registered(ZmqMessage::UNKNOWN, "", 0, Variant());
    ASSERT_TRUE(provider.request(registration, registered));
    ASSERT_EQ(registered.getStatusCode(0), DL_OK);
    const Variant readerOnly = textToken(broker.issuer.mint("prov2", {"remote-r"}, 3600));
    RawPeer intruder(context, broker.tcpBackend(), key);
    ZmqMessage takeover(ZmqMessage::REGISTER, "remote/other", 12, readerOnly);
    ZmqMessage refused(ZmqMessage::UNKNOWN, "", 0, Variant());
    ASSERT_TRUE(intruder.request(takeover, refused));
    EXPECT_EQ(refused.getStatusCode(0), DL_SEC_UNAUTHORIZED);

    std::atomic<bool> stop{false};
    // Plays the provider while the main thread waits as the client. A ZeroMQ socket must not be
    // used by two threads at once, so the main thread leaves this one alone from here until join.
    // The 20 ms wait lets the loop notice stop soon, and the answer is written into the request
    // itself, which keeps its request id.
    std::thread serving([&] {
      while (!stop.load()) {
        ZmqMessage request(ZmqMessage::UNKNOWN, "", 0, Variant());
        if (!provider.receive(request, 20)) continue;
        if (request.getMessageType(0).response) continue;
        Variant value;
        value.setValue(std::string("remote answer"));
        request.setData(&value, 0);
        request.setStatusCode(DL_OK, 0);
        provider.send(request);
      }
    });
    RawPeer client(context, broker.tcpFrontend(), key);
    const Variant clientToken = textToken(broker.issuer.mint("cli", {"remote-r"}, 3600));
    ZmqMessage read(ZmqMessage::READ, "remote/value", 13, clientToken);
    ZmqMessage answer(ZmqMessage::UNKNOWN, "", 0, Variant());
    const bool answered = client.request(read, answer);
    // The thread is stopped and joined before the result is asserted. A failing ASSERT returns
    // from the test at once, and destroying a std::thread that is still joinable ends the whole
    // process.
    stop.store(true);
    serving.join();
    ASSERT_TRUE(answered);
    EXPECT_EQ(answer.getStatusCode(0), DL_OK);
    Variant value;
    ASSERT_TRUE(static_cast<int32_t>(messageValue(answer, value, 0)) >= 0);
    EXPECT_STREQ(value.getString(), "remote answer");
  }
  zmq_ctx_term(context);
}

// Servers made as the library makes them: every interface, the configured
// TCP ports, the fixed IPC endpoint names below the base path.
TEST(SecuredServerSocketsTest, RecordsListenOnEveryInterfaceAndTheIpcEndpointsBelowTheBasePath) {
  void* context = zmq_ctx_new();
  {
    ServerCurveMQ servers(context, nullptr, "/tmp/secured-records");
    std::vector<Broker::SocketInfo> records;
    // No broker is started: the records are only collected and compared. The callback has no part
    // in the result.
    servers.addSockets(records, [](ZmqMessage&, void*) { return false; });
    struct Row {
      BindNode kind;
      std::string address;
      uint32_t port;
    };
    // The rows are compared by position, so the order of the records counts, including the two
    // INTERNAL ones without address or port. Records after these six are accepted. The IPC
    // endpoints carry the same port numbers as their TCP counterparts.
    const Row rows[] = {
        {BindNode::TCP_FRONTEND, "tcp://*", 2069},
        {BindNode::INTERNAL, "", 0},
        {BindNode::TCP_BACKEND, "tcp://*", 2070},
        {BindNode::IPC_FRONTEND, "ipc:///tmp/secured-records/.datalayer/frontend/", 2069},
        {BindNode::INTERNAL, "", 0},
        {BindNode::IPC_BACKEND, "ipc:///tmp/secured-records/.datalayer/backend/", 2070},
    };
    ASSERT_GE(records.size(), std::size(rows));
    for (size_t n = 0; n < std::size(rows); ++n) {
      SCOPED_TRACE(n);
      EXPECT_EQ(records[n].kind, rows[n].kind);
      EXPECT_EQ(records[n].address, rows[n].address);
      EXPECT_EQ(records[n].port, rows[n].port);
    }
  }
  zmq_ctx_term(context);
}

}  // namespace
}  // namespace comm::datalayer
