// The AF_XDP layer on a veth end in copy mode (XDP generic mode): the peer
// in its namespace plays the IP core's wire side and adds and strips the
// 16-byte IP-core headers; the simulated driver answers the private
// requests and a fake sysfs tree stands for the driver's files.
#include <gtest/gtest.h>
#include <linux/if_link.h>
#include <linux/if_xdp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <memory>
#include <thread>

#include "hwfake/ipcore_driver_sim.h"
#include "hwfake/netns.h"
#include "link_test_support.h"

namespace {

using hwfake::IpCoreDriverSim;
using hwfake::SimIpCore;
using linktest::LinkLibrary;
using linktest::LogCapture;

constexpr uint8_t kBroadcast[6] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};

// Reads the address from the machine's real sysfs, since the veth end exists in the kernel. The
// fake tree then repeats it. The result is empty if the file cannot be read.
std::string realMac(const std::string& interface) {
  std::ifstream in("/sys/class/net/" + interface + "/address");
  std::string mac;
  in >> mac;
  return mac;
}

// What the peer receives: the 16-byte transmit header and the frame.
std::vector<uint8_t> peerReceive(int fd, int timeoutMs = 1000) { return linktest::receiveEtherCat(fd, 16, timeoutMs); }

// The peer as the IP core: receive header (length with FCS, time), frame, FCS.
void peerSendRx(int fd, const std::vector<uint8_t>& frame, uint64_t time, int lengthField = -1) {
  // Layout is 16 bytes of header, the frame, then 4 bytes of check sequence left at zero. A
  // 60-byte frame becomes a packet of 80 bytes.
  std::vector<uint8_t> packet(16 + frame.size() + 4, 0);
  // The length field counts the check sequence, so a 60-byte frame announces 64. A lengthField of
  // 0 or more replaces it to build a header that contradicts the packet.
  uint16_t length = static_cast<uint16_t>(lengthField >= 0 ? lengthField : frame.size() + 4);
  std::memcpy(packet.data(), &length, 2);
  // The time sits in bytes 8 to 15. Bytes 2 to 7 stay zero.
  std::memcpy(packet.data() + 8, &time, 8);
  std::memcpy(packet.data() + 16, frame.data(), frame.size());
  ASSERT_EQ(send(fd, packet.data(), packet.size(), 0), static_cast<ssize_t>(packet.size()));
}

// Reads a 16-bit header word with the low byte first: the bytes 0x40 0x90 give 0x9040.
uint16_t u16(const std::vector<uint8_t>& b, size_t at) { return static_cast<uint16_t>(b[at] | (b[at + 1] << 8)); }

// An EtherCAT frame: header and datagrams given as (command, register, data length).
std::vector<uint8_t> etherCatFrame(const std::vector<std::tuple<uint8_t, uint16_t, uint16_t>>& datagrams,
                                   int etherCatLength = -1) {
  // Starts with the 14-byte Ethernet header and 2 bytes for the EtherCAT header. Those two are
  // filled in at the end, once the sum of the datagram lengths is known.
  std::vector<uint8_t> frame = linktest::etherCatFrame(16, kBroadcast);
  uint16_t total = 0;
  for (size_t i = 0; i < datagrams.size(); ++i) {
    auto [command, reg, length] = datagrams[i];
    // The command, a running index from 1, two zero bytes, then the register with its low byte
    // first. Only the first 10 bytes of the array go into the frame.
    uint8_t d[12] = {command, static_cast<uint8_t>(i + 1), 0, 0, static_cast<uint8_t>(reg & 0xFF),
                     static_cast<uint8_t>(reg >> 8)};
    // Bit 15 says that another datagram follows. Of two datagrams with 8 data bytes, the first
    // gets 0x8008 and the last 0x0008.
    uint16_t lengthWord = static_cast<uint16_t>(length | (i + 1 < datagrams.size() ? 0x8000 : 0));
    std::memcpy(d + 6, &lengthWord, 2);
    frame.insert(frame.end(), d, d + 10);
    for (uint16_t k = 0; k < length; ++k) frame.push_back(static_cast<uint8_t>(0xA0 + k));
    // These two bytes fill the working counter that closes each datagram. The values are
    // recognisable, so a copied datagram can be compared to its end.
    frame.push_back(0x11);
    frame.push_back(0x22);
    // Each datagram takes 10 bytes of header, its data and 2 bytes of working counter, so 8 data
    // bytes make 20.
    total = static_cast<uint16_t>(total + 12 + length);
  }
  // Two such datagrams give 40, or 0x1028 with the type in the top four bits. A given
  // etherCatLength replaces the sum to make a header that does not fit its datagrams. The frame is
  // then padded to the 60-byte Ethernet minimum: 16 + 40 is 56, so four zeros follow.
  uint16_t header = static_cast<uint16_t>((etherCatLength >= 0 ? etherCatLength : total) | 0x1000);
  std::memcpy(frame.data() + 14, &header, 2);
  while (frame.size() < 60) frame.push_back(0);
  return frame;
}

// Fixture for one AF_XDP instance on a real veth pair. SetUp registers the layer but does not open
// it, so a test can still change the simulated core, the fake tree or the MTU, which several do
// before calling openOrSkip(). The peer socket plays the wire, and the tests reach the simulated
// core through the shared simulator object.
class XdpLayerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string why;
    // Skips before the veth pair exists. TearDown runs all the same and finds a null handle and a
    // socket of -1.
    if (!hwfake::canCreateNetworkNamespaces(&why)) GTEST_SKIP() << "veth tests skipped: " << why;
    veth_ = std::make_unique<hwfake::VethPair>("xd");
    ASSERT_TRUE(veth_->ok()) << veth_->error();
    ASSERT_TRUE(lib_.loaded()) << lib_.error();
    host_ = veth_->hostName();
    // The real veth name is repeated in the fake tree and given to the simulator below, so that
    // file lookups, driver requests and the socket all meet on the same interface.
    hwfake::addNetDevice(tree_, host_, "of:Necm-ipcoreTordix-ecm", realMac(host_), host_);
    // An interface with a foreign driver string. Discovery must pass over it, and an open on its
    // path must fail.
    hwfake::addNetDevice(tree_, "other0", "platform:something-else", "02:00:00:00:00:01");
    SimIpCore core;
    core.identification = "EcmIpCore";
    core.label = "XF50";
    core.property = 3;
    core.version = 0x88A40111;
    // Two counters in one word: the low half holds 2 and the high half 5. Which one a caller gets
    // depends on the port it opened.
    core.physicalErrors = 0x00050002;
    // Two entries of kind 1 with one of kind 0 between them, so a query for kind 1 has to filter
    // and still keep the order.
    core.irqs = {{1, "irq-rx"}, {0, "irq-wdg"}, {1, "irq-tx"}};
    IpCoreDriverSim::instance().add(host_, core);
    lib_.setPlatformRoot(tree_.root());
    lib_.setDevIoctl(&IpCoreDriverSim::ioctlFunction);
    // Generic mode and copying let AF_XDP run on a veth end without zero-copy support from its
    // driver. The flags have to be set before the open that creates the socket.
    lib_.setXdpFlags(XDP_FLAGS_SKB_MODE, XDP_COPY | XDP_USE_NEED_WAKEUP);
    ASSERT_EQ(lib_.registerLayer(), EC_E_NOERROR);
    ASSERT_TRUE(lib_.functionTable(&table_));
    logParms_ = log_.params();
    peer_ = veth_->openPeerSocket();
    ASSERT_GE(peer_, 0);
  }
  void TearDown() override {
    // The instance goes first, while the interface it is bound to and its simulated core still
    // exist.
    if (instance_ != nullptr) lib_.desc().pfEcLinkClose(instance_);
    if (peer_ >= 0) close(peer_);
    IpCoreDriverSim::instance().clear();
  }
  // Returns a fresh parameter set for the fixture's interface, so a test can spoil one field and
  // leave the rest valid.
  rEMLL_LINK_PARAMS_ECM_IP_CORE params(EC_T_DWORD port = 0) {
    rEMLL_LINK_PARAMS_ECM_IP_CORE p = linktest::ipCoreParams("IpCoreXdp", "/sys/class/net/" + host_, logParms_);
    p.dwPort = port;
    return p;
  }
  // Opens or skips with the kernel's reason when AF_XDP is refused.
  void openOrSkip(EC_T_DWORD port = 0) {
    rEMLL_LINK_PARAMS_ECM_IP_CORE p = params(port);
    EC_T_DWORD result = lib_.desc().pfEcLinkOpen(&p, nullptr, nullptr, nullptr, &instance_);
    // A skip needs both a failed open and the socket message in the log. An open that fails for
    // any other reason still fails the test.
    if (result != EC_E_NOERROR && log_.count("Error open AF XDP socket!") > 0) {
      GTEST_SKIP() << "AF_XDP refused by the kernel";
    }
    ASSERT_EQ(result, EC_E_NOERROR);
  }
  EC_T_DWORD pollReceive(EC_T_LINK_FRAMEDESC* frame) { return linktest::pollReceive(lib_.desc(), instance_, frame); }
  // Allocates, fills and sends one frame, and the sending call also gives the buffer back. Errors
  // from the allocation are returned as they are. Inside the fixture this name hides the socket
  // call, which peerSendRx can use because it is a free function.
  EC_T_DWORD send(size_t size, uint16_t width = 0, uint16_t position = 0, uint8_t extra = 0, uint64_t time = 0,
                  uint8_t fill = 0x5A) {
    EC_T_LINK_FRAMEDESC frame{};
    EC_T_DWORD result = lib_.desc().pfEcLinkAllocSendFrame(instance_, &frame, static_cast<EC_T_DWORD>(size));
    if (result != EC_E_NOERROR) return result;
    std::vector<uint8_t> bytes = linktest::etherCatFrame(size, kBroadcast, fill);
    std::memcpy(frame.pbyFrame, bytes.data(), size);
    // These four go into the transmit header and not into the frame bytes. With the defaults they
    // are all 0, which the layer accepts.
    frame.wWidthCode = width;
    frame.wFramePosition = position;
    frame.dwExtraByte = extra;
    frame.qwFrameTime = time;
    return lib_.desc().pfEcLinkSendAndFreeFrame(instance_, &frame);
  }

  LinkLibrary lib_{"IpCoreXdp"};
  hwfake::FakeTree tree_;
  EC_T_LINK_ECM_IP_CORE_FUNCTION_ITF table_{};
  LogCapture log_;
  EC_T_LOG_PARMS logParms_{};
  std::unique_ptr<hwfake::VethPair> veth_;
  std::string host_;
  int peer_ = -1;
  void* instance_ = nullptr;
};

TEST_F(XdpLayerTest, DiscoveryFindsTheInterfaceWhoseModaliasNamesTheDriver) {
  EC_T_DWORD count = 0;
  ASSERT_EQ(table_.GetNumInterfaces(&count), EC_E_NOERROR);
  ASSERT_EQ(count, 1u);
  EC_T_ECM_IP_CORE_INTERFACE_INFO info{};
  ASSERT_EQ(table_.GetInterfaceInfo(0, &info), EC_E_NOERROR);
  EXPECT_EQ(std::string(info.szInterfacePath), "/sys/class/net/" + host_);
  EXPECT_STREQ(info.szInterfaceLabel, "XF50");
  EXPECT_EQ(info.dwProperty, 3u);
  EC_T_ECM_IP_CORE_INTERFACE_INFO_EX1 ex{};
  ASSERT_EQ(table_.GetInterfaceInfoEx1(0, &ex), EC_E_NOERROR);
  EXPECT_STREQ(ex.szLinkLayerName, "IpCoreXdp");
  // Index 1 is the first one past the single entry. This call answers EC_E_FAILED for it.
  EXPECT_EQ(table_.GetInterfaceInfoEx1(1, &ex), EC_E_FAILED);
  // The table is walked as an array of pointers, so a slot left unset is found here and not by a
  // caller jumping to address 0.
  for (int slot = 0; slot < 51; ++slot) {
    EXPECT_NE(reinterpret_cast<void**>(&table_)[slot], nullptr) << slot;
  }
}

TEST_F(XdpLayerTest, OpenRefusesAnInterfaceWithoutTheDriverAndOtherLinkModes) {
  rEMLL_LINK_PARAMS_ECM_IP_CORE p = linktest::ipCoreParams("IpCoreXdp", "/sys/class/net/other0", logParms_);
  // Preset to a value other than null, so the null afterwards must have been written by the
  // refused open.
  void* handle = reinterpret_cast<void*>(1);
  EXPECT_EQ(lib_.desc().pfEcLinkOpen(&p, nullptr, nullptr, nullptr, &handle), EC_E_BADPARAM);
  EXPECT_EQ(handle, nullptr);
  // no message of its own: only the open's two call traces
  ASSERT_EQ(log_.entries().size(), 2u);
  // Entry and exit each leave one trace, the exit with the result appended. count() compares whole
  // messages, which is why the bare signature is found once and not twice.
  EXPECT_EQ(log_.count("EC_T_DWORD EcLinkOpen(void*, EC_T_RECEIVEFRAMECALLBACK, EC_T_LINK_NOTIFY, void*, void**)"), 1);
  EXPECT_EQ(log_.count("EC_T_DWORD EcLinkOpen(void*, EC_T_RECEIVEFRAMECALLBACK, EC_T_LINK_NOTIFY, void*, void**): "
                       "0x9811000b"),
            1);
  EXPECT_EQ(log_.countSeverity(4), 2);
  // Back to a valid interface, so the link mode is the only thing wrong. Unlike the refusal above,
  // this one leaves a message of its own.
  p = params();
  p.linkParms.eLinkMode = EcLinkMode_INTERRUPT;
  EXPECT_EQ(lib_.desc().pfEcLinkOpen(&p, nullptr, nullptr, nullptr, &handle), EC_E_BADPARAM);
  EXPECT_EQ(log_.count("Unsupported link mode!"), 1);
}

TEST_F(XdpLayerTest, SentFrameCarriesTheTransmitHeader) {
  // room for 1518 bytes behind the 16-byte header
  ASSERT_EQ(veth_->runInNamespace("ip link set " + veth_->peerName() + " mtu 1600"), 0);
  // The large frame below makes 1518 + 16 = 1534 bytes. Less the 14 bytes the MTU does not count,
  // that is 1520, above the usual 1500.
  ASSERT_EQ(hwfake::runQuiet("ip link set " + host_ + " mtu 1600"), 0);
  openOrSkip();
  ASSERT_EQ(send(64, 4, 100, 0x33, 0x1122334455667788ull), EC_E_NOERROR);
  std::vector<uint8_t> got = peerReceive(peer_);
  ASSERT_EQ(got.size(), 80u);
  // 64 is 0x0040, and with the two flag bits the word reads 0x9040. 0x1000 goes with the default
  // port.
  EXPECT_EQ(u16(got, 0), 64 | 0x1000 | 0x8000);
  EXPECT_EQ(u16(got, 2), 0);
  // The extra byte fills the low half and width code 4 appears as 0x200 above it, giving 0x0233.
  EXPECT_EQ(u16(got, 4), 0x33 | 0x200);
  EXPECT_EQ(u16(got, 6), 100);
  uint64_t time = 0;
  std::memcpy(&time, got.data() + 8, 8);
  EXPECT_EQ(time, 0x1122334455667788ull);

  const EC_T_UINT64 threshold = 777;
  ASSERT_EQ(table_.SetSendThresholdTime(instance_, &threshold), EC_E_NOERROR);
  // From here on the threshold time takes the place of the frame's own: the next frame is sent
  // with time 5 and arrives with 777.
  ASSERT_EQ(table_.SetSendThresholdState(instance_, 1), EC_E_NOERROR);
  // 1518 is the largest frame the layer sends. One byte more is refused in a later test.
  ASSERT_EQ(send(1518, 8, 0, 0, 5), EC_E_NOERROR);
  got = peerReceive(peer_);
  ASSERT_EQ(got.size(), 1534u);
  EXPECT_EQ(u16(got, 4), 0x300);
  std::memcpy(&time, got.data() + 8, 8);
  EXPECT_EQ(time, 777u);
}

TEST_F(XdpLayerTest, PortTwoSetsBitThirteen) {
  openOrSkip(2);
  ASSERT_EQ(send(60), EC_E_NOERROR);
  std::vector<uint8_t> got = peerReceive(peer_);
  ASSERT_EQ(got.size(), 76u);
  // The frame is 60, or 0x003C, and the word 0xA03C: port 2 sets 0x2000 where the default port
  // sets 0x1000.
  EXPECT_EQ(u16(got, 0), 60 | 0x2000 | 0x8000);
  EC_T_DWORD errors = 0;
  ASSERT_EQ(table_.GetErrorCnt(instance_, eEcmIpCoreErrorCnt_Physical, &errors), EC_E_NOERROR);
  EXPECT_EQ(errors, 5u);  // the high half for port 2
}

TEST_F(XdpLayerTest, SendRefusesOversizeFramesAndOtherWidthCodes) {
  openOrSkip();
  EC_T_LINK_FRAMEDESC frame{};
  // The two limits differ. Allocation accepts up to 4096 bytes, sending only 1518, so a 1519-byte
  // buffer can be had but not sent.
  ASSERT_EQ(lib_.desc().pfEcLinkAllocSendFrame(instance_, &frame, 1519), EC_E_NOERROR);
  EXPECT_EQ(lib_.desc().pfEcLinkSendFrame(instance_, &frame), EC_E_BADPARAM);
  frame.dwSize = 60;
  frame.wWidthCode = 3;
  EXPECT_EQ(lib_.desc().pfEcLinkSendFrame(instance_, &frame), EC_E_BADPARAM);
  // A size without frame bytes would be copied from address 0.
  EC_T_LINK_FRAMEDESC noBytes{};
  noBytes.dwSize = 60;
  EXPECT_EQ(lib_.desc().pfEcLinkSendFrame(instance_, &noBytes), EC_E_BADPARAM);
  lib_.desc().pfEcLinkFreeSendFrame(instance_, &frame);
  // One wait covers the three refusals: none of them may have put anything on the wire.
  EXPECT_TRUE(peerReceive(peer_, 100).empty());
  EXPECT_EQ(lib_.desc().pfEcLinkAllocSendFrame(instance_, &frame, 4097), EC_E_BADPARAM);
}

// Takes every send buffer at once before the first is sent, so neither the pool nor the transmit
// path may depend on buffers coming back in between.
TEST_F(XdpLayerTest, HundredTwentyEightFramesInFlightAllArrive) {
  openOrSkip();
  std::vector<EC_T_LINK_FRAMEDESC> frames(128);
  for (size_t i = 0; i < frames.size(); ++i) {
    ASSERT_EQ(lib_.desc().pfEcLinkAllocSendFrame(instance_, &frames[i], 64), EC_E_NOERROR);
    // The index is the fill byte, which makes each of the 128 frames recognisable at the peer.
    std::vector<uint8_t> bytes = linktest::etherCatFrame(64, kBroadcast, static_cast<uint8_t>(i));
    std::memcpy(frames[i].pbyFrame, bytes.data(), 64);
  }
  EC_T_LINK_FRAMEDESC extra{};
  EXPECT_EQ(lib_.desc().pfEcLinkAllocSendFrame(instance_, &extra, 64), EC_E_NOMEMORY);
  EXPECT_EQ(log_.count("EcLinkAllocSendFrame: EC_E_NOMEMORY"), 1);
  // This call sends without freeing, so all 128 buffers stay taken afterwards.
  for (auto& f : frames) ASSERT_EQ(lib_.desc().pfEcLinkSendFrame(instance_, &f), EC_E_NOERROR);
  std::vector<bool> seen(128, false);
  for (int i = 0; i < 128; ++i) {
    std::vector<uint8_t> got = peerReceive(peer_);
    ASSERT_EQ(got.size(), 80u) << i;
    // Skips the 16-byte transmit header and 20 bytes of the frame to land on a fill byte. Frames
    // may arrive in any order, but each index has to turn up.
    seen[got[16 + 20]] = true;
  }
  for (int i = 0; i < 128; ++i) EXPECT_TRUE(seen[i]) << i;
  // The only free buffer at this point, so the next allocation must return the same address.
  lib_.desc().pfEcLinkFreeSendFrame(instance_, &frames[77]);
  ASSERT_EQ(lib_.desc().pfEcLinkAllocSendFrame(instance_, &extra, 64), EC_E_NOERROR);
  EXPECT_EQ(extra.pbyFrame, frames[77].pbyFrame);
}

TEST_F(XdpLayerTest, ReceivedFrameLosesHeaderAndCheckSequence) {
  openOrSkip();
  std::vector<uint8_t> frame = linktest::etherCatFrame(60, kBroadcast, 0x42);
  peerSendRx(peer_, frame, 123456789);
  EC_T_LINK_FRAMEDESC got{};
  ASSERT_EQ(pollReceive(&got), EC_E_NOERROR);
  // The header announces 64 with the check sequence. Without those 4 bytes the caller sees the 60
  // that were sent.
  ASSERT_EQ(got.dwSize, 60u);
  EXPECT_EQ(std::memcmp(got.pbyFrame, frame.data(), 60), 0);
  EXPECT_EQ(linktest::copy(got.qwFrameTime), 123456789u);
  EXPECT_NE(got.pvContext, nullptr);
  lib_.desc().pfEcLinkFreeRecvFrame(instance_, &got);
}

TEST_F(XdpLayerTest, EntriesWithWrongLengthFieldsAreDroppedAndTheirUmemFramesReturn) {
  openOrSkip();
  std::vector<uint8_t> frame = linktest::etherCatFrame(60, kBroadcast, 0x42);
  // more bad entries than the fill ring holds: each must give its frame back
  for (int batch = 0; batch < 5; ++batch) {
    // The true value would be 64. Even turns claim 2000, far more than the packet holds, and odd
    // turns 63, one too few. Both must be dropped.
    for (int i = 0; i < 32; ++i) peerSendRx(peer_, frame, 1, i % 2 == 0 ? 2000 : 63);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EC_T_LINK_FRAMEDESC got{};
    // 40 polls for 32 entries, so the batch is used up before the next one starts. A dropped entry
    // looks to the caller like an empty poll with size 0.
    for (int k = 0; k < 40; ++k) {
      ASSERT_EQ(lib_.desc().pfEcLinkRecvFrame(instance_, &got), EC_E_FAILED);
      EXPECT_EQ(got.dwSize, 0u);
    }
  }
  EC_T_LINK_FRAMEDESC got{};
  // After 160 dropped entries a good frame still gets through, which needs a free frame for the
  // kernel to write into.
  peerSendRx(peer_, frame, 2);
  ASSERT_EQ(pollReceive(&got), EC_E_NOERROR);
  EXPECT_EQ(got.dwSize, 60u);
  EXPECT_EQ(linktest::copy(got.qwFrameTime), 2u);
}

TEST_F(XdpLayerTest, StatisticsCountTimeWritesOnlyWhileSwitchedOn) {
  openOrSkip();
  EC_T_ECM_IP_CORE_LINK_LAYER_STATISTICS stats{};
  EXPECT_EQ(table_.GetLinkLayerStatistics(instance_, &stats), EC_E_UNAVAILABLE);
  ASSERT_EQ(table_.SetLinkLayerStatisticsState(instance_, 1), EC_E_NOERROR);
  // Both datagrams address the same register, but the first has command 0 and must not count as a
  // time write. The layer therefore has to walk on to the second.
  std::vector<uint8_t> timeWrite = etherCatFrame({{0, 0x0910, 8}, {8, 0x0910, 8}});
  // The datagram needs 20 bytes and the header grants only 19. The frame still counts as received,
  // but not as a time write.
  std::vector<uint8_t> shortLength = etherCatFrame({{8, 0x0910, 8}}, 19);
  peerSendRx(peer_, timeWrite, 1000);
  peerSendRx(peer_, shortLength, 2000);
  peerSendRx(peer_, timeWrite, 3000);
  for (int i = 0; i < 3; ++i) {
    EC_T_LINK_FRAMEDESC got{};
    ASSERT_EQ(pollReceive(&got), EC_E_NOERROR);
    // Counting happens as frames are received through the instance, so all three are fetched and
    // returned before the statistics are read.
    lib_.desc().pfEcLinkFreeRecvFrame(instance_, &got);
  }
  ASSERT_EQ(table_.GetLinkLayerStatistics(instance_, &stats), EC_E_NOERROR);
  EXPECT_EQ(stats.dwNumFrames, 3u);
  EXPECT_EQ(linktest::copy(stats.qwFirstFrameTime), 1000u);
  EXPECT_EQ(linktest::copy(stats.qwLastFrameTime), 3000u);
  // Three frames came in, two with a complete time write. The middle one, at time 2000, affects
  // neither the first nor the last time.
  EXPECT_EQ(stats.dwNumTimeWriteFrames, 2u);
  EXPECT_EQ(linktest::copy(stats.qwFirstTimeWriteTime), 1000u);
  EXPECT_EQ(linktest::copy(stats.qwLastTimeWriteTime), 3000u);
  // the second datagram: header at frame offset 16 + 20
  EXPECT_EQ(std::memcmp(stats.abyFirstTimeWrite, timeWrite.data() + 36, 20), 0);
  EXPECT_EQ(std::memcmp(stats.abyLastTimeWrite, timeWrite.data() + 36, 20), 0);
  ASSERT_EQ(table_.SetLinkLayerStatisticsState(instance_, 0), EC_E_NOERROR);
  EXPECT_EQ(table_.GetLinkLayerStatistics(instance_, &stats), EC_E_UNAVAILABLE);
  // A reset is accepted even while the counting is switched off.
  ASSERT_EQ(table_.ResetLinkLayerStatistics(instance_), EC_E_NOERROR);
}

TEST_F(XdpLayerTest, EmptyPollWithoutCarrierReportsTheLinkDown) {
  openOrSkip();
  EXPECT_EQ(lib_.desc().pfEcLinkGetStatus(instance_), eLinkStatus_OK);
  ASSERT_TRUE(veth_->setPeerUp(false));
  EXPECT_EQ(lib_.desc().pfEcLinkGetStatus(instance_), eLinkStatus_OK);  // cached until a poll comes back empty
  EC_T_LINK_FRAMEDESC frame{};
  // The empty poll is what looks at the carrier again and renews the cached status. The two calls
  // below see the lost link only because of it.
  EXPECT_EQ(lib_.desc().pfEcLinkRecvFrame(instance_, &frame), EC_E_UNAVAILABLE);
  EXPECT_EQ(lib_.desc().pfEcLinkGetStatus(instance_), eLinkStatus_DISCONNECTED);
  EXPECT_EQ(lib_.desc().pfEcLinkAllocSendFrame(instance_, &frame, 60), EC_E_LINK_IS_DOWN);
  EC_T_DWORD speed = 9;
  // Without a link the speed call still succeeds and leaves the caller's 9 as it was.
  EXPECT_EQ(lib_.desc().pfEcLinkGetSpeed(instance_, &speed), EC_E_NOERROR);
  EXPECT_EQ(speed, 9u);
}

// Send buffers look at the cached status only: before any status query or
// empty poll nothing is cached, so a lost carrier is not yet seen there.
TEST_F(XdpLayerTest, SendBuffersFollowTheCachedStatusOnly) {
  openOrSkip();
  // The carrier goes before anything has asked for the status, which is what leaves the cache
  // empty for the first allocation.
  ASSERT_TRUE(veth_->setPeerUp(false));
  EC_T_LINK_FRAMEDESC frame{};
  ASSERT_EQ(lib_.desc().pfEcLinkAllocSendFrame(instance_, &frame, 60), EC_E_NOERROR);
  lib_.desc().pfEcLinkFreeSendFrame(instance_, &frame);
  EC_T_LINK_FRAMEDESC received{};
  // Finds no frame, sees the missing carrier and stores that. The same allocation that worked
  // before is now refused.
  EXPECT_EQ(lib_.desc().pfEcLinkRecvFrame(instance_, &received), EC_E_UNAVAILABLE);
  EXPECT_EQ(lib_.desc().pfEcLinkAllocSendFrame(instance_, &frame, 60), EC_E_LINK_IS_DOWN);
}

// The three switches keep the value they were given.
TEST_F(XdpLayerTest, SwitchesReadBackAsStored) {
  openOrSkip();
  EC_T_BOOL state = 0;
  // 5, 7 and 3 are used instead of 1, so a layer that reduced the switches to 0 or 1 would be
  // noticed.
  ASSERT_EQ(table_.SetSendThresholdState(instance_, 5), EC_E_NOERROR);
  ASSERT_EQ(table_.GetSendThresholdState(instance_, &state), EC_E_NOERROR);
  EXPECT_EQ(state, 5);
  ASSERT_EQ(table_.SetLinkLayerStatisticsState(instance_, 7), EC_E_NOERROR);
  ASSERT_EQ(table_.GetLinkLayerStatisticsState(instance_, &state), EC_E_NOERROR);
  EXPECT_EQ(state, 7);
  ASSERT_EQ(table_.SetForceLinkDownState(instance_, 3), EC_E_NOERROR);
  ASSERT_EQ(table_.GetForceLinkDownState(instance_, &state), EC_E_NOERROR);
  EXPECT_EQ(state, 3);
  ASSERT_EQ(table_.SetForceLinkDownState(instance_, 0), EC_E_NOERROR);
}

// A forced link-down works in two places: the layer writes one value to a core register and drops
// outgoing frames itself. Lifting it writes a different value to the same register.
TEST_F(XdpLayerTest, ForcedLinkDownDropsSendsAndTellsTheCore) {
  openOrSkip();
  ASSERT_EQ(table_.SetForceLinkDownState(instance_, 1), EC_E_NOERROR);
  uint32_t control = 0;
  IpCoreDriverSim::instance().with(host_, [&](SimIpCore& c) { control = c.registers[4]; });
  EXPECT_EQ(control, 0x49446973u);
  // The caller is told the send worked although nothing leaves, so only the silent peer shows the
  // drop.
  EXPECT_EQ(send(60), EC_E_NOERROR);
  EXPECT_TRUE(peerReceive(peer_, 100).empty());
  ASSERT_EQ(table_.SetForceLinkDownState(instance_, 0), EC_E_NOERROR);
  IpCoreDriverSim::instance().with(host_, [&](SimIpCore& c) { control = c.registers[4]; });
  EXPECT_EQ(control, 0x49456E61u);
}

TEST_F(XdpLayerTest, OpenLoadsTheWatchdogFrameAndReadsTheInterruptThreads) {
  openOrSkip();
  std::vector<std::vector<uint8_t>> frames;
  IpCoreDriverSim::instance().with(host_, [&](SimIpCore& c) { frames = c.watchdogFrames; });
  ASSERT_EQ(frames.size(), 1u);
  // The watchdog frame is stored in the core as it would go out: 16 bytes of transmit header and a
  // 95-byte frame.
  ASSERT_EQ(frames[0].size(), 16u + 95u);
  // 95 is 0x5F, so with the flags of the default port the word reads 0x905F.
  EXPECT_EQ(u16(frames[0], 0), 95 | 0x1000 | 0x8000);
  EXPECT_EQ(u16(frames[0], 4), 8);
  // The text begins at byte 74 of the frame and has 19 characters. The explicit length is needed
  // because the frame data is not a terminated string.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(frames[0].data()) + 16 + 74, 19), "!!! WDG expired !!!");
  EC_T_DWORD count = 0;
  ASSERT_EQ(table_.GetNumThreadedIrqInfos(instance_, 1, &count), EC_E_NOERROR);
  EXPECT_EQ(count, 2u);
  // A kind the driver never reported gives a count of 0 and no error.
  ASSERT_EQ(table_.GetNumThreadedIrqInfos(instance_, 7, &count), EC_E_NOERROR);
  EXPECT_EQ(count, 0u);
  EC_T_ECM_IP_CORE_THREADED_IRQ_INFO infos[2] = {};
  // Two entries match but there is room for one. The call refuses instead of filling part of the
  // list.
  EXPECT_EQ(table_.GetThreadedIrqInfos(instance_, 1, infos, 1, &count), EC_E_BADPARAM);
  ASSERT_EQ(table_.GetThreadedIrqInfos(instance_, 1, infos, 2, &count), EC_E_NOERROR);
  EXPECT_STREQ(infos[0].szName, "irq-rx");
  EXPECT_STREQ(infos[1].szName, "irq-tx");
}

TEST_F(XdpLayerTest, EveryThreadedInterruptTheDriverReportsIsTaken) {
  // Replaced before the open, because the open is when the list is read from the driver.
  IpCoreDriverSim::instance().with(host_, [](SimIpCore& c) {
    c.irqs.clear();
    for (int i = 0; i < 100; ++i) c.irqs.push_back({2, "irq-" + std::to_string(i)});
  });
  openOrSkip();
  EC_T_DWORD count = 0;
  ASSERT_EQ(table_.GetNumThreadedIrqInfos(instance_, 2, &count), EC_E_NOERROR);
  EXPECT_EQ(count, 100u);
  std::vector<EC_T_ECM_IP_CORE_THREADED_IRQ_INFO> infos(100);
  // Checks the last entry by name, so a list cut short or filled with repeats would not pass.
  ASSERT_EQ(table_.GetThreadedIrqInfos(instance_, 2, infos.data(), 100, &count), EC_E_NOERROR);
  EXPECT_STREQ(infos[99].szName, "irq-99");
}

TEST_F(XdpLayerTest, DriverRequestsBehindTheFunctionTable) {
  openOrSkip();
  EC_T_DWORD version = 0;
  ASSERT_EQ(table_.GetIpCoreVersion(instance_, &version), EC_E_NOERROR);
  EXPECT_EQ(version, 0x88A40111u);
  EC_T_DWORD errors = 0;
  ASSERT_EQ(table_.GetErrorCnt(instance_, eEcmIpCoreErrorCnt_Physical, &errors), EC_E_NOERROR);
  // The default port reads the low half of 0x00050002.
  EXPECT_EQ(errors, 2u);
  EXPECT_EQ(table_.GetErrorCnt(instance_, 2, &errors), EC_E_BADPARAM);
  // A counter can only be cleared: 0 is accepted, 5 is refused.
  EXPECT_EQ(table_.SetErrorCnt(instance_, 0, 5), EC_E_BADPARAM);
  ASSERT_EQ(table_.SetErrorCnt(instance_, 0, 0), EC_E_NOERROR);
  ASSERT_EQ(table_.GetErrorCnt(instance_, eEcmIpCoreErrorCnt_Physical, &errors), EC_E_NOERROR);
  EXPECT_EQ(errors, 0u);
  ASSERT_EQ(table_.ResetWatchdog(instance_, 4), EC_E_NOERROR);
  ASSERT_EQ(table_.AcknowledgeWatchdog(instance_), EC_E_NOERROR);
  const EC_T_UINT64 set = 5000;
  ASSERT_EQ(table_.SetSystemTime(instance_, &set), EC_E_NOERROR);
  // The simulated time now moves by 1000 with each read. From 5000 it takes about 15 reads to
  // reach 20000, so the wait ends by polling without any real time passing.
  IpCoreDriverSim::instance().with(host_, [](SimIpCore& c) { c.timeStepPerRead = 1000; });
  const EC_T_UINT64 target = 20000;
  ASSERT_EQ(table_.WaitForSystemTime(instance_, &target), EC_E_NOERROR);
  EC_T_UINT64 now = 0;
  ASSERT_EQ(table_.GetSystemTime(instance_, &now), EC_E_NOERROR);
  EXPECT_GE(now, target);
  IpCoreDriverSim::instance().with(host_, [](SimIpCore& c) {
    EXPECT_EQ(c.lastWatchdogArm, 4u);
    EXPECT_EQ(c.watchdogAcks, 1);
    // Planted only now, because the time calls above need a working driver.
    c.failures[ECM_DRV_GET_SYSTEM_TIME] = 0x77;
  });
  // The driver's own status reaches the caller unchanged and is not turned into one of the layer's
  // error codes.
  EXPECT_EQ(table_.GetSystemTime(instance_, &now), 0x77u);  // the driver's status
  EXPECT_EQ(table_.ResetStatisticCounters(instance_), EC_E_FAILED);
}

// The first clock named for the interface is the one; when it cannot be
// opened the instance runs without a clock rather than take a later one.
TEST_F(XdpLayerTest, OnlyTheFirstClockOfTheInterfaceIsTried) {
  // Both clocks carry the interface's name, but only ptp1 gets a device file. A layer that moved
  // on to the second clock would open it and leave no message.
  ASSERT_TRUE(tree_.write("/sys/class/ptp/ptp0/clock_name", host_ + "\n"));
  ASSERT_TRUE(tree_.write("/sys/class/ptp/ptp1/clock_name", host_ + "\n"));
  ASSERT_TRUE(tree_.write("/dev/ptp1", ""));  // ptp0 has no device to open
  openOrSkip();
  EXPECT_EQ(log_.count("Error open ptp Fd!"), 1);
  EC_T_DWORD count = 0;
  ASSERT_EQ(table_.GetNumResources(instance_, &count), EC_E_NOERROR);
  // The same three resources as in the test without any clock.
  EXPECT_EQ(count, 3u);
}

TEST_F(XdpLayerTest, ResourcesWithoutAPtpClock) {
  openOrSkip();
  EXPECT_EQ(log_.count("Error open ptp Fd!"), 1);
  // The message has severity 3 and the open still succeeds, so a missing clock is reported but
  // does not stop the instance.
  EXPECT_EQ(log_.severityOf("Error open ptp Fd!"), 3);
  EC_T_DWORD count = 0;
  ASSERT_EQ(table_.GetNumResources(instance_, &count), EC_E_NOERROR);
  EXPECT_EQ(count, 3u);
  char text[64];
  // Three resources make 0 to 2 the valid indexes.
  EXPECT_EQ(table_.GetResourcePath(instance_, 3, text, sizeof text), EC_E_BADPARAM);
  ASSERT_EQ(table_.GetResourcePath(instance_, 1, text, sizeof text), EC_E_NOERROR);
  EXPECT_STREQ(text, "");
  ASSERT_EQ(table_.GetResourceInfo(instance_, 2, text, sizeof text), EC_E_NOERROR);
  EXPECT_STREQ(text, "CARRIER");
  ASSERT_EQ(table_.GetResourcePath(instance_, 0, text, sizeof text), EC_E_NOERROR);
  EXPECT_EQ(std::string(text), "/sys/class/net/" + host_);
  // Unlike the speed call, this one writes its output even when it refuses: the 9 becomes 0.
  count = 9;
  EXPECT_EQ(table_.GetNumResourceProperties(instance_, 0, &count), EC_E_BADPARAM);
  EXPECT_EQ(count, 0u);
}

TEST_F(XdpLayerTest, ForeignHandlesAreRefusedOrIgnored) {
  openOrSkip();
  // A real array and not an invented address, so a layer that looks into the handle to recognise
  // it reads valid memory.
  int foreign[8] = {0x12345678};
  EXPECT_EQ(lib_.desc().pfEcLinkGetStatus(foreign), eLinkStatus_UNDEFINED);
  EXPECT_EQ(lib_.desc().pfEcLinkGetMode(foreign), 0u);
  // Each function has its own answer for a foreign handle: undefined status, mode 0, success for
  // the control request, a bad parameter for close and phase. Callers cannot rely on one common
  // code.
  EXPECT_EQ(lib_.desc().pfEcLinkIoctl(foreign, EC_LINKIOCTL_NOP, nullptr), EC_E_NOERROR);
  EXPECT_EQ(lib_.desc().pfEcLinkClose(foreign), EC_E_BADPARAM);
  EC_T_WORD phase = 0;
  EXPECT_EQ(table_.GetPhase(foreign, &phase), EC_E_BADPARAM);
  EXPECT_EQ(lib_.desc().pfEcLinkGetMode(instance_), EcLinkMode_POLLING);
  uint8_t out[16];
  EC_T_DWORD written = 0;
  EC_T_LINK_IOCTLPARMS parms = linktest::outputParms(out, 16, &written);
  EXPECT_EQ(lib_.desc().pfEcLinkIoctl(instance_, EC_LINKIOCTL_GET_INSTANCE, &parms), EC_E_BADPARAM);
}

}  // namespace

TEST_F(XdpLayerTest, ControlRequestOfAnOpenInstanceTracesItsSignature) {
  openOrSkip();
  const std::string ioctl = "EC_T_DWORD EcLinkIoctl(void*, EC_T_DWORD, EC_T_LINK_IOCTLPARMS*)";
  // Drops the traces of the open, so the counts below belong to the calls made here.
  log_.clear();
  // An open instance refuses the unknown request, while the same number without an instance
  // succeeds at the end of this test.
  EXPECT_EQ(lib_.desc().pfEcLinkIoctl(instance_, 0x77u, nullptr), EC_E_UNSUPPORTED_REQUEST);
  EXPECT_EQ(log_.count(ioctl), 1);
  EXPECT_EQ(log_.count(ioctl + ": 0x98110001"), 1);
  log_.clear();
  EXPECT_EQ(lib_.desc().pfEcLinkGetMode(instance_), EcLinkMode_POLLING);
  EXPECT_EQ(log_.count("EC_T_LINKMODE EcLinkGetMode(void*)"), 1);
  // The closing trace also works for functions that return no error code: polling mode is logged
  // as 2.
  EXPECT_EQ(log_.count("EC_T_LINKMODE EcLinkGetMode(void*): 0x00000002"), 1);
  log_.clear();
  EXPECT_EQ(lib_.desc().pfEcLinkIoctl(nullptr, 0x77u, nullptr), EC_E_NOERROR);
  EXPECT_TRUE(log_.entries().empty());  // no instance, no log record
}
