/*
 * Carries positions across the points where a counter wraps, so that they can be followed in
 * another number format. The Abs helper works between an upper and a lower limit; the Mod helper
 * converts between a value within one modulo plus a turn count and a limited linear position. Both
 * compare each new sample with the previous one, so init or reset must come first and samples must
 * arrive in order.
 */
#include "comm/axisprofile/pos_format_helper.h"

#include <cmath>

namespace comm::axisprofile::format {

void PosFormatHelperAbs::init(double upper, double lower, double start) {
  m_upper = upper;
  m_lower = lower;
  reset(start);
}

void PosFormatHelperAbs::reset(double value) {
  m_previous = value;
  m_overflowCount = 0;
  m_wrapCount = 0;
  m_offset = 0.0;
  m_accumulated = 0.0;
}

double PosFormatHelperAbs::adjustForOverflow(double x) {
  // The offset stays for later calls. With limits -100 and 100, x = 101 moves it to -200 and
  // returns -99; x = 102 then gives -98. One call shifts by at most one range in each direction.
  double r = m_offset + x;
  if (r > m_upper) {
    ++m_overflowCount;
    m_offset += (m_lower - m_upper);
    r = m_offset + x;
  }
  if (r < m_lower) {
    --m_overflowCount;
    m_offset += (m_upper - m_lower);
    r = m_offset + x;
  }
  return r;
}

double PosFormatHelperAbs::restoreLinValue(double x) {
  const double range = m_upper - m_lower;
  const double d = x - m_previous;
  m_previous = x;
  // A jump of more than half the range is taken as a wrap, so real moves between samples must be
  // smaller. With limits -100 and 100, going from 95 to -95 returns 105.
  if (d > range / 2) {
    m_accumulated += range;
    --m_wrapCount;
  } else if (d < -range / 2) {
    m_accumulated -= range;
    ++m_wrapCount;
  }
  return x - m_accumulated;
}

void PosFormatHelperMod::init(double modulo, double upperLin, double lowerLin, int64_t turns, double value) {
  // The modulo comes first because both calls below calculate with it.
  m_modulo = modulo;
  reset(value, turns);
  updateLinLimit(upperLin, lowerLin);
}

void PosFormatHelperMod::reset(double value, int64_t turns) {
  m_turns = turns;
  m_offsetModToLin = 0.0;
  m_offsetLinToMod = 0.0;
  m_wrapCount = 0;
  m_prevMod = value;
  m_prevLin = static_cast<double>(turns) * m_modulo + value;
}

void PosFormatHelperMod::resetModToLin(double x) {
  const double r = std::fmod(x, m_modulo);
  const auto q = static_cast<int64_t>(std::trunc(x / m_modulo));
  if (r < 0) {
    reset(r + m_modulo, q - 1);
  } else {
    reset(r, q);
  }
}

void PosFormatHelperMod::updateLinLimit(double upper, double lower) {
  m_upper = upper;
  m_lower = lower;
  m_upperSplit = convertToModValuePair(upper, m_modulo);
  m_lowerSplit = convertToModValuePair(lower, m_modulo);
}

PosFormatHelperMod::ModValuePair PosFormatHelperMod::convertToModValuePair(double a, double m) {
  const double r = std::fmod(a, m);
  const auto q = static_cast<int64_t>(std::trunc(a / m));
  // Moves a negative remainder into 0..m by borrowing a turn: -30 with modulo 360 becomes turn -1,
  // value 330.
  if (r < 0) return ModValuePair{q - 1, r + m};
  return ModValuePair{q, r};
}

double PosFormatHelperMod::calcModulo(double a, double m) {
  const double r = std::fmod(a, m);
  return r < 0 ? r + m : r;
}

bool PosFormatHelperMod::convertModToLin(double x, ModValuePair& pair) {
  int64_t t = m_turns;
  const double step = x - m_prevMod;
  if (step > m_modulo / 2) {
    --t;
  } else if (step < -m_modulo / 2) {
    ++t;
  }
  double c = m_offsetModToLin;
  double lin = m_modulo * static_cast<double>(t) + (c + x);
  if (lin > m_upper) {
    // Shifts by one linear range, kept as whole turns and a remainder. With modulo 360 and limits
    // -1000 and 1000 the splits are (2, 280) and (-3, 80), so c changes by -200 and t by -5,
    // together -2000.
    c += (m_lowerSplit.value - m_upperSplit.value);
    t += (m_lowerSplit.turns - m_upperSplit.turns);
    lin = m_modulo * static_cast<double>(t) + (c + x);
  }
  if (lin < m_lower) {
    c += (m_upperSplit.value - m_lowerSplit.value);
    t += (m_upperSplit.turns - m_lowerSplit.turns);
  }
  // Whole turns in c go to t before fmod drops them from c, or they would be lost.
  t += static_cast<int64_t>(std::trunc(c / m_modulo));
  m_turns = t;
  c = std::fmod(c, m_modulo);
  m_prevMod = x;
  m_offsetModToLin = c;
  pair.turns = t;
  pair.value = c + x;
  return true;
}

double PosFormatHelperMod::convertLinToMod(double x) {
  const double range = m_upper - m_lower;
  double d = m_offsetLinToMod;
  const double step = x - m_prevLin;
  if (step > range / 2) {
    --m_wrapCount;
    // A wrap of the linear value must not show in the modulo value. With the same limits, 1000
    // gives 280; the next sample -1000 makes d -200, and -800 again gives 280.
    d += (m_upperSplit.value - m_lowerSplit.value);
  } else if (step < -range / 2) {
    ++m_wrapCount;
    d += (m_lowerSplit.value - m_upperSplit.value);
  }
  d = std::fmod(d, m_modulo);
  m_prevLin = x;
  m_offsetLinToMod = d;
  return calcModulo(x - d, m_modulo);
}

}  // namespace comm::axisprofile::format
