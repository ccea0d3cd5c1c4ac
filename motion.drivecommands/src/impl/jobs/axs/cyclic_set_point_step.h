#pragma once
// One cycle of the cyclic set-point: backward differences over one cycle
// from the last accepted values, and the limit check with its margin.

#include <cmath>

namespace motion::drivecmd::job::axs {

struct Trajectory {
  double pos = 0.0;
  double vel = 0.0;
  double acc = 0.0;
  double jrk = 0.0;
};

struct SetPointLimits {
  double velPos = 0.0;
  double velNeg = 0.0;
  double acc = 0.0;
  double dec = 0.0;
};

inline constexpr double SET_POINT_MARGIN = 1e-6;

// The trajectory that the set-point sp gives after one cycle dt; on a
// modulo axis the velocity takes the short way round.
inline Trajectory calcVelAccJrk(double sp, const Trajectory& t, bool modulo, double m, double dt) {
  double vel = (sp - t.pos) / dt;
  if (modulo && m > 0.0) {
    const double d = sp - (t.pos + t.vel * dt);
    if (std::fabs(d) > m / 2.0) vel = (sp - m * std::round(d / m) - t.pos) / dt;
  }
  const double acc = (vel - t.vel) / dt;
  return {sp, vel, acc, (acc - t.acc) / dt};
}

inline bool withinLimits(const Trajectory& n, const SetPointLimits& l) {
  return !(n.vel > l.velPos + SET_POINT_MARGIN || n.vel < -(l.velNeg + SET_POINT_MARGIN) ||
           n.acc > l.acc + SET_POINT_MARGIN || n.acc < -(l.dec + SET_POINT_MARGIN));
}

// Detailed code of a refused set-point: acceleration first, without margin.
inline unsigned violationCode(const Trajectory& n, const SetPointLimits& l) {
  if (n.acc > l.acc || n.acc < -l.dec) return n.acc > 0.0 ? 0x0C560101u : 0x0C560102u;
  return 0x0C560100u;
}

inline double reduceModulo(double v, double m) {
  if (!(m > 0.0)) return v;
  double r = std::fmod(v, m);
  if (r < 0.0) r += m;
  return r;
}

}  // namespace motion::drivecmd::job::axs
