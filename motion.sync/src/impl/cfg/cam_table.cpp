#include "motion/sync/cam_table.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace motion::sync {

namespace {
constexpr double kTiny = 2.220446049250313e-16;  // 2^-52
constexpr std::size_t kWork = 1028;
constexpr unsigned kSplineMaxPoints = 100;  // larger tables are interpolated linearly
}  // namespace

CamTable::CamTable(const std::string& name) : m_name(name) {
  // Room for every point the configuration allows, so the data address the
  // library keeps never moves with an edit.
  m_userData.points.reserve(CAM_TABLE_MAX_POINTS);
}

std::uint32_t CamTable::getCamTableUserData(CamTableUserData& out) const {
  out.points = m_userData.points;
  out.interpolationType = m_userData.interpolationType;
  out.text = m_userData.text;
  return CAM_TABLE_OK;
}

std::uint32_t CamTable::setCamTableUserData(const CamTableUserData& in) {
  if (in.points.size() > CAM_TABLE_MAX_POINTS) return CAM_TABLE_FAILED;
  m_userData.points.assign(in.points.begin(), in.points.end());
  m_userData.interpolationType = in.interpolationType;
  m_userData.text = in.text;
  return calculateCoefficients();
}

std::uint32_t CamTable::setCamTableSize(const unsigned int& size) {
  // Only room is reserved; the content's own bound applies when it is set.
  // A reservation the memory cannot give leaves the table as it was.
  try {
    m_userData.points.reserve(size);
  } catch (const std::exception&) {
    return CAM_TABLE_FAILED;
  }
  return CAM_TABLE_OK;
}

const std::string& CamTable::getName() const { return m_name; }

std::uint32_t CamTable::getActTableLength(std::uint16_t* out) {
  *out = m_coefficients.pointCount;
  return 1;
}

std::uint32_t CamTable::getLength(std::uint16_t* out) {
  *out = static_cast<std::uint16_t>(4u * m_userData.points.size());
  return 1;
}

std::uint32_t CamTable::getData(std::int32_t** out) {
  *out = m_userData.points.data();
  return 1;
}

std::uint32_t CamTable::getCoefficient(flexprofile::rFML_CAM_KOEFFI** out) {
  *out = &m_coefficients;
  return 1;
}

std::uint32_t CamTable::getLengthCount(std::uint16_t* out) const {
  *out = static_cast<std::uint16_t>(m_userData.points.size());
  return 1;
}

std::uint32_t CamTable::calculateCoefficients() {
  flexprofile::rFML_CAM_KOEFFI& k = m_coefficients;
  std::uint16_t count = 0;
  getLengthCount(&count);
  const unsigned m = count;
  if (m == 0) {
    std::memset(&k, 0, sizeof(k));
    return CAM_TABLE_OK;
  }
  k.pointCount = static_cast<std::uint16_t>(m);
  for (unsigned i = 0; i < m; ++i) k.a[i] = static_cast<double>(m_userData.points[i]) / 100000000.0;
  if (m > kSplineMaxPoints) return CAM_TABLE_OK;
  if (m == 1) {
    // No segment: nothing for the spline to describe.
    std::fill(std::begin(k.b), std::end(k.b), 0.0);
    std::fill(std::begin(k.c), std::end(k.c), 0.0);
    std::fill(std::begin(k.d), std::end(k.d), 0.0);
    return CAM_TABLE_OK;
  }

  std::vector<double> s(kWork, 0.0), R(kWork, 0.0), D(kWork, 0.0), Z(kWork, 0.0);
  const unsigned n = m - 1;
  // Unwrap: a drop or rise of more than half the range passes its end.
  int wraps = 0;
  unsigned first = 0;
  bool jumped = false;
  for (unsigned i = 1; i <= n; ++i) {
    const double delta = k.a[i - 1] - k.a[i];
    if (delta > 0.5) ++wraps;
    if (delta < -0.5) --wraps;
    if (!jumped && (delta > 0.5 || delta < -0.5)) {
      jumped = true;
      first = i;
    }
    s[i] = wraps;
  }
  if (jumped) {
    for (unsigned j = first; j <= n; ++j) k.a[j] += s[j];
  }

  // Natural cubic spline with unit knot spacing.
  for (unsigned i = 1; i + 1 <= n; ++i) {
    R[i] = 3.0 * (k.a[i - 1] - 2.0 * k.a[i] + k.a[i + 1]);
    if (std::fabs(R[i]) < kTiny) R[i] = 0.0;
  }
  if (n >= 2) {
    D[1] = 4.0;
    Z[1] = R[1];
    for (unsigned i = 2; i + 1 <= n; ++i) {
      D[i] = 4.0 - 1.0 / D[i - 1];
      Z[i] = R[i] - Z[i - 1] / D[i - 1];
      if (std::fabs(Z[i]) < kTiny) Z[i] = 0.0;
    }
  }
  k.c[0] = 0.0;
  k.c[n] = 0.0;
  for (unsigned i = n - 1; i >= 1; --i) k.c[i] = (Z[i] - k.c[i + 1]) / D[i];
  for (unsigned i = 0; i < n; ++i) {
    k.b[i] = (k.a[i + 1] - k.a[i]) - (2.0 * k.c[i] + k.c[i + 1]) / 3.0;
    k.d[i] = (k.c[i + 1] - k.c[i]) / 3.0;
  }

  // a again holds the configured values; b, c and d describe the unwrapped curve.
  // Taken from the points again rather than by subtraction, so not even a
  // rounding step remains.
  if (jumped) {
    for (unsigned j = first; j <= n; ++j) k.a[j] = static_cast<double>(m_userData.points[j]) / 100000000.0;
  }
  return CAM_TABLE_OK;
}

}  // namespace motion::sync
