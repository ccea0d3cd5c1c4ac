// Bridging between direct transition and ramps, and shortening.
#include <algorithm>
#include <cmath>

#include "motion/core/math/math_basic.h"
#include "vaj_plan.h"

namespace motion::core::ipo::vaj {

double twoRampWay(const Problem& p, double vp, Pulse& r1, Pulse& r2) {
  r1 = planPulse(p.vs, p.as, vp, 0.0, p.lim);
  r2 = planPulse(vp, 0.0, p.ve, p.ae, p.lim);
  return pulseWay(r1, p.vs, p.as) + pulseWay(r2, vp, 0.0);
}

void buildTwoRamps(Chain& c, const Problem& p, const Pulse& r1, const Pulse& r2, double vp, double cruiseWay) {
  (void)cruiseWay;
  // The cruise is sized from the chain itself, so that rounding in the
  // ramps does not move the end position.
  Chain probe;
  probe.start(p.vs, p.as);
  appendPulse(probe, r1);
  const double vJoint = probe.endVel;
  appendPulse(probe, r2);
  const double rest = p.s - probe.endPos;
  c.start(p.vs, p.as);
  appendPulse(c, r1);
  if (rest > 0.0 && vJoint > 0.0 && vp > 0.0) {
    c.append(rest / vJoint, 0.0);
  }
  appendPulse(c, r2);
}

bool fitPeakVelocity(const Problem& p, double lo, double hi, Chain& out, double& peak) {
  Pulse r1{}, r2{};
  if (!(lo <= hi) || twoRampWay(p, lo, r1, r2) > p.s) {
    return false;
  }
  const auto way = [&](double vp) { return twoRampWay(p, vp, r1, r2); };
  lo = largestFit(way, lo, hi, p.s, 1e-13 * std::fmax(1.0, p.s));
  const double w = twoRampWay(p, lo, r1, r2);
  // The rounding rest becomes a cruise of zero duration.
  buildTwoRamps(out, p, r1, r2, lo, lo > 1e-9 ? p.s - w : 0.0);
  peak = lo;
  return true;
}

namespace {

// Start acceleration taken partly towards 0 (fraction u), then the direct
// transition.
double prefixWay(const Problem& p, double u, Pulse& rest, double& t0, double& j0) {
  // The jerk of the ramp that takes the start acceleration to 0.
  j0 = p.as < 0.0 ? p.lim.jerkAcc : -p.lim.jerkAcc;
  const double aStar = p.as * (1.0 - u);
  t0 = (aStar - p.as) / j0;
  const double v = p.vs + t0 * (p.as + t0 * j0 / 2.0);
  const double s0 = t0 * (p.vs + t0 * (p.as / 2.0 + t0 * j0 / 6.0));
  rest = planPulse(v, aStar, p.ve, p.ae, p.lim);
  return s0 + pulseWay(rest, v, aStar);
}

bool bridgeFromStart(const Problem& p, Chain& out) {
  if (p.as == 0.0) {
    return false;
  }
  Pulse rest{};
  double t0 = 0.0, j0 = 0.0;
  double lo = 0.0, hi = 1.0;
  if (prefixWay(p, lo, rest, t0, j0) > p.s || prefixWay(p, hi, rest, t0, j0) < p.s) {
    return false;
  }
  for (int i = 0; i < 200; ++i) {
    const double mid = 0.5 * (lo + hi);
    if (!(mid > lo && mid < hi)) break;
    if (prefixWay(p, mid, rest, t0, j0) <= p.s) {
      lo = mid;
    } else {
      hi = mid;
    }
  }
  const double w = prefixWay(p, lo, rest, t0, j0);
  out.start(p.vs, p.as);
  out.append(t0, j0);
  appendPulse(out, rest);
  return std::fabs(w - p.s) <= 1e-12 * std::fmax(1.0, p.s);
}

// The same chain run backwards in time, started from (vs, as).
void reverseChain(const Chain& in, double vs, double as, Chain& out) {
  out.start(vs, as);
  for (std::uint32_t i = in.count; i > 0; --i) {
    out.append(in.spans[i - 1].duration, in.spans[i - 1].jerk);
  }
}

}  // namespace

bool bridgeTransition(const Problem& p, Chain& out) {
  const double vsZero = velAtZeroAcc(p.vs, p.as, p.lim.jerkAcc);
  const double veZero = p.ve - p.ae * std::fabs(p.ae) / (2.0 * p.lim.jerkDec);
  if (vsZero >= veZero) {
    return bridgeFromStart(p, out);
  }
  // Mirror in time: the end becomes the start, speeding up and slowing
  // down exchange their limits.
  const Problem r{p.s, p.ve, -p.ae, p.vs, -p.as, p.vc, reversed(p.lim)};
  Chain tmp;
  if (!bridgeFromStart(r, tmp)) {
    return false;
  }
  reverseChain(tmp, p.vs, p.as, out);
  return true;
}

bool insertCruiseAtZeroAcc(const Chain& direct, double s, Chain& out) {
  // Candidate joints: span boundaries with acceleration 0 and interior
  // zero crossings of the acceleration; the fastest one takes the cruise.
  double bestVel = 1e-9;
  std::int32_t bestPiece = -1;
  double bestTau = 0.0;
  for (std::uint32_t i = 0; i <= direct.count; ++i) {
    const bool end = i == direct.count;
    const double a = end ? direct.endAcc : direct.spans[i].acc;
    const double v = end ? direct.endVel : direct.spans[i].vel;
    if (std::fabs(a) <= 1e-12 && v > bestVel) {
      bestVel = v;
      bestPiece = static_cast<std::int32_t>(i);
      bestTau = 0.0;
    }
    if (end) break;
    const JerkSpan& pc = direct.spans[i];
    if (pc.jerk != 0.0) {
      const double tz = -pc.acc / pc.jerk;
      if (tz > 0.0 && tz < pc.duration) {
        const double vz = pc.vel + tz * (pc.acc + tz * pc.jerk / 2.0);
        if (vz > bestVel) {
          bestVel = vz;
          bestPiece = static_cast<std::int32_t>(i);
          bestTau = tz;
        }
      }
    }
  }
  if (bestPiece < 0) {
    return false;
  }
  const double rest = s - direct.endPos;
  out.start(direct.count > 0 ? direct.spans[0].vel : direct.endVel, direct.count > 0 ? direct.spans[0].acc : direct.endAcc);
  for (std::uint32_t i = 0; i < direct.count; ++i) {
    const JerkSpan& pc = direct.spans[i];
    if (static_cast<std::int32_t>(i) == bestPiece) {
      out.append(bestTau, pc.jerk);
      out.append(rest / bestVel, 0.0);
      out.append(pc.duration - bestTau, pc.jerk);
    } else {
      out.append(pc.duration, pc.jerk);
    }
  }
  if (bestPiece == static_cast<std::int32_t>(direct.count)) {
    out.append(rest / bestVel, 0.0);
  }
  return std::fabs(out.endPos - s) <= 1e-12 * std::fmax(1.0, s);
}

bool shortenTransition(const Chain& direct, double s, Chain& out) {
  out.start(direct.count > 0 ? direct.spans[0].vel : direct.endVel, direct.count > 0 ? direct.spans[0].acc : direct.endAcc);
  for (std::uint32_t i = 0; i < direct.count; ++i) {
    const JerkSpan& pc = direct.spans[i];
    const double c[4] = {pc.pos - s, pc.vel, pc.acc / 2.0, pc.jerk / 6.0};
    const double range[2] = {0.0, pc.duration};
    double roots[3];
    const std::int32_t n = math::MathBasicRoots::solve3DegreePolyAnalytical(c, range, roots);
    const double pEnd = pc.pos + pc.duration * (pc.vel + pc.duration * (pc.acc / 2.0 + pc.duration * pc.jerk / 6.0));
    if (n > 0 || pEnd >= s) {
      double t = n > 0 ? std::clamp(roots[0], 0.0, pc.duration) : pc.duration;
      // A few Newton steps polish the root to the rounding of the way.
      for (int k = 0; k < 4; ++k) {
        const double f = pc.pos + t * (pc.vel + t * (pc.acc / 2.0 + t * pc.jerk / 6.0)) - s;
        const double df = pc.vel + t * (pc.acc + t * pc.jerk / 2.0);
        if (df == 0.0) break;
        t = std::clamp(t - f / df, 0.0, pc.duration);
      }
      out.append(t, pc.jerk);
      return true;
    }
    out.append(pc.duration, pc.jerk);
  }
  return false;
}

}  // namespace motion::core::ipo::vaj
