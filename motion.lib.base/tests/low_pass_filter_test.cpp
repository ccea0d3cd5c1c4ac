/*
 * Tests the low pass filters from creation through init to the cyclic call, against reference
 * numbers, general filter properties and a second filter run alongside. A filter must be
 * initialised before it filters; init sets the coefficients and fills the history from a start
 * value. The plain cycle call uses these settings, while the typed one also takes a type and
 * cutoff and reloads the coefficients when they change. Much of the code concerns that reload: the
 * output must go on without a jump, and a refused request must leave the running filter as it was.
 * With a modulo value the input is unwrapped before filtering and the output wrapped again.
 */
#include "motion/core/filter/low_pass_filter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <utility>

#include "testing/fp_guard.h"
#include "motion/core/modulo/modulo.h"

using namespace motion::core;
using namespace motion::core::filter;
using testing_support::FpCleanTest;
using testing_support::FpCleanTestWithParam;

namespace {

constexpr double T = 0.002;   // cycle time in s
constexpr double FC = 10.0;   // cutoff in Hz
// Half the sampling rate: 1 / (2 * 0.002) = 250 Hz, the highest cutoff that init accepts.
constexpr double NYQUIST = 1.0 / (2.0 * T);

// The filter's fields, read as the class holds them: the filter offers no
// getters of its own.
struct FilterFields : LowPassBase {
  // Protected members may be named through the derived struct, but the resulting pointers have the
  // type of a LowPassBase member. They can therefore be applied to any filter object, and no
  // FilterFields object is needed.
  static constexpr auto lastType = &FilterFields::m_lastType;
  static constexpr auto cutoff = &FilterFields::m_cutoff;
  static constexpr auto cycleTime = &FilterFields::m_cycleTime;
  static constexpr auto order = &FilterFields::m_order;
  static constexpr auto b = &FilterFields::m_b;
  static constexpr auto a = &FilterFields::m_a;
};
LowPassFilterType lastTypeOf(const LowPassBase& f) { return f.*FilterFields::lastType; }
double cutoffOf(const LowPassBase& f) { return f.*FilterFields::cutoff; }
double cycleTimeOf(const LowPassBase& f) { return f.*FilterFields::cycleTime; }
std::uint32_t orderOf(const LowPassBase& f) { return f.*FilterFields::order; }
const std::vector<double>& bOf(const LowPassBase& f) { return f.*FilterFields::b; }
const std::vector<double>& aOf(const LowPassBase& f) { return f.*FilterFields::a; }

// Takes ownership of the raw pointer from the factory. The result is null for a type the factory
// does not know.
std::unique_ptr<LowPassBase> make(LowPassFilterType type) {
  return std::unique_ptr<LowPassBase>(createLowPassFilter(type));
}

const LowPassFilterType ALL_TYPES[] = {NONE,
                                       LOW_PASS_ORDER_1,
                                       LOW_PASS_ORDER_2,
                                       LOW_PASS_ORDER_2_BUTTERWORTH,
                                       LOW_PASS_ORDER_2_VEL_FEEDFORWARD,
                                       LOW_PASS_ORDER_3,
                                       LOW_PASS_ORDER_3_BUTTERWORTH,
                                       LOW_PASS_ORDER_3_VEL_ACC_FEEDFORWARD};

class MovBaseFilterTest : public FpCleanTest {};

TEST_F(MovBaseFilterTest, CreateGivesConstructedFilterOfEveryTypeAndNullBeyond) {
  for (auto type : ALL_TYPES) {
    auto sut = make(type);
    ASSERT_NE(sut, nullptr) << type;
    // The requested type is not recorded yet. Until init has run, the filter reports NONE, order 1
    // and no coefficients, whichever type was asked for.
    EXPECT_EQ(lastTypeOf(*sut), NONE);
    EXPECT_EQ(orderOf(*sut), 1u);
    EXPECT_TRUE(bOf(*sut).empty());
    EXPECT_EQ(cutoffOf(*sut), 0.0);
    EXPECT_EQ(cycleTimeOf(*sut), 0.0);
  }
  EXPECT_EQ(createLowPassFilter(static_cast<LowPassFilterType>(8)), nullptr);
}

TEST_F(MovBaseFilterTest, InitChecksCycleTimeAndCutoff) {
  struct Case {
    double fc, t;
    MotionResult expected;
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  // The checks run in a fixed order: cycle time, cutoff too small, cutoff above the limit. Values
  // below 1e-10 count as zero, so 5e-11 is refused as zero while 1e-10 gets as far as the limit
  // check. NaN is treated like zero, for both the cutoff and the cycle time. The fixture also
  // demands that these checks raise no floating-point flag, and an ordered comparison such as <
  // with a NaN would raise one.
  const Case cases[] = {
      {NYQUIST, T, result::FILTER_OK},                      // the limit itself (1e-10 tolerance)
      {NYQUIST + 1e-9, T, result::FILTER_E_CUTOFF_LIMIT},   // above half the sampling rate
      {0.0, 0.0, result::FILTER_E_CYCLE_TIME},              // cycle time checked first
      {FC, 1e-11, result::FILTER_E_CYCLE_TIME},
      {0.0, T, result::FILTER_E_CUTOFF_ZERO},
      {5e-11, T, result::FILTER_E_CUTOFF_ZERO},
      {-1.0, T, result::FILTER_E_CUTOFF_ZERO},
      {nan, T, result::FILTER_E_CUTOFF_ZERO},
      {inf, T, result::FILTER_E_CUTOFF_LIMIT},
      {FC, nan, result::FILTER_E_CYCLE_TIME},
      {FC, inf, result::FILTER_E_CUTOFF_LIMIT},            // the limit 1/(2T) is 0
      {1e-10, inf, result::FILTER_E_CUTOFF_LIMIT},
  };
  for (const auto& c : cases) {
    auto sut = make(LOW_PASS_ORDER_2);
    EXPECT_EQ(sut->init(1.0, c.fc, c.t), c.expected) << "fc " << c.fc << " T " << c.t;
    if (isMotionFailure(c.expected)) {
      EXPECT_EQ(cutoffOf(*sut), 0.0);  // nothing changed
      double out = 0.0;
      // A filter whose first init failed remains uninitialised and refuses to cycle.
      EXPECT_EQ(sut->cycle(5.0, out), result::FILTER_E_NOT_INITIALISED);
    }
  }
}

TEST_F(MovBaseFilterTest, FailedInitKeepsPreviousSettings) {
  auto sut = make(LOW_PASS_ORDER_1);
  ASSERT_EQ(sut->init(0.0, FC, T), result::FILTER_OK);
  EXPECT_EQ(sut->init(0.0, 0.0, T), result::FILTER_E_CUTOFF_ZERO);
  EXPECT_EQ(cutoffOf(*sut), FC);
  EXPECT_EQ(cycleTimeOf(*sut), T);
}

TEST_F(MovBaseFilterTest, FirstOrderReferenceCoefficientsAndStep) {
  auto sut = make(LOW_PASS_ORDER_1);
  ASSERT_EQ(sut->init(0.0, FC, T), result::FILTER_OK);
  // The reference is w / (1 + w) with w = 2 * pi * 10 * 0.002 = 0.1257, about 0.1116. The feedback
  // coefficient is b0 - 1, and its term is subtracted in the recursion. From a history of zero the
  // first output for a step of 1 is therefore b0 itself.
  const double b0 = 0.12566370614359174 / 1.1256637061435917;
  EXPECT_NEAR(bOf(*sut)[0], b0, 1e-15);
  EXPECT_NEAR(aOf(*sut)[1], b0 - 1.0, 1e-15);
  EXPECT_NEAR(aOf(*sut)[1], -0.8884, 1e-4);
  double out = 0.0;
  ASSERT_EQ(sut->cycle(1.0, out), result::FILTER_OK);
  EXPECT_NEAR(out, 0.1116, 1e-4);
}

TEST_F(MovBaseFilterTest, CalculateLowPassCoeffLeavesValuesForAllPassAndUnknown) {
  std::uint32_t order = 7;
  std::vector<double> b = {0.5};
  std::vector<double> a;
  // For the all-pass type the vectors are brought to four entries, but the values already there
  // and the order are kept. A caller must not take the result for a set of neutral coefficients.
  calculateLowPassCoeff(NONE, FC, T, order, b, a);
  EXPECT_EQ(order, 7u);
  ASSERT_EQ(b.size(), 4u);
  ASSERT_EQ(a.size(), 4u);
  EXPECT_EQ(b[0], 0.5);
  calculateLowPassCoeff(static_cast<LowPassFilterType>(12), FC, T, order, b, a);
  EXPECT_EQ(order, 7u);
  // Each type as a filter of that type loads it; the first order after the
  // third leaves no coefficient of the other type.
  for (const auto& [type, expectedOrder] :
       {std::pair{LOW_PASS_ORDER_3_BUTTERWORTH, 3u}, std::pair{LOW_PASS_ORDER_1, 1u}}) {
    // The vectors are deliberately reused between the two types. Exact equality with a freshly
    // initialised filter shows that the first order clears the entries the third order had filled.
    calculateLowPassCoeff(type, FC, T, order, b, a);
    EXPECT_EQ(order, expectedOrder);
    auto sut = make(type);
    ASSERT_EQ(sut->init(0.0, FC, T), result::FILTER_OK);
    EXPECT_EQ(bOf(*sut), b) << type;
    EXPECT_EQ(aOf(*sut), a) << type;
  }
}

TEST_F(MovBaseFilterTest, DescriptionsNameEveryType) {
  ASSERT_EQ(ALL_FILTER_DESCRIPTIONS.size(), 8u);
  const char* names[] = {"All_pass",
                         "Low_pass_1st_order",
                         "Low_pass_2nd_order",
                         "Low_pass_2nd_order_Butterworth",
                         "Low_pass_2nd_order_vel_feedforward",
                         "Low_pass_3rd_order",
                         "Low_pass_3rd_order_Butterworth",
                         "Low_pass_3rd_order_vel_acc_feedforward"};
  for (std::uint32_t i = 0; i < 8; ++i) {
    const auto& d = ALL_FILTER_DESCRIPTIONS[i];
    // The position in the table equals the enum value, so the table can be indexed by type. A new
    // type has to be added at the matching place.
    EXPECT_EQ(d.type, static_cast<LowPassFilterType>(i));
    EXPECT_EQ(d.name, names[i]);
    EXPECT_EQ(d.param.name, "cutoff_frequency");
    EXPECT_EQ(d.param.valueType, "DOUBLE");
    EXPECT_EQ(d.param.unit, "Hz");
    EXPECT_TRUE(d.param.flag);
    EXPECT_EQ(d.param.description, "The cutoff frequency of filter");
  }
  EXPECT_EQ(ALL_FILTER_DESCRIPTIONS[7].description,
            "A 3rd order low pass filter, with velocity and acceleration feedforward.");
}

TEST_F(MovBaseFilterTest, CycleBeforeInitIsRefusedAndPassesInput) {
  for (auto type : ALL_TYPES) {
    auto sut = make(type);
    double out = 0.0;
    EXPECT_EQ(sut->cycle(3.0, out), result::FILTER_E_NOT_INITIALISED);
    EXPECT_EQ(out, 3.0);
    // Cleared again so that the second check cannot pass on the value left by the first call.
    out = 0.0;
    EXPECT_EQ(sut->cycle(type, FC, 4.0, out), result::FILTER_E_NOT_INITIALISED);
    EXPECT_EQ(out, 4.0);
  }
}

// Properties of every real filter type over several cutoffs up to the limit.
struct TypeCutoff {
  LowPassFilterType type;
  double fc;
};

// GoogleTest uses this to print the parameter in its messages; without it the raw bytes would
// appear.
std::ostream& operator<<(std::ostream& os, const TypeCutoff& c) { return os << "type " << c.type << " fc " << c.fc; }

// Relative gain error of the direct form: with fc/fs = 1/1000 the three
// poles of the third-order Butterworth lie so close to 1 that rounding of
// coefficients and history is amplified by about 1e6.
constexpr double GAIN_TOLERANCE = 1e-8;

class MovBaseFilterPropertyTest : public FpCleanTestWithParam<TypeCutoff> {};

TEST_P(MovBaseFilterPropertyTest, StaticGainIsOne) {
  auto sut = make(GetParam().type);
  ASSERT_EQ(sut->init(0.0, GetParam().fc, T), result::FILTER_OK);
  const auto& b = bOf(*sut);
  const auto& a = aOf(*sut);
  // The gain at standstill is the sum of the b values divided by 1 plus the sum of the a values.
  // All four entries can be read for lower orders too, because the unused ones are zero.
  const double num = b[0] + b[1] + b[2] + b[3];
  const double den = 1.0 + a[1] + a[2] + a[3];
  // The sums are compared instead of their quotient. At 0.5 Hz the third-order denominator is only
  // about 2.5e-7, left over from terms near 3, so dividing would magnify the rounding. There the
  // absolute 1e-15 is the part of the tolerance that counts.
  EXPECT_NEAR(num, den, 1e-12 * std::fabs(den) + 1e-15);
}

TEST_P(MovBaseFilterPropertyTest, ConstantInitialValueStaysConstant) {
  auto sut = make(GetParam().type);
  const double x0 = 123.456;
  // Init fills the history with the start value. An axis standing at 123.456 thus sees no
  // transient from 0 in the first cycles.
  ASSERT_EQ(sut->init(x0, GetParam().fc, T), result::FILTER_OK);
  for (int i = 0; i < 50; ++i) {
    double out = 0.0;
    ASSERT_EQ(sut->cycle(x0, out), result::FILTER_OK);
    EXPECT_NEAR(out, x0, GAIN_TOLERANCE * x0) << "cycle " << i;
  }
}

TEST_P(MovBaseFilterPropertyTest, StepResponseSettlesAtInput) {
  if (GetParam().fc >= NYQUIST) {
    GTEST_SKIP() << "poles on the unit circle at the limit itself";
  }
  auto sut = make(GetParam().type);
  ASSERT_EQ(sut->init(0.0, GetParam().fc, T), result::FILTER_OK);
  double out = 0.0;
  // 20000 cycles are 40 s. At 0.5 Hz a first-order filter has a time constant of about 0.32 s, so
  // the transient has long died out.
  for (int i = 0; i < 20000; ++i) {
    sut->cycle(1.0, out);
  }
  EXPECT_NEAR(out, 1.0, GAIN_TOLERANCE);
}

INSTANTIATE_TEST_SUITE_P(
    Types, MovBaseFilterPropertyTest,
    ::testing::Values(TypeCutoff{LOW_PASS_ORDER_1, 0.5}, TypeCutoff{LOW_PASS_ORDER_1, 10.0},
                      TypeCutoff{LOW_PASS_ORDER_1, 200.0}, TypeCutoff{LOW_PASS_ORDER_1, NYQUIST},
                      TypeCutoff{LOW_PASS_ORDER_2, 0.5}, TypeCutoff{LOW_PASS_ORDER_2, 10.0},
                      TypeCutoff{LOW_PASS_ORDER_2, 200.0}, TypeCutoff{LOW_PASS_ORDER_2, NYQUIST},
                      TypeCutoff{LOW_PASS_ORDER_2_BUTTERWORTH, 0.5}, TypeCutoff{LOW_PASS_ORDER_2_BUTTERWORTH, 10.0},
                      TypeCutoff{LOW_PASS_ORDER_2_BUTTERWORTH, 200.0},
                      TypeCutoff{LOW_PASS_ORDER_2_VEL_FEEDFORWARD, 0.5},
                      TypeCutoff{LOW_PASS_ORDER_2_VEL_FEEDFORWARD, 10.0},
                      TypeCutoff{LOW_PASS_ORDER_2_VEL_FEEDFORWARD, 200.0}, TypeCutoff{LOW_PASS_ORDER_3, 0.5},
                      TypeCutoff{LOW_PASS_ORDER_3, 10.0}, TypeCutoff{LOW_PASS_ORDER_3, 200.0},
                      TypeCutoff{LOW_PASS_ORDER_3, NYQUIST}, TypeCutoff{LOW_PASS_ORDER_3_BUTTERWORTH, 0.5},
                      TypeCutoff{LOW_PASS_ORDER_3_BUTTERWORTH, 10.0}, TypeCutoff{LOW_PASS_ORDER_3_BUTTERWORTH, 200.0},
                      TypeCutoff{LOW_PASS_ORDER_3_VEL_ACC_FEEDFORWARD, 0.5},
                      TypeCutoff{LOW_PASS_ORDER_3_VEL_ACC_FEEDFORWARD, 10.0},
                      TypeCutoff{LOW_PASS_ORDER_3_VEL_ACC_FEEDFORWARD, 200.0}),
    [](const ::testing::TestParamInfo<TypeCutoff>& info) {
      // Test names may hold only letters, digits and underscores. The factor 10 keeps the 0.5 Hz
      // cutoff visible without a decimal point: it becomes "fc5", and 10 Hz becomes "fc100".
      return "type" + std::to_string(info.param.type) + "_fc" + std::to_string(static_cast<int>(info.param.fc * 10));
    });

// Steady-state lag behind a ramp (velocity) and a parabola (acceleration).
// With the prewarped angular frequency wa = 2 tan(pi fc T) / T the lag
// behind a ramp of velocity v is v * L, with L the first-order coefficient
// of the denominator of the analogue prototype; type 1 (not bilinear) has
// exactly 1 / (2 pi fc). Types 4 and 7 have no lag behind a ramp, type 7
// none behind a constant acceleration.
struct LagCase {
  LowPassFilterType type;
  double rampLagFactor;  // L * wa, or -1 for type 1
  bool followsAcceleration;
};

std::ostream& operator<<(std::ostream& os, const LagCase& c) { return os << "type " << c.type; }

class MovBaseFilterLagTest : public FpCleanTestWithParam<LagCase> {};

// Runs a filter from rest along a motion with constant velocity or acceleration and returns input
// minus output, so a positive result means the output is behind. The run must be long enough for
// the transient to vanish; 5000 cycles are 10 s.
double steadyError(LowPassFilterType type, double vel, double acc, int cycles) {
  auto sut = make(type);
  // EXPECT is needed here, since the ASSERT macros return without a value and do not compile in a
  // function that returns double.
  EXPECT_EQ(sut->init(0.0, FC, T), result::FILTER_OK);
  double out = 0.0;
  double x = 0.0;
  for (int k = 1; k <= cycles; ++k) {
    // Time is computed anew from the cycle number, so rounding does not add up over the run.
    const double t = k * T;
    x = vel * t + acc * t * t / 2.0;
    sut->cycle(x, out);
  }
  return x - out;
}

TEST_P(MovBaseFilterLagTest, RampLagMatchesPrototype) {
  const double vel = 100.0;  // per s
  const double wa = 2.0 * std::tan(M_PI * FC * T) / T;
  // With 10 Hz and 2 ms, wa is about 62.91. For LOW_PASS_ORDER_2 with factor 2 the expected lag is
  // 100 * 2 / 62.91, about 3.18. The negative factor only marks the first order, whose lag is 100
  // / 62.83, about 1.59.
  const double expected = GetParam().rampLagFactor < 0.0 ? vel / (2.0 * M_PI * FC)
                                                         : vel * GetParam().rampLagFactor / wa;
  const double err = steadyError(GetParam().type, vel, 0.0, 5000);
  EXPECT_NEAR(err, expected, 1e-7 * vel);
}

TEST_P(MovBaseFilterLagTest, AccelerationLagOnlyWithoutAccelerationFeedForward) {
  const double acc = 50.0;  // per s^2
  const double err = steadyError(GetParam().type, 0.0, acc, 5000);
  if (GetParam().followsAcceleration) {
    EXPECT_NEAR(err, 0.0, 1e-7);
  } else {
    // Velocity feedforward alone removes the ramp lag but leaves an error under acceleration. Its
    // sign is not fixed here, hence the absolute value.
    EXPECT_GT(std::fabs(err), 1e-4);
  }
}

// The factors are the first-order coefficients of the normalised denominators: (s + 1)^2 gives 2,
// (s + 1)^3 gives 3, and the Butterworth forms give the square root of 2 and 2.
INSTANTIATE_TEST_SUITE_P(Types, MovBaseFilterLagTest,
                         ::testing::Values(LagCase{LOW_PASS_ORDER_1, -1.0, false},
                                           LagCase{LOW_PASS_ORDER_2, 2.0, false},
                                           LagCase{LOW_PASS_ORDER_2_BUTTERWORTH, M_SQRT2, false},
                                           LagCase{LOW_PASS_ORDER_2_VEL_FEEDFORWARD, 0.0, false},
                                           LagCase{LOW_PASS_ORDER_3, 3.0, false},
                                           LagCase{LOW_PASS_ORDER_3_BUTTERWORTH, 2.0, false},
                                           LagCase{LOW_PASS_ORDER_3_VEL_ACC_FEEDFORWARD, 0.0, true}),
                         [](const ::testing::TestParamInfo<LagCase>& info) {
                           return "type" + std::to_string(info.param.type);
                         });

TEST_F(MovBaseFilterTest, ModuloFilterUnwrapsAcrossTheWrap) {
  auto sut = make(LOW_PASS_ORDER_2);
  auto reference = make(LOW_PASS_ORDER_2);
  ASSERT_EQ(sut->init(359.0, FC, T, 360.0), result::FILTER_OK);
  // The reference has no modulo and starts at -1, the same position as 359. It sees the motion
  // without a wrap, and its output is wrapped only for the comparison: -0.9 is expected as 359.1.
  ASSERT_EQ(reference->init(-1.0, FC, T), result::FILTER_OK);
  // 359 -> 1 is the continuous step -1 -> 1; then keep moving forward.
  const double inputs[] = {1.0, 1.0, 3.0, 5.0, 7.0};
  for (double x : inputs) {
    double out = -1.0;
    double ref = 0.0;
    ASSERT_EQ(sut->cycle(x, out), result::FILTER_OK);
    reference->cycle(x, ref);
    EXPECT_NEAR(out, modulo::Modulo::calcModulo(ref, 360.0), 1e-9) << x;
    EXPECT_GE(out, 0.0);
    EXPECT_LT(out, 360.0);
  }
}

TEST_F(MovBaseFilterTest, ModuloDifferenceOfExactlyHalfCountsNoTurn) {
  auto sut = make(LOW_PASS_ORDER_1);
  auto reference = make(LOW_PASS_ORDER_1);
  ASSERT_EQ(sut->init(0.0, FC, T, 360.0), result::FILTER_OK);
  ASSERT_EQ(reference->init(0.0, FC, T), result::FILTER_OK);
  double out = 0.0;
  double ref = 0.0;
  // From 0 to 180 is exactly half of 360 and could be read either way. It is taken as forward
  // motion, giving about 20.1 in the first cycle; counted as a turn it would be -180, and the
  // output would appear near 339.9.
  sut->cycle(180.0, out);
  reference->cycle(180.0, ref);
  EXPECT_NEAR(out, ref, 1e-12);
}

TEST_F(MovBaseFilterTest, ModuloZeroLeavesUsableNonModuloFilter) {
  auto sut = make(LOW_PASS_ORDER_1);
  // Unlike a bad cutoff, a bad modulo value does not leave the filter uninitialised. The error is
  // reported, yet the filter runs without modulo.
  EXPECT_EQ(sut->init(10.0, FC, T, 0.0), result::FILTER_E_MODULO_ZERO);
  double out = 0.0;
  EXPECT_EQ(sut->cycle(10.0, out), result::FILTER_OK);
  EXPECT_NEAR(out, 10.0, 1e-12);
  // A modulo value that is no finite number would unwrap the history with
  // inf * 0: a NaN output and a raised flag in the cycle.
  for (double m : {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()}) {
    EXPECT_EQ(sut->init(10.0, FC, T, m), result::FILTER_E_MODULO_ZERO) << m;
    EXPECT_EQ(sut->cycle(10.0, out), result::FILTER_OK);
    EXPECT_NEAR(out, 10.0, 1e-12) << m;
  }
}

TEST_F(MovBaseFilterTest, TypedCycleWithTinyCutoffChangeKeepsHistory) {
  auto sut = make(LOW_PASS_ORDER_2);
  auto reference = make(LOW_PASS_ORDER_2);
  ASSERT_EQ(sut->init(0.0, FC, T), result::FILTER_OK);
  ASSERT_EQ(reference->init(0.0, FC, T), result::FILTER_OK);
  for (int k = 1; k <= 20; ++k) {
    double out = 0.0;
    double ref = 0.0;
    // The cutoff differs by less than the 1e-10 tolerance, so the call must not count as a change.
    // Exact equality with the untouched reference would fail if new coefficients were loaded.
    ASSERT_EQ(sut->cycle(LOW_PASS_ORDER_2, FC + 5e-11, k * 1.0, out), result::FILTER_OK);
    reference->cycle(k * 1.0, ref);
    EXPECT_EQ(out, ref) << k;
  }
}

TEST_F(MovBaseFilterTest, TypeOrCutoffChangeContinuesFromCurrentInputNotZero) {
  for (auto newType : {LOW_PASS_ORDER_1, LOW_PASS_ORDER_3, LOW_PASS_ORDER_3_VEL_ACC_FEEDFORWARD}) {
    auto sut = make(LOW_PASS_ORDER_2);
    const double pos = 500.0;  // axis standing at 500
    ASSERT_EQ(sut->init(pos, FC, T), result::FILTER_OK);
    double out = 0.0;
    for (int k = 0; k < 10; ++k) {
      sut->cycle(LOW_PASS_ORDER_2, FC, pos, out);
    }
    // New cutoff, then new type: the output must stay at the position.
    ASSERT_EQ(sut->cycle(LOW_PASS_ORDER_2, 2.0 * FC, pos, out), result::FILTER_OK);
    EXPECT_NEAR(out, pos, 1e-9);
    ASSERT_EQ(sut->cycle(newType, 2.0 * FC, pos, out), result::FILTER_OK);
    EXPECT_NEAR(out, pos, 1e-9);
    EXPECT_EQ(lastTypeOf(*sut), newType);
    for (int k = 0; k < 10; ++k) {
      sut->cycle(newType, 2.0 * FC, pos, out);
      EXPECT_NEAR(out, pos, 1e-9);
    }
  }
}

TEST_F(MovBaseFilterTest, ReloadOnModuloAxisKeepsOutputInRangeAtInput) {
  auto sut = make(LOW_PASS_ORDER_2);
  ASSERT_EQ(sut->init(350.0, FC, T, 360.0), result::FILTER_OK);
  double out = 0.0;
  sut->cycle(355.0, out);
  // Wrapped meanwhile: the output goes on from near 355 towards 2 (362).
  ASSERT_EQ(sut->cycle(LOW_PASS_ORDER_3, FC, 2.0, out), result::FILTER_OK);
  // The allowed stretch from 350 through 360 to 2 crosses the wrap, so it takes two conditions
  // joined by "or".
  EXPECT_TRUE(out >= 350.0 || out <= 2.0) << out;
  for (int k = 0; k < 300; ++k) {
    sut->cycle(LOW_PASS_ORDER_3, FC, 2.0, out);
    EXPECT_GE(out, 0.0);
    EXPECT_LT(out, 360.0);
  }
  EXPECT_NEAR(out, 2.0, 1e-6);
}

TEST_F(MovBaseFilterTest, AReloadWhileMovingGoesOnFromTheLastOutput) {
  // Moving at 1 per cycle: the history is kept, so the output goes on from
  // where it was (about 16 behind) instead of jumping to 0 or to the input;
  // a first-order filter with less lag then catches up within a few cycles.
  for (auto newType : {LOW_PASS_ORDER_2, LOW_PASS_ORDER_1, LOW_PASS_ORDER_3_BUTTERWORTH}) {
    auto sut = make(LOW_PASS_ORDER_2);
    ASSERT_EQ(sut->init(0.0, FC, T), result::FILTER_OK);
    double out = 0.0;
    for (int k = 1; k <= 200; ++k) {
      sut->cycle(LOW_PASS_ORDER_2, FC, k * 1.0, out);
    }
    const double before = out;
    ASSERT_EQ(sut->cycle(newType, 2.0 * FC, 201.0, out), result::FILTER_OK);
    // One unit per cycle is 500 per second, which puts the second-order output 500 * 2 / 62.91,
    // about 15.9, behind: near 184.1 after 200 cycles. A first-order filter at 20 Hz then covers
    // about 0.2 of the distance to 201, a step of roughly 3.4. The upper bound of 5 thus permits
    // catching up but not a jump to the input.
    EXPECT_GT(out, before) << newType;
    EXPECT_LT(out, before + 5.0) << newType;
  }
}

TEST_F(MovBaseFilterTest, AnUnknownTypeKeepsTheCoefficientsUnlessThereAreNone) {
  const auto unknown = static_cast<LowPassFilterType>(9);
  auto sut = make(LOW_PASS_ORDER_2);
  ASSERT_EQ(sut->init(0.0, FC, T), result::FILTER_OK);
  double out = 0.0;
  for (int k = 0; k < 300; ++k) {
    EXPECT_EQ(sut->cycle(unknown, 5.0, 7.0, out), result::FILTER_OK);
  }
  // Type and cutoff are recorded although the old coefficients stay in use, so the fields do not
  // show which filter is really running.
  EXPECT_EQ(lastTypeOf(*sut), unknown);
  EXPECT_EQ(cutoffOf(*sut), 5.0);
  EXPECT_NEAR(out, 7.0, 1e-6);

  // A dummy has no coefficients to keep: it passes the input and says why.
  auto dummy = make(NONE);
  ASSERT_EQ(dummy->init(0.0, FC, T), result::FILTER_OK);
  EXPECT_EQ(dummy->cycle(unknown, FC, 3.0, out), result::FILTER_E_TYPE);
  EXPECT_EQ(out, 3.0);
  // The refused type is not stored, so the dummy remains an all-pass filter.
  EXPECT_EQ(lastTypeOf(*dummy), NONE);
}

TEST_F(MovBaseFilterTest, InvalidReloadIsRefusedAndRunningFilterContinues) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    LowPassFilterType type;
    double fc;
    MotionResult expected;
  };
  const Case cases[] = {
      {LOW_PASS_ORDER_2, 0.0, result::FILTER_E_CUTOFF_ZERO},
      {LOW_PASS_ORDER_3, 0.0, result::FILTER_E_CUTOFF_ZERO},
      {LOW_PASS_ORDER_2, NYQUIST + 1.0, result::FILTER_E_CUTOFF_LIMIT},  // unstable
      {LOW_PASS_ORDER_3_BUTTERWORTH, 1000.0, result::FILTER_E_CUTOFF_LIMIT},
      {LOW_PASS_ORDER_3, nan, result::FILTER_E_CUTOFF_ZERO},
      // The same type with a NaN cutoff is no change: nothing reloads.
      {LOW_PASS_ORDER_2, nan, result::FILTER_OK},
  };
  // The bad request is repeated in every cycle and must give the same answer each time, while the
  // output equals that of a filter that never received it. The input goes on being filtered with
  // the old settings, so a caller who ignores the result still gets a continuous signal.
  for (const auto& c : cases) {
    auto sut = make(LOW_PASS_ORDER_2);
    auto reference = make(LOW_PASS_ORDER_2);
    ASSERT_EQ(sut->init(0.0, FC, T), result::FILTER_OK);
    ASSERT_EQ(reference->init(0.0, FC, T), result::FILTER_OK);
    for (int k = 1; k <= 30; ++k) {
      double out = 0.0;
      double ref = 0.0;
      EXPECT_EQ(sut->cycle(c.type, c.fc, k * 2.0, out), c.expected);
      reference->cycle(k * 2.0, ref);
      EXPECT_EQ(out, ref);
      EXPECT_TRUE(std::isfinite(out));
    }
    // Neither field may take over a refused value; otherwise the next identical request would look
    // like no change and be accepted.
    EXPECT_EQ(lastTypeOf(*sut), LOW_PASS_ORDER_2);
    EXPECT_EQ(cutoffOf(*sut), FC);
    // A valid request afterwards is taken.
    double out = 0.0;
    // 62 continues the ramp, whose last value was 30 * 2 = 60.
    EXPECT_EQ(sut->cycle(LOW_PASS_ORDER_1, 5.0, 62.0, out), result::FILTER_OK);
    EXPECT_EQ(lastTypeOf(*sut), LOW_PASS_ORDER_1);
    EXPECT_EQ(cutoffOf(*sut), 5.0);
  }
}

TEST_F(MovBaseFilterTest, TypedCycleWithTypeZeroPassesInputUnwrapped) {
  auto sut = make(LOW_PASS_ORDER_2);
  ASSERT_EQ(sut->init(10.0, FC, T, 360.0), result::FILTER_OK);
  double out = 0.0;
  // The all-pass filter ignores its cutoff, even an unusable one.
  EXPECT_EQ(sut->cycle(NONE, 0.0, 370.0, out), result::FILTER_OK);
  // The all-pass type hands the input on as it is. The modulo of 360 is not applied, so the output
  // may leave the range from 0 to 360.
  EXPECT_EQ(out, 370.0);
  EXPECT_EQ(lastTypeOf(*sut), NONE);
  // Back to filtering: from the passed signal (370, that is 10) towards 20.
  EXPECT_EQ(sut->cycle(LOW_PASS_ORDER_2, FC, 20.0, out), result::FILTER_OK);
  EXPECT_GT(out, 10.0);
  EXPECT_LT(out, 20.0);
  for (int k = 0; k < 300; ++k) {
    sut->cycle(LOW_PASS_ORDER_2, FC, 20.0, out);
  }
  EXPECT_NEAR(out, 20.0, 1e-6);
}

TEST_F(MovBaseFilterTest, DummyFilterPassesInput) {
  auto sut = make(NONE);
  ASSERT_EQ(sut->init(1.0, FC, T), result::FILTER_OK);
  double out = 0.0;
  EXPECT_EQ(sut->cycle(42.0, out), result::FILTER_OK);
  // The start value 1.0 given to init has no influence on the passed signal.
  EXPECT_EQ(out, 42.0);
  EXPECT_EQ(sut->cycle(NONE, FC, 43.0, out), result::FILTER_OK);
  EXPECT_EQ(out, 43.0);
  // The dummy can be switched to a real type like every filter.
  EXPECT_EQ(sut->cycle(LOW_PASS_ORDER_1, FC, 43.0, out), result::FILTER_OK);
  // The history has followed the passed input, so the first filtered output is already 43. Had it
  // stayed at the start value 1, the result would be about 1 + 0.1116 * 42 = 5.7.
  EXPECT_NEAR(out, 43.0, 1e-12);
}

}  // namespace
