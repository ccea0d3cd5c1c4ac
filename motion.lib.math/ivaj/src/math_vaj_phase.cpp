// Evaluation of single constant-jerk phases, phase records, phase end
// condition curves, intersection of two phases and ramp adaptation.

#include <algorithm>
#include <cmath>
#include <limits>

#include "motion/core/ipo/math_vaj_trajectory.h"
#include "motion/core/math/math_basic.h"
#include "vaj_tol.h"

namespace motion::core::ipo {

using math::MathBasicRoots;
using namespace vaj;

void MathVAJTrajectory::calcPhaseByTime(double t, double j, double v0, double a0, double& s, double& v,
                                        double& a) noexcept {
  s = t * (v0 + t * (a0 / 2.0 + j * t / 6.0));
  v = v0 + t * (a0 + j * t / 2.0);
  a = a0 + j * t;
}

void MathVAJTrajectory::calcPhaseByTime(GeneralPhaseType kind, double t, double param, double a0, double v0,
                                        double& a, double& v, double& s) noexcept {
  switch (kind) {
    case PHASE_JRK_CONST:
      calcPhaseByTime(t, param, v0, a0, s, v, a);
      break;
    case PHASE_ACC_CONST:
      a = a0;
      v = v0 + param * t;
      s = v0 * t + param * t * t / 2.0;
      break;
    case PHASE_VEL_CONST:
      a = a0;
      v = v0;
      s = v0 * t;
      break;
    default:
      break;
  }
}

void MathVAJTrajectory::calcPhaseByTime(const TrajectoryData& phase, double t, double* s, double* v, double* a,
                                        double* j) noexcept {
  const auto kind = static_cast<GeneralPhaseType>(phase.type & PHASE_KIND_MASK);
  double ls = 0.0;
  double lv = phase.velStart;
  double la = phase.accStart;
  calcPhaseByTime(kind, t, phase.param, phase.accStart, phase.velStart, la, lv, ls);
  if (s != nullptr) *s = ls;
  if (v != nullptr) *v = lv;
  if (a != nullptr) *a = la;
  if (j != nullptr) *j = (kind == PHASE_JRK_CONST) ? phase.param : 0.0;
}

MotionResult MathVAJTrajectory::calcAccPhaseByWay(double s, double a, double v0, double& vE, double& t) noexcept {
  if (isZero(a) || isNeg(s)) return VAJ_E_PARAM;
  if (v0 <= 0.0 && a < 0.0) return VAJ_E_ACC_BACKWARDS;
  const double sq = v0 * v0 + 2.0 * a * s;
  if (sq < 0.0) return VAJ_E_REVERSE;
  vE = std::sqrt(sq);
  t = (vE - v0) / a;
  return VAJ_OK;
}

namespace {

// What calcJrkPhaseByWay decides before it looks for the root: the trivial
// cases, the reversal check and the branch of end accelerations on which the
// velocity keeps its sign. false: the call ends with result.
bool jrkPhaseByWayBranch(double s, double j, double a0, double v0, double& aE, double& vE, double& t,
                         MotionResult& result, double range[2]) noexcept {
  t = 0.0;
  result = VAJ_OK;
  if (isZero(j) || isNeg(s)) {
    result = VAJ_E_PARAM;
    return false;
  }
  if (s <= WAY_TOL) {
    aE = a0;
    vE = v0;
    return false;
  }
  if (v0 == 0.0 && a0 == 0.0) {
    if (s / j < 0.0) {
      result = VAJ_E_PARAM;
      return false;
    }
    t = std::cbrt(6.0 * s / j);
    aE = j * t;
    vE = j * t * t / 2.0;
    return false;
  }
  if (isPos(v0) && a0 <= ZERO_TOL) {
    const double aj = std::fabs(j);
    const double tS = a0 / aj + std::sqrt(a0 * a0 / (j * j) + 2.0 * v0 / aj);
    double sS = 0.0, vS = 0.0, aS = 0.0;
    MathVAJTrajectory::calcPhaseByTime(tS, j, v0, a0, sS, vS, aS);
    if (!isPos(vS)) {
      if (sS > 1e-7) {
        if (std::fabs(sS - s) <= ZERO_TOL || sS < s) result = VAJ_E_REVERSE;
      } else if (std::fabs(sS - s) <= 0.001 * sS || sS < s) {
        result = VAJ_E_REVERSE;
      }
      if (result != VAJ_OK) return false;
    }
  }
  const double disc = a0 * a0 - 2.0 * v0 * j;
  const double r = disc > 0.0 ? std::sqrt(disc) : INF;
  if (j > 0.0) {
    double h = INF;
    if (-r > a0) {
      h = -r;
    } else if (r > a0) {
      h = r;
    }
    range[0] = a0;
    range[1] = h;
  } else {
    double l = -INF;
    if (r < a0) {
      l = r;
    } else if (-r < a0) {
      l = -r;
    }
    range[0] = l;
    range[1] = a0;
  }
  // The velocity is at its turning point already: no way can be covered
  // on this branch.
  if (range[1] - range[0] < ZERO_TOL) {
    result = VAJ_E_REVERSE;
    return false;
  }
  return true;
}

bool machineZero(double x) noexcept {
  return std::fabs(x) <= 2.0 * 2.220446049250313e-16 * std::fabs(x) || std::fabs(x) < 2.2250738585072014e-308;
}

// Root nearest to a0 among r[0..n) that lie in [range[0] - 1e-10, range[1]];
// on equal distance the smaller root. false: none.
bool nearestInRange(const double* r, std::int32_t n, const double range[2], double a0, double& best) noexcept {
  bool found = false;
  for (std::int32_t i = 0; i < n; ++i) {
    const double x = r[i];
    if (!(range[0] - 1e-10 <= x && x <= range[1])) continue;
    const double dx = std::fabs(x - a0);
    const double db = std::fabs(best - a0);
    if (!found || dx < db || (dx == db && x < best)) best = x;
    found = true;
  }
  return found;
}

// Three real roots in trigonometric form: rr cos(phi) - shift,
// -rr cos(phi + pi/3) - shift, -rr cos(phi - pi/3) - shift.
struct TrigRoots {
  double rr, phi, shift;
};
constexpr std::int32_t kTrigRoots = -2;
constexpr double kPi3 = 1.0471975511965976;

double trigRoot(const TrigRoots& g, int i) noexcept {
  switch (i) {
    case 0: return g.rr * std::cos(g.phi) - g.shift;
    case 1: return -g.rr * std::cos(g.phi + kPi3) - g.shift;
    default: return -g.rr * std::cos(g.phi - kPi3) - g.shift;
  }
}

// nearestInRange over the three trigonometric roots, evaluating a root only
// where it may be chosen: phi lies in [0, pi/3], so the roots lie in
// [rr/2, rr], [-rr/2, rr/2] and [-rr, -rr/2] (less shift). The middle one is
// evaluated; an outer one only when its interval, widened far beyond every
// rounding, reaches into the range and not beyond the distance from a0 of
// the root found. The nearest root (the smaller on equal distance) does not
// depend on the order the roots are looked at: the same to the last bit.
bool nearestTrigRoot(const TrigRoots& g, const double range[2], double a0, double& best) noexcept {
  if (!std::isfinite(g.rr) || !std::isfinite(g.phi) || !std::isfinite(g.shift) || !std::isfinite(a0)) {
    const double r[3] = {trigRoot(g, 0), trigRoot(g, 1), trigRoot(g, 2)};
    return nearestInRange(r, 3, range, a0, best);
  }
  const double inLo = range[0] - 1e-10;
  bool found = false;
  const auto consider = [&](double x) {
    if (!(inLo <= x && x <= range[1])) return;
    const double dx = std::fabs(x - a0);
    const double db = std::fabs(best - a0);
    if (!found || dx < db || (dx == db && x < best)) best = x;
    found = true;
  };
  consider(trigRoot(g, 1));
  const double slack = 1e-9 * (g.rr + std::fabs(g.shift) + std::fabs(a0));
  const double lo0 = 0.5 * g.rr - g.shift - slack;  // below the largest root
  const double hi2 = -0.5 * g.rr - g.shift + slack;  // above the smallest root
  if (!(lo0 > range[1] || (found && a0 <= lo0 && lo0 - a0 - slack > std::fabs(best - a0)))) consider(trigRoot(g, 0));
  if (!(hi2 < inLo || (found && a0 >= hi2 && a0 - hi2 - slack > std::fabs(best - a0)))) consider(trigRoot(g, 2));
  return found;
}

// Real roots of x^3 + c1 x + c0 with the arithmetic of
// MathBasicRoots::solve3DegreePolyAnalytical for c2 = 0 and c3 = 1, step for
// step, so the roots are the same to the last bit; the cases that solver
// hands to its quadratic or numerical solver return -1 and are left to it.
// Three real roots are handed back in trigonometric form (kTrigRoots).
std::int32_t depressedCubicRoots(const double* c, double* r, TrigRoots& trig) noexcept {
  if (!machineZero(c[1]) && std::fabs(c[3] / c[1]) < 1e-10) return -1;
  if (!machineZero(c[0]) && !machineZero(c[1]) && std::fabs(c[3] / c[0]) < 1e-15) return -1;
  const double a = c[2] / c[3];
  const double b = c[1] / c[3];
  const double e = c[0] / c[3];
  const double p = (3.0 * b - a * a) / 3.0;
  const double q = 2.0 * a * a * a / 27.0 - a * b / 3.0 + e;
  const double d = q * q / 4.0 + p * p * p / 27.0;
  const double shift = a / 3.0;
  const auto isRoot = [c](double x) {
    const double v = c[0] + x * (c[1] + x * (c[2] + x * c[3]));
    return std::fabs(v) <= std::fabs(1e-5);
  };
  std::int32_t n = 0;
  if (d >= 0.0) {
    if (q != 0.0 && p / q != 0.0 && (std::fabs(p / q) < 0.001 || std::fabs(p / q) > 1000.0)) return -1;
    const double u = std::cbrt(-q / 2.0 + std::sqrt(d));
    if (u != 0.0) {
      const double v = -p / (3.0 * u);
      const double t1 = u + v;
      if (std::fabs(u - v) <= 1e-10) {
        const double t2 = -t1 / 2.0;
        if (!isRoot(t1 - shift) || !isRoot(t2 - shift)) return -1;
        r[n++] = t1 - shift;
        r[n++] = t2 - shift;
      } else {
        if (!isRoot(t1 - shift)) return -1;
        r[n++] = t1 - shift;
      }
    } else {
      const double t1 = std::cbrt(-q);
      if (!isRoot(t1 - shift)) return -1;
      r[n++] = t1 - shift;
    }
    return n;
  }
  const double arg = std::clamp(-q / 2.0 * std::sqrt(-27.0 / (p * p * p)), -1.0, 1.0);
  trig.phi = std::acos(arg) / 3.0;
  trig.rr = std::sqrt(-4.0 * p / 3.0);
  trig.shift = shift;
  return kTrigRoots;
}

// The end acceleration as the root of the cubic nearest to a0.
MotionResult jrkPhaseByWayCubic(double s, double j, double a0, double v0, const double range[2], double& aE,
                                double& vE, double& t) noexcept {
  const double c[4] = {2.0 * a0 * a0 * a0 - 6.0 * v0 * a0 * j - 6.0 * s * j * j, 6.0 * v0 * j - 3.0 * a0 * a0, 0.0,
                       1.0};
  double roots[3];
  double best = 0.0;
  TrigRoots trig{};
  const std::int32_t k = depressedCubicRoots(c, roots, trig);
  if (k == kTrigRoots) {
    if (!nearestTrigRoot(trig, range, a0, best)) return VAJ_E_NO_ROOT;
  } else if (k >= 0) {
    if (!nearestInRange(roots, k, range, a0, best)) return VAJ_E_NO_ROOT;
  } else {
    const std::int32_t n = MathBasicRoots::solve3DegreePolyAnalytical(c, range, roots) & 0xFFFF;
    if (n <= 0) return VAJ_E_NO_ROOT;
    best = roots[0];
    for (std::int32_t i = 1; i < n && i < 3; ++i) {
      if (std::fabs(roots[i] - a0) < std::fabs(best - a0)) best = roots[i];
    }
  }
  aE = best;
  t = (aE - a0) / j;
  vE = v0 + t * (a0 + j * t / 2.0);
  return VAJ_OK;
}

}  // namespace

MotionResult MathVAJTrajectory::calcJrkPhaseByWay(double s, double j, double a0, double v0, double& aE, double& vE,
                                                  double& t) noexcept {
  MotionResult result = VAJ_OK;
  double range[2];
  if (!jrkPhaseByWayBranch(s, j, a0, v0, aE, vE, t, result, range)) return result;
  return jrkPhaseByWayCubic(s, j, a0, v0, range, aE, vE, t);
}

MotionResult MathVAJTrajectory::calcPhaseByWay(GeneralPhaseType kind, double s, double param, double a0, double v0,
                                               double& aE, double& vE, double& t) noexcept {
  if (isNeg(s)) return VAJ_E_PARAM;
  if (s <= WAY_TOL) {
    aE = a0;
    vE = v0;
    t = 0.0;
    return VAJ_OK;
  }
  switch (kind) {
    case PHASE_ACC_CONST: {
      aE = param;
      const MotionResult r = calcAccPhaseByWay(s, param, v0, vE, t);
      return ipoFailed(r) ? r : VAJ_OK;
    }
    case PHASE_JRK_CONST: {
      const MotionResult r = calcJrkPhaseByWay(s, param, a0, v0, aE, vE, t);
      return ipoFailed(r) ? r : VAJ_OK;
    }
    case PHASE_VEL_CONST:
      if (!isPos(param)) return VAJ_E_PARAM;
      aE = 0.0;
      vE = param;
      t = s / param;
      return VAJ_OK;
    default:
      return VAJ_OK;
  }
}

MotionResult MathVAJTrajectory::calcPhaseByWay(double s, double j, double v0, double a0, double& t, double& vE,
                                               double& aE) noexcept {
  if (isNeg(s)) return VAJ_E_PARAM;
  if (!isZero(j)) return calcPhaseByWay(PHASE_JRK_CONST, s, j, a0, v0, aE, vE, t);
  if (!isZero(a0)) return calcPhaseByWay(PHASE_ACC_CONST, s, a0, a0, v0, aE, vE, t);
  return calcPhaseByWay(PHASE_VEL_CONST, s, v0, a0, v0, aE, vE, t);
}

MotionResult MathVAJTrajectory::calcPhaseByWay(const TrajectoryData& phase, double s, double* v, double* a,
                                               double* j, double* t) noexcept {
  if (isNeg(s)) return VAJ_E_PARAM;
  const auto kind = static_cast<GeneralPhaseType>(phase.type & PHASE_KIND_MASK);
  double la = phase.accStart;
  double lv = phase.velStart;
  double lt = 0.0;
  const MotionResult r = calcPhaseByWay(kind, s, phase.param, phase.accStart, phase.velStart, la, lv, lt);
  if (ipoFailed(r)) return r;
  if (v != nullptr) *v = lv;
  if (a != nullptr) *a = la;
  if (j != nullptr) *j = (kind == PHASE_JRK_CONST) ? phase.param : 0.0;
  if (t != nullptr) *t = lt;
  return r;
}

MotionResult MathVAJTrajectory::calcPhaseByVel(GeneralPhaseType kind, double param, double a0, double v0, double vE,
                                               double& t, double& aE, double& s) noexcept {
  if (kind == PHASE_ACC_CONST) {
    if (isZero(param)) return VAJ_E_PARAM;
    aE = param;
    t = (vE - v0) / param;
    if (t < 0.0) return VAJ_E_NO_SOLUTION;
    s = t * (v0 + t * a0 / 2.0);
    return VAJ_OK;
  }
  if (kind == PHASE_JRK_CONST) {
    const double c[3] = {v0 - vE, a0, param / 2.0};
    const double range[2] = {0.0, 1000.0};
    double roots[2];
    const std::int32_t n = MathBasicRoots::solve2DegreePolyAnalytical(c, range, roots, ZERO_TOL) & 0xFFFF;
    if (n <= 0) return VAJ_E_NO_SOLUTION;
    t = roots[0];
    aE = a0 + param * t;
    s = t * (v0 + t * (a0 / 2.0 + param * t / 6.0));
    return VAJ_OK;
  }
  return VAJ_E_NO_SOLUTION;
}

MotionResult MathVAJTrajectory::calcPhaseByAcc(GeneralPhaseType kind, double j, double a0, double v0, double aE,
                                               double& t, double& vE, double& s) noexcept {
  if (kind != PHASE_JRK_CONST || isZero(j)) return VAJ_E_PARAM;
  t = (aE - a0) / j;
  if (relEqual(aE, a0) || isZero(t)) t = 0.0;
  if (t < 0.0) return VAJ_E_NO_SOLUTION;
  vE = v0 + t * (a0 + j * t / 2.0);
  s = t * (v0 + t * (a0 / 2.0 + j * t / 6.0));
  return VAJ_OK;
}

void MathVAJTrajectory::fillTrajectoryData(unsigned int n, const GeneralPhaseType* kinds, const double* times,
                                           const double* params, const TrajectoryParam& start,
                                           TrajectoryData* phases) noexcept {
  if (phases == nullptr) return;
  phases[0].wayStart = start.pos;
  phases[0].velStart = cleanZero(start.vel);
  phases[0].accStart = cleanZero(start.acc);
  for (unsigned int i = 0; i < n; ++i) {
    TrajectoryData& p = phases[i];
    if (i > 0) {
      p.velStart = phases[i - 1].velEnd;
      p.wayStart = phases[i - 1].wayEnd;
      p.accStart = phases[i - 1].accEnd;
    }
    p.type = kinds[i];
    p.dT = times[i];
    p.param = params[i];
    const std::uint32_t kind = kinds[i] & PHASE_KIND_MASK;
    if (kind == PHASE_JRK_CONST && p.param > 0.0) {
      p.type = PHASE_JRK_POS;
    } else if (kind == PHASE_ACC_CONST) {
      p.param = p.accStart;
    } else if (kind == PHASE_VEL_CONST) {
      p.param = p.velStart;
    }
    calcPhaseByTime(p, p.dT, &p.dWay, &p.velEnd, &p.accEnd, nullptr);
    p.accEnd = cleanZero(p.accEnd);
    p.velEnd = cleanZero(p.velEnd);
    p.wayEnd = p.wayStart + p.dWay;
  }
}

namespace {

bool beginsCurve(std::uint32_t k) noexcept { return k == PHASE_END_BEFORE_CONCAVE || k == PHASE_END_IN_CONCAVE; }
bool endsCurve(std::uint32_t k) noexcept { return k == PHASE_END_IN_CONCAVE || k == PHASE_END_AFTER_CONCAVE; }

double lineVel(const PhaseEnd& p, const PhaseEnd& q, double acc) noexcept {
  return p.vel + (p.acc - acc) / (p.acc - q.acc) * (q.vel - p.vel);
}

}  // namespace

bool MathVAJTrajectory::interpolatePhaseEndCondition(const PhaseEndIpoData& list, double acc, double& vel) noexcept {
  const std::size_t n = list.size();
  if (n < 2) return false;
  vel = 0.0;
  std::size_t i = 0;
  bool found = false;
  for (; i + 1 < n; ++i) {
    const double lo = std::min(list[i].acc, list[i + 1].acc);
    const double hi = std::max(list[i].acc, list[i + 1].acc);
    if (lo <= acc && acc <= hi) {
      found = true;
      break;
    }
  }
  if (!found) return false;
  const PhaseEnd& p = list[i];
  const PhaseEnd& q = list[i + 1];
  if (p.acc == q.acc) {
    vel = std::max(p.vel, q.vel);
    return true;
  }
  if (!beginsCurve(p.type) || !endsCurve(q.type)) {
    vel = lineVel(p, q, acc);
    return true;
  }
  double d1 = INF;
  double d2 = INF;
  if (i >= 1 && beginsCurve(list[i - 1].type)) d1 = list[i - 1].acc - acc;
  if (i + 2 < n && endsCurve(list[i + 2].type)) d2 = acc - list[i + 2].acc;
  if ((!std::isfinite(d1) && !std::isfinite(d2)) || d1 == d2) {
    vel = lineVel(p, q, acc);
    return true;
  }
  const PhaseEnd& r = (d1 < d2) ? list[i - 1] : list[i + 2];
  // Parabola acc(vel) through the three points, Lagrange form expanded.
  const double x0 = p.vel, x1 = q.vel, x2 = r.vel;
  const double y0 = p.acc, y1 = q.acc, y2 = r.acc;
  const double den0 = (x0 - x1) * (x0 - x2);
  const double den1 = (x1 - x0) * (x1 - x2);
  const double den2 = (x2 - x0) * (x2 - x1);
  if (den0 == 0.0 || den1 == 0.0 || den2 == 0.0) {
    vel = lineVel(p, q, acc);
    return true;
  }
  const double k0 = y0 / den0, k1 = y1 / den1, k2 = y2 / den2;
  const double c2 = k0 + k1 + k2;
  const double c1 = -(k0 * (x1 + x2) + k1 * (x0 + x2) + k2 * (x0 + x1));
  const double c0 = k0 * x1 * x2 + k1 * x0 * x2 + k2 * x0 * x1;
  // Points of very unequal spacing can give a parabola that turns between
  // the two and reaches beyond every acceleration the curve spans: that
  // reads no curve, which falls throughout, and would bound the velocity
  // near the nearer point over the whole stretch. The chord instead. (The
  // slope's sign at both points tells a turn without dividing.)
  const double slopeP = 2.0 * c2 * x0 + c1, slopeQ = 2.0 * c2 * x1 + c1;
  if ((slopeP < 0.0 && slopeQ > 0.0) || (slopeP > 0.0 && slopeQ < 0.0)) {
    const double vTurn = -c1 / (2.0 * c2);
    const double aTurn = c0 + c1 * vTurn + c2 * vTurn * vTurn;
    if (aTurn < list.back().acc || aTurn > list.front().acc) {
      vel = lineVel(p, q, acc);
      return true;
    }
  }
  const double c[3] = {c0 - acc, c1, c2};
  const double range[2] = {list.front().vel, list.back().vel};
  double roots[2];
  const std::int32_t nr = MathBasicRoots::solve2DegreePolyAnalytical(c, range, roots, -1.0) & 0xFFFF;
  if (nr <= 0) {
    // Three points of nearly one velocity spread over a band of
    // accelerations (a curve that falls almost straight down): no parabola
    // acc(vel) fits them, yet acc lies between two points of the curve, so
    // the curve is not left there. The pair's line bounds it instead.
    vel = lineVel(p, q, acc);
    return true;
  }
  if (nr == 1) {
    vel = roots[0];
  } else {
    vel = (c2 > 0.0) ? roots[0] : roots[1];
  }
  return true;
}

bool MathVAJTrajectory::interpolatePhaseEndConditionFixVel(const PhaseEndIpoData& list, double vel,
                                                           double& acc) noexcept {
  const std::size_t n = list.size();
  if (n < 2) return false;
  acc = 0.0;
  for (std::size_t i = 0; i + 1 < n; ++i) {
    const PhaseEnd& p = list[i];
    const PhaseEnd& q = list[i + 1];
    if (std::min(p.vel, q.vel) <= vel && vel <= std::max(p.vel, q.vel)) {
      if (p.vel == q.vel) {
        acc = std::min(p.acc, q.acc);
      } else {
        acc = p.acc + (vel - p.vel) / (q.vel - p.vel) * (q.acc - p.acc);
      }
      return true;
    }
  }
  return false;
}

bool MathVAJTrajectory::checkPhaseEndCondUpperBound(const PhaseEndIpoData& list, double acc, double& vel) noexcept {
  vel = 0.0;
  if (list.empty()) return false;
  if (acc - list.front().acc > ZERO_TOL) return false;
  if (list.size() == 1 || acc >= list.front().acc) {
    vel = list.front().vel;
    return true;
  }
  if (acc <= list.back().acc) {
    vel = list.back().vel;
    return true;
  }
  return interpolatePhaseEndCondition(list, acc, vel);
}

bool MathVAJTrajectory::checkPhaseEndCondLowerBound(const PhaseEndIpoData& list, double acc, double& vel) noexcept {
  vel = 0.0;
  if (!isNeg(acc)) return true;
  if (list.empty()) return false;
  const PhaseEnd& last = list.back();
  if (std::fabs(acc - last.acc) <= ZERO_TOL) {
    vel = last.vel;
  } else if (acc > last.acc) {
    return interpolatePhaseEndCondition(list, acc, vel);
  } else {
    // Line through the origin; a last point at zero deceleration gives no slope.
    if (isZero(last.acc)) return false;
    vel = last.vel / last.acc * acc;
  }
  return true;
}

namespace {

constexpr double DBL_MAX_ = 1.7976931348623157e308;

// Way of a phase at velocity v; +inf when no time is found.
double wayAtVel(const TrajectoryData& p, double v, double tvEnd) noexcept {
  double t;
  const double jrk = ((p.type & PHASE_KIND_MASK) == PHASE_JRK_CONST) ? p.param : 0.0;
  if (std::fabs(v - p.velStart) <= ZERO_TOL) {
    t = 0.0;
  } else if (std::fabs(v - p.velEnd) <= tvEnd) {
    t = p.dT;
  } else {
    const double c[3] = {p.velStart - v, p.accStart, jrk / 2.0};
    const double range[2] = {0.0, p.dT};
    double roots[2];
    const std::int32_t n = math::MathBasicRoots::solve2DegreePolyAnalytical(c, range, roots, ZERO_TOL) & 0xFFFF;
    if (n <= 0) return INF;
    t = roots[0];
  }
  return p.wayStart + t * (p.velStart + t * (p.accStart / 2.0 + jrk * t / 6.0));
}

struct Diff {
  const TrajectoryData* a;
  const TrajectoryData* b;
  double tv;
  double operator()(double v) const noexcept {
    const double wa = wayAtVel(*a, v, tv);
    const double wb = wayAtVel(*b, v, ZERO_TOL);
    if (!std::isfinite(wa) || !std::isfinite(wb)) return INF;
    return wa - wb;
  }
};

bool oppSigns(double x, double y) noexcept { return (x < 0.0 && y > 0.0) || (x > 0.0 && y < 0.0); }

}  // namespace

MotionResult MathVAJTrajectory::checkIntersection(const TrajectoryData* a, const TrajectoryData* b,
                                                  double* way) noexcept {
  if (a == nullptr || b == nullptr) return VAJ_NO_INTERSECT;
  const double lo = std::max(std::min(a->velStart, a->velEnd), std::min(b->velStart, b->velEnd));
  const double hi = std::min(std::max(a->velStart, a->velEnd), std::max(b->velStart, b->velEnd));
  if (lo > hi) return VAJ_NO_INTERSECT;
  const double vmax = std::max({std::fabs(a->velStart), std::fabs(a->velEnd), std::fabs(b->velStart),
                                std::fabs(b->velEnd)});
  const double tv = std::min(1e-9 * vmax, 1e-9);
  const double tw = std::min(1e-12 * std::max(a->dWay, b->dWay), 1e-12);
  const Diff d{a, b, tv};

  double x[3] = {lo, (lo + hi) / 2.0, hi};
  double f[3] = {d(x[0]), d(x[1]), d(x[2])};
  for (double fi : f) {
    if (!(std::fabs(fi) <= DBL_MAX_)) return VAJ_NO_INTERSECT;
  }

  bool haveVel = false;
  double vel = 0.0;
  double xa = 0.0, xb = 0.0, fa = 0.0;
  bool bracket = false;
  // The samples before the last round's.
  double xb2[3] = {0.0, 0.0, 0.0}, fb2[3] = {0.0, 0.0, 0.0};
  if (oppSigns(f[0], f[1])) {
    xa = x[0]; fa = f[0]; xb = x[1];
    bracket = true;
  } else {
    for (int round = 0; round < 30 && !bracket && !haveVel; ++round) {
      for (int k = 0; k < 3; ++k) {
        if (std::fabs(f[k]) <= tw) {
          vel = x[k];
          haveVel = true;
          break;
        }
      }
      if (haveVel) break;
      for (int k = 0; k < 2; ++k) {
        if (oppSigns(f[k], f[k + 1])) {
          xa = x[k]; fa = f[k]; xb = x[k + 1];
          bracket = true;
          break;
        }
      }
      if (bracket) break;
      const double den = 2.0 * ((f[2] - f[0]) * x[1] - (f[2] - f[1]) * x[0] - (f[1] - f[0]) * x[2]);
      const double num = x[1] * x[1] * (f[2] - f[0]) - x[0] * x[0] * (f[2] - f[1]) - x[2] * x[2] * (f[1] - f[0]);
      if (!(std::fabs(den) > tw * tv)) return VAJ_NO_INTERSECT;
      const double xv = num / den;
      if (!std::isfinite(xv)) return VAJ_NO_INTERSECT;
      if (xv < lo || xv > hi) return VAJ_NO_INTERSECT;
      const double fv = d(xv);
      if (!(std::fabs(fv) <= DBL_MAX_)) return VAJ_NO_INTERSECT;
      // Four sorted samples; keep the three around the smallest magnitude.
      double xs[4], fs[4];
      int m = 0;
      bool inserted = false;
      for (int k = 0; k < 3; ++k) {
        if (!inserted && xv < x[k]) {
          xs[m] = xv; fs[m] = fv; ++m;
          inserted = true;
        }
        xs[m] = x[k]; fs[m] = f[k]; ++m;
      }
      if (!inserted) {
        xs[m] = xv; fs[m] = fv; ++m;
      }
      for (int k = 0; k < 3; ++k) {
        if (oppSigns(fs[k], fs[k + 1])) {
          xa = xs[k]; fa = fs[k]; xb = xs[k + 1];
          bracket = true;
          break;
        }
      }
      if (bracket) break;
      int best = 0;
      for (int k = 1; k < 4; ++k) {
        if (std::fabs(fs[k]) < std::fabs(fs[best])) best = k;
      }
      const int first = std::clamp(best - 1, 0, 1);
      bool settled = true, cycles = round > 0;
      for (int k = 0; k < 3; ++k) {
        settled = settled && x[k] == xs[first + k] && f[k] == fs[first + k];
        cycles = cycles && xb2[k] == xs[first + k] && fb2[k] == fs[first + k];
        xb2[k] = x[k];
        fb2[k] = f[k];
        x[k] = xs[first + k];
        f[k] = fs[first + k];
      }
      // The samples came back as they were one or two rounds ago: every
      // later round repeats those rounds, with the same vertices and samples
      // (nothing new for the margin), until the rounds run out without a
      // bracket. The answer is that one.
      if (settled || cycles) return VAJ_NO_INTERSECT;
      if (x[0] == x[1] || x[1] == x[2]) {
        for (int k = 0; k < 3; ++k) {
          if (std::fabs(f[k]) <= tw) {
            vel = x[k];
            haveVel = true;
          }
        }
        if (!haveVel) return VAJ_NO_INTERSECT;
      }
    }
    if (!bracket && !haveVel) return VAJ_NO_INTERSECT;
  }
  if (way == nullptr) return VAJ_INTERSECT;
  if (!haveVel) {
    double fb = -fa;
    double mid = (xa + xb) / 2.0;
    for (int k = 0; k < 30; ++k) {
      if (std::fabs(xb - xa) <= ZERO_TOL) break;
      // An end on the crossing is the answer; the bracket's midpoint may lie
      // far from it.
      if (std::fabs(fa) <= 1e-6) {
        mid = xa;
        break;
      }
      if (std::fabs(fb) <= 1e-6) {
        mid = xb;
        break;
      }
      mid = (xa + xb) / 2.0;
      const double fm = d(mid);
      if (!std::isfinite(fm)) return VAJ_NO_INTERSECT;
      if (fa * fm >= 0.0) {
        xa = mid;
        fa = fm;
      } else {
        xb = mid;
        fb = fm;
      }
    }
    vel = mid;
  }
  double t = 0.0, aE = 0.0, s = 0.0;
  const MotionResult r =
      calcPhaseByVel(static_cast<GeneralPhaseType>(b->type & PHASE_KIND_MASK), b->param, b->accStart, b->velStart,
                     vel, t, aE, s);
  if (ipoFailed(r)) {
    // A constant-velocity phase has no time by velocity: its way comes
    // from the other phase.
    const double w = wayAtVel(*a, vel, tv);
    if (!std::isfinite(w)) return VAJ_NO_INTERSECT;
    *way = w;
    return VAJ_INTERSECT;
  }
  *way = s + b->wayStart;
  return VAJ_INTERSECT;
}

MotionResult MathVAJTrajectory::adaptDecToDecConst(double s, double v0, double a0, double vE, double aE, double j,
                                                   double& dec, double* t) noexcept {
  if (t != nullptr) t[0] = t[1] = t[2] = -1.0;
  if (t == nullptr || isZero(j)) return VAJ_E_PARAM;
  const double t9 = -a0 / j;
  const double vV = v0 + a0 * a0 / (2.0 * j);
  const double sP = t9 * vV - j * t9 * t9 * t9 / 6.0;
  const double e = aE / j;
  const double w = vV / j;
  const double m = (2.0 * j * (vV - vE) - aE * aE) / (2.0 * j * j);
  const double u = (sP + s) / j;
  const double h = -m / 2.0;
  if (isZero(h)) return VAJ_E_NO_REAL;
  const double c = (-h - w) * m / h;
  const double b = ((w - m - e * e / 6.0) * e + u) / (2.0 * h);
  const double disc = b * b - c;
  if (disc < 0.0) return VAJ_E_NO_REAL;
  double T1 = -b - std::sqrt(disc);
  if (std::fabs(T1) < ZERO_TOL) return VAJ_E_PARAM;
  double T2 = m / T1;
  double T3 = -T1 - e;
  if (T2 > -ZERO_TOL && T2 < 0.0) T2 = 0.0;
  if (T3 > -ZERO_TOL && T3 < 0.0) T3 = 0.0;
  if (std::fabs(T1 - t9) <= ZERO_TOL) T1 = t9;
  if (t9 > T1) return VAJ_E_NEG_TIME;
  if (T2 < 0.0 || T3 < 0.0) return VAJ_E_NEG_TIME;
  t[0] = T1 - t9;
  t[1] = T2;
  t[2] = T3;
  dec = -j * T1;
  return VAJ_OK;
}

MotionResult MathVAJTrajectory::adaptDecFromVelConstToJrkPos(double s, double v0, double vE, double aE, double j,
                                                             double& dec, double* t) noexcept {
  if (t != nullptr) t[0] = t[1] = t[2] = -1.0;
  if (t == nullptr || isZero(j)) return VAJ_E_PARAM;
  const double e = aE / j;
  const double m = (2.0 * j * (v0 - vE) + aE * aE) / (2.0 * j * j);
  const double u = (e * v0 - s) / j;
  const double c[3] = {v0 * m / j - m * m / 2.0, -e * m + e * e * e / 6.0 + u, v0 / j - m / 2.0};
  const double range[2] = {0.0, INF};
  double roots[2];
  std::int32_t n = math::MathBasicRoots::solve2DegreePolyAnalytical(c, range, roots, -1.0) & 0xFFFF;
  if (n <= 0 && !isZero(c[2])) {
    // A ramp started exactly on the braking limit (the secant search of the
    // free state aims there) touches the parabola: the discriminant is zero
    // but may come out a few ulps negative. Take the double root then.
    const double p = c[1] / c[2] / 2.0;
    const double d = p * p - c[0] / c[2];
    if (d < 0.0 && -d <= 1e-12 * std::max(p * p, std::fabs(c[0] / c[2])) && -p >= 0.0) {
      roots[0] = -p;
      n = 1;
    }
  }
  if (n <= 0) return VAJ_E_NO_REAL;
  const double T1 = roots[0];
  t[0] = T1;
  if (T1 < ZERO_TOL) return VAJ_E_NO_ROOT;
  t[1] = m / T1 - T1;
  t[2] = T1 + e;
  if (t[1] > -ZERO_TOL && t[1] < 0.0) t[1] = 0.0;
  if (t[2] > -ZERO_TOL && t[2] < 0.0) t[2] = 0.0;
  // The end deceleration lies beyond the one this ramp reaches (or the way is
  // too short for it): a negative time would run the jerk backwards.
  if (t[1] < 0.0 || t[2] < 0.0) return VAJ_E_NEG_TIME;
  dec = -j * T1;
  return VAJ_OK;
}

MotionResult MathVAJTrajectory::adaptDecToJrkPos(double s, double v0, double a0, double vE, double aE, double j,
                                                 double& dec, double* t) noexcept {
  if (t != nullptr) t[0] = t[1] = t[2] = -1.0;
  if (t == nullptr || isZero(j)) return VAJ_E_PARAM;
  const double t9 = -a0 / j;
  const double vV = v0 - a0 * t9 - j * t9 * t9 / 2.0;
  const MotionResult r = adaptDecFromVelConstToJrkPos(s + t9 * vV - j * t9 * t9 * t9 / 6.0, vV, vE, aE, j, dec, t);
  if (ipoFailed(r)) return r;
  t[0] -= t9;
  if (t[0] < ZERO_TOL) return VAJ_E_NO_ROOT;
  return VAJ_OK;
}

MotionResult MathVAJTrajectory::adaptJrkToDecConst(double s, double v0, double a0, double vE, double aE, double jMax,
                                                   double& jrk, double* t) noexcept {
  if (t != nullptr) t[0] = t[1] = -1.0;
  if (t == nullptr || isZero(aE)) return VAJ_E_PARAM;
  const double A = a0 / 12.0 + aE / 24.0 - a0 * a0 / (8.0 * aE);
  const double B = v0 * (aE - a0) / (2.0 * aE);
  const double C = (vE * vE - v0 * v0) / (2.0 * aE);
  double T;
  if (isZero(A)) {
    // The quadratic degenerates to a line in T.
    if (isZero(B)) return VAJ_E_NO_REAL;
    T = -(C - s) / B;
  } else {
    const double h = B / (2.0 * A);
    const double disc = h * h - (C - s) / A;
    if (disc < 0.0) return VAJ_E_NO_REAL;
    T = -h - std::sqrt(disc);
  }
  if (std::fabs(T) < ZERO_TOL) return VAJ_E_PARAM;
  jrk = (a0 - aE) / T;
  if (T < 0.0) return VAJ_E_NEG_TIME;
  const double tC = (vE - v0) / aE - (a0 + aE) / (2.0 * aE) * T;
  if (tC < 0.0) return VAJ_E_NEG_TIME;
  if (jrk - jMax > 0.001) return VAJ_E_DEC_TOO_HIGH;
  t[0] = T;
  t[1] = tC;
  return VAJ_OK;
}

}  // namespace motion::core::ipo
