/*
 * Checks a joint transformation that adds one rotary axis about X, Y or Z behind a mounting
 * flange. Forward takes the flange pose and the joint angle in degrees and applies the first
 * offset, the rotation and the second offset. Backward takes the share of the tool orientation
 * about its axis as the joint value and leaves a flange pose with identity orientation for the
 * base to solve. Chained tests therefore run base then tool forward and tool then base backward,
 * carrying the joint value past the base by hand. Backward needs a successful init and picks its
 * angle near a reference.
 */
#include "motion/robotics/joint_trafo/mounted_orientation_1d.h"

#include <cmath>
#include <cstdio>
#include <memory>
#include <random>
#include <string>

#include <Eigen/Geometry>
#include <gtest/gtest.h>

#include "motion/core/diag_collector.h"
#include "motion/core/joint_trafo/cartesian_robot.h"
#include "motion/robotics/joint_trafo/joint_trafo_helper.h"
#include "motion/robotics/joint_trafo/six_axis_robot_spherical_wrist.h"
#include "testing/fp_guard.h"

namespace motion::robotics::joint_trafo {
namespace {

using Ori1D = MountedOrientation1D;
using jt::JntTrafoResult;

// Index 6 lies behind the robot's axes 0 to 5 and the Cartesian base's 0 to 2, so a stacked chain
// keeps its joint values in one addAxes array without overlap.
constexpr std::uint32_t AXIS = 6;

// The offsets must be stored as double, since an integer in the same place is rejected as a wrong
// type. Tests for bad input start from this result and then spoil entries.
jt::ParamValues params(double x1, double y1, double z1, double x2, double y2, double z2) {
  jt::ParamValues p;
  p.params["geometry"] = {{"x1", x1}, {"y1", y1}, {"z1", z1}, {"x2", x2}, {"y2", y2}, {"z2", z2}};
  p.axisAssignment["Rot1"] = AXIS;
  return p;
}

class MountedOrientation1DTest : public testing_support::FpCleanTest {};

TEST_F(MountedOrientation1DTest, DescriptionsPerVariant) {
  struct Row {
    Ori1D::Variant variant;
    char const* id;
    char const* name;
    char const* key;
    cmd::OriCap cap;
  };
  Row const rows[] = {{Ori1D::X, "Orientation_MountedXRotation", "Mounted X Orientation", "x", cmd::OriCap::ORI_1D_X},
                      {Ori1D::Y, "Orientation_MountedYRotation", "Mounted Y Orientation", "y", cmd::OriCap::ORI_1D_Y},
                      {Ori1D::Z, "Orientation_MountedZRotation", "Mounted Z Orientation", "z", cmd::OriCap::ORI_1D_Z}};
  std::string const path = "$DIDU/assets/joint_transformations/ori_1d_trafo/ori_1d_";
  std::string const docu = "tkeyword=Ordix_Core_MANUAL_motion_functions_kinematics_";
  for (Row const& r : rows) {
    Ori1D t(r.variant);
    EXPECT_STREQ(t.getID(), r.id);
    EXPECT_EQ(t.getJointTrafoType(), jt::ORIENTATION);
    EXPECT_EQ(t.getType(), 0);
    auto const& d = t.getTrafoDescription();
    EXPECT_EQ(d.name, r.name);
    EXPECT_EQ(d.description, "Joint transformation for a mounted one dimensional orientation");
    EXPECT_EQ(d.image, path + r.key + ".png");
    EXPECT_EQ(d.icon, path + r.key + "_icon.svg");
    EXPECT_EQ(d.docuLink, docu + r.id);
    EXPECT_EQ(d.version, "1.0.0");
    EXPECT_TRUE(d.properties.empty());
    auto const& all = t.getParameterDescription();
    // The size checks are ASSERTs because the lines after them index into the lists and would read
    // out of bounds if entries were missing.
    ASSERT_EQ(all.requiredAxes.size(), 1u);
    EXPECT_EQ(all.requiredAxes[0].name, "Rot1");
    EXPECT_EQ(all.requiredAxes[0].description, "The rotation axis");
    EXPECT_EQ(all.requiredAxes[0].image, path + r.key + "_axis.svg#id_Rot1");
    EXPECT_EQ(all.requiredAxes[0].docuLink, docu + r.id + "_joints");
    EXPECT_EQ(all.requiredAxes[0].axisType, jt::AXIS_TYPE_ROTATIONAL);
    EXPECT_TRUE(all.requiredAxes[0].mandatory);
    ASSERT_EQ(all.parameters.size(), 6u);
    char const* const names[] = {"x1", "y1", "z1", "x2", "y2", "z2"};
    for (std::size_t i = 0; i < 6; ++i) {
      auto const& p = all.parameters[i];
      EXPECT_EQ(p.name, names[i]);
      EXPECT_EQ(p.group, "geometry");
      EXPECT_EQ(p.image, path + r.key + "_dimensions.svg#id_" + names[i]);
      EXPECT_EQ(p.docuLink, docu + r.id + "_geometry");
      EXPECT_EQ(p.unitObjType, motion::core::UNIT_OBJ_LINEAR);
      EXPECT_EQ(p.varType, jt::CFG_VAR_DOUBLE);
      EXPECT_FALSE(p.extraFlag);
      // Entries 0 to 2 are the offset before the rotation and 3 to 5 the one after it, so the
      // order of the table matters as well as the names.
      EXPECT_EQ(p.subGroup, i < 3 ? "Offset Mount - Rotation Axis" : "Offset Rotation Axis - Flange");
    }
    EXPECT_EQ(all.parameters[0].description,
              "X-offset of the rotation axis relative to the flange this trafo is mounted on");
    auto const& caps = t.getCapabilities();
    ASSERT_EQ(caps.size(), 7u);
    EXPECT_EQ(std::get<cmd::PosCap>(caps.at(jt::POS_CAP_FWD)), cmd::PosCap::NO_POS);
    EXPECT_EQ(std::get<cmd::PosCap>(caps.at(jt::POS_CAP_BWD)), cmd::PosCap::NO_POS);
    EXPECT_EQ(std::get<cmd::OriCap>(caps.at(jt::ORI_CAP_FWD)), r.cap);
    EXPECT_EQ(std::get<cmd::OriCap>(caps.at(jt::ORI_CAP_BWD)), cmd::OriCap::NO_ORI);
    // Has to agree with getJointsFwd, which accepts 2 poses per chain and refuses 3.
    EXPECT_EQ(std::get<std::uint64_t>(caps.at(jt::JOINT_POSES_PER_CHAIN)), 2u);
    EXPECT_EQ(std::get<std::uint64_t>(caps.at(jt::KIN_CHAINS)), 1u);
    // The caller owns the pointer from createNew. The copy has to keep the variant, so a Z object
    // must not yield an X one.
    std::unique_ptr<jt::IJointTrafo> copy(t.createNew());
    EXPECT_STREQ(copy->getID(), r.id);
  }
}

TEST_F(MountedOrientation1DTest, ForwardCases) {
  Ori1D z(Ori1D::Z);
  ASSERT_EQ(z.init(params(0, 0, 0, 0, 0, 0)), jt::JNT_TRAFO_OK);
  cmd::KinPose in;
  in.pos = {1, 2, 3};
  in.addAxes[AXIS] = 90;
  cmd::KinPose out;
  // Preset to a non-zero value, so that the check for 0.0 below proves forward clears the axis it
  // has consumed.
  out.addAxes[AXIS] = 5;
  jt::CmdLocalData local;
  ASSERT_EQ(z.fwdTrafo(in, out, local), jt::JNT_TRAFO_OK);
  EXPECT_NEAR((out.pos - Eigen::Vector3d(1, 2, 3)).norm(), 0.0, 1e-12);
  EXPECT_NEAR(out.ori.angularDistance(Eigen::Quaterniond(Eigen::AngleAxisd(M_PI / 2, Eigen::Vector3d::UnitZ()))),
              0.0, 1e-12);
  EXPECT_EQ(out.addAxes[AXIS], 0.0);

  Ori1D x(Ori1D::X);
  // The first offset (0.1, 0, 0) is applied as it is; the second, (0, 0.2, 0), is turned by 90
  // degrees about X into (0, 0, 0.2). The sum is (0.1, 0, 0.2).
  ASSERT_EQ(x.init(params(0.1, 0, 0, 0, 0.2, 0)), jt::JNT_TRAFO_OK);
  cmd::KinPose in2;
  in2.addAxes[AXIS] = 90;
  ASSERT_EQ(x.fwdTrafo(in2, out, local), jt::JNT_TRAFO_OK);
  EXPECT_NEAR((out.pos - Eigen::Vector3d(0.1, 0, 0.2)).norm(), 0.0, 1e-12);

  // A NaN coordinate is a marker: it stays NaN, the rest is computed with 0.
  in2.pos = {std::numeric_limits<double>::quiet_NaN(), 1, 2};
  ASSERT_EQ(x.fwdTrafo(in2, out, local), jt::JNT_TRAFO_OK);
  // NaN times zero is still NaN, so a marker sent through the ordinary sums and rotations could
  // spread to the other coordinates. Y must stay 1 + 0 and Z must be 2 + 0.2.
  EXPECT_TRUE(std::isnan(out.pos.x()));
  EXPECT_NEAR(out.pos.y(), 1.0, 1e-12);
  EXPECT_NEAR(out.pos.z(), 2.2, 1e-12);
}

TEST_F(MountedOrientation1DTest, BackwardNearestToReference) {
  Ori1D z(Ori1D::Z);
  ASSERT_EQ(z.init(params(0, 0, 0, 0, 0, 0)), jt::JNT_TRAFO_OK);
  struct Case {
    double reference;
    double targetDeg;
    double expected;
  };
  // An orientation fixes the angle only up to full turns, and the value nearest to the reference
  // is taken. With reference 350 and target 20, 380 is 30 away but 20 is 330 away. With reference
  // 0 and target 180, both 180 and -180 are equally near, and the tie goes to -180.
  for (Case const c : {Case{350, 20, 380}, Case{0, 180, -180}, Case{0, -30, -30}, Case{720, 10, 730}}) {
    jt::CmdLocalData local;
    local.values[AXIS] = c.reference;
    cmd::KinPose target;
    target.ori = Eigen::Quaterniond(Eigen::AngleAxisd(c.targetDeg * DEG_TO_RAD, Eigen::Vector3d::UnitZ()));
    cmd::KinPose out;
    ASSERT_EQ(z.bwdTrafo(target, out, local, nullptr), jt::JNT_TRAFO_OK);
    EXPECT_NEAR(out.addAxes[AXIS], c.expected, 1e-9) << c.reference << " " << c.targetDeg;
    // Compared exactly, so the orientation has to be set to the identity; a product of a rotation
    // and its inverse could differ in the last digits.
    EXPECT_EQ(out.ori.coeffs(), Eigen::Quaterniond::Identity().coeffs());
  }
  // The hint of the target wins over the command start.
  jt::CmdLocalData local;
  cmd::KinPose target;
  target.ori = Eigen::Quaterniond(Eigen::AngleAxisd(20 * DEG_TO_RAD, Eigen::Vector3d::UnitZ()));
  // The hint counts because info marks it for this axis. Without it the answer would stay near the
  // untouched command start, at 20.
  target.addAxes[AXIS] = 350;
  std::array<cmd::AxisInfo, 16> info{};
  info[AXIS] = cmd::AxisInfo::TRAFO_META_HINT;
  cmd::KinPose out;
  ASSERT_EQ(z.bwdTrafo(target, out, local, info.data()), jt::JNT_TRAFO_OK);
  EXPECT_NEAR(out.addAxes[AXIS], 380.0, 1e-9);
  // Only the share about the axis counts.
  Eigen::Vector3d const rv(0.3, 0.0, 0.5);
  // The Z component of the rotation vector is the expected angle: 0.5 rad, about 28.65 degrees. A
  // swing-twist split would give about 0.5037 rad and fail the tolerance. The 350 still in target
  // has no effect because no axis info is passed.
  target.ori = Eigen::Quaterniond(Eigen::AngleAxisd(rv.norm(), rv.normalized()));
  ASSERT_EQ(z.bwdTrafo(target, out, local, nullptr), jt::JNT_TRAFO_OK);
  EXPECT_NEAR(out.addAxes[AXIS], 0.5 * RAD_TO_DEG, 1e-9);
}

TEST_F(MountedOrientation1DTest, RoundTripOnCartesianBase) {
  unsigned const seed = 861021u;
  std::printf("mounted orientation on Cartesian base seed %u\n", seed);
  std::mt19937 rng(seed);
  // Angles stop at 179 degrees to keep clear of the half turn, where -180 and 180 describe the
  // same pose.
  std::uniform_real_distribution<double> len(-0.5, 0.5), ang(-179, 179), pos(-2, 2);
  jt::CartesianRobot base(jt::CartesianRobot::XYZ);
  jt::ParamValues bp;
  bp.axisAssignment = {{"LinX", 0}, {"LinY", 1}, {"LinZ", 2}};
  ASSERT_EQ(base.init(bp), jt::JNT_TRAFO_OK);
  for (Ori1D::Variant v : {Ori1D::X, Ori1D::Y, Ori1D::Z}) {
    Ori1D t(v);
    ASSERT_EQ(t.init(params(len(rng), len(rng), len(rng), len(rng), len(rng), len(rng))), jt::JNT_TRAFO_OK);
    for (int k = 0; k < 100; ++k) {
      cmd::KinPose joints;
      joints.addAxes[0] = pos(rng);
      joints.addAxes[1] = pos(rng);
      joints.addAxes[2] = pos(rng);
      joints.addAxes[AXIS] = ang(rng);
      jt::CmdLocalData local;
      cmd::KinPose flange;
      ASSERT_EQ(base.fwdTrafo(joints, flange, local), jt::JNT_TRAFO_OK);
      // The tool axis is no joint of the base, so its value is put into the flange pose here,
      // before the tool reads it.
      flange.addAxes[AXIS] = joints.addAxes[AXIS];
      cmd::KinPose tool;
      ASSERT_EQ(t.fwdTrafo(flange, tool, local), jt::JNT_TRAFO_OK);

      jt::CmdLocalData start;
      // Seeds the reference with the drawn joint values, so the nearest equivalent angle is the
      // drawn one.
      ASSERT_EQ(t.cmdInit(joints.addAxes.data(), {}, start), jt::JNT_TRAFO_OK);
      cmd::KinPose mid;
      ASSERT_EQ(t.bwdTrafo(tool, mid, start, nullptr), jt::JNT_TRAFO_OK);
      EXPECT_NEAR(mid.addAxes[AXIS], joints.addAxes[AXIS], 1e-9);
      cmd::KinPose back;
      ASSERT_EQ(base.bwdTrafo(mid, back, start, nullptr), jt::JNT_TRAFO_OK);
      for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(back.addAxes[i], joints.addAxes[i], 1e-12);
      }
    }
  }
}

TEST_F(MountedOrientation1DTest, StackedOnSixAxisRobot) {
  SixAxisRobotSphericalWrist robot;
  jt::ParamValues rp;
  rp.params["geometry"] = {{"z1", 450.0}, {"x2", 150.0}, {"y2", 0.0}, {"z2", 0.0},   {"y3", 0.0},  {"z3", 600.0},
                           {"x4", 120.0}, {"y4", 0.0},   {"z4", 200.0}, {"z5", 440.0}, {"z6", 0.0}, {"z7", 80.0}};
  rp.axisAssignment = {{"Rot1", 0}, {"Rot2", 1}, {"Rot3", 2}, {"Rot4", 3}, {"Rot5", 4}, {"Rot6", 5}};
  ASSERT_EQ(robot.init(rp), jt::JNT_TRAFO_OK);
  Ori1D tool(Ori1D::Y);
  ASSERT_EQ(tool.init(params(10, 0, 30, 0, 5, 60)), jt::JNT_TRAFO_OK);

  // Forward chain and its link poses agree.
  cmd::KinPose joints;
  // Entries 0 to 5 drive the robot and entry 6, at 25 degrees, drives the tool; both getJointsFwd
  // calls below read the same array.
  joints.addAxes = {15, -10, 40, 30, 60, -20, 25};
  jt::CmdLocalData local;
  cmd::KinPose flange;
  ASSERT_EQ(robot.fwdTrafo(joints, flange, local), jt::JNT_TRAFO_OK);
  flange.addAxes[AXIS] = joints.addAxes[AXIS];
  cmd::KinPose tcp;
  ASSERT_EQ(tool.fwdTrafo(flange, tcp, local), jt::JNT_TRAFO_OK);
  // Seven poses from the robot and two from the tool, which writes from index 7 on.
  std::array<cmd::PoseT, 9> links;
  ASSERT_EQ(robot.getJointsFwd(joints, links.data(), 1, 7), jt::JNT_TRAFO_OK);
  ASSERT_EQ(tool.getJointsFwd(joints, links.data() + 7, 1, 2), jt::JNT_TRAFO_OK);
  Eigen::Vector3d p = Eigen::Vector3d::Zero();
  Eigen::Quaterniond q = Eigen::Quaterniond::Identity();
  // A link pose is relative to the link before it. The position must be added before q is updated,
  // because l.pos is given in the frame q has described so far.
  for (auto const& l : links) {
    p += q * l.pos;
    q = q * l.ori;
  }
  EXPECT_NEAR((p - tcp.pos).norm(), 0.0, 1e-9);
  EXPECT_NEAR(q.angularDistance(tcp.ori), 0.0, 1e-12);

  // Backward: the tool axis takes the rotation, the robot reaches the position
  // with its flange orientation at the identity.
  cmd::KinPose target;
  target.pos = {700, 100, 900};
  target.ori = Eigen::Quaterniond(Eigen::AngleAxisd(0.4, Eigen::Vector3d::UnitY()));
  jt::CmdLocalData start;
  cmd::KinPose mid;
  // The tool axis takes the whole 0.4 rad, about 22.92 degrees. The offsets add up to (10, 0, 30)
  // + (23.37, 5, 55.26), so the robot is asked for the flange position (666.63, 95, 814.74).
  ASSERT_EQ(tool.bwdTrafo(target, mid, start, nullptr), jt::JNT_TRAFO_OK);
  cmd::KinPose robotJoints;
  ASSERT_EQ(robot.bwdTrafo(mid, robotJoints, start, nullptr), jt::JNT_TRAFO_OK);
  robotJoints.addAxes[AXIS] = mid.addAxes[AXIS];
  // The result is judged by running forward again and not by joint values, since a six-axis robot
  // can reach one flange pose with several joint sets.
  ASSERT_EQ(robot.fwdTrafo(robotJoints, flange, local), jt::JNT_TRAFO_OK);
  flange.addAxes[AXIS] = robotJoints.addAxes[AXIS];
  ASSERT_EQ(tool.fwdTrafo(flange, tcp, local), jt::JNT_TRAFO_OK);
  EXPECT_NEAR((tcp.pos - target.pos).norm(), 0.0, 1e-9);
  EXPECT_NEAR(tcp.ori.angularDistance(target.ori), 0.0, 1e-9);
}

// The joint frame follows every finite joint value, however large; only a
// value that is not finite gives the identity.
TEST_F(MountedOrientation1DTest, JointFramesOfLargeAndNonFiniteValues) {
  Ori1D t(Ori1D::Z);
  ASSERT_EQ(t.init(params(0, 0, 0, 0, 0, 0)), jt::JNT_TRAFO_OK);
  std::array<cmd::PoseT, 2> poses;
  cmd::KinPose in;
  for (double q : {90.0, 3e15, -7.5e16}) {
    in.addAxes[AXIS] = q;
    ASSERT_EQ(t.getJointsFwd(in, poses.data(), 1, 2), jt::JNT_TRAFO_OK);
    // The comparison below is exact, so the class must form the half angle from the unreduced
    // value; taking off full turns first would change the last bits. For 90 degrees both parts are
    // about 0.7071.
    double const half = 0.5 * q * DEG_TO_RAD;
    EXPECT_EQ(poses[0].ori.z(), std::sin(half)) << q;
    EXPECT_EQ(poses[0].ori.w(), std::cos(half)) << q;
  }
  // Sine and cosine of these values are NaN, which would spread to the links behind this one when
  // the chain is multiplied up.
  for (double q : {std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN()}) {
    in.addAxes[AXIS] = q;
    ASSERT_EQ(t.getJointsFwd(in, poses.data(), 1, 2), jt::JNT_TRAFO_OK);
    EXPECT_EQ(poses[0].ori.coeffs(), Eigen::Quaterniond::Identity().coeffs()) << q;
  }
}

TEST_F(MountedOrientation1DTest, FailuresAndConfiguration) {
  Ori1D t(Ori1D::X);
  jt::CmdLocalData local;
  EXPECT_EQ(t.cmdInit(nullptr, {}, local), jt::JNT_TRAFO_PARAM_MISSING);
  // Room for three poses, so a request for 3 is refused for its count alone. The first call also
  // shows that link poses can be had before init.
  std::array<cmd::PoseT, 3> poses;
  cmd::KinPose in;
  EXPECT_EQ(t.getJointsFwd(in, poses.data(), 1, 2), jt::JNT_TRAFO_OK);
  EXPECT_EQ(t.getJointsFwd(in, poses.data(), 1, 3), jt::JNT_TRAFO_POSE_ARRAY_INVALID);
  EXPECT_EQ(t.getJointsFwd(in, nullptr, 1, 2), jt::JNT_TRAFO_POSE_ARRAY_INVALID);

  jt::ParamValues p = params(1, 2, 3, 4, 5, 6);
  // Two failures at once, a mistyped offset and a missing axis. validateCfg returns the type
  // failure but init returns the axis failure, so their codes can differ for the same
  // configuration.
  p.params["geometry"]["x1"] = std::int64_t{1};
  p.axisAssignment.clear();
  motion::core::DiagCollector diag;
  EXPECT_EQ(t.validateCfg(p, diag), jt::JNT_TRAFO_WRONG_TYPE);
  bool typeDiag = false;
  for (auto const& d : diag.getAllDiag()) {
    typeDiag |= d.uri == "/groups/geometry/x1" &&
                d.text == "Expected parameter 'x1' as type double but found integer!" && d.mainCode == 0x090F0052u;
  }
  EXPECT_TRUE(typeDiag);
  // The mistyped offset keeps its value; the axis failure comes first in reading order.
  EXPECT_EQ(t.init(p), jt::JNT_TRAFO_AXIS_NOT_ASSIGNED);
  p.axisAssignment["Rot1"] = AXIS;
  EXPECT_EQ(t.init(p), jt::JNT_TRAFO_WRONG_TYPE);

  jt::ParamValues empty;
  empty.axisAssignment["Rot1"] = 0;
  diag.clear();
  // Offsets may be left out altogether, while the axis is mandatory; index 0 counts as assigned.
  EXPECT_EQ(t.validateCfg(empty, diag), jt::JNT_TRAFO_OK);
  empty.axisAssignment.clear();
  EXPECT_EQ(t.validateCfg(empty, diag), jt::JNT_TRAFO_AXIS_NOT_ASSIGNED);
  jt::ParamValues unknown = params(0, 0, 0, 0, 0, 0);
  unknown.params["geometry"]["x3"] = 1.0;
  EXPECT_EQ(t.validateCfg(unknown, diag), jt::JNT_TRAFO_UNKNOWN_PARAM);

  // Before init there is no modulo helper: refused, nothing written.
  Ori1D fresh(Ori1D::Z);
  cmd::KinPose out;
  // Marker values that show whether the refused call wrote to out.
  out.pos = {7, 7, 7};
  EXPECT_EQ(fresh.bwdTrafo(in, out, local, nullptr), JNT_TRAFO_INTERNAL_ERROR);
  EXPECT_EQ(out.pos, Eigen::Vector3d(7, 7, 7));
}

}  // namespace
}  // namespace motion::robotics::joint_trafo
