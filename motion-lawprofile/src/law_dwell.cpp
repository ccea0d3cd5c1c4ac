#include "motion/flexprofile/law_dwell.h"

#include <cmath>

namespace motion::flexprofile {

namespace {
constexpr double kPi = 3.141592653589793;
}

double LawFixedShape::calculateNF(FML_Derivation d, double x) const {
  const double lambda = m_lambda;
  double u = 0.0;
  switch (d) {
    case 0:
      u = adjustLambdaInPos(x, lambda);
      break;
    case 1:
      u = adjustLambdaInVel(x, lambda);
      break;
    case 2:
      u = adjustLambdaInAcc(x, lambda);
      break;
    case 3:
      u = adjustLambdaInJrk(x, lambda);
      break;
    default:
      return 0.0;
  }
  if (limitedToUnit() && (u < 0.0 || u > 1.0)) {
    return 0.0;
  }
  const double s = symmetric(d, u);
  switch (d) {
    case 0:
      return adjustLambdaOutPos(x, s, lambda);
    case 1:
      return adjustLambdaOutVel(x, s, lambda);
    case 2:
      return adjustLambdaOutAcc(x, s, lambda);
    default:
      return adjustLambdaOutJrk(x, s, lambda);
  }
}

FML_Result LawFixedShape::getCharacteristicNF(FML_CharacteristicType type, double* value) const {
  if (type > 6) {
    *value = 0.0;
    return K_FML_E_NOTIMPL;
  }
  *value = adjustLambdaCharacteristics(type, table()[type], m_lambda);
  return K_FML_S_OK;
}

FML_Result LawFixedShape::checkZeroAndLambda(FML_SegmentValidStatus* status, unsigned mask, bool testLambda) const {
  const double values[4] = {m_boundaryLeft[0], m_boundaryRight[0], m_boundaryLeft[1], m_boundaryRight[1]};
  for (unsigned i = 0; i < 4; ++i) {
    if ((mask & (1u << i)) != 0u && !isZero(values[i])) {
      *status = K_FML_INVALID_BOUNDING_VALUES;
      return K_FML_S_OK;
    }
  }
  *status = (testLambda && (m_lambda < 0.0 || m_lambda > 1.0)) ? K_FML_INVALID_LAMBDA : K_FML_VALID;
  return K_FML_S_OK;
}

// --- sine laws --------------------------------------------------------------

double LawRRsinBestehorn::symmetric(FML_Derivation d, double u) const {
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

const double* LawRRsinBestehorn::table() const {
  static constexpr double t[7] = {2.0, 6.28, 39.5, 8.16, 0.0, -6.28, -39.5};
  return t;
}

FML_Result LawRRsinBestehorn::checkValid(FML_SegmentValidStatus* status) const {
  return checkZeroAndLambda(status, 0xF, true);
}

double LawRRsin::symmetric(FML_Derivation d, double u) const {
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

const double* LawRRsin::table() const {
  static constexpr double t[7] = {1.57, 4.93, 1e11, 3.88, 0.0, -4.93, -15.5};
  return t;
}

FML_Result LawRRsin::checkValid(FML_SegmentValidStatus* status) const { return checkZeroAndLambda(status, 0x3, true); }

double LawRRsinGutman::symmetric(FML_Derivation d, double u) const {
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

const double* LawRRsinGutman::table() const {
  static constexpr double t[7] = {2.0, 5.13, 59.2, 8.12, 0.0, -5.13, -59.2};
  return t;
}

FML_Result LawRRsinGutman::checkValid(FML_SegmentValidStatus* status) const {
  return checkZeroAndLambda(status, 0xF, true);
}

double LawRRmodSin::symmetric(FML_Derivation d, double u) const {
  constexpr double c = 0.14002478837788934;
  const bool middle = u > 0.125 && u <= 0.875;
  if (middle) {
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
      return c * ((u <= 0.125 ? 0.0 : 4.0) + kPi * u - 0.25 * std::sin(w));
    case 1:
      return 0.43990084648844263 * (1.0 - std::cos(w));
    case 2:
      return 5.52795707054409 * std::sin(w);
    default:
      return 69.46635728872427 * std::cos(w);
  }
}

const double* LawRRmodSin::table() const {
  static constexpr double t[7] = {1.76, 5.53, 69.47, 5.46, 0.0, -5.53, -23.16};
  return t;
}

FML_Result LawRRmodSin::checkValid(FML_SegmentValidStatus* status) const {
  return checkZeroAndLambda(status, 0xF, true);
}

// --- symmetric dwell laws ---------------------------------------------------

double LawRRpoly5::symmetric(FML_Derivation d, double u) const {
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

const double* LawRRpoly5::table() const {
  static constexpr double t[7] = {1.875, 5.7735, 60.0, 6.6942, 0.0, -5.7735, -30.0};
  return t;
}

FML_Result LawRRpoly5::checkValid(FML_SegmentValidStatus* status) const {
  return checkZeroAndLambda(status, 0xF, true);
}

double LawRRpoly7::symmetric(FML_Derivation d, double u) const {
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

const double* LawRRpoly7::table() const {
  static constexpr double t[7] = {2.1875, 7.5132, 42.0, 10.7502, 0.0, -7.5132, -52.5};
  return t;
}

FML_Result LawRRpoly7::checkValid(FML_SegmentValidStatus* status) const {
  return checkZeroAndLambda(status, 0xF, true);
}

namespace {

// Half curve H on [0, 0.5] mirrored onto (0.5, 1].
template <typename Half>
double mirrored(FML_Derivation d, double u, Half half) {
  if (u <= 0.5) {
    return half(d, u);
  }
  const double w = 1.0 - u;
  switch (d) {
    case 0:
      return 1.0 - half(0, w);
    case 2:
      return -half(2, w);
    default:
      return half(d, w);
  }
}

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

}  // namespace

double LawRRmodTrapez::symmetric(FML_Derivation d, double u) const { return mirrored(d, u, modTrapezHalf); }

const double* LawRRmodTrapez::table() const {
  static constexpr double t[7] = {2.0, 4.89, 61.43, 8.09, 0.0, -4.89, -61.43};
  return t;
}

FML_Result LawRRmodTrapez::checkValid(FML_SegmentValidStatus* status) const {
  return checkZeroAndLambda(status, 0xF, true);
}

double LawRRpoly8::symmetric(FML_Derivation d, double u) const { return mirrored(d, u, poly8Half); }

const double* LawRRpoly8::table() const {
  static constexpr double t[7] = {2.0, 4.66, 112.0, 7.56, 0.0, -4.66, -112.0};
  return t;
}

FML_Result LawRRpoly8::checkValid(FML_SegmentValidStatus* status) const {
  return checkZeroAndLambda(status, 0xF, true);
}

double LawRRParabola::symmetric(FML_Derivation d, double u) const {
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

const double* LawRRParabola::table() const {
  static constexpr double t[7] = {2.0, 4.0, 0.0, 0.0, 0.0, -4.0, 0.0};
  return t;
}

FML_Result LawRRParabola::checkValid(FML_SegmentValidStatus* status) const {
  return checkZeroAndLambda(status, 0x3, true);
}

// --- linear and dwell -------------------------------------------------------

FML_Result LawGGLinear::checkValid(FML_SegmentValidStatus* status) const {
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
