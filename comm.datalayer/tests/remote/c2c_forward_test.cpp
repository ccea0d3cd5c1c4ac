// One forward against a recording client: metadata rewrite, nested remote
// subscriptions and the rewrite of their notifications.

#include "c2c_forward.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "forward_access.h"
#include "metadata_generated.h"
#include "token_generated.h"
#include "remote_fakes.h"
#include "support/wait.h"

namespace comm::datalayer {
// Reaches into a forward for two things its constructor does not take: how long it waits for a
// first notification, in milliseconds, and whose rights it applies.
struct ForwardTestAccess {
  static void setFirstNotifyTimeout(C2CForward& forward, uint32_t ms) { forward.m_firstNotifyMs.store(ms); }
  static void setAccess(C2CForward& forward, remote::Requester creator, remote::RightsCheck rights) {
    forward.setAccess(std::move(creator), std::move(rights));
  }
};
}  // namespace comm::datalayer

namespace comm::datalayer::remotetest {
namespace {

// Serves twice: as the address the forward connects to and as the key under which the factory
// hands back the recording client, so both places must use the same string.
constexpr const char* kRemote = "ipc:///remote";

class ForwardTest : public ::testing::Test {
 protected:
  // The forward makes its client through the factory, so the recording client can be fetched only
  // after createClient.
  void SetUp() override {
    ASSERT_EQ(forward.createClient(&factory), DlResult(DL_OK));
    client = factory.client(kRemote);
    ASSERT_NE(client, nullptr);
  }
  // Flattens the recorded calls to kind:id:address, for instance subscribe:s1_nested:a. A call
  // without an address ends in a colon, as in end:s1_nested:, so that order and content can be
  // compared as one list.
  std::vector<std::string> kinds() {
    std::vector<std::string> out;
    for (const Call& call : client->calls()) out.push_back(call.kind + ":" + call.id + ":" + call.address);
    return out;
  }

  // Declared before the forward, so it is destroyed after it. The client pointer below is borrowed
  // and must not be deleted here.
  RecordingFactory factory;
  C2CForward forward{"plc1", kRemote, "devices/remotes", false};
  RecordingClient* client = nullptr;
};

// ---- metadata ---------------------------------------------------------------

Variant fullMetadata() {
  // Carries plain texts, localised texts and two references, so a test can tell what the forward
  // keeps, drops and rewrites. The references are sorted by key, which LookupByKey needs for its
  // binary search.
  flatbuffers::FlatBufferBuilder b(1024);
  const auto ops = CreateAllowedOperations(b, true, true, false, false, true);
  std::vector<flatbuffers::Offset<Reference>> refs{
      CreateReference(b, b.CreateString("readType"), b.CreateString("types/datalayer/int32")),
      CreateReference(b, b.CreateString("writeType"), b.CreateString("types/x"))};
  std::vector<flatbuffers::Offset<Extension>> exts{CreateExtension(b, b.CreateString("k"), b.CreateString("v"))};
  std::vector<flatbuffers::Offset<LocaleText>> texts{
      CreateLocaleText(b, b.CreateString("de"), b.CreateString("Achse"))};
  const auto md = CreateMetadata(b, NodeClass_Variable, ops, b.CreateString("axis"), b.CreateString("url"),
                                 b.CreateString("Axis"), DisplayFormat_Hex, b.CreateString("mm"),
                                 b.CreateVectorOfSortedTables(&exts), b.CreateVectorOfSortedTables(&refs),
                                 b.CreateVector(texts), b.CreateVector(texts));
  b.Finish(md);
  Variant v;
  v.setFlatbuffers(b.GetBufferPointer(), b.GetSize());
  return v;
}

TEST_F(ForwardTest, MetadataComesBackWithPrefixedReferencesAndWithoutLocalisedTexts) {
  client->metadata = std::make_unique<Variant>(fullMetadata());
  client->answer = DL_OK;
  Answer answer;
  // The prefix devices/remotes/plc1/ is cut off on the way out, leaving motion/axs, and put in
  // front of the reference targets on the way back: types/x becomes devices/remotes/plc1/types/x.
  forward.onMetadata("devices/remotes/plc1/motion/axs", answer.callback());
  ASSERT_EQ(answer.result, DlResult(DL_OK));
  ASSERT_EQ(client->calls()[0].address, "motion/axs");
  // Verified before GetRoot, which checks nothing itself and would follow whatever offsets an
  // invalid buffer holds.
  flatbuffers::Verifier verifier(static_cast<const uint8_t*>(answer.value.getData()), answer.value.getSize());
  ASSERT_TRUE(verifier.VerifyBuffer<Metadata>(nullptr));
  const Metadata* md = flatbuffers::GetRoot<Metadata>(answer.value.getData());
  EXPECT_EQ(md->nodeClass(), NodeClass_Variable);
  EXPECT_TRUE(md->operations()->read());
  EXPECT_TRUE(md->operations()->write());
  EXPECT_FALSE(md->operations()->create());
  EXPECT_EQ(md->description()->str(), "axis");
  EXPECT_EQ(md->displayName()->str(), "Axis");
  EXPECT_EQ(md->displayFormat(), DisplayFormat_Hex);
  EXPECT_EQ(md->unit()->str(), "mm");
  ASSERT_EQ(md->extensions()->size(), 1u);
  EXPECT_EQ(md->extensions()->Get(0)->value()->str(), "v");
  ASSERT_EQ(md->references()->size(), 2u);
  EXPECT_EQ(md->references()->LookupByKey("readType")->targetAddress()->str(),
            "devices/remotes/plc1/types/datalayer/int32");
  EXPECT_EQ(md->references()->LookupByKey("writeType")->targetAddress()->str(), "devices/remotes/plc1/types/x");
  // The remote did send both lists; an absent field reads as a null pointer in FlatBuffers, which
  // is how their removal shows.
  EXPECT_EQ(md->descriptions(), nullptr);
  EXPECT_EQ(md->displayNames(), nullptr);
}

TEST_F(ForwardTest, MetadataThatIsNoMetadataAnswersInvalidValue) {
  Variant text;
  text.setValue(std::string("not metadata"));
  Variant shortBuffer;
  const uint8_t eight[8] = {4, 0, 0, 0, 0, 0, 0, 0};
  shortBuffer.setFlatbuffers(eight, sizeof eight);
  Variant badRoot;
  const uint8_t twelve[12] = {0xff, 0xff, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  badRoot.setFlatbuffers(twelve, sizeof twelve);
  Variant lacking;  // a Metadata table without its required fields
  {
    // Built field by field, because the generated builder asserts that required fields are set.
    // The table is otherwise well formed, so it takes a check for required fields to refuse it.
    flatbuffers::FlatBufferBuilder b(64);
    const auto start = b.StartTable();
    b.AddElement<int8_t>(Metadata::VT_NODECLASS, NodeClass_Folder, 0);
    b.Finish(flatbuffers::Offset<Metadata>(b.EndTable(start)));
    lacking.setFlatbuffers(b.GetBufferPointer(), b.GetSize());
  }
  // The list holds pointers so that one case can be no value at all, next to four values that are
  // each wrong in another way.
  const std::vector<std::pair<std::string, std::unique_ptr<Variant>>> answers = [&] {
    std::vector<std::pair<std::string, std::unique_ptr<Variant>>> list;
    list.emplace_back("absent", nullptr);
    list.emplace_back("string", std::make_unique<Variant>(text));
    list.emplace_back("shorter than 12 bytes", std::make_unique<Variant>(shortBuffer));
    list.emplace_back("bad root offset", std::make_unique<Variant>(badRoot));
    list.emplace_back("required fields missing", std::make_unique<Variant>(lacking));
    return list;
  }();
  for (const auto& [what, value] : answers) {
    // Each round gets its own copy, since the client owns the metadata it is given. The remote
    // reports DL_OK, so DL_INVALID_VALUE has to come from the forward's own look at the content.
    client->metadata = value ? std::make_unique<Variant>(*value) : nullptr;
    client->answer = DL_OK;
    Answer answer;
    forward.onMetadata("devices/remotes/plc1/a", answer.callback());
    EXPECT_EQ(answer.result, DlResult(DL_INVALID_VALUE)) << what;
  }
}

// ---- subscriptions -----------------------------------------------------------

TEST_F(ForwardTest, OneLocalSubscriptionIsOneNestedRemoteSubscription) {
  FakeSubscription sub("s1");
  EXPECT_EQ(forward.onSubscription(&sub, "devices/remotes/plc1/a"), DlResult(DL_OK));
  EXPECT_EQ(forward.onSubscription(&sub, "devices/remotes/plc1/b/c"), DlResult(DL_OK));
  // The second address joins the existing remote subscription: one createSubscription, then one
  // subscribe for each address.
  EXPECT_EQ(kinds(), (std::vector<std::string>{"createSubscription:s1_nested:", "subscribe:s1_nested:a",
                                               "subscribe:s1_nested:b/c"}));

  // Kept beyond the end of the remote subscription, so that the test can play a notification that
  // arrives too late.
  IClient::NotifyCallback notify = client->notifier("s1_nested");
  ASSERT_TRUE(notify);
  // The items name the nodes as the remote knows them; the subscriber has to see them with the
  // prefix, and with the timestamps 17 and 18 untouched.
  notify(DL_OK, {notifyItem("a", 17, 1.5), notifyItem("b/c", 18, 2.5)});
  {
    std::lock_guard<std::mutex> lock(sub.m_lock);
    EXPECT_EQ(sub.nodes, (std::vector<std::string>{"devices/remotes/plc1/a", "devices/remotes/plc1/b/c"}));
    EXPECT_EQ(sub.timestamps, (std::vector<uint64_t>{17, 18}));
  }

  EXPECT_EQ(forward.onUnsubscription(&sub, "devices/remotes/plc1/a"), DlResult(DL_OK));
  EXPECT_EQ(kinds().back(), "unsubscribe:s1_nested:a") << "b/c keeps the remote subscription";
  EXPECT_EQ(forward.onUnsubscription(&sub, "devices/remotes/plc1/b/c"), DlResult(DL_OK));
  EXPECT_EQ(kinds().back(), "end:s1_nested:") << "the entry goes with its last address";
  const std::vector<std::string> all = kinds();
  // Skips the three calls of the subscribing phase and pins the order of the rest: the last
  // address is unsubscribed before the subscription itself is ended.
  EXPECT_EQ(std::vector<std::string>(all.begin() + 3, all.end()),
            (std::vector<std::string>{"unsubscribe:s1_nested:a", "unsubscribe:s1_nested:b/c", "end:s1_nested:"}));

  // A late notification of the ended remote subscription is dropped.
  notify(DL_OK, {notifyItem("a", 19, 3.5)});
  {
    std::lock_guard<std::mutex> lock(sub.m_lock);
    EXPECT_EQ(sub.publishes, 1);
  }
  // Subscribing again makes a new remote subscription.
  EXPECT_EQ(forward.onSubscription(&sub, "devices/remotes/plc1/a"), DlResult(DL_OK));
  // Two more calls, a create and a subscribe: nothing of the ended entry is reused.
  EXPECT_EQ(kinds().size(), all.size() + 2);
  EXPECT_EQ(kinds()[all.size()], "createSubscription:s1_nested:");
  // The old callback stays dropped also for the new entry of the same object.
  notify(DL_OK, {notifyItem("a", 20, 4.5)});
  std::lock_guard<std::mutex> lock(sub.m_lock);
  EXPECT_EQ(sub.publishes, 1);
}

TEST_F(ForwardTest, UnsubscribingWhatWasNeverSubscribedSendsNothing) {
  FakeSubscription sub("s");
  // An unknown subscription gives DL_OK, so a caller may unsubscribe without knowing whether the
  // subscribe went through.
  EXPECT_EQ(forward.onUnsubscription(&sub, "devices/remotes/plc1/a"), DlResult(DL_OK));
  EXPECT_TRUE(client->calls().empty());
}

TEST_F(ForwardTest, ARefusedRemoteSubscribeLeavesNoEntry) {
  client->subscribeResult = DL_INVALID_ADDRESS;
  FakeSubscription sub("s");
  EXPECT_EQ(forward.onSubscription(&sub, "devices/remotes/plc1/missing"), DlResult(DL_INVALID_ADDRESS));
  // The remote subscription was created before its subscribe was refused, so it has to be ended
  // again; otherwise it would stay on the remote without an address.
  EXPECT_EQ(kinds().back(), "end:s_nested:");
  // No entry was left: subscribing again makes the remote subscription anew.
  client->subscribeResult = DL_OK;
  EXPECT_EQ(forward.onSubscription(&sub, "devices/remotes/plc1/a"), DlResult(DL_OK));
  const std::vector<std::string> again = kinds();
  // Guards the index below, where size minus 2 would wrap around if fewer than two calls were
  // recorded.
  ASSERT_GE(again.size(), 2u);
  EXPECT_EQ(again[again.size() - 2], "createSubscription:s_nested:");
}

// A subscriber whose properties are null, to check that the forward looks at the pointer before it
// creates anything on the remote.
class NoProps : public FakeSubscription {
 public:
  NoProps() : FakeSubscription("x") {}
  const Variant* getProps() const override { return nullptr; }
};

TEST_F(ForwardTest, SubscriptionWithoutPropertiesIsATypeMismatch) {
  NoProps sub;
  EXPECT_EQ(forward.onSubscription(&sub, "devices/remotes/plc1/a"), DlResult(DL_TYPE_MISMATCH));
  EXPECT_TRUE(client->calls().empty());
  // No entry was made: the unsubscription sends nothing either.
  EXPECT_EQ(forward.onUnsubscription(&sub, "devices/remotes/plc1/a"), DlResult(DL_OK));
  EXPECT_TRUE(client->calls().empty());
}

// A lost remote or a refused node: the error reaches the subscriber and the
// node stays subscribed, so that the client's re-subscriptions bring it back.
TEST_F(ForwardTest, ErrorNotificationIsPublishedAndTheNodeStaysSubscribed) {
  FakeSubscription sub("s");
  ASSERT_EQ(forward.onSubscription(&sub, "devices/remotes/plc1/a"), DlResult(DL_OK));
  ASSERT_EQ(forward.onSubscription(&sub, "devices/remotes/plc1/b"), DlResult(DL_OK));
  const size_t sent = kinds().size();
  IClient::NotifyCallback notify = client->notifier("s_nested");
  // As on the client's thread, where synchronous calls would block.
  notify(DL_CLIENT_NOT_CONNECTED, {notifyItem("a", 1, 0), notifyItem("b", 1, 0)});
  {
    std::lock_guard<std::mutex> lock(sub.m_lock);
    EXPECT_EQ(sub.lastStatus, DlResult(DL_CLIENT_NOT_CONNECTED));
    EXPECT_EQ(sub.nodes, (std::vector<std::string>{"devices/remotes/plc1/a", "devices/remotes/plc1/b"}));
  }
  EXPECT_EQ(kinds().size(), sent) << "nothing unsubscribed on the remote";
  notify(DL_OK, {notifyItem("a", 2, 7.0)});
  {
    std::lock_guard<std::mutex> lock(sub.m_lock);
    // One publish for the error and one for the value: the node goes on receiving without a new
    // subscribe.
    EXPECT_EQ(sub.publishes, 2);
    EXPECT_EQ(sub.lastStatus, DlResult(DL_OK));
  }
  // Unsubscribing one node leaves the other subscribed: had the error taken
  // both out of the bookkeeping, this would end the remote subscription and
  // b would silently receive nothing more.
  EXPECT_EQ(forward.onUnsubscription(&sub, "devices/remotes/plc1/a"), DlResult(DL_OK));
  EXPECT_EQ(kinds().back(), "unsubscribe:s_nested:a");
  notify(DL_OK, {notifyItem("b", 3, 8.0)});
  {
    std::lock_guard<std::mutex> lock(sub.m_lock);
    EXPECT_EQ(sub.publishes, 3);
  }
  // Unsubscribing the last one ends the remote subscription.
  EXPECT_EQ(forward.onUnsubscription(&sub, "devices/remotes/plc1/b"), DlResult(DL_OK));
  EXPECT_EQ(kinds().back(), "end:s_nested:");
}

TEST_F(ForwardTest, ItemsWithUnverifiableNotifyInfoAreDroppedAndEmptyListsPublished) {
  FakeSubscription sub("s");
  ASSERT_EQ(forward.onSubscription(&sub, "devices/remotes/plc1/a"), DlResult(DL_OK));
  IClient::NotifyCallback notify = client->notifier("s_nested");
  NotifyItem broken;
  broken.data.setValue(1.0);
  const uint8_t bytes[6] = {9, 9, 9, 9, 9, 9};
  broken.info.setFlatbuffers(bytes, sizeof bytes);
  NotifyItem textInfo;
  textInfo.info.setValue(std::string("a"));
  // The usable item stands between two unusable ones, so dropping must neither stop at the first
  // bad item nor take the good one with it. The shortened list is one publish and the empty list
  // the second.
  notify(DL_OK, {broken, notifyItem("a", 5, 1.0), textInfo});
  notify(DL_OK, {});
  std::lock_guard<std::mutex> lock(sub.m_lock);
  EXPECT_EQ(sub.nodes, std::vector<std::string>{"devices/remotes/plc1/a"});
  EXPECT_EQ(sub.publishes, 2);
}

// A notification in flight never reaches a subscription after its last
// address was unsubscribed through the forward.
class ClosingSubscription : public FakeSubscription {
 public:
  ClosingSubscription() : FakeSubscription("race") {}
  // Looks at closed on entry, so late counts the publishes that begin after the unsubscription
  // returned. The yield gives the other thread a chance to unsubscribe while a publish is under
  // way.
  DlResult publish(DlResult status, const std::vector<NotifyItem>& items) override {
    if (closed.load()) ++late;
    std::this_thread::yield();
    return FakeSubscription::publish(status, items);
  }
  std::atomic<bool> closed{false};
  std::atomic<int> late{0};
};

TEST_F(ForwardTest, NoPublishAfterTheLastUnsubscription) {
  // Whether a notification is in flight at the right moment depends on timing, hence twenty
  // rounds, each with a new subscription.
  for (int round = 0; round < 20; ++round) {
    ClosingSubscription sub;
    ASSERT_EQ(forward.onSubscription(&sub, "devices/remotes/plc1/a"), DlResult(DL_OK));
    IClient::NotifyCallback notify = client->notifier("race_nested");
    std::atomic<bool> stop{false};
    std::thread publisher([&] {
      while (!stop.load()) notify(DL_OK, {notifyItem("a", 1, 1.0)});
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    forward.onUnsubscription(&sub, "devices/remotes/plc1/a");
    // Set once onUnsubscription has returned, because the promise starts there: a callback already
    // running on the publisher's thread must by then have finished or be shut out.
    sub.closed = true;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    stop = true;
    // Joined before sub is destroyed at the end of the round, as the publisher keeps calling the
    // callback until then.
    publisher.join();
    EXPECT_EQ(sub.late.load(), 0) << "round " << round;
  }
}

// The provider leaves a subscribe that the forward accepted open until the
// forward publishes for its node: a remote that stays silent (hung, or a
// link that takes the connection and carries nothing) gets the subscribe
// answered DL_TIMEOUT; one answer per accepted subscribe, never more.
TEST_F(ForwardTest, EveryAcceptedSubscribeIsAnsweredOnceAlsoWhenTheRemoteStaysSilent) {
  ForwardTestAccess::setFirstNotifyTimeout(forward, 100);
  FakeSubscription sub("s");
  ASSERT_EQ(forward.onSubscription(&sub, "devices/remotes/plc1/a"), DlResult(DL_OK));
  // The time-out answer comes from another thread some time after the 100 ms, so the test polls.
  // It takes the lock anew on each try, which lets the publish get in between.
  EXPECT_TRUE(test::eventually([&] {
    std::lock_guard<std::mutex> lock(sub.m_lock);
    return sub.publishes == 1;
  }));
  {
    std::lock_guard<std::mutex> lock(sub.m_lock);
    EXPECT_EQ(sub.lastStatus, DlResult(DL_TIMEOUT));
    EXPECT_EQ(sub.nodes, (std::vector<std::string>{"devices/remotes/plc1/a"}));
  }

  // Two retries of the subscriber, then the remote's notification: both
  // subscribes are answered by it, and no time-out follows.
  ForwardTestAccess::setFirstNotifyTimeout(forward, 400);
  ASSERT_EQ(forward.onSubscription(&sub, "devices/remotes/plc1/a"), DlResult(DL_OK));
  ASSERT_EQ(forward.onSubscription(&sub, "devices/remotes/plc1/a"), DlResult(DL_OK));
  // One notification settles two open subscribes with two publishes: the earlier time-out plus
  // these 2 makes the 3 checked below.
  client->notifier("s_nested")(DL_OK, {notifyItem("a", 5, 1.0)});
  // Longer than the 400 ms limit, so a time-out still pending for either subscribe would have
  // raised the count by then.
  std::this_thread::sleep_for(std::chrono::milliseconds(600));
  {
    std::lock_guard<std::mutex> lock(sub.m_lock);
    EXPECT_EQ(sub.publishes, 3);
    EXPECT_EQ(sub.lastStatus, DlResult(DL_OK));
  }
  // An unsubscribed node is not answered late.
  ASSERT_EQ(forward.onSubscription(&sub, "devices/remotes/plc1/b"), DlResult(DL_OK));
  EXPECT_EQ(forward.onUnsubscription(&sub, "devices/remotes/plc1/a"), DlResult(DL_OK));
  EXPECT_EQ(forward.onUnsubscription(&sub, "devices/remotes/plc1/b"), DlResult(DL_OK));
  std::this_thread::sleep_for(std::chrono::milliseconds(600));
  std::lock_guard<std::mutex> lock(sub.m_lock);
  EXPECT_EQ(sub.publishes, 3);
}

// ---- access ----------------------------------------------------------------

// A token record as the broker hands it on for a peer over TCP.
remote::Requester limitedPeer(int64_t lifetimeSeconds) {
  const auto now = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch());
  flatbuffers::FlatBufferBuilder b(256);
  const auto scopes = b.CreateVectorOfStrings(std::vector<std::string>{"peer.scope"});
  b.Finish(CreateToken(b, 0, 0, 0, static_cast<uint64_t>(now.count() + lifetimeSeconds), b.CreateString("peer"), 0,
                       scopes));
  return remote::Requester::fromRecord(b.GetBufferPointer(), b.GetSize());
}

// The peer may read below "allowed" only.
remote::Rights readAllowed(const std::string& address, const Token&) {
  remote::Rights rights;
  rights.read = address.rfind("allowed/", 0) == 0;
  return rights;
}

TEST(ForwardAccessTest, AnEmptyRecordLimitsNobody) {
  flatbuffers::FlatBufferBuilder b(64);
  // A token table without a single field sets no limits, and a missing record counts the same.
  b.Finish(flatbuffers::Offset<Token>(b.EndTable(b.StartTable())));
  EXPECT_FALSE(remote::Requester::fromRecord(b.GetBufferPointer(), b.GetSize()).limited());
  EXPECT_FALSE(remote::Requester::fromRecord(nullptr, 0).limited());
  EXPECT_TRUE(limitedPeer(60).limited());
  EXPECT_FALSE(limitedPeer(60).expired());
  EXPECT_TRUE(limitedPeer(-60).expired());
}

TEST(ForwardAccessTest, AddressesThatLeadBackToThisHost) {
  const std::vector<uint32_t> own = {2069, 2070};
  struct Case {
    const char* address;
    bool home;
  };
  const Case cases[] = {
      {"inproc:///tmp/datalayer/frontend", true}, {"ipc:///base/.datalayer/frontend/2069", true},
      {"ipc://", true},                           {"intern", true},
      {"tcp://127.0.0.1:2069", true},             {"tcp://localhost:2070", true},
      {"tcp://[::1]:2069", true},                 {"tcp://0.0.0.0:2069", true},
      {"tcp://127.0.0.1", true},                  {"tcp://user:pw@127.9.9.9:2069?token=t", true},
      {"tcp://127.0.0.1:99999", true},            {"tcp://127.0.0.1:x", true},
      {"tcp://127.0.0.1:2071", false},            {"tcp://192.0.2.10:2069", false},
      {"tcp://192.0.2.10", false},
  };
  for (const Case& c : cases) EXPECT_EQ(remote::reachesThisHost(c.address, own), c.home) << c.address;
  EXPECT_EQ(remote::portOf("tcp://127.0.0.1:2069"), 2069u);
  // 0 means that the address names no port.
  EXPECT_EQ(remote::portOf("tcp://127.0.0.1"), 0u);
}

// A reverse connection made by a limited peer carries out the remote's
// requests with that peer's rights, and with none once its token ran out.
TEST(ForwardAccessTest, AReverseConnectionCarriesTheRightsOfALimitedCreator) {
  // One token is valid for an hour, the other ran out a second ago. The rights function is the
  // same in both rounds, so the difference lies in the expiry alone.
  for (const int64_t lifetime : {3600, -1}) {
    SCOPED_TRACE(lifetime);
    RecordingFactory factory;
    C2CForward reverse{"plc1", kRemote, "devices/remotes", true};
    // Set before createClient, so the limits are in place before the forward has a client to pass
    // requests to.
    ForwardTestAccess::setAccess(reverse, limitedPeer(lifetime), readAllowed);
    ASSERT_EQ(reverse.createClient(&factory), DlResult(DL_OK));
    // With true as its last constructor argument the forward connects to the local data layer
    // instead of kRemote, so the client is found under this address.
    RecordingClient* local = factory.client("inproc:///tmp/datalayer/frontend");
    ASSERT_NE(local, nullptr);
    const auto answer = [&](auto request) {
      // Stays DL_FAILED if the callback is not called. The result is read as soon as the request
      // returns, so the answer has to come within the call; a later one would write to a local
      // that is gone.
      DlResult result = DL_FAILED;
      request([&](DlResult r, const Variant*) { result = r; });
      return result;
    };
    const Variant value;
    const DlResult allowed =
        answer([&](auto cb) { reverse.onRead("devices/remotes/plc1/allowed/x", &value, cb); });
    EXPECT_EQ(allowed, lifetime > 0 ? DlResult(DL_OK) : DlResult(DL_SEC_UNAUTHORIZED));
    EXPECT_EQ(answer([&](auto cb) { reverse.onRead("devices/remotes/plc1/secret", &value, cb); }),
              DL_SEC_UNAUTHORIZED);
    // The same address as the granted read, so this refusal depends on the operation and not on
    // the address.
    EXPECT_EQ(answer([&](auto cb) { reverse.onWrite("devices/remotes/plc1/allowed/x", &value, cb); }),
              DL_SEC_UNAUTHORIZED);
    EXPECT_EQ(answer([&](auto cb) { reverse.onRemove("devices/remotes/plc1/allowed/x", cb); }), DL_SEC_UNAUTHORIZED);
    // Refused requests must be stopped before they reach the client: of the four requests, one
    // gets through with the valid token and none with the expired one.
    EXPECT_EQ(local->calls().size(), lifetime > 0 ? 1u : 0u) << "only the granted read reached the data layer";
  }
}

}  // namespace
}  // namespace comm::datalayer::remotetest
