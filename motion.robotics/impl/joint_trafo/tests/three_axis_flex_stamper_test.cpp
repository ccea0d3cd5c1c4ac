/*
 * Checks the three-axis flex stamper, a planar mechanism with two chains whose pose has a position
 * and a turn about z. Several joint sets can reach one pose, so the backward solution picks its
 * branch from hints in CmdLocalData::values, which the tests fill or set through cmdInit. One test
 * runs random joints forward and back, the others cover ranges, configurations and input that must
 * be refused. Where the result code alone does not show the reason, a TraceCapture looks for the
 * trace line.
 */
#include "motion/robotics/joint_trafo/three_axis_flex_stamper.h"

#include <array>
#include <cmath>
#include <cstdio>
#include <limits>
#include <random>
#include <string>

#include <Eigen/Geometry>
#include <gtest/gtest.h>

#include "motion/core/diag_collector.h"
#include "motion/robotics/joint_trafo/joint_trafo_helper.h"
#include "testing/fp_guard.h"
#include "trace_capture.h"

namespace motion::robotics::joint_trafo {
namespace {

using Flex = ThreeAxisFlexStamper;
using jt::JntTrafoResult;

// Scattered indices, so that a transformation using 0, 1 and 2 instead of the axis assignment
// would fail.
constexpr std::uint32_t IDX[3] = {0, 2, 7};

// The array is in the order l1 to l8. Its default l5 = 150 appears again as the pivot at -150 in
// RoundTripNearHints, so the two have to be changed together.
jt::ParamValues params(std::array<double, 8> const& l = {300, 400, 200, 350, 150, 100, 250, 50}) {
  jt::ParamValues p;
  char const* const names[] = {"l1", "l2", "l3", "l4", "l5", "l6", "l7", "l8"};
  for (int i = 0; i < 8; ++i) {
    p.params["geometry"][names[i]] = l[i];
  }
  p.axisAssignment = {{"Rot1", IDX[0]}, {"Rot2", IDX[1]}, {"Rot3", IDX[2]}};
  return p;
}

cmd::KinPose jointPose(double a, double b, double c) {
  cmd::KinPose p;
  p.addAxes[IDX[0]] = a;
  p.addAxes[IDX[1]] = b;
  p.addAxes[IDX[2]] = c;
  return p;
}

class FlexStamperTest : public testing_support::FpCleanTest {};

TEST_F(FlexStamperTest, Descriptions) {
  Flex t;
  EXPECT_STREQ(t.getID(), "FlexStamper_ThreeAxis");
  auto const& d = t.getTrafoDescription();
  EXPECT_EQ(d.name, "Three-axis flex stamper");
  EXPECT_EQ(d.icon, "$DIDU/assets/joint_transformations/flex_stamper/three_axis_flex_stamper_overview_icon.svg");
  EXPECT_EQ(std::get<std::string>(d.properties.at("TrafoGroup")), "Other");
  auto const& all = t.getParameterDescription();
  ASSERT_EQ(all.parameters.size(), 8u);
  EXPECT_EQ(all.parameters[7].name, "l8");
  EXPECT_EQ(all.parameters[7].image,
            "$DIDU/assets/joint_transformations/flex_stamper/three_axis_flexstamper_robot_dimensions.svg#id_l8");
  EXPECT_EQ(all.parameters[4].description, "Absolute distance between Rot1 and Rot2.");
  ASSERT_EQ(all.requiredAxes.size(), 3u);
  EXPECT_EQ(all.requiredAxes[0].description, "The first rotation axis.");
  // Unlike a pure positioning mechanism this one also delivers a turn about z, which is why the
  // round trip compares orientations too.
  EXPECT_EQ(std::get<cmd::OriCap>(t.getCapabilities().at(jt::ORI_CAP_FWD)), cmd::OriCap::ORI_1D_Z);
  EXPECT_EQ(std::get<std::uint64_t>(t.getCapabilities().at(jt::KIN_CHAINS)), 2u);
}

TEST_F(FlexStamperTest, RoundTripNearHints) {
  unsigned const seed = 862071u;
  std::printf("flex stamper round trip seed %u\n", seed);
  std::mt19937 rng(seed);
  // Rot1 and Rot2 are drawn inside their allowed range, above -270 and up to 90. The nudge of at
  // most half a degree puts the hints beside the true joints, not on them.
  std::uniform_real_distribution<double> r1(-200, 80), r2(-200, 80), r3(-170, 170), nudge(-0.5, 0.5);
  Flex t;
  ASSERT_EQ(t.init(params()), jt::JNT_TRAFO_OK);
  int checked = 0;
  // Refused joints and those close to a branch change do not count. Up to 5000 draws are made to
  // collect 300 usable ones, and the check after the loop demands more than 100.
  for (int n = 0; n < 5000 && checked < 300; ++n) {
    cmd::KinPose const j = jointPose(r1(rng), r2(rng), r3(rng));
    cmd::KinPose cart;
    jt::CmdLocalData local;
    if (t.fwdTrafo(j, cart, local) != jt::JNT_TRAFO_OK) {
      continue;
    }
    Eigen::Vector2d f, b, c, d, r3j, h;
    // Repeats the forward calculation to get at the single joint points, which fwdTrafo does not
    // hand out. It takes radians, while the pose holds degrees.
    ASSERT_TRUE(t.calculateFwd(j.addAxes[IDX[0]] * DEG_TO_RAD, j.addAxes[IDX[1]] * DEG_TO_RAD,
                               j.addAxes[IDX[2]] * DEG_TO_RAD, f, b, c, d, r3j, h));
    // Away from stretched or folded links, where two branches meet.
    if (std::fabs(JointTrafoHelper::orientationIndicatorCCW({-150, 0}, d, h)) < 5e3 ||
        std::fabs(JointTrafoHelper::orientationIndicatorCCW({0, 0}, b, c)) < 5e3 ||
        std::fabs(JointTrafoHelper::orientationIndicatorCCW(b, h, d)) < 5e3) {
      continue;
    }
    ++checked;
    for (int k = 0; k < 3; ++k) {
      // Written after fwdTrafo and before bwdTrafo, which reads the hints from here. Since they
      // are off by up to 0.5 and the result is held to 1e-8, handing back the hints would not
      // pass.
      local.values[IDX[k]] = j.addAxes[IDX[k]] + nudge(rng);
    }
    cmd::KinPose back;
    ASSERT_EQ(t.bwdTrafo(cart, back, local, nullptr), jt::JNT_TRAFO_OK);
    for (int k = 0; k < 3; ++k) {
      ASSERT_NEAR(back.addAxes[IDX[k]], j.addAxes[IDX[k]], 1e-8) << "axis " << k + 1 << " seed " << seed;
    }
    // Two chains of five poses, chain after chain: pose e of chain ch is at ch * 5 + e.
    std::array<cmd::PoseT, 10> poses;
    ASSERT_EQ(t.getJointsFwd(j, poses.data(), 2, 5), jt::JNT_TRAFO_OK);
    for (int ch = 0; ch < 2; ++ch) {
      Eigen::Vector3d p = Eigen::Vector3d::Zero();
      Eigen::Quaterniond q = Eigen::Quaterniond::Identity();
      for (int e = 0; e < 5; ++e) {
        // Offset first, then rotation: the offset of a pose is given in the frame reached before
        // it.
        p += q * poses[ch * 5 + e].pos;
        q = q * poses[ch * 5 + e].ori;
      }
      ASSERT_NEAR((p - cart.pos).norm(), 0.0, 1e-6) << "chain " << ch;
      // Both chains must end in the platform's own orientation, not in the identity, because the
      // platform turns with the joints.
      ASSERT_NEAR(q.angularDistance(cart.ori), 0.0, 1e-9) << "chain " << ch;
    }
  }
  EXPECT_GT(checked, 100);
}

TEST_F(FlexStamperTest, FailuresAndConfiguration) {
  // Must exist before the first call whose trace line is looked for, since it sees only what is
  // logged during its lifetime.
  joint_trafo_test::TraceCapture trace;
  Flex t;
  ASSERT_EQ(t.init(params()), jt::JNT_TRAFO_OK);
  jt::CmdLocalData local;
  cmd::KinPose out;
  out.pos = {5, 5, 5};
  EXPECT_EQ(t.fwdTrafo(jointPose(100, 0, 0), out, local), jt::JNT_TRAFO_OUT_OF_RANGE);   // Rot1 beyond 90
  EXPECT_EQ(t.fwdTrafo(jointPose(0, -280, 0), out, local), jt::JNT_TRAFO_OUT_OF_RANGE);  // Rot2 below -270
  EXPECT_EQ(out.pos, Eigen::Vector3d(5, 5, 5));
  std::array<double, 16> start{};
  // 95 is above the limit of 90 for Rot1. The other entries are 0, which is how they appear in the
  // expected trace line.
  start[IDX[0]] = 95;
  EXPECT_EQ(t.cmdInit(start.data(), {}, local), jt::JNT_TRAFO_OUT_OF_RANGE);
  EXPECT_TRUE(trace.contains("Flex Stamper cmdInit invalid angle values rot1=95 rot2=0 rot3=0"));
  EXPECT_EQ(t.cmdInit(nullptr, {}, local), jt::JNT_TRAFO_PARAM_MISSING);
  // Back to a valid start, so that the last cmdInit succeeds and the backward calls below fail for
  // their target and not for their hints.
  start[IDX[0]] = 0;
  EXPECT_EQ(t.cmdInit(start.data(), {}, local), jt::JNT_TRAFO_OK);

  cmd::KinPose target;
  // All eight default lengths together are 300 + 400 + 200 + 350 + 150 + 100 + 250 + 50 = 1800, so
  // no joint set gets to 5000.
  target.pos = {5000, 0, 0};
  cmd::KinPose joints;
  joints.addAxes.fill(8.0);
  EXPECT_EQ(t.bwdTrafo(target, joints, local, nullptr), jt::JNT_TRAFO_TARGET_UNREACHABLE);
  EXPECT_TRUE(trace.contains("Flex Stamper bwdTrafo unable to calculate B with T("));
  // Looks at the whole array: a refused target may not change the entries of other axes either.
  for (double v : joints.addAxes) {
    EXPECT_EQ(v, 8.0);
  }
  std::array<cmd::PoseT, 10> poses;
  EXPECT_EQ(t.getJointsFwd(jointPose(0, 0, 0), poses.data(), 1, 5), jt::JNT_TRAFO_POSE_ARRAY_INVALID);
  EXPECT_EQ(t.getJointsFwd(jointPose(0, 0, 0), nullptr, 2, 5), jt::JNT_TRAFO_POSE_ARRAY_INVALID);

  motion::core::DiagCollector diag;
  EXPECT_EQ(t.validateCfg(params(), diag), jt::JNT_TRAFO_OK);
  // l5, l6 and l8 may be zero, whereas the next line shows that a zero l2 is refused.
  EXPECT_EQ(t.validateCfg(params({300, 400, 200, 350, 0, 0, 250, 0}), diag), jt::JNT_TRAFO_OK);
  EXPECT_EQ(t.validateCfg(params({300, 0, 200, 350, 150, 100, 250, 50}), diag), jt::JNT_TRAFO_OUT_OF_RANGE);
  jt::ParamValues noAxis = params();
  noAxis.axisAssignment.erase("Rot3");
  EXPECT_EQ(t.validateCfg(noAxis, diag), jt::JNT_TRAFO_AXIS_NOT_ASSIGNED);
  Flex bad;
  EXPECT_EQ(bad.init(params({300, 400, 0, 350, 150, 100, 250, 50})), jt::JNT_TRAFO_OUT_OF_RANGE);
  // The target is out of reach as well, but the refused geometry is reported first.
  EXPECT_EQ(bad.bwdTrafo(target, joints, local, nullptr), jt::JNT_TRAFO_OUT_OF_RANGE);
}

TEST_F(FlexStamperTest, AxisRangeAndHintsThatCannotBeTransformed) {
  Flex t;
  ASSERT_EQ(t.init(params()), jt::JNT_TRAFO_OK);
  struct Range {
    double rot1, rot2;
    bool valid;
  };
  // The range of both angles is open at -270 and closed at 90. It spans exactly one turn and
  // includes one end only, so each arm direction has a single valid angle: 90 and -270 are the
  // same direction.
  Range const ranges[] = {{90, 0, true},     {-269.999, 0, true}, {90.001, 0, false},
                          {-270, 0, false},  {0, 90, true},       {0, -269.999, true},
                          {0, 90.001, false}, {0, -270, false}};
  for (Range const& r : ranges) {
    EXPECT_EQ(t.validateAxes(r.rot1 * DEG_TO_RAD, r.rot2 * DEG_TO_RAD), r.valid) << r.rot1 << " " << r.rot2;
  }
  // Hints whose arms cannot meet (B and D 700 apart) give 0xF0170005, not
  // 0xF0170004, whatever the target.
  joint_trafo_test::TraceCapture trace;
  jt::CmdLocalData local;
  local.values[IDX[0]] = 0;
  // Both angles are inside their ranges, so validateAxes alone would let these hints pass; it is
  // the geometry they describe that cannot be closed.
  local.values[IDX[1]] = -180;
  cmd::KinPose target;
  target.pos = {100, 300, 0};
  cmd::KinPose joints;
  joints.addAxes.fill(8.0);
  EXPECT_EQ(t.bwdTrafo(target, joints, local, nullptr), JNT_TRAFO_HINT_UNREACHABLE);
  EXPECT_TRUE(trace.contains("Flex Stamper fwdTrafo unable to calculate H with B("));
  EXPECT_EQ(joints.addAxes[IDX[0]], 8.0);
}

// init takes any finite geometry with non-zero l2 and l3; the ranges are validateCfg's to refuse.
TEST_F(FlexStamperTest, InitLeavesRangesToValidateCfg) {
  double const inf = std::numeric_limits<double>::infinity();
  double const nan = std::numeric_limits<double>::quiet_NaN();
  struct Row {
    std::array<double, 8> l;
    JntTrafoResult init;
  };
  Row const rows[] = {
      {{0, 400, 200, 350, 150, 100, 250, 50}, jt::JNT_TRAFO_OK},          // l1 zero
      {{300, 400, 200, 1e-7, 150, 100, 250, 50}, jt::JNT_TRAFO_OK},       // l4 below the minimum
      {{300, 400, 200, 350, -150, 100, 250, 50}, jt::JNT_TRAFO_OK},       // l5 negative
      {{300, 400, 200, 350, 150, 100, 2e9, 50}, jt::JNT_TRAFO_OK},        // l7 above the maximum
      {{300, 400, 1e-7, 350, 150, 100, 250, 0}, jt::JNT_TRAFO_OK},        // l3 tiny but not zero
      {{300, 0, 200, 350, 150, 100, 250, 50}, jt::JNT_TRAFO_OUT_OF_RANGE},  // l2 divides when solving back
      {{300, 400, 0, 350, 150, 100, 250, 50}, jt::JNT_TRAFO_OUT_OF_RANGE},  // l3 divides the ratios
      {{300, 400, 200, 350, nan, 100, 250, 50}, jt::JNT_TRAFO_OUT_OF_RANGE},
      {{300, 400, 200, 350, 150, inf, 250, 50}, jt::JNT_TRAFO_OUT_OF_RANGE},
      {{300, 400, 200, 350, 150, 100, 250, -inf}, jt::JNT_TRAFO_OUT_OF_RANGE},
  };
  cmd::KinPose target;
  target.pos = {100, 200, 0};
  for (Row const& row : rows) {
    // Adds the eight lengths to each failure message of the row.
    SCOPED_TRACE(testing::PrintToString(row.l));
    Flex t;
    ASSERT_EQ(t.init(params(row.l)), row.init);
    motion::core::DiagCollector diag;
    EXPECT_EQ(t.validateCfg(params(row.l), diag), jt::JNT_TRAFO_OUT_OF_RANGE);
    jt::CmdLocalData local;
    cmd::KinPose out;
    // Both directions are called for accepted rows too, but their results are left open, as they
    // depend on whether the odd geometry happens to close.
    JntTrafoResult const fwd = t.fwdTrafo(jointPose(10, -20, 30), out, local);
    JntTrafoResult const bwd = t.bwdTrafo(target, out, local, nullptr);
    if (row.init != jt::JNT_TRAFO_OK) {
      // A refused geometry is never used by the cycle.
      EXPECT_EQ(fwd, jt::JNT_TRAFO_OUT_OF_RANGE);
      EXPECT_EQ(bwd, jt::JNT_TRAFO_OUT_OF_RANGE);
    }
  }
}

// A value that is no number would run through the geometry into the pose
// and be answered as success: each operation refuses it and leaves its
// output as it was.
TEST_F(FlexStamperTest, JointsOrTargetsThatAreNoNumberAreRefused) {
  Flex t;
  ASSERT_EQ(t.init(params()), jt::JNT_TRAFO_OK);
  double const nan = std::numeric_limits<double>::quiet_NaN();
  double const inf = std::numeric_limits<double>::infinity();
  jt::CmdLocalData local;
  // Only Rot3 is varied: validateAxes takes the first two angles alone, so a range check cannot
  // catch a bad third one.
  struct Fwd {
    double rot3;
  };
  for (Fwd const& c : {Fwd{nan}, Fwd{inf}, Fwd{-inf}}) {
    SCOPED_TRACE(c.rot3);
    cmd::KinPose out;
    out.pos = {5, 5, 5};
    EXPECT_EQ(t.fwdTrafo(jointPose(10, -20, c.rot3), out, local), jt::JNT_TRAFO_OUT_OF_RANGE);
    EXPECT_EQ(out.pos, Eigen::Vector3d(5, 5, 5));
  }
  struct Chain {
    double rot1, rot2, rot3;
  };
  // Puts a bad value on each joint in turn, so a check that forgets one of them is noticed.
  for (Chain const& c : {Chain{nan, 0, 0}, Chain{0, inf, 0}, Chain{0, 0, nan}}) {
    std::array<cmd::PoseT, 10> poses;
    // Marks all ten poses, because a refusal halfway through would show as a chain that is partly
    // overwritten.
    for (auto& p : poses) p.pos = {7, 7, 7};
    EXPECT_EQ(t.getJointsFwd(jointPose(c.rot1, c.rot2, c.rot3), poses.data(), 2, 5), jt::JNT_TRAFO_OUT_OF_RANGE);
    for (auto const& p : poses) EXPECT_EQ(p.pos, Eigen::Vector3d(7, 7, 7));
  }
  struct Bwd {
    double x, y, hint1;
    Eigen::Quaterniond ori;
  };
  Eigen::Quaterniond const id = Eigen::Quaterniond::Identity();
  // One bad value per row, in x, in y, in the first hint and in the orientation. The rest of the
  // row is finite, so the refusal can only come from that value.
  Bwd const targets[] = {{nan, 200, 10, id}, {100, inf, 10, id}, {100, 200, nan, id},
                         {100, 200, 10, Eigen::Quaterniond(nan, 0, 0, 1)}};
  for (Bwd const& c : targets) {
    cmd::KinPose target;
    target.pos = {c.x, c.y, 0};
    target.ori = c.ori;
    // Set anew for every row, otherwise the NaN hint of the third row would also decide the
    // fourth.
    local.values[IDX[0]] = c.hint1;
    local.values[IDX[1]] = -20;
    local.values[IDX[2]] = 30;
    cmd::KinPose joints;
    joints.addAxes.fill(8.0);
    EXPECT_EQ(t.bwdTrafo(target, joints, local, nullptr), jt::JNT_TRAFO_OUT_OF_RANGE);
    for (double v : joints.addAxes) EXPECT_EQ(v, 8.0);
  }
}

}  // namespace
}  // namespace motion::robotics::joint_trafo
