#include "motion/core/helper/kin_basic_helper.h"
#include "kin_cmd_defaults.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>

#include "motion/core/cmd/i_cmd.h"
#include "testing/fp_guard.h"
#include "trace_capture.h"

namespace {

using namespace motion::core;
using job::KinBasicHelper;
using job::PoseArray;

// A command whose forward chain is a given function of the axis values;
// like a real chain it writes axis values of its own.
class ChainCmd : public kin_test::KinCmdDefaults {
 public:
  explicit ChainCmd(std::function<Eigen::Vector3d(const PoseArray&)> f) : m_f(std::move(f)) {}
  cmd::ICmd* toICmd() override { return nullptr; }
  motion::core::cmd::kin::KinCmdType getCmdType() const override { return static_cast<motion::core::cmd::kin::KinCmdType>(12); }
  cmd::CmdResult runFwdTrafoJobList(const cmd::KinPose& in, cmd::KinPose& out, cmd::CoordSys, cmd::CoordSys) override {
    ++calls;
    if (failAt != 0 && calls >= failAt) return 0xF000001Du;
    out = cmd::KinPose{};
    out.pos = m_f(in.addAxes);
    out.addAxes.fill(-1.0);
    return 0;
  }
  cmd::CmdResult runBwdTrafoJobList(const cmd::KinPose&, cmd::KinPose&, cmd::CoordSys, cmd::CoordSys) override {
    return 0xF0000016u;
  }
  int calls{0};
  int failAt{0};

 private:
  std::function<Eigen::Vector3d(const PoseArray&)> m_f;
};

// A planar arm of two links in the first two axes.
Eigen::Vector3d arm(const PoseArray& q) {
  const double l1 = 0.4, l2 = 0.3;
  return {l1 * std::cos(q[0]) + l2 * std::cos(q[0] + q[1]), l1 * std::sin(q[0]) + l2 * std::sin(q[0] + q[1]), q[2]};
}

class KinBasicHelperTest : public testing_support::FpCleanTest {};

TEST_F(KinBasicHelperTest, FlatArraysByCapability) {
  cmd::KinPose pose;
  pose.pos = Eigen::Vector3d(1, 2, 3);
  pose.ori = Eigen::Quaterniond(Eigen::AngleAxisd(M_PI / 6.0, Eigen::Vector3d::UnitZ()));
  for (std::size_t i = 0; i < 16; ++i) pose.addAxes[i] = 100.0 + static_cast<double>(i);
  struct Case {
    const char* name;
    bool raw;
    cmd::PosCap pos;
    cmd::OriCap ori;
    double x, y, z, angleZ;
  };
  const Case cases[] = {
      {"all", false, cmd::PosCap::POS_3D, cmd::OriCap::ORI_3D, 1, 2, 3, 30.0},
      {"ZX without Y", false, cmd::PosCap::POS_ZX, cmd::OriCap::ORI_3D, 1, 0, 3, 30.0},
      {"no orientation", false, cmd::PosCap::POS_XY, cmd::OriCap::NO_ORI, 1, 2, 0, 0.0},
  };
  for (const auto& c : cases) {
    PoseArray out;
    out.fill(-7.0);
    KinBasicHelper::readFromKinPoseToDoubleArray(out.data(), pose, c.raw, c.pos, c.ori, orientation::EulerConvention::XYZ_E,
                                                 nullptr);
    EXPECT_EQ(out[0], c.x) << c.name;
    EXPECT_EQ(out[1], c.y) << c.name;
    EXPECT_EQ(out[2], c.z) << c.name;
    EXPECT_NEAR(out[3], 0.0, 1e-9) << c.name;
    EXPECT_NEAR(out[4], 0.0, 1e-9) << c.name;
    EXPECT_NEAR(out[5], c.angleZ, 1e-9) << c.name;
    for (std::size_t i = 6; i < 16; ++i) EXPECT_EQ(out[i], pose.addAxes[i]) << c.name;
  }
  PoseArray raw;
  KinBasicHelper::readFromKinPoseToDoubleArray(raw.data(), pose, true, cmd::PosCap::NO_POS, cmd::OriCap::NO_ORI,
                                               orientation::EulerConvention::XYZ_E, nullptr);
  EXPECT_EQ(raw, pose.addAxes);
}

TEST_F(KinBasicHelperTest, ForwardIntoProgramCoordinatesKeepsTheAxisValues) {
  // A chain that cannot form Y marks it with a quiet NaN.
  ChainCmd cmd([](const PoseArray& q) {
    return Eigen::Vector3d(q[0], std::numeric_limits<double>::quiet_NaN(), q[2]);
  });
  cmd::KinPose pose;
  pose.addAxes[0] = 0.5;
  pose.addAxes[2] = 0.25;
  pose.addAxes[7] = 9.0;
  ASSERT_EQ(KinBasicHelper::doFwdTrafoACStoPCS(&cmd, pose), 0u);
  EXPECT_EQ(pose.pos, Eigen::Vector3d(0.5, 0.0, 0.25));
  EXPECT_EQ(pose.addAxes[7], 9.0);
  EXPECT_EQ(pose.addAxes[1], 0.0);
  cmd.failAt = 1;
  cmd.calls = 0;
  EXPECT_EQ(KinBasicHelper::doFwdTrafoACStoPCS(&cmd, pose), 0xF000001Du);
  // No command, no chain: refused, the pose as it was.
  const cmd::KinPose before = pose;
  EXPECT_EQ(KinBasicHelper::doFwdTrafoACStoPCS(nullptr, pose), 0xF0000008u);
  EXPECT_EQ(pose.addAxes, before.addAxes);
}

TEST_F(KinBasicHelperTest, LinesOfAJointMove) {
  PoseArray start{};
  PoseArray end{};
  end[0] = 0.9;
  end[2] = 0.1;
  job::SafeZoneLines lines(5);
  jobs_test::TraceCapture traces;
  // Without a command: refused, the vector cleared.
  EXPECT_EQ(KinBasicHelper::getSafeZoneLinesForACSMotion(start.data(), end.data(), nullptr, lines), 0xF0000008u);
  EXPECT_TRUE(lines.empty());
  EXPECT_EQ(traces.count("Invalid kinematics command pointer"), 1u);
  // No axis moves: no line.
  ChainCmd linear([](const PoseArray& q) { return Eigen::Vector3d(q[0], 2.0 * q[1], q[2]); });
  PoseArray still = start;
  still[4] = 5e-13;
  EXPECT_EQ(KinBasicHelper::getSafeZoneLinesForACSMotion(start.data(), still.data(), &linear, lines), 0u);
  EXPECT_TRUE(lines.empty());
  // Linear in the axes: exactly three collinear lines.
  ASSERT_EQ(KinBasicHelper::getSafeZoneLinesForACSMotion(start.data(), end.data(), &linear, lines), 0u);
  ASSERT_EQ(lines.size(), 3u);
  for (const auto& l : lines) {
    EXPECT_NEAR(KinBasicHelper::calculateDeviation(lines.front().start, lines.back().end, l.end), 0.0, 1e-12);
  }
  // A failing chain: its code and the trace.
  linear.failAt = 2;
  EXPECT_EQ(KinBasicHelper::getSafeZoneLinesForACSMotion(start.data(), end.data(), &linear, lines), 0xF000001Du);
  EXPECT_EQ(traces.count("forward trafo failed with error code 0xf000001d"), 1u);
}

TEST_F(KinBasicHelperTest, CurvedPathFollowedWithinOneMillimetre) {
  PoseArray start{};
  PoseArray end{};
  start[1] = 0.5;
  end[0] = M_PI / 2.0;
  end[1] = 2.0;
  end[2] = 0.05;
  ChainCmd cmd(arm);
  job::SafeZoneLines lines;
  ASSERT_EQ(KinBasicHelper::getSafeZoneLinesForACSMotion(start.data(), end.data(), &cmd, lines), 0u);
  ASSERT_GT(lines.size(), 3u);
  EXPECT_NEAR((lines.front().start.pos - arm(start)).norm(), 0.0, 1e-12);
  EXPECT_NEAR((lines.back().end.pos - arm(end)).norm(), 0.0, 1e-12);
  for (std::size_t i = 1; i < lines.size(); ++i) {
    EXPECT_EQ(lines[i].start.pos, lines[i - 1].end.pos);
  }
  // Dense samples of the path: each within 1 mm of the line whose axis
  // interval holds it (lines carry their axis values).
  const int samples = 4000;
  for (int k = 0; k <= samples; ++k) {
    const double s = static_cast<double>(k) / samples;
    PoseArray q{};
    for (std::size_t i = 0; i < 3; ++i) q[i] = start[i] + s * (end[i] - start[i]);
    const double q0 = q[0];
    const auto it = std::find_if(lines.begin(), lines.end(), [q0](const cmd::SafeZoneLineT& l) {
      return q0 >= l.start.addAxes[0] - 1e-15 && q0 <= l.end.addAxes[0] + 1e-15;
    });
    ASSERT_NE(it, lines.end()) << s;
    cmd::KinPose p;
    p.pos = arm(q);
    EXPECT_LE(KinBasicHelper::calculateDeviation(it->start, it->end, p), 0.001 + 1e-6) << s;
  }
}

TEST_F(KinBasicHelperTest, LongMoveWithinTheLineBoundGetsAllItsLines) {
  // Thirty turns and a half of the arm's first axis: over 1000 lines of
  // 1 mm sagitta, every one of them made.
  ChainCmd cmd(arm);
  PoseArray start{};
  PoseArray end{};
  end[0] = 61.0 * M_PI;
  job::SafeZoneLines lines;
  ASSERT_EQ(KinBasicHelper::getSafeZoneLinesForACSMotion(start.data(), end.data(), &cmd, lines), 0u);
  EXPECT_GT(lines.size(), 1024u);
  EXPECT_LE(lines.size(), job::kMaxAcsSafeZoneLines);
  EXPECT_NEAR(lines.back().end.addAxes[0], end[0], 1e-9);
  for (std::size_t i = 1; i < lines.size(); ++i) {
    ASSERT_EQ(lines[i].start.addAxes[0], lines[i - 1].end.addAxes[0]) << i;
  }
}

TEST_F(KinBasicHelperTest, MoveBeyondTheLineBoundRefused) {
  // A hundred turns of the arm's first axis: some 5000 lines of 1 mm sagitta.
  ChainCmd cmd(arm);
  PoseArray start{};
  PoseArray end{};
  end[0] = 200.0 * M_PI;
  job::SafeZoneLines lines;
  jobs_test::TraceCapture traces;
  // Refused as a full resource (the data layer's code), not as a wrong request.
  EXPECT_EQ(KinBasicHelper::getSafeZoneLinesForACSMotion(start.data(), end.data(), &cmd, lines), 0x80010018u);
  EXPECT_EQ(lines.size(), job::kMaxAcsSafeZoneLines);
  EXPECT_EQ(traces.count("getSafeZoneLinesForACSMotion"), 0u);
}

}  // namespace
