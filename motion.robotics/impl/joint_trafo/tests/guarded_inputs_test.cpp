// Inputs the transformations refuse although a plain reading of their
// formulas would take them. Each row shows first what the plain formula
// does with the input (a floating-point flag in the cycle, or the joints of
// another pose reported as success) and then that the transformation
// refuses it without raising a flag.

#include <cfenv>
#include <cmath>
#include <functional>
#include <limits>
#include <string>

#include <Eigen/Geometry>
#include <gtest/gtest.h>

#include "motion/core/modulo/modulo.h"
#include "motion/core/orientation/axis_angle.h"
#include "motion/core/orientation/euler_angle.h"
#include "motion/core/orientation/orientation.h"
#include "motion/robotics/joint_trafo/joint_trafo_helper.h"
#include "motion/robotics/joint_trafo/mounted_orientation_1d.h"
#include "motion/robotics/joint_trafo/mounted_orientation_2d.h"
#include "motion/robotics/joint_trafo/six_axis_robot_spherical_wrist.h"
#include "motion/robotics/joint_trafo/three_axis_delta_revolute_joints.h"
#include "motion/robotics/joint_trafo/three_axis_flex_stamper.h"
#include "motion/robotics/joint_trafo/two_axis_delta_revolute_joints.h"
#include "motion/robotics/joint_trafo/two_axis_delta_slide.h"
#include "testing/fp_guard.h"

namespace motion::robotics::joint_trafo {
namespace {

namespace jt = motion::core::joint_trafo;
namespace ori = motion::core::orientation;
using Six = SixAxisRobotSphericalWrist;

constexpr double INF = std::numeric_limits<double>::infinity();
// A quiet NaN passes through plain arithmetic without a flag, but an ordered comparison such as <
// with it raises FE_INVALID.
constexpr double NAN_VALUE = std::numeric_limits<double>::quiet_NaN();

// The flags a computation raised; the flags are cleared before and after.
int flagsOf(const std::function<void()>& f) {
  // Floating-point flags are sticky: once raised they stay until cleared, so a leftover from
  // earlier code would be counted as raised by f.
  std::feclearexcept(FE_ALL_EXCEPT);
  f();
  const int raised = std::fetestexcept(testing_support::kFatalFpFlags);
  // The fault was provoked on purpose, so it must not stay set for the code that runs next.
  std::feclearexcept(FE_ALL_EXCEPT);
  return raised;
}

// Rot1 sits at index 3, not 0, so the joint and its reference are read and written at slot 3. Only
// x1 is given; the rows that pass 0.0 expect init to accept that.
jt::ParamValues oneDimensional(double x1) {
  jt::ParamValues p;
  p.params["geometry"]["x1"] = x1;
  p.axisAssignment["Rot1"] = 3;
  return p;
}

// Only z3 varies: the rows use 500 for an arm that init accepts and 0 for one it refuses. Rot1 to
// Rot6 take the slots 0 to 5.
jt::ParamValues sixAxis(double z3) {
  jt::ParamValues p;
  auto& g = p.params["geometry"];
  for (const char* n : {"x2", "x4", "y2", "y3", "y4", "z2", "z5", "z6"}) g[n] = 0.0;
  g["z1"] = 400.0;
  g["z3"] = z3;
  g["z4"] = 400.0;
  g["z7"] = 100.0;
  const char* axes[] = {"Rot1", "Rot2", "Rot3", "Rot4", "Rot5", "Rot6"};
  for (std::uint32_t i = 0; i < 6; ++i) p.axisAssignment[axes[i]] = i;
  return p;
}

// l2 is the upper arm and the only length that varies, so a refusal for l2 = 0 is not caused by
// the other values.
jt::ParamValues delta(double l2) {
  jt::ParamValues p;
  auto& g = p.params["geometry"];
  g["l1"] = 200.0;
  g["l2"] = l2;
  g["l3"] = 800.0;
  g["l4"] = 50.0;
  p.axisAssignment = {{"Rot1", 0}, {"Rot2", 1}, {"Rot3", 2}};
  return p;
}

jt::ParamValues slide(double l1, double l2, double a1) {
  jt::ParamValues p;
  auto& g = p.params["geometry"];
  g["l1"] = l1;
  g["l2"] = l2;
  g["a1"] = a1;
  p.axisAssignment = {{"Lin1", 0}, {"Lin2", 1}};
  return p;
}

// Has the same lengths as delta(), but only two axes.
jt::ParamValues planarDelta(double l2) {
  jt::ParamValues p;
  auto& g = p.params["geometry"];
  g["l1"] = 200.0;
  g["l2"] = l2;
  g["l3"] = 800.0;
  g["l4"] = 50.0;
  p.axisAssignment = {{"Rot1", 0}, {"Rot2", 1}};
  return p;
}

// Puts l3 in third place among otherwise fixed lengths; the quotients the row checks divide l2 =
// 500 and l8 = 60 by it.
jt::ParamValues stamper(double l3) {
  jt::ParamValues p;
  auto& g = p.params["geometry"];
  const double l[8] = {300, 500, l3, 400, 150, 100, 250, 60};
  const char* names[8] = {"l1", "l2", "l3", "l4", "l5", "l6", "l7", "l8"};
  for (int i = 0; i < 8; ++i) g[names[i]] = l[i];
  p.axisAssignment = {{"Rot1", 0}, {"Rot2", 1}, {"Rot3", 2}};
  return p;
}

// Both functions must return true for a row to pass. A row whose plain formula stopped faulting
// fails too, because it would no longer show why the refusal is needed.
struct Row {
  const char* what;
  // The plain formula on the input: true when it faults (a flag raised, or
  // a result that answers another pose).
  std::function<bool()> plainFaults;
  // The transformation on the same input: true when it refuses it.
  std::function<bool()> refused;
};

class GuardedInputsTest : public testing_support::FpCleanTest {};

TEST_F(GuardedInputsTest, EachRefusedInputFaultsUnderThePlainFormula) {
  const Row rows[] = {
      {"an offset that is infinite",
       [] {
         // p + R * t1 with R the identity.
         return flagsOf([] {
                  // Even with the identity, the product multiplies the infinite x by the zero
                  // vector part of the quaternion, and 0 * infinity is an invalid operation. The
                  // volatile store keeps the unused result from being optimised away.
                  volatile double x = (Eigen::Quaterniond::Identity() * Eigen::Vector3d(INF, 0, 0)).y();
                  (void)x;
                }) != 0;
       },
       [] {
         MountedOrientation1D t(MountedOrientation1D::Z);
         return t.init(oneDimensional(INF)) == jt::JNT_TRAFO_OUT_OF_RANGE;
       }},
      {"a joint value that is infinite",
       [] {
         return flagsOf([] {
                  // Scaling leaves the value infinite, and the sine of infinity is a domain error:
                  // the result is NaN and FE_INVALID is raised.
                  volatile double s = std::sin(0.5 * INF * DEG_TO_RAD);
                  (void)s;
                }) != 0;
       },
       [] {
         Six t;
         // The geometry must be accepted first, otherwise the refusal below could come from the
         // failed init instead of the joint value.
         if (t.init(sixAxis(500)) != jt::JNT_TRAFO_OK) return false;
         cmd::KinPose in;
         // Slot 4 is Rot5 in the assignment made by sixAxis().
         in.addAxes[4] = INF;
         cmd::KinPose out;
         jt::CmdLocalData local;
         return t.fwdTrafo(in, out, local) == jt::JNT_TRAFO_OUT_OF_RANGE;
       }},
      {"a six-axis arm without z3",
       [] {
         // cos(alpha) = (z3^2 + D^2 - L2^2) / (2 z3 sqrt(D^2))
         return flagsOf([] {
                  volatile double z3 = 0.0;
                  // The numerator is 0 + 1e5 - 1.6e5 = -6e4 and the divisor is 0, so this is a
                  // division by zero and not 0 / 0.
                  volatile double c = (z3 * z3 + 1e5 - 1.6e5) / (2.0 * z3 * std::sqrt(1e5));
                  (void)c;
                }) != 0;
       },
       [] {
         Six t;
         // Two things are checked: init names the geometry as inconsistent, and the object still
         // refuses a backward call afterwards, so a caller that ignored the first code gets no
         // joints.
         if (t.init(sixAxis(0.0)) != JNT_TRAFO_INCONSISTENT_GEOMETRY) return false;
         cmd::KinPose target;
         target.pos = {0, 0, 1000};
         cmd::KinPose out;
         jt::CmdLocalData local;
         return t.bwdTrafo(target, out, local, nullptr) == jt::JNT_TRAFO_OUT_OF_RANGE;
       }},
      {"a delta arm without upper arm",
       [] {
         // c = (l2^2 + D^2 - m) / (2 l2 D)
         return flagsOf([] {
                  volatile double l2 = 0.0;
                  // Here D^2 is 4e5, so D is about 632, and the numerator is -2.4e5 over a divisor
                  // of 0.
                  volatile double c = (l2 * l2 + 4e5 - 6.4e5) / (2.0 * l2 * 632.0);
                  (void)c;
                }) != 0;
       },
       [] {
         ThreeAxisDeltaRevoluteJoints t;
         return t.init(delta(0.0)) == jt::JNT_TRAFO_OUT_OF_RANGE;
       }},
      {"a target orientation that is not a number (one axis)",
       [] {
         return flagsOf([] {
                  ori::AxisAngle aa;
                  (void)aa.initFromQuaternion(Eigen::Quaterniond(NAN_VALUE, 0.1, 0, 0));
                }) != 0;
       },
       [] {
         MountedOrientation1D t(MountedOrientation1D::Z);
         if (t.init(oneDimensional(0.0)) != jt::JNT_TRAFO_OK) return false;
         cmd::KinPose target;
         // Eigen's four-value constructor takes w first, so the NaN is the scalar part and 0.1 is
         // x.
         target.ori = Eigen::Quaterniond(NAN_VALUE, 0.1, 0, 0);
         cmd::KinPose out;
         jt::CmdLocalData local;
         return t.bwdTrafo(target, out, local, nullptr) == jt::JNT_TRAFO_OUT_OF_RANGE;
       }},
      {"a one-axis reference that is not a number",
       [] {
         // The shortest way from the reference compares a NaN.
         return flagsOf([] {
                  volatile double j = motion::core::modulo::Modulo::calcShortestWay(NAN_VALUE, 20.0 + 1e-6, 360.0);
                  (void)j;
                }) != 0;
       },
       [] {
         MountedOrientation1D t(MountedOrientation1D::Z);
         if (t.init(oneDimensional(0.0)) != jt::JNT_TRAFO_OK) return false;
         cmd::KinPose target;
         cmd::KinPose out;
         // A marker in Rot1's slot: the refused call must return the code and also leave the
         // previous joint value as it was.
         out.addAxes[3] = 7.0;
         jt::CmdLocalData local;
         // The reference for Rot1 is read from the same index as its axis value, so the NaN has to
         // go into slot 3.
         local.values[3] = NAN_VALUE;
         return t.bwdTrafo(target, out, local, nullptr) == jt::JNT_TRAFO_OUT_OF_RANGE && out.addAxes[3] == 7.0;
       }},
      {"a six-axis target quaternion longer than one",
       [] {
         // The orientation refuses it and stays the identity: the joints
         // solved would be those of the identity, reported as success.
         ori::Orientation o;
         // The length is sqrt(1.01), about 1.005. Normalised, it turns by 2 * atan(0.1), about 0.2
         // rad, so an orientation left at the identity is clearly more than 0.1 away from it.
         const Eigen::Quaterniond q(1.0, 0.1, 0.0, 0.0);
         return o.initFromQuaternion(q) != jt::JNT_TRAFO_OK &&
                o.getQuaternion().angularDistance(q.normalized()) > 0.1;
       },
       [] {
         Six t;
         if (t.init(sixAxis(500)) != jt::JNT_TRAFO_OK) return false;
         cmd::KinPose target;
         target.pos = {300, 0, 900};
         target.ori = Eigen::Quaterniond(1.0, 0.1, 0.0, 0.0);
         cmd::KinPose out;
         jt::CmdLocalData local;
         // The six-axis arm answers a quaternion of the wrong length with TARGET_UNREACHABLE,
         // while the two-axis orientation further down answers with OUT_OF_RANGE. The codes differ
         // per transformation, and callers see the difference.
         return t.bwdTrafo(target, out, local, nullptr) == jt::JNT_TRAFO_TARGET_UNREACHABLE;
       }},
      {"a six-axis target quaternion shorter than one",
       [] {
         // The orientation takes it as it stands; the matrix the wrist
         // centre and the wrist angles are solved with is then no rotation,
         // so the joints answer another pose.
         ori::Orientation o;
         const Eigen::Quaterniond q(0.6, 0.0, 0.0, 0.2);
         // If the orientation refused this quaternion there would be no wrong pose to guard
         // against, so the row counts as not faulting.
         if (o.initFromQuaternion(q) != jt::JNT_TRAFO_OK) return false;
         const Eigen::Matrix3d r = o.getQuaternion().toRotationMatrix();
         // With w = 0.6 and z = 0.2 the first row of the matrix is (0.92, -0.24, 0). Its squared
         // length is 0.904 where a rotation has 1, far outside the tolerance of 1e-6.
         return !(r * r.transpose()).isIdentity(1e-6);
       },
       [] {
         Six t;
         if (t.init(sixAxis(500)) != jt::JNT_TRAFO_OK) return false;
         cmd::KinPose target;
         target.pos = {300, 0, 900};
         target.ori = Eigen::Quaterniond(0.6, 0.0, 0.0, 0.2);
         cmd::KinPose out;
         // Marker in Rot1's slot, compared after the refusal to show that no joint was written.
         out.addAxes[0] = 7.0;
         jt::CmdLocalData local;
         return t.bwdTrafo(target, out, local, nullptr) == jt::JNT_TRAFO_TARGET_UNREACHABLE && out.addAxes[0] == 7.0;
       }},
      {"a two-axis target quaternion longer than one",
       [] {
         ori::Orientation o;
         // Longer than one by the same amount as in the six-axis row, but about y: normalised it
         // turns by about 11.4 degrees, which the angles below do not show.
         const Eigen::Quaterniond q(1.0, 0.0, 0.1, 0.0);
         if (o.initFromQuaternion(q) == jt::JNT_TRAFO_OK) return false;
         const Eigen::Vector3d a =
             ori::EulerAngles::fromOrientation(ori::EulerConvention::ZYX_E, o).getAngles();
         return a.norm() < 1e-12;  // the angles of the identity, not of the target
       },
       [] {
         MountedOrientation2D t(MountedOrientation2D::XY);
         jt::ParamValues p;
         // No geometry is given; init is expected to accept the axis assignment alone, so the
         // refusal comes from the target.
         p.axisAssignment = {{"Rot1", 0}, {"Rot2", 1}};
         if (t.init(p) != jt::JNT_TRAFO_OK) return false;
         cmd::KinPose target;
         target.ori = Eigen::Quaterniond(1.0, 0.0, 0.1, 0.0);
         cmd::KinPose out;
         jt::CmdLocalData local;
         return t.bwdTrafo(target, out, local, nullptr) == jt::JNT_TRAFO_OUT_OF_RANGE;
       }},
      {"a planar delta arm without upper arm",
       [] {
         // c = (l2^2 + D^2 - l3^2) / (2 l2 D), solved for each arm backwards.
         return flagsOf([] {
                  volatile double l2 = 0.0;
                  volatile double c = (l2 * l2 + 4e5 - 6.4e5) / (2.0 * l2 * 632.0);
                  (void)c;
                }) != 0;
       },
       [] {
         TwoAxisDeltaRevoluteJoints t;
         // As with the six-axis arm, the failed init must also hold for the backward call that
         // follows.
         if (t.init(planarDelta(0.0)) != jt::JNT_TRAFO_OUT_OF_RANGE) return false;
         cmd::KinPose target;
         target.pos = {0, 0, -600};
         cmd::KinPose out;
         jt::CmdLocalData local;
         return t.bwdTrafo(target, out, local, nullptr) == jt::JNT_TRAFO_OUT_OF_RANGE;
       }},
      {"a flex stamper whose arm joint distance l3 is zero",
       [] {
         // l2 / l3 and l8 / l3, derived by init.
         return flagsOf([] {
                  volatile double l3 = 0.0;
                  // 500 is the l2 that stamper() sets; over a zero l3 it gives infinity and the
                  // division flag.
                  volatile double ratio = 500.0 / l3;
                  (void)ratio;
                }) != 0;
       },
       [] {
         ThreeAxisFlexStamper t;
         // Here the forward direction is tried after the failed init, because it must not work
         // with quotients that were never validly derived.
         if (t.init(stamper(0.0)) != jt::JNT_TRAFO_OUT_OF_RANGE) return false;
         cmd::KinPose joints;
         cmd::KinPose out;
         jt::CmdLocalData local;
         return t.fwdTrafo(joints, out, local) == jt::JNT_TRAFO_OUT_OF_RANGE;
       }},
      {"a slide delta whose first link is zero",
       [] {
         // l2 / l1, derived by init and used by every forward step.
         return flagsOf([] {
                  volatile double l1 = 0.0;
                  volatile double ratio = 100.0 / l1;
                  (void)ratio;
                }) != 0;
       },
       [] { return TwoAxisDeltaSlide().init(slide(0.0, 100.0, 180.0)) == jt::JNT_TRAFO_OUT_OF_RANGE; }},
      {"a slide delta with a1 zero and l1 equal to l2",
       [] {
         // d = 0: p = (l2^2 + d^2 - l1^2) / (2 l2 d) * l2, used by every backward step.
         return flagsOf([] {
                  volatile double l = 300.0;
                  // cos(0) is 1, so the root is taken of 90000 + 90000 - 180000 = 0 and d is
                  // exactly 0.
                  volatile double d = std::sqrt(l * l + l * l - 2.0 * l * l * std::cos(0.0));
                  // The numerator is 90000 + 0 - 90000 = 0 as well, so this is 0 / 0: an invalid
                  // operation giving NaN, not a division by zero giving infinity.
                  volatile double p = (l * l + d * d - l * l) / (2.0 * l * d) * l;
                  (void)p;
                }) != 0;
       },
       [] { return TwoAxisDeltaSlide().init(slide(300.0, 300.0, 0.0)) == jt::JNT_TRAFO_OUT_OF_RANGE; }},
      {"a slide delta whose flange link is negative",
       [] {
         // The plain solution with l2 = -100: the flange that the slides
         // (-100, 100) reach is not found again from those slides as hints.
         const double l1 = 300.0, l2 = -100.0, a = 120.0 * M_PI / 180.0;
         const double cosA = std::cos(a), sinMinusA = std::sin(-a);
         // With cosA = -0.5 this gives 90000 + 10000 - 30000 = 70000, so d is about 264.6. For a
         // positive l2 of 100 the last term would be added instead.
         const double dSq = l1 * l1 + l2 * l2 - 2.0 * l1 * l2 * cosA, d = std::sqrt(dSq);
         // The foot of the perpendicular along the line from the flange to the first slide, about
         // -18.9.
         const double p = (l2 * l2 + dSq - l1 * l1) / (2.0 * l2 * d) * l2;
         const double s = 0.5 * (l1 + l2 + d);
         // Two of the factors, s - l1 and s - d, are negative and cancel, so the root stays real
         // and raises no flag. h is about 98.2 and always positive; it does not carry the sign of
         // l2.
         const double h = 2.0 * std::sqrt(s * (s - l1) * (s - l2) * (s - d)) / d;
         const double q1 = -100.0, q2 = 100.0;
         // The slides are 200 apart, so the two links of 300 meet midway at (0, -282.8), below the
         // rail.
         const Eigen::Vector2d c(0.5 * (q1 + q2), -std::sqrt(l1 * l1 - 0.25 * (q2 - q1) * (q2 - q1)));
         const Eigen::Vector2d v = (l2 / l1) * Eigen::Vector2d(q1 - c.x(), -c.y());
         // Forward step: the vector from the joint to the first slide is scaled by l2 / l1 = -1/3
         // and turned by -a, which puts the flange at about (-98.3, -264.6).
         const Eigen::Vector2d f(c.x() + v.x() * cosA - v.y() * sinMinusA, c.y() + v.x() * sinMinusA + v.y() * cosA);
         // From here on the slides are solved back from the flange. The first slide lies at
         // distance d from it, so it can be at f.x plus or minus this root, about 1.7.
         const double root = std::sqrt(dSq - f.y() * f.y());
         const double sign = f.x() < q1 ? 1.0 : -1.0;  // the hints' side; one candidate
         // The flange is right of q1, so the sign is -1 and c1 comes out at -100: the first slide
         // is found correctly, and the error arises only in the next step.
         const double c1 = f.x() + sign * root;
         const Eigen::Vector2d u = (Eigen::Vector2d(c1, 0.0) - f).normalized();
         // The positive h steps to the side that fits a positive l2. The joint lands at about
         // (-196.4, -284.1) instead of (0, -282.8).
         const Eigen::Vector2d cc = f + p * u + h * Eigen::Vector2d(-u.y(), u.x());
         // A joint must lie below the rail and to the right of the first slide. Here -196.4 is
         // left of -100, so the only candidate is rejected.
         const bool accepted = cc.y() < -1e-10 && cc.x() > c1 + 1e-10;
         // The second slide mirrors the first about the joint, hence c1 + 2 * (cc.x - c1). The row
         // counts as faulting when no solution is accepted or when the slides differ from the
         // hints by more than 1e-6.
         return !accepted || std::hypot(c1 - q1, c1 + 2.0 * (cc.x() - c1) - q2) > 1e-6;
       },
       [] { return TwoAxisDeltaSlide().init(slide(300.0, -100.0, 120.0)) == jt::JNT_TRAFO_OUT_OF_RANGE; }},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    EXPECT_TRUE(r.plainFaults());
    // Not every plain formula runs inside flagsOf, so flags it may have left are cleared here;
    // what the last check finds then belongs to the transformation alone.
    std::feclearexcept(FE_ALL_EXCEPT);
    EXPECT_TRUE(r.refused());
    // Returning the right code is not enough: the input must be refused before any arithmetic that
    // raises a flag.
    EXPECT_EQ(std::fetestexcept(testing_support::kFatalFpFlags), 0);
  }
}

}  // namespace
}  // namespace motion::robotics::joint_trafo
