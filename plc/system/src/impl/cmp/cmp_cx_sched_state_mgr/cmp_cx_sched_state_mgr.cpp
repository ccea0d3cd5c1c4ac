/*
 * Couples the scheduler's states to the PLC runtime: a switch to OPERATING starts all
 * applications, and the other switches stop them. The scheduler calls switchPlc, which records the
 * new state and posts a request; the runtime's CH_COMM_CYCLE hook executes it in pollRequest, and
 * a later switchPlc call collects the result. Both sides meet in the atomic m_requestState, with 0
 * for idle, 1 for posted, 2 for executing and 3 for finished. The runtime's hooks also drive setup
 * and teardown: task events and callable factories in CH_INIT2, runtime events in CH_INIT3, and
 * their removal in the exit hooks.
 */
#include "plc/system/cmp_cx_sched_state_mgr.h"

#include <cstring>
#include <thread>

#include "plc/system/event_auto_mode.h"
#include "plc/system/plc_status.h"
#include "plc/system/plc_system_c.h"
#include "plc/system/rt_trace.h"
#include "plc/system/sched_callables.h"
#include "sleep.h"

namespace plc::system {

namespace cs = common::scheduler;

namespace {

// The runtime's component-manager functions handed over in the entry record;
// only the API registration is used.
std::atomic<PF_CM_REGISTER_API> s_pfCMRegisterAPI{nullptr};
std::atomic<PF_CM_REGISTER_API2> s_pfCMRegisterAPI2{nullptr};
std::atomic<PF_CM_GET_API> s_pfCMGetAPI{nullptr};
std::atomic<PF_CM_GET_API2> s_pfCMGetAPI2{nullptr};
std::atomic<PF_CM_CALL_HOOK> s_pfCMCallHook{nullptr};
std::atomic<PF_CM_REGISTER_CLASS> s_pfCMRegisterClass{nullptr};
std::atomic<PF_CM_CREATE_INSTANCE> s_pfCMCreateInstance{nullptr};

// Holds nothing but the terminating row, so no external functions are offered to IEC code.
const PlcApiEntry s_ExternalsTable[] = {{nullptr, nullptr, 0, 0}};
const PlcApiEntry s_ItfTable[] = {
    {reinterpret_cast<RTS_VOID_FCTPTR>(&CmpCxSchedStateCheckSchedState), "CmpCxSchedStateCheckSchedState", 0, 0},
    {nullptr, nullptr, 0, 0}};

// Needs the function pointer stored by the entry function and reports ERR_NOTINITIALIZED without
// it. If the first table is refused, the second is not registered.
RTS_RESULT ExportFunctions() {
  PF_CM_REGISTER_API registerApi = s_pfCMRegisterAPI.load();
  if (registerApi == nullptr) return ERR_NOTINITIALIZED;
  RTS_RESULT result = registerApi(s_ExternalsTable, 0, CM_API_FLAG_EXTERNAL, CMP_CX_SCHED_STATE_MGR_ID);
  if (result != ERR_OK) return result;
  return registerApi(s_ItfTable, 0, CM_API_FLAG_INTERFACE, CMP_CX_SCHED_STATE_MGR_ID);
}

RTS_RESULT ImportFunctions() { return ERR_OK; }

RTS_UI32 CmpGetVersion() { return CMP_CX_SCHED_STATE_MGR_VERSION; }

RTS_RESULT HookFunction(RTS_UI32 hook, RTS_UINTPTR, RTS_UINTPTR) {
  return CmpCxSchedStateMgr::getInstance()->cdsHookFunction(hook);
}

// SCHED_E_WOULD_BLOCK has no text here because the caller retries on it before asking for one.
const char* registerWaitStateText(int32_t status) {
  switch (status) {
    case cs::SCHED_E_INVALID_ARGUMENTS:
      return "Failed to register a component on a waitstate. DETAIL: Empty name or invalid identifier.";
    case cs::SCHED_E_ALREADY_EXISTS:
      return "Failed to register a component on a waitstate. DETAIL: Unique identifier already registered for this "
             "state.";
    case cs::SCHED_E_INVALID_OP_MODE:
      return "Failed to register a component on a waitstate. DETAIL: Invalid state.";
    default:
      return "Failed to register a component on a waitstate. DETAIL: Unhandled error.";
  }
}

const char* unregisterWaitStateText(int32_t status) {
  switch (status) {
    case cs::SCHED_E_INVALID_ARGUMENTS:
      return "Failed to unregister a component on a waitstate. DETAIL: Unique identifier not found for this operating "
             "state.";
    case cs::SCHED_E_INVALID_OP_MODE:
      return "Failed to unregister a component on a waitstate. DETAIL: No waitstate found for this operating state.";
    default:
      return "Failed to unregister a component on a waitstate. DETAIL: Unhandled error.";
  }
}

}  // namespace

// Creates the manager together with the guard and deletes it at static destruction. After that the
// pointer is null.
struct CmpCxSchedStateMgr::CmpCxSchedStateMgrGuard {
  ~CmpCxSchedStateMgrGuard() { delete instance.exchange(nullptr); }
  std::atomic<CmpCxSchedStateMgr*> instance{new CmpCxSchedStateMgr()};

  static CmpCxSchedStateMgrGuard& get() {
    // A local static is initialised exactly once even when several threads arrive together, so
    // only one manager is made.
    static CmpCxSchedStateMgrGuard guard;
    return guard;
  }
};

CmpCxSchedStateMgr* CmpCxSchedStateMgr::getInstance() { return CmpCxSchedStateMgrGuard::get().instance.load(); }

// Every handle starts as RTS_INVALID_HANDLE, which lets unregisterCdsEvents skip events that were
// never opened.
CmpCxSchedStateMgr::CmpCxSchedStateMgr()
    : m_cdsEvents{{"EVT_DownloadDone", EVT_DownloadDone, PLC_CMPID_APP, RTS_INVALID_HANDLE},
                  {"EVT_PrepareDelete", EVT_PrepareDelete, PLC_CMPID_APP, RTS_INVALID_HANDLE},
                  {"EVT_PrepareExit", EVT_PrepareExit, PLC_CMPID_APP, RTS_INVALID_HANDLE},
                  {"EVT_StartDone", EVT_StartDone, PLC_CMPID_APP, RTS_INVALID_HANDLE},
                  {"EVT_StopDone", EVT_StopDone, PLC_CMPID_APP, RTS_INVALID_HANDLE},
                  {"EVT_DenyStart", EVT_DenyStart, PLC_CMPID_APP, RTS_INVALID_HANDLE},
                  {"EVT_DenyStartBootproject", EVT_DenyStartBootproject, PLC_CMPID_APP, RTS_INVALID_HANDLE}} {
  char name[32];
  for (int i = 1; i <= 10; ++i) {
    // Gives the names TASK_EXTERNAL_EVENT_01 to TASK_EXTERNAL_EVENT_10. Each takes 22 characters
    // and a zero, well within the 32 bytes. The handles stay null until CH_INIT2.
    std::snprintf(name, sizeof(name), "TASK_EXTERNAL_EVENT_%02d", i);
    m_externalEvents.emplace(name, nullptr);
  }
}

CmpCxSchedStateMgr::~CmpCxSchedStateMgr() = default;

void CmpCxSchedStateMgr::setSchedulerService(cs::IScheduler4* scheduler) {
  m_scheduler.store(scheduler);
  // Automatic mode uses the same scheduler, so both pointers have to change together.
  EventAutoModeMgr::getInstance()->setScheduler(scheduler);
}

void CmpCxSchedStateMgr::setSystemStateService(common::systemhandler::ISystemState2* systemState) {
  m_systemState.store(systemState);
}

// switchPlc lets only the four listed types through, so INIT does not result from a scheduler
// switch.
cs::SchedState CmpCxSchedStateMgr::determineSchedState(cs::SchedEventType type) {
  switch (type) {
    case cs::SCHED_EVENT_SWITCH_TO_EXIT:
      return cs::SCHED_STATE_EXIT;
    case cs::SCHED_EVENT_SWITCH_TO_OPERATING:
      return cs::SCHED_STATE_OPERATING;
    case cs::SCHED_EVENT_SWITCH_TO_SETUP:
      return cs::SCHED_STATE_SETUP;
    case cs::SCHED_EVENT_SWITCH_TO_SERVICE:
      return cs::SCHED_STATE_SERVICE;
    default:
      return cs::SCHED_STATE_INIT;
  }
}

// Only the CH_INIT3 and CH_EXIT3 branches can return an error to the runtime. Failures in the
// other hooks are traced at most, and the hook still reports ERR_OK.
RTS_RESULT CmpCxSchedStateMgr::cdsHookFunction(RTS_UI32 hook) {
  switch (hook) {
    case CH_INIT:
      // From here until the first communication cycle the scheduler's switches are recorded but
      // not executed; see getResponse.
      m_startupPending.store(true);
      m_exiting.store(false);
      PLC_TRACE_MESSAGE("requestState is lock free");
      break;
    case CH_INIT2:
      registerTaskExternalEvents();
      registerCallableFactories();
      EventAutoModeMgr::getInstance()->cdsHookInit2();
      break;
    case CH_INIT3: {
      const RTS_RESULT result = registerCdsEvents();
      if (result != ERR_OK) {
        PLC_TRACE_ERROR("Register of plc events failed. result:0x%08X", result);
        return result;
      }
      break;
    }
    case CH_EXIT_COMM:
      // From now on requests are answered without being executed, and triggerTaskExternalEvent
      // refuses to post.
      m_exiting.store(true);
      break;
    case CH_EXIT3: {
      const RTS_RESULT result = unregisterCdsEvents();
      if (result != ERR_OK) {
        PLC_TRACE_ERROR("Unregister of plc events failed. result:0x%08X", result);
        return result;
      }
      break;
    }
    case CH_EXIT2:
      // Factories go first and task events second, the reverse of CH_INIT2.
      unregisterCallableFactories();
      unregisterTaskExternalEvents();
      EventAutoModeMgr::getInstance()->cdsHookExit2();
      break;
    case CH_COMM_CYCLE:
      if (m_startupPending.load()) {
        PLC_TRACE_MESSAGE("Startup of PLC finished");
        // Makes up for a switch to OPERATING that came during start-up and was confirmed to the
        // scheduler without starting anything.
        if (m_schedState.load() == cs::SCHED_STATE_OPERATING) {
          PLC_TRACE_MESSAGE("Switch PLC to 'RUN' as scheduler state is already 'OPERATING'");
          switchPlcToRun();
        }
        // Cleared only after the applications have been started, so a switch polled meanwhile is
        // still answered as a start-up request.
        m_startupPending.store(false);
      }
      // Applications are started and stopped from this hook, not on the thread that calls
      // switchPlc.
      pollRequest();
      break;
    case CH_INIT_FINISHED:
      // Takes back the wait state set by registerSchedulerWaitState once the runtime has finished
      // its initialisation.
      unregisterSchedulerWaitState();
      break;
    default:
      break;
  }
  return ERR_OK;
}

// BEGIN and END are simply confirmed; the work is done in EXECUTE, which answers IN_PROCESS until
// a repeated call finds the result. Unknown types and phases give an error.
cs::SchedEventResponse CmpCxSchedStateMgr::switchPlc(cs::SchedEventType type, cs::SchedEventPhase phase) {
  if (type != cs::SCHED_EVENT_SWITCH_TO_EXIT && type != cs::SCHED_EVENT_SWITCH_TO_OPERATING &&
      type != cs::SCHED_EVENT_SWITCH_TO_SETUP && type != cs::SCHED_EVENT_SWITCH_TO_SERVICE)
    return cs::SCHED_EVENT_RESPONSE_ERROR;
  switch (phase) {
    case cs::SCHED_EVENT_PHASE_BEGIN:
    case cs::SCHED_EVENT_PHASE_END:
      return cs::SCHED_EVENT_RESPONSE_OKAY;
    case cs::SCHED_EVENT_PHASE_EXECUTE:
      // Recorded before the request runs and kept even if it fails. The start checks and
      // checkSchedState therefore follow the new state at once. Repeated calls store the same
      // value again.
      m_schedState.store(determineSchedState(type));
      return executeRequest(type);
    default:
      return cs::SCHED_EVENT_RESPONSE_ERROR;
  }
}

// The first EXECUTE call finds 0 and posts the request; the following ones find another value and
// ask for the answer.
cs::SchedEventResponse CmpCxSchedStateMgr::executeRequest(cs::SchedEventType type) {
  if (m_requestState.load(std::memory_order_acquire) == 0) return startRequest(type);
  return getResponse(type);
}

cs::SchedEventResponse CmpCxSchedStateMgr::startRequest(cs::SchedEventType type) {
  if (m_exiting.load()) {
    m_requestState.store(0, std::memory_order_release);
    return cs::SCHED_EVENT_RESPONSE_OKAY;
  }
  // The event and the provisional result are written before the release store of 1. pollRequest
  // takes the 1 with acquire order and so is sure to see both.
  m_requestedEvent.store(type, std::memory_order_relaxed);
  m_requestResult.store(cs::SCHED_EVENT_RESPONSE_IN_PROCESS, std::memory_order_relaxed);
  m_requestState.store(1, std::memory_order_release);
  return cs::SCHED_EVENT_RESPONSE_IN_PROCESS;
}

// Answers a repeated EXECUTE call. Start-up and exit are checked first because in those phases the
// request is dropped and not waited for; setting the state to 0 withdraws it.
cs::SchedEventResponse CmpCxSchedStateMgr::getResponse(cs::SchedEventType type) {
  if (m_startupPending.load()) {
    // The end of start-up applies the recorded state instead.
    m_requestState.store(0, std::memory_order_release);
    return cs::SCHED_EVENT_RESPONSE_OKAY;
  }
  if (m_exiting.load()) {
    m_requestState.store(0, std::memory_order_release);
    // The applications are going down, which satisfies a switch to EXIT, SETUP or SERVICE, whereas
    // OPERATING can no longer be reached.
    return type == cs::SCHED_EVENT_SWITCH_TO_OPERATING ? cs::SCHED_EVENT_RESPONSE_ERROR
                                                        : cs::SCHED_EVENT_RESPONSE_OKAY;
  }
  switch (m_requestState.load(std::memory_order_acquire)) {
    case 1:
    case 2:
      return cs::SCHED_EVENT_RESPONSE_IN_PROCESS;
    case 3: {
      // Read before the state returns to 0, because the next request overwrites the result with
      // IN_PROCESS.
      const auto result = static_cast<cs::SchedEventResponse>(m_requestResult.load(std::memory_order_relaxed));
      m_requestState.store(0, std::memory_order_release);
      return result;
    }
    default:
      return cs::SCHED_EVENT_RESPONSE_ERROR;
  }
}

// Executes at most one posted request per cycle. Moving 1 to 2 claims it, and any other state
// means there is nothing to do.
void CmpCxSchedStateMgr::pollRequest() {
  int32_t expected = 1;
  // A request the scheduler dropped meanwhile is not executed.
  if (!m_requestState.compare_exchange_strong(expected, 2, std::memory_order_acquire)) return;
  cs::SchedEventResponse result;
  switch (m_requestedEvent.load(std::memory_order_relaxed)) {
    case cs::SCHED_EVENT_SWITCH_TO_OPERATING:
      result = switchPlcToRun();
      break;
    case cs::SCHED_EVENT_SWITCH_TO_EXIT:
    case cs::SCHED_EVENT_SWITCH_TO_SETUP:
    case cs::SCHED_EVENT_SWITCH_TO_SERVICE:
      result = switchPlcToStop();
      break;
    default:
      result = cs::SCHED_EVENT_RESPONSE_ERROR;
      break;
  }
  m_requestResult.store(result, std::memory_order_relaxed);
  expected = 2;
  // Publishes the result only if the request is still the claimed one. If the scheduler has reset
  // the state to 0, the result is dropped. If it has even posted a new request, the state is 1,
  // the exchange fails, and the new request waits for the next cycle.
  m_requestState.compare_exchange_strong(expected, 3, std::memory_order_release);
}

// Tries every application even after a failure. Of three applications with one failing, two run
// and the answer is still an error; those already started are not stopped again. With no
// applications the answer is okay.
cs::SchedEventResponse CmpCxSchedStateMgr::switchPlcToRun() {
  PLC_TRACE_MESSAGE("Switch PLC to Run");
  bool failed = false;
  RTS_RESULT result = ERR_OK;
  for (APPLICATION* app = AppGetFirstApp(&result); app != nullptr; app = AppGetNextApp(app, nullptr)) {
    const RTS_RESULT started = AppStartApplication2(app, 4);
    if (started != ERR_OK) {
      PLC_TRACE_ERROR("Failed to start application '%s' (%u)", app->szName, started);
      failed = true;
    } else {
      PLC_TRACE_MESSAGE("Application '%s' started", app->szName);
    }
  }
  return failed ? cs::SCHED_EVENT_RESPONSE_ERROR : cs::SCHED_EVENT_RESPONSE_OKAY;
}

// Stops all applications with one call and then checks each one, since the answer to the scheduler
// depends on the state really reached.
cs::SchedEventResponse CmpCxSchedStateMgr::switchPlcToStop() {
  PLC_TRACE_MESSAGE("Switch PLC to Stop");
  bool failed = false;
  const RTS_RESULT stopped = AppStopApplications(static_cast<RTS_UI32>(-2), 4);
  if (stopped != ERR_OK) {
    PLC_TRACE_ERROR("Failed to stop all applications (%u)", stopped);
    // Does not return here, so the loop below still traces which applications are not in STOP.
    failed = true;
  }
  RTS_RESULT result = ERR_OK;
  for (APPLICATION* app = AppGetFirstApp(&result); app != nullptr; app = AppGetNextApp(app, nullptr)) {
    RTS_RESULT read = ERR_OK;
    const int state = AppGetState(app, &read);
    // The state counts only if the read succeeded; a failed read makes the whole switch fail.
    if (read != ERR_OK) {
      PLC_TRACE_ERROR("Failed read state of application '%s' (%u)", app->szName, read);
      failed = true;
    } else if (state == AS_STOP) {
      PLC_TRACE_MESSAGE("Application '%s' is in STOP", app->szName);
    } else {
      PLC_TRACE_ERROR("Application '%s' is not in STOP, state = %u", app->szName, static_cast<unsigned>(state));
      failed = true;
    }
  }
  return failed ? cs::SCHED_EVENT_RESPONSE_ERROR : cs::SCHED_EVENT_RESPONSE_OKAY;
}

// Holds the scheduler in its wait state until CH_INIT_FINISHED releases it. While the scheduler
// answers WOULD_BLOCK the call is repeated every 10 ms without a limit, so this blocks the calling
// thread. Any other status ends it, and errors are only traced.
void CmpCxSchedStateMgr::registerSchedulerWaitState() {
  cs::IScheduler4* scheduler = m_scheduler.load();
  if (scheduler == nullptr) {
    PLC_TRACE_ERROR("Scheduler service not available");
    return;
  }
  for (;;) {
    PLC_TRACE_MESSAGE("Register scheduler wait state on bootup");
    const int32_t status = scheduler->registerWaitStateComponent(m_waitState, m_waitStateIdentifier, m_waitStateArgument);
    if (status == cs::SCHED_E_WOULD_BLOCK) {
      PLC_TRACE_WARNING("Failed to register a component on a waitstate. DETAIL: Timeout on access, please retry!");
      sleepFor(std::chrono::milliseconds(10));
      continue;
    }
    if (status == cs::SCHED_S_OK)
      PLC_TRACE_MESSAGE("SUCCESS: Waitstate registered.");
    else
      PLC_TRACE_ERROR("%s", registerWaitStateText(status));
    return;
  }
}

void CmpCxSchedStateMgr::unregisterSchedulerWaitState() {
  cs::IScheduler4* scheduler = m_scheduler.load();
  if (scheduler == nullptr) {
    PLC_TRACE_ERROR("Scheduler service not available");
    return;
  }
  for (;;) {
    PLC_TRACE_MESSAGE("Unregister scheduler wait state on bootup");
    // The state and identifier must be those used at registration, as they are all that names the
    // entry. This runs inside the CH_INIT_FINISHED hook, which waits along with the retries.
    const int32_t status = scheduler->unregisterWaitStateComponent(m_waitState, m_waitStateIdentifier);
    if (status == cs::SCHED_E_WOULD_BLOCK) {
      PLC_TRACE_WARNING("Failed to unregister a component on a waitstate. DETAIL: Timeout on access, please retry!");
      sleepFor(std::chrono::milliseconds(10));
      continue;
    }
    if (status == cs::SCHED_S_OK)
      PLC_TRACE_MESSAGE("SUCCESS: Waitstate unregistered.");
    else
      PLC_TRACE_ERROR("%s", unregisterWaitStateText(status));
    return;
  }
}

// ---- callable factories and external task events

void CmpCxSchedStateMgr::registerCallableFactories() {
  if (m_scheduler.load() == nullptr) {
    PLC_TRACE_ERROR("Interface to scheduler is not available");
    return;
  }
  // The factories are kept in members because unregistering needs the same objects again. Without
  // a scheduler they are not created here.
  m_externalEventFactory = std::make_shared<CallableFactoryTaskExternalEvents>();
  registerCallableFactory(m_externalEventFactory, m_externalEventFactoryName);
  m_schedStateFactory = std::make_shared<CallableFactorySchedState>();
  registerCallableFactory(m_schedStateFactory, m_schedStateFactoryName);
}

// Each factory is handled on its own, so a failure with the first does not keep the second
// registered.
void CmpCxSchedStateMgr::unregisterCallableFactories() {
  unregisterCallableFactory(m_externalEventFactory, m_externalEventFactoryName);
  unregisterCallableFactory(m_schedStateFactory, m_schedStateFactoryName);
}

cs::SchedStatus CmpCxSchedStateMgr::registerCallableFactory(const std::shared_ptr<cs::ICallableFactory>& factory,
                                                            const std::string& name) {
  // The caller has checked for a scheduler; one withdrawn since is not
  // called, and the status says so.
  cs::IScheduler4* scheduler = m_scheduler.load();
  if (scheduler == nullptr) return cs::SCHED_E_ERROR;
  // Stays the result if m_factoryRetryCount is 0 and the loop does not run.
  cs::SchedStatus status = cs::SCHED_E_ERROR;
  for (uint32_t attempt = 1; attempt <= m_factoryRetryCount; ++attempt) {
    PLC_TRACE_MESSAGE("Try (%u) to register callable factory '%s' at scheduler", attempt, name.c_str());
    status = scheduler->registerCallableFactory(factory, name);
    if (status == cs::SCHED_S_OK) {
      PLC_TRACE_MESSAGE("Succeeded to register callable factory '%s' at scheduler", name.c_str());
      return status;
    }
    // Only a lock timeout is worth another try, and there is no sleep after the last one. With a
    // retry count of 3 that makes at most three calls and two pauses, 20 ms in all.
    if (status != cs::SCHED_E_LOCK_TIMEOUT || attempt == m_factoryRetryCount) break;
    sleepFor(std::chrono::milliseconds(10));
  }
  PLC_TRACE_ERROR("Can't register callable factory '%s'! (%s)", name.c_str(), cs::getSchedStatusAsString(status));
  return status;
}

// Retries like registerCallableFactory. The scheduler finds the entry by the factory object; the
// name serves only the traces.
cs::SchedStatus CmpCxSchedStateMgr::unregisterCallableFactory(const std::shared_ptr<cs::ICallableFactory>& factory,
                                                              const std::string& name) {
  cs::IScheduler4* scheduler = m_scheduler.load();
  if (scheduler == nullptr) {
    PLC_TRACE_ERROR("Scheduler service not available");
    return cs::SCHED_E_ERROR;
  }
  // Reached for a factory that was never created, as when no scheduler was present in CH_INIT2.
  if (!factory) {
    PLC_TRACE_ERROR("Callable factory not available");
    return cs::SCHED_E_ERROR;
  }
  cs::SchedStatus status = cs::SCHED_E_ERROR;
  for (uint32_t attempt = 1; attempt <= m_factoryRetryCount; ++attempt) {
    PLC_TRACE_MESSAGE("Try (%u) to unregister callable factory '%s' at scheduler", attempt, name.c_str());
    status = scheduler->unregisterCallableFactory(factory, true);
    if (status == cs::SCHED_S_OK) {
      PLC_TRACE_MESSAGE("Succeeded to unregister callable factory '%s' at scheduler", name.c_str());
      return status;
    }
    if (status != cs::SCHED_E_LOCK_TIMEOUT || attempt == m_factoryRetryCount) break;
    sleepFor(std::chrono::milliseconds(10));
  }
  PLC_TRACE_ERROR("Can't unregister callable factory '%s'! (%s)", name.c_str(), cs::getSchedStatusAsString(status));
  return status;
}

namespace {
// Null is the map's own mark for "no handle", RTS_INVALID_HANDLE the runtime's; neither is usable.
bool isInvalidEventHandle(RTS_HANDLE handle) { return handle == nullptr || handle == RTS_INVALID_HANDLE; }
}  // namespace

// A failed event keeps its name in the map with a null handle, and the remaining ones are still
// tried. Users of the map must therefore expect null handles.
void CmpCxSchedStateMgr::registerTaskExternalEvents() {
  std::lock_guard<std::mutex> lock(m_externalEventsMutex);
  for (auto& [name, handle] : m_externalEvents) {
    RTS_RESULT result = ERR_OK;
    RTS_HANDLE registered = SchedRegisterExternalEvent(name.c_str(), &result);
    if (result != ERR_OK || isInvalidEventHandle(registered)) {
      PLC_TRACE_ERROR("No handle for event '%s' available (%u)", name.c_str(), result);
      handle = nullptr;
    } else {
      handle = registered;
    }
  }
  PLC_TRACE_MESSAGE("Map for external event tasks is initialized");
}

void CmpCxSchedStateMgr::unregisterTaskExternalEvents() {
  std::lock_guard<std::mutex> lock(m_externalEventsMutex);
  for (auto& entry : m_externalEvents) {
    SchedUnregisterExternalEvent(entry.second);
    // The names stay in the map, so a later CH_INIT2 can fill the same entries again.
    entry.second = nullptr;
  }
}

// Hands out a copy, so the caller can walk it without the lock. Its handles are a snapshot and no
// longer valid once CH_EXIT2 has unregistered the events.
void CmpCxSchedStateMgr::getTaskExternalEvents(TaskExternalEvents& events) const {
  events.clear();
  std::lock_guard<std::mutex> lock(m_externalEventsMutex);
  events = m_externalEvents;
}

RTS_RESULT CmpCxSchedStateMgr::triggerTaskExternalEvent(RTS_HANDLE handle) const {
  // Relaxed order is enough, because the flag does not announce any other data to this thread.
  if (m_exiting.load(std::memory_order_relaxed)) return ERR_FAILED;
  return SchedPostExternalEvent(handle);
}

// For events beyond the fixed ten. The handle is not entered in m_externalEvents, so CH_EXIT2 does
// not remove it; the caller has to pass it to unregisterTaskExternalEvent. A bad handle is traced
// and returned as it is. The result pointer may be null, and then the handle alone decides whether
// to trace.
RTS_HANDLE CmpCxSchedStateMgr::registerTaskExternalEvent(const std::string& name, RTS_RESULT* result) {
  RTS_HANDLE handle = SchedRegisterExternalEvent(name.c_str(), result);
  if (isInvalidEventHandle(handle) || (result != nullptr && *result != ERR_OK))
    PLC_TRACE_ERROR("No handle for event '%s' available (%u)", name.c_str(), result != nullptr ? *result : 0u);
  return handle;
}

RTS_RESULT CmpCxSchedStateMgr::unregisterTaskExternalEvent(RTS_HANDLE handle) {
  const RTS_RESULT result = SchedUnregisterExternalEvent(handle);
  if (result != ERR_OK)
    PLC_TRACE_ERROR("Failed to unregister external event: handle 0x%x, rtsResult = %u",
                    static_cast<unsigned>(reinterpret_cast<uintptr_t>(handle)), result);
  return result;
}

// Counts the application's tasks that wait for the named external event. The count is zeroed
// first, so it is 0 when the application is not found. Tasks without a description or info are
// passed over.
RTS_RESULT CmpCxSchedStateMgr::getNumTasksExternalEvent(const std::string& application, const std::string& event,
                                                        uint32_t& count) {
  count = 0;
  RTS_RESULT result = ERR_OK;
  APPLICATION* app = AppFindApplicationByName(application.c_str(), &result);
  if (result != ERR_OK) return result;
  // The runtime checks its own handles; only its invalid handle ends the walk.
  for (RTS_HANDLE task = IecTaskGetFirst2(app, &result); task != RTS_INVALID_HANDLE;
       task = IecTaskGetNext2(app, task, &result)) {
    const PlcIecTaskDesc* desc = IecTaskGetDesc(task);
    if (desc == nullptr || desc->pInfo == nullptr) continue;
    const PlcIecTaskInfo* info = desc->pInfo;
    // The kind is checked along with the name, so a task of another kind is not counted even if it
    // carries an event name.
    if (info->usKind == PLC_TASK_EXTERNAL_EVENT && info->pszExternalEvent != nullptr &&
        event == info->pszExternalEvent)
      ++count;
  }
  return result;
}

// Allows work in every state but SERVICE. On refusal it fills in the two diagnosis codes and
// leaves the text empty; on success info is reset, so no old codes survive.
uint32_t CmpCxSchedStateMgr::checkSchedState(DiagInfo& info) const {
  if (m_schedState.load() == cs::SCHED_STATE_SERVICE) {
    info.mainDiagnosisCode = SCHED_STATE_DIAG_MAIN;
    info.detailedDiagnosisCode = SCHED_STATE_DIAG_DETAILED;
    info.text.clear();
    return ERR_OPERATION_DENIED;
  }
  info = DiagInfo{};
  return ERR_OK;
}

}  // namespace plc::system

extern "C" {

// Exchanges functions with the runtime: the component's own go into the record, and the component
// manager's are taken out of it. It has to run before ExportFunctions, which needs
// pfCMRegisterAPI.
RTS_RESULT cmp_cx_sched_state_mgr__Entry(PlcComponentEntry* entry) {
  using namespace plc::system;
  if (entry == nullptr) return ERR_PARAMETER;
  entry->cmpId = CMP_CX_SCHED_STATE_MGR_ID;
  entry->pfExportFunctions = &ExportFunctions;
  entry->pfImportFunctions = &ImportFunctions;
  entry->pfGetVersion = &CmpGetVersion;
  // There is just the one singleton, so the runtime gets no functions to create or delete
  // instances.
  entry->pfCreateInstance = nullptr;
  entry->pfDeleteInstance = nullptr;
  entry->pfHookFunction = &HookFunction;
  s_pfCMRegisterAPI.store(entry->pfCMRegisterAPI);
  s_pfCMRegisterAPI2.store(entry->pfCMRegisterAPI2);
  s_pfCMGetAPI.store(entry->pfCMGetAPI);
  s_pfCMGetAPI2.store(entry->pfCMGetAPI2);
  s_pfCMCallHook.store(entry->pfCMCallHook);
  s_pfCMRegisterClass.store(entry->pfCMRegisterClass);
  s_pfCMCreateInstance.store(entry->pfCMCreateInstance);
  return ERR_OK;
}

// C access to checkSchedState. With ERR_OK none of the outputs is written, so callers must look at
// the result first. Each output pointer may be null.
RTS_UI32 CmpCxSchedStateCheckSchedState(RTS_UI32* mainCode, RTS_UI32* detailedCode, char* text, RTS_I32 length) {
  plc::system::CmpCxSchedStateMgr::DiagInfo info;
  const RTS_UI32 result = plc::system::CmpCxSchedStateMgr::getInstance()->checkSchedState(info);
  if (result == ERR_OK) return result;
  if (mainCode != nullptr) *mainCode = info.mainDiagnosisCode;
  if (detailedCode != nullptr) *detailedCode = info.detailedDiagnosisCode;
  if (text != nullptr && length > 0) {
    const size_t size = static_cast<size_t>(length);
    // Leaves room for the terminator: with length 8 and a text of 12 characters 7 are copied and
    // text[7] becomes zero. With length 1 only the zero is written.
    const size_t copy = std::min(info.text.size(), size - 1);
    std::memcpy(text, info.text.data(), copy);
    text[copy] = '\0';
    text[size - 1] = '\0';
  }
  return result;
}

}  // extern "C"
