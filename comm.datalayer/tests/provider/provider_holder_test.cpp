/*
 * Drives a ProviderHolder directly, with no broker: the test thread plays the provider thread and
 * the fixture's send function collects what would go out. A test usually registers a handler,
 * feeds a request through dispatch() and checks takeSent(), which also empties the list for the
 * next step. Handlers that answer late are covered by pass(), which moves a fake clock and runs
 * the time-out check under the holder's lock. The first group of tests covers registration of
 * nodes, types, scopes and databases; the second covers answers, tracing, time-outs, metadata and
 * tokens.
 */
#include "support/provider_holder_access.h"
#include "provider_holder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <thread>

#include "provider_sysnodes.h"
#include "metadata_generated.h"
#include "provider_test_util.h"
#include "scopes_generated.h"
#include "support/traced_unit.h"
#include "token_generated.h"
#include "testing/temp_folder.h"
#include "support/message_values.h"

namespace comm::datalayer::test {
namespace {

// The provider side the registry talks to: registrations go back into the
// registry, everything else is refused.
class RegistryProvider : public IProvider {
 public:
  // Set by makeHolder once the holder exists. The two refer to each other, and the holder needs
  // this object's address for its own construction, so this side has to be filled in afterwards.
  ProviderHolder* holder = nullptr;
  DlResult registerType(const std::string&, const std::string&) override { return DL_UNSUPPORTED; }
  DlResult registerType(const std::string&, const Variant&) override { return DL_UNSUPPORTED; }
  DlResult getRegisteredType(const std::string&, Variant&) override { return DL_UNSUPPORTED; }
  DlResult unregisterType(const std::string&) override { return DL_UNSUPPORTED; }
  DlResult registerNode(const std::string& address, IProviderNode* node) override {
    return holder->registerNode(address, node);
  }
  DlResult registerNode(const char* address, IProviderNode* node) override {
    return holder->registerNode(address, node);
  }
  DlResult unregisterNode(const std::string& address) override { return holder->unregisterNode(address); }
  DlResult unregisterNode(const char* address) override { return holder->unregisterNode(address); }
  DlResult setTimeoutNode(IProviderNode*, uint32_t) override { return DL_UNSUPPORTED; }
  DlResult start() override { return DL_UNSUPPORTED; }
  DlResult stop() override { return DL_UNSUPPORTED; }
  bool isConnected() const override { return false; }
  const Variant* getToken() override { return nullptr; }
  DlResult registerSubscriptionNode(const std::string&, ISubscriptionNode*) override { return DL_UNSUPPORTED; }
  DlResult unregisterSubscriptionNode(const std::string&) override { return DL_UNSUPPORTED; }
  DlResult getRegisteredNodePaths(Variant&) override { return DL_UNSUPPORTED; }
  DlResult publishEvent(const Variant&, const Variant&) override { return DL_UNSUPPORTED; }
  DlResult registerNodeRT(const std::string&) override { return DL_UNSUPPORTED; }
  DlResult unregisterNodeRT(const std::string&) override { return DL_UNSUPPORTED; }
  DlResult getRejectedNodePaths(Variant&) override { return DL_UNSUPPORTED; }
};

// Accepts subscriptions and refuses each data call at once through its callback, so none of those
// calls could leave a request pending.
class SubscriptionNodeStub : public ISubscriptionNode {
 public:
  void onCreate(const std::string&, const Variant*, const ResponseCallback& cb) override { cb(DL_UNSUPPORTED, nullptr); }
  void onRemove(const std::string&, const ResponseCallback& cb) override { cb(DL_UNSUPPORTED, nullptr); }
  void onBrowse(const std::string&, const ResponseCallback& cb) override { cb(DL_UNSUPPORTED, nullptr); }
  void onRead(const std::string&, const Variant*, const ResponseCallback& cb) override { cb(DL_UNSUPPORTED, nullptr); }
  void onWrite(const std::string&, const Variant*, const ResponseCallback& cb) override { cb(DL_UNSUPPORTED, nullptr); }
  void onMetadata(const std::string&, const ResponseCallback& cb) override { cb(DL_UNSUPPORTED, nullptr); }
  DlResult onSubscription(ISubscription*, const std::string&) override { return DL_OK; }
  DlResult onUnsubscription(ISubscription*, const std::string&) override { return DL_OK; }
};

class ProviderHolderTest : public ::testing::Test {
 protected:
  void SetUp() override { makeHolder({}); }
  void TearDown() override {
    // The handlers are locals of the test body and are already destroyed here, though still
    // registered. Members are destroyed in reverse order, so m_sent and its lock go before the
    // holder whose send function uses them. Pending requests are therefore dropped now, without
    // answers, while everything still exists.
    if (m_holder) {
      m_holder->setTimeoutHandler(nullptr);
      m_holder->messageMapClear();
    }
  }

  // Replaces the holder, for tests that need a fresh one per case or a subscription manager of
  // their own. The new holder is built before the assignment destroys the old one, so the old one
  // is detached from the shared m_handler first.
  void makeHolder(ProviderHolderOptions options, const ProviderHolderTestAccess::Subscriptions& subscriptions = {}) {
    if (m_holder) {
      m_holder->setTimeoutHandler(nullptr);
    }
    m_holder = ProviderHolderTestAccess::make(
        [this](ZmqMessage& message) {
          // An answer may be sent from whichever thread calls the callback, so the list needs its
          // own lock. A new message object is stored because the one passed in belongs to the
          // holder.
          std::lock_guard<std::mutex> lock(m_sentLock);
          m_sent.emplace_back(new ZmqMessage(message, false));
        },
        &m_provider, std::move(options), subscriptions);
    m_provider.holder = m_holder.get();
    // This thread plays the provider thread.
    m_holder->setTimeoutHandler(&m_handler);
  }

  // One pass of the keep-alive check, as the provider loop would run it.
  void pass(uint32_t ms = 1500) {
    m_clock.advance(ms);
    m_holder->lock();
    m_handler.handleTimeouts();
    m_holder->unlock();
  }

  std::vector<std::unique_ptr<ZmqMessage>> takeSent() {
    std::lock_guard<std::mutex> lock(m_sentLock);
    // The returned vector is built from m_sent before the lock is released, and the move leaves
    // m_sent empty. Each call thus yields only what was sent since the previous one.
    return std::move(m_sent);
  }

  // Plays the provider thread's pass for one message: each entry goes to its handler in turn under
  // a single lock.
  void dispatch(std::unique_ptr<ZmqMessage> message) {
    // Count and kinds are read up front because the holder owns the message after release(). A
    // handler that answers at once can complete the message, which is then sent and freed, so even
    // the loop's end may no longer be asked of it.
    const uint64_t entries = message->getDataCount();
    std::vector<uint32_t> kinds;
    for (uint64_t i = 0; i < entries; ++i) kinds.push_back(message->getMessageType(i).type);
    ZmqMessage* owned = message.release();
    m_holder->lock();
    for (uint64_t i = 0; i < entries; ++i) m_holder->invokeNode(owned, kinds[i], i);
    m_holder->unlock();
  }

  FakeClock m_clock;
  TimeoutHandler m_handler;
  RegistryProvider m_provider;
  std::unique_ptr<ProviderHolder> m_holder;
  std::mutex m_sentLock;
  // Guarded by m_sentLock; filled by the send function and emptied by takeSent().
  std::vector<std::unique_ptr<ZmqMessage>> m_sent;
};

// ---- registry ------------------------------------------------------------

TEST_F(ProviderHolderTest, RegisterNodeNormalisesAndRefusesTakenAddress) {
  EchoNode a, b;
  // Outer slashes are dropped, so "/a/b/" is stored as "a/b". That is why the later registration
  // of "a/b" for another handler is refused, and the first handler keeps the address.
  EXPECT_EQ(m_holder->registerNode("/a/b/", &a), DL_OK);
  EXPECT_EQ(m_holder->registerNode("a/c", &a), DL_OK);  // one handler, two addresses
  EXPECT_EQ(m_holder->registerNode("a/b", &b), DL_INVALID_ADDRESS);
  EXPECT_EQ(m_holder->registerNode("a/x", nullptr), DL_INVALID_HANDLE);
  EXPECT_EQ(m_holder->findProvider("a/b", ZmqMessage::READ), &a);
  EXPECT_EQ(m_holder->unregisterNode("a/b"), DL_OK);
  EXPECT_EQ(m_holder->findProvider("a/b", ZmqMessage::READ), nullptr);
}

TEST_F(ProviderHolderTest, UnregisterOfAddressServedByPatternRemovesNothing) {
  EchoNode a;
  ASSERT_EQ(m_holder->registerNode("a/*", &a), DL_OK);
  EXPECT_EQ(m_holder->unregisterNode("a/x"), DL_OK);
  EXPECT_EQ(m_holder->findProvider("a/x", ZmqMessage::READ), &a);
}

// The subscription tree keeps addresses as passed: "/s/x/" is no pattern it
// takes. A handler whose address the tree refuses is never asked for a
// subscription: its registration is refused, not reported as done.
TEST_F(ProviderHolderTest, SubscriptionNodeKeepsTheAddressAsPassedAndReportsARefusal) {
  SubscriptionNodeStub a, b;
  EXPECT_EQ(m_holder->registerSubscriptionNode("/s/x/", &a), DL_INVALID_ADDRESS);
  EXPECT_EQ(m_holder->findSubscriptionNode("s/x"), nullptr);
  EXPECT_EQ(m_holder->registerSubscriptionNode("s/x", &a), DL_OK);
  EXPECT_EQ(m_holder->findSubscriptionNode("s/x"), &a);
  // Lookup does not normalise either: with "s/x" registered, "/s/x" finds nothing.
  EXPECT_EQ(m_holder->findSubscriptionNode("/s/x"), nullptr);

  EXPECT_EQ(m_holder->registerSubscriptionNode("s/x", &b), DL_INVALID_ADDRESS);
  EXPECT_EQ(m_holder->findSubscriptionNode("s/x"), &a);
  // A "**" in the middle of a pattern is refused, and the next line checks that the refusal left
  // nothing behind in the tree.
  EXPECT_EQ(m_holder->registerSubscriptionNode("s/**/y", &b), DL_INVALID_ADDRESS);
  EXPECT_EQ(m_holder->findSubscriptionNode("s/q/y"), nullptr);
  EXPECT_EQ(m_holder->registerSubscriptionNode("s/y", nullptr), DL_INVALID_HANDLE);

  // An address that was not registered in this exact form is reported as DL_OK, yet the handler of
  // "s/x" stays in place.
  EXPECT_EQ(m_holder->unregisterSubscriptionNode("/s/x"), DL_OK);
  EXPECT_EQ(m_holder->findSubscriptionNode("s/x"), &a);
  EXPECT_EQ(m_holder->unregisterSubscriptionNode("s/x"), DL_OK);
  EXPECT_EQ(m_holder->findSubscriptionNode("s/x"), nullptr);
}

TEST_F(ProviderHolderTest, ThreadNameFollowsFirstTopLevelSegmentOtherThanTypes) {
  struct Case {
    std::vector<std::string> addresses;
    std::string name;
  };
  // The name is "prov_" plus the top segment, with addresses under "types" passed over: from
  // types/x and motion/axs/a comes prov_motion. When no other address is left, the name is plain
  // "provider". "prov_fieldbuses" has 15 characters, the longest thread name Linux takes.
  const Case cases[] = {
      {{}, "provider"},
      {{"types/a/b"}, "provider"},
      {{"types/x", "motion/axs/a"}, "prov_motion"},
      {{"fieldbuses/ethercat/master", "plc/app"}, "prov_fieldbuses"},
      {{"datalayer/statistics/provider/x/timing", "motion/axs/a"}, "prov_datalayer"},
  };
  for (const Case& c : cases) {
    makeHolder({});
    EchoNode node;
    for (const auto& address : c.addresses) ASSERT_EQ(m_holder->registerNode(address, &node), DL_OK);
    EXPECT_EQ(m_holder->setThreadName(nullptr), c.name);
    // The node ends with this iteration, but the holder lives on until the next makeHolder, so its
    // addresses are taken out first.
    for (const auto& address : c.addresses) m_holder->unregisterNode(address);
  }
}

TEST_F(ProviderHolderTest, RequestIdAfterLargestValueIsOne) {
  // The counter holds the last id given out. From 0xFFFFFFFE the next is 0xFFFFFFFF; one more step
  // would overflow to 0, which is skipped, so 1 follows.
  ProviderHolderTestAccess::setRequestIdCounter(*m_holder, 0xFFFFFFFEu);
  EXPECT_EQ(m_holder->nextRequestId(), 0xFFFFFFFFu);
  EXPECT_EQ(m_holder->nextRequestId(), 1u);
}

TEST_F(ProviderHolderTest, RealTimeAddressesListedInByteOrder) {
  m_holder->registerNodeRT("rt/b");
  m_holder->registerNodeRT("rt/a");
  m_holder->registerNodeRT("rt/B");
  ProviderHolder::NodeList list;
  m_holder->getRTItems(list);
  ASSERT_EQ(list.size(), 3u);
  // Upper case sorts before lower case by byte value: 'B' is 0x42, 'a' is 0x61 and 'b' is 0x62.
  // The order of registration plays no part.
  EXPECT_EQ(list[0].first, "rt/B");
  EXPECT_EQ(list[1].first, "rt/a");
  EXPECT_EQ(list[2].first, "rt/b");
  m_holder->unregisterNodeRT("rt/a");
  // The list is passed in again with three entries and comes back with two, so the call replaces
  // its content instead of appending.
  m_holder->getRTItems(list);
  EXPECT_EQ(list.size(), 2u);
}

TEST_F(ProviderHolderTest, PlaceholderAndScopeRegistration) {
  // An address between percent signs is accepted with a plain text as its value, and nothing is
  // sent for it.
  EXPECT_EQ(m_holder->registerType("%x%", "any text"), DL_OK);
  EXPECT_TRUE(takeSent().empty());

  flatbuffers::FlatBufferBuilder builder;
  ScopesT scopes;
  auto scope = std::make_unique<ScopeT>();
  scope->identifier = "motion.read";
  scope->permissionsR.push_back("motion/**");
  scopes.scopes.push_back(std::move(scope));
  builder.Finish(Scopes::Pack(builder, &scopes));
  Variant value;
  value.setFlatbuffers(builder.GetBufferPointer(), builder.GetSize());
  // A scope set is announced with a REGISTER_SCOPE message that carries the scopes as a
  // flatbuffer, so one registration gives exactly one outgoing message.
  EXPECT_EQ(m_holder->registerType("scopes/motion", value), DL_OK);
  auto sent = takeSent();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0]->getMessageType(0).type, ZmqMessage::REGISTER_SCOPE);
  Variant data;
  ASSERT_EQ(messageValue(*sent[0], data, 0), DL_OK);
  EXPECT_EQ(data.getType(), VariantType::FLATBUFFERS);
  Variant all;
  // The set was registered as "scopes/motion"; the address "scopes" alone can be queried too.
  EXPECT_EQ(m_holder->getRegisteredType("scopes", all), DL_OK);

  Variant notScopes;
  notScopes.setValue(std::string("x"));
  // A value that holds no scopes table is refused. It must not send anything either: the single
  // message counted at the end belongs to the withdrawal, and a message from this call would make
  // it two.
  EXPECT_TRUE(static_cast<int32_t>(m_holder->registerType("scopes/other", notScopes)) < 0);
  EXPECT_EQ(m_holder->unregisterType("scopes/motion"), DL_OK);
  EXPECT_EQ(takeSent().size(), 1u);  // the (now empty) list again
}

TEST_F(ProviderHolderTest, RegistrationsFromFilesGoToTheFirstRegistryThatTakesThem) {
  // mkdtemp writes the final name into the buffer it is given, so the pattern has to be a writable
  // string; it is copied to dir only afterwards.
  std::string pattern = testing_support::tempPattern("provider-holder-XXXXXX");
  ASSERT_NE(mkdtemp(pattern.data()), nullptr);
  const std::string dir = pattern;
  auto write = [&dir](const std::string& name, const void* data, size_t size) {
    const std::string path = dir + "/" + name;
    FILE* file = std::fopen(path.c_str(), "wb");
    std::fwrite(data, 1, size, file);
    std::fclose(file);
    return path;
  };
  flatbuffers::FlatBufferBuilder scopes;
  ScopesT all;
  all.scopes.push_back(std::make_unique<ScopeT>());
  all.scopes.back()->identifier = "x.read";
  scopes.Finish(Scopes::Pack(scopes, &all));
  const std::string scopeFile = write("scopes.bin", scopes.GetBufferPointer(), scopes.GetSize());
  const Variant& db = providerStatisticsDatabase();
  const std::string dbFile = write("stats.mddb", db.getData(), db.getSize());
  // The content is just the word "schema". A schema file is taken without a check of its content,
  // as the DL_OK for types/x/thing below shows.
  const std::string schemaFile = write("thing.bfbs", "schema", 6);

  // A scope file behaves like a scope value: it is taken and announced with one message.
  EXPECT_EQ(m_holder->registerType("scopes/x", scopeFile), DL_OK);
  EXPECT_EQ(takeSent().size(), 1u);
  EXPECT_EQ(m_holder->registerType("types/x/thing", schemaFile), DL_OK);
  // Registering the schema also created a node at its address, so clients can read the type there.
  EXPECT_NE(m_holder->findProvider("types/x/thing", ZmqMessage::READ), nullptr);
  EXPECT_EQ(m_holder->registerType("stats-db", dbFile), DL_OK);
  Variant found;
  // The database is registered under a name of its own choosing but is found by the node address
  // it describes. The "q" stands where a provider's identity goes and need not be known
  // beforehand.
  EXPECT_EQ(m_holder->findMDDB("datalayer/statistics/provider/q/stats", found), DL_OK);
  // Not a database: the last registry's answer.
  EXPECT_EQ(m_holder->registerType("junk", schemaFile), DL_TYPE_MISMATCH);
  // The name alone decides: even the same file is refused while "stats-db" is in use.
  EXPECT_EQ(m_holder->registerType("stats-db", dbFile), DL_INVALID_ADDRESS);  // name taken
  EXPECT_TRUE(static_cast<int32_t>(m_holder->registerType("missing", dir + "/none")) < 0);
  EXPECT_EQ(m_holder->unregisterType("stats-db"), DL_OK);
  // A second withdrawal of a database name is an error, unlike that of an address under "types",
  // which gives DL_OK even if nothing was registered there.
  EXPECT_EQ(m_holder->unregisterType("stats-db"), DL_INVALID_ADDRESS);
  std::error_code ignored;
  // The error_code overload keeps a failed clean-up from throwing out of the test.
  std::filesystem::remove_all(dir, ignored);
}

TEST_F(ProviderHolderTest, TypeIsServedAsNodeOfItsAddress) {
  Variant schema;
  const uint8_t bytes[] = {1, 2, 3, 4};
  schema.setArray(VariantType::RAW, bytes, sizeof bytes);
  ASSERT_EQ(m_holder->registerType("types/test/thing", schema), DL_OK);
  Variant out;
  // The leading slash is dropped for the lookup, so both spellings reach the same type.
  EXPECT_EQ(m_holder->getRegisteredType("/types/test/thing", out), DL_OK);
  EXPECT_EQ(out, schema);
  // No handler was registered by the test; the answer comes from the node that the type
  // registration set up.
  dispatch(brokerRequest(ZmqMessage::READ, "types/test/thing", 5));
  auto sent = takeSent();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0]->getStatusCode(0), DL_OK);
  EXPECT_EQ(m_holder->unregisterType("types/test/thing"), DL_OK);
  EXPECT_EQ(m_holder->findProvider("types/test/thing", ZmqMessage::READ), nullptr);
}

// Withdrawing a type unregisters the node of its address, also when the
// registry held no schema there.
TEST_F(ProviderHolderTest, UnregisterTypeRemovesTheNodeOfItsAddress) {
  EchoNode node;
  ASSERT_EQ(m_holder->registerNode("types/test/served", &node), DL_OK);
  EXPECT_EQ(m_holder->unregisterType("types/test/served"), DL_OK);
  EXPECT_EQ(m_holder->findProvider("types/test/served", ZmqMessage::READ), nullptr);
  // An address that never had a type or a node is no error.
  EXPECT_EQ(m_holder->unregisterType("types/test/never"), DL_OK);
}

// ---- dispatch ------------------------------------------------------------

TEST_F(ProviderHolderTest, AnswerInsideHandlerIsSentAtOnceWithoutKeepAlive) {
  EchoNode node;
  ASSERT_EQ(m_holder->registerNode("a/b", &node), DL_OK);
  // EchoNode calls its callback before onRead returns, so the answer has gone out by the time
  // dispatch() ends. Nothing is left in the pending table, and the later pass has no request to
  // send a keep-alive for.
  dispatch(brokerRequest(ZmqMessage::READ, "a/b", 77));
  auto sent = takeSent();
  ASSERT_EQ(sent.size(), 1u);
  // The answer carries the client's id 77, not an id of the holder's own.
  EXPECT_EQ(sent[0]->getRequestID(0), 77u);
  EXPECT_EQ(sent[0]->getStatusCode(0), DL_OK);
  EXPECT_TRUE(sent[0]->getMessageType(0).response);
  Variant value;
  ASSERT_EQ(messageValue(*sent[0], value, 0), DL_OK);
  EXPECT_EQ(stringOf(value), "a/b:echo");
  EXPECT_EQ(ProviderHolderTestAccess::pendingCount(*m_holder), 0u);
  pass();
  EXPECT_TRUE(takeSent().empty());
}

TEST_F(ProviderHolderTest, RequestsWithoutHandlerOrByKind) {
  EchoNode node;
  ASSERT_EQ(m_holder->registerNode("a/b", &node), DL_OK);
  struct Case {
    ZmqMessage::MessageTypes kind;
    const char* address;
    DlResult status;
  };
  // The first two cases have no handler and give DL_INVALID_ADDRESS. The others reach the handler,
  // which does not support them. No metadata database is registered here, so the METADATA refusal
  // stands as it is.
  const Case cases[] = {
      {ZmqMessage::READ, "a/none", DL_INVALID_ADDRESS},
      {ZmqMessage::BROWSE, "x/y", DL_INVALID_ADDRESS},  // no list composed by the dispatcher
      {ZmqMessage::CREATE, "a/b", DL_UNSUPPORTED},       // NodeBase create
      {ZmqMessage::DELETE, "a/b", DL_UNSUPPORTED},
      {ZmqMessage::METADATA, "a/b", DL_UNSUPPORTED},
  };
  uint32_t id = 10;
  for (const Case& c : cases) {
    dispatch(brokerRequest(c.kind, c.address, ++id));
    auto sent = takeSent();
    ASSERT_EQ(sent.size(), 1u) << c.address;
    EXPECT_EQ(sent[0]->getStatusCode(0), c.status) << c.kind << " " << c.address;
    // A refusal carries a status only, no value.
    EXPECT_EQ(sent[0]->getData(0), nullptr);
  }
}

TEST_F(ProviderHolderTest, WithdrawnHandlersAreNotCalledButAddressesStayListed) {
  EchoNode node;
  SubscriptionNodeStub subscriptionNode;
  ASSERT_EQ(m_holder->registerNode("a/b", &node), DL_OK);
  ASSERT_EQ(m_holder->registerSubscriptionNode("s/t", &subscriptionNode), DL_OK);
  // Only the link to the handlers is cut. Requests are then answered as if nothing were
  // registered, while the address list stays as it was.
  ProviderHolderTestAccess::withdrawHandlers(*m_holder);
  for (ZmqMessage::MessageTypes kind : {ZmqMessage::READ, ZmqMessage::WRITE, ZmqMessage::BROWSE}) {
    dispatch(brokerRequest(kind, "a/b", 20 + kind));
    auto sent = takeSent();
    ASSERT_EQ(sent.size(), 1u) << kind;
    EXPECT_EQ(sent[0]->getStatusCode(0), DL_INVALID_ADDRESS) << kind;
  }
  // The counters prove that the refusals came from the holder and not from the handler itself.
  EXPECT_EQ(node.reads.load() + node.writes.load(), 0);
  EXPECT_EQ(m_holder->findSubscriptionNode("s/t"), nullptr);
  // Still listed: the withdrawal at the broker is built from this list.
  ProviderHolder::NodeList nodes;
  m_holder->getNRTItems(nodes);
  ASSERT_EQ(nodes.size(), 1u);
  EXPECT_EQ(nodes[0].first, "a/b");
}

// A module that registers a node while it holds a lock of its own, which
// one of its handlers takes during the provider thread's pass: if the
// registration waited for the pass, each would wait for the other and the
// provider would answer nothing more (here the handler gives up after 3 s
// and the request is lost instead).
class LockingNode : public NodeBase {
 public:
  explicit LockingNode(std::timed_mutex& lock) : m_lock(lock) {}
  // Tells the test that the pass is running and has reached the handler. Atomic, because one
  // thread sets it while another polls it.
  std::atomic<bool> entered{false};
  void onRead(const std::string&, const Variant*, const ResponseCallback& callback) override {
    entered = true;
    // The bounded wait turns a deadlock into a DL_TIMEOUT answer, so a failure ends the test
    // instead of hanging it.
    if (!m_lock.try_lock_for(std::chrono::seconds(3))) {
      callback(DL_TIMEOUT, nullptr);
      return;
    }
    m_lock.unlock();
    callback(DL_OK, nullptr);
  }

 private:
  std::timed_mutex& m_lock;
};

TEST_F(ProviderHolderTest, RegistrationUnderAModuleLockDoesNotWaitForThePassOfItsHandler) {
  std::timed_mutex moduleLock;
  LockingNode locking(moduleLock);
  EchoNode other;
  ASSERT_EQ(m_holder->registerNode("a/b", &locking), DL_OK);
  // Taken before the thread starts, so the handler is certain to find the lock held and stays
  // inside the pass.
  std::unique_lock<std::timed_mutex> held(moduleLock);
  // The provider thread's pass, running the handler that wants the lock.
  std::thread pass([&] { dispatch(brokerRequest(ZmqMessage::READ, "a/b", 7)); });
  while (!locking.entered) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  // The clock starts only after the handler was entered, when the other thread surely holds the
  // holder's lock.
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(m_holder->registerNode("c/d", &other), DL_OK);
  EXPECT_EQ(m_holder->registerNodeRT("c/rt"), DL_OK);
  // The limit lies below the handler's own 3 s. A registration that waited for the pass would
  // return only after the handler gave up, about 3 s later, and fail here.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
  // The handler needs this lock to finish. Joining first would wait out its 3 s and turn the DL_OK
  // expected below into DL_TIMEOUT.
  held.unlock();
  pass.join();
  auto sent = takeSent();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0]->getStatusCode(0), DL_OK);
}

TEST_F(ProviderHolderTest, BrowseGoesToWildcardHandlerBelowAddress) {
  EchoNode own("own"), below("below");
  ASSERT_EQ(m_holder->registerNode("a/b", &own), DL_OK);
  ASSERT_EQ(m_holder->registerNode("a/b/*", &below), DL_OK);
  EXPECT_EQ(m_holder->findProvider("a/b", ZmqMessage::BROWSE), &below);
  EXPECT_EQ(m_holder->findProvider("a/b", ZmqMessage::READ), &own);
  EXPECT_EQ(m_holder->findProvider("a/b", ZmqMessage::METADATA), &own);
  EXPECT_EQ(m_holder->findProvider("a/b/c", ZmqMessage::METADATA), &below);
}

TEST_F(ProviderHolderTest, ListAddressServedOnlyByItsItemsPatternIsReadFromThatHandler) {
  EchoNode items("items"), rest("rest");
  ASSERT_EQ(m_holder->registerNode("l/*", &items), DL_OK);
  ASSERT_EQ(m_holder->registerNode("r/**", &rest), DL_OK);
  for (const auto kind : {ZmqMessage::READ, ZmqMessage::WRITE, ZmqMessage::DELETE}) {
    // A write or remove names the node itself.
    EXPECT_EQ(m_holder->findProvider("l", kind), kind == ZmqMessage::READ ? &items : nullptr) << kind;
    EXPECT_EQ(m_holder->findProvider("r", kind), nullptr) << kind;  // ** needs a segment
    EXPECT_EQ(m_holder->findProvider("x", kind), nullptr) << kind;
  }
}

TEST_F(ProviderHolderTest, SecondFinalAnswerIsIgnored) {
  LaterNode node;
  ASSERT_EQ(m_holder->registerNode("a/b", &node), DL_OK);
  dispatch(brokerRequest(ZmqMessage::READ, "a/b", 5));
  ASSERT_EQ(node.count(), 1u);
  Variant first, second;
  first.setValue(std::string("first"));
  second.setValue(std::string("second"));
  // LaterNode keeps the callback of each request, and take(0) can hand out the same one again. The
  // first final answer completes and sends the message, so the second finds no request and neither
  // its status nor its value gets out.
  node.take(0)(DL_OK, &first);
  node.take(0)(DL_FAILED, &second);
  auto sent = takeSent();
  ASSERT_EQ(sent.size(), 1u);
  Variant value;
  messageValue(*sent[0], value, 0);
  EXPECT_EQ(stringOf(value), "first");
  EXPECT_EQ(sent[0]->getStatusCode(0), DL_OK);
}

TEST_F(ProviderHolderTest, AnswerFromAnotherThreadGoesThroughSendFunction) {
  LaterNode node;
  ASSERT_EQ(m_holder->registerNode("slow/x", &node), DL_OK);
  dispatch(brokerRequest(ZmqMessage::READ, "slow/x", 9));
  EXPECT_TRUE(takeSent().empty());
  // The handler returned without answering, so the request stays in the pending table and nothing
  // has been sent yet.
  EXPECT_EQ(ProviderHolderTestAccess::pendingCount(*m_holder), 1u);
  std::thread other([&] {
    Variant value;
    value.setValue(int32_t{42});
    // Called without the holder's lock, as a module's own thread would do it. The answer has to
    // leave through the send function from this thread.
    node.take(0)(DL_OK, &value);
  });
  // The join ensures that the answer has been sent before the list is looked at.
  other.join();
  auto sent = takeSent();
  ASSERT_EQ(sent.size(), 1u);
  Variant value;
  messageValue(*sent[0], value, 0);
  EXPECT_EQ(value.getInt32(), 42);
  EXPECT_EQ(ProviderHolderTestAccess::pendingCount(*m_holder), 0u);
}

// The trace of a request left pending names the file as log readers know it.
TEST_F(ProviderHolderTest, PendingAnswerIsTracedFromTheProviderHolder) {
  test::TracedUnit traces(trace::PROVIDERTRACE, "comm.datalayer.provider",
                          common::log::trace::EnablingState(true, true, true));
  LaterNode node;
  ASSERT_EQ(m_holder->registerNode("slow/x", &node), DL_OK);
  dispatch(brokerRequest(ZmqMessage::READ, "slow/x", 9));
  // The first count ties the text to file and function, the second counts it wherever it comes
  // from. Both being 1 means that the trace appears once and from no other place.
  EXPECT_EQ(traces.countAt("asynchron provider response for ID ", "provider_holder", "invokeNode"), 1u);
  EXPECT_EQ(traces.count("asynchron provider response for ID "), 1u);
  node.take(0)(DL_OK, nullptr);
}

// The type calls trace with the file as log readers know it and the name of
// the function, whatever registry takes them.
TEST_F(ProviderHolderTest, TypeCallsAreTracedFromTheProviderHolder) {
  test::TracedUnit traces(trace::PROVIDERTRACE, "comm.datalayer.provider",
                          common::log::trace::EnablingState(true, true, true));
  Variant nothing;
  // The results are ignored: a missing file and an empty variant are good enough, since the call
  // is traced whatever comes of it. The address is passed with outer slashes and must appear in
  // the trace without them.
  m_holder->registerType("/types/t/", "missing.bfbs");
  m_holder->registerType("/types/t/", nothing);
  m_holder->getRegisteredType("/types/t/", nothing);
  m_holder->unregisterType("/types/t/");
  struct Case {
    const char* text;
    const char* function;
  };
  const Case cases[] = {
      {"Provider::registerType(types/t, missing.bfbs)", "registerType"},
      {"Provider::registerType(types/t, variant)", "registerType"},
      {"Provider::getRegisteredType(types/t, variant)", "getRegisteredType"},
      {"Provider::unregisterType(types/t)", "unregisterType"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(traces.countAt(c.text, "provider_holder", c.function), 1u);
  }
}

// A subscription's read that its node answers later is traced like any
// request left pending: from invokeNode of the provider holder.
TEST_F(ProviderHolderTest, PendingSampleReadIsTracedFromInvokeNode) {
  // Takes the manager's own reads and nothing else.
  struct SampleOnly : IProviderSubscriptions {
    void handleClientMessage(ZmqMessage* message, uint32_t) override { delete message; }
    void handleProviderMessage(ZmqMessage*, uint32_t) override {}
    void triggerRead(ZmqMessage*, uint32_t) override {}
    DlResult publishEvent(const Variant&, const Variant&, bool) override { return DL_UNSUPPORTED; }
    void setTimeoutHandler(TimeoutHandler*) override {}
    void unregisterSubscriptionNode(ISubscriptionNode*) override {}
  };
  IProviderSubscriptions::Node read;
  // The holder hands its own functions to whoever builds the subscription manager. The test keeps
  // the one that reads a node, to call it later in the manager's place.
  makeHolder({}, [&read](IProviderSubscriptions::Send, IProviderSubscriptions::Node node,
                         IProviderSubscriptions::Lookup) {
    read = std::move(node);
    return std::make_unique<SampleOnly>();
  });
  // Shows that the holder ran the factory while it was being built; without that, the call below
  // would have no target.
  ASSERT_TRUE(read);
  test::TracedUnit traces(trace::PROVIDERTRACE, "comm.datalayer.provider",
                          common::log::trace::EnablingState(true, true, true));
  LaterNode node;
  ASSERT_EQ(m_holder->registerNode("slow/x", &node), DL_OK);
  // A node read expects the holder's lock to be held, as in dispatch(). The message is given away
  // with the call and is not deleted here.
  m_holder->lock();
  read(new ZmqMessage(ZmqMessage::NOTIFICATION, "slow/x", 0, Variant()), ZmqMessage::READ);
  m_holder->unlock();
  ASSERT_EQ(node.count(), 1u);
  EXPECT_EQ(traces.countAt("asynchron provider response for ID ", "provider_holder", "invokeNode"), 1u);
  EXPECT_EQ(traces.count("asynchron provider response for ID "), 1u);
  // The late answer completes the sample read and removes it from the pending table.
  node.take(0)(DL_OK, nullptr);
  EXPECT_EQ(ProviderHolderTestAccess::pendingCount(*m_holder), 0u);
}

TEST_F(ProviderHolderTest, SilentHandlerGetsSixKeepAlivesThenTimeout) {
  LaterNode node;
  ASSERT_EQ(m_holder->registerNode("slow/x", &node), DL_OK);
  dispatch(brokerRequest(ZmqMessage::READ, "slow/x", 1234));
  // Six passes reach 9000 ms, still within the default time-out, and each sends one keep-alive.
  // The seventh reaches 10500 ms and ends the request, so the default lies between the two.
  for (int i = 0; i < 6; ++i) {
    pass();
    auto sent = takeSent();
    ASSERT_EQ(sent.size(), 1u) << "pass " << i;
    EXPECT_EQ(sent[0]->getMessageType(0).type, ZmqMessage::KEEPALIVE);
    // The keep-alive carries the client's own id, by which the client matches it to its request.
    EXPECT_EQ(sent[0]->getRequestID(0), 1234u);
    EXPECT_STREQ(sent[0]->getAddressString(0), "slow/x");
    EXPECT_EQ(sent[0]->getStatusCode(0), DL_OK);
    EXPECT_EQ(envelopeLength(*sent[0]), 2u);  // routing envelope kept
  }
  pass();
  auto sent = takeSent();
  ASSERT_EQ(sent.size(), 1u);
  // The final message is an answer to the original request, so it has the kind READ again.
  EXPECT_EQ(sent[0]->getMessageType(0).type, ZmqMessage::READ);
  EXPECT_EQ(sent[0]->getStatusCode(0), DL_TIMEOUT);
  // A late answer is dropped.
  Variant late;
  late.setValue(true);
  node.take(0)(DL_OK, &late);
  EXPECT_TRUE(takeSent().empty());
}

TEST_F(ProviderHolderTest, NodeTimeoutEndsRequestWhenElapsedExceedsIt) {
  LaterNode node;
  ASSERT_EQ(m_holder->registerNode("slow/x", &node), DL_OK);
  // The request ends only when more than 3000 ms have passed. The passes come at 1500, 3000 and
  // 4500 ms: the second is exactly at the limit and still sends a keep-alive, the third times the
  // request out.
  ASSERT_EQ(m_holder->setTimeoutNode(&node, 3000), DL_OK);
  // A time-out for no handler is taken and serves no request.
  ASSERT_EQ(m_holder->setTimeoutNode(nullptr, 0), DL_OK);
  dispatch(brokerRequest(ZmqMessage::READ, "slow/x", 1));
  pass();
  pass();
  auto sent = takeSent();
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[1]->getMessageType(0).type, ZmqMessage::KEEPALIVE);
  pass();
  sent = takeSent();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0]->getStatusCode(0), DL_TIMEOUT);
}

TEST_F(ProviderHolderTest, ResetTimeoutKeepsRequestPending) {
  LaterNode node;
  ASSERT_EQ(m_holder->registerNode("slow/x", &node), DL_OK);
  dispatch(brokerRequest(ZmqMessage::READ, "slow/x", 1));
  // Twenty passes make 30000 ms, far beyond the default time-out. Each reset starts the count
  // again, so every pass sees only 1500 ms.
  for (int i = 0; i < 20; ++i) {
    pass();
    // A reset is not a final answer: the request stays pending and the same callback can be used
    // again. It sends nothing itself, so the total below is the 20 keep-alives.
    node.take(0)(DL_PROVIDER_RESET_TIMEOUT, nullptr);
  }
  auto sent = takeSent();
  ASSERT_EQ(sent.size(), 20u);
  for (const auto& m : sent) EXPECT_EQ(m->getMessageType(0).type, ZmqMessage::KEEPALIVE);
  EXPECT_EQ(ProviderHolderTestAccess::pendingCount(*m_holder), 1u);
}

// A time-out update is taken as ms by the value's type: negative and
// too large integers, other types and floats without a 64-bit integer give
// 0 (the next pass times the request out); floats are truncated and taken
// modulo 2^32.
TEST_F(ProviderHolderTest, TimeoutUpdateConvertsTheValueByItsType) {
  struct Case {
    const char* name;
    std::function<void(Variant&)> set;
    uint64_t timeout;
  };
  // Two floats show the modulo: -1 becomes 2^32 - 1 = 4294967295, and 1e12 less 232 times 2^32
  // (996432412672) leaves 3567587328. The integers 2^32 and 2^40 are too large for 32 bits and
  // give 0 instead of being wrapped.
  const Case cases[] = {
      {"bool8 true", [](Variant& v) { v.setValue(true); }, 1},
      {"uint32 3000", [](Variant& v) { v.setValue(uint32_t{3000}); }, 3000},
      {"int32 -5", [](Variant& v) { v.setValue(int32_t{-5}); }, 0},
      {"int64 2^32", [](Variant& v) { v.setValue(int64_t{1} << 32); }, 0},
      {"uint64 2^40", [](Variant& v) { v.setValue(uint64_t{1} << 40); }, 0},
      {"float -1", [](Variant& v) { v.setValue(-1.0f); }, 4294967295u},
      {"double 1e12", [](Variant& v) { v.setValue(1e12); }, 3567587328u},
      {"double 0.5", [](Variant& v) { v.setValue(0.5); }, 0},
      {"double nan", [](Variant& v) { v.setValue(std::nan("")); }, 0},
      {"string", [](Variant& v) { v.setValue(std::string("100")); }, 0},
  };
  for (const Case& c : cases) {
    Variant v;
    c.set(v);
    EXPECT_EQ(ProviderHolderTestAccess::timeoutFromValue(v), c.timeout) << c.name;
    makeHolder({});
    LaterNode node;
    ASSERT_EQ(m_holder->registerNode("slow/x", &node), DL_OK);
    dispatch(brokerRequest(ZmqMessage::READ, "slow/x", 1));
    // The update goes through the request's callback and changes the time-out of this one request,
    // which stays pending.
    node.take(0)(DL_PROVIDER_UPDATE_TIMEOUT, &v);
    pass();
    auto sent = takeSent();
    ASSERT_EQ(sent.size(), 1u) << c.name;
    // One pass is 1500 ms. A time-out of 3000 or more survives it and gets a keep-alive; 0 and 1
    // are exceeded and give DL_TIMEOUT.
    if (c.timeout >= 1500) {
      EXPECT_EQ(sent[0]->getMessageType(0).type, ZmqMessage::KEEPALIVE) << c.name;
    } else {
      EXPECT_EQ(sent[0]->getStatusCode(0), DL_TIMEOUT) << c.name;
    }
    // Where the request survived the pass it is still pending, and its node ends with this
    // iteration.
    m_holder->messageMapClear();
  }
}

TEST_F(ProviderHolderTest, BulkMessageLeavesAfterLastAnswerOrTimeout) {
  LaterNode slow;
  EchoNode fast;
  ASSERT_EQ(m_holder->registerNode("slow/*", &slow), DL_OK);
  ASSERT_EQ(m_holder->registerNode("fast/a", &fast), DL_OK);
  ASSERT_EQ(m_holder->setTimeoutNode(&slow, 1000), DL_OK);
  // One message with three entries for two handlers. It goes back as a whole, so the two slow
  // entries hold up the one answered at once.
  auto message = brokerRequest(ZmqMessage::READ, "slow/1", 40);
  message->addData("fast/a", nullptr, 0);
  message->addData("slow/2", nullptr, 0);
  dispatch(std::move(message));
  EXPECT_TRUE(takeSent().empty());
  ASSERT_EQ(slow.count(), 2u);
  Variant value;
  value.setValue(std::string("one"));
  slow.take(0)(DL_OK, &value);
  EXPECT_TRUE(takeSent().empty());
  // 1500 ms exceed the 1000 ms set for this handler.
  pass();  // slow/2 times out: the message is complete now
  auto sent = takeSent();
  ASSERT_EQ(sent.size(), 1u);
  // The entries keep their places, each with a status of its own: the time-out of the third does
  // not touch the two that were answered.
  EXPECT_EQ(sent[0]->getDataCount(), 3u);
  EXPECT_EQ(sent[0]->getStatusCode(0), DL_OK);
  EXPECT_EQ(sent[0]->getStatusCode(1), DL_OK);
  EXPECT_EQ(sent[0]->getStatusCode(2), DL_TIMEOUT);
}

TEST_F(ProviderHolderTest, TimeoutOfOneRequestDoesNotSendWhileOthersPending) {
  LaterNode quick, slow;
  ASSERT_EQ(m_holder->registerNode("quick/*", &quick), DL_OK);
  ASSERT_EQ(m_holder->registerNode("slow/*", &slow), DL_OK);
  // With a time-out of 0, the first pass already ends quick/1.
  ASSERT_EQ(m_holder->setTimeoutNode(&quick, 0), DL_OK);
  auto message = brokerRequest(ZmqMessage::READ, "quick/1", 40);
  message->addData("slow/2", nullptr, 0);
  dispatch(std::move(message));
  pass();  // quick/1 times out, slow/2 gets a keep-alive
  auto sent = takeSent();
  // The time-out of quick/1 is only noted in its entry. Nothing but the keep-alive leaves, because
  // slow/2 is still open.
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0]->getMessageType(0).type, ZmqMessage::KEEPALIVE);
  // This is the last open entry, so its answer sends the message, now including the time-out noted
  // earlier.
  slow.take(0)(DL_OK, nullptr);
  sent = takeSent();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0]->getStatusCode(0), DL_TIMEOUT);
  EXPECT_EQ(sent[0]->getStatusCode(1), DL_OK);
}

TEST_F(ProviderHolderTest, NotificationReadsAreNeverTimedOut) {
  LaterNode node;
  ASSERT_EQ(m_holder->registerNode("sub/x", &node), DL_OK);
  auto message = std::make_unique<ZmqMessage>(ZmqMessage::NOTIFICATION, "sub/x", 3, Variant());
  m_holder->lock();
  // Called directly because dispatch() takes the kind from the message. Here they differ: the
  // message is a NOTIFICATION while the handler is asked for a READ.
  m_holder->invokeNode(message.release(), ZmqMessage::READ, 0);
  m_holder->unlock();
  // Ten passes make 15000 ms, which would end an ordinary request. This one gets neither a
  // time-out nor a keep-alive and waits for its handler.
  for (int i = 0; i < 10; ++i) pass();
  EXPECT_TRUE(takeSent().empty());
  EXPECT_EQ(ProviderHolderTestAccess::pendingCount(*m_holder), 1u);
}

TEST_F(ProviderHolderTest, MetadataFallsBackToDatabase) {
  ASSERT_EQ(m_holder->registerType("provider/database", providerStatisticsDatabase()), DL_OK);
  LaterNode node;
  // Only "abc/stats" has a handler. The first request below asks for "xyz/packets", which none
  // serves, so the database answers it.
  ASSERT_EQ(m_holder->registerNode("datalayer/statistics/provider/abc/stats", &node), DL_OK);

  // Without a handler.
  dispatch(brokerRequest(ZmqMessage::METADATA, "datalayer/statistics/provider/xyz/packets", 1));
  auto sent = takeSent();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0]->getStatusCode(0), DL_OK);
  Variant value;
  ASSERT_EQ(messageValue(*sent[0], value, 0), DL_OK);
  ASSERT_EQ(value.getType(), VariantType::FLATBUFFERS);
  EXPECT_EQ(GetMetadata(value.getData())->nodeClass(), NodeClass_Folder);

  // A handler's error answer naming another address.
  dispatch(brokerRequest(ZmqMessage::METADATA, "datalayer/statistics/provider/abc/stats", 2));
  Variant other;
  // An error answer may name the address whose description is wanted. "stats" is described as a
  // Variable and "timing" as a Folder, so the Folder found below shows that the named address was
  // looked up and not the requested one.
  other.setValue(std::string("datalayer/statistics/provider/abc/timing"));
  node.take(0)(DL_INVALID_ADDRESS, &other);
  sent = takeSent();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0]->getStatusCode(0), DL_OK);
  ASSERT_EQ(messageValue(*sent[0], value, 0), DL_OK);
  EXPECT_EQ(GetMetadata(value.getData())->nodeClass(), NodeClass_Folder);

  // A silent handler: time-out, no database.
  m_holder->setTimeoutNode(&node, 0);
  dispatch(brokerRequest(ZmqMessage::METADATA, "datalayer/statistics/provider/abc/stats", 3));
  pass();
  sent = takeSent();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0]->getStatusCode(0), DL_TIMEOUT);
}

// Every node a provider serves for its own statistics has its description
// in the provider's database, whatever the provider's identity.
TEST_F(ProviderHolderTest, DatabaseDescribesEveryStatisticsNodeOfAProvider) {
  ASSERT_EQ(m_holder->registerType("provider/database", providerStatisticsDatabase()), DL_OK);
  struct Case {
    const char* suffix;
    NodeClass nodeClass;
    bool read;
    bool write;
    const char* readType;  // nullptr: none
  };
  const Case cases[] = {
      {"packets", NodeClass_Folder, false, false, nullptr},
      {"packets/backend-in", NodeClass_Variable, true, false, nullptr},
      {"packets/backend-out/read", NodeClass_Variable, true, false, nullptr},
      {"packets/backend-in/bytes", NodeClass_Variable, true, false, nullptr},
      {"stats", NodeClass_Variable, true, false, nullptr},
      {"timing", NodeClass_Folder, false, false, nullptr},
      {"timing/settings", NodeClass_Variable, true, true, "types/datalayer/bool8"},
      {"timing/categories", NodeClass_Folder, false, false, nullptr},
      {"timing/categories/read", NodeClass_Variable, true, false, "types/scheduler/histogram"},
  };
  uint32_t id = 0;
  for (const Case& c : cases) {
    const std::string address = std::string("datalayer/statistics/provider/q7/") + c.suffix;
    SCOPED_TRACE(address);
    dispatch(brokerRequest(ZmqMessage::METADATA, address, ++id));
    auto sent = takeSent();
    ASSERT_EQ(sent.size(), 1u);
    ASSERT_EQ(sent[0]->getStatusCode(0), DL_OK);
    Variant value;
    ASSERT_EQ(messageValue(*sent[0], value, 0), DL_OK);
    ASSERT_EQ(value.getType(), VariantType::FLATBUFFERS);
    // The buffer is verified before any field is read, so a damaged description fails the test
    // instead of sending the reads below out of bounds.
    flatbuffers::Verifier verifier(static_cast<const uint8_t*>(value.getData()), value.getSize());
    ASSERT_TRUE(VerifyMetadataBuffer(verifier));
    const Metadata* metadata = GetMetadata(value.getData());
    EXPECT_EQ(metadata->nodeClass(), c.nodeClass);
    EXPECT_EQ(metadata->operations()->read(), c.read);
    EXPECT_EQ(metadata->operations()->write(), c.write);
    // The list of references may be absent altogether, which is treated like a list without a read
    // type.
    const Reference* readType =
        metadata->references() != nullptr ? metadata->references()->LookupByKey("readType") : nullptr;
    if (c.readType == nullptr) {
      EXPECT_EQ(readType, nullptr);
    } else {
      ASSERT_NE(readType, nullptr);
      EXPECT_EQ(readType->targetAddress()->str(), c.readType);
    }
  }
}

TEST_F(ProviderHolderTest, IdCollisionWithPendingRequestStillAnswersBoth) {
  LaterNode node;
  ASSERT_EQ(m_holder->registerNode("slow/x", &node), DL_OK);
  // With the counter at 0 the request gets dispatcher id 1. Setting it back makes the second
  // request run into an id that is still pending. It must get another one: if it replaced the
  // first entry, the count below would be 1 and one client would get no answer.
  ProviderHolderTestAccess::setRequestIdCounter(*m_holder, 0);
  dispatch(brokerRequest(ZmqMessage::READ, "slow/x", 1));  // gets dispatcher id 1
  ProviderHolderTestAccess::setRequestIdCounter(*m_holder, 0);                        // the next id would collide
  dispatch(brokerRequest(ZmqMessage::READ, "slow/x", 2));
  ASSERT_EQ(node.count(), 2u);
  EXPECT_EQ(ProviderHolderTestAccess::pendingCount(*m_holder), 2u);
  // Answered in reverse order, so each callback has to find its own request. The client ids 2 and
  // then 1 confirm it.
  node.take(1)(DL_OK, nullptr);
  node.take(0)(DL_OK, nullptr);
  auto sent = takeSent();
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0]->getRequestID(0), 2u);
  EXPECT_EQ(sent[1]->getRequestID(0), 1u);
}

class TokenNode : public NodeBase {
 public:
  explicit TokenNode(ProviderHolder*& holder) : m_holder(holder) {}
  void onRead(const std::string&, const Variant*, const ResponseCallback& callback) override {
    const Variant* token = m_holder->getToken();
    // Cleared on each call, so a name left from an earlier request is not mistaken for this one's.
    name = "";
    if (token != nullptr && token->getType() == VariantType::FLATBUFFERS) {
      const Token* t = flatbuffers::GetRoot<Token>(token->getData());
      if (t->name() != nullptr) name = t->name()->str();
    }
    callback(DL_OK, nullptr);
  }
  std::string name;

 private:
  ProviderHolder*& m_holder;
};

TEST_F(ProviderHolderTest, TokenOfRequestVisibleOnlyInsideHandler) {
  ProviderHolder* holder = m_holder.get();
  TokenNode node(holder);
  ASSERT_EQ(m_holder->registerNode("t/x", &node), DL_OK);
  flatbuffers::FlatBufferBuilder builder;
  builder.Finish(CreateTokenDirect(builder, nullptr, "id", 1, 2, "operator"));
  Variant token;
  token.setFlatbuffers(builder.GetBufferPointer(), builder.GetSize());
  // The token travels inside the request message; getToken() gives the handler the one of the
  // request being served.
  auto message = std::make_unique<ZmqMessage>(ZmqMessage::READ, "t/x", 1, token);
  dispatch(std::move(message));
  EXPECT_EQ(node.name, "operator");
  const Variant* outside = m_holder->getToken();
  // Outside a handler the result is not null but an empty token: a readable table without a name.
  ASSERT_NE(outside, nullptr);
  EXPECT_EQ(flatbuffers::GetRoot<Token>(outside->getData())->name(), nullptr);

  // A token part that is no Token table gives the empty token.
  Variant junk;
  const uint8_t bytes[] = {0xff, 0xff, 0xff, 0x7f, 1, 2};
  junk.setFlatbuffers(bytes, sizeof bytes);
  dispatch(std::make_unique<ZmqMessage>(ZmqMessage::READ, "t/x", 2, junk));
  // The name was "operator" after the first request. That it is empty now shows that the handler
  // ran and found a token without a name.
  EXPECT_EQ(node.name, "");
}

// A handler that answers first and reads the token afterwards: the answer
// sent and freed the request's message, the token is still the request's.
class AnswerFirstTokenNode : public NodeBase {
 public:
  explicit AnswerFirstTokenNode(ProviderHolder*& holder) : m_holder(holder) {}
  void onRead(const std::string&, const Variant*, const ResponseCallback& callback) override {
    callback(DL_OK, nullptr);
    const Variant* token = m_holder->getToken();
    name = "";
    if (token != nullptr && token->getType() == VariantType::FLATBUFFERS) {
      const Token* t = flatbuffers::GetRoot<Token>(token->getData());
      if (t->name() != nullptr) name = t->name()->str();
    }
  }
  std::string name;

 private:
  ProviderHolder*& m_holder;
};

TEST_F(ProviderHolderTest, TokenReadAfterTheAnswerIsStillTheRequests) {
  ProviderHolder* holder = m_holder.get();
  AnswerFirstTokenNode node(holder);
  ASSERT_EQ(m_holder->registerNode("t/x", &node), DL_OK);
  flatbuffers::FlatBufferBuilder builder;
  builder.Finish(CreateTokenDirect(builder, nullptr, "id", 1, 2, "operator"));
  Variant token;
  token.setFlatbuffers(builder.GetBufferPointer(), builder.GetSize());
  dispatch(std::make_unique<ZmqMessage>(ZmqMessage::READ, "t/x", 1, token));
  // Exactly one answer went out, and the handler gave it before asking for the token. The name
  // below was therefore read when the request's message was already gone.
  EXPECT_EQ(takeSent().size(), 1u);
  EXPECT_EQ(node.name, "operator");
}

// A handler whose parts each ask for the token (a scope check, then the
// node itself): what the first call gave stays readable after the second.
class TwiceTokenNode : public NodeBase {
 public:
  explicit TwiceTokenNode(ProviderHolder*& holder) : m_holder(holder) {}
  void onRead(const std::string&, const Variant*, const ResponseCallback& callback) override {
    const Variant* first = m_holder->getToken();
    const Token* early = first != nullptr && first->getType() == VariantType::FLATBUFFERS
                             ? flatbuffers::GetRoot<Token>(first->getData())
                             : nullptr;
    // The second call comes before anything is read through the first pointer. If it reused or
    // freed the storage behind the first result, firstName would come out wrong.
    const Variant* second = m_holder->getToken();
    if (early != nullptr && early->name() != nullptr) firstName = early->name()->str();
    if (second != nullptr && second->getType() == VariantType::FLATBUFFERS) {
      const Token* t = flatbuffers::GetRoot<Token>(second->getData());
      if (t->name() != nullptr) secondName = t->name()->str();
    }
    callback(DL_OK, nullptr);
  }
  std::string firstName;
  std::string secondName;

 private:
  ProviderHolder*& m_holder;
};

TEST_F(ProviderHolderTest, ATokenHandedOutStaysValidForTheWholeRequest) {
  ProviderHolder* holder = m_holder.get();
  TwiceTokenNode node(holder);
  ASSERT_EQ(m_holder->registerNode("t/x", &node), DL_OK);
  flatbuffers::FlatBufferBuilder builder;
  builder.Finish(CreateTokenDirect(builder, nullptr, "id", 1, 2, "operator"));
  Variant token;
  token.setFlatbuffers(builder.GetBufferPointer(), builder.GetSize());
  dispatch(std::make_unique<ZmqMessage>(ZmqMessage::READ, "t/x", 1, token));
  EXPECT_EQ(node.firstName, "operator");
  EXPECT_EQ(node.secondName, "operator");

  // The next request's token is that request's, also when asked twice.
  flatbuffers::FlatBufferBuilder other;
  other.Finish(CreateTokenDirect(other, nullptr, "id2", 1, 2, "service"));
  Variant otherToken;
  otherToken.setFlatbuffers(other.GetBufferPointer(), other.GetSize());
  dispatch(std::make_unique<ZmqMessage>(ZmqMessage::READ, "t/x", 2, otherToken));
  // Both names have to change from "operator" to "service"; a token kept beyond its own request
  // would still show the old one.
  EXPECT_EQ(node.firstName, "service");
  EXPECT_EQ(node.secondName, "service");
}

TEST_F(ProviderHolderTest, ClearDropsPendingWithoutAnswers) {
  LaterNode node;
  ASSERT_EQ(m_holder->registerNode("slow/*", &node), DL_OK);
  auto message = brokerRequest(ZmqMessage::READ, "slow/1", 1);
  message->addData("slow/2", nullptr, 0);
  dispatch(std::move(message));
  dispatch(brokerRequest(ZmqMessage::READ, "slow/3", 2));
  // Entries are counted, not messages: two from the first message and one from the second.
  EXPECT_EQ(ProviderHolderTestAccess::pendingCount(*m_holder), 3u);
  m_holder->messageMapClear();
  EXPECT_EQ(ProviderHolderTestAccess::pendingCount(*m_holder), 0u);
  // The node still holds its callback after the clear. Calling it has to find no request and send
  // nothing, and the pass after it sends neither a keep-alive nor a time-out.
  node.take(0)(DL_OK, nullptr);
  pass();
  EXPECT_TRUE(takeSent().empty());
}

// Every holder has the library's subscription manager: a subscribe request
// reaches it (refused here for its missing properties), not a refusal of
// subscriptions as such.
TEST_F(ProviderHolderTest, SubscriptionRequestsReachTheSubscriptionManager) {
  auto message = brokerRequest(ZmqMessage::SUBSCRIPTION, "a/b", 8);
  // SetUp passes no factory of its own, so this is the default manager. The message is given away
  // with the call. A refusal of subscriptions as such would have another status than the
  // DL_RT_NOVALIDDATA expected below.
  m_holder->handleSubClientMsg(message.release(), ZmqMessage::SUBSCRIPTION);
  auto sent = takeSent();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0]->getStatusCode(0), DL_RT_NOVALIDDATA);
}

}  // namespace
}  // namespace comm::datalayer::test
