/*
 * Exercises an axis configuration through its public setters and getters: bounds checks, unit
 * conversion on a type change, dirty flags, deep copy, and reads that race with writes. The
 * fixture builds the configuration on a recording diagnostics sink and a state machine whose state
 * a test sets directly, so a refusal is seen as a false return, an unchanged value and a recorded
 * diagnostic. Bounds are driven by a parameter table, the other rules by single tests. The
 * concurrent tests run one writer thread against reads in the test body and join it before the
 * body ends. The last fixture also redirects the global trace, so that the error texts can be
 * compared.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>
#include <thread>
#include <atomic>
#include <limits>
#include <string>

#include "motion/core/cfg/axs_cfg.h"
#include "recording_dia.h"
#include "testing/fp_guard.h"
#include "trace_recorder.h"

using namespace motion::core;
using namespace motion::core::cfg;
using kernel_test::FixedStateMachine;
using kernel_test::RecordingDia;

namespace {

class AxsCfgTest : public testing_support::FpCleanTest {
 protected:
  // Declared before cfg because cfg is given the addresses of both helpers. Members are destroyed
  // in reverse order, so the configuration goes first and never outlives what it points to.
  RecordingDia dia{"ax1"};
  FixedStateMachine stm;
  AxsCfg cfg{&dia, &stm};
};

TEST_F(AxsCfgTest, NewConfigurationHoldsDefaultsAndIsDirtyThroughItsFlatItems) {
  EXPECT_DOUBLE_EQ(cfg.getLimVelPos(), 0.1);
  EXPECT_DOUBLE_EQ(cfg.getLimVelNeg(), 0.1);
  EXPECT_DOUBLE_EQ(cfg.getLimDecEStop(), 4.0);
  EXPECT_DOUBLE_EQ(cfg.getAxisModuloValue(), 0.36);
  EXPECT_DOUBLE_EQ(cfg.getWindowStandStillForCSDCfg(), 1.0 / 6000.0);
  EXPECT_DOUBLE_EQ(cfg.getLimVelForDriveSLS(), 0.001);
  EXPECT_TRUE(cfg.getDirtyFlag());
  // A new configuration starts dirty, so a test that wants to see a setter raise the flag has to
  // clear it first; otherwise the check would pass without the setter doing anything.
  cfg.clearDirtyFlag();
  EXPECT_FALSE(cfg.getDirtyFlag());
}

// One row of the bounds table. The setter and getter are member pointers, so one test body serves
// every limit; they must name the same limit, or the comparison with the old value means nothing.
struct LimCase {
  const char* name;
  bool (AxsCfg::*set)(double);
  double (AxsCfg::*get)() const;
  double value;
  bool taken;
  uint32_t detail;   // 0 when taken
  const char* uri;   // with the axis name in place of "*"
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// LimCase. Without it a failing row would be printed as raw bytes.
void PrintTo(const LimCase& c, std::ostream* os) { *os << c.name; }

class AxsCfgLimTest : public AxsCfgTest, public ::testing::WithParamInterface<LimCase> {};

TEST_P(AxsCfgLimTest, SetterChecksItsBounds) {
  const LimCase& c = GetParam();
  cfg.clearDirtyFlag();
  // Read before the setter runs, since a refusal is judged by the value staying as it was and not
  // by a fixed default.
  const double before = (cfg.*c.get)();
  EXPECT_EQ((cfg.*c.set)(c.value), c.taken);
  if (c.taken) {
    EXPECT_DOUBLE_EQ((cfg.*c.get)(), c.value);
    EXPECT_TRUE(cfg.getDirtyFlag());
    EXPECT_TRUE(dia.sent.empty());
  } else {
    // Exact comparison on purpose: a refused value must leave the stored one untouched, not merely
    // close to it.
    EXPECT_EQ((cfg.*c.get)(), before);
    EXPECT_FALSE(cfg.getDirtyFlag());
    // Stops here if nothing was recorded, because the lines below read the last entry. The count
    // also holds the rule of one diagnostic per refusal.
    ASSERT_EQ(dia.sent.size(), 1u);
    // The main code is the same for every refused limit; the detail code tells the reason and the
    // uri tells which limit it was.
    EXPECT_EQ(dia.last().main, 0x090F0051u);
    EXPECT_EQ(dia.last().detail, c.detail);
    EXPECT_EQ(dia.last().uri, c.uri);
  }
}

// Ordered comparisons with a NaN are false, so a check written as "below min or above max" would
// let it through. The rows using it make sure that a separate test for a number exists.
const double NaN = std::numeric_limits<double>::quiet_NaN();
const double Inf = std::numeric_limits<double>::infinity();

// Detail 0x0C560230 goes with a value below the minimum, 0x0C560231 with one above the maximum,
// and 0x0C560232 with NaN, infinity or a magnitude such as 1e16, which is not reported as merely
// too large. PosMaxWithinEps really lies above the bound: doubles near 1000 are about 1.14e-13
// apart, so 1000 + 1e-13 rounds to the next one up and is accepted only through a tolerance.
INSTANTIATE_TEST_SUITE_P(
    Limits, AxsCfgLimTest,
    ::testing::Values(
        LimCase{"PosMaxAtBound", &AxsCfg::setLimPosMax, &AxsCfg::getLimPosMax, 1000.0, true, 0, ""},
        LimCase{"PosMaxWithinEps", &AxsCfg::setLimPosMax, &AxsCfg::getLimPosMax, 1000.0 + 1e-13, true, 0, ""},
        LimCase{"PosMaxBeyond", &AxsCfg::setLimPosMax, &AxsCfg::getLimPosMax, 2000.0, false, 0x0C560231,
                "motion/axs/ax1/cfg/lim/pos-max"},
        LimCase{"PosMinBelow", &AxsCfg::setLimPosMin, &AxsCfg::getLimPosMin, -1000.1, false, 0x0C560230,
                "motion/axs/ax1/cfg/lim/pos-min"},
        LimCase{"VelPosInside", &AxsCfg::setLimVelPos, &AxsCfg::getLimVelPos, 3.0, true, 0, ""},
        LimCase{"VelPosAtMin", &AxsCfg::setLimVelPos, &AxsCfg::getLimVelPos, 1e-6, true, 0, ""},
        LimCase{"VelNegZero", &AxsCfg::setLimVelNeg, &AxsCfg::getLimVelNeg, 0.0, false, 0x0C560230,
                "motion/axs/ax1/cfg/lim/vel-neg"},
        LimCase{"AccNegative", &AxsCfg::setLimAcc, &AxsCfg::getLimAcc, -1.0, false, 0x0C560230,
                "motion/axs/ax1/cfg/lim/acc"},
        LimCase{"DecNaN", &AxsCfg::setLimDec, &AxsCfg::getLimDec, NaN, false, 0x0C560232,
                "motion/axs/ax1/cfg/lim/dec"},
        LimCase{"DecInfinite", &AxsCfg::setLimDec, &AxsCfg::getLimDec, Inf, false, 0x0C560232,
                "motion/axs/ax1/cfg/lim/dec"},
        LimCase{"TrqPosHuge", &AxsCfg::setLimTrqPos, &AxsCfg::getLimTrqPos, 1e16, false, 0x0C560232,
                "motion/axs/ax1/cfg/lim/trq-pos"},
        LimCase{"TrqNegZero", &AxsCfg::setLimTrqNeg, &AxsCfg::getLimTrqNeg, 0.0, true, 0, ""},
        LimCase{"ModuloTiny", &AxsCfg::setAxisModuloValue, &AxsCfg::getAxisModuloValue, 1e-11, false, 0x0C560230,
                "motion/axs/ax1/cfg/properties/modulo-value"},
        LimCase{"SlsBeyond", &AxsCfg::setLimVelForDriveSLS, &AxsCfg::getLimVelForDriveSLS, 2e9, false, 0x0C560231,
                "motion/axs/ax1/cfg/functions/safe-motion/drive-safe-limited-speed/vel-limit"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(AxsCfgTest, RefusalPrintsValueAndBoundInUserUnits) {
  // Position limits are stored in metres, shown in millimetres.
  EXPECT_FALSE(cfg.setLimPosMax(2000.0));
  // The factor is 1000 for both numbers: 2000 m becomes 2000000 mm, and the bound of 1000 m
  // becomes 1000000 mm.
  EXPECT_EQ(dia.last().text, "actual: 2000000.000000 mm, allowed: 1000000.000000 mm");
  // Velocities in m/s, shown in mm/min.
  EXPECT_FALSE(cfg.setLimVelPos(2e9));
  // Metres per second to millimetres per minute is 1000 * 60 = 60000, so 2e9 gives 1.2e14 and the
  // bound of 1e9 gives 6e13.
  EXPECT_EQ(dia.last().text, "actual: 120000000000000.000000 mm/min, allowed: 60000000000000.000000 mm/min");
  EXPECT_FALSE(cfg.setLimAcc(NaN));
  // A NaN lies on neither side of the range, so the text names both bounds, where the refusals
  // above name just the one that was exceeded.
  EXPECT_EQ(dia.last().text,
            "error: 'is not a number', actual: nan, allowed min: 0.000010 m/s^2, allowed max: 1000000000.000000 m/s^2");
}

// The same number is refused for a linear axis, whose bound is 1000, and taken for a rotational
// one, whose bound is 360000. The last value lies just past the rotational bound, so the limit is
// shown to have moved and not to have gone.
TEST_F(AxsCfgTest, PositionBoundFollowsTheAxisType) {
  EXPECT_FALSE(cfg.setLimPosMax(2000.0));
  ASSERT_TRUE(cfg.setAxisType(AXS_TYPE_ROTATIONAL));
  EXPECT_TRUE(cfg.setLimPosMax(2000.0));
  EXPECT_FALSE(cfg.setLimPosMax(360001.0));
}

// A jerk configured as 0 reads as 100000 while the other one is not 0, and as 0 when both are. The
// effective values are therefore worked out from the pair: setting one jerk can change what the
// getter of the other returns.
TEST_F(AxsCfgTest, JerkRule) {
  ASSERT_TRUE(cfg.setLimJerkAcc(5.0));
  EXPECT_DOUBLE_EQ(cfg.getLimJerkAcc(), 5.0);
  EXPECT_DOUBLE_EQ(cfg.getLimJerkDec(), 100000.0);
  ASSERT_TRUE(cfg.setLimJerkDec(0.0));
  EXPECT_DOUBLE_EQ(cfg.getLimJerkAcc(), 5.0);
  EXPECT_DOUBLE_EQ(cfg.getLimJerkDec(), 100000.0);
  // Now both configured jerks are 0, so the substitute 100000 disappears from the deceleration
  // side too, although only the acceleration jerk was set.
  ASSERT_TRUE(cfg.setLimJerkAcc(0.0));
  EXPECT_DOUBLE_EQ(cfg.getLimJerkAcc(), 0.0);
  EXPECT_DOUBLE_EQ(cfg.getLimJerkDec(), 0.0);
  ASSERT_TRUE(cfg.setLimJerkDec(7.0));
  EXPECT_DOUBLE_EQ(cfg.getLimJerkAcc(), 100000.0);
  EXPECT_DOUBLE_EQ(cfg.getLimJerkDec(), 7.0);
  // The Cfg getters give the jerks as configured, without the substitution: 0 here, where the
  // effective acceleration jerk reads 100000.
  EXPECT_DOUBLE_EQ(cfg.getLimJerkAccCfg(), 0.0);
  EXPECT_DOUBLE_EQ(cfg.getLimJerkDecCfg(), 7.0);
}

// No setter writes this deceleration; it follows from the velocity limit, the deceleration limit
// and the jerk. The deceleration of 2 used in the sums below is the default, which this test
// leaves alone.
TEST_F(AxsCfgTest, EmergencyStopDecelerationWithLimitedJerk) {
  // v = 1, d = 2, j = 4: s = 1 - 4/4*0.5 = 0.5 = h, so a = d, e = 0.25*2 + 2.
  ASSERT_TRUE(cfg.setLimVelPos(1.0));
  ASSERT_TRUE(cfg.setLimJerkAcc(4.0));
  ASSERT_TRUE(cfg.setLimJerkDec(4.0));
  EXPECT_DOUBLE_EQ(cfg.getLimDecEStop(), 2.5);
  // j = 1: s = 1 - 2 = -1 < h = 0.5, so a = sqrt(1) = 1 and s = 0.5: e = 1.25; d wins.
  ASSERT_TRUE(cfg.setLimJerkDec(1.0));
  EXPECT_DOUBLE_EQ(cfg.getLimDecEStop(), 2.0);
}

// The cycle reads the dynamic limits while a configuration thread changes
// the acceleration limit: each read holds the limits as set and one of the
// accelerations written, and every other field as set.
TEST_F(AxsCfgTest, DynamicLimitsReadWhileSet) {
  AxsLimT a;
  a.posMax = 3.0;
  a.velPos = 0.5;
  a.velNeg = 0.6;
  a.acc = 3.0;
  a.dec = 4.0;
  ASSERT_TRUE(cfg.setLim(a));
  // The reads are compared with what the configuration stored, not with the record passed in,
  // because storing applies the jerk rule and fills the configured jerks.
  const AxsLimT stored = cfg.getLim();
  std::atomic<bool> stop{false};
  std::thread writer([&] {
    // Relaxed order is enough for the stop flag: it only ends the loop and publishes no other
    // data. Both accelerations are exactly representable, so the reader can compare them with ==.
    for (int i = 0; !stop.load(std::memory_order_relaxed); ++i) (void)cfg.setLimAcc((i & 1) != 0 ? 3.0 : 5.0);
  });
  for (int n = 0; n < 50000; ++n) {
    const AxsLimT r = cfg.getLim();
    ASSERT_TRUE(r.acc == 3.0 || r.acc == 5.0) << r.acc;
    ASSERT_EQ(r.velPos, stored.velPos);
    ASSERT_EQ(r.dec, stored.dec);
    ASSERT_EQ(r.jerkDec, stored.jerkDec);
    ASSERT_EQ(r.posMin, stored.posMin);
    ASSERT_EQ(r.posMax, stored.posMax);
    ASSERT_EQ(r.trqPos, stored.trqPos);
    const double acc = cfg.getLimAcc();
    ASSERT_TRUE(acc == 3.0 || acc == 5.0);
  }
  stop = true;
  writer.join();
}

// The cycle takes the user's emergency-stop limits while a configuration
// node changes the deceleration: each read holds one of the values written
// and the jerk as set. Under ThreadSanitizer a plain record shows as a race.
TEST_F(AxsCfgTest, UserEstopLimitsReadWhileSet) {
  auto* err = cfg.getErrHandleCfg();
  ASSERT_TRUE(err->setUserEstopLim(EStopLimT{3.0, 40.0}));
  // With type 1 the limits for this error come from the user's emergency-stop record, so the loop
  // below reads that record on two paths: directly and through getEstopLim.
  ASSERT_TRUE(err->setEstopType(DEVICE_FATAL_ERR, 1));
  std::atomic<bool> stop{false};
  std::thread writer([&] {
    for (int i = 0; !stop.load(std::memory_order_relaxed); ++i) (void)err->setUserEstopDec((i & 1) != 0 ? 3.0 : 7.0);
  });
  for (int n = 0; n < 50000; ++n) {
    const EStopLimT r = err->getUserEstopLim();
    ASSERT_TRUE(r.dec == 3.0 || r.dec == 7.0) << r.dec;
    ASSERT_EQ(r.jerk, 40.0);
    // Starts at zero, a value the writer never sets, so an output left unfilled fails the check
    // below.
    EStopLimT l{0.0, 0.0};
    ASSERT_TRUE(err->getEstopLim(DEVICE_FATAL_ERR, l));
    ASSERT_TRUE(l.dec == 3.0 || l.dec == 7.0) << l.dec;
  }
  stop = true;
  writer.join();
}

// The profile name is written by the configuration nodes while the cycle
// reads it: a read never sees a string half replaced.
TEST_F(AxsCfgTest, ProfileNameReadWhileSet) {
  // Switching between one character and 64 makes the string change between inline and heap
  // storage, where a torn read would show as a wrong length or wrong characters.
  const std::string longName(64, 'p');  // beyond any short-string buffer
  ASSERT_TRUE(cfg.setAxisProfileName("d"));
  std::atomic<bool> stop{false};
  std::thread writer([&] {
    for (int i = 0; !stop.load(std::memory_order_relaxed); ++i) {
      (void)cfg.setAxisProfileName((i & 1) != 0 ? longName : "d");
    }
  });
  for (int n = 0; n < 20000; ++n) {
    const std::string name = cfg.getAxisProfileName();
    ASSERT_TRUE(name == "d" || name == longName) << name.size();
  }
  stop = true;
  writer.join();
}

// A whole set of limits goes in as one record: while a configuration
// thread switches between two sets that differ in every field, each read of
// the cycle holds one set or the other, never fields of both.
TEST_F(AxsCfgTest, SetLimIsReadAsOneWholeRecord) {
  AxsLimT a;
  a.posMin = -2.0;
  a.posMax = 2.0;
  a.velPos = 0.5;
  a.velNeg = 0.6;
  a.acc = 3.0;
  a.dec = 4.0;
  a.jerkAcc = 10.0;
  a.jerkDec = 20.0;
  a.trqPos = 11.0;
  a.trqNeg = 12.0;
  AxsLimT b;
  b.posMin = -3.0;
  b.posMax = 3.0;
  b.velPos = 0.7;
  b.velNeg = 0.8;
  b.acc = 5.0;
  b.dec = 6.0;
  // Zero on purpose: the stored record then holds the substitute 100000, so a read that caught the
  // record before the jerk rule was applied would match neither set.
  b.jerkAcc = 0.0;
  b.jerkDec = 30.0;
  b.trqPos = 13.0;
  b.trqNeg = 14.0;
  ASSERT_TRUE(cfg.setLim(b));
  // Each set is stored once and read back before the writer starts. The read-back records, with
  // their derived and configured jerks, are the only two values a later read may equal.
  const AxsLimT storedB = cfg.getLim();
  EXPECT_EQ(storedB.jerkAcc, 100000.0);  // the jerk rule applies to a whole set too
  EXPECT_EQ(storedB.jerkDecCfg, 30.0);
  ASSERT_TRUE(cfg.setLim(a));
  const AxsLimT storedA = cfg.getLim();
  EXPECT_EQ(storedA.posMin, a.posMin);
  EXPECT_EQ(storedA.trqNeg, a.trqNeg);
  EXPECT_EQ(storedA.jerkAcc, 10.0);
  std::atomic<bool> stop{false};
  std::atomic<int> sets{0};
  std::thread writer([&] {
    for (int i = 0; !stop.load(std::memory_order_relaxed); ++i) {
      if (!cfg.setLim((i & 1) != 0 ? a : b)) break;
      sets.fetch_add(1, std::memory_order_relaxed);
    }
  });
  // Plain == is right here, as both records come out of the same store and no arithmetic lies
  // between them. The configured jerks are compared as well as the effective ones.
  const auto same = [](const AxsLimT& x, const AxsLimT& y, bool dynamicOnly) {
    const bool dyn = x.velPos == y.velPos && x.velNeg == y.velNeg && x.acc == y.acc && x.dec == y.dec &&
                     x.jerkAcc == y.jerkAcc && x.jerkDec == y.jerkDec;
    return dyn && (dynamicOnly || (x.posMin == y.posMin && x.posMax == y.posMax && x.jerkAccCfg == y.jerkAccCfg &&
                                   x.jerkDecCfg == y.jerkDecCfg && x.trqPos == y.trqPos && x.trqNeg == y.trqNeg));
  };
  int mixed = 0;
  // Runs until there have been both 50000 reads and 5000 completed sets, so a writer that is
  // scheduled late cannot let the test pass with hardly any changes to collide with.
  for (int n = 0; n < 50000 || sets.load() < 5000; ++n) {
    const AxsLimT whole = cfg.getLim();
    if (!same(whole, storedA, false) && !same(whole, storedB, false)) ++mixed;
  }
  stop = true;
  writer.join();
  EXPECT_EQ(mixed, 0);
  EXPECT_GE(sets.load(), 5000);
  // Each set was within its bounds, so no diagnostic may have been sent during the whole run.
  EXPECT_TRUE(dia.sent.empty());
}

// A refused field makes the call answer false but does not roll back the others: posMin keeps its
// default of -1, the remaining fields are stored, and only the one bad field sends a diagnostic.
TEST_F(AxsCfgTest, SetLimStoresTheValidValuesAfterARefusal) {
  AxsLimT lim;
  lim.posMin = -5000.0;  // beyond the linear bound
  lim.posMax = 3.0;
  lim.velPos = 0.5;
  lim.velNeg = 0.6;
  lim.acc = 3.0;
  lim.dec = 4.0;
  lim.jerkAcc = 0.0;
  lim.jerkDec = 0.0;
  lim.trqPos = 11.0;
  lim.trqNeg = 12.0;
  EXPECT_FALSE(cfg.setLim(lim));
  EXPECT_DOUBLE_EQ(cfg.getLimPosMin(), -1.0);
  EXPECT_DOUBLE_EQ(cfg.getLimPosMax(), 3.0);
  EXPECT_DOUBLE_EQ(cfg.getLimVelNeg(), 0.6);
  EXPECT_DOUBLE_EQ(cfg.getLimDec(), 4.0);
  EXPECT_DOUBLE_EQ(cfg.getLimTrqNeg(), 12.0);
  EXPECT_EQ(dia.sent.size(), 1u);
}

TEST_F(AxsCfgTest, TypeChangeIsRefusedWhileRunning) {
  stm.state = motion::core::state::STATE_RUNNING;
  cfg.clearDirtyFlag();
  EXPECT_FALSE(cfg.setAxisType(AXS_TYPE_ROTATIONAL));
  EXPECT_EQ(cfg.getAxisType(), AXS_TYPE_LINEAR);
  EXPECT_FALSE(cfg.getDirtyFlag());
  EXPECT_TRUE(cfg.setAxisType(AXS_TYPE_LINEAR));  // unchanged type is fine in every state
}

TEST_F(AxsCfgTest, TypeChangeConvertsStoredValuesAndBack) {
  // Chosen to hit the clamp: -400 m times 1000 is -400000, beyond the rotational bound of -360000,
  // while posMax goes from 2 to 2000 and fits.
  ASSERT_TRUE(cfg.setLimPosMin(-400.0));
  ASSERT_TRUE(cfg.setLimPosMax(2.0));
  // Both jerks are set to non-zero values so that the substitute for a zero jerk does not enter
  // the comparison after the way back.
  ASSERT_TRUE(cfg.setLimJerkAcc(3.0));
  ASSERT_TRUE(cfg.setLimJerkDec(3.0));
  cfg.clearDirtyFlag();
  // Taken before the change, as the values after the way back are compared with these.
  const AxsLimT linear = cfg.getLim();
  const double beltFactor = cfg.getAxsBeltCfg()->getBeltValConversionFactor();

  ASSERT_TRUE(cfg.setAxisType(AXS_TYPE_ROTATIONAL));
  EXPECT_TRUE(cfg.getDirtyFlag());
  EXPECT_EQ(cfg.getUnitCfg()->getUnit(UnitValueType::POSITION), UNIT_DEG);
  // mm to deg: position factor 1000, clamped to +-360000.
  EXPECT_DOUBLE_EQ(cfg.getLimPosMin(), -360000.0);
  EXPECT_DOUBLE_EQ(cfg.getLimPosMax(), 2000.0);
  EXPECT_DOUBLE_EQ(cfg.getAxisModuloValue(), 360.0);
  EXPECT_DOUBLE_EQ(cfg.getAxsBeltCfg()->getBeltValConversionFactor(), beltFactor / 1000.0);
  // The configured jerks and the torque limits stay.
  EXPECT_DOUBLE_EQ(cfg.getLimJerkAccCfg(), 3.0);
  EXPECT_DOUBLE_EQ(cfg.getLimTrqPos(), linear.trqPos);
  EXPECT_NE(cfg.getLimVelPos(), linear.velPos);

  ASSERT_TRUE(cfg.setAxisType(AXS_TYPE_LINEAR));
  EXPECT_EQ(cfg.getUnitCfg()->getUnit(UnitValueType::POSITION), UNIT_MM);
  EXPECT_DOUBLE_EQ(cfg.getLimPosMax(), linear.posMax);
  // -360000 divided by 1000 gives -360 and not the original -400, so changing the type twice is
  // lossless only for values that fitted the other type's range.
  EXPECT_DOUBLE_EQ(cfg.getLimPosMin(), -360.0);  // the clamp is not undone
  EXPECT_DOUBLE_EQ(cfg.getLimVelPos(), linear.velPos);
  EXPECT_DOUBLE_EQ(cfg.getLimAcc(), linear.acc);
  EXPECT_DOUBLE_EQ(cfg.getLimJerkAcc(), linear.jerkAcc);
  EXPECT_DOUBLE_EQ(cfg.getAxisModuloValue(), 0.36);
  EXPECT_DOUBLE_EQ(cfg.getAxsBeltCfg()->getBeltValConversionFactor(), beltFactor);
}

TEST_F(AxsCfgTest, DirtyFlagsCombineAsConfigured) {
  cfg.clearDirtyFlag();
  // The call succeeds and the value may differ from before, yet this item does not take part in
  // the combined flag; the gantry setting below does.
  EXPECT_TRUE(cfg.setIndepMoveAllowed(true));
  EXPECT_FALSE(cfg.getDirtyFlag());
  EXPECT_TRUE(cfg.setGantry(AxsGantryT{false, true, false}));
  EXPECT_TRUE(cfg.getDirtyFlag());
  cfg.clearDirtyFlag();

  // Writing the value already held leaves the flag down, for this switch and for the velocity
  // limit below.
  EXPECT_TRUE(cfg.setEnabledForAdaptToDriveSLS(false));  // the stored value
  EXPECT_FALSE(cfg.getDirtyFlag());
  EXPECT_TRUE(cfg.setLimVelForDriveSLS(0.001));
  EXPECT_FALSE(cfg.getDirtyFlag());

  // Parts outside the combined flag.
  EXPECT_TRUE(cfg.getAxsEncoderCfg()->setResolution(4096));
  EXPECT_TRUE(cfg.getAxsFilterCfg()->setCutoffFrequency(10.0));
  EXPECT_TRUE(cfg.getAxsBeltCfg()->setIsBeltAxis(true));
  EXPECT_FALSE(cfg.getDirtyFlag());

  // Parts inside it, each cleared by clearDirtyFlag.
  EXPECT_TRUE(cfg.getErrHandleCfg()->setReactionDeviceNotFollowing(2));
  EXPECT_TRUE(cfg.getDirtyFlag());
  cfg.clearDirtyFlag();
  EXPECT_TRUE(cfg.getUnitCfg()->setUnit(UnitValueType::VELOCITY, UNIT_M_PER_S));
  EXPECT_TRUE(cfg.getDirtyFlag());
  cfg.clearDirtyFlag();
  // Written straight into the item store, past the setters of the axis; the combined flag has to
  // see it all the same.
  cfg.getFlatItems().setItem(AxsCfgFlatItemsEnum::OPEN_LOOP_ALLOWED, true);
  EXPECT_TRUE(cfg.getDirtyFlag());
  cfg.clearDirtyFlag();
  EXPECT_FALSE(cfg.getDirtyFlag());
  EXPECT_TRUE(cfg.getAxsEncoderCfg()->getDirtyFlag());  // not cleared through the axis
}

TEST_F(AxsCfgTest, DeepCopyHasTheSameValuesAndItsOwnParts) {
  ASSERT_TRUE(cfg.setLimVelPos(0.7));
  ASSERT_TRUE(cfg.setAxisProfileName("drive7"));
  ASSERT_TRUE(cfg.getAxsEncoderCfg()->setResolution(4096));
  ASSERT_TRUE(cfg.getAxsBeltCfg()->setCoordSysNameBeltDefault("belt1"));
  ASSERT_TRUE(cfg.getAxsFilterCfg()->setFilterType(LowPassFilterType::LOW_PASS_ORDER_2));
  ASSERT_TRUE(cfg.getErrHandleCfg()->setEstopType(DEVICE_FATAL_ERR, 1));
  cfg.clearDirtyFlag();
  // Set after the flags were cleared, so the copy is taken from a configuration that was changed
  // since, and the flag comparison below covers that state.
  ASSERT_TRUE(cfg.setGantryMember(true));

  std::unique_ptr<IAxsCfg> copy = cfg.createDeepCopy();
  EXPECT_DOUBLE_EQ(copy->getLimVelPos(), 0.7);
  EXPECT_EQ(copy->getAxisProfileName(), "drive7");
  EXPECT_TRUE(copy->getGantryMember());
  EXPECT_EQ(copy->getDirtyFlag(), cfg.getDirtyFlag());
  EXPECT_EQ(copy->getAxsEncoderCfg()->getResolution(), 4096u);
  EXPECT_EQ(copy->getAxsBeltCfg()->getCoordSysNameBeltDefault(), "belt1");
  EXPECT_EQ(copy->getAxsFilterCfg()->getFilterType(), LowPassFilterType::LOW_PASS_ORDER_2);
  EXPECT_EQ(copy->getErrHandleCfg()->getEstopType(DEVICE_FATAL_ERR), 1u);
  // Not a stored value: it agrees only if every limit it is calculated from was copied.
  EXPECT_DOUBLE_EQ(copy->getLimDecEStop(), cfg.getLimDecEStop());
  EXPECT_NE(copy->getAxsEncoderCfg(), cfg.getAxsEncoderCfg());
  EXPECT_NE(copy->getAxsBeltCfg(), cfg.getAxsBeltCfg());
  EXPECT_NE(copy->getAxsFilterCfg(), cfg.getAxsFilterCfg());
  // Different addresses alone do not prove independence, so a write through the copy is checked
  // against the source, which must still hold 4096.
  ASSERT_TRUE(copy->getAxsEncoderCfg()->setResolution(8));
  EXPECT_EQ(cfg.getAxsEncoderCfg()->getResolution(), 4096u);
}

TEST_F(AxsCfgTest, EncoderSetters) {
  AxsEncoderCfg* enc = cfg.getAxsEncoderCfg();
  EXPECT_FALSE(enc->setResolution(0));
  EXPECT_EQ(enc->getResolution(), 1048576u);
  EXPECT_FALSE(enc->setOutRevLoadGear(0));
  EXPECT_FALSE(enc->setCutoffFrequency(1e-7));
  EXPECT_DOUBLE_EQ(enc->getCutoffFrequency(), 25.0);
  EXPECT_TRUE(enc->setCutoffFrequency(Inf));  // only a frequency below 1e-6 is refused
  // A NaN is not below 1e-6 and so is taken. If it were refused, the expression would give 0.0 and
  // the check would fail, so one line covers both the return value and the stored value.
  EXPECT_TRUE(std::isnan(enc->setCutoffFrequency(NaN) ? enc->getCutoffFrequency() : 0.0));
  EXPECT_TRUE(cfg.getAxsFilterCfg()->setCutoffFrequency(NaN));
  EXPECT_FALSE(cfg.getAxsFilterCfg()->setCutoffFrequency(1e-7));
  EXPECT_TRUE(enc->setFeedConst(0.0));  // linear: taken as it comes
  // but a number: a linear axis's encoder turns revolutions into positions with it.
  EXPECT_FALSE(enc->setFeedConst(NaN));
  EXPECT_DOUBLE_EQ(enc->getFeedConst(), 0.0);
  ASSERT_TRUE(cfg.setAxisType(AXS_TYPE_ROTATIONAL));
  // The same zero was accepted above for the linear axis; the check depends on the axis type at
  // the time of the call.
  EXPECT_FALSE(enc->setFeedConst(0.0));
  EXPECT_EQ(dia.last().uri, "motion/axs/ax1/cfg/functions/encoder/feed-const");
  AxsEncoderCfgT r{0, 3, 5, 0.5};  // input gear 0 refused, the rest taken
  // The fields are checked one by one: the result is false because of the input gear, which keeps
  // its default of 1, but the other three values are stored.
  EXPECT_FALSE(enc->setAxsEncoderCfg(r));
  EXPECT_EQ(enc->getInRevLoadGear(), 1u);
  EXPECT_EQ(enc->getOutRevLoadGear(), 3u);
  EXPECT_EQ(enc->getResolution(), 5u);
  EXPECT_DOUBLE_EQ(enc->getFeedConst(), 0.5);
}

TEST_F(AxsCfgTest, BeltChangesInRunningOnlyKeepTheStoredValue) {
  AxsBeltCfg* belt = cfg.getAxsBeltCfg();
  stm.state = motion::core::state::STATE_RUNNING;
  // Setting the stored value is accepted in running and still raises the belt part's flag, unlike
  // the axis switches, where an unchanged value leaves the flag down.
  EXPECT_TRUE(belt->setIsBeltAxis(false));
  EXPECT_TRUE(belt->getDirtyFlag());
  belt->clearDirtyFlag();
  EXPECT_FALSE(belt->setIsBeltAxis(true));
  EXPECT_FALSE(belt->getDirtyFlag());
  // In running a factor counts as unchanged within a small tolerance: 5e-7 away from the stored
  // 0.001 is accepted, 0.001 away is refused.
  EXPECT_TRUE(belt->setBeltValConversionFactor(0.001 + 5e-7));
  EXPECT_FALSE(belt->setBeltValConversionFactor(0.002));
  EXPECT_FALSE(belt->setCoordSysNameBeltDefault("other"));
  stm.state = motion::core::state::STATE_CONFIGURATION;
  EXPECT_TRUE(belt->setIsBeltAxis(true));
  // Outside running the state no longer blocks the change, so this refusal comes from the value
  // itself.
  EXPECT_FALSE(belt->setBeltValConversionFactor(NaN));
}

TEST_F(AxsCfgTest, ErrorHandling) {
  AxsErrHandleCfg* err = cfg.getErrHandleCfg();
  // An error without an entry answers 4, which lies outside the types 0 to 3 that the setter
  // takes, so callers can tell it from a configured type.
  EXPECT_EQ(err->getEstopType(DEVICE_NOT_DEFINED_ERR), 4u);
  // Marker values: a failed lookup must leave the caller's record as it was, so a caller has to
  // look at the return value before using it.
  EStopLimT lim{9.0, 9.0};
  EXPECT_FALSE(err->getEstopLim(DEVICE_NOT_DEFINED_ERR, lim));
  EXPECT_DOUBLE_EQ(lim.dec, 9.0);

  // Differs from the user's emergency-stop deceleration of 2, so the two results below show which
  // source was used: 3 comes from the axis limit, 2 from the user's record once the type is 1.
  ASSERT_TRUE(cfg.setLimDec(3.0));
  EXPECT_TRUE(err->getEstopLim(DEVICE_LIGHT_ERR, lim));
  EXPECT_DOUBLE_EQ(lim.dec, 3.0);
  EXPECT_DOUBLE_EQ(lim.jerk, 0.0);

  ASSERT_TRUE(err->setEstopType(DEVICE_FATAL_ERR, 1));
  EXPECT_TRUE(err->getEstopLim(DEVICE_FATAL_ERR, lim));
  EXPECT_DOUBLE_EQ(lim.dec, 2.0);
  EXPECT_DOUBLE_EQ(lim.jerk, 0.0);

  EXPECT_FALSE(err->setEstopType(NO_ERR, 4));
  EXPECT_FALSE(err->setEstopType(DEVICE_NOT_DEFINED_ERR, 1));
  for (uint32_t r : {0u, 5u}) {
    EXPECT_FALSE(err->setReactionDeviceNotFollowing(r)) << r;
  }
  for (uint32_t r : {1u, 2u, 3u, 4u}) {
    EXPECT_TRUE(err->setReactionDeviceNotFollowing(r)) << r;
  }
  EXPECT_FALSE(err->setUserEstopLim(EStopLimT{0.0, 5.0}));  // dec refused, jerk taken
  // The user's emergency-stop deceleration is reported under the uri of the axis deceleration
  // limit; there is no separate one for it.
  EXPECT_EQ(dia.last().uri, "motion/axs/ax1/cfg/lim/dec");
  EXPECT_DOUBLE_EQ(err->getUserEstopDec(), 2.0);
  EXPECT_DOUBLE_EQ(err->getUserEstopJrk(), 5.0);
}

// The refusals a log reader sees: each writes its error trace, or none, as
// the configuration parts give them.
class AxsCfgTraced : public AxsCfgTest {
 protected:
  // The state goes to all enabled and the recorder becomes the global trace, so the texts written
  // by the configuration parts end up in m_trace.
  void fpSetUp() override {
    DebugTrace::setTraceEnablingState(common::log::trace::EnablingState(true, true, true));
    DebugTrace::setGTrace(&m_trace);
  }
  // The global trace must stop pointing at m_trace before the fixture, and the recorder with it,
  // is destroyed; later tests would otherwise write through a dangling pointer.
  void fpTearDown() override { DebugTrace::setGTrace(DebugTrace::getBufferedTrace()); }
  movtest::TraceRecorder m_trace;
};

TEST_F(AxsCfgTraced, RefusalsOfTheErrorHandlingAndBeltPartsAreTraced) {
  AxsErrHandleCfg* err = cfg.getErrHandleCfg();
  AxsBeltCfg* belt = cfg.getAxsBeltCfg();
  const std::string running = "Belt axis configuration cannot be changed in running state";
  const std::string reaction = "Reaction not defined for case: axis device does not follow command values.";
  EStopLimT lim{9.0, 9.0};
  // The rows run in order on one configuration, and the checks after the loop rely on the accepted
  // ones: type 3 and reaction 1. A trace does not imply a refusal: setting the stored belt flag in
  // running returns true and is traced, while setting the type of an error without entry is
  // refused with no trace. Error 7 has no name, hence the two spaces in its text.
  const struct {
    const char* what;
    bool inRunning;
    std::function<bool()> op;
    bool result;
    std::vector<std::string> traces;  // every error trace written, in order
  } cases[] = {
      {"type of an error without entry", false, [&] { return err->getEstopType(DEVICE_NOT_DEFINED_ERR) == 4u; }, true,
       {"Device error type of DEVICE_NOT_DEFINED_ERR has not found."}},
      {"type of an unnamed error", false, [&] { return err->getEstopType(static_cast<DeviceErrType>(7)) == 4u; }, true,
       {"Device error type of  has not found."}},
      {"limits of an error without entry", false, [&] { return err->getEstopLim(DEVICE_NOT_DEFINED_ERR, lim); },
       false, {"Device error type of DEVICE_NOT_DEFINED_ERR has not found."}},
      {"type above 3", false, [&] { return err->setEstopType(NO_ERR, 4); }, false, {"E-Stop type not defined."}},
      {"type of an error without entry set", false, [&] { return err->setEstopType(DEVICE_NOT_DEFINED_ERR, 1); },
       false, {}},
      {"type taken", false, [&] { return err->setEstopType(DEVICE_FATAL_ERR, 3); }, true, {}},
      {"reaction 0", false, [&] { return err->setReactionDeviceNotFollowing(0); }, false, {reaction}},
      {"reaction 5", false, [&] { return err->setReactionDeviceNotFollowing(5); }, false, {reaction}},
      {"reaction taken", false, [&] { return err->setReactionDeviceNotFollowing(1); }, true, {}},
      {"belt flag outside running", false, [&] { return belt->setIsBeltAxis(false); }, true, {}},
      {"stored belt flag in running", true, [&] { return belt->setIsBeltAxis(false); }, true, {running}},
      {"other belt flag in running", true, [&] { return belt->setIsBeltAxis(true); }, false, {running}},
      {"other belt name in running", true, [&] { return belt->setCoordSysNameBeltDefault("b"); }, false, {running}},
      {"other belt unit in running", true, [&] { return belt->setLinUnitPartOfBeltConversionFactor(UNIT_M); }, false,
       {running}},
  };
  for (const auto& c : cases) {
    stm.state = c.inRunning ? motion::core::state::STATE_RUNNING : motion::core::state::STATE_CONFIGURATION;
    // Cleared for each row, so that the traces compared belong to this operation alone.
    m_trace.clear();
    EXPECT_EQ(c.op(), c.result) << c.what;
    std::vector<std::string> errors;
    for (const auto& line : m_trace.lines()) {
      // Lines of other kinds are left out; the table lists error traces only, and their number and
      // order must match exactly.
      if (line.code == movtest::ERR) errors.push_back(line.text);
    }
    EXPECT_EQ(errors, c.traces) << c.what;
  }
  EXPECT_DOUBLE_EQ(lim.dec, 9.0) << "a refused limit leaves the output";
  EXPECT_EQ(err->getEstopType(DEVICE_FATAL_ERR), 3u);
  EXPECT_EQ(err->getReactionDeviceNotFollowing(), 1u);
  // The refused belt changes in running must have left the flag, the name and the unit at their
  // defaults.
  EXPECT_FALSE(belt->getIsBeltAxis());
  EXPECT_EQ(belt->getCoordSysNameBeltDefault(), "");
  EXPECT_EQ(belt->getLinUnitPartOfBeltConversionFactor(), UNIT_MM);
}

}  // namespace
