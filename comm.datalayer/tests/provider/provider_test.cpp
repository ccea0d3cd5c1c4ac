/*
 * Runs providers against a broker and checks the answers a raw client gets for its requests. Most
 * tests take broker, provider, nodes and client from the fixture, in the order broker,
 * registration, start(), requests, and a few look only at what the provider reports about itself.
 * Handlers run on the provider's own thread, so a test that needs a certain interleaving uses
 * promises, stored callbacks or polling with eventually(). Tests in which a provider is destroyed
 * make it through ProviderTestAccess::make, so that they decide when and on which thread it goes.
 */
#include "common/trace/trace_test_access.h"
#include "provider.h"

#include <gtest/gtest.h>

#include <flatbuffers/flatbuffers.h>

#include <algorithm>
#include <future>

#include "capabilities_generated.h"
#include "metadata_generated.h"
#include "provider_fixture.h"
#include "provider_stat_generated.h"
#include "fake_registration.h"
#include "trace.h"
#include "support/provider_access.h"
#include "support/message_values.h"

namespace comm::datalayer::test {
namespace {

TEST_F(ProviderTest, StartOnInprocBrokerRegistersNodesAndServesRequests) {
  startBroker();
  Provider& prov = provider();
  EchoNode& axis = node<EchoNode>("axis");
  EchoNode& cfg = node<EchoNode>("cfg");
  ASSERT_EQ(prov.registerNode("motion/axs/a", &axis), DL_OK);
  // The * stands for one segment: motion/axs/q/cfg, read below, reaches this handler although q
  // itself is not registered.
  ASSERT_EQ(prov.registerNode("motion/axs/*/cfg", &cfg), DL_OK);
  ASSERT_EQ(prov.start(), DL_OK);
  EXPECT_TRUE(prov.isConnected());
  // The provider's own statistics under "datalayer" are its first nodes.
  EXPECT_EQ(prov.getThreadName(), "prov_datalayer");

  RawClient& cli = client();
  MessagePtr answer = cli.request(ZmqMessage::READ, "motion/axs/a");
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->getStatusCode(0), DL_OK);
  EXPECT_EQ(stringValue(*answer), "motion/axs/a:axis");

  // The slashes at both ends are dropped on the way, as the handler echoes the address it was
  // given and that is motion/axs/q/cfg.
  answer = cli.request(ZmqMessage::READ, "/motion/axs/q/cfg/");
  ASSERT_TRUE(answer);
  EXPECT_EQ(stringValue(*answer), "motion/axs/q/cfg:cfg");

  // EchoNode hands the written value back, so reading -7 as int16 shows that type and sign survive
  // the way to the handler and back.
  Variant written;
  written.setValue(int16_t{-7});
  answer = cli.request(ZmqMessage::WRITE, "motion/axs/a", &written);
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->getStatusCode(0), DL_OK);
  Variant echoed;
  ASSERT_EQ(messageValue(*answer, echoed, 0), DL_OK);
  EXPECT_EQ(echoed.getInt16(), -7);

  // EchoNode has no create of its own, so NodeBase refuses for it. An address without a handler
  // fails with a different code, which lets a client tell the two apart.
  EXPECT_EQ(cli.status(ZmqMessage::CREATE, "motion/axs/a"), DL_UNSUPPORTED);
  EXPECT_EQ(cli.status(ZmqMessage::READ, "motion/axs/none"), DL_INVALID_ADDRESS);
}

TEST_F(ProviderTest, OwnStatisticsNodesAnswerWithRegisteredPaths) {
  startBroker();
  Provider& prov = provider();
  EchoNode& axis = node<EchoNode>();
  ASSERT_EQ(prov.registerNode("motion/axs/a", &axis), DL_OK);
  ASSERT_EQ(prov.start(), DL_OK);
  Variant identity;
  ASSERT_EQ(prov.getRegisteredType("identityString", identity), DL_OK);
  const std::string id = identity.getString();
  ASSERT_EQ(id.size(), 10u);
  // Ten lower-case hex digits are what five bytes take at two digits each, and five is the size
  // checked for the binary form below.
  EXPECT_EQ(id.find_first_not_of("0123456789abcdef"), std::string::npos);
  Variant bytes;
  ASSERT_EQ(prov.getRegisteredType("identity", bytes), DL_OK);
  ASSERT_EQ(bytes.getType(), VariantType::ARRAY_UINT8);
  ASSERT_EQ(bytes.getCount(), 5u);
  // With its top bit set the first byte is at least 0x80 and so can't be zero. ZeroMQ keeps
  // identities that start with a zero byte for those it generates itself.
  EXPECT_NE(static_cast<const uint8_t*>(bytes.getData())[0] & 0x80, 0);

  RawClient& cli = client();
  // The response-time histograms measure once switched on.
  Variant on;
  on.setValue(true);
  // The switch comes before the reads, since the total at the end of the test has to contain them.
  EXPECT_EQ(cli.status(ZmqMessage::WRITE, "datalayer/statistics/provider/" + id + "/timing/settings", &on), DL_OK);
  MessagePtr answer = cli.request(ZmqMessage::READ, "datalayer/statistics/provider/" + id + "/stats");
  ASSERT_TRUE(answer);
  ASSERT_EQ(answer->getStatusCode(0), DL_OK);
  Variant value;
  ASSERT_EQ(messageValue(*answer, value, 0), DL_OK);
  ASSERT_EQ(value.getType(), VariantType::FLATBUFFERS);
  // stat points into the buffer of value, so it may be used only until value is filled again for
  // the histogram.
  const ProviderStat* stat = GetProviderStat(value.getData());
  ASSERT_NE(stat->identity(), nullptr);
  EXPECT_EQ(stat->identity()->str(), id);
  ASSERT_NE(stat->nodes(), nullptr);
  bool listed = false;
  // Looks for the address anywhere in the list, so other entries and their order do not matter.
  for (const auto* node : *stat->nodes()) listed = listed || node->str() == "motion/axs/a";
  EXPECT_TRUE(listed);
  ASSERT_NE(stat->capabilities(), nullptr);
  EXPECT_EQ(stat->capabilities()->bulkMax(), 1000u);

  // Packet counters and the metadata of the statistics from the built-in database.
  answer = cli.request(ZmqMessage::READ, "datalayer/statistics/provider/" + id + "/packets/backend-in");
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->getStatusCode(0), DL_OK);
  answer = cli.request(ZmqMessage::METADATA, "datalayer/statistics/provider/" + id + "/stats");
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->getStatusCode(0), DL_OK);
  // Every successful read so far is in the response-time histogram of reads.
  answer = cli.request(ZmqMessage::READ, "datalayer/statistics/provider/" + id + "/timing/categories/read");
  ASSERT_TRUE(answer);
  ASSERT_EQ(answer->getStatusCode(0), DL_OK);
  ASSERT_EQ(messageValue(*answer, value, 0), DL_OK);
  // The value views the frame behind its 4-byte type code: an own copy is
  // aligned for the 64-bit counts.
  const Variant aligned(value);
  const auto* histogram = flatbuffers::GetRoot<flatbuffers::Table>(aligned.getData());
  // Fetches the field by its vtable offset, without a generated type. Offsets start at 4 and go up
  // by 2, so 6 is the second field of the table.
  const auto* counts = histogram->GetPointer<const flatbuffers::Vector<uint64_t>*>(6);
  ASSERT_NE(counts, nullptr);
  uint64_t total = 0;
  for (uint64_t n : *counts) total += n;
  // Two reads have succeeded before this one: stats and packets/backend-in. The metadata request
  // is no read, and a lower bound leaves room for further reads in the count.
  EXPECT_GE(total, 2u);
}

// Answers reads with the fixed text "sub" and refuses create, remove, browse, write and metadata.
// The refusals also go through the callback at once, because a request whose callback is not run
// stays open until it times out.
class ReadingSubscriptionNode : public ISubscriptionNode {
 public:
  void onCreate(const std::string&, const Variant*, const ResponseCallback& cb) override { cb(DL_UNSUPPORTED, nullptr); }
  void onRemove(const std::string&, const ResponseCallback& cb) override { cb(DL_UNSUPPORTED, nullptr); }
  void onBrowse(const std::string&, const ResponseCallback& cb) override { cb(DL_UNSUPPORTED, nullptr); }
  void onRead(const std::string&, const Variant*, const ResponseCallback& cb) override {
    Variant value;
    value.setValue(std::string("sub"));
    cb(DL_OK, &value);
  }
  void onWrite(const std::string&, const Variant*, const ResponseCallback& cb) override { cb(DL_UNSUPPORTED, nullptr); }
  void onMetadata(const std::string&, const ResponseCallback& cb) override { cb(DL_UNSUPPORTED, nullptr); }
  // Subscription calls give their result as the return value, unlike the requests above, which
  // answer through the callback.
  DlResult onSubscription(ISubscription*, const std::string&) override { return DL_PROVIDER_SUB_HANDLING; }
  DlResult onUnsubscription(ISubscription*, const std::string&) override { return DL_OK; }
};

// One registration gives the object both roles: its onRead serves the address like that of a plain
// node, and withdrawing the subscription node ends the reads as well.
TEST_F(ProviderTest, SubscriptionNodeIsAlsoNodeHandlerAndRefusalIsReported) {
  startBroker();
  Provider& prov = provider();
  ReadingSubscriptionNode& sub = node<ReadingSubscriptionNode>();
  ReadingSubscriptionNode& other = node<ReadingSubscriptionNode>();
  EXPECT_EQ(prov.registerSubscriptionNode("/sub/x/", &sub), DL_INVALID_ADDRESS);  // taken as passed
  ASSERT_EQ(prov.registerSubscriptionNode("sub/x", &sub), DL_OK);
  // An address has one handler. While sub holds sub/x a different object is refused, and with the
  // same code as a malformed address.
  EXPECT_EQ(prov.registerSubscriptionNode("sub/x", &other), DL_INVALID_ADDRESS);
  EXPECT_EQ(prov.registerSubscriptionNode("sub/y", nullptr), DL_INVALID_HANDLE);
  ASSERT_EQ(prov.start(), DL_OK);
  RawClient& cli = client();
  MessagePtr answer = cli.request(ZmqMessage::READ, "sub/x");
  ASSERT_TRUE(answer);
  EXPECT_EQ(stringValue(*answer), "sub");
  EXPECT_EQ(prov.unregisterSubscriptionNode("sub/x"), DL_OK);
  // Polled, because the DL_OK of the withdrawal does not say that the broker has already dropped
  // the address.
  EXPECT_TRUE(cli.eventuallyReads("sub/x", DL_INVALID_ADDRESS));
}

// A null C address is refused before it becomes a string (which would end
// the process); nothing is registered or sent.
TEST_F(ProviderTest, NullCAddressIsRefusedAndRegistersNothing) {
  startBroker();
  Provider& prov = provider();
  EchoNode& echo = node<EchoNode>("echo");
  // A typed variable, so that overload resolution picks the const char* form, which a bare nullptr
  // would not settle clearly.
  const char* none = nullptr;
  EXPECT_EQ(prov.registerNode(none, &echo), DL_INVALID_ADDRESS);
  EXPECT_EQ(prov.unregisterNode(none), DL_INVALID_ADDRESS);
  // The same overload accepts a real C string, so the refusals above come from the null and not
  // from the form of the call.
  ASSERT_EQ(prov.registerNode(static_cast<const char*>("c/string"), &echo), DL_OK);
  Variant paths;
  ASSERT_EQ(prov.getRegisteredNodePaths(paths), DL_OK);
  ASSERT_EQ(paths.getType(), VariantType::ARRAY_STRING);
  std::vector<std::string> listed;
  // Copied into std::string, so that std::count compares the texts and not the table's char
  // pointers.
  for (size_t i = 0; i < paths.getCount(); ++i) listed.emplace_back(paths.getStringTable()[i]);
  EXPECT_EQ(std::count(listed.begin(), listed.end(), "c/string"), 1);
  // An empty entry would mean that a null address had been turned into an empty one and
  // registered.
  EXPECT_EQ(std::count(listed.begin(), listed.end(), ""), 0);
}

// Neither a broker nor start() is needed, because the provider answers this type from its own
// data.
TEST_F(ProviderTest, CapabilitiesOfProvider) {
  Provider& prov = provider();
  Variant caps;
  ASSERT_EQ(prov.getRegisteredType("capabilities", caps), DL_OK);
  ASSERT_EQ(caps.getType(), VariantType::FLATBUFFERS);
  const Capabilities* c = GetCapabilities(caps.getData());
  EXPECT_EQ(c->bulkMax(), 1000u);
  EXPECT_FALSE(c->multiRegister());
  EXPECT_EQ(c->maximumMessageSize(), 0u);
}

TEST_F(ProviderTest, SecondProviderUsesNextInprocNumber) {
  Provider& a = provider();
  Provider& b = provider();
  const std::string first = ProviderTestAccess::inprocAddress(a);
  const std::string second = ProviderTestAccess::inprocAddress(b);
  const std::string prefix = "inproc://prov-";
  // Searching from position 0 makes rfind a test for the start of the string. It has to hold
  // before the substr() calls below cut the prefix off by its length.
  ASSERT_EQ(first.rfind(prefix, 0), 0u);
  EXPECT_EQ(std::stoul(second.substr(prefix.size())), std::stoul(first.substr(prefix.size())) + 1);
}

TEST_F(ProviderTest, StartWithoutReachableBrokerReportsNotConnected) {
  // Set before the provider is made, since the options are handed over at construction.
  m_options.ackWaitMs = 300;
  // Nothing is bound at this path. ZeroMQ accepts the connect all the same and retries in the
  // background, so a missing broker shows only in the missing answer.
  Provider& prov = provider("ipc://" + m_baseDir + "/nobody");
  // The code tells that no broker answered, not that starting failed: the thread stays, which is
  // why the test ends with a stop().
  EXPECT_EQ(prov.start(), DL_CLIENT_NOT_CONNECTED);
  EXPECT_FALSE(prov.isConnected());
  EXPECT_EQ(prov.start(), DL_OK);  // the thread runs and keeps trying
  EXPECT_EQ(prov.stop(), DL_OK);
}

// With no thread to end, stop() reports DL_OK and no error, so a caller need not remember whether
// it has started the provider.
TEST_F(ProviderTest, StopOfNeverStartedProviderReturnsAtOnce) {
  Provider& prov = provider();
  EXPECT_EQ(prov.stop(), DL_OK);
}

TEST_F(ProviderTest, ProviderOverIpcBackend) {
  startBroker();
  // The endpoint is asked from the running broker, so startBroker() has to come first. An empty
  // answer would leave the provider nothing to connect to.
  const std::string endpoint = m_broker->getBindNode(BindNode::IPC_BACKEND);
  ASSERT_FALSE(endpoint.empty());
  Provider& prov = provider(endpoint);
  EchoNode& echo = node<EchoNode>("ipc");
  ASSERT_EQ(prov.registerNode("ipc/node", &echo), DL_OK);
  ASSERT_EQ(prov.start(), DL_OK);
  EXPECT_TRUE(prov.isConnected());
  RawClient& cli = client();
  MessagePtr answer = cli.request(ZmqMessage::READ, "ipc/node");
  ASSERT_TRUE(answer);
  EXPECT_EQ(stringValue(*answer), "ipc/node:ipc");
}

TEST_F(ProviderTest, RefusedAddressIsKeptAndRetriedUntilAccepted) {
  startBroker();
  Provider& first = provider();
  Provider& second = provider();
  EchoNode& a = node<EchoNode>("first");
  EchoNode& b = node<EchoNode>("second");
  ASSERT_EQ(first.registerNode("shared/x", &a), DL_OK);
  ASSERT_EQ(first.start(), DL_OK);
  ASSERT_EQ(second.registerNode("shared/x", &b), DL_OK);  // the broker refuses later
  ASSERT_EQ(second.start(), DL_OK);
  Variant rejected;
  // Registration and start have both returned DL_OK, so the refusal shows only in the list of
  // rejected paths, which fills once the broker's answer is in.
  ASSERT_TRUE(eventually([&] {
    second.getRejectedNodePaths(rejected);
    return rejected.getCount() == 1 && std::string(rejected.getStringTable()[0]) == "shared/x";
  }));
  RawClient& cli = client();
  MessagePtr answer = cli.request(ZmqMessage::READ, "shared/x");
  ASSERT_TRUE(answer);
  EXPECT_EQ(stringValue(*answer), "shared/x:first");

  // Stopping the first provider frees the address at the broker. The second one then gets it by
  // its own retry, with no new call to registerNode, and the entry leaves its rejected list.
  ASSERT_EQ(first.stop(), DL_OK);
  ASSERT_TRUE(eventually([&] {
    second.getRejectedNodePaths(rejected);
    return rejected.getCount() == 0;
  }));
  // eventuallyReads checks just the status, so one more request follows to see from the tag which
  // provider has answered.
  ASSERT_TRUE(cli.eventuallyReads("shared/x", DL_OK));
  answer = cli.request(ZmqMessage::READ, "shared/x");
  ASSERT_TRUE(answer);
  EXPECT_EQ(stringValue(*answer), "shared/x:second");
}

// Withdrawing a refused node locally leaves its refusal listed; it is not
// offered again, so the broker never routes the address to this provider.
TEST_F(ProviderTest, RefusedAddressUnregisteredLocallyStaysListedAndIsNotOfferedAgain) {
  startBroker();
  Provider& first = provider();
  Provider& second = provider();
  EchoNode& a = node<EchoNode>("first");
  EchoNode& b = node<EchoNode>("second");
  ASSERT_EQ(first.registerNode("shared/y", &a), DL_OK);
  ASSERT_EQ(first.start(), DL_OK);
  ASSERT_EQ(second.registerNode("shared/y", &b), DL_OK);
  ASSERT_EQ(second.start(), DL_OK);
  Variant rejected;
  ASSERT_TRUE(eventually([&] {
    second.getRejectedNodePaths(rejected);
    return rejected.getCount() == 1;
  }));
  // The withdrawal must come before first stops. The other way round, a retry of second could win
  // the freed address in between.
  ASSERT_EQ(second.unregisterNode("shared/y"), DL_OK);
  ASSERT_EQ(first.stop(), DL_OK);
  RawClient& cli = client();
  ASSERT_TRUE(cli.eventuallyReads("shared/y", DL_INVALID_ADDRESS));
  // Several retry periods later: still refused, still not served.
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  // One request after the pause and not a poll, which would end at its first match and say nothing
  // about the time after it.
  EXPECT_EQ(cli.status(ZmqMessage::READ, "shared/y"), DL_INVALID_ADDRESS);
  ASSERT_EQ(second.getRejectedNodePaths(rejected), DL_OK);
  ASSERT_EQ(rejected.getCount(), 1u);
  EXPECT_STREQ(rejected.getStringTable()[0], "shared/y");
}

TEST_F(ProviderTest, EachRegistrationRequestWritesOneTraceOfItsOwn) {
  Provider& prov = provider();
  EchoNode& a = node<EchoNode>("a");
  // The enabling state outlives this test, so it is saved here and put back at the end. Otherwise
  // later tests would run with tracing switched on.
  const common::log::trace::EnablingState before = ::common::trace::TraceTestAccess::enablingState(trace::PROVIDERTRACE);
  common::log::testing::FakeRegistration service;
  trace::datalayerTRACEENTITY.attach(&service);
  service.report("comm.datalayer.provider", common::log::trace::EnablingState(true, true, true));
  // Number of logged calls already looked at. With seen at 3 and 4 calls logged, traced() returns
  // the text at index 3 and moves seen to 4.
  size_t seen = 0;
  // The traces written since the last call.
  const auto traced = [&] {
    std::vector<std::string> texts;
    const auto calls = service.logger("comm.datalayer.provider")->loggedCalls();
    for (size_t i = seen; i < calls.size(); ++i) texts.push_back(calls[i].text);
    seen = calls.size();
    return texts;
  };
  struct Step {
    std::function<DlResult()> call;
    const char* trace;
  };
  // The order matters, as a withdrawal needs the registration before it. Plain and real-time nodes
  // share their trace texts. The provider is not started here, so the trace belongs to the call
  // itself and not to an answer from a broker.
  const Step steps[] = {
      {[&] { return prov.registerNode("traced/a", &a); }, "Provider::registerToBroker"},
      {[&] { return prov.unregisterNode("traced/a"); }, "Provider::unregisterToBroker"},
      {[&] { return prov.registerNodeRT("traced/rt"); }, "Provider::registerToBroker"},
      {[&] { return prov.unregisterNodeRT("traced/rt"); }, "Provider::unregisterToBroker"},
  };
  for (const Step& step : steps) {
    // Discards what was written before this step, so that the comparison below sees the traces of
    // this call alone.
    traced();
    ASSERT_EQ(step.call(), DL_OK);
    // Comparing whole vectors catches a missing trace and a second one as well as a wrong text.
    EXPECT_EQ(traced(), std::vector<std::string>{step.trace});
  }
  // service is a local object, so it has to be detached before it goes out of scope.
  trace::datalayerTRACEENTITY.detach(&service);
  ::common::trace::TraceTestAccess::enablingState(trace::PROVIDERTRACE) = before;
}

TEST_F(ProviderTest, SlowHandlerAnsweredLaterFromAnotherThread) {
  startBroker();
  Provider& prov = provider();
  LaterNode& slow = node<LaterNode>();
  ASSERT_EQ(prov.registerNode("slow/x", &slow), DL_OK);
  ASSERT_EQ(prov.start(), DL_OK);
  RawClient& cli = client();
  // The request below blocks the test's thread until the answer is there, so a second thread has
  // to give it. It first waits until the handler has stored the callback, as take(0) would throw
  // on an empty list.
  std::thread answerer([&] {
    ASSERT_TRUE(eventually([&] { return slow.count() == 1; }));
    // Long enough for a few keep-alive passes.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    Variant value;
    value.setValue(std::string("late"));
    // take() returns a copy, so the callback runs outside the node's lock, and on this thread
    // instead of the provider's.
    slow.take(0)(DL_OK, &value);
  });
  int keepAlives = 0;
  MessagePtr answer = cli.request(ZmqMessage::READ, "slow/x", nullptr, &keepAlives);
  // Joined before the first ASSERT, because leaving the test with a joinable std::thread would end
  // the process.
  answerer.join();
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->getStatusCode(0), DL_OK);
  EXPECT_EQ(stringValue(*answer), "late");
  // How many keep-alives fit into the delay depends on scheduling, so the test asks for a minimum
  // and not a number.
  EXPECT_GE(keepAlives, 1);
}

TEST_F(ProviderTest, HandlerThatNeverAnswersTimesOut) {
  startBroker();
  Provider& prov = provider();
  LaterNode& silent = node<LaterNode>();
  ASSERT_EQ(prov.registerNode("silent/x", &silent), DL_OK);
  // The limit is set for the handler object, not for an address, and in milliseconds: short enough
  // for the test, long enough for a keep-alive to go out first.
  ASSERT_EQ(prov.setTimeoutNode(&silent, 200), DL_OK);
  ASSERT_EQ(prov.start(), DL_OK);
  RawClient& cli = client();
  int keepAlives = 0;
  MessagePtr answer = cli.request(ZmqMessage::READ, "silent/x", nullptr, &keepAlives);
  ASSERT_TRUE(answer);
  // The provider answers in the handler's place when the time is up, while the callback still lies
  // unused in silent.
  EXPECT_EQ(answer->getStatusCode(0), DL_TIMEOUT);
  EXPECT_GE(keepAlives, 1);
}

TEST_F(ProviderTest, RestartWhileClientsConnectedServesAgain) {
  startBroker();
  Provider& prov = provider();
  EchoNode& echo = node<EchoNode>("r");
  ASSERT_EQ(prov.registerNode("restart/x", &echo), DL_OK);
  ASSERT_EQ(prov.start(), DL_OK);
  RawClient& cli = client();
  ASSERT_TRUE(cli.eventuallyReads("restart/x", DL_OK));
  ASSERT_EQ(prov.stop(), DL_OK);
  EXPECT_FALSE(prov.isConnected());
  // Asked once and without polling: when stop() returns, the broker must already have dropped the
  // address.
  EXPECT_EQ(cli.status(ZmqMessage::READ, "restart/x"), DL_INVALID_ADDRESS);
  ASSERT_EQ(prov.start(), DL_OK);
  // There is no second registerNode, so the provider has kept its registrations over the stop and
  // offered them again.
  ASSERT_TRUE(cli.eventuallyReads("restart/x", DL_OK));
  // One read before the stop and one after it reached the same handler. Polling may have added
  // more.
  EXPECT_EQ(echo.reads.load() >= 2, true);
}

TEST_F(ProviderTest, NodeBaseRefusesAndProviderNodeBaseUnregistersOnDestruction) {
  startBroker();
  Provider& prov = provider();
  ASSERT_EQ(prov.start(), DL_OK);
  // The constructor registers the object by itself, here with a provider that is already running,
  // so no separate registerNode is needed.
  auto bound = std::make_unique<ProviderNodeBase>(&prov, "base/node");
  RawClient& cli = client();
  ASSERT_TRUE(cli.eventuallyReads("base/node", DL_UNSUPPORTED));
  MessagePtr answer = cli.request(ZmqMessage::READ, "base/node");
  ASSERT_TRUE(answer);
  // A refusal carries a status and no value, so the data frame is absent.
  EXPECT_EQ(answer->getData(0), nullptr);
  // The destructor withdraws the address through the provider it was given, so the object has to
  // go while that provider still exists.
  bound.reset();
  ASSERT_TRUE(cli.eventuallyReads("base/node", DL_INVALID_ADDRESS));
  ProviderHolder::NodeList nodes = prov.getNodes();
  // The broker's answer above shows the address gone there; this shows it gone from the provider's
  // own list as well.
  for (const auto& entry : nodes) EXPECT_NE(entry.first, "base/node");
  // Without a provider there is nothing to register with, or to leave.
  { ProviderNodeBase unbound(nullptr, "base/none"); }
}

// Deletes its provider from inside a handler, on the provider thread.
class SuicideNode : public NodeBase {
 public:
  // Deletes the provider if no read has taken it, for example when the test ends early. After a
  // read the pointer is null and the delete does nothing.
  ~SuicideNode() override { delete provider.exchange(nullptr); }
  void onRead(const std::string&, const Variant*, const ResponseCallback& callback) override {
    reads.fetch_add(1);
    // The exchange hands the pointer to exactly one caller. A second read that got this far would
    // find null and answer DL_OK, which the test would notice because it expects
    // DL_INVALID_ADDRESS.
    Provider* own = provider.exchange(nullptr);
    if (own == nullptr) {
      callback(DL_OK, nullptr);
      return;
    }
    // A thread can't wait for its own end, so stop() has to return here without doing so. The code
    // is kept for the test, which checks it on its own thread.
    stopResult = static_cast<uint32_t>(own->stop());
    Variant value;
    value.setValue(std::string("bye"));
    callback(DL_OK, &value);
    // Comes last, after the answer has been given, and own is not touched again.
    delete own;
  }
  std::atomic<Provider*> provider{nullptr};
  std::atomic<int> reads{0};
  std::atomic<uint32_t> stopResult{0};
};

TEST_F(ProviderTest, DeletingProviderFromItsOwnThreadDoesNotDeadlockNorCallHandlersAfterwards) {
  startBroker();
  auto suicide = std::make_unique<SuicideNode>();
  // Shared between test and callback, because the provider's thread may run the callback even
  // after the test body has ended.
  auto destroyed = std::make_shared<std::atomic<bool>>(false);
  // release() gives up the unique_ptr, as the node deletes the provider itself and a second owner
  // would delete it twice.
  suicide->provider = ProviderTestAccess::make(
      m_context, m_config.backendInproc, [destroyed](Provider*) { destroyed->store(true); }, nullptr, m_options)
                          .release();
  ASSERT_EQ(suicide->provider.load()->registerNode("self/x", suicide.get()), DL_OK);
  ASSERT_EQ(suicide->provider.load()->start(), DL_OK);
  RawClient& cli = client();
  // The second read is queued at the provider while the first deletes it:
  // the winding-down thread must answer it without the handler.
  ZmqMessage first(ZmqMessage::READ, "self/x", 1, Variant());
  ZmqMessage second(ZmqMessage::READ, "self/x", 2, Variant());
  cli.send(first);
  cli.send(second);
  MessagePtr answers[2];
  // The answers may come in either order and are sorted by request number: number 1 goes to index
  // 0, number 2 to index 1.
  for (int n = 0; n < 2; ++n) {
    MessagePtr answer = cli.receive();
    ASSERT_TRUE(answer);
    const uint32_t id = answer->getRequestID(0);
    // Guards the index below, since a request number of 0 would make id - 1 wrap around.
    ASSERT_TRUE(id == 1 || id == 2);
    answers[id - 1] = std::move(answer);
  }
  // Two answers with the same number would fill one slot and leave the other empty.
  ASSERT_TRUE(answers[0] && answers[1]);
  EXPECT_EQ(stringValue(*answers[0]), "bye");
  EXPECT_EQ(answers[1]->getStatusCode(0), DL_INVALID_ADDRESS);
  // stop() was called on the provider's own thread and reports that it could not wait for it.
  EXPECT_EQ(DlResult(suicide->stopResult.load()), DL_WOULD_BLOCK);
  ASSERT_TRUE(eventually([&] { return destroyed->load(); }));
  // The count shows that the second read was answered without entering the handler.
  EXPECT_EQ(suicide->reads.load(), 1);
  // Once the delete has returned, the handler may go at once.
  suicide.reset();
  // The thread withdraws the address at the broker on its way out.
  EXPECT_TRUE(cli.eventuallyReads("self/x", DL_INVALID_ADDRESS));
}

// The statistics node is made and removed by the provider's implementation,
// which a delete on the provider's own thread leaves running after the
// provider itself is gone: the node reports on, and withdraws itself
// through, the implementation, never the deleted provider.
TEST_F(ProviderTest, StatisticsNodeOutlivesProviderDeletedOnItsOwnThread) {
  startBroker();
  auto suicide = std::make_unique<SuicideNode>();
  auto destroyed = std::make_shared<std::atomic<bool>>(false);
  suicide->provider = ProviderTestAccess::make(
      m_context, m_config.backendInproc, [destroyed](Provider*) { destroyed->store(true); }, nullptr, m_options)
                          .release();
  // Valid only until the read of self/stats is handled, so it serves for the set-up and is not
  // used after that.
  Provider* prov = suicide->provider.load();
  ASSERT_EQ(prov->registerNode("self/stats", suicide.get()), DL_OK);
  ASSERT_EQ(prov->start(), DL_OK);
  Variant identity;
  ASSERT_EQ(prov->getRegisteredType("identityString", identity), DL_OK);
  // The path is built now, as the provider can't be asked for its identity once it is deleted.
  const std::string stats = "datalayer/statistics/provider/" + std::string(identity.getString()) + "/stats";
  RawClient& cli = client();
  // Shows that the node was served at first; without this, the failing read at the end would prove
  // nothing.
  ASSERT_TRUE(cli.eventuallyReads(stats, DL_OK));
  ZmqMessage read(ZmqMessage::READ, "self/stats", 1, Variant());
  cli.send(read);
  MessagePtr answer = cli.receive();
  ASSERT_TRUE(answer);
  EXPECT_EQ(stringValue(*answer), "bye");
  ASSERT_TRUE(eventually([&] { return destroyed->load(); }));
  // The provider is freed; its implementation still withdraws the node.
  EXPECT_TRUE(cli.eventuallyReads(stats, DL_INVALID_ADDRESS));
  EXPECT_TRUE(cli.eventuallyReads("self/stats", DL_INVALID_ADDRESS));
}

TEST_F(ProviderTest, DestructionCallsOnDestroyedOnceAfterThreadEnded) {
  startBroker();
  // A plain int is enough: the provider is deleted on the test's thread, and its destructor
  // returns only after the callback has run.
  int calls = 0;
  {
    std::unique_ptr<Provider> prov =
        ProviderTestAccess::make(m_context, m_config.backendInproc, [&calls](Provider*) { ++calls; }, nullptr, m_options);
    ASSERT_EQ(prov->start(), DL_OK);
  }
  // Read directly and not polled, so a callback that came late would fail here, as would a second
  // one.
  EXPECT_EQ(calls, 1);
}

TEST_F(ProviderTest, RealTimeNodeIsAnnouncedAndListedApart) {
  startBroker();
  Provider& prov = provider();
  ASSERT_EQ(prov.marker, 0xCAFEBABEu);
  // No handler is passed: a real-time node is announced by its address alone.
  ASSERT_EQ(prov.registerNodeRT("rt/mem/x"), DL_OK);
  ASSERT_EQ(prov.start(), DL_OK);
  Variant paths;
  ASSERT_EQ(prov.getRegisteredNodePaths(paths), DL_OK);
  // The list of registered paths is the one of nodes with a handler, so the real-time address must
  // not turn up in it.
  for (size_t i = 0; i < paths.getCount(); ++i) EXPECT_STRNE(paths.getStringTable()[i], "rt/mem/x");
  Variant rejected;
  prov.getRejectedNodePaths(rejected);
  EXPECT_EQ(rejected.getCount(), 0u);
}

// A handler waits for a lock its application holds while that application
// registers more nodes or withdraws a type: neither waits for the handler's
// pass, or the two would wait for each other for ever.
TEST_F(ProviderTest, RegistrationsAndTypeWithdrawalsDoNotWaitForAHandlerThatIsBlocked) {
  class BlockedNode : public NodeBase {
   public:
    explicit BlockedNode(std::shared_ptr<std::mutex> application) : m_application(std::move(application)) {}
    void onRead(const std::string&, const Variant*, const ResponseCallback& callback) override {
      // A promise can be set once and a second read would throw, so each case below has a
      // BlockedNode of its own. It is set before the lock is tried, which tells the test that the
      // handler is about to wait.
      entered.set_value();
      std::lock_guard<std::mutex> lock(*m_application);
      callback(DL_OK, nullptr);
    }
    std::promise<void> entered;

   private:
    // Shared with the test: the handlers may outlive its body.
    std::shared_ptr<std::mutex> m_application;
  };
  startBroker();
  Provider& prov = provider();
  auto application = std::make_shared<std::mutex>();
  BlockedNode& first = node<BlockedNode>(application);
  BlockedNode& second = node<BlockedNode>(application);
  EchoNode& later = node<EchoNode>("later");
  Variant type;
  type.setValue(std::string("schema"));
  ASSERT_EQ(prov.registerNode("app/first", &first), DL_OK);
  ASSERT_EQ(prov.registerNode("app/second", &second), DL_OK);
  ASSERT_EQ(prov.registerType("types/app/t", type), DL_OK);
  ASSERT_EQ(prov.start(), DL_OK);
  RawClient& cli = client();
  // Makes sure the type is served before it is withdrawn, so that the failing read at the end
  // means something.
  ASSERT_TRUE(cli.eventuallyReads("types/app/t", DL_OK));

  const struct {
    const char* name;
    BlockedNode& blocked;
    const char* address;
    std::function<DlResult()> operation;
  } cases[] = {
      {"register", first, "app/first", [&] { return prov.registerNode("app/later", &later); }},
      {"withdraw type", second, "app/second", [&] { return prov.unregisterType("types/app/t"); }},
  };
  for (const auto& c : cases) {
    // Taken before the read is sent, so that the handler is sure to find the mutex held.
    std::unique_lock<std::mutex> held(*application);
    DlResult read = DL_FAILED;
    // The read gets its answer only after the unlock, so it has to wait on a thread of its own.
    std::thread reader([&] { read = cli.status(ZmqMessage::READ, c.address); });
    ASSERT_EQ(c.blocked.entered.get_future().wait_for(std::chrono::milliseconds(kWaitMs)), std::future_status::ready)
        << c.name;
    // launch::async forces a separate thread. A deferred call would not start before get(), and
    // wait_for would not report it as ready.
    auto done = std::async(std::launch::async, c.operation);
    const bool returned = done.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
    // The outcome is noted first and the mutex freed before it is checked. An operation that did
    // wait for the handler can then finish, and the case fails instead of hanging in get().
    held.unlock();
    EXPECT_TRUE(returned) << c.name;
    EXPECT_EQ(done.get(), DL_OK) << c.name;
    reader.join();
    EXPECT_EQ(read, DL_OK) << c.name;
  }
  // Both operations were accepted while a handler was blocked; the two polls show that they also
  // took effect at the broker.
  EXPECT_TRUE(cli.eventuallyReads("app/later", DL_OK));
  EXPECT_TRUE(cli.eventuallyReads("types/app/t", DL_INVALID_ADDRESS));
}

}  // namespace
}  // namespace comm::datalayer::test
