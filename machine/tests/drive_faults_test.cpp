// The whole controller against drives that fail as real drives do, end to
// end through a TCP client: faults injected into the simulated segment in
// the host through its control socket, their way through the fieldbus, the
// axis profile and the kernel to the axes' state nodes, and the way back.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

#include "machine_steps.h"
#include "testing/build_path.h"

namespace machine_test {
namespace {

constexpr uint16_t DRIVE1 = 1001;
constexpr uint16_t DRIVE2 = 1002;

// CiA 402 status word: bits 0-3, 5 and 6 give the device state.
constexpr int64_t STATE_MASK = 0x006F;
constexpr int64_t OPERATION_ENABLED = 0x0027;
constexpr int64_t QUICK_STOP_ACTIVE = 0x0007;
constexpr int64_t FAULT = 0x0008;
constexpr int64_t SWITCH_ON_DISABLED = 0x0040;

class DriveFaultsTest : public MachineSteps {
 protected:
  void SetUp() override {
    machine.enableSegmentControl();
    machine.addBundle(testing_support::buildPath(PROGRAM_BUNDLE));
  }
  // Whatever a fault did to the machine, the host ends cleanly on SIGTERM
  // (the PLC program's task stops before its library goes).
  void TearDown() override {
    if (machine.host().running()) {
      EXPECT_EQ(machine.stop(), 0) << machine.output();
    }
  }

  void up(const std::function<void()>& seeded = {}) {
    ASSERT_NO_FATAL_FAILURE(boot(seeded));
    ASSERT_NO_FATAL_FAILURE(waitForBoot());
  }

  // A test aid of the segment; slaves by position from 0.
  void segment(const std::string& command) {
    const std::string answer = machine.segment(command);
    ASSERT_EQ(answer, "ok") << command;
  }

  int64_t deviceState(uint16_t station) {
    const int64_t word = driveObject(station, 0x6041, 2);
    return word < 0 ? word : word & STATE_MASK;
  }

  std::string errLevel(const std::string& axis) { return machine.text("motion/axs/" + axis + "/state/err-level"); }
  Json diagnosis(const std::string& axis) { return machine.read("motion/axs/" + axis + "/state/diag-info").value; }

  Answer reset(const std::string& axis) {
    return machine.create("motion/axs/" + axis + "/cmd/reset", R"({"type": "bool8", "value": true})");
  }

  // The PLC program that reads X1's PLCopen state and last diagnosis with
  // the motion library's readers every 2 ms, loaded and started.
  void watchInThePlc() {
    namespace fs = std::filesystem;
    std::error_code failed;
    const std::string folder = machine.dir() + "/common/plc/watch";
    fs::create_directories(folder, failed);
    fs::copy(std::string(testing_support::buildPath(MACHINE_DIR)) + "/tests/plc", folder, fs::copy_options::recursive, failed);
    ASSERT_FALSE(failed) << failed.message();
    const Answer load = machine.create("plc/app", R"({"path": ")" + folder + R"(", "applications": ["Watch"]})");
    ASSERT_TRUE(load.ok()) << load.text << machine.output();
    const Answer start = machine.write("plc/app/Watch/admin/cmd/start", R"({"type": "bool8", "value": true})");
    ASSERT_TRUE(start.ok()) << start.text;
    ASSERT_TRUE(eventually([&] { return machine.read("plc/app/Watch/sym/GVL/stateRead").value["value"] == true; }, kEventCapMs))
        << plcState() << machine.output();
  }
  std::string plcState() { return machine.text("plc/app/Watch/sym/GVL/state"); }
  uint64_t plcLastDiag() {
    const Answer a = machine.read("plc/app/Watch/sym/GVL/lastDiag");
    return a.ok() && a.value["value"].is_number_unsigned() ? a.value["value"].get<uint64_t>() : UINT64_MAX;
  }

  // Reset until the axis is out of its error state, then powered; a reset
  // or a power command is refused while a reset still runs.
  void resetAndPower(const std::string& axis) {
    const auto clear = [&] { return plcopen(axis) == "DISABLED" || plcopen(axis) == "STANDSTILL"; };
    const auto end = Clock::now() + std::chrono::milliseconds(kEventCapMs);
    while (!clear() && Clock::now() < end) {
      (void)reset(axis);
      (void)eventually(clear, 3000);
    }
    ASSERT_TRUE(clear()) << axis << ": " << plcopen(axis) << " " << diagnosis(axis).dump();
    Answer on;
    ASSERT_TRUE(eventually(
        [&] {
          on = machine.create("motion/axs/" + axis + "/cmd/power", "true");
          return on.ok();
        }, kEventCapMs, 100))
        << on.text;
    ASSERT_TRUE(eventually([&] { return plcopen(axis) == "STANDSTILL"; }, kEventCapMs)) << axis << ": " << plcopen(axis);
  }

  // The axis' stop, its drive held in Quick Stop Active.
  void stopAndHold(const std::string& axis, uint16_t station) {
    const Answer stop =
        machine.create("motion/axs/" + axis + "/cmd/stop", R"({"doStop": true, "dec": 10.0, "jrkDec": 0.0})");
    ASSERT_TRUE(stop.ok()) << stop.text;
    ASSERT_TRUE(eventually([&] { return deviceState(station) == QUICK_STOP_ACTIVE; }, kEventCapMs))
        << std::hex << deviceState(station) << " " << plcopen(axis);
    ASSERT_TRUE(eventually([&] { return plcopen(axis) == "STOPPED"; }, kEventCapMs)) << plcopen(axis);
  }

  // A long move, seen under way.
  void startMoving(const std::string& axis, uint16_t station) {
    const int32_t before = drivePosition(station);
    const Answer move = moveTo(axis, 400.0, 600.0);
    ASSERT_TRUE(move.ok()) << move.text;
    ASSERT_TRUE(eventually([&] { return drivePosition(station) > before + 2; }, kEventCapMs))
        << axis << " does not move: " << plcopen(axis);
  }
};

// A drive fault while the axis moves: the axis ends in its error state with
// the drive's diagnosis on its state nodes and in the PLC, the other axis is
// untouched; once the drive's cause is gone the reset through the axis node
// clears both, and the axis is powered and moves again.
TEST_F(DriveFaultsTest, ADriveFaultWhileMovingIsTheAxisErrorUntilResetOnceItsCauseIsGone) {
  ASSERT_NO_FATAL_FAILURE(up());
  ASSERT_NO_FATAL_FAILURE(watchInThePlc());
  ASSERT_NO_FATAL_FAILURE(power("X1"));
  EXPECT_TRUE(eventually([&] { return plcState() == "STANDSTILL"; }, kEventCapMs)) << plcState();
  ASSERT_NO_FATAL_FAILURE(power("X2"));
  ASSERT_NO_FATAL_FAILURE(startMoving("X1", DRIVE1));
  ASSERT_NO_FATAL_FAILURE(segment("fault 0 0x2310"));
  ASSERT_TRUE(eventually([&] { return plcopen("X1") == "ERRORSTOP"; }, kEventCapMs)) << plcopen("X1");
  EXPECT_EQ(deviceState(DRIVE1), FAULT);
  EXPECT_EQ(driveObject(DRIVE1, 0x603F, 2), 0x2310);
  const Json fault = diagnosis("X1");
  std::printf("drive fault: err-level %s, diagnosis %s\n", errLevel("X1").c_str(), fault.dump().c_str());
  EXPECT_NE(errLevel("X1"), "NONE");
  EXPECT_NE(fault.value("diagMain", 0u), 0u) << fault.dump();
  // The drive's own error code (0x603F), mapped with the process data.
  EXPECT_NE(fault.value("diagDescr", "").find("Device error code: 2310"), std::string::npos) << fault.dump();
  // The PLC reads the same state and diagnosis.
  const uint64_t code = (static_cast<uint64_t>(fault.value("diagMain", 0u)) << 32) | fault.value("diagDetail", 0u);
  EXPECT_TRUE(eventually([&] { return plcState() == "ERRORSTOP"; }, kEventCapMs)) << plcState();
  EXPECT_TRUE(eventually([&] { return plcLastDiag() == code; }, kEventCapMs)) << std::hex << plcLastDiag() << " " << code;
  // It stands.
  const int32_t stopped = drivePosition(DRIVE1);
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_EQ(drivePosition(DRIVE1), stopped);
  EXPECT_EQ(plcopen("X2"), "STANDSTILL");
  EXPECT_EQ(deviceState(DRIVE2), OPERATION_ENABLED);

  ASSERT_NO_FATAL_FAILURE(segment("clear 0"));
  EXPECT_EQ(deviceState(DRIVE1), FAULT) << "until its fault reset";
  const Answer cleared = reset("X1");
  ASSERT_TRUE(cleared.ok()) << cleared.text;
  ASSERT_TRUE(eventually([&] { return plcopen("X1") == "DISABLED" || plcopen("X1") == "STANDSTILL"; }, kEventCapMs))
      << plcopen("X1") << " " << diagnosis("X1").dump();
  EXPECT_NE(deviceState(DRIVE1), FAULT);
  EXPECT_EQ(driveObject(DRIVE1, 0x603F, 2), 0);
  EXPECT_EQ(errLevel("X1"), "NONE");
  if (plcopen("X1") != "STANDSTILL") {
    ASSERT_NO_FATAL_FAILURE(power("X1"));
  }
  EXPECT_TRUE(eventually([&] { return plcState() == "STANDSTILL"; }, kEventCapMs)) << plcState();
  ASSERT_NO_FATAL_FAILURE(moveAndFollow("X1", 20.0, 3000.0));
  EXPECT_EQ(drivePosition(DRIVE1), counts(20.0));
}

// A reset while the drive's cause stays cannot clear it; once the cause is
// gone, a later reset does: the one that ran out of time must not stay the
// axis' active command.
TEST_F(DriveFaultsTest, AResetWhileTheCauseStaysFailsAndALaterOneClearsIt) {
  ASSERT_NO_FATAL_FAILURE(up());
  ASSERT_NO_FATAL_FAILURE(power("X1"));
  ASSERT_NO_FATAL_FAILURE(segment("fault 0 0x2310"));
  ASSERT_TRUE(eventually([&] { return plcopen("X1") == "ERRORSTOP"; }, kEventCapMs)) << plcopen("X1");
  const Answer early = reset("X1");
  ASSERT_TRUE(early.ok()) << early.text;
  // Its step that clears the drive's error has 4 s.
  ASSERT_TRUE(eventually([&] { return diagnosis("X1").value("diagDescr", "").find("Tried") != std::string::npos; }, kEventCapMs))
      << diagnosis("X1").dump();
  EXPECT_EQ(deviceState(DRIVE1), FAULT);
  EXPECT_EQ(plcopen("X1"), "ERRORSTOP");
  ASSERT_NO_FATAL_FAILURE(segment("clear 0"));
  const Answer later = reset("X1");
  ASSERT_TRUE(later.ok()) << later.text;
  ASSERT_TRUE(eventually([&] { return plcopen("X1") == "DISABLED" || plcopen("X1") == "STANDSTILL"; }, kEventCapMs))
      << plcopen("X1") << " " << diagnosis("X1").dump();
}

// The axis' stop halts the drive by its quick stop: the drive holds in
// Quick Stop Active and stands.
TEST_F(DriveFaultsTest, AStopHoldsTheDriveInQuickStopActive) {
  ASSERT_NO_FATAL_FAILURE(up());
  ASSERT_NO_FATAL_FAILURE(power("X1"));
  ASSERT_NO_FATAL_FAILURE(startMoving("X1", DRIVE1));
  const Answer stop = machine.create("motion/axs/X1/cmd/stop", R"({"doStop": true, "dec": 10.0, "jrkDec": 0.0})");
  ASSERT_TRUE(stop.ok()) << stop.text;
  ASSERT_TRUE(eventually([&] { return deviceState(DRIVE1) == QUICK_STOP_ACTIVE; }, kEventCapMs))
      << std::hex << deviceState(DRIVE1) << " " << plcopen("X1");
  const int32_t held = drivePosition(DRIVE1);
  for (int i = 0; i < 5; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(deviceState(DRIVE1), QUICK_STOP_ACTIVE) << i;
  }
  EXPECT_EQ(drivePosition(DRIVE1), held);
  EXPECT_EQ(plcopen("X1"), "STOPPED");
}

// Released, the drive leaves Quick Stop Active and the axis moves again:
// the drive need not follow before it has left its halt.
TEST_F(DriveFaultsTest, AReleasedStopEnablesTheDriveAgain) {
  ASSERT_NO_FATAL_FAILURE(up());
  ASSERT_NO_FATAL_FAILURE(power("X1"));
  ASSERT_NO_FATAL_FAILURE(stopAndHold("X1", DRIVE1));
  const Answer release = machine.create("motion/axs/X1/cmd/stop", R"({"doStop": false, "dec": 10.0, "jrkDec": 0.0})");
  ASSERT_TRUE(release.ok()) << release.text;
  ASSERT_TRUE(eventually([&] { return deviceState(DRIVE1) == OPERATION_ENABLED; }, kEventCapMs))
      << std::hex << deviceState(DRIVE1) << " " << plcopen("X1") << " " << diagnosis("X1").dump();
  ASSERT_TRUE(eventually([&] { return plcopen("X1") == "STANDSTILL"; }, kEventCapMs))
      << plcopen("X1") << " " << diagnosis("X1").dump();
  ASSERT_NO_FATAL_FAILURE(moveAndFollow("X1", 10.0, 3000.0));
}

// A slave lost while its axis moves leaves a wrong working counter on the
// datagram both drives share; the shipped instance clears the inputs then,
// so both axes lose their drives' data and end in their error states with
// a diagnosis. The drive that comes back does not run on to the old target;
// once reset and powered both axes move again.
TEST_F(DriveFaultsTest, ALostSlaveIsTheErrorOfTheAxesUntilItComesBack) {
  ASSERT_NO_FATAL_FAILURE(up());
  ASSERT_NO_FATAL_FAILURE(power("X1"));
  ASSERT_NO_FATAL_FAILURE(power("X2"));
  ASSERT_NO_FATAL_FAILURE(startMoving("X2", DRIVE2));
  ASSERT_NO_FATAL_FAILURE(segment("lost 1"));
  for (const char* axis : {"X1", "X2"}) {
    ASSERT_TRUE(eventually([&] { return plcopen(axis) == "ERRORSTOP"; }, kEventCapMs))
        << axis << ": " << plcopen(axis) << " " << diagnosis(axis).dump() << " "
        << machine.read(std::string(INSTANCE) + "/admin/fieldbus_status/master_state").value.dump();
    const Json lost = diagnosis(axis);
    std::printf("lost slave, %s: err-level %s, diagnosis %s\n", axis, errLevel(axis).c_str(), lost.dump().c_str());
    EXPECT_NE(lost.value("diagMain", 0u), 0u) << lost.dump();
  }

  ASSERT_NO_FATAL_FAILURE(segment("back 1"));
  // Back, the drive stands where the error reaction braked to, far from
  // the target of the move.
  int32_t back = INT32_MIN;
  ASSERT_TRUE(eventually(
      [&] {
        const int32_t before = drivePosition(DRIVE2);
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        back = drivePosition(DRIVE2);
        return before != INT32_MIN && back == before;
      }, kEventCapMs));
  std::printf("lost slave: the drive stands at %d counts after it came back\n", back);
  EXPECT_LT(back, counts(100.0)) << "the drive ran on to the target after it came back";
  EXPECT_EQ(plcopen("X2"), "ERRORSTOP");
  for (const char* axis : {"X1", "X2"}) ASSERT_NO_FATAL_FAILURE(resetAndPower(axis));
  ASSERT_NO_FATAL_FAILURE(moveAndFollow("X2", -12.0, 3000.0));
  EXPECT_EQ(drivePosition(DRIVE2), counts(-12.0));
  ASSERT_NO_FATAL_FAILURE(moveAndFollow("X1", 6.0, 3000.0));
}

// A severe error while the stop holds the drive in Quick Stop Active: the
// error reaction's power off switches the drive off (Disable Voltage, as
// Quick Stop Active has no shutdown), and after the reset the axis and its
// drive agree: DISABLED and off, then powered and moving again.
TEST_F(DriveFaultsTest, APowerOffFromQuickStopActiveSwitchesTheDriveOff) {
  ASSERT_NO_FATAL_FAILURE(up());
  ASSERT_NO_FATAL_FAILURE(power("X1"));
  ASSERT_NO_FATAL_FAILURE(stopAndHold("X1", DRIVE1));
  const auto asked = Clock::now();
  const Answer severe = machine.create("motion/axs/X1/cmd/err-level", R"("SEVERE")");
  ASSERT_TRUE(severe.ok()) << severe.text;
  ASSERT_TRUE(eventually([&] { return deviceState(DRIVE1) == SWITCH_ON_DISABLED; }, kEventCapMs))
      << std::hex << deviceState(DRIVE1) << " " << plcopen("X1") << " " << diagnosis("X1").dump();
  std::printf("power off from quick stop active: %.0f ms\n", msSince(asked));
  EXPECT_EQ(plcopen("X1"), "ERRORSTOP");
  EXPECT_EQ(diagnosis("X1").value("diagDescr", "").find("Could not power off"), std::string::npos);
  ASSERT_NO_FATAL_FAILURE(resetAndPower("X1"));
  EXPECT_EQ(deviceState(DRIVE1), OPERATION_ENABLED);
  ASSERT_NO_FATAL_FAILURE(moveAndFollow("X1", 5.0, 3000.0));
}

// A light error while the drive holds in Quick Stop Active keeps it there;
// the reset's power on enables it, and the axis says so: STANDSTILL with
// the drive in Operation Enabled, never STOPPED with an enabled drive.
TEST_F(DriveFaultsTest, AfterAResetInErrorstopTheAxisAndItsDriveAgree) {
  ASSERT_NO_FATAL_FAILURE(up());
  ASSERT_NO_FATAL_FAILURE(power("X1"));
  ASSERT_NO_FATAL_FAILURE(stopAndHold("X1", DRIVE1));
  ASSERT_TRUE(machine.create("motion/axs/X1/cmd/err-level", R"("LIGHT")").ok());
  ASSERT_TRUE(eventually([&] { return plcopen("X1") == "ERRORSTOP"; }, kEventCapMs)) << plcopen("X1");
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  ASSERT_EQ(deviceState(DRIVE1), QUICK_STOP_ACTIVE);
  const Answer cleared = reset("X1");
  ASSERT_TRUE(cleared.ok()) << cleared.text;
  ASSERT_TRUE(eventually([&] { return plcopen("X1") != "ERRORSTOP"; }, kEventCapMs)) << diagnosis("X1").dump();
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_EQ(plcopen("X1"), "STANDSTILL");
  EXPECT_EQ(deviceState(DRIVE1), OPERATION_ENABLED);
  ASSERT_NO_FATAL_FAILURE(moveAndFollow("X1", 6.0, 3000.0));
}

// Power on against a drive that takes 5 cycles for each transition of its
// state machine: the axis profile writes 15 again until operation enabled,
// well within its budget of checks.
TEST_F(DriveFaultsTest, PowerOnWaitsForADriveThatTakesFiveCyclesPerTransition) {
  ASSERT_TRUE(machine.useSegment([](Json& segment) { segment["slaves"][0]["transitionCycles"] = 5; }));
  ASSERT_NO_FATAL_FAILURE(up());
  ASSERT_NO_FATAL_FAILURE(power("X1"));
  EXPECT_EQ(deviceState(DRIVE1), OPERATION_ENABLED);
  ASSERT_NO_FATAL_FAILURE(moveAndFollow("X1", 8.0, 3000.0));
  const Answer off = machine.create("motion/axs/X1/cmd/power", "false");
  ASSERT_TRUE(off.ok()) << off.text;
  ASSERT_TRUE(eventually([&] { return plcopen("X1") == "DISABLED"; }, kEventCapMs)) << plcopen("X1");
  const int64_t atDisabled = deviceState(DRIVE1);
  const auto since = Clock::now();
  EXPECT_TRUE(eventually([&] { return (deviceState(DRIVE1) & 0x0004) == 0; }, kEventCapMs)) << std::hex << deviceState(DRIVE1);
  std::printf("power off: drive state 0x%llx when the axis is DISABLED, operation enabled left %.0f ms later\n",
              static_cast<unsigned long long>(atDisabled), msSince(since));
}

// A drive slower than the axis profile's budget of checks: power on fails
// with the profile's timeout and its diagnosis.
TEST_F(DriveFaultsTest, PowerOnAgainstADriveSlowerThanTheBudgetFailsWithTheTimeout) {
  ASSERT_NO_FATAL_FAILURE(up());
  // 2500 checks at 2 ms: a transition of 3000 cycles is beyond them.
  ASSERT_NO_FATAL_FAILURE(segment("slow 0 3000"));
  const auto asked = Clock::now();
  const Answer on = machine.create("motion/axs/X1/cmd/power", "true");
  ASSERT_TRUE(on.ok()) << on.text;
  ASSERT_TRUE(eventually([&] { return plcopen("X1") == "ERRORSTOP"; }, kEventCapMs)) << plcopen("X1");
  std::printf("power on timed out after %.0f ms\n", msSince(asked));
  const Json failed = diagnosis("X1");
  std::printf("power on timeout: err-level %s, diagnosis %s\n", errLevel("X1").c_str(), failed.dump().c_str());
  // The kernel's diagnosis carries the axis profile's time-out result; the
  // profile's own diagnosis is in the controller's diagnosis log.
  EXPECT_NE(failed.value("diagDescr", "").find("0xF0000009"), std::string::npos) << failed.dump();
  EXPECT_TRUE(eventually([&] { return machine.output().find("Timeout of power on command") != std::string::npos; }, kEventCapMs));
  EXPECT_NE(deviceState(DRIVE1), OPERATION_ENABLED);
}

// The execution times of the kernel's workers and objects, measured once
// the time measurement is switched on, on the nodes that serve them.
TEST_F(DriveFaultsTest, TheKernelServesItsMeasuredExecutionTimes) {
  ASSERT_NO_FATAL_FAILURE(up());
  ASSERT_NO_FATAL_FAILURE(power("X1"));
  const auto number = [&](const std::string& address) {
    const Answer a = machine.read(address);
    return a.ok() && a.value.contains("value") && a.value["value"].is_number() ? a.value["value"].get<double>() : -1.0;
  };
  const Answer on = machine.write("motion/cfg/internal/time-measurement", R"({"type": "bool8", "value": true})");
  ASSERT_TRUE(on.ok()) << on.text;
  ASSERT_NO_FATAL_FAILURE(moveAndFollow("X1", 5.0, 3000.0));
  for (const char* address :
       {"motion/state/diag/exec-time/max", "motion/state/diag/exec-time/avg", "motion/state/diag/determine-state-time/max",
        "motion/state/diag/determine-state-time/avg", "motion/axs/X1/state/diag/exec-time/max",
        "motion/axs/X1/state/diag/exec-time/avg"}) {
    EXPECT_TRUE(eventually([&] { return number(address) > 0.0; }, kEventCapMs)) << address << ": " << machine.read(address).text;
  }
  // The maximum of the cycle is its longest pass, not more than a cycle of
  // seconds and not less than the average.
  const double max = number("motion/state/diag/exec-time/max");
  EXPECT_GE(max, number("motion/state/diag/exec-time/avg") - 1.0);
  EXPECT_LT(max, 1e6);
  const Answer histogram = machine.read("motion/state/diag/exec-time/histogram/values");
  ASSERT_TRUE(histogram.ok()) << histogram.text;
  double entries = 0;
  for (const Json& v : histogram.value["value"]) entries += v.get<double>();
  EXPECT_GT(entries, 0.0) << histogram.value.dump();
  std::printf("[bench] value generation: max %.0f us\n", max);
}

// An instance whose port does not exist (an instance file left by a run on
// the veth pair, started with the segment inside the host): the bus switch
// fails with the stack's reason and its handler's error, and the slaves are
// not blamed.
TEST_F(DriveFaultsTest, AMissingPortFailsTheBusSwitchWithoutBlamingTheSlaves) {
  ASSERT_NO_FATAL_FAILURE(boot([&] {
    const std::string ini = machine.active() + "/comm.ethercat.master/config/instances.ini";
    std::ifstream in(ini);
    std::stringstream text;
    text << in.rdbuf();
    std::string content = text.str();
    const size_t at = content.find("Port=lo");
    ASSERT_NE(at, std::string::npos) << content;
    content.replace(at, 7, "Port=ecat-none9");
    std::ofstream(ini) << content;
  }));
  const auto said = [&](const std::string& text) {
    (void)machine.output();
    return machine.host().errors().find(text) != std::string::npos;
  };
  const std::string state = std::string(INSTANCE) + "/admin/fieldbus_status/master_state";
  ASSERT_TRUE(eventually([&] { return machine.read(state).ok(); }, kEventCapMs));
  (void)machine.write(state, R"({"request": {"state": "op"}})");
  EXPECT_TRUE(eventually([&] { return said("OnSwitchToOperating error"); }, kEventCapMs)) << machine.output();
  EXPECT_TRUE(said("init command failed")) << machine.host().errors();
  EXPECT_FALSE(said("a slave refused the state"));
}

// The segment's control socket lets in the host's user and group only,
// whatever umask the host started with: nobody else can inject a fault.
TEST_F(DriveFaultsTest, TheControlSocketIsTheHostsUserAndGroupsOnlyUnderUmaskZero) {
  // Only the host starts under umask 000; the test's own folders are made before.
  struct Umask {
    mode_t old = umask(022);
    ~Umask() { umask(old); }
  } restore;
  ASSERT_NO_FATAL_FAILURE(boot([] { umask(0); }));
  umask(restore.old);
  struct stat st {};
  ASSERT_EQ(lstat((machine.dir() + "/segment.sock").c_str(), &st), 0) << machine.output();
  EXPECT_TRUE(S_ISSOCK(st.st_mode));
  EXPECT_EQ(st.st_mode & 0777, 0660u);
  EXPECT_EQ(st.st_gid, getegid());
  EXPECT_EQ(machine.segment("lag 0 0"), "ok");
}

}  // namespace
}  // namespace machine_test
