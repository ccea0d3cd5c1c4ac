// The kinematics' group state machine, kept apart from the kinematics data.

#include "motion/core/state/obj_stm_kin.h"

namespace motion::core::detail {

struct KinStm {
  explicit KinStm(IObj* owner) : stm(owner) {}
  statemachine::kin::ObjStmKinPlcOpen stm;
};

KinStm* createKinStm(IObj* owner) { return new KinStm(owner); }
statemachine::kin::IStateKin* kinStmInterface(KinStm* s) { return s != nullptr ? &s->stm : nullptr; }
void destroyKinStm(KinStm* s) { delete s; }
MotionResult kinStmErrorReaction(KinStm* s) { return s->stm.iErrorReaction(); }
std::int32_t kinStmState(const KinStm* s) { return static_cast<std::int32_t>(s->stm.getState()); }
void kinStmForceDisabled(KinStm* s) { s->stm.setState(statemachine::PlcOpenStateGroup::DISABLED); }

}  // namespace motion::core::detail
