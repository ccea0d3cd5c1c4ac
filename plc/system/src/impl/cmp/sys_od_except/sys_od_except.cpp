#include "plc/system/sys_od_except.h"

#include <mutex>
#include <shared_mutex>

#include "impl/cmp/common/cmp_common.h"
#include "plc/runtime/plc_app.h"
#include "plc/system/plc_system_c.h"

namespace plc::system {

namespace {

constexpr RTS_UI32 EVENT_EXCEPTION = 0x00080002u;
constexpr RTS_UI32 PROVIDER_EXCEPTION = 0x0103u;

cmp::RuntimeServices g_services;
// Reports hold it shared; a change of the service holds it alone, so a
// service that goes is no longer called.
std::shared_mutex g_callbackMutex;

RTS_RESULT exportFunctions() { return cmp::exportTables(g_services, SYS_OD_EXCEPT_CMP_ID); }
RTS_RESULT importFunctions() { return ERR_OK; }
RTS_UI32 cmpGetVersion() { return SYS_OD_EXCEPT_VERSION; }
RTS_HANDLE createInstance(RTS_UI32, RTS_RESULT* result) {
  if (result != nullptr) *result = ERR_NOTIMPLEMENTED;
  return nullptr;
}
RTS_RESULT deleteInstance(RTS_HANDLE) { return ERR_NOTIMPLEMENTED; }
RTS_RESULT hookFunction(RTS_UI32 hook, RTS_UINTPTR, RTS_UINTPTR) {
  if (hook == CH_INIT3)
    SysOdExcept::getInstance()->init();
  else if (hook == CH_EXIT3)
    SysOdExcept::getInstance()->deinit();
  return ERR_OK;
}

}  // namespace

SysOdExcept* SysOdExcept::m_instance = nullptr;
app::automationframework::ICommonException::ExceptionCallback SysOdExcept::m_exceptionCallback;

struct SysOdExceptGuard {
  ~SysOdExceptGuard() {
    delete SysOdExcept::m_instance;
    SysOdExcept::m_instance = nullptr;
  }
};

SysOdExcept* SysOdExcept::getInstance() {
  static SysOdExceptGuard guard;
  if (m_instance == nullptr) m_instance = new SysOdExcept();
  return m_instance;
}

void SysOdExcept::init() {
  RTS_RESULT result = ERR_OK;
  m_eventHandle = EventOpen(EVENT_EXCEPTION, PROVIDER_EXCEPTION, &result);
  if (result == ERR_OK) EventRegisterCallbackFunction(m_eventHandle, &SysOdExcept::handleException, 0);
}

void SysOdExcept::deinit() {
  if (m_eventHandle != RTS_INVALID_HANDLE) {
    EventUnregisterCallbackFunction(m_eventHandle, &SysOdExcept::handleException);
    EventClose(m_eventHandle);
    m_eventHandle = RTS_INVALID_HANDLE;
  }
  // The service and its reporting function stay held until the bundle
  // reports the service gone.
  std::shared_lock<std::shared_mutex> lock(g_callbackMutex);
  if (auto* service = m_commonException.load()) service->release();
}

void SysOdExcept::addExceptionInterface(app::automationframework::ICommonException* service) {
  app::automationframework::ICommonException::ExceptionCallback callback;
  if (service != nullptr) callback = service->getExceptionCallback();
  std::unique_lock<std::shared_mutex> lock(g_callbackMutex);
  m_commonException.store(service);
  if (service != nullptr) m_exceptionCallback = std::move(callback);
}

void SysOdExcept::remExceptionInterface(app::automationframework::ICommonException* service) {
  std::unique_lock<std::shared_mutex> lock(g_callbackMutex);
  if (service != nullptr) service->release();
  m_exceptionCallback = nullptr;
  m_commonException.store(nullptr);
}

bool SysOdExcept::isPLCTask(RTS_UINTPTR osThreadHandle) {
  RTS_RESULT result = ERR_OK;
  const RTS_HANDLE task = SysTaskGetHandleByOSHandle(osThreadHandle, &result);
  if (result != ERR_OK || task == RTS_INVALID_HANDLE) return false;
  for (APPLICATION* app = AppGetFirstApp(&result); app != nullptr; app = AppGetNextApp(app, nullptr)) {
    for (RTS_HANDLE iec = IecTaskGetFirst2(app, &result); iec != RTS_INVALID_HANDLE;
         iec = IecTaskGetNext2(app, iec, &result)) {
      PlcIecTaskDesc* desc = IecTaskGetDesc(iec);
      if (desc == nullptr) continue;
      RTS_RESULT backendResult = ERR_OK;
      if (SchedGetTaskHandleBackend(desc->hSchedTask, &backendResult) == task) return true;
    }
  }
  return false;
}

uint32_t SysOdExcept::mapException(uint32_t code) {
  switch (code) {
    case 0x0050: return 0x00000004u;
    case 0x0051: return 0x0000000Bu;
    case 0x0102: return 0x00010008u;
    case 0x0103: return 0x00020008u;
    case 0x0104: return 0x00000006u;
    case 0x0150: return 0x00000008u;
    case 0x0152: return 0x00030008u;
    case 0x0153: return 0x00060008u;
    case 0x0154: return 0x00070008u;
    case 0x0155: return 0x00040008u;
    case 0x0157: return 0x00050008u;
    default: return 0x0000000Fu;
  }
}

void SysOdExcept::handleException(EventParam* param) {
  if (param == nullptr || param->usParamId != 1 || param->usVersion < 2 || param->pParameter == nullptr) return;
  const auto* record = static_cast<const EVTPARAM_Exception*>(param->pParameter);
  if (isPLCTask(record->ulOSThreadHandle)) return;
  app::automationframework::ICommonException::Context context(record->context[0], record->context[1],
                                                              record->context[2]);
  const uint32_t code = mapException(record->ulException);
  std::shared_lock<std::shared_mutex> lock(g_callbackMutex);
  if (m_exceptionCallback)
    m_exceptionCallback(reinterpret_cast<void*>(record->ulOSThreadHandle), code, context);
}

}  // namespace plc::system

extern "C" RTS_RESULT sys_od_except__Entry(PlcComponentEntry* entry) {
  using namespace plc::system;
  if (entry == nullptr) return ERR_PARAMETER;
  g_services.keep(entry);
  entry->cmpId = SYS_OD_EXCEPT_CMP_ID;
  entry->pfExportFunctions = &exportFunctions;
  entry->pfImportFunctions = &importFunctions;
  entry->pfGetVersion = &cmpGetVersion;
  entry->pfCreateInstance = &createInstance;
  entry->pfDeleteInstance = &deleteInstance;
  entry->pfHookFunction = &hookFunction;
  return ERR_OK;
}
