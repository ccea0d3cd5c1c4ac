// Application events of the runtime: downloaded applications become
// components of the system handler, and starts are refused outside the
// scheduler states that allow them.

#include <cstring>

#include "metadata_generated.h"
#include "plc/system/cmp_cx_sched_state_mgr.h"
#include "plc/system/diagnosis.h"
#include "plc/system/event_auto_mode.h"
#include "plc/system/rt_trace.h"

namespace plc::system {

namespace cs = common::scheduler;
namespace sh = common::systemhandler;
using comm::datalayer::Variant;
using comm::datalayer::VariantType;

namespace {

// The component description: field 0 the id, field 1 a table whose field 0
// is the byte 8, field 2 the metadata.
Variant buildComponentDescription(flatbuffers::FlatBufferBuilder& builder, const std::string& appName) {
  // Strings and nested tables are finished before the outer table starts, as FlatBuffers requires.
  const auto id = builder.CreateString("plc.app." + appName);
  const auto kindStart = builder.StartTable();
  // Slot 4 is field 0. AddElement leaves out a value equal to the default in its last argument; 8
  // differs from 0, so the byte is written.
  builder.AddElement<uint8_t>(4, 8, 0);
  const flatbuffers::Offset<void> kind(builder.EndTable(kindStart));
  const auto operations = comm::datalayer::CreateAllowedOperations(builder, true, false, false, false, false);
  std::vector<flatbuffers::Offset<comm::datalayer::Reference>> references{
      comm::datalayer::CreateReferenceDirect(builder, "readType", "types/systemhandler/state")};
  const std::string displayName = "PLC-" + appName;
  const auto metadata = comm::datalayer::CreateMetadataDirect(builder, comm::datalayer::NodeClass_Variable, operations,
                                                              "PLC application", "", displayName.c_str(),
                                                              comm::datalayer::DisplayFormat_Auto, nullptr, nullptr,
                                                              &references);
  const auto start = builder.StartTable();
  // Slots 4, 6 and 8 are fields 0, 1 and 2, by 4 + 2 * i.
  builder.AddOffset(4, id);
  builder.AddOffset(6, kind);
  builder.AddOffset(8, metadata);
  builder.Finish(flatbuffers::Offset<void>(builder.EndTable(start)));
  Variant value;
  // The value only points into the builder's memory. The caller's builder has to outlive it and
  // must not be changed while the value is in use.
  value.setNotOwned(VariantType::FLATBUFFERS, builder.GetBufferPointer(), builder.GetSize());
  return value;
}

// The name within its field, or null when the field holds no terminating zero.
const char* applicationName(const APPLICATION* app) {
  // The search is limited to the array, so a name without a terminator is not read past its end.
  if (std::memchr(app->szName, '\0', sizeof(app->szName)) == nullptr) return nullptr;
  return app->szName;
}

}  // namespace

// Stops at the first failure. Events registered before it stay registered, and their handles
// remain in m_cdsEvents, where unregisterCdsEvents finds them.
RTS_RESULT CmpCxSchedStateMgr::registerCdsEvents() {
  for (CdsEvent& event : m_cdsEvents) {
    RTS_RESULT result = ERR_OK;
    event.handle = EventOpen(event.eventId, event.cmpId, &result);
    if (result != ERR_OK) {
      PLC_TRACE_ERROR("Calling EventOpen() for event '%s' failed (%u).", event.name.c_str(), result);
      return result;
    }
    result = EventRegisterCallbackFunction(event.handle, &CmpCxSchedStateMgr::cbfEvent, 0);
    if (result != ERR_OK) {
      PLC_TRACE_ERROR("Calling EventRegisterCallbackFunction() for event '%s' failed (%u).", event.name.c_str(),
                      result);
      return result;
    }
  }
  return ERR_OK;
}

// Goes on after a failure so that the remaining events are still closed, and returns the first
// error met. Within one event a failed callback removal takes precedence over a failed close.
RTS_RESULT CmpCxSchedStateMgr::unregisterCdsEvents() {
  RTS_RESULT first = ERR_OK;
  for (CdsEvent& event : m_cdsEvents) {
    if (event.handle == RTS_INVALID_HANDLE) continue;
    const RTS_RESULT removed = EventUnregisterCallbackFunction(event.handle, &CmpCxSchedStateMgr::cbfEvent);
    if (removed != ERR_OK)
      PLC_TRACE_ERROR("Calling EventUnregisterCallbackFunction() for event '%s' failed (%u).", event.name.c_str(),
                      removed);
    const RTS_RESULT closed = EventClose(event.handle);
    if (closed != ERR_OK) PLC_TRACE_ERROR("Calling EventClose() for event '%s' failed (%u).", event.name.c_str(), closed);
    // Marks the entry as closed, so a second call skips it.
    event.handle = RTS_INVALID_HANDLE;
    const RTS_RESULT result = removed != ERR_OK ? removed : closed;
    if (first == ERR_OK) first = result;
  }
  return first;
}

// The runtime is given a plain function pointer, so this static function leads the event back to
// the singleton.
void CmpCxSchedStateMgr::cbfEvent(EventParam* eventParam) { getInstance()->cdsCallbackEvent(eventParam); }

void CmpCxSchedStateMgr::cdsCallbackEvent(EventParam* eventParam) {
  if (eventParam == nullptr) {
    PLC_TRACE_ERROR("EventParam is nullptr. rtsResult:0x%08X", ERR_INVALID_HANDLE);
    return;
  }
  // Event ids are interpreted only for the application component; events from another provider are
  // traced and dropped.
  if (eventParam->CmpIdProvider != PLC_CMPID_APP) {
    PLC_TRACE_ERROR("Component ID (0x%04X) not expected", eventParam->CmpIdProvider);
    return;
  }
  switch (eventParam->EventId) {
    case EVT_DownloadDone:
      cdsEventDownloadDone(eventParam);
      break;
    case EVT_PrepareDelete:
      cdsEventPrepareDelete(eventParam);
      break;
    case EVT_PrepareExit:
      cdsEventPrepareExit(eventParam);
      break;
    case EVT_StartDone:
      cdsEventStartDone(eventParam);
      break;
    case EVT_StopDone:
      cdsEventStopDone(eventParam);
      break;
    case EVT_DenyStart:
      cdsEventDenyStart(eventParam);
      break;
    case EVT_DenyStartBootproject:
      cdsEventDenyStartBootproject(eventParam);
      break;
    default:
      break;
  }
}

// Shared check for the download, start, stop and delete events, whose parameter is an
// EVTPARAM_CmpApp. The version is tested before the parameter is touched. Null means the event is
// to be ignored; an unterminated name gives null without a trace, so callers may use szName as a C
// string.
APPLICATION* CmpCxSchedStateMgr::getApplication(EventParam* eventParam) {
  if (eventParam->usVersion == 0) {
    PLC_TRACE_ERROR("version (0x%04X <-> 0x%04X) for event 'EVT_DownloadDone' does not fit", 0u, 1u);
    return nullptr;
  }
  auto* param = static_cast<EVTPARAM_CmpApp*>(eventParam->pParameter);
  if (param == nullptr) {
    PLC_TRACE_ERROR("Invalid pointer 'paramCmpApp'");
    return nullptr;
  }
  if (param->pApp == nullptr) {
    PLC_TRACE_ERROR("Invalid pointer 'app'");
    return nullptr;
  }
  if (applicationName(param->pApp) == nullptr) {
    return nullptr;
  }
  return param->pApp;
}

void CmpCxSchedStateMgr::cdsEventDownloadDone(EventParam* eventParam) {
  APPLICATION* app = getApplication(eventParam);
  if (app == nullptr) return;
  const std::string name = app->szName;
  // Done before the system state is looked up, so automatic mode learns of the application even
  // when no system handler is available.
  EventAutoModeMgr::getInstance()->appAdded(name);
  sh::ISystemState2* systemState = m_systemState.load();
  if (systemState == nullptr) {
    PLC_TRACE_ERROR("Interface 'ISystemState2' not available.");
    return;
  }
  // Declared before description, which refers to the builder's memory and must be destroyed first.
  flatbuffers::FlatBufferBuilder builder;
  const Variant description = buildComponentDescription(builder, name);
  std::shared_ptr<sh::IComponent> component = systemState->registerComponent(description);
  if (!component) {
    PLC_TRACE_ERROR("Failed to register component at system handler for application '%s'.", name.c_str());
    return;
  }
  // Lives outside the locked block, so a component left from an earlier download of the same
  // application is released after the mutex is free. On a first download operator[] creates an
  // empty entry and replaced stays null.
  std::shared_ptr<sh::IComponent> replaced;
  {
    std::lock_guard<std::mutex> lock(m_componentsMutex);
    // The key is the application's address, not its name, so later events must carry the same
    // APPLICATION pointer to find the component.
    replaced = std::move(m_components[app]);
    m_components[app] = component;
  }
}

// Sets the state of the system handler component that the download event registered. An
// application without such a component only causes a trace.
void CmpCxSchedStateMgr::setComponentState(EventParam* eventParam, int32_t state) {
  APPLICATION* app = getApplication(eventParam);
  if (app == nullptr) return;
  if (m_systemState.load() == nullptr) {
    PLC_TRACE_ERROR("Interface 'ISystemState2' not available.");
    return;
  }
  std::lock_guard<std::mutex> lock(m_componentsMutex);
  auto it = m_components.find(app);
  if (it == m_components.end() || !it->second) {
    PLC_TRACE_ERROR("System handler component related to application '%s' not found.", app->szName);
    return;
  }
  // Called under the lock, so cdsEventPrepareDelete cannot unregister the component in between.
  it->second->setState(sh::ComponentState(state));
}

void CmpCxSchedStateMgr::cdsEventStartDone(EventParam* eventParam) {
  setComponentState(eventParam, sh::ComponentState::OPERATING);
}

// A stopped application is reported as SETUP, whatever state the scheduler itself is in.
void CmpCxSchedStateMgr::cdsEventStopDone(EventParam* eventParam) {
  setComponentState(eventParam, sh::ComponentState::SETUP);
}

// Undoes cdsEventDownloadDone in the same order: automatic mode first, then the component. If the
// system state service is gone, the entry stays in m_components.
void CmpCxSchedStateMgr::cdsEventPrepareDelete(EventParam* eventParam) {
  APPLICATION* app = getApplication(eventParam);
  if (app == nullptr) return;
  EventAutoModeMgr::getInstance()->appRemoved(app->szName);
  if (m_systemState.load() == nullptr) {
    PLC_TRACE_ERROR("Interface 'ISystemState2' not available.");
    return;
  }
  std::shared_ptr<sh::IComponent> component;
  {
    std::lock_guard<std::mutex> lock(m_componentsMutex);
    auto it = m_components.find(app);
    if (it == m_components.end() || !it->second) {
      PLC_TRACE_ERROR("System handler component related to application '%s' not found.", app->szName);
      return;
    }
    // Unregistered while still locked, so setComponentState no longer finds the component once it
    // is withdrawn.
    it->second->unregister();
    // Moved out so that this reference is dropped after the lock, not inside erase.
    component = std::move(it->second);
    m_components.erase(it);
  }
}

// Leaves m_components alone and concerns automatic mode only. It does its own checks instead of
// using getApplication, so the event version is not tested and unusable parameters are ignored
// without a trace.
void CmpCxSchedStateMgr::cdsEventPrepareExit(EventParam* eventParam) {
  auto* param = static_cast<EVTPARAM_CmpApp*>(eventParam->pParameter);
  if (param == nullptr || param->pApp == nullptr) return;
  const char* name = applicationName(param->pApp);
  if (name == nullptr) return;
  // Only applications with this option bit are removed here; the others remain known to automatic
  // mode on exit.
  if ((param->pApp->ulOptions & PLC_APP_OPTION_BIT25) != 0) EventAutoModeMgr::getInstance()->appRemoved(name);
}

// Boot projects may start only in OPERATING, so INIT, SETUP, SERVICE and EXIT all deny them. This
// is stricter than cdsEventDenyStart: in SETUP a boot project is refused while an ordinary start
// goes through.
void CmpCxSchedStateMgr::cdsEventDenyStartBootproject(EventParam* eventParam) {
  auto* param = static_cast<EVTPARAM_CmpAppDenyStart*>(eventParam->pParameter);
  if (param == nullptr) {
    PLC_TRACE_ERROR("Invalid parameter");
    return;
  }
  // Returns without writing bDeny, so a denial already entered in the parameter is kept.
  if (m_schedState.load() == cs::SCHED_STATE_OPERATING) return;
  const char* name = param->pApp != nullptr ? applicationName(param->pApp) : nullptr;
  PLC_TRACE_MESSAGE("Start of bootproject '%s' is denied, because scheduler is not in operating state",
                    name != nullptr ? name : "");
  param->bDeny = 1;
}

// Denies an ordinary start in SERVICE only, the same state that checkSchedState refuses.
void CmpCxSchedStateMgr::cdsEventDenyStart(EventParam* eventParam) {
  auto* param = static_cast<EVTPARAM_CmpAppDenyStart*>(eventParam->pParameter);
  if (param == nullptr) {
    PLC_TRACE_ERROR("Invalid parameter");
    return;
  }
  if (m_schedState.load() != cs::SCHED_STATE_SERVICE) return;
  const char* name = param->pApp != nullptr ? applicationName(param->pApp) : nullptr;
  // The shared pointer keeps the log alive during the call. Without a log only the diagnosis is
  // skipped; the start is still denied below.
  if (std::shared_ptr<common::log::diagnosis::ILog4> log = g_diagnosis.log()) {
    common::log::diagnosis::LogParametersExtended parameters;
    parameters.detailedDiagnosisCode = SCHED_STATE_DIAG_DETAILED;
    parameters.entity = "plc";
    parameters.format = "application name: %s";
    parameters.unitName = TRACE_UNIT;
    parameters.fileName = __FILE_NAME__;
    parameters.functionName = __func__;
    parameters.line = __LINE__;
    const common::log::diagnosis::LogType type = 2;
    // The name fills the %s of the format, so a missing name is passed as an empty string, not as
    // null.
    log->logParameters(type, SCHED_STATE_DIAG_MAIN, &parameters, name != nullptr ? name : "");
  }
  param->bDeny = 1;
}

}  // namespace plc::system
