/*
 * Implements the motion system's front door: it creates, renames, converts and deletes axes and
 * kinematics, drives the system state and the cycle triggers, and sets, reads and resets errors.
 * Each method goes through m_system to the object manager, state machine or execution object it
 * needs, and many refusals are reported through one shared diagnosis object as well as a return
 * code. init fills two tables of C function pointers, and the extern "C" functions at the end turn
 * the handle in those tables back into this object and forward the call. New objects take the
 * stored cycle time before they are initialised, and they belong to this code until the object
 * manager accepts them. Batch operations stop at the first failure and keep what was already done.
 */
#include "motion/core/system/motion_sys.h"
#include "motion/core/system/motion_sys_ext_dep.h"

#include "../bundle_if/active_frame.h"
#include "../bundle_if/motion_data_c.h"

#include <atomic>

#include <type_traits>

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "comm/axisprofile/component_interfaces.h"
#include "motion/common/ext_dep_mgr.h"
#include "motion/core/provider_new/ext_dep_mgr.h"
#include "motion/core/cfg/i_kin_cfg.h"
#include "motion/core/cfg/i_axs_cfg.h"
#include "motion/core/cfg/kin_belt_sync_cfg.h"
#include "motion/core/cfg/i_mcs.h"
#include "motion/core/data_mgr/i_data_provider_mgr.h"
#include "motion/core/data/i_axs_data.h"
#include "motion/core/data/i_kin_data.h"
#include "motion/core/debug_trace.h"
#include "motion/core/dia/dia.h"
#include "motion/core/i_obj.h"
#include "motion/core/obj_axs.h"
#include "motion/core/obj_kin.h"
#include "motion/core/obj_manager/object_manager.h"
#include "motion/core/provider_new/i_provider_mgr.h"
#include "motion/core/state/state_machine.h"
#include "motion/core/system/boot_mgr.h"
#include "motion/core/system/execute.h"
#include "motion/core/i_system.h"
#include "motion/core/obj_manager/object_manager.h"
#include "motion/core/state/state_machine.h"
#include "motion/core/system/boot_mgr.h"
#include "kernel_obj_creator.h"

namespace motion::core {

namespace {
// The first three codes are passed to sendDiag as the main code, the rest as the detail code.
// DIA_WRONG_STATE and DIA_NO_SERVICE go with DIA_MAIN_STATE, DIA_WRONG_NAME goes with
// DIA_MAIN_CFG, and the others go with DIA_MAIN.
constexpr std::uint32_t DIA_MAIN = 0x090F0053;
constexpr std::uint32_t DIA_MAIN_STATE = 0x090F2040;
constexpr std::uint32_t DIA_MAIN_CFG = 0x090F0051;
constexpr std::uint32_t DIA_CATEGORY = 0x0C560200;
constexpr std::uint32_t DIA_NOT_FOUND = 0x0C560201;
constexpr std::uint32_t DIA_REFUSED = 0x0C560203;
constexpr std::uint32_t DIA_NOT_CONSTRUCTED = 0x0C560204;
constexpr std::uint32_t DIA_NAME_TAKEN = 0x0C560205;
constexpr std::uint32_t DIA_AXIS_LIMIT = 0x0C56020C;
constexpr std::uint32_t DIA_GANTRY = 0x0C560211;
constexpr std::uint32_t DIA_NO_SERVICE = 0x0C560270;
constexpr std::uint32_t DIA_WRONG_STATE = 0x0C570100;
constexpr std::uint32_t DIA_WRONG_NAME = 0x0C570101;

// Gives the text for a refused category in a diagnosis. A number outside 0 to 4 yields an empty
// string rather than null, because the result is printed with %s.
const char* categoryName(std::uint32_t category) {
  switch (category) {
    case 0:
      return "UNDEFINED";
    case 1:
      return "DRIVEAXS";
    case 2:
      return "ENCODERAXS";
    case 3:
      return "C2C";
    case 4:
      return "MOVERAXS";
  }
  return "";
}

const char* objectTypeName(ObjectType type) {
  switch (type) {
    case ObjectType::Undefined:
      return "Undefined";
    case ObjectType::Axis:
      return "Axis";
    case ObjectType::Kinematics:
      return "Kinematics";
  }
  // Reached for a value outside the listed enumerators; an empty text keeps the %s in the trace
  // call valid.
  return "";
}

// Unlike the two name functions above, this one has a default branch, so an out-of-range level is
// traced as UNDEFINED instead of as an empty text.
const char* errLevelName(ErrLevel level) {
  switch (level) {
    case ErrLevel::LIGHT:
      return "LIGHT";
    case ErrLevel::SEVERE:
      return "SEVERE";
    case ErrLevel::CRITICAL:
      return "CRITICAL";
    default:
      return "UNDEFINED";
  }
}

bool checkObjectName(const char* name) {
  // The null test must stay on the left: the short circuit keeps a null name away from the helper.
  return name != nullptr && provider_new::ProviderHelper::checkObjectName(name);
}

// An object that never joined the object manager registered its providers
// all the same; their readers point into it.
void destroyObject(IObj* object) {
  // Call this only while the object manager does not hold the object, that is, before addObject or
  // replaceObject or after they have failed. The unregistering has to precede the delete, since
  // the readers would otherwise outlive the object they point into.
  if (object != nullptr) {
    object->unregisterDataProviders();
  }
  delete object;
}

// The cast runs in two steps because the handle was stored as an IMotionSys pointer. Going from
// void* straight to MotionSys* would give a wrong address if the IMotionSys base does not sit at
// the start of the object.
MotionSys* fromHandle(void* handle) { return static_cast<MotionSys*>(static_cast<IMotionSys*>(handle)); }

// The kernel's own objects, unless a test program's seam builds others for
// this system.
testing::IMotionObjCreator& creatorFor(const IMotionSys* sys) {
  testing::IMotionObjCreator& own = system::kernelObjCreator();
  // The seam receives the kernel's own creator, so it can wrap it instead of replacing it. A null
  // seam or a null answer both fall back to the kernel's creator. The seam is asked again for each
  // creation.
  testing::IMotionObjCreator* other =
      mov_kernel_obj_creator_seam != nullptr ? mov_kernel_obj_creator_seam(sys, &own) : nullptr;
  return other != nullptr ? *other : own;
}

// The kinematics configuration of an object; null for any other object.
cfg::IKinCfg* kinCfgOf(IObj* object) {
  IObjKin* kin = object != nullptr ? object->toIObjKin() : nullptr;
  return kin != nullptr ? kin->getKinCfg() : nullptr;
}

// Reports false when the object is no kinematics, has no configuration or the axis name is null;
// otherwise the configuration decides. The two numbers are cast to their enums without a range
// check here, so a caller that takes them from outside filters them first, as cfgKinematicAxis
// does.
bool addKinAxs(IObj* kin, const char* axis, std::uint32_t meaning, std::uint32_t direction) {
  cfg::IKinCfg* config = kinCfgOf(kin);
  return config != nullptr && axis != nullptr &&
         config->addKinAxs(axis, static_cast<cfg::KinAxsMeaning>(meaning), static_cast<cfg::KinAxsDir>(direction));
}
}  // namespace

MotionSys::MotionSys() = default;

MotionSys::~MotionSys() {
  clearExtDepRecord();
  // The same seam that creatorFor asks is called once more, this time with a null creator. That
  // marks the call as the end of this system rather than a request for a creator, so a seam has to
  // accept null as its second argument.
  if (mov_kernel_obj_creator_seam != nullptr) {
    (void)mov_kernel_obj_creator_seam(this, nullptr);
  }
  // Drops this object's share of the component. The member is atomic, so a getSystemStateComponent
  // call running at the same time gets either the old pointer or null.
  m_component.store(nullptr);
}

// The base part takes the system first, then both function tables are filled. The constructor
// fills neither table, so they must not be handed out before init has run.
MotionResult MotionSys::init(ISystem* system) {
  MotionData::init(system);
  initCInterfaceSys();
  initCInterfaceSys2();
  return SYS_OK;
}

// Builds a diagnosis in the shared m_dia and sends it. Because the one object is reused, each call
// overwrites what the previous one left, and getLastDiagInfo without an object name reads that
// same object. Without m_dia the call does nothing, so callers report their failure through the
// return code regardless. A null name becomes an empty one, and uri and format may be null when
// there is nothing to add.
void MotionSys::sendDiag(const char* objName, ObjectType type, std::uint32_t main, std::uint32_t detail,
                         const char* uri, const char* format, ...) {
  if (m_dia == nullptr) {
    return;
  }
  // Clearing comes first so that a URI or description from the previous diagnosis cannot stay
  // behind when this call passes null for either.
  m_dia->clear();
  m_dia->init(objName != nullptr ? objName : "", type);
  m_dia->setDiagCode(main, detail, __FILE__, __func__, __LINE__);
  if (uri != nullptr) {
    m_dia->setURI(uri);
  }
  if (format != nullptr) {
    char text[dia::DIA_DESCRIPTION_SIZE];
    va_list args;
    va_start(args, format);
    // vsnprintf is given the buffer size, so a longer text is cut to DIA_DESCRIPTION_SIZE - 1
    // characters plus the terminator.
    std::vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    m_dia->setDescription(text);
  }
  m_dia->sendDiagnosis(__FILE__, __func__, __LINE__);
}

// Meant for the "current state: %s" texts, so it answers with an empty string when there is no
// state machine. getMotionState makes the same query but returns null in that case, which must not
// be passed to %s.
const char* MotionSys::currentStateName() const {
  auto* stm = m_system != nullptr ? m_system->getStateMachine() : nullptr;
  return stm != nullptr ? stm->getStateName(stm->getState()) : "";
}

// Without a system or state machine the answer is false, so callers treat a missing system like
// one that is not running.
bool MotionSys::isStateRunning() const {
  auto* stm = m_system != nullptr ? m_system->getStateMachine() : nullptr;
  return stm != nullptr && stm->getState() == state::STATE_RUNNING;
}

// -------------------------------------------------------------- triggers

MotionResult MotionSys::triggerExecution() {
  // The trigger reports success even when there is no system or execution object; the cycle is
  // then simply skipped. The other three triggers follow the same rule, so SYS_OK does not prove
  // that a cycle ran.
  if (m_system != nullptr && m_system->getExecute() != nullptr) {
    m_system->getExecute()->singleCycle();
  }
  return SYS_OK;
}

MotionResult MotionSys::triggerDetermineState() {
  if (m_system != nullptr && m_system->getExecute() != nullptr) {
    m_system->getExecute()->determineState();
  }
  return SYS_OK;
}

MotionResult MotionSys::triggerValueGeneration() {
  if (m_system != nullptr && m_system->getExecute() != nullptr) {
    m_system->getExecute()->valueGeneration();
  }
  return SYS_OK;
}

MotionResult MotionSys::triggerHighPrioPreparation() {
  if (m_system != nullptr && m_system->getHighPrioPreparation() != nullptr) {
    m_system->getHighPrioPreparation()->singleCycle();
  }
  return SYS_OK;
}

MotionResult MotionSys::addExecCallback(const std::function<void()>& callback) {
  // An empty std::function is refused here, because calling it later in the cycle would throw
  // std::bad_function_call.
  if (!callback) {
    return SYS_ERR_INVALID;
  }
  // addCallback is reached through the concrete Execute class, hence the dynamic_cast. It yields
  // null for a different IExecute implementation, and dynamic_cast of a null pointer is null too,
  // so one test covers both cases.
  auto* exec = m_system != nullptr ? dynamic_cast<Execute*>(m_system->getExecute()) : nullptr;
  if (exec == nullptr) {
    return SYS_ERR_FAILED;
  }
  // The lambda owns its own copy of the callback, because the caller's reference may be gone by
  // the time the cycle runs. The wrapper also drops the IExecute argument, which the caller's
  // signature does not have.
  std::function<void()> copy = callback;
  exec->addCallback([copy](IExecute*) { copy(); });
  return SYS_OK;
}

MotionResult MotionSys::setCycleTime(double seconds) {
  // The value is stored before the existing objects are visited, because createAxisInternal and
  // createKinematic read it for new objects. An object created after this line therefore starts
  // with the new time, and the loop below brings the older ones up to date.
  m_cycleTime.store(seconds);
  auto* objects = m_system != nullptr ? m_system->getObjectManager() : nullptr;
  if (objects != nullptr) {
    std::vector<std::string> names;
    objects->getMotionObjectNames(names, ObjectType::Undefined);
    for (const auto& name : names) {
      // The names are a snapshot, so each one is looked up again and skipped if the object manager
      // no longer finds it.
      if (IObj* object = objects->findObject(name.c_str(), ObjectType::Undefined)) {
        object->setCycleTime(seconds);
      }
    }
  }
  return SYS_OK;
}

// ------------------------------------------------------------ global state

const char* MotionSys::getMotionState() {
  auto* stm = m_system != nullptr ? m_system->getStateMachine() : nullptr;
  // Null means there is no state machine to ask; MOV_KERNEL_GetMotionState passes that null on to
  // its caller.
  return stm != nullptr ? stm->getStateName(stm->getState()) : nullptr;
}

MotionResult MotionSys::getMotionStateNames(std::vector<std::string>& names) {
  auto* stm = m_system != nullptr ? m_system->getStateMachine() : nullptr;
  if (stm == nullptr) {
    return SYS_ERR_FAILED;
  }
  // The caller's list is replaced, not extended, and it stays untouched when there is no state
  // machine.
  names = stm->getStateNames();
  return SYS_OK;
}

// Turns a state name into its id and requests the switch. An unknown name gives SYS_ERR_INVALID,
// while a switch that is refused gives SYS_ERR_FAILED. SYS_OK means the request was accepted; this
// method does not wait for the new state.
MotionResult MotionSys::requestMotionState(const char* name) {
  auto* stm = m_system != nullptr ? m_system->getStateMachine() : nullptr;
  if (stm == nullptr) {
    return SYS_ERR_FAILED;
  }
  // The start value is only a placeholder: getStateID has to succeed before id is used.
  state::StateIDType id = state::STATE_ERROR;
  if (!stm->getStateID(name, id)) {
    return SYS_ERR_INVALID;
  }
  // Going from booting to configuration means cutting the boot short, so this one pair goes to the
  // boot manager instead of the state machine. The same target requested from another state takes
  // the ordinary path below.
  if (stm->getState() == state::STATE_BOOTING && id == state::STATE_CONFIGURATION) {
    cfg::IBootMgr* boot = m_system->getBootMgr();
    if (boot == nullptr) {
      return SYS_ERR_FAILED;
    }
    return boot->abortToConfig() ? SYS_OK : SYS_ERR_FAILED;
  }
  return stm->requestSwitchToState(id) == state::STM_OK ? SYS_OK : SYS_ERR_FAILED;
}

// Checks that the motion state fits the requested component state and then passes it on to the
// system's component. For example, SETUP while the system is running returns SYS_ERR_STATE and
// sends nothing, whereas OPERATING in that same state sends 3.
MotionResult MotionSys::setMotionComponentState(MotionComponentState value) {
  auto* stm = m_system != nullptr ? m_system->getStateMachine() : nullptr;
  if (stm == nullptr) {
    return SYS_ERR_FAILED;
  }
  std::uint32_t sent = 0;
  switch (value) {
    case MotionComponentState::SERVICE:
    case MotionComponentState::SETUP:
      if (stm->getState() != state::STATE_CONFIGURATION) {
        return SYS_ERR_STATE;
      }
      // These two are forwarded with their own enum number, while OPERATING is mapped explicitly
      // to 3 below and any other value to 0. Renumbering the enum would change what the component
      // receives for these two.
      sent = static_cast<std::uint32_t>(value);
      break;
    case MotionComponentState::OPERATING:
      if (stm->getState() != state::STATE_RUNNING) {
        return SYS_ERR_STATE;
      }
      sent = 3;
      break;
    default:
      sent = 0;
      break;
  }
  // The local shared_ptr keeps the component alive during the call even if m_component is replaced
  // meanwhile. Having no component is not an error, and the method still returns SYS_OK.
  if (auto component = getSystemStateComponent()) {
    component->setState(::common::systemhandler::ComponentState(sent));
  }
  return SYS_OK;
}

std::shared_ptr<::common::systemhandler::IComponent> MotionSys::getSystemStateComponent() const {
  return m_component.load();
}

// ------------------------------------------------------ errors, diagnosis

IObj* MotionSys::getMotionObject(const char* name) {
  auto* objects = m_system != nullptr ? m_system->getObjectManager() : nullptr;
  // Looks in all object types, since ObjectType::Undefined is passed as the filter. A null name or
  // a missing system gives null, so callers need only one test.
  return objects != nullptr && name != nullptr ? objects->findObject(name, ObjectType::Undefined) : nullptr;
}

// A null name selects the system's own diagnosis and any other name that of the object. An empty
// name is looked up like an object name here, whereas getLastDiagInfo takes it to mean the system.
dia::IDia* MotionSys::getDiagObj(const char* name) {
  if (name == nullptr) {
    return m_dia;
  }
  IObj* object = getMotionObject(name);
  return object != nullptr ? object->getDiagnosis() : nullptr;
}

// The order of the checks decides the answer. Outside the running state the result is SYS_OK
// without a lookup, so an unknown name goes unnoticed there. While running, an unknown name gives
// SYS_ERR_NOT_FOUND even if the level is UNDEFINED.
MotionResult MotionSys::setErrorLevelInternal(const char* name, ErrLevel level) {
  if (m_system == nullptr) {
    return SYS_ERR_NO_SYSTEM;
  }
  if (!isStateRunning()) {
    return SYS_OK;
  }
  IObj* object = getMotionObject(name);
  if (object == nullptr) {
    return SYS_ERR_NOT_FOUND;
  }
  if (level == ErrLevel::UNDEFINED) {
    return SYS_OK;
  }
  MOV_TRACE_MSG("Request error level in MotionSys for object %s: Set error level to %s", name, errLevelName(level));
  object->setErrLevel(level, false);
  return SYS_OK;
}

namespace {
// An active command that is not done, or an interpolated velocity.
bool isActive(IObj* object) {
  // Command state 4 is the one state that does not count as active. An object whose frame is in
  // state 4 can still be active through its velocity, which is checked next.
  if (cmd::ICmdFrame* frame = bundle_if::activeFrameOf(object);
      frame != nullptr && static_cast<std::uint32_t>(frame->getCmdState()) != 4) {
    return true;
  }
  // Stays zero when the object offers neither axis nor kinematics data, so such an object counts
  // as inactive unless its command said otherwise.
  double vel = 0.0;
  if (IObjAxs* axis = object->toIObjAxs(); axis != nullptr && axis->getData() != nullptr) {
    vel = axis->getData()->getIpoVel();
  } else if (IObjKin* kin = object->toIObjKin(); kin != nullptr && kin->getData() != nullptr) {
    vel = kin->getData()->getIpoData().vel;
  }
  // NaN is no velocity; it is not compared, which would raise the invalid flag.
  return !std::isnan(vel) && std::fabs(vel) > 1e-9;
}
}  // namespace

// Applies a level to all objects of one type. In contrast to the variant by name, it returns
// SYS_NOTHING_CHANGED when the system is not running, when the level is UNDEFINED or when no
// object was reached, so SYS_OK means at least one object got the level.
MotionResult MotionSys::setErrorLevelInternal(ObjectType type, ErrLevel level) {
  if (m_system == nullptr) {
    return SYS_ERR_FAILED;
  }
  if (level == ErrLevel::UNDEFINED || !isStateRunning()) {
    return SYS_NOTHING_CHANGED;
  }
  MOV_TRACE_MSG("Request error level in MotionSys for all objects with type %s: Set error level to %s",
                objectTypeName(type), errLevelName(level));
  auto* objects = m_system->getObjectManager();
  std::vector<std::string> names;
  objects->getMotionObjectNames(names, type);
  bool any = false;
  for (const auto& name : names) {
    IObj* object = objects->findObject(name.c_str(), type);
    if (object == nullptr) {
      continue;
    }
    // A light error only reaches active objects.
    const bool active = isActive(object);
    // A level above 1 reaches every object found. At level 1, an axis without a command frame and
    // with velocity 0.5 is set, while one with velocity 1e-12 is skipped, because isActive needs
    // more than 1e-9.
    if (static_cast<std::int32_t>(level) > 1 || active) {
      object->setErrLevel(level, false);
      any = true;
    }
  }
  return any ? SYS_OK : SYS_NOTHING_CHANGED;
}

MotionResult MotionSys::getErrorLevel(const char* name, ErrLevel& level) {
  if (m_system == nullptr) {
    return SYS_ERR_NO_SYSTEM;
  }
  IObj* object = getMotionObject(name);
  if (object == nullptr) {
    return SYS_ERR_NOT_FOUND;
  }
  // The level is held in an atomic owned by the object, so this is a momentary value. The output
  // is written only here; on the error returns above it keeps what the caller had put in.
  level = object->getErrLevel()->load();
  return SYS_OK;
}

// Reads the latest diagnosis of one object, or of the system when the name is null or empty.
// Everything is read into locals first, so a failure leaves all five outputs unchanged.
MotionResult MotionSys::getLastDiagInfo(const char* name, std::uint32_t& mainCode, std::uint32_t& detailedCode,
                                        std::string& uri, std::string& source, std::string& description) {
  dia::IDia* dia = m_dia;
  if (name != nullptr && name[0] != '\0') {
    IObj* object = getMotionObject(name);
    if (object == nullptr) {
      return SYS_ERR_NOT_FOUND;
    }
    dia = object->getDiagnosis();
  }
  if (dia == nullptr) {
    return SYS_ERR_FAILED;
  }
  std::uint32_t main = 0;
  std::uint32_t detailed = 0;
  std::string objName;
  std::string address;
  std::string text;
  dia::CmdSourceInfoInternal src;
  // Success here is exactly the value 0x160000; a zero result would be treated as a failure.
  if (dia->getDiagInfo(main, detailed, objName, address, src, text) != 0x160000) {
    return SYS_ERR_FAILED;
  }
  // The source of the diagnosis just read, not of one sent since.
  char srcText[128] = {};
  (void)dia::Dia::sourceToString(srcText, sizeof srcText, src);
  mainCode = main;
  detailedCode = detailed;
  uri = address;
  source = srcText;
  description = text;
  return SYS_OK;
}

// Sends a reset command to one object if it needs one and can take it. SYS_OK also covers the
// cases where nothing is sent: unknown object, no error, not yet stopped, encoder axis, or a light
// error that belongs to the kinematics. Errors are left for an empty name, a missing system or
// command table, and a reset command that fails. resetAllObjWithError relies on this to pass over
// objects that need nothing.
MotionResult MotionSys::resetObjWithError(const char* name, const dia::CmdSourceInfo& source) {
  if (name == nullptr || name[0] == '\0') {
    return SYS_ERR_INVALID;
  }
  // The command table of the command interface, as the provider's nodes hold it.
  const MotionCmdIfT* table = provider_new::ExtDepMgr::getInstance()->getMotionCmdIF();
  // Acquire: an extension or the kernel may fill the table while we read it.
  const MotionResetCmdFn axsReset =
      table != nullptr ? __atomic_load_n(&table->axsResetCmd, __ATOMIC_ACQUIRE)
                       : nullptr;
  const MotionResetCmdFn kinReset =
      table != nullptr ? __atomic_load_n(&table->kinResetCmd, __ATOMIC_ACQUIRE)
                       : nullptr;
  // Both functions must be present although just one is used below. Passing this test also proves
  // that table is not null, which the later use of table->handle depends on.
  if (m_system == nullptr || axsReset == nullptr || kinReset == nullptr) {
    return SYS_ERR_FAILED;
  }
  IObj* object = getMotionObject(name);
  if (object == nullptr) {
    return SYS_OK;
  }
  const ErrLevel level = object->getErrLevel()->load();
  if (level == ErrLevel::UNDEFINED) {
    return SYS_OK;
  }
  // An object that is still moving is left alone and reported as SYS_OK, so a caller that wants
  // the error gone has to ask again after standstill.
  if (!motionObjectStopped(name)) {
    return SYS_OK;
  }
  // Anything that is not an axis takes the kinematics reset command further down.
  const bool axis = object->getObjectType() == ObjectType::Axis;
  if (const IObjAxs* a = axis ? object->toIObjAxs() : nullptr) {
    if (a->getAxsCategory() == cfg::AxsCategory::ENCODERAXS) {
      return SYS_OK;
    }
    // The kinematics resets its own axes' light errors.
    if (level == ErrLevel::LIGHT && object->getSlave() != nullptr && object->getSlave()->hasKinMaster()) {
      return SYS_OK;
    }
  }
  // The command function needs a place for the new command's id. The id is not passed on, so the
  // caller cannot follow this command.
  std::uint64_t cmdId = 0;
  const MotionResult r = (axis ? axsReset : kinReset)(table->handle, &source, name, &cmdId);
  if (isMotionFailure(r)) {
    MOV_TRACE_ERR("Reset command for %s failed with error code 0x%x", name, r);
    return SYS_ERR_FAILED;
  }
  return SYS_OK;
}

MotionResult MotionSys::resetAllObjWithError(const dia::CmdSourceInfo& source) {
  if (m_system == nullptr) {
    return SYS_ERR_FAILED;
  }
  MOV_TRACE_MSG("Try to reset all motion objects with an error");
  std::vector<std::string> names;
  // Undefined as the type collects axes and kinematics alike.
  m_system->getObjectManager()->getMotionObjectNames(names, ObjectType::Undefined);
  for (const auto& name : names) {
    // Stops at the first reset that fails. With objects A without error, B whose command fails and
    // C with an error, A counts as success, B ends the loop and C receives no command.
    if (isMotionFailure(resetObjWithError(name.c_str(), source))) {
      return SYS_ERR_FAILED;
    }
  }
  return SYS_OK;
}

std::vector<std::string> MotionSys::getExecutionSequence() {
  std::vector<std::string> names;
  IExecute* exec = m_system != nullptr ? m_system->getExecute() : nullptr;
  if (exec != nullptr && exec->getExecutionSequence() != nullptr) {
    // Only the first part of each entry, the name, is copied out. The order is that of the
    // execution object's own sequence, and without such a sequence the list is empty.
    for (const auto& entry : *exec->getExecutionSequence()) {
      names.push_back(entry.first);
    }
  }
  return names;
}

// -------------------------------------------------------- object creation

MotionResult MotionSys::refuseUnsupportedCategory(const char* name, std::uint32_t category) {
  if (category == cfg::DRIVEAXS || category == cfg::ENCODERAXS || category == cfg::MOVERAXS) {
    return SYS_OK;
  }
  sendDiag(name, ObjectType::Axis, DIA_MAIN, DIA_CATEGORY, nullptr, "The given axis category %s is not been supported.",
           categoryName(category));
  return SYS_ERR_CATEGORY;
}

// Builds and initialises an axis but does not register it. On success the caller owns the object
// in out and must either hand it to the object manager or call destroyObject; on every failure out
// is null and nothing is left to free. Both createAxis and changeAxsCategory use it, the latter to
// get a replacement under a name that is still taken.
MotionResult MotionSys::createAxisInternal(const char* name, std::uint32_t category, IObj*& out) {
  out = nullptr;
  if (const MotionResult refused = refuseUnsupportedCategory(name, category); isMotionFailure(refused)) {
    return refused;
  }
  testing::IMotionObjCreator& creator = creatorFor(this);
  IObj* object = creator.createAxis(m_system, name, category);
  if (object == nullptr) {
    sendDiag(name, ObjectType::Axis, DIA_MAIN, DIA_NOT_CONSTRUCTED, nullptr, nullptr);
    return SYS_ERR_NOT_CONSTRUCTED;
  }
  // The cycle time is set before initObject, so the initialisation already sees the value in
  // force.
  object->setCycleTime(m_cycleTime.load());
  if (isMotionFailure(creator.initObject(m_system, object))) {
    sendDiag(name, ObjectType::Axis, DIA_MAIN, DIA_NOT_CONSTRUCTED, nullptr, "current state: %s",
             currentStateName());
    destroyObject(object);
    return SYS_ERR_STATE;
  }
  out = object;
  return SYS_OK;
}

// Checks the name, refuses one that is taken, builds a drive axis and adds it to the object
// manager. Once addObject has succeeded, the pointer is no longer used or freed here.
MotionResult MotionSys::createAxis(const char* name) {
  if (m_system == nullptr) {
    return SYS_ERR_NO_SYSTEM;
  }
  if (!checkObjectName(name)) {
    return SYS_ERR_INVALID;
  }
  auto* objects = m_system->getObjectManager();
  // The search covers all types, so an axis cannot take the name of a kinematics either. The
  // diagnosis names the type of the object that already holds the name.
  if (IObj* existing = objects->findObject(name, ObjectType::Undefined)) {
    sendDiag(name, existing->getObjectType(), DIA_MAIN, DIA_NAME_TAKEN, nullptr, nullptr);
    return SYS_ERR_NAME_TAKEN;
  }
  IObj* object = nullptr;
  const MotionResult created = createAxisInternal(name, cfg::DRIVEAXS, object);
  if (isMotionFailure(created)) {
    return created;
  }
  const MotionResult added = objects->addObject(name, object, false);
  // This code has to be tested before the general failure check below, which would otherwise
  // report the axis limit as a wrong state.
  if (added == 0xF0500004) {
    sendDiag(name, ObjectType::Axis, DIA_MAIN, DIA_AXIS_LIMIT, "motion/axs/*", "limit: %u",
             MotionLimits::get().getMaxNumberOfAxes());
    destroyObject(object);
    return SYS_ERR_AXIS_LIMIT;
  }
  if (isMotionFailure(added)) {
    sendDiag(name, ObjectType::Axis, DIA_MAIN, DIA_REFUSED, nullptr, "current state: %s", currentStateName());
    destroyObject(object);
    return SYS_ERR_STATE;
  }
  return SYS_OK;
}

MotionResult MotionSys::createAxes(const std::vector<const char*>& names) {
  MOV_TRACE_MSG("%s", "create axes");
  if (m_system == nullptr) {
    return SYS_ERR_NO_SYSTEM;
  }
  for (const char* name : names) {
    // Stops at the first result other than SYS_OK. Axes created before that point stay, so
    // repeating the same list gives SYS_ERR_NAME_TAKEN at the first of them. An empty list is a
    // success, unlike in deleteAxes.
    const MotionResult r = createAxis(name);
    if (r != SYS_OK) {
      return r;
    }
  }
  return SYS_OK;
}

MotionResult MotionSys::deleteAxis(const char* name) {
  MOV_TRACE_MSG("Request to delete axis %s", name != nullptr ? name : "nullptr");
  if (m_system == nullptr) {
    return SYS_ERR_NO_SYSTEM;
  }
  auto* objects = m_system->getObjectManager();
  // The search is limited to axes, so the name of a kinematics is answered with SYS_ERR_NOT_FOUND
  // and that object stays.
  if (name == nullptr || objects->findObject(name, ObjectType::Axis) == nullptr) {
    sendDiag(name, ObjectType::Axis, DIA_MAIN, DIA_NOT_FOUND, nullptr, nullptr);
    return SYS_ERR_NOT_FOUND;
  }
  if (!isMotionFailure(objects->removeObject(name))) {
    return SYS_OK;
  }
  sendDiag(name, ObjectType::Axis, DIA_MAIN, DIA_REFUSED, nullptr, "current state: %s", currentStateName());
  return SYS_ERR_STATE;
}

MotionResult MotionSys::deleteAxes(const std::vector<const char*>& names) {
  if (m_system == nullptr) {
    return SYS_ERR_NO_SYSTEM;
  }
  // An empty list counts as an error here, although the loop alone would have returned SYS_OK.
  if (names.empty()) {
    return SYS_ERR_NOT_FOUND;
  }
  for (const char* name : names) {
    const MotionResult r = deleteAxis(name);
    if (r != SYS_OK) {
      return r;
    }
  }
  return SYS_OK;
}

MotionResult MotionSys::createKinematic(const char* name) {
  MOV_TRACE_MSG("create kinematic with name %s", name != nullptr ? name : "nullptr");
  if (m_system == nullptr) {
    return SYS_ERR_NO_SYSTEM;
  }
  if (!checkObjectName(name)) {
    return SYS_ERR_INVALID;
  }
  auto* objects = m_system->getObjectManager();
  if (IObj* existing = objects->findObject(name, ObjectType::Undefined)) {
    sendDiag(name, existing->getObjectType(), DIA_MAIN, DIA_NAME_TAKEN, nullptr, nullptr);
    return SYS_ERR_NAME_TAKEN;
  }
  testing::IMotionObjCreator& creator = creatorFor(this);
  IObj* object = creator.createKinematic(m_system, name);
  if (object == nullptr) {
    return SYS_ERR_NOT_CONSTRUCTED;
  }
  object->setCycleTime(m_cycleTime.load());
  // The short circuit matters: addObject runs only after the initialisation succeeded. Either
  // failure leaves the object outside the manager, so one destroyObject serves both, and both are
  // reported as SYS_ERR_STATE.
  if (isMotionFailure(creator.initObject(m_system, object)) ||
      isMotionFailure(objects->addObject(name, object, true))) {
    sendDiag(name, ObjectType::Kinematics, DIA_MAIN, DIA_REFUSED, nullptr, nullptr);
    destroyObject(object);
    return SYS_ERR_STATE;
  }
  return SYS_OK;
}

// Creates the kinematics, then those listed axes that do not exist yet, and finally assigns all of
// them. If an axis cannot be created, the kinematics stays registered, and a second call with the
// same name returns SYS_ERR_NAME_TAKEN. A new axis listed twice also fails, since both entries are
// collected as missing and the second creation finds the name taken.
MotionResult MotionSys::createKinematic(const char* name, const std::vector<const char*>& axes) {
  // This call also refuses a missing system, which is why m_system is used below without a test.
  MotionResult r = createKinematic(name);
  if (isMotionFailure(r)) {
    return r;
  }
  std::vector<const char*> missing;
  for (const char* axis : axes) {
    // A null name stays in the list: its creation refuses it.
    if (axis == nullptr || m_system->getObjectManager()->findObject(axis, ObjectType::Axis) == nullptr) {
      missing.push_back(axis);
    }
  }
  r = createAxes(missing);
  if (isMotionFailure(r)) {
    return r;
  }
  IObj* kin = m_system->getObjectManager()->findObject(name, ObjectType::Kinematics);
  for (std::uint32_t i = 0; i < axes.size(); ++i) {
    // The position in the list becomes the axis meaning and the direction is 1. For the list X, Y,
    // Z the meanings are 0, 1 and 2, so the order of the names is part of the request.
    addKinAxs(kin, axes[i], i, 1);
  }
  return SYS_OK;
}

MotionResult MotionSys::deleteKinematic(const char* name) {
  if (m_system == nullptr) {
    return SYS_ERR_NO_SYSTEM;
  }
  auto* objects = m_system->getObjectManager();
  if (name == nullptr || objects->findObject(name, ObjectType::Kinematics) == nullptr) {
    sendDiag(name, ObjectType::Kinematics, DIA_MAIN, DIA_NOT_FOUND, nullptr, nullptr);
    return SYS_ERR_NOT_FOUND;
  }
  // The pointer is fetched before the removal, because the name can no longer be relied on to find
  // the object afterwards. The slaves are released only once the removal is accepted, so a refused
  // deletion leaves the axes attached.
  IObj* kin = objects->findObject(name, ObjectType::Kinematics);
  if (!isMotionFailure(objects->removeObject(name))) {
    // The object stays alive until the garbage collection frees it.
    (void)removeAllSlaves(kin != nullptr ? kin->getMaster() : nullptr);
    return SYS_OK;
  }
  sendDiag(name, ObjectType::Kinematics, DIA_MAIN, DIA_REFUSED, nullptr, nullptr);
  return SYS_ERR_STATE;
}

// Detaches one axis from its kinematics and then tells the axis's own state machine. It sends no
// diagnosis, so the return code is all the caller gets.
MotionResult MotionSys::removeSingleKinSlave(const char* name) {
  // Without a system no axis of that name exists.
  IObj* obj = m_system != nullptr && name != nullptr ? m_system->getObjectManager()->findObject(name, ObjectType::Axis)
                                                     : nullptr;
  IObjAxs* axis = obj != nullptr ? obj->toIObjAxs() : nullptr;
  if (axis == nullptr) {
    return SYS_ERR_NOT_FOUND;
  }
  if (isMotionFailure(axis->removeFromKinMaster())) {
    return SYS_ERR_INVALID;
  }
  // Informed only after the detachment succeeded, so that the axis does not leave its kinematics
  // state while still attached. An axis without a state machine is accepted.
  if (statemachine::axs::IStateAxs* stm = axis->getStm()) {
    (void)stm->iNewCmd(statemachine::PlcOpenCmdAxis::KIN_REMOVE);
  }
  return SYS_OK;
}

MotionResult MotionSys::removeKinSlaves(const std::vector<const char*>& names) {
  // Stops at the first failure; axes released before it stay released.
  for (const char* name : names) {
    const MotionResult r = removeSingleKinSlave(name);
    if (isMotionFailure(r)) {
      return r;
    }
  }
  return SYS_OK;
}

MotionResult MotionSys::removeAllSlaves(const IObjMaster* master) {
  // No master means nothing to release, which lets deleteKinematic pass null without a test of its
  // own.
  if (master == nullptr) {
    return SYS_OK;
  }
  // The master is a kinematics' own, never a constant object; its name list is not a const query.
  const std::vector<std::string> names = const_cast<IObjMaster*>(master)->getSlaveNames();
  std::vector<const char*> pointers;
  // The pointers refer into the strings of the local names list, so that list must live,
  // unchanged, until removeKinSlaves returns. Being a copy, it also does not shrink while the
  // slaves leave their master.
  pointers.reserve(names.size());
  for (const std::string& n : names) pointers.push_back(n.c_str());
  return removeKinSlaves(pointers);
}

MotionResult MotionSys::cfgKinematicAxis(const char* kin, const char* axis, KinAxsMeaning meaning,
                                         KinAxsDir direction) {
  if (m_system == nullptr) {
    return SYS_ERR_FAILED;
  }
  IObj* object = kin != nullptr ? m_system->getObjectManager()->findObject(kin, ObjectType::Kinematics) : nullptr;
  if (object == nullptr) {
    return SYS_ERR_NOT_FOUND;
  }
  // Direction 0 and meaning 16 are refused before the configuration sees them. The test comes
  // after the lookup, so an unknown kinematics is reported as not found even if these values are
  // wrong as well.
  if (direction == 0 || meaning == 16) {
    return SYS_ERR_INVALID;
  }
  // The axis is not looked up here; a null name or a refusal by the configuration both come back
  // as SYS_ERR_INVALID.
  return addKinAxs(object, axis, meaning, direction) ? SYS_OK : SYS_ERR_INVALID;
}

// Replaces an axis by a new object of another category under the same name. All the checks that
// can refuse the request come before the old axis's providers are unregistered. After that the
// replacement is built, takes over the configuration and is exchanged for the old object in the
// manager.
MotionResult MotionSys::changeAxsCategory(const char* name, cfg::AxsCategory category) {
  if (m_system == nullptr) {
    return SYS_ERR_NO_SYSTEM;
  }
  if (isStateRunning()) {
    sendDiag(name, ObjectType::Axis, DIA_MAIN_STATE, DIA_WRONG_STATE, nullptr, "current motion-system state: %s",
             "Running");
    return SYS_ERR_STATE;
  }
  auto* objects = m_system->getObjectManager();
  // All types are searched on purpose: a kinematics is then found and refused below with its own
  // message instead of being called a wrong name.
  IObj* old = name != nullptr ? objects->findObject(name, ObjectType::Undefined) : nullptr;
  if (old == nullptr) {
    sendDiag(name, ObjectType::Axis, DIA_MAIN_CFG, DIA_WRONG_NAME, nullptr,
             "The axis has not been founded, the axis name may wrong: %s", name != nullptr ? name : "");
    return SYS_ERR_NOT_FOUND;
  }
  if (old->getObjectType() == ObjectType::Kinematics) {
    sendDiag(name, ObjectType::Kinematics, DIA_MAIN, DIA_GANTRY, nullptr,
             "Could not switch axis category if axis is in a kinematic or physics gantry");
    return SYS_ERR_STATE;
  }
  // An unchanged category ends here as a success, before the gantry test, so even a gantry member
  // may ask for the category it already has.
  if (const IObjAxs* a = old->toIObjAxs(); a != nullptr && a->getAxsCategory() == category) {
    return SYS_OK;
  }
  if (cfg::IAxsCfg* axsCfg = old->toIObjAxs() != nullptr ? old->toIObjAxs()->getAxsCfg() : nullptr;
      axsCfg != nullptr && axsCfg->getGantryMember()) {
    sendDiag(name, ObjectType::Axis, DIA_MAIN, DIA_GANTRY, nullptr,
             "Could not switch axis category if axis is in a kinematic or physics gantry");
    return SYS_ERR_STATE;
  }
  // A category no axis can take is refused while the old axis still serves
  // its providers.
  if (const MotionResult refused = refuseUnsupportedCategory(name, category); isMotionFailure(refused)) {
    return refused;
  }
  if (auto* providers = m_system->getDataProviderMgr()) {
    // For an axis X the pattern is motion/axs/X/.*, which covers everything below that path. Run
    // after the replacement was built, it would also remove any provider the new axis had
    // registered there.
    providers->unregisterProviderFctRegEx(std::string("motion/axs/") + name + "/.*");
  }
  IObj* replacement = nullptr;
  const MotionResult created = createAxisInternal(name, category, replacement);
  if (isMotionFailure(created)) {
    return created;
  }
  // The new axis keeps what was configured for the old one; a mover is
  // always linear.
  IObjAxs* oldAxs = old->toIObjAxs();
  IObjAxs* newAxs = replacement->toIObjAxs();
  if (oldAxs != nullptr && newAxs != nullptr) {
    newAxs->setAxsCfg(oldAxs->getAxsCfg());
    // The type is set after the hand-over and on the configuration the new axis now reports. Set
    // earlier, it would be replaced along with the configuration.
    if (cfg::IAxsCfg* newCfg = newAxs->getAxsCfg(); newCfg != nullptr && category == cfg::MOVERAXS) {
      (void)newCfg->setAxisType(cfg::AXS_TYPE_LINEAR);
    }
  }
  // Until this call succeeds the replacement belongs to this method, hence the destroyObject on
  // failure.
  if (isMotionFailure(objects->replaceObject(old, replacement))) {
    sendDiag(name, ObjectType::Axis, DIA_MAIN, DIA_REFUSED, nullptr, "current state: %s", currentStateName());
    destroyObject(replacement);
    return SYS_ERR_STATE;
  }
  return SYS_OK;
}

// Renames an object in the manager and then updates the places where kinematics refer to it by
// name: their axis list, their joint transformation sets and their belt synchronisation. The
// updates start only after the rename was accepted, so a refused rename changes no configuration.
MotionResult MotionSys::renameMotionObject(const char* oldName, const char* newName) {
  if (m_system == nullptr) {
    return SYS_ERR_NO_SYSTEM;
  }
  if (oldName == nullptr || newName == nullptr) {
    return SYS_ERR_INVALID;
  }
  auto* objects = m_system->getObjectManager();
  const MotionResult r = objects->renameObject(oldName, newName);
  switch (r) {
    case 0xF0500001:
      sendDiag(oldName, ObjectType::Undefined, DIA_MAIN, DIA_NOT_FOUND, nullptr, nullptr);
      return SYS_ERR_NOT_FOUND;
    case 0xF0500002: {
      // The diagnosis is sent for the object that holds the new name, so that object's type is
      // looked up. It may have gone in the meantime, in which case the type is given as Undefined.
      IObj* holder = objects->findObject(newName, ObjectType::Undefined);
      sendDiag(newName, holder != nullptr ? holder->getObjectType() : ObjectType::Undefined, DIA_MAIN,
               DIA_NAME_TAKEN, nullptr, "old name: %s; new name: %s", oldName, newName);
      return SYS_ERR_NAME_TAKEN;
    }
    case 0xF0500003:
      sendDiag(oldName, ObjectType::Undefined, DIA_MAIN, DIA_REFUSED, nullptr, "current state: %s",
               currentStateName());
      return SYS_ERR_STATE;
    case 0xF0500004:
      return SYS_ERR_FAILED;
    default:
      break;
  }
  if (isMotionFailure(r)) {
    return SYS_ERR_FAILED;
  }
  // Kinematics name their axes in their configuration; they follow the rename.
  std::vector<std::string> kinNames;
  objects->getMotionObjectNames(kinNames, ObjectType::Kinematics);
  for (const std::string& kinName : kinNames) {
    IObj* kin = objects->findObject(kinName.c_str(), ObjectType::Kinematics);
    IObjKin* view = kin != nullptr ? kin->toIObjKin() : nullptr;
    cfg::IKinCfg* kinCfg = view != nullptr ? view->getKinCfg() : nullptr;
    if (kinCfg == nullptr) {
      continue;
    }
    KinAxsMeaning meaning = 0;
    KinAxsDir direction = 0;
    // True when this kinematics uses the old name. Meaning and direction are read before the entry
    // is removed, because the new entry needs the same two values.
    if (kinCfg->getKinAxsProperties(oldName, meaning, direction)) {
      (void)kinCfg->remKinAxs(oldName);
      (void)kinCfg->addKinAxs(newName, meaning, direction);
    }
    if (cfg::IMcs* mcs = kinCfg->getMcsInterface()) {
      for (const std::string& setName : mcs->getJntTrafoSetNames()) {
        cfg::MCSSet set;
        if (isMotionFailure(mcs->getJntTrafoSet(setName, set))) {
          continue;
        }
        const auto entry = set.axisAssignment.find(oldName);
        if (entry == set.axisAssignment.end()) {
          continue;
        }
        // The value must be saved before the erase, which makes the iterator invalid. If a set
        // maps X to 2 and X becomes Y, the result has no X and maps Y to 2. The change is made in
        // the local set and takes effect through setJntTrafoSet.
        const std::uint32_t value = entry->second;
        set.axisAssignment.erase(entry);
        set.axisAssignment[newName] = value;
        (void)mcs->setJntTrafoSet(setName, set);
      }
    }
    if (cfg::KinBeltSyncCfg* belt = kinCfg->getKinBeltSyncCfg()) {
      (void)belt->renameBeltName(oldName, newName);
    }
  }
  return SYS_OK;
}

// Connects an axis to a named profile. This is allowed while booting or in configuration, which is
// stricter than disconnectAxisProfile, where only the running state is refused.
MotionResult MotionSys::connectAxisProfile(const std::string& axis, const std::string& profile) {
  if (loadDataLayer() == nullptr || getAxisProfileManager() == nullptr || m_system == nullptr) {
    sendDiag(axis.c_str(), ObjectType::Axis, DIA_MAIN_STATE, DIA_NO_SERVICE, nullptr, nullptr);
    return SYS_ERR_FAILED;
  }
  auto* stm = m_system->getStateMachine();
  const auto current = stm->getState();
  if (current != state::STATE_BOOTING && current != state::STATE_CONFIGURATION) {
    sendDiag(axis.c_str(), ObjectType::Axis, DIA_MAIN_STATE, DIA_WRONG_STATE, nullptr,
             "current motion-system state: %s", stm->getStateName(current));
    return SYS_ERR_STATE;
  }
  IObj* object = m_system->getObjectManager()->findObject(axis.c_str(), ObjectType::Axis);
  if (object == nullptr) {
    sendDiag(axis.c_str(), ObjectType::Axis, DIA_MAIN_CFG, DIA_WRONG_NAME, nullptr, "wrong axis name: %s",
             axis.c_str());
    return SYS_ERR_NOT_FOUND;
  }
  IObjAxs* axs = object->toIObjAxs();
  IAxisProfileAdapter* adapter = axs != nullptr ? axs->getAxisProfileAdapter() : nullptr;
  // Connected to that profile already: nothing to redo while it runs.
  if (adapter != nullptr && adapter->getProfile() != nullptr && axs->getAxsCfg() != nullptr &&
      axs->getAxsCfg()->getAxisProfileName() == profile) {
    MOV_TRACE_MSG("Axis %s is already connected to profile %s.", axis.c_str(), profile.c_str());
    return SYS_OK;
  }
  std::shared_ptr<const comm::axisprofile::IAxisProfileC> table;
  // The new profile is fetched before the old one is dropped, so a wrong profile name leaves the
  // existing connection as it was. A negative result means failure.
  if (getAxisProfileManager()->connectAxisProfile(profile, table) < 0) {
    sendDiag(axis.c_str(), ObjectType::Axis, DIA_MAIN_CFG, DIA_WRONG_NAME, nullptr, "wrong axis profile name: %s",
             profile.c_str());
    return SYS_ERR_INVALID;
  }
  if (adapter != nullptr) {
    // The old profile is released before the new one is registered, so the adapter is not asked to
    // hold two. The table is moved because it is not needed here afterwards.
    adapter->unregisterAxisProfile();
    adapter->registerAxisProfile(std::move(table));
  }
  return SYS_OK;
}

MotionResult MotionSys::disconnectAxisProfile(const std::string& axis) {
  if (m_system == nullptr) {
    sendDiag(axis.c_str(), ObjectType::Axis, DIA_MAIN_STATE, DIA_NO_SERVICE, nullptr, nullptr);
    return SYS_ERR_FAILED;
  }
  if (isStateRunning()) {
    sendDiag(axis.c_str(), ObjectType::Axis, DIA_MAIN_STATE, DIA_WRONG_STATE, nullptr,
             "current motion-system state: %s", "Running");
    return SYS_ERR_STATE;
  }
  IObj* object = m_system->getObjectManager()->findObject(axis.c_str(), ObjectType::Axis);
  if (object == nullptr) {
    sendDiag(axis.c_str(), ObjectType::Axis, DIA_MAIN_CFG, DIA_WRONG_NAME, nullptr, "wrong axis name: %s",
             axis.c_str());
    return SYS_ERR_NOT_FOUND;
  }
  IObjAxs* axs = object->toIObjAxs();
  // An axis without an adapter has nothing to release, and the call still succeeds.
  if (IAxisProfileAdapter* adapter = axs != nullptr ? axs->getAxisProfileAdapter() : nullptr) {
    adapter->unregisterAxisProfile();
  }
  return SYS_OK;
}

// ------------------------------------------------------------- C tables

void MotionSys::initCInterfaceSys() {
  std::memset(&m_if, 0, sizeof(m_if));
  auto put = [this](std::size_t word, auto fn) { m_if.words[word] = reinterpret_cast<void*>(fn); };
  // The explicit cast to IMotionSys matters: fromHandle converts the void* back to exactly that
  // type. Storing plain this could give another address if the base is not at the start of the
  // object.
  m_if.words[0] = static_cast<IMotionSys*>(this);
  put(1, &MOV_KERNEL_AddExecCallback);
  put(2, &MOV_KERNEL_TriggerExecution);
  put(7, &MOV_KERNEL_SetCycleTime);
  put(9, &MOV_KERNEL_CreateAxis);
  put(10, &MOV_KERNEL_CreateAxes);
  put(11, &MOV_KERNEL_DeleteAxis);
  put(12, &MOV_KERNEL_DeleteAxes);
  put(13, &MOV_KERNEL_RemoveSingleKinSlave);
  put(14, &MOV_KERNEL_RemoveKinSlaves);
  put(18, &MOV_KERNEL_CreateKinematic);
  put(19, &MOV_KERNEL_DeleteKinematic);
  put(20, &MOV_KERNEL_CfgKinematicAxis);
  put(23, &MOV_KERNEL_GetMotionState);
  put(24, &MOV_KERNEL_RequestMotionState);
  put(25, &MOV_KERNEL_GetMotionStateNames);
  put(27, &MOV_KERNEL_SetObjErrorLevel);
  put(28, &MOV_KERNEL_GetErrorLevel);
  put(29, &MOV_KERNEL_GetLastDiagInfo);
  put(30, &MOV_KERNEL_GetDiagObj);
  put(32, &MOV_KERNEL_GetMotionObject);
  put(47, &MOV_KERNEL_TriggerHighPrioPreparation);
  put(56, &MOV_KERNEL_GetExecutionSequence);
  put(57, &MOV_KERNEL_SetMotionComponentState);
  put(59, &MOV_KERNEL_TriggerDetermineState);
  put(60, &MOV_KERNEL_TriggerValueGeneration);
  // The data words: the data functions, called with this handle.
  put(3, &MOV_KERNEL_GetCmdState);
  put(4, &MOV_KERNEL_GetOverride);
  put(5, &MOV_KERNEL_GetAccOverride);
  put(6, &MOV_KERNEL_GetActCmdData);
  put(8, &MOV_KERNEL_GetAxisActPos);
  put(15, &MOV_KERNEL_GetAxsPlcOpenState);
  put(16, &MOV_KERNEL_GetAxisIpoValues);
  put(17, &MOV_KERNEL_GetAxisActValues);
  put(21, &MOV_KERNEL_GetKinPlcOpenState);
  put(22, &MOV_KERNEL_GetKinematicIpoValues);
  put(31, &MOV_KERNEL_GetGantryState);
  put(33, &MOV_KERNEL_GetKinematicJobData);
  put(34, &MOV_KERNEL_MotionObjectStopped);
  put(35, &MOV_KERNEL_AllMotionObjectsStopped);
  put(36, &MOV_KERNEL_AxisHasNoPower);
  put(37, &MOV_KERNEL_AllAxesHaveNoPower);
  put(38, &MOV_KERNEL_GetAxsAdditionalIpoData);
  put(39, &MOV_KERNEL_GetKinAdditionalIpoData);
  put(40, &MOV_KERNEL_GetKinActPos);
  put(41, &MOV_KERNEL_GetKinIpoPos);
  put(42, &MOV_KERNEL_KinCoordTransform);
  put(43, &MOV_KERNEL_GetBrakingDistance);
  put(44, &MOV_KERNEL_GetPreselectedCmdOptString);
  put(45, &MOV_KERNEL_GetActiveCmdOptString);
  put(46, &MOV_KERNEL_GetCollisionGuardState);
  put(52, &MOV_KERNEL_SetAxisCyclicSetPoint);
  put(53, &MOV_KERNEL_GetAxisSyncMotionState);
  put(55, &MOV_KERNEL_GetBrakingDistanceEx);
  put(58, &MOV_KERNEL_GetAxisProbeValues);
}

// Fills the grouped table: a handle followed by pointers to four arrays of functions. The arrays
// are members of this object, so the table must not be used after the object is destroyed.
// Changing an axis category, setting an error level by name and the two reset functions are
// offered here and not in the flat table.
void MotionSys::initCInterfaceSys2() {
  std::memset(&m_if2, 0, sizeof(m_if2));
  std::memset(m_group1, 0, sizeof(m_group1));
  std::memset(m_group2, 0, sizeof(m_group2));
  std::memset(m_group3, 0, sizeof(m_group3));
  std::memset(m_group4, 0, sizeof(m_group4));
  auto fn = [](auto f) { return reinterpret_cast<void*>(f); };
  m_group1[0] = fn(&MOV_KERNEL_SetCycleTime);
  m_group1[1] = fn(&MOV_KERNEL_CreateAxis);
  m_group1[2] = fn(&MOV_KERNEL_CreateAxes);
  m_group1[3] = fn(&MOV_KERNEL_DeleteAxis);
  m_group1[4] = fn(&MOV_KERNEL_DeleteAxes);
  m_group1[5] = fn(&MOV_KERNEL_CreateKinematic);
  m_group1[6] = fn(&MOV_KERNEL_DeleteKinematic);
  m_group1[7] = fn(&MOV_KERNEL_CfgKinematicAxis);
  m_group1[8] = fn(&MOV_KERNEL_ChangeAxsCategory);
  // Execution and state functions. Index 7 is not assigned and stays null from the memset above,
  // so the indexes after it must not be moved up.
  m_group2[0] = fn(&MOV_KERNEL_AddExecCallback);
  m_group2[1] = fn(&MOV_KERNEL_TriggerExecution);
  m_group2[2] = fn(&MOV_KERNEL_TriggerHighPrioPreparation);
  m_group2[3] = fn(&MOV_KERNEL_GetMotionState);
  m_group2[4] = fn(&MOV_KERNEL_RequestMotionState);
  m_group2[5] = fn(&MOV_KERNEL_GetMotionStateNames);
  m_group2[6] = fn(&MOV_KERNEL_GetMotionObject);
  m_group2[8] = fn(&MOV_KERNEL_GetExecutionSequence);
  m_group2[9] = fn(&MOV_KERNEL_SetMotionComponentState);
  m_group3[0] = fn(&MOV_KERNEL_SetObjErrorLevel);
  m_group3[1] = fn(&MOV_KERNEL_GetErrorLevel);
  m_group3[3] = fn(&MOV_KERNEL_GetDiagObj);
  m_group3[2] = fn(&MOV_KERNEL_GetLastDiagInfo);
  m_group3[4] = fn(&MOV_KERNEL_SetObjErrorLevelByName);
  m_group3[5] = fn(&MOV_KERNEL_ResetAllObjWithError);
  m_group3[6] = fn(&MOV_KERNEL_ResetObjWithError);
  m_if2.head[0] = static_cast<IMotionSys*>(this);
  m_if2.head[1] = m_group1;
  m_if2.head[2] = m_group2;
  m_if2.head[3] = m_group3;
  // The fourth group is linked although all its entries are null; a non-null group pointer
  // therefore does not mean its functions exist.
  m_if2.head[4] = m_group4;
}

}  // namespace motion::core

using motion::core::fromHandle;
using motion::core::MotionResult;
using motion::core::SYS_ERR_FAILED;

extern "C" {

// The functions from here on share one pattern: a null handle gives SYS_ERR_FAILED, or null where
// a pointer is returned, and any other handle must be the one stored in the tables, as it is cast
// without a check. The C linkage fixes only the symbol names. Several signatures use std::vector,
// std::string or std::function, so caller and kernel need matching C++ library types.
MotionResult MOV_KERNEL_TriggerDetermineState(void* handle) {
  return handle == nullptr ? SYS_ERR_FAILED : fromHandle(handle)->triggerDetermineState();
}
MotionResult MOV_KERNEL_TriggerValueGeneration(void* handle) {
  return handle == nullptr ? SYS_ERR_FAILED : fromHandle(handle)->triggerValueGeneration();
}
MotionResult MOV_KERNEL_TriggerExecution(void* handle) {
  return handle == nullptr ? SYS_ERR_FAILED : fromHandle(handle)->triggerExecution();
}
MotionResult MOV_KERNEL_TriggerHighPrioPreparation(void* handle) {
  return handle == nullptr ? SYS_ERR_FAILED : fromHandle(handle)->triggerHighPrioPreparation();
}
MotionResult MOV_KERNEL_CreateAxis(void* handle, const char* name) {
  return handle == nullptr ? SYS_ERR_FAILED : fromHandle(handle)->createAxis(name);
}
MotionResult MOV_KERNEL_CreateAxes(void* handle, const std::vector<const char*>& names) {
  return handle == nullptr ? SYS_ERR_FAILED : fromHandle(handle)->createAxes(names);
}
MotionResult MOV_KERNEL_DeleteAxis(void* handle, const char* name) {
  return handle == nullptr ? SYS_ERR_FAILED : fromHandle(handle)->deleteAxis(name);
}
MotionResult MOV_KERNEL_DeleteAxes(void* handle, const std::vector<const char*>& names) {
  return handle == nullptr ? SYS_ERR_FAILED : fromHandle(handle)->deleteAxes(names);
}
MotionResult MOV_KERNEL_RemoveSingleKinSlave(void* handle, const char* name) {
  return handle == nullptr ? SYS_ERR_FAILED : fromHandle(handle)->removeSingleKinSlave(name);
}
MotionResult MOV_KERNEL_RemoveKinSlaves(void* handle, const std::vector<const char*>& names) {
  return handle == nullptr ? SYS_ERR_FAILED : fromHandle(handle)->removeKinSlaves(names);
}
MotionResult MOV_KERNEL_CreateKinematic(void* handle, const char* name) {
  return handle == nullptr ? SYS_ERR_FAILED : fromHandle(handle)->createKinematic(name);
}
MotionResult MOV_KERNEL_DeleteKinematic(void* handle, const char* name) {
  return handle == nullptr ? SYS_ERR_FAILED : fromHandle(handle)->deleteKinematic(name);
}
MotionResult MOV_KERNEL_CfgKinematicAxis(void* handle, const char* kin, const char* axis,
                                         motion::core::KinAxsMeaning meaning, motion::core::KinAxsDir direction) {
  return handle == nullptr ? SYS_ERR_FAILED : fromHandle(handle)->cfgKinematicAxis(kin, axis, meaning, direction);
}
MotionResult MOV_KERNEL_ChangeAxsCategory(void* handle, const char* name, motion::core::cfg::AxsCategory category) {
  return handle == nullptr ? SYS_ERR_FAILED : fromHandle(handle)->changeAxsCategory(name, category);
}
MotionResult MOV_KERNEL_SetCycleTime(void* handle, double seconds) {
  return handle == nullptr ? SYS_ERR_FAILED : fromHandle(handle)->setCycleTime(seconds);
}
// Null can mean a null handle or a missing state machine; the caller cannot tell the two apart.
const char* MOV_KERNEL_GetMotionState(void* handle) {
  return handle == nullptr ? nullptr : fromHandle(handle)->getMotionState();
}
MotionResult MOV_KERNEL_RequestMotionState(void* handle, const char* state) {
  return handle == nullptr ? SYS_ERR_FAILED : fromHandle(handle)->requestMotionState(state);
}
MotionResult MOV_KERNEL_GetMotionStateNames(void* handle, std::vector<std::string>& names) {
  return handle == nullptr ? SYS_ERR_FAILED : fromHandle(handle)->getMotionStateNames(names);
}
motion::core::IObj* MOV_KERNEL_GetMotionObject(void* handle, const char* name) {
  return handle == nullptr ? nullptr : fromHandle(handle)->getMotionObject(name);
}
MotionResult MOV_KERNEL_GetExecutionSequence(void* handle, std::vector<std::string>& out) {
  if (handle == nullptr) {
    return SYS_ERR_FAILED;
  }
  // The method returns its list by value, so the caller's vector is replaced. A system without an
  // execution sequence yields an empty list and SYS_OK.
  out = fromHandle(handle)->getExecutionSequence();
  return motion::core::SYS_OK;
}
MotionResult MOV_KERNEL_SetMotionComponentState(void* handle, motion::core::MotionComponentState state) {
  return handle == nullptr ? SYS_ERR_FAILED : fromHandle(handle)->setMotionComponentState(state);
}
// Sets the level by object type, so SYS_NOTHING_CHANGED is a possible answer here. The variant by
// name below returns SYS_OK in the comparable case of a system that is not running.
MotionResult MOV_KERNEL_SetObjErrorLevel(void* handle, motion::core::ObjectType type, motion::core::ErrLevel level) {
  return handle == nullptr ? SYS_ERR_FAILED : fromHandle(handle)->setErrorLevelInternal(type, level);
}
MotionResult MOV_KERNEL_SetObjErrorLevelByName(void* handle, const char* name, motion::core::ErrLevel level) {
  return handle == nullptr ? SYS_ERR_FAILED : fromHandle(handle)->setErrorLevelInternal(name, level);
}
MotionResult MOV_KERNEL_GetErrorLevel(void* handle, const char* name, motion::core::ErrLevel& level) {
  return handle == nullptr ? SYS_ERR_FAILED : fromHandle(handle)->getErrorLevel(name, level);
}
// A null name is valid and asks for the system's own diagnosis, while a null handle gives null.
motion::core::dia::IDia* MOV_KERNEL_GetDiagObj(void* handle, const char* name) {
  return handle == nullptr ? nullptr : fromHandle(handle)->getDiagObj(name);
}
MotionResult MOV_KERNEL_AddExecCallback(void* handle, const std::function<void()>& callback) {
  return handle == nullptr ? SYS_ERR_FAILED : fromHandle(handle)->addExecCallback(callback);
}
MotionResult MOV_KERNEL_GetLastDiagInfo(void* handle, const char* name, std::uint32_t& mainCode,
                                        std::uint32_t& detailedCode, std::string& uri, std::string& source,
                                        std::string& description) {
  return handle == nullptr ? SYS_ERR_FAILED
                           : fromHandle(handle)->getLastDiagInfo(name, mainCode, detailedCode, uri, source,
                                                                 description);
}
MotionResult MOV_KERNEL_ResetAllObjWithError(void* handle, const motion::core::dia::CmdSourceInfo& source) {
  return handle == nullptr ? SYS_ERR_FAILED : fromHandle(handle)->resetAllObjWithError(source);
}
MotionResult MOV_KERNEL_ResetObjWithError(void* handle, const char* name,
                                          const motion::core::dia::CmdSourceInfo& source) {
  return handle == nullptr ? SYS_ERR_FAILED : fromHandle(handle)->resetObjWithError(name, source);
}

}  // extern "C"
