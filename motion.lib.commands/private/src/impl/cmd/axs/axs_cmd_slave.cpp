/*
 * Makes an axis follow a master by turning the coupled master's data into interpolator set-points,
 * cycle by cycle. The kinematics slave reads a position and derives velocity, acceleration and
 * jerk from the last four positions, bridging implausible jumps by extrapolation. The gantry slave
 * takes position, velocity and acceleration ready-made and adds an offset between the two axes.
 * Both need a successful init() for their coupling object and end when the master is gone. On a
 * master error above LIGHT they leave the coupling, run the emergency stop and finish; the gantry
 * slave can also pass its own error up.
 */
#include "motion/core/cmd/axs/axs_cmd_slave.h"

#include <algorithm>
#include <cmath>

#include "motion/core/cfg/i_axs_cfg.h"
#include "motion/core/cmd/axs/axs_cmd_factory.h"
#include "motion/core/axis_profile/axis_profile_adapter.h"
#include "motion/core/cmd/cmd_factories.h"
#include "motion/core/cmd/cmd_helper_public.h"
#include "motion/core/cmd/drive_cmd_helper.h"
#include "motion/core/data/i_axs_data.h"
#include "motion/core/debug_trace.h"
#include "motion/core/dia/i_dia.h"
#include "motion/core/i_obj.h"
#include "motion/core/math/math_basic.h"
#include "motion/core/modulo/modulo.h"
#include "motion/core/coupling/obj_master_slave.h"

namespace motion::core::cmd::axs {

namespace {

constexpr MotionResult kCplOk = 0x140000u;
const dia::CmdSourceInfo kCoreSource{dia::CmdSourceType::KERNEL, 0, nullptr};

const char* levelName(ErrLevel level) {
  switch (level) {
    case ErrLevel::LIGHT: return "LIGHT";
    case ErrLevel::SEVERE: return "SEVERE";
    case ErrLevel::CRITICAL: return "CRITICAL";
    default: return "UNDEFINED";
  }
}

dia::CmdSourceInfoInternal frameSource(const ICmdFrame* frame) {
  return frame != nullptr ? frame->getSourceInfo() : dia::CmdSourceInfoInternal{};
}

const char* objName(IObj* obj) {
  dia::IDia* d = obj != nullptr ? obj->getDiagnosis() : nullptr;
  return d != nullptr ? d->getObjNameRef().c_str() : "";
}

data::IAxsData* dataOf(IObj* obj) {
  IObjAxs* axis = obj != nullptr ? obj->toIObjAxs() : nullptr;
  return axis != nullptr ? axis->getData() : nullptr;
}

}  // namespace

namespace {

// Runs the axis' pre-allocated emergency stop once now.
void runEStopOnce(IObj* obj) {
  axs::AxsCmdFactory* factory = CmdFactories::getInstance().getAxsCmdFactory();
  IAxsCmd* eStop = factory != nullptr && obj != nullptr
                       ? factory->createCommand(AxsCmdType::AXS_CMD_E_STOP, obj->toIObjAxs(), false)
                       : nullptr;
  if (eStop != nullptr && eStop->toICmd() != nullptr) {
    (void)eStop->toICmd()->execute();
  }
}

}  // namespace

// ---- kinematics slave

AxsCmdSlave::~AxsCmdSlave() = default;

CmdResult AxsCmdSlave::init(const dia::CmdSourceInfo& source) {
  // No pre-execution list and no job objects.
  const CmdResult r = Cmd::init(source);
  m_slave = getObj() != nullptr ? getObj()->getSlave() : nullptr;
  // execute() uses m_axsCfg without a check of its own, so a missing configuration has to be
  // caught here; this error also takes precedence over a failure of the base init.
  if (m_slave == nullptr || m_axsCfg == nullptr) {
    return ERR_INVALID_POINTER;
  }
  return r;
}

// Returns true while the cycle may go on. Above LIGHT the axis leaves its master first, then takes
// over the level and brakes on its own; the test relies on the numeric order of ErrLevel.
bool AxsCmdSlave::handleMasterState(ErrLevel level) {
  if (level <= ErrLevel::LIGHT) {
    return true;
  }
  (void)m_slave->removeKinMaster();
  if (getObj()->setErrLevel(level, true)) {
    if (DebugTrace::isMessageEnabled()) {
      DebugTrace::doTrace(TraceType::TRACE_MESSAGE, __FILE__, __func__, __LINE__,
                          "Copy error level from kinematic to assigned axis %s: Set error level to %s",
                          objName(getObj()), levelName(level));
    }
  } else {
    (void)getObj()->toIObjAxs()->addEStopCommand(true);
  }
  runEStopOnce(getObj());
  // The emergency stop has taken the axis over: left active, this frame
  // would keep the cycle from starting it and the axis would end CRITICAL.
  setCmdState(CmdState::DONE);
  return false;
}

// Judges the derived values against the axis limits; velNeg is a positive amount, hence the minus
// sign. With velPos 100 a velocity above 201 is a gap and above 300 a severe one; acceleration
// uses 3 and 4 times the larger of acc and dec. On a gap, values is overwritten with an
// extrapolation, and the return stays true as long as tolerance is left.
bool AxsCmdSlave::checkForPositionGap(ipo::TrajectoryParam& values) {
  const cfg::AxsLimT lim = m_axsCfg->getLim();
  const double v = values.vel;
  const double a = values.acc;
  bool gap = false;
  if (!std::isfinite(v) || v < -2.01 * lim.velNeg || v > 2.01 * lim.velPos) {
    gap = true;
    m_velGap = true;
    // Severity sticks: one severe cycle keeps the whole run of gaps severe until a gap-free cycle
    // clears the flags.
    if (!m_severeGap) m_severeGap = !std::isfinite(v) || v < -3.0 * lim.velNeg || v > 3.0 * lim.velPos;
  }
  const double accMax = std::max(lim.acc, lim.dec);
  if (!std::isfinite(a) || std::fabs(a) > 3.0 * accMax) {
    gap = true;
    m_accGap = true;
    if (!m_severeGap) m_severeGap = !std::isfinite(a) || std::fabs(a) > 4.0 * accMax;
  }
  if (!gap) {
    m_remainingTolerance = m_gapTolerance;
    m_velGap = m_accGap = m_severeGap = false;
    return true;
  }
  const double dt = getObj()->getCycleTime();
  const double prevVel = m_remainingTolerance != 0 ? m_last.vel : m_velAtGap;
  const double prevAcc = m_remainingTolerance != 0 ? m_last.acc : m_accAtGap;
  DebugTrace::doTrace(TraceType::TRACE_ERROR, __FILE__, __func__, __LINE__,
                      "Gap at Axis %s: pos: {%s}; vel: {%f, %f} Gap?:%d; acc={%f, %f} Gap?:%d; SEVERE?:%d ", objName(getObj()),
                      m_posLog.getLogString(), v, prevVel, m_velGap ? 1 : 0, a, prevAcc, m_accGap ? 1 : 0,
                      m_severeGap ? 1 : 0);
  // Goes on at the last velocity instead of following the jump: from position 10 at velocity 5
  // with a cycle of 0.004 the axis gets 10.02. execute() stores this as m_last, so a further gap
  // extrapolates from here.
  values.pos = m_last.pos + m_last.vel * dt;
  values.vel = m_last.vel;
  values.acc = 0.0;
  values.jrk = 0.0;
  // With a tolerance of 2, two gaps in a row are bridged with a good result and the third is
  // reported. The velocity and acceleration kept here are the ones later shown in the message.
  if (m_remainingTolerance != 0) {
    --m_remainingTolerance;
    m_velAtGap = values.vel;
    m_accAtGap = values.acc;
    return true;
  }
  if (m_dia != nullptr) {
    if (m_severeGap) {
      getObj()->setErrLevel(ErrLevel::SEVERE, true);
      m_dia->setNewDiag(0x090F2011u, 0x0C560276u, frameSource(getFrame()), __FILE__, __func__, __LINE__,
                        "Axis %s: LastVel: (%f, %f); LastAcc: (%f, %f); LastPos: (%s)", objName(getObj()), m_velAtGap, v,
                        m_accAtGap, a, m_posLog.getLogString());
    } else if (!m_gapReported) {
      m_gapReported = true;
      // Raises the level only where none is set, so that a higher one is not lowered to LIGHT.
      if (getObj()->getErrLevel()->load() == ErrLevel::UNDEFINED) {
        getObj()->setErrLevel(ErrLevel::LIGHT, false);
      }
      if (m_velGap) {
        m_dia->setNewDiag(0x090F2011u, 0x0C56010Eu, frameSource(getFrame()), __FILE__, __func__, __LINE__,
                          "Axis %s, Vel: {%f, %f}, VelLim: [%f, %f]", objName(getObj()), v, m_velAtGap, -lim.velNeg,
                          lim.velPos);
      } else {
        m_dia->setNewDiag(0x090F2011u, 0x0C56010Fu, frameSource(getFrame()), __FILE__, __func__, __LINE__,
                          "Axis %s, Acc: {%f, %f}, AccLim: %f, DecLim: %f", objName(getObj()), a, m_accAtGap, lim.acc,
                          lim.dec);
      }
    }
    m_dia->sendDiagnosis(__FILE__, __func__, __LINE__);
  }
  return false;
}

// Returns false when the kinematics moves a gantry member that has no coupled gantry slaves, since
// the other side would be left behind. The negated comparison lets a NaN velocity count as
// standstill.
bool AxsCmdSlave::checkGantry() {
  if (!m_axsCfg->getGantryMember() || m_axsData->getSyncSlavesCnt() != 0 || !(std::fabs(m_last.vel) >= 1e-6)) {
    return true;
  }
  const char* kin = getObj()->getSlave() != nullptr ? getObj()->getSlave()->getMasterName(0) : nullptr;
  if (DebugTrace::isMessageEnabled()) {
    DebugTrace::doTrace(TraceType::TRACE_MESSAGE, __FILE__, __func__, __LINE__,
                        "Kinematic is moving (with axis %s), but the gantry slave is not coupled! Set error level to "
                        "SEVERE",
                        objName(getObj()));
  }
  if (m_dia != nullptr) {
    m_dia->setNewDiag(0x090F2019u, 0x0C550210u, frameSource(getFrame()), __FILE__, __func__, __LINE__,
                      "kin: %s kinVel: %f", kin != nullptr ? kin : "", m_last.vel);
    m_dia->sendDiagnosis(__FILE__, __func__, __LINE__);
  }
  getObj()->setErrLevel(ErrLevel::SEVERE, true);
  return false;
}

CmdResult AxsCmdSlave::execute() {
  const bool wasActive = getState() == CmdState::ACTIVE;
  if (!wasActive) {
    setCmdState(CmdState::ACTIVE);
  }
  if (m_slave == nullptr || !m_slave->hasMaster()) {
    return setCmdStateDone();
  }
  const double cycleTime = getObj()->getCycleTime();
  ErrLevel level = ErrLevel::UNDEFINED;
  double pos = 0.0;
  if (m_slave->readMasterState(&level, 0) != kCplOk || m_slave->readMasterData(&pos, nullptr, nullptr, 0) != kCplOk) {
    traceMsg(TraceType::TRACE_ERROR, __FILE__, __func__, __LINE__, ERR_OBJECT, "ObjSlave::readMasterData()");
    return ERR_OBJECT;
  }
  if (!handleMasterState(level)) {
    return STS_OK;
  }
  // A NaN or infinity must not get into m_posList, where it would spoil the derivatives until it
  // has been shifted out.
  if (!std::isfinite(pos)) {
    traceMsg(TraceType::TRACE_ERROR, __FILE__, __func__, __LINE__, ERR_OBJECT, "ObjSlave::readMasterData()");
    return ERR_OBJECT;
  }
  const bool modulo = m_axsCfg->getAxisModulo();
  const double m = m_axsCfg->getAxisModuloValue();
  const bool useModulo = modulo && std::isfinite(m) && m > 0.0;
  ipo::TrajectoryParam values;
  double posAtDerivatives = pos;
  CmdResult result = STS_OK;
  if (wasActive && std::isfinite(cycleTime) && cycleTime > 0.0) {
    m_posLog.addPosToLog(pos);
    // Oldest position first, newest last. Raw master positions go in even while a gap is being
    // bridged, so a jump stays in the list for some cycles.
    m_posList[0] = m_posList[1];
    m_posList[1] = m_posList[2];
    m_posList[2] = m_posList[3];
    m_posList[3] = pos;
    Position::calcVelAccJrkFromPosList(m_posList, values, useModulo, m, cycleTime);
    // The calculation returns the position its derivatives belong to, which may differ from the
    // newest one. It is saved before values.pos goes back to the master's position.
    posAtDerivatives = values.pos;
    values.pos = pos;
    // An error is kept and not returned at once, so the extrapolated set-point is still written
    // below.
    result = checkForPositionGap(values) ? STS_OK : ERR_OBJECT;
  } else {
    values.pos = pos;
    m_posLog.addPosToLog(pos);
    // Four equal entries stand for a standstill. Starting at 50, the list is 50, 50, 50, 50, and
    // the next cycle compares its position with these and not with leftovers from an earlier
    // coupling.
    for (double& p : m_posList) p = pos;
  }
  m_last = values;
  // Wrapped last, because an extrapolated position can run past the modulo range: with 360, 361.5
  // becomes 1.5.
  if (useModulo) {
    m_last.pos = modulo::Modulo::calcModulo(m_last.pos, m);
    posAtDerivatives = modulo::Modulo::calcModulo(posAtDerivatives, m);
  }
  if (!checkGantry()) {
    return ERR_OBJECT;
  }
  // One write of the record: readers never see half a set-point.
  data::IpoAxsDataT ipo = m_axsData->getIpoData();
  ipo.pos = m_last.pos;
  ipo.vel = m_last.vel;
  ipo.acc = m_last.acc;
  ipo.jrk = m_last.jrk;
  ipo.posAtDerivatives = posAtDerivatives;
  ipo.derivIsNumerical = true;
  m_axsData->setIpoData(ipo);
  return result;
}

// ---- gantry slave

AxsCmdGantrySlave::~AxsCmdGantrySlave() = default;

CmdResult AxsCmdGantrySlave::init(const dia::CmdSourceInfo& source) {
  const CmdResult r = Cmd::init(source);
  if (isCmdFailure(r)) {
    return r;
  }
  m_slave = getObj() != nullptr ? getObj()->getSlave() : nullptr;
  return m_slave != nullptr ? r : ERR_INVALID_POINTER;
}

CmdResult AxsCmdGantrySlave::setCmdValues(const IContainer* data, const dia::CmdSourceInfo&, IObj*, bool) {
  if (data == nullptr || data->getID() != AxsCmdSyncSlaveDatum::getMyID()) {
    CmdTrace trace;
    trace.init(getCmdName(), false);
    DebugTrace::doTrace(TraceType::TRACE_ERROR, __FILE__, __func__, __LINE__, "%s",
                        trace.createTraceMsg(ERR_WRONG_DATA_ID));
    return ERR_WRONG_DATA_ID;
  }
  m_master.store(static_cast<const AxsCmdSyncSlaveDatum*>(data)->get().master, std::memory_order_release);
  return STS_OK;
}

// A drive command that is active or aborting moves the drive by itself, so following the
// set-points is not expected meanwhile.
bool AxsCmdGantrySlave::deviceHasToFollow() const {
  return !(DriveCmdHelper::checkForDriveCmdState(DRIVE_CMD_STATE_ACTIVE, getObj(), nullptr) ||
           DriveCmdHelper::checkForDriveCmdState(DRIVE_CMD_STATE_ABORTING, getObj(), nullptr));
}

// Passes an error of this axis up to the master, the opposite direction of handleMasterState().
// The result is STS_OK in all cases, as the error travels in the level and not in the return
// value.
CmdResult AxsCmdGantrySlave::checkObjectState() {
  IObj* master = m_master.load(std::memory_order_acquire);
  if (getObj() == nullptr || master == nullptr || getObj()->getErrLevel()->load() == ErrLevel::UNDEFINED) {
    return STS_OK;
  }
  data::IAxsData* masterData = dataOf(master);
  if (masterData != nullptr && m_axsData != nullptr) {
    masterData->setDevErrType(m_axsData->getDevErrType());
  }
  const ErrLevel level = getObj()->getErrLevel()->load();
  if (master->setErrLevel(level, true)) {
    if (DebugTrace::isMessageEnabled()) {
      DebugTrace::doTrace(TraceType::TRACE_MESSAGE, __FILE__, __func__, __LINE__,
                          "Copy error level from slave object %s to master object %s: Set error level to %s",
                          objName(getObj()), objName(master), levelName(level));
    }
    if (dia::IDia* d = master->getDiagnosis()) {
      d->setNewDiag(0x090F2008u, 0x0C550156u, kCoreSource, __FILE__, __func__, __LINE__, "Slave object: %s",
                    objName(getObj()));
      d->sendDiagnosis(__FILE__, __func__, __LINE__);
    }
  }
  return STS_OK;
}

bool AxsCmdGantrySlave::handleMasterState(ErrLevel level) {
  if (level <= ErrLevel::LIGHT) {
    return true;
  }
  IObj* master = m_master.load(std::memory_order_acquire);
  // Read before the detach and written back after it, so that leaving the gantry cannot lose the
  // position belonging to the numerical derivatives.
  const bool numerical = m_axsData->getFlagIpoDerivIsNumerical();
  const double saved = m_axsData->getIpoPosAtDerivatives();
  (void)getObj()->toIObjAxs()->removeFromGantryMaster();
  if (numerical) {
    m_axsData->setIpoPosAtDerivatives(saved);
  }
  if (data::IAxsData* masterData = dataOf(master)) {
    m_axsData->setDevErrType(masterData->getDevErrType());
  }
  if (getObj()->setErrLevel(level, true)) {
    if (DebugTrace::isMessageEnabled()) {
      DebugTrace::doTrace(TraceType::TRACE_MESSAGE, __FILE__, __func__, __LINE__,
                          "Copy error level from master object %s to slave object %s: Set error level to %s",
                          objName(master), objName(getObj()), levelName(level));
    }
    if (m_dia != nullptr) {
      m_dia->setNewDiag(0x090F2008u, 0x0C550157u, kCoreSource, __FILE__, __func__, __LINE__, "Master object: %s",
                        objName(master));
      m_dia->sendDiagnosis(__FILE__, __func__, __LINE__);
    }
  } else {
    (void)getObj()->toIObjAxs()->addEStopCommand(true);
  }
  runEStopOnce(getObj());
  // The emergency stop has taken the axis over: left active, this frame
  // would keep the cycle from starting it and the axis would end CRITICAL.
  setCmdState(CmdState::DONE);
  return false;
}

CmdResult AxsCmdGantrySlave::execute() {
  const bool wasActive = getState() == CmdState::ACTIVE;
  setCmdState(CmdState::ACTIVE);
  IObj* master = m_master.load(std::memory_order_acquire);
  if (m_slave == nullptr || !m_slave->hasMaster()) {
    return setCmdStateDone();
  }
  ErrLevel level = ErrLevel::UNDEFINED;
  double pos = 0.0, vel = 0.0, acc = 0.0;
  // Without master data the pair can no longer move together, so the master is set to CRITICAL in
  // addition to this call failing.
  if (m_slave->readMasterState(&level, 0) != kCplOk || m_slave->readMasterData(&pos, &vel, &acc, 0) != kCplOk) {
    traceMsg(TraceType::TRACE_ERROR, __FILE__, __func__, __LINE__, ERR_OBJECT, "ObjSlave::readMasterData()");
    if (master != nullptr) {
      (void)master->setErrLevel(ErrLevel::CRITICAL, true);
    }
    return ERR_OBJECT;
  }
  if (!handleMasterState(level)) {
    return STS_OK;
  }
  IAxisProfileAdapter* adapter = getObj()->toIObjAxs()->getAxisProfileAdapter();
  // A drive that should follow but does not is an error of this axis. It is handed to the master
  // in the same cycle, and no set-point is written.
  if (adapter != nullptr && !adapter->deviceFollowsControlValues() && deviceHasToFollow()) {
    getObj()->setErrLevel(ErrLevel::SEVERE, true);
    if (m_dia != nullptr) {
      m_dia->setNewDiag(0x090F2008u, 0x0C55015Au, kCoreSource, __FILE__, __func__, __LINE__, "Slave object: %s",
                        objName(getObj()));
      m_dia->sendDiagnosis(__FILE__, __func__, __LINE__);
    }
    (void)checkObjectState();
    return STS_OK;
  }
  data::IAxsData* masterData = dataOf(master);
  const bool masterHomed = masterData != nullptr && masterData->isHomed();
  const bool slaveHomed = m_axsData->isHomed();
  // The offset is taken anew at the start and when one of the axes becomes homed, because homing
  // moves its position reference. With the slave at 105 and the master at 100 it is 5; the master
  // at 102 then sends the slave to 107.
  if (!wasActive || (masterHomed && !m_masterHomed) || (slaveHomed && !m_slaveHomed)) {
    m_offset = m_axsData->getActualPos() - pos;
  }
  data::IpoAxsDataT ipo;
  if (masterData != nullptr && masterData->getFlagIpoDerivIsNumerical()) {
    ipo.posAtDerivatives = m_offset + masterData->getIpoPosAtDerivatives();
    ipo.derivIsNumerical = true;
  }
  ipo.pos = pos + m_offset;
  ipo.vel = vel;
  ipo.acc = acc;
  ipo.jrk = masterData != nullptr ? masterData->getIpoJrk() : 0.0;
  m_axsData->setIpoData(ipo);
  // Stored at the end: a cycle that returns earlier leaves the old flags, so a homing that
  // happened then still renews the offset later.
  m_masterHomed = masterHomed;
  m_slaveHomed = slaveHomed;
  return STS_OK;
}

}  // namespace motion::core::cmd::axs
