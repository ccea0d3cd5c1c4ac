#include "motion/robotics/joint_trafo/two_axis_parallelogram.h"

#include <array>
#include <cmath>
#include <limits>
#include <cstdio>
#include <random>
#include <string>

#include <gtest/gtest.h>

#include "motion/core/diag_collector.h"
#include "motion/robotics/joint_trafo/joint_trafo_helper.h"
#include "testing/fp_guard.h"
#include "trace_capture.h"

namespace motion::robotics::joint_trafo {
namespace {

using Para = TwoAxisParallelogram;
using jt::JntTrafoResult;

constexpr std::uint32_t R1 = 1;
constexpr std::uint32_t R2 = 4;

jt::ParamValues params(double l1, double l2, double l3, double l4, double l5, double a1) {
  jt::ParamValues p;
  p.params["geometry"] = {{"l1", l1}, {"l2", l2}, {"l3", l3}, {"l4", l4}, {"l5", l5}, {"a1", a1}};
  p.axisAssignment = {{"Rot1", R1}, {"Rot2", R2}};
  return p;
}

cmd::KinPose jointPose(double a, double b) {
  cmd::KinPose p;
  p.addAxes[R1] = a;
  p.addAxes[R2] = b;
  return p;
}

class ParallelogramTest : public testing_support::FpCleanTest {};

TEST_F(ParallelogramTest, Descriptions) {
  Para t;
  EXPECT_STREQ(t.getID(), "Parallelogram_TwoAxis");
  auto const& d = t.getTrafoDescription();
  EXPECT_EQ(d.name, "Two-axis parallelogram");
  EXPECT_EQ(d.description, "Joint transformation for a two-axis parallelogram robot.");
  EXPECT_EQ(d.image, "$DIDU/assets/joint_transformations/parallelogram/2d_parallelogram_overview.png");
  EXPECT_EQ(std::get<std::string>(d.properties.at("TrafoGroup")), "Parallelogram");
  auto const& all = t.getParameterDescription();
  ASSERT_EQ(all.parameters.size(), 6u);
  EXPECT_EQ(all.parameters[5].name, "a1");
  EXPECT_EQ(all.parameters[5].unitObjType, motion::core::UNIT_OBJ_ROTATIONAL);
  EXPECT_FALSE(all.parameters[5].extraFlag);
  EXPECT_TRUE(all.parameters[0].extraFlag);
  EXPECT_EQ(all.parameters[1].subGroup, "Flange configuration");
  EXPECT_EQ(all.parameters[2].image,
            "$DIDU/assets/joint_transformations/parallelogram/2d_parallelogram_robot_dimensions.svg#id_l3");
  ASSERT_EQ(all.requiredAxes.size(), 2u);
  EXPECT_EQ(all.requiredAxes[0].description, "The first rotation axis.");
  EXPECT_EQ(all.requiredAxes[1].description, "The second rotation axis");
  EXPECT_EQ(std::get<cmd::PosCap>(t.getCapabilities().at(jt::POS_CAP_FWD)), cmd::PosCap::POS_XY);
  EXPECT_EQ(std::get<std::uint64_t>(t.getCapabilities().at(jt::JOINT_POSES_PER_CHAIN)), 5u);
  EXPECT_EQ(std::get<std::uint64_t>(t.getCapabilities().at(jt::KIN_CHAINS)), 2u);
}

struct Geometry {
  char const* label;
  double l1, l2, l3, l4, l5, a1;
  double hintSpread;  // a general four-bar has neighbouring branches with the same flange
};

TEST_F(ParallelogramTest, RoundTripNearHints) {
  unsigned const seed = 862061u;
  std::printf("parallelogram round trip seed %u\n", seed);
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> r1(-60, 60), r2(-40, 80), nudge(-3, 3);
  for (Geometry const& g : {Geometry{"parallelogram", 400, 500, 100, 400, 100, 180, 3.0},
                            Geometry{"general", 300, 450, 350, 250, 100, 160, 0.5}}) {
    Para t;
    ASSERT_EQ(t.init(params(g.l1, g.l2, g.l3, g.l4, g.l5, g.a1)), jt::JNT_TRAFO_OK) << g.label;
    int checked = 0;
    for (int n = 0; n < 3000 && checked < 300; ++n) {
      cmd::KinPose const j = jointPose(r1(rng), r2(rng));
      cmd::KinPose cart;
      jt::CmdLocalData local;
      if (t.fwdTrafo(j, cart, local) != jt::JNT_TRAFO_OK) {
        continue;
      }
      // Stay away from stretched or folded four-bars, where two branches meet.
      Eigen::Vector2d fl, e, tp, w;
      ASSERT_TRUE(t.calculateFwd((j.addAxes[R1] + 90) * DEG_TO_RAD, j.addAxes[R2] * DEG_TO_RAD, fl, e, tp, w));
      if (std::fabs(t.isCCW(tp, e, w)) < 0.05 * g.l3 * g.l4 || std::fabs(t.isCCW({0, 0}, tp, fl)) < 1e3 ||
          std::fabs(t.isCCW({0, 0}, w, e)) < 1e3) {
        continue;
      }
      ++checked;
      local.values[R1] = j.addAxes[R1] + nudge(rng) * g.hintSpread / 3.0;
      local.values[R2] = j.addAxes[R2] + nudge(rng) * g.hintSpread / 3.0;
      cmd::KinPose back;
      ASSERT_EQ(t.bwdTrafo(cart, back, local, nullptr), jt::JNT_TRAFO_OK) << g.label;
      ASSERT_NEAR(back.addAxes[R1], j.addAxes[R1], 1e-8) << g.label << " seed " << seed;
      ASSERT_NEAR(back.addAxes[R2], j.addAxes[R2], 1e-8) << g.label << " seed " << seed;

      std::array<cmd::PoseT, 10> poses;
      ASSERT_EQ(t.getJointsFwd(j, poses.data(), 2, 5), jt::JNT_TRAFO_OK);
      for (int c = 0; c < 2; ++c) {
        Eigen::Vector3d p = Eigen::Vector3d::Zero();
        Eigen::Quaterniond q = Eigen::Quaterniond::Identity();
        for (int k = 0; k < 5; ++k) {
          p += q * poses[c * 5 + k].pos;
          q = q * poses[c * 5 + k].ori;
        }
        ASSERT_NEAR((p - cart.pos).norm(), 0.0, 1e-6) << g.label << " chain " << c;
      }
    }
    EXPECT_GT(checked, 100) << g.label;
  }
}

TEST_F(ParallelogramTest, AlignToHintsKeepsTheTurn) {
  Para t;
  ASSERT_EQ(t.init(params(300, 450, 350, 250, 100, 160)), jt::JNT_TRAFO_OK);  // neither flag
  double t1 = 10 * DEG_TO_RAD;
  double t2 = 10 * DEG_TO_RAD;
  ASSERT_TRUE(t.alignToHints(370 * DEG_TO_RAD, 10 * DEG_TO_RAD, t1, t2));
  EXPECT_NEAR(t1 * RAD_TO_DEG, 370.0, 1e-9);
  EXPECT_NEAR(t2 * RAD_TO_DEG, 10.0, 1e-9);
}

TEST_F(ParallelogramTest, FailuresAndConfiguration) {
  joint_trafo_test::TraceCapture trace;
  Para tangent;
  ASSERT_EQ(tangent.init(params(400, 500, 700, 400, 100, 0)), jt::JNT_TRAFO_OK);
  cmd::KinPose out;
  out.pos = {3, 3, 3};
  jt::CmdLocalData local;
  EXPECT_EQ(tangent.fwdTrafo(jointPose(0, 90), out, local), jt::JNT_TRAFO_TARGET_UNREACHABLE);
  EXPECT_EQ(out.pos, Eigen::Vector3d(3, 3, 3));
  std::array<double, 16> start{};
  start[R2] = 90;
  EXPECT_TRUE(trace.contains("Parallelogram fwdTrafo unable to calculate E with T("));
  EXPECT_EQ(tangent.cmdInit(start.data(), {}, local), jt::JNT_TRAFO_OUT_OF_RANGE);
  EXPECT_TRUE(trace.contains("Parallelogram cmdInit invalid angle values rot1=0 rot2=90 diff=0"));
  EXPECT_EQ(tangent.cmdInit(nullptr, {}, local), jt::JNT_TRAFO_PARAM_MISSING);

  Para t;
  ASSERT_EQ(t.init(params(400, 500, 100, 400, 100, 180)), jt::JNT_TRAFO_OK);
  cmd::KinPose target;
  target.pos = {2000, 0, 0};
  cmd::KinPose joints;
  joints.addAxes.fill(6.0);
  EXPECT_EQ(t.bwdTrafo(target, joints, local, nullptr), jt::JNT_TRAFO_TARGET_UNREACHABLE);
  EXPECT_TRUE(trace.contains("Parallelogram bwdTrafo unable to calculate T with O(0,0) r=400 and Fl(2000,0) r=500"));
  for (double v : joints.addAxes) {
    EXPECT_EQ(v, 6.0);
  }
  std::array<cmd::PoseT, 10> poses;
  EXPECT_EQ(t.getJointsFwd(jointPose(0, 0), poses.data(), 2, 4), jt::JNT_TRAFO_POSE_ARRAY_INVALID);
  EXPECT_EQ(t.getJointsFwd(jointPose(0, 0), nullptr, 2, 5), jt::JNT_TRAFO_POSE_ARRAY_INVALID);

  motion::core::DiagCollector diag;
  EXPECT_EQ(t.validateCfg(params(10, 5, 3, 3, 3, 0), diag), jt::JNT_TRAFO_OUT_OF_RANGE);
  ASSERT_EQ(diag.getAllDiag().size(), 1u);
  EXPECT_EQ(diag.getAllDiag()[0].uri, "/groups/geometry/l1");
  EXPECT_EQ(diag.getAllDiag()[0].text, "Parameter 'l1', expected to be smaller than the sum of the other link lengths!");
  jt::ParamValues both = params(0, 5, 3, 3, 3, 0);
  both.axisAssignment.erase("Rot2");
  diag.clear();
  EXPECT_EQ(t.validateCfg(both, diag), jt::JNT_TRAFO_AXIS_NOT_ASSIGNED);
  diag.clear();
  EXPECT_EQ(t.validateCfg(params(400, 500, 100, 400, 100, 180), diag), jt::JNT_TRAFO_OK);

  jt::ParamValues missing = params(400, 500, 100, 400, 100, 180);
  missing.params["geometry"].erase("a1");
  Para m;
  EXPECT_EQ(m.init(missing), jt::JNT_TRAFO_PARAM_MISSING);
  EXPECT_EQ(m.bwdTrafo(target, joints, local, nullptr), jt::JNT_TRAFO_OUT_OF_RANGE);
}

// Lengths validateCfg refuses never reach the cycle through init either:
// bwdTrafo divides by l2 and fwdTrafo by l3, and a raised floating-point
// flag is fatal there (the fixture fails on one). Non-finite joints or
// targets are refused the same way instead of giving a NaN set-point.
TEST_F(ParallelogramTest, UnusableGeometryAndNonFiniteValuesAreRefused) {
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    double l1, l2, l3;
  };
  const Case cases[] = {{400, 0, 100}, {400, 500, 0}, {inf, 500, 100}, {400, 1e-7, 100}};
  for (const Case& c : cases) {
    Para t;
    EXPECT_EQ(t.init(params(c.l1, c.l2, c.l3, 400, 100, 180)), jt::JNT_TRAFO_OUT_OF_RANGE) << c.l2 << " " << c.l3;
    cmd::KinPose target;
    target.pos = {300, 200, 0};
    cmd::KinPose joints;
    joints.addAxes.fill(6.0);
    jt::CmdLocalData local;
    std::array<double, 16> start{};
    std::array<cmd::PoseT, 10> poses;
    EXPECT_EQ(t.bwdTrafo(target, joints, local, nullptr), jt::JNT_TRAFO_OUT_OF_RANGE);
    EXPECT_EQ(t.fwdTrafo(jointPose(0, 90), target, local), jt::JNT_TRAFO_OUT_OF_RANGE);
    EXPECT_EQ(t.cmdInit(start.data(), {}, local), jt::JNT_TRAFO_OUT_OF_RANGE);
    EXPECT_EQ(t.getJointsFwd(jointPose(0, 90), poses.data(), 2, 5), jt::JNT_TRAFO_OUT_OF_RANGE);
    EXPECT_EQ(target.pos, Eigen::Vector3d(300, 200, 0));
    EXPECT_EQ(joints.addAxes[R1], 6.0);
  }
  // Lengths the maths can take are read as they stand; the configuration
  // check refuses them.
  for (const Case& c : {Case{-400, 500, 100}, Case{400, 500, 2e9}, Case{400, -500, 100}}) {
    Para t;
    EXPECT_EQ(t.init(params(c.l1, c.l2, c.l3, 400, 100, 180)), jt::JNT_TRAFO_OK) << c.l1 << " " << c.l2 << " " << c.l3;
    motion::core::DiagCollector diag;
    EXPECT_EQ(t.validateCfg(params(c.l1, c.l2, c.l3, 400, 100, 180), diag), jt::JNT_TRAFO_OUT_OF_RANGE);
  }
  // An axis index beyond the joint arrays would be read out of bounds.
  jt::ParamValues beyond = params(400, 500, 100, 400, 100, 180);
  beyond.axisAssignment["Rot2"] = 16;
  Para b;
  EXPECT_EQ(b.init(beyond), jt::JNT_TRAFO_OUT_OF_RANGE);
  Para t;
  ASSERT_EQ(t.init(params(400, 500, 100, 400, 100, 180)), jt::JNT_TRAFO_OK);
  cmd::KinPose out;
  out.pos = {3, 3, 3};
  jt::CmdLocalData local;
  EXPECT_EQ(t.fwdTrafo(jointPose(nan, 0), out, local), jt::JNT_TRAFO_OUT_OF_RANGE);
  cmd::KinPose target;
  target.pos = {nan, 200, 0};
  EXPECT_EQ(t.bwdTrafo(target, out, local, nullptr), jt::JNT_TRAFO_OUT_OF_RANGE);
  EXPECT_EQ(out.pos, Eigen::Vector3d(3, 3, 3));
  // The local values themselves as the start values: copied onto themselves.
  for (std::size_t i = 0; i < local.values.size(); ++i) local.values[i] = static_cast<double>(i);
  ASSERT_EQ(t.cmdInit(local.values.data(), {}, local), jt::JNT_TRAFO_OK);
  for (std::size_t i = 0; i < local.values.size(); ++i) EXPECT_EQ(local.values[i], static_cast<double>(i));
}

}  // namespace
}  // namespace motion::robotics::joint_trafo
