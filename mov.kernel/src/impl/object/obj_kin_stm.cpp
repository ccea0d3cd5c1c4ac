// The kinematics' group state machine, kept apart from the kinematics data.

#include "motion/core/state/obj_stm_kin.h"

namespace motion::core::detail {

// Wraps the group state machine in a struct that callers handle only by pointer, through the free
// functions below. createKinStm allocates it for the owner, and destroyKinStm has to release it.
// kinStmInterface and destroyKinStm accept null; the other functions that take the pointer need a
// live one.
struct KinStm {
  explicit KinStm(IObj* owner) : stm(owner) {}
  statemachine::kin::ObjStmKinPlcOpen stm;
};

[[gnu::visibility("hidden")]] KinStm* createKinStm(IObj* owner) { return new KinStm(owner); }
[[gnu::visibility("hidden")]] statemachine::kin::IStateKin* kinStmInterface(KinStm* s) { return s != nullptr ? &s->stm : nullptr; }
[[gnu::visibility("hidden")]] void destroyKinStm(KinStm* s) { delete s; }
[[gnu::visibility("hidden")]] MotionResult kinStmErrorReaction(KinStm* s) { return s->stm.iErrorReaction(); }
[[gnu::visibility("hidden")]] std::int32_t kinStmState(const KinStm* s) { return static_cast<std::int32_t>(s->stm.getState()); }
[[gnu::visibility("hidden")]] void kinStmForceDisabled(KinStm* s) { s->stm.setState(statemachine::PlcOpenStateGroup::DISABLED); }

}  // namespace motion::core::detail
