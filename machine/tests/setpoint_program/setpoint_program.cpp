// A PLC program that hands an axis its set point every task cycle, as
// compiled IEC code calls the motion library's set-point function with a
// data record of its own: its external "machine_setpoint" takes the axis
// name and the set point from the application's memory, where a client
// writes them through the symbol nodes, and passes them on while enabled.
// The runtime component "SetPointProgram" registers it; the function is
// looked up by name at the first call.
//
// Parameter record in the application's image (40 bytes):
//   0  axis name STRING(15)   16 set point LREAL   24 enable BOOL
//   25 accepted BOOL          32 diagnosis of a refusal ULINT
#include <atomic>
#include <cstdint>
#include <cstring>

#include "plc/runtime/plc_component.h"

namespace {

constexpr RTS_UI32 CMPID_SETPOINT_PROGRAM = 0x7E000002u;
constexpr RTS_UI32 VERSION = 0x01000000u;
// CRC-32 of the name, the checksum the application's task body names.
constexpr RTS_UI32 SIGNATURE = 0xB420ADAAu;

constexpr size_t NAME_AT = 0, SET_POINT_AT = 16, ENABLE_AT = 24, ACCEPTED_AT = 25, DIAG_AT = 32;
constexpr size_t NAME_SIZE = 16;
// The library function's record: axis name, the value at 80, its error at
// 88 and diagnosis at 96.
constexpr size_t LIB_VALUE_AT = 80, LIB_DIAG_AT = 96, LIB_RECORD_SIZE = 104;

PF_CM_REGISTER_API s_registerApi = nullptr;
PF_CM_GET_API2 s_getApi2 = nullptr;

using Function = void (*)(void*);
std::atomic<Function> s_setPoint{nullptr};

Function setPointFunction() {
  Function found = s_setPoint.load();
  if (found != nullptr || s_getApi2 == nullptr) return found;
  RTS_VOID_FCTPTR function = nullptr;
  if (s_getApi2("ml_setcyclicsetpoint", &function, CM_IMPORT_OPTIONAL, 0, 0) != ERR_OK || function == nullptr)
    return nullptr;
  found = reinterpret_cast<Function>(function);
  s_setPoint.store(found);
  return found;
}

// The 16-byte call record of a motion-library function.
struct LibraryCall {
  void* record;
  uint8_t result;
  uint8_t reserved[7];
};
static_assert(sizeof(LibraryCall) == 16);

}  // namespace

extern "C" {

void machine_setpoint(void* param) {
  auto* record = static_cast<uint8_t*>(param);
  if (record == nullptr || record[ENABLE_AT] == 0) return;
  alignas(8) uint8_t lib[LIB_RECORD_SIZE] = {};
  std::memcpy(lib, record + NAME_AT, NAME_SIZE - 1);
  std::memcpy(lib + LIB_VALUE_AT, record + SET_POINT_AT, sizeof(double));
  LibraryCall call{lib, 0, {}};
  if (Function set = setPointFunction()) set(&call);
  record[ACCEPTED_AT] = call.result;
  std::memcpy(record + DIAG_AT, lib + LIB_DIAG_AT, sizeof(uint64_t));
}

static const PlcApiEntry s_externals[] = {
    {reinterpret_cast<RTS_VOID_FCTPTR>(&machine_setpoint), "machine_setpoint", SIGNATURE, VERSION},
    {nullptr, nullptr, 0, 0},
};

static RTS_RESULT exportFunctions(void) {
  if (s_registerApi == nullptr) return ERR_NOTINITIALIZED;
  return s_registerApi(s_externals, 0, CM_API_FLAG_EXTERNAL, CMPID_SETPOINT_PROGRAM);
}
static RTS_RESULT importFunctions(void) { return ERR_OK; }
static RTS_UI32 getVersion(void) { return VERSION; }
static RTS_RESULT hook(RTS_UI32, RTS_UINTPTR, RTS_UINTPTR) { return ERR_OK; }

__attribute__((visibility("default"))) RTS_RESULT ComponentEntry(PlcComponentEntry* entry) {
  if (entry == nullptr) return ERR_PARAMETER;
  s_registerApi = entry->pfCMRegisterAPI;
  s_getApi2 = entry->pfCMGetAPI2;
  entry->cmpId = CMPID_SETPOINT_PROGRAM;
  entry->pfExportFunctions = &exportFunctions;
  entry->pfImportFunctions = &importFunctions;
  entry->pfGetVersion = &getVersion;
  entry->pfCreateInstance = nullptr;
  entry->pfDeleteInstance = nullptr;
  entry->pfHookFunction = &hook;
  return ERR_OK;
}

}  // extern "C"
