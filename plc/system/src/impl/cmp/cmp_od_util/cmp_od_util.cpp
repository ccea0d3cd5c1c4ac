#include "plc/system/cmp_od_util.h"
#include "impl/cmp/cmp_od_util/cmp_od_util_wait.h"

#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <map>
#include <regex>
#include <string>

#include "impl/cmp/common/cmp_common.h"
#include "plc/runtime/plc_app.h"
#include "plc/runtime/plc_system.h"
#include "plc/runtime/plc_varacc.h"
#include "plc/system/datalayer_client.h"
#include "plc/system/framework_event_handler.h"
#include "plc/system/plc_system_c.h"

namespace plc::system {

namespace {

cmp::RuntimeServices g_services;
RTS_HANDLE g_eventLogAdd = cmp::EVENT_HANDLE_NONE;
RTS_HANDLE g_eventPrepareLoadBootproject = cmp::EVENT_HANDLE_NONE;
RTS_HANDLE g_eventResetDone = cmp::EVENT_HANDLE_NONE;
RTS_HANDLE g_additionalAdapterInfo = cmp::EVENT_HANDLE_NONE;
RTS_HANDLE g_overloadTargetIdent = cmp::EVENT_HANDLE_NONE;
std::atomic<bool> g_bootprojectDelayed{false};
std::atomic<bool> g_abortWaits{false};

constexpr size_t LOG_TEXT_SIZE = 160;

const std::map<int32_t, uint32_t>& detailedDiagnosisMap() {
  static const std::map<int32_t, uint32_t> map = [] {
    std::map<int32_t, uint32_t> built;
    const std::pair<int32_t, int32_t> ranges[] = {{0x10, 0x1E}, {0x21, 0x26}, {0x50, 0x59}, {0x100, 0x105},
                                                  {0x150, 0x157}};
    for (const auto& [first, last] : ranges)
      for (int32_t code = first; code <= last; ++code) built.emplace(code, 0x0C281000u + static_cast<uint32_t>(code));
    built.emplace(0x100D0001, 0x0C281201u);
    built.emplace(0x1000, 0x0C281202u);
    built.emplace(0x2000, 0x0C281203u);
    return built;
  }();
  return map;
}

std::string cleanText(const std::string& text) {
  static const std::regex tag("<.*?>", std::regex::ECMAScript);
  return std::regex_replace(text, tag, "");
}

bool parsePart(const std::string& text, uint32_t& value) {
  if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos) return false;
  errno = 0;
  const unsigned long long parsed = strtoull(text.c_str(), nullptr, 10);
  if (errno != 0 || parsed > 0xFFFFFFFFull) return false;
  value = static_cast<uint32_t>(parsed);
  return true;
}

bool getTargetVersion(const std::string& text, RTS_UI32& version) {
  if (text.empty()) {
    version = TARGET_VERSION_DEFAULT;
    return true;
  }
  const size_t first = text.find('.');
  const size_t second = first == std::string::npos ? std::string::npos : text.find('.', first + 1);
  uint32_t a = 0, b = 0, c = 0;
  bool valid = second != std::string::npos;
  if (valid) {
    const size_t dash = text.find('-', second + 1);
    valid = parsePart(text.substr(0, first), a) && parsePart(text.substr(first + 1, second - first - 1), b) &&
            parsePart(text.substr(second + 1, dash == std::string::npos ? std::string::npos : dash - second - 1), c);
  }
  if (!valid) {
    g_rtTrace.write(TraceLevel::error, __FILE_NAME__, "getTargetVersion", __LINE__, "Invalid version string '%s'",
                    text.c_str());
    return false;
  }
  version = a * (1u << 24) + b * (1u << 16) + c * (1u << 8);
  return true;
}

void diagnose(uint32_t mainCode, uint32_t detailed, const char* name, const std::string& cleaned) {
  cmp::sendDiagnosis(2, mainCode, detailed, "plc", TRACE_UNIT, __FILE_NAME__, __func__, __LINE__, "<%s> %s", name,
                     cleaned.c_str());
}

void writeExceptionsToDiagnostics(const EVTPARAM_LogAdd* entry, const char* name, const std::string& cleaned) {
  uint32_t detailed = 0;
  if (entry->iInfoId == 3) {
    const auto& map = detailedDiagnosisMap();
    const auto found = map.find(static_cast<int32_t>(entry->iErrorId));
    if (found != map.end()) detailed = found->second;
  }
  diagnose(0x0A0F0002u, detailed, name, cleaned);
}

void cmpOdUtilEventCallbackFunction(EventParam* param) {
  if (param == nullptr) {
    PLC_TRACE_ERROR("EventParam is nullptr. rtsResult:0x%08X", ERR_INVALID_HANDLE);
    return;
  }
  if (param->usParamId != 1 || param->usVersion < 2) {
    PLC_TRACE_ERROR("Component ID (0x%04X <-> 0x%04X) or version (0x%04X <-> 0x%04X) for event 'EVT_LogAdd' does not fit",
                    param->usParamId, 1u, param->usVersion, 2u);
    return;
  }
  const auto* entry = static_cast<const EVTPARAM_LogAdd*>(param->pParameter);
  if (entry == nullptr) return;
  char text[LOG_TEXT_SIZE] = {};
  const char* format = entry->pszInfo != nullptr ? entry->pszInfo : "";
  if (entry->pArgs != nullptr) {
    // A copy: other callbacks of the event read the same arguments.
    va_list args;
    va_copy(args, *entry->pArgs);
    CMUtlvsnprintf(text, sizeof(text), format, args);
    va_end(args);
  } else {
    strncpy(text, format, sizeof(text) - 1);
  }
  const std::string cleaned = cleanText(text);
  char name[30] = {};
  const RTS_RESULT nameResult = CMGetCmpName(entry->cmpId, name, sizeof(name));
  if (nameResult != ERR_OK) {
    PLC_TRACE_WARNING("Calling CMGetCmpName() for component ID 0x%08X failed. rtsResult:0x%08X", entry->cmpId,
                      nameResult);
    name[0] = '\0';
  }
  switch (entry->iClassId & 0x1F) {
    case LOG_INFO:
      diagnose(0x0A0A0001u, 0, name, cleaned);
      break;
    case LOG_WARNING:
      diagnose(0x0A0E0001u, 0, name, cleaned);
      break;
    case LOG_ERROR:
      if (entry->cmpId == PLC_CMPID_APP && entry->iInfoId == 9)
        writeExceptionsToDiagnostics(entry, name, cleaned);
      else
        diagnose(0x0A0E0002u, 0, name, cleaned);
      break;
    case LOG_EXCEPTION:
      if (entry->cmpId == PLC_CMPID_APP && entry->iInfoId == 35)
        diagnose(0x0A0E0001u, 0, name, cleaned);
      else
        writeExceptionsToDiagnostics(entry, name, cleaned);
      break;
    case LOG_DEBUG:
      PLC_TRACE_MESSAGE("PLC Log DEBUG <%s> %s", name, text);
      break;
    default:
      PLC_TRACE_ERROR("PLC Class ID 0x%08X invalid. rtsResult:0x%08X  %s", static_cast<unsigned>(entry->iClassId),
                      ERR_INVALIDID, text);
      break;
  }
}

// Sleeps 100 ms; false once the runtime's exit has begun.
bool pause() {
  if (g_abortWaits.load()) return false;
  SysTaskWaitSleep(RTS_INVALID_HANDLE, 100);
  return !g_abortWaits.load();
}

void callbackFunction(EventParam* param) {
  if (param == nullptr || param->CmpIdProvider != PLC_CMPID_APP || param->EventId != EVT_PrepareLoadBootproject ||
      param->usVersion == 0 || g_bootprojectDelayed.load())
    return;
  const RTS_UI32 start = SysTimeGetMs();
  RTS_UI32 last = start;
  bool running = true;
  while (running && !FrameworkEventHandler::isFramworkStarted()) running = pause();
  last = SysTimeGetMs();
  while (running) {
    std::string state;
    DatalayerClient::getInstance()->getCelixStateOfPlcNodes(state);
    if (state.empty()) {
      PLC_TRACE_MESSAGE("Celix bundle 'plc.nodes' not present.");
      break;
    }
    last = SysTimeGetMs();
    if (state == "TRACKING_OPTIONAL") {
      PLC_TRACE_MESSAGE("Celix bundle 'plc.nodes' started.");
      break;
    }
    running = pause();
  }
  // The runtime's exit ends the waits; the boot projects are not loaded then.
  if (!running) return;
  LogAdd(PLC_STD_LOGGER, CMP_OD_UTIL_CMP_ID, LOG_DEBUG, 0, 0, "Loading bootprojects delayed for %u ms", last - start);
  PLC_TRACE_MESSAGE("Loading bootprojects delayed for %u ms", last - start);
  g_bootprojectDelayed.store(true);
}

bool checkIdentEvent(EventParam* param, RTS_UI32 provider, RTS_UI16 paramId) {
  if (param == nullptr) {
    PLC_TRACE_ERROR("EventParam is nullptr.");
    return false;
  }
  if (param->CmpIdProvider != provider) {
    PLC_TRACE_ERROR("Wrong component ID (0x%04X)", param->CmpIdProvider);
    return false;
  }
  if (param->usParamId != paramId) {
    PLC_TRACE_ERROR("Wrong parameter ID (0x%04X)", param->usParamId);
    return false;
  }
  if (param->usVersion == 0) {
    PLC_TRACE_ERROR("Wrong parameter version (0x%04X)", param->usVersion);
    return false;
  }
  if (param->pParameter == nullptr) {
    PLC_TRACE_ERROR("pParameter is nullptr.");
    return false;
  }
  return true;
}

void callbackFunctionAdditionalAdapterInfo(EventParam* param) {
  if (!checkIdentEvent(param, PLC_CMPID_SYSSOCKET, 3)) return;
  auto* adapter = static_cast<EVTPARAM_AdapterInfo*>(param->pParameter);
  char address[32] = {};
  if (SysSockInetNtoa(&adapter->ulIpAddress, address, sizeof(address)) != ERR_OK) {
    PLC_TRACE_ERROR("Failed to convert IP address.");
    return;
  }
  if (strcmp(address, "127.0.0.1") == 0) return;
  std::string kind;
  DatalayerClient::getInstance()->getKindOfIpAddress(address, kind);
  if (kind == "dynamic") {
    adapter->ulFlags = (adapter->ulFlags | 4u) & ~8u;
  } else if (kind == "fix" || kind == "static") {
    adapter->ulFlags = (adapter->ulFlags | 8u) & ~4u;
  }
}

void callbackFunctionOverloadTargetIdent(EventParam* param) {
  if (!checkIdentEvent(param, PLC_CMPID_SYSTARGET, 2)) return;
  auto* ident = static_cast<EVTPARAM_TargetIdent*>(param->pParameter);
  std::string serial;
  DatalayerClient::getInstance()->getSerialNumber(serial);
  if (!serial.empty()) {
    memset(ident->szSerialNumber, 0, sizeof(ident->szSerialNumber));
    memcpy(ident->szSerialNumber, serial.data(), std::min<size_t>(serial.size(), 63));
  }
  std::string text;
  DatalayerClient::getInstance()->getAppPlcVersion(text);
  RTS_UI32 version = ident->ulTargetVersion;
  if (getTargetVersion(text, version)) ident->ulTargetVersion = version;
  // The runtime's record is read, not changed: a name filling its field has no end.
  char deviceName[sizeof(ident->szDeviceName) + 1] = {};
  memcpy(deviceName, ident->szDeviceName, sizeof(ident->szDeviceName));
  PLC_TRACE_MESSAGE("deviceName = '%s', targetId = 0x%04x, serial number = '%s', target version = 0x%x",
                    deviceName, ident->ulTargetId, ident->szSerialNumber, ident->ulTargetVersion);
}

void callbackFunctionResetDone(EventParam* param) {
  if (param == nullptr) {
    PLC_TRACE_ERROR("EventParam is nullptr. rtsResult:0x%08X", ERR_INVALID_HANDLE);
    return;
  }
  if (param->usParamId != 1)
    PLC_TRACE_ERROR("Component ID (0x%04X <-> 0x%04X) or version (0x%04X <-> 0x%04X) for event 'EVT_ResetDone' does not fit",
                    param->usParamId, 1u, param->usVersion, 1u);
}

struct EventSlot {
  RTS_HANDLE* handle;
  RTS_UI32 eventId;
  RTS_UI32 provider;
  PF_EVENT_CALLBACK_FUNCTION callback;
  const char* name;
};

EventSlot g_logAdd{&g_eventLogAdd, EVT_LogAdd, PLC_CMPID_LOG, &cmpOdUtilEventCallbackFunction, "EVT_LogAdd"};
EventSlot g_boot{&g_eventPrepareLoadBootproject, EVT_PrepareLoadBootproject, PLC_CMPID_APP, &callbackFunction,
                 "EVT_PrepareLoadBootproject"};
EventSlot g_reset{&g_eventResetDone, EVT_ResetDone, PLC_CMPID_APP, &callbackFunctionResetDone, "EVT_ResetDone"};
EventSlot g_adapter{&g_additionalAdapterInfo, EVT_SysSocket_GetAdditionalAdapterInfo, PLC_CMPID_SYSSOCKET,
                    &callbackFunctionAdditionalAdapterInfo, "EVT_SysSocket_GetAdditionalAdapterInfo"};
EventSlot g_target{&g_overloadTargetIdent, EVT_SysTarget_OverloadTargetIdent, PLC_CMPID_SYSTARGET,
                   &callbackFunctionOverloadTargetIdent, "EVT_SysTarget_OverloadTargetIdent"};

RTS_RESULT registerGroup(EventSlot* const* slots, size_t count, const char* function, bool summary) {
  RTS_RESULT result = ERR_OK;
  for (size_t i = 0; i < count; ++i) {
    *slots[i]->handle = EventOpen(slots[i]->eventId, slots[i]->provider, &result);
    if (result != ERR_OK) {
      g_rtTrace.write(TraceLevel::error, __FILE_NAME__, function, __LINE__,
                      "Calling EventOpen() for event %s failed. rtsResult:0x%08X", slots[i]->name, result);
      if (summary) PLC_TRACE_ERROR("Register of plc events failed. rtsResult:0x%08X", result);
      return result;
    }
  }
  for (size_t i = 0; i < count; ++i) {
    result = EventRegisterCallbackFunction(*slots[i]->handle, slots[i]->callback, 0);
    if (result != ERR_OK) {
      g_rtTrace.write(TraceLevel::error, __FILE_NAME__, function, __LINE__,
                      "Calling EventRegisterCallbackFunction() for event %s failed. rtsResult:0x%08X", slots[i]->name,
                      result);
      if (summary) PLC_TRACE_ERROR("Register of plc events failed. rtsResult:0x%08X", result);
      return result;
    }
  }
  return ERR_OK;
}

void unregisterAll() {
  EventSlot* const order[] = {&g_logAdd, &g_boot, &g_reset, &g_target, &g_adapter};
  for (EventSlot* slot : order) {
    if (*slot->handle == cmp::EVENT_HANDLE_NONE) continue;
    const RTS_RESULT result = EventUnregisterCallbackFunction(*slot->handle, slot->callback);
    if (result != ERR_OK)
      PLC_TRACE_ERROR("Calling EventUnregisterCallbackFunction() for event %s failed. rtsResult:0x%08X", slot->name,
                      result);
    EventClose(*slot->handle);
    *slot->handle = cmp::EVENT_HANDLE_NONE;
  }
}

const char* hookName(RTS_UI32 hook) {
  switch (hook) {
    case 1: return "CH_INIT_SYSTEM";
    case 2: return "CH_INIT";
    case 3: return "CH_INIT2";
    case 4: return "CH_INIT3";
    case 5: return "CH_INIT_TASKS";
    case 6: return "CH_INIT_COMM";
    case 7: return "CH_PRE_INIT3";
    case 8: return "CH_INIT_SYSTEM2";
    case 10: return "CH_EXIT_COMM";
    case 11: return "CH_EXIT_TASKS";
    case 12: return "CH_EXIT3";
    case 13: return "CH_EXIT2";
    case 14: return "CH_EXIT";
    case 15: return "CH_EXIT_SYSTEM";
    case 16: return "CH_EXIT_GARBAGEMEMORY";
    case 17: return "CH_EXIT_SYSTEM2";
    case 23: return "CH_ON_IMPORT";
    case 24: return "CH_ON_IMPORT_RELEASE";
    case 25: return "CH_ON_LOAD_COMPONENT";
    case 26: return "CH_ON_UNLOAD_COMPONENT";
    case 500: return "CH_INIT_SYSTEM_TASKS";
    case 1000: return "CH_INIT_FINISHED";
    case 2200: return "CH_EXIT_SYSTEM_TASKS";
    default: return nullptr;
  }
}

const PlcApiEntry INTERFACE_TABLE[] = {
    {reinterpret_cast<RTS_VOID_FCTPTR>(&CmpOdUtilGetOpState), "CmpOdUtilGetOpState", 0, 0},
    {reinterpret_cast<RTS_VOID_FCTPTR>(&CmpOdUtilSetIecVarValue), "CmpOdUtilSetIecVarValue", 0, 0},
    {reinterpret_cast<RTS_VOID_FCTPTR>(&CmpOdUtilGetIecVarValue), "CmpOdUtilGetIecVarValue", 0, 0},
    {nullptr, nullptr, 0, 0},
};

RTS_RESULT exportFunctions() { return cmp::exportTables(g_services, CMP_OD_UTIL_CMP_ID, INTERFACE_TABLE); }
RTS_RESULT importFunctions() { return ERR_OK; }
RTS_UI32 cmpGetVersion() { return CMP_OD_UTIL_VERSION; }
RTS_RESULT hookFunction(RTS_UI32 hook, RTS_UINTPTR, RTS_UINTPTR) {
  if (hook == CH_COMM_CYCLE) return ERR_OK;
  if (const char* name = hookName(hook))
    PLC_TRACE_MESSAGE("%s", name);
  else
    PLC_TRACE_MESSAGE("HookFunction (%d)", static_cast<int>(hook));
  if (hook == CH_INIT3) {
    EventSlot* const group[] = {&g_logAdd, &g_boot, &g_reset};
    registerGroup(group, 3, "registerPlcEventsInit3", true);
    EventSlot* const adapter[] = {&g_adapter};
    registerGroup(adapter, 1, "registerPlcEventAdditionalAdapterInfo", false);
  } else if (hook == CH_PRE_INIT3) {
    EventSlot* const target[] = {&g_target};
    registerGroup(target, 1, "registerPlcEventOverloadTargetIdent", false);
  } else if (hook == CH_EXIT3) {
    unregisterAll();
  }
  return ERR_OK;
}

RTS_RESULT varAccess(const char* name, RTS_UI32* size, void* buffer, bool write) {
  // The runtime refuses a missing name or buffer itself; the size is read here.
  if (size == nullptr) return ERR_PARAMETER;
  RTS_HANDLE interface = RTS_INVALID_HANDLE;
  // The variable information of no user: the runtime fills it, since it
  // refuses a record it did not initialise (a zeroed one would fail every call).
  PlcVarInfo info;
  memset(&info, 0, sizeof(info));
  RTS_RESULT result = IecVarAccInitVarInfo2(&info, PLC_VARINFO_SIZE, 0);
  if (result != ERR_OK) return result;
  RTS_HANDLE node = IecVarAccGetNode3(name, &interface, &info, &result);
  if (result == ERR_OK) {
    if (write)
      IecVarAccSetValue3(interface, node, &info, buffer, *size, &result);
    else
      IecVarAccGetValue3(interface, node, &info, buffer, *size, &result);
  }
  IecVarAccExitVarInfo(&info);
  return result;
}

}  // namespace

namespace cmp_od_util {

void abortWaits() { g_abortWaits.store(true); }

}  // namespace cmp_od_util

}  // namespace plc::system

extern "C" {

RTS_RESULT CmpOdUtilGetIecVarValue(const char* name, RTS_UI32* size, void* buffer) {
  return plc::system::varAccess(name, size, buffer, false);
}

RTS_RESULT CmpOdUtilSetIecVarValue(const char* name, RTS_UI32* size, void* buffer) {
  return plc::system::varAccess(name, size, buffer, true);
}

RTS_RESULT CmpOdUtilGetOpState(const char* application, RTS_UI64* state) {
  if (application == nullptr || application[0] == '\0' || state == nullptr) return ERR_PARAMETER;
  RTS_RESULT result = ERR_OK;
  APPLICATION* app = AppFindApplicationByName(application, &result);
  if (result != ERR_OK) return result;
  const RTS_UI32 value = AppGetOperatingState(app, &result);
  if (result == ERR_OK) *state = value;
  return result;
}

RTS_RESULT cmp_od_util__Entry(PlcComponentEntry* entry) {
  using namespace plc::system;
  if (entry == nullptr) return ERR_PARAMETER;
  g_services.keep(entry);
  g_bootprojectDelayed.store(false);
  g_abortWaits.store(false);
  entry->cmpId = CMP_OD_UTIL_CMP_ID;
  entry->pfExportFunctions = &exportFunctions;
  entry->pfImportFunctions = &importFunctions;
  entry->pfGetVersion = &cmpGetVersion;
  entry->pfCreateInstance = nullptr;
  entry->pfDeleteInstance = nullptr;
  entry->pfHookFunction = &hookFunction;
  return ERR_OK;
}
}
