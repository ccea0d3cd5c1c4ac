// Socket link layer "SocketApi": the master stack's frames over one raw
// packet socket bound to an ordinary Ethernet interface. Polling only, one
// instance at a time, no allocation in the frame path.
#include <arpa/inet.h>
#include <errno.h>
#include <stdarg.h>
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

#include <initializer_list>
#include <new>

#include "ecatlink/link_contract.h"
#include "link_common.h"

namespace {

using ecatlink::CallTrace;
using ecatlink::SlotPool;
using ecatlink::trace;

constexpr uint32_t kSlotSize = 2048;

struct rLINK_SOCKET_API_INTERNAL {
  EC_T_DWORD dwSignature;
  char szInterfaceName[64];
  int socketFd;
  rEMLL_LINK_PARAMS_SOCKET_API params;
  EC_T_RECEIVEFRAMECALLBACK receiveCallback;
  void* receiveContext;
  EC_T_BOOL macKnown;
  EC_T_BYTE mac[6];
  EC_T_BYTE scratch[kSlotSize];
  EC_T_DWORD keepDestination;
  SlotPool sendPool;
  SlotPool receivePool;
  rLINK_SOCKET_API_INTERNAL* prev;
  rLINK_SOCKET_API_INTERNAL* next;
};

EC_T_LOG_PARMS S_oLogParms = {3u, nullptr, nullptr, {0, 0, 0, 0}};
rLINK_SOCKET_API_INTERNAL* S_oOpenInstanceRoot = nullptr;
EC_T_DWORD S_nOpenedInstances = 0;

const EC_T_LOG_PARMS* log() { return &S_oLogParms; }

// Every message of this layer goes through the library-wide log record.
void vLinkSocketApiTrace(EC_T_DWORD severity, const char* format, ...) __attribute__((format(printf, 2, 3)));
void vLinkSocketApiTrace(EC_T_DWORD severity, const char* format, ...) {
  char text[EC_LOG_MESSAGE_SIZE];
  va_list args;
  va_start(args, format);
  vsnprintf(text, sizeof text, format, args);
  va_end(args);
  trace(log(), severity, "%s", text);
}

// A handle is trusted only when it is one of the open instances and carries
// the signature; closed and foreign handles are never dereferenced.
rLINK_SOCKET_API_INTERNAL* instanceOf(void* handle) {
  if (handle == nullptr) {
    return nullptr;
  }
  for (rLINK_SOCKET_API_INTERNAL* i = S_oOpenInstanceRoot; i != nullptr; i = i->next) {
    if (i == handle) {
      return i->dwSignature == EMLL_INSTANCE_SIGNATURE_SOCKET_API ? i : nullptr;
    }
  }
  return nullptr;
}

bool IsRawFrameAvailable(rLINK_SOCKET_API_INTERNAL* instance) { return ecatlink::frameWaiting(instance->socketFd); }

// Down only when the interface is up without carrier; unreadable flags count as up.
bool linkIsDown(rLINK_SOCKET_API_INTERNAL* instance) {
  return ecatlink::upWithoutCarrier(instance->socketFd, instance->szInterfaceName);
}

void unlinkInstance(rLINK_SOCKET_API_INTERNAL* instance) {
  if (instance->prev != nullptr) {
    instance->prev->next = instance->next;
  } else if (S_oOpenInstanceRoot == instance) {
    S_oOpenInstanceRoot = instance->next;
  }
  if (instance->next != nullptr) {
    instance->next->prev = instance->prev;
  }
  instance->prev = instance->next = nullptr;
}

void appendInstance(rLINK_SOCKET_API_INTERNAL* instance) {
  if (S_oOpenInstanceRoot == nullptr) {
    S_oOpenInstanceRoot = instance;
  } else {
    rLINK_SOCKET_API_INTERNAL* tail = S_oOpenInstanceRoot;
    while (tail->next != nullptr) {
      tail = tail->next;
    }
    tail->next = instance;
    instance->prev = tail;
  }
  ++S_nOpenedInstances;
}

void destroyInstance(rLINK_SOCKET_API_INTERNAL* instance) {
  if (instance->socketFd >= 0) {
    shutdown(instance->socketFd, SHUT_RDWR);
    close(instance->socketFd);
    instance->socketFd = -1;
  }
  instance->dwSignature = 0;
  instance->~rLINK_SOCKET_API_INTERNAL();
  free(instance);
}

EC_T_DWORD EcLinkGetEthernetAddressImpl(rLINK_SOCKET_API_INTERNAL* instance, EC_T_BYTE* mac) {
  if (!instance->macKnown) {
    ifreq ifr{};
    ecatlink::copyField(ifr.ifr_name, sizeof ifr.ifr_name, instance->szInterfaceName);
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

// ---- entry points ------------------------------------------------------

EC_T_DWORD EcLinkOpen(void* parameters, EC_T_RECEIVEFRAMECALLBACK receive, EC_T_LINK_NOTIFY, void* context,
                      void** handle) {
  static const char kSignature[] =
      "EC_T_DWORD EcLinkOpen(void*, EC_T_RECEIVEFRAMECALLBACK, EC_T_LINK_NOTIFY, void*, void**)";
  vLinkSocketApiTrace(EC_LOG_LEVEL_VERBOSE, "%s", kSignature);
  if (handle != nullptr) {
    *handle = nullptr;
  }
  auto done = [&](EC_T_DWORD result) {
    vLinkSocketApiTrace(EC_LOG_LEVEL_VERBOSE, "%s: 0x%08x", kSignature, result);
    return result;
  };
  const rEMLL_LINK_PARAMS_SOCKET_API* params = static_cast<const rEMLL_LINK_PARAMS_SOCKET_API*>(parameters);
  if (params == nullptr || params->linkParms.dwSignature != EMLL_PARAMS_SIGNATURE_SOCKET_API) {
    return done(EC_E_BADPARAM);
  }
  if (S_nOpenedInstances > 0) {
    return done(EC_E_BADPARAM);  // one instance at a time
  }
  if (params->linkParms.eLinkMode == EcLinkMode_INTERRUPT && receive == nullptr) {
    return done(EC_E_BADPARAM);
  }
  void* memory = calloc(1, sizeof(rLINK_SOCKET_API_INTERNAL));
  if (memory == nullptr) {
    return done(EC_E_NOMEMORY);
  }
  rLINK_SOCKET_API_INTERNAL* instance = new (memory) rLINK_SOCKET_API_INTERNAL{};
  instance->dwSignature = EMLL_INSTANCE_SIGNATURE_SOCKET_API;
  memcpy(&instance->params, params, sizeof instance->params);
  instance->receiveCallback = receive;
  instance->receiveContext = context;
  instance->socketFd = -1;
  ecatlink::copyField(instance->szInterfaceName, sizeof instance->szInterfaceName, params->szAdapterName);
  instance->keepDestination = params->dwKeepDestination;
  if (!instance->sendPool.create() || !instance->receivePool.create()) {
    destroyInstance(instance);
    return done(EC_E_NOMEMORY);
  }
  instance->socketFd = socket(AF_PACKET, SOCK_RAW | SOCK_CLOEXEC, htons(ETH_P_ALL));
  if (instance->socketFd < 0) {
    int error = errno;
    destroyInstance(instance);
    if (error == ENOMEM || error == ENOBUFS) {
      return done(EC_E_NOMEMORY);
    }
    return done((error == EACCES || error == EPERM) ? EC_E_NO_PERMISSION : EC_E_FAILED);
  }
  ifreq ifr{};
  ecatlink::copyField(ifr.ifr_name, sizeof ifr.ifr_name, instance->szInterfaceName);
  sockaddr_ll address{};
  bool bound = ioctl(instance->socketFd, SIOCGIFINDEX, &ifr) == 0;
  if (bound) {
    address.sll_family = AF_PACKET;
    address.sll_protocol = htons(ETH_P_ALL);
    address.sll_ifindex = ifr.ifr_ifindex;
    bound = bind(instance->socketFd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  }
  if (!bound) {
    destroyInstance(instance);
    return done(EC_E_FAILED);
  }
  while (IsRawFrameAvailable(instance)) {
    if (recv(instance->socketFd, instance->scratch, sizeof instance->scratch, MSG_DONTWAIT) < 0) {
      break;
    }
  }
  appendInstance(instance);
  if (handle != nullptr) {
    *handle = instance;
  }
  return done(EC_E_NOERROR);
}

EC_T_DWORD EcLinkClose(void* handle) {
  // The log record is the library's, so an invalid handle is traced too.
  CallTrace call(log(), "EC_T_DWORD EcLinkClose(void*)");
  rLINK_SOCKET_API_INTERNAL* instance = instanceOf(handle);
  if (instance == nullptr) {
    return call.done(EC_E_BADPARAM);
  }
  unlinkInstance(instance);
  --S_nOpenedInstances;
  destroyInstance(instance);
  return call.done(EC_E_NOERROR);
}

EC_T_DWORD sendFrame(rLINK_SOCKET_API_INTERNAL* instance, EC_T_LINK_FRAMEDESC* frame) {
  if (frame->pbyFrame == nullptr || frame->dwSize == 0) {
    return EC_E_FAILED;
  }
  // A frame in one of the layer's slots must not reach past that slot; a
  // buffer of the caller's own is the caller's to size.
  for (const SlotPool* pool : {&instance->sendPool, &instance->receivePool}) {
    int32_t slot = pool->slotOf(frame->pbyFrame, 1);
    if (slot >= 0 && frame->dwSize > kSlotSize - static_cast<uint32_t>(frame->pbyFrame - pool->slot(static_cast<uint32_t>(slot)))) {
      return EC_E_BADPARAM;
    }
  }
  if (instance->keepDestination == 0) {
    memset(frame->pbyFrame, 0xFF, frame->dwSize < 6 ? frame->dwSize : 6);
  }
  ssize_t written = send(instance->socketFd, frame->pbyFrame, frame->dwSize, 0);
  if (written < static_cast<ssize_t>(frame->dwSize)) {
    fprintf(stderr, "Socket write failed. Iface down? -> call ifconfig <dev> up: %s\n", strerror(errno));
    return EC_E_FAILED;
  }
  ecatlink::runTimeStamp(frame);
  return EC_E_NOERROR;
}

EC_T_DWORD EcLinkSendFrame(void* handle, EC_T_LINK_FRAMEDESC* frame) {
  CallTrace call(log(), "EC_T_DWORD EcLinkSendFrame(void*, EC_T_LINK_FRAMEDESC*)");
  rLINK_SOCKET_API_INTERNAL* instance = instanceOf(handle);
  if (instance == nullptr || frame == nullptr) {
    return call.done(EC_E_BADPARAM);
  }
  return call.done(sendFrame(instance, frame));
}

void freeSendFrame(rLINK_SOCKET_API_INTERNAL* instance, EC_T_LINK_FRAMEDESC* frame) {
  vLinkSocketApiTrace(EC_LOG_LEVEL_VERBOSE, "EcLinkFreeSendFrame...");
  ecatlink::releaseFrame(instance->sendPool, frame, log(), "EcLinkFreeSendFrame: free wrong address");
  vLinkSocketApiTrace(EC_LOG_LEVEL_VERBOSE, "EcLinkFreeSendFrame.");
}

EC_T_DWORD EcLinkSendAndFreeFrame(void* handle, EC_T_LINK_FRAMEDESC* frame) {
  CallTrace call(log(), "EC_T_DWORD EcLinkSendAndFreeFrame(void*, EC_T_LINK_FRAMEDESC*)");
  rLINK_SOCKET_API_INTERNAL* instance = instanceOf(handle);
  if (instance == nullptr || frame == nullptr) {
    return call.done(EC_E_BADPARAM);
  }
  EC_T_DWORD result = sendFrame(instance, frame);
  freeSendFrame(instance, frame);
  return call.done(result);
}

EC_T_DWORD EcLinkRecvFrame(void* handle, EC_T_LINK_FRAMEDESC* frame) {
  vLinkSocketApiTrace(EC_LOG_LEVEL_VERBOSE, "EcLinkRecvFrame...");
  EC_T_DWORD result = EC_E_NOERROR;
  rLINK_SOCKET_API_INTERNAL* instance = instanceOf(handle);
  if (instance == nullptr || frame == nullptr) {
    result = EC_E_BADPARAM;
  } else {
    frame->pbyFrame = nullptr;
    frame->dwSize = 0;
    if (!IsRawFrameAvailable(instance)) {
      result = EC_E_FAILED;
    } else if (linkIsDown(instance)) {
      result = EC_E_UNAVAILABLE;
    } else {
      uint32_t index = 0;
      uint8_t* buffer = instance->receivePool.take(0, &index);
      if (buffer == nullptr) {
        vLinkSocketApiTrace(EC_LOG_LEVEL_ERROR, "EcLinkRecvFrame: EC_E_NOMEMORY");
        result = EC_E_NOMEMORY;
      } else {
        // A longer frame is cut to the slot by the socket itself.
        ssize_t got = recv(instance->socketFd, buffer, kSlotSize, MSG_DONTWAIT);
        if (got <= 0) {
          instance->receivePool.markFree(index);
          result = EC_E_FAILED;
        } else {
          frame->pvContext = nullptr;
          frame->pbyFrame = buffer;
          frame->dwSize = static_cast<EC_T_DWORD>(got);
        }
      }
    }
  }
  vLinkSocketApiTrace(EC_LOG_LEVEL_VERBOSE, "EcLinkRecvFrame: 0x%08x", result);
  return result;
}

EC_T_DWORD EcLinkAllocSendFrame(void* handle, EC_T_LINK_FRAMEDESC* frame, EC_T_DWORD size) {
  vLinkSocketApiTrace(EC_LOG_LEVEL_VERBOSE, "EcLinkAllocSendFrame...");
  EC_T_DWORD result = EC_E_NOERROR;
  rLINK_SOCKET_API_INTERNAL* instance = instanceOf(handle);
  if (instance == nullptr || frame == nullptr || size > kSlotSize) {
    result = EC_E_BADPARAM;
  } else if (linkIsDown(instance)) {
    result = EC_E_LINK_IS_DOWN;
  } else {
    frame->pbyFrame = nullptr;
    frame->dwSize = 0;
    uint8_t* buffer = instance->sendPool.take(size);
    if (buffer == nullptr) {
      vLinkSocketApiTrace(EC_LOG_LEVEL_ERROR, "EcLinkAllocSendFrame: EC_E_NOMEMORY");
      result = EC_E_NOMEMORY;
    } else {
      frame->pbyFrame = buffer;
      frame->dwSize = size;
    }
  }
  vLinkSocketApiTrace(EC_LOG_LEVEL_VERBOSE, "EcLinkAllocSendFrame: 0x%08x", result);
  return result;
}

void EcLinkFreeSendFrame(void* handle, EC_T_LINK_FRAMEDESC* frame) {
  rLINK_SOCKET_API_INTERNAL* instance = instanceOf(handle);
  if (instance == nullptr || frame == nullptr) {
    vLinkSocketApiTrace(EC_LOG_LEVEL_VERBOSE, "EcLinkFreeSendFrame...");
    vLinkSocketApiTrace(EC_LOG_LEVEL_VERBOSE, "EcLinkFreeSendFrame.");
    return;
  }
  freeSendFrame(instance, frame);
}

void EcLinkFreeRecvFrame(void* handle, EC_T_LINK_FRAMEDESC* frame) {
  vLinkSocketApiTrace(EC_LOG_LEVEL_VERBOSE, "EcLinkFreeRecvFrame...");
  rLINK_SOCKET_API_INTERNAL* instance = instanceOf(handle);
  if (instance != nullptr && frame != nullptr &&
      instance->receivePool.release(frame->pbyFrame, frame->dwSize) == SlotPool::Release::WrongAddress) {
    vLinkSocketApiTrace(EC_LOG_LEVEL_ERROR, "EcLinkFreeRecvFrame: free wrong address");
  }
  vLinkSocketApiTrace(EC_LOG_LEVEL_VERBOSE, "EcLinkFreeRecvFrame.");
}

EC_T_DWORD EcLinkGetEthernetAddress(void* handle, EC_T_BYTE* mac) {
  CallTrace call(log(), "EC_T_DWORD EcLinkGetEthernetAddress(void*, EC_T_BYTE*)");
  rLINK_SOCKET_API_INTERNAL* instance = instanceOf(handle);
  if (instance == nullptr || mac == nullptr) {
    return call.done(EC_E_BADPARAM);
  }
  return call.done(EcLinkGetEthernetAddressImpl(instance, mac));
}

EC_T_LINKSTATUS EcLinkGetStatus(void* handle) {
  CallTrace call(log(), "EC_T_LINKSTATUS EcLinkGetStatus(void*)");
  rLINK_SOCKET_API_INTERNAL* instance = instanceOf(handle);
  if (instance != nullptr && linkIsDown(instance)) {
    return call.done(eLinkStatus_DISCONNECTED);
  }
  return call.done(eLinkStatus_OK);
}

EC_T_DWORD EcLinkGetSpeed(void* handle, EC_T_DWORD* speed) {
  CallTrace call(log(), "EC_T_DWORD EcLinkGetSpeed(void*, EC_T_DWORD*)");
  if (instanceOf(handle) == nullptr || speed == nullptr) {
    return call.done(EC_E_BADPARAM);
  }
  *speed = 100;
  return call.done(EC_E_NOERROR);
}

EC_T_LINKMODE EcLinkGetMode(void* handle) {
  CallTrace call(log(), "EC_T_LINKMODE EcLinkGetMode(void*)");
  return call.done(instanceOf(handle) != nullptr ? EcLinkMode_POLLING : 0u);
}

EC_T_DWORD ioctlRequest(void* handle, EC_T_DWORD request, EC_T_LINK_IOCTLPARMS* parms);

EC_T_DWORD EcLinkIoctl(void* handle, EC_T_DWORD request, EC_T_LINK_IOCTLPARMS* parms) {
  CallTrace call(log(), "EC_T_DWORD EcLinkIoctl(void*, EC_T_DWORD, EC_T_LINK_IOCTLPARMS*)");
  return call.done(ioctlRequest(handle, request, parms));
}

EC_T_DWORD ioctlRequest(void* handle, EC_T_DWORD request, EC_T_LINK_IOCTLPARMS* parms) {
  rLINK_SOCKET_API_INTERNAL* instance = instanceOf(handle);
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
      if (parms == nullptr || parms->pbyOutBuf == nullptr || parms->dwOutBufSize < 6) {
        return EC_E_BADPARAM;
      }
      EcLinkGetEthernetAddressImpl(instance, parms->pbyOutBuf);  // 0 even when the read failed
      return EC_E_NOERROR;
    default:
      return EC_E_UNSUPPORTED_REQUEST;
  }
}

}  // namespace

extern "C" {

LINK_EXPORT EC_T_LOG_PARMS* G_pLinkSocketApiLogParms = &S_oLogParms;

LINK_EXPORT void vLinkSocketApiSetLogParams(void* logParameters) {
  if (logParameters != nullptr) {
    memcpy(&S_oLogParms, logParameters, sizeof S_oLogParms);
  }
}

LINK_EXPORT EC_T_DWORD emllRegisterSocketApi(rEMLL_LINK_DRV_DESC* descriptor, EC_T_DWORD size) {
  if (!ecatlink::descriptorValid(descriptor, size)) {
    return EC_E_BADPARAM;
  }
  ECATLINK_FILL_DESCRIPTOR(descriptor);
  vLinkSocketApiSetLogParams(&descriptor->LogParms);
  return EC_E_NOERROR;
}

LINK_EXPORT EC_T_DWORD LinkRegisterSocketApi(rEMLL_LINK_DRV_DESC* descriptor, EC_T_DWORD size)
    __attribute__((alias("emllRegisterSocketApi")));

}  // extern "C"
