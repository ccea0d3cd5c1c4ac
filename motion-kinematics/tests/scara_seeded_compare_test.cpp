// The SCARA's backward transformation against the method written out here
// step by step: seeded poses over the whole reach of every
// axis set-up, both elbow configurations, references of any number of turns,
// stretched and folded arms, the edge of the reach and poses beyond it, hints
// and values that are not finite. Result codes must be the same and every
// value written the same within 1e-12, and no floating-point flag may be raised.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "fe_guard.h"
#include "motion/core/joint_trafo/scara.h"
#include "motion/core/modulo/modulo.h"

namespace motion::core::joint_trafo {
namespace {

using motion::core::modulo::Modulo;
using motion::kinematics::test::FeGuardTest;

constexpr double NAN_D = std::numeric_limits<double>::quiet_NaN();
constexpr double INF_D = std::numeric_limits<double>::infinity();
constexpr double DEG = 0.017453292519943295;
constexpr double RAD = 57.29577951308232;

struct ArmSetup {
  const char* name;
  Scara::Variant variant;
  double l1, l2, l3, l4, l5, c;
  bool rot3, lin1;
  std::uint32_t idx[4];  // Rot1, Rot2, Rot3, Lin1
};

const ArmSetup kSetups[] = {
    {"flange coupled", Scara::LINEAR_AXIS_FLANGE, 0.4, 0.3, 0.5, 0.1, -0.05, 0.01, true, true, {0, 1, 2, 3}},
    {"flange no Rot3", Scara::LINEAR_AXIS_FLANGE, 0.3, 0.25, 0.2, 0.0, 0.0, 0.0, false, true, {3, 0, 9, 1}},
    {"flange no Lin1", Scara::LINEAR_AXIS_FLANGE, 0.25, 0.3, 0.0, 0.1, 0.2, 0.0, true, false, {5, 4, 6, 0}},
    {"flange arms only", Scara::LINEAR_AXIS_FLANGE, 1.0, 1.0, 0.0, 0.0, 0.0, 0.0, false, false, {0, 1, 2, 3}},
    {"nearly equal arms", Scara::LINEAR_AXIS_FLANGE, 0.3, 0.3 + 1e-8, 0.0, 0.0, 0.0, 0.0, true, true, {0, 1, 2, 3}},
    {"base", Scara::LINEAR_AXIS_BASE, 350.0, 200.0, 100.0, -20.0, 5.0, 0.0, true, true, {2, 3, 0, 1}},
};

// The method as it was: both configurations examined through the library's
// shortest way, the elbow side by the sine of the reference.
JntTrafoResult oldBwd(ArmSetup const& g, cmd::KinPose const& cart, cmd::KinPose& joints, CmdLocalData& local,
                      cmd::AxisInfo const* info) {
  const std::uint32_t i1 = g.idx[0], i2 = g.idx[1], i3 = g.idx[2], il = g.idx[3];
  auto ok = [](double v) { return std::isfinite(v); };
  const double x = cart.pos.x();
  const double y = cart.pos.y();
  // The guards as the transformation has them: reach first, then the rest.
  if (std::isnan(x) || std::isnan(y)) return JNT_TRAFO_OUT_OF_RANGE;
  const double far = 2.0 * (std::fabs(g.l1) + std::fabs(g.l2));
  if (std::fabs(x) > far || std::fabs(y) > far) return JNT_TRAFO_TARGET_UNREACHABLE;
  double c = (((x * x + y * y) - g.l1 * g.l1) - g.l2 * g.l2) / (2.0 * g.l1 * g.l2);
  if (!(c >= -1.0 && c <= 1.0)) {
    if (c > 1.0 + 1e-10 || c < -(1.0 + 1e-10)) return JNT_TRAFO_TARGET_UNREACHABLE;
    c = c > 0.0 ? 1.0 : -1.0;
  }
  const double z = g.lin1 ? cart.pos.z() : 0.0;
  if (!ok(z)) return JNT_TRAFO_OUT_OF_RANGE;
  const Eigen::Quaterniond& q = cart.ori;
  if (g.rot3 && !(std::isfinite(q.x()) && std::isfinite(q.y()) && std::isfinite(q.z()) && std::isfinite(q.w())))
    return JNT_TRAFO_OUT_OF_RANGE;
  auto reference = [&](std::uint32_t idx) {
    if (info != nullptr && info[idx] == cmd::AxisInfo::TRAFO_META_HINT) return cart.addAxes[idx];
    return local.values[idx];
  };
  const double r1 = reference(i1);
  const double r2 = reference(i2);
  const double r3 = g.rot3 ? reference(i3) : 0.0;
  if (!ok(r1) || !ok(r2) || !ok(r3)) return JNT_TRAFO_OUT_OF_RANGE;
  const double theta = std::acos(c);
  const double beta = std::atan2(g.l2 * std::sin(theta), g.l1 + c * g.l2);
  const double gamma = std::atan2(y, x);
  double phi = 0.0;
  if (g.rot3) {
    double n = q.vec().norm();
    if (n < 2.220446049250313e-16) {
      const double scale = std::max({std::fabs(q.x()), std::fabs(q.y()), std::fabs(q.z())});
      n = scale == 0.0 ? 0.0 : scale * std::sqrt((q.vec() / scale).squaredNorm());
    }
    if (n != 0.0) {
      const double angle = 2.0 * std::atan2(n, std::fabs(q.w()));
      if (q.w() < 0.0) n = -n;
      phi = angle * (q.z() / n);
    }
  }
  const double zLin = ((z - g.l3) - g.l4) - g.l5;
  const double s = std::sin(r2 * DEG);
  auto toRef = [](double deg, double value) { return Modulo::calcShortestWay(deg, value + 1e-6, 360.0) - 1e-6; };
  bool taken = false;
  double best = 0.0, b1 = 0.0, b2 = 0.0, b3 = 0.0;
  for (double k : {-1.0, 1.0}) {
    if ((k < 0.0 && s > 1e-5) || (k > 0.0 && s < -1e-5)) continue;
    const double q1 = (gamma - k * beta) * RAD;
    const double q2 = (k * theta) * RAD;
    const double q3 = g.rot3 ? (phi * RAD - q1) - q2 : 0.0;
    const double q1r = toRef(r1, q1);
    const double q2r = toRef(r2, q2);
    const double q3r = toRef(r3, q3);
    const double d = std::sqrt(((q2r - r2) * (q2r - r2) + (q1r - r1) * (q1r - r1)) + (q3r - r3) * (q3r - r3));
    if (!taken || d + 1e-6 < best) {
      taken = true;
      best = d;
      b1 = q1r;
      b2 = q2r;
      b3 = q3r;
    }
  }
  joints.addAxes[i1] = b1;
  joints.addAxes[i2] = b2;
  if (g.rot3) joints.addAxes[i3] = b3;
  if (g.lin1) joints.addAxes[il] = g.rot3 ? zLin - g.c * b3 : zLin;
  joints.pos.x() = 0.0;
  joints.pos.y() = 0.0;
  if (g.lin1) joints.pos.z() = 0.0;
  if (g.rot3) joints.ori = Eigen::Quaterniond::Identity();
  return JNT_TRAFO_OK;
}

ParamValues paramsOf(ArmSetup const& g) {
  ParamValues p;
  p.params["geometry"]["l1"] = g.l1;
  p.params["geometry"]["l2"] = g.l2;
  p.params["geometry"]["l3"] = g.l3;
  p.params["geometry"]["l4"] = g.l4;
  p.params["geometry"]["l5"] = g.l5;
  if (g.variant == Scara::LINEAR_AXIS_FLANGE) p.params["axes_coupling"]["cRot3Lin1"] = g.c;
  p.axisAssignment["Rot1"] = g.idx[0];
  p.axisAssignment["Rot2"] = g.idx[1];
  if (g.rot3) p.axisAssignment["Rot3"] = g.idx[2];
  if (g.lin1) p.axisAssignment["Lin1"] = g.idx[3];
  return p;
}

// References near the turns and half turns where a reduction or the elbow
// side changes, near the sine tolerance, of many turns, beyond the plain
// reduction's range and at the coordinate limit.
std::vector<double> specialReferences() {
  std::vector<double> v{0.0, -0.0, 1e-300, -1e-300, 5e-324, 180.0, -180.0, 360.0, -360.0, 540.0, 720.0,
                        0.01, 179.99, 180.01, 359.99, -0.01, -179.99, 1e6, -1e6, 1e7 + 90.0, -3.3e9, 1e15, -1e15,
                        123456789.125, 5.729577951308232e-4, 180.0 - 5.729577951308232e-4, 1e-5 * RAD};
  std::vector<double> out;
  for (double r : v) {
    out.push_back(r);
    out.push_back(std::nextafter(r, INF_D));
    out.push_back(std::nextafter(r, -INF_D));
  }
  for (int k = -6; k <= 6; ++k) {
    for (double base : {0.0, 180.0, 90.0}) {
      const double r = base + 360.0 * k;
      out.push_back(std::nextafter(r, INF_D));
      out.push_back(std::nextafter(r, -INF_D));
      out.push_back(r + 1e-6);
      out.push_back(r - 1e-6);
    }
  }
  return out;
}

// Every double of the pose, compared by its bits (the pose has padding) or,
// where the shoulder angle is now formed by one atan2 instead of two, within
// 1e-12 or two units in the last place, whichever is larger (references of
// many turns carry joint values whose last place is above 1e-12).
struct Deviation {
  bool sameBits = true;
  bool withinTolerance = true;
  double largest = 0.0;
};

Deviation compare(cmd::KinPose const& a, cmd::KinPose const& b) {
  Deviation d;
  auto one = [&d](double u, double v) {
    if (std::memcmp(&u, &v, sizeof(double)) == 0) return;
    d.sameBits = false;
    const double diff = std::fabs(u - v);
    const double ulp2 = 2.0 * (std::nextafter(std::fabs(v), INF_D) - std::fabs(v));
    if (!(diff <= std::max(1e-12, ulp2))) d.withinTolerance = false;
    d.largest = std::max(d.largest, diff);
  };
  for (int i = 0; i < 3; ++i) one(a.pos[i], b.pos[i]);
  for (int i = 0; i < 4; ++i) one(a.ori.coeffs()[i], b.ori.coeffs()[i]);
  for (std::size_t i = 0; i < cmd::KIN_POSE_ADD_AXES; ++i) one(a.addAxes[i], b.addAxes[i]);
  return d;
}

class ScaraSeededCompareTest : public FeGuardTest, public ::testing::WithParamInterface<ArmSetup> {};

TEST_P(ScaraSeededCompareTest, SameResultsAndBitsAsTheOldMethod) {
  const ArmSetup& g = GetParam();
  Scara sut(g.variant);
  ASSERT_EQ(sut.init(paramsOf(g)), JNT_TRAFO_OK);
  std::mt19937_64 rng(0x5CA7A5EEDull + g.idx[0] * 131 + g.idx[1]);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  const std::vector<double> specials = specialReferences();
  const double reach = g.l1 + g.l2;
  const double inner = std::fabs(g.l1 - g.l2);
  auto pick = [&](double wide) {
    const double u = unit(rng);
    if (u < 0.3) return specials[rng() % specials.size()];
    if (u < 0.4) return std::ldexp(unit(rng) - 0.5, static_cast<int>(rng() % 60));
    return (unit(rng) - 0.5) * wide;
  };

  std::uint64_t compared = 0;
  std::uint64_t sameBits = 0;
  double largestSmall = 0.0;  // over joint values below 1000
  std::uint64_t reached = 0;
  std::uint64_t unreachable = 0;
  std::uint64_t refused = 0;
  std::uint64_t bothElbowsExamined = 0;
  for (int n = 0; n < 60000; ++n) {
    CmdLocalData local;
    for (double& v : local.values) v = pick(2000.0);
    // Near a stretched or folded elbow both configurations are examined.
    if (n % 7 == 0) local.values[g.idx[1]] = 180.0 * static_cast<double>(rng() % 5) - 360.0 + (unit(rng) - 0.5) * 1e-3;
    if (std::fabs(std::sin(local.values[g.idx[1]] * DEG)) <= 1e-5) ++bothElbowsExamined;

    cmd::KinPose cart;
    const double kind = unit(rng);
    if (kind < 0.55) {
      // A reachable pose from joints in either configuration.
      cmd::KinPose j;
      for (double& v : j.addAxes) v = (unit(rng) - 0.5) * 720.0;
      if (n % 11 == 0) j.addAxes[g.idx[1]] = 0.0;
      if (n % 13 == 0) j.addAxes[g.idx[1]] = 180.0;
      cart = j;
      ASSERT_EQ(sut.fwdTrafo(j, cart, local), JNT_TRAFO_OK);
    } else {
      // Any radius around the reach, its edges and beyond.
      double radius = 0.0;
      const double r = unit(rng);
      if (r < 0.3) {
        radius = inner + (reach - inner) * unit(rng);
      } else if (r < 0.5) {
        radius = reach * (1.0 + (unit(rng) - 0.5) * 4e-10);
      } else if (r < 0.7) {
        radius = inner * (1.0 + (unit(rng) - 0.5) * 4e-10);
      } else if (r < 0.9) {
        radius = reach * 3.0 * unit(rng);
      } else {
        radius = r < 0.95 ? 0.0 : reach * 1e6;
      }
      const double a = (unit(rng) - 0.5) * 7.0;
      cart.pos = {radius * std::cos(a), radius * std::sin(a), (unit(rng) - 0.5) * 10.0};
      cart.ori = Eigen::Quaterniond(Eigen::AngleAxisd((unit(rng) - 0.5) * 12.0, Eigen::Vector3d::UnitZ()));
      if (unit(rng) < 0.1) cart.ori.coeffs() *= -1.0;
      if (unit(rng) < 0.05) cart.ori = Eigen::Quaterniond(unit(rng), 1e-300, 0.0, 1e-300);
      if (unit(rng) < 0.02) cart.ori = Eigen::Quaterniond(0.0, 0.0, 0.0, 0.0);
    }
    for (double& v : cart.addAxes) v = pick(2000.0);
    // Values that are not finite, in the position, the orientation, a reference or a hint.
    const double bad = unit(rng);
    if (bad < 0.01) cart.pos.x() = NAN_D;
    else if (bad < 0.02) cart.pos.z() = -INF_D;
    else if (bad < 0.03) cart.ori.z() = NAN_D;
    else if (bad < 0.04) local.values[g.idx[rng() % 3]] = INF_D;
    else if (bad < 0.05) cart.addAxes[g.idx[rng() % 3]] = NAN_D;
    // Large but finite: transformed, or out of reach.
    else if (bad < 0.06) cart.pos[static_cast<int>(rng() % 3)] = (rng() % 2 == 0 ? 1.0 : -1.0) * 1e15;
    else if (bad < 0.07) cart.pos[static_cast<int>(rng() % 3)] = std::nextafter(1e15, INF_D);
    else if (bad < 0.08) local.values[g.idx[rng() % 3]] = std::nextafter(-1e15, -INF_D);
    // An infinite coordinate is out of reach.
    else if (bad < 0.09) cart.pos[static_cast<int>(rng() % 2)] = rng() % 2 == 0 ? INF_D : -INF_D;

    std::array<cmd::AxisInfo, cmd::KIN_POSE_ADD_AXES> info{};
    const bool hinted = unit(rng) < 0.3;
    if (hinted) {
      for (auto& i : info) i = unit(rng) < 0.5 ? cmd::AxisInfo::TRAFO_META_HINT : cmd::AxisInfo{};
    }

    cmd::KinPose now;
    cmd::KinPose was;
    for (std::size_t i = 0; i < cmd::KIN_POSE_ADD_AXES; ++i) now.addAxes[i] = was.addAxes[i] = -7.0 - i;
    now.pos = was.pos = {-1.0, -2.0, -3.0};
    now.ori = was.ori = Eigen::Quaterniond(0.5, 0.5, -0.5, 0.5);
    CmdLocalData localOld = local;
    const JntTrafoResult rNow = sut.bwdTrafo(cart, now, local, hinted ? info.data() : nullptr);
    const JntTrafoResult rWas = oldBwd(g, cart, was, localOld, hinted ? info.data() : nullptr);
    ASSERT_EQ(rNow, rWas) << g.name << " case " << n;
    const Deviation dev = compare(now, was);
    ASSERT_TRUE(dev.withinTolerance) << g.name << " case " << n << ": " << now.addAxes[g.idx[0]]
                                                        << " / " << was.addAxes[g.idx[0]] << ", "
                                                        << now.addAxes[g.idx[1]] << " / " << was.addAxes[g.idx[1]];
    ++compared;
    sameBits += dev.sameBits ? 1 : 0;
    bool small = true;
    for (std::uint32_t i : g.idx) small = small && std::fabs(was.addAxes[i]) < 1000.0;
    if (small) largestSmall = std::max(largestSmall, dev.largest);
    reached += rNow == JNT_TRAFO_OK ? 1 : 0;
    unreachable += rNow == JNT_TRAFO_TARGET_UNREACHABLE ? 1 : 0;
    refused += rNow == JNT_TRAFO_OUT_OF_RANGE ? 1 : 0;
  }
  std::printf("%s: %llu poses, %llu bit for bit, largest deviation below 1000: %.3g\n", g.name,
              static_cast<unsigned long long>(compared), static_cast<unsigned long long>(sameBits), largestSmall);
  EXPECT_LE(largestSmall, 1e-12);
  // The seeds reach every branch often enough to mean something.
  EXPECT_GT(reached, compared / 2);
  EXPECT_GT(unreachable, compared / 20);
  EXPECT_GT(refused, compared / 100);
  EXPECT_GT(bothElbowsExamined, compared / 20);
}

INSTANTIATE_TEST_SUITE_P(Setups, ScaraSeededCompareTest, ::testing::ValuesIn(kSetups),
                         [](const ::testing::TestParamInfo<ArmSetup>& i) {
                           std::string s = i.param.name;
                           std::replace(s.begin(), s.end(), ' ', '_');
                           return s;
                         });

}  // namespace
}  // namespace motion::core::joint_trafo
