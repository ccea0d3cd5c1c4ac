#pragma once
// The C side of collision avoidance: the table that PLC function blocks
// and the data-layer nodes call, and the guard function written into the
// kernel's system table.

#include <memory>

#include "motion/collision_avoidance/collision_avoidance.h"

inline constexpr const char* MOTION_COLLISION_AVOIDANCE_IF_NAME = "com.velorkelvane.motion.collision.avoidance.c";
inline constexpr const char* MOTION_COLLISION_AVOIDANCE_IF_VERSION = "2.0.0";

using MotionCollisionGuardStateFn = std::uint32_t (*)(void* handle,
                                                      const motion::core::collision_avoidance::CollisionGuardParams*,
                                                      motion::core::collision_avoidance::CollisionGuardState*);
using MotionCollisionAvoidanceFn = std::uint32_t (*)(void* handle, const char* name, bool react,
                                                     const motion::core::collision_avoidance::CollisionGuardParams*,
                                                     motion::core::collision_avoidance::CollisionGuardState*);

struct MotionCollisionAvoidanceIfT {
  void* handle;
  MotionCollisionGuardStateFn MOTION_COLLISION_AVOIDANCE_GetCollisionGuardState;
  MotionCollisionAvoidanceFn MOTION_COLLISION_AVOIDANCE_CollisionAvoidance;
  void* reserved[100];
};

extern "C" {
std::uint32_t MOTION_COLLISION_AVOIDANCE_GetCollisionGuardState(
    void* handle, const motion::core::collision_avoidance::CollisionGuardParams* params,
    motion::core::collision_avoidance::CollisionGuardState* state);
std::uint32_t MOTION_COLLISION_AVOIDANCE_CollisionAvoidance(
    void* handle, const char* name, bool react, const motion::core::collision_avoidance::CollisionGuardParams* params,
    motion::core::collision_avoidance::CollisionGuardState* state);
}

namespace motion::collision_avoidance {

class MotionCollisionAvoidance {
 public:
  MotionCollisionAvoidance();
  virtual ~MotionCollisionAvoidance() = default;
  MotionCollisionAvoidance(const MotionCollisionAvoidance&) = delete;
  MotionCollisionAvoidance& operator=(const MotionCollisionAvoidance&) = delete;

  virtual MotionResult getCollisionGuardState(const CollisionGuardParams& params, CollisionGuardState& state) const;
  virtual MotionResult collisionAvoidance(const char* name, bool react, const CollisionGuardParams& params,
                                          CollisionGuardState& state) const;

  MotionResult init(const std::shared_ptr<ICollisionAvoidance>& guard);
  // The function of the kernel's guard slot: kernel result codes.
  static MotionResult getCollisionGuardState(void* handle, const CollisionGuardParams* params,
                                             CollisionGuardState* state);
  static void registerMovKernel(MotionSysIfT& table);
  static void deregisterMovKernel(MotionSysIfT& table);

  // The active guard, empty until the first init, kept until the process
  // ends. Read and replaced under a lock of this library: a call takes its
  // own share, so a guard replaced by a later init lives until the last
  // call inside it has left.
  static std::shared_ptr<ICollisionAvoidance> g_collisionAvoidance;

 protected:
  // The component hands its table out through its own interface.
  MotionCollisionAvoidanceIfT* getTable() { return &m_if; }

 private:
  MotionCollisionAvoidanceIfT m_if{};
};

}  // namespace motion::collision_avoidance
