/*
 * Stores a rotation as an axis and an angle in degrees and converts it to and from quaternions and
 * orientations. The stored axis keeps the length it was given, and the conversions normalise it
 * when they need a unit vector. applyToOrientation multiplies on the right, so the rotation acts
 * in the frame of the orientation it is applied to.
 */
#include "motion/core/orientation/axis_angle.h"

#include <cmath>
#include <limits>

#include "ori_math.h"

namespace motion::core::orientation {

using namespace motion::kinematics::detail;
using joint_trafo::JNT_TRAFO_OK;
using joint_trafo::JNT_TRAFO_OUT_OF_RANGE;

JntTrafoResult AxisAngle::initFromScalars(double ax, double ay, double az, double angle) {
  if (!coordsOk(ax, ay, az, angle)) {
    return JNT_TRAFO_OUT_OF_RANGE;
  }
  m_ax = ax;
  m_ay = ay;
  m_az = az;
  m_angle = angle;
  return JNT_TRAFO_OK;
}

JntTrafoResult AxisAngle::initFromVector(Eigen::Vector3d const& axis, double angle) {
  return initFromScalars(axis.x(), axis.y(), axis.z(), angle);
}

JntTrafoResult AxisAngle::initFromQuaternion(Eigen::Quaterniond const& q) {
  double n = vectorPartNorm(q.vec());
  if (n == 0.0) {
    m_ax = 1.0;
    m_ay = 0.0;
    m_az = 0.0;
    m_angle = 0.0;
    return JNT_TRAFO_OK;
  }
  // Taking |w| keeps the angle within 0 to 180 degrees, and for negative w the axis is flipped
  // instead, so q and -q give the same result. For w = -0.5 and x = 0.866 the angle is 120 degrees
  // about (-1, 0, 0).
  m_angle = 2.0 * std::atan2(n, std::fabs(q.w())) * RAD_TO_DEG;
  if (q.w() < 0.0) {
    n = -n;
  }
  m_ax = q.x() / n;
  m_ay = q.y() / n;
  m_az = q.z() / n;
  return JNT_TRAFO_OK;
}

JntTrafoResult AxisAngle::convertAxisAngleToQuaternion(Eigen::Vector3d const& axis, double angleDeg,
                                                       Eigen::Quaterniond& q) const {
  // A value that is not finite gives the quaternion of NaNs the formula
  // would give, without the comparisons and the sine that would raise a
  // floating-point exception on it.
  double const nan = std::numeric_limits<double>::quiet_NaN();
  if (!allFinite(axis)) {
    q = Eigen::Quaterniond(nan, nan, nan, nan);
    return JNT_TRAFO_OK;
  }
  // A zero axis names no direction and could not be normalised below; it counts as no rotation,
  // whatever the angle.
  if (std::fabs(axis.x()) < 1e-10 && std::fabs(axis.y()) < 1e-10 && std::fabs(axis.z()) < 1e-10) {
    q = Eigen::Quaterniond::Identity();
    return JNT_TRAFO_OK;
  }
  if (!std::isfinite(angleDeg)) {
    q = Eigen::Quaterniond(nan, nan, nan, nan);
    return JNT_TRAFO_OK;
  }
  q = axisAngleQuat(axis / axis.norm(), angleDeg * DEG_TO_RAD);
  return JNT_TRAFO_OK;
}

Orientation AxisAngle::toOrientation() const {
  Orientation o;
  Eigen::Vector3d const axis = getAxis();
  // The squared length is compared, so the cut-off is a length of 1e-5.
  if (axis.squaredNorm() < 1e-10) {
    return o;
  }
  (void)o.initFromQuaternion(axisAngleQuat(axis / axis.norm(), m_angle * DEG_TO_RAD));
  return o;
}

Orientation AxisAngle::applyToOrientation(Orientation const& o) const {
  Orientation r;
  Eigen::Quaterniond q;
  if (convertAxisAngleToQuaternion(getAxis(), m_angle, q) != JNT_TRAFO_OK) {
    return r;
  }
  (void)r.initFromQuaternion(o.getQuaternion() * q);
  return r;
}

AxisAngle AxisAngle::fromOrientation(Orientation const& o) {
  AxisAngle a;
  (void)a.initFromQuaternion(o.getQuaternion());
  return a;
}

AxisAngle AxisAngle::fromOrientations(Orientation const& a, Orientation const& b) {
  // Applied to a, this yields b, since a * (a' * b) = b for unit quaternions.
  AxisAngle r;
  (void)r.initFromQuaternion(a.getQuaternion().conjugate() * b.getQuaternion());
  return r;
}

bool AxisAngle::isApprox(AxisAngle const& other, double tol) const {
  double const t = effectiveTol(tol);
  // Compares axis times angle in radians, so 90 degrees about Z equals -90 degrees about -Z, while
  // 0 and 360 degrees differ.
  auto rotVec = [](AxisAngle const& a) {
    Eigen::Vector3d axis = a.getAxis();
    double const len = axis.norm();
    if (len > 0.0) {
      axis /= len;
    }
    return Eigen::Vector3d(axis * (a.getAngle() * DEG_TO_RAD));
  };
  Eigen::Vector3d const d = rotVec(*this) - rotVec(other);
  return std::fabs(d.x()) < t && std::fabs(d.y()) < t && std::fabs(d.z()) < t;
}

}  // namespace motion::core::orientation
