/*
 * Computes motion laws over the normalised range 0 to 1 for segments that start or end in a
 * reversal, where the velocity is zero but the acceleration need not be. The set-up, initNF, turns
 * the boundary accelerations or lambda into a few members; calculateNF and getCharacteristicNF
 * work from those, so the set-up has to run first. The UR laws have no curve of their own: they
 * set up the RU curve with flipped signs and read it backwards. The UU laws share one set of free
 * functions, with a flag in the set-up choosing how the stretch is found.
 */
#include "motion/flexprofile/law_reversal.h"

#include <cmath>

namespace motion::flexprofile {

namespace {
constexpr double kPi = 3.141592653589793;
constexpr double kTwoPi = 6.283185307179586;

// Zero maps to -1. Where the sign multiplies the square of the same value, the product is zero
// either way.
double sgn(double z) { return z > 0.0 ? 1.0 : -1.0; }
}  // namespace

// --- RU shared rules ------------------------------------------------------------------

namespace {

// RU: starts at rest, ends in a reversal with a non-positive acceleration;
// UR: the mirror. A reversal acceleration too small for a switch point is
// refused by the set-up, not here.
FML_SegmentValidStatus reversalStatus(const double* left, const double* right, double lambda, bool mirrored) {
  // In both boundary arrays index 0 is the velocity and index 1 the acceleration. Mirroring swaps
  // which side is at rest.
  const double restAcc = mirrored ? right[1] : left[1];
  const double reversalAcc = mirrored ? left[1] : right[1];
  // Written as a negation so that zero passes: a zero acceleration is valid and makes reversalInit
  // work from lambda instead.
  const bool signOk = mirrored ? !(reversalAcc < 0.0) : !(reversalAcc > 0.0);
  if (!isZero(left[0]) || !isZero(right[0]) || !isZero(restAcc) || !signOk) {
    return K_FML_INVALID_BOUNDING_VALUES;
  }
  // Only exactly 0.5 is accepted here, although the set-up can work with other values between 0
  // and 1. A bad boundary value is reported before a bad lambda.
  return lambda == 0.5 ? K_FML_VALID : K_FML_INVALID_LAMBDA;
}

// Chooses between the two set-ups of an RU law. The law passes its own switchPointFor, because the
// relation between acceleration and switch point differs from law to law.
template <typename L>
FML_Result reversalInit(L& law, double a, double lambda, bool mirrored, double (*switchPointFor)(double)) {
  // An acceleration this close to zero counts as not given, so the switch point is taken from
  // lambda and the acceleration follows from it.
  if (std::fabs(a) < 1e-10) {
    if (!(lambda > 0.0 && lambda < 1.0)) {
      return K_FML_E_CHECK_LAMBDA_INVALID;
    }
    return law.initNFWithLambda(lambda, mirrored);
  }
  // Tested before the law is touched, so a refused acceleration leaves its members as they were.
  // The negated form also refuses NaN. For the harmonic law a magnitude of 2 gives about -0.21 and
  // is refused; the limit lies near 2.47.
  const double xs = switchPointFor(a);
  if (!(xs > 0.0 && xs < 1.0)) {
    return K_FML_E_CHECK_BOUNDING_VALUE_INVALID;
  }
  return law.initNFWithCaStar(a);
}

}  // namespace

// --- LawRUharmonic -----------------------------------------------------------------

LawRUharmonic::LawRUharmonic() {
  m_boundingTypeLeft = kBoundRest;
  m_boundingTypeRight = kBoundReversal;
}

FML_SegmentValidStatus LawRUharmonic::status(bool mirrored) const {
  return reversalStatus(m_boundaryLeft, m_boundaryRight, m_lambda, mirrored);
}

// The UR law calls this with mirrored set, so that the reversal acceleration is read from the left
// boundary instead of the right.
FML_Result LawRUharmonic::initFor(bool mirrored) {
  return reversalInit(*this, mirrored ? m_boundaryLeft[1] : m_boundaryRight[1], m_lambda, mirrored, &switchPointFor);
}

// The verdict goes to *s; the return code is K_FML_S_OK even for an invalid segment.
FML_Result LawRUharmonic::checkValid(FML_SegmentValidStatus* s) const {
  *s = status(false);
  return K_FML_S_OK;
}

FML_Result LawRUharmonic::initNF() { return initFor(false); }

// Finds the reversal acceleration for which the curve covers exactly distance 1 with its switch
// point at lambda. For lambda 0.5 the divisor is about 3.785, so a2 is about -5.215 and b about
// 5.215.
FML_Result LawRUharmonic::initNFWithLambda(double lambda, bool mirrored) {
  const double a2 = -19.739208802178716 / ((8.0 - lambda * 8.858407346410207) + lambda * lambda * 0.8584073464102069);
  // Makes the velocities on both sides of the switch point equal: A1 * xs must be the negative of
  // A2 * (1 - xs). Changing one amplitude alone would make the velocity jump there.
  const double b = -((1.0 - lambda) / lambda) * a2;
  // With both signs flipped the curve runs from 0 to -1, which mirrorValue later shifts by 1.
  m_A1 = mirrored ? -b : b;
  m_A2 = mirrored ? -a2 : a2;
  m_xs = lambda;
  return K_FML_S_OK;
}

// Inverse of the formula in initNFWithLambda, solved as a quadratic for the switch point. An
// acceleration of -5.215 gives back about 0.5. Only the magnitude counts, and weak accelerations
// give a result below zero, which the caller has to reject.
double LawRUharmonic::switchPointFor(double acceleration) {
  if (acceleration == 0.0) {
    return 0.0;
  }
  return 5.15979 - std::sqrt(22.99515 / std::fabs(acceleration) + 17.30387);
}

// Does not check the switch point itself; reversalInit does that first. No mirrored flag is
// needed, since the sign of the acceleration already carries the direction.
FML_Result LawRUharmonic::initNFWithCaStar(double acceleration) {
  m_xs = switchPointFor(acceleration);
  m_A2 = acceleration;
  m_A1 = -((1.0 - m_xs) / m_xs) * acceleration;
  return K_FML_S_OK;
}

// Returns the position for d = 0 and its first to third derivatives for 1 to 3. The acceleration
// rises as a sine up to xs / 4, falls as a slower cosine to zero at xs, then swings as a sine to
// A2 at x = 1. The constants in the position formulas make the phases join, so they must change
// together.
double LawRUharmonic::calculateNF(FML_Derivation d, double x) const {
  // A switch point of 0 or 1 would divide by zero below, so the curve reads as 0 until a set-up
  // has supplied a usable one.
  if (d > 3 || x < 0.0 || x > 1.0 || !(m_xs > 0.0 && m_xs < 1.0)) {
    return 0.0;
  }
  const double xs = m_xs;
  const double A1 = m_A1;
  const double A2 = m_A2;
  const double k = xs / kTwoPi;
  if (x <= xs / 4.0) {
    const double z = kTwoPi * x / xs;
    switch (d) {
      case 0:
        return k * A1 * (x - k * std::sin(z));
      case 1:
        return k * A1 * (1.0 - std::cos(z));
      case 2:
        return A1 * std::sin(z);
      default:
        return (kTwoPi / xs) * A1 * std::cos(z);
    }
  }
  if (x < xs) {
    const double z = (kTwoPi / (3.0 * xs)) * (x - xs / 4.0);
    switch (d) {
      case 0:
        return k * k * A1 * (8.0 + (kTwoPi / xs) * x - 9.0 * std::cos(z));
      case 1:
        return k * A1 * (1.0 + 3.0 * std::sin(z));
      case 2:
        return A1 * std::cos(z);
      default:
        return -(kTwoPi * A1 / (3.0 * xs)) * std::sin(z);
    }
  }
  // z runs from 0 at the switch point to a quarter turn at x = 1, where the velocity reaches zero
  // while the acceleration reaches its full value A2.
  const double z = (kPi / 2.0) / (1.0 - xs) * (x - xs);
  switch (d) {
    case 0:
      return (-(1.0 - xs) / kPi) * A2 * (k * 7.141592653589793 + (4.0 * (1.0 - xs) / kPi) * std::sin(z));
    case 1:
      return (-2.0 * (1.0 - xs) / kPi) * A2 * std::cos(z);
    case 2:
      return A2 * std::sin(z);
    default:
      return A2 * (kPi / 2.0) / (1.0 - xs) * std::cos(z);
  }
}

// Types 0 to 2 give the upper values of velocity, acceleration and jerk, types 4 to 6 the lower
// ones, and type 3 the signed peak of velocity times acceleration.
FML_Result LawRUharmonic::getCharacteristicNF(FML_CharacteristicType type, double* value) const {
  const double xs = m_xs;
  const double A1 = m_A1;
  const double A2 = m_A2;
  if (!(xs > 0.0 && xs < 1.0)) {
    *value = 0.0;
    // Without a usable switch point the known types still succeed with value 0; only types above 6
    // are reported as not implemented.
    return type > 6 ? K_FML_E_NOTIMPL : K_FML_S_OK;
  }
  // Velocity at the switch point, where the acceleration changes sign. It is about 1.66 for lambda
  // 0.5. Being an absolute value it is never negative, so type 4 yields 0.
  const double v = (2.0 * xs / kPi) * std::fabs(A1);
  const double j1 = (kTwoPi / xs) * A1;
  const double j2 = (kPi / (2.0 * (1.0 - xs))) * A2;
  switch (type) {
    case 0:
      *value = v < 0.0 ? 0.0 : v;
      return K_FML_S_OK;
    case 4:
      *value = v > 0.0 ? 0.0 : v;
      return K_FML_S_OK;
    case 1:
      *value = A1 > A2 ? A1 : A2;
      return K_FML_S_OK;
    case 5:
      *value = A1 < A2 ? A1 : A2;
      return K_FML_S_OK;
    case 2:
      *value = j1 > j2 ? j1 : j2;
      return K_FML_S_OK;
    case 6:
      *value = j1 < j2 ? j1 : j2;
      return K_FML_S_OK;
    case 3: {
      // The factor 1.1222 is half the maximum of (1 + 3 sin z) * cos z, the shape of velocity
      // times acceleration in the second phase.
      const double m1 = xs * 1.1222 * sgn(A1) * A1 * A1 / kPi;
      const double m2 = (1.0 - xs) * sgn(A2) * A2 * A2 / kPi;
      *value = std::fabs(m2) > std::fabs(m1) ? m2 : m1;
      return K_FML_S_OK;
    }
    default:
      *value = 0.0;
      return K_FML_E_NOTIMPL;
  }
}

// --- LawRUmodTrapez ----------------------------------------------------------------

LawRUmodTrapez::LawRUmodTrapez() {
  m_boundingTypeLeft = kBoundRest;
  m_boundingTypeRight = kBoundReversal;
}

FML_SegmentValidStatus LawRUmodTrapez::status(bool mirrored) const {
  return reversalStatus(m_boundaryLeft, m_boundaryRight, m_lambda, mirrored);
}

FML_Result LawRUmodTrapez::initFor(bool mirrored) {
  return reversalInit(*this, mirrored ? m_boundaryLeft[1] : m_boundaryRight[1], m_lambda, mirrored, &switchPointFor);
}

FML_Result LawRUmodTrapez::checkValid(FML_SegmentValidStatus* s) const {
  *s = status(false);
  return K_FML_S_OK;
}

FML_Result LawRUmodTrapez::initNF() { return initFor(false); }

// Same approach as the harmonic law, with constants for the trapezoid shape. Lambda 0.5 gives a2
// of about -4.216 and b of about 4.685. The factor 1.111 in b balances the different areas under
// the two acceleration shapes, so that the velocity is continuous at the switch point.
FML_Result LawRUmodTrapez::initNFWithLambda(double lambda, bool mirrored) {
  const double a2 =
      -315.82734083485946 / ((156.04406601634037 - 2.0 * lambda * 84.26006899544505) + lambda * lambda * 12.476071974549729);
  const double b = -(((1.0 - lambda) / lambda) * 1.1110154703516573) * a2;
  m_A1 = mirrored ? -b : b;
  m_A2 = mirrored ? -a2 : a2;
  m_xs = lambda;
  return K_FML_S_OK;
}

// Solves the lambda formula above for the switch point; -4.216 leads back to about 0.5. The result
// is positive only for magnitudes above about 2.02.
double LawRUmodTrapez::switchPointFor(double acceleration) {
  if (acceleration == 0.0) {
    return 0.0;
  }
  return 6.7537338 - std::sqrt(25.31464562 / std::fabs(acceleration) + 33.10545265);
}

FML_Result LawRUmodTrapez::initNFWithCaStar(double acceleration) {
  m_xs = switchPointFor(acceleration);
  m_A2 = acceleration;
  m_A1 = -(((1.0 - m_xs) / m_xs) * 1.1110154703516573) * acceleration;
  return K_FML_S_OK;
}

// Five phases: sine rise to A1, constant A1, cosine fall to zero at xs, sine swing to A2, and
// constant A2 up to the end. The formulas join only while m_xs, m_A1 and m_A2 come from the same
// set-up.
double LawRUmodTrapez::calculateNF(FML_Derivation d, double x) const {
  // The test for a zero m_A2 protects the division by its magnitude in the last phase.
  if (d > 3 || x < 0.0 || x > 1.0 || !(m_xs > 0.0 && m_xs < 1.0) || m_A2 == 0.0) {
    return 0.0;
  }
  const double xs = m_xs;
  const double A1 = m_A1;
  const double A2 = m_A2;
  const double k = xs / kTwoPi;
  const double w = kTwoPi / xs;
  const double k2 = (1.0 - xs) / kTwoPi;
  const double w2 = kTwoPi / (1.0 - xs);
  // End of the fourth phase, a quarter of the way from xs to 1. For xs = 0.5 it is 0.625.
  const double e = (3.0 * xs + 1.0) * 0.25;
  if (x <= xs / 4.0) {
    switch (d) {
      case 0:
        return k * A1 * (x - k * std::sin(w * x));
      case 1:
        return k * A1 * (1.0 - std::cos(w * x));
      case 2:
        return A1 * std::sin(w * x);
      default:
        return w * A1 * std::cos(w * x);
    }
  }
  if (x < 3.0 * xs / 4.0) {
    const double u = x - xs / 4.0;
    switch (d) {
      case 0:
        return A1 * (0.5 * u * u + k * x - xs * xs / 39.47841760435743);
      case 1:
        return A1 * (u + k);
      case 2:
        return A1;
      default:
        return 0.0;
    }
  }
  if (x < xs) {
    const double z = w * (x - 0.75 * xs);
    switch (d) {
      case 0:
        return k * A1 * (-k * std::cos(z) + 4.141592653589793 * x - xs * kPi * 0.5);
      case 1:
        return k * A1 * (std::sin(z) + 4.141592653589793);
      case 2:
        return A1 * std::cos(z);
      default:
        return -w * A1 * std::sin(z);
    }
  }
  if (x < e) {
    const double z = w2 * (x - xs);
    switch (d) {
      case 0:
        return k2 * A2 * (-k2 * std::sin(z) + xs * 1.8561944901923448 - x * 4.71238898038469);
      case 1:
        return k2 * A2 * (-4.71238898038469 - std::cos(z));
      case 2:
        return A2 * std::sin(z);
      default:
        return w2 * A2 * std::cos(z);
    }
  }
  switch (d) {
    case 0:
      // Anchored at the end of the segment: at x = 1 this is 1 for a negative A2 and -1 for a
      // positive one, the mirrored case.
      return A2 * (0.5 * (x - 1.0) * (x - 1.0) - 1.0 / std::fabs(A2));
    case 1:
      return (x - 1.0) * A2;
    case 2:
      return A2;
    default:
      return 0.0;
  }
}

FML_Result LawRUmodTrapez::getCharacteristicNF(FML_CharacteristicType type, double* value) const {
  const double xs = m_xs;
  const double A1 = m_A1;
  const double A2 = m_A2;
  if (!(xs > 0.0 && xs < 1.0)) {
    *value = 0.0;
    return type > 6 ? K_FML_E_NOTIMPL : K_FML_S_OK;
  }
  const double v = (1.0 - xs) * 11.42477796076938 / 12.566370614359172 * std::fabs(A2);
  const double j1 = (kTwoPi / xs) * A1;
  const double j2 = (kTwoPi / (1.0 - xs)) * A2;
  switch (type) {
    case 0:
      *value = v < 0.0 ? 0.0 : v;
      return K_FML_S_OK;
    case 4:
      *value = v > 0.0 ? 0.0 : v;
      return K_FML_S_OK;
    case 1:
      *value = A1 > A2 ? A1 : A2;
      return K_FML_S_OK;
    case 5:
      *value = A1 < A2 ? A1 : A2;
      return K_FML_S_OK;
    case 2:
      *value = j1 > j2 ? j1 : j2;
      return K_FML_S_OK;
    case 6:
      *value = j1 < j2 ? j1 : j2;
      return K_FML_S_OK;
    case 3: {
      // 0.6772 and 0.766 are the peaks of velocity times acceleration in the third and fourth
      // phases, scaled to unit phase length and amplitude.
      const double m1 = xs * 0.6772 * sgn(A1) * A1 * A1;
      const double m2 = 0.766 * (1.0 - xs) * A2 * A2;
      *value = m2 > std::fabs(m1) ? -sgn(A1) * m2 : m1;
      return K_FML_S_OK;
    }
    default:
      *value = 0.0;
      return K_FML_E_NOTIMPL;
  }
}

// --- UR laws -------------------------------------------------------------------------

namespace {
// Turns a value of the flipped RU curve, taken at 1 - x, into the UR value. Reading backwards
// negates the odd derivatives and keeps the second. The position needs the added 1 because the
// flipped curve ends at -1: at the UR start this gives 1 - 1 = 0, at the UR end 1 + 0 = 1.
double mirrorValue(FML_Derivation d, double f) {
  switch (d) {
    case 0:
      return 1.0 + f;
    case 1:
    case 3:
      return -f;
    case 2:
      return f;
    default:
      return 0.0;
  }
}
}  // namespace

LawURharmonic::LawURharmonic() {
  m_boundingTypeLeft = kBoundReversal;
  m_boundingTypeRight = kBoundRest;
}

FML_Result LawURharmonic::checkValid(FML_SegmentValidStatus* s) const {
  *s = status(true);
  return K_FML_S_OK;
}

FML_Result LawURharmonic::initNF() { return initFor(true); }

double LawURharmonic::calculateNF(FML_Derivation d, double x) const {
  if (d > 3) {
    return 0.0;
  }
  return mirrorValue(d, LawRUharmonic::calculateNF(d, 1.0 - x));
}

LawURmodTrapez::LawURmodTrapez() {
  m_boundingTypeLeft = kBoundReversal;
  m_boundingTypeRight = kBoundRest;
}

FML_Result LawURmodTrapez::checkValid(FML_SegmentValidStatus* s) const {
  *s = status(true);
  return K_FML_S_OK;
}

FML_Result LawURmodTrapez::initNF() { return initFor(true); }

double LawURmodTrapez::calculateNF(FML_Derivation d, double x) const {
  if (d > 3) {
    return 0.0;
  }
  return mirrorValue(d, LawRUmodTrapez::calculateNF(d, 1.0 - x));
}

// --- UU laws -------------------------------------------------------------------------

namespace {

// Status of both reversal-to-reversal laws: zero velocities and lambda 0.5.
FML_SegmentValidStatus uuStatus(const double* left, const double* right, double lambda) {
  if (!isZero(left[0]) || !isZero(right[0])) {
    return K_FML_INVALID_BOUNDING_VALUES;
  }
  return lambda == 0.5 ? K_FML_VALID : K_FML_INVALID_LAMBDA;
}

// Set-up from the boundary accelerations; stretchOne selects the stretch 1
// (LawUUsin) instead of the one that ends the law at position 1.
FML_Result uuInit(double a0, double a1, bool stretchOne, double& A, double& a1Kept, double& lambdaU, double& s) {
  // Both accelerations are needed to place the switch point; if either is near zero, neither is
  // used. The outputs are written only after the checks, so a refusal leaves them unchanged.
  if (std::fabs(a0) >= 1e-10 && std::fabs(a1) >= 1e-10) {
    const double ratio = std::fabs(a1 / a0);
    // The share of the first phase grows with the end acceleration. For a0 = 10 and a1 = -5 the
    // ratio is 0.5 and lu is 1/3. Only magnitudes enter, and the curve ends with an acceleration
    // of opposite sign to a0.
    const double lu = ratio / (ratio + 1.0);
    if (!(lu > 0.0 && lu < 1.0)) {
      return K_FML_E_CHECK_BOUNDING_VALUE_INVALID;
    }
    double stretch = 1.0;
    if (!stretchOne) {
      // The stretch must exist (real root) and keep the two sine phases
      // apart; otherwise the phases overlap and the position jumps.
      const double product = a0 * lu;
      // Keeps the square root below real. A negative a0 is refused here too, since lu is positive.
      if (!(product >= 2.2831853071795862)) {
        return K_FML_E_CHECK_BOUNDING_VALUE_INVALID;
      }
      // Smaller root of the condition that the position at x = 1 is 1. With a0 = 10 and lu = 1/3
      // the product is 3.333 and the stretch about 0.604.
      stretch = 1.3759691969420544 * (1.0 - std::sqrt(1.0 - 2.2831853071795862 / product));
      if (!(stretch > 0.0 && stretch <= 1.0)) {
        return K_FML_E_CHECK_BOUNDING_VALUE_INVALID;
      }
    }
    A = a0;
    a1Kept = a1;
    lambdaU = lu;
    s = stretch;
  } else {
    // Symmetric default for both laws; with these three values the curve ends at position 1.
    // a1Kept is not written here.
    lambdaU = 0.5;
    s = 0.5;
    A = 7.6782468515459135;
  }
  return K_FML_S_OK;
}

// Cosine acceleration from A down to zero at x1, constant velocity up to x2, then a sine
// deceleration to rest. The middle part is 1 - s long, so a stretch of 1 removes it. Derivatives
// up to the fourth are served, one more than in the RU laws.
double uuValue(double A, double lu, double s, FML_Derivation d, double x) {
  if (d > 4 || x < 0.0 || x > 1.0) {
    return 0.0;
  }
  const double k = 2.0 * s * lu / kPi;
  const double pf = kPi / (2.0 * s * lu);
  const double q = kPi / (2.0 * s * (1.0 - lu));
  // Ratio of the end acceleration to the start acceleration. It follows from both sine phases
  // sharing the velocity k * A at their inner ends.
  const double r = lu / (1.0 - lu);
  const double x1 = s * lu;
  const double x2 = 1.0 - s * (1.0 - lu);
  if (x <= x1) {
    const double c = std::cos(pf * x);
    const double sn = std::sin(pf * x);
    switch (d) {
      case 0:
        return k * k * A * (1.0 - c);
      case 1:
        return k * A * sn;
      case 2:
        return A * c;
      case 3:
        return -A * pf * sn;
      default:
        return -A * pf * pf * c;
    }
  }
  if (x <= x2) {
    switch (d) {
      case 0:
        // The offset makes the straight line start at k * k * A, the position the first phase
        // reaches at x1.
        return k * A * (x - 0.3633802276324186 * x1);
      case 1:
        return k * A;
      default:
        return 0.0;
    }
  }
  const double u = x - x2;
  const double c = std::cos(q * u);
  const double sn = std::sin(q * u);
  switch (d) {
    case 0:
      return k * A * (1.0 - s + k + (2.0 * s * (1.0 - lu) / kPi) * sn);
    case 1:
      return k * A * c;
    case 2:
      return -A * r * sn;
    case 3:
      return -A * r * q * c;
    default:
      return A * r * q * q * sn;
  }
}

FML_Result uuCharacteristic(double A, double lu, double s, FML_CharacteristicType type, double* value) {
  const double k = 2.0 * s * lu / kPi;
  const double pf = kPi / (2.0 * s * lu);
  const double q = kPi / (2.0 * s * (1.0 - lu));
  const double r = lu / (1.0 - lu);
  switch (type) {
    case 0:
      *value = k * A < 0.0 ? 0.0 : k * A;
      return K_FML_S_OK;
    case 4:
      *value = k * A > 0.0 ? 0.0 : k * A;
      return K_FML_S_OK;
    case 1:
      *value = std::fmax(A, -A * r);
      return K_FML_S_OK;
    case 5:
      *value = std::fmin(A, -A * r);
      return K_FML_S_OK;
    case 2: {
      // For a positive A both jerk terms are negative, so the upper value is the 0 of the
      // constant-velocity part and of the start.
      const double j = std::fmax(-A * pf, -A * q * r);
      *value = j < 0.0 ? 0.0 : j;
      return K_FML_S_OK;
    }
    case 6: {
      const double j = std::fmin(-A * pf, -A * q * r);
      *value = j > 0.0 ? 0.0 : j;
      return K_FML_S_OK;
    }
    case 3: {
      // Peak of velocity times acceleration in the first phase; the last phase peaks at -r times
      // this. The larger magnitude wins and keeps its sign, and a tie at r = 1 returns the first.
      const double m = (s * lu / kPi) * A * A;
      *value = std::fabs(-r * m) > std::fabs(m) ? -r * m : m;
      return K_FML_S_OK;
    }
    default:
      *value = 0.0;
      return K_FML_E_NOTIMPL;
  }
}

}  // namespace

LawUUsinLin::LawUUsinLin() {
  m_boundingTypeLeft = kBoundReversal;
  m_boundingTypeRight = kBoundReversal;
}

FML_Result LawUUsinLin::checkValid(FML_SegmentValidStatus* status) const {
  *status = uuStatus(m_boundaryLeft, m_boundaryRight, m_lambda);
  return K_FML_S_OK;
}

FML_Result LawUUsinLin::initNF() {
  // Passing false asks for the stretch that ends the curve at 1, so accelerations that allow no
  // such stretch make the set-up fail.
  return uuInit(m_boundaryLeft[1], m_boundaryRight[1], false, m_A, m_a1, m_lambdaU, m_s);
}

double LawUUsinLin::calculateNF(FML_Derivation d, double x) const { return uuValue(m_A, m_lambdaU, m_s, d, x); }

FML_Result LawUUsinLin::getCharacteristicNF(FML_CharacteristicType type, double* value) const {
  return uuCharacteristic(m_A, m_lambdaU, m_s, type, value);
}

FML_Result LawUUsin::checkValid(FML_SegmentValidStatus* status) const {
  *status = uuStatus(m_boundaryLeft, m_boundaryRight, m_lambda);
  return K_FML_S_OK;
}

FML_Result LawUUsin::initNF() {
  // Passing true fixes the stretch at 1 when both accelerations are given, so the two sine phases
  // meet without a straight part and the end position follows from the accelerations.
  return uuInit(m_boundaryLeft[1], m_boundaryRight[1], true, m_A, m_a1, m_lambdaU, m_s);
}

double LawUUsin::calculateNF(FML_Derivation d, double x) const { return uuValue(m_A, m_lambdaU, m_s, d, x); }

FML_Result LawUUsin::getCharacteristicNF(FML_CharacteristicType type, double* value) const {
  return uuCharacteristic(m_A, m_lambdaU, m_s, type, value);
}

}  // namespace motion::flexprofile
