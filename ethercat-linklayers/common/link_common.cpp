#include "link_common.h"

#include <dirent.h>
#include <fcntl.h>
#include <net/if.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/select.h>
#include <sys/socket.h>
#include <unistd.h>
#include <arpa/inet.h>

#include <algorithm>
#include <string>
#include <vector>

#include "ecatlink/ipcore_driver.h"
#include "ecatlink/link_os.h"

namespace ecatlink {

FormatText asFormat(const char* message) {
  // The finished text goes as the format with no arguments; a '%' in it
  // (an interface name, a driver text) must print as itself.
  FormatText out{};
  size_t o = 0;
  for (size_t i = 0; message[i] != '\0' && o + 1 < sizeof out.text; ++i) {
    if (message[i] == '%') {
      if (o + 2 >= sizeof out.text) {
        break;
      }
      out.text[o++] = '%';
    }
    out.text[o++] = message[i];
  }
  out.text[o] = '\0';
  return out;
}

void trace(const EC_T_LOG_PARMS* parms, EC_T_DWORD severity, const char* format, ...) {
  if (parms == nullptr || parms->pfLogMsg == nullptr || format == nullptr) {
    return;
  }
  char message[EC_LOG_MESSAGE_SIZE];
  va_list args;
  va_start(args, format);
  vsnprintf(message, sizeof message, format, args);
  va_end(args);
  parms->pfLogMsg(parms->pLogContext, severity, asFormat(message).text);
}

EC_T_DWORD copyText(char* out, EC_T_DWORD size, const char* text) {
  if (out == nullptr) {
    return EC_E_BADPARAM;
  }
  if (size == 0) {
    return EC_E_NOERROR;
  }
  size_t length = strnlen(text, size - 1);
  memcpy(out, text, length);
  out[length] = '\0';
  return EC_E_NOERROR;
}

void copyField(char* out, size_t size, const char* text) {
  if (out == nullptr || size == 0) {
    return;
  }
  size_t length = text != nullptr ? strnlen(text, size - 1) : 0;
  if (length > 0) {
    memmove(out, text, length);
  }
  out[length] = '\0';
}

void copyPadded(char* out, EC_T_DWORD size, const char* text) {
  if (out == nullptr || size == 0) {
    return;
  }
  size_t length = strnlen(text, size);
  memcpy(out, text, length);
  memset(out + length, 0, size - length);
}

const char* compileDate() {
  static const char* const date = [] {
    static char text[16];
    const char* raw = __DATE__;  // "Sep  5 2025": the day is padded with a space
    size_t o = 0;
    for (size_t i = 0; raw[i] != '\0' && o + 1 < sizeof text; ++i) {
      if (raw[i] == ' ' && o > 0 && text[o - 1] == ' ') {
        continue;
      }
      text[o++] = raw[i];
    }
    text[o] = '\0';
    return text;
  }();
  return date;
}

const char* compileTime() { return __TIME__; }

EC_T_DWORD getVersion(EC_T_DWORD* major, EC_T_DWORD* minor, EC_T_DWORD* patch, EC_T_DWORD* build) {
  if (major == nullptr || minor == nullptr || patch == nullptr || build == nullptr) {
    return EC_E_BADPARAM;
  }
  *major = EMLL_VERSION_MAJOR;
  *minor = EMLL_VERSION_MINOR;
  *patch = EMLL_VERSION_PATCH;
  *build = EMLL_VERSION_BUILD;
  return EC_E_NOERROR;
}

bool descriptorValid(const rEMLL_LINK_DRV_DESC* descriptor, EC_T_DWORD size) {
  return descriptor != nullptr && size == sizeof(rEMLL_LINK_DRV_DESC) &&
         descriptor->dwValidationPattern == EMLL_DRV_DESC_SIGNATURE &&
         descriptor->dwInterfaceVersion == EMLL_DRV_DESC_VERSION;
}

void runTimeStamp(const EC_T_LINK_FRAMEDESC* frame) {
  if (frame == nullptr || frame->pfnTimeStamp == nullptr) {
    return;
  }
  EC_T_DWORD result = frame->pfnTimeStamp(frame->pvTimeStampContext, frame->pdwTimeStampBefore);
  if (frame->pdwTimeStampResult != nullptr) {
    *frame->pdwTimeStampResult = result;
  }
  if (frame->pdwTimeStampBefore != nullptr && frame->pdwTimeStampAfter != nullptr) {
    *frame->pdwTimeStampAfter = *frame->pdwTimeStampBefore;
  }
}

bool frameWaiting(int socketFd) {
  fd_set readable;
  FD_ZERO(&readable);
  FD_SET(socketFd, &readable);
  timeval zero{0, 0};
  if (select(socketFd + 1, &readable, nullptr, nullptr, &zero) <= 0) return false;
  int waiting = 0;
  return ioctl(socketFd, FIONREAD, &waiting) == 0 && waiting > 0;
}

bool upWithoutCarrier(int socketFd, const char* interfaceName) {
  ifreq ifr{};
  copyField(ifr.ifr_name, sizeof ifr.ifr_name, interfaceName);
  if (ioctl(socketFd, SIOCGIFFLAGS, &ifr) != 0) return false;
  return (ifr.ifr_flags & IFF_UP) != 0 && (ifr.ifr_flags & IFF_RUNNING) == 0;
}

void releaseFrame(SlotPool& pool, const EC_T_LINK_FRAMEDESC* frame, const EC_T_LOG_PARMS* log,
                  const char* wrongAddress) {
  switch (pool.release(frame->pbyFrame, frame->dwSize)) {
    case SlotPool::Release::WrongAddress:
      trace(log, EC_LOG_LEVEL_ERROR, "%s", wrongAddress);
      break;
    case SlotPool::Release::AlreadyFree:
      trace(log, EC_LOG_LEVEL_ERROR, "Trying to free an already free'd frame!");
      break;
    case SlotPool::Release::Freed:
      break;
  }
}

EC_T_DWORD setReceiveCallback(const EC_T_LINK_IOCTLPARMS* parms, EC_T_RECEIVEFRAMECALLBACK* callback, void** context) {
  if (parms == nullptr || parms->pbyInBuf == nullptr || parms->dwInBufSize != 16) return EC_E_BADPARAM;
  memcpy(callback, parms->pbyInBuf, 8);
  memcpy(context, parms->pbyInBuf + 8, 8);
  return EC_E_NOERROR;
}

EC_T_DWORD instanceRequest(const EC_T_LINK_IOCTLPARMS* parms, const void* instance) {
  if (parms == nullptr || parms->pbyOutBuf == nullptr || parms->dwOutBufSize != 8 || parms->pdwNumOutData == nullptr)
    return EC_E_BADPARAM;
  memcpy(parms->pbyOutBuf, &instance, 8);
  *parms->pdwNumOutData = 8;
  return EC_E_NOERROR;
}

EC_T_DWORD systemTimeRequest(void* instance, EC_T_DWORD number, const EC_T_LINK_IOCTLPARMS* parms,
                             const SystemTimeSlots& slots) {
  switch (number) {
    case EC_LINKIOCTL_SET_SYSTEM_TIME: {
      if (parms == nullptr || parms->pbyInBuf == nullptr || parms->dwInBufSize != 8) return EC_E_BADPARAM;
      EC_T_UINT64 time = 0;
      memcpy(&time, parms->pbyInBuf, 8);
      return slots.set(instance, &time);
    }
    case EC_LINKIOCTL_GET_SYSTEM_TIME: {
      if (parms == nullptr || parms->pbyOutBuf == nullptr || parms->dwOutBufSize != 8) return EC_E_BADPARAM;
      EC_T_UINT64 time = 0;
      EC_T_DWORD result = slots.get(instance, &time);
      if (result == EC_E_NOERROR) memcpy(parms->pbyOutBuf, &time, 8);
      return result;
    }
    case EC_LINKIOCTL_WAIT_SYSTEM_TIME: {
      if (parms == nullptr || parms->pbyInBuf == nullptr || parms->dwInBufSize < 8) return EC_E_BADPARAM;
      EC_T_UINT64 target = 0;
      memcpy(&target, parms->pbyInBuf, 8);
      return slots.wait(instance, &target);
    }
    default:
      return EC_E_UNSUPPORTED_REQUEST;
  }
}

EC_T_DWORD copyFunctionTable(const EC_T_LINK_IOCTLPARMS* parms, const EC_T_LINK_ECM_IP_CORE_FUNCTION_ITF* table) {
  if (parms == nullptr || parms->pbyOutBuf == nullptr || parms->pdwNumOutData == nullptr) {
    return EC_E_BADPARAM;
  }
  EC_T_DWORD size = parms->dwOutBufSize;
  if (size >= 8 && size % 8 == 0) {
    EC_T_DWORD copied = std::min<EC_T_DWORD>(size, sizeof(EC_T_LINK_ECM_IP_CORE_FUNCTION_ITF));
    memcpy(parms->pbyOutBuf, table, copied);
    *parms->pdwNumOutData = copied;
  }
  return EC_E_NOERROR;
}

SlotPool::~SlotPool() { destroy(); }

bool SlotPool::create() {
  destroy();
  block_ = static_cast<uint8_t*>(calloc(kSlots, kSlotSize));
  flags_ = static_cast<uint64_t*>(calloc(kSlots, sizeof(uint64_t)));
  if (block_ == nullptr || flags_ == nullptr) {
    destroy();
    return false;
  }
  next_ = 0;
  return true;
}

void SlotPool::destroy() {
  free(block_);
  free(flags_);
  block_ = nullptr;
  flags_ = nullptr;
  next_ = 0;
}

uint8_t* SlotPool::take(uint32_t zeroBytes, uint32_t* index) {
  if (block_ == nullptr) {
    return nullptr;
  }
  for (uint32_t tried = 0; tried < kSlots; ++tried) {
    if ((flags_[next_] & 0xFFFFFFFFu) == 0) {
      flags_[next_] = 1;
      uint8_t* buffer = slot(next_);
      memset(buffer, 0, std::min(zeroBytes, kSlotSize));
      if (index != nullptr) {
        *index = next_;
      }
      return buffer;
    }
    next_ = (next_ + 1) % kSlots;
  }
  return nullptr;
}

int32_t SlotPool::slotOf(const uint8_t* frame, uint32_t size) const {
  if (block_ == nullptr || frame == nullptr) {
    return -1;
  }
  uintptr_t start = reinterpret_cast<uintptr_t>(block_);
  uintptr_t end = start + static_cast<uintptr_t>(kSlots) * kSlotSize;
  uintptr_t at = reinterpret_cast<uintptr_t>(frame);
  if (at < start || at >= end || size > end - at) {
    return -1;
  }
  return static_cast<int32_t>((at - start) / kSlotSize);
}

SlotPool::Release SlotPool::release(const uint8_t* frame, uint32_t size) {
  int32_t index = slotOf(frame, size);
  if (index < 0) {
    return Release::WrongAddress;
  }
  if ((flags_[index] & 0xFFFFFFFFu) == 0) {
    return Release::AlreadyFree;
  }
  flags_[index] = 0;
  return Release::Freed;
}

bool SlotPool::inUse(uint32_t index) const {
  return flags_ != nullptr && index < kSlots && (flags_[index] & 0xFFFFFFFFu) != 0;
}

void SlotPool::markFree(uint32_t index) {
  if (flags_ != nullptr && index < kSlots) {
    flags_[index] = 0;
  }
}

namespace {
uint16_t readU16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
}  // namespace

void updateStatistics(EC_T_ECM_IP_CORE_LINK_LAYER_STATISTICS* stats, const uint8_t* frame, uint32_t size,
                      uint64_t frameTime) {
  if (stats->dwNumFrames == 0) {
    stats->qwFirstFrameTime = frameTime;
  }
  stats->qwLastFrameTime = frameTime;
  stats->dwNumFrames += 1;
  if (size < 16) {
    return;
  }
  uint32_t etherCatLength = readU16(frame + 14) & 0x7FFu;
  if (etherCatLength + 16 > size || etherCatLength < 20) {
    return;
  }
  const uint8_t* first = frame + 16;
  uint32_t d = 0;
  for (uint32_t walked = 0; walked < 1518; ++walked) {
    if (d >= etherCatLength || d + 20 > etherCatLength) {
      return;
    }
    const uint8_t* datagram = first + d;
    uint32_t length = readU16(datagram + 6) & 0x7FFu;
    if (datagram[0] == 8 && length == 8 && readU16(datagram + 4) == 0x0910) {
      if (stats->dwNumTimeWriteFrames == 0) {
        memcpy(stats->abyFirstTimeWrite, datagram, 20);
        stats->qwFirstTimeWriteTime = frameTime;
      }
      memcpy(stats->abyLastTimeWrite, datagram, 20);
      stats->qwLastTimeWriteTime = frameTime;
      stats->dwNumTimeWriteFrames += 1;
      return;
    }
    d += length + 12;
  }
}

void buildWatchdogFrame(uint8_t* out) {
  static const uint8_t header[16] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xDE, 0xAD,
                                     0xDE, 0xAD, 0xDE, 0xAD, 0x88, 0xA4, 0x4F, 0x10};
  memset(out, 0, kWatchdogFrameSize);
  memcpy(out, header, sizeof header);
  uint8_t* d = out + 16;
  // NOP, index 1, register 0x0910, 8 bytes, more datagrams
  d[0] = 0; d[1] = 1; d[4] = 0x10; d[5] = 0x09; d[6] = 0x08; d[7] = 0x80;
  d = out + 36;  // BWR AL control: request INIT
  d[0] = 8; d[1] = 2; d[4] = 0x20; d[5] = 0x01; d[6] = 0x02; d[7] = 0x80; d[10] = 0x01;
  d = out + 50;  // BRD AL status
  d[0] = 7; d[1] = 3; d[4] = 0x30; d[5] = 0x01; d[6] = 0x02; d[7] = 0x80;
  d = out + 64;  // NOP with the text, last datagram
  d[0] = 0; d[1] = 4; d[6] = 19; d[7] = 0;
  memcpy(d + 10, "!!! WDG expired !!!", 19);
}

int openPlatform(const char* path, int flags) {
  char real[512];
  if (!LinkOsPlatformPath(real, sizeof real, path)) {
    return -1;
  }
  return open(real, flags | O_CLOEXEC);
}

int readFile(const char* path, char* out, size_t max) {
  out[0] = '\0';
  int fd = openPlatform(path, O_RDONLY);
  if (fd < 0) {
    return -1;
  }
  ssize_t got = read(fd, out, max);
  close(fd);
  if (got < 0) {
    out[0] = '\0';
    return -1;
  }
  out[got] = '\0';
  return static_cast<int>(got);
}

int readBinary(const char* path, void* out, size_t max) {
  int fd = openPlatform(path, O_RDONLY);
  if (fd < 0) {
    return -1;
  }
  ssize_t got = read(fd, out, max);
  close(fd);
  return got < 0 ? -1 : static_cast<int>(got);
}

bool fileExists(const char* path) {
  int fd = openPlatform(path, O_RDONLY);
  if (fd < 0) {
    return false;
  }
  close(fd);
  return true;
}

bool listSorted(const char* directory, void (*visit)(const char* name, void* context), void* context) {
  char real[512];
  if (!LinkOsPlatformPath(real, sizeof real, directory)) {
    return false;
  }
  DIR* dir = opendir(real);
  if (dir == nullptr) {
    return false;
  }
  std::vector<std::string> names;
  while (dirent* entry = readdir(dir)) {
    if (strcmp(entry->d_name, ".") != 0 && strcmp(entry->d_name, "..") != 0) {
      names.emplace_back(entry->d_name);
    }
  }
  closedir(dir);
  std::sort(names.begin(), names.end());
  for (const std::string& name : names) {
    visit(name.c_str(), context);
  }
  return true;
}

void removeTrailingNewlines(char* text) {
  size_t length = strlen(text);
  while (length > 0 && (text[length - 1] == '\n' || text[length - 1] == '\r')) {
    text[--length] = '\0';
  }
}

const char* nameBehindLastSlash(const char* path) {
  const char* slash = strrchr(path, '/');
  return slash != nullptr ? slash + 1 : path;
}

namespace {
int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}
}  // namespace

bool parseMac(const char* text, uint8_t* mac) {
  if (strnlen(text, 18) < 17) {
    return false;
  }
  uint8_t parsed[6];
  for (int i = 0; i < 6; ++i) {
    int high = hexDigit(text[i * 3]);
    int low = hexDigit(text[i * 3 + 1]);
    if (high < 0 || low < 0) {
      return false;
    }
    parsed[i] = static_cast<uint8_t>(high * 16 + low);
  }
  memcpy(mac, parsed, 6);
  return true;
}

EC_T_DWORD driverRequest(const int* socketFd, const char* interface, uint32_t request, uint32_t argument,
                         const void* input, size_t inputSize, void* output, size_t outputSize,
                         size_t* bytesReturned, bool bare) {
  if (interface == nullptr) {
    return EC_E_BADPARAM;
  }
  const char* name = interface;
  for (const char* p = interface; *p != '\0'; ++p) {
    if (*p == '/' || *p == '\\') {
      name = p + 1;
    }
  }
  if (name[0] == '\0' || ((output != nullptr || outputSize != 0) && bytesReturned == nullptr)) {
    return EC_E_BADPARAM;
  }
  int fd = socketFd != nullptr ? *socketFd : -1;
  bool fresh = socketFd == nullptr;
  if (fresh) {
    fd = socket(AF_PACKET, SOCK_RAW | SOCK_CLOEXEC, htons(ECM_IP_CORE_ETHERTYPE));
    if (fd < 0) {
      return EC_E_FAILED;
    }
  }
  static const uint32_t noInput = 0;
  EcmIpCoreDriverRequest record{};
  record.argument = argument;
  record.request = request;
  if (input != nullptr && inputSize != 0) {
    record.inputAddress = reinterpret_cast<uintptr_t>(input);
    record.inputSize = inputSize;
  } else if (!bare) {
    record.inputAddress = reinterpret_cast<uintptr_t>(&noInput);
    record.inputSize = sizeof noInput;
  }
  record.outputAddress = reinterpret_cast<uintptr_t>(output);
  record.outputSize = output != nullptr ? outputSize : 0;
  ifreq ifr{};
  copyField(ifr.ifr_name, sizeof ifr.ifr_name, name);
  ifr.ifr_data = reinterpret_cast<char*>(&record);
  int rc = LinkOsDevIoctl(fd, ECM_IP_CORE_PRIVATE_IOCTL, &ifr);
  if (fresh) {
    close(fd);
  }
  if (rc != 0) {
    return 0xFFFFFFFFu;
  }
  if (record.status != 0) {
    return record.status;
  }
  if (output == nullptr && record.bytesReturned != 0) {
    return EC_E_FAILED;
  }
  if (bytesReturned != nullptr) {
    // never claim more than the buffer holds
    *bytesReturned = static_cast<size_t>(std::min<uint64_t>(record.bytesReturned, record.outputSize));
  }
  return EC_E_NOERROR;
}

bool driverCheck(const char* interfacePath, bool prefix) {
  if (interfacePath == nullptr) {
    return false;
  }
  char path[512];
  snprintf(path, sizeof path, "%s/device/modalias", interfacePath);
  char text[512];
  if (readFile(path, text, sizeof text - 1) < 0) {
    return false;
  }
  if (prefix) {
    return strncmp(text, "platform:ordix-ecm", 18) == 0;
  }
  return strstr(text, "ordix-ecm") != nullptr;
}

namespace {

struct DiscoveryState {
  const DiscoveryRules* rules;
  InterfaceNode* head;
  InterfaceNode* tail;
};

bool identificationAccepted(const DiscoveryRules& rules, const char* text) {
  for (const char* const* accepted = rules.identifications; *accepted != nullptr; ++accepted) {
    if (strcmp(text, *accepted) == 0) {
      return true;
    }
  }
  return false;
}

void visitInterface(const char* name, void* context) {
  DiscoveryState* state = static_cast<DiscoveryState*>(context);
  const DiscoveryRules& rules = *state->rules;
  char path[256];
  // the path holds at most 255 characters; a longer one names no interface
  if (snprintf(path, sizeof path, "/sys/class/net/%s", name) >= static_cast<int>(sizeof path)) return;
  if (!driverCheck(path, rules.modaliasPrefix)) {
    return;
  }
  InterfaceNode* node = static_cast<InterfaceNode*>(calloc(1, sizeof(InterfaceNode)));
  if (node == nullptr) {
    return;
  }
  copyField(node->info.szInterfacePath, sizeof node->info.szInterfacePath, path);
  size_t got = 0;
  char text[257];
  bool failed = false;
  const bool bare = rules.bareRequests;

  memset(text, 0, sizeof text);
  failed |= driverRequest(nullptr, name, ECM_DRV_GET_IDENTIFICATION, 0, nullptr, 0, text, 256, &got, bare) != 0;
  text[256] = '\0';
  copyField(node->identification, sizeof node->identification, text);

  memset(text, 0, sizeof text);
  failed |= driverRequest(nullptr, name, ECM_DRV_GET_VERSION, 0, nullptr, 0, text, 256, &got, bare) != 0;
  text[256] = '\0';
  copyField(node->versionText, sizeof node->versionText, text);

  uint32_t property = 0;
  failed |=
      driverRequest(nullptr, name, ECM_DRV_GET_PROPERTY, 0, nullptr, 0, &property, sizeof property, &got, bare) != 0;
  node->info.dwProperty = rules.redirectLabels ? 0u : property;

  memset(text, 0, sizeof text);
  failed |= driverRequest(nullptr, name, ECM_DRV_GET_LABEL, 0, nullptr, 0, text, 256, &got, bare) != 0;
  text[256] = '\0';
  copyField(node->info.szInterfaceLabel, sizeof node->info.szInterfaceLabel, text);

  char address[32];
  char addressPath[300];
  snprintf(addressPath, sizeof addressPath, "%s/address", path);
  if (readFile(addressPath, address, 18) > 0) {
    parseMac(address, node->info.abyMac);
  }

  bool keep = !(failed && rules.dropOnRequestFailure) && identificationAccepted(rules, node->identification);
  if (keep && rules.redirectLabels) {
    const char* label = node->info.szInterfaceLabel;
    if (strcmp(label, "XF50") == 0) {
      copyField(node->redirectTarget, sizeof node->redirectTarget,
                fileExists("/sys/class/net/XF11") ? "XF11" : "enp8s0");
    } else if (strcmp(label, "XF52") == 0) {
      copyField(node->redirectTarget, sizeof node->redirectTarget,
                fileExists("/sys/class/net/XF12") ? "XF12" : "enp7s0");
    } else {
      keep = false;
    }
  }
  if (!keep) {
    free(node);
    return;
  }
  if (state->tail == nullptr) {
    state->head = node;
  } else {
    state->tail->next = node;
  }
  state->tail = node;
}

}  // namespace

InterfaceNode* discoverInterfaces(const DiscoveryRules& rules) {
  DiscoveryState state{&rules, nullptr, nullptr};
  listSorted("/sys/class/net", &visitInterface, &state);
  return state.head;
}

void freeInterfaces(InterfaceNode* head) {
  while (head != nullptr) {
    InterfaceNode* next = head->next;
    free(head);
    head = next;
  }
}

void discoverOnce(InterfaceNode** list, bool* discovered, const DiscoveryRules& rules) {
  if (*discovered) return;
  *list = discoverInterfaces(rules);
  *discovered = true;
}

uint32_t countInterfaces(const InterfaceNode* head) {
  uint32_t count = 0;
  for (; head != nullptr; head = head->next) {
    ++count;
  }
  return count;
}

const InterfaceNode* interfaceAt(const InterfaceNode* head, uint32_t index) {
  for (; head != nullptr; head = head->next, --index) {
    if (index == 0) {
      return head;
    }
  }
  return nullptr;
}

const InterfaceNode* interfaceByPath(const InterfaceNode* head, const char* path) {
  for (; head != nullptr; head = head->next) {
    if (strcmp(head->info.szInterfacePath, path) == 0) {
      return head;
    }
  }
  return nullptr;
}

void fillInfoEx1(const InterfaceNode* node, const char* linkLayerName, EC_T_ECM_IP_CORE_INTERFACE_INFO_EX1* out) {
  memset(out, 0, sizeof *out);
  copyField(out->szInterfacePath, sizeof out->szInterfacePath, node->info.szInterfacePath);
  out->dwFlags = node->info.dwFlags;
  copyField(out->szInterfaceLabel, sizeof out->szInterfaceLabel, node->info.szInterfaceLabel);
  copyField(out->szLinkLayerName, sizeof out->szLinkLayerName, linkLayerName);
  out->dwProperty = node->info.dwProperty;
  memcpy(out->abyMac, node->info.abyMac, 6);
}

}  // namespace ecatlink
