// The shared creation path of commands and options, and the two command
// C tables with their fill step.

#include <atomic>
#include <cstring>
#include <memory>

#include "motion/core/bundle_if/motion_cmd.h"
#include "motion/core/cmd/axs/axs_cmd_factory.h"
#include "motion/core/cmd/cmd_factories.h"
#include "motion/core/cmd/kin/kin_cmd.h"
#include "motion/core/cmd/opt/cmd_opt_builtin.h"
#include "motion/core/debug_trace.h"
#include "motion/core/dia/dia.h"
#include "motion/core/i_obj.h"
#include "motion/core/obj_kin.h"
#include "motion/core/obj_manager/i_object_manager.h"
#include "motion/core/state/i_state_machine.h"
#include "motion/core/system/bundle_if_helper.h"
#include "motion/core/system/execute.h"
#include "motion/core/i_system.h"
#include "motion/core/obj_manager/object_manager.h"
#include "motion/core/state/state_machine.h"
#include "motion/core/system/boot_mgr.h"
#include "motion/core/system/system.h"

// Defined only by test programs (cmd_factories_seam.h): a test's command
// objects in place of the library's; false leaves the request to the library.
extern "C" bool mov_kernel_create_axs_cmd_seam(std::uint32_t type, const void* axis, bool buffered, void** command)
    __attribute__((weak));
// The seam functions are weak: in a program that does not define them their address is null, so
// each call must be guarded by a comparison with nullptr. They come in pairs, and a program that
// supplies commands through a create seam has to take them back in the matching delete seam, or
// the library's factory would be handed an object it did not make.
extern "C" bool mov_kernel_delete_axs_cmd_seam(void* command) __attribute__((weak));
extern "C" bool mov_kernel_create_kin_cmd_seam(std::uint32_t type, bool buffered, void** command) __attribute__((weak));
extern "C" bool mov_kernel_delete_kin_cmd_seam(void* command) __attribute__((weak));

namespace motion::core::bundle_if {

// The tables are read as plain arrays of pointers by C callers, so each size must equal its slot
// count times the pointer size. Adding or dropping a slot without adjusting the constant stops the
// build here. Swapping two slots is not caught, as the size stays the same.
static_assert(sizeof(MotionCmdIfT) == MOTION_CMD_IF_WORDS * sizeof(void*));
static_assert(sizeof(MotionCmdIf2T) == MOTION_CMD_IF2_WORDS * sizeof(void*));
static_assert(sizeof(MotionCmdIf2GeneralT) == MOTION_CMD_IF2_GENERAL_SLOTS * sizeof(void*));
static_assert(sizeof(MotionCmdIf2AxsT) == MOTION_CMD_IF2_AXS_SLOTS * sizeof(void*));
static_assert(sizeof(MotionCmdIf2KinT) == MOTION_CMD_IF2_KIN_SLOTS * sizeof(void*));
static_assert(sizeof(MotionCmdIf2KinOptT) == MOTION_CMD_IF2_KIN_OPT_SLOTS * sizeof(void*));

namespace {

constexpr std::uint32_t MAIN_AXS = 0x090F2002;
constexpr std::uint32_t MAIN_KIN = 0x090F2011;
constexpr std::uint32_t MAIN_OPT = 0x090F2030;
// Compared by exact value with the result of addCommand, to tell a full buffer from the other
// failures.
constexpr MotionResult OBJ_ERR_PREP_BUFFER_FULL = 0xF014000F;
// The answer of removeOption that removeCommandOpt turns into a success.
constexpr MotionResult CMD_ERR_NO_SUCH_OPTION = 0xF0110006;

// Text for the diagnosis messages. An unlisted state gives an empty string, not null, because the
// result goes straight into a %s.
const char* stateName(std::uint32_t state) {
  switch (state) {
    case state::STATE_ERROR:
      return "Error";
    case state::STATE_BOOTING:
      return "Booting";
    case state::STATE_RUNNING:
      return "Running";
    case state::STATE_CONFIGURATION:
      return "Configuration";
    default:
      return "";
  }
}

const char* permText(CmdOptPermType perm) { return cmdOptPermText(perm); }

// For a diagnosis that another object has filled in: adds who asked, and leaves the codes and the
// text as they are.
void addSource(dia::IDia* d, const CmdSourceInfo& info) { d->setCmdSourceInfo(info.type, info.name, info.number); }

void sendOn(dia::IDia* d) { d->sendDiagnosis(__FILE__, __func__, __LINE__); }

// Accepts a null object, so callers need to test only the returned handler.
cmd::ICmdOptHandler* optHandlerOf(IObj* obj) {
  return obj != nullptr ? obj->getCmdOptHandler() : nullptr;
}

// Asks the test seam first and the library's factory second. A true from the seam settles the
// request even when it left the pointer null; createCommand then reports that no command could be
// had. The same null comes back when there is no axis factory.
cmd::axs::IAxsCmd* createAxsCmd(std::uint32_t type, const IObjAxs* axis, bool buffered) {
  void* seamCmd = nullptr;
  if (mov_kernel_create_axs_cmd_seam != nullptr && mov_kernel_create_axs_cmd_seam(type, axis, buffered, &seamCmd)) {
    // The pointer went through void*, so the seam has to store exactly an IAxsCmd*. Storing the
    // address of a derived object could give a wrong pointer after this cast.
    return static_cast<cmd::axs::IAxsCmd*>(seamCmd);
  }
  auto* f = CmdFactories::getInstance().getAxsCmdFactory();
  return f != nullptr ? f->createCommand(static_cast<cmd::axs::AxsCmdType>(type), axis, buffered) : nullptr;
}

// Counterpart of createAxsCmd, in the same order: the seam may claim the object by answering true,
// otherwise the factory takes it back. Commands must not be deleted directly, because who made
// them is not known here.
void deleteAxsCmd(cmd::axs::IAxsCmd* command) {
  if (mov_kernel_delete_axs_cmd_seam != nullptr && mov_kernel_delete_axs_cmd_seam(command)) {
    return;
  }
  if (auto* f = CmdFactories::getInstance().getAxsCmdFactory()) {
    f->deleteCommand(command);
  }
}

// Same order as for the axis commands, but the factory is not told which kinematics the command is
// for.
cmd::kin::IKinCmd* createKinCmd(std::uint32_t type, bool buffered) {
  void* seamCmd = nullptr;
  if (mov_kernel_create_kin_cmd_seam != nullptr && mov_kernel_create_kin_cmd_seam(type, buffered, &seamCmd)) {
    return static_cast<cmd::kin::IKinCmd*>(seamCmd);
  }
  auto* f = CmdFactories::getInstance().getKinCmdFactory();
  return f != nullptr ? f->createCommand(static_cast<cmd::kin::KinCmdType>(type), buffered) : nullptr;
}

void deleteKinCmd(cmd::kin::IKinCmd* command) {
  if (mov_kernel_delete_kin_cmd_seam != nullptr && mov_kernel_delete_kin_cmd_seam(command)) {
    return;
  }
  if (auto* f = CmdFactories::getInstance().getKinCmdFactory()) {
    f->deleteCommand(command);
  }
}

template <typename Fn>
void* word(Fn fn) {
  return reinterpret_cast<void*>(fn);
}

}  // namespace

// The type number is the index, so entries must keep their places and the "undef" fillers must not
// be removed: they keep "Dummy" at 30 and "StandStill" at 36. The table has 38 entries; 38 and
// above give an empty string, which is fit for a trace even with a type taken unchecked from a
// caller.
const char* axsCmdTypeText(std::uint32_t type) {
  static const char* const texts[] = {
      "undef",     "PosAbs",  "PosAdd",     "PosRel",  "Power",  "Reset",    "AddToKin",    "RemoveFromKin",
      "AddToGantry", "RemoveFromGantry", "Abort", "JogAbs", "JogRel", "Interrupt", "Continue", "Velocity",
      "Probe",     "ProbeAbort", "Homing",  "Stop",    "Torque", "undef",    "undef",       "undef",
      "undef",     "undef",   "undef",      "undef",   "undef",  "undef",    "Dummy",       "EStop",
      "Slave",     "GantrySlave", "SyncSlave", "AxsCmdGenericProxy", "StandStill", "undef"};
  return type < sizeof(texts) / sizeof(texts[0]) ? texts[type] : "";
}

// Indexed by the kinematics type number, whose order differs from that of the axis types: 6 is
// "Reset" here but "AddToKin" there. Pick the function by the kind of object.
const char* kinCmdTypeText(std::uint32_t type) {
  static const char* const texts[] = {"undef",
                                      "Dummy",
                                      "MoveAbs",
                                      "MoveRel",
                                      "GroupEna",
                                      "GroupDis",
                                      "Reset",
                                      "Abort",
                                      "JogAbs",
                                      "JogRel",
                                      "Interrupt",
                                      "Continue",
                                      "MoveDirectAbs",
                                      "MoveDirectRel",
                                      "KinCmdGenericProxy",
                                      "MoveDirectAsyncAbs",
                                      "MoveDirectAsyncRel",
                                      "KinCmdInsertPoly",
                                      "KinCmdStandby",
                                      "KinCmdContour",
                                      "KinCmdCircle3D",
                                      "KinCmdCircle2D_CW",
                                      "KinCmdCircle2D_CCW",
                                      "KinCmdMoveEx",
                                      "KinCmdMoveDirectEx",
                                      "KinCmdMoveDirectAsyncEx",
                                      "KinCmdMoveJump",
                                      "KinCmdPathSmooth",
                                      "undef"};
  return type < sizeof(texts) / sizeof(texts[0]) ? texts[type] : "";
}

// An unknown duration gives an empty text, so the refusal message for such a value can still be
// formatted.
const char* cmdOptPermText(CmdOptPermType perm) {
  switch (perm) {
    case CmdOptPermType::Once:
      return "Once";
    case CmdOptPermType::PermOn:
      return "PermOn";
    case CmdOptPermType::PermOff:
      return "PermOff";
    default:
      return "";
  }
}

// More than a display text: createCommandOpt uses the result as the name under which the option
// factory is asked. Changing an entry, for instance "Blend" at 1, changes which option is looked
// up. Numbers from 15 on give an empty name.
const char* kinCmdOptTypeName(std::uint32_t type) {
  static const char* const texts[] = {"undef",       "Blend",     "PCS",          "PCSTool",    "MCSBase",
                                      "MCSOri",      "MCSAdd",    "SafeZones",    "ContMotion", "KinAxsDynLim",
                                      "PolyTrans",   "FeedGroup", "ActivePlane",  "ToolLengths", "undef"};
  return type < sizeof(texts) / sizeof(texts[0]) ? texts[type] : "";
}


// Clears both outer tables and links the second one to the member tables of this object. Those
// links are addresses inside the object, so the table is usable only while the object lives and
// stays in place. The first table's handle stays null until init publishes it.
MotionCmdBase::MotionCmdBase() {
  std::memset(static_cast<void*>(&m_if), 0, sizeof(m_if));
  std::memset(static_cast<void*>(&m_if2), 0, sizeof(m_if2));
  m_if2.handle = this;
  m_if2.general = &m_general;
  m_if2.axs = &m_axs;
  m_if2.spare = &m_spare;
  m_if2.kin = &m_kin;
  m_if2.kinOpt = &m_kinOpt;
}

MotionCmdBase::~MotionCmdBase() = default;

// Has to run before the tables are used, as the slots are filled here and not in the constructor.
// A null system is accepted and still reported as CMD_OK; the methods that need the system test
// for it themselves.
MotionResult MotionCmdBase::init(ISystem* system) {
  // Stored before the tables are filled: whoever sees the published handle may call in at once,
  // and by then the system pointer must be set.
  m_system = system;
  fillCInterfaceStruct();
  fillCInterfaceStruct2();
  return CMD_OK;
}

// Fills the flat table. The slots may be written in any order, as long as the handle stays the
// last store.
void MotionCmdBase::fillCInterfaceStruct() {
  MotionCmdIfT& t = m_if;
  t.kinGroupCmd = &MOV_KERNEL_KinGroupCmd;
  t.kinJogCmd = &MOV_KERNEL_KinJogCmd;
  t.kinResetCmd = &MOV_KERNEL_KinResetCmd;
  t.kinAbortCmd = &MOV_KERNEL_KinAbortCmd;
  t.kinInterruptCmd = &MOV_KERNEL_KinInterruptCmd;
  t.kinContinueCmd = &MOV_KERNEL_KinContinueCmd;
  t.axsPosCmd = &MOV_KERNEL_AxsPosCmd;
  t.axsJogCmd = &MOV_KERNEL_AxsJogCmd;
  t.axsPowerCmd = &MOV_KERNEL_AxsPowerCmd;
  t.axsAbortCmd = &MOV_KERNEL_AxsAbortCmd;
  t.axsResetCmd = &MOV_KERNEL_AxsResetCmd;
  t.axsAddToKinCmd = &MOV_KERNEL_AxsAddToKinCmd;
  t.axsRemoveFromKinCmd = &MOV_KERNEL_AxsRemoveFromKinCmd;
  t.axsAddToGantryCmd = &MOV_KERNEL_AxsAddToGantryCmd;
  t.axsRemoveFromGantryCmd = &MOV_KERNEL_AxsRemoveFromGantryCmd;
  t.axsInterruptCmd = &MOV_KERNEL_AxsInterruptCmd;
  t.axsContinueCmd = &MOV_KERNEL_AxsContinueCmd;
  t.genericCmd = &MOV_KERNEL_GenericCmd;
  t.kinBlend = &MOV_KERNEL_KinBlend;
  t.kinPCS = &MOV_KERNEL_KinPCS;
  t.kinPCSTool = &MOV_KERNEL_KinPCSTool;
  t.setErrorLevel = &MOV_KERNEL_SetErrorLevel;
  t.setOverride = &MOV_KERNEL_SetOverride;
  t.kinMCS = &MOV_KERNEL_KinMCS;
  t.genericCmdOption = &MOV_KERNEL_GenericCmdOption;
  t.kinSafeArea = &MOV_KERNEL_KinSafeArea;
  t.kinContMotion = &MOV_KERNEL_KinContMotion;
  t.kinAxsDynLim = &MOV_KERNEL_KinAxsDynLim;
  t.setAccOverride = &MOV_KERNEL_SetAccOverride;
  t.kinMoveCmd = &MOV_KERNEL_KinMoveCmd;
  t.kinMoveDirectCmd = &MOV_KERNEL_KinMoveDirectCmd;
  t.kinMoveDirectAsyncCmd = &MOV_KERNEL_KinMoveDirectAsyncCmd;
  t.setCmdStreaming = &MOV_KERNEL_SetCmdStreaming;
  t.kinPolyTrans = &MOV_KERNEL_KinPolyTrans;
  t.axsVelocityCmd = &MOV_KERNEL_AxsVelocityCmd;
  t.kinContourCmd = &MOV_KERNEL_KinContourCmd;
  t.kinAbortCmdEx = &MOV_KERNEL_KinAbortCmdEx;
  t.kinInterruptCmdEx = &MOV_KERNEL_KinInterruptCmdEx;
  t.kinFeedGroup = &MOV_KERNEL_KinFeedGroup;
  t.axsProbeCmd = &MOV_KERNEL_AxsProbeCmd;
  t.axsProbeAbortCmd = &MOV_KERNEL_AxsProbeAbortCmd;
  // The handle last, with release: a reader that sees it sees every slot.
  std::atomic_ref<void*>(t.handle).store(this, std::memory_order_release);
}

// Fills the grouped table, which sorts the entry points by general, axis, kinematics and option.
// Where both tables offer a call they hold the same function, so behaviour does not depend on the
// table used. Neither contains the other: axsStopCmd and axsTorqueCmd are found here only,
// setCmdStreaming and the short kinAbortCmd in the flat table only.
void MotionCmdBase::fillCInterfaceStruct2() {
  MotionCmdIf2GeneralT& g = m_general;
  g.genericCmd = &MOV_KERNEL_GenericCmd;
  g.genericCmdOption = &MOV_KERNEL_GenericCmdOption;
  g.setErrorLevel = &MOV_KERNEL_SetErrorLevel;
  g.setOverride = &MOV_KERNEL_SetOverride;
  g.setAccOverride = &MOV_KERNEL_SetAccOverride;
  g.forceOverrideTo100Percent = &MOV_KERNEL_ForceOverrideTo100Percent;
  g.forceAccOverrideTo100Percent = &MOV_KERNEL_ForceAccOverrideTo100Percent;

  MotionCmdIf2AxsT& a = m_axs;
  a.axsPosCmd = &MOV_KERNEL_AxsPosCmd;
  a.axsVelocityCmd = &MOV_KERNEL_AxsVelocityCmd;
  a.axsJogCmd = &MOV_KERNEL_AxsJogCmd;
  a.axsPowerCmd = &MOV_KERNEL_AxsPowerCmd;
  a.axsAbortCmd = &MOV_KERNEL_AxsAbortCmd;
  a.axsResetCmd = &MOV_KERNEL_AxsResetCmd;
  a.axsAddToKinCmd = &MOV_KERNEL_AxsAddToKinCmd;
  a.axsRemoveFromKinCmd = &MOV_KERNEL_AxsRemoveFromKinCmd;
  a.axsAddToGantryCmd = &MOV_KERNEL_AxsAddToGantryCmd;
  a.axsRemoveFromGantryCmd = &MOV_KERNEL_AxsRemoveFromGantryCmd;
  a.axsInterruptCmd = &MOV_KERNEL_AxsInterruptCmd;
  a.axsContinueCmd = &MOV_KERNEL_AxsContinueCmd;
  a.axsProbeCmd = &MOV_KERNEL_AxsProbeCmd;
  a.axsProbeAbortCmd = &MOV_KERNEL_AxsProbeAbortCmd;
  a.axsPosCmdEx = &MOV_KERNEL_AxsPosCmdEx;
  a.axsStopCmd = &MOV_KERNEL_AxsStopCmd;
  a.axsTorqueCmd = &MOV_KERNEL_AxsTorqueCmd;

  MotionCmdIf2KinT& k = m_kin;
  k.kinGroupCmd = &MOV_KERNEL_KinGroupCmd;
  k.kinMoveCmd = &MOV_KERNEL_KinMoveCmd;
  k.kinJogCmd = &MOV_KERNEL_KinJogCmd;
  k.kinResetCmd = &MOV_KERNEL_KinResetCmd;
  k.kinMoveDirectCmd = &MOV_KERNEL_KinMoveDirectCmd;
  k.kinMoveDirectAsyncCmd = &MOV_KERNEL_KinMoveDirectAsyncCmd;
  k.kinContourCmd = &MOV_KERNEL_KinContourCmd;
  k.kinAbortCmdEx = &MOV_KERNEL_KinAbortCmdEx;
  k.kinInterruptCmdEx = &MOV_KERNEL_KinInterruptCmdEx;
  k.kinContinueCmd = &MOV_KERNEL_KinContinueCmd;
  k.kinMove3DCircleCmd = &MOV_KERNEL_KinMove3DCircleCmd;
  k.kinMoveCmdEx = &MOV_KERNEL_KinMoveCmdEx;
  k.kinMoveDirectCmdEx = &MOV_KERNEL_KinMoveDirectCmdEx;
  k.kinMoveDirectAsyncCmdEx = &MOV_KERNEL_KinMoveDirectAsyncCmdEx;
  k.kinMove2DCircleCmd = &MOV_KERNEL_KinMove2DCircleCmd;
  k.kinPathSmoothCmd = &MOV_KERNEL_KinPathSmoothCmd;

  MotionCmdIf2KinOptT& o = m_kinOpt;
  o.kinBlend = &MOV_KERNEL_KinBlend;
  o.kinPCS = &MOV_KERNEL_KinPCS;
  o.kinPCSTool = &MOV_KERNEL_KinPCSTool;
  o.kinMCS = &MOV_KERNEL_KinMCS;
  o.kinSafeArea = &MOV_KERNEL_KinSafeArea;
  o.kinContMotion = &MOV_KERNEL_KinContMotion;
  o.kinAxsDynLim = &MOV_KERNEL_KinAxsDynLim;
  o.kinPolyTrans = &MOV_KERNEL_KinPolyTrans;
  o.kinFeedGroup = &MOV_KERNEL_KinFeedGroup;
  o.kinActivePlane = &MOV_KERNEL_KinActivePlane;
  o.kinToolLengths = &MOV_KERNEL_KinToolLengths;
  // Keeps the slot writes above ahead of any atomic store this thread makes later. A reader gains
  // from it only by reading such a store.
  std::atomic_thread_fence(std::memory_order_release);
}

// Tells the preparation that a buffered command is waiting. Does nothing without a system or a
// preparation, so the command stays added either way.
void MotionCmdBase::wakePreparation() const {
  if (m_system != nullptr && m_system->getPreparation() != nullptr) {
    m_system->getPreparation()->wakeup();
  }
}

// The same for the kinematics commands that bypass the buffer; they are served by a separate,
// high-priority preparation.
void MotionCmdBase::wakeHighPrioPreparation() const {
  if (m_system != nullptr && m_system->getHighPrioPreparation() != nullptr) {
    m_system->getHighPrioPreparation()->wakeup();
  }
}

cmd::IGenericCmdFactory* MotionCmdBase::genericCmdFactory() const {
  return m_system != nullptr ? m_system->getGenericCmdFactory() : nullptr;
}

// Null without a system, as with the command factory above; createCommandOpt turns that into a
// refusal with its own text.
cmd::IGenericCmdOptionFactory* MotionCmdBase::genericCmdOptionFactory() const {
  return m_system != nullptr ? m_system->getGenericCmdOptionFactory() : nullptr;
}

namespace {

// The shared start of doInit for both object kinds.
MotionResult findAndCheck(ISystem* system, const CmdSourceInfo& info, const char* name, ObjectType type,
                          std::uint32_t cmdType, bool isReset, IObj*& out) {
  // Cleared first, so that a caller finds null after every failure that comes before the object is
  // found.
  out = nullptr;
  // There is no object to carry a diagnosis yet, so only the result tells of this failure.
  if (system == nullptr || system->getObjectManager() == nullptr) {
    return CMD_ERR_FAILED;
  }
  const bool axis = type == ObjectType::Axis;
  const std::uint32_t main = axis ? MAIN_AXS : MAIN_KIN;
  const char* typeText = axis ? axsCmdTypeText(cmdType) : kinCmdTypeText(cmdType);
  // A null name is not passed to the search; it counts as not found and appears as an empty text
  // in the message.
  IObj* obj = name != nullptr ? system->getObjectManager()->findObject(name, type) : nullptr;
  if (obj == nullptr) {
    // The object that would hold the diagnosis does not exist, so a temporary one is set up under
    // the requested name and sent from here.
    dia::Dia fresh;
    fresh.init(name != nullptr ? name : "", type);
    fresh.setNewDiag(main, axis ? 0x0C560000 : 0x0C560050, info, __FILE__, __func__, __LINE__,
                     axis ? "cmd: %s, axsName: %s" : "cmd: %s, kinName: %s", typeText, name != nullptr ? name : "");
    sendOn(&fresh);
    return CMD_ERR_NOT_FOUND;
  }
  // Set before the state is judged. A caller therefore gets the object together with
  // CMD_ERR_STATE, and must look at the result and not just at the pointer.
  out = obj;
  // A missing state machine counts as booting, which refuses every command including a reset.
  const std::uint32_t state =
      system->getStateMachine() != nullptr ? system->getStateMachine()->getState() : state::STATE_BOOTING;
  // Running admits all commands; the error state admits only a reset, which is needed to get out
  // of it. In the error state a reset gives CMD_OK and a power command CMD_ERR_STATE.
  const bool allowed = state == state::STATE_RUNNING || (isReset && state == state::STATE_ERROR);
  if (!allowed) {
    obj->getDiagnosis()->setNewDiag(main, 0x0C570100, info, __FILE__, __func__, __LINE__, "cmd: %s, state: %s",
                                    typeText, stateName(state));
    sendOn(obj->getDiagnosis());
    obj->setErrLevel(ErrLevel::LIGHT, false);
    return CMD_ERR_STATE;
  }
  return CMD_OK;
}

}  // namespace

// Finds the axis for a command and makes sure that CMD_OK comes with a usable pointer. axis can
// also be set next to CMD_ERR_STATE.
MotionResult MotionCmdBase::doInit(const CmdSourceInfo& info, const char* name, AxsCmdType axsType,
                                   IObjAxs*& axis) const {
  axis = nullptr;
  IObj* obj = nullptr;
  const MotionResult r = findAndCheck(m_system, info, name, ObjectType::Axis, static_cast<std::uint32_t>(axsType),
                                        axsType == AxsCmdType::AXS_CMD_RESET, obj);
  if (obj != nullptr) {
    axis = obj->toIObjAxs();
  }
  // An object that was found as an axis but does not offer the axis interface would otherwise be
  // reported as a success with a null pointer.
  if (r == CMD_OK && axis == nullptr) {
    return CMD_ERR_FAILED;
  }
  return r;
}

// The kinematics form; the type passed on decides between the two text tables and diagnosis codes
// in findAndCheck, and RESET is its exception for the error state.
MotionResult MotionCmdBase::doInit(const CmdSourceInfo& info, const char* name, KinCmdType kinType,
                                   IObjKin*& kin) const {
  kin = nullptr;
  IObj* obj = nullptr;
  const MotionResult r = findAndCheck(m_system, info, name, ObjectType::Kinematics, static_cast<std::uint32_t>(kinType),
                                        kinType == KinCmdType::RESET, obj);
  if (obj != nullptr) {
    kin = obj->toIObjKin();
  }
  if (r == CMD_OK && kin == nullptr) {
    return CMD_ERR_FAILED;
  }
  return r;
}

// Start of the generic requests, for any object type and for commands as well as options. It is
// stricter than doInit in two ways: an empty name is refused as invalid without a search, and a
// reset gets no exception in the error state. obj is set only together with CMD_OK.
MotionResult MotionCmdBase::doInitGeneric(const CmdSourceInfo& info, const char* cmdName, bool isOption,
                                          ObjectType type, const char* name, IObj*& obj, bool checkState) const {
  obj = nullptr;
  if (name == nullptr || name[0] == '\0') {
    MOV_TRACE_ERR("objName is empty or null");
    return CMD_ERR_INVALID;
  }
  if (m_system == nullptr) {
    MOV_TRACE_ERR("system interface pointer is null");
    return CMD_ERR_FAILED;
  }
  if (m_system->getObjectManager() == nullptr) {
    MOV_TRACE_ERR("object manager interface pointer is null");
    return CMD_ERR_FAILED;
  }
  const char* kind = isOption ? "cmd option" : "cmd";
  const char* command = cmdName != nullptr ? cmdName : "";
  const std::uint32_t main = BundleIFHelper::getMainDiagCode(type, isOption);
  IObj* found = m_system->getObjectManager()->findObject(name, type);
  if (found == nullptr) {
    // Preset for object types other than axis and kinematics; those keep the general detail code
    // and an empty kind text.
    std::uint32_t detail = 0x0C560201;
    const char* objKind = "";
    if (type == ObjectType::Axis) {
      detail = 0x0C560000;
      objKind = "Axis";
    } else if (type == ObjectType::Kinematics) {
      detail = 0x0C560050;
      objKind = "Kinematics";
    }
    dia::Dia fresh;
    fresh.init(name, type);
    // The separator is left out when the kind is empty. A command Foo for axis A1 reads "cmd Foo:
    // Axis A1 not found", for a type without a kind text "cmd Foo: A1 not found".
    fresh.setNewDiag(main, detail, info, __FILE__, __func__, __LINE__, "%s %s: %s%s%s not found", kind, command,
                     objKind, objKind[0] != '\0' ? " " : "", name);
    sendOn(&fresh);
    return CMD_ERR_NOT_FOUND;
  }
  // A caller that passes false gets the object in any system state and has to judge the state
  // itself if it matters.
  if (checkState) {
    const std::uint32_t state =
        m_system->getStateMachine() != nullptr ? m_system->getStateMachine()->getState() : state::STATE_BOOTING;
    if (state != state::STATE_RUNNING) {
      found->getDiagnosis()->setNewDiag(main, 0x0C570100, info, __FILE__, __func__, __LINE__,
                                        "%s %s: system state: %s", kind, command, stateName(state));
      sendOn(found->getDiagnosis());
      found->setErrLevel(ErrLevel::LIGHT, false);
      return CMD_ERR_STATE;
    }
  }
  obj = found;
  return CMD_OK;
}

// Creates the command, gives it its values and adds it to the axis. Until addCommand succeeds this
// function has to dispose of the command, afterwards it must not touch it again. axis must not be
// null; doInit ensures that. id is written only on success.
MotionResult MotionCmdBase::createCommand(const CmdSourceInfo& info, IObjAxs* axis, AxsCmdType type,
                                          const IContainer* data, bool buffered, std::uint64_t& id) const {
  IObj* obj = axis->toIObj();
  cmd::axs::IAxsCmd* command = createAxsCmd(static_cast<std::uint32_t>(type), axis, buffered);
  // Both pointers are needed: the first to give the command back to its factory, the second to
  // fill and add it.
  if (command == nullptr || command->toICmd() == nullptr) {
    obj->getDiagnosis()->setNewDiag(MAIN_AXS, 0x0C560001, info, __FILE__, __func__, __LINE__, "cmd: %s",
                                    axsCmdTypeText(static_cast<std::uint32_t>(type)));
    sendOn(obj->getDiagnosis());
    return CMD_ERR_NO_COMMAND;
  }
  cmd::ICmd* c = command->toICmd();
  // Only a buffered command is this path's to delete; a non-buffered one
  // stays with the factory for the next request.
  auto discard = [&] {
    if (c->mayBeDeleted() == cmd::STS_OK) {
      deleteAxsCmd(command);
    }
  };
  // The values go in before the command is added, so the axis cannot start on a command that is
  // still empty. A null data means the command has none, and the step is skipped.
  if (data != nullptr && isMotionFailure(c->setCmdValues(data, info, obj, buffered))) {
    discard();
    obj->setErrLevel(ErrLevel::LIGHT, false);
    return CMD_ERR_FAILED;
  }
  std::uint64_t newId = 0;
  const MotionResult added = obj->addCommand(info, c, newId);
  // A full buffer gets its own result, without a diagnosis or an error level on the axis, so the
  // caller can tell it from a real failure and try the request again later.
  if (added == OBJ_ERR_PREP_BUFFER_FULL) {
    discard();
    return CMD_ERR_BUFFER_FULL;
  }
  if (isMotionFailure(added)) {
    discard();
    // Only sent, not set: the text and codes are whatever the object's diagnosis holds after
    // addCommand.
    sendOn(obj->getDiagnosis());
    return CMD_ERR_FAILED;
  }
  id = newId;
  // Unlike the kinematics form, both kinds of axis command went through addCommand above; just the
  // buffered ones need the preparation woken.
  if (buffered) {
    wakePreparation();
  }
  return CMD_OK;
}

// Kinematics counterpart of the axis form. The two kinds of command are added by different calls
// and wake different preparations, and a failed command goes back to its factory in either case.
// Note the order of the last two parameters, which is the reverse of the axis form.
MotionResult MotionCmdBase::createCommand(const CmdSourceInfo& info, IObjKin* kin, KinCmdType type,
                                          const IContainer* data, std::uint64_t& id, bool buffered) const {
  IObj* obj = kin->toIObj();
  cmd::kin::IKinCmd* command = createKinCmd(static_cast<std::uint32_t>(type), buffered);
  if (command == nullptr || command->toICmd() == nullptr) {
    obj->getDiagnosis()->setNewDiag(MAIN_KIN, 0x0C560001, info, __FILE__, __func__, __LINE__, "cmd: %s",
                                    kinCmdTypeText(static_cast<std::uint32_t>(type)));
    sendOn(obj->getDiagnosis());
    return CMD_ERR_NO_COMMAND;
  }
  cmd::ICmd* c = command->toICmd();
  if (data != nullptr && isMotionFailure(c->setCmdValues(data, info, obj, buffered))) {
    deleteKinCmd(command);
    obj->setErrLevel(ErrLevel::LIGHT, false);
    return CMD_ERR_FAILED;
  }
  std::uint64_t newId = 0;
  // The buffered path ends inside this block; what follows it is for non-buffered commands only.
  if (buffered) {
    const MotionResult added = obj->addCommand(info, c, newId);
    if (added == OBJ_ERR_PREP_BUFFER_FULL) {
      deleteKinCmd(command);
      return CMD_ERR_BUFFER_FULL;
    }
    if (isMotionFailure(added)) {
      deleteKinCmd(command);
      sendOn(obj->getDiagnosis());
      return CMD_ERR_FAILED;
    }
    id = newId;
    // Woken after the command was added; the other way round the preparation could look, find
    // nothing and rest again.
    wakePreparation();
    return CMD_OK;
  }
  // Added through the kinematics interface and not the general object. A full buffer is not told
  // apart here: every failure becomes CMD_ERR_FAILED.
  const MotionResult added = kin->addCommandNonBuffered(info, c, newId);
  if (isMotionFailure(added)) {
    deleteKinCmd(command);
    sendOn(obj->getDiagnosis());
    return CMD_ERR_FAILED;
  }
  id = newId;
  wakeHighPrioPreparation();
  return CMD_OK;
}

// Builds an option in fixed steps: create it by type name, set its duration, set its parameters,
// hand it to the object's option handler. optName is the name it is stored under, and
// removeCommandOpt needs the same name to find it again; type only selects what is created.
MotionResult MotionCmdBase::createCommandOpt(const CmdSourceInfo& info, IObj* obj, const char* optName,
                                             KinCmdOptType type, const IContainer* data, CmdOptPermType perm) const {
  dia::IDia* d = obj->getDiagnosis();
  // One exit for refusals whose cause is known here: sets a new diagnosis, sends it, marks the
  // object LIGHT and returns the given result.
  auto refuse = [&](std::uint32_t detail, MotionResult result, const char* format, auto... args) {
    d->setNewDiag(MAIN_OPT, detail, info, __FILE__, __func__, __LINE__, format, args...);
    sendOn(d);
    obj->setErrLevel(ErrLevel::LIGHT, false);
    return result;
  };
  cmd::IGenericCmdOptionFactory* factory = genericCmdOptionFactory();
  cmd::ICmdOption* raw = nullptr;
  // This text is what the message shows if there is no factory; otherwise the factory has the
  // string to write its own reason into.
  std::string error = "no option factory";
  const CmdTypeID id{ObjectType::Kinematics, kinCmdOptTypeName(static_cast<std::uint32_t>(type))};
  if (factory == nullptr || isMotionFailure(factory->createCmdOption(id, raw, error)) || raw == nullptr) {
    return refuse(0x0C570101, CMD_ERR_INVALID, "cmd option: %s; %s", optName, error.c_str());
  }
  // Owned from here on, so every later return also frees the option. Checks added below need no
  // clean-up of their own.
  std::unique_ptr<cmd::ICmdOption> option(raw);
  if (isMotionFailure(option->setDuration(perm))) {
    return refuse(0x0C5701B1, CMD_ERR_INVALID, "duration %s not allowed for cmd option %s", permText(perm), optName);
  }
  // Does not use refuse, because the diagnosis was passed in for setParameter to describe the
  // fault; a new one would replace that cause with a general one. Only the caller's source is
  // added before it is sent.
  if (isMotionFailure(option->setParameter(data, obj, d))) {
    addSource(d, info);
    sendOn(d);
    obj->setErrLevel(ErrLevel::LIGHT, false);
    return CMD_ERR_INVALID;
  }
  cmd::ICmdOptHandler* handler = optHandlerOf(obj);
  // A refused option stays in `option` and goes with it.
  if (handler == nullptr || isMotionFailure(handler->insertOption(optName, option))) {
    return refuse(0x0C5701B0, CMD_ERR_FAILED, "cmd option: %s", optName);
  }
  return CMD_OK;
}

// Removes the option stored under optName. Without a handler the request fails, as nothing can be
// said about the option.
MotionResult MotionCmdBase::removeCommandOpt(const CmdSourceInfo& info, IObj* obj, const char* optName) const {
  dia::IDia* d = obj->getDiagnosis();
  cmd::ICmdOptHandler* handler = optHandlerOf(obj);
  if (handler == nullptr) {
    d->setNewDiag(MAIN_OPT, 0x0C5701B0, info, __FILE__, __func__, __LINE__, "cmd option: %s", optName);
    sendOn(d);
    obj->setErrLevel(ErrLevel::LIGHT, false);
    return CMD_ERR_FAILED;
  }
  const MotionResult r = handler->removeOption(optName);
  // An option that is not there counts as removed, so the call can be repeated: the second removal
  // of the same name also returns CMD_OK, with no diagnosis and no error level.
  if (!isMotionFailure(r) || r == CMD_ERR_NO_SUCH_OPTION) {
    return CMD_OK;
  }
  d->setNewDiag(MAIN_OPT, 0x0C5701B1, info, __FILE__, __func__, __LINE__, "cmd option: %s", optName);
  sendOn(d);
  obj->setErrLevel(ErrLevel::LIGHT, false);
  return CMD_ERR_INVALID;
}

}  // namespace motion::core::bundle_if

namespace motion::core::cmd {

// Maps a number to its name through four tables laid end to end: 0 to 2, 3 to 18, 19 to 38 and 39
// to 54, with 55 as the single undefined value. Each test relies on the one before it having
// failed, so their order matters. For example 34 passes the third test and gives ori[15], "QW".
// Adding an entry to a table shifts every bound and offset after it.
const char* meaningToString(Meaning value) {
  const auto meaning = static_cast<std::uint32_t>(value);
  static const char* const fixed[] = {"X", "Y", "Z"};
  static const char* const ax[] = {"AX1",  "AX2",  "AX3",  "AX4",  "AX5",  "AX6",  "AX7",  "AX8",
                                   "AX9",  "AX10", "AX11", "AX12", "AX13", "AX14", "AX15", "AX16"};
  static const char* const ori[] = {"EUL1_ZYZ_I", "EUL2_ZYZ_I", "EUL3_ZYZ_I", "EUL1_XYZ_E", "EUL2_XYZ_E",
                                    "EUL3_XYZ_E", "EUL1_ZYX_E", "EUL2_ZYX_E", "EUL3_ZYX_E", "OX",
                                    "OY",         "OZ",         "QX",         "QY",         "QZ",
                                    "QW",         "AAX",        "AAY",        "AAZ",        "AAA"};
  static const char* const hint[] = {"JT_HINT1",  "JT_HINT2",  "JT_HINT3",  "JT_HINT4",  "JT_HINT5",  "JT_HINT6",
                                     "JT_HINT7",  "JT_HINT8",  "JT_HINT9",  "JT_HINT10", "JT_HINT11", "JT_HINT12",
                                     "JT_HINT13", "JT_HINT14", "JT_HINT15", "JT_HINT16"};
  if (meaning < 3) return fixed[meaning];
  if (meaning < 19) return ax[meaning - 3];
  if (meaning < 39) return ori[meaning - 19];
  if (meaning < 55) return hint[meaning - 39];
  if (meaning == 55) return "UNDEF";
  // Reached from 56 on; a negative value cast to unsigned lands here as well, so no table is read
  // outside its range.
  return "Unknown meaning";
}

}  // namespace motion::core::cmd
