/*
 * Interpolates an orientation along a path with a cumulative cubic B-spline of six control
 * quaternions in three segments. prepare turns the orientation and its first two derivatives at
 * both ends into control points and the half-angle rotation vectors between neighbours. evaluate
 * starts at a control point and multiplies on three partial rotations, summing the derivatives as
 * it goes; getOri and getOriDeriv call it. prepare has to succeed first, since a path length that
 * is not positive yields the identity.
 */
#include "motion/core/orientation/cumulative_bspline_interpolation.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "ori_math.h"

namespace motion::core::orientation {

using namespace motion::kinematics::detail;
using joint_trafo::JNT_TRAFO_OK;
using joint_trafo::JNT_TRAFO_OUT_OF_RANGE;

namespace {

constexpr double BOUND_POS_TOL = 1e-10;
constexpr std::size_t CONTROL_POINTS = 6;
constexpr std::size_t SEGMENTS = 3;

// Derivatives of the cumulative basis at the ends of the curve.
constexpr double B1D1_AT_0 = 9.0;
// These values follow from the coefficient table. Column 1 of segment 0 is 9u - 27u^2 + 27u^3,
// with slope 9 and second derivative -54 at u = 0, so a change to the table needs new constants.
constexpr double B1D2_AT_0 = -54.0;
constexpr double B2D2_AT_0 = 27.0;
constexpr double B3D1_AT_1 = 9.0;
constexpr double B3D2_AT_1 = 54.0;
constexpr double B2D2_AT_1 = -27.0;

// R(x)^T v for a unit quaternion x.
Eigen::Vector3d rotateInverse(Eigen::Quaterniond const& x, Eigen::Vector3d const& v) {
  return rotate(x.conjugate(), v);
}

// An orientation counts with all four coefficients; of a derivative only
// x, y and z are read, its w is ignored.
bool valueFinite(OrientationCurveBoundCond const& c) {
  return c.kind == OrientationCurveBoundCond::ORIENTATION ? allFinite(c.value) : allFinite(c.value.vec());
}

// The curve and its parent-frame derivatives at one path position.
struct Eval {
  Eigen::Quaterniond q;
  Eigen::Vector3d d1;  // per length unit
  Eigen::Vector3d d2;
  Eigen::Vector3d d3;
};

using Controls = std::array<Eigen::Quaterniond, CONTROL_POINTS>;
using Differences = std::array<Eigen::Vector3d, CONTROL_POINTS - 1>;
using Coefficients = std::array<double, 12 * SEGMENTS>;

void evaluate(CumulativeBSplineInterpolation const& curve, Controls const& ctrl, Differences const& diff,
              Coefficients const& coeffs, double wayMax, double s, int maxOrder, Eval& e);

}  // namespace

// The polynomials take u over the whole curve, not per segment. A difference moves one column to
// the left in the next segment: diff[1] has weight 0.75 at u = 1/3 both from column 2 of segment 0
// and from column 1 of segment 1.
CumulativeBSplineInterpolation::CumulativeBSplineInterpolation()
    : m_knots{0.0, 0.0, 0.0, 0.0, 1.0 / 3.0, 2.0 / 3.0, 1.0, 1.0, 1.0, 1.0},
      m_coeffs{
          // segment 0: rows u^0..u^3, columns basis 1..3
          0.0, 0.0, 0.0,        //
          9.0, 0.0, 0.0,        //
          -27.0, 13.5, 0.0,     //
          27.0, -20.25, 4.5,    //
          // segment 1
          -1.0, 0.5, -0.25,     //
          9.0, -4.5, 2.25,      //
          -13.5, 13.5, -6.75,   //
          6.75, -9.0, 6.75,     //
          // segment 2
          -3.5, 7.75, -8.0,     //
          13.5, -33.75, 36.0,   //
          -13.5, 47.25, -54.0,  //
          4.5, -20.25, 27.0,    //
      } {
  for (auto& c : m_ctrl) {
    c = Eigen::Quaterniond(0.0, 0.0, 0.0, 0.0);
  }
  for (auto& d : m_diff) {
    d = Eigen::Vector3d::Zero();
  }
}

Eigen::Quaterniond CumulativeBSplineInterpolation::qexp(Eigen::Vector3d const& v) const {
  // v is the axis times half the angle: (0, 0, pi/4) gives 90 degrees about Z. The zero test
  // avoids 0/0.
  double const n = v.norm();
  if (n == 0.0) {
    return Eigen::Quaterniond::Identity();
  }
  double const s = std::sin(n) / n;
  return Eigen::Quaterniond(std::cos(n), v.x() * s, v.y() * s, v.z() * s);
}

Eigen::Vector3d CumulativeBSplineInterpolation::qlog(Eigen::Quaterniond const& q) const {
  double const n = vectorPartNorm(q.vec());
  if (n == 0.0) {
    return Eigen::Vector3d::Zero();
  }
  // With |w| and the sign flip below, q and -q give the same vector, no longer than pi/2, which
  // stands for the shorter turn.
  Eigen::Vector3d r = std::atan2(n, std::fabs(q.w())) * (q.vec() / n);
  if (q.w() < 0.0) {
    r = -r;
  }
  return r;
}

Eigen::Quaterniond CumulativeBSplineInterpolation::vectorToQuaternion(Eigen::Vector3d const& v) const {
  return Eigen::Quaterniond(0.0, v.x(), v.y(), v.z());
}

JntTrafoResult CumulativeBSplineInterpolation::prepare(std::vector<OrientationCurveBoundCond> const& conds,
                                                       double wayMax) {
  if (conds.size() != 6 || !std::isfinite(wayMax) || !(wayMax > 0.0)) {
    return JNT_TRAFO_OUT_OF_RANGE;
  }
  // [end][kind]: end 0 at position 0, end 1 at wayMax.
  OrientationCurveBoundCond const* found[2][3] = {{nullptr, nullptr, nullptr}, {nullptr, nullptr, nullptr}};
  for (auto const& c : conds) {
    // kind indexes found, so a larger value has to be skipped.
    if (c.kind > OrientationCurveBoundCond::SECOND_DERIVATIVE) {
      continue;
    }
    for (int end = 0; end < 2; ++end) {
      double const target = end == 0 ? 0.0 : wayMax;
      // The first match fills a slot and later duplicates are ignored; a slot left empty rejects
      // the whole set.
      if (found[end][c.kind] == nullptr && std::isfinite(c.s) && std::fabs(c.s - target) <= BOUND_POS_TOL) {
        found[end][c.kind] = &c;
      }
    }
  }
  for (auto const& end : found) {
    for (auto const* c : end) {
      if (c == nullptr || !valueFinite(*c)) {
        return JNT_TRAFO_OUT_OF_RANGE;
      }
    }
  }

  double const w = wayMax;
  Eigen::Quaterniond const qs = found[0][0]->value;
  // Derivatives per length become derivatives per u = s / wayMax: with wayMax = 200, 0.01 rad per
  // length unit is 2 rad per u.
  Eigen::Vector3d const ws = found[0][1]->value.vec() * w;
  Eigen::Vector3d const as = found[0][2]->value.vec() * (w * w);
  Eigen::Quaterniond const qe = found[1][0]->value;
  Eigen::Vector3d const we = found[1][1]->value.vec() * w;
  Eigen::Vector3d const ae = found[1][2]->value.vec() * (w * w);

  std::array<Eigen::Quaterniond, CONTROL_POINTS> c;
  std::array<Eigen::Vector3d, CONTROL_POINTS - 1> d;
  c[0] = qs;
  c[5] = qe;
  // At u = 0 only the first basis function has a slope, and 0.5 gives the half angle that qexp
  // takes. A rate of 2 rad per u gives d[0] a length of 0.5 * 2 / 9 = 0.111.
  d[0] = 0.5 * rotateInverse(c[0], ws) / B1D1_AT_0;
  c[1] = c[0] * qexp(d[0]);
  // The end is solved backwards from c[5]. d[4] reads the same in the frames of c[4] and c[5], as
  // a rotation leaves its own axis alone.
  d[4] = 0.5 * rotateInverse(c[5], we) / B3D1_AT_1;
  c[4] = c[5] * qexp(-d[4]);
  // Needs d[0] first, because the first basis function also contributes to the second derivative.
  d[1] = (0.5 * rotateInverse(c[0], as) - B1D2_AT_0 * d[0]) / B2D2_AT_0;
  c[2] = c[1] * qexp(d[1]);
  d[3] = (0.5 * rotateInverse(c[4], ae) - B3D2_AT_1 * d[4]) / B2D2_AT_1;
  c[3] = c[4] * qexp(-d[3]);
  // Joins the two halves by the shorter turn, so the curve may reach the end quaternion with
  // opposite sign, which is the same rotation.
  d[2] = qlog(c[2].conjugate() * c[3]);

  // Stored last, so a rejected call keeps the earlier curve.
  m_ctrl = c;
  m_diff = d;
  m_wayMax = wayMax;
  return JNT_TRAFO_OK;
}

namespace {

void evaluate(CumulativeBSplineInterpolation const& curve, Controls const& ctrl, Differences const& diff,
              Coefficients const& coeffs, double wayMax, double s, int maxOrder, Eval& e) {
  e.d1 = e.d2 = e.d3 = Eigen::Vector3d::Zero();
  if (!(wayMax > 0.0)) {
    e.q = Eigen::Quaterniond::Identity();
    return;
  }
  double const u = s / wayMax;
  // u is not clamped; positions beyond the ends use the polynomials of the end segments. u = 0.5
  // gives segment 1, with ctrl[1] and diff[1] to diff[3].
  std::size_t const seg = u >= 2.0 / 3.0 ? 2 : (u >= 1.0 / 3.0 ? 1 : 0);
  double const* m = &coeffs[12 * seg];

  Eigen::Quaterniond p = ctrl[seg];
  Eigen::Vector3d omega = Eigen::Vector3d::Zero();   // angular velocity per u of the partial product
  Eigen::Vector3d omegaD = Eigen::Vector3d::Zero();  // its derivative per u
  Eigen::Vector3d sum1 = Eigen::Vector3d::Zero();
  Eigen::Vector3d sum2 = Eigen::Vector3d::Zero();
  Eigen::Vector3d sum3 = Eigen::Vector3d::Zero();
  for (std::size_t j = 0; j < 3; ++j) {
    double const c0 = m[j];
    double const c1 = m[3 + j];
    double const c2 = m[6 + j];
    double const c3 = m[9 + j];
    double const b = ((c3 * u + c2) * u + c1) * u + c0;
    Eigen::Vector3d const& dv = diff[seg + j];
    if (maxOrder >= 1) {
      double const b1 = (3.0 * c3 * u + 2.0 * c2) * u + c1;
      double const b2 = 6.0 * c3 * u + 2.0 * c2;
      double const b3 = 6.0 * c3;
      // p is the product before this factor and turns dv into the parent frame. The sums need
      // omega and omegaD without this factor, so both are updated after them.
      Eigen::Vector3d const wj = rotate(p, dv);
      Eigen::Vector3d const ow = omega.cross(wj);
      sum1 += b1 * wj;
      if (maxOrder >= 2) {
        sum2 += b2 * wj + b1 * ow;
      }
      if (maxOrder >= 3) {
        sum3 += b3 * wj + 2.0 * b2 * ow + b1 * (omegaD.cross(wj) + omega.cross(ow));
      }
      omegaD += 2.0 * b2 * wj + 2.0 * b1 * ow;
      omega += 2.0 * b1 * wj;
    }
    p = p * curve.qexp(b * dv);
  }
  e.q = p;
  double const inv = 1.0 / wayMax;
  // The factor 2 turns half angles back into angles, and a higher order brings one more division
  // by wayMax.
  e.d1 = 2.0 * inv * sum1;
  e.d2 = 2.0 * inv * inv * sum2;
  e.d3 = 2.0 * inv * inv * inv * sum3;
}

}  // namespace

JntTrafoResult CumulativeBSplineInterpolation::getOri(double s, Eigen::Quaterniond& q) const {
  Eval e;
  evaluate(*this, m_ctrl, m_diff, m_coeffs, m_wayMax, s, 0, e);
  q = e.q;
  return JNT_TRAFO_OK;
}

JntTrafoResult CumulativeBSplineInterpolation::getOriDeriv(double s, math::DerivOrder order,
                                                           cmd::OriAndOriDerivs& out) const {
  // Below 1 only the orientation is asked for.
  int const o = std::max(static_cast<int>(order), 0);
  if (o > 3) {
    return JNT_TRAFO_OUT_OF_RANGE;
  }
  Eval e;
  evaluate(*this, m_ctrl, m_diff, m_coeffs, m_wayMax, s, o, e);
  // Cleared so that derivatives from an earlier call do not remain when a lower order is asked
  // for.
  out.oriD1.reset();
  out.oriD2.reset();
  out.oriD3.reset();
  out.ori = e.q;
  if (o >= 1) {
    out.oriD1 = vectorToQuaternion(e.d1);
  }
  if (o >= 2) {
    out.oriD2 = vectorToQuaternion(e.d2);
  }
  if (o >= 3) {
    out.oriD3 = vectorToQuaternion(e.d3);
  }
  return JNT_TRAFO_OK;
}

JntTrafoResult CumulativeBSplineInterpolation::getWayMax(double& wayMax) const {
  wayMax = m_wayMax;
  return JNT_TRAFO_OK;
}

}  // namespace motion::core::orientation

extern "C" motion::core::orientation::CumulativeBSplineInterpolation*
getCumulativeBSplineOrientationInterpolationObject() {
  // Gives null when memory runs out; the caller owns the object and has to prepare it.
  return new (std::nothrow) motion::core::orientation::CumulativeBSplineInterpolation();
}
