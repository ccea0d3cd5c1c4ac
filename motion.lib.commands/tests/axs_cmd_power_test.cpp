#include <gtest/gtest.h>

#include "axis_fixture.h"
#include "frame_double.h"
#include "motion/core/cmd/axs/axs_cmd_factory.h"
#include "motion/core/cmd/axs/axs_cmd_power.h"
#include "testing/fp_guard.h"
#include "trace_recorder.h"
#include "axs_cmd_test_access.h"

using namespace motion::core;
using namespace motion::core::cmd;
using namespace motion::core::cmd::axs;
using cmdtest::FrameDouble;

namespace {

class Power : public movtest::TracedTest<testing_support::FpCleanTest> {
 protected:
  void SetUp() override { testing_support::FpCleanTest::SetUp(); }
  void TearDown() override { testing_support::FpCleanTest::TearDown(); }
  void fpSetUp() override {
    TracedTest::SetUp();
    m_axis.m_data.setActualPos(4.0);
    m_axis.m_data.setIpoPos(3.0);
    m_axis.m_data.setIpoVel(1.0);
    m_axis.reportsTakenPowerMode = true;
  }
  void fpTearDown() override { TracedTest::TearDown(); }

  AxsCmdPower* power(bool on, bool buffered = false) {
    if (m_cmd == nullptr) {
      m_cmd = std::make_unique<AxsCmdPower>(buffered);
      EXPECT_EQ(m_axis.registerInterfaceOutputs(m_cmd.get()), STS_OK);
      EXPECT_EQ(m_cmd->init(m_src), STS_OK);
    }
    AxsCmdPowerDatum request(AxsCmdPowerDataT{on});
    EXPECT_EQ(m_cmd->setCmdValues(&request, m_src, &m_axis, buffered), STS_OK);
    m_frames.push_back(std::make_unique<FrameDouble>(m_frames.size() + 1, m_cmd.get()));
    m_cmd->setFrame(m_frames.back().get());
    if (buffered) {
      m_frames.back()->forceState(CmdState::PREPARED);
    } else {
      m_cmd->resetCmdState();
    }
    return m_cmd.get();
  }
  // Every cycle holds the position with velocity 0.
  std::vector<CmdResult> cycles(AxsCmdPower& cmd, int n) {
    std::vector<CmdResult> results;
    for (int i = 0; i < n && cmd.getState() != CmdState::DONE; ++i) {
      results.push_back(cmd.execute());
      EXPECT_EQ(m_axis.m_data.getIpoPos(), AxsCmdTestAccess::holdPosition(cmd));
      EXPECT_EQ(m_axis.m_data.getIpoVel(), 0.0);
    }
    return results;
  }

  cmdtest::AxisJobEnv m_env;
  cmdtest::DriveAxis m_axis;
  dia::CmdSourceInfo m_src{dia::CmdSourceType::DATALAYER, 2, "dl"};
  std::unique_ptr<AxsCmdPower> m_cmd;
  std::vector<std::unique_ptr<FrameDouble>> m_frames;
};

TEST_F(Power, OnWaitsForDriveHomedModeAndFollowing) {
  m_axis.powerAnswers = {0x140001, 0x140001, 0x140000};
  m_axis.driveOpMode = 2;  // the drive comes up in velocity mode
  m_axis.follows = false;
  m_axis.homedFlag = false;
  AxsCmdPower* cmd = power(true);
  EXPECT_EQ(cmd->getPlcOpenCmdType(), statemachine::PlcOpenCmdAxis::POWER_ON);
  const auto first = cycles(*cmd, 4);
  EXPECT_EQ(first, (std::vector<CmdResult>{STS_IN_WORK, STS_IN_WORK, STS_IN_WORK, STS_IN_WORK}));
  // Power on after the third cycle, the position mode requested in the third,
  // reported by the drive in the fourth.
  EXPECT_EQ(m_axis.powerModes, (std::vector<std::uint32_t>{2, 2, 2}));
  EXPECT_EQ(m_axis.switched, (std::vector<std::uint32_t>{1}));
  EXPECT_EQ(m_axis.driveOpMode, 1u);
  m_axis.follows = true;
  EXPECT_EQ(cycles(*cmd, 1), (std::vector<CmdResult>{STS_OK}));
  EXPECT_EQ(cmd->getState(), CmdState::DONE);
  EXPECT_EQ(AxsCmdTestAccess::holdPosition(*cmd), 4.0);  // the actual position when switching on
  EXPECT_FALSE(m_axis.m_data.isHomed());
  EXPECT_EQ(m_axis.stm.done, 1);
  EXPECT_FALSE(cmd->deviceHasToFollow());
}

TEST_F(Power, HomedAnswerPendingKeepsTheCommandPending) {
  m_axis.homedAnswers = {1, 1, 1};
  AxsCmdPower* cmd = power(true);
  EXPECT_EQ(cycles(*cmd, 3), (std::vector<CmdResult>{STS_PENDING, STS_PENDING, STS_PENDING}));
  EXPECT_EQ(m_axis.powerModes.size(), 1u);  // powered in the first cycle already
  EXPECT_EQ(cycles(*cmd, 1), (std::vector<CmdResult>{STS_OK}));
  EXPECT_TRUE(m_axis.m_data.isHomed());
}

TEST_F(Power, HomedStatusByDriveKind) {
  struct Case {
    bool profile;
    bool openLoop;
    int answer;
    bool homed;
    bool diagnosis;
  } cases[] = {
      {false, false, -5, true, false},  // virtual axis: homed, no query
      {true, false, -5, false, true},   // query failed, closed loop: diagnosis once
      {true, true, -5, false, false},   // open loop: no diagnosis
      {true, false, 0, true, false},
  };
  for (const Case& c : cases) {
    m_cmd.reset();
    m_axis.m_dia.clear();
    m_axis.withProfile = c.profile;
    m_axis.m_data.setOpenLoopDrive(c.openLoop);
    m_axis.homedQueries = 0;
    m_axis.homedAnswers = {c.answer, c.answer};
    m_axis.follows = false;  // two cycles
    AxsCmdPower* cmd = power(true);
    cycles(*cmd, 2);
    EXPECT_EQ(m_axis.m_data.isHomed(), c.homed);
    EXPECT_EQ(m_axis.homedQueries, c.profile ? 2 : 0);
    EXPECT_EQ(m_axis.m_dia.getMainDiagCode(), c.diagnosis ? 0x090F0072u : 0u);
    if (c.diagnosis) {
      EXPECT_EQ(m_axis.m_dia.getDetailedDiagCode(), 0x0C560460u);
      EXPECT_EQ(m_axis.m_dia.getDescription(), "Result: 0x0fffffffb");
    }
    m_axis.follows = true;
  }
  EXPECT_TRUE(m_trace.contains("virtual axis, set the homed status to true"));
}

TEST_F(Power, OffHoldsTheInterpolatedPositionAndTouchesNothingElse) {
  AxsCmdPower* cmd = power(false, true);
  EXPECT_EQ(cmd->getPlcOpenCmdType(), statemachine::PlcOpenCmdAxis::POWER_OFF);
  EXPECT_EQ(cycles(*cmd, 1), (std::vector<CmdResult>{STS_OK}));
  EXPECT_EQ(cmd->getState(), CmdState::DONE);
  EXPECT_EQ(AxsCmdTestAccess::holdPosition(*cmd), 3.0);
  EXPECT_EQ(m_axis.powerModes, (std::vector<std::uint32_t>{1}));
  EXPECT_TRUE(m_axis.switched.empty());
  EXPECT_EQ(m_axis.homedQueries, 0);
}

// A profile that takes the power off at once while its drive reports it
// cycles later: the command is done only once the drive reports off, so a
// command behind it never finds the drive still on.
TEST_F(Power, OffIsDoneOnlyOnceTheDriveReportsPowerOff) {
  m_axis.reportsTakenPowerMode = false;
  m_axis.powerMode = 2;
  AxsCmdPower* cmd = power(false, true);
  EXPECT_EQ(cycles(*cmd, 3), (std::vector<CmdResult>{STS_IN_WORK, STS_IN_WORK, STS_IN_WORK}));
  EXPECT_EQ(cmd->getState(), CmdState::ACTIVE);
  EXPECT_EQ(m_axis.powerModes, (std::vector<std::uint32_t>{1})) << "the request is given once";
  m_axis.powerMode = 1;
  EXPECT_EQ(cycles(*cmd, 1), (std::vector<CmdResult>{STS_OK}));
  EXPECT_EQ(cmd->getState(), CmdState::DONE);
  EXPECT_EQ(m_axis.powerModes, (std::vector<std::uint32_t>{1}));
}

// An axis that offers no drive adapter has no drive to switch: on and off
// end as on a virtual axis (no profile), homed, with nothing asked of a
// drive, instead of reaching through a null adapter.
TEST_F(Power, AnAxisWithoutDriveAdapterSwitchesAsAVirtualAxis) {
  m_axis.withAdapter = false;
  m_axis.homedFlag = false;
  AxsCmdPower* on = power(true);
  EXPECT_EQ(cycles(*on, 1), (std::vector<CmdResult>{STS_OK}));
  EXPECT_EQ(on->getState(), CmdState::DONE);
  EXPECT_TRUE(m_axis.m_data.isHomed());
  EXPECT_TRUE(m_trace.contains("virtual axis, set the homed status to true"));
  m_cmd.reset();
  AxsCmdPower* off = power(false);
  EXPECT_EQ(cycles(*off, 1), (std::vector<CmdResult>{STS_OK}));
  EXPECT_EQ(off->getState(), CmdState::DONE);
  EXPECT_TRUE(m_axis.powerModes.empty());
  EXPECT_TRUE(m_axis.switched.empty());
  EXPECT_EQ(m_axis.homedQueries, 0);
  m_axis.withAdapter = true;
}

TEST_F(Power, RefusalsAndBadContainers) {
  m_axis.powerAnswers = {0xF0140002};
  AxsCmdPower* cmd = power(true);
  EXPECT_EQ(cmd->execute(), ERR_DEVICE_PROFILE);
  EXPECT_EQ(cmd->getState(), CmdState::DONE);
  EXPECT_EQ(m_axis.m_dia.getMainDiagCode(), 0x090F2002u);
  EXPECT_EQ(m_axis.m_dia.getDetailedDiagCode(), 0x0C550101u);

  // A drive that never reports the requested mode: the first request and
  // 500 repeated ones, then the time-out.
  m_axis.m_dia.clear();
  m_axis.driveOpMode = 2;
  m_axis.opModeAnswer = 0x140001;
  power(true);
  CmdResult r = STS_IN_WORK;
  int executed = 0;
  for (; executed < 600 && r == STS_IN_WORK; ++executed) r = cmd->execute();
  EXPECT_EQ(r, ERR_TIMEOUT);
  EXPECT_EQ(executed, 502);
  EXPECT_EQ(m_axis.m_dia.getMainDiagCode(), 0x090F2062u);
  EXPECT_EQ(m_axis.m_dia.getDescription(), "Requested opMode: POSITIONING");

  EXPECT_EQ(cmd->setCmdValues(nullptr, m_src, &m_axis, false), ERR_WRONG_DATA_ID);
  CmdAxisPositionDatum other;
  EXPECT_EQ(cmd->setCmdValues(&other, m_src, &m_axis, false), ERR_WRONG_DATA_ID);
  EXPECT_TRUE(m_trace.contains("Power; non-buffered; Wrong command data (IContainer) ID"));

  m_axis.stm.state = statemachine::PlcOpenStateAxis::ERRORSTOP;
  m_axis.m_dia.clear();
  EXPECT_EQ(cmd->isAllowed(), ERR_INVALID_AXS_STATE);
  EXPECT_EQ(m_axis.m_dia.getDescription(), "cmd: Power, axsState: ERRORSTOP");
}

// A switch-on left while its mode switch was running must not hand the
// running switch's context to the next request of the reused command.
TEST_F(Power, NewRequestStartsItsModeSwitchAfresh) {
  m_axis.driveOpMode = 2;
  m_axis.opModeAnswer = 0x140001;  // the drive is still switching
  m_axis.follows = true;
  AxsCmdPower* cmd = power(true);
  EXPECT_EQ(cycles(*cmd, 2), (std::vector<CmdResult>{STS_IN_WORK, STS_IN_WORK}));
  ASSERT_TRUE(AxsCmdTestAccess::opModeContext(*cmd).inProgress);
  ASSERT_EQ(AxsCmdTestAccess::opModeContext(*cmd).count, 1u);
  power(true);
  EXPECT_EQ(cycles(*cmd, 1), (std::vector<CmdResult>{STS_IN_WORK}));
  EXPECT_EQ(AxsCmdTestAccess::opModeContext(*cmd).count, 0u) << "counted from the new request's start";
  m_axis.opModeAnswer = 0x140000;
  EXPECT_EQ(cycles(*cmd, 2), (std::vector<CmdResult>{STS_IN_WORK, STS_OK}));
}

}  // namespace
