// Jerk-limited profile that does not reach its cruise velocity.
#include <cmath>

#include "motion/core/math/trace_sink.h"
#include "vaj_plan.h"

namespace motion::core::ipo {

namespace {

constexpr double kZero = 1e-10;

double snapZero(double x) { return std::fabs(x) <= kZero ? 0.0 : x; }

// Way of a ramp from v with acceleration 0 to v + dv and acceleration 0
// over two jerk sections of duration t each.
double jerkRampWay(double v, double t, double j) { return t * (2.0 * v + j * t * t); }

// Way of a ramp from v to w (w > v) that reaches the limit a with jerk j.
double limitRampWay(double v, double w, double a, double j) { return (v + w) / 2.0 * ((w - v) / a + a / j); }

}  // namespace

IpoVAJSpecialMath::IpoVAJSpecialMath(IpoSegmVAJ& segm)
    : m_segm(segm),
      m_p{segm.m_targetIpoDistance, segm.m_startVelocity, segm.m_startAcceleration, segm.m_endVelocity,
          segm.m_endAcceleration, segm.getActCmdVelocity(),
          vaj::Limits{segm.getCmdMaxAcceleration(), segm.getCmdMaxDeceleration(), segm.getCmdMaxJerkAcc(),
                      segm.getCmdMaxJerkDec()}} {}

MotionResult IpoVAJSpecialMath::calculateForMaxVelNotReached() {
  // The cases assume a segment that ends without acceleration.
  if (std::fabs(m_p.ae) > kZero) {
    return IPO_E_INVALID;
  }
  const MotionResult maximum = calculateMaximumCase();
  if (maximum != IPO_E_NO_SECTION) {
    return maximum;
  }
  const MotionResult minimum = calculateMinimumCase();
  if (minimum != IPO_E_LIMIT_NO_CRUISE) {
    return minimum;
  }
  return calculateMiddleCase();
}

void IpoVAJSpecialMath::writeSection(std::uint32_t k, double v0, double a0, double ve, double ae, double way,
                                     double pos, double duration) {
  m_segm.writeSectionValues(static_cast<std::uint16_t>(k), v0, a0, ve, ae, way, pos, duration);
}

namespace {
// Section k's jerk; 0 for the sections of constant acceleration or velocity.
double sectionJerk(std::uint32_t k, const vaj::Limits& l) {
  switch (k) {
    case 1: return l.jerkAcc;
    case 3: return -l.jerkAcc;
    case 5: return -l.jerkDec;
    case 7: return l.jerkDec;
    default: return 0.0;
  }
}
}  // namespace

void IpoVAJSpecialMath::writeSections(const double (&durations)[7], double pos, double v, double a) {
  if (m_fromVirtualStart) {
    // Section 1 runs from the real start: it includes the virtual start
    // time (negative when the start acceleration is already rising).
    pos = 0.0;
    v = m_p.vs;
    a = m_p.as;
  }
  for (std::uint32_t k = 1; k <= 7; ++k) {
    const double t = durations[k - 1] + (k == 1 && m_fromVirtualStart ? m_segm.m_virtualStartTime : 0.0);
    const double j = sectionJerk(k, m_p.lim);
    const double way = t * (v + t * (a / 2.0 + t * j / 6.0));
    const double vEnd = snapZero(v + t * (a + t * j / 2.0));
    const double aEnd = snapZero(a + t * j);
    writeSection(k, v, a, vEnd, aEnd, way, pos, t);
    pos += way;
    v = vEnd;
    a = aEnd;
  }
  // A start at the acceleration limit begins with the constant acceleration.
  m_segm.setFirstLastSection(durations[0] == 0.0 && !m_fromVirtualStart ? 2 : 1, 7);
}

void IpoVAJSpecialMath::writeMiddleCaseSections(double t1, double t2, double t3, double t4, double t5, double t6,
                                                double t7) {
  m_fromVirtualStart = true;
  writeSections({t1, t2, t3, t4, t5, t6, t7}, m_segm.m_virtualStartWay, m_segm.m_virtualStartVel, 0.0);
}

bool IpoVAJSpecialMath::writeFromVirtualStart(double t1, double t2, double t3, double t4, double t5, double t6,
                                              double t7) {
  if (t1 + m_segm.m_virtualStartTime < 0.0 || t2 < 0.0 || t3 < 0.0 || t4 < 0.0 || t5 < 0.0 || t6 < 0.0 || t7 < 0.0) {
    return false;
  }
  writeMiddleCaseSections(t1, t2, t3, t4, t5, t6, t7);
  return true;
}

MotionResult IpoVAJSpecialMath::calculateMaximumCase() {
  const double acc = m_p.lim.accMax, dec = m_p.lim.decMax, jA = m_p.lim.jerkAcc, jD = m_p.lim.jerkDec;
  const double v0 = m_p.vs, a0 = m_p.as, ve = m_p.ve;
  const double t1 = snapZero((acc - a0) / jA);
  if (t1 < 0.0) {
    // A start acceleration above the limit cannot be raised to it.
    return IPO_E_INVALID;
  }
  const double v1 = v0 + a0 * t1 + jA * t1 * t1 / 2.0;
  const double s1 = t1 * (v0 + t1 * (a0 / 2.0 + t1 * jA / 6.0));
  const double t7 = dec / jD;
  const double s7 = ve * t7 + jD * t7 * t7 * t7 / 6.0;
  if (m_p.s - (s1 + s7) < 0.0) {
    return IPO_E_INVALID;
  }
  const double t3 = acc / jA;
  const double t5 = dec / jD;
  // Way over T2 (the peak and the start of section 6 grow with acc * T2):
  // qa*T2^2 + qb*T2 + qc = 0.
  const double c = v1 + acc * acc / (2.0 * jA);   // peak without section 2
  const double d = c - dec * dec / (2.0 * jD);    // start of section 6
  const double w7 = ve + dec * dec / (2.0 * jD);  // start of section 7
  const double qa = acc / 2.0 + acc * acc / (2.0 * dec);
  const double qb = v1 + acc * acc / jA + acc * dec / jD + d * acc / dec;
  const double qc = s1 + s7 + v1 * acc / jA + acc * acc * acc / (3.0 * jA * jA) + c * dec / jD -
                    dec * dec * dec / (6.0 * jD * jD) + (d * d - w7 * w7) / (2.0 * dec) - m_p.s;
  const double disc = qb * qb - 4.0 * qa * qc;
  if (disc < 0.0) {
    return IPO_E_NO_SECTION;
  }
  // The larger root, without cancellation.
  const double q = qb >= 0.0 ? -(qb + std::sqrt(disc)) : std::sqrt(disc) - qb;
  double t2 = qb >= 0.0 ? (q != 0.0 ? 2.0 * qc / q : 0.0) : q / (2.0 * qa);
  const double peak = c + acc * t2;
  double t6 = (peak - dec * dec / (2.0 * jD) - w7) / dec;
  t2 = snapZero(t2);
  t6 = snapZero(t6);
  if (t2 < 0.0 || t6 < 0.0) {
    return IPO_E_NO_SECTION;
  }
  m_fromVirtualStart = false;
  writeSections({t1, t2, t3, 0.0, t5, t6, t7}, 0.0, v0, a0);
  return IPO_OK;
}

MotionResult IpoVAJSpecialMath::calculateMinimumCase() {
  const double acc = m_p.lim.accMax, dec = m_p.lim.decMax, jA = m_p.lim.jerkAcc, jD = m_p.lim.jerkDec;
  const double ve = m_p.ve;
  // Virtual start: where the start acceleration is (or was) 0. Section 1
  // runs with the acceleration jerk from the real start through it, so the
  // virtual start takes that jerk also for a braking start.
  const double j = jA;
  const double t0 = -m_p.as / j;
  const double vv = m_p.vs - j * t0 * t0 / 2.0;
  const double startWay = t0 * vv + j * t0 * t0 * t0 / 6.0;
  const double target = m_p.s - startWay;
  m_segm.setVirtualStart(vv, startWay, t0, target);
  // Both ramps without a constant section meet at the peak; the way grows
  // with the peak from where neither ramp runs backwards in position.
  const auto way = [&](double vp) {
    return jerkRampWay(vv, std::sqrt((vp - vv) / jA), jA) + jerkRampWay(ve, std::sqrt((vp - ve) / jD), jD);
  };
  double lo = std::fmax(vv, ve);
  if (vv < 0.0) lo = std::fmax(lo, vv / 3.0);
  if (ve < 0.0) lo = std::fmax(lo, ve / 3.0);
  const double hiDec = ve + dec * dec / jD;  // jD * Td = dec
  if (way(lo) > target) {
    return IPO_E_INVALID;
  }
  if (hiDec < lo || way(hiDec) < target) {
    return IPO_E_LIMIT_NO_CRUISE;
  }
  const double peak = vaj::largestFit(way, lo, hiDec, target, 1e-15 * std::fmax(1.0, std::fabs(target)));
  const double td = std::sqrt((peak - ve) / jD);
  const double radicand = (td * td * jD + ve - vv) / jA;
  if (radicand < 0.0) {
    return IPO_E_INVALID;
  }
  const double ta = std::sqrt(radicand);
  if (ta + t0 < 0.0) {
    return IPO_E_INVALID;
  }
  if (jA * ta > acc) {
    return IPO_E_LIMIT_NO_CRUISE;
  }
  // The rest of the distance at the peak velocity.
  const double rest = target - way(peak);
  if (rest < 0.0 || (rest > 0.0 && !(peak > 0.0))) {
    return IPO_E_INVALID;
  }
  if (!writeFromVirtualStart(ta, 0.0, ta, rest > 0.0 ? rest / peak : 0.0, td, 0.0, td)) {
    return IPO_E_INVALID;
  }
  return IPO_OK;
}

MotionResult IpoVAJSpecialMath::calculateMiddleCase() {
  const double acc = m_p.lim.accMax, dec = m_p.lim.decMax, jA = m_p.lim.jerkAcc, jD = m_p.lim.jerkDec;
  if (acc * acc / jA + m_segm.m_virtualStartVel > dec * dec / jD + m_p.ve) {
    return calculateMiddleCase2A();
  }
  return calculateMiddleCase2B();
}

// When the acceleration side, run to its limit from the virtual start, ends
// above the velocity from which the deceleration side reaches its own, a
// profile between the shortest and the longest one reaches only the
// deceleration limit: the acceleration side's jerk time and the constant
// deceleration fit it to the distance. The other form mirrors it.
MotionResult IpoVAJSpecialMath::calculateMiddleCase2A() { return calculateOneLimitCase(true); }

MotionResult IpoVAJSpecialMath::calculateMiddleCase2B() { return calculateOneLimitCase(false); }

MotionResult IpoVAJSpecialMath::calculateOneLimitCase(bool decReached) {
  const vaj::Limits& l = m_p.lim;
  // The side that holds its limit (from velocity vHold at acceleration 0)
  // and the side whose jerk time fits (from vFit).
  const double vHold = decReached ? m_p.ve : m_segm.m_virtualStartVel;
  const double limHold = decReached ? l.decMax : l.accMax;
  const double jHold = decReached ? l.jerkDec : l.jerkAcc;
  const double vFit = decReached ? m_segm.m_virtualStartVel : m_p.ve;
  const double limFit = decReached ? l.accMax : l.decMax;
  const double jFit = decReached ? l.jerkAcc : l.jerkDec;
  const double vBoundary = limFit * limFit / jFit + vFit;  // both limits just reached
  if ((vBoundary - vHold) / limHold - limHold / jHold < 0.0) {
    return IPO_E_INVALID;
  }
  const double vHeld = limHold * limHold / jHold + vHold;  // peak from which the limit is held
  const auto way = [&](double vp) {
    return jerkRampWay(vFit, std::sqrt((vp - vFit) / jFit), jFit) + limitRampWay(vHold, vp, limHold, jHold);
  };
  const double sCase = way(vBoundary);
  const double dist = m_segm.m_virtualTargetIpoDist;
  double tFit = limFit / jFit, t4 = 0.0, peak = vBoundary;
  if (dist < sCase) {
    const double lo = std::fmax(vHeld, vFit);
    if (way(lo) > dist) {
      return IPO_E_INVALID;
    }
    peak = vaj::largestFit(way, lo, vBoundary, dist, 1e-15 * std::fmax(1.0, std::fabs(dist)));
    tFit = std::sqrt((peak - vFit) / jFit);
    const double rest = dist - way(peak);
    t4 = rest > 0.0 && peak > 0.0 ? rest / peak : 0.0;
  } else {
    MATH_TRACE_ERR(decReached ? "sCase2A <= m_virtualTargetIpoDist. sCase2A = %f , m_virtualTargetIpoDist = %f"
                              : "sCase2B <= m_virtualTargetIpoDist. sCase2B = %f , m_virtualTargetIpoDist = %f",
                   sCase, dist);
    // The excess needs a forward velocity to run at.
    if (dist > sCase && !(vBoundary > 0.0)) {
      return IPO_E_INVALID;
    }
    t4 = dist > sCase ? (dist - sCase) / vBoundary : 0.0;
  }
  const double tHold = limHold / jHold;
  const double tConst = snapZero((peak - vHeld) / limHold);
  const bool written = decReached ? writeFromVirtualStart(tFit, 0.0, tFit, t4, tHold, tConst, tHold)
                                  : writeFromVirtualStart(tHold, tConst, tHold, t4, tFit, 0.0, tFit);
  if (!written) {
    return IPO_E_INVALID;
  }
  return IPO_OK;
}

}  // namespace motion::core::ipo
