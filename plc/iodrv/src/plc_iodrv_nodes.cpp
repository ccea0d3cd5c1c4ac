// The component "plc_iodrv_nodes": entry functions, the driver instance the
// runtime sees, the driver interface, and the singleton that maps the I/O
// configuration onto data-layer real-time memories, scans them and copies
// the channels in every task cycle.
#include "plc/cmp/datalayer/plc_iodrv_nodes.h"

#include <flatbuffers/flatbuffers.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <ctime>
#include <mutex>

#include "comm/datalayer/dl_result.h"
#include "memory_map_generated.h"
#include "plc/runtime/plc_component.h"
#include "plc/runtime/plc_event.h"
#include "plc/runtime/plc_system.h"
#include "plc/system/plc_status.h"

// ---- Runtime functions, imported by name.

// X(name, optional). Order of ImportFunctions.
#define IODRV_IMPORTS(X)                 \
  X(LogAdd, true)                        \
  X(CMUtlMemCpy, true)                   \
  X(SysSemLeave, false)                  \
  X(SysSemEnter, false)                  \
  X(SysSemDelete, false)                 \
  X(SysSemCreate, false)                 \
  X(SysGetTypeSize, false)               \
  X(SysCpuTestAndSetBit, false)          \
  X(EventUnregisterCallbackFunction, false) \
  X(EventRegisterCallbackFunction, false) \
  X(EventOpen, false)                    \
  X(EventClose, false)                   \
  X(CRC32Finish2, false)                 \
  X(CRC32Update2, false)                 \
  X(CRC32Init, false)                    \
  X(IoMgrCopyOutputLE, false)            \
  X(IoMgrCopyInputLE, false)             \
  X(IoMgrSetDriverProperties, false)     \
  X(IoMgrUnregisterInstance, false)      \
  X(IoMgrRegisterInstance, false)        \
  X(IoMgrConfigResetDiagnosis, false)    \
  X(IoMgrConfigSetDiagnosis, false)      \
  X(IoMgrConfigGetParameterValueWord, false) \
  X(IoMgrConfigGetNextChild, false)      \
  X(IoMgrConfigGetFirstChild, false)     \
  X(IoMgrConfigGetNextConnector, false)  \
  X(IoMgrConfigGetFirstConnector, false) \
  X(IoMgrConfigGetParameter, false)      \
  X(IoMgrConfigGetConnectorList, false)

// Written by ImportFunctions, read by the runtime's, the tasks' and the scan
// thread: atomics. Internal to this library: the data-layer component in
// the same process imports functions of the same names into its own.
namespace {
// One atomic pointer comes out of each list entry, typed from the runtime's own declaration
// through decltype, so a changed signature shows up at the call sites. Each starts as null and
// stays null until ImportFunctions has stored it.
#define IODRV_DEFINE_IMPORT(name, optional) std::atomic<decltype(&::name)> pf##name{nullptr};
IODRV_IMPORTS(IODRV_DEFINE_IMPORT)
#undef IODRV_DEFINE_IMPORT
}  // namespace

// The acquire load pairs with the release store in ImportFunctions. Callers keep the loaded
// pointer in a local, so the null test and the call use the same value.
#define IODRV_FN(name) pf##name.load(std::memory_order_acquire)

namespace {

using plc::cmp::datalayer::CMPID_PLC_IODRV_NODES;
using plc::cmp::datalayer::IoDrvDataLayer;
namespace dl = comm::datalayer;

constexpr RTS_I32 LOG_CLASS_INFO = 1;
constexpr RTS_I32 LOG_CLASS_ERROR = 4;
constexpr RTS_UI32 IODRV_VERSION = 0x100u;

// LogAdd is an optional import: without it the message is dropped and its arguments are not
// evaluated. The do/while form makes the macro one statement, so it can stand in an if/else
// without braces.
#define IODRV_LOG(cls, code, ...)                                                             \
  do {                                                                                         \
    if (auto* log_ = IODRV_FN(LogAdd); log_ != nullptr)                                        \
      log_(nullptr, CMPID_PLC_IODRV_NODES, (cls), static_cast<RTS_RESULT>(code), 0, __VA_ARGS__); \
  } while (0)
#define IODRV_ERROR(code, ...) IODRV_LOG(LOG_CLASS_ERROR, code, __VA_ARGS__)
#define IODRV_INFO(...) IODRV_LOG(LOG_CLASS_INFO, 0, __VA_ARGS__)

// Device types.
constexpr RTS_UI16 TYPE_TOP = 0xA5B4;
constexpr RTS_UI16 TYPE_MEMUSER = 0xA5BE;
// findConDlInstance accepts this type and TYPE_MEMUSER. The choice decides a memory's role: below
// a TYPE_MEMUSER connector the driver opens an existing memory, below this one it creates the
// memory and writes its map.
constexpr RTS_UI16 TYPE_MEMOWNER = 0xA5C8;
constexpr RTS_UI16 TYPE_NODE = 0xA5D2;
// updateMapping accepts channel maps of this type as well, but updateConfiguration reads channel
// parameters only from TYPE_NODE, and updateDiag walks only TYPE_NODE.
constexpr RTS_UI16 TYPE_NODE_2 = 0xA5D3;
// The accepted values are four pairs: the top, memory user, memory owner and node types, each with
// its value plus one. updateConfiguration leaves connectors of other types untouched.
bool ownType(RTS_UI16 t) {
  switch (t) {
    case 0xA5B4: case 0xA5B5: case 0xA5BE: case 0xA5BF: case 0xA5C8: case 0xA5C9: case 0xA5D2: case 0xA5D3:
      return true;
    default:
      return false;
  }
}

// Connector parameters.
constexpr RTS_UI32 PAR_INSTANCE_NAME = 0x90000100u;
constexpr RTS_UI32 PAR_MODULE_NAME = 0xA0000000u;
// These pairs are indexed directly with an IoType, so its enumerators have to work as the indices
// 0 and 1, and the four arrays must keep the same order of directions.
constexpr RTS_UI32 PAR_MEMORY_NAME[2] = {0xA0010000u, 0xA0020000u};
constexpr RTS_UI32 PAR_CHANNEL_COUNT[2] = {0xA0010001u, 0xA0020001u};
constexpr RTS_UI32 PAR_CHANNEL_NAME[2] = {0xA0010010u, 0xA0020010u};
// Channel i of a direction has its parameter at this base plus i and its name at PAR_CHANNEL_NAME
// plus i. For i = 3 in the first direction that is 0xB0010013 and 0xA0010013.
constexpr RTS_UI32 PAR_CHANNEL[2] = {0xB0010010u, 0xB0020010u};

// registerIoConChannel raises this flag on a node as soon as a channel is registered. updateDiag
// takes it back once no channel of the node is left unmatched.
constexpr RTS_UI32 DIAG_FAULTY = 0x200u;
constexpr RTS_UI32 DIAG_TAKEN = 0xF0u;
// The counter compared with this is shared by all memories, not kept per memory. It starts again
// at zero with each configuration and each reset.
constexpr uint32_t MAP_RETRY_LIMIT = 51;
constexpr uint32_t ERROR_LOG_LIMIT = 10;

RTS_HANDLE invalidHandle() { return RTS_INVALID_HANDLE; }

// A missing import, a null connector and an unknown id may all end as null, so callers treat null
// as "parameter absent". updateDiag relies on this to find the end of a node's channel ids.
IoConfigParameter* parameter(IoConfigConnector* c, RTS_UI32 id) {
  auto* get = IODRV_FN(IoMgrConfigGetParameter);
  return get != nullptr && c != nullptr ? get(c, id) : nullptr;
}

void setDiag(IoConfigConnector* c, RTS_UI32 flags) {
  if (auto* f = IODRV_FN(IoMgrConfigSetDiagnosis); f != nullptr && c != nullptr) f(c, flags);
}
void resetDiag(IoConfigConnector* c, RTS_UI32 flags) {
  if (auto* f = IODRV_FN(IoMgrConfigResetDiagnosis); f != nullptr && c != nullptr) f(c, flags);
}

// Sleeps the whole time, also when a signal interrupts.
void sleepMs(int64_t ms) {
  // 1500 ms becomes 1 s and 500000000 ns. nanosleep writes the time still left into rest when a
  // signal interrupts it, so the loop continues with the remainder; an error other than EINTR ends
  // the wait.
  timespec rest{static_cast<time_t>(ms / 1000), static_cast<long>((ms % 1000) * 1000000)};
  while (nanosleep(&rest, &rest) != 0 && errno == EINTR) {
  }
}

const char* dlName(dl::DlResult r) { return r.toString(); }

}  // namespace

// ---- The driver instance record the runtime holds.

namespace {

// The runtime reaches this record through raw handles and through a cast to PlcIoDrvBase, so
// member order, types and size are a binary contract. Add nothing in between; the assertions below
// pin the layout.
struct IoDrvInstance {
  RTS_UI32 dwId;
  RTS_I32 iRefCount;
  RTS_HANDLE hIoDrv;
  RTS_I32 (*AddRef)(RTS_HANDLE);
  RTS_I32 (*Release)(RTS_HANDLE);
  void* (*QueryInterface)(RTS_HANDLE, RTS_UI32, RTS_RESULT*);
  // Fills the eight bytes between QueryInterface at offset 32 and itf, which has to start at
  // offset 48.
  RTS_UI64 zero;
  PlcIoDrvItf itf;
  // The record's own address, set in CreateInstance. updateConfiguration receives it as the handle
  // to write into each connector the driver takes.
  void* ownAddress;
  void* itfAddress;
  IoDrvInfo info;
};
static_assert(offsetof(IoDrvInstance, hIoDrv) == 8);
static_assert(offsetof(IoDrvInstance, QueryInterface) == 32);
static_assert(offsetof(IoDrvInstance, itf) == 48);
static_assert(offsetof(IoDrvInstance, ownAddress) == 152);
static_assert(offsetof(IoDrvInstance, itfAddress) == 160);
static_assert(offsetof(IoDrvInstance, info) == 168);
static_assert(sizeof(IoDrvInstance) == 352);

// The only driver record, with static storage. Its reference count is bookkeeping: reaching zero
// frees nothing, so handles to it stay usable for as long as the library is loaded.
IoDrvInstance g_instance{};
// Set by the CH_INIT2 hook and read again by CH_EXIT2. It stays null when the record could not be
// created.
std::atomic<IoDrvInstance*> g_registeredBase{nullptr};
// Creation and queries fill the record; the runtime may call them at once.
std::mutex g_recordMutex;

// These pointers come from ComponentEntry. Until it has run they are null, and ExportFunctions and
// ImportFunctions answer ERR_NOTINITIALIZED.
PF_CM_REGISTER_API s_pfCMRegisterAPI = nullptr;
PF_CM_GET_API s_pfCMGetAPI = nullptr;
PF_CM_CALL_HOOK s_pfCMCallHook = nullptr;
PF_CM_REGISTER_CLASS s_pfCMRegisterClass = nullptr;
PF_CM_CREATE_INSTANCE s_pfCMCreateInstance = nullptr;
PF_CM_REGISTER_API2 s_pfCMRegisterAPI2 = nullptr;
PF_CM_GET_API2 s_pfCMGetAPI2 = nullptr;

// The count may be touched from several runtime threads.
std::atomic_ref<RTS_I32> refCount(IoDrvInstance& i) { return std::atomic_ref<RTS_I32>(i.iRefCount); }

// Compares addresses and never dereferences the handle, so null, the invalid handle or a foreign
// record simply gives null. Both the record and its embedded interface lead back to the same base.
IoDrvInstance* baseOf(RTS_HANDLE h) {
  if (h == &g_instance || h == &g_instance.itf) return &g_instance;
  return nullptr;
}

}  // namespace

// The runtime reaches all of these through the records only: nothing here
// is exported, so another driver in the process can never stand in for them.
namespace {

// fetch_add returns the old count, so one is added to report the new one. A handle that is not
// ours reports 0 and changes nothing.
RTS_I32 AddRef(RTS_HANDLE hBase) {
  IoDrvInstance* b = baseOf(hBase);
  return b == nullptr ? 0 : refCount(*b).fetch_add(1) + 1;
}

RTS_I32 Release(RTS_HANDLE hBase) {
  IoDrvInstance* b = baseOf(hBase);
  return b == nullptr ? 0 : refCount(*b).fetch_sub(1) - 1;
}

// Declared ahead because QueryInterface stores their addresses before they are defined.
RTS_HANDLE IoDrvCreate(RTS_HANDLE hIoDrv, RTS_UI32 classId, int instanceNumber, RTS_RESULT* pResult);
RTS_RESULT IoDrvDelete(RTS_HANDLE hIoDrv, RTS_HANDLE hItf);
RTS_RESULT IoDrvGetInfo(RTS_HANDLE hIoDrv, IoDrvInfo** ppInfo);
RTS_RESULT IoDrvGetModuleDiagnosis(RTS_HANDLE hIoDrv, IoConfigConnector* pConnector);
RTS_RESULT IoDrvReadInputs(RTS_HANDLE hIoDrv, IoConfigConnectorMap* pConnectorMapList, int count);
RTS_RESULT IoDrvScanModules(RTS_HANDLE hIoDrv, IoConfigConnector* pConnector, IoConfigConnector** ppList, int* pCount);
RTS_RESULT IoDrvStartBusCycle(RTS_HANDLE hIoDrv, IoConfigConnector* pConnector);
RTS_RESULT IoDrvUpdateConfiguration(RTS_HANDLE hIoDrv, IoConfigConnector* pConnectorList, int count);
RTS_RESULT IoDrvUpdateMapping(RTS_HANDLE hIoDrv, IoConfigTaskMap* pTaskMapList, int count);
RTS_RESULT IoDrvWriteOutputs(RTS_HANDLE hIoDrv, IoConfigConnectorMap* pConnectorMapList, int count);

void* QueryInterface(RTS_HANDLE hBase, RTS_UI32 itfId, RTS_RESULT* pResult) {
  IoDrvInstance* b = baseOf(hBase);
  // pResult is optional for the caller; each path reports through this helper, which leaves a null
  // pointer alone.
  auto result = [&](RTS_RESULT r) {
    if (pResult != nullptr) *pResult = r;
  };
  if (b == nullptr) {
    result(ERR_PARAMETER);
    return nullptr;
  }
  if (itfId == PLC_ITFID_IODRV) {
    {
      // Filled at every query; the runtime may ask from several threads.
      std::lock_guard<std::mutex> lock(g_recordMutex);
      b->itf.pBase = b;
      b->itf.IoDrvCreate = &IoDrvCreate;
      b->itf.IoDrvDelete = &IoDrvDelete;
      b->itf.IoDrvGetInfo = &IoDrvGetInfo;
      b->itf.IoDrvGetModuleDiagnosis = &IoDrvGetModuleDiagnosis;
      b->itf.IoDrvReadInputs = &IoDrvReadInputs;
      b->itf.IoDrvScanModules = &IoDrvScanModules;
      b->itf.IoDrvStartBusCycle = &IoDrvStartBusCycle;
      b->itf.IoDrvUpdateConfiguration = &IoDrvUpdateConfiguration;
      b->itf.IoDrvUpdateMapping = &IoDrvUpdateMapping;
      b->itf.IoDrvWriteOutputs = &IoDrvWriteOutputs;
      b->itfAddress = &b->itf;
    }
    // Each successful query takes one reference, which the caller gives back with Release. Refused
    // queries leave the count as it was.
    refCount(*b).fetch_add(1);
    result(ERR_OK);
    return &b->itf;
  }
  if (itfId == 0) {
    // The base object, whether asked through the record or its interface.
    refCount(*b).fetch_add(1);
    result(ERR_OK);
    return b;
  }
  result(ERR_FAILED);
  return nullptr;
}

// There is a single driver record, so only instance number 0 is accepted. The call fills the info
// block that IoDrvGetInfo hands out and returns the handle it was given, which the CH_INIT2 hook
// then stores as hIoDrv.
RTS_HANDLE IoDrvCreate(RTS_HANDLE hIoDrv, RTS_UI32 classId, int instanceNumber, RTS_RESULT* pResult) {
  (void)classId;
  if (instanceNumber != 0) {
    if (pResult != nullptr) *pResult = ERR_NOMEMORY;
    return invalidHandle();
  }
  std::lock_guard<std::mutex> lock(g_recordMutex);
  IoDrvInfo& info = g_instance.info;
  info.wId = 0;
  info.wModuleType = TYPE_MEMUSER;
  info.hSpecific = invalidHandle();
  std::snprintf(info.szDriverName, sizeof info.szDriverName, "%s", "plc_iodrv_nodes");
  std::snprintf(info.szVendorName, sizeof info.szVendorName, "%s", "Velor Kelvane");
  std::snprintf(info.szDeviceName, sizeof info.szDeviceName, "%s", "data layer");
  std::snprintf(info.szFirmwareVersion, sizeof info.szFirmwareVersion, "%s", "0.0.1.0");
  info.dwVersion = 0x100;
  g_instance.itf.pBase = hIoDrv;
  if (pResult != nullptr) *pResult = ERR_OK;
  return hIoDrv;
}

// Nothing is freed here because the record is static.
RTS_RESULT IoDrvDelete(RTS_HANDLE, RTS_HANDLE) { return ERR_OK; }

RTS_RESULT IoDrvGetInfo(RTS_HANDLE hIoDrv, IoDrvInfo** ppInfo) {
  // Only the one driver record is ours to read through.
  if (ppInfo == nullptr || hIoDrv != &g_instance) return ERR_PARAMETER;
  *ppInfo = &g_instance.info;
  return ERR_OK;
}

RTS_RESULT IoDrvGetModuleDiagnosis(RTS_HANDLE, IoConfigConnector*) { return ERR_NOT_SUPPORTED; }
RTS_RESULT IoDrvScanModules(RTS_HANDLE, IoConfigConnector*, IoConfigConnector**, int*) { return ERR_NOT_SUPPORTED; }
RTS_RESULT IoDrvStartBusCycle(RTS_HANDLE, IoConfigConnector*) { return ERR_NOT_SUPPORTED; }

RTS_RESULT IoDrvUpdateConfiguration(RTS_HANDLE hIoDrv, IoConfigConnector* pConnectorList, int count) {
  // ownAddress, not hIoDrv, is what ends up in the connectors. hIoDrv is only checked against the
  // invalid handle further down.
  return IoDrvDataLayer::instance()->updateConfiguration(hIoDrv, g_instance.ownAddress, pConnectorList, count);
}
RTS_RESULT IoDrvUpdateMapping(RTS_HANDLE, IoConfigTaskMap* pTaskMapList, int count) {
  return IoDrvDataLayer::instance()->updateMapping(pTaskMapList, count);
}
RTS_RESULT IoDrvReadInputs(RTS_HANDLE, IoConfigConnectorMap* pConnectorMapList, int count) {
  return IoDrvDataLayer::instance()->readInputs(pConnectorMapList, count);
}
RTS_RESULT IoDrvWriteOutputs(RTS_HANDLE, IoConfigConnectorMap* pConnectorMapList, int count) {
  return IoDrvDataLayer::instance()->writeOutputs(pConnectorMapList, count);
}

// ---- Component entries.

RTS_RESULT ExportFunctions(void) {
  // Both tables hold just the terminating entry and are registered with a count of 0: the
  // component offers no functions by name. A failure on the first table stops before the second.
  if (s_pfCMRegisterAPI == nullptr) return ERR_NOTINITIALIZED;
  static const PlcApiEntry externals[] = {{nullptr, nullptr, 0, 0}};
  static const PlcApiEntry interfaces[] = {{nullptr, nullptr, 0, 0}};
  const RTS_RESULT r = s_pfCMRegisterAPI(externals, 0, CM_API_FLAG_EXTERNAL, CMPID_PLC_IODRV_NODES);
  if (r != ERR_OK) return r;
  return s_pfCMRegisterAPI(interfaces, 0, CM_API_FLAG_INTERFACE, CMPID_PLC_IODRV_NODES);
}

RTS_RESULT ImportFunctions(void) {
  if (s_pfCMGetAPI2 == nullptr) return ERR_NOTINITIALIZED;
  RTS_RESULT result = ERR_OK;
// A missing optional function is stored as null and the run goes on. A missing required one ends
// the run: its own pointer and those after it keep their former value, and its code is returned.
// LogAdd comes first in the list, so it is settled before any required import can fail.
#define IODRV_IMPORT_ONE(name, optional)                                                              \
  if (result == ERR_OK) {                                                                             \
    RTS_VOID_FCTPTR f = nullptr;                                                                      \
    const RTS_RESULT r = s_pfCMGetAPI2(#name, &f, (optional) ? CM_IMPORT_OPTIONAL : CM_IMPORT_REQUIRED, 0, 0); \
    if ((optional) || r == ERR_OK)                                                                    \
      pf##name.store(r == ERR_OK ? reinterpret_cast<decltype(&::name)>(f) : nullptr, std::memory_order_release); \
    if (!(optional)) result = r;                                                                      \
  }
  IODRV_IMPORTS(IODRV_IMPORT_ONE)
#undef IODRV_IMPORT_ONE
  return result;
}

RTS_UI32 CmpGetVersion(void) { return IODRV_VERSION; }

// Each call hands out the same static record with one more reference. Repeating the call only
// writes the same addresses again, under the lock that QueryInterface and IoDrvCreate also take.
RTS_HANDLE CreateInstance(RTS_UI32 classId, RTS_RESULT* pResult) {
  if (classId != CMPID_PLC_IODRV_NODES) {
    if (pResult != nullptr) *pResult = ERR_FAILED;
    return nullptr;
  }
  {
    std::lock_guard<std::mutex> lock(g_recordMutex);
    g_instance.dwId = 0;
    g_instance.AddRef = &AddRef;
    g_instance.Release = &Release;
    g_instance.QueryInterface = &QueryInterface;
    g_instance.ownAddress = &g_instance;
  }
  refCount(g_instance).fetch_add(1);
  if (pResult != nullptr) *pResult = ERR_OK;
  return &g_instance;
}

RTS_RESULT DeleteInstance(RTS_HANDLE instance) {
  // A handle that is not ours is ignored and still answered with ERR_OK; for ours only the count
  // goes down.
  if (IoDrvInstance* b = baseOf(instance); b != nullptr) refCount(*b).fetch_sub(1);
  return ERR_OK;
}

// The hook answers ERR_OK on every path, so failures at start or exit show up only in the log.
// Hooks other than CH_INIT2 and CH_EXIT2 do nothing.
RTS_RESULT HookFunction(RTS_UI32 hook, RTS_UINTPTR, RTS_UINTPTR) {
  if (hook == CH_INIT2) {  // hook 3
    RTS_HANDLE h = s_pfCMCreateInstance != nullptr ? s_pfCMCreateInstance(CMPID_PLC_IODRV_NODES, nullptr) : nullptr;
    // baseOf turns a failed creation or an unknown handle into null. The steps after it then fall
    // through to the invalid driver handle, and one test further down covers every case.
    IoDrvInstance* base = baseOf(h);
    auto* itf = base != nullptr ? static_cast<PlcIoDrvItf*>(base->QueryInterface(base, PLC_ITFID_IODRV, nullptr)) : nullptr;
    RTS_HANDLE driver = itf != nullptr ? itf->IoDrvCreate(base, CMPID_PLC_IODRV_NODES, 0, nullptr) : invalidHandle();
    if (base != nullptr) base->hIoDrv = driver;
    if (base == nullptr || driver == invalidHandle()) {
      IODRV_ERROR(1, "Could not create an instance of io driver");
      return ERR_OK;
    }
    // Stored before registration is tried, so the exit hook finds the record even when the I/O
    // manager refused it.
    g_registeredBase.store(base);
    RTS_RESULT r = ERR_FAILED;
    // r starts as ERR_FAILED, so a missing import is reported the same way as a refused
    // registration.
    if (auto* reg = IODRV_FN(IoMgrRegisterInstance); reg != nullptr) reg(reinterpret_cast<PlcIoDrvBase*>(base), &r);
    if (r != ERR_OK) {
      IODRV_ERROR(1, "Could not register an instance of io driver, result = %s", plc::system::rtsResultToString(r));
      return ERR_OK;
    }
    auto* props = IODRV_FN(IoMgrSetDriverProperties);
    r = props != nullptr ? props(reinterpret_cast<PlcIoDrvBase*>(base), 0x80) : ERR_NOTINITIALIZED;
    if (r != ERR_OK)
      IODRV_ERROR(1, "Could not set properties of io driver, result = %s", plc::system::rtsResultToString(r));
  } else if (hook == CH_EXIT2) {  // hook 13
    IoDrvInstance* base = g_registeredBase.load();
    auto* unreg = IODRV_FN(IoMgrUnregisterInstance);
    const RTS_RESULT r = unreg != nullptr ? unreg(reinterpret_cast<PlcIoDrvBase*>(base)) : ERR_NOTINITIALIZED;
    if (r != ERR_OK)
      IODRV_ERROR(1, "Could not unregister an instance of io driver, result = %s", plc::system::rtsResultToString(r));
    // The query takes a reference and the Release after it gives it back. With a null base both do
    // nothing, and the IoDrvDelete call is skipped.
    auto* itf = static_cast<PlcIoDrvItf*>(QueryInterface(base, PLC_ITFID_IODRV, nullptr));
    Release(base);
    if (base != nullptr && itf != nullptr && itf != invalidHandle()) (void)itf->IoDrvDelete(base->hIoDrv, itf);
  }
  return ERR_OK;
}

}  // namespace

extern "C" {

// First exchange with the runtime: the component manager's functions are copied out of the entry
// and the component's own are written into it. It has to run before the other entries, which use
// the copied pointers.
__attribute__((visibility("default"))) RTS_RESULT ComponentEntry(PlcComponentEntry* pEntry) {
  if (pEntry == nullptr) return ERR_OK;
  s_pfCMRegisterAPI = pEntry->pfCMRegisterAPI;
  s_pfCMGetAPI = pEntry->pfCMGetAPI;
  s_pfCMCallHook = pEntry->pfCMCallHook;
  s_pfCMRegisterClass = pEntry->pfCMRegisterClass;
  s_pfCMCreateInstance = pEntry->pfCMCreateInstance;
  s_pfCMRegisterAPI2 = pEntry->pfCMRegisterAPI2;
  s_pfCMGetAPI2 = pEntry->pfCMGetAPI2;
  pEntry->cmpId = CMPID_PLC_IODRV_NODES;
  pEntry->pfExportFunctions = &ExportFunctions;
  pEntry->pfImportFunctions = &ImportFunctions;
  pEntry->pfGetVersion = &CmpGetVersion;
  pEntry->pfCreateInstance = &CreateInstance;
  pEntry->pfDeleteInstance = &DeleteInstance;
  pEntry->pfHookFunction = &HookFunction;
  if (s_pfCMRegisterClass != nullptr) (void)s_pfCMRegisterClass(CMPID_PLC_IODRV_NODES, CMPID_PLC_IODRV_NODES);
  return ERR_OK;
}

}  // extern "C"

// ---- The singleton.

namespace plc::cmp::datalayer {

// Exists for the guard, which needs a pointer it can delete and clear at process exit; callers go
// through instance().
IoDrvDataLayer* IoDrvDataLayer::m_instance = nullptr;

IoDrvDataLayer::IoDrvDataLayerGuard::~IoDrvDataLayerGuard() {
  delete IoDrvDataLayer::m_instance;
  IoDrvDataLayer::m_instance = nullptr;
}

IoDrvDataLayer* IoDrvDataLayer::instance() {
  // Function-local statics are initialised once, even when several threads arrive together. The
  // guard object's destructor runs at static destruction and deletes the singleton, which in turn
  // joins a scan thread still running.
  static IoDrvDataLayerGuard guard;
  static IoDrvDataLayer* made = (m_instance = new IoDrvDataLayer());
  return made;
}

IoDrvDataLayer::~IoDrvDataLayer() {
  // A scan thread still running would use what goes now: stop it first.
  if (m_scanThread) {
    // Destroying a joinable std::thread terminates the process, so the thread is told to stop and
    // joined before the pointer is reset. The join may take up to one scan period, since the flag
    // is tested after the sleep.
    m_stopScan.store(true);
    if (m_scanThread->joinable()) m_scanThread->join();
    m_scanThread.reset();
  }
}

// The pointer is kept without taking ownership, and the scan thread reads it too. It has to be set
// before a configuration arrives: without a factory each memory goes straight to DLMEM_FAILED.
void IoDrvDataLayer::setDataLayerFactory(comm::datalayer::IDataLayerFactory4* factory) { m_factory.store(factory); }

// ---- Configuration.

RTS_RESULT IoDrvDataLayer::updateConfiguration(RTS_HANDLE driverHandle, RTS_HANDLE ownHandle, IoConfigConnector* list,
                                               int count) {
  std::lock_guard lock(m_configMutex);
  // A null list is the request to drop the current configuration. The lock is already held here,
  // hence the variant that does not take it.
  if (list == nullptr) return resetIoConfigLocked();
  // The scan thread walks the descriptors: a second configuration would
  // change them under it.
  if (m_scanThread) {
    IODRV_ERROR(1, "IoDrvUpdateConfiguration(): a configuration is active, reset it first");
    return ERR_FAILED;
  }
  auto* first = IODRV_FN(IoMgrConfigGetFirstConnector);
  int remaining = count;
  // The search narrows remaining as it moves through the list. If there is no connector of type
  // TYPE_TOP nothing is taken, but updateIoConfig below still runs and starts the scan thread on
  // an empty set of memories.
  IoConfigConnector* top = first != nullptr && count > 0 ? first(list, &remaining, TYPE_TOP) : nullptr;
  if (top != nullptr) {
    if (driverHandle == invalidHandle()) {
      IODRV_ERROR(2, "IoDrvUpdateConfiguration(): error on IoDrvGetInfo(), result = %i", 2);
      return ERR_PARAMETER;
    }
    top->hIoDrv = ownHandle;
    setDiag(top, DIAG_TAKEN);
    if (top->pFather != nullptr) setDiag(top->pFather, DIAG_TAKEN);
    // This relies on remaining counting from top itself to the end of the list. With top at index
    // 2 of 6 connectors remaining has to be 4, and i runs from 1 to 3, the last one being index 5.
    for (int i = 1; i < remaining; ++i) {
      IoConfigConnector* c = top + i;
      // Our own handle on a connector is left from a configuration that was
      // reset since (none is active here): its channel pointers name freed
      // channels, so it is taken again rather than skipped.
      if ((c->hIoDrv != nullptr && c->hIoDrv != ownHandle) || !ownType(c->wType)) continue;
      c->hIoDrv = ownHandle;
      setDiag(c, DIAG_TAKEN);
      if (c->wType == TYPE_MEMUSER) (void)registerIoConDlClient(c);
      // The result is dropped on purpose of the loop: one node with bad parameters does not keep
      // the other nodes from being configured.
      if (c->wType == TYPE_NODE) (void)getIoConDlNodeParameter(c);
    }
  }
  return updateIoConfig();
}

RTS_RESULT IoDrvDataLayer::getIoConDlNodeParameter(IoConfigConnector* node) {
  // An error among the inputs ends the node here, so its outputs are not registered either.
  RTS_RESULT r = getIoConDlNodeChannels(node, IO_INPUT);
  if (r != ERR_OK) return r;
  return getIoConDlNodeChannels(node, IO_OUTPUT);
}

RTS_RESULT IoDrvDataLayer::getIoConDlNodeChannels(IoConfigConnector* node, IoType type) {
  // The module name is required even if the node uses neither direction. It may be an empty
  // string, in which case the channel name stands alone.
  IoConfigParameter* module = parameter(node, PAR_MODULE_NAME);
  if (module == nullptr || module->dwValue == nullptr) {
    IODRV_ERROR(2, "getIoConDlNodeChannels(): parameterModuleName == nullptr");
    return ERR_PARAMETER;
  }
  IoConfigParameter* memory = parameter(node, PAR_MEMORY_NAME[type]);
  // A missing memory name means the node does not use this direction, which is no error. A
  // parameter that exists but has no value is one.
  if (memory == nullptr) return ERR_OK;
  if (memory->dwValue == nullptr) {
    IODRV_ERROR(2, "getIoConDlNodeChannels(): parameterMemoryName == nullptr");
    return ERR_PARAMETER;
  }
  uint16_t count = 0;
  if (RTS_RESULT r = getIoParChannelNumber(node, type, count); r != ERR_OK) return r;
  const std::string moduleName(static_cast<const char*>(module->dwValue));
  const std::string memoryName(static_cast<const char*>(memory->dwValue));
  // Channels are registered one by one. When one fails, those before it stay registered and keep
  // their place in the memory.
  for (uint16_t i = 0; i < count; ++i) {
    IoConfigParameter* channel = parameter(node, PAR_CHANNEL[type] + i);
    IoConfigParameter* name = parameter(node, PAR_CHANNEL_NAME[type] + i);
    if (channel == nullptr || name == nullptr || name->dwValue == nullptr) {
      IODRV_ERROR(2, "getIoConDlNodeChannels(): Parameter of channel[%i] is missing", static_cast<int>(i));
      return ERR_PARAMETER;
    }
    const std::string channelName(static_cast<const char*>(name->dwValue));
    // Module "axis" and channel "speed" give "axis/speed". This is the name written into an owned
    // memory's map, or looked up in the map of an opened one.
    const std::string full = moduleName.empty() ? channelName : moduleName + "/" + channelName;
    if (RTS_RESULT r = registerIoConChannel(node, channel, type, memoryName, full); r != ERR_OK) return r;
  }
  return ERR_OK;
}

RTS_RESULT IoDrvDataLayer::getIoParChannelNumber(IoConfigConnector* connector, IoType type, uint16_t& count) {
  IoConfigParameter* p = parameter(connector, PAR_CHANNEL_COUNT[type]);
  if (p == nullptr) {
    IODRV_ERROR(ERR_NO_OBJECT, "getIoParChannelNumber(): parameter ChannelNumber is missing");
    return ERR_NO_OBJECT;
  }
  auto* typeSize = IODRV_FN(SysGetTypeSize);
  // Type 7 is the 16-bit signed integer, as IEC_TYPE_TO_STRING_MAP also has it. wLen counts bits,
  // so a length of 16 gives 2 bytes and must equal the runtime's size for that type, or 2 if the
  // runtime cannot be asked.
  const RTS_UI32 intSize = typeSize != nullptr ? typeSize(7) : 2;
  // A value shorter than the 16 bits read from it cannot be read safely.
  if (p->wType != 7 || p->wLen / 8u != intSize || (p->dwFlags & 0x2u) == 0 || p->dwValue == nullptr ||
      intSize < sizeof(int16_t)) {
    IODRV_ERROR(ERR_PARAMETER, "getIoParChannelNumber(): parameter ChannelNumber has wrong format");
    return ERR_PARAMETER;
  }
  int16_t value = 0;
  // Copied byte-wise, so the value needs no particular alignment.
  std::memcpy(&value, p->dwValue, sizeof value);
  // The value is signed, so a valid count ends at 32767. It therefore fits the uint16_t loop
  // counter of getIoConDlNodeChannels without wrapping.
  if (value < 0) {
    IODRV_ERROR(ERR_OUT_OF_LIMITS, "getIoParChannelNumber(): ChannelNumber is invalid");
    return ERR_OUT_OF_LIMITS;
  }
  count = static_cast<uint16_t>(value);
  return ERR_OK;
}

RTS_RESULT IoDrvDataLayer::getDlInstanceName(IoConfigConnector* instance, std::string& name) {
  IoConfigParameter* p = parameter(instance, PAR_INSTANCE_NAME);
  if (p == nullptr) {
    IODRV_ERROR(1, "getDlInstanceName(): Parameter instance name is missing");
    return ERR_FAILED;
  }
  if (p->wType != 16) {
    IODRV_ERROR(1, "getDlInstanceName(): Parameter instance name is not of type string");
    return ERR_FAILED;
  }
  // The flags must match exactly here, whereas the channel count tests a single bit. On any
  // refusal name keeps its former content.
  if (p->dwFlags != 0x32u) {
    IODRV_ERROR(1, "getDlInstanceName(): Parameter instance name has wrong flags");
    return ERR_FAILED;
  }
  if (p->dwValue == nullptr) {
    IODRV_ERROR(1, "getDlInstanceName(): Value of Parameter instance name is a nullptr");
    return ERR_FAILED;
  }
  name = static_cast<const char*>(p->dwValue);
  return ERR_OK;
}

IoConfigConnector* IoDrvDataLayer::findConDlInstance(IoConfigConnector* connector) {
  // The search starts at the connector itself and climbs through pFather, so the nearest memory
  // user or owner wins.
  for (IoConfigConnector* c = connector; c != nullptr; c = c->pFather)
    if (c->wType == TYPE_MEMUSER || c->wType == TYPE_MEMOWNER) return c;
  return nullptr;
}

IoConfigConnector* IoDrvDataLayer::findConDlClientOfDlNode(IoConfigConnector* connector) {
  // In contrast to findConDlInstance this passes over memory owners and keeps climbing until it
  // meets a memory user.
  for (IoConfigConnector* c = connector; c != nullptr; c = c->pFather)
    if (c->wType == TYPE_MEMUSER) return c;
  return nullptr;
}

RTS_RESULT IoDrvDataLayer::registerIoConDlClient(IoConfigConnector* connector) {
  if (connector == nullptr) {
    IODRV_ERROR(2, "registerIoConDlClient(): connector == nullptr");
    return ERR_PARAMETER;
  }
  return ERR_OK;
}

RTS_RESULT IoDrvDataLayer::registerIoConChannel(IoConfigConnector* node, IoConfigParameter* param, IoType type,
                                                const std::string& memoryName, const std::string& channelName) {
  if (node == nullptr || param == nullptr) {
    IODRV_ERROR(2, "registerIoConDlClient(): connector == nullptr");
    return ERR_PARAMETER;
  }
  // The node counts as faulty from now on, whatever happens below. Only a later match in
  // readMemoryMap, followed by updateDiag, clears it.
  setDiag(node, DIAG_FAULTY);
  IoConfigConnector* instance = findConDlInstance(node);
  if (instance == nullptr) {
    IODRV_ERROR(1, "registerIoConChannel(): Connector of dl memUser instance not found");
    return ERR_FAILED;
  }
  std::string instanceName;
  if (RTS_RESULT r = getDlInstanceName(instance, instanceName); r != ERR_OK) return r;
  // The data layer judges the address when the memory is opened or made.
  const std::string address = instanceName + "/" + memoryName;
  // Memories are told apart by address alone: nodes that name the same instance and memory share
  // one descriptor and add their channels to it.
  DlMemRtDesc* desc = nullptr;
  for (auto& d : m_dlMemRtDescs)
    if (d->address == address) desc = d.get();
  // The duplicate test applies to owned memories only. In an opened memory two channels may name
  // the same variable, and both are then matched to it.
  if (desc != nullptr && !desc->isUser) {
    // The driver writes this memory's map: one name, one variable. The
    // refusal is the node's result alone.
    for (auto& ch : desc->channels)
      if (ch.channelName == channelName) return ERR_PARAMETER;
  } else if (desc == nullptr) {
    auto made = std::make_unique<DlMemRtDesc>();
    made->address = address;
    made->isUser = instance->wType == TYPE_MEMUSER ? 1 : 0;
    const bool input = type == IO_INPUT;
    // The memory type is seen from the owner's side as well as ours. For a memory we open, our
    // inputs give Input and our outputs give Output; for one we own it is the other way round, so
    // our inputs give Output. updateIoCopyLists undoes this rule and must change together with it.
    made->memoryType = (made->isUser != 0) == input ? dl::MemoryType::Input : dl::MemoryType::Output;
    // The index is the position in the list. It matters for logging: setErrorOnIoUpdate writes
    // messages for index 0 only.
    made->index = static_cast<uint32_t>(m_dlMemRtDescs.size());
    RTS_RESULT r = ERR_FAILED;
    auto* create = IODRV_FN(SysSemCreate);
    made->semaphore = create != nullptr ? create(&r) : invalidHandle();
    if (made->semaphore == invalidHandle()) {
      IODRV_ERROR(r, "registerIoConChannel(): SysSemCreate() failed (%u)", static_cast<unsigned>(r));
      return r;
    }
    // The raw pointer is taken before the move. It stays valid while the vector grows, because the
    // vector holds unique_ptrs and the descriptors themselves do not move.
    desc = made.get();
    m_dlMemRtDescs.push_back(std::move(made));
  }
  IoChannel channel;
  channel.channelName = channelName;
  channel.connector = node;
  channel.parameter = param;
  channel.bitSize = param->wLen;
  desc->channels.push_back(std::move(channel));
  // No pointer to the channel is stored yet: a later push_back may move the channels of this
  // memory. updateIoConfig sets the pointers when the lists are complete.
  param->dwDriverSpecific = nullptr;
  return ERR_OK;
}

RTS_RESULT IoDrvDataLayer::updateIoConfig() {
  m_errorCount.store(0);
  m_mapRetryCount = 0;
  bool anyOwner = false;
  // From here on the channel vectors must not grow: parameters point straight at their elements.
  // Tasks, mapping and diagnosis all reach a channel through dwDriverSpecific.
  for (auto& d : m_dlMemRtDescs) {
    for (auto& ch : d->channels) {
      ch.desc = d.get();
      ch.parameter->dwDriverSpecific = &ch;
    }
    d->state.store(DLMEM_TO_OPEN);
    anyOwner = anyOwner || !d->isUser;
  }
  // The provider has to exist before the scan thread starts, because createDlMemOwner passes it on
  // when it creates a memory.
  if (anyOwner) createDlProvider();
  if (!m_scanThread) {
    m_stopScan.store(false);
    m_scanThread = std::make_unique<std::thread>([this] { threadScanDatalayer(); });
    sleepMs(10);
  }
  const auto start = std::chrono::steady_clock::now();
  bool ready = false;
  int64_t elapsed = 0;
  // Waits until each memory is either ready or has failed, or until m_waitTimeMs has passed. The
  // sleep comes before the test, so even an empty configuration waits about 10 ms. Running out of
  // time is no error: ERR_OK is returned and the scan thread carries on.
  for (;;) {
    ready = std::all_of(m_dlMemRtDescs.begin(), m_dlMemRtDescs.end(), [](const auto& d) {
      const int32_t s = d->state.load();
      return s == DLMEM_READY || s == DLMEM_FAILED;
    });
    sleepMs(10);
    elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
    if (elapsed >= m_waitTimeMs.load()) break;
    if (ready) {
      IODRV_INFO("updateIoConfig(): IO is ready, waiting time = %i ms", static_cast<int>(elapsed));
      return ERR_OK;
    }
  }
  if (ready)
    IODRV_INFO("updateIoConfig(): IO is ready, waiting time = %i ms", static_cast<int>(elapsed));
  else
    IODRV_INFO("updateIoConfig(): IO is not ready, waiting time = %i ms", static_cast<int>(elapsed));
  return ERR_OK;
}

void IoDrvDataLayer::createDlProvider() {
  dl::IDataLayerFactory4* factory = m_factory.load();
  if (factory == nullptr) {
    IODRV_ERROR(1, "createDlProvider(): no data layer factory");
    return;
  }
  // An existing provider is kept, so memories made with it stay served. If creation fails, only
  // the log tells; the memories are judged when the scan thread tries to create them.
  if (m_provider) return;
  m_provider.reset(factory->createProvider3("inproc:///tmp/datalayer/backend"));
  if (!m_provider) {
    IODRV_ERROR(1, "createDlProvider(): failed to create data layer provider");
    return;
  }
  (void)m_provider->start();
}

void IoDrvDataLayer::deleteDlProvider() {
  if (!m_provider) return;
  m_provider->stop();
  m_provider.reset();
}

RTS_RESULT IoDrvDataLayer::resetIoConfig() {
  std::lock_guard lock(m_configMutex);
  return resetIoConfigLocked();
}

// The caller must hold m_configMutex, as resetIoConfig and updateConfiguration do.
RTS_RESULT IoDrvDataLayer::resetIoConfigLocked() {
  m_errorCount.store(0);
  m_mapRetryCount = 0;
  // Closing and deleting memories goes through the factory without a further check in
  // closeDlMemRtDesc, so nothing is torn down without one.
  if (m_factory.load() == nullptr) {
    IODRV_ERROR(2, "resetIoConfig(): no access to data layer");
    return ERR_FAILED;
  }
  (void)resetOutputs();
  if (m_scanThread) {
    // Resetting the flag is the thread's answer: it clears m_stopScan as its last act, and the
    // join then waits only for it to return.
    m_stopScan.store(true);
    while (m_stopScan.load()) sleepMs(10);
    m_scanThread->join();
    m_scanThread.reset();
  }
  // Order matters: the thread is gone, so no one opens a memory again, and the provider goes after
  // the memories that were created with it.
  for (auto& d : m_dlMemRtDescs) closeDlMemRtDesc(*d);
  m_dlMemRtDescs.clear();
  deleteDlProvider();
  std::lock_guard lists(m_listsMutex);
  m_inputCopyLists.clear();
  m_outputCopyLists.clear();
  return ERR_OK;
}

void IoDrvDataLayer::closeDlMemRtDesc(DlMemRtDesc& desc) {
  dl::IDataLayerFactory4* factory = m_factory.load();
  dl::DlResult r = DL_OK;
  // An opened memory is closed, an owned one is deleted. A failure is logged and the remaining
  // steps still run, so the references and the semaphore are released in any case.
  if (desc.isUser)
    r = factory->closeMemory(desc.memoryUser);
  else
    r = factory->deleteMemorySync(desc.memoryOwner);
  if (static_cast<uint32_t>(r) != 0)
    IODRV_ERROR(1, "resetIoConfig(): closeMemory of %s failed, dlresult = %s", desc.address.c_str(), dlName(r));
  desc.memoryUser.reset();
  desc.memoryOwner.reset();
  if (desc.semaphore != invalidHandle()) {
    auto* del = IODRV_FN(SysSemDelete);
    const RTS_RESULT s = del != nullptr ? del(desc.semaphore) : ERR_NOTINITIALIZED;
    desc.semaphore = invalidHandle();
    if (s != ERR_OK) IODRV_ERROR(s, "resetIoConfig(): SysSemDelete() failed (%u)", static_cast<unsigned>(s));
  }
}

// ---- Memory scan and channel matching.

void IoDrvDataLayer::threadScanDatalayer() {
  // Covers a stop that was requested before the first pass. The flag is cleared here too, because
  // resetIoConfigLocked waits for that.
  if (m_stopScan.load()) {
    m_stopScan.store(false);
    return;
  }
  // Each pass moves every memory by at most one state and then sleeps. The thread walks
  // m_dlMemRtDescs without a lock, so the list may change only while no scan thread exists;
  // updateConfiguration refuses a second configuration for this reason.
  do {
    for (auto& d : m_dlMemRtDescs) handleStateOfDlMemUser(*d);
    sleepMs(m_scanPeriodMs.load());
  } while (!m_stopScan.load());
  m_stopScan.store(false);
}

// One step per call: DLMEM_TO_OPEN becomes DLMEM_OPENED or DLMEM_FAILED, and DLMEM_OPENED is taken
// further by readMemoryMap. A memory that opens at once therefore needs two passes to become
// ready. Ready and failed memories are left alone.
void IoDrvDataLayer::handleStateOfDlMemUser(DlMemRtDesc& desc) {
  dl::IDataLayerFactory4* factory = m_factory.load();
  const int32_t state = desc.state.load();
  if (state == DLMEM_TO_OPEN) {
    const char* operation = desc.isUser ? "openMemory" : "createMemory";
    dl::DlResult r = DL_OK;
    if (factory == nullptr)
      r = DL_CLIENT_NOT_CONNECTED;
    else if (desc.isUser)
      r = factory->openMemory(desc.memoryUser, desc.address);
    else
      r = createDlMemOwner(desc);
    if (static_cast<uint32_t>(r) != 0) {
      IODRV_ERROR(1, "[1] handleStateOfDlMemUser(): %s failed, dlresult = %s", operation, dlName(r));
      IODRV_ERROR(0, "[2] buffer = '%s'", desc.address.c_str());
      // Failed is final for this configuration; only updateIoConfig sets the state back to
      // DLMEM_TO_OPEN.
      desc.state.store(DLMEM_FAILED);
    } else {
      IODRV_INFO("[1] handleStateOfDlMemUser(): %s succeeded", operation);
      IODRV_INFO("[2] buffer = '%s'", desc.address.c_str());
      desc.state.store(DLMEM_OPENED);
    }
    return;
  }
  if (state != DLMEM_OPENED) return;
  // Matching and refreshing change what the tasks and the mapping read:
  // under the lists' lock and the memory's semaphore.
  std::lock_guard lists(m_listsMutex);
  auto* enter = IODRV_FN(SysSemEnter);
  auto* leave = IODRV_FN(SysSemLeave);
  // If the semaphore cannot be entered the state stays DLMEM_OPENED, so the next pass tries again.
  const RTS_RESULT e = enter != nullptr ? enter(desc.semaphore) : ERR_NOTINITIALIZED;
  if (e != ERR_OK) {
    IODRV_ERROR(e, "updateIoCopyLists(): SysSemEnter() failed (%u)", static_cast<unsigned>(e));
    return;
  }
  readMemoryMap(desc, factory);
  const RTS_RESULT s = leave(desc.semaphore);
  if (s != ERR_OK) IODRV_ERROR(s, "updateIoCopyLists(): SysSemLeave() failed (%u)", static_cast<unsigned>(s));
}

void IoDrvDataLayer::readMemoryMap(DlMemRtDesc& desc, comm::datalayer::IDataLayerFactory4* factory) {
  // Matches from an earlier map are dropped first. While the new map is missing or refused,
  // updateDiag shows the nodes as faulty instead of repeating an old result.
  for (auto& ch : desc.channels) ch.matched = false;
  updateDiag();
  desc.memoryMap = dl::Variant();
  dl::DlResult r = desc.isUser ? (desc.memoryUser ? desc.memoryUser->getMemoryMap(desc.memoryMap) : DL_RT_NOTOPEN)
                               : (desc.memoryOwner ? desc.memoryOwner->getMemoryMap(desc.memoryMap) : DL_RT_NOTOPEN);
  // DL_RT_NOVALIDDATA is let through as well, since the map's content is checked below in any
  // case.
  if (r == DL_OK || r == static_cast<uint32_t>(DL_RT_NOVALIDDATA)) {
    bool valid = false;
    if (desc.memoryMap.getType() == dl::VariantType::FLATBUFFERS && desc.memoryMap.getData() != nullptr &&
        desc.memoryMap.getSize() > 11) {
      const auto* bytes = static_cast<const uint8_t*>(desc.memoryMap.getData());
      const size_t size = desc.memoryMap.getSize();
      // The first four bytes hold the offset of the root table. It must lie inside the buffer:
      // with 40 bytes, 0 and values from 40 up are refused before the verifier runs.
      const uint32_t root = flatbuffers::ReadScalar<uint32_t>(bytes);
      if (root > 0 && root < size) {
        // The two limits bound the nesting depth to 64 and the number of tables to 1000000 while
        // the buffer is walked. mapIoChannels reads the map without checks of its own and depends
        // on this result.
        flatbuffers::Verifier verifier(bytes, size, 64, 1000000);
        valid = dl::VerifyMemoryMapBuffer(verifier);
      }
    }
    uint64_t memorySize = 0;
    if (valid) {
      const dl::DlResult s = desc.isUser ? desc.memoryUser->getSize(memorySize) : desc.memoryOwner->getSize(memorySize);
      // With a size of 0 no channel can fit, so mapIoChannels matches none. The memory still
      // becomes ready, and the diagnosis shows the nodes as faulty.
      if (static_cast<uint32_t>(s) != 0) memorySize = 0;
    }
    if (valid) {
      desc.memorySize = memorySize;
      IODRV_INFO("[1] handleStateOfDlMemUser(): MemoryMap is present and valid");
      IODRV_INFO("[2] buffer = '%s'", desc.address.c_str());
      // The order is needed: matching sets the offsets, the copy lists take them over, and the
      // diagnosis reads the matches. DLMEM_READY comes last because beginAccess lets the tasks
      // copy from then on.
      mapIoChannels(desc);
      updateIoCopyLists(desc);
      updateDiag();
      desc.state.store(DLMEM_READY);
    } else {
      IODRV_ERROR(1, "[1] handleStateOfDlMemUser(): verify memoryMap failed, dlresult = %s",
                  dl::DlResult(DL_TYPE_MISMATCH).toString());
      IODRV_ERROR(1, "[2] buffer = '%s'", desc.address.c_str());
      desc.state.store(DLMEM_FAILED);
    }
    return;
  }
  // Once the shared limit is used up, the memory stays in DLMEM_OPENED: its map is still asked for
  // in each pass, but without log entries and without reopening.
  if (m_mapRetryCount >= MAP_RETRY_LIMIT) return;
  IODRV_INFO("[1] handleStateOfDlMemUser(): getMemoryMap() failed, dlresult = %s", dlName(r));
  IODRV_INFO("[2] buffer = '%s'", desc.address.c_str());
  ++m_mapRetryCount;
  // Only an opened memory is closed and opened anew in the next pass. One we created ourselves
  // keeps its state, and just its map is read again.
  if (desc.isUser && factory != nullptr) {
    const dl::DlResult c = factory->closeMemory(desc.memoryUser);
    if (static_cast<uint32_t>(c) != 0)
      IODRV_ERROR(1, "handleStateOfDlMemUser(): closeMemory of %s failed, dlresult = %s", desc.address.c_str(),
                  dlName(c));
    desc.memoryUser.reset();
    desc.state.store(DLMEM_TO_OPEN);
  }
}

// Keys are the runtime's type classes as found in a parameter's wType. Several classes share a
// name, such as 2 and 10 for uint8, so the mapping cannot be reversed.
const std::map<uint16_t, std::string> IoDrvDataLayer::IEC_TYPE_TO_STRING_MAP{
    {0, "types/datalayer/bool8"},    {1, "types/datalayer/bool8"},    {2, "types/datalayer/uint8"},
    {3, "types/datalayer/uint16"},   {4, "types/datalayer/uint32"},   {5, "types/datalayer/uint64"},
    {6, "types/datalayer/int8"},     {7, "types/datalayer/int16"},    {8, "types/datalayer/int32"},
    {9, "types/datalayer/int64"},    {10, "types/datalayer/uint8"},   {11, "types/datalayer/uint16"},
    {12, "types/datalayer/uint32"},  {13, "types/datalayer/uint64"},  {14, "types/datalayer/float32"},
    {15, "types/datalayer/float64"}, {16, "types/datalayer/string"},
};

void IoDrvDataLayer::convertIecTypeToString(uint16_t typeClass, std::string& type) {
  const auto found = IEC_TYPE_TO_STRING_MAP.find(typeClass);
  // An unknown class gives an empty string, which createDlMemOwner turns into DL_UNSUPPORTED for
  // the whole memory.
  type = found != IEC_TYPE_TO_STRING_MAP.end() ? found->second : std::string();
}

dl::DlResult IoDrvDataLayer::createDlMemOwner(DlMemRtDesc& desc) {
  dl::IDataLayerFactory4* factory = m_factory.load();
  auto* init = IODRV_FN(CRC32Init);
  auto* update = IODRV_FN(CRC32Update2);
  auto* finish = IODRV_FN(CRC32Finish2);
  if (factory == nullptr || init == nullptr || update == nullptr || finish == nullptr) return DL_CLIENT_NOT_CONNECTED;
  RTS_UI32 crc = init();
  // The next free bit. Channels of 1, 16 and 1 bits land at 0, 8 and 24: the second is moved up
  // from bit 1 to the next byte. bit then ends at 25.
  uint32_t bit = 0;
  dl::MemoryMapT map;
  for (auto& ch : desc.channels) {
    std::string type;
    convertIecTypeToString(ch.parameter->wType, type);
    if (type.empty()) return DL_UNSUPPORTED;
    // The cyclic copy moves channels wider than one bit as whole bytes:
    // they start on a byte in the map too, so map and copy agree.
    if (ch.bitSize > 1) bit = (bit + 7u) & ~7u;
    // Split into bytes by shifting, lowest first, so the checksum does not depend on the byte
    // order of the machine.
    const uint8_t position[4] = {static_cast<uint8_t>(bit), static_cast<uint8_t>(bit >> 8),
                                 static_cast<uint8_t>(bit >> 16), static_cast<uint8_t>(bit >> 24)};
    const uint32_t s = ch.bitSize;
    const uint8_t size[4] = {static_cast<uint8_t>(s), static_cast<uint8_t>(s >> 8), static_cast<uint8_t>(s >> 16),
                             static_cast<uint8_t>(s >> 24)};
    // Name, position, size and type of each channel go into the checksum that becomes the map's
    // revision, so a changed layout gives a different revision. It runs in registration order,
    // before the sort below.
    crc = update(crc, ch.channelName.data(), ch.channelName.size());
    crc = update(crc, position, 4);
    crc = update(crc, size, 4);
    crc = update(crc, type.data(), type.size());
    auto variable = std::make_unique<dl::VariableT>();
    variable->name = ch.channelName;
    variable->bitoffset = bit;
    variable->bitsize = ch.bitSize;
    variable->type = type;
    map.variables.push_back(std::move(variable));
    bit += ch.bitSize;
  }
  // mapIoChannels finds names by binary search, which needs this order. Comparing std::string and
  // strcmp both go by unsigned bytes, so the two sides agree. Only the map is reordered; the bit
  // offsets keep the registration order.
  std::stable_sort(map.variables.begin(), map.variables.end(),
                   [](const auto& a, const auto& b) { return a->name < b->name; });
  map.revision = finish(crc);
  flatbuffers::FlatBufferBuilder builder;
  builder.Finish(dl::MemoryMap::Pack(builder, &map));
  desc.memoryMap.setFlatbuffers(builder.GetBufferPointer(), builder.GetSize());
  // Rounded up to whole 64-bit words: 25 bits give (25 + 63) / 64 = 1 word, thus 8 bytes, and 65
  // bits give 16 bytes.
  const uint64_t bytes = ((static_cast<uint64_t>(bit) + 63u) / 64u) * 8u;
  dl::DlResult r =
      factory->createMemorySync(desc.memoryOwner, desc.address, m_provider.get(), bytes, desc.memoryType);
  // The map can be set only on a memory that exists, so a failed creation returns here with its
  // own result.
  if (static_cast<uint32_t>(r) != 0) return r;
  return desc.memoryOwner->setMemoryMap(desc.memoryMap);
}

void IoDrvDataLayer::mapIoChannels(DlMemRtDesc& desc) {
  const auto* map = flatbuffers::GetRoot<dl::MemoryMap>(desc.memoryMap.getData());
  // beginAccess passes this revision with each access. A memory whose map has changed since then
  // refuses it, which sends the descriptor back to have its map read again.
  desc.mapRevision = map->revision();
  const auto* variables = map->variables();
  // With nothing to match every channel stays unmatched, as readMemoryMap left it.
  if (variables == nullptr || variables->size() == 0 || desc.channels.empty()) return;
  unsigned matched = 0, otherSize = 0, notFound = 0;
  const uint64_t memoryBits = desc.memorySize * 8u;
  for (auto& ch : desc.channels) {
    // Byte-wise search over the name-sorted variables.
    const dl::Variable* found = nullptr;
    // The range is half open: lo is still a candidate, hi is not. An entry without a name counts
    // as smaller than any channel name, so the search moves on to its right.
    size_t lo = 0, hi = variables->size();
    while (lo < hi) {
      const size_t mid = lo + (hi - lo) / 2;
      const auto* v = variables->Get(static_cast<flatbuffers::uoffset_t>(mid));
      const int c = v->name() == nullptr ? -1 : std::strcmp(v->name()->c_str(), ch.channelName.c_str());
      if (c == 0) {
        found = v;
        break;
      }
      if (c < 0)
        lo = mid + 1;
      else
        hi = mid;
    }
    if (found == nullptr) {
      ++notFound;
      continue;
    }
    // The sizes must be equal, not just large enough: a 16-bit channel does not match a 32-bit
    // variable of the same name.
    if (found->bitsize() != ch.bitSize) {
      ++otherSize;
      continue;
    }
    // A variable the memory cannot hold is never copied: its channel stays
    // unmatched, which its connector's diagnosis shows.
    const uint64_t end = static_cast<uint64_t>(found->bitoffset()) + std::max<uint32_t>(ch.bitSize, 1u);
    // In a memory of 8 bytes, 64 bits, a 16-bit variable at bit 48 ends at 64 and fits; at bit 56
    // it would end at 72 and is passed over. The sum is formed in 64 bits so a large offset cannot
    // wrap, and a channel of size 0 is counted as one bit.
    if (end > memoryBits) continue;
    ch.bitOffset = found->bitoffset();
    ch.matched = true;
    ++matched;
  }
  if (matched > 0) IODRV_INFO("%u IO channels matched to datalayer memoryMap", matched);
  if (otherSize > 0) IODRV_ERROR(1, "%u IO channels with different size to datalayer memoryMap", otherSize);
  if (notFound > 0) IODRV_ERROR(1, "%u IO channels not found in datalayer memoryMap", notFound);
}

// Judges whole nodes, not single memories: it walks every TYPE_NODE connector in the runtime's
// list. A node whose inputs and outputs lie in two memories is cleared only after both have been
// matched.
void IoDrvDataLayer::updateDiag() {
  auto* getList = IODRV_FN(IoMgrConfigGetConnectorList);
  auto* first = IODRV_FN(IoMgrConfigGetFirstConnector);
  auto* next = IODRV_FN(IoMgrConfigGetNextConnector);
  if (getList == nullptr || first == nullptr || next == nullptr) return;
  IoConfigConnector* list = nullptr;
  int count = 0;
  if (getList(&list, &count) != ERR_OK || list == nullptr || count < 1) return;
  int remaining = count;
  for (IoConfigConnector* c = first(list, &remaining, TYPE_NODE); c != nullptr; c = next(c, &remaining, TYPE_NODE)) {
    unsigned unmatched = 0;
    // For each direction the ids are tried upwards until one is missing. A parameter without a
    // registered channel counts as unmatched, while a node with no channel parameters at all has
    // its flag cleared.
    for (RTS_UI32 base : {PAR_CHANNEL[0], PAR_CHANNEL[1]})
      for (RTS_UI32 id = base;; ++id) {
        IoConfigParameter* p = parameter(c, id);
        if (p == nullptr) break;
        const auto* ch = static_cast<const IoChannel*>(p->dwDriverSpecific);
        if (ch == nullptr || !ch->matched) ++unmatched;
      }
    if (unmatched > 0)
      setDiag(c, DIAG_FAULTY);
    else
      resetDiag(c, DIAG_FAULTY);
  }
}

// ---- Cyclic exchange.

namespace {
// Whether this thread's last beginAccess holds the memory's semaphore, for
// the endAccess that follows it. Several PLC tasks copy the same memory,
// each in a thread of its own, so the descriptor cannot carry it.
thread_local bool t_semaphoreEntered = false;
}  // namespace

RTS_RESULT IoDrvDataLayer::updateMapping(IoConfigTaskMap* taskMaps, int count) {
  if (count < 1 || taskMaps == nullptr) return ERR_OK;
  // Taken in this order, configuration first and lists second, as in resetIoConfigLocked. Keep it,
  // since the opposite order elsewhere could deadlock.
  std::lock_guard config(m_configMutex);
  std::lock_guard lists(m_listsMutex);
  for (int t = 0; t < count; ++t) {
    IoConfigTaskMap& tm = taskMaps[t];
    std::vector<std::unique_ptr<DlIoCopyList>>* target = nullptr;
    IoType type = IO_INPUT;
    if (tm.wType == PLC_TASKMAP_INPUT) {
      target = &m_inputCopyLists;
    } else if (tm.wType == PLC_TASKMAP_OUTPUT) {
      target = &m_outputCopyLists;
      type = IO_OUTPUT;
    } else {
      IODRV_ERROR(1, "updateMapping(): taskMap has invalid type = %i", static_cast<int>(tm.wType));
      // Task maps handled before the invalid one keep the copy lists they were given.
      return ERR_FAILED;
    }
    auto list = std::make_unique<DlIoCopyList>();
    list->taskMap = &tm;
    list->ioType = type;
    // The reference names the list itself, not the unique_ptr, so it stays valid after the pointer
    // has been moved into the vector.
    DlIoCopyList& made = *list;
    target->push_back(std::move(list));
    if (tm.pConnectorMapList == nullptr) continue;
    for (RTS_UI16 m = 0; m < tm.wNumOfConnectorMap; ++m) {
      IoConfigConnectorMap& cm = tm.pConnectorMapList[m];
      // Connectors of other drivers and those without channels add nothing to the list. The result
      // per channel is dropped below, so one unknown channel does not stop the others.
      if (cm.pConnector == nullptr || (cm.pConnector->wType != TYPE_NODE && cm.pConnector->wType != TYPE_NODE_2) ||
          cm.dwNumOfChannels == 0 || cm.pChannelMapList == nullptr)
        continue;
      for (RTS_UI32 k = 0; k < cm.dwNumOfChannels; ++k) (void)registerChannelMap(made, &cm.pChannelMapList[k]);
    }
  }
  return ERR_OK;
}

RTS_RESULT IoDrvDataLayer::registerChannelMap(DlIoCopyList& list, IoConfigChannelMap* channelMap) {
  // Stored before the channel is checked, so that getIoCopyList finds the list even if the first
  // channel of a task could not be registered.
  channelMap->pDriverSpecific = &list;
  auto* channel = channelMap->pParameter != nullptr ? static_cast<IoChannel*>(channelMap->pParameter->dwDriverSpecific)
                                                   : nullptr;
  if (channel == nullptr || channel->desc == nullptr) {
    IODRV_ERROR(1, "registerChannelMap(): no data layer channel allocated for %p", static_cast<void*>(channelMap));
    return ERR_FAILED;
  }
  DlMemRtDesc* desc = channel->desc;
  // The scan thread refreshes this memory's entries under its semaphore.
  auto* enter = IODRV_FN(SysSemEnter);
  auto* leave = IODRV_FN(SysSemLeave);
  const bool held = enter != nullptr && enter(desc->semaphore) == ERR_OK;
  // Entries are grouped by memory, so a cycle opens and closes each memory once however many
  // channels it carries.
  DlIoCopyListSingleMemUser* single = nullptr;
  for (auto& s : list.singles)
    if (s.desc == desc) single = &s;
  if (single == nullptr) {
    list.singles.emplace_back();
    list.singles.back().desc = desc;
    single = &list.singles.back();
  }
  DlIoCopyEntry entry;
  entry.channelMap = channelMap;
  // The bit offset may reach past the first byte: 11 gives the byte after pbyIecAddress and bit 3
  // in it.
  entry.iecByte = channelMap->pbyIecAddress + channelMap->wIecAddressBitOffset / 8;
  entry.iecBit = channelMap->wIecAddressBitOffset % 8u;
  // A mapping may cover just a part of a channel. With the channel at bit 24 and a parameter
  // offset of 3, the entry addresses bit 27 of the memory.
  entry.memBit = channel->bitOffset + channelMap->wParameterBitOffset;
  entry.bitSize = channelMap->wSize;
  // If the memory's map has not been read yet the entry starts disabled and the copy functions
  // skip it. updateIoCopyListSingle fills in the offset and enables it after the match.
  entry.enabled = channel->matched;
  single->entries.push_back(entry);
  if (held) leave(desc->semaphore);
  return ERR_OK;
}

IoDrvDataLayer::DlIoCopyList* IoDrvDataLayer::getIoCopyList(IoConfigConnectorMap* maps, int count) {
  if (maps == nullptr || count <= 0) return nullptr;
  if (maps[0].dwNumOfChannels == 0 || maps[0].pChannelMapList == nullptr) return nullptr;
  // Only the first channel of the first connector map is asked. This works because updateMapping
  // gives all channels of one task map the same list.
  return static_cast<DlIoCopyList*>(maps[0].pChannelMapList[0].pDriverSpecific);
}

RTS_RESULT IoDrvDataLayer::readInputs(IoConfigConnectorMap* maps, int count) {
  if (maps == nullptr || count <= 0) return setErrorOnIoUpdate(0, ERR_PARAMETER, "readInputs(): invalid parameters");
  DlIoCopyList* list = getIoCopyList(maps, count);
  if (list == nullptr) return setErrorOnIoUpdate(0, ERR_FAILED, "readInputs(): IO copy list for data layer not found");
  // The direction is taken from the list's own ioType, which updateMapping has set, and not from
  // which of the two entry functions was called.
  return copyIoList(list);
}

RTS_RESULT IoDrvDataLayer::writeOutputs(IoConfigConnectorMap* maps, int count) {
  if (maps == nullptr || count <= 0) return setErrorOnIoUpdate(0, ERR_PARAMETER, "writeOutputs(): invalid parameters");
  DlIoCopyList* list = getIoCopyList(maps, count);
  if (list == nullptr) return setErrorOnIoUpdate(0, ERR_FAILED, "writeOutputs(): IO copy list for data layer not found");
  return copyIoList(list);
}

RTS_RESULT IoDrvDataLayer::copyIoList(DlIoCopyList* list) {
  if (list == nullptr) return ERR_PARAMETER;
  RTS_RESULT first = ERR_OK;
  for (auto& single : list->singles) {
    const RTS_RESULT r = copyIoListSingleMemUser(single, list->ioType);
    // A failing memory does not keep the others from being copied; the caller gets the first error
    // that occurred.
    if (first == ERR_OK) first = r;
  }
  return first;
}

RTS_RESULT IoDrvDataLayer::copyIoListSingleMemUser(DlIoCopyListSingleMemUser& single, IoType type) {
  if (single.desc == nullptr) return ERR_FAILED;
  DlMemRtDesc& desc = *single.desc;
  uint8_t* data = nullptr;
  // beginAccess may fail with the semaphore already held, so endAccess follows in both cases.
  // After a failure its result is dropped in favour of the first cause.
  const RTS_RESULT begun = beginAccess(desc, data);
  if (begun == ERR_OK) {
    for (const DlIoCopyEntry& entry : single.entries) copyIoItem(entry, type, data, desc.memorySize);
    return endAccess(desc);
  }
  (void)endAccess(desc);
  return begun;
}

RTS_RESULT IoDrvDataLayer::beginAccess(DlMemRtDesc& desc, uint8_t*& data) {
  auto* enter = IODRV_FN(SysSemEnter);
  const RTS_RESULT e = enter != nullptr ? enter(desc.semaphore) : ERR_NOTINITIALIZED;
  t_semaphoreEntered = e == ERR_OK;
  if (!t_semaphoreEntered) return setErrorOnIoUpdate(desc.index, e, "beginAccess(): SysSemEnter() failed");
  // Tested only after the semaphore is held, because readMemoryMap changes the state and the
  // offsets under it. The early return leaves the semaphore to endAccess.
  if (desc.state.load() != DLMEM_READY) return setErrorOnIoUpdate(desc.index, ERR_NOTINITIALIZED, "DlMemRtState is not ready");
  dl::DlResult r = desc.isUser ? desc.memoryUser->beginAccess(data, desc.mapRevision)
                               : desc.memoryOwner->beginAccess(data, desc.mapRevision);
  // Set whatever the result was, so endAccess ends the data-layer access after a refused begin
  // too.
  desc.accessOpen = true;
  if (static_cast<uint32_t>(r) == 0) {
    if (data != nullptr) {
      resetErrorOnIoUpdate(desc.index);
      return ERR_OK;
    }
    return setErrorOnIoUpdate(desc.index, ERR_FAILED, "beginAccess(): pointer to memory buffer is null");
  }
  // The map has changed since it was read. Back in DLMEM_OPENED the scan thread reads and matches
  // it again, and until then the cycles for this memory end with ERR_NOTINITIALIZED.
  if (r == static_cast<uint32_t>(DL_RT_WRONGREVISON)) desc.state.store(DLMEM_OPENED);
  char text[128];
  std::snprintf(text, sizeof text, "beginAccess(): dlResult = %s", dlName(r));
  return setErrorOnIoUpdate(desc.index, ERR_FAILED, text);
}

RTS_RESULT IoDrvDataLayer::endAccess(DlMemRtDesc& desc) {
  // The flag is read and cleared at once, so a second endAccess on this thread cannot leave a
  // semaphore that it no longer holds.
  const bool entered = t_semaphoreEntered;
  t_semaphoreEntered = false;
  dl::DlResult ended = DL_OK;
  if (desc.accessOpen) {
    ended = desc.isUser ? desc.memoryUser->endAccess() : desc.memoryOwner->endAccess();
    desc.accessOpen = false;
  }
  // The semaphore is left after the data-layer access has ended, so another task cannot begin in
  // between. If both steps fail, the semaphore's error is the one returned.
  if (entered) {
    auto* leave = IODRV_FN(SysSemLeave);
    const RTS_RESULT s = leave != nullptr ? leave(desc.semaphore) : ERR_NOTINITIALIZED;
    if (s != ERR_OK) return setErrorOnIoUpdate(desc.index, s, "endAccess(): SysSemLeave() failed");
  }
  if (static_cast<uint32_t>(ended) != 0) {
    char text[128];
    std::snprintf(text, sizeof text, "endAccess(): dlResult = %s", dlName(ended));
    return setErrorOnIoUpdate(desc.index, ERR_FAILED, text);
  }
  resetErrorOnIoUpdate(desc.index);
  return ERR_OK;
}

void IoDrvDataLayer::copyIoItem(const DlIoCopyEntry& entry, IoType type, uint8_t* data, uint64_t memorySize) {
  if (type == IO_INPUT)
    copyIoItemInput(entry, data, memorySize);
  else
    copyIoItemOutput(entry, data, memorySize);
}

void IoDrvDataLayer::copyIoItemInput(const DlIoCopyEntry& e, const uint8_t* data, uint64_t memorySize) {
  if (!e.enabled) return;
  const uint64_t at = e.memBit / 8u;
  // Anything but a single bit is moved as whole bytes: 16 bits at memBit 24 are bytes 3 and 4, and
  // the memory must have at least 5. The remainder of memBit within its byte is not used on this
  // path.
  if (e.bitSize != 1) {
    const uint64_t n = e.bitSize / 8u;
    if (at + n > memorySize) return;
    std::memcpy(e.iecByte, data + at, n);
    return;
  }
  if (at >= memorySize) return;
  // Only the one bit of the IEC byte changes; its neighbours may belong to other variables. With
  // memBit 27 and iecBit 2, bit 3 of memory byte 3 ends up under mask 0x04.
  const uint8_t mask = static_cast<uint8_t>(1u << e.iecBit);
  if ((data[at] >> (e.memBit % 8u)) & 1u)
    *e.iecByte = static_cast<uint8_t>(*e.iecByte | mask);
  else
    *e.iecByte = static_cast<uint8_t>(*e.iecByte & ~mask);
}

void IoDrvDataLayer::copyIoItemOutput(const DlIoCopyEntry& e, uint8_t* data, uint64_t memorySize) {
  if (!e.enabled) return;
  const uint64_t at = e.memBit / 8u;
  if (e.bitSize != 1) {
    const uint64_t n = e.bitSize / 8u;
    if (at + n > memorySize) return;
    std::memcpy(data + at, e.iecByte, n);
    return;
  }
  if (at >= memorySize) return;
  // The mask now applies to the memory side. For iecBit 2 and memBit 27, bit 2 of the IEC byte
  // sets or clears mask 0x08 in memory byte 3. The byte is read and written back, which the
  // semaphore taken in beginAccess covers.
  const uint8_t mask = static_cast<uint8_t>(1u << (e.memBit % 8u));
  if ((*e.iecByte >> e.iecBit) & 1u)
    data[at] = static_cast<uint8_t>(data[at] | mask);
  else
    data[at] = static_cast<uint8_t>(data[at] & ~mask);
}

RTS_RESULT IoDrvDataLayer::resetOutputs() {
  auto* testAndSet = IODRV_FN(SysCpuTestAndSetBit);
  for (auto& list : m_outputCopyLists)
    for (auto& single : list->singles)
      for (auto& e : single.entries) {
        // The outputs are zeroed in the PLC's own image first; a single bit goes through the
        // runtime's function with the value 0, so the rest of its byte is kept. Entries that are
        // not enabled are cleared as well.
        if (e.bitSize != 1)
          std::memset(e.iecByte, 0, e.bitSize / 8u);
        else if (testAndSet != nullptr)
          (void)testAndSet(e.iecByte, 1, static_cast<int>(e.iecBit), 0);
      }
  // The usual cyclic copy then carries the zeros into the memories, which is why this has to run
  // before they are closed. A memory that is not ready is skipped, and its error does not stop the
  // reset.
  for (auto& list : m_outputCopyLists) (void)copyIoList(list.get());
  return ERR_OK;
}

void IoDrvDataLayer::updateIoCopyLists(DlMemRtDesc& desc) {
  // The caller holds the lists' lock and the memory's semaphore.
  const bool carriesInputs = (desc.isUser != 0) == (desc.memoryType == dl::MemoryType::Input);
  // Reverses the rule of registerIoConChannel: an opened Input memory and an owned Output memory
  // carry our inputs, the other two combinations our outputs.
  auto& lists = carriesInputs ? m_inputCopyLists : m_outputCopyLists;
  for (auto& list : lists)
    for (auto& single : list->singles)
      if (single.desc == &desc) updateIoCopyListSingle(single);
}

void IoDrvDataLayer::updateIoCopyListSingle(DlIoCopyListSingleMemUser& single) {
  for (auto& e : single.entries) {
    // The channel is looked up again through the parameter, since a new map may have moved the
    // variable or dropped it.
    auto* channel = e.channelMap->pParameter != nullptr
                        ? static_cast<IoChannel*>(e.channelMap->pParameter->dwDriverSpecific)
                        : nullptr;
    if (channel == nullptr || !channel->matched) {
      e.enabled = false;
      IODRV_ERROR(1, "updateIoCopyListSingle(): no data layer channel allocated for %p", static_cast<void*>(e.channelMap));
      continue;
    }
    // enabled is set only after the offset has been renewed. A channel that vanished from the map
    // stays disabled until a later map brings it back.
    e.memBit = channel->bitOffset + e.channelMap->wParameterBitOffset;
    e.enabled = true;
  }
}

// Hands the code back unchanged, so callers can report and return in one statement. Errors of
// memories with an index other than 0 are returned but not logged.
RTS_RESULT IoDrvDataLayer::setErrorOnIoUpdate(uint32_t index, RTS_RESULT code, const char* message) {
  if (index == 0) {
    // Only a logged error is counted: the count stops at the cap, so the
    // cap holds across tasks and the count never wraps back under it.
    uint32_t seen = m_errorCount.load();
    // A failed exchange loads the current count into seen and the test runs again. Since 0 to 10
    // all pass, 11 messages are written before it goes quiet; updateIoConfig and
    // resetIoConfigLocked set the count back.
    while (seen <= ERROR_LOG_LIMIT && !m_errorCount.compare_exchange_weak(seen, seen + 1)) {
    }
    if (seen <= ERROR_LOG_LIMIT) IODRV_ERROR(code, "Error on IO update of instance %i: %s", 0, message);
  }
  return code;
}

// A successful cycle changes nothing, so an error that comes and goes does not get a fresh
// allowance of log messages.
void IoDrvDataLayer::resetErrorOnIoUpdate(uint32_t) {}

}  // namespace plc::cmp::datalayer
