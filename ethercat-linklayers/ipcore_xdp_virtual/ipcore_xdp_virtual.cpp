// Virtual IP-core link layer "IpCoreXdpVirtual": the shape of the AF_XDP
// layer without frames. The link is always down; IP-core time is kept in
// software on the monotonic raw clock; only watchdog buffers are handed out.
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include <new>

#include "ecatlink/ipcore_driver.h"
#include "ecatlink/link_contract.h"
#include "link_common.h"
#include "link_slots.h"

namespace {

using ecatlink::CallTrace;
using ecatlink::SlotPool;
using ecatlink::trace;

constexpr const char* kLinkLayerName = "IpCoreXdpVirtual";
constexpr uint32_t kSlotSize = 2048;

struct rLINK_IP_CORE_XDP_VIRTUAL_INTERNAL {
  EC_T_DWORD dwSignature;
  rEMLL_LINK_PARAMS_ECM_IP_CORE params;
  EC_T_RECEIVEFRAMECALLBACK receiveCallback;
  void* receiveContext;
  EC_T_BYTE mac[6];
  SlotPool watchdogPool;
  SlotPool sendPool;     // never handed out: the range the free accepts
  SlotPool receivePool;  // likewise
  EC_T_DWORD forceLinkDown;
  EC_T_DWORD sendThresholdState;
  EC_T_UINT64 sendThresholdTime;
  EC_T_DWORD cycleTime;
  int64_t clockSeconds;
  int64_t clockNanoseconds;
  EC_T_UINT64 clockSetTime;
  EC_T_UINT64 sampledTime;
  rLINK_IP_CORE_XDP_VIRTUAL_INTERNAL* prev;
  rLINK_IP_CORE_XDP_VIRTUAL_INTERNAL* next;
};
using Instance = rLINK_IP_CORE_XDP_VIRTUAL_INTERNAL;

ECATLINK_DEFINE_INTERFACE_LAYER_STATE(Instance, EMLL_INSTANCE_SIGNATURE_IP_CORE_XDP_VIRTUAL)

const EC_T_LOG_PARMS* log() { return &S_oLogParms; }

void discover() {
  static const char* const kIdentifications[] = {"EcmIPCoreVirtual", "EcmIpCoreVirtual", nullptr};
  ecatlink::DiscoveryRules rules{true, true, kIdentifications, false, true};
  ecatlink::discoverOnce(&S_interfaces, &S_discovered, rules);
}

void destroy(Instance* instance) {
  instance->dwSignature = 0;
  instance->~Instance();
  free(instance);
}

// ---- software clock ------------------------------------------------------

EC_T_DWORD setSystemTime(Instance* instance, const EC_T_UINT64* time) {
  if (time == nullptr) {
    return EC_E_BADPARAM;
  }
  timespec now{};
  if (clock_gettime(CLOCK_MONOTONIC_RAW, &now) != 0) {
    return EC_E_FAILED;
  }
  instance->clockSeconds = now.tv_sec;
  instance->clockNanoseconds = now.tv_nsec;
  instance->clockSetTime = *time;
  return EC_E_NOERROR;
}

EC_T_DWORD getSystemTime(Instance* instance, EC_T_UINT64* time) {
  timespec now{};
  if (clock_gettime(CLOCK_MONOTONIC_RAW, &now) != 0) {
    return EC_E_FAILED;
  }
  double elapsed = static_cast<double>(now.tv_sec - instance->clockSeconds) * 1e9 +
                   static_cast<double>(now.tv_nsec - instance->clockNanoseconds);
  *time = instance->clockSetTime + static_cast<EC_T_UINT64>(elapsed);
  return EC_E_NOERROR;
}

// ---- function table ------------------------------------------------------

#define VIRTUAL_CALL(signatureText)                 \
  CallTrace call;                                   \
  Instance* instance = instanceOf(handle);          \
  if (instance != nullptr) {                        \
    call = CallTrace(log(), signatureText);         \
  }

ECATLINK_DEFINE_INTERFACE_QUERIES(LinkIpCoreXdpVirtual, S_interfaces)
ECATLINK_DEFINE_INTERFACE_INFO_EX1(LinkIpCoreXdpVirtual, S_interfaces, kLinkLayerName)
ECATLINK_DEFINE_ETHERNET_ADDRESS_FUNCTIONS(LinkIpCoreXdpVirtual, VIRTUAL_CALL)
ECATLINK_DEFINE_PHASE_AND_CYCLE_TIME_FUNCTIONS(LinkIpCoreXdpVirtual, VIRTUAL_CALL)

EC_T_DWORD LinkIpCoreXdpVirtualGetSystemTime(void* handle, EC_T_UINT64* time) {
  VIRTUAL_CALL("EC_T_DWORD LinkIpCoreXdpVirtualGetSystemTime(void*, uint64_t*)");
  if (instance == nullptr || time == nullptr) return call.done(EC_E_BADPARAM);
  return call.done(getSystemTime(instance, time));
}

EC_T_DWORD LinkIpCoreXdpVirtualSetSystemTime(void* handle, const EC_T_UINT64* time) {
  VIRTUAL_CALL("EC_T_DWORD LinkIpCoreXdpVirtualSetSystemTime(void*, const uint64_t*)");
  if (instance == nullptr) return call.done(EC_E_BADPARAM);
  return call.done(setSystemTime(instance, time));
}

EC_T_DWORD LinkIpCoreXdpVirtualSampleSystemTime(void* handle) {
  VIRTUAL_CALL("EC_T_DWORD LinkIpCoreXdpVirtualSampleSystemTime(void*)");
  if (instance == nullptr) return call.done(EC_E_BADPARAM);
  EC_T_UINT64 now = 0;
  EC_T_DWORD result = getSystemTime(instance, &now);
  if (result == EC_E_NOERROR) {
    instance->sampledTime = now;
  }
  return call.done(result);
}

EC_T_DWORD LinkIpCoreXdpVirtualGetSampledSystemTime(void* handle, EC_T_UINT64* time) {
  VIRTUAL_CALL("EC_T_DWORD LinkIpCoreXdpVirtualGetSampledSystemTime(void*, uint64_t*)");
  if (instance == nullptr || time == nullptr) return call.done(EC_E_BADPARAM);
  *time = instance->sampledTime;
  return call.done(EC_E_NOERROR);
}

EC_T_DWORD LinkIpCoreXdpVirtualWaitForSystemTime(void* handle, const EC_T_UINT64* target) {
  VIRTUAL_CALL("EC_T_DWORD LinkIpCoreXdpVirtualWaitForSystemTime(void*, const uint64_t*)");
  if (instance == nullptr || target == nullptr) return call.done(EC_E_BADPARAM);
  for (;;) {
    CallTrace pass(log(), "EC_T_DWORD LinkIpCoreXdpVirtualGetSystemTime(void*, uint64_t*)");
    EC_T_UINT64 now = 0;
    EC_T_DWORD result = pass.done(getSystemTime(instance, &now));
    if (result != EC_E_NOERROR) return call.done(EC_E_FAILED);
    if (now >= *target) return call.done(EC_E_NOERROR);
  }
}

EC_T_DWORD LinkIpCoreXdpVirtualAllocWdgFrame(void* handle, EC_T_LINK_FRAMEDESC* frame, EC_T_DWORD size) {
  VIRTUAL_CALL("EC_T_DWORD LinkIpCoreXdpVirtualAllocWdgFrame(void*, EC_T_LINK_FRAMEDESC*, EC_T_DWORD)");
  if (instance == nullptr || frame == nullptr || size > kSlotSize) return call.done(EC_E_BADPARAM);
  frame->pbyFrame = nullptr;
  frame->dwSize = 0;
  uint8_t* buffer = instance->watchdogPool.take(size);
  if (buffer == nullptr) return call.done(EC_E_NOMEMORY);
  frame->pbyFrame = buffer;
  frame->dwSize = size;
  return call.done(EC_E_NOERROR);
}

EC_T_DWORD LinkIpCoreXdpVirtualEnqueueWdgFrame(void* handle, EC_T_LINK_FRAMEDESC*) {
  VIRTUAL_CALL("EC_T_DWORD LinkIpCoreXdpVirtualEnqueueWdgFrame(void*, EC_T_LINK_FRAMEDESC*)");
  return call.done(instance == nullptr ? EC_E_BADPARAM : EC_E_NOERROR);
}

void LinkIpCoreXdpVirtualFreeWdgFrame(void* handle, EC_T_LINK_FRAMEDESC* frame) {
  VIRTUAL_CALL("void LinkIpCoreXdpVirtualFreeWdgFrame(void*, EC_T_LINK_FRAMEDESC*)");
  if (instance == nullptr || frame == nullptr) {
    call.done(EC_E_NOERROR);  // the exit trace; none for an invalid handle
    return;
  }
  ecatlink::releaseFrame(instance->watchdogPool, frame, log(), "LinkIpCoreXdpFreeWdgFrame: free wrong address");
  call.done(EC_E_NOERROR);
}

EC_T_DWORD LinkIpCoreXdpVirtualEnqueueAndFreeWdgFrame(void* handle, EC_T_LINK_FRAMEDESC* frame) {
  VIRTUAL_CALL("EC_T_DWORD LinkIpCoreXdpVirtualEnqueueAndFreeWdgFrame(void*, EC_T_LINK_FRAMEDESC*)");
  if (instance == nullptr) return call.done(EC_E_BADPARAM);
  LinkIpCoreXdpVirtualEnqueueWdgFrame(handle, frame);
  LinkIpCoreXdpVirtualFreeWdgFrame(handle, frame);
  return call.done(EC_E_NOERROR);
}

ECATLINK_DEFINE_WATCHDOG_AND_COUNTER_STUBS(LinkIpCoreXdpVirtual, VIRTUAL_CALL)

ECATLINK_DEFINE_NAME_FUNCTIONS(LinkIpCoreXdpVirtual, kLinkLayerName)

ECATLINK_DEFINE_THRESHOLD_FUNCTIONS(LinkIpCoreXdpVirtual, VIRTUAL_CALL)

EC_T_DWORD LinkIpCoreXdpVirtualGetIpCoreVersion(void* handle, EC_T_DWORD* version) {
  VIRTUAL_CALL("EC_T_DWORD LinkIpCoreXdpVirtualGetIpCoreVersion(void*, EC_T_DWORD*)");
  if (instance == nullptr || version == nullptr) return call.done(EC_E_BADPARAM);
  EC_T_DWORD answer = 0;
  size_t returned = 0;
  if (ecatlink::driverRequest(nullptr, instance->params.szInterfacePath, ECM_DRV_GET_VERSION, 0, nullptr, 0, &answer,
                              sizeof answer, &returned) != EC_E_NOERROR) {
    return call.done(EC_E_FAILED);
  }
  *version = answer;
  return call.done(EC_E_NOERROR);
}

ECATLINK_DEFINE_NO_RESOURCE_FUNCTIONS(LinkIpCoreXdpVirtual, VIRTUAL_CALL)

EC_T_LINK_ECM_IP_CORE_FUNCTION_ITF makeTable() {
  EC_T_LINK_ECM_IP_CORE_FUNCTION_ITF table{};
  ECATLINK_BASE_SLOTS(LinkIpCoreXdpVirtual);
  return table;  // slots 43 to 50 stay null
}

const EC_T_LINK_ECM_IP_CORE_FUNCTION_ITF S_table = makeTable();

// ---- entry points --------------------------------------------------------

EC_T_DWORD EcLinkOpen(void* parameters, EC_T_RECEIVEFRAMECALLBACK receive, EC_T_LINK_NOTIFY, void* context,
                      void** handle) {
  if (handle != nullptr) {
    *handle = nullptr;
  }
  const rEMLL_LINK_PARAMS_ECM_IP_CORE* params = static_cast<const rEMLL_LINK_PARAMS_ECM_IP_CORE*>(parameters);
  if (params == nullptr) {
    return EC_E_BADPARAM;
  }
  memcpy(&S_oLogParms, &params->linkParms.LogParms, sizeof S_oLogParms);
  if (params->linkParms.dwSignature != EMLL_PARAMS_SIGNATURE_ECM_IP_CORE) {
    trace(log(), EC_LOG_LEVEL_ERROR, "Invalid Configuration!");
    return EC_E_BADPARAM;
  }
  char path[EMLL_IP_CORE_PATH_LEN];
  ecatlink::copyField(path, sizeof path, params->szInterfacePath);
  if (!ecatlink::driverCheck(path, true)) {
    return EC_E_BADPARAM;
  }
  if (params->linkParms.eLinkMode != EcLinkMode_POLLING) {
    trace(log(), EC_LOG_LEVEL_ERROR, "Unsupported link mode!");
    return EC_E_BADPARAM;
  }
  void* memory = calloc(1, sizeof(Instance));
  if (memory == nullptr) {
    trace(log(), EC_LOG_LEVEL_ERROR, "Error allocating memory!");
    return EC_E_NOMEMORY;
  }
  Instance* instance = new (memory) Instance{};
  instance->dwSignature = EMLL_INSTANCE_SIGNATURE_IP_CORE_XDP_VIRTUAL;
  memcpy(&instance->params, params, sizeof instance->params);
  instance->params.szInterfacePath[EMLL_IP_CORE_PATH_LEN - 1] = '\0';
  instance->forceLinkDown = params->dwForceLinkDown;
  if (!instance->watchdogPool.create() || !instance->sendPool.create() ||
      !instance->receivePool.create()) {
    destroy(instance);
    return EC_E_NOMEMORY;
  }
  instance->receiveCallback = receive;
  instance->receiveContext = context;
  static const EC_T_BYTE kDefaultMac[6] = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06};
  memcpy(instance->mac, kDefaultMac, 6);
  if (const ecatlink::InterfaceNode* node = ecatlink::interfaceByPath(S_interfaces, instance->params.szInterfacePath)) {
    memcpy(instance->mac, node->info.abyMac, 6);
  }
  // From here on the instance is valid for its own operations.
  S_instances.append(instance);
  const EC_T_UINT64 zero = 0;
  LinkIpCoreXdpVirtualSetSystemTime(instance, &zero);
  EC_T_LINK_FRAMEDESC watchdog{};
  if (LinkIpCoreXdpVirtualAllocWdgFrame(instance, &watchdog, 512) == EC_E_NOERROR) {
    ecatlink::buildWatchdogFrame(watchdog.pbyFrame);
    watchdog.dwSize = ecatlink::kWatchdogFrameSize;
    watchdog.dwExtraByte = 8;
    LinkIpCoreXdpVirtualEnqueueWdgFrame(instance, &watchdog);
    LinkIpCoreXdpVirtualFreeWdgFrame(instance, &watchdog);
  }
  if (handle != nullptr) {
    *handle = instance;
  }
  return EC_E_NOERROR;
}

EC_T_DWORD EcLinkClose(void* handle) {
  Instance* instance = instanceOf(handle);
  if (instance == nullptr) {
    return EC_E_BADPARAM;
  }
  S_instances.remove(instance);
  destroy(instance);
  return EC_E_NOERROR;
}

EC_T_DWORD EcLinkSendFrame(void* handle, EC_T_LINK_FRAMEDESC* frame) {
  VIRTUAL_CALL("EC_T_DWORD EcLinkSendFrame(void*, EC_T_LINK_FRAMEDESC*)");
  if (instance == nullptr || frame == nullptr) return call.done(EC_E_BADPARAM);
  ecatlink::runTimeStamp(frame);  // nothing travels
  return call.done(EC_E_NOERROR);
}

void EcLinkFreeSendFrame(void* handle, EC_T_LINK_FRAMEDESC* frame);

EC_T_DWORD EcLinkSendAndFreeFrame(void* handle, EC_T_LINK_FRAMEDESC* frame) {
  VIRTUAL_CALL("EC_T_DWORD EcLinkSendAndFreeFrame(void*, EC_T_LINK_FRAMEDESC*)");
  if (frame == nullptr) return call.done(EC_E_BADPARAM);
  EC_T_DWORD result = EcLinkSendFrame(instance, frame);
  EcLinkFreeSendFrame(instance, frame);
  return call.done(result);
}

void traceLinkDown() {
  CallTrace status(log(), "EC_T_LINKSTATUS EcLinkGetStatus(void*)");
  status.done(eLinkStatus_DISCONNECTED);
}

EC_T_DWORD EcLinkRecvFrame(void* handle, EC_T_LINK_FRAMEDESC* frame) {
  VIRTUAL_CALL("EC_T_DWORD EcLinkRecvFrame(void*, EC_T_LINK_FRAMEDESC*)");
  if (instance == nullptr || frame == nullptr) return call.done(EC_E_BADPARAM);
  frame->dwSize = 0;
  traceLinkDown();
  return call.done(EC_E_UNAVAILABLE);
}

EC_T_DWORD EcLinkAllocSendFrame(void* handle, EC_T_LINK_FRAMEDESC* frame, EC_T_DWORD size) {
  VIRTUAL_CALL("EC_T_DWORD EcLinkAllocSendFrame(void*, EC_T_LINK_FRAMEDESC*, EC_T_DWORD)");
  if (instance == nullptr || frame == nullptr || size > kSlotSize) return call.done(EC_E_BADPARAM);
  traceLinkDown();
  return call.done(EC_E_LINK_IS_DOWN);
}

void EcLinkFreeSendFrame(void* handle, EC_T_LINK_FRAMEDESC* frame) {
  VIRTUAL_CALL("void EcLinkFreeSendFrame(void*, EC_T_LINK_FRAMEDESC*)");
  if (instance == nullptr || frame == nullptr) {
    call.done(EC_E_NOERROR);  // the exit trace; none for an invalid handle
    return;
  }
  ecatlink::releaseFrame(instance->sendPool, frame, log(), "EcLinkFreeSendFrame: free wrong address");
  call.done(EC_E_NOERROR);
}

void EcLinkFreeRecvFrame(void* handle, EC_T_LINK_FRAMEDESC* frame) {
  VIRTUAL_CALL("void EcLinkFreeRecvFrame(void*, EC_T_LINK_FRAMEDESC*)");
  if (instance == nullptr || frame == nullptr) {
    call.done(EC_E_NOERROR);  // the exit trace; none for an invalid handle
    return;
  }
  if (instance->receivePool.release(frame->pbyFrame, frame->dwSize) == SlotPool::Release::WrongAddress) {
    trace(log(), EC_LOG_LEVEL_ERROR, "EcLinkFreeRecvFrame: free wrong address");
  }
  call.done(EC_E_NOERROR);
}

EC_T_DWORD EcLinkGetEthernetAddress(void* handle, EC_T_BYTE* mac) {
  VIRTUAL_CALL("EC_T_DWORD EcLinkGetEthernetAddress(void*, EC_T_BYTE*)");
  if (instance == nullptr || mac == nullptr) return call.done(EC_E_BADPARAM);
  memcpy(mac, instance->mac, 6);
  return call.done(EC_E_NOERROR);
}

EC_T_LINKSTATUS EcLinkGetStatus(void* handle) {
  VIRTUAL_CALL("EC_T_LINKSTATUS EcLinkGetStatus(void*)");
  (void)instance;
  return call.done(eLinkStatus_DISCONNECTED);
}

EC_T_DWORD EcLinkGetSpeed(void* handle, EC_T_DWORD* speed) {
  VIRTUAL_CALL("EC_T_DWORD EcLinkGetSpeed(void*, EC_T_DWORD*)");
  if (instance == nullptr || speed == nullptr) return call.done(EC_E_BADPARAM);
  return call.done(EC_E_NO_LINK);
}

EC_T_LINKMODE EcLinkGetMode(void* handle) {
  VIRTUAL_CALL("EC_T_LINKMODE EcLinkGetMode(void*)");
  return call.done(instance != nullptr ? instance->params.linkParms.eLinkMode : 0u);
}

EC_T_DWORD EcLinkIoctl(void* handle, EC_T_DWORD request, EC_T_LINK_IOCTLPARMS* parms) {
  if (request == EC_LINKIOCTL_GET_IP_CORE_ITF) {
    return ecatlink::copyFunctionTable(parms, &S_table);
  }
  Instance* instance = instanceOf(handle);
  if (instance == nullptr) {
    return EC_E_FAILED;
  }
  switch (request) {
    case EC_LINKIOCTL_SET_RECV_CALLBACK:
      return ecatlink::setReceiveCallback(parms, &instance->receiveCallback, &instance->receiveContext);
    case EC_LINKIOCTL_CLEAR_RECV_CALLBACK:
      instance->receiveCallback = nullptr;
      instance->receiveContext = nullptr;
      return EC_E_NOERROR;
    case EC_LINKIOCTL_GET_ETHERNET_ADDRESS:
      if (parms == nullptr || parms->pbyOutBuf == nullptr || parms->dwOutBufSize <= 5) return EC_E_BADPARAM;
      EcLinkGetEthernetAddress(instance, parms->pbyOutBuf);
      return EC_E_NOERROR;
    case EC_LINKIOCTL_NOP:
      return EC_E_NOERROR;
    case EC_LINKIOCTL_SET_SYSTEM_TIME:
    case EC_LINKIOCTL_GET_SYSTEM_TIME:
    case EC_LINKIOCTL_WAIT_SYSTEM_TIME:
      return ecatlink::systemTimeRequest(instance, request, parms,
                                         {&LinkIpCoreXdpVirtualGetSystemTime, &LinkIpCoreXdpVirtualSetSystemTime,
                                          &LinkIpCoreXdpVirtualWaitForSystemTime});
    case EC_LINKIOCTL_GET_INSTANCE:
      return ecatlink::instanceRequest(parms, instance);
    default:
      return EC_E_UNSUPPORTED_REQUEST;
  }
}

}  // namespace

extern "C" {

ECATLINK_DEFINE_LAYER_EXPORTS(IpCoreXdpVirtual, S_oLogParms, discover)

}  // extern "C"
