// Seven-phase rest-to-rest trajectory.
#include "motion/core/ipo/traj_svaj_7ph.h"

#include <cmath>
#include <limits>

#include "motion/core/math/trace_sink.h"

namespace motion::core::ipo {

namespace {
constexpr double kInf = std::numeric_limits<double>::infinity();

// Takes the magnitude because isD2Unlimited does not treat large negative values as unlimited.
bool jerkUnlimited(double j) { return isD2Unlimited(std::fabs(j)); }

// Leaves way, positions and times alone: the builders set dWay afterwards, and determinePhases
// chains the rest.
void setPhase(PhaseDataSVAJ& p, double vS, double vE, double aS, double aE, double j, double dT, bool active) {
  p.vStart = vS;
  p.vEnd = vE;
  p.aStart = aS;
  p.aEnd = aE;
  p.jrk = j;
  p.dTime = dT;
  p.active = active;
}
}  // namespace

void TrajSVAJ7Ph::reset() {
  for (auto& p : m_phase) p = PhaseDataSVAJ{};
  dTimeTotal = -1.0;
}

double TrajSVAJ7Ph::getValByTime(double t, DerivOrder order) const {
  return getValByTimePhases(m_phase, 7, dTimeTotal, t, order);
}

double TrajSVAJ7Ph::getMaxAbsVal(DerivOrder order) const {
  double m = 0.0;
  for (const auto& p : m_phase) {
    if (!p.active) continue;
    switch (order) {
      case math::DERIV_INTEGRAL: m = std::fmax(m, std::fmax(std::fabs(p.sStart), std::fabs(p.sEnd))); break;
      case math::DERIV_0: m = std::fmax(m, std::fmax(std::fabs(p.vStart), std::fabs(p.vEnd))); break;
      case math::DERIV_1: m = std::fmax(m, std::fmax(std::fabs(p.aStart), std::fabs(p.aEnd))); break;
      case math::DERIV_2: m = std::fmax(m, std::fabs(p.jrk)); break;
      default: return 0.0;
    }
  }
  return m;
}

// With no active phase the untouched seeds come back: +infinity as minimum and -infinity as
// maximum.
double TrajSVAJ7Ph::getExtremeVal(DerivOrder order, bool max) const {
  if (order < math::DERIV_INTEGRAL || order > math::DERIV_2) return 0.0;
  double lo = kInf, hi = -kInf;
  for (const auto& p : m_phase) {
    if (!p.active) continue;
    double a, b;
    switch (order) {
      case math::DERIV_INTEGRAL: a = p.sStart; b = p.sEnd; break;
      case math::DERIV_0: a = p.vStart; b = p.vEnd; break;
      case math::DERIV_1: a = p.aStart; b = p.aEnd; break;
      default: a = b = p.jrk; break;
    }
    lo = std::fmin(lo, std::fmin(a, b));
    hi = std::fmax(hi, std::fmax(a, b));
  }
  return max ? hi : lo;
}

// The signs of the limits are dropped; the direction comes from dWay alone. One of the two
// builders fills velocities, durations and ways of the phases, and the loop at the end chains them
// from the start time and position that phase 1 already has.
MotionResult TrajSVAJ7Ph::determinePhases(double dWay, double velMax, double accMax, double jrk) {
  // A NaN would raise the invalid flag in the first comparison below.
  if (std::isnan(dWay) || std::isnan(velMax) || std::isnan(accMax) || std::isnan(jrk)) {
    return IPO_E_NO_SOLUTION;
  }
  velMax = std::fabs(velMax);
  accMax = std::fabs(accMax);
  const double jAbs = std::fabs(jrk);
  const double dir = dWay > 0.0 ? 1.0 : -1.0;
  const bool withoutJrk = jerkUnlimited(jAbs);
  const bool wayToGo = std::fabs(dWay) > 1e-12;
  // Without an acceleration limit, or without a velocity limit where a way
  // is left for the constant velocity, the phases would divide by zero. An
  // endless way never comes to rest: its end time would read inf - inf.
  // The jerk-limited phases without velocity and way are all of zero length
  // and are built as usual. The trapezoid under an endless acceleration
  // limit would take its way as 0 times infinity.
  if (accMax == 0.0 || (velMax == 0.0 && (withoutJrk || wayToGo)) || (withoutJrk && std::isinf(accMax)) ||
      !std::isfinite(dWay)) {
    // Limits that allow no motion are acceptable when there is no way to go: the result is then a
    // plan of zero length, not an error.
    if (wayToGo || !std::isfinite(dWay)) {
      return IPO_E_NO_SOLUTION;
    }
    for (auto& p : m_phase) {
      p.active = false;
      p.dTime = p.dWay = 0.0;
      p.vStart = p.vEnd = p.aStart = p.aEnd = p.jrk = 0.0;
    }
  } else if (withoutJrk) {
    determinePhasesSymmetricWithoutJrk(dWay, velMax, accMax, dir);
  } else {
    const MotionResult r = determinePhasesSymmetric(dWay, velMax, accMax, jAbs, dir);
    if (ipoFailed(r)) {
      return r;
    }
  }
  for (int i = 0; i < 7; ++i) {
    PhaseDataSVAJ& p = m_phase[i];
    if (i > 0) {
      p.sStart = m_phase[i - 1].sEnd;
      p.tStart = m_phase[i - 1].tEnd;
    }
    // Uses the stored way instead of evaluating the phase again, so the remainder that the builder
    // gave to the cruise phase is kept and the end position matches dWay.
    p.sEnd = p.active ? p.sStart + p.dWay : p.sStart;
    p.tEnd = p.active ? p.tStart + p.dTime : p.tStart;
  }
  dTimeTotal = m_phase[6].tEnd - m_phase[0].tStart;
  return IPO_OK;
}

MotionResult TrajSVAJ7Ph::determinePhasesSymmetric(double dWay, double v, double a, double J, double dir) {
  bool constAcc = true;
  double accPart;
  // The velocity limit is reached before the acceleration limit, so the acceleration peaks at
  // sqrt(J * v). With a = 4, J = 2 and v = 2, 16 / 2 = 8 exceeds 2 and a becomes 2. accPart is the
  // way of one speed-up made of two jerk ramps, here 2 * 2 / 2 = 2.
  if (a * a / J > v) {
    constAcc = false;
    a = std::fabs(std::sqrt(J * v));
    accPart = a * v / J;
  } else {
    accPart = a * a * a / (J * J);
  }
  const double absWay = std::fabs(dWay);
  // Too short even for the two ramp pairs, so acceleration and velocity both shrink, from way = 2
  // * a^3 / J^2. A way of 2 with J = 1 gives a = 1 and v = 1.
  if (absWay < 2.0 * accPart) {
    constAcc = false;
    a = std::fabs(std::cbrt(dWay * J * J / 2.0));
    v = std::fabs(a * a / J);
  } else if (constAcc) {
    const double t1 = a / J;
    const double t2 = v / a - t1;
    // The acceleration limit is reached but the velocity limit is not. The reduced velocity solves
    // v^2 + v * a^2 / J - a * way = 0 between a^2 / J and the old limit: a = 1, J = 1 and a way of
    // 6 give v = 2.
    if (absWay < 2.0 * (a * v / J + (t2 + t1) * t2 * a / 2.0)) {
      const double c[3] = {-a * absWay, a * a / J, 1.0};
      const double range[2] = {a * a / J, v};
      double roots[2];
      if (math::MathBasicRoots::solve2DegreePolyAnalytical(c, range, roots, -1.0) < 1) {
        MATH_TRACE_ERR("No solution for svaj trajectory found with parameters dWay:%.16e, velMax:%.16e, accMax:%.16e, jrkAbs:%.16e.",
                       dWay, v, a, J);
        return IPO_E_NO_SOLUTION;
      }
      v = std::fabs(roots[0]);
    }
  }
  const double V = v * dir, A = a * dir, Jd = J * dir;
  const double t1 = a / J;
  const double v1 = dir * a * a / (2.0 * J);
  // Time at constant acceleration, after both jerk ramps have taken v1. For V = 2, v1 = 0.5 and A
  // = 1 it is 1. A is 0 for a zero way, where the quotient would be undefined.
  const double t2 = constAcc && A != 0.0 ? (V - 2.0 * v1) / A : 0.0;
  setPhase(m_phase[0], 0.0, v1, 0.0, A, Jd, t1, true);
  setPhase(m_phase[1], v1, V - v1, A, A, 0.0, t2, constAcc);
  setPhase(m_phase[2], V - v1, V, A, 0.0, -Jd, t1, true);
  setPhase(m_phase[4], V, V - v1, 0.0, -A, -Jd, t1, true);
  setPhase(m_phase[5], V - v1, v1, -A, -A, 0.0, t2, constAcc);
  setPhase(m_phase[6], v1, 0.0, -A, 0.0, Jd, t1, true);
  double sum = 0.0;
  // The cruise phase is left out here, because it receives whatever the other six do not cover,
  // including their rounding.
  for (int i : {0, 1, 2, 4, 5, 6}) {
    PhaseDataSVAJ& p = m_phase[i];
    p.dWay = p.active ? Phase2Der::calcValByHorner(p.dTime, math::DERIV_INTEGRAL, p.jrk, p.aStart, p.vStart, 0.0) : 0.0;
    sum += p.dWay;
  }
  const double rest = dWay - sum;
  PhaseDataSVAJ& p4 = m_phase[3];
  const bool cruise = std::fabs(rest) > 1e-12 && V != 0.0;
  setPhase(p4, V, V, 0.0, 0.0, 0.0, cruise ? rest / V : 0.0, cruise);
  p4.dWay = cruise ? rest : 0.0;
  return IPO_OK;
}

void TrajSVAJ7Ph::determinePhasesSymmetricWithoutJrk(double dWay, double v, double a, double dir) {
  bool cruise = true;
  // v^2 / a is the way needed to speed up and brake. With a way of 4, a = 1 and v = 3, 4 is less
  // than 9, so the peak drops to 2 and there is no cruise.
  if (std::fabs(dWay) < v * v / a) {
    v = std::sqrt(std::fabs(dWay) * a);
    cruise = false;
  }
  const double V = v * dir, A = a * dir;
  for (int i : {0, 2, 4, 6}) {
    setPhase(m_phase[i], 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, false);
    m_phase[i].dWay = 0.0;
  }
  m_phase[2].vStart = m_phase[2].vEnd = V;
  m_phase[4].vStart = m_phase[4].vEnd = V;
  setPhase(m_phase[1], 0.0, V, A, A, 0.0, V / A, true);
  m_phase[1].dWay = Phase2Der::calcValByHorner(V / A, math::DERIV_INTEGRAL, 0.0, A, 0.0, 0.0);
  setPhase(m_phase[5], V, 0.0, -A, -A, 0.0, V / A, true);
  m_phase[5].dWay = Phase2Der::calcValByHorner(V / A, math::DERIV_INTEGRAL, 0.0, -A, V, 0.0);
  const double rest = dWay - (m_phase[1].dWay + m_phase[5].dWay);
  cruise = cruise && V != 0.0;
  setPhase(m_phase[3], V, V, 0.0, 0.0, 0.0, cruise ? rest / V : 0.0, cruise);
  m_phase[3].dWay = cruise ? rest : 0.0;
}

// Stretches the plan to dTime by bisecting the velocity limit. If the fastest plan already needs
// dTime or more, that plan stays in the phases and IPO_TIME_TOO_LONG is returned.
MotionResult TrajSVAJ7Ph::determinePhasesByTime(double dTime, double dWay, double velMax, double accMax, double jrk) {
  MotionResult r = determinePhases(dWay, velMax, accMax, jrk);
  if (ipoFailed(r)) {
    return r;
  }
  if (dTimeTotal >= dTime) {
    return IPO_TIME_TOO_LONG;
  }
  double lower = 0.0;
  // The velocity really reached is the upper bound, since a higher limit would not change the
  // plan.
  double upper = getMaxAbsVal(math::DERIV_0);
  for (int i = 0; i < 10; ++i) {
    const double v = (lower + upper) / 2.0;
    r = determinePhases(dWay, v, accMax, jrk);
    if (ipoFailed(r)) {
      lower = v;
    } else if (std::fabs(dTimeTotal - dTime) <= 0.002) {
      return IPO_OK;
    } else if (dTime >= dTimeTotal) {
      upper = v;
    } else {
      lower = v;
    }
  }
  // The upper bound belongs to a plan that did not exceed dTime, so the phases end up with a
  // usable plan even though the return value reports that the tolerance of 0.002 was missed.
  r = determinePhases(dWay, upper, accMax, jrk);
  if (ipoFailed(r)) {
    return r;
  }
  return IPO_TIME_NOT_CONVERGED;
}

}  // namespace motion::core::ipo
