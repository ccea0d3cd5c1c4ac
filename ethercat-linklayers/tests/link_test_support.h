// Loads a link-layer library the way the link-layer manager does and gives
// the tests its descriptor, its function table, its OS-layer seams and a
// log capture.
#pragma once

#include <dlfcn.h>
#include <poll.h>
#include <sys/socket.h>

#include <chrono>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "ecatlink/ipcore_driver.h"
#include "ecatlink/link_contract.h"
#include "ecatlink/link_os.h"
#include "testing/build_path.h"

namespace linktest {

// A copy of a field of a packed record: gtest binds references, and a
// reference to a misaligned member is undefined.
template <typename T>
T copy(T value) {
  return value;
}

// The file of a link layer, by its name.
inline std::string libraryFile(const std::string& name) {
  static const char* const kFiles[][2] = {{"IpCoreUio", "liblink_ipcore_uio.so"},
                                          {"IpCoreXdpVirtual", "liblink_ipcore_xdp_virtual.so"},
                                          {"IpCoreXdp", "liblink_ipcore_xdp.so"},
                                          {"IpCoreXdpRedirect", "liblink_ipcore_xdp_redirect.so"},
                                          {"SocketApi", "liblink_socketapi.so"}};
  for (const auto& entry : kFiles)
    if (name == entry[0]) return entry[1];
  return "liblink_unknown.so";
}

// The build with the OS layer's seams exported, which the tests point at
// fake hardware.
inline std::string libraryPath(const std::string& name) {
  return std::string(testing_support::buildPath(ECATLINK_TEST_LIBRARY_DIR)) + "/" + libraryFile(name);
}

// The library as the product ships it.
inline std::string productLibraryPath(const std::string& name) {
  return std::string(testing_support::buildPath(ECATLINK_LIBRARY_DIR)) + "/" + libraryFile(name);
}

// Receives on a peer socket until a frame with the EtherCAT EtherType arrives
// or timeoutMs pass; headerBytes precede the Ethernet header on the wire.
inline std::vector<uint8_t> receiveEtherCat(int fd, size_t headerBytes, int timeoutMs) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (std::chrono::steady_clock::now() < deadline) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, 20) <= 0) continue;
    uint8_t buffer[4096];
    ssize_t got = recv(fd, buffer, sizeof buffer, 0);
    if (got >= static_cast<ssize_t>(headerBytes + 14) && buffer[headerBytes + 12] == 0x88 &&
        buffer[headerBytes + 13] == 0xA4) {
      return std::vector<uint8_t>(buffer, buffer + got);
    }
  }
  return {};
}

// Polls the receive entry until it answers something other than EC_E_FAILED:
// 500 tries 2 ms apart.
inline EC_T_DWORD pollReceive(const rEMLL_LINK_DRV_DESC& desc, void* instance, EC_T_LINK_FRAMEDESC* frame) {
  EC_T_DWORD result = EC_E_FAILED;
  for (int i = 0; i < 500 && result == EC_E_FAILED; ++i) {
    result = desc.pfEcLinkRecvFrame(instance, frame);
    if (result == EC_E_FAILED) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return result;
}

// Ioctl parameters with only an output buffer and its written count.
inline EC_T_LINK_IOCTLPARMS outputParms(void* out, EC_T_DWORD size, EC_T_DWORD* written) {
  EC_T_LINK_IOCTLPARMS parms{};
  parms.pbyOutBuf = static_cast<EC_T_BYTE*>(out);
  parms.dwOutBufSize = size;
  parms.pdwNumOutData = written;
  return parms;
}

struct LogEntry {
  EC_T_DWORD severity;
  std::string text;
};

// Collects what a layer logs; install through params() or descriptor log parameters.
class LogCapture {
 public:
  EC_T_LOG_PARMS params() {
    EC_T_LOG_PARMS p{};
    p.dwLogLevel = 4;
    p.pfLogMsg = &LogCapture::sink;
    p.pLogContext = reinterpret_cast<EC_T_LOG_CONTEXT*>(this);
    return p;
  }
  int count(const std::string& text) const {
    std::lock_guard<std::mutex> lock(mutex_);
    int n = 0;
    for (const LogEntry& e : entries_) n += e.text == text ? 1 : 0;
    return n;
  }
  int countSeverity(EC_T_DWORD severity) const {
    std::lock_guard<std::mutex> lock(mutex_);
    int n = 0;
    for (const LogEntry& e : entries_) n += e.severity == severity ? 1 : 0;
    return n;
  }
  int severityOf(const std::string& text) const {
    std::lock_guard<std::mutex> lock(mutex_);
    for (const LogEntry& e : entries_) {
      if (e.text == text) return static_cast<int>(e.severity);
    }
    return -1;
  }
  void clear() {
    std::lock_guard<std::mutex> lock(mutex_);
    entries_.clear();
  }
  std::vector<LogEntry> entries() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return entries_;
  }

 private:
  static EC_T_DWORD sink(EC_T_LOG_CONTEXT* context, EC_T_DWORD severity, const char* format, ...) {
    LogCapture* self = reinterpret_cast<LogCapture*>(context);
    std::string text;
    for (const char* p = format; *p != '\0'; ++p) {
      if (p[0] == '%' && p[1] == '%') ++p;  // the layers escape '%'
      text += *p;
    }
    std::lock_guard<std::mutex> lock(self->mutex_);
    self->entries_.push_back({severity, text});
    return 0;
  }
  mutable std::mutex mutex_;
  std::vector<LogEntry> entries_;
};

class LinkLibrary {
 public:
  explicit LinkLibrary(const std::string& name, int flags = RTLD_NOW | RTLD_LOCAL, bool product = false)
      : name_(name) {
    handle_ = dlopen((product ? productLibraryPath(name) : libraryPath(name)).c_str(), flags);
    if (handle_ == nullptr) {
      error_ = dlerror();
    }
  }
  ~LinkLibrary() {
    if (handle_ != nullptr) dlclose(handle_);
  }
  LinkLibrary(const LinkLibrary&) = delete;
  LinkLibrary& operator=(const LinkLibrary&) = delete;

  bool loaded() const { return handle_ != nullptr; }
  const std::string& error() const { return error_; }
  void* symbol(const std::string& symbolName) const { return handle_ ? dlsym(handle_, symbolName.c_str()) : nullptr; }
  template <typename T>
  T function(const std::string& symbolName) const {
    return reinterpret_cast<T>(symbol(symbolName));
  }
  PF_emllRegister registration() const { return function<PF_emllRegister>(EMLL_REGISTER_SYMBOL_PREFIX + name_); }

  // Registers with a fresh descriptor carrying log (may be null).
  EC_T_DWORD registerLayer(const EC_T_LOG_PARMS* log = nullptr) {
    std::memset(&desc_, 0, sizeof desc_);
    desc_.dwValidationPattern = EMLL_DRV_DESC_SIGNATURE;
    desc_.dwInterfaceVersion = EMLL_DRV_DESC_VERSION;
    if (log != nullptr) desc_.LogParms = *log;
    PF_emllRegister reg = registration();
    return reg != nullptr ? reg(&desc_, sizeof desc_) : EC_E_FAILED;
  }
  rEMLL_LINK_DRV_DESC& desc() { return desc_; }

  // The IP-core function table through request 0xF00004 without an instance.
  bool functionTable(EC_T_LINK_ECM_IP_CORE_FUNCTION_ITF* table) {
    std::memset(table, 0, sizeof *table);
    EC_T_DWORD written = 0;
    EC_T_LINK_IOCTLPARMS parms{};
    parms.pbyOutBuf = reinterpret_cast<EC_T_BYTE*>(table);
    parms.dwOutBufSize = sizeof *table;
    parms.pdwNumOutData = &written;
    return desc_.pfEcLinkIoctl != nullptr &&
           desc_.pfEcLinkIoctl(nullptr, EC_LINKIOCTL_GET_IP_CORE_ITF, &parms) == EC_E_NOERROR &&
           written == sizeof *table;
  }

  void setPlatformRoot(const std::string& root) const {
    auto set = function<void (*)(const char*)>("LinkOsSetPlatformRoot");
    if (set != nullptr) set(root.c_str());
  }
  void setDevIoctl(PF_LinkOsDevIoctl fn) const {
    auto set = function<void (*)(PF_LinkOsDevIoctl)>("LinkOsSetDevIoctl");
    if (set != nullptr) set(fn);
  }
  void setXdpFlags(EC_T_DWORD xdpFlags, EC_T_DWORD bindFlags) const {
    auto set = function<void (*)(EC_T_DWORD, EC_T_DWORD)>("LinkOsSetXdpFlags");
    if (set != nullptr) set(xdpFlags, bindFlags);
  }

 private:
  std::string name_;
  void* handle_ = nullptr;
  std::string error_;
  rEMLL_LINK_DRV_DESC desc_{};
};

inline rEMLL_LINK_PARAMS_SOCKET_API socketParams(const std::string& interface, EC_T_LOG_PARMS log = {}) {
  rEMLL_LINK_PARAMS_SOCKET_API p{};
  p.linkParms.dwSignature = EMLL_PARAMS_SIGNATURE_SOCKET_API;
  p.linkParms.dwSize = sizeof p;
  p.linkParms.LogParms = log;
  std::strncpy(p.linkParms.szDriverIdent, "SocketApi", sizeof p.linkParms.szDriverIdent - 1);
  p.linkParms.eLinkMode = EcLinkMode_POLLING;
  std::strncpy(p.szAdapterName, interface.c_str(), sizeof p.szAdapterName - 1);
  return p;
}

inline rEMLL_LINK_PARAMS_ECM_IP_CORE ipCoreParams(const std::string& name, const std::string& path,
                                                  EC_T_LOG_PARMS log = {}) {
  rEMLL_LINK_PARAMS_ECM_IP_CORE p{};
  p.linkParms.dwSignature = EMLL_PARAMS_SIGNATURE_ECM_IP_CORE;
  p.linkParms.dwSize = sizeof p;
  p.linkParms.LogParms = log;
  std::strncpy(p.linkParms.szDriverIdent, name.c_str(), sizeof p.linkParms.szDriverIdent - 1);
  p.linkParms.eLinkMode = EcLinkMode_POLLING;
  std::strncpy(p.szInterfacePath, path.c_str(), sizeof p.szInterfacePath - 1);
  return p;
}

// An EtherCAT frame of size bytes addressed to dst, EtherType 0x88A4.
inline std::vector<uint8_t> etherCatFrame(size_t size, const uint8_t* dst, uint8_t fill = 0x5A) {
  std::vector<uint8_t> frame(size, fill);
  std::memcpy(frame.data(), dst, 6);
  static const uint8_t src[6] = {0x02, 0, 0, 0, 0, 0x01};
  std::memcpy(frame.data() + 6, src, 6);
  frame[12] = 0x88;
  frame[13] = 0xA4;
  return frame;
}

}  // namespace linktest
