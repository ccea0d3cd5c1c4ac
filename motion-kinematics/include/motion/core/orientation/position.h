#pragma once
// A Cartesian position.

#include <Eigen/Core>

#include "motion/core/joint_trafo/jnt_trafo_result.h"

namespace motion::core::orientation {

using joint_trafo::JntTrafoResult;

class Position {
 public:
  Position() = default;
  virtual ~Position() = default;
  Position(Position const&) = default;
  Position& operator=(Position const&) = default;

  JntTrafoResult initFromScalars(double x, double y, double z);
  // Every coordinate closer than tol (strictly); tol not above 0 means 1e-10.
  bool isApprox(Position const& other, double tol) const;

 private:
  friend class Translation;
  Eigen::Vector3d getVector() const { return Eigen::Vector3d(m_x, m_y, m_z); }
  double m_x{0.0};
  double m_y{0.0};
  double m_z{0.0};
};

}  // namespace motion::core::orientation
