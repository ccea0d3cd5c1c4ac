/*
 * Checks calculateMissingValues, which takes the motion values named by a selector as given and
 * derives the others from the law's shape numbers Cv and Ca. Inputs go into a law through apply,
 * and read takes a snapshot of its state for comparison with expected values or with an earlier
 * snapshot. The relations behind the numbers are vR = vL + Cv (Y - X vL) / X and A = Ca (Y - X vL)
 * / (2 X^2), where the phase decides whether A is stored as acceleration or deceleration. Inputs
 * that cannot be solved must be refused with the law left unchanged.
 */
#include <gtest/gtest.h>

#include <cfenv>
#include <cmath>

#include "motion/flexprofile/laws.h"
#include "testing/fp_guard.h"

namespace motion::flexprofile {
namespace {

struct Given {
  double X = 1.0;
  double Y = 1.0;
  double vL = 0.0;
  double vR = 0.0;
  double acc = 0.0;
  double dec = 0.0;
};

// limits keeps the order of getLimits; index 1 is the acceleration and index 2 the deceleration,
// matching the arguments apply passes to setLimits.
struct State {
  double X, Y, vL, vR, limits[5];
};

State read(Law& law) {
  State s{};
  law.getGainX(&s.X);
  law.getGainY(&s.Y);
  double a = 0.0, j = 0.0;
  law.getBoundaryLeft(&s.vL, &a, &j);
  law.getBoundaryRight(&s.vR, &a, &j);
  law.getLimits(&s.limits[0], &s.limits[1], &s.limits[2], &s.limits[3], &s.limits[4]);
  return s;
}

// Overwrites all five limits, the three outer ones with 0, so a test that needs those must set
// them after this call.
void apply(Law& law, const Given& g) {
  law.setGainX(g.X);
  law.setGainY(g.Y);
  law.setBoundaryLeft(g.vL, 0.0, 0.0);
  law.setBoundaryRight(g.vR, 0.0, 0.0);
  law.setLimits(0.0, g.acc, g.dec, 0.0, 0.0);
}

struct Case {
  const char* name;
  FML_UsedMotionValues used;
  FML_MotionTypePhase phase;
  Given given;
  double X, Y, vR, acc, dec;
};

// GoogleTest finds this overload through the namespace of the type and prints the case name in
// failure messages instead of the raw bytes of the struct.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class MissingValues : public testing_support::FpCleanTestWithParam<Case> {};

TEST_P(MissingValues, ComputesWhatTheSelectorLeavesOpen) {
  const Case& c = GetParam();
  LawPoly2 law;  // Cv 2, Ca 4
  apply(law, c.given);
  ASSERT_EQ(law.calculateMissingValues(c.used, c.phase), K_FML_S_OK);
  const State s = read(law);
  EXPECT_NEAR(s.X, c.X, 1e-12);
  EXPECT_NEAR(s.Y, c.Y, 1e-12);
  EXPECT_NEAR(s.vR, c.vR, 1e-12);
  EXPECT_NEAR(s.limits[1], c.acc, 1e-12);
  EXPECT_NEAR(s.limits[2], c.dec, 1e-12);
}

// The rows describe two motions seen from different givens: from rest to vR = 2 with acceleration
// 2, and from vL = 2 to rest with deceleration -2, both with X = Y = 1. Values such as 9, 7 or 5
// sit where the selector leaves a value open and must be replaced. Decelerating with X = Y = 1 and
// vL = 2 gives Y - X vL = -1, so vR = 2 - 2 = 0 and A = 4 * -1 / 2 = -2.
const Case kCases[] = {
    {"AccelerateFromRestGivenRanges", K_FML_USED_X_Y_VL, K_FML_PHASE_ACCELERATION, {1, 1, 0, 0, 0, 0}, 1, 1, 2, 2, 0},
    {"AccelerateFromRestGivenStrokeAndAcc", K_FML_USED_Y_A_VL, K_FML_PHASE_ACCELERATION, {9, 1, 0, 0, 2, 0}, 1, 1, 2,
     2, 0},
    {"DecelerateGivenRanges", K_FML_USED_X_Y_VL, K_FML_PHASE_DECELERATION, {1, 1, 2, 0, 0, 0}, 1, 1, 0, 0, -2},
    {"DecelerateGivenMasterRange", K_FML_USED_X_VL_VR, K_FML_PHASE_DECELERATION, {1, 5, 2, 0, 0, 0}, 1, 1, 0, 0, -2},
    {"AccelerateGivenVelocities", K_FML_USED_VL_VR_A, K_FML_PHASE_ACCELERATION, {7, 7, 0, 2, 2, 0}, 1, 1, 2, 2, 0},
    {"AccelerateGivenStroke", K_FML_USED_Y_VL_VR, K_FML_PHASE_ACCELERATION, {7, 1, 0, 2, 0, 0}, 1, 1, 2, 2, 0},
    {"AccelerateGivenMasterRangeAndAcc", K_FML_USED_X_A_VL, K_FML_PHASE_ACCELERATION, {1, 7, 0, 0, 2, 0}, 1, 1, 2, 2,
     0},
};

// The row name becomes part of the test name, so it has to be unique within the table and free of
// spaces and punctuation.
INSTANTIATE_TEST_SUITE_P(Poly2, MissingValues, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

struct Rejection {
  const char* name;
  FML_UsedMotionValues used;
  FML_MotionTypePhase phase;
  Given given;
};

void PrintTo(const Rejection& r, std::ostream* os) { *os << r.name; }

class MissingValuesRejection : public testing_support::FpCleanTestWithParam<Rejection> {};

// The snapshot is taken from the law itself, not from the given values, so the comparison holds
// whatever the setters do with their input. Exact equality is right here because nothing may be
// recomputed.
TEST_P(MissingValuesRejection, AnswersInvalidArgumentAndWritesNothing) {
  const Rejection& r = GetParam();
  LawPoly5 law;
  apply(law, r.given);
  const State before = read(law);
  EXPECT_EQ(law.calculateMissingValues(r.used, r.phase), K_FML_E_INVALIDARG);
  const State after = read(law);
  EXPECT_EQ(after.X, before.X);
  EXPECT_EQ(after.Y, before.Y);
  EXPECT_EQ(after.vL, before.vL);
  EXPECT_EQ(after.vR, before.vR);
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(after.limits[i], before.limits[i]);
  }
}

const Rejection kRejections[] = {
    {"UnknownSelector", 6, K_FML_PHASE_ACCELERATION, {1, 1, 0, 1, 1, 1}},
    {"BothVelocitiesZero", K_FML_USED_VL_VR_A, K_FML_PHASE_ACCELERATION, {1, 1, 0, 0, 2, 0}},
    {"AccelerationZero", K_FML_USED_VL_VR_A, K_FML_PHASE_ACCELERATION, {1, 1, 0, 1, 0, 0}},
    {"MasterRangeZero", K_FML_USED_X_VL_VR, K_FML_PHASE_ACCELERATION, {0, 1, 0, 1, 0, 0}},
    {"StrokeZero", K_FML_USED_X_Y_VL, K_FML_PHASE_DECELERATION, {1, 0, 1, 0, 0, 0}},
    // vR - vL + Cv vL = 0 in case 0 and as the denominator of X in case 2.
    {"ZeroVelocityTermCase0", K_FML_USED_VL_VR_A, K_FML_PHASE_ACCELERATION, {1, 1, 1, 1 - 1.875, 2, 0}},
    {"ZeroVelocityTermCase2", K_FML_USED_Y_VL_VR, K_FML_PHASE_ACCELERATION, {1, 1, 1, 1 - 1.875, 0, 0}},
    // vL^2 + 8 A Y / Ca < 0: no real master range.
    {"NegativeDiscriminant", K_FML_USED_Y_A_VL, K_FML_PHASE_ACCELERATION, {1, 1, 0.1, 0, -5, 0}},
    // A discriminant below 1e-10 from rest: both roots are 0, and vR would
    // divide by that master range.
    {"ZeroMasterRangeFromTheRoots", K_FML_USED_Y_A_VL, K_FML_PHASE_ACCELERATION, {1, 1e-12, 0, 0, 1e-12, 0}},
};

INSTANTIATE_TEST_SUITE_P(Poly5, MissingValuesRejection, ::testing::ValuesIn(kRejections),
                         [](const ::testing::TestParamInfo<Rejection>& info) { return std::string(info.param.name); });

// A master range so small that its square vanishes would give an infinite
// acceleration; written into the law it would break every later
// evaluation. Not an FP-clean fixture: the overflow is the point.
TEST(MissingValuesOverflow, AResultThatIsNotFiniteIsRefusedAndWritesNothing) {
  struct Overflow {
    const char* name;
    FML_UsedMotionValues used;
    Given given;
  };
  const Overflow cases[] = {
      {"acceleration from a vanishing master range", K_FML_USED_X_VL_VR, {1e-170, 1.0, 0.0, 1.0, 0.0, 0.0}},
      {"acceleration from stroke and range", K_FML_USED_X_Y_VL, {1e-170, 1.0, 0.0, 0.0, 0.0, 0.0}},
  };
  for (const Overflow& c : cases) {
    LawPoly5 law;
    apply(law, c.given);
    const State before = read(law);
    EXPECT_EQ(law.calculateMissingValues(c.used, K_FML_PHASE_ACCELERATION), K_FML_E_INVALIDARG) << c.name;
    const State after = read(law);
    EXPECT_EQ(after.X, before.X) << c.name;
    EXPECT_EQ(after.Y, before.Y) << c.name;
    EXPECT_EQ(after.vR, before.vR) << c.name;
    for (int i = 0; i < 5; ++i) {
      EXPECT_TRUE(std::isfinite(after.limits[i])) << c.name;
      EXPECT_EQ(after.limits[i], before.limits[i]) << c.name;
    }
  }
  // Floating-point exception flags stay raised until cleared, so the overflow provoked here would
  // otherwise still be visible to later tests in the same process.
  std::feclearexcept(FE_ALL_EXCEPT);
}

using MissingValuesSigns = testing_support::FpCleanTest;

TEST_F(MissingValuesSigns, NegativeStrokeFlipsVelocitiesAndLimits) {
  LawPoly2 law;
  law.setLimits(1.0, 0.0, 0.0, 3.0, 4.0);
  apply(law, {1, -1, 0, 0, 0, 0});
  // apply has just zeroed the limits, so the outer ones are set again for the sign change to be
  // visible: 1 becomes -1 and 3 becomes -3. The acceleration is computed as 4 * -1 / 2 = -2 and
  // flipped to 2.
  law.setLimits(1.0, 0.0, 0.0, 3.0, 4.0);
  ASSERT_EQ(law.calculateMissingValues(K_FML_USED_X_Y_VL, K_FML_PHASE_ACCELERATION), K_FML_S_OK);
  const State s = read(law);
  EXPECT_DOUBLE_EQ(s.Y, -1.0);
  EXPECT_DOUBLE_EQ(s.vR, 2.0);  // computed -2, flipped
  EXPECT_DOUBLE_EQ(s.limits[0], -1.0);
  EXPECT_DOUBLE_EQ(s.limits[1], 2.0);
  EXPECT_DOUBLE_EQ(s.limits[3], -3.0);
}

TEST_F(MissingValuesSigns, NullLawAndLawsWithoutTheCalculation) {
  EXPECT_EQ(xFML_LawCalcMissingValues::CalculateMissingValues(0, 0, nullptr), K_FML_E_INVALIDARG);
  LawPoly7 septic;
  EXPECT_EQ(septic.calculateMissingValues(0, 0), K_FML_E_NOTIMPL);
}

// A shape number of 0 is refused only where a case divides by it; the
// others compute with it.
TEST_F(MissingValuesSigns, ZeroShapeNumbersRefuseOnlyTheCasesThatDivideByThem) {
  // Makes both shape numbers adjustable while keeping the rest of LawPoly2, so a zero can be
  // placed in one of them at a time.
  struct Flat : public LawPoly2 {
    double cv = 2.0;
    double ca = 4.0;
    double GetCvValue() override { return cv; }
    double GetCaValue() override { return ca; }
  };
  struct Row {
    const char* name;
    double cv, ca;
    FML_UsedMotionValues used;
    FML_Result expect;
  };
  // Finding Y from X and vR divides by Cv, and finding Y or X from an acceleration divides by Ca.
  // With X and Y given both numbers are only factors, so a zero passes.
  const Row rows[] = {
      {"X, Y given with Cv 0", 0.0, 4.0, K_FML_USED_X_Y_VL, K_FML_S_OK},
      {"X, vR given with Cv 0", 0.0, 4.0, K_FML_USED_X_VL_VR, K_FML_E_INVALIDARG},
      {"X, Y given with Ca 0", 2.0, 0.0, K_FML_USED_X_Y_VL, K_FML_S_OK},
      {"X, A given with Ca 0", 2.0, 0.0, K_FML_USED_X_A_VL, K_FML_E_INVALIDARG},
      {"Y, A given with Ca 0", 2.0, 0.0, K_FML_USED_Y_A_VL, K_FML_E_INVALIDARG},
  };
  for (const Row& r : rows) {
    Flat law;
    law.cv = r.cv;
    law.ca = r.ca;
    apply(law, {1, 1, 0, 1, 2, 0});
    EXPECT_EQ(xFML_LawCalcMissingValues::CalculateMissingValues(r.used, K_FML_PHASE_ACCELERATION, &law), r.expect)
        << r.name;
  }
  // With Cv = 0 the end velocity stays at vL, while the acceleration depends on Ca alone: 4 * 1 /
  // 2 = 2.
  Flat law;
  law.cv = 0.0;
  apply(law, {1, 1, 0, 0, 0, 0});
  ASSERT_EQ(xFML_LawCalcMissingValues::CalculateMissingValues(K_FML_USED_X_Y_VL, K_FML_PHASE_ACCELERATION, &law),
            K_FML_S_OK);
  const State s = read(law);
  EXPECT_DOUBLE_EQ(s.vR, 0.0);         // vL + 0 (Y - X vL) / X
  EXPECT_DOUBLE_EQ(s.limits[1], 2.0);  // Ca (Y - X vL) / (2 X^2)
}

}  // namespace
}  // namespace motion::flexprofile
