// Velocity-acceleration segment and interpolator.
#include "motion/core/ipo/ipo_va.h"

#include <cmath>

#include "motion/core/math/trace_sink.h"

namespace motion::core::ipo {

// Settles the section times and start values for execute(). A segment with practically no
// distance, velocity or acceleration is set to zero length directly, which spares the calculation
// its divisions.
MotionResult IpoSegmVA::prepare() {
  if (!m_recalculation) {
    return IPO_OK;
  }
  MotionResult r = IPO_OK;
  if (m_targetIpoDistance < 1e-12 && m_startVelocity < 1e-6 && m_endVelocity < 1e-6 && m_startAcceleration < 1e-5 &&
      m_endAcceleration < 1e-5) {
    m_totalWay = 0.0;
    m_timeSection1 = m_timeSection2 = m_timeSection3 = m_totalTime = 0.0;
    m_positionSection1 = m_positionSection2 = 0.0;
    m_velocitySection2 = 0.0;
  } else {
    r = preCalcInterpolatorPos(m_actCmdVelocity);
  }
  m_recalculation = false;
  return r;
}

// Plans a ramp to the velocity vt, a constant part and a ramp to the end velocity. If the distance
// is too short for vt, a lower peak replaces it; with vt = 0 there is just one ramp. The end
// velocity is capped at vt and stored back, since the last ramp can only brake.
MotionResult IpoSegmVA::preCalcInterpolatorPos(double vt) {
  const double v0 = m_startVelocity;
  const double s = m_targetIpoDistance;
  const double acc = m_cmdMaxAcceleration;
  const double dec = m_cmdMaxDeceleration;
  const double veIn = m_endVelocity;
  m_velocitySection2 = vt;
  m_endVelocity = std::fmin(veIn, vt);
  const double ve = m_endVelocity;
  // Braking alone uses up the distance here, so no constant part is possible. Setting vt to 0
  // selects the single-ramp branch below, which cuts the ramp off at the target. With v0 = 4, end
  // velocity 2, dec = 2 and s = 3, a full stop would take 2 s and a way of 4; the cut leaves 1 s,
  // ending at velocity 2.
  if (v0 > veIn && dec != 0.0 && std::fabs((v0 * v0 - veIn * veIn) / (2.0 * dec) - s) < 1e-10) {
    vt = 0.0;
    m_velocitySection2 = 0.0;
  }
  // A start faster than vt has to brake in the first section as well.
  const double a1 = v0 > vt ? -dec : acc;
  m_accelerationSection1 = a1;
  if (a1 == 0.0) {
    MATH_TRACE_ERR("m_maxAccelerationSection1 == 0.0");
    return IPO_E_INVALID;
  }
  double t1 = (vt - v0) / a1;
  m_timeSection1 = t1;
  if (vt != 0.0) {
    m_accelerationSection3 = -dec;
    if (dec == 0.0) {
      MATH_TRACE_ERR("m_maxAccelerationSection1 == 0.0");
      return IPO_E_INVALID;
    }
    m_timeSection3 = (vt - ve) / dec;
    // The distance left after both ramps, divided by vt. Starting and ending at rest with both
    // limits 2, vt = 4 and s = 12, each ramp covers 4, so the constant part lasts 1 s.
    m_timeSection2 = s / vt - vt / (2.0 * a1) + v0 * v0 / (2.0 * a1 * vt) - vt / (2.0 * dec) + ve * ve / (2.0 * dec * vt);
    if (m_timeSection2 < 0.0) {
      // Solves for the peak velocity at which the two ramps alone cover s. With the limits above
      // and s = 2, k is -0.5 and m is 2, giving a peak of 2 and two ramps of 1 s each.
      const double k = -1.0 / (2.0 * a1) - 1.0 / (2.0 * dec);
      const double m = v0 * v0 / (2.0 * a1) + ve * ve / (2.0 * dec) + s;
      // If the first section brakes with -dec, the two terms cancel. Both ramps then brake at the
      // same rate, and the distance is the same whatever velocity lies between them, so there is
      // no peak to solve for.
      if (std::fabs(k) < 1e-10) {
        MATH_TRACE_ERR("a=%.14E; velStart=%.14E; velEnd=%.14E; accMax1=%.14E; accMax3=%.14E; way=%.14E", k, v0, ve, a1,
                       dec, s);
        return IPO_E_INVALID;
      }
      const double vp2 = -m / k;
      if (vp2 < 0.0) {
        MATH_TRACE_ERR("sqr=%.14E; velStart=%.14E; velEnd=%.14E; accMax1=%.14E; accMax3=%.14E; way=%.14E", vp2, v0, ve,
                       a1, dec, s);
        return IPO_E_INVALID;
      }
      double vp = std::sqrt(vp2);
      if (a1 < 0.0) {
        vp = -vp;
      }
      m_velocitySection2 = vp;
      m_timeSection1 = std::fabs((vp - v0) / a1);
      m_timeSection2 = 0.0;
      m_timeSection3 = std::fabs((ve - vp) / dec);
      m_positionSection1 = v0 * m_timeSection1 + a1 * m_timeSection1 * m_timeSection1 / 2.0;
      m_positionSection2 = m_positionSection1;
      m_totalWay = s;
      m_totalTime = m_timeSection1 + m_timeSection3;
      return IPO_OK;
    }
    m_positionSection1 = v0 * t1 + a1 * t1 * t1 / 2.0;
  } else {
    m_timeSection2 = m_timeSection3 = 0.0;
    m_positionSection1 = v0 * t1 + a1 * t1 * t1 / 2.0;
    // The ramp to standstill would run past the target, so it ends at the moment the target is
    // reached, with the velocity left at that point.
    if (s - m_positionSection1 < 0.0) {
      const double b = v0 / a1;
      double disc = b * b + 2.0 * s / a1;
      if (disc < -1e-12) {
        MATH_TRACE_ERR(
            "discriminant < 0.0 (%.14E); velStart=%.14E; accMax=%.14E; distanceDelta=%.14E; remainingDistance=%.14E; "
            "m_timeSection1=%.14E; endVelocityCommanded=%.14E",
            disc, v0, a1, s - m_positionSection1, s, t1, ve);
        return IPO_E_INVALID;
      }
      // A slightly negative discriminant is rounding around a ramp that just touches the target;
      // zero keeps the square root defined.
      if (disc < 0.0) {
        disc = 0.0;
      }
      // While braking, the position passes the target once on the way out and again on the way
      // back. Subtracting the root picks the earlier passage.
      t1 = -b - std::sqrt(disc);
      m_timeSection1 = t1;
      m_velocitySection2 = v0 + a1 * t1;
      m_positionSection1 = v0 * t1 + a1 * t1 * t1 / 2.0;
    }
  }
  m_totalTime = m_timeSection1 + m_timeSection2 + m_timeSection3;
  m_positionSection2 = m_positionSection1 + m_timeSection2 * m_velocitySection2;
  m_totalWay = s;
  return IPO_OK;
}

// Finds the section for t and evaluates it from that section's start values, so prepare() must
// have run before.
MotionResult IpoSegmVA::execute(double t, double* pos, double* vel, double* acc, double* jrk) {
  const double t1 = m_timeSection1;
  const double t2 = m_timeSection2;
  const double vc = m_velocitySection2;
  // Written as a negated comparison so that a time that is no number is refused along with
  // negative ones.
  if (!(t >= 0.0)) {
    return IPO_E_INVALID;
  }
  double p, v, a;
  if (t < t1) {
    p = m_startVelocity * t + m_accelerationSection1 * t * t / 2.0;
    v = m_startVelocity + m_accelerationSection1 * t;
    a = m_accelerationSection1;
  } else if (t < t1 + t2) {
    p = m_positionSection1 + vc * (t - t1);
    v = vc;
    a = 0.0;
  } else if (t < m_totalTime) {
    const double tau = t - t1 - t2;
    p = m_positionSection2 + vc * tau + m_accelerationSection3 * tau * tau / 2.0;
    v = vc + m_accelerationSection3 * tau;
    a = m_accelerationSection3;
  } else {
    // With a commanded velocity of 0 the axis stops where the braking ramp ends, which may be
    // short of the target: from velocity 2 with deceleration 2 it stays at 1 even if the distance
    // is 10. Otherwise motion continues from the target at the end velocity.
    if (m_actCmdVelocity == 0.0) {
      p = m_positionSection1;
    } else {
      p = m_targetIpoDistance + (t - m_totalTime) * m_endVelocity;
    }
    v = m_endVelocity;
    a = 0.0;
  }
  *pos = p;
  *vel = v;
  *acc = a;
  *jrk = 0.0;
  return IPO_OK;
}

void IpoVA::copyDataToSegm(IpoSegmVA& segm) {
  segm.setTargetIpoDistance(m_targetIpoDistance);
  segm.setActCmdVelocity(m_actCmdVelocity);
  segm.setCmdMaxVelocity(m_cmdMaxVelocity);
  segm.setCmdMaxAcceleration(m_cmdMaxAcceleration);
  segm.setCmdMaxDeceleration(m_cmdMaxDeceleration);
  segm.setStartVelocity(m_startVelocity);
  segm.setStartAcceleration(m_startAcceleration);
  segm.setEndVelocity(m_endVelocity);
  segm.setEndAcceleration(m_endAcceleration);
  // The segment's prepare() returns early without this flag and would keep the sections of the
  // previous motion.
  segm.activateRecalculation();
}

// Way needed to change from v1 to v2 at the rate dec, which must not be zero. The result is
// negative if v2 is the greater speed.
double IpoVA::getMinDistanceFromStartToEndVel(double v1, double v2, double dec) {
  return (v1 * v1 - v2 * v2) / (2.0 * dec);
}

// Uses one segment if the axis moves forwards and can reach the end velocity within the distance.
// Otherwise the first segment stops the axis and the second starts from rest and covers what
// remains to the target. With v0 = 4, dec = 2 and s = 3, stopping takes 4 and the second segment
// returns 1.
MotionResult IpoVA::prepare() {
  m_totalWay = 0.0;
  m_twoSegments = false;
  m_firstSegmDuration = 0.0;
  m_totalTime = 0.0;
  const double s = m_targetIpoDistance;
  const double v0 = m_startVelocity;
  const double ve = m_endVelocity;
  const double dec = m_cmdMaxDeceleration;
  // Testing the sign bit refuses -0.0 as well.
  if (std::signbit(s)) {
    MATH_TRACE_MSG("Negative target ipo distance is not allowed. Value: %.14E", s);
    return IPO_E_INVALID;
  }
  // A deceleration that is no number is refused without comparing it: the
  // comparison would raise the invalid flag in the cycle.
  if (std::isnan(dec) || dec < 1e-5) {
    MATH_TRACE_ERR("Deceleration must be positive. Value: %.14E", dec);
    return IPO_E_INVALID;
  }
  m_directionSign = std::signbit(v0) ? -1.0 : 1.0;
  copyDataToSegm(m_segm1);
  double dmin = getMinDistanceFromStartToEndVel(v0, ve, dec);
  if (m_directionSign == 1.0 && s >= dmin - 1e-12) {
    const MotionResult r = m_segm1.prepare();
    if (ipoFailed(r)) {
      MATH_TRACE_ERR("m_ipoSegmVA1.prepare() failed with 0x0%x; velStart=%.14E; velEnd=%.14E; dec=%.14E; way=%.14E", r,
                     v0, ve, dec, s);
      return r;
    }
    m_totalWay = m_segm1.getTotalWaySigned();
    m_totalTime = m_segm1.getTotalTime();
    return r;
  }
  // The axis has to stand still before it turns, so the first segment ends at velocity 0 and its
  // distance is recomputed for a full stop.
  if (std::fabs(ve) > 1e-6) {
    dmin = v0 * v0 / (2.0 * dec);
    m_segm1.setEndVelocity(0.0);
  }
  m_stopDistance = dmin;
  // With exactly the stopping distance as its target, the segment finds the case in
  // preCalcInterpolatorPos() that only brakes and does not head for the commanded velocity.
  m_segm1.setTargetIpoDistance(dmin);
  m_segm1.setStartVelocity(std::fabs(v0));
  MotionResult r = m_segm1.prepare();
  m_firstSegmDuration = m_segm1.getTotalTime();
  if (ipoFailed(r)) {
    MATH_TRACE_ERR("m_ipoSegmVA1.prepare() failed with 0x0%x", r);
    MATH_TRACE_ERR("- velStart=%.14E; velEnd=%.14E; velMax=%.14E; acc=%.14E; dec=%.14E; way=%.14E; distanceMinToEndVel=%.14E",
                   v0, ve, m_actCmdVelocity, m_cmdMaxAcceleration, dec, s, dmin);
    return r;
  }
  copyDataToSegm(m_segm2);
  m_segm2.setStartVelocity(0.0);
  // The first segment ends at direction times dmin. With v0 = -4, dec = 2 and s = 3 that is -4, so
  // the second has 7 to cover.
  m_segm2.setTargetIpoDistance(std::fabs(dmin - m_directionSign * s));
  r = m_segm2.prepare();
  if (ipoFailed(r)) {
    MATH_TRACE_ERR("m_ipoSegmVA2.prepare() failed with 0x0%x", r);
    MATH_TRACE_ERR("- velStart=%.14E; velEnd=%.14E; velMax=%.14E; acc=%.14E; dec=%.14E; way=%.14E; distanceMinToEndVel=%.14E",
                   v0, ve, m_actCmdVelocity, m_cmdMaxAcceleration, dec, s, dmin);
    return r;
  }
  // The first segment runs in the direction of the start velocity, the
  // second back towards the target.
  m_totalWay = m_directionSign * m_segm1.getTotalWaySigned() - m_directionSign * m_segm2.getTotalWaySigned();
  m_twoSegments = true;
  m_totalTime = m_segm1.getTotalTime() + m_segm2.getTotalTime();
  return IPO_OK;
}

MotionResult IpoVA::execute(double t, double* pos, double* vel, double* acc, double* jrk) {
  // The second segment counts time and position from the turning point, so its position is
  // subtracted from the stop distance before the direction is applied.
  if (m_twoSegments && t > m_firstSegmDuration) {
    double p, v, a, j;
    const MotionResult r = m_segm2.execute(t - m_firstSegmDuration, &p, &v, &a, &j);
    if (ipoFailed(r)) {
      return r;
    }
    *pos = (m_stopDistance - p) * m_directionSign;
    *vel = -m_directionSign * v;
    *acc = -m_directionSign * a;
    *jrk = j;
    return r;
  }
  const MotionResult r = m_segm1.execute(t, pos, vel, acc, jrk);
  // For a negative start velocity the first segment was planned with the absolute value, so its
  // results are turned back here. A single segment needs no turning, as it is used only for the
  // positive direction.
  if (!ipoFailed(r) && m_twoSegments && m_directionSign == -1.0) {
    *pos = -*pos;
    *vel = -*vel;
    *acc = -*acc;
  }
  return r;
}

// Provides a lead-in ramp that brings a start acceleration outside the range -dec to acc back to
// the nearer limit at constant jerk. Inside that range, or without an acceleration jerk, the ramp
// has zero length.
MotionResult IpoSegmAccAdjust::prepare() {
  if (!m_recalculation) {
    return IPO_OK;
  }
  m_recalculation = false;
  const double a0 = m_startAcceleration;
  const double acc = m_cmdMaxAcceleration;
  const double dec = m_cmdMaxDeceleration;
  if ((a0 >= -dec - 1e-5 && a0 <= acc + 1e-5) || m_cmdMaxJerkAcc < 1e-10) {
    m_rampTime = 0.0;
    m_rampJerk = 0.0;
    m_totalWay = 0.0;
    return IPO_OK;
  }
  if (a0 < 0.0) {
    // Without a deceleration jerk the ramp would never end.
    if (!(m_cmdMaxJerkDec >= 1e-10)) {
      m_rampTime = 0.0;
      m_rampJerk = 0.0;
      m_totalWay = 0.0;
      return IPO_E_INVALID;
    }
    prepareAccRamp();
  } else {
    prepareDecRamp();
  }
  const double t = m_rampTime;
  m_totalWay = m_startVelocity * t + a0 * t * t / 2.0 + m_rampJerk * t * t * t / 6.0;
  return IPO_OK;
}

// A start acceleration of -5 with deceleration 3 and jerk 4 takes 0.5 s to rise to -3. The caller
// has checked the divisor.
void IpoSegmAccAdjust::prepareAccRamp() {
  m_rampTime = (-m_startAcceleration - m_cmdMaxDeceleration) / m_cmdMaxJerkDec;
  m_rampJerk = m_cmdMaxJerkDec;
}

// The mirror case: from 6 down to a limit of 4 with jerk 10 takes 0.2 s. prepare() gets here only
// if the acceleration jerk is at least 1e-10.
void IpoSegmAccAdjust::prepareDecRamp() {
  m_rampTime = (m_startAcceleration - m_cmdMaxAcceleration) / m_cmdMaxJerkAcc;
  m_rampJerk = -m_cmdMaxJerkAcc;
}

MotionResult IpoSegmAccAdjust::execute(double t, double* pos, double* vel, double* acc, double* jrk) {
  if (!(t >= 0.0)) {
    return IPO_E_INVALID;
  }
  // After the ramp the values at its end are held, so a caller can read the state to hand over by
  // asking for the end time or later.
  const double tau = std::fmin(t, m_rampTime);
  const double v0 = m_startVelocity;
  const double a0 = m_startAcceleration;
  const double j = m_rampJerk;
  *pos = v0 * tau + a0 * tau * tau / 2.0 + j * tau * tau * tau / 6.0;
  *vel = v0 + a0 * tau + j * tau * tau / 2.0;
  *acc = a0 + j * tau;
  *jrk = j;
  return IPO_OK;
}

}  // namespace motion::core::ipo
