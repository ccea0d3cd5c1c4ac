#pragma once
// A 3x3 rotation matrix, stored row-major.

#include "motion/core/orientation/orientation.h"

namespace motion::core::orientation {

class RotationMatrix {
 public:
  RotationMatrix() = default;
  virtual ~RotationMatrix() = default;
  RotationMatrix(RotationMatrix const&) = default;
  RotationMatrix& operator=(RotationMatrix const&) = default;

  // Refused unless |det - 1| < 1e-10, M*M^T is the identity at precision
  // 1e-12 and no entry is NaN.
  JntTrafoResult initFromMatrix(Eigen::Matrix3d const& m);
  // Nine values row-major.
  JntTrafoResult initFromArray(double const* a);
  JntTrafoResult initFromScalars(double m00, double m01, double m02, double m10, double m11,
                                 double m12, double m20, double m21, double m22);

  Eigen::Matrix3d getMatrix() const;
  double const* getMatrixAsArray() const { return m_m; }
  // The caller keeps row and col within 0 to 2.
  double getCoeff(int row, int col) const { return m_m[row * 3 + col]; }

  Orientation toOrientation() const;
  Orientation applyToOrientation(Orientation const& o) const;

  static RotationMatrix fromOrientation(Orientation const& o);
  static RotationMatrix fromOrientations(Orientation const& a, Orientation const& b);

  // |A - B|^2 <= tol^2 * min(|A|^2, |B|^2), Frobenius norms.
  bool isApprox(Eigen::Matrix3d const& m, double tol) const;
  bool isApprox(RotationMatrix const& m, double tol) const;
  bool isApprox(double const* a, double tol) const;
  bool isApprox(double m00, double m01, double m02, double m10, double m11, double m12,
                double m20, double m21, double m22, double tol) const;

 private:
  double m_m[9]{1.0, 0.0, 0.0, 0.0, 1.0, 0.0, 0.0, 0.0, 1.0};
};

// Matrix from a row-major array of nine values.
Eigen::Matrix3d arrayToMatrix3d(double const* a);
// Rotation matrix of q after normalising q (when its squared norm is above 0).
void convertToRotationMatrix(Eigen::Quaterniond const& q, Eigen::Matrix3d& m);

}  // namespace motion::core::orientation
