#include <cfenv>
#include <cmath>
#include <limits>

#include "math_trace_test.h"
#include "motion/core/ipo/chasing_ipo_alpha.h"
#include "motion/core/ipo/chasing_one_step.h"
#include "motion/core/ipo/chasing_pos_two_step.h"

using namespace motion::core::ipo;

namespace {
class ChasingTest : public MathTraceTest {};

// Reaches the steps and state the interpolators keep to themselves.
template <typename T>
class Probe : public T {
public:
  using T::checkSgmTypeAcc;
  using T::determineSlaveVelLimits;
  using T::isMasterExceedingSlaveDynamics;
  using T::syncVelToMaster;
  using T::velSyncCheckSlaveDynamics;
  const TrajectoryParam& getSlave() const { return this->m_slave; }
  void setMasterLastAcc(double a) { this->m_masterLast.acc = a; }
  double getVelLimMin() const { return this->m_velLim.min; }
  double getVelLimMax() const { return this->m_velLim.max; }
};

class AlphaProbe : public Probe<ChasingIpoAlpha> {
public:
  using ChasingIpoAlpha::calcValidJerkLimit;
  using ChasingIpoAlpha::doApproachFinal;
  using ChasingIpoAlpha::doApproachStep;
  double getJrkLim() const { return m_jrkLim; }
  AlphaState getAlphaState() const { return m_alphaState; }
  std::uint32_t getFinalCyclesMax() const { return m_finalCyclesMax; }
  double getDWayRampEnd() const { return m_dWayRampEnd; }
  // An approach ramp that has run out: the next step ends it.
  void rampDone() { m_ramp = {}; }
};

class TwoStepProbe : public Probe<ChasingPos2StepIpo> {
public:
  std::uint32_t getCalcMode() const { return m_calcMode; }
  unsigned long getSegmCycle() const { return m_segmCycle; }
  using ChasingPos2StepIpo::calc7PhasesToSyncWay;
  using ChasingPos2StepIpo::determineRestDynLimits;
  using ChasingPos2StepIpo::stateToIpoResult;
  void setState(std::int32_t s) { m_state = static_cast<ChasingState>(s); }
  const PhaseDataSVAJ& getPhase4() const { return m_phase4; }
  double getDuration123() const { return m_segm123.dTimeTotal; }
  double getValAt123(double t, motion::core::math::DerivOrder order) const { return m_segm123.getValByTime(t, order); }
};

constexpr double kDt = 0.002;

void setLimits(Ipo& ipo, double v, double a, double d, double jA, double jD) {
  ipo.setCmdMaxVelocity(v);
  ipo.setActCmdVelocity(v);
  ipo.setCmdMaxAcceleration(a);
  ipo.setCmdMaxDeceleration(d);
  ipo.setCmdMaxJerkAcc(jA);
  ipo.setCmdMaxJerkDec(jD);
}

struct Master {
  double pos, vel, acc;
  void step(double dt) {
    pos += vel * dt + acc * dt * dt / 2.0;
    vel += acc * dt;
  }
};

// Runs a chase against a master moving with constant velocity; returns
// the number of cycles until the wanted result, or -1.
int runChase(ChasingIpo& sut, Master m, MotionResult syncd, int maxCycles, double aBound, bool checkAcc = true) {
  for (int i = 0; i < maxCycles; ++i) {
    m.step(kDt);
    sut.setMasterValues(m.pos, m.vel, m.acc, 0.0);
    double p, v, a, j;
    const MotionResult r = sut.execute(i * kDt, &p, &v, &a, &j);
    EXPECT_FALSE(ipoFailed(r)) << "cycle " << i << " r=" << std::hex << r;
    if (ipoFailed(r)) return -1;
    if (checkAcc) {
      EXPECT_LE(std::fabs(a), aBound + 1e-6) << "cycle " << i;
      if (std::fabs(a) > aBound + 1e-6) return -1;
    }
    if (r == syncd) {
      EXPECT_NEAR(p, m.pos, 1e-9);
      EXPECT_NEAR(v, m.vel, 1e-6);
      return i;
    }
  }
  return -1;
}
}  // namespace

TEST_F(ChasingTest, AbsoluteWindowTakesMagnitudes) {
  Probe<ChasingVel1StepIpo> sut;
  sut.setSlaveVelLimAbsolute(5, -3);
  sut.determineSlaveVelLimits();
  EXPECT_EQ(sut.getVelLimMin(), -5.0);
  EXPECT_EQ(sut.getVelLimMax(), 3.0);
}

TEST_F(ChasingTest, RelativeWindowIntersectsOnlyWhenOverlapping) {
  Probe<ChasingVel1StepIpo> sut;
  sut.setSlaveVelLimAbsolute(0, 8);
  sut.setSlaveVelLimRelative(1, 1);
  sut.setMasterValues(0, 10, 0, 0);
  sut.determineSlaveVelLimits();
  EXPECT_EQ(sut.getVelLimMin(), 0.0);
  EXPECT_EQ(sut.getVelLimMax(), 8.0);
  sut.setMasterValues(0, 7, 0, 0);
  sut.determineSlaveVelLimits();
  EXPECT_EQ(sut.getVelLimMin(), 6.0);
  EXPECT_EQ(sut.getVelLimMax(), 8.0);
}

TEST_F(ChasingTest, MasterAccelerationThresholdIsExclusive) {
  Probe<ChasingVel1StepIpo> sut;
  setLimits(sut, 10, 2, 2, 10, 10);
  sut.init(kDt, 0, 0, 0);
  sut.setMasterValues(0, 1, 1.05 * 2, 0);
  sut.determineSlaveVelLimits();
  EXPECT_FALSE(sut.isMasterExceedingSlaveDynamics());
  sut.setMasterValues(0, 1, 1.051 * 2, 0);
  EXPECT_TRUE(sut.isMasterExceedingSlaveDynamics());
}

// Without a deceleration jerk limit the slave that must pass zero velocity
// with its acceleration beyond the limit towards the target accelerates
// (the bound velocity is infinite), and no division by the zero limit runs.
TEST_F(ChasingTest, SegmentTypeWithUnlimitedDecelerationJerk) {
  Probe<ChasingVel1StepIpo> sut;
  setLimits(sut, 10, 1, 2, 10, 0);
  sut.init(kDt, 0, 0.5, -1.5);
  EXPECT_TRUE(sut.checkSgmTypeAcc(-1.0));
  sut.init(kDt, 0, 0.5, 1.5);  // beyond the limit away from the target: x is -inf
  EXPECT_FALSE(sut.checkSgmTypeAcc(-1.0));
}

// Without a cycle time no step can be checked against the velocity and
// acceleration limits: every step is refused, and nothing divides by zero.
TEST_F(ChasingTest, StepCheckWithoutCycleTimeRefusesWithoutDividing) {
  Probe<ChasingVel1StepIpo> sut;
  setLimits(sut, 10, 2, 2, 10, 10);
  sut.init(0.0, 0, 1, 0);
  sut.setMasterValues(0, 1, 0, 0);
  sut.determineSlaveVelLimits();
  const TrajectoryParam cur{0, 1, 0, 0};
  for (const TrajectoryParam& next : {TrajectoryParam{0, 1, 0, 0}, TrajectoryParam{0.002, 1, 0, 0}}) {
    EXPECT_FALSE(sut.velSyncCheckSlaveDynamics(next, cur)) << next.pos;
  }
}

// A rebuild that fails leaves no segment behind: when the target of the
// segment built before comes back, the segment is built again from the
// slave's state instead of reading on in the half-overwritten one.
TEST_F(ChasingTest, FailedRebuildIsNotReusedForTheEarlierTarget) {
  Probe<ChasingVel1StepIpo> sut;
  setLimits(sut, 10, 2, 2, 10, 10);
  sut.init(kDt, 0, 0, 0);
  sut.setMasterValues(0, 1, 0, 0);
  sut.determineSlaveVelLimits();
  ASSERT_EQ(sut.syncVelToMaster(), IPO_OK);
  const TrajectoryParam afterFirst = sut.getSlave();

  sut.setCmdMaxAcceleration(0);  // no acceleration allowed: the new target has no segment
  sut.setMasterValues(0, 3, 0, 0);
  sut.determineSlaveVelLimits();
  ASSERT_TRUE(ipoFailed(sut.syncVelToMaster()));
  EXPECT_EQ(sut.getSlave().vel, afterFirst.vel);
  {
    const auto records = m_trace.records();
    ASSERT_FALSE(records.empty());
    EXPECT_EQ(records.back().type, motion::core::math::MathTraceType::ERROR);
    EXPECT_EQ(records.back().text.rfind("Step1-VelSync failed:0x", 0), 0u) << records.back().text;
    EXPECT_NE(records.back().text.find("sgmTypAcc=1, SlaveVel="), std::string::npos) << records.back().text;
    EXPECT_NE(records.back().text.find("TargetVel=3.0000000000"), std::string::npos) << records.back().text;
  }

  sut.setCmdMaxAcceleration(2);
  sut.setMasterValues(0, 1, 0, 0);
  sut.determineSlaveVelLimits();
  ASSERT_EQ(sut.syncVelToMaster(), IPO_OK);

  Probe<ChasingVel1StepIpo> ref;
  setLimits(ref, 10, 2, 2, 10, 10);
  ref.init(kDt, afterFirst.pos, afterFirst.vel, afterFirst.acc);
  ref.setMasterValues(0, 1, 0, 0);
  ref.determineSlaveVelLimits();
  ASSERT_EQ(ref.syncVelToMaster(), IPO_OK);
  EXPECT_DOUBLE_EQ(sut.getSlave().pos, ref.getSlave().pos);
  EXPECT_DOUBLE_EQ(sut.getSlave().vel, ref.getSlave().vel);
  EXPECT_DOUBLE_EQ(sut.getSlave().acc, ref.getSlave().acc);
}

// The master's change of acceleration is held against the slave's jerk
// limits only once a previous cycle's acceleration is known: after init
// (+inf) the check is skipped; then a change of 2 jerk limits over the
// cycle counts when it exceeds them by more than 0.001.
TEST_F(ChasingTest, MasterAccelerationChangeCountsOnlyAfterAKnownCycle) {
  Probe<ChasingVel1StepIpo> sut;
  setLimits(sut, 10, 2, 2, 10, 10);  // 2 * jerk * dt = 0.04
  sut.init(kDt, 0, 0, 0);
  sut.setMasterValues(0, 1, 1.0, 0);
  sut.determineSlaveVelLimits();
  EXPECT_FALSE(sut.isMasterExceedingSlaveDynamics()) << "no previous cycle";
  struct Case {
    const char* what;
    double lastAcc;
    bool exceeds;
  };
  const Case cases[] = {
      {"rise below the limit", 0.97, false},
      {"rise above the limit by less than 0.001", 1.0 - 0.0405, false},
      {"rise above the limit by 0.002", 1.0 - 0.042, true},
      {"fall below the limit", 1.03, false},
      {"fall above the limit by 0.002", 1.042, true},
  };
  for (const Case& c : cases) {
    sut.setMasterLastAcc(c.lastAcc);
    EXPECT_EQ(sut.isMasterExceedingSlaveDynamics(), c.exceeds) << c.what;
  }
  // Without valid jerk limits no change counts.
  setLimits(sut, 10, 2, 2, 0, 0);
  sut.setMasterLastAcc(0.0);
  EXPECT_FALSE(sut.isMasterExceedingSlaveDynamics());
}

TEST_F(ChasingTest, VelocityChasingAtMasterVelocitySynchronisesAtOnce) {
  Probe<ChasingVel1StepIpo> sut;
  setLimits(sut, 10, 2, 2, 10, 10);
  sut.init(kDt, 0, 3, 0);
  sut.setMasterValues(5, 3, 0, 0);
  double p, v, a, j;
  EXPECT_EQ(sut.execute(0, &p, &v, &a, &j), IPO_SYNCD);
  EXPECT_NEAR(p, 3 * kDt, 1e-12);
}

TEST_F(ChasingTest, VelocityChasingReachesMasterVelocityWithinLimits) {
  Probe<ChasingVel1StepIpo> sut;
  setLimits(sut, 10, 2, 3, 10, 20);
  sut.init(kDt, 0, 0, 0);
  Master m{10, 4, 0};
  double vPrev = 0, aPrev = 0;
  int cycles = -1;
  for (int i = 0; i < 5000; ++i) {
    m.step(kDt);
    sut.setMasterValues(m.pos, m.vel, m.acc, 0);
    double p, v, a, j;
    const MotionResult r = sut.execute(i * kDt, &p, &v, &a, &j);
    ASSERT_FALSE(ipoFailed(r));
    ASSERT_LE(std::fabs(a), 3.0 + 1e-7);
    ASSERT_LE(std::fabs(a - aPrev), 20.0 * kDt + 1e-9) << i;
    ASSERT_LE(std::fabs(v - vPrev), 3.0 * kDt + 1e-9) << i;
    vPrev = v;
    aPrev = a;
    if (r == IPO_SYNCD) {
      cycles = i;
      break;
    }
  }
  ASSERT_GT(cycles, 0);
  EXPECT_NEAR(vPrev, 4.0, 1e-9);
}

// Synchronised, with the last master position withdrawn (a new master
// reference): the step is a synchronisation step from the slave's state, not
// a copy of the master's motion; also without a velocity limit, where the
// infinite step would pass the velocity check.
TEST_F(ChasingTest, VelocityChasingWithoutLastMasterPositionTakesASyncStep) {
  for (const double vMax : {10.0, std::numeric_limits<double>::infinity()}) {
    Probe<ChasingVel1StepIpo> sut, ref;
    for (Probe<ChasingVel1StepIpo>* x : {&sut, &ref}) {
      setLimits(*x, vMax, 2, 2, 10, 10);
      x->init(kDt, 0, 3, 1);
    }
    Master m{5, 3, 1};
    double p, v, a, j;
    for (int i = 0; i < 3; ++i) {
      m.step(kDt);
      for (Probe<ChasingVel1StepIpo>* x : {&sut, &ref}) {
        x->setMasterValues(m.pos, m.vel, m.acc, 0);
        ASSERT_EQ(x->execute(i * kDt, &p, &v, &a, &j), IPO_SYNCD) << vMax;
      }
    }
    m.step(kDt);
    m.pos += 0.5;  // re-referenced master
    sut.resetMasterLastWay();
    sut.setMasterValues(m.pos, m.vel, m.acc, 0);
    ASSERT_EQ(sut.execute(3 * kDt, &p, &v, &a, &j), IPO_SYNCD) << vMax;
    ref.setMasterValues(m.pos, m.vel, m.acc, 0);
    ref.determineSlaveVelLimits();
    ASSERT_EQ(ref.syncVelToMaster(), IPO_OK) << vMax;
    EXPECT_EQ(p, ref.getSlave().pos) << vMax;
    EXPECT_EQ(v, ref.getSlave().vel) << vMax;
    EXPECT_EQ(a, ref.getSlave().acc) << vMax;
    EXPECT_TRUE(std::isfinite(p)) << vMax;
  }
}

TEST_F(ChasingTest, OneStepNullOutputIsRefused) {
  Probe<ChasingIpoOneStep> sut;
  setLimits(sut, 10, 1, 1, 0, 0);
  sut.init(0.001, 0, 0, 0);
  double p, v, a;
  EXPECT_EQ(sut.execute(0, &p, &v, &a, nullptr), IPO_E_NULL_OUTPUT);
  EXPECT_EQ(sut.getSlave().pos, 0.0);
}

TEST_F(ChasingTest, OneStepTriangularPlanFirstCycle) {
  Probe<ChasingIpoOneStep> sut;
  setLimits(sut, 10, 1, 1, 0, 0);
  sut.init(0.001, 0, 0, 0);
  sut.setMasterValues(1, 0, 0, 0);
  double p, v, a, j;
  EXPECT_EQ(sut.execute(0, &p, &v, &a, &j), IPO_CHASING_VEL);
  EXPECT_NEAR(p, 5e-7, 1e-15);
}

TEST_F(ChasingTest, OneStepCatchesMasterAndSynchronises) {
  Probe<ChasingIpoOneStep> sut;
  setLimits(sut, 10, 2, 2, 0, 0);
  sut.init(kDt, 0, 0, 0);
  EXPECT_GT(runChase(sut, Master{1, 1, 0}, IPO_SYNCD, 20000, 2.0), 0);
}

TEST_F(ChasingTest, OneStepNeverEndsBehindFasterMaster) {
  Probe<ChasingIpoOneStep> sut;
  setLimits(sut, 1, 2, 2, 0, 0);
  sut.init(kDt, 0, 0, 0);
  EXPECT_EQ(runChase(sut, Master{1, 2, 0}, IPO_SYNCD, 3000, 2.0), -1);
}

// Without a master position the chase matches the velocity only; the slave's
// positions are those of its own motion. The cycle that reaches the velocity
// ends at the position reached at the cycle's end (accelerating 0.5 ms, then
// 0.5 ms at the new velocity), not at the end of the acceleration; once
// synchronised it goes on at that velocity instead of taking over the master's
// missing position.
TEST_F(ChasingTest, OneStepWithoutMasterPositionGoesOnWithItsOwnMotion) {
  constexpr double inf = std::numeric_limits<double>::infinity();
  constexpr double dt = 0.001, vM = 0.0005;
  Probe<ChasingIpoOneStep> sut;
  setLimits(sut, 10, 1, 1, 0, 0);
  sut.init(dt, 0, 0, 0);
  double p, v, a, j;
  sut.setMasterValues(inf, vM, 0, 0);
  ASSERT_EQ(sut.execute(0, &p, &v, &a, &j), IPO_SYNCD);
  const double accelerated = vM / 2.0 * vM;  // way of the 0.5 ms acceleration
  EXPECT_NEAR(p, accelerated + vM * (dt - vM), 1e-18);
  EXPECT_EQ(v, vM);
  for (int i = 1; i <= 3; ++i) {
    const double before = p;
    ASSERT_EQ(sut.execute(i * dt, &p, &v, &a, &j), IPO_SYNCD);
    ASSERT_TRUE(std::isfinite(p)) << i;
    EXPECT_NEAR(p - before, vM * dt, 1e-18) << i;
    EXPECT_EQ(v, vM);
  }
}

TEST_F(ChasingTest, TwoStepAtRestOnMasterSynchronisesInTwoCycles) {
  TwoStepProbe sut;
  setLimits(sut, 10, 2, 2, 10, 10);
  sut.init(kDt, 0, 0, 0);
  sut.setMasterValues(0, 0, 0, 0);
  double p, v, a, j;
  EXPECT_EQ(sut.execute(0, &p, &v, &a, &j), IPO_CHASING_POS);
  EXPECT_EQ(sut.execute(kDt, &p, &v, &a, &j), IPO_SYNCD);
  EXPECT_EQ(sut.getCalcMode(), 1u);
}

TEST_F(ChasingTest, TwoStepCatchesMovingMaster) {
  TwoStepProbe sut;
  setLimits(sut, 10, 2, 2, 10, 10);
  sut.init(kDt, 0, 0, 0);
  const int n = runChase(sut, Master{2, 1, 0}, IPO_SYNCD, 20000, 2.0 * 1.0001);
  EXPECT_GT(n, 0);
}

// A slave position moved while the position is being chased (a modulo
// correction, say) is taken from there: the next cycle goes on from the
// moved position and the plan closes the new way within the limits.
TEST_F(ChasingTest, TwoStepModifiedSlavePositionIsClosedAgain) {
  TwoStepProbe sut;
  setLimits(sut, 10, 2, 2, 10, 10);
  sut.init(kDt, 0, 0, 0);
  Master m{2, 1, 0};
  constexpr double kDelta = 0.05;
  int chasingPos = 0;
  bool modified = false;
  double moved = 0.0;
  int synced = -1;
  for (int i = 0; i < 20000 && synced < 0; ++i) {
    m.step(kDt);
    sut.setMasterValues(m.pos, m.vel, m.acc, 0.0);
    double p, v, a, j;
    const MotionResult r = sut.execute(i * kDt, &p, &v, &a, &j);
    ASSERT_FALSE(ipoFailed(r)) << "cycle " << i << " r=" << std::hex << r;
    ASSERT_LE(std::fabs(a), 2.0 * 1.0001) << "cycle " << i;
    if (modified && moved != 0.0) {
      // Carried along with the master from the moved position.
      EXPECT_NEAR(p - moved, m.vel * kDt, 10.0 * kDt) << "cycle " << i;
      moved = 0.0;
    }
    if (r == IPO_CHASING_POS && !modified && ++chasingPos == 20) {
      const double before = sut.getSlave().pos;
      sut.modifySlavePos(kDelta);
      EXPECT_EQ(sut.getSlave().pos, before + kDelta);
      moved = before + kDelta;
      modified = true;
    }
    if (r == IPO_SYNCD) {
      ASSERT_TRUE(modified) << "synchronised before the position was moved";
      EXPECT_NEAR(p, m.pos, 1e-9);
      EXPECT_NEAR(v, m.vel, 1e-6);
      synced = i;
    }
  }
  EXPECT_GT(synced, 0);
}

// A master at rest 10 away with a relative velocity window of 1: the plan
// cruises (mode 2) and, as the master keeps its predicted motion, is taken
// cycle by cycle without replanning. A slave then moved to 0.1 before the
// master, at cruise velocity, can only brake (mode 1): the moved slave is
// noticed by the next cycle's check alone.
TEST_F(ChasingTest, TwoStepConsumesItsPlanAndBrakesWhenMovedCloseToTheMaster) {
  TwoStepProbe sut;
  setLimits(sut, 1, 2, 2, 10, 10);
  sut.init(kDt, 0, 0, 0);
  sut.setMasterValues(10, 0, 0, 0);
  double p, v, a, j;
  ASSERT_EQ(sut.execute(0, &p, &v, &a, &j), IPO_CHASING_POS);
  ASSERT_EQ(sut.execute(kDt, &p, &v, &a, &j), IPO_CHASING_POS);
  ASSERT_EQ(sut.getCalcMode(), 2u);
  ASSERT_EQ(sut.getSegmCycle(), 0u);
  {
    // The cruise phase starts where phases 1 to 3 end, at their velocity,
    // and holds it: way = velocity * duration, no acceleration or jerk.
    const PhaseDataSVAJ& c = sut.getPhase4();
    const double d123 = sut.getDuration123();
    EXPECT_TRUE(c.active);
    EXPECT_GT(c.dTime, 1e-6);
    EXPECT_EQ(c.tStart, d123);
    EXPECT_EQ(c.tEnd, d123 + c.dTime);
    EXPECT_EQ(c.vStart, sut.getValAt123(d123, motion::core::math::DERIV_0));
    EXPECT_EQ(c.vEnd, c.vStart);
    EXPECT_EQ(c.sStart, sut.getValAt123(d123, motion::core::math::DERIV_INTEGRAL));
    EXPECT_EQ(c.sEnd, c.sStart + c.vStart * c.dTime);
    EXPECT_EQ(c.aStart, 0.0);
    EXPECT_EQ(c.aEnd, 0.0);
    EXPECT_EQ(c.jrk, 0.0);
    EXPECT_EQ(c.dWay, 0.0);
  }
  for (unsigned long i = 1; i <= 1000; ++i) {
    ASSERT_EQ(sut.execute((i + 1) * kDt, &p, &v, &a, &j), IPO_CHASING_POS) << i;
    ASSERT_EQ(sut.getSegmCycle(), i) << "replanned in cycle " << i;
  }
  EXPECT_NEAR(v, 1.0, 1e-9) << "cruising at the window's velocity";
  const double before = sut.getSlave().pos;
  sut.modifySlavePos(9.9 - before);
  EXPECT_EQ(sut.getSlave().pos, 9.9);
  EXPECT_EQ(sut.getSegmCycle(), 1000u) << "moving the slave plans nothing by itself";
  ASSERT_FALSE(ipoFailed(sut.execute(1002 * kDt, &p, &v, &a, &j)));
  EXPECT_EQ(sut.getCalcMode(), 1u);
  EXPECT_EQ(sut.getSegmCycle(), 0u);
  EXPECT_LT(v, 1.0) << "braking";
}

// A way to close against the slave's motion whose first cruise value comes
// out 0 (the square root of what underflows to 0): the way of the two
// velocity changes is shorter than the way to close, and the cruise phase
// would take that way divided by the cruise value of 0. It takes no time;
// the fixture fails on a raised division flag.
TEST_F(ChasingTest, TwoStepCruiseValueOfZeroGivesNoCruisePhase) {
  TwoStepProbe sut;
  setLimits(sut, 10, 2, 2, 10, 10);
  sut.init(kDt, 0, 0, 0);
  ChasingPos2StepIpo::MaxDynamics md;
  md.m_velMin = -1e-9;
  md.m_velMax = 1e-9;
  md.m_accMax = md.m_decMax = 1e-320;
  md.m_jrkAccMax = md.m_jrkDecMax = 10.0;
  md.m_jrkAccMin = md.m_jrkDecMin = -10.0;
  const double dWay = -1e-10, v0 = 1e-170;
  ASSERT_LT(dWay * v0, 0.0);
  ASSERT_EQ(std::sqrt(md.m_accMax * std::fabs(dWay) + v0 * v0 / 2.0), 0.0);
  std::feclearexcept(FE_ALL_EXCEPT);
  EXPECT_EQ(sut.calc7PhasesToSyncWay(dWay, v0, 0.0, md), IPO_OK);
  EXPECT_EQ(std::fetestexcept(FE_DIVBYZERO | FE_INVALID | FE_OVERFLOW), 0);
  EXPECT_EQ(sut.getCalcMode(), 2u);
  EXPECT_FALSE(sut.getPhase4().active);
  EXPECT_EQ(sut.getPhase4().dTime, 0.0);
  EXPECT_TRUE(std::isfinite(sut.getPhase4().tEnd));
  EXPECT_TRUE(std::isfinite(sut.getPhase4().sEnd));
}

// The position step carries the slave along with the master's move since
// the last cycle. A last master position that is not known, +infinity after
// resetMasterLastWay or -infinity given as the master's position in the
// velocity step, is rebuilt from the present master one cycle back; taken
// as it is, the way to close would be infinite, the set-point position
// infinite and a flag raised (the fixture fails on it). The rebuilt value is
// the true one for a master at constant velocity, so the cycle answers as
// if it were known.
TEST_F(ChasingTest, TwoStepUnknownLastMasterPositionIsRebuiltFromTheMaster) {
  constexpr double inf = std::numeric_limits<double>::infinity();
  constexpr double kMasterPos = 0.5, kMasterVel = 1.0;
  enum class Last { Known, ResetToPlusInfinity, GivenAsMinusInfinity };
  struct Out {
    MotionResult r;
    double p, v, a, j;
  };
  auto run = [](Last last) {
    TwoStepProbe sut;
    setLimits(sut, 10, 2, 2, 10, 10);
    sut.init(kDt, 0, kMasterVel, 0);
    const double prevPos = last == Last::GivenAsMinusInfinity ? -inf : kMasterPos - kMasterVel * kDt;
    sut.setMasterValues(prevPos, kMasterVel, 0, 0);
    Out o{};
    EXPECT_EQ(sut.execute(0, &o.p, &o.v, &o.a, &o.j), IPO_CHASING_POS);
    if (last == Last::ResetToPlusInfinity) sut.resetMasterLastWay();
    sut.setMasterValues(kMasterPos, kMasterVel, 0, 0);
    o.r = sut.execute(kDt, &o.p, &o.v, &o.a, &o.j);
    return o;
  };
  const Out known = run(Last::Known);
  ASSERT_EQ(known.r, IPO_CHASING_POS);
  // Carried along by the master's move, plus the first step of the plan.
  EXPECT_GT(known.p, 2.0 * kDt);
  EXPECT_LT(known.p, 2.0 * kDt + 1e-6);
  for (const Last last : {Last::ResetToPlusInfinity, Last::GivenAsMinusInfinity}) {
    const Out o = run(last);
    SCOPED_TRACE(static_cast<int>(last));
    EXPECT_EQ(o.r, known.r);
    EXPECT_EQ(o.p, known.p);
    EXPECT_EQ(o.v, known.v);
    EXPECT_EQ(o.a, known.a);
    EXPECT_EQ(o.j, known.j);
  }
}

// A state out of range is no failure of a step: every cycle reports it
// with the time stamp and both motions, writes no output and leaves the
// state alone; the result of a state reports it without the time stamp.
TEST_F(ChasingTest, TwoStepStateOutOfRangeIsTracedEachCycleWithoutOutputs) {
  TwoStepProbe sut;
  setLimits(sut, 10, 2, 2, 10, 10);
  sut.init(kDt, 0, 0, 0);
  sut.setMasterValues(1, 0, 0, 0);
  sut.setState(3);
  const std::string motions =
      "SlavePos=0.000000, SlaveVel=0.000000, SlaveAcc=0.000000, MasterPos=1.000000, MasterVel=0.000000, "
      "MasterAcc=0.000000, MasterJrk=0.000000";
  for (int i = 0; i < 2; ++i) {
    double p = 7, v = 7, a = 7, j = 7;
    EXPECT_EQ(sut.execute(0.25 * (i + 1), &p, &v, &a, &j), IPO_E_NEG_START) << i;
    EXPECT_EQ(p, 7.0);
    EXPECT_EQ(v, 7.0);
    EXPECT_EQ(a, 7.0);
    EXPECT_EQ(j, 7.0);
  }
  EXPECT_EQ(sut.stateToIpoResult(), IPO_E_NEG_START);
  const auto& rec = m_trace.records();
  ASSERT_EQ(rec.size(), 3u);
  const std::string expected[3] = {
      "UNKNOWN unknown current chasing ipo state! TimeStamp=0.250, " + motions,
      "UNKNOWN unknown current chasing ipo state! TimeStamp=0.500, " + motions,
      "UNKNOWN unknown current chasing ipo state! " + motions,
  };
  const char* funcs[3] = {"execute", "execute", "stateToIpoResult"};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(rec[i].type, motion::core::math::MathTraceType::ERROR) << i;
    EXPECT_EQ(rec[i].func, funcs[i]) << i;
    EXPECT_EQ(rec[i].text, expected[i]) << i;
  }
  // The states in range answer their own codes without a trace.
  for (std::int32_t s = 0; s < 3; ++s) {
    sut.setState(s);
    EXPECT_EQ(sut.stateToIpoResult(), IPO_CHASING_VEL + static_cast<MotionResult>(s)) << s;
  }
  EXPECT_EQ(rec.size(), 3u);
}

// The limits left for the relative motion: toward or away from closing the
// way, in both directions, the deceleration taken as the smaller limit when
// the velocity passes 0 within a cycle, the rooms left by the master's
// acceleration (at least 1e-7), the velocity window relative to the master
// (at least 1e-9 each way), jerks keeping half the slave's limit, and an
// unlimited jerk's pair taking the other pair's values within 100000.
TEST_F(ChasingTest, TwoStepRestDynamicsPerMotionAndLimits) {
  using MD = ChasingPos2StepIpo::MaxDynamics;
  struct Row {
    const char* name;
    double aMax, dMax, jA, jD;
    double slaveVel, masterVel, masterAcc, masterJrk, dWay;
    MD want;  // velMin, velMax, accMax, decMax, jrkAccMin, jrkAccMax, jrkDecMin, jrkDecMax
  };
  const Row rows[] = {
      {"toward", 2, 3, 10, 20, 1, 0.5, 0.5, 2, 0.5, {-10.5, 9.5, 1.5, 3.5, -12, 8, -22, 18}},
      {"toward, passing 0", 2, 3, 10, 20, 0.001, 0, 0, 8, 0.5, {-10, 10, 2, 2, -18, 5, -28, 12}},
      {"toward, negative way", 2, 3, 10, 20, -1, 0, 0, 0, -0.5, {-10, 10, 2, 3, -10, 10, -20, 20}},
      {"away, no room", 2, 3, 10, 20, -1, 0, 3, 0, 0.5, {-10, 10, 1e-7, 5, -20, 20, -10, 10}},
      {"away, passing 0", 2, 3, 10, 20, -0.001, 12, -0.5, 0, 0.5, {-22, 1e-9, 2.5, 1.5, -20, 20, -10, 10}},
      {"away, negative way", 2, 3, 10, 20, 1, 0, 0, 0, -0.5, {-10, 10, 3, 2, -20, 20, -10, 10}},
      {"jerk acc unlimited", 2, 3, 0, 20, 1, 0, 0, 0, 0.5, {-10, 10, 2, 3, -20, 20, -20, 20}},
      {"jerk dec unlimited", 2, 3, 10, 100000, 1, 0, 0, 0, 0.5, {-10, 10, 2, 3, -10, 10, -10, 10}},
      {"both unlimited", 2, 3, 0, 200000, 1, 0, 0, 0, 0.5, {-10, 10, 2, 3, -1e5, 1e5, -1e5, 1e5}},
      {"other pair beyond", 2, 3, 0, 90000, 1, 0, 0, -20000, 0.5, {-10, 10, 2, 3, -70000, 1e5, -70000, 110000}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    TwoStepProbe sut;
    setLimits(sut, 10, r.aMax, r.dMax, r.jA, r.jD);
    sut.init(kDt, 0, r.slaveVel, 0);
    sut.setMasterValues(0, r.masterVel, r.masterAcc, r.masterJrk);
    sut.determineSlaveVelLimits();
    MD md;
    sut.determineRestDynLimits(r.dWay, md);
    EXPECT_DOUBLE_EQ(md.m_velMin, r.want.m_velMin);
    EXPECT_DOUBLE_EQ(md.m_velMax, r.want.m_velMax);
    EXPECT_DOUBLE_EQ(md.m_accMax, r.want.m_accMax);
    EXPECT_DOUBLE_EQ(md.m_decMax, r.want.m_decMax);
    EXPECT_DOUBLE_EQ(md.m_jrkAccMin, r.want.m_jrkAccMin);
    EXPECT_DOUBLE_EQ(md.m_jrkAccMax, r.want.m_jrkAccMax);
    EXPECT_DOUBLE_EQ(md.m_jrkDecMin, r.want.m_jrkDecMin);
    EXPECT_DOUBLE_EQ(md.m_jrkDecMax, r.want.m_jrkDecMax);
  }
}

TEST_F(ChasingTest, AlphaAtRestOnMasterIsSynchronisedAtOnce) {
  AlphaProbe sut;
  setLimits(sut, 10, 2, 2, 10, 10);
  sut.init(kDt, 1, 0, 0);
  sut.setMasterValues(1, 0, 0, 0);
  double p, v, a, j;
  EXPECT_EQ(sut.execute(0, &p, &v, &a, &j), IPO_END_REACHED);
}

TEST_F(ChasingTest, AlphaMasterJerkOnLimitRaisesLimit) {
  AlphaProbe sut;
  setLimits(sut, 10, 100, 100, 10, 10);
  sut.init(kDt, 0, 0, 0);
  sut.setMasterValues(0, 0, 0, 10);
  sut.calcValidJerkLimit();
  EXPECT_NEAR(sut.getJrkLim(), 10.001, 1e-12);
}

// At the end of the approach ramp an offset that needs 300 final cycles is
// more than the 200 allowed: back to chasing (sentinel way), and the allowed
// number grows by a quarter each time, 250, then 312.
TEST_F(ChasingTest, AlphaFinalCyclesLimitGrowsByAQuarter) {
  AlphaProbe sut;
  setLimits(sut, 10, 2, 2, 20, 20);
  sut.init(kDt, 0.0030005, 1, 0);
  sut.setMasterValues(kDt, 1, 0, 0);
  for (const std::uint32_t limit : {250u, 312u}) {
    sut.rampDone();
    TrajectoryParam s = sut.getSlave();
    EXPECT_TRUE(sut.doApproachStep(kDt, s));
    EXPECT_EQ(sut.getFinalCyclesMax(), limit);
    EXPECT_EQ(sut.getDWayRampEnd(), 1000.0);
  }
}

// An offset whose number of final cycles does not fit the 32-bit counter is
// no small number of cycles: it counts as the largest, so the approach falls
// back to chasing instead of blending 42949 units out within a few cycles.
TEST_F(ChasingTest, AlphaOffsetBeyondTheCycleCounterFallsBackToChasing) {
  AlphaProbe sut;
  setLimits(sut, 10, 2, 2, 20, 20);
  sut.init(kDt, 42949.6735, 1, 0);  // 4294967350 cycles: 2^32 + 54
  sut.setMasterValues(kDt, 1, 0, 0);
  sut.rampDone();
  TrajectoryParam s = sut.getSlave();
  EXPECT_TRUE(sut.doApproachStep(kDt, s));
  EXPECT_NE(sut.getAlphaState(), ChasingIpoAlpha::APPROACH_FINAL);
  EXPECT_EQ(sut.getFinalCyclesMax(), 250u);
  EXPECT_EQ(sut.getDWayRampEnd(), 1000.0);
}

// A chase that cannot go on reports its state and both motions once; the
// cycles that fail after it only answer with the failure.
TEST_F(ChasingTest, AlphaTracesOnlyItsFirstFailure) {
  AlphaProbe sut;
  setLimits(sut, 5, 2, 2, 0, 0);  // no jerk: the ramp has no solution
  sut.init(kDt, 0, 0, 0);
  sut.setMasterValues(1, 0, 0, 0.5);
  for (int i = 0; i < 3; ++i) {
    double p, v, a, j;
    ASSERT_EQ(sut.execute(0.25 * i, &p, &v, &a, &j), IPO_E_NO_SOLUTION) << i;
  }
  const std::string text =
      "CHASING failed! TimeStamp=0.000, SlavePos=0.000000, SlaveVel=0.000000, SlaveAcc=0.000000, "
      "MasterPos=1.000000, MasterVel=0.000000, MasterAcc=0.000000, MasterJrk=0.500000";
  ASSERT_EQ(m_trace.records().size(), 1u);
  EXPECT_EQ(m_trace.records()[0].type, motion::core::math::MathTraceType::ERROR);
  EXPECT_EQ(m_trace.records()[0].text, text);
}

// An offset below one final cycle's share (N = 0) at the end of the ramp:
// the slave is put onto the master in the first final cycle.
TEST_F(ChasingTest, AlphaOffsetWithoutFinalCyclesPutsTheSlaveOntoTheMaster) {
  AlphaProbe sut;
  setLimits(sut, 10, 2, 2, 20, 20);
  sut.init(kDt, 5e-6, 1, 0);
  sut.setMasterValues(kDt, 1, 0, 0);
  sut.rampDone();
  TrajectoryParam s = sut.getSlave();
  EXPECT_FALSE(sut.doApproachStep(kDt, s)) << "the final approach begins";
  EXPECT_EQ(sut.getAlphaState(), ChasingIpoAlpha::APPROACH_FINAL);
  sut.setMasterValues(2 * kDt, 1, 0, 0);
  sut.doApproachFinal(kDt);
  EXPECT_EQ(sut.getAlphaState(), ChasingIpoAlpha::SYNCD);
  EXPECT_EQ(sut.getSlave().pos, 2 * kDt);
  EXPECT_EQ(sut.getSlave().vel, 1.0);
}

TEST_F(ChasingTest, AlphaCatchesMovingMaster) {
  AlphaProbe sut;
  setLimits(sut, 5, 2, 2, 20, 20);
  sut.init(kDt, 0, 0, 0);
  const int n = runChase(sut, Master{1, 1, 0}, IPO_END_REACHED, 50000, 2.0 + 0.05, false);
  EXPECT_GT(n, 0);
}

TEST_F(ChasingTest, AlphaApproachWithEqualVelocitiesDoesNotDivide) {
  // Slave already at the master's velocity but behind it: the approach
  // ramps cross zero acceleration while the velocities are equal.
  AlphaProbe sut;
  setLimits(sut, 5, 2, 2, 20, 20);
  sut.init(kDt, 0, 1, 0);
  // The chase must end synchronised, not merely run without a fault.
  EXPECT_GT(runChase(sut, Master{0.5, 1, 0}, IPO_END_REACHED, 50000, 2.05, false), 0);
}

// Without a cycle time the chase has no step to take (the velocity limit
// check divides by it): the call fails, the slave stays as it was.
TEST_F(ChasingTest, AlphaWithoutCycleTimeFailsWithoutDividing) {
  AlphaProbe sut;
  setLimits(sut, 5, 2, 2, 20, 20);
  sut.init(0.0, 1.0, 0.5, 0.0);
  sut.setMasterValues(3.0, 1.0, 0.0, 0.0);
  double p = 0, v = 0, a = 0, j = 0;
  EXPECT_EQ(sut.execute(0.0, &p, &v, &a, &j), IPO_E_INVALID);
  EXPECT_EQ(p, 1.0);
  EXPECT_EQ(v, 0.5);
}

TEST_F(ChasingTest, AlphaFinalApproachBlendsOffsetOutGradually) {
  AlphaProbe sut;
  setLimits(sut, 5, 2, 2, 20, 20);
  sut.init(kDt, 0, 0, 0);
  Master m{3, 1, 0};
  bool sawFinal = false;
  double lastOffset = std::numeric_limits<double>::infinity();
  for (int i = 0; i < 20000; ++i) {
    m.step(kDt);
    sut.setMasterValues(m.pos, m.vel, m.acc, 0);
    double p, v, a, j;
    const MotionResult r = sut.execute(i * kDt, &p, &v, &a, &j);
    ASSERT_FALSE(ipoFailed(r));
    if (sut.getAlphaState() == ChasingIpoAlpha::APPROACH_FINAL) {
      sawFinal = true;
      const double off = std::fabs(p - m.pos);
      EXPECT_LE(off, lastOffset + 1e-15);
      lastOffset = off;
    }
    if (r == IPO_END_REACHED) break;
  }
  EXPECT_TRUE(sawFinal);
  EXPECT_EQ(sut.getAlphaState(), ChasingIpoAlpha::SYNCD);
}

// Jerk limits of 0: the velocity reached when the acceleration is brought to
// zero would divide by the jerk limit, and without a master jerk the valid
// jerk limit (and with it the approach ramp) would be 0. The chase runs, or
// fails with the chasing failure, without dividing by zero.
TEST_F(ChasingTest, AlphaWithZeroJerkLimitsDoesNotDivide) {
  struct Case {
    double masterJrk;
    bool fails;
  };
  for (const Case c : {Case{0.0, false}, Case{0.5, true}}) {
    AlphaProbe sut;
    setLimits(sut, 5, 2, 2, 0, 0);
    sut.init(kDt, 0, 0, 0);
    for (int i = 0; i < 200; ++i) {
      sut.setMasterValues(1, 0, 0, c.masterJrk);
      double p, v, a, j;
      const MotionResult r = sut.execute(i * kDt, &p, &v, &a, &j);
      ASSERT_TRUE(std::isfinite(p) && std::isfinite(v) && std::isfinite(a)) << c.masterJrk << " cycle " << i;
      if (c.fails) {
        ASSERT_EQ(r, IPO_E_NO_SOLUTION) << i;
        EXPECT_EQ(p, 0.0);
        EXPECT_EQ(v, 0.0);
      } else {
        ASSERT_FALSE(ipoFailed(r)) << "cycle " << i << " r=" << std::hex << r;
      }
    }
  }
}
