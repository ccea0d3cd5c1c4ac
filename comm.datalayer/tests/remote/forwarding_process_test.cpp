// A forward to a data layer in a child process: over ipc and over TCP with
// CurveZMQ; the child killed and restarted on the same ports.

#include "forwarding_fixture.h"
#include "support/host_process.h"

#include <cctype>
#include <cstdio>
#include "testing/build_path.h"

namespace comm::datalayer::remotetest {
namespace {

using test::HostProcess;

class ForwardToChildTest : public ::testing::Test {
 protected:
  void SetUp() override {
    unsetenv("SNAP_DATA");
    unsetenv("SNAP_COMMON");
    m_frontendPort = test::freeTcpPort();
    m_backendPort = test::freeTcpPort();
    ASSERT_TRUE(startHost(m_host));
    m_system = std::make_unique<DatalayerSystem>(m_localDir.path(), systemOptions(m_localDir.path()));
    m_system->start(true);
    m_client = m_system->factory()->createClient("ipc://");
    ASSERT_TRUE(eventually([&] {
      Variant names;
      return m_client->browseSync("devices/remotes", &names) != DlResult(DL_INVALID_ADDRESS);
    }));
  }
  void TearDown() override {
    delete m_client;
    m_system->stop();
    m_system.reset();
  }
  bool startHost(HostProcess& host) {
    return host.start(testing_support::buildPath(DATALAYER_HOST_PATH), {"--config", test::writeHostConfig(m_hostDir.path(), testing_support::buildPathList(HOST_TEST_BUNDLES)), "--base-dir", m_hostDir.path(), "--frontend-port",
                                            std::to_string(m_frontendPort), "--backend-port",
                                            std::to_string(m_backendPort), "--no-token-check"}) &&
           host.waitReady();
  }
  void addForward(const std::string& name, const std::string& address) {
    Variant item = configItem(name, address);
    ASSERT_EQ(m_client->createSync("devices/remotes", &item), DlResult(DL_OK));
  }
  DlResult readThrough(const std::string& address) {
    Variant value;
    DlResult result = DL_CLIENT_NOT_CONNECTED;
    eventually([&] {
      result = m_client->readSync(address, &value);
      return result.isSuccess();
    });
    return result;
  }
  std::string hostIpc() const { return "ipc://" + m_hostDir.path() + "/.datalayer/frontend/2069"; }

  TempDir m_hostDir{"dlhost"};
  TempDir m_localDir{"dllocal"};
  uint32_t m_frontendPort = 0;
  uint32_t m_backendPort = 0;
  HostProcess m_host;
  std::unique_ptr<DatalayerSystem> m_system;
  IClient* m_client = nullptr;
};

TEST_F(ForwardToChildTest, KilledRemoteAnswersWithoutHangingAndRestartedOneIsReachedAgain) {
  addForward("host", hostIpc());
  ASSERT_EQ(readThrough("devices/remotes/host/datalayer/statistics/factory"), DlResult(DL_OK));

  m_host.kill();
  // Either refused here or timed out by the forward's client; never hangs.
  std::set<uint32_t> seen;
  for (int i = 0; i < 3; ++i) {
    Variant value;
    const DlResult result = m_client->readSync("devices/remotes/host/datalayer/statistics/factory", &value);
    seen.insert(result.code());
  }
  for (uint32_t code : seen) {
    EXPECT_TRUE(code == DlResult(DL_CLIENT_NOT_CONNECTED).code() || code == DlResult(DL_TIMEOUT).code())
        << DlResult(code).toString();
  }
  Variant listed;
  ASSERT_EQ(m_client->browseSync("devices/remotes", &listed), DlResult(DL_OK));
  EXPECT_EQ(listed.getCount(), 1u) << "the forward stays listed";

  HostProcess restarted;
  ASSERT_TRUE(startHost(restarted));
  EXPECT_EQ(readThrough("devices/remotes/host/datalayer/statistics/factory"), DlResult(DL_OK))
      << "the forward's client reconnects by itself";
}

TEST_F(ForwardToChildTest, TcpForwardWithCurveKeyAndTokenInTheQuery) {
  const std::string raw = m_host.value("server public key ");
  ASSERT_EQ(raw.size(), 40u);
  // Z85 text holds characters of the URL syntax: percent-encoded.
  std::string key;
  for (const char c : raw) {
    char hex[4];
    std::snprintf(hex, sizeof hex, "%%%02X", static_cast<unsigned char>(c));
    key += std::isalnum(static_cast<unsigned char>(c)) ? std::string(1, c) : std::string(hex);
  }
  // The host checks no tokens; the forward's client still logs in with one.
  addForward("tcp", "tcp://127.0.0.1:" + std::to_string(m_frontendPort) + "?publickey=" + key + "&token=e2e");
  EXPECT_EQ(readThrough("devices/remotes/tcp/datalayer/statistics/factory"), DlResult(DL_OK));
  Variant config;
  ASSERT_EQ(m_client->readSync("devices/remotes/tcp", &config), DlResult(DL_OK));
  remote::ConfigItemT item;
  flatbuffers::GetRoot<remote::ConfigItem>(config.getData())->UnPackTo(&item);
  EXPECT_EQ(item.address, "tcp://127.0.0.1:" + std::to_string(m_frontendPort) + "?publickey=" + key + "&token=***");
}

}  // namespace
}  // namespace comm::datalayer::remotetest
