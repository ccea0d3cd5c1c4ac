// One cycle of a CANopen profile end to end: raw inputs at mapped (also
// unaligned) bit offsets into the input image, status analysis, SI actual
// values and scaled command values through the cyclic-data C table, and
// the output image back into an output buffer at its mapped offsets.

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <functional>
#include <limits>
#include <thread>

#include "comm/axisprofile/canopen_profile.h"
#include "comm/axisprofile/sercos_profile.h"
#include "profile_fixture.h"
#include "testing/fp_guard.h"
#include "trace_capture.h"

namespace axprof_test {
namespace {

using namespace comm::axisprofile;
using comm::axisprofile::canopen::CanopenProfile;

// Used for the device address and for the dictionary entries alike. The two must agree for the
// profile to find its objects at boot.
constexpr uint16_t ADDRESS = 1001;

// CiA 402 dictionary of a linear drive: 0.001 m per increment and per
// increment/s, torque in 0.1 % of the rated torque.
void linearDrive(FakeFieldbusAdapter& fake) {
  // The exponent -3 becomes the byte 0xFD at the top, the unit code follows below it: 0xFD010000.
  // The velocity entry adds its time unit in the next byte, 0xFD010300.
  const uint32_t milliMetre = (static_cast<uint32_t>(static_cast<uint8_t>(-3)) << 24) | (0x01u << 16);
  putCoe(fake, ADDRESS, 0x60A8, 0, le(milliMetre));
  putCoe(fake, ADDRESS, 0x60A9, 0, le(milliMetre | (0x03u << 8)));
  putCoe(fake, ADDRESS, 0x60AA, 0, le(milliMetre));
  putCoe(fake, ADDRESS, 0x2906, 1, le<uint16_t>(0));
  putCoe(fake, ADDRESS, 0x2906, 2, le<uint16_t>(1));
  putCoe(fake, ADDRESS, 0x2906, 3, le<int16_t>(0));
  // Ratios of 1 to 1 leave the conversion at the plain 0.001, so the expected values in the tests
  // can be worked out by shifting the decimal point.
  putCoe(fake, ADDRESS, 0x6091, 1, le<uint32_t>(1));
  putCoe(fake, ADDRESS, 0x6091, 2, le<uint32_t>(1));
  putCoe(fake, ADDRESS, 0x6092, 1, le<uint32_t>(1));
  putCoe(fake, ADDRESS, 0x6076, 0, le<uint32_t>(1000));
}

// The ID is a plain integer so that one struct serves inputs and outputs. The set-up casts it back
// to the matching enum.
struct Field {
  uint32_t id;
  const char* uri;
  uint32_t offset;
  uint32_t bits;
};

// Offsets deliberately off byte boundaries.
const std::vector<Field> INPUTS = {{IN_STATUSWORD, "Drive1/Statusword", 3, 16},
                                   {IN_POSITION, "Drive1/Position", 19, 32},
                                   {IN_VELOCITY, "Drive1/Velocity", 51, 32},
                                   {IN_DIAGCODE, "Drive1/Error", 83, 32},
                                   {IN_TORQUE_FORCE, "Drive1/Torque", 115, 16}};
// The fields follow each other without gaps, 5 + 16 = 21, 21 + 32 = 53, 53 + 32 = 85, so each one
// starts five bits into a byte. A copy that wrote whole bytes would damage its neighbour.
const std::vector<Field> OUTPUTS = {{OUT_CONTROLWORD, "Drive1/Controlword", 5, 16},
                                    {OUT_POSITION, "Drive1/TargetPosition", 21, 32},
                                    {OUT_VELOCITY, "Drive1/TargetVelocity", 53, 32},
                                    {OUT_TORQUE_FORCE, "Drive1/TargetTorque", 85, 16}};

std::vector<MapVariable> variables(const std::vector<Field>& fields) {
  std::vector<MapVariable> list;
  for (const auto& f : fields) list.push_back({f.uri, f.offset, f.bits});
  return list;
}

// A complete drive profile on a fake fieldbus, mapped and ready to cycle. It is not yet booted:
// tests that expect SI scaling call boot() first, while the others work on the unbooted profile.
class ProfileCycleTest : public testing_support::FpCleanTest {
 protected:
  void fpSetUp() override {
    profile.setDeviceAddress(ADDRESS);
    profile.setDeviceName("Drive1");
    linearDrive(profile.fake());
    // Configuration comes before resolution, because resolving looks up the URIs stored here in
    // the memory map.
    for (const auto& f : INPUTS) ASSERT_EQ(profile.getMappingHandler()->configureInputValue(static_cast<InputMappingValueID>(f.id), f.uri), APR_OK);
    for (const auto& f : OUTPUTS) ASSERT_EQ(profile.getMappingHandler()->configureOutputValue(static_cast<OutputMappingValueID>(f.id), f.uri), APR_OK);
    MapBuilder in(variables(INPUTS));
    MapBuilder out(variables(OUTPUTS));
    // Both images are 32 bytes. The last input field ends at bit 131 and the last output field at
    // bit 101, so everything fits. The map builders end with this function, and the cycle works
    // from the resolved lists.
    ASSERT_EQ(profile.getMappingHandler()->initRealTimeMappingInput(in.map(), 32), APR_OK);
    ASSERT_EQ(profile.getMappingHandler()->initRealTimeMappingOutput(out.map(), 32), APR_OK);
    // The profile keeps the address, not the value. Tests change the component state simply by
    // assigning to the member.
    ASSERT_EQ(profile.setStateMachineStatus(&state), APR_OK);
    // The caller owns the table and releases it with free, as the tear-down does.
    table = profile.createCInterface();
    ASSERT_NE(table, nullptr);
    cyclic = table->getCyclicDataInterfaceC(table->handle);
    ASSERT_NE(cyclic, nullptr);
  }
  // Also correct when the set-up stopped early, since free accepts the null pointer the member
  // starts with.
  void fpTearDown() override { std::free(table); }

  // The init methods as the manager runs them at boot.
  void boot() {
    // The results are dropped on purpose. What matters to the tests is the state the methods leave
    // behind, above all the scaling read from the dictionary.
    for (auto& method : profile.getInitMethods()) (void)method();
  }

  TraceCapture traces;
  DiagnosisScope diagnoses;
  // Declared before the profile so that it outlives it, as the profile holds its address.
  StateMachineState state = SM_RUNNING;
  TestCanopenProfile profile{"axis1"};
  IAxisProfileC* table = nullptr;
  const IAxisProfileCyclicDataC* cyclic = nullptr;
};

TEST_F(ProfileCycleTest, InputsAreCopiedBitExactlyAndScaledIntoSiActualValues) {
  boot();
  ASSERT_EQ(profile.getProfileScalingStrategy(), STRATEGY_COE_CALC_DRIVE);
  // A pattern with mixed bits: a copy shifted by one bit, or one reading too many bits, would give
  // a visibly wrong value instead of zeroes.
  std::vector<uint8_t> input(32, 0xA5);  // bits around the fields must not leak in
  setBits(input, 3, 16, 0x0637);          // operation enabled: power on
  setBits(input, 19, 32, static_cast<uint32_t>(-123456));
  setBits(input, 51, 32, 2500);
  setBits(input, 83, 32, 0x00FF1234);
  setBits(input, 115, 16, static_cast<uint16_t>(-40));
  ASSERT_EQ(profile.processDataAt(input.data()), APR_OK);

  const AcknowledgeTelegram& at = profile.acknowledgeTelegram();
  // The unary plus hands the macro a promoted temporary instead of a reference to the telegram
  // field.
  EXPECT_EQ(+at.statusWord, 0x0637);
  EXPECT_EQ(+at.position, -123456);
  EXPECT_EQ(+at.velocity, 2500);
  EXPECT_EQ(+at.diagCode, 0x00FF1234u);
  EXPECT_EQ(+at.torqueForce, -40);
  EXPECT_EQ(profile.getStatusControlInterface()->getPowerMode(), POWER_ON);
  EXPECT_EQ(profile.getDiagMsgInterface()->getErrorCode(), 0x00FF1234);

  ActualValuesDevice values{};
  ASSERT_EQ(cyclic->getActualValuesDevice(cyclic->handle, &values), APR_OK);
  // -123456 increments * 0.001 = -123.456 and 2500 * 0.001 = 2.5, the latter per second.
  EXPECT_DOUBLE_EQ(values.position, -123.456);
  EXPECT_DOUBLE_EQ(values.velocity, 2.5);
  EXPECT_TRUE(values.valid);

  // The call still succeeds outside Running, and just the valid flag drops. A reader must look at
  // the flag as well as at the result.
  state = SM_CONFIGURATION;
  ASSERT_EQ(cyclic->getActualValuesDevice(cyclic->handle, &values), APR_OK);
  EXPECT_FALSE(values.valid) << "valid only while Running";
}

// A 16-bit error code (0x603F) after the reset of the input image: the
// code the drive sends, not the reset's -1 above it.
TEST(CanopenProfileTest, ANarrowErrorCodeIsTheWholeCodeAfterAReset) {
  TestCanopenProfile profile{"axis1"};
  ASSERT_EQ(profile.getMappingHandler()->configureInputValue(IN_STATUSWORD, "Drive1/Statusword"), APR_OK);
  ASSERT_EQ(profile.getMappingHandler()->configureInputValue(IN_DIAGCODE, "Drive1/Error code"), APR_OK);
  MapBuilder in({{"Drive1/Statusword", 0, 16}, {"Drive1/Error code", 16, 16}});
  ASSERT_EQ(profile.getMappingHandler()->initRealTimeMappingInput(in.map(), 4), APR_OK);
  // The reset fills the 32-bit diagnosis code with ones. If the 16-bit copy replaced just the
  // lower half, the code below would read 0xFFFF2310 instead of 0x2310.
  profile.resetRtInputData();
  std::vector<uint8_t> input(4, 0);
  setBits(input, 0, 16, 0x0608);
  setBits(input, 16, 16, 0x2310);
  ASSERT_EQ(profile.processDataAt(input.data()), APR_OK);
  EXPECT_EQ(profile.getDiagMsgInterface()->getErrorCode(), 0x2310);
  // Code 0 must likewise arrive as a full 0, with no ones left over in the upper half.
  setBits(input, 16, 16, 0);
  ASSERT_EQ(profile.processDataAt(input.data()), APR_OK);
  EXPECT_EQ(profile.getDiagMsgInterface()->getErrorCode(), 0);
}

TEST_F(ProfileCycleTest, CommandValuesAreScaledIntoTheOutputBufferAtTheirOffsetsOnly) {
  boot();
  // Position and velocity come first: 1.5 / 0.001 = 1500 and -0.25 / 0.001 = -250 increments. The
  // values go into the output image at once and reach a buffer only with processDataMdt.
  CommandValuesDevice command{1.5, -0.25, 0.0, 0.0, 0.0};
  ASSERT_EQ(cyclic->setCommandValuesDevice(cyclic->handle, command), APR_OK);
  EXPECT_EQ(+profile.masterDataTelegram().position, 1500);
  EXPECT_EQ(+profile.masterDataTelegram().velocity, -250);

  // A non-zero fill, so that a neighbouring bit cleared by the copy is noticed as well as one that
  // is set.
  std::vector<uint8_t> output(32, 0x5A);
  const std::vector<uint8_t> before = output;
  ASSERT_EQ(profile.processDataMdt(output.data()), APR_OK);
  EXPECT_EQ(static_cast<int32_t>(getBits(output, 21, 32)), 1500);
  EXPECT_EQ(static_cast<int32_t>(getBits(output, 53, 32)), -250);
  // Every bit outside the mapped fields is unchanged.
  std::vector<uint8_t> masked = output;
  // Puts the old bits back into the mapped fields. What still differs afterwards would be a write
  // outside them. The controlword and torque fields are covered this way too, though their values
  // are not compared.
  for (const auto& f : OUTPUTS) setBits(masked, f.offset, f.bits, getBits(before, f.offset, f.bits));
  EXPECT_EQ(masked, before);
}

TEST_F(ProfileCycleTest, HomeOffsetIsAddedToActualAndRemovedFromCommandedPositions) {
  boot();
  // The offset is in SI units and belongs to the current scaling object. 2000 increments are 2.0,
  // plus 10.0 gives 12.0. In the other direction 12.5 - 10.0 = 2.5 gives 2500 increments.
  profile.getScaling()->setHomeOffset(10.0);
  std::vector<uint8_t> input(32, 0);
  setBits(input, 3, 16, 0x0637);
  setBits(input, 19, 32, 2000);
  ASSERT_EQ(profile.processDataAt(input.data()), APR_OK);
  ActualValuesDevice values{};
  ASSERT_EQ(cyclic->getActualValuesDevice(cyclic->handle, &values), APR_OK);
  EXPECT_DOUBLE_EQ(values.position, 12.0);
  ASSERT_EQ(cyclic->setCommandValuesDevice(cyclic->handle, CommandValuesDevice{12.5, 0, 0, 0, 0}), APR_OK);
  EXPECT_EQ(+profile.masterDataTelegram().position, 2500);
}

TEST_F(ProfileCycleTest, NonFiniteSetPointsAreRefusedEveryTimeAndKeepThePreviousOutput) {
  boot();
  // A valid command first, so that "previous output" means the recognisable values 2000 and 1000
  // and not the zeroes of a new telegram.
  ASSERT_EQ(cyclic->setCommandValuesDevice(cyclic->handle, CommandValuesDevice{2.0, 1.0, 0, 0, 0}), APR_OK);
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  // In each of these commands one field is bad and the other is a valid 0. The valid one must not
  // be written either: a command is taken as a whole or not at all.
  for (const CommandValuesDevice& bad : {CommandValuesDevice{nan, 0, 0, 0, 0}, CommandValuesDevice{0, inf, 0, 0, 0},
                                         CommandValuesDevice{-inf, 0, 0, 0, 0}}) {
    EXPECT_EQ(cyclic->setCommandValuesDevice(cyclic->handle, bad), APR_FP_INVALID);
    EXPECT_EQ(+profile.masterDataTelegram().position, 2000);
    EXPECT_EQ(+profile.masterDataTelegram().velocity, 1000);
  }
  // Three refusals, one diagnosis. The return value reports every refusal, while the log entry is
  // held back until resetFPUFlag.
  EXPECT_EQ(diagnoses.log->count(0x0C580404), 1u) << "reported once until the flag is reset";
  // Infinite limits keep the specified conversion: the range limit.
  ASSERT_EQ(cyclic->setCommandValuesDevice(cyclic->handle, CommandValuesDevice{0, 0, 0, inf, -inf}), APR_OK);
  // For the torque limits infinity means "no limit", so it saturates to the ends of int32 instead
  // of being refused like a set point.
  EXPECT_EQ(+profile.masterDataTelegram().torqueHighVelLimit, std::numeric_limits<int32_t>::max());
  EXPECT_EQ(+profile.masterDataTelegram().torqueLowVelLimit, std::numeric_limits<int32_t>::min());
}

TEST_F(ProfileCycleTest, RaisedFloatingPointFlagIsReportedOnceWithItsCode) {
  struct Case {
    int flags;
    AxisProfileResult expected;
  };
  // The last case raises two flags at once, and division by zero takes precedence over overflow.
  for (const Case& c : {Case{FE_DIVBYZERO, APR_FP_DIV_BY_ZERO}, Case{FE_INVALID, APR_FP_INVALID},
                        Case{FE_OVERFLOW, APR_FP_OVERFLOW}, Case{FE_DIVBYZERO | FE_OVERFLOW, APR_FP_DIV_BY_ZERO}}) {
    // Arms the report again. Without it the cases after the first would return APR_OK.
    profile.resetFPUFlag();
    const size_t before = diagnoses.log->count(0x0C580404);
    // The flag is raised outside the profile. The cyclic call finds it in the thread's
    // floating-point environment, although the command itself is all zeroes.
    std::feraiseexcept(c.flags);
    EXPECT_EQ(cyclic->setCommandValuesDevice(cyclic->handle, CommandValuesDevice{}), c.expected);
    std::feraiseexcept(c.flags);
    // The flag is up again but was already reported, so the call carries on normally and adds no
    // diagnosis.
    EXPECT_EQ(cyclic->setCommandValuesDevice(cyclic->handle, CommandValuesDevice{}), APR_OK) << "once until reset";
    EXPECT_EQ(diagnoses.log->count(0x0C580404), before + 1);
    // Floating-point flags are sticky. Cleared here, they cannot carry over into the next case.
    std::feclearexcept(FE_ALL_EXCEPT);
  }
}

// For an encoder the cyclic table stays the same and the calls land in another adapter. Position
// and velocity are passed on unscaled, and the drive functions answer APR_NOT_AVAILABLE.
TEST_F(ProfileCycleTest, EncoderCategoryGivesRawPositionAndVelocityAndRefusesTheRest) {
  state = SM_CONFIGURATION;  // the adapter is exchanged only in Configuration
  ASSERT_EQ(profile.setProfileCategory(CATEGORY_ENCODER), APR_OK);
  EXPECT_EQ(table->getProfileCategory(table->handle), CATEGORY_ENCODER);
  // The C table was created before the category changed. It must stay usable, because its holder
  // does not fetch a new one.
  EXPECT_EQ(table->getCommandInterfaceC(table->handle), profile.getCommandInterfaceC())
      << "the profile table still leads to the parts";
  std::vector<uint8_t> input(32, 0);
  setBits(input, 19, 32, 777);
  setBits(input, 51, 32, static_cast<uint32_t>(-9));
  profile.processDataAt(input.data());
  ActualValuesDevice values{};
  ASSERT_EQ(cyclic->getActualValuesDevice(cyclic->handle, &values), APR_OK);
  // Exact comparison is fine here: the raw integers are converted to double without a factor, and
  // a double holds any int32 exactly.
  EXPECT_EQ(values.position, 777.0);
  EXPECT_EQ(values.velocity, -9.0);

  EXPECT_EQ(cyclic->setCommandValuesDevice(cyclic->handle, CommandValuesDevice{1, 1, 1, 1, 1}), APR_NOT_AVAILABLE);
  bool bit = true;
  EXPECT_EQ(cyclic->getDigitalInputValueBit(cyclic->handle, BIT_REF_SWITCH, &bit), APR_NOT_AVAILABLE);
  int32_t mode = 0;
  EXPECT_EQ(cyclic->getSafetyOperationMode(cyclic->handle, &mode), APR_NOT_AVAILABLE);
  UserPDODataInfo pdo{};
  EXPECT_EQ(cyclic->getSingleUserPDODataFromDevice(cyclic->handle, 0, &pdo), APR_NOT_AVAILABLE);
  EXPECT_EQ(cyclic->setSingleUserPDODataToDevice(cyclic->handle, 0, pdo), APR_NOT_AVAILABLE);
  EXPECT_FALSE(cyclic->checkSingleUserPDOActiveFromDevice(cyclic->handle, 0));
  EXPECT_FALSE(cyclic->checkSingleUserPDOActiveToDevice(cyclic->handle, 0));
  // One diagnosis for each of the seven refused calls, including the two checks that return just
  // false.
  EXPECT_EQ(diagnoses.log->count(0x0C580035), 7u);
  // The refused command of all ones has not reached the output image.
  EXPECT_EQ(+profile.masterDataTelegram().position, 0);

  // Allowed because the state is still Configuration. The way back must create the adapter for
  // CANopen drives, not a general one.
  ASSERT_EQ(profile.setProfileCategory(CATEGORY_DRIVE), APR_OK);
  EXPECT_NE(dynamic_cast<DriveCategoryAdapterCoE*>(profile.getCategoryAdapter()), nullptr);
}

TEST_F(ProfileCycleTest, UnknownEntryIsSkippedWithInvalidDataWhileTheOthersAreCopied) {
  // probe1-active has no place in a CANopen input image.
  ASSERT_EQ(profile.getMappingHandler()->configureInputValue(IN_PROBE1_ACTIVE, "Drive1/P1Active"), APR_OK);
  // The known fields plus one at bits 200 to 215. It lies inside the 32 bytes, so the resolution
  // accepts it, and the refusal comes later, when the cycle copies.
  auto vars = variables(INPUTS);
  vars.push_back({"Drive1/P1Active", 200, 16});
  MapBuilder in(vars);
  ASSERT_EQ(profile.getMappingHandler()->initRealTimeMappingInput(in.map(), 32), APR_OK);
  // All ones, so a probe value copied by mistake would not be 0.
  std::vector<uint8_t> input(32, 0xFF);
  setBits(input, 3, 16, 0x0231);
  // The error is returned after the whole list has been worked through. A caller must not conclude
  // from it that the input image is old: status word and power mode are those of this cycle.
  EXPECT_EQ(profile.processDataAt(input.data()), APR_INVALID_DATA);
  EXPECT_EQ(+profile.acknowledgeTelegram().probe1Active, 0) << "no place for it on a CANopen drive";
  EXPECT_EQ(+profile.acknowledgeTelegram().statusWord, 0x0231);
  EXPECT_EQ(profile.getStatusControlInterface()->getPowerMode(), POWER_OFF);
}

// The motion kernel's cycle calls through the category adapter beside the
// node's write: while the cycle runs the adapter is kept, not deleted under
// it; the current category is still answered with 0.
TEST_F(ProfileCycleTest, CategoryChangesOnlyInConfiguration) {
  boot();
  ICategoryAdapter* before = profile.getCategoryAdapter();
  std::atomic<bool> done{false};
  // Keeps calling through the adapter for as long as the main thread tries to change the category.
  std::thread cycle([&] {
    ActualValuesDevice values{};
    while (!done.load()) (void)cyclic->getActualValuesDevice(cyclic->handle, &values);
  });
  // EXPECT is used while the thread runs. A failing ASSERT would leave the function with the
  // thread unjoined, and its destructor would then end the program.
  for (const StateMachineState s : {SM_RUNNING, SM_BOOTING, SM_ERROR}) {
    state = s;
    EXPECT_EQ(profile.setProfileCategory(CATEGORY_ENCODER), APR_NOT_ALLOWED) << s;
    // Naming the category that is already set changes nothing, so it succeeds in these states too.
    EXPECT_EQ(profile.setProfileCategory(CATEGORY_DRIVE), APR_OK) << s;
    EXPECT_EQ(profile.getCategoryAdapter(), before) << s;
  }
  done = true;
  // The cycle has to be over before the state goes to Configuration, since the next category
  // change really replaces the adapter.
  cycle.join();
  state = SM_CONFIGURATION;
  ASSERT_EQ(profile.setProfileCategory(CATEGORY_ENCODER), APR_OK);
  EXPECT_EQ(profile.getProfileCategory(), CATEGORY_ENCODER);
}

TEST_F(ProfileCycleTest, ScalingStrategyChangesOnlyInConfiguration) {
  // Strategy, device scaling type, numerator, denominator and encoder resolution, in that order.
  AxisProfileScalingStrategyCfg cfg{STRATEGY_COE_CALC_CONTROL, SCALING_ROTARY, 1, 1, 4096};
  state = SM_RUNNING;
  IScaling* before = profile.getScaling();
  EXPECT_EQ(profile.setProfileScalingStrategyCfg(cfg), APR_NOT_ALLOWED);
  // The same object as before, not merely an equal strategy: a pointer held by the cycle stays
  // valid after the refusal.
  EXPECT_EQ(profile.getScaling(), before);
  EXPECT_EQ(profile.getProfileScalingStrategy(), STRATEGY_COE_CALC_DRIVE);

  state = SM_CONFIGURATION;
  ASSERT_EQ(profile.setProfileScalingStrategyCfg(cfg), APR_OK);
  EXPECT_EQ(profile.getProfileScalingStrategy(), STRATEGY_COE_CALC_CONTROL);
  // The other parts reach the command part through the sharing handler. After the exchange it must
  // lead to the command part the profile has now.
  EXPECT_EQ(profile.getSharingHandler()->getCommandIF(), profile.getCommandInterface());
  const AxisProfileScalingStrategyCfg read = profile.getProfileScalingStrategyCfg();
  EXPECT_EQ(read.numerator, 1u);
  EXPECT_EQ(read.encoderResolution, 4096u);
  EXPECT_EQ(read.deviceScalingType, SCALING_ROTARY);

  // Numerator and friends take effect at the next boot and stay accepted while Running.
  state = SM_RUNNING;
  EXPECT_EQ(profile.setScalingNumerator(2), APR_OK);
  EXPECT_EQ(profile.getScalingNumerator(), 2u);
  // The state is judged before the strategy. While Running even a strategy this profile cannot use
  // gives APR_NOT_ALLOWED, and in Configuration the same call gives APR_INVALID_ARGUMENT.
  EXPECT_EQ(profile.setProfileScalingStrategy(STRATEGY_SOE_STANDARD), APR_NOT_ALLOWED);
  state = SM_CONFIGURATION;
  EXPECT_EQ(profile.setProfileScalingStrategy(STRATEGY_SOE_STANDARD), APR_INVALID_ARGUMENT);
  EXPECT_EQ(profile.getProfileScalingStrategy(), STRATEGY_COE_CALC_CONTROL);
}

// The cycle writes the input image while the boot of an axis reads actual
// values from another thread: every read is one whole cycle's values.
TEST_F(ProfileCycleTest, ActualValuesReadBesideTheCycleAreThoseOfOneCycle) {
  boot();
  // The two patterns differ in every byte, so a position put together from both would equal
  // neither.
  constexpr int32_t A = 0x01010101;
  constexpr int32_t B = 0x02020202;
  std::atomic<bool> done{false};
  std::thread cycle([&] {
    std::vector<uint8_t> input(32, 0);
    setBits(input, 3, 16, 0x0637);
    for (int i = 0; i < 20000; ++i) {
      const int32_t raw = (i % 2) != 0 ? A : B;
      setBits(input, 19, 32, static_cast<uint32_t>(raw));
      // Velocity is the negated position in each cycle. Their scaled sum is therefore 0 unless the
      // two come from different cycles.
      setBits(input, 51, 32, static_cast<uint32_t>(-raw));
      (void)profile.processDataAt(input.data());
    }
    done = true;
  });
  int mixed = 0;
  int reads = 0;
  AxisProfileCyclicData& part = *profile.getCyclicDataInterface();
  // Goes on until one read has succeeded, even if the writer finishes first. Otherwise the test
  // could pass without having looked at anything.
  while (!done.load() || reads == 0) {
    ActualValuesDevice values{};
    if (cyclic->getActualValuesDevice(cyclic->handle, &values) != APR_OK) continue;
    ++reads;
    const double position = values.position * 1000.0;
    // 0 is the position before the first cycle has been written. The tolerance of half an
    // increment absorbs the rounding of scaling to metres and back.
    const bool known = position == 0.0 || std::abs(position - A) < 0.5 || std::abs(position - B) < 0.5;
    if (!known || std::abs(values.velocity * 1000.0 + position) > 0.5) ++mixed;
    // Runs the non-real-time check beside the cycle as well. Its answer does not matter here.
    DataAccessErrorInfo info;
    (void)part.checkActualValueAvailabilityNRT(VALUE_POSITION, info);
  }
  cycle.join();
  EXPECT_EQ(mixed, 0) << "of " << reads << " reads";
}

// The check goes from the value itself to the fieldbus master and on to the slave, and returns the
// reason as text. Texts are compared character by character because they are shown as they stand.
TEST_F(ProfileCycleTest, ActualValueAvailabilityChecksMappingMasterAndSlave) {
  // This local name hides the C interface pointer of the fixture. The availability check is called
  // on the C++ part.
  AxisProfileCyclicData& cyclic = *profile.getCyclicDataInterface();
  DataAccessErrorInfo info;
  EXPECT_FALSE(cyclic.checkActualValueAvailabilityNRT(static_cast<AxisProfileValueTypeID>(2), info));
  EXPECT_EQ(info.text, "not provided");
  profile.fake().setFieldbusMasterAddress("fieldbuses/ethercat/master/instances");
  // An address that ends at "instances" names no master, so this is answered without looking at a
  // status.
  EXPECT_FALSE(cyclic.checkActualValueAvailabilityNRT(VALUE_POSITION, info));
  EXPECT_EQ(info.text, "EtherCAT master error : no master instance exist");
  // Longer than the instances address: the master's status decides, even
  // when nothing follows "instances" (the name is then empty).
  profile.fake().masterStatus = 0x2;
  for (const char* address : {"fieldbuses/ethercat/master/instances/", "fieldbuses/ethercat/master/xx/instances"}) {
    profile.fake().setFieldbusMasterAddress(address);
    info = DataAccessErrorInfo{};
    EXPECT_FALSE(cyclic.checkActualValueAvailabilityNRT(VALUE_POSITION, info)) << address;
    EXPECT_EQ(info.text, " master name:  EtherCAT master error master status: 2") << address;
  }
  profile.fake().setFieldbusMasterAddress("fieldbuses/ethercat/master/instances/ecm");
  struct Case {
    uint32_t master, slave;
    bool available;
    const char* text;
  };
  // 0x1 and bit 29 have their own texts, while the combination 0x3 is printed as the number 3. The
  // slave rows use master status 0, so that the slave is what decides.
  const Case cases[] = {
      {0x3, 0, false, " master name: ecm EtherCAT master error master status: 3"},
      {0x1, 0, false, " master name: ecm EtherCAT master error master status: No Ethernet link"},
      {1u << 29, 0, false, " master name: ecm EtherCAT master error master status: Port error"},
      {0, 0x2, false, "error status on slave device side : not in op state"},
      {0, 0x4, false, "error status on slave device side : slave not online"},
      {0, 0, true, ""},
  };
  for (const Case& c : cases) {
    profile.fake().masterStatus = c.master;
    profile.fake().slaveStatus = c.slave;
    // A new record for each row, since the available case expects an empty text and would
    // otherwise see the one from the row before.
    info = DataAccessErrorInfo{};
    EXPECT_EQ(cyclic.checkActualValueAvailabilityNRT(VALUE_POSITION, info), c.available) << c.text;
    EXPECT_EQ(info.text, c.text);
  }
  // The checks report as the cyclic data part, with the check's name.
  ASSERT_FALSE(diagnoses.log->records().empty());
  // Whichever helper finds the problem, the diagnosis names the cyclic data part as its source.
  for (const DiagnosisRecord& d : diagnoses.log->records()) EXPECT_EQ(d.file, "axisprofile_cyclic_data") << d.text;
  size_t checkTraces = 0;
  for (const TraceRecord& t : traces.records()) {
    if (t.function != "checkFieldbusStatus" && t.function != "checkForSlaveStatus") continue;
    ++checkTraces;
    EXPECT_EQ(t.file, "axisprofile_cyclic_data") << t.text;
    EXPECT_EQ(t.code, 0x090F02FFu) << t.text;
  }
  // Without a lower bound the loop above would also pass if no check had written a trace.
  EXPECT_GE(checkTraces, 5u);
}

TEST_F(ProfileCycleTest, SyncTimesWithoutOutputDelay) {
  AxisProfileCyclicData& cyclic = *profile.getCyclicDataInterface();
  // Current sync time and cycle time in seconds. The inputs were latched two cycles earlier, 10.0
  // - 2 * 0.002 = 9.996, and the outputs take effect one cycle later, 10.0 + 0.002 = 10.002.
  cyclic.setActSyncTime(10.0, 0.002);
  EXPECT_DOUBLE_EQ(cyclic.getLatchTimeOfActInput(), 9.996);
  EXPECT_DOUBLE_EQ(cyclic.getEffectiveTimeOfActOutput(), 10.002) << "a CANopen drive reports no output delay";
  EXPECT_EQ(cyclic.setStateMachineStatusIF(nullptr), APR_NULL_POINTER);
}

// The parts find each other through the sharing handler, so each one must be registered there as
// the same object the profile hands out. The rest fixes the values a profile has before any
// configuration.
TEST(CanopenProfileTest, NewProfileHasItsPartsRegisteredAndPlainDefaults) {
  Inside<CanopenProfile> profile("axis", NETWORK_ETHERCAT);
  AxisProfileSharingHandler* sharing = profile.getSharingHandler();
  EXPECT_EQ(sharing->getMappingHandlerIF(), profile.getMappingHandler());
  EXPECT_EQ(sharing->getBootingConfigIF(), profile.getBootingConfigInterface());
  EXPECT_EQ(sharing->getCommandIF(), profile.getCommandInterface());
  EXPECT_EQ(sharing->getCyclicDataIF(), profile.getCyclicDataInterface());
  EXPECT_NE(sharing->getAuxJobHandlerIF(), nullptr);
  EXPECT_EQ(sharing->getAsyncHandlerIF(), profile.getAsyncHandler());
  EXPECT_EQ(profile.getDeviceAddress(), 0u);
  EXPECT_EQ(profile.getDriveNumber(), 0);
  EXPECT_STREQ(profile.getDeviceName(), "");
  EXPECT_EQ(profile.getProfileCategory(), CATEGORY_DRIVE);
  EXPECT_EQ(profile.getDeviceState(), APR_NOT_SUPPORTED);
  EXPECT_EQ(profile.getInitMethods().size(), 6u);
  EXPECT_EQ(profile.init(), APR_OK);
  // init leaves 1 in the status word, not 0.
  EXPECT_EQ(+profile.acknowledgeTelegram().statusWord, 1);
  profile.resetRtInputData();
  // All ones mark "no code received yet". Read through the diagnosis interface as a signed number,
  // this is -1.
  EXPECT_EQ(+profile.acknowledgeTelegram().diagCode, 0xFFFFFFFFu);
  EXPECT_EQ(profile.getDiagMsgInterface()->getErrorCode(), -1);
}

// The category node's switch: each type gets its own drive adapter, the
// current category keeps its object, an invalid one leaves none and still
// answers 0.
TEST(ProfileCategoryTest, EachTypeGetsItsAdapterAndAnInvalidCategoryLeavesNone) {
  TraceCapture capture;
  Inside<CanopenProfile> coe{"coe", NETWORK_ETHERCAT};
  Inside<sercos::SercosProfile> soe{"soe", NETWORK_ETHERCAT};
  // The steps build on each other: each one changes the category left by the step before for the
  // same profile. The adapter is fetched through a function because it has to be read after the
  // change.
  const struct {
    IAxisProfileInternal* profile;
    std::function<ICategoryAdapter*()> adapter;
    AxisProfileCategory category;
    std::function<bool(ICategoryAdapter*)> expected;
  } steps[] = {
      {&coe, [&] { return coe.getCategoryAdapter(); }, CATEGORY_ENCODER,
       [](ICategoryAdapter* a) { return dynamic_cast<CategoryAdapterEncoder*>(a) != nullptr; }},
      {&coe, [&] { return coe.getCategoryAdapter(); }, CATEGORY_DRIVE,
       [](ICategoryAdapter* a) { return dynamic_cast<DriveCategoryAdapterCoE*>(a) != nullptr; }},
      {&soe, [&] { return soe.getCategoryAdapter(); }, CATEGORY_ENCODER,
       [](ICategoryAdapter* a) { return dynamic_cast<CategoryAdapterEncoder*>(a) != nullptr; }},
      {&soe, [&] { return soe.getCategoryAdapter(); }, CATEGORY_DRIVE,
       [](ICategoryAdapter* a) { return dynamic_cast<DriveCategoryAdapterSoE*>(a) != nullptr; }},
      {&coe, [&] { return coe.getCategoryAdapter(); }, static_cast<AxisProfileCategory>(7),
       [](ICategoryAdapter* a) { return a == nullptr; }},
  };
  for (const auto& step : steps) {
    // No state machine status is set on these profiles, and the change is accepted.
    ASSERT_EQ(step.profile->setProfileCategory(step.category), APR_OK) << step.category;
    ICategoryAdapter* installed = step.adapter();
    EXPECT_TRUE(step.expected(installed)) << step.profile->getProfileName() << " " << step.category;
    // For the invalid category there is no adapter to compare, so the repeat below is skipped.
    if (installed == nullptr) continue;
    EXPECT_EQ(step.profile->getProfileCategory(), step.category);
    ASSERT_EQ(step.profile->setProfileCategory(step.category), APR_OK);
    // Setting the same category again must not build a new adapter, otherwise pointers to the old
    // one would dangle.
    EXPECT_EQ(step.adapter(), installed) << "the current category keeps its adapter";
  }
  // The invalid number 7 is not kept: the profile reports CATEGORY_NONE afterwards.
  EXPECT_EQ(coe.getProfileCategory(), CATEGORY_NONE);
  EXPECT_TRUE(capture.contains("; current profile category is Unknown, it's invalid")) << capture.count("");
}

TEST(ProfileFactoryTest, CreatesByTypeAndRefusesOthersWithoutAnObject) {
  DiagnosisScope diagnoses;
  IAxisProfileInternal* profile = nullptr;
  EXPECT_EQ(AxisProfileFactory::createProfile("x", static_cast<AxisProfileType>(3), &profile), APR_NOT_SUPPORTED);
  // The out pointer keeps its null value when no profile is made.
  EXPECT_EQ(profile, nullptr);
  EXPECT_EQ(diagnoses.log->count(0x0C580000), 1u);
  // The type is judged before the out pointer: only a profile that would be
  // made needs a place.
  EXPECT_EQ(AxisProfileFactory::createProfile("x", static_cast<AxisProfileType>(3), nullptr), APR_NOT_SUPPORTED);
  EXPECT_EQ(diagnoses.log->count(0x0C580000), 2u);
  EXPECT_EQ(AxisProfileFactory::createProfile("x", APR_TYPE_COE, nullptr), APR_NULL_POINTER);
  // On success the caller owns the new profile and has to delete it, as happens below.
  ASSERT_EQ(AxisProfileFactory::createProfile("x", APR_TYPE_COE, &profile), APR_OK);
  ASSERT_NE(profile, nullptr);
  EXPECT_EQ(profile->getProfileType(), APR_TYPE_COE);
  delete profile;

  // A marker entry tells "left alone" from "cleared": it survives the refused category and is gone
  // after a successful call, which replaces the table instead of adding to it.
  InputMappingTable table = {{static_cast<InputMappingValueID>(99), {GROUP_BASE, true}}};
  EXPECT_EQ(AxisProfileFactory::getInputMappingValueIDList(table, CATEGORY_NONE, APR_TYPE_COE), APR_INVALID_ARGUMENT);
  EXPECT_EQ(table.size(), 1u);
  ASSERT_EQ(AxisProfileFactory::getInputMappingValueIDList(table, CATEGORY_DRIVE, APR_TYPE_COE), APR_OK);
  EXPECT_EQ(table.size(), 26u);
  // The two drive types differ in content as well as in size: CANopen has no probe1-active, Sercos
  // has no operation mode display.
  EXPECT_EQ(table.count(IN_PROBE1_ACTIVE), 0u);
  ASSERT_EQ(AxisProfileFactory::getInputMappingValueIDList(table, CATEGORY_DRIVE, APR_TYPE_SOE), APR_OK);
  EXPECT_EQ(table.size(), 31u);
  EXPECT_EQ(table.count(IN_OPMODE_DISPLAY), 0u);
  OutputMappingTable outputs = {{OUT_CONTROLWORD, {GROUP_BASE, true}}};
  ASSERT_EQ(AxisProfileFactory::getOutputMappingValueIDList(outputs, CATEGORY_ENCODER, APR_TYPE_SOE), APR_OK);
  // An encoder has no outputs. That is a success with an empty table, so the controlword from
  // before must be gone.
  EXPECT_TRUE(outputs.empty());
}

// The cycle converts through the strategy object: it is exchanged only
// while the component is in Configuration, never under a running cycle.
TEST(CanopenProfileTest, TheScalingStrategyIsExchangedOnlyInConfiguration) {
  Inside<CanopenProfile> profile("axis", NETWORK_ETHERCAT);
  StateMachineState state = SM_RUNNING;
  ASSERT_EQ(profile.setStateMachineStatus(&state), APR_OK);
  // Kept to compare identity: a refused change must leave the very same scaling object in place.
  const IScaling* before = profile.getScaling();
  EXPECT_EQ(profile.setProfileScalingStrategy(STRATEGY_COE_CALC_CONTROL), APR_NOT_ALLOWED);
  EXPECT_EQ(profile.getProfileScalingStrategy(), STRATEGY_COE_CALC_DRIVE);
  EXPECT_EQ(profile.getScaling(), before);
  state = SM_CONFIGURATION;
  // A value that differs from the default, so that the exchange shows. 4.0 belongs to the old
  // object and is not carried over, and a home offset has to be set again after a strategy change.
  profile.getScaling()->setHomeOffset(4.0);
  EXPECT_EQ(profile.setProfileScalingStrategy(STRATEGY_COE_CALC_CONTROL), APR_OK);
  EXPECT_EQ(profile.getProfileScalingStrategy(), STRATEGY_COE_CALC_CONTROL);
  EXPECT_DOUBLE_EQ(profile.getScaling()->getHomeOffset(), 0.0) << "a new strategy starts from its own defaults";
}

// The cycle writes the input image while the motion kernel's and the nodes'
// threads read it: a reader never sees one cycle's position beside
// another's velocity.
TEST(InputImageTest, ReadersSeeWholeImagesWhileTheCycleWrites) {
  AcknowledgeTelegram at;
  std::atomic<bool> stop{false};
  std::thread writer([&] {
    // Relaxed order is enough, because the flag just ends the loop and no other data is passed
    // along with it.
    for (int32_t k = 1; !stop.load(std::memory_order_relaxed); ++k) {
      // The writer object spans one loop pass, so the three fields below belong to one image. A
      // field written outside its lifetime would not be covered by the reader's protection.
      InputImageWriter writing(at);
      writeInputField<int32_t>(at, offsetof(AcknowledgeTelegram, position), k);
      writeInputField<int32_t>(at, offsetof(AcknowledgeTelegram, velocity), -k);
      // With k in position, -k in velocity and k again here, a copy mixing two images breaks at
      // least one of the comparisons below.
      writeInputField<uint32_t>(at, offsetof(AcknowledgeTelegram, safetyStatus), static_cast<uint32_t>(k));
    }
  });
  int32_t last = 0;
  for (int i = 0; i < 20000; ++i) {
    // Works on a private copy. Reading the fields one by one from the shared telegram could catch
    // a new image between two of them.
    const AcknowledgeTelegram copy = readInputImage(at);
    ASSERT_EQ(copy.velocity, -copy.position) << i;
    ASSERT_EQ(copy.safetyStatus, static_cast<uint32_t>(copy.position)) << i;
    // Equal is allowed, since the reader may see the same image twice. Going backwards would mean
    // that an older image was returned after a newer one.
    ASSERT_GE(copy.position, last) << "images come in the order they were written";
    last = copy.position;
  }
  stop.store(true);
  writer.join();
}

}  // namespace
}  // namespace axprof_test
