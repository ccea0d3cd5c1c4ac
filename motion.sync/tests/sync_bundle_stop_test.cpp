// The sync and kernel bundles in a component framework of the test's own
// process: stopping the kernel's bundle takes the extension down first (it
// requires the kernel's tables, which leave before the kernel's component
// stops), and the kernel's return brings it back.

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "comm/datalayer/datalayer_system.h"
#include "fw/dm/dm_activator.h"
#include "fw/host_services.h"
#include "journal_double.h"
#include "motion/core/bundle_if/motion_cmd_if_c.h"
#include "motion/core/system/motion_sys.h"
#include "platform/fw/framework.h"
#include "testing/build_path.h"

namespace {

// The platform, axis-profile, kernel and sync bundles started in a framework
// of the test's own, in their own base folder; the bundles still running
// stop in reverse at the end.
class InProcess {
 public:
  explicit InProcess(const char* prefix, fw::dm::Properties properties = {}) {
    std::string pattern = std::string("/tmp/") + prefix + "_XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) return;
    dir = pattern;
    for (const char* name : {"SNAP_DATA", "SNAP_COMMON"}) {
      const std::string path = dir + "/" + (name[5] == 'D' ? "data" : "common");
      std::filesystem::create_directories(path);
      setenv(name, path.c_str(), 1);
    }
    comm::datalayer::DatalayerSystemOptions options;
    options.startPauseMs = 0;
    options.tcpPortFrontend = 0;
    options.tcpPortBackend = 0;
    system = std::make_unique<comm::datalayer::DatalayerSystem>(dir, options);
    system->start(true);
    // "<dir>" at the start of a property stands for the base folder.
    for (auto& [key, value] : properties) {
      if (value.rfind("<dir>", 0) == 0) value = dir + value.substr(5);
    }
    framework = std::make_unique<fw::Framework>(std::move(properties));
    systemService = framework->registerInterface<comm::datalayer::DatalayerSystem>(
        system.get(), fw::host::DATALAYER_SYSTEM_SERVICE, fw::host::DATALAYER_SYSTEM_VERSION);
  }
  ~InProcess() {
    if (framework) {
      if (startedService != 0) framework->unregisterService(startedService);
      for (auto it = ids.rbegin(); it != ids.rend(); ++it) {
        if (*it != 0) framework->stopBundle(*it);
      }
      framework->unregisterService(systemService);
      framework.reset();
    }
    if (system) system->stop(true);
    system.reset();
    unsetenv("SNAP_DATA");
    unsetenv("SNAP_COMMON");
    if (!dir.empty()) std::filesystem::remove_all(dir);
  }
  // Every bundle in order, then the host's "all started" service.
  bool startAll(std::string& error) {
    if (system == nullptr || system->getBrokerBindNode(comm::datalayer::BindNode::INPROC_FRONTEND).empty()) {
      error = "no broker";
      return false;
    }
    for (const char* root : {testing_support::buildPath(DLSERVICE_BUNDLE), testing_support::buildPath(LOGSVC_BUNDLE), testing_support::buildPath(SCHED_BUNDLE), testing_support::buildPath(SYSHANDLER_BUNDLE), testing_support::buildPath(AXPROF_BUNDLE),
                             testing_support::buildPath(KERNEL_BUNDLE), testing_support::buildPath(SYNC_BUNDLE)}) {
      const long id = framework->startBundle(root, error);
      if (id == 0) {
        error = std::string(root) + ": " + error;
        return false;
      }
      ids.push_back(id);
    }
    started.count = static_cast<unsigned>(ids.size());
    startedService = framework->registerInterface<fw::host::BundlesStarted>(
        &started, fw::host::BUNDLES_STARTED_SERVICE, fw::host::BUNDLES_STARTED_VERSION);
    framework->waitIdle();
    return true;
  }
  fw::dm::ComponentState stateOf(const std::string& bundle) const {
    for (const auto& c : framework->components()) {
      if (c.bundleSymbolicName == bundle) return c.state;
    }
    return fw::dm::ComponentState::declared;
  }
  static constexpr std::size_t KERNEL = 5;
  static constexpr std::size_t SYNC = 6;

  std::string dir;
  std::unique_ptr<comm::datalayer::DatalayerSystem> system;
  std::unique_ptr<fw::Framework> framework;
  std::vector<long> ids;  // 0: stopped by the test

 private:
  long systemService = 0;
  long startedService = 0;
  fw::host::BundlesStarted started{0};
};

TEST(SyncBundleStopTest, StoppingTheKernelBundleStopsTheExtensionFirst) {
  motion::sync::test::JournalDouble journal;
  InProcess run("sync_stop");
  std::string error;
  ASSERT_TRUE(run.startAll(error)) << error;
  fw::Framework& framework = *run.framework;
  ASSERT_EQ(run.stateOf("com.velorkelvane.motion.sync"), fw::dm::ComponentState::started);
  ASSERT_EQ(run.stateOf("com.velorkelvane.motion.kernel"), fw::dm::ComponentState::started);

  const std::size_t before = journal.entries().size();
  EXPECT_TRUE(framework.stopBundle(run.ids[InProcess::KERNEL]));
  run.ids[InProcess::KERNEL] = 0;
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
    EXPECT_FALSE(text.find("|motion.sync|") != std::string::npos && text.find("090F") != std::string::npos) << text;
    EXPECT_EQ(text.find("threw"), std::string::npos) << text;
  }

  // The kernel back: the extension registers again and runs.
  const long again = framework.startBundle(testing_support::buildPath(KERNEL_BUNDLE), error);
  ASSERT_NE(again, 0) << error;
  run.ids[InProcess::KERNEL] = again;
  framework.waitIdle();
  EXPECT_EQ(run.stateOf("com.velorkelvane.motion.sync"), fw::dm::ComponentState::started);
}

// The order itself, from the traces: with messages switched on for both
// units, the trace service writes the kernel's and the extension's traces
// to one journal in the order they were made. Stopping the kernel's bundle,
// the extension unregisters and stops before the kernel's component stops.
TEST(SyncBundleStopTest, TheExtensionStopsBeforeTheKernelsComponent) {
  motion::sync::test::JournalDouble journal;
  InProcess run("sync_order", {{"platform.trace.config", "<dir>/trace.json"}});
  ASSERT_FALSE(run.dir.empty());
  // Read when the trace service's component starts.
  std::ofstream(run.dir + "/trace.json")
      << R"({"units": {"motion.sync": {"message": true, "warning": true, "error": true},)"
      << R"( "mov.kernel": {"message": true, "warning": true, "error": true}}})";
  std::string error;
  ASSERT_TRUE(run.startAll(error)) << error;
  ASSERT_EQ(run.stateOf("com.velorkelvane.motion.sync"), fw::dm::ComponentState::started);

  const std::size_t before = journal.entries().size();
  EXPECT_TRUE(run.framework->stopBundle(run.ids[InProcess::KERNEL]));
  run.ids[InProcess::KERNEL] = 0;
  run.framework->waitIdle();
  const auto all = journal.entries();
  // Where a unit's text was first written after the stop began; -1 when
  // never.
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
}

// What the extension finds: the kernel's six tables, registered in their
// order, each with the name and version keys and the build keys, the full
// version ending with the suffix of the kernel's object limit.
TEST(SyncBundleStopTest, TheKernelsTablesComeInTheirOrderWithTheirKeys) {
  InProcess run("sync_tables");
  std::string error;
  ASSERT_TRUE(run.startAll(error)) << error;
  ASSERT_EQ(run.stateOf("com.velorkelvane.motion.sync"), fw::dm::ComponentState::started);
  const std::pair<const char*, const char*> expected[] = {
      {"com.velorkelvane.motion.cmd.c", "3.0.0"},  {"com.velorkelvane.motion.cmd2.c", "1.10.0"},
      {"com.velorkelvane.motion.sys.c", "1.1.0"},  {"com.velorkelvane.motion.sys2.c", "1.3.0"},
      {"com.velorkelvane.motion.data.c", "1.11.0"}, {"com.velorkelvane.motion.extension", "1.0.0"},
  };
  std::vector<fw::ServiceInfo> kernel;
  for (const fw::ServiceInfo& s : run.framework->services()) {
    if (s.bundleId == run.ids[InProcess::KERNEL]) kernel.push_back(s);
  }
  std::sort(kernel.begin(), kernel.end(), [](const auto& a, const auto& b) { return a.id < b.id; });
  ASSERT_EQ(kernel.size(), std::size(expected));
  for (std::size_t i = 0; i < kernel.size(); ++i) {
    const auto& [name, version] = expected[i];
    SCOPED_TRACE(name);
    EXPECT_EQ(kernel[i].name, name);
    EXPECT_EQ(kernel[i].kind, fw::dm::InterfaceKind::cTable);
    EXPECT_EQ(kernel[i].version.toString(), version);
    const fw::dm::Properties& p = kernel[i].properties;
    const auto value = [&p](const char* key) {
      const auto it = p.find(key);
      return it != p.end() ? it->second : std::string("<missing>");
    };
    EXPECT_EQ(value("meta.info.key.name"), name);
    EXPECT_EQ(value("meta.info.key.version"), version);
    EXPECT_NE(value("git.branch"), "<missing>");
    // The whole commit identifier of the build, or the placeholder of a
    // build without one.
    const std::string commit = value("git.commit");
    EXPECT_TRUE(commit == "unknown" || std::regex_match(commit, std::regex("[0-9a-f]{40}"))) << commit;
    const std::string complete = value("complete-version");
    ASSERT_GE(complete.size(), 3u) << complete;
    EXPECT_EQ(complete.substr(complete.size() - 3), " ul") << complete;
  }
}

// A bundle of the test that takes the kernel's command and system tables,
// as a PLC function library does.
struct TableUser {
  const MotionCmdIfT* table = nullptr;
  const MotionSysIfT* sys = nullptr;
  void setTable(const MotionCmdIfT* t) { table = t; }
  void setSys(const MotionSysIfT* t) { sys = t; }
};
class TableUserActivator : public fw::dm::DmActivator {
 public:
  TableUserActivator(fw::dm::DependencyManager& manager, TableUser** out) : DmActivator(manager), m_out(out) {}
  void init() override {
    auto object = std::make_unique<TableUser>();
    *m_out = object.get();
    auto& component = m_manager.addComponent(std::move(object), "test.table.user");
    component.addTableDependency<MotionCmdIfT>("com.velorkelvane.motion.cmd.c")
        .setRequired(true)
        .onSet(&TableUser::setTable);
    component.addTableDependency<MotionSysIfT>("com.velorkelvane.motion.sys.c")
        .setRequired(true)
        .onSet(&TableUser::setSys);
  }

 private:
  TableUser** m_out;
};

// The kernel's table keeps the words the extension wrote when the
// extension's bundle stops while the kernel runs on. The framework closes
// the bundle's library; the extension's code stays mapped, so a caller of
// a kept word is answered with a refusal instead of jumping into freed
// memory.
TEST(SyncBundleStopTest, AWordKeptAfterTheExtensionsBundleStoppedIsRefused) {
  InProcess run("sync_kept_word");
  std::string error;
  ASSERT_TRUE(run.startAll(error)) << error;
  TableUser* user = nullptr;
  fw::BundleDefinition definition;
  definition.manifest[fw::MANIFEST_SYMBOLIC_NAME] = "test.table.user";
  definition.activatorFactory = [&user](fw::dm::DependencyManager& manager) {
    return new TableUserActivator(manager, &user);
  };
  const long userBundle = run.framework->startBundle(std::move(definition), error);
  ASSERT_NE(userBundle, 0) << error;
  run.framework->waitIdle();
  ASSERT_NE(user, nullptr);
  ASSERT_NE(user->table, nullptr);
  ASSERT_NE(user->sys, nullptr);
  ASSERT_NE(user->table->axsSyncPosCmdGeneric, nullptr) << "the extension wrote word 54";
  ASSERT_NE(user->sys->words[54], nullptr) << "the extension wrote the dry run's word";

  EXPECT_TRUE(run.framework->stopBundle(run.ids[InProcess::SYNC]));
  run.ids[InProcess::SYNC] = 0;
  run.framework->waitIdle();
  ASSERT_EQ(run.stateOf("com.velorkelvane.motion.kernel"), fw::dm::ComponentState::started);
  const void* kept[] = {user->table->axsSyncPosCmdGeneric, user->sys->words[54]};
  for (const void* word : kept) {
    ASSERT_NE(word, nullptr) << "the word keeps the extension's function";
    Dl_info where{};
    ASSERT_NE(dladdr(word, &where), 0) << "the word points into code that is still mapped";
    EXPECT_NE(std::string(where.dli_fname != nullptr ? where.dli_fname : "").find("libmov_sync.so"), std::string::npos)
        << "the extension's own function";
  }
  using GenericFn = MovResult (*)(void*, const MovCmdSourceInfo*, const char*, const char*, const char*, int32_t,
                                  int32_t, int32_t, bool, uint64_t*);
  const MovCmdSourceInfo source{};
  std::uint64_t id = 0;
  const MovResult r = reinterpret_cast<GenericFn>(const_cast<void*>(kept[0]))(
      user->table->handle, &source, "Slave", "Master", "pipeline", 0, 0, 0, true, &id);
  EXPECT_GE(r, 0x10000000u) << "refused, nothing queued";
  EXPECT_EQ(id, 0u);
  using DryRunFn = uint32_t (*)(void*, const char*, const char*, uint32_t, const char*, const double*, uint32_t,
                                double*);
  double result = 7.0;
  const uint32_t dryRun =
      reinterpret_cast<DryRunFn>(const_cast<void*>(kept[1]))(user->sys->words[0], "Slave", "pipeline", 0, nullptr,
                                                             nullptr, 0, &result);
  EXPECT_GE(dryRun, 0x10000000u) << "no dry run without the extension";
  EXPECT_EQ(result, 7.0);
  run.framework->stopBundle(userBundle);
}

// The bundle library shows its entry points; the service names and ranges
// it declares its dependencies with stay inside it.
TEST(SyncBundleExports, TheServiceReferencesStayInside) {
  const std::string library = std::string(testing_support::buildPath(SYNC_BUNDLE)) + "/libmov_sync_bundle.so";
  void* handle = dlopen(library.c_str(), RTLD_LAZY | RTLD_LOCAL);
  ASSERT_NE(handle, nullptr) << dlerror();
  EXPECT_NE(dlsym(handle, "platformBundle_create"), nullptr);
  for (const char* name : {"_ZN6motion10ext_bundle3EXTE", "_ZN6motion10ext_bundle3SYSE", "_ZN6motion10ext_bundle4CMD2E",
                           "_ZN6motion10ext_bundle4DATAE", "_ZN6motion10ext_bundle3CMDE", "_ZN6motion10ext_bundle3PSTE"})
    EXPECT_EQ(dlsym(handle, name), nullptr) << name;
  dlclose(handle);
}

}  // namespace
