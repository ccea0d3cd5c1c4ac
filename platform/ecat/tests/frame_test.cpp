/*
 * Builds EtherCAT frames in memory and checks them from both sides: the parser must return what
 * the builder put in, and must refuse frames that were damaged on purpose. The segment tests hand
 * such frames to the simulated slaves, which work on the buffer in place, and then parse that same
 * buffer to read the working counters and data. No socket or master is involved.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "ecat_frame.h"
#include "ecat_segment/segment.h"

namespace {

const uint8_t kBroadcast[6] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
const uint8_t kSrc[6] = {2, 0, 0, 0, 0, 1};

TEST(Frame, BuildsAndParsesDatagramChain) {
  ecat::FrameBuilder fb;
  fb.reset(kBroadcast, kSrc);
  const uint8_t data[3] = {1, 2, 3};
  // The address word holds the slave address in its lower half and the register offset in its
  // upper half: 0x01300003 is read back below as adp 3 and ado 0x0130.
  ASSERT_NE(fb.add(ecat::FPRD, 7, 0x01300003, nullptr, 2), nullptr);
  ASSERT_NE(fb.add(ecat::LWR, 7, 0x00010000, data, 3), nullptr);
  size_t size = fb.finish();
  EXPECT_EQ(size, ecat::kMinFrame);  // padded to the Ethernet minimum
  std::vector<uint8_t> f(fb.bytes(), fb.bytes() + size);
  // The EtherType 0x88A4 is sent high byte first, unlike the little-endian fields inside the
  // EtherCAT part.
  EXPECT_EQ(f[12], 0x88);
  EXPECT_EQ(f[13], 0xA4);
  std::vector<ecat::DatagramView> d;
  ASSERT_EQ(ecat::parseFrame(f.data(), f.size(), d), ecat::ParseResult::Ok);
  ASSERT_EQ(d.size(), 2u);
  EXPECT_EQ(d[0].cmd, ecat::FPRD);
  EXPECT_EQ(d[0].adp(), 3);
  EXPECT_EQ(d[0].ado(), 0x0130);
  EXPECT_EQ(d[1].length, 3);
  EXPECT_EQ(0, std::memcmp(d[1].data, data, 3));
}

TEST(Frame, RefusesDatagramsBeyondTheLargestFrame) {
  ecat::FrameBuilder fb;
  fb.reset(kBroadcast, kSrc);
  // One byte too many is refused, and the builder must stay usable: the next add still finds the
  // whole frame free.
  EXPECT_EQ(fb.add(ecat::LRD, 0, 0, nullptr, static_cast<uint16_t>(ecat::kMaxDatagramData + 1)), nullptr);
  ASSERT_NE(fb.add(ecat::LRD, 0, 0, nullptr, static_cast<uint16_t>(ecat::kMaxDatagramData)), nullptr);
  // Even a datagram without data needs its header and working counter, and the full frame has no
  // room for them.
  EXPECT_EQ(fb.add(ecat::NOP, 0, 0, nullptr, 0), nullptr);
  EXPECT_EQ(fb.finish(), ecat::kMaxFrame);
}

// spoil damages a valid frame in one place; expected is the reason the parser must give for it.
struct Malformed {
  const char* name;
  std::function<void(std::vector<uint8_t>&)> spoil;
  ecat::ParseResult expected;
};

TEST(Frame, MalformedFramesAreRefusedWithoutReadingPastThem) {
  // The offsets follow the frame: the EtherCAT header at 14 and 15, the datagram from 16 on, its
  // length and more flag at 22 and 23. The bytes 0xFF and 0x17 read as 0x17FF, which is type 1
  // with a length of 0x7FF, or 2047, in a frame of 30 bytes.
  const Malformed cases[] = {
      {"short", [](std::vector<uint8_t>& f) { f.resize(15); }, ecat::ParseResult::TooShort},
      {"ethertype", [](std::vector<uint8_t>& f) { f[13] = 0x00; }, ecat::ParseResult::NotEthercat},
      {"frame type", [](std::vector<uint8_t>& f) { f[15] = static_cast<uint8_t>((f[15] & 0x0F) | 0x40); },
       ecat::ParseResult::BadHeader},
      {"ecat length beyond frame", [](std::vector<uint8_t>& f) { f[14] = 0xFF; f[15] = 0x17; }, ecat::ParseResult::BadHeader},
      {"datagram length beyond frame", [](std::vector<uint8_t>& f) { ecat::wr16(&f[16 + 6], 0x7FF); },
       ecat::ParseResult::BadDatagram},
      {"more flag without datagram", [](std::vector<uint8_t>& f) { f[16 + 7] |= 0x80; }, ecat::ParseResult::BadDatagram},
      {"unknown command", [](std::vector<uint8_t>& f) { f[16] = 0x3F; }, ecat::ParseResult::BadDatagram},
  };
  for (const auto& c : cases) {
    ecat::FrameBuilder fb;
    fb.reset(kBroadcast, kSrc);
    fb.add(ecat::BRD, 1, 0x01300000, nullptr, 2);
    size_t size = fb.finish();
    // exactly the bytes the header claims, so that a read past them would be seen by the sanitizer
    std::vector<uint8_t> f(fb.bytes(), fb.bytes() + 16 + ecat::kDatagramHeader + 2 + ecat::kWkcSize);
    (void)size;
    c.spoil(f);
    // The copy gets a block for the spoiled size. After the cut to 15 bytes, f itself still owns
    // its former larger block, where a read past the end would be harder to notice.
    std::vector<uint8_t> exact(f);
    std::vector<ecat::DatagramView> d;
    EXPECT_EQ(ecat::parseFrame(exact.data(), exact.size(), d), c.expected) << c.name;
    // A refused frame must hand out no datagrams, not even those parsed before the fault.
    EXPECT_TRUE(d.empty()) << c.name;
  }
}

TEST(Segment, DropsAndCountsFramesThatAreNotEthercat) {
  ecat_segment::Segment seg(ecat_segment::makeCia402Segment(2));
  std::vector<uint8_t> ip(60, 0);
  // 0x0800 is the EtherType of IPv4.
  ip[12] = 0x08;
  EXPECT_FALSE(seg.processFrame(ip.data(), ip.size()));
  EXPECT_EQ(seg.framesDropped(), 1u);
}

TEST(Segment, WorkingCountersFollowTheDatagramRules) {
  ecat_segment::Segment seg(ecat_segment::makeCia402Segment(3));
  ecat::FrameBuilder fb;
  fb.reset(kBroadcast, kSrc);
  uint8_t station[2] = {0x34, 0x12};
  // Each slave adds one to the address, and the one that receives 0 is addressed. With 0xFFFF the
  // first slave passes on 0, so the second takes the write and has station address 0x1234 from
  // then on.
  fb.add(ecat::APWR, 0, static_cast<uint16_t>(0x10000 - 1) | (0x0010u << 16), station, 2);  // second slave
  fb.add(ecat::BRD, 0, 0x0130u << 16, nullptr, 2);
  // Finds the address written two datagrams earlier, because the datagrams of a frame take effect
  // in order.
  fb.add(ecat::FPRD, 0, 0x1234u | (0x0010u << 16), nullptr, 2);
  fb.add(ecat::FPRD, 0, 0x4321u | (0x0010u << 16), nullptr, 2);
  fb.add(ecat::BWR, 0, 0x0900u << 16, nullptr, 2);
  size_t size = fb.finish();
  std::vector<uint8_t> f(fb.bytes(), fb.bytes() + size);
  // The answers are written into the same buffer, so f is parsed again below.
  ASSERT_TRUE(seg.processFrame(f.data(), f.size()));
  std::vector<ecat::DatagramView> d;
  ASSERT_EQ(ecat::parseFrame(f.data(), f.size(), d), ecat::ParseResult::Ok);
  EXPECT_EQ(d[0].wkc, 1);  // one addressed slave
  EXPECT_EQ(d[1].wkc, 3);  // every slave reads
  EXPECT_EQ(ecat::rd16(d[1].data), 1);  // all in INIT
  EXPECT_EQ(d[2].wkc, 1);
  EXPECT_EQ(ecat::rd16(d[2].data), 0x1234);
  EXPECT_EQ(d[3].wkc, 0);  // nobody has that address
  EXPECT_EQ(d[4].wkc, 3);
  EXPECT_EQ(d[1].adp(), 3);  // incremented by each slave
}

}  // namespace
