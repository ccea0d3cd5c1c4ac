/*
 * Computes the coefficients of first to third order low-pass filters and runs one sample per cycle
 * through them, for plain and for modulo (wrapping) signals. init checks cutoff and cycle time,
 * replaces the signal history and calls the concrete class's calcFilterCoeff, which loads the
 * coefficients of its type. A filtering cycle then pushes the input with its turn count and
 * computes the output from both histories. Before a successful init, cycle copies the input to the
 * output and returns an error code.
 */
#include "motion/core/filter/low_pass_filter.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "motion/core/modulo/modulo.h"

namespace motion::core::filter {
namespace {

constexpr double PARAM_EPS = 1e-10;
constexpr double PI = 3.141592653589793;
constexpr double TWO_PI = 6.283185307179586;
constexpr double SQRT2 = 1.4142135623730951;

bool isValidType(LowPassFilterType type) { return static_cast<std::uint32_t>(type) < LOW_PASS_FILTER_TYPE_COUNT; }

std::uint32_t orderOf(LowPassFilterType type) {
  switch (type) {
    case LOW_PASS_ORDER_1:
      return 1;
    case LOW_PASS_ORDER_2:
    case LOW_PASS_ORDER_2_BUTTERWORTH:
    case LOW_PASS_ORDER_2_VEL_FEEDFORWARD:
      return 2;
    case LOW_PASS_ORDER_3:
    case LOW_PASS_ORDER_3_BUTTERWORTH:
    case LOW_PASS_ORDER_3_VEL_ACC_FEEDFORWARD:
      return 3;
    default:
      return 0;
  }
}

// Coefficients of types 1 to 7; bilinear transform with prewarping for the
// higher orders. b and a hold 4 entries.
void fillCoeff(LowPassFilterType type, double fc, double T, std::vector<double>& b, std::vector<double>& a) {
  // Prewarping: K is chosen so that the bilinear filter meets the cutoff despite its frequency
  // warping. With fc 250 and T 0.001 the product is 0.25 and K is 1; towards 0.5, the Nyquist
  // limit, K grows without bound.
  const double K = std::tan(PI * fc * T);
  const double K2 = K * K;
  const double K3 = K2 * K;
  switch (type) {
    // Backward Euler, so K is not used. With wT 0.25, D is 1.25, b[0] 0.2 and a[1] -0.8: a fifth
    // of the new input plus four fifths of the previous output.
    case LOW_PASS_ORDER_1: {
      const double wT = TWO_PI * fc * T;
      const double D = 1.0 + wT;
      b[0] = wT / D;
      a[1] = b[0] - 1.0;
      break;
    }
    // Double real pole. The b values sum to 1 + a[1] + a[2], so a constant input is reproduced
    // without offset. With K 1, D is 4, b is 0.25, 0.5, 0.25 and both a values are 0.
    case LOW_PASS_ORDER_2: {
      const double D = K2 + 2.0 * K + 1.0;
      b[0] = K2 / D;
      b[1] = 2.0 * K2 / D;
      b[2] = K2 / D;
      a[1] = (2.0 * K2 - 2.0) / D;
      a[2] = (K2 - 2.0 * K + 1.0) / D;
      break;
    }
    // Only the damping term differs from the case above: SQRT2 instead of 2 leaves a gain of about
    // 0.707 at the cutoff, where the double pole leaves 0.5.
    case LOW_PASS_ORDER_2_BUTTERWORTH: {
      const double D = K2 + SQRT2 * K + 1.0;
      b[0] = K2 / D;
      b[1] = 2.0 * K2 / D;
      b[2] = K2 / D;
      a[1] = (2.0 * K2 - 2.0) / D;
      a[2] = (K2 - SQRT2 * K + 1.0) / D;
      break;
    }
    // Same poles as LOW_PASS_ORDER_2, but the numerator also carries the 2 * K term, so a ramp is
    // followed with no lasting lag. With K 1, b is 0.75, 0.5, -0.25 and the a values are 0: for
    // inputs 1, 2, 3 the output at 3 is 2.25 + 1.0 - 0.25 = 3.
    case LOW_PASS_ORDER_2_VEL_FEEDFORWARD: {
      const double D = K2 + 2.0 * K + 1.0;
      b[0] = (K2 + 2.0 * K) / D;
      b[1] = 2.0 * K2 / D;
      b[2] = (K2 - 2.0 * K) / D;
      a[1] = (2.0 * K2 - 2.0) / D;
      a[2] = (K2 - 2.0 * K + 1.0) / D;
      break;
    }
    case LOW_PASS_ORDER_3: {
      const double D = K3 + 3.0 * K2 + 3.0 * K + 1.0;
      b[0] = K3 / D;
      b[1] = 3.0 * K3 / D;
      b[2] = 3.0 * K3 / D;
      b[3] = K3 / D;
      a[1] = (3.0 * K3 + 3.0 * K2 - 3.0 * K - 3.0) / D;
      a[2] = (3.0 * K3 - 3.0 * K2 - 3.0 * K + 3.0) / D;
      a[3] = (K3 - 3.0 * K2 + 3.0 * K - 1.0) / D;
      break;
    }
    case LOW_PASS_ORDER_3_BUTTERWORTH: {
      const double D = K3 + 2.0 * K2 + 2.0 * K + 1.0;
      b[0] = K3 / D;
      b[1] = 3.0 * K3 / D;
      b[2] = 3.0 * K3 / D;
      b[3] = K3 / D;
      a[1] = (3.0 * K3 + 2.0 * K2 - 2.0 * K - 3.0) / D;
      a[2] = (3.0 * K3 - 2.0 * K2 - 2.0 * K + 3.0) / D;
      a[3] = (K3 - 2.0 * K2 + 2.0 * K - 1.0) / D;
      break;
    }
    // The numerator keeps the 3 * K2 and 3 * K terms of the denominator, so constant velocity and
    // constant acceleration are both followed without lasting lag.
    case LOW_PASS_ORDER_3_VEL_ACC_FEEDFORWARD: {
      const double D = K3 + 3.0 * K2 + 3.0 * K + 1.0;
      b[0] = (K3 + 3.0 * K2 + 3.0 * K) / D;
      b[1] = (3.0 * K3 + 3.0 * K2 - 3.0 * K) / D;
      b[2] = (3.0 * K3 - 3.0 * K2 - 3.0 * K) / D;
      b[3] = (K3 - 3.0 * K2 + 3.0 * K) / D;
      a[1] = (3.0 * K3 + 3.0 * K2 - 3.0 * K - 3.0) / D;
      a[2] = (3.0 * K3 - 3.0 * K2 - 3.0 * K + 3.0) / D;
      a[3] = (K3 - 3.0 * K2 + 3.0 * K - 1.0) / D;
      break;
    }
    default:
      break;
  }
}

// The caller owns the object, which needs init before it filters. Null means an unknown type or no
// memory.
LowPassBase* newFilter(LowPassFilterType type) {
  switch (type) {
    case NONE:
      return new (std::nothrow) LowPassDummy();
    case LOW_PASS_ORDER_1:
      return new (std::nothrow) LowPass1Order();
    case LOW_PASS_ORDER_2:
      return new (std::nothrow) LowPass2Order();
    case LOW_PASS_ORDER_2_BUTTERWORTH:
      return new (std::nothrow) LowPass2OrderButterworth();
    case LOW_PASS_ORDER_2_VEL_FEEDFORWARD:
      return new (std::nothrow) LowPass2OrderVelFeedForward();
    case LOW_PASS_ORDER_3:
      return new (std::nothrow) LowPass3Order();
    case LOW_PASS_ORDER_3_BUTTERWORTH:
      return new (std::nothrow) LowPass3OrderButterworth();
    case LOW_PASS_ORDER_3_VEL_ACC_FEEDFORWARD:
      return new (std::nothrow) LowPass3OrderVelAccFeedForward();
    default:
      return nullptr;
  }
}

LowPassBase* getLowPassFilterInteral(LowPassFilterType type) { return newFilter(type); }

// FILTER_OK when init accepts the cutoff (Hz) with the cycle time (s), else
// its code. NaN or infinite values, which the comparisons alone would let
// through into the coefficients, are refused with the code of the check
// they fail.
MotionResult checkParams(double cutoff, double cycleTime) {
  if (std::isnan(cycleTime) || cycleTime < PARAM_EPS) {
    return result::FILTER_E_CYCLE_TIME;
  }
  if (std::isnan(cutoff) || cutoff < PARAM_EPS) {
    return result::FILTER_E_CUTOFF_ZERO;
  }
  // Above the Nyquist frequency the bilinear filters are unstable.
  if (cutoff > 1.0 / (2.0 * cycleTime) + PARAM_EPS || !std::isfinite(cutoff) || !std::isfinite(cycleTime)) {
    return result::FILTER_E_CUTOFF_LIMIT;
  }
  return result::FILTER_OK;
}

}  // namespace

void calculateLowPassCoeff(LowPassFilterType type, double cutoff, double cycleTime, std::uint32_t& order,
                           std::vector<double>& b, std::vector<double>& a) {
  b.resize(4, 0.0);
  a.resize(4, 0.0);
  const std::uint32_t n = orderOf(type);
  if (n == 0) {
    return;
  }
  order = n;
  // A type sets all its coefficients: those its formulas leave out are 0.
  std::fill(b.begin(), b.end(), 0.0);
  std::fill(a.begin(), a.end(), 0.0);
  fillCoeff(type, cutoff, cycleTime, b, a);
}

// Clears all entries first, because a second order type sets neither b[3] nor a[3] and would
// otherwise keep those of a third order type loaded before it.
void LowPassBase::loadCoeff(LowPassFilterType type, double cutoff, double cycleTime) {
  m_b.resize(4, 0.0);
  m_a.resize(4, 0.0);
  for (std::size_t i = 0; i < 4; ++i) {
    m_b[i] = 0.0;
    m_a[i] = 0.0;
  }
  m_lastType = type;
  m_order = orderOf(type);
  fillCoeff(type, cutoff, cycleTime, m_b, m_a);
}

MotionResult LowPassBase::init(double x0, double cutoff, double cycleTime) {
  const MotionResult check = checkParams(cutoff, cycleTime);
  if (isMotionFailure(check)) {
    return check;
  }
  auto signals = std::unique_ptr<SignalObj>(new (std::nothrow) SignalObj(cycleTime, false, 0.0, x0));
  if (!signals) {
    return result::FILTER_E_NOT_INITIALISED;
  }
  // Up to here a failure leaves the earlier history, coefficients and cutoff in use.
  m_signals = std::move(signals);
  calcFilterCoeff(cutoff, cycleTime);
  m_cutoff = cutoff;
  m_cycleTime = cycleTime;
  return result::FILTER_OK;
}

MotionResult LowPassBase::init(double x0, double cutoff, double cycleTime, double moduloValue) {
  const MotionResult res = init(x0, cutoff, cycleTime);
  if (isMotionFailure(res)) {
    return res;
  }
  // The modulo must be finite and above zero: pushInput compares steps with half of it and
  // calcModulo passes it to fmod as divisor.
  if (!std::isfinite(moduloValue) || moduloValue < PARAM_EPS) {
    return result::FILTER_E_MODULO_ZERO;
  }
  auto signals = std::unique_ptr<SignalObj>(new (std::nothrow) SignalObj(cycleTime, true, moduloValue, x0));
  if (!signals) {
    return result::FILTER_E_NOT_INITIALISED;
  }
  m_signals = std::move(signals);
  calcFilterCoeff(cutoff, cycleTime);
  return result::FILTER_OK;
}

// Counts turns: a step of more than half the modulo is taken as a wrap. With modulo 360, going
// from 350 to 10 gives -340, below -180, so turns goes up by one. This holds only while the real
// movement per cycle stays under half the modulo.
std::int64_t LowPassBase::pushInput(double input) {
  SignalObj& s = *m_signals;
  std::int64_t turns = s.m_input.newest().turns;
  if (s.m_modulo) {
    const double d = input - s.m_input.newest().value;
    if (d > s.m_moduloValue / 2.0) {
      --turns;
    } else if (d < -s.m_moduloValue / 2.0) {
      ++turns;
    }
  }
  s.m_input.push(SinalValue{input, turns});
  return turns;
}

void LowPassBase::filterStep(double input, std::int64_t turns, double& output) {
  SignalObj& s = *m_signals;
  const double m = s.m_modulo ? s.m_moduloValue : 0.0;
  // History unwrapped relative to the newest input's turn count.
  double y = m_b[0] * input;
  for (std::uint32_t k = 1; k <= m_order && k < 4; ++k) {
    // The input has already been pushed, the output has not, so at(k) and at(k - 1) both reach k
    // cycles back.
    const SinalValue& xk = s.m_input.at(k);
    const SinalValue& yk = s.m_output.at(k - 1);
    // With modulo 360, input 10 at turn 1 and a stored 350 at turn 0, the stored value counts as
    // 350 + 360 * (0 - 1) = -10, which is 20 below the input instead of 340 above. Without modulo,
    // m is 0 and the term vanishes.
    y += m_b[k] * (xk.value + m * static_cast<double>(xk.turns - turns)) -
         m_a[k] * (yk.value + m * static_cast<double>(yk.turns - turns));
  }
  // The unreduced y is stored, so the history stays continuous; only the returned value is
  // wrapped. With modulo 360, a y of -4 is stored as it is and returned as 356.
  s.m_output.push(SinalValue{y, turns});
  output = s.m_modulo ? modulo::Modulo::calcModulo(y, m) : y;
}

// Feeds both histories as well, so a later change to a filtering type starts from the current
// signal.
void LowPassBase::passThrough(double input, double& output) {
  const std::int64_t turns = pushInput(input);
  m_signals->m_output.push(SinalValue{input, turns});
  output = input;
}

MotionResult LowPassBase::cycle(double input, double& output) {
  if (!m_signals) {
    output = input;
    return result::FILTER_E_NOT_INITIALISED;
  }
  if (m_b.size() < 4 || m_a.size() < 4) {
    passThrough(input, output);
    return result::FILTER_OK;
  }
  const std::int64_t turns = pushInput(input);
  filterStep(input, turns, output);
  return result::FILTER_OK;
}

MotionResult LowPassBase::cycle(LowPassFilterType type, double cutoff, double input, double& output) {
  if (!m_signals) {
    output = input;
    return result::FILTER_E_NOT_INITIALISED;
  }
  MotionResult res = result::FILTER_OK;
  const bool coefficients = m_b.size() >= 4 && m_a.size() >= 4;
  // Quiet comparison: a NaN cutoff is no change and raises no flag.
  if (type != m_lastType || std::isgreater(std::fabs(cutoff - m_cutoff), PARAM_EPS)) {
    // A cutoff above the Nyquist frequency makes the filter unstable, none
    // freezes it: the running filter is kept and the caller told. An unknown
    // type keeps the coefficients, unless there are none to keep.
    if (!isValidType(type)) {
      res = coefficients ? result::FILTER_OK : result::FILTER_E_TYPE;
    } else if (type != NONE) {
      res = checkParams(cutoff, m_cycleTime);
    }
    // A refused change leaves m_lastType and m_cutoff alone, so the check runs again and its code
    // is returned in each cycle that repeats the request.
    if (isMotionSuccess(res)) {
      if (isValidType(type) && type != NONE) {
        loadCoeff(type, cutoff, m_cycleTime);
      }
      m_lastType = type;
      m_cutoff = cutoff;
      // The output history stays: cleared, a filtered position would fall
      // to 0 and climb back to the axis.
    }
  }
  // An unknown type with coefficients goes on filtering with them. The flag was read before
  // loadCoeff, but after a load m_lastType is valid and the flag no longer matters.
  if (m_lastType == NONE || (!isValidType(m_lastType) && !coefficients)) {
    passThrough(input, output);
    return res;
  }
  const std::int64_t turns = pushInput(input);
  filterStep(input, turns, output);
  return res;
}

// Loads no coefficients, which makes cycle pass the input through.
void LowPassDummy::calcFilterCoeff(double, double) { m_lastType = NONE; }

void LowPass1Order::calcFilterCoeff(double fc, double T) { loadCoeff(LOW_PASS_ORDER_1, fc, T); }
void LowPass2Order::calcFilterCoeff(double fc, double T) { loadCoeff(LOW_PASS_ORDER_2, fc, T); }
void LowPass2OrderButterworth::calcFilterCoeff(double fc, double T) { loadCoeff(LOW_PASS_ORDER_2_BUTTERWORTH, fc, T); }
void LowPass2OrderVelFeedForward::calcFilterCoeff(double fc, double T) {
  loadCoeff(LOW_PASS_ORDER_2_VEL_FEEDFORWARD, fc, T);
}
void LowPass3Order::calcFilterCoeff(double fc, double T) { loadCoeff(LOW_PASS_ORDER_3, fc, T); }
void LowPass3OrderButterworth::calcFilterCoeff(double fc, double T) { loadCoeff(LOW_PASS_ORDER_3_BUTTERWORTH, fc, T); }
void LowPass3OrderVelAccFeedForward::calcFilterCoeff(double fc, double T) {
  loadCoeff(LOW_PASS_ORDER_3_VEL_ACC_FEEDFORWARD, fc, T);
}

FilterFactoryT::FilterFactoryT() : getLowPassFilterInteral(&filter::getLowPassFilterInteral) {}

IAmCreatable* FilterFactoryT::createNew() const { return new (std::nothrow) FilterFactoryT(); }

const char* FilterFactoryT::getID() const { return "motion::core::filter::FilterFactoryT"; }

}  // namespace motion::core::filter

extern "C" motion::core::filter::LowPassBase* createLowPassFilter(motion::core::filter::LowPassFilterType type) {
  return motion::core::filter::newFilter(type);
}
