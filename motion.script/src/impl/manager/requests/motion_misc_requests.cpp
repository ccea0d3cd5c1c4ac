#include "manager/requests/motion_misc_requests.h"

#include <cstring>
#include <set>

#include "motion/core/i_obj.h"
#include "motion/script/debug_trace.h"

namespace motion::script {

using ::script::manager::ScriptManagerResult;

namespace {
using WaitPrepareFn = std::uint32_t (*)(void*, const CmdSourceInfo*, const char*, std::uint64_t*);
}

std::int32_t MotionMiscRequests::errLevel(const flatbuffers::String* text) {
  if (text == nullptr) return 4;
  static const char* const NAMES[] = {"NONE", "LIGHT", "SEVERE", "CRITICAL"};
  for (std::int32_t i = 0; i < 4; ++i) {
    if (std::strcmp(text->c_str(), NAMES[i]) == 0 && text->size() == std::strlen(NAMES[i])) return i;
  }
  return 4;
}

const char* MotionMiscRequests::cmdStateText(std::uint32_t state) {
  static const char* const TEXTS[] = {"CREATED", "INBUFFER", "PREPARED", "ACTIVE", "DONE", "ABORTED", "OUTDATED"};
  return state < 7 ? TEXTS[state] : "";
}

const char* MotionMiscRequests::getSrcTypeString(std::uint32_t type) {
  static const char* const TEXTS[] = {"NOT_INIT", "BUNDLE_IF", "PLC", "DATALAYER", "SCRIPT", "FILE", "INTERNAL"};
  return type < 7 ? TEXTS[type] : "UNKNOWN";
}

const char* MotionMiscRequests::objTypeText(std::int32_t type) {
  static const char* const TEXTS[] = {"Undefined", "Axis", "Kinematics"};
  return type >= 0 && type < 3 ? TEXTS[type] : "";
}

ScriptManagerResult MotionMiscRequests::handleRequest(const std::string& instance, std::uint32_t requestId,
                                                      const Variant* in, std::uint32_t& responseId, Variant* out) {
  switch (requestId) {
    case 0x20A01:
    case 0x20A02:
    case 0x20A03:
    case 0x20A05:
    case 0x20A06: objCmd(instance, requestId, in, responseId, out); break;
    case 0x20A04: waitPrepare(instance, in, responseId, out); break;
    case 0x20B01:
    case 0x20B02:
    case 0x20B03:
    case 0x20B04: generic(instance, requestId, in, responseId, out); break;
    case 0x21201: cmdState(instance, in, responseId, out); break;
    case 0x21202:
    case 0x21203:
    case 0x21204:
    case 0x21205:
    case 0x21206: objState(instance, requestId, in, responseId, out); break;
    case 0x22001: attachObj(instance, in, responseId, out); break;
    case 0x22002: detachObj(instance, in, responseId, out); break;
    case 0x22003: getObjType(instance, in, responseId, out); break;
    default: return ::script::manager::SCRIPT_MGR_UNKNOWN_REQUEST;
  }
  return 0;
}

void MotionMiscRequests::objCmd(const std::string& instance, std::uint32_t requestId, const Variant* in,
                                std::uint32_t& responseId, Variant* out) {
  const MotionCmdIf2T* t = nullptr;
  CmdSourceInfo source;
  const char* name = nullptr;
  std::uint64_t id = 0;
  std::uint32_t result = 0xF0100001u;
  const MotionCmdIf2GeneralT* general = nullptr;
  if (requestId == 0x20A01) {
    const fb::Misc_SetErrLevel* req = nullptr;
    if (!ReqHelper::getFBCmdData(m_cmp, in, instance, t, req, source, name, out, false)) {
      responseId = RESPONSE_FAILED_ID;
      return;
    }
    general = t->general;
    SCRIPT_TRACE_MSG("create script set error level cmd( Obj= %s; level=%s, file= %s, line= %lu )", name,
                     req->level() != nullptr ? req->level()->c_str() : "", source.name,
                     static_cast<unsigned long>(source.number));
    if (general != nullptr && general->setErrorLevel != nullptr)
      result = general->setErrorLevel(t->handle, &source, name, errLevel(req->level()), &id);
  } else if (requestId == 0x20A02 || requestId == 0x20A03) {
    const fb::Misc_SetOverride* req = nullptr;
    if (!ReqHelper::getFBCmdData(m_cmp, in, instance, t, req, source, name, out, false)) {
      responseId = RESPONSE_FAILED_ID;
      return;
    }
    general = t->general;
    const bool acc = requestId == 0x20A03;
    if (acc) {
      SCRIPT_TRACE_MSG("create script set acceleration override cmd( Obj= %s; value=%f, file= %s, line= %lu )", name,
                       req->value(), source.name, static_cast<unsigned long>(source.number));
    } else {
      SCRIPT_TRACE_MSG("create script set override cmd( Obj= %s; value=%f, file= %s, line= %lu )", name, req->value(),
                       source.name, static_cast<unsigned long>(source.number));
    }
    MovSetFactorFn fn = general == nullptr ? nullptr : acc ? general->setAccOverride : general->setOverride;
    // The kernel refuses a factor that is not finite with the object's
    // diagnosis.
    if (fn != nullptr) result = fn(t->handle, &source, name, req->value(), &id);
  } else {
    const fb::Misc_ForceOverride100* req = nullptr;
    if (!ReqHelper::getFBCmdData(m_cmp, in, instance, t, req, source, name, out, false)) {
      responseId = RESPONSE_FAILED_ID;
      return;
    }
    general = t->general;
    const bool acc = requestId == 0x20A06;
    if (acc) {
      SCRIPT_TRACE_MSG("create script force acc override to 100 percent cmd( Obj= %s; value=%s, file= %s, line= %lu )",
                       name, boolText(req->value()), source.name, static_cast<unsigned long>(source.number));
    } else {
      SCRIPT_TRACE_MSG("create script force override to 100 percent cmd( Obj= %s; value=%s, file= %s, line= %lu )",
                       name, boolText(req->value()), source.name, static_cast<unsigned long>(source.number));
    }
    MovObjFlagCmdFn fn = general == nullptr                ? nullptr
                         : acc ? general->forceAccOverrideTo100Percent
                               : general->forceOverrideTo100Percent;
    if (fn != nullptr) result = fn(t->handle, &source, name, req->value(), &id);
  }
  ReqHelper::cmdFinish(m_cmp, name, instance, result, id, requestId | 0x80000000u, responseId, out);
}

void MotionMiscRequests::waitPrepare(const std::string& instance, const Variant* in, std::uint32_t& responseId,
                                     Variant* out) {
  const MotionCmdIf2T* t = nullptr;
  CmdSourceInfo source;
  const char* name = nullptr;
  if (!ReqHelper::getSimpleCmdData(m_cmp, in, instance, t, source, name, out)) {
    responseId = RESPONSE_FAILED_ID;
    return;
  }
  // The drive-command extension's slot: read once, call only that copy.
  auto fn = t->general != nullptr ? readSlot<WaitPrepareFn>(t->general->waitPrepareCmd) : nullptr;
  if (fn == nullptr) {
    SCRIPT_TRACE_ERR("waitPrepare cmd has not been registered( Obj= %s; file= %s, line= %lu )", name, source.name,
                     static_cast<unsigned long>(source.number));
    ReqHelper::fillErrorFB(m_cmp, out, DIA_MAIN_REQUEST, DIA_NO_COMPONENT, __FILE__, __LINE__, "waitPrepare");
    responseId = RESPONSE_FAILED_ID;
    return;
  }
  SCRIPT_TRACE_MSG("create script wait prepare cmd( Obj= %s; file= %s, line= %lu )", name, source.name,
                   static_cast<unsigned long>(source.number));
  std::uint64_t id = 0;
  const std::uint32_t result = fn(t->handle, &source, name, &id);
  ReqHelper::cmdFinish(m_cmp, name, instance, result, id, 0x80020A04, responseId, out);
}

void MotionMiscRequests::cmdState(const std::string&, const Variant* in, std::uint32_t& responseId, Variant* out) {
  const MotionDataIfT* t = nullptr;
  if (!ReqHelper::getMotionDataIF(m_cmp, t, out) ||
      !ReqHelper::checkFlatbuffer(m_cmp, &verifyTable<fb::State_CmdState>, in, out)) {
    responseId = RESPONSE_FAILED_ID;
    return;
  }
  const auto* req = rootTable<fb::State_CmdState>(in->getData());
  std::uint32_t state = 0;
  MovDataCmdStateFn fn = t->cmd != nullptr ? t->cmd->getCmdState : nullptr;
  const char* name = req->objName() != nullptr ? req->objName()->c_str() : "";
  if (fn == nullptr || fn(t->handle, name, req->cmdId(), &state) != KERNEL_OK) {
    ReqHelper::fillErrorFB(m_cmp, out, DIA_MAIN_KERNEL, DIA_NO_OBJECT, __FILE__, __LINE__, "cmdState");
    responseId = RESPONSE_FAILED_ID;
    return;
  }
  out->setValue(cmdStateText(state));
  responseId = 0x80021201;
}

void MotionMiscRequests::objState(const std::string& instance, std::uint32_t requestId, const Variant* in,
                                  std::uint32_t& responseId, Variant* out) {
  const MotionDataIfT* t = nullptr;
  const char* name = nullptr;
  if (!ReqHelper::getSimpleStateData(m_cmp, in, instance, t, name, out)) {
    responseId = RESPONSE_FAILED_ID;
    return;
  }
  const MotionDataIfCmdT* cmd = t->cmd;
  std::uint32_t result = 0xF0100001u;
  switch (requestId) {
    case 0x21202:
    case 0x21205: {
      double factor = 0;
      MovDataDoubleFn fn = cmd == nullptr ? nullptr : requestId == 0x21202 ? cmd->getOverride : cmd->getAccOverride;
      if (fn != nullptr) result = fn(t->handle, name, &factor);
      if (result == KERNEL_OK) out->setValue(factor);
      break;
    }
    case 0x21203: {
      std::uint64_t id = 0;
      if (cmd != nullptr && cmd->getActCmdData != nullptr)
        result = cmd->getActCmdData(t->handle, name, &id, 0, nullptr, nullptr, nullptr);
      if (result == KERNEL_OK) out->setValue(id);
      break;
    }
    case 0x21204: {
      char buffer[128] = {};
      std::uint32_t type = 0;
      std::uint64_t line = 0;
      if (cmd != nullptr && cmd->getActCmdData != nullptr)
        result = cmd->getActCmdData(t->handle, name, nullptr, sizeof(buffer), buffer, &type, &line);
      if (result == KERNEL_OK) {
        buffer[sizeof(buffer) - 1] = '\0';
        flatbuffers::FlatBufferBuilder builder(1024);
        const auto src = builder.CreateString(buffer);
        const auto typeText = builder.CreateString(getSrcTypeString(type));
        fb::State_ActCmdDataBuilder table(builder);
        table.add_srcName(src);
        table.add_srcType(typeText);
        table.add_srcLine(line);
        builder.Finish(table.Finish());
        out->setFlatbuffers(builder.GetBufferPointer(), builder.GetSize());
      }
      break;
    }
    default: {
      // The kernel answers true for a name that is no motion object.
      const bool stopped = cmd != nullptr && cmd->motionObjectStopped != nullptr &&
                           cmd->motionObjectStopped(t->handle, name) != 0;
      out->setValue(stopped);
      responseId = 0x80021206;
      return;
    }
  }
  if (result != KERNEL_OK) {
    ReqHelper::fillErrorFB(m_cmp, out, DIA_MAIN_KERNEL, DIA_NO_OBJECT, __FILE__, __LINE__, "objState");
    responseId = RESPONSE_FAILED_ID;
    return;
  }
  responseId = requestId | 0x80000000u;
}

void MotionMiscRequests::attachObj(const std::string& instance, const Variant* in, std::uint32_t& responseId,
                                   Variant* out) {
  std::vector<std::string> names;
  if (!ReqHelper::getObjArrayData(m_cmp, in, instance, names, out)) {
    responseId = RESPONSE_FAILED_ID;
    return;
  }
  std::lock_guard lock(m_attachMutex);
  const ScriptMgrIfT* mgr = m_cmp->getScriptMgrIf();
  if (mgr == nullptr || mgr->attachObject == nullptr || mgr->getAttachedObjects == nullptr ||
      mgr->getInstances == nullptr) {
    ReqHelper::fillErrorFB(m_cmp, out, DIA_MAIN_REQUEST, DIA_NO_COMPONENT, __FILE__, __LINE__, "attachObj");
    responseId = RESPONSE_FAILED_ID;
    return;
  }
  std::vector<std::string> instances;
  if (!::script::manager::isFailure(mgr->getInstances(mgr->handle, instances))) {
    for (const std::string& other : instances) {
      if (other == instance) continue;
      std::set<std::string> attached;
      if (::script::manager::isFailure(mgr->getAttachedObjects(mgr->handle, other, attached))) continue;
      for (const std::string& name : names) {
        if (attached.count(name) != 0) {
          const std::string text = "Object '" + name + "' is already attached to instance '" + other + "'";
          ReqHelper::fillErrorFB(m_cmp, out, DIA_MAIN_REQUEST, DIA_ATTACHED_ELSEWHERE, text.c_str(), __FILE__,
                                 __LINE__, "attachObj");
          responseId = RESPONSE_FAILED_ID;
          return;
        }
      }
    }
  }
  // An instance the script manager does not know gets nothing attached;
  // the script is told instead of finding its objects missing later.
  for (const std::string& name : names) {
    if (::script::manager::isFailure(mgr->attachObject(mgr->handle, instance, name))) {
      for (const std::string& undo : names) mgr->detachObject(mgr->handle, instance, undo);
      const std::string text = " (instance '" + instance + "')";
      ReqHelper::fillErrorFB(m_cmp, out, DIA_MAIN_REQUEST, DIA_NOT_ATTACHED, text.c_str(), __FILE__, __LINE__,
                             "attachObj");
      responseId = RESPONSE_FAILED_ID;
      return;
    }
  }
  responseId = 0x80022001;
}

void MotionMiscRequests::detachObj(const std::string& instance, const Variant* in, std::uint32_t& responseId,
                                   Variant* out) {
  std::vector<std::string> names;
  if (!ReqHelper::getObjArrayData(m_cmp, in, instance, names, out)) {
    responseId = RESPONSE_FAILED_ID;
    return;
  }
  std::lock_guard lock(m_attachMutex);
  const ScriptMgrIfT* mgr = m_cmp->getScriptMgrIf();
  if (mgr == nullptr || mgr->detachObject == nullptr) {
    ReqHelper::fillErrorFB(m_cmp, out, DIA_MAIN_REQUEST, DIA_NO_COMPONENT, __FILE__, __LINE__, "detachObj");
    responseId = RESPONSE_FAILED_ID;
    return;
  }
  for (const std::string& name : names) mgr->detachObject(mgr->handle, instance, name);
  responseId = 0x80022002;
}

void MotionMiscRequests::getObjType(const std::string&, const Variant* in, std::uint32_t& responseId, Variant* out) {
  const MotionSysIf2T* sys = nullptr;
  if (!ReqHelper::getMotionSysIF(m_cmp, sys, out)) {
    responseId = RESPONSE_FAILED_ID;
    return;
  }
  if (in == nullptr || in->getType() != comm::datalayer::VariantType::STRING || in->getString() == nullptr) {
    ReqHelper::fillErrorFB(m_cmp, out, DIA_MAIN_REQUEST, DIA_NOT_STRING, __FILE__, __LINE__, "getObjType");
    responseId = RESPONSE_FAILED_ID;
    return;
  }
  GetMotionObjectFn getObject = sysGetMotionObject(sys);
  motion::core::IObj* obj = getObject != nullptr ? getObject(sys->head[0], in->getString()) : nullptr;
  if (obj == nullptr) {
    ReqHelper::fillErrorFB(m_cmp, out, DIA_MAIN_KERNEL, DIA_NO_OBJECT, __FILE__, __LINE__, "getObjType");
    responseId = RESPONSE_FAILED_ID;
    return;
  }
  out->setValue(objTypeText(static_cast<std::int32_t>(obj->getObjectType())));
  responseId = 0x80022003;
}

void MotionMiscRequests::generic(const std::string&, std::uint32_t, const Variant*, std::uint32_t& responseId,
                                 Variant* out) {
  // Not served by this build: refused, never answered as done.
  ReqHelper::fillErrorFB(m_cmp, out, DIA_MAIN_REQUEST, DIA_NO_TABLE, " (generic commands not available)", __FILE__,
                         __LINE__, "generic");
  responseId = RESPONSE_FAILED_ID;
}

}  // namespace motion::script
