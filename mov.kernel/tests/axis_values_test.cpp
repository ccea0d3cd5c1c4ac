// The value side of an axis: the filter of actual values, their
// extrapolation, and the check that the interpolated motion (and its
// brake ramp) stays inside the position limits.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>

#include "motion/core/cfg/axs_cfg_parts.h"
#include "motion/core/obj_axs.h"
#include "motion/core/state/i_state_machine.h"
#include "sim_drive.h"
#include "test_axs_cmd.h"
#include "testing/fp_guard.h"
#include "testing/axis_with_factory.h"
#include "trace_recorder.h"

using namespace motion::core;
using kernel_test::TestAxsFactory;

namespace {

// Success is a nonzero code, so a result has to be compared with this value. A test for zero or
// for truth would misread it, because the failure code 0xF0140002 used below is nonzero as well.
constexpr MotionResult OK = 0x140000;

// Stands in for the machine-wide state and reports the configuration state on each call. The name
// is fixed too: the state id passed to getStateName is ignored. The tests hand it over by address,
// so it has to outlive the axis.
class GlobalState : public state::IStateMachine {
 public:
  state::StateIDType getState() const override { return state::STATE_CONFIGURATION; }
  const char* getStateName(motion::core::state::StateIDType) const override { return "Configuration"; }
};

// The axis is built on pointers to global and factory and later gets the table of drive. It is
// declared last, so it would be destroyed before them, and the tear-down hook already releases it
// earlier. Keep it behind the other members when adding new ones.
struct ValuesRig : testing_support::FpCleanTest {
  void fpSetUp() override {
    axis = std::make_unique<testing_support::AxisWithFactory<ObjAxs>>("va", &global, &factory, nullptr);
    ASSERT_EQ(axis->init({}, nullptr, nullptr, nullptr), OK);
  }
  void fpTearDown() override { axis.reset(); }
  // Turns the virtual axis into one with a drive. Call it before prepareForRunning, since the
  // preparation reads the drive's position to start the filter and picks the extrapolation times
  // by whether a profile is there.
  void withDrive() { axis->getAxisProfileAdapter()->registerAxisProfile(drive.table()); }
  // Takes in the actual values first and sends the command afterwards, so a set-point written
  // before the call reaches the drive after that cycle's values were read. Both results are
  // dropped: a test that needs to see a failure calls determineState or execute itself.
  void cycle(int n = 1) {
    for (int i = 0; i < n; ++i) {
      axis->determineState();
      axis->execute();
    }
  }
  GlobalState global;
  sim::SimDrive drive;
  TestAxsFactory factory;
  std::unique_ptr<testing_support::AxisWithFactory<ObjAxs>> axis;
};

// One motion state against limits of -1 and 1. The field inside is the result expected of
// checkIpoPosition, not whether pos lies between the limits: a position of 1.5 at rest also
// expects true.
struct LimitCase {
  const char* what;
  double pos, vel, acc;
  bool openLoop;
  bool inside;
};

class IpoLimits : public testing_support::FpCleanTestWithParam<LimitCase> {};

TEST_P(IpoLimits, TheMotionAndItsBrakeRampStayInsideThePositionLimits) {
  const LimitCase& c = GetParam();
  GlobalState g;
  TestAxsFactory f;
  testing_support::AxisWithFactory<ObjAxs> a("lim", &g, &f, nullptr);
  ASSERT_EQ(a.init({}, nullptr, nullptr, nullptr), OK);
  ASSERT_TRUE(a.getAxsCfg()->setLimPosMin(-1.0));
  ASSERT_TRUE(a.getAxsCfg()->setLimPosMax(1.0));
  a.getData()->setOpenLoopDrive(c.openLoop);
  // The getter's record is changed locally and written back whole, so the fields a case does not
  // name keep the values the axis had after init.
  data::IpoAxsDataT ipo = a.getData()->getIpoData();
  ipo.pos = c.pos;
  ipo.vel = c.vel;
  ipo.acc = c.acc;
  a.getData()->setIpoData(ipo);
  a.getData()->setIpoPosAtDerivatives(c.pos);
  EXPECT_EQ(a.checkIpoPosition(), c.inside) << c.what;
  // A refused motion has to leave a severe error level and both diagnosis codes, not just a false
  // result. The accepted branch needs the level still untouched, which is why each case builds its
  // own axis.
  if (!c.inside) {
    EXPECT_EQ(a.getErrLevel()->load(), ErrLevel::SEVERE) << c.what;
    EXPECT_EQ(a.getDiagnosis()->getMainDiagCode(), 0x090F2001u);
    EXPECT_EQ(a.getDiagnosis()->getDetailedDiagCode(), 0x0C570005u);
  } else {
    EXPECT_EQ(a.getErrLevel()->load(), ErrLevel::UNDEFINED) << c.what;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, IpoLimits,
    ::testing::Values(LimitCase{"inside, slow", 0.5, 0.01, 0.0, false, true},
                      LimitCase{"beyond the maximum, moving out", 1.5, 0.01, 0.0, false, false},
                      LimitCase{"beyond the maximum, moving back", 1.5, -0.01, 0.0, false, true},
                      LimitCase{"below the minimum, moving out", -1.5, -0.01, 0.0, false, false},
                      LimitCase{"within 1e-6 of the limit", 1.0 + 5e-7, 0.0001, 0.0, false, true},
                      LimitCase{"at rest outside", 1.5, 0.0, 0.0, false, true},
                      LimitCase{"cannot stop before the limit", 0.99, 5.0, 0.0, false, false},
                      LimitCase{"can stop before the limit", 0.0, 0.05, 0.0, false, true},
                      LimitCase{"open loop is not checked", 1.5, 0.01, 0.0, true, true}));

// The drive gets the interpolated position, velocity and torque and the
// torque command's velocity limits; a set-point beyond the position limits
// fails the step and names the last positions.
TEST_F(ValuesRig, WithoutAProviderManagerNoProviderIsRegistered) {
  axis->initDataProviders(nullptr);
  // The last part of the URI is the name the fixture gave the axis when it was constructed.
  EXPECT_EQ(axis->getObjectURI(), "motion/axs/va");
}

// Without an axis profile the axis' actual values are its set-points, the
// torque included, and the filtered values follow them.
TEST_F(ValuesRig, AVirtualAxisTakesItsSetPointsTorqueIncludedAsActualValues) {
  ASSERT_EQ(axis->prepareForRunning(), OK);
  data::IpoAxsDataT ipo = axis->getData()->getIpoData();
  ipo.pos = 0.25;
  ipo.vel = 0.5;
  ipo.acc = -1.5;
  ipo.trq = 2.75;
  axis->getData()->setIpoData(ipo);
  // One determineState is enough to carry the set-point into the actual and the filtered values;
  // no execute is needed. The four numbers are exact in binary, so plain equality shows that they
  // arrive unchanged.
  ASSERT_EQ(axis->determineState(), OK);
  const data::ActualAxsDataT act = axis->getData()->getActualData();
  EXPECT_EQ(act.pos, 0.25);
  EXPECT_EQ(act.vel, 0.5);
  EXPECT_EQ(act.acc, -1.5);
  EXPECT_EQ(act.trq, 2.75);
  EXPECT_EQ(axis->getData()->getActualTrq(), 2.75);
  const data::FilteredActualAxsDataT f = axis->getData()->getFilteredActualData();
  EXPECT_EQ(f.pos, 0.25);
  EXPECT_EQ(f.vel, 0.5);
  EXPECT_EQ(f.acc, -1.5);
}

TEST_F(ValuesRig, TheDriveGetsTheWholeSetPointAndAPositionBeyondTheLimitsFailsTheStep) {
  withDrive();
  ASSERT_EQ(axis->prepareForRunning(), OK);
  data::IpoAxsDataT ipo = axis->getData()->getIpoData();
  ipo.pos = 0.25;
  ipo.vel = 0.0;
  ipo.trq = 1.5;
  axis->getData()->setIpoData(ipo);
  // The velocity limits of the torque command are not part of the set-point record and have their
  // own setters. The positive one arrives as the drive's high limit, the negative one as its low
  // limit with the sign kept.
  axis->getData()->setTrqVelLimitPos(0.3);
  axis->getData()->setTrqVelLimitNeg(-0.2);
  EXPECT_EQ(axis->execute(), OK);
  EXPECT_EQ(drive.pendingCmd.position, 0.25);
  EXPECT_EQ(drive.pendingCmd.torque, 1.5);
  EXPECT_EQ(drive.pendingCmd.torqueHighVelocityLimit, 0.3);
  EXPECT_EQ(drive.pendingCmd.torqueLowVelocityLimit, -0.2);
  ASSERT_TRUE(axis->getAxsCfg()->setLimPosMax(0.5));
  ipo.pos = 0.75;
  // The velocity must point outwards here. At rest beyond the limit the position check passes, as
  // the IpoLimits cases show, and the step would not fail.
  ipo.vel = 0.01;
  axis->getData()->setIpoData(ipo);
  EXPECT_EQ(axis->execute(), 0xF0140002u);
  EXPECT_EQ(axis->getErrLevel()->load(), ErrLevel::SEVERE);
  EXPECT_EQ(axis->getDiagnosis()->getDetailedDiagCode(), 0x0C570005u);
}

TEST_F(ValuesRig, TheFilterSmoothsTheDrivePositionAndPassesVelocityOn) {
  // Type and cutoff have to be set before prepareForRunning, because that is where the filter is
  // started with them.
  axis->getAxsCfg()->getAxsFilterCfg()->setFilterType(filter::LOW_PASS_ORDER_1);
  ASSERT_TRUE(axis->getAxsCfg()->getAxsFilterCfg()->setCutoffFrequency(5.0));
  withDrive();
  ASSERT_EQ(axis->prepareForRunning(), OK);
  axis->getData()->setIpoPos(0.01);
  axis->getData()->setIpoVel(0.002);
  cycle(3);  // the drive answers one cycle late
  const double filtered = axis->getData()->getFilteredActualPos();
  const double actual = axis->getData()->getActualPos();
  ASSERT_TRUE(std::isfinite(filtered));
  EXPECT_DOUBLE_EQ(actual, 0.01);
  // The drive already stands at 0.01 while the first-order filter is still on its way up from its
  // start, so its output has to lie strictly between 0 and the actual position.
  EXPECT_GT(filtered, 0.0);
  EXPECT_LT(filtered, actual);
  // Velocity bypasses the filter: the filtered record carries the actual velocity unchanged, even
  // while the filtered position still lags.
  EXPECT_DOUBLE_EQ(axis->getData()->getFilteredActualData().vel, axis->getData()->getActualVel());
  // Read in hertz, a cutoff of 5 gives a time constant of 1 / (2 * pi * 5), about 32 ms. Shrinking
  // a gap of 0.01 to 1e-6 takes ln(10000), about 9.2 of these, so roughly 0.3 s that the 400
  // cycles have to cover.
  cycle(400);
  EXPECT_NEAR(axis->getData()->getFilteredActualPos(), 0.01, 1e-6);
  EXPECT_EQ(axis->getErrLevel()->load(), ErrLevel::UNDEFINED);
}

// A drive that claims a position that is no number when the filter starts:
// the filter starts from 0 instead, so its output stays a number once the
// drive delivers numbers again.
TEST_F(ValuesRig, TheFilterStartsFromZeroWhenTheDrivePositionIsNoNumber) {
  axis->getAxsCfg()->getAxsFilterCfg()->setFilterType(filter::LOW_PASS_ORDER_1);
  ASSERT_TRUE(axis->getAxsCfg()->getAxsFilterCfg()->setCutoffFrequency(5.0));
  withDrive();
  // The position must be no number exactly while prepareForRunning reads it and a number again
  // before the first cycle. A low-pass computes each output from the one before, so a NaN taken as
  // the start would never leave it.
  drive.nanActual = true;
  ASSERT_EQ(axis->prepareForRunning(), OK);
  drive.nanActual = false;
  axis->getData()->setIpoPos(0.01);
  axis->getData()->setIpoVel(0.002);
  cycle(400);
  EXPECT_TRUE(std::isfinite(axis->getData()->getFilteredActualPos()));
  EXPECT_NEAR(axis->getData()->getFilteredActualPos(), 0.01, 1e-6);
}

// The filter starts at the position the drive hands over when the
// preparation reads it, also when that read reports a failure: started
// there, it holds the drive's position from the first cycle on.
TEST_F(ValuesRig, TheFilterStartsAtThePositionOfAFailedRead) {
  axis->getAxsCfg()->getAxsFilterCfg()->setFilterType(filter::LOW_PASS_ORDER_1);
  ASSERT_TRUE(axis->getAxsCfg()->getAxsFilterCfg()->setCutoffFrequency(5.0));
  withDrive();
  // The failing result stays set during the cycle too, so both the preparation and the cyclic read
  // take the position from a failed read. Neither the return value of the preparation nor the
  // actual position shows the failure.
  drive.readResult = -5;
  drive.validOnFailedRead = true;  // the record says 7.5
  ASSERT_EQ(axis->prepareForRunning(), OK);
  cycle();
  EXPECT_DOUBLE_EQ(axis->getData()->getActualPos(), 7.5);
  // One cycle is what makes this check sharp: a filter started at 0 would still be well below 7.5
  // after a single step.
  EXPECT_DOUBLE_EQ(axis->getData()->getFilteredActualPos(), 7.5);
}

TEST_F(ValuesRig, AFilterThatCannotStartStopsThePreparation) {
  struct Case {
    std::uint32_t type;
    double cutoff;
    const char* text;  // the text for the filter's result
  };
  // The configuration takes any frequency from 1e-6 on; what the filter
  // cannot run with is refused when it starts.
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  // The four cases share one axis without a reset between them, as each pass overwrites type and
  // cutoff and prepares again. NaN compares false with any bound; the setter takes it, and the
  // filter then reports it with the text for a zero frequency.
  for (const Case& c : {Case{99, 25.0, "this type of filter is not implemented"},
                        Case{filter::LOW_PASS_ORDER_2, 1e6, "cutoff frequency out of limit"},
                        Case{filter::LOW_PASS_ORDER_2, nan, "cutoff frequency is zero"},
                        Case{filter::LOW_PASS_ORDER_1, inf, "cutoff frequency out of limit"}}) {
    axis->getAxsCfg()->getAxsFilterCfg()->setFilterType(static_cast<filter::LowPassFilterType>(c.type));
    ASSERT_TRUE(axis->getAxsCfg()->getAxsFilterCfg()->setCutoffFrequency(c.cutoff));
    EXPECT_EQ(axis->prepareForRunning(), 0xF0140002u) << c.type;
    EXPECT_EQ(axis->getDiagnosis()->getMainDiagCode(), 0x090F0060u) << c.type;
    EXPECT_EQ(axis->getDiagnosis()->getDetailedDiagCode(), 0x0C550292u) << c.type;
    // Result, main code and detailed code are the same for all four refusals, so the description
    // is what tells the reasons apart.
    EXPECT_EQ(axis->getDiagnosis()->getDescription(), c.text) << c.type << " " << c.cutoff;
  }
}

TEST_F(ValuesRig, ExtrapolationRunsAheadOfAConstantMotion) {
  axis->getAxsCfg()->getFlatItems().setItem(cfg::AxsCfgFlatItemsEnum::EXTRAPOLATE_ACTUAL, true);
  axis->getAxsCfg()->getFlatItems().setItem(cfg::AxsCfgFlatItemsEnum::EXTRAPOLATION_TIME_ADD, 0.004);
  ASSERT_EQ(axis->prepareForRunning(), OK);
  ASSERT_TRUE(axis->extrapolationActive());
  const double t = axis->getEffectiveExtrapolationTime();
  EXPECT_DOUBLE_EQ(t, axis->getCycleTime() + 0.004);  // no drive: one cycle plus the additive time
  const double v = 0.05;
  for (int i = 0; i < 20; ++i) {
    // Position and velocity must describe the same straight line, here v times the elapsed cycles,
    // or the extrapolated position and velocity would not match the simple formula checked below.
    axis->getData()->setIpoPos(v * axis->getCycleTime() * i);
    axis->getData()->setIpoVel(v);
    cycle();
  }
  const double actual = axis->getData()->getActualPos();
  const double ahead = axis->getData()->getExtrapolatedActualPos();
  ASSERT_TRUE(std::isfinite(ahead));
  // The lead is velocity times effective time. The added 0.004 contributes 0.05 * 0.004 = 0.0002;
  // with a cycle of 1 ms the whole lead would be 0.00025.
  EXPECT_NEAR(ahead, actual + v * t, 1e-9);
  EXPECT_NEAR(axis->getData()->getExtrapolatedActualVel(), v, 1e-9);
}

// The extrapolator of actual values is set up whether or not the setting
// asks for extrapolation; one it cannot set up (a modulo value below 1e-6)
// is traced either way and leaves the extrapolation off.
TEST_F(ValuesRig, AnExtrapolatorThatCannotBeSetUpIsTracedAlsoWithTheSettingOff) {
  struct Case {
    bool setting;
    double modulo;  // 0: not a modulo axis
    bool traced;
    bool active;
  };
  movtest::TraceRecorder trace;
  // Restores the buffered trace when the scope ends, also when an ASSERT leaves the test early. It
  // is declared after the recorder and so is destroyed first, which keeps the global trace from
  // pointing at a dead object.
  struct Installed {
    explicit Installed(movtest::TraceRecorder* t) {
      DebugTrace::setTraceEnablingState(::common::log::trace::EnablingState(true, true, true));
      DebugTrace::setGTrace(t);
    }
    ~Installed() { DebugTrace::setGTrace(DebugTrace::getBufferedTrace()); }
  } installed(&trace);
  for (const Case& c : {Case{false, 1e-8, true, false}, Case{true, 1e-8, true, false}, Case{false, 0.0, false, false},
                        Case{true, 0.0, false, true}, Case{false, 360.0, false, false}}) {
    // Without clearing, the message of an earlier pass would still be found and the untraced cases
    // would fail.
    trace.clear();
    axis->getAxsCfg()->getFlatItems().setItem(cfg::AxsCfgFlatItemsEnum::EXTRAPOLATE_ACTUAL, c.setting);
    ASSERT_TRUE(axis->getAxsCfg()->setAxisModulo(c.modulo > 0.0));
    if (c.modulo > 0.0) {
      ASSERT_TRUE(axis->getAxsCfg()->setAxisModuloValue(c.modulo));
    }
    (void)axis->prepareForRunning();
    EXPECT_EQ(trace.contains("Can't initialize extrapolation of actual values!", movtest::ERR), c.traced)
        << c.setting << " " << c.modulo;
    // Extrapolation is active when the setting is on and the set-up worked as well. Of the five
    // cases just the fourth has both; a valid modulo of 360 with the setting off stays inactive.
    EXPECT_EQ(axis->extrapolationActive(), c.active) << c.setting << " " << c.modulo;
  }
}

TEST_F(ValuesRig, WithoutTheSettingNothingIsExtrapolated) {
  ASSERT_EQ(axis->prepareForRunning(), OK);
  EXPECT_FALSE(axis->extrapolationActive());
  axis->getData()->setIpoPos(0.1);
  cycle(3);
  // With extrapolation off the extrapolated position stays 0 and does not follow the actual
  // position of 0.1. Code reading it has to ask extrapolationActive first.
  EXPECT_EQ(axis->getData()->getExtrapolatedActualPos(), 0.0);
}

// ---- belt value -------------------------------------------------------------

struct BeltCase {
  const char* what;
  double modulo;  // 0: not a modulo axis
  double from, to, factor, start, expected;
};

class BeltValue : public testing_support::FpCleanTestWithParam<BeltCase> {};

TEST_P(BeltValue, FollowsThePositionChangeTheShortWayAndWrapsAt10000) {
  const BeltCase& c = GetParam();
  GlobalState g;
  TestAxsFactory f;
  testing_support::AxisWithFactory<ObjAxs> a("belt", &g, &f, nullptr);
  ASSERT_EQ(a.init({}, nullptr, nullptr, nullptr), OK);
  if (c.modulo > 0.0) {
    ASSERT_TRUE(a.getAxsCfg()->setAxisModuloValue(c.modulo));
    ASSERT_TRUE(a.getAxsCfg()->setAxisModulo(true));
  }
  ASSERT_TRUE(a.getAxsCfg()->getAxsBeltCfg()->setBeltValConversionFactor(c.factor));
  // This first call gives the calculation its previous position. Whatever it does to the belt
  // value is overwritten by the start value on the next line, so that the second call alone
  // produces the result.
  a.calculateBeltValue(c.from);
  a.getData()->setAxisBeltValue(c.start);
  a.calculateBeltValue(c.to);
  EXPECT_NEAR(a.getData()->getAxisBeltValue(), c.expected, 1e-9) << c.what;
}

// From 359 to 1 the difference is -358, which on a modulo of 360 becomes +2, so 10 turns into 12.
// Without modulo the -358 counts in full and 500 turns into 142. At the ends, 9999.5 + 1 wraps to
// 0.5 and 0.25 - 1 wraps to 9999.25.
INSTANTIATE_TEST_SUITE_P(
    Cases, BeltValue,
    ::testing::Values(BeltCase{"plain", 0.0, 1.0, 3.0, 0.5, 100.0, 101.0},
                      BeltCase{"over the modulo end", 360.0, 359.0, 1.0, 1.0, 10.0, 12.0},
                      BeltCase{"back over the modulo end", 360.0, 1.0, 359.0, 1.0, 10.0, 8.0},
                      BeltCase{"no modulo, the long way", 0.0, 359.0, 1.0, 1.0, 500.0, 142.0},
                      BeltCase{"wraps up", 0.0, 0.0, 1.0, 1.0, 9999.5, 0.5},
                      BeltCase{"wraps down", 0.0, 1.0, 0.0, 1.0, 0.25, 9999.25}));

TEST_F(ValuesRig, ABeltAxisUpdatesItsBeltValueEachCycleFromTheSetPoint) {
  ASSERT_TRUE(axis->getAxsCfg()->getAxsBeltCfg()->setBeltValConversionFactor(2.0));
  for (const bool belt : {false, true}) {
    ASSERT_TRUE(axis->getAxsCfg()->getAxsBeltCfg()->setIsBeltAxis(belt));
    // The set-point must be back at 0 before the reset, which takes it as the belt's start. The
    // second pass would otherwise begin from the 0.75 left by the first.
    axis->getData()->setIpoPos(0.0);
    ASSERT_EQ(axis->reset(), OK) << "the reset takes the set-point as the belt's start";
    axis->getData()->setAxisBeltValue(0.0);
    ASSERT_EQ(axis->prepareForRunning(), OK);
    axis->getData()->setIpoPos(0.25);
    axis->determineState();
    axis->getData()->setIpoPos(0.75);
    axis->determineState();
    // With a factor of 2 the step from 0 to 0.25 adds 0.5 and the step to 0.75 adds 1.0, which
    // makes 1.5. The update happens in determineState, as no execute runs here.
    EXPECT_DOUBLE_EQ(axis->getData()->getAxisBeltValue(), belt ? 1.5 : 0.0) << belt;
  }
}

// ---- extrapolation during an operation-mode switch -------------------------

// The time in effect is kept for readers: one cycle without a drive
// profile, five with one, plus the configured time.
TEST_F(ValuesRig, TheOperationModeSwitchExtrapolationTimeInEffectIsKept) {
  EXPECT_EQ(axis->getEffectiveExtrapolationOperationModeSwitchTime(), 0.0) << "before the set-up";
  axis->getAxsCfg()->getFlatItems().setItem(cfg::AxsCfgFlatItemsEnum::OP_MODE_SWITCH_EXTRAPOLATION_TIME, 0.003);
  ASSERT_EQ(axis->prepareForRunning(), OK);
  EXPECT_DOUBLE_EQ(axis->getEffectiveExtrapolationOperationModeSwitchTime(), axis->getCycleTime() + 0.003);
  withDrive();
  // The time is worked out during the preparation, so after registering a drive the axis is
  // prepared again to go from one cycle to five. The configured 0.003 is kept from before.
  ASSERT_EQ(axis->prepareForRunning(), OK);
  EXPECT_DOUBLE_EQ(axis->getEffectiveExtrapolationOperationModeSwitchTime(), 5.0 * axis->getCycleTime() + 0.003);
}

TEST_F(ValuesRig, AnOperationModeSwitchStartsFromValuesExtrapolatedByTheDriveMode) {
  withDrive();
  axis->getAxsCfg()->getFlatItems().setItem(cfg::AxsCfgFlatItemsEnum::OP_MODE_SWITCH_EXTRAPOLATION_TIME, 0.0);
  ASSERT_EQ(axis->prepareForRunning(), OK);
  const double t = axis->getCycleTime();
  const double v = 0.05;
  int i = 0;
  // The counter i lives outside the lambda, so each later call continues the same ramp. Starting
  // again at 0 would make the position jump, and the velocity derived from measured positions
  // would no longer be v.
  auto move = [&](int cycles) {
    for (int n = 0; n < cycles; ++n, ++i) {
      axis->getData()->setIpoPos(v * t * i);
      axis->getData()->setIpoVel(v);
      axis->getData()->setIpoAcc(0.0);
      cycle();
    }
  };
  move(10);
  ASSERT_EQ(axis->extrapolateOpModeSwitch(true), OK) << "no switch ongoing: nothing to do";
  EXPECT_EQ(axis->getData()->getExtrapolatedOpModeActualPos(), 0.0);

  // Without this flag extrapolateOpModeSwitch returns OK and leaves its output values alone, as
  // the check before has just shown.
  axis->getData()->setOpModeSwitchOngoing(true);
  // Position mode: one cycle ahead of the set-point.
  drive.opMode = 1;
  const double ipoPos = axis->getData()->getIpoPos();
  ASSERT_EQ(axis->extrapolateOpModeSwitch(true), OK);
  EXPECT_NEAR(axis->getData()->getExtrapolatedOpModeActualPos(), ipoPos + v * t, 1e-12);
  EXPECT_NEAR(axis->getData()->getExtrapolatedOpModeActualVel(), v, 1e-12);

  // Torque mode: from the measured positions, seeded with the last two.
  drive.opMode = 3;
  move(1);
  const double actual = axis->getData()->getActualPos();
  ASSERT_EQ(axis->extrapolateOpModeSwitch(true), OK);
  EXPECT_NEAR(axis->getData()->getExtrapolatedOpModeActualVel(), v, 1e-9);
  // Torque mode looks ahead by the whole time in effect, five cycles with a drive and an added
  // time of 0, and starts from the actual position. Position mode above used one cycle from the
  // set-point.
  EXPECT_NEAR(axis->getData()->getExtrapolatedOpModeActualPos(), actual + v * 5.0 * t, 1e-9);

  // Velocity mode: velocity and acceleration come from the set-point.
  drive.opMode = 2;
  move(1);
  // The acceleration has to be set after move, which writes 0 in each of its cycles. The expected
  // velocity is then v plus one cycle of it: with a cycle of 1 ms, 0.05 + 0.5 * 0.001 = 0.0505.
  axis->getData()->setIpoAcc(0.5);
  ASSERT_EQ(axis->extrapolateOpModeSwitch(true), OK);
  EXPECT_DOUBLE_EQ(axis->getData()->getExtrapolatedOpModeActualVel(), 0.5 * t + v);
  EXPECT_DOUBLE_EQ(axis->getData()->getExtrapolatedOpModeActualAcc(), 0.5);
  EXPECT_TRUE(std::isfinite(axis->getData()->getExtrapolatedOpModeActualPos()));
  ASSERT_EQ(axis->extrapolateOpModeSwitch(false), OK);
  EXPECT_TRUE(std::isfinite(axis->getData()->getExtrapolatedOpModeActualPos()));

  // A mode the kernel does not know ends the switch with a failure.
  drive.opMode = 7;
  // Keeps anything the failing call prints to stderr out of the test log. The capture must be
  // closed by GetCapturedStderr, even though the text is not used, because googletest allows one
  // stderr capture at a time.
  testing::internal::CaptureStderr();
  EXPECT_EQ(axis->extrapolateOpModeSwitch(false), 0xF0140002u);
  (void)testing::internal::GetCapturedStderr();
}

}  // namespace
