// Socket link layer over a veth pair: the host end is opened by the layer,
// the peer end in a namespace of its own is the wire's other side.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <memory>
#include <thread>

#include "hwfake/netns.h"
#include "link_test_support.h"

namespace {

using linktest::LinkLibrary;
using linktest::LogCapture;

constexpr uint8_t kUnicast[6] = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06};
constexpr uint8_t kBroadcast[6] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};

// Receives on the peer socket until an EtherCAT frame arrives or 1 s passes.
std::vector<uint8_t> peerReceive(int fd, int timeoutMs = 1000) { return linktest::receiveEtherCat(fd, 0, timeoutMs); }

// Each test gets its own veth pair, library, log capture and peer socket, so nothing carries over
// from one test to the next. A test calls open() itself, because some need to change the interface
// or the parameters first. TearDown then closes whatever handle is left in instance_.
class SocketApiTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string why;
    // A skip or a fatal failure here returns from SetUp and the test body is not run, but
    // googletest still calls TearDown. That is why TearDown tests instance_ and peer_ before it
    // uses them.
    if (!hwfake::canCreateNetworkNamespaces(&why)) {
      GTEST_SKIP() << "veth tests skipped: " << why;
    }
    veth_ = std::make_unique<hwfake::VethPair>("sa");
    ASSERT_TRUE(veth_->ok()) << veth_->error();
    ASSERT_TRUE(lib_.loaded()) << lib_.error();
    logParms_ = log_.params();
    // The layer is given the address of a member, which stays valid for the whole test whether or
    // not the layer keeps the pointer.
    ASSERT_EQ(lib_.registerLayer(&logParms_), EC_E_NOERROR);
    peer_ = veth_->openPeerSocket();
    ASSERT_GE(peer_, 0);
  }
  void TearDown() override {
    // A test that closes the handle itself must set instance_ to null, or it is closed a second
    // time here.
    if (instance_ != nullptr) lib_.desc().pfEcLinkClose(instance_);
    if (peer_ >= 0) close(peer_);
  }
  // Opens the layer on the host end of the pair. Without a target the handle lands in instance_
  // and TearDown closes it. A handle sent elsewhere through into is the caller's to close.
  EC_T_DWORD open(EC_T_DWORD keep = 0, void** into = nullptr) {
    rEMLL_LINK_PARAMS_SOCKET_API params = linktest::socketParams(veth_->hostName());
    params.dwKeepDestination = keep;
    return lib_.desc().pfEcLinkOpen(&params, nullptr, nullptr, nullptr, into != nullptr ? into : &instance_);
  }
  // The assertion leaves this helper and not the calling test: after a short or failed send the
  // test runs on with the failure recorded.
  void peerSend(const std::vector<uint8_t>& frame) {
    ASSERT_EQ(send(peer_, frame.data(), frame.size(), 0), static_cast<ssize_t>(frame.size()));
  }
  // Polls the layer until a frame arrives or 1 s passes.
  EC_T_DWORD pollReceive(EC_T_LINK_FRAMEDESC* frame) { return linktest::pollReceive(lib_.desc(), instance_, frame); }

  // Members are destroyed in reverse order, so the veth pair goes before the library. TearDown has
  // closed the handle by then.
  LinkLibrary lib_{"SocketApi"};
  LogCapture log_;
  EC_T_LOG_PARMS logParms_{};
  // Created in SetUp once namespaces are known to be available, so it stays null in a skipped
  // test.
  std::unique_ptr<hwfake::VethPair> veth_;
  // Zero is a valid descriptor, so -1 marks the socket as not opened.
  int peer_ = -1;
  void* instance_ = nullptr;
};

// One setting of dwKeepDestination with the six destination bytes the peer must then see. The
// pointer refers to a namespace-scope array, so it is still valid when the parameterized tests
// run.
struct DestinationCase {
  EC_T_DWORD keep;
  const uint8_t* expected;
};

class SocketApiDestinationTest : public SocketApiTest, public ::testing::WithParamInterface<DestinationCase> {};

TEST_P(SocketApiDestinationTest, FrameToUnicastLeavesAsBroadcastUnlessKeepIsSet) {
  ASSERT_EQ(open(GetParam().keep), EC_E_NOERROR);
  EC_T_LINK_FRAMEDESC frame{};
  ASSERT_EQ(lib_.desc().pfEcLinkAllocSendFrame(instance_, &frame, 64), EC_E_NOERROR);
  std::vector<uint8_t> bytes = linktest::etherCatFrame(64, kUnicast);
  // The payload is written into the slot that the allocation handed out. SendAndFreeFrame gives
  // that slot back, so no free call follows.
  std::memcpy(frame.pbyFrame, bytes.data(), bytes.size());
  ASSERT_EQ(lib_.desc().pfEcLinkSendAndFreeFrame(instance_, &frame), EC_E_NOERROR);
  std::vector<uint8_t> arrived = peerReceive(peer_);
  ASSERT_EQ(arrived.size(), 64u);
  EXPECT_EQ(std::memcmp(arrived.data(), GetParam().expected, 6), 0);
  // Just the destination may differ. The 58 bytes from offset 6 to 63 (64 less the 6 of the
  // address) hold the source address, EtherType and payload, and must arrive unchanged in both
  // cases.
  EXPECT_EQ(std::memcmp(arrived.data() + 6, bytes.data() + 6, 58), 0);
}

INSTANTIATE_TEST_SUITE_P(KeepSwitch, SocketApiDestinationTest,
                         ::testing::Values(DestinationCase{0, kBroadcast}, DestinationCase{1, kUnicast}),
                         [](const auto& info) { return info.param.keep != 0 ? std::string("Keep") : std::string("Overwrite"); });

TEST_F(SocketApiTest, PeerFramesOfAnyEtherTypeArriveByPolling) {
  ASSERT_EQ(open(), EC_E_NOERROR);
  EC_T_LINK_FRAMEDESC frame{};
  // With nothing queued the call returns at once with EC_E_FAILED and hands out no buffer. An
  // empty queue is therefore told apart from a frame by the result code.
  EXPECT_EQ(lib_.desc().pfEcLinkRecvFrame(instance_, &frame), EC_E_FAILED);
  EXPECT_EQ(frame.pbyFrame, nullptr);
  EXPECT_EQ(frame.dwSize, 0u);

  std::vector<uint8_t> sent = linktest::etherCatFrame(60, kBroadcast, 0x11);
  // Offsets 12 and 13 follow the two six-byte addresses and hold the EtherType, high byte first,
  // so the frame carries type 0x1234.
  sent[12] = 0x12;  // not EtherCAT: handed out all the same
  sent[13] = 0x34;
  peerSend(sent);
  ASSERT_EQ(pollReceive(&frame), EC_E_NOERROR);
  ASSERT_EQ(frame.dwSize, 60u);
  EXPECT_EQ(std::memcmp(frame.pbyFrame, sent.data(), 60), 0);
  lib_.desc().pfEcLinkFreeRecvFrame(instance_, &frame);
}

TEST_F(SocketApiTest, FrameAboveTheSlotIsCutTo2048Bytes) {
  // Both ends need the larger MTU before a 3000-byte frame can cross: the sender's limit would
  // refuse it and the receiver's would drop it. The peer end is visible just inside its namespace,
  // so its command has to run there.
  ASSERT_EQ(veth_->runInNamespace("ip link set " + veth_->peerName() + " mtu 4000"), 0);
  ASSERT_EQ(hwfake::runQuiet("ip link set " + veth_->hostName() + " mtu 4000"), 0);
  ASSERT_EQ(open(), EC_E_NOERROR);
  peerSend(linktest::etherCatFrame(3000, kBroadcast, 0x77));
  EC_T_LINK_FRAMEDESC frame{};
  ASSERT_EQ(pollReceive(&frame), EC_E_NOERROR);
  EXPECT_EQ(frame.dwSize, 2048u);
  // Index 2047 is the last byte of the slot. Finding the fill value there shows that the first
  // 2048 bytes were delivered and the remaining 952 were lost.
  EXPECT_EQ(frame.pbyFrame[2047], 0x77);
  // The cut is the socket's: no warning or error of the layer goes with it.
  EXPECT_EQ(log_.countSeverity(EC_LOG_LEVEL_WARNING), 0);
  EXPECT_EQ(log_.countSeverity(EC_LOG_LEVEL_ERROR), 0);
  lib_.desc().pfEcLinkFreeRecvFrame(instance_, &frame);
}

TEST_F(SocketApiTest, SecondOpenIsRefusedUntilTheFirstIsClosed) {
  ASSERT_EQ(open(), EC_E_NOERROR);
  // Starts as a non-null value, so the null seen after the refused open must have been written by
  // the layer.
  void* second = reinterpret_cast<void*>(0x1);
  // The second handle goes to its own variable. Through instance_ the refused open would overwrite
  // the first handle with null, and nothing could close it any more.
  EXPECT_EQ(open(0, &second), EC_E_BADPARAM);
  EXPECT_EQ(second, nullptr);
  ASSERT_EQ(lib_.desc().pfEcLinkClose(instance_), EC_E_NOERROR);
  void* closed = instance_;
  // Cleared before the checks below so that TearDown does not close the old handle again if one of
  // them ends the test.
  instance_ = nullptr;
  EXPECT_EQ(lib_.desc().pfEcLinkClose(closed), EC_E_BADPARAM);
  ASSERT_EQ(open(), EC_E_NOERROR);
  EXPECT_NE(instance_, nullptr);
}

TEST_F(SocketApiTest, OpenOfUnknownInterfaceFailsAndLeavesNothingOpen) {
  rEMLL_LINK_PARAMS_SOCKET_API params = linktest::socketParams("nosuchif0");
  void* handle = reinterpret_cast<void*>(0x1);
  EXPECT_EQ(lib_.desc().pfEcLinkOpen(&params, nullptr, nullptr, nullptr, &handle), EC_E_FAILED);
  EXPECT_EQ(handle, nullptr);
  // The interface name is still the unknown one, which gave EC_E_FAILED above. Getting
  // EC_E_BADPARAM now shows that the signature is checked before the interface is looked up.
  params.linkParms.dwSignature = EMLL_PARAMS_SIGNATURE_ECM_IP_CORE;
  EXPECT_EQ(lib_.desc().pfEcLinkOpen(&params, nullptr, nullptr, nullptr, &handle), EC_E_BADPARAM);
  // Rebuilt from scratch with an existing interface and a valid signature, so that the interrupt
  // mode is the one thing left to refuse.
  params = linktest::socketParams(veth_->hostName());
  params.linkParms.eLinkMode = EcLinkMode_INTERRUPT;
  EXPECT_EQ(lib_.desc().pfEcLinkOpen(&params, nullptr, nullptr, nullptr, &handle), EC_E_BADPARAM);
  EXPECT_EQ(open(), EC_E_NOERROR);  // nothing of the failed opens counts as open
}

TEST_F(SocketApiTest, CarrierDownOnThePeerReportsTheLinkDown) {
  ASSERT_EQ(open(), EC_E_NOERROR);
  EXPECT_EQ(lib_.desc().pfEcLinkGetStatus(instance_), eLinkStatus_OK);
  // Sent while the link is still up. The pause gives the frame time to reach the layer's socket
  // before the carrier goes.
  peerSend(linktest::etherCatFrame(60, kBroadcast));
  std::this_thread::sleep_for(std::chrono::milliseconds(50));  // the frame waits in the socket
  // Taking the peer end down removes the carrier from the host end, which itself stays
  // administratively up.
  ASSERT_TRUE(veth_->setPeerUp(false));
  EXPECT_EQ(lib_.desc().pfEcLinkGetStatus(instance_), eLinkStatus_DISCONNECTED);
  EC_T_LINK_FRAMEDESC frame{};
  EXPECT_EQ(lib_.desc().pfEcLinkAllocSendFrame(instance_, &frame, 60), EC_E_LINK_IS_DOWN);
  // A frame is waiting, yet the link state is checked first and the call answers EC_E_UNAVAILABLE.
  // The frame is neither delivered nor discarded, as the last receive of this test shows.
  EXPECT_EQ(lib_.desc().pfEcLinkRecvFrame(instance_, &frame), EC_E_UNAVAILABLE);
  ASSERT_TRUE(veth_->setPeerUp(true));
  EXPECT_EQ(lib_.desc().pfEcLinkGetStatus(instance_), eLinkStatus_OK);
  EXPECT_EQ(lib_.desc().pfEcLinkRecvFrame(instance_, &frame), EC_E_NOERROR);  // still queued
  lib_.desc().pfEcLinkFreeRecvFrame(instance_, &frame);
}

TEST_F(SocketApiTest, AdministrativelyDownInterfaceStillReportsUp) {
  ASSERT_EQ(open(), EC_E_NOERROR);
  ASSERT_TRUE(veth_->setHostUp(false));
  // Here the host end itself is set down, not the peer. The status stays OK, unlike after a loss
  // of carrier, so a caller cannot take OK to mean that the interface is up.
  EXPECT_EQ(lib_.desc().pfEcLinkGetStatus(instance_), eLinkStatus_OK);
  EC_T_DWORD speed = 0;
  EXPECT_EQ(lib_.desc().pfEcLinkGetSpeed(instance_, &speed), EC_E_NOERROR);
  EXPECT_EQ(speed, 100u);
}

TEST_F(SocketApiTest, ExhaustedSendPoolAnswersNoMemoryAndRecoversAfterAFree) {
  ASSERT_EQ(open(), EC_E_NOERROR);
  // 64 is the number of send slots: these allocations use up the pool and the 65th must fail.
  std::vector<EC_T_LINK_FRAMEDESC> frames(64);
  for (auto& f : frames) ASSERT_EQ(lib_.desc().pfEcLinkAllocSendFrame(instance_, &f, 100), EC_E_NOERROR);
  EC_T_LINK_FRAMEDESC extra{};
  EXPECT_EQ(lib_.desc().pfEcLinkAllocSendFrame(instance_, &extra, 100), EC_E_NOMEMORY);
  EXPECT_EQ(log_.count("EcLinkAllocSendFrame: EC_E_NOMEMORY"), 1);
  EXPECT_EQ(log_.severityOf("EcLinkAllocSendFrame: EC_E_NOMEMORY"), 2);
  // Slot 17 is the one free slot after the release, so the next allocation has to return this same
  // address. It is noted before the descriptor is passed to the free call.
  EC_T_BYTE* released = frames[17].pbyFrame;
  lib_.desc().pfEcLinkFreeSendFrame(instance_, &frames[17]);
  ASSERT_EQ(lib_.desc().pfEcLinkAllocSendFrame(instance_, &extra, 100), EC_E_NOERROR);
  EXPECT_EQ(extra.pbyFrame, released);
}

TEST_F(SocketApiTest, ExhaustedReceivePoolAnswersNoMemoryAndRecoversAfterAFree) {
  ASSERT_EQ(open(), EC_E_NOERROR);
  // Each frame is filled with its own number, 0 to 64, so that a received frame can be identified.
  // That is one frame more than the pool has slots.
  for (int i = 0; i < 65; ++i) peerSend(linktest::etherCatFrame(60, kBroadcast, static_cast<uint8_t>(i)));
  std::vector<EC_T_LINK_FRAMEDESC> frames(64);
  for (auto& f : frames) ASSERT_EQ(pollReceive(&f), EC_E_NOERROR);
  EC_T_LINK_FRAMEDESC extra{};
  // Frames 0 to 63 hold every receive slot. The missing slot is noticed before the socket is read,
  // so frame 64 is not lost.
  EXPECT_EQ(lib_.desc().pfEcLinkRecvFrame(instance_, &extra), EC_E_NOMEMORY);
  EXPECT_EQ(log_.count("EcLinkRecvFrame: EC_E_NOMEMORY"), 1);
  lib_.desc().pfEcLinkFreeRecvFrame(instance_, &frames[3]);
  ASSERT_EQ(lib_.desc().pfEcLinkRecvFrame(instance_, &extra), EC_E_NOERROR);  // the frame stayed queued
  // Byte 20 lies in the payload and carries the fill value. The value 64 proves that this is the
  // frame left waiting, and that none was skipped.
  EXPECT_EQ(extra.pbyFrame[20], 64);
}

TEST_F(SocketApiTest, DoubleFreeOfASendFrameIsLoggedOnceAndOfAReceiveFrameNotAtAll) {
  ASSERT_EQ(open(), EC_E_NOERROR);
  EC_T_LINK_FRAMEDESC frame{};
  ASSERT_EQ(lib_.desc().pfEcLinkAllocSendFrame(instance_, &frame, 60), EC_E_NOERROR);
  lib_.desc().pfEcLinkFreeSendFrame(instance_, &frame);
  EXPECT_EQ(log_.count("Trying to free an already free'd frame!"), 0);
  lib_.desc().pfEcLinkFreeSendFrame(instance_, &frame);
  EXPECT_EQ(log_.count("Trying to free an already free'd frame!"), 1);

  peerSend(linktest::etherCatFrame(60, kBroadcast));
  EC_T_LINK_FRAMEDESC received{};
  ASSERT_EQ(pollReceive(&received), EC_E_NOERROR);
  lib_.desc().pfEcLinkFreeRecvFrame(instance_, &received);
  // Taken after the first, valid free, so the difference measured below belongs to the second free
  // alone.
  size_t before = log_.entries().size();
  lib_.desc().pfEcLinkFreeRecvFrame(instance_, &received);
  // The count covers the whole test so far. Its single entry is from the send frame freed twice,
  // which means the second receive free added none of that severity.
  EXPECT_EQ(log_.countSeverity(2), 1);  // only the send double free
  EXPECT_EQ(log_.entries().size(), before + 2);  // the two traces of the free, nothing else

  // A buffer on the stack belongs to neither pool. Both free functions must recognize that from
  // the address and log it, not treat it as a slot.
  uint8_t outside[64];
  EC_T_LINK_FRAMEDESC foreign{};
  foreign.pbyFrame = outside;
  foreign.dwSize = sizeof outside;
  lib_.desc().pfEcLinkFreeSendFrame(instance_, &foreign);
  lib_.desc().pfEcLinkFreeRecvFrame(instance_, &foreign);
  EXPECT_EQ(log_.count("EcLinkFreeSendFrame: free wrong address"), 1);
  EXPECT_EQ(log_.count("EcLinkFreeRecvFrame: free wrong address"), 1);
}

TEST_F(SocketApiTest, SendRefusesSizesThatReachPastTheirSlotOnly) {
  ASSERT_EQ(open(), EC_E_NOERROR);
  EC_T_LINK_FRAMEDESC frame{};
  ASSERT_EQ(lib_.desc().pfEcLinkAllocSendFrame(instance_, &frame, 64), EC_E_NOERROR);
  std::memcpy(frame.pbyFrame, linktest::etherCatFrame(64, kBroadcast).data(), 64);
  // The copies share the slot of frame and differ from it just in the fields set here, so the
  // original descriptor stays valid for further use.
  EC_T_LINK_FRAMEDESC tooLong = frame;
  tooLong.dwSize = 2049;
  EXPECT_EQ(lib_.desc().pfEcLinkSendFrame(instance_, &tooLong), EC_E_BADPARAM);
  EC_T_LINK_FRAMEDESC pastSlot = frame;
  // The size alone would fit, but the limit counts from the start of the slot: 100 + 2000 = 2100,
  // which is beyond 2048.
  pastSlot.pbyFrame = frame.pbyFrame + 100;
  pastSlot.dwSize = 2000;
  EXPECT_EQ(lib_.desc().pfEcLinkSendFrame(instance_, &pastSlot), EC_E_BADPARAM);
  EC_T_LINK_FRAMEDESC empty = frame;
  // Zero bytes reach past nothing, so this is not a bad parameter. It comes back as a failed send.
  empty.dwSize = 0;
  EXPECT_EQ(lib_.desc().pfEcLinkSendFrame(instance_, &empty), EC_E_FAILED);
  // A received frame sent back must stay inside its receive slot too.
  peerSend(linktest::etherCatFrame(64, kBroadcast));
  EC_T_LINK_FRAMEDESC received{};
  ASSERT_EQ(pollReceive(&received), EC_E_NOERROR);
  // The altered size is in a copy, so the free below still gets the descriptor as the layer filled
  // it.
  EC_T_LINK_FRAMEDESC pastReceiveSlot = received;
  pastReceiveSlot.dwSize = 2049;
  EXPECT_EQ(lib_.desc().pfEcLinkSendFrame(instance_, &pastReceiveSlot), EC_E_BADPARAM);
  lib_.desc().pfEcLinkFreeRecvFrame(instance_, &received);
  // A buffer of the caller's own goes to the socket whatever its size; one
  // above the interface's MTU is the socket's to refuse.
  std::vector<uint8_t> own = linktest::etherCatFrame(3000, kBroadcast);
  EC_T_LINK_FRAMEDESC ownFrame{};
  ownFrame.pbyFrame = own.data();
  ownFrame.dwSize = static_cast<EC_T_DWORD>(own.size());
  EXPECT_EQ(lib_.desc().pfEcLinkSendFrame(instance_, &ownFrame), EC_E_FAILED);
  ownFrame.dwSize = 64;
  EXPECT_EQ(lib_.desc().pfEcLinkSendFrame(instance_, &ownFrame), EC_E_NOERROR);
  // Of all the sends in this test just the last one may reach the wire. One 64-byte frame arrives,
  // and the 100 ms of silence after it show that the refused ones sent nothing.
  EXPECT_EQ(peerReceive(peer_).size(), 64u);
  EXPECT_TRUE(peerReceive(peer_, 100).empty());
  // The allocation has the same upper bound as the slot: 2049 is refused as a bad parameter, not
  // reported as an exhausted pool.
  EXPECT_EQ(lib_.desc().pfEcLinkAllocSendFrame(instance_, &frame, 2049), EC_E_BADPARAM);
}

// Records what the callback was given, so the test can check the arguments after the send. It is
// passed as the context pointer.
struct TimeStampProbe {
  int calls = 0;
  void* context = nullptr;
  EC_T_DWORD* pointer = nullptr;
};

// Writes one value through the pointer and returns a different one, so the test can tell which of
// the two ends up in which output field.
EC_T_DWORD timeStamp(void* context, EC_T_DWORD* stamp) {
  TimeStampProbe* probe = static_cast<TimeStampProbe*>(context);
  ++probe->calls;
  probe->context = context;
  probe->pointer = stamp;
  *stamp = 0xCAFE0001;
  return 0x1234;
}

TEST_F(SocketApiTest, TimeStampFunctionRunsAfterTheSendAsTheContractSays) {
  ASSERT_EQ(open(), EC_E_NOERROR);
  EC_T_LINK_FRAMEDESC frame{};
  ASSERT_EQ(lib_.desc().pfEcLinkAllocSendFrame(instance_, &frame, 64), EC_E_NOERROR);
  std::memcpy(frame.pbyFrame, linktest::etherCatFrame(64, kBroadcast).data(), 64);
  TimeStampProbe probe;
  EC_T_DWORD before = 0, after = 0, result = 0;
  frame.pvTimeStampContext = &probe;
  frame.pfnTimeStamp = &timeStamp;
  frame.pdwTimeStampBefore = &before;
  frame.pdwTimeStampAfter = &after;
  frame.pdwTimeStampResult = &result;
  // SendFrame leaves the slot with the caller, so the same frame can be sent again below and is
  // freed at the end.
  ASSERT_EQ(lib_.desc().pfEcLinkSendFrame(instance_, &frame), EC_E_NOERROR);
  EXPECT_EQ(probe.calls, 1);
  EXPECT_EQ(probe.context, &probe);
  // The callback ran once and wrote through the pointer to before. The equal value in after was
  // therefore stored by the layer, while the callback's return value went to result.
  EXPECT_EQ(probe.pointer, &before);
  EXPECT_EQ(result, 0x1234u);
  EXPECT_EQ(after, 0xCAFE0001u);

  // The context and the three output pointers stay set: a null function alone is enough to switch
  // the time stamp off.
  frame.pfnTimeStamp = nullptr;  // none: sent without any call back
  ASSERT_EQ(lib_.desc().pfEcLinkSendFrame(instance_, &frame), EC_E_NOERROR);
  EXPECT_EQ(probe.calls, 1);
  lib_.desc().pfEcLinkFreeSendFrame(instance_, &frame);
}

TEST_F(SocketApiTest, SendAndFreeReleasesTheBufferAlsoWhenTheSendFails) {
  ASSERT_EQ(open(), EC_E_NOERROR);
  std::vector<EC_T_LINK_FRAMEDESC> frames(64);
  // The pool is emptied first, so the allocation after the failed send can succeed just because
  // that send gave slot 5 back.
  for (auto& f : frames) ASSERT_EQ(lib_.desc().pfEcLinkAllocSendFrame(instance_, &f, 64), EC_E_NOERROR);
  frames[5].dwSize = 0;  // refused by the send
  EXPECT_EQ(lib_.desc().pfEcLinkSendAndFreeFrame(instance_, &frames[5]), EC_E_FAILED);
  EC_T_LINK_FRAMEDESC again{};
  EXPECT_EQ(lib_.desc().pfEcLinkAllocSendFrame(instance_, &again, 64), EC_E_NOERROR);
  EXPECT_EQ(again.pbyFrame, frames[5].pbyFrame);
}

TEST_F(SocketApiTest, NullForeignAndClosedHandlesAreRefusedWithoutTouchingThem) {
  ASSERT_EQ(open(), EC_E_NOERROR);
  // Stands in for an instance of a different link layer: the memory is readable, but its first
  // word carries that layer's signature.
  struct {
    EC_T_DWORD signature = EMLL_INSTANCE_SIGNATURE_IP_CORE_XDP;
    uint8_t rest[64] = {};
  } foreign;
  void* handles[] = {nullptr, &foreign};
  for (void* h : handles) {
    EC_T_LINK_FRAMEDESC frame{};
    EC_T_BYTE mac[6];
    // Preset to a recognizable value, to show that a refused call leaves the caller's variable
    // alone.
    EC_T_DWORD speed = 7;
    EXPECT_EQ(lib_.desc().pfEcLinkSendFrame(h, &frame), EC_E_BADPARAM);
    EXPECT_EQ(lib_.desc().pfEcLinkSendAndFreeFrame(h, &frame), EC_E_BADPARAM);
    EXPECT_EQ(lib_.desc().pfEcLinkRecvFrame(h, &frame), EC_E_BADPARAM);
    EXPECT_EQ(lib_.desc().pfEcLinkAllocSendFrame(h, &frame, 10), EC_E_BADPARAM);
    EXPECT_EQ(lib_.desc().pfEcLinkGetEthernetAddress(h, mac), EC_E_BADPARAM);
    EXPECT_EQ(lib_.desc().pfEcLinkGetSpeed(h, &speed), EC_E_BADPARAM);
    EXPECT_EQ(speed, 7u);
    // The status call has no error code to return: for a bad handle it answers OK, so it cannot be
    // used to test whether a handle is valid. The mode call answers 0, and the ioctl EC_E_FAILED
    // where the others give EC_E_BADPARAM.
    EXPECT_EQ(lib_.desc().pfEcLinkGetStatus(h), eLinkStatus_OK);
    EXPECT_EQ(lib_.desc().pfEcLinkGetMode(h), 0u);
    EXPECT_EQ(lib_.desc().pfEcLinkIoctl(h, EC_LINKIOCTL_GET_IP_CORE_ITF, nullptr), EC_E_FAILED);
    EXPECT_EQ(lib_.desc().pfEcLinkClose(h), EC_E_BADPARAM);
  }
  EXPECT_EQ(foreign.signature, EMLL_INSTANCE_SIGNATURE_IP_CORE_XDP);
  // The real instance must still answer after all the refused calls, including the refused closes.
  EXPECT_EQ(lib_.desc().pfEcLinkGetMode(instance_), EcLinkMode_POLLING);
}

TEST_F(SocketApiTest, IoctlAnswersItsRequestsAndRefusesTheRest) {
  ASSERT_EQ(open(), EC_E_NOERROR);
  uint8_t table[408] = {};
  // Preset so that the check below can show that an unsupported request does not touch the output
  // count.
  EC_T_DWORD written = 99;
  EC_T_LINK_IOCTLPARMS parms = linktest::outputParms(table, sizeof table, &written);
  EXPECT_EQ(lib_.desc().pfEcLinkIoctl(instance_, EC_LINKIOCTL_GET_IP_CORE_ITF, &parms), EC_E_UNSUPPORTED_REQUEST);
  EXPECT_EQ(written, 99u);

  uint8_t mac[8] = {};
  EC_T_LINK_IOCTLPARMS macParms{};
  macParms.pbyOutBuf = mac;
  // Six bytes are exactly enough for the address; the same request with 5 is refused further down.
  macParms.dwOutBufSize = 6;
  ASSERT_EQ(lib_.desc().pfEcLinkIoctl(instance_, EC_LINKIOCTL_GET_ETHERNET_ADDRESS, &macParms), EC_E_NOERROR);
  // The kernel publishes the address as lower-case hex pairs with colons, which is the format
  // built below for the comparison.
  std::ifstream address("/sys/class/net/" + veth_->hostName() + "/address");
  std::string text;
  address >> text;
  // Six pairs of digits, five colons and the terminating zero: 12 + 5 + 1 = 18.
  char expected[18];
  snprintf(expected, sizeof expected, "%02x:%02x:%02x:%02x:%02x:%02x", mac[0], mac[1], mac[2], mac[3], mac[4], mac[5]);
  EXPECT_EQ(text, expected);
  macParms.dwOutBufSize = 5;
  EXPECT_EQ(lib_.desc().pfEcLinkIoctl(instance_, EC_LINKIOCTL_GET_ETHERNET_ADDRESS, &macParms), EC_E_BADPARAM);

  uint8_t callback[16] = {};
  EC_T_LINK_IOCTLPARMS in{};
  in.pbyInBuf = callback;
  // One byte short of the 16 that the request needs, to pin the lower bound; with 16 it is
  // accepted.
  in.dwInBufSize = 15;
  EXPECT_EQ(lib_.desc().pfEcLinkIoctl(instance_, EC_LINKIOCTL_SET_RECV_CALLBACK, &in), EC_E_BADPARAM);
  in.dwInBufSize = 16;
  EXPECT_EQ(lib_.desc().pfEcLinkIoctl(instance_, EC_LINKIOCTL_SET_RECV_CALLBACK, &in), EC_E_NOERROR);
  EXPECT_EQ(lib_.desc().pfEcLinkIoctl(instance_, EC_LINKIOCTL_CLEAR_RECV_CALLBACK, nullptr), EC_E_NOERROR);
  EXPECT_EQ(lib_.desc().pfEcLinkIoctl(instance_, EC_LINKIOCTL_NOP, nullptr), EC_E_UNSUPPORTED_REQUEST);
}

TEST_F(SocketApiTest, EntryPointsTraceTheirSignatureOnEntryAndExit) {
  ASSERT_EQ(open(), EC_E_NOERROR);
  EC_T_LINK_FRAMEDESC frame{};
  ASSERT_EQ(lib_.desc().pfEcLinkAllocSendFrame(instance_, &frame, 60), EC_E_NOERROR);
  std::vector<uint8_t> bytes = linktest::etherCatFrame(60, kBroadcast);
  std::memcpy(frame.pbyFrame, bytes.data(), bytes.size());
  uint8_t mac[6] = {};
  EC_T_DWORD speed = 0;
  EC_T_LINK_FRAMEDESC empty{};
  struct Case {
    const char* signature;
    // Returning EC_T_DWORD through std::function also converts the status and mode enums, so one
    // format can check the exit trace of every case.
    std::function<EC_T_DWORD()> call;
  };
  const rEMLL_LINK_DRV_DESC& d = lib_.desc();
  void* handle = instance_;
  // The order matters: SendAndFreeFrame releases the slot, so the plain send of the same frame
  // comes first. The close gets a null handle to keep the instance open for the calls after the
  // loop and for TearDown. The failing calls show that early returns write an exit trace too.
  const Case cases[] = {
      {"EC_T_DWORD EcLinkSendFrame(void*, EC_T_LINK_FRAMEDESC*)", [&] { return d.pfEcLinkSendFrame(handle, &frame); }},
      {"EC_T_DWORD EcLinkSendFrame(void*, EC_T_LINK_FRAMEDESC*)", [&] { return d.pfEcLinkSendFrame(handle, &empty); }},
      {"EC_T_DWORD EcLinkSendAndFreeFrame(void*, EC_T_LINK_FRAMEDESC*)",
       [&] { return d.pfEcLinkSendAndFreeFrame(handle, &frame); }},
      {"EC_T_DWORD EcLinkGetEthernetAddress(void*, EC_T_BYTE*)", [&] { return d.pfEcLinkGetEthernetAddress(handle, mac); }},
      {"EC_T_LINKSTATUS EcLinkGetStatus(void*)", [&] { return d.pfEcLinkGetStatus(handle); }},
      {"EC_T_DWORD EcLinkGetSpeed(void*, EC_T_DWORD*)", [&] { return d.pfEcLinkGetSpeed(handle, &speed); }},
      {"EC_T_DWORD EcLinkGetSpeed(void*, EC_T_DWORD*)", [&] { return d.pfEcLinkGetSpeed(nullptr, &speed); }},
      {"EC_T_LINKMODE EcLinkGetMode(void*)", [&] { return d.pfEcLinkGetMode(handle); }},
      {"EC_T_DWORD EcLinkIoctl(void*, EC_T_DWORD, EC_T_LINK_IOCTLPARMS*)",
       [&] { return d.pfEcLinkIoctl(handle, EC_LINKIOCTL_NOP, nullptr); }},
      {"EC_T_DWORD EcLinkIoctl(void*, EC_T_DWORD, EC_T_LINK_IOCTLPARMS*)",
       [&] { return d.pfEcLinkIoctl(nullptr, EC_LINKIOCTL_NOP, nullptr); }},
      {"EC_T_DWORD EcLinkClose(void*)", [&] { return d.pfEcLinkClose(nullptr); }},
  };
  for (const Case& c : cases) {
    // Emptied before each call, so the counts below refer to that call alone.
    log_.clear();
    EC_T_DWORD result = c.call();
    char exit[32];
    // The exit trace is the signature followed by the result as eight hex digits; a result of
    // 0x1234 would give ": 0x00001234".
    snprintf(exit, sizeof exit, ": 0x%08x", result);
    // The exit trace begins with the same signature, so a count of 1 requires that count()
    // compares whole entries and not parts of them.
    EXPECT_EQ(log_.count(c.signature), 1) << c.signature;
    EXPECT_EQ(log_.count(std::string(c.signature) + exit), 1) << c.signature << exit;
    EXPECT_EQ(log_.severityOf(c.signature), 4) << c.signature;
  }
  // The free functions trace also when they release nothing.
  log_.clear();
  // A null handle in one call and a null frame in the other: neither releases anything, but both
  // the entry and the exit line must appear.
  d.pfEcLinkFreeSendFrame(nullptr, &frame);
  d.pfEcLinkFreeRecvFrame(handle, nullptr);
  EXPECT_EQ(log_.count("EcLinkFreeSendFrame..."), 1);
  EXPECT_EQ(log_.count("EcLinkFreeSendFrame."), 1);
  EXPECT_EQ(log_.count("EcLinkFreeRecvFrame..."), 1);
  EXPECT_EQ(log_.count("EcLinkFreeRecvFrame."), 1);
}

}  // namespace
