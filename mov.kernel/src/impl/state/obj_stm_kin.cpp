#include "motion/core/state/obj_stm_kin.h"

#include <string>

#include "motion/core/debug_trace.h"
#include "motion/core/dia/i_dia.h"
#include "motion/core/i_obj.h"

namespace motion::core::statemachine {

namespace {
std::string ownerName(IObj* owner) {
  dia::IDia* d = owner != nullptr ? owner->getDiagnosis() : nullptr;
  return d != nullptr ? d->getObjName() : std::string();
}
unsigned long ownerTick(const IObj* owner) {
  return owner != nullptr ? static_cast<unsigned long>(owner->getExecTick()) : 0UL;
}
}  // namespace

const char* toString(PlcOpenStateGroup state) {
  static const char* const kTexts[] = {"DISABLED", "STANDBY", "MOVING", "STOPPING", "ERRORSTOP", "OUTDATED"};
  const auto v = static_cast<std::int32_t>(state);
  return (v >= 0 && v < static_cast<std::int32_t>(KIN_STATE_COUNT)) ? kTexts[v] : "";
}

namespace kin {

const char* toString(KinSTMEvent event) {
  static const char* const kTexts[] = {"UNDEFINED",           "ERROR_EVENT",       "ENABLE_START",
                                       "ENABLE_END",          "DISABLE_START",     "DISABLE_END",
                                       "STANDBY_CMD_START",   "STANDBY_CMD_END",   "MOTION_CMD_START",
                                       "MOTION_CMD_END",      "INTERRUPT_CMD_START", "INTERRUPT_CMD_END",
                                       "ABORT_CMD_START",     "ABORT_CMD_END",     "STOP_CMD_START",
                                       "STOP_CMD_END",        "RESET_CMD_START",   "RESET_CMD_END",
                                       "ADDITIONAL_CMD_START", "ADDITIONAL_CMD_END"};
  const auto v = static_cast<std::int32_t>(event);
  return (v >= 0 && v < static_cast<std::int32_t>(KIN_EVENT_COUNT)) ? kTexts[v] : "UNKNOWN";
}

namespace {
using S = PlcOpenStateGroup;
using E = KinSTMEvent;
using C = PlcOpenCmdGroup;

struct CmdEvents {
  E start;
  E end;
};

CmdEvents eventsOf(C code) {
  switch (code) {
    case C::RESET:
      return {E::RESET_CMD_START, E::RESET_CMD_END};
    case C::MOTION:
      return {E::MOTION_CMD_START, E::MOTION_CMD_END};
    case C::STOP:
      return {E::STOP_CMD_START, E::STOP_CMD_END};
    case C::DISABLE:
      return {E::DISABLE_START, E::DISABLE_END};
    case C::ENABLE:
      return {E::ENABLE_START, E::ENABLE_END};
    case C::ABORT:
      return {E::ABORT_CMD_START, E::ABORT_CMD_END};
    case C::INTERRUPT:
      return {E::INTERRUPT_CMD_START, E::UNDEFINED};
    case C::CONTINUE:
      return {E::INTERRUPT_CMD_END, E::UNDEFINED};
    case C::CONTOUR:
      return {E::STANDBY_CMD_START, E::STANDBY_CMD_END};
    case C::ADDITIONAL_EXT:
      return {E::ADDITIONAL_CMD_START, E::ADDITIONAL_CMD_END};
    default:
      return {E::UNDEFINED, E::UNDEFINED};
  }
}
}  // namespace

KinSTMEvent ObjStmKinPlcOpen::getEventFromCmdStart(PlcOpenCmdGroup code) { return eventsOf(code).start; }
KinSTMEvent ObjStmKinPlcOpen::getEventFromCmdEnd(PlcOpenCmdGroup code) { return eventsOf(code).end; }

ObjStmKinPlcOpen::ObjStmKinPlcOpen(IObj* owner) : LockfreeSTM(S::DISABLED), m_owner(owner) {
  auto same = [this](S s, std::initializer_list<E> events) {
    for (E e : events) {
      setEntry(s, e, s);
    }
  };
  setEntryForAllStates(E::ERROR_EVENT, S::ERRORSTOP);
  setEntry(S::DISABLED, E::ENABLE_START, S::STANDBY);
  same(S::DISABLED, {E::DISABLE_END, E::RESET_CMD_START, E::RESET_CMD_END});
  same(S::STANDBY, {E::ENABLE_START, E::ENABLE_END, E::STANDBY_CMD_START, E::STANDBY_CMD_END,
                    E::INTERRUPT_CMD_START, E::INTERRUPT_CMD_END, E::RESET_CMD_START, E::RESET_CMD_END,
                    E::ADDITIONAL_CMD_START, E::ADDITIONAL_CMD_END});
  setEntry(S::STANDBY, E::DISABLE_START, S::DISABLED);
  setEntry(S::STANDBY, E::MOTION_CMD_START, S::MOVING);
  same(S::MOVING, {E::MOTION_CMD_START, E::INTERRUPT_CMD_START, E::ADDITIONAL_CMD_START, E::ADDITIONAL_CMD_END});
  setEntry(S::MOVING, E::MOTION_CMD_END, S::STANDBY);
  setEntry(S::MOVING, E::INTERRUPT_CMD_END, S::STANDBY);
  same(S::ERRORSTOP, {E::RESET_CMD_START});
  setEntry(S::ERRORSTOP, E::RESET_CMD_END, S::DISABLED);
}

bool ObjStmKinPlcOpen::stopOverlayAllowed(std::int32_t state) {
  return state == static_cast<std::int32_t>(S::STANDBY) || state == static_cast<std::int32_t>(S::MOVING) ||
         state == static_cast<std::int32_t>(S::STOPPING);
}

PlcOpenStateGroup ObjStmKinPlcOpen::getState() const {
  return m_stopping.load(std::memory_order_acquire) ? S::STOPPING : getTableState();
}

MotionResult ObjStmKinPlcOpen::iTestNewCmd(PlcOpenCmdGroup code) const {
  const E e = getEventFromCmdStart(code);
  if (e == E::ABORT_CMD_START || e == E::STOP_CMD_START) {
    return stopOverlayAllowed(loadState()) ? STM_OK : STM_ERR_REFUSED;
  }
  return lookup(loadState(), static_cast<std::int32_t>(e)) != REFUSED ? STM_OK : STM_ERR_REFUSED;
}

MotionResult ObjStmKinPlcOpen::iNewCmd(PlcOpenCmdGroup code) {
  const E e = getEventFromCmdStart(code);
  const std::int32_t before = loadState();
  if ((e == E::ABORT_CMD_START || e == E::STOP_CMD_START) && stopOverlayAllowed(before)) {
    MOV_TRACE_MSG(
        "Kinematics %s: State machine transition event '%s'. Tick time=%lu successful.  Previous state=%s. New "
        "state=STOPPING",
        ownerName(m_owner).c_str(), toString(e), ownerTick(m_owner),
        statemachine::toString(static_cast<S>(before)));
    m_stopping.store(true, std::memory_order_release);
    return STM_OK;
  }
  std::int32_t previous = before;
  const bool applied = applyEvent(e, previous);
  m_lastCmd.store(applied ? code : C::NONE, std::memory_order_release);
  MOV_TRACE_MSG("Kinematics %s: State machine transition event '%s'. Tick time=%lu %s.  Previous state=%s. New state=%s",
                ownerName(m_owner).c_str(), toString(e), ownerTick(m_owner), applied ? "successful" : "failed",
                statemachine::toString(static_cast<S>(previous)), statemachine::toString(getTableState()));
  return applied ? STM_OK : STM_ERR_REFUSED;
}

MotionResult ObjStmKinPlcOpen::iCmdDoneCmd(PlcOpenCmdGroup code) {
  const E e = getEventFromCmdEnd(code);
  if ((e == E::ABORT_CMD_END || e == E::STOP_CMD_END) && m_stopping.load(std::memory_order_acquire)) {
    m_stopping.store(false, std::memory_order_release);
    setState(S::STANDBY);
    return STM_OK;
  }
  m_lastCmd.store(C::NONE, std::memory_order_release);
  std::int32_t previous = 0;
  return applyEvent(e, previous) ? STM_OK : STM_ERR_REFUSED;
}

MotionResult ObjStmKinPlcOpen::iCmdDone() {
  const C code = m_lastCmd.load(std::memory_order_acquire);
  return code == C::NONE ? STM_OK : iCmdDoneCmd(code);
}

MotionResult ObjStmKinPlcOpen::iErrorReaction() {
  m_lastCmd.store(C::NONE, std::memory_order_release);
  m_stopping.store(false, std::memory_order_release);
  std::int32_t previous = 0;
  return applyEvent(E::ERROR_EVENT, previous) ? STM_OK : STM_ERR_REFUSED;
}

void ObjStmKinPlcOpen::setState(PlcOpenStateGroup state) {
  const std::int32_t previous = exchangeState(static_cast<std::int32_t>(state));
  m_stopping.store(false, std::memory_order_release);
  MOV_TRACE_MSG(
      "Kinematics %s: State machine was forced to change state at tick time %lu. Previous state=%s. New state=%s.",
      ownerName(m_owner).c_str(), ownerTick(m_owner), statemachine::toString(static_cast<S>(previous)),
      statemachine::toString(state));
}

}  // namespace kin
}  // namespace motion::core::statemachine
