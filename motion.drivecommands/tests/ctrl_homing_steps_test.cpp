/*
 * Checks the decisions of a homing run one by one, without an axis or a drive: which state
 * follows, whether a limit switch ends the move, where the reference edge lies and which HomingIpo
 * a state uses. The functions get their inputs as plain arguments and report through return values
 * and output parameters. Only trackRefSwitch carries something from call to call, in the
 * SwitchUpdateState, so its readings must be fed in cycle order.
 */
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "jobs/axs/ctrl_homing_steps.h"

namespace {

using motion::core::cmd::HomingRefType;
using namespace motion::drivecmd::job::axs;
using S = CtrlBasedHomingState;

std::vector<S> walk(HomingRefType refType) {
  std::vector<S> seen{S::INIT};
  S s = S::INIT;
  S next = S::INIT;
  // The cap of 20 ends the walk if the states ever form a loop; the expected sequences have nine
  // and eight entries, so a loop shows up as a mismatch and not as a hang.
  while (nextCtrlHomingState(s, refType, next) && seen.size() < 20) {
    seen.push_back(next);
    s = next;
  }
  return seen;
}

TEST(CtrlHomingSteps, MarkerReferenceMovesOntoTheEdgeBeforeSettling) {
  EXPECT_EQ(walk(HomingRefType::MARKER_POS),
            (std::vector<S>{S::INIT, S::FORWARD_MOVE, S::FORWARD_STOP, S::BACKWARD_MOVE, S::BACKWARD_STOP,
                            S::MOVE_TO_REFMARK, S::DUMMY, S::POST_PROCESS, S::DONE}));
  // With STOPPED_POS the step after BACKWARD_STOP is DUMMY at once; MOVE_TO_REFMARK is left out.
  EXPECT_EQ(walk(HomingRefType::STOPPED_POS),
            (std::vector<S>{S::INIT, S::FORWARD_MOVE, S::FORWARD_STOP, S::BACKWARD_MOVE, S::BACKWARD_STOP, S::DUMMY,
                            S::POST_PROCESS, S::DONE}));
}

TEST(CtrlHomingSteps, DoneAndUnknownStatesStay) {
  for (S s : {S::DONE, static_cast<S>(9), static_cast<S>(0xFFFF)}) {
    // A value that none of these states should produce: on false, next must stay as the caller set
    // it.
    S next = S::FORWARD_MOVE;
    EXPECT_FALSE(nextCtrlHomingState(s, HomingRefType::MARKER_POS, next));
    EXPECT_EQ(next, S::FORWARD_MOVE);
  }
}

// A reading is 0 for off, 1 for on and negative for a failed read; it counts only if its check
// flag is set.
struct LimitCase {
  const char* name;
  bool checkPos;
  int posRead;
  bool checkNeg;
  int negRead;
  LimitSwitchResult expected;
};

class CtrlHomingLimits : public testing::TestWithParam<LimitCase> {};

TEST_P(CtrlHomingLimits, Evaluates) {
  const LimitCase& c = GetParam();
  EXPECT_EQ(evaluateLimitSwitches(c.checkPos, c.posRead, c.checkNeg, c.negRead), c.expected);
}

// A reached switch is reported before a failed read: with -1 on the positive side and 1 on the
// negative, the result is NegativeReached. The evaluation must therefore not return at the first
// failure.
const LimitCase kLimitCases[] = {
    {"both_off", true, 0, true, 0, LimitSwitchResult::Ok},
    {"positive_on", true, 1, true, 0, LimitSwitchResult::PositiveReached},
    {"negative_on", true, 0, true, 1, LimitSwitchResult::NegativeReached},
    {"both_on_positive_named", true, 1, true, 1, LimitSwitchResult::PositiveReached},
    {"unchecked_switch_on_ignored", false, 1, false, 1, LimitSwitchResult::Ok},
    {"unchecked_read_failure_ignored", false, -1, false, -1, LimitSwitchResult::Ok},
    {"positive_read_fails", true, -1, true, 0, LimitSwitchResult::PositiveReadFailed},
    {"negative_read_fails", true, 0, true, -3, LimitSwitchResult::NegativeReadFailed},
    {"reached_wins_over_failed_read", true, -1, true, 1, LimitSwitchResult::NegativeReached},
};

INSTANTIATE_TEST_SUITE_P(Table, CtrlHomingLimits, testing::ValuesIn(kLimitCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(CtrlHomingRefSwitch, EdgeIsTheSwitchBeingLeftAndOnlyTheFirstCounts) {
  SwitchUpdateState sw;
  // Reading per cycle and the axis' actual position then.
  const struct { int read; double pos; } cycles[] = {{0, 1.0}, {1, 2.0}, {1, 3.0}, {0, 4.0}, {1, 5.0}, {0, 6.0}};
  // The edge is the change from 1 to 0, not the switching on at 2.0. It first comes at 4.0; the
  // second one, at 6.0, is ignored because refDetected is already set.
  for (const auto& c : cycles) ASSERT_TRUE(trackRefSwitch(sw, c.read, c.pos));
  EXPECT_TRUE(sw.refDetected);
  EXPECT_EQ(sw.refPos, 4.0);
  // Cleared flags (after reversal): the switch is found again on the way back.
  sw.refDetected = false;
  // Only refDetected was cleared. The last reading is still 0, so the switch has to read 1 again,
  // at 7.0, before the 0 at 6.5 makes a new edge.
  for (const auto& c : {std::pair{1, 7.0}, std::pair{0, 6.5}}) ASSERT_TRUE(trackRefSwitch(sw, c.first, c.second));
  EXPECT_EQ(sw.refPos, 6.5);
}

TEST(CtrlHomingRefSwitch, SwitchOnFromTheStartGivesEdgeWhenLeftAndFailedReadChangesNothing) {
  SwitchUpdateState sw;
  ASSERT_TRUE(trackRefSwitch(sw, 1, 0.0));
  EXPECT_FALSE(sw.refDetected);
  const SwitchUpdateState before = sw;
  // The failed read must not touch lastRefSwitch: it stays on, so the 0 at 0.25 below still counts
  // as leaving the switch.
  EXPECT_FALSE(trackRefSwitch(sw, -1, 9.0));
  EXPECT_EQ(sw.lastRefSwitch, before.lastRefSwitch);
  EXPECT_FALSE(sw.refDetected);
  ASSERT_TRUE(trackRefSwitch(sw, 0, 0.25));
  EXPECT_TRUE(sw.refDetected);
  EXPECT_EQ(sw.refPos, 0.25);
}

TEST(CtrlHomingIpo, MovesChooseByJerkStopsUseStopAndOthersRefused) {
  motion::core::cmd::DynamicLimitsT noJerk{};
  // Jerks of 9e-5 in magnitude count as none, whatever their sign; 1e-4 in just one of the two is
  // enough for IpoVAJ.
  noJerk.jerkAcc = 9e-5;
  noJerk.jerkDec = -9e-5;
  motion::core::cmd::DynamicLimitsT jerk = noJerk;
  jerk.jerkDec = 1e-4;
  HomingIpo ipo = HomingIpo::IpoStop;
  for (S s : {S::FORWARD_MOVE, S::BACKWARD_MOVE, S::MOVE_TO_REFMARK}) {
    ASSERT_TRUE(workingIpoKind(s, noJerk, ipo));
    EXPECT_EQ(ipo, HomingIpo::IpoVA);
    ASSERT_TRUE(workingIpoKind(s, jerk, ipo));
    EXPECT_EQ(ipo, HomingIpo::IpoVAJ);
  }
  for (S s : {S::FORWARD_STOP, S::BACKWARD_STOP}) {
    // Uses the limits with jerk on purpose: the stop states give IpoStop even then.
    ASSERT_TRUE(workingIpoKind(s, jerk, ipo));
    EXPECT_EQ(ipo, HomingIpo::IpoStop);
  }
  for (S s : {S::INIT, S::DUMMY, S::POST_PROCESS, S::DONE}) {
    // Set again for each state, to a value noJerk would not give, so a write despite the refusal
    // is noticed.
    ipo = HomingIpo::IpoVAJ;
    EXPECT_FALSE(workingIpoKind(s, noJerk, ipo));
    EXPECT_EQ(ipo, HomingIpo::IpoVAJ);
  }
}

}  // namespace
