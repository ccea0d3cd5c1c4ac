#include "motion/flexprofile/law_sine.h"

#include <cmath>

#include "motion/flexprofile/pegasus.h"

namespace motion::flexprofile {

namespace {

constexpr double kPi = 3.141592653589793;
constexpr double kTwoPi = 6.283185307179586;

// Far beyond any master position of a law, yet far from overflow.
constexpr double kNewtonEscape = 1e30;

// Newton with a forward difference, started in the middle of [a, b]; returns
// a value outside [0, 1] when it finds nothing usable. It stops early only
// where a step would divide by zero or run off towards an overflow.
template <typename F>
double newtonRoot(double a, double b, F f) {
  double x = 0.5 * (a + b);
  for (int step = 0; step < 199; ++step) {
    const double fx = f(x);
    const double slope = f(x + 1e-8) - fx;
    const double scaled = fx * 1e-8;
    if (slope == 0.0 || std::fabs(scaled) / kNewtonEscape > std::fabs(slope)) {
      return -1.0;
    }
    const double delta = scaled / slope;
    x -= delta;
    if (!(std::fabs(x) < kNewtonEscape)) {
      return -1.0;
    }
    if (std::fabs(delta) <= 1e-10) {
      break;
    }
  }
  return x;
}

}  // namespace

// --- LawIncSin -------------------------------------------------------------------

LawIncSin::LawIncSin() {
  m_boundingTypeLeft = kBoundConstVel;
  m_boundingTypeRight = kBoundConstVel;
}

FML_Result LawIncSin::evaluateSinoideG(FML_Derivation, double x, double* u) const {
  const double g = m_sinoideG;
  double v = x;
  for (int i = 0; i < 3; ++i) {
    const double den = 1.0 - g * std::cos(kTwoPi * v);
    if (den == 0.0) {
      break;
    }
    v -= (v - g / kTwoPi * std::sin(kTwoPi * v) - x) / den;
  }
  *u = v;
  return K_FML_S_OK;
}

double LawIncSin::position(double x) const {
  double u = 0.0;
  evaluateSinoideG(0, x, &u);
  return u - (m_halfSineCoeff / kPi) * std::sin(kPi * u) - (m_fullSineCoeff / kTwoPi) * std::sin(kTwoPi * u);
}

double LawIncSin::incline(FML_Derivation d, double x) const {
  constexpr double h = 0.0001;
  switch (d) {
    case 0:
      return position(x);
    case 1:
      return (position(x + h) - position(x - h)) * 5000.0;
    case 2:
      return (position(x + h) - 2.0 * position(x) + position(x - h)) * 1e8;
    case 3:
      return (position(x + 0.00030000000000000003) - 3.0 * position(x + h) + 3.0 * position(x - h) -
              position(x - 0.00030000000000000003)) *
             1.25e11;
    case 4:
      return (position(x + 0.0002) - 4.0 * position(x + h) + 6.0 * position(x) - 4.0 * position(x - h) +
              position(x - 0.0002)) *
             1e16;
    default:
      return 0.0;
  }
}

double LawIncSin::calculateNF(FML_Derivation d, double x) const { return incline(d, x); }

double LawIncSin::calculateDyn(FML_Derivation d, double x) const {
  if (d == 0) {
    return calculateNF(1, x) * calculateNF(2, x);
  }
  if (d == 1) {
    const double a = calculateNF(2, x);
    return calculateNF(1, x) * calculateNF(3, x) + a * a;
  }
  return 0.0;
}

FML_Result LawIncSin::precalcCharacteristic() {
  if (m_dirty) {
    if (FML_FAILED(initNF())) {
      return K_FML_E_FAIL;
    }
    m_dirty = false;
  }
  static constexpr double kStart[5] = {0.0, 0.25, 0.5, 0.75, 1.0};
  for (unsigned i = 0; i < 5; ++i) {
    m_searchGrid[i] = kStart[i];
  }
  unsigned gridCount = 5;
  double maxima[4] = {};
  double minima[4] = {};
  for (unsigned k = 1; k <= 3; ++k) {
    const double e0 = calculateNF(k, 0.0);
    const double e1 = calculateNF(k, 1.0);
    maxima[k] = e0 < e1 ? e1 : e0;
    minima[k] = e0 < e1 ? e0 : e1;
  }
  auto record = [&](unsigned k, double e) {
    if (k < 1) {
      return;
    }
    if (e > maxima[k]) {
      maxima[k] = e;
    } else if (e < minima[k]) {
      minima[k] = e;
    }
  };
  for (unsigned r = 4; r >= 1; --r) {
    const unsigned k = r - 1;
    auto f = [&](double x) { return calculateNF(r, x); };
    unsigned i = 0;
    while (i + 1 < gridCount) {
      const double left = m_searchGrid[i];
      const double right = m_searchGrid[i + 1];
      const double fr = f(right);
      if (std::fabs(fr) < 1e-8) {
        record(k, calculateNF(k, right));
        ++i;
        continue;
      }
      if (f(left) * fr < 0.0) {
        const double x = newtonRoot(left, right, f);
        if (x > 0.0 && x < 1.0 && std::fabs(f(x)) < 1e-8) {
          // The grid has a fixed capacity: a root beyond it still counts but
          // no longer refines the grid.
          if (gridCount < kGridCapacity) {
            for (unsigned j = gridCount; j > i + 1; --j) {
              m_searchGrid[j] = m_searchGrid[j - 1];
            }
            m_searchGrid[i + 1] = x;
            ++gridCount;
            record(k, calculateNF(k, x));
            i += 2;
            continue;
          }
          record(k, calculateNF(k, x));
        }
      }
      ++i;
    }
  }
  double moment = calculateDyn(0, 0.0);
  const double m1 = calculateDyn(0, 1.0);
  if (std::fabs(m1) > std::fabs(moment)) {
    moment = m1;
  }
  auto dyn1 = [&](double x) { return calculateDyn(1, x); };
  for (unsigned i = 0; i + 1 < gridCount; ++i) {
    const double left = m_searchGrid[i];
    const double right = m_searchGrid[i + 1];
    double m = 0.0;
    bool found = false;
    const double fr = dyn1(right);
    if (std::fabs(fr) < 1e-8) {
      m = calculateDyn(0, right);
      found = true;
    } else if (dyn1(left) * fr < 0.0) {
      const double x = newtonRoot(left, right, dyn1);
      if (x > 0.0 && x < 1.0 && std::fabs(dyn1(x)) < 1e-8) {
        m = calculateDyn(0, x);
        found = true;
      }
    }
    if (found && std::fabs(m) > std::fabs(moment)) {
      moment = m;
    }
  }
  m_characteristic[0] = maxima[1];
  m_characteristic[1] = maxima[2];
  m_characteristic[2] = maxima[3];
  m_characteristic[3] = moment;
  m_characteristic[4] = minima[1];
  m_characteristic[5] = minima[2];
  m_characteristic[6] = minima[3];
  return K_FML_S_OK;
}

FML_Result LawIncSin::getCharacteristicNF(FML_CharacteristicType type, double* value) const {
  if (type > 6) {
    *value = 0.0;
    return K_FML_E_NOTIMPL;
  }
  *value = m_characteristic[type];
  return K_FML_S_OK;
}

namespace {

double bentIncline(const LawIncSin& law, double (LawIncSin::*incline)(FML_Derivation, double) const,
                   FML_Derivation d, double x, double lambda) {
  switch (d) {
    case 0:
      return Law::adjustLambdaOutPos(x, (law.*incline)(0, Law::adjustLambdaInPos(x, lambda)), lambda);
    case 1:
      if (x == 0.0 || x == 1.0) {
        return 0.0;
      }
      return Law::adjustLambdaOutVel(x, (law.*incline)(1, Law::adjustLambdaInVel(x, lambda)), lambda);
    case 2:
      if (x == 0.0 || x == 1.0) {
        return 0.0;
      }
      return Law::adjustLambdaOutAcc(x, (law.*incline)(2, Law::adjustLambdaInAcc(x, lambda)), lambda);
    case 3:
      return Law::adjustLambdaOutJrk(x, (law.*incline)(3, Law::adjustLambdaInJrk(x, lambda)), lambda);
    default:
      return 0.0;
  }
}

}  // namespace

LawRRsinAcc::LawRRsinAcc() {
  m_boundingTypeLeft = kBoundRest;
  m_boundingTypeRight = kBoundRest;
}

FML_Result LawRRsinAcc::checkValid(FML_SegmentValidStatus* status) const {
  const bool zero = isZero(m_boundaryLeft[0]) && isZero(m_boundaryRight[0]) && isZero(m_boundaryLeft[1]) &&
                    isZero(m_boundaryRight[1]);
  *status = zero ? K_FML_VALID : K_FML_INVALID_BOUNDING_VALUES;
  return K_FML_S_OK;
}

FML_Result LawRRsinAcc::initNF() {
  m_sinoideG = 0.134;
  m_halfSineCoeff = 0.0;
  m_fullSineCoeff = 1.0;
  return K_FML_S_OK;
}

double LawRRsinAcc::calculateNF(FML_Derivation d, double x) const {
  return bentIncline(*this, &LawRRsinAcc::incline, d, x, m_lambda);
}

FML_Result LawRRsinAcc::getCharacteristicNF(FML_CharacteristicType type, double* value) const {
  static constexpr double t[7] = {1.76, 5.89, 61.0, 5.77, 0.0, -5.89, -21.0};
  if (type > 6) {
    *value = 0.0;
    return K_FML_E_NOTIMPL;
  }
  *value = adjustLambdaCharacteristics(type, t[type], m_lambda);
  return K_FML_S_OK;
}

LawRRsinTor::LawRRsinTor() {
  m_boundingTypeLeft = kBoundRest;
  m_boundingTypeRight = kBoundRest;
}

FML_Result LawRRsinTor::checkValid(FML_SegmentValidStatus* status) const {
  const bool zero = isZero(m_boundaryLeft[0]) && isZero(m_boundaryRight[0]) && isZero(m_boundaryLeft[1]) &&
                    isZero(m_boundaryRight[1]);
  if (!zero) {
    *status = K_FML_INVALID_BOUNDING_VALUES;
  } else {
    *status = (m_lambda < 0.0 || m_lambda > 1.0) ? K_FML_INVALID_LAMBDA : K_FML_VALID;
  }
  return K_FML_S_OK;
}

FML_Result LawRRsinTor::initNF() {
  m_sinoideG = 0.41;
  m_halfSineCoeff = 0.0;
  m_fullSineCoeff = 1.0;
  return K_FML_S_OK;
}

double LawRRsinTor::calculateNF(FML_Derivation d, double x) const {
  return bentIncline(*this, &LawRRsinTor::incline, d, x, m_lambda);
}

FML_Result LawRRsinTor::getCharacteristicNF(FML_CharacteristicType type, double* value) const {
  static constexpr double t[7] = {1.42, 7.35, 192.0, 4.19, 0.0, -7.35, -38.5};
  if (type > 6) {
    *value = 0.0;
    return K_FML_E_NOTIMPL;
  }
  *value = adjustLambdaCharacteristics(type, t[type], m_lambda);
  return K_FML_S_OK;
}

// --- LawGGmodSin -------------------------------------------------------------------

LawGGmodSin::LawGGmodSin() {
  m_boundingTypeLeft = kBoundConstVel;
  m_boundingTypeRight = kBoundConstVel;
}

FML_Result LawGGmodSin::checkValid(FML_SegmentValidStatus* status) const {
  if (!isZero(m_boundaryLeft[1]) || !isZero(m_boundaryRight[1])) {
    *status = K_FML_INVALID_BOUNDING_VALUES;
  } else {
    *status = (m_lambda < 0.0 || m_lambda > 1.0) ? K_FML_INVALID_LAMBDA : K_FML_VALID;
  }
  return K_FML_S_OK;
}

FML_Result LawGGmodSin::initNF() {
  const double L = m_lambda;
  if (L <= 0.0 || L >= 1.0) {
    return K_FML_E_CHECK_LAMBDA_INVALID;
  }
  const double vL = m_boundaryLeft[0];
  const double vR = m_boundaryRight[0];
  m_accAmp2 = -19.739208802178716 * ((1.0 - vR) - 0.4316901138162093 * (vL - vR) * L) / ((1.0 - L) * 7.141592653589793);
  m_accAmp1 = (vR - vL) * kPi / (2.0 * L) - ((1.0 - L) / L) * m_accAmp2;
  m_L = L;
  return K_FML_S_OK;
}

double LawGGmodSin::calculateNF(FML_Derivation d, double x) const {
  if (d > 3 || x < 0.0 || x > 1.0) {
    return 0.0;
  }
  // The pulses are evaluated with the lambda their amplitudes were made for.
  const double L = m_L;
  const double A1 = m_accAmp1;
  const double A2 = m_accAmp2;
  const double vL = m_boundaryLeft[0];
  const double vR = m_boundaryRight[0];
  const double e = 1.0 - (1.0 - L) / 4.0;
  const double c = 0.4316901138162093;
  const double kl = L / kTwoPi;
  const double kr = (1.0 - L) / kTwoPi;
  if (x <= L / 4.0) {
    const double t = kTwoPi * x / L;
    switch (d) {
      case 0:
        return vL * x + A1 * kl * (x - kl * std::sin(t));
      case 1:
        return vL + A1 * kl * (1.0 - std::cos(t));
      case 2:
        return A1 * std::sin(t);
      default:
        return 2.0 * A1 * (kPi / L) * std::cos(t);
    }
  }
  if (x <= L) {
    const double t = kTwoPi * (x + L / 2.0) / (3.0 * L);
    switch (d) {
      case 0:
        return vL * x + A1 * kl * (4.0 * L / kPi + x - 9.0 * kl * std::sin(t));
      case 1:
        return vL + A1 * kl * (1.0 - 3.0 * std::cos(t));
      case 2:
        return A1 * std::sin(t);
      default:
        return A1 * (2.0 / 3.0) * (kPi / L) * std::cos(t);
    }
  }
  if (x <= e) {
    const double t = kTwoPi * (x + (3.0 - 5.0 * L) / 2.0) / (3.0 * (1.0 - L));
    switch (d) {
      case 0:
        return c * (vL - vR) * L + vR * x - A2 * kr * (4.0 * L / kPi + x - 9.0 * kr * std::sin(t));
      case 1:
        return vR - A2 * kr * (1.0 - 3.0 * std::cos(t));
      case 2:
        return -A2 * std::sin(t);
      default:
        return A2 * (2.0 / 3.0) * kPi / (L - 1.0) * std::cos(t);
    }
  }
  const double t = kTwoPi * (x - L) / (1.0 - L);
  switch (d) {
    case 0:
      return 1.0 + vR * (x - 1.0) - A2 * kr * (x - kr * std::sin(t) - 1.0);
    case 1:
      return vR - A2 * kr * (1.0 - std::cos(t));
    case 2:
      return -A2 * std::sin(t);
    default:
      return 2.0 * A2 * kPi / (L - 1.0) * std::cos(t);
  }
}

double LawGGmodSin::calculateDyn(FML_Derivation d, double x) const {
  if (d == 0) {
    return calculateNF(1, x) * calculateNF(2, x);
  }
  if (d == 1) {
    const double a = calculateNF(2, x);
    return calculateNF(1, x) * calculateNF(3, x) + a * a;
  }
  return 0.0;
}

FML_Result LawGGmodSin::getCharacteristicNF(FML_CharacteristicType type, double* value) const {
  const double L = m_L;
  const double e = 1.0 - (1.0 - L) / 4.0;
  auto v = [&](double x) { return calculateNF(1, x); };
  auto a = [&](double x) { return calculateNF(2, x); };
  auto j = [&](double x) { return calculateNF(3, x); };
  switch (type) {
    case 0:
      *value = std::fmax(std::fmax(v(0.0), v(L)), v(1.0));
      return K_FML_S_OK;
    case 4:
      *value = std::fmin(std::fmin(v(0.0), v(L)), v(1.0));
      return K_FML_S_OK;
    case 1:
      *value = std::fmax(a(L / 4.0), a(e));
      return K_FML_S_OK;
    case 5:
      *value = std::fmin(a(L / 4.0), a(e));
      return K_FML_S_OK;
    case 2:
      *value = std::fmax(std::fmax(j(0.0), j(L - 0.0001)), std::fmax(j(L + 0.0001), j(1.0)));
      return K_FML_S_OK;
    case 6:
      *value = std::fmin(std::fmin(j(0.0), j(L - 0.0001)), std::fmin(j(L + 0.0001), j(1.0)));
      return K_FML_S_OK;
    case 3: {
      const double p[5] = {0.0, L / 4.0, L, e, 1.0};
      double m = calculateDyn(0, 0.0);
      for (int i = 1; i < 5; ++i) {
        const double q = calculateDyn(0, p[i]);
        if (std::fabs(q) > std::fabs(m)) {
          m = q;
        }
      }
      for (int i = 0; i < 4; ++i) {
        if (calculateDyn(1, p[i]) * calculateDyn(1, p[i + 1]) < 0.0) {
          const double r = pegasus<LawGGmodSin>(p[i], p[i + 1], 100, this, &LawGGmodSin::calculateDyn, 1);
          if (r > p[i] && r < p[i + 1] && std::fabs(calculateDyn(1, r)) < 0.01) {
            const double q = calculateDyn(0, r);
            if (std::fabs(q) > std::fabs(m)) {
              m = q;
            }
          }
        }
      }
      *value = m;
      return K_FML_S_OK;
    }
    default:
      *value = 0.0;
      return K_FML_E_NOTIMPL;
  }
}

}  // namespace motion::flexprofile
