#pragma once
// What every static component of the library shares: the entry record's
// runtime services, the export of empty tables and the diagnosis sender.

#include <cstdint>

#include "common/log/diagnosis/i_log4.h"
#include "plc/runtime/plc_component.h"
#include "plc/runtime/plc_event.h"
#include "plc/system/diagnosis.h"
#include "plc/system/rt_trace.h"

namespace plc::system::cmp {

inline const RTS_HANDLE EVENT_HANDLE_NONE = RTS_INVALID_HANDLE;

// The runtime's services kept from the entry record.
struct RuntimeServices {
  PF_CM_REGISTER_API registerApi = nullptr;
  PF_CM_REGISTER_API2 registerApi2 = nullptr;
  PF_CM_GET_API getApi = nullptr;
  PF_CM_GET_API2 getApi2 = nullptr;
  PF_CM_CALL_HOOK callHook = nullptr;
  PF_CM_REGISTER_CLASS registerClass = nullptr;
  PF_CM_CREATE_INSTANCE createInstance = nullptr;

  void keep(const PlcComponentEntry* entry) {
    registerApi = entry->pfCMRegisterAPI;
    registerApi2 = entry->pfCMRegisterAPI2;
    getApi = entry->pfCMGetAPI;
    getApi2 = entry->pfCMGetAPI2;
    callHook = entry->pfCMCallHook;
    registerClass = entry->pfCMRegisterClass;
    createInstance = entry->pfCMCreateInstance;
  }
};

// An empty table of externals (flag 1), then the interface table (flag 0),
// both under the component id; the first failure ends it.
[[gnu::visibility("hidden")]] RTS_RESULT exportTables(const RuntimeServices& services, RTS_UI32 cmpId, const PlcApiEntry* interfaceTable = nullptr,
                        const PlcApiEntry* externalTable = nullptr);

// One diagnosis through the library's diagnosis log; skipped without a log.
int32_t sendDiagnosis(int32_t kind, uint32_t mainCode, uint32_t detailedCode, const char* entity, const char* unit,
                      const char* file, const char* function, int line, const char* format, ...)
    __attribute__((format(printf, 9, 10)));

}  // namespace plc::system::cmp
