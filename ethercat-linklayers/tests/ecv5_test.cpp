// The IP core's register driver on a plain memory window (and a responder
// thread for the MDIO handshake), reached by name in the UIO library.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <thread>

#include "ecatlink/ecv5.h"
#include "hwfake/fake_tree.h"
#include "hwfake/fake_uio.h"
#include "hwfake/register_page.h"
#include "link_test_support.h"

namespace {

using linktest::LinkLibrary;

// Holds the driver's entry points as function pointers named like the functions. Their types come
// from ecv5.h and their addresses from the loaded library, so a changed prototype shows when the
// tests compile, and a test calls the library's own code.
struct Driver {
  explicit Driver(LinkLibrary& lib) {
// One identifier gives the member, the type and the lookup string. The leading :: is needed
// because the plain name means the member inside this struct.
#define ECV5_BIND(name) name = lib.function<decltype(&::name)>(#name)
    ECV5_BIND(u32ECV5_InitCore);
    ECV5_BIND(u32ECV5_InitPort);
    ECV5_BIND(u32ECV5_RtPutPacket);
    ECV5_BIND(u32ECV5_RtGetPacket);
    ECV5_BIND(u32ECV5_WdgPutPacket);
    ECV5_BIND(u32ECV5_SetPhase);
    ECV5_BIND(u32ECV5_WdgReset);
    ECV5_BIND(u32ECV5_GetPhysicalErrorCnt);
    ECV5_BIND(u32ECV5_SetPhysicalErrorCnt);
    ECV5_BIND(u32ECV5_GetConnectionStatus);
    ECV5_BIND(u32ECV5_MDIO_GetRegister);
    ECV5_BIND(u32ECV5_MDIO_SetRegister);
    ECV5_BIND(u32ECV5_NrtGetAddress);
    ECV5_BIND(u32ECV5_Terminate);
    ECV5_BIND(ECV5_UCCH_vHandler);
    ECV5_BIND(vECV5_FastMemCpy128);
    ECV5_BIND(u32ECV5_GetEthercatTime);
    ECV5_BIND(u32ECV5_SampleEthercatTime);
#undef ECV5_BIND
    // The receive buffer is a data symbol, so it is fetched as an object address and not through
    // function().
    rxBuf = static_cast<uint8_t*>(lib.symbol("au8ECV5_UCCH_RxBuf"));
  }
  decltype(&::u32ECV5_InitCore) u32ECV5_InitCore;
  decltype(&::u32ECV5_InitPort) u32ECV5_InitPort;
  decltype(&::u32ECV5_RtPutPacket) u32ECV5_RtPutPacket;
  decltype(&::u32ECV5_RtGetPacket) u32ECV5_RtGetPacket;
  decltype(&::u32ECV5_WdgPutPacket) u32ECV5_WdgPutPacket;
  decltype(&::u32ECV5_SetPhase) u32ECV5_SetPhase;
  decltype(&::u32ECV5_WdgReset) u32ECV5_WdgReset;
  decltype(&::u32ECV5_GetPhysicalErrorCnt) u32ECV5_GetPhysicalErrorCnt;
  decltype(&::u32ECV5_SetPhysicalErrorCnt) u32ECV5_SetPhysicalErrorCnt;
  decltype(&::u32ECV5_GetConnectionStatus) u32ECV5_GetConnectionStatus;
  decltype(&::u32ECV5_MDIO_GetRegister) u32ECV5_MDIO_GetRegister;
  decltype(&::u32ECV5_MDIO_SetRegister) u32ECV5_MDIO_SetRegister;
  decltype(&::u32ECV5_NrtGetAddress) u32ECV5_NrtGetAddress;
  decltype(&::u32ECV5_Terminate) u32ECV5_Terminate;
  decltype(&::ECV5_UCCH_vHandler) ECV5_UCCH_vHandler;
  decltype(&::vECV5_FastMemCpy128) vECV5_FastMemCpy128;
  decltype(&::u32ECV5_GetEthercatTime) u32ECV5_GetEthercatTime;
  decltype(&::u32ECV5_SampleEthercatTime) u32ECV5_SampleEthercatTime;
  uint8_t* rxBuf;
};

// The low bits of the first byte, 0x02, mark a locally administered unicast address.
const uint8_t kStation[6] = {0x02, 0x11, 0x22, 0x33, 0x44, 0x55};

// Each test gets a fresh, zeroed register window and an empty context. A test seeds registers with
// set16 or set32, calls the driver through driver_, and reads back what it left in the window.
// Nothing answers on its own, so a register keeps the last value written unless a test installs a
// responder.
class Ecv5Test : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(lib_.loaded()) << lib_.error();
    ASSERT_NE(driver_.u32ECV5_InitCore, nullptr);
    ASSERT_NE(driver_.rxBuf, nullptr);
    // Page alignment matters to the MDIO test, which puts a trapped register page on the start of
    // this same window.
    window_ = static_cast<uint8_t*>(std::aligned_alloc(4096, ECV5_WINDOW_MIN_SIZE));
    std::memset(window_, 0, ECV5_WINDOW_MIN_SIZE);
    // InitCore accepts a version word with 0x88A4 in its upper half. The first test changes only
    // that half and gets ECV5_E_CORE_ID.
    set32(ECV5_REG_VERSION, 0x88A40023);
    // Bits 20 and 21 let ports 1 and 2 transmit. With bit 20 clear, a put on port 1 ends in
    // ECV5_E_PORT_NO_TX.
    set32(0x118, 0x00300000);
  }
  void TearDown() override { std::free(window_); }
  // The accessors use memcpy, so a register can be read at any offset without alignment or
  // aliasing trouble. Values are in host byte order.
  uint16_t u16(uint32_t at) const { uint16_t v; std::memcpy(&v, window_ + at, 2); return v; }
  uint32_t u32(uint32_t at) const { uint32_t v; std::memcpy(&v, window_ + at, 4); return v; }
  uint64_t u64(uint32_t at) const { uint64_t v; std::memcpy(&v, window_ + at, 8); return v; }
  void set16(uint32_t at, uint16_t v) { std::memcpy(window_ + at, &v, 2); }
  void set32(uint32_t at, uint32_t v) { std::memcpy(window_ + at, &v, 4); }
  // A fatal assertion leaves only this helper, so the calling test goes on after a failed init.
  void init() { ASSERT_EQ(driver_.u32ECV5_InitCore(&ctx_, window_, kStation), 0u); }

  // lib_ must be declared before driver_: members are built in declaration order, and Driver looks
  // its symbols up in lib_.
  LinkLibrary lib_{"IpCoreUio"};
  Driver driver_{lib_};
  uint8_t* window_ = nullptr;
  ECV5_CORE_CTX ctx_{};
};

TEST_F(Ecv5Test, InitCoreResetsIdentifiesAndSetsTheStationAddress) {
  set32(ECV5_REG_VERSION, 0x12340023);
  EXPECT_EQ(driver_.u32ECV5_InitCore(&ctx_, window_, kStation), ECV5_E_CORE_ID);
  EXPECT_EQ(u32(ECV5_REG_COMMAND), ECV5_CMD_ET);  // the three command words went out
  // A refused core leaves the register base stored but the port pointer null, so a set pRegBase
  // alone does not mean that initialisation succeeded.
  EXPECT_EQ(ctx_.pRegBase, window_);
  EXPECT_EQ(ctx_.pPortRegs, nullptr);

  set32(ECV5_REG_VERSION, 0x88A40023);
  init();
  // The offset registers read zero here, which selects the default layout checked below.
  EXPECT_EQ(ctx_.pPortRegs, window_ + 0x100);
  EXPECT_EQ(ctx_.pNrtRxBuffer, window_ + 0x1000);
  EXPECT_EQ(ctx_.pNrtTxBuffer, window_ + 0x1800);
  EXPECT_EQ(ctx_.pPort2TxBuffer, window_ + 0x3800);
  EXPECT_EQ(std::memcmp(window_ + 0x100, kStation, 6), 0);
  // The new bits are added to the seeded word, giving 0x00301033, so the transmit bits survive
  // initialisation.
  EXPECT_EQ(u32(0x118), 0x00300000u | 0x33u | (1u << 12));
  uint8_t slot[6] = {};
  ASSERT_EQ(driver_.u32ECV5_NrtGetAddress(&ctx_, 0, slot), 0u);
  EXPECT_EQ(std::memcmp(slot, kStation, 6), 0);
  EXPECT_EQ(driver_.u32ECV5_NrtGetAddress(&ctx_, 3, slot), ECV5_E_ADDR_SLOT);
  ASSERT_EQ(driver_.u32ECV5_Terminate(&ctx_), 0u);
  // The cleared base puts the context back among those without registers, which the driver
  // refuses.
  EXPECT_EQ(ctx_.pRegBase, nullptr);
}

TEST_F(Ecv5Test, PortBlockOffsetRegisterMovesThePortBlock) {
  // The register counts in units of 16 bytes: 0x0020 becomes 0x200.
  set16(ECV5_REG_PORT_BLOCK_OFFSET, 0x0020);
  // The port word lies 0x18 into the block and moves with it, so it is seeded at 0x218 instead of
  // 0x118.
  set32(0x218, 0x00100000);
  init();
  EXPECT_EQ(ctx_.pPortRegs, window_ + 0x200);
  EXPECT_EQ(std::memcmp(window_ + 0x200, kStation, 6), 0);
}

// One row of the argument check. Only one argument per row is out of range, so the expected code
// tells which check refused the call.
struct PutCase {
  const char* what;
  uint32_t port, length, width, position;
  uint32_t expected;
};

TEST_F(Ecv5Test, RealTimePutChecksEveryArgumentBeforeWriting) {
  init();
  const PutCase cases[] = {
      {"width 3", 1, 60, 3, 0, ECV5_E_PARAM},        {"width 9", 1, 60, 9, 0, ECV5_E_PARAM},
      {"1519 bytes", 1, 1519, 0, 0, ECV5_E_FRAME_LENGTH}, {"position 1519", 1, 60, 0, 1519, ECV5_E_POSITION},
      {"port 3", 3, 60, 0, 0, ECV5_E_PORT},
  };
  // Longer than the largest length tried, so even a put that wrongly accepted 1519 bytes would
  // read inside the vector.
  std::vector<uint8_t> frame(1600, 0x77);
  for (const PutCase& c : cases) {
    EXPECT_EQ(driver_.u32ECV5_RtPutPacket(&ctx_, c.port, frame.data(), c.length, c.width, c.position, 1, 0), c.expected)
        << c.what;
    // The length word and the word behind it must still be zero: a refused put leaves no
    // half-written header for the core to find.
    EXPECT_EQ(u32(0x2800), 0u) << c.what;
    EXPECT_EQ(u32(0x2804), 0u) << c.what;
  }
  // The arguments are valid now. Only the missing transmit bit of port 1 makes the put fail.
  set32(0x118, u32(0x118) & ~(1u << 20));
  EXPECT_EQ(driver_.u32ECV5_RtPutPacket(&ctx_, 1, frame.data(), 60, 0, 0, 1, 0), ECV5_E_PORT_NO_TX);
}

TEST_F(Ecv5Test, RealTimePutWritesHeaderTimeAndFrame) {
  init();
  std::vector<uint8_t> frame(1518);
  // Since 7 is odd, the pattern runs through 256 different byte values before it repeats, so a
  // shifted copy shows up.
  for (size_t i = 0; i < frame.size(); ++i) frame[i] = static_cast<uint8_t>(i * 7);
  ASSERT_EQ(driver_.u32ECV5_RtPutPacket(&ctx_, 1, frame.data(), 1518, 4, 1518, 0x0102030405060708ull, 0x5A), 0u);
  // The length sits in the low bits, the port from bit 12, and bit 15 marks the buffer as filled:
  // 1518 on port 1 gives 0x95EE.
  EXPECT_EQ(u16(0x2800), 1518 | (1 << 12) | 0x8000);
  // The width is coded from bit 8 above the extra byte. Width 2 gives 0x0100, 4 gives 0x0200 and 8
  // gives 0x0300, while 0 leaves the bits clear.
  EXPECT_EQ(u16(0x2804), 0x0200 | 0x5A);
  EXPECT_EQ(u16(0x2806), 1518);
  EXPECT_EQ(u64(0x2808), 0x0102030405060708ull);
  EXPECT_EQ(std::memcmp(window_ + 0x2810, frame.data(), 1518), 0);
  ASSERT_EQ(driver_.u32ECV5_RtPutPacket(&ctx_, 2, frame.data(), 60, 8, 0, 0, 0), 0u);
  EXPECT_EQ(u16(0x3800), 60 | (2 << 12) | 0x8000);
  EXPECT_EQ(u16(0x3804), 0x0300);
}

TEST_F(Ecv5Test, WatchdogPutTakesPortZeroToTwoAndOnlyTheFourWidths) {
  init();
  uint8_t frame[95] = {1, 2, 3};
  EXPECT_EQ(driver_.u32ECV5_WdgPutPacket(&ctx_, 3, frame, 95, 0, 0, 0, 8), ECV5_E_PORT);
  // Port 0 with a bad width gives the parameter error and not the port error, so port 0 itself is
  // accepted here, unlike port 3.
  EXPECT_EQ(driver_.u32ECV5_WdgPutPacket(&ctx_, 0, frame, 95, 5, 0, 0, 8), ECV5_E_PARAM);
  ASSERT_EQ(driver_.u32ECV5_WdgPutPacket(&ctx_, 2, frame, 95, 2, 10, 99, 8), 0u);
  EXPECT_EQ(u16(0x800), 95 | (2 << 12) | 0x8000);
  EXPECT_EQ(u16(0x804), 0x0100 | 8);
  EXPECT_EQ(u16(0x806), 10);
  EXPECT_EQ(u64(0x808), 0u);  // the watchdog buffer carries no send time
  EXPECT_EQ(window_[0x810], 1);
}

TEST_F(Ecv5Test, ReceiveCopiesTheWaitingFrameAndReleasesTheBuffer) {
  init();
  uint8_t destination[2048] = {};
  uint32_t length = 99;
  uint64_t time = 0;
  // An empty buffer is a success with length 0, so callers must look at the length and not only at
  // the return code.
  ASSERT_EQ(driver_.u32ECV5_RtGetPacket(&ctx_, 1, destination, sizeof destination, &length, &time), 0u);
  EXPECT_EQ(length, 0u);
  // Bit 15 says that a frame waits, and the low bits hold its length: 0x44 is 68 bytes.
  set16(0x2000, 0x8044);
  std::memset(window_ + 0x2010, 0xAB, 68);
  uint64_t stamp = 4242;
  std::memcpy(window_ + 0x2008, &stamp, 8);
  set16(0x2000 + 16 + 68, 0xCDCD);  // beyond the frame
  ASSERT_EQ(driver_.u32ECV5_RtGetPacket(&ctx_, 1, destination, sizeof destination, &length, &time), 0u);
  EXPECT_EQ(length, 68u);
  EXPECT_EQ(time, 4242u);
  EXPECT_EQ(destination[67], 0xAB);
  EXPECT_EQ(destination[68], 0);
  EXPECT_EQ(u16(0x2000), 0x8044);  // written back unchanged
  // Receive reports an unknown port as "no frame", where the put functions return ECV5_E_PORT.
  ASSERT_EQ(driver_.u32ECV5_RtGetPacket(&ctx_, 3, destination, sizeof destination, &length, &time), 0u);
  EXPECT_EQ(length, 0u);
}

TEST_F(Ecv5Test, ReceiveNeverCopiesMoreThanTheDestinationHolds) {
  init();
  set16(0x2000, 0x87FF);  // 2047 bytes from the core
  uint8_t destination[100 + 8];
  std::memset(destination, 0xEE, sizeof destination);
  uint32_t length = 0;
  // The reported length is the 100 bytes copied, not the 2047 announced. The time pointer may be
  // null.
  ASSERT_EQ(driver_.u32ECV5_RtGetPacket(&ctx_, 1, destination, 100, &length, nullptr), 0u);
  EXPECT_EQ(length, 100u);
  EXPECT_EQ(destination[100], 0xEE);
}

TEST_F(Ecv5Test, CommandWordsOfPhaseAndWatchdog) {
  init();
  struct {
    uint16_t phase;
    uint32_t word;
  } phases[] = {{0, 0x43533030}, {6, 0x43533036}, {8, 0x43533038}, {10, 0x43533130}};
  for (auto p : phases) {
    ASSERT_EQ(driver_.u32ECV5_SetPhase(&ctx_, p.phase), 0u);
    EXPECT_EQ(u32(ECV5_REG_COMMAND), p.word);
  }
  // Cleared first, so that a command written by the refused phase 7 would be seen.
  set32(ECV5_REG_COMMAND, 0);
  EXPECT_EQ(driver_.u32ECV5_SetPhase(&ctx_, 7), ECV5_E_PARAM);
  EXPECT_EQ(u32(ECV5_REG_COMMAND), 0u);
  ASSERT_EQ(driver_.u32ECV5_WdgReset(&ctx_, 3), 0u);
  EXPECT_EQ(u32(ECV5_REG_COMMAND), 0x57646733u);
  // The watchdog word has room for one ASCII digit in its last byte (3 gives 0x33), so 10 is out
  // of range.
  EXPECT_EQ(driver_.u32ECV5_WdgReset(&ctx_, 10), ECV5_E_PARAM);
}

// The time operations would reach through a null or terminated context;
// they refuse it as every other operation does.
TEST_F(Ecv5Test, TimeOperationsRefuseAContextWithoutRegisters) {
  ECV5_CORE_CTX none{};
  uint64_t time = 7;
  EXPECT_EQ(driver_.u32ECV5_GetEthercatTime(&none, &time), ECV5_E_PARAM);
  EXPECT_EQ(driver_.u32ECV5_GetEthercatTime(nullptr, &time), ECV5_E_PARAM);
  EXPECT_EQ(driver_.u32ECV5_SampleEthercatTime(&none), ECV5_E_PARAM);
  EXPECT_EQ(driver_.u32ECV5_SampleEthercatTime(nullptr), ECV5_E_PARAM);
  // A refused call leaves the caller's time as it was.
  EXPECT_EQ(time, 7u);
  init();
  EXPECT_EQ(driver_.u32ECV5_SampleEthercatTime(&ctx_), 0u);
  EXPECT_EQ(u32(ECV5_REG_COMMAND), 0x54696D65u);
}

TEST_F(Ecv5Test, ErrorCountersAndConnectionStatusPerPort) {
  init();
  // Port 1 counts in the lower half and port 2 in the upper half.
  set32(ECV5_REG_PHYSICAL_ERRORS, 0x00050002);
  uint16_t count = 0;
  ASSERT_EQ(driver_.u32ECV5_GetPhysicalErrorCnt(&ctx_, 1, &count), 0u);
  EXPECT_EQ(count, 2);
  ASSERT_EQ(driver_.u32ECV5_GetPhysicalErrorCnt(&ctx_, 2, &count), 0u);
  EXPECT_EQ(count, 5);
  // The counters can only be set to zero. Other values are refused.
  EXPECT_EQ(driver_.u32ECV5_SetPhysicalErrorCnt(&ctx_, 1, 5), ECV5_E_PARAM);
  EXPECT_EQ(driver_.u32ECV5_SetPhysicalErrorCnt(&ctx_, 3, 0), ECV5_E_PORT);
  ASSERT_EQ(driver_.u32ECV5_SetPhysicalErrorCnt(&ctx_, 1, 0), 0u);
  // Clearing port 1 zeroes the whole register, so port 2's count of 5 goes with it.
  EXPECT_EQ(u32(ECV5_REG_PHYSICAL_ERRORS), 0u);
  // Each port has its own connection code: port 1 from bit 24, port 2 from bit 26. The codes here
  // are 3 and 1.
  set32(0x118, (3u << 24) | (1u << 26));
  uint32_t code = 9;
  ASSERT_EQ(driver_.u32ECV5_GetConnectionStatus(&ctx_, 1, &code), 0u);
  EXPECT_EQ(code, 3u);
  ASSERT_EQ(driver_.u32ECV5_GetConnectionStatus(&ctx_, 2, &code), 0u);
  EXPECT_EQ(code, 1u);
  code = 9;
  EXPECT_EQ(driver_.u32ECV5_GetConnectionStatus(&ctx_, 0, &code), ECV5_E_PORT);
  EXPECT_EQ(code, 9u);
}

TEST_F(Ecv5Test, MdioRefusesABusyBusAndGivesUpAfterAHundredPolls) {
  init();
  set16(ECV5_REG_MDIO_COMMAND, 1);
  uint16_t value = 0;
  EXPECT_EQ(driver_.u32ECV5_MDIO_GetRegister(&ctx_, 1, 3, 4, &value), ECV5_E_MDIO_BUSY);
  EXPECT_EQ(u16(ECV5_REG_MDIO_COMMAND), 1);  // nothing written
  set16(ECV5_REG_MDIO_COMMAND, 0);
  EXPECT_EQ(driver_.u32ECV5_MDIO_GetRegister(&ctx_, 3, 3, 4, &value), ECV5_E_PORT);
  // nobody answers: the word stays busy in memory
  EXPECT_EQ(driver_.u32ECV5_MDIO_SetRegister(&ctx_, 2, 0x1F, 0x15, 0xBEEF), ECV5_E_MDIO_BUSY);
  // Bit 0 starts the transfer and reads as busy, bit 1 selects a write, 0x1F goes in at bit 2,
  // 0x15 at bit 7 and the port at bit 12. Together that is 0x2AFF.
  EXPECT_EQ(u16(ECV5_REG_MDIO_COMMAND), 1 | 2 | (2 << 12) | (0x1F << 2) | (0x15 << 7));
  EXPECT_EQ(u16(ECV5_REG_MDIO_DATA), 0xBEEF);
}

// The core's side of the first register page: an MDIO command finishes at
// once with the read data in the upper half; "Time" latches the EtherCAT time.
void coreResponder(uint8_t* page, uint16_t readData, uint16_t* lastMdio) {
  uint16_t mdio;
  std::memcpy(&mdio, page + ECV5_REG_MDIO_COMMAND, 2);
  if (mdio & 1u) {
    *lastMdio = mdio;
    // Masking with 0xFFFE drops the busy bit and keeps the rest of the command.
    uint32_t done = (static_cast<uint32_t>(readData) << 16) | (mdio & 0xFFFEu);
    std::memcpy(page + ECV5_REG_MDIO_COMMAND, &done, 4);
  }
  uint32_t command;
  std::memcpy(&command, page + ECV5_REG_COMMAND, 4);
  // The command word is not cleared, so later calls latch the time again for as long as it stands
  // there.
  if (command == ECV5_CMD_TIME) std::memcpy(page + ECV5_REG_SAMPLED_TIME, page + ECV5_REG_ETHERCAT_TIME, 8);
}

TEST_F(Ecv5Test, MdioTransfersCompleteWhenTheCoreAnswers) {
  if (!hwfake::RegisterPage::available()) GTEST_SKIP() << "trapped register pages need x86-64";
  init();
  // Declared before core, so that it outlives the callback that writes to it.
  uint16_t lastMdio = 0;
  hwfake::RegisterPage core(window_, [&](uint8_t* page) { coreResponder(page, 0x1234, &lastMdio); });
  ASSERT_TRUE(core.ok());
  uint16_t value = 0;
  ASSERT_EQ(driver_.u32ECV5_MDIO_GetRegister(&ctx_, 1, 2, 3, &value), 0u);
  EXPECT_EQ(value, 0x1234);
  // This is a read, so bit 1 stays clear: 1, port 1 at bit 12, 2 at bit 2 and 3 at bit 7 make
  // 0x1189.
  EXPECT_EQ(lastMdio, 1 | (1 << 12) | (2 << 2) | (3 << 7));
  ASSERT_EQ(driver_.u32ECV5_MDIO_SetRegister(&ctx_, 2, 0x1F, 0x15, 0xBEEF), 0u);
  EXPECT_EQ(lastMdio, 1 | 2 | (2 << 12) | (0x1F << 2) | (0x15 << 7));
  uint16_t data;
  std::memcpy(&data, window_ + ECV5_REG_MDIO_DATA, 2);
  EXPECT_EQ(data, 0xBEEF);  // written before the command word
}

TEST_F(Ecv5Test, NonRealTimeHandlerCopiesOnlyWhatFitsItsBuffer) {
  init();
  set16(0x1000, 0x8000 | 100);
  // Offset 21 is the same in the window and in rxBuf, so the handler copies from the very start of
  // the buffer, header included.
  window_[0x1000 + 21] = 0x99;
  driver_.ECV5_UCCH_vHandler(&ctx_);
  EXPECT_EQ(driver_.rxBuf[21], 0x99);
  // Wiped so that a copy of the oversized frame would bring 0x99 back. The handler returns no
  // code, so the buffer is the only evidence.
  driver_.rxBuf[21] = 0;
  set16(0x1000, 0x8000 | 1531);  // 1531 + 22 does not fit 1552
  driver_.ECV5_UCCH_vHandler(&ctx_);
  EXPECT_EQ(driver_.rxBuf[21], 0);
}

TEST_F(Ecv5Test, BlockCopyIsExactForEveryAlignment) {
  // With 16-byte aligned arrays, the offsets below are the real misalignment of the pointers.
  alignas(16) uint8_t source[256];
  alignas(16) uint8_t destination[256];
  for (int i = 0; i < 256; ++i) source[i] = static_cast<uint8_t>(i ^ 0x5A);
  for (uint32_t srcOffset : {0u, 1u, 2u, 4u, 8u}) {
    for (uint32_t dstOffset : {0u, 1u, 2u, 4u, 8u}) {
      // The counts lie below, on and above 8 and 16. 37 and 100 add whole 16-byte blocks with a
      // tail of 5 and 4 bytes.
      for (uint32_t count : {0u, 1u, 3u, 7u, 8u, 15u, 16u, 37u, 100u}) {
        std::memset(destination, 0xEE, sizeof destination);
        driver_.vECV5_FastMemCpy128(destination + dstOffset, source + srcOffset, count);
        ASSERT_EQ(std::memcmp(destination + dstOffset, source + srcOffset, count), 0)
            << srcOffset << "/" << dstOffset << "/" << count;
        EXPECT_EQ(destination[dstOffset + count], 0xEE) << "overrun " << count;
        // At offset 0 there is no byte in front of the copy to check.
        if (dstOffset > 0) {
          EXPECT_EQ(destination[dstOffset - 1], 0xEE);
        }
      }
    }
  }
}

}  // namespace

namespace {

// A receive buffer whose status word keeps bit 15 (a core that never takes
// the buffer back, here a plain memory window) must not hold the open in the
// drain for ever; a buffer the core takes back ends the drain at once.
TEST_F(Ecv5Test, DrainingAReceiveBufferEnds) {
  init();
  set16(0x2000, 0x8040);  // port 1: a frame waits and never goes
  EXPECT_EQ(driver_.u32ECV5_InitPort(&ctx_, 1, 1), 0u);
  // The drain gives up with success although bit 15 is still set. The length bits of 0x8040 are
  // gone.
  EXPECT_EQ(u16(0x2000), 0x8000);
  set16(0x3000, 0);  // port 2: nothing waits
  EXPECT_EQ(driver_.u32ECV5_InitPort(&ctx_, 1, 2), 0u);
  // With nothing waiting the word is left alone: no 0x8000 is written.
  EXPECT_EQ(u16(0x3000), 0);
  // The second argument is the core number, of which 2 is refused. The third is the port.
  EXPECT_EQ(driver_.u32ECV5_InitPort(&ctx_, 2, 1), ECV5_E_CORE_NUMBER);
  EXPECT_EQ(driver_.u32ECV5_InitPort(&ctx_, 1, 3), ECV5_E_PORT);
}

}  // namespace
