/*
 * Brakes an axis to standstill, and for a stop also holds it there until a release is requested.
 * Requests arrive through setCmdValues(), which clamps and checks the limits and stages the record
 * under a mutex. The cycle calls execute(), which takes the record over, prepares the braking once
 * and then runs one step per call until the command is done. Braking takes one of three ways:
 * waiting for an aborting drive command, halting the drive in torque mode, or following a computed
 * profile. STS_IN_WORK means that the step is continued in the next cycle.
 */
#include "motion/core/cmd/axs/axs_cmd_stop_abort.h"

#include <cmath>
#include <new>

#include "motion/core/axis_profile/axis_profile_adapter.h"
#include "motion/core/cfg/i_axs_cfg.h"
#include "motion/core/cfg/i_obj_unit_cfg.h"
#include "motion/core/cmd/cmd_helper.h"
#include "motion/core/cmd/drive_cmd_helper.h"
#include "motion/core/data/i_axs_data.h"
#include "motion/core/debug_trace.h"
#include "motion/core/dynamic_limits_helper.h"
#include "motion/core/i_obj.h"
#include "motion/core/ipo/ipo_factory.h"
#include "motion/core/modulo/modulo.h"
#include "motion/core/unit_helper.h"

namespace motion::core::cmd::axs {

namespace {

// Upper bound for a braking time, in seconds: 365 days of 86400 seconds. checkBrakingLimits()
// turns it into the smallest usable limits.
constexpr double kYear = 31536000.0;
constexpr MotionResult kAdapterBusy = 0x140001u;
constexpr std::uint32_t kAdditionalSlots = 5;

// A value in the user unit of its kind, with the unit's text.
double inUserUnit(const cfg::IAxsCfg* axisCfg, UnitValueType type, double value, const char*& text) {
  const cfg::IObjUnitCfg* units = axisCfg != nullptr ? axisCfg->getUnitCfg() : nullptr;
  const Unit unit = units != nullptr ? units->getUnit(type) : UNIT_NONE;
  text = UnitHelper::unitToString(unit);
  if (text == nullptr) text = "";
  double converted = value;
  // NaN, infinity and failed conversions come back unconverted, so a message can still show the
  // refused value.
  if (std::isfinite(value) && UnitHelper::convertFromSI(UNIT_OBJ_ANY, type, value, unit, converted)) {
    return converted;
  }
  return value;
}

}  // namespace

const char* opModeToString(std::uint32_t mode) {
  switch (mode) {
    case 0: return "UNDEFINED";
    case 1: return "POSITIONING";
    case 2: return "VELOCITY";
    case 3: return "TORQUE";
    default: return "INVALID";
  }
}

AxsCmdStopAbortBase::AxsCmdStopAbortBase(AxsCmdType type, bool buffered)
    : AxsCmd(type, buffered), m_ipo(::getIpo(ipo::IPO_KIND_STOP)) {
  // Without its interpolator the command cannot brake: memory was short,
  // and the factory answers null for it like for any failed allocation.
  if (!m_ipo) {
    throw std::bad_alloc();
  }
  m_target.getRef().isSet = 1;
  // The address of m_target is registered once here; preExecution() and stopDriveCmdsExecute()
  // later change the value behind it.
  if (m_jobDataHandler != nullptr) {
    m_jobDataHandler->registerPublish(CmdAxisPositionDatum::getMyID(), &job::SectionNameList::g_targetPosReady,
                                      type == AxsCmdType::AXS_CMD_STOP ? "AxsCmdStop::preexecute"
                                                                       : "AxsCmdAbort::preexecute",
                                      &m_target);
  }
}

AxsCmdStopAbortBase::~AxsCmdStopAbortBase() = default;

IAxisProfileAdapter* AxsCmdStopAbortBase::driveAdapter() const {
  IObj* obj = getObj();
  IObjAxs* axis = obj != nullptr ? obj->toIObjAxs() : nullptr;
  return axis != nullptr ? axis->getAxisProfileAdapter() : nullptr;
}

double AxsCmdStopAbortBase::objCycleTime() const {
  const IObj* obj = getObj();
  return obj != nullptr ? obj->getCycleTime() : 0.0;
}

bool AxsCmdStopAbortBase::readTorqueMode() {
  IAxisProfileAdapter* adapter = driveAdapter();
  return adapter != nullptr && adapter->getMotionOperationMode() == ::motion::core::MOTION_AXS_OPMODE_TORQUE;
}

// Clamps a request to the axis limits with a diagnosis message instead of refusing it, so the
// result is STS_OK in each case and the usable values are in dec and jrk. With a limit of 10, a
// commanded 15 becomes 10, and 8 stays 8.
CmdResult AxsCmdStopAbortBase::checkAndSetDynamicLimits(const DynamicBreakLimitsT& commanded, double& dec,
                                                        double& jrk, const dia::CmdSourceInfo& source) {
  dec = commanded.dec;
  jrk = commanded.jerkDec;
  if (m_axsCfg == nullptr) {
    return STS_OK;
  }
  const cfg::AxsLimT lim = m_axsCfg->getLim();
  const char* unit = nullptr;
  // NaN stays for checkBrakingLimits to refuse; infinity is clamped here.
  if (!std::isnan(commanded.dec) && commanded.dec > lim.dec + 1e-5) {
    if (m_dia != nullptr) {
      const double l = inUserUnit(m_axsCfg, UnitValueType::ACCELERATION, lim.dec, unit);
      const double c = inUserUnit(m_axsCfg, UnitValueType::ACCELERATION, commanded.dec, unit);
      m_dia->setNewDiag(0x090E0000u, 0x0C560102u, source, __FILE__, __func__, __LINE__,
                        "limit: %0.3f %s, commanded: %0.3f %s", l, unit, c, unit);
      m_dia->sendDiagnosis(__FILE__, __func__, __LINE__);
    }
    dec = lim.dec;
  }
  const bool axisJerk = lim.jerkAcc > 1e-4 || lim.jerkDec > 1e-4;
  // A jerk that is no number is taken over by the axis' like any other; where
  // it stays, checkBrakingLimits refuses it.
  const bool aboveAxisJerk = !std::isnan(commanded.jerkDec) && commanded.jerkDec > lim.jerkDec + 1e-4;
  // An axis with both jerk limits below 1e-4 has none, and the commanded jerk stays. With jerkAcc
  // 50 and jerkDec 20, a commanded 30 becomes 20 and 10 stays 10; with jerkDec 0 the result is 0,
  // which means braking without a jerk limit.
  if (axisJerk && (aboveAxisJerk || lim.jerkDec < 1e-4)) {
    if (m_dia != nullptr) {
      const double l = inUserUnit(m_axsCfg, UnitValueType::JERK, lim.jerkDec, unit);
      const double c = inUserUnit(m_axsCfg, UnitValueType::JERK, commanded.jerkDec, unit);
      m_dia->setNewDiag(0x090E0000u, 0x0C560104u, source, __FILE__, __func__, __LINE__,
                        "limit: %0.3f %s, commanded: %0.3f %s %s", l, unit, c, unit,
                        std::isless(commanded.jerkDec, 1e-4) ? " (no jerk limit)" : "");
      m_dia->sendDiagnosis(__FILE__, __func__, __LINE__);
    }
    jrk = lim.jerkDec;
  }
  return STS_OK;
}

// Refuses limits too weak to bring the axis to rest in an acceptable time. Axis data and
// configuration come from the given object, or from the command's own members if that object is no
// axis.
CmdResult AxsCmdStopAbortBase::checkBrakingLimits(IObj* obj, double dec, double jrk, std::uint32_t mainDiag,
                                                  const dia::CmdSourceInfo& source) {
  IObjAxs* axis = obj != nullptr ? obj->toIObjAxs() : nullptr;
  const data::IAxsData* axisData = axis != nullptr ? axis->getData() : m_axsData;
  const cfg::IAxsCfg* axisCfg = axis != nullptr ? axis->getAxsCfg() : m_axsCfg;
  dia::IDia* dia = obj != nullptr ? obj->getDiagnosis() : m_dia;
  const double v = axisData != nullptr ? axisData->getIpoVel() : 0.0;
  // The present speed must be gone within a year: velocity 1000 needs at least 1000 / 31536000,
  // about 3.2e-5. Up to about 0.00315, and for negative or non-finite velocities, the floor of
  // 1e-10 applies.
  const double minDec = std::isfinite(v) && v / kYear > 1e-10 ? v / kYear : 1e-10;
  const char* unit = nullptr;
  if (!std::isfinite(dec) || dec < minDec) {
    if (dia != nullptr) {
      const double m = inUserUnit(axisCfg, UnitValueType::ACCELERATION, minDec, unit);
      const double c = inUserUnit(axisCfg, UnitValueType::ACCELERATION, dec, unit);
      dia->setNewDiag(mainDiag, 0x0C560102u, source, __FILE__, __func__, __LINE__,
                      "limit to break: %f %s, commanded: %f %s", m, unit, c, unit);
      dia->sendDiagnosis(__FILE__, __func__, __LINE__);
    }
    return ERR_NOK;
  }
  // Ramping the deceleration up and down again within time T removes v = j * T * T / 4, hence the
  // factor 4. The floor of 1e-10 applies up to a velocity of about 24900.
  const double minJrk = std::isfinite(v) && 4.0 * v / (kYear * kYear) > 1e-10 ? 4.0 * v / (kYear * kYear) : 1e-10;
  // Exactly zero passes, as it stands for no jerk limit; a tiny jerk does not.
  if (!std::isfinite(jrk) || jrk < 0.0 || (jrk != 0.0 && jrk < minJrk)) {
    if (dia != nullptr) {
      const double m = inUserUnit(axisCfg, UnitValueType::JERK, minJrk, unit);
      const double c = inUserUnit(axisCfg, UnitValueType::JERK, jrk, unit);
      dia->setNewDiag(mainDiag, 0x0C560104u, source, __FILE__, __func__, __LINE__,
                      "limit to break: %f %s, commanded: %f %s", m, unit, c, unit);
      dia->sendDiagnosis(__FILE__, __func__, __LINE__);
    }
    return ERR_NOK;
  }
  return STS_OK;
}

// Common start of both commands: prepares the profile, publishes the target and tells the state
// machine. dec and jrkDec drive the interpolator, while the data values are shown as the active
// command's limits; the abort can pass different ones for the two.
CmdResult AxsCmdStopAbortBase::preExecution(IObj* axis, double dec, double jrkDec, double dataDec,
                                            double dataJrkDec, double dataJrk2, std::uint32_t mainDiag) {
  if (getState() == CmdState::CREATED) {
    const CmdResult prepared = setCmdStatePrepared();
    if (isCmdFailure(prepared)) {
      return prepared;
    }
  }
  if (m_axsData == nullptr || m_axsStm == nullptr || !m_ipo) {
    return ERR_INVALID_POINTER;
  }
  m_driveCmdsAborting = DriveCmdHelper::checkForDriveCmdState(DRIVE_CMD_STATE_ABORTING, axis, m_trace.get());
  // There is no profile to compute if the drive itself does the braking, so the target is marked
  // as not set.
  if (m_driveCmdsAborting || m_torqueMode) {
    m_target.getRef() = CmdAxisPositionT{0.0, 0};
    m_axsData->setAbsTargetPos(0.0);
  } else {
    const double vel = m_axsData->getIpoVel();
    const double acc = m_axsData->getIpoAcc();
    // Limits and start values have to be in place before prepare(), which works out the profile
    // from them.
    m_ipo->setCmdMaxDeceleration(dec);
    m_ipo->setCmdMaxJerkDec(jrkDec);
    m_ipo->setStartVelocity(vel);
    m_ipo->setStartAcceleration(acc);
    m_ipo->activateRecalculation();
    if (isMotionFailure(m_ipo->prepare())) {
      traceMsg(TraceType::TRACE_ERROR, __FILE__, __func__, __LINE__, ERR_IPO, "Ipo::prepare()");
      if (m_dia != nullptr) {
        const char* accUnit = nullptr;
        const char* jrkUnit = nullptr;
        const char* velUnit = nullptr;
        const double d = inUserUnit(m_axsCfg, UnitValueType::ACCELERATION, dec, accUnit);
        const double j = inUserUnit(m_axsCfg, UnitValueType::JERK, jrkDec, jrkUnit);
        const double v = inUserUnit(m_axsCfg, UnitValueType::VELOCITY, vel, velUnit);
        const double a = inUserUnit(m_axsCfg, UnitValueType::ACCELERATION, acc, accUnit);
        m_dia->setNewDiag(mainDiag, 0x0C57010Du, m_cmdSource, __FILE__, __func__, __LINE__,
                          "Limits: dec=%0.3f %s, jrk=%0.3f %s, Actual: vel=%0.3f %s, acc=%0.3f %s", d, accUnit, j,
                          jrkUnit, v, velUnit, a, accUnit);
      }
      return ERR_IPO;
    }
    m_elapsed = 0.0;
    m_totalTime = m_ipo->getTotalTime();
    m_cycleTime = objCycleTime();
    // stopIpoExecute() adds this time per call; with zero or NaN the end of the profile would not
    // be reached.
    if (!(std::isfinite(m_cycleTime) && m_cycleTime > 0.0)) {
      return ERR_INVALID_POINTER;
    }
    m_startPos = m_axsData->getIpoPos();
    double p = 0.0, v = 0.0, a = 0.0, j = 0.0;
    // Evaluating the profile at its end gives the braking distance. From position 100 at velocity
    // 10, with deceleration 5, no jerk limit and no start acceleration, it lasts 2 and covers 10,
    // so the target is 110.
    m_ipo->execute(m_totalTime, &p, &v, &a, &j);
    const double target = m_startPos + p;
    data::ActiveAxsCmdDataT active;
    active.pos = target;
    active.limits.dec = dataDec;
    active.limits.jerkDec = dataJrkDec;
    active.limits.jerkDec2 = dataJrk2;
    m_axsData->setActiveCmdData(active);
    m_profileFinished = false;
    m_target.getRef() = CmdAxisPositionT{target, 1};
    m_axsData->setAbsTargetPos(target);
  }
  const CmdResult activated = setCmdStateActive();
  if (isCmdFailure(activated)) {
    return activated;
  }
  // The state machine may refuse; the other commands are aborted after it has agreed, so a refused
  // stop leaves them untouched.
  if (isCmdFailure(m_axsStm->iNewCmd(getPlcOpenCmdType()))) {
    traceMsg(TraceType::TRACE_ERROR, __FILE__, __func__, __LINE__, ERR_INVALID_AXS_STATE, axsStateName());
    return ERR_INVALID_AXS_STATE;
  }
  CmdHelper::setCmdsToAborted(getFrame(), 3);
  endInterruptsInAdditionalSlots();
  // Set last: after an earlier return execute() starts with preExecute() again.
  m_preExecFinished = true;
  return activated;
}

// Ends interrupts held in the additional slots. onCmdExit() is what clears the interrupt flag in
// the axis data; without it the flag would stay set after the frame is discarded.
void AxsCmdStopAbortBase::endInterruptsInAdditionalSlots() {
  IObj* axis = getObj();
  if (axis == nullptr) {
    return;
  }
  for (std::uint32_t slot = 0; slot < kAdditionalSlots; ++slot) {
    ICmdFrame* frame = axis->getActiveAdditionalExecCmdFromSlot(slot);
    ICmd* cmd = frame != nullptr ? frame->getCommand() : nullptr;
    const IAxsCmd* axsCmd = cmd != nullptr ? cmd->toIAxsCmd() : nullptr;
    if (axsCmd == nullptr || axsCmd->getCmdType() != static_cast<std::uint32_t>(AxsCmdType::AXS_CMD_INTERRUPT)) {
      continue;
    }
    (void)cmd->onCmdExit();
    if (frame->getCmdState() == CmdState::ACTIVE) {
      frame->setCmdState(CmdState::ABORTED);
    }
    (void)axis->pushAdditionalCmdToGarbageList(frame, axis);
  }
}

CmdResult AxsCmdStopAbortBase::execute() {
  if (getState() == CmdState::DONE) {
    return STS_OK;
  }
  if (!m_preExecFinished) {
    const CmdResult pre = preExecute();
    // preExecute() can return without failure and yet unfinished, when a request is being written
    // at that moment.
    if (isCmdFailure(pre) || !m_preExecFinished) {
      return pre;
    }
  }
  return executeSpecific();
}

// Time advances before the profile is read: with a cycle of 0.004 and a total of 0.01 the calls
// use 0.004, 0.008 and 0.012, and the third one ends it. Later calls return STS_OK and write
// nothing, which lets the caller wait for the drive.
CmdResult AxsCmdStopAbortBase::stopIpoExecute() {
  m_elapsed += m_cycleTime;
  if (m_profileFinished) {
    return STS_OK;
  }
  double p = 0.0, v = 0.0, a = 0.0, j = 0.0;
  if (isMotionFailure(m_ipo->execute(m_elapsed, &p, &v, &a, &j))) {
    return ERR_IPO;
  }
  double pos = m_startPos + p;
  // The profile runs on unwrapped positions and the set-point is wrapped here, so with modulo 360
  // a position of 365 is written as 5.
  if (m_axsCfg != nullptr && m_axsCfg->getAxisModulo()) {
    const double m = m_axsCfg->getAxisModuloValue();
    if (std::isfinite(m) && m > 0.0) {
      pos = modulo::Modulo::calcModulo(pos, m);
    }
  }
  m_axsData->setIpoPos(pos);
  m_axsData->setIpoVel(v);
  m_axsData->setIpoAcc(a);
  m_axsData->setIpoJrk(j);
  if (m_elapsed >= m_totalTime) {
    m_profileFinished = true;
    return STS_OK;
  }
  return STS_IN_WORK;
}

// Keeps the set-point on the actual position while the drive command runs out, so there is no jump
// when the interpolator takes over again. The place where the axis is at the end becomes the
// target.
CmdResult AxsCmdStopAbortBase::stopDriveCmdsExecute() {
  m_driveCmdsAborting = DriveCmdHelper::checkForDriveCmdState(DRIVE_CMD_STATE_ABORTING, getObj(), m_trace.get());
  const double actual = m_axsData->getActualPos();
  m_axsData->setIpoPos(actual);
  if (m_driveCmdsAborting) {
    return STS_IN_WORK;
  }
  m_target.getRef() = CmdAxisPositionT{actual, 1};
  m_axsData->setAbsTargetPos(actual);
  return STS_OK;
}

// Asks the drive to enter or leave its halt and is repeated until the drive is no longer busy.
// m_stepDone is set here for a completed release; after a completed halt the caller sets it.
CmdResult AxsCmdStopAbortBase::doDriveHalt(bool halt) {
  if (DebugTrace::isMessageEnabled()) {
    DebugTrace::doTrace(TraceType::TRACE_MESSAGE, __FILE__, __func__, __LINE__,
                        "Inside AxsCmdStopAbortBase::doDriveHalt() doHalt: %s", halt ? "true" : "false");
  }
  // A virtual axis has no drive to halt.
  IAxisProfileAdapter* drive = driveAdapter();
  const MotionResult r = drive != nullptr ? drive->checkAndSetDriveHaltMode(halt) : 0x140000u;
  if (isMotionFailure(r)) {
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
  if (!halt) {
    m_stepDone = true;
  }
  return STS_OK;
}

// The state machine goes first; if it refuses, the command is not marked done.
CmdResult AxsCmdStopAbortBase::finishWithCmdDone() {
  if (isCmdFailure(m_axsStm->iCmdDone())) {
    traceMsg(TraceType::TRACE_ERROR, __FILE__, __func__, __LINE__, ERR_INVALID_AXS_STATE, axsStateName());
    return ERR_INVALID_AXS_STATE;
  }
  return setCmdStateDone();
}

// Brings the axis back to its default operation mode and finishes the command with it.
// m_opModeContext carries the progress from call to call, so it has to be reset before a new
// switch.
CmdResult AxsCmdStopAbortBase::switchOpMode(std::uint32_t mainDiag) {
  IAxisProfileAdapter* drive = driveAdapter();
  IObjAxs* axis = getObj() != nullptr ? getObj()->toIObjAxs() : nullptr;
  const ::motion::core::MotionAxsOperationMode mode =
      drive != nullptr ? CmdHelper::getDefaultAxisOperationMode(axis) : ::motion::core::MOTION_AXS_OPMODE_POSITIONING;
  const std::uint32_t r = drive != nullptr ? opmode::OpModeSwitchHelper::opModeSwitch(axis, mode, m_opModeContext) : 0u;
  if (r == 0) {
    const CmdResult done = finishWithCmdDone();
    if (done == STS_OK) {
      m_opModeRestored = true;
    }
    return done;
  }
  if (r == 0x103) {
    return STS_IN_WORK;
  }
  DebugTrace::doTrace(TraceType::TRACE_ERROR, __FILE__, __func__, __LINE__, "OpMode switch failed; result %x", r);
  // drive is not null from here on, because r is 0 without one.
  if (r == 0xF0000015u) {
    if (m_dia != nullptr) {
      m_dia->setNewDiag(mainDiag, 0x0C550186u, m_cmdSource, __FILE__, __func__, __LINE__,
                        "Requested opMode: %s, Active switch to: %s", opModeToString(mode),
                        opModeToString(drive->getLastCmdMotionOperationMode()));
    }
    return ERR_OBJECT;
  }
  if (r == 0xF000001Au) {
    if (m_dia != nullptr) {
      m_dia->setNewDiag(mainDiag, 0x0C550180u, m_cmdSource, __FILE__, __func__, __LINE__, "Requested opMode: %s",
                        opModeToString(mode));
    }
    return ERR_TIMEOUT;
  }
  if (m_dia != nullptr) {
    m_dia->setNewDiag(mainDiag, 0x0C550182u, m_cmdSource, __FILE__, __func__, __LINE__,
                      "Requested opMode: %s; Result %x", opModeToString(mode), r);
  }
  return ERR_NOK;
}

// ---- Stop

AxsCmdStop::AxsCmdStop() : AxsCmdStopAbortBase(AxsCmdType::AXS_CMD_STOP, false) {}

CmdResult AxsCmdStop::setCmdValues(const IContainer* data, const dia::CmdSourceInfo& source, IObj* obj, bool) {
  CmdTrace trace;  // the cycle may be tracing into the command's own
  trace.init(getCmdName(), isBuffered());
  if (data == nullptr || data->getID() != AxsCmdStopDatum::getMyID()) {
    DebugTrace::doTrace(TraceType::TRACE_ERROR, __FILE__, __func__, __LINE__, "%s",
                        trace.createTraceMsg(ERR_WRONG_DATA_ID));
    return ERR_WRONG_DATA_ID;
  }
  const AxsCmdStopDataT& record = static_cast<const AxsCmdStopDatum*>(data)->get();
  AxsCmdStopDataT checked = record;
  // A release does not brake, so its limits are neither clamped nor checked.
  if (record.stop) {
    double dec = 0.0, jrk = 0.0;
    checkAndSetDynamicLimits(record.limits, dec, jrk, source);
    const CmdResult r = checkBrakingLimits(obj, dec, jrk, 0x090F2065u, source);
    if (r != STS_OK) {
      return r;
    }
    checked.limits.dec = dec;
    checked.limits.jerkDec = jrk;
  }
  // A non-buffered command is the same object for every request: the
  // values wait until the command starts afresh in the cycle.
  std::lock_guard<std::mutex> lock(m_stageMutex);
  m_staged = checked;
  m_stagedSource = source;
  // Readable without the lock; getPlcOpenCmdType() thus reports the newest request. m_hasStaged
  // follows last, when the record is complete.
  m_requestedStop.store(checked.stop, std::memory_order_release);
  m_hasStaged.store(true, std::memory_order_release);
  return STS_OK;
}

CmdResult AxsCmdStop::preExecute() {
  if (m_hasStaged.load(std::memory_order_acquire)) {
    std::unique_lock<std::mutex> lock(m_stageMutex, std::try_to_lock);
    if (!lock.owns_lock()) {
      return STS_IN_WORK;  // a request is being written; take it next cycle
    }
    m_params.set(m_staged);
    m_cmdSource = m_stagedSource;
    // Cleared under the lock, so a request staged afterwards is not lost.
    m_hasStaged.store(false, std::memory_order_release);
    if (m_staged.stop) {
      DynamicLimitsT& l = m_limits.getRef();
      l = DynamicLimitsT{};
      l.dec = m_staged.limits.dec;
      l.jerkDec = m_staged.limits.jerkDec;
      if (m_jobDataHandler != nullptr) {
        // Published once; later requests change the value behind it.
        m_jobDataHandler->registerPublish(DynamicLimitsDatum::getMyID(), &job::SectionNameList::g_prepDynLimits,
                                          "AxsCmdStop::setCmdValues()", &m_limits);
      }
    }
  }
  // Read once at the start; the way of braking then stays the same until the command ends.
  m_torqueMode = readTorqueMode();
  if (m_torqueMode) {
    m_opModeRestored = false;
  }
  // A switch left half-way by the request before starts anew.
  m_opModeContext = opmode::OpModeSwitchHelper::Context{};
  const AxsCmdStopDataT& p = m_params.get();
  const CmdResult r =
      preExecution(getObj(), p.limits.dec, p.limits.jerkDec, p.limits.dec, p.limits.jerkDec, p.limits.jerkDec2,
                   0x090F2065u);
  if (!isCmdFailure(r)) {
    m_stepDone = false;
    m_opModeRestored = false;
    m_stopFlag = p.stop;
    // A release keeps the stop active until the drive has left its halt:
    // until then the drive holds and cannot follow the set-points.
    if (m_stopFlag) {
      m_stopActive = true;
    }
  }
  return r;
}

// False from the start of a stop until its release is complete; in torque mode it then stays false
// until the operation mode is restored.
bool AxsCmdStop::deviceHasToFollow() const {
  if (m_stopActive) {
    return false;
  }
  return m_torqueMode ? m_opModeRestored : true;
}

statemachine::PlcOpenCmdAxis AxsCmdStop::getPlcOpenCmdType() const {
  return m_requestedStop.load(std::memory_order_acquire) ? statemachine::PlcOpenCmdAxis::STOP
                                                          : statemachine::PlcOpenCmdAxis::UNSTOP;
}

CmdResult AxsCmdStop::executeSpecific() { return m_stopFlag ? doStop() : doUnStop(); }

// Two phases: come to rest, then hold the drive in halt. m_stepDone parts them and is reset by
// preExecute().
CmdResult AxsCmdStop::doStop() {
  if (!m_stepDone) {
    CmdResult r = STS_OK;
    if (m_driveCmdsAborting) {
      r = stopDriveCmdsExecute();
    } else if (m_torqueMode) {
      r = doDriveHalt(true);
    } else {
      r = stopIpoExecute();
    }
    if (r != STS_OK) {
      return r;
    }
    // stopDriveCmdsExecute() has cleared m_driveCmdsAborting by now; without this flag the next
    // cycle could run a profile that was not prepared.
    m_stepDone = true;
  }
  // An axis with an error ends the stop as aborted and not as done, and no further halt is
  // requested.
  if (getObj() != nullptr && getObj()->getErrLevel()->load() != ErrLevel::UNDEFINED) {
    return getState() != CmdState::ABORTED ? setCmdStateAborted() : STS_OK;
  }
  if (!m_torqueMode) {
    m_stopActive = true;
    const CmdResult halt = doDriveHalt(true);
    if (halt != STS_OK) {
      return halt;
    }
  }
  return finishWithCmdDone();
}

CmdResult AxsCmdStop::doUnStop() {
  if (!m_stepDone) {
    const CmdResult r = doDriveHalt(false);
    // A busy drive and a failure both leave the flag false; r tells them apart.
    if (!m_stepDone) {
      return r;
    }
  }
  // Not before the drive has left its halt, since deviceHasToFollow() may now become true.
  m_stopActive = false;
  return switchOpMode(0x090F2065u);
}

// ---- Abort

AxsCmdAbort::AxsCmdAbort() : AxsCmdStopAbortBase(AxsCmdType::AXS_CMD_ABORT, false) {}

CmdResult AxsCmdAbort::setCmdValues(const IContainer* data, const dia::CmdSourceInfo& source, IObj* obj, bool) {
  CmdTrace trace;
  trace.init(getCmdName(), isBuffered());
  if (data == nullptr || data->getID() != AxsCmdAbortDatum::getMyID()) {
    DebugTrace::doTrace(TraceType::TRACE_ERROR, __FILE__, __func__, __LINE__, "%s",
                        trace.createTraceMsg(ERR_WRONG_DATA_ID));
    return ERR_WRONG_DATA_ID;
  }
  const DynamicBreakLimitsT& record = static_cast<const AxsCmdAbortDatum*>(data)->get();
  double dec = 0.0, jrk = 0.0;
  checkAndSetDynamicLimits(record, dec, jrk, source);
  const CmdResult r = checkBrakingLimits(obj, dec, jrk, 0x090F200Du, source);
  if (r != STS_OK) {
    return r;
  }
  // Starts from a copy of the record, so fields that were not checked, such as jerkDec2, are kept.
  DynamicBreakLimitsT checked = record;
  checked.dec = dec;
  checked.jerkDec = jrk;
  std::lock_guard<std::mutex> lock(m_stageMutex);
  m_staged = checked;
  m_stagedSource = source;
  m_hasStaged.store(true, std::memory_order_release);
  return STS_OK;
}

CmdResult AxsCmdAbort::preExecute() {
  if (m_hasStaged.load(std::memory_order_acquire)) {
    std::unique_lock<std::mutex> lock(m_stageMutex, std::try_to_lock);
    if (!lock.owns_lock()) {
      return STS_IN_WORK;
    }
    m_params.set(m_staged);
    m_cmdSource = m_stagedSource;
    m_hasStaged.store(false, std::memory_order_release);
    DynamicLimitsT& l = m_limits.getRef();
    l = DynamicLimitsT{};
    l.dec = m_staged.dec;
    l.jerkDec = m_staged.jerkDec;
    if (m_jobDataHandler != nullptr) {
      m_jobDataHandler->registerPublish(DynamicLimitsDatum::getMyID(), &job::SectionNameList::g_prepDynLimits,
                                        "AxsCmdAbort::setCmdValues()", &m_limits);
    }
  }
  m_torqueMode = readTorqueMode();
  m_stepDone = false;
  m_opModeRestored = false;
  m_opModeContext = opmode::OpModeSwitchHelper::Context{};
  const DynamicBreakLimitsT& p = m_params.get();
  const cfg::AxsLimT lim = m_axsCfg != nullptr ? m_axsCfg->getLim() : cfg::AxsLimT{};
  const double vmax = lim.velPos > lim.velNeg ? lim.velPos : lim.velNeg;
  const double cycle = objCycleTime();
  double d = p.dec;
  double j = p.jerkDec;
  // Limits are adapted to the cycle time. The jerk uses the already adapted deceleration, so the
  // order matters; a zero is left alone, and a zero jerk keeps meaning no jerk limit.
  if (std::isfinite(cycle) && cycle > 0.0) {
    if (d != 0.0) {
      d = DynamicLimitsHelper::truncToInteger(DynamicLimitsHelper::getMeaningfulAccLimit(d, vmax, cycle), d, 0.01);
    }
    if (j != 0.0) {
      j = DynamicLimitsHelper::truncToInteger(DynamicLimitsHelper::getMeaningfulJrkLimit(j, d, cycle), j, 0.01);
    }
  }
  // The profile uses the adapted values, while the active command data shows the checked request.
  return preExecution(getObj(), d, j, p.dec, p.jerkDec, p.jerkDec2, 0x090F200Du);
}

bool AxsCmdAbort::deviceHasToFollow() const {
  if (m_driveCmdsAborting) {
    return false;
  }
  return m_torqueMode ? m_opModeRestored : true;
}

CmdResult AxsCmdAbort::executeSpecific() {
  // An aborted drive command ends here without an operation mode switch.
  if (m_driveCmdsAborting) {
    const CmdResult r = stopDriveCmdsExecute();
    return r == STS_OK ? finishWithCmdDone() : r;
  }
  if (m_torqueMode) {
    // m_stepDone keeps the halt from being requested again once the release has begun.
    if (!m_stepDone) {
      const CmdResult halt = doDriveHalt(true);
      if (halt != STS_OK) {
        return halt;
      }
      m_stepDone = true;
    }
    // Released each cycle until the drive reports it, then the mode switch.
    const CmdResult release = doDriveHalt(false);
    if (release != STS_OK) {
      return release;
    }
    return switchOpMode(0x090F200Du);
  }
  // A finished profile keeps answering STS_OK, so the mode switch below can take several cycles.
  const CmdResult r = stopIpoExecute();
  if (r != STS_OK) {
    return r;
  }
  return switchOpMode(0x090F200Du);
}

}  // namespace motion::core::cmd::axs
