// Motion-law base class: normalisation, caching and lazy preparation.
#include "motion/flexprofile/law.h"

#include <cfloat>
#include <cmath>
#include <cstring>
#include <new>

#include "numeric_guard.h"

namespace motion::flexprofile {

// The law owns its copy of the point table. setPointTable leaves the pointer null when there is no
// table, and deleting null does nothing.
Law::~Law() { delete[] m_pointTable; }

// Unlike prepare, this hands the caller the exact code initNF returned. A failure leaves m_dirty
// set, so the next call tries the preparation again.
FML_Result Law::init() {
  if (m_dirty) {
    const FML_Result r = initNF();
    if (FML_FAILED(r)) {
      return r;
    }
    m_dirty = false;
  }
  return K_FML_S_OK;
}

// Runs initNF once after a change and folds each of its failures into K_FML_E_FAIL. The cubic cams
// replace the Y gain and the normalisation factors in initNF, so this has to come before either is
// read for an evaluation.
FML_Result Law::prepare() {
  if (m_dirty) {
    if (FML_FAILED(initNF())) {
      return K_FML_E_FAIL;
    }
    m_dirty = false;
  }
  return K_FML_S_OK;
}

// Turns a normalised derivative into a real one by dividing by m_normFactor, so d must be 1 to 3.
// The position has no factor and is handled by the callers.
bool Law::denormalise(FML_Derivation d, double y, double* out) const {
  // A stroke this small counts as standstill: its derivatives are reported as exactly 0, with
  // success.
  if (std::fabs(m_gainY) < 0.001) {
    *out = 0.0;
    return true;
  }
  // The factors are built from absolute gains, so the direction of the stroke is put back here.
  // With gain X 2 and gain Y -4 the velocity factor is 0.5, and a normalised velocity of 1 becomes
  // -1 / 0.5 = -2.
  const double signedY = m_gainY > 0.0 ? y : -y;
  const double f = m_normFactor[d - 1];
  // Common case first: a factor of at least 1 cannot overflow the quotient.
  if (f >= 1.0) {
    *out = signedY / f;
    return true;
  }
  return detail::safeDivide(signedY, f, out);
}

namespace {

// A position beyond the bound of the stored values is taken by halves, so
// that its distance from the offset cannot overflow. Apart from the cycle's
// common path.
[[gnu::noinline, gnu::cold]] double normaliseFarPosition(double x, double offsetX, double gainX) {
  // Both terms are halved before the subtraction, so the quotient below is half the normalised
  // position. The return line doubles it again: a q of 0.25 gives 0.5.
  const double diff = 0.5 * x - 0.5 * offsetX;
  double q = 0.0;
  if (std::fabs(gainX) >= 1.0) {
    q = diff / gainX;
  } else if (!detail::safeDivide(diff, gainX, &q)) {
    // When the quotient cannot be represented, only its side matters. Equal signs of distance and
    // gain mean beyond the end (2.0), different signs mean before the start (-1.0); calculate
    // clamps these to 1 and 0.
    q = (diff > 0.0) == (gainX > 0.0) ? 2.0 : -1.0;
  }
  return std::fabs(q) > 1.0 ? (q > 0.0 ? 2.0 : -1.0) : 2.0 * q;
}

}  // namespace

// Normalises x, evaluates the curve on [0, 1] and scales the result back. With gain X 10 and
// offset X 5, x = 7.5 gives xn = 0.25, and the position is then gain Y * y + offset Y.
FML_Result Law::calculate(FML_Derivation d, double x, double* out) {
  // NaN has to be stopped here: it would pass both comparisons of the clamp below and reach
  // calculateNF.
  if (!std::isfinite(x)) {
    return K_FML_E_FAIL;
  }
  if (m_dirty && FML_FAILED(prepare())) {
    return K_FML_E_FAIL;
  }
  double xn = 0.0;
  if (std::fabs(x) > detail::kMaxMagnitude) [[unlikely]] {
    // A master range of zero has no normalised position, so the evaluation fails here as it does
    // on the common path.
    if (m_gainX == 0.0) {
      return K_FML_E_FAIL;
    }
    xn = normaliseFarPosition(x, m_offsetX, m_gainX);
  } else {
    const double diff = x - m_offsetX;
    if (std::fabs(m_gainX) >= 1.0) {
      xn = diff / m_gainX;
    } else if (m_gainX == 0.0) {
      return K_FML_E_FAIL;
    } else if (!detail::safeDivide(diff, m_gainX, &xn)) {
      // Beyond the representable range: far outside [0, 1] on that side.
      xn = (diff > 0.0) == (m_gainX > 0.0) ? 2.0 : -1.0;
    }
  }
  // A position outside the segment is not an error. It is traced and held at the nearer end, so xn
  // = 1.2 is evaluated as 1.
  if (xn < 0.0 || xn > 1.0) {
    FML_traceToHook(K_FML_TRACE_INFO, 0xFFFFFFFFu, "WARNING: leaving normalized motion law space!!!");
    xn = xn < 0.0 ? 0.0 : 1.0;
  }
  // Guards the index into the three normalisation factors, which denormalise reads as d - 1.
  if (d > K_FML_DERIV_JERK) {
    *out = 0.0;
    return K_FML_E_FAIL;
  }
  const double y = calculateNF(d, xn);
  double value = 0.0;
  if (d == K_FML_DERIV_POSITION) {
    value = m_gainY * y + m_offsetY;
  } else if (!denormalise(d, y, &value)) {
    return K_FML_E_FAIL;
  }
  // Last line of defence: no NaN or infinity leaves a law.
  if (!std::isfinite(value)) {
    return K_FML_E_FAIL;
  }
  *out = value;
  return K_FML_S_OK;
}

// Shared by both ends: valid and cache are the four-element arrays of one side, indexed by
// derivative, and xn is 0 or 1. A value is computed on first request and reused until a setter
// clears its flag.
FML_Result Law::calculateEnd(FML_Derivation d, double xn, bool* valid, double* cache, double* out) {
  if (FML_FAILED(prepare())) {
    return K_FML_E_FAIL;
  }
  // This must come before valid[d] is read, since the arrays hold just position to jerk.
  if (d > K_FML_DERIV_JERK) {
    *out = 0.0;
    return K_FML_E_FAIL;
  }
  // The ends need no division by the master range: a zero range still has a
  // start and end position (its derivatives fail in denormalise).
  if (!valid[d]) {
    const double y = calculateNF(d, xn);
    double value = 0.0;
    if (d == K_FML_DERIV_POSITION) {
      value = m_gainY * y + m_offsetY;
    } else if (!denormalise(d, y, &value)) {
      return K_FML_E_FAIL;
    }
    if (!std::isfinite(value)) {
      return K_FML_E_FAIL;
    }
    // The flag is set only after every check has passed, so a failed evaluation leaves nothing in
    // the cache and is computed again on the next request.
    cache[d] = value;
    valid[d] = true;
  }
  *out = cache[d];
  return K_FML_S_OK;
}

FML_Result Law::calculateLeft(FML_Derivation d, double* out) {
  return calculateEnd(d, 0.0, m_leftValid, m_leftValue, out);
}

FML_Result Law::calculateRight(FML_Derivation d, double* out) {
  return calculateEnd(d, 1.0, m_rightValid, m_rightValue, out);
}

FML_Result Law::precalcCharacteristic() { return K_FML_S_OK; }

bool Law::supportsDistanceChecks() const { return true; }

// The gain is stored first because recalcNormValues reads it from the member.
FML_Result Law::setGainX(double gainX) {
  if (!detail::isUsable(gainX)) {
    return K_FML_E_INVALIDARG;
  }
  m_gainX = gainX;
  return recalcNormValues();
}

FML_Result Law::getGainX(double* gainX) {
  *gainX = m_gainX;
  return K_FML_S_OK;
}

FML_Result Law::setGainY(double gainY) {
  if (!detail::isUsable(gainY)) {
    return K_FML_E_INVALIDARG;
  }
  m_gainY = gainY;
  recalcNormValues();
  // The cached end positions contain the gain Y, so index 0 of both sides is dropped.
  m_leftValid[0] = false;
  m_rightValid[0] = false;
  return K_FML_S_OK;
}

// A flat point table is reported as gain 0, while m_gainY itself keeps its value and is still the
// one used for evaluation.
FML_Result Law::getGainY(double* gainY) {
  *gainY = m_pointTableFlat ? 0.0 : m_gainY;
  return K_FML_S_OK;
}

FML_Result Law::setOffsetX(double offsetX) {
  if (!detail::isUsable(offsetX)) {
    return K_FML_E_INVALIDARG;
  }
  m_offsetX = offsetX;
  return K_FML_S_OK;
}

FML_Result Law::getOffsetX(double* offsetX) {
  *offsetX = m_offsetX;
  return K_FML_S_OK;
}

FML_Result Law::setOffsetY(double offsetY) {
  if (!detail::isUsable(offsetY)) {
    return K_FML_E_INVALIDARG;
  }
  m_offsetY = offsetY;
  // The offset enters only the position. Cached velocity, acceleration and jerk stay valid.
  m_leftValid[0] = false;
  m_rightValid[0] = false;
  return K_FML_S_OK;
}

FML_Result Law::getOffsetY(double* offsetY) {
  *offsetY = m_offsetY;
  return K_FML_S_OK;
}

// Multiplies velocity, acceleration and jerk by their factors, the reverse of denormalise apart
// from the sign. The stored numbers therefore stand for the gains in force at the time of the
// call.
FML_Result Law::scaleStore(const double in[3], double out[3]) const {
  // The results are collected here first, so a refused value at any index leaves the caller's
  // array unchanged.
  double scaled[3];
  for (int k = 0; k < 3; ++k) {
    if (!detail::isUsable(in[k]) || !detail::safeMultiply(in[k], m_normFactor[k], &scaled[k])) {
      return K_FML_E_INVALIDARG;
    }
  }
  std::memcpy(out, scaled, sizeof(scaled));
  return K_FML_S_OK;
}

FML_Result Law::setBoundaryLeft(double vel, double acc, double jrk) {
  const double in[3] = {vel, acc, jrk};
  const FML_Result r = scaleStore(in, m_boundaryLeft);
  if (FML_FAILED(r)) {
    return r;
  }
  // New boundaries change the curve itself, so initNF must run again and all cached end values are
  // void.
  return setDirty();
}

FML_Result Law::setBoundaryRight(double vel, double acc, double jrk) {
  const double in[3] = {vel, acc, jrk};
  const FML_Result r = scaleStore(in, m_boundaryRight);
  if (FML_FAILED(r)) {
    return r;
  }
  return setDirty();
}

// Divides by the factors in force now, which need not be the ones the values were stored with.
FML_Result Law::getBoundaryLeft(double* vel, double* acc, double* jrk) {
  *vel = detail::divideOrZero(m_boundaryLeft[0], m_normFactor[0]);
  *acc = detail::divideOrZero(m_boundaryLeft[1], m_normFactor[1]);
  *jrk = detail::divideOrZero(m_boundaryLeft[2], m_normFactor[2]);
  return K_FML_S_OK;
}

FML_Result Law::getBoundaryRight(double* vel, double* acc, double* jrk) {
  *vel = detail::divideOrZero(m_boundaryRight[0], m_normFactor[0]);
  *acc = detail::divideOrZero(m_boundaryRight[1], m_normFactor[1]);
  *jrk = detail::divideOrZero(m_boundaryRight[2], m_normFactor[2]);
  return K_FML_S_OK;
}

// Start and end share one velocity limit, which is written to both arrays; getLimits reads it from
// the start array.
FML_Result Law::setLimits(double vel, double accStart, double accEnd, double jrkStart, double jrkEnd) {
  const double start[3] = {vel, accStart, jrkStart};
  const double end[3] = {vel, accEnd, jrkEnd};
  double newStart[3];
  double newEnd[3];
  // Both sets are scaled before either is stored, so a refused value leaves the old limits
  // complete.
  if (FML_FAILED(scaleStore(start, newStart)) || FML_FAILED(scaleStore(end, newEnd))) {
    return K_FML_E_INVALIDARG;
  }
  std::memcpy(m_limitsStart, newStart, sizeof(newStart));
  std::memcpy(m_limitsEnd, newEnd, sizeof(newEnd));
  return setDirty();
}

FML_Result Law::getLimits(double* vel, double* accStart, double* accEnd, double* jrkStart, double* jrkEnd) {
  *vel = detail::divideOrZero(m_limitsStart[0], m_normFactor[0]);
  *accStart = detail::divideOrZero(m_limitsStart[1], m_normFactor[1]);
  *accEnd = detail::divideOrZero(m_limitsEnd[1], m_normFactor[1]);
  *jrkStart = detail::divideOrZero(m_limitsStart[2], m_normFactor[2]);
  *jrkEnd = detail::divideOrZero(m_limitsEnd[2], m_normFactor[2]);
  return K_FML_S_OK;
}

FML_Result Law::calculateMissingValues(FML_UsedMotionValues, FML_MotionTypePhase) { return K_FML_E_NOTIMPL; }

// Takes the value of the normalised curve and scales it with the factor of its quantity: types 0
// and 4 use velocity, 1 and 5 acceleration, 2 and 6 jerk, 3 and 7 the product of velocity and
// acceleration.
FML_Result Law::getCharacteristic(FML_CharacteristicType type, double* value) const {
  // A negative stroke mirrors the curve, so its maximum is the negated minimum of the normalised
  // one. Type 0 asks for 4 and the sign is turned below: a normalised minimum of -3 becomes a
  // maximum of 3.
  static constexpr FML_CharacteristicType kSwapped[8] = {4, 5, 6, 3, 0, 1, 2, 7};
  const bool negative = m_gainY < 0.0;
  // Types beyond the reserved one are turned away before they can index the table.
  if (negative && type > K_FML_CHAR_RESERVED) {
    *value = 0.0;
    return K_FML_E_NOTIMPL;
  }
  const FML_CharacteristicType mapped = negative ? kSwapped[type] : type;
  double nf = 0.0;
  const FML_Result r = getCharacteristicNF(mapped, &nf);
  if (negative) {
    nf = -nf;
  }
  // This is tested before the result code, so a law without stroke reports 0 with success even
  // where getCharacteristicNF failed.
  if (std::fabs(m_gainY) < 1e-10) {
    *value = 0.0;
    return K_FML_S_OK;
  }
  if (FML_FAILED(r)) {
    *value = 0.0;
    return r;
  }
  double factor = 0.0;
  switch (type) {
    case 0:
    case 4:
      factor = m_normFactor[0];
      break;
    case 1:
    case 5:
      factor = m_normFactor[1];
      break;
    case 2:
    case 6:
      factor = m_normFactor[2];
      break;
    case 3:
    case 7:
      detail::safeMultiply(m_normFactor[1], m_normFactor[0], &factor);
      break;
    default:
      *value = 0.0;
      return K_FML_E_NOTIMPL;
  }
  double result = 0.0;
  *value = detail::safeDivide(nf, factor, &result) ? result : 0.0;
  return K_FML_S_OK;
}

FML_Result Law::getCoefficients(double*, unsigned, unsigned*, unsigned) { return K_FML_S_OK; }

uint32_t Law::getBoundingTypeLeft() { return m_boundingTypeLeft; }
uint32_t Law::getBoundingTypeRight() { return m_boundingTypeRight; }

// Values near the borders snap to exactly 0 or 1: 0.9995 becomes 1.0. The lambda functions compare
// with exactly these values to avoid dividing by zero, and other values keep their divisors at
// 0.002 or more.
FML_Result Law::setLambda(double lambda) {
  if (std::isnan(lambda)) {
    return K_FML_E_INVALIDARG;
  }
  if (lambda > 0.999) {
    m_lambda = 1.0;
  } else if (lambda < 0.001) {
    m_lambda = 0.0;
  } else {
    m_lambda = lambda;
  }
  return K_FML_S_OK;
}

FML_Result Law::getLambda(double* lambda) {
  *lambda = m_lambda;
  return K_FML_S_OK;
}

// Replaces the table by a normalised copy that the law owns; the caller keeps its array. The old
// table is released first, so after any failure there is none.
FML_Result Law::setPointTable(const double* points, unsigned n) {
  delete[] m_pointTable;
  m_pointTable = nullptr;
  m_pointCount = 0;
  m_pointTableFlat = false;
  if (n == 0 || points == nullptr) {
    return K_FML_S_OK;
  }
  // A value that is not finite would turn the whole table into NaN: refused,
  // and the law is left without a table.
  for (unsigned i = 0; i < n; ++i) {
    if (!detail::isUsable(points[i])) {
      return K_FML_E_INVALIDARG;
    }
  }
  double* table = new (std::nothrow) double[n];
  if (table == nullptr) {
    return K_FML_E_OUTOFMEMORY;
  }
  const double span = points[n - 1] - points[0];
  bool flat = false;
  if (std::fabs(span) > 0.001) {
    // The absolute value keeps the direction of the table: 10, 20, 30 becomes 0, 0.5, 1, while 30,
    // 20, 10 becomes 0, -0.5, -1.
    const double scale = std::fabs(1.0 / span);
    for (unsigned i = 0; i < n; ++i) {
      table[i] = (points[i] - points[0]) * scale;
    }
  } else {
    // With equal ends there is no span to divide by, so deviations from the first point are scaled
    // by a fixed 0.01: 5, 7, 5 becomes 0, 0.02, 0. A first point close to zero counts as zero.
    const double base = std::fabs(points[0]) < 0.001 ? 0.0 : points[0];
    for (unsigned i = 0; i < n; ++i) {
      table[i] = (points[i] - base) * 0.01;
    }
    flat = true;
  }
  m_pointTable = table;
  m_pointCount = n;
  m_pointTableFlat = flat;
  return K_FML_S_OK;
}

FML_Result Law::getCamType(FML_CamType* camType) const {
  *camType = K_FML_CAM_NONE;
  return K_FML_S_OK;
}

FML_Result Law::setCamID(unsigned camId) {
  m_camId = camId;
  return setDirty();
}

FML_Result Law::getCamID(unsigned* camId) {
  *camId = m_camId;
  return K_FML_S_OK;
}

FML_Result Law::loadFromFile(char*) { return K_FML_E_NOTIMPL; }
FML_Result Law::lock() { return K_FML_S_OK; }
FML_Result Law::unlock() { return K_FML_S_OK; }

// Computes the factors |gainX|^k / |gainY| for k = 1 to 3. Gain X 2 and gain Y 4 give 0.5, 1 and
// 2.
FML_Result Law::recalcNormValues() {
  if (m_gainY == 0.0) {
    // Without a stroke the quotients do not exist. Factors of 1 let scaleStore keep the values as
    // given.
    m_normFactor[0] = m_normFactor[1] = m_normFactor[2] = 1.0;
    return K_FML_S_OK;
  }
  const double ax = std::fabs(m_gainX);
  const double ay = std::fabs(m_gainY);
  m_normFactor[0] = detail::clampedQuotient(ax, ay);
  // |gainX^k / gainY| as such; the chained product only where the power
  // itself would leave the range of a double.
  double power = ax;
  for (int k = 1; k < 3; ++k) {
    double next = 0.0;
    if (detail::safeMultiply(power, ax, &next)) {
      power = next;
      m_normFactor[k] = detail::clampedQuotient(power, ay);
    } else {
      // Once a power overflows, all higher ones are built from the factor before them. If the
      // square already fails at k = 1, this fills both remaining entries.
      for (int r = k; r < 3; ++r) {
        m_normFactor[r] = detail::clampedProduct(m_normFactor[r - 1], ax);
      }
      break;
    }
  }
  return K_FML_S_OK;
}

// The array forms take and return velocity, acceleration and jerk in this order.
FML_Result Law::setBoundaryLeft(double* values) { return setBoundaryLeft(values[0], values[1], values[2]); }
FML_Result Law::getBoundaryLeft(double* values) { return getBoundaryLeft(&values[0], &values[1], &values[2]); }
FML_Result Law::setBoundaryRight(double* values) { return setBoundaryRight(values[0], values[1], values[2]); }
FML_Result Law::getBoundaryRight(double* values) { return getBoundaryRight(&values[0], &values[1], &values[2]); }

double Law::GetCvValue() { return 1.0; }
double Law::GetCaValue() { return 1.0; }

FML_Result Law::initNF() { return K_FML_S_OK; }

FML_Result Law::getCharacteristicNF(FML_CharacteristicType, double* value) const {
  *value = 0.0;
  return K_FML_E_NOTIMPL;
}

// Forces initNF before the next evaluation and clears the cache for position to jerk. It returns
// success so that setters can end with it.
FML_Result Law::setDirty() {
  m_dirty = true;
  for (int d = 0; d < 4; ++d) {
    m_leftValid[d] = false;
    m_rightValid[d] = false;
  }
  return K_FML_S_OK;
}

// The powers match those of gain X in the factors: when |gainX| goes from 2 to 4 with gain Y
// unchanged, t = 2 multiplies velocities by 2, accelerations by 4 and jerks by 8. The factors
// themselves and m_dirty are left alone.
void Law::rescaleStored(double t) {
  const double t2 = t * t;
  const double t3 = t2 * t;
  double* groups[4] = {m_boundaryLeft, m_boundaryRight, m_limitsStart, m_limitsEnd};
  for (double* g : groups) {
    g[0] *= t;
    g[1] *= t2;
    g[2] *= t3;
  }
}

// Saves the gains together with everything normalised by them, since the parts only make sense as
// a set. Offsets, cached end values and m_dirty are not included.
Law::SizingState Law::saveSizing() const {
  SizingState s{};
  s.gainX = m_gainX;
  s.gainY = m_gainY;
  std::memcpy(s.normFactor, m_normFactor, sizeof(m_normFactor));
  std::memcpy(s.boundaryLeft, m_boundaryLeft, sizeof(m_boundaryLeft));
  std::memcpy(s.boundaryRight, m_boundaryRight, sizeof(m_boundaryRight));
  std::memcpy(s.limitsStart, m_limitsStart, sizeof(m_limitsStart));
  std::memcpy(s.limitsEnd, m_limitsEnd, sizeof(m_limitsEnd));
  return s;
}

// The factors come back as saved, so no recalculation is needed. Cached end values and m_dirty
// stay as they are at the time of the call.
void Law::restoreSizing(const SizingState& s) {
  m_gainX = s.gainX;
  m_gainY = s.gainY;
  std::memcpy(m_normFactor, s.normFactor, sizeof(m_normFactor));
  std::memcpy(m_boundaryLeft, s.boundaryLeft, sizeof(m_boundaryLeft));
  std::memcpy(m_boundaryRight, s.boundaryRight, sizeof(m_boundaryRight));
  std::memcpy(m_limitsStart, s.limitsStart, sizeof(m_limitsStart));
  std::memcpy(m_limitsEnd, s.limitsEnd, sizeof(m_limitsEnd));
}

// Rounds to four decimals, halves away from zero: 1.23456 becomes 1.2346 and -1.23456 becomes
// -1.2346. NaN becomes 0.
double Law::adjustSignificant(double v) {
  if (std::isnan(v)) {
    return 0.0;
  }
  if (std::fabs(v) > detail::kMaxMagnitude) {
    return v;  // v * 10000 would overflow; no four decimals are left there
  }
  if (v > 0.0) {
    return std::floor(v * 10000.0 + 0.5) * 0.0001;
  }
  if (v < 0.0) {
    return std::ceil(v * 10000.0 - 0.5) * 0.0001;
  }
  return 0.0;
}

// Bends the x axis so that the inflection at lambda falls on 0.5, the middle of the symmetric law.
// With lambda 0.25, x = 0.25 gives 0.5 and x = 0.625 gives 0.375 / 1.5 + 0.5 = 0.75.
double Law::adjustLambdaInPos(double x, double lambda) {
  if (lambda == 0.5) {
    return x;
  }
  // At 0 only the second half of the symmetric law is used, at 1 only the first. The general
  // formulas would divide by zero at one of these ends.
  if (lambda == 0.0) {
    return x / 2.0 + 0.5;
  }
  if (lambda == 1.0) {
    return x / 2.0;
  }
  if (x <= lambda) {
    return x / (2.0 * lambda);
  }
  return (x - lambda) / (2.0 * (1.0 - lambda)) + 0.5;
}

double Law::adjustLambdaInVel(double x, double lambda) { return adjustLambdaInPos(x, lambda); }
double Law::adjustLambdaInAcc(double x, double lambda) { return adjustLambdaInPos(x, lambda); }
double Law::adjustLambdaInJrk(double x, double lambda) { return adjustLambdaInPos(x, lambda); }

// Stretches y by the same amounts as x, so the inflection lies at (lambda, lambda). With lambda
// 0.25, a y of 0.75 on the right side gives 1.5 * 0.25 + 0.25 = 0.625.
double Law::adjustLambdaOutPos(double x, double y, double lambda) {
  if (lambda == 0.5) {
    return y;
  }
  if (lambda == 0.0) {
    return 2.0 * (y - 0.5);
  }
  if (lambda == 1.0) {
    return 2.0 * y;
  }
  if (x <= lambda) {
    return 2.0 * lambda * y;
  }
  return 2.0 * (1.0 - lambda) * (y - 0.5) + lambda;
}

// Both axes of a half are stretched by the same factor, so the slope does not change.
double Law::adjustLambdaOutVel(double, double y, double) { return y; }

// Each derivative after the velocity brings one more division by the width factor of its half.
// With lambda 0.25, an acceleration of 3 becomes 6 on the left and 2 on the right.
double Law::adjustLambdaOutAcc(double x, double y, double lambda) {
  if (lambda == 0.5) {
    return y;
  }
  if (lambda == 0.0 || lambda == 1.0) {
    return y / 2.0;
  }
  if (x <= lambda) {
    return y / (2.0 * lambda);
  }
  return y / (2.0 * (1.0 - lambda));
}

double Law::adjustLambdaOutJrk(double x, double y, double lambda) {
  if (lambda == 0.5) {
    return y;
  }
  if (lambda == 0.0 || lambda == 1.0) {
    return y / 4.0;
  }
  if (x < lambda) {
    const double s = 2.0 * lambda;
    return y / (s * s);
  }
  const double s = 2.0 * (1.0 - lambda);
  return y / (s * s);
}

double Law::adjustLambdaCharacteristics(FML_CharacteristicType type, double value, double lambda) {
  if (lambda == 0.5) {
    return value;
  }
  // The raw lambda may be exactly 0 or 1, which would make one of the divisors below zero.
  if (lambda < 0.001) {
    lambda = 0.001;
  } else if (lambda > 0.999) {
    lambda = 0.999;
  }
  const double left = 2.0 * lambda;
  const double right = 2.0 * (1.0 - lambda);
  switch (type) {
    case 0:
    case 4:
      return value;
    // The maximum acceleration is scaled with the left half and the minimum with the right half.
    // With lambda 0.25, a maximum of 4 becomes 8.
    case 1:
      return value / left;
    case 5:
      return value / right;
    case 2:
    case 6: {
      // The jerk can peak in either half, so the larger magnitude wins and keeps its sign: with
      // lambda 0.25, a value of 4 gives 16 against about 1.78.
      const double a = value / (left * left);
      const double b = value / (right * right);
      return std::fabs(b) > std::fabs(a) ? b : a;
    }
    case 3: {
      const double a = std::fabs(value / left);
      const double b = std::fabs(value / right);
      return b > a ? b : a;
    }
    default:
      return 0.0;
  }
}

}  // namespace motion::flexprofile
