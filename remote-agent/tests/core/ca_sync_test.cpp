#include <gtest/gtest.h>
#include <stdlib.h>

#include <signal.h>

#include <atomic>

#include "../test_support.h"
#include "orvanet/certificatestore/certificate_store.h"
#include "../../pkg/certificatestore/certificate_store_seam.h"
#include "orvanet/services/certificatemanager/certificatemanager.h"
#include "orvanet/utils/signals.h"
#include "platform/devservices/certificate_manager.h"

namespace cs = orvanet::certificatestore;
namespace cm = certificatemanagerclient;
namespace dev = platform::devservices;
using namespace std::chrono_literals;

namespace {

struct FakeS2S : orvanet::utils::S2SHelper {
  mutable std::atomic<int> fetches{0};
  orvanet::errors::Error S2SUpdateToken(std::string& token) const override {
    ++fetches;
    token = "service-token";
    return {};
  }
};

struct CaSync : ::testing::Test {
  orvanet_test::TempDir dir;
  std::unique_ptr<dev::TestCa> ca;
  std::unique_ptr<dev::CertificateManager> manager;
  std::unique_ptr<cs::certificateStoreImpl> store;
  FakeS2S s2s;

  void SetUp() override {
    ::setenv("SNAP_DATA", (dir.path() + "/data").c_str(), 1);  // no token file there
    ca = std::make_unique<dev::TestCa>(dir.path());
    ASSERT_TRUE(ca->ok());
    manager = std::make_unique<dev::CertificateManager>(*ca);
    manager->setAccessToken("service-token");
    ASSERT_TRUE(manager->start());
    store = std::make_unique<cs::certificateStoreImpl>(dir.path() + "/store", orvanet::utils::Os());
  }
  cs::SyncSettings settings() {
    auto cfg = cm::NewConfiguration();
    cfg->BasePath = manager->origin() + "/certificate-manager/api/v2";
    cfg->HTTPClient = orvanet_test::httpsClient(*ca);
    cs::SyncSettings s;
    auto client = cm::NewAPIClient(cfg);
    s.certificatesAPI = certificatemanager::NewCertificatesApi(client);
    s.tasksAPI = certificatemanager::NewTasksApi(client);
    s.s2s = &s2s;
    s.retryTimeout = 1ms;
    s.syncInterval = 1h;
    return s;
  }
  std::vector<std::string> copiedIds(const std::string& src) {
    std::vector<std::string> ids;
    for (const auto& t : manager->tasks()) {
      if (t["parameters"]["srcApplicationId"] == src) ids.push_back(t["parameters"]["itemId"]);
    }
    return ids;
  }
};

}  // namespace

TEST_F(CaSync, CopiesCaCertificatesBothWaysAfterATokenRefresh) {
  manager->addCertificate("orvanet", {"a", "ca", "a.crt", "A", true, "A"});
  manager->addCertificate("orvanet", {"dev", "ca", "device.crt", "D", true, "D"});
  manager->addCertificate("orvanet", {"own", "own", "own.crt", "O", false, "O"});
  manager->addCertificate("orvanet", {"c", "ca", "c.crt", "C", false, "C"});
  manager->addCertificate("permanent", {"p", "ca", "p.crt", "P", true, "P"});
  cs::seam::Access::initSync(*store, settings());
  for (int i = 0; i < 300 && copiedIds("permanent").empty(); ++i) std::this_thread::sleep_for(10ms);
  cs::seam::Access::stopSync(*store);
  EXPECT_EQ(cs::seam::Access::token(*store), "service-token");
  EXPECT_GE(s2s.fetches.load(), 1) << "the empty first token is answered 401";
  EXPECT_EQ(copiedIds("orvanet"), (std::vector<std::string>{"a", "c"}));
  // Back from the permanent store: its own CA and what came from orvanet,
  // the latter answered 400 and not retried.
  EXPECT_EQ(copiedIds("permanent"), (std::vector<std::string>{"p", "a", "c"}));
  EXPECT_EQ(manager->certificates("orvanet").size(), 5u);
}

TEST_F(CaSync, AttemptsPerAnswer) {
  cs::seam::Access::configureSync(*store, settings());
  store->updateToken();
  manager->clearRequests();

  manager->answerNext({500, "", "", {}}, 24);
  store->syncCaCertificatesSrcDst("orvanet", "permanent");
  EXPECT_EQ(manager->requestCount(), 24u) << "24 attempts, then the direction ends";

  manager->clearRequests();
  manager->answerNext({404, "", "", {}}, 1);
  store->syncCaCertificatesSrcDst("orvanet", "permanent");
  EXPECT_EQ(manager->requestCount(), 1u) << "404 stops at once";
}

// The store's start reaches the certificate manager on the local host with
// the waits of the product.
TEST(CaSyncDefaults, LocalCertificateManagerWithTheSpecifiedWaits) {
  FakeS2S s2s;
  orvanet_test::TempDir dir;
  ::unsetenv("ORVANET_RETRY_DELAY_MS");
  ::setenv("ORVANET_LOCAL_HOST", "127.0.0.1:1", 1);  // nothing answers there
  cs::certificateStoreImpl store(dir.path() + "/store", orvanet::utils::Os(), nullptr, &s2s);
  store.init();
  const cs::SyncSettings& s = cs::seam::Access::syncSettings(store);
  EXPECT_TRUE(s.certificatesAPI);
  EXPECT_TRUE(s.tasksAPI);
  EXPECT_EQ(s.syncInterval, std::chrono::minutes(5));
  EXPECT_EQ(s.retryTimeout, std::chrono::seconds(5));
  EXPECT_EQ(s.s2s, &s2s);
  cs::seam::Access::stopSync(store);
  ::unsetenv("ORVANET_LOCAL_HOST");
}

// SIGINT or SIGTERM closes the store's stop signal: the periodic
// synchronisation and the CA folder watcher end on their own.
TEST_F(CaSync, AnInterruptOrTerminateSignalEndsTheSynchronisationAndTheWatcher) {
  for (const int signal : {SIGINT, SIGTERM}) {
    cs::certificateStoreImpl signalled(dir.path() + "/signalled" + std::to_string(signal), orvanet::utils::Os());
    cs::seam::Access::initSync(signalled, settings());  // a sync every hour
    orvanet::utils::DeliverSignal(signal);
    // Returns only because the signal ended both tasks.
    cs::seam::Access::joinSync(signalled);
    cs::seam::Access::stopSync(signalled);
  }
}

// A store made by NewCertificateStore synchronises on its own, with the
// certificate manager the environment names.
TEST_F(CaSync, NewStoreStartsItsSynchronisation) {
  manager->addCertificate("orvanet", {"a", "ca", "a.crt", "A", true, "A"});
  ::setenv("ORVANET_LOCAL_HOST", ("127.0.0.1:" + std::to_string(manager->port())).c_str(), 1);
  ::setenv("ORVANET_LOCAL_CA", ca->caFile().c_str(), 1);
  ::setenv("ORVANET_RETRY_DELAY_MS", "1", 1);
  std::shared_ptr<cs::CertificateStore> made =
      cs::NewCertificateStore(dir.path() + "/made", orvanet::utils::Os(), nullptr, s2s);
  for (int i = 0; i < 300 && copiedIds("orvanet").empty(); ++i) std::this_thread::sleep_for(10ms);
  EXPECT_EQ(copiedIds("orvanet"), (std::vector<std::string>{"a"}));
  EXPECT_EQ(made->GetPathOfCaCertificate("x.pem"), dir.path() + "/made/ca/x.pem");
  made.reset();  // stops the synchronisation and the watcher
  ::unsetenv("ORVANET_LOCAL_HOST");
  ::unsetenv("ORVANET_LOCAL_CA");
  ::unsetenv("ORVANET_RETRY_DELAY_MS");
}
