/*
 * Evaluates normalised motion laws that run from 0 to 1 between two rests, plus a
 * constant-velocity law and a standstill law. A bent law pairs a curve function, giving position,
 * velocity, acceleration or jerk for d = 0 to 3, with a row of seven characteristic values.
 * calculateNF passes the curve, and getCharacteristicNF the row, through a helper that applies the
 * same m_lambda, while checkValid judges boundary values and lambda separately. The methods are
 * const and the rows are typed-in constants, so a change to a curve must be carried over to its
 * row by hand.
 */
#include "motion/flexprofile/law_dwell.h"

#include <cmath>

namespace motion::flexprofile {

namespace {

constexpr double kPi = 3.141592653589793;

using SymmetricCurve = double (*)(FML_Derivation, double);

// The symmetric curve (inflection at 0.5) bent at lambda; a curve that exists
// only on [0, 1] answers 0.0 outside.
double bentCurve(FML_Derivation d, double x, double lambda, SymmetricCurve curve, bool limitedToUnit) {
  // The same d selects the inward map, the curve order and the outward map, because each order has
  // its own pair of maps; mixing two orders would scale the result wrongly.
  double u = 0.0;
  switch (d) {
    case 0:
      u = Law::adjustLambdaInPos(x, lambda);
      break;
    case 1:
      u = Law::adjustLambdaInVel(x, lambda);
      break;
    case 2:
      u = Law::adjustLambdaInAcc(x, lambda);
      break;
    case 3:
      u = Law::adjustLambdaInJrk(x, lambda);
      break;
    default:
      return 0.0;
  }
  // The range test is on u, the value the curve receives, not on x. The piecewise curves ask for
  // it: continued to u = 1.5, the parabola would return velocity 4 - 6 = -2. The plain sine laws
  // and the degree 5 and 7 polynomials are evaluated wherever u falls.
  if (limitedToUnit && (u < 0.0 || u > 1.0)) {
    return 0.0;
  }
  const double s = curve(d, u);
  switch (d) {
    case 0:
      return Law::adjustLambdaOutPos(x, s, lambda);
    case 1:
      return Law::adjustLambdaOutVel(x, s, lambda);
    case 2:
      return Law::adjustLambdaOutAcc(x, s, lambda);
    default:
      return Law::adjustLambdaOutJrk(x, s, lambda);
  }
}

FML_Result tableCharacteristic(FML_CharacteristicType type, const double* table, double lambda, double* value) {
  // Rows have seven entries, so this test keeps table[type] in bounds; a new type needs a longer
  // row in each law as well. The output is set on this path too, so it is not left undefined.
  if (type > 6) {
    *value = 0.0;
    return K_FML_E_NOTIMPL;
  }
  *value = Law::adjustLambdaCharacteristics(type, table[type], lambda);
  return K_FML_S_OK;
}

// Status 1 for the first non-zero listed boundary value, then 4 for lambda
// outside [0, 1], else 0. mask bits: 1 vL, 2 vR, 4 aL, 8 aR.
FML_Result zeroAndLambda(const double* left, const double* right, double lambda, unsigned mask,
                         FML_SegmentValidStatus* status) {
  // Index i has to match bit i of mask: both velocities first, then both accelerations. Mask 0x3
  // therefore tests velocities alone and 0xF tests all four.
  const double values[4] = {left[0], right[0], left[1], right[1]};
  for (unsigned i = 0; i < 4; ++i) {
    if ((mask & (1u << i)) != 0u && !isZero(values[i])) {
      *status = K_FML_INVALID_BOUNDING_VALUES;
      return K_FML_S_OK;
    }
  }
  *status = (lambda < 0.0 || lambda > 1.0) ? K_FML_INVALID_LAMBDA : K_FML_VALID;
  return K_FML_S_OK;
}

// --- sine laws --------------------------------------------------------------

double curveLawRRsinBestehorn(FML_Derivation d, double u) {
  const double w = 2.0 * kPi * u;
  switch (d) {
    case 0:
      return u - 0.15915494309189535 * std::sin(w);
    case 1:
      return 1.0 - std::cos(w);
    case 2:
      return 2.0 * kPi * std::sin(w);
    default:
      return 4.0 * kPi * kPi * std::cos(w);
  }
}

// Indexed by characteristic type: 0 and 4 hold the largest and smallest velocity, 1 and 5
// acceleration, 2 and 6 jerk, and 3 the velocity-acceleration product of greatest magnitude. Here
// 1 - cos(pi) gives 2.0, and 2 * pi * sin(w) * (1 - cos(w)) at w = 120 degrees gives 8.16.
constexpr double kTableLawRRsinBestehorn[7] = {2.0, 6.28, 39.5, 8.16, 0.0, -6.28, -39.5};

}  // namespace

FML_Result LawRRsinBestehorn::checkValid(FML_SegmentValidStatus* status) const {
  return zeroAndLambda(m_boundaryLeft, m_boundaryRight, m_lambda, 0xF, status);
}

double LawRRsinBestehorn::calculateNF(FML_Derivation d, double x) const {
  return bentCurve(d, x, m_lambda, curveLawRRsinBestehorn, false);
}

FML_Result LawRRsinBestehorn::getCharacteristicNF(FML_CharacteristicType type, double* value) const {
  return tableCharacteristic(type, kTableLawRRsinBestehorn, m_lambda, value);
}

namespace {

// The velocity is zero at both ends but the acceleration is not: it starts at pi^2 / 2, about
// 4.93, and finishes at -4.93. checkValid for this law therefore uses mask 0x3 and leaves the
// accelerations untested.
double curveLawRRsin(FML_Derivation d, double u) {
  const double w = kPi * u;
  switch (d) {
    case 0:
      return 0.5 * (1.0 - std::cos(w));
    case 1:
      return 1.5707963267948966 * std::sin(w);
    case 2:
      return 4.934802200544679 * std::cos(w);
    default:
      return -15.503138340149908 * std::sin(w);
  }
}

constexpr double kTableLawRRsin[7] = {1.57, 4.93, 1e11, 3.88, 0.0, -4.93, -15.5};

}  // namespace

FML_Result LawRRsin::checkValid(FML_SegmentValidStatus* status) const {
  return zeroAndLambda(m_boundaryLeft, m_boundaryRight, m_lambda, 0x3, status);
}

double LawRRsin::calculateNF(FML_Derivation d, double x) const {
  return bentCurve(d, x, m_lambda, curveLawRRsin, false);
}

FML_Result LawRRsin::getCharacteristicNF(FML_CharacteristicType type, double* value) const {
  return tableCharacteristic(type, kTableLawRRsin, m_lambda, value);
}

namespace {

// Adds a third harmonic to the sine law. The weights 0.9375 and 0.0625 sum to 1, which makes the
// velocity 0 at u = 0 and 2 at u = 0.5; the position factors are those weights divided by 2 * pi
// and 6 * pi.
double curveLawRRsinGutman(FML_Derivation d, double u) {
  const double w = 2.0 * kPi * u;
  const double w3 = 6.0 * kPi * u;
  switch (d) {
    case 0:
      return u - 0.1492077591486519 * std::sin(w) - 0.003315727981081153 * std::sin(w3);
    case 1:
      return 1.0 - 0.9375 * std::cos(w) - 0.0625 * std::cos(w3);
    case 2:
      return 1.875 * kPi * std::sin(w) + 0.375 * kPi * std::sin(w3);
    default:
      return 3.75 * kPi * kPi * std::cos(w) + 2.25 * kPi * kPi * std::cos(w3);
  }
}

constexpr double kTableLawRRsinGutman[7] = {2.0, 5.13, 59.2, 8.12, 0.0, -5.13, -59.2};

}  // namespace

FML_Result LawRRsinGutman::checkValid(FML_SegmentValidStatus* status) const {
  return zeroAndLambda(m_boundaryLeft, m_boundaryRight, m_lambda, 0xF, status);
}

double LawRRsinGutman::calculateNF(FML_Derivation d, double x) const {
  return bentCurve(d, x, m_lambda, curveLawRRsinGutman, false);
}

FML_Result LawRRsinGutman::getCharacteristicNF(FML_CharacteristicType type, double* value) const {
  return tableCharacteristic(type, kTableLawRRsinGutman, m_lambda, value);
}

namespace {

double curveLawRRmodSin(FML_Derivation d, double u) {
  constexpr double c = 0.14002478837788934;
  const bool middle = u > 0.125 && u <= 0.875;
  if (middle) {
    // phi goes from pi / 2 at u = 0.125 to 3 * pi / 2 at u = 0.875, where w of the outer pieces
    // gives the same sine and a zero cosine. Position, velocity, acceleration and jerk therefore
    // join without a jump, and shifting either limit alone would break that.
    const double phi = u * 4.1887902047863905 + 1.0471975511965976;
    switch (d) {
      case 0:
        return c * (2.0 + kPi * u - 2.25 * std::sin(phi));
      case 1:
        return 0.43990084648844263 * (1.0 - 3.0 * std::cos(phi));
      case 2:
        return 5.52795707054409 * std::sin(phi);
      default:
        return 23.155452429574755 * std::cos(phi);
    }
  }
  const double w = u * 12.566370614359172;
  switch (d) {
    case 0:
      // The offset 4 carries the last piece on to the end of the stroke: c is 1 / (4 + pi), so at
      // u = 1 the result is c * (4 + pi) = 1.
      return c * ((u <= 0.125 ? 0.0 : 4.0) + kPi * u - 0.25 * std::sin(w));
    case 1:
      return 0.43990084648844263 * (1.0 - std::cos(w));
    case 2:
      return 5.52795707054409 * std::sin(w);
    default:
      return 69.46635728872427 * std::cos(w);
  }
}

constexpr double kTableLawRRmodSin[7] = {1.76, 5.53, 69.47, 5.46, 0.0, -5.53, -23.16};

}  // namespace

FML_Result LawRRmodSin::checkValid(FML_SegmentValidStatus* status) const {
  return zeroAndLambda(m_boundaryLeft, m_boundaryRight, m_lambda, 0xF, status);
}

double LawRRmodSin::calculateNF(FML_Derivation d, double x) const {
  return bentCurve(d, x, m_lambda, curveLawRRmodSin, true);
}

FML_Result LawRRmodSin::getCharacteristicNF(FML_CharacteristicType type, double* value) const {
  return tableCharacteristic(type, kTableLawRRmodSin, m_lambda, value);
}

namespace {

// --- symmetric dwell laws ---------------------------------------------------

double curveLawRRpoly5(FML_Derivation d, double u) {
  switch (d) {
    case 0:
      return u * u * u * (10.0 + u * (-15.0 + 6.0 * u));
    case 1:
      return u * u * (30.0 + u * (-60.0 + 30.0 * u));
    case 2:
      return u * (60.0 + u * (-180.0 + 120.0 * u));
    default:
      return 60.0 + u * (-360.0 + 360.0 * u);
  }
}

constexpr double kTableLawRRpoly5[7] = {1.875, 5.7735, 60.0, 6.6942, 0.0, -5.7735, -30.0};

}  // namespace

FML_Result LawRRpoly5::checkValid(FML_SegmentValidStatus* status) const {
  return zeroAndLambda(m_boundaryLeft, m_boundaryRight, m_lambda, 0xF, status);
}

double LawRRpoly5::calculateNF(FML_Derivation d, double x) const {
  return bentCurve(d, x, m_lambda, curveLawRRpoly5, false);
}

FML_Result LawRRpoly5::getCharacteristicNF(FML_CharacteristicType type, double* value) const {
  return tableCharacteristic(type, kTableLawRRpoly5, m_lambda, value);
}

namespace {

// The lowest power is u^4, so the jerk also vanishes at both ends: 840 - 5040 + 8400 - 4200 = 0 at
// u = 1, where the degree 5 law still has 60.
double curveLawRRpoly7(FML_Derivation d, double u) {
  switch (d) {
    case 0:
      return u * u * u * u * (35.0 + u * (-84.0 + u * (70.0 - 20.0 * u)));
    case 1:
      return u * u * u * (140.0 + u * (-420.0 + u * (420.0 - 140.0 * u)));
    case 2:
      return u * u * (420.0 + u * (-1680.0 + u * (2100.0 - 840.0 * u)));
    default:
      return u * (840.0 + u * (-5040.0 + u * (8400.0 - 4200.0 * u)));
  }
}

constexpr double kTableLawRRpoly7[7] = {2.1875, 7.5132, 42.0, 10.7502, 0.0, -7.5132, -52.5};

}  // namespace

FML_Result LawRRpoly7::checkValid(FML_SegmentValidStatus* status) const {
  return zeroAndLambda(m_boundaryLeft, m_boundaryRight, m_lambda, 0xF, status);
}

double LawRRpoly7::calculateNF(FML_Derivation d, double x) const {
  return bentCurve(d, x, m_lambda, curveLawRRpoly7, false);
}

FML_Result LawRRpoly7::getCharacteristicNF(FML_CharacteristicType type, double* value) const {
  return tableCharacteristic(type, kTableLawRRpoly7, m_lambda, value);
}

namespace {

// Half curve H on [0, 0.5] mirrored onto (0.5, 1].
template <typename Half>
double mirrored(FML_Derivation d, double u, Half half) {
  if (u <= 0.5) {
    return half(d, u);
  }
  const double w = 1.0 - u;
  // Differentiating 1 - H(1 - u) flips the sign at each order, so acceleration changes sign while
  // velocity and jerk share the default branch. For the halves to meet smoothly, H(0.5) must be
  // 0.5 and its acceleration there 0.
  switch (d) {
    case 0:
      return 1.0 - half(0, w);
    case 2:
      return -half(2, w);
    default:
      return half(d, w);
  }
}

// Reaches 0.5 with velocity 2 and acceleration 0 at u = 0.5, which the mirroring needs. The factor
// 2.666... is multiplied out in the derivative cases, so a changed position coefficient has to be
// carried into the other three.
double poly8Half(FML_Derivation d, double u) {
  switch (d) {
    case 0:
      return (u * u * u * (7.0 + u * (-35.0 + u * (112.0 + u * (-224.0 + u * (256.0 - 128.0 * u)))))) *
             2.6666666666666665;
    case 1:
      return u * u *
             (56.0 + u * (-373.3333333333333 +
                          u * (1493.3333333333333 + u * (-3584.0 + u * (4778.666666666667 - 2730.6666666666665 * u)))));
    case 2:
      return u * (112.0 + u * (-1120.0 + u * (5973.333333333333 +
                                              u * (-17920.0 + u * (28672.0 - 19114.666666666668 * u)))));
    default:
      return 112.0 + u * (-2240.0 + u * (17920.0 + u * (-71680.0 + u * (143360.0 - 114688.0 * u))));
  }
}

// The acceleration has three pieces: a sine rise up to 0.125, a plateau of 4.89 up to 0.375, and a
// sine fall to zero at 0.5. c is 1 / (2 + pi), which brings the position at 0.5 to 0.5.
double modTrapezHalf(FML_Derivation d, double u) {
  constexpr double c = 0.19449226482417137;
  constexpr double c2 = 0.38898452964834274;
  if (u <= 0.125) {
    const double w = u * 12.566370614359172;
    switch (d) {
      case 0:
        return c * (2.0 * u - std::sin(w) * 0.15915494309189535);
      case 1:
        return c2 * (1.0 - std::cos(w));
      case 2:
        return std::sin(w) * 1.555938118593371 * kPi;
      default:
        return std::cos(w) * 6.223752474373484 * kPi * kPi;
    }
  }
  if (u <= 0.375) {
    const double s = u - 0.125;
    switch (d) {
      case 0:
        return c * (-0.15915494309189535 + 2.0 * u + 12.566370614359172 * s * s);
      case 1:
        return c * (-1.1415926535897931 + 25.132741228718345 * u);
      case 2:
        return 4.888123762813258;
      default:
        return 0.0;
    }
  }
  const double w = u * 12.566370614359172 - kPi;
  switch (d) {
    case 0:
      return c * (-1.5707963267948966 + 8.283185307179586 * u - std::sin(w) * 0.15915494309189535);
    case 1:
      return c2 * (4.141592653589793 - std::cos(w));
    case 2:
      return std::sin(w) * 1.555938118593371 * kPi;
    default:
      return std::cos(w) * 6.223752474373484 * kPi * kPi;
  }
}

double curveLawRRmodTrapez(FML_Derivation d, double u) { return mirrored(d, u, modTrapezHalf); }

constexpr double kTableLawRRmodTrapez[7] = {2.0, 4.89, 61.43, 8.09, 0.0, -4.89, -61.43};

}  // namespace

FML_Result LawRRmodTrapez::checkValid(FML_SegmentValidStatus* status) const {
  return zeroAndLambda(m_boundaryLeft, m_boundaryRight, m_lambda, 0xF, status);
}

double LawRRmodTrapez::calculateNF(FML_Derivation d, double x) const {
  return bentCurve(d, x, m_lambda, curveLawRRmodTrapez, true);
}

FML_Result LawRRmodTrapez::getCharacteristicNF(FML_CharacteristicType type, double* value) const {
  return tableCharacteristic(type, kTableLawRRmodTrapez, m_lambda, value);
}

namespace {

double curveLawRRpoly8(FML_Derivation d, double u) { return mirrored(d, u, poly8Half); }

constexpr double kTableLawRRpoly8[7] = {2.0, 4.66, 112.0, 7.56, 0.0, -4.66, -112.0};

}  // namespace

FML_Result LawRRpoly8::checkValid(FML_SegmentValidStatus* status) const {
  return zeroAndLambda(m_boundaryLeft, m_boundaryRight, m_lambda, 0xF, status);
}

double LawRRpoly8::calculateNF(FML_Derivation d, double x) const {
  return bentCurve(d, x, m_lambda, curveLawRRpoly8, true);
}

FML_Result LawRRpoly8::getCharacteristicNF(FML_CharacteristicType type, double* value) const {
  return tableCharacteristic(type, kTableLawRRpoly8, m_lambda, value);
}

namespace {

double curveLawRRParabola(FML_Derivation d, double u) {
  // The midpoint counts as the first half, so at u = 0.5 the acceleration is 4, and just above it
  // -4. Position 0.5 and velocity 2 agree from both sides.
  const bool first = u <= 0.5;
  switch (d) {
    case 0:
      return first ? 2.0 * u * u : 1.0 - 2.0 * (u - 1.0) * (u - 1.0);
    case 1:
      return first ? 4.0 * u : 4.0 - 4.0 * u;
    case 2:
      return first ? 4.0 : -4.0;
    default:
      return 0.0;
  }
}

constexpr double kTableLawRRParabola[7] = {2.0, 4.0, 0.0, 0.0, 0.0, -4.0, 0.0};

}  // namespace

FML_Result LawRRParabola::checkValid(FML_SegmentValidStatus* status) const {
  return zeroAndLambda(m_boundaryLeft, m_boundaryRight, m_lambda, 0x3, status);
}

double LawRRParabola::calculateNF(FML_Derivation d, double x) const {
  return bentCurve(d, x, m_lambda, curveLawRRParabola, true);
}

FML_Result LawRRParabola::getCharacteristicNF(FML_CharacteristicType type, double* value) const {
  return tableCharacteristic(type, kTableLawRRParabola, m_lambda, value);
}

// --- linear and dwell -------------------------------------------------------

FML_Result LawGGLinear::checkValid(FML_SegmentValidStatus* status) const {
  // Entry 0, the boundary velocity, is not tested. Entries 1 and 2 must be zero because a straight
  // line has no higher derivative to offer at its ends.
  const bool zero = isZero(m_boundaryLeft[1]) && isZero(m_boundaryRight[1]) && isZero(m_boundaryLeft[2]) &&
                    isZero(m_boundaryRight[2]);
  *status = zero ? K_FML_VALID : K_FML_INVALID_BOUNDING_VALUES;
  return K_FML_S_OK;
}

double LawGGLinear::calculateNF(FML_Derivation d, double x) const {
  if (d == 0) {
    return x;
  }
  return d == 1 ? 1.0 : 0.0;
}

FML_Result LawGGLinear::getCharacteristicNF(FML_CharacteristicType type, double* value) const {
  // The velocity is 1 throughout, so types 0 and 4 are both 1.0.
  static constexpr double t[7] = {1.0, 0.0, 0.0, 0.0, 1.0, 0.0, 0.0};
  if (type > 6) {
    *value = 0.0;
    return K_FML_E_NOTIMPL;
  }
  *value = t[type];
  return K_FML_S_OK;
}

FML_Result LawRRLinear::checkValid(FML_SegmentValidStatus* status) const {
  const bool zero = isZero(m_boundaryLeft[0]) && isZero(m_boundaryRight[0]) && isZero(m_boundaryLeft[1]) &&
                    isZero(m_boundaryRight[1]);
  // The first failing test decides: boundary values, then gain, then lambda. A standstill covers
  // no stroke, hence a gain beyond 1e-10 in either direction is refused.
  if (!zero) {
    *status = K_FML_INVALID_BOUNDING_VALUES;
  } else if (std::fabs(m_gainY) > 1e-10) {
    *status = K_FML_INVALID_GAIN;
  } else if (m_lambda < 0.0 || m_lambda > 1.0) {
    *status = K_FML_INVALID_LAMBDA;
  } else {
    *status = K_FML_VALID;
  }
  return K_FML_S_OK;
}

double LawRRLinear::calculateNF(FML_Derivation, double) const { return 0.0; }

FML_Result LawRRLinear::getCharacteristicNF(FML_CharacteristicType type, double* value) const {
  *value = 0.0;
  return type > 6 ? K_FML_E_NOTIMPL : K_FML_S_OK;
}

}  // namespace motion::flexprofile
