// Cartesian robot transformation: pass-through of coordinates, descriptions,
// link poses and configuration checks.

#include <cmath>

#include <gtest/gtest.h>

#include "fe_guard.h"
#include "motion/core/diag_collector.h"
#include "motion/core/joint_trafo/cartesian_robot.h"

namespace motion::core::joint_trafo {
namespace {

using motion::kinematics::test::FeGuardTest;

// Drives a robot whose linear axes equal Cartesian coordinates, through init(), bwdTrafo() and
// fwdTrafo(). The axis assignment maps names such as LinX to entries of addAxes; the backward
// direction writes coordinates there, and the forward direction reads them into pos and clears the
// entries it used. Coordinates without an axis come out as NaN. The assignment made by init() is
// state that later calls rely on, and an axis that was not assigned reads entry 0. The remaining
// tests cover link poses, configuration checks, descriptions and the start values of a command.
ParamValues assignment(std::initializer_list<std::pair<char const*, std::uint32_t>> axes) {
  ParamValues p;
  for (auto const& [name, idx] : axes) {
    p.axisAssignment[name] = idx;
  }
  return p;
}

// The tests share this type of local data for the calls, with a new instance per test.
class CartesianRobotTest : public FeGuardTest {
 protected:
  CmdLocalData local;
};

TEST_F(CartesianRobotTest, XZConvertsThereAndBackWithNaNForY) {
  CartesianRobot sut(CartesianRobot::XZ);
  ASSERT_EQ(sut.init(assignment({{"LinX", 0}, {"LinZ", 1}})), JNT_TRAFO_OK);
  cmd::KinPose cart;
  cart.pos = {1, 2, 3};
  // Starts with the Cartesian position filled in, so the zero position checked below shows that
  // bwdTrafo() clears it.
  cmd::KinPose joints = cart;
  ASSERT_EQ(sut.bwdTrafo(cart, joints, local, nullptr), JNT_TRAFO_OK);
  EXPECT_EQ(joints.addAxes[0], 1);
  // Entry 1 takes Z, not Y: the assignment decides the place, not the order of the coordinates.
  EXPECT_EQ(joints.addAxes[1], 3);
  EXPECT_EQ(joints.pos, Eigen::Vector3d::Zero());
  cmd::KinPose back = joints;
  ASSERT_EQ(sut.fwdTrafo(joints, back, local), JNT_TRAFO_OK);
  EXPECT_EQ(back.pos.x(), 1);
  // This variant has no Y axis, so the value 2 given at the start is lost and is marked as unknown
  // rather than returned as 0.
  EXPECT_TRUE(std::isnan(back.pos.y()));
  EXPECT_EQ(back.pos.z(), 3);
  EXPECT_EQ(back.ori.w(), 1.0);
  // back began as a copy of joints with 1 and 3 in these entries, so the zeros were written by
  // fwdTrafo().
  EXPECT_EQ(back.addAxes[0], 0);
  EXPECT_EQ(back.addAxes[1], 0);
}

struct PassCase {
  CartesianRobot::Variant variant;
  std::vector<char const*> axes;
  Eigen::Vector3d pos;
};

class CartesianPassThroughTest : public CartesianRobotTest, public ::testing::WithParamInterface<PassCase> {};

TEST_P(CartesianPassThroughTest, AxisValuesEqualCoordinatesInAllVariants) {
  PassCase const& c = GetParam();
  CartesianRobot sut(c.variant);
  ParamValues p;
  for (std::size_t i = 0; i < c.axes.size(); ++i) {
    // Indices start at 5, so an axis that wrongly used its own number or the default entry 0 would
    // be noticed.
    p.axisAssignment[c.axes[i]] = static_cast<std::uint32_t>(5 + i);
  }
  ASSERT_EQ(sut.init(p), JNT_TRAFO_OK);
  cmd::KinPose cart;
  cart.pos = c.pos;
  cmd::KinPose joints = cart;
  ASSERT_EQ(sut.bwdTrafo(cart, joints, local, nullptr), JNT_TRAFO_OK);
  cmd::KinPose back = joints;
  ASSERT_EQ(sut.fwdTrafo(joints, back, local), JNT_TRAFO_OK);
  for (std::size_t i = 0; i < c.axes.size(); ++i) {
    // The fourth letter of the name selects the coordinate: 'Z' - 'X' is 2 for LinZ.
    int const coord = c.axes[i][3] - 'X';
    EXPECT_EQ(joints.addAxes[5 + i], c.pos[coord]);
    EXPECT_EQ(back.pos[coord], c.pos[coord]);
  }
  // Counts coordinates that are not NaN. XY must give 2, which proves that the missing Z is not
  // filled with a plausible number.
  int valid = 0;
  for (int k = 0; k < 3; ++k) {
    valid += std::isfinite(back.pos[k]) ? 1 : 0;
  }
  EXPECT_EQ(valid, static_cast<int>(c.axes.size()));
  EXPECT_EQ(std::get<cmd::PosCap>(sut.getCapabilities().at(POS_CAP_FWD)),
            c.axes.size() == 3 ? cmd::PosCap::POS_3D
                               : (c.variant == CartesianRobot::XY   ? cmd::PosCap::POS_XY
                                  : c.variant == CartesianRobot::XZ ? cmd::PosCap::POS_ZX
                                                                    : cmd::PosCap::POS_YZ));
}

INSTANTIATE_TEST_SUITE_P(Variants, CartesianPassThroughTest,
                         ::testing::Values(PassCase{CartesianRobot::XY, {"LinX", "LinY"}, {1.5, -2, 7}},
                                           PassCase{CartesianRobot::XZ, {"LinX", "LinZ"}, {1.5, -2, 7}},
                                           PassCase{CartesianRobot::YZ, {"LinY", "LinZ"}, {1.5, -2, 7}},
                                           PassCase{CartesianRobot::XYZ, {"LinX", "LinY", "LinZ"}, {1.5, -2, 7}}));

TEST_F(CartesianRobotTest, ForwardKeepsAdditionalAxisAndClearsOwnEntries) {
  CartesianRobot sut(CartesianRobot::XY);
  ASSERT_EQ(sut.init(assignment({{"LinX", 1}, {"LinY", 2}})), JNT_TRAFO_OK);
  cmd::KinPose joints;
  // Entry 0 belongs to no axis of this robot and must survive; entries 1 and 2 hold X and Y.
  joints.addAxes = {9, 4, 5};
  cmd::KinPose cart = joints;
  ASSERT_EQ(sut.fwdTrafo(joints, cart, local), JNT_TRAFO_OK);
  EXPECT_EQ(cart.addAxes[0], 9);
  EXPECT_EQ(cart.addAxes[1], 0);
  EXPECT_EQ(cart.addAxes[2], 0);
  EXPECT_EQ(cart.pos.x(), 4);
  EXPECT_EQ(cart.pos.y(), 5);
}

TEST_F(CartesianRobotTest, ValidateEmptyAssignmentReportsBothAxes) {
  CartesianRobot sut(CartesianRobot::XY);
  DiagCollector diag;
  // Validation goes on after the first missing axis, so both messages are collected in one call.
  EXPECT_EQ(sut.validateCfg(ParamValues{}, diag), JNT_TRAFO_AXIS_NOT_ASSIGNED);
  ASSERT_EQ(diag.getAllDiag().size(), 2u);
  EXPECT_EQ(diag.getAllDiag()[0].text, "Axis 'LinX' is not assigned but required!");
  EXPECT_EQ(diag.getAllDiag()[1].text, "Axis 'LinY' is not assigned but required!");
  ParamValues p;
  p.params["geometry"]["l1"] = 1.0;
  // The collector keeps its entries between calls; without this the count below would include the
  // two earlier ones.
  diag.clear();
  // Both axes are still missing, but the unknown parameter determines the returned code. Its
  // message is the third beside those for the two axes.
  EXPECT_EQ(sut.validateCfg(p, diag), JNT_TRAFO_UNKNOWN_PARAM);
  EXPECT_EQ(diag.getAllDiag().size(), 3u);
}

TEST_F(CartesianRobotTest, InitReportsFirstMissingAxisAndKeepsOthers) {
  CartesianRobot sut(CartesianRobot::XYZ);
  // A failed init() is not undone: the indices of X and Z are stored although Y is missing.
  EXPECT_EQ(sut.init(assignment({{"LinX", 4}, {"LinZ", 6}})), JNT_TRAFO_AXIS_NOT_ASSIGNED);
  // X and Z read the assigned entries, Y keeps index 0.
  cmd::KinPose joints;
  // Values are the index plus 10, so the resulting position tells which entry an axis has read.
  joints.addAxes[0] = 10.0;
  joints.addAxes[4] = 14.0;
  joints.addAxes[6] = 16.0;
  cmd::KinPose cart;
  CmdLocalData local;
  ASSERT_EQ(sut.fwdTrafo(joints, cart, local), JNT_TRAFO_OK);
  EXPECT_EQ(cart.pos, Eigen::Vector3d(14.0, 10.0, 16.0));
  EXPECT_EQ(sut.init(assignment({{"LinX", 4}, {"LinY", 20}, {"LinZ", 6}})), JNT_TRAFO_OUT_OF_RANGE);
  // An index past the 16 axis entries is never taken: Y still reads entry 0.
  ASSERT_EQ(sut.fwdTrafo(joints, cart, local), JNT_TRAFO_OK);
  EXPECT_EQ(cart.pos, Eigen::Vector3d(14.0, 10.0, 16.0));
  cmd::KinPose back;
  ASSERT_EQ(sut.bwdTrafo(cart, back, local, nullptr), JNT_TRAFO_OK);
  // The backward direction uses the same stored index, so Y is written to entry 0 as well.
  EXPECT_EQ(back.addAxes[0], 10.0);
}

TEST_F(CartesianRobotTest, JointsFwdOfXYZGivesFourTranslations) {
  CartesianRobot sut(CartesianRobot::XYZ);
  ASSERT_EQ(sut.init(assignment({{"LinX", 0}, {"LinY", 1}, {"LinZ", 2}})), JNT_TRAFO_OK);
  cmd::KinPose joints;
  joints.addAxes = {1, 2, 3};
  // Three axes need four poses, one more than the number of axes.
  cmd::PoseT poses[4];
  ASSERT_EQ(sut.getJointsFwd(joints, poses, 1, 4), JNT_TRAFO_OK);
  // The chain starts with Z, followed by X, Y and a final pose without offset. Added up, the
  // translations give (1, 2, 3), the position of the robot.
  EXPECT_EQ(poses[0].pos, Eigen::Vector3d(0, 0, 3));
  EXPECT_EQ(poses[1].pos, Eigen::Vector3d(1, 0, 0));
  EXPECT_EQ(poses[2].pos, Eigen::Vector3d(0, 2, 0));
  EXPECT_EQ(poses[3].pos, Eigen::Vector3d(0, 0, 0));
  cmd::PoseT marker[4];
  marker[0].pos = {7, 7, 7};
  // The counts must match exactly. They have to be checked before writing, since the array holds
  // four poses and the call with 2 and 4 describes more.
  EXPECT_EQ(sut.getJointsFwd(joints, marker, 1, 3), JNT_TRAFO_POSE_ARRAY_INVALID);
  EXPECT_EQ(sut.getJointsFwd(joints, marker, 2, 4), JNT_TRAFO_POSE_ARRAY_INVALID);
  EXPECT_EQ(sut.getJointsFwd(joints, nullptr, 1, 4), JNT_TRAFO_POSE_ARRAY_INVALID);
  EXPECT_EQ(marker[0].pos, Eigen::Vector3d(7, 7, 7));
}

TEST_F(CartesianRobotTest, CreateNewGivesFreshObjectOfSameVariant) {
  CartesianRobot sut(CartesianRobot::YZ);
  ASSERT_EQ(sut.init(assignment({{"LinY", 3}, {"LinZ", 4}})), JNT_TRAFO_OK);
  // The caller owns the created object, so it goes straight into a unique_ptr.
  std::unique_ptr<IJointTrafo> fresh(sut.createNew());
  ASSERT_NE(fresh, nullptr);
  EXPECT_STREQ(fresh->getID(), "Cartesian_YZ");
  ASSERT_NE(dynamic_cast<CartesianRobot const*>(fresh.get()), nullptr);
  // Both axes read index 0 again.
  cmd::KinPose joints;
  // A copied assignment would read 8 and 9 from entries 3 and 4; a new object reads 5 from entry 0
  // for both axes.
  joints.addAxes[0] = 5.0;
  joints.addAxes[3] = 8.0;
  joints.addAxes[4] = 9.0;
  cmd::KinPose cart;
  CmdLocalData local;
  ASSERT_EQ(fresh->fwdTrafo(joints, cart, local), JNT_TRAFO_OK);
  EXPECT_EQ(cart.pos.y(), 5.0);
  EXPECT_EQ(cart.pos.z(), 5.0);
}

TEST_F(CartesianRobotTest, DescriptionsFollowVariant) {
  CartesianRobot sut(CartesianRobot::XZ);
  TrafoDescription const& d = sut.getTrafoDescription();
  EXPECT_EQ(d.name, "Cartesian XZ Robot");
  EXPECT_EQ(d.image, "$DIDU/assets/joint_transformations/cartesian/cartesian_xz.png");
  EXPECT_EQ(d.icon, "$DIDU/assets/joint_transformations/cartesian/cartesian_xz_icon.svg");
  EXPECT_EQ(std::get<std::string>(d.properties.at("TrafoGroup")), "Cartesian");
  auto const& axes = sut.getParameterDescription().requiredAxes;
  ASSERT_EQ(axes.size(), 2u);
  EXPECT_EQ(axes[1].name, "LinZ");
  EXPECT_EQ(axes[1].image, "$DIDU/assets/joint_transformations/cartesian/cartesian_xz_axis.svg#id_LinZ");
  EXPECT_EQ(axes[1].docuLink, std::string(DOCU_LINK) + "Cartesian_XZ_joints");
  EXPECT_EQ(axes[1].axisType, AXIS_TYPE_LINEAR);
  EXPECT_TRUE(sut.getParameterDescription().parameters.empty());
  // Two axes plus one pose, the same rule by which XYZ needs four poses in getJointsFwd().
  EXPECT_EQ(std::get<std::uint64_t>(sut.getCapabilities().at(JOINT_POSES_PER_CHAIN)), 3u);
  // A value that matches no variant gives an empty list instead of an error.
  EXPECT_TRUE(CartesianRobot::getRequiredAxesForVariant(static_cast<CartesianRobot::Variant>(4)).empty());
  EXPECT_EQ(sut.getType(), 0);
  EXPECT_EQ(sut.getJointTrafoType(), BASE);
}

TEST_F(CartesianRobotTest, CmdInitCopiesStartValuesOrRefusesNull) {
  CartesianRobot sut(CartesianRobot::XY);
  double start[16] = {1, 2, 3};
  EXPECT_EQ(sut.cmdInit(start, {}, local), JNT_TRAFO_OK);
  EXPECT_EQ(local.values[2], 3);
  // Missing start values are reported by a code, so the null pointer must be tested before
  // copying.
  EXPECT_EQ(sut.cmdInit(nullptr, {}, local), JNT_TRAFO_PARAM_MISSING);
}

}  // namespace
}  // namespace motion::core::joint_trafo
