/* A dynamic component: loaded by CMLoadComponent3, entered through
 * ComponentEntry, imports through CMGetAPI2 only. */
#include <stddef.h>

#include "plc/runtime/plc_component.h"
#include "plc/runtime/plc_event.h"
#include "plc/runtime/plc_system.h"
#include "toy_components.h"

static PF_CM_GET_API2 s_pfCMGetAPI2;
static PF_CM_REGISTER_API s_pfCMRegisterAPI;
static RTS_RESULT (*pfLogAdd)(RTS_HANDLE, RTS_UI32, RTS_I32, RTS_RESULT, RTS_I32, const char*, ...);
static RTS_HANDLE (*pfEventOpen)(RTS_UI32, RTS_UI32, RTS_RESULT*);
static RTS_RESULT (*pfEventRegisterCallbackFunction)(RTS_HANDLE, PF_EVENT_CALLBACK_FUNCTION, int);
static RTS_RESULT (*pfEventUnregisterCallbackFunction)(RTS_HANDLE, PF_EVENT_CALLBACK_FUNCTION);
static RTS_RESULT (*pfEventClose)(RTS_HANDLE);
static RTS_VOID_FCTPTR s_pfOptional;
static RTS_HANDLE s_event = RTS_INVALID_HANDLE;
static volatile int s_calls;
static volatile int s_block;  /* the callback waits while set */
static RTS_UI32 s_hooks[64];
static int s_hookCount;

static void toy_dyn_mul(void* record) {
  RTS_I32* r = (RTS_I32*)record;
  r[2] = r[0] * r[1];
}

static void onToyEvent(EventParam* p) {
  (void)p;
  __atomic_fetch_add(&s_calls, 1, __ATOMIC_SEQ_CST);
  while (__atomic_load_n(&s_block, __ATOMIC_SEQ_CST)) {
  }
}

static void ToyDynamicBlock(int block) { __atomic_store_n(&s_block, block, __ATOMIC_SEQ_CST); }

static int ToyDynamicCalls(void) { return __atomic_load_n(&s_calls, __ATOMIC_SEQ_CST); }
static int ToyDynamicOptionalMissing(void) { return s_pfOptional == NULL; }
static int ToyDynamicHooks(const RTS_UI32** hooks) {
  *hooks = s_hooks;
  return s_hookCount;
}

static const PlcApiEntry s_externals[] = {{(RTS_VOID_FCTPTR)toy_dyn_mul, "toy_dyn_mul", TOY_MUL_SIGNATURE, TOY_MUL_VERSION},
                                          {0, 0, 0, 0}};
static const PlcApiEntry s_interface[] = {{(RTS_VOID_FCTPTR)ToyDynamicCalls, "ToyDynamicCalls", 0, 0},
                                          {(RTS_VOID_FCTPTR)ToyDynamicOptionalMissing, "ToyDynamicOptionalMissing", 0, 0},
                                          {(RTS_VOID_FCTPTR)ToyDynamicHooks, "ToyDynamicHooks", 0, 0},
                                          {(RTS_VOID_FCTPTR)ToyDynamicBlock, "ToyDynamicBlock", 0, 0},
                                          {0, 0, 0, 0}};

static RTS_RESULT ExportFunctions(void) {
  if (s_pfCMRegisterAPI == NULL) return ERR_NOTINITIALIZED;
  RTS_RESULT r = s_pfCMRegisterAPI(s_externals, 0, CM_API_FLAG_EXTERNAL, TOY_DYNAMIC_ID);
  if (r != ERR_OK) return r;
  return s_pfCMRegisterAPI(s_interface, 0, CM_API_FLAG_INTERFACE, TOY_DYNAMIC_ID);
}

static RTS_RESULT ImportFunctions(void) {
  RTS_RESULT r;
  s_pfCMGetAPI2("ToyNoSuchFunction", &s_pfOptional, CM_IMPORT_OPTIONAL, 0, 0);
  if ((r = s_pfCMGetAPI2("LogAdd", (RTS_VOID_FCTPTR*)&pfLogAdd, CM_IMPORT_REQUIRED, 0, 0)) != ERR_OK) return r;
  if ((r = s_pfCMGetAPI2("EventOpen", (RTS_VOID_FCTPTR*)&pfEventOpen, CM_IMPORT_REQUIRED, 0, 0)) != ERR_OK) return r;
  if ((r = s_pfCMGetAPI2("EventRegisterCallbackFunction", (RTS_VOID_FCTPTR*)&pfEventRegisterCallbackFunction, CM_IMPORT_REQUIRED, 0, 0)) != ERR_OK)
    return r;
  if ((r = s_pfCMGetAPI2("EventUnregisterCallbackFunction", (RTS_VOID_FCTPTR*)&pfEventUnregisterCallbackFunction, CM_IMPORT_REQUIRED, 0, 0)) != ERR_OK)
    return r;
  return s_pfCMGetAPI2("EventClose", (RTS_VOID_FCTPTR*)&pfEventClose, CM_IMPORT_REQUIRED, 0, 0);
}

static RTS_UI32 CmpGetVersion(void) { return 0x01000000; }

static RTS_RESULT HookFunction(RTS_UI32 hook, RTS_UINTPTR p1, RTS_UINTPTR p2) {
  (void)p1;
  (void)p2;
  if (hook != CH_COMM_CYCLE && s_hookCount < 64) s_hooks[s_hookCount++] = hook;
  if (hook == CH_INIT3) {
    RTS_RESULT r = ERR_FAILED;
    s_event = pfEventOpen(TOY_EVENT_ID, TOY_EVENT_PROVIDER, &r);
    if (r == ERR_OK) pfEventRegisterCallbackFunction(s_event, onToyEvent, 0);
    pfLogAdd(0, TOY_DYNAMIC_ID, LOG_INFO, 0, 0, "toy dynamic at %s", "CH_INIT3");
  } else if (hook == CH_EXIT3 && s_event != RTS_INVALID_HANDLE) {
    pfEventUnregisterCallbackFunction(s_event, onToyEvent);
    pfEventClose(s_event);
    s_event = RTS_INVALID_HANDLE;
  }
  return ERR_OK;
}

__attribute__((visibility("default"))) RTS_RESULT ComponentEntry(PlcComponentEntry* pEntry) {
  s_pfCMGetAPI2 = pEntry->pfCMGetAPI2;
  s_pfCMRegisterAPI = pEntry->pfCMRegisterAPI;
  pEntry->cmpId = TOY_DYNAMIC_ID;
  pEntry->pfExportFunctions = ExportFunctions;
  pEntry->pfImportFunctions = ImportFunctions;
  pEntry->pfGetVersion = CmpGetVersion;
  pEntry->pfHookFunction = HookFunction;
  return ERR_OK;
}
