// Redirect IP-core link layer "IpCoreXdpRedirect": the IP core's ports
// "XF50"/"XF52" are found as the AF_XDP layer finds them, but their frames
// travel as whole Ethernet frames over a raw packet socket of a standard
// interface ("XF11"/"enp8s0", "XF12"/"enp7s0"). The IP core's own functions
// are stubs with fixed answers.
#include <arpa/inet.h>
#include <errno.h>
#include <linux/if_ether.h>
#include <linux/if_packet.h>
#include <net/if.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/select.h>
#include <sys/socket.h>
#include <unistd.h>

#include <new>

#include "ecatlink/link_contract.h"
#include "link_common.h"
#include "link_slots.h"

namespace {

using ecatlink::CallTrace;
using ecatlink::SlotPool;
using ecatlink::trace;

constexpr const char* kLinkLayerName = "IpCoreXdpRedirect";
constexpr uint32_t kSlotSize = 2048;

struct rLINK_IP_CORE_XDP_REDIRECT_INTERNAL {
  EC_T_DWORD dwSignature;
  rEMLL_LINK_PARAMS_ECM_IP_CORE params;
  char redirectTarget[512];
  int socketFd;
  EC_T_RECEIVEFRAMECALLBACK receiveCallback;
  void* receiveContext;
  EC_T_DWORD macKnown;
  EC_T_BYTE mac[6];
  EC_T_BYTE scratch[kSlotSize];
  EC_T_BYTE watchdogFrame[kSlotSize];
  EC_T_DWORD forceLinkDown;
  SlotPool sendPool;
  SlotPool receivePool;
  EC_T_DWORD sendThresholdState;
  EC_T_UINT64 sendThresholdTime;
  EC_T_DWORD cycleTime;
  rLINK_IP_CORE_XDP_REDIRECT_INTERNAL* prev;
  rLINK_IP_CORE_XDP_REDIRECT_INTERNAL* next;
};
using Instance = rLINK_IP_CORE_XDP_REDIRECT_INTERNAL;

ECATLINK_DEFINE_INTERFACE_LAYER_STATE(Instance, EMLL_INSTANCE_SIGNATURE_IP_CORE_XDP_REDIRECT)

// The library-wide log record: what a call without a valid instance traces to.
const EC_T_LOG_PARMS* log() { return &S_oLogParms; }
// An instance logs through the log record of its own open parameters.
const EC_T_LOG_PARMS* logOf(const Instance* instance) { return &instance->params.linkParms.LogParms; }

void discover() {
  static const char* const kIdentifications[] = {"EcmIPCore", "EcmIpCore", nullptr};
  ecatlink::DiscoveryRules rules{true, false, kIdentifications, true, true};
  ecatlink::discoverOnce(&S_interfaces, &S_discovered, rules);
}

bool IsRawFrameAvailable(Instance* instance) { return ecatlink::frameWaiting(instance->socketFd); }

// Up but not running is down; a failed flags request counts as up.
bool upWithoutCarrier(Instance* instance) {
  return ecatlink::upWithoutCarrier(instance->socketFd, instance->redirectTarget);
}

void destroy(Instance* instance) {
  if (instance->socketFd >= 0) {
    shutdown(instance->socketFd, SHUT_RDWR);
    close(instance->socketFd);
  }
  instance->dwSignature = 0;
  instance->~Instance();
  free(instance);
}

#define REDIRECT_CALL(signatureText)                 \
  CallTrace call;                                    \
  Instance* instance = instanceOf(handle);           \
  if (instance != nullptr) {                         \
    call = CallTrace(logOf(instance), signatureText); \
  }

// ---- function table ------------------------------------------------------

ECATLINK_DEFINE_INTERFACE_QUERIES(LinkIpCoreXdpRedirect, S_interfaces)
ECATLINK_DEFINE_INTERFACE_INFO_EX1(LinkIpCoreXdpRedirect, S_interfaces, kLinkLayerName)
// A set address is not marked known: the interface's address may still replace it.
ECATLINK_DEFINE_ETHERNET_ADDRESS_FUNCTIONS(LinkIpCoreXdpRedirect, REDIRECT_CALL)
ECATLINK_DEFINE_PHASE_AND_CYCLE_TIME_FUNCTIONS(LinkIpCoreXdpRedirect, REDIRECT_CALL)

EC_T_DWORD LinkIpCoreXdpRedirectGetSystemTime(void* handle, EC_T_UINT64* time) {
  REDIRECT_CALL("EC_T_DWORD LinkIpCoreXdpRedirectGetSystemTime(void*, uint64_t*)");
  if (instance == nullptr || time == nullptr) return call.done(EC_E_BADPARAM);
  return call.done(EC_E_FAILED);
}

EC_T_DWORD LinkIpCoreXdpRedirectSetSystemTime(void* handle, const EC_T_UINT64* time) {
  REDIRECT_CALL("EC_T_DWORD LinkIpCoreXdpRedirectSetSystemTime(void*, const uint64_t*)");
  if (instance == nullptr || time == nullptr) return call.done(EC_E_BADPARAM);
  return call.done(EC_E_NOERROR);
}

EC_T_DWORD LinkIpCoreXdpRedirectAllocWdgFrame(void* handle, EC_T_LINK_FRAMEDESC* frame, EC_T_DWORD size) {
  REDIRECT_CALL("EC_T_DWORD LinkIpCoreXdpRedirectAllocWdgFrame(void*, EC_T_LINK_FRAMEDESC*, EC_T_DWORD)");
  if (instance == nullptr || frame == nullptr || size > kSlotSize) return call.done(EC_E_BADPARAM);
  memset(instance->watchdogFrame, 0, size);
  frame->pbyFrame = instance->watchdogFrame;
  frame->dwSize = size;
  return call.done(EC_E_NOERROR);
}

EC_T_DWORD LinkIpCoreXdpRedirectEnqueueWdgFrame(void* handle, EC_T_LINK_FRAMEDESC*) {
  REDIRECT_CALL("EC_T_DWORD LinkIpCoreXdpRedirectEnqueueWdgFrame(void*, EC_T_LINK_FRAMEDESC*)");
  return call.done(instance == nullptr ? EC_E_BADPARAM : EC_E_NOERROR);
}

void LinkIpCoreXdpRedirectFreeWdgFrame(void* handle, EC_T_LINK_FRAMEDESC*) {
  REDIRECT_CALL("void LinkIpCoreXdpRedirectFreeWdgFrame(void*, EC_T_LINK_FRAMEDESC*)");
  call.done(EC_E_NOERROR);
}

EC_T_DWORD LinkIpCoreXdpRedirectEnqueueAndFreeWdgFrame(void* handle, EC_T_LINK_FRAMEDESC*) {
  REDIRECT_CALL("EC_T_DWORD LinkIpCoreXdpRedirectEnqueueAndFreeWdgFrame(void*, EC_T_LINK_FRAMEDESC*)");
  return call.done(instance == nullptr ? EC_E_BADPARAM : EC_E_NOERROR);
}

ECATLINK_DEFINE_WATCHDOG_AND_COUNTER_STUBS(LinkIpCoreXdpRedirect, REDIRECT_CALL)

ECATLINK_DEFINE_NAME_FUNCTIONS(LinkIpCoreXdpRedirect, kLinkLayerName)

EC_T_DWORD LinkIpCoreXdpRedirectSampleSystemTime(void* handle) {
  REDIRECT_CALL("EC_T_DWORD LinkIpCoreXdpRedirectSampleSystemTime(void*)");
  return call.done(instance == nullptr ? EC_E_BADPARAM : EC_E_NOERROR);
}

EC_T_DWORD LinkIpCoreXdpRedirectGetSampledSystemTime(void* handle, EC_T_UINT64* time) {
  REDIRECT_CALL("EC_T_DWORD LinkIpCoreXdpRedirectGetSampledSystemTime(void*, uint64_t*)");
  if (instance == nullptr || time == nullptr) return call.done(EC_E_BADPARAM);
  *time = 0;
  return call.done(EC_E_NOERROR);
}

EC_T_DWORD LinkIpCoreXdpRedirectWaitForSystemTime(void* handle, const EC_T_UINT64* target) {
  REDIRECT_CALL("EC_T_DWORD LinkIpCoreXdpRedirectWaitForSystemTime(void*, const uint64_t*)");
  if (instance == nullptr || target == nullptr) return call.done(EC_E_BADPARAM);
  return call.done(EC_E_FAILED);
}

ECATLINK_DEFINE_THRESHOLD_FUNCTIONS(LinkIpCoreXdpRedirect, REDIRECT_CALL)

EC_T_DWORD LinkIpCoreXdpRedirectGetIpCoreVersion(void* handle, EC_T_DWORD* version) {
  REDIRECT_CALL("EC_T_DWORD LinkIpCoreXdpRedirectGetIpCoreVersion(void*, EC_T_DWORD*)");
  if (instance == nullptr || version == nullptr) return call.done(EC_E_BADPARAM);
  *version = 0;
  return call.done(EC_E_NOERROR);
}

ECATLINK_DEFINE_NO_RESOURCE_FUNCTIONS(LinkIpCoreXdpRedirect, REDIRECT_CALL)

EC_T_LINK_ECM_IP_CORE_FUNCTION_ITF makeTable() {
  EC_T_LINK_ECM_IP_CORE_FUNCTION_ITF table{};
  ECATLINK_BASE_SLOTS(LinkIpCoreXdpRedirect);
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
  if (params == nullptr) return EC_E_BADPARAM;
  memcpy(&S_oLogParms, &params->linkParms.LogParms, sizeof S_oLogParms);
  if (params->linkParms.dwSignature != EMLL_PARAMS_SIGNATURE_ECM_IP_CORE) return EC_E_BADPARAM;
  if (S_instances.count() > 0) return EC_E_BADPARAM;  // one instance at a time
  if (receive == nullptr && params->linkParms.eLinkMode == EcLinkMode_INTERRUPT) return EC_E_BADPARAM;
  void* memory = calloc(1, sizeof(Instance));
  if (memory == nullptr) return EC_E_NOMEMORY;
  Instance* instance = new (memory) Instance{};
  instance->dwSignature = EMLL_INSTANCE_SIGNATURE_IP_CORE_XDP_REDIRECT;
  memcpy(&instance->params, params, sizeof instance->params);
  instance->params.szInterfacePath[EMLL_IP_CORE_PATH_LEN - 1] = '\0';
  instance->receiveCallback = receive;
  instance->receiveContext = context;
  instance->socketFd = -1;
  const ecatlink::InterfaceNode* node = ecatlink::interfaceByPath(S_interfaces, instance->params.szInterfacePath);
  if (node == nullptr || node->redirectTarget[0] == '\0') {
    destroy(instance);
    return EC_E_FAILED;
  }
  ecatlink::copyField(instance->redirectTarget, sizeof instance->redirectTarget, node->redirectTarget);
  if (!instance->sendPool.create() || !instance->receivePool.create()) {
    destroy(instance);
    return EC_E_NOMEMORY;
  }
  instance->socketFd = socket(AF_PACKET, SOCK_RAW | SOCK_CLOEXEC, htons(ETH_P_ALL));
  if (instance->socketFd < 0) {
    int error = errno;
    destroy(instance);
    if (error == ENOMEM || error == ENOBUFS) return EC_E_NOMEMORY;
    return (error == EACCES || error == EPERM) ? EC_E_NO_PERMISSION : EC_E_FAILED;
  }
  ifreq ifr{};
  ecatlink::copyField(ifr.ifr_name, sizeof ifr.ifr_name, instance->redirectTarget);
  if (ioctl(instance->socketFd, SIOCGIFINDEX, &ifr) != 0) {
    destroy(instance);
    return EC_E_FAILED;
  }
  sockaddr_ll address{};
  address.sll_family = AF_PACKET;
  address.sll_protocol = htons(ETH_P_ALL);
  address.sll_ifindex = ifr.ifr_ifindex;
  if (bind(instance->socketFd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    destroy(instance);
    return EC_E_FAILED;
  }
  while (IsRawFrameAvailable(instance)) {
    if (recv(instance->socketFd, instance->scratch, sizeof instance->scratch, MSG_DONTWAIT) < 0) break;
  }
  instance->forceLinkDown = params->dwForceLinkDown;
  S_instances.append(instance);
  if (handle != nullptr) {
    *handle = instance;
  }
  return EC_E_NOERROR;
}

EC_T_DWORD EcLinkClose(void* handle) {
  Instance* instance = instanceOf(handle);
  if (instance == nullptr) return EC_E_BADPARAM;
  S_instances.remove(instance);
  destroy(instance);
  return EC_E_NOERROR;
}

EC_T_DWORD sendFrame(Instance* instance, EC_T_LINK_FRAMEDESC* frame) {
  if (frame->pbyFrame == nullptr || frame->dwSize == 0) return EC_E_FAILED;
  // A frame that starts in the send pool must not reach past the pool's end
  // (bytes behind the pool would go to the wire); other buffers are the caller's.
  if (instance->sendPool.slotOf(frame->pbyFrame, 1) >= 0 &&
      instance->sendPool.slotOf(frame->pbyFrame, frame->dwSize) < 0) {
    return EC_E_BADPARAM;
  }
  memset(frame->pbyFrame, 0xFF, frame->dwSize < 6 ? frame->dwSize : 6);
  ssize_t written = send(instance->socketFd, frame->pbyFrame, frame->dwSize, 0);
  if (written < static_cast<ssize_t>(frame->dwSize)) {
    fprintf(stderr, "Socket write failed. Iface down? -> call ifconfig <dev> up: %s\n", strerror(errno));
    return EC_E_FAILED;
  }
  ecatlink::runTimeStamp(frame);
  return EC_E_NOERROR;
}

EC_T_DWORD EcLinkSendFrame(void* handle, EC_T_LINK_FRAMEDESC* frame) {
  Instance* instance = instanceOf(handle);
  if (instance == nullptr || frame == nullptr) return EC_E_BADPARAM;
  return sendFrame(instance, frame);
}

// Both frees end with their closing trace, also when they change nothing.
void EcLinkFreeSendFrame(void* handle, EC_T_LINK_FRAMEDESC* frame) {
  Instance* instance = instanceOf(handle);
  if (instance != nullptr && frame != nullptr) {
    ecatlink::releaseFrame(instance->sendPool, frame, logOf(instance), "EcLinkFreeSendFrame: free wrong address");
  }
  trace(instance != nullptr ? logOf(instance) : log(), EC_LOG_LEVEL_VERBOSE, "EcLinkFreeSendFrame.");
}

void EcLinkFreeRecvFrame(void* handle, EC_T_LINK_FRAMEDESC* frame) {
  Instance* instance = instanceOf(handle);
  if (instance != nullptr && frame != nullptr &&
      instance->receivePool.release(frame->pbyFrame, frame->dwSize) == SlotPool::Release::WrongAddress) {
    trace(logOf(instance), EC_LOG_LEVEL_ERROR, "EcLinkFreeRecvFrame: free wrong address");
  }
  trace(instance != nullptr ? logOf(instance) : log(), EC_LOG_LEVEL_VERBOSE, "EcLinkFreeRecvFrame.");
}

EC_T_DWORD EcLinkSendAndFreeFrame(void* handle, EC_T_LINK_FRAMEDESC* frame) {
  REDIRECT_CALL("EC_T_DWORD EcLinkSendAndFreeFrame(void*, EC_T_LINK_FRAMEDESC*)");
  if (instance == nullptr || frame == nullptr) return call.done(EC_E_BADPARAM);
  EC_T_DWORD result = sendFrame(instance, frame);
  EcLinkFreeSendFrame(instance, frame);
  return call.done(result);
}

EC_T_DWORD EcLinkRecvFrame(void* handle, EC_T_LINK_FRAMEDESC* frame) {
  REDIRECT_CALL("EC_T_DWORD EcLinkRecvFrame(void*, EC_T_LINK_FRAMEDESC*)");
  if (instance == nullptr || frame == nullptr) return call.done(EC_E_BADPARAM);
  frame->pbyFrame = nullptr;
  frame->dwSize = 0;
  if (!IsRawFrameAvailable(instance)) return call.done(EC_E_FAILED);
  if (upWithoutCarrier(instance)) return call.done(EC_E_UNAVAILABLE);
  uint32_t index = 0;
  uint8_t* buffer = instance->receivePool.take(0, &index);
  if (buffer == nullptr) {
    trace(logOf(instance), EC_LOG_LEVEL_ERROR, "EcLinkRecvFrame: EC_E_NOMEMORY");
    return call.done(EC_E_NOMEMORY);
  }
  // a longer frame is cut to the slot
  ssize_t got = recv(instance->socketFd, buffer, kSlotSize, MSG_DONTWAIT);
  if (got < 0) {
    instance->receivePool.markFree(index);
    return call.done(EC_E_FAILED);
  }
  frame->pbyFrame = buffer;
  frame->dwSize = static_cast<EC_T_DWORD>(got);
  return call.done(EC_E_NOERROR);
}

EC_T_DWORD EcLinkAllocSendFrame(void* handle, EC_T_LINK_FRAMEDESC* frame, EC_T_DWORD size) {
  REDIRECT_CALL("EC_T_DWORD EcLinkAllocSendFrame(void*, EC_T_LINK_FRAMEDESC*, EC_T_DWORD)");
  if (instance == nullptr || frame == nullptr || size > kSlotSize) return call.done(EC_E_BADPARAM);
  if (upWithoutCarrier(instance)) return call.done(EC_E_LINK_IS_DOWN);
  frame->pbyFrame = nullptr;
  frame->dwSize = 0;
  uint8_t* buffer = instance->sendPool.take(size);
  if (buffer == nullptr) {
    trace(logOf(instance), EC_LOG_LEVEL_ERROR, "EcLinkAllocSendFrame: EC_E_NOMEMORY");
    return call.done(EC_E_NOMEMORY);
  }
  frame->pbyFrame = buffer;
  frame->dwSize = size;
  return call.done(EC_E_NOERROR);
}

EC_T_DWORD EcLinkGetEthernetAddress(void* handle, EC_T_BYTE* mac) {
  Instance* instance = instanceOf(handle);
  if (instance == nullptr || mac == nullptr) return EC_E_BADPARAM;
  if (instance->macKnown == 0) {
    ifreq ifr{};
    ecatlink::copyField(ifr.ifr_name, sizeof ifr.ifr_name, instance->redirectTarget);
    if (ioctl(instance->socketFd, SIOCGIFHWADDR, &ifr) != 0) {
      fprintf(stderr, "EcLinkGetEthernetAddress: MAC address IOCTL failed: %s\n", strerror(errno));
      return EC_E_FAILED;
    }
    memcpy(instance->mac, ifr.ifr_hwaddr.sa_data, 6);
    instance->macKnown = 1;
  }
  memcpy(mac, instance->mac, 6);
  return EC_E_NOERROR;
}

EC_T_LINKSTATUS EcLinkGetStatus(void* handle) {
  Instance* instance = instanceOf(handle);
  if (instance == nullptr) return eLinkStatus_OK;
  return upWithoutCarrier(instance) ? eLinkStatus_DISCONNECTED : eLinkStatus_OK;
}

EC_T_DWORD EcLinkGetSpeed(void* handle, EC_T_DWORD* speed) {
  REDIRECT_CALL("EC_T_DWORD EcLinkGetSpeed(void*, EC_T_DWORD*)");
  if (instance == nullptr || speed == nullptr) return call.done(EC_E_BADPARAM);
  if (instance->forceLinkDown != 0) return call.done(EC_E_NO_LINK);
  *speed = 100;
  return call.done(EC_E_NOERROR);
}

EC_T_LINKMODE EcLinkGetMode(void* handle) {
  REDIRECT_CALL("EC_T_LINKMODE EcLinkGetMode(void*)");
  return call.done(instance != nullptr ? EcLinkMode_POLLING : 0u);
}

EC_T_DWORD ioctlRequest(void* handle, EC_T_DWORD request, EC_T_LINK_IOCTLPARMS* parms) {
  if (request == EC_LINKIOCTL_GET_IP_CORE_ITF) return ecatlink::copyFunctionTable(parms, &S_table);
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
      if (parms == nullptr || parms->pbyOutBuf == nullptr || parms->dwOutBufSize <= 5) return EC_E_BADPARAM;
      EcLinkGetEthernetAddress(instance, parms->pbyOutBuf);
      return EC_E_NOERROR;
    case EC_LINKIOCTL_SET_SYSTEM_TIME: {
      if (parms == nullptr || parms->pbyInBuf == nullptr || parms->dwInBufSize != 8) return EC_E_BADPARAM;
      CallTrace(logOf(instance), "EC_T_DWORD LinkIpCoreXdpRedirectSetSystemTime(void*, const uint64_t*)")
          .done(EC_E_NOERROR);
      return EC_E_NOERROR;
    }
    case EC_LINKIOCTL_GET_SYSTEM_TIME: {
      if (parms == nullptr || parms->pbyOutBuf == nullptr || parms->dwOutBufSize != 8) return EC_E_BADPARAM;
      CallTrace(logOf(instance), "EC_T_DWORD LinkIpCoreXdpRedirectGetSystemTime(void*, uint64_t*)")
          .done(EC_E_FAILED);
      return EC_E_FAILED;
    }
    case EC_LINKIOCTL_WAIT_SYSTEM_TIME: {
      if (parms == nullptr || parms->pbyInBuf == nullptr || parms->dwInBufSize < 8) return EC_E_BADPARAM;
      CallTrace(logOf(instance), "EC_T_DWORD LinkIpCoreXdpRedirectWaitForSystemTime(void*, const uint64_t*)")
          .done(EC_E_FAILED);
      return EC_E_FAILED;
    }
    case EC_LINKIOCTL_GET_INSTANCE:
      return ecatlink::instanceRequest(parms, instance);
    default:
      return EC_E_UNSUPPORTED_REQUEST;  // 0x24 included
  }
}

// Traced on entry and exit like every entry point; an invalid handle traces nothing.
EC_T_DWORD EcLinkIoctl(void* handle, EC_T_DWORD request, EC_T_LINK_IOCTLPARMS* parms) {
  REDIRECT_CALL("EC_T_DWORD EcLinkIoctl(void*, EC_T_DWORD, EC_T_LINK_IOCTLPARMS*)");
  (void)instance;
  return call.done(ioctlRequest(handle, request, parms));
}

}  // namespace

extern "C" {

ECATLINK_DEFINE_LAYER_EXPORTS(IpCoreXdpRedirect, S_oLogParms, discover)

}  // extern "C"
