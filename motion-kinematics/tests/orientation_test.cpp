// Orientation value classes: coordinate checks, conversions between the
// representations and the nine Euler conventions with their singular cases.

#include <cmath>
#include <limits>
#include <random>

#include <gtest/gtest.h>

#include "fe_guard.h"
#include "motion/core/orientation/axis_angle.h"
#include "motion/core/orientation/euler_angle.h"
#include "motion/core/orientation/orientation.h"
#include "motion/core/orientation/pose.h"
#include "motion/core/orientation/rotation_matrix.h"
#include "motion/core/orientation/translation.h"
#include "motion/core/orientation/unit_quaternion.h"

namespace motion::core::orientation {

// Stands outside the unnamed namespace, so it belongs to motion::core::orientation itself, where a
// class can name it as a friend. The tests here read a translation's components through it.
struct TranslationTestAccess {
  static Eigen::Vector3d vector(Translation const& t) { return t.getVector(); }
};

// Both functions hand out references into the pose, so the pose must outlive them; the test keeps
// it in a named local for that reason.
struct PoseTestAccess {
  static Position const& position(Pose const& p) { return p.getPosition(); }
  static Orientation const& orientation(Pose const& p) { return p.getOrientation(); }
};

namespace {

using motion::kinematics::test::FeGuardTest;

constexpr std::uint32_t OK = 0x00170000u;
constexpr std::uint32_t REFUSED = 0xF0170010u;
constexpr double NAN_D = std::numeric_limits<double>::quiet_NaN();
constexpr double INF_D = std::numeric_limits<double>::infinity();

// Eigen's AngleAxisd takes radians while the tests speak in degrees. The quaternion holds the half
// angle: rotZ(90) has w and z of about 0.7071.
Eigen::Quaterniond rotZ(double deg) {
  return Eigen::Quaterniond(Eigen::AngleAxisd(deg * M_PI / 180.0, Eigen::Vector3d::UnitZ()));
}

// Uses EXPECT because gtest's ASSERT macros need a function returning void. After a refused
// quaternion the failure is recorded and the caller goes on with the default orientation.
Orientation orientationOf(Eigen::Quaterniond const& q) {
  Orientation o;
  EXPECT_EQ(o.initFromQuaternion(q), OK);
  return o;
}

class OrientationTest : public FeGuardTest {};

// The conventions' table as it stands: axes, singular middle angles and the
// representation code of each.
struct ConventionRow {
  std::uint32_t axis1, axis2, axis3;
  // Middle angles at which the outer axes fall together. At the first, just the sum of the outer
  // angles counts, at the second just their difference: XYZ_E {10, -90, 30} equals {5, -90, 35},
  // and {10, 90, 30} equals {5, 90, 25}.
  double sumSingularity, diffSingularity;
  bool extrinsic;
  cmd::OriRepresentation repr;
};
// Indexed by the numeric value of the convention, so the rows must stay in the order of the
// enumeration. The code in the last column is not the index plus one: index 1 has 3 and index 4
// has 2. A row left out would compile and be filled with zeros.
constexpr ConventionRow CONVENTIONS[EULER_CONVENTION_COUNT] = {
    {2, 1, 2, 0.0, 180.0, false, 1},  {0, 1, 2, 90.0, -90.0, false, 3}, {1, 0, 2, -90.0, 90.0, false, 4},
    {0, 1, 2, -90.0, 90.0, true, 5},  {2, 0, 2, 0.0, 180.0, false, 2},  {2, 1, 0, 90.0, -90.0, true, 6},
    {2, 0, 1, -90.0, 90.0, true, 7},  {2, 0, 2, 0.0, 180.0, true, 8},   {2, 1, 2, 0.0, 180.0, true, 9},
};
// Does not check the index, so the convention must lie inside the table. The pointer refers to the
// constant table and stays valid for the whole run.
ConventionRow const* getConventionMetaData(EulerConvention c) { return &CONVENTIONS[static_cast<std::uint32_t>(c)]; }
cmd::OriRepresentation getEulerConvOriRepr(EulerConvention c) { return CONVENTIONS[static_cast<std::uint32_t>(c)].repr; }

// The orientation of Euler angles, through the value classes.
Eigen::Quaterniond quaternionOf(EulerConvention c, Eigen::Vector3d const& angles) {
  EulerAngles e;
  EXPECT_EQ(e.initFromVector(c, angles), OK);
  return e.toOrientation().getQuaternion();
}

// Euler angles of q in convention c nearest to the reference angles.
Eigen::Vector3d anglesOf(EulerConvention c, Eigen::Quaterniond const& q, Eigen::Vector3d const& reference) {
  OriHints h;
  // The hints count just when their code belongs to the requested convention; with another code
  // the three reference angles would be ignored.
  h.repr = getEulerConvOriRepr(c);
  h.ref1 = reference[0];
  h.ref2 = reference[1];
  h.ref3 = reference[2];
  return EulerAngles::fromOrientation(c, orientationOf(q), h).getAngles();
}

// Orientation takes a quaternion shorter than 1 and stores it without normalising, so w reads back
// as 0.5. UnitQuaternion refuses both the short and the long one. A refused call leaves the
// earlier value: 0.5 in the first object, the default 1.0 in the second.
TEST_F(OrientationTest, InitFromQuaternionAcceptsShortAndRefusesLongQuaternion) {
  Orientation sut;
  EXPECT_EQ(sut.initFromQuaternion(Eigen::Quaterniond(0.5, 0, 0, 0)), OK);
  EXPECT_EQ(sut.getQuaternion().w(), 0.5);
  EXPECT_EQ(sut.initFromQuaternion(Eigen::Quaterniond(1.0001, 0, 0, 0)), REFUSED);
  EXPECT_EQ(sut.getQuaternion().w(), 0.5);

  UnitQuaternion unit;
  EXPECT_EQ(unit.initFromQuaternion(Eigen::Quaterniond(0.5, 0, 0, 0)), REFUSED);
  EXPECT_EQ(unit.initFromQuaternion(Eigen::Quaterniond(1.0001, 0, 0, 0)), REFUSED);
  EXPECT_EQ(unit.getQuaternion().w(), 1.0);
}

TEST_F(OrientationTest, InitWithNonFiniteOrHugeValueIsRefusedAndKeepsObject) {
  struct Case {
    double a;
    double b;
  };
  // Each pair goes into two neighbouring components. The last two lie just beyond the coordinate
  // limit of 1e15, which itself is still accepted, as the check after the loop shows.
  Case const cases[] = {{NAN_D, 0.0}, {INF_D, 0.0}, {-INF_D, 0.0}, {0.0, 1.1e15}, {0.0, -1.1e15}};
  for (auto const& c : cases) {
    // The objects are created anew for each case, so the values read after a refusal must be the
    // defaults: w of 1 for the quaternions and zero Euler angles.
    Orientation o;
    EXPECT_EQ(o.initFromQuaternion(Eigen::Quaterniond(1.0, c.a, c.b, 0.0)), REFUSED);
    EXPECT_EQ(o.getQuaternion().w(), 1.0);
    UnitQuaternion u;
    EXPECT_EQ(u.initFromScalars(1.0, c.a, c.b, 0.0), REFUSED);
    // The norm test alone lets a NaN through.
    EXPECT_EQ(u.initFromQuaternion(Eigen::Quaterniond(1.0, c.a, c.b, 0.0)), REFUSED);
    EXPECT_EQ(u.getQuaternion().w(), 1.0);
    EulerAngles e;
    EXPECT_EQ(e.initFromEulerAngles(EulerConvention::ZYX_E, c.a, c.b, 1.0), REFUSED);
    EXPECT_EQ(e.getAngles().squaredNorm(), 0.0);
    AxisAngle aa;
    EXPECT_EQ(aa.initFromScalars(c.a, c.b, 1.0, 10.0), REFUSED);
    Translation t;
    EXPECT_EQ(t.initFromScalars(c.a, c.b, 1.0), REFUSED);
    Position p;
    EXPECT_EQ(p.initFromScalars(c.a, c.b, 1.0), REFUSED);
  }
  Position p;
  EXPECT_EQ(p.initFromScalars(1e15, -1e15, 0.0), OK);
}

// Negating all four coefficients gives the same rotation, so the comparison must not depend on the
// sign. One degree more must still be told apart, or ignoring the sign could hide a real
// difference.
TEST_F(OrientationTest, QuaternionAndItsNegativeCompareEqual) {
  Orientation const a = orientationOf(rotZ(30));
  EXPECT_TRUE(a.isApprox(Eigen::Quaterniond(-a.getQuaternion().coeffs()), 1e-12));
  EXPECT_FALSE(a.isApprox(rotZ(31), 1e-6));
}

// All angles are in degrees: the set that makes the orientation, the reference for the way back,
// and the solution expected from it.
struct EulerCase {
  EulerConvention conv;
  Eigen::Vector3d angles;
  Eigen::Vector3d reference;
  Eigen::Vector3d expected;
};

class EulerReferenceTest : public FeGuardTest, public ::testing::WithParamInterface<EulerCase> {};

// Goes from angles to a quaternion and back. The quaternion no longer tells which of the
// equivalent angle sets it came from, so the reference alone settles the result.
TEST_P(EulerReferenceTest, ConvertedBackWithReferenceGivesExpectedSolution) {
  EulerCase const& c = GetParam();
  Eigen::Vector3d const out = anglesOf(c.conv, quaternionOf(c.conv, c.angles), c.reference);
  for (int i = 0; i < 3; ++i) {
    EXPECT_NEAR(out[i], c.expected[i], 1e-6) << "angle " << i;
  }
}

// A rotation has two solutions: {10, 20, 30} in ZYX_E is also {-170, 160, -150}. The middle angle
// decides: reference 170 is 10 from 160 but 150 from 20, and at 90, a tie of 70 each, the second
// is expected. Outer angles then move by whole turns towards the reference, so 10 becomes 370 near
// 360. In the singular rows the first angle comes from the reference and the third makes up the
// rest: sum 0 with first angle 30 gives -30, whatever the third reference says.
INSTANTIATE_TEST_SUITE_P(
    ReferenceValues, EulerReferenceTest,
    ::testing::Values(
        EulerCase{EulerConvention::ZYX_E, {10, 20, 30}, {0, 0, 0}, {10, 20, 30}},
        EulerCase{EulerConvention::ZYX_E, {10, 20, 30}, {0, 170, 0}, {-170, 160, -150}},
        EulerCase{EulerConvention::ZYX_E, {10, 20, 30}, {0, 90, 0}, {-170, 160, -150}},
        EulerCase{EulerConvention::ZYX_E, {10, 20, 30}, {360, 0, 0}, {370, 20, 30}},
        EulerCase{EulerConvention::ZYZ_I, {10, 20, 30}, {0, 0, 0}, {-170, -20, -150}},
        EulerCase{EulerConvention::ZYZ_I, {10, 20, 30}, {0, 20, 0}, {10, 20, 30}},
        EulerCase{EulerConvention::ZYZ_I, {0, 0, 0}, {30, 0, 40}, {30, 0, -30}},
        EulerCase{EulerConvention::XYZ_E, {10, -90, 30}, {5, 0, 0}, {5, -90, 35}},
        EulerCase{EulerConvention::XYZ_E, {10, 90, 30}, {5, 0, 0}, {5, 90, 25}},
        EulerCase{EulerConvention::XYZ_E, {180, 20, 30}, {0, 0, 0}, {-180, 20, 30}}));

TEST_F(OrientationTest, EulerZeroAnglesInZYZIGiveIdentity) {
  EulerAngles e;
  ASSERT_EQ(e.initFromEulerAngles(EulerConvention::ZYZ_I, 0, 0, 0), OK);
  EXPECT_TRUE(e.toOrientation().isApprox(Eigen::Quaterniond::Identity(), 1e-15));
}

// Round trips in every convention: random angles away from the singular
// middle angles come back unchanged when the reference is the angle set itself.
TEST_F(OrientationTest, EulerRoundTripInAllNineConventionsReproducesAngles) {
  // The fixed seed makes a failure repeatable with the same standard library.
  std::mt19937 rng(20261219);
  // Stops short of 180, where a half turn has two equally near values and can come back with the
  // other sign.
  std::uniform_real_distribution<double> outer(-179.0, 179.0);
  for (std::uint32_t ci = 0; ci < EULER_CONVENTION_COUNT; ++ci) {
    auto const conv = static_cast<EulerConvention>(ci);
    ConventionRow const* meta = getConventionMetaData(conv);
    ASSERT_NE(meta, nullptr);
    bool const proper = meta->axis1 == meta->axis3;
    // With equal outer axes the singular middle angles are 0 and 180, otherwise -90 and 90. The
    // range keeps one degree away from them, because there the outer angles could not be recovered
    // separately.
    std::uniform_real_distribution<double> middle(proper ? 1.0 : -89.0, proper ? 179.0 : 89.0);
    for (int n = 0; n < 200; ++n) {
      Eigen::Vector3d const angles(outer(rng), middle(rng), outer(rng));
      EulerAngles e;
      ASSERT_EQ(e.initFromVector(conv, angles), OK);
      auto const [ori, hints] = e.toOrientationWithHints();
      EXPECT_EQ(hints.repr, getEulerConvOriRepr(conv));
      EulerAngles const back = EulerAngles::fromOrientation(conv, ori, hints);
      // Equal conventions are part of the comparison.
      EXPECT_TRUE(back.isApprox(e, 1e-7))
          << "convention " << ci << " angles " << angles.transpose() << " back " << back.getAngles().transpose();
      // Whatever reference is used, the angles describe the same rotation.
      EulerAngles const plain = EulerAngles::fromOrientation(conv, ori);
      // Without hints the other solution may come back, as {-170, -20, -150} does for {10, 20, 30}
      // in ZYZ_I with a zero reference. Hence the rotation is compared here and not the angles.
      EXPECT_TRUE(plain.toOrientation().isApprox(ori, 1e-9)) << "convention " << ci;
    }
  }
}

// At the singular middle angles the first angle follows the reference and
// the rotation stays the same.
TEST_F(OrientationTest, EulerSingularMiddleAngleInAllConventionsKeepsRotationAndReferenceFirstAngle) {
  for (std::uint32_t ci = 0; ci < EULER_CONVENTION_COUNT; ++ci) {
    auto const conv = static_cast<EulerConvention>(ci);
    ConventionRow const* meta = getConventionMetaData(conv);
    for (double singular : {meta->sumSingularity, meta->diffSingularity}) {
      // With first angle 12 from the reference, the third has to absorb the change: at the sum
      // singularity 25 + 40 = 65 leaves 53, at the other 40 - 25 = 15 leaves 27. The rotation
      // check at the end of the loop covers this third angle.
      Eigen::Vector3d const angles(25.0, singular, 40.0);
      Eigen::Quaterniond const q = quaternionOf(conv, angles);
      Eigen::Vector3d const reference(12.0, singular, 0.0);
      Eigen::Vector3d const out = anglesOf(conv, q, reference);
      EXPECT_NEAR(out[0], 12.0, 1e-6) << "convention " << ci << " singular " << singular;
      // The remainder removes whole turns, so -180 is as good as 180 for the middle angle.
      EXPECT_NEAR(std::remainder(out[1] - singular, 360.0), 0.0, 1e-6);
      Eigen::Quaterniond const back = quaternionOf(conv, out);
      EXPECT_TRUE(orientationOf(q).isApprox(back, 1e-9))
          << "convention " << ci << " singular " << singular << " out " << out.transpose();
    }
  }
}

// Turning about the moving X, Y, Z axes by 10, 20, 30 is the same product as turning about the
// fixed Z, Y, X axes by 30, 20, 10. The angles must be reversed together with the axes.
TEST_F(OrientationTest, EulerIntrinsicEqualsReversedExtrinsic) {
  Eigen::Quaterniond const qi = quaternionOf(EulerConvention::XYZ_I, {10, 20, 30});
  Eigen::Quaterniond const qe = quaternionOf(EulerConvention::ZYX_E, {30, 20, 10});
  EXPECT_TRUE(orientationOf(qi).isApprox(qe, 1e-12));
}

TEST_F(OrientationTest, EulerConventionOutsideTableIsRefusedWithoutThrowing) {
  auto const bad = static_cast<EulerConvention>(9);
  EulerAngles e;
  EXPECT_EQ(e.initFromEulerAngles(bad, 1, 2, 3), REFUSED);
  EXPECT_EQ(e.initFromVector(bad, {1, 2, 3}), REFUSED);
  // A real turn, so zero angles in the results below must come from the default and cannot be the
  // converted orientation.
  Orientation const turned = orientationOf(rotZ(40));
  OriHints h;
  h.repr = 9;
  for (EulerAngles const& f : {EulerAngles::fromOrientation(bad, turned), EulerAngles::fromOrientation(bad, turned, h),
                               EulerAngles::fromOrientations(bad, Orientation(), turned)}) {
    // The default: convention 0 and zero angles.
    EXPECT_TRUE(f.isApprox(EulerAngles(), 0));
    // Compared exactly and separately from isApprox, so the zero angles do not rest on that method
    // alone.
    EXPECT_EQ(f.getAngles(), Eigen::Vector3d::Zero());
  }
}

// Hints come with commands: a reference angle that is not a number or lies
// beyond the coordinate range counts as 0, so the angles still describe the
// orientation (taken as given, they would fail the check and give zero angles).
TEST_F(OrientationTest, EulerReferenceOutsideTheCoordinateRangeCountsAsZero) {
  Eigen::Quaterniond const q = quaternionOf(EulerConvention::ZYX_E, {10, 20, 30});
  for (double bad : {NAN_D, INF_D, 1e16, -2e15}) {
    Eigen::Vector3d const out = anglesOf(EulerConvention::ZYX_E, q, {bad, 0, 0});
    EXPECT_NEAR(out[0], 10.0, 1e-9) << bad;
    EXPECT_NEAR(out[1], 20.0, 1e-9) << bad;
    EXPECT_NEAR(out[2], 30.0, 1e-9) << bad;
    Eigen::Vector3d const mid = anglesOf(EulerConvention::ZYX_E, q, {0, bad, 0});
    EXPECT_TRUE(orientationOf(quaternionOf(EulerConvention::ZYX_E, mid)).isApprox(q, 1e-9)) << bad;
  }
}

// This is no comparison of rotations: 360 and 0 in the first angle turn alike but differ as
// numbers, and equal zeros in another convention differ too. Tolerance 0 must still accept
// identical values.
TEST_F(OrientationTest, EulerIsApproxComparesNumbersAndConvention) {
  EulerAngles a;
  EulerAngles b;
  ASSERT_EQ(a.initFromEulerAngles(EulerConvention::ZYZ_I, 0, 0, 0), OK);
  ASSERT_EQ(b.initFromEulerAngles(EulerConvention::ZYZ_I, 360, 0, 0), OK);
  EXPECT_FALSE(a.isApprox(b, 1e-6));
  ASSERT_EQ(b.initFromEulerAngles(EulerConvention::XYZ_E, 0, 0, 0), OK);
  EXPECT_FALSE(a.isApprox(b, 1e-6));
  ASSERT_EQ(b.initFromEulerAngles(EulerConvention::ZYZ_I, 0, 0, 0), OK);
  EXPECT_TRUE(a.isApprox(b, 0.0));
}

TEST_F(OrientationTest, HintsOfOtherConventionAreIgnored) {
  EulerAngles e;
  ASSERT_EQ(e.initFromEulerAngles(EulerConvention::ZYX_E, 10, 20, 30), OK);
  OriHints h;
  h.repr = getEulerConvOriRepr(EulerConvention::ZYZ_I);
  // If these hints were used, a middle reference of 170 would select {-170, 160, -150}. Getting
  // {10, 20, 30} back shows that the foreign code switched them off.
  h.ref2 = 170;
  EulerAngles const back = EulerAngles::fromOrientation(EulerConvention::ZYX_E, e.toOrientation(), h);
  EXPECT_TRUE(back.isApprox(e, 1e-7));
}

// For each representation the rotation from a to b, applied to a, must give b. The two axes are
// not parallel, so the rotations do not commute and a swapped factor would show.
TEST_F(OrientationTest, FromOrientationsAppliedToFirstGivesSecond) {
  Orientation const a = orientationOf(Eigen::Quaterniond(Eigen::AngleAxisd(0.3, Eigen::Vector3d(1, 2, 3).normalized())));
  Orientation const b = orientationOf(Eigen::Quaterniond(Eigen::AngleAxisd(-1.1, Eigen::Vector3d(0, 1, -1).normalized())));
  EXPECT_TRUE(UnitQuaternion::fromOrientations(a, b).applyToOrientation(a).isApprox(b, 1e-12));
  EXPECT_TRUE(AxisAngle::fromOrientations(a, b).applyToOrientation(a).isApprox(b, 1e-12));
  EXPECT_TRUE(RotationMatrix::fromOrientations(a, b).applyToOrientation(a).isApprox(b, 1e-12));
  for (std::uint32_t ci = 0; ci < EULER_CONVENTION_COUNT; ++ci) {
    auto const conv = static_cast<EulerConvention>(ci);
    EXPECT_TRUE(EulerAngles::fromOrientations(conv, a, b).applyToOrientation(a).isApprox(b, 1e-9)) << ci;
  }
}

// A zero axis has no direction to normalise. It is accepted, and the 45 degrees have no effect,
// both in the conversion and when applied.
TEST_F(OrientationTest, AxisAngleWithZeroAxisGivesIdentity) {
  AxisAngle sut;
  ASSERT_EQ(sut.initFromScalars(0, 0, 0, 45), OK);
  EXPECT_TRUE(sut.toOrientation().isApprox(Eigen::Quaterniond::Identity(), 0));
  EXPECT_TRUE(sut.applyToOrientation(Orientation()).isApprox(Eigen::Quaterniond::Identity(), 0));
}

// Values that are not finite give the quaternion of NaNs the formula gives,
// and raise no floating-point exception; a zero axis is the identity whatever
// the angle.
TEST_F(OrientationTest, AxisAngleConversionOfValuesThatAreNotFiniteGivesNaNs) {
  struct Case {
    Eigen::Vector3d axis;
    double angle;
    bool identity;
  };
  Case const cases[] = {{{NAN_D, 0, 1}, 30, false},
                        {{0, INF_D, 0}, 30, false},
                        {{0, 0, 1}, NAN_D, false},
                        {{0, 0, 1}, -INF_D, false},
                        {{0, 0, 0}, NAN_D, true},
                        {{0, 0, 0}, INF_D, true}};
  // The values go in as arguments of the conversion because initFromScalars would refuse them; the
  // object itself stays at its default.
  AxisAngle const sut;
  for (auto const& c : cases) {
    // Starts as neither identity nor NaN, so a conversion that left q unwritten would fail in both
    // kinds of case.
    Eigen::Quaterniond q = rotZ(10);
    EXPECT_EQ(sut.convertAxisAngleToQuaternion(c.axis, c.angle, q), OK);
    for (int i = 0; i < 4; ++i) {
      if (c.identity) {
        EXPECT_EQ(q.coeffs()[i], Eigen::Quaterniond::Identity().coeffs()[i]) << c.axis.transpose();
      } else {
        EXPECT_TRUE(std::isnan(q.coeffs()[i])) << c.axis.transpose() << " " << c.angle;
      }
    }
  }
}

// Both signs mean no rotation, where the axis is undetermined; X is the agreed one. Twice the arc
// cosine of w would give 360 degrees for -1, but exactly 0 is expected.
TEST_F(OrientationTest, AxisAngleFromIdentityAndNegativeIdentityHasZeroAngle) {
  for (double w : {1.0, -1.0}) {
    AxisAngle sut;
    ASSERT_EQ(sut.initFromQuaternion(Eigen::Quaterniond(w, 0, 0, 0)), OK);
    EXPECT_EQ(sut.getAxis(), Eigen::Vector3d(1, 0, 0));
    EXPECT_EQ(sut.getAngle(), 0.0);
  }
}

// Negated, w and z are both about -0.7071, which read directly means 270 degrees about -Z. The
// expected result is the equal but shorter 90 degrees about +Z.
TEST_F(OrientationTest, AxisAngleOfNegatedQuaternionTakesShorterRotation) {
  AxisAngle sut;
  ASSERT_EQ(sut.initFromQuaternion(Eigen::Quaterniond(-rotZ(90).coeffs())), OK);
  EXPECT_NEAR(sut.getAngle(), 90.0, 1e-12);
  EXPECT_NEAR(sut.getAxis().z(), 1.0, 1e-12);
}

// The compared quantity is the unit axis times the angle. With angle 0 the axis does not matter,
// and an axis of length 3 equals one of length 1. A full turn has length 360 against 0 and is
// different, though it rotates nothing.
TEST_F(OrientationTest, AxisAngleIsApproxComparesRotationVectors) {
  AxisAngle a;
  AxisAngle b;
  ASSERT_EQ(a.initFromScalars(1, 0, 0, 0), OK);
  ASSERT_EQ(b.initFromScalars(0, 1, 0, 0), OK);
  EXPECT_TRUE(a.isApprox(b, 0));
  ASSERT_EQ(b.initFromScalars(2, 0, 0, 360), OK);
  EXPECT_FALSE(a.isApprox(b, 1e-6));
  ASSERT_EQ(a.initFromScalars(0, 0, 3, 45), OK);
  ASSERT_EQ(b.initFromScalars(0, 0, 1, 45), OK);
  EXPECT_TRUE(a.isApprox(b, 1e-12));
}

TEST_F(OrientationTest, RotationMatrixAboutZAcceptedAndMirrorRefused) {
  // Row by row: the second element is coefficient (0, 1). Read by columns, the same numbers would
  // turn by -90 degrees.
  double const rz90[9] = {0, -1, 0, 1, 0, 0, 0, 0, 1};
  RotationMatrix sut;
  ASSERT_EQ(sut.initFromArray(rz90), OK);
  EXPECT_EQ(sut.getCoeff(0, 1), -1.0);
  EXPECT_TRUE(sut.toOrientation().isApprox(rotZ(90), 1e-12));
  // Its columns are orthonormal, but the determinant is -1, so testing orthonormality alone would
  // let it pass.
  double const mirror[9] = {1, 0, 0, 0, 1, 0, 0, 0, -1};
  EXPECT_EQ(sut.initFromArray(mirror), REFUSED);
  EXPECT_EQ(sut.getCoeff(0, 1), -1.0);
  EXPECT_EQ(sut.initFromScalars(NAN_D, 0, 0, 0, 1, 0, 0, 0, 1), REFUSED);
  // The reverse case: the determinant is 1, but the first and last columns do not have unit
  // length.
  EXPECT_EQ(sut.initFromScalars(1.001, 0, 0, 0, 1, 0, 0, 0, 1 / 1.001), REFUSED);
  // No array at all is refused, not read.
  EXPECT_EQ(sut.initFromArray(nullptr), REFUSED);
  // The cast selects the array overload. Even the wide tolerance of 1.0 must not make a null array
  // count as equal.
  EXPECT_FALSE(sut.isApprox(static_cast<double const*>(nullptr), 1.0));
  EXPECT_EQ(sut.getCoeff(0, 1), -1.0);
}

// The trace is positive for rotZ(10) and negative for the others, whose largest diagonal element
// is in turn z, x and y. The last, a half turn about (1, 1, 0), has x and y tied and w practically
// 0.
TEST_F(OrientationTest, RotationMatrixToQuaternionCoversAllTraceBranches) {
  Eigen::Quaterniond const qs[] = {
      rotZ(10), rotZ(179),
      Eigen::Quaterniond(Eigen::AngleAxisd(3.0, Eigen::Vector3d::UnitX())),
      Eigen::Quaterniond(Eigen::AngleAxisd(3.0, Eigen::Vector3d::UnitY())),
      Eigen::Quaterniond(Eigen::AngleAxisd(M_PI, Eigen::Vector3d(1, 1, 0).normalized()))};
  for (auto const& q : qs) {
    Orientation const o = orientationOf(q);
    RotationMatrix const m = RotationMatrix::fromOrientation(o);
    EXPECT_TRUE(m.toOrientation().isApprox(o, 1e-12));
    EXPECT_TRUE(m.isApprox(q.toRotationMatrix(), 1e-12));
  }
}

TEST_F(OrientationTest, TranslationConvertIntoRotatedFrame) {
  Translation t;
  ASSERT_EQ(t.initFromScalars(1, 0, 0), OK);
  // The vector stays the same and is expressed in another frame: seen from axes turned by 90
  // degrees about Z, the old X direction is -Y.
  Translation const r = t.convert(Orientation(), orientationOf(rotZ(90)));
  EXPECT_NEAR(TranslationTestAccess::vector(r).x(), 0.0, 1e-15);
  EXPECT_NEAR(TranslationTestAccess::vector(r).y(), -1.0, 1e-15);
  EXPECT_NEAR(TranslationTestAccess::vector(r).z(), 0.0, 1e-15);
}

TEST_F(OrientationTest, TranslationBetweenPositionsAndBack) {
  Position p1;
  Position p2;
  ASSERT_EQ(p1.initFromScalars(1, 2, 3), OK);
  ASSERT_EQ(p2.initFromScalars(-4, 5, 0.5), OK);
  Translation const t = Translation::fromPositions(p1, p2);
  EXPECT_TRUE(t.applyToPosition(p1).isApprox(p2, 1e-12));
  Translation same;
  ASSERT_EQ(same.initFromScalars(-5, 3, -2.5), OK);
  // Second minus first position gives {-5, 3, -2.5}. All these numbers are exact in binary, so
  // tolerance 0 is fair.
  EXPECT_TRUE(t.isApprox(same, 0));
  Pose const pose(p2, orientationOf(rotZ(5)));
  EXPECT_TRUE(PoseTestAccess::position(pose).isApprox(p2, 0));
  EXPECT_TRUE(PoseTestAccess::orientation(pose).isApprox(orientationOf(rotZ(5)), 0));
}

}  // namespace
}  // namespace motion::core::orientation
