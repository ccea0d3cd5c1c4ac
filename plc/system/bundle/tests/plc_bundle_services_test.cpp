// The PLC system bundle in a framework of this process with the platform,
// exception and identity-client bundles: when a required service leaves,
// the PLC stops and no component of the PLC system keeps the service.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "comm/datalayer/datalayer_system.h"
#include "common/log/journal_sink.h"
#include "common/log/testing/journal_sink_seam.h"
#include "fw/host_services.h"
#include "fw_test_support.h"
#include "platform/fw/framework.h"
#include "platform/idm/identity_manager.h"
#include "platform/idm/token_issuer.h"
#include "plc/runtime/plc_component.h"
#include "plc/runtime/plc_event.h"
#include "plc/system/sys_od_except.h"
#include "plc/system/sys_od_identity_mgr.h"
#include "plc/system/sys_oda_utilities.h"
#include "testing/build_path.h"

namespace {

namespace fs = std::filesystem;
using plc::system::SysOdaUtilities;
using plc::system::SysOdExcept;
using plc::system::SysOdIdentityMgr;

// The plcState() helper compares bundle names with this, and the tests look up the bundle's id
// under it in m_bundles.
constexpr const char* PLC_BUNDLE = "com.velorkelvane.plc.sysint";

// Each test gets its own directory, identity manager, data layer and framework. The helpers
// commonExceptionHeld, idmClientHeld and networkSharesHeld don't look into the components: they
// provoke a call and judge from its output whether a service is still held.
class PlcBundleServices : public ::testing::Test {
 protected:
  // The common exception service in this framework writes each report to
  // standard error: an exception of a thread that is no PLC task reaches it
  // only while the exception component holds the service.
  bool commonExceptionHeld() {
    const std::string path = m_dir.path() + "/stderr.txt";
    // Empties the stream buffer first, so that earlier text goes to the real standard error and
    // not into the capture file.
    fflush(stderr);
    // Descriptor 2 itself is swapped, not the stream, so output from any code in this process
    // lands in the file. The duplicate keeps the old target for the way back.
    const int saved = dup(2);
    const int file = open(path.c_str(), O_CREAT | O_TRUNC | O_WRONLY, 0600);
    dup2(file, 2);
    close(file);
    EVTPARAM_Exception record{0x4711, 0x51, 0, {1, 2, 3}};
    EventParam param{EVT_Exception, PLC_CMPID_EXCEPT, 1, 2, &record};
    SysOdExcept::handleException(&param);
    // The report must leave the stream buffer while descriptor 2 still points to the file; after
    // the dup2 below it would miss the capture.
    fflush(stderr);
    dup2(saved, 2);
    close(saved);
    std::ifstream in(path);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    fs::remove(path);
    return text.find("common exception: thread") != std::string::npos;
  }
  // A failed ASSERT here returns early and skips the test body, but TearDown still runs, which is
  // why it tests the pointers for null.
  void SetUp() override {
    ASSERT_FALSE(m_dir.path().empty());
    fs::create_directories(m_dir.path() + "/certs");
    m_idm = std::make_unique<platform::idm::IdentityManager>(m_issuer, m_dir.path() + "/certs");
    ASSERT_TRUE(m_idm->start());
    // The same text goes into plc.token below, so the token found under SNAP_DATA is the one this
    // manager was given.
    m_idm->setServiceToken("plc-service-token");
    const std::string data = m_dir.path() + "/data";
    fs::create_directories(data + "/service-token/plc");
    fw::test::writeFile(data + "/service-token/plc/plc.token", "plc-service-token");
    fs::create_directories(m_dir.path() + "/common");
    // The environment is complete before the first bundle starts, so code that reads it at its
    // start sees these values. The address can be built only now, as it takes its port from the
    // running identity manager.
    setenv("SNAP_DATA", data.c_str(), 1);
    setenv("SNAP_COMMON", (m_dir.path() + "/common").c_str(), 1);
    setenv("SNAP_NAME", "plc", 1);
    setenv("COMM_IDM_CLIENT_ADDRESS", ("https://127.0.0.1:" + std::to_string(m_idm->port())).c_str(), 1);
    setenv("COMM_IDM_CLIENT_CA_FILE", m_idm->caFile().c_str(), 1);

    comm::datalayer::DatalayerSystemOptions options;
    options.startPauseMs = 0;
    options.brokerStartDelayMs = 20;
    options.tcpPortFrontend = 0;
    options.tcpPortBackend = 0;
    m_system = std::make_unique<comm::datalayer::DatalayerSystem>(m_dir.path() + "/base", options);
    m_system->start(true);
    // The framework gets a bare pointer to the data layer system, which the fixture keeps owning;
    // TearDown therefore unregisters the service before it stops the system.
    m_framework = std::make_unique<fw::Framework>();
    m_systemService = m_framework->registerInterface<comm::datalayer::DatalayerSystem>(
        m_system.get(), fw::host::DATALAYER_SYSTEM_SERVICE, fw::host::DATALAYER_SYSTEM_VERSION);
    std::stringstream roots(testing_support::buildPathList(BUNDLE_ROOTS));
    // Splits the list at colons and starts the bundles in list order: "a:b" starts a, then b. An
    // id of 0 means the start failed, with the reason in error.
    for (std::string root; std::getline(roots, root, ':');) {
      std::string error;
      const long id = m_framework->startBundle(root, error);
      ASSERT_NE(id, 0) << root << ": " << error;
      // startBundle gives only the id, so the symbolic name is looked up here to let the tests
      // address bundles by name.
      for (const auto& bundle : m_framework->bundles())
        if (bundle.id == id) m_bundles[bundle.symbolicName] = id;
    }
    // Components change state on the framework thread; without this wait a test could see the PLC
    // before it has started.
    m_framework->waitIdle();
  }
  // Takes things down in the reverse order of SetUp: the bundles stop while the data layer and the
  // identity manager still run.
  void TearDown() override {
    if (m_framework) {
      m_framework->stopBundles();
      m_framework->unregisterService(m_systemService);
      m_framework.reset();
    }
    if (m_system) m_system->stop(false);
    if (m_idm) m_idm->stop();
    for (const char* name : {"SNAP_DATA", "SNAP_COMMON", "SNAP_NAME", "COMM_IDM_CLIENT_ADDRESS", "COMM_IDM_CLIENT_CA_FILE"})
      unsetenv(name);
  }

  // Returns declared when the bundle has no component at all, so a check for "not started" also
  // passes then.
  fw::dm::ComponentState plcState() const {
    for (const auto& component : m_framework->components())
      if (component.bundleSymbolicName == PLC_BUNDLE) return component.state;
    return fw::dm::ComponentState::declared;
  }

  // Declared first and thus destroyed last, because the members below are built with paths inside
  // it.
  fw::test::TempDir m_dir;
  platform::idm::TokenIssuer m_issuer;
  std::unique_ptr<platform::idm::IdentityManager> m_idm;
  std::unique_ptr<comm::datalayer::DatalayerSystem> m_system;
  std::unique_ptr<fw::Framework> m_framework;
  long m_systemService = 0;
  // Symbolic name to bundle id, filled in SetUp only; a bundle that a test starts again is not
  // entered anew.
  std::map<std::string, long> m_bundles;
};

TEST_F(PlcBundleServices, TheFourServicesAreOfferedByThePlcBundleAtOneZeroZeroWithTheirTwoProperties) {
  const long plc = m_bundles.at(PLC_BUNDLE);
  const std::map<std::string, fw::dm::InterfaceKind> expected = {
      {"com.velorkelvane.plc.sysint", fw::dm::InterfaceKind::interfaceClass},
      {"com.velorkelvane.plc.sysint.extpou", fw::dm::InterfaceKind::interfaceClass},
      {"com.velorkelvane.plc.sysint.c", fw::dm::InterfaceKind::cTable},
      {"com.velorkelvane.plc.sysint.extpou.c", fw::dm::InterfaceKind::cTable}};
  // Comparing the whole map with expected catches a missing service, an extra one and a wrong kind
  // alike.
  std::map<std::string, fw::dm::InterfaceKind> found;
  for (const auto& service : m_framework->services()) {
    if (service.bundleId != plc) continue;
    found[service.name] = service.kind;
    EXPECT_EQ(service.version.toString(), "1.0.0") << service.name;
    // The property maps are compared as a whole, so a third property would fail the test too.
    const fw::dm::Properties properties{{"meta.info.key.name", service.name}, {"meta.info.key.version", "1.0.0"}};
    EXPECT_EQ(service.properties, properties) << service.name;
  }
  EXPECT_EQ(found, expected);
}

// The framework offers the four services once the component's start has
// run the PLC runtime, so a bundle that loads its runtime components on
// their arrival finds the runtime's own components there; a stop for a
// leaving required service withdraws them, in the reverse order, while the
// runtime still runs.
TEST_F(PlcBundleServices, TheServicesComeOnceThePlcRunsAndGoBeforeItStops) {
  const long plc = m_bundles.at(PLC_BUNDLE);
  struct Event {
    bool registered;
    std::string name;
    bool runtimeComponentsThere;
    fw::dm::ComponentState state;
  };
  // Guards events, which the framework thread fills and the test thread reads.
  std::mutex lock;
  std::vector<Event> events;
  // Added after SetUp has brought the PLC up, so the first four registrations go unseen and the
  // record begins with the withdrawals.
  const long listener = m_framework->addServiceListener([&](bool registered, const fw::ServiceInfo& service) {
    if (service.bundleId != plc) return;
    RTS_VOID_FCTPTR function = nullptr;
    // Looks up a runtime component's function by name as the sign that the components are there.
    // The pointer starts as null, so a lookup that reports success without filling it does not
    // count.
    const bool there = CMGetAPI("SysIdmNotifyDbChanged", &function, 0) == ERR_OK && function != nullptr;
    const fw::dm::ComponentState state = plcState();  // the listener runs on the framework thread
    // Taken only for the push, after the framework and the runtime have been asked.
    std::lock_guard<std::mutex> guard(lock);
    events.push_back({registered, service.name, there, state});
  });
  ASSERT_EQ(plcState(), fw::dm::ComponentState::started);
  ASSERT_TRUE(m_framework->stopBundle(m_bundles.at("com.velorkelvane.common.exception")));
  m_framework->waitIdle();
  EXPECT_NE(plcState(), fw::dm::ComponentState::started);
  for (const auto& service : m_framework->services()) EXPECT_NE(service.bundleId, plc) << service.name;
  std::string error;
  ASSERT_NE(m_framework->startBundle(testing_support::buildPath(EXCEPTION_BUNDLE_ROOT), error), 0) << error;
  m_framework->waitIdle();
  EXPECT_EQ(plcState(), fw::dm::ComponentState::started);
  m_framework->removeServiceListener(listener);

  const std::vector<std::string> order = {"com.velorkelvane.plc.sysint", "com.velorkelvane.plc.sysint.extpou",
                                          "com.velorkelvane.plc.sysint.c", "com.velorkelvane.plc.sysint.extpou.c"};
  std::lock_guard<std::mutex> guard(lock);
  // Four withdrawals and then four registrations make 8 events.
  ASSERT_EQ(events.size(), 2 * order.size());
  for (size_t i = 0; i < events.size(); ++i) {
    const bool registered = i >= order.size();
    // The first half reads order backwards, the second half forwards: event 0 is order[3] leaving,
    // event 3 order[0] leaving, event 4 order[0] coming back and event 7 order[3].
    const std::string& name = registered ? order[i - order.size()] : order[order.size() - 1 - i];
    EXPECT_EQ(events[i].registered, registered) << i;
    EXPECT_EQ(events[i].name, name) << i;
    EXPECT_TRUE(events[i].runtimeComponentsThere) << i << " " << events[i].name;
    // After the start has returned, before the stop is called.
    EXPECT_EQ(events[i].state, fw::dm::ComponentState::started) << i << " " << events[i].name;
  }
}

// Collects the texts of the trace records while it lives.
class TraceTexts : public common::log::IJournalSink {
 public:
  // Installs itself as the journal sink and keeps the one it replaces, which the destructor puts
  // back. Two of these must therefore end in the reverse order of their creation.
  TraceTexts() : m_previous(common::log::setJournalSink(this)) {}
  ~TraceTexts() override { common::log::setJournalSink(m_previous); }
  // Records can arrive from a worker thread while contains() searches, hence the lock. They are
  // not passed on to the previous sink.
  int send(const common::log::JournalRecord& record) override {
    const auto fields = common::log::formatJournalFields(record);
    std::lock_guard<std::mutex> lock(m_mutex);
    m_texts += fields[0] + "\n";
    return 0;
  }
  bool contains(const std::string& text) {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_texts.find(text) != std::string::npos;
  }

 private:
  std::mutex m_mutex;
  std::string m_texts;
  // Declared last, because its initializer installs the sink: the mutex and the text must exist
  // before the first record can arrive.
  common::log::IJournalSink* m_previous;
};

// A database update traces "IdmClient not available" only without the
// identity-manager component's client member.
bool idmClientHeld() {
  TraceTexts traces;
  SysOdIdentityMgr::getInstance()->updateIdmDataBase();
  return !traces.contains("IdmClient not available");
}

// A mount request's worker traces "IdmClient not available" only without
// the network-share service member.
bool networkSharesHeld() {
  // Must outlive the wait below, since the worker writes its trace some time after the request has
  // returned.
  TraceTexts traces;
  SysOdaUtilities* utilities = SysOdaUtilities::getInstance();
  utilities->requestMountNfs("nobody", "x", "127.0.0.1", "/none", 2049, false);
  // A response of 1 is taken as still running. The wait ends after at most 1000 rounds of 10 ms,
  // about 10 seconds.
  for (int i = 0; i < 1000 && utilities->responseMountNfs() == 1; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  // Without this check a worker that never finished would leave no trace and look like a held
  // service.
  EXPECT_NE(utilities->responseMountNfs(), 1);
  return !traces.contains("IdmClient not available");
}

TEST_F(PlcBundleServices, ARequiredServiceLeavingStopsThePlcAndNoComponentKeepsIt) {
  ASSERT_EQ(plcState(), fw::dm::ComponentState::started);
  // These three checks show that the helpers report true while the services are there, which gives
  // the later false results their meaning.
  EXPECT_TRUE(commonExceptionHeld());
  EXPECT_TRUE(idmClientHeld());
  EXPECT_TRUE(networkSharesHeld());

  // Checked first because operator[] would insert an unknown name with id 0.
  ASSERT_EQ(m_bundles.count("com.velorkelvane.common.exception"), 1u);
  ASSERT_TRUE(m_framework->stopBundle(m_bundles["com.velorkelvane.common.exception"]));
  m_framework->waitIdle();
  EXPECT_NE(plcState(), fw::dm::ComponentState::started);
  EXPECT_FALSE(commonExceptionHeld());

  // The identity-client bundle offers both the client and the network shares.
  ASSERT_EQ(m_bundles.count("comm.idm.client"), 1u);
  // The PLC is already down at this point, so this covers services that leave while its component
  // is not started.
  ASSERT_TRUE(m_framework->stopBundle(m_bundles["comm.idm.client"]));
  m_framework->waitIdle();
  EXPECT_FALSE(idmClientHeld());
  EXPECT_FALSE(networkSharesHeld());

  // Back again: the PLC starts once every required service is present.
  std::string error;
  ASSERT_NE(m_framework->startBundle(testing_support::buildPath(EXCEPTION_BUNDLE_ROOT), error), 0) << error;
  ASSERT_NE(m_framework->startBundle(testing_support::buildPath(IDCLIENT_BUNDLE_ROOT), error), 0) << error;
  m_framework->waitIdle();
  EXPECT_EQ(plcState(), fw::dm::ComponentState::started);
  EXPECT_TRUE(commonExceptionHeld());
  EXPECT_TRUE(idmClientHeld());
}

}  // namespace
