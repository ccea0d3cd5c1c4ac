// Operations on any motion object: overrides, forcing them to 100 %, the
// error level, command streaming, and the generic commands and options of
// the extensions.

#include <cmath>
#include <memory>
#include <string>

#include "motion/core/bundle_if/motion_cmd.h"
#include "motion/core/cmd/cmd_option.h"
#include "motion/core/cmd/opt/cmd_opt_builtin.h"
#include "motion/core/data/i_axs_data.h"
#include "motion/core/data/i_kin_data.h"
#include "motion/core/debug_trace.h"
#include "motion/core/dia/dia.h"
#include "motion/core/i_obj.h"
#include "motion/core/obj_manager/i_object_manager.h"
#include "motion/core/system/bundle_if_helper.h"
#include "motion/core/i_system.h"
#include "motion/core/obj_manager/object_manager.h"
#include "motion/core/state/state_machine.h"
#include "motion/core/system/boot_mgr.h"

namespace motion::core::bundle_if {

namespace {

// Main code of the diagnoses by which applyOverride refuses a factor; MAIN_OPT does the same for
// handleCmdOptionInternal. Each is paired with a detail code at the place of the refusal.
constexpr std::uint32_t MAIN_OVERRIDE = 0x090F2017;
constexpr std::uint32_t MAIN_OPT = 0x090F2030;
// Result of removeOption that handleCmdOptionInternal turns into success, since an option that is
// not held needs no removing.
constexpr MotionResult CMD_ERR_NO_SUCH_OPTION = 0xF0110006;
// The one setParameter failure for which handleCmdOptionInternal sends the diagnosis object it
// passed in. Other failures of that call are returned without sending it there.
constexpr MotionResult CMD_ERR_INVALID_PARAMS = 0xF011001D;
// addCommand reports a full preparation buffer with this value. genericCmd maps it to
// CMD_ERR_BUFFER_FULL, so its caller can tell a full buffer from a command that failed for another
// reason.
constexpr MotionResult OBJ_ERR_PREP_BUFFER_FULL = 0xF014000F;

const char* boolText(bool v) { return v ? "true" : "false"; }

// Takes the plain number and not the enum, so that setErrorLevel can also print the levels it
// refuses: 2 gives SEVERE, while 4 or -1 end in UNDEFINED.
const char* errLevelText(std::int32_t level) {
  switch (level) {
    case 0:
      return "NONE";
    case 1:
      return "LIGHT";
    case 2:
      return "SEVERE";
    case 3:
      return "CRITICAL";
    default:
      return "UNDEFINED";
  }
}

// A value outside the three listed ends in the empty string, so the result is not null and can go
// straight to a %s.
const char* objTypeText(ObjectType type) {
  switch (type) {
    case ObjectType::Axis:
      return "Axis";
    case ObjectType::Kinematics:
      return "Kinematics";
    case ObjectType::Undefined:
      return "Undefined";
  }
  return "";
}

const char* permText(CmdOptPermType perm) { return cmdOptPermText(perm); }

// Sends what the diagnosis object already holds, so setNewDiag, or a check that was given the same
// object, has to run first. The __func__ and __LINE__ here name this helper; the place of the
// refusal is what setNewDiag received.
void sendOn(dia::IDia* d) { d->sendDiagnosis(__FILE__, __func__, __LINE__); }

// Picks the velocity or the acceleration override of an axis or a kinematics and returns it
// through the shared interface, so applyOverride and applyForce need not know the object type. A
// null object, another type or missing data gives null, which both callers turn into
// CMD_ERR_FAILED. The caller does not own the pointer.
data::IOverrideData* overrideOf(IObj* obj, bool acc) {
  if (obj == nullptr) {
    return nullptr;
  }
  if (obj->getObjectType() == ObjectType::Axis && obj->toIObjAxs() != nullptr &&
      obj->toIObjAxs()->getData() != nullptr) {
    auto* d = obj->toIObjAxs()->getData();
    // The cast gives the conditional expression the base pointer type, to which the velocity
    // branch then converts.
    return acc ? static_cast<data::IOverrideData*>(&d->getAccOverrideData()) : &d->getVelOverrideData();
  }
  if (obj->getObjectType() == ObjectType::Kinematics && obj->toIObjKin() != nullptr &&
      obj->toIObjKin()->getData() != nullptr) {
    auto* d = obj->toIObjKin()->getData();
    return acc ? static_cast<data::IOverrideData*>(&d->getAccOverrideData()) : &d->getVelOverrideData();
  }
  return nullptr;
}

// A null object gives a null handler, so the caller's single null test covers both cases.
cmd::ICmdOptHandler* optHandlerOf(IObj* obj) {
  return obj != nullptr ? obj->getCmdOptHandler() : nullptr;
}

}  // namespace

// Shared path of setOverride and setAccOverride; acc selects the target, the lower limit and the
// texts. The override is written as the last step, after the name, number and range checks, so a
// refused factor leaves the previous value in place. Success sets id to 0, because no command is
// created; a failure leaves id as it was.
MotionResult MotionCmdGeneral::applyOverride(const CmdSourceInfo& info, const char* name, double factor, bool acc,
                                             std::uint64_t& id) const {
  auto* objects = system() != nullptr ? system()->getObjectManager() : nullptr;
  // The manager may be null here and is used below without a further test, so the code after this
  // check depends on the check failing when there is no manager.
  const MotionResult check =
      BundleIFHelper::checkForValidMotionObjectName(info, name, objects, ObjectType::Undefined, nullptr, nullptr);
  if (isMotionFailure(check)) {
    return check;
  }
  MOV_TRACE_MSG(acc ? "new cmd SetAccOverride for %s (%f) received" : "new cmd SetOverride for %s (%f) received",
                name, factor);
  IObj* obj = objects->findObject(name, ObjectType::Undefined);
  if (obj == nullptr) {
    return CMD_ERR_FAILED;
  }
  dia::IDia* d = obj->getDiagnosis();
  // Expects d to be filled already, by checkDouble or by the setNewDiag of the range test. It adds
  // the command source, sends, and raises the object to LIGHT.
  auto refuse = [&]() {
    d->setCmdSourceInfo(info.type, info.name, info.number);
    sendOn(d);
    obj->setErrLevel(ErrLevel::LIGHT, false);
    return CMD_ERR_INVALID;
  };
  // The range test below cannot catch a NaN, because both of its comparisons are false for one.
  // This check therefore has to come before it.
  if (isMotionFailure(BundleIFHelper::checkDouble(d, MAIN_OVERRIDE, 0x0C550400, factor))) {
    return refuse();
  }
  // The lower limit is 0 for the velocity override but 0.01 for the acceleration override, so an
  // acceleration factor of 0 is refused while a velocity factor of 0 is valid. The refusal
  // thresholds lie slightly outside the range, which lets rounding errors of the caller pass.
  const double lower = acc ? 0.01 : 0.0;
  const double refuseBelow = acc ? 0.009999 : -1e-6;
  if (factor < refuseBelow || factor > 1.000001) {
    if (acc) {
      d->setNewDiag(MAIN_OVERRIDE, 0x0C550401, info, __FILE__, __func__, __LINE__,
                    "value: %0.3f, allowed [%0.2f; 1]", factor, lower);
    } else {
      d->setNewDiag(MAIN_OVERRIDE, 0x0C550401, info, __FILE__, __func__, __LINE__, "value: %0.3f, allowed [0; 1]",
                    factor);
    }
    return refuse();
  }
  // Pulls what the tolerance let through back into the range: 1.0000005 is stored as 1.0, a
  // velocity factor of -0.0000005 as 0.0, and an acceleration factor of 0.0099995 as 0.01.
  const double value = factor >= 1.0 ? 1.0 : (factor < lower ? lower : factor);
  MOV_TRACE_MSG(acc ? "set user acceleration override for %s to %f" : "set user override for %s to %f", name, value);
  data::IOverrideData* target = overrideOf(obj, acc);
  if (target == nullptr) {
    return CMD_ERR_FAILED;
  }
  target->setOverrideValueUser(value);
  id = 0;
  return CMD_OK;
}

MotionResult MotionCmdGeneral::setOverride(const CmdSourceInfo& info, const char* name, double factor,
                                           std::uint64_t& id) const {
  return applyOverride(info, name, factor, false, id);
}

MotionResult MotionCmdGeneral::setAccOverride(const CmdSourceInfo& info, const char* name, double factor,
                                              std::uint64_t& id) const {
  return applyOverride(info, name, factor, true, id);
}

// Shared path of the two force operations. The flag is handed on as given, so the same call
// switches the forcing on and off, and no command is created, hence id 0.
MotionResult MotionCmdGeneral::applyForce(const CmdSourceInfo& info, const char* name, bool force, bool acc,
                                          std::uint64_t& id) const {
  auto* objects = system() != nullptr ? system()->getObjectManager() : nullptr;
  const MotionResult check =
      BundleIFHelper::checkForValidMotionObjectName(info, name, objects, ObjectType::Undefined, nullptr, nullptr);
  if (isMotionFailure(check)) {
    return check;
  }
  MOV_TRACE_MSG(acc ? "new cmd ForceAccOverrideTo100Percent for %s (%s) received"
                    : "new cmd ForceOverrideTo100Percent for %s (%s) received",
                name, boolText(force));
  // overrideOf accepts null, so an object that was not found and one without override data both
  // end in the test below.
  data::IOverrideData* target = overrideOf(objects->findObject(name, ObjectType::Undefined), acc);
  if (target == nullptr) {
    return CMD_ERR_FAILED;
  }
  target->force100PercentUserOverride(force);
  id = 0;
  return CMD_OK;
}

MotionResult MotionCmdGeneral::forceOverrideTo100Percent(const CmdSourceInfo& info, const char* name, bool force,
                                                         std::uint64_t& id) const {
  return applyForce(info, name, force, false, id);
}

MotionResult MotionCmdGeneral::forceAccOverrideTo100Percent(const CmdSourceInfo& info, const char* name,
                                                            bool force, std::uint64_t& id) const {
  return applyForce(info, name, force, true, id);
}

// Raises an object's error level on request. The level is handled as a number until it has passed
// the range test: 1 to 3 are accepted, 0, 4 or -1 are refused with a diagnosis.
MotionResult MotionCmdGeneral::setErrorLevel(const CmdSourceInfo& info, const char* name, ErrLevel requested,
                                             std::uint64_t& id) const {
  const std::int32_t level = static_cast<std::int32_t>(requested);
  auto* objects = system() != nullptr ? system()->getObjectManager() : nullptr;
  const MotionResult check =
      BundleIFHelper::checkForValidMotionObjectName(info, name, objects, ObjectType::Undefined, nullptr, nullptr);
  if (isMotionFailure(check)) {
    return check;
  }
  MOV_TRACE_MSG("new cmd SetErrorLevel for %s (%s) received", name, errLevelText(level));
  IObj* obj = objects->findObject(name, ObjectType::Undefined);
  if (obj == nullptr) {
    return CMD_ERR_FAILED;
  }
  dia::IDia* d = obj->getDiagnosis();
  // NONE and anything from UNDEFINED on are refused: an object's level is
  // cleared only by its reset, and an unknown level is no level.
  if (level <= 0 || level >= 4) {
    d->setNewDiag(obj->getObjectType() == ObjectType::Axis ? 0x090F2002 : 0x090F2011, 0x0C570101, info, __FILE__,
                  __func__, __LINE__, "setErrorLevel(%s)", errLevelText(level));
    sendOn(d);
    obj->setErrLevel(ErrLevel::CRITICAL, false);
    return CMD_ERR_INVALID;
  }
  // A request from the kernel is just traced, while one from another source is also recorded as a
  // diagnosis and sent before the level changes. The missing source name is replaced because %s
  // must not get a null pointer.
  if (info.type == dia::CmdSourceType::KERNEL) {
    MOV_TRACE_MSG("Request errLevel for %s: %s; request source %s : %u", name, errLevelText(level),
                  info.name != nullptr ? info.name : "UNKNOWN", info.number);
  } else {
    d->setNewDiag(0x090A0003, 0x0C570006, info, __FILE__, __func__, __LINE__, "setErrorLevel(%s)",
                  errLevelText(level));
    sendOn(d);
  }
  obj->setErrLevel(requested, false);
  id = 0;
  return CMD_OK;
}

// Sets the streaming flag of a kinematics directly in its data, without creating a command. Axes,
// and kinematics without data, are answered with CMD_ERR_CATEGORY.
MotionResult MotionCmdGeneral::setCmdStreaming(const CmdSourceInfo& info, const char* name, bool on,
                                               std::uint64_t& id) const {
  auto* objects = system() != nullptr ? system()->getObjectManager() : nullptr;
  const MotionResult check =
      BundleIFHelper::checkForValidMotionObjectName(info, name, objects, ObjectType::Undefined, nullptr, nullptr);
  if (isMotionFailure(check)) {
    return check;
  }
  MOV_TRACE_MSG("new cmd SetCmdStreaming for %s (%s) received", name, boolText(on));
  IObj* obj = objects->findObject(name, ObjectType::Undefined);
  if (obj != nullptr && obj->getObjectType() == ObjectType::Kinematics && obj->toIObjKin() != nullptr &&
      obj->toIObjKin()->getData() != nullptr) {
    obj->toIObjKin()->getData()->setCmdStreaming(on);
    // Comes after the flag is written, so that a preparation woken by it finds the new value.
    wakePreparation();
    id = 0;
    return CMD_OK;
  }
  // The object may be null at this point, so the refusal is reported through a local diagnosis
  // object. The object's own diagnosis and error level stay untouched.
  dia::Dia fresh;
  const ObjectType type = obj != nullptr ? obj->getObjectType() : ObjectType::Undefined;
  fresh.init(name, type);
  fresh.setNewDiag(0x090F2001, 0x0C57010B, info, __FILE__, __func__, __LINE__,
                   "setCmdStreaming not implemented for object type %s (%s)", objTypeText(type), name);
  sendOn(&fresh);
  return CMD_ERR_CATEGORY;
}

// Creates a command through the extension's factory, fills it and adds it to the object. Until
// addCommand succeeds this method is responsible for the command, so the failures after creation
// hand it back with deleteCmd; after success it must not be deleted here.
MotionResult MotionCmdGeneral::genericCmd(const CmdSourceInfo& info, const char* name, const CmdTypeID& type,
                                          const IContainer* data, bool buffered, std::uint64_t& id) const {
  auto* objects = system() != nullptr ? system()->getObjectManager() : nullptr;
  const MotionResult check =
      BundleIFHelper::checkForValidMotionObjectName(info, name, objects, ObjectType::Undefined, nullptr, nullptr);
  if (isMotionFailure(check)) {
    return check;
  }
  MOV_TRACE_MSG("new cmd %s for %s received", type.name.c_str(), name);
  IObj* obj = nullptr;
  const MotionResult init = doInitGeneric(info, type.name.c_str(), false, type.kind, name, obj, true);
  if (isMotionFailure(init)) {
    return init;
  }
  cmd::IGenericCmdFactory* factory = genericCmdFactory();
  if (factory == nullptr) {
    MOV_TRACE_ERR("generic command factory is null");
    return CMD_ERR_FAILED;
  }
  dia::IDia* d = obj->getDiagnosis();
  cmd::ICmd* command = nullptr;
  std::string error;
  // A factory that reports success but delivers no command is treated as a failure, so command can
  // be used without a test from here on.
  if (isMotionFailure(factory->createCmd(type, obj, buffered, command, error)) || command == nullptr) {
    d->setNewDiag(BundleIFHelper::getMainDiagCode(obj->getObjectType(), false), 0x0C570101, info, __FILE__,
                  __func__, __LINE__, "cmd: %s; %s", type.name.c_str(), error.c_str());
    sendOn(d);
    obj->setErrLevel(ErrLevel::LIGHT, false);
    return CMD_ERR_FAILED;
  }
  if (isMotionFailure(command->setCmdValues(data, info, obj, buffered))) {
    factory->deleteCmd(command);
    obj->setErrLevel(ErrLevel::LIGHT, false);
    return CMD_ERR_FAILED;
  }
  // Collected in a local, so the caller's id changes only once the command has been added.
  std::uint64_t newId = 0;
  const MotionResult added = obj->addCommand(info, command, newId);
  if (isMotionFailure(added)) {
    factory->deleteCmd(command);
    // A full buffer is returned without a diagnosis and without raising the error level, which
    // leaves the caller free to try again later.
    if (added == OBJ_ERR_PREP_BUFFER_FULL) {
      return CMD_ERR_BUFFER_FULL;
    }
    sendOn(d);
    return CMD_ERR_FAILED;
  }
  id = newId;
  MOV_TRACE_MSG("new generic cmd %s for object %s created, cmdID=%lu", type.name.c_str(), name,
                static_cast<unsigned long>(newId));
  if (buffered) {
    wakePreparation();
  }
  return CMD_OK;
}

// Checks the name and finds the object, then leaves the work to handleCmdOptionInternal. The
// type's name also serves as the name under which the handler stores or removes the option.
MotionResult MotionCmdGeneral::genericCmdOption(const CmdSourceInfo& info, const char* name, const CmdTypeID& type,
                                                CmdOptPermType perm, const IContainer* data) const {
  auto* objects = system() != nullptr ? system()->getObjectManager() : nullptr;
  const MotionResult check =
      BundleIFHelper::checkForValidMotionObjectName(info, name, objects, ObjectType::Undefined, nullptr, nullptr);
  if (isMotionFailure(check)) {
    return check;
  }
  MOV_TRACE_MSG("New command option %s for motion object %s received", type.name.c_str(), name);
  IObj* obj = nullptr;
  const MotionResult init = doInitGeneric(info, type.name.c_str(), true, type.kind, name, obj, true);
  if (isMotionFailure(init)) {
    return init;
  }
  return handleCmdOptionInternal(info, obj, type, perm, data, type.name.c_str());
}

// Creates the option object, prepares it and checks its duration, then either removes the held
// option (PermOff) or sets the parameters and inserts the new one. A removal passes the same
// creation and duration checks as an insertion, so an unknown type is refused there too.
MotionResult MotionCmdGeneral::handleCmdOptionInternal(const CmdSourceInfo& info, IObj* obj, const CmdTypeID& type,
                                                       CmdOptPermType perm, const IContainer* data,
                                                       const char* optName) const {
  cmd::IGenericCmdOptionFactory* factory = genericCmdOptionFactory();
  if (factory == nullptr) {
    MOV_TRACE_ERR("generic command option factory is null");
    return CMD_ERR_FAILED;
  }
  dia::IDia* d = obj->getDiagnosis();
  auto refuse = [&](std::uint32_t detail, MotionResult result, const char* format, auto... args) {
    d->setNewDiag(MAIN_OPT, detail, info, __FILE__, __func__, __LINE__, format, args...);
    sendOn(d);
    obj->setErrLevel(ErrLevel::LIGHT, false);
    return result;
  };
  cmd::ICmdOptHandler* handler = optHandlerOf(obj);
  if (handler == nullptr) {
    return refuse(0x0C5701B0, CMD_ERR_FAILED, "cmd option: %s", optName);
  }
  cmd::ICmdOption* raw = nullptr;
  std::string error;
  if (isMotionFailure(factory->createCmdOption(type, raw, error)) || raw == nullptr) {
    return refuse(0x0C570101, CMD_ERR_INVALID, "cmd option: %s; %s", optName, error.c_str());
  }
  // From here the unique_ptr deletes the option on each early return, including the removal path,
  // where the new object merely served the checks.
  std::unique_ptr<cmd::ICmdOption> option(raw);
  // The preparation takes a non-const container, hence the cast. The later setParameter call uses
  // stacked and not data, so both steps work with the same container pointer.
  IContainer* stacked = const_cast<IContainer*>(data);
  if (isMotionFailure(option->prepareStackableCmdOption(obj, handler, stacked, perm, info))) {
    obj->setErrLevel(ErrLevel::LIGHT, false);
    return CMD_ERR_INVALID;
  }
  if (isMotionFailure(option->setDuration(perm))) {
    return refuse(0x0C5701B1, CMD_ERR_INVALID, "duration %s not allowed for cmd option %s", permText(perm), optName);
  }
  if (perm == CmdOptPermType::PermOff) {
    const MotionResult r = handler->removeOption(optName);
    // Removing an option that is not held counts as done, so switching it off twice gives CMD_OK
    // both times.
    if (!isMotionFailure(r) || r == CMD_ERR_NO_SUCH_OPTION) {
      return CMD_OK;
    }
    return refuse(0x0C5701B0, CMD_ERR_INVALID, "cmd option: %s, failed to remove", optName);
  }
  const MotionResult param = option->setParameter(stacked, obj, d);
  if (isMotionFailure(param)) {
    if (param == CMD_ERR_INVALID_PARAMS) {
      d->setCmdSourceInfo(info.type, info.name, info.number);
      sendOn(d);
    }
    obj->setErrLevel(ErrLevel::LIGHT, false);
    return CMD_ERR_FAILED;
  }
  // A refused option stays in `option` and goes with it.
  if (isMotionFailure(handler->insertOption(optName, option))) {
    return refuse(0x0C5701B0, CMD_ERR_FAILED, "cmd option: %s", optName);
  }
  return CMD_OK;
}

}  // namespace motion::core::bundle_if
