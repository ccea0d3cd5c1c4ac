/*
 * Obtains the component's externals table by calling ComponentEntry with a registration stub,
 * once, at the first externalsTable() call; later calls return the same pointer.
 */
#include "externals_table.h"

extern "C" RTS_RESULT ComponentEntry(PlcComponentEntry* pEntry);

namespace plc::cmp::motion {
namespace {

const PlcApiEntry* s_externals = nullptr;

// Accepts other flags with ERR_OK but drops their tables; a second external table would replace
// the first.
RTS_RESULT keepExternals(const PlcApiEntry* table, RTS_UINTPTR, int flag, RTS_UI32) {
  if (flag == CM_API_FLAG_EXTERNAL) s_externals = table;
  return ERR_OK;
}

void fillRuntimeServices(PlcComponentEntry& entry) {
  entry.pfCMRegisterAPI = &::CMRegisterAPI;
  entry.pfCMGetAPI = &::CMGetAPI;
  entry.pfCMCallHook = &::CMCallHook;
  entry.pfCMRegisterClass = &::CMRegisterClass;
  entry.pfCMCreateInstance = &::CMCreateInstance;
  entry.pfCMRegisterAPI2 = &::CMRegisterAPI2;
  entry.pfCMGetAPI2 = &::CMGetAPI2;
}

}  // namespace

const PlcApiEntry* externalsTable() {
  static const PlcApiEntry* const table = [] {
    PlcComponentEntry entry{};
    fillRuntimeServices(entry);
    // Must follow fillRuntimeServices, which would overwrite the stub.
    entry.pfCMRegisterAPI = &keepExternals;
    // Null is returned here if nothing was registered during entry.
    if (ComponentEntry(&entry) != ERR_OK || entry.pfExportFunctions == nullptr) return s_externals;
    (void)entry.pfExportFunctions();
    // Entered again as the runtime enters it, for any later export.
    fillRuntimeServices(entry);
    (void)ComponentEntry(&entry);
    return s_externals;
  }();
  return table;
}

}  // namespace plc::cmp::motion
