// The runtime component frame of "plc_nodes": entry record, import and
// export tables, version and hook dispatch.
#include <atomic>

#include "plc/cmp/datalayer/cmp_datalayer.h"
#include "plc/cmp/datalayer/plc_nodes.h"
#include "plc/cmp/datalayer/rt_trace.h"
#include "plc_nodes_imports.h"
#include "tarn_datalayer.h"
#include "tarn_externals.h"

namespace plc::cmp::datalayer::imports {
// Each row of the import list becomes one atomic pointer, named with the prefix pf and null until
// ImportFunctions stores the function. A null pointer after a successful import means that an
// optional function wasn't found.
#define PLC_NODES_DEFINE_IMPORT(name, type, optional) std::atomic<type> pf##name{nullptr};
PLC_NODES_IMPORTS(PLC_NODES_DEFINE_IMPORT)
#undef PLC_NODES_DEFINE_IMPORT
}  // namespace plc::cmp::datalayer::imports

namespace {

PF_CM_REGISTER_API s_pfCMRegisterAPI = nullptr;
PF_CM_GET_API s_pfCMGetAPI = nullptr;
PF_CM_CALL_HOOK s_pfCMCallHook = nullptr;
PF_CM_REGISTER_CLASS s_pfCMRegisterClass = nullptr;
PF_CM_CREATE_INSTANCE s_pfCMCreateInstance = nullptr;
PF_CM_REGISTER_API2 s_pfCMRegisterAPI2 = nullptr;
PF_CM_GET_API2 s_pfCMGetAPI2 = nullptr;

// True from the end of a successful ImportFunctions until the next import starts. Other code reads
// it through importsComplete().
std::atomic<bool> s_importsComplete{false};

// The externals of the IEC data-layer client library, by name, signature
// of their IEC declaration and version of their block.
#define PLC_NODES_EXTERNAL_ROW(name, signature, version) \
  {reinterpret_cast<RTS_VOID_FCTPTR>(&::name), #name, signature, version},
// The closing row of nulls marks the end of the table, so new externals belong in the list macro
// that expands before it.
const PlcApiEntry s_ExternalsTable[] = {
    TARN_DATALAYER_EXTERNALS(PLC_NODES_EXTERNAL_ROW){nullptr, nullptr, 0, 0},
};
#undef PLC_NODES_EXTERNAL_ROW

// The component offers no interfaces to other components.
const PlcApiEntry s_ItfTable[] = {
    {nullptr, nullptr, 0, 0},
};

// Returns null for a hook number without a name here; HookFunction then traces the bare number
// instead.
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

// Looks one function up by name and publishes its pointer. A missing optional function leaves null
// and still counts as success, so its users must test the pointer. A required one fails the
// import, even when the runtime reports ERR_OK but delivers no function.
template <typename T>
RTS_RESULT importOne(const char* name, std::atomic<T>& pointer, bool optional) {
  RTS_VOID_FCTPTR function = nullptr;
  const RTS_RESULT result =
      s_pfCMGetAPI2(name, &function, optional ? CM_IMPORT_OPTIONAL : CM_IMPORT_REQUIRED, 0, 0);
  if (optional) {
    // The result of an optional import is not examined.
    pointer.store(result == ERR_OK ? reinterpret_cast<T>(function) : nullptr, std::memory_order_release);
    return ERR_OK;
  }
  // The runtime's result is the whole report; the caller ends the import.
  if (result != ERR_OK || function == nullptr) return result != ERR_OK ? result : ERR_NO_OBJECT;
  pointer.store(reinterpret_cast<T>(function), std::memory_order_release);
  return ERR_OK;
}

// The runtime reaches these through the entry record only.
RTS_RESULT ExportFunctions(void) {
  // The pointer is null until ComponentEntry has copied it from the entry record, so that call has
  // to come first.
  if (s_pfCMRegisterAPI == nullptr) return ERR_NOTINITIALIZED;
  const RTS_RESULT result =
      s_pfCMRegisterAPI(s_ExternalsTable, 0, CM_API_FLAG_EXTERNAL, plc::cmp::datalayer::CMPID_PLC_NODES);
  // A failure here leaves the interface table unregistered and goes back to the runtime unchanged.
  if (result != ERR_OK) return result;
  return s_pfCMRegisterAPI(s_ItfTable, 0, CM_API_FLAG_INTERFACE, plc::cmp::datalayer::CMPID_PLC_NODES);
}

RTS_RESULT ImportFunctions(void) {
  if (s_pfCMGetAPI2 == nullptr) return ERR_NOTINITIALIZED;
  // Cleared before the first lookup, so that a repeated import doesn't count as complete while its
  // pointers are being replaced.
  s_importsComplete.store(false);
  // The macro below expands to one guarded call per import. The first failure skips the remaining
  // lookups and is the result returned; pointers stored before it keep their values.
  RTS_RESULT result = ERR_OK;
#define PLC_NODES_IMPORT_ONE(name, type, optional) \
  if (result == ERR_OK) result = importOne(#name, plc::cmp::datalayer::imports::pf##name, optional);
  PLC_NODES_IMPORTS(PLC_NODES_IMPORT_ONE)
#undef PLC_NODES_IMPORT_ONE
  if (result == ERR_OK) s_importsComplete.store(true, std::memory_order_release);
  return result;
}

RTS_UI32 CmpGetVersion(void) { return plc::cmp::datalayer::PLC_NODES_VERSION; }

// Passes the runtime's hooks on to the two singletons. Hooks without an action here are traced and
// answered with ERR_OK.
RTS_RESULT HookFunction(RTS_UI32 hook, RTS_UINTPTR param1, RTS_UINTPTR param2) {
  (void)param1;
  (void)param2;
  using plc::cmp::datalayer::CmpDataLayer;
  using plc::cmp::datalayer::TarnDataLayerClientManager;
  // Handled ahead of the trace, since a message for each communication cycle would flood the log.
  if (hook == CH_COMM_CYCLE) {
    TarnDataLayerClientManager::instance().commCycle();
    return ERR_OK;
  }
  if (const char* name = hookName(hook); name != nullptr)
    PLC_NODES_TRACE_MESSAGE("%s", name);
  else
    PLC_NODES_TRACE_MESSAGE("HookFunction (%d)", static_cast<int>(hook));
  // Start and stop mirror each other: events are registered before the client manager starts and
  // unregistered after it has stopped, so the registration spans the manager's whole running time.
  if (hook == CH_INIT3) {
    CmpDataLayer::instance().registerEvents();
    TarnDataLayerClientManager::instance().init();
  } else if (hook == CH_EXIT3) {
    TarnDataLayerClientManager::instance().exit();
    CmpDataLayer::instance().unregisterEvents();
  }
  return ERR_OK;
}

}  // namespace

namespace plc::cmp::datalayer {
// The acquire load pairs with the release store at the end of ImportFunctions: a thread that reads
// true here also sees the pointers stored before it.
bool importsComplete() { return s_importsComplete.load(std::memory_order_acquire); }
}  // namespace plc::cmp::datalayer

extern "C" {

// Exchanges function pointers with the runtime: first the runtime's services are copied out of the
// record, then the component's own callbacks are written into it. ExportFunctions and
// ImportFunctions depend on the copied pointers. A null record changes nothing and still returns
// ERR_OK.
__attribute__((visibility("default"))) RTS_RESULT ComponentEntry(PlcComponentEntry* pEntry) {
  if (pEntry == nullptr) return ERR_OK;
  s_pfCMRegisterAPI = pEntry->pfCMRegisterAPI;
  s_pfCMGetAPI = pEntry->pfCMGetAPI;
  s_pfCMCallHook = pEntry->pfCMCallHook;
  s_pfCMRegisterClass = pEntry->pfCMRegisterClass;
  s_pfCMCreateInstance = pEntry->pfCMCreateInstance;
  s_pfCMRegisterAPI2 = pEntry->pfCMRegisterAPI2;
  s_pfCMGetAPI2 = pEntry->pfCMGetAPI2;
  pEntry->cmpId = plc::cmp::datalayer::CMPID_PLC_NODES;
  pEntry->pfExportFunctions = &ExportFunctions;
  pEntry->pfImportFunctions = &ImportFunctions;
  pEntry->pfGetVersion = &CmpGetVersion;
  // Both instance callbacks are null because the component creates no instances for the runtime.
  pEntry->pfCreateInstance = nullptr;
  pEntry->pfDeleteInstance = nullptr;
  pEntry->pfHookFunction = &HookFunction;
  return ERR_OK;
}

}  // extern "C"
