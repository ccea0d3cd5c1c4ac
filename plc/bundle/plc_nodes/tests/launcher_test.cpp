// The bundle's component against the runtime stand-in and a real data
// layer: services arriving in either order, the PLC system's C service
// leaving and returning while running, the factory leaving, and refused
// registrations.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "comm/datalayer/datalayer_factory.h"
#include "comm/datalayer/datalayer_system.h"
#include "comm/datalayer/persistence_helper.h"
#include "launcher.h"
#include "plc/cmp/datalayer/plc_iodrv_nodes.h"
#include "plc/cmp/datalayer/cmp_datalayer.h"
#include "plc/cmp/datalayer/plc_symbol_handler.h"
#include "plc/persistence/plc_persistence.h"
#include "plc/system/plc_system.h"
#include "plcrt/sim.h"
#include "testing/build_path.h"
#include "testing/persistence_folder.h"
#include "testing/temp_folder.h"

namespace plc::cmp::datalayer::test {
namespace {

using comm::datalayer::Variant;

// The PLC system library's exports the component imports.
RTS_RESULT notHere() { return ERR_NOTIMPLEMENTED; }
// Every name gets the same address, notHere, so the imports resolve when plc_nodes is loaded,
// while a call through any of them answers ERR_NOTIMPLEMENTED. The first name that cannot be
// registered ends the loop and its error goes back to the caller.
RTS_RESULT stubExport() {
  for (const char* name : {"SysOdRetainNvramSizeConfiguredGet", "SysOdRetainNvramSizeConfiguredSet",
                           "SysOdRetainAppsForRebootRegister", "SysOdRetainMemorySave", "SysOdRetainMemoryRestore",
                           "SysIdmLoadUserMgrRights", "SysIdmNotifyDbChanged", "CmpCxSchedStateCheckSchedState"})
    if (RTS_RESULT r = CMRegisterAPI2(name, reinterpret_cast<RTS_VOID_FCTPTR>(&notHere), 0, 0, 0); r != ERR_OK) return r;
  return ERR_OK;
}
RTS_RESULT stubEntry(PlcComponentEntry* entry) {
  entry->cmpId = 0x7004;
  entry->pfExportFunctions = &stubExport;
  return ERR_OK;
}

// A PLC system C table that records the calls and answers as told.
struct FakePlcSystem {
  // Guards calls, which the table's functions append to and the fixture's calls() copies out.
  std::mutex mutex;
  std::vector<std::string> calls;
  // There are two ways to say no: registerResult is what the call itself returns, registerStatus
  // is what it writes through the status pointer. A registration passes only with both at 0.
  int32_t registerResult = 0;
  int32_t registerStatus = 0;
  // A component whose registration is refused whatever the others get.
  std::string refused;
  // Value-initialised, so entries the constructor does not fill hold no indeterminate pointers.
  PlcSystemCm table{};

  FakePlcSystem() {
    // The lambdas capture nothing and find this object through the handle they are passed, so the
    // object has to stay at its address for as long as a launcher uses the table.
    table.handle = this;
    table.registerCmp = [](void* h, const std::string& component, const std::string&, const std::string& library,
                           int32_t policy, int32_t* status) -> int32_t {
      auto* self = static_cast<FakePlcSystem*>(h);
      std::lock_guard<std::mutex> lock(self->mutex);
      // Logged before the refusal is looked at, so refused attempts count as well. A typical entry
      // is "register plc_nodes libplc_nodes.so 2", with the policy as the last number.
      self->calls.push_back("register " + component + " " + library + " " + std::to_string(policy));
      // A refusal by name returns before status is written; the caller finds there whatever it had
      // put in itself.
      if (component == self->refused) return 4;
      *status = self->registerStatus;
      return self->registerResult;
    };
    table.unregisterCmp = [](void* h, const std::string& component, int32_t* status) -> int32_t {
      auto* self = static_cast<FakePlcSystem*>(h);
      std::lock_guard<std::mutex> lock(self->mutex);
      self->calls.push_back("unregister " + component);
      *status = 0;
      return 0;
    };
    table.active = [](void*, bool* active) -> int32_t {
      *active = true;
      return 0;
    };
    // The text is read back through CmpDataLayer in the first test, which shows that this table
    // reached the singleton.
    table.getPlcSystemVersion = [](void*, plc::system::Version& version) -> int32_t {
      version.major = 3;
      version.text = "3.5.0.0";
      return 0;
    };
  }
};

class LauncherTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the X characters in the string's own buffer, so the pattern has to be a
    // writable string and base is taken only afterwards.
    std::string tmpl = testing_support::tempPattern("plc_nodes_bundle_test_XXXXXX");
    ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
    base = tmpl;
    std::ofstream(base + "/plc.cfg") << "";
    // The simulated runtime is static and shared by all tests in the process, so it is reset
    // before mode and file root are set.
    plcrt::Sim::reset();
    plcrt::Sim::setMode(plcrt::Mode::Step);
    plcrt::Sim::setFileRoot(base);
    // The stubs have to be known before the runtime starts and before plc_nodes is loaded, since
    // that library imports the names they export.
    ASSERT_EQ(PlcRegisterStaticComponent("bundle_test_stubs", &stubEntry), ERR_OK);
    ASSERT_EQ(plcrt::Sim::start(base + "/plc.cfg"), ERR_OK);
    RTS_RESULT result = ERR_OK;
    RTS_HANDLE component = CMLoadComponent3("plc_nodes", testing_support::buildPath(PLC_NODES_LIBRARY), 0, &result);
    ASSERT_EQ(result, ERR_OK);
    ASSERT_EQ(CMInitComponent(component), ERR_OK);
    comm::datalayer::DatalayerSystemOptions options;
    options.startPauseMs = 0;
    options.brokerStartDelayMs = 20;
    options.tcpPortFrontend = 0;
    options.tcpPortBackend = 0;
    // Set before the system is constructed, with both folders below the temporary base so that
    // TearDown removes them with it.
    testing_support::setPersistenceFolder(base + "/dl", base + "/shared");
    system = std::make_unique<comm::datalayer::DatalayerSystem>(base + "/dl", options);
    system->start(true);
    // A raw pointer the fixture owns; TearDown deletes it while the system that made it still
    // exists.
    client = system->factory()->createClient("inproc:///tmp/datalayer/frontend");
    // No service is added here: each test hands them over itself, in the order it wants to
    // examine.
    launcher = std::make_unique<Launcher>();
    launcher->setBundleRootPath(testing_support::buildPath(PLC_NODES_BUNDLE_ROOT));
  }
  void TearDown() override {
    // As the framework does: stop, then the factory leaves.
    launcher->stop();
    // Also reached after tests that have already taken the factory away, so the launcher has to
    // accept a second removal.
    launcher->cppDlServiceRemoved(system->factory());
    launcher.reset();
    auto* handler = PlcSymbolHandler::instance();
    // The handler is a process-wide singleton that outlives the launcher. Its pointers are cleared
    // by hand so the next test does not begin with ones into a system destroyed below.
    handler->m_provider.store(nullptr);
    handler->m_datalayerCItf.store(nullptr);
    if (CMGetCurrentHook() != 0) PlcExitAsync();
    plcrt::Sim::reset();
    delete client;
    if (system) system->stop(false);
    system.reset();
    // The overload with an error code does not throw, so a folder that cannot be removed does not
    // fail the test.
    std::error_code ec;
    std::filesystem::remove_all(base, ec);
  }

  // The tree answers once its registrations reached the broker.
  bool treeAnswers() {
    // At most 300 tries with 10 ms between them, so about three seconds plus the time of the
    // browse calls.
    for (int i = 0; i < 300; ++i) {
      Variant v;
      if (client->browseSync("plc/sym", &v, "") == comm::datalayer::DL_OK) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }
  // The node tree is gone: its root no longer answers.
  bool treeGone() {
    // A single try without waiting: the tree has to be gone by the time stop() has returned. Any
    // answer other than DL_OK counts as gone.
    Variant v;
    return client->browseSync("plc/sym", &v, "") != comm::datalayer::DL_OK;
  }
  std::vector<std::string> calls() {
    std::lock_guard<std::mutex> lock(plcSystem.mutex);
    return plcSystem.calls;
  }

  std::string base;
  std::unique_ptr<comm::datalayer::DatalayerSystem> system;
  comm::datalayer::IClient* client = nullptr;
  FakePlcSystem plcSystem;
  std::unique_ptr<Launcher> launcher;
};

TEST_F(LauncherTest, ServicesInEitherOrderThenStartServesTheTree) {
  for (bool factoryFirst : {true, false}) {
    // On the first pass no factory has been added yet; on the second this takes away the one the
    // previous launcher was given.
    launcher->cppDlServiceRemoved(system->factory());
    // The new Launcher is constructed before the assignment destroys the old one, so for a moment
    // both exist beside the same singletons.
    launcher = std::make_unique<Launcher>();
    launcher->setBundleRootPath(testing_support::buildPath(PLC_NODES_BUNDLE_ROOT));
    if (factoryFirst) launcher->cppDlServiceAdded(system->factory());
    launcher->cPlcServiceAdded(&plcSystem.table);
    if (!factoryFirst) launcher->cppDlServiceAdded(system->factory());
    // Comes last in both orders. Other tests start successfully without this table, so the start
    // does not depend on it.
    launcher->cDatalayerServiceAdded(system->datalayerCInterface());
    // Both registered and a provider made: the start builds the tree.
    ASSERT_EQ(launcher->start(), 0) << factoryFirst;
    EXPECT_TRUE(treeAnswers()) << factoryFirst;
    plc::system::Version version;
    CmpDataLayer::instance().getPlcSystemVersion(version);
    EXPECT_EQ(version.text, "3.5.0.0");
    EXPECT_EQ(launcher->stop(), 0);
    EXPECT_TRUE(treeGone()) << factoryFirst;
  }
  ASSERT_FALSE(calls().empty());
  // The log grows over both passes, so this looks at the very first registration only: the
  // data-layer component goes before the I/O driver.
  EXPECT_EQ(calls().front(), "register plc_nodes libplc_nodes.so 2");
}

TEST_F(LauncherTest, TheIoDriverHasTheFactoryWhileTheServiceIsThere) {
  auto* driver = IoDrvDataLayer::instance();
  launcher->cppDlServiceAdded(system->factory());
  // The result of the reset serves as the probe for the factory pointer; neither the PLC system
  // service nor a start is needed for it.
  EXPECT_EQ(driver->resetIoConfig(), ERR_OK) << "a reset needs the factory";
  launcher->cppDlServiceRemoved(system->factory());
  EXPECT_EQ(driver->resetIoConfig(), ERR_FAILED) << "the factory went with the service";
}

// The persistence of the configuration load and save gets the factory and
// the persistence table with the component's other singletons, and loses
// them when their services leave.
TEST_F(LauncherTest, ThePersistenceHasTheFactoryAndTheTableWhileTheirServicesAreThere) {
  auto* persistence = plc::persistence::PlcPersistence::getInstance();
  const PersistenceHelperItf* table = system->persistenceHelper()->getCInterface();
  launcher->cppDlServiceAdded(system->factory());
  launcher->cPersistenceHlpServiceAdded(table);
  EXPECT_EQ(persistence->m_dataLayerFactory.load(), system->factory());
  EXPECT_EQ(persistence->m_persistenceHelper.load(), table);
  EXPECT_EQ(CmpDataLayer::instance().m_persistence.load(), table);
  // The services leave one at a time: the table is cleared from both singletons here, and the
  // factory only by the removal further down.
  launcher->cPersistenceHlpServiceRemoved(table);
  EXPECT_EQ(persistence->m_persistenceHelper.load(), nullptr);
  EXPECT_EQ(CmpDataLayer::instance().m_persistence.load(), nullptr);
  launcher->cppDlServiceRemoved(system->factory());
  EXPECT_EQ(persistence->m_dataLayerFactory.load(), nullptr);
  EXPECT_EQ(CmpDataLayer::instance().m_dataLayerFactory.load(), nullptr);
}

TEST_F(LauncherTest, PlcSystemLeavingAndReturningWhileRunning) {
  launcher->cppDlServiceAdded(system->factory());
  launcher->cPlcServiceAdded(&plcSystem.table);
  ASSERT_EQ(launcher->start(), 0);
  ASSERT_TRUE(treeAnswers());
  // Suspend strategy: stop first, then the removal.
  EXPECT_EQ(launcher->stop(), 0);
  // plc_nodes is the last to be unregistered, having been the first to be registered. The
  // component's bundle root path is emptied as well.
  launcher->cPlcServiceRemoved(&plcSystem.table);
  EXPECT_EQ(calls().back(), "unregister plc_nodes");
  EXPECT_EQ(CmpDataLayer::instance().bundleRootPath(), "");
  EXPECT_EQ(launcher->start(), LAUNCHER_FAILED);
  // A failed start is followed by stop() too, before the service returns.
  launcher->stop();
  // The root path is not set again. The launcher still has its own copy, otherwise this start
  // would fail like the "no bundle root" case below.
  launcher->cPlcServiceAdded(&plcSystem.table);
  ASSERT_EQ(launcher->start(), 0);
  EXPECT_TRUE(treeAnswers());
}

TEST_F(LauncherTest, FactoryLeavingDeletesTheProvider) {
  launcher->cppDlServiceAdded(system->factory());
  launcher->cPlcServiceAdded(&plcSystem.table);
  ASSERT_EQ(launcher->start(), 0);
  EXPECT_EQ(launcher->stop(), 0);
  launcher->cppDlServiceRemoved(system->factory());
  EXPECT_EQ(CmpDataLayer::instance().m_provider.load(), nullptr);
  EXPECT_EQ(launcher->start(), LAUNCHER_FAILED);
  launcher->stop();
  // Only the factory returns; the registrations made through the PLC system's table still hold,
  // and a new provider is made from the factory.
  launcher->cppDlServiceAdded(system->factory());
  ASSERT_EQ(launcher->start(), 0);
  EXPECT_NE(CmpDataLayer::instance().m_provider.load(), nullptr);
  EXPECT_TRUE(treeAnswers());
}

TEST_F(LauncherTest, RefusedRegistrationsRefuseTheStart) {
  struct Case {
    const char* what;
    int32_t result;
    int32_t status;
    bool rootPath;
  };
  const Case cases[] = {
      {"call refused", 4, 0, true},
      {"component not loaded", 0, 1, true},
      {"no bundle root", 0, 0, false},
  };
  for (const Case& c : cases) {
    launcher->cppDlServiceRemoved(system->factory());
    launcher = std::make_unique<Launcher>();
    launcher->setBundleRootPath(c.rootPath ? testing_support::buildPath(PLC_NODES_BUNDLE_ROOT) : "");
    plcSystem.registerResult = c.result;
    plcSystem.registerStatus = c.status;
    // Taken once the previous launcher is gone, because the log carries over from case to case and
    // only the new launcher's calls are to be counted.
    const size_t before = calls().size();
    launcher->cppDlServiceAdded(system->factory());
    // With a root path two registrations are attempted even if the first is refused. Without one
    // none is attempted, so the log stays at its size although the table would have accepted them.
    launcher->cPlcServiceAdded(&plcSystem.table);
    // The I/O driver is asked for too, whatever became of the first.
    EXPECT_EQ(calls().size(), before + (c.rootPath ? 2u : 0u)) << c.what;
    EXPECT_EQ(launcher->start(), LAUNCHER_FAILED) << c.what;
    EXPECT_TRUE(treeGone()) << c.what;
    launcher->stop();
  }
}

// The I/O driver's registration, the last one, decides whether the
// components count as registered; a refused data-layer component is traced.
TEST_F(LauncherTest, TheLastRegistrationDecidesTheStart) {
  const struct {
    // expected is a flag, not a return value: 1 stands for LAUNCHER_FAILED.
    const char* refused;
    int expected;
  } cases[] = {{"plc_nodes", 0}, {"plc_iodrv_nodes", 1}};
  for (const auto& c : cases) {
    launcher->cppDlServiceRemoved(system->factory());
    launcher = std::make_unique<Launcher>();
    launcher->setBundleRootPath(testing_support::buildPath(PLC_NODES_BUNDLE_ROOT));
    plcSystem.registerResult = 0;
    plcSystem.registerStatus = 0;
    // With "plc_nodes" refused, the first call returns 4 and the driver's then returns 0 with
    // status 0, so the start succeeds. With "plc_iodrv_nodes" refused, the first passes, the
    // second returns 4, and the start fails.
    plcSystem.refused = c.refused;
    launcher->cppDlServiceAdded(system->factory());
    launcher->cPlcServiceAdded(&plcSystem.table);
    EXPECT_EQ(launcher->start(), c.expected != 0 ? LAUNCHER_FAILED : 0) << c.refused;
    launcher->stop();
  }
  plcSystem.refused.clear();
}

}  // namespace
}  // namespace plc::cmp::datalayer::test
