#include <gtest/gtest.h>

#include <cfenv>
#include <cmath>
#include <deque>
#include <limits>
#include <memory>

#include "axis_fixture.h"
#include "frame_double.h"
#include "motion/core/cmd/axs/axs_cmd_estop.h"
#include "motion/core/cmd/axs/axs_cmd_factory.h"
#include "motion/core/cmd/axs/axs_cmd_small.h"
#include "motion/core/cmd/axs/axs_cmd_stop_abort.h"
#include "motion/core/cmd/drive_cmd_helper.h"
#include "motion/core/ipo/ipo_factory.h"
#include "motion/core/job/job_data_handler.h"
#include "testing/fp_guard.h"
#include "trace_recorder.h"
#include "axs_cmd_test_access.h"

using namespace motion::core;
using namespace motion::core::cmd;
using namespace motion::core::cmd::axs;
using cmdtest::FrameDouble;

namespace {

using cmdtest::DriveAxis;

class StopAbort : public movtest::TracedTest<testing_support::FpCleanTest> {
 protected:
  void SetUp() override { testing_support::FpCleanTest::SetUp(); }
  void TearDown() override { testing_support::FpCleanTest::TearDown(); }
  void fpSetUp() override { TracedTest::SetUp(); }
  void fpTearDown() override { TracedTest::TearDown(); }

  template <typename T>
  T* allocated(AxsCmdType type) {
    IAxsCmd* cmd = m_factory.allocateNonBuffCmd(type, m_axis);
    EXPECT_EQ(m_axis.registerInterfaceOutputs(cmd->toICmd()), STS_OK);
    EXPECT_EQ(cmd->toICmd()->init(m_src), STS_OK);
    return static_cast<T*>(cmd->toICmd());
  }
  // The kernel's hand-over of a non-buffered request: a new ring frame, then activation.
  void start(AxsCmdStopAbortBase& cmd) {
    m_frames.push_back(std::make_unique<FrameDouble>(0x8000000000000000ull + m_frames.size(), &cmd));
    cmd.setFrame(m_frames.back().get());
    EXPECT_EQ(cmd.resetCmdState(), STS_OK);
  }
  // Cycles until the command leaves ACTIVE; braking within dec each cycle.
  int run(AxsCmdStopAbortBase& cmd, double dec, int max = 10000) {
    int cycles = 0;
    double lastVel = m_axis.m_data.getIpoVel();
    do {
      const CmdResult r = cmd.execute();
      EXPECT_FALSE(isCmdFailure(r)) << std::hex << r;
      if (isCmdFailure(r)) break;
      const double vel = m_axis.m_data.getIpoVel();
      EXPECT_LE(std::fabs(vel - lastVel), dec * 0.001 + 1e-9);
      EXPECT_LE(std::fabs(vel), std::fabs(lastVel) + 1e-12);
      lastVel = vel;
      ++cycles;
    } while (cmd.getState() == CmdState::ACTIVE && cycles < max);
    return cycles;
  }
  void moving(double pos, double vel) {
    m_axis.m_data.setIpoPos(pos);
    m_axis.m_data.setIpoVel(vel);
    m_axis.m_data.setIpoAcc(0.0);
  }

  cmdtest::AxisJobEnv m_env;
  DriveAxis m_axis;
  AxsCmdFactory m_factory;
  dia::CmdSourceInfo m_src{dia::CmdSourceType::PLC, 7, "plc"};
  std::vector<std::unique_ptr<FrameDouble>> m_frames;
};

TEST_F(StopAbort, StopBrakesToStandstillAndHoldsUntilReleased) {
  auto* stop = allocated<AxsCmdStop>(AxsCmdType::AXS_CMD_STOP);
  moving(10.0, 50.0);
  AxsCmdStopDatum request(AxsCmdStopDataT{true, {500.0, 0.0, 0.0}});
  ASSERT_EQ(stop->setCmdValues(&request, m_src, &m_axis, false), STS_OK);
  EXPECT_EQ(stop->getPlcOpenCmdType(), statemachine::PlcOpenCmdAxis::STOP);
  start(*stop);
  EXPECT_GT(run(*stop, 500.0), 50);
  EXPECT_EQ(stop->getState(), CmdState::DONE);
  // v^2 / 2d = 2.5 from 10, reached at standstill.
  EXPECT_NEAR(AxsCmdTestAccess::targetPos(*stop).pos, 12.5, 1e-9);
  EXPECT_NEAR(m_axis.m_data.getIpoPos(), 12.5, 1e-9);
  EXPECT_EQ(m_axis.m_data.getIpoVel(), 0.0);
  EXPECT_EQ(m_axis.m_data.getAbsTargetPos(), AxsCmdTestAccess::targetPos(*stop).pos);
  EXPECT_EQ(m_axis.halts, (std::vector<bool>{true}));
  EXPECT_TRUE(AxsCmdTestAccess::stopActive(*stop));
  EXPECT_FALSE(stop->deviceHasToFollow());
  EXPECT_EQ(m_axis.stm.done, 1);

  // The release: halt off, default operation mode, done.
  AxsCmdStopDatum release(AxsCmdStopDataT{false, {0.0, 0.0, 0.0}});  // any limits pass
  ASSERT_EQ(stop->setCmdValues(&release, m_src, &m_axis, false), STS_OK);
  EXPECT_EQ(stop->getPlcOpenCmdType(), statemachine::PlcOpenCmdAxis::UNSTOP);
  start(*stop);
  EXPECT_EQ(stop->execute(), STS_OK);
  EXPECT_EQ(stop->getState(), CmdState::DONE);
  EXPECT_EQ(m_axis.halts, (std::vector<bool>{true, false}));
  // The drive positions already: the switch back is done at once.
  EXPECT_TRUE(m_axis.switched.empty());
  EXPECT_TRUE(m_trace.contains("Switching to OpMode POSITIONING --> done."));
  EXPECT_FALSE(AxsCmdTestAccess::stopActive(*stop));
  EXPECT_TRUE(stop->deviceHasToFollow());
}

// The drive answers a released halt some cycles later: until it does, the
// stop stays active and the drive need not follow the set-points.
TEST_F(StopAbort, TheStopStaysActiveUntilTheDriveHasLeftItsHalt) {
  auto* stop = allocated<AxsCmdStop>(AxsCmdType::AXS_CMD_STOP);
  moving(10.0, 0.0);
  AxsCmdStopDatum request(AxsCmdStopDataT{true, {500.0, 0.0, 0.0}});
  ASSERT_EQ(stop->setCmdValues(&request, m_src, &m_axis, false), STS_OK);
  start(*stop);
  run(*stop, 500.0);
  ASSERT_EQ(stop->getState(), CmdState::DONE);
  ASSERT_TRUE(AxsCmdTestAccess::stopActive(*stop));

  AxsCmdStopDatum release(AxsCmdStopDataT{false, {0.0, 0.0, 0.0}});
  ASSERT_EQ(stop->setCmdValues(&release, m_src, &m_axis, false), STS_OK);
  m_axis.haltAnswers = {0x140001, 0x140001, 0x140001, 0x140000};
  start(*stop);
  for (int cycle = 0; cycle < 3; ++cycle) {
    EXPECT_EQ(stop->execute(), STS_IN_WORK) << cycle;
    EXPECT_TRUE(AxsCmdTestAccess::stopActive(*stop)) << cycle;
    EXPECT_FALSE(stop->deviceHasToFollow()) << cycle;
  }
  EXPECT_EQ(stop->execute(), STS_OK);
  EXPECT_EQ(stop->getState(), CmdState::DONE);
  EXPECT_FALSE(AxsCmdTestAccess::stopActive(*stop));
  EXPECT_TRUE(stop->deviceHasToFollow());
}

TEST_F(StopAbort, AbortMakesItsLimitsReasonableAndFreesTheAxis) {
  cfg::AxsLimT lim = m_axis.m_cfg.getLim();
  lim.dec = 1e9;  // far above what 100 m/s in 1 ms can use
  m_axis.m_cfg.setLim(lim);
  auto* abort = allocated<AxsCmdAbort>(AxsCmdType::AXS_CMD_ABORT);
  moving(0.0, -20.0);
  AxsCmdAbortDatum request(DynamicBreakLimitsT{5e8, 0.0, 0.0});
  ASSERT_EQ(abort->setCmdValues(&request, m_src, &m_axis, false), STS_OK);
  start(*abort);
  EXPECT_GE(run(*abort, 2e5), 1);
  EXPECT_GT(AxsCmdTestAccess::brakingDec(*abort), 0.0);
  EXPECT_LE(AxsCmdTestAccess::brakingDec(*abort), 2.0 * 100.0 / 0.001 + 1e-6);  // 2 vmax / T
  EXPECT_EQ(abort->getState(), CmdState::DONE);
  EXPECT_EQ(m_axis.m_data.getIpoVel(), 0.0);
  EXPECT_LT(m_axis.m_data.getIpoPos(), 0.0);
  EXPECT_TRUE(m_axis.switched.empty()) << "the drive positions already";
  EXPECT_TRUE(m_trace.contains("Switching to OpMode POSITIONING --> done."));
  EXPECT_TRUE(m_axis.halts.empty());
  EXPECT_TRUE(abort->isAbortCmd());
  EXPECT_EQ(abort->getPlcOpenCmdType(), statemachine::PlcOpenCmdAxis::ABORT);

  // Commanded above the axis limit: a warning, then the axis' deceleration.
  lim.dec = 10.0;
  m_axis.m_cfg.setLim(lim);
  m_axis.m_dia.clear();
  AxsCmdAbortDatum high(DynamicBreakLimitsT{20.0, 0.0, 0.0});
  ASSERT_EQ(abort->setCmdValues(&high, m_src, &m_axis, false), STS_OK);
  EXPECT_EQ(m_axis.m_dia.getMainDiagCode(), 0x090E0000u);
  EXPECT_EQ(m_axis.m_dia.getDetailedDiagCode(), 0x0C560102u);
  moving(0.0, 1.0);
  start(*abort);
  run(*abort, 10.0);
  EXPECT_DOUBLE_EQ(AxsCmdTestAccess::brakingDec(*abort), 10.0);
  EXPECT_NEAR(AxsCmdTestAccess::targetPos(*abort).pos, 0.05, 1e-9);
}

TEST_F(StopAbort, BrakingLimitsThatCannotStopTheAxisAreRefused) {
  auto* stop = allocated<AxsCmdStop>(AxsCmdType::AXS_CMD_STOP);
  auto* abort = allocated<AxsCmdAbort>(AxsCmdType::AXS_CMD_ABORT);
  const double nan = std::nan("");
  struct Case {
    DynamicBreakLimitsT l;
    CmdResult result;
    std::uint32_t detailed;
  } cases[] = {
      {{0.0, 0.0, 0.0}, ERR_NOK, 0x0C560102},
      {{nan, 0.0, 0.0}, ERR_NOK, 0x0C560102},
      {{-5.0, 0.0, 0.0}, ERR_NOK, 0x0C560102},
      {{5.0, nan, 0.0}, ERR_NOK, 0x0C560104},
      {{5.0, -1.0, 0.0}, ERR_NOK, 0x0C560104},
      {{5.0, 0.0, 0.0}, STS_OK, 0},  // jerk 0: no jerk limit
      {{1e-10, 0.0, 0.0}, STS_OK, 0},  // at rest the minimum is 1e-10
  };
  moving(0.0, 0.0);
  for (const Case& c : cases) {
    m_axis.m_dia.clear();
    AxsCmdAbortDatum a(c.l);
    EXPECT_EQ(abort->setCmdValues(&a, m_src, &m_axis, false), c.result) << c.l.dec << " " << c.l.jerkDec;
    AxsCmdStopDatum s(AxsCmdStopDataT{true, c.l});
    EXPECT_EQ(stop->setCmdValues(&s, m_src, &m_axis, false), c.result);
    if (c.detailed != 0) {
      EXPECT_EQ(m_axis.m_dia.getMainDiagCode(), 0x090F2065u);  // the stop's, set last
      EXPECT_EQ(m_axis.m_dia.getDetailedDiagCode(), c.detailed);
      EXPECT_EQ(m_axis.m_dia.getDescription().rfind("limit to break: ", 0), 0u);
    }
  }
  m_axis.m_dia.clear();
  AxsCmdAbortDatum zero(DynamicBreakLimitsT{0.0, 0.0, 0.0});
  EXPECT_EQ(abort->setCmdValues(&zero, m_src, &m_axis, false), ERR_NOK);
  EXPECT_EQ(m_axis.m_dia.getMainDiagCode(), 0x090F200Du);
  AxsCmdStopDatum release(AxsCmdStopDataT{false, {0.0, 0.0, 0.0}});
  EXPECT_EQ(stop->setCmdValues(&release, m_src, &m_axis, false), STS_OK);
  EXPECT_EQ(stop->setCmdValues(&zero, m_src, &m_axis, false), ERR_WRONG_DATA_ID);
  EXPECT_EQ(abort->setCmdValues(nullptr, m_src, &m_axis, false), ERR_WRONG_DATA_ID);
}

// An infinite deceleration is clamped to the axis' own with a warning. An
// infinite jerk on an axis without a jerk limit has nothing to be clamped
// to and is refused: the stop ramp planned with it computes jerk times 0,
// which is no number and raises the invalid flag in the cycle (last step).
TEST_F(StopAbort, InfiniteBrakingLimitsAreClampedOrRefused) {
  auto* stop = allocated<AxsCmdStop>(AxsCmdType::AXS_CMD_STOP);
  auto* abort = allocated<AxsCmdAbort>(AxsCmdType::AXS_CMD_ABORT);
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    const char* what;
    DynamicBreakLimitsT l;
    CmdResult result;
    std::uint32_t mainCode;
    std::uint32_t detailed;
  } cases[] = {
      {"infinite deceleration", {inf, 0.0, 0.0}, STS_OK, 0x090E0000u, 0x0C560102u},
      {"infinite jerk, axis without jerk limit", {5.0, inf, 0.0}, ERR_NOK, 0x090F2065u, 0x0C560104u},
  };
  moving(0.0, 1.0);
  for (const Case& c : cases) {
    m_axis.m_dia.clear();
    AxsCmdAbortDatum a(c.l);
    EXPECT_EQ(abort->setCmdValues(&a, m_src, &m_axis, false), c.result) << c.what;
    AxsCmdStopDatum s(AxsCmdStopDataT{true, c.l});
    EXPECT_EQ(stop->setCmdValues(&s, m_src, &m_axis, false), c.result) << c.what;
    EXPECT_EQ(m_axis.m_dia.getMainDiagCode(), c.mainCode) << c.what;
    EXPECT_EQ(m_axis.m_dia.getDetailedDiagCode(), c.detailed) << c.what;
  }
  // The clamped stop brakes with the axis' deceleration.
  AxsCmdStopDatum clamped(AxsCmdStopDataT{true, {inf, 0.0, 0.0}});
  ASSERT_EQ(stop->setCmdValues(&clamped, m_src, &m_axis, false), STS_OK);
  start(*stop);
  run(*stop, 1000.0);
  EXPECT_EQ(stop->getState(), CmdState::DONE);
  EXPECT_EQ(m_axis.m_data.getIpoVel(), 0.0);

  std::unique_ptr<ipo::IIpo> ramp(::getIpo(ipo::IPO_KIND_STOP));
  ASSERT_NE(ramp, nullptr);
  ramp->setCmdMaxDeceleration(5.0);
  ramp->setCmdMaxJerkDec(inf);
  ramp->setStartVelocity(1.0);
  ramp->setStartAcceleration(0.0);
  ramp->activateRecalculation();
  (void)ramp->prepare();
  EXPECT_NE(std::fetestexcept(FE_INVALID), 0);
  std::feclearexcept(FE_ALL_EXCEPT);
}

// A jerk that is no number, commanded to an axis whose jerk at deceleration is
// below 1e-4 while it limits the jerk, is taken over by the axis' jerk with the
// warning; where the axis' jerk at deceleration is higher, or the axis has no
// jerk limit, it would stay and is refused.
TEST_F(StopAbort, AJerkThatIsNoNumberTakesTheAxisJerkOrIsRefused) {
  auto* stop = allocated<AxsCmdStop>(AxsCmdType::AXS_CMD_STOP);
  auto* abort = allocated<AxsCmdAbort>(AxsCmdType::AXS_CMD_ABORT);
  const double nan = std::nan("");
  struct Case {
    double axisJerkAcc;
    double axisJerkDec;
    CmdResult result;
    std::uint32_t mainCode;
    std::uint32_t detailed;
  } cases[] = {
      {50.0, 5e-5, STS_OK, 0x090E0000u, 0x0C560104u},
      {50.0, 40.0, ERR_NOK, 0x090F2065u, 0x0C560104u},
      {0.0, 0.0, ERR_NOK, 0x090F2065u, 0x0C560104u},
  };
  moving(0.0, 1.0);
  for (const Case& c : cases) {
    cfg::AxsLimT lim = m_axis.m_cfg.getLim();
    lim.jerkAcc = c.axisJerkAcc;
    lim.jerkDec = c.axisJerkDec;
    ASSERT_TRUE(m_axis.m_cfg.setLim(lim));
    ASSERT_EQ(m_axis.m_cfg.getLim().jerkDec, c.axisJerkDec);
    m_axis.m_dia.clear();
    std::feclearexcept(FE_ALL_EXCEPT);
    AxsCmdAbortDatum a(DynamicBreakLimitsT{5.0, nan, 0.0});
    EXPECT_EQ(abort->setCmdValues(&a, m_src, &m_axis, false), c.result) << c.axisJerkDec;
    AxsCmdStopDatum s(AxsCmdStopDataT{true, {5.0, nan, 0.0}});
    EXPECT_EQ(stop->setCmdValues(&s, m_src, &m_axis, false), c.result) << c.axisJerkDec;
    EXPECT_EQ(std::fetestexcept(testing_support::kFatalFpFlags), 0) << c.axisJerkDec;
    EXPECT_EQ(m_axis.m_dia.getMainDiagCode(), c.mainCode) << c.axisJerkDec;
    EXPECT_EQ(m_axis.m_dia.getDetailedDiagCode(), c.detailed) << c.axisJerkDec;
    if (c.result == STS_OK) {
      EXPECT_EQ(m_axis.m_dia.getDescription().rfind("limit: ", 0), 0u) << m_axis.m_dia.getDescription();
      EXPECT_EQ(m_axis.m_dia.getDescription().find("(no jerk limit)"), std::string::npos);
      start(*stop);
      EXPECT_EQ(stop->execute(), STS_IN_WORK);
      EXPECT_EQ(AxsCmdTestAccess::brakingJerk(*stop), 5e-5) << "the axis' jerk at deceleration";
      EXPECT_EQ(std::fetestexcept(testing_support::kFatalFpFlags), 0);
    }
  }
}

// Without a usable cycle time the braking profile's elapsed time never
// reaches its end: the profile is refused before anything is written, and
// the abort takes its limits as commanded instead of dividing by the cycle.
// A drive that halts itself in torque mode needs no cycle time.
TEST_F(StopAbort, UnusableCycleTimeRefusesTheProfileWithoutRaisingAFlag) {
  auto* stop = allocated<AxsCmdStop>(AxsCmdType::AXS_CMD_STOP);
  auto* abort = allocated<AxsCmdAbort>(AxsCmdType::AXS_CMD_ABORT);
  AxsCmdStopDatum stopRequest(AxsCmdStopDataT{true, {100.0, 0.0, 0.0}});
  AxsCmdAbortDatum abortRequest(DynamicBreakLimitsT{100.0, 0.0, 0.0});
  for (double cycle : {0.0, -0.001, std::nan(""), std::numeric_limits<double>::infinity()}) {
    SCOPED_TRACE(cycle);
    m_axis.cycleTime = cycle;
    m_axis.driveOpMode = 1;
    for (AxsCmdStopAbortBase* cmd : std::initializer_list<AxsCmdStopAbortBase*>{stop, abort}) {
      moving(10.0, 50.0);
      ASSERT_EQ(stop->setCmdValues(&stopRequest, m_src, &m_axis, false), STS_OK);
      ASSERT_EQ(abort->setCmdValues(&abortRequest, m_src, &m_axis, false), STS_OK);
      start(*cmd);
      m_trace.clear();
      EXPECT_EQ(cmd->execute(), ERR_INVALID_POINTER) << cmd->getCmdName();
      EXPECT_FALSE(m_trace.contains("is nullptr")) << cmd->getCmdName();
      EXPECT_NE(cmd->getState(), CmdState::ACTIVE) << cmd->getCmdName();
      EXPECT_EQ(m_axis.m_data.getIpoPos(), 10.0) << cmd->getCmdName();
      EXPECT_EQ(m_axis.m_data.getIpoVel(), 50.0) << cmd->getCmdName();
      EXPECT_EQ(std::fetestexcept(testing_support::kFatalFpFlags), 0) << cmd->getCmdName();
    }
    m_axis.driveOpMode = 3;
    m_axis.halts.clear();
    ASSERT_EQ(abort->setCmdValues(&abortRequest, m_src, &m_axis, false), STS_OK);
    start(*abort);
    // Back to the position mode, which the drive reports in the next cycle.
    EXPECT_EQ(abort->execute(), STS_IN_WORK);
    EXPECT_EQ(abort->execute(), STS_OK);
    EXPECT_EQ(abort->getState(), CmdState::DONE);
    // The release is asked again in each cycle of the switch back.
    EXPECT_EQ(m_axis.halts, (std::vector<bool>{true, false, false}));
    EXPECT_EQ(std::fetestexcept(testing_support::kFatalFpFlags), 0);
  }
  m_axis.cycleTime = 0.001;
}

TEST_F(StopAbort, TorqueModeHaltsTheDriveInsteadOfAProfile) {
  m_axis.driveOpMode = 3;
  moving(3.0, 5.0);
  auto* stop = allocated<AxsCmdStop>(AxsCmdType::AXS_CMD_STOP);
  AxsCmdStopDatum request(AxsCmdStopDataT{true, {100.0, 0.0, 0.0}});
  ASSERT_EQ(stop->setCmdValues(&request, m_src, &m_axis, false), STS_OK);
  m_axis.haltAnswers = {0x140001, 0x140000};  // the drive takes a cycle
  start(*stop);
  EXPECT_EQ(stop->execute(), STS_IN_WORK);
  EXPECT_EQ(stop->execute(), STS_OK);
  EXPECT_EQ(stop->getState(), CmdState::DONE);
  EXPECT_TRUE(AxsCmdTestAccess::torqueMode(*stop));
  EXPECT_EQ(AxsCmdTestAccess::targetPos(*stop).isSet, 0);
  EXPECT_EQ(m_axis.m_data.getIpoPos(), 3.0);  // no profile ran

  auto* abort = allocated<AxsCmdAbort>(AxsCmdType::AXS_CMD_ABORT);
  AxsCmdAbortDatum limits(DynamicBreakLimitsT{100.0, 0.0, 0.0});
  ASSERT_EQ(abort->setCmdValues(&limits, m_src, &m_axis, false), STS_OK);
  m_axis.halts.clear();
  start(*abort);
  // Back to the position mode, which the drive reports in the next cycle.
  EXPECT_EQ(abort->execute(), STS_IN_WORK);
  EXPECT_FALSE(abort->deviceHasToFollow()) << "the mode is still being restored";
  EXPECT_EQ(abort->execute(), STS_OK);
  EXPECT_EQ(abort->getState(), CmdState::DONE);
  EXPECT_EQ(m_axis.halts, (std::vector<bool>{true, false, false})) << "released again while switching back";
  EXPECT_TRUE(abort->deviceHasToFollow());  // operation mode restored

  // A refused halt.
  m_axis.haltAnswers = {0xF0140002};
  start(*stop);
  m_axis.m_dia.clear();
  EXPECT_EQ(stop->execute(), ERR_DEVICE_PROFILE);
  EXPECT_EQ(m_axis.m_dia.getMainDiagCode(), 0x090F2002u);
  EXPECT_EQ(m_axis.m_dia.getDetailedDiagCode(), 0x0C550101u);
}

// Torque mode is what the axis' drive adapter reports: an axis without
// one is virtual and brakes with the profile.
TEST_F(StopAbort, WithoutDriveAdapterNoCommandTakesTorqueMode) {
  m_axis.driveOpMode = 3;
  m_axis.withAdapter = false;
  auto* stop = allocated<AxsCmdStop>(AxsCmdType::AXS_CMD_STOP);
  auto* abort = allocated<AxsCmdAbort>(AxsCmdType::AXS_CMD_ABORT);
  auto* estop = allocated<AxsCmdEmergencyStop>(AxsCmdType::AXS_CMD_E_STOP);
  AxsCmdStopDatum stopRequest(AxsCmdStopDataT{true, {100.0, 0.0, 0.0}});
  AxsCmdAbortDatum abortRequest(DynamicBreakLimitsT{100.0, 0.0, 0.0});
  for (AxsCmdStopAbortBase* cmd : std::initializer_list<AxsCmdStopAbortBase*>{stop, abort, estop}) {
    SCOPED_TRACE(cmd->getCmdName());
    moving(3.0, 5.0);
    ASSERT_EQ(stop->setCmdValues(&stopRequest, m_src, &m_axis, false), STS_OK);
    ASSERT_EQ(abort->setCmdValues(&abortRequest, m_src, &m_axis, false), STS_OK);
    m_axis.halts.clear();
    start(*cmd);
    EXPECT_EQ(cmd->execute(), STS_IN_WORK);
    EXPECT_FALSE(AxsCmdTestAccess::torqueMode(*cmd));
    EXPECT_TRUE(m_axis.halts.empty()) << "braking, not halting";
    EXPECT_GT(m_axis.m_data.getIpoPos(), 3.0) << "the profile ran";
  }
  m_axis.withAdapter = true;
  m_axis.driveOpMode = 1;
}

// The stop and the abort end the interrupts running in the axis' additional
// slots through the object's own slot operations: the interrupt's exit
// runs, an active frame becomes ABORTED and goes back to the axis; other
// additional commands stay.
TEST_F(StopAbort, StopAndAbortEndTheInterruptsInTheAxisSlots) {
  auto* stop = allocated<AxsCmdStop>(AxsCmdType::AXS_CMD_STOP);
  auto* abort = allocated<AxsCmdAbort>(AxsCmdType::AXS_CMD_ABORT);
  AxsCmdStopDatum stopRequest(AxsCmdStopDataT{true, {100.0, 0.0, 0.0}});
  AxsCmdAbortDatum abortRequest(DynamicBreakLimitsT{100.0, 0.0, 0.0});
  ASSERT_EQ(stop->setCmdValues(&stopRequest, m_src, &m_axis, false), STS_OK);
  ASSERT_EQ(abort->setCmdValues(&abortRequest, m_src, &m_axis, false), STS_OK);
  AxsCmdInterrupt interrupt;
  AxsCmdContinue other;
  for (ICmd* c : std::initializer_list<ICmd*>{&interrupt, &other}) {
    ASSERT_EQ(m_axis.registerInterfaceOutputs(c), STS_OK);
    ASSERT_EQ(c->init(m_src), STS_OK);
  }
  for (AxsCmdStopAbortBase* cmd : std::initializer_list<AxsCmdStopAbortBase*>{stop, abort}) {
    SCOPED_TRACE(cmd->getCmdName());
    FrameDouble interruptFrame(11, &interrupt);
    FrameDouble otherFrame(12, &other);
    interruptFrame.setCmdState(CmdState::ACTIVE);
    otherFrame.setCmdState(CmdState::ACTIVE);
    m_axis.m_data.setInterruptActive(true);
    m_axis.slotFrames = {};
    m_axis.slotFrames[3] = &interruptFrame;
    m_axis.slotFrames[1] = &otherFrame;
    m_axis.garbage.clear();
    moving(3.0, 5.0);
    start(*cmd);
    EXPECT_EQ(cmd->execute(), STS_IN_WORK);
    EXPECT_FALSE(m_axis.m_data.getInterruptActive()) << "the interrupt's exit ran";
    EXPECT_EQ(interruptFrame.getCmdState(), CmdState::ABORTED);
    ASSERT_EQ(m_axis.garbage.size(), 1u);
    EXPECT_EQ(m_axis.garbage[0], &interruptFrame);
    EXPECT_EQ(m_axis.slotFrames[3], nullptr);
    EXPECT_EQ(m_axis.slotFrames[1], &otherFrame) << "only interrupts end";
    EXPECT_EQ(otherFrame.getCmdState(), CmdState::ACTIVE);
    m_axis.slotFrames = {};
  }
}

// An axis that offers no drive adapter has no drive to halt, power off or
// switch: the stop, the release, the abort and the emergency stop end as on
// a virtual axis instead of reaching through a null adapter.
TEST_F(StopAbort, WithoutDriveAdapterEveryCommandEndsAsOnAVirtualAxis) {
  m_axis.withAdapter = false;
  auto* stop = allocated<AxsCmdStop>(AxsCmdType::AXS_CMD_STOP);
  auto* abort = allocated<AxsCmdAbort>(AxsCmdType::AXS_CMD_ABORT);
  auto* estop = allocated<AxsCmdEmergencyStop>(AxsCmdType::AXS_CMD_E_STOP);
  AxsCmdStopDatum stopRequest(AxsCmdStopDataT{true, {100.0, 0.0, 0.0}});
  AxsCmdStopDatum releaseRequest(AxsCmdStopDataT{false, {0.0, 0.0, 0.0}});
  AxsCmdAbortDatum abortRequest(DynamicBreakLimitsT{100.0, 0.0, 0.0});
  struct Case {
    AxsCmdStopAbortBase* cmd;
    const IContainer* request;
    bool moving;
  } cases[] = {{stop, &stopRequest, true}, {stop, &releaseRequest, false}, {abort, &abortRequest, true},
               {estop, nullptr, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cmd->getCmdName());
    if (c.request != nullptr) {
      ASSERT_EQ(c.cmd->setCmdValues(c.request, m_src, &m_axis, false), STS_OK);
    }
    if (c.moving) {
      moving(3.0, 5.0);
    }
    start(*c.cmd);
    run(*c.cmd, 1000.0);
    EXPECT_EQ(c.cmd->getState(), CmdState::DONE);
    EXPECT_EQ(m_axis.m_data.getIpoVel(), 0.0);
  }
  EXPECT_TRUE(m_axis.halts.empty());
  EXPECT_TRUE(m_axis.powerModes.empty());
  EXPECT_TRUE(m_axis.switched.empty());
  m_axis.withAdapter = true;
}

TEST_F(StopAbort, AbortingDriveCommandsAreFollowed) {
  auto* abort = allocated<AxsCmdAbort>(AxsCmdType::AXS_CMD_ABORT);
  AxsCmdAbortDatum limits(DynamicBreakLimitsT{100.0, 0.0, 0.0});
  ASSERT_EQ(abort->setCmdValues(&limits, m_src, &m_axis, false), STS_OK);
  m_axis.abortingCycles = 1;
  m_axis.m_data.setActualPos(7.0);
  start(*abort);
  EXPECT_EQ(abort->execute(), STS_IN_WORK);
  EXPECT_TRUE(AxsCmdTestAccess::driveCmdsWereAborting(*abort));
  EXPECT_FALSE(abort->deviceHasToFollow());
  EXPECT_EQ(m_axis.m_data.getIpoPos(), 7.0);
  m_axis.abortingCycles = 0;
  m_axis.m_data.setActualPos(7.5);
  EXPECT_EQ(abort->execute(), STS_OK);
  EXPECT_EQ(abort->getState(), CmdState::DONE);
  EXPECT_EQ(AxsCmdTestAccess::targetPos(*abort).pos, 7.5);
  EXPECT_EQ(AxsCmdTestAccess::targetPos(*abort).isSet, 1);
}

// The switch back to the default mode as the drive answers it: a request
// the drive takes, another mode's switch still running, a drive that never
// reports the mode, a drive that refuses the request.
TEST_F(StopAbort, OperationModeSwitchAnswers) {
  struct Case {
    const char* name;
    MotionResult driveAnswer;
    bool otherSwitchRunning;
    std::vector<CmdResult> results;  // the last one of a long run stands alone
    std::uint32_t detailed;
    const char* text;
  } cases[] = {
      {"taken", 0x140000, false, {STS_IN_WORK, STS_OK}, 0, nullptr},
      {"another switch", 0x140000, true, {ERR_OBJECT}, 0x0C550186,
       "Requested opMode: POSITIONING, Active switch to: VELOCITY"},
      {"never reported", 0x140001, false, {ERR_TIMEOUT}, 0x0C550180, "Requested opMode: POSITIONING"},
      {"refused", 0xF0140002, false, {ERR_NOK}, 0x0C550182, "Requested opMode: POSITIONING; Result f0000004"},
  };
  auto* abort = allocated<AxsCmdAbort>(AxsCmdType::AXS_CMD_ABORT);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    m_axis.m_dia.clear();
    m_trace.clear();
    moving(0.0, 0.0);
    m_axis.driveOpMode = 2;
    m_axis.opModeAnswer = c.driveAnswer;
    m_axis.lastRequestedOpMode = c.otherSwitchRunning ? 2 : 1;
    m_axis.m_data.setOpModeSwitchOngoing(c.otherSwitchRunning);
    AxsCmdAbortDatum limits(DynamicBreakLimitsT{100.0, 0.0, 0.0});
    ASSERT_EQ(abort->setCmdValues(&limits, m_src, &m_axis, false), STS_OK);
    start(*abort);
    std::vector<CmdResult> results;
    CmdResult r = STS_IN_WORK;
    for (int i = 0; i < 600 && r == STS_IN_WORK; ++i) {
      r = abort->execute();
      if (r != STS_IN_WORK || results.empty()) results.push_back(r);
    }
    if (c.driveAnswer == 0x140001) {
      ASSERT_EQ(results.size(), 2u);
      results.erase(results.begin());
    }
    EXPECT_EQ(results, c.results);
    if (c.detailed != 0) {
      EXPECT_EQ(m_axis.m_dia.getMainDiagCode(), 0x090F200Du);
      EXPECT_EQ(m_axis.m_dia.getDetailedDiagCode(), c.detailed);
      EXPECT_EQ(m_axis.m_dia.getDescription(), c.text);
      EXPECT_TRUE(m_trace.contains("OpMode switch failed; result"));
    } else {
      EXPECT_EQ(abort->getState(), CmdState::DONE);
      EXPECT_EQ(m_axis.driveOpMode, 1u);
    }
  }
  m_axis.opModeAnswer = 0x140000;
  m_axis.driveOpMode = 1;
}

// A request whose mode switch was left running (the command replaced
// half-way) does not hand its switch state to the next request.
TEST_F(StopAbort, ANewRequestStartsItsModeSwitchAfresh) {
  auto* abort = allocated<AxsCmdAbort>(AxsCmdType::AXS_CMD_ABORT);
  moving(0.0, 0.0);
  m_axis.driveOpMode = 2;
  m_axis.opModeAnswer = 0x140001;  // the drive is still switching
  AxsCmdAbortDatum limits(DynamicBreakLimitsT{100.0, 0.0, 0.0});
  ASSERT_EQ(abort->setCmdValues(&limits, m_src, &m_axis, false), STS_OK);
  start(*abort);
  EXPECT_EQ(abort->execute(), STS_IN_WORK);
  EXPECT_EQ(abort->execute(), STS_IN_WORK);
  ASSERT_TRUE(AxsCmdTestAccess::opModeContext(*abort).inProgress);
  ASSERT_EQ(AxsCmdTestAccess::opModeContext(*abort).count, 1u);
  ASSERT_EQ(abort->setCmdValues(&limits, m_src, &m_axis, false), STS_OK);
  start(*abort);
  EXPECT_EQ(abort->execute(), STS_IN_WORK);
  EXPECT_EQ(AxsCmdTestAccess::opModeContext(*abort).count, 0u) << "counted from the new request's start";
  m_axis.opModeAnswer = 0x140000;
  EXPECT_EQ(abort->execute(), STS_IN_WORK);
  EXPECT_EQ(abort->execute(), STS_OK);
  EXPECT_EQ(abort->getState(), CmdState::DONE);
}

TEST_F(StopAbort, RefusedByTheAxisStateMachineAndVirtualAxis) {
  auto* stop = allocated<AxsCmdStop>(AxsCmdType::AXS_CMD_STOP);
  AxsCmdStopDatum request(AxsCmdStopDataT{true, {100.0, 0.0, 0.0}});
  ASSERT_EQ(stop->setCmdValues(&request, m_src, &m_axis, false), STS_OK);
  m_axis.stm.state = statemachine::PlcOpenStateAxis::DISABLED;
  start(*stop);
  EXPECT_EQ(stop->execute(), ERR_INVALID_AXS_STATE);
  EXPECT_TRUE(m_trace.contains("Invalid AxsState: DISABLED"));

  // An axis without drive adapter: a virtual axis, traced as such.
  cmdtest::AxisDouble virtualAxis;
  virtualAxis.withDrive = false;
  m_trace.clear();
  CmdTrace trace;
  trace.init("Stop", false);
  EXPECT_FALSE(DriveCmdHelper::checkForDriveCmdState(DRIVE_CMD_STATE_ABORTING, &virtualAxis, &trace));
  EXPECT_TRUE(m_trace.contains("Stop; non-buffered; Virtual axis, in simulation mode.", movtest::MSG));
  EXPECT_FALSE(DriveCmdHelper::checkForDriveCmdState(DRIVE_CMD_STATE_ABORTING, &m_axis, &trace));
  EXPECT_TRUE(m_trace.contains("There are no drive commands in determined state. Aborting"));
  // An axis whose drive adapter is missing is a virtual axis too.
  m_axis.withAdapter = false;
  m_trace.clear();
  EXPECT_FALSE(DriveCmdHelper::checkForDriveCmdState(DRIVE_CMD_STATE_ABORTING, &m_axis, &trace));
  EXPECT_TRUE(m_trace.contains("Stop; non-buffered; Virtual axis, in simulation mode.", movtest::MSG));
  EXPECT_FALSE(m_trace.contains("There are no drive commands"));
  m_axis.withAdapter = true;
  // An adapter without axis profile is asked all the same: it lists none.
  m_axis.withProfile = false;
  m_trace.clear();
  EXPECT_FALSE(DriveCmdHelper::checkForDriveCmdState(DRIVE_CMD_STATE_ABORTING, &m_axis, &trace));
  EXPECT_TRUE(m_trace.contains("Stop; non-buffered; There are no drive commands in determined state. Aborting",
                               movtest::MSG));
  EXPECT_FALSE(m_trace.contains("Virtual axis"));
  m_axis.withProfile = true;
  m_axis.listAnswer = static_cast<std::int32_t>(0xF0140002u);
  EXPECT_FALSE(DriveCmdHelper::checkForDriveCmdState(DRIVE_CMD_STATE_ABORTING, &m_axis, &trace));
  EXPECT_TRUE(m_trace.contains("Stop; non-buffered; Could not get drive commands in determined state Aborting",
                               movtest::ERR));
  m_axis.listAnswer = 0;
  // A state without a name.
  m_trace.clear();
  EXPECT_FALSE(DriveCmdHelper::checkForDriveCmdState(static_cast<comm::axisprofile::AxisprofileCommandState>(9),
                                                     &m_axis, &trace));
  EXPECT_TRUE(m_trace.contains("There are no drive commands in determined state. NotDefinedState"));
}

// The state asked for reaches the drive adapter, and its name is the one
// the trace gives; only aborting commands are scripted here.
TEST_F(StopAbort, DriveCommandStatesAreAskedOfTheAdapterByName) {
  struct Case {
    int state;
    const char* name;
  } cases[] = {{0, "Idle"},      {1, "Init"},     {2, "InQueue"}, {3, "Active"},          {4, "Interrupt"},
               {6, "Error"},     {7, "NotDefinedState"},          {-1, "NotDefinedState"}};
  CmdTrace trace;
  trace.init("Abort", false);
  m_axis.abortingCycles = 1;
  for (const Case& c : cases) {
    m_trace.clear();
    EXPECT_FALSE(DriveCmdHelper::checkForDriveCmdState(static_cast<comm::axisprofile::AxisprofileCommandState>(c.state),
                                                       &m_axis, &trace))
        << c.state;
    EXPECT_EQ(m_axis.adapter.lastState.load(), c.state);
    EXPECT_TRUE(m_trace.contains(std::string("There are no drive commands in determined state. ") + c.name,
                                 movtest::MSG))
        << c.state;
  }
  m_trace.clear();
  EXPECT_TRUE(DriveCmdHelper::checkForDriveCmdState(DRIVE_CMD_STATE_ABORTING, &m_axis, &trace));
  EXPECT_EQ(m_axis.adapter.lastState.load(), 5);
  EXPECT_FALSE(m_trace.contains("drive commands")) << "a drive command found is not traced";
  m_axis.listAnswer = static_cast<std::int32_t>(0xF0140002u);
  EXPECT_FALSE(DriveCmdHelper::checkForDriveCmdState(DRIVE_CMD_STATE_ABORTING, &m_axis, &trace))
      << "a failed listing answers as none found";
  EXPECT_TRUE(m_trace.contains("Abort; non-buffered; Could not get drive commands in determined state Aborting",
                               movtest::ERR));
  m_axis.listAnswer = 0;
  m_axis.abortingCycles = 0;
}

// In torque mode the emergency stop halts the drive, powers it off and
// releases the halt; each cycle past the power off ends what the state
// machine remembers, also while the release is still running.
TEST_F(StopAbort, EStopInTorqueModeEndsTheRememberedCommandEveryCycleAfterPowerOff) {
  m_axis.driveOpMode = 3;
  m_axis.errLevel = ErrLevel::SEVERE;
  moving(3.0, 5.0);
  m_axis.m_data.setActualPos(3.0);
  auto* estop = allocated<AxsCmdEmergencyStop>(AxsCmdType::AXS_CMD_E_STOP);
  m_axis.haltAnswers = {0x140000, 0x140001, 0x140000};  // the release takes a cycle
  start(*estop);
  std::vector<CmdResult> results;
  std::vector<int> done;
  for (int i = 0; i < 20 && estop->getState() != CmdState::DONE; ++i) {
    results.push_back(estop->execute());
    done.push_back(m_axis.stm.done);
  }
  ASSERT_EQ(estop->getState(), CmdState::DONE);
  // Halted and powered off at once (no profile to settle after), the
  // release under way in the first cycle and done in the second, the
  // position mode reported by the drive in the third.
  ASSERT_EQ(results, (std::vector<CmdResult>{STS_IN_WORK, STS_IN_WORK, STS_OK}));
  EXPECT_EQ(done[0], 1) << "the release cycle ends the remembered command too";
  EXPECT_GE(done[1], 2);
  EXPECT_EQ(m_axis.halts, (std::vector<bool>{true, false, false, false})) << "released until switched back";
  EXPECT_EQ(m_axis.powerModes.back(), 1u);
}

// After a light error the stop ends in the axis' default operation mode.
// Each call of that finish ends what the state machine remembers, also
// while the switch still runs and when it fails; done once switched.
struct LightFinishRow {
  const char* name;
  std::uint32_t driveOpMode;
  std::deque<MotionResult> driveAnswers;  // to the mode requests
  bool otherSwitchRunning;
  std::vector<CmdResult> results;
  CmdState end;
  std::size_t requests;
};

TEST_F(StopAbort, EStopAfterALightErrorEndsTheRememberedCommandInEverySwitchCycle) {
  std::vector<CmdResult> timedOut(501, STS_IN_WORK);
  timedOut.push_back(ERR_TIMEOUT);
  const LightFinishRow rows[] = {
      {"switched at once", 1, {}, false, {STS_OK}, CmdState::DONE, 0},
      {"switch takes two cycles", 2, {0x140001, 0x140000}, false, {STS_IN_WORK, STS_IN_WORK, STS_OK}, CmdState::DONE,
       2},
      {"switch refused", 2, {}, true, {ERR_OBJECT}, CmdState::ACTIVE, 0},
      {"switch timed out", 2, std::deque<MotionResult>(600, 0x140001), false, timedOut, CmdState::ACTIVE, 502},
  };
  m_axis.errLevel = ErrLevel::LIGHT;
  auto* estop = allocated<AxsCmdEmergencyStop>(AxsCmdType::AXS_CMD_E_STOP);
  for (const LightFinishRow& row : rows) {
    SCOPED_TRACE(row.name);
    moving(3.0, 0.0);  // at rest: the ramp ends in the first cycle
    m_axis.m_data.setActualPos(3.0);
    m_axis.stm.done = 0;
    m_axis.switched.clear();
    m_axis.driveOpMode = row.driveOpMode;
    m_axis.opModeAnswers = row.driveAnswers;
    m_axis.lastRequestedOpMode = row.otherSwitchRunning ? 2 : 1;
    m_axis.m_data.setOpModeSwitchOngoing(row.otherSwitchRunning);
    start(*estop);
    std::vector<CmdResult> results;
    for (std::size_t i = 0; i < row.results.size(); ++i) {
      const int before = m_axis.stm.done;
      results.push_back(estop->execute());
      EXPECT_GT(m_axis.stm.done, before) << "cycle " << i;
    }
    EXPECT_EQ(results, row.results);
    EXPECT_EQ(estop->getState(), row.end);
    EXPECT_EQ(m_axis.switched.size(), row.requests) << "one mode request per cycle of a running switch";
    EXPECT_TRUE(m_axis.halts.empty()) << "a light finish neither halts nor releases";
  }
  m_axis.opModeAnswers.clear();
  m_axis.driveOpMode = 1;
}

// The one E-stop of an axis serves every error reaction of it. What a stop
// before left behind (its engaged halt, its counters, the position it
// compared with) must not decide the next one: a planned stop releasing a
// halt it never engaged, a stop in torque mode waiting for the axis to
// settle at the position of an earlier stop.
TEST_F(StopAbort, EStopStartsEachReactionAfreshOnTheSameCommand) {
  m_axis.errLevel = ErrLevel::SEVERE;
  auto* estop = allocated<AxsCmdEmergencyStop>(AxsCmdType::AXS_CMD_E_STOP);
  auto runToDone = [&] {
    int cycles = 0;
    while (estop->getState() != CmdState::DONE && cycles < 200) {
      EXPECT_FALSE(isCmdFailure(estop->execute()));
      ++cycles;
    }
    return cycles;
  };
  // Torque mode: halt, power off, release, switch back (the drive reports
  // the position mode in the next cycle).
  m_axis.driveOpMode = 3;
  moving(3.0, 0.0);
  m_axis.m_data.setActualPos(3.0);
  start(*estop);
  EXPECT_EQ(runToDone(), 2);
  ASSERT_EQ(m_axis.halts, (std::vector<bool>{true, false, false})) << "released again while switching back";
  ASSERT_EQ(m_axis.switched.size(), 1u);

  // A planned stop at rest: the 10-cycle delay, the power off, nothing to release.
  m_axis.driveOpMode = 1;
  m_axis.halts.clear();
  m_axis.switched.clear();
  start(*estop);
  EXPECT_EQ(runToDone(), 11);
  EXPECT_TRUE(m_axis.halts.empty()) << "no halt of this stop to release";
  EXPECT_TRUE(m_axis.switched.empty());
  EXPECT_EQ(m_axis.powerModes.back(), 1u);

  // Torque mode again, the axis elsewhere than at the planned stop: no wait.
  m_axis.driveOpMode = 3;
  m_axis.halts.clear();
  m_axis.m_data.setActualPos(4.0);
  m_axis.m_data.setIpoPos(4.0);
  start(*estop);
  EXPECT_EQ(runToDone(), 2);
  EXPECT_EQ(m_axis.halts, (std::vector<bool>{true, false, false})) << "released again while switching back";
}

}  // namespace
