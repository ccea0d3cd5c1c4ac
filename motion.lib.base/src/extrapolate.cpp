/*
 * Predicts position, velocity and acceleration a fixed time ahead from cyclic samples. Each cycle
 * passes through the same three steps: workData completes the sample with derived values,
 * calculateExtrapolation projects it forward, and updateInternalValues stores it as history for
 * the next cycle. A cycle without a sample runs the same steps on a position assumed from that
 * history. Extrapolate also handles acceleration, while ExtrapolatePosOnly works from positions at
 * constant velocity. A successful init sets the parameters and starts with an empty history.
 */
#include "motion/core/extrapolate.h"

#include <cmath>
#include <new>

#include "motion/core/modulo/modulo.h"

namespace motion::core {
namespace {

constexpr double MIN_CYCLE_TIME = 1e-6;    // s
constexpr double MIN_MODULO_VALUE = 1e-6;
constexpr double VEL_ZERO_EPS = 1e-10;
constexpr double ACC_ZERO_EPS = 1e-8;

bool validSettings(double extrapolationTime, double cycleTime, bool modulo, double moduloValue) {
  // Non-finite values are refused before any comparison touches them; a
  // non-finite extrapolation time would turn every result into NaN.
  if (!std::isfinite(extrapolationTime)) {
    return false;
  }
  // The lower bound keeps the reciprocal taken in init finite, at most 1e6.
  if (!std::isfinite(cycleTime) || cycleTime < MIN_CYCLE_TIME) {
    return false;
  }
  // The modulo value is checked only when modulo is on; otherwise it is stored but not used in a
  // calculation.
  if (modulo && (!std::isfinite(moduloValue) || moduloValue < MIN_MODULO_VALUE)) {
    return false;
  }
  return true;
}

// Result position wrapped into [0, m).
double wrap(double position, double m) {
  if (position < 0.0 || position >= m) {
    position = modulo::Modulo::calcModulo(position, m);
    if (position >= m) {
      position = 0.0;  // a tiny negative remainder rounds up to m
    }
  }
  return position;
}

// Velocity over one cycle from two positions; amounts below VEL_ZERO_EPS become exactly 0, so
// rounding residue does not look like motion.
double derivedVelocity(double previous, double position, bool isModulo, double m, double lastVel, bool lastVelValid,
                       double T, double invT) {
  double v = 0.0;
  if (isModulo) {
    // At the wrap the plain difference is misleading: from 359 to 1 with m 360 it would be -358.
    // getPosDif therefore gets the modulo value and the last velocity, or 0 while none is known.
    const double u = lastVelValid ? lastVel : 0.0;
    v = modulo::Modulo::getPosDif(previous, position, u, u, m, T) * invT;
  } else {
    v = (position - previous) * invT;
  }
  return std::fabs(v) < VEL_ZERO_EPS ? 0.0 : v;
}

}  // namespace

// Extrapolate

IAmCreatable* Extrapolate::createNew() const { return new (std::nothrow) Extrapolate(); }

const char* Extrapolate::getID() const { return "motion::core::Extrapolate"; }

bool Extrapolate::init(double extrapolationTime, double cycleTime, ProvidedData provided, bool modulo,
                       double moduloValue) {
  // Checked before the first assignment, so a refused call leaves the earlier settings and history
  // as they were.
  if (!validSettings(extrapolationTime, cycleTime, modulo, moduloValue)) {
    return false;
  }
  m_extrapolationTime = extrapolationTime;
  m_cycleTime = cycleTime;
  m_provided = provided;
  m_modulo = modulo;
  m_moduloValue = moduloValue;
  m_invCycleTime = 1.0 / cycleTime;
  // Old samples must not count under new settings: a velocity derived across the change would mix
  // two cycle times or modulo ranges.
  m_lastPosValid = false;
  m_lastVelValid = false;
  m_lastAccValid = false;
  m_noData = false;
  return true;
}

// Takes from the sample what provided declares as measured and derives the rest from the history.
// It must run before updateInternalValues, which overwrites the previous position and velocity
// needed here.
void Extrapolate::workData(const PosData& sample, ProvidedData provided, PosData& work) {
  work.position = sample.position;
  // Without history the sample is its own predecessor, which makes the first derived velocity 0
  // instead of a jump from 0 to the position.
  const double previous = m_lastPosValid ? m_lastPos : sample.position;
  if (provided == PROVIDED_POS_VEL || provided == PROVIDED_POS_VEL_ACC) {
    work.velocity = sample.velocity;
  } else {
    work.velocity = derivedVelocity(previous, sample.position, m_modulo, m_moduloValue, m_lastVel, m_lastVelValid,
                                    m_cycleTime, m_invCycleTime);
  }
  if (provided == PROVIDED_POS_VEL_ACC) {
    work.acceleration = sample.acceleration;
    return;
  }
  // Stays 0 until a velocity has been stored, so the third sample after init is the first that can
  // give a derived acceleration.
  double a = m_lastVelValid ? (work.velocity - m_lastVel) * m_invCycleTime : 0.0;
  if (std::fabs(a) < ACC_ZERO_EPS) {
    work.acceleration = 0.0;
    return;
  }
  // With a last acceleration of 2 and a derived one of 6 the result is 4. An acceleration taken as
  // zero has returned above and leaves the flag set for a later cycle.
  if (m_noData) {
    // Smooth the step after a cycle without a sample once.
    const double b = m_lastAccValid ? m_lastAcc : a;
    a = (a + b) / 2.0;
    m_noData = false;
  }
  work.acceleration = a;
}

// Motion at constant acceleration: position 350, velocity 100 and acceleration 0 give 370 after
// 0.2 s, which becomes 10 with a modulo value of 360.
void Extrapolate::calculateExtrapolation(const PosData& work, PosData& result) const {
  const double t = m_extrapolationTime;
  result.position = work.position + work.velocity * t + work.acceleration * t * t / 2.0;
  result.velocity = work.velocity + work.acceleration * t;
  result.acceleration = work.acceleration;
  if (m_modulo) {
    result.position = wrap(result.position, m_moduloValue);
  }
}

// The flags are tested before they are set, from acceleration down to position, so the first
// sample stores only a position, the second adds a velocity and the third an acceleration. In
// reverse order the placeholder velocity of the first sample would count as real and produce a
// false acceleration.
void Extrapolate::updateInternalValues(const PosData& work) {
  if (m_lastVelValid) {
    m_lastAcc = work.acceleration;
    m_lastAccValid = true;
  }
  if (m_lastPosValid) {
    m_lastVel = work.velocity;
    m_lastVelValid = true;
  }
  m_lastPos = work.position;
  m_lastPosValid = true;
}

bool Extrapolate::extrapolate(const PosData& sample, PosData& result) {
  PosData work;
  workData(sample, m_provided, work);
  calculateExtrapolation(work, result);
  // The history takes the work values, not the result; otherwise the look-ahead would add up from
  // cycle to cycle.
  updateInternalValues(work);
  return true;
}

bool Extrapolate::extrapolateWithoutData(PosData& result) {
  const double p = m_lastPosValid ? m_lastPos : 0.0;
  const double v = m_lastVelValid ? m_lastVel : 0.0;
  const double a = m_lastAccValid ? m_lastAcc : 0.0;
  const double T = m_cycleTime;
  // a*T^2 (not a*T^2/2) so that the next derived velocity is v + a*T.
  PosData assumed;
  // With p 10, v 2, a 1 and T 0.5 this gives 11.25; without modulo the derived velocity is then
  // 1.25 / 0.5 = 2.5 and the acceleration again 1.
  assumed.position = p + v * T + a * T * T;
  if (m_modulo) {
    // Kept in [0, m) like a measured sample, so that a run of cycles
    // without data cannot grow it beyond the range the turn detection reads.
    assumed.position = wrap(assumed.position, m_moduloValue);
  }
  PosData work;
  // PROVIDED_POS regardless of the configured kind, because only the position of the assumed
  // sample is filled in.
  workData(assumed, PROVIDED_POS, work);
  calculateExtrapolation(work, result);
  updateInternalValues(work);
  // Set after workData, which could otherwise use up the flag in this same cycle instead of at the
  // next sample.
  m_noData = true;
  return true;
}

// ExtrapolatePosOnly

IAmCreatable* ExtrapolatePosOnly::createNew() const { return new (std::nothrow) ExtrapolatePosOnly(); }

const char* ExtrapolatePosOnly::getID() const { return "motion::core::ExtrapolatePosOnly"; }

// The kind of provided data is ignored, since velocity is derived from positions here.
bool ExtrapolatePosOnly::init(double extrapolationTime, double cycleTime, ProvidedData, bool modulo,
                              double moduloValue) {
  if (!validSettings(extrapolationTime, cycleTime, modulo, moduloValue)) {
    return false;
  }
  m_extrapolationTime = extrapolationTime;
  m_cycleTime = cycleTime;
  m_modulo = modulo;
  m_moduloValue = moduloValue;
  m_invCycleTime = 1.0 / cycleTime;
  m_lastPosValid = false;
  m_lastVelValid = false;
  return true;
}

void ExtrapolatePosOnly::workData(double position, PosData& work) const {
  work.position = position;
  const double previous = m_lastPosValid ? m_lastPos : position;
  work.velocity = derivedVelocity(previous, position, m_modulo, m_moduloValue, m_lastVel, m_lastVelValid,
                                  m_cycleTime, m_invCycleTime);
  work.acceleration = 0.0;
}

void ExtrapolatePosOnly::calculateExtrapolation(const PosData& work, PosData& result) const {
  result.position = work.position + work.velocity * m_extrapolationTime;
  result.velocity = work.velocity;
  result.acceleration = 0.0;
  if (m_modulo) {
    result.position = wrap(result.position, m_moduloValue);
  }
}

void ExtrapolatePosOnly::updateInternalValues(const PosData& work) {
  if (m_lastPosValid) {
    m_lastVel = work.velocity;
    m_lastVelValid = true;
  }
  m_lastPos = work.position;
  m_lastPosValid = true;
}

bool ExtrapolatePosOnly::extrapolate(const PosData& sample, PosData& result) {
  PosData work;
  workData(sample.position, work);
  calculateExtrapolation(work, result);
  updateInternalValues(work);
  return true;
}

bool ExtrapolatePosOnly::extrapolateWithoutData(PosData& result) {
  const double p = m_lastPosValid ? m_lastPos : 0.0;
  const double v = m_lastVelValid ? m_lastVel : 0.0;
  PosData work;
  // Without modulo, the velocity derived from this position is v again, so a run of missing
  // samples continues at constant velocity.
  double assumed = p + v * m_cycleTime;
  if (m_modulo) {
    assumed = wrap(assumed, m_moduloValue);  // as in Extrapolate
  }
  workData(assumed, work);
  calculateExtrapolation(work, result);
  updateInternalValues(work);
  return true;
}

}  // namespace motion::core

// Null when memory runs out, so that no exception crosses the C interface.
extern "C" motion::core::IExtrapolate* createExtrapolateObject() {
  return new (std::nothrow) motion::core::Extrapolate();
}

extern "C" motion::core::IExtrapolate* createExtrapolatePosOnlyObject() {
  return new (std::nothrow) motion::core::ExtrapolatePosOnly();
}
