/*
 * Keeps a rotation as four scalars that are accepted only with a length of 1 within a small
 * tolerance, and converts it to and from Orientation. Values are stored as given, without
 * normalising, and a refused init leaves the previous ones in place.
 */
#include "motion/core/orientation/unit_quaternion.h"

#include <cmath>

#include "ori_math.h"

namespace motion::core::orientation {

using namespace motion::kinematics::detail;
using joint_trafo::JNT_TRAFO_OK;
using joint_trafo::JNT_TRAFO_OUT_OF_RANGE;

JntTrafoResult UnitQuaternion::initFromScalars(double w, double x, double y, double z) {
  if (!coordsOk(w, x, y, z)) {
    return JNT_TRAFO_OUT_OF_RANGE;
  }
  double const sq = w * w + x * x + y * y + z * z;
  // Tests the squared length, which deviates about twice as much as the length tested in
  // initFromQuaternion: a length of 1 + 0.8e-10 is refused here but accepted there.
  if (std::fabs(sq - 1.0) > 1e-10) {
    return JNT_TRAFO_OUT_OF_RANGE;
  }
  m_w = w;
  m_x = x;
  m_y = y;
  m_z = z;
  return JNT_TRAFO_OK;
}

JntTrafoResult UnitQuaternion::initFromQuaternion(Eigen::Quaterniond const& q) {
  if (!coordsOk(q.x(), q.y(), q.z(), q.w())) {
    return JNT_TRAFO_OUT_OF_RANGE;
  }
  if (std::fabs(q.norm() - 1.0) > 1e-10) {
    return JNT_TRAFO_OUT_OF_RANGE;
  }
  m_w = q.w();
  m_x = q.x();
  m_y = q.y();
  m_z = q.z();
  return JNT_TRAFO_OK;
}

bool UnitQuaternion::isApprox(Eigen::Quaterniond const& q, double tol) const {
  return quatApprox(getQuaternion(), q, tol);
}

bool UnitQuaternion::isApprox(UnitQuaternion const& q, double tol) const {
  return quatApprox(getQuaternion(), q.getQuaternion(), tol);
}

Orientation UnitQuaternion::toOrientation() const {
  Orientation o;
  (void)o.initFromQuaternion(getQuaternion());
  return o;
}

// Multiplies on the right, so the rotation acts in the frame of o.
Orientation UnitQuaternion::applyToOrientation(Orientation const& o) const {
  Orientation r;
  (void)r.initFromQuaternion(o.getQuaternion() * getQuaternion());
  return r;
}

UnitQuaternion UnitQuaternion::fromOrientation(Orientation const& o) {
  UnitQuaternion u;
  (void)u.initFromQuaternion(o.getQuaternion());
  return u;
}

UnitQuaternion UnitQuaternion::fromOrientations(Orientation const& a, Orientation const& b) {
  UnitQuaternion u;
  (void)u.initFromQuaternion(a.getQuaternion().conjugate() * b.getQuaternion());
  return u;
}

}  // namespace motion::core::orientation
