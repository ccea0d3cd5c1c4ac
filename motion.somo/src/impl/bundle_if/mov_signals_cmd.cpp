/*
 * Turns calls arriving through the kernel's command tables into typed commands and options. Each
 * entry resolves the object name to an axis or a kinematics, picks the command id for that kind,
 * packs its arguments into a record and passes both to the kernel's generic function. initialize
 * readies the signal store and registers the commands before it fills the table slots; terminate
 * withdraws all of this. The two table pointers are the state kept between these calls.
 */
#include "motion/somo/mov_signals_cmd.h"

#include "cmd/signal_cmds.h"
#include "join/cmd_join.h"
#include "switch_on_path/cmd_option_switch_on_path.h"
#include "motion/core/obj_manager/i_object_manager.h"
#include "motion/somo/debug_trace.h"
#include "motion/somo/ext_dep_mgr.h"
#include "motion/somo/rt_signals.h"

namespace motion::somo {

// Remembered so that terminate, which gets no tables, can clear the slots. They are non-null only
// between a successful initialize and the next terminate.
std::atomic<MotionCmdIfT*> MotionSomoCmd::g_motionCmdIf{nullptr};
std::atomic<MotionCmdIf2T*> MotionSomoCmd::g_motionCmdIf2{nullptr};

namespace {

using core::ObjectType;

// One table entry: which table or group, the position within it, and the function with its type
// erased.
struct Slot {
  std::int32_t table;
  std::uint32_t slot;
  void* fn;
};

// Erases the signature so that differing functions fit one list. The compiler can no longer check
// it, so a changed parameter list must be matched by whoever calls the slot.
template <typename F>
void* asSlot(F f) {
  return reinterpret_cast<void*>(f);
}

// Most functions are reachable through both tables: setSignalCmd sits in flat slot 44 and in
// general slot 7. waitForSignalResetCmd and kinSwitchOnPathCmdOpt exist in the second table only.
// The numbers are the positions callers use, so entries must not be renumbered.
const Slot kSlots[] = {
    {MOV_CMD_IF_FLAT, 43, asSlot(&MotionSomoCmd::resetSignalCmd)},
    {MOV_CMD_IF_FLAT, 44, asSlot(&MotionSomoCmd::setSignalCmd)},
    {MOV_CMD_IF_FLAT, 45, asSlot(&MotionSomoCmd::setSignalCmdOpt)},
    {MOV_CMD_IF_FLAT, 46, asSlot(&MotionSomoCmd::waitForSignalCmd)},
    {MOV_CMD_IF_FLAT, 47, asSlot(&MotionSomoCmd::joinCmd)},
    {MOV_CMD_IF2_GENERAL, 6, asSlot(&MotionSomoCmd::resetSignalCmd)},
    {MOV_CMD_IF2_GENERAL, 7, asSlot(&MotionSomoCmd::setSignalCmd)},
    {MOV_CMD_IF2_GENERAL, 8, asSlot(&MotionSomoCmd::setSignalCmdOpt)},
    {MOV_CMD_IF2_GENERAL, 9, asSlot(&MotionSomoCmd::waitForSignalCmd)},
    {MOV_CMD_IF2_GENERAL, 10, asSlot(&MotionSomoCmd::joinCmd)},
    {MOV_CMD_IF2_GENERAL, 11, asSlot(&MotionSomoCmd::waitForSignalResetCmd)},
    {MOV_CMD_IF2_KIN_OPT, 11, asSlot(&MotionSomoCmd::kinSwitchOnPathCmdOpt)},
};

// One release store of one word per slot; a table that is not there is
// skipped.
void writeSlots(MotionCmdIfT* cmd, MotionCmdIf2T* cmd2, bool fill) {
  // Filling and clearing walk the same list, so a newly added entry is also withdrawn on
  // terminate.
  for (const Slot& s : kSlots) {
    MovWriteSlot(MovCmdIfSlotWord(cmd, cmd2, s.table, s.slot), fill ? s.fn : nullptr);
  }
}

// The kernel family's texts of a result.
const char* resultText(MotionResult r) {
  // Serves trace output only; the caller of an entry still receives the numeric code. Codes
  // outside the list fall to the default text.
  switch (r) {
    case 0xF0100001u: return "not okay";
    case 0xF0100002u: return "error in execution";
    case 0xF0100003u: return "error in preparation";
    case 0xF0100004u: return "requested motion object does not exist";
    case 0xF0100006u: return "out of memory";
    case 0xF0100007u: return "division by zero";
    case 0xF0100008u: return "invalid number";
    case 0xF0100009u: return "overflow";
    case 0xF010000Au: return "unknown FPU error";
    case 0xF010000Bu: return "action not possible in actual motion state";
    case 0xF010000Cu: return "invalid parameter for function call";
    case 0xF0100011u: return "not supported by the requested motion object";
    case 0xF0100013u: return "maximal commands exceeded";
    case 0xF0100014u: return "function not possible with active command";
    case 0xF0100015u: return "no active transformation available";
    case 0xF0100016u: return "this transformation function is not implemented";
    case 0xF0100017u: return "given position is unreachable";
    case 0xF0100018u: return "memory size parameter is not correct";
    case 0xF0100019u: return "incorrect kinematic configuration";
    default: return "unknown error";
  }
}

// The generic command or option of the kernel through the table it gave.
MotionResult genericCmd(void* h, const core::dia::CmdSourceInfo& source, const char* name,
                        const core::cmd::CmdTypeID& type, const core::IContainer& data, unsigned long& cmdId) {
  return MOV_KERNEL_GenericCmd(h, &source, name, &type, &data, 1, &cmdId);
}

// Shared path of the commands that return a command id. The command classes are templates on the
// object type, which is known only at run time, so typeFor maps the resolved type to the id of the
// right instance. On an early return cmdId is left untouched. The record is a temporary of the
// calling entry and lives until this call returns.
template <typename Record, typename Build>
MotionResult issue(void* h, const core::dia::CmdSourceInfo& source, const char* name, unsigned long& cmdId,
                   Build typeFor, const Record& record) {
  if (h == nullptr) return SOMO_ERR_NOT_READY;
  // Only a starting value: getObjectType overwrites it on success, and on failure it is not used.
  ObjectType type = ObjectType::Axis;
  const MotionResult r = MotionSomoCmd::getObjectType(name, type);
  if (core::isMotionFailure(r)) {
    SOMO_TRACE_ERR("getObjectType failed with %s", resultText(r));
    return r;
  }
  return genericCmd(h, source, name, typeFor(type), record, cmdId);
}

}  // namespace

// Returns true only when the store, the commands and the slots are all in place. The extension
// must already be set in ExtDepMgr, because getObjectType fetches it there as soon as an entry is
// called.
bool MotionSomoCmd::initialize(MotionCmdIfT& cmd, MotionCmdIf2T& cmd2, core::IMotionExt& ext,
                               comm::datalayer::IDataLayerFactory& factory, const std::string& bfbsPath) {
  job::JoinCmdGlobalContext::reset();
  if (!rt_data::RtSignals::getInstance().initialize(factory)) {
    SOMO_TRACE_ERR("%s", "RtSignals::initialize() failed");
    return false;
  }
  auto* jobDataMgr = static_cast<core::job::IJobDataIDMgr*>(ext.getJobDataMgr());
  if (jobDataMgr == nullptr) {
    SOMO_TRACE_ERR("%s", "Failed to retrieve the jobDataIdMgr from motionExtIf");
    return false;
  }
  cmd::registerSignalDataTypes(*jobDataMgr);
  // No slot has been filled yet, so a failed registration only has to take the store back here.
  if (core::cmd::isCmdFailure(cmd::registerSignalCmds(ext, bfbsPath))) {
    rt_data::RtSignals::getInstance().terminate();
    return false;
  }
  // Slots are filled last: once one is non-null a caller can enter, and by then the store and the
  // commands must be ready. The pointers are stored first so that terminate can find every table
  // that was written.
  g_motionCmdIf.store(&cmd, std::memory_order_release);
  g_motionCmdIf2.store(&cmd2, std::memory_order_release);
  writeSlots(&cmd, &cmd2, true);
  return true;
}

// A null ext skips only the unregistering. The exchange yields each table pointer once, so a
// repeated call passes null to writeSlots and touches no table. A given ext must still be alive,
// which is why bundleStop calls this before it deletes the handle.
void MotionSomoCmd::terminate(core::IMotionExt* ext) {
  if (ext != nullptr) (void)cmd::unregisterSignalCmds(*ext);
  writeSlots(g_motionCmdIf.exchange(nullptr), g_motionCmdIf2.exchange(nullptr), false);
  rt_data::RtSignals::getInstance().terminate();
  job::JoinCmdGlobalContext::reset();
}

// Looks the name up in the kernel's object manager and tells the kind by asking the object for its
// axis and its kinematics interface. type is written on success only.
MotionResult MotionSomoCmd::getObjectType(const char* name, ObjectType& type) {
  const core::IMotionExt* ext = ExtDepMgr::getInstance().getMotionExtIF();
  if (ext == nullptr) {
    SOMO_TRACE_ERR("%s", "Invalid motion extended interface");
    return SOMO_ERR_NOT_READY;
  }
  core::obj_manager::IObjectManager* mgr = ext->getObjManager();
  if (mgr == nullptr) {
    SOMO_TRACE_ERR("%s", "Invalid object manager");
    return SOMO_ERR_NOT_READY;
  }
  // A null name skips the lookup and ends as not found; the trace then prints a literal text,
  // since a null argument for %s is undefined.
  core::IObj* obj = name != nullptr ? mgr->findObject(name, static_cast<ObjectType>(0)) : nullptr;
  if (obj == nullptr) {
    SOMO_TRACE_ERR("Can't find motion object %s", name != nullptr ? name : "(null)");
    return SOMO_ERR_NOT_FOUND;
  }
  // The axis interface is asked first, so an object offering both would count as an axis.
  if (obj->toIObjAxs() != nullptr) {
    type = ObjectType::Axis;
  } else if (obj->toIObjKin() != nullptr) {
    type = ObjectType::Kinematics;
  } else {
    SOMO_TRACE_ERR("%s has an invalid motion object type (must be an axis or kinematic)", name);
    return SOMO_ERR_BAD_OBJECT;
  }
  return SOMO_OK;
}

// The action is part of the command id, not of the record. Signal 7 on an axis becomes the record
// {7} with the id of the axis SET command; resetSignalCmd sends the same record under the RESET
// id.
MotionResult MotionSomoCmd::setSignalCmd(void* h, const core::dia::CmdSourceInfo& source, const char* name,
                                         std::uint32_t signalId, unsigned long& cmdId) {
  return issue(
      h, source, name, cmdId,
      [](ObjectType t) {
        return t == ObjectType::Axis ? cmd::CmdSendSignal<ObjectType::Axis, SignalAction::SET>::getCmdId()
                                     : cmd::CmdSendSignal<ObjectType::Kinematics, SignalAction::SET>::getCmdId();
      },
      CmdSendSignalPars(CmdSendSignalParsT{signalId}));
}

MotionResult MotionSomoCmd::resetSignalCmd(void* h, const core::dia::CmdSourceInfo& source, const char* name,
                                           std::uint32_t signalId, unsigned long& cmdId) {
  return issue(
      h, source, name, cmdId,
      [](ObjectType t) {
        return t == ObjectType::Axis ? cmd::CmdSendSignal<ObjectType::Axis, SignalAction::RESET>::getCmdId()
                                     : cmd::CmdSendSignal<ObjectType::Kinematics, SignalAction::RESET>::getCmdId();
      },
      CmdSendSignalPars(CmdSendSignalParsT{signalId}));
}

// autoReset travels in the record, so one command type covers waiting with and without it.
MotionResult MotionSomoCmd::waitForSignalCmd(void* h, const core::dia::CmdSourceInfo& source, const char* name,
                                             std::uint32_t signalId, bool autoReset, unsigned long& cmdId) {
  return issue(
      h, source, name, cmdId,
      [](ObjectType t) {
        return t == ObjectType::Axis ? cmd::CmdWaitForSignal<ObjectType::Axis>::getCmdId()
                                     : cmd::CmdWaitForSignal<ObjectType::Kinematics>::getCmdId();
      },
      WaitForSignalJobPars(WaitForSignalJobParsT{signalId, autoReset}));
}

// A command of its own with its own record type, which holds just the signal id.
MotionResult MotionSomoCmd::waitForSignalResetCmd(void* h, const core::dia::CmdSourceInfo& source,
                                                  const char* name, std::uint32_t signalId, unsigned long& cmdId) {
  return issue(
      h, source, name, cmdId,
      [](ObjectType t) {
        return t == ObjectType::Axis ? cmd::CmdWaitForSignalReset<ObjectType::Axis>::getCmdId()
                                     : cmd::CmdWaitForSignalReset<ObjectType::Kinematics>::getCmdId();
      },
      WaitForSignalResetJobPars(WaitForSignalResetJobParsT{signalId}));
}

// Does not go through issue: an option yields no command id, and its getCmdId takes the object
// type as a run-time argument.
MotionResult MotionSomoCmd::setSignalCmdOpt(void* h, const core::dia::CmdSourceInfo& source, const char* name,
                                            std::uint32_t signalId) {
  if (h == nullptr) return SOMO_ERR_NOT_READY;
  ObjectType type = ObjectType::Axis;
  const MotionResult r = getObjectType(name, type);
  if (core::isMotionFailure(r)) {
    SOMO_TRACE_ERR("getObjectType failed with %s", resultText(r));
    return r;
  }
  const CmdOptionSetSignalPars record(CmdOptionSetSignalParsT{signalId});
  const core::cmd::CmdTypeID t = cmd::CmdOptionSetSignal::getCmdId(type);
  return MOV_KERNEL_GenericCmdOption(h, &source, name, &t, 0, &record);
}

// Only name is resolved here. The entries of group are passed on in the record without a lookup,
// so an unknown member is not noticed at this point.
MotionResult MotionSomoCmd::joinCmd(void* h, const core::dia::CmdSourceInfo& source, const char* name,
                                    const std::vector<std::string>& group, bool syncStartNextCmd,
                                    unsigned long& cmdId) {
  return issue(
      h, source, name, cmdId,
      [](ObjectType t) {
        return t == ObjectType::Axis ? cmd::CmdJoin<ObjectType::Axis>::getCmdId()
                                     : cmd::CmdJoin<ObjectType::Kinematics>::getCmdId();
      },
      cmd::CmdJoinPars(cmd::CmdJoinParsT{group, syncStartNextCmd}));
}

MotionResult MotionSomoCmd::kinSwitchOnPathCmdOpt(void* h, const core::dia::CmdSourceInfo& source,
                                                  core::cmd::CmdOptPermType permanence, const char* kin,
                                                  SwitchOnPathMode mode, std::uint32_t signalId,
                                                  SwitchOnPathAction action, const double* targetPos, double radius,
                                                  double preTriggerTime) {
  if (h == nullptr) return SOMO_ERR_NOT_READY;
  ObjectType type = ObjectType::Axis;
  const MotionResult r = getObjectType(kin, type);
  if (core::isMotionFailure(r)) {
    SOMO_TRACE_ERR("getObjectType failed with %s", resultText(r));
    return r;
  }
  // An axis resolves successfully above, so it has to be turned away here before a record is
  // built.
  if (type != ObjectType::Kinematics) {
    SOMO_TRACE_ERR("kinSwitchOnPathCmdOpt not supported for object type '%s'", "Axis");
    return SOMO_ERR_NOT_KIN;
  }
  auto point = std::make_shared<SwitchOnPathPars>();
  point->mode = mode;
  point->signalId = signalId;
  point->action = action;
  // Reads exactly three values. With a null pointer the point keeps the position its construction
  // gave it.
  if (targetPos != nullptr) {
    for (std::size_t k = 0; k < 3; ++k) point->targetPos[k] = targetPos[k];
  }
  point->radius = radius;
  point->preTriggerTime = preTriggerTime;
  // Each call contributes a list holding exactly one point.
  SwitchOnPathParsListT list;
  list.points.push_back(std::move(point));
  // Not const: the kernel stacks the option into this record.
  SwitchOnPathParsList record(std::move(list));
  const core::cmd::CmdTypeID t = cmd::CmdOptionSwitchOnPath::getCmdId(ObjectType::Kinematics);
  return MOV_KERNEL_GenericCmdOption(h, &source, kin, &t, static_cast<std::int32_t>(permanence), &record);
}

}  // namespace motion::somo
