#pragma once
// Small helpers shared by the sources of the kinematics library (not public).

#include <algorithm>
#include <cmath>

#include <Eigen/Core>
#include <Eigen/Geometry>

namespace motion::kinematics::detail {

inline constexpr double DEG_TO_RAD = 0.017453292519943295;
inline constexpr double RAD_TO_DEG = 57.29577951308232;
inline constexpr double DOUBLE_EPS = 2.220446049250313e-16;
inline constexpr double COORD_LIMIT = 1e15;

// The check every plain number of the orientation value classes passes:
// finite and within -1e15 to 1e15.
inline bool coordOk(double v) { return std::isfinite(v) && v >= -COORD_LIMIT && v <= COORD_LIMIT; }

template <typename... T>
inline bool coordsOk(T... v) {
  return (coordOk(v) && ...);
}

inline bool allFinite(Eigen::Quaterniond const& q) {
  return std::isfinite(q.x()) && std::isfinite(q.y()) && std::isfinite(q.z()) && std::isfinite(q.w());
}

inline bool allFinite(Eigen::Vector3d const& v) {
  return std::isfinite(v.x()) && std::isfinite(v.y()) && std::isfinite(v.z());
}

// Scaled norm that neither overflows nor underflows for tiny vectors.
inline double scaledNorm(Eigen::Vector3d const& v) {
  double const scale = std::max({std::fabs(v.x()), std::fabs(v.y()), std::fabs(v.z())});
  if (scale == 0.0) {
    return 0.0;
  }
  if (!std::isfinite(scale)) {
    return v.norm();
  }
  Eigen::Vector3d const s = v / scale;
  return scale * std::sqrt(s.squaredNorm());
}

// Length of a quaternion's vector part, recomputed scaled when tiny.
[[gnu::visibility("hidden")]] inline double vectorPartNorm(Eigen::Vector3d const& v) {
  double n = v.norm();
  if (n < DOUBLE_EPS) {
    n = scaledNorm(v);
  }
  return n;
}

// Rotation of v by quaternion r: u = 2 (r.xyz x v); v' = v + r.w u + r.xyz x u.
inline Eigen::Vector3d rotate(Eigen::Quaterniond const& r, Eigen::Vector3d const& v) {
  Eigen::Vector3d const u = 2.0 * r.vec().cross(v);
  return v + r.w() * u + r.vec().cross(u);
}

// Quaternion of angle (rad) about a unit axis.
inline Eigen::Quaterniond axisAngleQuat(Eigen::Vector3d const& unitAxis, double angleRad) {
  double const h = 0.5 * angleRad;
  double const s = std::sin(h);
  return Eigen::Quaterniond(std::cos(h), unitAxis.x() * s, unitAxis.y() * s, unitAxis.z() * s);
}

inline double effectiveTol(double tol) { return tol > 0.0 ? tol : 1e-10; }

// q and -q are the same orientation.
inline bool quatApprox(Eigen::Quaterniond const& a, Eigen::Quaterniond const& b, double tol) {
  double const t = effectiveTol(tol);
  double const m = std::min(a.coeffs().squaredNorm(), b.coeffs().squaredNorm());
  if ((a.coeffs() - b.coeffs()).squaredNorm() <= t * t * m) {
    return true;
  }
  return ((-a.coeffs()) - b.coeffs()).squaredNorm() <= t * t * m;
}

}  // namespace motion::kinematics::detail
