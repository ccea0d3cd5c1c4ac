#pragma once
// A unit quaternion as a representation of an orientation.

#include "motion/core/orientation/orientation.h"

namespace motion::core::orientation {

class UnitQuaternion {
 public:
  UnitQuaternion() = default;
  virtual ~UnitQuaternion() = default;
  UnitQuaternion(UnitQuaternion const&) = default;
  UnitQuaternion& operator=(UnitQuaternion const&) = default;

  // Refused when a value fails the coordinate check or when
  // |w^2 + x^2 + y^2 + z^2 - 1| > 1e-10.
  JntTrafoResult initFromScalars(double w, double x, double y, double z);
  // Refused when a value fails the coordinate check or when |norm - 1| > 1e-10.
  JntTrafoResult initFromQuaternion(Eigen::Quaterniond const& q);

  Eigen::Quaterniond getQuaternion() const { return Eigen::Quaterniond(m_w, m_x, m_y, m_z); }
  bool isApprox(Eigen::Quaterniond const& q, double tol) const;
  bool isApprox(UnitQuaternion const& q, double tol) const;

  Orientation toOrientation() const;
  // o (x) q: the rotation applied in o's own frame.
  Orientation applyToOrientation(Orientation const& o) const;

  static UnitQuaternion fromOrientation(Orientation const& o);
  // conj(a) (x) b.
  static UnitQuaternion fromOrientations(Orientation const& a, Orientation const& b);

 private:
  double m_x{0.0};
  double m_y{0.0};
  double m_z{0.0};
  double m_w{1.0};
};

}  // namespace motion::core::orientation
