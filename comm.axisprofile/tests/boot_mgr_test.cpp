// The boot manager with a small component of the test's own: the initial
// booting, a full normal run to "Running", failed and aborted runs, and the
// component states reported on the way.

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

#include "comm/axisprofile/axisprofile_manager.h"
#include "comm/axisprofile/boot_mgr.h"
#include "comm/axisprofile/state_machine.h"
#include "common/scheduler/i_callable_factory.h"
#include "common/systemhandler/i_system_state2.h"
#include "fake_master.h"
#include "trace_capture.h"

using namespace comm::axisprofile;

namespace {

struct FakeBackup : IBackupRestoreManager {
  std::atomic<AxisProfileResult> answer{APR_OK};
  std::atomic<int> loads{0};
  AxisProfileResult loadSystemCfg(const std::string&) override {
    ++loads;
    return answer.load();
  }
};

struct FakeCallableFactory : common::scheduler::ICallableFactory2, ICallableStateSource {
  std::atomic<uint32_t> state{4};
  std::shared_ptr<common::scheduler::ICallable> createCallable(const comm::datalayer::Variant&) override {
    return nullptr;
  }
  common::scheduler::SchedStatus destroyCallable(const std::shared_ptr<common::scheduler::ICallable>&) override {
    return {};
  }
  common::scheduler::SchedStatus getCallableArguments(std::vector<std::string>&) override { return {}; }
  void getFactoryDescription(std::vector<std::string>&) const override {}
  void getCallableConfigurations(comm::datalayer::Variant&) const override {}
  uint32_t getCallableState(uint32_t which) override { return which == 1 ? state.load() : 0; }
};

struct FakeSystemComponent : common::systemhandler::IComponent {
  mutable std::mutex mutex;
  std::vector<uint32_t> states;
  std::string getName() const override { return "axis.profile"; }
  int32_t setState(const common::systemhandler::ComponentState& s) override {
    std::lock_guard<std::mutex> lock(mutex);
    states.push_back(s.getState());
    return 0;
  }
  common::systemhandler::ComponentState getState() const override { return {}; }
  int32_t unregister() override { return 0; }
  std::vector<uint32_t> seen() const {
    std::lock_guard<std::mutex> lock(mutex);
    return states;
  }
};

class FakeComponent : public IAxisProfileComponent {
 public:
  explicit FakeComponent(comm::datalayer::IDataLayerFactory* factory) : m_factory(factory) {
    manager.setDataLayer(factory, nullptr);
  }
  AxisProfileResult createAxisProfile(AxisProfileType t, const std::string& n) override {
    return manager.createAxisProfile(t, n);
  }
  AxisProfileResult deleteAxisProfile(const std::string& n) override { return manager.deleteAxisProfile(n); }
  AxisProfileResult connectAxisProfile(const std::string& n, std::shared_ptr<const IAxisProfileC>& o) override {
    return manager.connectAxisProfile(n, o);
  }
  bool profileExists(const std::string& n) override { return manager.profileExists(n); }
  uint32_t getConfiguredProfileNumber() override { return manager.getConfiguredProfileNumber(); }
  IAxisProfileManagerInternal* getAxisProfileManager() override { return &manager; }
  IStateMachine* getStateMachine() override { return &stateMachine; }
  IBackupRestoreManager* getBackupRestoreManager() override { return &backup; }
  IBootManager* getBootManager() override { return nullptr; }
  comm::datalayer::IDataLayerFactory* getDataLayer() override { return m_factory; }
  PersistenceHelperItf const* getPersistenceHelper() override { return nullptr; }
  common::scheduler::IScheduler2* getScheduler() override { return nullptr; }
  int init() override { return 0; }
  int start() override { return 0; }
  int stop() override { return 0; }
  int deinit() override { return 0; }
  void setBundlePath(const std::string&) override {}
  void clrBundlePath() override {}
  std::string getBundlePath() override { return {}; }
  void setBundleName(const std::string&) override {}
  void clrBundleName() override {}
  std::string getBundleName() override { return {}; }
  std::shared_ptr<common::scheduler::ICallableFactory2> getCallableFactory() override { return callables; }
  std::shared_ptr<common::systemhandler::IComponent> getSystemStateComponent() override { return system; }
  void setCycleTime(double) override {}
  double getCycleTime() override { return 0.002; }
  AxisProfileResult wakeupBkThread() override { return APR_OK; }
  AxisProfileResult setBkThreadCycleTime(double) override { return APR_OK; }
  double getMaxBootingTimeout() override { return 0.0; }

  StateMachine stateMachine;
  AxisProfileManager manager;
  FakeBackup backup;
  std::shared_ptr<FakeCallableFactory> callables = std::make_shared<FakeCallableFactory>();
  std::shared_ptr<FakeSystemComponent> system = std::make_shared<FakeSystemComponent>();

 private:
  comm::datalayer::IDataLayerFactory* m_factory;
};

std::string bootText(const BootMgr& boot, unsigned* current = nullptr) {
  unsigned c = 0, total = 0;
  std::string text;
  boot.getBootingState(c, total, text);
  EXPECT_EQ(total, 11u);
  if (current != nullptr) *current = c;
  return text;
}

class BootMgrTest : public ::testing::Test {
 protected:
  axprof_test::DiagnosisScope diag;
  axprof_test::DatalayerEnv env;
  FakeComponent component{env.factory()};
  BootMgr boot;

  void SetUp() override {
    boot.setPollWaitMs(0);
    boot.setPassWaitMs(1);
    ASSERT_EQ(boot.init(&component), APR_OK);
  }
  bool inState(StateIDType id) {
    return axprof_test::eventually([&] { return component.stateMachine.getState() == id; });
  }
};

TEST_F(BootMgrTest, BeforeAnyRunTheFirstStepIsShownAndTimeoutGrowsWithProfiles) {
  unsigned current = 99;
  EXPECT_EQ(bootText(boot, &current), "Loading system configuration");
  EXPECT_EQ(current, 0u);
  EXPECT_DOUBLE_EQ(boot.getMaxBootingTimeout(), 223.0);
  for (int i = 0; i < 5; ++i) ASSERT_GE(component.manager.createAxisProfile(APR_TYPE_COE, "p" + std::to_string(i)), 0);
  EXPECT_DOUBLE_EQ(boot.getMaxBootingTimeout(), 227.0);
  EXPECT_TRUE(boot.isInitBooting());
}

TEST_F(BootMgrTest, InitialBootingEndsInConfigurationAbortedOrFailed) {
  struct Case {
    AxisProfileResult load;
    const char* text;
  };
  // The state machine starts in "Booting"; only the first run is initial.
  ASSERT_EQ(boot.bootSystem(), APR_OK);
  ASSERT_TRUE(inState(STATE_CONFIGURATION));
  ASSERT_TRUE(axprof_test::eventually([&] { return bootText(boot) == "Booting aborted"; }));
  EXPECT_EQ(component.backup.loads.load(), 1);
  EXPECT_FALSE(boot.isInitBooting());
  EXPECT_EQ(component.system->seen(), std::vector<uint32_t>{2});
}

TEST(BootMgrInitial, NoConfigurationFileIsAFailedInitialRun) {
  axprof_test::DiagnosisScope diag;
  axprof_test::DatalayerEnv env;
  FakeComponent component{env.factory()};
  component.backup.answer.store(2);
  BootMgr boot;
  ASSERT_EQ(boot.init(&component), APR_OK);
  ASSERT_EQ(boot.bootSystem(), APR_OK);
  ASSERT_TRUE(axprof_test::eventually([&] { return bootText(boot) == "Booting failed"; }));
  ASSERT_TRUE(axprof_test::eventually([&] { return component.stateMachine.getState() == STATE_CONFIGURATION; }));
}

TEST_F(BootMgrTest, NormalRunWithoutProfilesReachesRunningAndReportsStates) {
  ASSERT_EQ(boot.bootSystem(), APR_OK);
  ASSERT_TRUE(inState(STATE_CONFIGURATION));
  ASSERT_EQ(component.stateMachine.requestSwitchToState(STATE_BOOTING), APR_OK);
  ASSERT_TRUE(inState(STATE_RUNNING));
  unsigned current = 0;
  EXPECT_EQ(bootText(boot, &current), "Booting finished");
  EXPECT_EQ(current, 11u);
  EXPECT_EQ(component.backup.loads.load(), 1);  // a normal run loads nothing
  EXPECT_EQ(component.system->seen(), (std::vector<uint32_t>{2, 3}));
}

TEST_F(BootMgrTest, AdaptionCallableNotOperatingFailsTheRun) {
  component.callables->state.store(2);
  ASSERT_EQ(boot.bootSystem(), APR_OK);
  ASSERT_TRUE(inState(STATE_CONFIGURATION));
  ASSERT_EQ(component.stateMachine.requestSwitchToState(STATE_BOOTING), APR_OK);
  ASSERT_TRUE(axprof_test::eventually([&] { return bootText(boot) == "Booting failed"; }));
  ASSERT_TRUE(inState(STATE_CONFIGURATION));
  EXPECT_EQ(diag.log->count(0x0C580506), 1u);
}

TEST_F(BootMgrTest, ProfileWithoutMasterInstanceFailsTheRun) {
  ASSERT_EQ(boot.bootSystem(), APR_OK);
  ASSERT_TRUE(inState(STATE_CONFIGURATION));
  ASSERT_GE(component.manager.createAxisProfile(APR_TYPE_COE, "a"), 0);
  ASSERT_EQ(component.manager.setProfileOutputBuffer("a", "fieldbuses/ethercat/master/instances/x/out"), APR_OK);
  ASSERT_EQ(component.stateMachine.requestSwitchToState(STATE_BOOTING), APR_OK);
  ASSERT_TRUE(axprof_test::eventually([&] { return bootText(boot) == "Booting failed"; }));
  ASSERT_TRUE(inState(STATE_CONFIGURATION));
}

TEST_F(BootMgrTest, LeavingBootingIsRefusedToOthers) {
  // Still in the first "Booting": nobody but the boot thread may leave it.
  EXPECT_NE(component.stateMachine.requestSwitchToState(STATE_CONFIGURATION), APR_OK);
  EXPECT_EQ(component.stateMachine.getState(), STATE_BOOTING);
}

}  // namespace
