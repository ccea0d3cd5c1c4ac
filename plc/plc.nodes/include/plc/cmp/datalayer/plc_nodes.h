#pragma once
// Entry points of the dynamic runtime component "plc_nodes" in
// libplc_nodes.so. The runtime enters through ComponentEntry and then calls
// the functions the entry record names.

#include "plc/runtime/plc_component.h"

PLC_EXTERN_C_BEGIN
RTS_RESULT ComponentEntry(PlcComponentEntry* pEntry);
RTS_RESULT ExportFunctions(void);
RTS_RESULT ImportFunctions(void);
RTS_UI32 CmpGetVersion(void);
RTS_RESULT HookFunction(RTS_UI32 hook, RTS_UINTPTR param1, RTS_UINTPTR param2);
PLC_EXTERN_C_END

namespace plc::cmp::datalayer {
// True once every mandatory runtime function was imported.
bool importsComplete();
}  // namespace plc::cmp::datalayer
