// The C functions of the external-POU service table.

#include "plc/system/i_ext_pou.h"
#include "plc/system/rt_trace.h"

namespace plc::system {

namespace {
// The cast is unchecked, so the handle must come from an IExtPou pointer. The caller's name is
// passed in because the log entry would otherwise name this helper.
IExtPou* target(void* handle, const char* function) {
  if (!handle) {
    ::plc::system::g_rtTrace.write(TraceLevel::warning, __FILE_NAME__, function, __LINE__, "Invalid handle (nullptr)");
    return nullptr;
  }
  return static_cast<IExtPou*>(handle);
}
}  // namespace

int32_t registerExtPou(void* handle, const char* name, void* function, uint32_t signature, uint32_t version) {
  IExtPou* pou = target(handle, "registerExtPou");
  // A null handle has been logged by target; a null name gives the same result without a log
  // entry. The function pointer is passed on as it is.
  if (!pou || !name) return PLC_E_INVALID_ARGUMENTS;
  return convertPlcStatus(pou->registerExtPou(name, function, signature, version));
}

int32_t unregisterExtPou(void* handle, const char* name, void* function, uint32_t signature, uint32_t version) {
  IExtPou* pou = target(handle, "unregisterExtPou");
  if (!pou || !name) return PLC_E_INVALID_ARGUMENTS;
  return convertPlcStatus(pou->unregisterExtPou(name, function, signature, version));
}

int32_t unregisterAllExtPou(void* handle) {
  IExtPou* pou = target(handle, "unregisterAllExtPou");
  if (!pou) return PLC_E_INVALID_ARGUMENTS;
  return convertPlcStatus(pou->unregisterAllExtPou());
}

}  // namespace plc::system
