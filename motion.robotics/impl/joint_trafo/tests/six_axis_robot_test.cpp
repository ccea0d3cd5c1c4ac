/*
 * Exercises the six-axis trafo through forward and backward calls: joint angles in degrees go in,
 * a Cartesian pose comes out, and the backward call has to return to those joints. The pose alone
 * does not settle the joints, so most backward tests also prepare a reference in `CmdLocalData`,
 * which decides between arm configurations and whole turns. The fixture scatters six joint values
 * over the axis array through one index table and gathers them again, and the parameter sets use
 * the same table. Random sweeps cover the regular workspace, tables cover singular and refused
 * inputs. The remaining tests cover the descriptions, the order of `init` errors and the diagnoses
 * of `validateCfg`.
 */
#include "motion/robotics/joint_trafo/six_axis_robot_spherical_wrist.h"

#include <cmath>
#include <cstdio>
#include <random>
#include <set>
#include <string>
#include <tuple>

#include <gtest/gtest.h>

#include "motion/core/diag_collector.h"
#include "motion/robotics/joint_trafo/joint_trafo_helper.h"
#include "testing/fp_guard.h"

namespace motion::robotics::joint_trafo {
namespace {

using Six = SixAxisRobotSphericalWrist;
using jt::JntTrafoResult;

// One robot as a flat aggregate: 18 lengths followed by three coupling ratios. The constants below
// fill it by position, so moving or inserting a field silently shifts their values.
struct Geometry {
  char const* label;
  double x1, y1, z1, x2, y2, z2, y3, z3, x4, y4, z4, y5, z5, y6, z6, x7, y7, z7;
  // Each coupling is a pair of integers, a over b: c54a = 1 and c54b = 2 make joint 5 turn by half
  // of joint 4.
  std::int64_t c54a, c54b, c64a, c64b, c65a, c65b;
};

// Axis indices deliberately not 0..5 so that gathering by index is tested.
constexpr std::uint32_t IDX[6] = {3, 0, 7, 1, 12, 5};

// Builds a complete, valid parameter set. The error tests start from it and break single entries.
jt::ParamValues params(Geometry const& g) {
  jt::ParamValues p;
  auto& geo = p.params["geometry"];
  // The value type counts as well as the number: lengths go in as double and the ratios below as
  // 64-bit integers, and `init` refuses an entry of the other type.
  geo = {{"x1", g.x1}, {"y1", g.y1}, {"z1", g.z1}, {"x2", g.x2}, {"y2", g.y2}, {"z2", g.z2},
         {"y3", g.y3}, {"z3", g.z3}, {"x4", g.x4}, {"y4", g.y4}, {"z4", g.z4}, {"y5", g.y5},
         {"z5", g.z5}, {"y6", g.y6}, {"z6", g.z6}, {"x7", g.x7}, {"y7", g.y7}, {"z7", g.z7}};
  auto& cpl = p.params["axes_coupling"];
  cpl = {{"cRot5Rot4Ratio1", g.c54a}, {"cRot5Rot4Ratio2", g.c54b}, {"cRot6Rot4Ratio1", g.c64a},
         {"cRot6Rot4Ratio2", g.c64b}, {"cRot6Rot5Ratio1", g.c65a}, {"cRot6Rot5Ratio2", g.c65b}};
  char const* const axes[] = {"Rot1", "Rot2", "Rot3", "Rot4", "Rot5", "Rot6"};
  for (int i = 0; i < 6; ++i) {
    p.axisAssignment[axes[i]] = IDX[i];
  }
  return p;
}

// Without sideways or forward offsets the lengths simply add up at joints zero: 400 + 500 + 400 +
// 100 = 1400, the height `StraightUpPose` expects.
constexpr Geometry SIMPLE{"simple", 0, 0, 400, 0, 0, 0, 0, 500, 0, 0, 400, 0, 0, 0, 0, 0, 0, 100, 0, 0, 0, 0, 0, 0};
constexpr Geometry INDUSTRIAL{"industrial",
                              0, 0, 450, 150, 0, 0, 0, 600, 120, 0, 200, 0, 440, 0, 0, 0, 0, 80,
                              0, 0, 0, 0, 0, 0};
// Here y5 = 30 and y6 = -30 cancel, which is the condition `validateCfg` sets for these two. The
// other lateral offsets do not cancel.
constexpr Geometry OFFSETS{"offsets x1 y5=-y6 lateral",
                           35, -20, 300, 100, 40, 50, -25, 550, 90, 15, 150, 30, 380, -30, 20, 10, -15, 60,
                           0, 0, 0, 0, 0, 0};
// Ratios 1/2, -1/3 and 2/5 switch on all three couplings at once, so axis angles and mechanical
// joint angles differ as soon as axis 4 or 5 turns.
constexpr Geometry COUPLED{"coupled",
                           20, 0, 400, 120, 0, 30, 0, 500, 80, 0, 100, 0, 400, 0, 10, 5, 5, 90,
                           1, 2, -1, 3, 2, 5};

class SixAxisTest : public testing_support::FpCleanTest {
 protected:
  // Spreads the joints over the axis array: a[0] goes to index 3, a[1] to index 0, a[4] to index
  // 12. `axes` is the inverse.
  static cmd::KinPose jointPose(std::array<double, 6> const& a) {
    cmd::KinPose p;
    for (int i = 0; i < 6; ++i) {
      p.addAxes[IDX[i]] = a[i];
    }
    return p;
  }
  static std::array<double, 6> axes(cmd::KinPose const& p) {
    std::array<double, 6> a{};
    for (int i = 0; i < 6; ++i) {
      a[i] = p.addAxes[IDX[i]];
    }
    return a;
  }
  // Writes the reference straight into the command data without going through `cmdInit`, so a test
  // can choose any reference, including one with NaN.
  static void setReference(jt::CmdLocalData& local, std::array<double, 6> const& a) {
    for (int i = 0; i < 6; ++i) {
      local.values[IDX[i]] = a[i];
    }
  }
  // Uses EXPECT because an ASSERT cannot return from a function that has a result. After a failed
  // forward call the test is marked as failed but runs on with the returned pose.
  cmd::KinPose forward(Six const& t, std::array<double, 6> const& a) {
    cmd::KinPose cart;
    jt::CmdLocalData local;
    EXPECT_EQ(t.fwdTrafo(jointPose(a), cart, local), jt::JNT_TRAFO_OK);
    return cart;
  }
  static double oriDistance(Eigen::Quaterniond const& a, Eigen::Quaterniond const& b) {
    return a.angularDistance(b);
  }
  // Removes whole turns from a difference, so 359 becomes -1. A check made with it accepts a joint
  // that is off by 360; the "modulo 360" edge cases pin the turn itself.
  static double wrap(double d) { return d - 360.0 * std::round(d / 360.0); }
};

TEST_F(SixAxisTest, Descriptions) {
  Six t;
  EXPECT_STREQ(t.getID(), "SixAxisRobot_SphericalWrist");
  EXPECT_EQ(t.getJointTrafoType(), jt::BASE);
  auto const& d = t.getTrafoDescription();
  EXPECT_EQ(d.name, "Six-axis robot with articulated arm and spherical wrist");
  EXPECT_EQ(d.description, "Joint transformation for six-axis kinematics");
  EXPECT_EQ(d.image, "$DIDU/assets/joint_transformations/six_axis_robot_spherical_wrist/ArticulatedArm 6-Axes.png");
  EXPECT_EQ(d.docuLink, "tkeyword=Ordix_Core_MANUAL_motion_functions_kinematics_SixAxisRobot_SphericalWrist");
  EXPECT_EQ(d.version, "1.0.0");
  EXPECT_EQ(d.icon, "$DIDU/assets/joint_transformations/six_axis_robot_spherical_wrist/icon_MotionTrafo-6Axes.svg");
  ASSERT_EQ(d.properties.size(), 1u);
  EXPECT_EQ(std::get<std::string>(d.properties.at("TrafoGroup")), "Articulated");

  auto const& all = t.getParameterDescription();
  // Has to be an ASSERT, since the loop below reads entries 0 to 23.
  ASSERT_EQ(all.parameters.size(), 24u);
  char const* const names[] = {"x1", "y1", "z1", "x2", "y2", "z2", "y3", "z3", "x4", "y4", "z4", "y5",
                               "z5", "y6", "z6", "x7", "y7", "z7", "cRot5Rot4Ratio1", "cRot5Rot4Ratio2",
                               "cRot6Rot4Ratio1", "cRot6Rot4Ratio2", "cRot6Rot5Ratio1", "cRot6Rot5Ratio2"};
  // These twelve are the lengths that `init` insists on. The six geometry entries not listed, x1,
  // y1, y5, y6, x7 and y7, are the ones that `InitFailuresInReadingOrder` removes without an
  // error.
  std::set<std::string> const flagged{"z1", "x2", "y2", "z2", "y3", "z3", "x4", "y4", "z4", "z5", "z6", "z7"};
  for (std::size_t i = 0; i < 24; ++i) {
    auto const& p = all.parameters[i];
    EXPECT_EQ(p.name, names[i]);
    // The 18 lengths come first and the six ratios after them. Group, type, units, link and
    // picture all depend on this border.
    bool const coupling = i >= 18;
    EXPECT_EQ(p.group, coupling ? "axes_coupling" : "geometry") << p.name;
    EXPECT_EQ(p.varType, coupling ? jt::CFG_VAR_INT64 : jt::CFG_VAR_DOUBLE) << p.name;
    EXPECT_EQ(static_cast<std::uint32_t>(p.unitObjType), coupling ? 3u : 0u) << p.name;
    EXPECT_EQ(static_cast<std::uint32_t>(p.unitValueType), coupling ? 9u : 0u) << p.name;
    EXPECT_EQ(p.extraFlag, flagged.count(p.name) == 1) << p.name;
    EXPECT_TRUE(p.textList.empty());
    EXPECT_TRUE(p.properties.empty());
    std::string const suffix = coupling ? "_coupling" : "_geometry";
    EXPECT_EQ(p.docuLink,
              "tkeyword=Ordix_Core_MANUAL_motion_functions_kinematics_SixAxisRobot_SphericalWrist" + suffix);
    std::string const picture = coupling ? "robot_axis_coupling.svg"
                                         : (p.extraFlag ? "robot_default.svg" : "robot_full.svg");
    EXPECT_EQ(p.image, "$DIDU/assets/joint_transformations/six_axis_robot_spherical_wrist/" + picture + "#id_" +
                           p.name);
  }
  EXPECT_EQ(all.parameters[0].subGroup, "Offset Base - Joint 1");
  EXPECT_EQ(all.parameters[18].subGroup, "cRot5Rot4");
  EXPECT_EQ(all.parameters[15].description, "X-offset of the flange relative to the sixth joint of the robot. ");
  // Entry 7 is z3 and entry 2 is z1. The texts match the limits in the validation table, where z3
  // = 0 is refused and z1 = 0 passes.
  EXPECT_NE(all.parameters[7].description.find("Must be greater than zero!"), std::string::npos);
  EXPECT_NE(all.parameters[2].description.find("greater than/equal to zero!"), std::string::npos);

  ASSERT_EQ(all.requiredAxes.size(), 6u);
  for (std::size_t i = 0; i < 6; ++i) {
    auto const& a = all.requiredAxes[i];
    EXPECT_EQ(a.name, "Rot" + std::to_string(i + 1));
    EXPECT_EQ(a.axisType, jt::AXIS_TYPE_ROTATIONAL);
    EXPECT_TRUE(a.mandatory);
    std::string const picture = i < 3 ? "robot_straight_up.svg" : "robot_rotated_spherical.svg";
    EXPECT_EQ(a.image, "$DIDU/assets/joint_transformations/six_axis_robot_spherical_wrist/" + picture + "#id_" +
                           a.name);
    EXPECT_EQ(a.docuLink, "tkeyword=Ordix_Core_MANUAL_motion_functions_kinematics_SixAxisRobot_SphericalWrist_joints");
  }
  EXPECT_EQ(all.requiredAxes[0].description, "First rotational axis counted from the base of the robot");

  auto const& caps = t.getCapabilities();
  ASSERT_EQ(caps.size(), 7u);
  EXPECT_EQ(std::get<cmd::PosCap>(caps.at(jt::POS_CAP_FWD)), cmd::PosCap::POS_3D);
  EXPECT_EQ(std::get<cmd::PosCap>(caps.at(jt::POS_CAP_BWD)), cmd::PosCap::NO_POS);
  EXPECT_EQ(std::get<cmd::OriCap>(caps.at(jt::ORI_CAP_FWD)), cmd::OriCap::ORI_3D);
  EXPECT_EQ(std::get<cmd::OriCap>(caps.at(jt::ORI_CAP_BWD)), cmd::OriCap::NO_ORI);
  EXPECT_EQ(std::get<std::uint64_t>(caps.at(jt::VALUE_4)), 0u);
  // `getJointsFwd` takes exactly these counts, 7 poses and 1 chain, and refuses others.
  EXPECT_EQ(std::get<std::uint64_t>(caps.at(jt::JOINT_POSES_PER_CHAIN)), 7u);
  EXPECT_EQ(std::get<std::uint64_t>(caps.at(jt::KIN_CHAINS)), 1u);

  // Every instance shares the class tables.
  std::unique_ptr<jt::IJointTrafo> other(t.createNew());
  // Compares addresses, not contents: a table built per instance would fail here even with equal
  // entries.
  EXPECT_EQ(&other->getParameterDescription(), &all);
  EXPECT_STREQ(other->getID(), t.getID());
}

TEST_F(SixAxisTest, StraightUpPose) {
  Six t;
  ASSERT_EQ(t.init(params(SIMPLE)), jt::JNT_TRAFO_OK);
  cmd::KinPose const cart = forward(t, {0, 0, 0, 0, 0, 0});
  EXPECT_NEAR((cart.pos - Eigen::Vector3d(0, 0, 1400)).norm(), 0.0, 1e-12);
  EXPECT_NEAR(oriDistance(cart.ori, Eigen::Quaterniond::Identity()), 0.0, 1e-12);

  jt::CmdLocalData local;
  cmd::KinPose out;
  // The marker value shows which entries the backward call writes. The six robot axes must become
  // 0 while index 2 keeps its 77.
  out.addAxes.fill(77.0);
  ASSERT_EQ(t.bwdTrafo(cart, out, local, nullptr), jt::JNT_TRAFO_OK);
  for (double a : axes(out)) {
    EXPECT_NEAR(a, 0.0, 1e-9);
  }
  EXPECT_EQ(out.addAxes[2], 77.0);  // not an axis of this robot: untouched
}

// Random joints -> forward -> backward with the original as reference.
TEST_F(SixAxisTest, RoundTripWithOriginalReference) {
  // A fixed seed makes the samples repeatable. It is printed and added to the failure text so that
  // a failing sample can be found again.
  unsigned const seed = 860201u;
  std::printf("six-axis round trip seed %u\n", seed);
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> j1(-180, 180), j2(-120, 120), j3(-170, 170), j4(-270, 270),
      j5(-170, 170), j6(-360, 360);
  for (Geometry const& g : {SIMPLE, INDUSTRIAL, OFFSETS, COUPLED}) {
    Six t;
    ASSERT_EQ(t.init(params(g)), jt::JNT_TRAFO_OK) << g.label;
    // Joint 3 carries a bent lever: z4 and z5 lie in one line and add up, x4 stands at right
    // angles to them. `l2` is its length and `phi` its angle to that line. For INDUSTRIAL,
    // atan2(120, 640) gives about 10.62 degrees and hypot(120, 640) about 651.15.
    double const phi = std::atan2(g.x4, g.z4 + g.z5);
    double const l2 = std::hypot(g.x4, g.z4 + g.z5);
    int checked = 0;
    while (checked < 300) {
      std::array<double, 6> a{j1(rng), j2(rng), j3(rng), j4(rng), j5(rng), j6(rng)};
      // Mechanical joints decide the configuration; keep clear of the thresholds.
      Six::Vector6d const jm = t.applyCouplingFwd(a.data(), false);
      double const r2 = jm(1) * DEG_TO_RAD;
      double const r3 = jm(2) * DEG_TO_RAD;
      // Distance of the wrist centre in front of the axis of joint 1, measured in the plane of the
      // arm. x1 is left out because it moves that axis itself.
      double const front = g.x2 + g.z3 * std::sin(r2) + l2 * std::sin(r2 + r3 + phi);
      // Near a zero of one of these three terms two solutions merge or a joint becomes free, and
      // the backward result need not match the sample to 1e-9. The sines vanish at 0 and at 180
      // degrees, so the folded arm and the turned-back wrist are skipped too.
      if (std::fabs(front) < 5.0 || std::fabs(std::sin(r3 + phi)) < 0.02 ||
          std::fabs(std::sin(jm(4) * DEG_TO_RAD)) < 0.02) {
        continue;
      }
      // Counts accepted samples only, so each geometry gets 300 real comparisons however many
      // draws are skipped.
      ++checked;
      cmd::KinPose const cart = forward(t, a);
      jt::CmdLocalData local;
      // The start vector covers all 16 axes and is ordered by axis index, not by joint number.
      // `cmdInit` takes the reference for the backward call from it.
      std::vector<double> start(16, 0.0);
      for (int i = 0; i < 6; ++i) {
        start[IDX[i]] = a[i];
      }
      ASSERT_EQ(t.cmdInit(start.data(), {}, local), jt::JNT_TRAFO_OK);
      cmd::KinPose out;
      ASSERT_EQ(t.bwdTrafo(cart, out, local, nullptr), jt::JNT_TRAFO_OK) << g.label;
      auto const got = axes(out);
      for (int i = 0; i < 6; ++i) {
        ASSERT_NEAR(wrap(got[i] - a[i]), 0.0, 1e-9) << g.label << " axis " << i + 1 << " seed " << seed;
      }
    }
  }
}

// Configuration of a mechanical joint vector: shoulder, elbow, wrist signs.
std::tuple<int, int, int> configOf(Geometry const& g, Six::Vector6d const& jm) {
  double const phi = std::atan2(g.x4, g.z4 + g.z5);
  double const l2 = std::hypot(g.x4, g.z4 + g.z5);
  double const r2 = jm(1) * DEG_TO_RAD;
  double const r3 = jm(2) * DEG_TO_RAD;
  double const front = g.x2 + g.z3 * std::sin(r2) + l2 * std::sin(r2 + r3 + phi);
  return {front > 0 ? 1 : -1, std::sin(r3 + phi) > 0 ? 1 : -1, std::sin(jm(4) * DEG_TO_RAD) > 0 ? 1 : -1};
}

TEST_F(SixAxisTest, AllEightConfigurationsReached) {
  unsigned const seed = 860202u;
  std::printf("six-axis configurations seed %u\n", seed);
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> any(-180, 180);
  for (Geometry const& g : {INDUSTRIAL, OFFSETS, COUPLED}) {
    Six t;
    ASSERT_EQ(t.init(params(g)), jt::JNT_TRAFO_OK);
    // A pose that the arm reaches over its own base as well.
    cmd::KinPose const cart = forward(t, {20, -20, 60, 40, 50, 60});
    std::set<std::tuple<int, int, int>> reached;
    // The solver returns one solution per call, so the others are reached by changing the
    // reference. The loop ends once all eight have been seen, and 400 draws are the upper limit.
    for (int k = 0; k < 400 && reached.size() < 8; ++k) {
      std::array<double, 6> ref{any(rng), any(rng), any(rng), any(rng), any(rng), any(rng)};
      jt::CmdLocalData local;
      setReference(local, ref);
      cmd::KinPose out;
      JntTrafoResult const r = t.bwdTrafo(cart, out, local, nullptr);
      if (r != jt::JNT_TRAFO_OK) {
        // A refused draw is not an error at this point. If refusals kept a configuration from
        // being found, the count after the loop would show it.
        continue;
      }
      // Each solution must lead back to the same pose; otherwise a wrong result could still count
      // as a new configuration.
      cmd::KinPose const back = forward(t, axes(out));
      ASSERT_NEAR((back.pos - cart.pos).norm(), 0.0, 1e-9) << g.label;
      ASSERT_NEAR(oriDistance(back.ori, cart.ori), 0.0, 1e-9) << g.label;
      auto const a = axes(out);
      reached.insert(configOf(g, t.applyCouplingFwd(a.data(), false)));
    }
    EXPECT_EQ(reached.size(), 8u) << g.label << " seed " << seed;
  }
}

TEST_F(SixAxisTest, HintAxesOverrideCommandStart) {
  Six t;
  ASSERT_EQ(t.init(params(INDUSTRIAL)), jt::JNT_TRAFO_OK);
  std::array<double, 6> const a{20, 10, 30, 40, 50, 60};
  cmd::KinPose cart = forward(t, a);
  jt::CmdLocalData local;
  setReference(local, {0, 0, 0, 0, -50, 0});  // flipped wrist
  std::array<cmd::AxisInfo, 16> info{};
  for (int i = 0; i < 6; ++i) {
    // The flag marks the entries of `cart.addAxes` as reference values for this call. The
    // reference in `local` stays as it is, which the second call relies on.
    info[IDX[i]] = cmd::AxisInfo::TRAFO_META_HINT;
    cart.addAxes[IDX[i]] = a[i];
  }
  cmd::KinPose out;
  ASSERT_EQ(t.bwdTrafo(cart, out, local, info.data()), jt::JNT_TRAFO_OK);
  for (int i = 0; i < 6; ++i) {
    EXPECT_NEAR(axes(out)[i], a[i], 1e-9);
  }
  ASSERT_EQ(t.bwdTrafo(cart, out, local, nullptr), jt::JNT_TRAFO_OK);
  // On the same arm the flipped wrist is J4 = -140, J5 = -50, J6 = -120. Measured from the
  // reference this is 140 + 0 + 120 = 260 degrees of turning against 40 + 100 + 60 = 200 for the
  // unflipped one. The sum of the turns alone would therefore not prefer it; the negative J5 of
  // the reference has to count.
  EXPECT_LT(axes(out)[4], 0.0);  // the reference of the command start
}

// The target comes from `pose`, but the answer is expected near `reference`. Where the two differ,
// the case shows which joints are free at that target and follow the reference.
struct EdgeCase {
  char const* label;
  Geometry geometry;
  std::array<double, 6> pose;       // joints the target is made from
  std::array<double, 6> reference;  // reference joints of the backward call
  std::array<double, 6> expected;   // expected joints (NaN: not checked)
  // In degrees. Only the stretched arm needs a wider value.
  double tol{1e-7};
};

// Does two jobs: it marks joints that a case leaves open, and it serves as the NaN input of the
// refusal tests.
constexpr double NC = std::numeric_limits<double>::quiet_NaN();
// Both arm parts are 500 long and nothing is offset, so the wrist centre can lie exactly on the
// axis of joint 1: with J2 = 30 and J3 = -60 the distances 500 sin 30 and 500 sin(-30) cancel.
constexpr Geometry PLAIN{"plain", 0, 0, 400, 0, 0, 0, 0, 500, 0, 0, 500, 0, 0, 0, 0, 0, 0, 100, 0, 0, 0, 0, 0, 0};
// z4 + z5 = 500 equals z3, so at J3 = 180 the arm folds back exactly onto joint 2. The 100 in x2
// keeps this point off the axis of joint 1, so that only J2 becomes free.
constexpr Geometry FOLDABLE{"foldable", 0, 0, 400, 100, 0, 0, 0, 500, 0, 0, 300, 0, 200, 0, 0, 0, 0, 100,
                            0, 0, 0, 0, 0, 0};

class SixAxisEdgeTest : public SixAxisTest, public ::testing::WithParamInterface<EdgeCase> {};

TEST_P(SixAxisEdgeTest, ReachesTargetAsExpected) {
  EdgeCase const& c = GetParam();
  Six t;
  ASSERT_EQ(t.init(params(c.geometry)), jt::JNT_TRAFO_OK);
  cmd::KinPose const cart = forward(t, c.pose);
  jt::CmdLocalData local;
  setReference(local, c.reference);
  cmd::KinPose out;
  ASSERT_EQ(t.bwdTrafo(cart, out, local, nullptr), jt::JNT_TRAFO_OK);
  auto const got = axes(out);
  for (int i = 0; i < 6; ++i) {
    // In the cases with free arm joints, the wrist has to make up for the changed arm angle. Its
    // values are left open here and are covered by the forward check below.
    if (!std::isnan(c.expected[i])) {
      EXPECT_NEAR(got[i], c.expected[i], c.tol) << "axis " << i + 1;
    }
  }
  // Tests the joints as a whole, including those marked NaN in the table. The free joints may
  // move, but the pose must not.
  cmd::KinPose const back = forward(t, got);
  EXPECT_NEAR((back.pos - cart.pos).norm(), 0.0, 1e-9);
  EXPECT_NEAR(oriDistance(back.ori, cart.ori), 0.0, 1e-9);
}

// Cases where the pose leaves a joint or a turn open. At J5 = 0 only J4 + J6 matters: 40 + 10 =
// 50, so J4 = 15 leaves 35 for J6. At J5 = 180 it is the difference: 40 - 10 = 30, so J4 = 15
// gives J6 = -15. For the stretched arm, one rounding step at a cosine of 1 is already about 1e-6
// degrees, more than the usual tolerance of 1e-7.
INSTANTIATE_TEST_SUITE_P(
    Table, SixAxisEdgeTest,
    ::testing::Values(
        // Wrist centre on the axis of joint 1: J1 stays at the reference.
        EdgeCase{"centre on axis 1", PLAIN, {25, 30, -60, 10, 40, 20}, {40, 30, -60, 10, 40, 20},
                 {40, 30, -60, NC, NC, NC}},
        // Wrist centre on joint 2 (arm folded): J2 stays at the reference.
        EdgeCase{"centre on joint 2", FOLDABLE, {0, 30, 180, 10, 40, 20}, {0, 35, 180, 10, 40, 20},
                 {0, 35, NC, NC, NC, NC}},
        // J5 = 0: J4 at the reference, J6 takes the sum.
        EdgeCase{"wrist singular 0", INDUSTRIAL, {10, 20, 30, 40, 0, 10}, {10, 20, 30, 15, 0, 10},
                 {10, 20, 30, 15, 0, 35}},
        // J5 = 180: J4 at the reference, J4 - J6 kept.
        EdgeCase{"wrist singular 180", INDUSTRIAL, {10, 20, 30, 40, 180, 10}, {10, 20, 30, 15, 180, -10},
                 {10, 20, 30, 15, 180, -15}},
        // Nearest representation modulo 360.
        EdgeCase{"modulo 360", INDUSTRIAL, {10, 20, 30, 40, 50, -5}, {10, 20, 30, 40, 50, 350},
                 {10, 20, 30, 40, 50, 355}},
        EdgeCase{"modulo 360 axis 1", INDUSTRIAL, {-170, 20, 30, 40, 50, 0}, {185, 20, 30, 400, 50, 0},
                 {190, 20, 30, 400, 50, 0}},
        // Stretched arm: the cosine lands on +-1 within rounding and is clamped.
        // acos near 1 resolves only about sqrt(eps).
        EdgeCase{"stretched arm", PLAIN, {0, 30, 0, 0, 20, 0}, {0, 30, 1, 0, 20, 0}, {0, 30, 0, 0, 20, 0}, 1e-5}),
    [](::testing::TestParamInfo<EdgeCase> const& i) {
      std::string s = i.param.label;
      for (char& ch : s) {
        // Test names may hold only letters, digits and underscores and must be unique within the
        // suite. The cast is needed because `isalnum` is undefined for negative `char` values.
        if (!std::isalnum(static_cast<unsigned char>(ch))) {
          ch = '_';
        }
      }
      return s;
    });

TEST_F(SixAxisTest, SingularWristOffersNoFlip) {
  Six t;
  ASSERT_EQ(t.init(params(INDUSTRIAL)), jt::JNT_TRAFO_OK);
  cmd::KinPose const cart = forward(t, {10, 20, 30, 40, 0, 10});
  jt::CmdLocalData local;
  setReference(local, {10, 20, 30, 15, 0.0, 10});  // sin J5 = 0: both wrists compete
  cmd::KinPose out;
  ASSERT_EQ(t.bwdTrafo(cart, out, local, nullptr), jt::JNT_TRAFO_OK);
  // With J5 at 0 the flipped wrist reaches the same pose with J4 turned by 180 degrees. J4 must
  // stay at 15 and not jump to 195 or -165.
  EXPECT_NEAR(axes(out)[3], 15.0, 1e-7);
  // The absolute value is compared because rounding may leave J5 on either side of zero.
  EXPECT_NEAR(std::fabs(axes(out)[4]), 0.0, 1e-7);
}

TEST_F(SixAxisTest, OutOfReachRefusedOutputUntouched) {
  Six t;
  ASSERT_EQ(t.init(params(PLAIN)), jt::JNT_TRAFO_OK);
  cmd::KinPose const stretched = forward(t, {0, 30, 0, 0, 20, 0});
  jt::CmdLocalData local;
  struct Case {
    char const* label;
    Eigen::Vector3d pos;
    Eigen::Quaterniond ori;
    JntTrafoResult expected;
  };
  // Points from joint 2, at height 400, to the flange of the stretched arm. A step of 1e-3 this
  // way moves the wrist centre from 1000 to about 1000.001, which puts the cosine for J3 at about
  // 1 + 4e-6. That is far more than rounding, so clamping must not hide it.
  Eigen::Vector3d const outward = (stretched.pos - Eigen::Vector3d(0, 0, 400)).normalized();
  double const inf = std::numeric_limits<double>::infinity();
  // Two kinds of refusal are kept apart: a finite target that cannot be met, including a
  // quaternion that is not of unit length, is unreachable, while NaN or infinity is out of range.
  Case const cases[] = {
      {"1e-3 beyond reach", stretched.pos + 1e-3 * outward, stretched.ori, jt::JNT_TRAFO_TARGET_UNREACHABLE},
      {"far away", Eigen::Vector3d(5000, 0, 0), stretched.ori, jt::JNT_TRAFO_TARGET_UNREACHABLE},
      {"quaternion too long", stretched.pos, Eigen::Quaterniond(1.001, 0, 0, 0), jt::JNT_TRAFO_TARGET_UNREACHABLE},
      {"zero quaternion", stretched.pos, Eigen::Quaterniond(0, 0, 0, 0), jt::JNT_TRAFO_TARGET_UNREACHABLE},
      {"NaN position", Eigen::Vector3d(NC, 0, 500), stretched.ori, jt::JNT_TRAFO_OUT_OF_RANGE},
      {"infinite position", Eigen::Vector3d(inf, 0, 500), stretched.ori, jt::JNT_TRAFO_OUT_OF_RANGE},
      {"NaN quaternion", stretched.pos, Eigen::Quaterniond(NC, 0, 0, 0), jt::JNT_TRAFO_OUT_OF_RANGE},
  };
  for (Case const& c : cases) {
    cmd::KinPose target;
    target.pos = c.pos;
    target.ori = c.ori;
    cmd::KinPose out;
    // Axes and position get marker values, since a refused call must not leave a partly written
    // result behind.
    out.addAxes.fill(5.0);
    out.pos = Eigen::Vector3d(1, 2, 3);
    EXPECT_EQ(t.bwdTrafo(target, out, local, nullptr), c.expected) << c.label;
    for (double v : out.addAxes) {
      EXPECT_EQ(v, 5.0) << c.label;
    }
    EXPECT_EQ(out.pos, Eigen::Vector3d(1, 2, 3)) << c.label;
  }
  // Inside the wrist-centre cylinder of a lateral offset.
  Geometry lateral = PLAIN;
  // Now the wrist centre always keeps a distance of 200 from the axis of joint 1, so there is a
  // cylinder around that axis which it cannot enter.
  lateral.y2 = 200;
  Six tl;
  ASSERT_EQ(tl.init(params(lateral)), jt::JNT_TRAFO_OK);
  cmd::KinPose target;
  // This point is about 14.1 away from the axis and the wrist centre is 100 away from the flange.
  // The centre is thus at most 114.1 from the axis, less than the required 200 for any
  // orientation.
  target.pos = Eigen::Vector3d(10, 10, 1200);
  cmd::KinPose out;
  EXPECT_EQ(tl.bwdTrafo(target, out, local, nullptr), jt::JNT_TRAFO_TARGET_UNREACHABLE);
}

TEST_F(SixAxisTest, CouplingRatios) {
  Geometry coupled = INDUSTRIAL;
  coupled.c54a = 1;
  coupled.c54b = 2;
  Six tc;
  Six tu;
  ASSERT_EQ(tc.init(params(coupled)), jt::JNT_TRAFO_OK);
  ASSERT_EQ(tu.init(params(INDUSTRIAL)), jt::JNT_TRAFO_OK);
  // Axis 4 at 90 with ratio 1/2 adds 45 degrees to joint 5. The uncoupled robot must be given
  // these 45 degrees directly to reach the same pose.
  cmd::KinPose const viaCoupling = forward(tc, {10, 20, 30, 90, 0, 0});
  cmd::KinPose const direct = forward(tu, {10, 20, 30, 90, 45, 0});
  EXPECT_NEAR((viaCoupling.pos - direct.pos).norm(), 0.0, 1e-9);
  EXPECT_NEAR(oriDistance(viaCoupling.ori, direct.ori), 0.0, 1e-9);
  jt::CmdLocalData local;
  setReference(local, {10, 20, 30, 90, 0, 0});
  cmd::KinPose out;
  ASSERT_EQ(tc.bwdTrafo(viaCoupling, out, local, nullptr), jt::JNT_TRAFO_OK);
  EXPECT_NEAR(axes(out)[3], 90.0, 1e-9);
  // The backward call has to take the coupling out again: the mechanical 45 degrees are reported
  // as axis value 0.
  EXPECT_NEAR(axes(out)[4], 0.0, 1e-9);

  // One ratio of a pair 0: that coupling is off.
  Geometry half = INDUSTRIAL;
  // c64b keeps its 0, so the pair reads 3 over 0 and must not be used as a divisor.
  half.c64a = 3;
  Six th;
  ASSERT_EQ(th.init(params(half)), jt::JNT_TRAFO_OK);
  for (int i = 0; i < 6; ++i) {
    double unit[6]{};
    // Feeding one unit axis at a time reads out the coupling column by column. An unchanged vector
    // for each axis means that no joint influences another.
    unit[i] = 1.0;
    Six::Vector6d expected = Six::Vector6d::Zero();
    expected(i) = 1.0;
    EXPECT_EQ(th.applyCouplingFwd(unit, false), expected) << i;
  }
}

TEST_F(SixAxisTest, SelectBetterSolutionAndHelpers) {
  Six const t;
  std::array<double, 6> const ref{0, 0, 0, 0, 0, 350};
  Six::BwdTrafoSolution best;
  Six::BwdTrafoSolution a{true, {1, 0, 0, 0, 0, -5}};
  Six::BwdTrafoSolution b{true, {-1, 0, 0, 0, 0, -5}};  // equally near within 1e-6
  // `best` starts as an invalid solution, so the first valid candidate wins whatever its distance.
  // The joints are stored in the turn nearest to the reference: -5 becomes 355 for a reference of
  // 350.
  best = t.selectBetterSolution(ref, best, a);
  ASSERT_TRUE(best.valid);
  EXPECT_NEAR(best.joints[5], 355.0, 1e-12);
  best = t.selectBetterSolution(ref, best, b);
  EXPECT_NEAR(best.joints[0], 1.0, 1e-12);  // the first one found stays
  Six::BwdTrafoSolution c{true, {0.5, 0, 0, 0, 0, -5}};
  // Joint 6 is 5 degrees off in every candidate, so looking only at the largest deviation would
  // give a tie. The smaller deviation of joint 1, 0.5 against 1, has to count as well.
  best = t.selectBetterSolution(ref, best, c);
  EXPECT_NEAR(best.joints[0], 0.5, 1e-12);
  Six::BwdTrafoSolution invalid;
  // An invalid candidate must not displace a valid one, even though its joints are present in the
  // struct.
  EXPECT_NEAR(t.selectBetterSolution(ref, best, invalid).joints[0], 0.5, 1e-12);

  struct AcosCase {
    double in;
    bool valid;
    double out;
  };
  AcosCase const cases[] = {{0.5, true, 0.5},         {1.0, true, 1.0},     {1.0 + 5e-11, true, 1.0},
                            {-1.0 - 5e-11, true, -1.0}, {1.0 + 2e-10, false, 0}, {-1.0 - 2e-10, false, 0},
                            {NC, false, 0}};
  for (auto const& k : cases) {
    // Needs a variable because the check also corrects its argument: within the tolerance of 1e-10
    // a value beyond 1 is set to exactly 1, so 1 + 5e-11 passes and 1 + 2e-10 does not. `acos`
    // would return NaN for any argument above 1.
    double v = k.in;
    EXPECT_EQ(t.isAcosArgumentValidRange(v, 1e-10), k.valid) << k.in;
    if (k.valid) {
      EXPECT_EQ(v, k.out);
    }
  }
  // The result is the second angle minus the first, brought into one turn around zero: 350 - (-5)
  // = 355 becomes -5, and 725 - 10 = 715 also becomes -5.
  EXPECT_NEAR(t.angleDiff(-5, 350), -5.0, 1e-12);
  EXPECT_NEAR(t.angleDiff(0, 180), -180.0, 1e-5);  // a half turn lands below
  EXPECT_NEAR(t.angleDiff(0, -180), -180.0, 1e-5);
  EXPECT_NEAR(t.angleDiff(10, 725), -5.0, 1e-9);
}

TEST_F(SixAxisTest, GetJointsFwdComposesToForward) {
  Six t;
  ASSERT_EQ(t.init(params(COUPLED)), jt::JNT_TRAFO_OK);
  std::array<double, 6> const a{15, -25, 40, 70, -35, 120};
  cmd::KinPose const cart = forward(t, a);
  std::array<cmd::PoseT, 7> poses;
  ASSERT_EQ(t.getJointsFwd(jointPose(a), poses.data(), 1, 7), jt::JNT_TRAFO_OK);
  // Each entry is relative to the one before it, so the flange pose results from chaining all
  // seven from the base.
  Eigen::Vector3d p = Eigen::Vector3d::Zero();
  Eigen::Quaterniond q = Eigen::Quaterniond::Identity();
  for (auto const& link : poses) {
    // The offset has to be rotated by the orientation reached so far, before that orientation
    // takes in the current link. Swapping the two lines would rotate each offset once too often.
    p += q * link.pos;
    q = q * link.ori;
  }
  EXPECT_NEAR((p - cart.pos).norm(), 0.0, 1e-9);
  EXPECT_NEAR(oriDistance(q, cart.ori), 0.0, 1e-12);

  struct Counts {
    std::uint64_t chains;
    std::uint64_t poses;
  };
  // Too many and too few are both refused, for chains as well as for poses. The counts must be
  // checked before the first write, which the unchanged markers show.
  for (Counts const& c : {Counts{3, 7}, Counts{1, 6}, Counts{0, 7}, Counts{1, 8}}) {
    std::array<cmd::PoseT, 7> untouched;
    for (auto& u : untouched) {
      u.pos = Eigen::Vector3d(9, 9, 9);
    }
    EXPECT_EQ(t.getJointsFwd(jointPose(a), untouched.data(), c.chains, c.poses), jt::JNT_TRAFO_POSE_ARRAY_INVALID);
    for (auto const& u : untouched) {
      EXPECT_EQ(u.pos, Eigen::Vector3d(9, 9, 9));
    }
  }
  EXPECT_EQ(t.getJointsFwd(jointPose(a), nullptr, 1, 7), jt::JNT_TRAFO_POSE_ARRAY_INVALID);
}

TEST_F(SixAxisTest, NonFiniteJointsAndMissingStartRefused) {
  Six t;
  ASSERT_EQ(t.init(params(INDUSTRIAL)), jt::JNT_TRAFO_OK);
  // One infinite joint is enough to refuse the whole pose, and both forward functions have to
  // detect it.
  cmd::KinPose in = jointPose({0, 0, 0, 0, std::numeric_limits<double>::infinity(), 0});
  cmd::KinPose out;
  out.pos = Eigen::Vector3d(4, 4, 4);
  jt::CmdLocalData local;
  EXPECT_EQ(t.fwdTrafo(in, out, local), jt::JNT_TRAFO_OUT_OF_RANGE);
  EXPECT_EQ(out.pos, Eigen::Vector3d(4, 4, 4));
  std::array<cmd::PoseT, 7> poses;
  EXPECT_EQ(t.getJointsFwd(in, poses.data(), 1, 7), jt::JNT_TRAFO_OUT_OF_RANGE);
  EXPECT_EQ(t.cmdInit(nullptr, {}, local), jt::JNT_TRAFO_PARAM_MISSING);
  // A NaN reference is no reference.
  setReference(local, {0, 0, NC, 0, 0, 0});
  cmd::KinPose const cart = forward(t, {10, 20, 30, 40, 50, 60});
  EXPECT_EQ(t.bwdTrafo(cart, out, local, nullptr), jt::JNT_TRAFO_OUT_OF_RANGE);
}

// `init` stops at the first error, so a set with two errors shows which step runs earlier.
// Parameters and axis assignment are both reported before the geometry is judged.
TEST_F(SixAxisTest, InitFailuresInReadingOrder) {
  struct Case {
    char const* label;
    // A plain function pointer, so the lambdas in the table cannot capture anything. They can
    // still use `NC`, which is a constant at namespace scope.
    void (*edit)(jt::ParamValues&);
    JntTrafoResult expected;
  };
  Case const cases[] = {
      {"complete", [](jt::ParamValues&) {}, jt::JNT_TRAFO_OK},
      {"optional offsets absent",
       [](jt::ParamValues& p) {
         // With these offsets and the whole coupling group gone, `init` must still succeed; a
         // missing group is no error.
         for (char const* n : {"x1", "x7", "y1", "y5", "y6", "y7"}) {
           p.params["geometry"].erase(n);
         }
         p.params.erase("axes_coupling");
       },
       jt::JNT_TRAFO_OK},
      {"required z2 absent", [](jt::ParamValues& p) { p.params["geometry"].erase("z2"); },
       jt::JNT_TRAFO_PARAM_MISSING},
      {"x2 integer", [](jt::ParamValues& p) { p.params["geometry"]["x2"] = std::int64_t{5}; },
       jt::JNT_TRAFO_WRONG_TYPE},
      {"x2 integer before z7 absent",
       [](jt::ParamValues& p) {
         p.params["geometry"]["x2"] = std::int64_t{5};
         p.params["geometry"].erase("z7");
       },
       jt::JNT_TRAFO_WRONG_TYPE},
      {"x4 absent before x7 wrong type",
       [](jt::ParamValues& p) {
         p.params["geometry"].erase("x4");
         p.params["geometry"]["x7"] = std::string("a");
       },
       jt::JNT_TRAFO_PARAM_MISSING},
      {"ratio as double", [](jt::ParamValues& p) { p.params["axes_coupling"]["cRot6Rot5Ratio1"] = 1.5; },
       jt::JNT_TRAFO_WRONG_TYPE},
      {"Rot4 not assigned", [](jt::ParamValues& p) { p.axisAssignment.erase("Rot4"); },
       jt::JNT_TRAFO_AXIS_NOT_ASSIGNED},
      {"Rot4 beyond 16 axes", [](jt::ParamValues& p) { p.axisAssignment["Rot4"] = 16; }, jt::JNT_TRAFO_OUT_OF_RANGE},
      {"z3 zero", [](jt::ParamValues& p) { p.params["geometry"]["z3"] = 0.0; }, JNT_TRAFO_INCONSISTENT_GEOMETRY},
      // The configuration check refuses it; the maths can take it.
      {"z3 negative", [](jt::ParamValues& p) { p.params["geometry"]["z3"] = -600.0; }, jt::JNT_TRAFO_OK},
      {"no wrist arm",
       [](jt::ParamValues& p) {
         p.params["geometry"]["x4"] = 0.0;
         p.params["geometry"]["z4"] = 0.0;
         p.params["geometry"]["z5"] = 0.0;
       },
       JNT_TRAFO_INCONSISTENT_GEOMETRY},
      {"NaN offset", [](jt::ParamValues& p) { p.params["geometry"]["y3"] = NC; }, jt::JNT_TRAFO_OUT_OF_RANGE},
      // The steps of the parameter set are reported before the geometry.
      {"z3 zero and a ratio as double",
       [](jt::ParamValues& p) {
         // The zero length alone would give the geometry error. Only the wrongly typed ratio,
         // found earlier, changes the result.
         p.params["geometry"]["z3"] = 0.0;
         p.params["axes_coupling"]["cRot5Rot4Ratio1"] = 1.5;
       },
       jt::JNT_TRAFO_WRONG_TYPE},
      {"z3 zero and Rot6 not assigned",
       [](jt::ParamValues& p) {
         p.params["geometry"]["z3"] = 0.0;
         p.axisAssignment.erase("Rot6");
       },
       jt::JNT_TRAFO_AXIS_NOT_ASSIGNED},
  };
  for (Case const& c : cases) {
    // Each case gets a fresh valid set and a fresh robot, so no edit carries over into the next
    // one.
    jt::ParamValues p = params(INDUSTRIAL);
    c.edit(p);
    Six t;
    EXPECT_EQ(t.init(p), c.expected) << c.label;
  }
  // With the arm turned over the backward transformation still finds the
  // joints of the forward one.
  Geometry turned = INDUSTRIAL;
  // A negative upper arm passes `init`, so the solver must also handle the elbow geometry with the
  // sign reversed.
  turned.z3 = -600;
  Six t;
  ASSERT_EQ(t.init(params(turned)), jt::JNT_TRAFO_OK);
  std::array<double, 6> const a{-30, -40, 20, 10, -70, 5};
  jt::CmdLocalData local;
  setReference(local, a);
  cmd::KinPose out;
  ASSERT_EQ(t.bwdTrafo(forward(t, a), out, local, nullptr), jt::JNT_TRAFO_OK);
  for (int i = 0; i < 6; ++i) {
    EXPECT_NEAR(wrap(axes(out)[i] - a[i]), 0.0, 1e-6) << i;
  }
}

TEST_F(SixAxisTest, BwdRefusedWithoutValidGeometry) {
  Six fresh;
  cmd::KinPose target;
  target.pos = Eigen::Vector3d(0, 0, 1000);
  cmd::KinPose out;
  jt::CmdLocalData local;
  // Without a successful `init` there are no lengths to solve with, and the call has to refuse
  // instead of computing with them.
  EXPECT_EQ(fresh.bwdTrafo(target, out, local, nullptr), jt::JNT_TRAFO_OUT_OF_RANGE);
  jt::ParamValues p = params(INDUSTRIAL);
  // Not zero, yet too short for an upper arm: the geometry check works with a threshold, not with
  // a comparison to exactly 0.
  p.params["geometry"]["z3"] = 1e-9;
  EXPECT_EQ(fresh.init(p), JNT_TRAFO_INCONSISTENT_GEOMETRY);
  // A failed `init` leaves the robot as unusable as before. Callers must not ignore its result and
  // continue.
  EXPECT_EQ(fresh.bwdTrafo(target, out, local, nullptr), jt::JNT_TRAFO_OUT_OF_RANGE);
}

// `validateCfg` can be stricter than `init` and can return other codes: z3 = 0 is out of range
// here but inconsistent geometry there.
struct ValidateCase {
  char const* label;
  void (*edit)(jt::ParamValues&);
  JntTrafoResult expected;
  char const* uri;   // expected diagnosis address, null: no diagnosis
  char const* text;  // expected text, null: not checked
};

class SixAxisValidateTest : public SixAxisTest, public ::testing::WithParamInterface<ValidateCase> {};

TEST_P(SixAxisValidateTest, Diagnoses) {
  ValidateCase const& c = GetParam();
  jt::ParamValues p = params(INDUSTRIAL);
  c.edit(p);
  Six t;
  motion::core::DiagCollector diag;
  EXPECT_EQ(t.validateCfg(p, diag), c.expected);
  auto const& all = diag.getAllDiag();
  if (c.uri == nullptr) {
    if (c.expected == jt::JNT_TRAFO_OK) {
      // The streamed text is only evaluated when the expectation fails, that is when the list is
      // not empty, so `front()` has an element to read.
      EXPECT_TRUE(all.empty()) << all.front().uri << " " << all.front().text;
    }
    // For a refused case without an address only the return code is checked; diagnoses that may
    // exist are not looked at.
    return;
  }
  // The expected diagnosis may stand anywhere in the list and others may accompany it, but all of
  // them must carry the same main code.
  bool found = false;
  for (auto const& d : all) {
    EXPECT_EQ(d.mainCode, 0x090F0052u);
    if (d.uri == c.uri && (c.text == nullptr || d.text == c.text)) {
      found = true;
    }
  }
  EXPECT_TRUE(found) << c.uri;
}

// The y5 and y6 pair shows the sign rule: 10 and -10 cancel and pass, 10 and 10 are refused with
// the address of y6. In the last case Rot6 gets index 3, which Rot1 already uses.
INSTANTIATE_TEST_SUITE_P(
    Table, SixAxisValidateTest,
    ::testing::Values(
        ValidateCase{"valid", [](jt::ParamValues&) {}, jt::JNT_TRAFO_OK, nullptr, nullptr},
        ValidateCase{"y5 = -y6",
                     [](jt::ParamValues& p) {
                       p.params["geometry"]["y5"] = 10.0;
                       p.params["geometry"]["y6"] = -10.0;
                     },
                     jt::JNT_TRAFO_OK, nullptr, nullptr},
        ValidateCase{"y5 = y6",
                     [](jt::ParamValues& p) {
                       p.params["geometry"]["y5"] = 10.0;
                       p.params["geometry"]["y6"] = 10.0;
                     },
                     JNT_TRAFO_INCONSISTENT_GEOMETRY, "/groups/geometry/y6",
                     "Parameter 'y6' expected to be equal to negative 'y5'!"},
        ValidateCase{"z3 zero", [](jt::ParamValues& p) { p.params["geometry"]["z3"] = 0.0; },
                     jt::JNT_TRAFO_OUT_OF_RANGE, "/groups/geometry/z3", nullptr},
        ValidateCase{"z1 zero", [](jt::ParamValues& p) { p.params["geometry"]["z1"] = 0.0; }, jt::JNT_TRAFO_OK,
                     nullptr, nullptr},
        ValidateCase{"negative z5", [](jt::ParamValues& p) { p.params["geometry"]["z5"] = -1.0; },
                     jt::JNT_TRAFO_OUT_OF_RANGE, "/groups/geometry/z5", nullptr},
        ValidateCase{"no wrist arm",
                     [](jt::ParamValues& p) {
                       p.params["geometry"]["x4"] = 0.0;
                       p.params["geometry"]["z4"] = 0.0;
                       p.params["geometry"]["z5"] = 0.0;
                     },
                     JNT_TRAFO_INCONSISTENT_GEOMETRY, "/groups/geometry/z4",
                     "One of the parameters 'z4', 'z5' and 'x4' must be different from zero!"},
        ValidateCase{"x1 integer", [](jt::ParamValues& p) { p.params["geometry"]["x1"] = std::int64_t{3}; },
                     jt::JNT_TRAFO_WRONG_TYPE, "/groups/geometry/x1",
                     "Expected parameter 'x1' as type double but found integer!"},
        ValidateCase{"ratio as string",
                     [](jt::ParamValues& p) { p.params["axes_coupling"]["cRot5Rot4Ratio2"] = std::string("2"); },
                     jt::JNT_TRAFO_WRONG_TYPE, "/groups/axes_coupling/cRot5Rot4Ratio2",
                     "Expected parameter 'cRot5Rot4Ratio2' as type integer but found string!"},
        ValidateCase{"unknown x3", [](jt::ParamValues& p) { p.params["geometry"]["x3"] = 1.0; },
                     jt::JNT_TRAFO_UNKNOWN_PARAM, "/groups/geometry/x3", nullptr},
        ValidateCase{"required y3 missing", [](jt::ParamValues& p) { p.params["geometry"].erase("y3"); },
                     jt::JNT_TRAFO_PARAM_MISSING, "/groups/geometry/y3", nullptr},
        ValidateCase{"Rot6 not assigned", [](jt::ParamValues& p) { p.axisAssignment.erase("Rot6"); },
                     jt::JNT_TRAFO_AXIS_NOT_ASSIGNED, nullptr, nullptr},
        ValidateCase{"two axes one index", [](jt::ParamValues& p) { p.axisAssignment["Rot6"] = IDX[0]; },
                     jt::JNT_TRAFO_AXIS_DOUBLE_ASSIGNED, nullptr, nullptr}),
    [](::testing::TestParamInfo<ValidateCase> const& i) {
      std::string s = i.param.label;
      for (char& ch : s) {
        if (!std::isalnum(static_cast<unsigned char>(ch))) {
          // The labels "y5 = -y6" and "y5 = y6" become names that differ by a single underscore.
          // Collapsing runs of underscores would make them equal, and duplicate test names are not
          // allowed.
          ch = '_';
        }
      }
      return s;
    });

}  // namespace
}  // namespace motion::robotics::joint_trafo
