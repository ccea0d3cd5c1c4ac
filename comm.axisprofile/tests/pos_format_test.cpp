/*
 * Checks the conversion between a raw position that wraps at the ends of its range and a
 * continuous one, for the absolute and the modulo format. The helpers remember the previous
 * position and add or subtract a range when the next one jumps across an end. The order of calls
 * inside a test therefore matters, and an independent sequence needs a new helper or a new init.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "comm/axisprofile/pos_format_helper.h"
#include "testing/fp_guard.h"

using namespace comm::axisprofile::format;

class PosFormatTest : public testing_support::FpCleanTest {};

TEST_F(PosFormatTest, AbsoluteUnwrapsBothWays) {
  PosFormatHelperAbs sut;
  // Upper limit first, then lower, then the start position. The range is 200 wide, so raw -99
  // directly after 99 becomes -99 + 200 = 101.
  sut.init(100, -100, 0);
  EXPECT_DOUBLE_EQ(sut.restoreLinValue(99), 99);
  EXPECT_DOUBLE_EQ(sut.restoreLinValue(-99), 101);
  EXPECT_DOUBLE_EQ(sut.restoreLinValue(-98), 102);
  EXPECT_DOUBLE_EQ(sut.restoreLinValue(99), 99);  // back across the wrap
  EXPECT_DOUBLE_EQ(sut.restoreLinValue(-99), 101);
}

TEST_F(PosFormatTest, AbsoluteFoldsCommandsIntoTheRange) {
  PosFormatHelperAbs sut;
  sut.init(100, -100, 0);
  // 150 - 200 = -50. The next command, 160, is folded the same way to -40.
  EXPECT_DOUBLE_EQ(sut.adjustForOverflow(150), -50);
  EXPECT_DOUBLE_EQ(sut.adjustForOverflow(160), -40);
  PosFormatHelperAbs down;
  down.init(100, -100, 0);
  EXPECT_DOUBLE_EQ(down.adjustForOverflow(-150), 50);
}

TEST_F(PosFormatTest, Int32CounterWrapsBothWays) {
  const double weight = 0.001;  // mm per increment
  const double upper = weight * 2147483647.0;
  const double lower = weight * -2147483648.0;
  PosFormatHelperAbs sut;
  sut.init(upper, lower, 0);
  const int32_t nearTop = 2147483000;
  EXPECT_DOUBLE_EQ(sut.restoreLinValue(nearTop * weight), nearTop * weight);
  // Added as unsigned because signed overflow is undefined. 2147483000 + 2000 becomes -2147482296
  // as int32.
  const int32_t wrapped = static_cast<int32_t>(static_cast<uint32_t>(nearTop) + 2000u);  // past the top
  const double actual = sut.restoreLinValue(wrapped * weight);
  // One wrap moves by the range upper - lower, one increment short of 2^32.
  EXPECT_NEAR(actual, (static_cast<double>(nearTop) + 2000.0) * weight, 1.5 * weight);
  const double back = sut.restoreLinValue(nearTop * weight);  // wrap down again
  EXPECT_NEAR(back, nearTop * weight, 1e-6);
}

TEST_F(PosFormatTest, ModuloSplitsAndTurns) {
  PosFormatHelperMod sut;
  EXPECT_DOUBLE_EQ(sut.calcModulo(-30, 360), 330);
  auto pair = sut.convertToModValuePair(-30, 360);
  // Turns are rounded down, not towards zero: -30 = -1 * 360 + 330.
  EXPECT_EQ(pair.turns, -1);
  EXPECT_DOUBLE_EQ(pair.value, 330);
  pair = sut.convertToModValuePair(725, 360);
  EXPECT_EQ(pair.turns, 2);
  EXPECT_DOUBLE_EQ(pair.value, 5);

  sut.init(360, 1000000, -1000000, 0, 350);
  PosFormatHelperMod::ModValuePair out;
  // From the start at 350, a step to 10 is a forward crossing of 360, hence turn 1. Going back to
  // 350 returns to turn 0.
  ASSERT_TRUE(sut.convertModToLin(10, out));
  EXPECT_EQ(out.turns, 1);
  EXPECT_DOUBLE_EQ(out.value, 10);
  ASSERT_TRUE(sut.convertModToLin(350, out));
  EXPECT_EQ(out.turns, 0);
  EXPECT_DOUBLE_EQ(out.value, 350);
}

TEST_F(PosFormatTest, ResetModToLinAnchorsNegativePositions) {
  PosFormatHelperMod sut;
  sut.init(360, 1000000, -1000000, 0, 0);
  // -10 is 350 in turn -1. Without this anchor the same 350 would not reveal the turn.
  sut.resetModToLin(-10);
  PosFormatHelperMod::ModValuePair out;
  sut.convertModToLin(350, out);
  EXPECT_EQ(out.turns, -1);
  EXPECT_DOUBLE_EQ(out.value, 350);
}

TEST_F(PosFormatTest, LinearToModuloFollowsTheRawRange) {
  PosFormatHelperMod sut;
  sut.init(360, 1000, -1000, 0, 0);
  EXPECT_DOUBLE_EQ(sut.convertLinToMod(370), 10);
  EXPECT_DOUBLE_EQ(sut.convertLinToMod(990), 270);
  // The raw counter wraps from +1000 to -1000: the modulo position goes on.
  const double after = sut.convertLinToMod(-990);
  // 990 to -990 across the wrap is a step of +20, so the position is 1010, or 290 in the modulo
  // range.
  EXPECT_NEAR(after, sut.calcModulo(1010, 360), 1e-9);
}
