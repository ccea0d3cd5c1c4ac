#pragma once
// The canonical form of an orientation: a quaternion x, y, z, w (w scalar).

#include <Eigen/Core>
#include <Eigen/Geometry>

#include "motion/core/joint_trafo/jnt_trafo_result.h"

namespace motion::core::orientation {

using joint_trafo::JntTrafoResult;

class Orientation {
 public:
  Orientation() = default;
  virtual ~Orientation() = default;
  Orientation(Orientation const&) = default;
  Orientation& operator=(Orientation const&) = default;

  // Refused (0xF0170010, unchanged) when a coefficient is not finite or
  // beyond +-1e15, or when the squared norm exceeds 1 by more than 1e-10.
  // A squared norm below 1 is accepted as given; no normalisation.
  JntTrafoResult initFromQuaternion(Eigen::Quaterniond const& q);

  Eigen::Quaterniond getQuaternion() const { return Eigen::Quaterniond(m_w, m_x, m_y, m_z); }

  // q and -q compare equal; tol not above 0 means 1e-10.
  bool isApprox(Eigen::Quaterniond const& q, double tol) const;
  bool isApprox(Orientation const& o, double tol) const;

 private:
  double m_x{0.0};
  double m_y{0.0};
  double m_z{0.0};
  double m_w{1.0};
};

}  // namespace motion::core::orientation
