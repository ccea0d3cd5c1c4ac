// The bundle folder loaded by the component framework the controller host
// runs, with the host's services registered and withdrawn by the test: the
// services arriving in any order, the PLC system service leaving and
// returning while the component runs, the factory leaving, and a refused
// registration of the runtime component.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "comm/datalayer/datalayer_factory.h"
#include "comm/datalayer/datalayer_system.h"
#include "comm/datalayer/flatbufferjson.h"
#include "comm/datalayer/persistence_helper.h"
#include "concentrator.h"
#include "platform/fw/framework.h"
#include "platform/logsvc/log_services.h"
#include "plc/cmp/datalayer/cmp_datalayer.h"
#include "plc/cmp/datalayer/plc_symbol_handler.h"
#include "plc/system/plc_system.h"
#include "plcrt/sim.h"
#include "testing/build_path.h"
#include "testing/persistence_folder.h"
#include "testing/temp_folder.h"


// The runtime components the bundle registers, the I/O driver last.
constexpr size_t COMPONENTS = 2;
// This is the exact text that FakePlcSystem records: component, library and policy. Since an empty
// path would add " without root", comparing with it also proves that the bundle passed its root
// path.
constexpr const char* LAST_REGISTER = "register plc_iodrv_nodes libplc_iodrv_nodes.so 2";
namespace plc::cmp::datalayer::test {
namespace {

using comm::datalayer::Variant;

constexpr const char* COMPONENT = "plc.nodes";

RTS_RESULT notHere() { return ERR_NOTIMPLEMENTED; }
// Registers the same function under eight API names, so that each of them exists but answers
// ERR_NOTIMPLEMENTED. The first registration that fails ends the loop and is returned.
RTS_RESULT stubExport() {
  for (const char* name : {"SysOdRetainNvramSizeConfiguredGet", "SysOdRetainNvramSizeConfiguredSet",
                           "SysOdRetainAppsForRebootRegister", "SysOdRetainMemorySave", "SysOdRetainMemoryRestore",
                           "SysIdmLoadUserMgrRights", "SysIdmNotifyDbChanged", "CmpCxSchedStateCheckSchedState"})
    if (RTS_RESULT r = CMRegisterAPI2(name, reinterpret_cast<RTS_VOID_FCTPTR>(&notHere), 0, 0, 0); r != ERR_OK) return r;
  return ERR_OK;
}
RTS_RESULT stubEntry(PlcComponentEntry* entry) {
  entry->cmpId = 0x7005;
  entry->pfExportFunctions = &stubExport;
  return ERR_OK;
}

// The PLC system's services, C++ and C, recording the registrations.
class FakePlcSystem : public plc::system::IPlcSystemCm {
 public:
  // The table's functions are lambdas without captures, so they get back to the object through the
  // handle, which is this address. The object must therefore stay where it is as long as the table
  // is in use.
  FakePlcSystem() {
    table.handle = this;
    table.registerCmp = [](void* h, const std::string& component, const std::string& path,
                           const std::string& library, int32_t policy, int32_t* status) -> int32_t {
      auto* self = static_cast<FakePlcSystem*>(h);
      *status = self->registerStatus;
      // One line for each call, for instance "register plc_nodes libplc_nodes.so 2". Nothing is
      // loaded here; the fake only notes the request.
      self->record("register " + component + " " + library + " " + std::to_string(policy) +
                   (path.empty() ? " without root" : ""));
      // The return value and the status are set separately by the tests, so a refused call and a
      // failed load can be played through one by one.
      return self->registerResult;
    };
    table.unregisterCmp = [](void* h, const std::string& component, int32_t* status) -> int32_t {
      static_cast<FakePlcSystem*>(h)->record("unregister " + component);
      *status = 0;
      return 0;
    };
    table.active = [](void*, bool* active) -> int32_t {
      *active = true;
      return 0;
    };
    table.getPlcSystemVersion = [](void*, plc::system::Version& version) -> int32_t {
      version.major = 3;
      version.text = "3.5.0.0";
      return 0;
    };
  }
  // The C++ side records nothing, so every recorded line stems from the C table.
  plc::system::PlcStatus registerCmp(const std::string&, const std::string&, const std::string&,
                                     plc::system::RegisterCmpPolicy) override {
    return plc::system::PLC_S_OK;
  }
  plc::system::PlcStatus unregisterCmp(const std::string&) override { return plc::system::PLC_S_OK; }
  bool active() const override { return true; }
  plc::system::PlcStatus getPlcSystemVersion(plc::system::Version& version) const override {
    version.text = "3.5.0.0";
    return plc::system::PLC_S_OK;
  }

  void record(const std::string& call) {
    // Calls may be recorded on another thread than the one that reads them, so both sides take the
    // lock, and recorded() returns a copy.
    std::lock_guard<std::mutex> lock(mutex);
    calls.push_back(call);
  }
  std::vector<std::string> recorded() {
    std::lock_guard<std::mutex> lock(mutex);
    return calls;
  }

  std::atomic<int32_t> registerResult{0};
  std::atomic<int32_t> registerStatus{0};
  PlcSystemCm table{};

 private:
  std::mutex mutex;
  std::vector<std::string> calls;
};

class BundleFrameworkTest : public ::testing::Test {
 protected:
  // Builds from the bottom up: the simulated PLC runtime with the component library, the data
  // layer with a client, the log services, and the framework last. No service is registered and no
  // bundle started yet; each test does that in its own order.
  void SetUp() override {
    // mkdtemp() replaces the X characters in place, so the string holds the real folder name
    // afterwards.
    std::string tmpl = testing_support::tempPattern("plc_nodes_fw_test_XXXXXX");
    ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
    base = tmpl;
    std::ofstream(base + "/plc.cfg") << "";
    plcrt::Sim::reset();
    plcrt::Sim::setMode(plcrt::Mode::Step);
    plcrt::Sim::setFileRoot(base);
    // The stubs are registered before the runtime starts and before the component library is
    // loaded.
    ASSERT_EQ(PlcRegisterStaticComponent("bundle_fw_test_stubs", &stubEntry), ERR_OK);
    ASSERT_EQ(plcrt::Sim::start(base + "/plc.cfg"), ERR_OK);
    RTS_RESULT result = ERR_OK;
    // The test loads the library itself, because the fake PLC system merely records the bundle's
    // registration.
    RTS_HANDLE component = CMLoadComponent3("plc_nodes", testing_support::buildPath(PLC_NODES_LIBRARY), 0, &result);
    ASSERT_EQ(result, ERR_OK);
    ASSERT_EQ(CMInitComponent(component), ERR_OK);
    comm::datalayer::DatalayerSystemOptions options;
    options.startPauseMs = 0;
    options.brokerStartDelayMs = 20;
    options.tcpPortFrontend = 0;
    options.tcpPortBackend = 0;
    testing_support::setPersistenceFolder(base + "/dl", base + "/shared");
    system = std::make_unique<comm::datalayer::DatalayerSystem>(base + "/dl", options);
    system->start(true);
    client = system->factory()->createClient("inproc:///tmp/datalayer/frontend");
    traceService = std::make_unique<platform::logsvc::TraceService>(record);
    diagnosisService = std::make_unique<platform::logsvc::DiagnosisService>(record, converter);
    framework = std::make_unique<fw::Framework>(fw::dm::Properties{{"app.snap.title", "Controller"}});
  }
  // Takes things down in the opposite direction: bundles stop while their services still exist,
  // then the services are withdrawn with the newest first, then the framework goes. The null
  // checks are needed because a failed assertion in SetUp() can leave the later members empty.
  void TearDown() override {
    if (framework) framework->stopBundles();
    for (auto it = ids.rbegin(); it != ids.rend(); ++it)
      if (it->second != 0) framework->unregisterService(it->second);
    framework.reset();
    // The symbol handler is a singleton that outlives the test, so pointers to objects deleted
    // below must not stay in it.
    auto* handler = PlcSymbolHandler::instance();
    handler->m_provider.store(nullptr);
    handler->m_datalayerCItf.store(nullptr);
    handler->m_flatbuffersCItf.store(nullptr);
    if (CMGetCurrentHook() != 0) PlcExitAsync();
    plcrt::Sim::reset();
    diagnosisService.reset();
    traceService.reset();
    // The client came from the data layer's factory and is deleted before that system is stopped.
    delete client;
    if (system) system->stop(false);
    system.reset();
    std::error_code ec;
    // The overload with an error code does not throw, so a folder that cannot be removed does not
    // disturb the teardown.
    std::filesystem::remove_all(base, ec);
  }

  // The host's services by the names the bundle asks for.
  using Registration = std::pair<std::string, std::function<long()>>;
  // Nothing is registered by this call; each entry holds a function that does it when called. The
  // tests pick entries by position, 0 the C++ PLC service, 1 its C table, 2 the factory, 3 the
  // trace, so the order here must stay. The functions are tied to the current framework, and after
  // replacing it the list has to be fetched again.
  std::vector<Registration> services() {
    fw::Framework& f = *framework;
    return {
        {"plc", [&f, this] { return f.registerInterface<plc::system::IPlcSystemCm>(&plcSystem, "com.velorkelvane.plc.sysint", "1.0.0"); }},
        {"plc.c", [&f, this] { return f.registerTable<PlcSystemCm>(&plcSystem.table, "com.velorkelvane.plc.sysint.c", "1.0.0"); }},
        {"factory", [&f, this] {
           return f.registerInterface<comm::datalayer::IDataLayerFactory4>(system->factory(),
                                                                            "com.velorkelvane.comm.datalayer.factory", "2.0.0");
         }},
        {"trace", [&f, this] {
           return f.registerInterface<common::log::trace::IRegistrationRealTime3>(
               traceService.get(), "com.velorkelvane.common.log.trace.realtime3", "1.0.0");
         }},
        {"diagnosis", [&f, this] {
           return f.registerInterface<common::log::diagnosis::IRegistration4>(
               diagnosisService.get(), "com.velorkelvane.common.log.diagnosis4", "1.0.0");
         }},
        {"persistence", [&f, this] {
           return f.registerTable<PersistenceHelperItf>(system->persistenceHelper()->getCInterface(),
                                                        "com.velorkelvane.comm.datalayer.persistence", "2.0.0");
         }},
        {"datalayer.c", [&f, this] {
           return f.registerTable<comm::datalayer::DatalayerCItf>(system->datalayerCInterface(),
                                                                  "com.velorkelvane.comm.datalayer", "2.0.0");
         }},
        {"flatbuffers.c", [&f, this] {
           return f.registerTable<comm::datalayer::FlatbuffersCItf>(system->flatbuffersCInterface(),
                                                                    "com.velorkelvane.common.flatbuffers", "2.0.0");
         }},
    };
  }
  void registerService(const Registration& r) {
    const long id = r.second();
    ASSERT_NE(id, 0) << r.first;
    // Kept in the order of registration, so that teardown can walk it backwards.
    ids.emplace_back(r.first, id);
  }
  // Sets the id to 0 and leaves the entry in place, which teardown then skips. A service
  // registered again gets a new entry of the same name, and the check for 0 finds the live one.
  void unregister(const std::string& name) {
    for (auto& [n, id] : ids)
      if (n == name && id != 0) {
        ASSERT_TRUE(framework->unregisterService(id)) << name;
        id = 0;
      }
  }
  void startBundle() {
    std::string error;
    bundleId = framework->startBundle(testing_support::buildPath(PLC_NODES_BUNDLE_DIR), error);
    ASSERT_NE(bundleId, 0) << error;
    // Waits until the framework has worked off what the start set in motion, so that the state can
    // be checked right away.
    framework->waitIdle();
  }
  // Waits for the framework to be idle before looking, and gives a default ComponentInfo if no
  // component has the name.
  fw::ComponentInfo component() {
    framework->waitIdle();
    for (const auto& c : framework->components())
      if (c.name == COMPONENT) return c;
    return {};
  }
  // Returns true as soon as browsing "plc/sym" behaves as expected, so treeAnswers(false) is true
  // when the tree is gone. It tries up to 300 times with pauses of 10 ms, about three seconds,
  // because the tree appears and disappears with a delay.
  bool treeAnswers(bool expected = true) {
    for (int i = 0; i < 300; ++i) {
      Variant v;
      if ((client->browseSync("plc/sym", &v, "") == comm::datalayer::DL_OK) == expected) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }
  bool traced(const std::string& part) const {
    const auto entries = record.entries();
    return std::any_of(entries.begin(), entries.end(),
                       [&](const platform::logsvc::Entry& e) { return e.text.find(part) != std::string::npos; });
  }

  std::string base;
  std::unique_ptr<comm::datalayer::DatalayerSystem> system;
  comm::datalayer::IClient* client = nullptr;
  // The log services are built on this record and the converter, and the framework holds the fake
  // PLC system's address; all three are declared first and so outlive their users.
  platform::logsvc::Record record;
  comm::datalayer::FlatbufferJson converter;
  std::unique_ptr<platform::logsvc::TraceService> traceService;
  std::unique_ptr<platform::logsvc::DiagnosisService> diagnosisService;
  FakePlcSystem plcSystem;
  std::unique_ptr<fw::Framework> framework;
  std::vector<std::pair<std::string, long>> ids;
  long bundleId = 0;
};

TEST_F(BundleFrameworkTest, ServicesInAnyOrderStartTheComponentOnceAllRequiredAreThere) {
  // Forwards, backwards, and the bundle before or after its services.
  const std::vector<std::vector<size_t>> orders = {{0, 1, 2, 3, 4, 5, 6, 7}, {7, 6, 5, 4, 3, 2, 1, 0},
                                                   {2, 5, 0, 7, 3, 6, 1, 4}};
  for (size_t o = 0; o < orders.size(); ++o) {
    // Only the second order has all services in place before the bundle starts; the other two
    // start the bundle first and check the state after each service.
    const bool bundleFirst = o != 1;
    if (bundleFirst) startBundle();
    const auto all = services();
    size_t required = 0;
    for (size_t which : orders[o]) {
      registerService(all[which]);
      // In the third order the trace comes fifth and leaves the count at 4; diagnosis, the eighth
      // service, brings it to 7, and only then may the component be started.
      if (all[which].first != "trace") ++required;
      // Started exactly once the seven required services are there; the
      // trace is optional.
      if (bundleFirst) {
        EXPECT_EQ(component().state == fw::dm::ComponentState::started, required == 7)
            << o << " after " << all[which].first;
      }
    }
    if (!bundleFirst) startBundle();
    EXPECT_EQ(component().state, fw::dm::ComponentState::started) << o << " " << component().failureCode;
    EXPECT_TRUE(treeAnswers()) << o;
    EXPECT_EQ(plcSystem.recorded().back(), LAST_REGISTER) << o;
    plc::system::Version version;
    // The text went from the C table through the launcher into the library's singleton, which
    // shows that the add callback ran to its end.
    CmpDataLayer::instance().getPlcSystemVersion(version);
    EXPECT_EQ(version.text, "3.5.0.0");

    // Stopping the bundle takes the tree away and unregisters the component.
    ASSERT_TRUE(framework->stopBundle(bundleId));
    EXPECT_TRUE(treeAnswers(false)) << o;
    EXPECT_EQ(plcSystem.recorded().back(), "unregister plc_nodes") << o;
    // The next order has to begin without services. The ids are cleared as well, since teardown
    // would otherwise withdraw them a second time.
    for (auto it = ids.rbegin(); it != ids.rend(); ++it) framework->unregisterService(it->second);
    ids.clear();
  }
}

// Counts the recorded calls to show that each departure and return registers exactly once: 2 after
// the first start, 4 when the C service has left, 6 when it is back.
TEST_F(BundleFrameworkTest, PlcSystemLeavingAndReturningWhileRunning) {
  startBundle();
  for (const auto& s : services()) registerService(s);
  ASSERT_EQ(component().state, fw::dm::ComponentState::started);
  ASSERT_TRUE(treeAnswers());
  const size_t before = plcSystem.recorded().size();

  // The C service leaves: the component stops, the runtime component is
  // unregistered, the tree is gone; it waits for the service.
  unregister("plc.c");
  // A required service is missing, so the component is no longer started, but the bundle stays and
  // picks the service up when it returns.
  EXPECT_NE(component().state, fw::dm::ComponentState::started);
  EXPECT_TRUE(treeAnswers(false));
  auto calls = plcSystem.recorded();
  ASSERT_EQ(calls.size(), before + COMPONENTS);
  EXPECT_EQ(calls.back(), "unregister plc_nodes");

  // It returns: registered again, started again, the tree is back.
  registerService(services()[1]);
  EXPECT_EQ(component().state, fw::dm::ComponentState::started);
  EXPECT_TRUE(treeAnswers());
  calls = plcSystem.recorded();
  ASSERT_EQ(calls.size(), before + 2 * COMPONENTS);
  EXPECT_EQ(calls.back(), LAST_REGISTER);

  // The same for the C++ service, which the component only waits for.
  unregister("plc");
  // The launcher's callbacks for this service do nothing but trace; the stop and the new start
  // follow from the dependency being required.
  EXPECT_NE(component().state, fw::dm::ComponentState::started);
  EXPECT_TRUE(treeAnswers(false));
  registerService(services()[0]);
  EXPECT_EQ(component().state, fw::dm::ComponentState::started);
  EXPECT_TRUE(treeAnswers());
}

// Unlike the departure of a PLC service, this one deletes the provider, so the return of the
// factory has to create a new one before the component can start.
TEST_F(BundleFrameworkTest, FactoryLeavingStopsAndDeletesTheProvider) {
  startBundle();
  for (const auto& s : services()) registerService(s);
  ASSERT_TRUE(treeAnswers());
  unregister("factory");
  EXPECT_NE(component().state, fw::dm::ComponentState::started);
  // Both pointers must be null by now, because the singletons would otherwise still point to a
  // deleted provider and a withdrawn factory.
  EXPECT_EQ(CmpDataLayer::instance().m_provider.load(), nullptr);
  EXPECT_EQ(CmpDataLayer::instance().m_dataLayerFactory.load(), nullptr);
  EXPECT_TRUE(treeAnswers(false));
  registerService(services()[2]);
  EXPECT_EQ(component().state, fw::dm::ComponentState::started);
  EXPECT_TRUE(treeAnswers());
}

// Both ways to fail lead to the same refusal: the registration flag stays set, and start() returns
// 71000 although all services are there.
TEST_F(BundleFrameworkTest, RefusedRegistrationRefusesTheStartWith71000) {
  struct Case {
    const char* what;
    int32_t result;
    int32_t status;
    const char* trace;
  };
  const Case cases[] = {
      {"call refused", 4, 0, "Error '4' while init component interface of 'plc_nodes' (add component)"},
      {"component not loaded", 0, 7, "Error '7' while loading and initialize component interface of 'plc_nodes'"},
  };
  for (const Case& c : cases) {
    // Set before the services are registered, because the bundle asks for the registration as soon
    // as the C table arrives.
    plcSystem.registerResult = c.result;
    plcSystem.registerStatus = c.status;
    record.clear();
    startBundle();
    const auto all = services();
    registerService(all[3]);  // the trace first, so that it sees the registration
    for (const auto& s : all)
      if (s.first != "trace") registerService(s);
    const fw::ComponentInfo info = component();
    // The state is failed and not merely waiting: every dependency was met, and the step that
    // refused was the start.
    EXPECT_EQ(info.state, fw::dm::ComponentState::failed) << c.what;
    EXPECT_EQ(info.failedStep, "start") << c.what;
    EXPECT_EQ(info.failureCode, 71000) << c.what;
    EXPECT_TRUE(traced(c.trace)) << c.what;
    EXPECT_TRUE(treeAnswers(false)) << c.what;
    // The bundle is stopped and the services are withdrawn, so the second case goes through the
    // registration anew.
    ASSERT_TRUE(framework->stopBundle(bundleId));
    for (auto it = ids.rbegin(); it != ids.rend(); ++it) framework->unregisterService(it->second);
    ids.clear();
  }
}

// The tree's bounds are framework properties the bundle reads at its start:
// a small one holds in the component, a value that is no positive number
// leaves the default with a warning.
TEST_F(BundleFrameworkTest, TreeBoundsFromTheHostsProperties) {
  // The limits are shared by the whole process. The destructor puts the defaults back even when a
  // failed assertion leaves the test early, so later tests do not see the small bound.
  struct Restore {
    ~Restore() {
      plcTreeLimits().maxQueuedRequests = 64;
      plcTreeLimits().maxCommandThreads = 8;
    }
  } restore;
  // Properties are given at construction, so the framework from SetUp() is replaced; at this point
  // it has neither services nor bundles.
  framework = std::make_unique<fw::Framework>(fw::dm::Properties{{"app.snap.title", "Controller"},
                                                                 {"plc.tree.max.command.threads", "2"},
                                                                 {"plc.tree.max.queued.requests", "0"}});
  registerService(services()[3]);  // the trace first, so that it sees the start
  startBundle();
  for (const auto& s : services())
    if (s.first != "trace") registerService(s);
  EXPECT_EQ(component().state, fw::dm::ComponentState::started);
  EXPECT_EQ(plcTreeLimits().maxCommandThreads.load(), 2u);
  // "0" can be read as a number but is not positive, so it is refused just like text that is no
  // number.
  EXPECT_EQ(plcTreeLimits().maxQueuedRequests.load(), 64u) << "the default stays";
  EXPECT_TRUE(traced("'plc.tree.max.queued.requests' is no positive number: '0'"));
  // Two long commands side by side; a third is refused (the tree answers it
  // with DL_TOO_MANY_OPERATIONS).
  std::atomic<bool> release{false};
  {
    // With the bound at 2, both loops hold their places until the flag is set, so the third start
    // must find the pool full.
    CommandThreads threads;
    for (int i = 0; i < 2; ++i)
      ASSERT_EQ(threads.start([&] {
        while (!release.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }),
                CommandThreads::Start::Started)
          << i;
    EXPECT_EQ(threads.start([] {}), CommandThreads::Start::Full);
    // Set before joinAll(), since the two loops end only on this flag and the join would otherwise
    // wait forever.
    release = true;
    threads.joinAll();
  }
}

}  // namespace
}  // namespace plc::cmp::datalayer::test
