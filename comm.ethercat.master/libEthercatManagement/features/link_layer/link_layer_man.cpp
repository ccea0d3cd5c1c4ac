/*
 * Loads the link layer driver libraries, lists the interfaces they can use and builds parameter
 * blocks for them; per instance it reads and controls the link layers in use. LinkLayerMan does
 * the first part: u32Init loads the libraries, stores their handles in the manager data and then
 * scans the IP core drivers into a process-wide list that the listing and creation methods read.
 * LinkLayerInst does the second: u32Startup has to run first, as it stores the driver handle and
 * function table that the counter, interrupt and force-link-down methods take from the instance
 * data.
 */
#include "features/link_layer/link_layer_man.h"

#include "ethercat_master/cem_timings.h"

#include <dlfcn.h>
#include <net/if.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <iterator>
#include <new>

#include "ecatlink/link_contract.h"
#include "features/trace_mgmt/cem_trace.h"
#include "misc/cem_tools.h"

namespace comm::ethercat::master {

namespace {
// These values form the first four bytes of a parameter block. u32DeleteParams frees blocks whose
// signature lies from 0xBA100000 to 0xBA1FFFFF, so a new signature has to stay within that range.
constexpr uint32_t kSignatureIpCore = 0xBA112412u;
constexpr uint32_t kSignatureSocket = 0xBA112421u;
constexpr uint32_t kSignatureLinkDown = 0xBA112431u;
// Block sizes in bytes, which must cover the fixed offsets written below. The interface text at
// 392 takes up to 255 bytes in the IP core block, ending at 647 of 656, and up to 63 in the socket
// block, ending at 455 of 464. The link-down block ends at 392 and carries no such text.
constexpr uint32_t kSizeIpCore = 656;
constexpr uint32_t kSizeSocket = 464;
constexpr uint32_t kSizeLinkDown = 392;
// Limits the handles stored and also sizes the arrays that read them back, so both sides have to
// use this constant.
constexpr size_t kMaxLibraries = 5;

const char* libraryFile(const char* ident) {
  static constexpr const char* kFiles[][2] = {{"IpCoreUio", "liblink_ipcore_uio.so"},
                                              {"IpCoreXdpVirtual", "liblink_ipcore_xdp_virtual.so"},
                                              {"IpCoreXdp", "liblink_ipcore_xdp.so"},
                                              {"IpCoreXdpRedirect", "liblink_ipcore_xdp_redirect.so"},
                                              {"LinkDown", "liblink_linkdown.so"},
                                              {"SocketApi", "liblink_socketapi.so"}};
  for (const auto& entry : kFiles)
    if (std::strcmp(entry[0], ident) == 0) return entry[1];
  return nullptr;
}

// Returns a zeroed block with the header common to all kinds: signature at 0, size at 4, ident at
// 32 and mode at 76. The ident is cut at 39 characters, and the cleared byte 71 behind it ends the
// text. The caller owns the block and releases it with u32DeleteParams.
void* allocParams(uint32_t size, uint32_t signature, const char* ident) {
  auto* p = static_cast<uint8_t*>(std::calloc(1, size));
  if (p == nullptr) return nullptr;
  std::memcpy(p, &signature, 4);
  std::memcpy(p + 4, &size, 4);
  std::strncpy(reinterpret_cast<char*>(p + 32), ident, 39);
  const uint32_t mode = 2;
  std::memcpy(p + 76, &mode, 4);
  return p;
}

std::string timeText() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char buffer[64];
  // asctime_r needs 26 bytes and ends its text with a newline, so the log messages built from it
  // end with one too.
  asctime_r(&local, buffer);
  return buffer;
}
}  // namespace

// One list for the whole process, shared by all LinkLayerMan objects. Its records hold function
// pointers into the loaded driver libraries and must not outlive them.
std::vector<LinkLayerMan::IpCoreRecord>& LinkLayerMan::ipCoreRecords() {
  static std::vector<IpCoreRecord> records;
  return records;
}

uint32_t LinkLayerMan::u32Init() {
  const uint32_t r = u32LoadLinkLayerLibs();
  // The scan looks up the library handles stored by the load, so it has to come second.
  if (cemSucceeded(r)) u32ScanEcmIpCoreInterfaces();
  return r;
}

uint32_t LinkLayerMan::u32DeInit() { return u32UnloadLinkLayerLibs(); }

uint32_t LinkLayerMan::u32LoadLib(const char* ident, void** handle) {
  if (ident == nullptr || handle == nullptr) return CEM_E_INVALID_ARG;
  *handle = nullptr;
  const char* file = libraryFile(ident);
  if (file == nullptr) return CEM_E_FAILED;
  // Never from the working folder: whoever can write there would have his
  // code run in the host. The bare name is found by the library search path
  // (the bundle's run path names its lib folder).
  void* h = ::dlopen(file, RTLD_LAZY | RTLD_GLOBAL);
  if (h == nullptr) return CEM_E_FAILED;
  void* function = nullptr;
  // Without its register function a driver cannot hand out a descriptor, so such a library is
  // closed again and counts as not loaded.
  if (cemFailed(u32GetRegisterFunction(h, ident, &function))) {
    ::dlclose(h);
    return CEM_E_FAILED;
  }
  *handle = h;
  return CEM_S_OK;
}

uint32_t LinkLayerMan::u32GetRegisterFunction(void* handle, const char* ident, void** function) {
  if (handle == nullptr || ident == nullptr || function == nullptr) return CEM_E_INVALID_ARG;
  char name[255];
  // The symbol is the ident behind a fixed prefix, for example LinkRegisterSocketApi for
  // SocketApi, so the ident has to match the library's export letter for letter.
  std::snprintf(name, sizeof name, "LinkRegister%s", ident);
  void* f = ::dlsym(handle, name);
  if (f == nullptr) return CEM_E_FAILED;
  *function = f;
  return CEM_S_OK;
}

uint32_t LinkLayerMan::u32UnloadLib(void* handle) {
  if (handle == nullptr) return CEM_E_INVALID_ARG;
  const int r = ::dlclose(handle);
  // A failed dlclose is logged but does not change the result.
  if (r != 0) {
    const char* error = ::dlerror();
    CEM_BUNDLE_ERR("Can NOT unload: %d %s", r, error != nullptr ? error : "");
  }
  return CEM_S_OK;
}

// A driver that cannot be loaded is logged and skipped, so success does not mean that all drivers
// are present. u32GetLinkLayerHandle later fails for one that is not in the stored list.
uint32_t LinkLayerMan::u32LoadLinkLayerLibs() {
  ManagerData* data = md();
  if (data == nullptr) return CEM_E_NOT_AVAILABLE;
  std::vector<rCEM_HANDLE_INFO> loaded;
  // The IP-core group first, then the standard group.
  std::vector<const char*> idents(std::begin(m_apcEcmIpCoreDriverIdents), std::end(m_apcEcmIpCoreDriverIdents));
  idents.insert(idents.end(), std::begin(m_apcStandardDriverIdents), std::end(m_apcStandardDriverIdents));
  for (const char* ident : idents) {
    CEM_BUNDLE_MSG("%s", "");
    CEM_BUNDLE_MSG("Load: %s", ident);
    void* handle = nullptr;
    const uint32_t r = u32LoadLib(ident, &handle);
    CEM_BUNDLE_MSG("Result: 0x%08x", r);
    if (cemSucceeded(r) && loaded.size() < kMaxLibraries) {
      rCEM_HANDLE_INFO info{};
      vCemCopyCut(info.acIdent, sizeof info.acIdent, ident);
      info.pvHandle = handle;
      loaded.push_back(info);
    }
  }
  return data->u32SetLinkLayerHandles(loaded.empty() ? nullptr : loaded.data(), static_cast<uint32_t>(loaded.size()));
}

uint32_t LinkLayerMan::u32UnloadLinkLayerLibs() {
  ManagerData* data = md();
  if (data == nullptr) return CEM_E_NOT_AVAILABLE;
  rCEM_HANDLE_INFO infos[kMaxLibraries];
  uint32_t count = 0;
  if (cemSucceeded(data->u32GetLinkLayerHandleInfos(infos, kMaxLibraries, &count))) {
    for (uint32_t i = 0; i < count; ++i) {
      CEM_BUNDLE_MSG("%s", "");
      CEM_BUNDLE_MSG("Unload: %s", infos[i].acIdent);
      const uint32_t r = u32UnloadLib(infos[i].pvHandle);
      CEM_BUNDLE_MSG("Result: 0x%08x", r);
    }
  }
  // The cached tables point into the libraries closed above. Clearing them makes the next scan
  // fetch new ones.
  ipCoreRecords().clear();
  return data->u32SetLinkLayerHandles(nullptr, 0);
}

uint32_t LinkLayerMan::u32GetLinkLayerHandle(const char* ident, void** handle) {
  if (ident == nullptr || handle == nullptr) return CEM_E_INVALID_ARG;
  ManagerData* data = md();
  if (data == nullptr) return CEM_E_NOT_AVAILABLE;
  rCEM_HANDLE_INFO infos[kMaxLibraries];
  uint32_t count = 0;
  if (const uint32_t r = data->u32GetLinkLayerHandleInfos(infos, kMaxLibraries, &count); cemFailed(r)) return r;
  for (uint32_t i = 0; i < count; ++i)
    if (std::strcmp(infos[i].acIdent, ident) == 0) {
      *handle = infos[i].pvHandle;
      return CEM_S_OK;
    }
  return CEM_E_FAILED;
}

// Gets a driver's function table in two steps: the register function fills a descriptor, and the
// descriptor's ioctl entry then writes the table into the output buffer. The ioctl receives a null
// instance, so no opened link is needed.
uint32_t LinkLayerMan::u32GetFunctionItf(const char* ident, rEMLL_ECM_IP_CORE_FUNCTION_ITF* table) {
  if (ident == nullptr || table == nullptr) return CEM_E_INVALID_ARG;
  void* handle = nullptr;
  if (const uint32_t r = u32GetLinkLayerHandle(ident, &handle); cemFailed(r)) return r;
  void* function = nullptr;
  if (cemFailed(u32GetRegisterFunction(handle, ident, &function))) return CEM_E_FAILED;
  rEMLL_LINK_DRV_DESC descriptor{};
  // Signature and version go in before the register call. The rest of the descriptor starts
  // zeroed, so an ioctl entry the driver does not fill shows up as null below.
  descriptor.dwValidationPattern = EMLL_DRV_DESC_SIGNATURE;
  descriptor.dwInterfaceVersion = EMLL_DRV_DESC_VERSION;
  const auto reg = reinterpret_cast<PF_emllRegister>(function);
  if (const uint32_t r = EmllTools::u32EmllErrorsToCem(reg(&descriptor, sizeof descriptor)); cemFailed(r)) return r;
  if (descriptor.pfEcLinkIoctl == nullptr) return CEM_E_FAILED;
  std::memset(table, 0, sizeof *table);
  EC_T_DWORD written = 0;
  EC_T_LINK_IOCTLPARMS parms{};
  parms.pbyOutBuf = reinterpret_cast<EC_T_BYTE*>(table);
  parms.dwOutBufSize = sizeof *table;
  parms.pdwNumOutData = &written;
  return EmllTools::u32EmllErrorsToCem(descriptor.pfEcLinkIoctl(nullptr, 0xF00004u, &parms));
}

// Fetches each IP core driver's table once and keeps it, while the interface list is rebuilt on
// each scan. Drivers without a table or without interfaces are passed over, and the result is
// CEM_S_OK either way.
uint32_t LinkLayerMan::u32ScanEcmIpCoreInterfaces() {
  auto& records = ipCoreRecords();
  if (records.empty())
    for (const char* ident : m_apcEcmIpCoreDriverIdents) records.push_back(IpCoreRecord{ident, false, {}, {}});
  for (auto& record : records) {
    // A driver that gave no table in an earlier scan is asked again here.
    if (!record.hasTable) {
      rEMLL_ECM_IP_CORE_FUNCTION_ITF table{};
      if (cemSucceeded(u32GetFunctionItf(record.ident.c_str(), &table))) {
        record.table = table;
        record.hasTable = true;
      }
    }
    if (!record.hasTable || record.table.GetNumInterfaces == nullptr || record.table.GetInterfaceInfo == nullptr)
      continue;
    EC_T_DWORD count = 0;
    record.interfaces.clear();
    if (record.table.GetNumInterfaces(&count) != 0 || count == 0) continue;
    for (EC_T_DWORD i = 0; i < count; ++i) {
      std::vector<uint8_t> info(sizeof(EC_T_ECM_IP_CORE_INTERFACE_INFO), 0);
      record.table.GetInterfaceInfo(i, reinterpret_cast<EC_T_ECM_IP_CORE_INTERFACE_INFO*>(info.data()));
      // Two texts are read from this raw record later, one from offset 0 and one from offset 260.
      // The zeros at 255 and 527 end them even if the driver filled the bytes before completely.
      info[255] = 0;
      info[527] = 0;
      record.interfaces.push_back(std::move(info));
    }
  }
  return CEM_S_OK;
}

// Reports what the last scan found and does not ask the drivers again. If the array is too small
// it is filled up to capacity, *count equals capacity, and CEM_E_INVALID_ARG tells that the list
// is cut.
uint32_t LinkLayerMan::u32GetCapableEcmIpCoreInterfaces(rCEM_CAPABLE_INTERFACE_INFO* array, uint32_t capacity,
                                                        uint32_t* count) {
  if (array == nullptr || count == nullptr) return CEM_E_NOT_AVAILABLE;
  std::memset(array, 0, sizeof *array * capacity);
  *count = 0;
  for (const auto& record : ipCoreRecords())
    for (const auto& info : record.interfaces) {
      if (*count >= capacity) return CEM_E_INVALID_ARG;
      vCemCopyCut(array[*count].acInterfaceName, 255, reinterpret_cast<const char*>(info.data() + 260));
      vCemCopyCut(array[*count].acLinkLayerType, 255, record.ident.c_str());
      ++*count;
    }
  return CEM_S_OK;
}

uint32_t LinkLayerMan::u32GetCapableSocketApiInterfaces(rCEM_CAPABLE_INTERFACE_INFO* array, uint32_t capacity,
                                                        uint32_t* count) {
  if (array == nullptr || count == nullptr) return CEM_E_NOT_AVAILABLE;
  std::memset(array, 0, sizeof *array * capacity);
  *count = 0;
  struct if_nameindex* list = ::if_nameindex();
  // A system list that cannot be obtained is treated as an empty one: *count stays 0 and the call
  // succeeds.
  if (list == nullptr) return CEM_S_OK;
  uint32_t result = CEM_S_OK;
  // The system marks the end of the list with an entry of index 0 and a null name.
  for (struct if_nameindex* p = list; p->if_index != 0 || p->if_name != nullptr; ++p) {
    if (*count >= capacity) {
      result = CEM_E_INVALID_ARG;
      // Leaves the loop rather than the method, so that the system's list is still freed below.
      break;
    }
    vCemCopyCut(array[*count].acInterfaceName, 255, p->if_name);
    vCemCopyCut(array[*count].acLinkLayerType, 255, "SocketApi");
    ++*count;
  }
  ::if_freenameindex(list);
  return result;
}

uint32_t LinkLayerMan::u32GetCapableLinkDownInterfaces(rCEM_CAPABLE_INTERFACE_INFO* array, uint32_t capacity,
                                                       uint32_t* count) {
  if (array == nullptr || count == nullptr) return CEM_E_NOT_AVAILABLE;
  std::memset(array, 0, sizeof *array * capacity);
  *count = 0;
  if (capacity == 0) return CEM_E_INVALID_ARG;
  vCemCopyCut(array[0].acInterfaceName, 255, m_pcLinkDownPortName);
  vCemCopyCut(array[0].acLinkLayerType, 255, "LinkDown");
  *count = 1;
  return CEM_S_OK;
}

// The scan list must have been built before. The interface is matched by the text at offset 260 of
// its record, the same one u32GetCapableEcmIpCoreInterfaces reports, while the block receives the
// text at offset 0. A name the scan did not find gives CEM_E_INVALID_ARG.
uint32_t LinkLayerMan::u32CreateEcmIpCoreParams(const char* interfaceName, void** params, uint32_t* size) {
  auto& records = ipCoreRecords();
  if (records.empty()) return CEM_E_NOT_AVAILABLE;
  if (interfaceName == nullptr || params == nullptr || size == nullptr) return CEM_E_INVALID_ARG;
  for (const auto& record : records)
    for (const auto& info : record.interfaces) {
      if (std::strcmp(reinterpret_cast<const char*>(info.data() + 260), interfaceName) != 0) continue;
      void* p = allocParams(kSizeIpCore, kSignatureIpCore, record.ident.c_str());
      if (p == nullptr) return CEM_E_NO_MEMORY;
      std::strncpy(static_cast<char*>(p) + 392, reinterpret_cast<const char*>(info.data()), 255);
      *params = p;
      *size = kSizeIpCore;
      return CEM_S_OK;
    }
  return CEM_E_INVALID_ARG;
}

uint32_t LinkLayerMan::u32CreateSocketApiParams(const char* interfaceName, void** params, uint32_t* size) {
  if (interfaceName == nullptr || params == nullptr || size == nullptr) return CEM_E_INVALID_ARG;
  std::vector<rCEM_CAPABLE_INTERFACE_INFO> list(64);
  uint32_t count = 0;
  // The result is not needed: with more than 64 interfaces the first 64 are filled in and count is
  // 64, so the search covers those.
  u32GetCapableSocketApiInterfaces(list.data(), 64, &count);
  bool found = false;
  for (uint32_t i = 0; i < count && !found; ++i) found = std::strcmp(list[i].acInterfaceName, interfaceName) == 0;
  if (!found) return CEM_E_FAILED;
  void* p = allocParams(kSizeSocket, kSignatureSocket, "SocketApi");
  if (p == nullptr) return CEM_E_NO_MEMORY;
  // At most 63 characters are copied; the cleared byte behind them ends the text.
  std::strncpy(static_cast<char*>(p) + 392, interfaceName, 63);
  *params = p;
  *size = kSizeSocket;
  return CEM_S_OK;
}

uint32_t LinkLayerMan::u32CreateLinkDownParams(const char* interfaceName, void** params, uint32_t* size) {
  if (interfaceName == nullptr || params == nullptr || size == nullptr) return CEM_E_INVALID_ARG;
  // One fixed port name exists for this driver, the one u32GetCapableLinkDownInterfaces reports.
  if (std::strcmp(interfaceName, m_pcLinkDownPortName) != 0) return CEM_E_FAILED;
  return u32CreateLinkDownParams(params, size);
}

uint32_t LinkLayerMan::u32CreateLinkDownParams(void** params, uint32_t* size) {
  if (params == nullptr || size == nullptr) return CEM_E_INVALID_ARG;
  void* p = allocParams(kSizeLinkDown, kSignatureLinkDown, "LinkDown");
  if (p == nullptr) return CEM_E_NO_MEMORY;
  *params = p;
  *size = kSizeLinkDown;
  return CEM_S_OK;
}

// Takes the pointer to the start of a block made by one of the create methods, as the signature is
// read from its first four bytes and the memory goes back through free. A signature outside the
// range is refused and nothing is freed.
uint32_t LinkLayerMan::u32DeleteParams(void* params) {
  if (params == nullptr) return CEM_E_INVALID_ARG;
  uint32_t signature = 0;
  std::memcpy(&signature, params, 4);
  if (signature < 0xBA100000u || signature > 0xBA1FFFFFu) return CEM_E_INVALID_ARG;
  std::free(params);
  return CEM_S_OK;
}

uint32_t LinkLayerInst::u32GetConfigInfo(eCEM_LinkLayerType type, rCEM_LINK_LAYER_CONFIG_INFO* info) {
  InstanceData* data = id();
  if (data == nullptr) return CEM_E_NOT_AVAILABLE;
  return data->u32GetLinkLayerConfigInfo(type, info);
}

uint32_t LinkLayerInst::u32GetStatisticCounters(eCEM_LinkLayerType type, rCEM_LINK_LAYER_STATISTIC_COUNTERS* counters) {
  if (counters == nullptr) return CEM_E_INVALID_ARG;
  // Cleared before the remaining checks, so the error returns below leave zeros rather than old
  // numbers.
  std::memset(counters, 0, sizeof *counters);
  InstanceData* data = id();
  if (data == nullptr) return CEM_E_NOT_AVAILABLE;
  uint32_t number = 0;
  if (const uint32_t r = data->u32GetInterfaceNumber(&number); cemFailed(r)) return r;
  void* handle = nullptr;
  rEMLL_ECM_IP_CORE_FUNCTION_ITF table{};
  data->u32GetLinkLayerHandle(type, &handle);
  data->u32GetLinkLayerFunctionItf(type, &table);
  if (type == 1) return CEM_E_INVALID_ARG;
  // A link layer that offers no error counters is no failure; the caller gets zeros.
  if (table.GetErrorCnt == nullptr) return CEM_S_OK;
  data->u32GetLinkLayerStatisticCounters(eCEM_LinkLayerType_MAIN, counters);
  // the stored record keeps no error counters: they are the link layer's own
  EC_T_DWORD errors[2] = {0, 0};
  for (EC_T_DWORD counter = 0; counter < 2; ++counter) table.GetErrorCnt(handle, counter, &errors[counter]);
  counters->u32PhysicalErrorCount = errors[0];
  counters->u32TelegramErrorCount = errors[1];
  return CEM_S_OK;
}

uint32_t LinkLayerInst::u32ResetStatisticCounters(eCEM_LinkLayerType type) {
  InstanceData* data = id();
  if (data == nullptr) return CEM_E_NOT_AVAILABLE;
  uint32_t number = 0;
  if (const uint32_t r = data->u32GetInterfaceNumber(&number); cemFailed(r)) return r;
  void* handle = nullptr;
  rEMLL_ECM_IP_CORE_FUNCTION_ITF table{};
  data->u32GetLinkLayerHandle(type, &handle);
  data->u32GetLinkLayerFunctionItf(type, &table);
  // A driver without this function keeps its error counters, but the timing statistics are reset
  // all the same.
  if (table.SetErrorCnt != nullptr)
    for (EC_T_DWORD counter = 0; counter < 2; ++counter) table.SetErrorCnt(handle, counter, 0);
  // the next cycle starts the timing entries afresh
  data->u32SetLinkLayerStatisticsState(eCEM_LinkLayerStatisticsState_RESET);
  return CEM_S_OK;
}

// Asks the stack for handle and function table of the main link layer (0) and then the redundancy
// one (1) and stores them in the instance data for the other methods. A missing handle is logged
// and stored as null. A failed interrupt query ends the loop, so after a failure for type 0 type 1
// is not visited.
uint32_t LinkLayerInst::u32Startup() {
  InstanceData* data = id();
  if (data == nullptr) return CEM_E_NOT_AVAILABLE;
  uint32_t number = 0;
  if (const uint32_t r = data->u32GetInterfaceNumber(&number); cemFailed(r)) return r;
  uint32_t result = CEM_S_OK;
  for (uint32_t kind = 0; kind <= 1 && cemSucceeded(result); ++kind) {
    const auto type = static_cast<eCEM_LinkLayerType>(kind);
    const uint32_t base = type == 0 ? ECM_LINK_CONTROL_MAIN : ECM_LINK_CONTROL_REDUNDANT;
    // The handle arrives as a 64-bit number in a byte buffer and is turned into a pointer after
    // the request has succeeded.
    uint64_t handle = 0;
    ECM_UINT32 written = 0;
    rECM_LINK_CONTROL_PARAMS p{nullptr, 0, reinterpret_cast<ECM_UINT8*>(&handle), sizeof handle, &written};
    // The request code is joined with the base of the chosen link layer: 0xF00003 asks for the
    // handle, 0xF00004 further down for the function table.
    const uint32_t r = u32ECM_LinkControl(number, base | 0xF00003u, &p);
    void* h = nullptr;
    if (cemSucceeded(r)) {
      h = reinterpret_cast<void*>(handle);
      CEM_INST_MSG(m_u32TraceIndex, "Link layer handle available. Link layer type: %u   Interface number: %u  Handle: %p",
                   type, number, h);
    } else {
      CEM_INST_MSG(m_u32TraceIndex,
                   "No link layer handle available. Link layer type: %u  Interface number: %u  Error: 0x%08x", type,
                   number, r);
    }
    // The store's result does not end the start-up: a redundancy link layer
    // the instance data keeps no record of still gets its statistics enabled.
    data->u32SetLinkLayerHandle(type, h);
    // Starts zeroed, so functions the request does not fill in stay null, which is what the checks
    // before each call look for.
    rEMLL_ECM_IP_CORE_FUNCTION_ITF table{};
    rECM_LINK_CONTROL_PARAMS t{nullptr, 0, reinterpret_cast<ECM_UINT8*>(&table), sizeof table, &written};
    u32ECM_LinkControl(number, base | 0xF00004u, &t);
    data->u32SetLinkLayerFunctionItf(type, &table);
    if (table.SetLinkLayerStatisticsState != nullptr) table.SetLinkLayerStatisticsState(h, 1);
    result = u32GetThreadedIrqInfosFromLinkLayer(type);
  }
  return result;
}

uint32_t LinkLayerInst::u32GetThreadedIrqInfosFromLinkLayer(eCEM_LinkLayerType type) {
  InstanceData* data = id();
  if (data == nullptr) return CEM_E_NOT_AVAILABLE;
  // Emptied first, so that no infos from an earlier start survive one of the early returns below.
  data->u32SetThreadedIrqInfos(type, nullptr, 0);
  void* handle = nullptr;
  const uint32_t r = data->u32GetLinkLayerHandle(type, &handle);
  if (cemFailed(r)) return r;
  rEMLL_ECM_IP_CORE_FUNCTION_ITF table{};
  data->u32GetLinkLayerFunctionItf(type, &table);
  if (table.GetNumThreadedIrqInfos == nullptr || table.GetThreadedIrqInfos == nullptr) return r;
  // Adds up the counts of the kinds 0 to 2 to size one buffer for all of them; a kind whose count
  // cannot be read adds nothing.
  EC_T_DWORD total = 0;
  for (EC_T_DWORD kind = 0; kind <= 2; ++kind) {
    EC_T_DWORD n = 0;
    if (table.GetNumThreadedIrqInfos(handle, kind, &n) == 0) total += n;
  }
  // the store refuses more than it keeps (0xF0EC0005) and the list stays empty
  std::vector<EC_T_ECM_IP_CORE_THREADED_IRQ_INFO> reported;
  std::vector<rEMLL_ECM_IP_CORE_THREADED_IRQ_INFO> infos;
  // The total comes from the driver, so a failed allocation is turned into a result code here
  // instead of leaving the method as an exception.
  try {
    reported.resize(total);
    infos.resize(total);
  } catch (const std::bad_alloc&) {
    return CEM_E_NO_MEMORY;
  }
  EC_T_DWORD filled = 0;
  for (EC_T_DWORD kind = 0; kind <= 2 && filled < total; ++kind) {
    EC_T_DWORD n = 0;
    // Each kind writes behind the ones before it, with the remaining room as its limit. For counts
    // of 2, 0 and 3 the total is 5; after kind 0 filled is 2 and the room is 3. An n above the
    // room is cut, so filled cannot pass total.
    if (table.GetThreadedIrqInfos(handle, kind, reported.data() + filled, total - filled, &n) == 0)
      filled += (n <= total - filled) ? n : total - filled;
  }
  for (EC_T_DWORD i = 0; i < filled; ++i) {
    infos[i].u32Kind = reported[i].dwClass;
    // The copy takes the whole name field, so both sides must have the same size.
    static_assert(sizeof infos[i].acName == sizeof reported[i].szName);
    std::memcpy(infos[i].acName, reported[i].szName, sizeof infos[i].acName);
  }
  return data->u32SetThreadedIrqInfos(type, filled == 0 ? nullptr : infos.data(), filled);
}

// One step of a small state machine that has to be called repeatedly: QUERY_PENDING becomes
// QUERYING, and once the delay has passed QUERYING becomes LINK_PRESENT or NO_LINK. In other
// states the call does nothing.
uint32_t LinkLayerInst::u32ProcessStartupLinkDelay() {
  InstanceData* data = id();
  if (data == nullptr) return CEM_E_NOT_AVAILABLE;
  eCEM_StartUpLinkState state = eCEM_StartUpLinkState_NONE;
  const uint32_t r = data->u32GetStartupLinkDelay(&state);
  if (cemFailed(r)) return r;
  if (state == eCEM_StartUpLinkState_QUERY_PENDING) {
    CEM_INST_MSG(m_u32TraceIndex, "Start Master query for link: %s", timeText().c_str());
    data->u32SetStartupLinkDelay(eCEM_StartUpLinkState_QUERYING);
    return r;
  }
  if (state != eCEM_StartUpLinkState_QUERYING) return r;
  int64_t created = 0;
  data->u32GetCreateTime(&created);
  // The delay counts from the creation of the instance, not from the start of the query. With a
  // delay of 30 s and an instance created 40 s ago, the first call in QUERYING already decides.
  if (std::time(nullptr) - created < static_cast<int64_t>(cemTimings().startupLinkDelaySec.load())) return r;
  uint32_t number = 0;
  data->u32GetInterfaceNumber(&number);
  // Bit 0 set means no link. The preset of 1 makes a status that was not filled in read as no
  // link.
  ECM_UINT32 status = 1;
  const uint32_t s = u32ECM_GetMasterStatus(number, &status);
  if (cemFailed(s) || (status & 1u) != 0u) {
    CEM_INST_WARN(m_u32TraceIndex, "NO Link present: %s", timeText().c_str());
    data->u32SetStartupLinkDelay(eCEM_StartUpLinkState_NO_LINK);
  } else {
    CEM_INST_MSG(m_u32TraceIndex, "Link present: %s", timeText().c_str());
    data->u32SetStartupLinkDelay(eCEM_StartUpLinkState_LINK_PRESENT);
  }
  return s;
}

// Blocks the calling thread and polls about every 100 ms. The link is queried before the clock is
// checked, so even a deadline already past gets one query. A failed status query counts as no link
// and the polling goes on.
uint32_t LinkLayerInst::u32WaitForLinkDeadline(int64_t deadline) {
  InstanceData* data = id();
  if (data == nullptr) return CEM_E_NOT_AVAILABLE;
  uint32_t number = 0;
  if (const uint32_t r = data->u32GetInterfaceNumber(&number); cemFailed(r)) return r;
  for (;;) {
    ECM_UINT32 status = 1;
    if (cemSucceeded(u32ECM_GetMasterStatus(number, &status)) && (status & 1u) == 0u) {
      CEM_INST_MSG(m_u32TraceIndex, "Link present!");
      return CEM_S_OK;
    }
    if (static_cast<int64_t>(std::time(nullptr)) > deadline) {
      CEM_INST_WARN(m_u32TraceIndex, "NO Link present!");
      return CEM_E_TIMEOUT;
    }
    timespec pause{0, 100 * 1000 * 1000};
    // When a signal interrupts the sleep, nanosleep writes the remaining time back into pause, so
    // the loop sleeps the rest and does not start the 100 ms anew.
    while (nanosleep(&pause, &pause) != 0 && errno == EINTR) {
    }
  }
}

uint32_t LinkLayerInst::u32WaitForLinkTimeoutSec(uint32_t seconds) {
  // Works in whole seconds and gives up when the clock has passed the deadline. Called at 100.3
  // with 2 seconds, the deadline is 102 and the wait ends once the clock reads 103, after about
  // 2.7 s.
  return u32WaitForLinkDeadline(static_cast<int64_t>(std::time(nullptr)) + seconds);
}

namespace {
// A link-control request of the type's link layer with an output only.
uint32_t linkControlOut(uint32_t number, uint32_t type, uint32_t code, void* out, uint32_t size) {
  // The number of bytes written is not passed on, so callers preset their output and rely on the
  // result code.
  ECM_UINT32 written = 0;
  rECM_LINK_CONTROL_PARAMS p{nullptr, 0, static_cast<ECM_UINT8*>(out), size, &written};
  return u32ECM_LinkControl(number, (type == 0 ? ECM_LINK_CONTROL_MAIN : ECM_LINK_CONTROL_REDUNDANT) | code, &p);
}
}  // namespace

// Combines the stored online settings, requests to the stack and the driver's own counters. A
// failure to get the interface number, the stored settings or the MAC address ends the call with
// an error; the other queries are optional and leave their fields at zero.
uint32_t LinkLayerInst::u32GetOnlineInfo(eCEM_LinkLayerType type, rCEM_LINK_LAYER_ONLINE_INFO* info) {
  InstanceData* data = id();
  if (data == nullptr) return CEM_E_NOT_AVAILABLE;
  uint32_t number = 0;
  if (const uint32_t r = data->u32GetInterfaceNumber(&number); cemFailed(r)) return r;
  if (info == nullptr) return CEM_E_INVALID_ARG;
  std::memset(info, 0, sizeof *info);
  rCEM_LINK_LAYER_CONFIG_INFO online{};
  if (const uint32_t r = data->u32GetLinkLayerOnlineInfo(type, &online); cemFailed(r)) return r;
  vCemCopyCut(info->acPort, 256, online.acPort);
  vCemCopyCut(info->acLinkLayerType, 256, online.acLinkLayerType);
  vCemCopyCut(info->acLinkLayerArgs, 256, online.acLinkLayerArgs);
  uint64_t systemTime = 0;
  if (cemSucceeded(linkControlOut(number, type, 0x31u, &systemTime, sizeof systemTime))) {
    info->u64SystemTime = systemTime;
    info->u32SystemTimeLength = sizeof systemTime;
  }
  // This request has no output; the flag just records whether it succeeded.
  info->u8Flag = cemSucceeded(linkControlOut(number, type, 0x24u, nullptr, 0)) ? 1 : 0;
  if (const uint32_t r = u32ECM_GetSrcMacAddress(number, info->au8SrcMac); cemFailed(r)) return r;
  uint32_t speed = 0;
  // A speed outside the listed values is dropped: an answer of 2500 leaves u32LinkSpeed at 0.
  if (cemSucceeded(linkControlOut(number, type, 0x3Cu, &speed, sizeof speed)) &&
      (speed == 10 || speed == 100 || speed == 1000 || speed == 10000 || speed == 100000))
    info->u32LinkSpeed = speed;
  if (type == 0) {
    ECM_UINT32 status = 1;
    // Gives 0 if the status cannot be read, 1 for a link and 2 for none. For the redundancy type
    // the field stays 0.
    info->u32LinkState = cemFailed(u32ECM_GetMasterStatus(number, &status)) ? 0u : ((status & 1u) != 0u ? 2u : 1u);
  }
  void* handle = nullptr;
  rEMLL_ECM_IP_CORE_FUNCTION_ITF table{};
  if (cemSucceeded(data->u32GetLinkLayerHandle(type, &handle)) && handle != nullptr &&
      cemSucceeded(data->u32GetLinkLayerFunctionItf(type, &table)) && table.GetErrorCnt != nullptr) {
    for (EC_T_DWORD counter = 0; counter < 2; ++counter) {
      EC_T_DWORD value = 0;
      table.GetErrorCnt(handle, counter, &value);
      info->au32ErrorCounters[counter] = value;
    }
  }
  return CEM_S_OK;
}

// The results of the two getters are not checked; a null handle is the sign of failure, so callers
// have to pass one that starts as null. Single functions may still be missing from the table,
// which callers check themselves.
uint32_t LinkLayerInst::u32FunctionTable(eCEM_LinkLayerType type, void** handle,
                                         rEMLL_ECM_IP_CORE_FUNCTION_ITF* table) const {
  InstanceData* data = id();
  if (data == nullptr) return CEM_E_NOT_AVAILABLE;
  data->u32GetLinkLayerHandle(type, handle);
  data->u32GetLinkLayerFunctionItf(type, table);
  return *handle == nullptr ? CEM_E_FAILED : CEM_S_OK;
}

uint32_t LinkLayerInst::u32GetForceLinkDownState(eCEM_LinkLayerType type, bool* state) {
  void* handle = nullptr;
  rEMLL_ECM_IP_CORE_FUNCTION_ITF table{};
  if (const uint32_t r = u32FunctionTable(type, &handle, &table); cemFailed(r)) return r;
  if (table.GetForceLinkDownState == nullptr) return CEM_E_FAILED;
  if (state == nullptr) return CEM_E_INVALID_ARG;
  // Preset to 0, so a driver call that does not fill the value in reports false; *state is written
  // whatever the call returns.
  EC_T_BOOL value = 0;
  const uint32_t r = table.GetForceLinkDownState(handle, &value);
  *state = value != 0;
  return r;
}

uint32_t LinkLayerInst::u32SetForceLinkDownState(eCEM_LinkLayerType type, bool state) {
  void* handle = nullptr;
  rEMLL_ECM_IP_CORE_FUNCTION_ITF table{};
  if (const uint32_t r = u32FunctionTable(type, &handle, &table); cemFailed(r)) return r;
  // A driver without this function gives the same CEM_E_FAILED as a missing handle.
  if (table.SetForceLinkDownState == nullptr) return CEM_E_FAILED;
  return table.SetForceLinkDownState(handle, state ? 1 : 0);
}

}  // namespace comm::ethercat::master
