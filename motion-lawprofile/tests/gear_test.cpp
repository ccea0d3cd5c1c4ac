/*
 * Feeds a Gear one input distance per cycle and checks the output position it sums up. A test sets
 * the ratio with changeRatio, whose last two flags choose between taking it at once, only
 * reporting the passage of a switch position, and changing the ratio there. The fixture's cycle()
 * then moves the gear and keeps the output distance before and after the switch point, while
 * switched() tells whether the latest cycle passed it. Position, ratio and modulo carry over from
 * cycle to cycle, so the calls within a test depend on their order.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "motion/flexprofile/gear.h"
#include "testing/fp_guard.h"

namespace motion::flexprofile {
namespace {

class GearTest : public testing_support::FpCleanTest {
protected:
  // Expects success, so tests of refused distances call calculate directly.
  double cycle(double dist) {
    double out = 0.0, before = 0.0, after = 0.0;
    EXPECT_EQ(sut.calculate(dist, &out, &before, &after), K_FML_S_OK);
    lastBefore = before;
    lastAfter = after;
    return out;
  }
  bool switched() {
    bool s = false;
    sut.isSwitchOver(&s);
    return s;
  }
  Gear sut;
  double lastBefore = 0.0;
  double lastAfter = 0.0;
};

// Compared without tolerance: three steps of a third, which has no exact binary form, must leave
// no residue.
TEST_F(GearTest, OneToThreeSumsToExactlyOneAfterThreeCycles) {
  ASSERT_EQ(sut.changeRatio(1.0, 3.0, 0.0, 0.0, 0.0, false, false), K_FML_S_OK);
  cycle(1.0);
  cycle(1.0);
  EXPECT_EQ(cycle(1.0), 1.0);
}

TEST_F(GearTest, AMillionCyclesOfAnOddRatioStayOnTheExactSum) {
  // Without the modulo the sum can grow to about 199230.8 and be compared as a whole.
  sut.setModuloMode(false);
  ASSERT_EQ(sut.changeRatio(7.0, 13.0, 0.0, 0.0, 0.0, false, false), K_FML_S_OK);
  double out = 0.0;
  constexpr int kCycles = 1000000;
  for (int i = 0; i < kCycles; ++i) {
    double before = 0.0, after = 0.0;
    sut.calculate(0.37, &out, &before, &after);
  }
  const long double exact = static_cast<long double>(kCycles) * 0.37L * 7.0L / 13.0L;
  // 0.37 itself is not exact in binary: compare with the sum of the doubles.
  const long double exactOfDouble = static_cast<long double>(kCycles) * static_cast<long double>(0.37) * 7 / 13;
  // The bound is about 3.7e-9, or 128 steps of a double of this size, so rounding errors must not
  // pile up over the million cycles.
  EXPECT_LE(std::fabs(static_cast<long double>(out) - exactOfDouble), std::ldexp(1.0L, -28));
  EXPECT_NEAR(static_cast<double>(exact), out, 1e-6);
}

// The adjustments are percentages: 1.1 x 0.9 = 0.99 turns 100 into 99. Clearing the second one
// affects later distances only, so the next 100 adds 110 to the 99 already there.
TEST_F(GearTest, FineAdjustmentsMultiply) {
  sut.setModuloMode(false);
  sut.changeRatio(1.0, 1.0, 10.0, -10.0, 0.0, false, false);
  EXPECT_NEAR(cycle(100.0), 99.0, 1e-7);
  sut.setFineadjust2(0.0);
  double fa2 = 1.0;
  sut.getFineadjust2(&fa2);
  EXPECT_EQ(fa2, 0.0);
  EXPECT_NEAR(cycle(100.0), 99.0 + 110.0, 1e-7);
}

TEST_F(GearTest, NegativeOutputWrapsIntoTheModulo) {
  EXPECT_EQ(cycle(-1.0), 359.0);
  sut.setModulo(100.0);
  EXPECT_EQ(cycle(-360.0), 99.0);  // 359 - 360 = -1
}

TEST_F(GearTest, SwitchPositionPassedForwardsAndBackwardsIsReported) {
  struct Case {
    double start;
    double dist;
    double switchPos;
    bool passes;
  };
  // The end of a cycle counts as passed and its start does not, in both directions; otherwise a
  // position on the border of two cycles would be reported twice or not at all. Across the wrap,
  // 358 + 4 ends at 2 and so passes 1 but not 3.
  const Case cases[] = {
      {10.0, 5.0, 12.0, true},   {10.0, 5.0, 15.0, true},  {10.0, 5.0, 10.0, false}, {10.0, -5.0, 7.0, true},
      {10.0, -5.0, 10.0, false}, {358.0, 4.0, 1.0, true},  {1.0, -4.0, 359.0, true}, {358.0, 4.0, 3.0, false},
  };
  for (const Case& c : cases) {
    Gear g;
    g.setGearOutputPos(c.start);
    g.changeRatio(1.0, 1.0, 0.0, 0.0, c.switchPos, true, false);
    double out = 0.0, before = 0.0, after = 0.0;
    ASSERT_EQ(g.calculate(c.dist, &out, &before, &after), K_FML_S_OK);
    bool s = false;
    g.isSwitchOver(&s);
    EXPECT_EQ(s, c.passes) << c.start << " + " << c.dist << " over " << c.switchPos;
    if (c.passes) {
      // At 1:1 the two output parts add up to the input distance, with its sign.
      EXPECT_NEAR(before + after, c.dist, 1e-9);
      // Reported once: the next cycle no longer watches.
      g.calculate(0.0, &out, &before, &after);
      g.isSwitchOver(&s);
      EXPECT_FALSE(s);
    }
  }
}

TEST_F(GearTest, RatioChangesAtTheSwitchPosition) {
  sut.setModuloMode(false);
  sut.setGearOutputPos(10.0);
  ASSERT_EQ(sut.changeRatio(2.0, 1.0, 0.0, 0.0, 12.0, true, true), K_FML_S_OK);
  EXPECT_EQ(cycle(1.0), 11.0);  // old ratio before the switch position
  EXPECT_FALSE(switched());
  EXPECT_EQ(cycle(2.0), 14.0);  // 1 to reach 12 with 1:1, the other 1 at 2:1
  EXPECT_TRUE(switched());
  EXPECT_EQ(lastBefore, 1.0);
  // Both parts are in output units: the remaining input of 1 counts as 2 at the new ratio.
  EXPECT_EQ(lastAfter, 2.0);
  EXPECT_EQ(cycle(1.0), 16.0);
  // Same ratio with change requested: only the passage is reported.
  sut.changeRatio(2.0, 1.0, 0.0, 0.0, 20.0, true, true);
  // The ratio is 2:1 already, so 16 + 3 x 2 = 22, with 20 passed on the way.
  EXPECT_EQ(cycle(3.0), 22.0);
  EXPECT_TRUE(switched());
}

TEST_F(GearTest, RatioChangeAcrossTheWrap) {
  sut.setGearOutputPos(355.0);
  sut.changeRatio(3.0, 1.0, 0.0, 0.0, 2.0, true, true);
  EXPECT_NEAR(cycle(10.0), 2.0 + 3.0 * 3.0, 1e-9);  // 7 to reach 2 (across 360), 3 more at 3:1
  EXPECT_TRUE(switched());
}

// Zero is a valid numerator, while a zero denominator is refused.
TEST_F(GearTest, ANumeratorOfZeroStandsStill) {
  sut.setGearOutputPos(10.0);
  ASSERT_EQ(sut.changeRatio(0.0, 1.0, 0.0, 0.0, 0.0, false, false), K_FML_S_OK);
  EXPECT_EQ(cycle(5.0), 10.0);
  EXPECT_EQ(cycle(-3.0), 10.0);
  // A change waiting at a switch position from a standing gear: the output
  // cannot pass it, and nothing divides by the zero numerator.
  ASSERT_EQ(sut.changeRatio(2.0, 1.0, 0.0, 0.0, 20.0, true, true), K_FML_S_OK);
  EXPECT_EQ(cycle(5.0), 10.0);
  EXPECT_FALSE(switched());
}

TEST_F(GearTest, BadValuesAreRefusedAndNothingChanges) {
  EXPECT_EQ(sut.changeRatio(1.0, 0.0, 0.0, 0.0, 0.0, false, false), K_FML_E_INVALIDARG);
  EXPECT_EQ(sut.changeRatio(NAN, 1.0, 0.0, 0.0, 0.0, false, false), K_FML_E_INVALIDARG);
  EXPECT_EQ(sut.setModulo(0.0), K_FML_E_INVALIDARG);
  EXPECT_EQ(sut.setModulo(-5.0), K_FML_E_INVALIDARG);
  EXPECT_EQ(sut.setModulo(INFINITY), K_FML_E_INVALIDARG);
  EXPECT_EQ(sut.setGearOutputPos(NAN), K_FML_E_INVALIDARG);
  EXPECT_EQ(sut.setFineadjust2(INFINITY), K_FML_E_INVALIDARG);
  EXPECT_EQ(sut.resetAbsolute(NAN), K_FML_E_INVALIDARG);
  double out = 42.0, before = 0.0, after = 0.0;
  // A finite distance can be refused too when it is too large, and a refused cycle leaves the
  // caller's output as it was.
  EXPECT_EQ(sut.calculate(1e200, &out, &before, &after), K_FML_E_INVALIDARG);
  EXPECT_EQ(sut.calculate(NAN, &out, &before, &after), K_FML_E_INVALIDARG);
  EXPECT_EQ(out, 42.0);
  EXPECT_EQ(cycle(5.0), 5.0);  // ratio, modulo and position as before
  // 1e10 / 1e-300 is beyond the range of a double, so a wrap that relied on the plain quotient
  // would meet infinity.
  sut.setModulo(1e-300);
  EXPECT_TRUE(std::isfinite(cycle(1e10)));  // a wrap over very many modulo values stays bounded
}

TEST_F(GearTest, ResetAbsoluteAppliesTheRatioToThePosition) {
  sut.changeRatio(1.0, 4.0, 0.0, 0.0, 0.0, false, false);
  // The argument is an input position: 10 x 1/4 gives the output 2.5, whereas reset() goes to 0.
  sut.resetAbsolute(10.0);
  double pos = 0.0;
  sut.getGearOutputPos(&pos);
  EXPECT_EQ(pos, 2.5);
  sut.reset();
  sut.getGearOutputPos(&pos);
  EXPECT_EQ(pos, 0.0);
  unsigned id = 9;
  sut.setDebugId(7);
  sut.getDebugId(&id);
  EXPECT_EQ(id, 7u);
}

}  // namespace
}  // namespace motion::flexprofile
