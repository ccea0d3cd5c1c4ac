// The exported C functions of the PLC system.

#include "plc/system/plc_system_c.h"

#include "plc/system/plc_system.h"
#include "plc/system/rt_trace.h"

using plc::system::IPlcSystemCm;

namespace {

// Turns the opaque C handle back into the C++ interface, or traces a warning under the calling
// function's name and gives null. Each exported function that takes a handle answers that null
// with PLC_E_INVALID_ARGUMENTS. The cast checks nothing, so the handle must have been made from an
// IPlcSystemCm pointer, not from a pointer to a derived class.
IPlcSystemCm* systemOf(void* handle, const char* function) {
  if (handle == nullptr) {
    // The record names the C function, not this helper.
    if (plc::system::g_rtTrace.isEnabled(plc::system::TraceLevel::warning))
      plc::system::g_rtTrace.write(plc::system::TraceLevel::warning, PLC_TRACE_FILE, function, __LINE__,
                                   "Invalid handle (nullptr)");
    return nullptr;
  }
  return static_cast<IPlcSystemCm*>(handle);
}

struct StaticComponent {
  const char* name;
  PF_COMPONENT_ENTRY entry;
};

// PlcRegisterStaticComponents walks this table from top to bottom, so the order of the rows is the
// order of registration.
const StaticComponent STATIC_COMPONENTS[] = {
    {"cmp_od_util", &cmp_od_util__Entry},
    {"cmp_od_ext_pou", &cmp_od_ext_pou__Entry},
    {"sys_od_identity_mgr", &sys_od_identity_mgr__Entry},
    {"sys_oda_utilities", &sys_oda_utilities__Entry},
    {"sys_od_except", &sys_od_except__Entry},
    {"sys_od_retain_mgr", &sys_od_retain_mgr__Entry},
    {"sys_od_task_mgr", &sys_od_task_mgr__Entry},
    {"cmp_cx_sched_state_mgr", &cmp_cx_sched_state_mgr__Entry},
};

}  // namespace

extern "C" {

// Two results are kept apart: the return value says whether the handle was usable, and the outcome
// of the registration goes to *status. A refused registration therefore still returns PLC_S_OK.
// With a null handle *status is not written.
int32_t registerCmp(void* handle, const PlcSysText& component, const PlcSysText& path, const PlcSysText& library,
                    int32_t policy, int32_t* status) {
  IPlcSystemCm* system = systemOf(handle, __func__);
  if (system == nullptr) return plc::system::PLC_E_INVALID_ARGUMENTS;
  const auto result = system->registerCmp(component, path, library, static_cast<plc::system::RegisterCmpPolicy>(policy));
  if (status != nullptr) *status = result;
  return plc::system::PLC_S_OK;
}

int32_t unregisterCmp(void* handle, const PlcSysText& component, int32_t* status) {
  IPlcSystemCm* system = systemOf(handle, __func__);
  if (system == nullptr) return plc::system::PLC_E_INVALID_ARGUMENTS;
  const auto result = system->unregisterCmp(component);
  if (status != nullptr) *status = result;
  return plc::system::PLC_S_OK;
}

// The output pointer may be null; then the state is queried and dropped.
int32_t active(void* handle, bool* isActive) {
  IPlcSystemCm* system = systemOf(handle, __func__);
  if (system == nullptr) return plc::system::PLC_E_INVALID_ARGUMENTS;
  const bool result = system->active();
  if (isActive != nullptr) *isActive = result;
  return plc::system::PLC_S_OK;
}

// Here the system's own code is the return value, with no separate status.
int32_t getPlcSystemVersion(void* handle, PlcSysVersion& version) {
  IPlcSystemCm* system = systemOf(handle, __func__);
  if (system == nullptr) return plc::system::PLC_E_INVALID_ARGUMENTS;
  return system->getPlcSystemVersion(version);
}

int32_t PlcRegisterStaticComponents(void) {
  for (const StaticComponent& component : STATIC_COMPONENTS) PlcRegisterStaticComponent(component.name, component.entry);
  return 0;
}

}  // extern "C"
