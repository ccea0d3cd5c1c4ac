// The sync and kernel bundles in a component framework of the test's own
// process: stopping the kernel's bundle takes the extension down first (it
// requires the kernel's tables, which leave before the kernel's component
// stops), and the kernel's return brings it back.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "comm/datalayer/datalayer_system.h"
#include "fw/host_services.h"
#include "journal_double.h"
#include "platform/fw/framework.h"

namespace {

TEST(SyncBundleStopTest, StoppingTheKernelBundleStopsTheExtensionFirst) {
  char pattern[] = "/tmp/sync_stop_XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const std::string dir = pattern;
  for (const char* name : {"SNAP_DATA", "SNAP_COMMON"}) {
    const std::string path = dir + "/" + (name[5] == 'D' ? "data" : "common");
    std::filesystem::create_directories(path);
    setenv(name, path.c_str(), 1);
  }
  motion::sync::test::JournalDouble journal;
  {
    comm::datalayer::DatalayerSystemOptions options;
    options.startPauseMs = 0;
    options.tcpPortFrontend = 0;
    options.tcpPortBackend = 0;
    comm::datalayer::DatalayerSystem system(dir, options);
    system.start(true);
    ASSERT_NE(system.getBroker(), nullptr);
    {
      fw::Framework framework;
      const long systemService = framework.registerInterface<comm::datalayer::DatalayerSystem>(
          &system, fw::host::DATALAYER_SYSTEM_SERVICE, fw::host::DATALAYER_SYSTEM_VERSION);
      std::vector<long> ids;
      for (const char* root : {DLSERVICE_BUNDLE, LOGSVC_BUNDLE, SCHED_BUNDLE, SYSHANDLER_BUNDLE, AXPROF_BUNDLE,
                               KERNEL_BUNDLE, SYNC_BUNDLE}) {
        std::string error;
        const long id = framework.startBundle(root, error);
        ASSERT_NE(id, 0) << root << ": " << error;
        ids.push_back(id);
      }
      fw::host::BundlesStarted started{static_cast<unsigned>(ids.size())};
      const long startedService = framework.registerInterface<fw::host::BundlesStarted>(
          &started, fw::host::BUNDLES_STARTED_SERVICE, fw::host::BUNDLES_STARTED_VERSION);
      framework.waitIdle();
      const auto stateOf = [&framework](const std::string& bundle) {
        for (const auto& c : framework.components()) {
          if (c.bundleSymbolicName == bundle) return c.state;
        }
        return fw::dm::ComponentState::declared;
      };
      ASSERT_EQ(stateOf("com.velorkelvane.motion.sync"), fw::dm::ComponentState::started);
      ASSERT_EQ(stateOf("com.velorkelvane.motion.kernel"), fw::dm::ComponentState::started);

      const long kernelBundle = ids[5];
      const std::size_t before = journal.entries().size();
      EXPECT_TRUE(framework.stopBundle(kernelBundle));
      framework.waitIdle();
      // The kernel's tables leave before its component stops, so the
      // extension is suspended while the kernel still runs: it unregisters
      // from a live kernel and reports no failure.
      bool waitsForKernel = false;
      for (const auto& c : framework.components()) {
        if (c.bundleSymbolicName != "com.velorkelvane.motion.sync") continue;
        EXPECT_NE(c.state, fw::dm::ComponentState::started);
        for (const std::string& m : c.missing) waitsForKernel = waitsForKernel || m == "com.velorkelvane.motion.cmd.c";
      }
      EXPECT_TRUE(waitsForKernel);
      const auto all = journal.entries();
      for (std::size_t i = before; i < all.size(); ++i) {
        const std::string& text = all[i].empty() ? std::string() : all[i][0];
        EXPECT_FALSE(text.find("|motion.sync|") != std::string::npos && text.find("090F") != std::string::npos)
            << text;
        EXPECT_EQ(text.find("threw"), std::string::npos) << text;
      }

      // The kernel back: the extension registers again and runs.
      std::string error;
      const long again = framework.startBundle(KERNEL_BUNDLE, error);
      ASSERT_NE(again, 0) << error;
      ids[5] = again;
      framework.waitIdle();
      EXPECT_EQ(stateOf("com.velorkelvane.motion.sync"), fw::dm::ComponentState::started);

      framework.unregisterService(startedService);
      for (auto it = ids.rbegin(); it != ids.rend(); ++it) {
        framework.stopBundle(*it);
      }
      framework.unregisterService(systemService);
    }
    system.stop(true);
  }
  unsetenv("SNAP_DATA");
  unsetenv("SNAP_COMMON");
  std::filesystem::remove_all(dir);
}

// The order itself, from the traces: with messages switched on for both
// units, the trace service writes the kernel's and the extension's traces
// to one journal in the order they were made. Stopping the kernel's bundle,
// the extension unregisters and stops before the kernel's component stops.
TEST(SyncBundleStopTest, TheExtensionStopsBeforeTheKernelsComponent) {
  char pattern[] = "/tmp/sync_order_XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const std::string dir = pattern;
  for (const char* name : {"SNAP_DATA", "SNAP_COMMON"}) {
    const std::string path = dir + "/" + (name[5] == 'D' ? "data" : "common");
    std::filesystem::create_directories(path);
    setenv(name, path.c_str(), 1);
  }
  const std::string traceConfig = dir + "/trace.json";
  std::ofstream(traceConfig) << R"({"units": {"motion.sync": {"message": true, "warning": true, "error": true},)"
                             << R"( "mov.kernel": {"message": true, "warning": true, "error": true}}})";
  motion::sync::test::JournalDouble journal;
  {
    comm::datalayer::DatalayerSystemOptions options;
    options.startPauseMs = 0;
    options.tcpPortFrontend = 0;
    options.tcpPortBackend = 0;
    comm::datalayer::DatalayerSystem system(dir, options);
    system.start(true);
    ASSERT_NE(system.getBroker(), nullptr);
    {
      fw::Framework framework({{"platform.trace.config", traceConfig}});
      const long systemService = framework.registerInterface<comm::datalayer::DatalayerSystem>(
          &system, fw::host::DATALAYER_SYSTEM_SERVICE, fw::host::DATALAYER_SYSTEM_VERSION);
      std::vector<long> ids;
      for (const char* root : {DLSERVICE_BUNDLE, LOGSVC_BUNDLE, SCHED_BUNDLE, SYSHANDLER_BUNDLE, AXPROF_BUNDLE,
                               KERNEL_BUNDLE, SYNC_BUNDLE}) {
        std::string error;
        const long id = framework.startBundle(root, error);
        ASSERT_NE(id, 0) << root << ": " << error;
        ids.push_back(id);
      }
      fw::host::BundlesStarted started{static_cast<unsigned>(ids.size())};
      const long startedService = framework.registerInterface<fw::host::BundlesStarted>(
          &started, fw::host::BUNDLES_STARTED_SERVICE, fw::host::BUNDLES_STARTED_VERSION);
      framework.waitIdle();
      bool syncStarted = false;
      for (const auto& c : framework.components()) {
        syncStarted = syncStarted || (c.bundleSymbolicName == "com.velorkelvane.motion.sync" &&
                                      c.state == fw::dm::ComponentState::started);
      }
      ASSERT_TRUE(syncStarted);

      const std::size_t before = journal.entries().size();
      const long kernelBundle = ids[5];
      EXPECT_TRUE(framework.stopBundle(kernelBundle));
      framework.waitIdle();
      const auto all = journal.entries();
      // Where a unit's text was first written after the stop began; -1
      // when never.
      const auto at = [&](const std::string& unit, const std::string& text) {
        for (std::size_t i = before; i < all.size(); ++i) {
          const std::string& m = all[i].empty() ? std::string() : all[i][0];
          if (m.find("|" + unit + "|") != std::string::npos && m.find(text) != std::string::npos) {
            return static_cast<long>(i);
          }
        }
        return -1L;
      };
      std::string seen;
      for (std::size_t i = before; i < all.size(); ++i) seen += (all[i].empty() ? "" : all[i][0]) + "\n";
      const long unregistered = at("motion.sync", "ObjRegister::unregisterOnMovKernel()");
      const long syncStopped = at("motion.sync", "Stop MotionSyncBundle");
      const long kernelStopped = at("mov.kernel", "Stop bundle");
      ASSERT_GE(unregistered, 0) << seen;
      ASSERT_GE(kernelStopped, 0) << seen;
      EXPECT_LT(unregistered, syncStopped) << seen;
      // The kernel itself takes the commands back meanwhile.
      const long kernelTookIt = at("mov.kernel", "Unregister command 'GearInPos'");
      EXPECT_GT(kernelTookIt, unregistered) << seen;
      EXPECT_LT(kernelTookIt, syncStopped) << seen;
      EXPECT_LT(syncStopped, kernelStopped) << "the extension goes while the kernel still runs\n" << seen;

      framework.unregisterService(startedService);
      for (auto it = ids.rbegin(); it != ids.rend(); ++it) {
        if (*it != kernelBundle) framework.stopBundle(*it);
      }
      framework.unregisterService(systemService);
    }
    system.stop(true);
  }
  unsetenv("SNAP_DATA");
  unsetenv("SNAP_COMMON");
  std::filesystem::remove_all(dir);
}

}  // namespace
