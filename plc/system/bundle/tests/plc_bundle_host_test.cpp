// The PLC system bundle in the host as a child process: the platform
// bundles it needs, the identity-manager client reaching a stand-in
// identity manager in this process, its own base directory, free ports and
// temporary data folders.

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "fw_test_support.h"
#include "platform/idm/identity_manager.h"
#include "platform/idm/token_issuer.h"
#include "testing/free_port.h"
#include "testing/build_path.h"
#include "testing/idm_address_hook.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

constexpr const char* PLC_COMPONENT = "component com.velorkelvane.plc.sysint/plc.sysint";

using testing_support::freeTcpPort;

// The host with this process's environment changed by `env` (an empty
// value removes the variable); standard output and error in one text.
class Child {
 public:
  ~Child() {
    if (m_pid > 0) {
      kill(m_pid, SIGKILL);
      waitpid(m_pid, nullptr, 0);
    }
    if (m_out >= 0) close(m_out);
  }
  bool start(const std::vector<std::string>& args, const std::map<std::string, std::string>& env) {
    std::vector<std::string> variables;
    for (char** entry = environ; *entry != nullptr; ++entry) {
      const std::string text = *entry;
      if (env.count(text.substr(0, text.find('='))) == 0) variables.push_back(text);
    }
    for (const auto& [name, value] : env) {
      if (!value.empty()) variables.push_back(name + "=" + value);
    }
    std::vector<char*> envp;
    for (auto& variable : variables) envp.push_back(variable.data());
    envp.push_back(nullptr);
    int out[2];
    if (pipe(out) != 0) return false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDERR_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    std::vector<std::string> all{testing_support::buildPath(HOST_PROGRAM)};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& arg : all) argv.push_back(arg.data());
    argv.push_back(nullptr);
    const int spawned = posix_spawn(&m_pid, testing_support::buildPath(HOST_PROGRAM), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    m_out = out[0];
    return spawned == 0;
  }
  bool readUntil(const std::string& line, int timeoutMs = 20000) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (std::chrono::steady_clock::now() < end) {
      if (has(line)) return true;
      pollfd item{m_out, POLLIN, 0};
      if (poll(&item, 1, 100) <= 0) continue;
      char chunk[4096];
      const ssize_t got = read(m_out, chunk, sizeof chunk);
      if (got <= 0) break;
      m_text.append(chunk, static_cast<size_t>(got));
    }
    return has(line);
  }
  bool has(const std::string& text) const { return m_text.find(text) != std::string::npos; }
  int terminate() {
    kill(m_pid, SIGTERM);
    int status = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < deadline) {
      readUntil("\x01never", 100);
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      if (waitpid(m_pid, &status, WNOHANG) == m_pid) {
        m_pid = -1;
        readUntil("\x01never", 100);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      }
    }
    return -1;
  }
  const std::string& text() const { return m_text; }

 private:
  pid_t m_pid = -1;
  int m_out = -1;
  std::string m_text;
};

class PlcBundleInHost : public ::testing::Test {
 protected:
  static constexpr const char* SERVICE_TOKEN = "plc-service-token";

  void SetUp() override {
    ASSERT_FALSE(m_dir.path().empty());
    fs::create_directories(m_dir.path() + "/certs");
    m_idm = std::make_unique<platform::idm::IdentityManager>(m_issuer, m_dir.path() + "/certs");
    ASSERT_TRUE(m_idm->start());
    m_idm->setServiceToken(SERVICE_TOKEN);
    m_idm->addDirectoryUser("u-1", "operator");
    m_idm->addDirectoryGroup("g-1", "plc-admins");
    m_idm->addMembership("u-1", "g-1");
    // SNAP_DATA is given (the client's service token lies below it);
    // SNAP_COMMON is left to the host.
    m_snapData = m_dir.path() + "/snapdata";
    fs::create_directories(m_snapData + "/service-token/plc");
    fw::test::writeFile(m_snapData + "/service-token/plc/plc.token", SERVICE_TOKEN);
    m_baseDir = m_dir.path() + "/base";
    fs::create_directories(m_baseDir);
  }
  void TearDown() override {
    if (m_idm) m_idm->stop();
  }

  std::map<std::string, std::string> environment() const {
    std::map<std::string, std::string> env = testing_support::idmAddressPreload(testing_support::buildPath(IDCLIENT_ADDRESS_HOOK));
    env.insert({{"SNAP_DATA", m_snapData},
                {"SNAP_COMMON", ""},
                {"SNAP_NAME", "plc"},
                {"COMM_IDM_CLIENT_ADDRESS", "https://127.0.0.1:" + std::to_string(m_idm->port())},
                {"COMM_IDM_CLIENT_CA_FILE", m_idm->caFile()}});
    return env;
  }

  // The bundle folders of testing_support::buildPathList(BUNDLE_ROOTS) without those whose path contains
  // one of `leaveOut`; `properties` is the text of the framework properties' object.
  std::string writeHostConfig(const std::vector<std::string>& leaveOut = {}, const std::string& properties = "",
                              const std::vector<std::string>& more = {}) const {
    std::string bundles;
    std::stringstream all(testing_support::buildPathList(BUNDLE_ROOTS));
    for (std::string root; std::getline(all, root, ':');) {
      bool skip = false;
      for (const std::string& name : leaveOut) skip = skip || root.find(name) != std::string::npos;
      if (!skip) bundles += (bundles.empty() ? "\"" : ", \"") + root + "\"";
    }
    for (const std::string& root : more) bundles += (bundles.empty() ? "\"" : ", \"") + root + "\"";
    const std::string config = m_dir.path() + "/host.json";
    fw::test::writeFile(config, R"({"properties": {)" + properties + R"(}, "datalayer": {"baseDir": ")" + m_baseDir +
                                    R"(", "frontendPort": )" +
                                    std::to_string(freeTcpPort()) + R"(, "backendPort": )" +
                                    std::to_string(freeTcpPort()) + R"(, "tokenCheck": false}, "bundles": [)" +
                                    bundles + "]}");
    return config;
  }

  fw::test::TempDir m_dir;
  platform::idm::TokenIssuer m_issuer;
  std::unique_ptr<platform::idm::IdentityManager> m_idm;
  std::string m_snapData;
  std::string m_baseDir;
};

TEST_F(PlcBundleInHost, StartsWithTheHostsFoldersRunsThePlcAndStopsCleanly) {
  const std::string config = writeHostConfig();
  Child host;
  ASSERT_TRUE(host.start({"--config", config}, environment()));
  ASSERT_TRUE(host.readUntil("ready\n")) << host.text();
  EXPECT_TRUE(host.has(std::string(PLC_COMPONENT) + " started\n")) << host.text();

  // SNAP_COMMON came from the base directory: the bundle's tree was copied
  // there, and the revision root lies below the given SNAP_DATA.
  const std::string permanent = m_baseDir + "/common/plc";
  EXPECT_TRUE(fs::is_regular_file(permanent + "/misc/plc_sysint.cfg")) << host.text();
  EXPECT_TRUE(fs::is_directory(m_snapData + "/plc")) << host.text();
  // The identity wait and the identity component asked the directory.
  bool usersAsked = false;
  for (const auto& request : m_idm->directoryRequests()) usersAsked = usersAsked || request.path.find("/users") != std::string::npos;
  EXPECT_TRUE(usersAsked) << "the identity manager was never asked";

  EXPECT_EQ(host.terminate(), 0) << host.text();
  EXPECT_TRUE(host.has("bundle stopped com.velorkelvane.plc.sysint\n")) << host.text();
}

// A restore request, the marker beside the host's active configuration,
// is taken over at the start: it leaves the solutions folder.
TEST_F(PlcBundleInHost, TheRestoreMarkerBesideTheActiveConfigurationIsTakenAtTheStart) {
  const std::string marker = m_baseDir + "/common/solutions/plc.restore.marker";
  fs::create_directories(m_baseDir + "/common/solutions/activeConfiguration");
  fw::test::writeFile(marker, "");
  const std::string config = writeHostConfig();
  Child host;
  ASSERT_TRUE(host.start({"--config", config}, environment()));
  ASSERT_TRUE(host.readUntil("ready\n")) << host.text();
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (fs::exists(marker) && std::chrono::steady_clock::now() < end) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_FALSE(fs::exists(marker)) << host.text();
  EXPECT_EQ(host.terminate(), 0) << host.text();
  EXPECT_EQ(host.text().find("plc.restore.marker' lies outside"), std::string::npos) << host.text();
}

TEST_F(PlcBundleInHost, WithoutTheExceptionServiceThePlcWaitsAndPreparesNothing) {
  const std::string config = writeHostConfig({"platform_exception_bundle"});
  Child host;
  ASSERT_TRUE(host.start({"--config", config}, environment()));
  ASSERT_TRUE(host.readUntil("ready\n")) << host.text();
  EXPECT_TRUE(host.has(std::string(PLC_COMPONENT) + " ")) << host.text();
  EXPECT_TRUE(host.has("missing com.velorkelvane.common.exception")) << host.text();
  EXPECT_FALSE(host.has(std::string(PLC_COMPONENT) + " started")) << host.text();
  EXPECT_FALSE(fs::exists(m_baseDir + "/common/plc")) << host.text();
  EXPECT_EQ(host.terminate(), 0) << host.text();
}

// `make run` starts the host without a configuration file: the built-in
// set holds the PLC and the services it needs.
TEST_F(PlcBundleInHost, TheBuiltInConfigurationStartsThePlc) {
  Child host;
  ASSERT_TRUE(host.start({"--base-dir", m_baseDir, "--frontend-port", std::to_string(freeTcpPort()), "--backend-port",
                          std::to_string(freeTcpPort()), "--no-token-check"},
                         environment()));
  ASSERT_TRUE(host.readUntil("ready\n")) << host.text();
  EXPECT_TRUE(host.has(std::string(PLC_COMPONENT) + " started\n")) << host.text();
  EXPECT_TRUE(host.has("bundle started comm.idm.client ")) << host.text();
  EXPECT_TRUE(host.has("bundle started com.velorkelvane.common.exception ")) << host.text();
  bool usersAsked = false;
  for (const auto& request : m_idm->directoryRequests()) usersAsked = usersAsked || request.path.find("/users") != std::string::npos;
  EXPECT_TRUE(usersAsked) << "the identity manager was never asked";
  EXPECT_EQ(host.terminate(), 0) << host.text();
}

// A host without an identity manager: the PLC's start waits for it, up to
// its bound (60 s; 3 s in the bundle built for such test hosts), and holds
// the host's start that long; then the PLC runs without it.
TEST_F(PlcBundleInHost, WithoutAnIdentityManagerThePlcStartWaitsItsBoundThenRuns) {
  m_idm->stop();
  std::map<std::string, std::string> env = environment();
  env["COMM_IDM_CLIENT_ADDRESS"] = "https://127.0.0.1:" + std::to_string(freeTcpPort());
  // The wait's clock moves only by its pauses: the whole bound at once.
  env["LD_PRELOAD"] = std::string(testing_support::buildPath(IDENTITY_CLOCK_HOOK)) + ":" + env["LD_PRELOAD"];
  const std::string config = writeHostConfig();
  Child host;
  ASSERT_TRUE(host.start({"--config", config}, env));
  ASSERT_TRUE(host.readUntil("ready\n", 60000)) << host.text();
  const std::string text = host.text();
  // The wait ran to its bound, and the host's start was held until it gave up.
  const size_t waited = text.find("identity manager is not available, waiting time = 60 seconds");
  const size_t started = text.find(std::string(PLC_COMPONENT) + " started\n");
  ASSERT_NE(waited, std::string::npos) << text;
  ASSERT_NE(started, std::string::npos) << text;
  EXPECT_LT(waited, started) << text;
  EXPECT_LT(started, text.find("ready\n")) << text;
  EXPECT_EQ(host.terminate(), 0) << host.text();
}

}  // namespace
