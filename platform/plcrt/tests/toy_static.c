/* A static component as the PLC system library registers them: entered by
 * its entry function, imports a required and an optional function, exports
 * externals and an interface function, and counts its hooks. */
#include <string.h>

#include "plc/runtime/plc_component.h"
#include "toy_components.h"

static PlcComponentEntry s_seen;
static PF_CM_GET_API2 s_pfCMGetAPI2;
static PF_CM_REGISTER_API s_pfCMRegisterAPI;
static RTS_UI32 (*s_pfSysTimeGetMs)(void);
static RTS_VOID_FCTPTR s_pfOptional;
static RTS_RESULT s_importResult = 1;
static RTS_UI32 s_hooks[64];
static int s_hookCount;
static int s_failEntry;

static void toy_add(void* record) {
  ToyAddRecord* r = (ToyAddRecord*)record;
  r->sum = r->a + r->b;
  r->calls++;
}

static void toy_count(void* record) { ((ToyCountRecord*)record)->count++; }

static int ToyStaticHello(void) { return 7; }

static const PlcApiEntry s_externals[] = {
    {(RTS_VOID_FCTPTR)toy_add, "toy_add", TOY_ADD_SIGNATURE, TOY_ADD_VERSION},
    {(RTS_VOID_FCTPTR)toy_count, "toy_count", TOY_COUNT_SIGNATURE, TOY_COUNT_VERSION},
    {0, 0, 0, 0}};
static const PlcApiEntry s_interface[] = {{(RTS_VOID_FCTPTR)ToyStaticHello, "ToyStaticHello", 0, 0}, {0, 0, 0, 0}};

static RTS_RESULT ExportFunctions(void) {
  if (s_pfCMRegisterAPI == 0) return ERR_NOTINITIALIZED;
  RTS_RESULT r = s_pfCMRegisterAPI(s_externals, 0, CM_API_FLAG_EXTERNAL, TOY_STATIC_ID);
  if (r != ERR_OK) return r;
  return s_pfCMRegisterAPI(s_interface, 0, CM_API_FLAG_INTERFACE, TOY_STATIC_ID);
}

static RTS_RESULT ImportFunctions(void) {
  s_pfCMGetAPI2("ToyNotThere", &s_pfOptional, CM_IMPORT_OPTIONAL, 0, 0);
  s_importResult = s_pfCMGetAPI2("SysTimeGetMs", (RTS_VOID_FCTPTR*)&s_pfSysTimeGetMs, CM_IMPORT_REQUIRED, 0, 0);
  return s_importResult;
}

static RTS_UI32 CmpGetVersion(void) { return 0x01020300; }

static RTS_RESULT HookFunction(RTS_UI32 hook, RTS_UINTPTR p1, RTS_UINTPTR p2) {
  (void)p1;
  (void)p2;
  if (hook != CH_COMM_CYCLE && s_hookCount < 64) s_hooks[s_hookCount++] = hook;
  return ERR_OK;
}

RTS_RESULT toy_static__Entry(PlcComponentEntry* pEntry) {
  if (s_failEntry) return ERR_FAILED;
  s_seen = *pEntry;
  s_pfCMGetAPI2 = pEntry->pfCMGetAPI2;
  s_pfCMRegisterAPI = pEntry->pfCMRegisterAPI;
  pEntry->cmpId = TOY_STATIC_ID;
  pEntry->pfExportFunctions = ExportFunctions;
  pEntry->pfImportFunctions = ImportFunctions;
  pEntry->pfGetVersion = CmpGetVersion;
  pEntry->pfCreateInstance = 0;
  pEntry->pfDeleteInstance = 0;
  pEntry->pfHookFunction = HookFunction;
  return ERR_OK;
}

void toy_static_reset(void) {
  memset(&s_seen, 0, sizeof s_seen);
  s_hookCount = 0;
  s_importResult = 1;
  s_pfOptional = 0;
  s_pfSysTimeGetMs = 0;
  s_failEntry = 0;
}

const PlcComponentEntry* toy_static_seen(void) { return &s_seen; }
int toy_static_hooks(const RTS_UI32** hooks) {
  *hooks = s_hooks;
  return s_hookCount;
}
RTS_RESULT toy_static_import_result(void) { return s_importResult; }
int toy_static_optional_missing(void) { return s_pfOptional == 0; }
void toy_static_fail_entry(int fail) { s_failEntry = fail; }
