// The redirect layer: IP-core ports found in a fake sysfs tree through the
// simulated driver, their frames on a veth end named as the redirect target
// inside a private network namespace of the test process.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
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

// Outgoing frames carry this destination so that the rewrite shows: roundTrip sends it and expects
// six bytes of 0xFF at the peer, which a layer passing the address through unchanged would not
// produce.
constexpr uint8_t kUnicast[6] = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06};
constexpr uint8_t kBroadcast[6] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};

// The simulated core reports property 9. The discovery test expects 0, so that 0 cannot have come
// from the core itself.
SimIpCore port(const std::string& identification, const std::string& label) {
  SimIpCore core;
  core.identification = identification;
  core.label = label;
  core.property = 9;
  return core;
}

// The 0 means that no header stands before the Ethernet frame here, so sizes at the peer equal the
// sizes sent.
std::vector<uint8_t> peerReceive(int fd, int timeoutMs = 1000) { return linktest::receiveEtherCat(fd, 0, timeoutMs); }

// Fixture for a layer that allows one open instance at a time. prepare() builds the surroundings
// and registers the layer, each test then calls open(), and TearDown closes whatever instance_
// still holds. Tests that expect an open to fail pass their own handle, so instance_ stays either
// null or valid.
class RedirectLayerTest : public ::testing::Test {
 protected:
  // target: the redirect interface the XF50 port is expected on
  void prepare(bool withXf11) {
    // The checks come before anything is created. A skip or fatal failure during SetUp keeps the
    // test body from running, but TearDown still runs, so it has to cope with a half-built
    // fixture.
    std::string why;
    if (!hwfake::canCreateNetworkNamespaces(&why) || !hwfake::enterPrivateNetworkNamespace(&why)) {
      GTEST_SKIP() << "veth tests skipped: " << why;
    }
    // The host end of the veth pair takes the name the layer is expected to send on, so a frame
    // reaching the peer proves which target was chosen.
    target_ = withXf11 ? "XF11" : "enp8s0";
    veth_ = std::make_unique<hwfake::VethPair>("rd", target_);
    ASSERT_TRUE(veth_->ok()) << veth_->error();
    ASSERT_TRUE(lib_.loaded()) << lib_.error();
    // Four candidates, two of them good. ecm2 has the same driver string as ecm0 but the label
    // XF99, and ecm3 has the label XF50 but a driver string without the "platform:" prefix.
    // Discovery must leave out both.
    hwfake::addNetDevice(tree_, "ecm0", "platform:ordix-ecm", "02:00:00:00:00:50");
    hwfake::addNetDevice(tree_, "ecm1", "platform:ordix-ecm", "02:00:00:00:00:52");
    hwfake::addNetDevice(tree_, "ecm2", "platform:ordix-ecm", "02:00:00:00:00:99");
    hwfake::addNetDevice(tree_, "ecm3", "ordix-ecm", "02:00:00:00:00:98");
    // Only XF11 gets an entry in the fake tree. The fallback run has neither this entry nor a veth
    // end of that name.
    if (withXf11) tree_.mkdirs("/sys/class/net/XF11");
    IpCoreDriverSim& sim = IpCoreDriverSim::instance();
    sim.add("ecm0", port("EcmIpCore", "XF50"));
    // The identification is spelled with a capital P here and a small one for ecm0. Discovery has
    // to list both.
    sim.add("ecm1", port("EcmIPCore", "XF52"));
    sim.add("ecm2", port("EcmIpCore", "XF99"));
    sim.add("ecm3", port("EcmIpCore", "XF50"));
    // The root and the request hook are set before registration, so that from then on the layer
    // works on the fake tree and the simulated driver instead of the machine's own.
    lib_.setPlatformRoot(tree_.root());
    lib_.setDevIoctl(&IpCoreDriverSim::ioctlFunction);
    ASSERT_EQ(lib_.registerLayer(), EC_E_NOERROR);
    ASSERT_TRUE(lib_.functionTable(&table_));
    logParms_ = log_.params();
    peer_ = veth_->openPeerSocket();
    ASSERT_GE(peer_, 0);
  }
  void SetUp() override { prepare(true); }
  void TearDown() override {
    // The instance is closed first, while its socket peer and simulated cores still exist. The
    // simulator is one shared object, so its cores must be cleared or the next test would start
    // with them.
    if (instance_ != nullptr) lib_.desc().pfEcLinkClose(instance_);
    if (peer_ >= 0) close(peer_);
    IpCoreDriverSim::instance().clear();
  }
  // Opens the given device with the fixture's log record. Without a second argument the handle
  // lands in instance_, which TearDown closes.
  EC_T_DWORD open(const std::string& device = "ecm0", void** into = nullptr) {
    rEMLL_LINK_PARAMS_ECM_IP_CORE params =
        linktest::ipCoreParams("IpCoreXdpRedirect", "/sys/class/net/" + device, logParms_);
    return lib_.desc().pfEcLinkOpen(&params, nullptr, nullptr, nullptr, into != nullptr ? into : &instance_);
  }
  EC_T_DWORD pollReceive(EC_T_LINK_FRAMEDESC* frame) { return linktest::pollReceive(lib_.desc(), instance_, frame); }
  // Sends one frame each way through an open instance. Both target variants run it unchanged, so
  // they differ only in the interface that carries the frames.
  void roundTrip() {
    ASSERT_EQ(open(), EC_E_NOERROR);
    EC_T_LINK_FRAMEDESC frame{};
    ASSERT_EQ(lib_.desc().pfEcLinkAllocSendFrame(instance_, &frame, 60), EC_E_NOERROR);
    std::memcpy(frame.pbyFrame, linktest::etherCatFrame(60, kUnicast).data(), 60);
    ASSERT_EQ(lib_.desc().pfEcLinkSendAndFreeFrame(instance_, &frame), EC_E_NOERROR);
    std::vector<uint8_t> arrived = peerReceive(peer_);
    ASSERT_EQ(arrived.size(), 60u);
    EXPECT_EQ(std::memcmp(arrived.data(), kBroadcast, 6), 0);
    // The answer has 80 bytes and its own fill, while the frame sent had 60, so the layer's own
    // frame coming back could not pass for it.
    std::vector<uint8_t> answer = linktest::etherCatFrame(80, kBroadcast, 0x42);
    ASSERT_EQ(send(peer_, answer.data(), answer.size(), 0), 80);
    EC_T_LINK_FRAMEDESC received{};
    ASSERT_EQ(pollReceive(&received), EC_E_NOERROR);
    EXPECT_EQ(received.dwSize, 80u);
    EXPECT_EQ(std::memcmp(received.pbyFrame, answer.data(), 80), 0);
    lib_.desc().pfEcLinkFreeRecvFrame(instance_, &received);
  }

  // Declared first and therefore destroyed last, after the log, the tree and the veth pair.
  // TearDown has closed the instance before any of them goes.
  LinkLibrary lib_{"IpCoreXdpRedirect"};
  hwfake::FakeTree tree_;
  EC_T_LINK_ECM_IP_CORE_FUNCTION_ITF table_{};
  LogCapture log_;
  EC_T_LOG_PARMS logParms_{};
  std::unique_ptr<hwfake::VethPair> veth_;
  std::string target_;
  // The -1 and the null handle below mark what was never opened. TearDown relies on them after a
  // skipped or failed setup.
  int peer_ = -1;
  void* instance_ = nullptr;
};

TEST_F(RedirectLayerTest, DiscoveryListsOnlyTheTwoPortsWithPropertyZero) {
  // The call adds to the caller's value instead of overwriting it: starting from 3, the two listed
  // ports give 5. A caller that wants the plain number has to start at 0.
  EC_T_DWORD count = 3;
  ASSERT_EQ(table_.GetNumInterfaces(&count), EC_E_NOERROR);
  EXPECT_EQ(count, 5u);
  EC_T_ECM_IP_CORE_INTERFACE_INFO info{};
  ASSERT_EQ(table_.GetInterfaceInfo(0, &info), EC_E_NOERROR);
  EXPECT_STREQ(info.szInterfacePath, "/sys/class/net/ecm0");
  EXPECT_STREQ(info.szInterfaceLabel, "XF50");
  EXPECT_EQ(info.dwProperty, 0u);
  ASSERT_EQ(table_.GetInterfaceInfo(1, &info), EC_E_NOERROR);
  EXPECT_STREQ(info.szInterfaceLabel, "XF52");
  // Two ports are listed, so the valid indexes are 0 and 1, and 2 is the first one refused.
  EXPECT_EQ(table_.GetInterfaceInfo(2, &info), EC_E_BADPARAM);
  EC_T_ECM_IP_CORE_INTERFACE_INFO_EX1 ex{};
  ASSERT_EQ(table_.GetInterfaceInfoEx1(0, &ex), EC_E_NOERROR);
  EXPECT_STREQ(ex.szLinkLayerName, "IpCoreXdpRedirect");
  const uint8_t mac[6] = {2, 0, 0, 0, 0, 0x50};
  EXPECT_EQ(std::memcmp(ex.abyMac, mac, 6), 0);
  // the four discovery requests go without input: address and size 0
  IpCoreDriverSim::instance().with("ecm0", [](SimIpCore& c) {
    // The size is asserted first because begin() + 4 on a shorter vector would run past its end.
    ASSERT_GE(c.inputSizes.size(), 4u);
    EXPECT_EQ(std::vector<uint64_t>(c.inputSizes.begin(), c.inputSizes.begin() + 4), std::vector<uint64_t>(4, 0));
  });
}

TEST_F(RedirectLayerTest, PortXf50TravelsOnXf11WithBroadcastDestinations) { roundTrip(); }

// Runs the same fixture with no XF11 in either the fake tree or the namespace, which leaves enp8s0
// as the target for port XF50.
class RedirectFallbackTest : public RedirectLayerTest {
 protected:
  void SetUp() override { prepare(false); }
};

TEST_F(RedirectFallbackTest, WithoutXf11PortXf50TravelsOnEnp8s0) { roundTrip(); }

TEST_F(RedirectLayerTest, OneInstanceAtATimeAndOnlyOnListedPaths) {
  void* other = nullptr;
  EXPECT_EQ(open("ecm2", &other), EC_E_FAILED);  // not listed
  EXPECT_EQ(open("ecm1", &other), EC_E_FAILED);  // listed, but its target enp7s0 does not exist here
  // The two failed opens above must not occupy the single instance, otherwise this one would be
  // refused.
  ASSERT_EQ(open(), EC_E_NOERROR);
  EXPECT_EQ(open("ecm0", &other), EC_E_BADPARAM);
  EXPECT_EQ(other, nullptr);
  ASSERT_EQ(lib_.desc().pfEcLinkClose(instance_), EC_E_NOERROR);
  // The handle is dead after the close. Clearing it keeps TearDown from closing it again if the
  // next open fails.
  instance_ = nullptr;
  EXPECT_EQ(open(), EC_E_NOERROR);
}

TEST_F(RedirectLayerTest, TargetWithoutCarrierIsDownAndAnAdministrativelyDownOneIsUp) {
  ASSERT_EQ(open(), EC_E_NOERROR);
  std::vector<uint8_t> frame = linktest::etherCatFrame(60, kBroadcast);
  // This frame is left waiting on purpose. The receive below must answer EC_E_UNAVAILABLE although
  // a frame arrived before the carrier went away.
  ASSERT_EQ(send(peer_, frame.data(), frame.size(), 0), 60);
  // Gives the frame time to reach the host end before the link drops.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  ASSERT_TRUE(veth_->setPeerUp(false));
  EXPECT_EQ(lib_.desc().pfEcLinkGetStatus(instance_), eLinkStatus_DISCONNECTED);
  EC_T_LINK_FRAMEDESC desc{};
  EXPECT_EQ(lib_.desc().pfEcLinkAllocSendFrame(instance_, &desc, 60), EC_E_LINK_IS_DOWN);
  EXPECT_EQ(lib_.desc().pfEcLinkRecvFrame(instance_, &desc), EC_E_UNAVAILABLE);
  // Until here the host end was up and lacked only its carrier. With the host end itself down the
  // same query answers OK, as it does for a null instance.
  ASSERT_TRUE(veth_->setHostUp(false));
  EXPECT_EQ(lib_.desc().pfEcLinkGetStatus(instance_), eLinkStatus_OK);
  EXPECT_EQ(lib_.desc().pfEcLinkGetStatus(nullptr), eLinkStatus_OK);
}

TEST_F(RedirectLayerTest, ForcedLinkDownChangesOnlyTheSpeed) {
  ASSERT_EQ(open(), EC_E_NOERROR);
  EC_T_DWORD speed = 0;
  ASSERT_EQ(lib_.desc().pfEcLinkGetSpeed(instance_, &speed), EC_E_NOERROR);
  EXPECT_EQ(speed, 100u);
  ASSERT_EQ(table_.SetForceLinkDownState(instance_, 1), EC_E_NOERROR);
  // The preset 7 shows that the output is left untouched when the call answers EC_E_NO_LINK.
  speed = 7;
  EXPECT_EQ(lib_.desc().pfEcLinkGetSpeed(instance_, &speed), EC_E_NO_LINK);
  EXPECT_EQ(speed, 7u);
  EXPECT_EQ(lib_.desc().pfEcLinkGetStatus(instance_), eLinkStatus_OK);
}

TEST_F(RedirectLayerTest, SendPoolExhaustionAndDoubleFreeAreReported) {
  ASSERT_EQ(open(), EC_E_NOERROR);
  // Exactly the size of the send pool: 64 allocations succeed and the next one fails.
  std::vector<EC_T_LINK_FRAMEDESC> frames(64);
  for (auto& f : frames) ASSERT_EQ(lib_.desc().pfEcLinkAllocSendFrame(instance_, &f, 60), EC_E_NOERROR);
  EC_T_LINK_FRAMEDESC extra{};
  EXPECT_EQ(lib_.desc().pfEcLinkAllocSendFrame(instance_, &extra, 60), EC_E_NOMEMORY);
  EXPECT_EQ(log_.count("EcLinkAllocSendFrame: EC_E_NOMEMORY"), 1);
  // With all other slots taken, the slot freed here is the only one the next allocation can
  // return, which the pointer comparison confirms.
  lib_.desc().pfEcLinkFreeSendFrame(instance_, &frames[40]);
  ASSERT_EQ(lib_.desc().pfEcLinkAllocSendFrame(instance_, &extra, 60), EC_E_NOERROR);
  EXPECT_EQ(extra.pbyFrame, frames[40].pbyFrame);
  lib_.desc().pfEcLinkFreeSendFrame(instance_, &extra);
  // The second free of the same slot is reported in the log and must not put the slot into the
  // pool twice.
  lib_.desc().pfEcLinkFreeSendFrame(instance_, &extra);
  EXPECT_EQ(log_.count("Trying to free an already free'd frame!"), 1);
  // every free ends with its closing trace, also one that changes nothing
  const int sendFrees = log_.count("EcLinkFreeSendFrame.");
  const int recvFrees = log_.count("EcLinkFreeRecvFrame.");
  lib_.desc().pfEcLinkFreeSendFrame(instance_, nullptr);
  lib_.desc().pfEcLinkFreeSendFrame(nullptr, &extra);
  lib_.desc().pfEcLinkFreeRecvFrame(instance_, nullptr);
  EXPECT_EQ(log_.count("EcLinkFreeSendFrame."), sendFrees + 2);
  EXPECT_EQ(log_.count("EcLinkFreeRecvFrame."), recvFrees + 1);
  EXPECT_EQ(log_.count("Trying to free an already free'd frame!"), 1);
  // A pool frame longer than its slot is sent as the caller gives it (the
  // socket refuses one above the interface's MTU); one reaching past the
  // pool's end is refused, so no byte behind the pool goes to the wire.
  EC_T_LINK_FRAMEDESC tooLong = frames[0];
  tooLong.dwSize = 3000;
  EXPECT_EQ(lib_.desc().pfEcLinkSendFrame(instance_, &tooLong), EC_E_FAILED);
  EC_T_LINK_FRAMEDESC pastPool = frames[0];
  // The highest address is searched for, so the test does not depend on the order in which slots
  // are handed out.
  for (const EC_T_LINK_FRAMEDESC& f : frames) {
    if (f.pbyFrame > pastPool.pbyFrame) pastPool = f;  // the last slot
  }
  pastPool.dwSize = 2049;
  EXPECT_EQ(lib_.desc().pfEcLinkSendFrame(instance_, &pastPool), EC_E_BADPARAM);
  // The same slot with a size that fits is sent, so the refusal before was due to the size alone.
  pastPool.dwSize = 60;
  std::memcpy(pastPool.pbyFrame, linktest::etherCatFrame(60, kUnicast).data(), 60);
  EXPECT_EQ(lib_.desc().pfEcLinkSendFrame(instance_, &pastPool), EC_E_NOERROR);
  EXPECT_EQ(peerReceive(peer_).size(), 60u);
  // a buffer of the caller's own is not bound to the slot size: it goes to the socket
  std::vector<uint8_t> own = linktest::etherCatFrame(60, kUnicast);
  EC_T_LINK_FRAMEDESC ownFrame{};
  ownFrame.pbyFrame = own.data();
  ownFrame.dwSize = 60;
  EXPECT_EQ(lib_.desc().pfEcLinkSendFrame(instance_, &ownFrame), EC_E_NOERROR);
  EXPECT_EQ(peerReceive(peer_).size(), 60u);
  EC_T_LINK_FRAMEDESC nothing{};
  // On a working link an empty poll answers EC_E_FAILED, unlike the EC_E_UNAVAILABLE given without
  // a carrier.
  EXPECT_EQ(lib_.desc().pfEcLinkRecvFrame(instance_, &nothing), EC_E_FAILED);
  EXPECT_EQ(nothing.pbyFrame, nullptr);
}

// An open instance traces through the log record of its own open
// parameters, also when the library-wide record changes after the open (by
// the log hook or a refused second open).
TEST_F(RedirectLayerTest, InstanceTracesGoToItsOwnOpenParameters) {
  ASSERT_EQ(open(), EC_E_NOERROR);
  LogCapture other;
  const EC_T_LOG_PARMS otherParms = other.params();
  auto setLog = lib_.function<void (*)(void*)>("vLinkIpCoreXdpRedirectSetLogParams");
  ASSERT_NE(setLog, nullptr);
  setLog(const_cast<EC_T_LOG_PARMS*>(&otherParms));
  rEMLL_LINK_PARAMS_ECM_IP_CORE second =
      linktest::ipCoreParams("IpCoreXdpRedirect", "/sys/class/net/ecm0", otherParms);
  void* refused = nullptr;
  // Refused because an instance is already open. It still brings in the other log record, which
  // must not replace the one the open instance uses.
  EXPECT_EQ(lib_.desc().pfEcLinkOpen(&second, nullptr, nullptr, nullptr, &refused), EC_E_BADPARAM);
  const char* signature = "EC_T_DWORD LinkIpCoreXdpRedirectGetCycleTime(void*, EC_T_DWORD*)";
  EC_T_DWORD cycle = 0;
  ASSERT_EQ(table_.GetCycleTime(instance_, &cycle), EC_E_NOERROR);
  EXPECT_EQ(log_.count(signature), 1);
  EXPECT_EQ(other.count(signature), 0);
  // One descriptor more than the pool has slots, so the last allocation produces the out-of-memory
  // message whose destination is checked.
  std::vector<EC_T_LINK_FRAMEDESC> frames(65);
  for (int i = 0; i < 64; ++i) ASSERT_EQ(lib_.desc().pfEcLinkAllocSendFrame(instance_, &frames[i], 60), EC_E_NOERROR);
  EXPECT_EQ(lib_.desc().pfEcLinkAllocSendFrame(instance_, &frames[64], 60), EC_E_NOMEMORY);
  EXPECT_EQ(log_.count("EcLinkAllocSendFrame: EC_E_NOMEMORY"), 1);
  EXPECT_EQ(other.count("EcLinkAllocSendFrame: EC_E_NOMEMORY"), 0);
  lib_.desc().pfEcLinkFreeSendFrame(instance_, &frames[0]);
  EXPECT_EQ(log_.count("EcLinkFreeSendFrame."), 1);
  EXPECT_EQ(other.count("EcLinkFreeSendFrame."), 0);
  // without a valid instance the closing trace goes to the library-wide record
  lib_.desc().pfEcLinkFreeSendFrame(nullptr, &frames[1]);
  EXPECT_EQ(other.count("EcLinkFreeSendFrame."), 1);
  // The other capture ends with this test body, before TearDown closes the instance, so the
  // library-wide record is pointed back at the fixture's.
  setLog(&logParms_);
}

TEST_F(RedirectLayerTest, IpCoreStubsGiveTheirFixedAnswers) {
  ASSERT_EQ(open(), EC_E_NOERROR);
  EC_T_LINK_FRAMEDESC first{}, second{};
  // Both calls hand out the same buffer, so a second watchdog frame overwrites the first.
  ASSERT_EQ(table_.AllocWdgFrame(instance_, &first, 100), EC_E_NOERROR);
  ASSERT_EQ(table_.AllocWdgFrame(instance_, &second, 100), EC_E_NOERROR);
  EXPECT_EQ(first.pbyFrame, second.pbyFrame);
  // The 5 must survive, because a failing time query does not write its output.
  EC_T_UINT64 time = 5;
  EXPECT_EQ(table_.GetSystemTime(instance_, &time), EC_E_FAILED);
  EXPECT_EQ(time, 5u);
  EXPECT_EQ(table_.WaitForSystemTime(instance_, &time), EC_E_FAILED);
  // Starts at 9 so that the expected 0 is known to be written by the call.
  EC_T_DWORD version = 9;
  ASSERT_EQ(table_.GetIpCoreVersion(instance_, &version), EC_E_NOERROR);
  EXPECT_EQ(version, 0u);
  const char* ioctl = "EC_T_DWORD EcLinkIoctl(void*, EC_T_DWORD, EC_T_LINK_IOCTLPARMS*)";
  EXPECT_EQ(lib_.desc().pfEcLinkIoctl(instance_, EC_LINKIOCTL_NOP, nullptr), EC_E_UNSUPPORTED_REQUEST);
  EXPECT_EQ(log_.severityOf(ioctl), 4);
  // The closing trace is the signature followed by the result in hex: 0x98110001 for the
  // unsupported request here, 0x98110000 for the plain failure below.
  EXPECT_EQ(log_.count(std::string(ioctl) + ": 0x98110001"), 1);
  uint8_t out[8];
  EC_T_LINK_IOCTLPARMS parms{};
  parms.pbyOutBuf = out;
  parms.dwOutBufSize = 8;
  EXPECT_EQ(lib_.desc().pfEcLinkIoctl(instance_, EC_LINKIOCTL_GET_SYSTEM_TIME, &parms), EC_E_FAILED);
  EXPECT_EQ(log_.count(std::string(ioctl) + ": 0x98110000"), 1);
  EXPECT_EQ(lib_.desc().pfEcLinkIoctl(nullptr, EC_LINKIOCTL_GET_SYSTEM_TIME, &parms), EC_E_FAILED);
  EXPECT_EQ(log_.count(ioctl), 2);  // a call without an instance traces nothing

  EC_T_BYTE mac[6];
  ASSERT_EQ(lib_.desc().pfEcLinkGetEthernetAddress(instance_, mac), EC_E_NOERROR);
  EC_T_BYTE fromTable[6];
  ASSERT_EQ(table_.GetEthernetAddress(instance_, fromTable), EC_E_NOERROR);
  EXPECT_EQ(std::memcmp(mac, fromTable, 6), 0);  // the redirect target's own address
}

}  // namespace
