// The extension's provider manager against a real data layer with broker:
// every node under its pattern, types from schema files of a temporary
// bundle folder, the motion scopes, a second run, stop; and the type-address
// and schema-path rules.

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <new>
#include <set>

#include "cfg_nodes_fixture.h"
#include "common/log/trace/enabling_state.h"
#include "impl/provider/nodes/state/node_state_registry.h"
#include "impl/provider/provider_mgr.h"
#include "provider_mgr_access.h"
#include "journal_double.h"
#include "metadata_generated.h"
#include "motion/sync/debug_trace.h"
#include "motion/sync/node_addresses.h"
#include "scopes_generated.h"
#include "testing/build_path.h"
#include "testing/persistence_folder.h"

// Allocation failure on demand, for this thread only: with t_failAt N > 0
// the N-th allocation after arming throws; t_allocs counts them.
namespace {
// Negative switches the hooks off and freezes the counter. Zero counts without failing, because
// the counter is raised before the comparison and so is at least 1 there.
thread_local long t_failAt = -1;
// The hooks never reset this, so a test sets it to zero before it arms t_failAt. It runs on past
// the failing number, so exactly one allocation fails and those made while the exception is
// handled succeed.
thread_local long t_allocs = 0;
}  // namespace

// A request for zero bytes takes one byte, since malloc(0) may return null and that would be
// thrown as out of memory.
void* operator new(std::size_t size) {
  if (t_failAt >= 0 && ++t_allocs == t_failAt) throw std::bad_alloc();
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}
// Counts in the same sequence as the throwing form, but the chosen failure shows as nullptr, as
// callers of this form expect.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  if (t_failAt >= 0 && ++t_allocs == t_failAt) return nullptr;
  return std::malloc(size == 0 ? 1 : size);
}
// The array forms only forward, so one array allocation raises the counter once.
void* operator new[](std::size_t size) { return ::operator new(size); }
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept { return ::operator new(size, tag); }
// Every form that frees what the forms above took: none may reach the
// library's own delete with a block malloc gave.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }

namespace nodes_test {
namespace {

namespace fs = std::filesystem;
using motion::sync::Frame;
using motion::sync::provider::ProviderMgr;
using motion::sync::provider::ProviderMgrAccess;
namespace axs_state = motion::sync::provider::axs_state;
namespace state_calc_steps = motion::sync::provider::state_calc_steps;

// Copies the strings, so the result outlives the variant. A variant without a string table gives
// an empty list.
std::vector<std::string> strings(const dl::Variant& value) {
  std::vector<std::string> out;
  const char* const* t = value.getStringTable();
  for (std::size_t i = 0; t != nullptr && i < value.getCount(); ++i) out.emplace_back(t[i]);
  return out;
}

// The returned table points into the variant's own buffer, so the variant must stay alive and
// unchanged while it is used. The buffer is verified first because GetRoot itself checks nothing;
// a wrong type or a failed verification gives nullptr.
const dl::Scopes* scopesOf(const dl::Variant& value) {
  if (value.getType() != dl::VariantType::FLATBUFFERS) return nullptr;
  flatbuffers::Verifier verifier(static_cast<const std::uint8_t*>(value.getData()), value.getSize());
  if (!verifier.VerifyBuffer<dl::Scopes>(nullptr)) return nullptr;
  return flatbuffers::GetRoot<dl::Scopes>(value.getData());
}

// An absent vector gives the same empty list as one without elements.
std::vector<std::string> list(const flatbuffers::Vector<flatbuffers::Offset<flatbuffers::String>>* v) {
  std::vector<std::string> out;
  for (std::size_t i = 0; v != nullptr && i < v->size(); ++i) out.push_back(v->Get(i)->str());
  return out;
}

// Each test starts with a temporary bundle folder full of schemas and an object manager that knows
// the axis X1. The manager under test and the data layer are left to the test, because several
// cases depend on one of them being absent.
class ProviderMgrTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The kernel double is shared by all tests of the process, so the helper is registered once
    // and not again for every fixture.
    static const bool once = [] {
      std::unique_ptr<motion::core::IAmCreatable> helper(new motion::core::provider_new::ProviderHelperT());
      sync_test::Kernel::get().factory->registerObj(helper, motion::core::ObjFactoryType::HELPER);
      return true;
    }();
    (void)once;
    motion::sync::DebugTrace::setTraceEnablingState(common::log::trace::EnablingState(true, true, true));
    sync_test::Kernel::get().install();
    // The kernel double gets plain pointers to fixture members here; TearDown takes the object
    // manager out again before they die.
    objects.objects = {{"X1", &axis}};
    sync_test::Kernel::get().ext.objManager = &objects;
    // A bundle folder with every schema of the nodes.
    bundle = dir.path() + "/bundle14/v";
    fs::create_directories(bundle + "/bfbs");
    // The schemas are copied, so a test can remove or add files in its bundle without touching the
    // build folder.
    for (const auto& entry : fs::directory_iterator(testing_support::buildPath(SYNC_NODE_BFBS_DIR))) {
      if (entry.path().extension() == ".bfbs") fs::copy_file(entry.path(), bundle + "/bfbs/" + entry.path().filename().string());
    }
  }

  // A failed ASSERT in here leaves only this function; the calling test goes on.
  void startDataLayer() {
    dl::DatalayerSystemOptions options;
    options.startPauseMs = 0;
    options.brokerStartDelayMs = 20;
    options.tcpPortFrontend = 0;
    options.tcpPortBackend = 0;
    testing_support::setPersistenceFolder(dir.path() + "/dl", dir.path());
    dlSystem = std::make_unique<dl::DatalayerSystem>(dir.path() + "/dl", options);
    dlSystem->start(true);
    // The manager finds the data layer through the frame. A test that skips this function
    // therefore runs the manager without a factory.
    Frame::getInstance().setDatalayerFactory(dlSystem->factory());
    // The test's client uses the manager's own connection string, so both talk to the same broker.
    client.reset(dlSystem->factory()->createClient(ProviderMgr::CLIENT_CONNECTION));
    ASSERT_NE(client, nullptr);
  }

  // Manager and client go first, as they work on the data layer that is stopped after them. The
  // frame is a singleton, so its factory must be cleared or the next test would find one that no
  // longer exists.
  void TearDown() override {
    mgr.reset();
    client.reset();
    if (dlSystem) dlSystem->stop(false);
    Frame::getInstance().setDatalayerFactory(nullptr);
    sync_test::Kernel::get().ext.objManager = nullptr;
  }

  // A failed read, seen as a negative code, gives an empty set, so every address then counts as
  // not listed.
  std::set<std::string> brokerNodes() {
    dl::Variant v;
    if (static_cast<int32_t>(client->readSync("datalayer/nodes", &v, "")) < 0) return {};
    const auto s = strings(v);
    return {s.begin(), s.end()};
  }
  // Asks the manager's current provider, so mgr must be set. Without a provider the answer is
  // false.
  bool typeRegistered(const std::string& type) {
    dl::Variant v;
    dl::IProvider* provider = ProviderMgrAccess::provider(*mgr);
    return provider != nullptr && provider->getRegisteredType(type, v) == dl::DL_OK;
  }
  // Reads until the broker's answer is what the caller waits for.
  template <typename Pred>
  bool eventually(Pred pred) {
    // Up to 400 checks with a pause of 5 ms after each failed one: about two seconds, plus the
    // time the predicate itself takes.
    for (int i = 0; i < 400; ++i) {
      if (pred()) return true;
      std::this_thread::sleep_for(5ms);
    }
    return false;
  }

  // Declared first and so destroyed last, because the data layer keeps its files below this
  // folder.
  TempDir dir;
  std::string bundle;
  // Must stay ahead of objects, which holds a pointer to it.
  sync_test::TestAxis axis{"X1"};
  Objects objects;
  motion::sync::test::JournalDouble journal;
  // System, client and manager are declared in this order so that destruction in reverse matches
  // the order in TearDown.
  std::unique_ptr<dl::DatalayerSystem> dlSystem;
  std::unique_ptr<dl::IClient> client;
  std::unique_ptr<ProviderMgr> mgr;
};

// No data layer is started here, so the frame has no factory to offer.
TEST_F(ProviderMgrTest, CollectsConfigurationThenStateNodesAndRunsWithoutFactory) {
  mgr = std::make_unique<ProviderMgr>();
  // Collects the configuration nodes alone. Their number is the index at which the state nodes
  // begin in the manager's full list.
  TestProviderMgr cfgOnly(nullptr, "");
  motion::sync::provider::NodeCfgBase::addNodes(cfgOnly);
  const auto& nodes = ProviderMgrAccess::nodes(*mgr);
  ASSERT_GT(nodes.size(), cfgOnly.m_nodes.size());
  for (std::size_t i = 0; i < cfgOnly.m_nodes.size(); ++i) EXPECT_EQ(nodes[i].address, cfgOnly.m_nodes[i].first) << i;
  // The ten catalogue rows come first, then the axis folder.
  EXPECT_EQ(nodes[cfgOnly.m_nodes.size()].address, state_calc_steps::ALL_CALC_STEPS);
  EXPECT_EQ(nodes[cfgOnly.m_nodes.size() + 10].address, axs_state::SYNC_MOTION);
  std::set<motion::core::provider_new::INodeBase*> distinct;
  for (const auto& e : nodes) distinct.insert(e.node);
  EXPECT_EQ(distinct.size(), nodes.size()) << "one object per pattern";

  mgr->init("/r/bundle14/v");
  EXPECT_EQ(ProviderMgrAccess::rootPath(*mgr), "/r/bundle14/v");
  // A missing factory is no error for run(): it returns true and simply leaves the provider unset.
  EXPECT_TRUE(mgr->run()) << "no data-layer factory";
  EXPECT_EQ(ProviderMgrAccess::provider(*mgr), nullptr);
  mgr->stop();
  EXPECT_EQ(journal.count("Provider not available"), 0u) << "stop without provider is silent";
  const motion::core::cmd::CmdTypeID id{};
  EXPECT_FALSE(mgr->registerCmd("x.bfbs", id));
  EXPECT_FALSE(mgr->registerCmdOption("x.bfbs", id));
}

TEST_F(ProviderMgrTest, StateNodesFollowInRegistryOrder) {
  mgr = std::make_unique<ProviderMgr>();
  TestProviderMgr cfgOnly(nullptr, "");
  motion::sync::provider::NodeCfgBase::addNodes(cfgOnly);
  const std::string sm = axs_state::SYNC_MOTION;
  const std::string cs = "motion/state/calculation-steps";
  // All 31 rows of the state nodes, in the registry's order.
  const std::vector<std::string> expected = {
      cs,
      cs + "/*",
      cs + "/*/description",
      cs + "/*/docu-ref",
      cs + "/*/inputs",
      cs + "/*/outputs",
      cs + "/*/parameter",
      cs + "/*/parameter/*",
      cs + "/*/parameter/*/*",
      cs + "/*/mutex-parameter",
      sm,
      sm + "/calculation-pipeline",
      sm + "/calculation-pipeline/*",
      sm + "/calculation-pipeline/*/validation",
      sm + "/calculation-pipeline/*/state",
      sm + "/calculation-pipeline/*/is-built-in",
      sm + "/calculation-pipeline/*/runCalculationPipeline",
      sm + "/flexprofile",
      sm + "/flexprofile/profiles",
      sm + "/flexprofile/profiles/*",
      sm + "/flexprofile/event-condition/state",
      sm + "/flexprofile/event-condition/control",
      sm + "/flexprofile/execution-info/active-profile",
      sm + "/flexprofile/execution-info/active-segment",
      sm + "/flexprofile/execution-info/wait-for-switch",
      sm + "/flexprofile/execution-info/single-execution-done",
      sm + "/cam-in",
      sm + "/cam-in/execution-info/active-point-table",
      sm + "/cam-in/execution-info/wait-for-switch",
      sm + "/cam-in/execution-info/wait-for-switch-gain",
      sm + "/cam-in/execution-info/single-execution-done",
  };
  // The configuration nodes in front are skipped. Comparing whole lists also catches a row too
  // many, which a check by index would miss.
  std::vector<std::string> state;
  const auto& collected = ProviderMgrAccess::nodes(*mgr);
  for (std::size_t i = cfgOnly.m_nodes.size(); i < collected.size(); ++i) state.push_back(collected[i].address);
  EXPECT_EQ(state, expected);
}

// The data layer is up, so the refusal comes from the null node and not from a missing factory.
TEST_F(ProviderMgrTest, NullNodeStopsRunBeforeAnythingIsCreated) {
  startDataLayer();
  mgr = std::make_unique<ProviderMgr>();
  // The null node is accepted here and found only by run(), which must look before it creates the
  // provider.
  mgr->addNode("motion/state/nothing", nullptr);
  EXPECT_FALSE(mgr->run());
  EXPECT_EQ(ProviderMgrAccess::provider(*mgr), nullptr);
  EXPECT_EQ(journal.count("No provider node for address \"motion/state/nothing\" available (out-of-memory)"), 1u);
}

TEST_F(ProviderMgrTest, RunRegistersNodesTypesAndScopesAndStopRemovesThem) {
  startDataLayer();
  // One schema missing: its node is still registered.
  const std::string missing = "axsCfgErrReaction.bfbs";
  // Must happen before run(), which reads the schemas.
  fs::remove(bundle + "/bfbs/" + missing);
  mgr = std::make_unique<ProviderMgr>();
  mgr->init(bundle);
  ASSERT_TRUE(mgr->run());
  ASSERT_NE(ProviderMgrAccess::provider(*mgr), nullptr);

  // Read once and without polling: when run() returns true, the broker is expected to list every
  // node already.
  const auto listed = brokerNodes();
  std::size_t typed = 0;
  for (const auto& e : ProviderMgrAccess::nodes(*mgr)) {
    EXPECT_EQ(listed.count(e.address), 1u) << e.address;
    auto types = e.node->getTypeInformation();
    // A node that lists no types but names a schema counts as one pair under its own address. A
    // node with neither has no type to check.
    if (types.empty() && !e.node->getBfbsPath().empty()) types.emplace_back(e.address, e.node->getBfbsPath().c_str());
    for (const auto& [pattern, file] : types) {
      const std::string type = motion::sync::provider::typeAddressOf(pattern);
      // Compares two truth values, so it fails both for a type that is absent and for one
      // registered although its schema was removed.
      EXPECT_EQ(typeRegistered(type), std::string(file) != missing) << type << " " << file;
      ++typed;
    }
  }
  // Keeps the loop above from passing because hardly any node had a type.
  EXPECT_GT(typed, 10u);
  EXPECT_GE(journal.count("Can't register type of node"), 1u);
  // Every refusal must name the removed file. The counts are compared with each other because more
  // than one node may use that schema.
  EXPECT_EQ(journal.count("(" + missing + ")"), journal.count("Can't register type of node"));

  dl::Variant scopes;
  ASSERT_EQ(ProviderMgrAccess::provider(*mgr)->getRegisteredType("scopes/motion", scopes), dl::DL_OK);
  const dl::Scopes* table = scopesOf(scopes);
  ASSERT_NE(table, nullptr);
  // Has to be an ASSERT, as the lines below index the vector without further checks.
  ASSERT_EQ(table->scopes()->size(), 3u);
  EXPECT_EQ(table->scopes()->Get(0)->identifier()->str(), "motion.view");
  EXPECT_EQ(list(table->scopes()->Get(0)->permissionsR()).size(), 6u);
  EXPECT_TRUE(list(table->scopes()->Get(0)->permissionsRWX()).empty());
  EXPECT_EQ(table->scopes()->Get(1)->identifier()->str(), "motion.operate");
  EXPECT_EQ(list(table->scopes()->Get(1)->permissionsRW()),
            std::vector<std::string>{axs_state::AXS_FLEX_EVENT_CONTROL});
  EXPECT_EQ(list(table->scopes()->Get(1)->permissionsRWX()),
            (std::vector<std::string>{"motion/cmd/**", "motion/axs/*/cmd/**", "motion/kin/*/cmd/**"}));
  EXPECT_EQ(table->scopes()->Get(2)->identifier()->str(), "motion.manage");
  EXPECT_EQ(list(table->scopes()->Get(2)->permissionsRWX()), std::vector<std::string>{"motion/**"});
  EXPECT_TRUE(list(table->scopes()->Get(2)->permissionsR()).empty());
  EXPECT_EQ(journal.count("Creation of scopes at datalayer/security/scopes succeeded"), 1u);

  // A second run deletes and replaces the provider; every node comes back.
  ASSERT_TRUE(mgr->run());
  EXPECT_EQ(journal.count("Recreate provider manager..."), 1u);
  EXPECT_EQ(journal.count("Deletion of scopes succeeded"), 0u) << "the old provider is deleted, not stopped";
  // The journal is not cleared between the runs, so the count covers both.
  EXPECT_EQ(journal.count("Creation of scopes at datalayer/security/scopes succeeded"), 2u);
  const auto again = brokerNodes();
  for (const auto& e : ProviderMgrAccess::nodes(*mgr)) EXPECT_EQ(again.count(e.address), 1u) << e.address;

  // Requests reach the nodes: the sync-motion folder of an axis.
  dl::Variant meta;
  // X1 stands where the registered pattern has its wildcard, so the answer shows that a concrete
  // address is routed to the pattern's node.
  ASSERT_EQ(client->metadataSync("motion/axs/X1/state/functions/coupling/sync-motion", &meta, ""), dl::DL_OK);

  mgr->stop();
  EXPECT_EQ(ProviderMgrAccess::provider(*mgr), nullptr);
  EXPECT_EQ(journal.count("Deletion of scopes succeeded"), 1u);
  // Polled, since the broker's list may change later than stop() returns.
  EXPECT_TRUE(eventually([&] { return brokerNodes().count(axs_state::SYNC_MOTION) == 0; }));
  mgr->stop();
  EXPECT_EQ(journal.count("Deletion of scopes succeeded"), 1u) << "a second stop does nothing";
}

// The manager is constructed but never run, so it knows its addresses while the broker does not.
TEST_F(ProviderMgrTest, WaitEndsFalseWhenTheBrokerDoesNotListTheNodes) {
  startDataLayer();
  mgr = std::make_unique<ProviderMgr>();
  // Never registered: the broker cannot list them. One interval: one check.
  EXPECT_FALSE(mgr->waitForAllNodes(200));
  EXPECT_FALSE(mgr->waitForAllNodes(199)) << "below one interval: no check";
  bool allFound = true;
  // Two separate answers: the return value says whether the broker's list could be read, the flag
  // whether all nodes were in it.
  EXPECT_TRUE(mgr->checkForAllNodes(client.get(), allFound));
  EXPECT_FALSE(allFound);
  // A node list that cannot be read: the check fails and leaves the flag.
  std::unique_ptr<dl::IClient> dead(dlSystem->factory()->createClient("inproc:///tmp/datalayer/nowhere"));
  // The factory may refuse such a connection with null; the unreadable list can then not be tried.
  if (dead != nullptr) {
    // Set again because the check before left it false; only a true flag can show that the failing
    // call did not touch it.
    allFound = true;
    EXPECT_FALSE(mgr->checkForAllNodes(dead.get(), allFound));
    EXPECT_TRUE(allFound);
  }
}

TEST_F(ProviderMgrTest, TypeAddressAndBundleFolderRule) {
  startDataLayer();
  // Two bundles beside each other; each has a schema the other lacks.
  const std::string other = dir.path() + "/bundle12/v";
  fs::create_directories(other + "/bfbs");
  // Both files are copies of one valid schema under names that exist in a single bundle, so
  // success or refusal tells which folder was searched.
  fs::copy_file(bundle + "/bfbs/sysCfgSinglePointTable.bfbs", bundle + "/bfbs/only14.bfbs");
  fs::copy_file(bundle + "/bfbs/sysCfgSinglePointTable.bfbs", other + "/bfbs/only12.bfbs");
  mgr = std::make_unique<ProviderMgr>();
  mgr->init(bundle);
  ASSERT_TRUE(mgr->run());
  // The result is expected twice: from registerTypes and from the later lookup of the type.
  struct Case {
    const char* file;
    const char* address;
    bool result;
    const char* type;
  };
  const Case cases[] = {
      {"only14.bfbs", "motion/axs/*/state/functions/coupling/sync-motion/cam-in", true,
       "types/motion/axs/state/functions/coupling/sync-motion/cam-in"},
      {"only12.bfbs", "motion/axs/*/cfg/functions/coupling/x", true, "types/motion/axs/cfg/functions/coupling/x"},
      {"only14.bfbs", "motion/axs/*/cfg/functions/coupling/y", false, "types/motion/axs/cfg/functions/coupling/y"},
      {"only12.bfbs", "motion/axs/*/cfg/functions/coupling/sync-motion/z", false,
       "types/motion/axs/cfg/functions/coupling/sync-motion/z"},
      {"only14.bfbs", "motion/axs/*/a/*/b", true, "types/motion/axs/a/b"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(mgr->registerTypes(c.file, c.address), c.result) << c.address;
    EXPECT_EQ(typeRegistered(c.type), c.result) << c.type;
  }
  const std::string absolute = other + "/bfbs/only12.bfbs";
  // An absolute name bypasses the choice of folder: the file lies in the other bundle and is still
  // found.
  EXPECT_TRUE(mgr->registerTypes(absolute, "motion/state/abs"));
  EXPECT_TRUE(typeRegistered("types/motion/state/abs"));
  EXPECT_GE(journal.count("Could not register type for file"), 2u);
}

TEST_F(ProviderMgrTest, SchemaPath) {
  // The working folder belongs to the whole process, so it is put back at the end. The checks in
  // between are EXPECTs, which let the test reach that line.
  const fs::path previous = fs::current_path();
  fs::current_path(dir.path() + "/bundle14/v");
  // Read back instead of reusing the path of dir, because the system reports the folder with
  // symbolic links resolved and the expected paths must match that.
  const std::string cwd = fs::current_path().string();
  struct Case {
    std::string root;
    std::string file;
    bool result;
    std::string path;
  };
  // An absolute name wins over any root. With a root the path is only joined, so "/r/b" need not
  // exist. Without a root the name is resolved against the working folder and must exist there; if
  // it does not, the call fails and leaves the output alone.
  const Case cases[] = {
      {"/r", "/abs/x.bfbs", true, "/abs/x.bfbs"},
      {"", "/abs/x.bfbs", true, "/abs/x.bfbs"},
      {"/r/b", "x.bfbs", true, "/r/b/bfbs/x.bfbs"},
      {"", "sysCfgSinglePointTable.bfbs", true, cwd + "/bfbs/sysCfgSinglePointTable.bfbs"},
      {"", "missing.bfbs", false, "<unchanged>"},
      // A lone "/" is no absolute name: "bfbs//" relative to the working folder.
      {"", "/", true, cwd + "/bfbs"},
  };
  for (const auto& c : cases) {
    // The marker makes an untouched output visible after a failed call.
    std::string path = "<unchanged>";
    EXPECT_EQ(ProviderMgr::getBfbsPath(c.root, c.file, path), c.result) << c.file;
    EXPECT_EQ(path, c.path) << c.file;
  }
  EXPECT_EQ(journal.count("The path 'missing.bfbs' cannot be resolved to an absolute path. errno: "), 1u);
  fs::current_path(previous);
}

TEST_F(ProviderMgrTest, SyncMotionFolderMetadata) {
  startDataLayer();
  mgr = std::make_unique<ProviderMgr>();
  mgr->init(bundle);
  ASSERT_TRUE(mgr->run());
  Answer ok;
  ok.result = client->metadataSync("motion/axs/X1/state/functions/coupling/sync-motion", &ok.value, "");
  ASSERT_EQ(ok.result, dl::DL_OK);
  const auto* meta = ok.table<dl::Metadata>();
  ASSERT_NE(meta, nullptr);
  EXPECT_EQ(meta->nodeClass(), dl::NodeClass_Folder);
  // A folder can only be browsed; it offers no value to read or write.
  EXPECT_FALSE(meta->operations()->read());
  EXPECT_FALSE(meta->operations()->write());
  EXPECT_TRUE(meta->operations()->browse());
  EXPECT_EQ(meta->description()->str(), "sync-motion state of an axis");
  // No read: the helper lists no read type for a folder.

  const std::string unknown = "motion/axs/NOPE/state/functions/coupling/sync-motion";
  Answer bad;
  bad.result = client->metadataSync(unknown, &bad.value, "");
  EXPECT_EQ(bad.result, dl::DL_INVALID_ADDRESS);
  EXPECT_EQ(bad.mainCode(), 0x090F2001u);
  EXPECT_EQ(bad.detailCode(), 0x0C570101u);
  // Searching backwards from position 0 can match only at the start, so this is a prefix test and
  // text after the address is allowed.
  EXPECT_EQ(bad.text().rfind("object not found at address " + unknown, 0), 0u) << bad.text();

  Answer read;
  read.result = client->readSync("motion/axs/X1/state/functions/coupling/sync-motion", &read.value, "");
  EXPECT_TRUE(static_cast<int32_t>(read.result) < 0) << "a folder has no value";
}

// Out of memory while the nodes are made: the failure leaves the manager's
// construction (no half-filled manager), and the frame that builds it
// keeps no manager and lets nothing escape, so the registration with the
// kernel refuses to run. Every allocation of the construction is tried in
// turn.
TEST_F(ProviderMgrTest, OutOfMemoryInANodeLeavesNoManager) {
  // Runs the callable in counting mode and returns how many allocations it made on this thread.
  // The std::function argument is built before the counter is armed, so its own allocation is not
  // included.
  const auto allocations = [](const std::function<void()>& run) {
    t_allocs = 0;
    t_failAt = 0;
    run();
    // Switched off before the return, which freezes the count.
    t_failAt = -1;
    return t_allocs;
  };
  // The manager lives on the stack, so the total has only the allocations made inside it and not
  // one for the object itself.
  const long total = allocations([] { ProviderMgr counted; });
  // If the hooks were not in effect the total would be 0, the loop below would not run and the
  // test would prove nothing.
  ASSERT_GT(total, 10);
  long thrown = 0;
  // Starts at 1 because the first allocation after arming is number 1. With at = 3, two
  // allocations succeed and the third throws.
  for (long at = 1; at <= total; ++at) {
    t_allocs = 0;
    t_failAt = at;
    try {
      ProviderMgr failing;
    } catch (const std::bad_alloc&) {
      ++thrown;
    }
    // Also needed when nothing was thrown, since the test's own allocations must not be counted or
    // fail.
    t_failAt = -1;
  }
  EXPECT_EQ(thrown, total) << "each failure leaves the construction";

  Frame& frame = Frame::getInstance();
  // Not measured, so that allocations needed only the first time stay out of perInit.
  frame.init(bundle);
  const long perInit = allocations([&] { frame.init(bundle); });
  // Expected to end at total + 1: the frame makes its manager on the heap, which adds one
  // allocation to those inside the construction.
  long withoutManager = 0;
  for (long at = 1; at <= perInit; ++at) {
    t_allocs = 0;
    t_failAt = at;
    bool escaped = false;
    // init also allocates outside the manager. An exception from there may escape, but only as
    // long as the frame still has a manager.
    try {
      frame.init(bundle);
    } catch (const std::bad_alloc&) {
      escaped = true;
    }
    t_failAt = -1;
    // Looked at with the hook off again, so the bookkeeping and the messages can allocate freely.
    if (frame.getProviderMgr() == nullptr) {
      ++withoutManager;
      EXPECT_FALSE(escaped) << "allocation " << at << ": the manager's failure stays in the frame";
    }
  }
  // The manager's own allocation and every one of its construction.
  EXPECT_EQ(withoutManager, total + 1);
  frame.init(bundle);
  EXPECT_NE(frame.getProviderMgr(), nullptr) << "the next init makes a manager again";
  // The frame outlives this test, so it must not keep a manager that was set up with this test's
  // temporary bundle.
  frame.deinit();
}

// Called before any run there is no provider to register with: refused, and
// nothing is dereferenced.
TEST_F(ProviderMgrTest, RegisterTypesBeforeRunIsRefused) {
  // Data layer, bundle and init are all in place, so the missing run() is what leaves the manager
  // without a provider.
  startDataLayer();
  mgr = std::make_unique<ProviderMgr>();
  mgr->init(bundle);
  EXPECT_FALSE(mgr->registerTypes("axsStateCamInObj.bfbs", "motion/axs/*/state/functions/coupling/sync-motion/cam-in"));
  EXPECT_EQ(ProviderMgrAccess::provider(*mgr), nullptr);
  EXPECT_EQ(journal.count("Provider not available"), 0u) << "the refusal writes no trace";
}

}  // namespace
}  // namespace nodes_test

