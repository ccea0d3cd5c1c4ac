/*
 * Stores a position after checking that each coordinate is finite and within the library's limit;
 * rejected input leaves the old coordinates in place.
 */
#include "motion/core/orientation/position.h"

#include <cmath>

#include "ori_math.h"

namespace motion::core::orientation {

using namespace motion::kinematics::detail;
using joint_trafo::JNT_TRAFO_OK;
using joint_trafo::JNT_TRAFO_OUT_OF_RANGE;

JntTrafoResult Position::initFromScalars(double x, double y, double z) {
  if (!coordsOk(x, y, z)) {
    return JNT_TRAFO_OUT_OF_RANGE;
  }
  m_x = x;
  m_y = y;
  m_z = z;
  return JNT_TRAFO_OK;
}

// The bound is per coordinate and strict, with 1e-10 for a non-positive tol.
bool Position::isApprox(Position const& other, double tol) const {
  double const t = effectiveTol(tol);
  return std::fabs(m_x - other.m_x) < t && std::fabs(m_y - other.m_y) < t &&
         std::fabs(m_z - other.m_z) < t;
}

}  // namespace motion::core::orientation
