/*
 * Runs an axis reset as a table of steps that execute() works through over repeated calls, holding
 * the axis at the position captured in preExecute(). A step answers STS_OK to move on, STS_IN_WORK
 * to be called again, or a failure that ends the reset through abortResetCommand(). The steps
 * share the step index, the remaining cycle budget and the drive adapter, so their order in the
 * table is the order of the reset. Steps only set a diagnosis; the abort path sends it.
 */
#include "motion/core/cmd/axs/axs_cmd_reset.h"

#include <cmath>
#include <limits>

#include "motion/commands/ext_dep_mgr.h"
#include "comm/axisprofile/axisprofile_c.h"
#include "motion/core/axis_profile/axis_profile_adapter.h"
#include "motion/core/cmd/axs/axs_cmd_position.h"
#include "motion/core/cmd/cmd_helper.h"
#include "motion/core/data/i_axs_data.h"
#include "motion/core/debug_trace.h"
#include "motion/core/dia/i_dia.h"
#include "motion/core/i_obj.h"

namespace motion::core::cmd::axs {

namespace {
constexpr std::uint32_t kMainDiag = 0x090F200Eu;
constexpr MotionResult kObjInWork = 0x140001u;
constexpr MotionResult kF6Pending = 0xF014000Eu;
// What the kernel answers for an axis that has no drive adapter.
constexpr MotionResult kNoDriveAdapter = 0xF0140003u;
constexpr std::uint16_t kApCmdClearDeviceError = 0;
constexpr std::int32_t kApCmdStateActive = 3;

dia::CmdSourceInfoInternal frameSource(const ICmdFrame* frame) {
  return frame != nullptr ? frame->getSourceInfo() : dia::CmdSourceInfoInternal{};
}
}  // namespace

// The table pairs each step with the detail diagnosis reported if that step times out. Diagnosis
// is cleared before the operating mode change and the object reset, so whatever those two report
// is not wiped again. The lambdas capture this, so a copy of the object would hold steps that
// still call into the original.
AxsCmdReset::AxsCmdReset() : AxsCmd(AxsCmdType::AXS_CMD_RESET, false) {
  m_steps = {
      {[this] { return waitForPreparation(); }, 0x0C550160u},
      {[this] { return clearDeviceError(); }, 0x0C550161u},
      {[this] { return clearDiagnosis(); }, 0x0C550162u},
      {[this] { return changeToAvailableOpMode(); }, 0x0C550180u},
      {[this] { return resetMotionObject(); }, 0x0C550163u},
  };
}

AxsCmdReset::~AxsCmdReset() = default;

// Puts the run state back to its start: first step, no preparation tick seen, fresh cycle budget.
// The pointer checks come first because the lines below dereference the axis data and the object.
// An early return leaves m_preExecFinished untouched, so a first preparation that fails here is
// tried again on the next execute().
CmdResult AxsCmdReset::preExecute() {
  if (m_axsData == nullptr || m_axsStm == nullptr || getObj() == nullptr) {
    traceMsg(TraceType::TRACE_ERROR, __FILE__, __func__, __LINE__, ERR_INVALID_POINTER);
    return ERR_INVALID_POINTER;
  }
  const CmdResult pre = AxsCmd::preExecute();
  if (isCmdFailure(pre)) {
    return pre;
  }
  m_holdPos = m_axsData->getActualPos();
  m_stepIndex = 0;
  m_prepTick = ~std::uint64_t{0};
  const double limit = firstStepLimit();
  m_cyclesLeft = cyclesFor(limit, getObj()->getCycleTime(), true);
  m_preExecFinished = true;
  return setCmdStateActive();
}

CmdResult AxsCmdReset::execute() {
  const CmdState state = getState();
  // A finished or aborted command that is still being called keeps writing the hold position, so
  // the setpoint does not change when the reset ends.
  if (state == CmdState::DONE || state == CmdState::ABORTED) {
    if (m_axsData != nullptr) m_axsData->setIpoPos(m_holdPos);
    return STS_OK;
  }
  if (!m_preExecFinished) {
    const CmdResult pre = preExecute();
    if (isCmdFailure(pre) || !m_preExecFinished) {
      return pre;
    }
    // Reached only once preparation has succeeded, so a reset that cannot start leaves the other
    // commands alone.
    CmdHelper::setCmdsToAborted(getFrame(), 3);
  }
  m_axsData->setIpoPos(m_holdPos);
  const double dt = getObj()->getCycleTime();
  // Steps that finish at once run on in the same call; only STS_IN_WORK gives the cycle back.
  // Every completed step renews the budget, so time saved by one step is not passed to the next.
  while (m_stepIndex < m_steps.size()) {
    const ResetStep& step = m_steps[m_stepIndex];
    const CmdResult r = step.step();
    if (r == STS_OK) {
      ++m_stepIndex;
      m_cyclesLeft = cyclesFor(m_stepTimeLimit, dt, false);
      continue;
    }
    if (r == STS_IN_WORK) {
      // The decrement comes before the test: with a budget of 3, the first two in-work answers
      // return STS_IN_WORK and the third ends in the timeout.
      if (--m_cyclesLeft > 0) {
        return STS_IN_WORK;
      }
      if (m_dia != nullptr) {
        m_dia->setNewDiag(kMainDiag, step.timeoutDiag, frameSource(getFrame()), __FILE__, __func__, __LINE__,
                          "Tried %.1f seconds; received CmdResult 0x%x ",
                          m_stepIndex == 0 ? firstStepLimit() : m_stepTimeLimit, STS_IN_WORK);
      }
      abortResetCommand(true);
      return ERR_TIMEOUT;
    }
    // A result that is neither OK, in work nor a failure breaks the step contract. It is traced
    // and turned into an error, and no diagnosis is sent because no step has set one for it.
    if (!isCmdFailure(r)) {
      DebugTrace::doTrace(TraceType::TRACE_ERROR, __FILE__, __func__, __LINE__, "%s; CmdResult=0x%x",
                          m_trace->createTraceMsg(ERR_NOT_IMPLEMENTED), r);
      abortResetCommand(false);
      return ERR_NOT_IMPLEMENTED;
    }
    abortResetCommand(true);
    return r;
  }
  return setCmdStateDone();
}

// Time limit in seconds for the first step alone, also quoted in its timeout message. It falls
// back to the common step limit when there is no system configuration or the configured value is
// NaN or infinite.
double AxsCmdReset::firstStepLimit() const {
  const motion::commands::SysCfgItems* sys = motion::commands::ExtDepMgr::getInstance().getSysCfg();
  if (sys == nullptr) {
    return m_stepTimeLimit;
  }
  const double limit = sys->getItem<double>(cfg::SysCfgFlatItemsEnum::DRIVE_RESET_TIMEOUT);
  // A count of cycles cannot be taken from a time-out that is no number.
  return std::isfinite(limit) ? limit : m_stepTimeLimit;
}

// Looked up when used, not in init: the axis builds its commands while it is
// itself being built.
IAxisProfileAdapter* AxsCmdReset::driveAdapter() const {
  IObj* obj = getObj();
  IObjAxs* axis = obj != nullptr ? obj->toIObjAxs() : nullptr;
  return axis != nullptr ? axis->getAxisProfileAdapter() : nullptr;
}

// Waits until the preparation tick has advanced by at least two since the first call. If that call
// sees tick 10, tick 11 still waits and tick 12 passes, so one full preparation pass lies in
// between. Garbage collection is requested again on each waiting call.
CmdResult AxsCmdReset::waitForPreparation() {
  IObj* obj = getObj();
  if (obj == nullptr) {
    return ERR_NOT_IMPLEMENTED;
  }
  const std::uint64_t tick = obj->getPrepTick();
  // All bits set marks that no tick has been stored yet; preExecute() restores it so that a new
  // run waits afresh.
  if (m_prepTick == ~std::uint64_t{0}) {
    m_prepTick = tick;
  } else if (tick - m_prepTick > 1) {
    return STS_OK;
  }
  obj->triggerCmdGarbargeCollection();
  return STS_IN_WORK;
}

CmdResult AxsCmdReset::clearDeviceError() {
  // An axis without a drive adapter has no device error it could clear.
  IAxisProfileAdapter* drive = driveAdapter();
  const MotionResult r = drive != nullptr ? drive->clearDeviceError() : kNoDriveAdapter;
  if (r == kObjInWork) {
    return STS_IN_WORK;
  }
  if (!isMotionFailure(r)) {
    return STS_OK;
  }
  if (m_dia != nullptr) {
    m_dia->setNewDiag(kMainDiag, 0x0C550100u, frameSource(getFrame()), __FILE__, __func__, __LINE__, "%s", "");
  }
  return ERR_DEVICE_PROFILE;
}

CmdResult AxsCmdReset::clearDiagnosis() {
  if (m_dia != nullptr) {
    (void)m_dia->clear();
  }
  return STS_OK;
}

CmdResult AxsCmdReset::changeToAvailableOpMode() {
  IObjAxs* axis = getObj()->toIObjAxs();
  IAxisProfileAdapter* drive = axis != nullptr ? axis->getAxisProfileAdapter() : nullptr;
  // Without a drive, or with its power off, the mode is left as it is and the step counts as done.
  if (drive == nullptr || drive->getPowerMode() != APR_POWER_ON) {
    return STS_OK;
  }
  const MotionAxsOperationMode mode = CmdHelper::getDefaultAxisOperationMode(axis);
  if (mode == MOTION_AXS_OPMODE_UNDEFINED) {
    return ERR_NOK;
  }
  return CmdHelper::opModeSwitchWithCheck(axis, mode, m_opModeContext, kMainDiag, this, true);
}

CmdResult AxsCmdReset::resetMotionObject() {
  IObj* obj = getObj();
  if (obj == nullptr) {
    return ERR_NOT_IMPLEMENTED;
  }
  const MotionResult r = obj->reset();
  if (r == kObjInWork) {
    return STS_IN_WORK;
  }
  if (!isMotionFailure(r)) {
    return STS_OK;
  }
  traceMsg(TraceType::TRACE_ERROR, __FILE__, __func__, __LINE__, ERR_OBJECT, "ObjAxs::reset()");
  if (m_dia != nullptr) {
    // One particular result gets its own detail diagnosis; all other failures share the code that
    // the step table also uses for this step's timeout.
    m_dia->setNewDiag(kMainDiag, r == kF6Pending ? 0x0C550164u : 0x0C550163u, frameSource(getFrame()), __FILE__,
                      __func__, __LINE__, "Can't reset axis; Result 0x%x", r);
  }
  return ERR_OBJECT;
}

// The command state is set to aborted before the error level is raised, so an emergency stop added
// below meets a reset that has already ended.
void AxsCmdReset::abortResetCommand(bool sendDiagnosis) {
  if (sendDiagnosis && m_dia != nullptr) {
    (void)m_dia->sendDiagnosis(__FILE__, __func__, __LINE__);
  }
  (void)setCmdStateAborted();
  // A raise of the level brings the axis' own emergency stop. An axis that
  // already was severe (a reset out of ERRORSTOP) gets none from it, so the
  // stop is added here: it takes over from the aborted reset, which would
  // otherwise stay the active command and refuse every later reset.
  if (getObj() != nullptr) {
    if (!getObj()->setErrLevel(ErrLevel::SEVERE, false)) {
      if (IObjAxs* axis = getObj()->toIObjAxs()) {
        (void)axis->addEStopCommand(true);  // a refusal sends its own diagnosis
      }
    }
  }
  // A clear of the device error left active in the axis profile would
  // block the next reset's clear.
  IAxisProfileAdapter* drive = driveAdapter();
  const comm::axisprofile::IAxisProfileC* profile = drive != nullptr ? drive->getProfile() : nullptr;
  const comm::axisprofile::IAxisProfileCommandC* commands =
      profile != nullptr && profile->getCommandInterfaceC != nullptr ? profile->getCommandInterfaceC(profile->handle)
                                                                     : nullptr;
  if (commands == nullptr || commands->getAxisProfileCommandState == nullptr ||
      commands->resetAxisProfileCommandState == nullptr) {
    return;
  }
  // Only a command still in the active state is reset; in any other state the profile is left
  // untouched.
  if (commands->getAxisProfileCommandState(commands->handle, kApCmdClearDeviceError) == kApCmdStateActive) {
    (void)commands->resetAxisProfileCommandState(commands->handle, kApCmdClearDeviceError);
    DebugTrace::doTrace(TraceType::TRACE_MESSAGE, __FILE__, __func__, __LINE__, "Axisprofile command %s is aborted.",
                        "ClearDeviceError");
  }
}

}  // namespace motion::core::cmd::axs
