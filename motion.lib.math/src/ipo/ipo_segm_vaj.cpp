// Jerk-limited segment: seven sections, their transitions and execution.
#include "motion/core/ipo/ipo_segm_vaj.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include "motion/core/math/trace_sink.h"
#include "vaj_plan.h"

namespace motion::core::ipo {

namespace {

constexpr double kZero = 1e-10;
constexpr double kWayTol = 1e-12;

double snapZero(double x) { return std::fabs(x) <= kZero ? 0.0 : x; }
bool positiveFinite(double x) { return x > 0.0 && std::isfinite(x); }
double sq(double x) { return x * x; }

// How far a start acceleration may lie beyond a limit before the
// acceleration ramp of IpoVAJ brings it back.
constexpr double kLimitTol = 1e-5;

// Raises a limit to a start acceleration within kLimitTol beyond it, and
// restores the limits when it goes out of scope.
class WidenedLimits {
 public:
  WidenedLimits(double& acc, double& dec, double aStart) : m_acc(acc), m_dec(dec), m_accWas(acc), m_decWas(dec) {
    if (aStart > acc && aStart <= acc + kLimitTol) {
      acc = aStart;
    } else if (-aStart > dec && -aStart <= dec + kLimitTol) {
      dec = -aStart;
    }
  }
  ~WidenedLimits() {
    m_acc = m_accWas;
    m_dec = m_decWas;
  }
  WidenedLimits(const WidenedLimits&) = delete;
  WidenedLimits& operator=(const WidenedLimits&) = delete;

 private:
  double& m_acc;
  double& m_dec;
  const double m_accWas;
  const double m_decWas;
};

}  // namespace

// --- transition codes ---------------------------------------------------------

bool IpoSegmVAJ::accTransition(std::uint16_t c) { return c == 111 || c == 112 || c == 311 || c == 312; }
bool IpoSegmVAJ::decTransition(std::uint16_t c) { return c == 211 || c == 212 || c == 411 || c == 412; }
bool IpoSegmVAJ::crossTransition(std::uint16_t c) { return !accTransition(c) && !decTransition(c); }
bool IpoSegmVAJ::section8(std::uint16_t c) { return c == 611 || c == 612 || c == 621 || c == 622; }
bool IpoSegmVAJ::invertAcc(std::uint16_t c) {
  switch (c) {
    case 121: case 122: case 211: case 212: case 321: case 322:
    case 411: case 412: case 521: case 522: case 621: case 622:
      return true;
    default:
      return false;
  }
}

// --- sections -----------------------------------------------------------------


void IpoSegmVAJ::resetIpo() {
  for (double* a : {m_secDuration, m_secEndTime, m_secWay, m_secStartPos, m_secStartVel, m_secStartAcc, m_secEndAcc,
                    m_secEndVel}) {
    std::fill(a, a + 7, 0.0);
  }
  std::fill(m_jerk, m_jerk + 4, 0.0);
  m_constAcc[0] = m_constAcc[1] = 0.0;
  m_firstSection = 1;
  m_lastSection = 7;
  m_accShape = 0;
  m_transitionCode = 0;
  m_timeOffset = 0.0;
  m_cycleTime = 0.0;
  m_cruiseVelocity = 0.0;
  m_totalWay = 0.0;
  m_transitionResult = IPO_OK;
  clearJrkDeltaVariables();
}

void IpoSegmVAJ::clearJrkDeltaVariables() {
  for (int i = 0; i < 4; ++i) {
    m_jrkTime[i] = 0.0;
    m_jrkDv[i] = 0.0;
  }
}

void IpoSegmVAJ::initializeAllJerkSections() { clearJrkDeltaVariables(); }

// Defined inline: the planning loops call it often, inside this file only.
inline void IpoSegmVAJ::buildSectionImpl(std::uint16_t k, double pos, double v, double a) {
  const std::uint16_t i = k - 1;
  const double t = m_secDuration[i];
  double j = sectionJerk(k);
  if (k == 4 && t > 0.0) {
    a = 0.0;  // the cruise holds its velocity
  }
  if (k == 2 || k == 6) {
    m_constAcc[k == 2 ? 0 : 1] = a;
  } else if (k != 4) {
    m_jerk[(k - 1) / 2] = j;
  } else {
    j = 0.0;
  }
  m_secStartPos[i] = pos;
  m_secStartVel[i] = v;
  m_secStartAcc[i] = a;
  m_secWay[i] = t * (v + t * (a / 2.0 + t * j / 6.0));
  m_secEndAcc[i] = snapZero(a + j * t);
  m_secEndVel[i] = snapZero(v + t * (a + t * j / 2.0));
}

void IpoSegmVAJ::buildSingleSection(std::uint16_t k, double pos, double v, double a) { buildSectionImpl(k, pos, v, a); }

void IpoSegmVAJ::buildAllSections(double vStart, double aStart, double& way, TransitionType type) {
  std::uint16_t k = m_firstSection;
  int count = 7;
  if (type == ACC_RAMP) {
    k = 1;
    count = 3;
  } else if (type == DEC_RAMP) {
    k = 5;
    count = 3;
  }
  double pos = 0.0, v = vStart, a = aStart;
  way = 0.0;
  for (int n = 0; n < count; ++n, k = next(k)) {
    buildSectionImpl(k, pos, v, a);
    const std::uint16_t i = k - 1;
    pos += m_secWay[i];
    way += m_secWay[i];
    v = m_secEndVel[i];
    a = m_secEndAcc[i];
  }
}

// --- transitions --------------------------------------------------------------

std::uint32_t IpoSegmVAJ::determineAccShape(double as, double ae) const {
  if (as >= 0.0 && as <= ae) return 1;
  if (as < 0.0 && as <= ae && ae <= 0.0) return 2;
  if (as > ae && ae >= 0.0) return 3;
  if ((as < 0.0 && as > ae) || (as == 0.0 && ae < 0.0)) return 4;
  if (as > 0.0 && ae < 0.0) return 5;
  return 6;  // as < 0 < ae
}

void IpoSegmVAJ::calculateJerkSection(std::uint16_t k, double a1, double a2, double jA, double jD) {
  jerkSectionImpl(k, a1, a2, jA, jD);
}

inline void IpoSegmVAJ::jerkSectionImpl(std::uint16_t k, double a1, double a2, double jA, double jD) {
  double t = 0.0, dv = 0.0;
  switch (k) {
    case 1: t = (a2 - a1) / jA; dv = (a1 + a2) * t / 2.0; break;
    case 3: t = (a1 - a2) / jA; dv = (a1 + a2) * t / 2.0; break;
    case 5: t = (a1 - a2) / jD; dv = -(a1 + a2) * t / 2.0; break;
    case 7: t = (a2 - a1) / jD; dv = -(a1 + a2) * t / 2.0; break;
    default: return;
  }
  setJerkSection(k, t, dv);
}

void IpoSegmVAJ::buildAccTransition(double as, double ae, double j1, double j2) {
  m_accShape = determineAccShape(as, ae);
  switch (m_accShape) {
    case 1: jerkSectionImpl(1, as, ae, j1, j2); break;
    case 2: jerkSectionImpl(7, as, ae, j1, j2); break;
    case 3: jerkSectionImpl(3, as, ae, j1, j2); break;
    case 4: jerkSectionImpl(5, as, ae, j1, j2); break;
    case 5:
      jerkSectionImpl(3, as, 0.0, j1, j2);
      jerkSectionImpl(5, 0.0, ae, j1, j2);
      break;
    default:
      jerkSectionImpl(7, as, 0.0, j1, j2);
      jerkSectionImpl(1, 0.0, ae, j1, j2);
      break;
  }
}

void IpoSegmVAJ::buildTransition(double vStart, double aStart, double vEnd, double aEnd, double& way,
                                 TransitionType type) {
  clearJrkDeltaVariables();
  m_dirAcc = 1.0;
  m_dirDec = 1.0;
  double j1 = m_cmdMaxJerkAcc, j2 = m_cmdMaxJerkDec;
  if (type == ACC_RAMP) {
    j1 = j2 = m_transJerkAcc;
  } else if (type == DEC_RAMP) {
    j1 = j2 = m_transJerkDec;
  } else {
    j1 = m_transJerkAcc;
    j2 = m_transJerkDec;
  }
  buildAccTransition(aStart, aEnd, j1, j2);
  const double dv = vEnd - (vStart + m_jrkDv[0] + m_jrkDv[1] - m_jrkDv[2] - m_jrkDv[3]);
  buildVelTransition(vStart, aStart, vEnd, aEnd, j1, j2, dv, m_accShape, type);
  buildAllSections(vStart, aStart, way, type);
}


void IpoSegmVAJ::buildVelTransition(double vs, double as, double ve, double ae, double jA, double jD, double dv,
                                    std::uint32_t shape, TransitionType type) {
  // A ramp rises with the acceleration limit and falls with the
  // deceleration limit. Its transition limit is the same where the case
  // runs the way the ramp was set up for; where they differ (a braking
  // start whose velocity at zero acceleration lies above the cruise with
  // one jerk and below it with the other), the transition limit would take
  // a braking acceleration beyond the acceleration limit towards a lower
  // one, in negative time.
  double A = m_transAccLimit, D = m_transDecLimit;
  if (type == ACC_RAMP || type == DEC_RAMP) {
    A = m_cmdMaxAcceleration;
    D = m_cmdMaxDeceleration;
  }
  // The jerk sections of the shape, before the case computes its own.
  const double t1s = m_jrkTime[0], t3s = m_jrkTime[1], t5s = m_jrkTime[2], t7s = m_jrkTime[3];
  const double dv1s = m_jrkDv[0], dv3s = m_jrkDv[1], dv5s = m_jrkDv[2], dv7s = m_jrkDv[3];
  const bool dirOne = (shape == 2 || shape == 4) ? dv <= 0.0 : dv >= 0.0;
  const double* t = m_jrkTime;
  const double* d = m_jrkDv;
  double T1 = 0, T2 = 0, T3 = 0, T5 = 0, T6 = 0, T7 = 0;
  bool limitReached = true;
  const auto js = [&](std::uint16_t k, double a1, double a2) { jerkSectionImpl(k, a1, a2, jA, jD); };
  const auto root = [](double x) { return std::sqrt(std::fmax(0.0, x)); };
  // The limit is reached: the constant section makes up the velocity to ve.
  const auto riseHolds = [&](double vR) {
    if (ve < vR) return false;
    T2 = (ve - vR) / A;
    T1 = t[0];
    T3 = t[1];
    return true;
  };
  const auto fallHolds = [&](double vR) {
    if (ve > vR) return false;
    T6 = (vR - ve) / D;
    T5 = t[2];
    T7 = t[3];
    return true;
  };
  clearJrkDeltaVariables();
  if (dirOne && (shape == 1 || shape == 3)) {  // 11x, 31x
    js(1, as, A);
    js(3, A, ae);
    const double vR = vs + d[0] + d[1];
    if (!riseHolds(vR)) {
      limitReached = false;
      if (shape == 1) {
        const double x = root(sq(ae / jA) + dv / jA) - ae / jA;
        T1 = t1s + x;
        T3 = x;
      } else {
        const double x = root(sq(as / jA) + dv / jA) - as / jA;
        T1 = x;
        T3 = x + t3s;
      }
    }
  } else if (!dirOne && (shape == 1 || shape == 3)) {  // 12x, 32x
    js(3, as, 0.0);
    js(5, 0.0, -D);
    js(7, -D, 0.0);
    js(1, 0.0, ae);
    const double vR = vs + d[1] - d[2] - d[3] + d[0];
    T1 = t[0];
    T3 = t[1];
    if (!fallHolds(vR)) {
      limitReached = false;
      T5 = T7 = root((vs + d[1] + d[0] - ve) / jD);
    }
  } else if (dirOne && (shape == 2 || shape == 4)) {  // 21x, 41x
    js(5, as, -D);
    js(7, -D, ae);
    const double vR = vs - d[2] - d[3];
    if (!fallHolds(vR)) {
      limitReached = false;
      if (shape == 2) {
        const double x = root(sq(as / jD) - dv / jD) + as / jD;
        T5 = x;
        T7 = x + t7s;
      } else {
        const double x = root(sq(ae / jD) - dv / jD) + ae / jD;
        T5 = x + t5s;
        T7 = x;
      }
    }
  } else if (shape == 2 || shape == 4) {  // 22x, 42x
    js(7, as, 0.0);
    js(1, 0.0, A);
    js(3, A, 0.0);
    js(5, 0.0, ae);
    const double vR = vs - d[3] + d[0] + d[1] - d[2];
    T5 = t[2];
    T7 = t[3];
    if (!riseHolds(vR)) {
      limitReached = false;
      T1 = T3 = root((ve - vs + d[2] + d[3]) / jA);
    }
  } else if (dirOne && shape == 5) {  // 51x
    js(1, as, A);
    js(3, A, 0.0);
    const double vR = vs + d[0] + d[1] - dv5s;
    T5 = t5s;
    if (!riseHolds(vR)) {
      limitReached = false;
      const double x = root(sq(as / jA) + dv / jA) - as / jA;
      T1 = x;
      T3 = x + t3s;
    }
  } else if (shape == 5) {  // 52x
    js(5, 0.0, -D);
    js(7, -D, ae);
    const double vR = vs + dv3s - d[2] - d[3];
    T3 = t3s;
    if (!fallHolds(vR)) {
      limitReached = false;
      const double x = root(sq(ae / jD) - dv / jD) + ae / jD;
      T5 = x + t5s;
      T7 = x;
    }
  } else if (dirOne) {  // 61x
    js(1, 0.0, A);
    js(3, A, ae);
    const double vR = vs - dv7s + d[0] + d[1];
    T7 = t7s;
    if (!riseHolds(vR)) {
      // Sections 1 and 3 meet above ae: the extra velocity 2*ae*x + jA*x^2.
      limitReached = false;
      const double x = root(sq(ae / jA) + dv / jA) - ae / jA;
      T1 = x + t1s;
      T3 = x;
    }
  } else {  // 62x
    js(5, as, -D);
    js(7, -D, 0.0);
    const double vR = vs - d[2] - d[3] + dv1s;
    T1 = t1s;
    if (!fallHolds(vR)) {
      limitReached = false;
      const double x = root(sq(as / jD) - dv / jD) + as / jD;
      T5 = x;
      T7 = x + t7s;
    }
  }
  // A start acceleration at its limit (a moving axis replanned, or one the
  // acceleration ramp has just brought to the limit) leaves a duration of
  // rounding size below 0; prepare would refuse it as invalid.
  for (double* x : {&T1, &T2, &T3, &T5, &T6, &T7}) {
    if (*x < 0.0 && *x > -1e-12) {
      *x = 0.0;
    }
  }
  const std::uint16_t code =
      static_cast<std::uint16_t>(shape * 100 + (dirOne ? 10 : 20) + (limitReached ? 1 : 2));
  double* T = m_secDuration;
  // A ramp is three sections: rising (1, 2, 3 of the case) or falling
  // (5, 6, 7 of the case); the ramp's direction says which way its jerks go.
  const auto ramp = [&](int first, bool rising) {
    T[first] = rising ? T1 + T7 : T3 + T5;
    T[first + 1] = rising ? T2 : T6;
    T[first + 2] = rising ? T3 + T5 : T1 + T7;
  };
  if (type == ACC_RAMP || type == DEC_RAMP) {
    const bool rising = !invertAcc(code);
    if (type == ACC_RAMP) {
      ramp(0, rising);
      m_dirAcc = rising ? 1.0 : -1.0;
    } else {
      ramp(4, rising);
      m_dirDec = rising ? -1.0 : 1.0;
    }
    return;
  }
  T[0] = T1;
  T[1] = T2;
  T[2] = T3;
  T[3] = 0.0;
  T[4] = T5;
  T[5] = T6;
  T[6] = T7;
  m_transitionCode = code;
  m_firstSection = 1;
  m_lastSection = 7;
  if (((shape == 2 || shape == 4) && dv > 0.0) || (shape == 6 && dv >= 0.0)) {
    setFirstLastSection(7, 6);
  } else if (shape == 6) {
    setFirstLastSection(5, 4);
  } else if ((shape == 1 || shape == 3) && dv < 0.0) {
    setFirstLastSection(2, 1);
  }
}

// --- preparation --------------------------------------------------------------

void IpoSegmVAJ::initPreparation(double vCruise) {
  m_totalWay = 0.0;
  m_transJerkAcc = m_cmdMaxJerkAcc;
  m_transJerkDec = m_cmdMaxJerkDec;
  m_dirAcc = 1.0;
  m_dirDec = 1.0;
  m_cycleTime = 0.0;
  m_transAccLimit = m_cmdMaxAcceleration;
  m_transDecLimit = m_cmdMaxDeceleration;
  const double a = m_startAcceleration;
  if (m_startVelocity + a * std::fabs(a) / (2.0 * m_cmdMaxJerkDec) > vCruise) {
    m_transAccLimit = m_cmdMaxDeceleration;
    m_transJerkAcc = m_cmdMaxJerkDec;
  }
  if (m_endVelocity > vCruise) {
    m_transDecLimit = m_cmdMaxAcceleration;
    m_transJerkDec = m_cmdMaxJerkAcc;
  }
}

double IpoSegmVAJ::buildAccAndDecRamps(double vCruise, double& wayAcc, double& wayDec) {
  initPreparation(vCruise);
  buildTransition(m_startVelocity, m_startAcceleration, vCruise, 0.0, wayAcc, ACC_RAMP);
  buildTransition(vCruise, 0.0, m_endVelocity, m_endAcceleration, wayDec, DEC_RAMP);
  return m_targetIpoDistance - wayAcc - wayDec;
}

void IpoSegmVAJ::buildConstVelSection(double way4, double wayAcc, double wayDec, double v) {
  m_secWay[3] = way4;
  m_secStartVel[3] = v;
  m_secEndVel[3] = v;
  m_secStartAcc[3] = 0.0;
  m_secEndAcc[3] = 0.0;
  m_secDuration[3] = way4 / v;
  m_secStartPos[3] = wayAcc;
  for (int i = 4; i < 7; ++i) {
    m_secStartPos[i] += m_targetIpoDistance - wayDec;
  }
}

void IpoSegmVAJ::finishPreparation() {
  m_timeOffset = 0.0;
  double sum = 0.0;
  for (int i = 0; i < 7; ++i) {
    sum += m_secDuration[i];
    m_secEndTime[i] = sum;
  }
  m_totalWay = m_targetIpoDistance;
  m_cycleTime = sum;
  for (std::uint16_t k = 1; k < m_firstSection; ++k) {
    m_timeOffset += m_secDuration[k - 1];
  }
}

MotionResult IpoSegmVAJ::prepare() {
  if (!m_recalculation) {
    return IPO_OK;
  }
  m_recalculation = false;
  resetIpo();
  if (std::fabs(m_targetIpoDistance) < 1e-12 && m_startVelocity < 1e-6 && m_endVelocity < 1e-6 &&
      m_startAcceleration < 1e-5 && m_endAcceleration < 1e-5) {
    initPreparation(0.0);
    return IPO_OK;
  }
  // Every duration divides by a limit or a jerk and the states enter
  // square roots: zero, negative or non-finite values give no profile.
  if (!positiveFinite(m_cmdMaxAcceleration) || !positiveFinite(m_cmdMaxDeceleration) ||
      !positiveFinite(m_cmdMaxJerkAcc) || !positiveFinite(m_cmdMaxJerkDec)) {
    return IPO_E_INVALID;
  }
  if (!(m_targetIpoDistance >= 0.0) || !std::isfinite(m_targetIpoDistance) || !std::isfinite(m_startVelocity) ||
      !std::isfinite(m_endVelocity) || !std::isfinite(m_startAcceleration) || !std::isfinite(m_endAcceleration) ||
      !std::isfinite(m_actCmdVelocity) || m_actCmdVelocity < 0.0 || !std::isfinite(m_cmdMaxVelocity)) {
    return IPO_E_INVALID;
  }
  // The acceleration ramp in front of the segment leaves a start acceleration
  // up to kLimitTol beyond a limit as it is: the segment takes it as its
  // limit for this plan. Planned against the limit itself, the jerk section
  // towards it would last a negative time and the plan be refused.
  const WidenedLimits widened(m_cmdMaxAcceleration, m_cmdMaxDeceleration, m_startAcceleration);
  // A cruise velocity of 0 is a hold also when the maximum is 0: the cruise
  // section would divide by it.
  if (std::fabs(m_actCmdVelocity - m_cmdMaxVelocity) > 1e-10 || m_actCmdVelocity == 0.0) {
    const MotionResult r = treatHoldInterpolation();
    if (ipoFailed(r)) {
      m_transitionResult = r;
      return r;
    }
    if (r == IPO_HOLD) {
      // A start acceleration beyond the deceleration limit gives the braking
      // ramp negative durations, like the other plans.
      if (!sectionsSound()) {
        resetIpo();
        return IPO_E_INVALID;
      }
      m_transitionResult = r;
      return r;
    }
  }
  const MotionResult r = preCalculateIpo(m_actCmdVelocity);
  if (ipoFailed(r)) {
    return r;
  }
  if (!sectionsSound()) {
    resetIpo();
    return IPO_E_INVALID;
  }
  return r;
}

bool IpoSegmVAJ::sectionsSound() const {
  for (int i = 0; i < 7; ++i) {
    if (!(m_secDuration[i] >= 0.0) || !std::isfinite(m_secDuration[i]) || !std::isfinite(m_secWay[i]) ||
        !std::isfinite(m_secEndVel[i])) {
      return false;
    }
  }
  return true;
}

// The ramps of buildAccAndDecRamps run backwards faster than the velocity
// limit allows (beyond what the start state itself forces: its velocity and
// the fall of a braking start acceleration released with the larger jerk).
// Releasing a braking start acceleration with a much smaller acceleration
// jerk does so before the ramp comes back up; such ramps do not fit.
bool IpoSegmVAJ::rampsTurnBack() const {
  const double as = m_startAcceleration;
  const double jMax = std::fmax(m_cmdMaxJerkAcc, m_cmdMaxJerkDec);
  const double vRelease = as < 0.0 ? m_startVelocity - as * as / (2.0 * jMax) : m_startVelocity;
  const double bound = std::fmax(std::fmax(m_cmdMaxVelocity, -vRelease),
                                 std::fmax(std::fabs(m_startVelocity), std::fabs(m_endVelocity)));
  const double floor = -bound - 1e-9;
  for (int i = 0; i < 7; ++i) {
    if (i == 3 || !(m_secDuration[i] > 0.0)) continue;
    double low = std::fmin(m_secStartVel[i], m_secEndVel[i]);
    const double a0 = m_secStartAcc[i], a1 = m_secEndAcc[i];
    if (a0 < 0.0 && a1 > 0.0) {
      const double j = (a1 - a0) / m_secDuration[i];
      low = std::fmin(low, m_secStartVel[i] - a0 * a0 / (2.0 * j));
    }
    if (low < floor) return true;
  }
  return false;
}

MotionResult IpoSegmVAJ::treatHoldInterpolation() {
  if (m_actCmdVelocity != 0.0) {
    if (m_endVelocity > m_actCmdVelocity) {
      m_endVelocity = m_actCmdVelocity;
    }
    return IPO_END_VEL_LIMITED;
  }
  initPreparation(m_startVelocity);
  double way = 0.0;
  buildTransition(m_startVelocity, m_startAcceleration, 0.0, 0.0, way, DEC_RAMP);
  m_firstSection = 5;
  if (way - m_targetIpoDistance > kWayTol) {
    const MotionResult r = shortenTransition(way - m_targetIpoDistance, DEC_RAMP);
    return ipoFailed(r) ? r : IPO_HOLD;
  }
  finishPreparation();
  m_totalWay = way;
  return IPO_HOLD;
}

namespace {
bool atRest(double v) { return std::fabs(v) < kZero; }
}  // namespace

MotionResult IpoSegmVAJ::preCalculateIpo(double vCruise) {
  double wayAcc = 0.0, wayDec = 0.0;
  // 1. Ramps to and from the cruise velocity with the cruise between them.
  const double remaining = buildAccAndDecRamps(vCruise, wayAcc, wayDec);
  if (remaining > 0.0 && !rampsTurnBack()) {
    buildConstVelSection(remaining, wayAcc, wayDec, vCruise);
    m_cruiseVelocity = vCruise;
    finishPreparation();
    return IPO_OK;
  }
  // 2. Rest to rest.
  const double vs = m_startVelocity, as = m_startAcceleration;
  if (atRest(vs) && atRest(m_endVelocity) && atRest(as) && atRest(m_endAcceleration)) {
    double way = 0.0;
    const MotionResult r = adaptTransition(vs, as, m_endVelocity, m_endAcceleration, m_transJerkAcc, m_transJerkDec,
                                           m_targetIpoDistance, m_cmdMaxVelocity, way);
    if (ipoFailed(r)) {
      MATH_TRACE_MSG(
          "\nCalculation of 0-0-profile failed: way = %10.7f, vel = %f, acc = %f, dec = %f, jrkAcc = %f, jrkDec = %f",
          m_targetIpoDistance, vCruise, m_transAccLimit, m_transDecLimit, m_transJerkAcc, m_transJerkDec);
      return r;
    }
    finishPreparation();
    return r;
  }
  // 3. Direct transition from the start to the end state, with the
  // commanded limits.
  m_transJerkAcc = m_cmdMaxJerkAcc;
  m_transJerkDec = m_cmdMaxJerkDec;
  m_transAccLimit = m_cmdMaxAcceleration;
  m_transDecLimit = m_cmdMaxDeceleration;
  double way = 0.0;
  buildTransition(vs, as, m_endVelocity, m_endAcceleration, way, DIRECT);
  double excess = m_targetIpoDistance - way;
  const std::uint16_t first = m_firstSection, last = m_lastSection;
  // 4. Shorter than the distance, the cruise out of reach: the profile
  // without cruise, else the adapted transition.
  if (excess > kWayTol) {
    IpoVAJSpecialMath special(*this);
    // A start above the cruise velocity may leave room to speed up further:
    // such a peak (section 4's velocity) would break the commanded velocity,
    // the transition is adapted instead.
    const double vBound = std::fmax(vCruise, std::fmax(vs, m_endVelocity));
    if (!ipoFailed(special.calculateForMaxVelNotReached()) && m_secStartVel[3] <= vBound + kZero) {
      m_cruiseVelocity = m_secStartVel[3];
      finishPreparation();
      return IPO_OK;
    }
    setFirstLastSection(first, last);
    for (int i = 0; i < 7; ++i) {
      m_secDuration[i] = 0.0;
    }
    buildTransition(vs, as, m_endVelocity, m_endAcceleration, way, DIRECT);
    const MotionResult r = way < 0.0 ? adaptNegTransition(vs, as, m_targetIpoDistance, m_cmdMaxVelocity, way)
                                     : adaptTransition(vs, as, m_endVelocity, m_endAcceleration, m_transJerkAcc,
                                                       m_transJerkDec, m_targetIpoDistance, m_cmdMaxVelocity, way);
    if (ipoFailed(r)) {
      return r;
    }
    excess = m_targetIpoDistance - way;
  }
  // 5. Class of the transition.
  const auto cls =
      static_cast<TransitionType>(accTransition(m_transitionCode) ? 3 : decTransition(m_transitionCode) ? 4 : 2);
  // 6. Longer than the distance.
  if (excess < -kWayTol) {
    if (m_secEndAcc[2] == 0.0 && as < 0.0 && vs < m_cmdMaxVelocity && m_endVelocity == 0.0 &&
        m_endAcceleration == 0.0) {
      double w = 0.0;
      const MotionResult r = buildVAJTrajectoryByIterativeApproach(w);
      if (ipoFailed(r)) {
        return r;
      }
      excess = m_targetIpoDistance - w;
      way = w;
    }
    if (excess < -kWayTol) {
      const MotionResult r = shortenTransition(way - m_targetIpoDistance, cls);
      if (ipoFailed(r)) {
        return r;
      }
      m_transitionResult = IPO_SHORTENED;
    }
  }
  // 7. A cruise far below the maximum after an adaptation.
  if (m_cruiseVelocity < 0.99 * m_cmdMaxVelocity && m_secDuration[0] == 0.0 && m_secDuration[1] == 0.0 &&
      m_secDuration[2] == 0.0) {
    double total = 0.0;
    for (double t : m_secDuration) total += t;
    if (m_secDuration[3] > 0.05 * total) {
      iterateToMaxVel(m_cmdMaxVelocity, m_cruiseVelocity);
    }
  }
  const double totalWay = m_transitionResult == IPO_SHORTENED ? m_totalWay : m_targetIpoDistance;
  finishPreparation();
  m_totalWay = totalWay;
  return IPO_OK;
}

void IpoSegmVAJ::iterateToMaxVel(double vHigh, double vLow) {
  const double tol = 0.01 * vHigh;
  double wayAcc = 0.0, wayDec = 0.0;
  double result = vLow;
  bool found = false;
  while (vHigh - vLow > tol) {
    const double v = (vHigh + vLow) / 2.0;
    if (buildAccAndDecRamps(v, wayAcc, wayDec) > 0.0 && !rampsTurnBack()) {
      if (vHigh - v <= tol) {
        result = v;
        found = true;
        break;
      }
      vLow = v;
    } else {
      if (v - vLow <= tol) {
        result = vLow;
        found = true;
        break;
      }
      vHigh = v;
    }
  }
  if (!found) {
    result = vLow;
  }
  const double remaining = buildAccAndDecRamps(result, wayAcc, wayDec);
  if (result > 0.0) {
    // Ramps that leave no room give a negative cruise: prepare refuses it.
    buildConstVelSection(remaining, wayAcc, wayDec, result);
    m_cruiseVelocity = result;
  } else {
    // No velocity fits: the cruise at standstill would last its way / 0.
    // Set without dividing (a raised flag is fatal in the cycle); prepare
    // refuses the sections.
    buildConstVelSection(remaining, wayAcc, wayDec, 1.0);
    m_secDuration[3] = std::copysign(std::numeric_limits<double>::infinity(), remaining);
    m_secStartVel[3] = m_secEndVel[3] = 0.0;
  }
  m_firstSection = 1;
  m_lastSection = 7;
}

MotionResult IpoSegmVAJ::shortenTransition(double excess, TransitionType /*type*/) {
  double rest = excess;
  std::uint16_t k = m_lastSection;
  for (int n = 0; n < 7; ++n) {
    const std::uint16_t i = k - 1;
    if (m_secDuration[i] > 0.0) {
      if (m_secWay[i] < rest) {
        rest -= m_secWay[i];
        m_secDuration[i] = 0.0;
      } else {
        const MotionResult r = cutSection(k, rest);
        if (ipoFailed(r)) {
          return r;
        }
        break;
      }
    }
    if (k == m_firstSection) {
      break;
    }
    k = prev(k);
  }
  const std::uint16_t f = m_firstSection - 1;
  double way = 0.0;
  buildAllSections(m_secStartVel[f], m_secStartAcc[f], way, ADAPTED);
  m_endVelocity = m_secEndVel[m_lastSection - 1];
  m_endAcceleration = m_secEndAcc[m_lastSection - 1];
  finishPreparation();
  m_totalWay = way;
  m_transitionResult = IPO_SHORTENED;
  return IPO_SHORTENED;
}

MotionResult IpoSegmVAJ::cutSection(std::uint16_t k, double excess) {
  const std::uint16_t i = k - 1;
  const double a = m_secEndAcc[i];
  const double v = m_secEndVel[i];
  const double dur = m_secDuration[i];
  double tau = 0.0;
  if (k == 4) {
    tau = excess / v;
  } else if (k == 2 || k == 6) {
    // The last tau of the section covers v*tau - a/2*tau^2.
    if (a == 0.0) {
      tau = excess / v;
    } else {
      const double disc = v * v - 2.0 * a * excess;
      if (disc < 0.0) {
        return IPO_E_NO_SOLUTION;
      }
      const double q = v + std::copysign(std::sqrt(disc), v);
      const double r1 = q / a;
      const double r2 = q != 0.0 ? 2.0 * excess / q : r1;
      const double lo = std::fmin(r1, r2), hi = std::fmax(r1, r2);
      tau = lo >= 0.0 ? lo : hi;
    }
  } else {
    const double j = m_jerk[(k - 1) / 2];
    if (!solveCubicEquation(j / 6.0, -a / 2.0, v, -excess, 0.0, dur, tau)) {
      return IPO_E_NO_SOLUTION;
    }
  }
  m_secDuration[i] = dur - tau;
  return IPO_SHORTENED;
}

bool IpoSegmVAJ::solveCubicEquation(double c3, double c2, double c1, double c0, double lo, double hi, double& root) {
  root = hi;
  if (c3 == 0.0) {
    return false;
  }
  const double a = c2 / c3, b = c1 / c3, c = c0 / c3;
  const double shift = a / 3.0;
  const double p = b - a * a / 3.0;
  const double q = 2.0 * a * a * a / 27.0 - a * b / 3.0 + c;
  const double disc = q * q / 4.0 + p * p * p / 27.0;
  double roots[3];
  int n = 0;
  if (disc >= 0.0) {
    const double sd = std::sqrt(disc);
    const double u = std::cbrt(-q / 2.0 + sd);
    const double v = std::cbrt(-q / 2.0 - sd);
    roots[n++] = u + v - shift;
    if (std::fabs(u - v) <= 1e-10) {
      roots[n++] = -(u + v) / 2.0 - shift;
    }
  } else {
    const double r = std::sqrt(-p * p * p / 27.0);
    const double phi = std::acos(std::fmax(-1.0, std::fmin(1.0, -q / (2.0 * r)))) / 3.0;
    const double m = 2.0 * std::cbrt(r);
    roots[n++] = m * std::cos(phi) - shift;
    roots[n++] = m * std::cos(phi + 2.0943951023931953) - shift;
    roots[n++] = m * std::cos(phi + 4.1887902047863905) - shift;
  }
  bool found = false;
  for (int k = 0; k < n; ++k) {
    const double x = roots[k];
    if (x >= lo && x <= hi) {
      if (!found || x < root) {
        root = x;
        found = true;
      }
    }
  }
  if (!found) {
    root = hi;
  }
  return found;
}

// --- adaptations --------------------------------------------------------------

MotionResult IpoSegmVAJ::zeroTransition(double vStart, double s, double acc, double& jA, double dec, double& jD,
                                        double vMax, double& T1, double& T2, double& T3, double& T4, double& T5,
                                        double& T6, double& T7, bool& cruise, bool& shortened, double& way) {
  double T[7];
  const MotionResult r = zeroTransitionTimes(vStart, s, acc, jA, dec, jD, vMax, T, cruise, shortened, way);
  T1 = T[0];
  T2 = T[1];
  T3 = T[2];
  T4 = T[3];
  T5 = T[4];
  T6 = T[5];
  T7 = T[6];
  return r;
}

MotionResult IpoSegmVAJ::zeroTransitionTimes(double vStart, double s, double acc, double& jA, double dec, double& jD,
                                             double vMax, double (&T)[7], bool& cruise, bool& shortened,
                                             double& way) {
  for (double& t : T) t = 0.0;
  cruise = false;
  shortened = false;
  way = 0.0;
  // 1. Braking part.
  double T5 = 0.0, T6 = 0.0;
  if (vStart > dec * dec / jD) {
    T5 = dec / jD;
    T6 = (vStart - dec * dec / jD) / dec;
  } else if (vStart > 0.0) {
    T5 = std::sqrt(vStart / jD);
  }
  const double brakeWay = vStart / 2.0 * (2.0 * T5 + T6);
  if (vStart > 0.0 && s <= brakeWay) {
    T[4] = T[6] = T5;
    T[5] = T6;
    way = brakeWay;
    shortened = brakeWay > s;
    return shortened ? IPO_SHORTENED : IPO_OK;
  }
  // 2. Both limits reached.
  const double vA = vStart + acc * acc / jA;
  const double vD = dec * dec / jD;
  const double vP = std::fmax(vA, vD);
  const auto wayAt = [&](double v) {
    return (vStart + v) / 2.0 * ((v - vStart) / acc + acc / jA) + v / 2.0 * (v / dec + dec / jD);
  };
  if (vP <= vMax && wayAt(vP) <= s) {
    double v = vMax;
    if (wayAt(vMax) <= s) {
      T[3] = (s - wayAt(vMax)) / vMax;
      cruise = T[3] > 0.0;
    } else {
      const double qa = 1.0 / (2.0 * acc) + 1.0 / (2.0 * dec);
      const double qb = acc / (2.0 * jA) + dec / (2.0 * jD);
      const double qc = vStart * acc / (2.0 * jA) - vStart * vStart / (2.0 * acc) - s;
      v = (-qb + std::sqrt(std::fmax(0.0, qb * qb - 4.0 * qa * qc))) / (2.0 * qa);
      v = std::fmin(vMax, std::fmax(vP, v));
    }
    T[0] = T[2] = acc / jA;
    T[1] = std::fmax(0.0, (v - vA) / acc);
    T[4] = T[6] = dec / jD;
    T[5] = std::fmax(0.0, (v - vD) / dec);
    way = s;
    return IPO_OK;
  }
  // 4. A negative start has only the profile above.
  if (vStart < 0.0) {
    return IPO_E_NEG_START;
  }
  // 3. From standstill the smaller jerk on all four jerk sections.
  if (vStart <= 0.0) {
    // Without a positive velocity bound nothing moves: the jerk time's
    // bound would be a square root of a negative value or the cruise a
    // division by 0.
    if (!(vMax > 0.0)) {
      return IPO_E_INVALID;
    }
    const double j = std::fmin(jA, jD);
    jA = j;
    jD = j;
    double t = std::cbrt(s / (2.0 * j));
    const double tLim = std::fmin(std::sqrt(vMax / j), std::fmin(acc, dec) / j);
    if (t > tLim) {
      t = tLim;
      T[3] = (s - 2.0 * j * t * t * t) / (j * t * t);
      cruise = T[3] > 0.0;
    }
    T[0] = T[2] = T[4] = T[6] = t;
    way = s;
    return IPO_OK;
  }
  // A moving start cruises at its velocity before it brakes.
  T[3] = (s - brakeWay) / vStart;
  cruise = true;
  T[4] = T[6] = T5;
  T[5] = T6;
  way = s;
  return IPO_OK;
}

MotionResult IpoSegmVAJ::adaptTransition(double vStart, double aStart, double vEnd, double aEnd, double& jerkAcc,
                                         double& jerkDec, double s, double vMax, double& way) {
  clearJrkDeltaVariables();
  if (atRest(aStart) && atRest(aEnd) && atRest(vEnd)) {
    double T[7];
    bool cruise = false, shortened = false;
    double w = 0.0;
    const MotionResult r = zeroTransition(vStart, s, m_cmdMaxAcceleration, jerkAcc, m_cmdMaxDeceleration, jerkDec,
                                          vMax, T[0], T[1], T[2], T[3], T[4], T[5], T[6], cruise, shortened, w);
    if (ipoFailed(r)) {
      return r;
    }
    for (int i = 0; i < 7; ++i) m_secDuration[i] = T[i];
    m_transAccLimit = m_cmdMaxAcceleration;
    m_transDecLimit = m_cmdMaxDeceleration;
    m_dirAcc = m_dirDec = 1.0;
    setFirstLastSection(1, 7);
    buildAllSections(vStart, aStart, way, ADAPTED);
    m_cruiseVelocity = cruise ? m_secStartVel[3] : 0.0;
    return r;
  }
  double remaining = s - way;
  const std::uint16_t code = m_transitionCode;
  MotionResult r = IPO_OK;
  if (accTransition(code)) {
    r = adaptAccTransition(s, remaining);
  } else if (decTransition(code)) {
    r = adaptDecTransition(s, remaining);
  }
  if (ipoFailed(r)) {
    return r;
  }
  if (r == IPO_SHORTENED) {
    way = s;
    return r;
  }
  if (remaining >= 1e-6) {
    if (section8(code) && m_secEndVel[2] > 0.0) {
      // The profile ends with acceleration: turned round, its point of zero
      // acceleration lies between sections 3 and 5, where the cruise goes.
      invertProfile();
      double w = 0.0;
      buildAllSections(vStart, aStart, w, ADAPTED);
    }
    // A cruise where the acceleration is not 0 would make it jump.
    const double v = m_secEndVel[2];
    if (!(v > kZero) || m_secEndAcc[2] != 0.0) {
      return IPO_E_INVALID;
    }
    m_secDuration[3] = remaining / v;
    m_cruiseVelocity = v;
  }
  const std::uint16_t f = m_firstSection - 1;
  buildAllSections(m_secStartVel[f], m_secStartAcc[f], way, ADAPTED);
  return IPO_OK;
}

// The rest of the distance is cruised where the acceleration between the
// start ramp (sections 1 to 3) and the end ramp (5 to 7) is 0. A start ramp
// that takes the start acceleration to 0 (section 3 lowers a rising start,
// section 1 raises a braking one, with the acceleration jerk) and is longer
// than the distance alone is cut where its way is the distance.
MotionResult IpoSegmVAJ::adaptAccTransition(double s, double& remaining) { return adaptRampTransition(s, true, remaining); }

MotionResult IpoSegmVAJ::adaptDecTransition(double s, double& remaining) {
  return adaptRampTransition(s, false, remaining);
}

MotionResult IpoSegmVAJ::adaptRampTransition(double s, bool acc, double& remaining) {
  const double vs = m_startVelocity, as = m_startAcceleration, ve = m_endVelocity, ae = m_endAcceleration;
  const double j = m_cmdMaxJerkAcc;
  // Section 3 lowers a positive start acceleration, section 1 raises a
  // negative one.
  const std::uint16_t k = acc ? 3 : 1;
  const double sign = acc ? -1.0 : 1.0;
  const bool ramp0 = acc ? as > 0.0 : as < 0.0;
  const double t0 = ramp0 ? std::fabs(as) / j : 0.0;
  const double v0 = vs + as * t0 + sign * j * t0 * t0 / 2.0;
  const double w0 = vs * t0 + as * t0 * t0 / 2.0 + sign * j * t0 * t0 * t0 / 6.0;
  for (double& t : m_secDuration) t = 0.0;
  m_transJerkAcc = m_cmdMaxJerkAcc;
  m_dirAcc = 1.0;
  setFirstLastSection(1, 7);
  if (w0 > s) {
    // Already the start ramp is longer than the distance: it ends where its
    // way is s, still moving.
    double tau = 0.0;
    if (!solveCubicEquation(sign * j / 6.0, as / 2.0, vs, -s, 0.0, t0, tau)) {
      return IPO_E_NO_SOLUTION;
    }
    m_secDuration[k - 1] = tau;
    double way = 0.0;
    buildAllSections(vs, as, way, ADAPTED);
    m_endVelocity = m_secEndVel[6];
    m_endAcceleration = m_secEndAcc[6];
    m_totalWay = way;
    m_transitionResult = IPO_SHORTENED;
    remaining = 0.0;
    return IPO_SHORTENED;
  }
  if (!acc && atRest(ve) && atRest(ae)) {
    // To rest: the rest-to-rest rule plans the rest from zero acceleration.
    // A braking part longer than the rest is left as it is: the preparation
    // cuts it where the distance ends.
    double way = 0.0;
    const MotionResult r = adaptNegTransition(vs, as, s, m_cmdMaxVelocity, way);
    remaining = 0.0;
    return ipoFailed(r) ? r : IPO_OK;
  }
  const std::uint16_t code = m_transitionCode;
  if (acc) {
    // Rising: the cruise as late as the end acceleration lets it be, at the
    // velocity from which one jerk section reaches the end state.
    const double vCruise = ve - ae * ae / (2.0 * m_cmdMaxJerkAcc);
    double wayAcc = 0.0, wayDec = 0.0;
    initPreparation(vCruise);
    buildTransition(vs, as, vCruise, 0.0, wayAcc, ACC_RAMP);
    // The end ramp's build resets the start ramp's direction, which the
    // sections are rebuilt with.
    const double dirAcc = m_dirAcc;
    buildTransition(vCruise, 0.0, ve, ae, wayDec, DEC_RAMP);
    m_dirAcc = dirAcc;
    remaining = s - wayAcc - wayDec;
  } else {
    // Falling: the cruise as early as the start acceleration lets it be,
    // then the ramp to the end state, falling with the deceleration limits
    // (rising with the acceleration limits where the end lies above).
    const bool up = ve > v0;
    m_transJerkDec = up ? m_cmdMaxJerkAcc : m_cmdMaxJerkDec;
    m_transDecLimit = up ? m_cmdMaxAcceleration : m_cmdMaxDeceleration;
    double wayDec = 0.0;
    buildTransition(v0, 0.0, ve, ae, wayDec, DEC_RAMP);
    m_dirAcc = 1.0;
    m_secDuration[k - 1] = t0;
    double way = 0.0;
    buildAllSections(vs, as, way, ADAPTED);
    remaining = s - way;
  }
  m_transitionCode = code;
  setFirstLastSection(1, 7);
  // Ramps longer than the distance are no refusal: the preparation cuts
  // them, and the segment ends moving in the state it reports.
  if (!sectionsSound() || rampsTurnBack()) {
    return IPO_E_NO_SOLUTION;
  }
  return IPO_OK;
}

MotionResult IpoSegmVAJ::adaptNegTransition(double vStart, double aStart, double s, double vMax, double& way) {
  if (!(aStart < 0.0)) {
    return IPO_E_NEG_START;
  }
  double j = m_cmdMaxJerkAcc;
  double jA = m_cmdMaxJerkAcc, jD = m_cmdMaxJerkDec;
  double T[7];
  bool cruise = false, shortened = false;
  double t0 = 0.0;
  MotionResult r = IPO_OK;
  for (int pass = 0; pass < 2; ++pass) {
    t0 = -aStart / j;
    const double v = vStart - aStart * aStart / (2.0 * j);
    const double w0 = vStart * t0 + aStart / 2.0 * t0 * t0 + j * t0 * t0 * t0 / 6.0;
    double w = 0.0;
    r = zeroTransition(v, s - w0, m_cmdMaxAcceleration, jA, m_cmdMaxDeceleration, jD, vMax, T[0], T[1], T[2], T[3],
                       T[4], T[5], T[6], cruise, shortened, w);
    if (ipoFailed(r)) {
      return r;
    }
    // The rest-to-rest rule stops within the distance: a segment asked to
    // end moving would report success at a standstill nobody asked for. (A
    // braking part longer than the distance is cut and reports where it
    // ends.)
    if (r != IPO_SHORTENED && (!atRest(m_endVelocity) || !atRest(m_endAcceleration))) {
      return IPO_E_NEG_START;
    }
    if (jA == j) {
      break;
    }
    // The rest-to-rest rule lowered the jerk: the start ramp takes it too.
    j = jA;
  }
  m_transJerkAcc = jA;
  m_transJerkDec = jD;
  m_transAccLimit = m_cmdMaxAcceleration;
  m_transDecLimit = m_cmdMaxDeceleration;
  m_dirAcc = m_dirDec = 1.0;
  for (int i = 0; i < 7; ++i) m_secDuration[i] = T[i];
  m_secDuration[0] += t0;
  setFirstLastSection(1, 7);
  m_transitionCode = 0;
  buildAllSections(vStart, aStart, way, ADAPTED);
  m_cruiseVelocity = cruise ? m_secStartVel[3] : 0.0;
  return r;
}

namespace {
// Way of one section of constant jerk from (v, a) over t; v and a move on.
double runSection(double& v, double& a, double jrk, double t) {
  const double w = v * t + a * t * t / 2.0 + jrk * t * t * t / 6.0;
  v += a * t + jrk * t * t / 2.0;
  a += jrk * t;
  return w;
}

// A ramp that changes the velocity by dv between acceleration e at one end
// and 0 at the other, with jerk j and the limit lim: its peak p has
// p^2 = j dv + e^2 / 2 (none when negative), held at the limit. The
// durations: from e to the peak, the hold, and from the peak to 0.
bool peakRamp(double dv, double e, double j, double lim, double (&T)[3]) {
  const double peak2 = j * dv + e * e / 2.0;
  if (peak2 < 0.0) {
    return false;
  }
  double p = std::sqrt(peak2);
  T[1] = 0.0;
  if (p > lim) {
    p = lim;
    T[1] = (dv - (2.0 * lim * lim - e * e) / (2.0 * j)) / lim;
  }
  T[0] = (p - e) / j;
  T[2] = p / j;
  return T[0] >= 0.0;
}
}  // namespace

// From the start state with the acceleration limit and jerk up to vMeet at
// acceleration 0: the acceleration rises to a peak and falls back to 0.
MotionResult IpoSegmVAJ::calcAccSegment(double vMeet, double& way) {
  const double jA = m_cmdMaxJerkAcc;
  double T[3];
  if (!peakRamp(vMeet - m_startVelocity, m_startAcceleration, jA, m_cmdMaxAcceleration, T)) {
    return IPO_E_INVALID;
  }
  for (int i = 0; i < 3; ++i) m_secDuration[i] = T[i];
  double v = m_startVelocity, a = m_startAcceleration;
  way = runSection(v, a, jA, T[0]);
  way += runSection(v, a, 0.0, T[1]);
  way += runSection(v, a, -jA, T[2]);
  return IPO_OK;
}

// From vMeet at acceleration 0 to the end state with the deceleration limit
// and jerk: the deceleration rises to a peak and falls to the end value.
MotionResult IpoSegmVAJ::calcDecSegment(double vMeet, double& way) {
  const double jD = m_cmdMaxJerkDec;
  double T[3];
  if (!peakRamp(vMeet - m_endVelocity, -m_endAcceleration, jD, m_cmdMaxDeceleration, T)) {
    return IPO_E_INVALID;
  }
  m_secDuration[4] = T[2];
  m_secDuration[5] = T[1];
  m_secDuration[6] = T[0];
  double v = vMeet, a = 0.0;
  way = runSection(v, a, -jD, T[2]);
  way += runSection(v, a, 0.0, T[1]);
  way += runSection(v, a, jD, T[0]);
  return IPO_OK;
}

MotionResult IpoSegmVAJ::buildVAJTrajectoryByIterativeApproach(double& way) {
  const double as = m_startAcceleration, ae = m_endAcceleration;
  // Below lo one of the segments has no peak; above the velocity limit
  // the meeting point may not lie.
  double lo = std::fmax(m_startVelocity - as * as / (2.0 * m_cmdMaxJerkAcc),
                        m_endVelocity - ae * ae / (2.0 * m_cmdMaxJerkDec));
  double hi = std::fmax(lo, m_cmdMaxVelocity);
  for (int step = 0; step < 50; ++step) {
    const double vMeet = (lo + hi) / 2.0;
    double wAcc = 0.0, wDec = 0.0;
    if (ipoFailed(calcAccSegment(vMeet, wAcc)) || ipoFailed(calcDecSegment(vMeet, wDec))) {
      lo = vMeet;
      continue;
    }
    const double w = wAcc + wDec;
    if (std::fabs(w - m_targetIpoDistance) < kWayTol) {
      way = w;
      finishBuildVAJTrajectoryByIterativeApproach(vMeet);
      if (!sectionsSound() || rampsTurnBack()) {
        return IPO_E_INVALID;
      }
      return IPO_OK;
    }
    if (w > m_targetIpoDistance) {
      hi = vMeet;
    } else {
      lo = vMeet;
    }
  }
  return IPO_E_INVALID;
}

void IpoSegmVAJ::finishBuildVAJTrajectoryByIterativeApproach(double vMeet) {
  m_secDuration[3] = 0.0;
  m_transJerkAcc = m_cmdMaxJerkAcc;
  m_transJerkDec = m_cmdMaxJerkDec;
  m_transAccLimit = m_cmdMaxAcceleration;
  m_transDecLimit = m_cmdMaxDeceleration;
  m_dirAcc = m_dirDec = 1.0;
  setFirstLastSection(1, 7);
  double way = 0.0;
  buildAllSections(m_startVelocity, m_startAcceleration, way, ADAPTED);
  finishPreparation();
  m_cruiseVelocity = vMeet;
}

void IpoSegmVAJ::invertProfile() {
  m_dirAcc = -1.0;
  m_dirDec = -1.0;
  double* T = m_secDuration;
  std::swap(T[2], T[6]);
  std::swap(T[0], T[4]);
  std::swap(T[1], T[5]);
  // The durations keep the jerks they were computed with.
  std::swap(m_transJerkAcc, m_transJerkDec);
  setFirstLastSection(1, 7);
}

void IpoSegmVAJ::invertDecProfile() {
  m_dirAcc = -1.0;
  m_dirDec = -1.0;
  double* T = m_secDuration;
  const std::uint16_t first = m_firstSection;
  T[0] = T[4];
  T[1] = T[5];
  T[2] = T[6];
  std::swap(T[2], T[6]);
  if (first == 6) {
    setFirstLastSection(2, 1);
  } else {
    setFirstLastSection(3, 2);
  }
}

void IpoSegmVAJ::writeSectionValues(std::uint16_t k, double v0, double a0, double ve, double ae, double way, double pos,
                                    double duration) {
  const std::uint16_t i = k - 1;
  m_secDuration[i] = duration;
  m_secWay[i] = way;
  m_secStartPos[i] = pos;
  m_secStartVel[i] = v0;
  m_secStartAcc[i] = a0;
  m_secEndAcc[i] = ae;
  m_secEndVel[i] = ve;
  if (k == 4) {
    m_cruiseVelocity = v0;
  } else if (k == 2 || k == 6) {
    m_constAcc[k == 2 ? 0 : 1] = a0;
  } else {
    m_jerk[(k - 1) / 2] = sectionJerk(k);
  }
}

// --- execution ----------------------------------------------------------------

MotionResult IpoSegmVAJ::execute(double t, double* pos, double* vel, double* acc, double* jrk) {
  double x = t;
  if (t <= m_cycleTime) {
    x = t + m_timeOffset;
    if (x > m_cycleTime) {
      x -= m_cycleTime;
    }
  }
  MotionResult r = IPO_OK;
  double p = 0.0, v = 0.0, a = 0.0, j = 0.0;
  if (t == 0.0) {
    const std::uint16_t f = m_firstSection - 1;
    p = m_secStartPos[f];
    v = m_secStartVel[f];
    a = m_secStartAcc[f];
  } else if (t >= m_cycleTime) {
    const double tau = t - m_cycleTime;
    const double ve = m_secEndVel[m_lastSection - 1];
    const double ae = m_secEndAcc[m_lastSection - 1];
    p = m_totalWay + ve * tau + ae * tau * tau / 2.0;
    v = ve + ae * tau;
    a = ae;
    r = IPO_END_REACHED;
  } else {
    double begin = 0.0;
    std::uint16_t k = 0;
    for (std::uint16_t n = 1; n <= 7; ++n) {
      if (x >= begin && x <= m_secEndTime[n - 1]) {
        k = n;
        break;
      }
      begin = m_secEndTime[n - 1];
    }
    if (k == 0) {
      MATH_TRACE_MSG("\nInvalid calculation time in ipo vaj. xT = %f, T = %f", x, m_cycleTime);
      return IPO_E_NO_SECTION;
    }
    const std::uint16_t i = k - 1;
    const double tl = x - begin;
    a = m_secStartAcc[i];
    j = getSectionJerk(k);
    p = m_secStartPos[i] + tl * (m_secStartVel[i] + tl * (a / 2.0 + tl * j / 6.0));
    v = m_secStartVel[i] + tl * (a + tl * j / 2.0);
    a = a + j * tl;
  }
  *pos = p;
  *vel = v;
  *acc = a;
  *jrk = j;
  m_lastOutput[0] = v;
  m_lastOutput[1] = a;
  m_lastOutput[2] = p;
  m_lastOutput[3] = j;
  return r;
}

MotionResult IpoSegmVAJ::getMinDistance(double vStart, double vEnd, double aStart, double aEnd, double& distance,
                                        double& sign) {
  distance = 0.0;
  sign = 1.0;
  if (!positiveFinite(m_cmdMaxAcceleration) || !positiveFinite(m_cmdMaxDeceleration) ||
      !positiveFinite(m_cmdMaxJerkAcc) || !positiveFinite(m_cmdMaxJerkDec)) {
    return IPO_E_INVALID;
  }
  resetIpo();
  // Measured like prepare plans it.
  const WidenedLimits widened(m_cmdMaxAcceleration, m_cmdMaxDeceleration, aStart);
  m_transJerkAcc = m_cmdMaxJerkAcc;
  m_transJerkDec = m_cmdMaxJerkDec;
  m_transAccLimit = m_cmdMaxAcceleration;
  m_transDecLimit = m_cmdMaxDeceleration;
  double way = 0.0;
  buildTransition(vStart, aStart, vEnd, aEnd, way, DIRECT);
  distance = std::fabs(way);
  sign = way < 0.0 ? -1.0 : 1.0;
  return IPO_OK;
}

}  // namespace motion::core::ipo
