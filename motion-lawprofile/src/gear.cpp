/*
 * Turns master distances into output distances by a ratio, in whole steps of 1/kScale, and carries
 * the undivided rest to the next call so that rounding does not add up. changeRatio() either sets
 * a new ratio at once or parks it until the output passes a switch position; calculate() then
 * splits that cycle into the parts before and after the passage. A failed calculate() leaves
 * ratio, remainder and position as they were.
 */
#include "motion/flexprofile/gear.h"

#include <cmath>

#include "numeric_guard.h"

namespace motion::flexprofile {

namespace {
// Quotients must stay inside the 64-bit integer range.
constexpr double kMaxQuotient = 9.0e18;
}  // namespace

// Returns false when a value leaves the usable range; newRemainder may already be written then, so
// callers pass locals and commit on success. At a ratio of 1:3, three moves of 10 steps each give
// 3, 3 and 4 with remainders 1, 2 and 0, so 30 steps yield exactly 10.
bool Gear::step(double dist, const Ratio& ratio, double remainder, double* out, double* newRemainder) {
  if (!std::isfinite(dist) || std::fabs(dist) > detail::kMaxMagnitude / kScale) {
    return false;
  }
  double a = 0.0;
  if (!detail::safeMultiply(ratio.numerator, dist * kScale, &a)) {
    return false;
  }
  // The product above served as a range check; here it is formed again together with the remainder
  // in one rounding.
  a = std::fma(ratio.numerator, dist * kScale, remainder);
  double quotient = 0.0;
  if (!detail::safeDivide(a, ratio.denominator, &quotient) || std::fabs(quotient) >= kMaxQuotient) {
    return false;
  }
  const int64_t q = static_cast<int64_t>(std::trunc(quotient));
  *newRemainder = std::fma(-static_cast<double>(q), ratio.denominator, a);
  double steps = static_cast<double>(q);
  // The adjustments are percentages and multiply: 1000 steps with 50 and -50 become 1000 * 1.5 *
  // 0.5 = 750.
  if (ratio.fineadjust1 != 0.0 || ratio.fineadjust2 != 0.0) {
    const double adjusted = (ratio.fineadjust1 / 100.0 + 1.0) * steps * (ratio.fineadjust2 / 100.0 + 1.0);
    if (!std::isfinite(adjusted) || std::fabs(adjusted) >= kMaxQuotient) {
      return false;
    }
    steps = static_cast<double>(static_cast<int64_t>(std::trunc(adjusted)));
  }
  *out = steps / kScale;
  return true;
}

double Gear::wrap(double x) const {
  if (!m_bModuloMode) {
    return x;
  }
  // A floating remainder: exact, bounded and the same as subtracting whole
  // modulo values for ordinary positions.
  double r = std::fmod(x, m_dModulo);
  // fmod keeps the sign of its first argument: -30 with a modulo of 360 stays -30 and becomes 330
  // here.
  if (r < 0.0) {
    r += m_dModulo;
  }
  return r;
}

FML_Result Gear::reset() {
  m_dRemainder = 0.0;
  m_dOutputPos = 0.0;
  return K_FML_S_OK;
}

FML_Result Gear::resetAbsolute(double masterPos) {
  reset();
  double out = 0.0;
  double remainder = 0.0;
  if (!step(masterPos, {m_dNumerator, m_dDenominator, m_dFineadjust1, m_dFineadjust2}, 0.0, &out, &remainder)) {
    return K_FML_E_INVALIDARG;
  }
  m_dOutputPos = out;
  return K_FML_S_OK;
}

FML_Result Gear::changeRatio(double numerator, double denominator, double fineadjust1, double fineadjust2,
                             double switchPos, bool watchSwitchPos, bool changeAtSwitchPos) {
  // A numerator of 0 is a standing gear; only the denominator divides.
  if (!detail::isUsable(numerator) || !detail::isUsable(denominator) || denominator == 0.0 ||
      !detail::isUsable(fineadjust1) || !detail::isUsable(fineadjust2) || !detail::isUsable(switchPos)) {
    return K_FML_E_INVALIDARG;
  }
  // From here on the request is accepted; a refused one leaves the ratio and a pending switch
  // untouched.
  m_bWatchSwitchPos = watchSwitchPos;
  m_bChangeAtSwitchPos = changeAtSwitchPos;
  m_bSwitchOver = false;
  m_dSwitchPos = switchPos;
  if (!changeAtSwitchPos) {
    m_dNumerator = numerator;
    m_dDenominator = denominator;
    m_dFineadjust1 = fineadjust1;
    m_dFineadjust2 = fineadjust2;
    return K_FML_S_OK;
  }
  m_bWatchSwitchPos = true;
  if (numerator != m_dNumerator || denominator != m_dDenominator || fineadjust1 != m_dFineadjust1 ||
      fineadjust2 != m_dFineadjust2) {
    m_dNewNumerator = numerator;
    m_dNewDenominator = denominator;
    m_dNewFineadjust1 = fineadjust1;
    m_dNewFineadjust2 = fineadjust2;
  } else {
    m_bChangeAtSwitchPos = false;  // only the passage is reported
  }
  return K_FML_S_OK;
}

FML_Result Gear::calculate(double masterDist, double* outputPos, double* distBefore, double* distAfter) {
  const Ratio current{m_dNumerator, m_dDenominator, m_dFineadjust1, m_dFineadjust2};
  double s = 0.0;
  double remainder = 0.0;
  if (!step(masterDist, current, m_dRemainder, &s, &remainder)) {
    return K_FML_E_INVALIDARG;
  }
  m_bSwitchOver = false;
  const double moved = m_dOutputPos + s;
  auto plain = [&]() {
    m_dRemainder = remainder;
    m_dOutputPos = wrap(moved);
    *outputPos = m_dOutputPos;
    *distBefore = s;
    *distAfter = 0.0;
    return K_FML_S_OK;
  };
  if (!m_bWatchSwitchPos) {
    return plain();
  }
  double p = m_dSwitchPos;
  double old = m_dOutputPos;
  double cur = moved;
  if (m_bModuloMode) {
    const double m = m_dModulo;
    // Wrapped on both sides, so a backward passage across 0 is seen too.
    cur = wrap(cur);
    // A jump of more than half the modulo means the position crossed 0, so the lower values are
    // lifted by one modulo. Going from 350 to 5 with a switch at 2 and modulo 360 compares 350,
    // 362 and 365, giving 12 before and 3 after.
    if (std::fabs(cur - old) > m / 2.0) {
      if (p < m / 2.0) {
        p += m;
      }
      if (old >= cur) {
        cur += m;
      } else {
        old += m;
      }
    }
  }
  // Landing on the switch position counts as a passage, starting from it does not, so two cycles
  // in a row cannot both claim it.
  const bool passed = (old < p && p <= cur) || (cur <= p && p < old);
  if (!passed) {
    return plain();
  }
  if (!m_bChangeAtSwitchPos) {
    m_dRemainder = remainder;
    m_dOutputPos = wrap(moved);
    *distBefore = p - old;
    *distAfter = s - (p - old);
    *outputPos = m_dOutputPos;
    m_bWatchSwitchPos = false;
    m_bSwitchOver = true;
    return K_FML_S_OK;
  }
  // The distance beyond the switch position back in master units with the
  // old ratio, then forward with the new one from a zero remainder.
  // A standing gear has no master distance behind its output.
  const double masterBeyond =
      m_dNumerator != 0.0 ? std::trunc(m_dDenominator * (cur - p) * kScale / m_dNumerator) / kScale : 0.0;
  // With an old ratio of 2:1, 4 beyond the switch are 2 of the master, which a new ratio of 3:1
  // turns into 6.
  const Ratio next{m_dNewNumerator, m_dNewDenominator, m_dNewFineadjust1, m_dNewFineadjust2};
  double after = 0.0;
  double newRemainder = 0.0;
  if (!step(masterBeyond, next, 0.0, &after, &newRemainder)) {
    return K_FML_E_INVALIDARG;
  }
  // Taken over only after the step succeeded; the flags cleared below make the switch happen once
  // per request.
  m_dNumerator = next.numerator;
  m_dDenominator = next.denominator;
  m_dFineadjust1 = next.fineadjust1;
  m_dFineadjust2 = next.fineadjust2;
  m_dRemainder = newRemainder;
  m_dOutputPos = wrap(old + (p - old) + after);
  *distBefore = p - old;
  *distAfter = after;
  *outputPos = m_dOutputPos;
  m_bWatchSwitchPos = false;
  m_bChangeAtSwitchPos = false;
  m_bSwitchOver = true;
  return K_FML_S_OK;
}

FML_Result Gear::isSwitchOver(bool* switchOver) {
  *switchOver = m_bSwitchOver;
  return K_FML_S_OK;
}

FML_Result Gear::getGearOutputPos(double* pos) {
  *pos = m_dOutputPos;
  return K_FML_S_OK;
}

FML_Result Gear::setGearOutputPos(double pos) {
  if (!detail::isUsable(pos)) {
    return K_FML_E_INVALIDARG;
  }
  m_dOutputPos = pos;
  return K_FML_S_OK;
}

FML_Result Gear::setFineadjust2(double fineadjust2) {
  if (!detail::isUsable(fineadjust2)) {
    return K_FML_E_INVALIDARG;
  }
  m_dFineadjust2 = fineadjust2;
  return K_FML_S_OK;
}

FML_Result Gear::getFineadjust2(double* fineadjust2) {
  *fineadjust2 = m_dFineadjust2;
  return K_FML_S_OK;
}

FML_Result Gear::setModulo(double modulo) {
  // The modulo divides in wrap(), so 0, negative and NaN values are refused and the old one stays.
  if (!std::isfinite(modulo) || !(modulo > 0.0)) {
    return K_FML_E_INVALIDARG;
  }
  m_dModulo = modulo;
  return K_FML_S_OK;
}

FML_Result Gear::setModuloMode(bool on) {
  m_bModuloMode = on;
  return K_FML_S_OK;
}

FML_Result Gear::setDebugId(unsigned int id) {
  m_uDebugId = id;
  return K_FML_S_OK;
}

FML_Result Gear::getDebugId(unsigned int* id) {
  *id = m_uDebugId;
  return K_FML_S_OK;
}

}  // namespace motion::flexprofile
