/*
 * Keeps two independent states of a belt synchronisation, the execution state and the error
 * reaction state, and mirrors both into a job record. initStatemachine loads the members from the
 * record and keeps its pointer; from then on each accepted change writes the changed field back.
 * Execution events are looked up in a table, while the error state moves through explicit
 * branches. The record has to outlive its use here, since the machine holds nothing but the
 * pointer. Without a record the machine works on its members alone.
 */
#include "motion/robotics/belt_sync/belt_sync_statemachine.h"

#include "motion/robotics/debug_trace.h"

namespace motion::robotics {

namespace {
struct Transition {
  BeltSyncExecStateMachine from;
  BeltSyncStateTrans event;
  BeltSyncExecStateMachine to;
};
// Each pair of from and event occurs once, so the order of rows does not matter. Desynchronising
// starts from SYNCHRONIZED alone: a DECOUPLED belt first takes TRANS_SYNC and TRANS_SYNC_DONE, and
// then accepts TRANS_DESYNC.
constexpr Transition TRANSITIONS[] = {
    {DESYNCHRONIZED, TRANS_WAIT_FOR_START_PLANE, WAIT_FOR_START_PLANE_PASSED},
    {WAIT_FOR_START_PLANE_PASSED, TRANS_SYNC, SYNCHRONIZING},
    {SYNCHRONIZING, TRANS_SYNC_DONE, SYNCHRONIZED},
    {RESYNC_FROM_DECOUPLED, TRANS_SYNC_DONE, SYNCHRONIZED},
    {RESYNC_FROM_DECOUPLING, TRANS_SYNC_DONE, SYNCHRONIZED},
    {SYNCHRONIZED, TRANS_DECOUPLE, DECOUPLING},
    {SYNCHRONIZED, TRANS_DESYNC, DESYNCHRONIZING},
    {DESYNCHRONIZING, TRANS_DESYNC_DONE, DESYNCHRONIZED},
    {DECOUPLING, TRANS_SYNC, RESYNC_FROM_DECOUPLING},
    {DECOUPLING, TRANS_DECOUPLING_DONE, DECOUPLED},
    {DECOUPLED, TRANS_SYNC, RESYNC_FROM_DECOUPLED},
};
}  // namespace

const char* beltSyncExecStateName(std::int32_t state) {
  static constexpr const char* NAMES[] = {"DESYNCHRONIZED", "WAIT_FOR_START_PLANE_PASSED", "SYNCHRONIZING",
                                          "SYNCHRONIZED",   "DESYNCHRONIZING",            "DECOUPLING",
                                          "DECOUPLED",      "RESYNC_FROM_DECOUPLED",      "RESYNC_FROM_DECOUPLING"};
  // The raw value is the index, so NAMES has to follow the numeric order of the enumerators, with
  // RESYNC_FROM_DECOUPLING as the highest.
  return state >= 0 && state <= RESYNC_FROM_DECOUPLING ? NAMES[state] : "";
}

void BeltSyncStatemachine::store() {
  if (m_data == nullptr) return;
  m_data->state = m_state;
  m_data->errorState = m_errState;
}

BeltSyncResult BeltSyncStatemachine::initStatemachine(motion::core::data::BeltSyncData* data,
                                                      motion::core::job::OptMetaInfo optMetaInfo) {
  if (data != nullptr) {
    m_state = static_cast<BeltSyncExecStateMachine>(data->state);
    m_errState = static_cast<BeltSyncErrStateMachine>(data->errorState);
  }
  // Attached before the optional event, so that doTransition writes the new state into this
  // record.
  m_data = data;
  if (optMetaInfo == OPT_META_DECOUPLE) return doTransition(TRANS_DECOUPLE);
  if (optMetaInfo == OPT_META_DESYNC) return doTransition(TRANS_DESYNC);
  return BELT_SYNC_TRANSITION_DONE;
}

BeltSyncResult BeltSyncStatemachine::doTransition(BeltSyncStateTrans event) {
  for (const Transition& t : TRANSITIONS) {
    if (t.from == m_state && t.event == event) {
      m_state = t.to;
      if (m_data != nullptr) m_data->state = m_state;
      return BELT_SYNC_TRANSITION_DONE;
    }
  }
  // The record keeps matching the object after a refused event.
  if (m_data != nullptr) m_data->state = m_state;
  // Written with the code position the diagnosis readers know.
  if (DebugTrace::getEnableStates()->error.load(std::memory_order_relaxed)) {
    DebugTrace::doTrace(TraceType::TRACE_ERROR, "belt_sync_statemachine", "doTransition", 148, "%s",
                        "Invalid transition in current state");
  }
  return BELT_SYNC_ERR_INVALID_TRANSITION;
}

BeltSyncResult BeltSyncStatemachine::doErrTransition(BeltSyncErrStateTrans event) {
  // One step is accepted, ERR_RETRACT to ERR_DESYNC; otherwise member and record stay untouched.
  if (m_errState != ERR_RETRACT || event != TRANS_RETRACT_DONE) return BELT_SYNC_ERR_INVALID_TRANSITION;
  m_errState = ERR_DESYNC;
  if (m_data != nullptr) m_data->errorState = m_errState;
  return BELT_SYNC_TRANSITION_DONE;
}

BeltSyncResult BeltSyncStatemachine::startErrStateMachine(motion::core::cfg::KinBeltErrorReactionT reaction) {
  switch (m_state) {
    case SYNCHRONIZED:
      // Reaction 2 gives ERR_RETRACT here, which doErrTransition later turns into ERR_DESYNC.
      // While SYNCHRONIZING, the same reaction gives ERR_DESYNC at once.
      m_errState = reaction == 1 ? ERR_RETRACT_AND_DESYNC_SIM : reaction == 2 ? ERR_RETRACT : ERR_DESYNC;
      break;
    case SYNCHRONIZING:
    case DECOUPLING:
    case RESYNC_FROM_DECOUPLED:
    case RESYNC_FROM_DECOUPLING:
      m_errState = ERR_DESYNC;
      break;
    // Reached by DESYNCHRONIZED, WAIT_FOR_START_PLANE_PASSED, DESYNCHRONIZING and DECOUPLED.
    default:
      m_errState = ERR_DESYNCHRONIZED;
      break;
  }
  if (m_data != nullptr) m_data->errorState = m_errState;
  return BELT_SYNC_OK;
}

}  // namespace motion::robotics
