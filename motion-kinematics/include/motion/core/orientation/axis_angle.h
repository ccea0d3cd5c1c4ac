#pragma once
// Rotation as an axis (not necessarily normalised) and an angle in degrees.

#include "motion/core/orientation/orientation.h"

namespace motion::core::orientation {

class AxisAngle {
 public:
  AxisAngle() = default;
  virtual ~AxisAngle() = default;
  AxisAngle(AxisAngle const&) = default;
  AxisAngle& operator=(AxisAngle const&) = default;

  JntTrafoResult initFromScalars(double ax, double ay, double az, double angle);
  JntTrafoResult initFromVector(Eigen::Vector3d const& axis, double angle);
  // Always succeeds; the angle lies in [0, 180].
  JntTrafoResult initFromQuaternion(Eigen::Quaterniond const& q);

  Eigen::Vector3d getAxis() const { return Eigen::Vector3d(m_ax, m_ay, m_az); }
  double getAngle() const { return m_angle; }

  JntTrafoResult convertAxisAngleToQuaternion(Eigen::Vector3d const& axis, double angleDeg,
                                              Eigen::Quaterniond& q) const;

  Orientation toOrientation() const;
  Orientation applyToOrientation(Orientation const& o) const;

  static AxisAngle fromOrientation(Orientation const& o);
  static AxisAngle fromOrientations(Orientation const& a, Orientation const& b);

  // Rotation vectors (axis times angle in rad) agree per component within tol.
  bool isApprox(AxisAngle const& other, double tol) const;

 private:
  double m_ax{0.0};
  double m_ay{0.0};
  double m_az{0.0};
  double m_angle{0.0};
};

}  // namespace motion::core::orientation
