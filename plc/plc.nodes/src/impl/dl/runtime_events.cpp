/*
 * Connects runtime application events to the provider tree and to the IEC types in the data layer.
 * registerEvents hooks one static callback to the events in m_events, and that callback sorts them
 * by id: reset-all events delete stored files and switch m_resetOrigin, the others notify the
 * concentrator by application path and the symbol handler by application name. An atomic count of
 * running callbacks lets the concentrator's destruction wait for them without a lock. For that,
 * m_concentrator has to be cleared before waitForRuntimeEvents is called.
 */
#include "runtime_events.h"

#include <cerrno>
#include <ctime>
#include <atomic>
#include <string>

#include "concentrator.h"
#include "plc/cmp/datalayer/cmp_datalayer.h"
#include "plc/cmp/datalayer/plc_symbol_handler.h"
#include "plc/cmp/datalayer/rt_trace.h"
#include "plc/runtime/plc_app.h"
#include "plc_nodes_imports.h"
#include "properties.h"

namespace plc::cmp::datalayer {

namespace {

constexpr RTS_UI32 APP_PROVIDER = 2;

// Callbacks that may be working with the concentrator: its destruction
// waits until none is left, without the callbacks taking a lock.
std::atomic<uint32_t>& callbacksInFlight() {
  static std::atomic<uint32_t> count{0};
  return count;
}

// Scope guard for the count, so an early return or break in the callback cannot leave it raised.
// fetch_sub gives the value before the subtraction: 1 means this was the last callback, and only
// then are waiters woken.
struct InFlight {
  InFlight() { callbacksInFlight().fetch_add(1); }
  ~InFlight() {
    if (callbacksInFlight().fetch_sub(1) == 1) callbacksInFlight().notify_all();
  }
  InFlight(const InFlight&) = delete;
  InFlight& operator=(const InFlight&) = delete;
};

// A signal can end nanosleep early with EINTR; the loop then sleeps just the remaining time.
// Another error ends the wait at once.
void sleep10ms() {
  timespec request{0, 10'000'000};
  timespec remaining{};
  while (nanosleep(&request, &remaining) != 0) {
    if (errno != EINTR) return;
    request = remaining;
  }
}

// szName is a fixed-size field that may be filled to its end without a zero byte, so the length is
// bounded by the field.
std::string nameOf(const APPLICATION* app) {
  if (app == nullptr) return std::string();
  return std::string(app->szName, strnlen(app->szName, sizeof(app->szName)));
}

}  // namespace

// Events are independent: one that cannot be opened or hooked is traced, marked RTS_INVALID_HANDLE
// and skipped. The handle is stored only after both steps succeed, so unregisterEvents touches
// just the complete ones.
void CmpDataLayer::registerEvents() {
  for (CmpDataLayerEvent& e : m_events) {
    RTS_RESULT result = ERR_OK;
    RTS_HANDLE h = PLC_NODES_CALL(EventOpen, e.eventId, e.provider, &result);
    if (result != ERR_OK) {
      PLC_NODES_TRACE_ERROR("Could not open event '%d' of provider '%d' ('%s') ", static_cast<int>(e.eventId),
                            static_cast<int>(e.provider), plc::system::rtsResultToString(result));
      e.handle.store(RTS_INVALID_HANDLE);
      continue;
    }
    result = PLC_NODES_CALL(EventRegisterCallbackFunction, h, &CmpDataLayerEvent::callbackEvent, 0);
    if (result != ERR_OK) {
      PLC_NODES_TRACE_ERROR("Could not register event '%d' of provider '%d' ('%s')", static_cast<int>(e.eventId),
                            static_cast<int>(e.provider), plc::system::rtsResultToString(result));
      (void)PLC_NODES_CALL(EventClose, h);
      e.handle.store(RTS_INVALID_HANDLE);
      continue;
    }
    e.handle.store(h);
  }
}

uint32_t CmpDataLayer::unregisterEvents() {
  for (CmpDataLayerEvent& e : m_events) {
    // The exchange takes the handle out of the entry, so a second call finds it invalid and does
    // not close it twice.
    const RTS_HANDLE h = e.handle.exchange(RTS_INVALID_HANDLE);
    if (h == RTS_INVALID_HANDLE) continue;
    RTS_RESULT result = PLC_NODES_CALL(EventUnregisterCallbackFunction, h, &CmpDataLayerEvent::callbackEvent);
    if (result != ERR_OK)
      PLC_NODES_TRACE_ERROR("Could not unregister event '%d' of provider '%d' ('%s')", static_cast<int>(e.eventId),
                            static_cast<int>(e.provider), plc::system::rtsResultToString(result));
    result = PLC_NODES_CALL(EventClose, h);
    if (result != ERR_OK)
      PLC_NODES_TRACE_ERROR("Could not close event '%d' of provider '%d' ('%s')", static_cast<int>(e.eventId),
                            static_cast<int>(e.provider), plc::system::rtsResultToString(result));
  }
  return 0;
}

// Reloads the count after each wake, as it may have changed to another nonzero value. New
// callbacks can still raise it, but once m_concentrator is null they leave without using the
// concentrator.
void waitForRuntimeEvents() {
  for (uint32_t n = callbacksInFlight().load(); n != 0; n = callbacksInFlight().load()) callbacksInFlight().wait(n);
}

void CmpDataLayer::CmpDataLayerEvent::callbackEvent(EventParam* parameter) {
  if (parameter == nullptr || parameter->CmpIdProvider != APP_PROVIDER) return;
  CmpDataLayer& cmp = CmpDataLayer::instance();
  PlcSymbolHandler* symbols = PlcSymbolHandler::instance();
  const RTS_UI32 id = parameter->EventId;

  // Handled before the rest because these events carry a different record without an application,
  // and need no concentrator. Reset options other than 2 and 3 are ignored.
  if (id == EVT_ResetAllApplications_Prepare || id == EVT_ResetAllApplications_Done) {
    const auto* p = static_cast<const EVTPARAM_CmpAppResetAll*>(parameter->pParameter);
    if (p == nullptr || (p->usResetOption != 2 && p->usResetOption != 3)) return;
    PropertiesProvider::instance()->deleteOrigin();
    if (id == EVT_ResetAllApplications_Prepare) {
      cmp.m_resetOrigin.store(true);
      PLC_NODES_TRACE_MESSAGE("EVT_ResetAllApplications_Prepare: ResetOption = %i", static_cast<int>(p->usResetOption));
      // Holds the event thread for 10 ms with m_resetOrigin already set.
      sleep10ms();
    } else {
      cmp.m_resetOrigin.store(false);
      PLC_NODES_TRACE_MESSAGE("EVT_ResetAllApplications_Done: ResetOption = %i", static_cast<int>(p->usResetOption));
    }
    return;
  }
  // Filters by id before the parameter is cast, since the record's type depends on the event.
  if (id != EVT_DownloadDone && id != EVT_PrepareDownload && id != EVT_PrepareReset && id != EVT_PrepareExit &&
      id != EVT_PrepareOnlineChange && id != EVT_OnlineChangeDone)
    return;
  const auto* record = static_cast<const EVTPARAM_CmpApp*>(parameter->pParameter);
  if (record == nullptr || record->pApp == nullptr) return;

  // Counted before the concentrator is taken: a destruction that has
  // cleared it after this load waits for the count.
  const InFlight inFlight;
  Concentrator* concentrator = cmp.m_concentrator.load();
  if (concentrator == nullptr) return;
  const std::string name = nameOf(record->pApp);
  // Provider nodes are addressed by the complete path, IEC types by the bare name.
  const std::string path = cmp.m_getCompletePathOfApplication(record->pApp);
  switch (id) {
    case EVT_DownloadDone:
      PLC_NODES_TRACE_MESSAGE("EVT_DownloadDone: register datalayer provider nodes of application '%s'", path.c_str());
      concentrator->notifyRegister(path);
      concentrator->notifyCleanUpCache(path);
      symbols->registerIecTypes(name);
      break;
    case EVT_PrepareDownload:
      PLC_NODES_TRACE_MESSAGE("EVT_PrepareDownload: unregister datalayer provider nodes of application '%s'",
                              path.c_str());
      concentrator->notifyUnregister(path);
      symbols->unregisterIecTypes(name);
      break;
    case EVT_PrepareReset: {
      const auto* p = static_cast<const EVTPARAM_CmpAppReset*>(parameter->pParameter);
      // Other kinds of reset keep the application's nodes and types registered.
      if (p->usResetOption != 2 && p->usResetOption != 3) break;
      PropertiesProvider::instance()->deleteOrigin();
      PLC_NODES_TRACE_MESSAGE("EVT_PrepareReset: unregister datalayer provider nodes of application '%s'",
                              path.c_str());
      concentrator->notifyUnregister(path);
      symbols->unregisterIecTypes(name);
      break;
    }
    case EVT_PrepareExit: {
      const auto* p = static_cast<const EVTPARAM_CmpAppExit*>(parameter->pParameter);
      if (p->ulReason != 6) break;
      PLC_NODES_TRACE_MESSAGE("EVT_PrepareExit: unregister datalayer provider nodes of application '%s'", path.c_str());
      concentrator->notifyUnregister(path);
      symbols->unregisterIecTypes(name);
      break;
    }
    // An online change keeps the provider nodes: only the cache is cleaned and the types are
    // dropped, to be registered again by EVT_OnlineChangeDone.
    case EVT_PrepareOnlineChange:
      concentrator->notifyCleanUpCache(path);
      symbols->unregisterIecTypes(name);
      break;
    case EVT_OnlineChangeDone:
      PLC_NODES_TRACE_MESSAGE("EVT_OnlineChangeDone: registerIecTypes");
      symbols->registerIecTypes(name);
      break;
    default:
      break;
  }
}

}  // namespace plc::cmp::datalayer
