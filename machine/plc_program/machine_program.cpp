// The simulated machine's PLC program, standing in for compiled IEC code:
// its external "machine_axiswatch" reads an axis' PLCopen state and its
// last diagnosis through the motion library's readers, with data records of
// its own as an IEC program passes them. The runtime component
// "MachineProgram" registers it; the readers are looked up by name at the
// first call, whichever component loaded first.
//
// Parameter record in the application's image (88 bytes):
//   0  axis name STRING(15)       16  PLCopen state STRING(50)
//   67 state read BOOL            72  last diagnosis ULINT (main << 32 | detailed)
//   80 diagnosis read BOOL
#include <atomic>
#include <cstdint>
#include <cstring>

#include "plc/runtime/plc_component.h"

namespace {

constexpr RTS_UI32 CMPID_MACHINE_PROGRAM = 0x7E000001u;
constexpr RTS_UI32 VERSION = 0x01000000u;
// CRC-32 of the name, the checksum the application's task body names.
constexpr RTS_UI32 SIGNATURE = 0xC3DFFB8Du;

constexpr size_t NAME_AT = 0, STATE_AT = 16, STATE_OK_AT = 67, DIAG_AT = 72, DIAG_OK_AT = 80;
constexpr size_t NAME_SIZE = 16, STATE_SIZE = 51;

PF_CM_REGISTER_API s_registerApi = nullptr;
PF_CM_GET_API2 s_getApi2 = nullptr;

using Reader = void (*)(void*);
std::atomic<Reader> s_stateReader{nullptr};
std::atomic<Reader> s_diagReader{nullptr};

Reader reader(std::atomic<Reader>& slot, const char* name) {
  Reader found = slot.load();
  if (found != nullptr || s_getApi2 == nullptr) return found;
  RTS_VOID_FCTPTR function = nullptr;
  if (s_getApi2(name, &function, CM_IMPORT_OPTIONAL, 0, 0) != ERR_OK || function == nullptr) return nullptr;
  found = reinterpret_cast<Reader>(function);
  slot.store(found);
  return found;
}

// The 16-byte parameter record of a motion-library reader.
struct ReaderCall {
  void* record;
  uint8_t result;
  uint8_t reserved[7];
};
static_assert(sizeof(ReaderCall) == 16);

}  // namespace

extern "C" {

void machine_axiswatch(void* param) {
  auto* record = static_cast<uint8_t*>(param);
  if (record == nullptr) return;
  alignas(8) uint8_t state[88] = {};
  alignas(8) uint8_t diag[40] = {};
  std::memcpy(state, record + NAME_AT, NAME_SIZE - 1);
  std::memcpy(diag, record + NAME_AT, NAME_SIZE - 1);
  ReaderCall call{state, 0, {}};
  if (Reader read = reader(s_stateReader, "ml_axsgetplcopenstate")) read(&call);
  std::memcpy(record + STATE_AT, state + 32, STATE_SIZE);
  record[STATE_AT + STATE_SIZE - 1] = 0;
  record[STATE_OK_AT] = call.result;
  call = ReaderCall{diag, 0, {}};
  if (Reader read = reader(s_diagReader, "ml_getlastdiagcode")) read(&call);
  std::memcpy(record + DIAG_AT, diag + 32, 8);
  record[DIAG_OK_AT] = call.result;
}

static const PlcApiEntry s_externals[] = {
    {reinterpret_cast<RTS_VOID_FCTPTR>(&machine_axiswatch), "machine_axiswatch", SIGNATURE, VERSION},
    {nullptr, nullptr, 0, 0},
};

static RTS_RESULT exportFunctions(void) {
  if (s_registerApi == nullptr) return ERR_NOTINITIALIZED;
  return s_registerApi(s_externals, 0, CM_API_FLAG_EXTERNAL, CMPID_MACHINE_PROGRAM);
}
static RTS_RESULT importFunctions(void) { return ERR_OK; }
static RTS_UI32 getVersion(void) { return VERSION; }
static RTS_RESULT hook(RTS_UI32, RTS_UINTPTR, RTS_UINTPTR) { return ERR_OK; }

__attribute__((visibility("default"))) RTS_RESULT ComponentEntry(PlcComponentEntry* entry) {
  if (entry == nullptr) return ERR_PARAMETER;
  s_registerApi = entry->pfCMRegisterAPI;
  s_getApi2 = entry->pfCMGetAPI2;
  entry->cmpId = CMPID_MACHINE_PROGRAM;
  entry->pfExportFunctions = &exportFunctions;
  entry->pfImportFunctions = &importFunctions;
  entry->pfGetVersion = &getVersion;
  entry->pfCreateInstance = nullptr;
  entry->pfDeleteInstance = nullptr;
  entry->pfHookFunction = &hook;
  return ERR_OK;
}

}  // extern "C"
