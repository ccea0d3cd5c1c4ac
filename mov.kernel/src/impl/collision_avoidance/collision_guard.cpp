/*
 * Classifies how close an axis is to a neighbouring axis by comparing the gap between them with
 * configured distances widened by braking distances. getCollisionGuardState() is the entry: it
 * rejects non-finite input, drops cases without approach and picks the head-to-head or
 * head-to-tail rules. Those test from the most severe state down and fall through to the target
 * crossing check. Nothing is stored here; the caller passes the last result back in previousState,
 * which applyHysteresis() uses to delay a return to a milder state.
 */
#include "motion/core/collision_avoidance/collision_guard.h"

#include <cmath>

namespace motion::core::collision_avoidance {

namespace {
constexpr double ZERO = 1e-6;
constexpr double MARGIN = 1e-6;
double gapOf(const CollisionGuardParams& p) { return std::fabs(p.ownPosition - p.otherPosition); }
}  // namespace

const char* collisionGuardStateText(std::uint32_t state) {
  static const char* const texts[] = {"monitoring", "targets crossing", "sync advice",   "slowdown advice",
                                      "stop",       "emergency stop",   "unknown"};
  // The value is used as an index, so the texts must stay in the order of the state values; 7 and
  // above give an empty text.
  return state < sizeof(texts) / sizeof(texts[0]) ? texts[state] : "";
}

// Gives 1 for upward, 2 for downward and 0 for standstill: 0.5 gives 1, -0.5 gives 2, 5e-7 gives
// 0.
std::uint32_t CollisionAvoidance::getDirection(double d) {
  if (std::isnan(d) || std::fabs(d) < ZERO) {
    return 0;  // NaN has no direction; tested first so no flag is raised
  }
  return d > 0.0 ? 1 : 2;
}

bool CollisionAvoidance::prevStateIsMoreSevere(std::uint32_t previous, std::uint32_t state) {
  switch (state) {
    case MONITORING:
    case TARGETS_CROSSING:
      return true;
    // The two advice states share one rank, so neither holds back the other.
    case SYNC_ADVICE:
    case SLOWDOWN_ADVICE:
      return previous == STOP || previous == EMERGENCY_STOP;
    case STOP:
    case EMERGENCY_STOP:
      return previous == EMERGENCY_STOP;
    default:
      return true;
  }
}

// Keeps the previous state until the gap has grown past its entry limit by the hysteresis. Head to
// tail with stop distance 10, own braking 5, other braking 2 and hysteresis 1, STOP is entered
// below 13 and held up to about 14.
CollisionGuardState CollisionAvoidance::applyHysteresis(CollisionGuardState state, const CollisionGuardParams& p,
                                                        AxsSituation situation) {
  const double g = gapOf(p);
  const double h = std::fabs(p.hysteresis);
  const double a = std::fabs(p.ownBrakingDistance);
  const double x = situation == HEAD_TO_HEAD   ? std::fabs(p.otherBrakingDistance)
                   : situation == HEAD_TO_TAIL ? -std::fabs(p.otherBrakingDistance)
                                               : 0.0;
  const std::uint32_t prev = p.previousState;
  double threshold = 0.0;
  switch (prev) {
    case SYNC_ADVICE:
      threshold = std::fabs(p.syncDistance);
      break;
    case SLOWDOWN_ADVICE:
      threshold = std::fabs(p.slowdownDistance);
      break;
    case STOP:
      threshold = std::fabs(p.stopDistance);
      break;
    case EMERGENCY_STOP: {
      // Matches the entry tests: the other braking distance counts head to head but not head to
      // tail.
      const double reach = situation == HEAD_TO_HEAD ? std::fabs(p.eStopDistance) + a + x + h
                                                     : std::fabs(p.eStopDistance) + a + h;
      return g < reach + MARGIN ? EMERGENCY_STOP : state;
    }
    default:
      return state;
  }
  if (prevStateIsMoreSevere(prev, state) && g < threshold + a + x + h + MARGIN) {
    return static_cast<CollisionGuardState>(prev);
  }
  return state;
}

CollisionGuardState CollisionAvoidance::getCollisionGuardStateTargetsCrossing(const CollisionGuardParams& p,
                                                                              AxsSituation situation) {
  const std::uint32_t d = getDirection(p.ownBrakingDistance);
  // Equal targets count as crossing too. Own axis at 0 going up to 50, other at 20 with target 40:
  // 50 is not below 40, so the targets cross.
  const bool crossing = (d == 1 && p.ownPosition < p.otherPosition && !(p.ownTarget < p.otherTarget)) ||
                        (d == 2 && p.ownPosition > p.otherPosition && !(p.ownTarget > p.otherTarget));
  return applyHysteresis(crossing ? TARGETS_CROSSING : MONITORING, p, situation);
}

CollisionGuardState CollisionAvoidance::getCollisionGuardStateH2H(const CollisionGuardParams& p) {
  const double a = std::fabs(p.ownBrakingDistance);
  const double b = std::fabs(p.otherBrakingDistance);
  const double g = gapOf(p);
  // Both axes close the gap, so both braking distances add up: with 1 + 5 + 4 the emergency stop
  // starts below a gap of 10. It needs no hysteresis, as no state ranks above it.
  if (std::fabs(p.eStopDistance) + a + b > g) return EMERGENCY_STOP;
  if (g < std::fabs(p.stopDistance) + a + b) return applyHysteresis(STOP, p, HEAD_TO_HEAD);
  if (g < std::fabs(p.slowdownDistance) + a + b) return applyHysteresis(SLOWDOWN_ADVICE, p, HEAD_TO_HEAD);
  return getCollisionGuardStateTargetsCrossing(p, HEAD_TO_HEAD);
}

CollisionGuardState CollisionAvoidance::getCollisionGuardStateH2T(const CollisionGuardParams& p) {
  const double a = std::fabs(p.ownBrakingDistance);
  const double c = std::fabs(p.otherBrakingDistance);
  const double g = gapOf(p);
  // The other axis moves ahead in the same direction, so its braking distance is subtracted from
  // the limits below. The emergency limit leaves it out and thus still holds if the other axis
  // stops at once.
  if (std::fabs(p.eStopDistance) + a > g) return EMERGENCY_STOP;
  if (g < std::fabs(p.stopDistance) + a - c) return applyHysteresis(STOP, p, HEAD_TO_TAIL);
  if (g < std::fabs(p.syncDistance) + a - c) return applyHysteresis(SYNC_ADVICE, p, HEAD_TO_TAIL);
  return getCollisionGuardStateTargetsCrossing(p, HEAD_TO_TAIL);
}

CollisionGuardState CollisionAvoidance::getCollisionGuardState(const CollisionGuardParams& p) {
  // A value that is no number cannot be classified; comparing it would
  // raise a floating-point flag in the caller's thread.
  const double values[] = {p.eStopDistance, p.stopDistance,         p.slowdownDistance, p.syncDistance,
                           p.ownPosition,   p.ownTarget,            p.ownBrakingDistance, p.otherPosition,
                           p.otherTarget,   p.otherBrakingDistance, p.hysteresis};
  for (double v : values) {
    if (!std::isfinite(v)) {
      return UNKNOWN;
    }
  }
  const std::uint32_t own = getDirection(p.ownBrakingDistance);
  if (own == 0) {
    return MONITORING;
  }
  const bool ownBelow = p.ownPosition < p.otherPosition;
  if ((own == 2 && ownBelow) || (own == 1 && !ownBelow)) {
    return MONITORING;  // moving away from the other axis
  }
  // A standing other axis has direction 0, which differs from own, so it takes the head-to-head
  // rules with a braking distance near zero.
  return own == getDirection(p.otherBrakingDistance) ? getCollisionGuardStateH2T(p) : getCollisionGuardStateH2H(p);
}

}  // namespace motion::core::collision_avoidance
