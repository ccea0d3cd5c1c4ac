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
    case 0x20B04: {
      m_missingFactory = false;
      generic(instance, requestId, in, responseId, out);
      // A missing factory is the one answer without a table.
      if (m_missingFactory) return ::script::manager::SCRIPT_MGR_INTERFACE_MISSING;
      break;
    }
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
  // the script is told instead of finding its objects missing later. The
  // undo leaves what the instance held before this request.
  std::set<std::string> held;
  mgr->getAttachedObjects(mgr->handle, instance, held);
  for (auto it = names.begin(); it != names.end(); ++it) {
    if (::script::manager::isFailure(mgr->attachObject(mgr->handle, instance, *it))) {
      for (auto undo = names.begin(); undo != it; ++undo) {
        if (held.count(*undo) == 0 && mgr->detachObject != nullptr) mgr->detachObject(mgr->handle, instance, *undo);
      }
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

namespace {

// Served by requests of their own; sorted ascending by byte value.
const std::vector<std::string> HARD_CODED_CMDS = {"ProbeAbortEx", "ProbeEx", "WaitPrepare"};
const std::vector<std::string> HARD_CODED_OPTIONS = {"ActivePlane", "Blend",   "ContMotion", "FeedGroup", "KinAxsDynLim",
                                                     "MCSAdd",      "MCSBase", "MCSOri",     "PCS",       "PCSTool",
                                                     "PolyTrans",   "SafeZones", "ToolLengths"};

// The typed value of a generic command's parameters.
Variant typedValue(const flatbuffers::Vector<std::uint8_t>* data) {
  Variant value;
  if (data == nullptr || data->size() < 4) return value;
  const std::uint8_t* bytes = data->data();
  const std::uint32_t code = static_cast<std::uint32_t>(bytes[0]) | (static_cast<std::uint32_t>(bytes[1]) << 8) |
                             (static_cast<std::uint32_t>(bytes[2]) << 16) |
                             (static_cast<std::uint32_t>(bytes[3]) << 24);
  const std::uint8_t* body = bytes + 4;
  const std::size_t size = data->size() - 4;
  using T = comm::datalayer::VariantType;
  if (code > 29) return value;
  const T type = static_cast<T>(code);
  auto scalar = [&](auto sample) {
    decltype(sample) v{};
    std::memcpy(&v, body, std::min(size, sizeof(v)));
    value.setValue(v);
  };
  switch (type) {
    case T::BOOL8: {
      value.setValue(size > 0 && body[0] != 0);
      break;
    }
    case T::INT8: scalar(std::int8_t{}); break;
    case T::UINT8: scalar(std::uint8_t{}); break;
    case T::INT16: scalar(std::int16_t{}); break;
    case T::UINT16: scalar(std::uint16_t{}); break;
    case T::INT32: scalar(std::int32_t{}); break;
    case T::UINT32: scalar(std::uint32_t{}); break;
    case T::INT64: scalar(std::int64_t{}); break;
    case T::UINT64: scalar(std::uint64_t{}); break;
    case T::FLOAT32: scalar(float{}); break;
    case T::FLOAT64: scalar(double{}); break;
    case T::STRING: value.setValue(std::string(reinterpret_cast<const char*>(body), strnlen(reinterpret_cast<const char*>(body), size))); break;
    case T::ARRAY_STRING: {
      std::vector<std::string> texts;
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
    case T::FLATBUFFERS: value.setFlatbuffers(body, size); break;
    default: {
      const std::size_t element = Variant::getElementSize(type);
      if (Variant::isBufferType(type) && element > 0) value.setArray(type, body, size / element);
      break;
    }
  }
  return value;
}

}  // namespace

void MotionMiscRequests::generic(const std::string& instance, std::uint32_t requestId, const Variant* in,
                                 std::uint32_t& responseId, Variant* out) {
  auto fail = [&](std::uint32_t main, std::uint32_t detailed, const char* function) {
    ReqHelper::fillErrorFB(m_cmp, out, main, detailed, __FILE__, __LINE__, function);
    responseId = RESPONSE_FAILED_ID;
  };
  const char* function = requestId == 0x20B01   ? "listRegisteredCmds"
                         : requestId == 0x20B02 ? "getCmdInfo"
                         : requestId == 0x20B03 ? "genericCmd"
                                                : "genericCmdOption";
  if (m_cmp == nullptr) return fail(DIA_MAIN_REQUEST, DIA_NO_COMPONENT, function);
  motion::core::IMotionExt* ext = m_cmp->getMotionExt();
  const MotionCmdIf2T* t = m_cmp->getMotionCmdIf();
  if (ext == nullptr || (requestId >= 0x20B03 && t == nullptr)) return fail(DIA_MAIN_REQUEST, DIA_NO_TABLE, function);
  if (requestId == 0x20B01 || requestId == 0x20B02) {
    const bool list = requestId == 0x20B01;
    if (!ReqHelper::checkFlatbuffer(m_cmp,
                                    list ? &verifyTable<fb::Misc_ListRegisteredCmdsOptions>
                                         : &verifyTable<fb::Misc_CmdOptionInfoReq>,
                                    in, out)) {
      return fail(DIA_MAIN_REQUEST, DIA_NOT_FLATBUFFERS, function);
    }
    std::int8_t objType = 0, kind = 0;
    std::string name;
    if (list) {
      const auto* req = rootTable<fb::Misc_ListRegisteredCmdsOptions>(in->getData());
      objType = req->objType();
      kind = req->kind();
    } else {
      const auto* req = rootTable<fb::Misc_CmdOptionInfoReq>(in->getData());
      objType = req->objType();
      kind = req->kind();
      name = req->name() != nullptr ? req->name()->str() : "";
    }
    if (objType != 1 && objType != 2) return fail(DIA_MAIN_KERNEL, DIA_VERIFY_FAILED, function);
    if (kind < 1 || kind > 4) return fail(DIA_MAIN_KERNEL, DIA_VERIFY_FAILED, function);
    const auto type = static_cast<motion::core::ObjectType>(objType);
    motion::core::cmd::IGenericCmdFactory* cmds = kind == 1 ? ext->getGenericCmdFactory() : nullptr;
    motion::core::cmd::IGenericCmdOptionFactory* opts = kind != 1 ? ext->getGenericCmdOptionFactory() : nullptr;
    if (cmds == nullptr && opts == nullptr) {
      if (!list && kind != 1) SCRIPT_TRACE_ERR("%s", "cmdOptionFactory is NULL");
      // The request's own answer: no table, the interface is missing.
      m_missingFactory = true;
      return;
    }
    if (list) {
      std::vector<std::string> names;
      if (kind == 1) {
        names = cmds->getAllCmdNames(type);
      } else if (kind == 2) {
        names = opts->getAllCmdOptionNames(type);
      } else {
        names = opts->getAllCmdOptionNames(
            type, kind == 3 ? motion::core::cmd::CmdOptPermType::Once : motion::core::cmd::CmdOptPermType::PermOn);
      }
      std::sort(names.begin(), names.end());
      const std::vector<std::string>& excluded = kind == 1 ? HARD_CODED_CMDS : HARD_CODED_OPTIONS;
      std::vector<std::string> remaining;
      std::set_difference(names.begin(), names.end(), excluded.begin(), excluded.end(), std::back_inserter(remaining));
      out->setValue(remaining);
      responseId = 0x80020B01;
      return;
    }
    const motion::core::cmd::CmdTypeID id{type, name};
    std::string bfbs, description;
    const std::uint32_t r1 = cmds != nullptr ? cmds->getBfbs(id, bfbs) : opts->getBfbs(id, bfbs);
    const std::uint32_t r2 =
        ::script::manager::isFailure(r1) ? r1
        : cmds != nullptr               ? cmds->getDescription(id, description)
                                        : opts->getDescription(id, description);
    if (::script::manager::isFailure(r1) || ::script::manager::isFailure(r2)) {
      return fail(DIA_MAIN_KERNEL, DIA_NO_OBJECT, function);
    }
    flatbuffers::FlatBufferBuilder builder(1024);
    const auto b = builder.CreateString(bfbs);
    const auto d = builder.CreateString(description);
    builder.Finish(fb::CreateMisc_CmdOptionInfo(builder, b, d));
    out->setFlatbuffers(builder.GetBufferPointer(), builder.GetSize());
    responseId = 0x80020B02;
    return;
  }
  // 0x20B03 and 0x20B04: a generic command or option.
  const fb::Cmd_GenCmdOption* req = nullptr;
  CmdSourceInfo source;
  const char* name = nullptr;
  if (!ReqHelper::getFBMotionExtData(m_cmp, in, instance, &verifyTable<fb::Cmd_GenCmdOption>,
                                     &rootTable<fb::Cmd_GenCmdOption>, req, source, name, out)) {
    responseId = RESPONSE_FAILED_ID;
    return;
  }
  if (req->objType() != 1 && req->objType() != 2) return fail(DIA_MAIN_KERNEL, DIA_VERIFY_FAILED, function);
  const motion::core::cmd::CmdTypeID id{static_cast<motion::core::ObjectType>(req->objType()),
                                        req->name() != nullptr ? req->name()->str() : ""};
  if (requestId == 0x20B04) return genericOption(ext, t, source, name, id, req, responseId, out);
  motion::core::cmd::IGenericCmdFactory* cmds = ext->getGenericCmdFactory();
  if (cmds == nullptr) {
    m_missingFactory = true;
    return;
  }
  motion::core::cmd::CmdMarshallingFn marshalling;
  if (::script::manager::isFailure(cmds->getMarshalling(id, marshalling)) || !marshalling) {
    return fail(DIA_MAIN_KERNEL, DIA_REFUSED, function);
  }
  if (req->data() == nullptr) return fail(DIA_MAIN_KERNEL, DIA_VERIFY_FAILED, function);
  const Variant value = typedValue(req->data());
  motion::core::cmd::IContainer* container = nullptr;
  bool flag = true;
  if (::script::manager::isFailure(marshalling(&value, container, flag))) {
    delete container;
    return fail(DIA_MAIN_KERNEL, DIA_REFUSED, function);
  }
  std::uint64_t cmdId = 0;
  MovGenericCmdFn fn = t->general != nullptr ? t->general->genericCmd : nullptr;
  const std::uint32_t result = fn != nullptr ? fn(t->handle, &source, name, &id, container, flag, &cmdId) : 0xF0100001u;
  delete container;
  if (!::script::manager::isFailure(result)) {
    out->setValue(cmdId);
    responseId = 0x80020B03;
  } else if (result == KERNEL_PREP_LIMIT) {
    SCRIPT_TRACE_MSG(" --> cmd send failed, preparation limit reached! requestID is %lu", 0x80020B03ul);
    responseId = RESPONSE_PREP_LIMIT_ID;
    out->setValue(PREP_LIMIT_VALUE);
  } else {
    fail(DIA_MAIN_KERNEL, DIA_REFUSED, function);
  }
}

}  // namespace motion::script
namespace motion::script {

thread_local bool MotionMiscRequests::m_missingFactory = false;

void MotionMiscRequests::genericOption(motion::core::IMotionExt* ext, const MotionCmdIf2T* t,
                                       const CmdSourceInfo& source, const char* name,
                                       const motion::core::cmd::CmdTypeID& id, const fb::Cmd_GenCmdOption* req,
                                       std::uint32_t& responseId, Variant* out) {
  auto fail = [&](std::uint32_t detailed) {
    ReqHelper::fillErrorFB(m_cmp, out, DIA_MAIN_KERNEL, detailed, __FILE__, __LINE__, "genericCmdOption");
    responseId = RESPONSE_FAILED_ID;
  };
  motion::core::cmd::IGenericCmdOptionFactory* opts = ext->getGenericCmdOptionFactory();
  if (opts == nullptr) {
    m_missingFactory = true;
    return;
  }
  motion::core::cmd::CmdOptionMarshallingFn marshalling;
  if (::script::manager::isFailure(opts->getMarshalling(id, marshalling)) || !marshalling) return fail(DIA_REFUSED);
  if (req->data() == nullptr) return fail(DIA_VERIFY_FAILED);
  const Variant value = typedValue(req->data());
  motion::core::IObjFactory* objects = ext->getObjFactory();
  motion::core::IAmCreatable* created = nullptr;
  if (objects != nullptr) objects->createObj("motion::core::DiagCollector", motion::core::ObjFactoryType::HELPER, created);
  std::unique_ptr<motion::core::IAmCreatable> owner(created);
  auto* collector = dynamic_cast<motion::core::IDiagCollector*>(created);
  if (collector == nullptr) {
    SCRIPT_TRACE_MSG("%s", "create motion::core::DiagCollector has failed!");
    // Nothing was issued: the script must not read this as done.
    m_missingFactory = true;
    return;
  }
  motion::core::cmd::IContainer* container = nullptr;
  motion::core::cmd::CmdOptPermType perm = motion::core::cmd::CmdOptPermType::Once;
  if (::script::manager::isFailure(marshalling(&value, container, perm, collector))) {
    delete container;
    return fail(DIA_REFUSED);
  }
  MovGenericCmdOptionFn fn = t->general != nullptr ? t->general->genericCmdOption : nullptr;
  const std::uint32_t result =
      fn != nullptr ? fn(t->handle, &source, name, &id, static_cast<std::int32_t>(perm), container) : 0xF0100001u;
  delete container;
  if (::script::manager::isFailure(result)) return fail(DIA_REFUSED);
  responseId = 0x80020B04;
}

}  // namespace motion::script
