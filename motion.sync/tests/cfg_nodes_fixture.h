/*
 * Brings up a complete data layer for each test and offers short calls that send one request and
 * return its result together with the value. SetUp builds the axis configuration, publishes it
 * through the global kernel and Frame, starts the system and registers the nodes with a provider.
 * A request runs from the client through the broker and a counting wrapper to the node, and the
 * answer comes back the same way. Kernel and Frame outlive a test, so TearDown takes its pointers
 * back. Nodes must be added before the manager runs, and client and manager must go before the
 * system.
 */
#pragma once
// A real data layer with its broker below a temporary folder, a provider
// with the sync configuration nodes handed over by a small test manager,
// a client, and one axis "X1" with its sync configuration.
//
// Every node is registered behind a counting wrapper: each request must be
// answered exactly once before the handler returns.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <flatbuffers/flatbuffers.h>

#include "comm/datalayer/datalayer_factory.h"
#include "comm/datalayer/datalayer_system.h"
#include "comm/datalayer/iclient.h"
#include "comm/datalayer/idatalayer_factory.h"
#include "comm/datalayer/iprovider.h"
#include "diagnosis_generated.h"
#include "impl/provider/nodes/cfg/node_cfg_base.h"
#include "motion/core/cfg/ext_cfg_mgr.h"
#include "motion/core/diag_collector.h"
#include "motion/core/obj_manager/i_object_manager.h"
#include "motion/core/provider_new/provider_helper.h"
#include "motion/sync/axs_flex_data.h"
#include "motion/sync/cam_table_mgr.h"
#include "motion/sync/frame.h"
#include "motion/sync/sync_axs_cfg.h"
#include "sync_fixture.h"
#include "testing/build_path.h"
#include "testing/persistence_folder.h"
#include "testing/temp_folder.h"

namespace nodes_test {

namespace dl = comm::datalayer;
using namespace std::chrono_literals;

class TempDir {
 public:
  TempDir() {
    std::string pattern = testing_support::tempPattern("syncnodes-XXXXXX");
    // mkdtemp replaces the trailing X characters in place, so it needs the writable buffer of the
    // string, and it returns null when it fails.
    const char* made = ::mkdtemp(pattern.data());
    m_path = made != nullptr ? made : "/tmp/syncnodes-fallback";
  }
  ~TempDir() {
    // With the error_code overload a failing removal does not throw out of the destructor.
    std::error_code ec;
    std::filesystem::remove_all(m_path, ec);
  }
  const std::string& path() const { return m_path; }

 private:
  std::string m_path;
};

// Counts the answers of every request handed to the wrapped node.
class CountingNode : public dl::IProviderNode {
 public:
  // The inner node is borrowed; TestProviderMgr deletes it.
  explicit CountingNode(dl::IProviderNode* inner) : m_inner(inner) {}
  void onCreate(const std::string& a, const dl::Variant* d, const ResponseCallback& cb) override {
    // The handlers all work this way: run() supplies a counting callback, and the inner node gets
    // that one in place of the caller's.
    run([&](const ResponseCallback& c) { m_inner->onCreate(a, d, c); }, cb, a);
  }
  void onRemove(const std::string& a, const ResponseCallback& cb) override {
    run([&](const ResponseCallback& c) { m_inner->onRemove(a, c); }, cb, a);
  }
  void onBrowse(const std::string& a, const ResponseCallback& cb) override {
    run([&](const ResponseCallback& c) { m_inner->onBrowse(a, c); }, cb, a);
  }
  void onRead(const std::string& a, const dl::Variant* d, const ResponseCallback& cb) override {
    run([&](const ResponseCallback& c) { m_inner->onRead(a, d, c); }, cb, a);
  }
  void onWrite(const std::string& a, const dl::Variant* d, const ResponseCallback& cb) override {
    run([&](const ResponseCallback& c) { m_inner->onWrite(a, d, c); }, cb, a);
  }
  void onMetadata(const std::string& a, const ResponseCallback& cb) override {
    run([&](const ResponseCallback& c) { m_inner->onMetadata(a, c); }, cb, a);
  }
  // One counter serves all wrappers of the process and is not reset between tests. After one bad
  // request the check in TearDown therefore fails for later tests too.
  static std::atomic<int>& badRequests() {
    static std::atomic<int> n{0};
    return n;
  }

 private:
  // Calls the handler and counts its answers in a local variable. The counting callback refers to
  // this stack frame, so a node must not keep it and call it after the handler has returned.
  template <typename F>
  void run(F&& f, const ResponseCallback& cb, const std::string& address) {
    int answers = 0;
    const ResponseCallback counted = [&answers, &cb](dl::DlResult r, const dl::Variant* v) {
      ++answers;
      // Only the first answer goes on to the caller. A second one raises the count but is not
      // delivered.
      if (answers == 1) cb(r, v);
    };
    f(counted);
    if (answers != 1) {
      ++badRequests();
      ADD_FAILURE() << address << " answered " << answers << " times";
      // Without any answer the caller still gets a failure, so the request does not stay open.
      if (answers == 0) cb(dl::DL_FAILED, nullptr);
    }
  }
  dl::IProviderNode* m_inner;
};

// Registers every node it is handed with a real provider.
class TestProviderMgr : public motion::core::provider_new::IProviderMgr {
 public:
  TestProviderMgr(dl::IDataLayerFactory* factory, std::string bfbsDir)
      : m_factory(factory), m_bfbsDir(std::move(bfbsDir)) {}
  // The provider is stopped and dropped first, because it reaches the nodes through the wrappers.
  // Only then are the nodes deleted, which this manager owns from addNode on.
  ~TestProviderMgr() override {
    stop();
    for (auto& [a, n] : m_nodes) delete n;
  }
  void init(const std::string&) override {}
  // Only records the node; the registration happens in run(). A null node is accepted here and
  // makes run() return false.
  void addNode(const std::string& address, motion::core::provider_new::INodeBase* node) override {
    m_nodes.emplace_back(address, node);
  }
  bool run() override {
    m_provider.reset(m_factory->createProvider("inproc:///tmp/datalayer/backend"));
    if (!m_provider) return false;
    for (auto& [address, node] : m_nodes) {
      if (node == nullptr) return false;
      // Each wrapper has its own allocation, so the address given to the provider stays valid when
      // the vector grows.
      m_wrappers.push_back(std::make_unique<CountingNode>(node));
      if (m_provider->registerNode(address, m_wrappers.back().get()) != dl::DL_OK) return false;
      auto types = node->getTypeInformation();
      // A node that lists no types but names a schema file gets that file registered under its own
      // address.
      if (types.empty() && !node->getBfbsPath().empty()) types.emplace_back(address, node->getBfbsPath().c_str());
      for (const auto& [pattern, file] : types) {
        if (!registerTypes(file, pattern)) return false;
      }
    }
    return m_provider->start() == dl::DL_OK;
  }
  // May be called repeatedly: the destructor calls it again after an explicit stop, and then there
  // is no provider left to stop.
  bool stop() override {
    if (m_provider) m_provider->stop();
    m_provider.reset();
    return true;
  }
  // Fails when the schema file is not in the build folder, and run() then fails as well, so a
  // missing schema shows up in SetUp.
  bool registerTypes(const std::string& file, const std::string& address) override {
    const std::string path = m_bfbsDir + "/" + file;
    if (!std::filesystem::exists(path)) return false;
    std::string type = address;
    for (auto p = type.find("/*"); p != std::string::npos; p = type.find("/*")) type.erase(p, 2);
    m_provider->registerType("types/" + type, path);
    return true;
  }
  bool registerCmd(const std::string&, const motion::core::cmd::CmdTypeID&) override { return false; }
  void unregisterCmd(const motion::core::cmd::CmdTypeID&) override {}
  bool registerCmdOption(const std::string&, const motion::core::cmd::CmdTypeID&) override { return false; }
  void unregisterCmdOption(const motion::core::cmd::CmdTypeID&) override {}

  std::vector<std::pair<std::string, motion::core::provider_new::INodeBase*>> m_nodes;

 private:
  dl::IDataLayerFactory* m_factory;
  std::string m_bfbsDir;
  std::unique_ptr<dl::IProvider> m_provider;
  // Holds the objects the provider points to. They are released after the destructor body, when
  // stop() has already dropped the provider.
  std::vector<std::unique_ptr<CountingNode>> m_wrappers;
};

// An object registry kept as a plain list that the test fills. Lookups go through it from the
// front and ignore the requested object type, so an axis and a kinematics are both found by name
// alone.
class Objects : public motion::core::obj_manager::IObjectManager {
 public:
  motion::core::IObj* findObject(const char* name, motion::core::ObjectType) const override {
    if (name == nullptr) return nullptr;
    for (auto& [n, o] : objects) {
      if (n == name) return o;
    }
    return nullptr;
  }
  void getMotionObjectNames(std::vector<std::string>& names, motion::core::ObjectType) const override {
    for (auto& [n, o] : objects) names.push_back(n);
  }
  // The pointers are borrowed; in the fixture they refer to its own members.
  std::vector<std::pair<std::string, motion::core::IObj*>> objects;
  // The rest of the registry is not used here.
  ::motion::core::MotionResult addObject(const char*, ::motion::core::IObj*, bool) override { return 0xF0500003u; }
  ::motion::core::MotionResult removeObject(const char*) override { return 0xF0500001u; }
  // The returned text belongs to the list entry and is valid only as long as the list is not
  // changed.
  const char* getObjectName(const ::motion::core::IObj* object) const override {
    for (auto& [n, o] : objects) {
      if (o == object) return n.c_str();
    }
    return nullptr;
  }
  ::motion::core::MotionResult renameObject(const char*, const char*) override { return 0xF0500001u; }
  // The interface returns references, so empty members are kept to refer to.
  const ::motion::core::obj_manager::ObjectMap& getMotionObjectMap() const override { return m_noObjects; }
  const ::motion::core::obj_manager::KinematicsVector& getKinematicsVector() const override { return m_noKinematics; }
  void clearRTMemoryForAllObjects() const override {}
  ::motion::core::MotionResult replaceObject(::motion::core::IObj*, ::motion::core::IObj*) override { return 0xF0500001u; }
  void clearAllObjects() override {}
  ::motion::core::obj_manager::ObjectMap m_noObjects;
  ::motion::core::obj_manager::KinematicsVector m_noKinematics;
};

// A kinematics-like object: no axis view.
class NotAnAxis : public sync_test::TestAxis {
 public:
  NotAnAxis() : TestAxis("K1") {}
  motion::core::ObjectType getObjectType() const override { return motion::core::ObjectType::Kinematics; }
  // The object is found by its name "K1" but gives no axis, which differs from a name that is not
  // found at all.
  motion::core::IObjAxs* toIObjAxs() override { return nullptr; }
};

// The outcome of one request. The value holds either the data or, for an error, the diagnosis; the
// accessors check which it is and give zero, null or an empty result when it does not fit, so a
// wrong answer fails an expectation and does not crash the test.
struct Answer {
  dl::DlResult result = dl::DL_OK;
  dl::Variant value;
  // The diagnosis of an error answer.
  std::uint32_t mainCode() const { return diag() ? diag()->mainDiagnosisCode() : 0; }
  std::uint32_t detailCode() const { return diag() ? diag()->detailedDiagnosisCode() : 0; }
  std::string text() const {
    return diag() && diag()->dynamicDescription() ? diag()->dynamicDescription()->str() : std::string();
  }
  // Verifies the buffer before reading it, since the value may hold another table or nothing. The
  // pointer leads into the value, so the Answer must outlive it.
  const dl::Diagnosis* diag() const {
    if (value.getType() != dl::VariantType::FLATBUFFERS || value.getSize() == 0) return nullptr;
    flatbuffers::Verifier v(static_cast<const std::uint8_t*>(value.getData()), value.getSize());
    // A null identifier means that no file identifier is compared; only the structure is checked.
    if (!v.VerifyBuffer<dl::Diagnosis>(nullptr)) return nullptr;
    return flatbuffers::GetRoot<dl::Diagnosis>(value.getData());
  }
  std::vector<std::string> strings() const {
    std::vector<std::string> out;
    const char* const* t = value.getStringTable();
    for (std::size_t i = 0; t != nullptr && i < value.getCount(); ++i) out.emplace_back(t[i]);
    return out;
  }
  // As with diag(), the result points into this Answer. Keep the Answer in a named variable while
  // the table is in use.
  template <typename T>
  const T* table() const {
    if (value.getType() != dl::VariantType::FLATBUFFERS) return nullptr;
    flatbuffers::Verifier v(static_cast<const std::uint8_t*>(value.getData()), value.getSize());
    if (!v.VerifyBuffer<T>(nullptr)) return nullptr;
    return flatbuffers::GetRoot<T>(value.getData());
  }
};

// The builder must be finished before the call, as flatbuffers gives out its buffer only then.
inline dl::Variant fbValue(const flatbuffers::FlatBufferBuilder& b) {
  dl::Variant v;
  v.setFlatbuffers(b.GetBufferPointer(), b.GetSize());
  return v;
}
// Labels arbitrary bytes as a flatbuffer. They pass a check of the variant type and reach the
// verification of the node.
inline dl::Variant rawBytes(std::vector<std::uint8_t> bytes) {
  dl::Variant v;
  v.setFlatbuffers(bytes.data(), bytes.size());
  return v;
}
inline dl::Variant text(const std::string& s) {
  dl::Variant v;
  v.setValue(s);
  return v;
}
inline dl::Variant texts(const std::vector<std::string>& s) {
  dl::Variant v;
  v.setValue(s);
  return v;
}

// The level "X1" must match the name under which SetUp enters the axis in the object registry.
inline constexpr const char* AXS = "motion/axs/X1/cfg/functions/coupling/sync-motion";

class CfgNodesTest : public ::testing::Test {
 protected:
  // The kernel's factory lives as long as the process, so both helpers are registered once, by the
  // first test that runs. A test that removes one of them has to put it back itself.
  static void registerProviderHelper() {
    static const bool once = [] {
      std::unique_ptr<motion::core::IAmCreatable> helper(new motion::core::provider_new::ProviderHelperT());
      sync_test::Kernel::get().factory->registerObj(helper, motion::core::ObjFactoryType::HELPER);
      // The kernel's diagnosis collector, as the kernel registers it.
      std::unique_ptr<motion::core::IAmCreatable> collector(new motion::core::DiagCollector());
      sync_test::Kernel::get().factory->registerObj(collector, motion::core::ObjFactoryType::HELPER);
      return true;
    }();
    (void)once;
  }

  void SetUp() override {
    registerProviderHelper();
    sync_test::Kernel::get().install();
    ASSERT_NE(motion::sync::Frame::getInstance().getProviderHelper(), nullptr);
    std::vector<motion::core::cfg::ExtCfg::Part> parts(2);
    auto cfg = std::make_unique<motion::sync::SyncAxsCfg>(&axis);
    // The raw pointer is taken before the move. The configuration then belongs to the axis, and
    // the pointer stays usable as long as the axis keeps it.
    syncCfg = cfg.get();
    parts[0].part = std::move(cfg);
    auto flex = std::make_unique<motion::sync::SyncFlexCfg>(&axis);
    flexCfg = flex.get();
    parts[1].part = std::move(flex);
    std::unique_ptr<motion::core::cfg::IExtCfg> ext = std::make_unique<motion::core::cfg::ExtCfg>(std::move(parts));
    axis.cfg.setExtCfg(ext);
    // The handles equal the positions in parts: 0 for the sync configuration, 1 for the flex
    // configuration. Change both together.
    motion::sync::Frame::getInstance().setExtCfgHandleAxs(0);
    motion::sync::Frame::getInstance().setExtCfgHandleFlex(1);
    objects.objects = {{"X1", &axis}, {"K1", &kin}};
    sync_test::Kernel::get().ext.objManager = &objects;
    camMgr = std::make_shared<motion::sync::CamTableMgr>();
    motion::sync::Frame::getInstance().setCamTableMgr(camMgr);

    dl::DatalayerSystemOptions options;
    options.startPauseMs = 0;
    options.brokerStartDelayMs = 20;
    options.tcpPortFrontend = 0;
    options.tcpPortBackend = 0;
    // Set before the system starts, so that what it stores lands in the folder that is removed
    // after the test.
    testing_support::setPersistenceFolder(dir.path(), dir.path());
    dlSystem = std::make_unique<dl::DatalayerSystem>(dir.path(), options);
    dlSystem->start(true);
    mgr = std::make_unique<TestProviderMgr>(dlSystem->factory(), testing_support::buildPath(SYNC_NODE_BFBS_DIR));
    // The nodes have to be added before run(), which registers exactly those recorded so far.
    motion::sync::provider::NodeCfgBase::addNodes(*mgr);
    ASSERT_TRUE(mgr->run());
    client.reset(dlSystem->factory()->createClient("inproc:///tmp/datalayer/frontend"));
    ASSERT_NE(client, nullptr);
    // Registrations reach the broker a little after the provider starts.
    for (int i = 0; i < 400; ++i) {
      // Polls up to 400 times with 5 ms between tries, about 2 s of waiting. Running out of tries
      // is no failure here; the first request of the test shows it.
      if (browse(std::string(AXS) + "/calculation-pipeline").result == dl::DL_OK) break;
      std::this_thread::sleep_for(5ms);
    }
  }

  void TearDown() override {
    client.reset();
    mgr.reset();
    // The check is needed because TearDown also runs after a failed assertion in SetUp, when the
    // system may not exist yet.
    if (dlSystem) dlSystem->stop(false);
    sync_test::Kernel::get().ext.objManager = nullptr;
    motion::sync::Frame::getInstance().setCamTableMgr(nullptr);
    EXPECT_EQ(CountingNode::badRequests().load(), 0);
  }

  Answer read(const std::string& a) {
    Answer r;
    r.result = client->readSync(a, &r.value, "");
    return r;
  }
  Answer readWith(const std::string& a, dl::Variant arg) {
    Answer r;
    r.value = std::move(arg);
    r.result = client->readSync(a, &r.value, "");
    return r;
  }
  Answer write(const std::string& a, dl::Variant v) {
    Answer r;
    r.value = std::move(v);
    r.result = client->writeSync(a, &r.value, "");
    return r;
  }
  Answer create(const std::string& a, dl::Variant v) {
    Answer r;
    r.value = std::move(v);
    r.result = client->createSync(a, &r.value, "");
    return r;
  }
  Answer remove(const std::string& a) {
    Answer r;
    r.result = client->removeSync(a, "");
    return r;
  }
  Answer browse(const std::string& a) {
    Answer r;
    r.result = client->browseSync(a, &r.value, "");
    return r;
  }
  Answer metadata(const std::string& a) {
    Answer r;
    r.result = client->metadataSync(a, &r.value, "");
    return r;
  }

  // Declared first and so destroyed last, after the system that works in this folder.
  TempDir dir;
  sync_test::TestAxis axis{"X1"};
  NotAnAxis kin;
  Objects objects;
  // Borrowed views of the parts owned by the axis configuration, for looking at the state behind
  // the nodes.
  motion::sync::SyncAxsCfg* syncCfg = nullptr;
  motion::sync::SyncFlexCfg* flexCfg = nullptr;
  std::shared_ptr<motion::sync::CamTableMgr> camMgr;
  std::unique_ptr<dl::DatalayerSystem> dlSystem;
  std::unique_ptr<TestProviderMgr> mgr;
  std::unique_ptr<dl::IClient> client;
};

}  // namespace nodes_test
