#include "plc/system/sys_od_task_mgr.h"

#include <pthread.h>
#include <sched.h>

#include <cerrno>

#include "impl/cmp/common/cmp_common.h"
#include "plc/runtime/plc_app.h"
#include "plc/runtime/plc_system.h"
#include "plc/system/plc_system_c.h"

#undef PLC_TRACE_FILE
#define PLC_TRACE_FILE "impl/cmp/sys_od_task_mgr/sys_od_task_mgr"

namespace plc::system {

namespace {

constexpr RTS_UI32 IOMGR_CONNECTOR_DEVICE = 4096;
constexpr RTS_UI32 PARAM_IEC_PRIO_IS_SCHED_PRIO = 0x80000110u;

cmp::RuntimeServices g_services;
RTS_HANDLE g_eventTaskCreate = cmp::EVENT_HANDLE_NONE;
RTS_HANDLE g_eventTaskGetPriority = cmp::EVENT_HANDLE_NONE;
RTS_HANDLE g_eventPrepareUpdateConfiguration = cmp::EVENT_HANDLE_NONE;

bool checkEvent(EventParam* param, RTS_UI16 expectedId, const char* event) {
  if (param == nullptr) {
    PLC_TRACE_ERROR("EventParam is nullptr. rtsResult:0x%08X", ERR_INVALID_HANDLE);
    return false;
  }
  if (param->usParamId != expectedId || param->usVersion == 0) {
    PLC_TRACE_ERROR("Component ID (0x%04X <-> 0x%04X) or version (0x%04X <-> 0x%04X) for event '%s' does not fit",
                    param->usParamId, expectedId, param->usVersion, 1u, event);
    return false;
  }
  return true;
}

void cmpOdUtilEventTaskCreate(EventParam* param) {
  if (checkEvent(param, 1, "EVT_TaskCreate")) SysOdTaskMgr::getInstance()->eventSysTaskCreate(param);
}
void cmpOdUtilEventTaskGetPriority(EventParam* param) {
  if (checkEvent(param, 2, "EVT_TaskGetPriority")) SysOdTaskMgr::getInstance()->eventSysTaskGetPriority(param);
}
void cmpOdUtilEventPrepareUpdateConfiguration(EventParam* param) {
  if (checkEvent(param, 1, "EVT_PrepareUpdateConfiguration"))
    SysOdTaskMgr::getInstance()->eventPrepareUpdateConfiguration(param);
}

struct EventSlot {
  RTS_HANDLE* handle;
  RTS_UI32 eventId;
  RTS_UI32 provider;
  PF_EVENT_CALLBACK_FUNCTION callback;
  const char* name;
};

EventSlot g_events[] = {
    {&g_eventTaskCreate, EVT_TaskCreate, PLC_CMPID_SYSTASK, &cmpOdUtilEventTaskCreate, "EVT_TaskCreate"},
    {&g_eventTaskGetPriority, EVT_TaskGetPriority, PLC_CMPID_SYSTASK, &cmpOdUtilEventTaskGetPriority,
     "EVT_TaskGetPriority"},
    {&g_eventPrepareUpdateConfiguration, EVT_PrepareUpdateConfiguration, PLC_CMPID_IOMGR,
     &cmpOdUtilEventPrepareUpdateConfiguration, "EVT_PrepareUpdateConfiguration"},
};

RTS_RESULT registerEvents() {
  RTS_RESULT result = ERR_OK;
  for (EventSlot& slot : g_events) {
    *slot.handle = EventOpen(slot.eventId, slot.provider, &result);
    if (result != ERR_OK) {
      PLC_TRACE_ERROR("Calling EventOpen() for event %s failed. rtsResult:0x%08X", slot.name, result);
      PLC_TRACE_ERROR("Register of plc events failed. rtsResult:0x%08X", result);
      return result;
    }
  }
  for (EventSlot& slot : g_events) {
    result = EventRegisterCallbackFunction(*slot.handle, slot.callback, 0);
    if (result != ERR_OK) {
      PLC_TRACE_ERROR("Calling EventRegisterCallbackFunction() for event %s failed. rtsResult:0x%08X", slot.name,
                      result);
      PLC_TRACE_ERROR("Register of plc events failed. rtsResult:0x%08X", result);
      return result;
    }
  }
  return ERR_OK;
}

void unregisterEvents() {
  for (EventSlot& slot : g_events) {
    if (*slot.handle == cmp::EVENT_HANDLE_NONE) continue;
    const RTS_RESULT result = EventUnregisterCallbackFunction(*slot.handle, slot.callback);
    if (result != ERR_OK)
      PLC_TRACE_ERROR("Calling EventUnregisterCallbackFunction() for event %s failed. rtsResult:0x%08X", slot.name,
                      result);
    EventClose(*slot.handle);
    *slot.handle = cmp::EVENT_HANDLE_NONE;
  }
}

RTS_RESULT exportFunctions() { return cmp::exportTables(g_services, SYS_OD_TASK_MGR_CMP_ID); }
RTS_RESULT importFunctions() { return ERR_OK; }
RTS_UI32 cmpGetVersion() { return SYS_OD_TASK_MGR_VERSION; }
RTS_RESULT hookFunction(RTS_UI32 hook, RTS_UINTPTR, RTS_UINTPTR) {
  if (hook == CH_INIT3)
    registerEvents();
  else if (hook == CH_EXIT3)
    unregisterEvents();
  return ERR_OK;
}

}  // namespace

struct SysOdTaskMgrGuard {
  ~SysOdTaskMgrGuard() { delete instance; }
  SysOdTaskMgr* instance = new SysOdTaskMgr();
};

SysOdTaskMgr* SysOdTaskMgr::getInstance() {
  static SysOdTaskMgrGuard guard;
  return guard.instance;
}

SysOdTaskMgr::SysOdTaskMgr()
    : m_sysTaskNames{{"BlkDrvUdp", 120}, {"BlkDrvTcp", 120}, {"CMCommCycleTask", 120}} {}

bool SysOdTaskMgr::isIecTask(unsigned prio) const {
  if (iecTaskPrioIsSchedPrio()) return prio >= 1000 + IEC_TASK_FIRST && prio <= 1000 + IEC_TASK_LAST;
  return prio >= 1000 && prio <= 1000 + IEC_TASK_FIRST;
}

bool SysOdTaskMgr::convertIecTaskPrio(unsigned prio, unsigned& schedPrio) const {
  if (!isIecTask(prio)) return false;
  schedPrio = iecTaskPrioIsSchedPrio() ? prio - 1000 : prio - 1000 + IEC_TASK_FIRST;
  return true;
}

bool SysOdTaskMgr::convertSysTaskPrioByName(const std::string& name, unsigned& schedPrio) const {
  const auto found = m_sysTaskNames.find(name);
  if (found == m_sysTaskNames.end()) return false;
  schedPrio = found->second;
  return true;
}

bool SysOdTaskMgr::convertSysTaskPrioByPrio(unsigned prio, unsigned& schedPrio) const {
  if (prio <= 31) {
    schedPrio = HIGH_SYS_TASK_FIRST + (9 * prio) / 32;
  } else if (prio >= 64 && prio <= 223) {
    schedPrio = SYS_TASK_FIRST + (59 * (prio - 64)) / 160;
  } else if (prio >= 224 && prio <= 255) {
    schedPrio = NON_RT_SCHED_PRIO;
  } else {
    return false;
  }
  return true;
}

void SysOdTaskMgr::convertSchedTaskPrioToLinux(unsigned schedPrio, int& policy, int& linuxPrio) const {
  if (schedPrio <= HIGHEST_RT_SCHED_PRIO) {
    policy = SCHED_RR;
    linuxPrio = static_cast<int>(LINUX_PRIO_BASE - schedPrio);
  } else {
    policy = SCHED_OTHER;
    linuxPrio = static_cast<int>(LINUX_PRIO_NON_RT);
  }
}

int SysOdTaskMgr::setLinuxTaskPrio(RTS_UINTPTR thread, unsigned schedPrio) const {
  int policy = SCHED_OTHER;
  sched_param param{};
  convertSchedTaskPrioToLinux(schedPrio, policy, param.sched_priority);
  const int error = pthread_setschedparam(static_cast<pthread_t>(thread), policy, &param);
  if (error != 0) {
    PLC_TRACE_ERROR("pthread_setschedparam failed with errno %u", static_cast<unsigned>(error));
    return 1;
  }
  return 0;
}

int SysOdTaskMgr::eventSysTaskGetPriority(EventParam* param) {
  if (param == nullptr || param->pParameter == nullptr) {
    PLC_TRACE_ERROR("Invalid event param");
    return 1;
  }
  auto* record = static_cast<EVTPARAM_SysTask*>(param->pParameter);
  record->result = 1;
  const char* name = (record->pInfo != nullptr && record->pInfo->pszName != nullptr) ? record->pInfo->pszName : "";
  const unsigned prio = record->ulPriority;
  unsigned schedPrio = 0;
  if (!convertIecTaskPrio(prio, schedPrio) && !convertSysTaskPrioByName(name, schedPrio) &&
      !convertSysTaskPrioByPrio(prio, schedPrio)) {
    schedPrio = NON_RT_SCHED_PRIO;
    PLC_TRACE_ERROR("Unknown PLC system task '%s' with 3S priority '%d': Set Ordix priority to '%d'", name,
                    static_cast<int>(prio), static_cast<int>(schedPrio));
  }
  if (record->pInfo == nullptr || record->pInfo->ulOSHandle == 0) {
    PLC_TRACE_ERROR("Handle not set unable to set priorities of plc tasks");
    return 1;
  }
  const int result = setLinuxTaskPrio(record->pInfo->ulOSHandle, schedPrio);
  record->ulMappedPriority = schedPrio;
  record->result = static_cast<RTS_RESULT>(result);
  PLC_TRACE_MESSAGE("task name = %s, prio original = %i, prio mapped = %i", name, static_cast<int>(prio),
                    static_cast<int>(schedPrio));
  LogAdd(PLC_STD_LOGGER, SYS_OD_TASK_MGR_CMP_ID, LOG_DEBUG, 0, 0,
         "eventSysTaskGetPriority(): task name = %s, prio original = %i, prio mapped = %i", name,
         static_cast<int>(prio), static_cast<int>(schedPrio));
  if (result != 0)
    LogAdd(PLC_STD_LOGGER, SYS_OD_TASK_MGR_CMP_ID, LOG_ERROR, static_cast<RTS_RESULT>(result), 0,
           "set priority of task '%s' failed (%i)", name, result);
  return result;
}

// The record of EVT_PrepareUpdateConfiguration: connector list and count.
struct PrepareUpdateConfigurationParam {
  IoConfigConnector* pConnectorList;
  RTS_I32 nCount;
};

int SysOdTaskMgr::eventPrepareUpdateConfiguration(EventParam* param) {
  if (param == nullptr || param->pParameter == nullptr) {
    PLC_TRACE_ERROR("Invalid event param");
    return 1;
  }
  auto* record = static_cast<PrepareUpdateConfigurationParam*>(param->pParameter);
  m_iecTaskPrioIsSchedPrio.store(getParameterIecTaskPrioIsSchedPrio(record->pConnectorList, record->nCount));
  return 0;
}

bool SysOdTaskMgr::getParameterIecTaskPrioIsSchedPrio(IoConfigConnector* list, int count) const {
  if (list == nullptr || count <= 0) return false;
  IoConfigConnector* connector = IoMgrConfigGetFirstConnector(list, &count, IOMGR_CONNECTOR_DEVICE);
  if (connector == nullptr) return false;
  IoConfigParameter* parameter = IoMgrConfigGetParameter(connector, PARAM_IEC_PRIO_IS_SCHED_PRIO);
  if (parameter == nullptr) return false;
  RTS_RESULT result = ERR_FAILED;
  const RTS_UI8 value = IoMgrConfigGetParameterValueByte(parameter, &result);
  return result == ERR_OK && value != 0;
}

}  // namespace plc::system

extern "C" RTS_RESULT sys_od_task_mgr__Entry(PlcComponentEntry* entry) {
  using namespace plc::system;
  if (entry == nullptr) return ERR_PARAMETER;
  g_services.keep(entry);
  entry->cmpId = SYS_OD_TASK_MGR_CMP_ID;
  entry->pfExportFunctions = &exportFunctions;
  entry->pfImportFunctions = &importFunctions;
  entry->pfGetVersion = &cmpGetVersion;
  entry->pfCreateInstance = nullptr;
  entry->pfDeleteInstance = nullptr;
  entry->pfHookFunction = &hookFunction;
  return ERR_OK;
}
