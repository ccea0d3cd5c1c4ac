/*
 * Moves a slave axis' synchronisation state in answer to events; the state itself is stored in the
 * axis data, not in this object. setState reads the stored state and hands the event to that
 * state's handler, which writes the next state through moveTo and picks the result. SYNC_ERROR has
 * no handler, so there every event, STOP included, gets SYNC_STATE_FAILED and changes nothing.
 * Until init has supplied an axis with data, events are refused the same way.
 */
#include "state/sync_statemachine.h"

#include "motion/core/cmd/i_cmd.h"
#include "motion/core/data/i_axs_data.h"
#include "motion/core/dia/i_dia.h"
#include "motion/core/i_obj.h"
#include "motion/sync/sync_axs_cfg.h"

namespace motion::sync {

void SyncStatemachine::init(const ISyncAxsCfg* cfg, motion::core::IObjAxs* axs) {
  m_axs = axs;
  m_axsData = axs != nullptr ? axs->getData() : nullptr;
  m_syncAxsCfg = cfg;
}

SyncStateResult SyncStatemachine::getErrResultFromCmd(SyncCmdState event) {
  switch (event) {
    case LIMIT_EXCEEDED: return SYNC_STATE_LIMIT_EXCEEDED;
    case CHASING_FAILED: return SYNC_STATE_CHASING_FAILED;
    case PIPELINE_FAILED: return SYNC_STATE_PIPELINE_FAILED;
    default: return SYNC_STATE_FAILED;
  }
}

void SyncStatemachine::moveTo(SyncMotionStateValue s) { m_axsData->setSyncMotionState(s); }

SyncStateResult SyncStatemachine::toError(SyncCmdState event) {
  moveTo(SYNC_ERROR);
  return getErrResultFromCmd(event);
}

SyncStateResult SyncStatemachine::setState(SyncCmdState event) {
  if (m_axsData == nullptr) return SYNC_STATE_FAILED;
  const auto before = m_axsData->getSyncMotionState();
  SyncStateResult r = SYNC_STATE_FAILED;
  switch (before) {
    case NO_SYNC_MOTION: r = noSyncMotion(event); break;
    case SYNCHRONIZED: r = synchronized(event); break;
    case INITIAL_DYN_SYNCHRONIZING: r = initialChasing(event); break;
    case DYN_SYNCHRONIZING: r = chasing(event); break;
    default: return SYNC_STATE_FAILED;
  }
  // Leaving a state re-arms both diagnoses. With TRY_TO_RESYNC the limit event itself moves
  // SYNCHRONIZED to DYN_SYNCHRONIZING, so the flags clear in the same call; they hold back repeats
  // only while the reaction leaves the axis SYNCHRONIZED.
  if (m_axsData->getSyncMotionState() != before) {
    m_messageSent = false;
    m_warningSent = false;
  }
  return r;
}

SyncStateResult SyncStatemachine::noSyncMotion(SyncCmdState event) {
  switch (event) {
    case STOP: return SYNC_STATE_OK;
    case IN_SYNC: moveTo(SYNCHRONIZED); return SYNC_STATE_OK;
    case START_CHASING: moveTo(INITIAL_DYN_SYNCHRONIZING); return SYNC_STATE_OK;
    case LIMIT_EXCEEDED: moveTo(SYNC_ERROR); return SYNC_STATE_FAILED;
    // CHASING or CHASING_DONE without a started chase also lands here: the axis goes to SYNC_ERROR
    // and the answer is SYNC_STATE_FAILED, as these events have no error code of their own.
    default: return toError(event);
  }
}

SyncStateResult SyncStatemachine::synchronized(SyncCmdState event) {
  switch (event) {
    case STOP: moveTo(NO_SYNC_MOTION); return SYNC_STATE_OK;
    case IN_SYNC: return SYNC_STATE_OK;
    case LIMIT_EXCEEDED: return handleLimitExceeded(event);
    case START_CHASING: moveTo(INITIAL_DYN_SYNCHRONIZING); return SYNC_STATE_OK;
    default: return toError(event);
  }
}

SyncStateResult SyncStatemachine::initialChasing(SyncCmdState event) {
  switch (event) {
    case STOP: moveTo(NO_SYNC_MOTION); return SYNC_STATE_OK;
    case CHASING:
    case IN_SYNC:
    // While chasing, a limit event is accepted with no diagnosis and no reaction; the configured
    // reaction is reached only from synchronized().
    case LIMIT_EXCEEDED:
    case START_CHASING: return SYNC_STATE_OK;
    case CHASING_DONE: moveTo(SYNCHRONIZED); return SYNC_STATE_OK;
    default: return toError(event);
  }
}

SyncStateResult SyncStatemachine::chasing(SyncCmdState event) {
  switch (event) {
    case STOP: moveTo(NO_SYNC_MOTION); return SYNC_STATE_OK;
    case CHASING:
    case IN_SYNC:
    case LIMIT_EXCEEDED: return SYNC_STATE_OK;
    case CHASING_DONE: moveTo(SYNCHRONIZED); return SYNC_STATE_OK;
    case START_CHASING: moveTo(INITIAL_DYN_SYNCHRONIZING); return SYNC_STATE_OK;
    default: return toError(event);
  }
}

SyncStateResult SyncStatemachine::handleLimitExceeded(SyncCmdState event) {
  motion::core::IObj* obj = m_axs != nullptr ? m_axs->toIObj() : nullptr;
  motion::core::dia::IDia* dia = obj != nullptr ? obj->getDiagnosis() : nullptr;
  const SlaveCantFollowMessageType type = m_syncAxsCfg != nullptr ? m_syncAxsCfg->getSlaveCantFollowMessageType() : NONE;
  if (dia != nullptr && (type == MESSAGE || type == WARNING)) {
    const bool message = type == MESSAGE;
    // Code and command source are set on each limit event, even when the send below is held back.
    dia->setDiagCode(message ? 0x090A0500u : 0x090E0500u, message ? 0x0C550531u : 0x0C550530u, __FILE__, __func__,
                     __LINE__);
    const motion::core::dia::CmdSourceInfoInternal source =
        m_cmdFrame != nullptr ? m_cmdFrame->getSourceInfo() : motion::core::dia::CmdSourceInfoInternal{};
    dia->setCmdSourceInfo(source);
    // A reference, so that setting it marks the member. Message and warning are counted apart:
    // changing the configured type still lets the other kind go out once.
    bool& sent = message ? m_messageSent : m_warningSent;
    if (!sent) {
      dia->sendDiagnosis(__FILE__, __func__, __LINE__);
      sent = true;
    }
  }
  // Without a configuration the axis still goes to SYNC_ERROR, but silently, because the message
  // type above fell back to NONE.
  const SlaveCantFollowErrorReaction reaction =
      m_syncAxsCfg != nullptr ? m_syncAxsCfg->getSlaveCantFollowErrorReaction() : CREATE_ERROR;
  switch (reaction) {
    case CREATE_ERROR: return toError(event);
    case TRY_TO_RESYNC: moveTo(DYN_SYNCHRONIZING); return SYNC_STATE_OK;
    default: return SYNC_STATE_OK;
  }
}

}  // namespace motion::sync
