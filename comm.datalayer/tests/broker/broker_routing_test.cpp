/*
 * Runs a real broker and talks to it from outside, as clients on one side and providers on the
 * other, to check where requests, answers, registrations and notifications end up. The usual path
 * is: start the broker, register addresses from a ProviderPeer, send a request from a Peer, pick
 * it up at the provider, send the same message back with its result, and check what the client
 * gets. Configuration is set before startBroker(), and a registration is confirmed before a
 * request relies on it. That something is not delivered is shown by waiting kSilenceMs without
 * receiving a message.
 */
#include <flatbuffers/flatbuffers.h>
#include "support/broker_access.h"

#include <cstring>

#include "broker_fixture.h"
#include "capabilities_generated.h"
#include "metadata_generated.h"
#include "support/message_values.h"

namespace comm::datalayer::test {

// Sends the provider's bulk limit to the broker and waits for the confirmation. The broker's
// answer comes in through receiveRequest() like other traffic; when none arrives the result is
// DL_TIMEOUT, so a caller can tell silence from a refusal.
DlResult ProviderPeer::announceBulkMax(uint32_t bulkMax) {
  flatbuffers::FlatBufferBuilder builder;
  builder.Finish(comm::datalayer::CreateCapabilities(builder, bulkMax, false, 0));
  Variant value;
  // The variant is filled from the builder's own buffer, so the builder has to be finished before
  // this line and stay in scope while the message is put together.
  value.setFlatbuffers(builder.GetBufferPointer(), builder.GetSize());
  ZmqMessage message(ZmqMessage::CAPABILITIES, "", 77, Variant());
  message.setData(&value, 0);
  send(message);
  MessagePtr answer = receiveRequest();
  return answer ? answer->getStatusCode(0) : DlResult(DL_TIMEOUT);
}

namespace {

// The length is given because the first byte lies outside ASCII: one byte 0x80 and the five
// letters make 6. The providers that lose their address in these tests have plain ASCII
// identities, while those that keep it start with 0x80 or 0x81.
const std::string kProtectedA("\x80" "provA", 6);
const std::string kProtectedB("\x81" "provB", 6);

// Builds a 16 byte message header by hand for sendRaw(): bytes 0 to 3 stay zero, the kind is at 4,
// the request ID at 8 and the status at 12, each 4 bytes in the byte order of the machine. For
// example header(READ, 5) leaves the status at 0. Response messages are made by adding
// wire::kResponseFlag to the kind.
std::string header(uint32_t kind, uint32_t requestId, uint32_t status = 0) {
  std::string h(16, '\0');
  std::memcpy(h.data() + 4, &kind, 4);
  std::memcpy(h.data() + 8, &requestId, 4);
  std::memcpy(h.data() + 12, &status, 4);
  return h;
}

TEST_F(BrokerTest, ReadOfRegisteredAddressReachesProviderAndItsAnswerReturnsToClient) {
  startBroker();
  ProviderPeer& prov = provider();
  ASSERT_EQ(prov.registerNode("motion/axs/x"), DL_OK);
  Peer& cli = client();

  // The request is written with a leading and a trailing slash while the node was registered
  // without them. The provider must see the plain form "motion/axs/x", so the broker has to
  // normalise the address before it looks it up and passes it on.
  ZmqMessage read(ZmqMessage::READ, "/motion/axs/x/", 7, Variant());
  cli.send(read);
  MessagePtr atProvider = prov.receiveRequest();
  ASSERT_TRUE(atProvider);
  EXPECT_EQ(atProvider->getMessageType(0).type, ZmqMessage::READ);
  EXPECT_STREQ(atProvider->getAddressString(0), "motion/axs/x");
  // answerAll() turns the received request into its answer, and the value it writes is the
  // address, "@" and the tag. The tag "p" therefore gives "motion/axs/x@p" at the client, which
  // shows both who answered and for which address.
  ProviderPeer::answerAll(*atProvider, "p");
  prov.send(*atProvider);

  MessagePtr answer = cli.receive();
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->getRequestID(0), 7u);
  EXPECT_EQ(answer->getStatusCode(0), DL_OK);
  EXPECT_TRUE(answer->getMessageType(0).response);
  EXPECT_EQ(stringValue(*answer), "motion/axs/x@p");
}

// No provider is connected here, so each answer must come from the broker itself. The table pins
// one status per kind, and the answers carry no data.
TEST_F(BrokerTest, BrokerAnswersItselfByKind) {
  m_config.settings.maxBulkRequest = 123;
  startBroker();
  Peer& cli = client();
  struct Case {
    ZmqMessage::MessageTypes kind;
    const char* address;
    DlResult status;
  };
  const Case cases[] = {
      {ZmqMessage::READ, "nobody/here", DL_INVALID_ADDRESS},
      {ZmqMessage::WRITE, "nobody/here", DL_INVALID_ADDRESS},
      {ZmqMessage::PING, "", DL_OK},
      {ZmqMessage::REGISTER, "a/b", DL_UNSUPPORTED},  // registrations come from providers only
      {ZmqMessage::NOTIFICATION, "a/b", DL_UNSUPPORTED},
      {ZmqMessage::BULK_READ, "a/b", DL_SEC_UNAUTHORIZED},
      {ZmqMessage::STOP, "", DL_SEC_UNAUTHORIZED},  // stops only through the control socket
  };
  uint32_t id = 1;
  for (const Case& c : cases) {
    // The ID is raised before use, so the first case is sent as request 2 and the last one as 8. A
    // different ID for each case makes an answer that belongs to an earlier request show up as a
    // mismatch.
    MessagePtr answer = request(cli, c.kind, c.address, ++id);
    ASSERT_TRUE(answer) << "kind " << c.kind;
    EXPECT_EQ(answer->getRequestID(0), id);
    EXPECT_EQ(answer->getStatusCode(0), c.status) << "kind " << c.kind;
    EXPECT_EQ(answer->getData(0), nullptr);
  }

  // The STOP in the table was refused, so the broker thread must still be running after the loop.
  EXPECT_TRUE(BrokerTestAccess::isRunning(*m_broker));
  MessagePtr capabilities = request(cli, ZmqMessage::CAPABILITIES, "", 99);
  ASSERT_TRUE(capabilities);
  // The received frame lies at any address: the value is read aligned.
  Variant value;
  ASSERT_EQ(messageValue(*capabilities, value, 0), DL_OK);
  ASSERT_EQ(value.getType(), VariantType::FLATBUFFERS);
  const auto* table = flatbuffers::GetRoot<comm::datalayer::Capabilities>(value.getData());
  // The bulk limit that clients are told is the configured maxBulkRequest, here 123, and not a
  // fixed number.
  EXPECT_EQ(table->bulkMax(), 123u);
  EXPECT_EQ(table->maximumMessageSize(), m_config.settings.serverMaxMessageSize);
}

TEST_F(BrokerTest, AnswerSentByClientOnFrontendIsRefused) {
  startBroker();
  Peer& cli = client();
  // Sets the response flag on a message that comes in from the client side. The broker must not
  // treat it as an answer to somebody; it goes back to the sender with DL_SEC_UNAUTHORIZED.
  cli.sendRaw({"", header(ZmqMessage::READ | wire::kResponseFlag, 5), std::string("a\0", 2)});
  MessagePtr answer = cli.receive();
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->getStatusCode(0), DL_SEC_UNAUTHORIZED);
}

// "plc/app" is not registered itself, it only lies above "plc/app/x". The broker therefore
// describes it as a folder that can be browsed but not read, without asking the provider, which
// this test never lets answer.
TEST_F(BrokerTest, MetadataAboveRegisteredNodesAnswersFolderMetadata) {
  startBroker();
  ProviderPeer& prov = provider();
  ASSERT_EQ(prov.registerNode("plc/app/x"), DL_OK);
  MessagePtr answer = request(client(), ZmqMessage::METADATA, "plc/app", 3);
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->getStatusCode(0), DL_OK);
  Variant value;
  ASSERT_EQ(messageValue(*answer, value, 0), DL_OK);
  ASSERT_EQ(value.getType(), VariantType::FLATBUFFERS);
  const Variant aligned(value);
  // The buffer is verified before GetMetadata(), because that call only interprets the bytes and
  // would follow wrong offsets without noticing.
  ASSERT_EQ(aligned.verifyFlatbuffers([](flatbuffers::Verifier& v) { return VerifyMetadataBuffer(v); }), DL_OK);
  const Metadata* metadata = GetMetadata(aligned.getData());
  EXPECT_EQ(metadata->nodeClass(), NodeClass_Folder);
  EXPECT_TRUE(metadata->operations()->browse());
  EXPECT_FALSE(metadata->operations()->read());
  // References and extensions must be present as empty lists. A reader can then loop over them
  // without first checking for a missing field.
  ASSERT_NE(metadata->references(), nullptr);
  EXPECT_EQ(metadata->references()->size(), 0u);
  ASSERT_NE(metadata->extensions(), nullptr);
  EXPECT_EQ(metadata->extensions()->size(), 0u);
}

TEST_F(BrokerTest, MalformedRequestsAreAnsweredWithProtocolErrors) {
  startBroker();
  Peer& cli = client();
  struct Case {
    const char* what;
    std::vector<std::string> frames;
    DlResult status;
  };
  // Each case breaks one rule of the frame layout: an address frame must end with a NUL byte, an
  // int32 value needs 4 bytes after its 4 byte type code but gets 2, and a header further back in
  // a bulk must be whole as well. A bad header or address gives DL_COMM_INVALID_HEADER, a bad
  // value DL_COMM_PROTOCOL_ERROR.
  const Case cases[] = {
      {"address without NUL", {"", header(ZmqMessage::READ, 1), "a/b"}, DL_COMM_INVALID_HEADER},
      {"int32 value of 6 bytes", {"", header(ZmqMessage::WRITE, 2), std::string("a\0", 2), std::string("\x06\0\0\0\1\2", 6)},
       DL_COMM_PROTOCOL_ERROR},
      {"second header of 3 bytes",
       {"", header(ZmqMessage::READ, 3), std::string("a\0", 2), "", "", "", "", std::string("b\0", 2), "", "", "bad"},
       DL_COMM_INVALID_HEADER},
  };
  for (const Case& c : cases) {
    cli.sendRaw(c.frames);
    MessagePtr answer = cli.receive();
    ASSERT_TRUE(answer) << c.what;
    EXPECT_EQ(answer->getStatusCode(0), c.status) << c.what;
  }
  // A header that is not 16 bytes cannot carry a status: it comes back as sent.
  cli.sendRaw({"", "short", std::string("a\0", 2)});
  MessagePtr bounced = cli.receive();
  ASSERT_TRUE(bounced);
  // The header is the first part after the envelope, so envelopeLength() is its index. Its size is
  // still the 5 bytes of "short", which shows that the broker did not replace it with a header of
  // its own.
  EXPECT_EQ(ZmqMessage::getSizeFrom(bounced->getPart(envelopeLength(*bounced))), 5u);
}

// A value frame without a whole type code, or with a code no value has,
// holds no value: the request is routed as one without a value.
TEST_F(BrokerTest, ValueFramesWithoutAKnownTypeCodeAreRoutedAsNoValue) {
  startBroker();
  ProviderPeer& prov = provider();
  ASSERT_EQ(prov.registerNode("a"), DL_OK);
  Peer& cli = client();
  // A whole type code of 4 bytes, 0x1e or 30, followed by 8 bytes of payload. The other frame has
  // just 2 bytes and breaks off inside the type code, so the two cases take different ways to the
  // same result.
  std::string code30("\x1e\0\0\0", 4);
  code30 += std::string(8, '\0');
  const std::string frames[] = {std::string("\x06\0", 2), code30};
  uint32_t id = 10;
  for (const std::string& frame : frames) {
    cli.sendRaw({"", header(ZmqMessage::WRITE, ++id), std::string("a\0", 2), frame});
    MessagePtr request = prov.receiveRequest();
    ASSERT_TRUE(request) << id;
    Variant value;
    EXPECT_EQ(messageValue(*request, value, 0), DL_OK) << id;
    // The provider sees a request without a value, not an error: reading the value succeeds and
    // leaves the type UNKNOWN.
    EXPECT_EQ(value.getType(), VariantType::UNKNOWN) << id;
    request->setStatusCode(DL_OK, 0);
    prov.send(*request);
    MessagePtr answer = cli.receive();
    ASSERT_TRUE(answer) << id;
    EXPECT_EQ(answer->getRequestID(0), id);
    EXPECT_EQ(answer->getStatusCode(0), DL_OK);
  }
}

// A registration without an address registers nothing: an unknown provider
// becomes known as by a ping and is answered, a known one is not answered.
TEST_F(BrokerTest, RegistrationWithoutAddressOnlyMakesTheProviderKnown) {
  startBroker();
  ProviderPeer& prov = provider("noaddr");
  ServerDirectory& directory = BrokerTestAccess::directory(*m_broker);
  prov.sendRaw({"", header(ZmqMessage::REGISTER, 1)});
  // Waiting for this answer also orders the test: the directory is looked at after the broker has
  // handled the registration.
  MessagePtr answer = prov.receiveRequest();
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->getRequestID(0), 1u);
  EXPECT_EQ(answer->getStatusCode(0), DL_OK);
  EXPECT_EQ(directory.getIdentities().size(), 1u);
  EXPECT_TRUE(directory.getAllNodeNames().empty());

  prov.sendRaw({"", header(ZmqMessage::REGISTER, 2)});
  // The same message with request ID 2 now comes from a known provider, so no answer may arrive
  // and the directory must still hold one identity. A normal registration right after it shows
  // that the provider can go on as before.
  EXPECT_FALSE(prov.receiveRequest(kSilenceMs));
  EXPECT_EQ(directory.getIdentities().size(), 1u);
  EXPECT_EQ(prov.registerNode("a"), DL_OK);
  EXPECT_EQ(directory.getAllNodeNames(), std::vector<std::string>{"a"});
}

// Repeating a registration is not a conflict for the provider that already holds the address. Both
// calls succeed and the directory lists the address once.
TEST_F(BrokerTest, RegisteringTheSameAddressTwiceSucceedsBothTimes) {
  startBroker();
  ProviderPeer& prov = provider();
  EXPECT_EQ(prov.registerNode("a/b"), DL_OK);
  EXPECT_EQ(prov.registerNode("a/b"), DL_OK);
  EXPECT_EQ(BrokerTestAccess::directory(*m_broker).getAllNodeNames(), std::vector<std::string>{"a/b"});
}

TEST_F(BrokerTest, UnprotectedProviderLosesAddressToNewRegistrant) {
  startBroker();
  ProviderPeer& first = provider("plainA");
  ProviderPeer& second = provider("plainB");
  ASSERT_EQ(first.registerNode("a/b"), DL_OK);
  // The second provider takes the address over at once and gets DL_OK. Compare the test with
  // protected identities, where the same step ends in DL_ALREADY_EXISTS.
  ASSERT_EQ(second.registerNode("a/b"), DL_OK);
  EXPECT_EQ(BrokerTestAccess::directory(*m_broker).getIdentities().size(), 1u);  // A's last node went, and A with it

  Peer& cli = client();
  ZmqMessage read(ZmqMessage::READ, "a/b", 1, Variant());
  cli.send(read);
  MessagePtr atSecond = second.receiveRequest();
  ASSERT_TRUE(atSecond);
  // The read must go to the new holder alone; if the old one received it too, the client could get
  // two answers for one request.
  EXPECT_FALSE(first.receive(kSilenceMs));
}

TEST_F(BrokerTest, ProtectedProviderKeepsAddressAndRegistrantIsRefused) {
  startBroker();
  ProviderPeer& owner = provider(kProtectedA);
  ProviderPeer& other = provider(kProtectedB);
  ASSERT_EQ(owner.registerNode("a/b"), DL_OK);
  // A refused registrant does not disappear: the broker keeps a record of it with "a/b" under
  // rejectedNodes and nothing under nodes, which is checked below.
  EXPECT_EQ(other.registerNode("a/b"), DL_ALREADY_EXISTS);

  ServerDirectory& directory = BrokerTestAccess::directory(*m_broker);
  zmq_msg_t id;
  // The directory is searched by the identity as a zmq message, so the 6 bytes are copied into
  // one. It is only the search key and is closed as soon as the lookup is done.
  zmq_msg_init_size(&id, kProtectedB.size());
  std::memcpy(zmq_msg_data(&id), kProtectedB.data(), kProtectedB.size());
  const ServerDirectory::ServerData* record = directory.findServerByAddr(&id);
  zmq_msg_close(&id);
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(record->rejectedNodes, std::set<std::string>{"a/b"});
  EXPECT_TRUE(record->nodes.empty());

  Peer& cli = client();
  ZmqMessage read(ZmqMessage::READ, "a/b", 1, Variant());
  cli.send(read);
  EXPECT_TRUE(owner.receiveRequest());
  EXPECT_FALSE(other.receive(kSilenceMs));
}

TEST_F(BrokerTest, PatternsRouteByBestMatch) {
  startBroker();
  ProviderPeer& wide = provider("wide");
  ProviderPeer& exact = provider("exact");
  ASSERT_EQ(wide.registerNode("a/**"), DL_OK);
  ASSERT_EQ(exact.registerNode("a/b"), DL_OK);
  Peer& cli = client();

  struct Case {
    const char* address;
    ProviderPeer* expected;
  };
  const Case cases[] = {{"a/b", &exact}, {"a/c", &wide}, {"a/b/c", &wide}};
  uint32_t id = 10;
  for (const Case& c : cases) {
    ZmqMessage read(ZmqMessage::READ, c.address, ++id, Variant());
    cli.send(read);
    MessagePtr got = c.expected->receiveRequest();
    ASSERT_TRUE(got) << c.address;
    EXPECT_STREQ(got->getAddressString(0), c.address);
    // Each request is answered before the next one is sent, so that the receive below can only
    // meet the answer to this address.
    ProviderPeer::answerAll(*got, "x");
    c.expected->send(*got);
    ASSERT_TRUE(cli.receive()) << c.address;
  }
  MessagePtr none = request(cli, ZmqMessage::READ, "a", 99);
  ASSERT_TRUE(none);
  EXPECT_EQ(none->getStatusCode(0), DL_INVALID_ADDRESS);
}

TEST_F(BrokerTest, UnregisterOfAnotherProvidersAddressChangesNothing) {
  startBroker();
  ProviderPeer& owner = provider("owner");
  ProviderPeer& intruder = provider("intruder");
  ASSERT_EQ(owner.registerNode("a/b"), DL_OK);
  ASSERT_EQ(intruder.registerNode("z"), DL_OK);
  // The intruder never served it: done for it, the owner keeps it.
  EXPECT_EQ(intruder.unregisterNode("a/b"), DL_OK);

  Peer& cli = client();
  ZmqMessage read(ZmqMessage::READ, "a/b", 1, Variant());
  cli.send(read);
  EXPECT_TRUE(owner.receiveRequest());

  // The same call from the real holder does take effect: the next read of "a/b" is answered with
  // DL_INVALID_ADDRESS.
  EXPECT_EQ(owner.unregisterNode("a/b"), DL_OK);
  MessagePtr gone = request(cli, ZmqMessage::READ, "a/b", 2);
  ASSERT_TRUE(gone);
  EXPECT_EQ(gone->getStatusCode(0), DL_INVALID_ADDRESS);
}

// A provider names the receiving client in the first frame it sends, so it could address anyone.
// The broker must pass on an answer only if that client has a matching request open at this very
// provider. The client has a fixed identity here so that the rogue can name it.
TEST_F(BrokerTest, ProviderCannotInjectAnswersIntoAnotherClientsStream) {
  startBroker();
  ProviderPeer& honest = provider("honest");
  ProviderPeer& rogue = provider("rogue");
  ASSERT_EQ(honest.registerNode("a"), DL_OK);
  ASSERT_EQ(rogue.registerNode("r"), DL_OK);
  Peer& victim = client("victim");

  // An answer nobody asked for, addressed to the victim.
  rogue.sendRaw({"victim", "", header(ZmqMessage::READ | wire::kResponseFlag, 5), std::string("a\0", 2)});
  // A notification for a subscription the victim does not hold there.
  rogue.sendRaw({"victim", "", header(ZmqMessage::NOTIFICATION | wire::kResponseFlag, 5), std::string("a\0", 2)});
  EXPECT_FALSE(victim.receive(kSilenceMs));

  // The victim's request to the honest provider: the rogue answering it
  // first is dropped, the honest answer arrives.
  ZmqMessage read(ZmqMessage::READ, "a", 6, Variant());
  victim.send(read);
  MessagePtr atHonest = honest.receiveRequest();
  ASSERT_TRUE(atHonest);
  // The client and request ID 6 are both right and the request is still open, but it was sent to
  // the other provider. That alone must be enough to drop the answer, and the request must stay
  // open for the honest one.
  rogue.sendRaw({"victim", "", header(ZmqMessage::READ | wire::kResponseFlag, 6), std::string("a\0", 2)});
  EXPECT_FALSE(victim.receive(kSilenceMs));
  ProviderPeer::answerAll(*atHonest, "honest");
  honest.send(*atHonest);
  MessagePtr answer = victim.receive();
  ASSERT_TRUE(answer);
  EXPECT_EQ(stringValue(*answer), "a@honest");
  // Answering twice does not work either.
  rogue.sendRaw({"victim", "", header(ZmqMessage::READ | wire::kResponseFlag, 6), std::string("a\0", 2)});
  EXPECT_FALSE(victim.receive(kSilenceMs));
}

TEST_F(BrokerTest, NotificationsReachOnlyTheSubscriber) {
  startBroker();
  ProviderPeer& prov = provider("prov");
  ASSERT_EQ(prov.registerNode("s/**"), DL_OK);
  Peer& subscriber = client("sub");
  Peer& bystander = client("other");

  ZmqMessage subscribe(ZmqMessage::SUBSCRIPTION, "s/v", 40, Variant());
  // A subscribe needs usable properties; without them the broker refuses it with
  // DL_INVALID_CONFIGURATION and it never reaches the provider.
  const Variant properties = subscriptionProperties();
  subscribe.setData(&properties, 0);
  subscriber.send(subscribe);
  MessagePtr atProvider = prov.receiveRequest();
  ASSERT_TRUE(atProvider);
  atProvider->setStatusCode(DL_OK, 0);
  prov.send(*atProvider);
  ASSERT_TRUE(subscriber.receive());

  prov.sendRaw({"sub", "", header(ZmqMessage::NOTIFICATION | wire::kResponseFlag, 40), std::string("s/v\0", 4)});
  MessagePtr note = subscriber.receive();
  ASSERT_TRUE(note);
  EXPECT_EQ(note->getMessageType(0).type, ZmqMessage::NOTIFICATION);

  // Each of these differs in one point from the notification that was delivered: the first names a
  // client without a subscription, the second uses ID 41 where the subscriber holds 40. Client and
  // ID must both match.
  prov.sendRaw({"other", "", header(ZmqMessage::NOTIFICATION | wire::kResponseFlag, 40), std::string("s/v\0", 4)});
  prov.sendRaw({"sub", "", header(ZmqMessage::NOTIFICATION | wire::kResponseFlag, 41), std::string("s/v\0", 4)});
  EXPECT_FALSE(bystander.receive(kSilenceMs));
  EXPECT_FALSE(subscriber.receive(kSilenceMs));

  // After the last node is unsubscribed, notifications stop.
  ZmqMessage unsubscribe(ZmqMessage::UNSUBSCRIPTION, "s/v", 40, Variant());
  subscriber.send(unsubscribe);
  MessagePtr unsub = prov.receiveRequest();
  ASSERT_TRUE(unsub);
  unsub->setStatusCode(DL_OK, 0);
  prov.send(*unsub);
  ASSERT_TRUE(subscriber.receive());
  // Byte for byte the notification that was delivered earlier. It is dropped now because the
  // subscription ended with the answered unsubscribe.
  prov.sendRaw({"sub", "", header(ZmqMessage::NOTIFICATION | wire::kResponseFlag, 40), std::string("s/v\0", 4)});
  EXPECT_FALSE(subscriber.receive(kSilenceMs));
}

// The internal provider as the broker meets it: started and stopped.
class RecordingProvider : public IProvider {
 public:
  // Both hooks must be set before the broker uses the provider: calling an empty std::function
  // throws std::bad_function_call.
  std::function<DlResult()> onStart;
  std::function<DlResult()> onStop;

  DlResult start() override { return onStart(); }
  DlResult stop() override { return onStop(); }
  // The rest of the interface just reports success and stores nothing, as the test looks at the
  // start and stop calls alone.
  DlResult registerType(const std::string&, const std::string&) override { return DL_OK; }
  DlResult registerType(const std::string&, const Variant&) override { return DL_OK; }
  DlResult getRegisteredType(const std::string&, Variant&) override { return DL_OK; }
  DlResult unregisterType(const std::string&) override { return DL_OK; }
  DlResult registerNode(const std::string&, IProviderNode*) override { return DL_OK; }
  DlResult registerNode(const char*, IProviderNode*) override { return DL_OK; }
  DlResult unregisterNode(const std::string&) override { return DL_OK; }
  DlResult unregisterNode(const char*) override { return DL_OK; }
  DlResult setTimeoutNode(IProviderNode*, uint32_t) override { return DL_OK; }
  bool isConnected() const override { return true; }
  const Variant* getToken() override { return nullptr; }
  DlResult registerSubscriptionNode(const std::string&, ISubscriptionNode*) override { return DL_OK; }
  DlResult unregisterSubscriptionNode(const std::string&) override { return DL_OK; }
  DlResult getRegisteredNodePaths(Variant&) override { return DL_OK; }
  DlResult publishEvent(const Variant&, const Variant&) override { return DL_OK; }
  DlResult registerNodeRT(const std::string&) override { return DL_OK; }
  DlResult unregisterNodeRT(const std::string&) override { return DL_OK; }
  DlResult getRejectedNodePaths(Variant&) override { return DL_OK; }
};

// The order is recorded by the hooks themselves. onStart pings the broker from within start(),
// which can only succeed if the thread already serves its endpoints, and onStop looks whether the
// thread still runs when it is called.
TEST_F(BrokerTest, InternalProviderStartsAfterTheThreadAndStopsFirst) {
  std::vector<std::string> calls;
  RecordingProvider internal;
  internal.onStart = [&] {
    // The thread is ready: its endpoints answer already.
    MessagePtr pong = request(client(), ZmqMessage::PING, "", 1);
    calls.push_back(pong && pong->getStatusCode(0) == DlResult(DL_OK) ? "start-after-ready" : "start-too-early");
    return DlResult(DL_OK);
  };
  internal.onStop = [&] {
    calls.push_back(BrokerTestAccess::isRunning(*m_broker) ? "stop-while-running" : "stop-idle");
    return DlResult(DL_OK);
  };
  m_internalProvider = &internal;
  startBroker();
  EXPECT_EQ(m_broker->stop(), DL_OK);
  // A second stop() returns DL_FAILED but still calls the provider's stop, now with the thread
  // gone. That is why the list ends with "stop-idle".
  EXPECT_EQ(m_broker->stop(), DL_FAILED);
  EXPECT_EQ(calls, (std::vector<std::string>{"start-after-ready", "stop-while-running", "stop-idle"}));
  m_broker.reset();  // it refers to this test's provider
}

// Failing calls must not change the state: the broker can be stopped after the refused second
// start, and started again after the refused second stop.
TEST_F(BrokerTest, StartTwiceAndStopTwiceFail) {
  startBroker();
  EXPECT_EQ(m_broker->start(), DL_FAILED);
  EXPECT_EQ(m_broker->stop(), DL_OK);
  EXPECT_EQ(m_broker->stop(), DL_FAILED);
  EXPECT_EQ(m_broker->start(), DL_OK);
}

// Deleting a running thread object would end the process: a broker deleted
// while it runs stops its thread first and frees its endpoints and base path.
TEST_F(BrokerTest, BrokerDeletedWhileRunningEndsCleanly) {
  startBroker();
  {
    MessagePtr pong = request(client(), ZmqMessage::PING, "", 1);
    ASSERT_TRUE(pong);
    EXPECT_EQ(pong->getStatusCode(0), DL_OK);
  }
  // The peers go before the broker they are connected to. References that client() returned
  // earlier are no longer valid after this; the next client() call makes a new peer.
  m_peers.clear();
  m_broker.reset();

  startBroker();
  MessagePtr pong = request(client(), ZmqMessage::PING, "", 2);
  ASSERT_TRUE(pong);
  EXPECT_EQ(pong->getStatusCode(0), DL_OK);
  // An IPC endpoint that is bound again shows that the deleted broker gave up the base path; a
  // base path still held by another broker makes start() fail.
  EXPECT_FALSE(m_broker->getBindNode(BindNode::IPC_FRONTEND).empty());
}

}  // namespace
}  // namespace comm::datalayer::test
