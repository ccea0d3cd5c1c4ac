// A test bundle that needs the collision-avoidance table and the kernel's
// system table, and says on standard output what it found at its start.

#include <cstdio>
#include <memory>

#include "fw/dm/dm_activator.h"
#include "motion/collision_avoidance/motion_collision_avoidance_if.h"

namespace {

using namespace motion::core::collision_avoidance;

// The setters receive the two tables, and start uses both pointers without testing them, so it may
// run only after both were set.
class Consumer {
 public:
  void setGuard(const MotionCollisionAvoidanceIfT* t) { m_guard = t; }
  void setSys(const MotionSysIfT* t) { m_sys = t; }
  int start() {
    // Emergency distance 0.5 plus own braking 2 gives 2.5, more than the gap 1, so both calls
    // should answer emergency stop.
    CollisionGuardParams p;
    p.ownBrakingDist = 2;
    p.otherPos = 1;
    p.emergencyStopDist = 0.5;
    // Preset so that a call that writes no state does not show up as a valid answer.
    CollisionGuardState viaTable = UNKNOWN;
    const std::uint32_t r =
        m_guard->MOTION_COLLISION_AVOIDANCE_GetCollisionGuardState(m_guard->handle, &p, &viaTable);
    using SlotFn = std::uint32_t (*)(void*, const CollisionGuardParams*, CollisionGuardState*);
    // The table holds untyped words, so index and signature must match what the collision bundle
    // stores there. Word 0 is passed as the function's first argument.
    auto slot = reinterpret_cast<SlotFn>(m_sys->words[46]);
    CollisionGuardState viaSlot = UNKNOWN;
    const std::uint32_t rs = slot != nullptr ? slot(m_sys->words[0], &p, &viaSlot) : 0;
    // The host test matches this text exactly; change both together.
    std::printf("guard consumer: table %u %s, slot %s %x %s\n", r, collisionGuardStateTextOf(viaTable),
                slot != nullptr ? "filled" : "empty", rs, collisionGuardStateTextOf(viaSlot));
    // Output to a pipe is buffered in blocks, and the test waits for this line while the host
    // still runs.
    std::fflush(stdout);
    return 0;
  }

 private:
  static const char* collisionGuardStateTextOf(CollisionGuardState s) {
    return motion::collision_avoidance::collisionGuardStateText(s);
  }
  const MotionCollisionAvoidanceIfT* m_guard = nullptr;
  const MotionSysIfT* m_sys = nullptr;
};

class Activator : public fw::dm::DmActivator {
 public:
  using DmActivator::DmActivator;
  void init() override {
    auto& c = m_manager.addComponent(std::make_unique<Consumer>(), "guard.consumer");
    using Step = int (Consumer::*)();
    // Only the start step is used; the empty Step values are null member pointers.
    c.setLifecycleCallbacks(Step{}, &Consumer::start, Step{}, Step{});
    // The range includes 2.0.0 and excludes 3.0.0.
    c.addTableDependency<MotionCollisionAvoidanceIfT>("com.velorkelvane.motion.collision.avoidance.c")
        .setVersionRange("[2.0.0,3.0.0)")
        .setRequired(true)
        .onSet(&Consumer::setGuard);
    c.addTableDependency<MotionSysIfT>("com.velorkelvane.motion.sys.c")
        .setVersionRange("[1.1.0,2.0.0)")
        .setRequired(true)
        .onSet(&Consumer::setSys);
  }
};

}  // namespace

fw::dm::DmActivator* fw::dm::DmActivator::create(DependencyManager& manager) { return new Activator(manager); }
