// The simulated CiA 402 drive's device state machine, its stop and fault
// reactions, the faults a test injects into it and its profile position mode,
// driven over the process data as a controller drives it.
#include <gtest/gtest.h>

#include <cmath>
#include <future>
#include <vector>

#include "bus_fixture.h"
#include "ecat_frame.h"

namespace {

using ecm_test::Bus;

constexpr uint32_t kMaster = 3;
// Out: control word 2, target position 4, target velocity 4, mode 1. In: status word at 0,
// position at 2, velocity at 6 and following error at 11, which ends at 15.
constexpr size_t kOut = 11, kIn = 15;  // bytes per drive

// status word patterns (bits 0-3, 5, 6)
constexpr uint16_t kMask = 0x006F;
// Quick stop active and operation enabled differ only in bit 5 (0x0007 and 0x0027), so a mask
// without that bit cannot tell them apart.
constexpr uint16_t kNotReady = 0x0000, kDisabled = 0x0040, kReady = 0x0021, kSwitchedOn = 0x0023, kEnabled = 0x0027,
                   kQuickStop = 0x0007, kReaction = 0x000F, kFault = 0x0008;

// Hands the master pointers into its two vectors, so they must keep their size and address while
// the provider is registered. Release has nothing to do because the buffers belong to the fixture.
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
};

// A test calls start() before anything else: until then there is no bus and the images are empty,
// so the helpers below would index into nothing.
class Cia402Drive : public ::testing::Test {
 protected:
  // drive 0 answers in the cycle, drive 1 takes `slowCycles` per transition
  void start(uint32_t slowCycles = 0, bool followingErrorFault = false, uint32_t wkcErrorMode = 0) {
    auto desc = ecat_segment::makeCia402Segment(2);
    desc.slaves[1].transitionCycles = slowCycles;
    for (auto& s : desc.slaves) s.followingErrorFault = followingErrorFault;
    bus_ = std::make_unique<Bus>(kMaster, desc);
    ASSERT_EQ(bus_->configure(wkcErrorMode), ECM_S_OK);
    // The images get their final size, 22 and 30 bytes for two drives, before their addresses can
    // be requested.
    io_.out.assign(2 * kOut, 0);
    io_.in.assign(2 * kIn, 0);
    rECM_PROCESS_DATA_MEMORY_PROVIDER_EX1 rec{static_cast<ECM_UINT32>(io_.out.size()),
                                              static_cast<ECM_UINT32>(io_.in.size()),
                                              &Io::outReq, &Io::rel, &Io::outReq, &Io::rel, &Io::inReq, &Io::rel};
    ASSERT_EQ(u32ECM_RegisterProcessDataMemoryProviderEx1(kMaster, &io_, &rec), ECM_S_OK);
    ASSERT_TRUE(bus_->reach(eECM_State_OP));
    // A drive with transition cycles starts not ready to switch on, so reaching OP does not yet
    // mean that it accepts commands.
    ASSERT_TRUE(until([&] { return state(0) == kDisabled && state(1) == kDisabled; }));
  }
  // Members are destroyed in reverse order, which would free io_ before bus_. Dropping the bus
  // here deletes the master while the buffers it was given still exist.
  void TearDown() override { bus_.reset(); }

  // Only fills the output image; the drive sees the command with the next cycle.
  void command(size_t drive, uint16_t cw, int8_t mode = 8, int32_t target = 0, int32_t velocity = 0) {
    uint8_t* o = &io_.out[kOut * drive];
    ecat::wr16(o, cw);
    ecat::wr32(o + 2, static_cast<uint32_t>(target));
    ecat::wr32(o + 6, static_cast<uint32_t>(velocity));
    o[10] = static_cast<uint8_t>(mode);
  }
  // a command held long enough for every transition it starts
  void settle(size_t drive, uint16_t cw, int8_t mode = 8, int32_t target = 0) {
    command(drive, cw, mode, target, 0);
    // Eight cycles cover several transitions in a row for a drive that answers within the cycle,
    // not for one that takes 5 cycles per transition.
    for (int i = 0; i < 8; ++i) bus_->cycle();
  }
  bool until(const std::function<bool()>& done, int maxCycles = 3000) { return bus_->cycleUntil(done, maxCycles); }
  uint16_t statusword(size_t drive) const { return ecat::rd16(&io_.in[kIn * drive]); }
  uint16_t state(size_t drive) const { return statusword(drive) & kMask; }
  int32_t position(size_t drive) const { return static_cast<int32_t>(ecat::rd32(&io_.in[kIn * drive + 2])); }
  int32_t velocity(size_t drive) const { return static_cast<int32_t>(ecat::rd32(&io_.in[kIn * drive + 6])); }
  int32_t followingError(size_t drive) const { return static_cast<int32_t>(ecat::rd32(&io_.in[kIn * drive + 11])); }
  // Reads the object straight from the simulated drive, without mailbox traffic or cycles, so it
  // shows the drive's present value even when the input image is older.
  int64_t object(size_t drive, uint16_t index) const {
    int64_t v = -1;
    EXPECT_TRUE(bus_->segment().driveValue(drive, index, 0, v));
    return v;
  }
  uint16_t errorCode(size_t drive) const { return static_cast<uint16_t>(object(drive, 0x603F)); }
  // The download blocks until the drive answers, and the mailbox advances only while cycles run.
  // It therefore waits on a second thread while this one cycles; the references it captures stay
  // valid because get() is reached before returning.
  ECM_UINT32 sdo(size_t drive, uint16_t index, int64_t value, uint32_t bytes) {
    auto f = std::async(std::launch::async, [&] {
      return u32ECM_CoeSdoDownload(kMaster, eECM_AddressType_STATION, static_cast<ECM_UINT16>(1001 + drive), index, 0, 0,
                                   &value, bytes, 2000);
    });
    while (f.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready) bus_->cycle();
    return f.get();
  }
  void enable(size_t drive, int8_t mode = 8) {
    // The target follows the actual position, so a drive enabled in a position mode stays where it
    // is instead of running to 0.
    for (uint16_t cw : {0x0006, 0x0007, 0x000F}) settle(drive, cw, mode, position(drive));
    ASSERT_EQ(state(drive), kEnabled) << std::hex << statusword(drive);
  }
  // in cyclic synchronous velocity at `v` counts/s until the drive runs at it
  void run(size_t drive, int32_t v) {
    // Enabling leaves the target velocity at 0; the speed is asked for once the drive is enabled.
    enable(drive, 9);
    command(drive, 0x000F, 9, 0, v);
    ASSERT_TRUE(until([&] { return velocity(drive) == v; }));
  }

  std::unique_ptr<Bus> bus_;
  Io io_;
};

TEST_F(Cia402Drive, TransitionsByControlWordFromEveryState) {
  start();
  // Starting from Switch On Disabled, path leads to the state under test, then cw is held and
  // state is what must show afterwards.
  struct Case {
    const char* name;
    std::vector<uint16_t> path;  // from Switch On Disabled
    uint16_t cw;
    uint16_t state;
  };
  const std::vector<uint16_t> ready{0x06}, on{0x06, 0x07}, enabled{0x06, 0x07, 0x0F}, stop{0x06, 0x07, 0x0F, 0x0B};
  // One word may cause two transitions: from ready, 0x0F passes through switched on and ends in
  // operation enabled within the cycles settle() gives it. From Switch On Disabled the same word
  // does nothing, as there 0x06 has to come first.
  const Case cases[] = {
      {"disabled: shutdown", {}, 0x06, kReady},
      {"disabled: switch on is not taken", {}, 0x07, kDisabled},
      {"disabled: enable operation is not taken", {}, 0x0F, kDisabled},
      {"ready: switch on", ready, 0x07, kSwitchedOn},
      {"ready: switch on and enable operation", ready, 0x0F, kEnabled},
      {"ready: disable voltage", ready, 0x00, kDisabled},
      {"ready: quick stop", ready, 0x02, kDisabled},
      {"switched on: enable operation", on, 0x0F, kEnabled},
      {"switched on: shutdown", on, 0x06, kReady},
      {"switched on: disable voltage", on, 0x00, kDisabled},
      {"switched on: quick stop", on, 0x02, kDisabled},
      {"enabled: disable operation", enabled, 0x07, kSwitchedOn},
      {"enabled: shutdown", enabled, 0x06, kReady},
      {"enabled: disable voltage", enabled, 0x00, kDisabled},
      {"enabled: quick stop holds in quick stop active", enabled, 0x0B, kQuickStop},
      {"enabled: bit 7 alone is no command", enabled, 0x8F, kEnabled},
      {"quick stop: enable operation again", stop, 0x0F, kEnabled},
      {"quick stop: disable voltage", stop, 0x00, kDisabled},
      {"quick stop: shutdown is not taken", stop, 0x06, kQuickStop},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Control word 0 disables the voltage and brings the drive back from wherever the last case
    // left it.
    settle(0, 0x00);
    ASSERT_EQ(state(0), kDisabled);
    for (uint16_t cw : c.path) settle(0, cw);
    settle(0, c.cw);
    EXPECT_EQ(state(0), c.state) << std::hex << statusword(0);
    // 0x0210 is bit 4 (0x0010) and bit 9 (0x0200).
    EXPECT_EQ(statusword(0) & 0x0210, 0x0210) << "voltage enabled and remote";
  }
}

TEST_F(Cia402Drive, QuickStopOptionCodes) {
  start();
  struct Case {
    const char* name;
    int16_t option;
    bool ramps;         // the drive stays in Quick Stop Active while it brakes
    uint16_t stopped;   // the state once standing
    uint16_t released;  // after enable operation
  };
  const Case cases[] = {
      {"0: drive function off at once", 0, false, kDisabled, kDisabled},
      {"2: quick stop ramp, then switch on disabled", 2, true, kDisabled, kDisabled},
      {"5: slow down ramp and hold", 5, true, kQuickStop, kEnabled},
      {"6: quick stop ramp and hold", 6, true, kQuickStop, kEnabled},
  };
  ASSERT_EQ(sdo(0, 0x6085, 2000000, 4), ECM_S_OK);  // 50 ms from 100000 counts/s
  ASSERT_EQ(sdo(0, 0x6084, 1000000, 4), ECM_S_OK);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The option is changed while the drive is off, after the last case may have left it enabled.
    settle(0, 0x00, 9);
    ASSERT_EQ(sdo(0, 0x605A, c.option, 2), ECM_S_OK);
    run(0, 100000);
    // 0x0B is 0x0F with bit 2 cleared, the quick stop request. The velocity stays commanded at
    // 100000, so a falling speed can only come from the stop.
    command(0, 0x000B, 9, 0, 100000);
    // Stops at the first cycle that shows another state; with a ramp of 50 ms or more the drive
    // must still be moving then.
    ASSERT_TRUE(until([&] { return state(0) != kEnabled; }));
    if (c.ramps) {
      EXPECT_EQ(state(0), kQuickStop) << std::hex << statusword(0);
      EXPECT_GT(velocity(0), 0) << "still braking";
      EXPECT_EQ(statusword(0) & 0x0020, 0) << "bit 5 clear: quick stop active";
    }
    ASSERT_TRUE(until([&] { return velocity(0) == 0; }));
    // Gives the drive time for the change that follows standstill: option 2 goes on to Switch On
    // Disabled, 5 and 6 stay in Quick Stop Active.
    settle(0, 0x000B, 9);
    EXPECT_EQ(state(0), c.stopped) << std::hex << statusword(0);
    // The same word tells the two outcomes apart: it brings a held quick stop back to enabled but
    // is not taken in Switch On Disabled.
    settle(0, 0x000F, 9);
    EXPECT_EQ(state(0), c.released) << std::hex << statusword(0);
  }
}

TEST_F(Cia402Drive, TheRampsOfTheOptionCodesTakeTheirDeceleration) {
  start();
  ASSERT_EQ(sdo(0, 0x6085, 4000000, 4), ECM_S_OK);
  ASSERT_EQ(sdo(0, 0x6084, 1000000, 4), ECM_S_OK);
  auto brakingCycles = [&](int16_t option) {
    settle(0, 0x00, 9);
    EXPECT_EQ(sdo(0, 0x605A, option, 2), ECM_S_OK);
    run(0, 100000);
    command(0, 0x000B, 9, 0, 100000);
    int n = 0;
    // The comma expression counts a check at which the drive still moves and lets the loop go on.
    // A drive that never stops ends at 2001, far outside the tolerance below.
    bus_->cycleUntil([&] { return velocity(0) == 0 || (++n, false); });
    return n;
  };
  // Option 6 brakes with 0x6085 and option 5 with 0x6084; at 1 ms per cycle that is 25 and 100
  // cycles. The margin of 4 takes in the cycles before the command shows in the inputs.
  const int quick = brakingCycles(6);
  const int slow = brakingCycles(5);
  EXPECT_NEAR(quick, 25, 4);  // 100000 / 4000000 s
  EXPECT_NEAR(slow, 100, 4);  // 100000 / 1000000 s
}

TEST_F(Cia402Drive, ADriveFaultReactsFaultsAndResetsOnlyOnceItsCauseIsGone) {
  start();
  // At 2000000 counts/s^2 the drive needs about 50 cycles to stop from 100000, long enough to
  // catch the reaction state while it brakes.
  ASSERT_EQ(sdo(0, 0x6085, 2000000, 4), ECM_S_OK);
  run(0, 100000);
  bus_->segment().injectDriveFault(0, 0x2310);
  ASSERT_TRUE(until([&] { return state(0) != kEnabled; }));
  // Mask 0x004F leaves out bit 5, so the check holds whichever value that bit has during the
  // reaction.
  EXPECT_EQ(statusword(0) & 0x004F, kReaction) << "fault reaction active while it brakes, " << std::hex << statusword(0);
  EXPECT_GT(velocity(0), 0);
  ASSERT_TRUE(until([&] { return state(0) == kFault; }));
  EXPECT_EQ(velocity(0), 0);
  EXPECT_EQ(errorCode(0), 0x2310);
  // the other drive goes on
  EXPECT_EQ(state(1), kDisabled);
  // a reset while the fault is still there leaves the drive in Fault
  settle(0, 0x0080, 9);
  // Bit 7 has to go low again, or the later reset would have no rising edge.
  settle(0, 0x0000, 9);
  EXPECT_EQ(state(0), kFault);
  bus_->segment().clearDriveFault(0);
  // With the cause gone and bit 7 low the drive must still wait in Fault, which shows that
  // clearing the cause alone resets nothing.
  settle(0, 0x0000, 9);
  EXPECT_EQ(state(0), kFault) << "only the rising edge of bit 7 resets";
  settle(0, 0x0080, 9);
  EXPECT_EQ(state(0), kDisabled) << std::hex << statusword(0);
  EXPECT_EQ(errorCode(0), 0);
  // and it runs again
  settle(0, 0x0000, 9);
  run(0, 50000);
}

TEST_F(Cia402Drive, FaultReactionOptionCodes) {
  start();
  ASSERT_EQ(sdo(0, 0x6085, 2000000, 4), ECM_S_OK);
  struct Case {
    const char* name;
    int16_t option;
    int minReactionCycles;  // cycles seen in Fault Reaction Active
  };
  // The ramp lasts about 50 cycles (100000 / 2000000 s), so 40 leaves room for the edges.
  const Case cases[] = {{"0: off at once", 0, 0}, {"2: quick stop ramp", 2, 40}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(sdo(0, 0x605E, c.option, 2), ECM_S_OK);
    run(0, 100000);
    bus_->segment().injectDriveFault(0, 0x5530);
    int reacting = 0;
    ASSERT_TRUE(until([&] {
      // Counts the checks that see the reaction, one per cycle, until Fault appears.
      if ((statusword(0) & 0x004F) == kReaction) ++reacting;
      return state(0) == kFault;
    }));
    EXPECT_GE(reacting, c.minReactionCycles);
    // Without a ramp the reaction may show for one cycle at most.
    if (c.option == 0) {
      EXPECT_LE(reacting, 1);
    }
    bus_->segment().clearDriveFault(0);
    settle(0, 0x0080, 9);
    // Ends the reset pulse so that the next round can give a rising edge again.
    settle(0, 0x0000, 9);
    ASSERT_EQ(state(0), kDisabled);
  }
}

TEST_F(Cia402Drive, AFaultIsTakenFromEveryState) {
  start();
  // The paths end in Switch On Disabled, ready, switched on, enabled and quick stop active, in
  // that order.
  const std::vector<std::vector<uint16_t>> paths = {{}, {0x06}, {0x06, 0x07}, {0x06, 0x07, 0x0F}, {0x06, 0x07, 0x0F, 0x0B}};
  for (const auto& path : paths) {
    SCOPED_TRACE(path.size());
    for (uint16_t cw : path) settle(0, cw);
    bus_->segment().injectDriveFault(0, 0x3210);
    // The last control word is held, so the change of state comes from the fault and not from a
    // new command. back() on an empty path would be undefined, hence the 0.
    settle(0, path.empty() ? 0 : path.back());
    EXPECT_EQ(state(0), kFault) << std::hex << statusword(0);
    EXPECT_EQ(errorCode(0), 0x3210);
    bus_->segment().clearDriveFault(0);
    settle(0, 0x0080);
    settle(0, 0x0000);
    ASSERT_EQ(state(0), kDisabled);
  }
}

TEST_F(Cia402Drive, EachTransitionTakesTheConfiguredCycles) {
  ecat_segment::SegmentDescription slow = ecat_segment::makeCia402Segment(2);
  slow.slaves[1].transitionCycles = 5;
  {
    // This segment has no master and runs no cycle, so the values are those a drive has when
    // created.
    ecat_segment::Segment segment(slow);
    int64_t sw = 0;
    ASSERT_TRUE(segment.driveValue(0, 0x6041, 0, sw));
    // 0x0250 is 0x0040 for Switch On Disabled plus 0x0210 for voltage enabled and remote.
    EXPECT_EQ(sw, 0x0250) << "at once in switch on disabled";
    ASSERT_TRUE(segment.driveValue(1, 0x6041, 0, sw));
    EXPECT_EQ(sw & kMask, kNotReady) << "a slow drive starts not ready to switch on";
  }
  start(5);
  // power on as the axis profile does it: 6, 7, then 15 until operation enabled
  int cycle = 0, enabledAt[2] = {-1, -1}, readyAt[2] = {-1, -1};
  const uint16_t sequence[] = {0x06, 0x07};
  ASSERT_TRUE(until([&] {
    // The inputs are read before the new word is written, and both drives get the same words. At
    // cycle 2 the slow drive is still in its first transition when 0x0F arrives; that word later
    // takes it through the other two.
    const uint16_t cw = cycle < 2 ? sequence[cycle] : 0x0F;
    for (size_t d = 0; d < 2; ++d) {
      if (readyAt[d] < 0 && state(d) != kDisabled) readyAt[d] = cycle;
      if (enabledAt[d] < 0 && state(d) == kEnabled) enabledAt[d] = cycle;
      command(d, cw);
    }
    ++cycle;
    return enabledAt[0] >= 0 && enabledAt[1] >= 0;
  }));
  // Differences between the drives are compared because the delay of the bus is the same for both
  // and cancels out.
  EXPECT_EQ(readyAt[1] - readyAt[0], 5);
  EXPECT_EQ(enabledAt[1] - enabledAt[0], 15) << "three transitions of 5 cycles";
  // while a transition runs the drive shows the state it comes from
  command(1, 0x07);
  // Two cycles are fewer than the five the transition takes, so the old state must still show.
  bus_->cycle();
  bus_->cycle();
  EXPECT_EQ(state(1), kEnabled);
  ASSERT_TRUE(until([&] { return state(1) == kSwitchedOn; }, 8));
}

// A slave that stops answering leaves a wrong working counter on the
// datagram both drives share: the configured mode keeps the last inputs of
// both or clears them.
TEST_F(Cia402Drive, ALostSlavesInputsFollowTheWorkingCounterErrorMode) {
  struct Case {
    uint32_t mode;
    bool cleared;
  };
  for (const Case c : {Case{0, false}, Case{2, true}}) {
    SCOPED_TRACE(c.mode);
    start(0, false, c.mode);
    // Both drives are enabled first, so kept inputs show a state that cleared ones cannot.
    enable(0);
    enable(1);
    std::string error;
    ASSERT_TRUE(bus_->segment().control("lost 0", error)) << error;
    for (int i = 0; i < 5; ++i) bus_->cycle();
    for (size_t d = 0; d < 2; ++d) {
      if (c.cleared) {
        // The whole status word is compared: a live drive reports at least voltage enabled and
        // remote, so 0 means zeroed inputs.
        EXPECT_EQ(statusword(d), 0) << d;
      } else {
        EXPECT_EQ(state(d), kEnabled) << d << ": the last inputs";
      }
    }
    ASSERT_TRUE(bus_->segment().control("back 0", error)) << error;
    ASSERT_TRUE(until([&] { return state(0) == kEnabled && state(1) == kEnabled; }, 10));
    // start() builds the new Bus before its assignment destroys the old one, so without this two
    // would claim master number 3 at once.
    bus_.reset();
  }
}

// The cycles per transition change while the drives run: the fast drive
// becomes the slow one from its next transition on.
TEST_F(Cia402Drive, TheCyclesPerTransitionChangeAtRunTime) {
  start(5);
  std::string error;
  // Swaps the roles start(5) gave: drive 0 now needs 5 cycles per transition and drive 1 none.
  ASSERT_TRUE(bus_->segment().control("slow 0 5", error)) << error;
  ASSERT_TRUE(bus_->segment().control("slow 1 0", error)) << error;
  int cycle = 0, readyAt[2] = {-1, -1};
  ASSERT_TRUE(until([&] {
    for (size_t d = 0; d < 2; ++d) {
      if (readyAt[d] < 0 && state(d) == kReady) readyAt[d] = cycle;
      command(d, 0x06);
    }
    ++cycle;
    return readyAt[0] >= 0 && readyAt[1] >= 0;
  }));
  EXPECT_EQ(readyAt[0] - readyAt[1], 5);
}

TEST_F(Cia402Drive, AnInjectedLagFaultsBeyondTheFollowingErrorWindow) {
  start();
  enable(0);
  command(0, 0x000F, 8, 1000);
  ASSERT_TRUE(until([&] { return std::abs(position(0) - 1000) <= 1; }));
  bus_->segment().injectFollowingError(0, 4000);  // within the window of 10000
  command(0, 0x000F, 8, 2000);
  // The lag holds the drive 4000 counts short of its target: 2000 - 4000 = -2000.
  ASSERT_TRUE(until([&] { return std::abs(position(0) + 2000) <= 1 && velocity(0) == 0; }));
  EXPECT_NEAR(followingError(0), 4000, 1);
  EXPECT_EQ(state(0), kEnabled);
  EXPECT_EQ(statusword(0) & 0x2000, 0);
  // start() leaves followingErrorFault off, yet a lag of 12000 against the window of 10000 is
  // expected to fault the drive.
  bus_->segment().injectFollowingError(0, 12000);
  ASSERT_TRUE(until([&] { return state(0) == kFault; }));
  EXPECT_EQ(errorCode(0), 0x8611);
  // without the lag a reset clears it and the drive follows again
  bus_->segment().injectFollowingError(0, 0);
  settle(0, 0x0080);
  settle(0, 0x0000);
  // Enabling takes the actual position as target, so the drive does not jump before the next
  // command.
  enable(0);
  command(0, 0x000F, 8, 2000);
  ASSERT_TRUE(until([&] { return std::abs(position(0) - 2000) <= 1 && velocity(0) == 0; }));
  EXPECT_NEAR(followingError(0), 0, 1);
}

TEST_F(Cia402Drive, AFollowingErrorOnlyReportsUnlessTheDriveFaultsOnIt) {
  for (bool faults : {false, true}) {
    SCOPED_TRACE(faults);
    start(0, faults);
    enable(0);
    command(0, 0x000F, 8, 1000000);  // far beyond what the drive can follow in a cycle
    // Ends on bit 13, the following error, or on leaving operation enabled, since the two variants
    // may show either first.
    ASSERT_TRUE(until([&] { return (statusword(0) & 0x2000) != 0 || state(0) != kEnabled; }, 20));
    // Two more cycles give a drive that faults time to do so, and show that the other one stays
    // enabled.
    bus_->cycle();
    bus_->cycle();
    if (faults) {
      ASSERT_TRUE(until([&] { return state(0) == kFault; }));
      EXPECT_EQ(errorCode(0), 0x8611);
    } else {
      EXPECT_EQ(state(0), kEnabled);
      EXPECT_EQ(statusword(0) & 0x2000, 0x2000);
    }
    bus_.reset();
  }
}

TEST_F(Cia402Drive, ProfilePositionTakesSetPointsWithTheirHandshake) {
  start();
  ASSERT_EQ(sdo(0, 0x6081, 200000, 4), ECM_S_OK);
  enable(0, 1);
  EXPECT_EQ(object(0, 0x6061), 1);
  settle(0, 0x000F, 1, 0);
  // 0x1400 covers bit 12, set-point acknowledged, and bit 10, target reached.
  EXPECT_EQ(statusword(0) & 0x1400, 0x0400) << "standing at its position, no set-point";
  // 0x1F is 0x0F with bit 4, the new set-point. The drive answers with bit 12, and bit 4 must drop
  // before it takes another.
  command(0, 0x001F, 1, 5000);
  ASSERT_TRUE(until([&] { return (statusword(0) & 0x1000) != 0; }, 10));
  EXPECT_EQ(statusword(0) & 0x0400, 0) << "on its way";
  command(0, 0x000F, 1, 5000);
  ASSERT_TRUE(until([&] { return (statusword(0) & 0x1000) == 0; }, 10));
  int32_t peak = 0;
  ASSERT_TRUE(until([&] {
    // The peak is sampled on the way to check that the profile velocity from 0x6081 is respected.
    peak = std::max(peak, velocity(0));
    return (statusword(0) & 0x0400) != 0;
  }));
  EXPECT_EQ(position(0), 5000);
  EXPECT_LE(peak, 200000);
  // relative (bit 6) from the last set-point
  command(0, 0x005F, 1, -1500);
  ASSERT_TRUE(until([&] { return (statusword(0) & 0x1000) != 0; }, 10));
  command(0, 0x004F, 1, -1500);
  ASSERT_TRUE(until([&] { return (statusword(0) & 0x1400) == 0x0400 && velocity(0) == 0; }));
  EXPECT_EQ(position(0), 3500);
  // a move the other way takes the profile acceleration too
  ASSERT_EQ(sdo(0, 0x6083, 1000000, 4), ECM_S_OK);
  command(0, 0x001F, 1, -5000);
  int fastest = 0;
  ASSERT_TRUE(until([&] { return (statusword(0) & 0x1000) != 0; }, 10));
  command(0, 0x000F, 1, -5000);
  ASSERT_TRUE(until([&] {
    fastest = std::min(fastest, velocity(0));
    return (statusword(0) & 0x0400) != 0 && velocity(0) == 0;
  }));
  EXPECT_EQ(position(0), -5000);
  // The way from 3500 to -5000 is 8500 counts. Even accelerating over all of it, the speed would
  // reach about 130000 (the root of 2 * 1000000 * 8500), below the 200000 of the profile.
  EXPECT_GT(fastest, -200000) << "5000 counts at 1000000 counts/s^2 never reach the profile velocity";
  ASSERT_EQ(sdo(0, 0x6083, 10000000, 4), ECM_S_OK);
  // halt (bit 8) stops short of the target and counts as reached
  command(0, 0x001F, 1, 100000);
  // Waiting until the drive is well on its way also lets the target reached bit of the last move
  // clear, so the wait after the halt cannot end on the old one.
  ASSERT_TRUE(until([&] { return position(0) > 10000; }));
  // 0x010F sets bit 8, halt, and takes back bit 4 while the drive stays enabled.
  command(0, 0x010F, 1, 100000);
  ASSERT_TRUE(until([&] { return (statusword(0) & 0x0400) != 0; }));
  EXPECT_LT(position(0), 100000);
  EXPECT_EQ(velocity(0), 0);
}

}  // namespace
