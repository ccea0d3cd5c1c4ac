// A master on an in-process segment: the segment is attached to a port name
// unique to the test, its matching network information file is written to a
// temporary folder, and cycle() runs the cyclic calls in the bundle's order.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "ecatlink/link_contract.h"
#include "ecat_segment/segment.h"
#include "ecm_sim.h"
#include "masterstack/ecm_api.h"

namespace ecm_test {

// The process id separates test programs running side by side, and the counter separates calls
// within one of them.
inline std::filesystem::path tempDir() {
  static std::atomic<int> n{0};
  auto p = std::filesystem::temp_directory_path() /
           ("ecm_test_" + std::to_string(getpid()) + "_" + std::to_string(n++));
  std::filesystem::create_directories(p);
  return p;
}

inline void writeFile(const std::filesystem::path& p, const std::string& text) {
  std::ofstream f(p, std::ios::binary);
  f << text;
}

// The block starts zeroed and one byte less than each field is copied, so both names stay
// terminated, as openTransport demands; longer names are cut.
inline rEMLL_LINK_PARAMS_SOCKET_API socketParams(const std::string& adapter, const char* ident = "SocketApi") {
  rEMLL_LINK_PARAMS_SOCKET_API p{};
  p.linkParms.dwSignature = EMLL_PARAMS_SIGNATURE_SOCKET_API;
  p.linkParms.dwSize = sizeof p;
  std::strncpy(p.linkParms.szDriverIdent, ident, sizeof p.linkParms.szDriverIdent - 1);
  std::strncpy(p.szAdapterName, adapter.c_str(), sizeof p.szAdapterName - 1);
  return p;
}

inline rECM_MASTER_INIT_PARAMS_TYPE02 initParams() {
  rECM_MASTER_INIT_PARAMS_TYPE02 r{};
  r.u32Type = 2;
  return r;
}

inline uECM_MASTER_CONFIG_PARAMS configParams() {
  uECM_MASTER_CONFIG_PARAMS c{};
  c.rType03.u32Type = 3;
  c.rType03.u32CycleTimeUs = 1000;
  c.rType03.rTimeouts.u32MasterStateChangeTimeoutMs = 2000;
  c.rType03.rTimeouts.u32MailboxCommandTimeoutMs = 2000;
  return c;
}

// The context must be the Segment pointer given to ecmSimAttach, since the cast is unchecked.
inline bool simProcess(void* ctx, uint8_t* frame, size_t size) {
  return static_cast<ecat_segment::Segment*>(ctx)->processFrame(frame, size);
}

// The default network information file of a master without slaves.
std::string defaultEni();

class Bus {
 public:
  Bus(uint32_t number, const ecat_segment::SegmentDescription& desc)
      : number_(number), segment_(desc), dir_(tempDir()) {
    static std::atomic<int> ports{0};
    port_ = "sim" + std::to_string(getpid()) + "_" + std::to_string(ports++);
    // The table keeps a bare pointer to segment_, so the port is detached in the destructor before
    // the member goes away. Attaching comes before the master is created because openTransport
    // looks for the port when it opens.
    EXPECT_EQ(ecmSimAttach(port_.c_str(), &simProcess, &segment_), ECM_S_OK);
    eni_ = (dir_ / "ethercat.xml").string();
    writeFile(eni_, ecat_segment::generateEni(desc));
    auto init = initParams();
    auto link = socketParams(port_);
    created_ = u32ECM_CreateMaster(number_, &init, sizeof init, &link, sizeof link);
    EXPECT_EQ(created_, ECM_S_OK);
  }
  ~Bus() {
    // The master goes first, while its port still exists; then the port, then the folder. A master
    // that was not created here is not deleted.
    if (created_ == ECM_S_OK) u32ECM_DeleteMaster(number_);
    ecmSimDetach(port_.c_str());
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  uint32_t configure(uint32_t wkcErrorMode = 0) {
    auto c = configParams();
    c.rType03.eWkcErrorMode = wkcErrorMode;
    // The length includes the terminating zero.
    return u32ECM_Configure(number_, &c, eni_.c_str(), static_cast<uint32_t>(eni_.size() + 1));
  }
  // Receiving comes first because the segment's answers wait in the transport: outputs sent in one
  // cycle come back as inputs at the start of the next. Nothing here sleeps, so the 1000 us cycle
  // time passes in the configuration, not on the clock.
  void cycle() {
    ECM_UINT32 frames = 0;
    u32ECM_ProcessAllRxFrames(number_, nullptr);
    u32ECM_SendAllCyclicFrames(number_, &frames);
    u32ECM_SendAllAcyclicFrames(number_, &frames);
    u32ECM_ProcessAdministration(number_, nullptr);
  }
  // The condition is checked before each cycle and once after the last, so it runs up to maxCycles
  // + 1 times. Tests rely on this when their condition also counts cycles or writes commands.
  bool cycleUntil(const std::function<bool()>& done, int maxCycles = 2000) {
    for (int i = 0; i < maxCycles; ++i) {
      if (done()) return true;
      cycle();
    }
    return done();
  }
  eECM_State state() {
    eECM_State s = eECM_State_UNKNOWN;
    u32ECM_GetMasterState(number_, &s);
    return s;
  }
  // The request only starts the change; the cycles made here carry it out.
  bool reach(eECM_State s) {
    if (u32ECM_SetMasterState(number_, s, 0) != ECM_S_OK) return false;
    return cycleUntil([&] { return state() == s; });
  }
  uint32_t number() const { return number_; }
  ecat_segment::Segment& segment() { return segment_; }
  const std::string& eniPath() const { return eni_; }
  const std::filesystem::path& dir() const { return dir_; }

 private:
  uint32_t number_;
  ecat_segment::Segment segment_;
  std::filesystem::path dir_;
  std::string port_;
  std::string eni_;
  uint32_t created_ = 0;
};

}  // namespace ecm_test
