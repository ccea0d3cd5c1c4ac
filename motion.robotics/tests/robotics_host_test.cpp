// The robotics bundle in the controller host, a child process with its
// own base directory and ports, next to the kernel, axis-profile and
// platform bundles: it starts once every required service is there,
// announces its lifecycle and registers with the kernel; without the kernel
// it waits.

#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "testing/free_port.h"
#include "testing/host_child.h"
#include "testing/build_path.h"
#include "testing/temp_folder.h"

namespace {

using testing_support::HostChild;

using testing_support::freeTcpPort;

class RoboticsHostTest : public ::testing::Test {
 protected:
  void SetUp() override {
    unsetenv("SNAP_DATA");
    std::string pattern = testing_support::tempPattern("robotics_host_XXXXXX");
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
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
    return host.start(testing_support::buildPath(HOST_PROGRAM), args) && host.readUntil("ready");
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

const std::vector<std::string> PLATFORM = {testing_support::buildPath(DLSERVICE_BUNDLE), testing_support::buildPath(LOGSVC_BUNDLE), testing_support::buildPath(SCHED_BUNDLE), testing_support::buildPath(SYSHANDLER_BUNDLE)};
constexpr const char* ROBOTICS = "component com.velorkelvane.motion.robotics/motion::robotics::bundle::MotionRoboticsBundle ";

// With every required service there the framework starts the component,
// which registers with the kernel and starts its provider.
TEST_F(RoboticsHostTest, WithItsServicesTheStartReachesTheKernel) {
  std::vector<std::string> bundles = PLATFORM;
  bundles.push_back(testing_support::buildPath(AXPROF_BUNDLE));
  bundles.push_back(testing_support::buildPath(KERNEL_BUNDLE));
  bundles.push_back(testing_support::buildPath(ROBOTICS_BUNDLE));
  ASSERT_TRUE(startHost(bundles)) << host.errors();
  EXPECT_TRUE(host.readUntil(std::string(ROBOTICS) + "started", 15000)) << output();
  EXPECT_TRUE(host.readUntil("call of 'motion.robotics: motion::robotics::bundle::MotionRoboticsBundle::start'...", 2000) ||
              host.errors().find("MotionRoboticsBundle::start'...") != std::string::npos)
      << output();
  EXPECT_FALSE(hasLine(ROBOTICS, "failed")) << output();
  EXPECT_FALSE(hasLine(ROBOTICS, "waiting for required services")) << "all eight dependencies were met";
  EXPECT_TRUE(host.errors().find("call of 'motion.robotics: Activator::init'...") != std::string::npos ||
              hasLine("call of 'motion.robotics: Activator::init'..."))
      << output();
  EXPECT_TRUE(host.errors().find("Initializing motion.robotics 2.22.4-") != std::string::npos ||
              hasLine("Initializing motion.robotics 2.22.4-"))
      << output();
  EXPECT_EQ(host.finish(true), 0) << host.errors();
  EXPECT_TRUE(host.errors().find("MotionRoboticsBundle::stop'...") != std::string::npos ||
              hasLine("call of 'motion.robotics: motion::robotics::bundle::MotionRoboticsBundle::stop'..."))
      << output();
}

TEST_F(RoboticsHostTest, WithoutTheKernelItWaitsForItsTables) {
  std::vector<std::string> bundles = PLATFORM;
  bundles.push_back(testing_support::buildPath(ROBOTICS_BUNDLE));
  ASSERT_TRUE(startHost(bundles)) << host.errors();
  EXPECT_TRUE(hasLine(ROBOTICS, "waiting for required services")) << output();
  EXPECT_TRUE(hasLine(ROBOTICS, "com.velorkelvane.motion.cmd2.c")) << output();
  EXPECT_EQ(host.finish(true), 0) << host.errors();
}

}  // namespace
