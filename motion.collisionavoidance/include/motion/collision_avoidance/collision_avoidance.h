#pragma once
// The collision guard: grades how dangerously the guarded object
// approaches another object on the same line, with hysteresis through the
// caller's previous state, and reacts on the guarded object. Keeps no
// memory between evaluations.

#include <atomic>
#include <cstdint>

#include "motion/core/bundle_if/motion_cmd_if_c.h"
#include "motion/core/collision_avoidance/collision_guard.h"
#include "motion/core/system/motion_sys.h"

namespace motion::collision_avoidance {

using core::collision_avoidance::CollisionGuardParams;
using core::collision_avoidance::CollisionGuardState;
using MotionResult = std::uint32_t;

inline constexpr MotionResult CA_OK = 0;
inline constexpr MotionResult CA_FAILED = 0xF0000001;
inline constexpr MotionResult CA_NO_INTERFACE = 0xF0000004;
inline constexpr MotionResult CA_NOT_FOUND = 0xF0000005;

// The word of the kernel's system table that names an object.
inline constexpr std::size_t SYS_IF_GET_MOTION_OBJECT = 32;
// The word the kernel fills with its own guard evaluation.
inline constexpr std::size_t SYS_IF_GET_COLLISION_GUARD_STATE = 46;

using core::collision_avoidance::collisionGuardStateText;

class ICollisionAvoidance {
 public:
  virtual ~ICollisionAvoidance() = default;
  virtual CollisionGuardState getCollisionGuardState(const CollisionGuardParams& params) const = 0;
  virtual MotionResult collisionAvoidance(const char* name, CollisionGuardState previous,
                                          CollisionGuardState state) = 0;
  virtual MotionResult start() = 0;
};

class CollisionAvoidance : public ICollisionAvoidance {
 public:
  enum AxsSituation : std::uint32_t {
    H2H = core::collision_avoidance::HEAD_TO_HEAD,
    H2T = core::collision_avoidance::HEAD_TO_TAIL,
  };

  CollisionGuardState getCollisionGuardState(const CollisionGuardParams& params) const override;
  MotionResult collisionAvoidance(const char* name, CollisionGuardState previous, CollisionGuardState state) override;
  MotionResult start() override;

  // 0 standstill (magnitude below 1e-6), 1 positive, 2 negative.
  static std::uint32_t getDirection(double value);
  static bool prevStateIsMoreSevere(CollisionGuardState previous, CollisionGuardState state);
  static CollisionGuardState applyHysteresis(CollisionGuardState candidate, const CollisionGuardParams& params,
                                             AxsSituation situation);
  static CollisionGuardState getCollisionGuardStateTargetCrossing(const CollisionGuardParams& params,
                                                                  AxsSituation situation);
  static CollisionGuardState getCollisionGuardStateH2H(const CollisionGuardParams& params);
  static CollisionGuardState getCollisionGuardStateH2T(const CollisionGuardParams& params);

  MotionResult interruptMotionObj(const char* name);

 private:
  [[gnu::visibility("hidden")]] MotionResult setSevere(const char* name);

  // Written by start, read by reactions in any thread.
  std::atomic<const MotionSysIfT*> m_motionSysIf{nullptr};
  std::atomic<const MotionCmdIfT*> m_motionCmdIf{nullptr};
};

}  // namespace motion::collision_avoidance
