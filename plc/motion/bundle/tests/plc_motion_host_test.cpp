// The PLC motion bundle in the controller host, a child process with its
// own folders and ports, next to the PLC system bundle, the kernel bundle
// and the collision-avoidance bundle (and the platform bundles they need,
// with an identity manager of this process for the PLC).
#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "fw_test_support.h"
#include "platform/idm/identity_manager.h"
#include "platform/idm/token_issuer.h"
#include "testing/free_port.h"
#include "testing/host_child.h"
#include "testing/build_path.h"
#include "testing/idm_address_hook.h"

namespace {

namespace fs = std::filesystem;
using testing_support::HostChild;

// Start of the host's output lines about this component; the tests add " started" or look for a
// dependency's name behind it.
constexpr const char* MOTION_COMPONENT = "component com.velorkelvane.plc.mov/plc.mov";

using testing_support::freeTcpPort;

// SetUp prepares folders, identity manager and environment but starts no host. Each test picks its
// bundles and calls startHost, because the child inherits the environment as it stands at that
// moment.
class PlcMotionHostTest : public ::testing::Test {
 protected:
  static constexpr const char* SERVICE_TOKEN = "plc-service-token";
  void SetUp() override {
    // A failed assertion here leaves SetUp and skips the test body, yet TearDown still runs. That
    // is why TearDown checks m_idm before using it.
    ASSERT_FALSE(m_dir.path().empty());
    fs::create_directories(m_dir.path() + "/certs");
    m_idm = std::make_unique<platform::idm::IdentityManager>(m_issuer, m_dir.path() + "/certs");
    ASSERT_TRUE(m_idm->start());
    // The manager and the token file below get the same token, so what the child reads there is
    // what the manager knows.
    m_idm->setServiceToken(SERVICE_TOKEN);
    const std::string snapData = m_dir.path() + "/snapdata";
    fs::create_directories(snapData + "/service-token/plc");
    fw::test::writeFile(snapData + "/service-token/plc/plc.token", SERVICE_TOKEN);
    fs::create_directories(m_dir.path() + "/base");
    // The child takes this process's environment.
    setenv("SNAP_DATA", snapData.c_str(), 1);
    setenv("SNAP_NAME", "plc", 1);
    // A value from the surrounding environment would otherwise pass into the child.
    unsetenv("SNAP_COMMON");
    // The port is read from the running manager, so this has to come after its start.
    setenv("COMM_IDM_CLIENT_ADDRESS", ("https://127.0.0.1:" + std::to_string(m_idm->port())).c_str(), 1);
    testing_support::setIdmAddressPreload(testing_support::buildPath(IDCLIENT_ADDRESS_HOOK));
    setenv("COMM_IDM_CLIENT_CA_FILE", m_idm->caFile().c_str(), 1);
  }
  void TearDown() override {
    // The child ends first, so the identity manager does not vanish while the host may still be
    // using it.
    host.finish(true);
    if (m_idm) m_idm->stop();
    // setenv changed this process itself; left in place, the values would reach whatever runs
    // after this test.
    for (const char* v : {"SNAP_DATA", "SNAP_NAME", "COMM_IDM_CLIENT_ADDRESS", "COMM_IDM_CLIENT_CA_FILE"}) unsetenv(v);
  }
  bool startHost(const std::vector<std::string>& bundles) {
    std::string list;
    // Builds the inside of a JSON array: the first entry gets no comma, so a and b become "a",
    // "b".
    for (const std::string& b : bundles) list += (list.empty() ? "\"" : ", \"") + b + "\"";
    const std::string config = m_dir.path() + "/host.json";
    fw::test::writeFile(config, R"({"properties": {}, "bundles": [)" + list + "]}");
    const std::vector<std::string> args = {"--config",        config,
                                           "--base-dir",      m_dir.path() + "/base",
                                           "--frontend-port", std::to_string(freeTcpPort()),
                                           "--backend-port",  std::to_string(freeTcpPort()),
                                           "--no-token-check"};
    // True only when the child has started and has also reported "ready" in time; if the start
    // fails, nothing is waited for.
    return host.start(testing_support::buildPath(HOST_PROGRAM), args) && host.readUntil("ready", 20000);
  }
  // rfind from position 0 can match only at the beginning, so `start` is a prefix, while `part`
  // may stand anywhere in the line.
  bool hasLine(const std::string& start, const std::string& part = "") const {
    for (const std::string& l : host.lines())
      if (l.rfind(start, 0) == 0 && l.find(part) != std::string::npos) return true;
    return false;
  }
  std::string output() const {
    std::string all;
    for (const std::string& l : host.lines()) all += l + "\n";
    return all + host.errors();
  }
  // Compares whole lines and gives the first match, or -1 if there is none. Callers must rule out
  // -1 before they read an order from two results.
  long lineIndex(const std::string& line) const {
    const auto& lines = host.lines();
    for (long i = 0; i < static_cast<long>(lines.size()); ++i)
      if (lines[static_cast<size_t>(i)] == line) return i;
    return -1;
  }

  // Members are destroyed from the bottom up: the host goes first, then the manager, then the
  // issuer it was built with, and the folder they all use last.
  fw::test::TempDir m_dir;
  platform::idm::TokenIssuer m_issuer;
  std::unique_ptr<platform::idm::IdentityManager> m_idm;
  HostChild host;
};

// The bundles each test starts from. The motion bundle is left out, since every test adds it in
// its own way, with or without the kernel and the guard.
const std::vector<std::string> PLATFORM = {testing_support::buildPath(DLSERVICE_BUNDLE), testing_support::buildPath(LOGSVC_BUNDLE),    testing_support::buildPath(SCHED_BUNDLE), testing_support::buildPath(SYSHANDLER_BUNDLE),
                                           testing_support::buildPath(EXCEPTION_BUNDLE), testing_support::buildPath(IDCLIENT_BUNDLE), testing_support::buildPath(PLC_SYSINT_BUNDLE)};

TEST_F(PlcMotionHostTest, StartsWithThePlcTheKernelAndTheGuardAndStopsBeforeThem) {
  std::vector<std::string> bundles = PLATFORM;
  for (const char* b : {testing_support::buildPath(AXPROF_BUNDLE), testing_support::buildPath(KERNEL_BUNDLE), testing_support::buildPath(COLLISION_BUNDLE), testing_support::buildPath(PLC_MOTION_BUNDLE)}) bundles.push_back(b);
  ASSERT_TRUE(startHost(bundles)) << output();
  EXPECT_TRUE(host.readUntil(std::string(MOTION_COMPONENT) + " started", 10000)) << output();
  // The host has written bytes to standard output long before: the line
  // reaches it only when it is written as bytes too.
  EXPECT_TRUE(host.readUntil("plc.mov: Launcher::cIlServiceAdded --> try to register me in tovrilogic", 10000))
      << output();
  // The line above only announces the attempt. Whether loading and initialising went wrong shows
  // in the host's own messages, so both output streams are searched for them.
  EXPECT_EQ(output().find("while loading component 'TARN_Motion'"), std::string::npos) << output();
  EXPECT_EQ(output().find("while initialize component 'TARN_Motion'"), std::string::npos) << output();
  EXPECT_EQ(host.finish(true), 0) << output();
  // Looked up after the child has ended, when its output is complete.
  const long motion = lineIndex("bundle stopped com.velorkelvane.plc.mov");
  const long kernel = lineIndex("bundle stopped com.velorkelvane.motion.kernel");
  // A missing line gives -1, which would pass as "before the kernel" in the next check; this one
  // rules that out.
  EXPECT_GE(motion, 0) << output();
  EXPECT_LT(motion, kernel) << "before the kernel whose tables it holds";
}

TEST_F(PlcMotionHostTest, WithoutTheCollisionAvoidanceItWaits) {
  std::vector<std::string> bundles = PLATFORM;
  for (const char* b : {testing_support::buildPath(AXPROF_BUNDLE), testing_support::buildPath(KERNEL_BUNDLE), testing_support::buildPath(PLC_MOTION_BUNDLE)}) bundles.push_back(b);
  ASSERT_TRUE(startHost(bundles)) << output();
  // The host must name the missing dependency in a line about the component, which shows what it
  // is waiting for.
  EXPECT_TRUE(hasLine(std::string(MOTION_COMPONENT) + " ", "com.velorkelvane.motion.collision.avoidance.c")) << output();
  EXPECT_FALSE(hasLine(std::string(MOTION_COMPONENT) + " started")) << output();
  // A component that never started must not keep the host from ending properly.
  EXPECT_EQ(host.finish(true), 0) << output();
}

// A manifest without "Bundle-Name": the activator says so once, at its init;
// its deinit traces the name it found then and does not look again.
TEST_F(PlcMotionHostTest, AManifestWithoutANameIsReportedOnceAtInit) {
  // Works on a copy, so the built bundle keeps its manifest for the other tests.
  const std::string copy = m_dir.path() + "/nameless";
  fs::copy(testing_support::buildPath(PLC_MOTION_BUNDLE), copy, fs::copy_options::recursive);
  std::string manifest;
  {
    // The inner block closes the file before it is written anew under the same path.
    std::ifstream in(copy + "/bundle.manifest");
    for (std::string line; std::getline(in, line);)
      if (line.rfind("Bundle-Name:", 0) != 0) manifest += line + "\n";
  }
  fw::test::writeFile(copy + "/bundle.manifest", manifest);
  std::vector<std::string> bundles = PLATFORM;
  // Neither kernel nor guard is in the list, so the component cannot start. The activator's init
  // and deinit do not depend on that, and they are what is tested.
  bundles.push_back(copy);
  ASSERT_TRUE(startHost(bundles)) << output();
  EXPECT_EQ(host.finish(true), 0) << output();
  const std::string missing = "while getting manifest value 'Bundle-Name'.";
  size_t count = 0;
  for (const std::string& l : host.lines())
    if (l.find(missing) != std::string::npos) ++count;
  // 0 would mean that the missing name went unreported, 2 that deinit had looked it up again.
  EXPECT_EQ(count, 1u) << output();
}

}  // namespace
