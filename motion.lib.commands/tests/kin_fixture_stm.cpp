/*
 * Creates, deletes and drives the real kinematics state machine behind KinDouble, and puts it into
 * the datum through which commands reach it.
 */
#include "kin_fixture.h"
#include "motion/core/state/obj_stm_kin.h"

namespace cmdtest {

statemachine::kin::ObjStmKinPlcOpen* createKinStmDouble(IObj* owner, job::ObjKinStmDatum& datum) {
  auto* stm = new statemachine::kin::ObjStmKinPlcOpen(owner);
  datum.set(stm);
  return stm;
}

void destroyKinStmDouble(statemachine::kin::ObjStmKinPlcOpen* stm) { delete stm; }

// The number is cast to the state group unchecked, so callers keep to 0 (DISABLED) to 5
// (OUTDATED).
void KinDouble::setKinState(std::int32_t state) {
  m_stm->setState(static_cast<statemachine::PlcOpenStateGroup>(state));
}

std::int32_t KinDouble::getKinState() const { return static_cast<std::int32_t>(m_stm->getState()); }

statemachine::kin::IStateKin* KinDouble::stateKin() const { return m_stm; }

MotionResult KinDouble::startStmCmd(std::int32_t group) {
  return m_stm->iNewCmd(static_cast<statemachine::PlcOpenCmdGroup>(group));
}

}  // namespace cmdtest
