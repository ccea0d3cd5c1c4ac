/*
 * Keeps a displacement as three checked coordinates and applies it to positions or re-expresses it
 * in another orientation's frame. Results are built through the init methods, so a vector refused
 * there leaves the new Translation as constructed.
 */
#include "motion/core/orientation/translation.h"

#include "ori_math.h"

namespace motion::core::orientation {

using namespace motion::kinematics::detail;
using joint_trafo::JNT_TRAFO_OK;
using joint_trafo::JNT_TRAFO_OUT_OF_RANGE;

JntTrafoResult Translation::initFromVector(Eigen::Vector3d const& v) {
  return initFromScalars(v.x(), v.y(), v.z());
}

JntTrafoResult Translation::initFromScalars(double x, double y, double z) {
  // Checked before the first assignment, so a refused call keeps the old coordinates.
  if (!coordsOk(x, y, z)) {
    return JNT_TRAFO_OUT_OF_RANGE;
  }
  m_x = x;
  m_y = y;
  m_z = z;
  return JNT_TRAFO_OK;
}

Translation Translation::convert(Orientation const& from, Orientation const& to) const {
  // Goes from the old frame to the common one, then into the new: with from turned 90 degrees
  // about Z and to unturned, (1, 0, 0) becomes (0, 1, 0).
  Eigen::Quaterniond const r = to.getQuaternion().conjugate() * from.getQuaternion();
  Translation t;
  (void)t.initFromVector(rotate(r, getVector()));
  return t;
}

Position Translation::applyToPosition(Position const& p) const {
  Eigen::Vector3d const s = p.getVector() + getVector();
  Position r;
  (void)r.initFromScalars(s.x(), s.y(), s.z());
  return r;
}

Position Translation::toPosition() const {
  Position r;
  (void)r.initFromScalars(m_x, m_y, m_z);
  return r;
}

Translation Translation::fromPositions(Position const& p1, Position const& p2) {
  Translation t;
  (void)t.initFromVector(p2.getVector() - p1.getVector());
  return t;
}

bool Translation::isApprox(Translation const& other, double tol) const {
  double const t = effectiveTol(tol);
  return (getVector() - other.getVector()).squaredNorm() < t * t;
}

}  // namespace motion::core::orientation
