/*
 * Exercises SoE parameter access and cyclic operation of a simulated Sercos drive through the
 * master's API. A fixture builds a new two-slave bus for each test and brings it to PREOP, with
 * the Sercos drive at station 1001 and a CiA 402 drive at 1002. Blocking transfers run on a second
 * thread while the test thread supplies the cycles they wait for; the asynchronous test cycles and
 * polls by itself. The last test moves on to OP and exchanges process data through registered
 * buffers.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <future>
#include <string>

#include "bus_fixture.h"
#include "ecat_frame.h"

namespace {

using ecm_test::Bus;

ecat_segment::SegmentDescription sercosSegment() {
  ecat_segment::SegmentDescription d;
  std::string error;
  EXPECT_TRUE(ecat_segment::parseDescription(
      R"({"cycleTimeUs":1000,"slaves":[
          {"name":"Servo1","vendorId":1638,"productCode":77,"model":"sercos"},
          {"name":"Axis2","vendorId":1638,"productCode":1026,"model":"cia402"}]})",
      d, error))
      << error;
  return d;
}

// Without cycles from this thread the blocking call would run into its time-out. The loop ends
// once the call has returned.
template <typename F>
ECM_UINT32 withCycles(Bus& bus, F call) {
  auto f = std::async(std::launch::async, call);
  while (f.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready) bus.cycle();
  return f.get();
}

class Soe : public ::testing::Test {
 protected:
  void SetUp() override {
    bus_ = std::make_unique<Bus>(6, sercosSegment());
    ASSERT_EQ(bus_->configure(), ECM_S_OK);
    ASSERT_TRUE(bus_->reach(eECM_State_PREOP));
  }
  // The flags go in as the elements wanted and come back as those delivered, which flagsBack
  // passes on. The vector is cut to the received length, or to nothing after a failure, so old
  // data cannot be mistaken for an answer.
  ECM_UINT32 read(uint16_t idn, uint8_t elements, std::vector<uint8_t>& out, uint8_t* flagsBack = nullptr) {
    rECM_SOE_ELEMENT_FLAGS flags{elements};
    out.assign(256, 0);
    ECM_UINT32 len = 0;
    ECM_UINT32 r = withCycles(*bus_, [&] {
      return u32ECM_SoeRead(6, eECM_AddressType_STATION, 1001, 0, &flags, idn, out.data(), 256, &len, 2000);
    });
    out.resize(ECM_SUCCEEDED(r) ? len : 0);
    if (flagsBack) *flagsBack = flags.u8Flags;
    return r;
  }
  ECM_UINT32 write(uint16_t idn, int32_t value) {
    // 0x40 selects the operation data, the parameter's value.
    rECM_SOE_ELEMENT_FLAGS flags{0x40};
    return withCycles(*bus_, [&] {
      return u32ECM_SoeWrite(6, eECM_AddressType_STATION, 1001, 0, &flags, idn, &value, 4, 2000);
    });
  }
  std::unique_ptr<Bus> bus_;
};

TEST_F(Soe, ElementsOfAParameter) {
  std::vector<uint8_t> v;
  ASSERT_EQ(read(159, 0x40, v), ECM_S_OK);
  ASSERT_EQ(v.size(), 4u);
  EXPECT_EQ(ecat::rd32(v.data()), 100000u);
  ASSERT_EQ(read(159, 0x02, v), ECM_S_OK);  // name: actual length, maximum length, text
  ASSERT_GE(v.size(), 4u);
  // The two lengths take 16 bits each, so the text begins at byte 4.
  EXPECT_EQ(std::string(v.begin() + 4, v.end()), "Monitoring window");
  uint8_t flags = 0;
  ASSERT_EQ(read(159, 0x04 | 0x08 | 0x10 | 0x20, v, &flags), ECM_S_OK);  // attribute, unit, min, max in order
  EXPECT_EQ(flags, 0x3C);
  // The elements come back to back: attribute in bytes 0 to 3, unit in 4 to 11 (two lengths, then
  // "Incr"), minimum in 12 to 15, maximum in 16 to 19.
  ASSERT_EQ(v.size(), 4u + 8u + 4u + 4u);
  EXPECT_EQ(std::string(v.begin() + 8, v.begin() + 12), "Incr");
  EXPECT_EQ(ecat::rd32(v.data() + 16), 10000000u);
}

TEST_F(Soe, WritesWithinLimitsAndErrorCodes) {
  ASSERT_EQ(write(159, 2500), ECM_S_OK);
  std::vector<uint8_t> v;
  ASSERT_EQ(read(159, 0x40, v), ECM_S_OK);
  EXPECT_EQ(ecat::rd32(v.data()), 2500u);
  struct Case {
    const char* name;
    uint16_t idn;
    int32_t value;
  };
  // The maximum of IDN 159 is 10000000, so 20000000 is beyond it.
  const Case cases[] = {{"above max", 159, 20000000}, {"below min", 159, -1}, {"read only", 51, 5}, {"no such IDN", 999, 1}};
  for (const auto& c : cases) EXPECT_EQ(write(c.idn, c.value), ECM_E_SOE_ERROR) << c.name;
  ASSERT_EQ(read(159, 0x40, v), ECM_S_OK);
  EXPECT_EQ(ecat::rd32(v.data()), 2500u);  // refused writes change nothing
  EXPECT_EQ(read(999, 0x40, v), ECM_E_SOE_ERROR);
  // a CiA 402 drive speaks no SoE
  rECM_SOE_ELEMENT_FLAGS flags{0x40};
  uint8_t buf[4];
  ECM_UINT32 len = 0;
  // Called directly, with no cycles running: the refusal has to come without bus traffic, and as a
  // mailbox error instead of a time-out.
  EXPECT_EQ(u32ECM_SoeRead(6, eECM_AddressType_STATION, 1002, 0, &flags, 47, buf, 4, &len, 100), ECM_E_MAILBOX);
}

TEST_F(Soe, AsynchronousReadReturnsElementFlags) {
  ECM_HANDLE h = ECM_INVALID_HANDLE;
  ASSERT_EQ(u32ECM_MbxCreate(6, &h), ECM_S_OK);
  rECM_MBX_SOE_READ_REQ req{};
  req.u32AddressType = 1;
  req.u16Address = 1001;
  req.u8ElementFlags = 0x40;
  // Bit 15 of an IDN selects the product-specific parameters, so this is P-0-0100, sent as 0x8064.
  req.u16Idn = 0x8000 | 100;
  req.u32BufferSize = 2;  // too small for the 4-byte value
  req.u32TimeoutMs = 2000;
  // The descriptor points at req, so the larger buffer size set further down applies to the second
  // request without a new descriptor.
  rECM_MBX_DESCRIPTOR d{ECM_MBX_SOE_READ_REQ, &req, sizeof req};
  ASSERT_EQ(u32ECM_MbxSendRequest(6, h, &d, nullptr, 0), ECM_S_OK);
  uint8_t flags = 0xFF;
  uint8_t buf[8] = {};
  ECM_UINT32 len = 0;
  rECM_MBX_DESCRIPTOR rsp{ECM_MBX_SOE_READ_RSP, &flags, 1};
  ECM_UINT32 r = ECM_E_PENDING;
  // Nothing blocks here: each round runs one cycle and asks again, for at most 100 cycles.
  for (int i = 0; i < 100 && r == ECM_E_PENDING; ++i) {
    bus_->cycle();
    r = u32ECM_MbxReceiveResponse(6, h, &rsp, buf, 2, &len);
  }
  EXPECT_EQ(r, ECM_E_BUFFER_TOO_SMALL);
  // The failed read must overwrite the 0xFF, reporting no element and no length.
  EXPECT_EQ(flags, 0);
  EXPECT_EQ(len, 0u);
  u32ECM_MbxDelete(6, h);
  ASSERT_EQ(u32ECM_MbxCreate(6, &h), ECM_S_OK);
  req.u32BufferSize = 8;
  ASSERT_EQ(u32ECM_MbxSendRequest(6, h, &d, nullptr, 0), ECM_S_OK);
  r = ECM_E_PENDING;
  for (int i = 0; i < 100 && r == ECM_E_PENDING; ++i) {
    bus_->cycle();
    r = u32ECM_MbxReceiveResponse(6, h, &rsp, buf, sizeof buf, &len);
  }
  EXPECT_EQ(r, ECM_S_OK);
  EXPECT_EQ(flags, 0x40);
  EXPECT_EQ(len, 4u);
  EXPECT_EQ(ecat::rd32(buf), 5000u);
  u32ECM_MbxDelete(6, h);
}

TEST_F(Soe, SercosDriveFollowsThePositionCommand) {
  ASSERT_TRUE(bus_->reach(eECM_State_OP));
  // outputs of the Sercos drive first: control word, position command
  struct Io {
    // The images hold both drives: the first 6 bytes each way belong to the Sercos drive, the
    // other 11 and 15 to the CiA 402 drive. That gives the 17 and 21 bytes registered below.
    std::vector<uint8_t> out = std::vector<uint8_t>(6 + 11), in = std::vector<uint8_t>(6 + 15);
    static ECM_UINT32 outReq(void* c, ECM_UINT32, ECM_UINT32, ECM_UINT8** p) {
      *p = static_cast<Io*>(c)->out.data();
      return ECM_S_OK;
    }
    static ECM_UINT32 inReq(void* c, ECM_UINT32, ECM_UINT32, ECM_UINT8** p) {
      *p = static_cast<Io*>(c)->in.data();
      return ECM_S_OK;
    }
    static ECM_UINT32 rel(void*, ECM_UINT32, ECM_UINT32) { return ECM_S_OK; }
  } io;
  // The output buffer serves both output request pairs, the input buffer the input one. The
  // buffers live in io, which must outlast the cycles below.
  rECM_PROCESS_DATA_MEMORY_PROVIDER_EX1 rec{17, 21, &Io::outReq, &Io::rel, &Io::outReq, &Io::rel, &Io::inReq, &Io::rel};
  ASSERT_EQ(u32ECM_RegisterProcessDataMemoryProviderEx1(6, &io, &rec), ECM_S_OK);
  // Bits 15 to 13 set: drive on, enabled and not halted.
  ecat::wr16(io.out.data(), 0xE000);
  for (int i = 0; i < 400; ++i) {
    ecat::wr32(io.out.data() + 2, static_cast<uint32_t>(i * 20));
    bus_->cycle();
  }
  EXPECT_EQ(ecat::rd16(io.in.data()) & 0xC000, 0xC000);
  // The command grows by 20 per cycle to 7980. The tolerance of 100 allows the drive to trail by
  // five cycles.
  EXPECT_NEAR(static_cast<int32_t>(ecat::rd32(io.in.data() + 2)), 399 * 20, 100);
}

}  // namespace
