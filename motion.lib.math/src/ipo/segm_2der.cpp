// Phases of constant jerk and the two- and three-phase segments built of them.
#include "motion/core/ipo/segm_2der.h"

#include <cmath>
#include <limits>

#include "motion/core/math/trace_sink.h"

namespace motion::core::ipo {

namespace {
// Serves both as the answer for a time or order that has no value and as the jerk of a phase whose
// D2 limit is switched off, so callers have to expect infinity as a result.
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kTimeTol = 1e-6;

// Widens the caller's lo and hi instead of setting them, so the seed matters: a seed of 0 keeps 0
// inside the range. The two ends of an active phase are compared, not the values between them.
void extremes(const PhaseDataSVAJ* ph, int n, DerivOrder order, double& lo, double& hi, bool& any) {
  any = false;
  for (int i = 0; i < n; ++i) {
    if (!ph[i].active) continue;
    double a, b;
    switch (order) {
      case math::DERIV_INTEGRAL: a = ph[i].sStart; b = ph[i].sEnd; break;
      case math::DERIV_0: a = ph[i].vStart; b = ph[i].vEnd; break;
      case math::DERIV_1: a = ph[i].aStart; b = ph[i].aEnd; break;
      case math::DERIV_2: a = b = ph[i].jrk; break;
      default: return;
    }
    lo = std::fmin(lo, std::fmin(a, b));
    hi = std::fmax(hi, std::fmax(a, b));
    any = true;
  }
}

double maxAbs(const PhaseDataSVAJ* ph, int n, DerivOrder order) {
  double m = 0.0;
  for (int i = 0; i < n; ++i) {
    if (!ph[i].active) continue;
    switch (order) {
      case math::DERIV_INTEGRAL: m = std::fmax(m, std::fmax(std::fabs(ph[i].sStart), std::fabs(ph[i].sEnd))); break;
      case math::DERIV_0: m = std::fmax(m, std::fmax(std::fabs(ph[i].vStart), std::fabs(ph[i].vEnd))); break;
      case math::DERIV_1: m = std::fmax(m, std::fmax(std::fabs(ph[i].aStart), std::fabs(ph[i].aEnd))); break;
      case math::DERIV_2: m = std::fmax(m, std::fabs(ph[i].jrk)); break;
      default: return 0.0;
    }
  }
  return m;
}

// Whether a change of the value by dVal at the derivative limit takes a
// time that is a number: not with a limit of 0, nor with one so small that
// the quotient overflows.
bool rampTimeIsFinite(double dVal, double valD1Max) {
  // A limit of 1 or more cannot make the quotient overflow, and skipping the product there keeps
  // the product itself from overflowing. With a limit of 1e-300 the product is about 1.8e8, so a
  // change of 1e10 is refused.
  const double lim = std::fabs(valD1Max);
  return lim > 0.0 && (lim >= 1.0 || std::fabs(dVal) <= lim * std::numeric_limits<double>::max());
}

// Start times and positions chained phase by phase.
void chainPhases(PhaseDataSVAJ* ph, int n) {
  // Phase 0 keeps the start time and position it already has; they are the origin of the chain. An
  // inactive phase passes its position on unchanged, but its dTime is still added, so whoever
  // switches a phase off must also set its dTime to 0.
  for (int i = 0; i < n; ++i) {
    if (i > 0) {
      ph[i].tStart = ph[i - 1].tEnd;
      ph[i].sStart = ph[i - 1].sEnd;
    }
    ph[i].tEnd = ph[i].tStart + ph[i].dTime;
    ph[i].sEnd = ph[i].active ? Phase2Der::calcValByHorner(ph[i].dTime, math::DERIV_INTEGRAL, ph[i].jrk, ph[i].aStart,
                                                           ph[i].vStart, ph[i].sStart)
                              : ph[i].sStart;
  }
}
}  // namespace

// A limit near 0, near 100000 or above counts as no limit. The sign matters: 200000 is unlimited
// but -200000 is not, so a caller with a signed value has to take the magnitude first.
bool isD2Unlimited(double d2) noexcept {
  return std::fabs(d2) <= 0.001 || std::fabs(d2 - 100000.0) <= 0.001 || d2 > 100000.0;
}

// With t = 2, j = 3, a0 = 1, v0 = 4 and s0 = 0 the position is 2 * (4 + 2 * (0.5 + 1)) = 14 and
// the velocity 4 + 2 * (1 + 3) = 12. The planners also run it backwards in time: passing the end
// velocity and the negated end acceleration with the same jerk gives the velocity at the start of
// the phase.
double Phase2Der::calcValByHorner(double t, DerivOrder order, double j, double a0, double v0, double s0) noexcept {
  switch (order) {
    case math::DERIV_INTEGRAL: return s0 + t * (v0 + t * (a0 / 2.0 + j * t / 6.0));
    case math::DERIV_0: return v0 + t * (a0 + j * t / 2.0);
    case math::DERIV_1: return a0 + j * t;
    case math::DERIV_2: return j;
    default: return kInf;
  }
}

double Phase2Der::getValByTime(double t, const PhaseDataSVAJ& p, DerivOrder order, bool extrapolate) noexcept {
  if (t < p.tStart - kTimeTol) {
    return kInf;
  }
  // An infinite jerk must not reach the polynomial, since 0 times infinity is NaN. Such a phase is
  // read from its end values below, if extrapolation is allowed.
  if (t <= p.tEnd + kTimeTol && std::isfinite(p.jrk)) {
    return calcValByHorner(t - p.tStart, order, p.jrk, p.aStart, p.vStart, p.sStart);
  }
  if (!extrapolate || t < p.tStart) {
    return kInf;
  }
  // Past the end the motion goes on with the final acceleration held and jerk 0, so the velocity
  // stays constant just when aEnd is 0.
  return calcValByHorner(t - p.tEnd, order, 0.0, p.aEnd, p.vEnd, p.sEnd);
}

double Phase2Der::getValEnd(const PhaseDataSVAJ& p, DerivOrder order) noexcept {
  switch (order) {
    case math::DERIV_INTEGRAL: return p.sEnd;
    case math::DERIV_0: return p.vEnd;
    case math::DERIV_1: return p.aEnd;
    case math::DERIV_2: return p.jrk;
    default: return kInf;
  }
}

double getValByTimePhases(const PhaseDataSVAJ* ph, int n, double dTimeTotal, double t, DerivOrder order) noexcept {
  if (t < -kTimeTol) {
    return kInf;
  }
  // The first active phase that ends at or after t wins, so on a boundary the earlier phase
  // answers. With phases ending at 1 and 2, t = 1.0000005 still reads the first and t = 1.00001
  // the second. This decides which jerk is returned where the jerk steps.
  for (int i = 0; i < n; ++i) {
    if (ph[i].active && (ph[i].tEnd > t || std::fabs(ph[i].tEnd - t) <= kTimeTol)) {
      return Phase2Der::getValByTime(t, ph[i], order, true);
    }
  }
  // Reached when no active phase covers t, for example in a plan of zero length. The last phase
  // holds the end values even when it is inactive, which is why the planners fill it in either
  // case.
  if (t <= dTimeTotal + kTimeTol) {
    return Phase2Der::getValEnd(ph[n - 1], order);
  }
  return Phase2Der::getValByTime(t, ph[n - 1], order, true);
}

void Segm2Der::reset() {
  for (auto& p : m_phase) p = PhaseDataSVAJ{};
  valD1Max = 0.0;
  dir = 1.0;
  dTimeTotal = -1.0;
}

double Segm2Der::getValByTime(double t, DerivOrder order) const noexcept {
  return getValByTimePhases(m_phase, 5, dTimeTotal, t, order);
}

double Segm2Der::getMaxAbsVal(DerivOrder order) const noexcept {
  if (order != math::DERIV_0 && order != math::DERIV_1) return 0.0;
  return maxAbs(m_phase, 5, order);
}

// The seeds differ by order: a derivative range includes 0 from the start, so derivatives between
// 2 and 5 give a minimum of 0. For the value itself, a segment without active phases returns the
// untouched seeds, +infinity as minimum and -infinity as maximum.
double Segm2Der::getExtremeVal(DerivOrder order, bool max) const noexcept {
  double lo, hi;
  if (order == math::DERIV_0) {
    lo = kInf;
    hi = -kInf;
  } else if (order == math::DERIV_1) {
    lo = 0.0;
    hi = 0.0;
  } else {
    return 0.0;
  }
  bool any;
  extremes(m_phase, 5, order, lo, hi, any);
  return max ? hi : lo;
}

// Works from both ends inwards: phase 1 and phase 5 are settled first, then determinePhases234
// joins them, then times and positions are chained. The start time and start position of phase 1
// are not set here and are taken as found. On failure the phases are partly overwritten while
// dTimeTotal keeps its old value, so results may be read only after success.
MotionResult Segm2Der::determinePhases(double valStart, double valD1Start, double valEnd, double valD1End,
                                       double valD1Max, double valD2Pos, double valD2PosRev, double valD2Neg,
                                       double valD2NegRev) {
  PhaseDataSVAJ* ph = m_phase;
  ph[0].vStart = valStart;
  ph[0].aStart = valD1Start;
  ph[4].vEnd = valEnd;
  ph[4].aEnd = valD1End;
  this->valD1Max = valD1Max;
  // A negative limit of 0 stands for the mirrored positive one. It has to be filled in before the
  // direction is chosen, because s1 and s2 divide by the reverse limits.
  if (valD2Neg == 0.0) valD2Neg = -valD2Pos;
  if (valD2NegRev == 0.0) valD2NegRev = -valD2PosRev;
  // The positive limit alone decides whether a pair is unlimited; the negative one of that pair is
  // then replaced by -infinity too.
  const bool revWithoutD2 = isD2Unlimited(valD2PosRev);
  const bool mainWithoutD2 = isD2Unlimited(valD2Pos);
  if (!revWithoutD2) {
    const double j1 = valD1Start > 0.0 ? valD2NegRev : valD2PosRev;
    const double j2 = valD1End > 0.0 ? valD2PosRev : valD2NegRev;
    // s1 is the value at which the start derivative has been brought to 0, s2 the value from which
    // the end derivative is built up from 0. The direction follows from these two, not from the
    // plain start and end. Start 0 with derivative 2, end 1 with derivative 0 and reverse limits
    // of 1 give s1 = 2 and s2 = 1: stopping already overshoots, so the direction is -1.
    const double s1 = valStart - valD1Start * valD1Start / 2.0 / j1;
    const double s2 = valEnd - valD1End * valD1End / 2.0 / j2;
    dir = s2 > s1 ? 1.0 : -1.0;
    // When both derivatives point towards the end value, they need not pass through 0. From 0 to 3
    // with derivatives 1 and 2, reverse limit 0.5 and main limit 10, s1 = 1 and s2 = -1 would turn
    // the direction round. Going straight from 1 to 2 takes 0.1 and moves the value to 0.15, which
    // leaves room up to 3, so the direction stays +1.
    if ((valStart < valEnd && valD1Start > 0.0 && valD1End > 0.0) ||
        (valStart > valEnd && valD1Start < 0.0 && valD1End < 0.0)) {
      const double d2 = valD1Start <= valD1End ? valD2Pos : valD2Neg;
      // A D2 of 0 (unlimited) steps the derivative at once.
      double x = valStart;
      if (d2 != 0.0 && std::isfinite(d2)) {
        const double dt = (valD1End - valD1Start) / d2;
        x = valStart + valD1Start * dt + d2 * dt * dt / 2.0;
      }
      if (std::fabs(x) <= std::fabs(valEnd)) {
        dir = valStart < valEnd ? 1.0 : -1.0;
      }
    }
  } else {
    dir = valStart < valEnd ? 1.0 : -1.0;
  }
  if (mainWithoutD2) {
    valD2Pos = kInf;
    valD2Neg = -kInf;
  }
  if (revWithoutD2) {
    valD2PosRev = kInf;
    valD2NegRev = -kInf;
  }
  // The outer phases 1 and 5 take the reverse limits, the inner phases 2 and 4 the main ones.
  // Phases 1 and 2 push along the direction, phases 4 and 5 against it.
  if (dir > 0.0) {
    ph[0].jrk = valD2PosRev;
    ph[1].jrk = valD2Pos;
    ph[3].jrk = valD2Neg;
    ph[4].jrk = valD2NegRev;
  } else {
    ph[0].jrk = valD2NegRev;
    ph[1].jrk = valD2Neg;
    ph[3].jrk = valD2Pos;
    ph[4].jrk = valD2PosRev;
  }
  ph[2].jrk = 0.0;
  // A start derivative already beyond the limit has to be lowered to it, so phase 2 changes sign:
  // from 5 down to 2 at -1 takes 3. Phases 2 and 4 then normally have jerks of equal sign, which
  // determinePhases234 takes as a sign to use the limit as plateau.
  if ((dir * valD1Start > 0.0 || std::fabs(valD1Start) <= 1e-10) && std::fabs(valD1Start) > valD1Max) {
    ph[1].jrk = -ph[1].jrk;
  }
  // Phase 1: a derivative against the direction is first taken to 0.
  if (!revWithoutD2 && dir * ph[0].aStart < -1e-10) {
    ph[0].active = true;
    ph[0].dTime = -ph[0].aStart / ph[0].jrk;
    ph[0].aEnd = 0.0;
    ph[0].vEnd = Phase2Der::calcValByHorner(ph[0].dTime, math::DERIV_0, ph[0].jrk, ph[0].aStart, ph[0].vStart, 0.0);
    if (std::fabs(ph[0].vEnd) <= 1e-10) ph[0].vEnd = 0.0;
  } else {
    // Without a reverse limit the derivative drops to 0 in a step; otherwise the start derivative
    // is handed on to phase 2.
    ph[0].active = false;
    ph[0].dTime = 0.0;
    ph[0].vEnd = ph[0].vStart;
    ph[0].aEnd = revWithoutD2 ? 0.0 : ph[0].aStart;
    ph[0].tEnd = ph[0].tStart;
  }
  // Phase 5: the final derivative against the direction.
  if (!revWithoutD2 && dir * ph[4].aEnd < -1e-10) {
    ph[4].active = true;
    ph[4].dTime = ph[4].aEnd / ph[4].jrk;
    ph[4].aStart = 0.0;
    // Evaluated backwards from the end: vEnd = 3, aEnd = -2 and jerk -1 last 2 and give 3 + 2 * (2
    // - 1) = 5 as the start value.
    ph[4].vStart = Phase2Der::calcValByHorner(ph[4].dTime, math::DERIV_0, ph[4].jrk, -ph[4].aEnd, ph[4].vEnd, 0.0);
    if (std::fabs(ph[4].vStart) <= 1e-10) ph[4].vStart = 0.0;
  } else {
    ph[4].active = false;
    ph[4].dTime = 0.0;
    ph[4].vStart = ph[4].vEnd;
    ph[4].aStart = revWithoutD2 ? 0.0 : ph[4].aEnd;
  }
  const MotionResult r = determinePhases234(valD1Max);
  if (ipoFailed(r)) {
    return r;
  }
  chainPhases(ph, 5);
  dTimeTotal = ph[4].tEnd - ph[0].tStart;
  return IPO_OK;
}

MotionResult Segm2Der::determinePhases234(double valD1Max) {
  PhaseDataSVAJ* ph = m_phase;
  const double v1 = ph[0].vEnd, a1 = ph[0].aEnd;
  const double v5 = ph[4].vStart, a5 = ph[4].aStart;
  ph[1].vStart = v1;
  ph[1].aStart = a1;
  ph[1].tStart = ph[0].tEnd;
  ph[3].vEnd = v5;
  ph[3].aEnd = a5;
  // Without a derivative limit the value can change only by a step; a
  // change that needs a derivative has no solution.
  const bool noD1 = !rampTimeIsFinite(v5 - v1, valD1Max);
  // With an infinite jerk the derivative steps to the limit and back, and phase 3 carries the
  // whole change: from 2 to 8 at a limit of 3 it lasts 2. The zero-length neighbours are still
  // filled, because their boundary values can be read.
  if (!std::isfinite(ph[1].jrk)) {
    if (noD1 && std::fabs(v5 - v1) > 1e-12) {
      return IPO_E_NO_SOLUTION;
    }
    const double plateau = valD1Max * dir;
    ph[1].active = false;
    ph[1].dTime = 0.0;
    ph[1].aStart = 0.0;
    ph[1].vEnd = v1;
    ph[1].tEnd = ph[1].tStart;
    ph[1].aEnd = plateau;
    ph[2].active = !noD1;
    ph[2].aStart = ph[2].aEnd = plateau;
    ph[2].vStart = v1;
    ph[2].vEnd = v5;
    ph[2].jrk = 0.0;
    ph[2].dTime = noD1 ? 0.0 : (v5 - v1) / plateau;
    ph[3].active = false;
    ph[3].dTime = 0.0;
    ph[3].aStart = plateau;
    ph[3].aEnd = 0.0;
    ph[3].vStart = ph[3].vEnd = v5;
    return IPO_OK;
  }
  const double j2 = ph[1].jrk;
  const double j4 = ph[3].jrk;
  // Stays infinite when phases 2 and 4 cannot form a peak between them, which forces the plateau
  // at the derivative limit below.
  double peak = kInf;
  if (!(std::fabs(j4 - j2) <= 0.001 || j2 * j4 >= 0.0)) {
    // Square of the derivative at which phase 2 and phase 4 meet without a plateau, from (p^2 -
    // a1^2) / (2 * j2) + (a5^2 - p^2) / (2 * j4) = v5 - v1. With a1 = a5 = 0, jerks 1 and -1 and a
    // change of 4 it is -8 / -2 = 4, so the peak is 2.
    double peak2 = (a1 * a1 * j4 + 2.0 * j2 * j4 * (v5 - v1) - a5 * a5 * j2) / (j4 - j2);
    if (peak2 < 0.0) {
      // Rounding can push a peak of 0 slightly below zero; a larger negative value means that the
      // two ramps cannot join the given ends.
      if (peak2 > -1e-7) {
        peak2 = 0.0;
      } else {
        MATH_TRACE_ERR(
            "determinePhases234, negative value at square root. valStart:%.9e, valD1Start:%.9e, valD2Start:%.9e, "
            "valEnd:%.9e, valD1End:%.9e, valD2End:%.9e, resulting value:%.9e",
            v1, a1, j2, v5, a5, j4, peak2);
        return IPO_E_NO_SOLUTION;
      }
    }
    peak = std::sqrt(peak2);
  }
  double plateau;
  // In the example above a limit of 1 is below the peak of 2: the ramps last 1 and cover 0.5
  // apiece, and the plateau covers the remaining 3 in a time of 3.
  if (peak > std::fabs(valD1Max) + 1e-10) {
    if (noD1) {
      return IPO_E_NO_SOLUTION;
    }
    ph[2].active = true;
    plateau = valD1Max * dir;
  } else {
    ph[2].active = false;
    plateau = peak * dir;
  }
  ph[1].aEnd = ph[3].aStart = plateau;
  ph[2].aStart = ph[2].aEnd = plateau;
  ph[2].jrk = 0.0;
  ph[1].dTime = (plateau - a1) / j2;
  ph[3].dTime = (a5 - plateau) / j4;
  // Phase 2 is evaluated forwards from v1 and phase 4 backwards from v5, so both ends are met
  // exactly and the plateau takes up the difference.
  ph[1].vEnd = ph[2].vStart = Phase2Der::calcValByHorner(ph[1].dTime, math::DERIV_0, j2, a1, v1, 0.0);
  ph[2].vEnd = ph[3].vStart = Phase2Der::calcValByHorner(ph[3].dTime, math::DERIV_0, j4, -a5, v5, 0.0);
  ph[1].active = true;
  ph[3].active = true;
  if (ph[2].active) {
    ph[2].dTime = (ph[2].vEnd - ph[2].vStart) / plateau;
  } else {
    ph[2].dTime = 0.0;
    // Without a plateau the two calculations should give the same value; the mean removes the
    // rounding gap between them.
    const double mean = 0.5 * (ph[1].vEnd + ph[3].vStart);
    ph[1].vEnd = ph[2].vStart = ph[2].vEnd = ph[3].vStart = mean;
  }
  // A ramp this short is dropped, and the plateau boundary moves to the outer value so that the
  // values still join.
  if (std::fabs(ph[1].dTime) <= 1e-6) {
    ph[1].active = false;
    ph[1].dTime = 0.0;
    ph[2].vStart = ph[1].vStart;
  }
  if (std::fabs(ph[3].dTime) <= 1e-6) {
    ph[3].active = false;
    ph[3].dTime = 0.0;
    ph[2].vEnd = ph[3].vEnd;
  }
  return IPO_OK;
}

void Segm2Der3Ph::reset() {
  for (auto& p : m_phase) p = PhaseDataSVAJ{};
  valD1Max = 0.0;
  dir = 1.0;
  dTimeTotal = -1.0;
}

double Segm2Der3Ph::getValByTime(double t, DerivOrder order) const {
  return getValByTimePhases(m_phase, 3, dTimeTotal, t, order);
}

double Segm2Der3Ph::getMaxAbsVal(DerivOrder order) const { return maxAbs(m_phase, 3, order); }

// Unlike Segm2Der this takes the position and jerk orders as well, and the derivative range is not
// widened to include 0.
double Segm2Der3Ph::getExtremeVal(DerivOrder order, bool max) const {
  if (order < math::DERIV_INTEGRAL || order > math::DERIV_2) return 0.0;
  double lo = kInf, hi = -kInf;
  bool any;
  extremes(m_phase, 3, order, lo, hi, any);
  return max ? hi : lo;
}

// Both ends have derivative 0, so one limit serves both ramps and they come out symmetric. The
// start position comes from the caller, while the start time is left as found in phase 1.
MotionResult Segm2Der3Ph::determinePhases(double valStart, double valEnd, double valD1Max, double valD2Max,
                                          double posStart) {
  PhaseDataSVAJ* ph = m_phase;
  ph[0].sStart = posStart;
  ph[0].vStart = valStart;
  ph[0].aStart = 0.0;
  ph[2].vEnd = valEnd;
  ph[2].aEnd = 0.0;
  this->valD1Max = valD1Max;
  const bool noD1 = !rampTimeIsFinite(valEnd - valStart, valD1Max);
  if (noD1 && std::fabs(valEnd - valStart) > 1e-12) {
    return IPO_E_NO_SOLUTION;
  }
  dir = valStart < valEnd ? 1.0 : -1.0;
  const bool withD2 = !isD2Unlimited(valD2Max);
  ph[1].jrk = 0.0;
  ph[0].jrk = withD2 ? dir * std::fabs(valD2Max) : dir * kInf;
  ph[2].jrk = withD2 ? -dir * std::fabs(valD2Max) : -dir * kInf;
  if (withD2) {
    // Two equal ramps cover peak^2 / jerk, so a change of 4 at a limit of 1 peaks at 2. The jerk
    // has the sign of the change, which makes the product non-negative.
    const double peak = std::sqrt(std::fmax((valEnd - valStart) * ph[0].jrk, 0.0));
    double plateau;
    if (noD1) {
      // A change within 1e-12 and no derivative to make it with: a step.
      ph[1].active = false;
      plateau = 0.0;
    } else if (peak > std::fabs(valD1Max) + 1e-10) {
      ph[1].active = true;
      plateau = valD1Max * dir;
    } else {
      ph[1].active = false;
      plateau = peak * dir;
    }
    ph[0].dTime = plateau / ph[0].jrk;
    ph[2].dTime = -plateau / ph[2].jrk;
    ph[0].aEnd = ph[1].aStart = ph[1].aEnd = ph[2].aStart = plateau;
    ph[0].vEnd = ph[1].vStart = Phase2Der::calcValByHorner(ph[0].dTime, math::DERIV_0, ph[0].jrk, 0.0, valStart, 0.0);
    ph[1].vEnd = ph[2].vStart = Phase2Der::calcValByHorner(ph[2].dTime, math::DERIV_0, ph[2].jrk, 0.0, valEnd, 0.0);
    ph[0].active = ph[2].active = true;
    if (ph[1].active) {
      ph[1].dTime = (ph[1].vEnd - ph[1].vStart) / plateau;
    } else {
      ph[1].dTime = 0.0;
      const double mean = 0.5 * (ph[0].vEnd + ph[2].vStart);
      ph[0].vEnd = ph[1].vStart = ph[1].vEnd = ph[2].vStart = mean;
    }
    // Equal start and end values give a peak of 0, so both ramps are dropped here and the segment
    // has zero length.
    if (ph[0].dTime <= 1e-6) {
      ph[0].active = false;
      ph[0].dTime = 0.0;
      ph[0].vEnd = ph[1].vStart = valStart;
    }
    if (ph[2].dTime <= 1e-6) {
      ph[2].active = false;
      ph[2].dTime = 0.0;
      ph[2].vStart = ph[1].vEnd = valEnd;
    }
  } else {
    // The derivative steps to its limit at once, and the middle phase alone makes the change.
    ph[0].active = ph[2].active = false;
    ph[0].dTime = ph[2].dTime = 0.0;
    ph[0].vEnd = valStart;
    ph[2].vStart = valEnd;
    const double plateau = valD1Max * dir;
    ph[1].active = !noD1;
    ph[1].aStart = ph[1].aEnd = plateau;
    ph[1].vStart = valStart;
    ph[1].vEnd = valEnd;
    ph[1].dTime = noD1 ? 0.0 : (valEnd - valStart) / plateau;
    ph[0].aEnd = ph[2].aStart = plateau;
  }
  chainPhases(ph, 3);
  dTimeTotal = ph[2].tEnd - ph[0].tStart;
  return IPO_OK;
}

}  // namespace motion::core::ipo
