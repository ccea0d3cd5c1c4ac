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

using ecatjoin::kCiaAddress;

template <typename P>
P& as(std::unique_ptr<AxisProfile>& p) {
  return *dynamic_cast<P*>(p.get());
}

class StandInProfiles : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(drives.start(ecatjoin::twoDriveSegment())); }
  // One bus cycle with the profiles' cyclic parts around it.
  void cycle() {
    drives.cycleIn();
    if (inCycle) inCycle();
    drives.cycleOut();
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
  AxisProfileCommand& canopenCommand() { return *canopen().getCommandInterface(); }
  sercos::SercosCommand& command() { return *dynamic_cast<sercos::SercosCommand*>(sercos().getCommandInterface()); }

  ecatjoin::StandInDrives drives;
  std::unique_ptr<ecatjoin::StandInBus>& bus = drives.bus;
  OnStandIn<sercos::SercosProfile>& sercos() { return as<OnStandIn<sercos::SercosProfile>>(drives.sercos); }
  OnStandIn<canopen::CanopenProfile>& canopen() { return as<OnStandIn<canopen::CanopenProfile>>(drives.canopen); }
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
  EXPECT_NEAR(sercos().getScaling()->convertPositionRawToScaled(sercos().acknowledgeTelegram().position), 1.5, 1e-9);
  bool homed = false;
  EXPECT_EQ(run([&] { return command().checkAxisHomed(homed); }), APR_OK);
  EXPECT_TRUE(homed) << "S-0-0403 " << driveValue(403);
}

TEST_F(StandInProfiles, SercosAbsolutePositionByEncoderAndTheDrivesMeasuringSystem) {
  struct Case {
    const char* name;
    int encoder;
    int32_t feedback2Type;  // S-0-0115
    AxisProfileResult prepared;
    int64_t position;  // S-0-0051 afterwards
  };
  const Case cases[] = {
      {"motor encoder, absolute", 0, 0, APR_BUSY, 100000},
      {"external encoder, not absolute", 1, 0, APR_WRONG_DEVICE_STATE, 100000},
      // the profile read the feedback types at boot: a later change of the drive's is not seen
      {"external encoder made absolute after boot", 1, 0x100, APR_WRONG_DEVICE_STATE, 100000},
  };
  const double positions[] = {10.0, 20.0, -2.5};
  int k = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const uint16_t type = static_cast<uint16_t>(c.feedback2Type);
    ASSERT_EQ(sercos().adapter().writeSingleParamSync(
                  WriteParameterRequestDataSercos(reinterpret_cast<const uint8_t*>(&type), 2, ecatjoin::kSercosAddress, 0, 115)),
              APR_OK);
    const AxisProfileResult r = command().setAbsolutePosition(positions[k++], c.encoder, false);
    EXPECT_EQ(r, c.prepared);
    // a refused command is released by its job at the next cycle
    EXPECT_TRUE(cycleUntilIdle(CMD_SET_ABSOLUT_POSITION, r == APR_BUSY ? 5000 : 2));
    for (int i = 0; i < 5; ++i) cycle();
    EXPECT_EQ(driveValue(51), c.position);
    EXPECT_EQ(driveValue(448), 0) << "the control value is restored";
  }
  EXPECT_EQ(driveValue(403), 3) << "referenced through the motor encoder";
}

TEST_F(StandInProfiles, SercosPositiveStopClampingTorqueAndStandstill) {
  EXPECT_EQ(run([&] { return command().setAndCheckClampingTorque(25.0); }), APR_OK);
  double torque = 0;
  EXPECT_EQ(run([&] { return command().getClampingTorque(&torque); }), APR_OK);
  EXPECT_NEAR(torque, 25.0, 0.5);
  EXPECT_EQ(run([&] { return command().setAndCheckPositiveStop(2); }), APR_OK);
  EXPECT_EQ(driveValue(149), 3) << "the positive-stop procedure is set and enabled";
  bool still = false;
  EXPECT_EQ(run([&] { return command().checkStandStill(&still); }), APR_OK);
  EXPECT_TRUE(still);
  EXPECT_EQ(run([&] { return command().setAndCheckPositiveStop(0); }), APR_OK);
  EXPECT_EQ(driveValue(149), 0);
}

TEST_F(StandInProfiles, CanopenReferencingRunsTheDrivesHomingModeAndReturnsToCyclicPosition) {
  // powered as the kernel's power command leaves it: operation enabled in mode 8
  for (uint16_t cw : {0x0006, 0x0007, 0x000F}) {
    canopen().mdt().controlWord = cw;
    canopen().mdt().opMode = 8;
    for (int i = 0; i < 5; ++i) cycle();
  }
  ASSERT_EQ(canopen().acknowledgeTelegram().statusWord & 0x006F, 0x0027);
  // the set-point follows the actual position, as the kernel's axis does while the drive homes
  inCycle = [&] { canopen().mdt().position = canopen().acknowledgeTelegram().position; };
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
    ASSERT_EQ(canopen().adapter().writeSingleParamSync(WriteParameterRequestDataCanopen(&method, 1, kCiaAddress, 0x6098, 0)),
              APR_OK);
    canopen().adapter().clearWrites();
    int seenMode6 = 0;
    uint16_t lastHomingBits = 0;
    std::function<void()> follow = inCycle;
    inCycle = [&] {
      follow();
      if (canopen().acknowledgeTelegram().opModeDisplay == 6) {
        ++seenMode6;
        lastHomingBits = canopen().acknowledgeTelegram().statusWord & 0x3400;
      }
    };
    ASSERT_EQ(canopenCommand().referencingAxis(c.position, 0), APR_BUSY);
    EXPECT_TRUE(cycleUntilIdle(canopenCommand(), CMD_REFERENCING_AXIS));
    inCycle = follow;
    for (int i = 0; i < 10; ++i) cycle();
    EXPECT_GT(seenMode6, 0) << "the drive ran in homing mode";
    EXPECT_EQ(lastHomingBits, c.homingBits);
    EXPECT_EQ(driveValue(0x6064, 1), c.expected);
    const int32_t position = canopen().acknowledgeTelegram().position;  // packed: copy, do not bind
    EXPECT_EQ(position, c.expected);
    // the home offset went to the drive over CoE, then the mode (6) by object as well as by process data
    const std::vector<std::string> writes = canopen().adapter().writes();
    ASSERT_FALSE(writes.empty());
    EXPECT_EQ(writes.back(), "W6060");
    EXPECT_EQ(driveValue(0x607C, 1) + driveValue(0x2034, 1, 1), std::llround(c.position * 1000));
  }
  // after the failed homing the profile leaves the drive in its homing mode with the error shown
  EXPECT_EQ(canopen().acknowledgeTelegram().statusWord & 0x2000, 0x2000);
}

}  // namespace
