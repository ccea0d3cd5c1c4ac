/*
 * Checks the two extrapolators, one working from positions only and one that also handles velocity
 * and acceleration, through their common interface. A test sets the times, the provided quantities
 * and the modulo range with init, then feeds one sample per cycle and compares the result, which
 * lies the extrapolation time ahead of the sample. Missing derivatives come from earlier samples,
 * so the order and number of calls matter, also those whose output is ignored. Further tests cover
 * cycles without data and what a refused or repeated init does to settings and history.
 */
#include "motion/core/extrapolate.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

#include "testing/fp_guard.h"

using namespace motion::core;
using testing_support::FpCleanTest;

namespace {

// With this cycle a position step of 0.002 means a velocity of 1.
constexpr double T = 0.002;   // s
// Two and a half cycles, so a result cannot be mistaken for the current or the next sample.
constexpr double TE = 0.005;  // extrapolation time in s

// Both makers take over the created object and have the same signature, which lets tests loop over
// their addresses and run the same checks on each kind.
std::unique_ptr<IExtrapolate> posOnly() { return std::unique_ptr<IExtrapolate>(createExtrapolatePosOnlyObject()); }
std::unique_ptr<IExtrapolate> full() { return std::unique_ptr<IExtrapolate>(createExtrapolateObject()); }

// The defaults suit tests that declare only positions as provided.
PosData sample(double p, double v = 0.0, double a = 0.0) { return PosData{p, v, a}; }

class MovBaseExtrapolateTest : public FpCleanTest {};

TEST_F(MovBaseExtrapolateTest, PosOnlyLinearSamplesReferenceValues) {
  auto sut = posOnly();
  ASSERT_TRUE(sut->init(TE, T, PROVIDED_POS, false, 0.0));
  struct Step {
    double in, pos, vel;
  };
  // The first sample has no predecessor, so its velocity is 0. The second gives 0.002 / 0.002 = 1
  // and the position 0.002 + 1 * 0.005 = 0.007.
  const Step steps[] = {{0.0, 0.0, 0.0}, {0.002, 0.007, 1.0}, {0.004, 0.009, 1.0}};
  for (const auto& s : steps) {
    PosData out;
    ASSERT_TRUE(sut->extrapolate(sample(s.in), out));
    EXPECT_NEAR(out.position, s.pos, 1e-12) << s.in;
    EXPECT_NEAR(out.velocity, s.vel, 1e-9) << s.in;
    EXPECT_EQ(out.acceleration, 0.0);
  }
}

TEST_F(MovBaseExtrapolateTest, FullWithPositionsAtConstantVelocityHasNoAcceleration) {
  auto sut = full();
  ASSERT_TRUE(sut->init(TE, T, PROVIDED_POS, false, 0.0));
  const double vel = 250.0;
  PosData out;
  for (int k = 0; k < 6; ++k) {
    // The samples are 10, 10.5 up to 12.5, which a double holds exactly; this permits the
    // comparison with exactly zero below. The last result is 12.5 + 250 * 0.005 = 13.75.
    ASSERT_TRUE(sut->extrapolate(sample(10.0 + vel * k * T), out));
  }
  EXPECT_EQ(out.acceleration, 0.0);
  EXPECT_NEAR(out.velocity, vel, 1e-6);
  EXPECT_NEAR(out.position, 10.0 + vel * 5 * T + vel * TE, 1e-9);
}

TEST_F(MovBaseExtrapolateTest, FullWithAllProvidedUsesSampleAsGiven) {
  auto sut = full();
  ASSERT_TRUE(sut->init(TE, T, PROVIDED_POS_VEL_ACC, false, 0.0));
  PosData out;
  ASSERT_TRUE(sut->extrapolate(sample(1.0, 2.0, 4.0), out));
  // 1 + 0.01 + 0.00005 = 1.01005. One sample is enough, since nothing has to be derived from a
  // predecessor.
  EXPECT_DOUBLE_EQ(out.position, 1.0 + 2.0 * TE + 4.0 * TE * TE / 2.0);
  EXPECT_DOUBLE_EQ(out.velocity, 2.0 + 4.0 * TE);
  EXPECT_DOUBLE_EQ(out.acceleration, 4.0);
}

TEST_F(MovBaseExtrapolateTest, FullWithVelocityProvidedDerivesAcceleration) {
  auto sut = full();
  ASSERT_TRUE(sut->init(TE, T, PROVIDED_POS_VEL, false, 0.0));
  PosData out;
  ASSERT_TRUE(sut->extrapolate(sample(0.0, 1.0), out));
  EXPECT_EQ(out.acceleration, 0.0);  // no last velocity yet
  ASSERT_TRUE(sut->extrapolate(sample(0.002, 1.0), out));
  EXPECT_EQ(out.acceleration, 0.0);  // last velocity valid from the second sample
  ASSERT_TRUE(sut->extrapolate(sample(0.004, 1.2), out));
  // (1.2 - 1.0) / 0.002 = 100, taken from the provided velocities and not from the positions.
  EXPECT_NEAR(out.acceleration, 100.0, 1e-9);
}

TEST_F(MovBaseExtrapolateTest, ModuloWrapIsReadAsForwardMotion) {
  for (auto make : {&posOnly, &full}) {
    auto sut = make();
    ASSERT_TRUE(sut->init(TE, T, PROVIDED_POS, true, 360.0));
    PosData out;
    ASSERT_TRUE(sut->extrapolate(sample(359.0), out));
    // The plain difference is -358; one range added makes it 2. Without that the velocity would be
    // -179000.
    ASSERT_TRUE(sut->extrapolate(sample(1.0), out));
    EXPECT_NEAR(out.velocity, 1000.0, 1e-9);  // 2 degrees in 0.002 s
    EXPECT_NEAR(out.position, 1.0 + 1000.0 * TE, 1e-9);
    EXPECT_GE(out.position, 0.0);
    EXPECT_LT(out.position, 360.0);
  }
}

TEST_F(MovBaseExtrapolateTest, ModuloResultPositionWrapsIntoRange) {
  struct Case {
    double pos, vel, expected;
  };
  // Provided velocity moves the result across either end of the range.
  const Case cases[] = {{0.5, -200.0, 359.5}, {359.0, 200.0, 0.0}, {10.0, 0.0, 10.0}};
  for (const auto& c : cases) {
    auto sut = full();
    ASSERT_TRUE(sut->init(TE, T, PROVIDED_POS_VEL_ACC, true, 360.0));
    PosData out;
    ASSERT_TRUE(sut->extrapolate(sample(c.pos, c.vel), out));
    EXPECT_NEAR(out.position, c.expected, 1e-9) << c.pos;
    EXPECT_LT(out.position, 360.0);
  }
}

TEST_F(MovBaseExtrapolateTest, WithoutDataRightAfterInitGivesZero) {
  for (auto make : {&posOnly, &full}) {
    auto sut = make();
    ASSERT_TRUE(sut->init(TE, T, PROVIDED_POS, false, 0.0));
    // Filled with ones, so that the zeros must have been written by the call.
    PosData out{1.0, 1.0, 1.0};
    ASSERT_TRUE(sut->extrapolateWithoutData(out));
    EXPECT_EQ(out.position, 0.0);
    EXPECT_EQ(out.velocity, 0.0);
    EXPECT_EQ(out.acceleration, 0.0);
  }
}

TEST_F(MovBaseExtrapolateTest, PosOnlyBridgesMissingSampleAtConstantVelocity) {
  auto sut = posOnly();
  ASSERT_TRUE(sut->init(TE, T, PROVIDED_POS, false, 0.0));
  PosData out;
  sut->extrapolate(sample(0.0), out);
  sut->extrapolate(sample(0.002), out);
  // The missing sample is assumed at 0.002 + 1 * 0.002 = 0.004.
  ASSERT_TRUE(sut->extrapolateWithoutData(out));
  EXPECT_NEAR(out.position, 0.004 + 1.0 * TE, 1e-12);
  EXPECT_NEAR(out.velocity, 1.0, 1e-9);
  // Shows that the assumed sample became history: 0.006 - 0.004 gives velocity 1 again, whereas
  // measuring from 0.002 would give 2 and the position 0.016.
  ASSERT_TRUE(sut->extrapolate(sample(0.006), out));
  EXPECT_NEAR(out.position, 0.006 + TE, 1e-12);
}

TEST_F(MovBaseExtrapolateTest, AccelerationAfterMissingSampleIsAveragedOnce) {
  auto sut = full();
  // An extrapolation time of 0 makes the output the state at the sample itself, so it can be used
  // below to build the next samples.
  ASSERT_TRUE(sut->init(0.0, T, PROVIDED_POS, false, 0.0));
  // Constant acceleration a from rest: p = a t^2 / 2.
  const double acc = 1000.0;
  PosData out;
  for (int k = 0; k < 4; ++k) {
    const double t = k * T;
    // Positions 0, 0.002, 0.008 and 0.018 give the velocities 1, 3 and 5, and (5 - 3) / 0.002 =
    // 1000.
    sut->extrapolate(sample(acc * t * t / 2.0), out);
  }
  const double lastAcc = out.acceleration;
  EXPECT_NEAR(lastAcc, acc, 1e-6);
  ASSERT_TRUE(sut->extrapolateWithoutData(out));
  EXPECT_NEAR(out.acceleration, acc, 1e-6);  // assumed sample keeps the acceleration
  // A real sample with a different acceleration is averaged with the last one once.
  const double vLast = out.velocity;
  const double pLast = out.position;
  const double newAcc = 3000.0;
  const double vNew = vLast + newAcc * T;
  // The sample is built so that the derived acceleration is 3000; averaged with the 1000 from
  // before the gap it gives 2000.
  ASSERT_TRUE(sut->extrapolate(sample(pLast + vNew * T), out));
  EXPECT_NEAR(out.acceleration, (newAcc + acc) / 2.0, 1e-3);
  const double v2 = vNew + newAcc * T;
  // The next real sample must show 3000 unaveraged; a second averaging with the 2000 just returned
  // would give 2500.
  ASSERT_TRUE(sut->extrapolate(sample(out.position + v2 * T), out));
  EXPECT_NEAR(out.acceleration, newAcc, 1e-3);
}

TEST_F(MovBaseExtrapolateTest, ManyCyclesWithoutDataOnModuloAxisKeepVelocity) {
  for (auto make : {&posOnly, &full}) {
    auto sut = make();
    ASSERT_TRUE(sut->init(TE, T, PROVIDED_POS, true, 360.0));
    const double vel = 50000.0;  // 100 degrees per cycle
    PosData out;
    double p = 0.0;
    for (int k = 0; k < 3; ++k) {
      sut->extrapolate(sample(p), out);
      // The samples are 0, 100 and 200, and p is left at 300, the position of the first missing
      // cycle.
      p = std::fmod(p + vel * T, 360.0);
    }
    for (int k = 0; k < 40; ++k) {
      ASSERT_TRUE(sut->extrapolateWithoutData(out));
      EXPECT_NEAR(out.velocity, vel, 1e-6) << k;
      EXPECT_GE(out.position, 0.0);
      EXPECT_LT(out.position, 360.0);
    }
    // After 40 missing cycles the axis is at 300 + 4000 = 4300, which is 340 in the range. The
    // last assumed position is 240, so the step is again 100 degrees.
    ASSERT_TRUE(sut->extrapolate(sample(std::fmod(p + 40 * vel * T, 360.0)), out));
    EXPECT_NEAR(out.velocity, vel, 1e-6);
  }
}

TEST_F(MovBaseExtrapolateTest, InitRefusesSmallCycleTimeAndModuloValue) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  for (auto make : {&posOnly, &full}) {
    auto sut = make();
    EXPECT_FALSE(sut->init(TE, 1e-7, PROVIDED_POS, false, 0.0));
    // NaN needs its own case: every ordered comparison with it is false, so a mere check for a too
    // small value would let it through.
    EXPECT_FALSE(sut->init(TE, nan, PROVIDED_POS, false, 0.0));
    EXPECT_FALSE(sut->init(TE, T, PROVIDED_POS, true, 0.0));
    EXPECT_FALSE(sut->init(TE, T, PROVIDED_POS, true, nan));
    EXPECT_FALSE(sut->init(nan, T, PROVIDED_POS, false, 0.0));
    EXPECT_FALSE(sut->init(TE, std::numeric_limits<double>::infinity(), PROVIDED_POS, false, 0.0));
    // A modulo value of 0 is accepted while modulo is off, and the refusals before do not block a
    // later valid init.
    EXPECT_TRUE(sut->init(TE, T, PROVIDED_POS, false, 0.0));
  }
}

// A refused non-finite setting leaves the previous settings working: a NaN
// or infinite time would turn the results into NaN and the next cycle's
// wrap comparisons would raise the invalid flag (the fixture checks it); an
// infinite modulo value would read the wrap from 359 to 1 as a jump back.
TEST_F(MovBaseExtrapolateTest, RefusedNonFiniteSettingsKeepTheCycleFinite) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  const struct {
    const char* what;
    double te, t, m;
  } cases[] = {
      {"NaN extrapolation time", nan, T, 360.0},  {"infinite extrapolation time", inf, T, 360.0},
      {"infinite cycle time", TE, inf, 360.0},     {"NaN modulo value", TE, T, nan},
      {"infinite modulo value", TE, T, inf},
  };
  for (auto make : {&posOnly, &full}) {
    for (const auto& c : cases) {
      auto sut = make();
      ASSERT_TRUE(sut->init(TE, T, PROVIDED_POS, true, 360.0));
      PosData out;
      ASSERT_TRUE(sut->extrapolate(sample(359.0), out));
      EXPECT_FALSE(sut->init(c.te, c.t, PROVIDED_POS, true, c.m)) << c.what;
      // The velocity of 1000 needs both the range of 360 and the sample 359 from before the
      // refused call; with the history cleared it would be 0.
      ASSERT_TRUE(sut->extrapolate(sample(1.0), out));
      EXPECT_NEAR(out.velocity, 1000.0, 1e-6) << c.what;
      // Goes one cycle further on the kept settings: the assumed sample is 1 + 2 = 3 and the
      // result 3 + 5 = 8.
      ASSERT_TRUE(sut->extrapolateWithoutData(out));
      EXPECT_TRUE(std::isfinite(out.position) && std::isfinite(out.velocity) && std::isfinite(out.acceleration))
          << c.what;
      EXPECT_GE(out.position, 0.0) << c.what;
      EXPECT_LT(out.position, 360.0) << c.what;
    }
  }
}

TEST_F(MovBaseExtrapolateTest, FailedInitKeepsPreviousSettingsAndHistory) {
  auto sut = posOnly();
  ASSERT_TRUE(sut->init(TE, T, PROVIDED_POS, false, 0.0));
  PosData out;
  sut->extrapolate(sample(0.0), out);
  // The extrapolation time is valid here and only the cycle time is refused. Had 0.1 been taken
  // over all the same, the next position would be 0.102 instead of 0.007.
  EXPECT_FALSE(sut->init(0.1, 1e-9, PROVIDED_POS, false, 0.0));
  ASSERT_TRUE(sut->extrapolate(sample(0.002), out));
  EXPECT_NEAR(out.velocity, 1.0, 1e-9);
  EXPECT_NEAR(out.position, 0.002 + TE, 1e-12);
}

TEST_F(MovBaseExtrapolateTest, InitClearsHistory) {
  auto sut = posOnly();
  ASSERT_TRUE(sut->init(TE, T, PROVIDED_POS, false, 0.0));
  PosData out;
  sut->extrapolate(sample(0.0), out);
  sut->extrapolate(sample(0.002), out);
  ASSERT_TRUE(sut->init(TE, T, PROVIDED_POS, false, 0.0));
  // With the old history the velocity would be (5 - 0.002) / 0.002 = 2499; zero shows that this
  // counts as a first sample again.
  ASSERT_TRUE(sut->extrapolate(sample(5.0), out));
  EXPECT_EQ(out.velocity, 0.0);
  EXPECT_EQ(out.position, 5.0);
}

}  // namespace
