// The same bus over real frames: the socket link layer on one end of a veth
// pair, ecat_segment_sim in a network namespace on the other.
#include <dlfcn.h>
#include <poll.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <sys/stat.h>
#include <unistd.h>

#include <future>
#include <sstream>
#include <thread>

#include "bus_fixture.h"
#include "ecat_frame.h"
#include "hwfake/netns.h"
#include "testing/build_path.h"

namespace {

// Product code 1026 is 0x402. The comma goes before each entry but the first, which keeps the list
// valid for one drive and for none.
std::string segmentJson(size_t n) {
  std::ostringstream j;
  j << "{\"cycleTimeUs\":1000,\"slaves\":[";
  for (size_t i = 0; i < n; ++i)
    j << (i ? "," : "") << "{\"name\":\"Drive" << (i + 1) << "\",\"vendorId\":1638,\"productCode\":1026,\"model\":\"cia402\"}";
  j << "]}";
  return j.str();
}

// Starts the segment process inside the namespace and waits for its line
// saying that it listens; stopped by its pid.
pid_t startSegment(const hwfake::VethPair& veth, const std::string& file, const std::string& control) {
  int out[2];
  if (pipe(out) != 0) return -1;
  pid_t pid = fork();
  if (pid == 0) {
    // Under umask 000: the control socket's rights must not come from it.
    umask(0);
    // The segment process reports on its error output, so that is what the pipe replaces.
    dup2(out[1], 2);
    close(out[0]);
    close(out[1]);
    execlp("ip", "ip", "netns", "exec", veth.namespaceName().c_str(), testing_support::buildPath(ECAT_SEGMENT_SIM), "--ifname",
           veth.peerName().c_str(), "--segment", file.c_str(), "--control", control.c_str(), static_cast<char*>(nullptr));
    // Reached only when exec fails. _exit leaves the test process's buffers and exit handlers,
    // copied by fork, alone.
    _exit(127);
  }
  // With the parent's write end closed, a child that dies early gives end of file at once instead
  // of letting the poll below run out its 5 seconds.
  close(out[1]);
  std::string line;
  pollfd p{out[0], POLLIN, 0};
  char c;
  while (line.find('\n') == std::string::npos && poll(&p, 1, 5000) > 0 && read(out[0], &c, 1) == 1) line += c;
  close(out[0]);
  // The failure is recorded but the pid is still returned, so that the caller can stop and reap
  // the process.
  if (line.find("slaves on") == std::string::npos) {
    ADD_FAILURE() << "segment process did not start: " << line;
  }
  return pid;
}

// Brings up, in order of dependence, the link layer, the veth pair, the segment process and master
// 0. The members record how far that got, and TearDown undoes just those parts, since it also runs
// after a skipped or failed SetUp.
class OverFrames : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string why;
    if (!hwfake::canCreateNetworkNamespaces(&why)) GTEST_SKIP() << "veth tests skipped: " << why;
    lib_ = dlopen(testing_support::buildPath(SOCKET_LAYER), RTLD_NOW | RTLD_GLOBAL);  // as the bundle loads its link layers
    ASSERT_NE(lib_, nullptr) << dlerror();
    veth_ = std::make_unique<hwfake::VethPair>("es");
    ASSERT_TRUE(veth_->ok()) << veth_->error();
    dir_ = ecm_test::tempDir();
    std::string json = segmentJson(16);
    std::string error;
    ASSERT_TRUE(ecat_segment::parseDescription(json, desc_, error)) << error;
    ecm_test::writeFile(dir_ / "segment.json", json);
    eni_ = (dir_ / "ethercat.xml").string();
    // The file is generated from the same JSON that the segment process reads, so master and
    // slaves agree on the bus.
    ecm_test::writeFile(eni_, ecat_segment::generateEni(desc_));
    pid_ = startSegment(*veth_, (dir_ / "segment.json").string(), (dir_ / "control.sock").string());
    ASSERT_GT(pid_, 0);
    auto init = ecm_test::initParams();
    auto link = ecm_test::socketParams(veth_->hostName());
    ASSERT_EQ(u32ECM_CreateMaster(0, &init, sizeof init, &link, sizeof link), ECM_S_OK);
    // Set before the configuration is tried: a master that was created must be deleted even if
    // that step fails.
    created_ = true;
    auto c = ecm_test::configParams();
    c.rType03.rTimeouts.u32MasterStateChangeTimeoutMs = 10000;
    ASSERT_EQ(u32ECM_Configure(0, &c, eni_.c_str(), static_cast<uint32_t>(eni_.size() + 1)), ECM_S_OK);
  }
  void TearDown() override {
    // The master goes first, while the interface it was created on still exists.
    if (created_) u32ECM_DeleteMaster(0);
    stopSegment();
    veth_.reset();
    if (!dir_.empty()) std::filesystem::remove_all(dir_);
  }
  // Waits until the process has ended, so no zombie remains. The pid is then cleared, which makes
  // the call from TearDown harmless after a test has already killed the process.
  void stopSegment(int sig = SIGTERM) {
    if (pid_ > 0) {
      kill(pid_, sig);
      int status = 0;
      waitpid(pid_, &status, 0);
      pid_ = -1;
    }
  }
  // Takes in the answers to the previous cycle before sending new frames. The pause of 1 ms gives
  // the other process time to answer and matches the cycle time in the JSON.
  void cycle() {
    u32ECM_ProcessAllRxFrames(0, nullptr);
    u32ECM_SendAllCyclicFrames(0, nullptr);
    u32ECM_SendAllAcyclicFrames(0, nullptr);
    u32ECM_ProcessAdministration(0, nullptr);
    usleep(1000);
  }
  // A loaded machine may delay answers past the next cycle, so an init
  // command can run out of retries; the request is then made again, as the
  // bundle's state control does.
  bool reach(eECM_State target) {
    u32ECM_SetMasterState(0, target, 0);
    // Bounded to 6000 cycles, at least 6 seconds, so a bus that never gets there fails the test
    // instead of hanging it.
    for (int i = 0; i < 6000; ++i) {
      eECM_State s;
      u32ECM_GetMasterState(0, &s);
      if (s == target) return true;
      ECM_UINT32 status = 0;
      u32ECM_GetMasterStatus(0, &status);
      if (status & ECM_STATUS_STATE_ERROR) u32ECM_SetMasterState(0, target, 0);
      cycle();
    }
    return false;
  }
  // One command to the segment process's control socket and its answer.
  std::string control(const std::string& line) {
    // A datagram socket has no connection to answer on. The client must bind a path of its own, or
    // the segment process would have nowhere to send its reply.
    int s = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (s < 0) return "no socket";
    auto address = [](const std::filesystem::path& p) {
      sockaddr_un a{};
      a.sun_family = AF_UNIX;
      // The structure is zeroed and one byte is left out of the copy, so the path stays
      // terminated.
      std::strncpy(a.sun_path, p.c_str(), sizeof a.sun_path - 1);
      return a;
    };
    const sockaddr_un self = address(dir_ / "client.sock"), peer = address(dir_ / "control.sock");
    // bind fails when the path already exists, for example left by an interrupted earlier call.
    unlink(self.sun_path);
    // Stays the result when binding or sending fails or when no reply comes within 3 seconds.
    std::string answer = "no answer";
    if (bind(s, reinterpret_cast<const sockaddr*>(&self), sizeof self) == 0 &&
        sendto(s, line.data(), line.size(), 0, reinterpret_cast<const sockaddr*>(&peer), sizeof peer) ==
            static_cast<ssize_t>(line.size())) {
      pollfd p{s, POLLIN, 0};
      char buf[300];
      ssize_t n = poll(&p, 1, 3000) > 0 ? recv(s, buf, sizeof buf, 0) : -1;
      if (n >= 0) answer.assign(buf, static_cast<size_t>(n));
    }
    close(s);
    unlink(self.sun_path);
    return answer;
  }
  void* lib_ = nullptr;
  std::unique_ptr<hwfake::VethPair> veth_;
  std::filesystem::path dir_;
  ecat_segment::SegmentDescription desc_;
  std::string eni_;
  pid_t pid_ = -1;
  bool created_ = false;
};

TEST_F(OverFrames, SixteenDrivesReachOpAndAnswerSdo) {
  ASSERT_TRUE(reach(eECM_State_OP));
  for (int i = 0; i < 10; ++i) cycle();
  ECM_UINT32 connected = 0;
  u32ECM_GetNumConnectedSlaves(0, &connected);
  EXPECT_EQ(connected, 16u);
  uint32_t v = 0x5A5A1234;
  // The SDO calls block until cycles have carried them, so they run on their own thread while this
  // one drives the bus. Station 1016 is the last of the sixteen drives, 1001 + 15. A failed call
  // returns 0, which cannot equal v.
  auto f = std::async(std::launch::async, [&] {
    if (u32ECM_CoeSdoDownload(0, eECM_AddressType_STATION, 1016, 0x2000, 2, 0, &v, 4, 3000) != ECM_S_OK) return 0u;
    uint8_t buf[4];
    ECM_UINT32 len = 0;
    if (u32ECM_CoeSdoUpload(0, eECM_AddressType_STATION, 1016, 0x2000, 2, 0, buf, 4, &len, 3000) != ECM_S_OK) return 0u;
    return ecat::rd32(buf);
  });
  while (f.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready) cycle();
  EXPECT_EQ(f.get(), v);
}

TEST_F(OverFrames, TheSegmentProcessTakesFaultsOnItsControlSocket) {
  // Its user and group only, though the process runs under umask 000.
  struct stat st {};
  // lstat looks at the socket's own entry and would not follow a link put in its place.
  ASSERT_EQ(lstat((dir_ / "control.sock").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0660u);
  EXPECT_EQ(st.st_gid, getegid());
  ASSERT_TRUE(reach(eECM_State_OP));
  // The control socket counts slaves from 0: 15 is the last drive, and 16 is refused below as not
  // existing.
  EXPECT_EQ(control("lost 15"), "ok\n");
  ECM_UINT32 connected = 0;
  for (int i = 0; i < 500 && connected != 15; ++i) {
    cycle();
    u32ECM_GetNumConnectedSlaves(0, &connected);
  }
  EXPECT_EQ(connected, 15u);
  EXPECT_EQ(control("back 15"), "ok\n");
  EXPECT_EQ(control("fault 0 0x2310"), "ok\n");
  EXPECT_EQ(control("fault 16 1"), "error: no slave 16\n");
  EXPECT_EQ(control("explode"), "error: unknown command\n");
  // Gives the returned drive and the new fault time to show up before they are read.
  for (int i = 0; i < 20; ++i) cycle();
  auto upload = [&](uint16_t index) {
    auto f = std::async(std::launch::async, [&] {
      uint8_t buf[2] = {};
      ECM_UINT32 len = 0;
      // -1 lies outside the 16-bit range, so a failed upload cannot be taken for a value.
      if (u32ECM_CoeSdoUpload(0, eECM_AddressType_STATION, 1001, index, 0, 0, buf, 2, &len, 3000) != ECM_S_OK) return -1;
      return static_cast<int>(ecat::rd16(buf));
    });
    while (f.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready) cycle();
    return f.get();
  };
  EXPECT_EQ(upload(0x603F), 0x2310);
  // The mask keeps bits 0 to 3 and 6 of the statusword. Only bit 3 set among them is the fault
  // state of CiA 402.
  EXPECT_EQ(upload(0x6041) & 0x4F, 0x08);
  u32ECM_GetNumConnectedSlaves(0, &connected);
  EXPECT_EQ(connected, 16u);
}

TEST_F(OverFrames, KilledSegmentLosesFramesWithoutHanging) {
  ASSERT_TRUE(reach(eECM_State_OP));
  for (int i = 0; i < 10; ++i) cycle();
  rECM_FRAME_STATISTICS before{};
  u32ECM_GetFrameStatistics(0, &before);
  // SIGKILL cannot be caught, so the process stops answering without any orderly end.
  stopSegment(SIGKILL);
  for (int i = 0; i < 20; ++i) cycle();
  rECM_FRAME_STATISTICS after{};
  u32ECM_GetFrameStatistics(0, &after);
  // Counted as a difference, so frames lost on the way to OP do not matter. The bound lies below
  // the 20 cycles run, because the latest frames may not be counted as lost yet.
  EXPECT_GE(after.u32CyclicFramesLost - before.u32CyclicFramesLost, 15u);
  // connected starts at 99, so the 0 expected below must have been written by the call.
  ECM_UINT32 status = 0, connected = 99;
  u32ECM_GetMasterStatus(0, &status);
  EXPECT_TRUE(status & ECM_STATUS_SLAVE_MISSING);
  EXPECT_TRUE(status & ECM_STATUS_WKC_ERROR);
  u32ECM_GetNumConnectedSlaves(0, &connected);
  EXPECT_EQ(connected, 0u);
  uint8_t buf[4];
  ECM_UINT32 len = 0;
  auto f = std::async(std::launch::async, [&] {
    return u32ECM_CoeSdoUpload(0, eECM_AddressType_STATION, 1001, 0x1000, 0, 0, buf, 4, &len, 100);
  });
  while (f.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready) cycle();
  // With no slave left to answer, the call's own 100 ms limit has to end it while the cycles go
  // on.
  EXPECT_EQ(f.get(), ECM_E_TIMEOUT);
}

}  // namespace
