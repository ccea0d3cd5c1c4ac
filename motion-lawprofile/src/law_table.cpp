#include "motion/flexprofile/law_table.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <new>
#include <vector>

#include "motion/flexprofile/pegasus.h"
#include "numeric_guard.h"

namespace motion::flexprofile {

namespace {

// Index of x on a table of n points: trunc((n - 1) x), 0 below, n - 1 above.
unsigned tableIndex(double x, unsigned n) {
  const double v = (n - 1) * x;
  if (!(v > 0.0)) {
    return 0;
  }
  if (v >= n - 1) {
    return n - 1;
  }
  return static_cast<unsigned>(v);
}

double clampTo(double x, double lo, double hi) {
  if (x <= lo) {
    return lo;
  }
  if (x >= hi) {
    return hi;
  }
  return x;
}

// Central differences of a sampled function with step 0.005 (the table laws
// share them). The linear table law forms its second difference as
// y3 - 2 y2 + y1, the spline and cam laws as (y3 - y2) - (y2 - y1).
template <typename F>
double difference(FML_Derivation d, double x, double upperAcc, bool nestedSecond, F f) {
  switch (d) {
    case 1: {
      const double c = clampTo(x, 0.005, 0.995);
      return (f(c + 0.0025) - f(c - 0.0025)) * 200.0;
    }
    case 2: {
      const double c = clampTo(x, 0.005, upperAcc);
      const double y1 = f(c - 0.005);
      const double y2 = f(c);
      const double y3 = f(c + 0.005);
      return (nestedSecond ? (y3 - y2) - (y2 - y1) : y3 - 2.0 * y2 + y1) * 40000.0;
    }
    case 3: {
      const double c = clampTo(x, 0.01, 0.99);
      const double l1 = f(c - 0.0075);
      const double l2 = f(c - 0.0025);
      const double l3 = f(c + 0.0025);
      const double l4 = f(c + 0.0075);
      return (((l4 - l3) - (l3 - l2)) - ((l3 - l2) - (l2 - l1))) * (1.0 / (0.005 * 0.005 * 0.005));
    }
    default:
      return 0.0;
  }
}

bool skipped(const char* line) {
  const char c = line[0];
  return c == '\0' || c == ';' || c == ' ' || c == '\r' || c == '\n';
}

}  // namespace

// --- LawTable --------------------------------------------------------------------------

LawTable::LawTable() {
  m_boundingTypeLeft = kBoundFree;
  m_boundingTypeRight = kBoundFree;
}

FML_Result LawTable::checkValid(FML_SegmentValidStatus* status) const {
  *status = (m_pointTable == nullptr || m_pointCount < 3) ? K_FML_INVALID_TABLE : K_FML_VALID;
  return K_FML_S_OK;
}

FML_Result LawTable::getCamType(FML_CamType* camType) const {
  if (m_pointTable == nullptr || m_pointCount <= 1) {
    *camType = K_FML_CAM_NONE;
    return K_FML_S_OK;
  }
  const double first = m_pointTable[0];
  const double last = m_pointTable[m_pointCount - 1];
  if (std::fabs(last - first) > 0.001) {
    *camType = last > first ? K_FML_CAM_RISING : K_FML_CAM_FALLING;
  } else {
    *camType = K_FML_CAM_CLOSED;
  }
  return K_FML_S_OK;
}

FML_Result LawTable::loadFromFile(char* path) {
  if (path == nullptr) {
    return K_FML_E_FAIL;
  }
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path, "rb"), &std::fclose);
  if (!file) {
    return K_FML_E_FAIL;
  }
  // One pass into a buffer; the table is replaced only at the end.
  std::vector<double> values;
  double largest = 0.0;
  char line[256];
  while (std::fgets(line, sizeof(line), file.get()) != nullptr) {
    if (skipped(line)) {
      continue;
    }
    double master = 0.0;
    double slave = 0.0;
    if (std::sscanf(line, "%lf,%lf", &master, &slave) != 2 || !detail::isUsable(slave)) {
      return K_FML_E_FAIL;  // not two numbers: the old table stays
    }
    if (values.size() >= UINT32_MAX) {
      return K_FML_E_FAIL;  // more entries than a table can count
    }
    try {
      values.push_back(slave);
    } catch (const std::bad_alloc&) {
      return K_FML_E_OUTOFMEMORY;
    }
    if (slave > largest) {
      largest = slave;
    }
  }
  if (std::ferror(file.get()) != 0 || !(largest > 0.0)) {
    return K_FML_E_FAIL;  // unreadable, or nothing to normalise by
  }
  double* table = new (std::nothrow) double[values.size()];
  if (table == nullptr) {
    return K_FML_E_OUTOFMEMORY;
  }
  for (size_t i = 0; i < values.size(); ++i) {
    table[i] = values[i] / largest;
  }
  delete[] m_pointTable;
  m_pointTable = table;
  m_pointCount = static_cast<uint32_t>(values.size());
  return setDirty();
}

double LawTable::calculateNF(FML_Derivation d, double x) const {
  if (d != 0 || m_pointTable == nullptr || m_pointCount == 0) {
    return 0.0;
  }
  return m_pointTable[tableIndex(x, m_pointCount)];
}

// --- LawTableLin -------------------------------------------------------------------------

double LawTableLin::linear(double u) const {
  const unsigned n = m_pointCount;
  const unsigned i = tableIndex(u, n);
  if (i + 1 >= n) {
    return m_pointTable[n - 1];
  }
  const double step = static_cast<double>(n - 1);
  return m_pointTable[i] + (m_pointTable[i + 1] - m_pointTable[i]) * (u - i / step) * step;
}

double LawTableLin::calculateNF(FML_Derivation d, double x) const {
  if (m_pointTable == nullptr || m_pointCount <= 2 || d > 3) {
    return 0.0;
  }
  if (d == 0) {
    return linear(x);
  }
  return difference(d, x, 0.995, false, [this](double u) { return linear(u); });
}

FML_Result LawTableLin::getCharacteristicNF(FML_CharacteristicType type, double* value) const {
  const unsigned n = m_pointCount;
  if (m_pointTable == nullptr || n <= 2) {
    return 0;  // no error, nothing written: the characteristic reads 0
  }
  if (type > 6) {
    *value = 0.0;
    return K_FML_E_NOTIMPL;
  }
  const double s = 1.0 / (n - 1);
  double result = 0.0;
  for (unsigned i = 0; i + 1 < n; ++i) {
    double v = 0.0;
    switch (type) {
      case 0:
      case 4:
        v = (m_pointTable[i + 1] - m_pointTable[i]) / s;
        break;
      case 1:
      case 5:
        v = calculateNF(2, i * s);
        break;
      case 2:
      case 6:
        v = calculateNF(3, i * s);
        break;
      default:
        v = calculateNF(2, i * s) * calculateNF(1, i * s);
        break;
    }
    if (i == 0) {
      result = v;
    } else if (type == 3) {
      result = std::fabs(v) > std::fabs(result) ? v : result;
    } else if (type < 3) {
      result = v > result ? v : result;
    } else {
      result = v < result ? v : result;
    }
  }
  *value = result;
  return K_FML_S_OK;
}

// --- LawTableSpline -----------------------------------------------------------------------

LawTableSpline::~LawTableSpline() { delete[] m_splineCoeff; }

FML_Result LawTableSpline::initNF() { return precalcCoefficients(); }

FML_Result LawTableSpline::precalcCoefficients() {
  const unsigned n = m_pointCount;
  if (m_pointTable == nullptr || n < 3) {
    return K_FML_E_FAIL;
  }
  const double h = 1.0 / (n - 1);
  double* y2 = new (std::nothrow) double[n];
  double* u = new (std::nothrow) double[n];
  if (y2 == nullptr || u == nullptr) {
    delete[] y2;
    delete[] u;
    return K_FML_E_OUTOFMEMORY;
  }
  const double* y = m_pointTable;
  y2[0] = 0.0;
  u[0] = 0.0;
  for (unsigned i = 1; i + 1 < n; ++i) {
    const double p = 0.5 * y2[i - 1] + 2.0;
    y2[i] = -0.5 / p;
    u[i] = (6.0 * ((y[i + 1] - y[i]) / h - (y[i] - y[i - 1]) / h) / (2.0 * h) - 0.5 * u[i - 1]) / p;
  }
  y2[n - 1] = 0.0;
  for (unsigned k = n - 1; k-- > 0;) {
    y2[k] = y2[k] * y2[k + 1] + u[k];
  }
  delete[] u;
  delete[] m_splineCoeff;
  m_splineCoeff = y2;
  m_splineCount = n;
  return K_FML_S_OK;
}

double LawTableSpline::position(double x) const {
  const unsigned n = m_pointCount;
  const double* y = m_pointTable;
  if (x * (n - 1) >= n - 1) {
    return y[n - 1];
  }
  const unsigned i = tableIndex(x, n);
  const unsigned j = i + 1;
  const double h = 1.0 / (n - 1);
  const double a = (j * h - x) / h;
  const double b = (x - i * h) / h;
  const double* y2 = m_splineCoeff;
  return a * y[i] + b * y[j] + ((a * a * a - a) * y2[i] + (b * b * b - b) * y2[j]) * h * h / 6.0;
}

double LawTableSpline::calculateNF(FML_Derivation d, double x) const {
  // The coefficients stay those of the table they were made from until the
  // next preparation; a longer table has none for its last points.
  if (m_pointTable == nullptr || m_splineCoeff == nullptr || m_pointCount > m_splineCount || d > 3) {
    return 0.0;
  }
  if (d == 0) {
    return position(x);
  }
  return difference(d, x, 0.9925, true, [this](double u) { return position(u); });
}

double LawTableSpline::calculateDyn(FML_Derivation d, double x) const {
  if (d == 0) {
    return calculateNF(1, x) * calculateNF(2, x);
  }
  if (d == 1) {
    const double a = calculateNF(2, x);
    return a * a + calculateNF(1, x) * calculateNF(3, x);
  }
  return 0.0;
}

FML_Result LawTableSpline::precalcCharacteristic() {
  for (double& c : m_characteristic) {
    c = 0.0;
  }
  if (m_pointTable == nullptr || m_splineCoeff == nullptr || m_pointCount > m_splineCount) {
    return K_FML_E_FAIL;  // not prepared: no second derivatives for every point
  }
  const unsigned n = m_pointCount;
  double* ch = m_characteristic;
  for (unsigned d = 1; d <= 3; ++d) {
    ch[d - 1] = ch[d + 3] = calculateNF(d, 0.0);
  }
  ch[3] = calculateDyn(0, 0.0);
  if (n - 1 == 0) {
    return K_FML_S_OK;
  }
  const double h = 1.0 / (n - 1);
  auto update = [ch](unsigned d, double w) {
    if (w > ch[d - 1]) {
      ch[d - 1] = w;
    } else if (w < ch[d + 3]) {
      ch[d + 3] = w;
    }
  };
  auto moment = [ch](double w) {
    if (std::fabs(w) > std::fabs(ch[3])) {
      ch[3] = w;
    }
  };
  auto search = [&](double a, double b) {
    if (calculateDyn(1, a) * calculateDyn(1, b) < 0.0) {
      const double r = pegasus<LawTableSpline>(a, b, 100, this, &LawTableSpline::calculateDyn, 1);
      if (r > a && r < b) {
        moment(calculateDyn(0, r));
      }
    }
  };
  const double* y2 = m_splineCoeff;
  for (unsigned k = 0; k + 1 < n; ++k) {
    const double x0 = k * h;
    const double x1 = (k + 1) * h;
    update(3, calculateNF(3, (k + 0.5) * h));
    update(2, calculateNF(2, x1));
    update(1, calculateNF(1, x1));
    moment(calculateDyn(0, x1));
    // Where the second derivative, linear in the interval, crosses zero; an
    // interval with equal second derivatives at both ends has no such point.
    double xz = 0.0;
    const bool crossing = y2[k + 1] != y2[k] &&
                          detail::safeDivide(y2[k + 1] * x0 - x1 * y2[k], y2[k + 1] - y2[k], &xz) && x0 < xz &&
                          xz < x1;
    if (crossing) {
      update(1, calculateNF(1, xz));
      search(x0, xz);
      search(xz, x1);
    } else {
      search(x0, x1);
    }
  }
  return K_FML_S_OK;
}

FML_Result LawTableSpline::getCharacteristicNF(FML_CharacteristicType type, double* value) const {
  if (type > 6) {
    *value = 0.0;
    return K_FML_E_NOTIMPL;
  }
  *value = m_characteristic[type];
  return K_FML_S_OK;
}

// --- LawTableCam -----------------------------------------------------------------------------

LawTableCam::LawTableCam(ICamData* camData) : m_camData(camData) {}

LawTableCam::~LawTableCam() {
  if (m_camAcquired) {
    freeCamTable(m_camId);
  }
  m_camData = nullptr;
}

bool LawTableCam::index(unsigned* out) const {
  if (m_camId == 0) {
    return false;
  }
  *out = m_camId - 1;
  return true;
}

FML_Result LawTableCam::checkValid(FML_SegmentValidStatus* status) const {
  unsigned id = 0;
  if (m_camData == nullptr || !index(&id)) {
    *status = K_FML_INVALID_TABLE;
    return K_FML_S_OK;
  }
  unsigned short points = 0;
  m_camData->ulGetActTableLength(id, &points);
  *status = points > 1 ? K_FML_VALID : K_FML_INVALID_TABLE;
  return K_FML_S_OK;
}

FML_Result LawTableCam::getCamType(FML_CamType* camType) const {
  *camType = K_FML_CAM_NONE;
  unsigned id = 0;
  if (m_camData == nullptr || !index(&id)) {
    return K_FML_S_OK;
  }
  int* raw = nullptr;
  m_camData->ulGetData(id, &raw);
  if (raw == nullptr) {
    return K_FML_S_OK;
  }
  unsigned short bytes = 0;
  m_camData->ulGetLength(id, &bytes);
  if (bytes < 8) {
    return K_FML_S_OK;
  }
  const int first = raw[0];
  const int last = raw[bytes / 4 - 1];
  *camType = first == last ? K_FML_CAM_CLOSED : (last > first ? K_FML_CAM_RISING : K_FML_CAM_FALLING);
  return K_FML_S_OK;
}

bool LawTableCam::supportsDistanceChecks() const { return false; }

FML_Result LawTableCam::lock() {
  unsigned id = 0;
  // Without a source, or with cam id 0 (no table), there are no data.
  if (m_camData == nullptr || !index(&id)) {
    return kCamDataMissing;
  }
  int* raw = nullptr;
  m_camData->ulGetData(id, &raw);
  if (raw == nullptr) {
    return kCamDataMissing;
  }
  unsigned short bytes = 0;
  m_camData->ulGetLength(id, &bytes);
  if (bytes < 8) {
    return kCamDataMissing;
  }
  const int first = raw[0];
  const int last = raw[bytes / 4 - 1];
  if (last != first) {
    // The span of two raw values of opposite extremes needs 64 bits.
    const int64_t span = static_cast<int64_t>(last) - static_cast<int64_t>(first);
    m_camScale = 1.0 / (static_cast<double>(span) / 1e8);
    m_camOffset = -static_cast<double>(first) / 1e8;
  } else {
    m_camScale = 1.0;
    m_camOffset = last == 0 ? 0.0 : -static_cast<double>(last) / 1e8;
  }
  m_pointTableFlat = last == first;
  return acquireCamTable(m_camId);
}

FML_Result LawTableCam::unlock() { return freeCamTable(m_camId); }

FML_Result LawTableCam::acquireCamTable(unsigned id) {
  if (m_camAcquired) {
    return K_FML_S_NOTHING_TO_DO;
  }
  if (m_camData == nullptr) {
    return K_FML_E_FAIL;
  }
  // Cam id 0 names no table, which the manager refuses like a missing one.
  if (id == 0 || !m_camData->bIncrementUsageCounter(id - 1)) {
    return K_FML_E_CAMTABLE_ALREADY_IN_USE;
  }
  m_camAcquired = true;
  return K_FML_S_OK;
}

FML_Result LawTableCam::freeCamTable(unsigned id) {
  if (!m_camAcquired) {
    return K_FML_S_NOTHING_TO_DO;
  }
  if (m_camData == nullptr) {
    return K_FML_E_FAIL;
  }
  if (id == 0 || !m_camData->bDecrementUsageCounter(id - 1)) {
    return K_FML_E_CAMTABLE_COUNTER_OUT_OF_RANGE;
  }
  m_camAcquired = false;
  return K_FML_S_OK;
}

FML_Result LawTableCam::precalcCoefficients() {
  m_camScale = 1.0;
  m_camOffset = 0.0;
  return K_FML_S_OK;
}

FML_Result LawTableCam::initNF() { return precalcCoefficients(); }

double LawTableCam::value(double u) const {
  unsigned id = 0;
  if (m_camData == nullptr || !index(&id)) {
    return 0.0;
  }
  rFML_CAM_KOEFFI* record = nullptr;
  m_camData->ulGetCoefficient(id, &record);
  if (record == nullptr || record->pointCount == 0) {
    return 0.0;  // no table
  }
  const unsigned n = record->pointCount > kCamMaxValues ? kCamMaxValues : record->pointCount;
  const unsigned i = tableIndex(u, n);
  double a = 0.0;
  if (i + 1 >= n) {
    a = record->a[n - 1];  // the end of the table: no interval behind it
  } else {
    const double t = (n - 1) * u - i;
    if (n <= 99) {
      a = record->a[i] + t * (record->b[i] + t * (record->c[i] + t * record->d[i]));
    } else {
      double delta = record->a[i + 1] - record->a[i];
      if (delta > 0.5) {
        delta -= 1.0;
      } else if (delta < -0.5) {
        delta += 1.0;
      }
      a = record->a[i] + t * delta;
    }
  }
  return (a + m_camOffset) * m_camScale;
}

double LawTableCam::calculateNF(FML_Derivation d, double x) const {
  if (d > 3) {
    return 0.0;
  }
  if (d == 0) {
    return value(x);
  }
  return difference(d, x, 0.9925, true, [this](double u) { return value(u); });
}

}  // namespace motion::flexprofile
