#include "motion/core/state/obj_stm_axs.h"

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
std::uint64_t ownerTick(const IObj* owner) { return owner != nullptr ? owner->getExecTick() : 0; }
}  // namespace

const char* toString(PlcOpenStateAxis state) {
  static const char* const kTexts[] = {"DISABLED",          "STANDSTILL_PENDING", "STANDSTILL",
                                       "HOMING",            "DISCRETE_MOTION",    "CONTINUOUS_MOTION",
                                       "COORDINATED_MOTION", "SYNCHRONIZED_MOTION", "STOPPING",
                                       "ABORTING",          "ERRORSTOP",          "OUTDATED",
                                       "GANTRY_SLAVE",      "STOPPED"};
  const auto v = static_cast<std::int32_t>(state);
  return (v >= 0 && v < static_cast<std::int32_t>(AXS_STATE_COUNT)) ? kTexts[v] : "";
}

namespace axs {

const char* toString(AxsSTMEvent event) {
  static const char* const kTexts[] = {"UNKNOWN",
                                       "ERROR_EVENT",
                                       "POWER_OFF_START",
                                       "POWER_OFF_END",
                                       "POWER_ON_START",
                                       "POWER_ON_END",
                                       "STANDSTILL_CMD_START",
                                       "STANDSTILL_CMD_END",
                                       "DISCRETE_MOT_CMD_START",
                                       "DISCRETE_MOT_CMD_END",
                                       "CONTINOUS_MOT_CMD_START",
                                       "CONTINOUS_MOT_CMD_END",
                                       "SYNCHRONIZED_MOT_CMD_START",
                                       "SYNCHRONIZED_MOT_CMD_END",
                                       "GROUP_CMD_START",
                                       "GROUP_CMD_END",
                                       "UNGROUP_CMD_START",
                                       "UNGROUP_CMD_END",
                                       "STOP_CMD_START",
                                       "STOP_CMD_END",
                                       "ABORT_CMD_START",
                                       "ABORT_CMD_END",
                                       "HOMING_CMD_START",
                                       "HOMING_CMD_END",
                                       "GANTRY_SLAVE_CMD_START",
                                       "GANTRY_SLAVE_CMD_END",
                                       "GANTRY_UNSLAVE_CMD_START",
                                       "GANTRY_UNSLAVE_CMD_END",
                                       "UNKNOWN",
                                       "UNKNOWN",
                                       "RESET_CMD_START",
                                       "RESET_CMD_END",
                                       "UNSTOP_CMD_START",
                                       "UNSTOP_CMD_END",
                                       "ADDITIONAL_CMD_START",
                                       "ADDITIONAL_CMD_END"};
  const auto v = static_cast<std::int32_t>(event);
  return (v >= 0 && v < static_cast<std::int32_t>(AXS_EVENT_COUNT)) ? kTexts[v] : "UNKNOWN";
}

namespace {
using S = PlcOpenStateAxis;
using E = AxsSTMEvent;
using C = PlcOpenCmdAxis;

struct CmdEvents {
  E start;
  E end;
};

CmdEvents eventsOf(C code) {
  switch (code) {
    case C::POS_KIND1:
    case C::POS_KIND2:
    case C::POS_KIND3:
      return {E::DISCRETE_MOT_CMD_START, E::DISCRETE_MOT_CMD_END};
    case C::HOMING:
      return {E::HOMING_CMD_START, E::HOMING_CMD_END};
    case C::POWER_ON:
      return {E::POWER_ON_START, E::POWER_ON_END};
    case C::POWER_OFF:
      return {E::POWER_OFF_START, E::POWER_OFF_END};
    case C::RESET:
      return {E::RESET_CMD_START, E::RESET_CMD_END};
    case C::STOP:
      return {E::STOP_CMD_START, E::STOP_CMD_END};
    case C::ABORT:
      return {E::ABORT_CMD_START, E::ABORT_CMD_END};
    case C::VELOCITY:
    case C::TORQUE:
      return {E::CONTINOUS_MOT_CMD_START, E::CONTINOUS_MOT_CMD_END};
    case C::INTERRUPT:
      return {E::INTERRUPT_START, E::UNKNOWN};
    case C::CONTINUE:
      return {E::CONTINUE_START, E::UNKNOWN};
    case C::WAIT:
    case C::SET_ABS_POS:
      return {E::STANDSTILL_CMD_START, E::STANDSTILL_CMD_END};
    case C::PROBE:
    case C::ADDITIONAL_EXT:
      return {E::ADDITIONAL_CMD_START, E::ADDITIONAL_CMD_END};
    case C::UNSTOP:
      return {E::UNSTOP_CMD_START, E::UNSTOP_CMD_END};
    case C::GANTRY_ADD:
      return {E::GANTRY_SLAVE_CMD_START, E::GANTRY_SLAVE_CMD_END};
    case C::GANTRY_REMOVE:
      return {E::GANTRY_UNSLAVE_CMD_START, E::GANTRY_UNSLAVE_CMD_END};
    case C::SYNC:
      return {E::SYNCHRONIZED_MOT_CMD_START, E::SYNCHRONIZED_MOT_CMD_END};
    case C::KIN_ADD:
      return {E::GROUP_CMD_START, E::GROUP_CMD_END};
    case C::KIN_REMOVE:
      return {E::UNGROUP_CMD_START, E::UNGROUP_CMD_END};
    default:
      return {E::UNKNOWN, E::UNKNOWN};
  }
}
}  // namespace

AxsSTMEvent ObjStmAxsPlcOpen::getEventFromCmdStart(PlcOpenCmdAxis code) { return eventsOf(code).start; }
AxsSTMEvent ObjStmAxsPlcOpen::getEventFromCmdEnd(PlcOpenCmdAxis code) { return eventsOf(code).end; }

ObjStmAxsPlcOpen::ObjStmAxsPlcOpen(IObj* owner) : LockfreeSTM(S::DISABLED), m_owner(owner) {
  auto same = [this](S s, std::initializer_list<E> events) {
    for (E e : events) {
      setEntry(s, e, s);
    }
  };
  setEntryForAllStates(E::ERROR_EVENT, S::ERRORSTOP);

  same(S::DISABLED, {E::POWER_OFF_START, E::POWER_OFF_END, E::RESET_CMD_START, E::RESET_CMD_END});
  setEntry(S::DISABLED, E::POWER_ON_START, S::STANDSTILL_PENDING);

  setEntry(S::STANDSTILL_PENDING, E::POWER_ON_END, S::STANDSTILL);
  setEntry(S::STANDSTILL_PENDING, E::POWER_OFF_START, S::DISABLED);

  setEntry(S::STANDSTILL, E::POWER_OFF_START, S::DISABLED);
  same(S::STANDSTILL, {E::POWER_ON_START, E::POWER_ON_END, E::STANDSTILL_CMD_START, E::STANDSTILL_CMD_END,
                       E::UNGROUP_CMD_END, E::GANTRY_UNSLAVE_CMD_END, E::INTERRUPT_START, E::CONTINUE_START,
                       E::RESET_CMD_START, E::RESET_CMD_END, E::ADDITIONAL_CMD_START, E::ADDITIONAL_CMD_END});
  setEntry(S::STANDSTILL, E::DISCRETE_MOT_CMD_START, S::DISCRETE_MOTION);
  setEntry(S::STANDSTILL, E::CONTINOUS_MOT_CMD_START, S::CONTINUOUS_MOTION);
  setEntry(S::STANDSTILL, E::SYNCHRONIZED_MOT_CMD_START, S::SYNCHRONIZED_MOTION);
  setEntry(S::STANDSTILL, E::GROUP_CMD_START, S::COORDINATED_MOTION);
  setEntry(S::STANDSTILL, E::STOP_CMD_START, S::STOPPING);
  setEntry(S::STANDSTILL, E::ABORT_CMD_START, S::ABORTING);
  setEntry(S::STANDSTILL, E::HOMING_CMD_START, S::HOMING);
  setEntry(S::STANDSTILL, E::GANTRY_SLAVE_CMD_START, S::GANTRY_SLAVE);

  setEntry(S::HOMING, E::HOMING_CMD_END, S::STANDSTILL);
  setEntry(S::HOMING, E::STOP_CMD_START, S::STOPPING);
  setEntry(S::HOMING, E::ABORT_CMD_START, S::ABORTING);

  same(S::DISCRETE_MOTION, {E::DISCRETE_MOT_CMD_START, E::INTERRUPT_START, E::CONTINUE_START,
                            E::ADDITIONAL_CMD_START, E::ADDITIONAL_CMD_END});
  setEntry(S::DISCRETE_MOTION, E::DISCRETE_MOT_CMD_END, S::STANDSTILL);
  setEntry(S::DISCRETE_MOTION, E::CONTINOUS_MOT_CMD_START, S::CONTINUOUS_MOTION);
  setEntry(S::DISCRETE_MOTION, E::SYNCHRONIZED_MOT_CMD_START, S::SYNCHRONIZED_MOTION);
  setEntry(S::DISCRETE_MOTION, E::STOP_CMD_START, S::STOPPING);
  setEntry(S::DISCRETE_MOTION, E::ABORT_CMD_START, S::ABORTING);

  setEntry(S::CONTINUOUS_MOTION, E::DISCRETE_MOT_CMD_START, S::DISCRETE_MOTION);
  same(S::CONTINUOUS_MOTION, {E::CONTINOUS_MOT_CMD_START, E::INTERRUPT_START, E::CONTINUE_START,
                              E::ADDITIONAL_CMD_START, E::ADDITIONAL_CMD_END});
  setEntry(S::CONTINUOUS_MOTION, E::SYNCHRONIZED_MOT_CMD_START, S::SYNCHRONIZED_MOTION);
  setEntry(S::CONTINUOUS_MOTION, E::STOP_CMD_START, S::STOPPING);
  setEntry(S::CONTINUOUS_MOTION, E::ABORT_CMD_START, S::ABORTING);

  same(S::COORDINATED_MOTION, {E::GROUP_CMD_END, E::ADDITIONAL_CMD_START, E::ADDITIONAL_CMD_END});
  setEntry(S::COORDINATED_MOTION, E::UNGROUP_CMD_START, S::STANDSTILL);

  setEntry(S::SYNCHRONIZED_MOTION, E::DISCRETE_MOT_CMD_START, S::DISCRETE_MOTION);
  setEntry(S::SYNCHRONIZED_MOTION, E::CONTINOUS_MOT_CMD_START, S::CONTINUOUS_MOTION);
  same(S::SYNCHRONIZED_MOTION, {E::SYNCHRONIZED_MOT_CMD_START, E::ADDITIONAL_CMD_START, E::ADDITIONAL_CMD_END});
  setEntry(S::SYNCHRONIZED_MOTION, E::STOP_CMD_START, S::STOPPING);
  setEntry(S::SYNCHRONIZED_MOTION, E::ABORT_CMD_START, S::ABORTING);

  same(S::STOPPING, {E::STOP_CMD_START});
  setEntry(S::STOPPING, E::STOP_CMD_END, S::STOPPED);

  setEntry(S::ABORTING, E::STOP_CMD_START, S::STOPPING);
  same(S::ABORTING, {E::ABORT_CMD_START});
  setEntry(S::ABORTING, E::ABORT_CMD_END, S::STANDSTILL);

  same(S::ERRORSTOP, {E::RESET_CMD_START});

  same(S::GANTRY_SLAVE, {E::GANTRY_SLAVE_CMD_END, E::ADDITIONAL_CMD_START, E::ADDITIONAL_CMD_END});
  setEntry(S::GANTRY_SLAVE, E::GANTRY_UNSLAVE_CMD_START, S::STANDSTILL);

  setEntry(S::STOPPED, E::STOP_CMD_START, S::STOPPING);
  same(S::STOPPED, {E::RESET_CMD_END, E::UNSTOP_CMD_START});
  setEntry(S::STOPPED, E::UNSTOP_CMD_END, S::STANDSTILL);
}

MotionResult ObjStmAxsPlcOpen::iTestNewCmd(PlcOpenCmdAxis code) const {
  const AxsSTMEvent e = getEventFromCmdStart(code);
  return lookup(loadState(), static_cast<std::int32_t>(e)) != REFUSED ? STM_OK : STM_ERR_REFUSED;
}

MotionResult ObjStmAxsPlcOpen::iNewCmd(PlcOpenCmdAxis code) {
  const AxsSTMEvent e = getEventFromCmdStart(code);
  std::int32_t previous = 0;
  const bool applied = applyEvent(e, previous);
  m_lastCmd.store(code, std::memory_order_release);
  MOV_TRACE_MSG("Axis %s: State machine transition event '%s'. Tick time=%lu %s.  Previous state=%s. New state=%s",
                ownerName(m_owner).c_str(), toString(e), static_cast<unsigned long>(ownerTick(m_owner)),
                applied ? "successful" : "failed", statemachine::toString(static_cast<PlcOpenStateAxis>(previous)),
                statemachine::toString(getState()));
  return applied ? STM_OK : STM_ERR_REFUSED;
}

MotionResult ObjStmAxsPlcOpen::iCmdDone() {
  const PlcOpenCmdAxis code = m_lastCmd.exchange(PlcOpenCmdAxis::DUMMY, std::memory_order_acq_rel);
  if (code == PlcOpenCmdAxis::DUMMY) {
    return STM_OK;
  }
  std::int32_t previous = 0;
  return applyEvent(getEventFromCmdEnd(code), previous) ? STM_OK : STM_ERR_REFUSED;
}

MotionResult ObjStmAxsPlcOpen::iErrorReaction() {
  m_lastCmd.store(PlcOpenCmdAxis::DUMMY, std::memory_order_release);
  std::int32_t previous = 0;
  return applyEvent(E::ERROR_EVENT, previous) ? STM_OK : STM_ERR_REFUSED;
}

void ObjStmAxsPlcOpen::setState(PlcOpenStateAxis state) {
  const std::int32_t previous = exchangeState(static_cast<std::int32_t>(state));
  MOV_TRACE_MSG("Axis %s: State machine was forced to change state at tick time %lu. Previous state=%s. New state=%s.",
                ownerName(m_owner).c_str(), static_cast<unsigned long>(ownerTick(m_owner)),
                statemachine::toString(static_cast<PlcOpenStateAxis>(previous)), statemachine::toString(state));
}

PlcOpenStateAxis ObjStmAxsEncoder::getState() const {
  return m_state.load(std::memory_order_acquire) == static_cast<std::int32_t>(StateEncoderAxis::RUNNING)
             ? PlcOpenStateAxis::CONTINUOUS_MOTION
             : PlcOpenStateAxis::ERRORSTOP;
}

MotionResult ObjStmAxsEncoder::iTestNewCmd(PlcOpenCmdAxis code) const {
  if (getState() == PlcOpenStateAxis::ERRORSTOP) {
    return STM_ERR_ENCODER_ERROR;
  }
  if (code == PlcOpenCmdAxis::PROBE || code == PlcOpenCmdAxis::SET_ABS_POS) {
    return STM_OK;
  }
  MOV_TRACE_ERR("Encoder axis %s: axsCmdSetAbsPos and probe related commands are accepted on encoder axis.",
                ownerName(m_owner).c_str());
  return STM_ERR_ENCODER_CMD;
}

void ObjStmAxsEncoder::setState(StateEncoderAxis state) {
  m_state.store(static_cast<std::int32_t>(state), std::memory_order_release);
  MOV_TRACE_MSG("Encoder axis %s: State machine changed to %s at tick time %lu.", ownerName(m_owner).c_str(),
                statemachine::toString(getState()), static_cast<unsigned long>(ownerTick(m_owner)));
}

}  // namespace axs
}  // namespace motion::core::statemachine
