// The broker's side without sockets: limits, browse detection, the
// subscription database and its counters, the settings node and its store,
// and the client's manager.

#include <gtest/gtest.h>
#include "support/fake_clock.h"
#include "support/subscription_access.h"
#include <stdlib.h>

#include <atomic>
#include <cstring>
#include <filesystem>

#include "client.h"
#include "comm/datalayer/datalayer_system.h"
#include "comm/datalayer/persistence_helper.h"
#include "shared_records.h"
#include "sub_database.h"
#include "sub_node_sub_settings.h"
#include "subscription_reflection.h"
#include "subscriptions_client.h"
#include "sub_util.h"
#include "sub_settings_generated.h"
#include "sub_test_util.h"
#include "builtin_schemas.h"
#include "persistence_param_generated.h"
#include "testing/persistence_folder.h"
#include "testing/temp_folder.h"
#include "support/environment.h"
#include <unistd.h>
#include <fstream>
#include <iterator>

namespace comm::datalayer::subtest {
namespace {

// A reference to the fake clock's own counter, so assigning to it moves the clock. A test that
// needs it also has to switch the clock active, and off again at its end.
std::atomic<uint32_t>& g_now = test::FakeClock::now();

// Null when the frame holds no valid SubscriptionProperties. The result is used after the local
// Variant is gone, so it has to point into the frame: keep m alive and its data frame in place
// while reading it.
const SubscriptionProperties* propertiesOf(ZmqMessage& m) {
  const Variant v = frameValue(m.getData(0));
  if (!subutil::verifyVariant<SubscriptionProperties>(v)) return nullptr;
  return flatbuffers::GetRoot<SubscriptionProperties>(v.getData());
}

// What the accessors must report after the limits were applied. An absent interval reads as its
// default, so publish alone cannot tell 1000 sent from nothing sent; publishPresent does.
struct LimitCase {
  Props props;
  uint32_t publish, error;
  uint64_t sampling;   // of the last Sampling rule, 0 when none
  uint32_t queueSize;  // of the last Queueing rule, 0 when none
  bool publishPresent;
};

// Intervals are raised to a minimum and queue sizes cut to a maximum: publish 10 becomes 50, error
// 500 becomes 10000, sampling 1000 becomes 100000, queue 100 becomes 50, while publish 1000 and
// queue 10 stay. A field that was not sent is not added.
TEST(SubscriptionLimits, RequestsAreClampedInPlace) {
  const std::vector<LimitCase> cases = {
      {Props{.publish = 10}, 50, 10000, 0, 0, true},
      {Props{.publish = 1000}, 1000, 10000, 0, 0, true},
      {Props{}, 1000, 10000, 0, 0, false},
      {Props{.error = 500}, 1000, 10000, 0, 0, false},
      {Props{.rules = {Rules{.sampling = 1000}}}, 1000, 10000, 100000, 0, false},
      {Props{.rules = {Rules{.queue = std::make_pair(100u, QueueBehaviour_DiscardOldest)}}}, 1000, 10000, 0, 50,
       false},
      {Props{.rules = {Rules{.queue = std::make_pair(10u, QueueBehaviour_DiscardOldest)}}}, 1000, 10000, 0, 10, false},
      {Props{.rules = {Rules{.sampling = 10, .queue = std::make_pair(60u, QueueBehaviour_DiscardOldest)},
                       Rules{.sampling = 20, .queue = std::make_pair(70u, QueueBehaviour_DiscardNewest)}}},
       1000, 10000, 100000, 50, false},
  };
  SubscriptionDatabase database;
  SubscriptionTestAccess::SettingsNode settings(&database);
  for (size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(i);
    const Variant v = properties(cases[i].props);
    auto m = message(ZmqMessage::SUBSCRIPTION, "n", 1, "id", &v);
    ASSERT_TRUE(settings.limitSubscription(*m));
    const SubscriptionProperties* p = propertiesOf(*m);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->publishInterval(), cases[i].publish);
    EXPECT_EQ(p->errorInterval(), cases[i].error);
    EXPECT_EQ(subutil::hasField(p, SubscriptionProperties::VT_PUBLISHINTERVAL), cases[i].publishPresent);
    if (cases[i].sampling != 0) {
      ASSERT_NE(p->rules(), nullptr);
      // Each Sampling rule is compared, not just one: in the last case 10 and 20 both have to
      // become 100000, as the queue sizes 60 and 70 both have to become 50.
      for (const Property* rule : *p->rules()) {
        if (rule->rule_type() == Properties_Sampling) {
          EXPECT_EQ(rule->rule_as_Sampling()->samplingInterval(), cases[i].sampling);
        }
      }
    }
    if (cases[i].queueSize != 0) {
      for (const Property* rule : *p->rules()) {
        if (rule->rule_type() == Properties_Queueing) {
          EXPECT_EQ(rule->rule_as_Queueing()->queueSize(), cases[i].queueSize);
        }
      }
    }
  }
}

// A frame received over a socket starts wherever the receive buffer puts
// it: the record behind the type code is read and corrected at every
// alignment, and the corrections reach the frame.
TEST(SubscriptionLimits, RequestsInFramesAtAnyAlignmentAreClamped) {
  SubscriptionDatabase database;
  SubscriptionTestAccess::SettingsNode settings(&database);
  const Variant v = properties(Props{.publish = 10, .rules = {Rules{.sampling = 1000}}});
  for (size_t shift = 0; shift < 8; ++shift) {
    SCOPED_TRACE(shift);
    auto m = message(ZmqMessage::SUBSCRIPTION, "n", 1, "id", &v);
    zmq_msg_t* frame = m->getData(0);
    ASSERT_NE(frame, nullptr);
    const size_t size = zmq_msg_size(frame);
    // The payload behind the 4-byte type code starts `shift` bytes past an
    // 8-byte boundary.
    std::vector<uint64_t> storage(size / 8 + 3);
    // The copy starts at most 4 + 7 = 11 bytes into the storage. For a frame of 100 bytes the
    // storage has 100 / 8 + 3 = 15 words, 120 bytes, and at most 111 are needed.
    uint8_t* at = reinterpret_cast<uint8_t*>(storage.data()) + 4 + shift;
    std::memcpy(at, zmq_msg_data(frame), size);
    // The frame's old content is released before the message is initialised again; otherwise its
    // memory would be lost.
    zmq_msg_close(frame);
    // With a null free function zmq uses these bytes where they are and never frees them; storage
    // keeps owning them.
    ASSERT_EQ(zmq_msg_init_data(frame, at, size, nullptr, nullptr), 0);

    ASSERT_TRUE(settings.limitSubscription(*m));
    // The same address as before shows that the record was corrected in place and the frame not
    // replaced, which would have undone the chosen alignment.
    EXPECT_EQ(zmq_msg_data(m->getData(0)), at);
    const Variant limited = frameValue(m->getData(0));
    ASSERT_TRUE(subutil::verifyVariant<SubscriptionProperties>(limited));
    const auto* p = flatbuffers::GetRoot<SubscriptionProperties>(limited.getData());
    EXPECT_EQ(p->publishInterval(), 50u);
    ASSERT_NE(p->rules(), nullptr);
    ASSERT_EQ(p->rules()->size(), 1u);
    ASSERT_EQ(p->rules()->Get(0)->rule_type(), Properties_Sampling);
    EXPECT_EQ(p->rules()->Get(0)->rule_as_Sampling()->samplingInterval(), 100000u);
  }
}

TEST(SubscriptionLimits, UnusableRequestsAreRefusedOtherTrafficPasses) {
  SubscriptionDatabase database;
  SubscriptionTestAccess::SettingsNode settings(&database);
  Variant text, strings;
  text.setValue(std::string("x"));
  strings.setValue(std::vector<std::string>{"a"});
  Props noId;
  noId.withId = false;
  const Variant broken = properties(noId);
  // In turn: no data at all, a string, an array of strings, and a properties table that lacks its
  // required id.
  for (const Variant* data : std::vector<const Variant*>{nullptr, &text, &strings, &broken}) {
    auto m = message(ZmqMessage::SUBSCRIPTION, "n", 1, "id", data);
    EXPECT_FALSE(settings.limitSubscription(*m));
  }
  // The text that makes a subscription unusable does not matter here, since the limits apply to
  // subscription requests only.
  for (auto kind : {ZmqMessage::UNSUBSCRIPTION, ZmqMessage::KEEPALIVE}) {
    auto m = message(kind, "n", 1, "id", &text);
    EXPECT_TRUE(settings.limitSubscription(*m));
  }
  auto answer = message(ZmqMessage::SUBSCRIPTION, "n", 1, "id", &text);
  // A status code turns the message into an answer, and answers pass whatever data they carry.
  answer->setStatusCode(DL_OK, 0);
  EXPECT_TRUE(settings.limitSubscription(*answer));
}

// Books real-time subscriptions of distinct nodes until the count is n.
void bookRealtime(SubscriptionDatabase& database, uint32_t n, const Props& p) {
  const Variant v = properties(p);
  for (uint32_t i = 0; i < n; ++i) {
    // The node address has to differ each time, because subscribing the same node again under one
    // identity and id does not raise the count. Identity and id stay the same, so all nodes belong
    // to one subscription.
    auto m = message(ZmqMessage::SUBSCRIPTION, "rt/" + std::to_string(i), 1, "rtclient", &v);
    database.handleMessage(*m);
  }
}

// The limit is compared with what the database has booked before the request: with 49 nodes booked
// the next request passes and makes 50, and from then on real-time requests are refused.
TEST(SubscriptionLimits, RealTimeRequestsStopAtTheMaximumAndEveryRealTimeRuleCounts) {
  SubscriptionDatabase database;
  SubscriptionTestAccess::SettingsNode settings(&database);
  Props realtime{.rules = {Rules{.sampling = 0}}};
  bookRealtime(database, 49, realtime);
  ASSERT_EQ(database.getStats().numberRTSubscribedNodes, 49u);
  const Variant v = properties(realtime);
  auto m = message(ZmqMessage::SUBSCRIPTION, "rt/49", 1, "rtclient", &v);
  // Admission and booking are separate steps, in this order: the settings node judges the request
  // against the database, then the database books it.
  EXPECT_TRUE(settings.limitSubscription(*m));
  database.handleMessage(*m);
  ASSERT_EQ(database.getStats().numberRTSubscribedNodes, 50u);
  auto again = message(ZmqMessage::SUBSCRIPTION, "rt/0", 1, "rtclient", &v);
  EXPECT_FALSE(settings.limitSubscription(*again));  // even for a node it holds

  // A real-time rule anywhere among the rules is refused at the maximum,
  // whichever Sampling rule comes last; rules without an interval or with
  // a sampled one pass.
  struct Case {
    std::vector<Rules> rules;
    bool admitted;
  };
  const std::vector<Case> cases = {
      {{Rules{.sampling = 0}, Rules{.sampling = 200000}}, false},
      {{Rules{.sampling = 200000}, Rules{.sampling = 0}}, false},
      {{Rules{.sampling = 0}, Rules{.samplingWithoutField = true}}, false},
      {{Rules{.samplingWithoutField = true}, Rules{.sampling = 200000}}, true},
  };
  // Each case gets an id of its own, and the trace prints that id: 2 stands for the first case, 5
  // for the last.
  uint32_t id = 2;
  for (const Case& c : cases) {
    SCOPED_TRACE(id);
    const Variant rules = properties(Props{.rules = c.rules});
    auto request = message(ZmqMessage::SUBSCRIPTION, "x", id++, "other", &rules);
    EXPECT_EQ(settings.limitSubscription(*request), c.admitted);
  }
}

// Rules of other kinds are passed over until the first ChangeEvents rule, and later ones no longer
// count. With a StatusValue rule in front, browse is an explicit false there and the browse rule
// behind it has no effect.
TEST(SubscriptionReflection, FirstChangeEventsRuleDecidesBrowse) {
  SubscriptionReflection reflection(nullptr, nullptr);
  struct Case {
    std::vector<Rules> rules;
    bool browse;
  };
  const std::vector<Case> cases = {
      {{}, false},
      {{Rules{.browse = true}}, true},
      {{Rules{.trigger = DataChangeTrigger_StatusValue}, Rules{.browse = true}}, false},
      {{Rules{.browse = true}, Rules{.trigger = DataChangeTrigger_StatusValue}}, true},
      {{Rules{.sampling = 1000}, Rules{.browse = true}}, true},
  };
  for (const Case& c : cases) {
    const Variant v = properties(Props{.rules = c.rules});
    auto m = message(ZmqMessage::SUBSCRIPTION, "n", 1, "id", &v);
    EXPECT_EQ(reflection.isBrowse(*m), c.browse);
    // The same properties in a keep-alive do not make a browse subscription: the message type is
    // checked too.
    auto keepalive = message(ZmqMessage::KEEPALIVE, "n", 1, "id", &v);
    EXPECT_FALSE(reflection.isBrowse(*keepalive));
  }
}

// ---- database --------------------------------------------------------------

TEST(SubscriptionDatabase, CountsClientsSubscriptionsAndNodes) {
  // Four messages, but "a" under id 1 comes twice and counts once. That leaves the ids 1 and 2 as
  // two subscriptions, and a and b under 1 plus a under 2 as three subscribed nodes.
  SubscriptionDatabase database;
  const Variant v = properties({});
  for (auto [node, id] : std::vector<std::pair<std::string, uint32_t>>{{"a", 1}, {"b", 1}, {"a", 1}, {"a", 2}}) {
    // The length is given because the identity starts with a zero byte, at which a plain C string
    // would end. The client's name is "client-" and the bytes in hex.
    auto m = message(ZmqMessage::SUBSCRIPTION, node, id, std::string("\x00\x6b\x8b\x45\x67", 5), &v);
    database.handleMessage(*m);
  }
  auto stats = database.getStats();
  EXPECT_EQ(stats.numberClients, 1u);
  EXPECT_EQ(stats.numberSubscriptions, 2u);
  EXPECT_EQ(stats.numberSubscribedNodes, 3u);
  EXPECT_EQ(database.getClients(), (std::set<std::string>{"client-006b8b4567"}));
  // Both subscriptions carry the properties id "sub", so the set of names has one entry although
  // two subscriptions are counted.
  EXPECT_EQ(database.getSubscriptionIDs("client-006b8b4567"), (std::set<std::string>{"sub"}));

  // Keep-alives and notifications of unknown subscriptions create nothing.
  auto stray = message(ZmqMessage::KEEPALIVE, "a", 9, "zz", &v);
  database.handleMessage(*stray);
  EXPECT_EQ(database.getStats().numberSubscriptions, 2u);
}

// Entry 0 names "a", and only that node is taken off the books: three real-time nodes become two,
// although the message lists b and c as well. Client and subscription stay as long as a node is
// left.
TEST(SubscriptionDatabase, MultiEntryUnsubscriptionIsBookedByEntryZero) {
  SubscriptionDatabase database;
  const Variant v = properties(Props{.rules = {Rules{.sampling = 0}}});
  for (const char* node : {"a", "b", "c"}) {
    auto m = message(ZmqMessage::SUBSCRIPTION, node, 1, "cl", &v);
    database.handleMessage(*m);
  }
  ASSERT_EQ(database.getStats().numberRTSubscribedNodes, 3u);
  auto gone = message(ZmqMessage::UNSUBSCRIPTION, "a", 1, "cl");
  gone->addData("b", nullptr, 0);
  gone->addData("c", nullptr, 0);
  gone->setStatusCode(DL_TIMEOUT, 0);
  database.handleMessage(*gone);
  auto stats = database.getStats();
  EXPECT_EQ(stats.numberClients, 1u);
  EXPECT_EQ(stats.numberSubscriptions, 1u);
  EXPECT_EQ(stats.numberSubscribedNodes, 2u);
  EXPECT_EQ(stats.numberRTSubscribedNodes, 2u);
  const auto nodes = database.getSubscriptionNodes("client-636c", "sub");  // the identity "cl" in hex
  EXPECT_EQ(nodes.size(), 2u);
  EXPECT_EQ(nodes.count("a"), 0u);
  // The other nodes go singly, the record with the last of them.
  for (const char* node : {"b", "c"}) {
    auto single = message(ZmqMessage::UNSUBSCRIPTION, node, 1, "cl");
    database.handleMessage(*single);
  }
  stats = database.getStats();
  EXPECT_EQ(stats.numberClients, 0u);
  EXPECT_EQ(stats.numberSubscriptions, 0u);
  EXPECT_EQ(stats.numberSubscribedNodes, 0u);
  EXPECT_EQ(stats.numberRTSubscribedNodes, 0u);
}

TEST(SubscriptionDatabase, NegativeAnswerRemovesAndSilenceIsCollected) {
  g_now = 1000;
  // The clock is switched before the database exists, so everything it books is stamped with the
  // fake time.
  test::FakeClock::active() = true;
  SubscriptionDatabase database;
  const Variant v = properties(Props{.keepalive = 1000});
  auto a = message(ZmqMessage::SUBSCRIPTION, "a", 1, "cl", &v);
  database.handleMessage(*a);
  auto answer = message(ZmqMessage::SUBSCRIPTION, "a", 1, "cl");
  // An answer is matched to its request by identity, id and node; a negative status takes the
  // booked node out again, and with it the subscription that has no other.
  answer->setStatusCode(DL_INVALID_ADDRESS, 0);
  database.handleMessage(*answer);
  EXPECT_EQ(database.getStats().numberSubscriptions, 0u);

  auto b = message(ZmqMessage::SUBSCRIPTION, "b", 2, "cl", &v);
  database.handleMessage(*b);
  // Booked at 1000 with a keep-alive interval of 1000, the subscription is 2000 old at time 3000,
  // which is still allowed. At 3001 it is older than two intervals and is collected.
  g_now += 2000;
  database.garbageCollection();
  EXPECT_EQ(database.getStats().numberSubscriptions, 1u);  // exactly twice the interval
  g_now += 1;
  database.garbageCollection();
  EXPECT_EQ(database.getStats().numberSubscriptions, 0u);
  // The clock is shared by the whole process, so tests that run later must find it switched off.
  test::FakeClock::active() = false;
}

TEST(SubscriptionBrowseBroker, RepeatedBrowseResultsAreDropped) {
  SubscriptionReflection reflection(nullptr, nullptr);
  const Variant v = properties(Props{.rules = {Rules{.browse = true}}});
  auto sub = message(ZmqMessage::SUBSCRIPTION, "n", 1, "cl", &v);
  // The subscription has to pass through first: it makes the reflection know the node as browsed,
  // and only then are results compared.
  ASSERT_TRUE(reflection.handleMessage(*sub));
  Variant list1, list2;
  list1.setValue(std::vector<std::string>{"x"});
  list2.setValue(std::vector<std::string>{"x", "y"});
  // A result is compared with the one before it: the first list is forwarded, the same list again
  // is dropped, and the longer one is forwarded.
  const std::vector<std::pair<const Variant*, bool>> steps = {{&list1, true}, {&list1, false}, {&list2, true}};
  for (auto [list, forwarded] : steps) {
    auto note = message(ZmqMessage::NOTIFICATION_BROWSE, "n", 1, "cl", list);
    note->setStatusCode(DL_OK, 0);
    EXPECT_EQ(reflection.handleBrowse(*note), forwarded);
  }
  // This identity never subscribed, so there is no earlier result to compare with and the message
  // is forwarded.
  auto other = message(ZmqMessage::NOTIFICATION_BROWSE, "n", 1, "unknown", &list1);
  EXPECT_TRUE(reflection.handleBrowse(*other));
}

// ---- settings --------------------------------------------------------------

// An unstarted system in its own folder: its persistence and JSON
// converter, no provider. Loading JSON files needs the helper's client; one
// that never connects is enough here.
class SettingsSystem {
 public:
  explicit SettingsSystem(const std::string& folder) : m_context(zmq_ctx_new()) {
    ClientOptions options;
    options.readyWaitMs = 10;
    m_internal = std::make_unique<Client>(m_context, "inproc://subs-settings-nobody", nullptr, nullptr, options);
    m_system = std::make_unique<DatalayerSystem>(std::string(), DatalayerSystemOptions());
    testing_support::setPersistenceFolder(m_system->getBrokerBindNode(BindNode::BASE_PATH), folder);
    // The helper gets a plain pointer to the client, which therefore has to live until the system
    // is gone.
    m_system->persistenceHelper()->setDatalayerClient(m_internal.get());
  }
  // The order matters. The helper stops first and the system goes before the client it points to.
  // The context comes last, because zmq_ctx_term waits until the sockets made from it are closed.
  ~SettingsSystem() {
    m_system->persistenceHelper()->stop();
    m_system.reset();
    m_internal.reset();
    zmq_ctx_term(m_context);
  }
  DatalayerSystem* get() { return m_system.get(); }

 private:
  void* m_context;
  std::unique_ptr<Client> m_internal;
  std::unique_ptr<DatalayerSystem> m_system;
};

// Starts with a slash because it is appended to the path of the test's folder.
constexpr const char* kActiveSettings = "/solutions/activeConfiguration/datalayer/subscriptions/settings.json";

// Only the publish interval and the buffer size vary between the tests. ForceDefaults writes
// values equal to a default as well, so the table always carries all its fields, unlike the empty
// table of the restart test.
Variant settingsTable(uint32_t publish, uint32_t buffer) {
  flatbuffers::FlatBufferBuilder b(64);
  b.ForceDefaults(true);
  b.Finish(CreateSubscriptionSettings(b, publish, 100000, buffer, 10000, 50));
  Variant v;
  v.setFlatbuffers(b.GetBufferPointer(), b.GetSize());
  return v;
}

// The result starts as DL_FAILED, so a write that is never answered shows up as a failure. The
// callback refers to a local, which requires onWrite to answer before it returns.
DlResult write(SubNodeSubscriptionSettings& node, const Variant& value) {
  DlResult result = DL_FAILED;
  node.onWrite("datalayer/subscriptions/settings", &value, [&](DlResult r, const Variant*) { result = r; });
  return result;
}

// The limits are read from the node itself through the test access, so the checks do not depend on
// the node's own read.
uint32_t publishOf(const SubNodeSubscriptionSettings& node) {
  return SubscriptionTestAccess::minimumPublishInterval(node);
}
uint32_t bufferOf(const SubNodeSubscriptionSettings& node) { return SubscriptionTestAccess::maximumBufferSize(node); }

// The restart is played by a second node with a new database on the same system: the stored file
// is all that links it to the first.
TEST(SubscriptionSettings, WritesAreSavedAndSurviveARestart) {
  test::TempDir folder("subs-settings");
  SettingsSystem system(folder.path());
  {
    SubscriptionDatabase database;
    SubNodeSubscriptionSettings node(system.get(), &database);
    EXPECT_EQ(write(node, settingsTable(200, 20)), DL_OK);
    EXPECT_EQ(publishOf(node), 200u);
    EXPECT_TRUE(std::filesystem::exists(folder.path() + kActiveSettings));
  }
  {
    SubscriptionDatabase database;
    SubNodeSubscriptionSettings node(system.get(), &database);
    // A new node starts with the defaults; stored values arrive only with loadConfig().
    EXPECT_EQ(publishOf(node), 50u);
    // An empty Variant names no configuration, so the active one is loaded.
    node.loadConfig(Variant());
    EXPECT_EQ(publishOf(node), 200u);
    EXPECT_EQ(bufferOf(node), 20u);
    // An empty table brings back every default.
    flatbuffers::FlatBufferBuilder b(32);
    // Built without ForceDefaults and without any field, so the table says nothing and the node
    // has to fall back to its defaults: 200 and 20 become 50 and 50.
    b.Finish(SubscriptionSettingsBuilder(b).Finish());
    Variant empty;
    empty.setFlatbuffers(b.GetBufferPointer(), b.GetSize());
    EXPECT_EQ(write(node, empty), DL_OK);
    EXPECT_EQ(publishOf(node), 50u);
    EXPECT_EQ(bufferOf(node), 50u);
    // No value is refused, 0 neither.
    EXPECT_EQ(write(node, settingsTable(200, 0)), DL_OK);
    EXPECT_EQ(bufferOf(node), 0u);
  }
}

// A write takes effect and is answered DL_OK also when its save fails (the
// persistence traces it); the configuration save that asks for the file
// again learns of the failure.
TEST(SubscriptionSettings, WriteRefusalsAndFailedSaves) {
  test::TempDir folder("subs-settings");
  SettingsSystem system(folder.path());
  SubscriptionDatabase database;
  SubNodeSubscriptionSettings node(system.get(), &database);
  Variant text;
  text.setValue(std::string("x"));
  // The refused value must also leave the settings alone, hence the look at the buffer size, which
  // is still its default 50.
  EXPECT_EQ(write(node, text), DL_TYPE_MISMATCH);
  EXPECT_EQ(bufferOf(node), 50u);

  const std::string file = folder.path() + kActiveSettings;
  const std::string elsewhere = folder.path() + "/elsewhere.json";
  std::ofstream(elsewhere) << "keep";
  std::filesystem::create_directories(std::filesystem::path(file).parent_path());
  // A symbolic link stands where the settings file belongs, which makes the save fail. The folder
  // has to be created first, because nothing was saved yet and a link needs an existing parent.
  ASSERT_EQ(::symlink(elsewhere.c_str(), file.c_str()), 0);
  EXPECT_EQ(write(node, settingsTable(300, 10)), DL_OK);
  EXPECT_EQ(bufferOf(node), 10u);
  // The same save asked for directly reports its failure as a negative result, while the write
  // before it answered DL_OK.
  EXPECT_TRUE(static_cast<int32_t>(node.saveConfig()) < 0);
  std::ifstream in(elsewhere);
  // The link was not followed: the file it points to still has its old content.
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "keep");
  node.loadConfig(Variant());  // nothing usable stored: unchanged
  EXPECT_EQ(bufferOf(node), 10u);
}

// ---- client manager --------------------------------------------------------

class ClientManagerTest : public ::testing::Test {
 protected:
  // Messages the manager wants to send are copied into sent and reach no socket, so a test can
  // count them afterwards.
  ClientManagerTest() : manager([this](ZmqMessage& m) { sent.push_back(std::make_unique<ZmqMessage>(m, false)); }) {
    manager.setTimeoutHandler(&handler);
  }
  // An empty address asks for a new subscription. The message id 40 becomes its id, which
  // notifications have to carry to reach it; the name "sub" comes from the properties.
  DlResult create(const Props& p) {
    const Variant v = properties(p);
    ZmqMessage m(ZmqMessage::SUBSCRIPTION, "", 40, Variant());
    m.setData(&v, 0);
    return manager.handleSubscription(m, collector.callback());
  }
  // Here the address names the subscription, and 77 is just the id of the request. With array
  // false only the first node is sent, as a single string, so nodes must not be empty then; noData
  // leaves the data frame out.
  DlResult request(ZmqMessage::MessageTypes kind, const std::vector<std::string>& nodes, bool array = true,
                   bool noData = false) {
    ZmqMessage m(kind, "sub", 77, Variant());
    Variant v;
    if (array) {
      v.setValue(nodes);
    } else {
      v.setValue(nodes.at(0));
    }
    if (!noData) m.setData(&v, 0);
    return manager.handleSubscription(m, nullptr);
  }
  // Looks at entry 0 of each sent message only.
  size_t count(uint32_t kind, const std::string& node) {
    size_t n = 0;
    for (const auto& m : sent) {
      n += m->getMessageType(0).type == kind && node == m->getAddressString(0) ? 1 : 0;
    }
    return n;
  }
  std::vector<std::unique_ptr<ZmqMessage>> sent;
  Collector collector;
  TimeoutHandler handler;
  // Declared last, so it is destroyed first: its send function uses sent, it was given a pointer
  // to handler, and its subscription calls collector.
  SubscriptionsClient manager;
};

// Each mention of a node raises its count, even within one request: a, b, a gives a the count 2
// and sends two messages for it. The first unsubscription lowers it to 1 and sends nothing; the
// second reaches 0 and is sent.
TEST_F(ClientManagerTest, CountingKeepsANodeUntilUnsubscribedAsOften) {
  ASSERT_EQ(create(Props{.rules = {Rules{.counting = true}}}), DL_OK);
  EXPECT_EQ(create(Props{}), DL_ALREADY_EXISTS);
  ASSERT_EQ(request(ZmqMessage::SUBSCRIPTION, {"a", "b", "a"}), DL_OK);
  EXPECT_EQ(count(ZmqMessage::SUBSCRIPTION, "a"), 2u);
  EXPECT_EQ(count(ZmqMessage::SUBSCRIPTION, "b"), 1u);
  ASSERT_EQ(request(ZmqMessage::UNSUBSCRIPTION, {"a"}, false), DL_OK);
  EXPECT_EQ(count(ZmqMessage::UNSUBSCRIPTION, "a"), 0u);
  ASSERT_EQ(request(ZmqMessage::UNSUBSCRIPTION, {"a"}, false), DL_OK);
  EXPECT_EQ(count(ZmqMessage::UNSUBSCRIPTION, "a"), 1u);
  // An empty list is a type mismatch for an unsubscription but acceptable for a subscription. To
  // drop the whole subscription, the data has to be left out, as below.
  EXPECT_EQ(request(ZmqMessage::UNSUBSCRIPTION, {}), DL_TYPE_MISMATCH);
  EXPECT_EQ(request(ZmqMessage::SUBSCRIPTION, {}), DL_OK);
  ASSERT_EQ(request(ZmqMessage::UNSUBSCRIPTION, {}, true, true), DL_OK);  // all
  EXPECT_EQ(count(ZmqMessage::UNSUBSCRIPTION, "b"), 1u);
  EXPECT_EQ(create(Props{}), DL_OK);  // the id is free again
}

// The data frame of a subscribe or unsubscribe request, byte for byte:
// what is no data, what is another type, and what is read.
TEST_F(ClientManagerTest, RequestDataIsCheckedByItsFrame) {
  ASSERT_EQ(create(Props{}), DL_OK);
  ASSERT_EQ(request(ZmqMessage::SUBSCRIPTION, {"keep"}), DL_OK);
  // Puts the 4-byte type code in front of the payload and takes cut bytes off the end: frame(12,
  // "x", 2) is 4 + 1 - 2 = 3 bytes, too short even for the code.
  const auto frame = [](uint32_t type, const std::string& payload, size_t cut = 0) {
    std::string bytes(reinterpret_cast<const char*>(&type), 4);
    bytes += payload;
    return bytes.substr(0, bytes.size() - cut);
  };
  const std::string word(8, '\0');
  struct Case {
    std::string bytes;
    DlResult subscribe, unsubscribe;
  };
  // Most cases fail alike for both kinds. The last needs the explicit length 2: built from the
  // bare literal, the string would stop before its zero byte and repeat the case without an end.
  const std::vector<Case> cases = {
      {frame(12, "x", 2), DL_RT_NOVALIDDATA, DL_RT_NOVALIDDATA},             // shorter than a type code
      {frame(30, word), DL_RT_NOVALIDDATA, DL_RT_NOVALIDDATA},               // unknown type code
      {frame(6, word), DL_TYPE_MISMATCH, DL_TYPE_MISMATCH},                  // an int32
      {frame(6, "abc"), DL_TYPE_MISMATCH, DL_TYPE_MISMATCH},                 // an int32, short
      {frame(26, "flatbuffers"), DL_TYPE_MISMATCH, DL_TYPE_MISMATCH},        // another buffer type
      {frame(12, "x"), DL_RT_NOVALIDDATA, DL_RT_NOVALIDDATA},                // a string without its end
      {frame(12, std::string("x\0", 2)), DL_OK, DL_OK},                      // a string: node "x"
  };
  for (size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(i);
    // Subscribing comes first, so that in the last case the unsubscription finds the node "x" and
    // is answered DL_OK.
    for (auto kind : {ZmqMessage::SUBSCRIPTION, ZmqMessage::UNSUBSCRIPTION}) {
      ZmqMessage m(kind, "sub", 77, Variant());
      zmq_msg_t part;
      zmq_msg_init_size(&part, cases[i].bytes.size());
      std::memcpy(zmq_msg_data(&part), cases[i].bytes.data(), cases[i].bytes.size());
      // The frame replaces the data of entry 0 directly, so bytes that no Variant would produce
      // can be tested.
      m.setDataPartIndex(&part, ZmqMessage::DATA, 0, true);
      EXPECT_EQ(manager.handleSubscription(m, nullptr),
                kind == ZmqMessage::SUBSCRIPTION ? cases[i].subscribe : cases[i].unsubscribe);
    }
  }
  // A subscribe without any data frame is no data either; only "x" came and
  // went, "keep" stays.
  EXPECT_EQ(request(ZmqMessage::SUBSCRIPTION, {}, true, true), DL_RT_NOVALIDDATA);
  // One message each way shows that the refused frames sent nothing for "x", and that none of them
  // was taken for an unsubscription without data, which would have removed "keep" as well.
  EXPECT_EQ(count(ZmqMessage::SUBSCRIPTION, "x"), 1u);
  EXPECT_EQ(count(ZmqMessage::UNSUBSCRIPTION, "x"), 1u);
  EXPECT_EQ(count(ZmqMessage::UNSUBSCRIPTION, "keep"), 0u);
}

TEST_F(ClientManagerTest, NotificationsBecomeItemsAndMarkNodesInError) {
  ASSERT_EQ(create(Props{}), DL_OK);
  ASSERT_EQ(request(ZmqMessage::SUBSCRIPTION, {"a", "b"}), DL_OK);
  ZmqMessage note(ZmqMessage::NOTIFICATION, "a", 40, Variant());
  note.addData("b", nullptr, 0);
  // The status is set on entry 0 only, and still both nodes are marked as in error below.
  note.setStatusCode(DL_INVALID_ADDRESS, 0);
  manager.handleNotification(note);
  const auto seen = collector.seen();
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].node, "a");
  EXPECT_EQ(seen[1].node, "b");
  EXPECT_EQ(seen[0].result, DL_INVALID_ADDRESS);
  // The manager holds a single subscription here, so the first record is the right one.
  const SubscriptionMsgClient* record = *SubscriptionTestAccess::records(manager).begin();
  EXPECT_TRUE(record->nodeList.at("a").inError);
  EXPECT_TRUE(record->nodeList.at("b").inError);

  // An event names the entry's node, whatever its notify info says.
  ZmqMessage event(ZmqMessage::NOTIFICATION_EVENT, "a", 40, Variant());
  event.setStatusCode(DL_OK, 0);
  const std::string e = "e";
  const std::string src = "s";
  const Variant info = subutil::buildNotifyInfo(nullptr, 5, NotifyType_Data, &e, 3, &src);
  std::string other = "elsewhere";
  const Variant info2 = subutil::buildNotifyInfo(&other, 5, NotifyType_Data, &e, 3, &src);
  // The info claims the node "elsewhere" and the type Data. The item must show "a" from the
  // message's address and the type Event from its kind, while the sequence number 3 is taken over.
  event.setNotifyInfo(&info2, 0);
  collector.clear();
  manager.handleNotification(event);
  const auto events = collector.seen();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].node, "a");
  EXPECT_EQ(events[0].type, NotifyType_Event);
  EXPECT_EQ(events[0].sequence, 3u);
  // A good notification for the node ends the error state that the earlier one had set.
  EXPECT_FALSE(record->nodeList.at("a").inError);
  (void)info;

  // Notifications of unknown subscriptions are ignored.
  collector.clear();
  // The id 41 belongs to no subscription, and the known node address does not help.
  ZmqMessage stray(ZmqMessage::NOTIFICATION, "a", 41, Variant());
  stray.setStatusCode(DL_OK, 0);
  manager.handleNotification(stray);
  EXPECT_TRUE(collector.seen().empty());
}

// An event's texts reach the user as the provider gave them: absent stays
// absent, an empty text stays a present, empty text.
TEST_F(ClientManagerTest, EventTextsAreTakenOverAsTheyCame) {
  ASSERT_EQ(create(Props{}), DL_OK);
  ASSERT_EQ(request(ZmqMessage::SUBSCRIPTION, {"a"}), DL_OK);
  struct Case {
    const char* eventType;  // null: absent
    const char* sourceName;
  };
  const Case cases[] = {{nullptr, nullptr}, {"", ""}, {"alarm", nullptr}, {nullptr, "drive"}, {"", "drive"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.eventType ? c.eventType : "(none)") + "/" + (c.sourceName ? c.sourceName : "(none)"));
    const std::string eventType = c.eventType ? c.eventType : "";
    const std::string sourceName = c.sourceName ? c.sourceName : "";
    // A null pointer leaves the text out and a pointer to an empty string writes an empty text.
    // The strings above are built in both cases because a std::string cannot be made from null.
    const Variant sentInfo = subutil::buildNotifyInfo(nullptr, 7, NotifyType_Event, c.eventType ? &eventType : nullptr,
                                                      2, c.sourceName ? &sourceName : nullptr);
    ZmqMessage event(ZmqMessage::NOTIFICATION_EVENT, "a", 40, Variant());
    event.setStatusCode(DL_OK, 0);
    event.setNotifyInfo(&sentInfo, 0);
    std::vector<NotifyItem> got;
    SubscriptionMsgClient* record = *SubscriptionTestAccess::records(manager).begin();
    // Takes the place of the collector's callback, because Seen does not keep the event's texts.
    // It is set anew in each pass, since got lives only that long.
    record->setNotification([&got](DlResult, const std::vector<NotifyItem>& items) { got = items; });
    manager.handleNotification(event);
    ASSERT_EQ(got.size(), 1u);
    ASSERT_EQ(got[0].info.getType(), VariantType::FLATBUFFERS);
    const auto* info = flatbuffers::GetRoot<NotifyInfo>(got[0].info.getData());
    // No node was put into the info that was sent, so the "a" read here was filled in from the
    // message's address.
    ASSERT_NE(info->node(), nullptr);
    EXPECT_STREQ(info->node()->c_str(), "a");
    EXPECT_EQ(info->timestamp(), 7u);
    EXPECT_EQ(info->sequenceNumber(), 2u);
    EXPECT_EQ(info->eventType() != nullptr, c.eventType != nullptr);
    // A missing text has already failed the check before; the condition only avoids reading
    // through a null pointer.
    if (c.eventType != nullptr && info->eventType() != nullptr) {
      EXPECT_EQ(info->eventType()->str(), eventType);
    }
    EXPECT_EQ(info->sourceName() != nullptr, c.sourceName != nullptr);
    if (c.sourceName != nullptr && info->sourceName() != nullptr) {
      EXPECT_EQ(info->sourceName()->str(), sourceName);
    }
  }
}

// While the client is not connected it answers every keep-alive at once, on
// its own thread, inside the keep-alive tick; a subscriber that unsubscribes
// nodes from that notification changes the node list the tick walks.
TEST(ClientKeepalive, UnsubscribingFromTheAnswerOfAKeepaliveInsideTheTick) {
  std::vector<std::string> keepalives;
  TimeoutHandler handler;
  // What the manager itself sends is dropped, so the unsubscriptions made during the tick do not
  // appear in keepalives.
  SubscriptionsClient owned([](ZmqMessage&) {});
  ASSERT_EQ(owned.setTimeoutHandler(&handler), DL_OK);
  auto send = [&](ZmqMessage::MessageTypes kind, const std::vector<std::string>& nodes) {
    ZmqMessage m(kind, "sub", 40, Variant());
    Variant v;
    v.setValue(nodes);
    // Without nodes the data frame is left out, which for an unsubscription means all nodes.
    if (!nodes.empty()) m.setData(&v, 0);
    return owned.handleSubscription(m, nullptr);
  };
  std::vector<std::string> told;
  {
    const Variant v = properties(Props{.keepalive = 50});
    ZmqMessage m(ZmqMessage::SUBSCRIPTION, "", 40, Variant());
    m.setData(&v, 0);
    ASSERT_EQ(owned.handleSubscription(m,
                                       [&](DlResult result, const std::vector<NotifyItem>& items) {
                                         // Only the answers made up below count as lost nodes;
                                         // other notifications are ignored.
                                         if (result != DlResult(DL_CLIENT_NOT_CONNECTED)) return;
                                         for (const NotifyItem& item : items) {
                                           const NotifyInfo* info = readNotifyInfo(item.info);
                                           if (info != nullptr) told.push_back(info->node()->str());
                                         }
                                         // The first lost node leaves, and takes the next one along.
                                         if (told.size() == 1) send(ZmqMessage::UNSUBSCRIPTION, {"a", "b"});
                                       }),
              DL_OK);
  }
  ASSERT_EQ(send(ZmqMessage::SUBSCRIPTION, {"a", "b", "c", "d"}), DL_OK);
  SubscriptionMsgClient* record = *SubscriptionTestAccess::records(owned).begin();
  {
    // The tick as the keep-alive timer runs it.
    SubscriptionMsgClient::Send forward = [&](ZmqMessage& m) {
      // Only keep-alives are recorded and answered.
      if (m.getMessageType(0).type != ZmqMessage::KEEPALIVE) return;
      keepalives.emplace_back(m.getAddressString(0));
      // The answer is a copy of the keep-alive with a status, handed back before this function
      // returns. The user's callback, and the unsubscription in it, therefore run while the tick
      // is still walking the nodes.
      ZmqMessage answer(m, false);
      answer.setMessageType(ZmqMessage::KEEPALIVE, true, false, 0);
      answer.setStatusCode(DL_CLIENT_NOT_CONNECTED, 0);
      owned.handleNotification(answer);
    };
    // sendKeepalive() returns the tick as a function object; calling it at once runs it on this
    // thread, without waiting for the interval.
    record->sendKeepalive(forward)();
  }
  // The answer for a makes told one long, and the callback unsubscribes a and b. The tick then has
  // to skip b, which it has not reached yet, and go on with c and d; told is longer by then, so
  // nothing more is unsubscribed.
  EXPECT_EQ(keepalives, (std::vector<std::string>{"a", "c", "d"})) << "b left during the tick";
  EXPECT_EQ(told, (std::vector<std::string>{"a", "c", "d"}));
  ASSERT_EQ(record->nodeList.size(), 2u);
  // The nodes that stayed are marked by the answers to their keep-alives.
  EXPECT_TRUE(record->nodeList.at("c").inError);
  EXPECT_TRUE(record->nodeList.at("d").inError);
}

}  // namespace
}  // namespace comm::datalayer::subtest

namespace comm::datalayer::subtest {
namespace {

TEST(SubscriptionSettings, PersistenceKeepsTheSettingsAsTheirFile) {
  test::TempDir folder("subs-persist");
  SettingsSystem system(folder.path());
  PersistenceHelper& helper = *system.get()->persistenceHelper();
  {
    SubscriptionDatabase database;
    SubNodeSubscriptionSettings node(system.get(), &database);
    EXPECT_EQ(write(node, settingsTable(120, 30)), DL_OK);
  }
  {
    SubscriptionDatabase database;
    SubNodeSubscriptionSettings node(system.get(), &database);
    // The new node has its defaults until here, so 120 and 30 can only come from what the first
    // one saved.
    node.loadConfig(Variant());
    EXPECT_EQ(publishOf(node), 120u);
    EXPECT_EQ(bufferOf(node), 30u);
  }
  {
    // A configuration being loaded brings its own settings, whether or not
    // the active one has a file of them.
    std::filesystem::remove(folder.path() + kActiveSettings);
    flatbuffers::FlatBufferBuilder b(64);
    b.Finish(CreatePersistenceParamDirect(b, "solutions/other"));
    Variant request;
    request.setFlatbuffers(b.GetBufferPointer(), b.GetSize());
    Variant schema;
    // Refers to the generated schema array without copying it, which holds because the array lives
    // as long as the program.
    schema.setNotOwned(VariantType::FLATBUFFERS, sub_settings_bfbs, sub_settings_bfbs_len);
    // Stores the settings under "solutions/other", next to the active configuration; the same
    // request then selects them in loadConfig().
    ASSERT_EQ(helper.save2(request, settingsTable(70, 7), schema, "comm/datalayer/subscription_settings",
                           "datalayer/subscriptions/settings"),
              DL_OK);
    SubscriptionDatabase database;
    SubNodeSubscriptionSettings node(system.get(), &database);
    node.loadConfig(request);
    EXPECT_EQ(publishOf(node), 70u);
    EXPECT_EQ(bufferOf(node), 7u);
  }
}

}  // namespace
}  // namespace comm::datalayer::subtest

#include "sub_nodes.h"
#include "sub_stats_generated.h"
#include "subscription_generated.h"
#include "support/message_values.h"

namespace comm::datalayer::subtest {
namespace {

// Stays at DL_FAILED until a callback arrives, so a node that never answers fails the checks.
struct Answer {
  DlResult result = DL_FAILED;
  Variant value;
};

// The callback writes through a reference, so the Answer has to outlive it.
IProviderNode::ResponseCallback into(Answer& answer) {
  return [&answer](DlResult r, const Variant* v) {
    answer.result = r;
    // The value is copied because the node's pointer need not be valid after the callback. An
    // answer without a value leaves the old one, which is why each request below has its own
    // Answer.
    if (v != nullptr) answer.value = *v;
  };
}

TEST(SubscriptionDiagnosticNodes, AnswersComeFromTheDatabase) {
  SubscriptionDatabase database;
  SubNodeClients clients(nullptr, &database);
  SubNodeSubscriptions subscriptions(nullptr, &database);
  SubNodeSubscriptionNodes nodes(nullptr, &database);
  SubNodeSubscriptionProperties props(nullptr, &database);
  SubNodeSubscriptionStatistics stats(nullptr, &database);

  // Without any client the nodes still answer: the list is empty and the statistics are a table of
  // zeros, not an error.
  Answer empty;
  clients.onBrowse("datalayer/subscriptions/clients", into(empty));
  EXPECT_EQ(empty.result, DL_OK);
  EXPECT_EQ(empty.value.getCount(), 0u);
  Answer zero;
  stats.onRead("datalayer/subscriptions/statistics", nullptr, into(zero));
  ASSERT_EQ(zero.result, DL_OK);
  EXPECT_EQ(flatbuffers::GetRoot<SubscriptionStatistics>(zero.value.getData())->numberClients(), 0u);

  const Variant v = properties(Props{.id = "s"});
  for (const char* node : {"z/b", "a/c"}) {
    // Both messages share identity and id, so they form one subscription with two nodes. The
    // identity bytes 01 02 give the name client-0102 used in the addresses below.
    auto m = message(ZmqMessage::SUBSCRIPTION, node, 1, std::string("\x01\x02", 2), &v);
    database.handleMessage(*m);
  }
  const std::string base = "datalayer/subscriptions/clients/client-0102/subscriptions/";
  Answer list;
  // Client and subscription are taken from the address; the "s" in it is the id from the
  // properties, not the message's number.
  nodes.onRead(base + "s/nodes", nullptr, into(list));
  ASSERT_EQ(list.result, DL_OK);
  ASSERT_EQ(list.value.getCount(), 2u);
  EXPECT_STREQ(list.value.getStringTable()[0], "a/c");  // address order, not subscribing order
  Answer missing;
  // No subscription is named "t", so the read is refused and not answered with an empty list.
  nodes.onRead(base + "t/nodes", nullptr, into(missing));
  EXPECT_EQ(missing.result, DL_INVALID_ADDRESS);

  Answer only;
  props.onRead(base + "s/properties", nullptr, into(only));
  ASSERT_EQ(only.result, DL_OK);
  // The answer keeps absent fields absent: the keep-alive interval reads as its default 60000,
  // while rules and publish interval stay missing as in the request.
  const auto* p = flatbuffers::GetRoot<SubscriptionProperties>(only.value.getData());
  EXPECT_EQ(p->id()->str(), "s");
  EXPECT_EQ(p->keepaliveInterval(), 60000u);
  EXPECT_EQ(p->rules(), nullptr);
  EXPECT_FALSE(subutil::hasField(p, SubscriptionProperties::VT_PUBLISHINTERVAL));

  Answer whole;
  subscriptions.onRead(base + "s", nullptr, into(whole));
  ASSERT_EQ(whole.result, DL_OK);
  // The whole subscription carries its node list along: the two addresses subscribed above.
  EXPECT_EQ(flatbuffers::GetRoot<Subscription>(whole.value.getData())->nodes()->size(), 2u);
  Answer ids;
  subscriptions.onBrowse("datalayer/subscriptions/clients/client-0102/subscriptions", into(ids));
  // The subscription is listed once, however many nodes it has.
  ASSERT_EQ(ids.value.getCount(), 1u);
  Answer below;
  subscriptions.onBrowse(base + "s", into(below));  // "subscriptions" is no client name
  EXPECT_EQ(below.result, DL_OK);
  EXPECT_EQ(below.value.getCount(), 0u);
  Answer refused;
  // The statistics node answers a metadata request with DL_UNSUPPORTED and does not leave it
  // unanswered.
  stats.onMetadata("datalayer/subscriptions/statistics", into(refused));
  EXPECT_EQ(refused.result, DL_UNSUPPORTED);
}

}  // namespace
}  // namespace comm::datalayer::subtest
