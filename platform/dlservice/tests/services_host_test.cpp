// The data-layer, log and scheduler bundles in the host as a child process
// (own base directory, free ports): a probe bundle that requires every
// service under every name its callers use starts.

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <thread>
#include <chrono>
#include <sstream>
#include <string>
#include <vector>

#include "comm/datalayer/datalayer.h"
#include "configitem_generated.h"
#include "persistence_param_generated.h"
#include "fw_test_support.h"
#include "testing/free_port.h"
#include "testing/build_path.h"

extern char** environ;

namespace {

using testing_support::freeTcpPort;

std::string readFile(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The cap of a wait for an event of the host.
constexpr int kEventCapMs = 120000;

class Child {
 public:
  ~Child() {
    if (m_pid > 0) {
      kill(m_pid, SIGKILL);
      waitpid(m_pid, nullptr, 0);
    }
    if (m_out >= 0) close(m_out);
  }
  bool start(const std::vector<std::string>& args) {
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
    const int spawned = posix_spawn(&m_pid, testing_support::buildPath(HOST_PROGRAM), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    m_out = out[0];
    return spawned == 0;
  }
  // The cap only ends a run whose line never comes; a loaded machine
  // starts every bundle of the build far later than an idle one.
  bool readUntil(const std::string& line, int timeoutMs = kEventCapMs) {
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
  bool has(const std::string& line) const { return m_text.find(line + "\n") != std::string::npos; }
  int terminate() {
    kill(m_pid, SIGTERM);
    int status = 0;
    // Reading returns at once once the host has closed its output, so the
    // wait for its exit is paced by the clock, not by the reads.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kEventCapMs);
    while (std::chrono::steady_clock::now() < deadline) {
      readUntil("\x01never", 100);
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      if (waitpid(m_pid, &status, WNOHANG) == m_pid) {
        m_pid = -1;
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

// The host's configuration: its own base directory and free ports, every
// bundle folder of the build, and the given framework properties (JSON
// members, or empty).
std::string writeHostConfig(const fw::test::TempDir& dir, const std::string& properties) {
  std::vector<std::string> roots;
  std::stringstream all(testing_support::buildPathList(BUNDLE_ROOTS));
  for (std::string root; std::getline(all, root, ':');) roots.push_back(root);
  std::string bundles;
  for (auto& root : roots) bundles += (bundles.empty() ? "\"" : ", \"") + root + "\"";
  const std::string config = dir.path() + "/host.json";
  fw::test::writeFile(config, R"({"properties": {)" + properties + R"(}, "datalayer": {"baseDir": ")" + dir.path() +
                                  R"(", "frontendPort": )" + std::to_string(freeTcpPort()) +
                                  R"(, "backendPort": )" + std::to_string(freeTcpPort()) +
                                  R"(, "tokenCheck": false}, "bundles": [)" + bundles + "]}");
  return config;
}

// A client of the host's data layer; the host's base directory holds the
// server's key.
class HostClient {
 public:
  explicit HostClient(const std::string& baseDir) : m_system(baseDir, options()) {
    m_system.start(false);
    m_system.setRemoteToken("probe");
    m_client = m_system.factory()->createClient("ipc://");
  }
  ~HostClient() { delete m_client; }
  comm::datalayer::IClient& client() { return *m_client; }
  comm::datalayer::Factory& factory() { return *m_system.factory(); }
  template <class Pred>
  static bool until(Pred pred) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kEventCapMs);
    while (!pred()) {
      if (std::chrono::steady_clock::now() >= end) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
  }
  // A PersistenceParam with an empty configuration path (the active one)
  // created on datalayer/admin/cfg/load or /save.
  comm::datalayer::DlResult persist(const char* address, const std::string& phase) {
    flatbuffers::FlatBufferBuilder builder;
    builder.Finish(comm::datalayer::CreatePersistenceParamDirect(builder, "", "id", phase.c_str()));
    comm::datalayer::Variant param;
    param.setFlatbuffers(builder.GetBufferPointer(), builder.GetSize());
    return m_client->createSync(address, &param, "");
  }
  comm::datalayer::DlResult createRemote(const std::string& name, const std::string& address) {
    flatbuffers::FlatBufferBuilder builder;
    builder.Finish(comm::datalayer::remote::CreateConfigItem(builder, builder.CreateString(name),
                                                             builder.CreateString(address)));
    comm::datalayer::Variant item;
    item.setFlatbuffers(builder.GetBufferPointer(), builder.GetSize());
    return m_client->createSync("devices/remotes", &item, "");
  }
  // Waits for the node to read as the text.
  bool readsText(const std::string& address, const std::string& text, std::string& last) {
    return until([&] {
      comm::datalayer::Variant value;
      if (m_client->readSync(address, &value, "") != comm::datalayer::DL_OK || value.getString() == nullptr) return false;
      last = value.getString();
      return last == text;
    });
  }

 private:
  static comm::datalayer::DatalayerSystemOptions options() {
    comm::datalayer::DatalayerSystemOptions options;
    options.startPauseMs = 0;
    options.tcpPortFrontend = 0;
    options.tcpPortBackend = 0;
    options.brokerStartDelayMs = 20;
    options.clientOptions.reconnectMs = 50;
    options.clientOptions.readyWaitMs = 2000;
    return options;
  }
  comm::datalayer::DatalayerSystem m_system;
  comm::datalayer::IClient* m_client = nullptr;
};

TEST(PlatformServicesInHost, EveryServiceIsFoundUnderEveryName) {
  unsetenv("SNAP_DATA");
  fw::test::TempDir dir;
  const std::string config = writeHostConfig(dir, "");
  Child host;
  ASSERT_TRUE(host.start({"--config", config}));
  ASSERT_TRUE(host.readUntil("ready")) << host.text();
  EXPECT_TRUE(host.has("component platform.probe/probe started")) << host.text();
  EXPECT_TRUE(host.has("component com.velorkelvane.common.scheduler/common.scheduler started")) << host.text();
  {
    // "system/admin/busy" is false once the host has started its bundles;
    // the system then goes on to OPERATING.
    HostClient reader(dir.path());
    ASSERT_TRUE(HostClient::until([&] { return reader.client().isConnected(); })) << host.text();
    comm::datalayer::Variant busy;
    ASSERT_TRUE(HostClient::until(
        [&] { return reader.client().readSync("system/admin/busy", &busy, "") == comm::datalayer::DL_OK; }));
    EXPECT_FALSE(busy.getBool8());
    std::string state;
    EXPECT_TRUE(reader.readsText("system/state", "OPERATING", state)) << state << host.text();
  }
  EXPECT_EQ(host.terminate(), 0) << host.text();
}

TEST(PlatformServicesInHost, SystemHandlerAndTraceFollowTheirConfigurationFiles) {
  unsetenv("SNAP_DATA");
  fw::test::TempDir dir;
  const std::string system = dir.path() + "/system.json";
  fw::test::writeFile(system, R"({"target": "SETUP", "device": {"serialNumber": "SN-0815"}})");
  const std::string trace = dir.path() + "/trace.json";
  fw::test::writeFile(trace, R"({"units": {"probe": {"message": true}}})");
  const std::string config = writeHostConfig(
      dir, R"("platform.systemhandler.config": ")" + system + R"(", "platform.trace.config": ")" + trace + "\"");
  Child host;
  ASSERT_TRUE(host.start({"--config", config}));
  ASSERT_TRUE(host.readUntil("ready")) << host.text();
  {
    HostClient reader(dir.path());
    ASSERT_TRUE(HostClient::until([&] { return reader.client().isConnected(); })) << host.text();
    std::string text;
    EXPECT_TRUE(reader.readsText("system/state", "SETUP", text)) << text << host.text();
    EXPECT_TRUE(reader.readsText("system/typeplate/serialNumber", "SN-0815", text)) << text;
    comm::datalayer::Variant metadata;
    EXPECT_EQ(reader.client().metadataSync("system/state", &metadata, ""), comm::datalayer::DL_OK);
    EXPECT_EQ(metadata.getType(), comm::datalayer::VariantType::FLATBUFFERS);
  }
  EXPECT_EQ(host.terminate(), 0) << host.text();
}

TEST(PlatformServicesInHost, BadSystemHandlerConfigurationFailsItsStart) {
  unsetenv("SNAP_DATA");
  fw::test::TempDir dir;
  const std::string system = dir.path() + "/system.json";
  fw::test::writeFile(system, R"({"target": "EXIT"})");
  const std::string config =
      writeHostConfig(dir, R"("platform.systemhandler.config": ")" + system + "\"");
  Child host;
  ASSERT_TRUE(host.start({"--config", config}));
  EXPECT_TRUE(host.readUntil("target must be SERVICE, SETUP or OPERATING")) << host.text();
  host.terminate();
}

// The data layer's own traces reach the host's standard error with the
// levels the trace service's settings give its units: a load of a
// watchlists file that cannot be read is an error of "comm.datalayer.core"
// unless the settings switch that level off.
TEST(PlatformServicesInHost, TheDataLayersTracesReachStandardErrorAtTheirSettingsLevels) {
  unsetenv("SNAP_DATA");
  struct Case {
    const char* what;
    const char* traceConfig;  // null: the service's defaults
    bool printed;
  };
  const Case cases[] = {
      {"default levels", nullptr, true},
      {"errors of the unit switched off", R"({"units": {"comm.datalayer.core": {"warning": true}}})", false},
  };
  for (const Case& c : cases) {
    fw::test::TempDir dir;
    std::string properties;
    if (c.traceConfig != nullptr) {
      const std::string trace = dir.path() + "/trace.json";
      fw::test::writeFile(trace, c.traceConfig);
      properties = R"("platform.trace.config": ")" + trace + "\"";
    }
    Child host;
    ASSERT_TRUE(host.start({"--config", writeHostConfig(dir, properties)})) << c.what;
    ASSERT_TRUE(host.readUntil("ready")) << c.what << host.text();
    {
      HostClient writer(dir.path());
      ASSERT_TRUE(HostClient::until([&] { return writer.client().isConnected(); })) << host.text();
      // The saved configuration, its watchlists file then damaged.
      ASSERT_EQ(writer.persist("datalayer/admin/cfg/save", "save"), comm::datalayer::DL_OK) << c.what << host.text();
      const std::string watchlists =
          dir.path() + "/common/solutions/activeConfiguration/datalayer/watchlists/watchlists.json";
      ASSERT_TRUE(std::filesystem::exists(watchlists)) << c.what;
      fw::test::writeFile(watchlists, "{ not json");
      writer.persist("datalayer/admin/cfg/load", "load");
      const std::string line = "ERR comm.datalayer.core: WatchlistProvider: "
                               "'datalayer/watchlists/watchlists.json' cannot be loaded; the watchlists stay as they are";
      const auto printed = [&] {
        host.readUntil("\x01never", 100);
        return host.text().find(line) != std::string::npos;
      };
      if (c.printed) {
        EXPECT_TRUE(HostClient::until(printed)) << c.what << host.text();
      } else {
        // The load has answered: the line would have come.
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (std::chrono::steady_clock::now() < end && !printed()) {
        }
        EXPECT_FALSE(printed()) << c.what << host.text();
      }
    }
    EXPECT_EQ(host.terminate(), 0) << c.what << host.text();
  }
}

// A load through the data layer saves the configuration at once, while the
// forwards it makes still connect: the file keeps them, and a restarted host
// has them again.
TEST(PlatformServicesInHost, ALoadThroughTheDataLayerKeepsTheSavedForwards) {
  unsetenv("SNAP_DATA");
  fw::test::TempDir dir;
  const std::string config = writeHostConfig(dir, "");
  const std::string file = dir.path() + "/common/solutions/activeConfiguration/datalayer/remotes/remote_config.json";
  for (const char* phase : {"load", "restart"}) {
    Child host;
    ASSERT_TRUE(host.start({"--config", config})) << phase;
    ASSERT_TRUE(host.readUntil("ready")) << phase << host.text();
    {
      HostClient client(dir.path());
      ASSERT_TRUE(HostClient::until([&] { return client.client().isConnected(); })) << host.text();
      if (std::string(phase) == "load") {
        ASSERT_EQ(client.createRemote("kept", "ipc://" + dir.path() + "/none"), comm::datalayer::DL_OK);
        ASSERT_EQ(client.persist("datalayer/admin/cfg/save", "save"), comm::datalayer::DL_OK) << host.text();
        ASSERT_EQ(client.client().removeSync("devices/remotes/kept", ""), comm::datalayer::DL_OK);
        ASSERT_EQ(client.persist("datalayer/admin/cfg/load", "load"), comm::datalayer::DL_OK) << host.text();
        EXPECT_NE(readFile(file).find("\"kept\""), std::string::npos) << readFile(file);
      }
      EXPECT_TRUE(HostClient::until([&] {
        comm::datalayer::Variant value;
        return client.client().readSync("devices/remotes/kept", &value, "") == comm::datalayer::DL_OK;
      })) << phase << host.text();
    }
    EXPECT_EQ(host.terminate(), 0) << phase << host.text();
  }
}

}  // namespace
