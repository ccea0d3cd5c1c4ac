/*
 * Stateless maths behind the linkage transformations: quaternions from an axis and an angle,
 * tolerance tests, and the forward and backward geometry of one delta arm. The degree versions
 * filter unusable values and then use rotation, while deltaArmAngle relies on clampUnit to keep
 * acos in its domain.
 */
#include "linkage_geometry.h"

#include <algorithm>
#include <cmath>

#include "motion/robotics/joint_trafo/joint_trafo_helper.h"

namespace motion::robotics::joint_trafo::linkage {

Eigen::Quaterniond rotation(Eigen::Vector3d const& axis, double rad) {
  Eigen::Vector3d const v = axis * std::sin(0.5 * rad);
  return Eigen::Quaterniond(std::cos(0.5 * rad), v.x(), v.y(), v.z());
}

Eigen::Quaterniond rotationZ(double rad) {
  return Eigen::Quaterniond(std::cos(0.5 * rad), 0.0, 0.0, std::sin(0.5 * rad));
}

Eigen::Quaterniond jointFrameDeg(Eigen::Vector3d const& axis, double deg) {
  return std::isfinite(deg) ? rotation(axis, deg * DEG_TO_RAD) : Eigen::Quaterniond::Identity();
}

Eigen::Quaterniond mountedRotationDeg(Eigen::Vector3d const& axis, double deg) {
  return std::isfinite(deg) && std::fabs(deg) > 1e15 ? Eigen::Quaterniond::Identity() : jointFrameDeg(axis, deg);
}

double signedAngle(Eigen::Vector2d const& u, Eigen::Vector2d const& v) {
  return std::atan2(u.x() * v.y() - u.y() * v.x(), u.dot(v));
}

bool sameTurn(double x, double y, double tol) { return !((x > tol && y < -tol) || (x < -tol && y > tol)); }

bool clampUnit(double& c, double tol) {
  // NaN needs its own test because both comparisons are false for it.
  if (std::isnan(c) || c > 1.0 + tol || c < -1.0 - tol) {
    return false;
  }
  c = std::clamp(c, -1.0, 1.0);
  return true;
}

void deltaArm(double reducedRadius, double upperArm, double phi, double theta, Eigen::Vector3d& shoulder,
              Eigen::Vector3d& elbow) {
  shoulder = Eigen::Vector3d(reducedRadius * std::cos(phi), reducedRadius * std::sin(phi), 0.0);
  double const r = reducedRadius + upperArm * std::cos(theta);
  elbow = Eigen::Vector3d(r * std::cos(phi), r * std::sin(phi), -upperArm * std::sin(theta));
}

bool deltaLowerArmAlongSwing(Eigen::Vector3d const& flange, Eigen::Vector3d const& elbow, double phi, double theta,
                             double tol) {
  // Derivative of the elbow position from deltaArm by theta, divided by upperArm: a unit vector
  // along the swing.
  Eigen::Vector3d const t(-std::sin(theta) * std::cos(phi), -std::sin(theta) * std::sin(phi), -std::cos(theta));
  return !((flange - elbow).dot(t) < -tol);
}

bool deltaArmAngle(double u, double z, double upperArm, double lowerArmSq, double tol, double& thetaDeg) {
  double const psi = std::atan2(-z, -u) * RAD_TO_DEG;
  double const dist = std::sqrt(u * u + z * z);
  if (lowerArmSq < -tol) {
    return false;
  }
  double const m = lowerArmSq < 0.0 ? 0.0 : lowerArmSq;
  if (dist < tol) {  // on the shoulder axis: no direction in the arm plane
    return false;
  }
  // Law of cosines for the angle at the shoulder between upper arm and target. With upperArm 1,
  // lowerArmSq 1, u = 1 and z = -1, psi is 135, c is 0.7071 and its angle 45, so theta is 180 - 45
  // - 135 = 0: the upper arm is horizontal.
  double c = (upperArm * upperArm + dist * dist - m) / (2.0 * upperArm * dist);
  if (!clampUnit(c, tol)) {
    return false;
  }
  double theta = 180.0 - std::acos(c) * RAD_TO_DEG - psi;
  // psi may be as low as -180, which lets theta reach 360; one turn back is enough.
  if (theta > 180.0) {
    theta -= 360.0;
  }
  thetaDeg = theta;
  return true;
}

}  // namespace motion::robotics::joint_trafo::linkage
