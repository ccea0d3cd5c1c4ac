// The drive requests of the drive commands through the axis profile over the
// EtherCAT stand-in: a Sercos and a CiA 402 profile on the stand-in's
// simulated drives, their requests going out as SoE and CoE transfers and
// the process data every bus cycle.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>

#include "comm/axisprofile/canopen_profile.h"
#include "comm/axisprofile/sercos_profile.h"
#include "ecat_axis_join.h"

namespace {

using namespace comm::axisprofile;
using ecatjoin::MapVariable;
using ecatjoin::OnStandIn;

constexpr uint16_t kSercosAddress = 1001;
constexpr uint16_t kCiaAddress = 1002;

ecat_segment::SegmentDescription segment() {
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

class StandInProfiles : public ::testing::Test {
 protected:
  void SetUp() override {
    desc = segment();
    adjust(desc);
    bus = std::make_unique<ecatjoin::StandInBus>(0, desc);
    ASSERT_TRUE(bus->up());
    sercos = std::make_unique<OnStandIn<sercos::SercosProfile>>("soe", *bus);
    // The Sercos drive's place in the images: control word and position
    // command out, status word and position feedback in.
    const std::vector<MapVariable> in = {{"S/sw", IN_STATUSWORD, 0, 16}, {"S/pos", IN_POSITION, 16, 32}};
    const std::vector<MapVariable> out = {{"S/cw", OUT_CONTROLWORD, 0, 16}, {"S/tpos", OUT_POSITION, 16, 32}};
    ASSERT_EQ(ecatjoin::bootProfile(*sercos, *bus, kSercosAddress, in, out, &state), 0u);
    // The CiA 402 drive follows at byte 6: control word, target position,
    // target velocity, mode out; status word, position, velocity, mode display in.
    canopen = std::make_unique<OnStandIn<canopen::CanopenProfile>>("coe", *bus);
    const std::vector<MapVariable> cin = {{"C/sw", IN_STATUSWORD, 48, 16},
                                          {"C/pos", IN_POSITION, 64, 32},
                                          {"C/vel", IN_VELOCITY, 96, 32},
                                          {"C/opd", IN_OPMODE_DISPLAY, 128, 8}};
    const std::vector<MapVariable> cout = {{"C/cw", OUT_CONTROLWORD, 48, 16},
                                           {"C/tpos", OUT_POSITION, 64, 32},
                                           {"C/tvel", OUT_VELOCITY, 96, 32},
                                           {"C/opmode", OUT_OPMODE, 128, 8}};
    ASSERT_EQ(ecatjoin::bootProfile(*canopen, *bus, kCiaAddress, cin, cout, &state), 0u);
  }
  virtual void adjust(ecat_segment::SegmentDescription&) {}
  // One bus cycle with the profile's cyclic part around it.
  void cycle() {
    bus->cycle();
    sercos->adapter().tick();
    canopen->adapter().tick();
    sercos->processDataAt(bus->in.data());
    canopen->processDataAt(bus->in.data());
    sercos->runAllAuxJobs();
    canopen->runAllAuxJobs();
    if (inCycle) inCycle();
    sercos->processDataMdt(bus->out.data());
    canopen->processDataMdt(bus->out.data());
  }
  // Calls a step once per cycle while it answers busy.
  AxisProfileResult run(const std::function<AxisProfileResult()>& step, int limit = 5000) {
    AxisProfileResult r = APR_BUSY;
    for (int i = 0; i < limit && r == APR_BUSY; ++i) {
      cycle();
      r = step();
    }
    return r;
  }
  bool cycleUntilIdle(AxisProfileCommandType type, int limit = 5000) { return cycleUntilIdle(command(), type, limit); }
  bool cycleUntilIdle(AxisProfileCommand& cmd, AxisProfileCommandType type, int limit = 5000) {
    for (int i = 0; i < limit; ++i) {
      if (cmd.getAxisProfileCommandState(type) == CMD_STATE_IDLE) return true;
      cycle();
    }
    return false;
  }
  int64_t driveValue(uint16_t index, size_t position = 0, uint8_t sub = 0) {
    int64_t v = 0;
    EXPECT_TRUE(bus->segment().driveValue(position, index, sub, v)) << index;
    return v;
  }
  AxisProfileCommand& canopenCommand() { return *canopen->getCommandInterface(); }
  sercos::SercosCommand& command() { return *dynamic_cast<sercos::SercosCommand*>(sercos->getCommandInterface()); }

  StateMachineState state = SM_RUNNING;
  ecat_segment::SegmentDescription desc;
  std::unique_ptr<ecatjoin::StandInBus> bus;
  std::unique_ptr<OnStandIn<sercos::SercosProfile>> sercos;
  std::unique_ptr<OnStandIn<canopen::CanopenProfile>> canopen;
  std::function<void()> inCycle;
};

TEST_F(StandInProfiles, SercosReferencingMovesTheDrivesFeedbackToTheNewPosition) {
  for (int i = 0; i < 5; ++i) cycle();
  ASSERT_EQ(command().referencingAxis(1.5, 0), APR_BUSY);
  ASSERT_TRUE(cycleUntilIdle(CMD_REFERENCING_AXIS));
  EXPECT_EQ(driveValue(52), 15000) << "1.5 degree in increments as reference distance";
  EXPECT_EQ(driveValue(51), 15000);
  EXPECT_EQ(driveValue(148), 0) << "the procedure command is cleared at the end";
  for (int i = 0; i < 5; ++i) cycle();
  EXPECT_NEAR(sercos->getScaling()->convertPositionRawToScaled(sercos->acknowledgeTelegram().position), 1.5, 1e-9);
  bool homed = false;
  EXPECT_EQ(run([&] { return command().checkAxisHomed(homed); }), APR_OK);
  EXPECT_TRUE(homed) << "S-0-0403 " << driveValue(403);
}

TEST_F(StandInProfiles, CanopenReferencingRunsTheDrivesHomingModeAndReturnsToCyclicPosition) {
  // powered as the kernel's power command leaves it: operation enabled in mode 8
  for (uint16_t cw : {0x0006, 0x0007, 0x000F}) {
    canopen->mdt().controlWord = cw;
    canopen->mdt().opMode = 8;
    for (int i = 0; i < 5; ++i) cycle();
  }
  ASSERT_EQ(canopen->acknowledgeTelegram().statusWord & 0x006F, 0x0027);
  // the set-point follows the actual position, as the kernel's axis does while the drive homes
  inCycle = [&] { canopen->mdt().position = canopen->acknowledgeTelegram().position; };
  struct Case {
    const char* name;
    int64_t method;  // 0x6098 as the drive holds it
    double position;   // metres
    int32_t expected;  // millimetre increments afterwards
    uint16_t homingBits;
  };
  const Case cases[] = {{"homing on the current position", 37, 0.040, 40, 0x1400},
                        {"a method the drive does not know", 1, 0.075, 40, 0x2000}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const uint8_t method = static_cast<uint8_t>(c.method);
    ASSERT_EQ(canopen->adapter().writeSingleParamSync(WriteParameterRequestDataCanopen(&method, 1, kCiaAddress, 0x6098, 0)),
              APR_OK);
    canopen->adapter().writes.clear();
    int seenMode6 = 0;
    uint16_t lastHomingBits = 0;
    std::function<void()> follow = inCycle;
    inCycle = [&] {
      follow();
      if (canopen->acknowledgeTelegram().opModeDisplay == 6) {
        ++seenMode6;
        lastHomingBits = canopen->acknowledgeTelegram().statusWord & 0x3400;
      }
    };
    ASSERT_EQ(canopenCommand().referencingAxis(c.position, 0), APR_BUSY);
    EXPECT_TRUE(cycleUntilIdle(canopenCommand(), CMD_REFERENCING_AXIS));
    inCycle = follow;
    for (int i = 0; i < 10; ++i) cycle();
    EXPECT_GT(seenMode6, 0) << "the drive ran in homing mode";
    EXPECT_EQ(lastHomingBits, c.homingBits);
    EXPECT_EQ(driveValue(0x6064, 1), c.expected);
    EXPECT_EQ(canopen->acknowledgeTelegram().position, c.expected);
    // the home offset went to the drive over CoE, then the mode (6) by object as well as by process data
    ASSERT_FALSE(canopen->adapter().writes.empty());
    EXPECT_TRUE(canopen->adapter().writes.back() == "W6060") << canopen->adapter().writes.back();
    EXPECT_EQ(driveValue(0x607C, 1) + driveValue(0x2034, 1, 1), std::llround(c.position * 1000));
  }
  // after the failed homing the profile leaves the drive in its homing mode with the error shown
  EXPECT_EQ(canopen->acknowledgeTelegram().statusWord & 0x2000, 0x2000);
}

}  // namespace
