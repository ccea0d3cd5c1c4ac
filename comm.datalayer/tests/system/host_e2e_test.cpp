// The stand-alone host as a separate process, reached from this process
// over ipc and over TCP.

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <sstream>

#include "comm/datalayer/node_base.h"
#include "system_fixture.h"

extern char** environ;

namespace comm::datalayer::test {
namespace {

class CounterNode : public NodeBase {
 public:
  void onRead(const std::string&, const Variant*, const ResponseCallback& callback) override {
    Variant value;
    value.setValue(int32_t{++m_reads});
    callback(DL_OK, &value);
  }

 private:
  std::atomic<int32_t> m_reads{100};
};

class HostProcess {
 public:
  bool start(const std::vector<std::string>& args) {
    int out[2];
    if (pipe(out) != 0) return false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    std::vector<char*> argv;
    std::vector<std::string> all{DATALAYER_HOST_PATH};
    all.insert(all.end(), args.begin(), args.end());
    for (std::string& arg : all) argv.push_back(arg.data());
    argv.push_back(nullptr);
    const int spawned = posix_spawn(&m_pid, DATALAYER_HOST_PATH, &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    m_out = out[0];
    return spawned == 0;
  }

  // Lines of standard output up to "ready".
  bool waitReady(long timeoutMs = 10000) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    std::string buffer;
    while (std::chrono::steady_clock::now() < end) {
      pollfd item{m_out, POLLIN, 0};
      if (poll(&item, 1, 100) <= 0) continue;
      char chunk[512];
      const ssize_t got = read(m_out, chunk, sizeof chunk);
      if (got <= 0) return false;
      buffer.append(chunk, static_cast<size_t>(got));
      size_t newline;
      while ((newline = buffer.find('\n')) != std::string::npos) {
        const std::string line = buffer.substr(0, newline);
        buffer.erase(0, newline + 1);
        if (line == "ready") return true;
        m_lines.push_back(line);
      }
    }
    return false;
  }

  // The text after the prefix in the first line that starts with it.
  std::string value(const std::string& prefix) const {
    for (const std::string& line : m_lines) {
      if (line.rfind(prefix, 0) == 0) return line.substr(prefix.size());
    }
    return "";
  }

  // SIGTERM, then the exit status; -1 when it had to be killed.
  int stop(long timeoutMs = 15000) {
    if (m_pid <= 0) return -1;
    kill(m_pid, SIGTERM);
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    int status = 0;
    while (std::chrono::steady_clock::now() < end) {
      if (waitpid(m_pid, &status, WNOHANG) == m_pid) {
        m_pid = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    kill(m_pid, SIGKILL);
    waitpid(m_pid, &status, 0);
    m_pid = -1;
    return -1;
  }

  ~HostProcess() {
    stop();
    if (m_out >= 0) close(m_out);
  }

 private:
  pid_t m_pid = -1;
  int m_out = -1;
  std::vector<std::string> m_lines;
};

class HostEndToEndTest : public ::testing::Test {
 protected:
  void SetUp() override {
    unsetenv("SNAP_DATA");
    ASSERT_FALSE(m_dir.path().empty());
    m_frontendPort = freeTcpPort();
    m_backendPort = freeTcpPort();
    ASSERT_TRUE(m_host.start({"--base-dir", m_dir.path(), "--frontend-port", std::to_string(m_frontendPort),
                              "--backend-port", std::to_string(m_backendPort), "--no-token-check"}));
    ASSERT_TRUE(m_host.waitReady());
    m_system = std::make_unique<DatalayerSystem>(m_dir.path(), fastSystemOptions());
    m_system->start(false);
  }
  void TearDown() override {
    m_system.reset();
    EXPECT_EQ(m_host.stop(), 0);
  }

  TempDir m_dir;
  int m_frontendPort = 0;
  int m_backendPort = 0;
  HostProcess m_host;
  std::unique_ptr<DatalayerSystem> m_system;
};

TEST_F(HostEndToEndTest, HostPrintsItsEndpoints) {
  EXPECT_EQ(m_host.value("listening ipc frontend "), "ipc://" + m_dir.path() + "/.datalayer/frontend/2069");
  EXPECT_EQ(m_host.value("listening tcp frontend "), "tcp://127.0.0.1:" + std::to_string(m_frontendPort));
  EXPECT_EQ(m_host.value("listening tcp backend "), "tcp://127.0.0.1:" + std::to_string(m_backendPort));
}

TEST_F(HostEndToEndTest, ProviderAndClientOverIpcMeetAtTheHost) {
  Factory* factory = m_system->factory();
  IProvider* provider = factory->createProvider("ipc://");
  CounterNode node;
  ASSERT_EQ(provider->registerNode("e2e/counter", &node), DlResult(DL_OK));
  ASSERT_EQ(provider->start(), DlResult(DL_OK));
  IClient* client = factory->createClient("ipc://");
  ASSERT_TRUE(eventually([&] { return client->isConnected(); }));
  EXPECT_EQ(client->pingSync(), DlResult(DL_OK));

  Variant value;
  DlResult result = DL_INVALID_ADDRESS;
  ASSERT_TRUE(eventually([&] {
    result = client->readSync("e2e/counter", &value);
    return result != DlResult(DL_INVALID_ADDRESS);
  }));
  EXPECT_EQ(result, DlResult(DL_OK));
  EXPECT_GT(value.getInt32(), 100);
  // A node of the host's own.
  Variant stats;
  EXPECT_EQ(client->readSync("datalayer/statistics/factory", &stats), DlResult(DL_OK));
  EXPECT_EQ(stats.getType(), VariantType::FLATBUFFERS);

  delete client;
  provider->stop();
  delete provider;
}

TEST_F(HostEndToEndTest, ClientOverTcpReadsNodeOfIpcProvider) {
  const std::string key = m_host.value("server public key ");
  ASSERT_EQ(key.size(), 40u);
  ASSERT_EQ(m_system->setRemotePublicKey(key), DlResult(DL_OK));
  // The host checks no tokens; the client still needs one to log in.
  ASSERT_EQ(m_system->setRemoteToken("e2e"), DlResult(DL_OK));
  Factory* factory = m_system->factory();
  IProvider* provider = factory->createProvider("ipc://");
  CounterNode node;
  ASSERT_EQ(provider->registerNode("e2e/counter", &node), DlResult(DL_OK));
  ASSERT_EQ(provider->start(), DlResult(DL_OK));

  IClient* client = factory->createClient("tcp://127.0.0.1:" + std::to_string(m_frontendPort));
  ASSERT_TRUE(eventually([&] { return client->isConnected(); }));
  Variant value;
  DlResult result = DL_INVALID_ADDRESS;
  ASSERT_TRUE(eventually([&] {
    result = client->readSync("e2e/counter", &value);
    return result != DlResult(DL_INVALID_ADDRESS);
  }));
  EXPECT_EQ(result, DlResult(DL_OK));
  EXPECT_GT(value.getInt32(), 100);

  delete client;
  provider->stop();
  delete provider;
}

}  // namespace
}  // namespace comm::datalayer::test
