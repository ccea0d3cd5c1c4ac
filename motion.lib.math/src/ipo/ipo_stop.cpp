// Stop ramp and acceleration-jerk interpolator.
#include "motion/core/ipo/ipo_stop.h"

#include <algorithm>
#include <cmath>

namespace motion::core::ipo {

// Computes the three sections that bring the axis to rest: jerk in, constant deceleration, jerk
// out. The preCalc methods first settle the section times and the mirror sign, then
// preCalcInterpolatorPos() chains the sections into start values, which execute() only evaluates.
// Without m_recalculation set, the earlier result stays valid and is kept.
MotionResult IpoStop::prepare() {
  if (!m_recalculation) {
    return IPO_OK;
  }
  m_timeSection1 = m_timeSection2 = m_timeSection3 = 0.0;
  m_stopWay = 0.0;
  m_directionSign = 1.0;
  m_velocitySection1 = m_velocitySection2 = 0.0;
  m_positionSection1 = m_positionSection2 = 0.0;
  const double dec = m_cmdMaxDeceleration;
  // The VAJ calculation builds section 1 as a fall from the start acceleration to -dec. Limiting
  // the value to the range -dec to +dec keeps that section's time from going negative.
  m_startAcceleration = std::clamp(m_startAcceleration, -std::fabs(dec), std::fabs(dec));
  const bool moving = std::fabs(m_startVelocity) >= 1e-6;
  // An axis at rest still needs a ramp if it has an acceleration to run out and a jerk to do it
  // with. Otherwise all times stay 0 and execute() reports standstill from t = 0.
  if (moving || !(std::fabs(m_cmdMaxJerkDec) < 0.0001 || std::fabs(m_startAcceleration) < 1e-5)) {
    if (std::fabs(dec) < 1e-5) {
      m_recalculation = false;
      return IPO_E_INVALID;
    }
    const MotionResult r = withJerk() ? preCalcInterpolatorPosVAJ(false) : preCalcInterpolatorPosVA();
    if (ipoFailed(r)) {
      m_recalculation = false;
      return r;
    }
  }
  const MotionResult r = preCalcInterpolatorPos();
  m_recalculation = false;
  return r;
}

// Section 2 alone does the stop here. A negative velocity is mirrored so that the time comes out
// positive: -2 with deceleration 4 becomes 2 with sign -1, lasts 0.5 s, and the way 0.5 is handed
// out as -0.5.
MotionResult IpoStop::preCalcInterpolatorPosVA() {
  if (m_startVelocity < 0.0) {
    m_startVelocity = -m_startVelocity;
    m_directionSign = -1.0;
  }
  m_timeSection2 = m_startVelocity / m_cmdMaxDeceleration;
  return IPO_OK;
}

// Works in a mirrored frame where the velocity is normally positive. The stored start values are
// themselves flipped, so they are only meaningful together with m_directionSign.
MotionResult IpoStop::preCalcInterpolatorPosVAJ(bool flip) {
  const double dec = m_cmdMaxDeceleration;
  const double jd = m_cmdMaxJerkDec;
  const double tJ = dec / jd;
  bool mirrored = false;
  if (flip || m_startVelocity < 0.0) {
    m_startVelocity = -m_startVelocity;
    m_startAcceleration = -m_startAcceleration;
    m_directionSign = -m_directionSign;
    mirrored = true;
  }
  for (int attempt = 0; attempt < 2; ++attempt) {
    const double v0 = m_startVelocity;
    const double a0 = m_startAcceleration;
    // Velocity that section 3 takes away while the deceleration fades from dec to 0. With v0 = 10,
    // a0 = 0, dec = 2 and jd = 4, sections 1 and 3 last 0.5 s and take 0.5 each, leaving 9 for
    // section 2, which lasts 4.5 s.
    const double dv = dec * tJ - jd * tJ * tJ / 2.0;
    m_timeSection3 = tJ;
    m_velocitySection2 = dv;
    m_timeSection1 = (a0 + dec) / jd;
    m_velocitySection1 = v0 + a0 * m_timeSection1 - jd * m_timeSection1 * m_timeSection1 / 2.0;
    m_timeSection2 = (m_velocitySection1 - dv) / dec;
    if (m_timeSection2 >= 0.0) {
      return IPO_OK;
    }
    // A negative section 2 means that full deceleration is never reached. The acceleration then
    // falls for t and rises straight back to 0, with d as the square of the rise time. For v0 = 1,
    // a0 = 0 and jd = 4, d is 0.25 and both parts last 0.5 s.
    const double d = a0 * a0 / (2.0 * jd * jd) + v0 / jd;
    if (d < -1e-10) {
      return IPO_E_NO_SOLUTION;
    }
    const double t = a0 / jd + std::sqrt(std::fmax(d, 0.0));
    // A negative t means that running out the existing deceleration already carries the velocity
    // through zero, as with v0 = 0.1, a0 = -2, jd = 4, where 0.5 is lost. The stop must then be
    // solved from the other side, hence the mirrored second attempt.
    if (t >= 0.0) {
      m_timeSection1 = t;
      m_timeSection2 = 0.0;
      m_timeSection3 = t - a0 / jd;
      return IPO_OK;
    }
    if (mirrored) {
      return IPO_E_NO_SECTION;
    }
    m_startVelocity = -m_startVelocity;
    m_startAcceleration = -m_startAcceleration;
    m_directionSign = -m_directionSign;
    mirrored = true;
  }
  return IPO_E_NO_SECTION;
}

// Evaluates the motion from a section's start values after t seconds and turns the result from the
// mirrored frame into the axis direction.
void IpoStop::doExec(double t, double p0, double v0, double a0, double j, double* pos, double* vel, double* acc) {
  const double s = m_directionSign;
  *pos = s * (p0 + v0 * t + a0 * t * t / 2.0 + j * t * t * t / 6.0);
  *vel = s * (v0 + a0 * t + j * t * t / 2.0);
  *acc = s * (a0 + j * t);
}

MotionResult IpoStop::preCalcInterpolatorPos() {
  m_totalTime = m_timeSection1 + m_timeSection2 + m_timeSection3;
  const double s = m_directionSign;
  const double jd = m_cmdMaxJerkDec;
  double p, v, a;
  if (!withJerk()) {
    m_positionSection1 = 0.0;
    m_velocitySection1 = m_startVelocity;
    m_accelerationSection2 = -m_cmdMaxDeceleration;
  } else {
    // doExec() already applies the sign, so multiplying by s again cancels it. The section start
    // values must be stored in the mirrored frame, because execute() feeds them back into
    // doExec().
    doExec(m_timeSection1, 0.0, m_startVelocity, m_startAcceleration, -jd, &p, &v, &a);
    m_positionSection1 = s * p;
    m_velocitySection1 = s * v;
    m_accelerationSection2 = s * a;
  }
  doExec(m_timeSection2, m_positionSection1, m_velocitySection1, m_accelerationSection2, 0.0, &p, &v, &a);
  m_positionSection2 = s * p;
  m_velocitySection2 = s * v;
  const double j3 = withJerk() ? jd : 0.0;
  doExec(m_timeSection3, m_positionSection2, m_velocitySection2, m_accelerationSection2, j3, &p, &v, &a);
  m_stopWay = s * p;
  return IPO_OK;
}

MotionResult IpoStop::execute(double t, double* pos, double* vel, double* acc, double* jrk) {
  const double s = m_directionSign;
  // Without jerk limitation sections 1 and 3 last 0 s: the jerk shows only
  // for a time before the start, which section 1's formula evaluates.
  const double jd = m_cmdMaxJerkDec;
  const double t1 = m_timeSection1, t2 = m_timeSection2;
  if (t >= m_totalTime) {
    *pos = s * m_stopWay;
    *vel = 0.0;
    *acc = 0.0;
    *jrk = 0.0;
  } else if (t < t1) {
    doExec(t, 0.0, m_startVelocity, m_startAcceleration, -jd, pos, vel, acc);
    *jrk = -s * jd;
  } else if (t < t1 + t2) {
    doExec(t - t1, m_positionSection1, m_velocitySection1, m_accelerationSection2, 0.0, pos, vel, acc);
    *jrk = 0.0;
  } else {
    doExec(t - t1 - t2, m_positionSection2, m_velocitySection2, m_accelerationSection2, jd, pos, vel, acc);
    *jrk = s * jd;
  }
  return IPO_OK;
}

// Chooses between acceleration and deceleration limits by comparing the end velocity with the
// velocity that remains once the start acceleration has run out, not with the start velocity. With
// v0 = 1, a0 = 2 and jA = 4 that velocity is 1.5, so an end velocity of 1.2 takes the deceleration
// limits.
MotionResult IpoAJ::prepare() {
  const double v0 = m_startVelocity, a0 = m_startAcceleration, ve = m_endVelocity, ae = m_endAcceleration;
  const double jA = m_cmdMaxJerkAcc, jD = m_cmdMaxJerkDec;
  double j;
  // The jerk opposes the start acceleration. Its size comes from the acceleration jerk while the
  // speed grows and from the deceleration jerk while it shrinks.
  if (v0 >= 0.0) {
    j = a0 >= 0.0 ? -jA : jD;
  } else {
    j = a0 >= 0.0 ? -jD : jA;
  }
  const double v1 = std::fabs(j) > 0.001 ? v0 - a0 * a0 / (2.0 * j) : v0;
  double vRef;
  if ((v0 + 1e-10) * (v1 + 1e-10) >= 0.0) {
    vRef = std::fabs(v1);
  } else {
    // The velocity changes sign while the acceleration runs out, so the first choice of jerk does
    // not fit the whole way. The larger of the two speeds decides which limit is used for the
    // reference.
    if (std::fabs(v1) < std::fabs(v0)) {
      j = v0 >= 0.0 ? jD : -jD;
    } else {
      j = v1 >= 0.0 ? -jA : jA;
    }
    vRef = std::fabs(j) > 0.001 ? std::fabs(v0 - a0 * a0 / (2.0 * j)) : std::fabs(v0);
  }
  MotionResult r;
  if (std::fabs(ve) > vRef) {
    r = m_segm.determinePhases(v0, a0, ve, ae, m_cmdMaxAcceleration, jA, std::fabs(j), 0.0, 0.0);
  } else {
    r = m_segm.determinePhases(v0, a0, ve, ae, m_cmdMaxDeceleration, jD, std::fabs(j), 0.0, 0.0);
  }
  // The profile's value is a velocity, so the way is its integral, taken at the end of the last
  // phase.
  m_totalTimeAJ = m_segm.m_phase[4].tEnd - m_segm.m_phase[0].tStart;
  m_totalWayAJ = m_segm.getValByTime(m_totalTimeAJ, math::DERIV_INTEGRAL);
  return r;
}

MotionResult IpoAJ::execute(double t, double* pos, double* vel, double* acc, double* jrk) {
  // A time that is no number would hand out set-points that are none.
  if (std::isnan(t) || t < 0.0) {
    return IPO_E_INVALID;
  }
  *pos = m_segm.getValByTime(t, math::DERIV_INTEGRAL);
  *vel = m_segm.getValByTime(t, math::DERIV_0);
  *acc = m_segm.getValByTime(t, math::DERIV_1);
  *jrk = m_segm.getValByTime(t, math::DERIV_2);
  return IPO_OK;
}

}  // namespace motion::core::ipo
