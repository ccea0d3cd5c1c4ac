/*
 * Resets a kinematics over several cycles: it waits for the preparation to move on, resets the
 * axes in error stop, couples the standing axes to the kinematics again and enables it if it was
 * enabled before. prepare() takes a snapshot of the slave axes and the enable state, and the later
 * phases work from it instead of the live coupling. m_phase keeps the position between calls of
 * execute(); a phase that issued no axis command runs on into the next one within the same call.
 * The error level is read anew at several steps, and any level but UNDEFINED or LIGHT leaves the
 * axes uncoupled.
 */
#include "motion/core/cmd/kin/kin_cmd_reset.h"

#include <cstdio>
#include <cstring>

#include "motion/core/cmd/axs/axs_cmd_coupling.h"
#include "motion/core/cmd/axs/axs_cmd_factory.h"
#include "motion/core/cmd/cmd_factories.h"
#include "motion/core/data/i_kin_data.h"
#include "motion/core/debug_trace.h"
#include "motion/core/dia/i_dia.h"
#include "motion/core/coupling/obj_master_slave.h"
#include "motion/core/i_obj.h"
#include "motion/core/obj_manager/i_object_manager.h"
#include "motion/core/state/obj_stm_axs.h"
#include "motion/core/state/obj_stm_kin.h"

namespace motion::core::cmd::kin {

namespace {
constexpr std::int32_t kStandstill = 2;
constexpr std::int32_t kCoordinatedMotion = 6;
constexpr std::int32_t kErrorStop = 10;
constexpr std::int32_t kEnableGroup = 0x1008;
constexpr std::int32_t kResetGroup = 0x1000;
constexpr std::size_t kAxsCmdRoom = 16;

// UNDEFINED stands for no error here. Only these two levels let the slave axes be kept, reset and
// added again.
bool lightOrNone(ErrLevel level) { return level == ErrLevel::UNDEFINED || level == ErrLevel::LIGHT; }

// The axis' state machine state, or false when the axis has none.
bool axisState(IObjAxs* axis, std::int32_t& state) {
  // On false the output stays untouched, so callers must test the answer before they read the
  // state.
  statemachine::axs::IStateAxs* stm = axis != nullptr ? axis->getStm() : nullptr;
  if (stm == nullptr) {
    return false;
  }
  state = static_cast<std::int32_t>(stm->getState());
  return true;
}

IObjMaster* masterOf(IObj* obj) { return obj != nullptr ? obj->getMaster() : nullptr; }
}  // namespace

KinCmdReset::KinCmdReset(obj_manager::IObjectManager* objectManager)
    : KinCmd(KinCmdType::RESET, true), m_objectManager(objectManager) {}

KinCmdReset::~KinCmdReset() = default;

// The state machine's header and the kinematics data's share a name: the
// reset's group by its value.
statemachine::PlcOpenCmdGroup KinCmdReset::getPlcOpenCmdType() const {
  return static_cast<statemachine::PlcOpenCmdGroup>(kResetGroup);
}

// Refuses the reset while the error reaction still runs and enters a diagnosis with the current
// velocity. A missing object is refused the same way, and without kinematics data the velocity is
// reported as 0.
CmdResult KinCmdReset::isAllowed() {
  const CmdResult r = KinCmd::isAllowed();
  if (isCmdFailure(r)) {
    return r;
  }
  if (getObj() != nullptr && getObj()->errorReactionFinished()) {
    return STS_OK;
  }
  if (m_dia != nullptr) {
    const double vel = m_kinData != nullptr ? m_kinData->getIpoVel() : 0.0;
    m_dia->setNewDiag(0x090F2011u, 0x0C570105u, __FILE__, "isAllowed", __LINE__,
                      "add command reset during error reaction, vel: %g m/s", vel);
  }
  return ERR_INVALID_KIN_STATE;
}

// Gathers what the cyclic phases need. A failed check returns before the command is marked
// prepared, and execute() tests m_kinObj and the master once more before it uses them.
CmdResult KinCmdReset::prepare(std::uint32_t) {
  if (m_objDatum == nullptr || m_objectManager == nullptr) {
    traceMsg(TraceType::TRACE_ERROR, __FILE__, __func__, __LINE__, ERR_INVALID_POINTER);
    return ERR_INVALID_POINTER;
  }
  if (getObj() == nullptr) {
    traceMsg(TraceType::TRACE_ERROR, __FILE__, __func__, __LINE__, ERR_INVALID_POINTER, "m_kinObj");
    return ERR_INVALID_POINTER;
  }
  m_kinObj = getObj()->toIObjKin();
  if (m_kinObj == nullptr) {
    traceMsg(TraceType::TRACE_ERROR, __FILE__, __func__, __LINE__, ERR_INVALID_POINTER, "m_kinObj");
    return ERR_INVALID_POINTER;
  }
  IObjMaster* master = getObj()->getMaster();
  if (master == nullptr) {
    traceMsg(TraceType::TRACE_ERROR, __FILE__, __func__, __LINE__, ERR_INVALID_POINTER, "master");
    return ERR_INVALID_POINTER;
  }
  // The master delivers names, which are resolved to axes below. A name that finds no axis is
  // dropped without a trace, so m_axes can be shorter than the saved list; with a heavier error
  // both stay empty and the axis phases have nothing to do.
  m_savedSlaveConfig.clear();
  if (lightOrNone(getObj()->getErrLevel()->load())) {
    m_savedSlaveConfig = master->getSlaveConfig();
  }
  m_axes.clear();
  for (const std::string& name : m_savedSlaveConfig) {
    IObj* found = m_objectManager->findObject(name.c_str(), ObjectType::Axis);
    IObjAxs* axis = found != nullptr ? found->toIObjAxs() : nullptr;
    if (axis != nullptr) {
      m_axes.push_back(axis);
    }
  }
  m_axsCmds.clear();
  // Reserved here so that the cyclic phases can list up to 16 axis commands without allocating.
  m_axsCmds.reserve(kAxsCmdRoom);
  // Must be noted before addAxsToKin() disables the kinematics, because checkEnableGroup() decides
  // from this value whether to enable it again.
  m_wasEnabled = m_kinObj->isEnabled();
  m_phase = 0;
  // -1 tells waitForPrepEnd() that no tick has been noted yet.
  m_prepTick = -1;
  return setCmdStatePrepared();
}

// The base class part is left out when the command is already ACTIVE or DONE, so a repeated call
// does not run it twice. A failure on the way ends the command through finishCommand().
CmdResult KinCmdReset::preExecute() {
  const CmdState state = getState();
  if (state != CmdState::ACTIVE && state != CmdState::DONE) {
    const CmdResult r = KinCmd::preExecute();
    if (isCmdFailure(r)) {
      finishCommand();
      return r;
    }
    obj_manager::IObjectManager* registry = m_objectManager;
    if (registry != nullptr && registry->getObjectName(getObj()) != nullptr) {
      m_trace->setKinName(registry->getObjectName(getObj()));
    }
  }
  const CmdResult active = setCmdStateActive();
  if (isCmdFailure(active)) {
    finishCommand();
    return active;
  }
  IObjMaster* master = masterOf(getObj());
  if (master != nullptr && !lightOrNone(getObj()->getErrLevel()->load())) {
    master->removeAllSlaves();
  }
  m_preExecFinished = true;
  return active;
}

// The first call that gets through preExecute() also aborts commands, clears the belt
// synchronisation and enters phase 0 at once. finishCommand() sets phase 4, which falls into the
// default branch and does nothing more.
CmdResult KinCmdReset::execute() {
  if (getState() == CmdState::DONE) {
    return STS_OK;
  }
  if (!m_preExecFinished) {
    const CmdResult r = preExecute();
    if (isCmdFailure(r) || !m_preExecFinished) {
      return r;
    }
    CmdHelper::setCmdsToAborted(getFrame(), 3);
    if (m_kinData != nullptr) {
      m_kinData->resetBeltSyncData();
    }
  }
  if (m_kinObj == nullptr || masterOf(getObj()) == nullptr) {
    // Not prepared: nothing to reset with.
    return ERR_INVALID_POINTER;
  }
  switch (m_phase) {
    case 0:
      return waitForPrepEnd();
    case 1:
      return resetAxsError();
    case 2:
      return checkAxsReset();
    case 3:
      return checkAddAxs();
    default:
      return STS_OK;
  }
}

// Phase 0: the first call only notes the preparation tick, and the reset starts once the tick is
// at least two further. With 100 noted, 101 still waits and 102 goes on. If resetFirstStep() fails
// the phase stays 0, so a later call tries again.
CmdResult KinCmdReset::waitForPrepEnd() {
  const auto tick = static_cast<std::int64_t>(getObj()->getPrepTick());
  if (m_prepTick == -1) {
    m_prepTick = tick;
  } else if (tick > m_prepTick + 1) {
    const MotionResult r = m_kinObj->resetFirstStep();
    if (isCmdFailure(r)) {
      DebugTrace::doTrace(TraceType::TRACE_ERROR, __FILE__, __func__, __LINE__, "KinObject reset returned error: 0x0%x",
                          static_cast<unsigned>(r));
      return ERR_OBJECT;
    }
    m_phase = 1;
    return STS_IN_WORK;
  }
  getObj()->triggerCmdGarbargeCollection();
  return STS_IN_WORK;
}

// Looks in the object registry first, then in the axis' diagnosis, and ends with an empty string.
// It never answers null, so the result can go straight to the trace.
const char* KinCmdReset::axisName(IObjAxs* axis) const {
  obj_manager::IObjectManager* registry = m_objectManager;
  const char* name = registry != nullptr && axis != nullptr ? registry->getObjectName(axis->toIObj()) : nullptr;
  if (name == nullptr && axis != nullptr && axis->toIObj()->getDiagnosis() != nullptr) {
    name = axis->toIObj()->getDiagnosis()->getObjNameRef().c_str();
  }
  return name != nullptr ? name : "";
}

// A null answer means that the failure is already traced and this command already finished, so
// callers only return the error.
axs::IAxsCmd* KinCmdReset::createAxsCommand(axs::AxsCmdType type, IObjAxs* axis) {
  axs::AxsCmdFactory* factory = CmdFactories::getInstance().getAxsCmdFactory();
  axs::IAxsCmd* command = factory != nullptr ? factory->createCommand(type, axis, false) : nullptr;
  if (command == nullptr) {
    m_trace->setAxsName(axisName(axis));
    traceMsg(TraceType::TRACE_ERROR, __FILE__, __func__, __LINE__, ERR_CREATE_COMMAND,
             type == axs::AxsCmdType::AXS_CMD_RESET ? "Reset" : "AddToKin");
    finishCommand();
  }
  return command;
}

// Queues the command at the axis and lists it in m_axsCmds for the polling phases. Only accepted
// commands are listed, so a refused one is never waited for. Unlike createAxsCommand(), it leaves
// finishCommand() to the caller.
CmdResult KinCmdReset::addToAxis(IObjAxs* axis, axs::IAxsCmd* command) {
  std::uint64_t id = 0;
  const auto* own = dynamic_cast<const Cmd*>(command->toICmd());
  const dia::CmdSourceInfo source = own != nullptr ? own->getCmdSourceInfo() : dia::CmdSourceInfo{};
  const MotionResult r = axis->toIObj()->addCommand(source, command->toICmd(), id);
  if (isCmdFailure(r)) {
    m_trace->setAxsName(axisName(axis));
    traceMsg(TraceType::TRACE_ERROR, __FILE__, __func__, __LINE__, ERR_OBJECT, "ObjAxs::addCommand()");
    return ERR_OBJECT;
  }
  m_axsCmds.push_back(command);
  return STS_OK;
}

// Phase 1: only axes in error stop whose own error is light or none get a reset command; the
// others are passed over. If no axis needed one, the add step follows in the same call.
CmdResult KinCmdReset::resetAxsError() {
  m_axsCmds.clear();
  if (lightOrNone(getObj()->getErrLevel()->load())) {
    for (IObjAxs* axis : m_axes) {
      std::int32_t state = 0;
      if (!axisState(axis, state) || state != kErrorStop || !lightOrNone(axis->toIObj()->getErrLevel()->load())) {
        continue;
      }
      axs::IAxsCmd* command = createAxsCommand(axs::AxsCmdType::AXS_CMD_RESET, axis);
      if (command == nullptr) {
        return ERR_CREATE_COMMAND;
      }
      const CmdResult r = addToAxis(axis, command);
      if (isCmdFailure(r)) {
        finishCommand();
        return r;
      }
    }
  }
  if (m_axsCmds.empty()) {
    return addAxsToKin();
  }
  m_phase = 2;
  return STS_IN_WORK;
}

// Phase 2: one command that is not DONE holds the whole phase. With three resets issued and two
// done, the answer is still STS_IN_WORK. The list is emptied afterwards because the add commands
// reuse it.
CmdResult KinCmdReset::checkAxsReset() {
  for (axs::IAxsCmd* command : m_axsCmds) {
    if (command->toICmd()->getState() != CmdState::DONE) {
      return STS_IN_WORK;
    }
  }
  m_axsCmds.clear();
  return addAxsToKin();
}

CmdResult KinCmdReset::addAxsToKin() {
  // The old level is noted first, since the next statement sets it back to UNDEFINED while the
  // choice whether to add the axes still depends on it.
  const ErrLevel noted = getObj()->getErrLevel()->load();
  getObj()->setErrLevel(ErrLevel::UNDEFINED, false);
  m_kinObj->setEnable(false);
  (void)stmCmdDone(false);  // its answer is not used
  m_axsCmds.clear();
  masterOf(getObj())->resetStart();
  if (lightOrNone(noted)) {
    obj_manager::IObjectManager* registry = m_objectManager;
    const char* kinName = registry != nullptr ? registry->getObjectName(getObj()) : nullptr;
    if (kinName == nullptr && m_dia != nullptr) {
      kinName = m_dia->getObjNameRef().c_str();
    }
    MotionObjNameT name;
    if (kinName != nullptr) {
      std::strncpy(name.name, kinName, sizeof name.name - 1);
    }
    const axs::AxsCmdAddToKinDatum datum(name);
    ICmdFrame* frame = getFrame();
    const dia::CmdSourceInfoInternal frameSource =
        frame != nullptr ? frame->getSourceInfo() : dia::CmdSourceInfoInternal{};
    for (IObjAxs* axis : m_axes) {
      std::int32_t state = 0;
      // An axis in another state gets no add command. Unless it is already in coordinated motion
      // by then, checkEnableGroup() ends the reset with ERR_INVALID_AXS_STATE.
      if (!axisState(axis, state) || state != kStandstill) {
        continue;
      }
      axs::IAxsCmd* command = createAxsCommand(axs::AxsCmdType::AXS_CMD_ADD_TO_KIN, axis);
      if (command == nullptr) {
        return ERR_CREATE_COMMAND;
      }
      // The add commands run under the source of the reset's own frame, or under an empty source
      // when there is no frame.
      const dia::CmdSourceInfo source{frameSource.type, frameSource.number, frameSource.name};
      (void)command->toICmd()->setCmdValues(&datum, source, axis->toIObj(), false);
      const CmdResult r = addToAxis(axis, command);
      if (isCmdFailure(r)) {
        m_phase = 4;
        finishCommand();
        return r;
      }
    }
  }
  if (m_axsCmds.empty()) {
    return checkEnableGroup();
  }
  m_phase = 3;
  return STS_IN_WORK;
}

// Phase 3: polls the add commands in the same way as checkAxsReset() polls the resets.
CmdResult KinCmdReset::checkAddAxs() {
  for (axs::IAxsCmd* command : m_axsCmds) {
    if (command->toICmd()->getState() != CmdState::DONE) {
      return STS_IN_WORK;
    }
  }
  m_axsCmds.clear();
  return checkEnableGroup();
}

// Every axis of the snapshot that has a state machine must have reached coordinated motion; the
// first that has not ends the reset with an error and leaves the kinematics disabled. An empty
// snapshot passes.
CmdResult KinCmdReset::checkEnableGroup() {
  for (IObjAxs* axis : m_axes) {
    std::int32_t state = 0;
    if (!axisState(axis, state)) {
      continue;
    }
    if (state != kCoordinatedMotion) {
      m_trace->setAxsName(axisName(axis));
      // Only states 0 to 13 are looked up by name; 14, for example, is traced with an empty text.
      traceMsg(TraceType::TRACE_ERROR, __FILE__, __func__, __LINE__, ERR_INVALID_AXS_STATE,
               state >= 0 && state <= 13 ? axsStateToString(state) : "");
      finishCommand();
      return ERR_INVALID_AXS_STATE;
    }
  }
  // addAxsToKin() cleared the level, so another value here was raised in the meantime. The
  // kinematics then stays disabled and the diagnosis is kept, though the command still finishes
  // with STS_OK. Without slaves it is not enabled either.
  if (getObj()->getErrLevel()->load() == ErrLevel::UNDEFINED) {
    if (masterOf(getObj())->getNumberOfSlaves() != 0 && m_wasEnabled) {
      m_kinObj->setEnable(true);
      (void)stmNewCmd(kEnableGroup, false);
    }
    if (m_dia != nullptr) {
      (void)m_dia->clear();
    }
  }
  finishCommand();
  return STS_OK;
}

// Common end for success and failure. The command becomes DONE in both cases, so an error reaches
// the caller only through the return value of the failing step. It can also run before
// resetStart() was called, for instance when preExecute() fails.
CmdResult KinCmdReset::finishCommand() {
  if (IObjMaster* master = masterOf(getObj())) {
    master->resetSlaveConfig();
    master->resetFinished();
  }
  const CmdResult done = setCmdStateDone();
  m_phase = 4;
  return done;
}

}  // namespace motion::core::cmd::kin
