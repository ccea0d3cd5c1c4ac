/*
 * Switches an axis on or off and holds its position while doing so. The caller stages a request
 * under a mutex; the cycle takes it over in preExecute, which also fixes the position to hold.
 * Each later cycle advances the switching by as much as the drive allows: power, homed status and
 * operation mode when switching on, power alone when switching off. Progress is kept in members
 * between cycles, and activation resets them. An axis without a drive adapter passes through the
 * same steps without waiting.
 */
#include "motion/core/cmd/axs/axs_cmd_power.h"

#include "comm/axisprofile/axisprofile_c.h"
#include "motion/core/axis_profile/axis_profile_adapter.h"
#include "motion/core/cmd/axs/axs_cmd_position.h"
#include "motion/core/cmd/cmd_helper.h"
#include "motion/core/data/i_axs_data.h"
#include "motion/core/debug_trace.h"
#include "motion/core/i_obj.h"

namespace motion::core::cmd::axs {

namespace {
constexpr MotionResult kAdapterBusy = 0x140001u;

// The profile's homed query: 1 while the answer is pending, negative on
// failure (also for a profile without the query), else done.
int checkAxisHomed(const comm::axisprofile::IAxisProfileC* profile, bool& homed) {
  // Remains false while the query is pending or has failed; a finished query alone writes the
  // drive's answer.
  homed = false;
  const comm::axisprofile::IAxisProfileCommandC* command =
      profile->getCommandInterfaceC != nullptr ? profile->getCommandInterfaceC(profile->handle) : nullptr;
  if (command == nullptr || command->checkAxisHomed == nullptr) {
    // As a signed number this is negative, so callers treat a missing query like a failed one.
    return static_cast<int>(0xF0140002u);
  }
  bool answer = false;
  const std::int32_t r = command->checkAxisHomed(command->handle, &answer);
  if (r < 0) {
    return r;
  }
  if (r == 1) {
    return 1;
  }
  homed = answer;
  return 0;
}
}

AxsCmdPower::AxsCmdPower(bool buffered, AxsCmdType type) : AxsCmd(type, buffered) {}

// Null stands for an axis without a drive, and each step here has its own answer for that case.
IAxisProfileAdapter* AxsCmdPower::driveAdapter() const {
  IObj* obj = getObj();
  IObjAxs* axis = obj != nullptr ? obj->toIObjAxs() : nullptr;
  return axis != nullptr ? axis->getAxisProfileAdapter() : nullptr;
}

::motion::core::MotionAxsOperationMode AxsCmdPower::defaultOpMode() const {
  // A non-null adapter proves that the object exists and is an axis, which is why the second
  // access needs no test.
  return driveAdapter() != nullptr ? CmdHelper::getDefaultAxisOperationMode(getObj()->toIObjAxs())
                                   : ::motion::core::MOTION_AXS_OPMODE_POSITIONING;
}

statemachine::PlcOpenCmdAxis AxsCmdPower::getPlcOpenCmdType() const {
  // Read from its own atomic because a caller may store a new request meanwhile. It reflects the
  // latest request, even one the cycle has not taken over yet.
  return m_requestedPower.load(std::memory_order_acquire) ? statemachine::PlcOpenCmdAxis::POWER_ON
                                                           : statemachine::PlcOpenCmdAxis::POWER_OFF;
}

// Leaves m_params alone, which the cycle may be reading, and fills the staging area instead. A
// second request before the takeover replaces the first.
CmdResult AxsCmdPower::setCmdValues(const IContainer* data, const dia::CmdSourceInfo& source, IObj* /*obj*/,
                                    bool /*buffered*/) {
  CmdTrace trace;  // the cycle may be tracing into the command's own
  trace.init(getCmdName(), isBuffered());
  if (data == nullptr || data->getID() != AxsCmdPowerDatum::getMyID()) {
    DebugTrace::doTrace(TraceType::TRACE_ERROR, __FILE__, __func__, __LINE__, "%s",
                        trace.createTraceMsg(ERR_WRONG_DATA_ID));
    return ERR_WRONG_DATA_ID;
  }
  const AxsCmdPowerDataT& record = static_cast<const AxsCmdPowerDatum*>(data)->get();
  std::lock_guard<std::mutex> lock(m_stageMutex);
  m_staged = record;
  m_stagedSource = source;
  m_requestedPower.store(record.power, std::memory_order_release);
  m_hasStaged.store(true, std::memory_order_release);
  return STS_OK;
}

CmdResult AxsCmdPower::preExecute() {
  if (m_hasStaged.load(std::memory_order_acquire)) {
    std::unique_lock<std::mutex> lock(m_stageMutex, std::try_to_lock);
    if (!lock.owns_lock()) {
      // The caller is still writing. m_preExecFinished stays false, so execute comes back here in
      // the next cycle instead of waiting for the lock.
      return STS_IN_WORK;
    }
    m_params.set(m_staged);
    m_cmdSource = m_stagedSource;
    // Cleared under the lock, so that a request staged right afterwards keeps its flag.
    m_hasStaged.store(false, std::memory_order_release);
  }
  const CmdResult base = AxsCmd::preExecute();
  if (isCmdFailure(base)) {
    return base;
  }
  if (m_axsData == nullptr) {
    return ERR_INVALID_POINTER;
  }
  // Switching on starts from the measured position, so the setpoint does not jump away from where
  // the axis stands. Switching off keeps the last interpolated one.
  m_holdPos = m_params.get().power ? m_axsData->getActualPos() : m_axsData->getIpoPos();
  const CmdResult active = setCmdStateActive();
  if (!isCmdFailure(active)) {
    m_preExecFinished = true;
    // A fresh activation must not inherit the progress of an earlier run: a leftover
    // m_powerSwitched would skip the power request.
    m_powerSwitched = false;
    m_homedDiagSent = false;
    m_opModeContext = opmode::OpModeSwitchHelper::Context{};
  }
  return active;
}

CmdResult AxsCmdPower::execute() {
  if (getState() == CmdState::DONE) {
    return STS_OK;
  }
  if (!m_preExecFinished) {
    const CmdResult pre = preExecute();
    if (isCmdFailure(pre) || !m_preExecFinished) {
      return pre;
    }
  }
  const CmdResult r = m_params.get().power ? doPowerOn() : doPowerOff();
  // Written after every step, whatever its result, so the setpoint stands still at zero velocity
  // while the drive is switching.
  m_axsData->setIpoPos(m_holdPos);
  m_axsData->setIpoVel(0.0);
  return r;
}

// Asks the drive for the given mode and can be repeated until it stops answering busy. Success is
// remembered in m_powerSwitched; a failure sets the command to done, so it is not tried again.
CmdResult AxsCmdPower::doPowerSwitch(comm::axisprofile::AxisProfilePowerMode mode) {
  // A virtual axis has no drive: its power follows at once.
  IAxisProfileAdapter* drive = driveAdapter();
  const MotionResult r = drive != nullptr ? drive->checkAndSetPowerMode(mode) : 0x140000u;
  if (isMotionFailure(r)) {
    setCmdStateDone();
    if (m_dia != nullptr) {
      ICmdFrame* frame = getFrame();
      if (frame != nullptr) {
        m_dia->setCmdSourceInfo(frame->getSourceInfo());
      }
      m_dia->setDiagCode(0x090F2002u, 0x0C550101u, __FILE__, __func__, __LINE__);
    }
    return ERR_DEVICE_PROFILE;
  }
  if (r == kAdapterBusy) {
    return STS_IN_WORK;
  }
  m_powerSwitched = true;
  return STS_OK;
}

// Only an unanswered query holds the command up. A failed one records the axis as not homed and
// still returns STS_OK, so it does not prevent switching on.
CmdResult AxsCmdPower::checkAndSetHomedStatus() {
  IAxisProfileAdapter* drive = driveAdapter();
  const comm::axisprofile::IAxisProfileC* profile = drive != nullptr ? drive->getProfile() : nullptr;
  if (profile == nullptr) {
    m_axsData->setHomed(true);
    if (DebugTrace::isMessageEnabled()) {
      DebugTrace::doTrace(TraceType::TRACE_MESSAGE, __FILE__, __func__, __LINE__,
                          "virtual axis, set the homed status to true");
    }
    return STS_OK;
  }
  bool homed = false;
  const int r = checkAxisHomed(profile, homed);
  if (r == 1) {
    return STS_PENDING;
  }
  if (r < 0) {
    // The query is repeated in each cycle of switching on, so the flag limits this diagnosis to
    // one per activation. Open-loop drives get none.
    if (!m_axsData->getOpenLoopDrive() && !m_homedDiagSent && m_dia != nullptr) {
      ICmdFrame* frame = getFrame();
      const dia::CmdSourceInfoInternal source =
          frame != nullptr ? frame->getSourceInfo() : dia::CmdSourceInfoInternal{};
      m_dia->setNewDiag(0x090F0072u, 0x0C560460u, source, __FILE__, __func__, __LINE__, "Result: 0x0%x",
                        static_cast<unsigned>(r));
      m_dia->sendDiagnosis(__FILE__, __func__, __LINE__);
      m_homedDiagSent = true;
    }
    m_axsData->setHomed(false);
    return STS_OK;
  }
  m_axsData->setHomed(homed);
  return STS_OK;
}

// The steps build on each other: power, then operation mode, then the wait for the drive to
// follow. The homed query runs alongside, so its pending time overlaps with that of the power
// switch.
CmdResult AxsCmdPower::doPowerOn() {
  const CmdResult homed = checkAndSetHomedStatus();
  if (!m_powerSwitched) {
    const CmdResult sw = doPowerSwitch(static_cast<comm::axisprofile::AxisProfilePowerMode>(2));
    // Power may be accepted while the homed query is still open. Then sw is STS_OK and the homed
    // result is returned, which keeps the command from finishing early.
    if (!m_powerSwitched || homed != STS_OK) {
      return sw != STS_OK ? sw : homed;
    }
  } else if (homed != STS_OK) {
    return homed;
  }
  const CmdResult mode = switchOperationMode();
  if (mode != STS_OK) {
    return mode;
  }
  if (driveAdapter() != nullptr && !driveAdapter()->deviceFollowsControlValues()) {
    return STS_IN_WORK;
  }
  return finishCmd();
}

CmdResult AxsCmdPower::doPowerOff() {
  if (!m_powerSwitched) {
    const CmdResult sw = doPowerSwitch(static_cast<comm::axisprofile::AxisProfilePowerMode>(1));
    if (!m_powerSwitched) {
      return sw;
    }
  }
  // A profile may take the request before its drive reports the power off
  // (in a later cycle): done only once the drive no longer reports power
  // on, so that a command behind this one finds the drive off.
  if (driveAdapter() != nullptr && driveAdapter()->getPowerMode() == APR_POWER_ON) {
    return STS_IN_WORK;
  }
  return finishCmd();
}

// Called again in each cycle until the helper is finished; m_opModeContext carries its progress.
// Result 0 is done, 0x103 means to continue, and anything else is an error. Without a drive there
// is nothing to switch.
CmdResult AxsCmdPower::switchOperationMode() {
  const std::uint32_t r = driveAdapter() != nullptr ? opmode::OpModeSwitchHelper::opModeSwitch(
                                                          getObj()->toIObjAxs(), defaultOpMode(), m_opModeContext)
                                                    : 0u;
  if (r == 0) return STS_OK;
  if (r == 0x103) return STS_IN_WORK;
  return handleOpModeSwitchError(r);
}

// Turns the helper's result into a diagnosis and a command result: one code gives ERR_OBJECT and
// names the mode last commanded to the drive, one gives ERR_TIMEOUT, and the rest give ERR_NOK
// with the raw value in the text.
CmdResult AxsCmdPower::handleOpModeSwitchError(job::JobResult r) {
  // The mode the switch asked for.
  const std::uint32_t mode = defaultOpMode();
  DebugTrace::doTrace(TraceType::TRACE_ERROR, __FILE__, __func__, __LINE__, "OpMode switch failed; result %x", r);
  if (r == 0xF0000015u) {
    if (m_dia != nullptr) {
      m_dia->setNewDiag(0x090F2062u, 0x0C550186u, m_cmdSource, __FILE__, __func__, __LINE__,
                        "Requested opMode: %s, Active switch to: %s", opModeToString(mode),
                        opModeToString(driveAdapter() != nullptr
                                           ? static_cast<std::uint32_t>(driveAdapter()->getLastCmdMotionOperationMode())
                                           : 0u));
    }
    return ERR_OBJECT;
  }
  if (r == 0xF000001Au) {
    if (m_dia != nullptr) {
      m_dia->setNewDiag(0x090F2062u, 0x0C550180u, m_cmdSource, __FILE__, __func__, __LINE__, "Requested opMode: %s",
                        opModeToString(mode));
    }
    return ERR_TIMEOUT;
  }
  if (m_dia != nullptr) {
    m_dia->setNewDiag(0x090F2062u, 0x0C550182u, m_cmdSource, __FILE__, __func__, __LINE__,
                      "Requested opMode: %s; Result %x", opModeToString(mode), r);
  }
  return ERR_NOK;
}

// The axis state machine has to accept the end of the command first. If it refuses, the command is
// not marked as done.
CmdResult AxsCmdPower::finishCmd() {
  if (m_axsStm == nullptr || isCmdFailure(m_axsStm->iCmdDone())) {
    traceMsg(TraceType::TRACE_ERROR, __FILE__, __func__, __LINE__, ERR_INVALID_AXS_STATE, axsStateName());
    return ERR_INVALID_AXS_STATE;
  }
  return setCmdStateDone();
}

}  // namespace motion::core::cmd::axs
