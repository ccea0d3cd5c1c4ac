// CANopen commands, booting configuration and probe stepped once per call
// as a cycle would, against the fake adapter's CiA 402 dictionary.

#include <gtest/gtest.h>

#include <thread>

#include "comm/axisprofile/canopen_profile.h"
#include "profile_fixture.h"
#include "trace_capture.h"

namespace axprof_test {
namespace {

using namespace comm::axisprofile;

// The widths of the telegram fields: each variable fills its field.
uint32_t inputBits(uint32_t id) {
  // The ranges depend on the order of the enumerators: an id placed between two bounds takes their
  // width. Whatever matches no condition falls through to 32 bits, so a new narrower or wider
  // field has to be listed here, or map() would give the variable the wrong size.
  if (id == IN_STATUSWORD || (id >= IN_PROBE1_ACTIVE && id <= IN_PROBE1_NEGLAT) || id == IN_PROBE1_MAKFAL ||
      (id >= IN_PROBE2_ACTIVE && id <= IN_PROBE2_NEGLAT) || id == IN_PROBE2_MAKFAL || id == IN_TORQUE_FORCE ||
      id == IN_TORQUE_LIMIT_STATUS)
    return 16;
  if ((id >= IN_SWITCH_REF && id <= IN_SWITCH_NEGLIM) || id == IN_OPMODE_DISPLAY) return 8;
  if (id >= IN_USER_PDO_INPUT1 && id <= IN_USER_PDO_INPUT6) return 64;
  return 32;
}
// The same rule for the output telegram, again with 32 bits for whatever is not listed.
uint32_t outputBits(uint32_t id) {
  if (id == OUT_CONTROLWORD || id == OUT_TORQUE_FORCE) return 16;
  if (id == OUT_OPMODE) return 8;
  if (id >= OUT_USER_PDO_OUTPUT1 && id <= OUT_USER_PDO_OUTPUT6) return 64;
  return 32;
}

// The address is both set on the profile and used as the key of the fake's dictionary. The two
// have to agree, or the profile's reads would miss the objects stored here.
constexpr uint16_t ADDRESS = 1002;

// A test usually adjusts the dictionary, calls map(), then boot(), and then steps a command
// through cycle(). Dictionary and firmware changes that booting should see must come before
// boot(), because that is when they are read. The tests play the drive's side themselves by
// writing the status word and the displayed mode into the input telegram.
class CanopenPartsTest : public ::testing::Test {
 protected:
  // Fills the objects that booting reads, except for the SI units. Without those the scaling step
  // fails and boot() gives APR_DL_READ, so a test that expects APR_OK adds 0x60A8 to 0x60AA
  // itself.
  void SetUp() override {
    profile.setDeviceAddress(ADDRESS);
    // 0x380 sets bits 7, 8 and 9, the cyclic position, velocity and torque modes of CiA 402. All
    // three are then reported as available, provided the torque option allows it.
    putCoe(fake(), ADDRESS, 0x6502, 0, le<uint32_t>(0x380));
    putCoe(fake(), ADDRESS, 0x60CA, 0, le<uint8_t>(4));
    putCoe(fake(), ADDRESS, 0x605A, 0, le<uint16_t>(6));
    putCoe(fake(), ADDRESS, 0x1018, 1, le<uint32_t>(AxisProfileBootingConfig::OWN_VENDOR_ID));
    firmware("FW-AXS-DRIVE-V0606");
    // Latch support needs these objects to be readable: with 0x60D7 alone failing,
    // isLatchParamSupport() answers false.
    for (uint16_t index : {0x60D5, 0x60D6, 0x60D7, 0x60D8}) putCoe(fake(), ADDRESS, index, 0, le<uint16_t>(1));
    // The shift time is given in nanoseconds: 250000 comes back from getDCSync0ShiftTime as 250e-6
    // seconds.
    fake().dc = DcConfigInfo{true, 250000, 125000};
  }
  // Stores the text in a field of 40 bytes padded with zeros. The text may have at most 40
  // characters, since the copy does not check the length; at exactly 40 no closing zero is left.
  void firmware(const std::string& text) {
    std::vector<uint8_t> bytes(40, 0);
    std::copy(text.begin(), text.end(), bytes.begin());
    putCoe(fake(), ADDRESS, 0x100A, 0, bytes);
  }
  // Places the variables one after the other without gaps, in the order of the lists. With the
  // status word first, the next input starts at bit 16. Each id is tied to its URI before the maps
  // are handed over, since the URI is what links a map entry to an id.
  void map(std::vector<uint32_t> inputs, std::vector<uint32_t> outputs) {
    std::vector<MapVariable> inVars, outVars;
    uint32_t offset = 0;
    for (uint32_t id : inputs) {
      const std::string uri = "D/in" + std::to_string(id);
      profile.getMappingHandler()->configureInputValue(static_cast<InputMappingValueID>(id), uri.c_str());
      inVars.push_back({uri, offset, inputBits(id)});
      offset += inputBits(id);
    }
    // Inputs and outputs are separate telegrams, so the output offsets start at zero again.
    offset = 0;
    for (uint32_t id : outputs) {
      const std::string uri = "D/out" + std::to_string(id);
      profile.getMappingHandler()->configureOutputValue(static_cast<OutputMappingValueID>(id), uri.c_str());
      outVars.push_back({uri, offset, outputBits(id)});
      offset += outputBits(id);
    }
    MapBuilder in(inVars), out(outVars);
    // A failed ASSERT leaves only this helper, not the calling test, which goes on with the
    // mapping incomplete.
    ASSERT_EQ(profile.getMappingHandler()->initRealTimeMappingInput(in.map()), APR_OK);
    ASSERT_EQ(profile.getMappingHandler()->initRealTimeMappingOutput(out.map()), APR_OK);
  }
  // Runs every init method even after one has failed, and returns the last negative result. A
  // failed scaling step is thus reported while the parts after it are still set up.
  AxisProfileResult boot() {
    AxisProfileResult last = APR_OK;
    for (auto& method : profile.getInitMethods()) {
      const AxisProfileResult r = method();
      if (r < 0) last = r;
    }
    return last;
  }
  // One cycle of a stepped operation: the fieldbus answers, then one step.
  template <typename F>
  AxisProfileResult cycle(F&& step) {
    // The answer comes before the step, so what a step requests can be answered at the start of
    // the next call at the earliest. That is why the tests repeat cycle() in loops with a limit.
    fake().tick();
    const AxisProfileResult r = step();
    return r;
  }
  FakeFieldbusAdapter& fake() { return profile.fake(); }
  // The tests call members through the CANopen class, such as executeReferencingAxis. This holds
  // only as long as the profile's command part really is of that class, since the cast result is
  // dereferenced unchecked.
  canopen::CanopenCommand& command() { return *dynamic_cast<canopen::CanopenCommand*>(profile.getCommandInterface()); }

  // Members are built in this order and destroyed in reverse, so both captures are in place before
  // the profile is constructed and still there while it is destroyed.
  TraceCapture traces;
  DiagnosisScope diagnoses;
  TestCanopenProfile profile{"co"};
};

TEST_F(CanopenPartsTest, BootingReadsModesFirmwareAndClockTimes) {
  map({IN_STATUSWORD, IN_POSITION, IN_OPMODE_DISPLAY}, {OUT_CONTROLWORD, OUT_POSITION, OUT_OPMODE});
  // With this position unit one count is a millimetre: other tests read 4000 counts as 4 m and
  // 1500 as 1.5.
  putCoe(fake(), ADDRESS, 0x60A8, 0, le<uint32_t>(0xFD010000));
  putCoe(fake(), ADDRESS, 0x60A9, 0, le<uint32_t>(0xFD010300));
  putCoe(fake(), ADDRESS, 0x60AA, 0, le<uint32_t>(0xFD010000));
  ASSERT_EQ(boot(), APR_OK);
  AxisProfileBootingConfig& booting = *profile.getBootingConfigInterface();
  const OpModeAvailInfo& modes = *booting.getOpModeAvailInfo();
  EXPECT_TRUE(modes.positioning.available);
  EXPECT_TRUE(modes.velocity.available);
  EXPECT_TRUE(modes.torqueForce.available);
  // Booting also presets the mode in the output telegram; 8 is cyclic synchronous position in CiA
  // 402.
  EXPECT_EQ(+profile.mdt().opMode, 8);
  EXPECT_EQ(booting.getDeviceSeries(), 2);
  EXPECT_EQ(booting.getDeviceFirmwareInfo().firmwareVersion, "0606");
  EXPECT_TRUE(booting.isLatchParamSupport());
  double sync0 = 0;
  ASSERT_EQ(booting.getDCSync0ShiftTime(sync0), APR_OK);
  EXPECT_DOUBLE_EQ(sync0, 250e-6);
  double delay = 0;
  // A time the profile cannot give is answered with a result of its own and not with a delay of
  // zero.
  EXPECT_EQ(booting.getOutputEffectiveDelay(delay), APR_NOT_AVAILABLE);
  FunctionSupportErrorInfo info;
  EXPECT_TRUE(booting.checkFunctionSupported(0, info));
  EXPECT_FALSE(booting.checkFunctionSupported(3, info));
  EXPECT_EQ(info.code, -1);
}

// A text that fills all 40 characters is kept whole; series 1 takes its
// version from characters 15, 16, 18 and 19.
TEST_F(CanopenPartsTest, FirmwareTextOfFortyCharactersIsKeptWhole) {
  const std::string text = "TOVRV-DRIVE-FW-1234567890123456789012345";
  ASSERT_EQ(text.size(), 40u);
  // Replaces the text from SetUp, so it has to run before boot().
  firmware(text);
  map({IN_STATUSWORD, IN_POSITION}, {OUT_CONTROLWORD, OUT_POSITION});
  putCoe(fake(), ADDRESS, 0x60A8, 0, le<uint32_t>(0xFD010000));
  putCoe(fake(), ADDRESS, 0x60A9, 0, le<uint32_t>(0xFD010300));
  putCoe(fake(), ADDRESS, 0x60AA, 0, le<uint32_t>(0xFD010000));
  ASSERT_EQ(boot(), APR_OK);
  const DeviceFirmwareInfo& info = profile.getBootingConfigInterface()->getDeviceFirmwareInfo();
  EXPECT_EQ(info.deviceSeries, 1);
  EXPECT_EQ(info.firmware, text);
  // The digits begin at index 15, so the two pairs are "12" and "45" and the version is "1245";
  // the character at index 17 is skipped.
  EXPECT_EQ(info.firmwareVersion, text.substr(15, 2) + text.substr(18, 2));
}

// Only unreadable drive modes make the booting information fail. The other objects have a
// fallback: no torque mode without a readable option, series 3 without a firmware text, and no
// latch support without its parameters.
TEST_F(CanopenPartsTest, BootingFallsBackOnOptionalReadsAndFailsOnTheMandatoryOne) {
  struct Case {
    const char* name;
    // Index and subindex of the object whose read fails; the pair of zeros stands for a case in
    // which no read of booting is meant to fail.
    std::pair<uint16_t, uint8_t> failing;
    uint32_t modes;
    uint8_t torqueOption;
    AxisProfileResult result;
    bool torqueAvailable;
  };
  // Mode bits and torque option work together: 0x200 offers torque, yet option 2 keeps it
  // unavailable, while option 1 with 0x380 makes it available.
  const Case cases[] = {
      {"drive modes unreadable", {0x6502, 0}, 0x380, 4, APR_DL_READ, false},
      {"torque option unreadable", {0x60CA, 0}, 0x380, 4, APR_OK, false},
      {"torque option 2", {0, 0}, 0x200, 2, APR_OK, false},
      {"firmware unreadable", {0x100A, 0}, 0x380, 1, APR_OK, true},
      {"latch parameters unreadable", {0x60D7, 0}, 0x380, 1, APR_OK, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new profile for each case keeps the results of one booting out of the next.
    TestCanopenProfile p("p");
    p.setDeviceAddress(ADDRESS);
    // The assignment replaces the whole dictionary, so it must come before the two objects that
    // the case overrides.
    p.fake().coe = fake().coe;
    putCoe(p.fake(), ADDRESS, 0x6502, 0, le(c.modes));
    putCoe(p.fake(), ADDRESS, 0x60CA, 0, le(c.torqueOption));
    p.fake().failingCoe = {c.failing};
    AxisProfileBootingConfig& booting = *p.getBootingConfigInterface();
    EXPECT_EQ(booting.generateBootingInformation(), c.result);
    EXPECT_EQ(booting.getOpModeAvailInfo()->torqueForce.available, c.torqueAvailable);
    if (c.failing.first == 0x60D7) {
      EXPECT_FALSE(booting.isLatchParamSupport());
    }
    if (c.failing.first == 0x100A) {
      EXPECT_EQ(booting.getDeviceSeries(), 3);
    }
  }
  // The log gathers the diagnoses of all the cases, not just those of the last one.
  EXPECT_EQ(diagnoses.log->count(0x0C580600) >= 2u, true);
  // Every report of the CANopen booting names that part as its source.
  for (const DiagnosisRecord& d : diagnoses.log->records()) EXPECT_EQ(d.file, "canopen_booting_config") << d.text;
  // Other parts trace as well, so only texts that carry the device address are checked for their
  // source.
  for (const TraceRecord& t : traces.records()) {
    if (t.text.find("device address:") != std::string::npos) {
      EXPECT_EQ(t.file, "canopen_booting_config") << t.text;
    }
  }
  // This profile has never been booted, which shows that the error type is refused without any
  // drive data.
  TestCanopenProfile none("none");
  bool enabled = false;
  double delay = 0.0;
  EXPECT_EQ(none.getBootingConfigInterface()->getErrorBrakeDelayInfo(DEV_ERR_NOT_DEFINED, enabled, delay),
            APR_INVALID_ARGUMENT);
  // Has to be an ASSERT, because back() on an empty list is undefined.
  ASSERT_FALSE(diagnoses.log->records().empty());
  const DiagnosisRecord brake = diagnoses.log->records().back();
  EXPECT_EQ(brake.text, "Invalid error type of brake delay.");
  EXPECT_EQ(brake.file, "axisprofile_booting_config") << "the common part reports under its own name";
}

// A CANopen drive gives no brake data: its brake members keep the flags
// clear and every error type is refused by both queries.
TEST_F(CanopenPartsTest, NoBrakeDataForAnyErrorType) {
  TestCanopenProfile drive("brake");
  auto* booting = dynamic_cast<canopen::CanopenBootingConfig*>(drive.getBootingConfigInterface());
  ASSERT_NE(booting, nullptr);
  // These three answer APR_OK although there is nothing to read. A missing brake feature must not
  // look like a failure; it shows only in the support flag and in the refused queries.
  EXPECT_EQ(booting->readDelayBrakeParam(), APR_OK);
  EXPECT_EQ(booting->getBrakeDynLimit(), APR_OK);
  EXPECT_EQ(booting->getDelayBrakeInfo(), APR_OK);
  EXPECT_FALSE(booting->checkBrakeDelaySupport());
  for (AxisProfileDeviceErrorType type : {DEV_ERR_NO_INFO, DEV_ERR_NONE, DEV_ERR_LIGHT, DEV_ERR_FIELDBUS,
                                          DEV_ERR_CRITICAL, DEV_ERR_FATAL, DEV_ERR_NOT_DEFINED}) {
    bool enabled = false;
    double a = 0.0, b = 0.0;
    EXPECT_EQ(booting->getErrorBrakeDelayInfo(type, enabled, a), APR_INVALID_ARGUMENT) << type;
    EXPECT_EQ(booting->getErrorBrakeDynLimit(type, a, b), APR_INVALID_ARGUMENT) << type;
  }
  const DeviceCfgData& cfg = *booting->getDeviceCfgData();
  EXPECT_EQ(cfg.positivePositionLimit, 2147483647);
  // Written as a subtraction because 2147483648 does not fit an int, so the negated literal would
  // have a wider type.
  EXPECT_EQ(cfg.negativeVelocityLimit, -2147483647 - 1);
  EXPECT_EQ(cfg.accelerationLimit, -1);
}

// Objects of a further axis lie 0x800 higher for each drive number, so the modes of drive 1 are at
// 0x6502 + 0x800 = 0x6D02. The latch object 0x60D5 is nevertheless read at its plain index, which
// the last check looks up in the fake's log.
TEST_F(CanopenPartsTest, MultiAxisDeviceReadsItsOwnObjects) {
  profile.setDriveNumber(1);
  putCoe(fake(), ADDRESS, 0x6D02, 0, le<uint32_t>(0x100));
  ASSERT_EQ(profile.getBootingConfigInterface()->generateBootingInformation(), APR_OK);
  EXPECT_TRUE(profile.getBootingConfigInterface()->getOpModeAvailInfo()->velocity.available);
  EXPECT_NE(std::find(fake().syncLog.begin(), fake().syncLog.end(), "60D5:0"), fake().syncLog.end());
}

// The drive resets a fault on a rising edge of control word bit 7. The bit is already set at the
// start, so the first call has to clear it and the second sets it again: 0x8F, 0x0F, 0x8F. Once
// status bit 3 is gone, the bit is cleared and the command is released.
TEST_F(CanopenPartsTest, ClearErrorTogglesFaultResetUntilTheFaultClears) {
  const IAxisProfileCommandC* table = profile.getCommandInterfaceC();
  ASSERT_EQ(boot(), APR_DL_READ);  // no SI units in the dictionary: scaling fails, the rest boots
  profile.at().statusWord = 0x0008;
  profile.mdt().controlWord = 0x008F;
  EXPECT_EQ(table->clearDeviceError(table->handle), APR_BUSY);
  EXPECT_EQ(+profile.mdt().controlWord & 0x80, 0);
  EXPECT_EQ(table->clearDeviceError(table->handle), APR_BUSY);
  EXPECT_EQ(+profile.mdt().controlWord & 0x80, 0x80);
  EXPECT_EQ(table->clearDeviceError(table->handle), APR_BUSY) << "fault still set";
  profile.at().statusWord = 0x0000;
  EXPECT_EQ(table->clearDeviceError(table->handle), APR_OK);
  EXPECT_EQ(+profile.mdt().controlWord & 0x80, 0);
  EXPECT_EQ(table->getAxisProfileCommandState(table->handle, CMD_CLEAR_DEVICE_ERROR), CMD_STATE_IDLE);
}

// The time-out counts calls and not elapsed time, so the loop needs no waiting. The limit of 5000
// ends the test if no time-out comes, and the lower bound of 4000 catches one that comes too
// early. The diagnosis must appear just once.
TEST_F(CanopenPartsTest, ClearErrorTimesOutWhenTheFaultStays) {
  boot();
  profile.at().statusWord = 0x0008;
  AxisProfileResult r = APR_BUSY;
  int calls = 0;
  while (r == APR_BUSY && calls < 5000) {
    r = command().clearDeviceError();
    ++calls;
  }
  EXPECT_EQ(r, APR_TIMEOUT);
  EXPECT_GT(calls, 4000);
  EXPECT_EQ(diagnoses.log->count(0x0C580101), 1u);
}

TEST_F(CanopenPartsTest, CommandOwnedByAnotherThreadIsRefused) {
  boot();
  profile.at().statusWord = 0x0008;
  // This first call raises the command and makes the current thread its owner.
  ASSERT_EQ(command().clearDeviceError(), APR_BUSY);
  AxisProfileResult other = APR_OK;
  // The join comes before the result is read, so the two threads never touch it at the same time.
  std::thread([&] { other = command().clearDeviceError(); }).join();
  EXPECT_EQ(other, APR_CMD_LOCKED);
}

TEST_F(CanopenPartsTest, ReferencingWritesItsParametersAndFollowsTheHomingBits) {
  firmware("KX-TOVRV-DRIVE-12-34-x");  // series 1, own vendor
  map({IN_STATUSWORD, IN_POSITION, IN_OPMODE_DISPLAY}, {OUT_CONTROLWORD, OUT_POSITION, OUT_OPMODE});
  boot();
  ASSERT_EQ(profile.getBootingConfigInterface()->getDeviceSeries(), 1);
  // In CiA 402 terms 0x0637 means operation enabled with target reached (bit 10), which the
  // command accepts as standstill.
  profile.at().statusWord = 0x0637;
  ASSERT_EQ(command().referencingAxis(0.0, 0), APR_BUSY);
  EXPECT_EQ(command().referencingAxis(0.0, 0), APR_OK) << "already started";
  // Drops the accesses made while booting, so that the log holds just the writes of the
  // referencing itself.
  fake().log.clear();
  auto job = [this] { return command().executeReferencingAxis(); };
  AxisProfileResult r = APR_BUSY;
  // Runs until the state after the three writes is reached. The number of cycles is left open; the
  // limit of 20 only prevents an endless loop.
  for (int i = 0; i < 20 && profile.getCommandInterface()->getAsyncStatemachine(CMD_REFERENCING_AXIS)->commandState != 10;
       ++i) {
    r = cycle(job);
  }
  ASSERT_EQ(r, APR_BUSY);
  ASSERT_EQ(fake().log.size(), 3u);
  // rfind with position 0 tests for a prefix: the object and the order of the writes matter here,
  // not the data written to the first two.
  EXPECT_EQ(fake().log[0].rfind("W2034:", 0), 0u);
  EXPECT_EQ(fake().log[1].rfind("W607C:", 0), 0u);
  EXPECT_EQ(fake().log[2], "W6060:6");

  // The fake does not change the displayed mode by itself in this test, so the drive's switch to
  // homing mode (6) is set by hand. Without it the command would keep waiting.
  profile.at().opModeDisplay = 6;
  EXPECT_EQ(cycle(job), APR_BUSY);  // homing mode reached
  EXPECT_EQ(+profile.mdt().opMode, 6) << "opmode by process data";
  EXPECT_EQ(cycle(job), APR_BUSY);  // start bit set
  // Bit 4 of the control word starts the homing.
  EXPECT_EQ(+profile.mdt().controlWord & 0x10, 0x10);
  // 0x1637 is 0x0637 plus bit 12, the homing attained bit.
  profile.at().statusWord = 0x1637;  // attained + target reached
  EXPECT_EQ(cycle(job), APR_BUSY);
  EXPECT_EQ(cycle(job), APR_BUSY);
  EXPECT_EQ(cycle(job), APR_BUSY);
  // The mode goes back to 8 before the command ends, so a caller that sees APR_OK already has
  // position mode in the output telegram.
  EXPECT_EQ(+profile.mdt().opMode, 8);
  EXPECT_EQ(cycle(job), APR_OK);
  EXPECT_EQ(profile.getCommandInterface()->getAxisProfileCommandState(CMD_REFERENCING_AXIS), CMD_STATE_IDLE);
  // One preset alone could match by chance; with both values the test shows that the flag is left
  // as it was.
  for (const bool preset : {true, false}) {
    bool homed = preset;
    EXPECT_EQ(command().checkAxisHomed(homed), APR_OK);
    EXPECT_EQ(homed, preset) << "after a homing the drive finished the flag is the caller's";
  }
}

TEST_F(CanopenPartsTest, ReferencingRefusalsAndHomingError) {
  map({IN_STATUSWORD, IN_POSITION, IN_OPMODE_DISPLAY}, {OUT_CONTROLWORD, OUT_POSITION, OUT_OPMODE});
  boot();
  profile.at().statusWord = 0x0231;  // ready to switch on, not enabled: not at standstill
  EXPECT_EQ(command().referencingAxis(0.0, 0), APR_NOT_ALLOWED);
  // Clears the refused command, so that the next referencing starts from idle.
  command().resetAllAxisprofileCommands();
  profile.at().statusWord = 0x0637;

  ASSERT_EQ(command().referencingAxis(0.0, 0), APR_BUSY);
  auto job = [this] { return command().executeReferencingAxis(); };
  profile.at().opModeDisplay = 6;
  AxisProfileResult r = APR_BUSY;
  for (int i = 0; i < 30 && r == APR_BUSY; ++i) {
    // The error bit is set only once step 12 is reached, just before the cycle that evaluates it.
    // 0x2637 is 0x0637 plus bit 13, the homing error bit.
    if (profile.getCommandInterface()->getAsyncStatemachine(CMD_REFERENCING_AXIS)->commandState == 12) {
      profile.at().statusWord = 0x2637;  // homing error
    }
    r = cycle(job);
  }
  EXPECT_EQ(r, APR_HOMING_FAILED);
  EXPECT_EQ(profile.getCommandInterface()->getAxisProfileCommandState(CMD_REFERENCING_AXIS), CMD_STATE_IDLE);
  // released like a finished one: only the homed answer tells the caller
  bool homed = true;
  EXPECT_EQ(command().checkAxisHomed(homed), APR_OK);
  EXPECT_FALSE(homed) << "a refused homing leaves the axis not homed";
  // the next referencing starts without the old failure
  profile.at().statusWord = 0x0637;
  ASSERT_EQ(command().referencingAxis(0.0, 0), APR_BUSY);
  homed = true;
  EXPECT_EQ(command().checkAxisHomed(homed), APR_OK);
  // The flag keeps its preset value, so the failure of the earlier homing was cleared by the new
  // start.
  EXPECT_TRUE(homed);
}

TEST_F(CanopenPartsTest, AbortedReferencingReturnsToPositionModeAndEnds) {
  map({IN_STATUSWORD, IN_POSITION, IN_OPMODE_DISPLAY}, {OUT_CONTROLWORD, OUT_POSITION, OUT_OPMODE});
  boot();
  profile.at().statusWord = 0x0637;
  ASSERT_EQ(command().referencingAxis(0.0, 0), APR_BUSY);
  auto job = [this] { return command().executeReferencingAxis(); };
  profile.at().opModeDisplay = 6;
  // An abort in step 12 comes after the switch to homing mode, so there is a mode to be taken
  // back. The ASSERT below makes sure that the step was reached and the loop did not just run out.
  for (int i = 0; i < 30 && command().getAsyncStatemachine(CMD_REFERENCING_AXIS)->commandState.load() != 12; ++i) {
    cycle(job);
  }
  ASSERT_EQ(command().getAsyncStatemachine(CMD_REFERENCING_AXIS)->commandState.load(), 12);
  // The abort only marks the command. It needs two more cycles: the first puts mode 8 back, and
  // the second clears the start bit, leaving 15 in the control word, and releases the command.
  ASSERT_EQ(command().abortAxisProfileCommand(CMD_REFERENCING_AXIS), APR_OK);
  EXPECT_EQ(command().getAxisProfileCommandState(CMD_REFERENCING_AXIS), CMD_STATE_ABORTED);
  EXPECT_EQ(cycle(job), APR_BUSY);
  EXPECT_EQ(+profile.mdt().opMode, 8);
  EXPECT_EQ(cycle(job), APR_OK);
  EXPECT_EQ(+profile.mdt().controlWord, 15);
  EXPECT_EQ(command().getAxisProfileCommandState(CMD_REFERENCING_AXIS), CMD_STATE_IDLE);
}

TEST_F(CanopenPartsTest, SetReferencingPositionByHomeOffsetEndsAtOnce) {
  map({IN_STATUSWORD, IN_POSITION}, {OUT_CONTROLWORD, OUT_POSITION});
  putCoe(fake(), ADDRESS, 0x60A8, 0, le<uint32_t>(0xFD010000));
  boot();
  profile.at().position = 4000;  // 4 m
  profile.at().statusWord = 0x0637;
  EXPECT_EQ(command().setReferencingPosition(10.0, 0, REF_MODE_OFFSET), APR_OK);
  // The offset is the wanted position minus the actual one: 10.0 - 4.0 = 6.0.
  EXPECT_DOUBLE_EQ(profile.getScaling()->getHomeOffset(), 6.0);
  // With the offset mode the shift is kept in the scaling alone, so nothing is written to the
  // drive and the first call can already finish.
  EXPECT_TRUE(fake().log.empty());
}

TEST_F(CanopenPartsTest, NotImplementedCommandsAnswerNotSupportedAndRaiseNothing) {
  const IAxisProfileCommandC* t = profile.getCommandInterfaceC();
  double d = 0;
  bool b = false;
  EXPECT_EQ(t->setAndCheckPositiveStop(t->handle, 1), APR_NOT_SUPPORTED);
  EXPECT_EQ(t->setAndCheckClampingTorque(t->handle, 1.0), APR_NOT_SUPPORTED);
  EXPECT_EQ(t->getClampingTorque(t->handle, &d), APR_NOT_SUPPORTED);
  EXPECT_EQ(t->checkStandStill(t->handle, &b), APR_NOT_SUPPORTED);
  EXPECT_EQ(t->setAndCheckstandStillWindow(t->handle, 1.0), APR_NOT_SUPPORTED);
  EXPECT_EQ(t->getStandStillWindow(t->handle, &d), APR_NOT_SUPPORTED);
  EXPECT_EQ(t->setAbsolutePosition(t->handle, 1.0, 0, false), APR_NOT_SUPPORTED);
  EXPECT_EQ(t->resetAbsolutePosition(t->handle), APR_NOT_SUPPORTED);
  std::vector<AxisProfileCommandType> busy;
  // A refused command must not stay raised, or it would show up here as working and could block
  // later ones.
  t->getCommandsAtDeterminedState(t->handle, CMD_STATE_WORKING, &busy);
  EXPECT_TRUE(busy.empty());
  // The trace names the command behind the profile's prefix.
  for (const char* name : {"SetCheckPositiveStop", "SetCheckClampingTorque", "GetClampingTorque", "CheckStandStill",
                           "SetCheckStandStill", "GetStandStillWindow", "SetAbsolutPosition", "ResetAbsolutePosition"}) {
    EXPECT_EQ(traces.count(std::string("; ") + name + " not implemented."), 1u) << name;
  }
}

// The command part's traces begin with the profile's prefix and, like its
// diagnoses, name the command unit as their source.
TEST_F(CanopenPartsTest, CommandTracesNameTheCommandUnitBehindTheProfilePrefix) {
  map({IN_STATUSWORD, IN_POSITION, IN_OPMODE_DISPLAY}, {OUT_CONTROLWORD, OUT_POSITION, OUT_OPMODE});
  boot();
  traces.clear();
  EXPECT_EQ(command().setAbsolutePosition(1.0, 0, false), APR_NOT_SUPPORTED);
  AsyncCommandStatemachine* sm = nullptr;
  // Raises the command by hand to plant a state that clearDeviceError cannot continue from, and so
  // reach its refusal.
  ASSERT_EQ(command().raiseAndGetStatemachine(CMD_CLEAR_DEVICE_ERROR, &sm), APR_OK);
  sm->commandState.store(14);  // the state an abort leaves
  EXPECT_EQ(command().clearDeviceError(), APR_NOT_ALLOWED);
  command().resetAllAxisprofileCommands();
  profile.at().statusWord = 0x0637;
  // 7 is no known mode, so the call is refused before any referencing starts.
  ASSERT_EQ(command().setReferencingPosition(0.0, 0, static_cast<RefMode>(7)), APR_NOT_ALLOWED);
  command().resetAllAxisprofileCommands();
  profile.at().statusWord = 0x0231;  // not at standstill
  EXPECT_EQ(command().referencingAxis(0.0, 0), APR_NOT_ALLOWED);
  const std::string prefix = "Name: co; Type: CoE; Addr: 1002; ";
  for (const char* text : {"SetAbsolutPosition not implemented.", "invalid state to execute Command.",
                           "invalid set new position mode has been selected, please check the input parameters."}) {
    // Without this flag a text that was never traced would pass unnoticed, since the checks inside
    // the loop would not run.
    bool seen = false;
    for (const TraceRecord& t : traces.records()) {
      if (t.text.find(text) == std::string::npos) continue;
      seen = true;
      // The whole text is compared, so a doubled prefix or anything added at the end fails too.
      EXPECT_EQ(t.text, prefix + text);
      EXPECT_EQ(t.file, "canopen_command") << t.text;
      if (t.text.find("not implemented.") != std::string::npos) {
        EXPECT_EQ(t.function, "setAbsolutePosition");
      }
    }
    EXPECT_TRUE(seen) << text;
  }
  bool standstill = false;
  for (const DiagnosisRecord& d : diagnoses.log->records()) {
    if (d.text.find("homing is only allow when standstill.") == std::string::npos) continue;
    standstill = true;
    EXPECT_EQ(d.file, "canopen_command") << d.text;
    // A diagnosis carries the profile's name in a field of its own, where a trace has it in the
    // text prefix.
    EXPECT_EQ(d.entity, "co");
  }
  EXPECT_TRUE(standstill);
}

// Each operation runs by calling the same slot with the same arguments until it no longer answers
// APR_BUSY. While one probe unit is at work the other is turned away with APR_BUSY and nothing is
// queued.
TEST_F(CanopenPartsTest, ProbeConfiguredSwitchedAndReadOneUnitAtATime) {
  map({IN_STATUSWORD, IN_POSITION, IN_PROBE1_POSEDG, IN_PROBE1_NEGEDG, IN_PROBE1_POSLAT, IN_PROBE1_NEGLAT},
      {OUT_CONTROLWORD, OUT_POSITION});
  putCoe(fake(), ADDRESS, 0x60A8, 0, le<uint32_t>(0xFD010000));
  // The low byte belongs to probe 1 and the high byte to probe 2, so 0x0101 sets bit 0 of each.
  putCoe(fake(), ADDRESS, 0x60B8, 0, le<uint16_t>(0x0101));  // both enabled, nothing else
  boot();
  const IAxisProfileProbeC* t = profile.getProbeInterfaceC();
  const ProbeBaseConfig both{1, 1, 1};
  AxisProfileResult r = t->probeBaseConfig(t->handle, PROBE_1, both, false);
  EXPECT_EQ(t->probeBaseConfig(t->handle, PROBE_2, both, false), APR_BUSY) << "probe 1 holds the command";
  for (int i = 0; i < 20 && r == APR_BUSY; ++i) r = cycle([&] { return t->probeBaseConfig(t->handle, PROBE_1, both, false); });
  ASSERT_EQ(r, APR_OK);
  const std::vector<uint8_t>& word = fake().coe[ADDRESS][{0x60B8, 0}];
  // The base configuration adds bits 1, 4 and 5 to the enable bit already there: 0x01 becomes
  // 0x33. The high byte keeps its 0x01, as the word is shared by both units and the other half
  // must survive.
  EXPECT_EQ(word[0], 0x33) << "bits 0, 1, 4, 5";
  EXPECT_EQ(word[1], 0x01) << "probe 2 untouched";

  // Marks the end of the log, so that only writes made by the switching are counted below.
  const size_t writes = fake().log.size();
  r = APR_BUSY;
  for (int i = 0; i < 20 && r == APR_BUSY; ++i) r = cycle([&] { return t->probeStatusCtrl(t->handle, PROBE_1, true); });
  EXPECT_EQ(r, APR_OK);
  size_t probeWrites = 0;
  for (size_t i = writes; i < fake().log.size(); ++i) probeWrites += fake().log[i].rfind("W60B8", 0) == 0 ? 1 : 0;
  EXPECT_EQ(probeWrites, 2u);

  ProbeBaseConfig read{};
  r = APR_BUSY;
  // The extended part may be left out with a null pointer when only the base values are wanted.
  for (int i = 0; i < 20 && r == APR_BUSY; ++i) r = cycle([&] { return t->getProbeValues(t->handle, PROBE_1, &read, nullptr); });
  EXPECT_EQ(r, APR_OK);
  EXPECT_EQ(read.measuringMode, 1);
  EXPECT_EQ(read.negativeEdge, 1);

  // 1500 counts of a millimetre each are reported as 1.5; the latch counter is passed on unscaled.
  profile.at().probe1PosEdge = 1500;
  profile.at().probe1PosLatch = 3;
  ProbeActualValues values{};
  EXPECT_EQ(t->getProbeActualValuesRT(t->handle, PROBE_1, &values), APR_OK);
  EXPECT_DOUBLE_EQ(values.positiveEdgeValue, 1.5);
  EXPECT_EQ(values.positiveLatchCount, 3);
  EXPECT_EQ(t->getProbeActualValuesRT(t->handle, static_cast<ProbeIndex>(2), &values), APR_INVALID_ARGUMENT);
  EXPECT_EQ(t->onlineChangeParams(t->handle, PROBE_1, ProbeUpdateMeasurement{}), APR_NOT_SUPPORTED);
  EXPECT_EQ(t->abortAndResetProbe(t->handle), APR_NOT_SUPPORTED);
}

TEST_F(CanopenPartsTest, ProbeWithUnmappedLatchInputsIsRefusedOnce) {
  map({IN_STATUSWORD, IN_POSITION}, {OUT_CONTROLWORD, OUT_POSITION});
  putCoe(fake(), ADDRESS, 0x60B8, 0, le<uint16_t>(0));
  boot();
  auto& probe = *profile.getProbeInterface();
  AxisProfileResult r = APR_BUSY;
  for (int i = 0; i < 20 && r == APR_BUSY; ++i) r = cycle([&] { return probe.probeBaseConfig(PROBE_1, {0, 1, 0}, false); });
  ASSERT_EQ(r, APR_OK);
  // The mapping is checked before the switching starts, so the missing inputs are reported at the
  // first call.
  EXPECT_EQ(probe.probeStatusCtrl(PROBE_1, true), APR_ITEM_MISSING);
  EXPECT_EQ(diagnoses.log->count(0x0C580351), 1u);
  r = APR_BUSY;
  for (int i = 0; i < 20 && r == APR_BUSY; ++i) r = cycle([&] { return probe.probeStatusCtrl(PROBE_1, true); });
  EXPECT_EQ(r, APR_OK) << "the next call goes on with emptied checks";
  AxisProfileResult other = APR_OK;
  // A new operation is raised here, so this thread owns the command when the other one asks for
  // it.
  ASSERT_EQ(probe.probeStatusCtrl(PROBE_1, false), APR_BUSY);
  std::thread([&] { other = probe.probeStatusCtrl(PROBE_1, false); }).join();
  EXPECT_EQ(other, APR_CMD_LOCKED);
}

// A time-out is reported, but the probe command stays with its owner and
// probe unit until a step ends it.
TEST_F(CanopenPartsTest, ProbeTimeOutLeavesTheCommandRaised) {
  boot();
  AxisProfileProbe& probe = *profile.getProbeInterface();
  AsyncCommandStatemachine* sm = nullptr;
  ASSERT_EQ(probe.raiseAndGetStatemachine(PROBE_1, &sm), APR_OK);
  ASSERT_NE(sm, nullptr);
  // Small values bring the time-out within a few steps: two busy steps pass and the third runs
  // out.
  sm->timeoutReload = 2;
  sm->timeoutCounter = 2;
  struct Step {
    AxisProfileResult result;
    AxisProfileResult expected;
    int32_t activeAfter;
  };
  // The time-out is reported again on the fourth step, because the command is still raised. Only
  // the final APR_OK releases it, which is why the active unit becomes -1 in the last row alone.
  const Step steps[] = {{APR_BUSY, APR_BUSY, PROBE_1},    {APR_BUSY, APR_BUSY, PROBE_1},
                        {APR_BUSY, APR_TIMEOUT, PROBE_1}, {APR_BUSY, APR_TIMEOUT, PROBE_1},
                        {APR_OK, APR_OK, -1}};
  for (const Step& step : steps) {
    AxisProfileResult result = step.result;
    EXPECT_EQ(probe.resultHandlingCycle(*sm, result), step.expected);
    if (step.activeAfter == PROBE_1) {
      AsyncCommandStatemachine* waiting = nullptr;
      // Asking for probe 2 shows from outside who holds the command: the request is turned away
      // and no state machine is handed out.
      EXPECT_EQ(probe.raiseAndGetStatemachine(PROBE_2, &waiting), APR_BUSY) << "probe 1 stays the active one";
      EXPECT_EQ(waiting, nullptr);
    }
  }
  // One diagnosis for each of the two steps that timed out.
  EXPECT_EQ(diagnoses.log->count(0x0C580101), 2u);
  EXPECT_EQ(sm->commandState.load(), AsyncCommandStatemachine::STATE_IDLE) << "released by the done step";
  AxisProfileResult other = APR_OK;
  ASSERT_EQ(probe.raiseAndGetStatemachine(PROBE_1, &sm), APR_OK);
  sm->timeoutReload = 0;
  std::thread([&] { other = probe.raiseAndGetStatemachine(PROBE_2, &sm); }).join();
  EXPECT_EQ(other, APR_CMD_LOCKED);
}

// The probe's traces and diagnoses name the probe units as their sources,
// and every trace begins with the profile's prefix.
TEST_F(CanopenPartsTest, ProbeTracesNameTheProbeUnitsBehindTheProfilePrefix) {
  map({IN_STATUSWORD, IN_POSITION}, {OUT_CONTROLWORD, OUT_POSITION});
  putCoe(fake(), ADDRESS, 0x60B8, 0, le<uint16_t>(0));
  boot();
  AxisProfileProbe& probe = *profile.getProbeInterface();
  // Drops the traces of booting, so the searches below see only what the probe calls add.
  traces.clear();
  AsyncCommandStatemachine* sm = nullptr;
  ASSERT_EQ(probe.raiseAndGetStatemachine(PROBE_1, &sm), APR_OK);
  ASSERT_NE(sm, nullptr);
  sm->commandState.store(7);  // a step no probe operation handles
  EXPECT_EQ(probe.probeBaseConfig(PROBE_1, {0, 1, 0}, false), APR_NOT_ALLOWED);
  // The refused call has released the command, so the unknown step has to be planted again for the
  // second operation.
  sm->commandState.store(7);
  EXPECT_EQ(probe.probeStatusCtrl(PROBE_1, true), APR_NOT_ALLOWED);
  // Both arguments are wrong here; the result shows that the output pointer is checked before the
  // index.
  EXPECT_EQ(probe.getProbeActualValuesRT(static_cast<ProbeIndex>(2), nullptr), APR_NULL_POINTER);
  ProbeActualValues values{};
  EXPECT_EQ(probe.getProbeActualValuesRT(static_cast<ProbeIndex>(2), &values), APR_INVALID_ARGUMENT);
  struct Expected {
    const char* text;
    const char* file;
  };
  const Expected expected[] = {
      {"; probe asynchronous command raised.", "axisprofile_probe"},
      {"; invalid state to execute executeCtrlWordConfig.", "canopen_probe"},
      {"; command asynchronous probe command failed and released.", "axisprofile_probe"},
      {"; invalid state to execute executeExtendedCtrlWordConfig.", "canopen_probe"},
  };
  for (const Expected& e : expected) {
    bool seen = false;
    for (const TraceRecord& t : traces.records()) {
      // A position above zero proves that something stands before the text, which begins with the
      // separator that follows the prefix.
      const size_t at = t.text.find(e.text);
      if (at == std::string::npos) continue;
      seen = true;
      EXPECT_GT(at, 0u) << "the profile's prefix comes first: " << t.text;
      EXPECT_EQ(t.file, e.file) << t.text;
    }
    EXPECT_TRUE(seen) << e.text;
  }
  bool invalid = false;
  for (const DiagnosisRecord& d : diagnoses.log->records()) {
    // The log also holds diagnoses of other origin, so the record is picked by its detailed code.
    if (d.detailedCode != 0x0C580350) continue;
    invalid = true;
    EXPECT_EQ(d.file, "canopen_probe") << d.text;
    EXPECT_EQ(d.function, "getProbeActualValuesRT") << d.text;
  }
  EXPECT_TRUE(invalid);
}

// The probe's init only fetches the asynchronous handler; a probe left
// without one refuses its commands instead of the boot.
TEST(CanopenProbeAlone, WithoutAsynchronousHandlerTheInitPassesAndTheCommandsAreRefused) {
  ProfileBasicInfo info;
  info.deviceAddress = 1001;
  IScaling* scaling = nullptr;
  AcknowledgeTelegram at{};
  canopen::CanopenProbe probe(info, scaling, &at);
  // Before registration the probe has no sharing handler to ask, and the init fails.
  EXPECT_EQ(probe.initProbeCommands(), APR_NULL_POINTER) << "no sharing handler";
  AxisProfileSharingHandler sharing(&info.trace);
  // Registering connects the probe with the sharing handler. The init then passes although no
  // asynchronous handler was registered, and the gap shows only when a command needs it.
  ASSERT_EQ(sharing.registSharingITF(SHARING_PROBE, &probe), APR_OK);
  EXPECT_EQ(probe.initProbeCommands(), APR_OK);
  EXPECT_EQ(probe.probeBaseConfig(PROBE_1, {1, 1, 0}, false), APR_NULL_POINTER);
}

}  // namespace
}  // namespace axprof_test
