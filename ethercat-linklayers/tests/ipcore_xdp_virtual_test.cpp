// The virtual IP-core layer against a fake sysfs tree and the simulated
// IP-core driver: discovery, the always-down frame path, the software clock
// and the watchdog pool.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "hwfake/ipcore_driver_sim.h"
#include "link_test_support.h"

namespace {

using hwfake::IpCoreDriverSim;
using hwfake::SimIpCore;
using linktest::LinkLibrary;
using linktest::LogCapture;

SimIpCore virtualCore(const std::string& identification, const std::string& label, uint32_t property) {
  SimIpCore core;
  core.identification = identification;
  core.label = label;
  core.property = property;
  core.version = 0x88A40042;
  return core;
}

class VirtualLayerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(lib_.loaded()) << lib_.error();
    // alphabetical: "vec0" before "vec1"; "aaa" is a real IP core, "zzz" lacks the prefix, "vec2" fails a request
    hwfake::addNetDevice(tree_, "vec1", "platform:ordix-ecm", "02:00:00:00:00:11");
    hwfake::addNetDevice(tree_, "vec0", "platform:ordix-ecm", "02:00:00:00:00:10");
    hwfake::addNetDevice(tree_, "vec2", "platform:ordix-ecm", "02:00:00:00:00:12");
    hwfake::addNetDevice(tree_, "aaa", "platform:ordix-ecm", "02:00:00:00:00:01");
    hwfake::addNetDevice(tree_, "zzz", "of:ordix-ecm", "02:00:00:00:00:02");
    hwfake::addNetDevice(tree_, "notlisted", "platform:ordix-ecm", "02:00:00:00:00:03");
    IpCoreDriverSim& sim = IpCoreDriverSim::instance();
    sim.add("vec0", virtualCore("EcmIpCoreVirtual", "XF50", 5));
    sim.add("vec1", virtualCore("EcmIPCoreVirtual", "XF52", 6));
    SimIpCore failing = virtualCore("EcmIpCoreVirtual", "XF53", 7);
    failing.failures[ECM_DRV_GET_PROPERTY] = 0x13;
    sim.add("vec2", failing);
    sim.add("aaa", virtualCore("EcmIpCore", "XF51", 1));
    sim.add("zzz", virtualCore("EcmIpCoreVirtual", "XF54", 1));
    lib_.setPlatformRoot(tree_.root());
    lib_.setDevIoctl(&IpCoreDriverSim::ioctlFunction);
    ASSERT_EQ(lib_.registerLayer(), EC_E_NOERROR);
    ASSERT_TRUE(lib_.functionTable(&table_));
    logParms_ = log_.params();
  }
  void TearDown() override {
    for (void* h : open_) lib_.desc().pfEcLinkClose(h);
    IpCoreDriverSim::instance().clear();
  }
  EC_T_DWORD open(const std::string& device, void** handle, EC_T_LINKMODE mode = EcLinkMode_POLLING) {
    rEMLL_LINK_PARAMS_ECM_IP_CORE params =
        linktest::ipCoreParams("IpCoreXdpVirtual", "/sys/class/net/" + device, logParms_);
    params.linkParms.eLinkMode = mode;
    EC_T_DWORD result = lib_.desc().pfEcLinkOpen(&params, nullptr, nullptr, nullptr, handle);
    if (result == EC_E_NOERROR) open_.push_back(*handle);
    return result;
  }
  void* openOk(const std::string& device = "vec0") {
    void* handle = nullptr;
    EXPECT_EQ(open(device, &handle), EC_E_NOERROR);
    return handle;
  }

  LinkLibrary lib_{"IpCoreXdpVirtual"};
  hwfake::FakeTree tree_;
  EC_T_LINK_ECM_IP_CORE_FUNCTION_ITF table_{};
  LogCapture log_;
  EC_T_LOG_PARMS logParms_{};
  std::vector<void*> open_;
};

TEST_F(VirtualLayerTest, DiscoveryListsTheVirtualCoresInNameOrder) {
  EC_T_DWORD count = 3;
  ASSERT_EQ(table_.GetNumInterfaces(&count), EC_E_NOERROR);
  EXPECT_EQ(count, 5u);
  EC_T_ECM_IP_CORE_INTERFACE_INFO info{};
  ASSERT_EQ(table_.GetInterfaceInfo(0, &info), EC_E_NOERROR);
  EXPECT_STREQ(info.szInterfacePath, "/sys/class/net/vec0");
  EXPECT_STREQ(info.szInterfaceLabel, "XF50");
  EXPECT_EQ(info.dwProperty, 5u);
  EXPECT_EQ(info.dwFlags, 0u);
  const uint8_t mac0[6] = {2, 0, 0, 0, 0, 0x10};
  EXPECT_EQ(std::memcmp(info.abyMac, mac0, 6), 0);
  ASSERT_EQ(table_.GetInterfaceInfo(1, &info), EC_E_NOERROR);
  EXPECT_STREQ(info.szInterfaceLabel, "XF52");
  EXPECT_EQ(table_.GetInterfaceInfo(2, &info), EC_E_BADPARAM);
  EXPECT_EQ(table_.GetInterfaceInfo(0, nullptr), EC_E_BADPARAM);

  EC_T_ECM_IP_CORE_INTERFACE_INFO_EX1 ex{};
  ASSERT_EQ(table_.GetInterfaceInfoEx1(1, &ex), EC_E_NOERROR);
  EXPECT_STREQ(ex.szInterfacePath, "/sys/class/net/vec1");
  EXPECT_STREQ(ex.szLinkLayerName, "IpCoreXdpVirtual");
  EXPECT_STREQ(ex.szReserved, "");
  EXPECT_EQ(ex.dwProperty, 6u);
  EXPECT_EQ(table_.GetInterfaceInfoEx1(2, &ex), EC_E_FAILED);
  EXPECT_EQ(table_.GetInterfaceInfoEx1(0, nullptr), EC_E_BADPARAM);
  EXPECT_EQ(table_.GetNumInterfaces(nullptr), EC_E_BADPARAM);

  // the four discovery requests go without input: address and size 0
  IpCoreDriverSim::instance().with("vec0", [](SimIpCore& c) {
    ASSERT_GE(c.requests.size(), 4u);
    EXPECT_EQ(std::vector<uint32_t>(c.requests.begin(), c.requests.begin() + 4),
              (std::vector<uint32_t>{ECM_DRV_GET_IDENTIFICATION, ECM_DRV_GET_VERSION, ECM_DRV_GET_PROPERTY,
                                     ECM_DRV_GET_LABEL}));
    EXPECT_EQ(std::vector<uint64_t>(c.inputSizes.begin(), c.inputSizes.begin() + 4), std::vector<uint64_t>(4, 0));
  });
}

TEST_F(VirtualLayerTest, OpenRefusesWrongParametersWithTheirMessages) {
  void* handle = reinterpret_cast<void*>(1);
  EXPECT_EQ(open("vec0", &handle, EcLinkMode_INTERRUPT), EC_E_BADPARAM);
  EXPECT_EQ(handle, nullptr);
  EXPECT_EQ(log_.count("Unsupported link mode!"), 1);
  log_.clear();
  EXPECT_EQ(open("zzz", &handle), EC_E_BADPARAM);  // modalias without the prefix
  EXPECT_TRUE(log_.entries().empty());
  rEMLL_LINK_PARAMS_ECM_IP_CORE params = linktest::ipCoreParams("IpCoreXdpVirtual", "/sys/class/net/vec0", logParms_);
  params.linkParms.dwSignature = EMLL_PARAMS_SIGNATURE_SOCKET_API;
  EXPECT_EQ(lib_.desc().pfEcLinkOpen(&params, nullptr, nullptr, nullptr, &handle), EC_E_BADPARAM);
  EXPECT_EQ(log_.count("Invalid Configuration!"), 1);
  EXPECT_EQ(log_.severityOf("Invalid Configuration!"), 2);
  EXPECT_EQ(lib_.desc().pfEcLinkOpen(nullptr, nullptr, nullptr, nullptr, &handle), EC_E_BADPARAM);
}

TEST_F(VirtualLayerTest, OpenOutsideTheListKeepsTheDefaultMacAndTwoInstancesMayShareAPath) {
  void* outside = openOk("notlisted");
  EC_T_BYTE mac[6] = {};
  ASSERT_EQ(lib_.desc().pfEcLinkGetEthernetAddress(outside, mac), EC_E_NOERROR);
  const uint8_t kDefault[6] = {1, 2, 3, 4, 5, 6};
  EXPECT_EQ(std::memcmp(mac, kDefault, 6), 0);
  void* first = openOk("vec1");
  void* second = openOk("vec1");
  EXPECT_NE(first, second);
  ASSERT_EQ(table_.GetEthernetAddress(second, mac), EC_E_NOERROR);
  const uint8_t mac1[6] = {2, 0, 0, 0, 0, 0x11};
  EXPECT_EQ(std::memcmp(mac, mac1, 6), 0);
  EXPECT_EQ(lib_.desc().pfEcLinkGetMode(first), EcLinkMode_POLLING);
}

EC_T_DWORD countingStamp(void* context, EC_T_DWORD* stamp) {
  ++*static_cast<int*>(context);
  *stamp = 77;
  return 5;
}

TEST_F(VirtualLayerTest, FramePathAlwaysAnswersLinkDown) {
  void* handle = openOk();
  EXPECT_EQ(lib_.desc().pfEcLinkGetStatus(handle), eLinkStatus_DISCONNECTED);
  EXPECT_EQ(lib_.desc().pfEcLinkGetStatus(nullptr), eLinkStatus_DISCONNECTED);
  EC_T_LINK_FRAMEDESC frame{};
  EXPECT_EQ(lib_.desc().pfEcLinkAllocSendFrame(handle, &frame, 64), EC_E_LINK_IS_DOWN);
  EXPECT_EQ(lib_.desc().pfEcLinkAllocSendFrame(handle, &frame, 2049), EC_E_BADPARAM);
  frame.dwSize = 99;
  EXPECT_EQ(lib_.desc().pfEcLinkRecvFrame(handle, &frame), EC_E_UNAVAILABLE);
  EXPECT_EQ(frame.dwSize, 0u);
  EC_T_DWORD speed = 9;
  EXPECT_EQ(lib_.desc().pfEcLinkGetSpeed(handle, &speed), EC_E_NO_LINK);
  EXPECT_EQ(speed, 9u);

  uint8_t bytes[64] = {};
  int calls = 0;
  EC_T_DWORD before = 0, after = 0, result = 0;
  frame.pbyFrame = bytes;
  frame.dwSize = sizeof bytes;
  frame.pfnTimeStamp = &countingStamp;
  frame.pvTimeStampContext = &calls;
  frame.pdwTimeStampBefore = &before;
  frame.pdwTimeStampAfter = &after;
  frame.pdwTimeStampResult = &result;
  log_.clear();
  EXPECT_EQ(lib_.desc().pfEcLinkSendFrame(handle, &frame), EC_E_NOERROR);
  EXPECT_EQ(log_.count("EC_T_DWORD EcLinkSendFrame(void*, EC_T_LINK_FRAMEDESC*)"), 1);
  EXPECT_EQ(log_.count("EC_T_DWORD EcLinkSendFrame(void*, EC_T_LINK_FRAMEDESC*): 0x00000000"), 1);
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(after, 77u);
  EXPECT_EQ(result, 5u);
  log_.clear();
  lib_.desc().pfEcLinkFreeSendFrame(handle, &frame);
  EXPECT_EQ(log_.count("EcLinkFreeSendFrame: free wrong address"), 1);
}

TEST_F(VirtualLayerTest, SoftwareClockRunsFromZeroAtOpenAndFromEachSetting) {
  void* handle = openOk();
  EC_T_UINT64 now = 0;
  ASSERT_EQ(table_.GetSystemTime(handle, &now), EC_E_NOERROR);
  EXPECT_LT(now, 1000000000ull);
  const EC_T_UINT64 set = 1000000;
  ASSERT_EQ(table_.SetSystemTime(handle, &set), EC_E_NOERROR);
  ASSERT_EQ(table_.GetSystemTime(handle, &now), EC_E_NOERROR);
  EXPECT_GE(now, set);
  EXPECT_EQ(table_.SetSystemTime(handle, nullptr), EC_E_BADPARAM);

  EC_T_UINT64 sampled = 1;
  ASSERT_EQ(table_.GetSampledSystemTime(handle, &sampled), EC_E_NOERROR);
  EXPECT_EQ(sampled, 0u);
  ASSERT_EQ(table_.SampleSystemTime(handle), EC_E_NOERROR);
  ASSERT_EQ(table_.GetSampledSystemTime(handle, &sampled), EC_E_NOERROR);
  EXPECT_GE(sampled, set);

  const EC_T_UINT64 past = 10;
  EXPECT_EQ(table_.WaitForSystemTime(handle, &past), EC_E_NOERROR);
  EC_T_UINT64 soon = sampled + 2000000;  // 2 ms ahead
  EXPECT_EQ(table_.WaitForSystemTime(handle, &soon), EC_E_NOERROR);
  ASSERT_EQ(table_.GetSystemTime(handle, &now), EC_E_NOERROR);
  EXPECT_GE(now, soon);
  EXPECT_EQ(table_.WaitForSystemTime(handle, nullptr), EC_E_BADPARAM);

  uint8_t out[8] = {};
  EC_T_LINK_IOCTLPARMS parms{};
  parms.pbyOutBuf = out;
  parms.dwOutBufSize = 8;
  EXPECT_EQ(lib_.desc().pfEcLinkIoctl(handle, EC_LINKIOCTL_GET_SYSTEM_TIME, &parms), EC_E_NOERROR);
  EC_T_UINT64 viaIoctl = 0;
  std::memcpy(&viaIoctl, out, 8);
  EXPECT_GE(viaIoctl, now);
  parms.dwOutBufSize = 7;
  EXPECT_EQ(lib_.desc().pfEcLinkIoctl(handle, EC_LINKIOCTL_GET_SYSTEM_TIME, &parms), EC_E_BADPARAM);
}

TEST_F(VirtualLayerTest, WatchdogPoolHasSixtyFourSlotsAndReusesAFreedOne) {
  void* handle = openOk();
  std::vector<EC_T_LINK_FRAMEDESC> frames(64);
  for (auto& f : frames) ASSERT_EQ(table_.AllocWdgFrame(handle, &f, 100), EC_E_NOERROR);
  EC_T_LINK_FRAMEDESC extra{};
  EXPECT_EQ(table_.AllocWdgFrame(handle, &extra, 100), EC_E_NOMEMORY);
  table_.FreeWdgFrame(handle, &frames[9]);
  ASSERT_EQ(table_.AllocWdgFrame(handle, &extra, 100), EC_E_NOERROR);
  EXPECT_EQ(extra.pbyFrame, frames[9].pbyFrame);
  table_.FreeWdgFrame(handle, &extra);
  table_.FreeWdgFrame(handle, &extra);
  EXPECT_EQ(log_.count("Trying to free an already free'd frame!"), 1);
  EXPECT_EQ(table_.AllocWdgFrame(handle, &extra, 2049), EC_E_BADPARAM);
  EXPECT_EQ(table_.EnqueueAndFreeWdgFrame(handle, &frames[0]), EC_E_NOERROR);
}

TEST_F(VirtualLayerTest, StoredSettingsAndDriverVersion) {
  void* handle = openOk();
  ASSERT_EQ(table_.SetCycleTime(handle, 250000), EC_E_NOERROR);
  EC_T_DWORD cycle = 0;
  ASSERT_EQ(table_.GetCycleTime(handle, &cycle), EC_E_NOERROR);
  EXPECT_EQ(cycle, 250000u);
  ASSERT_EQ(table_.SetForceLinkDownState(handle, 1), EC_E_NOERROR);
  EC_T_BOOL forced = 0;
  ASSERT_EQ(table_.GetForceLinkDownState(handle, &forced), EC_E_NOERROR);
  EXPECT_EQ(forced, 1);
  EXPECT_EQ(lib_.desc().pfEcLinkGetStatus(handle), eLinkStatus_DISCONNECTED);
  EC_T_DWORD version = 0;
  ASSERT_EQ(table_.GetIpCoreVersion(handle, &version), EC_E_NOERROR);
  EXPECT_EQ(version, 0x88A40042u);
  IpCoreDriverSim::instance().with("vec0", [](SimIpCore& c) { c.failures[ECM_DRV_GET_VERSION] = 0xFFFFFFFFu; });
  EXPECT_EQ(table_.GetIpCoreVersion(handle, &version), EC_E_FAILED);
  EXPECT_EQ(table_.SetErrorCnt(handle, 0, 5), EC_E_BADPARAM);
  EXPECT_EQ(table_.SetErrorCnt(handle, 1, 0), EC_E_NOERROR);
  EC_T_ECM_IP_CORE_STATISTIC_COUNTERS counters{};
  EXPECT_EQ(table_.GetStatisticCounters(handle, &counters), EC_E_FAILED);
  EXPECT_EQ(table_.ResetStatisticCounters(nullptr), EC_E_FAILED);
  EC_T_DWORD resources = 9;
  ASSERT_EQ(table_.GetNumResources(handle, &resources), EC_E_NOERROR);
  EXPECT_EQ(resources, 0u);
  char text[8];
  EXPECT_EQ(table_.GetResourcePath(handle, 0, text, sizeof text), EC_E_BADPARAM);
  EXPECT_EQ(table_.GetLinkLayerStatistics, nullptr);
  EXPECT_EQ(table_.GetThreadedIrqInfos, nullptr);
  EXPECT_EQ(table_.GetResourceProperty, nullptr);
}

TEST_F(VirtualLayerTest, IoctlWithoutAValidInstanceFailsButTheTableNeedsNone) {
  void* handle = openOk();
  EXPECT_EQ(lib_.desc().pfEcLinkIoctl(nullptr, EC_LINKIOCTL_NOP, nullptr), EC_E_FAILED);
  EXPECT_EQ(lib_.desc().pfEcLinkIoctl(handle, EC_LINKIOCTL_NOP, nullptr), EC_E_NOERROR);
  EXPECT_EQ(lib_.desc().pfEcLinkIoctl(handle, 0x3C, nullptr), EC_E_UNSUPPORTED_REQUEST);
  uint8_t out[16];
  EC_T_DWORD written = 0;
  EC_T_LINK_IOCTLPARMS parms = linktest::outputParms(out, 16, &written);
  EXPECT_EQ(lib_.desc().pfEcLinkIoctl(handle, EC_LINKIOCTL_GET_INSTANCE, &parms), EC_E_BADPARAM);
  parms.dwOutBufSize = 8;
  ASSERT_EQ(lib_.desc().pfEcLinkIoctl(handle, EC_LINKIOCTL_GET_INSTANCE, &parms), EC_E_NOERROR);
  void* echoed = nullptr;
  std::memcpy(&echoed, out, 8);
  EXPECT_EQ(echoed, handle);
  EXPECT_EQ(written, 8u);
}

// A closed instance is freed; its handle is refused without being read.
TEST_F(VirtualLayerTest, AClosedHandleIsRefusedWithoutReadingIt) {
  void* handle = nullptr;
  ASSERT_EQ(open("vec0", &handle), EC_E_NOERROR);
  open_.clear();
  ASSERT_EQ(lib_.desc().pfEcLinkClose(handle), EC_E_NOERROR);
  EXPECT_EQ(lib_.desc().pfEcLinkClose(handle), EC_E_BADPARAM);
  EXPECT_EQ(lib_.desc().pfEcLinkIoctl(handle, EC_LINKIOCTL_NOP, nullptr), EC_E_FAILED);
  EC_T_DWORD value = 0;
  EXPECT_EQ(lib_.desc().pfEcLinkGetSpeed(handle, &value), EC_E_BADPARAM);
  EXPECT_EQ(table_.GetCycleTime(handle, &value), EC_E_BADPARAM);
  EXPECT_EQ(lib_.desc().pfEcLinkGetMode(handle), 0u);
}

}  // namespace

namespace {

TEST(VirtualLayerDiscoveryTest, DriverTextsWithoutTerminatorAndBadAddressFilesAreCut) {
  LinkLibrary lib("IpCoreXdpVirtual");
  ASSERT_TRUE(lib.loaded()) << lib.error();
  hwfake::FakeTree tree;
  hwfake::addNetDevice(tree, "vec9", "platform:ordix-ecm", "zz:00:00:00:00:01");
  SimIpCore core = virtualCore("EcmIpCoreVirtual", std::string(300, 'L'), 1);
  IpCoreDriverSim::instance().add("vec9", core);
  lib.setPlatformRoot(tree.root());
  lib.setDevIoctl(&IpCoreDriverSim::ioctlFunction);
  ASSERT_EQ(lib.registerLayer(), EC_E_NOERROR);
  EC_T_LINK_ECM_IP_CORE_FUNCTION_ITF table{};
  ASSERT_TRUE(lib.functionTable(&table));
  EC_T_ECM_IP_CORE_INTERFACE_INFO info{};
  ASSERT_EQ(table.GetInterfaceInfo(0, &info), EC_E_NOERROR);
  EXPECT_EQ(std::strlen(info.szInterfaceLabel), 255u);  // 256 bytes without a terminator came back
  const uint8_t zero[6] = {};
  EXPECT_EQ(std::memcmp(info.abyMac, zero, 6), 0);
  IpCoreDriverSim::instance().clear();
}

}  // namespace
