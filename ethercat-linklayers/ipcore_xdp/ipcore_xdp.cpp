// AF_XDP link layer "IpCoreXdp" of the master IP core: frames through an
// AF_XDP socket on queue 0 of the IP core's network interface, each behind a
// 16-byte IP-core header; everything else as private requests to the IP-core
// driver. UMEM and socket come from libxdp, the rings are used inline.
#include <arpa/inet.h>
#include <errno.h>
#include <fcntl.h>
#include <linux/if_ether.h>
#include <linux/if_packet.h>
#include <net/if.h>
#include <poll.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>
#include <xdp/xsk.h>

#include <atomic>
#include <memory>
#include <new>

#include "ecatlink/ipcore_driver.h"
#include "ecatlink/link_contract.h"
#include "ecatlink/link_os.h"
#include "link_common.h"
#include "link_slots.h"

namespace {

using ecatlink::CallTrace;
using ecatlink::trace;

// Runs link instances on IP-core network interfaces and offers a table of extra IP-core functions.
// openInstance checks the parameters, builds UMEM, rings, descriptors and buffer pools and then
// enters the instance in S_instances, after which calls find it from their handle through
// instanceOf. A sent frame is copied from the caller's buffer, behind a header made from its
// descriptor, into the UMEM frame belonging to its transmit ring position. A received frame is
// copied out of the UMEM into a receive-pool slot, and its UMEM frame returns to the fill ring.
// The cached link status, forced link-down flag, send threshold and statistics are shared between
// the frame path and the table functions. destroy releases everything, both on close and after an
// open that stopped midway.
constexpr const char* kLinkLayerName = "IpCoreXdp";
// 1 MiB makes 256 frames of 4096 bytes. The lower 128 belong to the transmit ring and the upper
// 128 to the fill ring, so changing this size, kFrameSize, kRingSize or kReceiveBase means
// changing the others with it.
constexpr uint64_t kUmemSize = 0x100000;
constexpr uint32_t kFrameSize = 4096;
// Used for all four rings; ring sizes in AF_XDP must be powers of two. sendFrame also takes ring
// positions modulo this value to choose a UMEM frame.
constexpr uint32_t kRingSize = 128;
constexpr uint64_t kReceiveBase = 0x80000;  // receive frames: the upper half
constexpr uint32_t kHeaderSize = 16;
// Limit for the frame without the IP-core header. With the 16 header bytes at most 1534 bytes go
// into a 4096-byte UMEM frame, and 1518 also fits the 11-bit length field of the header.
constexpr uint32_t kLargestFrame = 1518;
// Equals kFrameSize, the size of one pool slot, so a buffer of the largest permitted size fills
// its slot exactly. A larger value would let an allocation clear bytes of the following slot.
constexpr uint32_t kLargestBuffer = 4096;
constexpr uint32_t kSendSlots = 128;
constexpr uint32_t kReceiveSlots = 128;
constexpr uint32_t kWatchdogSlots = 256;
// The 30 years from 1970 to 2000 have 10957 days of 86400 seconds. It converts between the Unix
// time of a PTP clock and the nanoseconds since 2000 that the system time functions exchange.
constexpr uint64_t kSecondsFrom1970To2000 = 946684800ull;

// Bookkeeping for one pool buffer. Only dwInUse decides whether the slot is free; signature and
// index are written once by create and identify the record that a descriptor's pvContext points
// at.
struct SlotRecord {
  EC_T_DWORD dwSignature;
  EC_T_DWORD dwInUse;
  EC_T_DWORD dwIndex;
};

// A pool of N equal buffers with their slot records and the next slot to
// look at; the frame descriptor's private field points at the record of the
// buffer it holds.
template <uint32_t N>
struct XdpPool {
  static constexpr uint32_t slots = N;
  uint8_t* block = nullptr;
  SlotRecord* records = nullptr;
  uint32_t next = 0;

  // Records come zeroed from calloc, so every slot starts free. When one of the two allocations
  // fails, the other stays in place for destroy, which openInstance reaches through failOpen.
  bool create() {
    block = static_cast<uint8_t*>(calloc(N, kFrameSize));
    records = static_cast<SlotRecord*>(calloc(N, sizeof(SlotRecord)));
    if (block == nullptr || records == nullptr) return false;
    for (uint32_t i = 0; i < N; ++i) {
      records[i].dwSignature = EMLL_INSTANCE_SIGNATURE_IP_CORE_XDP;
      records[i].dwIndex = i;
    }
    return true;
  }
  // Works after a partial create and when called twice, since free accepts null and both pointers
  // are cleared. Frames still held by a caller become invalid here.
  void destroy() {
    free(block);
    free(records);
    block = nullptr;
    records = nullptr;
  }
  // Looks at every slot from next on, advancing next past busy ones.
  int32_t take() {
    // next stays on the slot just taken and moves on only when a later call finds it busy. With
    // slots 0 and 1 busy and next at 0, the call steps to 2 and takes it; if 2 is freed before the
    // next call, it is taken again. When all slots are busy, next has gone full circle and -1 is
    // returned.
    for (uint32_t tried = 0; tried < slots; ++tried) {
      if (records[next].dwInUse == 0) {
        records[next].dwInUse = 1;
        return static_cast<int32_t>(next);
      }
      next = (next + 1) % slots;
    }
    return -1;
  }
  uint8_t* buffer(uint32_t index) const { return block + static_cast<size_t>(index) * kFrameSize; }
  // The slot the frame lies in with its whole size, or -1.
  int32_t slotOf(const uint8_t* frame, uint32_t size) const {
    // A null block means the pool has not been created or is destroyed, and a null frame comes
    // from a descriptor without a buffer; both count as a foreign address.
    if (block == nullptr || frame == nullptr) return -1;
    uintptr_t start = reinterpret_cast<uintptr_t>(block);
    uintptr_t end = start + static_cast<uintptr_t>(slots) * kFrameSize;
    uintptr_t at = reinterpret_cast<uintptr_t>(frame);
    // Comparing size with the bytes left up to the end of the block avoids the overflow that at +
    // size could have. An address inside a slot is accepted too: block + 4196 gives 4196 / 4096 =
    // slot 1.
    if (at < start || at >= end || size > end - at) return -1;
    return static_cast<int32_t>((at - start) / kFrameSize);
  }
};

// The threaded interrupts of one class.
struct IrqList {
  // entries is null exactly while count is 0, apart from the moments when readThreadedIrqInfos is
  // filling the list. The memory belongs to the instance and is freed in destroy.
  EC_T_ECM_IP_CORE_THREADED_IRQ_INFO* entries;
  EC_T_DWORD count;
};

// Allocated with calloc and not constructed as a whole; only the pools get their initializers
// through placement new. A new member that must not start as zero therefore has to be set in
// openInstance, and one that owns something has to be released in destroy.
struct EC_T_ECM_IP_CORE_AF_XDP_INTERNAL {
  EC_T_DWORD dwSignature;
  rEMLL_LINK_PARAMS_ECM_IP_CORE params;
  EC_T_RECEIVEFRAMECALLBACK receiveCallback;
  void* receiveContext;
  // Points to the name part of the interface path and is taken from the copy in params, so it is
  // valid only as long as the instance.
  const char* interfaceName;
  // 1 or larger after opening, as a configured 0 is turned into 1. All later decisions only ask
  // whether it is above 1, so every larger value selects the second port.
  EC_T_DWORD port;
  EC_T_BYTE mac[6];
  // Start of the mapping, or null while there is none. The mapping has to outlast both the UMEM
  // object and the socket, which use its memory.
  void* umemArea;
  uint64_t umemSize;
  // 0, the state after opening, stands for nothing cached yet. It is refreshed by an uncached
  // status query, which is what an empty receive poll makes, and EcLinkAllocSendFrame refuses
  // frames on the basis of it.
  EC_T_LINKSTATUS cachedStatus;
  xsk_umem_config umemConfig;
  xsk_ring_prod fill;
  xsk_ring_cons completion;
  xsk_umem* umem;
  uint8_t* umemBase;  // frame access
  xsk_socket_config socketConfig;
  // The three plain descriptors are -1 while closed, because 0 is a valid descriptor. Each one has
  // a text beside it that the resource functions report and that is empty while the resource is
  // closed.
  int rawFd;
  char rawText[512];
  int carrierFd;
  char carrierText[512];
  int ptpFd;
  char ptpText[512];
  xsk_ring_cons rx;
  xsk_ring_prod tx;
  xsk_socket* xsk;
  XdpPool<kWatchdogSlots> watchdogPool;
  XdpPool<kSendSlots> sendPool;
  XdpPool<kReceiveSlots> receivePool;
  // When nonzero, sendFrame drops frames but reports success, and the speed functions report no
  // link. The carrier status itself is not changed by it.
  EC_T_DWORD forceLinkDown;
  // When nonzero, sendThresholdTime replaces the frame's own time in every transmit header.
  EC_T_DWORD sendThresholdState;
  EC_T_UINT64 sendThresholdTime;
  EC_T_DWORD statisticsState;
  EC_T_ECM_IP_CORE_LINK_LAYER_STATISTICS statistics;
  IrqList irqs1;
  IrqList irqs2;
  IrqList irqs0;
  // Links used while the instance is a member of S_instances.
  EC_T_ECM_IP_CORE_AF_XDP_INTERNAL* prev;
  EC_T_ECM_IP_CORE_AF_XDP_INTERNAL* next;
};
using Instance = EC_T_ECM_IP_CORE_AF_XDP_INTERNAL;

#pragma pack(push, 1)
// Placed directly in front of each frame, so its layout must stay packed and 16 bytes long.
// Received frames carry a header of the same size, of which EcLinkRecvFrame reads the length in
// the first two bytes and the time in the last eight.
struct EC_T_ECM_IP_CORE_AF_XDP_IP_CORE_TX_HEADER {
  // Bits 0 to 10 hold the frame length, 0x1000 or 0x2000 chooses the port, and 0x8000 is set in
  // every header built here.
  uint16_t lengthAndPort;
  uint16_t reserved;
  // Low byte: the descriptor's extra byte. The bits from 8 up hold the encoded width, 0 to 3.
  uint16_t extraAndWidth;
  uint16_t position;
  uint64_t sendTime;
};
#pragma pack(pop)
static_assert(sizeof(EC_T_ECM_IP_CORE_AF_XDP_IP_CORE_TX_HEADER) == 16, "transmit header");

// Has to stand behind the Instance type and in front of the functions below, which rely on
// instanceOf to turn a handle into an Instance or into null.
ECATLINK_DEFINE_INTERFACE_LAYER_STATE(Instance, EMLL_INSTANCE_SIGNATURE_IP_CORE_XDP)

const EC_T_LOG_PARMS* logOf(const Instance* instance) { return &instance->params.linkParms.LogParms; }

// The AF_XDP socket's descriptor, -1 while there is none.
int xskFdOf(const Instance* instance) { return instance->xsk != nullptr ? xsk_socket__fd(instance->xsk) : -1; }

// Classes other than 1 and 2 all lead to irqs0. Callers therefore check the range first, or a
// class such as 7 would be treated as class 0.
IrqList& irqList(Instance* instance, uint32_t irqClass) {
  return irqClass == 1 ? instance->irqs1 : irqClass == 2 ? instance->irqs2 : instance->irqs0;
}

// The identification list ends with a null pointer, so a further spelling has to be inserted
// before it.
void LinkIpCoreXdpBuildInterfaceInfoList() {
  static const char* const kIdentifications[] = {"EcmIPCore", "EcmIpCore", nullptr};
  ecatlink::DiscoveryRules rules{false, false, kIdentifications, false};
  ecatlink::discoverOnce(&S_interfaces, &S_discovered, rules);
}

// One private request to the IP-core driver; a null socket asks on a fresh
// packet socket of its own.
EC_T_DWORD LinkIpCoreXdpIoCtlWrapper(const int* socket, const char* interface, EC_T_DWORD request,
                                     EC_T_DWORD argument, void* input, size_t inputSize, void* output,
                                     size_t outputSize, size_t* bytesReturned) {
  return ecatlink::driverRequest(socket, interface, request, argument, input, inputSize, output, outputSize,
                                 bytesReturned);
}

// Common path for driver requests whose answer length is of no interest. It uses the AF_XDP
// socket's descriptor when there is one and otherwise passes null. The const_cast only fits the
// wrapper's signature, which has one pointer type for all inputs.
EC_T_DWORD request(Instance* instance, uint32_t number, uint32_t argument, const void* input, size_t inputSize,
                   void* output, size_t outputSize) {
  size_t returned = 0;
  const int fd = xskFdOf(instance);
  return LinkIpCoreXdpIoCtlWrapper(fd >= 0 ? &fd : nullptr, instance->interfaceName, number, argument,
                                   const_cast<void*>(input), inputSize, output, outputSize, &returned);
}

// 1 when the interface is driven by the IP-core network driver.
EC_T_DWORD LinkIpCoreXdpCheckDriver(const char* interfacePath) {
  return ecatlink::driverCheck(interfacePath, false) ? 1u : 0u;
}

const char* LinkIpCoreXdpGetInstanceNamePtr(const char* path) { return ecatlink::nameBehindLastSlash(path); }

[[maybe_unused]] void LinkIpCoreXdpRemoveNewLineAtEndOfString(char* text) { ecatlink::removeTrailingNewlines(text); }

// The instance check here lets callers such as LinkIpCoreXdpGetWatchdogInfo pass on the result of
// instanceOf without a check of their own.
EC_T_DWORD LinkIpCoreXdpIoCtlGetUint32(Instance* instance, uint32_t reg, EC_T_DWORD* value) {
  if (instance == nullptr || value == nullptr) return EC_E_BADPARAM;
  return request(instance, ECM_DRV_READ_REGISTER, reg, nullptr, 0, value, sizeof *value);
}

EC_T_DWORD LinkIpCoreXdpIoCtlSetUint32(Instance* instance, uint32_t reg, EC_T_DWORD value) {
  if (instance == nullptr) return EC_E_BADPARAM;
  return request(instance, ECM_DRV_WRITE_REGISTER, reg, &value, sizeof value, nullptr, 0);
}

// Shared by normal and watchdog frames. For a 60-byte frame on port 1 the first word is 0x3C +
// 0x1000 + 0x8000 = 0x903C, and on port 2 it is 0xA03C. Width code 4 and extra byte 8 give 0x0208
// in the third word.
EC_T_DWORD LinkIpCoreXdpFrameDescToTxHeader(const Instance* instance, const EC_T_LINK_FRAMEDESC* frame,
                                            EC_T_ECM_IP_CORE_AF_XDP_IP_CORE_TX_HEADER* header) {
  if (instance == nullptr || frame == nullptr || header == nullptr) return EC_E_BADPARAM;
  uint16_t width = 0;
  // Only 0, 2, 4 and 8 have an encoding. Any other code is refused before the header is touched,
  // and the frame is then not sent.
  switch (frame->wWidthCode) {
    case 0: width = 0; break;
    case 2: width = 1; break;
    case 4: width = 2; break;
    case 8: width = 3; break;
    default: return EC_E_BADPARAM;
  }
  // Sets the reserved word to zero, which no later line writes.
  memset(header, 0, sizeof *header);
  header->lengthAndPort = static_cast<uint16_t>((frame->dwSize & 0x7FFu) | (instance->port > 1 ? 0x2000u : 0x1000u) | 0x8000u);
  header->extraAndWidth = static_cast<uint16_t>((frame->dwExtraByte & 0xFFu) | (width << 8));
  header->position = frame->wFramePosition;
  // The threshold has priority over the descriptor's time while it is switched on, even if the
  // threshold time is 0.
  header->sendTime = instance->sendThresholdState != 0 ? instance->sendThresholdTime : frame->qwFrameTime;
  return EC_E_NOERROR;
}

// ---- link status --------------------------------------------------------

EC_T_LINKSTATUS LinkIpCoreXdpGetStatusOsCarrier(Instance* instance) {
  char c = 0;
  // pread at offset 0 reads the attribute afresh on each call through the same descriptor, with no
  // seek or reopening. A closed descriptor or a failed read gives UNDEFINED and not a disconnect,
  // so that a missing answer does not block sending.
  if (instance->carrierFd < 0 || pread(instance->carrierFd, &c, 1, 0) != 1) return eLinkStatus_UNDEFINED;
  if (c == '1') return eLinkStatus_OK;
  if (c == '0') return eLinkStatus_DISCONNECTED;
  return eLinkStatus_UNDEFINED;
}

EC_T_LINKSTATUS LinkIpCoreXdpGetStatusInternal(Instance* instance, bool useCache) {
  // With useCache a known status is returned without a system call, however old it is. Without it
  // the carrier is read and the cache replaced, so the receive path decides how fresh the status
  // seen by EcLinkGetStatus and EcLinkAllocSendFrame is.
  if (useCache && instance->cachedStatus != 0) return instance->cachedStatus;
  instance->cachedStatus = LinkIpCoreXdpGetStatusOsCarrier(instance);
  return instance->cachedStatus;
}

// The frame path reads the carrier only; these read the link another way,
// for diagnosis.

// The port's 2-bit link code of IP-core register 0x118.
EC_T_DWORD LinkIpCoreXdpRawLinkCode(Instance* instance, EC_T_DWORD* code) {
  EC_T_DWORD reg = 0;
  const EC_T_DWORD result = LinkIpCoreXdpIoCtlGetUint32(instance, 0x118, &reg);
  // Port 1 uses bits 24 and 25, port 2 bits 26 and 27. A register value of 0x0E000000 gives code 2
  // for port 1 and code 3 for port 2. On a failed read the caller's code stays as it was.
  if (result == EC_E_NOERROR) *code = (reg >> (instance->port > 1 ? 26 : 24)) & 0x3u;
  return result;
}

[[maybe_unused]] EC_T_LINKSTATUS LinkIpCoreXdpGetStatusRaw(Instance* instance) {
  EC_T_DWORD code = 0;
  if (LinkIpCoreXdpRawLinkCode(instance, &code) != EC_E_NOERROR) return eLinkStatus_UNDEFINED;
  return (code == 0 || instance->forceLinkDown != 0) ? eLinkStatus_DISCONNECTED : eLinkStatus_OK;
}

EC_T_DWORD LinkIpCoreXdpDriverLinkCode(Instance* instance, uint32_t* code) {
  return request(instance, ECM_DRV_GET_LINK_CODE, 0, nullptr, 0, code, sizeof *code);
}

[[maybe_unused]] EC_T_LINKSTATUS LinkIpCoreXdpGetStatusDriverCached(Instance* instance) {
  uint32_t code = 0;
  if (LinkIpCoreXdpDriverLinkCode(instance, &code) != EC_E_NOERROR) return eLinkStatus_UNDEFINED;
  if (instance->forceLinkDown != 0 || code == 0) return eLinkStatus_DISCONNECTED;
  // Codes 1 to 3 are the valid link codes; anything above is not taken for a link.
  return code <= 3 ? eLinkStatus_OK : eLinkStatus_UNDEFINED;
}

EC_T_LINKSTATUS LinkIpCoreXdpGetStatusOsIoCtl(Instance* instance) {
  ifreq flags{};
  // The structure is zeroed and one byte less than the field is copied, so the name is terminated
  // even when it fills the field.
  strncpy(flags.ifr_name, instance->interfaceName, IFNAMSIZ - 1);
  if (instance->rawFd < 0 || ioctl(instance->rawFd, SIOCGIFFLAGS, &flags) != 0) return eLinkStatus_UNDEFINED;
  const bool down = (flags.ifr_flags & IFF_UP) != 0 && (flags.ifr_flags & IFF_RUNNING) == 0;
  return down ? eLinkStatus_DISCONNECTED : eLinkStatus_OK;
}

[[maybe_unused]] EC_T_DWORD LinkIpCoreXdpGetSpeedRaw(Instance* instance, EC_T_DWORD* speed) {
  if (speed == nullptr) return EC_E_BADPARAM;
  if (instance->forceLinkDown != 0) return EC_E_NO_LINK;
  EC_T_DWORD code = 0;
  const EC_T_DWORD result = LinkIpCoreXdpRawLinkCode(instance, &code);
  if (result != EC_E_NOERROR) return result;
  // Indexed by the 2-bit link code, in Mbit/s. The mask in LinkIpCoreXdpRawLinkCode keeps the
  // index within the four entries; code 0 is sorted out before the table is used.
  static const EC_T_DWORD kSpeeds[4] = {0, 10, 100, 1000};
  if (code == 0) return EC_E_NO_LINK;
  *speed = kSpeeds[code];
  return EC_E_NOERROR;
}

[[maybe_unused]] EC_T_DWORD LinkIpCoreXdpGetSpeedDriverCached(Instance* instance, EC_T_DWORD* speed) {
  uint32_t code = 0;
  if (instance->forceLinkDown != 0 || LinkIpCoreXdpDriverLinkCode(instance, &code) != EC_E_NOERROR || code < 1 ||
      code > 3) {
    return EC_E_NO_LINK;
  }
  *speed = 100;
  return EC_E_NOERROR;
}

[[maybe_unused]] EC_T_DWORD LinkIpCoreXdpGetSpeedOsIoCtl(Instance* instance, EC_T_DWORD* speed) {
  if (instance->forceLinkDown != 0 || LinkIpCoreXdpGetStatusOsIoCtl(instance) != eLinkStatus_OK) return EC_E_NO_LINK;
  *speed = 100;
  return EC_E_NOERROR;
}

// Reads the carrier directly and leaves the cached status alone. The speed is a fixed 100 whenever
// the carrier is on, and on EC_E_NO_LINK the caller's value is not written.
EC_T_DWORD LinkIpCoreXdpGetSpeedOsCarrier(Instance* instance, EC_T_DWORD* speed) {
  if (instance->forceLinkDown != 0 || LinkIpCoreXdpGetStatusOsCarrier(instance) != eLinkStatus_OK) return EC_E_NO_LINK;
  *speed = 100;
  return EC_E_NOERROR;
}

// ---- resources ------------------------------------------------------------

void closeResource(int* fd, char* text) {
  // The test keeps a descriptor that was never opened away from close. With the reset to -1, a
  // second call has no effect.
  if (*fd >= 0) close(*fd);
  *fd = -1;
  text[0] = '\0';
}

// Each Create returns 1 when the resource is open, 0 otherwise; each Delete
// leaves it closed with an empty resource text.
EC_T_DWORD LinkIpCoreXdpCreateAfXdpSocket(Instance* instance) {
  // Defaults are set first and LinkOsGetXdpFlags may then replace them.
  EC_T_DWORD xdpFlags = LINK_OS_DEFAULT_XDP_FLAGS, bindFlags = LINK_OS_DEFAULT_BIND_FLAGS;
  LinkOsGetXdpFlags(&xdpFlags, &bindFlags);
  instance->socketConfig.rx_size = kRingSize;
  instance->socketConfig.tx_size = kRingSize;
  // With no flag set here, libxdp installs its own XDP program, which redirects the queue's frames
  // to this socket.
  instance->socketConfig.libxdp_flags = 0;
  instance->socketConfig.xdp_flags = xdpFlags;
  instance->socketConfig.bind_flags = static_cast<uint16_t>(bindFlags);
  // Needs the UMEM from openInstance and fills in the rx and tx rings that the frame path uses.
  // The 0 is the queue number.
  if (xsk_socket__create(&instance->xsk, instance->interfaceName, 0, instance->umem, &instance->rx, &instance->tx,
                         &instance->socketConfig) != 0) {
    // A null pointer is the sign for no socket: xskFdOf then gives -1, requests do without it, and
    // deletion is skipped.
    instance->xsk = nullptr;
    return 0;
  }
  char device[40] = {};
  ecatlink::copyField(device, sizeof device, instance->interfaceName);
  // If this option is refused, 0 is returned although the socket exists. openInstance then calls
  // failOpen, and destroy deletes it.
  return setsockopt(xskFdOf(instance), SOL_SOCKET, SO_BINDTODEVICE, device, sizeof device) == 0 ? 1u : 0u;
}

// The rings point into memory that libxdp unmaps when the socket is deleted, so they are cleared
// afterwards and must not be used again.
void LinkIpCoreXdpDeleteAfXdpSocket(Instance* instance) {
  if (instance->xsk != nullptr) xsk_socket__delete(instance->xsk);
  instance->xsk = nullptr;
  memset(&instance->rx, 0, sizeof instance->rx);
  memset(&instance->tx, 0, sizeof instance->tx);
  memset(&instance->socketConfig, 0, sizeof instance->socketConfig);
}

EC_T_DWORD LinkIpCoreXdpCreateRawSocket(Instance* instance) {
  instance->rawFd = socket(AF_PACKET, SOCK_RAW | SOCK_CLOEXEC, htons(ECM_IP_CORE_ETHERTYPE));
  // Only creating the socket decides about success. If the interface index cannot be found, the
  // socket stays unbound and still serves the flag query in LinkIpCoreXdpGetStatusOsIoCtl.
  if (instance->rawFd < 0) return 0;
  ifreq ifr{};
  ecatlink::copyField(ifr.ifr_name, sizeof ifr.ifr_name, instance->interfaceName);
  if (ioctl(instance->rawFd, SIOCGIFINDEX, &ifr) == 0) {
    sockaddr_ll address{};
    address.sll_family = AF_PACKET;
    address.sll_protocol = htons(ECM_IP_CORE_ETHERTYPE);
    address.sll_ifindex = ifr.ifr_ifindex;
    bind(instance->rawFd, reinterpret_cast<sockaddr*>(&address), sizeof address);  // result not checked
  }
  ecatlink::copyField(instance->rawText, sizeof instance->rawText, instance->interfaceName);
  return 1;
}

void LinkIpCoreXdpDeleteRawSocket(Instance* instance) { closeResource(&instance->rawFd, instance->rawText); }

EC_T_DWORD LinkIpCoreXdpCreateCarrierFd(Instance* instance) {
  // The 16 extra bytes leave room for "/carrier" and the terminator behind the longest path. The
  // file then stays open for the life of the instance, so a status query costs one read.
  char carrier[EMLL_IP_CORE_PATH_LEN + 16];
  snprintf(carrier, sizeof carrier, "%s/carrier", instance->params.szInterfacePath);
  instance->carrierFd = ecatlink::openPlatform(carrier, O_RDONLY);
  if (instance->carrierFd < 0) return 0;
  ecatlink::copyField(instance->carrierText, sizeof instance->carrierText, instance->params.szInterfacePath);
  return 1;
}

void LinkIpCoreXdpDeleteCarrierFd(Instance* instance) { closeResource(&instance->carrierFd, instance->carrierText); }

void LinkIpCoreXdpDeletePtpFd(Instance* instance) { closeResource(&instance->ptpFd, instance->ptpText); }

EC_T_DWORD LinkIpCoreXdpCreatePtpFd(Instance* instance) {
  // The lambda is used as a plain callback and cannot capture anything, so it gets the instance
  // and the search state through the context pointer.
  struct Search {
    Instance* instance;
    bool found;  // the first clock of the interface was seen, opened or not
  } search{instance, false};
  ecatlink::listSorted(
      "/sys/class/ptp",
      [](const char* entry, void* context) {
        Search* s = static_cast<Search*>(context);
        // The callback cannot stop the listing; once a clock has matched, the remaining entries
        // are skipped here.
        if (s->found) return;
        char path[512];
        snprintf(path, sizeof path, "/sys/class/ptp/%s/clock_name", entry);
        char name[256];
        if (ecatlink::readFile(path, name, 255) < 0) return;
        size_t length = strlen(s->instance->interfaceName);
        // Only the length of the interface name is compared, so text behind it, such as a line
        // end, does not prevent a match. An empty interface name would match every clock and is
        // excluded.
        if (length == 0 || strncmp(name, s->instance->interfaceName, length) != 0) return;
        char device[512];
        snprintf(device, sizeof device, "/dev/%s", entry);
        // Set before the device is opened: if opening fails, no other clock is tried, ptpFd stays
        // -1 and the system time functions use driver requests instead.
        s->found = true;
        int fd = ecatlink::openPlatform(device, O_RDWR);
        if (fd < 0) return;
        s->instance->ptpFd = fd;
        ecatlink::copyField(s->instance->ptpText, sizeof s->instance->ptpText, device);
      },
      &search);
  return instance->ptpFd >= 0 ? 1u : 0u;
}

// Fills the three lists in two passes, first counting per class, then allocating and copying. It
// reports nothing: each failure leaves all lists empty, and the open goes on.
void readThreadedIrqInfos(Instance* instance) {
  uint64_t count = 0;
  if (request(instance, ECM_DRV_GET_IRQ_COUNT, 0, nullptr, 0, &count, sizeof count) != EC_E_NOERROR || count == 0) {
    return;
  }
  // a count whose buffer cannot be had leaves the lists empty, as a failed request does
  if (count > UINT32_MAX / ECM_DRV_IRQ_ENTRY_SIZE) return;
  size_t wanted = static_cast<size_t>(count) * ECM_DRV_IRQ_ENTRY_SIZE;
  std::unique_ptr<uint8_t, decltype(&free)> buffer(static_cast<uint8_t*>(calloc(1, wanted)), &free);
  if (buffer == nullptr) return;
  const uint8_t* raw = buffer.get();
  size_t returned = 0;
  const int fd = xskFdOf(instance);
  // Goes to the wrapper directly because the number of returned bytes is needed, which request
  // discards.
  if (LinkIpCoreXdpIoCtlWrapper(fd >= 0 ? &fd : nullptr, instance->interfaceName, ECM_DRV_GET_IRQ_INFOS, 0, nullptr, 0,
                                buffer.get(), wanted, &returned) != EC_E_NOERROR ||
      returned / ECM_DRV_IRQ_ENTRY_SIZE != count) {
    return;
  }
  EC_T_DWORD perClass[3] = {0, 0, 0};
  for (uint64_t i = 0; i < count; ++i) {
    uint32_t irqClass = 0;
    memcpy(&irqClass, raw + i * ECM_DRV_IRQ_ENTRY_SIZE, 4);
    // An unknown class ends the function before anything has been allocated, so no list is left
    // half filled. The check also keeps the index into perClass in range.
    if (irqClass > 2) return;
    ++perClass[irqClass];
  }
  for (uint32_t c = 0; c < 3; ++c) {
    // Entries of classes 0, 2, 0 give counts of 2, 0 and 1; class 1 then keeps its null pointer
    // and a count of 0.
    if (perClass[c] == 0) continue;
    IrqList& list = irqList(instance, c);
    list.entries =
        static_cast<EC_T_ECM_IP_CORE_THREADED_IRQ_INFO*>(calloc(perClass[c], sizeof(EC_T_ECM_IP_CORE_THREADED_IRQ_INFO)));
    if (list.entries == nullptr) {
      // Lists allocated in earlier rounds are given up as well, so that the lists are either all
      // filled or all empty.
      for (uint32_t k = 0; k < 3; ++k) {
        free(irqList(instance, k).entries);
        irqList(instance, k) = IrqList{};
      }
      return;
    }
  }
  for (uint64_t i = 0; i < count; ++i) {
    const uint8_t* entry = raw + i * ECM_DRV_IRQ_ENTRY_SIZE;
    uint32_t irqClass = 0;
    memcpy(&irqClass, entry, 4);
    IrqList& list = irqList(instance, irqClass);
    // count starts at 0 and serves as the write position. It ends at the number from the first
    // pass, which is the size that was allocated.
    EC_T_ECM_IP_CORE_THREADED_IRQ_INFO& out = list.entries[list.count++];
    out.dwClass = irqClass;
    // The name field has 16 bytes and need not be terminated; the 17th byte stays zero and ends
    // the text.
    char name[17] = {};
    memcpy(name, entry + 4, 16);
    ecatlink::copyField(out.szName, sizeof out.szName, name);
  }
}

// Accepts an instance in any stage of opening, because each step checks for null or -1. It does
// not take the instance out of S_instances; a caller that has entered it there must remove it
// first.
void destroy(Instance* instance) {
  LinkIpCoreXdpDeleteAfXdpSocket(instance);
  LinkIpCoreXdpDeleteRawSocket(instance);
  LinkIpCoreXdpDeleteCarrierFd(instance);
  LinkIpCoreXdpDeletePtpFd(instance);
  // The socket has to be gone by now, as libxdp refuses to delete a UMEM that is still in use. The
  // memory under it is unmapped only after that.
  if (instance->umem != nullptr) xsk_umem__delete(instance->umem);
  instance->umem = nullptr;
  instance->umemBase = nullptr;
  if (instance->umemArea != nullptr) munmap(instance->umemArea, instance->umemSize);
  instance->umemArea = nullptr;
  memset(&instance->fill, 0, sizeof instance->fill);
  memset(&instance->completion, 0, sizeof instance->completion);
  instance->watchdogPool.destroy();
  instance->sendPool.destroy();
  instance->receivePool.destroy();
  for (uint32_t c = 0; c < 3; ++c) {
    free(irqList(instance, c).entries);
    irqList(instance, c) = IrqList{};
  }
  // Clears the mark of a valid instance before the memory is given back.
  instance->dwSignature = 0;
  free(instance);
}

// ---- function table ------------------------------------------------------

#define XDP_CALL(signatureText)                           \
  CallTrace call;                                         \
  Instance* instance = instanceOf(handle);                \
  if (instance != nullptr) {                              \
    call = CallTrace(logOf(instance), signatureText);     \
  }

ECATLINK_DEFINE_INTERFACE_QUERIES(LinkIpCoreXdp, S_interfaces)

EC_T_DWORD LinkIpCoreXdpGetInterfaceInfoEx1(EC_T_DWORD index, EC_T_ECM_IP_CORE_INTERFACE_INFO_EX1* info) {
  const ecatlink::InterfaceNode* node = ecatlink::interfaceAt(S_interfaces, index);
  if (node == nullptr) return EC_E_FAILED;
  if (info == nullptr) return EC_E_BADPARAM;
  ecatlink::fillInfoEx1(node, kLinkLayerName, info);
  return EC_E_NOERROR;
}

ECATLINK_DEFINE_ETHERNET_ADDRESS_FUNCTIONS(LinkIpCoreXdp, XDP_CALL)

EC_T_DWORD LinkIpCoreXdpGetPhaseIoCtl(void* handle, EC_T_WORD* phase) {
  // XDP_CALL declares call and instance for the rest of the function. instance is null for a
  // handle that instanceOf does not accept, and call then has no log to write to, so every user
  // must test instance before reaching into it.
  XDP_CALL("EC_T_DWORD LinkIpCoreXdpGetPhaseIoCtl(void*, EC_T_WORD*)");
  if (instance == nullptr || phase == nullptr) return call.done(EC_E_BADPARAM);
  return call.done(request(instance, ECM_DRV_GET_PHASE, 0, nullptr, 0, phase, sizeof *phase));
}

EC_T_DWORD LinkIpCoreXdpSetPhaseIoCtl(void* handle, EC_T_WORD phase) {
  XDP_CALL("EC_T_DWORD LinkIpCoreXdpSetPhaseIoCtl(void*, EC_T_WORD)");
  if (instance == nullptr) return call.done(EC_E_BADPARAM);
  return call.done(request(instance, ECM_DRV_SET_PHASE, 0, &phase, sizeof phase, nullptr, 0));
}

EC_T_DWORD LinkIpCoreXdpGetCycleTimeIoCtl(void* handle, EC_T_DWORD* cycleTime) {
  XDP_CALL("EC_T_DWORD LinkIpCoreXdpGetCycleTimeIoCtl(void*, EC_T_DWORD*)");
  if (instance == nullptr || cycleTime == nullptr) return call.done(EC_E_BADPARAM);
  return call.done(request(instance, ECM_DRV_GET_CYCLE_TIME, 0, nullptr, 0, cycleTime, sizeof *cycleTime));
}

EC_T_DWORD LinkIpCoreXdpSetCycleTimeIoCtl(void* handle, EC_T_DWORD cycleTime) {
  XDP_CALL("EC_T_DWORD LinkIpCoreXdpSetCycleTimeIoCtl(void*, EC_T_DWORD)");
  if (instance == nullptr) return call.done(EC_E_BADPARAM);
  return call.done(request(instance, ECM_DRV_SET_CYCLE_TIME, 0, &cycleTime, sizeof cycleTime, nullptr, 0));
}

EC_T_DWORD LinkIpCoreXdpGetSystemTimeIoCtl(Instance* instance, EC_T_UINT64* time) {
  return request(instance, ECM_DRV_GET_SYSTEM_TIME, 0, nullptr, 0, time, sizeof *time);
}

EC_T_DWORD LinkIpCoreXdpSetSystemTimeIoCtl(Instance* instance, const EC_T_UINT64* time) {
  return request(instance, ECM_DRV_SET_SYSTEM_TIME, 0, time, sizeof *time, nullptr, 0);
}

// Linux addresses a clock behind a descriptor by the inverted descriptor shifted left by 3, with 3
// in the low bits. Descriptor 5 becomes (-6 * 8) | 3 = -45. The shift is done unsigned because the
// inverted value would be negative.
clockid_t ptpClock(int fd) { return static_cast<clockid_t>((~static_cast<unsigned>(fd) << 3) | 3u); }

// Reads the PTP clock if one was opened and otherwise asks the driver. A PTP time of 946684801 s
// and 5 ns is returned as 1000000005, nanoseconds since 2000. A failing PTP clock gives
// EC_E_FAILED; there is no second attempt through the driver.
EC_T_DWORD LinkIpCoreXdpGetSystemTime(void* handle, EC_T_UINT64* time) {
  XDP_CALL("EC_T_DWORD LinkIpCoreXdpGetSystemTime(void*, uint64_t*)");
  if (instance == nullptr || time == nullptr) return call.done(EC_E_BADPARAM);
  if (instance->ptpFd < 0) return call.done(LinkIpCoreXdpGetSystemTimeIoCtl(instance, time));
  timespec now{};
  if (clock_gettime(ptpClock(instance->ptpFd), &now) != 0) return call.done(EC_E_FAILED);
  *time = static_cast<uint64_t>(now.tv_sec) * 1000000000ull + static_cast<uint64_t>(now.tv_nsec) -
          kSecondsFrom1970To2000 * 1000000000ull;
  return call.done(EC_E_NOERROR);
}

// Inverse of LinkIpCoreXdpGetSystemTime with the same choice of clock. 1500000000 becomes
// 946684801 s and 500000000 ns; the remainder keeps tv_nsec below one second, as clock_settime
// demands.
EC_T_DWORD LinkIpCoreXdpSetSystemTime(void* handle, const EC_T_UINT64* time) {
  XDP_CALL("EC_T_DWORD LinkIpCoreXdpSetSystemTime(void*, const uint64_t*)");
  if (instance == nullptr || time == nullptr) return call.done(EC_E_BADPARAM);
  if (instance->ptpFd < 0) return call.done(LinkIpCoreXdpSetSystemTimeIoCtl(instance, time));
  timespec set{};
  set.tv_sec = static_cast<time_t>(*time / 1000000000ull + kSecondsFrom1970To2000);
  set.tv_nsec = static_cast<long>(*time % 1000000000ull);
  return call.done(clock_settime(ptpClock(instance->ptpFd), &set) == 0 ? EC_E_NOERROR : EC_E_FAILED);
}

// Hands out a zeroed watchdog buffer. Pointer and size are cleared first, so a full pool leaves a
// descriptor without a buffer. The other descriptor fields keep what the caller put there, unlike
// in EcLinkAllocSendFrame.
EC_T_DWORD LinkIpCoreXdpAllocWdgFrame(void* handle, EC_T_LINK_FRAMEDESC* frame, EC_T_DWORD size) {
  XDP_CALL("EC_T_DWORD LinkIpCoreXdpAllocWdgFrame(void*, EC_T_LINK_FRAMEDESC*, EC_T_DWORD)");
  if (instance == nullptr || frame == nullptr || size > kLargestBuffer) return call.done(EC_E_BADPARAM);
  frame->pbyFrame = nullptr;
  frame->dwSize = 0;
  int32_t slot = instance->watchdogPool.take();
  if (slot < 0) return call.done(EC_E_NOMEMORY);
  uint8_t* buffer = instance->watchdogPool.buffer(static_cast<uint32_t>(slot));
  memset(buffer, 0, size);
  frame->pvContext = &instance->watchdogPool.records[slot];
  frame->pbyFrame = buffer;
  frame->dwSize = size;
  return call.done(EC_E_NOERROR);
}

// Sends header and frame to the driver as one contiguous request, for which a temporary buffer is
// built. The frame stays with the caller and still has to be freed, whatever the result.
EC_T_DWORD LinkIpCoreXdpEnqueueWdgFrame(void* handle, EC_T_LINK_FRAMEDESC* frame) {
  XDP_CALL("EC_T_DWORD LinkIpCoreXdpEnqueueWdgFrame(void*, EC_T_LINK_FRAMEDESC*)");
  if (instance == nullptr || frame == nullptr || frame->pbyFrame == nullptr || frame->dwSize > kLargestBuffer) {
    return call.done(EC_E_BADPARAM);
  }
  EC_T_ECM_IP_CORE_AF_XDP_IP_CORE_TX_HEADER header;
  if (LinkIpCoreXdpFrameDescToTxHeader(instance, frame, &header) != EC_E_NOERROR) return call.done(EC_E_BADPARAM);
  uint8_t* buffer = static_cast<uint8_t*>(calloc(1, kHeaderSize + frame->dwSize));
  if (buffer == nullptr) return call.done(EC_E_NOMEMORY);
  memcpy(buffer, &header, kHeaderSize);
  memcpy(buffer + kHeaderSize, frame->pbyFrame, frame->dwSize);
  EC_T_DWORD result = request(instance, ECM_DRV_ENQUEUE_WDG_FRAME, 0, buffer, kHeaderSize + frame->dwSize, nullptr, 0);
  free(buffer);
  return call.done(result);
}

void LinkIpCoreXdpFreeWdgFrame(void* handle, EC_T_LINK_FRAMEDESC* frame) {
  XDP_CALL("void LinkIpCoreXdpFreeWdgFrame(void*, EC_T_LINK_FRAMEDESC*)");
  if (instance == nullptr || frame == nullptr) {
    call.done(EC_E_NOERROR);  // the exit trace; none for an invalid handle
    return;
  }
  // The slot is found from the address, not from pvContext, so the caller may have reduced dwSize
  // since the allocation, as openInstance does. A foreign address or a slot already free is only
  // logged.
  int32_t slot = instance->watchdogPool.slotOf(frame->pbyFrame, frame->dwSize);
  if (slot < 0) {
    trace(logOf(instance), EC_LOG_LEVEL_ERROR, "LinkIpCoreXdpFreeWdgFrame: free wrong address");
  } else if (instance->watchdogPool.records[slot].dwInUse == 0) {
    trace(logOf(instance), EC_LOG_LEVEL_ERROR, "Trying to free an already free'd frame!");
  } else {
    instance->watchdogPool.records[slot].dwInUse = 0;
  }
  call.done(EC_E_NOERROR);
}

// The frame is freed even if enqueueing failed, so the caller must not free it or use its buffer
// after this call. Both steps check handle and frame themselves.
EC_T_DWORD LinkIpCoreXdpEnqueueAndFreeWdgFrame(void* handle, EC_T_LINK_FRAMEDESC* frame) {
  EC_T_DWORD result = LinkIpCoreXdpEnqueueWdgFrame(handle, frame);
  LinkIpCoreXdpFreeWdgFrame(handle, frame);
  return result;
}

EC_T_DWORD LinkIpCoreXdpResetWatchdog(void* handle, EC_T_DWORD value) {
  XDP_CALL("EC_T_DWORD LinkIpCoreXdpResetWatchdog(void*, EC_T_DWORD)");
  if (instance == nullptr) return call.done(EC_E_BADPARAM);
  return call.done(request(instance, ECM_DRV_ARM_WATCHDOG, 0, &value, sizeof value, nullptr, 0));
}

EC_T_DWORD LinkIpCoreXdpAcknowledgeWatchdog(void* handle) {
  XDP_CALL("EC_T_DWORD LinkIpCoreXdpAcknowledgeWatchdog(void*)");
  if (instance == nullptr) return call.done(EC_E_BADPARAM);
  return call.done(request(instance, ECM_DRV_ACK_WATCHDOG, 0, nullptr, 0, nullptr, 0));
}

EC_T_DWORD LinkIpCoreXdpGetWatchdogInfo(void* handle, EC_T_DWORD* info) {
  XDP_CALL("EC_T_DWORD LinkIpCoreXdpGetWatchdogInfo(void*, EC_T_DWORD*)");
  return call.done(LinkIpCoreXdpIoCtlGetUint32(instance, ECM_REG_CONTROL, info));
}

EC_T_DWORD LinkIpCoreXdpGetErrorCntIoCtl(void* handle, EC_T_ECM_IP_CORE_ERROR_CNT_TYPE type, EC_T_DWORD* count) {
  XDP_CALL("EC_T_DWORD LinkIpCoreXdpGetErrorCntIoCtl(void*, EC_T_ECM_IP_CORE_ERROR_CNT_TYPE, EC_T_DWORD*)");
  if (instance == nullptr || count == nullptr || type > eEcmIpCoreErrorCnt_Telegram) return call.done(EC_E_BADPARAM);
  uint32_t both = 0;
  EC_T_DWORD result = request(instance, type == eEcmIpCoreErrorCnt_Physical ? ECM_DRV_GET_PHYSICAL_ERRORS
                                                                            : ECM_DRV_GET_TELEGRAM_ERRORS,
                              0, nullptr, 0, &both, sizeof both);
  // One answer holds the counters of both ports, port 1 in the low and port 2 in the high half:
  // 0x00030007 means 7 errors on port 1 and 3 on port 2.
  if (result == EC_E_NOERROR) *count = instance->port > 1 ? (both >> 16) : (both & 0xFFFFu);
  return call.done(result);
}

EC_T_DWORD LinkIpCoreXdpSetErrorCntIoCtl(void* handle, EC_T_ECM_IP_CORE_ERROR_CNT_TYPE type, EC_T_DWORD value) {
  XDP_CALL("EC_T_DWORD LinkIpCoreXdpSetErrorCntIoCtl(void*, EC_T_ECM_IP_CORE_ERROR_CNT_TYPE, EC_T_DWORD)");
  // The counters can only be reset, so every value other than 0 is refused. The request carries no
  // port number.
  if (instance == nullptr || value != 0 || type > eEcmIpCoreErrorCnt_Telegram) return call.done(EC_E_BADPARAM);
  uint32_t number = type == eEcmIpCoreErrorCnt_Physical ? ECM_DRV_RESET_PHYSICAL_ERRORS : ECM_DRV_RESET_TELEGRAM_ERRORS;
  uint32_t word = number;  // the input word holds the request number
  return call.done(request(instance, number, 0, &word, sizeof word, nullptr, 0));
}

EC_T_DWORD LinkIpCoreXdpGetStatisticCountersIoCtl(void* handle, EC_T_ECM_IP_CORE_STATISTIC_COUNTERS* counters) {
  XDP_CALL("EC_T_DWORD LinkIpCoreXdpGetStatisticCountersIoCtl(void*, EC_T_ECM_IP_CORE_STATISTIC_COUNTERS*)");
  if (instance == nullptr || counters == nullptr) return call.done(EC_E_BADPARAM);
  // Keeps old contents of the caller's structure from passing for counters when the request fails
  // or fills only a part.
  memset(counters, 0, sizeof *counters);
  return call.done(request(instance, ECM_DRV_GET_STATISTIC_COUNTERS, ECM_DRV_STATISTIC_COUNTERS_ARGUMENT, nullptr, 0,
                           counters, sizeof *counters));
}

EC_T_DWORD LinkIpCoreXdpResetStatisticCountersIoCtl(void* handle) {
  XDP_CALL("EC_T_DWORD LinkIpCoreXdpResetStatisticCountersIoCtl(void*)");
  if (instance == nullptr) return call.done(EC_E_BADPARAM);
  return call.done(EC_E_FAILED);
}

ECATLINK_DEFINE_NAME_FUNCTIONS(LinkIpCoreXdp, kLinkLayerName)

EC_T_DWORD LinkIpCoreXdpSampleSystemTime(void* handle) {
  XDP_CALL("EC_T_DWORD LinkIpCoreXdpSampleSystemTime(void*)");
  if (instance == nullptr) return call.done(EC_E_BADPARAM);
  uint32_t zero = 0;
  return call.done(request(instance, ECM_DRV_SAMPLE_TIME, 0, &zero, sizeof zero, nullptr, 0));
}

EC_T_DWORD LinkIpCoreXdpGetSampledSystemTime(void* handle, EC_T_UINT64* time) {
  XDP_CALL("EC_T_DWORD LinkIpCoreXdpGetSampledSystemTime(void*, uint64_t*)");
  if (instance == nullptr || time == nullptr) return call.done(EC_E_BADPARAM);
  return call.done(request(instance, ECM_DRV_GET_SAMPLED_TIME, 0, nullptr, 0, time, sizeof *time));
}

// Asks the driver for the time again and again without sleeping, so it keeps the calling thread
// busy until the target is reached or a request fails. It compares with the driver's time even
// when a PTP clock is open. A target in the past returns after a single request.
EC_T_DWORD LinkIpCoreXdpWaitForSystemTime(void* handle, const EC_T_UINT64* target) {
  XDP_CALL("EC_T_DWORD LinkIpCoreXdpWaitForSystemTime(void*, const uint64_t*)");
  if (instance == nullptr || target == nullptr) return call.done(EC_E_BADPARAM);
  for (;;) {
    EC_T_UINT64 now = 0;
    EC_T_DWORD result = LinkIpCoreXdpGetSystemTimeIoCtl(instance, &now);
    if (result != EC_E_NOERROR) return call.done(result);
    if (now >= *target) return call.done(EC_E_NOERROR);
  }
}

EC_T_DWORD LinkIpCoreXdpGetSendThresholdState(void* handle, EC_T_BOOL* state) {
  XDP_CALL("EC_T_DWORD LinkIpCoreXdpGetSendThresholdState(void*, EC_T_BOOL*)");
  if (instance == nullptr || state == nullptr) return call.done(EC_E_BADPARAM);
  *state = static_cast<EC_T_BOOL>(instance->sendThresholdState);
  return call.done(EC_E_NOERROR);
}

// Takes effect with the next header that is built; frames already in the transmit ring keep their
// time.
EC_T_DWORD LinkIpCoreXdpSetSendThresholdState(void* handle, EC_T_BOOL state) {
  XDP_CALL("EC_T_DWORD LinkIpCoreXdpSetSendThresholdState(void*, EC_T_BOOL)");
  if (instance == nullptr) return call.done(EC_E_BADPARAM);
  instance->sendThresholdState = static_cast<EC_T_DWORD>(state);
  return call.done(EC_E_NOERROR);
}

ECATLINK_DEFINE_THRESHOLD_TIME_FUNCTIONS(LinkIpCoreXdp, XDP_CALL)

EC_T_DWORD LinkIpCoreXdpGetForceLinkDownStateIoCtl(void* handle, EC_T_BOOL* state) {
  XDP_CALL("EC_T_DWORD LinkIpCoreXdpGetForceLinkDownStateIoCtl(void*, EC_T_BOOL*)");
  if (instance == nullptr || state == nullptr) return call.done(EC_E_BADPARAM);
  *state = static_cast<EC_T_BOOL>(instance->forceLinkDown);
  return call.done(EC_E_NOERROR);
}

EC_T_DWORD LinkIpCoreXdpSetForceLinkDownStateIoCtl(void* handle, EC_T_BOOL state) {
  XDP_CALL("EC_T_DWORD LinkIpCoreXdpSetForceLinkDownStateIoCtl(void*, EC_T_BOOL)");
  if (instance == nullptr) return call.done(EC_E_BADPARAM);
  // The flag is set before the register is written and keeps its value whatever the write returns.
  // sendFrame reads only the flag.
  instance->forceLinkDown = static_cast<EC_T_DWORD>(state);
  LinkIpCoreXdpIoCtlSetUint32(instance, ECM_REG_CONTROL, state != 0 ? 0x49446973u : 0x49456E61u);  // "IDis"/"IEna"
  return call.done(EC_E_NOERROR);
}

EC_T_DWORD LinkIpCoreXdpGetIpCoreVersionIoCtl(void* handle, EC_T_DWORD* version) {
  XDP_CALL("EC_T_DWORD LinkIpCoreXdpGetIpCoreVersionIoCtl(void*, EC_T_DWORD*)");
  if (instance == nullptr || version == nullptr) return call.done(EC_E_BADPARAM);
  return call.done(request(instance, ECM_DRV_GET_VERSION, 0, nullptr, 0, version, sizeof *version));
}

// Resource indices are fixed: 0 AF_XDP, 1 PTP, 2 carrier, 3 raw socket.
EC_T_DWORD countResources(const Instance* instance) {
  return (instance->xsk != nullptr ? 1u : 0u) + (instance->ptpFd >= 0 ? 1u : 0u) + (instance->carrierFd >= 0 ? 1u : 0u) +
         (instance->rawFd >= 0 ? 1u : 0u);
}

EC_T_DWORD LinkIpCoreXdpGetNumResources(void* handle, EC_T_DWORD* count) {
  XDP_CALL("EC_T_DWORD LinkIpCoreXdpGetNumResources(void*, EC_T_DWORD*)");
  if (instance == nullptr || count == nullptr) return call.done(EC_E_BADPARAM);
  *count = countResources(instance);
  return call.done(EC_E_NOERROR);
}

EC_T_DWORD LinkIpCoreXdpGetResourcePath(void* handle, EC_T_DWORD index, char* text, EC_T_DWORD size) {
  XDP_CALL("EC_T_DWORD LinkIpCoreXdpGetResourcePath(void*, EC_T_DWORD, char*, EC_T_DWORD)");
  if (instance == nullptr || text == nullptr || index >= countResources(instance)) return call.done(EC_E_BADPARAM);
  const char* xskPath = instance->xsk != nullptr ? instance->params.szInterfacePath : "";
  // A closed resource yields an empty text: the buffers start zeroed and closeResource empties
  // them again. Without a PTP clock, for example, index 1 reports "".
  const char* paths[4] = {xskPath, instance->ptpText, instance->carrierText, instance->rawText};
  ecatlink::copyPadded(text, size, index < 4 ? paths[index] : "");
  return call.done(EC_E_NOERROR);
}

EC_T_DWORD LinkIpCoreXdpGetResourceInfo(void* handle, EC_T_DWORD index, char* text, EC_T_DWORD size) {
  XDP_CALL("EC_T_DWORD LinkIpCoreXdpGetResourceInfo(void*, EC_T_DWORD, char*, EC_T_DWORD)");
  if (instance == nullptr || text == nullptr || index >= countResources(instance)) return call.done(EC_E_BADPARAM);
  static const char* const kinds[4] = {"AF_XDP", "PTP", "CARRIER", "RAW"};
  ecatlink::copyPadded(text, size, index < 4 ? kinds[index] : "");
  return call.done(EC_E_NOERROR);
}

// Resources have no properties here, so the count is set to 0 and the request refused even for a
// valid handle.
EC_T_DWORD LinkIpCoreXdpGetNumResourceProperties(void*, EC_T_DWORD, EC_T_DWORD* count) {
  if (count != nullptr) *count = 0;
  return EC_E_BADPARAM;
}

EC_T_DWORD LinkIpCoreXdpGetResourceProperty(void*, EC_T_DWORD, EC_T_DWORD, char*, EC_T_DWORD, char*, EC_T_DWORD) {
  return EC_E_BADPARAM;
}

EC_T_DWORD LinkIpCoreXdpGetLinkLayerStatistics(void* handle, EC_T_ECM_IP_CORE_LINK_LAYER_STATISTICS* stats) {
  XDP_CALL("EC_T_DWORD LinkIpCoreXdpGetLinkLayerStatistics(void*, EC_T_ECM_IP_CORE_LINK_LAYER_STATISTICS*)");
  if (instance == nullptr || stats == nullptr) return call.done(EC_E_BADPARAM);
  // Numbers gathered earlier are kept while statistics are off, but cannot be read until they are
  // switched on again.
  if (instance->statisticsState == 0) return call.done(EC_E_UNAVAILABLE);
  memcpy(stats, &instance->statistics, sizeof *stats);
  return call.done(EC_E_NOERROR);
}

EC_T_DWORD LinkIpCoreXdpResetLinkLayerStatistics(void* handle) {
  XDP_CALL("EC_T_DWORD LinkIpCoreXdpResetLinkLayerStatistics(void*)");
  if (instance == nullptr) return call.done(EC_E_BADPARAM);
  memset(&instance->statistics, 0, sizeof instance->statistics);
  return call.done(EC_E_NOERROR);
}

EC_T_DWORD LinkIpCoreXdpGetLinkLayerStatisticsState(void* handle, EC_T_BOOL* state) {
  XDP_CALL("EC_T_DWORD LinkIpCoreXdpGetLinkLayerStatisticsState(void*, EC_T_BOOL*)");
  if (instance == nullptr || state == nullptr) return call.done(EC_E_BADPARAM);
  *state = static_cast<EC_T_BOOL>(instance->statisticsState);
  return call.done(EC_E_NOERROR);
}

// Switching does not clear anything: after off and on, counting continues from the old numbers
// unless LinkIpCoreXdpResetLinkLayerStatistics is called in between.
EC_T_DWORD LinkIpCoreXdpSetLinkLayerStatisticsState(void* handle, EC_T_BOOL state) {
  XDP_CALL("EC_T_DWORD LinkIpCoreXdpSetLinkLayerStatisticsState(void*, EC_T_BOOL)");
  if (instance == nullptr) return call.done(EC_E_BADPARAM);
  instance->statisticsState = static_cast<EC_T_DWORD>(state);
  return call.done(EC_E_NOERROR);
}

// An unknown type counts as an empty class and succeeds, whereas LinkIpCoreXdpGetThreadedIrqInfos
// refuses it.
EC_T_DWORD LinkIpCoreXdpGetNumThreadedIrqInfos(void* handle, EC_T_ECM_IP_CORE_THREADED_IRQ_TYPE type, EC_T_DWORD* count) {
  XDP_CALL("EC_T_DWORD LinkIpCoreXdpGetNumThreadedIrqInfos(void*, EC_T_ECM_IP_CORE_THREADED_IRQ_TYPE, EC_T_DWORD*)");
  if (instance == nullptr || count == nullptr) return call.done(EC_E_BADPARAM);
  *count = type <= 2 ? irqList(instance, type).count : 0u;
  return call.done(EC_E_NOERROR);
}

EC_T_DWORD LinkIpCoreXdpGetThreadedIrqInfos(void* handle, EC_T_ECM_IP_CORE_THREADED_IRQ_TYPE type,
                                            EC_T_ECM_IP_CORE_THREADED_IRQ_INFO* entries, EC_T_DWORD capacity,
                                            EC_T_DWORD* count) {
  XDP_CALL(
      "EC_T_DWORD LinkIpCoreXdpGetThreadedIrqInfos(void*, EC_T_ECM_IP_CORE_THREADED_IRQ_TYPE, "
      "EC_T_ECM_IP_CORE_THREADED_IRQ_INFO*, EC_T_DWORD, EC_T_DWORD*)");
  // The type is tested before irqList is asked for the capacity check. A buffer that is too small
  // is refused as a whole and count is not written, so callers get the number from
  // LinkIpCoreXdpGetNumThreadedIrqInfos first.
  if (instance == nullptr || entries == nullptr || count == nullptr || type > 2 ||
      capacity < irqList(instance, type).count) {
    return call.done(EC_E_BADPARAM);
  }
  const IrqList& list = irqList(instance, type);
  if (list.count > 0) memcpy(entries, list.entries, list.count * sizeof(EC_T_ECM_IP_CORE_THREADED_IRQ_INFO));
  *count = list.count;
  return call.done(EC_E_NOERROR);
}

// The table starts zeroed, so a slot that gets no assignment is a null pointer for the caller.
EC_T_LINK_ECM_IP_CORE_FUNCTION_ITF makeTable() {
  EC_T_LINK_ECM_IP_CORE_FUNCTION_ITF table{};
  table.GetNumInterfaces = &LinkIpCoreXdpGetNumInterfaces;
  table.GetInterfaceInfo = &LinkIpCoreXdpGetInterfaceInfo;
  table.GetEthernetAddress = &LinkIpCoreXdpGetEthernetAddress;
  table.SetEthernetAddress = &LinkIpCoreXdpSetEthernetAddress;
  table.GetPhase = &LinkIpCoreXdpGetPhaseIoCtl;
  table.SetPhase = &LinkIpCoreXdpSetPhaseIoCtl;
  table.GetCycleTime = &LinkIpCoreXdpGetCycleTimeIoCtl;
  table.SetCycleTime = &LinkIpCoreXdpSetCycleTimeIoCtl;
  table.GetSystemTime = &LinkIpCoreXdpGetSystemTime;
  table.SetSystemTime = &LinkIpCoreXdpSetSystemTime;
  table.AllocWdgFrame = &LinkIpCoreXdpAllocWdgFrame;
  table.EnqueueWdgFrame = &LinkIpCoreXdpEnqueueWdgFrame;
  table.FreeWdgFrame = &LinkIpCoreXdpFreeWdgFrame;
  table.EnqueueAndFreeWdgFrame = &LinkIpCoreXdpEnqueueAndFreeWdgFrame;
  table.ResetWatchdog = &LinkIpCoreXdpResetWatchdog;
  table.AcknowledgeWatchdog = &LinkIpCoreXdpAcknowledgeWatchdog;
  table.GetWatchdogInfo = &LinkIpCoreXdpGetWatchdogInfo;
  table.GetErrorCnt = &LinkIpCoreXdpGetErrorCntIoCtl;
  table.SetErrorCnt = &LinkIpCoreXdpSetErrorCntIoCtl;
  table.GetStatisticCounters = &LinkIpCoreXdpGetStatisticCountersIoCtl;
  table.ResetStatisticCounters = &LinkIpCoreXdpResetStatisticCountersIoCtl;
  ECATLINK_NAME_SLOTS(LinkIpCoreXdp);
  table.SampleSystemTime = &LinkIpCoreXdpSampleSystemTime;
  table.GetSampledSystemTime = &LinkIpCoreXdpGetSampledSystemTime;
  table.WaitForSystemTime = &LinkIpCoreXdpWaitForSystemTime;
  table.GetSendThresholdState = &LinkIpCoreXdpGetSendThresholdState;
  table.SetSendThresholdState = &LinkIpCoreXdpSetSendThresholdState;
  table.GetSendThresholdTime = &LinkIpCoreXdpGetSendThresholdTime;
  table.SetSendThresholdTime = &LinkIpCoreXdpSetSendThresholdTime;
  table.GetForceLinkDownState = &LinkIpCoreXdpGetForceLinkDownStateIoCtl;
  table.SetForceLinkDownState = &LinkIpCoreXdpSetForceLinkDownStateIoCtl;
  table.GetInterfaceInfoEx1 = &LinkIpCoreXdpGetInterfaceInfoEx1;
  table.GetIpCoreVersion = &LinkIpCoreXdpGetIpCoreVersionIoCtl;
  table.GetNumResources = &LinkIpCoreXdpGetNumResources;
  table.GetResourcePath = &LinkIpCoreXdpGetResourcePath;
  table.GetResourceInfo = &LinkIpCoreXdpGetResourceInfo;
  table.GetNumResourceProperties = &LinkIpCoreXdpGetNumResourceProperties;
  table.GetResourceProperty = &LinkIpCoreXdpGetResourceProperty;
  table.GetLinkLayerStatistics = &LinkIpCoreXdpGetLinkLayerStatistics;
  table.ResetLinkLayerStatistics = &LinkIpCoreXdpResetLinkLayerStatistics;
  table.GetLinkLayerStatisticsState = &LinkIpCoreXdpGetLinkLayerStatisticsState;
  table.SetLinkLayerStatisticsState = &LinkIpCoreXdpSetLinkLayerStatisticsState;
  table.GetNumThreadedIrqInfos = &LinkIpCoreXdpGetNumThreadedIrqInfos;
  table.GetThreadedIrqInfos = &LinkIpCoreXdpGetThreadedIrqInfos;
  return table;
}

const EC_T_LINK_ECM_IP_CORE_FUNCTION_ITF S_table = makeTable();

// ---- entry points --------------------------------------------------------

EC_T_DWORD failOpen(Instance* instance, EC_T_DWORD result) {
  destroy(instance);
  return result;
}

// Everything that can be checked without resources comes first, with plain returns. Once the
// instance exists, each failure goes through failOpen. The caller's handle is null until the very
// last step, so a failed open never leaves a stale value in it.
EC_T_DWORD openInstance(void* parameters, EC_T_RECEIVEFRAMECALLBACK receive, void* context, void** handle) {
  if (handle != nullptr) *handle = nullptr;
  const rEMLL_LINK_PARAMS_ECM_IP_CORE* params = static_cast<const rEMLL_LINK_PARAMS_ECM_IP_CORE*>(parameters);
  if (params == nullptr) return EC_E_BADPARAM;
  const EC_T_LOG_PARMS* paramsLog = &params->linkParms.LogParms;
  if (params->linkParms.dwSignature != EMLL_PARAMS_SIGNATURE_ECM_IP_CORE) {
    trace(paramsLog, EC_LOG_LEVEL_ERROR, "Invalid Configuration!");
    return EC_E_BADPARAM;
  }
  char path[EMLL_IP_CORE_PATH_LEN];
  ecatlink::copyField(path, sizeof path, params->szInterfacePath);
  if (LinkIpCoreXdpCheckDriver(path) == 0) return EC_E_BADPARAM;
  // Only polling is supported: frames are collected by calling EcLinkRecvFrame.
  if (params->linkParms.eLinkMode != EcLinkMode_POLLING) {
    trace(paramsLog, EC_LOG_LEVEL_ERROR, "Unsupported link mode!");
    return EC_E_BADPARAM;
  }
  Instance* instance = static_cast<Instance*>(calloc(1, sizeof(Instance)));
  if (instance == nullptr) {
    trace(paramsLog, EC_LOG_LEVEL_ERROR, "Error allocating memory!");
    return EC_E_NOMEMORY;
  }
  new (&instance->watchdogPool) XdpPool<kWatchdogSlots>();
  new (&instance->sendPool) XdpPool<kSendSlots>();
  new (&instance->receivePool) XdpPool<kReceiveSlots>();
  // Must happen before the first failOpen. The zero left by calloc would otherwise make destroy
  // close descriptor 0, which belongs to someone else.
  instance->rawFd = instance->carrierFd = instance->ptpFd = -1;
  memcpy(&instance->params, params, sizeof instance->params);
  // Terminates the copied path before the name is looked for in it, in case the caller filled the
  // whole field.
  instance->params.szInterfacePath[EMLL_IP_CORE_PATH_LEN - 1] = '\0';
  instance->port = params->dwPort == 0 ? 1u : params->dwPort;
  instance->dwSignature = EMLL_INSTANCE_SIGNATURE_IP_CORE_XDP;
  instance->interfaceName = LinkIpCoreXdpGetInstanceNamePtr(instance->params.szInterfacePath);
  instance->forceLinkDown = params->dwForceLinkDown;
  const EC_T_LOG_PARMS* log = logOf(instance);

  trace(log, EC_LOG_LEVEL_ERROR, "Map Memory!");
  instance->umemSize = kUmemSize;
  instance->umemArea = mmap(nullptr, kUmemSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (instance->umemArea == MAP_FAILED) {
    // MAP_FAILED is not null, so without this reset destroy would try to unmap it.
    instance->umemArea = nullptr;
    trace(log, EC_LOG_LEVEL_ERROR, "mmap failed.");
    trace(log, EC_LOG_LEVEL_ERROR, "Error Mapping memory!");
    return failOpen(instance, EC_E_NOMEMORY);
  }
  memset(instance->umemArea, 0, kUmemSize);
  // In order: fill ring size, completion ring size, frame size, extra headroom and flags. No extra
  // headroom is asked for, and frames are aligned to 4096, which EcLinkRecvFrame relies on when it
  // masks addresses.
  instance->umemConfig = {kRingSize, kRingSize, kFrameSize, 0, 0};
  int rc = xsk_umem__create(&instance->umem, instance->umemArea, kUmemSize, &instance->fill, &instance->completion,
                            &instance->umemConfig);
  if (rc != 0) {
    // Saved at once, since the trace calls may change errno. It tells missing rights from other
    // failures.
    int error = errno;
    instance->umem = nullptr;
    trace(log, EC_LOG_LEVEL_ERROR, "xsk_umem__create failed:  Return: %d / ErrNo: %d", rc, error);
    trace(log, EC_LOG_LEVEL_ERROR, "Error Mapping memory!");
    return failOpen(instance, error == EPERM ? EC_E_NO_PERMISSION : EC_E_NOMEMORY);
  }
  instance->umemBase = static_cast<uint8_t*>(instance->umemArea);
  uint32_t index = 0;
  // The ring is new and empty, so all 128 entries must be available in one piece.
  if (xsk_ring_prod__reserve(&instance->fill, kRingSize, &index) != kRingSize) {
    trace(log, EC_LOG_LEVEL_ERROR, "xsk_ring_prod__reserve failed: %d", 0);
    trace(log, EC_LOG_LEVEL_ERROR, "Error Mapping memory!");
    return failOpen(instance, EC_E_NOMEMORY);
  }
  // Gives the whole upper half of the UMEM to the kernel, from 0x80000 for i = 0 to 0xFF000 for i
  // = 127. Without these addresses the socket would have nowhere to put a received frame.
  for (uint32_t i = 0; i < kRingSize; ++i) {
    *xsk_ring_prod__fill_addr(&instance->fill, index + i) = kReceiveBase + static_cast<uint64_t>(i) * kFrameSize;
  }
  // Makes the entries visible to the kernel, so it must follow the loop that writes them.
  xsk_ring_prod__submit(&instance->fill, kRingSize);

  // The AF_XDP socket does not exist yet, hence the null socket in these three requests. Their
  // results are not evaluated, so a refusal does not end the open. The ethertype is the one the
  // raw socket is bound to.
  uint32_t ethertype = ECM_IP_CORE_ETHERTYPE;
  LinkIpCoreXdpIoCtlWrapper(nullptr, instance->interfaceName, ECM_DRV_OPEN_STEP_13, 0, nullptr, 0, nullptr, 0, nullptr);
  LinkIpCoreXdpIoCtlWrapper(nullptr, instance->interfaceName, ECM_DRV_OPEN_STEP_12, 0, nullptr, 0, nullptr, 0, nullptr);
  LinkIpCoreXdpIoCtlWrapper(nullptr, instance->interfaceName, ECM_DRV_SET_ETHERTYPE, 0, &ethertype, sizeof ethertype,
                            nullptr, 0, nullptr);

  if (LinkIpCoreXdpCreateAfXdpSocket(instance) == 0) {
    trace(log, EC_LOG_LEVEL_ERROR, "Error open AF XDP socket!");
    return failOpen(instance, EC_E_NOMEMORY);
  }
  if (LinkIpCoreXdpCreateRawSocket(instance) == 0) {
    trace(log, EC_LOG_LEVEL_ERROR, "Error open RAW socket!");
    return failOpen(instance, EC_E_NOMEMORY);
  }
  if (LinkIpCoreXdpCreateCarrierFd(instance) == 0) {
    trace(log, EC_LOG_LEVEL_ERROR, "Error open carrier Fd!");
    return failOpen(instance, EC_E_NOMEMORY);
  }

  // The only optional resource. Without it the system time goes through driver requests.
  if (LinkIpCoreXdpCreatePtpFd(instance) == 0) trace(log, EC_LOG_LEVEL_WARNING, "Error open ptp Fd!");

  if (!instance->watchdogPool.create() || !instance->sendPool.create() || !instance->receivePool.create()) {
    return failOpen(instance, EC_E_NOMEMORY);
  }
  instance->receiveCallback = receive;
  instance->receiveContext = context;
  // Stays in use only if the interface is not in the discovered list; otherwise the address found
  // there replaces it.
  static const EC_T_BYTE kDefaultMac[6] = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06};
  memcpy(instance->mac, kDefaultMac, 6);
  if (const ecatlink::InterfaceNode* node = ecatlink::interfaceByPath(S_interfaces, instance->params.szInterfacePath)) {
    memcpy(instance->mac, node->info.abyMac, 6);
  }
  // The watchdog calls below look the instance up through instanceOf and would refuse it before
  // this line. No failing return follows, so failOpen never has to deal with an instance that is
  // in the list.
  S_instances.append(instance);  // valid from here for its own operations

  EC_T_LINK_FRAMEDESC watchdog{};
  // Enqueues one prepared watchdog frame. The buffer is taken with 512 bytes and the size then set
  // to that of the built frame. The zeroed descriptor has width code 0, which the header accepts.
  // A failure here does not end the open.
  if (LinkIpCoreXdpAllocWdgFrame(instance, &watchdog, 512) == EC_E_NOERROR) {
    ecatlink::buildWatchdogFrame(watchdog.pbyFrame);
    watchdog.dwSize = ecatlink::kWatchdogFrameSize;
    watchdog.dwExtraByte = 8;
    LinkIpCoreXdpEnqueueWdgFrame(instance, &watchdog);
    LinkIpCoreXdpFreeWdgFrame(instance, &watchdog);
  }
  readThreadedIrqInfos(instance);
  pollfd p{xskFdOf(instance), POLLIN, 0};
  // Timeout 0, so it does not wait; polling an AF_XDP socket gives the driver the chance to pick
  // up the filled ring.
  poll(&p, 1, 0);
  if (handle != nullptr) *handle = instance;
  return EC_E_NOERROR;
}

EC_T_DWORD EcLinkClose(void* handle) {
  Instance* instance = instanceOf(handle);
  if (instance == nullptr) return EC_E_BADPARAM;
  EC_T_LOG_PARMS log = instance->params.linkParms.LogParms;  // outlives the instance
  CallTrace call(&log, "EC_T_DWORD EcLinkClose(void*)");
  // Taken out of the list before anything is released, so that instanceOf no longer finds an
  // instance that is being torn down.
  S_instances.remove(instance);
  destroy(instance);
  return call.done(EC_E_NOERROR);
}

// Empties the completion ring, which the kernel needs room in to go on transmitting. The addresses
// are not read, because sendFrame derives its UMEM frame from the ring position and keeps no list
// of free frames.
void reclaimCompletions(Instance* instance) {
  uint32_t index = 0;
  uint32_t done = xsk_ring_cons__peek(&instance->completion, kRingSize, &index);
  if (done > 0) xsk_ring_cons__release(&instance->completion, done);
}

EC_T_DWORD sendFrame(Instance* instance, EC_T_LINK_FRAMEDESC* frame) {
  // A null buffer is allowed together with size 0; only the header is sent then.
  if (frame->dwSize > kLargestFrame || (frame->pbyFrame == nullptr && frame->dwSize != 0)) return EC_E_BADPARAM;
  reclaimCompletions(instance);
  // Reports success without queueing anything, so to the caller a forced link-down looks like
  // frames that get lost on the line.
  if (instance->forceLinkDown != 0) return EC_E_NOERROR;
  EC_T_ECM_IP_CORE_AF_XDP_IP_CORE_TX_HEADER header;
  // Everything that can refuse the frame comes before the reservation, since a reserved ring entry
  // has to be filled and submitted.
  if (LinkIpCoreXdpFrameDescToTxHeader(instance, frame, &header) != EC_E_NOERROR) return EC_E_BADPARAM;
  uint32_t index = 0;
  // The count of entries reserved so far, read before the reservation advances it. Position 130
  // uses frame 130 % 128 = 2 at address 0x2000, so each ring entry has its own frame in the lower
  // half and stays clear of kReceiveBase.
  uint32_t position = instance->tx.cached_prod;
  if (xsk_ring_prod__reserve(&instance->tx, 1, &index) != 1) return EC_E_NOMEMORY;
  uint64_t address = static_cast<uint64_t>(position % kRingSize) * kFrameSize;
  uint8_t* umemFrame = instance->umemBase + address;
  memcpy(umemFrame, &header, kHeaderSize);
  if (frame->dwSize > 0) memcpy(umemFrame + kHeaderSize, frame->pbyFrame, frame->dwSize);
  xdp_desc* desc = xsk_ring_prod__tx_desc(&instance->tx, index);
  desc->addr = address;
  desc->len = frame->dwSize + kHeaderSize;
  desc->options = 0;
  // Hands the entry to the kernel, so frame and descriptor must be complete by now.
  xsk_ring_prod__submit(&instance->tx, 1);
  if (xsk_ring_prod__needs_wakeup(&instance->tx)) {
    // An empty send that only wakes the kernel. Its result is not needed, as the frame is already
    // in the ring and a later send can wake it again.
    sendto(xskFdOf(instance), nullptr, 0, MSG_DONTWAIT, nullptr, 0);
  }
  ecatlink::runTimeStamp(frame);
  return EC_E_NOERROR;
}

EC_T_DWORD EcLinkSendFrame(void* handle, EC_T_LINK_FRAMEDESC* frame) {
  XDP_CALL("EC_T_DWORD EcLinkSendFrame(void*, EC_T_LINK_FRAMEDESC*)");
  if (instance == nullptr || frame == nullptr) return call.done(EC_E_BADPARAM);
  return call.done(sendFrame(instance, frame));
}

// May be called directly after sending, because sendFrame has copied the frame into the UMEM.
void EcLinkFreeSendFrame(void* handle, EC_T_LINK_FRAMEDESC* frame) {
  XDP_CALL("void EcLinkFreeSendFrame(void*, EC_T_LINK_FRAMEDESC*)");
  if (instance == nullptr || frame == nullptr) {
    call.done(EC_E_NOERROR);  // the exit trace; none for an invalid handle
    return;
  }
  int32_t slot = instance->sendPool.slotOf(frame->pbyFrame, frame->dwSize);
  if (slot < 0) {
    trace(logOf(instance), EC_LOG_LEVEL_ERROR, "EcLinkFreeSendFrame: free wrong address");
  } else if (instance->sendPool.records[slot].dwInUse == 0) {
    trace(logOf(instance), EC_LOG_LEVEL_ERROR, "Trying to free an already free'd frame!");
  } else {
    instance->sendPool.records[slot].dwInUse = 0;
  }
  call.done(EC_E_NOERROR);
}

// After valid arguments the frame is freed even when sending failed, so the caller must not free
// it again. With a null frame or an unknown handle nothing is freed.
EC_T_DWORD EcLinkSendAndFreeFrame(void* handle, EC_T_LINK_FRAMEDESC* frame) {
  XDP_CALL("EC_T_DWORD EcLinkSendAndFreeFrame(void*, EC_T_LINK_FRAMEDESC*)");
  if (instance == nullptr || frame == nullptr) return call.done(EC_E_BADPARAM);
  EC_T_DWORD result = sendFrame(instance, frame);
  EcLinkFreeSendFrame(instance, frame);
  return call.done(result);
}

// Gives a receive frame of the UMEM back to the fill ring.
bool refill(Instance* instance, uint64_t frameBase) {
  uint32_t index = 0;
  // No free entry means the kernel has not consumed the older ones. If it asks for a wakeup, one
  // poll without waiting gives it the chance, and then the reservation is tried once more. On
  // false the frame has not been put back.
  if (xsk_ring_prod__reserve(&instance->fill, 1, &index) != 1) {
    if (xsk_ring_prod__needs_wakeup(&instance->fill)) {
      pollfd p{xskFdOf(instance), POLLIN, 0};
      poll(&p, 1, 0);
    }
    if (xsk_ring_prod__reserve(&instance->fill, 1, &index) != 1) return false;
  }
  *xsk_ring_prod__fill_addr(&instance->fill, index) = frameBase;
  xsk_ring_prod__submit(&instance->fill, 1);
  return true;
}

// Fetches at most one frame without waiting. EC_E_NOERROR gives the caller a receive-pool buffer
// that must go back through EcLinkFreeRecvFrame; every other result leaves the caller with nothing
// to free.
EC_T_DWORD EcLinkRecvFrame(void* handle, EC_T_LINK_FRAMEDESC* frame) {
  XDP_CALL("EC_T_DWORD EcLinkRecvFrame(void*, EC_T_LINK_FRAMEDESC*)");
  if (instance == nullptr || frame == nullptr) return call.done(EC_E_BADPARAM);
  memset(frame, 0, sizeof *frame);
  auto& pool = instance->receivePool;
  // find a free slot without taking it yet
  int32_t slot = -1;
  // Searched before the ring is looked at, so with a full pool the frame stays in the receive ring
  // for a later call. The slot is marked only when a frame has arrived, so empty polls need not
  // undo anything.
  for (uint32_t tried = 0; tried < pool.slots; ++tried) {
    if (pool.records[pool.next].dwInUse == 0) {
      slot = static_cast<int32_t>(pool.next);
      break;
    }
    pool.next = (pool.next + 1) % pool.slots;
  }
  if (slot < 0) {
    trace(logOf(instance), EC_LOG_LEVEL_ERROR, "EcLinkRecvFrame: EC_E_NOMEMORY");
    return call.done(EC_E_NOMEMORY);
  }
  uint32_t index = 0;
  uint32_t got = xsk_ring_cons__peek(&instance->rx, 1, &index);
  // An empty ring may only mean that the kernel is waiting to be woken for the fill ring. One poll
  // without waiting does that, and the ring is looked at again.
  if (got == 0 && xsk_ring_prod__needs_wakeup(&instance->fill)) {
    pollfd p{xskFdOf(instance), POLLIN, 0};
    poll(&p, 1, 0);
    got = xsk_ring_cons__peek(&instance->rx, 1, &index);
  }
  if (got == 0) {
    // This carrier read happens only when there was no frame and also refreshes the cached status.
    // EC_E_UNAVAILABLE tells a disconnected link from a ring that is merely empty.
    return call.done(LinkIpCoreXdpGetStatusInternal(instance, false) == eLinkStatus_DISCONNECTED ? EC_E_UNAVAILABLE
                                                                                                 : EC_E_FAILED);
  }
  const xdp_desc* desc = xsk_ring_cons__rx_desc(&instance->rx, index);
  uint64_t address = xsk_umem__add_offset_to_addr(desc->addr);
  uint32_t length = desc->len;
  // Received data starts behind some headroom inside its UMEM frame, while the fill ring gets the
  // frame's start: 0x81100 becomes 0x81000. The mask works because kFrameSize is a power of two.
  uint64_t frameBase = address & ~static_cast<uint64_t>(kFrameSize - 1);
  // Too short to hold a header. The ring entry is still consumed and the UMEM frame given back, or
  // reception would slowly run out of frames.
  if (length < kHeaderSize) {
    xsk_ring_cons__release(&instance->rx, 1);
    refill(instance, frameBase);
    return call.done(EC_E_FAILED);
  }
  pool.records[slot].dwInUse = 1;
  uint8_t* buffer = pool.buffer(static_cast<uint32_t>(slot));
  const uint8_t* umemFrame = instance->umemBase + address;
  uint8_t header[kHeaderSize];
  memcpy(header, umemFrame, kHeaderSize);
  // A UMEM frame has 4096 bytes, so at most 4080 remain behind the header and fit into one pool
  // slot.
  memcpy(buffer, umemFrame + kHeaderSize, length - kHeaderSize);
  // The copy must be finished before the ring entry is released and the frame refilled, because
  // from then on the kernel may write new data into it.
  std::atomic_thread_fence(std::memory_order_seq_cst);
  xsk_ring_cons__release(&instance->rx, 1);
  if (!refill(instance, frameBase)) {
    pool.records[slot].dwInUse = 0;
    return call.done(EC_E_FAILED);
  }
  frame->pvContext = &pool.records[slot];
  frame->pbyFrame = buffer;
  // The time stands in bytes 8 to 15, where the transmit header has sendTime.
  memcpy(&frame->qwFrameTime, header + 8, 8);
  uint32_t headerLength = (static_cast<uint32_t>(header[0]) | (static_cast<uint32_t>(header[1]) << 8)) & 0x7FFu;
  // The length in the header counts the frame check sequence and must match what the socket
  // delivered. With 80 bytes received, 64 remain behind the header, the header must say 64, and
  // dwSize becomes 60. On a mismatch the slot is free again already.
  if (headerLength <= 4 || headerLength != length - kHeaderSize) {
    pool.records[slot].dwInUse = 0;
    frame->dwSize = 0;
    return call.done(EC_E_FAILED);
  }
  frame->dwSize = headerLength - 4;  // without the frame check sequence
  if (instance->statisticsState != 0) {
    ecatlink::updateStatistics(&instance->statistics, buffer, frame->dwSize, frame->qwFrameTime);
  }
  return call.done(EC_E_NOERROR);
}

EC_T_DWORD EcLinkAllocSendFrame(void* handle, EC_T_LINK_FRAMEDESC* frame, EC_T_DWORD size) {
  XDP_CALL("EC_T_DWORD EcLinkAllocSendFrame(void*, EC_T_LINK_FRAMEDESC*, EC_T_DWORD)");
  if (instance == nullptr || frame == nullptr || size > kLargestBuffer) return call.done(EC_E_BADPARAM);
  // Only what a status query or an empty receive poll cached; no read here.
  if (instance->cachedStatus == eLinkStatus_DISCONNECTED) return call.done(EC_E_LINK_IS_DOWN);
  // Clears all fields, so the frame starts with no extra byte, width code 0 and no send time
  // unless the caller sets them. sendFrame takes at most 1518 bytes even though larger buffers are
  // handed out.
  memset(frame, 0, sizeof *frame);
  int32_t slot = instance->sendPool.take();
  if (slot < 0) {
    trace(logOf(instance), EC_LOG_LEVEL_ERROR, "EcLinkAllocSendFrame: EC_E_NOMEMORY");
    return call.done(EC_E_NOMEMORY);
  }
  uint8_t* buffer = instance->sendPool.buffer(static_cast<uint32_t>(slot));
  memset(buffer, 0, size);
  frame->pvContext = &instance->sendPool.records[slot];
  frame->pbyFrame = buffer;
  frame->dwSize = size;
  return call.done(EC_E_NOERROR);
}

void EcLinkFreeRecvFrame(void* handle, EC_T_LINK_FRAMEDESC* frame) {
  XDP_CALL("void EcLinkFreeRecvFrame(void*, EC_T_LINK_FRAMEDESC*)");
  if (instance == nullptr || frame == nullptr) {
    call.done(EC_E_NOERROR);  // the exit trace; none for an invalid handle
    return;
  }
  // dwSize must still fit into the pool from this address on. Unlike the send and watchdog pools,
  // freeing a slot that is already free is not logged.
  int32_t slot = instance->receivePool.slotOf(frame->pbyFrame, frame->dwSize);
  if (slot < 0) {
    trace(logOf(instance), EC_LOG_LEVEL_ERROR, "EcLinkFreeRecvFrame: free wrong address");
  } else {
    instance->receivePool.records[slot].dwInUse = 0;
  }
  call.done(EC_E_NOERROR);
}

EC_T_DWORD EcLinkGetEthernetAddress(void* handle, EC_T_BYTE* mac) {
  XDP_CALL("EC_T_DWORD EcLinkGetEthernetAddress(void*, EC_T_BYTE*)");
  if (instance == nullptr || mac == nullptr) return call.done(EC_E_BADPARAM);
  memcpy(mac, instance->mac, 6);
  return call.done(EC_E_NOERROR);
}

// Returns the cached status if there is one, so a change of the carrier shows up after the next
// empty receive poll.
EC_T_LINKSTATUS EcLinkGetStatus(void* handle) {
  XDP_CALL("EC_T_LINKSTATUS EcLinkGetStatus(void*)");
  if (instance == nullptr) return eLinkStatus_UNDEFINED;
  return call.done(LinkIpCoreXdpGetStatusInternal(instance, true));
}

// The result of the carrier query is dropped on purpose: without a link the call still succeeds
// and *speed keeps its old value, so callers should set it beforehand.
EC_T_DWORD EcLinkGetSpeed(void* handle, EC_T_DWORD* speed) {
  XDP_CALL("EC_T_DWORD EcLinkGetSpeed(void*, EC_T_DWORD*)");
  if (instance == nullptr || speed == nullptr) return call.done(EC_E_BADPARAM);
  (void)LinkIpCoreXdpGetSpeedOsCarrier(instance, speed);
  return call.done(EC_E_NOERROR);
}

EC_T_LINKMODE EcLinkGetMode(void* handle) {
  XDP_CALL("EC_T_LINKMODE EcLinkGetMode(void*)");
  if (instance == nullptr) return 0u;
  return call.done(instance->params.linkParms.eLinkMode);
}

EC_T_DWORD ioctlRequest(void* handle, EC_T_DWORD number, EC_T_LINK_IOCTLPARMS* parms) {
  // Answered before the handle is looked at, so the function table can be had without an open
  // instance.
  if (number == EC_LINKIOCTL_GET_IP_CORE_ITF) return ecatlink::copyFunctionTable(parms, &S_table);
  Instance* instance = instanceOf(handle);
  if (instance == nullptr) return EC_E_NOERROR;  // nothing done for a foreign handle
  switch (number) {
    case EC_LINKIOCTL_SET_RECV_CALLBACK:
      return ecatlink::setReceiveCallback(parms, &instance->receiveCallback, &instance->receiveContext);
    case EC_LINKIOCTL_CLEAR_RECV_CALLBACK:
      instance->receiveCallback = nullptr;
      instance->receiveContext = nullptr;
      return EC_E_NOERROR;
    case EC_LINKIOCTL_GET_ETHERNET_ADDRESS:
      // The output buffer must hold the 6 address bytes; a larger one is accepted and its rest
      // left alone.
      if (parms == nullptr || parms->pbyOutBuf == nullptr || parms->dwOutBufSize < 6) return EC_E_BADPARAM;
      memcpy(parms->pbyOutBuf, instance->mac, 6);
      return EC_E_NOERROR;
    case EC_LINKIOCTL_NOP:
      return EC_E_NOERROR;
    case EC_LINKIOCTL_SET_SYSTEM_TIME:
    case EC_LINKIOCTL_GET_SYSTEM_TIME:
    case EC_LINKIOCTL_WAIT_SYSTEM_TIME:
      // Passes the same functions that the table offers, so these requests follow the same choice
      // between PTP clock and driver.
      return ecatlink::systemTimeRequest(instance, number, parms,
                                         {&LinkIpCoreXdpGetSystemTime, &LinkIpCoreXdpSetSystemTime,
                                          &LinkIpCoreXdpWaitForSystemTime});
    case EC_LINKIOCTL_GET_INSTANCE:
      return ecatlink::instanceRequest(parms, instance);
    default:
      return EC_E_UNSUPPORTED_REQUEST;
  }
}

ECATLINK_DEFINE_TRACED_OPEN_AND_IOCTL()

}  // namespace

extern "C" {

ECATLINK_DEFINE_LAYER_EXPORTS(IpCoreXdp, S_oLogParms, LinkIpCoreXdpBuildInterfaceInfoList)

}  // extern "C"
