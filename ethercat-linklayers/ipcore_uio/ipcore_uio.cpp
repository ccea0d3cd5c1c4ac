// UIO link layer "IpCoreUio" of the master IP core: the core's register
// window mapped from its UIO device, frames moved through the core's buffers
// by the register driver. No thread, no interrupt, no system call in the
// frame path.
#include <ctype.h>
#include <errno.h>
#include <fcntl.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <new>

#include "ecatlink/ecv5.h"
#include "ecatlink/link_contract.h"
#include "ecatlink/link_os.h"
#include "link_common.h"
#include "link_slots.h"

namespace {

using ecatlink::CallTrace;
using ecatlink::SlotPool;
using ecatlink::trace;

constexpr const char* kLinkLayerName = "IpCoreUio";
constexpr uint32_t kSlotSize = 2048;
constexpr uint32_t kMaxMaps = 5;

struct EC_T_ECM_IP_CORE_UIO_INTERNAL {
  EC_T_DWORD dwSignature;
  rEMLL_LINK_PARAMS_ECM_IP_CORE params;
  EC_T_RECEIVEFRAMECALLBACK receiveCallback;
  void* receiveContext;
  ECV5_CORE_CTX core;
  EC_T_DWORD port;
  EC_T_BYTE mac[6];
  int deviceFd;
  void* window;
  size_t windowSize;
  SlotPool watchdogPool;
  SlotPool sendPool;
  SlotPool receivePool;
  EC_T_BOOL forceLinkDown;
  EC_T_BOOL sendThresholdState;
  EC_T_UINT64 sendThresholdTime;
  EC_T_DWORD ipCoreVersion;
  EC_T_BOOL statisticsState;
  EC_T_ECM_IP_CORE_LINK_LAYER_STATISTICS statistics;
  EC_T_ECM_IP_CORE_UIO_INTERNAL* prev;
  EC_T_ECM_IP_CORE_UIO_INTERNAL* next;
};
using Instance = EC_T_ECM_IP_CORE_UIO_INTERNAL;

struct UioInterface {
  EC_T_ECM_IP_CORE_INTERFACE_INFO info;
  char deviceTreeDirectory[512];
  UioInterface* next;
};

EC_T_LOG_PARMS S_oLogParms = {3u, nullptr, nullptr, {0, 0, 0, 0}};
ecatlink::InstanceList<Instance> S_oOpenInstanceRoot;
UioInterface* S_prInterfaceInfo = nullptr;
bool S_discovered = false;

// The interface list lives as long as the library.
__attribute__((destructor)) void releaseInterfaces() {
  while (S_prInterfaceInfo != nullptr) {
    UioInterface* next = S_prInterfaceInfo->next;
    free(S_prInterfaceInfo);
    S_prInterfaceInfo = next;
  }
}

Instance* instanceOf(void* handle) { return S_oOpenInstanceRoot.find(handle, EMLL_INSTANCE_SIGNATURE_IP_CORE_UIO); }
const EC_T_LOG_PARMS* logOf(const Instance* instance) { return &instance->params.linkParms.LogParms; }
EC_T_DWORD driverResult(uint32_t result) { return ECV5_FAILED(result) ? EC_E_FAILED : EC_E_NOERROR; }

const char* LinkIpCoreUioGetInstanceNamePtr(const char* path) { return ecatlink::nameBehindLastSlash(path); }

void LinkIpCoreUioRemoveNewLineAtEndOfString(char* text) { ecatlink::removeTrailingNewlines(text); }

// The layer's own messages, through the log record given (the instance's).
void vLinkIpCoreUioTrace(const EC_T_LOG_PARMS* log, EC_T_DWORD severity, const char* format, ...)
    __attribute__((format(printf, 3, 4)));
void vLinkIpCoreUioTrace(const EC_T_LOG_PARMS* log, EC_T_DWORD severity, const char* format, ...) {
  if (log == nullptr || log->pfLogMsg == nullptr || format == nullptr) return;
  char message[EC_LOG_MESSAGE_SIZE];
  va_list args;
  va_start(args, format);
  vsnprintf(message, sizeof message, format, args);
  va_end(args);
  trace(log, severity, "%s", message);
}

EC_T_DWORD LinkIpCoreUioCheckDriver(const char* path) {
  if (path == nullptr) return EC_E_BADPARAM;
  char file[512];
  snprintf(file, sizeof file, "%s/name", path);
  char name[64];
  if (ecatlink::readFile(file, name, sizeof name - 1) < 0) return EC_E_FAILED;
  return strncmp(name, "ecm-ip-core", 11) == 0 ? EC_E_NOERROR : EC_E_FAILED;
}

void visitUio(const char* entry, void* context) {
  UioInterface** tail = static_cast<UioInterface**>(context);
  if (strncmp(entry, "uio", 3) != 0) return;
  char path[256];
  if (snprintf(path, sizeof path, "/sys/class/uio/%s", entry) >= static_cast<int>(sizeof path)) return;
  if (LinkIpCoreUioCheckDriver(path) != EC_E_NOERROR) return;
  UioInterface* node = static_cast<UioInterface*>(calloc(1, sizeof(UioInterface)));
  if (node == nullptr) return;
  ecatlink::copyField(node->info.szInterfacePath, sizeof node->info.szInterfacePath, path);
  char file[1024];
  char text[257];
  snprintf(file, sizeof file, "%s/maps/map0/name", path);
  if (ecatlink::readFile(file, text, 256) >= 0) {
    LinkIpCoreUioRemoveNewLineAtEndOfString(text);
    snprintf(node->deviceTreeDirectory, sizeof node->deviceTreeDirectory, "/sys/firmware/devicetree/base/amba_pl@0/%s",
             text);
  }
  if (node->deviceTreeDirectory[0] != '\0') {
    uint8_t cell[4] = {};
    snprintf(file, sizeof file, "%s/kelvane,refclock-width", node->deviceTreeDirectory);
    if (ecatlink::readBinary(file, cell, 4) == 4) {
      node->info.dwProperty = (uint32_t(cell[0]) << 24) | (uint32_t(cell[1]) << 16) | (uint32_t(cell[2]) << 8) | cell[3];
    }
    snprintf(file, sizeof file, "%s/kelvane,port1name", node->deviceTreeDirectory);
    if (ecatlink::readFile(file, text, 256) >= 0) {
      node->info.dwFlags = 1;
      LinkIpCoreUioRemoveNewLineAtEndOfString(text);
      ecatlink::copyField(node->info.szInterfaceLabel, sizeof node->info.szInterfaceLabel, text);
      char lower[256];
      ecatlink::copyField(lower, sizeof lower, node->info.szInterfaceLabel);
      for (char* p = lower; *p != '\0'; ++p) *p = static_cast<char>(tolower(static_cast<unsigned char>(*p)));
      snprintf(file, sizeof file, "%s/%s/local-mac-address", node->deviceTreeDirectory, lower);
      uint8_t mac[6];
      if (ecatlink::readBinary(file, mac, 6) == 6) memcpy(node->info.abyMac, mac, 6);
    }
  }
  if (*tail == nullptr) {
    S_prInterfaceInfo = node;
  } else {
    (*tail)->next = node;
  }
  *tail = node;
}

void LinkIpCoreUioBuildInterfaceInfoList() {
#ifdef LINK_OS_TEST_SEAMS
  // A library pointed at another tree finds that tree's devices.
  static unsigned discoveredRoot = 0;
  if (S_discovered && discoveredRoot != LinkOsPlatformRootGeneration() &&
      S_oOpenInstanceRoot.count() == 0) {
    releaseInterfaces();
    S_discovered = false;
  }
  discoveredRoot = LinkOsPlatformRootGeneration();
#endif
  if (S_discovered) return;
  UioInterface* tail = nullptr;
  ecatlink::listSorted("/sys/class/uio", &visitUio, &tail);
  S_discovered = true;
}

const UioInterface* interfaceAt(EC_T_DWORD index) {
  const UioInterface* node = S_prInterfaceInfo;
  for (; node != nullptr && index > 0; node = node->next, --index) {
  }
  return node;
}

const UioInterface* interfaceByPath(const char* path) {
  for (const UioInterface* node = S_prInterfaceInfo; node != nullptr; node = node->next) {
    if (strcmp(node->info.szInterfacePath, path) == 0) return node;
  }
  return nullptr;
}

// A hexadecimal value as the kernel prints it ("0x4000\n"); false when the
// text is no such number.
bool parseHex(const char* text, uint64_t* value) {
  const char* p = text;
  if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) p += 2;
  if (!isxdigit(static_cast<unsigned char>(*p))) return false;
  char* end = nullptr;
  errno = 0;
  unsigned long long parsed = strtoull(p, &end, 16);
  if (errno != 0) return false;
  while (*end == '\n' || *end == ' ') ++end;
  if (*end != '\0') return false;
  *value = parsed;
  return true;
}

// Maps map 0 of the UIO device; EC_E_NOMEMORY when it cannot be mapped. A
// window the register map does not fit counts as unmappable: the first
// register access beyond it would fault.
EC_T_DWORD MapMemory(Instance* instance) {
  const char* path = instance->params.szInterfacePath;
  uint64_t size0 = 0;
  bool anyMap = false;
  for (uint32_t n = 0; n < kMaxMaps; ++n) {
    char file[512];
    char address[64], size[64];
    snprintf(file, sizeof file, "%s/maps/map%u/addr", path, n);
    bool haveAddress = ecatlink::readFile(file, address, sizeof address - 1) >= 0;
    snprintf(file, sizeof file, "%s/maps/map%u/size", path, n);
    bool haveSize = ecatlink::readFile(file, size, sizeof size - 1) >= 0;
    if (!haveAddress || !haveSize) continue;
    anyMap = true;
    if (n == 0) {
      uint64_t ignored = 0;
      if (!parseHex(address, &ignored) || !parseHex(size, &size0)) return EC_E_NOMEMORY;
    }
  }
  const char* name = LinkIpCoreUioGetInstanceNamePtr(path);
  if (!anyMap || name[0] == '\0') return EC_E_NOMEMORY;
  if (size0 < ECV5_WINDOW_MIN_SIZE || size0 > (1ull << 32)) return EC_E_NOMEMORY;
  char device[300];
  snprintf(device, sizeof device, "/dev/%s", name);
  int fd = ecatlink::openPlatform(device, O_RDWR | O_SYNC);
  if (fd < 0) return EC_E_NOMEMORY;
  struct stat st{};
  if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && static_cast<uint64_t>(st.st_size) < size0) {
    // a file shorter than the window would fault on the first access beyond it
    close(fd);
    return EC_E_NOMEMORY;
  }
  void* window = mmap(nullptr, size0, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  if (window == MAP_FAILED) {
    close(fd);
    return EC_E_NOMEMORY;
  }
  instance->deviceFd = fd;
  instance->window = window;
  instance->windowSize = size0;
  return EC_E_NOERROR;
}

// The driver context's buffers must lie inside the mapped window.
bool contextInsideWindow(const Instance* instance) {
  const uint8_t* start = static_cast<const uint8_t*>(instance->window);
  const uint8_t* end = start + instance->windowSize;
  auto inside = [&](const uint8_t* p, size_t length) { return p >= start && p <= end && length <= size_t(end - p); };
  return inside(instance->core.pPortRegs, 0x1C) && inside(instance->core.pNrtRxBuffer, 0x1000) &&
         inside(instance->core.pPort2TxBuffer, 0x800);
}

void destroy(Instance* instance) {
  if (instance->window != nullptr) munmap(instance->window, instance->windowSize);
  if (instance->deviceFd >= 0) close(instance->deviceFd);
  u32ECV5_Terminate(&instance->core);
  instance->dwSignature = 0;
  instance->~Instance();
  free(instance);
}

EC_T_DWORD takeSlot(Instance* instance, SlotPool& pool, EC_T_LINK_FRAMEDESC* frame, EC_T_DWORD size, bool zero,
                    const char* exhausted) {
  uint8_t* buffer = pool.take(zero ? size : 0);
  if (buffer == nullptr) {
    vLinkIpCoreUioTrace(logOf(instance), EC_LOG_LEVEL_ERROR, "%s", exhausted);
    return EC_E_NOMEMORY;
  }
  frame->pbyFrame = buffer;
  frame->dwSize = size;
  return EC_E_NOERROR;
}

void releaseSlot(Instance* instance, SlotPool& pool, EC_T_LINK_FRAMEDESC* frame, const char* wrongAddress) {
  if (frame == nullptr) return;
  ecatlink::releaseFrame(pool, frame, logOf(instance), wrongAddress);
}

uint32_t speedCode(Instance* instance, uint32_t* result) {
  uint32_t code = 0;
  *result = u32ECV5_GetConnectionStatus(&instance->core, instance->port, &code);
  return ECV5_FAILED(*result) ? 0u : code;
}

// ---- function table ------------------------------------------------------

#define UIO_CALL()                         \
  Instance* instance = instanceOf(handle); \
  if (instance == nullptr) return EC_E_BADPARAM

// The entry points' call traces go to the instance's log record; with an
// invalid handle there is none and they are lost.
#define UIO_ENTRY(signatureText)                           \
  CallTrace call;                                          \
  Instance* instance = instanceOf(handle);                 \
  if (instance != nullptr) {                               \
    call = CallTrace(logOf(instance), signatureText);      \
  }

EC_T_DWORD LinkIpCoreUioGetNumInterfaces(EC_T_DWORD* count) {
  if (count == nullptr) return EC_E_BADPARAM;
  for (const UioInterface* node = S_prInterfaceInfo; node != nullptr; node = node->next) ++*count;
  return EC_E_NOERROR;
}

EC_T_DWORD LinkIpCoreUioGetInterfaceInfo(EC_T_DWORD index, EC_T_ECM_IP_CORE_INTERFACE_INFO* info) {
  const UioInterface* node = interfaceAt(index);
  if (node == nullptr || info == nullptr) return EC_E_BADPARAM;
  memcpy(info, &node->info, sizeof *info);
  return EC_E_NOERROR;
}

EC_T_DWORD LinkIpCoreUioGetEthernetAddress(void* handle, EC_T_BYTE* mac) {
  UIO_CALL();
  if (mac == nullptr) return EC_E_BADPARAM;
  memcpy(mac, instance->mac, 6);
  return EC_E_NOERROR;
}

EC_T_DWORD LinkIpCoreUioSetEthernetAddress(void* handle, const EC_T_BYTE* mac) {
  UIO_CALL();
  if (mac == nullptr) return EC_E_BADPARAM;
  memcpy(instance->mac, mac, 6);
  return EC_E_NOERROR;
}

EC_T_DWORD LinkIpCoreUioGetPhase(void* handle, EC_T_WORD* phase) {
  UIO_CALL();
  if (phase == nullptr) return EC_E_BADPARAM;
  return driverResult(u32ECV5_GetPhase(&instance->core, phase));
}

EC_T_DWORD LinkIpCoreUioSetPhase(void* handle, EC_T_WORD phase) {
  UIO_CALL();
  return driverResult(u32ECV5_SetPhase(&instance->core, phase));
}

EC_T_DWORD LinkIpCoreUioGetCycleTime(void* handle, EC_T_DWORD* cycleTime) {
  UIO_CALL();
  if (cycleTime == nullptr) return EC_E_BADPARAM;
  return driverResult(u32ECV5_GetCycleTime(&instance->core, cycleTime));
}

EC_T_DWORD LinkIpCoreUioSetCycleTime(void* handle, EC_T_DWORD cycleTime) {
  UIO_CALL();
  return driverResult(u32ECV5_SetCycleTime(&instance->core, cycleTime));
}

EC_T_DWORD LinkIpCoreUioGetSystemTime(void* handle, EC_T_UINT64* time) {
  UIO_CALL();
  if (time == nullptr) return EC_E_BADPARAM;
  return driverResult(u32ECV5_GetEthercatTime(&instance->core, time));
}

EC_T_DWORD LinkIpCoreUioSetSystemTime(void* handle, const EC_T_UINT64* time) {
  UIO_CALL();
  if (time == nullptr) return EC_E_BADPARAM;
  return driverResult(u32ECV5_SetEthercatTime(&instance->core, time));
}

EC_T_DWORD LinkIpCoreUioAllocWdgFrame(void* handle, EC_T_LINK_FRAMEDESC* frame, EC_T_DWORD size) {
  UIO_CALL();
  if (frame == nullptr || size > kSlotSize) return EC_E_BADPARAM;
  frame->pbyFrame = nullptr;
  frame->dwSize = 0;
  return takeSlot(instance, instance->watchdogPool, frame, size, true, "LinkIpCoreUioAllocWdgFrame: EC_E_NOMEMORY");
}

EC_T_DWORD LinkIpCoreUioEnqueueWdgFrame(void* handle, EC_T_LINK_FRAMEDESC* frame) {
  UIO_CALL();
  if (frame == nullptr || frame->pbyFrame == nullptr) return EC_E_BADPARAM;
  uint32_t result = u32ECV5_WdgPutPacket(&instance->core, instance->port, frame->pbyFrame, frame->dwSize,
                                         frame->wWidthCode, frame->wFramePosition, 0,
                                         static_cast<uint8_t>(frame->dwExtraByte));
  if (ECV5_FAILED(result)) {
    vLinkIpCoreUioTrace(logOf(instance), EC_LOG_LEVEL_ERROR, "LinkIpCoreUioEnqueueWdgFrame: ECV5_ECAT_putPacket() failed: 0x%08x",
          EC_E_FAILED);
    return EC_E_FAILED;
  }
  return EC_E_NOERROR;
}

void LinkIpCoreUioFreeWdgFrame(void* handle, EC_T_LINK_FRAMEDESC* frame) {
  Instance* instance = instanceOf(handle);
  if (instance == nullptr) return;
  releaseSlot(instance, instance->watchdogPool, frame, "LinkIpCoreUioFreeWdgFrame: free wrong address");
}

EC_T_DWORD LinkIpCoreUioEnqueueAndFreeWdgFrame(void* handle, EC_T_LINK_FRAMEDESC* frame) {
  EC_T_DWORD result = LinkIpCoreUioEnqueueWdgFrame(handle, frame);
  LinkIpCoreUioFreeWdgFrame(handle, frame);
  return result;
}

EC_T_DWORD LinkIpCoreUioResetWatchdog(void* handle, EC_T_DWORD value) {
  UIO_CALL();
  return driverResult(u32ECV5_WdgReset(&instance->core, value));
}

EC_T_DWORD LinkIpCoreUioAcknowledgeWatchdog(void* handle) {
  UIO_CALL();
  return driverResult(u32ECV5_WdgAcknowledge(&instance->core));
}

EC_T_DWORD LinkIpCoreUioGetWatchdogInfo(void* handle, EC_T_DWORD* info) {
  UIO_CALL();
  if (info == nullptr) return EC_E_BADPARAM;
  return driverResult(u32ECV5_GetControlRegister(&instance->core, info));
}

EC_T_DWORD LinkIpCoreUioGetErrorCnt(void* handle, EC_T_ECM_IP_CORE_ERROR_CNT_TYPE type, EC_T_DWORD* count) {
  UIO_CALL();
  if (count == nullptr) return EC_E_BADPARAM;
  uint16_t value = 0;
  uint32_t result = 0;
  if (type == eEcmIpCoreErrorCnt_Physical) {
    result = u32ECV5_GetPhysicalErrorCnt(&instance->core, instance->port, &value);
  } else if (type == eEcmIpCoreErrorCnt_Telegram) {
    result = u32ECV5_GetTelegramErrorCnt(&instance->core, instance->port, &value);
  } else {
    return EC_E_BADPARAM;
  }
  if (ECV5_FAILED(result)) return EC_E_FAILED;
  *count = value;
  return EC_E_NOERROR;
}

EC_T_DWORD LinkIpCoreUioSetErrorCnt(void* handle, EC_T_ECM_IP_CORE_ERROR_CNT_TYPE type, EC_T_DWORD value) {
  UIO_CALL();
  if (value != 0) return EC_E_BADPARAM;
  if (type == eEcmIpCoreErrorCnt_Physical) return driverResult(u32ECV5_SetPhysicalErrorCnt(&instance->core, instance->port, 0));
  if (type == eEcmIpCoreErrorCnt_Telegram) return driverResult(u32ECV5_SetTelegramErrorCnt(&instance->core, instance->port, 0));
  return EC_E_BADPARAM;
}

EC_T_DWORD LinkIpCoreUioGetStatisticCounters(void*, EC_T_ECM_IP_CORE_STATISTIC_COUNTERS*) { return EC_E_FAILED; }
EC_T_DWORD LinkIpCoreUioResetStatisticCounters(void*) { return EC_E_FAILED; }

ECATLINK_DEFINE_NAME_FUNCTIONS(LinkIpCoreUio, "LinkIpCoreUio")

EC_T_DWORD LinkIpCoreUioSampleSystemTime(void* handle) {
  UIO_CALL();
  return driverResult(u32ECV5_SampleEthercatTime(&instance->core));
}

EC_T_DWORD LinkIpCoreUioGetSampledSystemTime(void* handle, EC_T_UINT64* time) {
  UIO_CALL();
  if (time == nullptr) return EC_E_BADPARAM;
  return driverResult(u32ECV5_GetSampledEthercatTime(&instance->core, time));
}

EC_T_DWORD LinkIpCoreUioWaitForSystemTime(void* handle, const EC_T_UINT64* target) {
  UIO_CALL();
  if (target == nullptr) return EC_E_BADPARAM;
  for (;;) {
    EC_T_UINT64 now = 0;
    if (ECV5_FAILED(u32ECV5_GetEthercatTime(&instance->core, &now))) return EC_E_FAILED;
    if (now >= *target) return EC_E_NOERROR;
  }
}

EC_T_DWORD LinkIpCoreUioGetSendThresholdState(void* handle, EC_T_BOOL* state) {
  UIO_CALL();
  if (state == nullptr) return EC_E_BADPARAM;
  *state = instance->sendThresholdState;
  return EC_E_NOERROR;
}

EC_T_DWORD LinkIpCoreUioSetSendThresholdState(void* handle, EC_T_BOOL state) {
  UIO_CALL();
  instance->sendThresholdState = state;
  return EC_E_NOERROR;
}

EC_T_DWORD LinkIpCoreUioGetSendThresholdTime(void* handle, EC_T_UINT64* time) {
  UIO_CALL();
  if (time == nullptr) return EC_E_BADPARAM;
  *time = instance->sendThresholdTime;
  return EC_E_NOERROR;
}

EC_T_DWORD LinkIpCoreUioSetSendThresholdTime(void* handle, const EC_T_UINT64* time) {
  UIO_CALL();
  if (time == nullptr) return EC_E_BADPARAM;
  instance->sendThresholdTime = *time;
  return EC_E_NOERROR;
}

EC_T_DWORD LinkIpCoreUioGetForceLinkDownState(void* handle, EC_T_BOOL* state) {
  UIO_CALL();
  if (state == nullptr) return EC_E_BADPARAM;
  *state = instance->forceLinkDown;
  return EC_E_NOERROR;
}

EC_T_DWORD LinkIpCoreUioSetForceLinkDownState(void* handle, EC_T_BOOL state) {
  UIO_CALL();
  instance->forceLinkDown = state;
  if ((instance->ipCoreVersion & 0x3FFu) > 34) {
    uint32_t result = state != 0 ? u32ECV5_InterfaceDisable(&instance->core) : u32ECV5_InterfaceEnable(&instance->core);
    return driverResult(result);
  }
  return EC_E_NOERROR;
}

EC_T_DWORD LinkIpCoreUioGetInterfaceInfoEx1(EC_T_DWORD index, EC_T_ECM_IP_CORE_INTERFACE_INFO_EX1* info) {
  if (info == nullptr) return EC_E_BADPARAM;
  const UioInterface* node = interfaceAt(index);
  if (node == nullptr) return EC_E_FAILED;
  memset(info, 0, sizeof *info);
  ecatlink::copyField(info->szInterfacePath, sizeof info->szInterfacePath, node->info.szInterfacePath);
  info->dwFlags = node->info.dwFlags;
  ecatlink::copyField(info->szInterfaceLabel, sizeof info->szInterfaceLabel, node->info.szInterfaceLabel);
  ecatlink::copyField(info->szLinkLayerName, sizeof info->szLinkLayerName, kLinkLayerName);
  info->dwProperty = node->info.dwProperty;
  memcpy(info->abyMac, node->info.abyMac, 6);
  char file[512];
  snprintf(file, sizeof file, "%s/maps/map0/name", node->info.szInterfacePath);
  info->dwUioFlag = ecatlink::fileExists(file) ? 1u : 0u;
  return EC_E_NOERROR;
}

EC_T_DWORD LinkIpCoreUioGetIpCoreVersion(void* handle, EC_T_DWORD* version) {
  UIO_CALL();
  if (version == nullptr) return EC_E_BADPARAM;
  return driverResult(u32ECV5_GetVersion(&instance->core, version));
}

EC_T_DWORD LinkIpCoreUioGetNumResources(void* handle, EC_T_DWORD* count) {
  UIO_CALL();
  if (count == nullptr) return EC_E_BADPARAM;
  *count = 1;
  return EC_E_NOERROR;
}

EC_T_DWORD LinkIpCoreUioGetResourcePath(void* handle, EC_T_DWORD index, char* text, EC_T_DWORD size) {
  UIO_CALL();
  if (text == nullptr || index != 0) return EC_E_BADPARAM;
  return ecatlink::copyText(text, size, instance->params.szInterfacePath);
}

EC_T_DWORD LinkIpCoreUioGetResourceInfo(void* handle, EC_T_DWORD index, char* text, EC_T_DWORD size) {
  UIO_CALL();
  if (text == nullptr || index != 0) return EC_E_BADPARAM;
  return ecatlink::copyText(text, size, "");
}

EC_T_DWORD LinkIpCoreUioGetNumResourceProperties(void*, EC_T_DWORD, EC_T_DWORD* count) {
  if (count != nullptr) *count = 0;
  return EC_E_BADPARAM;
}

EC_T_DWORD LinkIpCoreUioGetResourceProperty(void*, EC_T_DWORD, EC_T_DWORD, char*, EC_T_DWORD, char*, EC_T_DWORD) {
  return EC_E_BADPARAM;
}

EC_T_DWORD LinkIpCoreUioGetLinkLayerStatistics(void* handle, EC_T_ECM_IP_CORE_LINK_LAYER_STATISTICS* stats) {
  UIO_CALL();
  if (stats == nullptr) return EC_E_BADPARAM;
  if (instance->statisticsState == 0) return EC_E_UNAVAILABLE;
  memcpy(stats, &instance->statistics, sizeof *stats);
  return EC_E_NOERROR;
}

EC_T_DWORD LinkIpCoreUioResetLinkLayerStatistics(void* handle) {
  UIO_CALL();
  memset(&instance->statistics, 0, sizeof instance->statistics);
  return EC_E_NOERROR;
}

EC_T_DWORD LinkIpCoreUioGetLinkLayerStatisticsState(void* handle, EC_T_BOOL* state) {
  UIO_CALL();
  if (state == nullptr) return EC_E_BADPARAM;
  *state = instance->statisticsState;
  return EC_E_NOERROR;
}

EC_T_DWORD LinkIpCoreUioSetLinkLayerStatisticsState(void* handle, EC_T_BOOL state) {
  UIO_CALL();
  instance->statisticsState = state;
  return EC_E_NOERROR;
}

EC_T_LINK_ECM_IP_CORE_FUNCTION_ITF makeTable() {
  EC_T_LINK_ECM_IP_CORE_FUNCTION_ITF table{};
  ECATLINK_BASE_SLOTS(LinkIpCoreUio);
  table.GetNumResourceProperties = &LinkIpCoreUioGetNumResourceProperties;
  table.GetResourceProperty = &LinkIpCoreUioGetResourceProperty;
  table.GetLinkLayerStatistics = &LinkIpCoreUioGetLinkLayerStatistics;
  table.ResetLinkLayerStatistics = &LinkIpCoreUioResetLinkLayerStatistics;
  table.GetLinkLayerStatisticsState = &LinkIpCoreUioGetLinkLayerStatisticsState;
  table.SetLinkLayerStatisticsState = &LinkIpCoreUioSetLinkLayerStatisticsState;
  return table;  // slots 49 and 50 stay null
}

const EC_T_LINK_ECM_IP_CORE_FUNCTION_ITF S_table = makeTable();

// ---- entry points --------------------------------------------------------

EC_T_DWORD openInstance(void* parameters, EC_T_RECEIVEFRAMECALLBACK receive, void* context, void** handle) {
  const rEMLL_LINK_PARAMS_ECM_IP_CORE* params = static_cast<const rEMLL_LINK_PARAMS_ECM_IP_CORE*>(parameters);
  if (handle != nullptr) *handle = nullptr;
  if (params == nullptr) return EC_E_BADPARAM;
  memcpy(&S_oLogParms, &params->linkParms.LogParms, sizeof S_oLogParms);
  const EC_T_LOG_PARMS* paramsLog = &params->linkParms.LogParms;
  if (params->linkParms.dwSignature != EMLL_PARAMS_SIGNATURE_ECM_IP_CORE) {
    vLinkIpCoreUioTrace(paramsLog, EC_LOG_LEVEL_ERROR, "Invalid Configuration!");
    return EC_E_BADPARAM;
  }
  char path[EMLL_IP_CORE_PATH_LEN];
  ecatlink::copyField(path, sizeof path, params->szInterfacePath);
  if (LinkIpCoreUioCheckDriver(path) != EC_E_NOERROR) return EC_E_BADPARAM;
  if (params->linkParms.eLinkMode != EcLinkMode_POLLING) {
    vLinkIpCoreUioTrace(paramsLog, EC_LOG_LEVEL_ERROR, "Unsupported link mode!");
    return EC_E_BADPARAM;
  }
  void* memory = calloc(1, sizeof(Instance));
  if (memory == nullptr) {
    vLinkIpCoreUioTrace(paramsLog, EC_LOG_LEVEL_ERROR, "Error allocating memory!");
    return EC_E_NOMEMORY;
  }
  Instance* instance = new (memory) Instance{};
  instance->deviceFd = -1;
  memcpy(&instance->params, params, sizeof instance->params);
  instance->params.szInterfacePath[EMLL_IP_CORE_PATH_LEN - 1] = '\0';
  instance->dwSignature = EMLL_INSTANCE_SIGNATURE_IP_CORE_UIO;
  const EC_T_LOG_PARMS* log = logOf(instance);
  EC_T_DWORD mapped = MapMemory(instance);
  if (mapped != EC_E_NOERROR) {
    vLinkIpCoreUioTrace(log, EC_LOG_LEVEL_ERROR, "Error Mapping memory!");
    destroy(instance);
    return mapped;
  }
  instance->forceLinkDown = params->dwForceLinkDown != 0 ? 1 : 0;
  instance->port = params->dwPort == 0 ? 1u : params->dwPort;
  if (!instance->watchdogPool.create() || !instance->sendPool.create() || !instance->receivePool.create()) {
    destroy(instance);
    return EC_E_NOMEMORY;
  }
  instance->receiveCallback = receive;
  instance->receiveContext = context;
  static const EC_T_BYTE kDefaultMac[6] = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06};
  memcpy(instance->mac, kDefaultMac, 6);
  const UioInterface* node = interfaceByPath(instance->params.szInterfacePath);
  if (node != nullptr) memcpy(instance->mac, node->info.abyMac, 6);
  // The offsets the core reports place its buffers; all must lie in the window.
  const uint8_t* window = static_cast<const uint8_t*>(instance->window);
  uint32_t portBlock = 16u * ECV5_CORE_u16Get(window + ECV5_REG_PORT_BLOCK_OFFSET);
  uint32_t nrtBuffer = 16u * ECV5_CORE_u16Get(window + ECV5_REG_NRT_OFFSET);
  if (portBlock + 0x1Cu > instance->windowSize || nrtBuffer + 0x1000u > instance->windowSize) {
    // the core cannot be driven: the initialisation's failure
    destroy(instance);
    return EC_E_BADPARAM;
  }
  if (ECV5_FAILED(u32ECV5_InitCore(&instance->core, instance->window, instance->mac)) || !contextInsideWindow(instance) ||
      ECV5_FAILED(u32ECV5_InitPort(&instance->core, 1, instance->port))) {
    destroy(instance);
    return EC_E_BADPARAM;
  }
  if (node != nullptr && ECV5_FAILED(u32ECV5_GetVersion(&instance->core, &instance->ipCoreVersion))) {
    destroy(instance);
    return EC_E_FAILED;
  }
  S_oOpenInstanceRoot.append(instance);  // valid from here for its own operations
  EC_T_LINK_FRAMEDESC watchdog{};
  if (LinkIpCoreUioAllocWdgFrame(instance, &watchdog, 512) == EC_E_NOERROR) {
    ecatlink::buildWatchdogFrame(watchdog.pbyFrame);
    watchdog.dwSize = ecatlink::kWatchdogFrameSize;
    watchdog.dwExtraByte = 8;
    LinkIpCoreUioEnqueueWdgFrame(instance, &watchdog);
    LinkIpCoreUioFreeWdgFrame(instance, &watchdog);
  }
  if (handle != nullptr) *handle = instance;
  return EC_E_NOERROR;
}

EC_T_DWORD EcLinkClose(void* handle) {
  UIO_CALL();
  EC_T_LOG_PARMS log = instance->params.linkParms.LogParms;  // outlives the instance
  CallTrace call(&log, "EC_T_DWORD EcLinkClose(void*)");
  S_oOpenInstanceRoot.remove(instance);
  destroy(instance);
  return call.done(EC_E_NOERROR);
}

EC_T_DWORD EcLinkSendFrame(void* handle, EC_T_LINK_FRAMEDESC* frame) {
  UIO_ENTRY("EC_T_DWORD EcLinkSendFrame(void*, EC_T_LINK_FRAMEDESC*)");
  if (instance == nullptr || frame == nullptr) return call.done(EC_E_BADPARAM);
  EC_T_DWORD result = EC_E_NOERROR;
  uint64_t sendTime = instance->sendThresholdState != 0 ? instance->sendThresholdTime : frame->qwFrameTime;
  if (instance->forceLinkDown == 0) {
    uint32_t driver = frame->pbyFrame == nullptr
                          ? ECV5_E_PARAM
                          : u32ECV5_RtPutPacket(&instance->core, instance->port, frame->pbyFrame, frame->dwSize,
                                                frame->wWidthCode, frame->wFramePosition, sendTime,
                                                static_cast<uint8_t>(frame->dwExtraByte));
    if (ECV5_FAILED(driver)) {
      vLinkIpCoreUioTrace(logOf(instance), EC_LOG_LEVEL_ERROR, "EcLinkSendFrame: ECV5_ECAT_putPacket() failed: 0x%08x", driver);
      result = driver == ECV5_E_FRAME_LENGTH ? EC_E_BADPARAM : EC_E_FAILED;
    }
  }
  ecatlink::runTimeStamp(frame);
  return call.done(result);
}

void EcLinkFreeSendFrame(void* handle, EC_T_LINK_FRAMEDESC* frame) {
  UIO_ENTRY("void EcLinkFreeSendFrame(void*, EC_T_LINK_FRAMEDESC*)");
  if (instance == nullptr) return;
  releaseSlot(instance, instance->sendPool, frame, "EcLinkFreeSendFrame: free wrong address");
  call.done(EC_E_NOERROR);
}

EC_T_DWORD EcLinkSendAndFreeFrame(void* handle, EC_T_LINK_FRAMEDESC* frame) {
  UIO_ENTRY("EC_T_DWORD EcLinkSendAndFreeFrame(void*, EC_T_LINK_FRAMEDESC*)");
  (void)instance;
  EC_T_DWORD result = EcLinkSendFrame(handle, frame);
  EcLinkFreeSendFrame(handle, frame);
  return call.done(result);
}

EC_T_LINKSTATUS EcLinkGetStatus(void* handle);

EC_T_DWORD EcLinkRecvFrame(void* handle, EC_T_LINK_FRAMEDESC* frame) {
  UIO_ENTRY("EC_T_DWORD EcLinkRecvFrame(void*, EC_T_LINK_FRAMEDESC*)");
  if (instance == nullptr) return EC_E_BADPARAM;
  if (instance->params.linkParms.eLinkMode == EcLinkMode_INTERRUPT) return call.done(EC_E_UNSUPPORTED_REQUEST);
  if (frame == nullptr) return call.done(EC_E_BADPARAM);
  frame->dwSize = 0;
  if (EcLinkGetStatus(instance) == eLinkStatus_DISCONNECTED) return call.done(EC_E_UNAVAILABLE);
  uint32_t index = 0;
  uint8_t* buffer = instance->receivePool.take(0, &index);
  if (buffer == nullptr) {
    vLinkIpCoreUioTrace(logOf(instance), EC_LOG_LEVEL_ERROR, "EcLinkRecvFrame: EC_E_NOMEMORY");
    return call.done(EC_E_NOMEMORY);
  }
  frame->pbyFrame = buffer;
  uint32_t length = 0;
  uint64_t receiveTime = 0;
  uint32_t driver = u32ECV5_RtGetPacket(&instance->core, instance->port, buffer, kSlotSize, &length, &receiveTime);
  frame->qwFrameTime = receiveTime;
  if (ECV5_FAILED(driver)) {
    instance->receivePool.markFree(index);
    vLinkIpCoreUioTrace(logOf(instance), EC_LOG_LEVEL_ERROR, "EcLinkRecvFrame: ECV5_ECAT_getPacket() failed: 0x%08x", driver);
    return call.done(EC_E_FAILED);
  }
  if (length <= 4 || length > kSlotSize) {
    frame->dwSize = 0;
    instance->receivePool.markFree(index);
    return call.done(EC_E_FAILED);
  }
  frame->dwSize = length - 4;  // without the frame check sequence
  if (instance->statisticsState != 0) {
    ecatlink::updateStatistics(&instance->statistics, buffer, frame->dwSize, frame->qwFrameTime);
  }
  return call.done(EC_E_NOERROR);
}

EC_T_DWORD EcLinkAllocSendFrame(void* handle, EC_T_LINK_FRAMEDESC* frame, EC_T_DWORD size) {
  UIO_ENTRY("EC_T_DWORD EcLinkAllocSendFrame(void*, EC_T_LINK_FRAMEDESC*, EC_T_DWORD)");
  if (instance == nullptr || frame == nullptr || size > kSlotSize) return call.done(EC_E_BADPARAM);
  if (EcLinkGetStatus(instance) == eLinkStatus_DISCONNECTED) return call.done(EC_E_LINK_IS_DOWN);
  frame->pbyFrame = nullptr;
  frame->dwSize = 0;
  return call.done(takeSlot(instance, instance->sendPool, frame, size, true, "EcLinkAllocSendFrame: EC_E_NOMEMORY"));
}

void EcLinkFreeRecvFrame(void* handle, EC_T_LINK_FRAMEDESC* frame) {
  UIO_ENTRY("void EcLinkFreeRecvFrame(void*, EC_T_LINK_FRAMEDESC*)");
  if (instance == nullptr || frame == nullptr) return;
  ecatlink::releaseFrame(instance->receivePool, frame, logOf(instance), "EcLinkFreeRecvFrame: free wrong address");
  call.done(EC_E_NOERROR);
}

EC_T_DWORD EcLinkGetEthernetAddress(void* handle, EC_T_BYTE* mac) {
  UIO_ENTRY("EC_T_DWORD EcLinkGetEthernetAddress(void*, EC_T_BYTE*)");
  (void)instance;
  return call.done(LinkIpCoreUioGetEthernetAddress(handle, mac));
}

EC_T_LINKSTATUS EcLinkGetStatus(void* handle) {
  UIO_ENTRY("EC_T_LINKSTATUS EcLinkGetStatus(void*)");
  if (instance == nullptr) return eLinkStatus_UNDEFINED;
  if (instance->forceLinkDown != 0) return call.done(eLinkStatus_DISCONNECTED);
  uint32_t result = 0;
  return call.done(speedCode(instance, &result) == 0 ? eLinkStatus_DISCONNECTED : eLinkStatus_OK);
}

EC_T_DWORD EcLinkGetSpeed(void* handle, EC_T_DWORD* speed) {
  UIO_ENTRY("EC_T_DWORD EcLinkGetSpeed(void*, EC_T_DWORD*)");
  if (instance == nullptr || speed == nullptr) return call.done(EC_E_BADPARAM);
  if (instance->forceLinkDown != 0) return call.done(EC_E_NO_LINK);
  uint32_t result = 0;
  uint32_t code = speedCode(instance, &result);
  if (ECV5_FAILED(result)) {
    vLinkIpCoreUioTrace(logOf(instance), EC_LOG_LEVEL_ERROR, "EcLinkGetSpeed: u32ECV5_GetConnectionStatus() failed: 0x%08x", result);
    return call.done(EC_E_BADPARAM);
  }
  static const EC_T_DWORD speeds[4] = {0, 10, 100, 1000};
  if (code == 0) return call.done(EC_E_NO_LINK);
  *speed = speeds[code & 3u];
  return call.done(EC_E_NOERROR);
}

EC_T_LINKMODE EcLinkGetMode(void* handle) {
  UIO_ENTRY("EC_T_LINKMODE EcLinkGetMode(void*)");
  if (instance == nullptr) return 0u;
  return call.done(instance->params.linkParms.eLinkMode);
}

EC_T_DWORD ioctlRequest(void* handle, EC_T_DWORD request, EC_T_LINK_IOCTLPARMS* parms) {
  if (request == EC_LINKIOCTL_GET_IP_CORE_ITF || request == EC_LINKIOCTL_GET_IP_CORE_ITF_ALIAS) {
    return ecatlink::copyFunctionTable(parms, &S_table);
  }
  Instance* instance = instanceOf(handle);
  if (instance == nullptr) return EC_E_FAILED;
  switch (request) {
    case EC_LINKIOCTL_SET_RECV_CALLBACK:
      return ecatlink::setReceiveCallback(parms, &instance->receiveCallback, &instance->receiveContext);
    case EC_LINKIOCTL_CLEAR_RECV_CALLBACK:
      instance->receiveCallback = nullptr;
      instance->receiveContext = nullptr;
      return EC_E_NOERROR;
    case EC_LINKIOCTL_GET_ETHERNET_ADDRESS:
      if (parms == nullptr || parms->pbyOutBuf == nullptr || parms->dwOutBufSize < 6) return EC_E_BADPARAM;
      memcpy(parms->pbyOutBuf, instance->mac, 6);
      return EC_E_NOERROR;
    case EC_LINKIOCTL_NOP:
      return EC_E_NOERROR;
    case EC_LINKIOCTL_SET_SYSTEM_TIME:
    case EC_LINKIOCTL_GET_SYSTEM_TIME:
    case EC_LINKIOCTL_WAIT_SYSTEM_TIME:
      return ecatlink::systemTimeRequest(instance, request, parms,
                                         {&LinkIpCoreUioGetSystemTime, &LinkIpCoreUioSetSystemTime,
                                          &LinkIpCoreUioWaitForSystemTime});
    case EC_LINKIOCTL_GET_INSTANCE:
    case EC_LINKIOCTL_GET_INSTANCE_ALIAS:
      return ecatlink::instanceRequest(parms, instance);
    default:
      return EC_E_UNSUPPORTED_REQUEST;
  }
}

ECATLINK_DEFINE_TRACED_OPEN_AND_IOCTL()

}  // namespace

extern "C" {

ECATLINK_DEFINE_LAYER_EXPORTS(IpCoreUio, S_oLogParms, LinkIpCoreUioBuildInterfaceInfoList)

}  // extern "C"
