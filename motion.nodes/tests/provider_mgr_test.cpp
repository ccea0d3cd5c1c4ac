// The provider manager against a real data layer with broker: nodes, types
// and scopes at the broker, stop and rebuild, a failed wait, command types
// registered while another thread stops the provider.

#include <algorithm>
#include <atomic>
#include <mutex>
#include <set>
#include <thread>

#include "comm/datalayer/iprovider.h"
#include "common/log/testing/journal_sink_seam.h"
#include "motion/core/provider_new/ext_dep_mgr.h"
#include "nodes_fixture.h"
#include "provider/nodes/cmd/node_cmd_generic.h"
#include "scopes_generated.h"

namespace nodes_test {
namespace {

// Answers every request with DL_OK and an empty value.
class PlainNode : public pn::NodeBase {
 public:
  // The default arguments give a node with neither a schema path nor types of its own, which is
  // what the untyped case needs. A given list of types is returned unchanged by
  // getTypeInformation.
  PlainNode(pn::IProviderMgr* mgr, const char* bfbs = "", pn::TypeInformation types = {})
      : NodeBase(mgr), m_types(std::move(types)) {
    m_metaDataInfo.bfbsPath = bfbs;
  }
  pn::TypeInformation getTypeInformation() const override { return m_types; }

 private:
  pn::TypeInformation m_types;
};

// Answers a read with its number.
class NumberNode : public pn::NodeBase {
 public:
  NumberNode(pn::IProviderMgr* mgr, std::int32_t number) : NodeBase(mgr), m_number(number) {}
  // The answer points at a variant on this stack frame, so the callback must be done with it
  // before onRead returns. The address and the request value are ignored.
  void onRead(const std::string&, const dl::Variant*, const ResponseCallback& callback) override {
    dl::Variant value;
    value.setValue(m_number);
    callback(dl::DL_OK, &value);
  }

 private:
  std::int32_t m_number;
};

// Returns the identifiers in table order. A value of another type or a buffer the verifier rejects
// gives an empty list, so a comparison with the expected names fails cleanly instead of reading
// through a bad table.
std::vector<std::string> scopeIdentifiers(const dl::Variant& value) {
  std::vector<std::string> ids;
  if (value.getType() != dl::VariantType::FLATBUFFERS) return ids;
  flatbuffers::Verifier verifier(static_cast<const std::uint8_t*>(value.getData()), value.getSize());
  // The root is only taken after this check, because GetRoot itself merely casts the bytes and
  // follows the offsets it finds in them.
  if (!verifier.VerifyBuffer<dl::Scopes>(nullptr)) return ids;
  const auto* scopes = flatbuffers::GetRoot<dl::Scopes>(value.getData());
  for (const auto* scope : *scopes->scopes()) ids.push_back(scope->identifier()->str());
  return ids;
}

class ProviderMgrTest : public NodesTest {};

// The messages the trace front end hands to the journal while it lives.
class JournalMessages : public common::log::IJournalSink {
 public:
  // The setter hands back the sink it replaced, and the destructor puts that one in place again.
  // Instances can therefore nest as long as they end in reverse order of creation.
  JournalMessages() { m_previous = common::log::setJournalSink(this); }
  ~JournalMessages() override { common::log::setJournalSink(m_previous); }
  int send(const common::log::JournalRecord& record) override {
    // Formatting works on the record alone, so it stays outside the lock; the mutex guards only
    // the shared list, which threads that trace at the same time may append to.
    const auto fields = common::log::formatJournalFields(record);
    std::lock_guard<std::mutex> lock(m_mutex);
    m_messages.push_back(fields[0]);
    return 0;
  }
  // Counts messages, not occurrences: a message that contains the text twice adds one. The match
  // is by substring, so callers can leave out the parts of a message that vary.
  std::size_t count(const std::string& text) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return static_cast<std::size_t>(std::count_if(m_messages.begin(), m_messages.end(), [&](const std::string& m) {
      return m.find(text) != std::string::npos;
    }));
  }

 private:
  common::log::IJournalSink* m_previous = nullptr;
  // Mutable because count is const and still has to lock.
  mutable std::mutex m_mutex;
  std::vector<std::string> m_messages;
};

TEST_F(ProviderMgrTest, RunServesNodesTypesAndScopesAtTheBroker) {
  provider = std::make_unique<TestProviderMgr>(&state);
  provider->extras.push_back([](pn::IProviderMgr* m) {
    m->addNode("motion/axs/*/cfg/sets/*/x", new PlainNode(m, "test_sys_cfg.bfbs"));
    // This node has a schema path and a type list. The list wins: the table below expects types
    // for two/a and two/b, but none for cfg/two itself.
    m->addNode("motion/kin/*/cfg/two",
               new PlainNode(m, "test_kin_cfg.bfbs",
                             {{"motion/kin/*/cfg/two/a", "test_axs_cfg.bfbs"},
                              {"motion/kin/*/cfg/two/b", "test_sys_cfg.bfbs"}}));
    m->addNode("motion/state/untyped", new PlainNode(m));
  });
  provider->init(bundle);
  setWaitTiming(*provider, 5000, 10);
  ASSERT_TRUE(provider->run());

  struct Case {
    const char* address;
    bool present;
  };
  const Case types[] = {
      {"types/motion/axs/cfg", true},           {"types/motion/kin/cfg", true},
      {"types/motion/cfg", true},               {"types/motion/axs/cfg/sets/x", true},
      {"types/motion/kin/cfg/two/a", true},     {"types/motion/kin/cfg/two/b", true},
      {"types/motion/kin/cfg/two", false},      {"types/motion/state/untyped", false},
  };
  for (const auto& c : types) {
    // Failure codes are negative when seen as signed 32 bit numbers, so the sign tells a present
    // type from an absent one without naming a particular error.
    EXPECT_EQ(static_cast<int32_t>(read(c.address).result) >= 0, c.present) << c.address;
  }
  Answer scopes;
  // Asks the provider itself, not the broker. The assertion is fatal because the lines below read
  // the value as a scopes table.
  ASSERT_TRUE(registeredType(*provider, "scopes/motion", scopes.value));
  // The order matters beyond this comparison: the indices 0, 1 and 2 used next stand for view,
  // operate and manage.
  EXPECT_EQ(scopeIdentifiers(scopes.value),
            (std::vector<std::string>{"motion.view", "motion.operate", "motion.manage"}));
  const auto* table = flatbuffers::GetRoot<dl::Scopes>(scopes.value.getData());
  EXPECT_EQ(table->scopes()->Get(0)->name()->str(), "Motion view");
  EXPECT_EQ(table->scopes()->Get(0)->permissionsR()->size(), 6u);
  EXPECT_EQ(table->scopes()->Get(0)->permissionsRW()->size(), 0u);
  EXPECT_EQ(table->scopes()->Get(1)->permissionsRWX()->size(), 3u);
  EXPECT_EQ(table->scopes()->Get(2)->permissionsRWX()->Get(0)->str(), "motion/**");

  const auto addresses = nodeAddresses(*provider);
  // The triggers are looked up in the manager's node list and not read at the broker, so this
  // shows that the nodes were added, not how they answer.
  for (const char* trigger : {"motion/cfg/save-all", "motion/cfg/load-all", "motion/admin/cfg/save",
                              "motion/axs/*/cfg/load", "motion/admin/cfg/make-persistent/*"}) {
    EXPECT_NE(std::find(addresses.begin(), addresses.end(), trigger), addresses.end()) << trigger;
  }
}

// An address added twice keeps both entries in the order added; the first
// is the one found (and the one the provider registers). A node added under
// two addresses is deleted once.
TEST(ProviderMgrNodeList, TheFirstNodeAddedForAnAddressIsTheOneFound) {
  // Neither init nor run is called: adding, finding and freeing nodes work on the manager's list
  // alone.
  pn::ProviderMgr manager;
  // The raw pointers pass to the manager with addNode; freeAllNodesFromInternalData below deletes
  // them, so the test must not.
  auto* first = new pn::NodeCmdGeneric(&manager, ObjectType::Axis);
  auto* second = new pn::NodeCmdGeneric(&manager, ObjectType::Axis);
  manager.addNode("motion/axs/*/cmd/*", first);
  manager.addNode("motion/state/between", new NumberNode(&manager, 1));
  manager.addNode("motion/axs/*/cmd/*", second);
  auto* shared = new NumberNode(&manager, 3);
  manager.addNode("motion/state/shared-a", shared);
  manager.addNode("motion/state/shared-b", shared);
  EXPECT_EQ(nodeAddresses(manager),
            (std::vector<std::string>{"motion/axs/*/cmd/*", "motion/state/between", "motion/axs/*/cmd/*",
                                      "motion/state/shared-a", "motion/state/shared-b"}));
  // No command pos-abs was ever registered here. The object type of the id selects the generic
  // address, and the name plays no part in the lookup.
  EXPECT_EQ(manager.getGenericCmdNode({ObjectType::Axis, "pos-abs"}), first);
  // Another kind of node at the kinematics' generic command address is no
  // generic command node: nothing is found, rather than a node of the wrong
  // class.
  manager.addNode("motion/kin/*/cmd/*", new NumberNode(&manager, 2));
  EXPECT_EQ(manager.getGenericCmdNode({ObjectType::Kinematics, "kin-pos"}), nullptr);
  EXPECT_FALSE(manager.registerCmd("test_sys_cfg.bfbs", {ObjectType::Kinematics, "kin-pos"}));
  manager.freeAllNodesFromInternalData();
  EXPECT_TRUE(nodeAddresses(manager).empty());
}

TEST_F(ProviderMgrTest, StopDropsProviderAndScopesAndRunRebuildsThem) {
  ASSERT_TRUE(startProvider());
  const std::size_t nodes = nodeAddresses(*provider).size();
  EXPECT_TRUE(provider->stop());
  EXPECT_FALSE(hasProvider(*provider));
  dl::Variant none;
  EXPECT_FALSE(registeredType(*provider, "scopes/motion", none));
  // The broker drops the type some time after stop has returned, so a single read could still
  // succeed. Passing false waits for the read to fail.
  EXPECT_TRUE(static_cast<int32_t>(readEventually("types/motion/axs/cfg", false).result) < 0);
  EXPECT_EQ(nodeAddresses(*provider).size(), nodes) << "stop keeps the nodes";
  ASSERT_TRUE(provider->run());
  EXPECT_EQ(nodeAddresses(*provider).size(), nodes) << "run rebuilds the same nodes, not more";
  EXPECT_TRUE(registeredType(*provider, "scopes/motion", none));
  // A plain read is enough here because run returns true only after it has waited for the nodes.
  EXPECT_EQ(read("types/motion/axs/cfg").result, dl::DL_OK);
  // A second run without stop replaces the provider.
  ASSERT_TRUE(provider->run());
  EXPECT_EQ(read("types/motion/kin/cfg").result, dl::DL_OK);
}

TEST_F(ProviderMgrTest, ANodeTheBrokerRefusesFailsTheWait) {
  provider = std::make_unique<TestProviderMgr>(&state);
  // The blank and the empty segments at the end make this an address the broker does not accept,
  // while the manager's own list takes it without complaint.
  provider->extras.push_back([](pn::IProviderMgr* m) { m->addNode("motion/state/a b//", new PlainNode(m)); });
  provider->init(bundle);
  setWaitTiming(*provider, 200, 10);
  // Run waits for every node in the list, so the single refused one uses up the whole wait. The
  // short time set above keeps the failing test quick.
  EXPECT_FALSE(provider->run());
  // The nodes that were registered are served nonetheless.
  EXPECT_EQ(read("types/motion/axs/cfg").result, dl::DL_OK);
}

TEST_F(ProviderMgrTest, ServicesMissing) {
  // The dependency holder is one instance for the whole process. What this test takes out of it
  // has to be put back, or later tests would run without it.
  auto* deps = pn::ExtDepMgr::getInstance();
  provider = std::make_unique<TestProviderMgr>(&state);
  provider->init(bundle);
  setWaitTiming(*provider, 200, 10);

  // Without a factory no provider can be created, but run still builds the node list and reports
  // success.
  deps->setDatalayerFactory(nullptr);
  EXPECT_TRUE(provider->run()) << "without a data layer there is nothing to wait for";
  EXPECT_FALSE(hasProvider(*provider));
  EXPECT_FALSE(nodeAddresses(*provider).empty());
  EXPECT_TRUE(provider->stop()) << "no provider: nothing to stop";
  EXPECT_FALSE(provider->registerTypes("test_axs_cfg.bfbs", "motion/x")) << "no provider";

  // The factory returns before the second half, which needs a running provider to show what a
  // missing object manager does to it.
  deps->setDatalayerFactory(dlSystem->factory());
  ASSERT_TRUE(provider->run());
  deps->setObjectManager(nullptr);
  // Stop and run both fail here but leave different states: stop keeps the provider, whereas run
  // has already dropped it by the time it fails.
  EXPECT_FALSE(provider->stop());
  EXPECT_TRUE(hasProvider(*provider)) << "the provider stays without an object manager";
  EXPECT_FALSE(provider->run());
  // The nodes that run freed were registered with the provider it had:
  // that one went first, or it would serve freed nodes.
  EXPECT_FALSE(hasProvider(*provider));
  EXPECT_TRUE(static_cast<int32_t>(readEventually("types/motion/axs/cfg", false).result) < 0);
  deps->setObjectManager(kernel->system.getObjectManager());
}

// The version text is the holder's own, handed out by reference; the reset
// callback is a copy, empty until one is set and after an empty one is set.
TEST(ExtDepMgrTest, TextByReferenceAndTheCallbackAsACopy) {
  auto* deps = pn::ExtDepMgr::getInstance();
  // Kept as a copy on purpose. A reference would follow the setVersionString calls below, and the
  // last lines would then restore the changed text.
  const std::string version = deps->getVersionString();
  const pn::ResetAllObjWithErrorFct reset = deps->getResetAllObjWithErrorFct();
  deps->setVersionString("1.2.3");
  // Bound once and read again after the next set: the reference shows the new text because the
  // holder changes its string in place.
  const std::string& text = deps->getVersionString();
  EXPECT_EQ(&text, &deps->getVersionString());
  EXPECT_EQ(text, "1.2.3");
  deps->setVersionString("");
  EXPECT_EQ(text, "") << "an empty text clears it";
  deps->setResetAllObjWithErrorFct({});
  EXPECT_FALSE(deps->getResetAllObjWithErrorFct()) << "none set: an empty callback";
  // The number only has to be recognisable, so that the call at the end proves that this very
  // callback survived in the copy.
  deps->setResetAllObjWithErrorFct([](const motion::core::dia::CmdSourceInfo&) { return 0x00600000u; });
  const pn::ResetAllObjWithErrorFct copy = deps->getResetAllObjWithErrorFct();
  ASSERT_TRUE(copy);
  deps->setResetAllObjWithErrorFct({});
  EXPECT_FALSE(deps->getResetAllObjWithErrorFct()) << "an empty callback clears it";
  EXPECT_EQ(copy(motion::core::dia::CmdSourceInfo{}), 0x00600000u) << "the copy handed out stays whole";
  deps->setVersionString(version);
  deps->setResetAllObjWithErrorFct(reset);
}

// Without a provider a type registration fails and a removal does nothing;
// neither writes a trace of its own, the failed registration of a command
// is reported once by the command registration.
TEST_F(ProviderMgrTest, WithoutAProviderRegistrationsFailAndRemovalsStaySilent) {
  auto* deps = pn::ExtDepMgr::getInstance();
  provider = std::make_unique<TestProviderMgr>(&state);
  provider->init(bundle);
  setWaitTiming(*provider, 200, 10);
  deps->setDatalayerFactory(nullptr);
  ASSERT_TRUE(provider->run());
  ASSERT_FALSE(hasProvider(*provider));
  {
    // Installed after run has returned, so that only messages from the four calls below are
    // counted. The block ends before the factory is put back.
    JournalMessages journal;
    const cmd::CmdTypeID axisCmd{ObjectType::Axis, "pos-abs"};
    EXPECT_FALSE(provider->registerTypes("test_axs_cfg.bfbs", "motion/x"));
    EXPECT_FALSE(provider->registerCmd("test_sys_cfg.bfbs", axisCmd));
    provider->unregisterCmd(axisCmd);
    provider->unregisterCmdOption(axisCmd);
    // Two registrations fail above, but only the one for a command may leave this message, hence
    // exactly one.
    EXPECT_EQ(journal.count("Register of command or command option pos-abs failed"), 1u);
    EXPECT_EQ(journal.count("Provider not available"), 0u);
  }
  deps->setDatalayerFactory(dlSystem->factory());
}

// A wait shorter than one period makes no check and fails at once, telling
// that no time was left.
TEST_F(ProviderMgrTest, AWaitShorterThanOnePeriodChecksNothing) {
  pn::ProviderMgr bare;
  JournalMessages journal;
  // The manager keeps its default timing, whose period is longer than the 100 ms given here. No
  // period fits, so the loop ends before its first check.
  EXPECT_FALSE(bare.waitForAllNodes(100));
  EXPECT_EQ(journal.count("Waiting for all motion nodes failed! (timeOut left 0 ms)"), 1u);
}

TEST_F(ProviderMgrTest, SchemaPaths) {
  ASSERT_TRUE(startProvider());
  // An absolute path is used as it stands, whereas a relative name is looked up below the root
  // path given to init.
  const std::string absolute = bundle + "/bfbs/test_sys_cfg.bfbs";
  EXPECT_TRUE(provider->registerTypes(absolute, "motion/state/abs"));
  EXPECT_EQ(readEventually("types/motion/state/abs").result, dl::DL_OK);
  // A schema file that cannot be found makes the registration fail at once; no type address
  // appears for it.
  EXPECT_FALSE(provider->registerTypes("missing.bfbs", "motion/state/missing"));
  pn::ProviderMgr bare;  // no root path: resolved below the working folder
  EXPECT_FALSE(bare.registerTypes("does-not-exist.bfbs", "motion/state/x"));
}

TEST_F(ProviderMgrTest, CommandTypes) {
  provider = std::make_unique<TestProviderMgr>(&state);
  provider->extras.push_back([](pn::IProviderMgr* m) {
    // Registering a command starts from the generic node of its object type, so the axis commands
    // below need this node in the list.
    m->addNode("motion/axs/*/cmd/*", new pn::NodeCmdGeneric(m, ObjectType::Axis));
  });
  provider->init(bundle);
  setWaitTiming(*provider, 5000, 10);
  ASSERT_TRUE(provider->run());

  const cmd::CmdTypeID axisCmd{ObjectType::Axis, "pos-abs"};
  EXPECT_TRUE(provider->registerCmd("test_sys_cfg.bfbs", axisCmd));
  // The type address comes from the generic one: the object's * is dropped and the last * becomes
  // the command name. For pos-abs this gives types/motion/axs/cmd/pos-abs; its option gets the
  // prefix opt-.
  EXPECT_EQ(readEventually("types/motion/axs/cmd/pos-abs").result, dl::DL_OK);
  EXPECT_TRUE(provider->registerCmdOption("test_sys_cfg.bfbs", axisCmd));
  EXPECT_EQ(readEventually("types/motion/axs/cmd/opt-pos-abs").result, dl::DL_OK);
  provider->unregisterCmd(axisCmd);
  EXPECT_TRUE(static_cast<int32_t>(readEventually("types/motion/axs/cmd/pos-abs", false).result) < 0);
  // A command and its option are registered separately, so removing the command must leave the
  // option's type in place.
  EXPECT_EQ(read("types/motion/axs/cmd/opt-pos-abs").result, dl::DL_OK);

  EXPECT_FALSE(provider->registerCmd("missing.bfbs", axisCmd)) << "a schema that cannot be registered";
  // An empty name would leave the last address segment empty, and it is refused although the
  // schema is a good one.
  EXPECT_FALSE(provider->registerCmd("test_sys_cfg.bfbs", {ObjectType::Axis, ""}));
  EXPECT_TRUE(provider->registerCmd("test_sys_cfg.bfbs", {ObjectType::Kinematics, "kin-pos"}))
      << "the command registry's generic node at motion/kin/*/cmd/*";
  provider->unregisterCmd({ObjectType::Kinematics, "kin-pos"});
}

TEST_F(ProviderMgrTest, CommandRegistrationsWhileAnotherThreadStopsAndRuns) {
  provider = std::make_unique<TestProviderMgr>(&state);
  provider->extras.push_back([](pn::IProviderMgr* m) {
    m->addNode("motion/axs/*/cmd/*", new pn::NodeCmdGeneric(m, ObjectType::Axis));
  });
  provider->init(bundle);
  setWaitTiming(*provider, 5000, 5);
  ASSERT_TRUE(provider->run());
  // Both variables are shared between the two threads, and the registrar also uses the provider by
  // reference, so all of them must outlive the join.
  std::atomic<bool> done{false};
  std::atomic<int> registered{0};
  std::thread registrar([&] {
    int i = 0;
    while (!done.load()) {
      // The names cycle through cmd0 to cmd3: counter 5 gives 5 % 4 = 1, so cmd1. Each name is
      // removed before the next is registered, so it is free again when its turn comes back.
      const cmd::CmdTypeID id{ObjectType::Axis, "cmd" + std::to_string(i++ % 4)};
      // A registration may fail while the provider is stopped, which is a regular outcome here. It
      // is therefore counted on success and not asserted.
      if (provider->registerCmd("test_sys_cfg.bfbs", id)) registered.fetch_add(1);
      provider->unregisterCmd(id);
    }
  });
  for (int round = 0; round < 3; ++round) {
    provider->stop();
    EXPECT_TRUE(provider->run());
  }
  // The flag must be set before the join, since the registrar loops until it sees it.
  done.store(true);
  registrar.join();
  // How many registrations succeed depends on thread timing, so the test can only ask for at least
  // one.
  EXPECT_GT(registered.load(), 0);
}

TEST_F(ProviderMgrTest, ScopesOfAnotherProviderInEitherOrder) {
  ASSERT_TRUE(startProvider());
  Answer scopes;
  ASSERT_TRUE(registeredType(*provider, "scopes/motion", scopes.value));
  // A second registration of the same scopes is refused and traced.
  provider->registerScopes();
  // A second provider at the same broker. The factory hands out a plain pointer that the test owns
  // and has to stop and delete at the end.
  dl::IProvider* other = dlSystem->factory()->createProvider("inproc:///tmp/datalayer/backend");
  ASSERT_NE(other, nullptr);
  ASSERT_EQ(other->start(), dl::DL_OK);
  // Ours first, then the other one.
  other->registerType("scopes/motion", scopes.value);
  // With ours stopped, its claim on the scopes address is gone, and the next run meets a broker
  // where the other provider came first.
  provider->stop();
  // The other one first, then ours: it starts all the same.
  EXPECT_TRUE(provider->run());
  dl::Variant again;
  // Asks our provider for its own registration, so the result does not depend on which of the two
  // the broker serves.
  EXPECT_TRUE(registeredType(*provider, "scopes/motion", again));
  EXPECT_EQ(scopeIdentifiers(again).size(), 3u);
  provider->stop();
  dl::Variant kept;
  EXPECT_EQ(other->getRegisteredType("scopes/motion", kept), dl::DL_OK) << "ours never removes the other one's";
  other->stop();
  delete other;
}

}  // namespace
}  // namespace nodes_test
