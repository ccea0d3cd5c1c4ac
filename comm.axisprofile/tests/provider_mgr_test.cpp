// The provider manager on a real data-layer system, seen through a factory
// of the test's own that keeps the provider it hands out: the scopes it
// publishes, and a broker whose node list never shows the nodes.

#include <gtest/gtest.h>

#include <flatbuffers/flatbuffers.h>

#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "comm/axisprofile/axisprofile_cmp.h"
#include "comm/axisprofile/provider_mgr.h"
#include "provider_mgr_test_access.h"
#include "comm/datalayer/datalayer_system.h"
#include "comm/datalayer/idatalayer_factory.h"
#include "comm/datalayer/iprovider.h"
#include "comm/datalayer/persistence_helper.h"
#include "fake_master.h"
#include "scopes_generated.h"
#include "testing/build_path.h"
#include "testing/persistence_folder.h"

namespace axprof_test {
namespace {

using comm::axisprofile::AxisProfileCmp;
using comm::axisprofile::provider::ProviderMgr;
using comm::datalayer::DlResult;
using comm::datalayer::IClient;
using comm::datalayer::IDataLayerFactory;
using comm::datalayer::IProvider;
using comm::datalayer::Variant;

// Providers come from one system, clients from another (the same one
// unless the test says otherwise); the last provider is kept.
class SplitFactory : public IDataLayerFactory {
 public:
  SplitFactory(IDataLayerFactory* providers, IDataLayerFactory* clients) : m_providers(providers), m_clients(clients) {}
  IClient* createClient(const std::string& c) override { return m_clients->createClient(c); }
  IProvider* createProvider(const std::string& c) override { return m_last = m_providers->createProvider(c); }
  using OwnerCallback = IDataLayerFactory::MemoryOwnerCallback;
  DlResult createMemoryAsync(const std::string& a, IProvider* p, uint64_t s, comm::datalayer::MemoryType t, Variant& d,
                             const OwnerCallback& cb) override {
    return m_providers->createMemoryAsync(a, p, s, t, d, cb);
  }
  DlResult createMemorySync(std::shared_ptr<comm::datalayer::IMemoryOwner>& o, const std::string& a, IProvider* p,
                            uint64_t s, comm::datalayer::MemoryType t, Variant& d) override {
    return m_providers->createMemorySync(o, a, p, s, t, d);
  }
  DlResult createMemoryAsync(const std::string& a, IProvider* p, uint64_t s, comm::datalayer::MemoryType t,
                             const OwnerCallback& cb) override {
    return m_providers->createMemoryAsync(a, p, s, t, cb);
  }
  DlResult createMemorySync(std::shared_ptr<comm::datalayer::IMemoryOwner>& o, const std::string& a, IProvider* p,
                            uint64_t s, comm::datalayer::MemoryType t) override {
    return m_providers->createMemorySync(o, a, p, s, t);
  }
  DlResult deleteMemoryAsync(std::shared_ptr<comm::datalayer::IMemoryOwner>& o, const MemoryCallback& cb) override {
    return m_providers->deleteMemoryAsync(o, cb);
  }
  DlResult deleteMemorySync(std::shared_ptr<comm::datalayer::IMemoryOwner>& o) override {
    return m_providers->deleteMemorySync(o);
  }
  DlResult openMemory(std::shared_ptr<comm::datalayer::IMemoryUser>& u, const std::string& a) override {
    return m_providers->openMemory(u, a);
  }
  DlResult closeMemory(std::shared_ptr<comm::datalayer::IMemoryUser>& u) override {
    return m_providers->closeMemory(u);
  }

  IProvider* lastProvider() const { return m_last; }

 private:
  IDataLayerFactory* m_providers;
  IDataLayerFactory* m_clients;
  IProvider* m_last = nullptr;
};

class ProviderMgrTest : public ::testing::Test {
 protected:
  std::unique_ptr<comm::datalayer::DatalayerSystem> makeSystem(const std::string& name) {
    comm::datalayer::DatalayerSystemOptions options = fastOptions();
    testing_support::setPersistenceFolder(dir.path() + "/" + name, dir.path() + "/" + name + "-shared");
    auto system = std::make_unique<comm::datalayer::DatalayerSystem>(dir.path() + "/" + name, options);
    system->start(true);
    return system;
  }
  void SetUp() override {
    system = makeSystem("dl");
    cmp.setBundlePath(testing_support::buildPath(AXPROF_BUNDLE_ROOT));
    cmp.addPersistenceHelper(system->persistenceHelper()->getCInterface());
  }
  void TearDown() override {
    mgr.reset();
    for (auto* s : {other.get(), system.get()}) {
      if (s != nullptr) s->stop(false);
    }
  }
  void makeMgr(IDataLayerFactory* factory) {
    cmp.addDataLayer(factory);
    mgr = std::make_unique<ProviderMgr>();
    mgr->init(&cmp);
    comm::axisprofile::provider::ProviderMgrTestAccess::setNodeWait(*mgr, 10, 10);
  }

  TempDir dir;
  std::unique_ptr<comm::datalayer::DatalayerSystem> system;
  std::unique_ptr<comm::datalayer::DatalayerSystem> other;
  AxisProfileCmp cmp;
  std::unique_ptr<ProviderMgr> mgr;
};

struct ScopeCase {
  const char* identifier;
  const char* name;
  std::vector<std::string> read;
  std::vector<std::string> all;
};

std::vector<std::string> strings(const flatbuffers::Vector<flatbuffers::Offset<flatbuffers::String>>* list) {
  std::vector<std::string> out;
  for (size_t i = 0; list != nullptr && i < list->size(); ++i) out.push_back(list->Get(i)->str());
  return out;
}

TEST_F(ProviderMgrTest, RunPublishesTheThreeMotionScopesAndStopWithdrawsThem) {
  SplitFactory factory(system->factory(), system->factory());
  makeMgr(&factory);
  ASSERT_TRUE(mgr->run());
  IProvider* provider = factory.lastProvider();
  ASSERT_NE(provider, nullptr);
  Variant value;
  ASSERT_EQ(provider->getRegisteredType("scopes/motion", value), comm::datalayer::DL_OK);
  ASSERT_EQ(value.getType(), comm::datalayer::VariantType::FLATBUFFERS);
  flatbuffers::Verifier verifier(static_cast<const uint8_t*>(value.getData()), value.getSize());
  ASSERT_TRUE(verifier.VerifyBuffer<comm::datalayer::Scopes>(nullptr));
  const auto* scopes = flatbuffers::GetRoot<comm::datalayer::Scopes>(value.getData())->scopes();
  ASSERT_NE(scopes, nullptr);

  const std::vector<std::string> readable = {"axisprofile/system/boot-state", "axisprofile/system/boot-timeout",
                                             "axisprofile/system/opstate/actual", "axisprofile/profiles/*/state/**",
                                             "axisprofile/profiles/*/cfg/**"};
  const ScopeCase cases[] = {
      {"motion.view", "Motion view", readable, {}},
      {"motion.operate", "Motion operate", readable, {"axisprofile/system/opstate/cmd/**"}},
      {"motion.manage", "Motion manage", {}, {"axisprofile/**"}},
  };
  ASSERT_EQ(scopes->size(), std::size(cases));
  for (size_t i = 0; i < std::size(cases); ++i) {
    const auto* scope = scopes->Get(static_cast<flatbuffers::uoffset_t>(i));
    const ScopeCase& c = cases[i];
    EXPECT_EQ(scope->identifier()->str(), c.identifier);
    ASSERT_NE(scope->name(), nullptr) << c.identifier;
    EXPECT_EQ(scope->name()->str(), c.name);
    ASSERT_NE(scope->description(), nullptr) << c.identifier;
    EXPECT_FALSE(scope->description()->str().empty()) << c.identifier;
    EXPECT_EQ(strings(scope->permissionsR()), c.read) << c.identifier;
    EXPECT_TRUE(strings(scope->permissionsRW()).empty()) << c.identifier;
    EXPECT_TRUE(strings(scope->permissionsX()).empty()) << c.identifier;
    EXPECT_EQ(strings(scope->permissionsRWX()), c.all) << c.identifier;
  }
  // Stop withdraws them before the provider goes: a second run publishes
  // them again on a fresh provider.
  ASSERT_TRUE(mgr->stop());
  ASSERT_TRUE(mgr->run());
  ASSERT_NE(factory.lastProvider(), nullptr);
  Variant again;
  EXPECT_EQ(factory.lastProvider()->getRegisteredType("scopes/motion", again), comm::datalayer::DL_OK);
  EXPECT_EQ(again.getSize(), value.getSize());
  EXPECT_TRUE(mgr->stop());
}

TEST_F(ProviderMgrTest, RunGivesUpWhenTheBrokerNeverListsTheNodes) {
  // The nodes go to one broker, the check asks another, whose list never
  // shows them.
  other = makeSystem("other");
  SplitFactory factory(system->factory(), other->factory());
  {
    // That broker does answer the list, so the wait runs all its rounds.
    std::unique_ptr<IClient> probe(factory.createClient("inproc:///tmp/datalayer/frontend"));
    Variant list;
    ASSERT_EQ(probe->readSync("datalayer/nodes", &list, ""), comm::datalayer::DL_OK);
    EXPECT_EQ(list.getType(), comm::datalayer::VariantType::ARRAY_STRING);
  }
  makeMgr(&factory);
  EXPECT_FALSE(mgr->run());
  // The provider is up all the same, and stop takes it down.
  ASSERT_NE(factory.lastProvider(), nullptr);
  Variant value;
  EXPECT_EQ(factory.lastProvider()->getRegisteredType("scopes/motion", value), comm::datalayer::DL_OK);
  EXPECT_TRUE(mgr->stop());
  // The same manager against the broker that does list them succeeds.
  SplitFactory listing(system->factory(), system->factory());
  cmp.addDataLayer(&listing);
  EXPECT_TRUE(mgr->run());
  EXPECT_TRUE(mgr->stop());
}

// The bundle's schemas lie outside the persistence root, and the
// persistence service answers for files below its root only: asked alone,
// it never finds them, and the relative fallback path names no file, so no
// type would be registered and the start would fail. The provider looks
// them up itself and their types are served.
TEST_F(ProviderMgrTest, TheBundleSchemasOutsideThePersistenceRootAreRegistered) {
  const std::string schema = cmp.getBundlePath() + "/bfbs/profileConfig.bfbs";
  ASSERT_EQ(::access(schema.c_str(), R_OK), 0) << schema;
  const PersistenceHelperItf* pst = system->persistenceHelper()->getCInterface();
  EXPECT_FALSE(pst->PST_fileExists(pst->handle, &schema));
  SplitFactory factory(system->factory(), system->factory());
  makeMgr(&factory);
  ASSERT_TRUE(mgr->run());
  std::unique_ptr<IClient> client(system->factory()->createClient("inproc:///tmp/datalayer/frontend"));
  for (const char* type : {"types/axisprofile/profiles", "types/axisprofile/profiles/cfg",
                           "types/axisprofile/system/boot-state", "types/axisprofile/profiles/cfg/input-mapping"}) {
    Variant value;
    EXPECT_EQ(client->readSync(type, &value, ""), comm::datalayer::DL_OK) << type;
    EXPECT_GT(value.getSize(), 0u) << type;
  }
  EXPECT_TRUE(mgr->stop());
}

}  // namespace
}  // namespace axprof_test
