/* The runtime's headers compile as C. */
#include "plc/runtime/plc_app.h"
#include "plc/runtime/plc_component.h"
#include "plc/runtime/plc_event.h"
#include "plc/runtime/plc_iomgr.h"
#include "plc/runtime/plc_system.h"
#include "plc/runtime/plc_types.h"
#include "plc/runtime/plc_varacc.h"

size_t plcrt_c_entry_record_size(void) { return sizeof(PlcComponentEntry); }
