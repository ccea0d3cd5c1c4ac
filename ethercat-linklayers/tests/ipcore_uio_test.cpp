// The UIO layer against a fake UIO device: sysfs entries and device-tree
// properties in a fake tree, the register window on a memory file that the
// test reads and writes as the core would.
#include <gtest/gtest.h>

#include <memory>

#include "ecatlink/ecv5.h"
#include "hwfake/fake_uio.h"
#include "link_test_support.h"

namespace {

using hwfake::FakeUioConfig;
using hwfake::FakeUioDevice;
using linktest::LinkLibrary;
using linktest::LogCapture;

// Destination address for the test frames, handed to linktest::etherCatFrame.
constexpr uint8_t kBroadcast[6] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};

// The order of steps is fixed: create the fake devices, register the layer, open an instance, then
// drive it through lib_.desc() and table_. Results are checked in the device's register window and
// in the captured log, and the test plays the core's part by changing registers and injecting
// frames between calls.
class UioLayerTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(lib_.loaded()) << lib_.error(); }
  // Runs while the library, the devices and the log still exist, so the close can use them. Tests
  // whose open was refused leave instance_ null and skip it.
  void TearDown() override {
    if (instance_ != nullptr) lib_.desc().pfEcLinkClose(instance_);
  }
  // Creates the devices, then registers (discovery happens once, at registration).
  FakeUioDevice& addDevice(const FakeUioConfig& config) {
    // The devices are held by pointer so that references returned earlier stay valid when the
    // vector grows.
    devices_.push_back(std::make_unique<FakeUioDevice>(tree_, config));
    return *devices_.back();
  }
  void registerLayer() {
    // The root must be set before registration, because that is when the entries are read. Set
    // later, the fake tree would be missed.
    lib_.setPlatformRoot(tree_.root());
    ASSERT_EQ(lib_.registerLayer(), EC_E_NOERROR);
    ASSERT_TRUE(lib_.functionTable(&table_));
    logParms_ = log_.params();
  }
  // The handle goes to instance_, which TearDown closes. A test that tries another open beside a
  // live instance needs a variable of its own for it.
  EC_T_DWORD open(const std::string& path, EC_T_DWORD port = 0, EC_T_DWORD forceDown = 0) {
    rEMLL_LINK_PARAMS_ECM_IP_CORE p = linktest::ipCoreParams("IpCoreUio", path, logParms_);
    p.dwPort = port;
    p.dwForceLinkDown = forceDown;
    return lib_.desc().pfEcLinkOpen(&p, nullptr, nullptr, nullptr, &instance_);
  }
  // Shortcut for one device with default settings. Tests that need other settings or several
  // devices do the two steps themselves.
  FakeUioDevice& standard() {
    FakeUioDevice& device = addDevice(FakeUioConfig{});
    registerLayer();
    return device;
  }

  // Members are destroyed in reverse order: the devices go before the tree they were built from,
  // and the library goes last.
  LinkLibrary lib_{"IpCoreUio"};
  hwfake::FakeTree tree_;
  std::vector<std::unique_ptr<FakeUioDevice>> devices_;
  EC_T_LINK_ECM_IP_CORE_FUNCTION_ITF table_{};
  LogCapture log_;
  EC_T_LOG_PARMS logParms_{};
  void* instance_ = nullptr;
};

TEST_F(UioLayerTest, DiscoveryReadsSysfsAndTheDeviceTree) {
  FakeUioConfig other;
  other.device = "uio1";
  // A UIO device of another driver is skipped although its folder name fits.
  other.driverName = "some-other-block";
  addDevice(other);
  FakeUioConfig core;
  core.device = "uio0";
  core.refclockWidth = 0x40;
  addDevice(core);
  // The opposite case: the driver name fits, but the folder is not a uio entry, so it is not
  // listed either.
  tree_.write("/sys/class/uio/notuio/name", "ecm-ip-core\n");
  registerLayer();
  // The call adds to the caller's value: 2 going in plus one core found gives 3. A caller that
  // wants a plain count must start from 0.
  EC_T_DWORD count = 2;
  ASSERT_EQ(table_.GetNumInterfaces(&count), EC_E_NOERROR);
  EXPECT_EQ(count, 3u);
  EC_T_ECM_IP_CORE_INTERFACE_INFO info{};
  ASSERT_EQ(table_.GetInterfaceInfo(0, &info), EC_E_NOERROR);
  // uio1 was created first but is filtered out, so uio0 gets index 0.
  EXPECT_STREQ(info.szInterfacePath, "/sys/class/uio/uio0");
  EXPECT_EQ(info.dwFlags, 1u);
  EXPECT_STREQ(info.szInterfaceLabel, "XF50");
  EXPECT_EQ(info.dwProperty, 0x40u);
  EXPECT_EQ(std::memcmp(info.abyMac, core.mac, 6), 0);
  EXPECT_EQ(table_.GetInterfaceInfo(1, &info), EC_E_BADPARAM);
  EC_T_ECM_IP_CORE_INTERFACE_INFO_EX1 ex{};
  ASSERT_EQ(table_.GetInterfaceInfoEx1(0, &ex), EC_E_NOERROR);
  EXPECT_STREQ(ex.szLinkLayerName, "IpCoreUio");
  EXPECT_EQ(ex.dwUioFlag, 1u);
  // The same index past the end gives EC_E_FAILED here, but EC_E_BADPARAM from GetInterfaceInfo.
  EXPECT_EQ(table_.GetInterfaceInfoEx1(1, &ex), EC_E_FAILED);
  // This entry of the table is null in the UIO layer, so callers must test it before a call.
  EXPECT_EQ(table_.GetThreadedIrqInfos, nullptr);
  EXPECT_NE(table_.SetLinkLayerStatisticsState, nullptr);
}

TEST_F(UioLayerTest, NoDeviceMeansNoInterfaceAndNoOpen) {
  registerLayer();
  EC_T_DWORD count = 0;
  ASSERT_EQ(table_.GetNumInterfaces(&count), EC_E_NOERROR);
  EXPECT_EQ(count, 0u);
  EXPECT_EQ(open("/sys/class/uio/uio0"), EC_E_BADPARAM);
  EXPECT_EQ(instance_, nullptr);
}

TEST_F(UioLayerTest, LongLabelIsCutToTheRecord) {
  FakeUioConfig config;
  config.label = std::string(400, 'L');
  addDevice(config);
  registerLayer();
  EC_T_ECM_IP_CORE_INTERFACE_INFO info{};
  ASSERT_EQ(table_.GetInterfaceInfo(0, &info), EC_E_NOERROR);
  // The 400 characters are cut to 255, followed by the terminator.
  EXPECT_EQ(std::strlen(info.szInterfaceLabel), 255u);
}

// The map's name is taken as the device-tree folder below amba_pl@0 as it
// stands, a nested one included.
TEST_F(UioLayerTest, MapNameNamesTheDeviceTreeFolderAsItStands) {
  FakeUioConfig config;
  // The slash makes this two folder levels. The label, clock width and address checked below are
  // found only if the name is used whole.
  config.mapName = "bus@80000000/ecm@a0000000";
  config.refclockWidth = 0x20;
  addDevice(config);
  registerLayer();
  EC_T_ECM_IP_CORE_INTERFACE_INFO info{};
  ASSERT_EQ(table_.GetInterfaceInfo(0, &info), EC_E_NOERROR);
  EXPECT_EQ(info.dwFlags, 1u);
  EXPECT_STREQ(info.szInterfaceLabel, "XF50");
  EXPECT_EQ(info.dwProperty, 0x20u);
  EXPECT_EQ(std::memcmp(info.abyMac, config.mac, 6), 0);
}

// sizeText is what sysfs claims and fileSize is the real length of the memory behind the window.
// The two are separate so that a case can let them disagree.
struct BadWindow {
  const char* what;
  std::string sizeText;
  uint64_t fileSize;
};

TEST_F(UioLayerTest, WindowsThatDoNotHoldTheRegisterMapAreRefusedUntouched) {
  const BadWindow cases[] = {
      {"window of 4 KiB", "0x1000\n", 0x1000},
      {"size not hexadecimal", "zz\n", 0x4000},
      {"file shorter than the window", "0x4000\n", 0x1000},
  };
  int n = 0;
  for (const BadWindow& c : cases) {
    FakeUioConfig config;
    // Numbered in row order, so uio0, uio1 and uio2 match the indexes of cases and devices_ in the
    // loop below.
    config.device = "uio" + std::to_string(n++);
    config.mapSizeText = c.sizeText;
    config.fileSize = c.fileSize;
    addDevice(config);
  }
  registerLayer();
  for (size_t i = 0; i < std::size(cases); ++i) {
    // Emptied for each case, so the count of 1 belongs to this open alone.
    log_.clear();
    EXPECT_EQ(open("/sys/class/uio/uio" + std::to_string(i)), EC_E_NOMEMORY) << cases[i].what;
    EXPECT_EQ(log_.count("Error Mapping memory!"), 1) << cases[i].what;
    EXPECT_EQ(instance_, nullptr);
    EXPECT_EQ(devices_[i]->u32(ECV5_REG_COMMAND), 0u) << cases[i].what;  // no register touched
  }
}

TEST_F(UioLayerTest, CoreOffsetsPointingOutsideTheWindowRefuseTheOpen) {
  FakeUioDevice& device = addDevice(FakeUioConfig{});
  registerLayer();
  device.set16(ECV5_REG_PORT_BLOCK_OFFSET, 0x0800);  // 0x8000, beyond 16 KiB
  EXPECT_EQ(open(device.path()), EC_E_BADPARAM);  // as a core that does not initialise
  // Put back to 0 so that the next refusal can only come from the other offset.
  device.set16(ECV5_REG_PORT_BLOCK_OFFSET, 0);
  // In units of 16 bytes this starts at 0x3900, inside the 0x4000 window, but leaves only 0x700
  // bytes. Checking the start address alone would let it pass.
  device.set16(ECV5_REG_NRT_OFFSET, 0x0390);  // buffer reaches past the end
  EXPECT_EQ(open(device.path()), EC_E_BADPARAM);
}

TEST_F(UioLayerTest, OpenRefusesForeignCoresWrongParametersAndOtherModes) {
  FakeUioConfig config;
  config.version = 0x12340023;
  FakeUioDevice& device = addDevice(config);
  registerLayer();
  EXPECT_EQ(open(device.path()), EC_E_BADPARAM);  // the core does not identify itself
  rEMLL_LINK_PARAMS_ECM_IP_CORE p = linktest::ipCoreParams("IpCoreUio", device.path(), logParms_);
  // The device still has the foreign version, yet the log names the link mode: bad parameters are
  // reported whatever core is behind the path.
  p.linkParms.eLinkMode = EcLinkMode_INTERRUPT;
  EXPECT_EQ(lib_.desc().pfEcLinkOpen(&p, nullptr, nullptr, nullptr, &instance_), EC_E_BADPARAM);
  EXPECT_EQ(log_.count("Unsupported link mode!"), 1);
  // p keeps the interrupt mode as well, so a wrong signature is reported even when the mode is
  // wrong too.
  p.linkParms.dwSignature = EMLL_PARAMS_SIGNATURE_SOCKET_API;
  EXPECT_EQ(lib_.desc().pfEcLinkOpen(&p, nullptr, nullptr, nullptr, &instance_), EC_E_BADPARAM);
  EXPECT_EQ(log_.count("Invalid Configuration!"), 1);
  EXPECT_EQ(lib_.desc().pfEcLinkOpen(nullptr, nullptr, nullptr, nullptr, &instance_), EC_E_BADPARAM);
}

TEST_F(UioLayerTest, OpenInitialisesTheCoreAndLoadsTheWatchdogFrame) {
  FakeUioDevice& device = standard();
  ASSERT_EQ(open(device.path()), EC_E_NOERROR);
  EXPECT_EQ(device.u32(ECV5_REG_COMMAND), ECV5_CMD_ET);
  EXPECT_EQ(std::memcmp(device.window() + 0x100, FakeUioConfig{}.mac, 6), 0);
  // 95 bytes for port 1 with bit 15 set: 0x905F.
  EXPECT_EQ(device.u16(0x800), 95 | (1 << 12) | 0x8000);
  EXPECT_EQ(device.u16(0x804), 8);
  // The frame data starts 16 bytes into the buffer at 0x800. The text takes bytes 74 to 92 of the
  // 95-byte frame.
  EXPECT_EQ(std::string(reinterpret_cast<char*>(device.window()) + 0x810 + 74, 19), "!!! WDG expired !!!");
  EC_T_DWORD version = 0;
  ASSERT_EQ(table_.GetIpCoreVersion(instance_, &version), EC_E_NOERROR);
  EXPECT_EQ(version, FakeUioConfig{}.version);
  EC_T_DWORD resources = 0;
  ASSERT_EQ(table_.GetNumResources(instance_, &resources), EC_E_NOERROR);
  EXPECT_EQ(resources, 1u);
  char path[64];
  ASSERT_EQ(table_.GetResourcePath(instance_, 0, path, sizeof path), EC_E_NOERROR);
  EXPECT_EQ(std::string(path), device.path());
  EXPECT_EQ(table_.GetResourcePath(instance_, 1, path, sizeof path), EC_E_BADPARAM);
  EC_T_DWORD properties = 7;
  EXPECT_EQ(table_.GetNumResourceProperties(instance_, 0, &properties), EC_E_BADPARAM);
  // The refused call still overwrites the 7 with 0, so the caller does not keep a stale count.
  EXPECT_EQ(properties, 0u);
}

TEST_F(UioLayerTest, DevicePathOutsideTheListKeepsTheDefaults) {
  FakeUioConfig config;
  config.device = "uio7";
  FakeUioDevice& device = addDevice(config);
  registerLayer();
  // discovered as uio7; a second entry with the same window under another name is not in the list
  tree_.write("/sys/class/uio/uio9/name", "ecm-ip-core\n");
  tree_.write("/sys/class/uio/uio9/maps/map0/addr", "0xa0000000\n");
  tree_.write("/sys/class/uio/uio9/maps/map0/size", "0x4000\n");
  // Both device names lead to the same memory, so what the instance opened as uio9 writes can be
  // read through the uio7 object.
  tree_.link("/dev/uio9", tree_.real("/dev/uio7"));
  ASSERT_EQ(open("/sys/class/uio/uio9"), EC_E_NOERROR);
  EC_T_BYTE mac[6];
  ASSERT_EQ(lib_.desc().pfEcLinkGetEthernetAddress(instance_, mac), EC_E_NOERROR);
  // The station address comes from the list built at registration. A path that is not in it gets
  // this fixed address instead.
  const uint8_t kDefault[6] = {1, 2, 3, 4, 5, 6};
  EXPECT_EQ(std::memcmp(mac, kDefault, 6), 0);
  // Cleared because the open itself leaves a command word behind, which would hide whether the
  // next call writes one.
  device.set32(ECV5_REG_COMMAND, 0);
  ASSERT_EQ(table_.SetForceLinkDownState(instance_, 1), EC_E_NOERROR);
  EXPECT_EQ(device.u32(ECV5_REG_COMMAND), 0u);  // unknown version: only the switch
}

// Time stamp callback that counts its calls through the context and hands back the fixed value 3,
// by which the send test recognises it.
EC_T_DWORD stamp(void* context, EC_T_DWORD* value) {
  ++*static_cast<int*>(context);
  *value = 3;
  return 0;
}

TEST_F(UioLayerTest, SendWritesTheTransmitBufferOfThePort) {
  FakeUioDevice& device = standard();
  ASSERT_EQ(open(device.path(), 0), EC_E_NOERROR);  // port 0 opens port 1
  EC_T_LINK_FRAMEDESC frame{};
  // The frame memory belongs to the layer's send pool. The test fills the buffer that the call
  // hands out.
  ASSERT_EQ(lib_.desc().pfEcLinkAllocSendFrame(instance_, &frame, 64), EC_E_NOERROR);
  std::memcpy(frame.pbyFrame, linktest::etherCatFrame(64, kBroadcast, 0x21).data(), 64);
  frame.wWidthCode = 2;
  frame.wFramePosition = 12;
  frame.dwExtraByte = 0x44;
  frame.qwFrameTime = 999;
  int calls = 0;
  EC_T_DWORD before = 0, after = 0;
  frame.pfnTimeStamp = &stamp;
  frame.pvTimeStampContext = &calls;
  frame.pdwTimeStampBefore = &before;
  frame.pdwTimeStampAfter = &after;
  log_.clear();
  ASSERT_EQ(lib_.desc().pfEcLinkSendFrame(instance_, &frame), EC_E_NOERROR);
  // the entry points trace their call and result at level 4
  EXPECT_EQ(log_.severityOf("EC_T_DWORD EcLinkSendFrame(void*, EC_T_LINK_FRAMEDESC*)"), 4);
  EXPECT_EQ(log_.severityOf("EC_T_DWORD EcLinkSendFrame(void*, EC_T_LINK_FRAMEDESC*): 0x00000000"), 4);
  // 64 bytes, port 1 and the filled bit make 0x9040.
  EXPECT_EQ(device.u16(0x2800), 64 | (1 << 12) | 0x8000);
  // Width 2 is coded as 0x100, and the extra byte 0x44 fills the low half: 0x144.
  EXPECT_EQ(device.u16(0x2804), 0x100 | 0x44);
  EXPECT_EQ(device.u16(0x2806), 12);
  EXPECT_EQ(device.u64(0x2808), 999u);
  EXPECT_EQ(device.window()[0x2810 + 20], 0x21);
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(after, 3u);

  // Emptied so that a frame written while the link is forced down would be seen.
  device.set16(0x2800, 0);
  ASSERT_EQ(table_.SetForceLinkDownState(instance_, 1), EC_E_NOERROR);
  EXPECT_EQ(device.u32(ECV5_REG_COMMAND), ECV5_CMD_IDIS);  // version 35 is told
  // With the link forced down a send reports success although the frame is dropped, so the return
  // code does not prove that anything went out.
  EXPECT_EQ(lib_.desc().pfEcLinkSendFrame(instance_, &frame), EC_E_NOERROR);
  EXPECT_EQ(device.u16(0x2800), 0);
  EXPECT_EQ(calls, 2);  // the time stamp runs also when nothing is sent
  // The link is released again, so the refusals below come from the frame and not from the switch.
  ASSERT_EQ(table_.SetForceLinkDownState(instance_, 0), EC_E_NOERROR);

  frame.dwSize = 1519;
  EXPECT_EQ(lib_.desc().pfEcLinkSendFrame(instance_, &frame), EC_E_BADPARAM);
  frame.dwSize = 64;
  frame.wWidthCode = 3;
  // A width that the register driver refuses comes back as EC_E_FAILED, while the length above got
  // EC_E_BADPARAM.
  EXPECT_EQ(lib_.desc().pfEcLinkSendFrame(instance_, &frame), EC_E_FAILED);
  log_.clear();
  EXPECT_EQ(lib_.desc().pfEcLinkSendFrame(nullptr, &frame), EC_E_BADPARAM);
  EXPECT_TRUE(log_.entries().empty());  // no log record without an instance
}

TEST_F(UioLayerTest, PortTwoUsesItsOwnBuffersAndSpeedBits) {
  FakeUioConfig config;
  // Bit 21 lets port 2 transmit, and code 3 from bit 26 is its speed. Port 1's bits stay clear, so
  // reading the wrong port would show no link.
  config.portStatus = (1u << 21) | (3u << 26);  // port 2: 1000 Mbit/s
  FakeUioDevice& device = addDevice(config);
  registerLayer();
  ASSERT_EQ(open(device.path(), 2), EC_E_NOERROR);
  EC_T_DWORD speed = 0;
  ASSERT_EQ(lib_.desc().pfEcLinkGetSpeed(instance_, &speed), EC_E_NOERROR);
  EXPECT_EQ(speed, 1000u);
  EC_T_LINK_FRAMEDESC frame{};
  ASSERT_EQ(lib_.desc().pfEcLinkAllocSendFrame(instance_, &frame, 60), EC_E_NOERROR);
  ASSERT_EQ(lib_.desc().pfEcLinkSendAndFreeFrame(instance_, &frame), EC_E_NOERROR);
  EXPECT_EQ(device.u16(0x3800), 60 | (2 << 12) | 0x8000);
}

TEST_F(UioLayerTest, ReceivedFrameLosesItsCheckSequence) {
  FakeUioDevice& device = standard();
  ASSERT_EQ(open(device.path()), EC_E_NOERROR);
  EC_T_LINK_FRAMEDESC frame{};
  // An empty receive buffer is an error at this level, although the register driver reports it as
  // success with length 0.
  EXPECT_EQ(lib_.desc().pfEcLinkRecvFrame(instance_, &frame), EC_E_FAILED);
  EXPECT_EQ(frame.dwSize, 0u);
  std::vector<uint8_t> wire = linktest::etherCatFrame(64, kBroadcast, 0x31);
  device.injectFrame(1, wire.data(), 64, 5555);
  ASSERT_EQ(lib_.desc().pfEcLinkRecvFrame(instance_, &frame), EC_E_NOERROR);
  // The last four of the 64 received bytes are the check sequence, which is cut off: 60 remain.
  EXPECT_EQ(frame.dwSize, 60u);
  EXPECT_EQ(linktest::copy(frame.qwFrameTime), 5555u);
  EXPECT_EQ(std::memcmp(frame.pbyFrame, wire.data(), 60), 0);
  lib_.desc().pfEcLinkFreeRecvFrame(instance_, &frame);
  // The layer writes the status word back unchanged and leaves it to the core to take the buffer.
  // The test has to do that, or the same frame would be waiting again.
  device.consumeReceive(1);
  device.injectFrame(1, wire.data(), 4, 1);  // a runt: nothing but a check sequence
  EXPECT_EQ(lib_.desc().pfEcLinkRecvFrame(instance_, &frame), EC_E_FAILED);
  EXPECT_EQ(frame.dwSize, 0u);
  device.consumeReceive(1);
  // 64 empty polls leave every receive slot free: 64 frames can still be held
  for (int i = 0; i < 64; ++i) EXPECT_EQ(lib_.desc().pfEcLinkRecvFrame(instance_, &frame), EC_E_FAILED);
  std::vector<EC_T_LINK_FRAMEDESC> held(64);
  // None of these frames is freed, so each one keeps its receive slot.
  for (auto& f : held) {
    device.injectFrame(1, wire.data(), 64, 1);
    ASSERT_EQ(lib_.desc().pfEcLinkRecvFrame(instance_, &f), EC_E_NOERROR);
    device.consumeReceive(1);
  }
  device.injectFrame(1, wire.data(), 64, 1);
  // The 65th frame finds no free slot. The log count of 1 also shows that the empty polls before
  // did not report this error.
  EXPECT_EQ(lib_.desc().pfEcLinkRecvFrame(instance_, &frame), EC_E_NOMEMORY);
  EXPECT_EQ(log_.count("EcLinkRecvFrame: EC_E_NOMEMORY"), 1);
}

TEST_F(UioLayerTest, StatisticsCountBroadcastWritesOfTheSystemTime) {
  FakeUioDevice& device = standard();
  ASSERT_EQ(open(device.path()), EC_E_NOERROR);
  EC_T_ECM_IP_CORE_LINK_LAYER_STATISTICS stats{};
  // Nothing is counted until the statistics are switched on, and until then reading them is
  // refused.
  EXPECT_EQ(table_.GetLinkLayerStatistics(instance_, &stats), EC_E_UNAVAILABLE);
  ASSERT_EQ(table_.SetLinkLayerStatisticsState(instance_, 1), EC_E_NOERROR);
  // NOP to 0x0910 with 8 bytes, then BWR to 0x0910 with 8 bytes
  std::vector<uint8_t> wire = linktest::etherCatFrame(16, kBroadcast);
  // The two bytes form the EtherCAT header: a length of 40 for two datagrams of 20 bytes, and type
  // 1 in the top four bits.
  wire[14] = 40;
  wire[15] = 0x10;
  // A datagram is 10 header bytes, 8 data bytes and a 2-byte working counter, little-endian
  // throughout. Address 0x0910 appears as 0x10, 0x09, and the 0x80 after the length says that
  // another datagram follows.
  const uint8_t nop[20] = {0, 1, 0, 0, 0x10, 0x09, 0x08, 0x80, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8, 0, 0};
  // Command 8 is the broadcast write. The top bit of the length field is clear because this is the
  // last datagram.
  const uint8_t bwr[20] = {8, 2, 0, 0, 0x10, 0x09, 0x08, 0x00, 0, 0, 9, 9, 9, 9, 9, 9, 9, 9, 1, 0};
  wire.insert(wire.end(), nop, nop + 20);
  wire.insert(wire.end(), bwr, bwr + 20);
  wire.resize(wire.size() + 4);  // check sequence
  device.injectFrame(1, wire.data(), static_cast<uint32_t>(wire.size()), 700);
  EC_T_LINK_FRAMEDESC frame{};
  ASSERT_EQ(lib_.desc().pfEcLinkRecvFrame(instance_, &frame), EC_E_NOERROR);
  ASSERT_EQ(table_.GetLinkLayerStatistics(instance_, &stats), EC_E_NOERROR);
  EXPECT_EQ(stats.dwNumFrames, 1u);
  // The NOP goes to the same address with the same length and is not counted, so the command
  // decides. The write is found although it is the second datagram.
  EXPECT_EQ(stats.dwNumTimeWriteFrames, 1u);
  EXPECT_EQ(linktest::copy(stats.qwFirstTimeWriteTime), 700u);
  // The record keeps the complete datagram, from its header to the working counter.
  EXPECT_EQ(std::memcmp(stats.abyFirstTimeWrite, bwr, 20), 0);
  ASSERT_EQ(table_.ResetLinkLayerStatistics(instance_), EC_E_NOERROR);
  ASSERT_EQ(table_.GetLinkLayerStatistics(instance_, &stats), EC_E_NOERROR);
  // The reset zeroes the counters but leaves the statistics switched on: the read just before
  // still succeeds.
  EXPECT_EQ(stats.dwNumFrames, 0u);
}

TEST_F(UioLayerTest, LinkWithoutSpeedCodeIsDown) {
  FakeUioConfig config;
  config.portStatus = 1u << 20;  // transmit available, no link
  FakeUioDevice& device = addDevice(config);
  registerLayer();
  ASSERT_EQ(open(device.path()), EC_E_NOERROR);
  EXPECT_EQ(lib_.desc().pfEcLinkGetStatus(instance_), eLinkStatus_DISCONNECTED);
  EC_T_LINK_FRAMEDESC frame{};
  // The open succeeds without a link, and the calls then refuse one by one, each with its own
  // code. On receive, EC_E_UNAVAILABLE tells a missing link from an empty buffer, which gives
  // EC_E_FAILED.
  EXPECT_EQ(lib_.desc().pfEcLinkAllocSendFrame(instance_, &frame, 60), EC_E_LINK_IS_DOWN);
  EXPECT_EQ(lib_.desc().pfEcLinkRecvFrame(instance_, &frame), EC_E_UNAVAILABLE);
  EC_T_DWORD speed = 0;
  EXPECT_EQ(lib_.desc().pfEcLinkGetSpeed(instance_, &speed), EC_E_NO_LINK);
  EXPECT_EQ(lib_.desc().pfEcLinkGetStatus(nullptr), eLinkStatus_UNDEFINED);
}

TEST_F(UioLayerTest, SendPoolAndDoubleFrees) {
  FakeUioDevice& device = standard();
  ASSERT_EQ(open(device.path()), EC_E_NOERROR);
  EC_T_LINK_FRAMEDESC frame{};
  // The refused size takes no slot from the pool: 64 allocations still succeed after it.
  EXPECT_EQ(lib_.desc().pfEcLinkAllocSendFrame(instance_, &frame, 2049), EC_E_BADPARAM);
  std::vector<EC_T_LINK_FRAMEDESC> frames(64);
  for (auto& f : frames) ASSERT_EQ(lib_.desc().pfEcLinkAllocSendFrame(instance_, &f, 100), EC_E_NOERROR);
  EXPECT_EQ(lib_.desc().pfEcLinkAllocSendFrame(instance_, &frame, 100), EC_E_NOMEMORY);
  lib_.desc().pfEcLinkFreeSendFrame(instance_, &frames[2]);
  lib_.desc().pfEcLinkFreeSendFrame(instance_, &frames[2]);
  // The second free is only logged. It must not release the slot again, or two frames could later
  // share it.
  EXPECT_EQ(log_.count("Trying to free an already free'd frame!"), 1);
  ASSERT_EQ(lib_.desc().pfEcLinkAllocSendFrame(instance_, &frame, 100), EC_E_NOERROR);
  // Slot 2 is the only free one, so the next allocation has to return the same address.
  EXPECT_EQ(frame.pbyFrame, frames[2].pbyFrame);
  // A copy, so that only the size is falsified. The free checks the end of the frame as well as
  // its start.
  EC_T_LINK_FRAMEDESC past = frames[63];
  past.dwSize = 4096;  // reaches beyond the pool
  lib_.desc().pfEcLinkFreeSendFrame(instance_, &past);
  EXPECT_EQ(log_.count("EcLinkFreeSendFrame: free wrong address"), 1);
}

TEST_F(UioLayerTest, ErrorCountersAndWatchdogThroughTheTable) {
  FakeUioDevice& device = standard();
  ASSERT_EQ(open(device.path()), EC_E_NOERROR);
  // The instance runs on port 1, so it reads the lower half, 3, and not the 7 of port 2.
  device.set32(ECV5_REG_TELEGRAM_ERRORS, 0x00070003);
  EC_T_DWORD count = 0;
  ASSERT_EQ(table_.GetErrorCnt(instance_, eEcmIpCoreErrorCnt_Telegram, &count), EC_E_NOERROR);
  EXPECT_EQ(count, 3u);
  EXPECT_EQ(table_.SetErrorCnt(instance_, eEcmIpCoreErrorCnt_Telegram, 5), EC_E_BADPARAM);
  ASSERT_EQ(table_.SetErrorCnt(instance_, eEcmIpCoreErrorCnt_Telegram, 0), EC_E_NOERROR);
  // Setting the count to zero clears the whole register, port 2's half included.
  EXPECT_EQ(device.u32(ECV5_REG_TELEGRAM_ERRORS), 0u);
  EXPECT_EQ(table_.GetErrorCnt(instance_, 2, &count), EC_E_BADPARAM);
  // The command has room for one digit, so 9 is the highest value and ends in 0x39. The driver's
  // refusal arrives here as EC_E_FAILED.
  EXPECT_EQ(table_.ResetWatchdog(instance_, 10), EC_E_FAILED);
  ASSERT_EQ(table_.ResetWatchdog(instance_, 9), EC_E_NOERROR);
  EXPECT_EQ(device.u32(ECV5_REG_COMMAND), 0x57646739u);
  EXPECT_EQ(table_.SetPhase(instance_, 7), EC_E_FAILED);
  // The value needs more than 32 bits, so losing the upper half of the register would show.
  const EC_T_UINT64 time = 0x1234567890ull;
  ASSERT_EQ(table_.SetSystemTime(instance_, &time), EC_E_NOERROR);
  EXPECT_EQ(device.u64(ECV5_REG_ETHERCAT_TIME), time);
  EC_T_ECM_IP_CORE_STATISTIC_COUNTERS counters{};
  EXPECT_EQ(table_.GetStatisticCounters(instance_, &counters), EC_E_FAILED);
  uint8_t out[8];
  EC_T_DWORD written = 0;
  EC_T_LINK_IOCTLPARMS parms = linktest::outputParms(out, 8, &written);
  ASSERT_EQ(lib_.desc().pfEcLinkIoctl(instance_, EC_LINKIOCTL_GET_INSTANCE_ALIAS, &parms), EC_E_NOERROR);
  EXPECT_EQ(written, 8u);
  EXPECT_EQ(lib_.desc().pfEcLinkIoctl(nullptr, EC_LINKIOCTL_NOP, nullptr), EC_E_FAILED);
  // Unlike the NOP before it, this request works without an instance, so a caller can fetch the
  // table before any open.
  EC_T_LINK_ECM_IP_CORE_FUNCTION_ITF viaAlias{};
  EC_T_LINK_IOCTLPARMS tableParms = linktest::outputParms(&viaAlias, sizeof viaAlias, &written);
  ASSERT_EQ(lib_.desc().pfEcLinkIoctl(nullptr, EC_LINKIOCTL_GET_IP_CORE_ITF_ALIAS, &tableParms), EC_E_NOERROR);
  EXPECT_EQ(std::memcmp(&viaAlias, &table_, sizeof viaAlias), 0);
}

}  // namespace

TEST_F(UioLayerTest, OpenAndControlRequestsTraceTheirSignatures) {
  FakeUioDevice& device = standard();
  // This string hides the fixture's open(), which is why the call below is written this->open.
  const std::string open = "EC_T_DWORD EcLinkOpen(void*, EC_T_RECEIVEFRAMECALLBACK, EC_T_LINK_NOTIFY, void*, void**)";
  const std::string ioctl = "EC_T_DWORD EcLinkIoctl(void*, EC_T_DWORD, EC_T_LINK_IOCTLPARMS*)";
  log_.clear();
  ASSERT_EQ(this->open(device.path()), EC_E_NOERROR);
  // The entry and exit traces are two records and count() compares the whole text. If it matched
  // prefixes, this would be 2.
  EXPECT_EQ(log_.count(open), 1);
  EXPECT_EQ(log_.count(open + ": 0x00000000"), 1);
  EXPECT_EQ(log_.severityOf(open), 4);
  struct Case {
    void* handle;
    EC_T_DWORD request;
    const char* exit;  // null: the traces are lost
  };
  // A known request, an unknown one and a call without an instance. The first two trace entry and
  // exit, and the exit shows the returned code.
  for (const Case& c : {Case{instance_, EC_LINKIOCTL_NOP, ": 0x00000000"},
                        Case{instance_, 0x77u, ": 0x98110001"},
                        Case{nullptr, EC_LINKIOCTL_NOP, nullptr}}) {
    log_.clear();
    lib_.desc().pfEcLinkIoctl(c.handle, c.request, nullptr);
    EXPECT_EQ(log_.count(ioctl), c.exit != nullptr ? 1 : 0) << c.request;
    // Without an exit text this looks for the bare signature again and expects none.
    EXPECT_EQ(log_.count(ioctl + (c.exit != nullptr ? c.exit : "")), c.exit != nullptr ? 1 : 0) << c.request;
  }
  log_.clear();
  EXPECT_EQ(lib_.desc().pfEcLinkGetMode(instance_), EcLinkMode_POLLING);
  EXPECT_EQ(log_.count("EC_T_LINKMODE EcLinkGetMode(void*)"), 1);
  EXPECT_EQ(log_.count("EC_T_LINKMODE EcLinkGetMode(void*): 0x00000002"), 1);
  log_.clear();
  rEMLL_LINK_PARAMS_ECM_IP_CORE p = linktest::ipCoreParams("IpCoreUio", device.path(), logParms_);
  p.linkParms.dwSignature = EMLL_PARAMS_SIGNATURE_SOCKET_API;
  // A separate handle, so that the refused open cannot disturb instance_, which TearDown still has
  // to close.
  void* refused = nullptr;
  EXPECT_EQ(lib_.desc().pfEcLinkOpen(&p, nullptr, nullptr, nullptr, &refused), EC_E_BADPARAM);
  EXPECT_EQ(log_.count("Invalid Configuration!"), 1);
  // A refused open is traced to the end as well, with EC_E_BADPARAM as the code in its exit
  // record.
  EXPECT_EQ(log_.count(open + ": 0x9811000b"), 1);
}
