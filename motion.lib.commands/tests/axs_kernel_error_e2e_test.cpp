// Emergency stop, reset and jog end to end on the kernel's axis over the
// simulated drive: a drive error raises the axis' severe error, the axis
// adds the library's pre-allocated E-stop, the reset brings it back.

#include <cfenv>
#include <cmath>
#include <limits>
#include <cstdio>
#include <optional>
#include <string>

#include "kernel_axis_fixture.h"
#include "motion/commands/ext_dep_mgr.h"
#include "motion/core/cfg/axs_cfg_parts.h"
#include "motion/core/cmd/axs/axs_cmd_estop.h"
#include "motion/core/cmd/axs/axs_cmd_jog.h"
#include "motion/core/cmd/axs/axs_cmd_position.h"
#include "motion/core/cmd/axs/axs_cmd_reset.h"
#include "motion/core/cmd/axs/axs_cmd_stop_abort.h"
#include "axs_cmd_reset_test_access.h"
#include "axs_cmd_estop_test_access.h"

namespace {

using namespace kernel_e2e;
using statemachine::PlcOpenStateAxis;

class AxisErrorE2E : public KernelAxisFixture {
 protected:
  AxsCmdEmergencyStop* eStop() {
    return dynamic_cast<AxsCmdEmergencyStop*>(factory->getAllocatedNonBuffCmd(AxsCmdType::AXS_CMD_E_STOP, axis));
  }
  std::uint64_t moveAbs(double target, double vel = 0.1) {
    IAxsCmd* c = factory->createCommand(AxsCmdType::AXS_CMD_POS_ABS, axis, true);
    EXPECT_NE(c, nullptr);
    if (c == nullptr) return 0;
    AxsCmdPosDataT r;
    r.target = target;
    r.limits = DynamicLimitsT{vel, 1.0, 1.0, 0, 0, 0, 0};
    AxsCmdPosDatum datum(r);
    EXPECT_EQ(c->toICmd()->setCmdValues(&datum, src, axis, true), STS_OK);
    std::uint64_t id = 0;
    EXPECT_EQ(axis->addCommand(src, c->toICmd(), id), OK) << axis->getDiagnosis()->getDescription();
    while (axis->prepare() == OBJ_STS_MORE_PENDING) {
    }
    return id;
  }
  // Moving towards the target at full speed.
  void moveAndCruise(double target, int cycles) {
    moveAbs(target);
    for (int i = 0; i < cycles; ++i) cycle();
    ASSERT_GT(std::fabs(axis->getData()->getIpoVel()), 0.05);
  }
  void driveError(std::int32_t type) {
    drive.error = true;
    drive.errorType = type;
  }
  // Cycles until the axis' velocity is 0 and the E-stop is done, at most n.
  int runEStop(int n) {
    int i = 0;
    for (; i < n; ++i) {
      cycle();
      AxsCmdEmergencyStop* e = eStop();
      if (e->getFrame() != nullptr && e->getState() == CmdState::DONE) break;
    }
    return i;
  }
};

struct EStopRow {
  std::int32_t devErrType;
  std::uint32_t estopType;  // configured for that device error type
  double userDec;           // E-stop type 1 only
  double expectedDec;
  bool powerOffDuringRamp;
  const char* name;
};

class EStopByType : public AxisErrorE2E, public ::testing::WithParamInterface<EStopRow> {};

TEST_P(EStopByType, StopsWithTheDynamicsAndReactionOfTheDeviceErrorType) {
  ASSERT_TRUE(bridge->fromLibrary(*axis, 31));
  ASSERT_TRUE(bridge->fromLibrary(*axis, 30));
  const EStopRow& row = GetParam();
  {
    auto* errCfg = axis->getAxsCfg()->getErrHandleCfg();
    if (row.devErrType <= 4) {
      ASSERT_TRUE(errCfg->setEstopType(static_cast<cfg::DeviceErrType>(row.devErrType), row.estopType));
    }
    ASSERT_TRUE(errCfg->setUserEstopLim(cfg::EStopLimT{row.userDec > 0 ? row.userDec : 2.0, 0.0}));
    powerOn();
    moveAndCruise(0.8, 300);
    recorder.clear();
    driveError(row.devErrType);
    cycle();  // the axis takes the error and adds the E-stop
    cycle();  // the E-stop plans and runs its first ramp cycle
    AxsCmdEmergencyStop* e = eStop();
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(axis->getErrLevel()->load(), ErrLevel::SEVERE);
    EXPECT_EQ(e->getState(), CmdState::ACTIVE);
    EXPECT_EQ(AxsCmdEmergencyStopTestAccess::evaluations(*e), 1u) << "ends inside the limits unchanged";
    EXPECT_NEAR(AxsCmdEmergencyStopTestAccess::plannedDec(*e), row.expectedDec, 1e-12);
    EXPECT_EQ(drive.requestedPower == APR_POWER_OFF, row.powerOffDuringRamp) << "after the first ramp cycle";
    EXPECT_EQ(recorder.contains("Could not power off torque free, try to power off axis"), row.estopType == 2);
    // Asked through the command's helper, which tells its answer (this
    // drive's profile lists no commands: "Could not get ...").
    EXPECT_TRUE(recorder.contains("drive commands in determined state"));
    double lastVel = std::fabs(axis->getData()->getIpoVel());
    for (int i = 0; i < 200 && std::fabs(axis->getData()->getIpoVel()) > 0.0; ++i) {
      cycle();
      const double v = std::fabs(axis->getData()->getIpoVel());
      EXPECT_LE(v, lastVel + 1e-12) << "braking only";
      lastVel = v;
    }
    EXPECT_EQ(axis->getData()->getIpoVel(), 0.0);
    runEStop(200);
    EXPECT_EQ(e->getState(), CmdState::DONE) << axis->getDiagnosis()->getDescription();
    EXPECT_EQ(drive.powerMode, APR_POWER_OFF) << "severe finish powers off";
    EXPECT_LE(axis->getData()->getIpoPos(), 1.0);
    EXPECT_EQ(axis->getStm()->getState(), PlcOpenStateAxis::ERRORSTOP);
  }
}

INSTANTIATE_TEST_SUITE_P(Rows, EStopByType,
                         ::testing::Values(EStopRow{1, 0, 0.0, 2.0, false, "axis limits"},
                                           EStopRow{2, 1, 5.0, 5.0, false, "user limits"},
                                           EStopRow{3, 3, 0.0, 2.0, true, "power off"},
                                           EStopRow{4, 2, 0.0, 2.0, true, "torque free refused"},
                                           EStopRow{5, 0, 0.0, 2.0, false, "undefined type"}),
                         [](const auto& info) { return "type" + std::to_string(info.param.devErrType); });

TEST_F(AxisErrorE2E, EmergencyStopRaisedToEndInsideThePositionLimit) {
  // User E-stop deceleration 0.01: from 0.1 m/s the stop would take 0.5 m.
  auto* errCfg = axis->getAxsCfg()->getErrHandleCfg();
  ASSERT_TRUE(errCfg->setEstopType(cfg::DeviceErrType::DEVICE_FIELDBUS_ERR, 1));
  ASSERT_TRUE(errCfg->setUserEstopLim(cfg::EStopLimT{0.01, 0.0}));
  powerOn();
  moveAndCruise(0.95, 3500);  // about 0.7 m on the way
  const double start = axis->getData()->getIpoPos();
  ASSERT_GT(start + 0.5, 1.0);
  driveError(2);
  cycle();
  cycle();
  AxsCmdEmergencyStop* e = eStop();
  EXPECT_EQ(AxsCmdEmergencyStopTestAccess::evaluations(*e), 5u);
  EXPECT_GT(AxsCmdEmergencyStopTestAccess::plannedDec(*e), 0.01);
  EXPECT_LE(AxsCmdEmergencyStopTestAccess::plannedEndPos(*e), 1.0);
  EXPECT_GT(AxsCmdEmergencyStopTestAccess::plannedEndPos(*e), start);
  runEStop(20000);
  EXPECT_EQ(e->getState(), CmdState::DONE);
  EXPECT_LE(axis->getData()->getIpoPos(), 1.0 + 1e-9);
  EXPECT_EQ(axis->getData()->getIpoVel(), 0.0);
}

TEST_F(AxisErrorE2E, EmergencyStopClampsTheStartVelocity) {
  powerOn();
  axis->getData()->setIpoVel(1.0);  // ten times the axis limit of 0.1
  driveError(2);
  cycle();
  cycle();
  AxsCmdEmergencyStop* e = eStop();
  ASSERT_EQ(e->getState(), CmdState::ACTIVE);
  EXPECT_NEAR(AxsCmdEmergencyStopTestAccess::plannedStartVel(*e), 0.3, 1e-12);
  runEStop(400);
  EXPECT_EQ(e->getState(), CmdState::DONE);
  EXPECT_EQ(axis->getData()->getIpoVel(), 0.0);
}

// The E-stop is the one command left to write the axis's set-points once
// the error aborted the move. Were a profile that cannot be planned only
// answered with its failure, the command would stay prepared and fail again
// every cycle: the moving set-point (0.1 m/s) would stay, the drive powered,
// neither halted nor switched off. Instead the drive's halt holds the axis,
// the drive is powered off and the failure reported at the end.
TEST_F(AxisErrorE2E, EmergencyStopWithoutAPlannableProfileStillBringsTheAxisToRest) {
  powerOn();
  const std::uint64_t move = moveAbs(0.8);
  for (int i = 0; i < 300; ++i) cycle();
  const double moving = axis->getData()->getIpoVel();
  ASSERT_GT(moving, 0.05);
  // A broken interpolated acceleration: the stop cannot be planned.
  auto* errCfg = axis->getAxsCfg()->getErrHandleCfg();
  ASSERT_TRUE(errCfg->setEstopType(cfg::DeviceErrType::DEVICE_FIELDBUS_ERR, 1));
  axis->getData()->setIpoAcc(std::nan(""));
  driveError(2);
  cycle();
  cycle();
  AxsCmdEmergencyStop* e = eStop();
  EXPECT_TRUE(AxsCmdEmergencyStopTestAccess::planningFailed(*e));
  EXPECT_TRUE(recorder.contains("Ipo::prepare()"));
  // The axis shows the drive's error that started the stop (the simulated
  // drive's code is not mapped), not the stop's own preparation.
  EXPECT_EQ(axis->getDiagnosis()->getMainDiagCode(), 0x090F2000u) << axis->getDiagnosis()->getDescription();
  EXPECT_EQ(axis->getDiagnosis()->getDetailedDiagCode(), 0x0C550004u);
  EXPECT_NE(axis->getCmdState(move), CmdState::ACTIVE) << "the move no longer writes the set-points";
  EXPECT_EQ(e->getState(), CmdState::ACTIVE) << "the stop runs in spite of its failed planning";
  EXPECT_TRUE(drive.halted) << "held by the drive";
  EXPECT_EQ(axis->getData()->getIpoVel(), 0.0) << "no moving set-point stays (it was " << moving << ")";
  EXPECT_TRUE(std::isfinite(axis->getData()->getIpoAcc()));
  runEStop(200);
  EXPECT_EQ(e->getState(), CmdState::DONE);
  EXPECT_EQ(drive.powerMode, APR_POWER_OFF);
  EXPECT_FALSE(drive.halted) << "halt released after the power off";
  EXPECT_GE(drive.setHaltCalls, 2);
}

// ---- reset

class AxisResetE2E : public AxisErrorE2E {
 protected:
  void fpSetUp() override {
    AxisErrorE2E::fpSetUp();
    motion::commands::ExtDepMgr::getInstance().setSysCfg(&sysCfg);
  }
  void fpTearDown() override {
    motion::commands::ExtDepMgr::getInstance().setSysCfg(nullptr);
    AxisErrorE2E::fpTearDown();
  }
  // The axis in ERRORSTOP after a drive error and its E-stop.
  void intoErrorStop() {
    powerOn();
    driveError(1);
    cycle();
    runEStop(400);
    ASSERT_EQ(axis->getStm()->getState(), PlcOpenStateAxis::ERRORSTOP);
    ASSERT_EQ(eStop()->getState(), CmdState::DONE);
    drive.error = false;  // the drive's cause is gone; its error stays latched until cleared
  }
  std::uint64_t reset() { return nonBuffered(AxsCmdType::AXS_CMD_RESET, nullptr); }
  AxsCmdReset* resetCmd() {
    return dynamic_cast<AxsCmdReset*>(factory->getAllocatedNonBuffCmd(AxsCmdType::AXS_CMD_RESET, axis));
  }
  cfg::SysCfgFlatItems sysCfg;  // with its defaults, as the kernel's
};

TEST_F(AxisResetE2E, EveryStepOnceBringsTheAxisOutOfTheError) {
  intoErrorStop();
  drive.error = true;  // still latched in the drive
  drive.errorType = 1;
  const double held = axis->getData()->getActualPos();
  const std::uint64_t id = reset();
  ASSERT_NE(id, 0u);
  const int cycles = runUntilDone(id, 50);
  ASSERT_EQ(axis->getCmdState(id), CmdState::DONE) << axis->getDiagnosis()->getDescription();
  EXPECT_GE(cycles, 2) << "waits for the preparation rounds";
  EXPECT_FALSE(drive.error) << "the drive's error was cleared";
  EXPECT_EQ(axis->getErrLevel()->load(), ErrLevel::UNDEFINED);
  EXPECT_EQ(axis->getStm()->getState(), PlcOpenStateAxis::DISABLED) << "unpowered drive";
  EXPECT_EQ(axis->getData()->getIpoPos(), held);
  EXPECT_EQ(axis->getDiagnosis()->getMainDiagCode(), 0u) << "diagnosis cleared";
  // Powered on again, the axis moves.
  powerOn();
  EXPECT_EQ(axis->getStm()->getState(), PlcOpenStateAxis::STANDSTILL);
}

// After an abort the axis is at standstill and free: a reset then runs
// through and the axis takes the next move.
TEST_F(AxisResetE2E, AResetAfterAnAbortIsAcceptedAndDone) {
  powerOn();
  moveAndCruise(0.8, 100);
  AxsCmdAbortDatum brake(DynamicBreakLimitsT{2.0, 0.0, 0.0});
  const std::uint64_t abortId = nonBuffered(AxsCmdType::AXS_CMD_ABORT, &brake);
  ASSERT_NE(abortId, 0u);
  runUntilDone(abortId, 400);
  ASSERT_EQ(axis->getCmdState(abortId), CmdState::DONE) << axis->getDiagnosis()->getDescription();
  for (int i = 0; i < 10 && axis->getData()->getIpoVel() != 0.0; ++i) cycle();
  ASSERT_EQ(axis->getData()->getIpoVel(), 0.0);
  EXPECT_EQ(axis->getStm()->getState(), PlcOpenStateAxis::STANDSTILL);

  const std::uint64_t resetId = reset();
  ASSERT_NE(resetId, 0u);
  runUntilDone(resetId, 50);
  EXPECT_EQ(axis->getCmdState(resetId), CmdState::DONE) << axis->getDiagnosis()->getDescription();
  EXPECT_EQ(axis->getStm()->getState(), PlcOpenStateAxis::STANDSTILL);
  EXPECT_EQ(axis->getErrLevel()->load(), ErrLevel::UNDEFINED);
  cycle();  // the reset's dummy command is taken over
  cycle();

  const double from = axis->getData()->getIpoPos();
  const std::uint64_t move = moveAbs(from - 0.05);
  runUntilDone(move, 2000);
  EXPECT_EQ(axis->getCmdState(move), CmdState::DONE) << axis->getDiagnosis()->getDescription();
  EXPECT_NEAR(axis->getData()->getIpoPos(), from - 0.05, 1e-9);
  for (int i = 0; i < 10 && axis->getData()->getIpoVel() != 0.0; ++i) cycle();
  const std::uint64_t again = reset();
  runUntilDone(again, 50);
  EXPECT_EQ(axis->getCmdState(again), CmdState::DONE) << axis->getDiagnosis()->getDescription();
}

// A reset given while the abort still brakes is refused by the state
// machine (ABORTING takes only a stop or another abort); once the abort is
// done and the axis rests, a reset goes through and clears what the refusal left.
TEST_F(AxisResetE2E, AResetDuringAnAbortIsRefusedAndAcceptedOnceTheAbortIsDone) {
  powerOn();
  moveAndCruise(0.8, 100);
  moveAbs(0.9);  // a queued move the abort discards
  AxsCmdAbortDatum brake(DynamicBreakLimitsT{2.0, 0.0, 0.0});
  const std::uint64_t abortId = nonBuffered(AxsCmdType::AXS_CMD_ABORT, &brake);
  ASSERT_NE(abortId, 0u);
  cycle();
  cycle();
  ASSERT_EQ(axis->getStm()->getState(), PlcOpenStateAxis::ABORTING);
  IAxsCmd* early = factory->getAllocatedNonBuffCmd(AxsCmdType::AXS_CMD_RESET, axis);
  ASSERT_NE(early, nullptr);
  std::uint64_t refused = 0;
  EXPECT_NE(axis->addCommand(src, early->toICmd(), refused), OK);
  EXPECT_EQ(axis->getDiagnosis()->getDescription(), "cmd: Reset, axsState: ABORTING");
  runUntilDone(abortId, 400);
  ASSERT_EQ(axis->getCmdState(abortId), CmdState::DONE) << axis->getDiagnosis()->getDescription();
  for (int i = 0; i < 10 && axis->getData()->getIpoVel() != 0.0; ++i) cycle();
  const std::uint64_t resetId = reset();
  ASSERT_NE(resetId, 0u);
  runUntilDone(resetId, 50);
  EXPECT_EQ(axis->getCmdState(resetId), CmdState::DONE) << axis->getDiagnosis()->getDescription();
  EXPECT_EQ(axis->getStm()->getState(), PlcOpenStateAxis::STANDSTILL);
  EXPECT_EQ(axis->getErrLevel()->load(), ErrLevel::UNDEFINED);
}

// A client that waits for the reset's done and sends the move at once
// (before the cycle that takes the reset's resting command over) must not
// lose the move.
TEST_F(AxisResetE2E, AMoveSentRightAfterTheResetIsDoneRuns) {
  powerOn();
  moveAndCruise(0.8, 100);
  AxsCmdAbortDatum brake(DynamicBreakLimitsT{2.0, 0.0, 0.0});
  const std::uint64_t abortId = nonBuffered(AxsCmdType::AXS_CMD_ABORT, &brake);
  ASSERT_NE(abortId, 0u);
  runUntilDone(abortId, 400);
  for (int i = 0; i < 10 && axis->getData()->getIpoVel() != 0.0; ++i) cycle();
  ASSERT_EQ(axis->getData()->getIpoVel(), 0.0);

  const std::uint64_t resetId = reset();
  ASSERT_NE(resetId, 0u);
  runUntilDone(resetId, 50);
  ASSERT_EQ(axis->getCmdState(resetId), CmdState::DONE) << axis->getDiagnosis()->getDescription();

  const double from = axis->getData()->getIpoPos();
  const std::uint64_t move = moveAbs(from - 0.05);
  ASSERT_NE(move, 0u);
  cycle();
  EXPECT_NE(axis->getCmdState(move), CmdState::ABORTED);
  runUntilDone(move, 2000);
  EXPECT_EQ(axis->getCmdState(move), CmdState::DONE) << axis->getDiagnosis()->getDescription();
  EXPECT_NEAR(axis->getData()->getIpoPos(), from - 0.05, 1e-9);
}

struct TimeoutRow {
  const char* name;
  std::uint32_t detailed;
  const char* tried;
};

class ResetTimeout : public AxisResetE2E, public ::testing::WithParamInterface<TimeoutRow> {};

TEST_P(ResetTimeout, EachStepRunningOutOfItsTimeLimit) {
  const TimeoutRow& row = GetParam();
  {
    ASSERT_TRUE(sysCfg.setItem(cfg::SysCfgFlatItemsEnum::DRIVE_RESET_TIMEOUT, 0.3));
    intoErrorStop();
    const std::string name = row.name;
    if (name == "wait for preparation") freezePreparation = true;
    if (name == "clear device error") drive.clearAnswer = 1;  // the profile still works on it
    if (name == "reset object") axis->resetAnswer = 0x140001u;
    const std::uint64_t id = reset();
    const int cycles = runUntil(id, CmdState::ABORTED, 5000);
    ASSERT_EQ(axis->getCmdState(id), CmdState::ABORTED);
    if (name == "wait for preparation") {
      EXPECT_EQ(cycles, 151) << "0.3 s / 2 ms + 1";
      EXPECT_GT(axis->wakeUps, 100) << "the preparation thread is woken meanwhile";
    }
    EXPECT_EQ(axis->getDiagnosis()->getMainDiagCode(), 0x090F200Eu);
    EXPECT_EQ(axis->getDiagnosis()->getDetailedDiagCode(), row.detailed);
    EXPECT_NE(axis->getDiagnosis()->getDescription().find(row.tried), std::string::npos)
        << axis->getDiagnosis()->getDescription();
    EXPECT_EQ(axis->getErrLevel()->load(), ErrLevel::SEVERE);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Steps, ResetTimeout,
    ::testing::Values(TimeoutRow{"wait for preparation", 0x0C550160u, "Tried 0.3 seconds; received CmdResult 0x110001 "},
                      TimeoutRow{"clear device error", 0x0C550161u, "Tried 4.0 seconds; received CmdResult 0x110001 "},
                      TimeoutRow{"reset object", 0x0C550163u, "Tried 4.0 seconds; received CmdResult 0x110001 "}),
    [](const auto& info) { return std::to_string(info.index); });

TEST_F(AxisResetE2E, ADriveErrorThatCannotBeClearedAbortsTheReset) {
  intoErrorStop();
  drive.clearAnswer = -1;  // the profile refuses the clear
  const std::uint64_t id = reset();
  runUntil(id, CmdState::ABORTED, 50);
  ASSERT_EQ(axis->getCmdState(id), CmdState::ABORTED);
  EXPECT_EQ(axis->getDiagnosis()->getMainDiagCode(), 0x090F200Eu);
  EXPECT_EQ(axis->getDiagnosis()->getDetailedDiagCode(), 0x0C550100u);
  EXPECT_EQ(axis->getErrLevel()->load(), ErrLevel::SEVERE);
  EXPECT_EQ(axis->getStm()->getState(), PlcOpenStateAxis::ERRORSTOP);
}

struct FailedResetRow {
  const char* name;
  std::int32_t clearAnswer;  // of the axis profile: 0 clears, 1 still working, negative refused
  std::optional<MotionResult> resetAnswer;
  std::uint32_t detailed;
};

class ResetAfterAFailedOne : public AxisResetE2E, public ::testing::WithParamInterface<FailedResetRow> {};

// A reset that fails while the axis is already severe must not stay the
// axis' active command: its emergency stop takes over, and once the cause
// is gone a later reset is accepted and brings the axis out of the error.
TEST_P(ResetAfterAFailedOne, IsAcceptedAndClearsTheErrorOnceTheCauseIsGone) {
  const FailedResetRow& row = GetParam();
  intoErrorStop();
  ASSERT_EQ(axis->getErrLevel()->load(), ErrLevel::SEVERE);
  AxsCmdResetTestAccess::setStepTimeLimit(*resetCmd(), 0.1);
  drive.clearAnswer = row.clearAnswer;
  axis->resetAnswer = row.resetAnswer;
  const std::uint64_t failed = reset();
  ASSERT_NE(failed, 0u);
  runUntil(failed, CmdState::ABORTED, 500);
  ASSERT_EQ(axis->getCmdState(failed), CmdState::ABORTED);
  EXPECT_EQ(axis->getDiagnosis()->getDetailedDiagCode(), row.detailed);
  EXPECT_EQ(axis->getErrLevel()->load(), ErrLevel::SEVERE);
  EXPECT_EQ(axis->getStm()->getState(), PlcOpenStateAxis::ERRORSTOP);
  ASSERT_NE(axis->getActiveCommand(), nullptr);
  EXPECT_FALSE(axis->getActiveCommand()->getCommand()->isResetCmd()) << "the emergency stop took over";
  runEStop(50);
  EXPECT_EQ(eStop()->getState(), CmdState::DONE);

  drive.clearAnswer = 0;
  axis->resetAnswer.reset();
  const std::uint64_t later = reset();
  ASSERT_NE(later, 0u);
  runUntilDone(later, 50);
  ASSERT_EQ(axis->getCmdState(later), CmdState::DONE) << axis->getDiagnosis()->getDescription();
  EXPECT_EQ(axis->getErrLevel()->load(), ErrLevel::UNDEFINED);
  EXPECT_EQ(axis->getDiagnosis()->getMainDiagCode(), 0u);
  EXPECT_NE(axis->getStm()->getState(), PlcOpenStateAxis::ERRORSTOP);
  powerOn();
  EXPECT_EQ(axis->getStm()->getState(), PlcOpenStateAxis::STANDSTILL);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, ResetAfterAFailedOne,
    ::testing::Values(FailedResetRow{"clearTimesOut", 1, std::nullopt, 0x0C550161u},
                      FailedResetRow{"clearRefused", -1, std::nullopt, 0x0C550100u},
                      FailedResetRow{"objectResetTimesOut", 0, 0x140001u, 0x0C550163u},
                      FailedResetRow{"objectResetRefused", 0, 0xF0140002u, 0x0C550163u}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(AxsCmdResetCycles, StepCyclesStayInRangeWithoutRaisingAFlag) {
  std::feclearexcept(FE_ALL_EXCEPT);
  struct Row {
    double limit, cycle;
    bool first;
    std::int32_t expected;
  } rows[] = {
      {4.0, 0.002, true, 2001},  {4.0, 0.002, false, 2000}, {0.3, 0.002, true, 151},
      {std::nan(""), 0.002, true, 2001}, {INFINITY, 0.002, false, 2000},
      // A limit of 0 s or less as configured: the first busy cycle times out.
      {-1.0, 0.002, false, 1}, {0.0, 0.002, true, 1},
      {4.0, 0.0, true, 1},       {4.0, std::nan(""), true, 1}, {1e300, 1e-300, false, 2147483647},
      {1e-9, 0.002, false, 1},
  };
  for (const Row& r : rows) {
    EXPECT_EQ(AxsCmdResetTestAccess::cyclesFor(r.limit, r.cycle, r.first), r.expected) << r.limit << " / " << r.cycle;
  }
  EXPECT_EQ(std::fetestexcept(FE_INVALID | FE_DIVBYZERO | FE_OVERFLOW), 0);
}

// ---- jog

class AxisJogE2E : public AxisErrorE2E {
 protected:
  std::uint64_t jog(AxsCmdType type, double direction, double increment = 0.0,
                    MotionResult expectAdd = OK) {
    AxsCmdJogDataT r;
    r.direction = direction;
    r.increment = increment;
    r.limits = DynamicLimitsT{0.1, 1.0, 1.0, 0, 0, 0, 0};
    AxsCmdJogDatum datum(r);
    return nonBuffered(type, &datum, expectAdd);
  }
  // Runs the jog to its end, checking the velocity limit every cycle.
  void runJog(std::uint64_t id, int n) {
    for (int i = 0; i < n && axis->getCmdState(id) != CmdState::DONE; ++i) {
      cycle();
      ASSERT_LE(std::fabs(axis->getData()->getIpoVel()), 0.1 + 1e-9);
    }
    ASSERT_EQ(axis->getCmdState(id), CmdState::DONE) << axis->getDiagnosis()->getDescription();
  }
};

TEST_F(AxisJogE2E, JogAbsStopsAtThePositionLimitWithItsMessage) {
  ASSERT_TRUE(bridge->fromLibrary(*axis, 11));
  ASSERT_TRUE(bridge->fromLibrary(*axis, 12));
  ASSERT_TRUE(axis->getAxsCfg()->setLimPosMax(0.2));
  powerOn();
  const std::uint64_t id = jog(AxsCmdType::AXS_CMD_JOG_ABS, 1.0);
  runJog(id, 5000);
  EXPECT_NEAR(axis->getData()->getIpoPos(), 0.2, 1e-9);
  EXPECT_EQ(axis->getDiagnosis()->getMainDiagCode(), 0x090A0010u);
  EXPECT_EQ(axis->getDiagnosis()->getDetailedDiagCode(), 0x0C550147u);
  EXPECT_EQ(axis->getErrLevel()->load(), ErrLevel::UNDEFINED);
  EXPECT_EQ(axis->getStm()->getState(), PlcOpenStateAxis::STANDSTILL);

  // From the limit, further out: a warning and no motion; back in: a jog.
  const std::uint64_t out = jog(AxsCmdType::AXS_CMD_JOG_ABS, 1.0);
  runJog(out, 50);
  EXPECT_EQ(axis->getDiagnosis()->getMainDiagCode(), 0x090E0010u);
  EXPECT_EQ(axis->getDiagnosis()->getDetailedDiagCode(), 0x0C550145u);
  EXPECT_NEAR(axis->getData()->getIpoPos(), 0.2, 1e-9);
  EXPECT_EQ(axis->getErrLevel()->load(), ErrLevel::UNDEFINED);
  const std::uint64_t back = jog(AxsCmdType::AXS_CMD_JOG_REL, -1.0, 0.05);
  runJog(back, 5000);
  EXPECT_NEAR(axis->getData()->getIpoPos(), 0.15, 1e-9);
}

TEST_F(AxisJogE2E, JogRelMovesByItsIncrement) {
  powerOn();
  const double start = axis->getData()->getIpoPos();
  // The target of a command before: the jog's own target replaces it, or the
  // axis would report "in position" against a target it no longer moves to.
  axis->getData()->setAbsTargetPos(start - 1.0);
  const std::uint64_t id = jog(AxsCmdType::AXS_CMD_JOG_REL, 1.0, 0.03);
  int cycles = 0;
  for (; cycles < 5000 && axis->getCmdState(id) != CmdState::DONE; ++cycles) cycle();
  ASSERT_EQ(axis->getCmdState(id), CmdState::DONE);
  EXPECT_GT(cycles, 50) << "interpolated, not jumped";
  EXPECT_NEAR(axis->getData()->getIpoPos(), start + 0.03, 1e-9);
  EXPECT_EQ(axis->getData()->getActiveCmdData().pos, 0.03) << "the active command shows the increment";
  EXPECT_NEAR(axis->getData()->getAbsTargetPos(), start + 0.03, 1e-9);
  cycle();
  cycle();
  EXPECT_NEAR(axis->getData()->getActualPos(), start + 0.03, 1e-9) << "the drive followed";
  axis->getData()->setRTStateProviderEnabled(true);
  axis->collectRTCSData();
  EXPECT_EQ(axis->getData()->getRTCSDataValue().bytes[38], 1) << "in position at the jog's target";
}

TEST_F(AxisJogE2E, JogWithoutDirectionIsRefused) {
  powerOn();
  const std::uint64_t id = jog(AxsCmdType::AXS_CMD_JOG_REL, 0.0, 0.03);
  cycle();
  EXPECT_NE(axis->getCmdState(id), CmdState::DONE);
  EXPECT_EQ(axis->getDiagnosis()->getMainDiagCode(), 0x090F2007u);
  EXPECT_EQ(axis->getDiagnosis()->getDetailedDiagCode(), 0x0C550142u);
  EXPECT_TRUE(recorder.contains("axis jog command without a jog direction!"));
  EXPECT_EQ(axis->getData()->getIpoVel(), 0.0);
}

TEST_F(AxisJogE2E, BrokenRequestsAreRefusedInTheCallersThread) {
  const double nan = std::nan("");
  const double inf = std::numeric_limits<double>::infinity();
  // A NaN direction has no sign; a JogRel increment that is NaN or negative
  // would put the target past the limit the direction clamps to. JogAbs
  // does not use the increment, and infinite values have a sign and clamp.
  struct Case {
    const char* what;
    AxsCmdType type;
    double direction;
    double increment;
    CmdResult result;
  } cases[] = {
      {"NaN direction", AxsCmdType::AXS_CMD_JOG_REL, nan, 0.1, ERR_NOK},
      {"NaN direction, JogAbs", AxsCmdType::AXS_CMD_JOG_ABS, nan, 0.0, ERR_NOK},
      {"NaN increment", AxsCmdType::AXS_CMD_JOG_REL, 1.0, nan, ERR_NOK},
      {"negative increment", AxsCmdType::AXS_CMD_JOG_REL, 1.0, -0.1, ERR_NOK},
      {"infinite direction", AxsCmdType::AXS_CMD_JOG_REL, -inf, 0.1, STS_OK},
      {"infinite increment", AxsCmdType::AXS_CMD_JOG_REL, 1.0, inf, STS_OK},
      {"JogAbs ignores a NaN increment", AxsCmdType::AXS_CMD_JOG_ABS, 1.0, nan, STS_OK},
      {"JogAbs ignores a negative increment", AxsCmdType::AXS_CMD_JOG_ABS, -1.0, -0.1, STS_OK},
  };
  for (const Case& c : cases) {
    IAxsCmd* cmd = factory->getAllocatedNonBuffCmd(c.type, axis);
    ASSERT_NE(cmd, nullptr) << c.what;
    AxsCmdJogDataT r;
    r.direction = c.direction;
    r.increment = c.increment;
    r.limits = DynamicLimitsT{0.1, 1.0, 1.0, 0, 0, 0, 0};
    AxsCmdJogDatum d(r);
    recorder.clear();
    EXPECT_EQ(cmd->toICmd()->setCmdValues(&d, src, axis, false), c.result) << c.what;
    if (c.result != STS_OK) {
      EXPECT_TRUE(recorder.lines().empty()) << c.what;  // refused by the code alone
    }
  }
  IAxsCmd* c = factory->getAllocatedNonBuffCmd(AxsCmdType::AXS_CMD_JOG_REL, axis);
  AxsCmdPowerDatum wrong(AxsCmdPowerDataT{true});
  EXPECT_EQ(c->toICmd()->setCmdValues(&wrong, src, axis, false), ERR_WRONG_DATA_ID);
  // Without an axis there are no limits to check the request against.
  AxsCmdJogDataT r;
  r.direction = 1.0;
  r.increment = 0.1;
  r.limits = DynamicLimitsT{0.1, 1.0, 1.0, 0, 0, 0, 0};
  AxsCmdJogDatum d(r);
  EXPECT_EQ(c->toICmd()->setCmdValues(&d, src, nullptr, false), ERR_INVALID_POINTER);
}

TEST_F(AxisJogE2E, InfiniteIncrementJogsToTheLimit) {
  ASSERT_TRUE(axis->getAxsCfg()->setLimPosMax(0.2));
  powerOn();
  const std::uint64_t id = jog(AxsCmdType::AXS_CMD_JOG_REL, 1.0, std::numeric_limits<double>::infinity());
  runJog(id, 5000);
  EXPECT_NEAR(axis->getData()->getIpoPos(), 0.2, 1e-9);
}

TEST_F(AxisJogE2E, JogNeedsStandstill) {
  // Disabled (not powered): refused by the state check.
  AxsCmdJogDataT r;
  r.direction = 1.0;
  r.increment = 0.1;
  r.limits = DynamicLimitsT{0.1, 1.0, 1.0, 0, 0, 0, 0};
  AxsCmdJogDatum d(r);
  IAxsCmd* c = factory->getAllocatedNonBuffCmd(AxsCmdType::AXS_CMD_JOG_REL, axis);
  ASSERT_EQ(c->toICmd()->setCmdValues(&d, src, axis, false), STS_OK);
  EXPECT_EQ(c->toICmd()->isAllowed(), ERR_INVALID_AXS_STATE);
}

}  // namespace

namespace {

using namespace kernel_e2e;

// The E-stop of a drive error: the axis takes the error and adds the stop
// in one cycle, the stop plans and runs its first ramp cycle in the next.
class EStopAfterDriveError : public KernelAxisFixture {
 protected:
  AxsCmdEmergencyStop* driveErrorAndEStop() {
    drive.error = true;
    drive.errorType = 2;
    cycle();
    cycle();
    return dynamic_cast<AxsCmdEmergencyStop*>(factory->getAllocatedNonBuffCmd(AxsCmdType::AXS_CMD_E_STOP, axis));
  }
};

// A short modulo range, so that the stop wraps several times.
class ModuloEStopE2E : public EStopAfterDriveError {
 protected:
  void configure() override {
    cfg::IAxsCfg* c = axis->getAxsCfg();
    ASSERT_TRUE(c->setAxisModulo(true));
    ASSERT_TRUE(c->setAxisModuloValue(0.01));
    auto* errCfg = c->getErrHandleCfg();
    ASSERT_TRUE(errCfg->setEstopType(cfg::DeviceErrType::DEVICE_FIELDBUS_ERR, 1));
    ASSERT_TRUE(errCfg->setUserEstopLim(cfg::EStopLimT{0.05, 0.0}));
  }
};

TEST_F(ModuloEStopE2E, TheStopWrapsWithinTheModuloRange) {
  powerOn();
  const std::uint64_t id = moveAbs(axis, 0.005, 0.05);
  for (int i = 0; i < 60; ++i) cycle();
  ASSERT_GT(axis->getData()->getIpoVel(), 0.0) << axis->getDiagnosis()->getDescription();
  (void)id;
  AxsCmdEmergencyStop* e = driveErrorAndEStop();
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(AxsCmdEmergencyStopTestAccess::evaluations(*e), 1u) << "ends inside the limits, which cover the modulo range";
  double last = axis->getData()->getIpoVel();
  int wraps = 0;
  double lastPos = axis->getData()->getIpoPos();
  for (int i = 0; i < 2000 && e->getState() != CmdState::DONE; ++i) {
    cycle();
    const double p = axis->getData()->getIpoPos();
    EXPECT_GE(p, 0.0);
    EXPECT_LT(p, 0.01);
    if (p < lastPos) ++wraps;
    lastPos = p;
    EXPECT_LE(axis->getData()->getIpoVel(), last + 1e-12);
    last = axis->getData()->getIpoVel();
  }
  EXPECT_EQ(e->getState(), CmdState::DONE);
  EXPECT_EQ(axis->getData()->getIpoVel(), 0.0);
  EXPECT_GE(wraps, 1) << "the stop crossed the end of the range";
}

// A modulo axis of range 1 m with position limits of its own: the stop's
// end counts where it lands in the range. Compared as it stands, an end
// behind the range's end (1.1 m for 0.1 m) would lie beyond the limit of
// 1 m and the stop would brake harder than configured; limits narrower
// than the range still hold the stop inside them.
struct ModuloLimitRow {
  const char* name;
  double posMin;
  double posMax;
  double start;    // m, moving with +0.1 m/s
  double userDec;  // m/s^2, the configured E-stop deceleration
  std::uint32_t evaluations;
  bool raised;  // the deceleration raised above the configured one
};

class ModuloLimitEStopE2E : public EStopAfterDriveError, public ::testing::WithParamInterface<ModuloLimitRow> {
 protected:
  void configure() override {
    const ModuloLimitRow& row = GetParam();
    cfg::IAxsCfg* c = axis->getAxsCfg();
    ASSERT_TRUE(c->setAxisModulo(true));
    ASSERT_TRUE(c->setAxisModuloValue(1.0));
    cfg::AxsLimT lim = c->getLim();
    lim.posMin = row.posMin;
    lim.posMax = row.posMax;
    ASSERT_TRUE(c->setLim(lim));
    auto* errCfg = c->getErrHandleCfg();
    ASSERT_TRUE(errCfg->setEstopType(cfg::DeviceErrType::DEVICE_FIELDBUS_ERR, 1));
    ASSERT_TRUE(errCfg->setUserEstopLim(cfg::EStopLimT{row.userDec, 0.0}));
  }
};

TEST_P(ModuloLimitEStopE2E, TheEndInTheModuloRangeIsComparedWithTheLimits) {
  const ModuloLimitRow& row = GetParam();
  powerOn();
  axis->getData()->setIpoPos(row.start);
  axis->getData()->setIpoVel(0.1);
  AxsCmdEmergencyStop* e = driveErrorAndEStop();
  ASSERT_NE(e, nullptr);
  ASSERT_EQ(e->getState(), CmdState::ACTIVE) << axis->getDiagnosis()->getDescription();
  EXPECT_EQ(AxsCmdEmergencyStopTestAccess::evaluations(*e), row.evaluations);
  if (row.raised) {
    EXPECT_GT(AxsCmdEmergencyStopTestAccess::plannedDec(*e), row.userDec);
  } else {
    EXPECT_NEAR(AxsCmdEmergencyStopTestAccess::plannedDec(*e), row.userDec, 1e-12);
  }
  const double end = AxsCmdEmergencyStopTestAccess::plannedEndPos(*e) - std::floor(AxsCmdEmergencyStopTestAccess::plannedEndPos(*e));
  EXPECT_GE(end, row.posMin);
  EXPECT_LE(end, row.posMax);
  for (int i = 0; i < 20000 && e->getState() != CmdState::DONE; ++i) {
    cycle();
    const double p = axis->getData()->getIpoPos();
    EXPECT_GE(p, 0.0);
    EXPECT_LT(p, 1.0);
  }
  EXPECT_EQ(e->getState(), CmdState::DONE);
  EXPECT_EQ(axis->getData()->getIpoVel(), 0.0);
  EXPECT_NEAR(axis->getData()->getIpoPos(), end, 1e-9);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, ModuloLimitEStopE2E,
    ::testing::Values(ModuloLimitRow{"AcrossTheEndOfTheRange", -1.0, 1.0, 0.9, 0.025, 1, false},
                      ModuloLimitRow{"InsideNarrowerLimits", 0.0, 0.5, 0.1, 0.025, 1, false},
                      ModuloLimitRow{"BeyondNarrowerLimits", 0.0, 0.5, 0.3, 0.01, 5, true}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
