// The axis reset on a scripted axis: the operation-mode step running out of
// time, and the axis profile's clear command reset when a reset fails.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>

#include "axis_fixture.h"
#include "comm/axisprofile/axisprofile_c.h"
#include "frame_double.h"
#include "motion/core/cmd/axs/axs_cmd_probe.h"
#include "motion/core/cmd/axs/axs_cmd_reset.h"
#include "motion/core/job/job_env.h"
#include "testing/fp_guard.h"
#include "trace_recorder.h"
#include "axs_cmd_reset_test_access.h"

using namespace motion::core;
using namespace motion::core::cmd;
using namespace motion::core::cmd::axs;
using cmdtest::FrameDouble;

namespace {

// The axis profile's command table: the state of its clear command and
// the resets asked of it.
struct ProfileCommands {
  std::int32_t clearState = 0;
  int resets = 0;
  std::uint16_t resetType = 0xFFFF;
  comm::axisprofile::IAxisProfileC profile{};
  comm::axisprofile::IAxisProfileCommandC table{};

  ProfileCommands() {
    profile.handle = this;
    profile.getCommandInterfaceC = [](void* h) -> const comm::axisprofile::IAxisProfileCommandC* {
      return &static_cast<ProfileCommands*>(h)->table;
    };
    table.handle = this;
    table.getAxisProfileCommandState = [](void* h, std::uint16_t type) -> std::int32_t {
      return type == 0 ? static_cast<ProfileCommands*>(h)->clearState : 0;
    };
    table.resetAxisProfileCommandState = [](void* h, std::uint16_t type) -> comm::axisprofile::AxisProfileResultC {
      auto* self = static_cast<ProfileCommands*>(h);
      ++self->resets;
      self->resetType = type;
      self->clearState = 0;
      return 0;
    };
  }
};

// A powered axis whose drive never takes the new operation mode; its own
// reset and its drive adapter's clear answer as scripted.
class ResetAxis : public cmdtest::DriveAxis {
 public:
  ResetAxis() {
    profileTable = &commands.profile;
    opModeAnswer = 0x140001;
    lastRequestedOpMode = ::motion::core::MOTION_AXS_OPMODE_VELOCITY;
  }
  // Levels only rise, as on the kernel's axis.
  bool setErrLevel(ErrLevel level, bool) override {
    if (level != ErrLevel::UNDEFINED && static_cast<int>(level) <= static_cast<int>(errLevel.load())) return false;
    errLevel = level;
    return true;
  }
  MotionResult addEStopCommand(bool activate) override {
    ++eStops;
    eStopActivated = activate;
    return 0x140000;
  }
  MotionResult reset() override { return resetAnswer; }
  std::uint64_t getPrepTick() const override { return ++tick; }
  void triggerCmdGarbargeCollection() override {}

  mutable std::uint64_t tick = 0;
  MotionResult resetAnswer = 0x140000;
  ProfileCommands commands;
  int eStops = 0;
  bool eStopActivated = false;
};

class Reset : public movtest::TracedTest<testing_support::FpCleanTest> {
 protected:
  void SetUp() override { testing_support::FpCleanTest::SetUp(); }
  void TearDown() override { testing_support::FpCleanTest::TearDown(); }
  void fpSetUp() override {
    TracedTest::SetUp();
    m_axis.powerMode = 2;
    m_axis.driveOpMode = MOTION_AXS_OPMODE_VELOCITY;  // the reset wants position mode
    ASSERT_EQ(m_axis.registerInterfaceOutputs(&m_cmd), STS_OK);
    ASSERT_EQ(m_cmd.init(m_src), STS_OK);
    m_cmd.setFrame(&m_frame);
    ASSERT_EQ(m_cmd.resetCmdState(), STS_OK);
  }
  void fpTearDown() override { TracedTest::TearDown(); }
  // Cycles until the reset leaves ACTIVE; the cycles and the last result.
  int run(CmdResult& last, int max = 10000) {
    int cycles = 0;
    do {
      last = m_cmd.execute();
      ++cycles;
    } while (m_cmd.getState() != CmdState::DONE && m_cmd.getState() != CmdState::ABORTED && cycles < max);
    return cycles;
  }

  cmdtest::AxisJobEnv m_env;
  ResetAxis m_axis;
  AxsCmdReset m_cmd;
  FrameDouble m_frame{0x8000000000000001ull, &m_cmd};
  dia::CmdSourceInfo m_src{dia::CmdSourceType::PLC, 7, "plc"};
};

TEST_F(Reset, StepTimeLimitIsInjectableAndGuarded) {
  EXPECT_EQ(AxsCmdResetTestAccess::stepTimeLimit(m_cmd), 4.0);
  for (double bad : {0.0, -1.0, std::nan(""), std::numeric_limits<double>::infinity()}) {
    AxsCmdResetTestAccess::setStepTimeLimit(m_cmd, bad);
    EXPECT_EQ(AxsCmdResetTestAccess::stepTimeLimit(m_cmd), 4.0) << bad;
  }
  AxsCmdResetTestAccess::setStepTimeLimit(m_cmd, 0.25);
  EXPECT_EQ(AxsCmdResetTestAccess::stepTimeLimit(m_cmd), 0.25);
}

struct OpModeTimeoutRow {
  const char* name;
  double stepLimit;
  int cycles;  // until the reset is aborted
  CmdResult result;
  const char* text;
};

class OpModeTimeout : public Reset, public ::testing::WithParamInterface<OpModeTimeoutRow> {};

// The operation-mode step ends by the reset's own step limit, or by the
// switch helper's bound of repeated calls when that comes first; either way
// with the operation-mode code, the diagnosis sent and the axis severe.
TEST_P(OpModeTimeout, OperationModeStepRunsOutOfTime) {
  const OpModeTimeoutRow& row = GetParam();
  AxsCmdResetTestAccess::setStepTimeLimit(m_cmd, row.stepLimit);
  CmdResult last = STS_OK;
  const int cycles = run(last);
  EXPECT_EQ(m_cmd.getState(), CmdState::ABORTED);
  EXPECT_EQ(last, row.result) << std::hex << last;
  EXPECT_EQ(AxsCmdResetTestAccess::stepIndex(m_cmd), 3u) << "the operation-mode step";
  EXPECT_NEAR(cycles, row.cycles, 2);
  EXPECT_EQ(m_axis.m_dia.getMainDiagCode(), 0x090F200Eu);
  EXPECT_EQ(m_axis.m_dia.getDetailedDiagCode(), 0x0C550180u);
  EXPECT_NE(m_axis.m_dia.getDescription().find(row.text), std::string::npos) << m_axis.m_dia.getDescription();
  EXPECT_EQ(m_axis.errLevel, ErrLevel::SEVERE);
  EXPECT_EQ(m_axis.commands.resets, 0) << "no clear command was left active";
}

INSTANTIATE_TEST_SUITE_P(
    Rows, OpModeTimeout,
    ::testing::Values(OpModeTimeoutRow{"stepLimit", 0.1, 102, ERR_TIMEOUT,
                                       "Tried 0.1 seconds; received CmdResult 0x110001 "},
                      OpModeTimeoutRow{"switchBound", 4.0, 504, ERR_TIMEOUT, "Requested opMode: "}),
    [](const auto& info) { return std::string(info.param.name); });

// The reset command is reused: a reset whose operation-mode switch ran out
// of its bound of calls must not hand that count to the next reset, which
// would then give up on its first call of the switch.
TEST_F(Reset, EachResetStartsItsModeSwitchAfresh) {
  CmdResult last = STS_OK;
  const int first = run(last);
  ASSERT_EQ(m_cmd.getState(), CmdState::ABORTED);
  ASSERT_EQ(AxsCmdResetTestAccess::stepIndex(m_cmd), 3u);
  m_frame.setCmdState(CmdState::CREATED);  // the next request hands the command over again
  ASSERT_EQ(m_cmd.resetCmdState(), STS_OK);
  const int second = run(last);
  EXPECT_EQ(m_cmd.getState(), CmdState::ABORTED);
  EXPECT_EQ(AxsCmdResetTestAccess::stepIndex(m_cmd), 3u);
  EXPECT_NEAR(second, first, 2) << "the second switch runs its whole bound again";
}

struct ClearStateRow {
  const char* name;
  std::int32_t clearState;  // of the axis profile's clear command when the reset fails
  bool withTable;
  int resets;
};

class FailedResetClearCommand : public Reset, public ::testing::WithParamInterface<ClearStateRow> {};

// A reset that fails after the drive's clear was started resets the axis
// profile's clear command, and only when it is still active.
TEST_P(FailedResetClearCommand, ResetsTheActiveClearCommand) {
  const ClearStateRow& row = GetParam();
  m_axis.powerMode = 1;  // no operation-mode switch
  m_axis.withProfile = row.withTable;
  m_axis.commands.clearState = row.clearState;
  m_axis.resetAnswer = 0xF0140002u;  // the axis object refuses its reset
  CmdResult last = STS_OK;
  run(last);
  EXPECT_EQ(m_cmd.getState(), CmdState::ABORTED);
  EXPECT_EQ(last, ERR_OBJECT);
  EXPECT_EQ(m_axis.m_dia.getDetailedDiagCode(), 0x0C550163u);
  EXPECT_EQ(m_axis.commands.resets, row.resets);
  if (row.resets != 0) {
    EXPECT_EQ(m_axis.commands.resetType, 0u);
  }
  EXPECT_EQ(m_trace.contains("Axisprofile command ClearDeviceError is aborted."), row.resets != 0);
}

INSTANTIATE_TEST_SUITE_P(Rows, FailedResetClearCommand,
                         ::testing::Values(ClearStateRow{"active", 3, true, 1}, ClearStateRow{"done", 5, true, 0},
                                           ClearStateRow{"idle", 0, true, 0},
                                           ClearStateRow{"noProfile", 3, false, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Reset, ClearCommandAlsoResetWhenTheClearItselfTimesOut) {
  m_axis.powerMode = 1;
  m_axis.clearAnswer = 0x140001;  // the drive's clear never finishes
  m_axis.commands.clearState = 3;
  AxsCmdResetTestAccess::setStepTimeLimit(m_cmd, 0.05);
  CmdResult last = STS_OK;
  run(last);
  EXPECT_EQ(last, ERR_TIMEOUT);
  EXPECT_EQ(m_axis.m_dia.getDetailedDiagCode(), 0x0C550161u);
  EXPECT_EQ(m_axis.commands.resets, 1);
}

// An axis that offers no drive adapter has no device error it could clear:
// the clear step fails as a refused clear, instead of reaching through a
// null adapter, and the reset is aborted.
TEST_F(Reset, AnAxisWithoutDriveAdapterFailsTheClearStep) {
  m_axis.powerMode = 1;
  m_axis.withAdapter = false;
  CmdResult last = STS_OK;
  run(last);
  EXPECT_EQ(m_cmd.getState(), CmdState::ABORTED);
  EXPECT_EQ(last, ERR_DEVICE_PROFILE);
  EXPECT_EQ(m_axis.m_dia.getMainDiagCode(), 0x090F200Eu);
  EXPECT_EQ(m_axis.m_dia.getDetailedDiagCode(), 0x0C550100u);
  // Nor is there a powered drive to switch: the mode step has nothing to do.
  EXPECT_EQ(m_cmd.changeToAvailableOpMode(), STS_OK);
  m_axis.withAdapter = true;
}

struct AbortLevelRow {
  const char* name;
  ErrLevel before;
  int eStops;  // asked of the axis by the abort
};

class FailedResetLevel : public Reset, public ::testing::WithParamInterface<AbortLevelRow> {};

// The abort raises the axis to severe, whose reaction is the axis' own
// emergency stop; an axis already severe or worse is not raised and gets
// the emergency stop from the abort, activated at once, so that the
// aborted reset does not stay its active command.
TEST_P(FailedResetLevel, AnAxisNotRaisedGetsTheEmergencyStop) {
  const AbortLevelRow& row = GetParam();
  m_axis.powerMode = 1;
  m_axis.errLevel = row.before;
  m_axis.clearAnswer = 0x140001;  // the drive's error stays
  AxsCmdResetTestAccess::setStepTimeLimit(m_cmd, 0.05);
  CmdResult last = STS_OK;
  run(last);
  EXPECT_EQ(m_cmd.getState(), CmdState::ABORTED);
  EXPECT_EQ(last, ERR_TIMEOUT);
  EXPECT_EQ(m_axis.eStops, row.eStops);
  if (row.eStops != 0) {
    EXPECT_TRUE(m_axis.eStopActivated);
  }
  EXPECT_GE(static_cast<int>(m_axis.errLevel.load()), static_cast<int>(ErrLevel::SEVERE));
}

INSTANTIATE_TEST_SUITE_P(Rows, FailedResetLevel,
                         ::testing::Values(AbortLevelRow{"none", ErrLevel::UNDEFINED, 0},
                                           AbortLevelRow{"light", ErrLevel::LIGHT, 0},
                                           AbortLevelRow{"severe", ErrLevel::SEVERE, 1},
                                           AbortLevelRow{"critical", ErrLevel::CRITICAL, 1}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
