#include <gtest/gtest.h>
#include "support/broker_access.h"

#include <filesystem>
#include <fstream>

#include "scope_comm.h"
#include "support/scope_comm_access.h"
#include "comm/datalayer/servicetoken_helper.h"
#include "platform/idm/identity_manager.h"
#include "secured_fixture.h"

namespace comm::datalayer {
namespace {

using namespace testing;
using platform::idm::IdentityManager;
using platform::idm::TokenIssuer;

void writeFile(const std::string& path, const std::string& content) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream(path, std::ios::binary) << content;
}

TEST(ServicetokenHelperTest, TokenFileFollowsTheEnvironmentAndIsTakenAsItStands) {
  TempDir dir;
  setenv("SNAP_DATA", dir.path().c_str(), 1);
  setenv("SNAP_NAME", "app", 1);
  std::string token = "unchanged";
  EXPECT_EQ(ServicetokenHelper::getServiceToken(token), DL_INVALID_ADDRESS);
  EXPECT_EQ(token, "unchanged");
  writeFile(dir.path() + "/service-token/app/app.token", "svc-token");
  EXPECT_EQ(ServicetokenHelper::getServiceToken(token), DL_OK);
  EXPECT_EQ(token, "svc-token");
  // A line end or any other control byte would end the header line and
  // start another: refused, the token stays.
  for (const char* content : {"svc\r\nX-Injected: 1", "svc-token\n", "svc\ttoken"}) {
    writeFile(dir.path() + "/service-token/app/app.token", content);
    EXPECT_EQ(ServicetokenHelper::getServiceToken(token), DL_INVALID_ADDRESS) << content;
    EXPECT_EQ(token, "svc-token") << content;
  }
  // Every other byte is the token's, blanks included; an empty file is an
  // empty token.
  writeFile(dir.path() + "/service-token/app/app.token", " svc token ");
  EXPECT_EQ(ServicetokenHelper::getServiceToken(token), DL_OK);
  EXPECT_EQ(token, " svc token ");
  writeFile(dir.path() + "/service-token/app/app.token", "");
  EXPECT_EQ(ServicetokenHelper::getServiceToken(token), DL_OK);
  EXPECT_EQ(token, "");
  // Without SNAP_NAME the token is read from resources/token.token below
  // the working directory.
  unsetenv("SNAP_NAME");
  const std::filesystem::path before = std::filesystem::current_path();
  std::filesystem::current_path(dir.path());
  writeFile(dir.path() + "/resources/token.token", "local-token");
  const DlResult local = ServicetokenHelper::getServiceToken(token);
  std::filesystem::current_path(before);
  EXPECT_EQ(local, DL_OK);
  EXPECT_EQ(token, "local-token");
}

class ScopeCommTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_context = zmq_ctx_new();
    TestBrokerConfig config;
    config.settings.tcpPortFrontend = 0;
    config.settings.tcpPortBackend = 0;
    m_broker = BrokerTestAccess::make(m_context, config);
    ASSERT_EQ(m_broker->start(), DL_OK);
    ClientOptions options;
    options.readyWaitMs = 2000;
    options.disconnectPauseMs = 5;
    m_client = std::make_unique<Client>(m_context, config.frontendInproc, nullptr, nullptr, options);

    m_idm = std::make_unique<IdentityManager>(m_issuer, m_dir.path());
    ASSERT_TRUE(m_idm->start());
    m_idm->setServiceToken("svc-token");
    setenv("SNAP_DATA", m_dir.path().c_str(), 1);
    setenv("SNAP_NAME", "dl", 1);
    writeFile(m_dir.path() + "/service-token/dl/dl.token", "svc-token");
  }
  void TearDown() override {
    m_comm.reset();
    m_client.reset();
    m_broker->stop();
    m_broker.reset();
    m_idm.reset();
    zmq_ctx_term(m_context);
  }
  ScopeComm& make(bool enable = true) {
    m_comm = std::make_unique<ScopeComm>(m_client.get(), enable, m_idm->port());
    ScopeCommTestAccess::configure(*m_comm, m_idm->caFile(), 50);
    return *m_comm;
  }
  static ScopeT named(const std::string& id, const std::string& name = "", const std::string& description = "") {
    ScopeT s;
    s.identifier = id;
    s.name = name;
    s.description = description;
    return s;
  }

  void* m_context = nullptr;
  TempDir m_dir;
  TokenIssuer m_issuer;
  std::unique_ptr<Broker> m_broker;
  std::unique_ptr<Client> m_client;
  std::unique_ptr<IdentityManager> m_idm;
  std::unique_ptr<ScopeComm> m_comm;
};

TEST_F(ScopeCommTest, BodyListsIdentifierNameAndDescriptionOfEveryScope) {
  ScopeComm& comm = make();
  comm.sendDynamicScopes({named("a")});
  ASSERT_TRUE(eventually([&] { return !ScopeCommTestAccess::isPending(comm); }));
  EXPECT_EQ(m_idm->dynamicScopes(), R"([{"description":"","identifier":"a","name":""}])");
  comm.sendDynamicScopes({});
  ASSERT_TRUE(eventually([&] { return !ScopeCommTestAccess::isPending(comm); }));
  EXPECT_EQ(m_idm->dynamicScopes(), "[]");
}

// The scope node takes UTF-8 only; texts that are none must still give a
// body, without an exception in the client's thread.
TEST_F(ScopeCommTest, ScopesWhoseTextsAreNoUtf8ArePublishedWithoutThrowing) {
  using namespace std::string_literals;
  ScopeComm& comm = make();
  uint64_t puts = m_idm->scopePuts();
  for (const std::string& text : {"\xff"s, "nul\0inside"s, "\xc0\xaf"s, "\xed\xa0\x80"s, "grüße"s}) {
    comm.sendDynamicScopes({named("datalayer." + text, text, text)});
    ASSERT_TRUE(eventually([&] { return !ScopeCommTestAccess::isPending(comm); })) << ::testing::PrintToString(text);
    EXPECT_EQ(m_idm->scopePuts(), ++puts);
    EXPECT_EQ(m_idm->dynamicScopes().front(), '[');
  }
}

TEST_F(ScopeCommTest, TwoChangesInOnePeriodPublishTheSecondListOnce) {
  ScopeComm& comm = make();
  comm.sendDynamicScopes({named("first", "F", "f")});
  comm.sendDynamicScopes({named("second", "S", "s")});
  ASSERT_TRUE(eventually([&] { return !ScopeCommTestAccess::isPending(comm); }));
  EXPECT_EQ(m_idm->scopePuts(), 1u);
  EXPECT_EQ(m_idm->dynamicScopes(), R"([{"description":"s","identifier":"second","name":"S"}])");
}

TEST_F(ScopeCommTest, DisabledPublisherSendsNothing) {
  ScopeComm& comm = make(false);
  comm.sendDynamicScopes({named("x")});
  std::this_thread::sleep_for(std::chrono::milliseconds(150));
  EXPECT_FALSE(ScopeCommTestAccess::isPending(comm));
  EXPECT_EQ(m_idm->scopeGets(), 0u);
}

TEST_F(ScopeCommTest, EmptyProbeAnswerKeepsThePublicationPendingUntilItIsAccepted) {
  m_idm->setScopesGetStatus(200, "");
  ScopeComm& comm = make();
  comm.sendDynamicScopes({named("x")});
  ASSERT_TRUE(eventually([&] { return m_idm->scopeGets() >= 3; }));
  EXPECT_TRUE(ScopeCommTestAccess::isPending(comm));
  EXPECT_EQ(m_idm->scopePuts(), 0u);
  m_idm->setScopesGetStatus(0, "");
  ASSERT_TRUE(eventually([&] { return !ScopeCommTestAccess::isPending(comm); }));
  EXPECT_EQ(m_idm->scopePuts(), 1u);
}

TEST_F(ScopeCommTest, RefusedServiceTokenIsReadAgainFromItsFile) {
  writeFile(m_dir.path() + "/service-token/dl/dl.token", "stale");
  ScopeComm& comm = make();
  comm.sendDynamicScopes({named("x")});
  ASSERT_TRUE(eventually([&] { return m_idm->scopeGets() >= 2; }));
  EXPECT_TRUE(ScopeCommTestAccess::isPending(comm));
  writeFile(m_dir.path() + "/service-token/dl/dl.token", "svc-token");
  ASSERT_TRUE(eventually([&] { return !ScopeCommTestAccess::isPending(comm); }));
  EXPECT_EQ(m_idm->dynamicScopes(), R"([{"description":"","identifier":"x","name":""}])");
}

}  // namespace
}  // namespace comm::datalayer
