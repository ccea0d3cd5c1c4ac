#pragma once
// How dangerous the relation of two axes on one line is, from their
// positions, targets and signed braking distances. Pure functions: the
// caller hands the previous state back in. Defined here, in the header,
// because the collision-avoidance extension grades with the same rules and
// reaches the kernel only through its tables.

#include <cfenv>
#include <cmath>
#include <cstdint>

namespace motion::collision_avoidance {
class CollisionAvoidance;
}

namespace motion::core::collision_avoidance {

enum CollisionGuardState : std::uint32_t {
  MONITORING = 0,
  TARGETS_CROSSING = 1,
  SYNC_ADVICE = 2,
  SLOWDOWN_ADVICE = 3,
  STOP = 4,
  EMERGENCY_STOP = 5,
  UNKNOWN = 6,
};

// "monitoring" ... "unknown"; the empty text beyond.
inline const char* collisionGuardStateText(std::uint32_t state) {
  static const char* const texts[] = {"monitoring", "targets crossing", "sync advice",   "slowdown advice",
                                      "stop",       "emergency stop",   "unknown"};
  return state < sizeof(texts) / sizeof(texts[0]) ? texts[state] : "";
}

struct CollisionGuardParams {
  double emergencyStopDist = 0.0;
  double stopDist = 0.0;
  double slowdownDist = 0.0;
  double syncDist = 0.0;
  double ownPos = 0.0;
  double ownTargetPos = 0.0;
  double ownBrakingDist = 0.0;  // signed: the sign is the direction of motion
  double otherPos = 0.0;
  double otherTargetPos = 0.0;
  double otherBrakingDist = 0.0;
  double hysteresis = 0.0;
  CollisionGuardState prevState = MONITORING;
};

enum AxsSituation : std::uint32_t {
  HEAD_TO_HEAD = 3,
  HEAD_TO_TAIL = 4,
};

class CollisionAvoidance {
 public:
  // Unknown when a value is no finite number: the rules would grade a gap
  // of NaN as no danger.
  static CollisionGuardState getCollisionGuardState(const CollisionGuardParams& p);
  static CollisionGuardState getCollisionGuardStateH2H(const CollisionGuardParams& p);
  static CollisionGuardState getCollisionGuardStateH2T(const CollisionGuardParams& p);
  static CollisionGuardState getCollisionGuardStateTargetsCrossing(const CollisionGuardParams& p,
                                                                   AxsSituation situation);
  static CollisionGuardState applyHysteresis(CollisionGuardState state, const CollisionGuardParams& p,
                                             AxsSituation situation);
  static bool prevStateIsMoreSevere(std::uint32_t previous, std::uint32_t state);
  // 0 standing (|d| below 1e-6), 1 positive, 2 otherwise.
  static std::uint32_t getDirection(double brakingDistance);

 private:
  // The extension grades with the same rules.
  friend class motion::collision_avoidance::CollisionAvoidance;
  // The rules alone, for finite values.
  [[gnu::visibility("hidden")]] static CollisionGuardState classify(const CollisionGuardParams& p);
  static constexpr double ZERO = 1e-6;
  static constexpr double MARGIN = 1e-6;
  // Up to this no sum of the rules can overflow.
  static constexpr double TAME = 1e300;
  static double gapOf(const CollisionGuardParams& p) { return std::fabs(p.ownPos - p.otherPos); }
};

// Quiet comparisons throughout: a NaN handed to one of the parts directly
// compares false without raising a flag in the caller's thread.

inline std::uint32_t CollisionAvoidance::getDirection(double d) {
  if (std::isless(std::fabs(d), ZERO)) return 0;
  return std::isgreater(d, 0.0) ? 1 : 2;
}

inline bool CollisionAvoidance::prevStateIsMoreSevere(std::uint32_t previous, std::uint32_t state) {
  switch (state) {
    case MONITORING:
    case TARGETS_CROSSING:
      return true;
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

inline CollisionGuardState CollisionAvoidance::applyHysteresis(CollisionGuardState state,
                                                               const CollisionGuardParams& p,
                                                               AxsSituation situation) {
  const double g = gapOf(p);
  const double h = std::fabs(p.hysteresis);
  const double a = std::fabs(p.ownBrakingDist);
  const double x = situation == HEAD_TO_HEAD   ? std::fabs(p.otherBrakingDist)
                   : situation == HEAD_TO_TAIL ? -std::fabs(p.otherBrakingDist)
                                               : 0.0;
  const std::uint32_t prev = p.prevState;
  double threshold = 0.0;
  switch (prev) {
    case SYNC_ADVICE:
      threshold = std::fabs(p.syncDist);
      break;
    case SLOWDOWN_ADVICE:
      threshold = std::fabs(p.slowdownDist);
      break;
    case STOP:
      threshold = std::fabs(p.stopDist);
      break;
    case EMERGENCY_STOP: {
      const double reach = situation == HEAD_TO_HEAD ? std::fabs(p.emergencyStopDist) + a + x + h
                                                     : std::fabs(p.emergencyStopDist) + a + h;
      return std::isless(g, reach + MARGIN) ? EMERGENCY_STOP : state;
    }
    default:
      return state;
  }
  if (prevStateIsMoreSevere(prev, state) && std::isless(g, threshold + a + x + h + MARGIN)) {
    return static_cast<CollisionGuardState>(prev);
  }
  return state;
}

inline CollisionGuardState CollisionAvoidance::getCollisionGuardStateTargetsCrossing(const CollisionGuardParams& p,
                                                                                     AxsSituation situation) {
  const std::uint32_t d = getDirection(p.ownBrakingDist);
  const bool crossing =
      (d == 1 && std::isless(p.ownPos, p.otherPos) && std::isgreaterequal(p.ownTargetPos, p.otherTargetPos)) ||
      (d == 2 && std::isgreater(p.ownPos, p.otherPos) && std::islessequal(p.ownTargetPos, p.otherTargetPos));
  return applyHysteresis(crossing ? TARGETS_CROSSING : MONITORING, p, situation);
}

inline CollisionGuardState CollisionAvoidance::getCollisionGuardStateH2H(const CollisionGuardParams& p) {
  const double a = std::fabs(p.ownBrakingDist);
  const double b = std::fabs(p.otherBrakingDist);
  const double g = gapOf(p);
  if (std::isgreater(std::fabs(p.emergencyStopDist) + a + b, g)) return EMERGENCY_STOP;
  if (std::isless(g, std::fabs(p.stopDist) + a + b)) return applyHysteresis(STOP, p, HEAD_TO_HEAD);
  if (std::isless(g, std::fabs(p.slowdownDist) + a + b)) return applyHysteresis(SLOWDOWN_ADVICE, p, HEAD_TO_HEAD);
  return getCollisionGuardStateTargetsCrossing(p, HEAD_TO_HEAD);
}

inline CollisionGuardState CollisionAvoidance::getCollisionGuardStateH2T(const CollisionGuardParams& p) {
  const double a = std::fabs(p.ownBrakingDist);
  const double c = std::fabs(p.otherBrakingDist);
  const double g = gapOf(p);
  if (std::isgreater(std::fabs(p.emergencyStopDist) + a, g)) return EMERGENCY_STOP;
  if (std::isless(g, std::fabs(p.stopDist) + a - c)) return applyHysteresis(STOP, p, HEAD_TO_TAIL);
  if (std::isless(g, std::fabs(p.syncDist) + a - c)) return applyHysteresis(SYNC_ADVICE, p, HEAD_TO_TAIL);
  return getCollisionGuardStateTargetsCrossing(p, HEAD_TO_TAIL);
}

inline CollisionGuardState CollisionAvoidance::classify(const CollisionGuardParams& p) {
  const std::uint32_t own = getDirection(p.ownBrakingDist);
  if (own == 0) return MONITORING;
  const bool ownBelow = std::isless(p.ownPos, p.otherPos);
  if ((own == 2 && ownBelow) || (own == 1 && !ownBelow)) {
    return MONITORING;  // moving away from the other axis
  }
  return own == getDirection(p.otherBrakingDist) ? getCollisionGuardStateH2T(p) : getCollisionGuardStateH2H(p);
}

inline CollisionGuardState CollisionAvoidance::getCollisionGuardState(const CollisionGuardParams& p) {
  const double values[] = {p.emergencyStopDist, p.stopDist,         p.slowdownDist,   p.syncDist,
                           p.ownPos,   p.ownTargetPos,            p.ownBrakingDist, p.otherPos,
                           p.otherTargetPos,   p.otherBrakingDist, p.hysteresis};
  bool tame = true;
  for (double v : values) {
    if (!std::isfinite(v)) return UNKNOWN;
    if (std::fabs(v) > TAME) tame = false;
  }
  if (tame) return classify(p);
  // Sums of huge values overflow; the flag would be fatal in a motion
  // cycle of the caller. Comparing the infinite sums still grades right.
  std::fenv_t env;
  std::feholdexcept(&env);
  const CollisionGuardState state = classify(p);
  std::fesetenv(&env);
  return state;
}

}  // namespace motion::core::collision_avoidance
