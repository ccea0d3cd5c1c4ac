/*
 * Interpolates between two orientations along one fixed axis, with path positions given in degrees
 * from the start. The setters store their input and mark the derived axis, angle and rates as
 * stale, and the methods that need these refresh them first. The shift methods move one end along
 * the current path and store it through the same setters.
 */
#include "motion/core/orientation/slerp_interpolation.h"

#include <cmath>
#include <new>

#include "ori_math.h"

namespace motion::core::orientation {

using namespace motion::kinematics::detail;
using joint_trafo::JNT_TRAFO_OK;
using joint_trafo::JNT_TRAFO_OUT_OF_INTERVAL;

void SlerpInterpolation::recalculateInternalRotationParameters() {
  m_longWay = false;
  Eigen::Quaterniond const r = m_start.conjugate() * m_end;
  double n = vectorPartNorm(r.vec());
  if (n == 0.0) {
    m_axis = Eigen::Vector3d::UnitX();
    m_angle = 0.0;
  } else {
    // The absolute value of w keeps the angle within 0 to 180 degrees, and a negative w flips the
    // axis to match: w = -0.707 with z = 0.707 gives 90 degrees about -Z, not 270 about +Z.
    m_angle = 2.0 * std::atan2(n, std::fabs(r.w()));
    if (r.w() < 0.0) {
      n = -n;
    }
    m_axis = r.vec() / n;
  }
  double const s = m_axis.x() + m_axis.y() + m_axis.z();
  // Tiny angles are left out, or they would grow to nearly a full turn. In mode 2, 90 degrees
  // about +Z becomes 270 about -Z.
  if (std::fabs(s) == 1.0 && m_angle > 1e-9) {
    if ((s == 1.0 && m_mode == 2) || (s == -1.0 && m_mode == 1)) {
      m_axis = -m_axis;
      m_angle = 6.283185307179586 - m_angle;
      m_longWay = true;
    }
  }
  if (m_angle > 0.0) {
    Eigen::Vector3d const rate = rotate(m_start, m_axis) * DEG_TO_RAD;
    m_rate[0] = rate.x();
    m_rate[1] = rate.y();
    m_rate[2] = rate.z();
  } else {
    m_rate[0] = m_rate[1] = m_rate[2] = 0.0;
  }
  m_rate[3] = 0.0;
  m_recalc = false;
}

JntTrafoResult SlerpInterpolation::interpolate(double phi, Eigen::Quaterniond& q) {
  recalculateIfNeeded();
  // q is written outside the interval too: on a 90 degree path, phi = 120 gives t = 1.33 and
  // extrapolates.
  double const t = m_angle > 0.0 ? phi * DEG_TO_RAD / m_angle : 0.0;
  q = m_start * axisAngleQuat(m_axis, m_angle * t);
  // A phi that is not a number is reported as outside the interval.
  return (std::isfinite(t) && t >= 0.0 && t <= 1.0) ? JNT_TRAFO_OK : JNT_TRAFO_OUT_OF_INTERVAL;
}

JntTrafoResult SlerpInterpolation::interpolateWithDeriv(double phi, std::uint64_t order,
                                                        Eigen::Quaterniond (&out)[4]) {
  // Has to run first, as it also refreshes m_rate. With a fixed axis the rate is constant and the
  // higher orders are zero.
  JntTrafoResult const res = interpolate(phi, out[0]);
  if (order >= 1) {
    out[1] = Eigen::Quaterniond(m_rate[3], m_rate[0], m_rate[1], m_rate[2]);
  }
  if (order >= 2) {
    out[2] = Eigen::Quaterniond(0.0, 0.0, 0.0, 0.0);
  }
  if (order >= 3) {
    out[3] = Eigen::Quaterniond(0.0, 0.0, 0.0, 0.0);
  }
  return res;
}

double SlerpInterpolation::getDeltaAngle() {
  recalculateIfNeeded();
  return std::fabs(m_angle) * RAD_TO_DEG;
}

void SlerpInterpolation::setOriStart(Eigen::Quaterniond const& q) {
  m_start = q;
  m_recalc = true;
}

void SlerpInterpolation::setOriEnd(Eigen::Quaterniond const& q) {
  m_end = q;
  m_recalc = true;
}

Eigen::Quaterniond SlerpInterpolation::getOriStart() const { return m_start; }

Eigen::Quaterniond SlerpInterpolation::getOriEnd() const { return m_end; }

JntTrafoResult SlerpInterpolation::shiftOriStart(double phi) {
  recalculateIfNeeded();
  double const theta = m_angle * RAD_TO_DEG;
  bool const longWay = m_longWay;
  Eigen::Quaterniond q;
  (void)interpolate(phi, q);
  setOriStart(q);
  if (longWay) {
    return JNT_TRAFO_OK;
  }
  // The start has already moved when this is checked. With more than 180 degrees left, the
  // recalculated path would turn the other way round.
  double const rest = theta - phi;
  return (std::isfinite(rest) && rest >= 0.0 && rest <= 180.0) ? JNT_TRAFO_OK : JNT_TRAFO_OUT_OF_INTERVAL;
}

JntTrafoResult SlerpInterpolation::shiftOriEnd(double phi) {
  recalculateIfNeeded();
  // Measured from the start, so a positive phi extrapolates past the old end; interpolate's own
  // interval result is therefore not used.
  double const e = m_angle * RAD_TO_DEG + phi;
  bool const longWay = m_longWay;
  Eigen::Quaterniond q;
  (void)interpolate(e, q);
  setOriEnd(q);
  if (longWay) {
    return JNT_TRAFO_OK;
  }
  return (std::isfinite(e) && e >= 0.0 && e <= 180.0) ? JNT_TRAFO_OK : JNT_TRAFO_OUT_OF_INTERVAL;
}

void SlerpInterpolation::setOriMode(cmd::OriMode mode) {
  m_mode = mode;
  m_recalc = true;
}

}  // namespace motion::core::orientation

extern "C" motion::core::orientation::SlerpInterpolation* getSlerpInterpolationObject() {
  return new (std::nothrow) motion::core::orientation::SlerpInterpolation();
}
