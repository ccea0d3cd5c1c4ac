// The operating list's error clearing as a client and a log reader meet it:
// the drive errors and the axis resets that do not clear, their diagnoses,
// and the booting state the failed boot leaves.

#include <gtest/gtest.h>

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <functional>
#include <future>
#include <thread>
#include <string>
#include <type_traits>
#include <vector>

#include "trace_recorder.h"
#include "system_fixture.h"

namespace systest {
namespace {

// Only the system builds a boot manager with waits of its own.
static_assert(std::is_default_constructible_v<cfg::BootMgr>);
static_assert(!std::is_constructible_v<cfg::BootMgr, BootTiming>);

constexpr MotionResult DONE = 0x140000;
constexpr MotionResult AGAIN = 0x140001;

// A drive adapter whose error clearing answers as a test sets it.
class ClearingAdapter final : public IAxisProfileAdapter {
 public:
  void registerAxisProfile(std::shared_ptr<const AxisProfileC>) override {}
  void unregisterAxisProfile() override {}
  const AxisProfileC* getProfile() const override { return nullptr; }
  MotionResult checkAndSetPowerMode(AxisProfilePowerMode) override { return DONE; }
  AxisProfilePowerMode getPowerMode() override { return APR_POWER_OFF; }
  MotionResult clearDeviceError() override {
    const int call = clearCalls.fetch_add(1);
    return call < againFirst.load() ? AGAIN : clearResult.load();
  }
  MotionResult setAndCheckOperationMode(MotionAxsOperationMode) override { return DONE; }
  MotionAxsOperationMode getMotionOperationMode() override { return MotionAxsOperationMode{}; }
  bool deviceFollowsControlValues() override { return true; }
  std::int32_t getDeviceErrorCode() override { return -1; }
  MotionResult checkAndSetDriveHaltMode(bool) override { return DONE; }
  MotionResult getDriveHaltMode(bool&) override { return DONE; }
  MotionResult getDriveSafetyOperationMode(data::DriveSafetyOperationMode&) override { return DONE; }
  std::uint16_t getStatusWord() override { return 0; }
  bool isAxisProfileAdapterMover() override { return false; }
  IAxisProfileAdapterMover* toIAxisProfileAdapterMover() override { return nullptr; }
  bool getDeviceHasWarning() override { return false; }
  std::int32_t getReadyToOperateMode() override { return 3; }
  bool checkAndSetModuloValue(double, std::string&) override { return true; }
  MotionAxsOperationMode getLastCmdMotionOperationMode() override { return MotionAxsOperationMode{}; }
  MotionResult getCommandsAtDeterminedState(comm::axisprofile::AxisprofileCommandState,
                                            std::vector<comm::axisprofile::AxisProfileCommandType>&) override {
    return DONE;
  }
  data::DriveTorqueVelocityLimitStatus axisprofileToTorqueVelLimitStatus(
      comm::axisprofile::TorqueVelocityLimitStatus) override {
    return 0;
  }

  std::atomic<int> againFirst{0};
  std::atomic<MotionResult> clearResult{DONE};
  std::atomic<int> clearCalls{0};
};

// An axis whose reset answers as a test sets it; only the boot's own runs
// are counted, so the reset answers DONE outside a boot.
class ResettingAxis : public TestAxis {
 public:
  using TestAxis::TestAxis;
  MotionResult reset() override {
    if (!armed.load()) {
      return DONE;
    }
    const int call = resetCalls.fetch_add(1);
    return call < againFirst.load() ? AGAIN : resetResult.load();
  }
  IAxisProfileAdapter* getAxisProfileAdapter() override { return &adapter; }

  std::atomic<bool> armed{false};
  std::atomic<int> againFirst{0};
  std::atomic<MotionResult> resetResult{DONE};
  std::atomic<int> resetCalls{0};
  ClearingAdapter adapter;
};

class BootStepsTest : public KernelTest {
 protected:
  void SetUp() override {
    KernelTest::SetUp();
    objects = TestObjects::creator([](ISystem* sys, const char* name, std::uint32_t category) -> IObj* {
      return new ResettingAxis(name, sys->getStateMachine(), category);
    });
    motion::core::DebugTrace::setGTrace(&trace);
  }
  void TearDown() override {
    motion::core::DebugTrace::setGTrace(motion::core::DebugTrace::getBufferedTrace());
    KernelTest::TearDown();
  }
  ResettingAxis* axis(Kernel& k, const char* name) {
    return dynamic_cast<ResettingAxis*>(k.motionSys.getMotionObject(name));
  }
  movtest::TraceRecorder trace;
};

// Each row: what the drive and the axis answer, the traces and diagnoses
// the log reader gets, and whether the boot reaches "Running".
TEST_F(BootStepsTest, DriveErrorsAndResetsThatDoNotClearFailTheBootWithTheirDiagnoses) {
  struct Case {
    const char* why;
    int clearAgain;            // answers "not yet" before the clear result
    MotionResult clearResult;  // answer of the drive's error clearing
    int resetAgain;            // answers "not yet" before the reset result
    MotionResult resetResult;  // answer of the axis' reset
    bool running;
    std::vector<std::string> traced;
    std::vector<std::string> notTraced;
  };
  const Case cases[] = {
      {"a drive error that clears after two passes, an axis that resets after three polls", 2, DONE, 3, DONE, true,
       {"BootMgr::internalBootup to operating --> Clear all field device errors successful",
        "BootMgr::internalBootup to operating --> Clear all motion object errors successful",
        "switched to state RUNNING successful"},
       {"Diagnosis sent"}},
      {"the drive refuses to clear", 0, 0xF0000001, 0, DONE, false,
       {"clearDeviceError of object A failed", "Diagnosis sent: main=0x90F0053, detail=0xC56020A",
        "BootMgr::internalBootup to operating --> Clear all field device errors failed",
        "switched to state CONFIG successful"},
       {"Timeout while clearing all device errors during bootup!", "Clear all motion object errors"}},
      {"the drive never finishes clearing", 1000000, DONE, 0, DONE, false,
       {"Timeout while clearing all device errors during bootup!",
        "Diagnosis sent: main=0x90F0053, detail=0xC56020B",
        "BootMgr::internalBootup to operating --> Clear all field device errors failed"},
       {"clearDeviceError of object A failed"}},
      {"the axis cannot be reset (0xF014000E)", 0, DONE, 0, 0xF014000E, false,
       {"Diagnosis sent: main=0x90F200E, detail=0xC550164",
        "Can't reset axis (Result 0xf014000e); Abort BOOTING",
        "BootMgr::internalBootup to operating --> Clear all motion object errors failed"},
       {"Timeout of 5s exceeded", "Prepare all motion objects for RUNNING"}},
      {"the axis refuses its reset otherwise: no diagnosis of its own", 0, DONE, 0, 0xF0140001, false,
       {"BootMgr::internalBootup to operating --> Clear all motion object errors failed"},
       {"Diagnosis sent", "Abort BOOTING"}},
      {"the axis reset never finishes", 0, DONE, 1000000, DONE, false,
       {"Diagnosis sent: main=0x90F200E, detail=0xC550163",
        "Can't reset axis (Timeout of 5s exceeded); Abort BOOTING",
        "BootMgr::internalBootup to operating --> Clear all motion object errors failed"},
       {"Result 0x"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    Kernel& k = make();
    ASSERT_TRUE(k.initAndInstall());
    ASSERT_TRUE(k.boot());
    ASSERT_EQ(k.motionSys.createAxis("A"), SYS_OK);
    ResettingAxis* a = axis(k, "A");
    ASSERT_NE(a, nullptr);
    a->adapter.againFirst = c.clearAgain;
    a->adapter.clearResult = c.clearResult;
    a->againFirst = c.resetAgain;
    a->resetResult = c.resetResult;
    a->armed = true;
    trace.clear();
    ASSERT_EQ(k.motionSys.requestMotionState("Booting"), SYS_OK);
    ASSERT_TRUE(k.waitBoots(2));
    a->armed = false;
    EXPECT_TRUE(k.waitState(c.running ? "Running" : "Configuration"));
    for (const std::string& text : c.traced) {
      EXPECT_TRUE(trace.contains(text)) << text;
    }
    for (const std::string& text : c.notTraced) {
      EXPECT_FALSE(trace.contains(text)) << text;
    }
    std::uint32_t step = 0, total = 0;
    std::string text;
    k.system.getBootMgr()->getBootingState(step, total, text);
    EXPECT_EQ(total, 14u);
    EXPECT_EQ(text, c.running ? "Booting finished" : "Booting failed/aborted");
    EXPECT_EQ(step, c.running ? 14u : 0u);
    if (c.running) {
      EXPECT_EQ(k.motionSys.requestMotionState("Configuration"), SYS_OK);
    }
    kernel.reset();
  }
}

// Only the boot thread leaves "Booting": a client's request for "Running"
// while the boot waits is refused by the guard, which says so, and the
// boot's own request later passes it.
TEST_F(BootStepsTest, TheGuardOnLeavingBootingLetsOnlyTheBootThroughAndSaysSo) {
  // The device error step holds the boot as long as the test needs it.
  SystemOptions options = fastOptions();
  auto boot = std::make_shared<BootTiming>(*options.bootTiming);
  boot->deviceErrorTimePerAxis = std::chrono::seconds(60);
  options.bootTiming = boot;
  Kernel& k = make(options);
  ASSERT_TRUE(k.initAndInstall());
  ASSERT_TRUE(k.boot());
  ASSERT_EQ(k.motionSys.createAxis("A"), SYS_OK);
  ResettingAxis* a = axis(k, "A");
  ASSERT_NE(a, nullptr);
  a->adapter.againFirst = 1000000;  // holds the boot in its device error step
  trace.clear();
  ASSERT_EQ(k.motionSys.requestMotionState("Booting"), SYS_OK);
  ASSERT_TRUE(trace.appears("BootMgr::internalBootup to operating --> Initialize the sequence manager successful"));
  EXPECT_EQ(k.system.getStateMachine()->requestSwitchToState(state::STATE_RUNNING), state::STM_REFUSED);
  EXPECT_TRUE(trace.contains("BootMgr::exitBootingCB() -> state change from BOOTING to Running requested, but not "
                             "allowed --> deny state change request"));
  EXPECT_STREQ(k.motionSys.getMotionState(), "Booting");
  a->adapter.againFirst = 0;
  ASSERT_TRUE(k.waitBoots(2));
  EXPECT_TRUE(k.waitState("Running"));
  EXPECT_TRUE(trace.contains("BootMgr::exitBootingCB() -> state change from BOOTING to Running requested and "
                             "allowed --> notify system boot thread to finish startup"));
  EXPECT_TRUE(trace.contains("Booting finished with RUNNING; elapsed time: "));
  EXPECT_EQ(k.motionSys.requestMotionState("Configuration"), SYS_OK);
}


// A stop while a boot step waits: the step fails, and the boot thread's own
// request for "Configuration" still passes the guard before the thread ends.
TEST_F(BootStepsTest, AStopDuringABootEndsItInConfiguration) {
  SystemOptions options = fastOptions();
  auto boot = std::make_shared<BootTiming>(*options.bootTiming);
  boot->deviceErrorTimePerAxis = std::chrono::seconds(60);
  options.bootTiming = boot;
  Kernel& k = make(options);
  ASSERT_TRUE(k.initAndInstall());
  ASSERT_TRUE(k.boot());
  ASSERT_EQ(k.motionSys.createAxis("A"), SYS_OK);
  ResettingAxis* a = axis(k, "A");
  ASSERT_NE(a, nullptr);
  a->adapter.againFirst = 1000000;  // holds the boot in its device error step
  trace.clear();
  ASSERT_EQ(k.motionSys.requestMotionState("Booting"), SYS_OK);
  ASSERT_TRUE(trace.appears("BootMgr::internalBootup to operating --> Initialize the sequence manager successful"));
  EXPECT_TRUE(k.system.getBootMgr()->stop());
  EXPECT_TRUE(trace.contains("clearDeviceErrors() aborted by call to stop()"));
  EXPECT_TRUE(trace.contains("BootMgr::internalBootup to operating --> Clear all field device errors failed"));
  EXPECT_TRUE(trace.contains("BootMgr::exitBootingCB() -> state change from BOOTING to Configuration requested and "
                             "allowed --> notify system boot thread to finish startup"));
  EXPECT_TRUE(trace.contains("BootMgr::internalBootup() --> switched to state CONFIG successful"));
  EXPECT_TRUE(trace.contains("Booting finished with CONFIG; elapsed time: "));
  EXPECT_STREQ(k.motionSys.getMotionState(), "Configuration");
}


// A recorder that runs `hook` once, in the writer's thread, when a line
// containing `at` is written.
class HookedTrace : public movtest::TraceRecorder {
 public:
  common::log::CommonResult logRealTimeVaList(uint32_t code, const common::log::trace::LogParameters* parameters,
                                              va_list args) override {
    va_list copy;
    va_copy(copy, args);
    const auto result = movtest::TraceRecorder::logRealTimeVaList(code, parameters, args);
    const auto* p = static_cast<const common::log::trace::LogParametersExtended*>(parameters);
    char text[1024] = {};
    if (p->format != nullptr) std::vsnprintf(text, sizeof text, p->format, copy);
    va_end(copy);
    if (armed.load() && std::string(text).find(at) != std::string::npos && armed.exchange(false)) {
      hook();
    }
    return result;
  }
  std::string at;
  std::function<void()> hook;
  std::atomic<bool> armed{false};
};

// A client's switch to "Booting" that comes after a stop was asked, while
// the boot thread ends its last boot: the stop request stays, the thread
// ends instead of booting again, and the stop returns.
TEST_F(BootStepsTest, AStopStaysAskedWhenBootingIsEnteredDuringIt) {
  HookedTrace hooked;
  motion::core::DebugTrace::setGTrace(&hooked);
  Kernel& k = make(fastOptions());
  ASSERT_TRUE(k.initAndInstall());
  ASSERT_TRUE(k.boot());
  // Without an axis profile system this axis fails the operating list.
  ASSERT_EQ(k.motionSys.createAxis("P"), SYS_OK);
  ASSERT_TRUE(axis(k, "P")->cfg().setAxisProfileName("drive1"));
  std::promise<bool> stopped;
  std::thread stopper;
  hooked.at = "BootMgr::internalBootup() --> switched to state CONFIG successful";
  hooked.hook = [&] {
    // In the boot thread, its request done: the stop is asked, then a
    // switch from "Configuration" to "Booting" enters Booting again.
    stopper = std::thread([&] { stopped.set_value(k.system.getBootMgr()->stop()); });
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(k.system.getStateMachine()->requestSwitchToState(state::STATE_BOOTING), state::STM_OK);
  };
  hooked.armed = true;
  const std::size_t boots = hooked.count("BootMgr::internalBootup() --> trigger received, start booting thread");
  ASSERT_EQ(k.motionSys.requestMotionState("Booting"), SYS_OK);
  ASSERT_TRUE(hooked.appears("Connect all axis profiles failed"));
  std::future<bool> done = stopped.get_future();
  ASSERT_EQ(done.wait_for(std::chrono::seconds(30)), std::future_status::ready) << "the stop never returned";
  EXPECT_TRUE(done.get());
  stopper.join();
  EXPECT_FALSE(hooked.armed.load());
  EXPECT_EQ(hooked.count("BootMgr::internalBootup() --> trigger received, start booting thread"), boots + 1)
      << "no boot after the stop";
  EXPECT_STREQ(k.motionSys.getMotionState(), "Booting") << "entered by the client, left by nobody";
  motion::core::DebugTrace::setGTrace(&trace);
}

}  // namespace
}  // namespace systest

namespace systest {
namespace {

// A whole boot as a log reader meets it: the setup run after start and the
// operating run a request for "Running" sets off, each line in its place
// and at its level. Lines of other units may come in between.
TEST_F(BootStepsTest, ABootWritesItsStepsInTheirOrderAndAtTheirLevel) {
  struct Line {
    const char* text;  // a whole line, or its start where it ends in '*'
    std::uint32_t level;
  };
  using movtest::ERR;
  using movtest::MSG;
  const std::string setup = "BootMgr::internalBootup to setup --> ";
  const std::string operating = "BootMgr::internalBootup to operating --> ";
  const std::vector<std::pair<std::string, std::uint32_t>> expected = [&] {
    std::vector<std::pair<std::string, std::uint32_t>> lines;
    const Line head[] = {
        {"BootMgr::init()", MSG},
        {"No datalayer.framework interface has been set", MSG},
        {"BootMgr::init() --> create boot thread", MSG},
        {"BootMgr::bootSystem()", MSG},
        {"BootMgr::bootSystem() --> wake up boot thread (return immediately, do not wait...)", MSG},
        {"Booting started at \"*", MSG},
        {"BootMgr::internalBootup() --> trigger received, start booting thread", MSG},
    };
    for (const Line& l : head) lines.emplace_back(l.text, l.level);
    lines.emplace_back(setup + "Increment booting counter successful", MSG);
    lines.emplace_back(setup + "Read file for experimental features successful", MSG);
    lines.emplace_back("delete systemCfg, objects, extSysCfg, extSysData", MSG);
    lines.emplace_back("everything deleted", MSG);
    for (const char* step : {"Delete cfg, data and objects", "Clear global errors", "Wait for framework started event",
                             "Create external system configuration", "Create external system data",
                             "Check for motion system capabilities"}) {
      lines.emplace_back(setup + step + " successful", MSG);
    }
    lines.emplace_back(setup + "Restore saved configuration failed", MSG);
    const Line toConfig[] = {
        {"BootMgr::exitBootingCB() -> state change from BOOTING to Configuration requested and allowed --> notify "
         "system boot thread to finish startup",
         MSG},
        {"BootMgr::internalBootup() --> switched to state CONFIG successful", MSG},
        {"Booting finished with CONFIG; elapsed time: *", MSG},
        {"BootMgr::enterBootingCBLambda() -> enter Booting (from Configuration)", MSG},
        {"BootMgr::enterBootingCBLambda() --> wakeup booting thread", MSG},
        {"Booting started at \"*", MSG},
        {"BootMgr::internalBootup() --> trigger received, start booting thread", MSG},
    };
    for (const Line& l : toConfig) lines.emplace_back(l.text, l.level);
    lines.emplace_back(operating + "Clear global errors successful", MSG);
    // The stand-ins have no data layer and their axis no input arrays.
    lines.emplace_back("Can't allocate datalayer real-time memory for system ; error: 0x*", ERR);
    lines.emplace_back("No real-time memory instanciated for Axis A", ERR);
    lines.emplace_back("No real-time memory instanciated for Axis A", ERR);
    lines.emplace_back(operating + "Allocated real-time inputs memory successful", MSG);
    lines.emplace_back("No DLRTMgr is set", MSG);
    lines.emplace_back(operating + "Allocated real-time cyclic status data memory successful", MSG);
    lines.emplace_back("BootMgr::areSchedulerCallablesInRunState() --> scheduler is not available at all", MSG);
    for (const char* step : {"Wait for Scheduler callables (wait for RUN state)", "Disconnect all axis profiles",
                             "Wait until axis profile booting is finished", "Connect all axis profiles",
                             "Wait until axis profile is running"}) {
      lines.emplace_back(operating + step + " successful", MSG);
    }
    lines.emplace_back("checkConsistency of object A  was successful. ", MSG);
    for (const char* step : {"Check consistency of the configuration", "Initialize the sequence manager",
                             "Clear all field device errors", "Clear all motion object errors",
                             "Prepare all motion objects for RUNNING", "Clear FPU flags"}) {
      lines.emplace_back(operating + step + " successful", MSG);
    }
    const Line toRunning[] = {
        {"BootMgr::exitBootingCB() -> state change from BOOTING to Running requested and allowed --> notify system "
         "boot thread to finish startup",
         MSG},
        {"BootMgr::internalBootup() --> switched to state RUNNING successful", MSG},
        {"Booting finished with RUNNING; elapsed time: *", MSG},
    };
    for (const Line& l : toRunning) lines.emplace_back(l.text, l.level);
    return lines;
  }();

  Kernel& k = make();
  ASSERT_TRUE(k.initAndInstall());
  ASSERT_TRUE(k.boot());
  ASSERT_EQ(k.motionSys.createAxis("A"), SYS_OK);  // names no axis profile: virtual
  ASSERT_EQ(k.motionSys.requestMotionState("Booting"), SYS_OK);
  ASSERT_TRUE(k.waitBoots(2));
  ASSERT_TRUE(k.waitState("Running"));
  ASSERT_TRUE(trace.appears("Booting finished with RUNNING"));
  // The boot thread waits for its next trigger before, between and after
  // the two runs; when it says so races with the callers' own lines.
  const std::string waits = "BootMgr::internalBootup() --> wait for new trigger";
  for (int i = 0; i < 1000 && trace.count(waits) < 3; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_EQ(trace.count(waits), 3u);

  const auto lines = trace.lines();
  auto matches = [](const std::string& want, const std::string& got) {
    if (!want.empty() && want.back() == '*') {
      return got.compare(0, want.size() - 1, want, 0, want.size() - 1) == 0;
    }
    return got == want;
  };
  std::size_t at = 0;
  for (const auto& [text, level] : expected) {
    // The boot manager's own lines, in their order.
    while (at < lines.size() && !(lines[at].file == "boot_mgr.cpp" && matches(text, lines[at].text))) {
      ++at;
    }
    ASSERT_LT(at, lines.size()) << "missing or out of order: " << text;
    EXPECT_EQ(lines[at].code, level) << text;
    ++at;
  }
  // Nothing of the boot manager's is left out between the lines above.
  std::size_t own = 0;
  for (const auto& l : lines) {
    own += l.file == "boot_mgr.cpp" && l.text != waits ? 1 : 0;
  }
  EXPECT_EQ(own, expected.size());
}

}  // namespace
}  // namespace systest
