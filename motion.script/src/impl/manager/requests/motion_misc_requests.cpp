/*
 * Serves the script requests that belong to no particular motion type: error level, overrides,
 * command state, attaching objects to script instances, and generic commands with their options.
 * handleRequest dispatches by id; command methods issue a kernel call and pass its result on,
 * state methods read one value, and generic ones go through the factories of the motion extension.
 * Success is the request id with the top bit set, so 0x21204 is answered with 0x80021204.
 * Attaching and detaching share m_attachMutex, so that a check and the change based on it stay
 * together.
 */
#include "manager/requests/motion_misc_requests.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <set>

#include "motion/core/bundle_if/motion_ext.h"
#include "motion/core/cmd/i_cmd.h"
#include "motion/core/diag_collector.h"
#include "motion/core/i_obj.h"
#include "motion/script/debug_trace.h"

namespace motion::script {

using ::script::manager::ScriptManagerResult;

namespace {
using WaitPrepareFn = std::uint32_t (*)(void*, const CmdSourceInfo*, const char*, std::uint64_t*);
}

namespace {
// Gives the position of the name in NAMES, so "SEVERE" becomes 2. Null or an unlisted text gives
// 4, one past the last name. Comparing the size as well rejects a text that matches only up to an
// embedded zero byte.
std::int32_t errLevel(const flatbuffers::String* text) {
  if (text == nullptr) return 4;
  static const char* const NAMES[] = {"NONE", "LIGHT", "SEVERE", "CRITICAL"};
  for (std::int32_t i = 0; i < 4; ++i) {
    if (std::strcmp(text->c_str(), NAMES[i]) == 0 && text->size() == std::strlen(NAMES[i])) return i;
  }
  return 4;
}

// State 3 gives "ACTIVE" and 7 or more gives an empty text. The parameter is unsigned, so the
// upper bound is the only one to test.
const char* cmdStateText(std::uint32_t state) {
  static const char* const TEXTS[] = {"CREATED", "INBUFFER", "PREPARED", "ACTIVE", "DONE", "ABORTED", "OUTDATED"};
  return state < 7 ? TEXTS[state] : "";
}

// The parameter is signed, so both ends are tested before indexing: 2 gives "Kinematics", while -1
// and 3 give an empty text.
const char* objTypeText(std::int32_t type) {
  static const char* const TEXTS[] = {"Undefined", "Axis", "Kinematics"};
  return type >= 0 && type < 3 ? TEXTS[type] : "";
}

// The override setters: a factor for the object.
ScriptManagerResult setFactor(IScriptCmp* cmp, const std::string& instance, const Variant* in,
                              std::uint32_t& responseId, Variant* out, bool acc) {
  // acc selects the acceleration override, otherwise the plain override is meant. The flag decides
  // the trace text, the kernel slot and the response id, and these three have to agree.
  const MotionCmdIf2T* t = nullptr;
  const fb::Misc_SetOverride* req = nullptr;
  CmdSourceInfo source;
  const char* name = nullptr;
  // One call checks the request and fills t, req, source and name, which the rest of the method
  // uses without further tests. When it returns false, this method sets the response id and adds
  // nothing to out itself.
  if (!ReqHelper::getFBCmdData(cmp, in, instance, t, &verifyTable<fb::Misc_SetOverride>,
                               &rootTable<fb::Misc_SetOverride>, req, source, name, out, false)) {
    responseId = RESPONSE_FAILED_ID;
    return 0;
  }
  if (acc) {
    SCRIPT_TRACE_MSG_FOR("setAccOverride",
                         "create script set acceleration override cmd( Obj= %s; value=%f, file= %s, line= %lu )", name,
                         req->value(), source.name, static_cast<unsigned long>(source.number));
  } else {
    SCRIPT_TRACE_MSG_FOR("setOverride", "create script set override cmd( Obj= %s; value=%f, file= %s, line= %lu )",
                         name, req->value(), source.name, static_cast<unsigned long>(source.number));
  }
  const MotionCmdIf2GeneralT* general = t->general;
  // The general part is tested before either slot is read. If the part or the slot is null, no
  // call is made and 0xF0100001 goes to cmdFinish in place of a kernel result, so both cases share
  // one ending.
  MovSetFactorFn fn = general == nullptr ? nullptr : acc ? general->setAccOverride : general->setOverride;
  std::uint64_t id = 0;
  // The kernel refuses a factor that is not finite with the object's
  // diagnosis.
  const std::uint32_t result = fn != nullptr ? fn(t->handle, &source, name, req->value(), &id) : 0xF0100001u;
  return ReqHelper::cmdFinish(cmp, name, instance, result, id, acc ? 0x80020A03 : 0x80020A02, responseId, out);
}

// Forcing an override to 100 % or ending it.
ScriptManagerResult forceFactor(IScriptCmp* cmp, const std::string& instance, const Variant* in,
                                std::uint32_t& responseId, Variant* out, bool acc) {
  // Follows the same path as setFactor, but the request carries a bool instead of a factor: true
  // forces the override to 100 percent, false ends the forcing.
  const MotionCmdIf2T* t = nullptr;
  const fb::Misc_ForceOverride100* req = nullptr;
  CmdSourceInfo source;
  const char* name = nullptr;
  if (!ReqHelper::getFBCmdData(cmp, in, instance, t, &verifyTable<fb::Misc_ForceOverride100>,
                               &rootTable<fb::Misc_ForceOverride100>, req, source, name, out, false)) {
    responseId = RESPONSE_FAILED_ID;
    return 0;
  }
  if (acc) {
    SCRIPT_TRACE_MSG_FOR(
        "forceAccOverride100",
        "create script force acc override to 100 percent cmd( Obj= %s; value=%s, file= %s, line= %lu )", name,
        boolText(req->value()), source.name, static_cast<unsigned long>(source.number));
  } else {
    SCRIPT_TRACE_MSG_FOR("forceOverride100",
                         "create script force override to 100 percent cmd( Obj= %s; value=%s, file= %s, line= %lu )",
                         name, boolText(req->value()), source.name, static_cast<unsigned long>(source.number));
  }
  const MotionCmdIf2GeneralT* general = t->general;
  // As in setFactor, a null general part or slot skips the call, and cmdFinish receives 0xF0100001
  // with an id of 0.
  MovObjFlagCmdFn fn = general == nullptr ? nullptr
                       : acc              ? general->forceAccOverrideTo100Percent
                                          : general->forceOverrideTo100Percent;
  std::uint64_t id = 0;
  const std::uint32_t result = fn != nullptr ? fn(t->handle, &source, name, req->value(), &id) : 0xF0100001u;
  return ReqHelper::cmdFinish(cmp, name, instance, result, id, acc ? 0x80020A06 : 0x80020A05, responseId, out);
}

// Common ending for a state read that gave no value. A missing slot and a refusal by the kernel
// both arrive here and are both reported as DIA_NO_OBJECT.
ScriptManagerResult stateFailed(IScriptCmp* cmp, const char* function, std::uint32_t& responseId, Variant* out) {
  ReqHelper::fillErrorFB(cmp, out, DIA_MAIN_KERNEL, DIA_NO_OBJECT, __FILE__, __LINE__, function);
  responseId = RESPONSE_FAILED_ID;
  return 0;
}

// The override getters: the factor of the object.
ScriptManagerResult getFactor(IScriptCmp* cmp, const std::string& instance, const Variant* in,
                              std::uint32_t& responseId, Variant* out, bool acc) {
  const MotionDataIfT* t = nullptr;
  const char* name = nullptr;
  // Both getters run through this code, so the name is chosen up front to keep the diagnosis
  // pointing at the request the script made.
  const char* function = acc ? "getAccOverride" : "getOverride";
  if (!ReqHelper::getSimpleStateData(cmp, in, instance, t, name, out)) {
    responseId = RESPONSE_FAILED_ID;
    return 0;
  }
  double factor = 0;
  MovDataDoubleFn fn = t->cmd == nullptr ? nullptr : acc ? t->cmd->getAccOverride : t->cmd->getOverride;
  // The null test has to stand first: the short circuit keeps an empty slot from being called.
  if (fn == nullptr || fn(t->handle, name, &factor) != KERNEL_OK) return stateFailed(cmp, function, responseId, out);
  out->setValue(factor);
  // The two ids are not neighbours: the acceleration getter is 0x21205 and the plain one 0x21202,
  // and each answer mirrors its own request.
  responseId = acc ? 0x80021205 : 0x80021202;
  return 0;
}
}  // namespace

// Used by getActCmdData to name where a command came from; 4 gives "SCRIPT". Numbers from 7 on
// give "UNKNOWN", where the other text tables of this file give an empty text.
const char* MotionMiscRequests::getSrcTypeString(std::uint32_t type) {
  static const char* const TEXTS[] = {"NOT_INIT", "BUNDLE_IF", "PLC", "DATALAYER", "SCRIPT", "FILE", "INTERNAL"};
  return type < 7 ? TEXTS[type] : "UNKNOWN";
}

ScriptManagerResult MotionMiscRequests::handleRequest(const std::string& instance, std::uint32_t requestId,
                                                      const Variant* in, std::uint32_t& responseId, Variant* out) {
  // The ids come in groups: 0x20A.. issues commands, 0x20B.. handles generic commands and options,
  // 0x212.. reads state, and 0x220.. deals with objects and their attachment. An id outside the
  // list leaves responseId and out as they were.
  switch (requestId) {
    case 0x20A01:
      return setErrLevel(instance, in, responseId, out);
    case 0x20A02:
      return setOverride(instance, in, responseId, out);
    case 0x20A03:
      return setAccOverride(instance, in, responseId, out);
    case 0x20A04:
      return waitPrepare(instance, in, responseId, out);
    case 0x20A05:
      return forceOverride100(instance, in, responseId, out);
    case 0x20A06:
      return forceAccOverride100(instance, in, responseId, out);
    case 0x20B01:
      return listRegisteredCmds(instance, in, responseId, out);
    case 0x20B02:
      return getCmdInfo(instance, in, responseId, out);
    case 0x20B03:
      return genericCmd(instance, in, responseId, out);
    case 0x20B04:
      return genericCmdOption(instance, in, responseId, out);
    case 0x21201:
      return cmdState(instance, in, responseId, out);
    case 0x21202:
      return getOverride(instance, in, responseId, out);
    case 0x21203:
      return getActCmdId(instance, in, responseId, out);
    case 0x21204:
      return getActCmdData(instance, in, responseId, out);
    case 0x21205:
      return getAccOverride(instance, in, responseId, out);
    case 0x21206:
      return isObjectIdle(instance, in, responseId, out);
    case 0x22001:
      return attachObj(instance, in, responseId, out);
    case 0x22002:
      return detachObj(instance, in, responseId, out);
    case 0x22003:
      return getObjType(instance, in, responseId, out);
    default:
      return ::script::manager::SCRIPT_MGR_UNKNOWN_REQUEST;
  }
}

// Reads the level as text, converts it with errLevel and hands the number to the kernel's
// setErrorLevel slot.
ScriptManagerResult MotionMiscRequests::setErrLevel(const std::string& instance, const Variant* in,
                                                    std::uint32_t& responseId, Variant* out) {
  const MotionCmdIf2T* t = nullptr;
  const fb::Misc_SetErrLevel* req = nullptr;
  CmdSourceInfo source;
  const char* name = nullptr;
  if (!ReqHelper::getFBCmdData(m_cmp, in, instance, t, &verifyTable<fb::Misc_SetErrLevel>,
                               &rootTable<fb::Misc_SetErrLevel>, req, source, name, out, false)) {
    responseId = RESPONSE_FAILED_ID;
    return 0;
  }
  // Without its level the request names no level at all; the kernel would
  // take the fallback value and set the object's error to critical.
  if (req->level() == nullptr) {
    ReqHelper::fillErrorFB(m_cmp, out, DIA_MAIN_REQUEST, DIA_VERIFY_FAILED, " (level missing)", __FILE__, __LINE__,
                           "setErrLevel");
    responseId = RESPONSE_FAILED_ID;
    return 0;
  }
  // The trace reads the level's characters, so it too depends on the null check above and must
  // stay behind it.
  SCRIPT_TRACE_MSG("create script set error level cmd( Obj= %s; level=%s, file= %s, line= %lu )", name,
                   req->level()->c_str(), source.name,
                   static_cast<unsigned long>(source.number));
  MovSetErrorLevelFn fn = t->general != nullptr ? t->general->setErrorLevel : nullptr;
  std::uint64_t id = 0;
  // Without a slot, id stays 0 and 0xF0100001 stands in for the kernel's result, which lets
  // cmdFinish build the answer in either case.
  const std::uint32_t result = fn != nullptr ? fn(t->handle, &source, name, errLevel(req->level()), &id) : 0xF0100001u;
  return ReqHelper::cmdFinish(m_cmp, name, instance, result, id, 0x80020A01, responseId, out);
}

ScriptManagerResult MotionMiscRequests::setOverride(const std::string& instance, const Variant* in,
                                                    std::uint32_t& responseId, Variant* out) {
  return setFactor(m_cmp, instance, in, responseId, out, false);
}

ScriptManagerResult MotionMiscRequests::setAccOverride(const std::string& instance, const Variant* in,
                                                       std::uint32_t& responseId, Variant* out) {
  return setFactor(m_cmp, instance, in, responseId, out, true);
}

ScriptManagerResult MotionMiscRequests::forceOverride100(const std::string& instance, const Variant* in,
                                                         std::uint32_t& responseId, Variant* out) {
  return forceFactor(m_cmp, instance, in, responseId, out, false);
}

ScriptManagerResult MotionMiscRequests::forceAccOverride100(const std::string& instance, const Variant* in,
                                                            std::uint32_t& responseId, Variant* out) {
  return forceFactor(m_cmp, instance, in, responseId, out, true);
}

// Issues a wait command that carries nothing but the object name and the source position, so it
// uses getSimpleCmdData and needs no request table of its own.
ScriptManagerResult MotionMiscRequests::waitPrepare(const std::string& instance, const Variant* in,
                                                    std::uint32_t& responseId, Variant* out) {
  const MotionCmdIf2T* t = nullptr;
  CmdSourceInfo source;
  const char* name = nullptr;
  if (!ReqHelper::getSimpleCmdData(m_cmp, in, instance, t, source, name, out)) {
    responseId = RESPONSE_FAILED_ID;
    return 0;
  }
  // The drive-command extension's slot: read once, call only that copy.
  auto fn = t->general != nullptr ? readSlot<WaitPrepareFn>(t->general->waitPrepareCmd) : nullptr;
  // An absent slot is answered here as a missing component, before any command is traced or
  // issued. The override and error level commands instead let cmdFinish deal with it.
  if (fn == nullptr) {
    SCRIPT_TRACE_ERR("waitPrepare cmd has not been registered( Obj= %s; file= %s, line= %lu )", name, source.name,
                     static_cast<unsigned long>(source.number));
    ReqHelper::fillErrorFB(m_cmp, out, DIA_MAIN_REQUEST, DIA_NO_COMPONENT, __FILE__, __LINE__, "waitPrepare");
    responseId = RESPONSE_FAILED_ID;
    return 0;
  }
  SCRIPT_TRACE_MSG("create script wait prepare cmd( Obj= %s; file= %s, line= %lu )", name, source.name,
                   static_cast<unsigned long>(source.number));
  std::uint64_t id = 0;
  const std::uint32_t result = fn(t->handle, &source, name, &id);
  return ReqHelper::cmdFinish(m_cmp, name, instance, result, id, 0x80020A04, responseId, out);
}

// Looks up one command by object name and command id, both taken from the request table. The
// instance plays no part, which is why its parameter is unnamed.
ScriptManagerResult MotionMiscRequests::cmdState(const std::string&, const Variant* in, std::uint32_t& responseId,
                                                 Variant* out) {
  const MotionDataIfT* t = nullptr;
  if (!ReqHelper::getMotionDataIF(m_cmp, t, out) ||
      !ReqHelper::checkFlatbuffer(m_cmp, &verifyTable<fb::State_CmdState>, in, out)) {
    responseId = RESPONSE_FAILED_ID;
    return 0;
  }
  const auto* req = rootTable<fb::State_CmdState>(in->getData());
  std::uint32_t state = 0;
  MovDataCmdStateFn fn = t->cmd != nullptr ? t->cmd->getCmdState : nullptr;
  // A request without an object name is passed on as an empty text, so the callee gets a valid
  // pointer and decides itself about the name.
  const char* name = req->objName() != nullptr ? req->objName()->c_str() : "";
  if (fn == nullptr || fn(t->handle, name, req->cmdId(), &state) != KERNEL_OK) {
    return stateFailed(m_cmp, "cmdState", responseId, out);
  }
  out->setValue(cmdStateText(state));
  responseId = 0x80021201;
  return 0;
}

ScriptManagerResult MotionMiscRequests::getOverride(const std::string& instance, const Variant* in,
                                                    std::uint32_t& responseId, Variant* out) {
  return getFactor(m_cmp, instance, in, responseId, out, false);
}

ScriptManagerResult MotionMiscRequests::getAccOverride(const std::string& instance, const Variant* in,
                                                       std::uint32_t& responseId, Variant* out) {
  return getFactor(m_cmp, instance, in, responseId, out, true);
}

// Shares the kernel slot with getActCmdData but asks for the id alone: the buffer length is 0 and
// the pointers for source name, type and line are null.
ScriptManagerResult MotionMiscRequests::getActCmdId(const std::string& instance, const Variant* in,
                                                    std::uint32_t& responseId, Variant* out) {
  const MotionDataIfT* t = nullptr;
  const char* name = nullptr;
  if (!ReqHelper::getSimpleStateData(m_cmp, in, instance, t, name, out)) {
    responseId = RESPONSE_FAILED_ID;
    return 0;
  }
  std::uint64_t id = 0;
  // The tests run from left to right, so the slot is called only once the cmd part and the slot
  // itself are known to exist.
  if (t->cmd == nullptr || t->cmd->getActCmdData == nullptr ||
      t->cmd->getActCmdData(t->handle, name, &id, 0, nullptr, nullptr, nullptr) != KERNEL_OK) {
    return stateFailed(m_cmp, "getActCmdId", responseId, out);
  }
  out->setValue(id);
  responseId = 0x80021203;
  return 0;
}

// The counterpart of getActCmdId: it passes null for the id and asks for the source name, source
// type and line of the active command.
ScriptManagerResult MotionMiscRequests::getActCmdData(const std::string& instance, const Variant* in,
                                                      std::uint32_t& responseId, Variant* out) {
  const MotionDataIfT* t = nullptr;
  const char* name = nullptr;
  if (!ReqHelper::getSimpleStateData(m_cmp, in, instance, t, name, out)) {
    responseId = RESPONSE_FAILED_ID;
    return 0;
  }
  char buffer[128] = {};
  std::uint32_t type = 0;
  std::uint64_t line = 0;
  if (t->cmd == nullptr || t->cmd->getActCmdData == nullptr ||
      t->cmd->getActCmdData(t->handle, name, nullptr, sizeof(buffer), buffer, &type, &line) != KERNEL_OK) {
    return stateFailed(m_cmp, "getActCmdData", responseId, out);
  }
  // CreateString measures the text up to its first zero byte. Ending the buffer by hand keeps that
  // search inside the 128 bytes, even if the callee filled them all; the name is then at most 127
  // characters long.
  buffer[sizeof(buffer) - 1] = '\0';
  flatbuffers::FlatBufferBuilder builder(1024);
  // Both strings are finished before the table builder is opened, since FlatBuffers does not allow
  // a string to be created inside an open table.
  const auto src = builder.CreateString(buffer);
  const auto typeText = builder.CreateString(getSrcTypeString(type));
  fb::State_ActCmdDataBuilder table(builder);
  table.add_srcName(src);
  table.add_srcType(typeText);
  table.add_srcLine(line);
  builder.Finish(table.Finish());
  out->setFlatbuffers(builder.GetBufferPointer(), builder.GetSize());
  responseId = 0x80021204;
  return 0;
}

ScriptManagerResult MotionMiscRequests::isObjectIdle(const std::string& instance, const Variant* in,
                                                     std::uint32_t& responseId, Variant* out) {
  const MotionDataIfT* t = nullptr;
  const char* name = nullptr;
  if (!ReqHelper::getSimpleStateData(m_cmp, in, instance, t, name, out)) {
    responseId = RESPONSE_FAILED_ID;
    return 0;
  }
  // The kernel answers true for a name that is no motion object.
  const bool stopped =
      t->cmd != nullptr && t->cmd->motionObjectStopped != nullptr && t->cmd->motionObjectStopped(t->handle, name) != 0;
  // When the cmd part or its slot is missing, the answer is false under the success id; the error
  // path of this method is left to a request that getSimpleStateData turns down.
  out->setValue(stopped);
  responseId = 0x80021206;
  return 0;
}

// Works in three stages: look for a conflict with other instances, note what this instance holds
// already, then attach name by name. A conflict ends the request before anything is changed, and a
// failure in the last stage takes back what this request added.
ScriptManagerResult MotionMiscRequests::attachObj(const std::string& instance, const Variant* in,
                                                  std::uint32_t& responseId, Variant* out) {
  std::vector<std::string> names;
  if (!ReqHelper::getObjArrayData(m_cmp, in, instance, names, out)) {
    responseId = RESPONSE_FAILED_ID;
    return 0;
  }
  // Held until the method returns, so no other holder of this mutex can attach or detach between
  // the conflict check and the attaching.
  std::lock_guard lock(m_attachMutex);
  // These three slots are required before any work starts. detachObject is needed by the undo
  // alone and is tested there.
  const ScriptMgrIfT* mgr = m_cmp->getScriptMgrIf();
  if (mgr == nullptr || mgr->attachObject == nullptr || mgr->getAttachedObjects == nullptr ||
      mgr->getInstances == nullptr) {
    ReqHelper::fillErrorFB(m_cmp, out, DIA_MAIN_REQUEST, DIA_NO_COMPONENT, __FILE__, __LINE__, "attachObj");
    responseId = RESPONSE_FAILED_ID;
    return 0;
  }
  std::vector<std::string> instances;
  if (!::script::manager::isFailure(mgr->getInstances(mgr->handle, instances))) {
    for (const std::string& other : instances) {
      // An object that this instance holds already is no conflict, so the instance is not compared
      // with itself.
      if (other == instance) continue;
      std::set<std::string> attached;
      if (::script::manager::isFailure(mgr->getAttachedObjects(mgr->handle, other, attached))) continue;
      for (const std::string& name : names) {
        // If the request names X and Y for instance A while B holds Y, the request ends here with
        // a message naming Y and B. X has not been attached at that point, because attaching
        // starts after all instances have been looked at.
        if (attached.count(name) != 0) {
          const std::string text = "Object '" + name + "' is already attached to instance '" + other + "'";
          ReqHelper::fillErrorFB(m_cmp, out, DIA_MAIN_REQUEST, DIA_ATTACHED_ELSEWHERE, text.c_str(), __FILE__, __LINE__,
                                 "attachObj");
          responseId = RESPONSE_FAILED_ID;
          return 0;
        }
      }
    }
  }
  // An instance the script manager does not know gets nothing attached;
  // the script is told instead of finding its objects missing later. The
  // undo leaves what the instance held before this request.
  std::set<std::string> held;
  // Has to be read before the first attachObject call. Taken later, it would include objects added
  // by this request, and the undo would leave them attached.
  mgr->getAttachedObjects(mgr->handle, instance, held);
  for (auto it = names.begin(); it != names.end(); ++it) {
    if (::script::manager::isFailure(mgr->attachObject(mgr->handle, instance, *it))) {
      // The range ends before it, the name that failed, so it covers the names attached so far.
      // With X, Y and Z requested, X in held and Z failing, Y is detached again and X stays with
      // the instance.
      for (auto undo = names.begin(); undo != it; ++undo) {
        if (held.count(*undo) == 0 && mgr->detachObject != nullptr) mgr->detachObject(mgr->handle, instance, *undo);
      }
      const std::string text = " (instance '" + instance + "')";
      ReqHelper::fillErrorFB(m_cmp, out, DIA_MAIN_REQUEST, DIA_NOT_ATTACHED, text.c_str(), __FILE__, __LINE__,
                             "attachObj");
      responseId = RESPONSE_FAILED_ID;
      return 0;
    }
  }
  // A successful attach has no value to return, so out stays as the caller passed it.
  responseId = 0x80022001;
  return 0;
}

// Takes the same list of names as attachObj and the same mutex, so a detach cannot fall between
// that method's check and its changes.
ScriptManagerResult MotionMiscRequests::detachObj(const std::string& instance, const Variant* in,
                                                  std::uint32_t& responseId, Variant* out) {
  std::vector<std::string> names;
  if (!ReqHelper::getObjArrayData(m_cmp, in, instance, names, out)) {
    responseId = RESPONSE_FAILED_ID;
    return 0;
  }
  std::lock_guard lock(m_attachMutex);
  const ScriptMgrIfT* mgr = m_cmp->getScriptMgrIf();
  if (mgr == nullptr || mgr->detachObject == nullptr) {
    ReqHelper::fillErrorFB(m_cmp, out, DIA_MAIN_REQUEST, DIA_NO_COMPONENT, __FILE__, __LINE__, "detachObj");
    responseId = RESPONSE_FAILED_ID;
    return 0;
  }
  // The names are detached one after the other, and the answer is the success id whatever the
  // single calls return.
  for (const std::string& name : names) mgr->detachObject(mgr->handle, instance, name);
  responseId = 0x80022002;
  return 0;
}

// Takes the object name as a plain string value rather than a FlatBuffers table, and asks the
// motion system interface instead of the data table used by the state getters.
ScriptManagerResult MotionMiscRequests::getObjType(const std::string&, const Variant* in, std::uint32_t& responseId,
                                                   Variant* out) {
  const MotionSysIf2T* sys = nullptr;
  if (!ReqHelper::getMotionSysIF(m_cmp, sys, out)) {
    responseId = RESPONSE_FAILED_ID;
    return 0;
  }
  // The order matters: the pointer is tested before the type is read, and the type before the text
  // is fetched.
  if (in == nullptr || in->getType() != comm::datalayer::VariantType::STRING || in->getString() == nullptr) {
    ReqHelper::fillErrorFB(m_cmp, out, DIA_MAIN_REQUEST, DIA_NOT_STRING, __FILE__, __LINE__, "getObjType");
    responseId = RESPONSE_FAILED_ID;
    return 0;
  }
  GetMotionObjectFn getObject = sysGetMotionObject(sys);
  // An absent lookup function and an unknown name both leave obj null, so the check below answers
  // both as a missing object.
  motion::core::IObj* obj = getObject != nullptr ? getObject(sys->head[0], in->getString()) : nullptr;
  if (obj == nullptr) {
    ReqHelper::fillErrorFB(m_cmp, out, DIA_MAIN_KERNEL, DIA_NO_OBJECT, __FILE__, __LINE__, "getObjType");
    responseId = RESPONSE_FAILED_ID;
    return 0;
  }
  // objTypeText tests the range itself, so an object type it does not list becomes an empty text.
  out->setValue(objTypeText(static_cast<std::int32_t>(obj->getObjectType())));
  responseId = 0x80022003;
  return 0;
}

namespace {

// Served by requests of their own; sorted ascending by byte value.
const std::vector<std::string> HARD_CODED_CMDS = {"ProbeAbortEx", "ProbeEx", "WaitPrepare"};
// Kept sorted because listRegisteredCmds hands it to std::set_difference, which requires both
// ranges in ascending order. The order is by byte, so "PCSTool" comes before "PolyTrans": the
// upper-case C sorts below the lower-case o. A new entry has to go to its sorted place.
const std::vector<std::string> HARD_CODED_OPTIONS = {
    "ActivePlane", "Blend", "ContMotion", "FeedGroup", "KinAxsDynLim", "MCSAdd",     "MCSBase",
    "MCSOri",      "PCS",   "PCSTool",    "PolyTrans", "SafeZones",    "ToolLengths"};

// The typed value of a generic command's parameters.
Variant typedValue(const flatbuffers::Vector<std::uint8_t>* data) {
  Variant value;
  // The data begins with a four-byte type code, followed by the body. Fewer than four bytes cannot
  // hold the code, and the result is then a default Variant.
  if (data == nullptr || data->size() < 4) return value;
  const std::uint8_t* bytes = data->data();
  // The code is put together with the lowest byte first, independent of the host: bytes 0, 1, 0, 0
  // give 256. Each byte is widened before the shift, because a byte of 128 or more shifted by 24
  // would not fit a signed int.
  const std::uint32_t code = static_cast<std::uint32_t>(bytes[0]) | (static_cast<std::uint32_t>(bytes[1]) << 8) |
                             (static_cast<std::uint32_t>(bytes[2]) << 16) |
                             (static_cast<std::uint32_t>(bytes[3]) << 24);
  const std::uint8_t* body = bytes + 4;
  const std::size_t size = data->size() - 4;
  using T = comm::datalayer::VariantType;
  // Tested before the cast so that a number above 29 is not turned into a VariantType; the caller
  // gets the default Variant instead.
  if (code > 29) return value;
  const T type = static_cast<T>(code);
  // The argument serves only to name the type. v starts at zero and takes at most its own size
  // from the body, so a short body leaves the remaining bytes zero and a long one is cut. memcpy
  // is used because the body need not be aligned for the type.
  auto scalar = [&](auto sample) {
    decltype(sample) v{};
    std::memcpy(&v, body, std::min(size, sizeof(v)));
    value.setValue(v);
  };
  switch (type) {
    case T::BOOL8: {
      // The first byte decides: zero is false and other values are true. An empty body gives
      // false, and the size test keeps it from being read.
      value.setValue(size > 0 && body[0] != 0);
      break;
    }
    case T::INT8:
      scalar(std::int8_t{});
      break;
    case T::UINT8:
      scalar(std::uint8_t{});
      break;
    case T::INT16:
      scalar(std::int16_t{});
      break;
    case T::UINT16:
      scalar(std::uint16_t{});
      break;
    case T::INT32:
      scalar(std::int32_t{});
      break;
    case T::UINT32:
      scalar(std::uint32_t{});
      break;
    case T::INT64:
      scalar(std::int64_t{});
      break;
    case T::UINT64:
      scalar(std::uint64_t{});
      break;
    case T::FLOAT32:
      scalar(float{});
      break;
    case T::FLOAT64:
      scalar(double{});
      break;
    case T::STRING:
      // The text ends at its first zero byte or at the end of the body, whichever comes first, so
      // a text without a terminator does not run past the data.
      value.setValue(
          std::string(reinterpret_cast<const char*>(body), strnlen(reinterpret_cast<const char*>(body), size)));
      break;
    case T::ARRAY_STRING: {
      std::vector<std::string> texts;
      // Each zero byte closes one text that began at start. The bytes of "a", zero, "bc", zero
      // give the two texts "a" and "bc"; two zeros in a row give an empty text, and characters
      // after the last zero are not taken over.
      std::size_t start = 0;
      for (std::size_t i = 0; i < size; ++i) {
        if (body[i] == 0) {
          texts.emplace_back(reinterpret_cast<const char*>(body) + start, i - start);
          start = i + 1;
        }
      }
      value.setValue(texts);
      break;
    }
    case T::FLATBUFFERS:
      value.setFlatbuffers(body, size);
      break;
    case T::TIMESTAMP: {
      // Handled like the scalars: at most eight bytes are copied, and bytes that are missing stay
      // zero. It has its own case because the value is stored through setTimestamp.
      std::uint64_t ticks = 0;
      std::memcpy(&ticks, body, std::min(size, sizeof(ticks)));
      (void)value.setTimestamp(ticks);
      break;
    }
    case T::EMPTY:
      // A given value without data, not a value that was never set.
      (void)value.setType(T::EMPTY);
      break;
    default: {
      // Array types share this branch. The count is the number of whole elements, so 20 bytes with
      // elements of 8 give 2 and the last 4 bytes are left out. Testing element first keeps the
      // division from meeting zero; a type that is no buffer type leaves value in its default
      // state.
      const std::size_t element = Variant::getElementSize(type);
      if (Variant::isBufferType(type) && element > 0) value.setArray(type, body, size / element);
      break;
    }
  }
  return value;
}

}  // namespace

namespace {
// The factories of the motion extension; the component first.
bool genericPrecondition(IScriptCmp* cmp, bool needsCmdTable, const char* function, std::uint32_t& responseId,
                         Variant* out, motion::core::IMotionExt*& ext, const MotionCmdIf2T*& t) {
  // Has to come first, since both interfaces below are fetched through cmp. On a false return the
  // error and responseId are already set, so callers just return 0.
  if (cmp == nullptr) {
    ReqHelper::fillErrorFB(cmp, out, DIA_MAIN_REQUEST, DIA_NO_COMPONENT, __FILE__, __LINE__, function);
    responseId = RESPONSE_FAILED_ID;
    return false;
  }
  ext = cmp->getMotionExt();
  t = cmp->getMotionCmdIf();
  // The command table is required only by callers that issue something. listRegisteredCmds and
  // getCmdInfo pass false, so t may be null for them, and they do not use it.
  if (ext == nullptr || (needsCmdTable && t == nullptr)) {
    ReqHelper::fillErrorFB(cmp, out, DIA_MAIN_REQUEST, DIA_NO_TABLE, __FILE__, __LINE__, function);
    responseId = RESPONSE_FAILED_ID;
    return false;
  }
  return true;
}

// Ends a generic request with the diagnosis the caller chose. It returns 0 like the other error
// helpers, so callers can return its result directly.
ScriptManagerResult genericFailed(IScriptCmp* cmp, std::uint32_t main, std::uint32_t detailed, const char* function,
                                  std::uint32_t& responseId, Variant* out) {
  ReqHelper::fillErrorFB(cmp, out, main, detailed, __FILE__, __LINE__, function);
  responseId = RESPONSE_FAILED_ID;
  return 0;
}
}  // namespace

// Lists names by object type and kind: 1 means commands, 2 all options, 3 options of type Once and
// 4 those of type PermOn. Names that have requests of their own are taken out before the answer.
ScriptManagerResult MotionMiscRequests::listRegisteredCmds(const std::string&, const Variant* in,
                                                           std::uint32_t& responseId, Variant* out) {
  constexpr const char* function = "listRegisteredCmds";
  motion::core::IMotionExt* ext = nullptr;
  const MotionCmdIf2T* t = nullptr;
  if (!genericPrecondition(m_cmp, false, function, responseId, out, ext, t)) return 0;
  if (!ReqHelper::checkFlatbuffer(m_cmp, &verifyTable<fb::Misc_ListRegisteredCmdsOptions>, in, out)) {
    return genericFailed(m_cmp, DIA_MAIN_REQUEST, DIA_NOT_FLATBUFFERS, function, responseId, out);
  }
  const auto* req = rootTable<fb::Misc_ListRegisteredCmdsOptions>(in->getData());
  const std::int8_t objType = req->objType();
  const std::int8_t kind = req->kind();
  // The number is cast to ObjectType further down, so values other than 1 and 2 are turned away
  // first.
  if (objType != 1 && objType != 2) {
    return genericFailed(m_cmp, DIA_MAIN_KERNEL, DIA_VERIFY_FAILED, function, responseId, out);
  }
  if (kind < 1 || kind > 4) return genericFailed(m_cmp, DIA_MAIN_KERNEL, DIA_VERIFY_FAILED, function, responseId, out);
  const auto type = static_cast<motion::core::ObjectType>(objType);
  std::vector<std::string> names;
  if (kind == 1) {
    motion::core::cmd::IGenericCmdFactory* cmds = ext->getGenericCmdFactory();
    // A missing factory is told through the return code, and responseId and out are left unset,
    // unlike the failures that go through genericFailed.
    if (cmds == nullptr) return ::script::manager::SCRIPT_MGR_INTERFACE_MISSING;
    names = cmds->getAllCmdNames(type);
  } else {
    motion::core::cmd::IGenericCmdOptionFactory* opts = ext->getGenericCmdOptionFactory();
    if (opts == nullptr) return ::script::manager::SCRIPT_MGR_INTERFACE_MISSING;
    if (kind == 2) {
      names = opts->getAllCmdOptionNames(type);
    } else {
      names = opts->getAllCmdOptionNames(
          type, kind == 3 ? motion::core::cmd::CmdOptPermType::Once : motion::core::cmd::CmdOptPermType::PermOn);
    }
  }
  // std::set_difference needs sorted input, and the order in which a factory delivers its names is
  // not relied on.
  std::sort(names.begin(), names.end());
  const std::vector<std::string>& excluded = kind == 1 ? HARD_CODED_CMDS : HARD_CODED_OPTIONS;
  std::vector<std::string> remaining;
  // With the commands "ProbeEx" and "Foo" registered, sorting gives "Foo", "ProbeEx", and removing
  // the excluded names leaves "Foo". The result is sorted as well.
  std::set_difference(names.begin(), names.end(), excluded.begin(), excluded.end(), std::back_inserter(remaining));
  out->setValue(remaining);
  responseId = 0x80020B01;
  return 0;
}

// Returns the schema bytes and the description of one command or option. The kinds are those of
// listRegisteredCmds, but 2, 3 and 4 are treated alike here, since the lookup goes by object type
// and name.
ScriptManagerResult MotionMiscRequests::getCmdInfo(const std::string&, const Variant* in, std::uint32_t& responseId,
                                                   Variant* out) {
  constexpr const char* function = "getCmdInfo";
  motion::core::IMotionExt* ext = nullptr;
  const MotionCmdIf2T* t = nullptr;
  if (!genericPrecondition(m_cmp, false, function, responseId, out, ext, t)) return 0;
  if (!ReqHelper::checkFlatbuffer(m_cmp, &verifyTable<fb::Misc_CmdOptionInfoReq>, in, out)) {
    return genericFailed(m_cmp, DIA_MAIN_REQUEST, DIA_NOT_FLATBUFFERS, function, responseId, out);
  }
  const auto* req = rootTable<fb::Misc_CmdOptionInfoReq>(in->getData());
  const std::int8_t objType = req->objType();
  const std::int8_t kind = req->kind();
  if (objType != 1 && objType != 2) {
    return genericFailed(m_cmp, DIA_MAIN_KERNEL, DIA_VERIFY_FAILED, function, responseId, out);
  }
  const motion::core::cmd::CmdTypeID id{static_cast<motion::core::ObjectType>(objType),
                                        req->name() != nullptr ? req->name()->str() : ""};
  if (kind < 1 || kind > 4) return genericFailed(m_cmp, DIA_MAIN_KERNEL, DIA_VERIFY_FAILED, function, responseId, out);
  motion::core::cmd::IGenericCmdFactory* cmds = nullptr;
  motion::core::cmd::IGenericCmdOptionFactory* opts = nullptr;
  // After this branch exactly one of cmds and opts is non-null. The calls below rely on that when
  // they test cmds and otherwise use opts.
  if (kind == 1) {
    cmds = ext->getGenericCmdFactory();
    if (cmds == nullptr) return ::script::manager::SCRIPT_MGR_INTERFACE_MISSING;
  } else {
    opts = ext->getGenericCmdOptionFactory();
    if (opts == nullptr) {
      SCRIPT_TRACE_ERR("%s", "cmdOptionFactory is NULL");
      return ::script::manager::SCRIPT_MGR_INTERFACE_MISSING;
    }
  }
  std::string bfbs, description;
  const std::uint32_t r1 = cmds != nullptr ? cmds->getBfbs(id, bfbs) : opts->getBfbs(id, bfbs);
  // The description is asked for only if the schema was found; otherwise r2 repeats the first
  // failure, and the lookup is not tried a second time.
  const std::uint32_t r2 = ::script::manager::isFailure(r1) ? r1
                           : cmds != nullptr                ? cmds->getDescription(id, description)
                                                            : opts->getDescription(id, description);
  if (::script::manager::isFailure(r1) || ::script::manager::isFailure(r2)) {
    return genericFailed(m_cmp, DIA_MAIN_KERNEL, DIA_NO_OBJECT, function, responseId, out);
  }
  flatbuffers::FlatBufferBuilder builder(1024);
  // The std::string overload uses the string's length, so zero bytes within the binary schema are
  // kept. Both strings are complete before the table is created.
  const auto b = builder.CreateString(bfbs);
  const auto d = builder.CreateString(description);
  builder.Finish(fb::CreateMisc_CmdOptionInfo(builder, b, d));
  out->setFlatbuffers(builder.GetBufferPointer(), builder.GetSize());
  responseId = 0x80020B02;
  return 0;
}

// Issues a command known only by object type and name. The factory supplies a marshalling function
// that turns the typed value into a container, the kernel takes the container along with the
// command, and the new command id becomes the answer.
ScriptManagerResult MotionMiscRequests::genericCmd(const std::string& instance, const Variant* in,
                                                   std::uint32_t& responseId, Variant* out) {
  constexpr const char* function = "genericCmd";
  motion::core::IMotionExt* ext = nullptr;
  const MotionCmdIf2T* t = nullptr;
  if (!genericPrecondition(m_cmp, true, function, responseId, out, ext, t)) return 0;
  const fb::Cmd_GenCmdOption* req = nullptr;
  CmdSourceInfo source;
  const char* name = nullptr;
  if (!ReqHelper::getFBMotionExtData(m_cmp, in, instance, &verifyTable<fb::Cmd_GenCmdOption>,
                                     &rootTable<fb::Cmd_GenCmdOption>, req, source, name, out)) {
    responseId = RESPONSE_FAILED_ID;
    return 0;
  }
  if (req->objType() != 1 && req->objType() != 2) {
    return genericFailed(m_cmp, DIA_MAIN_KERNEL, DIA_VERIFY_FAILED, function, responseId, out);
  }
  const motion::core::cmd::CmdTypeID id{static_cast<motion::core::ObjectType>(req->objType()),
                                        req->name() != nullptr ? req->name()->str() : ""};
  motion::core::cmd::IGenericCmdFactory* cmds = ext->getGenericCmdFactory();
  if (cmds == nullptr) return ::script::manager::SCRIPT_MGR_INTERFACE_MISSING;
  motion::core::cmd::CmdMarshallingFn marshalling;
  // Two things are tested: that the lookup succeeded, and that it delivered something callable,
  // since calling an empty function would fail.
  if (::script::manager::isFailure(cmds->getMarshalling(id, marshalling)) || !marshalling) {
    return genericFailed(m_cmp, DIA_MAIN_KERNEL, DIA_REFUSED, function, responseId, out);
  }
  if (req->data() == nullptr)
    return genericFailed(m_cmp, DIA_MAIN_KERNEL, DIA_VERIFY_FAILED, function, responseId, out);
  const Variant value = typedValue(req->data());
  // Starts as null so that the delete in the error branch does nothing if marshalling stopped
  // before creating a container.
  motion::core::cmd::IContainer* container = nullptr;
  bool flag = true;
  if (::script::manager::isFailure(marshalling(&value, container, flag))) {
    delete container;
    return genericFailed(m_cmp, DIA_MAIN_KERNEL, DIA_REFUSED, function, responseId, out);
  }
  std::uint64_t cmdId = 0;
  MovGenericCmdFn fn = t->general != nullptr ? t->general->genericCmd : nullptr;
  // The container is lent to the kernel for this call. It belongs to this method, which deletes it
  // right afterwards whatever the result.
  const std::uint32_t result = fn != nullptr ? fn(t->handle, &source, name, &id, container, flag, &cmdId) : 0xF0100001u;
  delete container;
  if (!::script::manager::isFailure(result)) {
    out->setValue(cmdId);
    responseId = 0x80020B03;
  } else if (result == KERNEL_PREP_LIMIT) {
    SCRIPT_TRACE_MSG(" --> cmd send failed, preparation limit reached! requestID is %lu", 0x80020B03ul);
    // A full preparation is no plain failure: it has its own response id and value, so the script
    // can tell it from a refused command, which ends in genericFailed.
    responseId = RESPONSE_PREP_LIMIT_ID;
    out->setValue(PREP_LIMIT_VALUE);
  } else {
    return genericFailed(m_cmp, DIA_MAIN_KERNEL, DIA_REFUSED, function, responseId, out);
  }
  return 0;
}

// Runs like genericCmd up to the marshalling, then differs: marshalling also needs a diagnosis
// collector and determines how long the option applies, and success returns no command id.
ScriptManagerResult MotionMiscRequests::genericCmdOption(const std::string& instance, const Variant* in,
                                                         std::uint32_t& responseId, Variant* out) {
  constexpr const char* function = "genericCmdOption";
  motion::core::IMotionExt* ext = nullptr;
  const MotionCmdIf2T* t = nullptr;
  if (!genericPrecondition(m_cmp, true, function, responseId, out, ext, t)) return 0;
  const fb::Cmd_GenCmdOption* req = nullptr;
  CmdSourceInfo source;
  const char* name = nullptr;
  if (!ReqHelper::getFBMotionExtData(m_cmp, in, instance, &verifyTable<fb::Cmd_GenCmdOption>,
                                     &rootTable<fb::Cmd_GenCmdOption>, req, source, name, out)) {
    responseId = RESPONSE_FAILED_ID;
    return 0;
  }
  if (req->objType() != 1 && req->objType() != 2) {
    return genericFailed(m_cmp, DIA_MAIN_KERNEL, DIA_VERIFY_FAILED, function, responseId, out);
  }
  const motion::core::cmd::CmdTypeID id{static_cast<motion::core::ObjectType>(req->objType()),
                                        req->name() != nullptr ? req->name()->str() : ""};
  motion::core::cmd::IGenericCmdOptionFactory* opts = ext->getGenericCmdOptionFactory();
  if (opts == nullptr) return ::script::manager::SCRIPT_MGR_INTERFACE_MISSING;
  motion::core::cmd::CmdOptionMarshallingFn marshalling;
  // As with commands, a failed lookup and an empty function are both refused before the data is
  // looked at.
  if (::script::manager::isFailure(opts->getMarshalling(id, marshalling)) || !marshalling) {
    return genericFailed(m_cmp, DIA_MAIN_KERNEL, DIA_REFUSED, function, responseId, out);
  }
  if (req->data() == nullptr)
    return genericFailed(m_cmp, DIA_MAIN_KERNEL, DIA_VERIFY_FAILED, function, responseId, out);
  const Variant value = typedValue(req->data());
  motion::core::IObjFactory* objects = ext->getObjFactory();
  // Stays null if there is no object factory or if createObj delivers nothing; both cases are
  // caught by the collector check below.
  motion::core::IAmCreatable* created = nullptr;
  if (objects != nullptr)
    objects->createObj("motion::core::DiagCollector", motion::core::ObjFactoryType::HELPER, created);
  // Takes ownership before the cast, so the object is freed even if it turns out to be no
  // IDiagCollector. collector is a second view of the same object and must not be deleted itself.
  std::unique_ptr<motion::core::IAmCreatable> owner(created);
  // dynamic_cast gives null for a null pointer as well as for an object of another type, so a
  // single test covers every way of not getting a collector.
  auto* collector = dynamic_cast<motion::core::IDiagCollector*>(created);
  if (collector == nullptr) {
    SCRIPT_TRACE_MSG("%s", "create motion::core::DiagCollector has failed!");
    // Nothing was issued: the script must not read this as done.
    return ::script::manager::SCRIPT_MGR_INTERFACE_MISSING;
  }
  motion::core::cmd::IContainer* container = nullptr;
  // Preset to Once, so an option counts for one command unless marshalling sets another type. The
  // kernel receives the value as a plain number.
  motion::core::cmd::CmdOptPermType perm = motion::core::cmd::CmdOptPermType::Once;
  // The collector is passed by reference and is kept alive by owner until the method returns,
  // which covers this call and the kernel call after it.
  if (::script::manager::isFailure(marshalling(&value, container, perm, *collector))) {
    delete container;
    return genericFailed(m_cmp, DIA_MAIN_KERNEL, DIA_REFUSED, function, responseId, out);
  }
  MovGenericCmdOptionFn fn = t->general != nullptr ? t->general->genericCmdOption : nullptr;
  const std::uint32_t result =
      fn != nullptr ? fn(t->handle, &source, name, &id, static_cast<std::int32_t>(perm), container) : 0xF0100001u;
  // Deleted before the result is examined, so the refused and the successful path both release the
  // container once.
  delete container;
  if (::script::manager::isFailure(result)) {
    return genericFailed(m_cmp, DIA_MAIN_KERNEL, DIA_REFUSED, function, responseId, out);
  }
  // out is left alone on success, since an option has no id or value to report.
  responseId = 0x80020B04;
  return 0;
}

}  // namespace motion::script
