#pragma once
// Cumulative cubic B-spline on unit quaternions with six control
// orientations and fixed knots: meets orientation, angular velocity and
// angular acceleration prescribed at both ends of a path.

#include <array>

#include "motion/core/orientation/i_orientation_curve.h"

namespace motion::core::orientation {

// One object per transition, owned by its job. Evaluations are const and
// may run concurrently; prepare must not run concurrently with them.
class CumulativeBSplineInterpolation : public IOrientationCurve {
 public:
  CumulativeBSplineInterpolation();
  ~CumulativeBSplineInterpolation() override = default;
  CumulativeBSplineInterpolation(CumulativeBSplineInterpolation const&) = default;
  CumulativeBSplineInterpolation& operator=(CumulativeBSplineInterpolation const&) = default;

  // Exactly six conditions (orientation, first and second derivative at 0
  // and at wayMax, positions within 1e-10), a finite wayMax > 0 and finite
  // values (of a derivative x, y, z; its w is ignored); else 0xF0170010 and
  // the previous curve stays.
  JntTrafoResult prepare(std::vector<OrientationCurveBoundCond> const& conds, double wayMax) override;
  // Always 0x00170000. Before a successful prepare: the identity.
  JntTrafoResult getOri(double s, Eigen::Quaterniond& q) const override;
  // 0xF0170010 (out untouched) for an order outside 0 to 3.
  JntTrafoResult getOriDeriv(double s, math::DerivOrder order, cmd::OriAndOriDerivs& out) const override;
  JntTrafoResult getWayMax(double& wayMax) const override;

  // (v/|v| sin|v|, cos|v|); the identity for v = 0.
  Eigen::Quaterniond qexp(Eigen::Vector3d const& v) const;
  // Half angle times unit axis, always of the shorter rotation.
  Eigen::Vector3d qlog(Eigen::Quaterniond const& q) const;
  // (v, 0).
  Eigen::Quaterniond vectorToQuaternion(Eigen::Vector3d const& v) const;


 private:
  std::array<Eigen::Quaterniond, 6> m_ctrl;
  std::array<Eigen::Vector3d, 5> m_diff;
  std::array<double, 10> m_knots;
  std::array<double, 36> m_coeffs;  // three segments of M[3k + j]: u^k of basis j+1
  double m_wayMax{0.0};
};

}  // namespace motion::core::orientation

// Creates an object without curve; the caller owns it and deletes it
// through the virtual destructor. Null when out of memory.
extern "C" motion::core::orientation::CumulativeBSplineInterpolation*
getCumulativeBSplineOrientationInterpolationObject();
