// Scaling: the weights of the three strategies from their drive parameters,
// conversion to raw increments by comparison (clamped, NaN to 0, no flag),
// 32-bit raw wrap over many turns, and the uniformity diagnoses.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "comm/axisprofile/scaling.h"
#include "profile_fixture.h"
#include "scaling_test_access.h"
#include "testing/fp_guard.h"
#include "trace_capture.h"

namespace axprof_test {
namespace {

using namespace comm::axisprofile;

// Both info.deviceAddress and the putSoe and putCoe calls use this address. The two have to agree,
// or a strategy would read from an address where the test stored nothing.
constexpr uint16_t ADDRESS = 7;

// Basic information with the fake adapter and a sharing handler that knows
// a mapping whose flags the test sets.
class ScalingFixture : public testing_support::FpCleanTest {
 protected:
  // Runs before each test body, so the address, the adapter and the mapping flags are in place
  // before make() builds a strategy. A test that needs another address or drive number changes
  // info afterwards.
  void fpSetUp() override {
    auto fake = std::make_unique<FakeFieldbusAdapter>();
    // The plain pointer has to be taken before the move below, because the move leaves fake null.
    // From then on info owns the adapter and this pointer only gives the tests access to it.
    adapter = fake.get();
    info.fieldbusAdapter = std::move(fake);
    info.deviceAddress = ADDRESS;
    info.profileName = "scaled";
    info.trace.setConstantProfileData("scaled", APR_TYPE_SOE);
    sharing.registSharingITF(SHARING_MAPPING_HANDLER, &mapping);
    // Position, velocity and torque are mapped in both directions because a strategy skips the
    // reads of an unmapped position; tests that want the skip reset mapping.assigned themselves.
    for (uint32_t id : {IN_POSITION, IN_VELOCITY, IN_TORQUE_FORCE}) mapping.assigned.setInput(id, true);
    for (uint32_t id : {OUT_POSITION, OUT_VELOCITY, OUT_TORQUE_FORCE}) mapping.assigned.setOutput(id, true);
  }
  // Builds a new strategy on each call, so its weights start at 1.0 and nothing carries over from
  // an earlier case. The strategy works on the fixture's info and sharing members and must not
  // outlive them. Without the handler checkScalingUniform returns APR_NULL_POINTER.
  template <typename S>
  std::unique_ptr<S> make() {
    auto s = std::make_unique<S>(info);
    s->setSharingHandler(&sharing);
    return s;
  }

  TraceCapture traces;
  DiagnosisScope diagnoses;
  ProfileBasicInfo info;
  // Not owned: it stays valid as long as info.fieldbusAdapter holds the object.
  FakeFieldbusAdapter* adapter = nullptr;
  FakeMapping mapping;
  // Declared after info and mapping because it is given the address of info.trace and later that
  // of mapping. Members are destroyed in reverse order, so the handler goes before what it points
  // to.
  AxisProfileSharingHandler sharing{&info.trace};
};

// --- conversion to raw -----------------------------------------------------

class ToRawTest : public testing_support::FpCleanTest {};

// Casting a NaN or a double beyond the int32_t range is undefined in C++, so the limits have to be
// compared before the cast. The table sits on both sides of each limit: 2147483646.9 must still
// truncate to 2147483646, which shows that the clamp does not start early, while 3e9 and infinity
// stop at 2147483647.
TEST_F(ToRawTest, TruncatesClampsAndMapsNanToZeroWithoutRaisingAFlag) {
  const double inf = std::numeric_limits<double>::infinity();
  const struct {
    double product;
    int32_t raw;
  } cases[] = {{2.9, 2},
               {-2.9, -2},
               {-3.99, -3},
               {2147483646.9, 2147483646},
               {2147483647.0, 2147483647},
               {3e9, 2147483647},
               {inf, 2147483647},
               {-2147483648.0, std::numeric_limits<int32_t>::min()},
               {-2147483648.5, std::numeric_limits<int32_t>::min()},
               {-inf, std::numeric_limits<int32_t>::min()},
               {std::numeric_limits<double>::quiet_NaN(), 0}};
  // The product is printed on failure because the cases have no names.
  for (const auto& c : cases) EXPECT_EQ(ScalingTestAccess::toRaw(c.product), c.raw) << c.product;
}

// A position truncates toward zero like every value; only a product within
// rounding noise of a whole count is that count.
TEST_F(ToRawTest, PositionsTruncateExceptWithinRoundingNoiseOfACount) {
  // 2.5 giving 2 rules out rounding to nearest, and 99.99999999999999 giving 100 rules out plain
  // truncation, which would give 99. Near the upper limit 2147483646.6 still truncates; beyond it
  // the clamp and the NaN rule are those of toRaw.
  const double inf = std::numeric_limits<double>::infinity();
  const struct {
    double product;
    int32_t raw;
  } cases[] = {{2.9, 2},
               {-2.9, -2},
               {-3.99, -3},
               {2.5, 2},
               {99.99999999999999, 100},
               {-1024999.9999999999, -1025000},
               {2147483646.6, 2147483646},
               {3e9, 2147483647},
               {inf, 2147483647},
               {-2147483648.4, std::numeric_limits<int32_t>::min()},
               {-inf, std::numeric_limits<int32_t>::min()},
               {std::numeric_limits<double>::quiet_NaN(), 0}};
  for (const auto& c : cases) EXPECT_EQ(ScalingTestAccess::toPositionRaw(c.product), c.raw) << c.product;
}

// --- Sercos ----------------------------------------------------------------

class SercosScalingTest : public ScalingFixture {
 protected:
  // Stores all five position parameters in one call, so a table case never sees a value left by
  // the case before it. le takes its type from the argument, so the parameter types here decide
  // the width stored: 16 bits for the first three, with 78 signed for a negative exponent, and 32
  // bits for the last two.
  void positionParams(uint16_t s76, uint16_t s77, int16_t s78, uint32_t s79, uint32_t s103) {
    putSoe(*adapter, ADDRESS, 76, le(s76));
    putSoe(*adapter, ADDRESS, 77, le(s77));
    putSoe(*adapter, ADDRESS, 78, le(s78));
    putSoe(*adapter, ADDRESS, 79, le(s79));
    putSoe(*adapter, ADDRESS, 103, le(s103));
  }
  // Same pattern as positionParams: type, factor and signed decimal exponent, giving a weight of
  // factor x 10^exponent before the unit is applied.
  void velocityParams(uint16_t s44, uint16_t s45, int16_t s46) {
    putSoe(*adapter, ADDRESS, 44, le(s44));
    putSoe(*adapter, ADDRESS, 45, le(s45));
    putSoe(*adapter, ADDRESS, 46, le(s46));
  }
};

TEST_F(SercosScalingTest, PositionMethods) {
  struct Case {
    const char* name;
    uint16_t s76, s77;
    int16_t s78;
    uint32_t s79, s103;
    AxisProfileResult result;
    double weight;
    int32_t format;
    AxisProfileDeviceScalingType type;
  };
  // Worked weights: the metric case is 1 x 10^-7, the inch case 1 x 10^-4 times 0.0254, and the
  // rotary case 360 / 3600000 = 0.0001 degrees. A refused case keeps 1.0, so the inverse stays
  // usable. The type is still set when only the weight is zero, and the format is still 1 in
  // "method 5" although the method itself is refused.
  const Case cases[] = {
      {"linear metric modulo", 0x0081, 1, -7, 0, 3600000, APR_OK, 1e-7, 1, SCALING_LINEAR},
      {"linear inch", 0x0011, 1, -4, 0, 0, APR_OK, 1e-4 * 0.0254, 0, SCALING_LINEAR},
      {"rotary", 0x0002, 0, 0, 3600000, 0, APR_OK, 0.0001, 0, SCALING_ROTARY},
      {"rotary without resolution", 0x0002, 0, 0, 0, 0, APR_WEIGHT_ZERO, 1.0, 0, SCALING_ROTARY},
      {"linear factor zero", 0x0001, 0, 0, 0, 0, APR_WEIGHT_ZERO, 1.0, 0, SCALING_LINEAR},
      {"method 0", 0x0000, 1, 0, 0, 0, APR_INVALID_ARGUMENT, 1.0, 0, SCALING_UNDEFINED},
      {"method 5", 0x0085, 1, 0, 0, 0, APR_INVALID_ARGUMENT, 1.0, 1, SCALING_UNDEFINED},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    positionParams(c.s76, c.s77, c.s78, c.s79, c.s103);
    auto s = make<sercos::ScalingStrategySoE>();
    EXPECT_EQ(s->calcPosScalingLSBWeight(), c.result);
    EXPECT_DOUBLE_EQ(s->getPosScalingLSBWeight(), c.weight);
    // The inverse is stored separately and used for the scaled-to-raw direction, so it has to
    // follow the weight in the refused cases as well.
    EXPECT_DOUBLE_EQ(s->getPosScalingLSBWeight_inv(), 1.0 / c.weight);
    EXPECT_EQ(s->getPosDataFormat(), c.format);
    EXPECT_EQ(s->getDeviceScalingType(0), c.type);
  }
  positionParams(0x0081, 1, -7, 0, 3600000);
  info.driveNumber = 1;  // a Sercos request always addresses drive 0
  auto s = make<sercos::ScalingStrategySoE>();
  EXPECT_EQ(s->calcPosScalingLSBWeight(), APR_OK);
  // 3600000 increments x 1e-7 = 0.36.
  EXPECT_NEAR(s->getModValue(), 0.36, 1e-12);
  std::string text;
  // The comparison has a tolerance: 5e-7 off is still consistent, while 1e-5 off in the next check
  // is not.
  EXPECT_EQ(s->checkAndSetModulo(0.36 + 5e-7, text), APR_OK);
  EXPECT_EQ(text, "Modulo value consistency");
  EXPECT_EQ(s->checkAndSetModulo(0.36001, text), APR_MODULO_INCONSISTENT);
  // rfind with position 0 can match only at the start, so this tests the prefix and leaves the
  // values after it open.
  EXPECT_EQ(text.rfind("Modulo value inconsistency, motion: ", 0), 0u);
}

TEST_F(SercosScalingTest, VelocityAndAccelerationMethods) {
  struct Case {
    const char* name;
    uint16_t type, factor;
    int16_t exponent;
    AxisProfileResult result;
    double weight;
  };
  // Worked weights: one revolution is 360 degrees, so 10^-4 rev/s is 0.036 degrees per second; 6
  // degrees per minute are 6 / 60 = 0.1. Unlike for the position, method 0 is accepted here and
  // leaves the weight at 1.0. A weight of 1e-12 counts as zero, while 1e-6 / 60, about 1.7e-8, is
  // still taken.
  const Case cases[] = {
      {"rotary rev/s", 0x0022, 1, -4, APR_OK, 0.036},
      {"rotary deg/min", 0x0012, 6, 0, APR_OK, 0.1},
      {"linear m/min", 0x0001, 1, -6, APR_OK, 1e-6 / 60},
      {"linear in/s", 0x0031, 1, 0, APR_OK, 0.0254},
      {"method 0", 0x0000, 1, 0, APR_OK, 1.0},
      {"method 6", 0x0006, 1, 0, APR_NOT_SUPPORTED, 1.0},
      {"weight below threshold", 0x0021, 1, -12, APR_WEIGHT_ZERO, 1.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    velocityParams(c.type, c.factor, c.exponent);
    auto s = make<sercos::ScalingStrategySoE>();
    EXPECT_EQ(s->calcVelScalingLSBWeight(), c.result);
    EXPECT_NEAR(s->getVelScalingLSBWeight(), c.weight, 1e-15);
  }
  putSoe(*adapter, ADDRESS, 160, le<uint16_t>(2));
  putSoe(*adapter, ADDRESS, 161, le<uint16_t>(1));
  putSoe(*adapter, ADDRESS, 162, le<int16_t>(-3));
  auto s = make<sercos::ScalingStrategySoE>();
  EXPECT_EQ(s->calcAccScalingLSBWeight(), APR_OK);
  // The drive counts in thousandths of a radian and the strategy in degrees: 0.001 x 180 / pi is
  // about 0.0573.
  EXPECT_NEAR(s->getAccScalingLSBWeight(), 0.001 * 180.0 / M_PI, 1e-9);
  EXPECT_EQ(s->getDeviceScalingType(3), SCALING_ROTARY);
}

// The torque step depends on the position step: the position type decides whether the result is a
// torque or a force, so calcPosScalingLSBWeight has to run first on the same strategy.
TEST_F(SercosScalingTest, TorquePercentageWithRotaryPositionScalesWithRatedTorque) {
  positionParams(0x0002, 0, 0, 3600000, 0);
  putSoe(*adapter, ADDRESS, 86, le<uint16_t>(0));
  putSoe(*adapter, ADDRESS, 93, le<uint16_t>(1));
  putSoe(*adapter, ADDRESS, 94, le<int16_t>(0));
  putSoe(*adapter, ADDRESS, 533, le<uint32_t>(2000));
  putSoe(*adapter, ADDRESS, 121, le<uint32_t>(3));
  putSoe(*adapter, ADDRESS, 122, le<uint32_t>(1));
  putSoe(*adapter, ADDRESS, 123, le<uint32_t>(5));
  auto s = make<sercos::ScalingStrategySoE>();
  ASSERT_EQ(s->calcPosScalingLSBWeight(), APR_OK);
  EXPECT_EQ(s->calcTorqueScalingLSBWeight(), APR_OK);
  EXPECT_NEAR(s->getTorqueScalingLSBWeight(), 0.006, 1e-15);
  EXPECT_NEAR(s->getTorqueScalingLSBWeight_inv(), 1.0 / 0.006, 1e-9);

  // A zero gear, feed or rated torque refuses the torque read.
  putSoe(*adapter, ADDRESS, 122, le<uint32_t>(0));
  // Only parameter 122 has changed since the successful run, so the refusal comes from that zero
  // alone. A new strategy is needed for the 1.0 below, since s already holds 0.006.
  auto zero = make<sercos::ScalingStrategySoE>();
  zero->calcPosScalingLSBWeight();
  EXPECT_EQ(zero->calcTorqueScalingLSBWeight(), APR_INVALID_ARGUMENT);
  EXPECT_DOUBLE_EQ(zero->getTorqueScalingLSBWeight(), 1.0);
  EXPECT_EQ(diagnoses.log->count(0x0C580400), 1u);

  // A linear position whose increment is 0 gives a feed of 0: the force
  // 2 x pi x torque / feed would be infinite, so the conversion is refused.
  positionParams(0x0001, 0, 0, 0, 0);
  putSoe(*adapter, ADDRESS, 122, le<uint32_t>(1));
  auto noFeed = make<sercos::ScalingStrategySoE>();
  // This call itself returns APR_WEIGHT_ZERO, as in the "linear factor zero" case, but it still
  // records the linear type. That type is what leads the torque step to the feed calculation.
  noFeed->calcPosScalingLSBWeight();
  EXPECT_EQ(noFeed->getDeviceScalingType(0), SCALING_LINEAR);
  EXPECT_EQ(noFeed->calcTorqueScalingLSBWeight(), APR_INVALID_ARGUMENT);
  // Weight and inverse are both checked because a zero in one would show up as an infinity in the
  // other.
  EXPECT_TRUE(std::isfinite(noFeed->getTorqueScalingLSBWeight()));
  EXPECT_TRUE(std::isfinite(noFeed->getTorqueScalingLSBWeight_inv()));
}

TEST_F(SercosScalingTest, FailedReadsAndUnmappedValuesLeaveWeightsAtOne) {
  positionParams(0x0081, 1, -7, 0, 0);
  // Only the exponent read fails. The format stays at -1 although parameter 76 could be read, so a
  // partly read position leaves no half-set state behind.
  adapter->failingSoe.insert(78);
  auto s = make<sercos::ScalingStrategySoE>();
  EXPECT_EQ(s->calcPosScalingLSBWeight(), APR_DL_READ);
  EXPECT_DOUBLE_EQ(s->getPosScalingLSBWeight(), 1.0);
  EXPECT_EQ(s->getPosDataFormat(), -1);

  // Clears all flags while parameter 78 is still set to fail. The APR_OK below is therefore
  // possible only if the unmapped position is skipped before any read.
  mapping.assigned = ProfileAssignedInfo{};
  adapter->syncLog.clear();
  EXPECT_EQ(s->calcPosScalingLSBWeight(), APR_OK);
  EXPECT_TRUE(adapter->syncLog.empty()) << "an unmapped position reads nothing";
  EXPECT_EQ(s->checkScalingUniform(), APR_OK) << "unmapped position and velocity pass";

  // The whole list runs on although a step fails; the last failure is returned.
  mapping.assigned.setInput(IN_POSITION, true);
  mapping.assigned.setInput(IN_VELOCITY, true);
  // Assigning replaces the set, so 78 can be read again and only the velocity type fails.
  adapter->failingSoe = {44};
  auto all = make<sercos::ScalingStrategySoE>();
  EXPECT_EQ(all->calcScalingLSBWeights(), APR_DL_READ);
  // The return code alone would not show that the steps after velocity ran; the logged read of
  // 160, the acceleration type, does.
  EXPECT_NE(std::find(adapter->syncLog.begin(), adapter->syncLog.end(), "S160"), adapter->syncLog.end());
}

// The strategy is built with its profile, before the profile has its device
// address: its reads and its trace lines follow the address set later, not
// a copy taken at construction (which would read and name address 0).
TEST_F(SercosScalingTest, ReadsAndTracesFollowTheAddressSetAfterConstruction) {
  // Has to come before make(), because the fixture has already set address 7 and the test needs a
  // strategy built while the address is still 0.
  info.deviceAddress = 0;
  info.trace.updateDeviceAddress(0);
  auto s = make<sercos::ScalingStrategySoE>();
  constexpr uint16_t LATER = 1003;
  info.deviceAddress = LATER;
  ASSERT_EQ(info.trace.updateDeviceAddress(LATER), APR_OK);
  // Stored directly under LATER, since positionParams writes to ADDRESS. Nothing is stored under 0
  // or 7, so a strategy that kept an older address could not arrive at 0.0001.
  putSoe(*adapter, LATER, 76, le(uint16_t{0x0002}));
  putSoe(*adapter, LATER, 77, le(uint16_t{0}));
  putSoe(*adapter, LATER, 78, le(int16_t{0}));
  putSoe(*adapter, LATER, 79, le(uint32_t{3600000}));
  putSoe(*adapter, LATER, 103, le(uint32_t{0}));
  EXPECT_EQ(s->calcPosScalingLSBWeight(), APR_OK);
  EXPECT_DOUBLE_EQ(s->getPosScalingLSBWeight(), 0.0001);

  adapter->failingSoe.insert(44);
  // Drops the lines traced so far, so that the counts below cover the failed velocity read alone.
  traces.clear();
  EXPECT_LT(s->calcVelScalingLSBWeight(), 0);
  EXPECT_EQ(traces.count("Addr: 1003; "), 1u) << "the failed read's trace names the profile as it is now";
  EXPECT_EQ(traces.count("Addr: 0;"), 0u);
}

// --- CANopen drive-calculated ----------------------------------------------

uint32_t siUnit(int8_t prefix, uint8_t numerator, uint8_t denominator) {
  // Packs the prefix into the top byte, then numerator and denominator, and leaves the lowest byte
  // 0. A negative prefix is kept in two's complement: siUnit(-3, 0x01, 0) is 0xFD010000, and
  // siUnit(0, 0xB4, 0x47) is 0x00B44700.
  return (static_cast<uint32_t>(static_cast<uint8_t>(prefix)) << 24) | (uint32_t{numerator} << 16) |
         (uint32_t{denominator} << 8);
}

class CoeDriveScalingTest : public ScalingFixture {};

TEST_F(CoeDriveScalingTest, SiUnitsAndPrefixes) {
  struct Case {
    const char* name;
    uint16_t index;
    uint32_t unit;
    AxisProfileResult result;
    double weight;
    AxisProfileDeviceScalingType type;
  };
  // Worked weights: one rpm is 360 / 60 = 6 degrees per second, and 10^-3 rev/s is 0.36. The
  // accepted prefixes depend on unit and value: for a position in degrees -6 passes and -7 does
  // not, while a linear acceleration still takes -9. A refused unit leaves both the weight at 1.0
  // and the type undefined.
  const Case cases[] = {
      {"position mm", 0x60A8, siUnit(-3, 0x01, 0), APR_OK, 0.001, SCALING_LINEAR},
      {"position prefix -10", 0x60A8, siUnit(-10, 0x01, 0), APR_SCALING_FAILED, 1.0, SCALING_UNDEFINED},
      {"position degree -6", 0x60A8, siUnit(-6, 0x41, 0), APR_OK, 1e-6, SCALING_ROTARY},
      {"position degree -7", 0x60A8, siUnit(-7, 0x41, 0), APR_SCALING_FAILED, 1.0, SCALING_UNDEFINED},
      {"position prefix +1", 0x60A8, siUnit(1, 0x01, 0), APR_SCALING_FAILED, 1.0, SCALING_UNDEFINED},
      {"velocity rpm", 0x60A9, siUnit(0, 0xB4, 0x47), APR_OK, 6.0, SCALING_ROTARY},
      {"velocity rev/s", 0x60A9, siUnit(-3, 0xB4, 0x03), APR_OK, 0.36, SCALING_ROTARY},
      {"velocity unknown code", 0x60A9, siUnit(0, 0x02, 0), APR_SCALING_FAILED, 1.0, SCALING_UNDEFINED},
      {"acceleration radian", 0x60AA, siUnit(-3, 0x10, 0x03), APR_OK, 57.29577951471995 * 0.001, SCALING_ROTARY},
      {"acceleration linear", 0x60AA, siUnit(-9, 0x01, 0), APR_OK, 1e-9, SCALING_LINEAR},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    putCoe(*adapter, ADDRESS, c.index, 0, le(c.unit));
    auto s = make<canopen::ScalingStrategyCoEDrive>();
    AxisProfileResult r = APR_OK;
    double weight = 0;
    // Index for getDeviceScalingType: 0 is position, 1 velocity, 2 torque and 3 acceleration. It
    // stays 0 for the 0x60A8 cases.
    int32_t valueType = 0;
    if (c.index == 0x60A8) {
      r = s->calcPosScalingLSBWeight();
      weight = s->getPosScalingLSBWeight();
    } else if (c.index == 0x60A9) {
      r = s->calcVelScalingLSBWeight();
      weight = s->getVelScalingLSBWeight();
      valueType = 1;
    } else {
      r = s->calcAccScalingLSBWeight();
      weight = s->getAccScalingLSBWeight();
      valueType = 3;
    }
    EXPECT_EQ(r, c.result);
    EXPECT_NEAR(weight, c.weight, 1e-15);
    EXPECT_EQ(s->getDeviceScalingType(valueType), c.type);
    // The format is checked only where a position was calculated successfully. This strategy
    // reports 2, where the Sercos one reports 0 or 1.
    if (c.index == 0x60A8 && c.result == APR_OK) {
      EXPECT_EQ(s->getPosDataFormat(), 2);
    }
  }
}

// A failed read of the position or velocity unit leaves that weight at 1.0;
// one of the acceleration unit keeps the weight it had.
TEST_F(CoeDriveScalingTest, FailedReadsSetPositionAndVelocityToOneAndKeepAcceleration) {
  putCoe(*adapter, ADDRESS, 0x60A8, 0, le(siUnit(-3, 0x01, 0)));
  putCoe(*adapter, ADDRESS, 0x60A9, 0, le(siUnit(-3, 0x01, 0)));
  putCoe(*adapter, ADDRESS, 0x60AA, 0, le(siUnit(-3, 0x01, 0)));
  auto s = make<canopen::ScalingStrategyCoEDrive>();
  // The successful first round is essential: weights start at 1.0, so without it the checks after
  // the failure could not tell a reset from a weight that was never set.
  ASSERT_EQ(s->calcPosScalingLSBWeight(), APR_OK);
  ASSERT_EQ(s->calcVelScalingLSBWeight(), APR_OK);
  ASSERT_EQ(s->calcAccScalingLSBWeight(), APR_OK);
  ASSERT_DOUBLE_EQ(s->getPosScalingLSBWeight(), 0.001);

  // From here on the same strategy is used again, because the test is about what happens to
  // weights it already holds.
  adapter->failingCoe = {{0x60A8, 0}, {0x60A9, 0}, {0x60AA, 0}};
  EXPECT_LT(s->calcPosScalingLSBWeight(), 0);
  EXPECT_DOUBLE_EQ(s->getPosScalingLSBWeight(), 1.0);
  EXPECT_DOUBLE_EQ(s->getPosScalingLSBWeight_inv(), 1.0);
  EXPECT_LT(s->calcVelScalingLSBWeight(), 0);
  EXPECT_DOUBLE_EQ(s->getVelScalingLSBWeight(), 1.0);
  EXPECT_DOUBLE_EQ(s->getVelScalingLSBWeight_inv(), 1.0);
  EXPECT_LT(s->calcAccScalingLSBWeight(), 0);
  EXPECT_DOUBLE_EQ(s->getAccScalingLSBWeight(), 0.001);
  EXPECT_DOUBLE_EQ(s->getAccScalingLSBWeight_inv(), 1000.0);
}

// A micrometre drive stands on the commanded count: targets whose metres
// times a million land just below a whole number are not one count short.
TEST_F(CoeDriveScalingTest, APositionSetPointScaledFromACountIsThatCount) {
  putCoe(*adapter, ADDRESS, 0x60A8, 0, le(siUnit(-6, 0x01, 0)));
  auto s = make<canopen::ScalingStrategyCoEDrive>();
  ASSERT_EQ(s->calcPosScalingLSBWeight(), APR_OK);
  // Covers -2 m to 2 m in whole and tenth millimetres. Plain truncation would turn a product such
  // as 1024999.9999999999 into 1024999, one count short. ASSERT stops at the first wrong value
  // instead of reporting thousands.
  for (int mm = -2000; mm <= 2000; ++mm) {
    ASSERT_EQ(s->convertPositionScaledToRaw(mm * 0.001), mm * 1000) << mm << " mm";
    ASSERT_EQ(s->convertPositionScaledToRaw(mm * 0.0001), mm * 100) << mm << " tenths of a mm";
  }
  // Anything else truncates toward zero: 2.9 counts give 2, -3.99 give -3.
  EXPECT_EQ(s->convertPositionScaledToRaw(0.0100004), 10000);
  // The product is -10000.4. Rounding down would give -10001; truncation toward zero gives -10000.
  EXPECT_EQ(s->convertPositionScaledToRaw(-0.0100004), -10000);
  EXPECT_EQ(s->convertPositionScaledToRaw(2.9e-6), 2);
  EXPECT_EQ(s->convertPositionScaledToRaw(-3.99e-6), -3);
  // The actual value read back converts to the same count.
  EXPECT_EQ(s->convertPositionScaledToRaw(s->convertPositionRawToScaled(1024999)), 1024999);
}

TEST_F(CoeDriveScalingTest, MultiAxisDeviceReadsTheObjectsOfItsAxis) {
  info.driveNumber = 1;
  // The second axis has its objects 0x800 higher: 0x60A8 + 0x800 = 0x68A8. Only that object is
  // stored, so a read of the first axis could not succeed with this unit.
  putCoe(*adapter, ADDRESS, 0x60A8 + 0x800, 0, le(siUnit(-3, 0x01, 0)));
  auto s = make<canopen::ScalingStrategyCoEDrive>();
  EXPECT_EQ(s->calcPosScalingLSBWeight(), APR_OK);
  EXPECT_EQ(adapter->syncLog.back(), "68A8:0");
}

TEST_F(CoeDriveScalingTest, TorqueScalingAndItsRefusals) {
  putCoe(*adapter, ADDRESS, 0x60A8, 0, le(siUnit(-3, 0x01, 0)));
  // Rewrites every object the torque step uses, so each scenario below differs only in type and
  // shaft revolutions. Factor 1 and exponent -1 give 0.1 throughout, with a feed of 10 and a rated
  // torque of 1000.
  auto put = [this](uint16_t type, uint32_t shaft) {
    putCoe(*adapter, ADDRESS, 0x2906, 1, le(type));
    putCoe(*adapter, ADDRESS, 0x2906, 2, le<uint16_t>(1));
    putCoe(*adapter, ADDRESS, 0x2906, 3, le<int16_t>(-1));
    putCoe(*adapter, ADDRESS, 0x6091, 1, le<uint32_t>(1));
    putCoe(*adapter, ADDRESS, 0x6091, 2, le(shaft));
    putCoe(*adapter, ADDRESS, 0x6092, 1, le<uint32_t>(10));
    putCoe(*adapter, ADDRESS, 0x6076, 0, le<uint32_t>(1000));
  };
  put(1, 1);  // force in N with a linear position: same type, kept as read
  auto force = make<canopen::ScalingStrategyCoEDrive>();
  force->calcPosScalingLSBWeight();
  EXPECT_EQ(force->calcTorqueScalingLSBWeight(), APR_OK);
  EXPECT_NEAR(force->getTorqueScalingLSBWeight(), 0.1, 1e-15);

  put(2, 1);  // torque in N m with a linear position cannot be converted
  auto torque = make<canopen::ScalingStrategyCoEDrive>();
  torque->calcPosScalingLSBWeight();
  EXPECT_EQ(torque->calcTorqueScalingLSBWeight(), APR_INVALID_ARGUMENT);

  put(0, 1);  // percentage with a linear position: force from rated torque and feed
  auto percent = make<canopen::ScalingStrategyCoEDrive>();
  percent->calcPosScalingLSBWeight();
  EXPECT_EQ(percent->calcTorqueScalingLSBWeight(), APR_OK);
  // Rated torque 1000 counts as 1.0 and the feed is 10 increments of 0.001 m, so the force is 2 x
  // pi / 0.01, about 628.3 N. One increment is 0.1 percent of it, about 0.628 N.
  const double force1 = 2.0 * 1.0 * M_PI / (10 * 0.001);
  EXPECT_NEAR(percent->getTorqueScalingLSBWeight(), force1 * 0.1 * 0.01, 1e-9);

  put(0, 0);
  auto zero = make<canopen::ScalingStrategyCoEDrive>();
  EXPECT_EQ(zero->calcTorqueScalingLSBWeight(), APR_INVALID_ARGUMENT);
  // A type that is not known is refused and also leaves the torque type undefined.
  put(7, 1);
  auto unknown = make<canopen::ScalingStrategyCoEDrive>();
  EXPECT_EQ(unknown->calcTorqueScalingLSBWeight(), APR_INVALID_ARGUMENT);
  EXPECT_EQ(unknown->getDeviceScalingType(2), SCALING_UNDEFINED);
}

// --- CANopen control-calculated --------------------------------------------

class CoeControlScalingTest : public ScalingFixture {
 protected:
  // Only stores the settings. Zeros pass the setters unnoticed and are refused later by
  // calcScalingLSBWeights, which the caller has to run before any conversion.
  std::unique_ptr<canopen::ScalingStrategyCoEControl> configured(uint32_t num, uint32_t den, uint32_t res,
                                                                  AxisProfileDeviceScalingType type) {
    auto s = make<canopen::ScalingStrategyCoEControl>();
    s->setScalingNumerator(num);
    s->setScalingDenominator(den);
    s->setEncoderResolution(res);
    s->setDeviceScalingType(type);
    return s;
  }
};

TEST_F(CoeControlScalingTest, WeightsFromNumeratorDenominatorAndResolution) {
  auto defaults = make<canopen::ScalingStrategyCoEControl>();
  EXPECT_EQ(defaults->getScalingNumerator(), 8388608u);
  EXPECT_EQ(defaults->getScalingDenominator(), 100000u);
  defaults->setDeviceScalingType(SCALING_ROTARY);
  ASSERT_EQ(defaults->calcScalingLSBWeights(), APR_OK);
  // 360 / 100000 = 0.0036 degrees, so with the defaults one turn has 100000 increments.
  EXPECT_DOUBLE_EQ(defaults->getPosScalingLSBWeight(), 0.0036);

  struct Case {
    const char* name;
    uint32_t num, den, res;
    AxisProfileDeviceScalingType type;
    AxisProfileResult result;
    double weight;
  };
  // With numerator and denominator 1 a turn has 4096 increments: 360 / 4096 = 0.087890625 degrees,
  // or 0.001 / 4096 m when linear. Position and velocity share one weight here, and a refused
  // setting leaves both at 1.0.
  const Case cases[] = {
      {"rotary", 1, 1, 4096, SCALING_ROTARY, APR_OK, 0.087890625},
      {"linear", 1, 1, 4096, SCALING_LINEAR, APR_OK, 0.001 / 4096},
      {"percentage", 1, 1, 4096, SCALING_PERCENTAGE, APR_INVALID_ARGUMENT, 1.0},
      {"zero numerator", 0, 1, 4096, SCALING_ROTARY, APR_INVALID_ARGUMENT, 1.0},
      {"zero denominator", 1, 0, 4096, SCALING_ROTARY, APR_INVALID_ARGUMENT, 1.0},
      {"zero resolution", 1, 1, 0, SCALING_ROTARY, APR_INVALID_ARGUMENT, 1.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto s = configured(c.num, c.den, c.res, c.type);
    EXPECT_EQ(s->calcScalingLSBWeights(), c.result);
    EXPECT_DOUBLE_EQ(s->getPosScalingLSBWeight(), c.weight);
    EXPECT_DOUBLE_EQ(s->getVelScalingLSBWeight(), c.weight);
  }
  // The counts add up over the whole table: four refused cases give eight diagnoses. Adding or
  // removing a refused case changes these numbers.
  EXPECT_EQ(diagnoses.log->count(0x0C580402), 2u);
  EXPECT_EQ(diagnoses.log->count(0x0C580403), 6u);
}

TEST_F(CoeControlScalingTest, AbsolutePositionFollowsTheRawCounterAcrossManyWraps) {
  auto s = configured(1, 1, 4096, SCALING_ROTARY);
  ASSERT_EQ(s->calcScalingLSBWeights(), APR_OK);
  const double w = s->getPosScalingLSBWeight();
  // Raw positions advancing by a quarter of the range: the scaled position
  // keeps growing while the raw counter wraps.
  int64_t continuous = 0;
  // The conversion keeps state: it compares each raw value with the one before to detect a wrap.
  // This first call with 0 sets the starting point, and the calls after it have to follow the
  // counter in order.
  double previous = s->convertPositionRawToScaled(0);
  for (int step = 0; step < 40; ++step) {
    // A quarter of the range per step keeps the direction clear. With steps of half the range or
    // more, a 32-bit counter cannot tell forward from backward.
    continuous += 1 << 30;
    // Keeps the lower 32 bits, as a drive's counter would: at the second step 2^31 turns into the
    // most negative int32_t.
    const int32_t raw = static_cast<int32_t>(static_cast<uint32_t>(continuous));
    const double scaled = s->convertPositionRawToScaled(raw);
    EXPECT_NEAR(scaled - previous, static_cast<double>(1 << 30) * w, 1e-6) << step;
    previous = scaled;
  }
  // After 40 steps the counter has passed its full range ten times, and the position is 40 x
  // 94371840 = 3774873600 degrees. The tolerance is wider than for a single step because this
  // value is absolute.
  EXPECT_NEAR(previous, static_cast<double>(continuous) * w, 1e-3);

  // Commanded positions moving on beyond the 32-bit range fold back into it,
  // each on its count.
  int64_t commanded = 0;
  for (int step = 0; step < 40; ++step) {
    // The extra 5 counts keep the low bits from being zero, so an error of a single count would
    // show.
    commanded += (1 << 30) + 5;
    const int32_t raw = s->convertPositionScaledToRaw(static_cast<double>(commanded) * w);
    // Positions fold where velocities clamp. The second step commands 2147483658 counts, 11 above
    // the int32_t maximum, and must give -2147483638; comparing as uint32_t is comparing modulo
    // 2^32.
    EXPECT_EQ(static_cast<uint32_t>(raw), static_cast<uint32_t>(commanded)) << step;
  }
}

TEST_F(CoeControlScalingTest, ModuloPositionStaysInRangeOverManyTurns) {
  auto s = configured(1, 1, 4096, SCALING_ROTARY);
  ASSERT_EQ(s->calcScalingLSBWeights(), APR_OK);
  std::string text;
  // This strategy takes the modulo from the caller, whereas the Sercos one compares it with the
  // value read from the drive. Setting it also switches the position format to 1, and it has to
  // happen before initModuloPosCmp sets the starting raw position.
  ASSERT_EQ(s->checkAndSetModulo(360.0, text), APR_OK);
  EXPECT_EQ(text, "Modulo value set to 360.000000");
  EXPECT_EQ(s->getPosDataFormat(), 1);
  s->initModuloPosCmp(0);
  int64_t continuous = 0;
  for (int step = 0; step < 200; ++step) {
    // Each step is about 30140.8 turns, so the position lands on changing angles, and 200 steps
    // pass the raw range more than five times.
    continuous += 123456789;
    const int32_t raw = static_cast<int32_t>(static_cast<uint32_t>(continuous));
    const double position = s->convertPositionRawToScaled(raw);
    // The range is half open: 0 belongs to it and 360 does not.
    EXPECT_GE(position, 0.0);
    EXPECT_LT(position, 360.0);
  }
}

TEST_F(CoeControlScalingTest, ModuloPositionDoesNotDriftWhenTheRawCounterWraps) {
  auto s = configured(1, 1, 4096, SCALING_ROTARY);  // 2^32 increments are 2^20 turns
  ASSERT_EQ(s->calcScalingLSBWeights(), APR_OK);
  std::string text;
  ASSERT_EQ(s->checkAndSetModulo(360.0, text), APR_OK);
  s->initModuloPosCmp(0);
  uint32_t raw = 0;
  for (int step = 0; step < 40; ++step) {
    // Unsigned, so the overflow at every fourth step is a defined wrap back to 0. Each step is
    // 2^30 / 4096 = 262144 whole turns, so the angle should not move at all.
    raw += 1u << 30;  // a whole number of turns each step
    const double position = s->convertPositionRawToScaled(static_cast<int32_t>(raw));
    // A tiny rounding error below 0 appears just under 360, so both ends of the range count as the
    // same angle. Drift that added up over the wraps would leave this narrow band.
    EXPECT_TRUE(position < 1e-6 || position > 360.0 - 1e-6) << step << ": " << position;
  }
}

// A set-point truncates toward zero; only a product within rounding noise of
// a whole count is that count, so that whole millimetres do not lose one.
TEST_F(CoeControlScalingTest, APositionSetPointTruncatesExceptWithinRoundingNoiseOfACount) {
  auto s = configured(1, 1, 1000, SCALING_LINEAR);  // a micrometre per increment
  ASSERT_EQ(s->calcScalingLSBWeights(), APR_OK);
  // Same sweep as for the drive-calculated strategy, here with a weight that comes from numerator,
  // denominator and resolution instead of an SI unit.
  for (int mm = -2000; mm <= 2000; ++mm) {
    ASSERT_EQ(s->convertPositionScaledToRaw(mm * 0.001), mm * 1000) << mm << " mm";
    ASSERT_EQ(s->convertPositionScaledToRaw(mm * 0.0001), mm * 100) << mm << " tenths of a mm";
  }
  EXPECT_EQ(s->convertPositionScaledToRaw(0.0000025), 2) << "two and a half counts";
  // -2.9 counts: truncation toward zero gives -2, where rounding down would give -3.
  EXPECT_EQ(s->convertPositionScaledToRaw(-0.0000029), -2);
}

TEST_F(CoeControlScalingTest, ConversionsClampAtTheRawRange) {
  auto s = configured(1, 1, 1, SCALING_LINEAR);  // 1 mm per increment
  ASSERT_EQ(s->calcScalingLSBWeights(), APR_OK);
  // 1e12 / 0.001 is 1e15 counts, far beyond 32 bits. A velocity has to stop at the limit: folded
  // like a position, it could command a different speed or even the opposite direction.
  EXPECT_EQ(s->convertVelocityScaledToRaw(1e12), std::numeric_limits<int32_t>::max());
  EXPECT_EQ(s->convertVelocityScaledToRaw(-1e12), std::numeric_limits<int32_t>::min());
  EXPECT_EQ(s->convertVelocityScaledToRaw(std::numeric_limits<double>::quiet_NaN()), 0);
  // 0xFFFF as int16_t is -1, and with a torque weight of 1.0 it comes back as -1.0. The sign must
  // survive the conversion.
  EXPECT_EQ(s->convertTorqueRawToScaled(static_cast<int16_t>(0xFFFF)), -1.0);
}

// --- uniformity and factory --------------------------------------------------

// A strategy whose step list the test writes.
class StepListScaling : public canopen::ScalingStrategyCoEControl {
 public:
  using ScalingStrategyCoEControl::ScalingStrategyCoEControl;
  // Replaces the whole list, so none of the inherited steps run. It takes a copy, which lets the
  // same const table entry be used again.
  void steps(std::vector<CalcScalingLSBWeightsMethod> list) { m_methods = std::move(list); }
};

// Every step runs; the last failure is the result. A step without a
// callable fails as a null pointer instead of throwing out of the boot.
TEST_F(ScalingFixture, WeightStepsAllRunAndTheLastFailureIsTheResult) {
  auto s = make<StepListScaling>();
  // Each step carries the address of its weight, so this array has to live for as long as the
  // steps are executed.
  double weights[4] = {0.5, 1.0, 2.0, 4.0};
  std::vector<int> ran;
  // Makes a callable that notes its index and returns a fixed result. Index and result are
  // captured by value because the callable outlives this call; ran is captured by reference so
  // that all steps write to the one list.
  auto step = [&ran](int index, AxisProfileResult result) {
    return [&ran, index, result] {
      ran.push_back(index);
      return result;
    };
  };
  struct Case {
    const char* name;
    std::vector<CalcScalingLSBWeightsMethod> list;
    AxisProfileResult result;
    std::vector<int> ran;
  };
  // The first case shows that later successes do not clear a failure. The second tells the last
  // failure from the first, which would be APR_NOT_SUPPORTED. In the third only step 1 is noted,
  // since the step before it has nothing to call.
  const Case cases[] = {
      {"second of four fails",
       {{&weights[0], Scaling::POSITION, step(0, APR_OK)},
        {&weights[1], Scaling::VELOCITY, step(1, APR_INVALID_ARGUMENT)},
        {&weights[2], Scaling::TORQUE, step(2, APR_OK)},
        {&weights[3], Scaling::ACCELERATION, step(3, APR_OK)}},
       APR_INVALID_ARGUMENT,
       {0, 1, 2, 3}},
      {"last failure wins",
       {{&weights[0], Scaling::POSITION, step(0, APR_NOT_SUPPORTED)},
        {&weights[1], Scaling::VELOCITY, step(1, APR_INVALID_ARGUMENT)}},
       APR_INVALID_ARGUMENT,
       {0, 1}},
      {"a step without callable",
       {{&weights[0], Scaling::POSITION, {}}, {&weights[1], Scaling::VELOCITY, step(1, APR_OK)}},
       APR_NULL_POINTER,
       {1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // ran and traces are shared by all cases and s is reused, so both have to be emptied before
    // the next list runs.
    ran.clear();
    traces.clear();
    s->steps(c.list);
    EXPECT_EQ(s->executeCalcScalingLSBWeights(), c.result);
    EXPECT_EQ(ran, c.ran);
    // The step without a callable is included in this count: it fails, but it still reports its
    // weight.
    EXPECT_EQ(traces.count("data scaling LSB weight ="), c.list.size()) << "one message per step";
  }
  // Traces are cleared before each case, so this message comes from the last one, where the
  // position step has no callable.
  EXPECT_TRUE(traces.contains("Could not calculate position data scaling factor"));
}

TEST_F(ScalingFixture, UniformityDiagnoses) {
  auto s = make<canopen::ScalingStrategyCoEControl>();
  s->setDeviceScalingType(SCALING_ROTARY);
  EXPECT_EQ(s->checkScalingUniform(), APR_OK);
  s->setDeviceScalingType(SCALING_PERCENTAGE);  // position undefined, the others rotary
  EXPECT_EQ(s->checkScalingUniform(), APR_FAILED);
  // ASSERT, because the next line calls back() on the records, which is undefined when there are
  // none.
  ASSERT_EQ(diagnoses.log->count(0x0C580401), 1u);
  EXPECT_NE(diagnoses.log->records().back().text.find("position: -1, velocity: 0, acceleration: 0"),
            std::string::npos);

  // Linear with velocity in inch: the unit-system diagnosis.
  putSoe(*adapter, ADDRESS, 76, le<uint16_t>(1));
  // Position, velocity and acceleration are all linear here, so the types agree and only the inch
  // unit of the velocity can make the check fail.
  putSoe(*adapter, ADDRESS, 77, le<uint16_t>(1));
  putSoe(*adapter, ADDRESS, 78, le<int16_t>(-6));
  putSoe(*adapter, ADDRESS, 79, le<uint32_t>(0));
  putSoe(*adapter, ADDRESS, 103, le<uint32_t>(0));
  putSoe(*adapter, ADDRESS, 44, le<uint16_t>(0x0031));
  putSoe(*adapter, ADDRESS, 45, le<uint16_t>(1));
  putSoe(*adapter, ADDRESS, 46, le<int16_t>(-3));
  putSoe(*adapter, ADDRESS, 160, le<uint16_t>(1));
  putSoe(*adapter, ADDRESS, 161, le<uint16_t>(1));
  putSoe(*adapter, ADDRESS, 162, le<int16_t>(-3));
  auto soe = make<sercos::ScalingStrategySoE>();
  // The check judges the types and units these three calculations leave in the strategy, so they
  // have to run first on the same object.
  soe->calcPosScalingLSBWeight();
  soe->calcVelScalingLSBWeight();
  soe->calcAccScalingLSBWeight();
  EXPECT_EQ(soe->checkScalingUniform(), APR_FAILED);
  // Looks at the newest record, because the type mismatch above has already logged one.
  EXPECT_NE(diagnoses.log->records().back().text.find("position: metric, velocity: imperial, acceleration: metric"),
            std::string::npos);

  // Built directly instead of through make(), so it has no sharing handler. The check then returns
  // an error code and does not go on without the mapping.
  canopen::ScalingStrategyCoEControl orphan(info);
  EXPECT_EQ(orphan.checkScalingUniform(), APR_NULL_POINTER);
}

TEST_F(ScalingFixture, FactoryAndCompatibility) {
  EXPECT_EQ(ScalingStrategyFactory::createScalingStrategy(info, STRATEGY_NONE), nullptr);
  // The factory returns a plain pointer that the caller has to delete, hence the unique_ptr around
  // it.
  std::unique_ptr<ScalingStrategy> s(ScalingStrategyFactory::createScalingStrategy(info, STRATEGY_COE_CALC_CONTROL));
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->getScalingStrategy(), STRATEGY_COE_CALC_CONTROL);
  EXPECT_EQ(ScalingStrategyFactory::checkCompatiblityForStrategy(info.trace, STRATEGY_SOE_STANDARD, APR_TYPE_SOE),
            APR_OK);
  EXPECT_EQ(ScalingStrategyFactory::checkCompatiblityForStrategy(info.trace, STRATEGY_SOE_STANDARD, APR_TYPE_COE),
            APR_INVALID_ARGUMENT);
  EXPECT_EQ(ScalingStrategyFactory::checkCompatiblityForStrategy(info.trace, STRATEGY_COE_CALC_DRIVE, APR_TYPE_SOE),
            APR_INVALID_ARGUMENT);
  // A profile type other than the two used above is refused as well, so an unexpected value does
  // not count as compatible.
  EXPECT_EQ(ScalingStrategyFactory::checkCompatiblityForStrategy(info.trace, STRATEGY_COE_CALC_DRIVE,
                                                                 static_cast<AxisProfileType>(5)),
            APR_INVALID_ARGUMENT);
}

}  // namespace
}  // namespace axprof_test
