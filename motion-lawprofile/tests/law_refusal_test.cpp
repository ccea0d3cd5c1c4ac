// Configurations a law cannot realise: checkValid reports them and initNF
// refuses them, so a law used without the profile check also answers an
// error instead of a NaN.
#include <gtest/gtest.h>

#include <cfenv>
#include <cmath>
#include <functional>
#include <memory>

#include "law_catalogue.h"
#include "motion/flexprofile/laws.h"
#include "law_probe.h"
#include "testing/fp_guard.h"

namespace motion::flexprofile {
namespace {

using testing::Config;
using testing::configure;

struct Refusal {
  const char* name;
  std::function<std::unique_ptr<Law>()> make;
  Config cfg;
  FML_Result initResult;
  // Status checkValid must give (the sized laws check nothing: 0).
  FML_SegmentValidStatus status;
};

void PrintTo(const Refusal& r, std::ostream* os) { *os << r.name; }

template <typename T>
std::function<std::unique_ptr<Law>()> maker() {
  return [] { return std::make_unique<T>(); };
}

Config make(double vL, double aL, double vR, double aR, double lambda = 0.5, double V = 0.0, double A = 0.0,
            double D = 0.0, double Js = 0.0, double Je = 0.0) {
  Config c;
  c.left[0] = vL;
  c.left[1] = aL;
  c.right[0] = vR;
  c.right[1] = aR;
  c.lambda = lambda;
  c.limits[0] = V;
  c.limits[1] = A;
  c.limits[2] = D;
  c.limits[3] = Js;
  c.limits[4] = Je;
  return c;
}

const double kPoly4Singular = (3.0 - std::sqrt(3.0)) / 6.0;

const Refusal kRefusals[] = {
    {"Poly4SingularLambdaLow", maker<LawPoly4>(), make(0, 0, 0, 0, kPoly4Singular), K_FML_E_CHECK_LAMBDA_INVALID,
     K_FML_INVALID_LAMBDA},
    {"Poly4SingularLambdaHigh", maker<LawPoly4>(), make(0, 0, 0, 0, (3.0 + std::sqrt(3.0)) / 6.0),
     K_FML_E_CHECK_LAMBDA_INVALID, K_FML_INVALID_LAMBDA},
    {"TrapezAccTinyLimit", maker<LawGGVelTrapezAcc>(), make(0.5, 0, 0.5, 0, 0.5, 0, 0.0005),
     K_FML_E_CHECK_ACCLIMIT_INVALID, K_FML_VALID},
    {"TrapezAccLimitTooLowSameSide", maker<LawGGVelTrapezAcc>(), make(0.5, 0, 0.5, 0, 0.5, 0, 1.0),
     K_FML_E_CHECK_LIMIT_UNREACHABLE, K_FML_VALID},
    {"TrapezAccLimitEqualsChange", maker<LawGGVelTrapezAcc>(), make(0.2, 0, 1.5, 0, 0.5, 0, 1.3),
     K_FML_E_CHECK_LIMIT_UNREACHABLE, K_FML_VALID},
    {"TrapezAccLimitBelowChange", maker<LawGGVelTrapezAcc>(), make(0.2, 0, 1.5, 0, 0.5, 0, 1.0),
     K_FML_E_CHECK_LIMIT_UNREACHABLE, K_FML_VALID},
    {"TrapezAccLimitBelowChangeFalling", maker<LawGGVelTrapezAcc>(), make(1.5, 0, 0.2, 0, 0.5, 0, 1.0),
     K_FML_E_CHECK_LIMIT_UNREACHABLE, K_FML_VALID},
    {"TrapezVelFastStart", maker<LawGGVelTrapezVel>(), make(1.2, 0, 0.5, 0, 0.5, 1.5),
     K_FML_E_CHECK_LIMIT_UNREACHABLE, K_FML_VALID},
    {"TrapezVelRampTooLong", maker<LawGGVelTrapezVel>(), make(0, 0, 0, 0, 0.5, 3.0), K_FML_E_CHECK_LIMIT_UNREACHABLE,
     K_FML_VALID},
    {"TrapezVelLimitAtBoundaries", maker<LawGGVelTrapezVel>(), make(0.5, 0, 0.5, 0, 0.5, 0.5),
     K_FML_E_CHECK_LIMIT_UNREACHABLE, K_FML_VALID},
    {"TrapezVelLimitBelowMean", maker<LawGGVelTrapezVel>(), make(0, 0, 0, 0, 0.5, 0.8),
     K_FML_E_CHECK_LIMIT_UNREACHABLE, K_FML_VALID},
    {"TrapezAtMeanVelocity", maker<LawGGVelTrapez>(), make(1, 0, 1, 0), K_FML_E_CHECK_LIMIT_UNREACHABLE, K_FML_VALID},
    {"IntAccNoAcceleration", maker<LawIntAcc>(), make(0, 0, 0, 0, 0.5, 2, 0, 10), K_FML_E_CHECK_ACCLIMIT_INVALID,
     K_FML_VALID},
    {"IntAccNoVelocity", maker<LawIntAcc>(), make(0, 0, 0, 0, 0.5, 0, 10, 10), K_FML_E_CHECK_VELLIMIT_INVALID,
     K_FML_VALID},
    {"IntSinNoDeceleration", maker<LawIntSin>(), make(0, 0, 0, 0, 0.5, 2, 10, 0), K_FML_E_CHECK_ACCLIMIT_INVALID,
     K_FML_VALID},
    // Velocity limit between the boundary velocities with equal ramps: the
    // ramp pair has no solution (a1 = -a3).
    {"IntSinLimitPassedOnTheWay", maker<LawIntSin>(), make(0.5, 0, 3.0, 0, 0.5, 1.0, 2.0, 2.0),
     K_FML_E_CHECK_LIMIT_UNREACHABLE, K_FML_VALID},
    {"IntJrkNoVelocity", maker<LawIntJrk>(), make(0, 0, 0, 0, 0.5, 0, 10, 10, 100, 100),
     K_FML_E_CHECK_VELLIMIT_INVALID, K_FML_VALID},
    {"IntJrkNoAcceleration", maker<LawIntJrk>(), make(0, 0, 0, 0, 0.5, 2, 0, 10, 100, 100),
     K_FML_E_CHECK_ACCLIMIT_INVALID, K_FML_VALID},
    {"IntJrkNoJerk", maker<LawIntJrk>(), make(0, 0, 0, 0, 0.5, 2, 10, 10, 100, 0), K_FML_E_CHECK_JRKLIMIT_INVALID,
     K_FML_VALID},
    {"BBpoly5VelNoLimit", maker<LawBBpoly5Vel>(), make(0, 0, 0, 0), K_FML_E_CHECK_VELLIMIT_INVALID, K_FML_VALID},
    {"BBpoly5VelLimitBelowMean", maker<LawBBpoly5Vel>(), make(0, 0, 0, 0, 0.5, 0.8), K_FML_E_CHECK_LIMIT_UNREACHABLE,
     K_FML_VALID},
    // The check takes lambda 0 and 1; the pulses divide by lambda and by
    // 1 - lambda, so the law cannot be prepared there.
    {"GGmodSinLambdaZero", maker<LawGGmodSin>(), make(0.5, 0, 1.5, 0, 0.0), K_FML_E_CHECK_LAMBDA_INVALID,
     K_FML_VALID},
    {"GGmodSinLambdaOne", maker<LawGGmodSin>(), make(0.5, 0, 1.5, 0, 1.0), K_FML_E_CHECK_LAMBDA_INVALID,
     K_FML_VALID},
    // A reversal acceleration too small for the shape passes the check and
    // is refused by the set-up (the profile check reports it from init).
    {"RUharmonicSmallReversal", maker<LawRUharmonic>(), make(0, 0, 0, -2.4), K_FML_E_CHECK_BOUNDING_VALUE_INVALID,
     K_FML_VALID},
    {"RUmodTrapezSmallReversal", maker<LawRUmodTrapez>(), make(0, 0, 0, -2.0), K_FML_E_CHECK_BOUNDING_VALUE_INVALID,
     K_FML_VALID},
    {"URharmonicSmallReversal", maker<LawURharmonic>(), make(0, 2.4, 0, 0), K_FML_E_CHECK_BOUNDING_VALUE_INVALID,
     K_FML_VALID},
    {"URmodTrapezSmallReversal", maker<LawURmodTrapez>(), make(0, 2.0, 0, 0), K_FML_E_CHECK_BOUNDING_VALUE_INVALID,
     K_FML_VALID},
    {"RUharmonicLambdaZero", maker<LawRUharmonic>(), make(0, 0, 0, 0, 0.0), K_FML_E_CHECK_LAMBDA_INVALID,
     K_FML_INVALID_LAMBDA},
    {"UUsinLinWeakReversal", maker<LawUUsinLin>(), make(0, 2.0, 0, -2.0), K_FML_E_CHECK_BOUNDING_VALUE_INVALID,
     K_FML_VALID},
    {"UUsinLinNegativeReversal", maker<LawUUsinLin>(), make(0, -10.0, 0, 10.0), K_FML_E_CHECK_BOUNDING_VALUE_INVALID,
     K_FML_VALID},
    // A real stretch above 1 makes the two sine phases overlap, and the
    // position would jump where the first one ends.
    {"UUsinLinStretchAboveOne", maker<LawUUsinLin>(), make(0, 4.8, 0, -4.8), K_FML_E_CHECK_BOUNDING_VALUE_INVALID,
     K_FML_VALID},
};

class LawRefusal : public testing_support::FpCleanTestWithParam<Refusal> {};

TEST_P(LawRefusal, CheckReportsAndPreparationRefusesWithoutWriting) {
  const Refusal& r = GetParam();
  auto law = r.make();
  configure(*law, r.cfg);
  FML_SegmentValidStatus status = 99;
  ASSERT_EQ(law->checkValid(&status), K_FML_S_OK);
  EXPECT_EQ(status, r.status);
  double gainBefore = 0.0;
  law->getGainX(&gainBefore);  // may prepare a sized law: fails as well
  EXPECT_EQ(law->init(), r.initResult);
  double out = 42.0;
  EXPECT_EQ(law->calculate(0, 0.5, &out), K_FML_E_FAIL);
  EXPECT_EQ(law->calculateRight(1, &out), K_FML_E_FAIL);
  EXPECT_EQ(out, 42.0);
  double gainAfter = 0.0;
  const bool sized = dynamic_cast<LawVarX*>(law.get()) != nullptr;
  EXPECT_EQ(FML_FAILED(law->getGainX(&gainAfter)), sized);
  EXPECT_EQ(gainAfter, gainBefore);  // a refused sizing leaves the master range as set
}

INSTANTIATE_TEST_SUITE_P(Faults, LawRefusal, ::testing::ValuesIn(kRefusals),
                         [](const ::testing::TestParamInfo<Refusal>& info) { return std::string(info.param.name); });

// Every law refuses a derivation above 3 and a characteristic type above 7.
class LawLimits : public testing_support::FpCleanTestWithParam<testing::LawCase> {};

TEST_P(LawLimits, UnknownDerivationAndCharacteristicTypeAreRefused) {
  auto law = GetParam().make();
  configure(*law, GetParam().cfg);
  double out = 42.0;
  EXPECT_EQ(law->calculate(4, 0.5, &out), K_FML_E_FAIL);
  EXPECT_EQ(out, 0.0);
  out = 42.0;
  EXPECT_EQ(law->calculateLeft(7, &out), K_FML_E_FAIL);
  EXPECT_EQ(out, 0.0);
  law->precalcCharacteristic();
  out = 42.0;
  // A law without stroke answers 0 with success, as for every type.
  double stroke = 0.0;
  law->getGainY(&stroke);
  EXPECT_EQ(law->getCharacteristic(8, &out), std::fabs(stroke) < 1e-10 ? K_FML_S_OK : K_FML_E_NOTIMPL);
  EXPECT_EQ(out, 0.0);
  out = 42.0;
  EXPECT_EQ(law->getCharacteristicNF(7, &out), K_FML_E_NOTIMPL);
  EXPECT_EQ(out, 0.0);
}

INSTANTIATE_TEST_SUITE_P(AllLaws, LawLimits, ::testing::ValuesIn(testing::allCases()),
                         [](const ::testing::TestParamInfo<testing::LawCase>& info) { return info.param.name; });

// Why the reversal-to-reversal sine law refuses a stretch above 1: with
// A * lambdaU between 2*pi - 4 and pi^2 / 4 the stretch that ends the law at
// position 1 is real but above 1, the first sine phase ends after the last
// one begins, and the phase rules give a position, velocity and
// acceleration that jump where the first phase ends.
using UUStretchAboveOne = testing_support::FpCleanTest;

TEST_F(UUStretchAboveOne, ThePhaseRulesWouldJumpWhereTheFirstPhaseEnds) {
  const double pi = 3.141592653589793;
  const double A = 4.8;
  const double lu = 0.5;  // |a1 / a0| = 1
  const double s = 1.3759691969420544 * (1.0 - std::sqrt(1.0 - 2.2831853071795862 / (A * lu)));
  ASSERT_GT(s, 1.0);
  const double k = 2.0 * s * lu / pi;
  const double p = pi / (2.0 * s * lu);
  const double q = pi / (2.0 * s * (1.0 - lu));
  const double r = lu / (1.0 - lu);
  const double x1 = s * lu;
  const double x2 = 1.0 - s * (1.0 - lu);
  ASSERT_LT(x2, x1) << "the phases overlap";
  // Phase 1 up to x1 (a point on two phases takes the earlier one), phase 3
  // right after it.
  const double u = x1 - x2;
  const double pos1 = k * k * A * (1.0 - std::cos(p * x1));
  const double pos3 = k * A * (1.0 - s + k + (2.0 * s * (1.0 - lu) / pi) * std::sin(q * u));
  const double vel1 = k * A * std::sin(p * x1);
  const double vel3 = k * A * std::cos(q * u);
  const double acc1 = A * std::cos(p * x1);
  const double acc3 = -A * r * std::sin(q * u);
  EXPECT_GT(std::fabs(pos3 - pos1), 5e-4);
  EXPECT_GT(std::fabs(vel3 - vel1), 1e-2);
  EXPECT_GT(std::fabs(acc3 - acc1), 0.5);
  // The law itself refuses the configuration instead of running that step.
  LawUUsinLin law;
  configure(law, make(0, A, 0, -A));
  EXPECT_EQ(law.init(), K_FML_E_CHECK_BOUNDING_VALUE_INVALID);
}

// A very small velocity change of the jerk-limited ramp still ends at its
// target: jerk and phase time come from the same (raised) jerk.
using JerkSmallChange = testing_support::FpCleanTest;

TEST_F(JerkSmallChange, RampEndsAtTheTargetVelocity) {
  testing_probe::Probe<LawIntJrk> sut;
  configure(sut, make(1.0, 0.0, 1.0, 0.0, 0.5, 1.0 + 2e-6, 10.0, 10.0, 100.0, 100.0));
  double range = 0.0;
  ASSERT_EQ(sut.getGainX(&range), K_FML_S_OK);
  double v = 0.0;
  sut.calculate(1, sut.phaseEnd(3) * range, &v);
  EXPECT_NEAR(v, 1.0 + 2e-6, 1e-12);
  double end = 0.0;
  sut.calculateRight(0, &end);
  EXPECT_NEAR(end, 1.0, 1e-10);
  sut.calculateRight(1, &v);
  EXPECT_NEAR(v, 1.0, 1e-9);
}

// Opposite boundary velocities at the velocity limit: the one ramp covers
// no stroke, the cruise lasts 1/Vc < 0.001, and the lower acceleration
// that would absorb it has no value (vL + Vc = 0). Refused without a flag
// raised instead of dividing by zero.
using JerkShortCruiseNoRamp = testing_support::FpCleanTest;

TEST_F(JerkShortCruiseNoRamp, OppositeBoundaryVelocitiesAreRefusedWithoutAFlag) {
  testing_probe::Probe<LawIntJrk> sut;
  configure(sut, make(-1500.0, 0.0, 1500.0, 0.0, 0.5, 1500.0, 10.0, 10.0, 100.0, 100.0));
  EXPECT_EQ(sut.initNF(), K_FML_E_CHECK_LIMIT_UNREACHABLE);
  double range = 0.0;
  EXPECT_EQ(sut.getGainX(&range), K_FML_E_FAIL);
}

}  // namespace
}  // namespace motion::flexprofile

namespace motion::flexprofile {
namespace {

// Velocities so large that the rescaled accelerations would overflow: the
// cam would hold infinite boundary values and an infinite stroke. Refused
// instead, without a flag raised, and nothing is evaluated.
using VelocityCamOverflow = testing_support::FpCleanTest;

TEST_F(VelocityCamOverflow, AStrokeOrBoundaryThatWouldOverflowIsRefused) {
  struct Cam {
    const char* name;
    std::function<std::unique_ptr<Law>()> make;
  };
  const Cam cams[] = {{"VCam", maker<LawVCam>()},
                      {"VCam2a", maker<LawVCam2a>()},
                      {"VCam2b", maker<LawVCam2b>()},
                      {"ACam", maker<LawACam>()}};
  for (const Cam& c : cams) {
    auto law = c.make();
    law->setGainX(1.0);
    law->setGainY(1.0);
    law->setBoundaryLeft(1e200, 1.0, 0.0);
    law->setBoundaryRight(1e200, 1.0, 0.0);
    double gain = 0.0;
    EXPECT_EQ(law->getGainY(&gain), K_FML_E_FAIL) << c.name;
    EXPECT_TRUE(std::isfinite(gain)) << c.name;
    double out = 42.0;
    EXPECT_TRUE(FML_FAILED(law->calculate(0, 0.5, &out))) << c.name;
    EXPECT_EQ(out, 42.0) << c.name;
  }
}

}  // namespace
}  // namespace motion::flexprofile

namespace motion::flexprofile {
namespace {

// Both boundary velocities so fast that the inverse quintic starts with a
// slope of about 1e-300: a Newton step from just outside the segment lands
// near 1e296, where the next evaluation of the quintic overflows (the three
// steps taken as they come raise the overflow flag and answer infinity).
// The inversion stops before such a step; the values stay finite and no
// flag is raised.
using InverseQuinticOverflow = testing_support::FpCleanTest;

TEST_F(InverseQuinticOverflow, NewtonStepsThatWouldOverflowAreLeftOut) {
  LawBBpoly5Osc law;
  law.setBoundaryLeft(1e300, 0.0, 0.0);
  law.setBoundaryRight(1e300, 0.0, 0.0);
  ASSERT_EQ(law.init(), K_FML_S_OK);
  for (const double x : {0.0, 0.5, 1.0}) {
    for (FML_Derivation d = 0; d <= 3; ++d) {
      EXPECT_TRUE(std::isfinite(law.calculateNF(d, x))) << "d " << d << " at " << x;
    }
  }
  ASSERT_EQ(std::fetestexcept(FE_OVERFLOW | FE_INVALID | FE_DIVBYZERO), 0) << "the law raised a flag";
  // The literal steps from x = 0 towards -0.0001 (the lower sample of the
  // velocity): t1 = 0.0001 / 1e-300 overflows the quintic at once.
  const double q1 = 1.0 / 1e300;
  const double t1 = -(0.0 - -0.0001) / q1;
  EXPECT_FALSE(std::isfinite(6.0 * t1 * t1 * t1 * t1 * t1));
  std::feclearexcept(FE_ALL_EXCEPT);
}

}  // namespace
}  // namespace motion::flexprofile

// Real-unit coefficients divide by the slave range and by powers of the
// master range: a slave range of 0 would divide the offset by zero, and the
// powers of a large or small master range overflow or vanish. The quintic's
// coefficients stay finite and no flag is raised.
namespace motion::flexprofile {
namespace {

using RealCoefficientsGuard = testing_support::FpCleanTest;

TEST_F(RealCoefficientsGuard, ExtremeRangesGiveFiniteCoefficientsWithoutAFlag) {
  struct Case {
    const char* what;
    double gainX;
    double gainY;
    double offsetY;
    double first;  // the slave offset as written out
  };
  for (const Case& c : {Case{"a slave range of zero", 2.0, 0.0, 6.0, 6.0},
                        Case{"a master range whose powers overflow", 1e100, 1.0, 0.0, 0.0},
                        Case{"a master range whose powers vanish", 1e-100, 1.0, 0.0, 0.0}}) {
    LawPoly5 law;
    ASSERT_EQ(law.setGainX(c.gainX), K_FML_S_OK) << c.what;
    ASSERT_EQ(law.setGainY(c.gainY), K_FML_S_OK) << c.what;
    ASSERT_EQ(law.setOffsetY(c.offsetY), K_FML_S_OK) << c.what;
    double out[6] = {};
    unsigned count = 0;
    ASSERT_EQ(law.getCoefficients(out, 6, &count, 0), K_FML_S_OK) << c.what;
    EXPECT_EQ(count, 6u) << c.what;
    EXPECT_EQ(out[0], c.first) << c.what;
    for (unsigned k = 0; k < 6; ++k) EXPECT_TRUE(std::isfinite(out[k])) << c.what << " " << k;
    ASSERT_EQ(std::fetestexcept(FE_OVERFLOW | FE_INVALID | FE_DIVBYZERO), 0) << c.what << ": a flag was raised";
    std::feclearexcept(FE_ALL_EXCEPT);
  }
}


// The characteristic values are taken from the coefficients: a law changed
// since its last initialisation is brought up to date first, else they
// would describe the law as it was.
TEST(PolynomialCharacteristics, AChangedLawIsDescribedAsItIsNow) {
  LawPoly3 law;
  ASSERT_EQ(law.init(), K_FML_S_OK);
  ASSERT_EQ(law.precalcCharacteristic(), K_FML_S_OK);
  double vMax = 0.0;
  ASSERT_EQ(law.getCharacteristicNF(0, &vMax), K_FML_S_OK);
  EXPECT_NEAR(vMax, 1.5, 1e-9) << "3x^2 - 2x^3";
  // Boundary velocities of 1: the straight line y = x.
  ASSERT_EQ(law.setBoundaryLeft(1.0, 0.0, 0.0), K_FML_S_OK);
  ASSERT_EQ(law.setBoundaryRight(1.0, 0.0, 0.0), K_FML_S_OK);
  ASSERT_EQ(law.precalcCharacteristic(), K_FML_S_OK);
  ASSERT_EQ(law.getCharacteristicNF(0, &vMax), K_FML_S_OK);
  EXPECT_NEAR(vMax, 1.0, 1e-9);
  double aMax = 1.0;
  ASSERT_EQ(law.getCharacteristicNF(1, &aMax), K_FML_S_OK);
  EXPECT_NEAR(aMax, 0.0, 1e-9);
}

}  // namespace
}  // namespace motion::flexprofile
