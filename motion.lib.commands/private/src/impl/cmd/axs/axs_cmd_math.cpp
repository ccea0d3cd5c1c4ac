/*
 * Computes where a commanded position lies, how far the interpolation has to travel to it, and
 * whether it is within the position limits. The functions keep no state and hand results back
 * through reference parameters, which count only when the call succeeds. One calculation serves
 * plain absolute, relative and additive commands; the other serves absolute targets on a modulo
 * axis and plans from the point where the axis could stop.
 */
#include "motion/core/cmd/axs/axs_cmd_math.h"

#include <cmath>
#include <limits>

#include "motion/core/modulo/modulo.h"
#include "motion/core/safe_zones/intersection_aabox.h"

namespace motion::core::cmd::axs {

namespace {
using modulo::Modulo;

// Every modulo calculation here depends on this test: zero, a negative value, NaN and infinity are
// refused before they reach a division.
bool validModulo(double m) { return std::isfinite(m) && m > 0.0; }

// a within the rounding tolerance of b, or above it (sign +1) / below it (-1).
bool onSide(double pos, double bound, int side) {
  if (side > 0 ? pos > bound : pos < bound) {
    return true;
  }
  // The tolerance grows with the size of the two values; the second test accepts differences too
  // small for a normal double, where a relative tolerance shrinks to nothing.
  const double diff = std::fabs(pos - bound);
  return diff <= 2.0 * std::numeric_limits<double>::epsilon() * std::fabs(pos + bound) ||
         diff < std::numeric_limits<double>::min();
}
}  // namespace

CmdResult AxsCmdMath::calcIpoDistance(AxsCmdType type, bool buffered, double start, double pending, double value,
                                      double base, bool modulo, double moduloValue, double& target,
                                      double& distance) {
  const double from = buffered ? base : start;
  switch (type) {
    case AxsCmdType::AXS_CMD_POS_ABS:
      if (modulo) {
        if (!validModulo(moduloValue)) {
          return ERR_PARAM_ERR_ID;
        }
        target = Modulo::calcModulo(value, moduloValue);
        distance = Modulo::calcShortestWay(from, target, moduloValue) - from;
      } else {
        target = value;
        distance = target - from;
      }
      return STS_OK;
    case AxsCmdType::AXS_CMD_POS_REL:
      target = from + value;
      distance = value;
      return STS_OK;
    case AxsCmdType::AXS_CMD_POS_ADD:
      target = base + value;
      // Unbuffered, the rest of the running motion is added: at 70 with target 100 and 30 pending,
      // a value of 50 gives target 150 and distance 80.
      distance = buffered ? target - base : value + pending;
      return STS_OK;
    default:
      return ERR_NOK;
  }
}

CmdResult AxsCmdMath::calcIpoDistanceForPosAbsModuloAxis(const ModuloInput& in, double& target, double& distance) {
  const double m = in.moduloValue;
  if (!validModulo(m)) {
    return ERR_PARAM_ERR_ID;
  }
  const double vel = in.buffered ? 0.0 : in.vel;
  const double acc = in.buffered ? 0.0 : in.acc;
  // Moving without deceleration never stops (the braking distance answers
  // 0 for it): no distance can be computed.
  if (std::fabs(vel) >= 1e-6 && !(in.dec >= 1e-6)) {
    return ERR_PARAM_ERR_ID;
  }
  const double braking = CollisionAvoidance::getBrakingDistance(vel, acc, in.dec, in.jerkDec);
  if (!std::isfinite(braking)) {
    return ERR_PARAM_ERR_ID;
  }
  // The way is measured from the stopping point. With start 350, braking 20 and modulo 360 it is
  // 10; a target of 5 gives delta -5 and a distance of 15 from the start.
  const double s = Modulo::calcModulo(in.start + braking, m);
  double t = Modulo::calcModulo(in.value, m);
  const double delta = Modulo::calcShortestWay(s, t, m) - s;
  double d = braking + delta;

  CmdPosAbsDir dir = in.direction;
  // Inside the window the requested direction is ignored, so an axis stopping almost on its target
  // does not make a whole extra turn.
  if (dir == CmdPosAbsDir::SHORTEST_WAY || std::fabs(delta) <= in.window) {
    target = t;
    distance = d;
    return STS_OK;
  }
  if (dir == CmdPosAbsDir::CURRENT_DIRECTION) {
    if (std::fabs(vel) > 1e-9 || std::fabs(acc) > 1e-7) {
      dir = vel > 0.0 ? CmdPosAbsDir::POSITIVE_DIRECTION : CmdPosAbsDir::NEGATIVE_DIRECTION;
    } else {
      target = t;
      distance = d;
      return STS_OK;
    }
  }
  if (dir == CmdPosAbsDir::POSITIVE_DIRECTION) {
    // A target behind the stopping point moves on by whole turns. Braking 20 and distance 15 with
    // modulo 360 give one turn: distance 375, and target 5 becomes 365, no longer reduced. The
    // loop catches rounding that leaves the distance still short.
    if (braking > d) {
      const double turns = std::ceil((braking - d) / m);
      d += turns * m;
      t += turns * m;
      while (braking > d) {
        d += m;
        t += m;
      }
    }
  } else {
    if (braking < d) {
      const double turns = std::ceil((d - braking) / m);
      d -= turns * m;
      t -= turns * m;
      while (braking < d) {
        d -= m;
        t -= m;
      }
    }
  }
  target = t;
  distance = d;
  return STS_OK;
}

// Returns -1 below, 1 above and 0 within the limits; NaN counts as below. An accepted value just
// outside a limit is pulled onto it, a refused one is left unchanged for the caller's message.
int AxsCmdMath::checkAbsPosLimit(double& pos, double min, double max) {
  if (!std::isfinite(pos)) {
    return (std::isnan(pos) || pos < 0.0) ? -1 : 1;
  }
  if (!onSide(pos, min, +1)) {
    return -1;
  }
  if (!onSide(pos, max, -1)) {
    return 1;
  }
  pos = pos < min ? min : (pos > max ? max : pos);
  return 0;
}

}  // namespace motion::core::cmd::axs
