// The axis' drive adapter as the command library reaches it through the
// axis interface: a real axis always has one, so the power, stop and abort
// commands do not take it for a virtual one.

#include <gtest/gtest.h>

#include <memory>

#include "comm/axisprofile/axisprofile_c.h"
#include "motion/core/cmd/drive_cmd_helper.h"
#include "motion/core/obj_axs.h"
#include "motion/core/state/i_state_machine.h"
#include "sim_drive.h"
#include "test_axs_cmd.h"
#include "testing/fp_guard.h"
#include "trace_recorder.h"
#include "testing/axis_with_factory.h"

using namespace motion::core;

namespace {

constexpr MotionResult OK = 0x140000;
constexpr MotionResult BUSY = 0x140001;

class GlobalState : public state::IStateMachine {
 public:
  state::StateIDType getState() const override { return state::STATE_CONFIGURATION; }
  const char* getStateName(motion::core::state::StateIDType) const override { return "Configuration"; }
};

struct DriveViewTest : testing_support::FpCleanTest {
  void fpSetUp() override {
    axis = std::make_unique<testing_support::AxisWithFactory<ObjAxs>>("ax1", &global, &factory, nullptr);
    ASSERT_EQ(axis->init({}, nullptr, nullptr, nullptr), OK);
    // The commands find the adapter through the object pointer they hold.
    view = static_cast<IObj*>(axis.get())->toIObjAxs()->getAxisProfileAdapter();
    ASSERT_NE(view, nullptr);
  }
  void fpTearDown() override { axis.reset(); }
  void connect() {
    axis->getAxisProfileAdapter()->registerAxisProfile(drive.table());
    ASSERT_EQ(axis->prepareForRunning(), OK);
  }
  void cycle() {
    axis->determineState();
    axis->execute();
  }
  GlobalState global;
  kernel_test::TestAxsFactory factory;
  sim::SimDrive drive;
  std::unique_ptr<ObjAxs> axis;
  IAxisProfileAdapter* view = nullptr;
};

TEST_F(DriveViewTest, TheAdapterTellsAnAxisWithAProfileFromOneWithout) {
  EXPECT_EQ(view->getProfile(), nullptr);
  connect();
  EXPECT_NE(view->getProfile(), nullptr);
  // A mover's drive is its mover adapter, without an axis profile.
  testing_support::AxisWithFactory<ObjAxsMover> mover("mov", &global, &factory, nullptr);
  ASSERT_NE(mover.getAxisProfileAdapter(), nullptr);
  EXPECT_EQ(mover.getAxisProfileAdapter()->getProfile(), nullptr);
}

// The stop and abort commands ask through the drive-command helper: a
// kernel axis always has its drive adapter, which lists no commands while
// no profile is bound; a connected one is asked (this drive cannot list
// its commands).
TEST_F(DriveViewTest, TheDriveCommandCheckAsksTheDriveAdapter) {
  movtest::TraceRecorder trace;
  DebugTrace::setGTrace(&trace);
  DebugTrace::setTraceEnablingState(common::log::trace::EnablingState(true, true, true));
  cmd::CmdTrace cmdTrace;
  cmdTrace.init("Stop", false);
  ASSERT_NE(axis->getAxisProfileAdapter(), nullptr);
  EXPECT_FALSE(cmd::DriveCmdHelper::checkForDriveCmdState(cmd::DRIVE_CMD_STATE_ABORTING, axis.get(), &cmdTrace));
  EXPECT_TRUE(trace.contains("Stop; non-buffered; There are no drive commands in determined state. Aborting",
                             movtest::MSG));
  EXPECT_FALSE(trace.contains("Virtual axis"));
  // A mover's adapter lists none either.
  testing_support::AxisWithFactory<ObjAxsMover> mover("mov", &global, &factory, nullptr);
  trace.clear();
  EXPECT_FALSE(cmd::DriveCmdHelper::checkForDriveCmdState(cmd::DRIVE_CMD_STATE_ACTIVE, &mover, &cmdTrace));
  EXPECT_TRUE(trace.contains("Stop; non-buffered; There are no drive commands in determined state. Active",
                             movtest::MSG));
  connect();
  trace.clear();
  EXPECT_FALSE(cmd::DriveCmdHelper::checkForDriveCmdState(cmd::DRIVE_CMD_STATE_ABORTING, axis.get(), &cmdTrace));
  EXPECT_TRUE(trace.contains("Stop; non-buffered; Could not get drive commands in determined state Aborting",
                             movtest::ERR));
  EXPECT_FALSE(trace.contains("Virtual axis"));
  DebugTrace::setGTrace(DebugTrace::getBufferedTrace());
}

// The power command asks the homed status of the profile table the adapter
// gives out.
TEST_F(DriveViewTest, TheHomedQueryReachesTheDriveThroughTheAdaptersProfile) {
  connect();
  const comm::axisprofile::IAxisProfileC* profile = view->getProfile();
  ASSERT_NE(profile, nullptr);
  ASSERT_NE(profile->getCommandInterfaceC, nullptr);
  const comm::axisprofile::IAxisProfileCommandC* command = profile->getCommandInterfaceC(profile->handle);
  ASSERT_NE(command, nullptr);
  ASSERT_NE(command->checkAxisHomed, nullptr);
  struct Case {
    bool driveHomed;
    std::int32_t result;
  };
  const Case cases[] = {{true, 0}, {false, 0}, {true, 1}, {true, static_cast<std::int32_t>(0xF0000010u)}};
  for (const Case& k : cases) {
    drive.homed = k.driveHomed;
    drive.homedResult = k.result;
    bool homed = !k.driveHomed;
    EXPECT_EQ(command->checkAxisHomed(command->handle, &homed), k.result) << k.result;
    if (k.result == 0) {
      EXPECT_EQ(homed, k.driveHomed) << k.result;
    }
  }
  EXPECT_EQ(drive.homedQueries, 4);
}

TEST_F(DriveViewTest, PowerTakesTheDrivesCycles) {
  connect();
  int busy = 0;
  MotionResult r = BUSY;
  for (int i = 0; i < 20 && r == BUSY; ++i) {
    r = view->checkAndSetPowerMode(APR_POWER_ON);
    if (r == BUSY) ++busy;
    cycle();
  }
  EXPECT_EQ(r, OK);
  EXPECT_GE(busy, 1);
  EXPECT_EQ(drive.powerMode, APR_POWER_ON);
  EXPECT_EQ(view->getPowerMode(), APR_POWER_ON);
}

// Power mode 3 (off torque-free, the E-stop's type-2 reaction) goes to the
// drive like off and on; the drive reports power off once it is there, and
// a drive without it refuses, so the E-stop can fall back to power off.
TEST_F(DriveViewTest, TorqueFreePowerOffReachesTheDriveAndADriveWithoutItRefuses) {
  struct Case {
    const char* name;
    bool supported;
    bool succeeds;
  };
  const Case cases[] = {
      {"torque free, supported", true, true},
      {"torque free, refused by the drive", false, false},
  };
  connect();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Powered on first.
    MotionResult r = BUSY;
    for (int i = 0; i < 20 && r == BUSY; ++i) {
      r = view->checkAndSetPowerMode(APR_POWER_ON);
      cycle();
    }
    ASSERT_EQ(r, OK);
    ASSERT_EQ(drive.powerMode, APR_POWER_ON);
    drive.torqueFreeSupported = c.supported;
    r = view->checkAndSetPowerMode(APR_POWER_OFF_TORQUE_FREE);
    if (!c.succeeds) {
      EXPECT_EQ(r, 0xF0140002u);
      EXPECT_EQ(drive.requestedPower, APR_POWER_ON) << "nothing requested";
      cycle();
      EXPECT_EQ(drive.powerMode, APR_POWER_ON);
      continue;
    }
    EXPECT_EQ(r, BUSY);
    EXPECT_EQ(drive.requestedPower, APR_POWER_OFF_TORQUE_FREE);
    for (int i = 0; i < 20 && r == BUSY; ++i) {
      cycle();
      r = view->checkAndSetPowerMode(APR_POWER_OFF_TORQUE_FREE);
    }
    EXPECT_EQ(r, OK);
    EXPECT_TRUE(drive.torqueFree);
    EXPECT_EQ(drive.powerMode, APR_POWER_OFF);
    EXPECT_EQ(view->getPowerMode(), APR_POWER_OFF) << "the adapter reports a powered-off drive";
  }
}

TEST_F(DriveViewTest, FollowingAndHaltComeFromTheDrive) {
  connect();
  drive.followsControl = true;
  EXPECT_TRUE(view->deviceFollowsControlValues());
  drive.followsControl = false;
  EXPECT_FALSE(view->deviceFollowsControlValues());
  const int before = drive.setHaltCalls;
  view->checkAndSetDriveHaltMode(true);
  EXPECT_GT(drive.setHaltCalls, before);
  std::vector<comm::axisprofile::AxisProfileCommandType> listed;
  EXPECT_LT(static_cast<std::int32_t>(axis->getAxisProfileAdapter()->getCommandsAtDeterminedState(
                static_cast<comm::axisprofile::AxisprofileCommandState>(5), listed)),
            0)
      << "this drive cannot list its commands";
  EXPECT_TRUE(listed.empty());
}

}  // namespace
