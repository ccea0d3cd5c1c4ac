// The bundle in the component framework: services from the host, the
// lifecycle it forwards, rebuilds when a required service returns.
#include <gtest/gtest.h>
#include <dlfcn.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "cem_test_support.h"
#include "common/scheduler/i_scheduler.h"
#include "common/systemhandler/i_system_state2.h"
#include "comm/datalayer/flatbufferjson.h"
#include "platform/fw/framework.h"
#include "platform/logsvc/log_services.h"
#include "testing/build_path.h"

namespace cem_test {
namespace {

class SchedulerStub : public common::scheduler::IScheduler3 {
 public:
  common::scheduler::SchedStatus registerCallableFactory(const std::shared_ptr<common::scheduler::ICallableFactory>&,
                                                         const std::string&) override {
    return common::scheduler::SchedStatus{};
  }
  common::scheduler::SchedStatus unregisterCallableFactory(const std::shared_ptr<common::scheduler::ICallableFactory>&,
                                                           bool) override {
    return common::scheduler::SchedStatus{};
  }
};

class SystemStateStub : public common::systemhandler::ISystemState2 {
 public:
  std::shared_ptr<common::systemhandler::IComponent> registerComponent(const comm::datalayer::Variant&) override {
    return nullptr;
  }
};

bool eventually(const std::function<bool()>& condition, int ms = 5000) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (std::chrono::steady_clock::now() < end) {
    if (condition()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return condition();
}

class CemBundle : public MasterFixture {
 protected:
  void SetUp() override {
    MasterFixture::SetUp();
    attachSegment(ecat_segment::SegmentDescription{});
    m_trace = std::make_unique<platform::logsvc::TraceService>(m_record);
    m_realDiagnosis = std::make_unique<platform::logsvc::DiagnosisService>(m_record, m_converter);
    m_framework = std::make_unique<fw::Framework>();
  }
  void TearDown() override {
    m_framework->stopBundles();
    m_framework.reset();
    m_realDiagnosis.reset();
    m_trace.reset();
    MasterFixture::TearDown();
  }
  long registerFactory() {
    return m_framework->registerInterface<comm::datalayer::IDataLayerFactory2>(
        m_system->factory(), "com.velorkelvane.comm.datalayer.factory", "2.0.0");
  }
  void registerServices() {
    m_factoryId = registerFactory();
    m_framework->registerTable<PersistenceHelperItf>(m_persistence->table(),
                                                     "com.velorkelvane.comm.datalayer.persistence", "2.0.0");
    m_framework->registerInterface<common::log::diagnosis::IRegistration4>(
        m_realDiagnosis.get(), "com.velorkelvane.common.log.diagnosis4", "1.0.0");
    m_framework->registerInterface<common::log::trace::IRegistrationRealTime3>(
        m_trace.get(), "com.velorkelvane.common.log.trace.realtime3", "1.0.0");
    m_framework->registerInterface<common::scheduler::IScheduler3>(&m_scheduler, "", "1.1.0");
    m_systemStateId = m_framework->registerInterface<common::systemhandler::ISystemState2>(&m_systemState, "", "3.0.0");
  }
  long startBundle() {
    std::string error;
    const long id = m_framework->startBundle(testing_support::buildPath(CEM_BUNDLE_ROOT), error);
    EXPECT_NE(id, 0) << error;
    m_framework->waitIdle();
    return id;
  }
  fw::ComponentInfo component() {
    for (const auto& c : m_framework->components())
      if (c.name == "comm.ethercat.master") return c;
    return {};
  }
  static bool masterExists(uint32_t number) {
    eECM_State state;
    return u32ECM_GetMasterState(number, &state) != ECM_E_NO_MASTER;
  }

  platform::logsvc::Record m_record;
  std::unique_ptr<platform::logsvc::TraceService> m_trace;
  // The real service reads the bundle's diagnostics file as the host does.
  comm::datalayer::FlatbufferJson m_converter;
  std::unique_ptr<platform::logsvc::DiagnosisService> m_realDiagnosis;
  SchedulerStub m_scheduler;
  SystemStateStub m_systemState;
  std::unique_ptr<fw::Framework> m_framework;
  long m_factoryId = 0;
  long m_systemStateId = 0;
};

// The services arrive before the manager exists and wait in the bundle's
// record; init creates the manager, start registers the diagnosis texts and
// the root provider, builds the node tree and starts the stored instances.
TEST_F(CemBundle, ServicesWaitForTheManagerAndStartBuildsTheTree) {
  const std::string list =
      "[EtherCAT.Master]\nInstances=m1\n[EtherCAT.Master.Instances.m1]\nFolderName=m1\nPort=lo\n";
  writeInstancesIni(list);
#if defined(__SANITIZE_ADDRESS__)
  // The address sanitizer's dlopen wrapper is the caller the dynamic linker
  // sees, so the bundle's run path is not searched for a bare name. The
  // layer is opened here from the bundle's lib folder with local symbols;
  // the master's open by name finds it loaded and must still make its
  // symbols global.
  const std::string layerFile = std::string(testing_support::buildPath(CEM_BUNDLE_ROOT)) + "/lib/liblink_socketapi.so";
  void* preloaded = dlopen(layerFile.c_str(), RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(preloaded, nullptr) << dlerror();
  ASSERT_EQ(dlsym(RTLD_DEFAULT, "emllRegisterSocketApi"), nullptr);
#endif
  startBundle();
  EXPECT_EQ(component().state, fw::dm::ComponentState::waitingForRequired);
  bool provided = false;
  for (const auto& s : m_framework->services())
    if (s.name == "com.velorkelvane.comm.ethercat.master") {
      provided = true;
      EXPECT_EQ(s.version.toString(), "2.0.1");
      EXPECT_EQ(s.properties.at("git.version"), "1.7.2");
      EXPECT_EQ(s.properties.at("git.branch"), "release/1.7");
      EXPECT_EQ(s.properties.at("git.commit").size(), 40u);
    }
  EXPECT_FALSE(provided);  // provided once the component runs
  registerServices();
  m_framework->waitIdle();
  ASSERT_TRUE(eventually([&] { return component().state == fw::dm::ComponentState::started; }))
      << component().failedStep << " " << component().failureCode;
  EXPECT_TRUE(masterExists(0));
  EXPECT_EQ(readText(bundleConfig() / "instances.ini"), list);
  // The bundle's trace unit went to the trace service.
  bool registered = false;
  for (const auto& u : m_trace->units()) registered |= u == "comm.ethercat.master";
  EXPECT_TRUE(registered);
  // The link layers in the bundle's lib folder were found by their file
  // names through its run path and loaded with global symbols, so the stack
  // finds their registration functions.
  void* socketLayer = dlopen("liblink_socketapi.so", RTLD_NOW | RTLD_NOLOAD);
  EXPECT_NE(socketLayer, nullptr);
  if (socketLayer != nullptr) dlclose(socketLayer);
  EXPECT_NE(dlsym(RTLD_DEFAULT, "emllRegisterSocketApi"), nullptr);
#if defined(__SANITIZE_ADDRESS__)
  dlclose(preloaded);
#endif
  // The texts of the bundle's diagnostics file were taken.
  std::string text;
  EXPECT_EQ(m_realDiagnosis->getDetailedDiagnosisText(0x0C0F0000u, 0x0C884085u, text), 0);
  EXPECT_FALSE(text.empty());
}

// The provided table carries its version and properties once the component
// runs; a required service that leaves stops the component, and its return
// rebuilds the instances from the instance list file.
TEST_F(CemBundle, ProvidedServiceAndRequiredServiceLeavingAndReturning) {
  writeInstancesIni("[EtherCAT.Master]\nInstances=m1\n[EtherCAT.Master.Instances.m1]\nFolderName=m1\nPort=lo\n");
  startBundle();
  std::vector<std::string> missing = component().missing;
  std::sort(missing.begin(), missing.end());
  EXPECT_EQ(missing, (std::vector<std::string>{"com.velorkelvane.comm.datalayer.factory",
                                               "com.velorkelvane.comm.datalayer.persistence",
                                               "common::scheduler::IScheduler3",
                                               "common::systemhandler::ISystemState2"}));
  // A factory outside the range [2.0.0,3.0.0) does not count.
  const long tooNew = m_framework->registerInterface<comm::datalayer::IDataLayerFactory2>(
      m_system->factory(), "com.velorkelvane.comm.datalayer.factory", "3.0.0");
  registerServices();
  ASSERT_TRUE(eventually([&] { return component().state == fw::dm::ComponentState::started; }))
      << component().failedStep << " " << component().failureCode;
  int provided = 0;
  for (const auto& s : m_framework->services())
    if (s.name == "com.velorkelvane.comm.ethercat.master") {
      ++provided;
      EXPECT_EQ(s.version.toString(), "2.0.1");
      EXPECT_EQ(s.properties.at("meta.info.key.name"), "com.velorkelvane.comm.ethercat.master");
      EXPECT_EQ(s.properties.at("meta.info.key.version"), "2.0.1");
      EXPECT_EQ(s.properties.at("git.version"), "1.7.2");
      EXPECT_EQ(s.properties.at("git.branch"), "release/1.7");
      const std::string commit = s.properties.at("git.commit");
      EXPECT_EQ(commit.size(), 40u);
      EXPECT_EQ(commit.find_first_not_of("0123456789abcdef"), std::string::npos) << commit;
    }
  EXPECT_EQ(provided, 1);
  EXPECT_TRUE(masterExists(0));

  ASSERT_TRUE(m_framework->unregisterService(m_factoryId));
  m_framework->waitIdle();
  ASSERT_TRUE(eventually([&] { return component().state != fw::dm::ComponentState::started; }));
  EXPECT_FALSE(masterExists(0));
  m_factoryId = registerFactory();
  m_framework->waitIdle();
  ASSERT_TRUE(eventually([&] { return component().state == fw::dm::ComponentState::started; }))
      << component().failedStep << " " << component().failureCode;
  EXPECT_TRUE(masterExists(0));
  m_framework->unregisterService(tooNew);
}

// The persistence callbacks write their own texts; the other callbacks the
// call form with their names.
TEST_F(CemBundle, PersistenceCallbacksTraceTheirOwnTexts) {
  startBundle();
  ::testing::internal::CaptureStderr();
  const long id = m_framework->registerTable<PersistenceHelperItf>(m_persistence->table(),
                                                                   "com.velorkelvane.comm.datalayer.persistence", "2.0.0");
  m_framework->waitIdle();
  m_factoryId = registerFactory();
  m_framework->waitIdle();
  ASSERT_TRUE(m_framework->unregisterService(id));
  m_framework->waitIdle();
  const std::string out = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(out.find("comm.ethercat.master: Add PersistenceHlpService "), std::string::npos) << out;
  EXPECT_NE(out.find("comm.ethercat.master: Remove PersistenceHlpService "), std::string::npos) << out;
  EXPECT_EQ(out.find("CmpEthercatMaster::Add PersistenceHlpService"), std::string::npos) << out;
  EXPECT_NE(out.find("call of 'comm.ethercat.master: comm::ethercat::master::CmpEthercatMaster::cppDlServiceAdded'..."),
            std::string::npos)
      << out;
}

TEST_F(CemBundle, FailingInitAnswers71000) {
  unsetenv("SNAP_DATA");
  registerServices();
  startBundle();
  ASSERT_TRUE(eventually([&] { return component().state == fw::dm::ComponentState::failed; }));
  EXPECT_EQ(component().failedStep, "init");
  EXPECT_EQ(component().failureCode, 71000);
}

}  // namespace
}  // namespace cem_test
