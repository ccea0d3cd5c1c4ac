// The CiA 402 profile's power on and power off against the stand-in's drive
// when the drive takes its time for each transition of its state machine:
// the profile writes 6, 7 and 15 on consecutive cycles and then 15 again
// until the drive reports operation enabled, within its check budget.

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "comm/axisprofile/canopen_profile.h"
#include "ecat_axis_join.h"

namespace {

using namespace comm::axisprofile;

struct PowerRun {
  AxisProfileResult result = APR_BUSY;
  int calls = 0;
  std::vector<uint16_t> written;  // control words as each call left them, changes only
  uint16_t statusWord = 0;
};

// Calls setPowerMode once per bus cycle, between inputs and outputs as the
// kernel does, until it answers something other than busy.
using Canopen = ecatjoin::OnStandIn<canopen::CanopenProfile>;

Canopen& profile(ecatjoin::StandInDrives& drives) { return *dynamic_cast<Canopen*>(drives.canopen.get()); }

PowerRun power(ecatjoin::StandInDrives& drives, AxisProfilePowerMode mode, int limit) {
  PowerRun run;
  IAxisProfileStatusControlInternal* control = drives.canopen->getStatusControlInterface();
  while (run.result == APR_BUSY && run.calls < limit) {
    drives.cycleIn();
    run.result = control->setPowerMode(mode);
    const uint16_t cw = profile(drives).mdt().controlWord;
    if (run.written.empty() || run.written.back() != cw) run.written.push_back(cw);
    drives.cycleOut();
    ++run.calls;
  }
  run.statusWord = profile(drives).acknowledgeTelegram().statusWord;
  return run;
}

TEST(CanopenPowerOnTheStandIn, ADriveThatTakesCyclesPerTransitionIsWaitedForOrTimesOut) {
  struct Case {
    const char* name;
    uint32_t transitionCycles;
    AxisProfileResult result;
    uint16_t state;  // status word bits 0-3, 5, 6 afterwards
  };
  const Case cases[] = {
      {"at once", 0, APR_OK, 0x0027},
      {"5 cycles per transition", 5, APR_OK, 0x0027},
      // three transitions of 2000 cycles outlast the 2500 checks of every other call
      {"2000 cycles per transition", 2000, APR_TIMEOUT, 0x0023},
  };
  int promptCalls = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto desc = ecatjoin::twoDriveSegment();
    desc.slaves[1].transitionCycles = c.transitionCycles;
    ecatjoin::StandInDrives drives;
    ASSERT_TRUE(drives.start(desc));
    // a slow drive comes up through not ready to switch on
    for (int i = 0; i < 10 + static_cast<int>(c.transitionCycles) &&
                    (profile(drives).acknowledgeTelegram().statusWord & 0x006F) != 0x0040;
         ++i) {
      drives.cycleIn();
      drives.cycleOut();
    }
    ASSERT_EQ(profile(drives).acknowledgeTelegram().statusWord & 0x006F, 0x0040);
    const PowerRun on = power(drives, POWER_ON, 20000);
    EXPECT_EQ(on.result, c.result) << std::hex << on.result;
    EXPECT_EQ(on.statusWord & 0x006F, c.state) << std::hex << on.statusWord;
    ASSERT_GE(on.written.size(), 3u);
    EXPECT_EQ(on.written[0], 6);
    EXPECT_EQ(on.written[1], 7);
    EXPECT_EQ(on.written[2], 15);
    if (c.transitionCycles < 100) {
      EXPECT_EQ(on.written.size(), 3u) << "after 15 the profile only writes 15 again";
    } else {
      // a drive switch on disabled for 50 checks gets the whole sequence again
      EXPECT_GT(on.written.size(), 3u);
      const uint16_t sequence[] = {6, 7, 15};
      for (size_t i = 0; i < on.written.size(); ++i) EXPECT_EQ(on.written[i], sequence[i % 3]) << i;
    }
    if (c.transitionCycles == 0) promptCalls = on.calls;
    // the drive's three transitions, give or take the call of every other check
    if (c.result == APR_OK && c.transitionCycles > 0) {
      EXPECT_NEAR(on.calls - promptCalls, 3 * static_cast<int>(c.transitionCycles), 1);
    }
    if (c.result == APR_TIMEOUT) {
      EXPECT_GT(on.calls, 2 * 2500);
    }
    if (c.result != APR_OK) continue;
    // and off again: shutdown until operation enabled is left
    const PowerRun off = power(drives, POWER_OFF, 20000);
    EXPECT_EQ(off.result, APR_OK) << std::hex << off.result;
    EXPECT_EQ(off.written.back(), 6);
    for (int i = 0; i < 10 + static_cast<int>(c.transitionCycles); ++i) {
      drives.cycleIn();
      drives.cycleOut();
    }
    EXPECT_EQ(profile(drives).acknowledgeTelegram().statusWord & 0x006F, 0x0021) << "ready to switch on";
  }
}

}  // namespace
