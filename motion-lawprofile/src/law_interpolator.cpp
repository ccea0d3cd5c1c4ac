/*
 * Sizes and evaluates interpolating laws that reach given boundary velocities, most of them under
 * limits on velocity, acceleration or jerk. initNF calls precalcInterpolator, which stores phase
 * lengths, accelerations and positions in members; calculateNF reads those members, and
 * calculateDyn and getCharacteristicNF build on calculateNF, so sizing has to come first. The
 * velocity trapezoids are sized directly for x from 0 to 1. LawIntAcc, LawIntSin and LawIntJrk are
 * sized in unscaled time, which is then divided by its total while m_gainX is multiplied by it.
 * After a change to a limit or boundary velocity the sizing must run again, because the stored
 * phases no longer fit.
 */
#include "motion/flexprofile/law_interpolator.h"

#include <cmath>
#include <initializer_list>

#include "motion/flexprofile/pegasus.h"

namespace motion::flexprofile {

namespace {

constexpr double kTwoPi = 6.283185307179586;
constexpr double kEightPiSq = 78.95683520871486;
// A sized phase may come out a rounding error below zero.
constexpr double kPhaseTolerance = 1e-10;

// Compares magnitudes but returns the signed value: 3 against -5 gives -5. On a tie current stays.
double signedMomentPick(double current, double candidate) {
  return std::fabs(candidate) > std::fabs(current) ? candidate : current;
}

}  // namespace

// --- shared trapezoid ----------------------------------------------------------

namespace {

// Works on a finished profile: S1 and S2 are the positions at the ends of phases one and two, so
// integrate must have run. a3 counts as a deceleration, so the third phase has acceleration -a3,
// and a negative a3 speeds up.
double evaluateTrapez(const TrapezProfile& p, FML_Derivation d, double x, double vL) {
  const double T1 = p.T1, T2 = p.T2, S1 = p.S1, S2 = p.S2, a1 = p.a1, a3 = p.a3;
  const double vm = vL + a1 * T1;
  if (x >= 0.0 && x <= T1) {
    switch (d) {
      case 0:
        return vL * x + 0.5 * a1 * x * x;
      case 1:
        return vL + a1 * x;
      case 2:
        return a1;
      default:
        return 0.0;
    }
  }
  // x = T1 was already answered by the first phase, so the acceleration there is a1, not 0. x = T1
  // + T2 belongs to the cruise when T2 is above zero.
  if (x >= T1 && x <= T1 + T2) {
    const double u = x - T1;
    switch (d) {
      case 0:
        return S1 + vm * u;
      case 1:
        return vm;
      default:
        return 0.0;
    }
  }
  if (x > T1 + T2 && x <= 1.0) {
    const double u = x - T1 - T2;
    switch (d) {
      case 0:
        return S2 + vm * u - 0.5 * a3 * u * u;
      case 1:
        return vm - a3 * u;
      case 2:
        return -a3;
      default:
        return 0.0;
    }
  }
  return 0.0;
}

// Fills the running positions from times and accelerations, which must be final by then. With vL =
// 0, a1 = a3 = 4, T1 = T3 = 0.5 and T2 = 0 it gives S1 = S2 = 0.5 and S3 = 0.5 + 1 - 0.5 = 1.
void integrate(TrapezProfile& p, double vL) {
  const double vm = vL + p.a1 * p.T1;
  p.S1 = vL * p.T1 + 0.5 * p.a1 * p.T1 * p.T1;
  p.S2 = p.S1 + vm * p.T2;
  p.S3 = p.S2 + vm * p.T3 - 0.5 * p.a3 * p.T3 * p.T3;
}

}  // namespace

namespace {

// Characteristic values of a trapezoid law through its virtual evaluation.
template <typename L>
FML_Result trapezCharacteristic(const L& law, const TrapezProfile& p, double vL, FML_CharacteristicType type,
                                double eps, double* value) {
  const double m = p.T1 + 0.5 * p.T2;
  auto v = [&](double x) { return law.calculateNF(1, x); };
  auto a = [&](double x) { return law.calculateNF(2, x); };
  switch (type) {
    case 0:
      *value = std::fmax(std::fmax(v(m), v(0.0)), v(1.0));
      return K_FML_S_OK;
    case 4:
      *value = std::fmin(std::fmin(vL, v(m)), v(1.0));
      return K_FML_S_OK;
    case 1:
      *value = std::fmax(std::fmax(p.a1, -p.a3), a(m));
      return K_FML_S_OK;
    case 5:
      *value = std::fmin(std::fmin(p.a1, -p.a3), a(m));
      return K_FML_S_OK;
    case 2:
    case 6:
      *value = 0.0;
      return K_FML_S_OK;
    case 3: {
      // With constant acceleration the product v * a is linear within a ramp, so its extremes sit
      // at the ramp ends. eps moves the inner samples into the ramps; exactly at T1 + T2 a cruise
      // would answer with acceleration 0.
      double r = law.calculateDyn(0, 0.0);
      r = signedMomentPick(r, law.calculateDyn(0, 1.0));
      r = signedMomentPick(r, law.calculateDyn(0, p.T1 - eps));
      r = signedMomentPick(r, law.calculateDyn(0, p.T1 + p.T2 + eps));
      *value = r;
      return K_FML_S_OK;
    }
    default:
      *value = 0.0;
      return K_FML_E_NOTIMPL;
  }
}

// d = 0 is v * a; d = 1 is its derivative v * j + a^2, whose zeros mark the inner extremes. The
// values come through calculateNF, so the result follows the stored phases.
template <typename L>
double momentOf(const L& law, FML_Derivation d, double x) {
  if (d == 0) {
    return law.calculateNF(1, x) * law.calculateNF(2, x);
  }
  if (d == 1) {
    const double a = law.calculateNF(2, x);
    return law.calculateNF(1, x) * law.calculateNF(3, x) + a * a;
  }
  return 0.0;
}

bool profileFinite(const TrapezProfile& p) {
  const double v[8] = {p.T1, p.T2, p.T3, p.S1, p.S2, p.S3, p.a1, p.a3};
  for (double x : v) {
    if (!std::isfinite(x)) {
      return false;
    }
  }
  return true;
}

// Lets a phase be as low as -1e-10 without clamping it to zero. Positions are not tested, since
// this runs before integrate has filled them.
bool phasesUsable(const TrapezProfile& p) {
  return std::isfinite(p.T1) && std::isfinite(p.T2) && std::isfinite(p.T3) && p.T1 >= -kPhaseTolerance &&
         p.T2 >= -kPhaseTolerance && p.T3 >= -kPhaseTolerance;
}

}  // namespace

void LawGGVelTrapez::store(const TrapezProfile& p) {
  m_T1 = p.T1;
  m_T2 = p.T2;
  m_T3 = p.T3;
  m_S1 = p.S1;
  m_S2 = p.S2;
  m_S3 = p.S3;
  m_a1 = p.a1;
  m_a3 = p.a3;
}

void LawIntAcc::store(const TrapezProfile& p) {
  m_T1 = p.T1;
  m_T2 = p.T2;
  m_T3 = p.T3;
  m_S1 = p.S1;
  m_S2 = p.S2;
  m_S3 = p.S3;
  m_a1 = p.a1;
  m_a3 = p.a3;
}

void LawIntSin::store(const TrapezProfile& p) {
  m_T1 = p.T1;
  m_T2 = p.T2;
  m_T3 = p.T3;
  m_S1 = p.S1;
  m_S2 = p.S2;
  m_S3 = p.S3;
  m_a1 = p.a1;
  m_a3 = p.a3;
}

// --- LawGGVelTrapez ------------------------------------------------------------

LawGGVelTrapez::LawGGVelTrapez() {
  m_boundingTypeLeft = kBoundFree;
  m_boundingTypeRight = kBoundFree;
}

FML_Result LawGGVelTrapez::checkValid(FML_SegmentValidStatus* status) const {
  *status = K_FML_VALID;
  return K_FML_S_OK;
}

FML_Result LawGGVelTrapez::initNF() { return precalcInterpolator(); }

double LawGGVelTrapez::calculateNF(FML_Derivation d, double x) const {
  return evaluateTrapez(profile(), d, x, m_boundaryLeft[0]);
}

double LawGGVelTrapez::calculateDyn(FML_Derivation d, double x) const { return momentOf(*this, d, x); }

FML_Result LawGGVelTrapez::getCharacteristicNF(FML_CharacteristicType type, double* value) const {
  return trapezCharacteristic(*this, profile(), m_boundaryLeft[0], type, 1e-5, value);
}

FML_Result LawGGVelTrapez::precalcInterpolator() {
  const double vL = m_boundaryLeft[0];
  const double vR = m_boundaryRight[0];
  // Two ramps with equal acceleration and no cruise must cover stroke 1 in time 1, which gives vm
  // = 1 +/- 0.5 * s. The radicand equals 2 * (1 - vL)^2 + 2 * (1 - vR)^2, so both roots are real.
  // From rest to rest s = 2 and the candidates are 2 and 0; the root 2 gives a = 4 and T1 = T3 =
  // 0.5.
  const double s = std::sqrt(4.0 - 4.0 * vL - 4.0 * vR + 2.0 * vL * vL + 2.0 * vR * vR);
  const double vmA = 1.0 + 0.5 * s;
  const double vmB = 1.0 - 0.5 * s;
  FML_traceToHook(K_FML_TRACE_INFO, 0xFFFFFFFFu, "------------");
  FML_traceToHook(K_FML_TRACE_INFO, 0xFFFFFFFFu, "dMnf %f  dmnf2 %f", vmA, vmB);
  TrapezProfile p = profile();
  auto size = [&](double vm) {
    const double a = 2.0 * vm - vL - vR;
    if (a == 0.0) {
      return false;  // both velocities at the mean: no ramp shape exists
    }
    p.a1 = p.a3 = a;
    p.T1 = (vm - vL) / a;
    p.T2 = 0.0;
    p.T3 = (vm - vR) / a;
    return true;
  };
  const double larger = vmA > vmB ? vmA : vmB;
  const double smaller = vmA > vmB ? vmB : vmA;
  if (!size(larger)) {
    return K_FML_E_CHECK_LIMIT_UNREACHABLE;
  }
  FML_traceToHook(K_FML_TRACE_INFO, 0xFFFFFFFFu, "POS T1: %f, T2: %f, T3: %f    Gesamt: %f", p.T1, 0.0, p.T3,
                  p.T1 + p.T3);
  // A negative time means the larger root does not fit, so the smaller is tried. For vL = 1.5 and
  // vR = 2 the larger root 1.79 gives T1 = 3.58 and T3 = -2.58; the smaller, 0.21, gives a =
  // -3.08, T1 = 0.42 and T3 = 0.58.
  if (p.T1 < 0.0 || p.T3 < 0.0) {
    FML_traceToHook(K_FML_TRACE_INFO, 0xFFFFFFFFu, "dMnf %f  dmnf2 %f, v1: %f", vmA, vmB, smaller);
    if (!size(smaller)) {
      return K_FML_E_CHECK_LIMIT_UNREACHABLE;
    }
    FML_traceToHook(K_FML_TRACE_INFO, 0xFFFFFFFFu, "NEG T1: %f, T2: %f, T3: %f    Gesamt: %f", p.T1, 0.0, p.T3,
                    p.T1 + p.T3);
  }
  if (!phasesUsable(p)) {
    return K_FML_E_CHECK_LIMIT_UNREACHABLE;
  }
  integrate(p, vL);
  FML_traceToHook(K_FML_TRACE_INFO, 0xFFFFFFFFu, "S1: %f, S2: %f, S3: %f   SGesamt: %f", p.S1, p.S2, p.S3,
                  p.S1 + p.S2 + p.S3);
  store(p);
  return K_FML_S_OK;
}

FML_Result LawGGVelTrapezAcc::precalcInterpolator() {
  const double A = m_limitsStart[1];
  const double vL = m_boundaryLeft[0];
  const double vR = m_boundaryRight[0];
  if (std::fabs(A) < 0.001) {
    return K_FML_E_CHECK_ACCLIMIT_INVALID;
  }
  TrapezProfile p = profile();
  const double dv = vL - vR;
  // Of the two ramp times the smaller is the usable one: with rest at both ends and A = 5, delta
  // is 5 and the roots are 0.28 and 0.72. Two ramps of 0.72 would leave a negative cruise, while
  // 0.28 leaves T2 = 0.45.
  auto sameSide = [&](double delta, double c) {
    const double r = 0.5 * std::sqrt(delta);
    const double t1 = (c + r) / A;
    const double t2 = (c - r) / A;
    return t1 < t2 ? t1 : t2;
  };
  if (vL <= 1.0 && vR <= 1.0) {
    p.a1 = A;
    p.a3 = A;
    const double delta = A * A + 2.0 * A * (vL + vR) - dv * dv - 4.0 * A;
    // Below zero, A is too weak for the stroke; from rest to rest delta is A * A - 4 * A, which is
    // negative for A between 0 and 4. This exit writes the two accelerations to the members and
    // leaves times and positions alone.
    if (delta < 0.0) {
      m_a1 = p.a1;
      m_a3 = p.a3;
      return K_FML_E_CHECK_LIMIT_UNREACHABLE;
    }
    p.T1 = sameSide(delta, 0.5 * (A + vR - vL));
  } else if (vL <= 1.0) {
    p.a1 = A;
    p.a3 = -A;
    // The cruise lies between the two velocities, so both ramps change speed in the same direction
    // and a3 has the opposite sign of a1. vL = 0, vR = 2 and A = 4 give den = 16, T1 = T3 = 0.25,
    // T2 = 0.5 and a cruise at 1.
    const double den = 2.0 * A * (A + vL - vR);
    if (den == 0.0) {
      return K_FML_E_CHECK_LIMIT_UNREACHABLE;  // limit equals the velocity change: no cruise exists
    }
    p.T1 = -(dv * dv + 2.0 * A * vL - 2.0 * A) / den;
  } else if (vR <= 1.0) {
    p.a1 = -A;
    p.a3 = A;
    const double den = 2.0 * A * (A - vL + vR);
    if (den == 0.0) {
      return K_FML_E_CHECK_LIMIT_UNREACHABLE;
    }
    p.T1 = (2.0 * A * vL - dv * dv - 2.0 * A) / den;
  } else {
    p.a1 = -A;
    p.a3 = -A;
    const double delta = A * A - 2.0 * A * (vL + vR) - dv * dv + 4.0 * A;
    if (delta < 0.0) {
      m_a1 = p.a1;
      m_a3 = p.a3;
      return K_FML_E_CHECK_LIMIT_UNREACHABLE;
    }
    p.T1 = sameSide(delta, 0.5 * (A - vR + vL));
  }
  // T3 follows from the velocity change still open after the first ramp, and T2 is the rest of the
  // unit time. With vL = 0, vR = 2 and A = 1, T1 and T3 both come out as 1, and T2 = -1 is then
  // refused.
  p.T3 = (p.a1 * p.T1 + vL - vR) / p.a3;
  p.T2 = 1.0 - p.T1 - p.T3;
  FML_traceToHook(K_FML_TRACE_INFO, 0xFFFFFFFFu, "T1: %f, T2: %f, T3: %f", p.T1, p.T2, p.T3);
  if (!phasesUsable(p)) {
    return K_FML_E_CHECK_LIMIT_UNREACHABLE;  // the limit is below the velocity change
  }
  integrate(p, vL);
  store(p);
  return K_FML_S_OK;
}

FML_Result LawGGVelTrapezVel::precalcInterpolator() {
  const double V = m_limitsStart[0];
  const double vL = m_boundaryLeft[0];
  const double vR = m_boundaryRight[0];
  if (V == 0.0) {
    return K_FML_E_CHECK_VELLIMIT_INVALID;
  }
  // The cruise velocity V must lie beyond both boundary velocities on the
  // side of the mean velocity 1; otherwise no profile of this shape exists.
  if (vL > 1.0 || vR > 1.0) {
    return K_FML_E_CHECK_LIMIT_UNREACHABLE;
  }
  // Unit stroke and equal accelerations fix T1 through this sum of squares. For rest at both ends
  // and V = 1.5, den is 4.5 and T1, T2 and T3 are each 1/3.
  const double den = (V - vL) * (V - vL) + (V - vR) * (V - vR);
  if (den == 0.0 || V - vL == 0.0) {
    return K_FML_E_CHECK_LIMIT_UNREACHABLE;
  }
  TrapezProfile p = profile();
  p.T1 = 2.0 * (V - vL) * (V - 1.0) / den;
  // Written as a negation so that a NaN is refused too. V = 1 gives T1 = 0 and is refused as well;
  // from rest to rest V = 2 is the highest value accepted, with T1 = 0.5.
  if (!(p.T1 > 0.0) || p.T1 > 0.5) {
    return K_FML_E_CHECK_LIMIT_UNREACHABLE;
  }
  p.T3 = p.T1 * (V - vR) / (V - vL);
  p.a1 = p.a3 = (V - vL) / p.T1;
  p.T2 = 1.0 - p.T1 - p.T3;
  if (!phasesUsable(p)) {
    return K_FML_E_CHECK_LIMIT_UNREACHABLE;
  }
  integrate(p, vL);
  store(p);
  return K_FML_S_OK;
}

// --- LawIntAcc / LawIntSin ------------------------------------------------------

namespace {

// Shared sizing of the three-phase interpolators; sine ramps cover their
// velocity change in twice the time with half the mean acceleration.
FML_Result sizeThreePhase(bool sine, double vL, double vR, double V, double A, double D, TrapezProfile& p) {
  if (A <= 0.0 || D <= 0.0) {
    return K_FML_E_CHECK_ACCLIMIT_INVALID;
  }
  if (V <= 0.0) {
    return K_FML_E_CHECK_VELLIMIT_INVALID;
  }
  // These two factors carry the difference between the ramp shapes: a linear ramp of length T
  // gains a * T and covers 0.5 * a * T^2 beyond its start velocity, a sine ramp gains half of
  // each.
  const double ramp = sine ? 2.0 : 1.0;
  const double dist = sine ? 0.25 : 0.5;
  // Signs come from where V lies: a1 is the acceleration of the first ramp, a3 the deceleration of
  // the last. V = vL takes -A, with T1 = 0.
  p.a1 = V - vL > 0.0 ? A : -A;
  p.a3 = V - vR > 0.0 ? D : -D;
  p.T1 = ramp * std::fabs(V - vL) / A;
  p.T3 = ramp * std::fabs(vR - V) / D;
  p.S1 = vL * p.T1 + dist * p.a1 * p.T1 * p.T1;
  double r3 = vR * p.T3 + dist * p.a3 * p.T3 * p.T3;
  // Enough stroke is left for a cruise at V. With rest at both ends, V = 1 and A = D = 4, both
  // ramps take 0.25 and cover 0.125, so T2 = 0.75 and the total time is 1.25.
  if (p.S1 + r3 <= 1.0) {
    p.T2 = (1.0 - p.S1 - r3) / V;
    p.S2 = p.S1 + V * p.T2;
    p.S3 = p.S2 + r3;
    return K_FML_S_OK;
  }
  // The ramps alone overrun the stroke, so V is given up and a peak vm is solved for. For linear
  // ramps from rest to rest with V = 2 and A = D = 1, the full ramps would cover 4; instead s = 2,
  // T1 = T3 = 1 and vm = 1.
  p.T2 = 0.0;
  double vm = 0.0;
  if (!sine) {
    const double w = vL * (A + D);
    const double s = std::sqrt((A + D) * (D * vL * vL + A * vR * vR + 2.0 * A * D));
    const double t1 = (s - w) / (A * (A + D));
    const double t2 = -(s + w) / (A * (A + D));
    p.T1 = t1 > t2 ? t1 : t2;
    vm = vL + p.a1 * p.T1;
    p.T3 = (vm - vR) / p.a3;
  } else {
    const double a1 = p.a1;
    const double a3 = p.a3;
    // Unequal signed rates lead to a quadratic with a1 + a3 as divisor; opposite rates of equal
    // size make that sum zero and are refused. Equal rates have their own shorter formula below.
    if (a1 != a3) {
      const double sum = a1 + a3;
      const double radicand = sum * (a3 * vL * vL + a1 * vR * vR + a1 * a3);
      if (sum == 0.0 || radicand < 0.0) {
        return K_FML_E_CHECK_LIMIT_UNREACHABLE;  // the velocity passes the limit: no ramp pair fits
      }
      const double w = vL * sum;
      const double s = std::sqrt(radicand);
      const double t1 = -2.0 * (w - s) / (a1 * sum);
      const double t2 = -2.0 * (w + s) / (a1 * sum);
      p.T1 = t1 > t2 ? t1 : t2;
    } else {
      const double radicand = 2.0 * a1 + 2.0 * vL * vL + 2.0 * vR * vR;
      if (radicand < 0.0) {
        return K_FML_E_CHECK_LIMIT_UNREACHABLE;
      }
      const double s = std::sqrt(radicand);
      const double t1 = (s - 2.0 * vL) / a1;
      const double t2 = (-2.0 * vL - s) / a1;
      p.T1 = t1 > t2 ? t1 : t2;
    }
    vm = vL + 0.5 * a1 * p.T1;
    p.T3 = (vR - vm) / (-0.5 * a3);
  }
  if (!std::isfinite(p.T1) || !std::isfinite(p.T3) || p.T1 < -kPhaseTolerance || p.T3 < -kPhaseTolerance) {
    return K_FML_E_CHECK_LIMIT_UNREACHABLE;
  }
  // S1 and r3 still describe the full ramps to V, so both are computed anew from the new ramp
  // times.
  p.S1 = vL * p.T1 + dist * p.a1 * p.T1 * p.T1;
  r3 = vR * p.T3 + dist * p.a3 * p.T3 * p.T3;
  p.S2 = p.S1;
  p.S3 = p.S2 + r3;
  return K_FML_S_OK;
}

}  // namespace

LawIntAcc::LawIntAcc() {
  m_boundingTypeLeft = kBoundFree;
  m_boundingTypeRight = kBoundFree;
}

FML_Result LawIntAcc::initNF() { return precalcInterpolator(); }

FML_Result LawIntAcc::precalcInterpolator() {
  TrapezProfile p = profile();
  const FML_Result r = sizeThreePhase(false, m_boundaryLeft[0], m_boundaryRight[0], std::fabs(m_limitsStart[0]),
                                      std::fabs(m_limitsStart[1]), std::fabs(m_limitsEnd[1]), p);
  if (FML_FAILED(r)) {
    // A refused sizing leaves the phases it computed (gain and normalisation
    // stay as they were).
    if (profileFinite(p)) {
      store(p);
    }
    return r;
  }
  // Taken before m_gainX changes, so that an overflow found after rescaling can be undone.
  const SizingState saved = saveSizing();
  const double t = p.T1 + p.T2 + p.T3;
  if (!(t > 0.0) || !std::isfinite(t)) {
    return K_FML_E_CHECK_LIMIT_UNREACHABLE;
  }
  // Sizing ran in time units in which the stroke takes t; from here x is to run over [0, 1]. Times
  // shrink by t and accelerations grow by t^2, while positions stay. With t = 1.25 an acceleration
  // of 4 becomes 6.25 and a ramp of 0.25 becomes 0.2.
  m_gainX *= t;
  recalcNormValues();
  p.T1 /= t;
  p.T2 /= t;
  p.T3 /= t;
  p.a1 *= t * t;
  p.a3 *= t * t;
  rescaleStored(t);
  if (!profileFinite(p) || !std::isfinite(m_gainX)) {
    restoreSizing(saved);
    return K_FML_E_CHECK_LIMIT_UNREACHABLE;
  }
  store(p);
  // A stroke that misses 1 is reported, the sizing stays done.
  return std::fabs(p.S3 - 1.0) > 1e-10 ? K_FML_E_CHECK_LIMIT_UNREACHABLE : K_FML_S_OK;
}

double LawIntAcc::calculateNF(FML_Derivation d, double x) const {
  return evaluateTrapez(profile(), d, x, m_boundaryLeft[0]);
}

double LawIntAcc::calculateDyn(FML_Derivation d, double x) const { return momentOf(*this, d, x); }

FML_Result LawIntAcc::getCharacteristicNF(FML_CharacteristicType type, double* value) const {
  return trapezCharacteristic(*this, profile(), m_boundaryLeft[0], type, 0.001, value);
}

LawIntSin::LawIntSin() {
  m_boundingTypeLeft = kBoundFree;
  m_boundingTypeRight = kBoundFree;
}

FML_Result LawIntSin::initNF() { return precalcInterpolator(); }

// Same course as in LawIntAcc; only the sine flag handed to sizeThreePhase differs, so a change to
// the rescaling steps belongs in both.
FML_Result LawIntSin::precalcInterpolator() {
  TrapezProfile p = profile();
  const FML_Result r = sizeThreePhase(true, m_boundaryLeft[0], m_boundaryRight[0], std::fabs(m_limitsStart[0]),
                                      std::fabs(m_limitsStart[1]), std::fabs(m_limitsEnd[1]), p);
  if (FML_FAILED(r)) {
    // A refused sizing leaves the phases it computed (gain and normalisation
    // stay as they were).
    if (profileFinite(p)) {
      store(p);
    }
    return r;
  }
  const SizingState saved = saveSizing();
  const double t = p.T1 + p.T2 + p.T3;
  if (!(t > 0.0) || !std::isfinite(t)) {
    return K_FML_E_CHECK_LIMIT_UNREACHABLE;
  }
  m_gainX *= t;
  recalcNormValues();
  p.T1 /= t;
  p.T2 /= t;
  p.T3 /= t;
  p.a1 *= t * t;
  p.a3 *= t * t;
  rescaleStored(t);
  if (!profileFinite(p) || !std::isfinite(m_gainX)) {
    restoreSizing(saved);
    return K_FML_E_CHECK_LIMIT_UNREACHABLE;
  }
  store(p);
  // A stroke that misses 1 is reported, the sizing stays done.
  return std::fabs(p.S3 - 1.0) > 1e-10 ? K_FML_E_CHECK_LIMIT_UNREACHABLE : K_FML_S_OK;
}

double LawIntSin::calculateNF(FML_Derivation d, double x) const {
  const TrapezProfile p = profile();
  const double vL = m_boundaryLeft[0];
  const double vm = vL + 0.5 * p.a1 * p.T1;
  if (d > 3) {
    return 0.0;
  }
  // The strict bound sends x = T1 to the cruise and keeps out a ramp of zero length, which would
  // divide by zero in w. Inside, the acceleration goes from 0 to a1 at T1 / 2 and back to 0, so it
  // joins the cruise without a jump.
  if (x >= 0.0 && x < p.T1) {
    const double w = kTwoPi / p.T1;
    const double c = std::cos(w * x);
    switch (d) {
      case 0:
        return vL * x + p.a1 * (x * x / 4.0 + p.T1 * p.T1 / kEightPiSq * (c - 1.0));
      case 1:
        return vL + 0.5 * p.a1 * (x - std::sin(w * x) / w);
      case 2:
        return 0.5 * p.a1 * (1.0 - c);
      default:
        return 0.5 * p.a1 * w * std::sin(w * x);
    }
  }
  // A last phase of no length must not be evaluated, again because of the division; an x just past
  // T1 + T2 through rounding is then answered by the cruise formula.
  const bool inPhase3 = x > p.T1 + p.T2 && x <= 1.0 && p.T3 > 0.0;
  if ((x >= p.T1 && x <= p.T1 + p.T2) || (x > p.T1 + p.T2 && x <= 1.0 && !inPhase3)) {
    switch (d) {
      case 0:
        return p.S1 + vm * (x - p.T1);
      case 1:
        return vm;
      default:
        return 0.0;
    }
  }
  if (inPhase3) {
    const double u = x - p.T1 - p.T2;
    const double w = kTwoPi / p.T3;
    const double c = std::cos(w * u);
    switch (d) {
      case 0:
        return p.S2 + vm * u - p.a3 * (u * u / 4.0 + p.T3 * p.T3 / kEightPiSq * (c - 1.0));
      case 1:
        return vm - 0.5 * p.a3 * (u - std::sin(w * u) / w);
      case 2:
        return -0.5 * p.a3 * (1.0 - c);
      default:
        return -0.5 * p.a3 * w * std::sin(w * u);
    }
  }
  return 0.0;
}

double LawIntSin::calculateDyn(FML_Derivation d, double x) const { return momentOf(*this, d, x); }

FML_Result LawIntSin::getCharacteristicNF(FML_CharacteristicType type, double* value) const {
  const TrapezProfile p = profile();
  auto v = [&](double x) { return calculateNF(1, x); };
  auto a = [&](double x) { return calculateNF(2, x); };
  auto j = [&](double x) { return calculateNF(3, x); };
  switch (type) {
    case 0:
      *value = std::fmax(std::fmax(v(0.0), v(p.T1)), v(1.0));
      return K_FML_S_OK;
    case 4:
      *value = std::fmin(std::fmin(v(0.0), v(p.T1)), v(1.0));
      return K_FML_S_OK;
    case 1:
      *value = std::fmax(std::fmax(a(p.T1 / 2.0), a(1.0 - p.T3 / 2.0)), 0.0);
      return K_FML_S_OK;
    case 5:
      *value = std::fmin(std::fmin(a(p.T1 / 2.0), a(1.0 - p.T3 / 2.0)), 0.0);
      return K_FML_S_OK;
    case 2:
    case 6: {
      // The jerk is a full sine over a ramp, with its extremes at one quarter and three quarters
      // of the length.
      const double js[4] = {j(p.T1 / 4.0), j(3.0 * p.T1 / 4.0), j(1.0 - p.T3 / 4.0), j(1.0 - 3.0 * p.T3 / 4.0)};
      double r = js[0];
      for (double q : js) {
        r = type == 2 ? std::fmax(r, q) : std::fmin(r, q);
      }
      *value = r;
      return K_FML_S_OK;
    }
    case 3: {
      double m = calculateDyn(0, 0.0);
      // Splits a ramp into four parts, samples the moment at their borders, and looks in each part
      // for a zero of its derivative, since v * a is not linear on a sine ramp. The 1 passed last
      // to pegasus selects that derivative in calculateDyn.
      auto search = [&](double start, double length, double end, bool evaluateFirst) {
        double grid[5];
        for (int i = 0; i < 4; ++i) {
          grid[i] = start + length * i / 4.0;
        }
        grid[4] = end;
        for (int i = evaluateFirst ? 0 : 1; i < 5; ++i) {
          m = signedMomentPick(m, calculateDyn(0, grid[i]));
        }
        for (int i = 0; i < 4; ++i) {
          const double r = pegasus<LawIntSin>(grid[i], grid[i + 1], 50, this, &LawIntSin::calculateDyn, 1);
          if (r > grid[i] && r < grid[i + 1]) {
            m = signedMomentPick(m, calculateDyn(0, r));
          }
        }
      };
      if (p.T1 > 0.0) {
        search(0.0, p.T1, p.T1, false);
      }
      if (p.T3 > 0.0) {
        search(p.T1 + p.T2, p.T3, 1.0, true);
      }
      // Needed when the last ramp has no length and was not searched.
      m = signedMomentPick(m, calculateDyn(0, 1.0));
      *value = m;
      return K_FML_S_OK;
    }
    default:
      *value = 0.0;
      return K_FML_E_NOTIMPL;
  }
}

// --- LawIntJrk -------------------------------------------------------------------

LawIntJrk::LawIntJrk() {
  m_boundingTypeLeft = kBoundFree;
  m_boundingTypeRight = kBoundFree;
}

FML_Result LawIntJrk::initNF() { return precalcInterpolator(); }

FML_Result LawIntJrk::accelerationTimeCalculation() {
  const double vL = m_boundaryLeft[0];
  // No velocity change, no ramp: m_a2 = 0 is the mark by which middleTimeCalculation and
  // precalcInterpolator recognise this.
  if (m_Vc == vL) {
    m_a2 = 0.0;
    m_T[0] = m_T[1] = m_T[2] = 0.0;
    return K_FML_S_OK;
  }
  double j = 0.0;
  double a = 0.0;
  if (m_Vc < vL) {
    j = -std::fabs(m_limitsEnd[2]);
    a = -m_dmax;
  } else {
    j = std::fabs(m_limitsStart[2]);
    a = m_amax;
  }
  if (a == 0.0 || j == 0.0) {
    return K_FML_E_CHECK_LIMIT_UNREACHABLE;
  }
  m_a2 = a;
  m_j1 = j;
  // Time to build up the full acceleration; a and j share their sign, so it is positive. Below
  // 0.001 the jerk is reduced until the build-up takes exactly that long.
  m_T[0] = a / j;
  if (m_T[0] < 0.001) {
    j = a / 0.001;
    m_j1 = j;
    m_T[0] = 0.001;
  }
  // The two jerk phases together change the velocity by a * T[0], and the plateau does the rest.
  // With vL = 0, m_Vc = 2, a = 4 and j = 16, T[0] = 0.25 and T[1] = 0.5 - 0.25 = 0.25.
  m_T[1] = (m_Vc - vL) / a - m_T[0];
  if (m_T[1] < 0.0) {
    // The plateau would have negative length, so the peak acceleration is lowered until two jerk
    // phases suffice. With m_Vc = 0.25 in the same case, ap = sqrt(0.25 * 16) = 2 and t1 = 0.125,
    // and 2 * 0.125 is the 0.25 wanted.
    double ap = std::sqrt((m_Vc - vL) * j);
    ap = a < 0.0 ? -ap : ap;
    double t1 = ap / j;
    if (t1 < 0.001) {
      // A small velocity change: two jerk phases of the shortest length,
      // with the jerk that changes the velocity by exactly that much.
      j = (m_Vc - vL) / 1e-6;
      ap = j * 0.001;
      t1 = 0.001;
      m_j1 = j;
    }
    m_a2 = ap;
    m_T[0] = t1;
    m_T[1] = 0.0;
  } else if (m_T[1] > 0.0 && m_T[1] < 0.001) {
    // A plateau shorter than 0.001 is dropped and m_Vc moved to the velocity the two jerk phases
    // reach on their own.
    m_Vc = vL + a * a / j;
    m_T[1] = 0.0;
  }
  m_j3 = -j;
  m_T[2] = m_T[0];
  return K_FML_S_OK;
}

FML_Result LawIntJrk::decelerationTimeCalculation() {
  const double vR = m_boundaryRight[0];
  if (m_Vc == vR) {
    m_a6 = 0.0;
    m_T[4] = m_T[5] = m_T[6] = 0.0;
    return K_FML_S_OK;
  }
  double j = 0.0;
  double a = 0.0;
  if (m_Vc < vR) {
    j = std::fabs(m_limitsStart[2]);
    a = m_amax;
  } else {
    j = -std::fabs(m_limitsEnd[2]);
    a = -m_dmax;
  }
  if (a == 0.0 || j == 0.0) {
    return K_FML_E_CHECK_LIMIT_UNREACHABLE;
  }
  m_a6 = a;
  m_j5 = j;
  m_T[4] = a / j;
  if (m_T[4] < 0.001) {
    j = a / 0.001;
    m_j5 = j;
    m_T[4] = 0.001;
  }
  m_T[5] = (vR - m_Vc) / a - m_T[4];
  if (m_T[5] < 0.0) {
    double ap = std::sqrt((vR - m_Vc) * j);
    ap = a < 0.0 ? -ap : ap;
    double t5 = ap / j;
    if (t5 < 0.001) {
      j = (vR - m_Vc) / 1e-6;
      ap = j * 0.001;
      t5 = 0.001;
      m_j5 = j;
    }
    m_a6 = ap;
    m_T[4] = t5;
    m_T[5] = 0.0;
  } else if (m_T[5] > 0.0 && m_T[5] < 0.001) {
    // Dropping the plateau here moves m_Vc as well, so the first ramp, sized for the old velocity,
    // has to be sized again.
    m_Vc = vR - a * a / j;
    const FML_Result r = accelerationTimeCalculation();
    if (FML_FAILED(r)) {
      return r;
    }
    m_T[5] = 0.0;
    j = m_j5;
  }
  m_j7 = -j;
  m_T[6] = m_T[4];
  return K_FML_S_OK;
}

FML_Result LawIntJrk::middleTimeCalculation() {
  const double vL = m_boundaryLeft[0];
  const double vR = m_boundaryRight[0];
  double c2 = 0.0, c1 = 0.0, c0 = 0.0;
  if (m_a2 == 0.0 && m_a6 == 0.0) {
    m_c2 = m_c1 = m_c0 = 0.0;
    m_T[3] = 1.0 / m_Vc;
    if (m_T[3] > 0.0 && m_T[3] < 0.001) {
      m_T[3] = 0.001;
      m_Vc = 1000.0;
    }
    return K_FML_S_OK;
  }
  if (m_a2 != 0.0 && m_a6 != 0.0) {
    // The distance of both ramps is c2 * vc^2 + c1 * vc + c0, each ramp adding its mean velocity
    // times its duration. For rest at both ends, accelerations of 4 and jerks of 16, c2 = c1 =
    // 0.25 and c0 = 0.
    c2 = 1.0 / (2.0 * m_a2) - 1.0 / (2.0 * m_a6);
    c1 = m_a2 / (2.0 * m_j1) + m_a6 / (2.0 * m_j5);
    c0 = m_a2 * vL / (2.0 * m_j1) - vL * vL / (2.0 * m_a2) + m_a6 * vR / (2.0 * m_j5) + vR * vR / (2.0 * m_a6);
  } else if (m_a2 != 0.0) {
    c2 = 1.0 / (2.0 * m_a2);
    c1 = m_a2 / (2.0 * m_j1);
    c0 = m_a2 * vL / (2.0 * m_j1) - vL * vL / (2.0 * m_a2);
  } else {
    c2 = -1.0 / (2.0 * m_a6);
    c1 = m_a6 / (2.0 * m_j5);
    c0 = m_a6 * vR / (2.0 * m_j5) + vR * vR / (2.0 * m_a6);
  }
  const double vc = m_Vc;
  // What the ramps leave of the unit stroke is the cruise; at vc = 2 the ramps of that case cover
  // 1.5 and t4 is -0.25. For positive vc a negative t4 is passed on, and precalcInterpolator
  // reacts to it.
  double t4 = (1.0 - (c2 * vc * vc + c1 * vc + c0)) / vc;
  if (vc < 0.0) {
    t4 = 0.0;
  }
  // A cruise shorter than 0.001 is dropped. To make up its distance, the acceleration is reduced
  // so that the ramp takes longer while still reaching its velocity.
  if (t4 > 0.0 && t4 < 0.001) {
    t4 = 0.0;
    auto sign = [](double z) { return z > 0.0 ? 1.0 : -1.0; };
    if (m_a6 == 0.0) {
      const double den = vL + vc;
      const double radicand = m_j1 * m_j1 + m_j1 * (vL + vc) * (vL * vL - vc * vc);
      if (den == 0.0 || radicand < 0.0) {
        return K_FML_E_CHECK_LIMIT_UNREACHABLE;
      }
      const double anew = std::fabs(sign(m_j1) * std::sqrt(radicand) - m_j1) / den;
      if (!(anew > 0.0)) {
        return K_FML_E_CHECK_LIMIT_UNREACHABLE;
      }
      if (std::fabs(m_a2) > anew) {
        (vL > vc ? m_dmax : m_amax) = anew;
        const FML_Result r = accelerationTimeCalculation();
        if (FML_FAILED(r)) {
          return r;
        }
      }
    } else if (m_a2 == 0.0) {
      const double den = vR + vc;
      const double radicand = m_j5 * m_j5 + m_j5 * (vR + vc) * (vc * vc - vR * vR);
      if (den == 0.0 || radicand < 0.0) {
        return K_FML_E_CHECK_LIMIT_UNREACHABLE;
      }
      const double anew = std::fabs(sign(m_j5) * std::sqrt(radicand) - m_j5) / den;
      if (!(anew > 0.0)) {
        return K_FML_E_CHECK_LIMIT_UNREACHABLE;
      }
      if (std::fabs(m_a6) > anew) {
        (vR < vc ? m_dmax : m_amax) = anew;
        const FML_Result r = decelerationTimeCalculation();
        if (FML_FAILED(r)) {
          return r;
        }
      }
    } else {
      // With two ramps only the first is reshaped; m_a6 and m_j5 stay fixed, and P, Q and R form
      // the quadratic for the new m_a2.
      const double P = -m_j5 * m_a6 * (vL + vc);
      const double Q = m_j1 * m_j5 * (vc * vc - vR * vR) + 2.0 * m_j1 * m_j5 * m_a6 - m_j1 * m_a6 * m_a6 * (vR + vc);
      const double R = m_j1 * m_j5 * m_a6 * (vL * vL - vc * vc);
      const double disc = Q * Q - 4.0 * P * R;
      if (!(disc > 0.0) || P == 0.0) {
        return K_FML_E_CHECK_LIMIT_UNREACHABLE;  // no lower plateau absorbs the short cruise
      }
      const double anew = std::fabs((sign(Q) * std::sqrt(disc) - Q) / (2.0 * P));
      if (!(anew > 0.0)) {
        return K_FML_E_CHECK_LIMIT_UNREACHABLE;
      }
      if (std::fabs(m_a2) > anew) {
        (vL > vc ? m_dmax : m_amax) = anew;
        const FML_Result r = accelerationTimeCalculation();
        if (FML_FAILED(r)) {
          return r;
        }
      }
    }
  }
  m_c2 = c2;
  m_c1 = c1;
  m_c0 = c0;
  m_T[3] = t4;
  return K_FML_S_OK;
}

// The order matters: the first ramp may move m_Vc, the second starts from it, and the cruise needs
// the accelerations and jerks of both.
FML_Result LawIntJrk::runThree() {
  FML_Result r = accelerationTimeCalculation();
  if (FML_SUCCEEDED(r)) {
    r = decelerationTimeCalculation();
  }
  if (FML_SUCCEEDED(r)) {
    r = middleTimeCalculation();
  }
  return r;
}

FML_Result LawIntJrk::precalcInterpolator() {
  // Reset on each call because sizing overwrites these members and may leave them away from their
  // limits.
  m_Vc = std::fabs(m_limitsStart[0]);
  m_amax = std::fabs(m_limitsStart[1]);
  m_dmax = std::fabs(m_limitsEnd[1]);
  m_j1 = m_j3 = std::fabs(m_limitsStart[2]);
  m_j5 = m_j7 = std::fabs(m_limitsEnd[2]);
  if (m_Vc <= 0.0) {
    return K_FML_E_CHECK_VELLIMIT_INVALID;
  }
  if (m_amax <= 0.0 || m_dmax <= 0.0) {
    return K_FML_E_CHECK_ACCLIMIT_INVALID;
  }
  if (m_j1 <= 0.0 || m_j5 <= 0.0) {
    return K_FML_E_CHECK_JRKLIMIT_INVALID;
  }
  const double vL = m_boundaryLeft[0];
  const double vR = m_boundaryRight[0];
  const SizingState saved = saveSizing();
  FML_Result r = runThree();
  if (FML_FAILED(r)) {
    return r;
  }
  // A negative cruise means that the ramps overrun the stroke, so a cruise velocity is sought at
  // which they cover it exactly.
  if (m_T[3] < 0.0 && m_a2 != 0.0 && m_a6 != 0.0) {
    bool ran = false;
    if (m_a2 != m_a6) {
      // Solves c2 * vc^2 + c1 * vc + c0 = 1. With c2 = c1 = 0.25 and c0 = 0, q = 1.0625 and vc =
      // (1.031 - 0.25) / 0.5 = 1.56.
      const double q = m_c1 * m_c1 - 4.0 * m_c2 * (m_c0 - 1.0);
      if (q >= 0.0 && m_c2 != 0.0) {
        const double vc = (std::sqrt(q) - m_c1) / (2.0 * m_c2);
        if (vc > 0.0) {
          m_Vc = vc;
          r = runThree();
          ran = true;
        }
      }
    } else if (m_c1 != 0.0) {
      // Equal accelerations cancel in c2, which leaves a linear equation.
      const double vc = (1.0 - m_c0) / m_c1;
      if (vc > 0.0) {
        m_Vc = vc;
        r = runThree();
        ran = true;
      }
    }
    if (FML_FAILED(r)) {
      return r;
    }
    // Last resort: cruising at a boundary velocity other than zero removes one of the ramps. From
    // rest to rest there is no such velocity.
    if ((!ran || m_T[3] < 0.0) && !(vL == 0.0 && vR == 0.0)) {
      m_Vc = vR != 0.0 ? vR : vL;
      r = runThree();
      if (FML_FAILED(r)) {
        return r;
      }
    }
  }
  for (double t : m_T) {
    if (!std::isfinite(t) || t < -kPhaseTolerance) {
      return K_FML_E_CHECK_LIMIT_UNREACHABLE;  // e.g. a cruise phase of negative length
    }
  }
  const double* T = m_T;
  double* v = m_v;
  // v[k] and S[k] are the velocity and position at the end of phase k, each built on earlier
  // entries. m_a6 and m_j5 already carry their sign, so the second ramp adds just like the first.
  v[0] = vL + 0.5 * m_j1 * T[0] * T[0];
  v[1] = v[0] + m_a2 * T[1];
  v[2] = v[1] + m_a2 * T[2] + 0.5 * m_j3 * T[2] * T[2];
  v[3] = v[2];
  v[4] = v[2] + 0.5 * m_j5 * T[4] * T[4];
  v[5] = v[4] + m_a6 * T[5];
  v[6] = v[5] + m_a6 * T[6] + 0.5 * m_j7 * T[6] * T[6];
  double* S = m_S;
  S[0] = vL * T[0] + m_j1 * T[0] * T[0] * T[0] / 6.0;
  S[1] = S[0] + v[0] * T[1] + 0.5 * m_a2 * T[1] * T[1];
  S[2] = S[1] + v[1] * T[2] + 0.5 * m_a2 * T[2] * T[2] + m_j3 * T[2] * T[2] * T[2] / 6.0;
  S[3] = S[2] + v[2] * T[3];
  S[4] = S[3] + v[2] * T[4] + m_j5 * T[4] * T[4] * T[4] / 6.0;
  S[5] = S[4] + v[4] * T[5] + 0.5 * m_a6 * T[5] * T[5];
  S[6] = S[5] + v[5] * T[6] + 0.5 * m_a6 * T[6] * T[6] + m_j7 * T[6] * T[6] * T[6] / 6.0;
  double sum = 0.0;
  for (int k = 0; k < 7; ++k) {
    sum += T[k];
    m_t[k] = sum;
  }
  const double total = m_t[6];
  if (!(total > 0.0) || !std::isfinite(total)) {
    return K_FML_E_CHECK_LIMIT_UNREACHABLE;
  }
  m_gainX *= total;
  recalcNormValues();
  const double t2 = total * total;
  const double t3 = t2 * total;
  // Positions are left out because they belong to the stroke, not to time. Velocities grow by the
  // total, accelerations by its square, jerks by its cube; with a total of 2, a jerk of 16 becomes
  // 128.
  for (int k = 0; k < 7; ++k) {
    m_T[k] /= total;
    m_t[k] /= total;
    m_v[k] *= total;
  }
  m_Vc *= total;
  m_amax *= t2;
  m_dmax *= t2;
  m_a2 *= t2;
  m_a6 *= t2;
  m_j1 *= t3;
  m_j3 *= t3;
  m_j5 *= t3;
  m_j7 *= t3;
  rescaleStored(total);
  bool finite = std::isfinite(m_gainX) && std::isfinite(m_Vc) && std::isfinite(m_a2) && std::isfinite(m_a6) &&
                std::isfinite(m_j1) && std::isfinite(m_j3) && std::isfinite(m_j5) && std::isfinite(m_j7);
  for (int k = 0; k < 7; ++k) {
    finite = finite && std::isfinite(m_T[k]) && std::isfinite(m_t[k]) && std::isfinite(m_S[k]) && std::isfinite(m_v[k]);
  }
  if (!finite) {
    restoreSizing(saved);
    return K_FML_E_CHECK_LIMIT_UNREACHABLE;
  }
  // A stroke that misses 1 is reported, the sizing stays done.
  return std::fabs(m_S[6] - 1.0) > 1e-10 ? K_FML_E_CHECK_LIMIT_UNREACHABLE : K_FML_S_OK;
}

double LawIntJrk::calculateNF(FML_Derivation d, double x) const {
  if (d > 3 || x < 0.0 || x > 1.0) {
    return 0.0;
  }
  int k = 0;
  // Takes the first phase whose end is not below x, so a border point belongs to the earlier
  // phase. Stopping at 6 keeps x = 1 in the last phase even when m_t[6] rounds slightly below 1.
  while (k < 6 && x > m_t[k]) {
    ++k;
  }
  const double start = k == 0 ? 0.0 : m_t[k - 1];
  const double u = x - start;
  const double u2 = u * u;
  const double u3 = u2 * u;
  const double vL = m_boundaryLeft[0];
  // One formula serves the seven phases: plateaus pass j = 0 and the cruise passes a0 = 0 and j =
  // 0, with start values taken from the end of the phase before.
  auto jerkPhase = [&](double s, double v0, double a0, double j) {
    switch (d) {
      case 0:
        return s + v0 * u + 0.5 * a0 * u2 + j * u3 / 6.0;
      case 1:
        return v0 + a0 * u + 0.5 * j * u2;
      case 2:
        return a0 + j * u;
      default:
        return j;
    }
  };
  switch (k) {
    case 0:
      return jerkPhase(0.0, vL, 0.0, m_j1);
    case 1:
      return jerkPhase(m_S[0], m_v[0], m_a2, 0.0);
    case 2:
      return jerkPhase(m_S[1], m_v[1], m_a2, m_j3);
    case 3:
      return jerkPhase(m_S[2], m_v[2], 0.0, 0.0);
    case 4:
      return jerkPhase(m_S[3], m_v[3], 0.0, m_j5);
    case 5:
      return jerkPhase(m_S[4], m_v[4], m_a6, 0.0);
    default:
      return jerkPhase(m_S[5], m_v[5], m_a6, m_j7);
  }
}

double LawIntJrk::calculateDyn(FML_Derivation d, double x) const { return momentOf(*this, d, x); }

FML_Result LawIntJrk::getCharacteristicNF(FML_CharacteristicType type, double* value) const {
  const double* t = m_t;
  const double* T = m_T;
  auto pick = [&](FML_Derivation d, std::initializer_list<double> xs, bool largest) {
    bool first = true;
    double r = 0.0;
    for (double x : xs) {
      const double q = calculateNF(d, x);
      if (first || (largest ? q > r : q < r)) {
        r = q;
      }
      first = false;
    }
    return r;
  };
  switch (type) {
    case 0:
    case 4:
      *value = pick(1, {0.0, t[2], 1.0}, type == 0);
      return K_FML_S_OK;
    case 1:
    case 5:
      *value = pick(2, {t[0], t[2], t[4]}, type == 1);
      return K_FML_S_OK;
    case 2:
    case 6:
      *value = pick(3, {t[0] / 2.0, t[1] + T[2] / 2.0, t[3] + T[4] / 2.0, 1.0 - T[6] / 2.0}, type == 2);
      return K_FML_S_OK;
    case 3: {
      auto m = [&](double x) { return calculateDyn(0, x); };
      // On a plateau v * a is linear, so its ends suffice; the jerk phases need their inner
      // extremes as well.
      double r = m(t[0]);
      r = signedMomentPick(r, m(t[1]));
      r = signedMomentPick(r, m(t[4]));
      r = signedMomentPick(r, m(t[5]));
      const double vL = m_boundaryLeft[0];
      if (m_j1 != 0.0) {
        // In the first phase v * j + a^2 = 0 becomes x^2 = -2 * vL / (3 * j), which has a positive
        // solution only when vL and the jerk differ in sign.
        const double q = -2.0 * vL / (3.0 * m_j1);
        if (q > 0.0) {
          const double x = std::sqrt(q);
          if (x > 0.0 && x < t[0]) {
            r = signedMomentPick(r, m(x));
          }
        }
      }
      // General case with start acceleration a0: setting the derivative to zero gives (-a0 +/-
      // sqrt((a0^2 - 2 * v0 * j) / 3)) / j, counted from ts. Roots outside the phase are
      // discarded.
      auto cubicPhase = [&](double ts, double te, double a0, double v0, double j) {
        if (j == 0.0) {
          return;
        }
        const double dd = a0 * a0 - 2.0 * v0 * j;
        if (!(dd > 0.0)) {
          return;
        }
        const double rr = std::sqrt(dd / 3.0);
        const double xs[2] = {ts + (rr - a0) / j, ts + (-a0 - rr) / j};
        for (double x : xs) {
          if (x > ts && x < te) {
            r = signedMomentPick(r, m(x));
          }
        }
      };
      cubicPhase(t[1], t[2], m_a2, m_v[1], m_j3);
      if (m_j5 != 0.0) {
        // Phase 4 starts like the first, without acceleration, so the same formula applies with
        // m_v[3] and an offset of t[3].
        const double q = -2.0 * m_v[3] / (3.0 * m_j5);
        if (q > 0.0) {
          const double x = t[3] + std::sqrt(q);
          if (x > t[3] && x < t[4]) {
            r = signedMomentPick(r, m(x));
          }
        }
      }
      cubicPhase(t[5], t[6], m_a6, m_v[5], m_j7);
      *value = r;
      return K_FML_S_OK;
    }
    default:
      *value = 0.0;
      return K_FML_E_NOTIMPL;
  }
}

}  // namespace motion::flexprofile
