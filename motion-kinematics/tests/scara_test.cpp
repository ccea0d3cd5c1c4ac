// SCARA transformation: reference values, both elbow configurations,
// round trips, descriptions and the refusal of invalid geometry and input.

#include <cmath>
#include <limits>
#include <random>

#include <gtest/gtest.h>

#include "fe_guard.h"
#include "motion/core/diag_collector.h"
#include "motion/core/joint_trafo/scara.h"

namespace motion::core::joint_trafo {
namespace {

using motion::kinematics::test::FeGuardTest;

constexpr double NAN_D = std::numeric_limits<double>::quiet_NaN();
constexpr double INF_D = std::numeric_limits<double>::infinity();
// Positions of the axes in addAxes. paramsOf assigns these indices and jointPose writes the joint
// values at the same ones, so both depend on them; an index has to stay below 16, the number of
// entries in a pose.
constexpr std::uint32_t ROT1 = 0;
constexpr std::uint32_t ROT2 = 1;
constexpr std::uint32_t ROT3 = 2;
constexpr std::uint32_t LIN1 = 3;

// Default robot of the tests. The arms l1 and l2 reach from 0.4 - 0.3 = 0.1 to 0.4 + 0.3 = 0.7 in
// the XY plane, and targets further down are picked to lie inside or outside that ring. The
// heights l3, l4 and l5 sum to 0.55, to which the Lin1 value is added.
struct Geometry {
  double l1 = 0.4;
  double l2 = 0.3;
  double l3 = 0.5;
  double l4 = 0.1;
  double l5 = -0.05;
  // Change of Z per degree of Rot3: 0.01 at 90 degrees lifts the flange by 0.9. paramsOf passes it
  // on for the flange variant only.
  double c = 0.0;
  bool rot3 = true;
  bool lin1 = true;
};

ParamValues paramsOf(Geometry const& g, Scara::Variant v) {
  ParamValues p;
  p.params["geometry"]["l1"] = g.l1;
  p.params["geometry"]["l2"] = g.l2;
  p.params["geometry"]["l3"] = g.l3;
  p.params["geometry"]["l4"] = g.l4;
  p.params["geometry"]["l5"] = g.l5;
  // The base variant does not know this parameter and validateCfg reports it there as unknown, so
  // a Geometry with c set still describes an uncoupled robot for LINEAR_AXIS_BASE.
  if (v == Scara::LINEAR_AXIS_FLANGE) {
    p.params["axes_coupling"]["cRot3Lin1"] = g.c;
  }
  p.axisAssignment["Rot1"] = ROT1;
  p.axisAssignment["Rot2"] = ROT2;
  // An optional axis is switched off by having no entry at all. Index 0 could not stand for
  // "unassigned", since it is the valid index of Rot1.
  if (g.rot3) {
    p.axisAssignment["Rot3"] = ROT3;
  }
  if (g.lin1) {
    p.axisAssignment["Lin1"] = LIN1;
  }
  return p;
}

// Rotations are in degrees. Rot3 and Lin1 are filled in even when the geometry leaves those axes
// out, so their entries then carry values that belong to no assigned axis.
cmd::KinPose jointPose(double r1, double r2, double r3 = 0.0, double lin = 0.0) {
  cmd::KinPose j;
  j.addAxes[ROT1] = r1;
  j.addAxes[ROT2] = r2;
  j.addAxes[ROT3] = r3;
  j.addAxes[LIN1] = lin;
  return j;
}

cmd::KinPose cartPose(double x, double y, double z = 0.0) {
  cmd::KinPose c;
  c.pos = {x, y, z};
  return c;
}

class ScaraTest : public FeGuardTest {
 protected:
  // Replaces the transformation under test, so loops over the variants can call it repeatedly. It
  // leaves local as it is: call reference() afterwards, before a backward transformation that
  // depends on the reference.
  void setUp(Geometry const& g, Scara::Variant v = Scara::LINEAR_AXIS_FLANGE) {
    sut = std::make_unique<Scara>(v);
    ASSERT_EQ(sut->init(paramsOf(g, v)), JNT_TRAFO_OK);
  }
  // Puts the joints into local through cmdInit. bwdTrafo later takes from there which elbow to
  // choose and which turn the rotations should land on. Forward transformations in these tests run
  // without this step.
  void reference(cmd::KinPose const& j) {
    ASSERT_EQ(sut->cmdInit(j.addAxes.data(), {}, local), JNT_TRAFO_OK);
  }
  cmd::KinPose fwd(cmd::KinPose const& j) {
    // The result starts as a copy of the input, so whatever fwdTrafo does not write keeps the
    // value from j, for instance Z when Lin1 is not assigned.
    cmd::KinPose c = j;
    // EXPECT rather than ASSERT, because a fatal assertion can only be used in a function
    // returning void.
    EXPECT_EQ(sut->fwdTrafo(j, c, local), JNT_TRAFO_OK);
    return c;
  }

  std::unique_ptr<Scara> sut;
  CmdLocalData local;
};

TEST_F(ScaraTest, ForwardReferenceValuesWithoutRot3) {
  Geometry g;
  g.rot3 = false;
  setUp(g);
  // With both arms in line and Rot1 at 90 the flange lies at Y = 0.4 + 0.3 = 0.7. Z is 0.5 + 0.1 -
  // 0.05 + 0.2 = 0.75, the heights plus Lin1.
  cmd::KinPose joints = jointPose(90, 0, 0, 0.2);
  cmd::KinPose cart = joints;
  // A value other than identity, so that the check below can tell an untouched orientation from
  // one that was reset.
  cart.ori = Eigen::Quaterniond(0.5, 0.5, 0.5, 0.5);
  ASSERT_EQ(sut->fwdTrafo(joints, cart, local), JNT_TRAFO_OK);
  EXPECT_NEAR(cart.pos.x(), 0.0, 1e-15);
  EXPECT_NEAR(cart.pos.y(), 0.7, 1e-15);
  EXPECT_NEAR(cart.pos.z(), 0.75, 1e-15);
  EXPECT_EQ(cart.ori.w(), 0.5);  // not written
  // cart began as a copy of the joints with 90 and 0.2 in these entries; the zeros show that the
  // forward transformation clears the axes it has consumed.
  EXPECT_EQ(cart.addAxes[ROT1], 0.0);
  EXPECT_EQ(cart.addAxes[LIN1], 0.0);
}

struct ElbowCase {
  // Only its sign matters: 30 selects the solution with positive Rot2, -30 the negative one, and 0
  // counts as positive.
  double refRot2;
  double rot1;
  double rot2;
};

// WithParamInterface adds the parameter to a fixture that already derives from the test base
// class; TestWithParam would bring in that base a second time.
class ScaraElbowTest : public ScaraTest, public ::testing::WithParamInterface<ElbowCase> {};

TEST_P(ScaraElbowTest, BackwardChoosesElbowByReference) {
  Geometry g;
  g.l1 = 0.5;
  g.l2 = 0.5;
  g.rot3 = false;
  g.lin1 = false;
  setUp(g);
  reference(jointPose(0, GetParam().refRot2));
  // Distance 0.5 with two arms of 0.5 makes an equilateral triangle: cos(Rot2) = (0.25 - 0.25 -
  // 0.25) / 0.5 = -0.5, hence Rot2 = 120 or -120. The target direction is 53.1301 degrees, so Rot1
  // is 53.1301 - 60 = -6.8699 or 53.1301 + 60 = 113.1301.
  cmd::KinPose const cart = cartPose(0.3, 0.4, 9.0);
  cmd::KinPose joints = cart;
  ASSERT_EQ(sut->bwdTrafo(cart, joints, local, nullptr), JNT_TRAFO_OK);
  EXPECT_NEAR(joints.addAxes[ROT1], GetParam().rot1, 1e-4);
  EXPECT_NEAR(joints.addAxes[ROT2], GetParam().rot2, 1e-9);
  EXPECT_EQ(joints.pos.z(), 9.0);  // left as it was without Lin1
  EXPECT_EQ(joints.pos.x(), 0.0);
}

INSTANTIATE_TEST_SUITE_P(References, ScaraElbowTest,
                         ::testing::Values(ElbowCase{30, -6.8699, 120}, ElbowCase{-30, 113.1301, -120},
                                           ElbowCase{0, -6.8699, 120}));

TEST_F(ScaraTest, HintInTargetReplacesReference) {
  Geometry g;
  g.l1 = 0.5;
  g.l2 = 0.5;
  g.rot3 = false;
  g.lin1 = false;
  setUp(g);
  reference(jointPose(0, 30));
  cmd::KinPose cart = cartPose(0.3, 0.4);
  // The reference says 30, the target itself -30. Marked as TRAFO_META_HINT, the target's entry
  // wins and the result is -120; by the reference alone it would be 120.
  cart.addAxes[ROT2] = -30;
  cmd::AxisInfo info[16] = {};
  info[ROT2] = cmd::AxisInfo::TRAFO_META_HINT;
  cmd::KinPose joints = cart;
  ASSERT_EQ(sut->bwdTrafo(cart, joints, local, info), JNT_TRAFO_OK);
  EXPECT_NEAR(joints.addAxes[ROT2], -120, 1e-9);
}

struct ReachCase {
  double distance;
  std::uint32_t result;
  // Magnitude only, and compared only when the result is JNT_TRAFO_OK: at 0 and at 180 degrees the
  // two elbow solutions coincide, so the sign carries no information.
  double absRot2;
};

class ScaraReachTest : public ScaraTest, public ::testing::WithParamInterface<ReachCase> {};

TEST_P(ScaraReachTest, TargetAtEdgeOfWorkspace) {
  Geometry g;
  g.l1 = 0.5;
  g.l2 = 0.5;
  g.rot3 = false;
  g.lin1 = false;
  setUp(g);
  reference(jointPose(0, 10));
  cmd::KinPose const cart = cartPose(GetParam().distance, 0.0);
  cmd::KinPose joints = cart;
  // A marker that no solution here produces. If the target is refused it must still be there,
  // which shows that the joints are written only after the reach has been checked.
  joints.addAxes[ROT1] = 77;
  EXPECT_EQ(sut->bwdTrafo(cart, joints, local, nullptr), GetParam().result);
  if (GetParam().result == JNT_TRAFO_OK) {
    EXPECT_NEAR(std::fabs(joints.addAxes[ROT2]), GetParam().absRot2, 1e-12);
  } else {
    EXPECT_EQ(joints.addAxes[ROT1], 77);
    EXPECT_EQ(joints.pos.x(), GetParam().distance);
  }
}

INSTANTIATE_TEST_SUITE_P(Distances, ScaraReachTest,
                         ::testing::Values(ReachCase{1.0 + 1e-11, JNT_TRAFO_OK, 0.0}, ReachCase{1.0, JNT_TRAFO_OK, 0.0},
                                           ReachCase{1.001, JNT_TRAFO_TARGET_UNREACHABLE, 0.0},
                                           ReachCase{0.0, JNT_TRAFO_OK, 180.0}));

TEST_F(ScaraTest, SolutionMovesNextToReferenceTurn) {
  Geometry g;
  g.rot3 = false;
  g.lin1 = false;
  setUp(g);
  // Target of Rot1 = -5, Rot2 = 40.
  cmd::KinPose const cart = fwd(jointPose(-5, 40));
  // The plain solution for Rot1 is -5. Seen from 350 the nearest equal angle is -5 + 360 = 355,
  // only 5 degrees away, so the axis does not spin back by a whole turn.
  reference(jointPose(350, 40));
  cmd::KinPose joints = cart;
  ASSERT_EQ(sut->bwdTrafo(cart, joints, local, nullptr), JNT_TRAFO_OK);
  EXPECT_NEAR(joints.addAxes[ROT1], 355, 1e-9);
  EXPECT_NEAR(joints.addAxes[ROT2], 40, 1e-9);
  // A solution exactly half a turn away lands at reference - 180.
  cmd::KinPose const cart2 = fwd(jointPose(180, 40));
  // 180 and -180 are equally far from 0. The test pins down which one is taken, so a change to the
  // rounding of turns shows up here.
  reference(jointPose(0, 40));
  ASSERT_EQ(sut->bwdTrafo(cart2, joints, local, nullptr), JNT_TRAFO_OK);
  EXPECT_NEAR(joints.addAxes[ROT1], -180, 1e-9);
}

TEST_F(ScaraTest, CouplingRaisesZAndRoundTripRestoresJoints) {
  Geometry g;
  g.c = 0.01;
  setUp(g);
  cmd::KinPose const base = fwd(jointPose(20, 30, 0, 0));
  // Differs from base in Rot3 alone, so the difference in Z is purely the coupling: 0.01 * 90 =
  // 0.9.
  cmd::KinPose const joints = jointPose(20, 30, 90, 0);
  cmd::KinPose const cart = fwd(joints);
  EXPECT_NEAR(cart.pos.z() - base.pos.z(), 0.9, 1e-12);
  reference(joints);
  cmd::KinPose back = cart;
  ASSERT_EQ(sut->bwdTrafo(cart, back, local, nullptr), JNT_TRAFO_OK);
  EXPECT_NEAR(back.addAxes[ROT3], 90, 1e-9);
  // The backward transformation has to find Rot3 first and take its 0.9 off Z before it solves for
  // Lin1; otherwise Lin1 would come out as 0.9 instead of 0.
  EXPECT_NEAR(back.addAxes[LIN1], 0, 1e-12);
  // The Cartesian part of a joint result is reset to identity and zero. Z is included here because
  // Lin1 is assigned and has consumed it.
  EXPECT_EQ(back.ori.w(), 1.0);
  EXPECT_EQ(back.pos, Eigen::Vector3d::Zero());
}

// Property: with the joint values themselves as reference, backward after
// forward returns them (both elbows, stretched and folded elbow avoided).
TEST_F(ScaraTest, BackwardAfterForwardIsIdentityForBothElbows) {
  for (auto variant : {Scara::LINEAR_AXIS_FLANGE, Scara::LINEAR_AXIS_BASE}) {
    Geometry g;
    g.c = 0.02;
    setUp(g, variant);
    std::mt19937 rng(1234);
    std::uniform_real_distribution<double> any(-170.0, 170.0);
    // Kept 5 degrees away from 0 and 180. There the two elbows merge and the sign is lost, and
    // close to them acos turns a small rounding error in its argument into a large error of the
    // angle.
    std::uniform_real_distribution<double> elbow(5.0, 175.0);
    std::uniform_real_distribution<double> lin(-0.3, 0.3);
    for (int n = 0; n < 500; ++n) {
      // Even cases test the positive elbow, odd cases the negative one.
      double const sign = n % 2 == 0 ? 1.0 : -1.0;
      cmd::KinPose const joints = jointPose(any(rng), sign * elbow(rng), any(rng), lin(rng));
      cmd::KinPose const cart = fwd(joints);
      // Using the joints as their own reference settles both ambiguities, the elbow sign and the
      // turn. Rot3 needs the latter too: the flange orientation fixes the sum of the three
      // rotations only up to whole turns.
      reference(joints);
      cmd::KinPose back = cart;
      ASSERT_EQ(sut->bwdTrafo(cart, back, local, nullptr), JNT_TRAFO_OK);
      for (std::uint32_t i : {ROT1, ROT2, ROT3}) {
        EXPECT_NEAR(back.addAxes[i], joints.addAxes[i], 1e-7) << "variant " << variant << " case " << n << " axis " << i;
      }
      EXPECT_NEAR(back.addAxes[LIN1], joints.addAxes[LIN1], 1e-9) << "variant " << variant << " case " << n;
    }
  }
}

// Property: forward after backward reproduces the Cartesian target.
TEST_F(ScaraTest, ForwardAfterBackwardReproducesTarget) {
  Geometry g;
  g.c = 0.01;
  setUp(g);
  std::mt19937 rng(99);
  // Just inside the ring from 0.1 to 0.7 that the default arms can reach, so no target is refused.
  std::uniform_real_distribution<double> radius(0.11, 0.69);
  std::uniform_real_distribution<double> angle(-M_PI, M_PI);
  for (int n = 0; n < 300; ++n) {
    double const r = radius(rng);
    double const a = angle(rng);
    cmd::KinPose cart = cartPose(r * std::cos(a), r * std::sin(a), 0.3);
    // Turned about Z only, since the three rotary axes cannot produce any tilt.
    cart.ori = Eigen::Quaterniond(Eigen::AngleAxisd(angle(rng), Eigen::Vector3d::UnitZ()));
    reference(jointPose(0, n % 2 == 0 ? 45 : -45, 0, 0));
    cmd::KinPose joints = cart;
    ASSERT_EQ(sut->bwdTrafo(cart, joints, local, nullptr), JNT_TRAFO_OK);
    EXPECT_EQ(std::signbit(joints.addAxes[ROT2]), n % 2 != 0) << "elbow follows reference, case " << n;
    cmd::KinPose const again = fwd(joints);
    EXPECT_NEAR((again.pos - cart.pos).norm(), 0.0, 1e-12) << "case " << n;
    // A quaternion and its negative describe the same rotation, so either sign is accepted.
    EXPECT_TRUE(again.ori.isApprox(cart.ori, 1e-12) || again.ori.coeffs().isApprox(-cart.ori.coeffs(), 1e-12));
  }
}

TEST_F(ScaraTest, WithoutLin1ZStaysAndCapabilityIsXY) {
  Geometry g;
  g.lin1 = false;
  setUp(g);
  EXPECT_EQ(std::get<cmd::PosCap>(sut->getCapabilities().at(POS_CAP_FWD)), cmd::PosCap::POS_XY);
  EXPECT_EQ(std::get<cmd::OriCap>(sut->getCapabilities().at(ORI_CAP_FWD)), cmd::OriCap::ORI_1D_Z);
  cmd::KinPose joints = jointPose(10, 20, 30);
  cmd::KinPose cart = joints;
  // Without Lin1 nothing can move Z. The 4.0 set here must pass through both directions bit for
  // bit, which is why it is compared with EXPECT_EQ.
  cart.pos.z() = 4.0;
  ASSERT_EQ(sut->fwdTrafo(joints, cart, local), JNT_TRAFO_OK);
  EXPECT_EQ(cart.pos.z(), 4.0);
  reference(joints);
  cmd::KinPose back = cart;
  ASSERT_EQ(sut->bwdTrafo(cart, back, local, nullptr), JNT_TRAFO_OK);
  EXPECT_EQ(back.pos.z(), 4.0);
}

TEST_F(ScaraTest, CapabilitiesBeforeAndAfterInit) {
  Scara fresh(Scara::LINEAR_AXIS_BASE);
  // A reference, not a copy: init updates the capabilities in place, and the checks after it read
  // the new values through this same reference.
  auto const& caps = fresh.getCapabilities();
  EXPECT_EQ(std::get<cmd::PosCap>(caps.at(POS_CAP_FWD)), cmd::PosCap::POS_3D);
  EXPECT_EQ(std::get<std::uint64_t>(caps.at(JOINT_POSES_PER_CHAIN)), 3u);
  Geometry g;
  // Rot3 is left out, which turns the orientation capability into NO_ORI. Lin1 stays assigned, and
  // the number of poses goes from 3 before init to 5.
  g.rot3 = false;
  ASSERT_EQ(fresh.init(paramsOf(g, Scara::LINEAR_AXIS_BASE)), JNT_TRAFO_OK);
  EXPECT_EQ(std::get<cmd::OriCap>(caps.at(ORI_CAP_FWD)), cmd::OriCap::NO_ORI);
  EXPECT_EQ(std::get<std::uint64_t>(caps.at(JOINT_POSES_PER_CHAIN)), 5u);
  EXPECT_EQ(std::get<std::uint64_t>(caps.at(KIN_CHAINS)), 1u);
}

TEST_F(ScaraTest, JointsFwdComposesToFlangePose) {
  for (auto variant : {Scara::LINEAR_AXIS_FLANGE, Scara::LINEAR_AXIS_BASE}) {
    Geometry g;
    g.c = 0.01;
    setUp(g, variant);
    cmd::KinPose const joints = jointPose(25, -60, 40, 0.15);
    cmd::KinPose const cart = fwd(joints);
    cmd::PoseT poses[5];
    ASSERT_EQ(sut->getJointsFwd(joints, poses, 1, 5), JNT_TRAFO_OK);
    Eigen::Vector3d p = Eigen::Vector3d::Zero();
    Eigen::Quaterniond q = Eigen::Quaterniond::Identity();
    // Each pose is relative to the one before it. The position is therefore rotated by the
    // orientation gathered so far, and q may only be updated after p.
    for (auto const& f : poses) {
      p += q * f.pos;
      q = q * f.ori;
    }
    EXPECT_NEAR((p - cart.pos).norm(), 0.0, 1e-12) << "variant " << variant;
    EXPECT_TRUE(q.isApprox(cart.ori, 1e-12)) << "variant " << variant;
    // The array size must fit the configured axes: 3 poses are too few once Lin1 is assigned.
    EXPECT_EQ(sut->getJointsFwd(joints, poses, 1, 3), JNT_TRAFO_POSE_ARRAY_INVALID);
    EXPECT_EQ(sut->getJointsFwd(joints, nullptr, 1, 5), JNT_TRAFO_POSE_ARRAY_INVALID);
  }
}

TEST_F(ScaraTest, JointsFwdBeforeInitIsRefused) {
  Scara fresh(Scara::LINEAR_AXIS_FLANGE);
  cmd::PoseT poses[5];
  // Before init neither size is accepted, not even the 3 that the capabilities announce at that
  // point.
  EXPECT_EQ(fresh.getJointsFwd(cmd::KinPose{}, poses, 1, 3), JNT_TRAFO_POSE_ARRAY_INVALID);
  EXPECT_EQ(fresh.getJointsFwd(cmd::KinPose{}, poses, 1, 5), JNT_TRAFO_POSE_ARRAY_INVALID);
}

struct InitCase {
  char const* name;
  char const* group;
  ParamValue value;
  std::uint32_t result;
};

class ScaraInitTest : public ScaraTest, public ::testing::WithParamInterface<InitCase> {};

TEST_P(ScaraInitTest, InitRefusesInvalidParameter) {
  Scara fresh(Scara::LINEAR_AXIS_FLANGE);
  ParamValues p = paramsOf(Geometry{}, Scara::LINEAR_AXIS_FLANGE);
  // Overwrites one entry of an otherwise valid configuration, so the result can be put down to
  // that entry alone. The integer 1 for l1 is refused for its type; it is not converted to a
  // double.
  p.params[GetParam().group][GetParam().name] = GetParam().value;
  EXPECT_EQ(fresh.init(p), GetParam().result);
}

INSTANTIATE_TEST_SUITE_P(
    Parameters, ScaraInitTest,
    ::testing::Values(InitCase{"l1", "geometry", std::int64_t{1}, JNT_TRAFO_WRONG_TYPE},
                      // Ranges are validateCfg's; init takes any finite length.
                      InitCase{"l1", "geometry", 0.0, JNT_TRAFO_OK},
                      InitCase{"l2", "geometry", -0.3, JNT_TRAFO_OK},
                      InitCase{"l2", "geometry", NAN_D, JNT_TRAFO_OUT_OF_RANGE},
                      InitCase{"l1", "geometry", INF_D, JNT_TRAFO_OUT_OF_RANGE},
                      InitCase{"l1", "geometry", 2e9, JNT_TRAFO_OK},
                      InitCase{"l3", "geometry", NAN_D, JNT_TRAFO_OUT_OF_RANGE},
                      InitCase{"l4", "geometry", std::string("x"), JNT_TRAFO_WRONG_TYPE},
                      InitCase{"cRot3Lin1", "axes_coupling", INF_D, JNT_TRAFO_OUT_OF_RANGE},
                      InitCase{"l5", "geometry", -2.0, JNT_TRAFO_OK}));

TEST_F(ScaraTest, InitWithoutMandatoryAxisOrLengthFails) {
  Scara fresh(Scara::LINEAR_AXIS_BASE);
  ParamValues p = paramsOf(Geometry{}, Scara::LINEAR_AXIS_BASE);
  p.axisAssignment.erase("Rot2");
  EXPECT_EQ(fresh.init(p), JNT_TRAFO_AXIS_NOT_ASSIGNED);
  p = paramsOf(Geometry{}, Scara::LINEAR_AXIS_BASE);
  p.params["geometry"].erase("l2");
  EXPECT_EQ(fresh.init(p), JNT_TRAFO_PARAM_MISSING);
}

// An axis index beyond the 16 pose entries would be written outside the
// pose; an optional axis so assigned is refused, not taken as unassigned.
TEST_F(ScaraTest, InitRefusesAnAxisAssignedBeyondThePose) {
  for (char const* axis : {"Rot1", "Rot2", "Rot3", "Lin1"}) {
    Scara fresh(Scara::LINEAR_AXIS_FLANGE);
    ParamValues p = paramsOf(Geometry{}, Scara::LINEAR_AXIS_FLANGE);
    // 16 is the first index past the end, as the entries run from 0 to 15.
    p.axisAssignment[axis] = 16;
    EXPECT_EQ(fresh.init(p), JNT_TRAFO_OUT_OF_RANGE) << axis;
  }
}

TEST_F(ScaraTest, ZeroLinkLengthNeverGivesNaNJoints) {
  Scara fresh(Scara::LINEAR_AXIS_FLANGE);
  Geometry g;
  g.l1 = 0.0;
  EXPECT_EQ(fresh.init(paramsOf(g, Scara::LINEAR_AXIS_FLANGE)), JNT_TRAFO_OK);
  // The distance equals l2, so with l1 = 0 the law of cosines becomes (0.09 - 0 - 0.09) / (2 * 0 *
  // 0.3), which is 0 / 0. The transformation must answer with an error code instead of passing a
  // NaN on to the axes.
  cmd::KinPose const cart = cartPose(0.3, 0.0);
  cmd::KinPose joints = cart;
  double start[16] = {};
  ASSERT_EQ(fresh.cmdInit(start, {}, local), JNT_TRAFO_OK);
  EXPECT_EQ(fresh.bwdTrafo(cart, joints, local, nullptr), JNT_TRAFO_OUT_OF_RANGE);
  for (double v : joints.addAxes) {
    EXPECT_TRUE(std::isfinite(v));
  }
  // A prototype that was never initialised refuses as well.
  Scara prototype(Scara::LINEAR_AXIS_BASE);
  EXPECT_EQ(prototype.bwdTrafo(cart, joints, local, nullptr), JNT_TRAFO_OUT_OF_RANGE);
}

struct BadInputCase {
  double x;
  double y;
  double z;
  // Reference value of Rot1. cmdInit accepts NaN here; the refusal comes from bwdTrafo.
  double ref;
  double oriW;
  std::uint32_t result;
};

class ScaraBadInputTest : public ScaraTest, public ::testing::WithParamInterface<BadInputCase> {};

TEST_P(ScaraBadInputTest, NonFiniteTargetOrReferenceIsRefusedAndNothingWritten) {
  setUp(Geometry{});
  BadInputCase const& c = GetParam();
  reference(jointPose(c.ref, 30));
  cmd::KinPose cart = cartPose(c.x, c.y, c.z);
  cart.ori = Eigen::Quaterniond(c.oriW, 0, 0, 0);
  // Distinct values in place of a copy of the target, so that any write to the checked joints is
  // noticed.
  cmd::KinPose joints = jointPose(1, 2, 3, 4);
  EXPECT_EQ(sut->bwdTrafo(cart, joints, local, nullptr), c.result);
  EXPECT_EQ(joints.addAxes[ROT1], 1);
  EXPECT_EQ(joints.addAxes[LIN1], 4);
}

// A coordinate that is not a number is refused; an infinite one is out of
// reach, and so is any target beyond the arms whatever else it carries.
INSTANTIATE_TEST_SUITE_P(
    Inputs, ScaraBadInputTest,
    ::testing::Values(BadInputCase{NAN_D, 0.3, 0, 0, 1, JNT_TRAFO_OUT_OF_RANGE},
                      BadInputCase{0.3, NAN_D, 0, 0, 1, JNT_TRAFO_OUT_OF_RANGE},
                      BadInputCase{0.3, INF_D, 0, 0, 1, JNT_TRAFO_TARGET_UNREACHABLE},
                      BadInputCase{-INF_D, 0.3, 0, 0, 1, JNT_TRAFO_TARGET_UNREACHABLE},
                      BadInputCase{0.3, 0.2, NAN_D, 0, 1, JNT_TRAFO_OUT_OF_RANGE},
                      BadInputCase{0.3, 0.2, INF_D, 0, 1, JNT_TRAFO_OUT_OF_RANGE},
                      BadInputCase{0.3, 0.2, 0, NAN_D, 1, JNT_TRAFO_OUT_OF_RANGE},
                      BadInputCase{0.3, 0.2, 0, 0, NAN_D, JNT_TRAFO_OUT_OF_RANGE},
                      BadInputCase{2.0, 0.2, NAN_D, NAN_D, NAN_D, JNT_TRAFO_TARGET_UNREACHABLE}));

// Arms of the shortest length the configuration check admits: the square of
// a far coordinate divided by their product would overflow.
TEST_F(ScaraTest, FarTargetOfShortArmsIsOutOfReachWithoutOverflow) {
  Geometry g;
  g.l1 = 1e-6;
  g.l2 = 1e-6;
  setUp(g);
  reference(jointPose(0, 30));
  // The reach is 2e-6. For 1e149 the square is 1e298, and dividing by 2 * 1e-12 would give 5e309,
  // beyond the largest double of about 1.8e308. 3e-6 and 5e-6 are ordinary misses, with 3e-6
  // giving a cosine of 3.5.
  for (double x : {1e149, -1e152, 3e-6, 5e-6}) {
    cmd::KinPose joints = jointPose(1, 2, 3, 4);
    EXPECT_EQ(sut->bwdTrafo(cartPose(x, 0.0), joints, local, nullptr), JNT_TRAFO_TARGET_UNREACHABLE) << x;
    EXPECT_EQ(joints.addAxes[ROT1], 1);
  }
  cmd::KinPose joints = jointPose(1, 2, 3, 4);
  // The counterpart inside the reach: (2.25 - 2) / 2 gives a cosine of 0.125, so arms this short
  // still yield a solution.
  EXPECT_EQ(sut->bwdTrafo(cartPose(1.5e-6, 0.0), joints, local, nullptr), JNT_TRAFO_OK);
}

TEST_F(ScaraTest, ForwardOfNonFiniteJointIsRefused) {
  setUp(Geometry{});
  cmd::KinPose const joints = jointPose(INF_D, 10, 0, 0);
  cmd::KinPose cart = cartPose(1, 2, 3);
  EXPECT_EQ(sut->fwdTrafo(joints, cart, local), JNT_TRAFO_OUT_OF_RANGE);
  EXPECT_EQ(cart.pos, Eigen::Vector3d(1, 2, 3));
}

// Large but finite values are no reason to refuse: far targets are out of
// reach, far joints and references are transformed as any others.
TEST_F(ScaraTest, LargeFiniteValuesAreTransformedNotRefused) {
  setUp(Geometry{});
  struct Case {
    double x;
    double y;
  };
  // The square of 1e200 does not fit into a double. Such a target still has to be reported as
  // unreachable, not as an invalid number.
  for (Case const c : {Case{1e16, 0.0}, Case{0.0, -3e20}, Case{1e200, 1e200}}) {
    reference(jointPose(0, 30));
    cmd::KinPose joints = jointPose(1, 2, 3, 4);
    EXPECT_EQ(sut->bwdTrafo(cartPose(c.x, c.y), joints, local, nullptr), JNT_TRAFO_TARGET_UNREACHABLE) << c.x;
    EXPECT_EQ(joints.addAxes[ROT1], 1);
    EXPECT_EQ(joints.addAxes[LIN1], 4);
  }

  // Two million turns: the same arm pose as 0 degrees.
  double const turns = 360.0 * 2e12;
  cmd::KinPose const far = fwd(jointPose(turns + 90.0, 0.0, 0.0, 0.2));
  cmd::KinPose const near = fwd(jointPose(90.0, 0.0, 0.0, 0.2));
  EXPECT_NEAR(far.pos.x(), near.pos.x(), 1e-3);
  EXPECT_NEAR(far.pos.y(), near.pos.y(), 1e-3);
  // Exact equality holds because Z depends on the heights, Lin1 and the coupling with Rot3, and
  // not on Rot1.
  EXPECT_EQ(far.pos.z(), near.pos.z());

  // A reference that far off: the solution lands next to it.
  reference(jointPose(turns, 30));
  cmd::KinPose joints = cartPose(0.0, 0.7);
  ASSERT_EQ(sut->bwdTrafo(cartPose(0.0, 0.7), joints, local, nullptr), JNT_TRAFO_OK);
  // Near 7.2e14 degrees neighbouring doubles are 0.125 apart, so a tolerance finer than that would
  // mean nothing; one degree still tells the right turn from the next.
  EXPECT_NEAR(joints.addAxes[ROT1], turns + 90.0, 1.0);
}

struct AcosCase {
  double in;
  bool valid;
  double out;
};

class ScaraAcosTest : public ScaraTest, public ::testing::WithParamInterface<AcosCase> {};

TEST_P(ScaraAcosTest, AcosArgumentRange) {
  Scara s(Scara::LINEAR_AXIS_BASE);
  // Not const, because the call corrects the value in place when it lies outside [-1, 1] by no
  // more than the tolerance: 1 + 5e-11 becomes exactly 1, whereas 1 + 1e-9 is rejected.
  double v = GetParam().in;
  EXPECT_EQ(s.isAcosArgumentValidRange(v, 1e-10), GetParam().valid);
  if (GetParam().valid) {
    EXPECT_EQ(v, GetParam().out);
  }
}

INSTANTIATE_TEST_SUITE_P(Arguments, ScaraAcosTest,
                         ::testing::Values(AcosCase{0.5, true, 0.5}, AcosCase{1.0, true, 1.0},
                                           AcosCase{1.0 + 5e-11, true, 1.0}, AcosCase{-1.0 - 5e-11, true, -1.0},
                                           AcosCase{1.0 + 1e-9, false, 0}, AcosCase{-1.1, false, 0},
                                           AcosCase{NAN_D, false, 0}));

TEST_F(ScaraTest, ValidateReportsRangeAndUnknownCoupling) {
  Scara base(Scara::LINEAR_AXIS_BASE);
  DiagCollector diag;
  ParamValues p = paramsOf(Geometry{}, Scara::LINEAR_AXIS_BASE);
  EXPECT_EQ(base.validateCfg(p, diag), JNT_TRAFO_OK);
  EXPECT_TRUE(diag.getAllDiag().empty());
  p.params["axes_coupling"]["cRot3Lin1"] = 0.01;
  EXPECT_EQ(base.validateCfg(p, diag), JNT_TRAFO_UNKNOWN_PARAM);
  // validateCfg and init differ on purpose in these checks: an unknown parameter is a finding for
  // the first and has no effect on the second.
  EXPECT_EQ(base.init(p), JNT_TRAFO_OK);  // ignored by init

  Scara flange(Scara::LINEAR_AXIS_FLANGE);
  p = paramsOf(Geometry{}, Scara::LINEAR_AXIS_FLANGE);
  p.params["geometry"]["l1"] = 1e-7;
  diag.clear();
  EXPECT_EQ(flange.validateCfg(p, diag), JNT_TRAFO_OUT_OF_RANGE);
  ASSERT_EQ(diag.getAllDiag().size(), 1u);
  EXPECT_EQ(diag.getAllDiag()[0].text,
            "Parameter 'l1' expected to be in range [0.000002; 1000000000.000000]! Value=1.000000e-07");

  // Two findings at once: both are collected, the parameter first, while the return value names
  // the missing axis.
  p.params["geometry"].erase("l1");
  p.axisAssignment.erase("Rot1");
  diag.clear();
  EXPECT_EQ(flange.validateCfg(p, diag), JNT_TRAFO_AXIS_NOT_ASSIGNED);
  ASSERT_EQ(diag.getAllDiag().size(), 2u);
  EXPECT_EQ(diag.getAllDiag()[0].text, "Parameter 'l1' not set!");

  // Heights have no range: an infinite one is no finding here; init
  // refuses it, as it would make every pose infinite.
  p = paramsOf(Geometry{}, Scara::LINEAR_AXIS_FLANGE);
  p.params["geometry"]["l4"] = INF_D;
  diag.clear();
  EXPECT_EQ(flange.validateCfg(p, diag), JNT_TRAFO_OK);
  EXPECT_TRUE(diag.getAllDiag().empty());
  EXPECT_EQ(flange.init(p), JNT_TRAFO_OUT_OF_RANGE);
  // A height of another type is a finding.
  p.params["geometry"]["l4"] = std::string("high");
  // No clear() is needed before this call, since the collector was just found empty and init does
  // not write to it.
  EXPECT_EQ(flange.validateCfg(p, diag), JNT_TRAFO_WRONG_TYPE);
  EXPECT_EQ(diag.getAllDiag().size(), 1u);
}

TEST_F(ScaraTest, DescriptionsPerVariant) {
  Scara flange(Scara::LINEAR_AXIS_FLANGE);
  Scara base(Scara::LINEAR_AXIS_BASE);
  std::string const path = "$DIDU/assets/joint_transformations/scara/";
  EXPECT_STREQ(base.getID(), "Scara_LinearAxisBase");
  EXPECT_STREQ(flange.getID(), "Scara_LinearAxisFlange");
  EXPECT_EQ(base.getTrafoDescription().name, "Scara (Linear axis at base)");
  EXPECT_EQ(base.getTrafoDescription().image, path + "scara_linearAxisBase_overview.png");
  EXPECT_EQ(base.getTrafoDescription().docuLink, std::string(DOCU_LINK) + "Scara_LinearAxisBase");
  EXPECT_EQ(std::get<std::string>(base.getTrafoDescription().properties.at("TrafoGroup")), "Scara");
  auto const& fp = flange.getParameterDescription();
  auto const& bp = base.getParameterDescription();
  // The flange variant has one parameter more, the coupling, placed last. The checks below address
  // parameters and axes by position, so their order is part of what is tested.
  ASSERT_EQ(fp.parameters.size(), 6u);
  ASSERT_EQ(bp.parameters.size(), 5u);
  EXPECT_EQ(fp.parameters[5].name, "cRot3Lin1");
  EXPECT_EQ(fp.parameters[5].group, "axes_coupling");
  EXPECT_EQ(bp.parameters[2].docuLink, std::string(DOCU_LINK) + "Scara_LinearAxisBase_geometry");
  EXPECT_TRUE(fp.parameters[0].extraFlag);
  EXPECT_FALSE(fp.parameters[2].extraFlag);
  ASSERT_EQ(fp.requiredAxes.size(), 4u);
  EXPECT_EQ(fp.requiredAxes[1].image, path + "scara_linearAxisFlange_axes.svg#id_Rot2");
  for (auto const* d : {&fp, &bp}) {
    EXPECT_EQ(d->requiredAxes[0].name, "Rot1");
    EXPECT_EQ(d->requiredAxes[3].name, "Lin1");
    EXPECT_TRUE(d->requiredAxes[1].mandatory);
    EXPECT_FALSE(d->requiredAxes[2].mandatory);
    EXPECT_FALSE(d->requiredAxes[3].mandatory);
    EXPECT_EQ(d->requiredAxes[3].axisType, AXIS_TYPE_LINEAR);
    EXPECT_TRUE(d->requiredAxes[3].docuLink.ends_with("_joints"));
  }
  // createNew hands over a raw pointer that the caller owns; the unique_ptr deletes it. The copy
  // must be of the same variant, which its ID shows.
  std::unique_ptr<IJointTrafo> copy(flange.createNew());
  EXPECT_STREQ(copy->getID(), "Scara_LinearAxisFlange");
}

}  // namespace
}  // namespace motion::core::joint_trafo
