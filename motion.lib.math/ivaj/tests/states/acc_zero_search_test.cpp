// The free state's search for the ramp that takes the acceleration to zero
// by the zone end evaluates only the candidate the bisection ends on where
// the outcome of the others is certain. Seeded comparison with the earlier
// search, candidate by candidate: the same result code and the same three
// phase times to the last bit, over the zones of prepared commands and over
// bounds lists the shortcut must leave to the full search.

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "fake_zone_manager.h"
#include "math_trace_test.h"
#include "seeded_rng.h"
#include "motion/core/ipo/ipo_ivaj.h"
#include "motion/core/ipo/ivaj_common.h"
#include "motion/core/ipo/state_ivaj_free.h"

using namespace motion::core::ipo;
using ivaj_test::bits;
using ivaj_test::FakeZoneManager;
using ivaj_test::Rng;
using ivaj_test::ZoneLimitSet;

namespace {

using M = MathVAJTrajectory;

struct SearchResult {
  MotionResult r = 0;
  double tAcc = 0.0, tJrk = 0.0, tVel = 0.0;
};

// The earlier search, step for step: bisection on the time the acceleration
// is held, with at most two secant steps.
SearchResult reference(const Zone& z, double pos, double vel, double acc, double tAccIn) {
  const double j = z.limits.jrkAccMax;
  const double wZ = z.limits.wayEnd;
  const PhaseEndIpoData& upper = z.phaseEndCond.upperIpoData;
  double lo = 0.0, hi = tAccIn;
  bool haveFeasible = false, haveInfeasible = false;
  double fFeas = 0.0, xFeas = 0.0, fInf = 0.0, xInf = 0.0;
  double bestT = 0.0, bestJrk = 0.0, bestVel = 0.0;
  bool found = false;
  int secantSteps = 0;
  bool useSecant = false;
  double secant = 0.0;
  double lastCandidate = -1.0, lastAJ = 0.0, lastJrk = 0.0, lastVelT = 0.0;
  for (int round = 0; round < 10; ++round) {
    double t;
    if (useSecant) {
      t = secant;
    } else if (round == 9 && lo == 0.0) {
      t = 0.0;
    } else {
      t = (lo + hi) / 2.0;
    }
    useSecant = false;
    double cJrk = acc / j, cVel = 0.0;
    const double cw = t * (vel + t * acc / 2.0);
    const double v1 = vel + t * acc;
    double sJ, vJ, aJ;
    M::calcPhaseByTime(cJrk, -j, v1, acc, sJ, vJ, aJ);
    const double rest = wZ - (pos + cw) - sJ;
    if (rest > 0.0) {
      cVel = vJ > STD_IPO_EPS ? rest / vJ : 0.0;
    } else if (ipoFailed(M::calcJrkPhaseByWay(wZ - (pos + cw), -j, acc, v1, aJ, vJ, cJrk))) {
      return {IVAJ_E_GENERAL};
    }
    lastCandidate = t;
    lastAJ = aJ;
    lastJrk = cJrk;
    lastVelT = cVel;
    double vLim = 0.0;
    const bool feasible = M::checkPhaseEndCondUpperBound(upper, aJ, vLim) && vJ <= vLim;
    const double margin = vLim - vJ;
    if (feasible) {
      found = true;
      bestT = t;
      bestJrk = cJrk;
      bestVel = cVel;
      if (t - lo <= 5e-6) break;
      lo = t;
      fFeas = margin;
      xFeas = t;
      haveFeasible = true;
    } else {
      hi = t;
      fInf = margin;
      xInf = t;
      haveInfeasible = true;
    }
    if (std::fabs(margin) < STD_IPO_EPS) break;
    if (haveFeasible && haveInfeasible && secantSteps < 2) {
      const double f[2] = {fFeas, fInf};
      const double x[2] = {xFeas, xInf};
      double xNew = 0.0;
      if (StateIVAJFree::newtonStep(f, x, xNew) && xNew >= lo && xNew <= hi) {
        secant = xNew;
        useSecant = true;
        ++secantSteps;
      }
    }
  }
  if (found) {
    if (bestT < 0.0) return {IVAJ_E_GENERAL};
    return {IVAJ_OK, bestT, bestJrk, bestVel};
  }
  if (lastCandidate == 0.0 && z.limitTrajectory.velEnd > STD_IPO_EPS && lastAJ > STD_IPO_EPS) {
    return {IVAJ_OK, 0.0, lastJrk, lastVelT};
  }
  return {IVAJ_E_GENERAL};
}

// End state of one candidate: the acceleration held for t, then lowered at
// the jerk until zero or the zone end.
void candidateEnd(double wZ, double j, double pos, double vel, double acc, double t, double& aJ, double& vJ) {
  double tJ = acc / j, sJ = 0.0;
  const double cw = t * (vel + t * acc / 2.0);
  const double v1 = vel + t * acc;
  M::calcPhaseByTime(tJ, -j, v1, acc, sJ, vJ, aJ);
  if (wZ - (pos + cw) - sJ <= 0.0) (void)M::calcJrkPhaseByWay(wZ - (pos + cw), -j, acc, v1, aJ, vJ, tJ);
}

class AccZeroSearchTest : public MathTraceTest {
protected:
  // Compares both searches from n seeded states in zone z; counts the
  // outcomes so the test can show the cases it meant to cover were hit.
  void compareInZone(Zone& z, Rng& rng, int n, const std::string& what) {
    IVAJCommon common;
    BrakingLimit braking{&common};
    common.initZoneInterfaces(&z.limits, &z.limitTrajectory, &z.phaseEndCond, CONN_LT_ABOVE_NEXT, &z.additional);
    StateIVAJFree sut(&common, &braking);
    const double len = z.limits.wayEnd - z.limits.wayStart;
    const double vTop = z.limits.velMax, aTop = z.limits.accMax;
    for (int k = 0; k < n; ++k) {
      // States in the last part of the zone, mostly near its end, where the
      // free state looks for this ramp; the cycle's rest up to 2 ms.
      const double pos = z.limits.wayEnd - len * std::pow(rng.uniform(), 3.0);
      const double vel = vTop * rng.range(0.01, 1.2);
      const double acc = aTop * rng.range(1e-3, 1.0);
      const double tIn = rng.uniform() < 0.05 ? 0.0 : 0.002 * rng.uniform();
      const SearchResult want = reference(z, pos, vel, acc, tIn);
      SearchResult got{};
      got.tAcc = tIn;
      got.r = sut.optimizeAccPhaseToAccZero(pos, vel, acc, got.tAcc, got.tJrk, got.tVel);
      ++cases;
      if (ipoFailed(want.r)) {
        ++failed;
      } else if (want.tAcc == 0.0) {
        ++atZero;
      } else {
        ++held;
      }
      const bool same = got.r == want.r && (ipoFailed(want.r) || (bits(got.tAcc) == bits(want.tAcc) &&
                                                                   bits(got.tJrk) == bits(want.tJrk) &&
                                                                   bits(got.tVel) == bits(want.tVel)));
      if (!same) {
        ADD_FAILURE() << what << " state " << k << std::hexfloat << ": pos " << pos << " vel " << vel << " acc " << acc
                      << " t " << tIn << "; result 0x" << std::hex << got.r << " want 0x" << want.r << std::hexfloat
                      << ", times " << got.tAcc << " " << got.tJrk << " " << got.tVel << " want " << want.tAcc << " "
                      << want.tJrk << " " << want.tVel;
        if (++mismatches > 10) return;
      }
    }
  }
  int cases = 0, failed = 0, atZero = 0, held = 0, mismatches = 0;
};

// Zone lists as the sweeps draw them: 2 to 8 zones over several decades of
// way and time scale.
bool prepareSeeded(Rng& rng, FakeZoneManager& mgr, IpoIVAJ& ipo) {
  const double sWay = rng.decades(-2.0, 1.0);
  const double tScale = rng.decades(-0.5, 0.5);
  const double sVel = sWay / tScale, sAcc = sVel / tScale, sJrk = sAcc / tScale;
  const int zn = 2 + static_cast<int>(rng.uniform() * 7.0);
  double velTop = 0.0, accTop = 0.0;
  for (int i = 0; i < zn; ++i) {
    const ZoneLimitSet z{sWay * rng.range(0.05, 1.0), sVel * rng.range(0.2, 1.5),  sAcc * rng.range(0.5, 4.0),
                         sAcc * rng.range(0.5, 4.0),  sJrk * rng.range(3.0, 30.0), sJrk * rng.range(3.0, 30.0)};
    velTop = std::max(velTop, z.velMax);
    accTop = std::max(accTop, z.accMax);
    mgr.addZone(z);
  }
  ipo.setZoneManager(&mgr);
  ipo.setActCmdVelocity(velTop);
  ipo.setCmdMaxVelocity(velTop);
  ipo.setCmdMaxAcceleration(accTop);
  ipo.setTargetIpoDistance(mgr.getLastZoneOfCmd()->limits.wayEnd);
  return !ipoFailed(ipo.prepare()) && !ipoFailed(ipo.calcPhaseEndCond());
}

}  // namespace

TEST_F(AccZeroSearchTest, SameTimesAsTheFullSearchInTheZonesOfPreparedCommands) {
  Rng rng{0x243F6A8885A308D3ull};
  int zones = 0;
  for (int cmd = 0; cmd < 150; ++cmd) {
    FakeZoneManager mgr;
    IpoIVAJ ipo;
    if (!prepareSeeded(rng, mgr, ipo)) continue;
    for (Zone* z : mgr.zones()) {
      if (z->phaseEndCond.upperIpoData.empty()) continue;
      ++zones;
      compareInZone(*z, rng, 60, "command " + std::to_string(cmd));
      if (mismatches > 10) return;
    }
  }
  std::printf("%d zones, %d states: %d held the acceleration, %d took it back at once, %d found none\n", zones, cases,
              held, atZero, failed);
  EXPECT_GT(zones, 300);
  // Each outcome of the search is covered many times.
  EXPECT_GT(held, 1000);
  EXPECT_GT(atZero, 1000);
  EXPECT_GT(failed, 100);
}

TEST_F(AccZeroSearchTest, BoundsThatMayRiseWithTheAccelerationGetTheFullSearch) {
  // Lists the shortcut's reasoning does not hold for: out of order in
  // acceleration, a velocity falling along the list, a curved part. The
  // search must come out as the full one does.
  struct ListCase {
    const char* name;
    PhaseEndIpoData list;
  };
  const std::vector<ListCase> lists{
      {"acceleration out of order", {{0.40, 4.0, 1}, {0.45, 2.0, 1}, {0.42, 3.0, 1}, {0.60, 0.0, 1}}},
      {"velocity falls along the list", {{0.40, 4.0, 1}, {0.55, 2.0, 1}, {0.50, 1.0, 1}, {0.60, 0.0, 1}}},
      {"curved part",
       {{0.40, 4.0, 1},
        {0.45, 3.0, PHASE_END_BEFORE_CONCAVE},
        {0.50, 2.0, PHASE_END_IN_CONCAVE},
        {0.54, 1.0, PHASE_END_AFTER_CONCAVE},
        {0.60, 0.0, 1}}},
      {"straight and ordered (the shortcut's case)", {{0.40, 4.0, 1}, {0.50, 2.0, 1}, {0.60, 0.0, 1}}},
  };
  Rng rng{0x13198A2E03707344ull};
  for (const ListCase& c : lists) {
    Zone z;
    z.limits = ZoneEffLimits{0.6, 4.0, 4.0, 40.0, 40.0, 8.0, 6.0, 80.0, 60.0, 0.0, 0.05, 0.05};
    z.limitTrajectory.type = PHASE_VEL_CONST;
    z.limitTrajectory.velStart = z.limitTrajectory.velEnd = z.limitTrajectory.param = 0.6;
    z.limitTrajectory.wayEnd = z.limitTrajectory.dWay = 0.05;
    z.phaseEndCond.upperIpoData = c.list;
    compareInZone(z, rng, 4000, c.name);
  }
  EXPECT_EQ(mismatches, 0);
}

TEST_F(AccZeroSearchTest, ABumpInTheBoundBetweenTheCandidatesIsFoundAsByTheFullSearch) {
  // A bound that rises or dips at the end acceleration of a candidate in
  // the middle of the search, and is plain at both ends of it: only the full
  // search sees the bump, and the shortcut must not be taken.
  Zone z;
  z.limits = ZoneEffLimits{0.6, 4.0, 4.0, 40.0, 40.0, 8.0, 6.0, 80.0, 60.0, 0.02, 0.03, 0.01};
  z.limitTrajectory.type = PHASE_VEL_CONST;
  z.limitTrajectory.velStart = z.limitTrajectory.velEnd = z.limitTrajectory.param = 0.6;
  z.limitTrajectory.wayStart = 0.02;
  z.limitTrajectory.wayEnd = 0.03;
  z.limitTrajectory.dWay = 0.01;
  const double pos = 0.0255, vel = 0.435, acc = 3.63, tIn = 8.2e-4;
  const double wZ = z.limits.wayEnd, j = z.limits.jrkAccMax;
  struct BumpCase {
    const char* name;
    double tBump;  // candidate at the bump
    double tLow;   // the two candidates on either side the shortcut looks at
    double tHigh;
    bool rise;  // the bound rises at the bump (else dips)
  };
  // The bisection looks at tIn/2 first; infeasible there it halves towards
  // 0, feasible it climbs towards tIn.
  const BumpCase rows[] = {
      {"rise between 0 and the middle", tIn / 4.0, 0.0, tIn / 2.0, true},
      {"rise next to 0", tIn / 512.0, 0.0, tIn / 2.0, true},
      {"dip between the middle and the end", 3.0 * tIn / 4.0, tIn / 2.0, tIn, false},
  };
  for (const BumpCase& row : rows) {
    double aB, vB, aL, vL, aH, vH;
    candidateEnd(wZ, j, pos, vel, acc, row.tBump, aB, vB);
    candidateEnd(wZ, j, pos, vel, acc, row.tLow, aL, vL);
    candidateEnd(wZ, j, pos, vel, acc, row.tHigh, aH, vH);
    ASSERT_LT(aL, aB) << row.name;
    ASSERT_LT(aB, aH) << row.name;
    const double eps = std::min(aB - aL, aH - aB) / 4.0;
    // Plain level: clearly infeasible for a rise (below every end velocity),
    // clearly feasible for a dip (above them).
    const double plain = row.rise ? vL - 0.05 : vH + 0.05;
    const double bump = row.rise ? vB + 0.05 : vB - 0.05;
    z.phaseEndCond.upperIpoData = {{plain, aH + 1.0, 1}, {plain, aB + eps, 1}, {bump, aB, 1},
                                   {plain, aB - eps, 1}, {plain, aL - 1.0, 1}};
    IVAJCommon common;
    BrakingLimit braking{&common};
    common.initZoneInterfaces(&z.limits, &z.limitTrajectory, &z.phaseEndCond, CONN_LT_ABOVE_NEXT, &z.additional);
    StateIVAJFree sut(&common, &braking);
    const SearchResult want = reference(z, pos, vel, acc, tIn);
    SearchResult got{};
    got.tAcc = tIn;
    got.r = sut.optimizeAccPhaseToAccZero(pos, vel, acc, got.tAcc, got.tJrk, got.tVel);
    EXPECT_EQ(got.r, want.r) << row.name;
    EXPECT_EQ(bits(got.tAcc), bits(want.tAcc)) << row.name << ": " << got.tAcc << " want " << want.tAcc;
    EXPECT_EQ(bits(got.tJrk), bits(want.tJrk)) << row.name;
    EXPECT_EQ(bits(got.tVel), bits(want.tVel)) << row.name;
    // The full search did see the bump: its answer is not the plain one.
    if (row.rise) {
      EXPECT_EQ(want.r, IVAJ_OK) << row.name;
      EXPECT_GT(want.tAcc, 0.0) << row.name;
    } else {
      EXPECT_LT(want.tAcc, row.tBump) << row.name;
    }
  }
}
