// Faults a test injects into the segment from its description or at run
// time, as the master meets them: a slow EEPROM, a refused state change, a
// lost slave, drive faults on a schedule; the mailbox errors of the slaves;
// the read-multiple-write datagrams and the distributed-clock datagram of
// the network information file.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <future>
#include <vector>

#include "bus_fixture.h"
#include "ecat_frame.h"
#include "eni.h"

namespace {

using ecm_test::Bus;

// The call blocks until bus cycles carry its datagrams, so it runs on a second thread while this
// one keeps cycling. The zero wait just polls, so the cycles follow each other without a pause.
// The loop has no limit of its own: it ends when the call returns, at the latest through the
// time-out the caller passes to it.
template <typename F>
auto withCycles(Bus& bus, F call) {
  auto f = std::async(std::launch::async, call);
  while (f.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready) bus.cycle();
  // Hands on the call's result, and rethrows here an exception the call ended with.
  return f.get();
}

TEST(SegmentFaults, ASlowEepromIsReadOnceItIsNoLongerBusy) {
  // Two ways of slowing an EEPROM are covered: the second slave through its description before the
  // bus exists, the first through the segment once the bus is in PREOP. Both must read and write
  // like fast ones.
  auto desc = ecat_segment::makeCia402Segment(2);
  desc.slaves[1].eepromBusyReads = 3;
  Bus bus(4, desc);
  ASSERT_EQ(bus.configure(), ECM_S_OK);
  ASSERT_TRUE(bus.reach(eECM_State_PREOP));
  bus.segment().setEepromBusyReads(0, 2);  // and one made slow at run time
  for (uint16_t station : {1001, 1002}) {
    SCOPED_TRACE(station);
    // Stations count from 1001 in the order of the description, so 1002 gives index 1, the slave
    // that was slow from the start.
    const auto& s = desc.slaves[station - 1001];
    // The filler makes words that the read did not deliver stand out from a real zero.
    std::vector<ECM_UINT16> words(64, 0xEEEE);
    ECM_UINT32 got = 0;
    ASSERT_EQ(withCycles(bus, [&] {
                return u32ECM_ReadSlaveEeprom(4, eECM_AddressType_STATION, station, 0, words.data(), 64, &got, 2000);
              }),
              ECM_S_OK);
    ASSERT_EQ(got, 64u);
    // 32-bit entries lie with their low word first: 0x00010002 would be stored as 0x0002, 0x0001.
    // The cast comes before the shift so that a high word with its top bit set does not overflow a
    // signed int.
    EXPECT_EQ(words[8] | uint32_t(words[9]) << 16, s.vendorId);
    EXPECT_EQ(words[10] | uint32_t(words[11]) << 16, s.productCode);
    EXPECT_EQ(words[14] | uint32_t(words[15]) << 16, s.serial);
    EXPECT_EQ(words[0x18], s.mbxOutStart);
    // This word holds the EEPROM's size in Kibit less one, so 15 means 16 Kibit, or 1024 words.
    // The write below at word 0x300 (768) fits in that.
    EXPECT_EQ(words[0x3E], 15u);
    // The target lies well above the 64 words checked before, so the write leaves the identity and
    // mailbox entries alone. Two different values show a swapped or repeated word.
    const ECM_UINT16 written[2] = {0x5A5A, 0x1234};
    ASSERT_EQ(withCycles(bus, [&] {
                return u32ECM_WriteSlaveEeprom(4, eECM_AddressType_STATION, station, 0x300, written, 2, 2000);
              }),
              ECM_S_OK);
    std::vector<ECM_UINT16> back(2, 0);
    ASSERT_EQ(withCycles(bus, [&] {
                return u32ECM_ReadSlaveEeprom(4, eECM_AddressType_STATION, station, 0x300, back.data(), 2, &got, 2000);
              }),
              ECM_S_OK);
    EXPECT_EQ(back, (std::vector<ECM_UINT16>{0x5A5A, 0x1234}));
  }
}

TEST(SegmentFaults, ASlowEepromShowsBusyAndIgnoresCommandsMeanwhile) {
  auto desc = ecat_segment::makeCia402Segment(1);
  // Two status reads are to show busy before the result appears. The test talks to the EEPROM
  // registers directly, because the library's EEPROM calls would wait out the busy phase and hide
  // it.
  desc.slaves[0].eepromBusyReads = 2;
  Bus bus(5, desc);
  ASSERT_EQ(bus.configure(), ECM_S_OK);
  ASSERT_TRUE(bus.reach(eECM_State_PREOP));
  // Control register and address register are adjacent, so one write from 0x0502 sets both: two
  // bytes of command, then four bytes of word address, low byte first.
  auto write = [&](const std::vector<uint8_t>& bytes) {
    return withCycles(bus, [&] {
      return u32ECM_WriteSlaveRegister(5, eECM_AddressType_STATION, 1001, 0x0502, bytes.data(),
                                       static_cast<ECM_UINT32>(bytes.size()), 2000);
    });
  };
  // Reads 0x0502 to 0x050F in one go: status at offset 0, address at 2, data at 6. A single access
  // matters, since every extra status read would use up one of the busy reads.
  auto status = [&](uint8_t* out) {
    ECM_UINT32 n = 0;
    return withCycles(bus, [&] { return u32ECM_ReadSlaveRegister(5, eECM_AddressType_STATION, 1001, 0x0502, out, 14, &n, 2000); });
  };
  // The bytes 00 01 make the command 0x0100, a read; 08 00 00 00 is the address.
  ASSERT_EQ(write({0x00, 0x01, 0x08, 0x00, 0x00, 0x00}), ECM_S_OK);  // read word 8 (vendor id)
  ASSERT_EQ(write({0x00, 0x01, 0x3E, 0x00, 0x00, 0x00}), ECM_S_OK);  // ignored: still busy
  uint8_t reg[14] = {};
  ASSERT_EQ(status(reg), ECM_S_OK);
  // Bit 15 of the status is the busy flag. With two busy reads configured, it is set in this read
  // and the next and gone in the third.
  EXPECT_EQ(ecat::rd16(reg) & 0x8000, 0x8000);
  ASSERT_EQ(status(reg), ECM_S_OK);
  EXPECT_EQ(ecat::rd16(reg) & 0x8000, 0x8000);
  ASSERT_EQ(status(reg), ECM_S_OK);
  EXPECT_EQ(ecat::rd16(reg) & 0x8000, 0);
  // Address 8 rather than 0x3E proves that the second command was dropped and did not replace the
  // first. The data must then be the vendor id from words 8 and 9.
  EXPECT_EQ(ecat::rd32(reg + 2), 8u);
  EXPECT_EQ(ecat::rd32(reg + 6), desc.slaves[0].vendorId);
}

TEST(SegmentFaults, ASlaveRefusesAStateWithItsAlStatusCode) {
  auto desc = ecat_segment::makeCia402Segment(2);
  // States are coded 1 INIT, 2 PREOP, 4 SAFEOP, 8 OP. The master asks for OP, but the way there
  // leads through SAFEOP, where the second slave stops it.
  desc.slaves[1].refuseState = 4;
  desc.slaves[1].refuseCode = 0x0035;  // invalid sync cycle time
  Bus bus(6, desc);
  ASSERT_EQ(bus.configure(), ECM_S_OK);
  ECM_UINT32 status = 0;
  // Time-out 0 returns without waiting for the change, so the test runs the cycles itself and
  // looks for the error flag in the master status.
  ASSERT_EQ(u32ECM_SetMasterState(6, eECM_State_OP, 0), ECM_S_OK);
  ASSERT_TRUE(bus.cycleUntil([&] {
    u32ECM_GetMasterStatus(6, &status);
    return (status & ECM_STATUS_STATE_ERROR) != 0;
  }));
  // The condition is never true, so this simply runs five more cycles before the slave's status is
  // queried; the false result is expected and dropped.
  bus.cycleUntil([] { return false; }, 5);
  ECM_UINT32 slave = 0;
  ASSERT_EQ(u32ECM_GetSlaveStatus(6, eECM_AddressType_STATION, 1002, &slave), ECM_S_OK);
  // The upper 16 bits of the slave status carry the AL status code.
  EXPECT_EQ(slave >> 16, 0x0035u);
  // refusals set at run time: none, then OP refused with another code
  bus.segment().refuseState(1, 0, 0);
  // With the second slave's refusal lifted, SAFEOP must be reachable again after the earlier
  // failure. It is also the starting point for the next refusal, which concerns only the step to
  // OP.
  ASSERT_TRUE(bus.reach(eECM_State_SAFEOP));
  bus.segment().refuseState(0, 8, 0x001B);  // sync manager watchdog
  ASSERT_EQ(u32ECM_SetMasterState(6, eECM_State_OP, 0), ECM_S_OK);
  ASSERT_TRUE(bus.cycleUntil([&] {
    u32ECM_GetMasterStatus(6, &status);
    return (status & ECM_STATUS_STATE_ERROR) != 0;
  }));
  bus.cycleUntil([] { return false; }, 5);
  ASSERT_EQ(u32ECM_GetSlaveStatus(6, eECM_AddressType_STATION, 1001, &slave), ECM_S_OK);
  EXPECT_EQ(slave >> 16, 0x001Bu);
  // The low four bits are the state, and the mask removes the error flag at bit 4. The refusing
  // slave has stayed in SAFEOP.
  EXPECT_EQ(bus.segment().alStatus(0) & 0x0F, 4);
}

TEST(SegmentFaults, FaultsOnTheScheduleOfTheDescription) {
  // Both drives fail in segment cycle 100 and recover in cycle 150. The checks sit at 90, 120 and
  // 170, with room on either side so that the master has cycles to notice each change.
  ecat_segment::SegmentDescription desc;
  std::string error;
  ASSERT_TRUE(ecat_segment::parseDescription(R"({"cycleTimeUs": 1000, "slaves": [
      {"name": "Drive1", "vendorId": 1638, "productCode": 1026, "faults": [
          {"cycle": 100, "type": "driveFault", "errorCode": 29952}, {"cycle": 150, "type": "clearFault"}]},
      {"name": "Drive2", "vendorId": 1638, "productCode": 1026, "faults": [
          {"cycle": 100, "type": "busLost"}, {"cycle": 150, "type": "busBack"}]}]})",
                                             desc, error))
      << error;
  ASSERT_EQ(desc.slaves[0].faults.size(), 2u);
  Bus bus(7, desc);
  ASSERT_EQ(bus.configure(), ECM_S_OK);
  ASSERT_TRUE(bus.reach(eECM_State_OP));
  // Start-up uses up segment cycles too. If it took 90 or more, the check of the healthy state
  // could fall after the faults, so the test stops here instead.
  ASSERT_LT(bus.segment().cycles(), 90u);
  auto connected = [&] {
    ECM_UINT32 n = 0;
    u32ECM_GetNumConnectedSlaves(7, &n);
    return n;
  };
  // Reads the value from the simulated drive itself, not over the bus, so it also works
  // independently of the master's view.
  auto object = [&](size_t drive, uint16_t index) {
    int64_t v = -1;
    EXPECT_TRUE(bus.segment().driveValue(drive, index, 0, v));
    return v;
  };
  ASSERT_TRUE(bus.cycleUntil([&] { return bus.segment().cycles() >= 90; }));
  EXPECT_EQ(connected(), 2u);
  // The mask keeps bits 0 to 3 and 6 of the statusword. 0x40 is "switch on disabled", the resting
  // state of a drive nobody has enabled; 0x08 is "fault".
  EXPECT_EQ(object(0, 0x6041) & 0x4F, 0x40);
  ASSERT_TRUE(bus.cycleUntil([&] { return bus.segment().cycles() >= 120; }));
  EXPECT_EQ(object(0, 0x6041) & 0x4F, 0x08);
  // 29952 is 0x7500, the code given in the schedule.
  EXPECT_EQ(object(0, 0x603F), 29952);
  // The lost slave is the last one, so the first remains reachable and the count falls from 2 to
  // 1.
  EXPECT_EQ(connected(), 1u);
  ASSERT_TRUE(bus.cycleUntil([&] { return bus.segment().cycles() >= 170; }));
  EXPECT_EQ(connected(), 2u);
  EXPECT_EQ(object(0, 0x6041) & 0x4F, 0x08) << "cleared, the fault waits for its reset";
}

TEST(SegmentFaults, DescriptionKeysAreCheckedAndOptional) {
  struct Case {
    const char* name;
    const char* slave;
    bool ok;
  };
  // Entries 0, 1 and 10 are used again by index after the loop. New cases belong at the end, or
  // those indices must move with them.
  const Case cases[] = {
      {"none of the keys", R"({"vendorId": 1, "productCode": 2})", true},
      {"all of the keys", R"({"vendorId": 1, "productCode": 2, "transitionCycles": 5, "eepromBusyReads": 3,
          "refuseState": 4, "refuseCode": 53, "followingErrorFault": true, "countsPerMillimetre": 1000,
          "errorCodeInput": true, "faults": [{"cycle": 1, "type": "followingError", "counts": 20000}]})", true},
      {"a resolution not a power of ten", R"({"vendorId": 1, "productCode": 2, "countsPerMillimetre": 200})", false},
      {"a resolution beyond a nanometre", R"({"vendorId": 1, "productCode": 2, "countsPerMillimetre": 10000000})",
       false},
      {"no resolution", R"({"vendorId": 1, "productCode": 2, "countsPerMillimetre": 0})", false},
      {"unknown fault", R"({"vendorId": 1, "productCode": 2, "faults": [{"cycle": 1, "type": "fire"}]})", false},
      {"fault without its cycle", R"({"vendorId": 1, "productCode": 2, "faults": [{"type": "busLost"}]})", false},
      {"faults not a list", R"({"vendorId": 1, "productCode": 2, "faults": {"cycle": 1}})", false},
      {"negative cycles", R"({"vendorId": 1, "productCode": 2, "transitionCycles": -1})", false},
      {"error code beyond 16 bits", R"({"vendorId": 1, "productCode": 2, "faults": [
          {"cycle": 1, "type": "driveFault", "errorCode": 65536}]})", false},
      {"a Sercos drive's resolution and a stop", R"({"vendorId": 1, "productCode": 2, "model": "sercos",
          "positionResolution": 360000, "hardStop": 100000})", true},
      {"no Sercos resolution", R"({"vendorId": 1, "productCode": 2, "model": "sercos", "positionResolution": 0})",
       false},
      {"a stop that is no position", R"({"vendorId": 1, "productCode": 2, "hardStop": "far"})", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ecat_segment::SegmentDescription d;
    std::string error;
    // Each entry is one slave object, wrapped here into a complete description with a single
    // slave.
    EXPECT_EQ(ecat_segment::parseDescription(std::string(R"({"slaves": [)") + c.slave + "]}", d, error), c.ok) << error;
    // The error text has to agree with the result: empty on success, filled on refusal.
    if (c.ok) EXPECT_TRUE(error.empty()) << error;
    else EXPECT_FALSE(error.empty());
  }
  ecat_segment::SegmentDescription d;
  std::string error;
  ASSERT_TRUE(ecat_segment::parseDescription(std::string(R"({"slaves": [)") + cases[1].slave + "]}", d, error));
  const auto& s = d.slaves[0];
  EXPECT_EQ(s.transitionCycles, 5u);
  EXPECT_EQ(s.eepromBusyReads, 3u);
  EXPECT_EQ(s.refuseCode, 53u);
  EXPECT_TRUE(s.followingErrorFault);
  ASSERT_EQ(s.faults.size(), 1u);
  EXPECT_EQ(s.faults[0].kind, ecat_segment::ScheduledFault::Kind::FollowingError);
  EXPECT_EQ(s.faults[0].counts, 20000);
  // A micrometre per count in all three SI units, the error code the last input.
  for (uint16_t index : {0x60A8, 0x60A9, 0x60AA}) {
    // Objects are keyed by index times 256 plus subindex, so 0x60A8 subindex 0 is 0x60A800. The
    // value's bytes run from lowest to highest, which puts the unit's exponent in byte 3 and its
    // numerator in byte 2.
    const auto& unit = s.objects.at((uint32_t{index} << 8)).value;
    // 0xFA is -6 as a signed byte. 1000 counts per millimetre make one count 10^-6 of a metre, and
    // 0x01 in the byte below stands for the metre.
    EXPECT_EQ(unit[3], 0xFA) << std::hex << index;
    EXPECT_EQ(unit[2], 0x01) << std::hex << index;
  }
  // Velocity also has a denominator, 0x03 for the second.
  EXPECT_EQ(s.objects.at(uint32_t{0x60A9} << 8).value[1], 0x03);
  ASSERT_FALSE(s.inputs.empty());
  EXPECT_EQ(s.inputs.back().index, 0x603F);
  EXPECT_EQ(s.inputs.back().bits, 16);
  ecat_segment::SegmentDescription plain;
  ASSERT_TRUE(ecat_segment::parseDescription(std::string(R"({"slaves": [)") + cases[0].slave + "]}", plain, error));
  // Without the key the exponent is 0xFD, or -3: a thousandth of a metre per count. The error code
  // is likewise missing from the inputs unless asked for.
  EXPECT_EQ(plain.slaves[0].objects.at(uint32_t{0x60A8} << 8).value[3], 0xFD);
  EXPECT_NE(plain.slaves[0].inputs.back().index, 0x603F);
  EXPECT_FALSE(plain.slaves[0].hardStop);
  ecat_segment::SegmentDescription sercos;
  ASSERT_TRUE(ecat_segment::parseDescription(std::string(R"({"slaves": [)") + cases[10].slave + "]}", sercos, error));
  EXPECT_TRUE(sercos.slaves[0].hardStop);
  EXPECT_EQ(sercos.slaves[0].hardStopPosition, 100000);
  // A Sercos parameter uses the same key scheme with its IDN as the index, here 79. 360000 is
  // 0x00057E40, stored low byte first.
  EXPECT_EQ(sercos.slaves[0].objects.at(uint32_t{79} << 8).value, (std::vector<uint8_t>{0x40, 0x7E, 0x05, 0x00}));
}

// Mailbox messages written straight into a drive's mailbox and the error
// each gets back.
TEST(SegmentFaults, MailboxErrorCodes) {
  auto desc = ecat_segment::makeCia402Segment(1);
  Bus bus(8, desc);
  ASSERT_EQ(bus.configure(), ECM_S_OK);
  ASSERT_TRUE(bus.reach(eECM_State_PREOP));
  const auto& s = desc.slaves[0];
  struct Case {
    const char* name;
    uint16_t length;  // in the header
    uint8_t type;
    std::vector<uint8_t> payload;
    uint16_t code;
  };
  // The first three rows are wrong in the header or in how much of the message it announces. The
  // fourth is well formed but its CoE header, 0x5000, names service 5 in the top four bits; the
  // fifth carries protocol type 5, SoE, which this drive does not speak.
  const Case cases[] = {
      {"length beyond the mailbox", 200, 3, {}, 0x0008},
      {"length zero", 0, 3, {}, 0x0008},
      {"shorter than the CoE header", 2, 3, {0x00, 0x20}, 0x0006},
      {"CoE service not supported", 10, 3, {0x00, 0x50, 0x40, 0x00, 0x10, 0x00, 0, 0, 0, 0}, 0x0004},
      {"protocol not supported", 4, 5, {1, 0, 0, 0}, 0x0002},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The write covers the whole mailbox, because a slave takes a message as complete when the
    // last byte of the mailbox area is written. The unused rest stays zero.
    std::vector<uint8_t> mbx(s.mbxOutSize, 0);
    // The length comes from the table and not from the payload, so a case can announce 200 bytes
    // and send none.
    ecat::wr16(mbx.data(), c.length);
    // Byte 5 holds the protocol type in its low four bits and the message counter, here 1, above
    // them.
    mbx[5] = static_cast<uint8_t>(c.type | (1 << 4));
    std::copy(c.payload.begin(), c.payload.end(), mbx.begin() + 6);
    ASSERT_EQ(withCycles(bus, [&] {
                return u32ECM_WriteSlaveRegister(8, eECM_AddressType_STATION, 1001, s.mbxOutStart, mbx.data(),
                                                 static_cast<ECM_UINT32>(mbx.size()), 2000);
              }),
              ECM_S_OK);
    // Reading up to the last byte empties the slave's mailbox, which leaves it free for the answer
    // of the next case.
    std::vector<uint8_t> answer(s.mbxInSize, 0);
    ECM_UINT32 n = 0;
    ASSERT_EQ(withCycles(bus, [&] {
                return u32ECM_ReadSlaveRegister(8, eECM_AddressType_STATION, 1001, s.mbxInStart, answer.data(),
                                                static_cast<ECM_UINT32>(answer.size()), &n, 2000);
              }),
              ECM_S_OK);
    // Type 0 in the header marks an error message. Its body follows the six header bytes: first
    // the word 1 for an error reply, then the code.
    EXPECT_EQ(answer[5] & 0x0F, 0) << "a mailbox error";
    EXPECT_EQ(ecat::rd16(answer.data() + 6), 1);
    EXPECT_EQ(ecat::rd16(answer.data() + 8), c.code);
  }
}

// ---- read multiple write -----------------------------------------------------

class Wire {
 public:
  // Feeds frames to a segment without a master, so that a test sees the working counter and data
  // of a single datagram. Station addresses must be set first because the FPRD and FRMW datagrams
  // used later depend on them.
  explicit Wire(const ecat_segment::SegmentDescription& d) : segment(d) {
    // stations 1001.. by position
    for (uint16_t i = 0; i < segment.slaveCount(); ++i) {
      uint8_t station[2];
      ecat::wr16(station, static_cast<uint16_t>(1001 + i));
      // Each slave adds one to the address as the frame passes, and the one that receives 0 takes
      // the datagram. Position 0 therefore needs 0x0000 (0x10000 cut to 16 bits) and position 1
      // needs 0xFFFF.
      send(ecat::APWR, static_cast<uint16_t>(0x10000 - i), 0x0010, station, 2);
    }
  }
  // one datagram in its own frame; returns its working counter and data
  uint16_t send(uint8_t cmd, uint16_t adp, uint16_t ado, uint8_t* data, uint16_t length) {
    const uint8_t mac[6] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    ecat::FrameBuilder fb;
    fb.reset(mac, mac);
    // The slave address goes in the low half and the register in the high half: station 1002 and
    // register 0x092C give 0x092C03EA.
    uint8_t* d = fb.add(cmd, 1, static_cast<uint32_t>(adp) | (static_cast<uint32_t>(ado) << 16), data, length);
    EXPECT_NE(d, nullptr);
    const size_t size = fb.finish();
    // The segment works on the frame in place, so the same buffer is parsed afterwards for the
    // result.
    EXPECT_TRUE(segment.processFrame(fb.bytes(), size));
    std::vector<ecat::DatagramView> views;
    EXPECT_EQ(ecat::parseFrame(fb.bytes(), size, views), ecat::ParseResult::Ok);
    // The buffer passed in is also the output: what the datagram holds after its way through the
    // slaves overwrites what was sent.
    std::memcpy(data, views.at(0).data, length);
    return views.at(0).wkc;
  }
  // Reads the register for the difference between the slave's system time and the last time
  // written to it. A counter of 1 confirms that the station answered.
  uint32_t timeDifference(uint16_t station) {
    uint8_t v[4] = {};
    EXPECT_EQ(send(ecat::FPRD, station, 0x092C, v, 4), 1);
    return ecat::rd32(v);
  }
  ecat_segment::Segment segment;
};

// Distributed clocks count nanoseconds from the start of 2000; 946684800 is the number of seconds
// from 1970 to then.
uint64_t nowSince2000() {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  return static_cast<uint64_t>(ts.tv_sec - 946684800) * 1000000000ull + static_cast<uint64_t>(ts.tv_nsec);
}

TEST(SegmentFaults, ReadMultipleWriteReadsOneSlaveAndWritesTheOthers) {
  auto desc = ecat_segment::makeCia402Segment(3);
  for (auto& s : desc.slaves) s.dc = true;
  struct Case {
    const char* name;
    uint8_t cmd;
    uint16_t adp;  // the second slave
  };
  // 0xFFFF becomes 0 after passing the first slave, so the second one does the reading, the same
  // slave that station 1002 names.
  const Case cases[] = {{"auto increment", ecat::ARMW, 0xFFFF}, {"configured address", ecat::FRMW, 1002}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A new segment for each case, so time differences left by the first datagram cannot satisfy
    // the checks of the second.
    Wire wire(desc);
    uint8_t data[8] = {};
    const uint64_t before = nowSince2000();
    EXPECT_EQ(wire.send(c.cmd, c.adp, 0x0910, data, 8), 3) << "one read and two writes";
    uint64_t time = 0;
    for (int i = 0; i < 8; ++i) time |= static_cast<uint64_t>(data[i]) << (8 * i);
    EXPECT_GE(time, before) << "the second slave's system time";
    EXPECT_LT(time - before, 1000000000ull);
    // the third slave got that time, the first what the datagram held before
    EXPECT_LT(wire.timeDifference(1003), 1000000000u);
    // The first slave was passed before the read took place and was written the initial zeros. Its
    // distance to the present is decades in nanoseconds, far more than 31 bits hold, so the
    // register shows its largest magnitude.
    EXPECT_EQ(wire.timeDifference(1001), 0x7FFFFFFFu);
    EXPECT_EQ(wire.timeDifference(1002), 0u) << "the reading slave is not written";
  }
}

TEST(SegmentFaults, TheMasterDistributesTheReferenceTimeWhereItsNetworkFileSays) {
  auto desc = ecat_segment::makeCia402Segment(3);
  // The first slave stays without a DC unit, so the reference clock is not simply the first slave
  // on the bus and its address has to be worked out.
  desc.slaves[1].dc = true;
  desc.slaves[2].dc = true;
  const std::string eni = ecat_segment::generateEni(desc);
  ecm::EniConfig cfg;
  std::string error;
  ASSERT_TRUE(ecm::parseEni(eni.data(), eni.size(), cfg, error)) << error;
  ASSERT_FALSE(cfg.frames.empty());
  const auto& dc = cfg.frames[0].cmds.at(0);
  EXPECT_EQ(dc.cmd, ecat::ARMW);
  EXPECT_EQ(dc.address, 0xFFFFu | (0x0910u << 16)) << "the first DC slave, the reference clock";
  // The expected working counter covers all three slaves, the one without a DC unit included. The
  // run below confirms it by ending without working counter errors.
  EXPECT_EQ(dc.cnt, 3u);
  // without distributed clocks there is none
  const std::string plain = ecat_segment::generateEni(ecat_segment::makeCia402Segment(3));
  ecm::EniConfig noDc;
  ASSERT_TRUE(ecm::parseEni(plain.data(), plain.size(), noDc, error)) << error;
  for (const auto& f : noDc.frames)
    for (const auto& c : f.cmds) EXPECT_NE(c.cmd, ecat::ARMW);

  Bus bus(9, desc);
  ASSERT_EQ(bus.configure(), ECM_S_OK);
  ASSERT_TRUE(bus.reach(eECM_State_OP));
  for (int i = 0; i < 20; ++i) bus.cycle();
  rECM_FRAME_STATISTICS stats{};
  ASSERT_EQ(u32ECM_GetFrameStatistics(9, &stats), ECM_S_OK);
  EXPECT_EQ(stats.u32WkcErrors, 0u);
  // Were the first read to leave this filler in place, the masked value would be 0x6EEEEEEE, about
  // 1.86 s, and the limit of 0.1 s below would fail.
  uint8_t v[4] = {0xEE, 0xEE, 0xEE, 0xEE};
  ECM_UINT32 n = 0;
  auto difference = [&](uint16_t station) {
    withCycles(bus, [&] { return u32ECM_ReadSlaveRegister(9, eECM_AddressType_STATION, station, 0x092C, v, 4, &n, 2000); });
    return ecat::rd32(v);
  };
  const uint32_t follower = difference(1003);
  EXPECT_NE(follower, 0u) << "written with the reference's time";
  // Bit 31 is the sign of the difference and is masked off, leaving the magnitude in nanoseconds.
  EXPECT_LT(follower & 0x7FFFFFFF, 100000000u);
  EXPECT_EQ(difference(1002), 0u);
  EXPECT_EQ(difference(1001), 0u) << "no DC unit";
}

}  // namespace

namespace {

TEST(SegmentFaults, TheTestAidsAsTextCommands) {
  ecat_segment::Segment segment(ecat_segment::makeCia402Segment(2));
  struct Case {
    const char* line;
    bool ok;
  };
  // With two slaves, drive 2 is out of range. Other rows probe the limits: 0x10000 exceeds 16
  // bits, 16 is past the highest state code, and 18446744073709551616 is 2^64, which must be
  // refused and not wrap round to drive 0. Extra blanks are allowed, missing or surplus arguments
  // are not.
  const Case cases[] = {
      {"fault 1 0x2310", true},     {"clear 1", true},          {"lag 0 20000", true},
      {"lost 1", true},             {"back 1", true},           {"eeprom 0 3", true},
      {"refuse 1 4 0x0035", true},  {"  fault   0   12  ", true},
      {"fault 2 1", false},         {"fault 1 0x10000", false}, {"fault 1", false},
      {"fault 1 1 1", false},       {"lag 0 -5", false},        {"refuse 0 16 1", false},
      {"clear one", false},         {"clear 1x", false},        {"explode 0", false},
      {"", false},                  {"lost 18446744073709551616", false},
      {"slow 1 5", true},           {"slow 0 0", true},         {"slow 1", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    std::string error;
    EXPECT_EQ(segment.control(c.line, error), c.ok) << error;
    EXPECT_EQ(error.empty(), c.ok);
  }
  std::string error;
  // An overlong line must be refused as well.
  EXPECT_FALSE(segment.control(std::string(300, 'x'), error));
}

TEST(SegmentFaults, ALineCommandFaultsTheDriveAsTheTestAidDoes) {
  auto desc = ecat_segment::makeCia402Segment(2);
  Bus bus(4, desc);
  ASSERT_EQ(bus.configure(), ECM_S_OK);
  ASSERT_TRUE(bus.reach(eECM_State_OP));
  std::string error;
  ASSERT_TRUE(bus.segment().control("fault 1 0x7500", error)) << error;
  auto statusword = [&](size_t drive) {
    int64_t v = 0;
    EXPECT_TRUE(bus.segment().driveValue(drive, 0x6041, 0, v));
    return v & 0x4F;
  };
  // The drive takes the fault while cycles run, so the test allows it up to 20. The other drive
  // must stay in its resting state, which shows that the command's number selects one drive.
  ASSERT_TRUE(bus.cycleUntil([&] { return statusword(1) == 0x08; }, 20));
  EXPECT_EQ(statusword(0), 0x40);
  int64_t code = 0;
  ASSERT_TRUE(bus.segment().driveValue(1, 0x603F, 0, code));
  EXPECT_EQ(code & 0xFFFF, 0x7500);
  ASSERT_TRUE(bus.segment().control("lost 0", error)) << error;
  ECM_UINT32 n = 0;
  // Here the first slave is lost and the one behind it must still be counted. The count is looked
  // at only if the query succeeded, since n keeps its old value otherwise.
  ASSERT_TRUE(bus.cycleUntil([&] { return u32ECM_GetNumConnectedSlaves(4, &n) == ECM_S_OK && n == 1; }, 50));
  ASSERT_TRUE(bus.segment().control("back 0", error)) << error;
  ASSERT_TRUE(bus.cycleUntil([&] { return u32ECM_GetNumConnectedSlaves(4, &n) == ECM_S_OK && n == 2; }, 50));
}

}  // namespace
