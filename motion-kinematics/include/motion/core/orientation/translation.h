#pragma once
// A translation vector.

#include "motion/core/orientation/orientation.h"
#include "motion/core/orientation/position.h"

namespace motion::core::orientation {

class Translation {
 public:
  Translation() = default;
  virtual ~Translation() = default;
  Translation(Translation const&) = default;
  Translation& operator=(Translation const&) = default;

  JntTrafoResult initFromVector(Eigen::Vector3d const& v);
  JntTrafoResult initFromScalars(double x, double y, double z);

  // The vector given in frame `from` expressed in frame `to`.
  Translation convert(Orientation const& from, Orientation const& to) const;
  Position applyToPosition(Position const& p) const;
  Position toPosition() const;
  // p2 - p1.
  static Translation fromPositions(Position const& p1, Position const& p2);
  // Squared distance strictly below tol^2; tol not above 0 means 1e-10.
  bool isApprox(Translation const& other, double tol) const;

 private:
  friend struct TranslationTestAccess;
  Eigen::Vector3d getVector() const { return Eigen::Vector3d(m_x, m_y, m_z); }
  double m_x{0.0};
  double m_y{0.0};
  double m_z{0.0};
};

}  // namespace motion::core::orientation
