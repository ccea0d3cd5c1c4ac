/*
 * Checks a joint transformation that mounts two rotary axes in series, in the orders XY, YX, ZX
 * and ZY. Forward chains three offsets with the two rotations between them; backward splits the
 * tool orientation into two joint angles and leaves the position to a base transformation. Two
 * angles cannot reproduce every orientation, so backward drops the share they cannot express.
 * Joint values are found through the axis indices of the configuration, and backward chooses its
 * angles with the help of references in the command-local data, which cmdInit fills from the start
 * joints.
 */
#include "motion/robotics/joint_trafo/mounted_orientation_2d.h"

#include <cmath>
#include <cstdio>
#include <limits>
#include <memory>
#include <random>
#include <string>

#include <Eigen/Geometry>
#include <gtest/gtest.h>

#include "motion/core/diag_collector.h"
#include "motion/core/joint_trafo/cartesian_robot.h"
#include "motion/robotics/joint_trafo/joint_trafo_helper.h"
#include "testing/fp_guard.h"

namespace motion::robotics::joint_trafo {
namespace {

using Ori2D = MountedOrientation2D;
using jt::JntTrafoResult;

// The two indices are not adjacent and do not start at 0, so code that used an axis's place in the
// list instead of its assignment would fail. They also stay clear of the Cartesian base's 0 to 2.
constexpr std::uint32_t ROT1 = 4;
constexpr std::uint32_t ROT2 = 9;

// Takes the offsets in chain order: mount to first axis, first to second axis, second axis to
// flange. An empty initialiser gives nine zeros, so params({}) means no offsets.
jt::ParamValues params(std::array<double, 9> const& v) {
  jt::ParamValues p;
  char const* const names[] = {"x1", "y1", "z1", "x2", "y2", "z2", "x3", "y3", "z3"};
  for (int i = 0; i < 9; ++i) {
    p.params["geometry"][names[i]] = v[i];
  }
  p.axisAssignment = {{"Rot1", ROT1}, {"Rot2", ROT2}};
  return p;
}

Eigen::Quaterniond rot(Eigen::Vector3d const& axis, double deg) {
  return Eigen::Quaterniond(Eigen::AngleAxisd(deg * DEG_TO_RAD, axis));
}

class MountedOrientation2DTest : public testing_support::FpCleanTest {};

TEST_F(MountedOrientation2DTest, Descriptions) {
  struct Row {
    Ori2D::Variant variant;
    char const* id;
    char const* name;
    char const* key;
  };
  Row const rows[] = {{Ori2D::XY, "Orientation_MountedXYRotation", "Mounted XY Orientation", "xy"},
                      {Ori2D::YX, "Orientation_MountedYXRotation", "Mounted YX Orientation", "yx"},
                      {Ori2D::ZX, "Orientation_MountedZXRotation", "Mounted ZX Orientation", "zx"},
                      {Ori2D::ZY, "Orientation_MountedZYRotation", "Mounted ZY Orientation", "zy"}};
  std::string const path = "$DIDU/assets/joint_transformations/ori_2d_trafo/ori_2d_";
  std::string const docu = "tkeyword=Ordix_Core_MANUAL_motion_functions_kinematics_";
  for (Row const& r : rows) {
    Ori2D t(r.variant);
    EXPECT_STREQ(t.getID(), r.id);
    EXPECT_EQ(t.getJointTrafoType(), jt::ORIENTATION);
    auto const& d = t.getTrafoDescription();
    EXPECT_EQ(d.name, r.name);
    EXPECT_EQ(d.description, "Joint transformation for a mounted two dimensional orientation");
    EXPECT_EQ(d.image, path + r.key + ".png");
    EXPECT_EQ(d.icon, path + r.key + "_icon.svg");
    EXPECT_EQ(d.docuLink, docu + r.id);
    EXPECT_EQ(std::get<std::string>(d.properties.at("TrafoGroup")), "Orientation 2D");
    auto const& all = t.getParameterDescription();
    ASSERT_EQ(all.requiredAxes.size(), 2u);
    EXPECT_EQ(all.requiredAxes[0].name, "Rot1");
    EXPECT_EQ(all.requiredAxes[0].description, "The first rotation axis");
    EXPECT_EQ(all.requiredAxes[1].name, "Rot2");
    EXPECT_EQ(all.requiredAxes[1].image, path + r.key + "_axis.svg#id_Rot2");
    EXPECT_EQ(all.requiredAxes[1].docuLink, docu + r.id + "_joints");
    ASSERT_EQ(all.parameters.size(), 9u);
    EXPECT_EQ(all.parameters[8].name, "z3");
    EXPECT_EQ(all.parameters[8].subGroup, "Offset Second axis - Flange");
    EXPECT_EQ(all.parameters[4].description, "Y-offset of the second rotation axis relative to the first rotation axis");
    EXPECT_EQ(all.parameters[0].image, path + r.key + "_dimensions.svg#id_x1");
    EXPECT_EQ(all.parameters[0].docuLink, docu + r.id + "_geometry");
    auto const& caps = t.getCapabilities();
    EXPECT_EQ(std::get<cmd::OriCap>(caps.at(jt::ORI_CAP_FWD)), cmd::OriCap::ORI_2D);
    EXPECT_EQ(std::get<cmd::OriCap>(caps.at(jt::ORI_CAP_BWD)), cmd::OriCap::NO_ORI);
    // One pose for each of the two axes and one for the offset to the flange; getJointsFwd accepts
    // this count and refuses 2.
    EXPECT_EQ(std::get<std::uint64_t>(caps.at(jt::JOINT_POSES_PER_CHAIN)), 3u);
    std::unique_ptr<jt::IJointTrafo> copy(t.createNew());
    EXPECT_STREQ(copy->getID(), r.id);
  }
}

TEST_F(MountedOrientation2DTest, ForwardAndBackwardCases) {
  Ori2D xy(Ori2D::XY);
  ASSERT_EQ(xy.init(params({})), jt::JNT_TRAFO_OK);
  cmd::KinPose in;
  in.addAxes[ROT1] = 30;
  in.addAxes[ROT2] = 40;
  cmd::KinPose out;
  jt::CmdLocalData local;
  ASSERT_EQ(xy.fwdTrafo(in, out, local), jt::JNT_TRAFO_OK);
  // The first axis stands on the left because it carries the second: 30 degrees about X, then 40
  // about the Y axis that has already been turned. Swapping the factors would describe another
  // orientation.
  Eigen::Quaterniond const expected = rot(Eigen::Vector3d::UnitX(), 30) * rot(Eigen::Vector3d::UnitY(), 40);
  EXPECT_NEAR(out.ori.angularDistance(expected), 0.0, 1e-12);
  EXPECT_EQ(out.addAxes[ROT1], 0.0);
  cmd::KinPose back;
  ASSERT_EQ(xy.bwdTrafo(out, back, local, nullptr), jt::JNT_TRAFO_OK);
  EXPECT_NEAR(back.addAxes[ROT1], 30.0, 1e-9);
  EXPECT_NEAR(back.addAxes[ROT2], 40.0, 1e-9);

  Ori2D zx(Ori2D::ZX);
  // Index 3 is x2, the offset behind the first axis. Turning it 90 degrees about Z takes (0.1, 0,
  // 0) to (0, 0.1, 0); Rot2 stays at 0 and the other offsets are zero.
  ASSERT_EQ(zx.init(params({0, 0, 0, 0.1, 0, 0, 0, 0, 0})), jt::JNT_TRAFO_OK);
  cmd::KinPose in2;
  in2.addAxes[ROT1] = 90;
  ASSERT_EQ(zx.fwdTrafo(in2, out, local), jt::JNT_TRAFO_OK);
  EXPECT_NEAR((out.pos - Eigen::Vector3d(0, 0.1, 0)).norm(), 0.0, 1e-12);
}

TEST_F(MountedOrientation2DTest, AShareAboutTheLastZAxisIsDropped) {
  Ori2D xy(Ori2D::XY);
  ASSERT_EQ(xy.init(params({0, 0, 0, 0, 0, 0, 0, 0, 0})), jt::JNT_TRAFO_OK);
  cmd::KinPose target;
  target.ori = rot(Eigen::Vector3d::UnitX(), 30) * rot(Eigen::Vector3d::UnitY(), 40) * rot(Eigen::Vector3d::UnitZ(), 10);
  cmd::KinPose out;
  jt::CmdLocalData local;
  ASSERT_EQ(xy.bwdTrafo(target, out, local, nullptr), jt::JNT_TRAFO_OK);
  EXPECT_NEAR(out.addAxes[ROT1], 30.0, 1e-9);
  EXPECT_NEAR(out.addAxes[ROT2], 40.0, 1e-9);
  cmd::KinPose fwd;
  ASSERT_EQ(xy.fwdTrafo(out, fwd, local), jt::JNT_TRAFO_OK);
  // The dropped turn of 10 degrees is about 0.175 rad, so the bound of 0.1 shows that it is really
  // missing and not just rounded.
  EXPECT_GT(fwd.ori.angularDistance(target.ori), 0.1) << "the 10 degrees about Z are not reproduced";
  // A reference that is not a number gives no hints: the decomposition
  // starts from zero angles.
  local.values[ROT1] = std::numeric_limits<double>::quiet_NaN();
  local.values[ROT2] = std::numeric_limits<double>::infinity();
  target.ori = rot(Eigen::Vector3d::UnitX(), 30) * rot(Eigen::Vector3d::UnitY(), 40);
  ASSERT_EQ(xy.bwdTrafo(target, out, local, nullptr), jt::JNT_TRAFO_OK);
  EXPECT_NEAR(out.addAxes[ROT1], 30.0, 1e-9);
  EXPECT_NEAR(out.addAxes[ROT2], 40.0, 1e-9);
  // Removes the non-finite references, so the refusal below can only come from the quaternion.
  local = jt::CmdLocalData{};
  // A quaternion that is no rotation is refused before it reaches the maths.
  target.ori = Eigen::Quaterniond(1.01, 0, 0, 0);
  // The quaternion has the direction of the identity and is wrong only in its length of 1.01, so
  // the length itself has to be checked. The eights are markers that a refused call must leave
  // alone.
  out.pos = {8, 8, 8};
  EXPECT_EQ(xy.bwdTrafo(target, out, local, nullptr), jt::JNT_TRAFO_OUT_OF_RANGE);
  EXPECT_EQ(out.pos, Eigen::Vector3d(8, 8, 8));
}

TEST_F(MountedOrientation2DTest, AnOffsetThatIsNotFiniteIsRefusedAndTheOldOneKept) {
  // Taken as it stands, the offset would make every pose of the cycle
  // non-finite.
  for (double bad : {std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
                     std::numeric_limits<double>::quiet_NaN()}) {
    // A new object for each bad value, so the 0.1 that survives comes from its own first init and
    // not from an earlier round.
    Ori2D t(Ori2D::ZX);
    ASSERT_EQ(t.init(params({0, 0, 0, 0.1, 0, 0, 0, 0, 0})), jt::JNT_TRAFO_OK);
    // The values must be checked before they replace the stored ones. If the failed init had
    // overwritten or cleared x2, the forward call below would no longer give (0, 0.1, 0).
    EXPECT_EQ(t.init(params({0, 0, 0, bad, 0, 0, 0, 0, 0})), jt::JNT_TRAFO_OUT_OF_RANGE) << bad;
    cmd::KinPose in;
    in.addAxes[ROT1] = 90;
    cmd::KinPose out;
    jt::CmdLocalData local;
    ASSERT_EQ(t.fwdTrafo(in, out, local), jt::JNT_TRAFO_OK);
    EXPECT_NEAR((out.pos - Eigen::Vector3d(0, 0.1, 0)).norm(), 0.0, 1e-12) << bad;
  }
}

TEST_F(MountedOrientation2DTest, RoundTripOnCartesianBase) {
  unsigned const seed = 861031u;
  std::printf("two-axis mounted orientation seed %u\n", seed);
  std::mt19937 rng(seed);
  // The first angle stays clear of the half turn. The second stays between 5 and 80 degrees
  // because a split into three angles becomes ambiguous when its first and last axes line up: at a
  // middle angle of 90 for three different axes, at 0 when the first and last are the same.
  std::uniform_real_distribution<double> len(-0.5, 0.5), q1(-170, 170), q2(5, 80), pos(-2, 2);
  jt::CartesianRobot base(jt::CartesianRobot::XYZ);
  jt::ParamValues bp;
  bp.axisAssignment = {{"LinX", 0}, {"LinY", 1}, {"LinZ", 2}};
  ASSERT_EQ(base.init(bp), jt::JNT_TRAFO_OK);
  for (Ori2D::Variant v : {Ori2D::XY, Ori2D::YX, Ori2D::ZX, Ori2D::ZY}) {
    Ori2D t(v);
    std::array<double, 9> offsets;
    for (double& o : offsets) {
      o = len(rng);
    }
    ASSERT_EQ(t.init(params(offsets)), jt::JNT_TRAFO_OK);
    for (int k = 0; k < 100; ++k) {
      cmd::KinPose joints;
      for (int i = 0; i < 3; ++i) {
        joints.addAxes[i] = pos(rng);
      }
      joints.addAxes[ROT1] = q1(rng);
      joints.addAxes[ROT2] = q2(rng);
      jt::CmdLocalData local;
      cmd::KinPose flange;
      ASSERT_EQ(base.fwdTrafo(joints, flange, local), jt::JNT_TRAFO_OK);
      // The base does not drive the two rotary axes, so their values are copied into the flange
      // pose before the tool reads them.
      flange.addAxes[ROT1] = joints.addAxes[ROT1];
      flange.addAxes[ROT2] = joints.addAxes[ROT2];
      cmd::KinPose tool;
      ASSERT_EQ(t.fwdTrafo(flange, tool, local), jt::JNT_TRAFO_OK);
      jt::CmdLocalData start;
      // Gives backward the drawn angles as references, so that it returns these and not an
      // equivalent pair.
      ASSERT_EQ(t.cmdInit(joints.addAxes.data(), {}, start), jt::JNT_TRAFO_OK);
      cmd::KinPose mid;
      // The variant is added to the message because the loop runs the same checks for four axis
      // orders.
      ASSERT_EQ(t.bwdTrafo(tool, mid, start, nullptr), jt::JNT_TRAFO_OK) << v;
      EXPECT_NEAR(mid.addAxes[ROT1], joints.addAxes[ROT1], 1e-9) << v;
      EXPECT_NEAR(mid.addAxes[ROT2], joints.addAxes[ROT2], 1e-9) << v;
      cmd::KinPose back;
      ASSERT_EQ(base.bwdTrafo(mid, back, start, nullptr), jt::JNT_TRAFO_OK);
      for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(back.addAxes[i], joints.addAxes[i], 1e-9);
      }
    }
  }
}

TEST_F(MountedOrientation2DTest, JointPosesAndFailures) {
  Ori2D t(Ori2D::ZY);
  jt::ParamValues p = params({0.1, 0.2, 0.3, 0.4, 0.5, 0.6, 0.7, 0.8, 0.9});
  ASSERT_EQ(t.init(p), jt::JNT_TRAFO_OK);
  cmd::KinPose in;
  in.addAxes[ROT1] = 25;
  in.addAxes[ROT2] = -35;
  cmd::KinPose out;
  jt::CmdLocalData local;
  ASSERT_EQ(t.fwdTrafo(in, out, local), jt::JNT_TRAFO_OK);
  std::array<cmd::PoseT, 3> poses;
  ASSERT_EQ(t.getJointsFwd(in, poses.data(), 1, 3), jt::JNT_TRAFO_OK);
  Eigen::Vector3d pos = Eigen::Vector3d::Zero();
  Eigen::Quaterniond q = Eigen::Quaterniond::Identity();
  // Multiplying the link poses up must give the same pose as fwdTrafo. The position comes first,
  // since l.pos belongs to the frame before this link's rotation.
  for (auto const& l : poses) {
    pos += q * l.pos;
    q = q * l.ori;
  }
  EXPECT_NEAR((pos - out.pos).norm(), 0.0, 1e-12);
  // No joint turns behind the second axis, so the last pose carries only the third offset.
  EXPECT_EQ(poses[2].ori.coeffs(), Eigen::Quaterniond::Identity().coeffs());
  EXPECT_EQ(t.getJointsFwd(in, poses.data(), 1, 2), jt::JNT_TRAFO_POSE_ARRAY_INVALID);
  EXPECT_EQ(t.getJointsFwd(in, nullptr, 1, 3), jt::JNT_TRAFO_POSE_ARRAY_INVALID);
  EXPECT_EQ(t.cmdInit(nullptr, {}, local), jt::JNT_TRAFO_PARAM_MISSING);

  p.params["geometry"]["y3"] = std::string("a");
  // Both axes now share index 4 while y3 holds a string. validateCfg returns the type failure
  // first; the double assignment shows once y3 is a number again.
  p.axisAssignment["Rot2"] = ROT1;
  motion::core::DiagCollector diag;
  EXPECT_EQ(t.validateCfg(p, diag), jt::JNT_TRAFO_WRONG_TYPE);
  p.params["geometry"]["y3"] = 0.0;
  EXPECT_EQ(t.validateCfg(p, diag), jt::JNT_TRAFO_AXIS_DOUBLE_ASSIGNED);
  p.axisAssignment.erase("Rot2");
  EXPECT_EQ(t.init(p), jt::JNT_TRAFO_AXIS_NOT_ASSIGNED);
}

}  // namespace
}  // namespace motion::robotics::joint_trafo
