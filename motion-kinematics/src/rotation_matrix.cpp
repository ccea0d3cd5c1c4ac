/*
 * Holds a 3x3 rotation matrix as nine row-major values and converts it to and from Orientation by
 * way of quaternions. The init methods all end in initFromMatrix, which stores the matrix only if
 * it is a proper rotation, and the isApprox overloads likewise end in one comparison. A conversion
 * whose result is rejected returns a default-constructed object.
 */
#include "motion/core/orientation/rotation_matrix.h"

#include <algorithm>
#include <cmath>

#include "ori_math.h"

namespace motion::core::orientation {

using namespace motion::kinematics::detail;
using joint_trafo::JNT_TRAFO_OK;
using joint_trafo::JNT_TRAFO_OUT_OF_RANGE;

Eigen::Matrix3d arrayToMatrix3d(double const* a) {
  Eigen::Matrix3d m;
  // Eigen's comma initialiser fills row by row whatever the storage order, so a[1] lands in row 0,
  // column 1.
  m << a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7], a[8];
  return m;
}

void convertToRotationMatrix(Eigen::Quaterniond const& q, Eigen::Matrix3d& m) {
  Eigen::Quaterniond n = q;
  // Normalising a zero quaternion would divide by zero; left as it is, toRotationMatrix turns it
  // into the identity.
  if (q.coeffs().squaredNorm() > 0.0) {
    n.coeffs() /= q.coeffs().norm();
  }
  m = n.toRotationMatrix();
}

JntTrafoResult RotationMatrix::initFromMatrix(Eigen::Matrix3d const& m) {
  // Checked first so that no comparison meets a NaN.
  if (!m.allFinite()) {
    return JNT_TRAFO_OUT_OF_RANGE;
  }
  // Rejects mirrored matrices such as diag(1, 1, -1), which would pass the orthogonality test
  // below. The negated comparison also rejects a NaN that overflow may produce.
  if (!(std::fabs(m.determinant() - 1.0) < 1e-10)) {
    return JNT_TRAFO_OUT_OF_RANGE;
  }
  Eigen::Matrix3d const p = m * m.transpose();
  double const lhs = (p - Eigen::Matrix3d::Identity()).squaredNorm();
  // Squared form of a relative tolerance of 1e-12; 3 is the squared norm of the identity.
  if (!(lhs <= 1e-24 * std::min(p.squaredNorm(), 3.0))) {
    return JNT_TRAFO_OUT_OF_RANGE;
  }
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 3; ++c) {
      m_m[r * 3 + c] = m(r, c);
    }
  }
  return JNT_TRAFO_OK;
}

JntTrafoResult RotationMatrix::initFromArray(double const* a) {
  if (a == nullptr) {
    return JNT_TRAFO_OUT_OF_RANGE;
  }
  return initFromMatrix(arrayToMatrix3d(a));
}

JntTrafoResult RotationMatrix::initFromScalars(double m00, double m01, double m02, double m10,
                                               double m11, double m12, double m20, double m21,
                                               double m22) {
  double const a[9]{m00, m01, m02, m10, m11, m12, m20, m21, m22};
  return initFromMatrix(arrayToMatrix3d(a));
}

Eigen::Matrix3d RotationMatrix::getMatrix() const { return arrayToMatrix3d(m_m); }

namespace {

// The trace method over the nine values of a row-major matrix.
Eigen::Quaterniond quaternionOf(double const* rowMajor) {
  auto m = [rowMajor](int r, int c) { return rowMajor[r * 3 + c]; };
  double q[3];
  double w;
  double const t = m(0, 0) + m(1, 1) + m(2, 2);
  if (t > 0.0) {
    // For a rotation the trace is 4 * w * w - 1, so s is twice |w|. The identity gives t = 3, s =
    // 2, w = 1.
    double const s = std::sqrt(t + 1.0);
    w = 0.5 * s;
    double const f = 0.5 / s;
    q[0] = (m(2, 1) - m(1, 2)) * f;
    q[1] = (m(0, 2) - m(2, 0)) * f;
    q[2] = (m(1, 0) - m(0, 1)) * f;
  } else {
    // With w near zero, dividing by s as above would lose precision, so the largest diagonal
    // element selects the largest vector component instead. A half turn about z, diag(-1, -1, 1),
    // gives t = -1, i = 2, s = 2, q[2] = 1 and w = 0.
    int i = 0;
    if (m(1, 1) > m(0, 0)) {
      i = 1;
    }
    if (m(2, 2) > m(i, i)) {
      i = 2;
    }
    int const j = (i + 1) % 3;
    int const k = (j + 1) % 3;
    double const s = std::sqrt(m(i, i) - m(j, j) - m(k, k) + 1.0);
    q[i] = 0.5 * s;
    double const f = 0.5 / s;
    w = (m(k, j) - m(j, k)) * f;
    q[j] = (m(j, i) + m(i, j)) * f;
    q[k] = (m(k, i) + m(i, k)) * f;
  }
  return Eigen::Quaterniond(w, q[0], q[1], q[2]);
}

}  // namespace

Orientation RotationMatrix::toOrientation() const {
  Orientation o;
  (void)o.initFromQuaternion(quaternionOf(m_m));
  return o;
}

// The matrix is the right-hand factor, so its rotation acts in o's own frame.
Orientation RotationMatrix::applyToOrientation(Orientation const& o) const {
  Orientation r;
  (void)r.initFromQuaternion(o.getQuaternion() * quaternionOf(m_m));
  return r;
}

RotationMatrix RotationMatrix::fromOrientation(Orientation const& o) {
  RotationMatrix r;
  Eigen::Matrix3d m;
  convertToRotationMatrix(o.getQuaternion(), m);
  (void)r.initFromMatrix(m);
  return r;
}

// Relative rotation from a to b: for unit quaternions, applying the result to a with
// applyToOrientation gives a * (conj(a) * b) = b.
RotationMatrix RotationMatrix::fromOrientations(Orientation const& a, Orientation const& b) {
  RotationMatrix r;
  Eigen::Matrix3d m;
  convertToRotationMatrix(a.getQuaternion().conjugate() * b.getQuaternion(), m);
  (void)r.initFromMatrix(m);
  return r;
}

bool RotationMatrix::isApprox(Eigen::Matrix3d const& m, double tol) const {
  double const t = effectiveTol(tol);
  Eigen::Matrix3d const a = getMatrix();
  // tol is relative to the smaller matrix norm; for two rotations, each of norm sqrt(3), 1e-10
  // allows a difference of about 1.7e-10.
  return (a - m).squaredNorm() <= t * t * std::min(a.squaredNorm(), m.squaredNorm());
}

bool RotationMatrix::isApprox(RotationMatrix const& m, double tol) const {
  return isApprox(m.getMatrix(), tol);
}

bool RotationMatrix::isApprox(double const* a, double tol) const {
  if (a == nullptr) {
    return false;
  }
  return isApprox(arrayToMatrix3d(a), tol);
}

bool RotationMatrix::isApprox(double m00, double m01, double m02, double m10, double m11,
                              double m12, double m20, double m21, double m22, double tol) const {
  double const a[9]{m00, m01, m02, m10, m11, m12, m20, m21, m22};
  return isApprox(arrayToMatrix3d(a), tol);
}

}  // namespace motion::core::orientation
