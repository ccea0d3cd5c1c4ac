/*
 * Puts a whole motion system into a test process and lets a test take it through its boots. Kernel
 * joins the system, its system functions and a TestEnv that answers as the owning component;
 * KernelTest adds an object creator, so that the objects built during a test are TestAxis and
 * TestKin. A test makes a Kernel, calls initAndInstall(), then boot(), and afterwards waits on
 * boot totals and state names. The counters and flags of TestObjects and CycleTimeCalls are
 * static, so the whole process shares them and they have to be reset between tests.
 */
#pragma once
// A motion system with its system functions, the owning component played by
// a test environment, and test axes the system functions build.

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <cmath>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "motion/core/axis_profile/axis_profile_adapter.h"
#include "motion/core/cfg/axs_cfg.h"
#include "motion/core/cmd/axs/axs_cmd_position.h"
#include "motion/core/coupling/obj_master_slave.h"
#include "motion/core/cfg/kin_cfg.h"
#include "motion/core/dia/dia.h"
#include "motion/core/system/boot_mgr.h"
#include "motion/core/system/motion_sys.h"
#include "motion/core/testing/obj_creator.h"
#include "motion/core/testing/system_options.h"
#include "motion_sys_access.h"
#include "motion/core/system/mov_kernel_cmp.h"
#include "motion/core/system/system.h"
#include "boot_watch.h"
#include "obj_creator_fns.h"

namespace systest {

using namespace motion::core;
using namespace std::chrono_literals;

// The system handler's component: records every state it is given.
class RecordingComponent : public ::common::systemhandler::IComponent {
 public:
  std::string getName() const override { return "mov.kernel"; }
  int32_t setState(const ::common::systemhandler::ComponentState& state) override {
    // The lock lets a test read the list while another thread reports a state.
    std::lock_guard<std::mutex> lock(m_mutex);
    m_states.push_back(state.getState());
    return 0;
  }
  ::common::systemhandler::ComponentState getState() override {
    std::lock_guard<std::mutex> lock(m_mutex);
    // Before the first report the answer is state 0. Afterwards it is the latest one, so after 1,
    // 2, 1 it is 1 again.
    return ::common::systemhandler::ComponentState(m_states.empty() ? 0 : m_states.back());
  }
  int32_t unregister() override { return 0; }
  std::vector<std::uint32_t> states() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    // Returns a copy made under the lock, so a test can walk through it while further states are
    // appended.
    return m_states;
  }

 private:
  mutable std::mutex m_mutex;
  std::vector<std::uint32_t> m_states;
};

// The owning component of a test system: a kernel component that answers
// with the test's system functions, data layer and provider manager.
class TestEnv : public MovKernelCmp, public motion::core::testing::ProviderMgrSource {
 public:
  // Keeps the pointer without owning it; the system functions must live as long as this component
  // is asked for them.
  explicit TestEnv(MotionSys* sys) : m_sys(sys) {}
  virtual comm::datalayer::IDataLayerFactory* getDatalayerFactory() { return nullptr; }
  provider_new::IProviderMgr* getProviderMgr() override { return nullptr; }
  // Goes through the virtual getDatalayerFactory(), so a subclass that overrides that one function
  // changes both answers.
  comm::datalayer::IDataLayerFactory* getDataLayer() override { return getDatalayerFactory(); }
  const PersistenceHelperItf* getPersistenceHelper() override { return nullptr; }
  std::string getBundleName() const override { return ""; }
  MotionSys* getSysIFClass() override { return m_sys; }
  const MotionSys* getSysIFClass() const override { return m_sys; }

 private:
  MotionSys* m_sys;
};

// The cycle times the system core gave the test objects.
struct CycleTimeCalls {
  // One pair of values for all test axes and kinematics together: three objects that are given a
  // cycle time raise the count by three, and the last caller's value stays.
  static inline std::atomic<double> lastCycleTime{0.0};
  static inline std::atomic<int> cycleTimeCalls{0};
  static void record(double seconds) {
    // The value is stored before the count goes up, so a test that has seen the count rise does
    // not read a cycle time from before that call.
    lastCycleTime.store(seconds);
    cycleTimeCalls.fetch_add(1);
  }
};

// The drive adapter of a test axis: reports power as the axis' flag says.
class PowerFlagAdapter final : public IAxisProfileAdapter {
 public:
  // Holds a reference to the flag, not its value; the flag must outlive the adapter. TestAxis
  // ensures this by owning both.
  explicit PowerFlagAdapter(const std::atomic<bool>& power) : m_power(power) {}
  void registerAxisProfile(std::shared_ptr<const AxisProfileC>) override {}
  void unregisterAxisProfile() override {}
  const AxisProfileC* getProfile() const override { return nullptr; }
  MotionResult checkAndSetPowerMode(AxisProfilePowerMode) override { return 0x140000; }
  // Reads the flag anew on each call, so a test switches the power of a running axis just by
  // storing to it.
  AxisProfilePowerMode getPowerMode() override { return m_power.load() ? APR_POWER_ON : APR_POWER_OFF; }
  MotionResult clearDeviceError() override { return 0x140000; }
  MotionResult setAndCheckOperationMode(MotionAxsOperationMode) override { return 0x140000; }
  MotionAxsOperationMode getMotionOperationMode() override { return MotionAxsOperationMode{}; }
  bool deviceFollowsControlValues() override { return true; }
  std::int32_t getDeviceErrorCode() override { return -1; }
  MotionResult checkAndSetDriveHaltMode(bool) override { return 0x140000; }
  MotionResult getDriveHaltMode(bool&) override { return 0x140000; }
  MotionResult getDriveSafetyOperationMode(data::DriveSafetyOperationMode&) override { return 0x140000; }
  std::uint16_t getStatusWord() override { return 0; }
  bool isAxisProfileAdapterMover() override { return false; }
  IAxisProfileAdapterMover* toIAxisProfileAdapterMover() override { return nullptr; }
  bool getDeviceHasWarning() override { return false; }
  std::int32_t getReadyToOperateMode() override { return 3; }
  bool checkAndSetModuloValue(double, std::string&) override { return true; }
  MotionAxsOperationMode getLastCmdMotionOperationMode() override { return MotionAxsOperationMode{}; }
  MotionResult getCommandsAtDeterminedState(comm::axisprofile::AxisprofileCommandState,
                                            std::vector<comm::axisprofile::AxisProfileCommandType>&) override {
    return 0x140000;
  }
  data::DriveTorqueVelocityLimitStatus axisprofileToTorqueVelLimitStatus(
      comm::axisprofile::TorqueVelocityLimitStatus) override {
    return 0;
  }

 private:
  const std::atomic<bool>& m_power;
};

// An axis of the cycle: counts its calls, follows a position command, can
// divide by zero in its execute.
class TestAxis : public IObj, public IObjAxs {
 public:
  // The configuration gets the address of m_dia before init() has given it the name. That works
  // because m_dia is declared before m_cfg and is therefore already constructed; keep the two in
  // that order.
  TestAxis(const std::string& name, state::IStateMachine* stm, std::uint32_t category)
      : m_cfg(&m_dia, stm), m_category(category) {
    m_dia.init(name, ObjectType::Axis);
  }
  ObjectType getObjectType() const override { return ObjectType::Axis; }
  IObjAxs* toIObjAxs() override { return this; }
  IObjKin* toIObjKin() override { return nullptr; }
  dia::IDia* getDiagnosis() override { return &m_dia; }
  const std::atomic<ErrLevel>* getErrLevel() const override { return &m_err; }
  // Takes any level, also a lower one than before, and ignores the second argument.
  bool setErrLevel(ErrLevel level, bool) override { m_err.store(level); return true; }
  MotionResult determineState() override {
    determineCalls.fetch_add(1);
    return 0x140000;
  }
  MotionResult execute() override {
    executeCalls.fetch_add(1);
    if (divideByZero.load()) {
      // volatile keeps the compiler from working out or dropping the division, so it really runs
      // in the cycle. With IEEE doubles it gives infinity, and it interrupts the thread only where
      // the floating-point trap is enabled.
      volatile double zero = 0.0;
      volatile double r = 1.0 / zero;
      (void)r;
    }
    const double target = targetPos.load();
    const double pos = position.load();
    const double step = 0.001;
    // Moves at most 0.001 per call and clamps to the target, from either side. From 0 to a target
    // of 0.0025 the positions are 0.001, 0.002 and then exactly 0.0025, so axisStopped() becomes
    // true without overshoot. On the target, the second branch leaves the position where it is.
    position.store(pos < target ? std::min(pos + step, target) : std::max(pos - step, target));
    return 0x140000;
  }
  IObj* toIObj() override { return this; }
  data::IAxsData* getData() override { return nullptr; }
  cfg::IAxsCfg* getAxsCfg() override { return &m_cfg; }
  // Takes over what the given configuration holds, as the kernel's axis does.
  void setAxsCfg(const cfg::IAxsCfg* config) override {
    m_cfg.copyDataToCfg(const_cast<cfg::AxsCfg*>(dynamic_cast<const cfg::AxsCfg*>(config)));
  }
  // The boot finds the test objects consistent and ready at once.
  bool checkConsistency() override { return false; }
  MotionResult reset() override { return 0x140000; }
  MotionResult prepareForRunning() override { return 0x140000; }
  MotionResult checkAxisType() override { return 0x140000; }
  // At rest once on its target; powered as a test sets it.
  bool axisStopped() override { return std::fabs(position.load() - targetPos.load()) < 1e-12; }
  void setCycleTime(double seconds) override { CycleTimeCalls::record(seconds); }
  // In a kinematics as a test sets it.
  IObjSlave* getSlave() override {
    // The slave's flag is refreshed here, so a change of inKinematics shows only after the next
    // getSlave(), even to a caller that kept the pointer.
    m_slave.inKin.store(inKinematics.load());
    return &m_slave;
  }
  // Powered as a test sets it, as the axis' drive adapter tells.
  IAxisProfileAdapter* getAxisProfileAdapter() override { return &m_adapter; }

  // These members are public and atomic so that a test can watch and steer the axis while another
  // thread runs its cycle.
  std::atomic<int> determineCalls{0};
  std::atomic<bool> inKinematics{false};
  // Answers the question for a kinematics master from a flag, so a test needs no real coupling to
  // make an axis look like part of a kinematics.
  struct KinFlagSlave : ObjSlave {
    std::atomic<bool> inKin{false};
    bool hasKinMaster() override { return inKin.load(); }
  };
  KinFlagSlave m_slave;
  std::atomic<int> executeCalls{0};
  std::atomic<bool> divideByZero{false};
  std::atomic<bool> power{false};
  // Bound to the flag above it. Being declared after power, it is also destroyed before it.
  PowerFlagAdapter m_adapter{power};
  std::atomic<double> targetPos{0.0};
  std::atomic<double> position{0.0};
  std::uint32_t category() const { return m_category; }
  cfg::AxsCategory getAxsCategory() const override { return static_cast<cfg::AxsCategory>(m_category); }
  cfg::AxsCfg& cfg() { return m_cfg; }

 private:
  dia::Dia m_dia;
  cfg::AxsCfg m_cfg;
  std::uint32_t m_category;
  std::atomic<ErrLevel> m_err{ErrLevel::UNDEFINED};
};

// Gives null for a null object and for one that is not a TestAxis, such as a TestKin.
inline TestAxis* asTest(IObj* object) { return dynamic_cast<TestAxis*>(object); }

// A kinematics of the cycle: records the axes its configuration is given.
class TestKin : public IObj, public IObjKin {
 public:
  explicit TestKin(const std::string& name) { m_dia.init(name, ObjectType::Kinematics); }
  ObjectType getObjectType() const override { return ObjectType::Kinematics; }
  IObjAxs* toIObjAxs() override { return nullptr; }
  IObjKin* toIObjKin() override { return this; }
  dia::IDia* getDiagnosis() override { return &m_dia; }
  const std::atomic<ErrLevel>* getErrLevel() const override { return &m_err; }
  bool setErrLevel(ErrLevel level, bool) override { m_err.store(level); return true; }
  IObj* toIObj() override { return this; }
  data::IKinData* getData() override { return nullptr; }
  cfg::IKinCfg* getKinCfg() override { return &m_cfg; }
  // The boot finds the test objects consistent and ready at once.
  bool checkConsistency() override { return false; }
  MotionResult reset() override { return 0x140000; }
  MotionResult prepareForRunning() override { return 0x140000; }
  bool kinStopped() override { return true; }
  void setCycleTime(double seconds) override { CycleTimeCalls::record(seconds); }
  // Guards axes. A test that reads the list while the system may still configure the kinematics
  // has to take it too.
  std::mutex mutex;
  std::vector<std::string> axes;  // "name:meaning:direction"

 private:
  // Takes every axis and writes it down; the configuration keeps what it accepts.
  class RecordingCfg : public cfg::KinCfg {
   public:
    // Built while its TestKin is still under construction, so it only stores the reference here
    // and uses it later.
    RecordingCfg(TestKin& kin, dia::IDia* dia) : cfg::KinCfg(dia, nullptr), m_kin(kin) {}
    bool addKinAxs(const std::string& name, cfg::KinAxsMeaning meaning, cfg::KinAxsDir dir) override {
      (void)cfg::KinCfg::addKinAxs(name, meaning, dir);
      // Taken after the base class has done its part, so the lock is held just for the list.
      std::lock_guard<std::mutex> lock(m_kin.mutex);
      // Meaning and direction are written as numbers: "J1" with meaning 2 and direction 1 becomes
      // "J1:2:1". An axis given twice is listed twice, and one the base class refuses is listed as
      // well.
      m_kin.axes.push_back(name + ":" + std::to_string(meaning) + ":" + std::to_string(dir));
      return true;
    }

   private:
    TestKin& m_kin;
  };
  dia::Dia m_dia;
  RecordingCfg m_cfg{*this, &m_dia};
  std::atomic<ErrLevel> m_err{ErrLevel::UNDEFINED};
};

// The test objects with their counters, for one test at a time.
struct TestObjects : CycleTimeCalls {
  static inline std::atomic<int> created{0};
  static inline std::atomic<bool> failConstruction{false};

  // Leaves lastCycleTime as it was; a test should look at cycleTimeCalls before it relies on that
  // value.
  static void reset() {
    created.store(0);
    failConstruction.store(false);
    cycleTimeCalls.store(0);
  }
  static IObj* axis(ISystem* sys, const char* name, std::uint32_t category) {
    // Checked before the count goes up, so created holds the axes really built. Kinematics are
    // neither counted nor made to fail.
    if (failConstruction.load()) {
      return nullptr;
    }
    created.fetch_add(1);
    // Nothing here keeps the new object; it passes to the caller.
    return new TestAxis(name, sys->getStateMachine(), category);
  }
  static IObj* kin(ISystem*, const char* name) { return new TestKin(name); }
  // Test axes (or those of `axis`) and test kinematics.
  static std::shared_ptr<motion::core::testing::IMotionObjCreator> creator(AxisFn axis = {}) {
    // An empty function counts as false and selects the standard test axis.
    return std::make_shared<FnObjCreator>(axis ? std::move(axis) : AxisFn(&TestObjects::axis),
                                          KinFn(&TestObjects::kin));
  }
  // Hands the system these objects, the counters reset.
  static void use(const IMotionSys& sys, AxisFn axis = {}) {
    // The reset also clears failConstruction, so a test that wants construction to fail sets it
    // after this call.
    reset();
    motion::core::testing::setObjCreator(sys, creator(std::move(axis)));
  }
};

using motion::core::testing::SystemOptions;

// Replaces the system's waiting times with short ones so that a boot takes little time in a test.
// Where a number of polls is set, it is large to make up for the short pause: 20000 pauses of 200
// microseconds are 4 seconds, 2000 are 0.4 seconds.
inline SystemOptions fastOptions() {
  SystemOptions options;
  options.stateLockTimeout = 200ms;
  options.objectTiming.garbageDelay = 5ms;
  options.objectTiming.clearDelay = 1ms;
  options.objectTiming.clearTimeout = 500ms;
  options.objectTiming.pollStep = 1ms;
  options.objectTiming.ageUnit = 1ms;
  options.workerTiming.burstPause = std::chrono::microseconds(200);
  options.workerTiming.passPause = std::chrono::microseconds(100);
  options.stopPause = 0ms;
  options.providerWaitTimeout = 5000ms;
  options.providerWaitPeriod = 10ms;
  auto boot = std::make_shared<BootTiming>();
  boot->pollPause = std::chrono::microseconds(200);
  boot->firstCallablePolls = 20000;
  boot->laterCallablePolls = 2000;
  boot->axisProfilePolls = 20000;
  boot->configEntryDelay = 0ms;
  boot->deviceErrorTimePerAxis = 200ms;
  boot->resetPolls = 50;
  boot->stateRetryPause = std::chrono::microseconds(200);
  // The boot timing is held by pointer, so copies of these options share it, while each call of
  // fastOptions() makes a new one.
  options.bootTiming = boot;
  return options;
}

// The kernel component's part: system, system functions and environment.
class Kernel {
 public:
  // The options and the component are set before init() can run. The address of motionSys may be
  // taken here because it is declared, and so constructed, before env.
  explicit Kernel(SystemOptions options = fastOptions()) : env(&motionSys) {
    motion::core::testing::setSystemOptions(system, std::move(options));
    system.setMovKernelCmp(&env);
    motionSys.setSystemStateComponent(component);
  }
  ~Kernel() {
    motionSys.clearExtDepRecord();
    // Stops the system in the destructor body, while env, component and bootWatch still exist; the
    // members are destroyed only after it.
    system.stop();
  }
  bool initAndInstall(bool noScheduler = false) {
    // The order matters: the boot watch needs the state machine of an initialised system, and is
    // not tried when init() fails. On false the system functions stay uninitialised, so the test
    // must not go on.
    if (!system.init(noScheduler, 100) || !bootWatch.watch(system.getStateMachine())) {
      return false;
    }
    motionSys.init(&system);
    return true;
  }
  // Waits until the boot thread has finished `count` boots in total.
  bool waitBoots(std::uint64_t count, std::chrono::milliseconds limit = 3000ms) {
    // The count runs from the start of the kernel, not from this call: after boot() has waited for
    // 1, the next boot is awaited with 2. False means the limit passed first.
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
      if (bootWatch.ended(system.getBootMgr(), count)) {
        return true;
      }
      std::this_thread::sleep_for(200us);
    }
    return false;
  }
  bool waitState(const char* name, std::chrono::milliseconds limit = 3000ms) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
      const char* s = motionSys.getMotionState();
      // A null state name counts as no match and the wait goes on. A state held for less than one
      // pause of 200 microseconds can be missed, so wait for states that last.
      if (s != nullptr && std::string(s) == name) {
        return true;
      }
      std::this_thread::sleep_for(200us);
    }
    return false;
  }
  // Runs and boots to "Configuration".
  bool boot() { return system.run() && waitBoots(1) && waitState("Configuration"); }
  // The first word of the system table, which the table's functions take as their first argument.
  void* handle() { return motionSys.getMotionSysIf()->words[0]; }
  template <typename Fn>
  Fn word(std::size_t index) {
    // Nothing checks the index or the type: Fn must be the exact signature of the function stored
    // in that word.
    return reinterpret_cast<Fn>(motionSys.getMotionSysIf()->words[index]);
  }
  TestAxis* axis(const char* name) { return asTest(motionSys.getMotionObject(name)); }

  // Declared first and so destroyed last, after the system functions and the environment that
  // refer to it or that it refers to.
  System system;
  TestMotionSys motionSys;
  TestEnv env;
  std::shared_ptr<RecordingComponent> component = std::make_shared<RecordingComponent>();
  boottest::BootWatch bootWatch;
};

class KernelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Clears what an earlier test in the same process left in the static counters.
    TestObjects::reset();
    objects = TestObjects::creator();
  }
  void TearDown() override {
    // Destroys the kernel, and with it stops the system, before the axis limit is put back. That
    // limit belongs to the process, so a test that lowers it would otherwise affect the next one.
    kernel.reset();
    MotionLimits::get().setMaxNumberOfAxes(1000);
  }
  // A kernel that builds `objects`.
  Kernel& make(SystemOptions options = fastOptions()) {
    // On a second call the new kernel is constructed before the assignment destroys the old one,
    // so for a moment both exist.
    kernel = std::make_unique<Kernel>(std::move(options));
    // Happens before initAndInstall(), which is left to the test. A test that wants other objects
    // replaces `objects` before it calls make().
    motion::core::testing::setObjCreator(kernel->motionSys, objects);
    return *kernel;
  }
  std::unique_ptr<Kernel> kernel;
  std::shared_ptr<motion::core::testing::IMotionObjCreator> objects;
};

}  // namespace systest
