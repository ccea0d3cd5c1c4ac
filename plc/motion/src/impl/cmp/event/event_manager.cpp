#include "plc/cmp/motion/event_manager.h"

#include "motion/core/dia/i_dia.h"
#include "plc/cmp/motion/debug_trace.h"
#include "plc/cmp/motion/frame.h"
#include "plc/runtime/plc_app.h"

namespace plc::cmp::motion {

namespace {
constexpr const char* FILE_NAME = "event_manager";
using GetDiagObjFn = ::motion::core::dia::IDia* (*)(void*, const char*);
using SetObjErrorLevelFn = ::motion::core::MotionResult (*)(void*, ::motion::core::ObjectType, ::motion::core::ErrLevel);
constexpr uint32_t SYS_NOTHING_CHANGED = 0x00100001u;
}  // namespace

EventManager::EventHandle EventManager::m_eventHandles[3] = {{RTS_INVALID_HANDLE, 0x00010003u, 2},
                                                            {RTS_INVALID_HANDLE, 0x00010005u, 2},
                                                            {RTS_INVALID_HANDLE, 0x0008001Cu, 2}};
std::mutex EventManager::m_appsMutex;
std::vector<std::string> EventManager::m_appsWithMotion;
std::atomic<bool> EventManager::m_forceEventReaction{false};

MotionImports& imports() {
  static MotionImports i;
  return i;
}

EventManager* EventManager::getInstance() {
  static EventManager manager;
  return &manager;
}

RTS_RESULT EventManager::registerPlcEvents() {
  auto* open = imports().eventOpen.load();
  if (open == nullptr) {
    PLC_MOV_ERR(FILE_NAME, "Check EventOpen returned nullptr");
    return ERR_NOTINITIALIZED;
  }
  for (EventHandle& e : m_eventHandles) {
    RTS_RESULT r = ERR_OK;
    e.handle = open(e.eventId, e.provider, &r);
    if (r != ERR_OK) {
      PLC_MOV_ERR(FILE_NAME, "Failed to create handle for event: ");
      return r;
    }
  }
  auto* reg = imports().eventRegisterCallbackFunction.load();
  if (reg == nullptr) {
    PLC_MOV_ERR(FILE_NAME, "Check EventRegisterCallbackFunction returned nullptr");
    return ERR_NOTINITIALIZED;
  }
  for (EventHandle& e : m_eventHandles) {
    const RTS_RESULT r = reg(e.handle, &EventManager::eventCallbackFunctions, 0);
    if (r != ERR_OK) {
      PLC_MOV_ERR(FILE_NAME, "Failed to register callback function for event: %llu",
                  static_cast<unsigned long long>(e.eventId));
      return r;
    }
  }
  return ERR_OK;
}

RTS_RESULT EventManager::unregisterPlcEvents() {
  auto* unreg = imports().eventUnregisterCallbackFunction.load();
  if (unreg == nullptr) {
    PLC_MOV_ERR(FILE_NAME, "Check EventUnregisterCallbackFunction() returned nullptr.");
    return ERR_NOTINITIALIZED;
  }
  for (EventHandle& e : m_eventHandles)
    if (e.handle != RTS_INVALID_HANDLE) (void)unreg(e.handle, &EventManager::eventCallbackFunctions);
  auto* close = imports().eventClose.load();
  if (close == nullptr) {
    PLC_MOV_ERR(FILE_NAME, "Check EventClose() returned nullptr.");
    return ERR_NOTINITIALIZED;
  }
  for (EventHandle& e : m_eventHandles) {
    const RTS_RESULT r = close(e.handle);
    if (r != ERR_OK) {
      PLC_MOV_ERR(FILE_NAME, "Failed to close event!");
      return r;
    }
  }
  return ERR_OK;
}

bool EventManager::checkMotionApp(EventParam* param) {
  const char* nullText = nullptr;
  switch (param->usParamId) {
    case 2: nullText = "cmpAppStop is nullptr"; break;
    case 8: nullText = "cmpAppException is nullptr"; break;
    case 1: nullText = "cmpAppReset is nullptr"; break;
    default: return false;
  }
  if (param->pParameter == nullptr) {
    PLC_MOV_ERR(FILE_NAME, "%s", nullText);
    return false;
  }
  const APPLICATION* app = static_cast<const EVTPARAM_CmpApp*>(param->pParameter)->pApp;
  if (app == nullptr) {
    PLC_MOV_ERR(FILE_NAME, "appData is nullptr");
    return false;
  }
  // The runtime's record ends its name within the record.
  const std::string name(app->szName, strnlen(app->szName, sizeof app->szName));
  {
    std::lock_guard lock(m_appsMutex);
    bool found = false;
    for (const auto& a : m_appsWithMotion) found = found || a == name;
    if (!found) return false;
  }
  PLC_MOV_MSG(FILE_NAME, "App with motion will react on the event: %s", name.c_str());
  return true;
}

void EventManager::addToMotionAppList(const std::string& name) {
  std::lock_guard lock(m_appsMutex);
  for (const auto& a : m_appsWithMotion)
    if (a == name) return;
  PLC_MOV_MSG(FILE_NAME, "Added this app to the list of motion-apps: %s", name.c_str());
  m_appsWithMotion.push_back(name);
}

::motion::core::MotionResult EventManager::reactionSetMotionObjectsErrLvl(::motion::core::ErrLevel level) {
  Frame::SysUse table(Frame::getInstance()->sys());
  void* const* group = sysGroup(table.get(), SYS_GROUP_DIAGNOSIS);
  auto set = group != nullptr ? reinterpret_cast<SetObjErrorLevelFn>(group[SYS_DIAG_SET_OBJ_ERROR_LEVEL]) : nullptr;
  if (set == nullptr) return 0xF010000Eu;
  return set(table->head[0], ::motion::core::ObjectType::Undefined, level);
}

void EventManager::eventCallbackFunctions(EventParam* param) {
  EventManager* self = getInstance();
  if (param == nullptr) {
    PLC_MOV_ERR(FILE_NAME, "pEventParam is nullptr");
    return;
  }
  if (param->CmpIdProvider != 2) {
    PLC_MOV_ERR(FILE_NAME, "Unknown event provider: %lu", static_cast<unsigned long>(param->CmpIdProvider));
    return;
  }
  const bool forced = self->m_forceEventReaction.load();
  if (!forced && !self->checkMotionApp(param)) return;
  Frame::SysUse table(Frame::getInstance()->sys());
  void* const* group = sysGroup(table.get(), SYS_GROUP_DIAGNOSIS);
  auto getDiagObj = group != nullptr ? reinterpret_cast<GetDiagObjFn>(group[SYS_DIAG_GET_DIAG_OBJ]) : nullptr;
  if (getDiagObj == nullptr) {
    PLC_MOV_WARN(FILE_NAME,
                 "plc event reaction requested without valid instance of motion system component! EventId: 0x%08X ",
                 static_cast<unsigned>(param->EventId));
    return;
  }
  ::motion::core::dia::IDia* dia = getDiagObj(table->head[0], nullptr);
  if (dia == nullptr) {
    PLC_MOV_ERR(FILE_NAME, "diagObj is nullptr");
    return;
  }
  uint32_t detailed = 0;
  switch (param->EventId) {
    case 0x00010003u: detailed = 0x0C570300u; break;
    case 0x00010005u: detailed = 0x0C570301u; break;
    case 0x0008001Cu: detailed = 0x0C570302u; break;
    default:
      PLC_MOV_ERR(FILE_NAME, "unhandled plc event: %lu", static_cast<unsigned long>(param->EventId));
      return;
  }
  if (self->reactionSetMotionObjectsErrLvl(::motion::core::ErrLevel::LIGHT) == SYS_NOTHING_CHANGED) return;
  ::motion::core::dia::CmdSourceInfo source{::motion::core::dia::CmdSourceType::PLC, 0, nullptr};
  dia->setNewDiag(0x090F6010u, detailed, source, FILE_NAME, "eventCallbackFunctions", __LINE__, "%s", "");
  dia->sendDiagnosis(FILE_NAME, "eventCallbackFunctions", __LINE__);
  if (forced)
    PLC_MOV_WARN(FILE_NAME, "Forced reaction to plc event (EventId: 0x%08X), due to prior plc data error %08X.",
                 static_cast<unsigned>(param->EventId), 0x090F0400u);
}

}  // namespace plc::cmp::motion
