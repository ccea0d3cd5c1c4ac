// The sync bundle in the controller host, a child process with its own base
// directory and ports, next to the kernel, axis-profile and platform
// bundles: it reaches the kernel once every required service is there;
// without the kernel it waits.

#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "comm/datalayer/datalayer_factory.h"
#include "comm/datalayer/datalayer_system.h"
#include "comm/datalayer/iclient.h"
#include "impl/provider/provider_mgr.h"
#include "testing/host_child.h"

namespace {

using testing_support::HostChild;

int freeTcpPort() {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof address;
  bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size);
  close(fd);
  return ntohs(address.sin_port);
}


class SyncHostTest : public ::testing::Test {
 protected:
  void SetUp() override {
    unsetenv("SNAP_DATA");
    char pattern[] = "/tmp/sync_host_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir = pattern;
  }
  void TearDown() override {
    client.reset();
    if (system) system->stop(false);
    system.reset();
    host.finish(true);
    std::filesystem::remove_all(dir);
  }
  bool startHost(const std::vector<std::string>& bundles) {
    std::string list;
    for (const std::string& b : bundles) list += (list.empty() ? "\"" : ", \"") + b + "\"";
    const std::string config = dir + "/host.json";
    std::ofstream(config) << R"({"properties": {}, "bundles": [)" << list << "]}";
    const std::vector<std::string> args = {"--config",        config,
                                           "--base-dir",      dir,
                                           "--frontend-port", std::to_string(freeTcpPort()),
                                           "--backend-port",  std::to_string(freeTcpPort()),
                                           "--no-token-check"};
    return host.start(HOST_PROGRAM, args) && host.readUntil("ready");
  }
  bool hasLine(const std::string& start, const std::string& part = "") const {
    for (const std::string& l : host.lines()) {
      if (l.rfind(start, 0) == 0 && l.find(part) != std::string::npos) return true;
    }
    return false;
  }
  std::string output() const {
    std::string all;
    for (const std::string& l : host.lines()) all += l + "\n";
    return all + host.errors();
  }
  // A client of the host's broker, without a broker of its own.
  void connect() {
    comm::datalayer::DatalayerSystemOptions options;
    options.startPauseMs = 0;
    options.tcpPortFrontend = 0;
    options.tcpPortBackend = 0;
    options.clientOptions.reconnectMs = 50;
    options.clientOptions.readyWaitMs = 2000;
    system = std::make_unique<comm::datalayer::DatalayerSystem>(dir, options);
    system->start(false);
    client.reset(system->factory()->createClient("ipc://"));
    ASSERT_TRUE(eventually([&] { return client->isConnected(); }, 5000));
  }
  std::set<std::string> listedNodes() {
    comm::datalayer::Variant list;
    std::set<std::string> out;
    if (client->readSync("datalayer/nodes", &list).isFailed()) return out;
    const char* const* table = list.getStringTable();
    for (size_t i = 0; table != nullptr && i < list.getCount(); ++i) out.insert(table[i]);
    return out;
  }
  template <typename Pred>
  static bool eventually(Pred pred, int timeoutMs) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (std::chrono::steady_clock::now() < end) {
      if (pred()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return pred();
  }
  std::string dir;
  HostChild host;
  std::unique_ptr<comm::datalayer::DatalayerSystem> system;
  std::unique_ptr<comm::datalayer::IClient> client;
};

const std::vector<std::string> PLATFORM = {DLSERVICE_BUNDLE, LOGSVC_BUNDLE, SCHED_BUNDLE, SYSHANDLER_BUNDLE};
constexpr const char* SYNC = "component com.velorkelvane.motion.sync/motion::sync::bundle::MotionSyncBundle ";

// With every service there the component registers the extension, its
// configurations, commands and objects at the kernel and starts; the host
// stops it again cleanly.
TEST_F(SyncHostTest, WithItsServicesTheStartReachesTheKernel) {
  std::vector<std::string> bundles = PLATFORM;
  bundles.push_back(AXPROF_BUNDLE);
  bundles.push_back(KERNEL_BUNDLE);
  bundles.push_back(SYNC_BUNDLE);
  ASSERT_TRUE(startHost(bundles)) << host.errors();
  EXPECT_TRUE(host.readUntil(std::string(SYNC) + "started", 5000)) << output();
  EXPECT_FALSE(hasLine(SYNC, "waiting for required services")) << output();
  EXPECT_EQ(host.finish(true), 0) << host.errors();
}

// The start registers every configuration and state node of the extension
// at the host's broker.
TEST_F(SyncHostTest, TheStartRegistersTheNodesAtTheBroker) {
  std::vector<std::string> bundles = PLATFORM;
  bundles.push_back(AXPROF_BUNDLE);
  bundles.push_back(KERNEL_BUNDLE);
  bundles.push_back(SYNC_BUNDLE);
  ASSERT_TRUE(startHost(bundles)) << host.errors();
  ASSERT_TRUE(host.readUntil(std::string(SYNC) + "started", 15000)) << output();
  connect();
  const motion::sync::provider::ProviderMgr reference;
  ASSERT_FALSE(reference.nodes().empty());
  std::set<std::string> listed;
  const auto allListed = [&] {
    listed = listedNodes();
    for (const auto& e : reference.nodes()) {
      if (listed.count(e.address) == 0) return false;
    }
    return true;
  };
  EXPECT_TRUE(eventually(allListed, 8000)) << output();
  for (const auto& e : reference.nodes()) EXPECT_EQ(listed.count(e.address), 1u) << e.address;
  EXPECT_FALSE(hasLine(SYNC, "failed to run provider manager")) << output();
}

TEST_F(SyncHostTest, WithoutTheKernelItWaitsForItsTables) {
  std::vector<std::string> bundles = PLATFORM;
  bundles.push_back(SYNC_BUNDLE);
  ASSERT_TRUE(startHost(bundles)) << host.errors();
  EXPECT_TRUE(hasLine(SYNC, "waiting for required services")) << output();
  EXPECT_TRUE(hasLine(SYNC, "com.velorkelvane.motion.cmd.c")) << output();
  EXPECT_EQ(host.finish(true), 0) << host.errors();
}

// The host stops its bundles in reverse order: with the kernel listed after
// the extension, the kernel's bundle goes first while the extension still
// runs on its tables. The extension has to let go of the kernel when its
// required services leave, so the host still ends cleanly.
TEST_F(SyncHostTest, TheKernelBundleStoppingFirstLeavesACleanShutdown) {
  std::vector<std::string> bundles = PLATFORM;
  bundles.push_back(AXPROF_BUNDLE);
  bundles.push_back(SYNC_BUNDLE);
  bundles.push_back(KERNEL_BUNDLE);
  ASSERT_TRUE(startHost(bundles)) << host.errors();
  ASSERT_TRUE(host.readUntil(std::string(SYNC) + "started", 15000)) << output();
  EXPECT_EQ(host.finish(true), 0) << output();
  const long kernelStopped = host.position("bundle stopped com.velorkelvane.motion.kernel");
  const long syncStopped = host.position("bundle stopped com.velorkelvane.motion.sync");
  ASSERT_GE(kernelStopped, 0) << output();
  EXPECT_GT(syncStopped, kernelStopped) << output();
  EXPECT_EQ(host.errors().find("threw"), std::string::npos) << output();
}

}  // namespace
