/* A runtime component library: its entry writes an id and a hook. */
#include "plc/runtime/plc_component.h"

static RTS_RESULT toyExport(void) { return ERR_OK; }
static RTS_RESULT toyImport(void) { return ERR_OK; }
static RTS_UI32 toyVersion(void) { return 0x01000000u; }
/* Accepts whatever hook arrives and reports success, so this component never stops a hook
   sequence. */
static RTS_RESULT toyHook(RTS_UI32 hook, RTS_UINTPTR a, RTS_UINTPTR b) {
  (void)hook;
  (void)a;
  (void)b;
  return ERR_OK;
}

/* Default visibility keeps the entry symbol exported even if the library is built with hidden
   symbols; the caller supplies the structure filled here. */
__attribute__((visibility("default"))) RTS_RESULT ComponentEntry(PlcComponentEntry* entry) {
  entry->cmpId = 0x20001234u;
  entry->pfExportFunctions = toyExport;
  entry->pfImportFunctions = toyImport;
  entry->pfGetVersion = toyVersion;
  entry->pfHookFunction = toyHook;
  return ERR_OK;
}
