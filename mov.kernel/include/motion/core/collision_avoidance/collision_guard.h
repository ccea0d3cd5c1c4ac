#pragma once
// How dangerous the relation of two axes on one line is, from their
// positions, targets and signed braking distances. Pure functions: the
// caller hands the previous state back in.

#include <cstdint>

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
const char* collisionGuardStateText(std::uint32_t state);

struct CollisionGuardParams {
  double eStopDistance = 0.0;
  double stopDistance = 0.0;
  double slowdownDistance = 0.0;
  double syncDistance = 0.0;
  double ownPosition = 0.0;
  double ownTarget = 0.0;
  double ownBrakingDistance = 0.0;  // signed: the sign is the direction of motion
  double otherPosition = 0.0;
  double otherTarget = 0.0;
  double otherBrakingDistance = 0.0;
  double hysteresis = 0.0;
  std::uint32_t previousState = MONITORING;
};

enum AxsSituation : std::uint32_t {
  HEAD_TO_HEAD = 3,
  HEAD_TO_TAIL = 4,
};

class CollisionAvoidance {
 public:
  static CollisionGuardState getCollisionGuardState(const CollisionGuardParams& p);
  static CollisionGuardState getCollisionGuardStateH2H(const CollisionGuardParams& p);
  static CollisionGuardState getCollisionGuardStateH2T(const CollisionGuardParams& p);
  static CollisionGuardState getCollisionGuardStateTargetsCrossing(const CollisionGuardParams& p,
                                                                   AxsSituation situation);
  static CollisionGuardState applyHysteresis(CollisionGuardState state, const CollisionGuardParams& p,
                                             AxsSituation situation);
  static bool prevStateIsMoreSevere(std::uint32_t previous, std::uint32_t state);
  // 0 standing (|d| below 1e-6), 1 positive, 2 negative.
  static std::uint32_t getDirection(double brakingDistance);
};

}  // namespace motion::core::collision_avoidance
