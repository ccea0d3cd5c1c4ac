// The collision-avoidance bundle in the controller host, a child process
// with its own base directory and ports, next to the platform, axis-profile
// and kernel bundles.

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

class CollisionHostTest : public ::testing::Test {
 protected:
  void SetUp() override {
    unsetenv("SNAP_DATA");
    std::string pattern = testing_support::tempPattern("movcoll_host_XXXXXX");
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


TEST_F(CollisionHostTest, TheBundleProvidesItsTableAndFillsTheGuardSlotUntilItStops) {
  std::vector<std::string> bundles = PLATFORM;
  bundles.push_back(testing_support::buildPath(AXPROF_BUNDLE));
  bundles.push_back(testing_support::buildPath(KERNEL_BUNDLE));
  bundles.push_back(testing_support::buildPath(COLLISION_BUNDLE));
  bundles.push_back(testing_support::buildPath(CONSUMER_BUNDLE));
  ASSERT_TRUE(startHost(bundles)) << host.errors();
  EXPECT_TRUE(host.readUntil("guard consumer: table 0 emergency stop, slot filled 100000 emergency stop", 5000))
      << output();
  EXPECT_TRUE(hasLine("component com.velorkelvane.motion.collisionavoidance/motion.collisionavoidance started"))
      << output();
  EXPECT_EQ(host.finish(true), 0) << host.errors();
  const auto& lines = host.lines();
  long collisionStopped = -1;
  long kernelStopped = -1;
  for (long i = 0; i < static_cast<long>(lines.size()); ++i) {
    if (lines[i] == "bundle stopped com.velorkelvane.motion.collisionavoidance") collisionStopped = i;
    if (lines[i] == "bundle stopped com.velorkelvane.motion.kernel") kernelStopped = i;
  }
  EXPECT_GE(collisionStopped, 0) << output();
  EXPECT_LT(collisionStopped, kernelStopped) << "before the kernel whose slot it wrote";
}

TEST_F(CollisionHostTest, WithoutTheKernelItWaits) {
  std::vector<std::string> bundles = PLATFORM;
  bundles.push_back(testing_support::buildPath(COLLISION_BUNDLE));
  ASSERT_TRUE(startHost(bundles)) << host.errors();
  EXPECT_TRUE(hasLine("component com.velorkelvane.motion.collisionavoidance/motion.collisionavoidance ",
                      "waiting for required services"))
      << output();
  EXPECT_TRUE(hasLine("component com.velorkelvane.motion.collisionavoidance/motion.collisionavoidance ",
                      "com.velorkelvane.motion.cmd.c"));
  EXPECT_EQ(host.finish(true), 0) << host.errors();
}

}  // namespace
