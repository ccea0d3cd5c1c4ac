/*
 * Implements cam segments whose curve follows from the velocities or accelerations given at their
 * ends. Four of the laws are cubics through the origin: the first evaluation after a change runs
 * initNF, where sizeCubicCam derives the coefficients, replaces the Y gain by the stroke that
 * results and renormalises the stored boundaries. Evaluation and characteristic values then read
 * just those coefficients. The scaled cam keeps its stroke instead and joins straight lines and
 * quartic transitions to meet the end velocities. Boundaries therefore have to be set before
 * preparation, and the setters of the cubic laws keep separate copies of their inputs so that
 * sizing can be repeated.
 */
#include "motion/flexprofile/law_cam.h"

#include <cmath>

#include "numeric_guard.h"

namespace motion::flexprofile {

namespace {

// y = c1 x + c2 x^2 + c3 x^3 and its derivatives.
double cubicValue(const double* c, FML_Derivation d, double x) {
  switch (d) {
    case 0:
      return ((c[2] * x + c[1]) * x + c[0]) * x;
    case 1:
      return c[0] + x * (2.0 * c[1] + 3.0 * c[2] * x);
    case 2:
      return 2.0 * c[1] + 6.0 * c[2] * x;
    case 3:
      return 6.0 * c[2];
    default:
      return 0.0;
  }
}

// Characteristic values of a normalised cubic; the law's own evaluation and
// moment are used, as a law overriding them would have it.
template <typename L>
FML_Result cubicCharacteristic(const L& law, const double* c, FML_CharacteristicType type, double* value) {
  const double c1 = c[0];
  const double c2 = c[1];
  const double c3 = c[2];
  switch (type) {
    case 0:
    case 4: {
      const bool largest = type == 0;
      // The velocity is a parabola, so its extremes lie at the two ends or at its vertex.
      double r = law.calculateNF(1, 0.0);
      const double v1 = law.calculateNF(1, 1.0);
      r = largest ? std::fmax(r, v1) : std::fmin(r, v1);
      if (c3 != 0.0) {
        // The vertex is where the acceleration 2 c2 + 6 c3 x is zero. It counts only strictly
        // inside the segment; without a cubic term the velocity is linear and the ends are enough.
        const double xa = -c2 / (3.0 * c3);
        if (xa > 0.0 && xa < 1.0) {
          const double va = law.calculateNF(1, xa);
          r = largest ? std::fmax(r, va) : std::fmin(r, va);
        }
      }
      *value = r;
      return K_FML_S_OK;
    }
    // The acceleration is linear in x, so its largest and smallest values are the ones at x = 0
    // and x = 1.
    case 1:
      *value = std::fmax(2.0 * c2, 2.0 * c2 + 6.0 * c3);
      return K_FML_S_OK;
    case 5:
      *value = std::fmin(2.0 * c2, 2.0 * c2 + 6.0 * c3);
      return K_FML_S_OK;
    // The third derivative of a cubic is constant, so maximum and minimum jerk are the same
    // number.
    case 2:
    case 6:
      *value = 6.0 * c3;
      return K_FML_S_OK;
    case 3: {
      const double d0 = law.calculateDyn(0, 0.0);
      const double d1 = law.calculateDyn(0, 1.0);
      // The moment with the larger magnitude is kept together with its sign, so the result can be
      // negative.
      double r = std::fabs(d0) < std::fabs(d1) ? d1 : d0;
      // Inner extremes of v a lie where a^2 + v j = 0. For this cubic the solutions are x = (-c2 ±
      // sqrt(disc / 3)) / (3 c3). With c3 = 0 the moment is linear and the ends decide.
      const double disc = c2 * c2 - 3.0 * c1 * c3;
      if (c3 != 0.0 && disc > 0.0) {
        const double root = std::sqrt(disc / 3.0);
        const double xs[2] = {(root - c2) / (3.0 * c3), (-c2 - root) / (3.0 * c3)};
        for (double x : xs) {
          if (x > 0.0 && x < 1.0) {
            const double m = law.calculateDyn(0, x);
            if (std::fabs(m) > std::fabs(r)) {
              r = m;
            }
          }
        }
      }
      *value = r;
      return K_FML_S_OK;
    }
    default:
      *value = 0.0;
      return K_FML_E_NOTIMPL;
  }
}

}  // namespace

// --- velocity cams ------------------------------------------------------------------------

namespace {

// v * s^power, one factor at a time: a power of a large stroke alone could
// overflow where the product with a zero boundary value does not.
bool scaledByPower(double v, double s, int power, double* out) {
  double r = v;
  for (int i = 0; i < power; ++i) {
    if (!detail::safeMultiply(r, s, &r)) {
      return false;
    }
  }
  *out = r;
  return true;
}

// Selects which boundaries shape the cubic. The acceleration cam uses the start velocity and both
// accelerations; the others use the two velocities and differ in where the acceleration is zero.
enum class CubicCam { Acceleration, Velocity, VelocityZeroAccStart, VelocityZeroAccEnd };

// What a cubic cam sizes from and what the sizing leaves. The stored
// boundaries (normalised with the gains in force when they were set) are
// left rescaled by the sizing, so a later sizing must not start from them:
// the values given are also kept apart, carried into the normalisation of
// the stroke the sizing leaves, together with the stroke they are
// normalised with (kept over a standstill, whose stroke 0 normalises
// nothing). Sizing again without new values then gives the same cam, and
// values given after a sizing combine with those kept.
struct CubicCamState {
  double& gainIn;
  double* leftIn;
  double* rightIn;
  double& gainY;
  double* left;
  double* right;
  double* coeff;
};

// Sizes a cubic cam: the coefficients from the boundaries given, the stroke
// S of that cubic at x = 1 (|S| < 0.001: a standstill, stroke 0 and no new
// normalisation), else gain Y times S (the velocity cam: S rounded to four
// decimals), the normalisation recomputed, the stored boundaries rescaled
// (velocities times S, accelerations times S^2, jerks times S^3) and the
// coefficients divided by the unrounded S, so y(1) = 1. Nothing is changed
// when a value would overflow.
template <typename Recalc>
FML_Result sizeCubicCam(CubicCam kind, CubicCamState st, Recalc recalc) {
  const double* l = st.leftIn;
  const double* r = st.rightIn;
  // The linear coefficient is the velocity at x = 0, so each of the four kinds starts with the
  // left velocity.
  double raw[3] = {l[0], 0.0, 0.0};
  switch (kind) {
    case CubicCam::Acceleration:
      // Makes the acceleration run linearly from l[1] to r[1]. The end velocity then follows from
      // the curve, and r[0] has no part in it.
      raw[1] = l[1] / 2.0;
      raw[2] = (r[1] - l[1]) / 6.0;
      break;
    case CubicCam::Velocity:
      // The velocity runs linearly from l[0] to r[0], with constant acceleration.
      raw[1] = (r[0] - l[0]) / 2.0;
      break;
    case CubicCam::VelocityZeroAccStart:
      // The velocity is l[0] + (r[0] - l[0]) x^2, which has no slope at x = 0.
      raw[2] = (r[0] - l[0]) / 3.0;
      break;
    case CubicCam::VelocityZeroAccEnd:
      // The acceleration is 2 (r[0] - l[0]) (1 - x), which reaches zero at x = 1.
      raw[1] = r[0] - l[0];
      raw[2] = (l[0] - r[0]) / 3.0;
      break;
  }
  const double s = kind == CubicCam::Acceleration ? (raw[1] + raw[2]) + raw[0] : raw[0] + raw[1] + raw[2];
  // Dividing by such a stroke would blow up the coefficients. Only the coefficients and the gain
  // in use are zeroed; gainIn and the kept boundaries survive, so new boundaries can bring the cam
  // back into motion.
  if (std::fabs(s) < 0.001) {
    for (int k = 0; k < 3; ++k) {
      st.coeff[k] = 0.0;
    }
    st.gainY = 0.0;
    return K_FML_S_OK;
  }
  const double factor = kind == CubicCam::Velocity ? Law::adjustSignificant(s) : s;
  double gain = 0.0;
  // Everything that may overflow is computed into locals first. An error return therefore leaves
  // the law as it was, and since m_dirty stays set, the next evaluation tries again.
  double left[3];
  double right[3];
  double leftIn[3];
  double rightIn[3];
  if (!detail::safeMultiply(st.gainIn, factor, &gain)) {
    return K_FML_E_CHECK_GAIN_INVALID;
  }
  for (int k = 0; k < 3; ++k) {
    // The kept inputs are divided by s for all three quantities because each normalised value has
    // the gain Y in its divisor once, and that gain has just grown by s.
    if (!scaledByPower(l[k], s, k + 1, &left[k]) || !scaledByPower(r[k], s, k + 1, &right[k]) ||
        !detail::safeDivide(l[k], s, &leftIn[k]) || !detail::safeDivide(r[k], s, &rightIn[k])) {
      return K_FML_E_CHECK_GAIN_INVALID;
    }
  }
  st.gainY = gain;
  st.gainIn = gain;
  // recalc reads the law's gain Y, so it has to follow the assignment above.
  recalc();
  for (int k = 0; k < 3; ++k) {
    st.left[k] = left[k];
    st.right[k] = right[k];
    st.leftIn[k] = leftIn[k];
    st.rightIn[k] = rightIn[k];
    st.coeff[k] = raw[k] / s;
  }
  return K_FML_S_OK;
}

// v a and its slope a^2 + v j, from the law's own evaluation.
template <typename L>
double cubicDyn(const L& law, FML_Derivation d, double x) {
  if (d == 0) {
    return law.calculateNF(1, x) * law.calculateNF(2, x);
  }
  if (d == 1) {
    const double a = law.calculateNF(2, x);
    return law.calculateNF(1, x) * law.calculateNF(3, x) + a * a;
  }
  return 0.0;
}

}  // namespace

LawVCam::LawVCam() {
  m_boundingTypeLeft = kBoundFree;
  m_boundingTypeRight = kBoundFree;
}

// Keeps the gain as the starting value for sizing, because initNF overwrites m_gainY with the
// resulting stroke. A refused gain leaves the kept one unchanged.
FML_Result LawVCam::setGainY(double gainY) {
  const FML_Result r = LawVarY::setGainY(gainY);
  if (FML_SUCCEEDED(r)) {
    m_gainYIn = gainY;
  }
  return r;
}

// The base class normalises and stores the values and marks the law dirty. The copy is taken from
// the member afterwards, so it holds normalised values, which is what the sizing expects.
FML_Result LawVCam::setBoundaryLeft(double vel, double acc, double jrk) {
  const FML_Result r = Law::setBoundaryLeft(vel, acc, jrk);
  if (FML_SUCCEEDED(r)) {
    for (int k = 0; k < 3; ++k) m_leftIn[k] = m_boundaryLeft[k];
  }
  return r;
}

FML_Result LawVCam::setBoundaryRight(double vel, double acc, double jrk) {
  const FML_Result r = Law::setBoundaryRight(vel, acc, jrk);
  if (FML_SUCCEEDED(r)) {
    for (int k = 0; k < 3; ++k) m_rightIn[k] = m_boundaryRight[k];
  }
  return r;
}

FML_Result LawVCam::initNF() { return precalcInterpolator(); }

// Hands its own members to the shared sizing. The lambda gives that free function access to
// recalcNormValues on this object.
FML_Result LawVCam::precalcInterpolator() {
  return sizeCubicCam(CubicCam::Velocity,
                      {m_gainYIn, m_leftIn, m_rightIn, m_gainY, m_boundaryLeft, m_boundaryRight, m_cubicCoeff},
                      [this] { recalcNormValues(); });
}

// Valid only once the coefficients are sized; calculate and calculateEnd see to that through
// prepare.
double LawVCam::calculateNF(FML_Derivation d, double x) const { return cubicValue(m_cubicCoeff, d, x); }

double LawVCam::calculateDyn(FML_Derivation d, double x) const { return cubicDyn(*this, d, x); }

FML_Result LawVCam::getCharacteristicNF(FML_CharacteristicType type, double* value) const {
  return cubicCharacteristic(*this, m_cubicCoeff, type, value);
}

LawVCam2a::LawVCam2a() {
  m_boundingTypeLeft = kBoundFree;
  m_boundingTypeRight = kBoundFree;
}

// The gain handed in, not the sized one, is what the next sizing multiplies by its stroke.
FML_Result LawVCam2a::setGainY(double gainY) {
  const FML_Result r = LawVarY::setGainY(gainY);
  if (FML_SUCCEEDED(r)) {
    m_gainYIn = gainY;
  }
  return r;
}

// Acceleration and jerk are stored and rescaled too, but the shape of this cam depends only on the
// velocities.
FML_Result LawVCam2a::setBoundaryLeft(double vel, double acc, double jrk) {
  const FML_Result r = Law::setBoundaryLeft(vel, acc, jrk);
  if (FML_SUCCEEDED(r)) {
    for (int k = 0; k < 3; ++k) m_leftIn[k] = m_boundaryLeft[k];
  }
  return r;
}

FML_Result LawVCam2a::setBoundaryRight(double vel, double acc, double jrk) {
  const FML_Result r = Law::setBoundaryRight(vel, acc, jrk);
  if (FML_SUCCEEDED(r)) {
    for (int k = 0; k < 3; ++k) m_rightIn[k] = m_boundaryRight[k];
  }
  return r;
}

FML_Result LawVCam2a::initNF() { return precalcInterpolator(); }

// Sizes the variant with zero acceleration at the start: velocities 0 and 3 give the raw curve
// x^3, a stroke of 1 and an end acceleration of 6.
FML_Result LawVCam2a::precalcInterpolator() {
  return sizeCubicCam(CubicCam::VelocityZeroAccStart,
                      {m_gainYIn, m_leftIn, m_rightIn, m_gainY, m_boundaryLeft, m_boundaryRight, m_cubicCoeff},
                      [this] { recalcNormValues(); });
}

double LawVCam2a::calculateNF(FML_Derivation d, double x) const { return cubicValue(m_cubicCoeff, d, x); }

double LawVCam2a::calculateDyn(FML_Derivation d, double x) const { return cubicDyn(*this, d, x); }

FML_Result LawVCam2a::getCharacteristicNF(FML_CharacteristicType type, double* value) const {
  return cubicCharacteristic(*this, m_cubicCoeff, type, value);
}

LawVCam2b::LawVCam2b() {
  m_boundingTypeLeft = kBoundFree;
  m_boundingTypeRight = kBoundFree;
}

// Records the gain only after the base class has accepted it, so m_gainY and m_gainYIn do not
// drift apart on a refused value.
FML_Result LawVCam2b::setGainY(double gainY) {
  const FML_Result r = LawVarY::setGainY(gainY);
  if (FML_SUCCEEDED(r)) {
    m_gainYIn = gainY;
  }
  return r;
}

FML_Result LawVCam2b::setBoundaryLeft(double vel, double acc, double jrk) {
  const FML_Result r = Law::setBoundaryLeft(vel, acc, jrk);
  if (FML_SUCCEEDED(r)) {
    for (int k = 0; k < 3; ++k) m_leftIn[k] = m_boundaryLeft[k];
  }
  return r;
}

// Refreshing the right side alone is enough: the kept left side is already normalised with the
// current stroke, so old and new values combine.
FML_Result LawVCam2b::setBoundaryRight(double vel, double acc, double jrk) {
  const FML_Result r = Law::setBoundaryRight(vel, acc, jrk);
  if (FML_SUCCEEDED(r)) {
    for (int k = 0; k < 3; ++k) m_rightIn[k] = m_boundaryRight[k];
  }
  return r;
}

FML_Result LawVCam2b::initNF() { return precalcInterpolator(); }

// Sizes the variant with zero acceleration at the end: velocities 3 and 0 give the raw curve 3x -
// 3x^2 + x^3, again with a stroke of 1.
FML_Result LawVCam2b::precalcInterpolator() {
  return sizeCubicCam(CubicCam::VelocityZeroAccEnd,
                      {m_gainYIn, m_leftIn, m_rightIn, m_gainY, m_boundaryLeft, m_boundaryRight, m_cubicCoeff},
                      [this] { recalcNormValues(); });
}

double LawVCam2b::calculateNF(FML_Derivation d, double x) const { return cubicValue(m_cubicCoeff, d, x); }

double LawVCam2b::calculateDyn(FML_Derivation d, double x) const { return cubicDyn(*this, d, x); }

FML_Result LawVCam2b::getCharacteristicNF(FML_CharacteristicType type, double* value) const {
  return cubicCharacteristic(*this, m_cubicCoeff, type, value);
}

// --- acceleration cam -------------------------------------------------------------------

LawACam::LawACam() {
  m_boundingTypeLeft = kBoundFree;
  m_boundingTypeRight = kBoundFree;
}

FML_Result LawACam::setGainY(double gainY) {
  const FML_Result r = LawVarY::setGainY(gainY);
  if (FML_SUCCEEDED(r)) {
    m_gainYIn = gainY;
  }
  return r;
}

FML_Result LawACam::setBoundaryLeft(double vel, double acc, double jrk) {
  const FML_Result r = Law::setBoundaryLeft(vel, acc, jrk);
  if (FML_SUCCEEDED(r)) {
    for (int k = 0; k < 3; ++k) m_leftIn[k] = m_boundaryLeft[k];
  }
  return r;
}

// For this cam only the acceleration of the right side enters the curve. The velocity is accepted
// and kept, but the velocity actually reached at x = 1 follows from the sizing.
FML_Result LawACam::setBoundaryRight(double vel, double acc, double jrk) {
  const FML_Result r = Law::setBoundaryRight(vel, acc, jrk);
  if (FML_SUCCEEDED(r)) {
    for (int k = 0; k < 3; ++k) m_rightIn[k] = m_boundaryRight[k];
  }
  return r;
}

FML_Result LawACam::initNF() { return precalcInterpolator(); }

// Accelerations 0 and 6 with start velocity 0 give the raw curve x^3. Unlike in the velocity cam,
// the gain is multiplied by the unrounded stroke.
FML_Result LawACam::precalcInterpolator() {
  return sizeCubicCam(CubicCam::Acceleration,
                      {m_gainYIn, m_leftIn, m_rightIn, m_gainY, m_boundaryLeft, m_boundaryRight, m_cubicCoeff},
                      [this] { recalcNormValues(); });
}

double LawACam::calculateNF(FML_Derivation d, double x) const { return cubicValue(m_cubicCoeff, d, x); }

// Computes v a and its slope a^2 + v j; cubicCharacteristic uses order 0 to find the peak moment.
double LawACam::calculateDyn(FML_Derivation d, double x) const {
  if (d == 0) {
    return calculateNF(1, x) * calculateNF(2, x);
  }
  if (d == 1) {
    const double a = calculateNF(2, x);
    return calculateNF(1, x) * calculateNF(3, x) + a * a;
  }
  return 0.0;
}

FML_Result LawACam::getCharacteristicNF(FML_CharacteristicType type, double* value) const {
  return cubicCharacteristic(*this, m_cubicCoeff, type, value);
}

// --- scaled cam -------------------------------------------------------------------------

LawScaledCam::LawScaledCam() {
  m_boundingTypeLeft = kBoundFree;
  m_boundingTypeRight = kBoundFree;
}

FML_Result LawScaledCam::checkValid(FML_SegmentValidStatus* status) const {
  *status = K_FML_VALID;
  return K_FML_S_OK;
}

FML_Result LawScaledCam::initNF() { return precalcCoefficients(); }

// Builds the curve as a sum of seven pieces from the two end velocities. Each end velocity fades
// out over its transition while the velocity vm of the middle line fades in, and the heights add
// up to 1.
FML_Result LawScaledCam::precalcCoefficients() {
  const double vL = m_boundaryLeft[0];
  const double vR = m_boundaryRight[0];
  // Gives the height and length over which an end velocity v fades linearly on average. Usually
  // the length is 0.33: v = 1 gives a height of 0.165. The height is capped at 0.5 either way, so
  // v = 4 shortens the length to 0.25.
  auto transition = [](double v, double* h, double* l) {
    // Without an end velocity there is no height to add, but the length is still needed for fading
    // in the middle line; it also avoids 0 / 0 below.
    if (v == 0.0) {
      *h = 0.0;
      *l = 0.33;
      return;
    }
    double height = v * 0.33 * 0.5;
    if (v > 0.0 && height > 0.5) {
      height = 0.5;
    } else if (v <= 0.0 && height < -0.5) {
      height = -0.5;
    }
    *h = height;
    *l = 2.0 * height / v;
  };
  double hL = 0.0, lL = 0.0, hR = 0.0, lR = 0.0;
  transition(vL, &hL, &lL);
  transition(vR, &hR, &lR);
  if (lL + lR > 1.0) {
    lL = lL / (lL + lR);
    lR = 1.0 - lL;
    hL = vL * lL * 0.5;
    hR = vR * lR * 0.5;
  }
  const double lm = (1.0 - lL) - lR;
  // Chosen so that the total height is 1: the middle line counts with its full length, each
  // transition with half of it. With both end velocities 0, vm = 1 / 0.67, about 1.49, on a middle
  // part of length 0.34.
  const double vm = (1.0 - hL - hR) / (1.0 - (lL + lR) * 0.5);
  const double hm = vm * lm;
  const double gL = lL * vm * 0.5;
  const double gR = lR * vm * 0.5;
  // Each row holds start x, start y, length and height. The first and last rows are straight
  // continuations with the end velocities outside [0, 1]; rows 1 and 2 overlap at the start, rows
  // 4 and 5 at the end.
  const double pieces[7][4] = {
      {-500.0, -500.0 * vL, 500.0, 500.0 * vL},
      {0.0, 0.0, lL, hL},
      {0.0, 0.0, lL, gL},
      {lL, hL + gL, lm, hm},
      {lL + lm, hL + gL + hm, lR, hR},
      {lL + lm, 0.0, lR, gR},
      {1.0, 1.0, 500.0, 500.0 * vR},
  };
  for (int i = 0; i < 7; ++i) {
    for (int k = 0; k < 4; ++k) {
      m_piece[i][k] = pieces[i][k];
    }
  }
  return K_FML_S_OK;
}

// Adds up the pieces covering x, up to two at once inside a transition. A start y is given to only
// one of two overlapping pieces, otherwise it would count twice.
double LawScaledCam::calculateNF(FML_Derivation d, double x) const {
  if (d > 3) {
    return 0.0;
  }
  double sum = 0.0;
  for (int i = 0; i < 7; ++i) {
    const double sx = m_piece[i][0];
    const double sy = m_piece[i][1];
    const double L = m_piece[i][2];
    const double H = m_piece[i][3];
    // The ranges are half open, so neighbouring pieces do not both count at a joint. At x = 1 the
    // last row answers, with position 1 and the right end velocity.
    if (!(L > 0.0) || x < sx || x >= sx + L) {
      continue;
    }
    const double u = x - sx;
    const double s = u / L;
    const double L3 = L * L * L;
    const double L4 = L3 * L;
    const bool line = i == 0 || i == 3 || i == 6;
    // Falling pieces start with velocity 2H / L and end at rest; rising ones do the reverse.
    const bool falling = i == 1 || i == 5;
    if (line) {
      switch (d) {
        case 0:
          sum += sy + u * H / L;
          break;
        case 1:
          sum += H / L;
          break;
        default:
          break;
      }
    } else if (falling) {
      switch (d) {
        case 0:
          // The bracket runs from 0 to 1 and has zero curvature at both ends, so the acceleration
          // is continuous where a transition meets a straight line.
          sum += sy + H * (2.0 * s - 2.0 * s * s * s + s * s * s * s);
          break;
        case 1:
          sum += 2.0 * H / L - 6.0 * H * u * u / L3 + 4.0 * H * u * u * u / L4;
          break;
        case 2:
          sum += -12.0 * H * u / L3 + 12.0 * H * u * u / L4;
          break;
        default:
          sum += -12.0 * H / L3 + 24.0 * H * u / L4;
          break;
      }
    } else {
      switch (d) {
        case 0:
          // Mirror image of the falling form: the slope grows from 0 to 2H / L, again without
          // acceleration at either end.
          sum += sy + H * (2.0 * s * s * s - s * s * s * s);
          break;
        case 1:
          sum += 6.0 * H * u * u / L3 - 4.0 * H * u * u * u / L4;
          break;
        case 2:
          sum += 12.0 * H * u / L3 - 12.0 * H * u * u / L4;
          break;
        default:
          sum += 12.0 * H / L3 - 24.0 * H * u / L4;
          break;
      }
    }
  }
  return sum;
}

FML_Result LawScaledCam::precalcCharacteristic() { return K_FML_E_NOTIMPL; }

// No characteristic values are available for this cam. The output is still set to 0, so it is
// defined despite the error.
FML_Result LawScaledCam::getCharacteristicNF(FML_CharacteristicType, double* value) const {
  *value = 0.0;
  return K_FML_E_NOTIMPL;
}

}  // namespace motion::flexprofile
