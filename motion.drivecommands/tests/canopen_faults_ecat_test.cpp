// A CiA 402 drive of the stand-in that faults or is quick-stopped under its
// profile: what the profile reads of it, its error code by SDO, the
// profile's clear of the device error once the cause is gone, and the
// drive moving again.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <functional>

#include "comm/axisprofile/canopen_profile.h"
#include "ecat_axis_join.h"

namespace {

using namespace comm::axisprofile;
using Canopen = ecatjoin::OnStandIn<canopen::CanopenProfile>;

class CanopenDriveFaults : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(drives.start(ecatjoin::twoDriveSegment())); }
  Canopen& profile() { return *dynamic_cast<Canopen*>(drives.canopen.get()); }
  IAxisProfileStatusControlInternal& control() { return *drives.canopen->getStatusControlInterface(); }
  uint16_t statusWord() { return profile().acknowledgeTelegram().statusWord; }
  int32_t actual() { return profile().acknowledgeTelegram().position; }
  // one bus cycle; the set-point goes out in cyclic synchronous position
  void cycle() {
    drives.cycleIn();
    if (inCycle) inCycle();
    profile().mdt().opMode = 8;
    profile().mdt().position = setPoint;
    drives.cycleOut();
  }
  AxisProfileResult run(const std::function<AxisProfileResult()>& step, int limit = 6000) {
    AxisProfileResult r = APR_BUSY;
    for (int i = 0; i < limit && r == APR_BUSY; ++i) {
      drives.cycleIn();
      r = step();
      profile().mdt().opMode = 8;
      profile().mdt().position = setPoint;
      drives.cycleOut();
    }
    return r;
  }
  bool until(const std::function<bool()>& done, int limit = 2000) {
    for (int i = 0; i < limit; ++i) {
      if (done()) return true;
      cycle();
    }
    return done();
  }
  uint16_t errorCode() {
    uint8_t buf[2] = {};
    EXPECT_EQ(profile().adapter().readSingleParamSync(ReadParameterRequestDataCanopen(ecatjoin::kCiaAddress, 0x603F, 0),
                                                      sizeof buf, buf),
              APR_OK);
    return static_cast<uint16_t>(buf[0] | (buf[1] << 8));
  }
  void moveTo(int32_t target) {
    // 20 increments a cycle, as an interpolated set-point would come
    inCycle = [this, target] {
      if (setPoint != target) setPoint += std::abs(target - setPoint) < 20 ? target - setPoint : (target > setPoint ? 20 : -20);
    };
  }

  ecatjoin::StandInDrives drives;
  int32_t setPoint = 0;
  std::function<void()> inCycle;
};

TEST_F(CanopenDriveFaults, ADriveFaultWhileMovingIsReadAndClearedOnceItsCauseIsGone) {
  ASSERT_EQ(run([&] { return control().setPowerMode(POWER_ON); }), APR_OK);
  moveTo(2000);
  ASSERT_TRUE(until([&] { return actual() > 500; }));
  drives.bus->segment().injectDriveFault(1, 0x2310);  // continuous over-current
  ASSERT_TRUE(until([&] { return control().checkError(); }));
  const int32_t stoppedAt = actual();
  EXPECT_LT(stoppedAt, 2000);
  EXPECT_EQ(control().checkReadyToOperate(), 0xFFFFFFFFu);
  EXPECT_EQ(errorCode(), 0x2310);
  // a reset while the cause is there changes nothing
  for (int i = 0; i < 20; ++i) {
    drives.cycleIn();
    profile().mdt().controlWord = static_cast<uint16_t>(i < 10 ? 0x0000 : 0x0080);
    drives.cycleOut();
  }
  EXPECT_TRUE(control().checkError());
  // the cause gone, the profile's clear resets the drive
  drives.bus->segment().clearDriveFault(1);
  profile().mdt().controlWord = 0;
  AxisProfileCommand& command = *drives.canopen->getCommandInterface();
  EXPECT_EQ(run([&] { return command.clearDeviceError(); }), APR_OK);
  for (int i = 0; i < 5; ++i) cycle();
  EXPECT_FALSE(control().checkError());
  EXPECT_EQ(statusWord() & 0x006F, 0x0040) << "switch on disabled";
  EXPECT_EQ(errorCode(), 0);
  // powered again it moves on from where it stopped
  setPoint = actual();
  inCycle = nullptr;
  ASSERT_EQ(run([&] { return control().setPowerMode(POWER_ON); }), APR_OK);
  moveTo(2000);
  ASSERT_TRUE(until([&] { return std::abs(actual() - 2000) <= 1; }, 3000));
}

TEST_F(CanopenDriveFaults, AHaltHoldsTheDriveInQuickStopActiveUntilReleased) {
  ASSERT_EQ(run([&] { return control().setPowerMode(POWER_ON); }), APR_OK);
  moveTo(100000);
  ASSERT_TRUE(until([&] { return actual() > 500; }));
  drives.cycleIn();
  ASSERT_EQ(control().setDriveHaltMode(true), APR_OK);
  drives.cycleOut();
  EXPECT_EQ(profile().mdt().controlWord & 0x0004, 0) << "quick stop bit";
  ASSERT_TRUE(until([&] { return (statusWord() & 0x006F) == 0x0007; }, 20));
  for (int i = 0; i < 50; ++i) cycle();
  EXPECT_EQ(statusWord() & 0x006F, 0x0007) << "held in quick stop active";
  bool halted = false;
  ASSERT_EQ(control().getDriveHaltMode(halted), APR_OK);
  EXPECT_TRUE(halted);
  const int32_t held = actual();
  for (int i = 0; i < 10; ++i) cycle();
  EXPECT_EQ(actual(), held) << "standing while the set-point runs on";
  drives.cycleIn();
  ASSERT_EQ(control().setDriveHaltMode(false), APR_OK);
  drives.cycleOut();
  ASSERT_TRUE(until([&] { return (statusWord() & 0x006F) == 0x0027; }, 20));
  ASSERT_EQ(control().getDriveHaltMode(halted), APR_OK);
  EXPECT_FALSE(halted);
}

}  // namespace
