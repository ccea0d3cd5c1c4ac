#include "motion/core/modulo/modulo.h"

#include <gtest/gtest.h>

#include "testing/fp_guard.h"
#include "motion/core/case_style.h"

using namespace motion::core;
using modulo::Linearize;
using modulo::Modulo;
using testing_support::FpCleanTest;

namespace {

class MovBaseModuloTest : public FpCleanTest {};

TEST_F(MovBaseModuloTest, CalcModuloReferenceValues) {
  struct Case {
    double x, m, expected;
  };
  const Case cases[] = {{-1.0, 360.0, 359.0}, {720.0, 360.0, 0.0}, {359.5, 360.0, 359.5}, {-720.5, 360.0, 359.5}};
  for (const auto& c : cases) {
    EXPECT_DOUBLE_EQ(Modulo::calcModulo(c.x, c.m), c.expected) << c.x;
  }
}

TEST_F(MovBaseModuloTest, CalcModuloEpsSnapsBothEndsToZero) {
  EXPECT_EQ(Modulo::calcModuloEps(359.9999999, 360.0, 1e-6), 0.0);
  EXPECT_EQ(Modulo::calcModuloEps(1e-7, 360.0, 1e-6), 0.0);
  EXPECT_DOUBLE_EQ(Modulo::calcModuloEps(10.0, 360.0, 1e-6), 10.0);
}

TEST_F(MovBaseModuloTest, CalcShortestWayReferenceValues) {
  EXPECT_DOUBLE_EQ(Modulo::calcShortestWay(350.0, 10.0, 360.0), 370.0);
  EXPECT_DOUBLE_EQ(Modulo::calcShortestWay(10.0, 350.0, 360.0), -10.0);
  EXPECT_DOUBLE_EQ(Modulo::calcShortestWay(0.0, 180.0, 360.0), 180.0);  // half a turn: no correction
  EXPECT_DOUBLE_EQ(Modulo::calcShortestWay(730.0, 5.0, 360.0), 725.0);
}

TEST_F(MovBaseModuloTest, CalcShortestDiffReferenceValues) {
  EXPECT_DOUBLE_EQ(Modulo::calcShortestDiff(10.0, 350.0, 360.0, false), 20.0);
  EXPECT_DOUBLE_EQ(Modulo::calcShortestDiff(190.0, 10.0, 360.0, true), -180.0);
  EXPECT_DOUBLE_EQ(Modulo::calcShortestDiff(10.0, 190.0, 360.0, true), 180.0);
  EXPECT_DOUBLE_EQ(Modulo::calcShortestDiff(370.0, -10.0, 360.0, false), 20.0);
}

TEST_F(MovBaseModuloTest, GetPosDifFollowsPredictedWay) {
  EXPECT_NEAR(Modulo::getPosDif(359.0, 1.0, 0.0, 0.0, 360.0, 0.002), 2.0, 1e-12);
  EXPECT_NEAR(Modulo::getPosDif(0.0, 100.0, 60000.0, 60000.0, 360.0, 0.002), 100.0, 1e-9);
  EXPECT_NEAR(Modulo::getPosDif(0.0, 10.0, 100000.0, 100000.0, 360.0, 0.002), 370.0, 1e-9);
}

TEST_F(MovBaseModuloTest, LinearizeCountsTurnsBothWays) {
  Linearize sut(360.0, 0.002, 350.0, 0);
  double lin = 0.0;
  ASSERT_TRUE(sut.toLin(10.0, lin));
  EXPECT_DOUBLE_EQ(lin, 370.0);  // turns 1: 360 * 1 + 10
  ASSERT_TRUE(sut.toLin(350.0, lin));
  EXPECT_DOUBLE_EQ(lin, 350.0);  // turns 0 again
}

TEST_F(MovBaseModuloTest, LinearizeRefusesFullSpeedReversal) {
  // Limit m / (4 T) = 45000 per s: 100 per cycle is 50000 per s.
  Linearize sut(360.0, 0.002, 0.0, 0);
  double lin = 0.0;
  ASSERT_TRUE(sut.toLin(100.0, lin));
  EXPECT_FALSE(sut.toLin(0.0, lin));
  EXPECT_DOUBLE_EQ(lin, 0.0);
  // The refused step kept the last linear position (100) and velocity.
  ASSERT_TRUE(sut.toLin(150.0, lin));
  EXPECT_DOUBLE_EQ(lin, 150.0);
}

TEST_F(MovBaseModuloTest, LinearizeResetAndModifyTurns) {
  Linearize sut;
  sut.init(360.0, 0.002, 0.0, 0);
  sut.reset(90.0, 2);
  double lin = 0.0;
  ASSERT_TRUE(sut.toLin(91.0, lin));
  EXPECT_DOUBLE_EQ(lin, 811.0);
  sut.modifyTurns(-1);  // turns 1: seen in the next linear position
  ASSERT_TRUE(sut.toLin(92.0, lin));
  EXPECT_DOUBLE_EQ(lin, 452.0);
}

TEST(MovBaseCaseStyleTest, ConvertsNamesToKebabAndSnakeCase) {
  struct Case {
    const char* in;
    const char* kebab;
    const char* snake;
  };
  const Case cases[] = {
      {"axsCfgFilter", "axs-cfg-filter", "axs_cfg_filter"},
      {"AxsCmd", "axs-cmd", "axs_cmd"},
      {"AXSCmd", "axs-cmd", "axs_cmd"},
      {"Pos2Vel", "pos2-vel", "pos2_vel"},
      {"ABC", "abc", "abc"},
      {"MotionCmd_Pos", "motion-cmd-pos", "motion_cmd_pos"},
      {"_Leading", "_leading", "_leading"},
      {"", "", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(CaseStyle::toKebabCase(c.in), c.kebab) << c.in;
    EXPECT_EQ(CaseStyle::toSnakeCase(c.in), c.snake) << c.in;
  }
}

}  // namespace
