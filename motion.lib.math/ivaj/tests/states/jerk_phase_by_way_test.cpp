// The jerk phase by way solves its cubic in place: seeded comparison with
// the earlier method (the general cubic solver and the choice of the root
// nearest to the start acceleration), which must agree to the last bit over
// the kinds of phases the cycle cuts at zone ends and the awkward cases.

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>

#include "seeded_rng.h"
#include "math_trace_test.h"
#include "motion/core/ipo/math_vaj_trajectory.h"
#include "motion/core/math/math_basic.h"

using namespace motion::core::ipo;
using motion::core::math::MathBasicRoots;

using ivaj_test::Rng;
using ivaj_test::bits;

namespace {

class JerkPhaseByWayTest : public MathTraceTest {};

constexpr double kInf = std::numeric_limits<double>::infinity();

bool isZeroTol(double x) { return std::fabs(x) <= 1e-10; }
bool isNegTol(double x) { return std::fabs(x) > 1e-10 && x < 0.0; }
bool isPosTol(double x) { return std::fabs(x) > 1e-10 && x > 0.0; }

// The earlier method, step for step.
MotionResult reference(double s, double j, double a0, double v0, double& aE, double& vE, double& t) {
  t = 0.0;
  if (isZeroTol(j) || isNegTol(s)) return VAJ_E_PARAM;
  if (s <= 1e-12) {
    aE = a0;
    vE = v0;
    return VAJ_OK;
  }
  if (v0 == 0.0 && a0 == 0.0) {
    if (s / j < 0.0) return VAJ_E_PARAM;
    t = std::cbrt(6.0 * s / j);
    aE = j * t;
    vE = j * t * t / 2.0;
    return VAJ_OK;
  }
  if (isPosTol(v0) && a0 <= 1e-10) {
    const double aj = std::fabs(j);
    const double tS = a0 / aj + std::sqrt(a0 * a0 / (j * j) + 2.0 * v0 / aj);
    double sS = 0.0, vS = 0.0, aS = 0.0;
    MathVAJTrajectory::calcPhaseByTime(tS, j, v0, a0, sS, vS, aS);
    if (!isPosTol(vS)) {
      if (sS > 1e-7) {
        if (std::fabs(sS - s) <= 1e-10 || sS < s) return VAJ_E_REVERSE;
      } else if (std::fabs(sS - s) <= 0.001 * sS || sS < s) {
        return VAJ_E_REVERSE;
      }
    }
  }
  const double disc = a0 * a0 - 2.0 * v0 * j;
  const double r = disc > 0.0 ? std::sqrt(disc) : kInf;
  double range[2];
  if (j > 0.0) {
    double h = kInf;
    if (-r > a0) {
      h = -r;
    } else if (r > a0) {
      h = r;
    }
    range[0] = a0;
    range[1] = h;
  } else {
    double l = -kInf;
    if (r < a0) {
      l = r;
    } else if (-r < a0) {
      l = -r;
    }
    range[0] = l;
    range[1] = a0;
  }
  if (range[1] - range[0] < 1e-10) return VAJ_E_REVERSE;
  const double c[4] = {2.0 * a0 * a0 * a0 - 6.0 * v0 * a0 * j - 6.0 * s * j * j, 6.0 * v0 * j - 3.0 * a0 * a0, 0.0,
                       1.0};
  double roots[3];
  const std::int32_t n = MathBasicRoots::solve3DegreePolyAnalytical(c, range, roots) & 0xFFFF;
  if (n <= 0) return VAJ_E_NO_ROOT;
  double best = roots[0];
  for (std::int32_t i = 1; i < n && i < 3; ++i) {
    if (std::fabs(roots[i] - a0) < std::fabs(best - a0)) best = roots[i];
  }
  aE = best;
  t = (aE - a0) / j;
  vE = v0 + t * (a0 + j * t / 2.0);
  return VAJ_OK;
}

// Compares one call; counts the outcome. false with a message on a difference.
struct Tally {
  int ok = 0, failed = 0;
};

bool same(double s, double j, double a0, double v0, Tally& tally, std::string& why) {
  double aR = 0.5, vR = 0.25, tR = 0.125;
  double aN = 0.5, vN = 0.25, tN = 0.125;
  const MotionResult rR = reference(s, j, a0, v0, aR, vR, tR);
  const MotionResult rN = MathVAJTrajectory::calcJrkPhaseByWay(s, j, a0, v0, aN, vN, tN);
  if (ipoFailed(rR)) ++tally.failed;
  else ++tally.ok;
  if (rR == rN && bits(aR) == bits(aN) && bits(vR) == bits(vN) && bits(tR) == bits(tN)) return true;
  char buf[400];
  std::snprintf(buf, sizeof buf,
                "s %.17g j %.17g a0 %.17g v0 %.17g: earlier 0x%x a %.17g v %.17g t %.17g, now 0x%x a %.17g v %.17g "
                "t %.17g",
                s, j, a0, v0, rR, aR, vR, tR, rN, aN, vN, tN);
  why = buf;
  return false;
}

}  // namespace

TEST_F(JerkPhaseByWayTest, SeededPhasesMatchTheGeneralCubicSolverBitForBit) {
  Rng rng{0x5DEECE66Dull};
  Tally tally;
  int differ = 0;
  std::string first;
  for (int k = 0; k < 200000; ++k) {
    double s, j, a0, v0;
    switch (k % 4) {
      case 0: {
        // A phase the cycle cuts at a zone end: a part of its own way.
        j = rng.sign() * rng.decades(-1.0, 4.0);
        a0 = rng.uniform() < 0.1 ? 0.0 : rng.sign() * rng.decades(-3.0, 2.0);
        v0 = rng.decades(-3.0, 1.5);
        const double T = rng.decades(-4.0, 0.5);
        double sT, vT, aT;
        MathVAJTrajectory::calcPhaseByTime(T, j, v0, a0, sT, vT, aT);
        s = sT * rng.range(0.0, 1.05);
        break;
      }
      case 1:
        // Anything over decades, including ways no branch reaches.
        s = rng.decades(-13.0, 2.0);
        j = rng.sign() * rng.decades(-3.0, 5.0);
        a0 = rng.sign() * rng.decades(-6.0, 3.0);
        v0 = rng.uniform() < 0.2 ? 0.0 : rng.sign() * rng.decades(-12.0, 2.0);
        break;
      case 2: {
        // Close to the velocity's turning point (double roots, reversal).
        j = -rng.decades(-1.0, 3.0);
        a0 = rng.range(-2.0, 2.0);
        v0 = rng.decades(-4.0, 1.0);
        const double tS = a0 / -j + std::sqrt(a0 * a0 / (j * j) + 2.0 * v0 / -j);
        double sS, vS, aS;
        MathVAJTrajectory::calcPhaseByTime(tS, j, v0, a0, sS, vS, aS);
        s = sS * (1.0 - rng.sign() * rng.decades(-16.0, -2.0));
        break;
      }
      default:
        // Tiny or huge ratios of the cubic's coefficients (the general
        // solver's numerical and quadratic fall-backs).
        s = rng.decades(-12.0, 3.0);
        j = rng.sign() * rng.decades(-6.0, 6.0);
        a0 = rng.sign() * rng.decades(-8.0, 4.0);
        v0 = rng.decades(-10.0, 4.0);
        break;
    }
    std::string why;
    if (!same(s, j, a0, v0, tally, why)) {
      if (differ++ == 0) first = why;
    }
  }
  EXPECT_EQ(differ, 0) << "first: " << first;
  // Both outcomes occur often enough to mean something.
  EXPECT_GT(tally.ok, 100000);
  EXPECT_GT(tally.failed, 1000);
}

TEST_F(JerkPhaseByWayTest, EdgeCasesMatchTheGeneralCubicSolver) {
  struct Case {
    double s, j, a0, v0;
  };
  const Case cases[] = {
      {1e-12, 40.0, 1.0, 0.5},          // no way
      {0.01, 40.0, 0.0, 0.0},           // from rest
      {0.01, -40.0, 0.0, 0.0},          // from rest, backwards jerk: refused
      {-1e-9, 40.0, 1.0, 0.5},          // negative way
      {0.01, 1e-11, 1.0, 0.5},          // no jerk
      {0.0031, -40.0, -2.0, 0.6},       // braking, cut at a zone end
      {0.0031, 40.0, -2.0, 0.6},        // taking the deceleration back
      {0.5, -40.0, 0.0, 0.1},           // beyond the stop: reversal
      {0.002, -0.4616, -0.44, 0.3},     // slow jerk
      {2.0, 1e5, 3.0, 1e-11},           // huge jerk, tiny velocity
      {1e-6, 1e-3, 1e3, 1e3},           // coefficients far apart
  };
  Tally tally;
  for (const Case& c : cases) {
    std::string why;
    EXPECT_TRUE(same(c.s, c.j, c.a0, c.v0, tally, why)) << why;
  }
}

TEST_F(JerkPhaseByWayTest, CubicsWithThreeRealRootsMatchBitForBitWhereverTheStartLies) {
  // The cubic in the end acceleration is x^3 + c1 x + c0 with roots
  // r0 + r1 + r2 = 0; chosen roots give the phase. Roots close together
  // (near double roots) and start accelerations half-way between two roots
  // or on one are where a root left unevaluated could matter.
  Rng rng{0x2545F4914F6CDD1Dull};
  Tally tally;
  int differ = 0;
  std::string first;
  for (int k = 0; k < 100000; ++k) {
    const double scale = rng.decades(-3.0, 3.0);
    const double gap = k % 3 == 0 ? rng.decades(-15.0, -3.0) : rng.range(0.05, 2.0);
    double r1 = scale * rng.range(-0.9, 0.9);
    double r0 = r1 + scale * (k % 2 == 0 ? gap : rng.range(0.05, 2.0));
    double r2 = -(r0 + r1);
    if (r2 > r1) std::swap(r2, r1);
    if (r1 > r0) std::swap(r1, r0);
    const double j = rng.sign() * rng.decades(-1.0, 4.0);
    const double c1 = r0 * r1 + r0 * r2 + r1 * r2;
    // The roots lie in [h, 2h], [-h, h] and [-2h, -h] with h = sqrt(-c1 / 3):
    // starts near +-h are near two of them.
    const double h = std::sqrt(std::fabs(c1) / 3.0);
    double a0;
    switch (k % 7) {
      case 0: a0 = (r0 + r1) / 2.0; break;
      case 1: a0 = (r1 + r2) / 2.0; break;
      case 2: a0 = k % 2 == 0 ? r1 : r0; break;
      case 3: a0 = r2 * (1.0 + rng.sign() * rng.decades(-14.0, -6.0)); break;
      case 4: a0 = h * (1.0 + rng.sign() * rng.decades(-12.0, -0.5)); break;
      case 5: a0 = -h * (1.0 + rng.sign() * rng.decades(-12.0, -0.5)); break;
      default: a0 = scale * rng.range(-2.0, 2.0); break;
    }
    const double c0 = -r0 * r1 * r2;
    const double v0 = (c1 + 3.0 * a0 * a0) / (6.0 * j);
    const double s = (2.0 * a0 * a0 * a0 - 6.0 * v0 * a0 * j - c0) / (6.0 * j * j);
    if (!std::isfinite(s) || !std::isfinite(v0)) continue;
    std::string why;
    if (!same(s, j, a0, v0, tally, why)) {
      if (differ++ == 0) first = why;
    }
  }
  EXPECT_EQ(differ, 0) << "first: " << first;
  EXPECT_GT(tally.ok, 20000);
}
