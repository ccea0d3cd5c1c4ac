// Velocity and torque commands end to end on the kernel's axis over the
// simulated drive, with the job library's interpolation and operation-mode jobs.

#include <cmath>
#include <limits>
#include <string>

#include "kernel_axis_fixture.h"
#include "motion/core/cmd/axs/axs_cmd_stop_abort.h"
#include "motion/core/cmd/axs/axs_cmd_vel_trq.h"

namespace {

using namespace kernel_e2e;
using statemachine::PlcOpenStateAxis;

// Drives one simulated axis through velocity, torque, interrupt, continue and stop commands and
// checks set-points, diagnosis codes and axis state after each step. Values travel in a datum
// either through nonBuffered, which starts the command and yields its id, or straight into
// setCmdValues, which shows the check's answer without moving anything. Time passes only through
// cycle(), so a set-point or state is read after the cycles it needs. Most tests call powerOn
// first; limits that a test changes are set before that. The two fixtures add small helpers to the
// shared kernel fixture, whose axis, factory, src and recorder the tests use directly.
class AxisMotionE2E : public KernelAxisFixture {
 protected:
  static DynamicLimitsT limits(double vel = 0.1) { return DynamicLimitsT{vel, 1.0, 1.0, 0, 0, 0, 0}; }
  // Returns the command id, which the callers compare with 0, the id that stands for no command.
  // The datum lives on this stack frame, so it is gone once nonBuffered has returned.
  std::uint64_t velocity(double v, bool velocityMode, DynamicLimitsT l = limits()) {
    AxsCmdVelDatum datum(AxsCmdVelDataT{v, velocityMode, l});
    return nonBuffered(AxsCmdType::AXS_CMD_VELOCITY, &datum);
  }
  // Runs n cycles checking the acceleration bound; the last velocity.
  double runWithinAcc(int n, double acc) {
    const double dt = axis->getCycleTime();
    // Starting from the present set velocity puts the first cycle under the bound too, and lets
    // calls be chained without a gap.
    double last = axis->getData()->getIpoVel();
    for (int i = 0; i < n; ++i) {
      cycle();
      const double v = axis->getData()->getIpoVel();
      // With acc 1.0 and a 2 ms cycle the velocity may change by 0.002 per cycle; 1e-9 only
      // absorbs rounding. A set-point that jumped straight to 0.05 would fail here.
      EXPECT_LE(std::fabs(v - last), acc * dt + 1e-9) << "cycle " << i;
      last = v;
    }
    return last;
  }
};

// The parameter goes into the command's velocityMode field: true expects the velocity operation
// mode at the drive, false the positioning mode. The motion expected is the same for both.
class VelocityModes : public AxisMotionE2E, public ::testing::WithParamInterface<bool> {};

TEST_P(VelocityModes, ReachesAndHoldsTheCommandedVelocity) {
  const bool velocityMode = GetParam();
  ASSERT_TRUE(bridge->fromLibrary(*axis, 15));
  powerOn();
  const std::uint64_t id = velocity(0.05, velocityMode);
  ASSERT_NE(id, 0u);
  const double v = runWithinAcc(200, 1.0);  // 0.05 / 1.0 = 25 cycles of 2 ms
  EXPECT_NEAR(v, 0.05, 1e-9);
  const double p0 = axis->getData()->getIpoPos();
  EXPECT_NEAR(runWithinAcc(50, 1.0), 0.05, 1e-9) << "held";
  // The set position must advance with the velocity in both modes: 0.05 * 50 * 0.002 = 0.005.
  EXPECT_NEAR(axis->getData()->getIpoPos() - p0, 0.05 * 50 * axis->getCycleTime(), 1e-9);
  EXPECT_EQ(axis->getCmdState(id), CmdState::ACTIVE) << "never finishes by itself";
  EXPECT_EQ(axis->getStm()->getState(), PlcOpenStateAxis::CONTINUOUS_MOTION);
  EXPECT_EQ(axis->getAxisProfileAdapter()->getMotionOperationMode(),
            velocityMode ? MOTION_AXS_OPMODE_VELOCITY : MOTION_AXS_OPMODE_POSITIONING);
  EXPECT_EQ(axis->getErrLevel()->load(), ErrLevel::UNDEFINED) << axis->getDiagnosis()->getDescription();
}

INSTANTIATE_TEST_SUITE_P(Modes, VelocityModes, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "velocityMode" : "positionMode"; });

// One refused command: the commanded velocity, the velocity limit sent along in the command
// itself, and the detailed code that tells which of the limits refused it.
struct VelRefusal {
  double v;
  double cmdLimit;
  std::uint32_t detailed;
};

TEST_F(AxisMotionE2E, VelocityBeyondItsLimitIsRefusedInTheCallersThread) {
  // The negative limit is given as a magnitude. A command of -0.05 is therefore refused against
  // 0.04, although its own limit of 0.1 would allow it.
  ASSERT_TRUE(axis->getAxsCfg()->setLimVelNeg(0.04));
  powerOn();
  // The rows share this one command and call setCmdValues directly. It is never handed to the
  // axis, so the verdict comes back at once and the axis stays in standstill.
  IAxsCmd* c = factory->getAllocatedNonBuffCmd(AxsCmdType::AXS_CMD_VELOCITY, axis);
  // The command's own limit is chosen so that just one check can fail: 0.2 with 0.3 can break only
  // the axis limit, while 0.08 with 0.06 is below the axis' 0.1 and breaks only its own.
  const VelRefusal rows[] = {
      {0.2, 0.3, 0x0C550172u},        // above the positive axis limit 0.1
      {-0.05, 0.1, 0x0C550172u},      // the negative limit 0.04 applies
      {0.08, 0.06, 0x0C550173u},      // above the command's own limit
      {0.1 + 2e-6, 0.2, 0x0C550172u}  // beyond the tolerance
  };
  for (const VelRefusal& r : rows) {
    SCOPED_TRACE(r.v);
    // Without clearing, the code left by the previous row could satisfy this row's check.
    axis->getDiagnosis()->clear();
    AxsCmdVelDatum datum(AxsCmdVelDataT{r.v, false, limits(r.cmdLimit)});
    EXPECT_EQ(c->toICmd()->setCmdValues(&datum, src, axis, false), ERR_NOK);
    EXPECT_EQ(axis->getDiagnosis()->getMainDiagCode(), 0x090F200Fu);
    EXPECT_EQ(axis->getDiagnosis()->getDetailedDiagCode(), r.detailed);
  }
  // Together with the last row this brackets the tolerance: 0.5e-6 above the limit passes, 2e-6 is
  // refused.
  AxsCmdVelDatum edge(AxsCmdVelDataT{0.1 + 0.5e-6, false, limits(0.2)});
  EXPECT_EQ(c->toICmd()->setCmdValues(&edge, src, axis, false), STS_OK) << "within the tolerance";
  // NaN is refused before any comparison; infinity is an ordinary value for
  // the checks: beyond the velocity limit, or an acceleration clamped to the
  // axis' own.
  const double nan = std::nan("");
  const double inf = std::numeric_limits<double>::infinity();
  struct Bad {
    const char* what;
    double v;
    double acc;
    CmdResult result;
    std::uint32_t detailed;
  } bad[] = {
      {"NaN velocity", nan, 1.0, ERR_NOK, 0},
      {"NaN acceleration", 0.05, nan, ERR_NOK, 0},
      {"infinite velocity", inf, 1.0, ERR_NOK, 0x0C550172u},
      {"infinite acceleration", 0.05, inf, STS_OK, 0x0C560101u},
  };
  for (const Bad& b : bad) {
    axis->getDiagnosis()->clear();
    DynamicLimitsT l = limits();
    l.acc = b.acc;
    AxsCmdVelDatum datum(AxsCmdVelDataT{b.v, false, l});
    // Result and diagnosis are separate answers: the infinite acceleration is accepted with STS_OK
    // and still leaves a detailed code, so a code alone does not mean refusal.
    EXPECT_EQ(c->toICmd()->setCmdValues(&datum, src, axis, false), b.result) << b.what;
    // A 0 in the table means that no detailed code is checked for the row, not that the code must
    // be 0.
    if (b.detailed != 0) {
      EXPECT_EQ(axis->getDiagnosis()->getDetailedDiagCode(), b.detailed) << b.what;
    }
  }
  EXPECT_EQ(axis->getStm()->getState(), PlcOpenStateAxis::STANDSTILL) << "nothing queued";
}

// For a buffered command setCmdValues checks the type of the record but not the velocity, which is
// judged when addCommand initialises the command. The own limit of 1.0 lets 0.5 through, so the
// refusal must come from the axis limit.
TEST_F(AxisMotionE2E, BufferedVelocityIsCheckedWhenItIsAdded) {
  powerOn();
  IAxsCmd* c = factory->createCommand(AxsCmdType::AXS_CMD_VELOCITY, axis, true);
  ASSERT_NE(c, nullptr);
  // A wrong record is traced under the command's name and kind.
  AxsCmdPowerDatum wrong(AxsCmdPowerDataT{true});
  recorder.clear();
  EXPECT_EQ(c->toICmd()->setCmdValues(&wrong, src, axis, true), ERR_WRONG_DATA_ID);
  // The separators matter: a plain search for "buffered" would also match "non-buffered".
  EXPECT_TRUE(recorder.contains("; buffered; Wrong command data (IContainer) ID"));
  EXPECT_FALSE(recorder.contains("non-buffered"));
  AxsCmdVelDatum datum(AxsCmdVelDataT{0.5, false, limits(1.0)});
  EXPECT_EQ(c->toICmd()->setCmdValues(&datum, src, axis, true), STS_OK) << "no check before init";
  std::uint64_t id = 0;
  recorder.clear();
  EXPECT_NE(axis->addCommand(src, c->toICmd(), id), OK);
  // The first error is read because the kernel may report the failed initialisation with a
  // diagnosis of its own on top of the command's.
  EXPECT_EQ(axis->getDiagnosis()->getFirstErrorDetailedDiagCode(), 0x0C550172u) << "the velocity check refused it";
  // Refused, it stays the caller's to delete.
  ASSERT_EQ(c->toICmd()->mayBeDeleted(), STS_OK);
  factory->deleteCommand(c);
  for (int i = 0; i < 5; ++i) cycle();
  EXPECT_EQ(axis->getData()->getIpoVel(), 0.0);
}

TEST_F(AxisMotionE2E, TorqueReachedOverItsRampWithTheVelocityLimited) {
  ASSERT_TRUE(bridge->fromLibrary(*axis, 20));
  powerOn();
  AxsCmdTorqueDatum datum(AxsCmdTorqueDataT{2.0, 50.0, limits(0.05)});
  const std::uint64_t id = nonBuffered(AxsCmdType::AXS_CMD_TORQUE, &datum);
  ASSERT_NE(id, 0u);
  const double dt = axis->getCycleTime();
  double last = axis->getData()->getIpoTrq();
  int cycles = 0;
  // Ends as soon as the target is met, so cycles holds the length of the ramp; the bound of 200
  // turns a torque that never arrives into a failure instead of an endless loop.
  for (; cycles < 200 && std::fabs(axis->getData()->getIpoTrq() - 2.0) > 1e-9; ++cycles) {
    cycle();
    const double t = axis->getData()->getIpoTrq();
    EXPECT_LE(std::fabs(t - last), 50.0 * dt + 1e-9) << "along the ramp";
    last = t;
  }
  EXPECT_NEAR(axis->getData()->getIpoTrq(), 2.0, 1e-9);
  // The cast cuts off the fraction, so a quotient rounded to just under 20 loosens the bound to 19
  // rather than failing a correct ramp.
  EXPECT_GE(cycles, static_cast<int>(2.0 / (50.0 * dt))) << "ramped, not jumped";
  EXPECT_EQ(axis->getAxisProfileAdapter()->getMotionOperationMode(), MOTION_AXS_OPMODE_TORQUE);
  // The single velocity limit of the command applies in both directions, with the sign reversed
  // for the negative one.
  EXPECT_NEAR(axis->getData()->getTrqVelLimitPos(), 0.05, 1e-12);
  EXPECT_NEAR(axis->getData()->getTrqVelLimitNeg(), -0.05, 1e-12);
  EXPECT_EQ(axis->getCmdState(id), CmdState::ACTIVE);
  EXPECT_EQ(axis->getErrLevel()->load(), ErrLevel::UNDEFINED) << axis->getDiagnosis()->getDescription();
}

TEST_F(AxisMotionE2E, TorqueBeyondItsLimitOrBrokenIsRefused) {
  ASSERT_TRUE(axis->getAxsCfg()->setLimTrqPos(3.0));
  ASSERT_TRUE(axis->getAxsCfg()->setLimTrqNeg(1.0));
  powerOn();
  IAxsCmd* c = factory->getAllocatedNonBuffCmd(AxsCmdType::AXS_CMD_TORQUE, axis);
  // Both torque limits are magnitudes and inclusive: 3.0 and -1.0 lie exactly on them and pass,
  // 3.5 and -1.5 do not.
  struct Row {
    double torque, ramp;
    CmdResult expected;
  } rows[] = {
      {3.0, 10.0, STS_OK},   {3.5, 10.0, ERR_NOK},          {-1.0, 10.0, STS_OK},
      {-1.5, 10.0, ERR_NOK}, {std::nan(""), 10.0, ERR_NOK}, {1.0, std::nan(""), ERR_NOK},
      {1.0, -1.0, STS_OK},  // a ramp at or below 0 sets the torque at once
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.torque);
    AxsCmdTorqueDatum datum(AxsCmdTorqueDataT{r.torque, r.ramp, limits()});
    EXPECT_EQ(c->toICmd()->setCmdValues(&datum, src, axis, false), r.expected);
  }
  // The last row was accepted and the loop does not clear the diagnosis, so the negative case is
  // sent once more to make its codes the latest ones.
  AxsCmdTorqueDatum over(AxsCmdTorqueDataT{-1.5, 10.0, limits()});
  (void)c->toICmd()->setCmdValues(&over, src, axis, false);
  EXPECT_EQ(axis->getDiagnosis()->getMainDiagCode(), 0x090F2006u);
  EXPECT_EQ(axis->getDiagnosis()->getDetailedDiagCode(), 0x0C56010Cu);
  EXPECT_NE(axis->getDiagnosis()->getDescription().find("negative torque limit"), std::string::npos);
}

// A velocity or torque command that a job of its options has finished
// stays the axis' active command until another takes over; the cycle keeps
// calling it. Finished, it writes nothing more: neither set-points that go
// on moving the axis nor torque-mode velocity limits.
TEST_F(AxisMotionE2E, AFinishedVelocityOrTorqueCommandWritesNothingMore) {
  powerOn();
  struct Case {
    const char* what;
    AxsCmdType type;
  };
  const Case cases[] = {{"velocity", AxsCmdType::AXS_CMD_VELOCITY}, {"torque", AxsCmdType::AXS_CMD_TORQUE}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    AxsCmdVelDatum vel(AxsCmdVelDataT{0.05, false, limits()});
    AxsCmdTorqueDatum trq(AxsCmdTorqueDataT{2.0, 50.0, limits(0.05)});
    const IContainer* values = c.type == AxsCmdType::AXS_CMD_VELOCITY ? static_cast<const IContainer*>(&vel)
                                                                       : static_cast<const IContainer*>(&trq);
    const std::uint64_t id = nonBuffered(c.type, values);
    ASSERT_NE(id, 0u);
    // Long enough for both ramps, 25 cycles for the velocity and 20 for the torque, so the command
    // is at its steady value when it is ended.
    for (int i = 0; i < 40; ++i) cycle();
    ASSERT_EQ(axis->getCmdState(id), CmdState::ACTIVE) << axis->getDiagnosis()->getDescription();
    // This has to be the very instance that nonBuffered started; the DONE expected for id below
    // depends on it.
    ICmd* command = factory->getAllocatedNonBuffCmd(c.type, axis)->toICmd();
    ASSERT_EQ(command->setCmdStateDone(), STS_OK);  // as a job of an option ends it
    // A marker that neither command would write, as their velocity limits are 0.1 and 0.05. If it
    // survives, the limits were not written again.
    axis->getData()->setTrqVelLimitPos(123.0);
    const double pos = axis->getData()->getIpoPos();
    const double torque = axis->getData()->getIpoTrq();
    for (int i = 0; i < 20; ++i) {
      EXPECT_EQ(command->execute(), STS_OK);
      cycle();
    }
    EXPECT_EQ(axis->getCmdState(id), CmdState::DONE);
    // Compared exactly, since nothing may be written. A velocity command still running would add
    // 0.05 * 0.002 = 0.0001 per cycle, 0.002 over the 20 cycles.
    EXPECT_EQ(axis->getData()->getIpoPos(), pos) << "no further set-points";
    EXPECT_EQ(axis->getData()->getIpoTrq(), torque);
    EXPECT_EQ(axis->getData()->getTrqVelLimitPos(), 123.0) << "no further torque-mode limits";
  }
}

}  // namespace

namespace {

using namespace kernel_e2e;

class AxisInterruptE2E : public KernelAxisFixture {
 protected:
  // Creates a buffered command without setting values and adds it beside the active motion
  // command. The null case returns 0 by hand because the fatal ASSERT macros cannot be used in a
  // function that returns a value.
  std::uint64_t additional(AxsCmdType type) {
    IAxsCmd* c = factory->createCommand(type, axis, true);
    EXPECT_NE(c, nullptr);
    if (c == nullptr) return 0;
    std::uint64_t id = 0;
    EXPECT_EQ(axis->addCommand(src, c->toICmd(), id), OK) << axis->getDiagnosis()->getDescription();
    return id;
  }
};

TEST_F(AxisInterruptE2E, InterruptHoldsUntilRestAndContinueClearsIt) {
  powerOn();
  AxsCmdVelDatum datum(AxsCmdVelDataT{0.05, false, DynamicLimitsT{0.1, 1.0, 1.0, 0, 0, 0, 0}});
  const std::uint64_t vel = nonBuffered(AxsCmdType::AXS_CMD_VELOCITY, &datum);
  for (int i = 0; i < 100; ++i) cycle();
  ASSERT_NEAR(axis->getData()->getIpoVel(), 0.05, 1e-9);

  const std::uint64_t interrupt = additional(AxsCmdType::AXS_CMD_INTERRUPT);
  cycle();
  EXPECT_TRUE(axis->getData()->getInterruptActive());
  int cycles = 0;
  for (; cycles < 500 && axis->getCmdState(interrupt) != CmdState::DONE; ++cycles) cycle();
  EXPECT_EQ(axis->getCmdState(interrupt), CmdState::DONE) << "done once the axis rests";
  EXPECT_EQ(axis->getData()->getIpoVel(), 0.0);
  EXPECT_GT(cycles, 5) << "braked over cycles";
  // DONE reports that the axis rests, not that the interrupt is over: the flag must outlast it
  // until a continue command arrives.
  for (int i = 0; i < 10; ++i) cycle();
  EXPECT_TRUE(axis->getData()->getInterruptActive()) << "held until continued";
  EXPECT_EQ(axis->getData()->getIpoVel(), 0.0);

  additional(AxsCmdType::AXS_CMD_CONTINUE);
  cycle();
  EXPECT_FALSE(axis->getData()->getInterruptActive());
  for (int i = 0; i < 100; ++i) cycle();
  EXPECT_NEAR(axis->getData()->getIpoVel(), 0.05, 1e-9) << "the velocity command goes on";
  // The same id is still active: the interrupt suspended the velocity command rather than
  // replacing it, so no new command is needed to regain 0.05.
  EXPECT_EQ(axis->getCmdState(vel), CmdState::ACTIVE);
  EXPECT_EQ(axis->getErrLevel()->load(), ErrLevel::UNDEFINED) << axis->getDiagnosis()->getDescription();
}

// A stop ends an interrupt that is active in its additional slot: the
// interrupt flag is cleared and the slot emptied, the stop brakes and holds.
TEST_F(AxisInterruptE2E, AStopEndsTheInterruptInItsSlot) {
  ASSERT_TRUE(bridge->fromLibrary(*axis, static_cast<std::uint32_t>(AxsCmdType::AXS_CMD_STOP)));
  powerOn();
  AxsCmdVelDatum datum(AxsCmdVelDataT{0.05, false, DynamicLimitsT{0.1, 1.0, 1.0, 0, 0, 0, 0}});
  nonBuffered(AxsCmdType::AXS_CMD_VELOCITY, &datum);
  for (int i = 0; i < 100; ++i) cycle();
  const std::uint64_t interrupt = additional(AxsCmdType::AXS_CMD_INTERRUPT);
  cycle();
  ASSERT_TRUE(axis->getData()->getInterruptActive());
  // Proves the starting point: the interrupt really occupies slot 0. Otherwise the empty slots
  // found after the stop would show nothing.
  ICmdFrame* slotFrame = axis->getActiveAdditionalExecCmdFromSlot(0);
  ASSERT_NE(slotFrame, nullptr);
  ASSERT_EQ(slotFrame->getId(), interrupt);

  AxsCmdStopDataT stop;
  stop.stop = true;
  stop.limits = DynamicBreakLimitsT{1.0, 0, 0};
  AxsCmdStopDatum stopValues(stop);
  const std::uint64_t halt = nonBuffered(AxsCmdType::AXS_CMD_STOP, &stopValues);
  cycle();
  EXPECT_FALSE(axis->getData()->getInterruptActive()) << "the interrupt's exit ran";
  for (std::uint32_t slot = 0; slot < 5; ++slot) {
    EXPECT_EQ(axis->getActiveAdditionalExecCmdFromSlot(slot), nullptr) << slot;
  }
  // Just not ACTIVE is required; which end state the interrupt gets is left open.
  EXPECT_NE(axis->getCmdState(interrupt), CmdState::ACTIVE);
  runUntilDone(halt, 500);
  ASSERT_EQ(axis->getCmdState(halt), CmdState::DONE) << axis->getDiagnosis()->getDescription();
  EXPECT_EQ(axis->getData()->getIpoVel(), 0.0);
  EXPECT_EQ(axis->getStm()->getState(), PlcOpenStateAxis::STOPPED);
  EXPECT_EQ(axis->getErrLevel()->load(), ErrLevel::UNDEFINED) << axis->getDiagnosis()->getDescription();
}

// powerOn is left out on purpose, so addCommand must refuse. The refused command still belongs to
// the test, which deletes it.
TEST_F(AxisInterruptE2E, InterruptIsRefusedWhileDisabled) {
  IAxsCmd* c = factory->createCommand(AxsCmdType::AXS_CMD_INTERRUPT, axis, true);
  ASSERT_NE(c, nullptr);
  std::uint64_t id = 0;
  EXPECT_NE(axis->addCommand(src, c->toICmd(), id), OK);
  factory->deleteCommand(c);
}

}  // namespace
