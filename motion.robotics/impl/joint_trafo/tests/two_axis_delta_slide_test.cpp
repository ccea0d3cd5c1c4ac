/*
 * Checks the two-axis delta whose slides share one guide: two equal arms meet in a middle joint,
 * and a flange link of length l2 continues from there at the angle a1. Poses run forward and back,
 * with the slide positions expected from the backward solution chosen by hints in
 * CmdLocalData::values. The second slide must stay ahead of the first, and the flange below the
 * guide. Further tests cover input that is not a number, what init and validateCfg each refuse,
 * and which derived values survive a refused init.
 */
#include "motion/robotics/joint_trafo/two_axis_delta_slide.h"

#include <array>
#include <cfenv>
#include <cmath>
#include <cstdio>
#include <functional>
#include <random>
#include <string>

#include <gtest/gtest.h>

#include "motion/core/diag_collector.h"
#include "motion/robotics/joint_trafo/joint_trafo_helper.h"
#include "testing/fp_guard.h"
#include "trace_capture.h"

namespace motion::robotics::joint_trafo {
namespace {

using Slide = TwoAxisDeltaSlide;
using jt::JntTrafoResult;

// Pose indices of the two slides, not to be confused with the lengths l1 and l2 in params().
constexpr std::uint32_t L1 = 2;
constexpr std::uint32_t L2 = 6;

// No defaults here, because the tests differ mainly in these three values; a1 is in degrees.
jt::ParamValues params(double l1, double l2, double a1) {
  jt::ParamValues p;
  p.params["geometry"] = {{"l1", l1}, {"l2", l2}, {"a1", a1}};
  p.axisAssignment = {{"Lin1", L1}, {"Lin2", L2}};
  return p;
}

cmd::KinPose jointPose(double a, double b) {
  cmd::KinPose p;
  p.addAxes[L1] = a;
  p.addAxes[L2] = b;
  return p;
}

class DeltaSlideTest : public testing_support::FpCleanTest {};

TEST_F(DeltaSlideTest, Descriptions) {
  Slide t;
  EXPECT_STREQ(t.getID(), "Delta_TwoAxisSlide");
  EXPECT_EQ(t.getTrafoDescription().name, "Two-axis delta robot with both axes moving on the same guide");
  EXPECT_EQ(t.getTrafoDescription().image, "$DIDU/assets/joint_transformations/delta/2d_slide_delta.png");
  auto const& all = t.getParameterDescription();
  ASSERT_EQ(all.parameters.size(), 3u);
  EXPECT_EQ(all.parameters[2].name, "a1");
  EXPECT_EQ(all.parameters[2].unitObjType, motion::core::UNIT_OBJ_ROTATIONAL);
  // Only the first length is checked to carry the extra flag, the second must not have it.
  EXPECT_TRUE(all.parameters[0].extraFlag);
  EXPECT_FALSE(all.parameters[1].extraFlag);
  ASSERT_EQ(all.requiredAxes.size(), 2u);
  EXPECT_EQ(all.requiredAxes[0].name, "Lin1");
  EXPECT_EQ(all.requiredAxes[0].axisType, jt::AXIS_TYPE_LINEAR);
  EXPECT_EQ(all.requiredAxes[1].description, "The second linear axis");
  EXPECT_EQ(std::get<std::uint64_t>(t.getCapabilities().at(jt::JOINT_POSES_PER_CHAIN)), 3u);
}

TEST_F(DeltaSlideTest, ExtendedLinkPose) {
  Slide t;
  ASSERT_EQ(t.init(params(300, 100, 180)), jt::JNT_TRAFO_OK);
  // The slides need a real gap that also stays below 2 * l1 = 600, where the arms would lie flat
  // on the guide. Equal slides, slides in reverse order and a gap within 1e-10 of 600 are all
  // refused.
  EXPECT_FALSE(t.validateAxes(5, 5));
  EXPECT_FALSE(t.validateAxes(0, 600 - 1e-10));
  EXPECT_FALSE(t.validateAxes(10, 5));
  cmd::KinPose in = jointPose(-100, 100);
  // Values the forward solution has to ignore: it may use the joints of its input only, and the
  // expected position below contains nothing of them.
  in.pos = {7, 7, 7};
  in.ori = Eigen::Quaterniond(0, 1, 0, 0);
  cmd::KinPose cart;
  cart.ori = Eigen::Quaterniond(0, 1, 0, 0);
  jt::CmdLocalData local;
  ASSERT_EQ(t.fwdTrafo(in, cart, local), jt::JNT_TRAFO_OK);
  // The middle joint lies midway between the slides, at depth sqrt(300*300 - 100*100) = 282.84.
  // With a1 = 180 the link carries on in the direction of the first arm for 100 / 300 of its
  // length, which gives (33.33, -377.12).
  Eigen::Vector2d const c(0, -std::sqrt(80000.0));
  Eigen::Vector2d const expected = c + (c - Eigen::Vector2d(-100, 0)) / 3.0;
  EXPECT_NEAR(cart.pos.x(), expected.x(), 1e-9);
  EXPECT_NEAR(cart.pos.y(), expected.y(), 1e-9);
  EXPECT_EQ(cart.pos.z(), 0.0);
  // The orientation is written here: the marker set in cart must have been replaced by the
  // identity.
  EXPECT_EQ(cart.ori.coeffs(), Eigen::Quaterniond::Identity().coeffs());
  // Hints 2 and 3 off the true slides, so returning them unchanged would fail the check on 1e-9.
  local.values[L1] = -98;
  local.values[L2] = 103;
  cmd::KinPose back;
  ASSERT_EQ(t.bwdTrafo(cart, back, local, nullptr), jt::JNT_TRAFO_OK);
  EXPECT_NEAR(back.addAxes[L1], -100.0, 1e-9);
  EXPECT_NEAR(back.addAxes[L2], 100.0, 1e-9);
  // Equal hints are no configuration.
  local.values[L2] = -98;
  EXPECT_EQ(t.bwdTrafo(cart, back, local, nullptr), JNT_TRAFO_HINT_UNREACHABLE);
}

// Values that are not numbers never reach a comparison of the cycle's
// maths (which would raise the invalid flag, fatal in the cycle): each
// operation refuses them and writes nothing.
TEST_F(DeltaSlideTest, NotANumberIsRefusedWithoutAFlag) {
  Slide t;
  ASSERT_EQ(t.init(params(300, 100, 180)), jt::JNT_TRAFO_OK);
  double const nan = std::nan("");
  // The plain check of the slides, q2 - eps <= q1, raises the flag.
  std::feclearexcept(FE_ALL_EXCEPT);
  // volatile makes the comparison happen at run time; a compiler could otherwise work it out or
  // drop it, and no flag would be raised.
  volatile double q1 = nan;
  volatile double q2 = 100.0;
  volatile bool plain = q2 - 1e-10 <= q1;
  (void)plain;
  EXPECT_NE(std::fetestexcept(FE_INVALID), 0);
  // Removes the flag raised on purpose, so that it cannot be taken for one raised by the calls
  // below.
  std::feclearexcept(FE_ALL_EXCEPT);
  struct Case {
    char const* what;
    std::function<JntTrafoResult(cmd::KinPose&)> call;
    JntTrafoResult result;
  };
  jt::CmdLocalData local;
  // Valid hints, so that in the flange case the bad target is the only reason to refuse.
  local.values[L1] = -100;
  local.values[L2] = 100;
  // The forward calls answer a bad slide as unreachable, while a bad flange or start value is out
  // of range. In the hint case the meta hint makes the joint value of the target replace the valid
  // one in local, so the NaN has to arrive by that way.
  Case const cases[] = {
      {"forward, first slide", [&](cmd::KinPose& out) { jt::CmdLocalData l; return t.fwdTrafo(jointPose(nan, 100), out, l); },
       jt::JNT_TRAFO_TARGET_UNREACHABLE},
      {"forward, second slide", [&](cmd::KinPose& out) { jt::CmdLocalData l; return t.fwdTrafo(jointPose(-100, nan), out, l); },
       jt::JNT_TRAFO_TARGET_UNREACHABLE},
      {"backward, flange", [&](cmd::KinPose& out) {
         cmd::KinPose target;
         target.pos = {nan, -200, 0};
         return t.bwdTrafo(target, out, local, nullptr);
       }, jt::JNT_TRAFO_OUT_OF_RANGE},
      {"backward, hint", [&](cmd::KinPose& out) {
         cmd::KinPose target = jointPose(nan, 100);
         target.pos = {0, -300, 0};
         std::array<cmd::AxisInfo, 16> info{};
         info[L1] = cmd::AxisInfo::TRAFO_META_HINT;
         return t.bwdTrafo(target, out, local, info.data());
       }, JNT_TRAFO_HINT_UNREACHABLE},
      {"command start", [&](cmd::KinPose&) {
         std::array<double, 16> start{};
         start[L1] = nan;
         start[L2] = 100;
         jt::CmdLocalData l;
         return t.cmdInit(start.data(), {}, l);
       }, jt::JNT_TRAFO_OUT_OF_RANGE},
  };
  for (Case const& c : cases) {
    cmd::KinPose out;
    // The command start case does not touch this pose at all and passes the two marker checks
    // trivially; the other calls could write it.
    out.addAxes.fill(9.0);
    EXPECT_EQ(c.call(out), c.result) << c.what;
    EXPECT_EQ(out.addAxes[L1], 9.0) << c.what;
    EXPECT_EQ(out.addAxes[L2], 9.0) << c.what;
  }
}

TEST_F(DeltaSlideTest, RandomRoundTrip) {
  unsigned const seed = 862051u;
  std::printf("delta slide round trip seed %u\n", seed);
  std::mt19937 rng(seed);
  // The gap stays between 20 and 560, inside the allowed 0 to 600. Hints move by at most 2 each,
  // so even the smallest gap keeps 16 and their order never turns around.
  std::uniform_real_distribution<double> q(-500, 500), gap(20, 560), nudge(-2, 2);
  // Besides the straight link at 180 one angle on either side of it, so that a wrong sign of the
  // bend is noticed.
  for (double a1 : {180.0, 120.0, 250.0}) {
    Slide t;
    ASSERT_EQ(t.init(params(300, 100, a1)), jt::JNT_TRAFO_OK);
    int checked = 0;
    for (int n = 0; n < 1000 && checked < 200; ++n) {
      double const q1 = q(rng);
      double const q2 = q1 + gap(rng);
      cmd::KinPose cart;
      jt::CmdLocalData local;
      if (t.fwdTrafo(jointPose(q1, q2), cart, local) != jt::JNT_TRAFO_OK) {
        continue;
      }
      local.values[L1] = q1 + nudge(rng);
      local.values[L2] = q2 + nudge(rng);
      cmd::KinPose back;
      // May fail without failing the test, unlike in a mechanism with a single solution; the count
      // at the end keeps these skips from hiding a solution that refuses too much.
      if (t.bwdTrafo(cart, back, local, nullptr) != jt::JNT_TRAFO_OK) {
        continue;  // a hint on the other side of the flange than the slide
      }
      ++checked;
      ASSERT_NEAR(back.addAxes[L1], q1, 1e-8) << "a1 " << a1 << " seed " << seed;
      ASSERT_NEAR(back.addAxes[L2], q2, 1e-8) << "a1 " << a1 << " seed " << seed;
      // Two chains of three poses, one chain after the other.
      std::array<cmd::PoseT, 6> poses;
      ASSERT_EQ(t.getJointsFwd(jointPose(q1, q2), poses.data(), 2, 3), jt::JNT_TRAFO_OK);
      for (int c = 0; c < 2; ++c) {
        Eigen::Vector3d p = Eigen::Vector3d::Zero();
        Eigen::Quaterniond r = Eigen::Quaterniond::Identity();
        for (int e = 0; e < 3; ++e) {
          // Each offset is turned by the frame before it, so p has to be updated before r.
          p += r * poses[c * 3 + e].pos;
          r = r * poses[c * 3 + e].ori;
        }
        ASSERT_NEAR((p - cart.pos).norm(), 0.0, 1e-6) << "chain " << c << " a1 " << a1;
      }
    }
    // Counted for each angle separately, since one angle without results would vanish in a common
    // total.
    EXPECT_GT(checked, 100) << a1;
  }
}

TEST_F(DeltaSlideTest, ZeroFlangeLinkAndFailures) {
  joint_trafo_test::TraceCapture trace;
  Slide t;
  // Without a flange link the flange is the middle joint itself, which makes the slide positions
  // easy to work out by hand.
  ASSERT_EQ(t.init(params(300, 0, 0)), jt::JNT_TRAFO_OK);
  jt::CmdLocalData local;
  cmd::KinPose target;
  cmd::KinPose out;
  out.addAxes.fill(9.0);
  // Below the guide, but by less than the tolerance: a flange practically on the guide is refused
  // too.
  target.pos = {10, -1e-11, 0};
  EXPECT_EQ(t.bwdTrafo(target, out, local, nullptr), jt::JNT_TRAFO_TARGET_UNREACHABLE);
  EXPECT_TRUE(trace.contains("Flange is not on the negative side of the y-space: -1e-11"));
  // Exactly one arm length under the guide both slides would have to stand at 0, and a gap of zero
  // is not valid.
  target.pos = {0, -300, 0};
  EXPECT_EQ(t.bwdTrafo(target, out, local, nullptr), jt::JNT_TRAFO_TARGET_UNREACHABLE);
  for (double v : out.addAxes) {
    EXPECT_EQ(v, 9.0);
  }
  // The slides lie sqrt(300*300 - 200*200) = 223.6 to either side of x = 50, at -173.6 and 273.6.
  // No hints have been set up to here, so this case must be solved without them.
  target.pos = {50, -200, 0};
  ASSERT_EQ(t.bwdTrafo(target, out, local, nullptr), jt::JNT_TRAFO_OK);
  cmd::KinPose cart;
  ASSERT_EQ(t.fwdTrafo(out, cart, local), jt::JNT_TRAFO_OK);
  EXPECT_NEAR(cart.pos.x(), 50, 1e-9);
  EXPECT_NEAR(cart.pos.y(), -200, 1e-9);

  std::array<cmd::PoseT, 8> poses;
  // The array is large enough, yet the announced 4 poses per chain do not match the 3 that are
  // needed.
  EXPECT_EQ(t.getJointsFwd(jointPose(-100, 100), poses.data(), 2, 4), jt::JNT_TRAFO_POSE_ARRAY_INVALID);
  EXPECT_EQ(t.getJointsFwd(jointPose(100, -100), poses.data(), 2, 3), jt::JNT_TRAFO_TARGET_UNREACHABLE);
  std::array<double, 16> start{};
  EXPECT_EQ(t.cmdInit(start.data(), {}, local), jt::JNT_TRAFO_OUT_OF_RANGE);  // both slides at 0
  EXPECT_TRUE(trace.contains("Axes are not valid: 0, 0"));
  EXPECT_EQ(t.cmdInit(nullptr, {}, local), jt::JNT_TRAFO_PARAM_MISSING);

  // init accepts a set with only l1, while validateCfg reports the missing ones.
  jt::ParamValues sparse;
  sparse.params["geometry"]["l1"] = 300.0;
  sparse.axisAssignment = {{"Lin1", L1}, {"Lin2", L2}};
  Slide s;
  EXPECT_EQ(s.init(sparse), jt::JNT_TRAFO_OK);
  motion::core::DiagCollector diag;
  EXPECT_EQ(s.validateCfg(sparse, diag), jt::JNT_TRAFO_PARAM_MISSING);
  int notSet = 0;
  for (auto const& d : diag.getAllDiag()) {
    // Adds 1 for each matching entry. The sum of 2 shows that the check goes on after the first
    // missing parameter.
    notSet += d.text == "Parameter 'l2' not set!" || d.text == "Parameter 'a1' not set!";
  }
  EXPECT_EQ(notSet, 2);
  // The collector keeps its entries between calls, so it is emptied before the entries are counted
  // again.
  diag.clear();
  // An angle of 180 continues the arm, so 0 folds the link back over it. With both lengths at 300
  // the flange would then sit on the slide itself, whatever the slides do.
  EXPECT_EQ(s.validateCfg(params(300, 300, 0), diag), jt::JNT_TRAFO_OUT_OF_RANGE);
  ASSERT_EQ(diag.getAllDiag().size(), 1u);
  EXPECT_EQ(diag.getAllDiag()[0].uri, "/groups/geometry/l2");
  EXPECT_EQ(diag.getAllDiag()[0].text, "Parameter 'l2', expected to be different from 'l1' for 'a1' being zero!");
  diag.clear();
  EXPECT_EQ(s.validateCfg(params(300, 300, 400), diag), jt::JNT_TRAFO_OUT_OF_RANGE);  // a1 beyond 360 only
  // A length above the configuration's range is the check's to refuse;
  // init stops only one whose square would overflow.
  Slide longArms;
  EXPECT_EQ(longArms.init(params(2e9, 1e9, 180)), jt::JNT_TRAFO_OK);
  EXPECT_EQ(longArms.validateCfg(params(2e9, 1e9, 180), diag), jt::JNT_TRAFO_OUT_OF_RANGE);
  // The square of 1e160 would be 1e320, more than a double can hold.
  EXPECT_EQ(Slide().init(params(1e160, 100, 180)), jt::JNT_TRAFO_OUT_OF_RANGE);
  EXPECT_EQ(Slide().init(params(300, 1e160, 180)), jt::JNT_TRAFO_OUT_OF_RANGE);
  // Negative lengths: the configuration check refuses them all; init only
  // those the cycle cannot take.
  struct Length {
    double l1, l2, a1;
    JntTrafoResult init;
  };
  // A negative first length is not refused as such: -300 passes init at both angles, -1e-7 does
  // not. A negative second length of -100 is stopped as well.
  for (Length const& c : {Length{-300, 100, 180, jt::JNT_TRAFO_OK}, Length{-300, 100, 120, jt::JNT_TRAFO_OK},
                          Length{-1e-7, 100, 180, jt::JNT_TRAFO_OUT_OF_RANGE},
                          Length{300, -100, 120, jt::JNT_TRAFO_OUT_OF_RANGE}}) {
    Slide n;
    EXPECT_EQ(n.init(params(c.l1, c.l2, c.a1)), c.init) << c.l1 << " " << c.l2 << " " << c.a1;
    EXPECT_EQ(n.validateCfg(params(c.l1, c.l2, c.a1), diag), jt::JNT_TRAFO_OUT_OF_RANGE) << c.l1 << " " << c.l2;
    // The loop below is for accepted sets only.
    if (c.init != jt::JNT_TRAFO_OK) continue;
    // A negative first link reaches no pose, and the cycle's maths stays clean.
    for (double q1 : {-200.0, 0.0, 150.0}) {
      cmd::KinPose cart;
      jt::CmdLocalData none;
      EXPECT_NE(n.fwdTrafo(jointPose(q1, q1 + 100), cart, none), jt::JNT_TRAFO_OK) << q1;
      cmd::KinPose back;
      none.values[L1] = q1;
      none.values[L2] = q1 + 100;
      // Midway between the slides and well below the guide, so that neither the hints nor the side
      // of the flange explains the refusal.
      target.pos = {q1 + 50, -200, 0};
      EXPECT_NE(n.bwdTrafo(target, back, none, nullptr), jt::JNT_TRAFO_OK) << q1;
    }
  }
  // The combination the backward solution cannot divide by is refused by init as well.
  Slide degenerate;
  EXPECT_EQ(degenerate.init(params(300, 300, 0)), jt::JNT_TRAFO_OUT_OF_RANGE);
  target.pos = {0, -400, 0};
  EXPECT_EQ(degenerate.bwdTrafo(target, out, local, nullptr), jt::JNT_TRAFO_OUT_OF_RANGE);
}

TEST_F(DeltaSlideTest, CommandStartCopiesTheStartJoints) {
  Slide t;
  ASSERT_EQ(t.init(params(300, 100, 180)), jt::JNT_TRAFO_OK);
  jt::CmdLocalData local;
  double start[cmd::KIN_POSE_ADD_AXES];
  // Every entry gets its own value, 0.5, 1.5 and so on, so a copy that is shifted or limited to
  // the two slides is noticed.
  for (std::size_t i = 0; i < cmd::KIN_POSE_ADD_AXES; ++i) start[i] = static_cast<double>(i) + 0.5;
  start[L1] = -100;
  start[L2] = 100;
  EXPECT_EQ(t.cmdInit(start, {}, local), jt::JNT_TRAFO_OK);
  for (std::size_t i = 0; i < cmd::KIN_POSE_ADD_AXES; ++i) EXPECT_EQ(local.values[i], start[i]) << i;
  // The start values may be the local data itself.
  EXPECT_EQ(t.cmdInit(local.values.data(), {}, local), jt::JNT_TRAFO_OK);
  // Copying the array onto itself must not clear or shift it.
  for (std::size_t i = 0; i < cmd::KIN_POSE_ADD_AXES; ++i) EXPECT_EQ(local.values[i], start[i]) << i;
}

// A refused parameter set leaves the values derived from the set before;
// only a length or angle that is not finite makes the transformation
// unusable, since the cycle compares with it.
TEST_F(DeltaSlideTest, ARefusedParameterSetKeepsTheDerivedValuesBefore) {
  Slide t;
  ASSERT_EQ(t.init(params(300, 100, 180)), jt::JNT_TRAFO_OK);
  jt::CmdLocalData local;
  cmd::KinPose before;
  ASSERT_EQ(t.fwdTrafo(jointPose(-100, 100), before, local), jt::JNT_TRAFO_OK);
  // The lengths stay the same and only the type of a1 is wrong, so init fails while reading and
  // derives nothing new.
  jt::ParamValues mistyped = params(300, 100, 180);
  mistyped.params["geometry"]["a1"] = std::string("half a turn");
  EXPECT_EQ(t.init(mistyped), jt::JNT_TRAFO_WRONG_TYPE);
  cmd::KinPose after;
  ASSERT_EQ(t.fwdTrafo(jointPose(-100, 100), after, local), jt::JNT_TRAFO_OK);
  // Compared exactly: the same derived values and the same joints must give the same bits.
  EXPECT_EQ(after.pos, before.pos);

  // Never derived: the zeroed values reach no pose.
  jt::ParamValues noAxis = params(300, 100, 180);
  noAxis.axisAssignment.erase("Lin2");
  Slide fresh;
  EXPECT_EQ(fresh.init(noAxis), jt::JNT_TRAFO_AXIS_NOT_ASSIGNED);
  // Unreachable and not out of range: nothing that is not finite was read, the values have simply
  // never been derived.
  EXPECT_EQ(fresh.fwdTrafo(jointPose(-100, 100), after, local), jt::JNT_TRAFO_TARGET_UNREACHABLE);

  // Lacks the axis and has a NaN length. init reports the axis, but the length must still make t
  // unusable although t worked until now.
  jt::ParamValues notANumber = noAxis;
  notANumber.params["geometry"]["l1"] = std::nan("");
  EXPECT_EQ(t.init(notANumber), jt::JNT_TRAFO_AXIS_NOT_ASSIGNED);
  EXPECT_EQ(t.fwdTrafo(jointPose(-100, 100), after, local), jt::JNT_TRAFO_OUT_OF_RANGE);
}

}  // namespace
}  // namespace motion::robotics::joint_trafo
