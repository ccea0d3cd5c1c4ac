// The boot manager with a small component of the test's own: the initial
// booting, a full normal run to "Running", failed and aborted runs, and the
// component states reported on the way.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "comm/axisprofile/axisprofile_callables.h"
#include "comm/axisprofile/axisprofile_constants.h"
#include "comm/axisprofile/axisprofile_manager.h"
#include "comm/axisprofile/boot_mgr.h"
#include "comm/axisprofile/provider_mgr.h"
#include "provider_mgr_test_access.h"
#include "comm/axisprofile/state_machine.h"
#include "diagnosis_generated.h"
#include "common/scheduler/i_callable_factory.h"
#include "common/systemhandler/i_system_state2.h"
#include "fake_master.h"
#include "sched_tables_generated.h"
#include "trace_capture.h"
#include "axisprofile_manager_test_access.h"
#include "boot_mgr_test_access.h"

using namespace comm::axisprofile;

namespace {

// Stands in for the backup manager. Loading by name is the one operation that counts its calls and
// gives a settable answer; the others refuse. Both members are atomic because the boot thread
// loads while the test reads or sets them.
struct FakeBackup : IBackupRestoreMgr {
  std::atomic<AxisProfileResult> answer{APR_OK};
  std::atomic<int> loads{0};
  AxisProfileResult loadSystemCfg(const std::string&) override {
    ++loads;
    return answer.load();
  }
  AxisProfileResult load(const std::string&, const std::string&, const std::string&) override {
    return APR_NOT_SUPPORTED;
  }
  AxisProfileResult save(const std::string&, const std::string&, const std::string&) override {
    return APR_NOT_SUPPORTED;
  }
  AxisProfileResult saveSystemCfg(const std::string&) override { return APR_NOT_SUPPORTED; }
  AxisProfileResult loadSystemCfg(const comm::datalayer::Variant&) override { return APR_NOT_SUPPORTED; }
  AxisProfileResult saveSystemCfg(const comm::datalayer::Variant&) override { return APR_NOT_SUPPORTED; }
  AxisProfileResult makePersistent(const comm::datalayer::Variant&, const std::string&) override {
    return APR_NOT_SUPPORTED;
  }
};

// Records the states reported to the system handler in the order they arrive. Reports come from
// the boot run while the test reads, so both sides take the mutex, and seen() hands out a copy
// that stays valid after the lock is released.
struct FakeSystemComponent : common::systemhandler::IComponent {
  // Mutable so that the const seen() can lock it.
  mutable std::mutex mutex;
  std::vector<uint32_t> states;
  std::string getName() const override { return "axis.profile"; }
  int32_t setState(const common::systemhandler::ComponentState& s) override {
    std::lock_guard<std::mutex> lock(mutex);
    states.push_back(s.getState());
    return 0;
  }
  common::systemhandler::ComponentState getState() override { return {}; }
  int32_t unregister() override { return 0; }
  std::vector<uint32_t> seen() const {
    std::lock_guard<std::mutex> lock(mutex);
    return states;
  }
};

// Joins a real state machine and a real profile manager with fakes for backup and system state, so
// a boot run works on actual transitions and profiles. After construction the adaption callable
// already counts as operating, because a normal run fails without it. Tests change single parts
// through the public members.
class FakeComponent : public IAxisProfileComponent, public IAxisProfileSystem {
 public:
  explicit FakeComponent(comm::datalayer::IDataLayerFactory* factory) : m_factory(factory) {
    // The manager gets its data layer before a boot run can ask it for profiles.
    manager.setDataLayer(factory, nullptr);
    adaptionOperating();
  }
  // The factory's adaption callable through an EXECUTE of the switch to
  // OPERATING: its state is 4 whatever the phase answers.
  void adaptionOperating() {
    auto factory = std::make_shared<AxisprofileCallableFactory>(this);
    comm::datalayer::Variant names;
    names.setValue(std::vector<std::string>{"adaption"});
    // Kept in a member, so the callable lives as long as the component and not just until this
    // function returns.
    adaption = factory->createCallable(names);
    comm::datalayer::Variant data;
    adaption->execute(common::scheduler::SCHED_EVENT_SWITCH_TO_OPERATING, common::scheduler::SCHED_EVENT_PHASE_EXECUTE,
                      data);
    callables = factory;
  }
  // A factory whose adaption callable was never made: state 6.
  void adaptionAbsent() { callables = std::make_shared<AxisprofileCallableFactory>(this); }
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
  // The same state machine serves the boot manager and the test, which is why a test can start a
  // run by requesting Booting on it.
  IStateMachine* getStateMachine() override { return &stateMachine; }
  IBackupRestoreMgr* getBackupRestoreManager() override { return &backup; }
  IBootMgr* getBootManager() override { return boot; }
  comm::datalayer::IDataLayerFactory* getDataLayer() override { return m_factory; }
  PersistenceHelperItf const* getPersistenceHelper() override { return nullptr; }
  common::scheduler::IScheduler2* getScheduler() override { return nullptr; }
  int init() override { return 0; }
  int start() override { return 0; }
  int stop() override { return 0; }
  int deinit() override { return 0; }
  void setBundlePath(const std::string&) override {}
  void clrBundlePath() override {}
  std::string getBundlePath() override { return noText; }
  void setBundleName(const std::string&) override {}
  void clrBundleName() override {}
  std::string getBundleName() override { return noText; }
  const std::string noText;
  std::shared_ptr<AxisprofileCallableFactory> getCallableFactory() override { return callables; }
  std::shared_ptr<common::systemhandler::IComponent> getSystemStateComponent() override { return system; }
  double getCycleTime() override { return 0.002; }
  AxisProfileResult wakeupBkThread() override { return APR_OK; }
  AxisProfileResult setBkThreadCycleTime(double) override { return APR_OK; }
  double getMaxBootingTimeout() override { return 0.0; }
  const char* getAxisProfileState() override { return stateMachine.getStateName(stateMachine.getState()); }
  // Turns a state name into a request. An unknown name is refused before anything changes, and
  // other requests go straight to the state machine except for the one case below.
  AxisProfileResult requestAxisProfileState(const char* name) override {
    StateIDType id;
    if (!stateMachine.getStateID(name, id)) return APR_INVALID_ARGUMENT;
    // The state machine refuses to leave Booting for anyone but the boot thread, so a wish for
    // Configuration becomes an abort. It answers APR_OK at once, and the state follows when the
    // run has ended, so the caller has to poll for it.
    if (std::string(name) == "Configuration" && stateMachine.getState() == STATE_BOOTING && boot != nullptr) {
      boot->abortBooting();
      return APR_OK;
    }
    return stateMachine.requestSwitchToState(id);
  }
  AxisProfileResult getAxisProfileStateNames(std::vector<std::string>& names) override {
    names = stateMachine.getStateNames();
    return APR_OK;
  }
  void setCycleTime(double s) override { cycle.store(s); }
  // Holds the last cycle time in seconds, for checking what the task properties lead to.
  std::atomic<double> cycle{0.0};
  // Null unless a test sets it; a Configuration request made in Booting then goes to the state
  // machine and gets its refusal.
  IBootMgr* boot = nullptr;

  StateMachine stateMachine;
  AxisProfileManager manager;
  FakeBackup backup;
  std::shared_ptr<common::scheduler::ICallable> adaption;
  std::shared_ptr<AxisprofileCallableFactory> callables;
  std::shared_ptr<FakeSystemComponent> system = std::make_shared<FakeSystemComponent>();

 private:
  comm::datalayer::IDataLayerFactory* m_factory;
};

// Returns the text of the current boot step and, if asked, its number. Each call also checks that
// the total stays at 11, whatever state the run is in.
std::string bootText(const BootMgr& boot, unsigned* current = nullptr) {
  unsigned c = 0, total = 0;
  std::string text;
  boot.getBootingState(c, total, text);
  EXPECT_EQ(total, 11u);
  if (current != nullptr) *current = c;
  return text;
}

// Gives each test a fresh component and a boot manager that is initialised but has not been asked
// to boot, so the state machine is still in its first Booting.
class BootMgrTest : public ::testing::Test {
 protected:
  axprof_test::DiagnosisScope diag;
  axprof_test::DatalayerEnv env;
  // Needs the factory of env, so it must stay declared below env.
  FakeComponent component{env.factory()};
  // Declared last and therefore destroyed first, while the component it was given in init() still
  // exists.
  BootMgr boot;

  void SetUp() override {
    // The waits are shortened before init(), which starts the boot thread, so the thread does not
    // begin with the long ones and no write races with it.
    BootMgrTestAccess::setPollWaitMs(boot, 0);
    BootMgrTestAccess::setPassWaitMs(boot, 1);
    ASSERT_EQ(boot.init(&component), APR_OK);
  }
  // The switch is made on the boot thread, so the state is polled and not read once.
  bool inState(StateIDType id) {
    return axprof_test::eventually([&] { return component.stateMachine.getState() == id; });
  }
};

TEST_F(BootMgrTest, BeforeAnyRunTheFirstStepIsShownAndTimeoutGrowsWithProfiles) {
  // Starts at a value that is no step number, so the 0 checked below must have been stored by the
  // call.
  unsigned current = 99;
  EXPECT_EQ(bootText(boot, &current), "Loading system configuration");
  EXPECT_EQ(current, 0u);
  EXPECT_DOUBLE_EQ(boot.getMaxBootingTimeout(), 223.0);
  for (int i = 0; i < 5; ++i) ASSERT_GE(component.manager.createAxisProfile(APR_TYPE_COE, "p" + std::to_string(i)), 0);
  // Five profiles raise the limit from 223 to 227 seconds, so the value has to be asked for again
  // after profiles were added.
  EXPECT_DOUBLE_EQ(boot.getMaxBootingTimeout(), 227.0);
  // Asking for the state or the time-out does not use up the initial run; bootSystem() does.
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
  // Waited for separately, because the state and the text need not change at the same moment. For
  // the initial run, ending as aborted is the normal outcome: it loads the configuration and stops
  // in Configuration.
  ASSERT_TRUE(axprof_test::eventually([&] { return bootText(boot) == "Booting aborted"; }));
  EXPECT_EQ(component.backup.loads.load(), 1);
  EXPECT_FALSE(boot.isInitBooting());
  // One report in total, with the value 2 for Configuration; the start in Booting is not reported.
  EXPECT_EQ(component.system->seen(), std::vector<uint32_t>{2});
}

TEST(BootMgrInitial, NoConfigurationFileIsAFailedInitialRun) {
  axprof_test::DiagnosisScope diag;
  axprof_test::DatalayerEnv env;
  FakeComponent component{env.factory()};
  // Any answer other than APR_OK would not do here: 2 is the one that must show up as a failed run
  // and not as the usual aborted one.
  component.backup.answer.store(2);
  BootMgr boot;
  ASSERT_EQ(boot.init(&component), APR_OK);
  ASSERT_EQ(boot.bootSystem(), APR_OK);
  ASSERT_TRUE(axprof_test::eventually([&] { return bootText(boot) == "Booting failed"; }));
  // The failed load does not leave the component stuck in Booting; it reaches Configuration like a
  // good initial run.
  ASSERT_TRUE(axprof_test::eventually([&] { return component.stateMachine.getState() == STATE_CONFIGURATION; }));
}

TEST_F(BootMgrTest, NormalRunWithoutProfilesReachesRunningAndReportsStates) {
  axprof_test::TraceCapture capture;
  ASSERT_EQ(boot.bootSystem(), APR_OK);
  ASSERT_TRUE(inState(STATE_CONFIGURATION));
  // The request alone starts the normal run. bootSystem() was needed just for the initial one, and
  // the boot thread picks up later switches to Booting by itself.
  ASSERT_EQ(component.stateMachine.requestSwitchToState(STATE_BOOTING), APR_OK);
  ASSERT_TRUE(inState(STATE_RUNNING));
  // The messages can be written after the state has already changed, so they are waited for too.
  EXPECT_TRUE(axprof_test::eventually([&] {
    return capture.contains("BootMgr::internalBootup() --> switched to state CONFIG successful") &&
           capture.contains("BootMgr::internalBootup() --> switched to state RUNNING successful");
  }));
  unsigned current = 0;
  EXPECT_EQ(bootText(boot, &current), "Booting finished");
  // Step number and total are both 11 at the end, so a progress display reaches its full count.
  EXPECT_EQ(current, 11u);
  EXPECT_EQ(component.backup.loads.load(), 1);  // a normal run loads nothing
  // Configuration is reported as 2 and Running as 3, in this order and without repeats.
  EXPECT_EQ(component.system->seen(), (std::vector<uint32_t>{2, 3}));
}

TEST_F(BootMgrTest, AdaptionCallableNotOperatingFailsTheRun) {
  // The state of a callable that does not exist reads as 6, while the boot run needs the 4 of an
  // operating one.
  component.adaptionAbsent();
  ASSERT_EQ(boot.bootSystem(), APR_OK);
  // The initial run reaches Configuration even so; the callable matters to the normal run that
  // follows.
  ASSERT_TRUE(inState(STATE_CONFIGURATION));
  ASSERT_EQ(component.stateMachine.requestSwitchToState(STATE_BOOTING), APR_OK);
  ASSERT_TRUE(axprof_test::eventually([&] { return bootText(boot) == "Booting failed"; }));
  ASSERT_TRUE(inState(STATE_CONFIGURATION));
  // Exactly one diagnosis, although the run polls the callable's state until it gives up.
  EXPECT_EQ(diag.log->count(0x0C580506), 1u);
}

TEST_F(BootMgrTest, ProfileWithoutMasterInstanceFailsTheRun) {
  ASSERT_EQ(boot.bootSystem(), APR_OK);
  ASSERT_TRUE(inState(STATE_CONFIGURATION));
  ASSERT_GE(component.manager.createAxisProfile(APR_TYPE_COE, "a"), 0);
  // The address names an instance x, while the instance used with the fake master further down is
  // called ethercatmaster, so the run finds no master for this profile.
  ASSERT_EQ(component.manager.setProfileOutputBuffer("a", "fieldbuses/ethercat/master/instances/x/out"), APR_OK);
  ASSERT_EQ(component.stateMachine.requestSwitchToState(STATE_BOOTING), APR_OK);
  ASSERT_TRUE(axprof_test::eventually([&] { return bootText(boot) == "Booting failed"; }));
  ASSERT_TRUE(inState(STATE_CONFIGURATION));
}

// A profile whose real-time memories have no owner: the mapping step waits
// for a memory map that never comes. A stop must still end that run.
TEST_F(BootMgrTest, StopEndsARunThatWaitsForAMemoryMap) {
  // A reference into the fake master, so the lines below configure the device that the profile
  // will look up by its name D1.
  axprof_test::FakeSlave& slave = env.master().slaves[1001];
  slave.name = "D1";
  slave.protocols = 1u << 2;
  slave.status = 0;
  // Shortens the browse retries so that the run gets to the memory mapping quickly.
  AxisProfileManagerTestAccess::setBrowseRetryMs(component.manager, 5);
  ASSERT_EQ(boot.bootSystem(), APR_OK);
  ASSERT_TRUE(inState(STATE_CONFIGURATION));
  ASSERT_GE(component.manager.createAxisProfile(APR_TYPE_COE, "a"), 0);
  IAxisProfileInternal* profile = component.manager.getProfileByName("a");
  ASSERT_NE(profile, nullptr);
  profile->setDeviceName("D1");
  const std::string rt = "fieldbuses/ethercat/master/instances/ethercatmaster/realtime_data/";
  // The nodes lie below an existing master instance, so the run gets past the master check and
  // stops at the missing memory maps.
  ASSERT_EQ(component.manager.setProfileInputBuffer("a", (rt + "nobody-in").c_str()), APR_OK);
  ASSERT_EQ(component.manager.setProfileOutputBuffer("a", (rt + "nobody-out").c_str()), APR_OK);
  ASSERT_EQ(component.stateMachine.requestSwitchToState(STATE_BOOTING), APR_OK);
  // Reaching this step proves that the run is inside the waiting part before stop() is called; an
  // earlier stop would test something else. The larger limit allows for the steps before it.
  ASSERT_TRUE(axprof_test::eventually([&] { return bootText(boot) == "Initiating axisprofile manager"; }, 20000))
      << bootText(boot);

  std::promise<AxisProfileResult> stopped;
  std::future<AxisProfileResult> result = stopped.get_future();
  // stop() runs on a thread of its own, so that a stop that blocks shows up as a time-out in this
  // thread.
  std::thread stopper([&] { stopped.set_value(boot.stop()); });
  const bool returned = result.wait_for(std::chrono::seconds(30)) == std::future_status::ready;
  if (!returned) boot.abortBooting();  // let the test end instead of hanging
  // Joined before the assertion, because leaving the test with a joinable thread would terminate
  // the process.
  stopper.join();
  ASSERT_TRUE(returned) << "stop() did not end the waiting boot run";
  EXPECT_EQ(result.get(), APR_OK);
  EXPECT_EQ(bootText(boot), "Booting aborted");
  // A stop leaves the component in Configuration, as an abort does, and not in a half-finished
  // Booting.
  EXPECT_EQ(component.stateMachine.getState(), STATE_CONFIGURATION);
  EXPECT_GE(diag.log->count(0x0C580500), 1u);
}

// An init after a stop starts a boot thread that boots: with the stop left
// standing, the new thread would end at once and every later bootSystem()
// would answer 0 without any run.
TEST(BootMgrReinit, InitAfterStopBootsAgain) {
  axprof_test::DiagnosisScope diag;
  axprof_test::DatalayerEnv env;
  FakeComponent component{env.factory()};
  BootMgr boot;
  ASSERT_EQ(boot.init(&component), APR_OK);
  // Stops the thread before any run was requested, so the only trace the stop can leave is in the
  // manager itself.
  ASSERT_EQ(boot.stop(), APR_OK);
  ASSERT_EQ(boot.init(&component), APR_OK);
  ASSERT_EQ(boot.bootSystem(), APR_OK);
  ASSERT_TRUE(axprof_test::eventually([&] { return bootText(boot) == "Booting aborted"; })) << bootText(boot);
  EXPECT_TRUE(axprof_test::eventually([&] { return component.stateMachine.getState() == STATE_CONFIGURATION; }));
  // The one load belongs to the run after the second init(); the first thread was stopped without
  // booting.
  EXPECT_EQ(component.backup.loads.load(), 1);
}

TEST_F(BootMgrTest, LeavingBootingIsRefusedToOthers) {
  // Still in the first "Booting": nobody but the boot thread may leave it.
  EXPECT_NE(component.stateMachine.requestSwitchToState(STATE_CONFIGURATION), APR_OK);
  // The refused request must also leave the state untouched, since the boot run depends on still
  // being in Booting.
  EXPECT_EQ(component.stateMachine.getState(), STATE_BOOTING);
}


using namespace common::scheduler;

// Packs the texts into a string array, the form in which the factory takes the callable's
// arguments. An empty list gives an array with no name to match.
comm::datalayer::Variant args(std::vector<const char*> texts) {
  comm::datalayer::Variant v;
  v.setStrings(texts.data(), texts.size());
  return v;
}

TEST(CallableFactory, CreatesEachKindOnceAndOnlyByExactName) {
  // A factory without a component is enough here, because creating, finding and destroying
  // callables does not need one.
  AxisprofileCallableFactory factory(nullptr);
  EXPECT_EQ(factory.getCallableState(CALLABLE_ADAPTION), 6u);
  // A type outside the known ones gets the same 6 as a missing callable, so polling with it does
  // no harm.
  EXPECT_EQ(factory.getCallableState(static_cast<CallableType>(3)), 6u);
  EXPECT_FALSE(factory.createCallable(args({})));
  // Names are compared in full and with case, so neither a longer name nor a different capital
  // letter matches.
  EXPECT_FALSE(factory.createCallable(args({"adaptionX"})));
  EXPECT_FALSE(factory.createCallable(args({"Adaption"})));
  comm::datalayer::Variant notStrings;
  notStrings.setValue(int32_t{1});
  EXPECT_FALSE(factory.createCallable(notStrings));
  auto adaption = factory.createCallable(args({"adaption", "distribution"}));
  ASSERT_TRUE(adaption);
  EXPECT_FALSE(factory.getCallable(CALLABLE_DISTRIBUTION));  // only the first argument counts
  // Creation alone does not change the answer: the new callable has had no switch yet, and its
  // state is the same 6 as for a missing one.
  EXPECT_EQ(factory.getCallableState(CALLABLE_ADAPTION), 6u);
  // The place is taken, so a second callable of the kind is refused until the first has been
  // destroyed.
  EXPECT_FALSE(factory.createCallable(args({"adaption"})));
  AxisprofileCallableFactory other(nullptr);
  auto foreign = other.createCallable(args({"adaption"}));
  // Same kind but another object: the factory compares the callable itself, so one made elsewhere
  // cannot empty its place.
  EXPECT_EQ(factory.destroyCallable(foreign), SCHED_E_INVALID_ARGUMENTS);
  EXPECT_EQ(factory.destroyCallable(adaption), SCHED_S_OK);
  EXPECT_TRUE(factory.createCallable(args({"adaption"})));
  std::vector<std::string> list;
  EXPECT_EQ(factory.getCallableArguments(list), SCHED_S_OK);
  EXPECT_EQ(list, (std::vector<std::string>{"adaption", "distribution"}));
  // The old entry must be gone afterwards, which shows that the list is replaced and not extended.
  std::vector<std::string> description{"old"};
  factory.getFactoryDescription(description);
  ASSERT_EQ(description.size(), 5u);
  EXPECT_EQ(description, AXISPROFILE_CALLABLE_DESCRIPTION);
  EXPECT_EQ(description[1], "@origin Motion");
  EXPECT_EQ(description[4],
            "@note This is an automatically generated callable. Please do not modify. Required exactly twice in a "
            "control system.");
  comm::datalayer::Variant config;
  factory.getCallableConfigurations(config);
  const auto* root = flatbuffers::GetRoot<fbs::CallableConfigurations>(config.getData());
  ASSERT_EQ(root->callables()->size(), 2u);
  EXPECT_EQ(root->callables()->Get(0)->name()->str(), "adaption");
  // Index 1 is the foreign sync point: adaption runs after the fieldbuses have finished, and
  // distribution, checked next, after motion.
  EXPECT_EQ(root->callables()->Get(0)->syncPoints()->after()->Get(1)->str(), "fieldbuses-exit");
  EXPECT_EQ(root->callables()->Get(1)->syncPoints()->after()->Get(1)->str(), "motion-exit");
  EXPECT_EQ(root->callables()->Get(0)->task()->name()->str(), "OrdixAutomation");
}

// The distribution callable only records the scheduler state; its END
// traces name the state with the scheduler's texts.
TEST(DistributionCallable, AnswersEverySwitchAndTracesTheStateReached) {
  AxisprofileCallableFactory factory(nullptr);
  auto distribution = factory.createCallable(args({"distribution"}));
  ASSERT_TRUE(distribution);
  axprof_test::TraceCapture capture;
  comm::datalayer::Variant data;
  EXPECT_EQ(distribution->execute(SCHED_EVENT_SWITCH_TO_OPERATING, SCHED_EVENT_PHASE_BEGIN, data),
            SCHED_EVENT_RESPONSE_OKAY);
  // BEGIN fills data with an INT32, unlike the adaption callable, whose BEGIN hands over a
  // time-out as UINT32.
  EXPECT_EQ(data.getType(), comm::datalayer::VariantType::INT32);
  // The switch events map to the scheduler's state numbers: OPERATING to 4, SETUP to 5, SERVICE to
  // 6 and EXIT to 3.
  const struct {
    SchedEventType event;
    uint32_t state;
    const char* text;
  } cases[] = {{SCHED_EVENT_SWITCH_TO_OPERATING, 4, "Base callable switch to OPERATING succeed."},
               {SCHED_EVENT_SWITCH_TO_SETUP, 5, "Base callable switch to SETUP succeed."},
               {SCHED_EVENT_SWITCH_TO_SERVICE, 6, "Base callable switch to SERVICE succeed."},
               {SCHED_EVENT_SWITCH_TO_EXIT, 3, "Base callable switch to EXIT succeed."}};
  for (const auto& c : cases) {
    // The state and the trace are checked after the full sequence of phases, since the trace is
    // written in END.
    for (SchedEventPhase phase : {SCHED_EVENT_PHASE_BEGIN, SCHED_EVENT_PHASE_EXECUTE, SCHED_EVENT_PHASE_END})
      EXPECT_EQ(distribution->execute(c.event, phase, data), SCHED_EVENT_RESPONSE_OKAY) << c.text;
    EXPECT_EQ(factory.getCallableState(CALLABLE_DISTRIBUTION), c.state) << c.text;
    EXPECT_TRUE(capture.contains(c.text)) << c.text;
  }
}

// A backup whose save of everything waits until the test lets it go.
struct GatedBackup : FakeBackup {
  // A promise can be fulfilled once, so a second save that got this far would throw.
  std::promise<void> entered;
  // Must be set before the save starts, because the worker waits on it and an unset future cannot
  // be waited on.
  std::shared_future<void> release;
  AxisProfileResult saveSystemCfg(const std::string&) override {
    entered.set_value();
    release.wait();
    return APR_OK;
  }
};

// Replaces the backup manager of the base by the gated one; the base's own backup member stays
// unused.
class GatedComponent : public FakeComponent {
 public:
  using FakeComponent::FakeComponent;
  IBackupRestoreMgr* getBackupRestoreManager() override { return &gated; }
  GatedBackup gated;
};

// A save runs on a worker of its own; closing the workers (the component's
// stop) waits for it to answer before the manager it uses can go, and a
// request after that is refused at once instead of running unowned.
TEST(BackupNodes, ClosingTheWorkersWaitsForARunningSaveAndRefusesNewOnes) {
  axprof_test::DiagnosisScope diag;
  axprof_test::DatalayerEnv env;
  GatedComponent component{env.factory()};
  // Declared after the component and so destroyed before it, since it was given a pointer to it.
  provider::ProviderMgr mgr;
  mgr.init(&component);
  // The save node is looked up by its address, so the request below takes the way a data layer
  // client's would.
  provider::INodeBase* save = nullptr;
  for (const auto& entry : provider::ProviderMgrTestAccess::nodes(mgr))
    if (entry.address == "axisprofile/system/config/save") save = entry.node;
  ASSERT_NE(save, nullptr);
  std::promise<void> release;
  component.gated.release = release.get_future().share();
  // The first answer is given on the worker's thread, so the list is shared between threads.
  std::mutex answerMutex;
  std::vector<comm::datalayer::DlResult> answers;
  auto answer = [&](comm::datalayer::DlResult result, const comm::datalayer::Variant*) {
    std::lock_guard<std::mutex> lock(answerMutex);
    answers.push_back(result);
  };
  auto answered = [&] {
    std::lock_guard<std::mutex> lock(answerMutex);
    return answers;
  };
  save->onCreate("axisprofile/system/config/save", nullptr, answer);
  // Waits until the worker is inside the save. Without this, closing could come before the save
  // and would have nothing to wait for.
  ASSERT_EQ(component.gated.entered.get_future().wait_for(std::chrono::seconds(30)), std::future_status::ready);
  auto closing = std::async(std::launch::async, [&] { mgr.closeWorkers(); });
  // 50 ms without a return show that closing is held up by the save, which cannot finish before
  // release is set.
  EXPECT_EQ(closing.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout) << "closed under a save";
  EXPECT_TRUE(answered().empty());
  release.set_value();
  closing.wait();
  // No polling is needed: closing returns after the worker has answered, so the answer is already
  // in the list.
  ASSERT_EQ(answered().size(), 1u);
  EXPECT_EQ(answered()[0], comm::datalayer::DL_OK);
  save->onCreate("axisprofile/system/config/save", nullptr, answer);
  // The refusal is given inside onCreate() itself, so it can be checked at once, and the save
  // function is not entered again.
  ASSERT_EQ(answered().size(), 2u);
  EXPECT_EQ(answered()[1], comm::datalayer::DL_INVALID_HANDLE);
}

// A component whose state name and request answer the test sets: the
// adaption callable's failing phases hand the scheduler the reason in data.
class NamedStateComponent : public FakeComponent {
 public:
  using FakeComponent::FakeComponent;
  // An empty name stands for a component that cannot give its state and is returned as a null
  // pointer.
  const char* getAxisProfileState() override { return name.empty() ? nullptr : name.c_str(); }
  // Gives the set answer but leaves name as it is, so a request that was accepted can still appear
  // to have had no effect.
  AxisProfileResult requestAxisProfileState(const char*) override { return answer; }
  std::string name;
  AxisProfileResult answer = APR_OK;
};

TEST(AdaptionCallable, FailingSwitchPhasesAnswerOneWithTheDiagnosisInData) {
  axprof_test::DiagnosisScope diag;
  axprof_test::DatalayerEnv env;
  NamedStateComponent component{env.factory()};
  // Each row lists the phases to run, the state name the component shows throughout, and the
  // answer to a state request. In the fourth row, the first EXECUTE gets its booting request
  // accepted; the second still finds Configuration, takes this as a failed boot and reports it.
  const struct {
    SchedEventType event;
    std::vector<SchedEventPhase> phases;  // the last one is checked
    const char* state;
    AxisProfileResult answer;
    uint32_t main, detailed;
    const char* text;
  } cases[] = {
      {SCHED_EVENT_SWITCH_TO_OPERATING, {SCHED_EVENT_PHASE_BEGIN}, "", APR_OK, 0x090F0000, 0x0C580002,
       "Null axisProfileComponent pointer detected."},
      {SCHED_EVENT_SWITCH_TO_OPERATING, {SCHED_EVENT_PHASE_BEGIN}, "Error", APR_OK, 0x090F0004, 0x0C580054,
       "Axisprofile is in error state."},
      {SCHED_EVENT_SWITCH_TO_OPERATING, {SCHED_EVENT_PHASE_BEGIN, SCHED_EVENT_PHASE_EXECUTE}, "Configuration",
       APR_INVALID_ARGUMENT, 0x090F0004, 0x0C580050, "Request booting failed."},
      {SCHED_EVENT_SWITCH_TO_OPERATING,
       {SCHED_EVENT_PHASE_BEGIN, SCHED_EVENT_PHASE_EXECUTE, SCHED_EVENT_PHASE_EXECUTE}, "Configuration", APR_OK,
       0x090F0004, 0x0C580050, "Axisprofile Booting failed."},
      {SCHED_EVENT_SWITCH_TO_OPERATING, {SCHED_EVENT_PHASE_EXECUTE}, "Error", APR_OK, 0x090F0004, 0x0C580054,
       "Invalid state for switching to Running."},
      {SCHED_EVENT_SWITCH_TO_SETUP, {SCHED_EVENT_PHASE_BEGIN}, "", APR_OK, 0x090F0000, 0x0C580002,
       "Null pointer detected."},
      {SCHED_EVENT_SWITCH_TO_SETUP, {SCHED_EVENT_PHASE_BEGIN, SCHED_EVENT_PHASE_EXECUTE}, "Running",
       APR_INVALID_ARGUMENT, 0x090F0004, 0x0C580050, "Request config failed."},
      {SCHED_EVENT_SWITCH_TO_SERVICE, {SCHED_EVENT_PHASE_EXECUTE}, "Error", APR_OK, 0x090F0004, 0x0C580054,
       "invalid state."},
      {SCHED_EVENT_SWITCH_TO_EXIT, {SCHED_EVENT_PHASE_EXECUTE}, "Booting", APR_INVALID_ARGUMENT, 0x090F0004,
       0x0C580050, "Request config state failed."},
  };
  for (const auto& c : cases) {
    // A new callable for each row, because it remembers between phases that it has already made
    // its request.
    AxisprofileCallableFactory factory(&component);
    auto adaption = factory.createCallable(args({"adaption"}));
    ASSERT_TRUE(adaption);
    component.name = c.state;
    component.answer = c.answer;
    comm::datalayer::Variant data;
    SchedEventResponse r = SCHED_EVENT_RESPONSE_OKAY;
    // r keeps the answer of the last phase; the phases before it only bring the callable to the
    // point under test.
    for (SchedEventPhase phase : c.phases) r = adaption->execute(c.event, phase, data);
    EXPECT_EQ(r, SCHED_EVENT_RESPONSE_ERROR) << c.text;
    ASSERT_EQ(data.getType(), comm::datalayer::VariantType::FLATBUFFERS) << c.text;
    // The buffer is verified first, because reading fields of a malformed one could run past its
    // end.
    flatbuffers::Verifier verifier(static_cast<const uint8_t*>(data.getData()), data.getSize());
    ASSERT_TRUE(verifier.VerifyBuffer<comm::datalayer::Diagnosis>(nullptr)) << c.text;
    const auto* d = flatbuffers::GetRoot<comm::datalayer::Diagnosis>(data.getData());
    EXPECT_EQ(d->mainDiagnosisCode(), c.main) << c.text;
    EXPECT_EQ(d->detailedDiagnosisCode(), c.detailed) << c.text;
    ASSERT_NE(d->dynamicDescription(), nullptr) << c.text;
    EXPECT_EQ(d->dynamicDescription()->str(), c.text);
  }
}

// A component with a booting time-out of the test's choice.
class TimeoutComponent : public NamedStateComponent {
 public:
  using NamedStateComponent::NamedStateComponent;
  double getMaxBootingTimeout() override { return timeout; }
  double timeout = 0.0;
};

// Asks a callable for its current state as the scheduler does and returns the state byte. The
// answer must be a flatbuffer, even before the first switch.
uint8_t currentStateByte(ICallable& callable) {
  comm::datalayer::Variant data;
  EXPECT_EQ(callable.execute(SCHED_EVENT_GET_CURRENT_STATE, SCHED_EVENT_PHASE_NONE, data), SCHED_EVENT_RESPONSE_OKAY);
  EXPECT_EQ(data.getType(), comm::datalayer::VariantType::FLATBUFFERS);
  const auto* table = flatbuffers::GetRoot<flatbuffers::Table>(data.getData());
  // Offset 4 is the first field of a flatbuffers table. The default 1 is returned if the field is
  // missing, and it matches none of the states expected here.
  return table->GetField<uint8_t>(4, 1);
}

// The OPERATING switch's BEGIN hands the scheduler the booting time-out cut
// to whole seconds plus one; the current state is the state byte, SERVICE
// before any switch.
TEST(AdaptionCallable, BeginTimeoutAndCurrentState) {
  axprof_test::DatalayerEnv env;
  TimeoutComponent component{env.factory()};
  component.name = "Configuration";
  // 231.8 is cut to 231 and becomes 232; 231.0 gives 232 as well; 0.4 is cut to 0 and gives 1, so
  // the scheduler is not handed a time-out of zero.
  for (const auto& [seconds, expected] : std::vector<std::pair<double, uint32_t>>{{231.8, 232}, {231.0, 232}, {0.4, 1}}) {
    // Made anew in each round so that the state begins at 6 again; the previous round left its
    // callable at 4.
    AxisprofileCallableFactory factory(&component);
    auto adaption = factory.createCallable(args({"adaption"}));
    ASSERT_TRUE(adaption);
    component.timeout = seconds;
    EXPECT_EQ(currentStateByte(*adaption), 6u);
    comm::datalayer::Variant data;
    ASSERT_EQ(adaption->execute(SCHED_EVENT_SWITCH_TO_OPERATING, SCHED_EVENT_PHASE_BEGIN, data),
              SCHED_EVENT_RESPONSE_OKAY);
    ASSERT_EQ(data.getType(), comm::datalayer::VariantType::UINT32) << seconds;
    EXPECT_EQ(data.getUint32(), expected) << seconds;
    // With the component already in Running, EXECUTE has nothing to wait for and answers OKAY the
    // first time.
    component.name = "Running";
    EXPECT_EQ(adaption->execute(SCHED_EVENT_SWITCH_TO_OPERATING, SCHED_EVENT_PHASE_EXECUTE, data),
              SCHED_EVENT_RESPONSE_OKAY);
    EXPECT_EQ(currentStateByte(*adaption), 4u);
    // The next round's BEGIN has to meet Configuration again.
    component.name = "Configuration";
  }
}

// The scheduler creates and destroys callables while the boot thread polls
// their state: the held callables are swapped atomically, so a poll never
// reads a pointer that is being replaced (the thread sanitizer shows it
// otherwise).
TEST(CallableFactory, PollsWhileTheSchedulerCreatesAndDestroysSeeWholeCallables) {
  AxisprofileCallableFactory factory(nullptr);
  std::atomic<bool> done{false};
  std::thread poller([&] {
    while (!done.load()) {
      // A missing callable and one that has not been switched both read as SERVICE, so the
      // expected value is the same at whatever moment the poll happens.
      EXPECT_EQ(factory.getCallableState(CALLABLE_ADAPTION), SCHED_STATE_SERVICE);
      (void)factory.getCallable(CALLABLE_ADAPTION);
    }
  });
  for (int i = 0; i < 2000; ++i) {
    auto callable = factory.createCallable(args({"adaption"}));
    ASSERT_TRUE(callable);
    // The local pointer still holds the callable here, so the object outlives its removal from the
    // factory.
    ASSERT_EQ(factory.destroyCallable(callable), SCHED_S_OK);
  }
  // Set before the join, as the poller ends on nothing else.
  done = true;
  poller.join();
}

// Both entries of the proposed configuration name one task table, and the
// flag between arguments and task is written although it is false.
TEST(CallableFactory, ConfigurationSharesTheTaskAndWritesTheFlag) {
  AxisprofileCallableFactory factory(nullptr);
  comm::datalayer::Variant config;
  factory.getCallableConfigurations(config);
  flatbuffers::Verifier verifier(static_cast<const uint8_t*>(config.getData()), config.getSize());
  ASSERT_TRUE(verifier.VerifyBuffer<fbs::CallableConfigurations>(nullptr));
  const auto* list = flatbuffers::GetRoot<fbs::CallableConfigurations>(config.getData())->callables();
  ASSERT_EQ(list->size(), 2u);
  const auto* adaption = list->Get(0);
  const auto* distribution = list->Get(1);
  // Compares addresses inside the buffer: both entries must refer to the same table, not to two
  // tables with equal contents.
  EXPECT_EQ(adaption->task(), distribution->task());
  EXPECT_EQ(adaption->task()->priority()->str(), "high");
  EXPECT_EQ(adaption->task()->trigger()->str(), "cyclic/ms/2");
  for (const auto* entry : {adaption, distribution}) {
    // FlatBuffers normally leaves out a field that has its default value, and reading it would
    // give 0 either way. Only the presence check shows that it was written.
    EXPECT_TRUE(flatbuffers::IsFieldPresent(entry, fbs::CallableConfiguration::VT_KIND));
    EXPECT_EQ(entry->kind(), 0u);
    ASSERT_EQ(entry->arguments()->size(), 1u);
    // The proposed argument is the entry's own name, which is the text createCallable() compares
    // with.
    EXPECT_EQ(entry->arguments()->Get(0)->str(), entry->name()->str());
  }
  EXPECT_EQ(adaption->syncPoints()->after()->Get(0)->str(), "axisprofile-adaption-entry");
  EXPECT_EQ(adaption->syncPoints()->before()->Get(0)->str(), "axisprofile-adaption-exit");
  EXPECT_EQ(distribution->syncPoints()->after()->Get(0)->str(), "axisprofile-distribution-entry");
  EXPECT_EQ(distribution->syncPoints()->before()->Get(0)->str(), "axisprofile-distribution-exit");
}

TEST_F(BootMgrTest, SchedulerSwitchesDriveTheAxisProfileThroughBootingAndBack) {
  auto factory = std::make_shared<AxisprofileCallableFactory>(&component);
  // The boot run polls the factory it gets from the component, so it must be the one whose
  // callable is switched below; the prepared one would look operating from the start.
  component.callables = factory;
  // Lets a Configuration request that arrives in Booting become an abort.
  component.boot = &boot;
  auto adaption = factory->createCallable(args({"adaption"}));
  ASSERT_TRUE(adaption);
  comm::datalayer::Variant data;
  // The initial booting is still running: a setup switch waits for it.
  ASSERT_EQ(boot.bootSystem(), APR_OK);
  ASSERT_TRUE(inState(STATE_CONFIGURATION));
  // Configuration is reached slightly before the initial run is over, so both are waited for
  // before the scheduler's part begins.
  ASSERT_TRUE(axprof_test::eventually([&] { return !boot.isInitBooting(); }));

  EXPECT_EQ(adaption->execute(SCHED_EVENT_SWITCH_TO_OPERATING, SCHED_EVENT_PHASE_BEGIN, data),
            SCHED_EVENT_RESPONSE_OKAY);
  EXPECT_EQ(data.getType(), comm::datalayer::VariantType::UINT32);
  // The first EXECUTE requests Booting and answers that it is in process; the scheduler is
  // expected to repeat the phase.
  EXPECT_EQ(adaption->execute(SCHED_EVENT_SWITCH_TO_OPERATING, SCHED_EVENT_PHASE_EXECUTE, data),
            SCHED_EVENT_RESPONSE_IN_PROCESS);
  // The callable must count as operating before the switch is complete, because the boot run it
  // waits for checks for this very state.
  EXPECT_EQ(factory->getCallableState(CALLABLE_ADAPTION), 4u);
  SchedEventResponse r = SCHED_EVENT_RESPONSE_IN_PROCESS;
  ASSERT_TRUE(axprof_test::eventually([&] {
    // Repeats EXECUTE as the scheduler would. Any answer other than "in process" ends the wait, so
    // a failure is seen at once and not as a time-out.
    r = adaption->execute(SCHED_EVENT_SWITCH_TO_OPERATING, SCHED_EVENT_PHASE_EXECUTE, data);
    return r != SCHED_EVENT_RESPONSE_IN_PROCESS;
  }));
  EXPECT_EQ(r, SCHED_EVENT_RESPONSE_OKAY);
  EXPECT_EQ(component.stateMachine.getState(), STATE_RUNNING);
  // The cyclic call is answered with OKAY once the switch is complete.
  EXPECT_EQ(adaption->execute(SCHED_EVENT_TICK, SCHED_EVENT_PHASE_NONE, data), SCHED_EVENT_RESPONSE_OKAY);

  EXPECT_EQ(adaption->execute(SCHED_EVENT_SWITCH_TO_SETUP, SCHED_EVENT_PHASE_BEGIN, data), SCHED_EVENT_RESPONSE_OKAY);
  EXPECT_EQ(adaption->execute(SCHED_EVENT_SWITCH_TO_SETUP, SCHED_EVENT_PHASE_EXECUTE, data),
            SCHED_EVENT_RESPONSE_IN_PROCESS);
  // The boot thread may still be finishing the way up: the switch answers
  // "in process" until the state is Configuration.
  r = SCHED_EVENT_RESPONSE_IN_PROCESS;
  ASSERT_TRUE(axprof_test::eventually([&] {
    r = adaption->execute(SCHED_EVENT_SWITCH_TO_SETUP, SCHED_EVENT_PHASE_EXECUTE, data);
    return r != SCHED_EVENT_RESPONSE_IN_PROCESS;
  }));
  EXPECT_EQ(r, SCHED_EVENT_RESPONSE_OKAY);
  EXPECT_EQ(component.stateMachine.getState(), STATE_CONFIGURATION);
  EXPECT_EQ(adaption->execute(SCHED_EVENT_SWITCH_TO_SETUP, SCHED_EVENT_PHASE_END, data), SCHED_EVENT_RESPONSE_OKAY);
  // Checked after END, when the way down is complete and SETUP has replaced the 4 of OPERATING.
  EXPECT_EQ(factory->getCallableState(CALLABLE_ADAPTION), 5u);

  // Task properties in SETUP: a task without a cycle gives 20000 us.
  flatbuffers::FlatBufferBuilder b;
  // The table carries a name and no cycle, so the default has to come from the callable.
  b.Finish(fbs::CreateTaskDirect(b, "OrdixAutomation"));
  comm::datalayer::Variant task;
  task.setFlatbuffers(b.GetBufferPointer(), b.GetSize());
  EXPECT_EQ(adaption->execute(SCHED_EVENT_TASK_PROPERTIES_CHANGE, SCHED_EVENT_PHASE_BEGIN, task),
            SCHED_EVENT_RESPONSE_OKAY);
  EXPECT_EQ(adaption->execute(SCHED_EVENT_TASK_PROPERTIES_CHANGE, SCHED_EVENT_PHASE_EXECUTE, task),
            SCHED_EVENT_RESPONSE_OKAY);
  // 20000 us reach the component as 0.02, since its cycle time is given in seconds.
  EXPECT_DOUBLE_EQ(component.cycle.load(), 0.02);
  comm::datalayer::Variant junk;
  const uint8_t bytes[] = {1, 2, 3};
  // Three bytes cannot be a valid task table; the event must be answered with an error instead of
  // being read.
  junk.setFlatbuffers(bytes, sizeof bytes);
  EXPECT_EQ(adaption->execute(SCHED_EVENT_TASK_PROPERTIES_CHANGE, SCHED_EVENT_PHASE_EXECUTE, junk),
            SCHED_EVENT_RESPONSE_ERROR);
  // An event without a handler is answered with OKAY, and its data is not examined: the same bytes
  // failed just before.
  EXPECT_EQ(adaption->execute(static_cast<SchedEventType>(42), SCHED_EVENT_PHASE_EXECUTE, junk),
            SCHED_EVENT_RESPONSE_OKAY);
  component.callables.reset();
}

}  // namespace
