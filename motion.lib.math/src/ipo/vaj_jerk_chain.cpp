// Constant-jerk span chains and acceleration pulses.
#include "vaj_jerk_chain.h"

#include <cmath>

namespace motion::core::ipo::vaj {

// Stores the span with the chain's present end state and then moves that end state on by the
// constant-jerk polynomials, so neighbouring spans join without a jump. A zero, negative or NaN
// duration adds nothing and still counts as success; a full chain returns false and stays
// unchanged. From rest, duration 2 and jerk 3 give position 4, velocity 6 and acceleration 6.
bool Chain::append(double duration, double jerk) {
  if (!(duration > 0.0)) {
    return true;
  }
  if (count >= kMaxSpans) {
    return false;
  }
  JerkSpan& p = spans[count++];
  p.duration = duration;
  p.jerk = jerk;
  p.pos = endPos;
  p.vel = endVel;
  p.acc = endAcc;
  const double t = duration;
  endPos = p.pos + t * (p.vel + t * (p.acc / 2.0 + t * jerk / 6.0));
  endVel = p.vel + t * (p.acc + t * jerk / 2.0);
  endAcc = p.acc + t * jerk;
  totalTime += duration;
  return true;
}

void Chain::appendChain(const Chain& other) {
  // Only durations and jerks are taken over; append() integrates them again from this chain's own
  // end state.
  for (std::uint32_t i = 0; i < other.count; ++i) {
    append(other.spans[i].duration, other.spans[i].jerk);
  }
}

void Chain::eval(double t, double& p, double& v, double& a, double& j) const {
  if (t <= 0.0 || count == 0) {
    p = count > 0 ? spans[0].pos : endPos;
    v = count > 0 ? spans[0].vel : endVel;
    a = count > 0 ? spans[0].acc : endAcc;
    j = 0.0;
    return;
  }
  double t0 = 0.0;
  for (std::uint32_t i = 0; i < count; ++i) {
    const JerkSpan& pc = spans[i];
    // A time exactly on a joint belongs to the following span, so its jerk is reported. The last
    // span also takes later times, where tau is held at its duration and the end state comes back.
    if (t < t0 + pc.duration || i + 1 == count) {
      const double tau = std::fmin(t - t0, pc.duration);
      p = pc.pos + tau * (pc.vel + tau * (pc.acc / 2.0 + tau * pc.jerk / 6.0));
      v = pc.vel + tau * (pc.acc + tau * pc.jerk / 2.0);
      a = pc.acc + tau * pc.jerk;
      j = pc.jerk;
      return;
    }
    t0 += pc.duration;
  }
}

double Chain::maxVelocity() const {
  double m = endVel;
  for (std::uint32_t i = 0; i < count; ++i) {
    const JerkSpan& pc = spans[i];
    m = std::fmax(m, pc.vel);
    // Interior extreme where the acceleration passes zero.
    if (pc.jerk != 0.0) {
      const double tz = -pc.acc / pc.jerk;
      if (tz > 0.0 && tz < pc.duration) {
        m = std::fmax(m, pc.vel + tz * (pc.acc + tz * pc.jerk / 2.0));
      }
    }
  }
  return m;
}

namespace {

struct Candidate {
  double p;   // plateau magnitude
  double t2;  // plateau duration
  bool ok;
};

// Pulse of direction d (+1 speeding up) with jerk j and limit lim.
Candidate pulseDir(double dv, double as, double ae, double d, double j, double lim) {
  const double s2 = as * as + ae * ae;
  // Without a plateau the velocity change is d * (2p^2 - as^2 - ae^2) / (2j), solved here for p^2.
  // From and to acceleration 0 with dv = 4 and j = 1, p is 2.
  const double rad = (2.0 * d * j * dv + s2) / 2.0;
  const double need = std::fmax(std::fmax(d * as, d * ae), 0.0);
  Candidate c{0.0, 0.0, false};
  if (rad < 0.0) {
    // Only rounding can make a feasible radicand negative.
    if (rad < -1e-14 * (s2 + 1.0)) return c;
  }
  double p = std::sqrt(std::fmax(rad, 0.0));
  if (p < need) {
    if (need - p > 1e-12 * (need + 1.0)) return c;
    p = need;
  }
  // An end acceleration already beyond the limit raises the cap, since the plateau may not lie
  // below either end.
  const double cap = std::fmax(lim, need);
  if (p > cap) {
    p = cap;
    // The plateau supplies the velocity the two ramps leave over: dv = 4, j = 1 and limit 1 give
    // (4 - 1) / 1 = 3.
    c.t2 = (d * dv - (2.0 * p * p - s2) / (2.0 * j)) / p;
    if (c.t2 < 0.0) c.t2 = 0.0;
  }
  c.p = p;
  c.ok = true;
  return c;
}

Pulse makePulse(const Candidate& c, double as, double ae, double d, double j) {
  Pulse out{};
  out.valid = c.ok;
  // The zeroed pulse has no way and appends no span.
  if (!c.ok) return out;
  out.duration[0] = std::fmax((c.p - d * as) / j, 0.0);
  out.duration[1] = c.t2;
  out.duration[2] = std::fmax((c.p - d * ae) / j, 0.0);
  out.jerk[0] = d * j;
  out.jerk[1] = 0.0;
  out.jerk[2] = -d * j;
  out.time = out.duration[0] + out.duration[1] + out.duration[2];
  return out;
}

}  // namespace

Pulse planPulse(double vs, double as, double ve, double ae, const Limits& l) {
  const double dv = ve - vs;
  const Candidate up = pulseDir(dv, as, ae, 1.0, l.jerkAcc, l.accMax);
  const Candidate dn = pulseDir(dv, as, ae, -1.0, l.jerkDec, l.decMax);
  const Pulse pu = makePulse(up, as, ae, 1.0, l.jerkAcc);
  const Pulse pd = makePulse(dn, as, ae, -1.0, l.jerkDec);
  if (pu.valid && pd.valid) return pu.time <= pd.time ? pu : pd;
  if (pu.valid) return pu;
  if (pd.valid) return pd;
  // Different jerks can leave a gap between the two directions; the smaller
  // jerk closes it.
  const double j = std::fmin(l.jerkAcc, l.jerkDec);
  // With as = 1, ae = 0, jerkAcc = 1 and jerkDec = 2, speeding up needs dv >= 0.5 and slowing down
  // dv <= 0.25. Jerk 1 for both moves the two bounds to 0.5.
  const Candidate up2 = pulseDir(dv, as, ae, 1.0, j, l.accMax);
  if (up2.ok) return makePulse(up2, as, ae, 1.0, j);
  const Candidate dn2 = pulseDir(dv, as, ae, -1.0, j, l.decMax);
  return makePulse(dn2, as, ae, -1.0, j);
}

double pulseWay(const Pulse& p, double vs, double as) {
  double s = 0.0, v = vs, a = as;
  for (int i = 0; i < 3; ++i) {
    const double t = p.duration[i];
    const double j = p.jerk[i];
    s += t * (v + t * (a / 2.0 + t * j / 6.0));
    v += t * (a + t * j / 2.0);
    a += t * j;
  }
  return s;
}

void appendPulse(Chain& c, const Pulse& p) {
  for (int i = 0; i < 3; ++i) {
    c.append(p.duration[i], p.jerk[i]);
  }
}

}  // namespace motion::core::ipo::vaj
