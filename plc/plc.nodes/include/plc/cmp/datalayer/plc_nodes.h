#pragma once
// Entry points of the dynamic runtime component "plc_nodes" in
// libplc_nodes.so. The runtime enters through ComponentEntry and then calls
// the functions the entry record names; only the entry is exported.

#include "plc/runtime/plc_component.h"

PLC_EXTERN_C_BEGIN
RTS_RESULT ComponentEntry(PlcComponentEntry* pEntry);
PLC_EXTERN_C_END

