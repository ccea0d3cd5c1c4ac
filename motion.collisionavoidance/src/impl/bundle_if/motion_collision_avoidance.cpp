/*
 * Answers guard queries from three sides: C++ callers, the C table and the kernel's guard slot.
 * All of them take a share of the one global guard and call it outside the lock. init puts a guard
 * in place and fills the table, whose handle leads the C functions back to the object. The
 * kernel's function needs no object and answers in the kernel's own result codes, the others in CA
 * codes.
 */
#include "motion/collision_avoidance/motion_collision_avoidance_if.h"

#include <atomic>
#include <mutex>

#include "motion/collision_avoidance/debug_trace.h"
#include "motion/core/semaphore.h"

namespace motion::collision_avoidance {

namespace {
// Codes for the kernel's slot function alone; the member functions return CA_OK and
// CA_NO_INTERFACE for the same two outcomes.
constexpr MotionResult KERNEL_OK = 0x100000;
constexpr MotionResult KERNEL_NO_SYSTEM = 0xF010000E;

// Guards g_collisionAvoidance. A call copies its share under the lock and
// runs outside it; the lock inherits priority, since the kernel's cycle
// takes it through the guard slot.
core::InheritMutex& guardMutex() {
  static core::InheritMutex mutex;
  return mutex;
}

std::shared_ptr<ICollisionAvoidance> currentGuard() {
  // The returned share is copied before the lock is released, so a swap in init cannot come
  // between reading the pointer and counting the new owner.
  std::lock_guard<core::InheritMutex> lock(guardMutex());
  return MotionCollisionAvoidance::g_collisionAvoidance;
}
}  // namespace

std::shared_ptr<ICollisionAvoidance> MotionCollisionAvoidance::g_collisionAvoidance;

MotionCollisionAvoidance::MotionCollisionAvoidance() = default;

// The words are written by the first init only: callers may read the
// table while a later init replaces the guard, and it writes the same.
MotionResult MotionCollisionAvoidance::init(const std::shared_ptr<ICollisionAvoidance>& guard) {
  // A local copy to swap with, as the argument is const. After the swap it holds the former guard,
  // or nothing on the first init.
  std::shared_ptr<ICollisionAvoidance> replaced = guard;
  {
    std::lock_guard<core::InheritMutex> lock(guardMutex());
    g_collisionAvoidance.swap(replaced);
  }
  // The replaced guard goes, outside the lock, when the last call holding
  // it has left.
  replaced.reset();
  if (m_if.handle == nullptr) {
    m_if.MOTION_COLLISION_AVOIDANCE_GetCollisionGuardState = &::MOTION_COLLISION_AVOIDANCE_GetCollisionGuardState;
    m_if.MOTION_COLLISION_AVOIDANCE_CollisionAvoidance = &::MOTION_COLLISION_AVOIDANCE_CollisionAvoidance;
    // Must be the address of the MotionCollisionAvoidance part, because the C functions cast the
    // void pointer back to that type. In the component this is the second base and can lie at
    // another address than the component itself.
    m_if.handle = this;
  }
  return CA_OK;
}

MotionResult MotionCollisionAvoidance::getCollisionGuardState(const CollisionGuardParams& params,
                                                              CollisionGuardState& state) const {
  const std::shared_ptr<ICollisionAvoidance> guard = currentGuard();
  // Before the first init there is no guard; the caller's state is then left as it was.
  if (!guard) {
    CA_TRACE_ERR("g_collisionAvoidance is NULL");
    return CA_NO_INTERFACE;
  }
  state = guard->getCollisionGuardState(params);
  return CA_OK;
}

MotionResult MotionCollisionAvoidance::collisionAvoidance(const char* name, bool react,
                                                          const CollisionGuardParams& params,
                                                          CollisionGuardState& state) const {
  const std::shared_ptr<ICollisionAvoidance> guard = currentGuard();
  if (!guard) {
    CA_TRACE_ERR("g_collisionAvoidance is NULL");
    return CA_NO_INTERFACE;
  }
  state = guard->getCollisionGuardState(params);
  // The reaction gets the previous state from the parameters and the state just computed, so the
  // query has to come first. With react false the name is not used and the call is a plain state
  // query. The state is filled in even if the reaction returns an error.
  return react ? guard->collisionAvoidance(name, params.prevState, state) : CA_OK;
}

MotionResult MotionCollisionAvoidance::getCollisionGuardState(void*, const CollisionGuardParams* params,
                                                              CollisionGuardState* state) {
  const std::shared_ptr<ICollisionAvoidance> guard = currentGuard();
  if (!guard) {
    CA_TRACE_ERR("g_collisionAvoidance is NULL");
    return KERNEL_NO_SYSTEM;
  }
  if (params == nullptr || state == nullptr) return 0xF010000C;
  *state = guard->getCollisionGuardState(*params);
  return KERNEL_OK;
}

void MotionCollisionAvoidance::registerMovKernel(MotionSysIfT& table) {
  // The cast picks the static function out of the overloads of this name. The slot is a plain
  // pointer in a table the kernel may be reading, hence the atomic store: a reader sees the old or
  // the new value, never a mixture.
  std::atomic_ref<void*>(table.words[SYS_IF_GET_COLLISION_GUARD_STATE])
      .store(reinterpret_cast<void*>(static_cast<MotionResult (*)(void*, const CollisionGuardParams*,
                                                                  CollisionGuardState*)>(&getCollisionGuardState)),
             std::memory_order_release);
}

// Empties the slot for later readers. A call already inside the function is not cut off, as it
// holds its own share of the guard.
void MotionCollisionAvoidance::deregisterMovKernel(MotionSysIfT& table) {
  std::atomic_ref<void*>(table.words[SYS_IF_GET_COLLISION_GUARD_STATE]).store(nullptr, std::memory_order_release);
}

}  // namespace motion::collision_avoidance

using motion::collision_avoidance::CA_FAILED;
using motion::collision_avoidance::MotionCollisionAvoidance;

extern "C" std::uint32_t MOTION_COLLISION_AVOIDANCE_GetCollisionGuardState(
    void* handle, const motion::core::collision_avoidance::CollisionGuardParams* params,
    motion::core::collision_avoidance::CollisionGuardState* state) {
  // The checks come before the cast and the dereferences. The handle has to be the one from the
  // table; with two arguments the call below then reaches the virtual member, not the kernel's
  // static function.
  if (handle == nullptr || params == nullptr || state == nullptr) return CA_FAILED;
  return static_cast<const MotionCollisionAvoidance*>(handle)->getCollisionGuardState(*params, *state);
}

extern "C" std::uint32_t MOTION_COLLISION_AVOIDANCE_CollisionAvoidance(
    void* handle, const char* name, bool react, const motion::core::collision_avoidance::CollisionGuardParams* params,
    motion::core::collision_avoidance::CollisionGuardState* state) {
  if (handle == nullptr || params == nullptr || state == nullptr) return CA_FAILED;
  return static_cast<const MotionCollisionAvoidance*>(handle)->collisionAvoidance(name, react, *params, *state);
}
