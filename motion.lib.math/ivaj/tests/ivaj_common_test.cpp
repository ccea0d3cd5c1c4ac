// Operations shared by the IVAJ states: interpolation along phases,
// cutting, brake and intermediate ramps, ticks and tests of the state.

#include <cmath>

#include "math_trace_test.h"
#include "motion/core/ipo/ivaj_common.h"

using namespace motion::core::ipo;
using M = MathVAJTrajectory;

namespace {

// Runs the operations of IVAJCommon on one zone set up by hand and checks the phase records they
// return. SetUp fills the limits and the start state of the limit trajectory, then hands their
// addresses to common, so each test starts from a fresh, initialised object. Most tests first
// build a ramp with calcBrakeRamp or calcIntermediateRamp and feed it to the operation under test.
// Tests of refusals use a second IVAJCommon that never got a zone, or pass missing arrays.
class IvajCommonTest : public MathTraceTest {
protected:
  void SetUp() override {
    MathTraceTest::SetUp();
    lim.velMax = 2.0;
    lim.accMax = 3.0;
    lim.decMax = 4.0;
    // The acceleration and deceleration limits all differ, so a phase parameter of 30 or 40 shows
    // which jerk limit was used.
    lim.jrkAccMax = 30.0;
    lim.jrkDecMax = 40.0;
    lim.wayStart = 0.0;
    lim.wayEnd = 10.0;
    lim.dWay = 10.0;
    lt.velStart = 1.0;
    lt.accStart = 0.5;
    // TicksStatesAndTests relies on this connection type: its first continuity check runs without
    // another initialisation.
    common.initZoneInterfaces(&lim, &lt, &pec, CONN_LT_CONT_OTHER, &add);
  }
  ZoneEffLimits lim;
  TrajectoryData lt;
  PhaseEndCond pec;
  AdditionalZoneData add;
  IVAJCommon common;
};

}  // namespace

TEST_F(IvajCommonTest, BrakeRampReachesStandstillWithinLimits) {
  TrajectoryData ramp[4];
  ASSERT_EQ(common.calcBrakeRamp(1.0, 2.0, 1.0, 0.0, ramp), 0x120000u);
  EXPECT_NEAR(ramp[3].velEnd, 0.0, 1e-9);
  EXPECT_NEAR(ramp[3].accEnd, 0.0, 1e-9);
  EXPECT_EQ(ramp[0].wayStart, 1.0);
  // Acceleration is linear in time within a jerk phase and constant in an acceleration phase, so
  // checking the phase ends bounds the whole ramp. A duration of 0 is allowed, since a phase may
  // be empty.
  for (const auto& p : ramp) {
    EXPECT_GE(p.dT, 0.0);
    EXPECT_GE(p.accEnd, -lim.decMax - 1e-9);
  }
  // A target above the current velocity gives a ramp to standstill too.
  TrajectoryData up[4];
  ASSERT_EQ(common.calcBrakeRamp(1.0, 2.0, 1.0, 3.0, up), 0x120000u);
  EXPECT_NEAR(up[3].velEnd, 0.0, 1e-9);
  // A ramp to a lower target ends there.
  TrajectoryData down[4];
  ASSERT_EQ(common.calcBrakeRamp(1.0, 2.0, 0.0, 0.5, down), 0x120000u);
  EXPECT_NEAR(down[3].velEnd, 0.5, 1e-9);
  EXPECT_NEAR(down[3].accEnd, 0.0, 1e-9);
}

TEST_F(IvajCommonTest, InterpolateTrajectoryPassesPhasesAndKeepsTheRest) {
  TrajectoryData ramp[4];
  ASSERT_EQ(common.calcBrakeRamp(0.0, 2.0, 0.0, 0.0, ramp), 0x120000u);
  std::uint32_t idx = 0;
  double time = ramp[0].dT + ramp[1].dT;  // exactly the end of phase 1
  double rest = -1;
  TrajectoryParam out;
  // A time on the boundary belongs to the following phase: idx moves on to 2 and nothing is left
  // over. 0x120007 reports a point within the trajectory, 0x120008 a time past its end; both are
  // successes, unlike 0xF0120007, which shares the low digits.
  ASSERT_EQ(common.interpolateTrajectory(ramp, 4, idx, time, rest, out), 0x120007u);
  EXPECT_EQ(idx, 2u);
  EXPECT_NEAR(out.pos, ramp[2].wayStart, 1e-12);
  EXPECT_EQ(rest, 0.0);
  // The call above left idx at 2, while total is counted from phase 0.
  idx = 0;
  double total = 0;
  for (const auto& p : ramp) total += p.dT;
  time = total + 0.25;
  ASSERT_EQ(common.interpolateTrajectory(ramp, 4, idx, time, rest, out), 0x120008u);
  // Past the end, idx stays on the last phase instead of becoming 4, the position holds at that
  // phase's end, and the 0.25 not used comes back in rest.
  EXPECT_EQ(idx, 3u);
  EXPECT_NEAR(rest, 0.25, 1e-12);
  EXPECT_EQ(out.pos, ramp[3].wayEnd);
  // One phase.
  double t1 = ramp[1].dT / 2.0;
  ASSERT_EQ(common.interpolateTrajectoryPhase(ramp[1], t1, out), 0x120007u);
  // The time argument is also an output: a time inside the phase is used up and comes back as 0, a
  // time beyond it comes back reduced by dT, here to 0.1.
  EXPECT_EQ(t1, 0.0);
  double t2 = ramp[1].dT + 0.1;
  ASSERT_EQ(common.interpolateTrajectoryPhase(ramp[1], t2, out), 0x120008u);
  EXPECT_NEAR(t2, 0.1, 1e-12);
  EXPECT_EQ(out.jrk, ramp[1].param);
  EXPECT_EQ(out.pos, ramp[1].wayEnd);
}

TEST_F(IvajCommonTest, CutOffTrajectoryAtAWay) {
  TrajectoryData ramp[4];
  ASSERT_EQ(common.calcBrakeRamp(0.0, 2.0, 0.0, 0.0, ramp), 0x120000u);
  TrajectoryData copy[4];
  // The cut changes the array in place, so ramp is kept as the reference.
  for (int i = 0; i < 4; ++i) copy[i] = ramp[i];
  // The way is absolute, and a limit the ramp never reaches leaves its end unchanged.
  ASSERT_EQ(common.cutOffTrajectory(copy, 4, 100.0), 0x120000u);
  EXPECT_EQ(copy[3].wayEnd, ramp[3].wayEnd);
  const double cut = (ramp[1].wayStart + ramp[1].wayEnd) / 2.0;
  ASSERT_EQ(common.cutOffTrajectory(copy, 4, cut), 0x120000u);
  EXPECT_NEAR(copy[1].wayEnd, cut, 1e-12);
  double s, v, a;
  // Replaying the shortened phase shows that dT and velEnd were adjusted together with wayEnd.
  M::calcPhaseByTime(copy[1], copy[1].dT, &s, &v, &a, nullptr);
  EXPECT_NEAR(v, copy[1].velEnd, 1e-9);
  // Phases after the cut keep their place in the array but shrink to a point: no duration, and
  // start and end in the state at the cut.
  EXPECT_EQ(copy[2].dT, 0.0);
  EXPECT_EQ(copy[3].wayStart, copy[1].wayEnd);
  EXPECT_EQ(copy[3].velEnd, copy[1].velEnd);
  EXPECT_EQ(common.cutOffTrajectory(copy, 0, cut), 0x120000u);
}

TEST_F(IvajCommonTest, CutOffTakesTheFirstCrossingOfAPhaseThatTurnsBack) {
  // Taking a deceleration back too slowly turns the velocity negative: the
  // way passes its maximum inside the phase and the phase may end short of
  // a zone end it crossed. The ramp must end at that first crossing; a zone
  // end beyond the turn leaves the phase whole.
  struct Case {
    const char* why;
    GeneralPhaseType kind;
    double param, dT, vel, acc, wayMaxFromTurn;  // zone end relative to the way at the turn
  };
  const Case cases[] = {
      {"jerk phase, zone end just short of the turn", PHASE_JRK_CONST, 1.188, 0.21, 0.01495, -0.249, -1e-5},
      {"jerk phase, zone end far short of the turn", PHASE_JRK_CONST, 1.188, 0.21, 0.01495, -0.249, -2e-4},
      {"acceleration phase, zone end short of the turn", PHASE_ACC_CONST, -0.5, 0.1, 0.02, -0.5, -1e-4},
      {"jerk phase, zone end just beyond the turn", PHASE_JRK_CONST, 1.188, 0.21, 0.01495, -0.249, 1e-9},
  };
  for (const Case& c : cases) {
    TrajectoryData ramp[1];
    M::fillTrajectoryData(1, &c.kind, &c.dT, &c.param, TrajectoryParam{1.0, c.vel, c.acc, 0.0}, ramp);
    // The zone end is placed relative to the way at which the velocity reaches 0. In the
    // acceleration case, velocity 0.02 and acceleration -0.5 give a turn after 0.04 at way 1.0004,
    // so the zone end lies at 1.0003.
    double tTurn = 0.0, aTurn = 0.0, sTurn = 0.0;
    ASSERT_EQ(M::calcPhaseByVel(c.kind, c.param, c.acc, c.vel, 0.0, tTurn, aTurn, sTurn), VAJ_OK) << c.why;
    const double wayMax = 1.0 + sTurn + c.wayMaxFromTurn;
    ASSERT_LT(ramp[0].velEnd, 0.0) << c.why;
    // The phase ends short of the zone end although it crossed it on the way, so comparing end
    // ways alone would miss the crossing.
    ASSERT_LT(ramp[0].wayEnd, wayMax) << c.why;
    const TrajectoryData whole = ramp[0];
    ASSERT_EQ(common.cutOffTrajectory(ramp, 1, wayMax), 0x120000u) << c.why;
    const TrajectoryData& cut = ramp[0];
    if (c.wayMaxFromTurn > 0.0) {
      EXPECT_EQ(cut.dT, whole.dT) << c.why;
      EXPECT_EQ(cut.wayEnd, whole.wayEnd) << c.why;
      continue;
    }
    EXPECT_NEAR(cut.wayEnd, wayMax, 1e-12) << c.why;
    double s = 0.0, v = 0.0, a = 0.0;
    M::calcPhaseByTime(cut, cut.dT, &s, &v, &a, nullptr);
    EXPECT_NEAR(cut.wayStart + s, wayMax, 1e-12) << c.why;
    EXPECT_NEAR(v, cut.velEnd, 1e-12) << c.why;
    // The way equation has a root on each side of the turn. In the acceleration case they are 0.02
    // and 0.06; only the first has a positive velocity, 0.01, and lies before the turn at 0.04.
    EXPECT_GT(cut.velEnd, 0.0) << c.why;
    EXPECT_LT(cut.dT, tTurn) << c.why;
  }
}

TEST_F(IvajCommonTest, IntermediateRampUsesZoneJerks) {
  const double times[7] = {0.05, 0.1, 0.05, 0.3, 0.05, 0.1, 0.05};
  TrajectoryData ramp[7];
  ASSERT_EQ(common.calcIntermediateRamp(false, 2.0, 1.0, 0.0, times, ramp), 0x120000u);
  EXPECT_EQ(ramp[0].param, 30.0);
  EXPECT_EQ(ramp[2].param, -30.0);
  EXPECT_EQ(ramp[4].param, -40.0);
  EXPECT_EQ(ramp[6].param, 40.0);
  // Equal jerk times cancel: 30 * 0.05 builds up 1.5 and -30 * 0.05 removes it, and the
  // deceleration half does the same with 2.0.
  EXPECT_NEAR(ramp[3].accStart, 0.0, 1e-12);
  EXPECT_NEAR(ramp[6].accEnd, 0.0, 1e-12);
  common.setIntermediateRamp(ramp);
  TrajectoryData back[7];
  ASSERT_EQ(common.getIntermediateRamp(back), 0x120000u);
  EXPECT_EQ(back[6].wayEnd, ramp[6].wayEnd);
}

TEST_F(IvajCommonTest, TicksStatesAndTests) {
  common.incrementTick(IVAJ_TICK_CMD);
  common.incrementTick(static_cast<IVAJTick>(5));
  common.incrementTick(static_cast<IVAJTick>(5));
  EXPECT_EQ(common.getTick(IVAJ_TICK_CMD), 1u);
  // The values 5 and 2 both reach the counter of IVAJ_TICK_STATE, so the two increments above are
  // read here and the reset below clears them without touching the command counter.
  EXPECT_EQ(common.getTick(static_cast<IVAJTick>(2)), 2u);
  common.resetTick(static_cast<IVAJTick>(5));
  EXPECT_EQ(common.getTick(IVAJ_TICK_STATE), 0u);
  EXPECT_EQ(common.getTick(IVAJ_TICK_CMD), 1u);
  EXPECT_TRUE(common.isNxtLimTrajtContinuous());
  for (std::uint32_t c : {0u, 1u, 4u}) {
    common.initZoneInterfaces(&lim, &lt, &pec, static_cast<ConnectionTypeLT>(c), &add);
    EXPECT_FALSE(common.isNxtLimTrajtContinuous());
  }
  EXPECT_TRUE(common.checkStandstill({0, 5e-11, -5e-11, 0}));
  EXPECT_FALSE(common.checkStandstill({0, 1e-9, 0, 0}));
  // The state is compared with the start of the limit trajectory, velocity 1.0 and acceleration
  // 0.5. A higher velocity is enough; at equal velocity an acceleration below 0.5 decides; at
  // lower velocity the acceleration does not matter.
  EXPECT_TRUE(common.checkForEmergencyMode({0, 1.1, 0.0, 0}));
  EXPECT_TRUE(common.checkForEmergencyMode({0, 1.0, 0.4, 0}));
  EXPECT_FALSE(common.checkForEmergencyMode({0, 1.0, 0.6, 0}));
  EXPECT_FALSE(common.checkForEmergencyMode({0, 0.9, -1.0, 0}));
  EXPECT_EQ(common.getLowerPhaseEndCond(LOWER_PH_END_ID_REDUCED), &pec.lowerIpoData[1]);
  EXPECT_EQ(common.getLowerPhaseEndCond(LOWER_PH_END_ID_CFG), &pec.lowerIpoData[2]);
  // An unknown id falls back to the first entry. The results point into pec itself, so they are
  // valid only as long as it lives.
  EXPECT_EQ(common.getLowerPhaseEndCond(static_cast<LowerPhaseEndCondID>(9)), &pec.lowerIpoData[0]);
}

TEST_F(IvajCommonTest, BrakeRampWithoutZoneLimitsIsRefused) {
  IVAJCommon empty;
  TrajectoryData ramp[4];
  EXPECT_EQ(empty.calcBrakeRamp(0.0, 1.0, 0.0, 0.0, ramp), 0xF0120003u);
  // With no limit trajectory to compare with, even velocity 5.0 is no emergency.
  EXPECT_FALSE(empty.checkForEmergencyMode({0, 5.0, 0, 0}));
}

// Without a phase the last one would be read at index count - 1, far
// outside the array: refused, nothing written.
TEST_F(IvajCommonTest, InterpolateTrajectoryWithoutPhasesIsRefused) {
  TrajectoryData ramp[1];
  std::uint32_t idx = 0;
  double time = 0.5;
  // The preset values of rest and out reveal any write made before the refusal.
  double rest = -1.0;
  TrajectoryParam out{1.0, 2.0, 3.0, 4.0};
  EXPECT_EQ(common.interpolateTrajectory(ramp, 0, idx, time, rest, out), 0xF0120007u);
  EXPECT_EQ(common.interpolateTrajectory(nullptr, 4, idx, time, rest, out), 0xF0120007u);
  EXPECT_EQ(idx, 0u);
  EXPECT_EQ(rest, -1.0);
  EXPECT_EQ(out.pos, 1.0);
  EXPECT_EQ(out.jrk, 4.0);
}

TEST_F(IvajCommonTest, PhaseEndCondCopiesAreIndependent) {
  PhaseEndCond a;
  a.upperIpoData.push_back({1.0, 0.0, 1});
  PhaseEndCond b = a;
  b.upperIpoData.push_back({2.0, -1.0, 1});
  EXPECT_EQ(a.upperIpoData.size(), 1u);
  b = PhaseEndCond{};
  EXPECT_EQ(b.velEndLimit, -1.0);
  EXPECT_TRUE(b.upperIpoData.empty());
}

// Before the interpolator hands over a zone, or handed a missing array,
// the operations answer without reading through a null pointer.
TEST_F(IvajCommonTest, OperationsWithoutZoneItemsOrArraysReadNothing) {
  IVAJCommon empty;
  const double times[7] = {0.1, 0.0, 0.0, 0.2, 0.0, 0.0, 0.0};
  TrajectoryData ramp[7];
  // A missing zone answers 0xF0120003 and a missing array 0xF0120007, so a caller can tell the two
  // apart.
  EXPECT_EQ(empty.calcIntermediateRamp(false, 0.0, 1.0, 0.0, times, ramp), 0xF0120003u);
  EXPECT_EQ(empty.calcIntermediateRamp(false, 0.0, 1.0, 0.0, times, ramp, 4.0, 40.0), 0xF0120003u);
  EXPECT_EQ(common.calcIntermediateRamp(false, 0.0, 1.0, 0.0, nullptr, ramp), 0xF0120007u);
  EXPECT_EQ(common.calcIntermediateRamp(false, 0.0, 1.0, 0.0, times, nullptr), 0xF0120007u);
  EXPECT_EQ(common.getIntermediateRamp(nullptr), 0xF0120007u);
  // A missing ramp leaves the stored one as it was.
  ASSERT_EQ(common.calcIntermediateRamp(false, 0.0, 1.0, 0.0, times, ramp), 0x120000u);
  common.setIntermediateRamp(ramp);
  common.setIntermediateRamp(nullptr);
  TrajectoryData back[7];
  ASSERT_EQ(common.getIntermediateRamp(back), 0x120000u);
  EXPECT_EQ(back[3].wayEnd, ramp[3].wayEnd);
  EXPECT_EQ(empty.getWayToNextCmd(), 0.0);
  EXPECT_EQ(empty.getLowerPhaseEndCond(LOWER_PH_END_ID_COMMANDED), nullptr);
  EXPECT_EQ(empty.getNxtLocVelMin(), nullptr);
}
