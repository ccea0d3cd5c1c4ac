// The bundle in the component framework stand-in: console order at start,
// the four services and their properties, the C table against "client2",
// the launcher keeping its client across stop and start, the table's
// handle, and what the library exports.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include "comm/idm/client/comm_idm_client_cm.h"
#include "fw/dm/dm_activator.h"
#include "idm_fixture.h"
#include "launcher.h"
#include "platform/fw/framework.h"
#include "testing/build_path.h"

namespace comm::idm::client {
namespace {

// A component of an in-process bundle that takes the client's services.
struct Consumer {
  ICommIdmClientCm* client = nullptr;
  ICommIdmClient2Cm* client2 = nullptr;
  INetworkShares* shares = nullptr;
  const CommIdmClientCm* table = nullptr;
  void setClient(ICommIdmClientCm* service) { client = service; }
  void setClient2(ICommIdmClient2Cm* service) { client2 = service; }
  void setShares(INetworkShares* service) { shares = service; }
  void setTable(const CommIdmClientCm* service) { table = service; }
};

class ConsumerActivator : public fw::dm::DmActivator {
 public:
  ConsumerActivator(fw::dm::DependencyManager& manager, Consumer** out) : DmActivator(manager), m_out(out) {}
  void init() override {
    auto object = std::make_unique<Consumer>();
    *m_out = object.get();
    auto& component = m_manager.addComponent(std::move(object), "test.consumer");
    component.addServiceDependency<ICommIdmClientCm>("com.velorkelvane.comm.idm.client")
        .setRequired(true)
        .onSet(&Consumer::setClient);
    component.addServiceDependency<ICommIdmClient2Cm>("com.velorkelvane.comm.idm.client2")
        .setRequired(true)
        .onSet(&Consumer::setClient2);
    component.addServiceDependency<INetworkShares>("com.velorkelvane.comm.idm.client.networkshares")
        .setRequired(true)
        .onSet(&Consumer::setShares);
    component.addTableDependency<CommIdmClientCm>("com.velorkelvane.comm.idm.client.c")
        .setRequired(true)
        .onSet(&Consumer::setTable);
  }

 private:
  Consumer** m_out;
};

class BundleTest : public test::IdmTest {
 protected:
  void SetUp() override {
    test::IdmTest::SetUp();
    setenv("COMM_IDM_CLIENT_ADDRESS", address().c_str(), 1);
    setenv("COMM_IDM_CLIENT_CA_FILE", m_idm->caFile().c_str(), 1);
    m_idm->addUser("operator", {"secret", {}});
  }
  void TearDown() override {
    unsetenv("COMM_IDM_CLIENT_ADDRESS");
    unsetenv("COMM_IDM_CLIENT_CA_FILE");
    test::IdmTest::TearDown();
  }
};

size_t position(const std::string& text, const std::string& part) {
  const size_t found = text.find(part);
  EXPECT_NE(found, std::string::npos) << "missing: " << part;
  return found;
}

TEST_F(BundleTest, StartsAtOnceAndOffersFourServices) {
  fw::Framework framework;
  std::string error;
  testing::internal::CaptureStdout();
  const long id = framework.startBundle(testing_support::buildPath(IDCLIENT_BUNDLE_ROOT), error);
  framework.waitIdle();
  const std::string out = testing::internal::GetCapturedStdout();
  ASSERT_NE(id, 0) << error;
  const size_t activator = position(out, "call of 'comm.idm.client: comm::idm::client::Activator::init'...\n");
  const size_t session = position(out, "\ncomm::idm::client: create rest session '" + address() + "'");
  const size_t created = position(out, "\ncomm::idm::client: Create REST session succeeded\n");
  const size_t init = position(out, "call of 'comm.idm.client: comm::idm::client::Cmp1::init'...\n");
  const size_t start = position(out, "call of 'comm.idm.client: comm::idm::client::Cmp1::start'...\n");
  EXPECT_LT(activator, session);
  EXPECT_LT(session, created);
  EXPECT_LT(created, init);
  EXPECT_LT(init, start);

  const std::vector<std::string> names{"com.velorkelvane.comm.idm.client", "com.velorkelvane.comm.idm.client2",
                                       "com.velorkelvane.comm.idm.client.networkshares",
                                       "com.velorkelvane.comm.idm.client.c"};
  std::vector<std::string> seen;
  for (const fw::ServiceInfo& service : framework.services()) {
    if (service.bundleId != id) continue;
    seen.push_back(service.name);
    EXPECT_EQ(service.version.toString(), "1.0.0");
    const fw::dm::Properties expected{{"meta.info.key.name", service.name}, {"meta.info.key.version", "1.0.0"}};
    EXPECT_EQ(service.properties, expected);
  }
  EXPECT_EQ(seen, names);

  testing::internal::CaptureStdout();
  framework.stopBundle(id);
  const std::string stopped = testing::internal::GetCapturedStdout();
  EXPECT_LT(position(stopped, "comm::idm::client::Activator::deinit'..."),
            position(stopped, "comm::idm::client::Cmp1::stop'..."));
  EXPECT_LT(position(stopped, "comm::idm::client::Cmp1::deinit'..."),
            position(stopped, "\ncomm::idm::client: rest session deleted\n"));
}

TEST_F(BundleTest, TableAndClient2AnswerAlike) {
  fw::Framework framework;
  std::string error;
  ASSERT_NE(framework.startBundle(testing_support::buildPath(IDCLIENT_BUNDLE_ROOT), error), 0) << error;
  Consumer* consumer = nullptr;
  fw::BundleDefinition definition;
  definition.manifest[fw::MANIFEST_SYMBOLIC_NAME] = "test.consumer";
  definition.activatorFactory = [&consumer](fw::dm::DependencyManager& manager) {
    return new ConsumerActivator(manager, &consumer);
  };
  ASSERT_NE(framework.startBundle(std::move(definition), error), 0) << error;
  framework.waitIdle();
  ASSERT_NE(consumer, nullptr);
  ASSERT_NE(consumer->client2, nullptr);
  ASSERT_NE(consumer->table, nullptr);
  ASSERT_NE(consumer->shares, nullptr);
  EXPECT_EQ(static_cast<void*>(consumer->client), static_cast<void*>(consumer->client2));
  EXPECT_EQ(consumer->table->handle, static_cast<void*>(consumer->client));
  for (const char* password : {"secret", "wrong"}) {
    const int viaTable = consumer->table->checkPassword(consumer->table->handle, "operator", password);
    EXPECT_EQ(viaTable, consumer->client2->checkPassword("operator", password)) << password;
  }
  EXPECT_EQ(consumer->table->checkPassword(consumer->table->handle, "operator", "secret"), 0);
  EXPECT_EQ(consumer->shares->mountNetworkShareNfs({"operator", "secret", "nas", "/x", 2049, false}), IDM_OK);
  EXPECT_EQ(m_idm->storageTasks().size(), 1u);
  framework.stopBundles();
}

TEST_F(BundleTest, LauncherKeepsItsClientAcrossStopAndStart) {
  fillDirectory();
  Launcher launcher;
  IdmDataBase db;
  ASSERT_EQ(launcher.init(), 0);
  ASSERT_EQ(launcher.start(), 0);
  ASSERT_EQ(launcher.getIdmDataBase(db), IDM_OK);
  m_idm->addDirectoryUser("u-c", "carol");
  ASSERT_EQ(launcher.stop(), 0);
  ASSERT_EQ(launcher.start(), 0);
  IdmDataBase again;
  ASSERT_EQ(launcher.getIdmDataBase(again), IDM_OK);
  ASSERT_EQ(again.users.size(), 3u);
  EXPECT_EQ(again.users[0].id, db.users[0].id);
  EXPECT_EQ(again.users[1].id, db.users[1].id);
  EXPECT_EQ(again.users[2].id, 4u);
  EXPECT_EQ(again.groups[0].id, db.groups[0].id);
}

// The table's handle is the component object itself; the C function
// refuses a null handle.
TEST_F(BundleTest, TableHandleIsTheComponentObject) {
  auto launcher = std::make_unique<Launcher>();
  CommIdmClientCm table{static_cast<ICommIdmClientCm*>(launcher.get()), &::checkPassword};
  EXPECT_EQ(table.checkPassword(table.handle, "operator", "secret"), 0);
  EXPECT_EQ(table.checkPassword(table.handle, "operator", "wrong"),
            static_cast<ICommIdmClient2Cm*>(launcher.get())->checkPassword("operator", "wrong"));
  testing::internal::CaptureStdout();
  EXPECT_EQ(table.checkPassword(nullptr, "operator", "secret"), -1);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Invalid handle (nullptr).\n");
}

TEST(LibraryExports, OnlyConstructorsAndCheckPassword) {
  FILE* pipe = popen((std::string("nm -D --defined-only -C ") + testing_support::buildPath(IDCLIENT_LIBRARY)).c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::string all;
  char line[4096];
  bool cFunction = false;
  while (std::fgets(line, sizeof line, pipe) != nullptr) {
    const std::string text(line);
    if (text.find(" T checkPassword") != std::string::npos) cFunction = true;
    if (text.find("comm::idm::client") == std::string::npos) continue;
    const bool allowed = text.find("comm::idm::client::CommIdmClient::CommIdmClient(") != std::string::npos ||
                         text.find("typeinfo") != std::string::npos || text.find("vtable for comm::idm::client::") !=
                                                                              std::string::npos;
    EXPECT_TRUE(allowed) << text;
  }
  EXPECT_EQ(pclose(pipe), 0);
  EXPECT_TRUE(cFunction);
}

// The bundle library gives the framework its entry points and keeps the
// component's classes to itself.
TEST(BundleExports, OnlyTheFrameworksEntryPoints) {
  const std::string library = std::string(testing_support::buildPath(IDCLIENT_BUNDLE_ROOT)) + "/libidclient_bundle.so";
  FILE* pipe = popen(("nm -DC --defined-only " + library).c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::string others;
  int entries = 0;
  char line[4096];
  while (std::fgets(line, sizeof line, pipe) != nullptr) {
    const std::string text(line);
    if (text.find(" platformBundle_") != std::string::npos) {
      ++entries;
    } else if (text.find("DmActivator::create(") != std::string::npos) {
      // The activator's factory, which the entry points call.
    } else if (text.find(" T ") != std::string::npos || text.find(" D ") != std::string::npos ||
               text.find(" B ") != std::string::npos) {
      others += text;
    }
  }
  EXPECT_EQ(pclose(pipe), 0);
  EXPECT_EQ(entries, 4);
  EXPECT_EQ(others, "");
}

}  // namespace
}  // namespace comm::idm::client
