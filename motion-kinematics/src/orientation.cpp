/*
 * Stores a quaternion after checking its components and length, and compares orientations so that
 * q and -q are equal.
 */
#include "motion/core/orientation/orientation.h"

#include "ori_math.h"

namespace motion::core::orientation {

using namespace motion::kinematics::detail;
using joint_trafo::JNT_TRAFO_OK;
using joint_trafo::JNT_TRAFO_OUT_OF_RANGE;

JntTrafoResult Orientation::initFromQuaternion(Eigen::Quaterniond const& q) {
  if (!coordsOk(q.x(), q.y(), q.z(), q.w())) {
    return JNT_TRAFO_OUT_OF_RANGE;
  }
  if (q.coeffs().squaredNorm() - 1.0 > 1e-10) {
    return JNT_TRAFO_OUT_OF_RANGE;
  }
  // Nothing is written before both checks pass, so rejected input leaves the previous orientation
  // in place.
  m_x = q.x();
  m_y = q.y();
  m_z = q.z();
  m_w = q.w();
  return JNT_TRAFO_OK;
}

bool Orientation::isApprox(Eigen::Quaterniond const& q, double tol) const {
  return quatApprox(getQuaternion(), q, tol);
}

bool Orientation::isApprox(Orientation const& o, double tol) const {
  return quatApprox(getQuaternion(), o.getQuaternion(), tol);
}

}  // namespace motion::core::orientation
