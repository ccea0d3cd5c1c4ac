// Records, provider-side change detection and queues, the provider's
// manager driven by hand, limits, the broker's database and the client's
// manager, without sockets.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <atomic>
#include <cmath>
#include <filesystem>
#include <map>
#include <set>

#include "support/fake_clock.h"
#include "support/timeout_access.h"
#include "sub_database.h"
#include "sub_node_sub_settings.h"
#include "subscription_reflection.h"
#include "subscription_msg_client.h"
#include "subscriptions_client.h"
#include "subscriptions_provider.h"
#include "event_info_generated.h"
#include "sub_settings_generated.h"
#include "sub_util.h"
#include "sub_test_util.h"
#include "support/message_values.h"

namespace comm::datalayer {

// A subscription keeps its derived settings and timers to itself; the tests
// read them here.
struct SubscriptionMsgProviderTestAccess {
  static uint64_t queueSize(const SubscriptionMsgProvider& sub) { return sub.m_queueSize; }
  static uint32_t queueBehaviour(const SubscriptionMsgProvider& sub) { return sub.m_behaviour; }
  static const TimeoutCyclic* sampleTimer(const SubscriptionMsgProvider& sub) { return sub.m_sampleTimer.get(); }
  static const TimeoutCyclic* publishTimer(const SubscriptionMsgProvider& sub) { return sub.m_publishTimer.get(); }
  // Comes back as the base callback timer, where the other two are cyclic. The setup test expects
  // it in each of its cases, while the sample and publish timers may be null.
  static const TimeoutCallback* keepaliveTimer(const SubscriptionMsgProvider& sub) {
    return sub.m_keepaliveTimer.get();
  }
};

// The manager keeps its subscriptions to itself; the tests count them.
struct SubscriptionsProviderTestAccess {
  static size_t count(const SubscriptionsProvider& manager) { return manager.m_subscriptions.size(); }
  // This is the manager's live set, not a copy. A reference taken from it, or from a
  // subscription's nodes, is good only as long as the manager keeps that subscription.
  static const SubscriptionsProvider::Set& subscriptions(const SubscriptionsProvider& manager) {
    return manager.m_subscriptions;
  }
};

}  // namespace comm::datalayer

namespace comm::datalayer::subtest {
namespace {

// A reference to the fake clock's own counter, so writing g_now moves the time seen by code that
// reads the fake clock.
std::atomic<uint32_t>& g_now = test::FakeClock::now();

class ClockTest : public ::testing::Test {
 protected:
  // The time is set before the fake clock is switched on, so nothing reads a value left behind by
  // an earlier test.
  void SetUp() override {
    g_now = 1000;
    test::FakeClock::active() = true;
  }
  // The active flag is shared by the whole process and outlives the fixture. Left on, it would
  // make later tests that don't use this fixture run on a clock nobody advances.
  void TearDown() override { test::FakeClock::active() = false; }
  // Moves the time and nothing else. Timers run when their handler is asked to handle timeouts,
  // which the manager tests do in tick().
  void advance(uint32_t ms) { g_now += ms; }
};

// Takes a double even when called with an int, so number(1) is a floating-point value and can be
// read back with getFloat64().
Variant number(double d) {
  Variant v;
  v.setValue(d);
  return v;
}

// ---- ordering ------------------------------------------------------------

TEST(SubscriptionOrder, IdentitiesSharingAPrefixAreDistinctAndOrdered) {
  Variant props = properties({});
  // The four records vary in identity and request id alone: "ab" is a prefix of "abc", two share
  // "abc" but differ in id (7 and 3), and one has an empty identity.
  auto a = message(ZmqMessage::SUBSCRIPTION, "n", 7, "ab", &props);
  auto b = message(ZmqMessage::SUBSCRIPTION, "n", 7, "abc", &props);
  auto c = message(ZmqMessage::SUBSCRIPTION, "n", 3, "abc", &props);
  auto none = message(ZmqMessage::SUBSCRIPTION, "n", 7, "", &props);
  SubscriptionMsg ra(*a), rb(*b), rc(*c), rn(*none);
  const std::vector<const SubscriptionMsg*> all{&ra, &rb, &rc, &rn};
  for (const auto* x : all) {
    EXPECT_FALSE(SubscriptionMsg::less(x, x));
    for (const auto* y : all) {
      if (x != y) {
        // Exactly one direction has to hold. Two records the order took for equal would give false
        // both ways and fail here, so this checks distinctness as well as asymmetry.
        EXPECT_NE(SubscriptionMsg::less(x, y), SubscriptionMsg::less(y, x));
      }
      for (const auto* z : all) {
        if (SubscriptionMsg::less(x, y) && SubscriptionMsg::less(y, z)) {
          EXPECT_TRUE(SubscriptionMsg::less(x, z));
        }
      }
    }
  }
  std::set<const SubscriptionMsg*, SubscriptionMsgCompare> set(all.begin(), all.end());
  EXPECT_EQ(set.size(), 4u);
  // The key has another message type, another node and no properties, yet must find ra: identity
  // and request id alone decide the place. That lets a later keep-alive or unsubscribe find the
  // subscription it belongs to.
  auto again = message(ZmqMessage::KEEPALIVE, "other", 7, "ab");
  SubscriptionMsg key(*again);
  ASSERT_NE(set.find(&key), set.end());
  // Compares pointers: the set has to yield the stored record, not something that merely equals
  // the key.
  EXPECT_EQ(*set.find(&key), &ra);
}

// Were a missing record less than every record, itself included, a set
// holding one would lose its order.
TEST(SubscriptionOrder, AMissingRecordIsOrderedStrictlyAndFoundInASet) {
  Variant props = properties({});
  auto a = message(ZmqMessage::SUBSCRIPTION, "n", 7, "ab", &props);
  auto b = message(ZmqMessage::SUBSCRIPTION, "n", 0, "", &props);
  SubscriptionMsg ra(*a), rb(*b);
  const SubscriptionMsg* missing = nullptr;
  EXPECT_FALSE(SubscriptionMsg::less(missing, missing));
  EXPECT_TRUE(SubscriptionMsg::less(missing, &ra));
  EXPECT_FALSE(SubscriptionMsg::less(&ra, missing));
  // Empty identity and request id 0: the same place as a missing record.
  EXPECT_FALSE(SubscriptionMsg::less(missing, &rb));
  EXPECT_FALSE(SubscriptionMsg::less(&rb, missing));

  // rb is left out on purpose, because it is equivalent to the missing record and the set would
  // keep just one of the two.
  std::set<const SubscriptionMsg*, SubscriptionMsgCompare> set{&ra, missing};
  EXPECT_EQ(set.size(), 2u);
  EXPECT_EQ(set.count(missing), 1u);
  EXPECT_EQ(set.count(&ra), 1u);
  // Erasing by key goes through the comparator too, so it works only if a null pointer is
  // equivalent to itself and to no other element here.
  set.erase(missing);
  EXPECT_EQ(set.size(), 1u);
  EXPECT_EQ(*set.begin(), &ra);
}

TEST(SubscriptionMsg, CopyMessageRefusesUnusableProperties) {
  Props noId;
  noId.withId = false;
  Variant text;
  text.setValue(std::string("no table"));
  const Variant broken = properties(noId);
  // Three ways to be unusable: no data at all, data that is a string instead of a table, and a
  // properties table that lacks its id.
  for (const Variant* data : std::vector<const Variant*>{nullptr, &text, &broken}) {
    auto m = message(ZmqMessage::SUBSCRIPTION, "n", 1, "id", data);
    SubscriptionMsg record(*m);
    EXPECT_EQ(record.copyMessage(), DL_RT_NOVALIDDATA);
  }
}

TEST(SubscriptionMsg, LastSamplingRuleDecidesRealTime) {
  struct Case {
    std::vector<Rules> rules;
    bool realtime;
  };
  // A sampling interval of 0 means real time, and a later sampling rule overrides an earlier one:
  // 0 then 100000 is not real time, 100000 then 0 is. A sampling rule whose interval field is
  // absent must not be read as an interval of 0.
  const std::vector<Case> cases = {
      {{}, false},
      {{Rules{.sampling = 0}}, true},
      {{Rules{.sampling = 0}, Rules{.sampling = 100000}}, false},
      {{Rules{.sampling = 100000}, Rules{.sampling = 0}}, true},
      {{Rules{.samplingWithoutField = true}}, false},
  };
  for (const Case& c : cases) {
    Props p;
    p.rules = c.rules;
    const Variant v = properties(p);
    auto m = message(ZmqMessage::SUBSCRIPTION, "n", 1, "id", &v);
    SubscriptionMsg record(*m);
    ASSERT_EQ(record.copyMessage(), DL_OK);
    EXPECT_EQ(record.isRTSubscription(), c.realtime);
    // The id comes from the properties table. It is unrelated to the "id" passed to message(),
    // which is the client identity.
    EXPECT_EQ(record.getID(), "sub");
  }
}

// ---- provider-side settings and change detection -----------------------

struct Derived {
  Props props;
  // Expected timer periods in milliseconds. sample and publish are compared only when the matching
  // flag below expects a timer; in rows without one the numbers have no effect.
  uint32_t sample, publish, keepalive;
  uint64_t queue;
  uint32_t behaviour;
  bool sampleTimer, publishTimer;
};

TEST(SubscriptionMsgProvider, SetupsDeriveIntervalsQueuesAndTimers) {
  // Sampling is given in microseconds and divided down to whole milliseconds: 100000 gives 100,
  // 1500 gives 1, and 500 gives 0, which leaves neither a sample nor a publish timer. The
  // keep-alive period is one and a half times the client's interval, also cut to an integer: 60000
  // gives 90000, 10000 gives 15000, 1 gives 1. With a publish interval of 0, an event trigger
  // still needs the publish timer. Of two queue rules the last one counts, so the size is 3, not
  // 5.
  const std::vector<Derived> cases = {
      {Props{}, 1000, 1000, 90000, 1, 1, true, true},
      {Props{.rules = {Rules{.sampling = 100000}}}, 100, 1000, 90000, 1, 1, true, true},
      {Props{.rules = {Rules{.sampling = 1500}}}, 1, 1000, 90000, 1, 1, true, true},
      {Props{.rules = {Rules{.sampling = 500}}}, 0, 1000, 90000, 1, 1, false, false},
      {Props{.keepalive = 10000}, 1000, 1000, 15000, 1, 1, true, true},
      {Props{.keepalive = 1}, 1000, 1000, 1, 1, 1, true, true},
      {Props{.publish = 0}, 0, 0, 90000, 1, 1, false, false},
      {Props{.publish = 0, .rules = {Rules{.trigger = DataChangeTrigger_Event}}}, 0, 0, 90000, 1, 1, false, true},
      {Props{.rules = {Rules{.queueWithoutFields = true}}}, 1000, 1000, 90000, 10, 0, true, true},
      {Props{.rules = {Rules{.queue = std::make_pair(5u, QueueBehaviour_DiscardNewest)},
                       Rules{.queue = std::make_pair(3u, QueueBehaviour_DiscardOldest)}}},
       1000, 1000, 90000, 3, 0, true, true},
  };
  for (size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(i);
    const Variant v = properties(cases[i].props);
    auto m = message(ZmqMessage::SUBSCRIPTION, "n", 1, "id", &v);
    // Declared before the subscription, so it is destroyed after it and outlives the timers the
    // subscription holds.
    TimeoutHandler handler;
    SubscriptionMsgProvider sub(*m, nullptr);
    ASSERT_EQ(sub.copyMessage(), DL_OK);
    sub.setTimeoutHander(&handler);
    sub.setupChangeEvents();
    sub.setupSample([] {});
    sub.setupPublish([] {});
    sub.setupKeepalive([] {});
    sub.setupThreshold();
    sub.setupQueue();
    using Access = SubscriptionMsgProviderTestAccess;
    // A period is seen on its timer; a setting of 0 makes none.
    const TimeoutCyclic* sample = Access::sampleTimer(sub);
    const TimeoutCyclic* publish = Access::publishTimer(sub);
    // Checks presence first; the period is then read only from a timer that exists.
    ASSERT_EQ(sample != nullptr, cases[i].sampleTimer);
    ASSERT_EQ(publish != nullptr, cases[i].publishTimer);
    if (sample != nullptr) {
      EXPECT_EQ(TimeoutTestAccess::period(*sample), cases[i].sample);
    }
    if (publish != nullptr) {
      EXPECT_EQ(TimeoutTestAccess::period(*publish), cases[i].publish);
    }
    ASSERT_NE(Access::keepaliveTimer(sub), nullptr);
    EXPECT_EQ(TimeoutTestAccess::period(*Access::keepaliveTimer(sub)), cases[i].keepalive);
    EXPECT_EQ(Access::queueSize(sub), cases[i].queue);
    EXPECT_EQ(Access::queueBehaviour(sub), cases[i].behaviour);
  }
}

// The band is inclusive: with 0.5, going from 1.0 to 1.5 is a change and going to 1.4 is not. An
// int32 10 and a double 10.5 are compared by value despite their types. A negative band reports
// even an equal value as changed, a band of 0 does not. An empty value against a number is a
// change, two empty ones are not.
TEST(SubscriptionMsgProvider, DeadBandComparesNumbersAcrossTypes) {
  struct Case {
    float band;
    Variant last, now;
    bool changed;
  };
  Variant i10;
  i10.setValue(int32_t{10});
  Variant s1, s2;
  s1.setValue(std::string("a"));
  s2.setValue(std::string("a"));
  const std::vector<Case> cases = {
      {0.5f, number(1.0), number(1.5), true},  {0.5f, number(1.0), number(1.4), false},
      {0.5f, i10, number(10.5), true},         {0.5f, s1, s2, false},
      {-1.0f, number(1.0), number(1.0), true}, {0.0f, number(1.0), number(1.0), false},
      {0.0f, Variant(), number(1.0), true},    {0.0f, Variant(), Variant(), false},
  };
  for (size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(i);
    Props p;
    p.rules = {Rules{.deadBand = cases[i].band}};
    const Variant v = properties(p);
    auto m = message(ZmqMessage::SUBSCRIPTION, "n", 1, "id", &v);
    // The second argument is the send callback. It can be null here because the test compares
    // values and sends nothing.
    SubscriptionMsgProvider sub(*m, nullptr);
    ASSERT_EQ(sub.copyMessage(), DL_OK);
    sub.setupThreshold();
    EXPECT_EQ(sub.dataChanged(cases[i].last, cases[i].now), cases[i].changed);
  }
}

// What a node's queue of the given size and behaviour keeps of the values.
SubscriptionMsgProvider::NodeValues queued(uint32_t size, QueueBehaviour behaviour, std::initializer_list<double> in) {
  Props p;
  p.rules = {Rules{.queue = std::make_pair(size, behaviour)}};
  const Variant v = properties(p);
  auto m = message(ZmqMessage::SUBSCRIPTION, "n", 1, "id", &v);
  SubscriptionMsgProvider sub(*m, nullptr);
  // EXPECT rather than ASSERT, because gtest's ASSERT macros return without a value and so don't
  // compile in a function that returns one.
  EXPECT_EQ(sub.copyMessage(), DL_OK);
  sub.setupQueue();
  SubscriptionMsgProvider::NodeValues values;
  // The queue and the last value live in the caller's NodeValues, not in the subscription, which
  // supplies size and behaviour. That is why the result can be returned after sub is gone.
  for (double d : in) sub.updateData(values, number(d), 0, Variant());
  return values;
}

TEST(SubscriptionMsgProvider, FullQueueDiscardsOldestOrNewest) {
  // Five values go in. With size 2, DiscardOldest pushes out 1, 2 and 3 in turn and ends with 4
  // and 5, while DiscardNewest is full after 1 and 2 and drops the rest. Size 9 never fills, so
  // the behaviour doesn't matter.
  const struct {
    uint32_t size;
    QueueBehaviour behaviour;
    std::vector<double> kept;
  } cases[] = {
      {1, QueueBehaviour_DiscardOldest, {5.0}},           {1, QueueBehaviour_DiscardNewest, {1.0}},
      {2, QueueBehaviour_DiscardOldest, {4.0, 5.0}},      {2, QueueBehaviour_DiscardNewest, {1.0, 2.0}},
      {3, QueueBehaviour_DiscardOldest, {3.0, 4.0, 5.0}}, {3, QueueBehaviour_DiscardNewest, {1.0, 2.0, 3.0}},
      {9, QueueBehaviour_DiscardOldest, {1.0, 2.0, 3.0, 4.0, 5.0}},
  };
  for (const auto& c : cases) {
    const SubscriptionMsgProvider::NodeValues values = queued(c.size, c.behaviour, {1.0, 2.0, 3.0, 4.0, 5.0});
    std::vector<double> kept;
    for (const auto& value : values.queue) kept.push_back(value.value.getFloat64());
    EXPECT_EQ(kept, c.kept) << c.size << " " << c.behaviour;
    ASSERT_EQ(values.queue.size(), c.kept.size());
    for (size_t i = 0; i < c.kept.size(); ++i) EXPECT_EQ(values.queue[i].value.getFloat64(), c.kept[i]);
    // The last value is the newest one still queued, not the last one offered: size 2 with
    // DiscardNewest gives 2.0 although 5.0 came in after it.
    EXPECT_EQ(values.last.getFloat64(), c.kept.back()) << c.size << " " << c.behaviour;
  }
}

TEST(SubscriptionMsgProvider, QueueOfSizeZeroKeepsNothing) {
  // A queue of size 0 is full while it is empty, so there is no oldest element to throw out. Both
  // behaviours have to drop the value instead of touching the front or back.
  for (auto behaviour : {QueueBehaviour_DiscardOldest, QueueBehaviour_DiscardNewest}) {
    EXPECT_TRUE(queued(0, behaviour, {1.0, 2.0}).queue.empty()) << behaviour;
  }
}

// ---- the provider's manager, driven by hand ------------------------------

class ManagerTest : public ClockTest {
 protected:
  void SetUp() override {
    ClockTest::SetUp();
    // The first callback stores a copy of what the manager sends, so tests can inspect it later.
    // The second answers at once and so calls back into the manager before the manager's own
    // request has returned. The third yields null for whatever string it is given.
    m_manager = std::make_unique<SubscriptionsProvider>(
        [this](ZmqMessage& m, uint32_t) { sent.push_back(std::make_unique<ZmqMessage>(m, false)); },
        [this](ZmqMessage* m, uint32_t kind) { answer(m, kind); }, [](const std::string&) { return nullptr; });
    m_manager->setTimeoutHandler(&m_handler);
  }
  void TearDown() override {
    // The manager has to go first. values and sent are declared after it and would be destroyed
    // before it, while its callbacks use both; resetting it here also keeps the fake clock active
    // during its destruction.
    m_manager.reset();
    ClockTest::TearDown();
  }
  // Answers like the provider's node dispatch and hands the message back.
  void answer(ZmqMessage* m, uint32_t kind) {
    const std::string address = m->getAddressString(0);
    const auto found = values.find(address);
    // Looks at entry 0 only. Anything but a read, and a read of an address missing from values, is
    // answered as an invalid address without data, so erasing an entry from values makes that node
    // fail from then on.
    if (kind == ZmqMessage::READ && found != values.end()) {
      m->setData(&found->second, 0);
      m->setStatusCode(DL_OK, 0);
    } else {
      clearEntryData(*m, 0);
      m->setStatusCode(DL_INVALID_ADDRESS, 0);
    }
    // The provider keeps the answered message and frees it afterwards.
    m_manager->handleProviderMessage(m, m->getMessageType(0).type);
    delete m;
  }
  void client(ZmqMessage::MessageTypes kind, const std::string& address, uint32_t id, const Props& p = {},
              const std::string& identity = "c1") {
    const Variant v = properties(p);
    // release() gives the message to the manager, so the caller must not use or free it
    // afterwards. The properties are attached whatever the kind, so keep-alives and unsubscribes
    // carry them too.
    m_manager->handleClientMessage(message(kind, address, id, identity, &v).release(), kind);
  }
  // Jumps the whole distance and then runs the timers once, with no steps in between. A test that
  // needs two rounds has to call it twice.
  void tick(uint32_t ms) {
    advance(ms);
    m_handler.handleTimeouts();
  }
  // The pointers refer to messages owned by sent and dangle after sent.clear().
  std::vector<const ZmqMessage*> ofKind(uint32_t kind) {
    std::vector<const ZmqMessage*> out;
    for (const auto& m : sent) {
      if (m->getMessageType(0).type == kind) out.push_back(m.get());
    }
    return out;
  }

  TimeoutHandler m_handler;
  std::unique_ptr<SubscriptionsProvider> m_manager;
  std::map<std::string, Variant> values;
  std::vector<std::unique_ptr<ZmqMessage>> sent;
};

TEST_F(ManagerTest, SubscribesOfOneRequestIdShareOneSubscription) {
  values["a"] = number(1);
  values["b"] = number(2);
  values["c"] = number(3);
  // Same identity and same request id, so the second and third subscribe add a node to the
  // existing subscription instead of making a new one.
  for (const char* node : {"a", "b", "c"}) client(ZmqMessage::SUBSCRIPTION, node, 5);
  ASSERT_EQ(SubscriptionsProviderTestAccess::count(*m_manager), 1u);
  EXPECT_EQ((*SubscriptionsProviderTestAccess::subscriptions(*m_manager).begin())->nodes.size(), 3u);
  EXPECT_EQ(ofKind(ZmqMessage::SUBSCRIPTION).size(), 3u);  // the initial values

  sent.clear();
  client(ZmqMessage::KEEPALIVE, "a", 5);
  // Nothing was subscribed under request id 6. The client is told so with DL_TIMEOUT, while the
  // known id 5 is answered with DL_OK.
  client(ZmqMessage::KEEPALIVE, "a", 6);
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0]->getStatusCode(0), DL_OK);
  EXPECT_EQ(sent[1]->getStatusCode(0), DL_TIMEOUT);
  // The keep-alive goes back as it came, its data part included.
  const Variant echoed = frameValue(sent[0]->getData(0));
  const Variant asked = properties({});
  EXPECT_TRUE(subutil::sameValue(echoed, asked));
}

// A refused subscribe goes back without the properties it came with: the
// client would hand them to the user as the node's value.
TEST_F(ManagerTest, RefusedSubscribeGoesBackWithoutItsProperties) {
  values["a"] = number(1);
  // A sampling interval of 0 asks for a real-time subscription, which is turned down here even
  // though the node exists and could be read.
  client(ZmqMessage::SUBSCRIPTION, "a", 7, Props{.rules = {Rules{.sampling = 0}}});
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0]->getStatusCode(0), DL_INVALID_CONFIGURATION);
  EXPECT_EQ(frameValue(sent[0]->getData(0)).getType(), VariantType::UNKNOWN);
}

TEST_F(ManagerTest, UnsubscriptionRemovesTheNodeOfEntryZeroOnly) {
  values["a"] = number(1);
  values["b"] = number(2);
  client(ZmqMessage::SUBSCRIPTION, "a", 5);
  client(ZmqMessage::SUBSCRIPTION, "b", 5);
  sent.clear();
  auto both = message(ZmqMessage::UNSUBSCRIPTION, "a", 5, "c1");
  // The second entry names a node that is subscribed, yet it must stay: an unsubscribe acts on
  // entry 0 alone and gets a single answer.
  both->addData("b", nullptr, 0);
  m_manager->handleClientMessage(both.release(), ZmqMessage::UNSUBSCRIPTION);
  ASSERT_EQ(SubscriptionsProviderTestAccess::count(*m_manager), 1u);
  const auto& nodes = (*SubscriptionsProviderTestAccess::subscriptions(*m_manager).begin())->nodes;
  EXPECT_EQ(nodes.size(), 1u);
  EXPECT_EQ(nodes.count("b"), 1u);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0]->getStatusCode(0), DL_OK);
}

TEST_F(ManagerTest, PublishTickSendsChangedValuesInOneMessage) {
  values["a"] = number(1);
  values["b"] = number(2);
  Props p;
  // No sampling rule is given, so the sample interval follows the publish interval and is 100 ms
  // as well.
  p.publish = 100;
  client(ZmqMessage::SUBSCRIPTION, "a", 5, p);
  client(ZmqMessage::SUBSCRIPTION, "b", 5, p);
  sent.clear();
  values["a"] = number(10);
  values["b"] = number(20);
  tick(100);  // sample and publish fall due together; sampling runs first
  tick(100);
  auto notes = ofKind(ZmqMessage::NOTIFICATION);
  // One message over both ticks: once 10 and 20 have been published, the other tick finds nothing
  // new. It carries both nodes as two entries rather than one message per node.
  ASSERT_EQ(notes.size(), 1u);
  ASSERT_EQ(notes[0]->getDataCount(), 2u);
  EXPECT_STREQ(addressText(*notes[0], 0), "a");
  EXPECT_STREQ(addressText(*notes[0], 1), "b");
  sent.clear();
  tick(100);  // nothing changed
  EXPECT_TRUE(ofKind(ZmqMessage::NOTIFICATION).empty());
}

TEST_F(ManagerTest, WriteTriggersReadAndFailedNodeIsDroppedAfterOneError) {
  values["a"] = number(1);
  values["gone"] = number(2);
  Props p;
  p.publish = 100;
  client(ZmqMessage::SUBSCRIPTION, "a", 5, p);
  client(ZmqMessage::SUBSCRIPTION, "gone", 5, p);
  // The node was readable when it was subscribed and disappears afterwards, so the failure shows
  // up in a later read and not in the answer to the subscribe.
  values.erase("gone");
  values["a"] = number(7);
  ZmqMessage write(ZmqMessage::WRITE, "a", 99, Variant());
  write.setStatusCode(DL_OK, 0);
  sent.clear();
  // The message is a local object here, so unlike handleClientMessage() this call must not take
  // ownership of it.
  m_manager->triggerRead(&write, ZmqMessage::WRITE);
  tick(50);  // no sample yet: the value came from the write
  // At 110 ms the 100 ms timers have run and the sample has met the missing node.
  tick(60);
  auto notes = ofKind(ZmqMessage::NOTIFICATION);
  ASSERT_GE(notes.size(), 1u);
  size_t errors = 0;
  // Error codes are negative when seen as signed 32-bit numbers, hence the cast. Exactly one
  // notification may report the failure, since the node is dropped with it and not read again.
  for (const auto* n : notes) errors += (static_cast<int32_t>(n->getStatusCode(0)) < 0) ? 1 : 0;
  EXPECT_EQ(errors, 1u);
  EXPECT_EQ((*SubscriptionsProviderTestAccess::subscriptions(*m_manager).begin())->nodes.count("gone"), 0u);
}

TEST_F(ManagerTest, SilentClientLosesSubscriptionWithOneUnsubscription) {
  values["a"] = number(1);
  values["b"] = number(2);
  Props p;
  p.keepalive = 1000;
  const Variant props = properties(p);
  Variant token;
  token.setValue(std::string("subscriber-token"));
  for (const char* node : {"a", "b"}) {
    auto m = message(ZmqMessage::SUBSCRIPTION, node, 5, "c1", &props);
    // Set by hand because client() attaches no token. Without one on the subscribes, the check for
    // a null token at the end would prove nothing.
    m->setToken(&token);
    m_manager->handleClientMessage(m.release(), ZmqMessage::SUBSCRIPTION);
  }
  ASSERT_EQ(SubscriptionsProviderTestAccess::count(*m_manager), 1u);
  sent.clear();
  tick(1400);
  EXPECT_EQ(SubscriptionsProviderTestAccess::count(*m_manager), 1u);
  tick(200);  // 1.5 x keep-alive
  // A second pass of the timers at 1610 ms. At 1400 ms the subscription was still there; its limit
  // is 1500 ms, and the removal is checked only after this pass.
  tick(10);
  EXPECT_EQ(SubscriptionsProviderTestAccess::count(*m_manager), 0u);
  auto gone = ofKind(ZmqMessage::UNSUBSCRIPTION);
  ASSERT_EQ(gone.size(), 1u);
  EXPECT_EQ(gone[0]->getDataCount(), 2u);
  EXPECT_EQ(gone[0]->getStatusCode(0), DL_TIMEOUT);
  EXPECT_STREQ(addressText(*gone[0], 0), "a");
  EXPECT_STREQ(addressText(*gone[0], 1), "b");
  EXPECT_EQ(gone[0]->getRequestID(0), 5u);
  // A message of its own: no routing identity, no token.
  EXPECT_EQ(gone[0]->getClientIdentity(), nullptr);
  EXPECT_EQ(gone[0]->getToken(), nullptr);
}

TEST_F(ManagerTest, UnsubscribingTheLastNodeRemovesTheSubscriptionQuietly) {
  values["a"] = number(1);
  client(ZmqMessage::SUBSCRIPTION, "a", 5);
  sent.clear();
  client(ZmqMessage::UNSUBSCRIPTION, "a", 5);
  EXPECT_EQ(SubscriptionsProviderTestAccess::count(*m_manager), 0u);
  // The single message is the answer to the unsubscribe. A client that leaves by itself gets no
  // extra DL_TIMEOUT notice, unlike one that fell silent.
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0]->getStatusCode(0), DL_OK);
}

// A sequence number or timestamp of 0 counts as not given, and the manager fills it in when the
// event is published.
Variant eventInfo(const std::string& node, uint64_t sequence = 0, uint64_t timestamp = 0) {
  flatbuffers::FlatBufferBuilder b(128);
  b.Finish(CreateEventInfoDirect(b, "alarm", node.c_str(), "src", timestamp, sequence));
  Variant v;
  v.setFlatbuffers(b.GetBufferPointer(), b.GetSize());
  return v;
}

TEST_F(ManagerTest, EventsGetRunningSequenceNumbersAndReachEventSubscriptions) {
  Props p;
  p.publish = 100;
  // The queue holds 10, so the four events below fit and none is discarded before the publish
  // tick. With the default size of 1 they would not all arrive.
  p.rules = {Rules{.queue = std::make_pair(10u, QueueBehaviour_DiscardOldest), .trigger = DataChangeTrigger_Event}};
  client(ZmqMessage::SUBSCRIPTION, "ev", 5, p);
  ASSERT_EQ(ofKind(ZmqMessage::KEEPALIVE).size(), 1u);  // event-only: no initial read
  // 0 asks for the next number and any other value is taken over, with counting going on from
  // there: 0, 0, 10, 0 become 1, 2, 10, 11.
  for (uint64_t seq : {0, 0, 10, 0}) {
    EXPECT_EQ(m_manager->publishEvent(number(1), eventInfo("ev", seq), false), DL_OK);
  }
  // An event for a node nobody subscribed to is no error; it just must not show up among the four
  // entries. An empty node and an info that is no table are refused.
  EXPECT_EQ(m_manager->publishEvent(number(1), eventInfo("other"), false), DL_OK);
  EXPECT_EQ(m_manager->publishEvent(number(1), eventInfo(""), false), DL_INVALID_ADDRESS);
  EXPECT_EQ(m_manager->publishEvent(number(1), number(2), false), DL_TYPE_MISMATCH);
  tick(100);
  auto events = ofKind(ZmqMessage::NOTIFICATION_EVENT);
  ASSERT_EQ(events.size(), 1u);
  ASSERT_EQ(events[0]->getDataCount(), 4u);
  std::vector<uint64_t> sequences;
  for (uint64_t n = 0; n < 4; ++n) {
    const Variant info = frameValue(events[0]->getNotifyInfo(n));
    // Stops the test before GetRoot() would interpret bytes that are not a table.
    ASSERT_EQ(info.getType(), VariantType::FLATBUFFERS);
    const auto* table = flatbuffers::GetRoot<NotifyInfo>(info.getData());
    sequences.push_back(table->sequenceNumber());
    // The events were given a timestamp of 0, so a value here was filled in on publishing.
    EXPECT_NE(table->timestamp(), 0u);
  }
  EXPECT_EQ(sequences, (std::vector<uint64_t>{1, 2, 10, 11}));
}

// ---- items published by a node that handles its subscriptions -----------

TEST(SubscriptionMsgProvider, PublishGroupsConsecutiveItemsOfOneType) {
  const Variant v = properties({});
  auto m = message(ZmqMessage::SUBSCRIPTION, "n", 1, "id", &v);
  std::vector<std::unique_ptr<ZmqMessage>> sent;
  SubscriptionMsgProvider sub(*m, [&](ZmqMessage& out, uint32_t) { sent.push_back(std::make_unique<ZmqMessage>(out, false)); });
  ASSERT_EQ(sub.copyMessage(), DL_OK);
  std::vector<NotifyItem> items;
  const std::string nodes[] = {"x", "y", "z", "w"};
  const NotifyType types[] = {NotifyType_Data, NotifyType_Data, NotifyType_Browse, NotifyType_Data};
  for (int i = 0; i < 4; ++i) {
    NotifyItem item;
    item.data = number(i);
    flatbuffers::FlatBufferBuilder b(64);
    b.Finish(CreateNotifyInfoDirect(b, nodes[i].c_str(), 5, types[i]));
    item.info.setFlatbuffers(b.GetBufferPointer(), b.GetSize());
    items.push_back(item);
  }
  NotifyItem bad;
  bad.info = number(1);
  // The list becomes x, bad, y, z, w. The bad item is skipped without splitting x and y, which
  // share a message; z is a browse item and gets its own; w is data again but doesn't join x and
  // y, because only neighbours are grouped and the order is kept. The mismatch is returned
  // although the good items went out.
  items.insert(items.begin() + 1, bad);
  EXPECT_EQ(sub.publish(DL_OK, items), DL_TYPE_MISMATCH);
  ASSERT_EQ(sent.size(), 3u);
  EXPECT_EQ(sent[0]->getMessageType(0).type, ZmqMessage::NOTIFICATION);
  EXPECT_EQ(sent[0]->getDataCount(), 2u);
  EXPECT_EQ(sent[1]->getMessageType(0).type, ZmqMessage::NOTIFICATION_BROWSE);
  EXPECT_EQ(sent[2]->getMessageType(0).type, ZmqMessage::NOTIFICATION);
  EXPECT_EQ(sent[2]->getDataCount(), 1u);
}


// ---- the client's record of one subscription ------------------------------

class ClientRecordTest : public ClockTest {
 protected:
  std::unique_ptr<SubscriptionMsgClient> record(const Props& p) {
    const Variant v = properties(p);
    // This message is freed when the function returns, so the record has to work from then on with
    // what it took over from it.
    auto m = message(ZmqMessage::SUBSCRIPTION, "n", 1, "", &v);
    auto made = std::make_unique<SubscriptionMsgClient>(*m);
    EXPECT_EQ(made->copyMessage(), DL_OK);
    return made;
  }
};

TEST_F(ClientRecordTest, TimersTakeTheirPeriodsAndTheUsersSignOfLifeComesAfter1500ms) {
  const struct {
    Props props;
    uint32_t keepalive, error;
  } cases[] = {{Props{}, 60000, 10000}, {Props{.keepalive = 3000, .error = 700}, 3000, 700}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.keepalive);
    TimeoutHandler handler;
    auto sub = record(c.props);
    std::vector<DlResult> results;
    std::vector<std::vector<NotifyItem>> lists;
    sub->setNotification([&](DlResult r, const std::vector<NotifyItem>& items) {
      results.push_back(r);
      lists.push_back(items);
    });
    const SubscriptionMsgClient::Send send = [](ZmqMessage&) {};
    // Creates three timers: the keep-alive to the provider, the retry of nodes in error, and the
    // sign of life to the user. The last starts at 1500 ms whatever the keep-alive interval is.
    sub->setupTimeouts(&handler, send);
    ASSERT_NE(sub->keepaliveTimer, nullptr);
    ASSERT_NE(sub->errorTimer, nullptr);
    ASSERT_NE(sub->clientKeepaliveTimer, nullptr);
    EXPECT_EQ(sub->keepaliveInterval, c.keepalive);
    EXPECT_EQ(TimeoutTestAccess::period(*sub->keepaliveTimer), c.keepalive);
    EXPECT_EQ(TimeoutTestAccess::period(*sub->errorTimer), c.error);
    EXPECT_EQ(TimeoutTestAccess::period(*sub->clientKeepaliveTimer), 1500u);

    // The notifier's tick: one Keepalive item with an empty node, no data;
    // from then on the period is the keep-alive interval.
    sub->sendKeepaliveClient()();
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0], DlResult(DL_OK));
    ASSERT_EQ(lists[0].size(), 1u);
    EXPECT_EQ(lists[0][0].data.getType(), VariantType::UNKNOWN);
    ASSERT_EQ(lists[0][0].info.getType(), VariantType::FLATBUFFERS);
    const auto* info = flatbuffers::GetRoot<NotifyInfo>(lists[0][0].info.getData());
    // The node field has to be present and empty. FlatBuffers returns null for an absent string,
    // which would crash a user who reads the name.
    ASSERT_NE(info->node(), nullptr);
    EXPECT_STREQ(info->node()->c_str(), "");
    EXPECT_EQ(info->notifyType(), NotifyType_Keepalive);
    EXPECT_EQ(TimeoutTestAccess::period(*sub->clientKeepaliveTimer), c.keepalive);
  }
}

TEST_F(ClientRecordTest, HealthyNodesGetKeepalivesAndNodesInErrorAreSubscribedAgain) {
  TimeoutHandler handler;
  auto sub = record(Props{});
  std::vector<std::pair<uint32_t, std::string>> sent;
  const SubscriptionMsgClient::Send send = [&](ZmqMessage& m) {
    sent.emplace_back(m.getMessageType(0).type, m.getAddressString(0));
  };
  sub->setupTimeouts(&handler, send);
  // operator[] creates the entries, and a new entry is healthy. b goes in before a, but the
  // messages are expected in address order.
  sub->nodeList["b"];
  sub->nodeList["a"];
  sub->nodeList["c"].inError = true;
  // sendKeepalive() and resendErrorNodes() return the function a timer would run. The second pair
  // of parentheses runs it directly, so the clock needn't move.
  sub->sendKeepalive(send)();
  sub->resendErrorNodes(send)();
  const std::vector<std::pair<uint32_t, std::string>> expected = {
      {ZmqMessage::KEEPALIVE, "a"}, {ZmqMessage::KEEPALIVE, "b"}, {ZmqMessage::SUBSCRIPTION, "c"}};
  EXPECT_EQ(sent, expected);
  // Sending the subscribe again is not yet a success, so the node stays in error and will be tried
  // again.
  EXPECT_TRUE(sub->nodeList.at("c").inError);

  // Without a healthy node no keep-alive goes out.
  sent.clear();
  for (auto& [address, item] : sub->nodeList) item.inError = true;
  sub->sendKeepalive(send)();
  EXPECT_TRUE(sent.empty());
}

TEST_F(ClientRecordTest, DisconnectReportsEachHealthyNodeOnceAsLost) {
  auto sub = record(Props{});
  sub->nodeList["a"];
  sub->nodeList["b"].inError = true;
  sub->nodeList["c"];
  std::vector<DlResult> results;
  std::vector<std::string> nodes;
  sub->setNotification([&](DlResult r, const std::vector<NotifyItem>& items) {
    results.push_back(r);
    for (const NotifyItem& item : items) {
      const auto* info = flatbuffers::GetRoot<NotifyInfo>(item.info.getData());
      EXPECT_EQ(info->notifyType(), NotifyType_Data);
      EXPECT_EQ(item.data.getType(), VariantType::UNKNOWN);
      nodes.push_back(info->node() != nullptr ? info->node()->str() : "?");
    }
  });
  sub->disconnect();
  // The first call has marked the healthy nodes as in error, so the second finds none to report
  // and must not call the user at all, not even with an empty list.
  sub->disconnect();
  ASSERT_EQ(results.size(), 1u);
  EXPECT_EQ(results[0], DlResult(DL_CLIENT_NOT_CONNECTED));
  EXPECT_EQ(nodes, (std::vector<std::string>{"a", "c"}));
  for (const auto& [address, item] : sub->nodeList) EXPECT_TRUE(item.inError) << address;
}

TEST_F(ClientRecordTest, CountingFollowsTheLastCountingRule) {
  const struct {
    std::vector<Rules> rules;
    bool counting;
  } cases[] = {
      {{}, false},
      {{Rules{.counting = true}}, true},
      {{Rules{.counting = true}, Rules{.counting = false}}, false},
      {{Rules{.counting = false}, Rules{.counting = true}}, true},
      {{Rules{.counting = true}, Rules{.sampling = 100000}}, true},
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(i);
    TimeoutHandler handler;
    auto sub = record(Props{.rules = cases[i].rules});
    const SubscriptionMsgClient::Send send = [](ZmqMessage&) {};
    sub->setupTimeouts(&handler, send);
    EXPECT_EQ(sub->counting, cases[i].counting);
  }
}

TEST_F(ClientRecordTest, OutdatedOnlyAfterMoreThanTwiceTheKeepaliveInterval) {
  const struct {
    Props props;
    uint32_t limit;
  } cases[] = {{Props{}, 120000}, {Props{.keepalive = 5000}, 10000}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.limit);
    // Without timers, as the broker keeps its records.
    auto sub = record(c.props);
    // With a null handler no timers are made, but the keep-alive interval must still be derived,
    // because isOutdated() depends on it.
    sub->setupTimeouts(nullptr, [](ZmqMessage&) {});
    EXPECT_EQ(sub->keepaliveTimer, nullptr);
    EXPECT_EQ(sub->clientKeepaliveTimer, nullptr);
    // Stamps the record with the current time. The clock keeps running from one case to the next,
    // so the age has to be counted from here.
    sub->updateUsed();
    advance(c.limit);
    // The limit itself is still in time: with 5000 ms the record is current at 10000 ms and
    // outdated at 10001 ms.
    EXPECT_FALSE(sub->isOutdated());
    advance(1);
    EXPECT_TRUE(sub->isOutdated());
  }
}

}  // namespace
}  // namespace comm::datalayer::subtest
