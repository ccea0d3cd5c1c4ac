// Seeded random moves of the zone-based interpolator: with no limit reduced
// during the move every limit holds in every cycle, and on one constant
// zone the move is never faster than the time-optimal profile and only a
// few cycles slower.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <string>
#include <vector>

#include "seeded_rng.h"
#include "ivaj_motion_check.h"
#include "math_trace_test.h"
#include "motion/core/ipo/ipo_ivaj.h"

using namespace motion::core::ipo;
using ivaj_test::Rng;
using ivaj_test::FakeZoneManager;
using ivaj_test::MotionStats;
using ivaj_test::ZoneLimitSet;

namespace {

constexpr double kDt = 0.001;  // s
constexpr std::size_t kMaxCycles = 400000;

class IvajIpoPropertyTest : public MathTraceTest {
public:
  // Long sweeps keep the trace of one command only.
  void clearTrace() { m_trace.clear(); }
  bool refusedAsTraced(MotionResult prep) const { return ivaj_test::refusedAsTraced(prep, m_trace); }
};

// Duration of the time-optimal rest-to-rest move over dist with symmetric
// limits: jerk phases, acceleration plateau and cruise where they are reached.
double timeOptimalRestToRest(double dist, double vMax, double aMax, double jMax) {
  const double tA = aMax / jMax;
  // time and way to reach v from rest and stop again, without cruise
  auto rampUpDown = [&](double v, double& way) {
    const double t = v * jMax >= aMax * aMax ? 2.0 * (v / aMax + tA) : 4.0 * std::sqrt(v / jMax);
    way = v * t / 2.0;
    return t;
  };
  double wayAtVMax = 0.0;
  const double tAtVMax = rampUpDown(vMax, wayAtVMax);
  if (dist >= wayAtVMax) return tAtVMax + (dist - wayAtVMax) / vMax;
  if (dist >= 2.0 * aMax * aMax * aMax / (jMax * jMax)) {
    // acceleration plateau, peak velocity vp: dist = vp (vp / aMax + tA)
    const double vp = (-aMax * tA + std::sqrt(aMax * aMax * tA * tA + 4.0 * dist * aMax)) / 2.0;
    return 2.0 * (vp / aMax + tA);
  }
  return 4.0 * std::cbrt(dist / (2.0 * jMax));
}

std::string describe(const std::vector<ZoneLimitSet>& zones, double cmdVel, double cmdAcc) {
  std::string d;
  char buf[200];
  for (const ZoneLimitSet& z : zones) {
    std::snprintf(buf, sizeof buf, " {%.17g, %.17g, %.17g, %.17g, %.17g, %.17g}", z.length, z.velMax, z.accMax,
                  z.decMax, z.jrkAcc, z.jrkDec);
    d += buf;
  }
  std::snprintf(buf, sizeof buf, "; cmdVel %.17g cmdAcc %.17g", cmdVel, cmdAcc);
  return d + buf;
}

// Runs the command; every limit of the zones is the bound (jerk factor 1).
MotionStats runCase(const std::vector<ZoneLimitSet>& zones, double cmdVel, double cmdAcc, MotionResult& prepResult,
                    double* totalTimeMin = nullptr) {
  FakeZoneManager mgr;
  for (const ZoneLimitSet& z : zones) mgr.addZone(z);
  IpoIVAJ sut;
  double decMax = 0.0, jrkMax = 0.0;
  for (const ZoneLimitSet& z : zones) {
    decMax = std::max(decMax, z.decMax);
    jrkMax = std::max({jrkMax, z.jrkAcc, z.jrkDec});
  }
  sut.setCmdMaxDeceleration(decMax);
  sut.setCmdMaxJerkAcc(jrkMax);
  sut.setCmdMaxJerkDec(jrkMax);
  if (!ivaj_test::prepareCommand(sut, mgr, cmdVel, cmdAcc, &prepResult)) return MotionStats{};
  if (totalTimeMin != nullptr) *totalTimeMin = sut.getTotalTimeMin();
  return ivaj_test::runMotion(sut, mgr, kDt, cmdVel, cmdAcc, kMaxCycles, nullptr, 1.0);
}

// Limits and arrival of one run; false (with the case printed) on a fault.
// boundJerk also holds each cycle's jerk to the limit that binds it (the
// sweeps do; the tables and enabled runs still hold commands that fail it).
bool checkLimits(const MotionStats& st, double target, int k, const std::string& desc, bool boundJerk = false) {
  const bool ok = st.error == 0 && st.ended && std::fabs(st.endWay - target) <= 1e-9 * std::max(1.0, target) &&
                  std::fabs(st.endVel) <= 1e-6 && st.maxVelExcess <= 1e-6 && st.maxAccExcess <= 1e-6 &&
                  st.maxDecExcess <= 1e-6 && st.maxJerk <= 1.0 + 1e-6 && st.maxVelJump <= 1e-9 &&
                  st.maxAccJump <= 1e-7 && st.minVel >= -1e-9 && (!boundJerk || st.maxBoundJerk <= 1.0 + 1e-6) &&
                  brakeKeptItsLimit(st);
  if (ok) return true;
  ADD_FAILURE() << "case " << k << std::hex << ": error 0x" << st.error << std::dec << " ended " << st.ended
                  << " way " << st.endWay << " of " << target << " endVel " << st.endVel << " vel +"
                  << st.maxVelExcess << " acc +" << st.maxAccExcess << " dec +" << st.maxDecExcess << " jerk x"
                  << st.maxJerk << " bound jerk x" << st.maxBoundJerk << " (cycle " << st.boundJerkCycle << ", state "
                  << st.boundJerkState << ", acc " << st.boundJerkAcc << ") dv " << st.maxVelJump << " da "
                  << st.maxAccJump << " minVel " << st.minVel << "; brake state " << st.brakeCycles << " cycles jerk x"
                  << st.maxBrakeJerk << " dec +" << st.maxBrakeDecExcess << " acc +" << st.maxBrakeAccExcess << " da "
                  << st.maxBrakeAccJump << "; zones" << desc;
  return ok;
}

}  // namespace

TEST(IvajCycleCheck, JerkIsHeldToTheLimitThatBindsTheCycle) {
  // One cycle from lastAcc to acc with the jerk jrk, in a zone entered
  // from prev within the cycle. The old statistic divides by the larger of
  // the two zones' four jerk limits and misses a jerk above the one that
  // binds: taking back an acceleration at the deceleration jerk, or a
  // deceleration at the acceleration jerk.
  struct Row {
    const char* why;
    double lastAcc, acc, jrk;
    double jA, jD, prevJA, prevJD;
    double jerkFactor;
    double larger, bound;  // expected ratios
  };
  const Row rows[] = {
      {"acceleration taken back at the deceleration jerk", 0.5, 0.49, -10.0, 2.0, 10.0, 2.0, 10.0, 1.0, 1.0, 5.0},
      {"acceleration built up at the acceleration jerk", 0.5, 0.51, 2.0, 2.0, 10.0, 2.0, 10.0, 1.0, 0.2, 1.0},
      {"deceleration built up at the acceleration jerk", -0.5, -0.51, -10.0, 10.0, 2.0, 10.0, 2.0, 1.0, 1.0, 5.0},
      {"deceleration taken back at the deceleration jerk", -0.5, -0.49, 2.0, 10.0, 2.0, 10.0, 2.0, 1.0, 0.2, 1.0},
      {"acceleration turned into a deceleration: either jerk", 0.002, -0.008, -10.0, 2.0, 10.0, 2.0, 10.0, 1.0, 1.0,
       1.0},
      {"acceleration at zero before and after: either jerk", 0.0, 0.0, -10.0, 2.0, 10.0, 2.0, 10.0, 1.0, 1.0, 1.0},
      {"zone hand-over: the zone left has the larger acceleration jerk", 0.5, 0.51, 10.0, 2.0, 10.0, 10.0, 1.0, 1.0,
       1.0, 1.0},
      {"zone hand-over: both zones' acceleration jerks below it", 0.5, 0.51, 10.0, 2.0, 10.0, 3.0, 12.0, 1.0,
       10.0 / 12.0, 10.0 / 3.0},
      {"tolerated factor applies to both ratios", 0.5, 0.49, -10.0, 2.0, 10.0, 2.0, 10.0, 1.5, 1.0 / 1.5, 5.0 / 1.5},
  };
  for (const Row& r : rows) {
    ZoneEffLimits z{}, prev{};
    z.velMax = prev.velMax = 10.0;
    z.accMax = z.decMax = prev.accMax = prev.decMax = 10.0;
    z.jrkAccMax = r.jA;
    z.jrkDecMax = r.jD;
    prev.jrkAccMax = r.prevJA;
    prev.jrkDecMax = r.prevJD;
    MotionStats st;
    ivaj_test::CycleCheck check(st, r.jerkFactor);
    check.add(0, kDt, 0.001, 1.0, r.lastAcc, 0.0, prev, prev, TRAJT_FREE);
    check.add(1, kDt, 0.002, 1.0, r.acc, r.jrk, z, prev, TRAJT_INTERMEDIATE);
    EXPECT_NEAR(st.maxJerk, r.larger, 1e-12) << r.why;
    EXPECT_NEAR(st.maxBoundJerk, r.bound, 1e-12) << r.why;
    if (r.bound > 1.0) {
      EXPECT_EQ(st.boundJerkCycle, 1u) << r.why;
      EXPECT_EQ(st.boundJerkState, TRAJT_INTERMEDIATE) << r.why;
      EXPECT_EQ(st.boundJerkAcc, r.acc) << r.why;
    }
  }
}

TEST(IvajTimeOptimalReference, ClosedFormMatchesKnownProfiles) {
  // jerk phases only: 4 * cbrt(d / 2j)
  EXPECT_NEAR(timeOptimalRestToRest(2.035, 1.317, 36.4, 0.4616), 5.2057, 1e-4);
  // acceleration plateau, peak 2 m/s: up in 3 s over 3 m, down the same
  EXPECT_NEAR(timeOptimalRestToRest(6.0, 10.0, 1.0, 1.0), 6.0, 1e-12);
  // the same ramps and 4 m cruise at 2 m/s
  EXPECT_NEAR(timeOptimalRestToRest(10.0, 2.0, 1.0, 1.0), 8.0, 1e-12);
  // velocity reached before the acceleration limit: up in 2 s over 1 m, down the same
  EXPECT_NEAR(timeOptimalRestToRest(2.0, 1.0, 10.0, 1.0), 4.0, 1e-12);
}

TEST(IvajCycleCheck, BrakeStateIsHeldToItsBrakingLimit) {
  // Cycles of (state, acceleration, jerk, velocity) in zones of jerks 2 and
  // 4 and velocity 1 with the deceleration limit given per cycle: where the
  // brake state acts, its jerk may rise up to ten times the deceleration
  // jerk and it keeps the deceleration it was entered with; a deceleration
  // it hands into a zone that allows less is its own as long as it is only
  // taken back.
  struct Step {
    int state;
    double acc, jrk, vel, decMax;
    bool brakeEntered = false;
  };
  struct Row {
    const char* why;
    std::vector<Step> steps;
    bool brakeKept;
    double decExcess;  // outside the brake state
  };
  const Row rows[] = {
      {"raised jerk within ten times the deceleration jerk",
       {{TRAJT_FREE, -0.5, 0.0, 0.9, 1.0}, {TRAJT_BRAKE, -0.535, -35.0, 0.9, 1.0}}, true, 0.0},
      {"jerk beyond ten times the deceleration jerk",
       {{TRAJT_FREE, -0.5, 0.0, 0.9, 1.0}, {TRAJT_BRAKE, -0.541, -41.0, 0.9, 1.0}}, false, 0.0},
      {"deceleration beyond the one braked from and the zone's",
       {{TRAJT_FREE, -0.99, 0.0, 0.9, 1.0}, {TRAJT_BRAKE, -1.02, -30.0, 0.9, 1.0}}, false, 0.0},
      {"velocity above the limit taken back",
       {{TRAJT_FREE, -0.5, 0.0, 1.2, 1.0}, {TRAJT_BRAKE, -0.525, -25.0, 1.19, 1.0}}, true, 0.0},
      {"velocity above the limit gained while the acceleration handed on is taken back",
       {{TRAJT_FREE, 0.5, 0.0, 1.2, 1.0}, {TRAJT_BRAKE, 0.475, -25.0, 1.201, 1.0}}, true, 0.0},
      {"velocity above the limit gained by building acceleration",
       {{TRAJT_FREE, 0.5, 0.0, 1.2, 1.0}, {TRAJT_BRAKE, 0.525, 25.0, 1.201, 1.0}}, false, 0.0},
      {"brake state entered and left within one cycle",
       {{TRAJT_FREE, -0.5, 0.0, 0.9, 1.0}, {TRAJT_INTERMEDIATE, -0.535, -35.0, 0.9, 1.0, true}}, true, 0.0},
      {"deceleration handed on beyond the limit, only taken back",
       {{TRAJT_FREE, -1.2, 0.0, 0.9, 1.5}, {TRAJT_BRAKE, -1.2, 0.0, 0.9, 1.5}, {TRAJT_FREE, -1.196, 4.0, 0.9, 1.0},
        {TRAJT_FREE, -1.192, 4.0, 0.9, 1.0}},
       true, 0.0},
      {"deceleration handed on beyond the limit, raised again",
       {{TRAJT_FREE, -1.2, 0.0, 0.9, 1.5}, {TRAJT_BRAKE, -1.2, 0.0, 0.9, 1.5}, {TRAJT_FREE, -1.196, 4.0, 0.9, 1.0},
        {TRAJT_FREE, -1.198, -2.0, 0.9, 1.0}},
       true, 0.198},
  };
  for (const Row& r : rows) {
    MotionStats st;
    ivaj_test::CycleCheck check(st, 1.0);
    std::size_t c = 0;
    for (const Step& s : r.steps) {
      ZoneEffLimits z{};
      z.velMax = z.accMax = 1.0;
      z.decMax = s.decMax;
      z.jrkAccMax = 2.0;
      z.jrkDecMax = 4.0;
      check.add(c, kDt, 0.001 * static_cast<double>(c + 1), s.vel, s.acc, s.jrk, z, z, s.state, s.brakeEntered);
      ++c;
    }
    EXPECT_EQ(ivaj_test::brakeKeptItsLimit(st), r.brakeKept) << r.why;
    EXPECT_NEAR(st.maxDecExcess, r.decExcess, 1e-12) << r.why;
    EXPECT_LE(st.maxJerk, 1.0) << r.why;
  }
}

TEST_F(IvajIpoPropertyTest, SplitConstantZoneHandsOverWithoutBreakingTheJerkLimit) {
  // Neither velocity nor acceleration limit reached: the preparation splits
  // the zone, and at the split the free state must find the ramp that the
  // time-optimal profile follows (it used to brake at 3.5 times the jerk).
  const ZoneLimitSet z{2.035, 1.317, 36.4, 36.4, 0.4616, 0.4616};
  MotionResult prep = 0;
  const MotionStats st = runCase({z}, z.velMax, z.accMax, prep);
  ASSERT_FALSE(ipoFailed(prep)) << std::hex << prep;
  EXPECT_TRUE(checkLimits(st, z.length, 0, describe({z}, z.velMax, z.accMax)));
  EXPECT_FALSE(st.visited[TRAJT_BRAKE]);
  const double tOpt = timeOptimalRestToRest(z.length, z.velMax, z.accMax, z.jrkAcc);
  EXPECT_NEAR(tOpt, 5.2057, 1e-4);
  EXPECT_GE(st.time, tOpt);
  EXPECT_LE(st.time, tOpt + 4.0 * kDt);
}

TEST_F(IvajIpoPropertyTest, FreeStateCrossingAZoneWithinOneCycleHandsOnAnAdmissibleState) {
  // Braking for the slow second zone, the preparation leaves a piece of
  // 0.9 mm (less than one cycle's way) between two braking phases. The free
  // state crosses it within a cycle; its check at the piece's end took the
  // state after the acceleration was gone for the one it hands on, let the
  // deceleration fall, and the next zone could only be reached by braking
  // at 1.5 times the jerk.
  const std::vector<ZoneLimitSet> zones{
      {0.86339818091813147, 1.732879880251625, 4.7012744979130483, 4.7012744979130483, 16.950918540385327,
       16.950918540385327},
      {0.91561715269206256, 0.42513987325986613, 4.7012744979130483, 4.7012744979130483, 16.950918540385327,
       16.950918540385327},
      {0.61377557926387261, 1.5523203385023279, 4.7012744979130483, 4.7012744979130483, 16.950918540385327,
       16.950918540385327}};
  MotionResult prep = 0;
  const MotionStats st = runCase(zones, zones[0].velMax, zones[0].accMax, prep);
  ASSERT_FALSE(ipoFailed(prep)) << std::hex << prep;
  double target = 0.0;
  for (const ZoneLimitSet& z : zones) target += z.length;
  EXPECT_TRUE(checkLimits(st, target, 0, describe(zones, zones[0].velMax, zones[0].accMax)));
  EXPECT_FALSE(st.visited[TRAJT_BRAKE]);
}

TEST_F(IvajIpoPropertyTest, OneConstantZoneKeepsItsLimitsAndIsCloseToTimeOptimal) {
  Rng rng{0x2545F4914F6CDD1Dull};
  constexpr int kCases = 400;
  int faults = 0, tooFast = 0, tooSlow = 0;
  double worstExtraCycles = 0.0, tMinRatioLow = 1e300, tMinRatioHigh = 0.0;
  for (int k = 0; k < kCases; ++k) {
    ZoneLimitSet z{};
    double tOpt = 0.0;
    // Durations from a few cycles to some seconds over decades of distance
    // and limits; a third of the cases reach neither the velocity nor the
    // acceleration limit, a third only the acceleration limit.
    do {
      z.length = rng.decades(-3.0, 1.5);
      z.jrkAcc = z.jrkDec = rng.decades(-1.0, 3.0);
      const double tJ = std::cbrt(z.length / (2.0 * z.jrkAcc));  // jerk-only phase time
      const double aJ = z.jrkAcc * tJ, vJ = z.jrkAcc * tJ * tJ;  // its peaks
      switch (k % 3) {
        case 0:
          z.velMax = vJ * rng.range(1.05, 20.0);
          z.accMax = z.decMax = aJ * rng.range(1.05, 100.0);
          break;
        case 1:
          z.accMax = z.decMax = aJ * rng.range(0.2, 0.95);
          z.velMax = vJ * rng.range(2.0, 20.0);
          break;
        default:
          z.velMax = vJ * rng.range(0.1, 2.0);
          z.accMax = z.decMax = aJ * rng.range(0.1, 3.0);
          break;
      }
      tOpt = timeOptimalRestToRest(z.length, z.velMax, z.accMax, z.jrkAcc);
    } while (tOpt < 0.01 || tOpt > 20.0);
    const std::vector<ZoneLimitSet> zones{z};
    const std::string desc = describe(zones, z.velMax, z.accMax);
    MotionResult prep = 0;
    double tMin = -1.0;
    const MotionStats st = runCase(zones, z.velMax, z.accMax, prep, &tMin);
    ASSERT_FALSE(ipoFailed(prep)) << "case " << k << std::hex << " refused 0x" << prep << std::dec << desc;
    // The minimum time sums the limit trajectory's phases, which start at
    // the velocity limit instead of at rest: a lower bound, and a loose one.
    EXPECT_GT(tMin, 0.0) << "case " << k << desc;
    EXPECT_LE(tMin, tOpt * (1.0 + 1e-9)) << "case " << k << desc;
    tMinRatioLow = std::min(tMinRatioLow, tMin / tOpt);
    tMinRatioHigh = std::max(tMinRatioHigh, tMin / tOpt);
    if (!checkLimits(st, z.length, k, desc)) {
      ++faults;
      continue;
    }
    const double extraCycles = (st.time - tOpt) / kDt;
    worstExtraCycles = std::max(worstExtraCycles, extraCycles);
    if (st.time < tOpt * (1.0 - 1e-9)) {
      ++tooFast;
      ADD_FAILURE() << "case " << k << " faster than time-optimal: " << st.time << " s < " << tOpt << " s" << desc;
    } else if (extraCycles > 4.0) {
      ++tooSlow;
      ADD_FAILURE() << "case " << k << " " << extraCycles << " cycles slower than time-optimal " << tOpt << " s"
                    << desc;
    }
  }
  std::printf("%d cases: %d left a limit, %d faster, %d more than 4 cycles slower than time-optimal; worst %.2f cycles "
              "over it; getTotalTimeMin %.3f to %.4f of time-optimal\n",
              kCases, faults, tooFast, tooSlow, worstExtraCycles, tMinRatioLow, tMinRatioHigh);
}

TEST_F(IvajIpoPropertyTest, CommandsThatBrakeBeforeASlowerZoneKeepTheirLimitsOrAreRefusedAsPlanned) {
  // Each was refused by the preparation: the limit trajectory entered the
  // slow zone with more deceleration than its velocity leaves room for.
  // Those marked are refused still, with the result and trace of the pass
  // that gave up.
  struct Case {
    const char* why;
    std::vector<ZoneLimitSet> zones;
    MotionResult refusal = 0;
    const char* refusalTrace = nullptr;
  };
  const Case cases[] = {
      {"velocity limit a few ulps above the end of the lower curve",
       {{0.16139811318226113, 0.88175474283364375, 15.781681358496844, 15.781681358496844, 31.091751797344656,
         31.091751797344656},
        {0.1397655188568169, 0.99869807925616527, 15.781681358496844, 15.781681358496844, 31.091751797344656,
         31.091751797344656},
        {0.39179685744812098, 0.10276208674969806, 15.781681358496844, 15.781681358496844, 31.091751797344656,
         31.091751797344656}}},
      {"lower curve ends below the velocity limit",
       {{0.48193511468423705, 1.1425701790607283, 1.5713181695569953, 1.5713181695569953, 3.9347136726737415,
         3.9347136726737415},
        {0.24847248457937235, 1.5328263602535421, 1.5713181695569953, 1.5713181695569953, 3.9347136726737415,
         3.9347136726737415},
        {0.12802211176516567, 1.9472077329925292, 1.5713181695569953, 1.5713181695569953, 3.9347136726737415,
         3.9347136726737415},
        {0.1785184821470602, 1.3222102742436306, 1.5713181695569953, 1.5713181695569953, 3.9347136726737415,
         3.9347136726737415},
        {0.28087612121016697, 0.31022925002969576, 1.5713181695569953, 1.5713181695569953, 3.9347136726737415,
         3.9347136726737415}}},
      {"braking must begin a zone earlier",
       {{0.12968802896134379, 1.5301593227190962, 7.5564219760692444, 7.5564219760692444, 57.489623275769347,
         57.489623275769347},
        {0.13381315921739662, 1.5159710355140563, 7.5564219760692444, 7.5564219760692444, 57.489623275769347,
         57.489623275769347},
        {0.17977630635918637, 1.4634204412218437, 7.5564219760692444, 7.5564219760692444, 57.489623275769347,
         57.489623275769347},
        {0.49096361265250771, 0.90318072655856219, 7.5564219760692444, 7.5564219760692444, 57.489623275769347,
         57.489623275769347}}},
      {"braking over two zones at a low deceleration limit",
       {{0.45332945662491508, 1.8962464129686607, 0.61864661084883699, 0.61864661084883699,
         15.105328507007341, 15.105328507007341},
        {0.70446878955486003, 1.438201813311208, 0.61864661084883699, 0.61864661084883699,
         15.105328507007341, 15.105328507007341},
        {0.98821909515126494, 1.5231084588901087, 0.61864661084883699, 0.61864661084883699,
         15.105328507007341, 15.105328507007341},
        {0.90378780834676575, 0.34318089347678099, 0.61864661084883699, 0.61864661084883699,
         15.105328507007341, 15.105328507007341},
        {0.048714772603352524, 1.3691702787527911, 0.61864661084883699, 0.61864661084883699,
         15.105328507007341, 15.105328507007341},
        {0.090634437872209123, 1.8975523267191019, 0.61864661084883699, 0.61864661084883699,
         15.105328507007341, 15.105328507007341}}},
      {"zone too short to brake in for the slow last zone",
       {{0.4416745259602976, 1.7384255831127298, 4.4493064810835916, 4.4493064810835916,
         12.352858915169506, 12.352858915169506},
        {0.049666236677646858, 1.652040051768576, 4.4493064810835916, 4.4493064810835916,
         12.352858915169506, 12.352858915169506},
        {0.52146307427043881, 1.8125110736897987, 4.4493064810835916, 4.4493064810835916,
         12.352858915169506, 12.352858915169506},
        {0.29026581064581586, 1.0578267498232512, 4.4493064810835916, 4.4493064810835916,
         12.352858915169506, 12.352858915169506},
        {0.44253772827280041, 0.19260552539317682, 4.4493064810835916, 4.4493064810835916,
         12.352858915169506, 12.352858915169506}},
       IVAJ_E_GENERAL, "LimTrajectoryAvoidNegVel. currentZoneStartWay:"},
      {"zone too short to brake in; the slow zone after it cuts the velocity",
       {{0.40716605067809136, 0.98381423951214808, 9.1886594758925799, 9.1886594758925799,
         15.212825506409777, 15.212825506409777},
        {0.22555992976844155, 1.9760798442042464, 9.1886594758925799, 9.1886594758925799,
         15.212825506409777, 15.212825506409777},
        {0.12968470968639331, 0.18934886429993431, 9.1886594758925799, 9.1886594758925799,
         15.212825506409777, 15.212825506409777},
        {0.42202775621354333, 1.5549693645342246, 9.1886594758925799, 9.1886594758925799,
         15.212825506409777, 15.212825506409777},
        {0.97359415517150327, 1.2475972500455326, 9.1886594758925799, 9.1886594758925799,
         15.212825506409777, 15.212825506409777},
        {0.63613770354116228, 0.55204055610607938, 9.1886594758925799, 9.1886594758925799,
         15.212825506409777, 15.212825506409777}},
       IVAJ_E_GENERAL, "LimTrajectoryAvoidNegVel. currentZoneStartWay:"},
  };
  int k = 0;
  for (const Case& c : cases) {
    double velTop = 0.0, target = 0.0;
    for (const ZoneLimitSet& z : c.zones) {
      velTop = std::max(velTop, z.velMax);
      target += z.length;
    }
    const double acc = c.zones.front().accMax;
    MotionResult prep = 0;
    clearTrace();
    const MotionStats st = runCase(c.zones, velTop, acc, prep);
    if (c.refusal != 0) {
      EXPECT_EQ(prep, c.refusal) << c.why << std::hex << ": 0x" << prep;
      EXPECT_TRUE(m_trace.contains(c.refusalTrace)) << c.why;
      continue;
    }
    EXPECT_FALSE(ipoFailed(prep)) << c.why << std::hex << ": refused 0x" << prep;
    if (ipoFailed(prep)) continue;
    EXPECT_TRUE(checkLimits(st, target, k++, describe(c.zones, velTop, acc))) << c.why;
  }
}

TEST_F(IvajIpoPropertyTest, MultiZoneCommandsKeepEveryLimitInEveryCycle) {
  Rng rng{0x9E3779B97F4A7C15ull};
  constexpr int kCases = 200;
  int faults = 0, refused = 0;
  for (int k = 0; k < kCases; ++k) {
    // One scale per case for way, velocity, acceleration and jerk, so the
    // zones of one command fit together; the scales span decades.
    const double sWay = rng.decades(-2.0, 1.0);
    const double tScale = rng.decades(-0.5, 0.5);  // s, typical duration of a zone
    const double sVel = sWay / tScale, sAcc = sVel / tScale, sJrk = sAcc / tScale;
    const int n = 2 + static_cast<int>(rng.uniform() * 7.0);
    std::vector<ZoneLimitSet> zones;
    double velTop = 0.0, accTop = 0.0;
    for (int i = 0; i < n; ++i) {
      ZoneLimitSet z{sWay * rng.range(0.05, 1.0),     sVel * rng.range(0.2, 1.5),  sAcc * rng.range(0.5, 4.0),
                 sAcc * rng.range(0.5, 4.0),      sJrk * rng.range(3.0, 30.0), sJrk * rng.range(3.0, 30.0)};
      velTop = std::max(velTop, z.velMax);
      accTop = std::max(accTop, z.accMax);
      zones.push_back(z);
    }
    const double cmdVel = velTop * rng.range(0.5, 1.2);
    const double cmdAcc = accTop * rng.range(0.5, 1.2);
    const std::string desc = describe(zones, cmdVel, cmdAcc);
    double target = 0.0;
    for (const ZoneLimitSet& z : zones) target += z.length;
    MotionResult prep = 0;
    clearTrace();
    const MotionStats st = runCase(zones, cmdVel, cmdAcc, prep);
    if (ipoFailed(prep)) {
      ++refused;
      EXPECT_TRUE(refusedAsTraced(prep)) << "case " << k << std::hex << " refused 0x" << prep << std::dec << desc;
      continue;
    }
    if (!checkLimits(st, target, k, desc)) ++faults;
  }
  std::printf("%d multi-zone cases: %d left a limit or failed, %d refused\n", kCases, faults, refused);
  EXPECT_GE(kCases - refused, ivaj_test::kPreparedShareFloor * kCases);
}

// The third zone's upper end-condition curve bent between its samples and
// accepted a state above what the fourth zone's limit trajectory admits;
// the state arrived there braking at full deceleration already, and the
// brake state took over at 1.5 times the jerk.
TEST_F(IvajIpoPropertyTest, StateAcceptedAtAZoneEndCanBrakeOntoTheNextZonesLimitTrajectory) {
  const std::vector<ZoneLimitSet> zones{
      {5.452644489938173, 10.10797256125397, 18.320734869606913, 11.786632363322934, 28.807470046762493,
       71.956656270146453},
      {5.251373847246156, 11.294460773129831, 4.3766847108806406, 5.8248517505189659, 50.635699540306035,
       56.974227798377598},
      {5.3939179872624825, 5.392018701956041, 24.417424495780367, 26.023094182982931, 154.37375668690532,
       112.41341592596504},
      {3.9286609905871153, 7.8450212945006479, 6.3912535501467111, 19.000862130454621, 153.39015826671633,
       84.235372185458004},
      {4.4582471321955666, 7.8938476838039309, 23.995345010618166, 25.65160355658816, 63.610146867010037,
       56.611577015652074}};
  const double cmdVel = 10.445589739469559, cmdAcc = 13.580637099896048;
  double target = 0.0;
  for (const ZoneLimitSet& z : zones) target += z.length;
  MotionResult prep = 0;
  const MotionStats st = runCase(zones, cmdVel, cmdAcc, prep);
  ASSERT_FALSE(ipoFailed(prep)) << std::hex << prep;
  EXPECT_TRUE(checkLimits(st, target, 0, describe(zones, cmdVel, cmdAcc)));
}

// Braking through the third zone with less deceleration than its limit
// trajectory, the free state's deceleration approach solved for a first
// jerk phase of -4.8 ms: run backwards, it raised the acceleration by
// 0.0062 m/s^2 within one 1 ms cycle (the jerk limit allows 0.0013).
TEST_F(IvajIpoPropertyTest, DecelerationApproachWithoutAPhysicalRampHandsOverWithoutAnAccelerationJump) {
  const std::vector<ZoneLimitSet> zones{
      {0.02710763827129856, 0.0283075832601941, 0.092348819938661286, 0.068264328625092269, 0.48078670436781212,
       0.29192060663961356},
      {0.013028700044834574, 0.043943239451182753, 0.11826065729862698, 0.076868918644699205, 1.2986512518601407,
       1.2398185457833746},
      {0.041317346018898145, 0.068561528625948581, 0.14448102935584287, 0.12129775119135866, 0.28243785480657091,
       1.2792081087856819},
      {0.016088121743631469, 0.056803826404122917, 0.16225656449945389, 0.12594179915163428, 1.0196947241774996,
       0.52814987461480001},
      {0.044411298289948151, 0.036847248596260908, 0.17348576813398928, 0.10882866640573528, 1.1412963899219439,
       1.1271516046552026},
      {0.028576333772935923, 0.053742378095363856, 0.16636439147750537, 0.13013939216163387, 1.2603153189885135,
       1.3663568080036552}};
  const double cmdVel = 0.068908549755684043, cmdAcc = 0.11774308641059372;
  double target = 0.0;
  for (const ZoneLimitSet& z : zones) target += z.length;
  MotionResult prep = 0;
  const MotionStats st = runCase(zones, cmdVel, cmdAcc, prep);
  ASSERT_FALSE(ipoFailed(prep)) << std::hex << prep;
  EXPECT_TRUE(checkLimits(st, target, 0, describe(zones, cmdVel, cmdAcc)));
}

// Cases of the wider seeded multi-zone sweep, each once leaving a limit.
struct SweepCase {
  const char* why;
  std::vector<ZoneLimitSet> zones;
  double cmdVel;
  double cmdAcc;
};

const SweepCase kSweepCases[] = {
    {"ramp onto a limit trajectory with more deceleration than it reaches: its last phase ran backwards, "
     "overran the zone end by 1 mm and jumped 0.25 m/s^2 in acceleration",
     {{0.088022344813166092, 0.28938182637070353, 2.3306771990459101, 2.1346780592638397, 23.499440673324393,
       12.902308664181056},
      {0.010822990493094544, 0.21064593729250705, 0.61827157043317593, 2.6350227177101391, 52.672448751375008,
       41.095165806300358}},
     0.2698473802685652, 1.586552337701238},
    {"a zone too short to brake to the next zone's deceleration handed on the deceleration it reached, "
     "0.58 m/s^2 where the next zone allows 0.24, instead of its gap state; the command was refused",
     {{0.019433584873833926, 0.27216584373280467, 1.2124923457225782, 0.49791832251447027, 2.387045298214705, 7.960446591117738},
      {0.039300170062322698, 0.35210277226543069, 1.0967882281930035, 1.2086504161748262, 6.2667831404094851, 8.3258880857531281},
      {0.018796805849048526, 0.26940411872562253, 0.51263775369228903, 1.145542165964885, 11.654543583905722, 6.8975034800684805},
      {0.063453694978449632, 0.37041386522950082, 0.6741075879411772, 0.24356415489271027, 9.4343607570419525, 11.693503822143802},
      {0.057074686406381525, 0.36476658758425162, 0.98611656690483873, 0.42064059780015511, 2.6549026433024889, 10.545206648078691},
      {0.078128710861039966, 0.36825497737375629, 1.1491205337780781, 0.24947269239595735, 8.478785785053196, 3.493774015502868},
      {0.02291064276953329, 0.23800997886141967, 1.2604781914786027, 0.91618725447942384, 1.3241150722990749, 11.370084710292772}},
     0.36592117859022533, 1.3470601422767619},
    {"entering a zone whose acceleration jerk is too low to take the acceleration back in time, the full "
     "deceleration ramp ended within the 1 % allowance but above the zone end curve, and the next zone braked at "
     "1.5 times the jerk; lowered at the braking jerk, the ramp ends inside it",
     {{0.10759145420375858, 0.74931938719947966, 1.2991101572068648, 1.5212311351407002, 10.577286305401204, 3.7218755359832159},
      {0.18702309085073965, 1.0180872907480021, 1.7336568626274167, 2.5599773729638278, 3.3209143071211904, 11.087435889449523},
      {1.4263518374519837, 0.40462538646231777, 2.7225467293774424, 0.37239619896100329, 10.441209339289706, 3.6936255210006883},
      {0.1353161777430196, 1.3881309652983791, 1.5130032453391229, 0.53990369665849081, 10.582498335928555, 6.7275333304266951},
      {1.3211317140631067, 1.407055099143828, 1.0349202989150017, 1.0207485887410925, 10.682903257384693, 3.7327180020723114},
      {1.0165565427005043, 0.36173775692308374, 2.5232421616099154, 2.6569907866521207, 9.3959904821662921, 10.058867439031651},
      {1.3433020746943349, 1.0791179892115266, 2.5048572003242495, 1.3495937559013702, 12.190086620459089, 8.4861661581275669},
      {0.25955656000786154, 0.39874260394575989, 1.8676783443736165, 1.264748964777642, 8.5580912708482568, 2.6164181921061473}},
     1.4149960762174092, 1.6605087419106863},
};

void expectSweepCasesKeepEveryLimit(const SweepCase* cases, std::size_t n) {
  for (std::size_t k = 0; k < n; ++k) {
    const SweepCase& c = cases[k];
    double target = 0.0;
    for (const ZoneLimitSet& z : c.zones) target += z.length;
    MotionResult prep = 0;
    const MotionStats st = runCase(c.zones, c.cmdVel, c.cmdAcc, prep);
    ASSERT_FALSE(ipoFailed(prep)) << c.why << std::hex << ": refused 0x" << prep;
    // checkLimits holds a brake state that takes over to its braking limit.
    EXPECT_TRUE(checkLimits(st, target, static_cast<int>(k), describe(c.zones, c.cmdVel, c.cmdAcc))) << c.why;
  }
}

TEST_F(IvajIpoPropertyTest, CasesOfTheWiderMultiZoneSweepKeepEveryLimit) {
  expectSweepCasesKeepEveryLimit(kSweepCases, std::size(kSweepCases));
}

TEST_F(IvajIpoPropertyTest, RampLoweredAtTheBrakingJerkCruisesBeforeItBrakes) {
  // The third sweep case: held from early on to the zone end, the limit
  // trajectory's end deceleration brakes the axis to 0.16 m/s in the next
  // zone, whose end admits 0.40 m/s, and the command takes 12.01 s.
  // Braking after a cruise ends close to the zone end curve instead.
  const SweepCase& c = kSweepCases[2];
  double target = 0.0;
  for (const ZoneLimitSet& z : c.zones) target += z.length;
  MotionResult prep = 0;
  const MotionStats st = runCase(c.zones, c.cmdVel, c.cmdAcc, prep);
  ASSERT_FALSE(ipoFailed(prep)) << std::hex << prep;
  EXPECT_TRUE(checkLimits(st, target, 2, describe(c.zones, c.cmdVel, c.cmdAcc)));
  EXPECT_LT(st.time, 11.8);
}

// Older random sweep cases (no command jerk limits, 2 ms cycle), each once
// refused at preparation (0xF0120001): the gap check after a zone with a
// higher velocity limit solved its braking ramp the wrong way round, never
// found one and so always reported a gap; the backward pass from that gap,
// asked for an end velocity above the zone's limit, failed in
// calcBackwardDecreaseAcc (0xF0120210) and the command was given up.
const SweepCase kOlderSweepCases[] = {
    {"older sweep case 1419, gap check after a zone with a higher velocity limit",
     {{0.424313, 1.2657225, 1.22192, 4.569032, 53.38468, 32.83804},
      {0.1252106, 1.249938, 4.3022480000000005, 3.575396, 37.68382, 55.81623999999999},
      {0.1378856, 1.670808, 1.7835999999999999, 2.857864, 49.2832, 25.754260000000002},
      {0.1461014, 0.8683799999999999, 4.83906, 1.7783600000000002, 25.38496, 24.33874},
      {0.2872154, 1.3804095, 4.02908, 3.65538, 32.5078, 14.78158},
      {0.2515616, 0.6662444999999999, 1.384676, 1.370612, 61.5097, 30.388840000000002},
      {0.331019, 0.9105855, 2.684652, 3.885104, 58.59814, 68.51488},
      {0.3000704, 1.4449545, 1.029052, 3.797132, 44.24944, 58.96192},
      {0.1420088, 1.421028, 3.33224, 3.979332, 22.59514, 23.22208},
      {0.3163466, 1.5319545, 1.841216, 2.32328, 33.8254, 50.814879999999995}},
     0.46115249999999997, 1.918528},
    {"older sweep case 2215, gap check after a zone with a higher velocity limit",
     {{0.39635600000000004, 1.1876565000000001, 4.131364, 2.835092, 39.05158, 26.86318},
      {0.2432744, 1.3575735000000002, 3.351628, 1.949624, 14.60968, 33.812200000000004},
      {0.0608948, 1.7701275, 3.573512, 3.576156, 60.27886, 62.36716},
      {0.4962812, 0.6619470000000001, 1.141804, 4.071268, 60.48322, 11.71606},
      {0.2917106, 1.643583, 2.79864, 4.054868, 46.489180000000005, 61.8502},
      {0.5814236, 0.676824, 2.7770919999999997, 1.231496, 11.17372, 65.65083999999999},
      {0.11276059999999999, 0.872166, 4.02592, 2.2902199999999997, 14.69362, 19.67128}},
     1.6975905, 3.823556},
    {"older sweep case 2241, gap check after a zone with a higher velocity limit",
     {{0.5350268, 1.3497540000000001, 4.03778, 1.35264, 48.83182, 47.2978},
      {0.1723136, 1.664082, 3.859236, 1.849372, 53.63128, 53.2498},
      {0.5721194, 1.6335135, 4.697088, 1.113152, 21.64714, 31.37236},
      {0.3167876, 0.602322, 4.7023, 2.904264, 40.389579999999995, 46.70218},
      {0.5031836, 0.422937, 4.76962, 3.495396, 35.54146, 45.236439999999995},
      {0.4176734, 1.3455675, 1.84924, 2.928716, 39.16234, 14.62702},
      {0.4773158, 0.8687640000000001, 3.644608, 3.205048, 47.666019999999996, 27.03688},
      {0.1641596, 0.9953354999999999, 2.4887040000000002, 3.474816, 35.20594, 23.38402},
      {0.107486, 0.92259, 4.799672, 1.761972, 61.212399999999995, 35.8642},
      {0.5458964, 1.6432935000000002, 3.624776, 4.185092, 27.8389, 13.67212},
      {0.051226999999999995, 1.042983, 2.181692, 2.130432, 49.05694, 24.68044},
      {0.4337222, 1.4792880000000002, 3.767616, 2.2199999999999998, 67.24504, 28.42462}},
     0.5323515, 4.2443159999999995},
};

TEST_F(IvajIpoPropertyTest, OlderSweepCasesAfterAFasterZoneArePreparedAndKeepEveryLimit) {
  for (std::size_t k = 0; k < std::size(kOlderSweepCases); ++k) {
    const SweepCase& c = kOlderSweepCases[k];
    FakeZoneManager mgr;
    for (const ZoneLimitSet& z : c.zones) mgr.addZone(z);
    IpoIVAJ sut;
    MotionResult prep = 0;
    if (!ivaj_test::prepareCommand(sut, mgr, c.cmdVel, c.cmdAcc, &prep) || ipoFailed(prep)) {
      ADD_FAILURE() << c.why << std::hex << ": refused 0x" << prep;
      continue;
    }
    const MotionStats st = ivaj_test::runMotion(sut, mgr, 0.002, c.cmdVel, c.cmdAcc, kMaxCycles, nullptr, 1.0);
    EXPECT_TRUE(checkLimits(st, mgr.getLastZoneOfCmd()->limits.wayEnd, static_cast<int>(k),
                            describe(c.zones, c.cmdVel, c.cmdAcc)))
        << c.why;
  }
}

// Braking from the third zone's limit to the fourth's does not fit into the
// third zone, braking to rest does: the limit trajectory comes to rest 3 cm
// before the third zone's end. The deceleration model measured the way to
// rest up to the zone end, its ramp onto the resting trajectory took the
// way only to the trajectory's end, found no solution in every cycle, and
// the step failed with 0xF0120005 at 0.19 m/s.
TEST_F(IvajIpoPropertyTest, LimitTrajectoryRestingBeforeTheZoneEndIsReachedWithoutAFailingStep) {
  const std::vector<ZoneLimitSet> zones{
      {0.70613758808266225, 1.1226242747073245, 6.254418543709896, 6.254418543709896, 13.744355910876653,
       13.744355910876653},
      {0.30299800561448081, 1.7482503834786112, 6.254418543709896, 6.254418543709896, 13.744355910876653,
       13.744355910876653},
      {0.6115868681130936, 1.669337030364918, 6.254418543709896, 6.254418543709896, 13.744355910876653,
       13.744355910876653},
      {0.68271652783762193, 0.2100944145085496, 6.254418543709896, 6.254418543709896, 13.744355910876653,
       13.744355910876653},
      {0.12438180006627171, 1.9047047273564877, 6.254418543709896, 6.254418543709896, 13.744355910876653,
       13.744355910876653}};
  MotionResult prep = 0;
  const MotionStats st = runCase(zones, zones[4].velMax, zones[0].accMax, prep);
  ASSERT_FALSE(ipoFailed(prep)) << std::hex << prep;
  double target = 0.0;
  for (const ZoneLimitSet& z : zones) target += z.length;
  EXPECT_TRUE(checkLimits(st, target, 0, describe(zones, zones[4].velMax, zones[0].accMax)));
}

// Braking for the slow last zone begins in the third zone, and braking for
// the third zone's lower limit must begin in the first zone, because the
// second zone is too short for it. The second round of the backward pass
// moved its reversal on past the second zone into the third, which the round
// before had planned already; the first two zones were left without limit
// trajectory, the third's phases were written into them, and the first step
// failed with 0xF0120002.
TEST_F(IvajIpoPropertyTest, BrakingThatBeginsTwoZonesBeforeASlowLastZoneRunsToItsEnd) {
  const std::vector<ZoneLimitSet> zones{
      {0.97553035467542759, 1.3272246658105267, 1.1267217850282063, 1.1267217850282063, 27.292493838109323,
       27.292493838109323},
      {0.29840841046783295, 1.4069501591099285, 1.1267217850282063, 1.1267217850282063, 27.292493838109323,
       27.292493838109323},
      {0.44817601939875745, 1.050724133318321, 1.1267217850282063, 1.1267217850282063, 27.292493838109323,
       27.292493838109323},
      {0.10802424738965699, 0.82274530199317208, 1.1267217850282063, 1.1267217850282063, 27.292493838109323,
       27.292493838109323}};
  MotionResult prep = 0;
  const MotionStats st = runCase(zones, zones[1].velMax, zones[0].accMax, prep);
  ASSERT_FALSE(ipoFailed(prep)) << std::hex << prep;
  double target = 0.0;
  for (const ZoneLimitSet& z : zones) target += z.length;
  EXPECT_TRUE(checkLimits(st, target, 0, describe(zones, zones[1].velMax, zones[0].accMax)));
}

TEST_F(IvajIpoPropertyTest, CommandsWithAVelocityLimitPerZoneRunToTheirEnd) {
  // Commands as an axis group gets them: 3 to 6 zones that differ only in
  // their velocity limit, the same acceleration and jerk limits throughout.
  Rng rng{0xD1B54A32D192ED03ull};
  constexpr int kCases = 500;
  // Zones shorter than a cycle's way are common here (275: 0.9 mm at
  // 1 m/s): the free state crosses them within a cycle, and its check at
  // their end must judge the state it hands on, not one further along.
  int faults = 0, refused = 0;
  for (int k = 0; k < kCases; ++k) {
    const int n = 3 + static_cast<int>(rng.uniform() * 4.0);
    const double acc = rng.decades(-0.5, 1.5), jrk = acc * rng.decades(0.0, 2.0);
    std::vector<ZoneLimitSet> zones;
    double velTop = 0.0;
    for (int i = 0; i < n; ++i) {
      zones.push_back({rng.range(0.02, 1.0), rng.range(0.05, 2.0), acc, acc, jrk, jrk});
      velTop = std::max(velTop, zones.back().velMax);
    }
    const std::string desc = describe(zones, velTop, acc);
    double target = 0.0;
    for (const ZoneLimitSet& z : zones) target += z.length;
    MotionResult prep = 0;
    clearTrace();
    const MotionStats st = runCase(zones, velTop, acc, prep);
    if (ipoFailed(prep)) {
      ++refused;
      EXPECT_TRUE(refusedAsTraced(prep)) << "case " << k << std::hex << " refused 0x" << prep << std::dec << desc;
      continue;
    }
    if (!checkLimits(st, target, k, desc)) ++faults;
  }
  std::printf("%d commands with a velocity limit per zone: %d failed or left a limit, %d refused\n", kCases, faults,
              refused);
  EXPECT_GE(kCases - refused, ivaj_test::kPreparedShareFloor * kCases);
}

// ---- Wider seeded sweeps, run by hand (not by ctest) ----
// --gtest_also_run_disabled_tests --gtest_filter='*Sweep*'; IVAJ_SWEEP_CASES
// sets the number of commands (3000), IVAJ_SWEEP_FIRST the first case,
// IVAJ_SWEEP_SEED the generator's seed (decimal or 0x hex; each sweep's own
// by default).
// Each case's random draws follow those of every case before it, so a case
// number names the same command in every run.

namespace {

int sweepEnv(const char* name, int dflt) {
  const char* s = std::getenv(name);
  return s != nullptr && *s != '\0' ? std::atoi(s) : dflt;
}

std::uint64_t sweepSeed(std::uint64_t dflt) {
  const char* s = std::getenv("IVAJ_SWEEP_SEED");
  return s != nullptr && *s != '\0' ? static_cast<std::uint64_t>(std::strtoull(s, nullptr, 0)) : dflt;
}

struct SweepCount {
  int cases = 0, faults = 0, refused = 0, tooFast = 0, tooSlow = 0;
  double worstExtraCycles = 0.0;
  std::vector<int> bad;
  // A command refused through the preparation's failure path counts as
  // refused; the prepared share must stay above the floor.
  void print(const char* kind) const {
    EXPECT_GE(cases - refused, ivaj_test::kPreparedShareFloor * cases) << kind;
    std::string list;
    for (int k : bad) list += " " + std::to_string(k);
    std::printf("%s: %d commands, %d left a limit or failed, %d refused, %d faster than time-optimal, %d more than 4 "
                "cycles slower (worst %.2f cycles over it); cases:%s\n",
                kind, cases, faults, refused, tooFast, tooSlow, worstExtraCycles, list.empty() ? " none" : list.c_str());
  }
};

// One command: prepared, run to its end and checked against every limit.
void sweepOne(SweepCount& n, int k, const std::vector<ZoneLimitSet>& zones, double cmdVel, double cmdAcc, double dt,
              double tOpt, IvajIpoPropertyTest& fixture) {
  ++n.cases;
  const std::string desc = describe(zones, cmdVel, cmdAcc);
  double target = 0.0;
  for (const ZoneLimitSet& z : zones) target += z.length;
  FakeZoneManager mgr;
  for (const ZoneLimitSet& z : zones) mgr.addZone(z);
  IpoIVAJ sut;
  MotionResult prep = 0;
  fixture.clearTrace();
  if (!ivaj_test::prepareCommand(sut, mgr, cmdVel, cmdAcc, &prep)) {
    ++n.refused;
    std::printf("case %d refused 0x%x\n", k, prep);
    if (!fixture.refusedAsTraced(prep)) {
      n.bad.push_back(k);
      ADD_FAILURE() << "case " << k << std::hex << " refused 0x" << prep << std::dec << " untraced" << desc;
    }
    return;
  }
  const MotionStats st = ivaj_test::runMotion(sut, mgr, dt, cmdVel, cmdAcc, kMaxCycles, nullptr, 1.0);
  fixture.clearTrace();
  // Every command that ran to its end is timed, flagged or not, so that a
  // change shows in the per-case comparison even where a check fails.
  if (st.error == 0 && st.ended && std::getenv("IVAJ_SWEEP_TIMES") != nullptr) {
    std::printf("case %d time %.6f s\n", k, st.time);
  }
  if (!checkLimits(st, target, k, desc, true)) {
    ++n.faults;
    n.bad.push_back(k);
    return;
  }
  if (!(tOpt > 0.0)) return;
  const double extra = (st.time - tOpt) / dt;
  n.worstExtraCycles = std::max(n.worstExtraCycles, extra);
  if (st.time < tOpt * (1.0 - 1e-9)) {
    ++n.tooFast;
    n.bad.push_back(k);
    ADD_FAILURE() << "case " << k << " faster than time-optimal: " << st.time << " s < " << tOpt << " s" << desc;
  } else if (extra > 4.0) {
    ++n.tooSlow;
    n.bad.push_back(k);
    ADD_FAILURE() << "case " << k << " " << extra << " cycles slower than time-optimal " << tOpt << " s" << desc;
  }
}

}  // namespace

TEST_F(IvajIpoPropertyTest, DISABLED_SweepMultiZoneCommands) {
  // The generator of MultiZoneCommandsKeepEveryLimitInEveryCycle, further on.
  Rng rng{sweepSeed(0x9E3779B97F4A7C15ull)};
  const int cases = sweepEnv("IVAJ_SWEEP_CASES", 3000), first = sweepEnv("IVAJ_SWEEP_FIRST", 0);
  SweepCount n;
  for (int k = 0; k < cases; ++k) {
    const double sWay = rng.decades(-2.0, 1.0);
    const double tScale = rng.decades(-0.5, 0.5);
    const double sVel = sWay / tScale, sAcc = sVel / tScale, sJrk = sAcc / tScale;
    const int zn = 2 + static_cast<int>(rng.uniform() * 7.0);
    std::vector<ZoneLimitSet> zones;
    double velTop = 0.0, accTop = 0.0;
    for (int i = 0; i < zn; ++i) {
      ZoneLimitSet z{sWay * rng.range(0.05, 1.0), sVel * rng.range(0.2, 1.5),  sAcc * rng.range(0.5, 4.0),
                     sAcc * rng.range(0.5, 4.0),  sJrk * rng.range(3.0, 30.0), sJrk * rng.range(3.0, 30.0)};
      velTop = std::max(velTop, z.velMax);
      accTop = std::max(accTop, z.accMax);
      zones.push_back(z);
    }
    const double cmdVel = velTop * rng.range(0.5, 1.2);
    const double cmdAcc = accTop * rng.range(0.5, 1.2);
    if (k >= first) sweepOne(n, k, zones, cmdVel, cmdAcc, kDt, 0.0, *this);
  }
  n.print("multi-zone sweep");
}

TEST_F(IvajIpoPropertyTest, DISABLED_SweepOlderRandomZoneLists) {
  // The generator of RandomZoneListsArriveAndStayWithinLimits (1 to 12
  // zones, 2 ms cycle), further on.
  std::uint64_t seed = sweepSeed(0x9E3779B97F4A7C15ull);
  auto next = [&seed]() {
    seed ^= seed << 13;
    seed ^= seed >> 7;
    seed ^= seed << 17;
    return static_cast<double>(seed % 1000000) / 1000000.0;
  };
  const int cases = sweepEnv("IVAJ_SWEEP_CASES", 3000), first = sweepEnv("IVAJ_SWEEP_FIRST", 0);
  SweepCount n;
  for (int k = 0; k < cases; ++k) {
    const int zn = 1 + static_cast<int>(next() * 12.0);
    std::vector<ZoneLimitSet> zones;
    for (int i = 0; i < zn; ++i) {
      // one draw per field, in this order
      const double len = 0.02 + next() * 0.6, vel = 0.3 + next() * 1.5, acc = 1.0 + next() * 4.0,
                   dec = 1.0 + next() * 4.0, ja = 10.0 + next() * 60.0, jd = 10.0 + next() * 60.0;
      zones.push_back({len, vel, acc, dec, ja, jd});
    }
    const double cmdVel = 0.3 + next() * 1.5;
    const double cmdAcc = 1.0 + next() * 4.0;
    double tOpt = 0.0;
    const ZoneLimitSet& z = zones.front();
    if (zn == 1 && z.accMax == z.decMax && z.jrkAcc == z.jrkDec && cmdVel >= z.velMax && cmdAcc >= z.accMax) {
      tOpt = timeOptimalRestToRest(z.length, z.velMax, z.accMax, z.jrkAcc);
    }
    if (k >= first) sweepOne(n, k, zones, cmdVel, cmdAcc, 0.002, tOpt, *this);
  }
  n.print("older random sweep");
}

TEST_F(IvajIpoPropertyTest, DISABLED_SweepOneConstantZone) {
  // The generator of OneConstantZoneKeepsItsLimitsAndIsCloseToTimeOptimal,
  // further on.
  Rng rng{sweepSeed(0x2545F4914F6CDD1Dull)};
  const int cases = sweepEnv("IVAJ_SWEEP_CASES", 3000), first = sweepEnv("IVAJ_SWEEP_FIRST", 0);
  SweepCount n;
  for (int k = 0; k < cases; ++k) {
    ZoneLimitSet z{};
    double tOpt = 0.0;
    do {
      z.length = rng.decades(-3.0, 1.5);
      z.jrkAcc = z.jrkDec = rng.decades(-1.0, 3.0);
      const double tJ = std::cbrt(z.length / (2.0 * z.jrkAcc));
      const double aJ = z.jrkAcc * tJ, vJ = z.jrkAcc * tJ * tJ;
      switch (k % 3) {
        case 0:
          z.velMax = vJ * rng.range(1.05, 20.0);
          z.accMax = z.decMax = aJ * rng.range(1.05, 100.0);
          break;
        case 1:
          z.accMax = z.decMax = aJ * rng.range(0.2, 0.95);
          z.velMax = vJ * rng.range(2.0, 20.0);
          break;
        default:
          z.velMax = vJ * rng.range(0.1, 2.0);
          z.accMax = z.decMax = aJ * rng.range(0.1, 3.0);
          break;
      }
      tOpt = timeOptimalRestToRest(z.length, z.velMax, z.accMax, z.jrkAcc);
    } while (tOpt < 0.01 || tOpt > 20.0);
    if (k >= first) sweepOne(n, k, {z}, z.velMax, z.accMax, kDt, tOpt, *this);
  }
  n.print("single-zone sweep");
}

TEST_F(IvajIpoPropertyTest, DISABLED_SweepVelocityLimitPerZone) {
  // The generator of CommandsWithAVelocityLimitPerZoneRunToTheirEnd, further on.
  Rng rng{sweepSeed(0xD1B54A32D192ED03ull)};
  const int cases = sweepEnv("IVAJ_SWEEP_CASES", 3000), first = sweepEnv("IVAJ_SWEEP_FIRST", 0);
  SweepCount n;
  for (int k = 0; k < cases; ++k) {
    const int zn = 3 + static_cast<int>(rng.uniform() * 4.0);
    const double acc = rng.decades(-0.5, 1.5), jrk = acc * rng.decades(0.0, 2.0);
    std::vector<ZoneLimitSet> zones;
    double velTop = 0.0;
    for (int i = 0; i < zn; ++i) {
      zones.push_back({rng.range(0.02, 1.0), rng.range(0.05, 2.0), acc, acc, jrk, jrk});
      velTop = std::max(velTop, zones.back().velMax);
    }
    if (k >= first) sweepOne(n, k, zones, velTop, acc, kDt, 0.0, *this);
  }
  n.print("velocity-limit-per-zone sweep");
}
