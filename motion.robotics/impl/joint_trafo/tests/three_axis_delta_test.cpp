/*
 * Checks the forward and backward solution of the three-axis delta with revolute joints against
 * known poses, against each other and against input they must refuse. The tests share params() and
 * jointPose(), which spread the three rotations over scattered pose indices, so joint values are
 * read back through IDX. init comes before any solving, because a transformation whose geometry
 * was refused answers both directions with out of range. Calls return a result code and fill an
 * output, and the tests look at both: marker values set before a call show what a refusal has left
 * untouched.
 */
#include "motion/robotics/joint_trafo/three_axis_delta_revolute_joints.h"

#include <cmath>
#include <cstdio>
#include <memory>
#include <random>
#include <string>

#include <gtest/gtest.h>

#include "motion/core/diag_collector.h"
#include "testing/fp_guard.h"

namespace motion::robotics::joint_trafo {
namespace {

using Delta3 = ThreeAxisDeltaRevoluteJoints;
using jt::JntTrafoResult;

// Neither ascending nor contiguous: a transformation that ignored axisAssignment and took the
// indices 0, 1 and 2 would read the wrong joints and miss the expected positions.
constexpr std::uint32_t IDX[3] = {2, 0, 5};

jt::ParamValues params(double l1 = 200, double l2 = 350, double l3 = 800, double l4 = 50) {
  jt::ParamValues p;
  p.params["geometry"] = {{"l1", l1}, {"l2", l2}, {"l3", l3}, {"l4", l4}};
  p.axisAssignment = {{"Rot1", IDX[0]}, {"Rot2", IDX[1]}, {"Rot3", IDX[2]}};
  return p;
}

// The values are in degrees, as the transformation takes them; the other entries of the pose keep
// their defaults.
cmd::KinPose jointPose(double a, double b, double c) {
  cmd::KinPose p;
  p.addAxes[IDX[0]] = a;
  p.addAxes[IDX[1]] = b;
  p.addAxes[IDX[2]] = c;
  return p;
}

class ThreeAxisDeltaTest : public testing_support::FpCleanTest {};

TEST_F(ThreeAxisDeltaTest, Descriptions) {
  Delta3 t;
  EXPECT_STREQ(t.getID(), "Delta_ThreeAxisRotational");
  EXPECT_EQ(t.getJointTrafoType(), jt::BASE);
  auto const& d = t.getTrafoDescription();
  EXPECT_EQ(d.name, "Three-axis delta robot with revolute joints");
  EXPECT_EQ(d.image, "$DIDU/assets/joint_transformations/delta/3d_revolute_delta.png");
  EXPECT_EQ(d.icon, "$DIDU/assets/joint_transformations/delta/3d_revolute_delta_icon.svg");
  EXPECT_EQ(d.docuLink, "tkeyword=Ordix_Core_MANUAL_motion_functions_kinematics_Delta_ThreeAxisRotational");
  EXPECT_EQ(std::get<std::string>(d.properties.at("TrafoGroup")), "Delta");
  auto const& all = t.getParameterDescription();
  // Has to stop the test when it fails, because the loop below indexes the parameters 0 to 3.
  ASSERT_EQ(all.parameters.size(), 4u);
  char const* const names[] = {"l1", "l2", "l3", "l4"};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(all.parameters[i].name, names[i]);
    EXPECT_EQ(all.parameters[i].group, "geometry");
    EXPECT_EQ(all.parameters[i].image,
              std::string("$DIDU/assets/joint_transformations/delta/3d_revolute_delta_dimensions.svg#id_") + names[i]);
    EXPECT_EQ(all.parameters[i].docuLink,
              "tkeyword=Ordix_Core_MANUAL_motion_functions_kinematics_Delta_ThreeAxisRotational_geometry");
  }
  EXPECT_EQ(all.parameters[0].subGroup, "Fixed platform radius");
  EXPECT_EQ(all.parameters[3].description, "Radius of the moving platform of the delta robot.");
  ASSERT_EQ(all.requiredAxes.size(), 3u);
  EXPECT_EQ(all.requiredAxes[2].name, "Rot3");
  EXPECT_EQ(all.requiredAxes[2].description, "The third rotation axis");
  EXPECT_EQ(all.requiredAxes[2].image, "$DIDU/assets/joint_transformations/delta/3d_revolute_delta_arms.svg#id_Rot3");
  auto const& caps = t.getCapabilities();
  EXPECT_EQ(std::get<cmd::PosCap>(caps.at(jt::POS_CAP_FWD)), cmd::PosCap::POS_3D);
  EXPECT_EQ(std::get<cmd::OriCap>(caps.at(jt::ORI_CAP_FWD)), cmd::OriCap::NO_ORI);
  // Four poses in each of three chains is the layout getJointsFwd demands: 12 poses, one chain
  // after the other.
  EXPECT_EQ(std::get<std::uint64_t>(caps.at(jt::JOINT_POSES_PER_CHAIN)), 4u);
  EXPECT_EQ(std::get<std::uint64_t>(caps.at(jt::KIN_CHAINS)), 3u);
}

TEST_F(ThreeAxisDeltaTest, KnownPositionsBothWays) {
  Delta3 t;
  ASSERT_EQ(t.init(params()), jt::JNT_TRAFO_OK);
  struct Case {
    std::array<double, 3> joints;
    Eigen::Vector3d pos;
  };
  // Equal angles keep the platform on the z axis. At 30 degrees the elbow has radius 200 + 350 *
  // cos(30) - 50 = 453.109 and height -350 * sin(30) = -175, so z = -175 - sqrt(800*800 -
  // 453.109*453.109) = -834.312: positive angles lower the arms. The row with three different
  // angles also moves x and y and so shows swapped or wrongly turned chains.
  Case const cases[] = {{{0, 0, 0}, {0, 0, -624.49980}},
                        {{30, 30, 30}, {0, 0, -834.312}},
                        {{10, 40, 25}, {-149.973, 92.474, -776.755}}};
  for (Case const& c : cases) {
    cmd::KinPose out;
    out.ori = Eigen::Quaterniond(0, 1, 0, 0);
    jt::CmdLocalData local;
    ASSERT_EQ(t.fwdTrafo(jointPose(c.joints[0], c.joints[1], c.joints[2]), out, local), jt::JNT_TRAFO_OK);
    // The table is rounded to three decimals. An error of 0.0005 in each coordinate gives a
    // distance of 0.00087, still inside the tolerance.
    EXPECT_NEAR((out.pos - c.pos).norm(), 0.0, 1e-3) << out.pos.transpose();
    EXPECT_EQ(out.ori.coeffs(), Eigen::Quaterniond(0, 1, 0, 0).coeffs());  // not written
    cmd::KinPose back;
    // Differs from the marker in out.ori, so a backward solution that copied the orientation of
    // its input would be noticed.
    back.ori = Eigen::Quaterniond(0, 0, 1, 0);
    // Takes the unrounded forward result and not the table position, which is why the joints can
    // be held to 1e-9.
    ASSERT_EQ(t.bwdTrafo(out, back, local, nullptr), jt::JNT_TRAFO_OK);
    for (int k = 0; k < 3; ++k) {
      EXPECT_NEAR(back.addAxes[IDX[k]], c.joints[k], 1e-9);
    }
    EXPECT_EQ(back.pos, Eigen::Vector3d::Zero());
    EXPECT_EQ(back.ori.coeffs(), Eigen::Quaterniond(0, 0, 1, 0).coeffs());
  }
}

TEST_F(ThreeAxisDeltaTest, RandomRoundTrip) {
  // Fixed and printed, so that a failing run can be repeated with the same draws.
  unsigned const seed = 862021u;
  std::printf("three-axis delta round trip seed %u\n", seed);
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> ang(-30, 80);
  Delta3 t;
  ASSERT_EQ(t.init(params()), jt::JNT_TRAFO_OK);
  int checked = 0;
  // Joint sets the forward solution refuses are skipped, up to 2000 draws or 500 accepted sets.
  // The count at the end is needed for this reason: a solution that refused everything would
  // otherwise pass without one comparison.
  for (int n = 0; n < 2000 && checked < 500; ++n) {
    cmd::KinPose const j = jointPose(ang(rng), ang(rng), ang(rng));
    cmd::KinPose cart;
    jt::CmdLocalData local;
    if (t.fwdTrafo(j, cart, local) != jt::JNT_TRAFO_OK) {
      continue;
    }
    ++checked;
    cmd::KinPose back;
    // What the forward solution accepts must be solvable backwards and lead to the same angles.
    // Accepting a pose that belongs to another arm position would fail here.
    ASSERT_EQ(t.bwdTrafo(cart, back, local, nullptr), jt::JNT_TRAFO_OK) << cart.pos.transpose();
    for (int k = 0; k < 3; ++k) {
      ASSERT_NEAR(back.addAxes[IDX[k]], j.addAxes[IDX[k]], 1e-8) << "seed " << seed;
    }
    // The joint frames end at the platform centre in every chain.
    std::array<cmd::PoseT, 12> poses;
    ASSERT_EQ(t.getJointsFwd(j, poses.data(), 3, 4), jt::JNT_TRAFO_OK);
    for (int c = 0; c < 3; ++c) {
      Eigen::Vector3d p = Eigen::Vector3d::Zero();
      Eigen::Quaterniond q = Eigen::Quaterniond::Identity();
      // Each pose is relative to the frame before it. The offset must be turned by the orientation
      // gathered so far before that orientation takes in the pose's own turn; swapping the two
      // lines would turn each offset by its own rotation.
      for (int e = 0; e < 4; ++e) {
        p += q * poses[c * 4 + e].pos;
        q = q * poses[c * 4 + e].ori;
      }
      ASSERT_NEAR((p - cart.pos).norm(), 0.0, 1e-6) << "chain " << c;
      ASSERT_NEAR(q.angularDistance(Eigen::Quaterniond::Identity()), 0.0, 1e-9) << "chain " << c;
    }
  }
  EXPECT_GT(checked, 400);
}

TEST_F(ThreeAxisDeltaTest, RefusalsLeaveOutputUntouched) {
  Delta3 t;
  ASSERT_EQ(t.init(params()), jt::JNT_TRAFO_OK);
  struct Case {
    char const* label;
    Eigen::Vector3d pos;
    JntTrafoResult expected;
    bool jointsWritten = false;  // all three solved, the plane check refuses
  };
  double const nan = std::numeric_limits<double>::quiet_NaN();
  // The point 600 above the base is sqrt(150*150 + 600*600) = 618.5 from each shoulder, between l3
  // - l2 = 450 and l2 + l3 = 1150. Every arm closes there and the joints are written before the
  // refusal. At -1400 the distance is 1408, out of reach for each arm.
  Case const cases[] = {
      {"too deep", {0, 0, -1400}, jt::JNT_TRAFO_TARGET_UNREACHABLE},
      {"far sideways", {0, 900, -600}, jt::JNT_TRAFO_TARGET_UNREACHABLE},
      {"above the elbows", {0, 0, 600}, jt::JNT_TRAFO_TARGET_UNREACHABLE, true},
      {"NaN", {nan, 0, -600}, jt::JNT_TRAFO_OUT_OF_RANGE},
  };
  for (Case const& c : cases) {
    cmd::KinPose target;
    target.pos = c.pos;
    cmd::KinPose out;
    // Markers that no row is expected to produce: an entry still at 4 was not written.
    out.addAxes.fill(4.0);
    out.pos = {1, 1, 1};
    jt::CmdLocalData local;
    EXPECT_EQ(t.bwdTrafo(target, out, local, nullptr), c.expected) << c.label;
    for (std::uint32_t i = 0; i < out.addAxes.size(); ++i) {
      // Entries of foreign axes must keep the marker in every row, even in the one where the own
      // joints are written.
      bool const own = i == IDX[0] || i == IDX[1] || i == IDX[2];
      if (own && c.jointsWritten) {
        EXPECT_NE(out.addAxes[i], 4.0) << c.label;
      } else {
        EXPECT_EQ(out.addAxes[i], 4.0) << c.label;
      }
    }
    EXPECT_EQ(out.pos, Eigen::Vector3d(1, 1, 1)) << c.label << ": the position is not reset";
  }
  // The caller has to announce 3 chains of 4 poses. Too few chains, too few poses or no array is
  // refused.
  std::array<cmd::PoseT, 12> poses;
  EXPECT_EQ(t.getJointsFwd(jointPose(0, 0, 0), poses.data(), 2, 4), jt::JNT_TRAFO_POSE_ARRAY_INVALID);
  EXPECT_EQ(t.getJointsFwd(jointPose(0, 0, 0), poses.data(), 3, 3), jt::JNT_TRAFO_POSE_ARRAY_INVALID);
  EXPECT_EQ(t.getJointsFwd(jointPose(0, 0, 0), nullptr, 3, 4), jt::JNT_TRAFO_POSE_ARRAY_INVALID);
  jt::CmdLocalData local;
  EXPECT_EQ(t.cmdInit(nullptr, {}, local), jt::JNT_TRAFO_PARAM_MISSING);
  // Upper arms pointing up put the platform where the backward solution
  // would not: refused.
  cmd::KinPose out;
  out.pos = {1, 1, 1};
  // At -90 degrees the elbows stand at radius 150 and height 350, so the lower arms would close at
  // 350 - sqrt(800*800 - 150*150) = -435.8.
  EXPECT_EQ(t.fwdTrafo(jointPose(-90, -90, -90), out, local), jt::JNT_TRAFO_TARGET_UNREACHABLE);
  // Lower arms too short to close the platform.
  Delta3 shortArms;
  // The gap at joints 0 is still 500, but the lower arms are only 300 long. init accepts such
  // lengths, since other joint angles may close them.
  ASSERT_EQ(shortArms.init(params(200, 350, 300, 50)), jt::JNT_TRAFO_OK);
  EXPECT_EQ(shortArms.fwdTrafo(jointPose(0, 0, 0), out, local), jt::JNT_TRAFO_TARGET_UNREACHABLE);
  EXPECT_EQ(out.pos, Eigen::Vector3d(1, 1, 1));
}

// A joint index past the 16 joint values of a pose would have the
// transformations read and write beyond the pose: init refuses it and the
// index stays inside the pose.
TEST_F(ThreeAxisDeltaTest, AJointIndexBeyondThePoseIsRefused) {
  // Members lie in memory in the order they are declared, so a write running off the end of the
  // pose changes the value behind it.
  struct Guarded {
    cmd::KinPose pose;
    double after = 7.0;
  };
  for (const char* axis : {"Rot1", "Rot2", "Rot3"}) {
    jt::ParamValues p = params();
    // The first index that is too large; the valid ones end one below it.
    p.axisAssignment[axis] = cmd::KIN_POSE_ADD_AXES;
    Delta3 t;
    EXPECT_EQ(t.init(p), jt::JNT_TRAFO_OUT_OF_RANGE) << axis;
    cmd::KinPose target;
    target.pos = {0, 0, -700};
    Guarded out;
    jt::CmdLocalData local;
    (void)t.bwdTrafo(target, out.pose, local, nullptr);
    // Both directions are called although init has refused, and their results are dropped: what
    // counts here is which memory they touch.
    EXPECT_EQ(out.after, 7.0) << axis << ": nothing written past the joints";
    Guarded in;
    (void)t.fwdTrafo(in.pose, out.pose, local);
    EXPECT_EQ(out.after, 7.0) << axis;
  }
}

// Holds init and validateCfg side by side, because they refuse different things: init stops what
// the calculation cannot work with, validateCfg also what lies outside the allowed configuration.
// A uri in a row must appear among the diagnostics; nullptr skips that search.
TEST_F(ThreeAxisDeltaTest, ConfigurationChecks) {
  struct Case {
    char const* label;
    jt::ParamValues params;
    JntTrafoResult init;
    JntTrafoResult validate;
    char const* uri;
  };
  jt::ParamValues missing = params();
  missing.params["geometry"].erase("l3");
  jt::ParamValues mistyped = params();
  // The same number as the default, only stored as an integer: it is refused for its type and not
  // converted.
  mistyped.params["geometry"]["l2"] = std::int64_t{350};
  jt::ParamValues noAxis = params();
  noAxis.axisAssignment.erase("Rot2");
  jt::ParamValues unknown = params();
  unknown.params["geometry"]["l5"] = 1.0;
  // The overflow row uses 1e160, whose square 1e320 is beyond the largest double of about 1.8e308,
  // while 2e9 squared is harmless and passes init.
  Case const cases[] = {
      {"valid", params(), jt::JNT_TRAFO_OK, jt::JNT_TRAFO_OK, nullptr},
      {"bad combination", params(100, 300, 300, 100), jt::JNT_TRAFO_OK, jt::JNT_TRAFO_OUT_OF_RANGE,
       "/groups/geometry/l1"},
      // A platform radius of 0 divides nothing: init takes it, the check refuses it.
      {"l4 zero", params(200, 350, 800, 0), jt::JNT_TRAFO_OK, jt::JNT_TRAFO_OUT_OF_RANGE, "/groups/geometry/l4"},
      {"l1 zero", params(0, 350, 800, 50), jt::JNT_TRAFO_OK, jt::JNT_TRAFO_OUT_OF_RANGE, "/groups/geometry/l1"},
      {"l3 zero", params(200, 350, 0, 50), jt::JNT_TRAFO_OUT_OF_RANGE, jt::JNT_TRAFO_OUT_OF_RANGE,
       "/groups/geometry/l3"},
      // Above the configuration's range is the check's to refuse; only a
      // length whose square would overflow stops init.
      {"l2 negative", params(200, -350, 800, 50), jt::JNT_TRAFO_OK, jt::JNT_TRAFO_OUT_OF_RANGE,
       "/groups/geometry/l2"},
      {"l3 above the range", params(200, 350, 2e9, 50), jt::JNT_TRAFO_OK, jt::JNT_TRAFO_OUT_OF_RANGE,
       "/groups/geometry/l3"},
      {"l3 square overflows", params(200, 350, 1e160, 50), jt::JNT_TRAFO_OUT_OF_RANGE, jt::JNT_TRAFO_OUT_OF_RANGE,
       "/groups/geometry/l3"},
      {"l3 missing", missing, jt::JNT_TRAFO_PARAM_MISSING, jt::JNT_TRAFO_PARAM_MISSING, "/groups/geometry/l3"},
      {"l2 integer", mistyped, jt::JNT_TRAFO_WRONG_TYPE, jt::JNT_TRAFO_WRONG_TYPE, "/groups/geometry/l2"},
      {"Rot2 unassigned", noAxis, jt::JNT_TRAFO_AXIS_NOT_ASSIGNED, jt::JNT_TRAFO_AXIS_NOT_ASSIGNED, nullptr},
      {"unknown l5", unknown, jt::JNT_TRAFO_OK, jt::JNT_TRAFO_UNKNOWN_PARAM, "/groups/geometry/l5"},
  };
  for (Case const& c : cases) {
    Delta3 t;
    EXPECT_EQ(t.init(c.params), c.init) << c.label;
    motion::core::DiagCollector diag;
    EXPECT_EQ(t.validateCfg(c.params, diag), c.validate) << c.label;
    if (c.uri != nullptr) {
      bool found = false;
      // Searches all entries, since one configuration may be reported with more than one
      // diagnostic.
      for (auto const& d : diag.getAllDiag()) {
        found |= d.uri == c.uri;
      }
      EXPECT_TRUE(found) << c.label;
    }
  }
  jt::ParamValues bad = params(100, 300, 300, 100);
  motion::core::DiagCollector diag;
  ASSERT_EQ(Delta3().validateCfg(bad, diag), jt::JNT_TRAFO_OUT_OF_RANGE);
  // This combination must give a single message; the size is asserted before the first entry is
  // read.
  ASSERT_EQ(diag.getAllDiag().size(), 1u);
  EXPECT_EQ(diag.getAllDiag()[0].text, "Parameters 'l1'=='l4' and 'l2'== 'l3' are a bad parameter combination!");
  // A refused geometry leaves the transformation unusable, not dividing by zero.
  Delta3 t;
  // Solving must still be possible to call after the refusal and has to answer with a result code
  // in both directions.
  EXPECT_EQ(t.init(params(200, 0, 800, 50)), jt::JNT_TRAFO_OUT_OF_RANGE);
  cmd::KinPose target;
  target.pos = {0, 0, -600};
  cmd::KinPose out;
  jt::CmdLocalData local;
  EXPECT_EQ(t.bwdTrafo(target, out, local, nullptr), jt::JNT_TRAFO_OUT_OF_RANGE);
  EXPECT_EQ(t.fwdTrafo(jointPose(0, 0, 0), out, local), jt::JNT_TRAFO_OUT_OF_RANGE);
  // The axis assignment is read before the geometry is judged.
  jt::ParamValues unassigned = params(200, 0, 800, 50);
  // Two faults at once, a zero l2 and a missing axis; the code returned shows which one init meets
  // first.
  unassigned.axisAssignment.erase("Rot2");
  EXPECT_EQ(Delta3().init(unassigned), jt::JNT_TRAFO_AXIS_NOT_ASSIGNED);
}

}  // namespace
}  // namespace motion::robotics::joint_trafo
