#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "motion/core/cmd/axs/axs_cmd_math.h"
#include "testing/fp_guard.h"

using namespace motion::core::cmd;
using namespace motion::core::cmd::axs;

namespace {

using AxsCmdMathTest = testing_support::FpCleanTest;

TEST_F(AxsCmdMathTest, TargetAndDistanceByTypeAndBuffering) {
  struct Case {
    AxsCmdType type;
    bool buffered;
    double start, pending, value, base;
    bool modulo;
    double m;
    double target, distance;
  } cases[] = {
      {AxsCmdType::AXS_CMD_POS_ABS, true, 5, 0, 30, 10, false, 0, 30, 20},     // from the base
      {AxsCmdType::AXS_CMD_POS_ABS, false, 5, 7, 30, 10, false, 0, 30, 25},    // from the start
      {AxsCmdType::AXS_CMD_POS_ABS, true, 0, 0, 370, 350, true, 360, 10, 20},  // across 0 forwards
      {AxsCmdType::AXS_CMD_POS_ABS, false, 10, 0, -10, 0, true, 360, 350, -20},
      {AxsCmdType::AXS_CMD_POS_REL, true, 5, 0, -3, 10, false, 0, 7, -3},
      {AxsCmdType::AXS_CMD_POS_REL, false, 5, 9, -3, 10, false, 0, 2, -3},
      {AxsCmdType::AXS_CMD_POS_ADD, true, 5, 9, 4, 10, false, 0, 14, 4},
      {AxsCmdType::AXS_CMD_POS_ADD, false, 5, 9, 4, 10, false, 0, 14, 13},  // pending way added
  };
  for (const Case& c : cases) {
    double t = 0, d = 0;
    ASSERT_EQ(AxsCmdMath::calcIpoDistance(c.type, c.buffered, c.start, c.pending, c.value, c.base, c.modulo, c.m, t,
                                          d),
              STS_OK);
    EXPECT_NEAR(t, c.target, 1e-9) << static_cast<int>(c.type) << " buffered " << c.buffered;
    EXPECT_NEAR(d, c.distance, 1e-9) << static_cast<int>(c.type) << " buffered " << c.buffered;
  }
  double t = 0, d = 0;
  EXPECT_EQ(AxsCmdMath::calcIpoDistance(AxsCmdType::AXS_CMD_POWER, true, 0, 0, 1, 0, false, 0, t, d), ERR_NOK);
  EXPECT_EQ(AxsCmdMath::calcIpoDistance(AxsCmdType::AXS_CMD_POS_ABS, true, 0, 0, 1, 0, true, 0, t, d),
            ERR_PARAM_ERR_ID);
}

TEST_F(AxsCmdMathTest, ModuloDirectionRule) {
  struct Case {
    const char* what;
    AxsCmdMath::ModuloInput in;
    double target, distance;
  } cases[] = {
      {"shortest way", {true, 10, 350, 0, 0, 10, 0, 360, 5, CmdPosAbsDir::SHORTEST_WAY}, 350, -20},
      {"positive adds a turn", {true, 10, 350, 0, 0, 10, 0, 360, 5, CmdPosAbsDir::POSITIVE_DIRECTION}, 710, 340},
      {"negative keeps", {true, 10, 350, 0, 0, 10, 0, 360, 5, CmdPosAbsDir::NEGATIVE_DIRECTION}, 350, -20},
      {"negative takes a turn", {true, 350, 10, 0, 0, 10, 0, 360, 5, CmdPosAbsDir::NEGATIVE_DIRECTION}, -350, -340},
      {"another value is negative", {true, 350, 10, 0, 0, 10, 0, 360, 5, static_cast<CmdPosAbsDir>(4)}, -350, -340},
      {"within window", {true, 10, 350, 0, 0, 10, 0, 360, 20, CmdPosAbsDir::POSITIVE_DIRECTION}, 350, -20},
      {"current at standstill", {false, 10, 350, 1e-10, 1e-8, 10, 0, 360, 5, CmdPosAbsDir::CURRENT_DIRECTION}, 350,
       -20},
      // Moving forward at 10 with dec 10: braking distance 5; from 15 the shortest way back is -25.
      {"current while moving", {false, 10, 350, 10, 0, 10, 0, 360, 5, CmdPosAbsDir::CURRENT_DIRECTION}, 710, 340},
      {"buffered ignores velocity", {true, 10, 350, 10, 0, 10, 0, 360, 5, CmdPosAbsDir::CURRENT_DIRECTION}, 350, -20},
      // Braking 5000 on a circle of 10: the turn is counted from the braking end.
      {"negative behind a long braking", {false, 0, 1, 100, 0, 1, 0, 10, 0, CmdPosAbsDir::NEGATIVE_DIRECTION}, -9,
       4991},
  };
  for (const Case& c : cases) {
    double t = 0, d = 0;
    ASSERT_EQ(AxsCmdMath::calcIpoDistanceForPosAbsModuloAxis(c.in, t, d), STS_OK) << c.what;
    EXPECT_NEAR(t, c.target, 1e-9) << c.what;
    EXPECT_NEAR(d, c.distance, 1e-9) << c.what;
  }
}

TEST_F(AxsCmdMathTest, ModuloRuleRefusesWhatCannotBeComputed) {
  AxsCmdMath::ModuloInput in{false, 0, 10, 0, 0, 10, 0, 360, 5, CmdPosAbsDir::POSITIVE_DIRECTION};
  double t = 0, d = 0;
  for (double m : {0.0, -360.0, std::numeric_limits<double>::infinity(), std::nan("")}) {
    in.moduloValue = m;
    EXPECT_EQ(AxsCmdMath::calcIpoDistanceForPosAbsModuloAxis(in, t, d), ERR_PARAM_ERR_ID) << m;
  }
  // Moving without deceleration never stops: no endless loop.
  in.moduloValue = 360;
  in.vel = 10;
  in.dec = 0;
  EXPECT_EQ(AxsCmdMath::calcIpoDistanceForPosAbsModuloAxis(in, t, d), ERR_PARAM_ERR_ID);
}

TEST_F(AxsCmdMathTest, PositionLimitWithRoundingTolerance) {
  const double max = 100.0;
  const double min = -50.0;
  struct Case {
    double pos;
    int verdict;
    double limited;
  } cases[] = {
      {0.0, 0, 0.0},
      {max, 0, max},
      {std::nextafter(max, 200.0), 0, max},  // one rounding unit above: accepted and limited
      {max + 1e-6, 1, 0},
      {std::nextafter(min, -200.0), 0, min},
      {min - 1e-6, -1, 0},
      {std::numeric_limits<double>::infinity(), 1, 0},
      {-std::numeric_limits<double>::infinity(), -1, 0},
      {std::nan(""), -1, 0},
  };
  for (const Case& c : cases) {
    double pos = c.pos;
    EXPECT_EQ(AxsCmdMath::checkAbsPosLimit(pos, min, max), c.verdict) << c.pos;
    if (c.verdict == 0) {
      EXPECT_EQ(pos, c.limited);
    }
  }
  // The rounding tolerance alone takes an infinite target as lying on the
  // limit (infinity is within 2 eps times infinity of it), and the move would
  // run towards infinity: a value that is not finite is refused first.
  const double inf = std::numeric_limits<double>::infinity();
  EXPECT_TRUE(std::fabs(inf - max) <= 2.0 * std::numeric_limits<double>::epsilon() * std::fabs(inf + max));
  EXPECT_TRUE(std::fabs(-inf - min) <= 2.0 * std::numeric_limits<double>::epsilon() * std::fabs(-inf + min));
}

}  // namespace
