// The static runtime components whose work lands with their own changes:
// each enters with its id, registers empty tables and answers every hook
// with 0, so that the registration order already holds.

#include "plc/system/plc_system_c.h"

namespace {

const PlcApiEntry EMPTY_TABLE[] = {{nullptr, nullptr, 0, 0}};

template <RTS_UI32 Id>
struct MinimalComponent {
  static inline PF_CM_REGISTER_API registerApi = nullptr;

  static RTS_RESULT exportFunctions() {
    if (registerApi == nullptr) return ERR_NOTINITIALIZED;
    const RTS_RESULT result = registerApi(EMPTY_TABLE, 0, CM_API_FLAG_EXTERNAL, Id);
    if (result != ERR_OK) return result;
    return registerApi(EMPTY_TABLE, 0, CM_API_FLAG_INTERFACE, Id);
  }
  static RTS_RESULT importFunctions() { return ERR_OK; }
  static RTS_UI32 version() { return 0x00301000u; }
  static RTS_RESULT hook(RTS_UI32, RTS_UINTPTR, RTS_UINTPTR) { return ERR_OK; }

  static RTS_RESULT entry(PlcComponentEntry* record) {
    if (record == nullptr) return ERR_PARAMETER;
    record->cmpId = Id;
    record->pfExportFunctions = &exportFunctions;
    record->pfImportFunctions = &importFunctions;
    record->pfGetVersion = &version;
    record->pfCreateInstance = nullptr;
    record->pfDeleteInstance = nullptr;
    record->pfHookFunction = &hook;
    registerApi = record->pfCMRegisterAPI;
    return ERR_OK;
  }
};

}  // namespace

extern "C" {
RTS_RESULT cmp_od_util__Entry(PlcComponentEntry* entry) { return MinimalComponent<0x10012000u>::entry(entry); }
RTS_RESULT cmp_od_ext_pou__Entry(PlcComponentEntry* entry) { return MinimalComponent<0x1001200Au>::entry(entry); }
RTS_RESULT sys_od_identity_mgr__Entry(PlcComponentEntry* entry) { return MinimalComponent<0x10012003u>::entry(entry); }
RTS_RESULT sys_oda_utilities__Entry(PlcComponentEntry* entry) { return MinimalComponent<0x10012001u>::entry(entry); }
RTS_RESULT sys_od_except__Entry(PlcComponentEntry* entry) { return MinimalComponent<0x10012002u>::entry(entry); }
RTS_RESULT sys_od_retain_mgr__Entry(PlcComponentEntry* entry) { return MinimalComponent<0x10012004u>::entry(entry); }
RTS_RESULT sys_od_task_mgr__Entry(PlcComponentEntry* entry) { return MinimalComponent<0x10012005u>::entry(entry); }
}
