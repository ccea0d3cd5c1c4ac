// The simulated drives' referencing, absolute-position and positive-stop
// behaviour as the axis profile drives it: CiA 402 homing mode 6 over the
// process data with its objects written by SDO, Sercos procedure commands
// over SoE with their data status.
#include <gtest/gtest.h>

#include <cstdlib>
#include <future>
#include <optional>
#include <vector>

#include "bus_fixture.h"
#include "ecat_frame.h"

namespace {

using ecm_test::Bus;

template <typename F>
ECM_UINT32 withCycles(Bus& bus, F call) {
  auto f = std::async(std::launch::async, call);
  while (f.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready) bus.cycle();
  return f.get();
}

struct Io {
  std::vector<uint8_t> out, in;
  static ECM_UINT32 outReq(void* c, ECM_UINT32, ECM_UINT32, ECM_UINT8** p) {
    *p = static_cast<Io*>(c)->out.data();
    return ECM_S_OK;
  }
  static ECM_UINT32 inReq(void* c, ECM_UINT32, ECM_UINT32, ECM_UINT8** p) {
    *p = static_cast<Io*>(c)->in.data();
    return ECM_S_OK;
  }
  static ECM_UINT32 rel(void*, ECM_UINT32, ECM_UINT32) { return ECM_S_OK; }
  void attach(uint32_t number) {
    rECM_PROCESS_DATA_MEMORY_PROVIDER_EX1 rec{static_cast<ECM_UINT32>(out.size()), static_cast<ECM_UINT32>(in.size()),
                                              &outReq, &rel, &outReq, &rel, &inReq, &rel};
    ASSERT_EQ(u32ECM_RegisterProcessDataMemoryProviderEx1(number, this, &rec), ECM_S_OK);
  }
};

// ---- CiA 402 ----------------------------------------------------------------

constexpr uint32_t kCia = 8;

class Cia402Homing : public ::testing::Test {
 protected:
  void SetUp() override {
    auto desc = ecat_segment::makeCia402Segment(1);
    desc.slaves[0].homingCycles = 10;
    bus_ = std::make_unique<Bus>(kCia, desc);
    ASSERT_EQ(bus_->configure(), ECM_S_OK);
    io_.out.assign(11, 0);
    io_.in.assign(15, 0);
    io_.attach(kCia);
    ASSERT_TRUE(bus_->reach(eECM_State_OP));
    for (uint16_t cw : {0x0006, 0x0007, 0x000F}) run(cw, 0, 8, 3);
    ASSERT_EQ(statusword() & 0x006F, 0x0027);
  }
  // outputs: control word, target position, target velocity, mode; inputs:
  // status word, position, velocity, mode display, following error
  void run(uint16_t cw, int32_t target, int8_t mode, int cycles) {
    for (int i = 0; i < cycles; ++i) {
      ecat::wr16(&io_.out[0], cw);
      ecat::wr32(&io_.out[2], static_cast<uint32_t>(target));
      io_.out[10] = static_cast<uint8_t>(mode);
      bus_->cycle();
    }
  }
  uint16_t statusword() const { return ecat::rd16(&io_.in[0]); }
  int32_t position() const { return static_cast<int32_t>(ecat::rd32(&io_.in[2])); }
  int8_t modeDisplay() const { return static_cast<int8_t>(io_.in[10]); }
  ECM_UINT32 sdo(uint16_t index, uint8_t sub, int64_t value, uint32_t bytes) {
    return withCycles(*bus_, [&] {
      return u32ECM_CoeSdoDownload(kCia, eECM_AddressType_STATION, 1001, index, sub, 0, &value, bytes, 2000);
    });
  }
  std::unique_ptr<Bus> bus_;
  Io io_;
};

TEST_F(Cia402Homing, HomingOnTheCurrentPositionByMethodAndStartBit) {
  struct Case {
    const char* name;
    int64_t method;
    int32_t offset;
    int32_t reference;    // 0x2034:01
    int startCycles;      // cycles with bit 4 set before it drops
    uint16_t homingBits;  // bits 10, 12, 13 at the end
    std::optional<int32_t> position;
  };
  const Case cases[] = {
      {"method 37 takes the home offset", 37, 1200, 0, 40, 0x1400, 1200},
      {"method 35 adds the series' reference value", 35, 100, 50, 40, 0x1400, 150},
      {"unsupported method", 1, 1200, 0, 40, 0x2000, std::nullopt},
      {"start bit dropped while running", 37, 1200, 0, 3, 0x0400, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    run(0x000F, 500, 8, 30);  // somewhere away from every offset
    const int32_t before = position();
    ASSERT_NEAR(before, 500, 1);
    ASSERT_EQ(sdo(0x6098, 0, c.method, 1), ECM_S_OK);
    ASSERT_EQ(sdo(0x607C, 0, c.offset, 4), ECM_S_OK);
    ASSERT_EQ(sdo(0x2034, 1, c.reference, 4), ECM_S_OK);
    run(0x000F, before, 6, 4);
    ASSERT_EQ(modeDisplay(), 6);
    run(0x001F, before, 6, 3);
    const uint16_t running = c.homingBits == 0x2000 ? 0x2000 : 0;  // an unsupported method fails at once
    EXPECT_EQ(statusword() & 0x3400, running) << std::hex << statusword() << " (running)";
    run(0x001F, before, 6, c.startCycles - 3);
    run(0x000F, before, 6, 4);
    EXPECT_EQ(statusword() & 0x3400, c.homingBits) << std::hex << statusword();
    EXPECT_EQ(position(), c.position.value_or(before));
    // back in cyclic position mode the drive stays where homing left it
    const int32_t homed = position();
    run(0x000F, homed, 8, 10);
    EXPECT_EQ(position(), homed);
    EXPECT_EQ(statusword() & 0x006F, 0x0027);
    EXPECT_EQ(statusword() & 0x1000, 0x1000) << "follows the command value again";
  }
}

TEST_F(Cia402Homing, ANewStartClearsHomingAttainedUntilItEndsAgain) {
  ASSERT_EQ(sdo(0x607C, 0, 300, 4), ECM_S_OK);
  run(0x000F, 0, 6, 4);
  run(0x001F, 0, 6, 20);
  ASSERT_EQ(statusword() & 0x3400, 0x1400);
  run(0x000F, 0, 6, 3);
  EXPECT_EQ(statusword() & 0x3400, 0x1400);  // attained stays while in mode 6
  ASSERT_EQ(sdo(0x607C, 0, -40, 4), ECM_S_OK);
  run(0x001F, 0, 6, 3);
  EXPECT_EQ(statusword() & 0x1000, 0);
  run(0x001F, 0, 6, 20);
  EXPECT_EQ(statusword() & 0x3400, 0x1400);
  EXPECT_EQ(position(), -40);
  // homing needs operation enabled: switched on only, a start does nothing
  run(0x0007, 0, 6, 3);
  run(0x0017, 0, 6, 20);
  EXPECT_EQ(statusword() & 0x3400, 0);
  EXPECT_EQ(position(), -40);
}

// Cyclic synchronous torque over the process data: the torque the drive
// gives, bounded by its max torque, and the speed held at a limit.
class Cia402Torque : public ::testing::Test {
 protected:
  void SetUp() override {
    // the torque objects enter the process data with the flag
    ecat_segment::SegmentDescription d;
    std::string error;
    ASSERT_TRUE(ecat_segment::parseDescription(
        R"({"cycleTimeUs":1000,"slaves":[{"name":"Drive1","vendorId":1638,"productCode":1026,"torqueProcessData":true}]})",
        d, error))
        << error;
    d.slaves[0].maxAccel = 1000000;
    bus_ = std::make_unique<Bus>(kCia, d);
    ASSERT_EQ(bus_->configure(), ECM_S_OK);
    io_.out.assign(21, 0);
    io_.in.assign(19, 0);
    io_.attach(kCia);
    ASSERT_TRUE(bus_->reach(eECM_State_OP));
    for (uint16_t cw : {0x0006, 0x0007, 0x000F}) run(cw, 8, 0, 0, 0, 3);
    ASSERT_EQ(statusword() & 0x006F, 0x0027);
  }
  // outputs: control word, target position, target velocity, mode, target
  // torque, positive and negative speed limit; inputs: status word,
  // position, velocity, mode display, following error, torque, limit status
  void run(uint16_t cw, int8_t mode, int16_t torque, int32_t high, int32_t low, int cycles) {
    for (int i = 0; i < cycles; ++i) {
      ecat::wr16(&io_.out[0], cw);
      ecat::wr32(&io_.out[2], static_cast<uint32_t>(position()));
      io_.out[10] = static_cast<uint8_t>(mode);
      ecat::wr16(&io_.out[11], static_cast<uint16_t>(torque));
      ecat::wr32(&io_.out[13], static_cast<uint32_t>(high));
      ecat::wr32(&io_.out[17], static_cast<uint32_t>(low));
      bus_->cycle();
    }
  }
  uint16_t statusword() const { return ecat::rd16(&io_.in[0]); }
  int32_t position() const { return static_cast<int32_t>(ecat::rd32(&io_.in[2])); }
  int32_t velocity() const { return static_cast<int32_t>(ecat::rd32(&io_.in[6])); }
  int8_t modeDisplay() const { return static_cast<int8_t>(io_.in[10]); }
  int16_t torque() const { return static_cast<int16_t>(ecat::rd16(&io_.in[15])); }
  uint16_t limitStatus() const { return ecat::rd16(&io_.in[17]); }
  std::unique_ptr<Bus> bus_;
  Io io_;
};

TEST_F(Cia402Torque, TheDriveGivesTheTargetTorqueWithinItsLimits) {
  struct Case {
    const char* name;
    int16_t target;
    int32_t high, low;
    int16_t torque;       // actual torque
    int32_t velocity;     // after 20 cycles of 1 ms, counts/s
    uint16_t limited;
  };
  const Case cases[] = {
      // the rated torque accelerates at 10^6 counts/s^2: 1000 counts/s a cycle
      {"half the rated torque", 500, 100000, -100000, 500, 10000, 0},
      {"bounded by the max torque 0x6072", 5000, 1000000, -1000000, 3000, 60000, 0},
      {"negative torque", -250, 100000, -100000, -250, -5000, 0},
      {"the speed held at the positive limit", 1000, 4000, -4000, 1000, 4000, 1},
      {"the speed held at the negative limit", -1000, 4000, -3000, -1000, -3000, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    run(0x000F, 9, 0, 0, 0, 200);  // standing in cyclic velocity mode
    ASSERT_EQ(velocity(), 0);
    run(0x000F, 10, c.target, c.high, c.low, 20);
    EXPECT_EQ(modeDisplay(), 10);
    EXPECT_EQ(statusword() & 0x106F, 0x1027) << std::hex << statusword();
    EXPECT_EQ(torque(), c.torque);
    // the outputs reach the drive a cycle or two after they are written
    EXPECT_NEAR(velocity(), c.velocity, std::abs(c.velocity) / 10);
    EXPECT_EQ(limitStatus(), c.limited);
  }
  // out of torque mode the motor gives no torque
  run(0x000F, 9, 500, 100000, -100000, 4);
  EXPECT_EQ(torque(), 0);
  EXPECT_EQ(limitStatus(), 0);
}

// The home switch of the digital inputs, on while the drive stands in its
// range, and its bits named in the network information.
TEST(Cia402ReferenceSwitch, TheHomeSwitchIsOnInItsRange) {
  ecat_segment::SegmentDescription d;
  std::string error;
  ASSERT_TRUE(ecat_segment::parseDescription(
      R"({"cycleTimeUs":1000,"slaves":[{"name":"Drive1","vendorId":1638,"productCode":1026,"referenceSwitch":[100,200]}]})",
      d, error))
      << error;
  const std::string eni = ecat_segment::generateEni(d);
  // inputs: status word, position, velocity, mode display, following
  // error, then the digital inputs at byte 15
  EXPECT_NE(eni.find("<Name>Drive1.Home switch</Name>\n          <DataType>BOOL</DataType>\n          <BitSize>1</BitSize>\n"
                     "          <BitOffs>122</BitOffs>"),
            std::string::npos)
      << eni;
  EXPECT_NE(eni.find("<Name>Drive1.Positive limit switch</Name>"), std::string::npos);
  EXPECT_NE(eni.find("<Name>Drive1.Negative limit switch</Name>"), std::string::npos);
  std::string bad;
  EXPECT_FALSE(ecat_segment::parseDescription(
      R"({"slaves":[{"name":"Drive1","vendorId":1,"productCode":2,"referenceSwitch":[200,100]}]})", d, bad));
  EXPECT_NE(bad.find("referenceSwitch"), std::string::npos) << bad;

  ASSERT_TRUE(ecat_segment::parseDescription(
      R"({"cycleTimeUs":1000,"slaves":[{"name":"Drive1","vendorId":1638,"productCode":1026,"referenceSwitch":[100,200]}]})",
      d, error));
  Bus bus(kCia, d);
  ASSERT_EQ(bus.configure(), ECM_S_OK);
  Io io;
  io.out.assign(11, 0);
  io.in.assign(19, 0);
  io.attach(kCia);
  ASSERT_TRUE(bus.reach(eECM_State_OP));
  const auto run = [&](uint16_t cw, int32_t target, int cycles) {
    for (int i = 0; i < cycles; ++i) {
      ecat::wr16(&io.out[0], cw);
      ecat::wr32(&io.out[2], static_cast<uint32_t>(target));
      io.out[10] = 8;
      bus.cycle();
    }
  };
  for (uint16_t cw : {0x0006, 0x0007, 0x000F}) run(cw, 0, 3);
  struct Case {
    int32_t position;
    uint32_t inputs;
  };
  for (const Case& c : {Case{0, 0}, Case{99, 0}, Case{100, 4}, Case{150, 4}, Case{200, 4}, Case{201, 0}, Case{-150, 0}}) {
    SCOPED_TRACE(c.position);
    run(0x000F, c.position, 30);
    ASSERT_EQ(static_cast<int32_t>(ecat::rd32(&io.in[2])), c.position);
    EXPECT_EQ(ecat::rd32(&io.in[15]), c.inputs);
  }
}

// The touch probe: armed by its function word, it stores the position where
// the probe input switched, the first edge or every one, and counts the
// edges since it was armed; status, positions and counters come in the
// inputs.
TEST(Cia402TouchProbe, TheArmedProbeStoresTheEdgesOfItsInput) {
  ecat_segment::SegmentDescription d;
  std::string error;
  ASSERT_TRUE(ecat_segment::parseDescription(
      R"({"cycleTimeUs":1000,"slaves":[{"name":"Drive1","vendorId":1638,"productCode":1026,"touchProbe":[100,200]}]})",
      d, error))
      << error;
  std::string bad;
  EXPECT_FALSE(ecat_segment::parseDescription(
      R"({"slaves":[{"name":"Drive1","vendorId":1,"productCode":2,"touchProbe":[200,100]}]})", d, bad));
  EXPECT_NE(bad.find("touchProbe"), std::string::npos) << bad;
  ASSERT_TRUE(ecat_segment::parseDescription(
      R"({"cycleTimeUs":1000,"slaves":[{"name":"Drive1","vendorId":1638,"productCode":1026,"touchProbe":[100,200]}]})",
      d, error));
  // inputs: status word, position, velocity, mode display, following
  // error, then the probe status at byte 15, the four edge positions from
  // byte 17 and the four counters from byte 33
  const std::string eni = ecat_segment::generateEni(d);
  EXPECT_NE(eni.find("<Name>Drive1.Touch probe status</Name>\n          <DataType>UINT</DataType>\n          "
                     "<BitSize>16</BitSize>\n          <BitOffs>120</BitOffs>"),
            std::string::npos)
      << eni;
  Bus bus(kCia, d);
  ASSERT_EQ(bus.configure(), ECM_S_OK);
  Io io;
  io.out.assign(11, 0);
  io.in.assign(41, 0);
  io.attach(kCia);
  ASSERT_TRUE(bus.reach(eECM_State_OP));
  const auto run = [&](uint16_t cw, int32_t target, int cycles) {
    for (int i = 0; i < cycles; ++i) {
      ecat::wr16(&io.out[0], cw);
      ecat::wr32(&io.out[2], static_cast<uint32_t>(target));
      io.out[10] = 8;
      bus.cycle();
    }
  };
  const auto function = [&](uint16_t word) {
    ECM_UINT16 value = word;
    return withCycles(bus, [&] {
      return u32ECM_CoeSdoDownload(kCia, eECM_AddressType_STATION, 1001, 0x60B8, 0, 0, &value, 2, 2000);
    });
  };
  for (uint16_t cw : {0x0006, 0x0007, 0x000F}) run(cw, 0, 3);
  struct Step {
    const char* what;
    int32_t moveTo;
    std::optional<uint16_t> function;  // written before the move
    uint16_t status;
    int32_t positive, negative;  // edge positions of unit 1
    uint16_t positives, negatives;  // its counters
  };
  const Step steps[] = {
      {"not armed: nothing stored", 150, std::nullopt, 0x0000, 0, 0, 0, 0},
      {"armed inside the range", 120, 0x0031, 0x0001, 0, 0, 0, 0},
      {"the falling edge leaving forward", 250, std::nullopt, 0x0005, 0, 200, 0, 1},
      {"the rising edge entering backward", 150, std::nullopt, 0x0007, 200, 200, 1, 1},
      {"only the first edge of each", 50, std::nullopt, 0x0007, 200, 200, 1, 1},
      {"disarmed: the status cleared", 50, 0x0030, 0x0000, 200, 200, 1, 1},
      {"armed again: every edge, counted anew", 150, 0x0033, 0x0003, 100, 200, 1, 0},
      {"every edge, the falling too", 50, std::nullopt, 0x0007, 100, 100, 1, 1},
      {"and again", 150, std::nullopt, 0x0007, 100, 100, 2, 1},
      {"the zero impulse selected: no edge", 50, 0x0037, 0x0001, 100, 100, 0, 0},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    if (step.function) {
      if (*step.function & 1) {
        ASSERT_EQ(function(0), ECM_S_OK);
      }
      ASSERT_EQ(function(*step.function), ECM_S_OK);
    }
    run(0x000F, step.moveTo, 30);
    ASSERT_EQ(static_cast<int32_t>(ecat::rd32(&io.in[2])), step.moveTo);
    EXPECT_EQ(ecat::rd16(&io.in[15]), step.status);
    EXPECT_EQ(static_cast<int32_t>(ecat::rd32(&io.in[17])), step.positive);
    EXPECT_EQ(static_cast<int32_t>(ecat::rd32(&io.in[21])), step.negative);
    EXPECT_EQ(ecat::rd16(&io.in[33]), step.positives);
    EXPECT_EQ(ecat::rd16(&io.in[35]), step.negatives);
    EXPECT_EQ(ecat::rd32(&io.in[25]), 0u) << "unit 2 has no sensor";
    EXPECT_EQ(ecat::rd16(&io.in[37]), 0u);
  }
}

// ---- Sercos -----------------------------------------------------------------

constexpr uint32_t kSercos = 9;

class SercosProcedures : public ::testing::Test {
 protected:
  void SetUp() override { start(5); }
  void start(uint32_t procedureCycles) {
    ecat_segment::SegmentDescription d;
    std::string error;
    ASSERT_TRUE(ecat_segment::parseDescription(
        R"({"cycleTimeUs":1000,"slaves":[{"name":"Servo1","vendorId":1638,"productCode":77,"model":"sercos"}]})", d,
        error))
        << error;
    bus_.reset();  // the cases of a table start again on a fresh drive
    d.slaves[0].procedureCycles = procedureCycles;
    d.slaves[0].hardStop = true;
    d.slaves[0].hardStopPosition = 20000;
    bus_ = std::make_unique<Bus>(kSercos, d);
    ASSERT_EQ(bus_->configure(), ECM_S_OK);
    io_.out.assign(6, 0);
    io_.in.assign(6, 0);
    io_.attach(kSercos);
    ASSERT_TRUE(bus_->reach(eECM_State_OP));
  }
  ECM_UINT32 write(uint16_t idn, int32_t value, uint32_t bytes) {
    rECM_SOE_ELEMENT_FLAGS flags{0x40};
    return withCycles(*bus_, [&] {
      return u32ECM_SoeWrite(kSercos, eECM_AddressType_STATION, 1001, 0, &flags, idn, &value, bytes, 2000);
    });
  }
  int64_t read(uint16_t idn, uint8_t element = 0x40) {
    rECM_SOE_ELEMENT_FLAGS flags{element};
    uint8_t buf[8] = {};
    ECM_UINT32 len = 0;
    ECM_UINT32 r = withCycles(*bus_, [&] {
      return u32ECM_SoeRead(kSercos, eECM_AddressType_STATION, 1001, 0, &flags, idn, buf, sizeof buf, &len, 2000);
    });
    EXPECT_EQ(r, ECM_S_OK) << "IDN " << idn;
    if (len == 2) return static_cast<int16_t>(ecat::rd16(buf));
    return static_cast<int32_t>(ecat::rd32(buf));
  }
  int64_t dataStatus(uint16_t idn) { return read(idn, 0x01) & 0xFFFF; }
  void cycles(int n) {
    for (int i = 0; i < n; ++i) bus_->cycle();
  }
  std::unique_ptr<Bus> bus_;
  Io io_;
};

TEST_F(SercosProcedures, ReferencingAndAbsolutePositionByProcedureCommand) {
  struct Write {
    uint16_t idn;
    int32_t value;
    uint32_t bytes;
  };
  struct Case {
    const char* name;
    std::vector<Write> setup;
    uint16_t procedure;
    int64_t status;                 // data status once it has run
    std::optional<int32_t> position;  // none: unchanged
    int64_t feedbackStatus;         // S-0-0403
  };
  const Case cases[] = {
      {"referencing takes reference distance 1", {{52, 4321, 4}}, 148, 3, 4321, 3},
      {"absolute position, motor encoder", {{448, 1, 2}, {52, -777, 4}}, 447, 3, -777, 3},
      {"absolute position, external encoder not absolute", {{448, 2, 2}, {115, 0, 2}}, 447, 15, std::nullopt, 0},
      {"absolute position, external absolute encoder", {{448, 2, 2}, {115, 0x100, 2}, {54, 99, 4}}, 447, 3, 99, 5},
      {"absolute position without an encoder selected", {{448, 4, 2}}, 447, 15, std::nullopt, 0},
      {"positive stop", {}, 149, 3, std::nullopt, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    start(5);  // a fresh drive per case
    const int64_t before = read(51);
    for (const auto& w : c.setup) ASSERT_EQ(write(w.idn, w.value, w.bytes), ECM_S_OK) << w.idn;
    EXPECT_EQ(dataStatus(c.procedure), 0);
    ASSERT_EQ(write(c.procedure, 3, 2), ECM_S_OK);
    cycles(10);
    EXPECT_EQ(dataStatus(c.procedure), c.status);
    EXPECT_EQ(read(51), c.position.value_or(before));
    EXPECT_EQ(read(403), c.feedbackStatus);
    ASSERT_EQ(write(c.procedure, 0, 2), ECM_S_OK);
    EXPECT_EQ(dataStatus(c.procedure), 0);
  }
}

TEST_F(SercosProcedures, InterruptCancelAndOtherParametersHaveNoDataStatus) {
  start(1000000);  // a procedure that does not end while the test looks at it
  ASSERT_EQ(write(52, 4321, 4), ECM_S_OK);
  ASSERT_EQ(write(148, 3, 2), ECM_S_OK);
  EXPECT_EQ(dataStatus(148), 7);  // in progress
  EXPECT_EQ(read(51), 0);
  ASSERT_EQ(write(148, 1, 2), ECM_S_OK);
  EXPECT_EQ(dataStatus(148), 5);  // interrupted
  cycles(60);
  EXPECT_EQ(dataStatus(148), 5);  // an interrupted procedure does not go on
  EXPECT_EQ(read(403), 0);
  ASSERT_EQ(write(148, 0, 2), ECM_S_OK);
  EXPECT_EQ(dataStatus(148), 0);
  ASSERT_EQ(write(148, 1, 2), ECM_S_OK);
  EXPECT_EQ(dataStatus(148), 1);  // set, not enabled
  // a procedure command takes 0 to 3 only; ordinary parameters report no status
  EXPECT_EQ(write(148, 4, 2), ECM_E_SOE_ERROR);
  ASSERT_EQ(write(448, 3, 2), ECM_S_OK);
  EXPECT_EQ(dataStatus(448), 0);
}

TEST_F(SercosProcedures, TheAxisStopsAtTheHardStopAndReportsStandstill) {
  ecat::wr16(&io_.out[0], 0xE000);
  int32_t command = 0;
  for (int i = 0; i < 600; ++i) {
    command += 50;  // 50 counts per cycle towards 30000, past the stop at 20000
    ecat::wr32(&io_.out[2], static_cast<uint32_t>(command));
    bus_->cycle();
  }
  EXPECT_EQ(static_cast<int32_t>(ecat::rd32(&io_.in[2])), 20000);
  auto value = [&](uint16_t idn) {
    int64_t v = -1;
    EXPECT_TRUE(bus_->segment().driveValue(0, idn, 0, v));
    return v;
  };
  EXPECT_EQ(value(331) & 1, 1);  // standstill against the stop
  EXPECT_EQ(read(331) & 1, 1);
  EXPECT_EQ(value(0x8000 | 115) & 0x10, 0);
  // enabled with halt not released: the drive reports it holds
  ecat::wr16(&io_.out[0], 0xC000);
  cycles(5);
  EXPECT_EQ(read(0x8000 | 115) & 0x10, 0x10);
  // moving away from the stop is free; moving reports no standstill
  ecat::wr16(&io_.out[0], 0xE000);
  for (int i = 0; i < 10; ++i) {
    command = 20000 - 200 * (i + 1);
    ecat::wr32(&io_.out[2], static_cast<uint32_t>(command));
    bus_->cycle();
  }
  EXPECT_EQ(value(331) & 1, 0);
}

TEST_F(SercosProcedures, StatusWordByControlWordAndTheRealTimeStatusBit) {
  struct Case {
    const char* name;
    uint16_t controlWord;
    int32_t realTimeBit;  // S-0-0305
    uint16_t status;      // bits 15-14, 6 and 3
  };
  const Case cases[] = {
      {"drive off: ready for power", 0x0000, 0, 0x8000},
      {"on and enabled, halted", 0xC000, 0, 0xC000},
      {"on, enabled, halt released: follows", 0xE000, 0, 0xC008},
      {"standstill on the real-time status bit", 0xE000, 331, 0xC048},
      {"real-time bit off while off", 0x0000, 0, 0x8000},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(write(305, c.realTimeBit, 2), ECM_S_OK);
    ecat::wr16(&io_.out[0], c.controlWord);
    cycles(5);
    EXPECT_EQ(ecat::rd16(&io_.in[0]) & 0xC048, c.status) << std::hex << ecat::rd16(&io_.in[0]);
  }
}

TEST_F(SercosProcedures, AfterANewAbsolutePositionTheDriveHoldsUntilANewCommandComes) {
  ecat::wr16(&io_.out[0], 0xE000);
  ecat::wr32(&io_.out[2], 500);
  cycles(100);
  ASSERT_EQ(read(51), 500);
  ASSERT_EQ(write(448, 1, 2), ECM_S_OK);
  ASSERT_EQ(write(52, -2000, 4), ECM_S_OK);
  ASSERT_EQ(write(447, 3, 2), ECM_S_OK);
  cycles(20);
  ASSERT_EQ(dataStatus(447), 3);
  cycles(50);
  EXPECT_EQ(read(51), -2000) << "the stale command of the old coordinates is not followed";
  EXPECT_EQ(ecat::rd16(&io_.in[0]) & 0x0008, 0) << "not following meanwhile";
  ecat::wr32(&io_.out[2], static_cast<uint32_t>(-1990));
  cycles(50);
  EXPECT_EQ(read(51), -1990);
  EXPECT_EQ(ecat::rd16(&io_.in[0]) & 0x0008, 0x0008);
}

}  // namespace
