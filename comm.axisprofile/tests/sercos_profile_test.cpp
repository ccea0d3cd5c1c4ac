// The Sercos profile: one cycle end to end, status and diagnosis words over
// bit patterns, booting configuration, drive commands over the service
// channel and the probe, each stepped once per call.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <thread>

#include "comm/axisprofile/sercos_profile.h"
#include "profile_fixture.h"
#include "testing/fp_guard.h"
#include "trace_capture.h"

namespace axprof_test {
namespace {

using namespace comm::axisprofile;
using namespace comm::axisprofile::sercos;

// Key of the drive in the fake's SoE table. A profile finds the drive only if its own device
// address is the same, so every test profile that copies the table also sets this address.
constexpr uint16_t ADDRESS = 2001;

// Sets only the data status element. The value under the same IDN is a separate entry of the
// table, so a test can script how a procedure command progresses without touching what was written
// to it.
void putStatus(FakeFieldbusAdapter& fake, uint16_t idn, uint16_t status) {
  fake.soe[ADDRESS][{idn, ELEMENT_DATA_STATUS}] = le(status);
}

// A rotary drive: 0.0001 degree per increment, 0.036 degree/s per increment.
void rotaryDrive(FakeFieldbusAdapter& f) {
  // Position scaling: 3600000 increments make one turn, so one increment is 360 / 3600000 = 0.0001
  // degree. A command of 90 degrees therefore appears in the telegram as 900000.
  putSoe(f, ADDRESS, 76, le<uint16_t>(0x0002));
  putSoe(f, ADDRESS, 77, le<uint16_t>(0));
  putSoe(f, ADDRESS, 78, le<int16_t>(0));
  putSoe(f, ADDRESS, 79, le<uint32_t>(3600000));
  putSoe(f, ADDRESS, 103, le<uint32_t>(0));
  // Velocity scaling: factor 1 with exponent -4 gives 0.0001 turns per second, which is 0.0001 *
  // 360 = 0.036 degree/s per increment. A raw velocity of 100 reads as 3.6.
  putSoe(f, ADDRESS, 44, le<uint16_t>(0x0022));
  putSoe(f, ADDRESS, 45, le<uint16_t>(1));
  putSoe(f, ADDRESS, 46, le<int16_t>(-4));
  putSoe(f, ADDRESS, 160, le<uint16_t>(2));
  putSoe(f, ADDRESS, 161, le<uint16_t>(1));
  putSoe(f, ADDRESS, 162, le<int16_t>(-3));
  // values[i] goes to the IDN in slots[i]. Booting reads the first three as positioning, velocity
  // and torque/force. Tests rely on velocity being in slot 1, both in the status word 0xC108 and
  // in the control word 0x0500.
  const uint16_t slots[8] = {32, 33, 34, 35, 284, 285, 286, 287};
  const uint16_t values[8] = {11, 2, 0x8101, 0, 0, 0, 0, 0};
  for (int i = 0; i < 8; ++i) putSoe(f, ADDRESS, slots[i], le(values[i]));
  // Zeros first, then the next two lines overwrite 91 and 39. The order matters: with the loop
  // last, the velocity limits checked after booting would be gone.
  for (uint16_t idn : {38, 39, 91, 138, 49, 50}) putSoe(f, ADDRESS, idn, le<int32_t>(0));
  putSoe(f, ADDRESS, 91, le<uint32_t>(1000));
  putSoe(f, ADDRESS, 39, le<int32_t>(-2000));
  putSoe(f, ADDRESS, 55, le<uint16_t>(0));
  // With these two words encoder 0 accepts an absolute position, while encoder 1 is refused as not
  // absolute.
  putSoe(f, ADDRESS, 277, le<uint16_t>(0x0040));
  putSoe(f, ADDRESS, 115, le<uint16_t>(0x0080));
  // Mode 2 makes the output delay twice the output delay time given in the next line, whose 250000
  // counts nanoseconds: 2 * 250 us = 0.5 ms.
  putSoe(f, ADDRESS, P(187), le<uint16_t>(2));
  f.dc = DcConfigInfo{true, 100000, 250000};
}

// Fixture with a fully booted profile on a fake drive. The fake answers on tick(), so tests
// alternate ticks and command steps, then compare its log, its written values and the telegram
// fields. Tests that need another configuration build a second profile from a copy of the fake's
// table.
class SercosProfileTest : public testing_support::FpCleanTest {
 protected:
  // The order is required: address and drive parameters come first because the init methods read
  // them, and the names are configured before the maps that resolve them are handed over.
  void fpSetUp() override {
    profile.setDeviceAddress(ADDRESS);
    rotaryDrive(fake());
    // The fields lie back to back starting at bit 1, so none of them is aligned to a byte: 1 + 16
    // = 17, 17 + 32 = 49, and so on up to bit 209. That still fits the 32-byte buffer of the cycle
    // test.
    std::vector<MapVariable> in = {{"S/sw", 1, 16}, {"S/pos", 17, 32}, {"S/vel", 49, 32}, {"S/dc", 81, 32},
                                   {"S/p1pos", 113, 32}, {"S/p1lat", 145, 16}, {"S/p1neg", 161, 32},
                                   {"S/p1nlat", 193, 16}};
    // Parallel to in: inIds[i] is configured with the name of in[i], so an entry added to one list
    // needs its partner at the same place in the other.
    const InputMappingValueID inIds[] = {IN_STATUSWORD,    IN_POSITION,      IN_VELOCITY,      IN_DIAGCODE,
                                         IN_PROBE1_POSEDG, IN_PROBE1_POSLAT, IN_PROBE1_NEGEDG, IN_PROBE1_NEGLAT};
    for (size_t i = 0; i < in.size(); ++i) profile.getMappingHandler()->configureInputValue(inIds[i], in[i].name.c_str());
    // The outputs start at bit 2, which leaves bits 0 and 1 free for the check that writing the
    // telegram doesn't touch foreign bits. Torque is left out on purpose of the map, so switching
    // to torque/force is refused.
    std::vector<MapVariable> out = {{"S/cw", 2, 16}, {"S/tpos", 18, 32}, {"S/tvel", 50, 32}};
    const OutputMappingValueID outIds[] = {OUT_CONTROLWORD, OUT_POSITION, OUT_VELOCITY};
    for (size_t i = 0; i < out.size(); ++i)
      profile.getMappingHandler()->configureOutputValue(outIds[i], out[i].name.c_str());
    MapBuilder inMap(in), outMap(out);
    ASSERT_EQ(profile.getMappingHandler()->initRealTimeMappingInput(inMap.map(), 32), APR_OK);
    ASSERT_EQ(profile.getMappingHandler()->initRealTimeMappingOutput(outMap.map(), 32), APR_OK);
    ASSERT_EQ(profile.setStateMachineStatus(&state), APR_OK);
    ASSERT_EQ(profile.init(), APR_OK);
    // The status word before any telegram has arrived: its top bits read as ready state 3. The
    // unary plus hands the macro a copied value instead of a reference to the telegram field.
    EXPECT_EQ(+profile.acknowledgeTelegram().statusWord, 0xC000);
    // Each init method is called exactly once and without a tick, so it has to finish in that
    // call. A busy result would show up in bootResults, which the boot test compares.
    for (auto& method : profile.getInitMethods()) bootResults.push_back(method());
  }
  // Steps a command the way a cyclic caller would: tick first, so that an outstanding request can
  // be answered, then one step. If the limit runs out, the result is still APR_BUSY, so a command
  // that hangs fails the comparison instead of blocking the test run.
  template <typename F>
  AxisProfileResult run(F&& step, int limit = 50) {
    AxisProfileResult r = APR_BUSY;
    for (int i = 0; i < limit && r == APR_BUSY; ++i) {
      fake().tick();
      r = step();
    }
    return r;
  }
  // Like run, with the data status of idn following script: one value per
  // status read of idn, the last one repeating.
  AxisProfileResult runWithStatus(uint16_t idn, const std::vector<uint16_t>& script,
                                  const std::function<AxisProfileResult()>& step, int limit = 50) {
    AxisProfileResult r = APR_BUSY;
    for (int i = 0; i < limit && r == APR_BUSY; ++i) {
      // The number of reads logged so far selects the script entry. With {1, 7, 3} the status is 1
      // before any read, 7 after one and 3 from the second on. The script must not be empty, and
      // reads of the IDN still in the log from earlier steps would shift the index, so callers
      // clear the log first.
      putStatus(fake(), idn, script[std::min(statusReads(idn), script.size() - 1)]);
      fake().tick();
      r = step();
    }
    return r;
  }
  // The log names the IDN but not the element, so reads of the value count as well. The number is
  // the count of polls only for IDNs whose value the command doesn't read, such as 99, 148, 149
  // and 447.
  size_t statusReads(uint16_t idn) {
    return static_cast<size_t>(std::count(fake().log.begin(), fake().log.end(), "R" + std::to_string(idn)));
  }
  // Entries have the form "447=3", IDN and written value, so this finds one particular write
  // rather than any write to the IDN.
  size_t writesOf(const std::string& entry) {
    return static_cast<size_t>(std::count(fake().soeWrites.begin(), fake().soeWrites.end(), entry));
  }
  // Starting and polling go through the same call, so the returned function serves as both the
  // first and every later step. It holds a pointer to the fixture and must not outlive it.
  std::function<AxisProfileResult()> positiveStop(AxisProfilePositiveStop mode) {
    return [this, mode] { return command().setAndCheckPositiveStop(mode); };
  }
  FakeFieldbusAdapter& fake() { return profile.fake(); }
  // An element that doesn't exist reads as an empty vector, because the map's operator[] inserts
  // one. A comparison with an expected value then fails instead of crashing.
  std::vector<uint8_t> value(uint16_t idn) { return fake().soe[ADDRESS][std::make_pair(uint32_t{idn}, ELEMENT_VALUE)]; }
  SercosCommand& command() { return *dynamic_cast<SercosCommand*>(profile.getCommandInterface()); }
  SercosStatusControl& status() { return *dynamic_cast<SercosStatusControl*>(profile.getStatusControlInterface()); }

  // The captures and the state are declared before the profile, so they exist when it is
  // constructed and are destroyed after it. The profile is given the address of state during
  // set-up.
  TraceCapture traces;
  DiagnosisScope diagnoses;
  StateMachineState state = SM_RUNNING;
  TestSercosProfile profile{"soe"};
  std::vector<AxisProfileResult> bootResults;
};

TEST_F(SercosProfileTest, BootRunsItsSixStepsAndReadsTheDrive) {
  ASSERT_EQ(bootResults.size(), 6u);
  for (AxisProfileResult r : bootResults) EXPECT_EQ(r, APR_OK);
  auto& booting = *dynamic_cast<SercosBootingConfig*>(profile.getBootingConfigInterface());
  const DeviceCfgData& cfg = *booting.getDeviceCfgData();
  // The drive holds 0 in S-0-0038, -2000 in S-0-0039 and 1000 in S-0-0091. The results are 1000
  // and -1000: the bipolar limit caps the wider negative one, and the zero isn't taken as a limit
  // of 0.
  EXPECT_EQ(cfg.positiveVelocityLimit, 1000);
  EXPECT_EQ(cfg.negativeVelocityLimit, -1000);
  // S-0-0138 is 0 on this drive, which is reported as -1 and not as an acceleration limit of zero.
  EXPECT_EQ(cfg.accelerationLimit, -1);
  EXPECT_EQ(static_cast<const SercosOpModeInfo&>(*booting.getOpModeAvailInfo()).modes.at(0), OPMODE_POSITIONING);
  EXPECT_EQ(static_cast<const SercosOpModeInfo&>(*booting.getOpModeAvailInfo()).modes.at(1), OPMODE_VELOCITY);
  EXPECT_EQ(static_cast<const SercosOpModeInfo&>(*booting.getOpModeAvailInfo()).modes.at(2), OPMODE_TORQUE_FORCE);
  double delay = 0;
  ASSERT_EQ(booting.getOutputEffectiveDelay(delay), APR_OK);
  EXPECT_DOUBLE_EQ(delay, 2 * 250e-6) << "position processing mode 2: twice the output delay time";
  EXPECT_FALSE(booting.checkBrakeDelaySupport()) << "brake parameters absent: defaults";
  FunctionSupportErrorInfo info;
  EXPECT_TRUE(booting.checkFunctionSupported(0, info));
  EXPECT_FALSE(booting.checkFunctionSupported(1, info));
  EXPECT_EQ(info.text, "invalid input parameter");
  EXPECT_EQ(profile.getProfileScalingStrategyCfg().strategy, STRATEGY_SOE_STANDARD);
}

TEST_F(SercosProfileTest, SyncTimesAddTheOutputEffectiveDelay) {
  // Processing mode 2 with T = 0.25 ms: delay 0.5 ms.
  AxisProfileCyclicData& cyclic = *profile.getCyclicDataInterface();
  cyclic.setActSyncTime(10.0, 0.002);
  // The input was latched two cycles before the sync time: 10.0 - 2 * 0.002 = 9.996. The output
  // takes effect one cycle after it plus the delay: 10.0 + 0.002 + 0.0005 = 10.0025.
  EXPECT_DOUBLE_EQ(cyclic.getLatchTimeOfActInput(), 9.996);
  EXPECT_DOUBLE_EQ(cyclic.getEffectiveTimeOfActOutput(), 10.0025);
}

TEST_F(SercosProfileTest, BootingConfigurationTable) {
  struct Case {
    const char* name;
    uint16_t idn;
    std::vector<uint8_t> value;
    bool fail;
    AxisProfileResult result;
  };
  // A row either replaces one parameter or makes reading it fail, in which case the value column
  // is unused. The rows separate the failures that end booting with an error from the encoder
  // type, which may be unreadable without changing the result.
  const Case cases[] = {
      {"position processing mode 3", P(187), le<uint16_t>(3), false, 8},
      {"position processing mode unreadable", P(187), {}, true, 8},
      {"operation mode slot unreadable", 34, {}, true, APR_FIELDBUS_READ},
      {"drive limit unreadable", 91, {}, true, APR_DL_READ},
      {"encoder type unreadable", 277, {}, true, APR_OK},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestSercosProfile p("p");
    p.setDeviceAddress(ADDRESS);
    // The case changes a copy of the drive's table, so no row sees the parameter of the row before
    // it.
    p.fake().soe = fake().soe;
    p.fake().dc = fake().dc;
    if (c.fail) {
      p.fake().failingSoe.insert(c.idn);
    } else {
      putSoe(p.fake(), ADDRESS, c.idn, c.value);
    }
    SercosBootingConfig& booting = *dynamic_cast<SercosBootingConfig*>(p.getBootingConfigInterface());
    EXPECT_EQ(booting.generateBootingInformation(), c.result);
    double delay = 0;
    // Result 8 belongs to both processing mode rows, unsupported and unreadable. In either case
    // the delay must be reported as not available rather than as zero, since it enters the time at
    // which outputs take effect.
    if (c.result == 8) {
      EXPECT_EQ(booting.getOutputEffectiveDelay(delay), APR_NOT_AVAILABLE);
    }
  }
  // A later boot that cannot tell the processing mode leaves the delay of
  // the earlier boot invalid.
  {
    // The same profile boots twice here, because only then is there a valid delay from the first
    // boot that the second one has to withdraw.
    TestSercosProfile p("again");
    p.setDeviceAddress(ADDRESS);
    p.fake().soe = fake().soe;
    p.fake().dc = fake().dc;
    SercosBootingConfig& booting = *dynamic_cast<SercosBootingConfig*>(p.getBootingConfigInterface());
    ASSERT_EQ(booting.generateBootingInformation(), APR_OK);
    double delay = 0;
    ASSERT_EQ(booting.getOutputEffectiveDelay(delay), APR_OK);
    putSoe(p.fake(), ADDRESS, P(187), le<uint16_t>(3));
    EXPECT_EQ(booting.generateBootingInformation(), 8);
    EXPECT_EQ(booting.getOutputEffectiveDelay(delay), APR_NOT_AVAILABLE);
  }
  // The read failures name the IDN as it is sent, P parameters with bit 15.
  bool named = false;
  // 32955 is 32768 + 187, that is P(187) with bit 15 set. The record comes from the table row
  // above in which this parameter is unreadable; find(...) == 0 demands the text at the start of
  // the record.
  for (const DiagnosisRecord& d : diagnoses.log->records())
    named = named || d.text.find("failed to read position process mode parameter 32955, error:0x") == 0;
  EXPECT_TRUE(named);
  // Brake delays and dynamics when the drive has them.
  TestSercosProfile p("brake");
  p.setDeviceAddress(ADDRESS);
  p.fake().soe = fake().soe;
  putSoe(p.fake(), ADDRESS, P(117), le<uint16_t>(5));
  putSoe(p.fake(), ADDRESS, P(3892), le<uint16_t>(120));
  putSoe(p.fake(), ADDRESS, P(3893), le<uint16_t>(300));
  putSoe(p.fake(), ADDRESS, P(119), le<uint16_t>(0x0044));
  putSoe(p.fake(), ADDRESS, 429, le<uint32_t>(0));
  putSoe(p.fake(), ADDRESS, 138, le<uint32_t>(5000));
  putSoe(p.fake(), ADDRESS, 372, le<uint32_t>(1));
  putSoe(p.fake(), ADDRESS, 349, le<uint32_t>(7));
  // Only the booting information is generated for this profile, not the whole list of init
  // methods. No scaling has been computed, so the raw 5000 and 7 come back unweighted.
  SercosBootingConfig& booting = *dynamic_cast<SercosBootingConfig*>(p.getBootingConfigInterface());
  ASSERT_EQ(booting.generateBootingInformation(), APR_OK);
  bool enabled = false;
  double value = 0, jerk = 0;
  ASSERT_EQ(booting.getErrorBrakeDelayInfo(DEV_ERR_FIELDBUS, enabled, value), APR_OK);
  EXPECT_TRUE(enabled);
  // The 300 in P(3893) is in milliseconds and is returned in seconds: 0.3.
  EXPECT_DOUBLE_EQ(value, 0.3);
  ASSERT_EQ(booting.getErrorBrakeDelayInfo(DEV_ERR_CRITICAL, enabled, value), APR_OK);
  EXPECT_FALSE(enabled);
  EXPECT_EQ(booting.getErrorBrakeDelayInfo(DEV_ERR_NOT_DEFINED, enabled, value), APR_INVALID_ARGUMENT);
  ASSERT_EQ(booting.getErrorBrakeDynLimit(DEV_ERR_CRITICAL, value, jerk), APR_OK);
  EXPECT_DOUBLE_EQ(value, 5000.0) << "S-0-0138 when S-0-0429 is 0, weight 1 before scaling ran";
  EXPECT_DOUBLE_EQ(jerk, 7.0);
}

// Follows one telegram inwards, from raw bits through the mapping and the analysis to scaled
// values, and one command outwards to raw bits. The bit offsets repeat those of fpSetUp and must
// change together with them.
TEST_F(SercosProfileTest, OneCycleEndToEnd) {
  std::vector<uint8_t> input(32, 0);
  setBits(input, 1, 16, 0xC108);  // ready 3, slot 1, follows
  // 3600000 * 0.0001 = 360 degrees, and the velocity in the next line is 100 * 0.036 = 3.6
  // degree/s. Both are checked below through the C interface.
  setBits(input, 17, 32, 3600000);
  setBits(input, 49, 32, 100);
  setBits(input, 81, 32, 0x000F4034);
  ASSERT_EQ(profile.processDataAt(input.data()), APR_OK);
  EXPECT_EQ(status().getPowerMode(), POWER_ON);
  EXPECT_EQ(status().getOperationMode(), OPMODE_VELOCITY);
  EXPECT_TRUE(status().isDeviceFollowsControl());
  EXPECT_EQ(profile.getDiagMsgInterface()->getErrorType(), DEV_ERR_FIELDBUS);

  // The C interface is a table of functions whose first argument is the handle stored in the same
  // table. The cyclic part has a handle of its own, so the two must not be mixed up.
  const IAxisProfileC* table = profile.createCInterface();
  const IAxisProfileCyclicDataC* cyclic = table->getCyclicDataInterfaceC(table->handle);
  ActualValuesDevice values{};
  ASSERT_EQ(cyclic->getActualValuesDevice(cyclic->handle, &values), APR_OK);
  EXPECT_NEAR(values.position, 360.0, 1e-9);
  EXPECT_NEAR(values.velocity, 3.6, 1e-12);
  EXPECT_TRUE(values.valid);
  // 0.3600001 / 0.036 lies just above 10, so the expected count is 10 whether the conversion
  // rounds or cuts off. The position is 90 / 0.0001 = 900000.
  ASSERT_EQ(cyclic->setCommandValuesDevice(cyclic->handle, CommandValuesDevice{90.0, 0.3600001, 0, 0, 0}), APR_OK);
  // Filled with ones so that a bit written by mistake becomes visible: bits 0 and 1 lie before the
  // first field and must still read 3 afterwards.
  std::vector<uint8_t> output(32, 0xFF);
  ASSERT_EQ(profile.processDataMdt(output.data()), APR_OK);
  EXPECT_EQ(getBits(output, 18, 32), 900000u);
  EXPECT_EQ(getBits(output, 50, 32), 10u);
  EXPECT_EQ(getBits(output, 0, 2), 3u) << "bits outside the fields unchanged";
  // The caller owns the table and releases it with std::free, after the last use of the handles
  // taken from it. The cast is needed because free doesn't accept a pointer to const.
  std::free(const_cast<IAxisProfileC*>(table));
}

// Without a mapped diagnosis code the telegram field isn't fresh data, so it must not be turned
// into an error. The code then stays at -1, the value that stands for no analysed number.
TEST_F(SercosProfileTest, DiagnosisIsAnalysedOnlyWhenMapped) {
  TestSercosProfile p("nodiag");
  MapBuilder map({{"S/sw", 0, 16}});
  p.getMappingHandler()->configureInputValue(IN_STATUSWORD, "S/sw");
  ASSERT_EQ(p.getMappingHandler()->initRealTimeMappingInput(map.map()), APR_OK);
  std::vector<uint8_t> input(4, 0);
  // Put straight into the telegram structure. Nothing in the map overwrites it, so an analysis run
  // by mistake would report this number instead of -1.
  p.at().diagCode = 0x000F8000;
  EXPECT_EQ(p.processDataAt(input.data()), APR_OK);
  EXPECT_EQ(p.getDiagMsgInterface()->getErrorCode(), -1);
}

// The ready-to-operate state the analysis stores, seen from a test.
struct SercosStatusControlView : SercosStatusControl {
  using SercosStatusControl::SercosStatusControl;
  using SercosStatusControl::m_ready;
};

// The analysis works on the telegram behind the pointer given at construction. The getters return
// what the last analysis stored, so each new word needs a call of analyzeStatusWord before it is
// seen.
TEST(SercosStatusWordTest, PatternsAreAnalysedAsSpecified) {
  ProfileBasicInfo info;
  AcknowledgeTelegram at{};
  MasterDataTelegram mdt{};
  SercosStatusControlView sut(info, &at, &mdt);
  struct Case {
    uint16_t word;
    uint32_t ready;
    AxisProfilePowerMode power;
    bool error, warning, standstill, follows;
  };
  // The ready state is the top two bits, and power counts as on only for state 3. 0xE048 shows the
  // single flags: after the top bits 11 come bit 13 for error, bit 6 for standstill and bit 3 for
  // following the control. 0x5000 is ready state 1 with the warning in bit 12.
  const Case cases[] = {{0xC000, 3, POWER_ON, false, false, false, false},
                        {0x8000, 2, POWER_OFF, false, false, false, false},
                        {0xE048, 3, POWER_ON, true, false, true, true},
                        {0x5000, 1, POWER_OFF, false, true, false, false},
                        {0xFFFF, 3, POWER_ON, true, true, true, true}};
  for (const Case& c : cases) {
    at.statusWord = c.word;
    ASSERT_EQ(sut.analyzeStatusWord(), APR_OK);
    EXPECT_EQ(sut.m_ready.load(), c.ready) << std::hex << c.word;
    EXPECT_EQ(sut.getPowerMode(), c.power);
    EXPECT_EQ(sut.checkError(), c.error);
    EXPECT_EQ(sut.deviceHasWarning(), c.warning);
    EXPECT_EQ(sut.cyclicStandStillCheck(), c.standstill);
    EXPECT_EQ(sut.isDeviceFollowsControl(), c.follows);
  }
  // An all-zero word comes right after 0xFFFF. The ready state and the error are cleared, but the
  // power mode stays on from the word before, so it must not be read as current while the status
  // word is zero.
  at.statusWord = 0;
  ASSERT_EQ(sut.analyzeStatusWord(), APR_OK);
  EXPECT_EQ(sut.m_ready.load(), 0u);
  EXPECT_FALSE(sut.checkError());
  EXPECT_EQ(sut.getPowerMode(), POWER_ON) << "power mode keeps its value";
  // Visits 256 words whose two bytes are equal, for example 0x8080 with ready state 2. The counter
  // has 32 bits because the step after 0xFFFF must exceed the limit; in 16 bits it would wrap and
  // the loop would not end.
  for (uint32_t w = 0; w <= 0xFFFF; w += 0x0101) {  // any pattern: no crash, ready from the top bits
    at.statusWord = static_cast<uint16_t>(w);
    sut.analyzeStatusWord();
    if (w != 0) {
      EXPECT_EQ(sut.checkReadyToOperate(), w >> 14);
    }
  }
  // Without telegrams the analysis reports the null pointer and doesn't dereference it.
  SercosStatusControl orphan(info, nullptr, nullptr);
  EXPECT_EQ(orphan.analyzeStatusWord(), APR_NULL_POINTER);
}

TEST(SercosStatusWordTest, ControlWordKeepsTheSyncBit) {
  ProfileBasicInfo info;
  AcknowledgeTelegram at{};
  MasterDataTelegram mdt{};
  SercosStatusControl sut(info, &at, &mdt);
  sut.setControlWord(0xFFFF);
  // Bit 10, 0x0400, is the sync bit. setControlWord takes the other 15 bits from its argument and
  // this one from the current word: 0xFFFF leaves it clear, and after the toggle even 0x0000
  // leaves it set.
  EXPECT_EQ(+mdt.controlWord, 0xFBFF);
  sut.toggleIpoSyncBit();
  sut.setControlWord(0x0000);
  EXPECT_EQ(+mdt.controlWord, 0x0400);
  at.statusWord = 0x4000;
  sut.analyzeStatusWord();
  // Status 0x4000 is ready state 1. Power on is refused and the control word isn't touched, so a
  // refused call has no effect on the drive.
  EXPECT_EQ(sut.setPowerMode(POWER_ON), APR_WRONG_DEVICE_STATE);
  EXPECT_EQ(+mdt.controlWord, 0x0400);
  at.statusWord = 0xC000;
  sut.analyzeStatusWord();
  EXPECT_EQ(sut.setPowerMode(POWER_ON), APR_OK);
  // Power on sets the top three bits and keeps the sync bit: 0x0400 | 0xE000 = 0xE400.
  EXPECT_EQ(+mdt.controlWord, 0xE400);
  // A pattern with bits set all over the word shows that both calls below change only the top
  // digit. Ending the halt gives 0x1234 | 0xE000 = 0xF234; power off then clears bits 15 and 13,
  // which leaves 0x5234.
  mdt.controlWord = 0x1234;
  EXPECT_EQ(sut.setDriveHaltMode(false), APR_OK);
  EXPECT_EQ(+mdt.controlWord, 0xF234);
  EXPECT_EQ(sut.setPowerMode(POWER_OFF), APR_OK);
  EXPECT_EQ(+mdt.controlWord, 0x5234);
}

// A mode can be selected only if the drive has it in a slot and the values it needs are mapped.
// The control word carries the slot number, not the mode itself.
TEST_F(SercosProfileTest, OperationModeSwitchAndItsRefusals) {
  profile.mdt().controlWord = 0x0400;
  // The drive does offer torque/force in slot 2, so it is the mapping alone that causes the
  // refusal. It is recorded once as a diagnosis, and the control word stays as it was.
  EXPECT_EQ(status().setOperationMode(OPMODE_TORQUE_FORCE), APR_FAILED) << "torque values not mapped";
  EXPECT_EQ(diagnoses.log->count(0x0C580097), 1u);
  EXPECT_EQ(+profile.mdt().controlWord, 0x0400);
  OpModeErrorInfo info;
  EXPECT_FALSE(status().checkOperationModeSupported(OPMODE_TORQUE_FORCE, info));
  EXPECT_EQ(info.text.rfind("input ", 0), 0u);
  EXPECT_EQ(status().setOperationMode(OPMODE_VELOCITY), APR_OK);
  // The slot number starts at bit 8: slot 1 gives 0x0100, plus the sync bit 0x0400. Going back to
  // positioning, slot 0, clears it again.
  EXPECT_EQ(+profile.mdt().controlWord, 0x0500) << "slot 1, sync bit kept";
  EXPECT_EQ(status().setOperationMode(OPMODE_POSITIONING), APR_OK);
  EXPECT_EQ(+profile.mdt().controlWord, 0x0400);
  // The two refusals carry different types, so a caller can tell a mode that means nothing from
  // one that isn't available.
  EXPECT_FALSE(status().checkOperationModeSupported(OPMODE_NONE, info));
  EXPECT_EQ(info.type, OPMODE_NOT_DEFINED);
  EXPECT_FALSE(status().checkOperationModeSupported(static_cast<AxisProfileOperationMode>(9), info));
  EXPECT_EQ(info.type, OPMODE_NOT_SUPPORTED);
}

// The fields the diagnosis number is taken apart into, seen from a test.
struct SercosDiagMsgView : SercosDiagMsg {
  using SercosDiagMsg::SercosDiagMsg;
  using SercosDiagMsg::m_bit20;
  using SercosDiagMsg::m_class;
  using SercosDiagMsg::m_status;
  using SercosDiagMsg::m_subClass;
};

// Checks both the fields a diagnosis number is split into and the error type derived from them.
// 0x000F4034 gives bit 20 clear, class 0xF, status 0x4034 and sub-class 4, the top digit of the
// status.
TEST(SercosDiagMsgTest, DiagnosisNumbersOfAnyPattern) {
  AcknowledgeTelegram at{};
  ProfileTrace trace;
  SercosDiagMsgView sut(&trace, &at, nullptr);
  struct Case {
    uint32_t number;
    AxisProfileDeviceErrorType type;
  };
  // The type depends on class and sub-class. In class 0xF the sub-classes 2, 4, 6 and 8 mean
  // light, fieldbus, critical and fatal, while 0, 5 and 0xF are not defined. Class 0xA is no error
  // at all.
  const Case cases[] = {{0x000F4034, DEV_ERR_FIELDBUS}, {0x001F8000, DEV_ERR_FATAL},   {0x000A1234, DEV_ERR_NONE},
                        {0x000F2000, DEV_ERR_LIGHT},    {0x000F6000, DEV_ERR_CRITICAL}, {0x000F0000, DEV_ERR_NOT_DEFINED},
                        {0x000F5000, DEV_ERR_NOT_DEFINED}, {0x000FF000, DEV_ERR_NOT_DEFINED}};
  for (const Case& c : cases) {
    at.diagCode = c.number;
    ASSERT_EQ(sut.analyzeDiagMsg(), APR_OK);
    EXPECT_EQ(sut.getErrorType(), c.type) << std::hex << c.number;
    EXPECT_EQ(sut.getErrorCode(), static_cast<int32_t>(c.number));
    EXPECT_EQ(sut.m_bit20, ((c.number >> 20) & 1u) != 0) << std::hex << c.number;
    EXPECT_EQ(sut.m_class, (c.number >> 16) & 0xFu) << std::hex << c.number;
    EXPECT_EQ(sut.m_status, c.number & 0xFFFFu) << std::hex << c.number;
    EXPECT_EQ(sut.m_subClass, (c.number >> 12) & 0xFu) << std::hex << c.number;
  }
  at.diagCode = 0x000F2000;
  sut.analyzeDiagMsg();
  // A number going back to zero resets the code, the class and the status but not the sub-class
  // and type. Whether a diagnosis is present now is therefore told by the error code, not by the
  // type.
  at.diagCode = 0;
  sut.analyzeDiagMsg();
  EXPECT_EQ(sut.getErrorCode(), 0);
  EXPECT_EQ(sut.m_class, 0);
  EXPECT_EQ(sut.m_status, 0);
  EXPECT_EQ(sut.m_subClass, 2) << "a zero number keeps the sub-class";
  EXPECT_EQ(sut.getErrorType(), DEV_ERR_LIGHT) << "a zero number keeps the type";
  at.diagCode = 0x001F8000;
  sut.analyzeDiagMsg();
  EXPECT_TRUE(sut.m_bit20);
  // Without a telegram the code stays at -1, which differs from the 0 of a drive that reports no
  // diagnosis.
  SercosDiagMsg orphan(&trace, nullptr, nullptr);
  EXPECT_EQ(orphan.analyzeDiagMsg(), APR_NULL_POINTER);
  EXPECT_EQ(orphan.getErrorCode(), -1);
}

TEST_F(SercosProfileTest, ErrorResetRunsTheProcedureCommand) {
  // The status is 3, executed, from the start, so the command goes through with a single poll. The
  // three writes are 0, 3 and again 0, of which the last is seen in the value below.
  putStatus(fake(), 99, 3);
  EXPECT_EQ(run([&] { return command().clearDeviceError(); }), APR_OK);
  std::vector<std::string> writes;
  for (const auto& e : fake().log)
    if (e[0] == 'W') writes.push_back(e);
  EXPECT_EQ(writes, (std::vector<std::string>{"W99", "W99", "W99"}));
  EXPECT_EQ(value(99), le<uint16_t>(0)) << "cleared at the end";
}

// What the drive sees of a procedure command: the values written to the
// procedure IDN and the polls of its data status until the drive answers.
TEST_F(SercosProfileTest, ProcedureCommandsWriteAndPollAsTheDriveAnswers) {
  // Setting an absolute position first reads these two parameters in order to put them back at the
  // end, so they must exist. Their zeros are the "448=0" and "52=0" that close the expected
  // writes.
  putSoe(fake(), ADDRESS, 448, le<uint16_t>(0));
  putSoe(fake(), ADDRESS, 52, le<int32_t>(0));
  using Step = std::function<AxisProfileResult()>;
  // An empty function converts to false, which is how the loop below knows that the command has no
  // separate start call.
  const Step none;
  const Step errorReset = [&] { return command().clearDeviceError(); };
  const Step absolute = [&] { return command().executeSetAbsolutePosition(); };
  struct Case {
    const char* name;
    Step start;  // none: the first step starts the command
    Step step;
    uint16_t idn;
    std::vector<uint16_t> statuses;
    std::vector<std::string> writes;
    size_t polls;
    AxisProfileCommandType type;
  };
  // What ends the polling depends on the command. The error reset goes on over 1 and 7 until 3.
  // Setting the positive stop ends at 3 or 7, interrupting it at 5 or 0, clearing it and the
  // resets at 0. For the absolute position, 10 degrees are 10 / 0.0001 = 100000 increments, and
  // the flag turns the 1 written to 448 into 5.
  const Case cases[] = {
      {"error reset, executed at the first poll", none, errorReset, 99, {3}, {"99=0", "99=3", "99=0"}, 1,
       CMD_CLEAR_DEVICE_ERROR},
      {"error reset, executed at the third poll", none, errorReset, 99, {1, 7, 3}, {"99=0", "99=3", "99=0"}, 3,
       CMD_CLEAR_DEVICE_ERROR},
      {"positive stop set, 7 ends the polling", none, positiveStop(2), 149, {7}, {"149=0", "149=3"}, 1,
       CMD_SET_CHECK_POSITIVE_STOP},
      {"positive stop set, 3 at the second poll", none, positiveStop(2), 149, {1, 3}, {"149=0", "149=3"}, 2,
       CMD_SET_CHECK_POSITIVE_STOP},
      {"positive stop interrupted, 5 ends the polling", none, positiveStop(1), 149, {5}, {"149=1", "149=1"}, 1,
       CMD_SET_CHECK_POSITIVE_STOP},
      {"positive stop interrupted, 0 at the second poll", none, positiveStop(1), 149, {7, 0}, {"149=1", "149=1"}, 2,
       CMD_SET_CHECK_POSITIVE_STOP},
      {"positive stop cleared, 0 at the second poll", none, positiveStop(0), 149, {3, 0}, {"149=0", "149=0"}, 2,
       CMD_SET_CHECK_POSITIVE_STOP},
      {"referencing reset", [&] { return command().resetReferencingAxis(); },
       [&] { return command().executeResetReferencingAxis(); }, 148, {3, 0}, {"148=0", "148=0"}, 2,
       CMD_RESET_REFERENCING_AXIS},
      {"absolute position reset", [&] { return command().resetAbsolutePosition(); },
       [&] { return command().executeResetAbsolutePosition(); }, 447, {1, 0}, {"447=0", "447=0"}, 2,
       CMD_RESET_ABSOLUTE_POSITION},
      // 447 is not cleared: the saved values go back once the drive has executed it
      {"absolute position, executed at the third poll", [&] { return command().setAbsolutePosition(10.0, 0, false); },
       absolute, 447, {1, 1, 3}, {"448=1", "52=100000", "447=0", "447=3", "448=0", "52=0"}, 3,
       CMD_SET_ABSOLUT_POSITION},
      // with the flag the drive is polled once, executed or not
      {"absolute position with the flag, never executed", [&] { return command().setAbsolutePosition(10.0, 0, true); },
       absolute, 447, {1}, {"448=5", "52=100000", "447=0", "447=3", "448=0", "52=0"}, 1, CMD_SET_ABSOLUT_POSITION},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Both records must be empty before each case: the reads in the log select the entry of the
    // status script, and the writes are compared as a whole list.
    fake().log.clear();
    fake().soeWrites.clear();
    if (c.start) {
      ASSERT_EQ(c.start(), APR_BUSY);
    }
    EXPECT_EQ(runWithStatus(c.idn, c.statuses, c.step), APR_OK);
    EXPECT_EQ(fake().soeWrites, c.writes);
    EXPECT_EQ(statusReads(c.idn), c.polls);
    // Success releases the command without a reset by the caller, so the next case of the same
    // kind can start right away.
    EXPECT_EQ(command().getAxisProfileCommandState(c.type), CMD_STATE_IDLE);
  }
}

// Two procedures at once: each command polls with its own limit.
TEST_F(SercosProfileTest, ProcedureCommandsSideBySideKeepTheirOwnPollLimit) {
  putStatus(fake(), 447, 1);  // never executed
  putStatus(fake(), 149, 1);  // never set
  putSoe(fake(), ADDRESS, 448, le<uint16_t>(0));
  putSoe(fake(), ADDRESS, 52, le<int32_t>(0));
  // Steps until the fake has received the given write, then once more so that its answer is taken
  // and polling begins. A failed ASSERT leaves only this lambda, and the test goes on behind it.
  auto until = [&](const std::string& written, const std::function<AxisProfileResult()>& step) {
    for (int i = 0; i < 50 && writesOf(written) == 0; ++i) {
      fake().tick();
      ASSERT_EQ(step(), APR_BUSY);
    }
    fake().tick();
    ASSERT_EQ(step(), APR_BUSY) << "the write of 3 answered: polling";
  };
  // The flag limits this command to one poll, whereas the positive stop may poll without end. The
  // absolute position is brought to its polling phase first and then rests while the other command
  // is started, so both are in that phase when the loop below begins.
  ASSERT_EQ(command().setAbsolutePosition(10.0, 0, true), APR_BUSY);
  until("447=3", [&] { return command().executeSetAbsolutePosition(); });
  until("149=3", [&] { return command().setAndCheckPositiveStop(2); });
  AxisProfileResult absolute = APR_BUSY;
  for (int i = 0; i < 50 && absolute == APR_BUSY; ++i) {
    fake().tick();
    absolute = command().executeSetAbsolutePosition();
    // If the limit of one poll were shared, this call would end together with the absolute
    // position. It has to stay busy.
    EXPECT_EQ(command().setAndCheckPositiveStop(2), APR_BUSY);
  }
  EXPECT_EQ(absolute, APR_OK);
  EXPECT_EQ(statusReads(447), 1u);
  EXPECT_EQ(command().getAxisProfileCommandState(CMD_SET_CHECK_POSITIVE_STOP), CMD_STATE_WORKING) << "no limit";
  // The drive never reports the stop as set, so the command would stay raised; the reset releases
  // it.
  command().resetAxisProfileCommandState(CMD_SET_CHECK_POSITIVE_STOP);
}

// A command found in a state it has no step for fails and is released, with
// the trace of its kind: an aborted procedure at its next call, and a
// command left raised by a refused preparation at the next run of its job.
TEST_F(SercosProfileTest, CommandsInAStateWithoutAStepFailAndAreReleased) {
  using Step = std::function<AxisProfileResult()>;
  // One step raises the command before it is aborted. The type and the step are captured by value
  // because the returned function runs after this lambda's own parameters are gone.
  auto aborted = [&](AxisProfileCommandType type, Step step) -> std::function<void()> {
    return [&, type, step] {
      EXPECT_EQ(step(), APR_BUSY);
      command().abortAxisProfileCommand(type);
    };
  };
  // A start refused during preparation returns its error but leaves the command in the working
  // state. The job's next run then finds it with no step to do.
  auto refused = [&](Step start, AxisProfileResult result) -> std::function<void()> {
    return [start, result] { EXPECT_EQ(start(), result); };
  };
  const Step errorReset = [&] { return command().clearDeviceError(); };
  const Step absolute = [&] { return command().executeSetAbsolutePosition(); };
  const Step homing = [&] { return command().executeReferencingAxis(); };
  struct Case {
    const char* name;
    AxisProfileCommandType type;
    std::function<void()> into;  // brings the command into the state
    int32_t stateBefore;
    Step step;
    AxisProfileResult result;
    const char* trace;  // nullptr: none
  };
  // An abort while setting the stop gives APR_NOT_ALLOWED and a trace of its own. Interrupting or
  // clearing it gives APR_FAILED with only the common trace of the release, which is why the trace
  // column is null there.
  const Case cases[] = {
      {"error reset aborted", CMD_CLEAR_DEVICE_ERROR, aborted(CMD_CLEAR_DEVICE_ERROR, errorReset),
       CMD_STATE_ABORTED, errorReset,
       APR_NOT_ALLOWED, "invalid state to execute Command."},
      {"positive stop set, aborted", CMD_SET_CHECK_POSITIVE_STOP,
       aborted(CMD_SET_CHECK_POSITIVE_STOP, positiveStop(2)),
       CMD_STATE_ABORTED, positiveStop(2), APR_NOT_ALLOWED, "invalid state to set Command."},
      {"positive stop interrupted, aborted", CMD_SET_CHECK_POSITIVE_STOP,
       aborted(CMD_SET_CHECK_POSITIVE_STOP, positiveStop(1)),
       CMD_STATE_ABORTED, positiveStop(1), APR_FAILED, nullptr},
      {"positive stop cleared, aborted", CMD_SET_CHECK_POSITIVE_STOP,
       aborted(CMD_SET_CHECK_POSITIVE_STOP, positiveStop(0)),
       CMD_STATE_ABORTED, positiveStop(0), APR_FAILED, nullptr},
      {"absolute position, encoder not absolute", CMD_SET_ABSOLUT_POSITION,
       refused([&] { return command().setAbsolutePosition(1.0, 1, false); }, APR_WRONG_DEVICE_STATE), CMD_STATE_WORKING,
       absolute,
       APR_NOT_ALLOWED, "invalid state to execute executeSetAbsolutePosition."},
      {"homing, undefined encoder", CMD_REFERENCING_AXIS,
       refused([&] { return command().referencingAxis(1.0, 7); }, APR_INVALID_ARGUMENT), CMD_STATE_WORKING, homing,
       APR_NOT_ALLOWED,
       "invalid state to execute establishReference."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.into();
    EXPECT_EQ(command().getAxisProfileCommandState(c.type), c.stateBefore);
    // The tick lets the fake deal with what bringing the command into its state requested. Log and
    // traces are cleared after that, so the checks below see only the single step under test.
    fake().tick();
    fake().log.clear();
    traces.clear();
    EXPECT_EQ(c.step(), c.result);
    EXPECT_EQ(traces.count("invalid state to"), c.trace != nullptr ? 1u : 0u);
    if (c.trace != nullptr) {
      EXPECT_EQ(traces.count(c.trace), 1u);
    }
    EXPECT_EQ(traces.count("failed and released."), 1u);
    EXPECT_EQ(command().getAxisProfileCommandState(c.type), CMD_STATE_IDLE);
    EXPECT_TRUE(fake().log.empty()) << "the drive is not asked";
  }
}

// A drive that never executes: the error reset times out, homing has no time-out.
TEST_F(SercosProfileTest, ProcedureCommandTimeOut) {
  putStatus(fake(), 99, 1);
  putStatus(fake(), 148, 1);
  int calls = 0;
  // The limit of 5000 replaces the usual 50, since the time-out comes only after more than 4000
  // calls. The accepted range is 4002 to 4009 calls, which leaves room for the few steps before
  // polling starts.
  const AxisProfileResult reset = run([&] { ++calls; return command().clearDeviceError(); }, 5000);
  EXPECT_EQ(reset, APR_TIMEOUT);
  EXPECT_GT(calls, 4001);
  EXPECT_LT(calls, 4010);
  EXPECT_EQ(diagnoses.log->count(0x0C580101), 1u);
  command().resetAxisProfileCommandState(CMD_CLEAR_DEVICE_ERROR);
  ASSERT_EQ(command().referencingAxis(1.0, 0), APR_BUSY);
  // Still busy after 5000 steps, which is more than the error reset was given. The diagnosis count
  // stays at 1, the entry of the error reset.
  EXPECT_EQ(run([&] { return command().executeReferencingAxis(); }, 5000), APR_BUSY);
  EXPECT_EQ(diagnoses.log->count(0x0C580101), 1u);
  command().resetAxisProfileCommandState(CMD_REFERENCING_AXIS);
}

// Homing polls the drive many times: the home offset is reset and traced once.
TEST_F(SercosProfileTest, HomingResetsAndTracesTheHomeOffsetOnce) {
  for (double offset : {5.0, 0.0}) {
    SCOPED_TRACE(offset);
    fake().log.clear();
    profile.getScaling()->setHomeOffset(offset);
    ASSERT_EQ(command().referencingAxis(1.0, 0), APR_BUSY);
    // Cleared after the start, so that only traces from the execution are counted. With an offset
    // of 0 there is nothing to reset and no trace may appear.
    traces.clear();
    EXPECT_EQ(runWithStatus(148, {1, 1, 1, 3}, [&] { return command().executeReferencingAxis(); }), APR_OK);
    // The script {1, 1, 1, 3} needs four reads, so the step that resets the offset has several
    // chances to run again.
    EXPECT_EQ(statusReads(148), 4u);
    EXPECT_DOUBLE_EQ(profile.getScaling()->getHomeOffset(), 0.0);
    EXPECT_EQ(traces.count("Reset the offset of"), offset != 0.0 ? 1u : 0u);
  }
}

// referencingAxis only checks and raises the command; the drive is accessed in
// executeReferencingAxis, which is called until it is no longer busy.
TEST_F(SercosProfileTest, HomingThroughTheAuxiliaryJob) {
  putStatus(fake(), 148, 3);
  ASSERT_EQ(command().referencingAxis(1.0, 0), APR_BUSY);
  EXPECT_EQ(command().getAxisProfileCommandState(CMD_REFERENCING_AXIS), CMD_STATE_WORKING);
  // Set after the command was raised, so it must be the execution that takes the offset back to 0.
  // Otherwise the old offset would be added to positions the drive has already referenced.
  profile.getScaling()->setHomeOffset(5.0);
  EXPECT_EQ(run([&] { return command().executeReferencingAxis(); }), APR_OK);
  EXPECT_EQ(value(52), le<int32_t>(10000)) << "1 degree in increments";
  EXPECT_DOUBLE_EQ(profile.getScaling()->getHomeOffset(), 0.0);
  EXPECT_EQ(command().getAxisProfileCommandState(CMD_REFERENCING_AXIS), CMD_STATE_IDLE);
  EXPECT_EQ(command().referencingAxis(1.0, 7), APR_INVALID_ARGUMENT);
}

TEST_F(SercosProfileTest, SetReferencingPositionChecksTheDriveMethod) {
  putStatus(fake(), 148, 3);
  putSoe(fake(), ADDRESS, 147, le<uint16_t>(0x0000));
  // With S-0-0147 at 0 the drive's method doesn't fit and the request ends with one diagnosis.
  // With 0x0060 the same call succeeds, without a reset in between.
  EXPECT_EQ(run([&] { return command().setReferencingPosition(0.0, 0, REF_MODE_DRIVE); }), APR_INVALID_ARGUMENT);
  EXPECT_EQ(diagnoses.log->count(0x0C580102), 1u);
  putSoe(fake(), ADDRESS, 147, le<uint16_t>(0x0060));
  EXPECT_EQ(run([&] { return command().setReferencingPosition(0.0, 0, REF_MODE_DRIVE); }), APR_OK);
  // 900000 increments are 90 degrees. To make this position read as 100, the offset mode stores
  // 100 - 90 = 10 in the scaling. Its two calls need no tick between them.
  profile.at().position = 900000;
  EXPECT_EQ(command().setReferencingPosition(100.0, 0, REF_MODE_OFFSET), APR_BUSY);
  EXPECT_EQ(command().setReferencingPosition(100.0, 0, REF_MODE_OFFSET), APR_OK);
  EXPECT_NEAR(profile.getScaling()->getHomeOffset(), 10.0, 1e-9);
}

TEST_F(SercosProfileTest, DriveStaysWhereItIsWhileItSetsItsReference) {
  putSoe(fake(), ADDRESS, 147, le<uint16_t>(0x0060));
  profile.at().position = 1234;
  profile.at().velocity = -7;
  profile.at().torqueForce = 3;
  // A single step leaves the command busy, which is the state the following calls depend on.
  ASSERT_EQ(command().setReferencingPosition(0.0, 0, REF_MODE_DRIVE), APR_BUSY);
  ASSERT_EQ(profile.getCyclicDataInterface()->setCommandValuesDevice(CommandValuesDevice{50.0, 1.0, 0, 0, 0}), APR_OK);
  // While the reference is being set, the commanded 50 degrees are ignored and the raw actual
  // values are copied into the output telegram. A target from the old reference could otherwise
  // make the axis move. After the reset the command counts again: 50 / 0.0001 = 500000.
  EXPECT_EQ(+profile.mdt().position, 1234);
  EXPECT_EQ(+profile.mdt().velocity, -7);
  EXPECT_EQ(+profile.mdt().torqueForce, 3);
  command().resetAxisProfileCommandState(CMD_SET_REFERENCING_POSITION);
  ASSERT_EQ(profile.getCyclicDataInterface()->setCommandValuesDevice(CommandValuesDevice{50.0, 1.0, 0, 0, 0}), APR_OK);
  EXPECT_EQ(+profile.mdt().position, 500000);
}

TEST_F(SercosProfileTest, AbsolutePositionWritesRestoresAndRefusesNonAbsoluteEncoders) {
  putStatus(fake(), 447, 3);
  // Values other than zero, so that restoring them can be told apart from merely clearing them.
  putSoe(fake(), ADDRESS, 448, le<uint16_t>(0x0077));
  putSoe(fake(), ADDRESS, 52, le<int32_t>(-5));
  EXPECT_EQ(command().setAbsolutePosition(10.0, 1, false), APR_WRONG_DEVICE_STATE) << "S-0-0115 = 0x0080";
  // The refused start left the command raised; without this reset the next start would meet a
  // command already in use.
  command().resetAxisProfileCommandState(CMD_SET_ABSOLUT_POSITION);
  ASSERT_EQ(command().setAbsolutePosition(10.0, 0, true), APR_BUSY);
  fake().log.clear();
  EXPECT_EQ(run([&] { return command().executeSetAbsolutePosition(); }), APR_OK);
  // Both old values are read before anything is written. Then come the new values, the two writes
  // that start the procedure, one poll, and the old values again. The log was cleared after the
  // start call, so the whole sequence belongs to the execution.
  const std::vector<std::string> expected = {"R448", "R52", "W448", "W52", "W447", "W447", "R447", "W448", "W52"};
  EXPECT_EQ(fake().log, expected);
  EXPECT_EQ(value(448), le<uint16_t>(0x0077)) << "restored";
  EXPECT_EQ(value(52), le<int32_t>(-5));
}

TEST_F(SercosProfileTest, CommandsWithAParameterFailureInMidList) {
  // Standstill check: the third of four accesses is refused.
  fake().faults = {Fault::None, Fault::None, Fault::SdoAbort};
  putSoe(fake(), ADDRESS, 305, le<uint16_t>(1));
  putSoe(fake(), ADDRESS, 415, le<uint16_t>(2));
  EXPECT_LT(run([&] { return command().activateCyclicStandStillCheck(); }), 0);
  fake().log.clear();
  // A failed activation must not count as active, otherwise this call would write back values that
  // were never replaced.
  EXPECT_EQ(command().deactivateCyclicStandStillCheck(), APR_OK) << "not active: nothing to undo";
  EXPECT_TRUE(fake().log.empty());
  EXPECT_EQ(command().getAxisProfileCommandState(CMD_ACTIVATE_STANDSTILL_CHECK), CMD_STATE_IDLE);
  EXPECT_EQ(run([&] { return command().activateCyclicStandStillCheck(); }), APR_OK);
  fake().log.clear();
  EXPECT_EQ(command().activateCyclicStandStillCheck(), APR_OK) << "already active";
  EXPECT_TRUE(fake().log.empty());
  EXPECT_EQ(run([&] { return command().deactivateCyclicStandStillCheck(); }), APR_OK);
  // After switching the check off, the parameter holds the 1 that was there before it was switched
  // on.
  EXPECT_EQ(value(305), le<uint16_t>(1));

  // Positive stop: the poll read fails.
  putStatus(fake(), 149, 3);
  // The two accesses that pass are the writes of 0 and 3; the third is the poll. The next call
  // starts afresh without a reset, so the failure has released the command.
  fake().faults = {Fault::None, Fault::None, Fault::NegativeDl};
  EXPECT_LT(run([&] { return command().setAndCheckPositiveStop(2); }), 0);
  EXPECT_EQ(run([&] { return command().setAndCheckPositiveStop(2); }), APR_OK);
  EXPECT_EQ(run([&] { return command().setAndCheckPositiveStop(3); }), APR_INVALID_ARGUMENT);

  // Clamping torque and standstill window.
  EXPECT_EQ(command().setAndCheckClampingTorque(0.0), APR_INVALID_ARGUMENT);
  EXPECT_EQ(run([&] { return command().setAndCheckClampingTorque(5.0); }), APR_OK);
  double torque = 0;
  EXPECT_EQ(run([&] { return command().getClampingTorque(&torque); }), APR_OK);
  EXPECT_DOUBLE_EQ(torque, 5.0);
  // 50000 is the largest window accepted. A refusal at this point leaves the command idle.
  EXPECT_EQ(command().setAndCheckStandStillWindow(50000.1), APR_INVALID_ARGUMENT);
  EXPECT_EQ(command().getAxisProfileCommandState(CMD_SET_CHECK_STANDSTILL), CMD_STATE_IDLE);
  EXPECT_EQ(run([&] { return command().setAndCheckStandStillWindow(50000.0); }), APR_OK);
  double window = 0;
  EXPECT_EQ(run([&] { return command().getStandStillWindow(&window); }), APR_OK);
  // 50000 / 0.036 isn't a whole number of increments, so the value read back may differ by up to
  // one increment, 0.036.
  EXPECT_NEAR(window, 50000.0, 0.036);
}

TEST_F(SercosProfileTest, EveryCommandFailsCleanlyOnARefusedAccessInMidList) {
  putStatus(fake(), 148, 3);
  putStatus(fake(), 447, 3);
  putSoe(fake(), ADDRESS, 147, le<uint16_t>(0x0060));
  putSoe(fake(), ADDRESS, 448, le<uint16_t>(0));
  putSoe(fake(), ADDRESS, 52, le<int32_t>(0));
  struct Case {
    const char* name;
    AxisProfileCommandType type;
    std::function<AxisProfileResult()> start;
    std::function<AxisProfileResult()> step;
    // Number of accesses that succeed before the refused one: 0 refuses the first, 2 the third.
    size_t failingRequest;
  };
  // The standstill window lambdas pass its address on each call, so it has to live as long as the
  // table of cases.
  double d = 0;
  const Case cases[] = {
      {"homing", CMD_REFERENCING_AXIS, [&] { return command().referencingAxis(1.0, 0); },
       [&] { return command().executeReferencingAxis(); }, 2},
      {"set reference position", CMD_SET_REFERENCING_POSITION,
       [&] { return command().setReferencingPosition(1.0, 0, REF_MODE_DRIVE); },
       [&] { return command().setReferencingPosition(1.0, 0, REF_MODE_DRIVE); }, 1},
      {"absolute position", CMD_SET_ABSOLUT_POSITION, [&] { return command().setAbsolutePosition(1.0, 0, false); },
       [&] { return command().executeSetAbsolutePosition(); }, 2},
      {"positive stop", CMD_SET_CHECK_POSITIVE_STOP, [&] { return command().setAndCheckPositiveStop(2); },
       [&] { return command().setAndCheckPositiveStop(2); }, 1},
      {"clamping torque", CMD_SET_CHECK_CLAMPING_TORQUE, [&] { return command().setAndCheckClampingTorque(2.0); },
       [&] { return command().setAndCheckClampingTorque(2.0); }, 0},
      {"standstill window", CMD_GET_STANDSTILL_WINDOW, [&] { return command().getStandStillWindow(&d); },
       [&] { return command().getStandStillWindow(&d); }, 0},
      {"error reset", CMD_CLEAR_DEVICE_ERROR, [&] { return command().clearDeviceError(); },
       [&] { return command().clearDeviceError(); }, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fake().faults.clear();
    for (size_t i = 0; i < c.failingRequest; ++i) fake().faults.push_back(Fault::None);
    fake().faults.push_back(Fault::Refusal);
    // Commands without a separate start have the same call in both columns. The loop then simply
    // continues the command that this call began.
    AxisProfileResult r = c.start();
    for (int i = 0; i < 50 && r == APR_BUSY; ++i) {
      fake().tick();
      r = c.step();
    }
    EXPECT_LT(r, 0);
    // Without the release, one refused access would block the command for every later caller.
    EXPECT_EQ(command().getAxisProfileCommandState(c.type), CMD_STATE_IDLE) << "released";
    fake().faults.clear();
  }
}

TEST_F(SercosProfileTest, PositionsBeyondActiveDriveLimitsAreRefused) {
  // Switches the position limits on. 100000 and -100000 increments are 10 and -10 degrees, so 11
  // and -11 are refused while 9 passes.
  putSoe(fake(), ADDRESS, 55, le<uint16_t>(0x0010));
  putSoe(fake(), ADDRESS, 49, le<int32_t>(100000));
  putSoe(fake(), ADDRESS, 50, le<int32_t>(-100000));
  // The limits are taken over while booting, so parameters changed after fpSetUp need this second
  // run to have an effect.
  ASSERT_EQ(profile.getBootingConfigInterface()->generateBootingInformation(), APR_OK);
  ASSERT_TRUE(profile.getBootingConfigInterface()->getDeviceCfgData()->positionLimitsActive);
  EXPECT_EQ(command().setAbsolutePosition(11.0, 0, false), APR_INVALID_ARGUMENT);
  // The refused call leaves its command raised, and so does the next one; each is reset before the
  // test goes on.
  command().resetAxisProfileCommandState(CMD_SET_ABSOLUT_POSITION);
  EXPECT_EQ(command().referencingAxis(-11.0, 0), APR_INVALID_ARGUMENT);
  command().resetAxisProfileCommandState(CMD_REFERENCING_AXIS);
  EXPECT_EQ(command().referencingAxis(9.0, 0), APR_BUSY);
  // Refused while preparing: released at once, so that any thread may try again.
  for (const AxisProfileEncoder encoder : {0, 7}) {
    // Encoder 0 is valid and fails by its position, -11 degrees. Encoder 7 fails by itself, with a
    // position inside the limits.
    EXPECT_EQ(command().setReferencingPosition(encoder == 0 ? -11.0 : 1.0, encoder, REF_MODE_DRIVE),
              APR_INVALID_ARGUMENT);
    EXPECT_EQ(command().getAxisProfileCommandState(CMD_SET_REFERENCING_POSITION), CMD_STATE_IDLE) << encoder;
  }
  DataAccessErrorInfo info;
  // 200000 increments are 20 degrees, so here it is the actual position that lies beyond the limit
  // of 10.
  profile.at().position = 200000;
  EXPECT_FALSE(dynamic_cast<CategoryAdapterDrive*>(profile.getCategoryAdapter())
                   ->checkIfMatchLimitation(profile.getSharingHandler(), VALUE_POSITION, info));
  EXPECT_EQ(info.type, DATA_ACCESS_BEYOND_LIMIT);
}

TEST_F(SercosProfileTest, EntriesWithoutAPlaceOnASercosDriveAreSkipped) {
  MapBuilder in({{"S/sw", 0, 16}, {"S/opd", 16, 8}});
  // An id no profile knows, on a variable wider than any field.
  constexpr auto NO_FIELD = static_cast<OutputMappingValueID>(20);
  // The wide entry covers bits 29 to 128, so it starts and ends inside a byte. The 20-byte buffer
  // leaves 31 bits behind it.
  MapBuilder out({{"S/cw", 0, 16}, {"S/op", 16, 8}, {"S/wide", 29, 100}});
  // The fixture has already configured its own names; they have to go before this smaller map is
  // used.
  profile.getMappingHandler()->clearInputConfiguration();
  profile.getMappingHandler()->clearOutputConfiguration();
  profile.getMappingHandler()->configureInputValue(IN_STATUSWORD, "S/sw");
  profile.getMappingHandler()->configureInputValue(IN_OPMODE_DISPLAY, "S/opd");
  profile.getMappingHandler()->configureOutputValue(OUT_CONTROLWORD, "S/cw");
  profile.getMappingHandler()->configureOutputValue(OUT_OPMODE, "S/op");
  profile.getMappingHandler()->configureOutputValue(NO_FIELD, "S/wide");
  ASSERT_EQ(profile.getMappingHandler()->initRealTimeMappingInput(in.map()), APR_OK);
  ASSERT_EQ(profile.getMappingHandler()->initRealTimeMappingOutput(out.map()), APR_OK);
  std::vector<uint8_t> input(4, 0xFF);
  // An entry without a place makes the result APR_INVALID_DATA but doesn't stop the others: the
  // status word still arrives, and the operation mode display stays 0 although its input bits are
  // all ones.
  EXPECT_EQ(profile.processDataAt(input.data()), APR_INVALID_DATA);
  EXPECT_EQ(+profile.acknowledgeTelegram().opModeDisplay, 0);
  EXPECT_EQ(+profile.acknowledgeTelegram().statusWord, 0xFFFF);
  // A value in the telegram field shows that the zeros in the output don't come from the field
  // itself.
  profile.mdt().opMode = 9;
  std::vector<uint8_t> output(20, 0xFF);
  EXPECT_EQ(profile.processDataMdt(output.data()), APR_INVALID_DATA);
  EXPECT_EQ(output[2], 0) << "zeros in its place";
  // The 100 bits are checked in two parts: 29 + 64 = 93, and 93 + 36 = 129, the first bit behind
  // the entry.
  EXPECT_EQ(getBits(output, 29, 64), 0u);
  EXPECT_EQ(getBits(output, 93, 36), 0u) << "every bit of the wide entry";
  EXPECT_EQ(getBits(output, 24, 5), 0x1Fu) << "the bits before it stay";
  EXPECT_EQ(getBits(output, 129, 31), 0x7FFFFFFFu) << "the bits behind it stay";
}

TEST_F(SercosProfileTest, HomedStatusAndHaltFromTheDrive) {
  struct Case {
    uint16_t s403;
    bool homed;
  };
  // Homed takes bit 0 together with bit 1 or bit 2: 3 and 5 qualify, 1 has only bit 0, and 6 lacks
  // it.
  for (const Case& c : {Case{3, true}, Case{5, true}, Case{1, false}, Case{6, false}}) {
    putSoe(fake(), ADDRESS, 403, le(c.s403));
    // Starts with the opposite of the expected answer, so a call that leaves it unassigned is
    // noticed.
    bool homed = !c.homed;
    EXPECT_EQ(run([&] { return command().checkAxisHomed(homed); }), APR_OK);
    EXPECT_EQ(homed, c.homed) << c.s403;
  }
  putSoe(fake(), ADDRESS, P(115), le<uint16_t>(0x0010));
  bool halted = false;
  EXPECT_EQ(run([&] { return status().getDriveHaltMode(halted); }), APR_OK);
  EXPECT_TRUE(halted);
}

// A referencing by the drive asks the drive again whether the axis is homed,
// also after a reference position set without the drive.
TEST_F(SercosProfileTest, HomingByTheDriveEndsAnEarlierReferenceWithoutTheDrive) {
  // By this value the drive says the axis is not homed, so the two sources of the answer can be
  // told apart.
  putSoe(fake(), ADDRESS, 403, le<uint16_t>(1));
  putStatus(fake(), 148, 3);
  EXPECT_EQ(run([&] { return command().setReferencingPosition(0.0, 0, REF_MODE_KEEP); }), APR_OK);
  bool homed = false;
  fake().log.clear();
  // After the reference kept without the drive, the answer is given in one call and without any
  // access.
  EXPECT_EQ(command().checkAxisHomed(homed), APR_OK);
  EXPECT_TRUE(homed);
  EXPECT_TRUE(fake().log.empty());
  ASSERT_EQ(command().referencingAxis(1.0, 0), APR_BUSY);
  EXPECT_EQ(run([&] { return command().executeReferencingAxis(); }), APR_OK);
  fake().log.clear();
  EXPECT_EQ(run([&] { return command().checkAxisHomed(homed); }), APR_OK);
  EXPECT_FALSE(homed) << "S-0-0403 = 1";
  EXPECT_EQ(fake().log, std::vector<std::string>{"R403"});
}

TEST_F(SercosProfileTest, ProbeConfiguredSwitchedChangedAndReadOneUnitAtATime) {
  putSoe(fake(), ADDRESS, 169, le<uint16_t>(0));
  putSoe(fake(), ADDRESS, P(226), le<uint16_t>(0));
  putSoe(fake(), ADDRESS, 405, le<uint16_t>(0));
  putSoe(fake(), ADDRESS, 406, le<uint16_t>(0));
  putSoe(fake(), ADDRESS, P(204), le<int32_t>(0));
  putSoe(fake(), ADDRESS, P(205), le<int32_t>(0));
  auto& probe = *dynamic_cast<SercosProbe*>(profile.getProbeInterface());
  const ProbeBaseConfig both{1, 1, 1};
  AxisProfileResult first = probe.probeBaseConfig(PROBE_1, both, false);
  // PROBE_1 has raised the command in the line before, so the second unit gets APR_BUSY without
  // having been started; it has to call again later.
  EXPECT_EQ(probe.probeBaseConfig(PROBE_2, both, false), APR_BUSY) << "one probe unit at a time";
  // Goes on from the result of the first call. If that was already final it is returned as it is,
  // since another call would begin a new configuration.
  EXPECT_EQ(run([&] { return first == APR_BUSY ? (first = probe.probeBaseConfig(PROBE_1, both, false)) : first; }),
            APR_OK);
  EXPECT_EQ(value(169), le<uint16_t>(0x0023));

  // The limit lies at 0.05 s: 0.06 is refused here and 0.05 is accepted below. The refusal leaves
  // the command raised, hence the reset before the next attempt.
  ProbeExtConfig ext{0, 0, 0, 0.0, 0.0, 0.06, 0.0, 0};
  EXPECT_EQ(probe.probeExtConfig(PROBE_1, ext, false), APR_INVALID_ARGUMENT) << "dead time above the limit";
  probe.resetProbeCommand();
  ext.positiveDeadTime = 0.05;
  ext.measuredSignal = 2;
  EXPECT_EQ(run([&] { return probe.probeExtConfig(PROBE_1, ext, false); }), APR_OK);
  // The dead time goes to the drive in nanoseconds: 0.05 s are 50000000.
  EXPECT_EQ(value(524), le<int32_t>(50000000));
  EXPECT_EQ(probe.probeExtConfig(static_cast<ProbeIndex>(-1), ext, false), APR_INVALID_ARGUMENT);

  fake().log.clear();
  EXPECT_EQ(run([&] { return probe.probeStatusCtrl(PROBE_1, true); }), APR_OK);
  // Both parameters are read before the first write, then the probe is switched on by the two
  // writes in this order.
  const std::vector<std::string> switching = {"R405", "R406", "W170", "W405"};
  EXPECT_EQ(fake().log, switching);

  ProbeBaseConfig base{};
  ProbeExtConfig readExt{};
  EXPECT_EQ(run([&] { return probe.getProbeValues(PROBE_1, &base, &readExt); }), APR_OK);
  EXPECT_EQ(base.positiveEdge, 1);
  EXPECT_EQ(base.measuringMode, 1);
  EXPECT_DOUBLE_EQ(readExt.positiveDeadTime, 0.05);
  EXPECT_EQ(readExt.measuredSignal, 2);

  EXPECT_EQ(run([&] { return probe.onlineChangeParams(PROBE_1, ProbeUpdateMeasurement{0, 1, 0, 0, 0, 0.0, 0.0}); }),
            APR_OK);
  // The change starts from the 0x0023 set above and clears bits 0 and 5, leaving 0x0002.
  EXPECT_EQ(value(169), le<uint16_t>(0x0002));

  // The signal chosen in the extended configuration above decides how this raw value is read. As a
  // time, 1000000 ns are 0.001 s; the position scaling isn't applied.
  profile.at().probe1PosEdge = 1000000;
  profile.at().probe1PosLatch = 4;
  ProbeActualValues values{};
  ASSERT_EQ(probe.getProbeActualValuesRT(PROBE_1, &values), APR_OK);
  EXPECT_DOUBLE_EQ(values.positiveEdgeValue, 0.001) << "time signal: nanoseconds";
  EXPECT_EQ(values.positiveLatchCount, 4);
  EXPECT_EQ(probe.getProbeActualValuesRT(static_cast<ProbeIndex>(5), &values), APR_INVALID_ARGUMENT);
  EXPECT_EQ(probe.abortAndResetProbe(), APR_NOT_SUPPORTED);

  AxisProfileResult other = APR_OK;
  ASSERT_EQ(probe.probeStatusCtrl(PROBE_1, false), APR_BUSY);
  // The command was raised by the test's own thread and is still busy, so another thread is locked
  // out, even with identical arguments. The join comes before other is read, so the two threads
  // don't race on it.
  std::thread([&] { other = probe.probeStatusCtrl(PROBE_1, false); }).join();
  EXPECT_EQ(other, APR_CMD_LOCKED);
}

// Moving to the next step gives the probe command its whole time-out again:
// a configuration whose steps each stay within it succeeds, however long
// the steps take together.
TEST_F(SercosProfileTest, EveryProbeStepHasTheWholeStepTimeOut) {
  putSoe(fake(), ADDRESS, 169, le<uint16_t>(0));
  auto& probe = *dynamic_cast<SercosProbe*>(profile.getProbeInterface());
  AsyncCommandStatemachine* sm = nullptr;
  // Raises the command by hand to get at its state machine. The configuration below runs on the
  // same thread and continues this raised command.
  ASSERT_EQ(probe.raiseAndGetStatemachine(PROBE_1, &sm), APR_OK);
  ASSERT_NE(sm, nullptr);
  constexpr uint32_t STEP_TIMEOUT = 8;
  // The counter holds what is left for the current step, the reload what the next step starts
  // with. Both are shortened, otherwise only the first step or only the later ones would be
  // tested.
  sm->timeoutReload = STEP_TIMEOUT;
  sm->timeoutCounter = STEP_TIMEOUT;
  // Each answer takes several ticks, but fewer than the 8 a step may last, so no single step times
  // out.
  fake().delayTicks = 4;
  uint32_t busy = 0;
  AxisProfileResult r = APR_BUSY;
  for (int i = 0; i < 60 && r == APR_BUSY; ++i) {
    fake().tick();
    r = probe.probeBaseConfig(PROBE_1, {1, 1, 1}, false);
    busy += r == APR_BUSY ? 1 : 0;
  }
  EXPECT_EQ(r, APR_OK);
  // More busy calls than one time-out allows prove that the counter was reloaded on the way.
  // Without the reload the configuration would have ended in a time-out.
  EXPECT_GT(busy, STEP_TIMEOUT) << "the steps together take longer than one step may";
  EXPECT_EQ(diagnoses.log->count(0x0C580101), 0u);
  EXPECT_EQ(value(169), le<uint16_t>(0x0023));
}

}  // namespace
}  // namespace axprof_test
