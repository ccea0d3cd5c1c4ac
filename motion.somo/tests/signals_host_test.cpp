// The signals bundle in the controller host, a child process with its own
// base directory and ports, next to the platform, axis-profile and kernel
// bundles.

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

class SignalsHostTest : public ::testing::Test {
 protected:
  void SetUp() override {
    unsetenv("SNAP_DATA");
    std::string pattern = testing_support::tempPattern("movsomo_host_XXXXXX");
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
  long lineIndex(const std::string& text) const {
    const auto& lines = host.lines();
    for (long i = 0; i < static_cast<long>(lines.size()); ++i) {
      if (lines[i] == text) return i;
    }
    return -1;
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

TEST_F(SignalsHostTest, TheBundleStartsOnTheKernelsTablesAndStopsBeforeTheKernel) {
  std::vector<std::string> bundles = PLATFORM;
  bundles.push_back(testing_support::buildPath(AXPROF_BUNDLE));
  bundles.push_back(testing_support::buildPath(KERNEL_BUNDLE));
  bundles.push_back(testing_support::buildPath(SIGNALS_BUNDLE));
  ASSERT_TRUE(startHost(bundles)) << host.errors();
  // Started means: both halves up, the commands registered with the
  // kernel, and the broker listing the signal nodes.
  EXPECT_TRUE(hasLine("component com.velorkelvane.motion.somo/motion.somo started")) << output();
  EXPECT_EQ(host.finish(true), 0) << host.errors();
  const long signalsStopped = lineIndex("bundle stopped com.velorkelvane.motion.somo");
  const long kernelStopped = lineIndex("bundle stopped com.velorkelvane.motion.kernel");
  EXPECT_GE(signalsStopped, 0) << output();
  EXPECT_LT(signalsStopped, kernelStopped) << "before the kernel whose slots it wrote";
}

TEST_F(SignalsHostTest, WithoutTheKernelItWaitsForItsTables) {
  std::vector<std::string> bundles = PLATFORM;
  bundles.push_back(testing_support::buildPath(SIGNALS_BUNDLE));
  ASSERT_TRUE(startHost(bundles)) << host.errors();
  EXPECT_TRUE(hasLine("component com.velorkelvane.motion.somo/motion.somo ", "waiting for required services"))
      << output();
  EXPECT_EQ(host.finish(true), 0) << host.errors();
}

}  // namespace
