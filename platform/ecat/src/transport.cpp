/*
 * Opens the path frames take to and from a master, choosing one of three transports from a block
 * of link parameters: a stub without a link, a segment attached in this process, or a link layer
 * whose register function is looked up by symbol name. ecmSimAttach and ecmSimDetach maintain the
 * table of in-process ports, which openTransport and SimTransport consult by name under the same
 * mutex. A port has to be attached before openTransport runs, because a name missing from the
 * table is taken for a driver. Answers are polled: what a send brings back waits for a later
 * receive.
 */
#include "transport.h"

#include <dlfcn.h>

#include <cstring>
#include <map>
#include <mutex>
#include <vector>

#include "ecat_frame.h"
#include "ecatlink/link_contract.h"
#include "ecm_sim.h"

namespace ecm {

namespace {

struct SimPort {
  pfEcmSimProcessFrame process;
  void* context;
};
std::mutex g_simMutex;
// Callers hold g_simMutex. The map is built on first use, so its construction does not depend on
// the order of static initialisation between source files.
std::map<std::string, SimPort>& simPorts() {
  static std::map<std::string, SimPort> ports;
  return ports;
}

// The first octet 0x02 marks a locally administered unicast address.
const uint8_t kSimMac[6] = {0x02, 0x00, 0x00, 0x00, 0xEC, 0x01};

// Frames go to an in-process segment; its answers wait for the next receive.
class SimTransport : public Transport {
 public:
  explicit SimTransport(std::string port) : port_(std::move(port)) {}
  bool send(const uint8_t* frame, size_t size) override {
    SimPort p{};
    {
      std::lock_guard<std::mutex> lock(g_simMutex);
      auto it = simPorts().find(port_);
      if (it == simPorts().end()) return false;
      // Copied out so that the callback runs without the mutex; a callback that attached or
      // detached a port would otherwise deadlock.
      p = it->second;
    }
    std::vector<uint8_t> copy(frame, frame + size);
    // The segment sees the frame even when 64 answers are waiting. The surplus answer is dropped
    // and send still returns true, so to the caller it looks like a frame lost on the wire.
    if (p.process(p.context, copy.data(), copy.size()) && answers_.size() < 64) answers_.push_back(std::move(copy));
    return true;
  }
  void receive(const std::function<void(uint8_t*, size_t)>& sink) override {
    std::vector<std::vector<uint8_t>> got;
    // Taking the queue first keeps the loop valid if the sink sends: the new answers go into the
    // emptied member and wait for the next receive.
    got.swap(answers_);
    for (auto& f : got) sink(f.data(), f.size());
  }
  bool linkUp() override {
    std::lock_guard<std::mutex> lock(g_simMutex);
    return simPorts().count(port_) != 0;
  }
  void mac(uint8_t out[6]) override { std::memcpy(out, kSimMac, 6); }
  uint32_t control(uint32_t, rECM_LINK_CONTROL_PARAMS*) override { return ECM_E_NOT_SUPPORTED; }
  std::string name() const override { return "sim:" + port_; }

 private:
  std::string port_;
  std::vector<std::vector<uint8_t>> answers_;
};

// "LinkDown": the link is always down and nothing is sent.
class LinkDownTransport : public Transport {
 public:
  bool send(const uint8_t*, size_t) override { return false; }
  void receive(const std::function<void(uint8_t*, size_t)>&) override {}
  bool linkUp() override { return false; }
  void mac(uint8_t out[6]) override { std::memset(out, 0, 6); }
  uint32_t control(uint32_t, rECM_LINK_CONTROL_PARAMS*) override { return ECM_E_NO_LINK; }
  std::string name() const override { return "LinkDown"; }
};

// A link layer of the process, registered through its descriptor and polled.
class LinkLayerTransport : public Transport {
 public:
  LinkLayerTransport(std::string ident, const rEMLL_LINK_DRV_DESC& d, void* instance)
      : ident_(std::move(ident)), d_(d), instance_(instance) {}
  ~LinkLayerTransport() override {
    if (d_.pfEcLinkClose) d_.pfEcLinkClose(instance_);
  }
  bool send(const uint8_t* frame, size_t size) override {
    EC_T_LINK_FRAMEDESC fd{};
    if (d_.pfEcLinkAllocSendFrame(instance_, &fd, static_cast<EC_T_DWORD>(size)) != EC_E_NOERROR ||
        fd.pbyFrame == nullptr || fd.dwSize < size) {
      return false;
    }
    std::memcpy(fd.pbyFrame, frame, size);
    // The driver may hand out a larger buffer than was asked for, so the length is set to the
    // bytes really used.
    fd.dwSize = static_cast<EC_T_DWORD>(size);
    return d_.pfEcLinkSendAndFreeFrame(instance_, &fd) == EC_E_NOERROR;
  }
  void receive(const std::function<void(uint8_t*, size_t)>& sink) override {
    // The bound keeps a steady stream of incoming frames from holding up the caller's cycle; the
    // rest stays for the next call.
    for (int i = 0; i < 64; ++i) {
      EC_T_LINK_FRAMEDESC fd{};
      if (d_.pfEcLinkRecvFrame(instance_, &fd) != EC_E_NOERROR || fd.pbyFrame == nullptr || fd.dwSize == 0) break;
      sink(fd.pbyFrame, fd.dwSize);
      // The buffer goes back to the driver here, so the sink must not keep the pointer it was
      // given.
      d_.pfEcLinkFreeRecvFrame(instance_, &fd);
    }
  }
  bool linkUp() override { return d_.pfEcLinkGetStatus && d_.pfEcLinkGetStatus(instance_) == eLinkStatus_OK; }
  void mac(uint8_t out[6]) override {
    // A driver without an address function leaves the address at zeros.
    std::memset(out, 0, 6);
    if (d_.pfEcLinkGetEthernetAddress) d_.pfEcLinkGetEthernetAddress(instance_, out);
  }
  uint32_t control(uint32_t request, rECM_LINK_CONTROL_PARAMS* p) override {
    if (d_.pfEcLinkIoctl == nullptr) return ECM_E_NOT_SUPPORTED;
    EC_T_LINK_IOCTLPARMS lp{};
    if (p != nullptr) {
      lp.pbyInBuf = p->pbyInBuf;
      lp.dwInBufSize = p->u32InBufSize;
      lp.pbyOutBuf = p->pbyOutBuf;
      lp.dwOutBufSize = p->u32OutBufSize;
      lp.pdwNumOutData = p->pu32NumOutData;
    }
    EC_T_DWORD r = d_.pfEcLinkIoctl(instance_, request, p ? &lp : nullptr);
    return r == EC_E_NOERROR ? ECM_S_OK : ECM_E_LINK_LAYER;
  }
  std::string name() const override { return ident_; }

 private:
  std::string ident_;
  rEMLL_LINK_DRV_DESC d_;
  void* instance_;
};

}  // namespace

std::unique_ptr<Transport> openTransport(const void* params, uint32_t size, uint32_t& result) {
  // The preset is what the bare returns below report: wrong signature, dwSize beyond the block,
  // and an ident that is empty or lacks its terminator.
  result = ECM_E_INVALID_PARAMETER;
  if (params == nullptr) {
    result = ECM_E_NULL_POINTER;
    return nullptr;
  }
  if (size < sizeof(rEMLL_LINK_PARAMS) || size > 4096) {
    result = ECM_E_INVALID_SIZE;
    return nullptr;
  }
  std::vector<uint8_t> copy(static_cast<const uint8_t*>(params), static_cast<const uint8_t*>(params) + size);
  auto* lp = reinterpret_cast<rEMLL_LINK_PARAMS*>(copy.data());
  if ((lp->dwSignature & EMLL_PARAMS_SIGNATURE_MASK) != EMLL_PARAMS_SIGNATURE_FAMILY || lp->dwSize > size) {
    return nullptr;
  }
  // The terminator has to lie inside the field, or building the string would read past it.
  if (std::memchr(lp->szDriverIdent, 0, EMLL_MAX_DRIVER_IDENT_LEN) == nullptr) return nullptr;
  std::string ident(lp->szDriverIdent);
  if (ident.empty()) return nullptr;
  if (ident == "LinkDown") {
    result = ECM_S_OK;
    return std::make_unique<LinkDownTransport>();
  }
  std::string port = ident;
  if (lp->dwSignature == EMLL_PARAMS_SIGNATURE_SOCKET_API && size >= sizeof(rEMLL_LINK_PARAMS_SOCKET_API)) {
    auto* sp = reinterpret_cast<rEMLL_LINK_PARAMS_SOCKET_API*>(copy.data());
    if (std::memchr(sp->szAdapterName, 0, EMLL_SOCKET_IFNAME_LEN) != nullptr) port = sp->szAdapterName;
  }
  {
    // Attached ports win over drivers. With ident "SocketApi" and adapter name "sim7_0", an
    // attached "sim7_0" gives a SimTransport and no driver is looked up.
    std::lock_guard<std::mutex> lock(g_simMutex);
    if (simPorts().count(port) != 0) {
      result = ECM_S_OK;
      return std::make_unique<SimTransport>(port);
    }
  }
  std::string symbol = std::string(EMLL_REGISTER_SYMBOL_PREFIX) + ident;
  auto reg = reinterpret_cast<PF_emllRegister>(dlsym(RTLD_DEFAULT, symbol.c_str()));
  if (reg == nullptr) {
    result = ECM_E_LINK_LAYER;
    return nullptr;
  }
  rEMLL_LINK_DRV_DESC d{};
  d.dwValidationPattern = EMLL_DRV_DESC_SIGNATURE;
  d.dwInterfaceVersion = EMLL_DRV_DESC_VERSION;
  // These five functions are required, which is why LinkLayerTransport calls its four without a
  // check but tests close, status, address and ioctl for null.
  if (reg(&d, sizeof d) != EC_E_NOERROR || d.pfEcLinkOpen == nullptr || d.pfEcLinkAllocSendFrame == nullptr ||
      d.pfEcLinkSendAndFreeFrame == nullptr || d.pfEcLinkRecvFrame == nullptr || d.pfEcLinkFreeRecvFrame == nullptr) {
    result = ECM_E_LINK_LAYER;
    return nullptr;
  }
  void* instance = nullptr;
  if (d.pfEcLinkOpen(copy.data(), nullptr, nullptr, nullptr, &instance) != EC_E_NOERROR || instance == nullptr) {
    result = ECM_E_LINK_LAYER;
    return nullptr;
  }
  result = ECM_S_OK;
  return std::make_unique<LinkLayerTransport>(ident, d, instance);
}

}  // namespace ecm

extern "C" uint32_t ecmSimAttach(const char* port, pfEcmSimProcessFrame process, void* context) {
  if (port == nullptr || process == nullptr || std::strlen(port) == 0) return ECM_E_INVALID_PARAMETER;
  std::lock_guard<std::mutex> lock(ecm::g_simMutex);
  if (ecm::simPorts().count(port) != 0) return ECM_E_MASTER_EXISTS;
  ecm::simPorts()[port] = ecm::SimPort{process, context};
  return ECM_S_OK;
}

// Open transports find the port by name at each send, so after this their sends fail and their
// link reads down until the name is attached again.
extern "C" uint32_t ecmSimDetach(const char* port) {
  if (port == nullptr) return ECM_E_NULL_POINTER;
  std::lock_guard<std::mutex> lock(ecm::g_simMutex);
  return ecm::simPorts().erase(port) ? ECM_S_OK : ECM_E_INVALID_PARAMETER;
}
