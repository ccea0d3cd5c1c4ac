#include "motion/robotics/joint_trafo/two_axis_delta_revolute_joints.h"

#include <cmath>
#include <cstdio>
#include <random>
#include <string>

#include <gtest/gtest.h>

#include "motion/core/diag_collector.h"
#include "testing/fp_guard.h"

namespace motion::robotics::joint_trafo {
namespace {

using Delta2 = TwoAxisDeltaRevoluteJoints;
using jt::JntTrafoResult;

constexpr std::uint32_t IDX[2] = {3, 1};

jt::ParamValues params(double l1 = 200, double l2 = 350, double l3 = 800, double l4 = 50) {
  jt::ParamValues p;
  p.params["geometry"] = {{"l1", l1}, {"l2", l2}, {"l3", l3}, {"l4", l4}};
  p.axisAssignment = {{"Rot1", IDX[0]}, {"Rot2", IDX[1]}};
  return p;
}

cmd::KinPose jointPose(double a, double b) {
  cmd::KinPose p;
  p.addAxes[IDX[0]] = a;
  p.addAxes[IDX[1]] = b;
  return p;
}

class TwoAxisDeltaTest : public testing_support::FpCleanTest {};

TEST_F(TwoAxisDeltaTest, Descriptions) {
  Delta2 t;
  EXPECT_STREQ(t.getID(), "Delta_TwoAxisRotational");
  auto const& d = t.getTrafoDescription();
  EXPECT_EQ(d.name, "Two-axis delta robot with revolute joints");
  EXPECT_EQ(d.image, "$DIDU/assets/joint_transformations/delta/2d_revolute_delta.png");
  EXPECT_EQ(d.docuLink, "tkeyword=Ordix_Core_MANUAL_motion_functions_kinematics_Delta_TwoAxisRotational");
  auto const& all = t.getParameterDescription();
  ASSERT_EQ(all.parameters.size(), 4u);
  EXPECT_EQ(all.parameters[0].subGroup, "Fixed platform size");
  EXPECT_EQ(all.parameters[3].subGroup, "Moving platform size");
  EXPECT_EQ(all.parameters[1].image, "$DIDU/assets/joint_transformations/delta/2d_revolute_delta_dimensions.svg#id_l2");
  ASSERT_EQ(all.requiredAxes.size(), 2u);
  EXPECT_EQ(all.requiredAxes[1].docuLink,
            "tkeyword=Ordix_Core_MANUAL_motion_functions_kinematics_Delta_TwoAxisRotational_joints");
  EXPECT_EQ(std::get<cmd::PosCap>(t.getCapabilities().at(jt::POS_CAP_FWD)), cmd::PosCap::POS_ZX);
  EXPECT_EQ(std::get<std::uint64_t>(t.getCapabilities().at(jt::KIN_CHAINS)), 2u);
}

TEST_F(TwoAxisDeltaTest, KnownPositionsBothWays) {
  Delta2 t;
  ASSERT_EQ(t.init(params()), jt::JNT_TRAFO_OK);
  struct Case {
    double j1, j2, x, z;
  };
  for (Case const& c : {Case{0, 0, 0, -624.49980}, Case{30, 30, 0, -834.312}, Case{10, 40, -153.696, -784.468}}) {
    cmd::KinPose out;
    jt::CmdLocalData local;
    ASSERT_EQ(t.fwdTrafo(jointPose(c.j1, c.j2), out, local), jt::JNT_TRAFO_OK);
    EXPECT_NEAR(out.pos.x(), c.x, 1e-3);
    EXPECT_NEAR(out.pos.z(), c.z, 1e-3);
    EXPECT_TRUE(std::isnan(out.pos.y()));
    EXPECT_EQ(out.ori.coeffs(), Eigen::Quaterniond::Identity().coeffs());
    for (double y : {0.0, 123.0, std::numeric_limits<double>::quiet_NaN()}) {
      cmd::KinPose target = out;
      target.pos.y() = y;
      cmd::KinPose back;
      ASSERT_EQ(t.bwdTrafo(target, back, local, nullptr), jt::JNT_TRAFO_OK);
      EXPECT_NEAR(back.addAxes[IDX[0]], c.j1, 1e-9);
      EXPECT_NEAR(back.addAxes[IDX[1]], c.j2, 1e-9);
    }
  }
}

TEST_F(TwoAxisDeltaTest, RandomRoundTripAndJointFrames) {
  unsigned const seed = 862031u;
  std::printf("two-axis delta round trip seed %u\n", seed);
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> ang(-40, 90);
  for (jt::ParamValues const& p : {params(), params(0, 300, 500, 0)}) {
    Delta2 t;
    ASSERT_EQ(t.init(p), jt::JNT_TRAFO_OK);
    int checked = 0;
    for (int n = 0; n < 2000 && checked < 300; ++n) {
      cmd::KinPose const j = jointPose(ang(rng), ang(rng));
      cmd::KinPose cart;
      jt::CmdLocalData local;
      if (t.fwdTrafo(j, cart, local) != jt::JNT_TRAFO_OK) {
        continue;
      }
      ++checked;
      cmd::KinPose back;
      ASSERT_EQ(t.bwdTrafo(cart, back, local, nullptr), jt::JNT_TRAFO_OK);
      ASSERT_NEAR(back.addAxes[IDX[0]], j.addAxes[IDX[0]], 1e-8) << "seed " << seed;
      ASSERT_NEAR(back.addAxes[IDX[1]], j.addAxes[IDX[1]], 1e-8) << "seed " << seed;
      std::array<cmd::PoseT, 8> poses;
      ASSERT_EQ(t.getJointsFwd(j, poses.data(), 2, 4), jt::JNT_TRAFO_OK);
      for (int c = 0; c < 2; ++c) {
        Eigen::Vector3d pos = Eigen::Vector3d::Zero();
        Eigen::Quaterniond q = Eigen::Quaterniond::Identity();
        for (int e = 0; e < 4; ++e) {
          pos += q * poses[c * 4 + e].pos;
          q = q * poses[c * 4 + e].ori;
        }
        ASSERT_NEAR(pos.x(), cart.pos.x(), 1e-6);
        ASSERT_NEAR(pos.z(), cart.pos.z(), 1e-6);
        ASSERT_NEAR(q.angularDistance(Eigen::Quaterniond::Identity()), 0.0, 1e-9);
      }
    }
    EXPECT_GT(checked, 200);
  }
}

TEST_F(TwoAxisDeltaTest, RefusalsAndConfiguration) {
  Delta2 t;
  ASSERT_EQ(t.init(params()), jt::JNT_TRAFO_OK);
  double const inf = std::numeric_limits<double>::infinity();
  struct Case {
    Eigen::Vector3d pos;
    JntTrafoResult expected;
  };
  for (Case const& c : {Case{{0, 0, -1400}, jt::JNT_TRAFO_TARGET_UNREACHABLE},
                        Case{{2000, 0, 0}, jt::JNT_TRAFO_TARGET_UNREACHABLE},
                        Case{{inf, 0, -600}, jt::JNT_TRAFO_OUT_OF_RANGE}}) {
    cmd::KinPose target;
    target.pos = c.pos;
    cmd::KinPose out;
    out.addAxes.fill(2.0);
    out.pos = {1, 1, 1};
    jt::CmdLocalData local;
    EXPECT_EQ(t.bwdTrafo(target, out, local, nullptr), c.expected) << c.pos.transpose();
    for (double v : out.addAxes) {
      EXPECT_EQ(v, 2.0);
    }
    EXPECT_EQ(out.pos, Eigen::Vector3d(1, 1, 1));
  }
  {
    // Only the second arm is out of reach: the first one's joint is written.
    cmd::KinPose target;
    target.pos = {-1000, 0, -100};
    cmd::KinPose out;
    out.addAxes.fill(2.0);
    jt::CmdLocalData local;
    EXPECT_EQ(t.bwdTrafo(target, out, local, nullptr), jt::JNT_TRAFO_TARGET_UNREACHABLE);
    EXPECT_NE(out.addAxes[IDX[0]], 2.0);
    EXPECT_EQ(out.addAxes[IDX[1]], 2.0);
  }
  std::array<cmd::PoseT, 8> poses;
  EXPECT_EQ(t.getJointsFwd(jointPose(0, 0), poses.data(), 3, 4), jt::JNT_TRAFO_POSE_ARRAY_INVALID);
  EXPECT_EQ(t.getJointsFwd(jointPose(0, 0), nullptr, 2, 4), jt::JNT_TRAFO_POSE_ARRAY_INVALID);

  struct Cfg {
    char const* label;
    jt::ParamValues p;
    JntTrafoResult init;
    JntTrafoResult validate;
  };
  jt::ParamValues noAxis = params();
  noAxis.axisAssignment.erase("Rot1");
  for (Cfg const& c : {Cfg{"platforms zero", params(0, 300, 500, 0), jt::JNT_TRAFO_OK, jt::JNT_TRAFO_OK},
                       Cfg{"negative platform size", params(-10, 350, 800, 50), jt::JNT_TRAFO_OK,
                           jt::JNT_TRAFO_OUT_OF_RANGE},
                       Cfg{"arm negative", params(200, -350, 800, 50), jt::JNT_TRAFO_OK, jt::JNT_TRAFO_OUT_OF_RANGE},
                       Cfg{"arms above the range", params(200, 2e9, 2.5e9, 50), jt::JNT_TRAFO_OK,
                           jt::JNT_TRAFO_OUT_OF_RANGE},
                       Cfg{"arm square overflows", params(200, 350, 1e160, 50), jt::JNT_TRAFO_OUT_OF_RANGE,
                           jt::JNT_TRAFO_OUT_OF_RANGE},
                       Cfg{"bad combination", params(100, 300, 300, 100), jt::JNT_TRAFO_OK, jt::JNT_TRAFO_OUT_OF_RANGE},
                       Cfg{"l2 zero", params(200, 0, 800, 50), jt::JNT_TRAFO_OUT_OF_RANGE, jt::JNT_TRAFO_OUT_OF_RANGE},
                       Cfg{"l3 zero", params(200, 350, 0, 50), jt::JNT_TRAFO_OUT_OF_RANGE, jt::JNT_TRAFO_OUT_OF_RANGE},
                       Cfg{"no Rot1", noAxis, jt::JNT_TRAFO_AXIS_NOT_ASSIGNED, jt::JNT_TRAFO_AXIS_NOT_ASSIGNED}}) {
    Delta2 d;
    EXPECT_EQ(d.init(c.p), c.init) << c.label;
    motion::core::DiagCollector diag;
    EXPECT_EQ(d.validateCfg(c.p, diag), c.validate) << c.label;
  }
  Delta2 unusable;
  ASSERT_EQ(unusable.init(params(200, 0, 800, 50)), jt::JNT_TRAFO_OUT_OF_RANGE);
  cmd::KinPose target;
  target.pos = {0, 0, -600};
  cmd::KinPose out;
  jt::CmdLocalData local;
  EXPECT_EQ(unusable.bwdTrafo(target, out, local, nullptr), jt::JNT_TRAFO_OUT_OF_RANGE);
}

// A joint index past the 16 joint values of a pose would have the
// transformations read and write beyond the pose: init refuses it and the
// index stays inside the pose.
TEST_F(TwoAxisDeltaTest, AJointIndexBeyondThePoseIsRefused) {
  struct Guarded {
    cmd::KinPose pose;
    double after = 7.0;
  };
  for (const char* axis : {"Rot1", "Rot2"}) {
    jt::ParamValues p = params();
    p.axisAssignment[axis] = cmd::KIN_POSE_ADD_AXES;
    Delta2 t;
    EXPECT_EQ(t.init(p), jt::JNT_TRAFO_OUT_OF_RANGE) << axis;
    cmd::KinPose target;
    target.pos = {0, 0, -700};
    Guarded out;
    jt::CmdLocalData local;
    (void)t.bwdTrafo(target, out.pose, local, nullptr);
    EXPECT_EQ(out.after, 7.0) << axis << ": nothing written past the joints";
    Guarded in;
    (void)t.fwdTrafo(in.pose, out.pose, local);
    EXPECT_EQ(out.after, 7.0) << axis;
  }
}

TEST_F(TwoAxisDeltaTest, CommandStartCopiesTheStartJoints) {
  Delta2 d;
  ASSERT_EQ(d.init(params()), jt::JNT_TRAFO_OK);
  jt::CmdLocalData local;
  local.values.fill(7.0);
  EXPECT_EQ(d.cmdInit(nullptr, {}, local), jt::JNT_TRAFO_PARAM_MISSING);
  for (double v : local.values) EXPECT_EQ(v, 7.0) << "untouched without start values";
  double start[cmd::KIN_POSE_ADD_AXES];
  for (std::size_t i = 0; i < cmd::KIN_POSE_ADD_AXES; ++i) start[i] = static_cast<double>(i) + 0.5;
  EXPECT_EQ(d.cmdInit(start, {}, local), jt::JNT_TRAFO_OK);
  for (std::size_t i = 0; i < cmd::KIN_POSE_ADD_AXES; ++i) EXPECT_EQ(local.values[i], start[i]) << i;
  // The start values may be the local data itself.
  EXPECT_EQ(d.cmdInit(local.values.data(), {}, local), jt::JNT_TRAFO_OK);
  EXPECT_EQ(local.values[15], 15.5);
}

}  // namespace
}  // namespace motion::robotics::joint_trafo
