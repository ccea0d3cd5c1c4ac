// The belt-sync compensation ways per state: what the terms add up to at
// the start and at the end of each transition, and the durations that
// decide when a command may finish.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>

#include "motion/core/ipo/segm_2der.h"
#include "motion/core/ipo/traj_svaj_7ph.h"
#include "motion/core/obj_factory.h"
#include "motion/core/spline/polynomial.h"
#include "motion/robotics/belt_sync/belt_sync_way_calc.h"
#include "motion/robotics/debug_trace.h"
#include "robotics_trace_lines.h"
#include "testing/fp_guard.h"

namespace {

using namespace motion::robotics;
using motion::core::IAmCreatable;
using motion::core::IObjFactory;
using motion::core::MotionResult;
using motion::core::ObjFactoryType;

// A factory with the three profile types that can refuse from the n-th
// creation on.
class ProfileFactory final : public IObjFactory {
 public:
  explicit ProfileFactory(int refuseFrom = -1) : m_refuseFrom(refuseFrom) {
    std::unique_ptr<IAmCreatable> a(new motion::core::ipo::Segm2Der3Ph());
    std::unique_ptr<IAmCreatable> b(new motion::core::ipo::TrajSVAJ7Ph());
    std::unique_ptr<IAmCreatable> c(new motion::core::spline::PolynomialD5());
    m_real->registerObj(a, ObjFactoryType::HELPER);
    m_real->registerObj(b, ObjFactoryType::HELPER);
    m_real->registerObj(c, ObjFactoryType::HELPER);
  }
  MotionResult registerObj(std::unique_ptr<IAmCreatable>& obj, ObjFactoryType t) override {
    return m_real->registerObj(obj, t);
  }
  MotionResult createObj(const char* id, ObjFactoryType t, IAmCreatable*& out) const override {
    if (m_refuseFrom >= 0 && m_created++ >= m_refuseFrom) return 0xF0150002u;
    return m_real->createObj(id, t, out);
  }
  MotionResult clear() override { return m_real->clear(); }
  MotionResult getConstObj(const char* id, ObjFactoryType t, const IAmCreatable*& out) const override {
    return m_real->getConstObj(id, t, out);
  }
  std::vector<std::string> browseObj(ObjFactoryType t) const override { return m_real->browseObj(t); }
  MotionResult unregisterObj(const char* id, ObjFactoryType t) override { return m_real->unregisterObj(id, t); }

 private:
  std::unique_ptr<IObjFactory> m_real{getObjFactory()};
  int m_refuseFrom;
  mutable int m_created = 0;
};

constexpr double ACC = 1.0;
constexpr double JRK = 10.0;

class BeltSyncWayCalcTest : public testing_support::FpCleanTest {
 protected:
  void fpSetUp() override {
    ASSERT_EQ(calc.init(&factory, 0.5, 2.0, 20.0, ACC, JRK, nullptr), BELT_SYNC_OK);
  }
  double belt(double t, double p, double b, double td = 0.0, BeltSyncErrStateMachine e = NO_ERROR_STATE,
              double te = 0.0) const {
    double wb = 0.0, wd = 0.0;
    calc.execute(t, p, b, td, te, wb, wd, e);
    return wb;
  }
  double dir(double td, double t = 0.0) const {
    double wb = 0.0, wd = 0.0;
    calc.execute(t, 1.0, 0.0, td, 0.0, wb, wd, NO_ERROR_STATE);
    return wd;
  }
  ProfileFactory factory;
  BeltSyncWayCalc calc;
};

TEST_F(BeltSyncWayCalcTest, StatesWithoutTermsGiveNoWayAndNoDuration) {
  for (BeltSyncExecStateMachine s : {DESYNCHRONIZED, WAIT_FOR_START_PLANE_PASSED}) {
    calc.prepare(s, 0.2, 0.0, 0.3, 0.4);
    double wb = 1.0, wd = 1.0;
    calc.execute(1.0, 0.5, 7.0, 1.0, 0.0, wb, wd, NO_ERROR_STATE);
    EXPECT_EQ(wb, 0.0);
    EXPECT_EQ(wd, 0.0);
    EXPECT_TRUE(calc.syncDone(0.0));
    EXPECT_TRUE(calc.deSyncDone(0.0));
    EXPECT_EQ(calc.getSyncTimeTotal(), 0.0);  // not -1
  }
}

TEST_F(BeltSyncWayCalcTest, SynchronisingStartsAtRestAndEndsOnTheBelt) {
  const double vel = 0.1;
  for (double offset : {0.0, 0.25, -0.1}) {
    SCOPED_TRACE(offset);
    calc.prepare(SYNCHRONIZING, vel, 0.0, offset, 0.0);
    const double T = calc.getSyncTimeTotal();
    ASSERT_GT(T, 0.0);
    // At the transition the belt way equals the offset: nothing moves.
    EXPECT_NEAR(belt(0.0, 0.0, offset), 0.0, 1e-12);
    // Right after it, the ramp cancels the belt's velocity (second order).
    const double dt = 1e-3;
    EXPECT_LT(std::fabs(belt(dt, 0.0, offset + vel * dt)), 0.05 * vel * dt);
    EXPECT_FALSE(calc.syncDone(T * 0.5));
    EXPECT_TRUE(calc.syncDone(T));
    // Ramp and correction run out, the path is complete: the belt way alone.
    for (double b : {0.0, 0.7, 3.0}) EXPECT_NEAR(belt(T + 0.01, 1.0, b), b, 1e-9);
  }
}

TEST_F(BeltSyncWayCalcTest, SynchronisingWithAStandingBeltHasNoRamp) {
  calc.prepare(SYNCHRONIZING, 0.0, 0.0, 0.0, 0.0);
  EXPECT_EQ(calc.getSyncTimeTotal(), 0.0);
  EXPECT_NEAR(belt(0.0, 1.0, 0.5), 0.5, 1e-12);
}

// The duration of the desynchronisation terms: the first time that
// deSyncDone accepts (0 when there are none).
double deSyncTimeTotal(const BeltSyncWayCalc& calc) {
  if (calc.deSyncDone(0.0)) return 0.0;
  double lo = 0.0, hi = 1.0;
  while (!calc.deSyncDone(hi)) hi *= 2.0;
  for (int i = 0; i < 2000 && std::nextafter(lo, hi) < hi; ++i) {
    const double mid = lo + (hi - lo) / 2.0;
    (calc.deSyncDone(mid) ? hi : lo) = mid;
  }
  return hi;
}

TEST_F(BeltSyncWayCalcTest, DesynchronisingMovesTheCarriedWayOutWithinTheLongerDuration) {
  const double vel = 0.2;
  for (double wayDeSync : {0.0, 0.05}) {
    SCOPED_TRACE(wayDeSync);
    calc.prepare(DESYNCHRONIZING, vel, 0.0, 0.0, wayDeSync);
    EXPECT_NEAR(dir(0.0), wayDeSync, 1e-12);
    // The braking ramp starts at the belt's velocity.
    const double dt = 1e-4;
    EXPECT_NEAR((dir(dt) - dir(0.0)) / dt, vel, 0.02);
    const double total = deSyncTimeTotal(calc);
    ASSERT_GT(total, 0.0);
    EXPECT_FALSE(calc.deSyncDone(total * 0.99));
    EXPECT_TRUE(calc.deSyncDone(total));
    EXPECT_NEAR(dir(total + 0.01), 0.0, 1e-9);
  }
}

TEST_F(BeltSyncWayCalcTest, DecoupledHoldsTheWayOfTheDecouplingRamp) {
  const double velPrev = 0.3;
  const double wayDeSync = 0.02;
  calc.prepare(DECOUPLING, 0.0, velPrev, 0.0, wayDeSync);
  const double T = deSyncTimeTotal(calc);
  ASSERT_GT(T, 0.0);
  const double held = dir(T);
  EXPECT_GT(held, wayDeSync);
  calc.prepare(DECOUPLED, 0.0, 0.0, 0.0, wayDeSync);
  EXPECT_NEAR(dir(0.0), held, 1e-12);
  EXPECT_NEAR(dir(5.0), held, 1e-12);
}

// Synchronising on the next part out of a decoupling (still braking, or
// done): the sum of both ways and its velocity go on without a step at the
// transition, and in the end only the new belt way is left.
TEST_F(BeltSyncWayCalcTest, ResynchronisingContinuesTheDecouplingWithoutAStep) {
  const double vel = 0.1;
  const double wayDeSync = 0.03;
  const double b0 = 0.004;  // belt way of the next part at the transition, the offset
  const double dt = 1e-4;
  const auto total = [this](double t, double p, double b, double td) {
    double wb = 0.0, wd = 0.0;
    calc.execute(t, p, b, td, 0.0, wb, wd, NO_ERROR_STATE);
    return wb + wd;
  };
  const struct {
    const char* name;
    bool stillBraking;
  } cases[] = {{"from decoupling", true}, {"from decoupled", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    calc.prepare(DECOUPLING, vel, vel, 0.0, wayDeSync);
    const double rampTime = deSyncTimeTotal(calc);
    ASSERT_GT(rampTime, 0.0);
    // The decouple time at the transition; it runs on through a resync
    // from decoupling and starts anew from decoupled.
    double td0 = 0.5 * rampTime;
    if (!c.stillBraking) {
      calc.prepare(DECOUPLED, vel, 0.0, 0.0, wayDeSync);
      td0 = 0.0;
    }
    const double before = total(0.0, 0.0, 0.0, td0);
    const double velBefore = (before - total(0.0, 0.0, 0.0, td0 - dt)) / dt;
    if (c.stillBraking) {
      EXPECT_GT(velBefore, 0.1 * vel) << "still braking";
    } else {
      EXPECT_NEAR(velBefore, 0.0, 1e-9);
    }
    calc.prepare(c.stillBraking ? RESYNC_FROM_DECOUPLING : RESYNC_FROM_DECOUPLED, vel, 0.0, b0, wayDeSync);
    const double after = total(0.0, 0.0, b0, td0);
    EXPECT_NEAR(after, before, 1e-12);
    const double velAfter = (total(dt, 0.0, b0 + vel * dt, td0 + dt) - after) / dt;
    EXPECT_NEAR(velAfter, velBefore, 5e-4);
    const double end = std::max({calc.getSyncTimeTotal(), deSyncTimeTotal(calc), rampTime}) + 0.01;
    EXPECT_FALSE(calc.syncDone(0.0));
    EXPECT_TRUE(calc.syncDone(end));
    for (double b : {0.0, 0.4}) {
      double wb = 0.0, wd = 0.0;
      calc.execute(end, 1.0, b, td0 + end, 0.0, wb, wd, NO_ERROR_STATE);
      EXPECT_NEAR(wb, b, 1e-9);
      EXPECT_NEAR(wd, 0.0, 1e-9);
    }
  }
}

TEST_F(BeltSyncWayCalcTest, ErrorReactionBrakesAlongTheBeltFromTheWayAtTheError) {
  calc.prepare(SYNCHRONIZED, 0.1, 0.0, 0.0, 0.0);
  EXPECT_TRUE(calc.deSyncErrDone(0.0));  // not planned: zero duration
  ASSERT_EQ(calc.determinePhasesForErrorReaction(0.1, 0.4), BELT_SYNC_OK);
  // Before the error state is set (and while retracting) the belt way counts.
  EXPECT_NEAR(belt(0.0, 1.0, 0.9, 0.0, NO_ERROR_STATE, 0.5), 0.9, 1e-12);
  EXPECT_NEAR(belt(0.0, 1.0, 0.9, 0.0, ERR_RETRACT, 0.5), 0.9, 1e-12);
  EXPECT_NEAR(belt(0.0, 1.0, 0.9, 0.0, ERR_DESYNC, 0.0), 0.4, 1e-12);
  EXPECT_FALSE(calc.deSyncErrDone(0.01));
  double t = 0.0;
  while (!calc.deSyncErrDone(t)) t += 0.001;
  const double rest = belt(0.0, 1.0, 0.9, 0.0, ERR_DESYNC, t);
  EXPECT_GT(rest, 0.4);
  EXPECT_NEAR(belt(0.0, 1.0, 0.9, 0.0, ERR_DESYNC, t + 1.0), rest, 1e-9);
}

using BeltSyncWayCalcInit = testing_support::FpCleanTest;

TEST_F(BeltSyncWayCalcInit, AFailedCreationKeepsTheObjectsBefore) {
  // The fourth object (the first polynomial) is refused.
  ProfileFactory factory(3);
  BeltSyncWayCalc calc;
  EXPECT_TRUE(calc.deSyncErrDone(0.0));
  EXPECT_EQ(calc.init(&factory, 0.5, 2.0, 20.0, ACC, JRK, nullptr), BELT_SYNC_ERR_GENERAL);
  // The error profile, third of the six, is there.
  EXPECT_EQ(calc.determinePhasesForErrorReaction(0.1, 0.0), BELT_SYNC_OK);
  EXPECT_FALSE(calc.deSyncErrDone(0.0));
}

// Both failures write one error line, under the line numbers log readers
// know them by.
TEST_F(BeltSyncWayCalcInit, FailuresWriteTheirErrorLines) {
  movtest::TraceRecorder rec;
  DebugTrace::setTrace(&rec);
  ProfileFactory refusing(3);
  BeltSyncWayCalc failing;
  EXPECT_EQ(failing.init(&refusing, 0.5, 2.0, 20.0, ACC, JRK, nullptr), BELT_SYNC_ERR_GENERAL);
  ProfileFactory factory;
  BeltSyncWayCalc noAcc;
  ASSERT_EQ(noAcc.init(&factory, 0.5, 2.0, 20.0, 0.0, JRK, nullptr), BELT_SYNC_OK);
  EXPECT_EQ(noAcc.determinePhasesForErrorReaction(0.1, 0.0), BELT_SYNC_ERR_PHASES);
  DebugTrace::setTrace(DebugTrace::getBufferedTrace());
  robotest::expectTraceLines(
      rec, {{ROBOTICS_TRACE_ERROR_CODE, "belt_sync_way_calc", "init", 68,
             "ObjFactory.createObj(motion::core::spline::PolynomialD5) failed: -267059198"},
            {ROBOTICS_TRACE_ERROR_CODE, "belt_sync_way_calc", "determinePhasesForErrorReaction", 298,
             "Error in determinePhases() with error code: 0x", false}});
}

}  // namespace
