/*
 * Implements four commands that act on a kinematics beside its motion: abort, interrupt, continue
 * and contour. Abort and interrupt write a brake limit and a flag into the shared kinematics data
 * on activation, then additionalExecute() watches the velocity until the kinematics stands. The
 * abort next moves into primary execution, where execute() takes its settings back; the interrupt
 * becomes DONE but keeps its settings until onCmdExit(), and continue clears the interrupt flag.
 * Contour leaves the velocity alone and waits until enough following frames are prepared.
 */
#include "motion/core/cmd/kin/kin_cmd_steer.h"

#include "motion/core/cmd/cmd_helper.h"
#include "motion/core/cmd/cmd_helper_public.h"
#include "motion/core/data/i_kin_data.h"
#include "motion/core/debug_trace.h"
#include "motion/core/job/job_env.h"

namespace motion::core::cmd::kin {

namespace {
// An exact zero is not required: a velocity of 5e-11 counts as standing, 1e-9 still as moving.
constexpr double STANDING = 1e-10;
constexpr std::int32_t GROUP_ABORT = 0x1009;
constexpr std::int32_t GROUP_INTERRUPT = 0x100A;
constexpr std::int32_t GROUP_CONTINUE = 0x100B;
constexpr std::int32_t GROUP_CONTOUR = 0x100C;


ICmdFrame* activeFrameOf(IObj* obj) { return obj != nullptr ? obj->getActiveCommand() : nullptr; }

// Stricter than accepting light errors: any level but UNDEFINED answers false, and so does a
// missing object.
bool noError(IObj* obj) { return obj != nullptr && obj->getErrLevel()->load() == ErrLevel::UNDEFINED; }

}  // namespace

// ---- abort -------------------------------------------------------------------

statemachine::PlcOpenCmdGroup KinCmdAbort::getPlcOpenCmdType() const {
  return static_cast<statemachine::PlcOpenCmdGroup>(GROUP_ABORT);
}

// The container must hold a KinCmdAbortDatum. Otherwise the call is refused and m_brakeLimit keeps
// its former value.
CmdResult KinCmdAbort::setCmdValues(const IContainer* data, const dia::CmdSourceInfo&, IObj*, bool) {
  const auto* record = containerCast<KinCmdAbortDatum>(data);
  if (record == nullptr) {
    traceMsg(TraceType::TRACE_ERROR, __FILE__, __func__, __LINE__, ERR_WRONG_DATA_ID);
    return ERR_WRONG_DATA_ID;
  }
  m_brakeLimit = record->get().brakeLimit;
  return STS_OK;
}

// The state machine is asked first, so a refusal leaves the kinematics data without a brake limit,
// stop condition or abort flag that nobody would take back.
CmdResult KinCmdAbort::onCmdActivate() {
  if (m_kinData == nullptr) {
    return ERR_INVALID_POINTER;
  }
  const CmdResult r = stmNewCmd(GROUP_ABORT);
  if (isCmdFailure(r)) {
    return r;
  }
  setCmdState(CmdState::ACTIVE);
  m_kinData->setIVAJBrakeLimit(ipo::BRAKE_LIMIT_ABORT, m_brakeLimit);
  m_kinData->getVelOverrideData().setInternalStopCondition(data::KIN_ABORT, true);
  m_kinData->setAbortActive(true);
  return STS_OK;
}

CmdResult KinCmdAbort::additionalExecute() {
  // Waits without an error code until the kinematics stands and has no error. The negated
  // comparison also keeps waiting on a NaN velocity, which a plain >= test would let through.
  if (m_kinData == nullptr || !noError(getObj()) || !(m_kinData->getIpoVel() < STANDING)) {
    return STS_OK;
  }
  if (IObjKin* kin = getObj() != nullptr ? getObj()->toIObjKin() : nullptr; kin != nullptr) {
    (void)kin->putAdditionalExecCmdIntoPrimaryExecution(0);
  }
  m_kinData->resetBeltSyncData();
  // The active command after the move: the abort itself once the kinematics
  // took it over.
  if (ICmdFrame* active = activeFrameOf(getObj()); active != nullptr && active->getCommand() != nullptr) {
    setCmdOptString(active->getCommand()->getCmdOptString());
  }
  return STS_OK;
}

// Runs at standstill and takes back what onCmdActivate() set. It also ends a pending interrupt, so
// none outlives the abort. If the state machine refuses the final step, the command does not
// become DONE and the next call goes through the sequence again.
CmdResult KinCmdAbort::execute() {
  if (getState() == CmdState::DONE) {
    return STS_OK;
  }
  // The preparation may copy the position right now: the abort then
  // waits for the next cycle and does nothing before.
  if (m_kinData != nullptr && !tryTakeIpoAddAxes()) {
    return STS_OK;
  }
  if (m_kinData != nullptr) {
    m_kinData->setIpoVel(0.0);
    m_kinData->setIpoAcc(0.0);
    m_kinData->setIpoJrk(0.0);
    m_kinData->resetAllIVAJBrakeLimits();
    m_kinData->setInterruptActive(false);
    m_kinData->getVelOverrideData().setInternalStopCondition(data::KIN_ABORT, false);
    m_kinData->setAbortActive(false);
  }
  CmdHelper::setCmdsToAborted(getFrame(), 3);
  const CmdResult r = stmCmdDoneCmd(GROUP_ABORT);
  return isCmdFailure(r) ? r : setCmdStateDone();
}

// ---- interrupt ---------------------------------------------------------------

statemachine::PlcOpenCmdGroup KinCmdInterrupt::getPlcOpenCmdType() const {
  return static_cast<statemachine::PlcOpenCmdGroup>(GROUP_INTERRUPT);
}

CmdResult KinCmdInterrupt::setCmdValues(const IContainer* data, const dia::CmdSourceInfo&, IObj*, bool) {
  const auto* record = containerCast<KinCmdInterruptDatum>(data);
  if (record == nullptr) {
    traceMsg(TraceType::TRACE_ERROR, __FILE__, __func__, __LINE__, ERR_WRONG_DATA_ID);
    return ERR_WRONG_DATA_ID;
  }
  m_brakeLimit = record->get().brakeLimit;
  return STS_OK;
}

// Unlike the abort, this does not call stmNewCmd() and carries on even without kinematics data.
CmdResult KinCmdInterrupt::onCmdActivate() {
  (void)setCmdStateActive();
  if (m_kinData != nullptr) {
    m_kinData->setIVAJBrakeLimit(ipo::BRAKE_LIMIT_INTERRUPT, m_brakeLimit);
    m_kinData->setInterruptActive(true);
  }
  return STS_OK;
}

// DONE only reports the standstill; the flag and the brake limit remain set. The state test keeps
// the step from repeating, and the remaining velocity is set to exactly 0.
CmdResult KinCmdInterrupt::additionalExecute() {
  if (m_kinData != nullptr && noError(getObj()) && getState() != CmdState::DONE && m_kinData->getIpoVel() < STANDING) {
    (void)setCmdStateDone();
    m_kinData->setIpoVel(0.0);
  }
  return STS_OK;
}

// Takes back both settings of onCmdActivate(). Only the interrupt's own limit is lifted, not the
// one an abort may have set.
CmdResult KinCmdInterrupt::onCmdExit() {
  if (m_kinData != nullptr) {
    m_kinData->setIVAJBrakeLimit(ipo::BRAKE_LIMIT_INTERRUPT, ipo::DONT_BRAKE);
    m_kinData->setInterruptActive(false);
  }
  return STS_OK;
}

// ---- continue ----------------------------------------------------------------

statemachine::PlcOpenCmdGroup KinCmdContinue::getPlcOpenCmdType() const {
  return static_cast<statemachine::PlcOpenCmdGroup>(GROUP_CONTINUE);
}

// Clears the flag only; the brake limit is lifted by the interrupt's own onCmdExit().
CmdResult KinCmdContinue::onCmdActivate() {
  (void)setCmdStateActive();
  if (m_kinData != nullptr) {
    m_kinData->setInterruptActive(false);
  }
  return STS_OK;
}

// There is nothing to wait for, so the first call without an error completes the command. It then
// hands its own frame to the garbage list, which is why that comes last.
CmdResult KinCmdContinue::additionalExecute() {
  if (!noError(getObj())) {
    return STS_OK;
  }
  (void)setCmdStateDone();
  if (getObj() != nullptr && getFrame() != nullptr) {
    (void)getObj()->pushAdditionalCmdToGarbageList(getFrame(), getObj());
  }
  return STS_OK;
}

// ---- contour -----------------------------------------------------------------

statemachine::PlcOpenCmdGroup KinCmdContour::getPlcOpenCmdType() const {
  return static_cast<statemachine::PlcOpenCmdGroup>(GROUP_CONTOUR);
}

CmdResult KinCmdContour::setCmdValues(const IContainer* data, const dia::CmdSourceInfo&, IObj*, bool) {
  const auto* record = containerCast<KinCmdContourDatum>(data);
  if (record == nullptr) {
    traceMsg(TraceType::TRACE_ERROR, __FILE__, __func__, __LINE__, ERR_WRONG_DATA_ID);
    return ERR_WRONG_DATA_ID;
  }
  // 0 waits for the first prepared command, as 1 does.
  m_waitFor = record->get().prepCmds;
  return STS_OK;
}

// The null cursor makes execute() fetch the first prepared frame, and m_preExecFinished is set
// only after activation worked, so a failed start is repeated on the next call.
CmdResult KinCmdContour::preExecute() {
  const CmdResult base = KinCmd::preExecute();
  if (isCmdFailure(base)) {
    return base;
  }
  if (m_kinData != nullptr) {
    m_kinData->setActiveCmdData(data::ActiveKinCmdDataT{});
  }
  const CmdResult r = setCmdStateActive();
  if (isCmdFailure(r)) {
    return r;
  }
  m_preExecFinished = true;
  m_cursor = nullptr;
  return STS_OK;
}

CmdResult KinCmdContour::execute() {
  if (!m_preExecFinished) {
    const CmdResult r = preExecute();
    if (isCmdFailure(r)) {
      return r;
    }
  }
  if (getState() == CmdState::DONE) {
    return STS_OK;
  }
  // With nothing prepared yet the cursor stays null and the next cycle asks again.
  if (m_cursor == nullptr) {
    m_cursor = getObj() != nullptr ? getObj()->getNextPrepared() : nullptr;
    if (m_cursor == nullptr) {
      return STS_OK;
    }
  }
  return checkForPreparedCmds();
}

// Walks from frame to frame towards the newer ones, which getPrev() delivers, and keeps its place
// between cycles. With m_waitFor at 3 and the count starting at 0, the first two frames raise it
// to 1 and 2, and at the third 2 + 1 >= 3 finishes the command.
CmdResult KinCmdContour::checkForPreparedCmds() {
  if (m_cursor == nullptr) {
    return STS_OK;
  }
  // A frame counts only when its state is above 1. m_maxFrames limits the steps of one call, so a
  // long queue is spread over several cycles.
  for (std::uint32_t looked = 0; looked < m_maxFrames && static_cast<std::uint32_t>(m_cursor->getCmdState()) > 1u;
       ++looked) {
    if (m_cursor->getCmdFrameFlag(CmdFrameFlags::CONTOUR_END) || m_framesPassed + 1 >= m_waitFor) {
      return finishCmd();
    }
    ICmdFrame* newer = m_cursor->getPrev();
    if (newer == nullptr) {
      return STS_OK;
    }
    // A newer frame with this flag ends the wait early, even if fewer than m_waitFor frames were
    // counted.
    if (newer->getCmdFrameFlag(CmdFrameFlags::PRE_WAIT_ACTIVE)) {
      return finishCmd();
    }
    m_cursor = newer;
    ++m_framesPassed;
  }
  // Not there yet: the cursor and the count wait for the next cycle.
  return STS_OK;
}

// If the state machine refuses, the command does not become DONE and the next execute() checks the
// same frame again.
CmdResult KinCmdContour::finishCmd() {
  const CmdResult r = stmCmdDone();
  return isCmdFailure(r) ? r : setCmdStateDone();
}

}  // namespace motion::core::cmd::kin
