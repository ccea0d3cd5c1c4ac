// Pieces every link layer shares: traces, bounded texts, buffer pools, the
// time-stamp call, the function-table request, receive statistics, the
// watchdog frame, sysfs reads and the IP-core driver's private requests.
// Linked statically and hidden: each library has its own copy.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "ecatlink/link_contract.h"

#define LINK_EXPORT __attribute__((visibility("default")))

namespace ecatlink {

struct FormatText {
  char text[2 * EC_LOG_MESSAGE_SIZE];
};
// The message with each '%' doubled, so a printf-style log function prints it as is.
FormatText asFormat(const char* message);

// Formats into 256 bytes and hands the text to the log function of parms
// (nothing when parms or its function is null).
void trace(const EC_T_LOG_PARMS* parms, EC_T_DWORD severity, const char* format, ...)
    __attribute__((format(printf, 3, 4)));

// Copies text truncated to size - 1 characters and always NUL-terminated;
// size 0 writes nothing. EC_E_BADPARAM for a null buffer.
EC_T_DWORD copyText(char* out, EC_T_DWORD size, const char* text);
// Bounded copy into a fixed field: cut, never overrun, always terminated.
void copyField(char* out, size_t size, const char* text);
// NUL-padded copy of text into size bytes (the resource texts).
void copyPadded(char* out, EC_T_DWORD size, const char* text);

// The name and version texts of slots 21 to 28.
const char* compileDate();  // "Sep 15 2025"
const char* compileTime();  // "hh:mm:ss"
inline constexpr const char* kMakerName = "VelorKelvane";
EC_T_DWORD getVersion(EC_T_DWORD* major, EC_T_DWORD* minor, EC_T_DWORD* patch, EC_T_DWORD* build);

// Registration checks of the contract: size 160, signature, version.
bool descriptorValid(const rEMLL_LINK_DRV_DESC* descriptor, EC_T_DWORD size);

// Runs the frame descriptor's time-stamp function as the contract says.
void runTimeStamp(const EC_T_LINK_FRAMEDESC* frame);

// Request 0xF00004: copies min(size, 408) bytes of the table when the size
// is at least 8 and a multiple of 8.
EC_T_DWORD copyFunctionTable(const EC_T_LINK_IOCTLPARMS* parms, const EC_T_LINK_ECM_IP_CORE_FUNCTION_ITF* table);

// Requests every link layer answers the same way.
// The 16 input bytes are the callback and its context.
EC_T_DWORD setReceiveCallback(const EC_T_LINK_IOCTLPARMS* parms, EC_T_RECEIVEFRAMECALLBACK* callback, void** context);
// The instance request: the handle's 8 bytes, with their count.
EC_T_DWORD instanceRequest(const EC_T_LINK_IOCTLPARMS* parms, const void* instance);
// The three system-time requests through a layer's own slots; any other
// number is EC_E_UNSUPPORTED_REQUEST.
struct SystemTimeSlots {
  EC_T_DWORD (*get)(void* instance, EC_T_UINT64* time);
  EC_T_DWORD (*set)(void* instance, const EC_T_UINT64* time);
  EC_T_DWORD (*wait)(void* instance, const EC_T_UINT64* target);
};
EC_T_DWORD systemTimeRequest(void* instance, EC_T_DWORD number, const EC_T_LINK_IOCTLPARMS* parms,
                             const SystemTimeSlots& slots);

// Packet-socket checks of the socket-based layers.
// True when a frame waits on the socket (checked without waiting).
bool frameWaiting(int socketFd);
// True when the interface is up without carrier; unreadable flags count as up.
bool upWithoutCarrier(int socketFd, const char* interfaceName);

// A pool of equal buffer slots with one in-use flag in an 8-byte entry each.
// Owned by one instance; no locks (one thread drives an instance).
class SlotPool {
 public:
  enum class Release { Freed, AlreadyFree, WrongAddress };

  SlotPool() = default;
  SlotPool(const SlotPool&) = delete;
  SlotPool& operator=(const SlotPool&) = delete;
  ~SlotPool();

  // 64 slots of 2048 bytes, in one block; one 8-byte flag entry per slot.
  static constexpr uint32_t kSlots = 64;
  static constexpr uint32_t kSlotSize = 2048;

  bool create();
  void destroy();

  // Takes the first free slot from the next-slot index on; null when all
  // are busy. The first zeroBytes bytes are cleared.
  uint8_t* take(uint32_t zeroBytes, uint32_t* index = nullptr);
  // Releases the slot the frame lies in; the frame with its whole size must
  // lie inside the pool.
  Release release(const uint8_t* frame, uint32_t size);
  // Index of the slot the frame with its size lies in, or -1.
  int32_t slotOf(const uint8_t* frame, uint32_t size) const;
  bool inUse(uint32_t index) const;
  void markFree(uint32_t index);
  uint8_t* slot(uint32_t index) const { return block_ + static_cast<size_t>(index) * kSlotSize; }

 private:
  uint8_t* block_ = nullptr;
  uint64_t* flags_ = nullptr;  // low u32 of each entry: 1 while in use
  uint32_t next_ = 0;
};

// Releases a frame into its pool; a frame outside the pool is reported with
// the caller's wrongAddress text, a slot freed twice with the shared one.
void releaseFrame(SlotPool& pool, const EC_T_LINK_FRAMEDESC* frame, const EC_T_LOG_PARMS* log,
                  const char* wrongAddress);

// Receive statistics of the IP-core layers: counts the frame and finds a
// BWR datagram to 0x0910 with 8 data bytes. frame holds size bytes.
void updateStatistics(EC_T_ECM_IP_CORE_LINK_LAYER_STATISTICS* stats, const uint8_t* frame, uint32_t size,
                      uint64_t frameTime);

// The 95-byte frame the IP core sends by itself when its watchdog expires.
inline constexpr uint32_t kWatchdogFrameSize = 95;
void buildWatchdogFrame(uint8_t* out);

// ---- sysfs and files (absolute /sys and /dev paths go through the OS layer's root)
// Reads up to max bytes of path into out (NUL-terminated, out holds max + 1);
// returns the number of bytes or -1.
int readFile(const char* path, char* out, size_t max);
// Same for binary content, no terminator.
int readBinary(const char* path, void* out, size_t max);
bool fileExists(const char* path);
// Calls visit(name) for each entry of a directory in alphabetical order,
// skipping "." and ".."; false when the directory cannot be read.
bool listSorted(const char* directory, void (*visit)(const char* name, void* context), void* context);
void removeTrailingNewlines(char* text);
const char* nameBehindLastSlash(const char* path);
// Six two-digit hexadecimal groups at positions 0, 3, 6, 9, 12, 15.
bool parseMac(const char* text, uint8_t* mac);
// Opens a file of the platform (root applied) with open(2) flags.
int openPlatform(const char* path, int flags);

// ---- IP-core driver private requests
// One request; socket null opens a fresh packet socket for 0x88A4. The
// interface is the text behind the last '/' or '\\'. Results as the driver
// interface says: the ioctl's failure 0xFFFFFFFF, else the driver status.
// Without input the record carries a 4-byte zero, or address and size 0
// when bare is set (the discovery of the virtual and redirect layers).
EC_T_DWORD driverRequest(const int* socket, const char* interface, uint32_t request, uint32_t argument,
                         const void* input, size_t inputSize, void* output, size_t outputSize,
                         size_t* bytesReturned, bool bare = false);

// Discovered interface of the AF_XDP-style layers.
struct InterfaceNode {
  EC_T_ECM_IP_CORE_INTERFACE_INFO info;
  char identification[256];
  char versionText[256];
  char redirectTarget[256];
  InterfaceNode* next;
};

struct DiscoveryRules {
  bool modaliasPrefix;        // "platform:ordix-ecm" at the start, else "ordix-ecm" anywhere
  bool dropOnRequestFailure;  // a failed request drops the node
  const char* const* identifications;  // null-terminated list of accepted texts
  bool redirectLabels;        // keep only "XF50"/"XF52" and choose the redirect target
  bool bareRequests = false;  // requests without input carry address and size 0
};

// Builds the interface list of /sys/class/net; returns its head.
InterfaceNode* discoverInterfaces(const DiscoveryRules& rules);
// Discovers into *list once; later calls leave the list as it is.
void discoverOnce(InterfaceNode** list, bool* discovered, const DiscoveryRules& rules);
uint32_t countInterfaces(const InterfaceNode* head);
// The list lives until the library is unloaded; its destructor frees it.
void freeInterfaces(InterfaceNode* head);
const InterfaceNode* interfaceAt(const InterfaceNode* head, uint32_t index);
const InterfaceNode* interfaceByPath(const InterfaceNode* head, const char* path);
void fillInfoEx1(const InterfaceNode* node, const char* linkLayerName, EC_T_ECM_IP_CORE_INTERFACE_INFO_EX1* out);
// The driver check of open: modalias test of path + "/device/modalias".
bool driverCheck(const char* interfacePath, bool prefix);

}  // namespace ecatlink

namespace ecatlink {

// Process-wide list of a layer's open instances. T has prev/next links and
// a signature field; a handle is trusted only when it is in the list and
// carries the signature, so closed and foreign handles are never read.
template <typename T>
class InstanceList {
 public:
  T* find(void* handle, EC_T_DWORD signature) const {
    if (handle == nullptr) return nullptr;
    for (T* i = head_; i != nullptr; i = i->next) {
      if (i == handle) return i->dwSignature == signature ? i : nullptr;
    }
    return nullptr;
  }
  void append(T* instance) {
    instance->next = nullptr;
    instance->prev = tail_;
    if (tail_ != nullptr) {
      tail_->next = instance;
    } else {
      head_ = instance;
    }
    tail_ = instance;
    ++count_;
  }
  void remove(T* instance) {
    if (instance->prev != nullptr) instance->prev->next = instance->next;
    if (head_ == instance) head_ = instance->next;
    if (instance->next != nullptr) instance->next->prev = instance->prev;
    if (tail_ == instance) tail_ = instance->prev;
    instance->prev = instance->next = nullptr;
    --count_;
  }
  EC_T_DWORD count() const { return count_; }

 private:
  T* head_ = nullptr;
  T* tail_ = nullptr;
  EC_T_DWORD count_ = 0;
};

// Signature text traces of the contract: "%s" on entry, "%s: 0x%08x" on exit.
class CallTrace {
 public:
  CallTrace() = default;  // traces nothing (invalid handle: no log parameters)
  CallTrace(const EC_T_LOG_PARMS* log, const char* signature) : log_(log), signature_(signature) {
    trace(log_, EC_LOG_LEVEL_VERBOSE, "%s", signature_);
  }
  EC_T_DWORD done(EC_T_DWORD result) const {
    if (log_ == nullptr) return result;
    trace(log_, EC_LOG_LEVEL_VERBOSE, "%s: 0x%08x", signature_, result);
    return result;
  }

 private:
  const EC_T_LOG_PARMS* log_ = nullptr;
  const char* signature_ = "";
};

}  // namespace ecatlink

// Slots 21 to 28 for a layer: the name text and the shared version texts.
#define ECATLINK_DEFINE_NAME_FUNCTIONS(prefix, nameText)                                                   \
  EC_T_DWORD prefix##GetName(char* text, EC_T_DWORD size) { return ecatlink::copyText(text, size, nameText); } \
  EC_T_DWORD prefix##GetDescription(char* text, EC_T_DWORD size) { return ecatlink::copyText(text, size, ""); } \
  EC_T_DWORD prefix##GetAuthor(char* text, EC_T_DWORD size) {                                              \
    return ecatlink::copyText(text, size, ecatlink::kMakerName);                                           \
  }                                                                                                        \
  EC_T_DWORD prefix##GetCopyright(char* text, EC_T_DWORD size) {                                           \
    return ecatlink::copyText(text, size, ecatlink::kMakerName);                                           \
  }                                                                                                        \
  EC_T_DWORD prefix##GetCompileDate(char* text, EC_T_DWORD size) {                                         \
    return ecatlink::copyText(text, size, ecatlink::compileDate());                                        \
  }                                                                                                        \
  EC_T_DWORD prefix##GetCompileTime(char* text, EC_T_DWORD size) {                                         \
    return ecatlink::copyText(text, size, ecatlink::compileTime());                                        \
  }                                                                                                        \
  EC_T_DWORD prefix##GetVersion(EC_T_DWORD* major, EC_T_DWORD* minor, EC_T_DWORD* patch, EC_T_DWORD* build) { \
    return ecatlink::getVersion(major, minor, patch, build);                                               \
  }                                                                                                        \
  EC_T_DWORD prefix##GetVersionString(char* text, EC_T_DWORD size) {                                       \
    return ecatlink::copyText(text, size, EMLL_VERSION_STRING);                                            \
  }

#define ECATLINK_NAME_SLOTS(prefix)                                                                       \
  table.GetName = &prefix##GetName;                                                                       \
  table.GetDescription = &prefix##GetDescription;                                                         \
  table.GetAuthor = &prefix##GetAuthor;                                                                   \
  table.GetCopyright = &prefix##GetCopyright;                                                             \
  table.GetCompileDate = &prefix##GetCompileDate;                                                         \
  table.GetCompileTime = &prefix##GetCompileTime;                                                         \
  table.GetVersion = &prefix##GetVersion;                                                                 \
  table.GetVersionString = &prefix##GetVersionString

// Fills the 13 entry points of a descriptor from functions named EcLink...
#define ECATLINK_FILL_DESCRIPTOR(descriptor)                                  \
  do {                                                                        \
    (descriptor)->pfEcLinkOpen = &EcLinkOpen;                                 \
    (descriptor)->pfEcLinkClose = &EcLinkClose;                               \
    (descriptor)->pfEcLinkSendFrame = &EcLinkSendFrame;                       \
    (descriptor)->pfEcLinkSendAndFreeFrame = &EcLinkSendAndFreeFrame;         \
    (descriptor)->pfEcLinkRecvFrame = &EcLinkRecvFrame;                       \
    (descriptor)->pfEcLinkAllocSendFrame = &EcLinkAllocSendFrame;             \
    (descriptor)->pfEcLinkFreeSendFrame = &EcLinkFreeSendFrame;               \
    (descriptor)->pfEcLinkFreeRecvFrame = &EcLinkFreeRecvFrame;               \
    (descriptor)->pfEcLinkGetEthernetAddress = &EcLinkGetEthernetAddress;     \
    (descriptor)->pfEcLinkGetStatus = &EcLinkGetStatus;                       \
    (descriptor)->pfEcLinkGetSpeed = &EcLinkGetSpeed;                         \
    (descriptor)->pfEcLinkGetMode = &EcLinkGetMode;                           \
    (descriptor)->pfEcLinkIoctl = &EcLinkIoctl;                               \
  } while (0)

// EcLinkOpen and EcLinkIoctl of an IP-core layer around its openInstance and
// ioctlRequest, with their call traces: the open parameters' log record for
// an open, the instance's for a request (none for an invalid handle).
#define ECATLINK_DEFINE_TRACED_OPEN_AND_IOCTL()                                                              \
  EC_T_DWORD EcLinkOpen(void* parameters, EC_T_RECEIVEFRAMECALLBACK receive, EC_T_LINK_NOTIFY, void* context, \
                        void** handle) {                                                                     \
    if (parameters == nullptr) {                                                                             \
      if (handle != nullptr) *handle = nullptr;                                                              \
      return EC_E_BADPARAM; /* no log record is known */                                                     \
    }                                                                                                        \
    EC_T_LOG_PARMS log = static_cast<const rEMLL_LINK_PARAMS_ECM_IP_CORE*>(parameters)->linkParms.LogParms;  \
    ecatlink::CallTrace call(&log,                                                                           \
                             "EC_T_DWORD EcLinkOpen(void*, EC_T_RECEIVEFRAMECALLBACK, EC_T_LINK_NOTIFY, void*, void**)"); \
    return call.done(openInstance(parameters, receive, context, handle));                                    \
  }                                                                                                          \
                                                                                                             \
  EC_T_DWORD EcLinkIoctl(void* handle, EC_T_DWORD request, EC_T_LINK_IOCTLPARMS* parms) {                    \
    ecatlink::CallTrace call;                                                                                \
    if (Instance* instance = instanceOf(handle)) {                                                           \
      call = ecatlink::CallTrace(logOf(instance), "EC_T_DWORD EcLinkIoctl(void*, EC_T_DWORD, EC_T_LINK_IOCTLPARMS*)"); \
    }                                                                                                        \
    return call.done(ioctlRequest(handle, request, parms));                                                  \
  }

// The exported log hooks and registration of an IP-core layer, inside
// extern "C": G_pLink<name>LogParms, vLink<name>SetLogParams,
// emllRegister<name> and its alias LinkRegister<name>. The registration runs
// prepare (the interface discovery) before it fills the descriptor.
#define ECATLINK_DEFINE_LAYER_EXPORTS(name, logParms, prepare)                                     \
  LINK_EXPORT EC_T_LOG_PARMS* G_pLink##name##LogParms = &(logParms);                               \
                                                                                                   \
  LINK_EXPORT void vLink##name##SetLogParams(void* logParameters) {                                \
    if (logParameters != nullptr) memcpy(&(logParms), logParameters, sizeof(logParms));            \
  }                                                                                                \
                                                                                                   \
  LINK_EXPORT EC_T_DWORD emllRegister##name(rEMLL_LINK_DRV_DESC* descriptor, EC_T_DWORD size) {    \
    if (!ecatlink::descriptorValid(descriptor, size)) return EC_E_BADPARAM;                        \
    prepare();                                                                                     \
    ECATLINK_FILL_DESCRIPTOR(descriptor);                                                          \
    return EC_E_NOERROR;                                                                           \
  }                                                                                                \
                                                                                                   \
  LINK_EXPORT EC_T_DWORD LinkRegister##name(rEMLL_LINK_DRV_DESC* descriptor, EC_T_DWORD size)      \
      __attribute__((alias("emllRegister" #name)));
