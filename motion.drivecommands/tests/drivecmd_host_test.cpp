// The drive-command bundle in the controller host, a child process with its
// own base directory and ports, next to the kernel, axis-profile and
// platform bundles: it starts once every required service is there and
// registers with the kernel; without the kernel it waits.

#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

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

class DriveCmdHostTest : public ::testing::Test {
 protected:
  void SetUp() override {
    unsetenv("SNAP_DATA");
    char pattern[] = "/tmp/drvcmd_host_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir = pattern;
  }
  void TearDown() override {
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
  std::string dir;
  HostChild host;
};

const std::vector<std::string> PLATFORM = {DLSERVICE_BUNDLE, LOGSVC_BUNDLE, SCHED_BUNDLE, SYSHANDLER_BUNDLE};
constexpr const char* DRVCMD = "component com.velorkelvane.motion.drivecommands/motion.drivecommands ";

// With every required service there the framework starts the component,
// which registers with the kernel and runs the frame's steps, the helper
// step included: the command library registers the helpers it looks up.
TEST_F(DriveCmdHostTest, WithItsServicesTheStartReachesTheKernel) {
  std::vector<std::string> bundles = PLATFORM;
  bundles.push_back(AXPROF_BUNDLE);
  bundles.push_back(KERNEL_BUNDLE);
  bundles.push_back(DRVCMD_BUNDLE);
  ASSERT_TRUE(startHost(bundles)) << host.errors();
  EXPECT_TRUE(host.readUntil(std::string(DRVCMD) + "started", 5000)) << output();
  EXPECT_FALSE(hasLine(DRVCMD, "failed")) << output();
  EXPECT_FALSE(hasLine(DRVCMD, "waiting for required services")) << "all ten dependencies were met";
  EXPECT_TRUE(host.errors().find("call of 'motion.drivecommands: Activator::init'...") != std::string::npos ||
              hasLine("call of 'motion.drivecommands: Activator::init'..."))
      << output();
  EXPECT_EQ(host.finish(true), 0) << host.errors();
}

TEST_F(DriveCmdHostTest, WithoutTheKernelItWaitsForItsTables) {
  std::vector<std::string> bundles = PLATFORM;
  bundles.push_back(DRVCMD_BUNDLE);
  ASSERT_TRUE(startHost(bundles)) << host.errors();
  EXPECT_TRUE(hasLine(DRVCMD, "waiting for required services")) << output();
  EXPECT_TRUE(hasLine(DRVCMD, "com.velorkelvane.motion.cmd.c")) << output();
  EXPECT_EQ(host.finish(true), 0) << host.errors();
}

}  // namespace
