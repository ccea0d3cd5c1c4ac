// The script bundle in the controller host, a child process with its own
// base directory and ports, next to the kernel, the platform bundles and
// the script manager stand-in's bundle: it starts once every required
// service is there; without the script manager it waits.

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

// Every test works with one child and one temporary folder, which holds the host's configuration
// and serves as its base directory. A test calls startHost with its bundle list and then searches
// the collected output.
class ScriptHostTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Changes the environment of the whole test process before any child is made; the variable is
    // not put back afterwards.
    unsetenv("SNAP_DATA");
    // mkdtemp replaces the X characters in place, so it needs a writable string, and pattern holds
    // the real folder name only after the call.
    std::string pattern = testing_support::tempPattern("script_host_XXXXXX");
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir = pattern;
  }
  void TearDown() override {
    // The child has to end before the folder is removed, as it runs with that folder as its base
    // directory. Tests that got to their end have already called finish, so this is then a
    // repeated call.
    host.finish(true);
    std::filesystem::remove_all(dir);
  }
  bool startHost(const std::vector<std::string>& bundles) {
    std::string list;
    // Builds the inside of a JSON array: the paths a and b become "a", "b". Nothing is escaped, so
    // a path must not contain quotes or backslashes.
    for (const std::string& b : bundles) list += (list.empty() ? "\"" : ", \"") + b + "\"";
    const std::string config = dir + "/host.json";
    // The stream is a temporary and closes with this statement, so the configuration is fully
    // written before the child reads it.
    std::ofstream(config) << R"({"properties": {}, "bundles": [)" << list << "]}";
    const std::vector<std::string> args = {"--config",        config,
                                           "--base-dir",      dir,
                                           "--frontend-port", std::to_string(freeTcpPort()),
                                           "--backend-port",  std::to_string(freeTcpPort()),
                                           "--no-token-check"};
    // True only if the child was started and reported "ready"; when the start fails there is no
    // wait for the line.
    return host.start(testing_support::buildPath(HOST_PROGRAM), args) && host.readUntil("ready");
  }
  // rfind with position 0 tests for a prefix only. An empty start fits every line, which is how
  // anywhere searches the complete lines for a part.
  bool hasLine(const std::string& start, const std::string& part = "") const {
    for (const std::string& l : host.lines()) {
      if (l.rfind(start, 0) == 0 && l.find(part) != std::string::npos) return true;
    }
    return false;
  }
  // Looks in the error text as well as in the lines, so a test need not know on which of the two a
  // message arrives.
  bool anywhere(const std::string& part) const {
    return host.errors().find(part) != std::string::npos || hasLine("", part);
  }
  std::string output() const {
    std::string all;
    for (const std::string& l : host.lines()) all += l + "\n";
    return all + host.errors();
  }
  std::string dir;
  HostChild host;
};

// The bundles both tests share. Each test copies the list and appends its own, so the tests differ
// only in what they add.
const std::vector<std::string> PLATFORM = {testing_support::buildPath(DLSERVICE_BUNDLE), testing_support::buildPath(LOGSVC_BUNDLE), testing_support::buildPath(SCHED_BUNDLE), testing_support::buildPath(SYSHANDLER_BUNDLE)};
// Ends with a space on purpose: the tests append the state, such as "started", directly.
constexpr const char* SCRIPT = "component com.velorkelvane.motion.script/motion::script::bundle::MotionScriptBundle ";

TEST_F(ScriptHostTest, WithItsServicesTheComponentStarts) {
  std::vector<std::string> bundles = PLATFORM;
  bundles.push_back(testing_support::buildPath(AXPROF_BUNDLE));
  bundles.push_back(testing_support::buildPath(KERNEL_BUNDLE));
  bundles.push_back(testing_support::buildPath(SCRIPTMGR_BUNDLE));
  bundles.push_back(testing_support::buildPath(SCRIPT_BUNDLE));
  ASSERT_TRUE(startHost(bundles)) << host.errors();
  // The "ready" that startHost waits for does not stand for a started component, as the other test
  // gets it with the component still waiting. So the component's own line is awaited here.
  EXPECT_TRUE(host.readUntil(std::string(SCRIPT) + "started", 5000)) << output();
  EXPECT_TRUE(anywhere("call of 'motion.script: Activator::init'...")) << output();
  EXPECT_TRUE(anywhere("call of 'motion.script: motion::script::bundle::MotionScriptBundle::start'...")) << output();
  EXPECT_TRUE(anywhere("Initializing motion.script 5.6.4-")) << output();
  EXPECT_EQ(host.finish(true), 0) << host.errors();
}

// The same bundles as above except the script manager's, so its absence alone explains the
// different outcome. The host must still become ready and end with 0.
TEST_F(ScriptHostTest, WithoutTheScriptManagerItWaits) {
  std::vector<std::string> bundles = PLATFORM;
  bundles.push_back(testing_support::buildPath(AXPROF_BUNDLE));
  bundles.push_back(testing_support::buildPath(KERNEL_BUNDLE));
  bundles.push_back(testing_support::buildPath(SCRIPT_BUNDLE));
  ASSERT_TRUE(startHost(bundles)) << host.errors();
  EXPECT_TRUE(anywhere(std::string(SCRIPT) + "waiting for required services")) << output();
  // The waiting line does not say what is awaited; this one pins it to the script manager and not
  // to some other service.
  EXPECT_TRUE(anywhere("missing com.velorkelvane.script.manager")) << output();
  EXPECT_EQ(host.finish(true), 0) << host.errors();
}

}  // namespace
