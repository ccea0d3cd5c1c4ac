/*
 * Checks the asynchronous interpolator on its own, together with its factor helper and the
 * safe-area lines derived from it. A test calls init() with start, target, axis configurations and
 * factors, then execute() with a time that counts from init() or from the last replan(), and
 * fetches the joint values with updatePos(). Results are held against axis limits, against values
 * worked out by hand, or against a second calculation in referenceCycle() that must agree bit for
 * bit. Coordinates whose configuration pointer is null follow the slowest configured axis.
 */
#include "motion/core/ipo/ipo_kin_async.h"
#include "ipo_kin_async_inspect.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "axis_fixture.h"
#include "testing/fp_guard.h"

namespace {

using namespace motion::core;
using ipo::IpoKinAsyncInspect;
using ipo::AsyncPositions;
using ipo::IpoKinAsync;

constexpr double kDt = 0.002;

// Configurations for the first three coordinates. The entries from 3 on stay null, which marks
// those coordinates as followers. The table points into this object's own axis array, so the
// object must outlive the interpolators that use it, and a copy would still refer to the original.
struct Axes {
  Axes() {
    // Three axes of different dynamics; the second one without jerk limits.
    const double vel[3] = {1.0, 0.5, 2.0};
    const double acc[3] = {4.0, 2.0, 10.0};
    const double jerk[3] = {40.0, 0.0, 100.0};
    for (int i = 0; i < 3; ++i) {
      auto& c = axis[i].cfg;
      c.setLimVelPos(vel[i]);
      c.setLimVelNeg(vel[i]);
      c.setLimAcc(acc[i]);
      c.setLimDec(acc[i]);
      c.setLimJerkAcc(jerk[i]);
      c.setLimJerkDec(jerk[i]);
      cfgs[static_cast<std::size_t>(i)] = &axis[i].cfg;
    }
  }
  jobs_test::AxisDouble axis[3];
  std::array<const cfg::IAxsCfg*, 16> cfgs{};
};

// One factor for velocity and one shared by acceleration, deceleration and both jerks; the last
// two fields stay zero.
cmd::DynamicLimitsT factors(double v, double a) { return cmd::DynamicLimitsT{v, a, a, a, a, 0.0, 0.0}; }

class IpoKinAsyncTest : public testing_support::FpCleanTest {};

TEST_F(IpoKinAsyncTest, DynamicFactorsCompleted) {
  struct Case {
    cmd::DynamicLimitsT in, out;
  };
  // A zero factor is filled from an earlier one: acceleration from velocity, deceleration from
  // acceleration, deceleration jerk from acceleration jerk. In the third case deceleration becomes
  // 0.3 and the last jerk 0.2, while the given 0.2 is kept. With everything zero there is nothing
  // to fill from and the zeros remain.
  const Case cases[] = {
      {{0, 0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0, 0}},
      {{0.5, 0, 0, 0, 0, 0, 0}, {0.5, 0.5, 0.5, 0.5, 0.5, 0, 0}},
      {{1.0, 0.3, 0, 0.2, 0, 0, 0}, {1.0, 0.3, 0.3, 0.2, 0.2, 0, 0}},
  };
  for (const auto& c : cases) {
    cmd::DynamicLimitsT f = c.in;
    ipo::IpoKinAsyncHelper::prepareDynamicFactors(f);
    EXPECT_EQ(f.vel, c.out.vel);
    EXPECT_EQ(f.acc, c.out.acc);
    EXPECT_EQ(f.dec, c.out.dec);
    EXPECT_EQ(f.jerkAcc, c.out.jerkAcc);
    EXPECT_EQ(f.jerkDec, c.out.jerkDec);
  }
}

TEST_F(IpoKinAsyncTest, EachAxisWithinItsLimitsArrivesAndTheSlowestEnds) {
  Axes ax;
  AsyncPositions start{};
  AsyncPositions target{};
  target[0] = 0.8;
  target[1] = -0.6;
  target[2] = 1.5;
  target[5] = 3.0;  // no axis configuration: follows the slowest axis
  const double fv = 0.5;
  const double fa = 0.8;
  IpoKinAsync ipo;
  ASSERT_EQ(ipo.init(start, target, ax.cfgs, factors(fv, fa), nullptr, kDt), 0x120000u);
  // Coordinate 5 moves but has no configuration, so it gets no entry of its own.
  ASSERT_EQ(IpoKinAsyncInspect::axes(ipo).size(), 3u);
  const std::vector<double> finish = ipo.getAxsFinishTimes();
  ASSERT_EQ(finish.size(), 3u);
  EXPECT_EQ(ipo.getTotalTime(), *std::max_element(finish.begin(), finish.end()));
  AsyncPositions prev = start;
  AsyncPositions prevVel{};
  double lastWay = 0.0;
  // Limits scaled by the factors. Axis 1 may run at 0.25 and needs at least 0.6 / 0.25 = 2.4 s,
  // against 1.6 s for axis 0 and 1.5 s for axis 2, so it is the slowest and the one coordinate 5
  // follows.
  const double velLim[3] = {1.0 * fv, 0.5 * fv, 2.0 * fv};
  const double accLim[3] = {4.0 * fa, 2.0 * fa, 10.0 * fa};
  // Two cycles beyond the total time make sure that the last calls lie past the end, where the
  // positions must rest on the target.
  const int cycles = static_cast<int>(std::ceil(ipo.getTotalTime() / kDt)) + 2;
  for (int k = 1; k <= cycles; ++k) {
    const double t = k * kDt;
    double way = 0.0, vel = 0.0, acc = 0.0, jrk = 0.0;
    ASSERT_TRUE(isMotionSuccess(ipo.execute(t, &way, &vel, &acc, &jrk)));
    AsyncPositions pos;
    ipo.updatePos(pos);
    for (int i = 0; i < 3; ++i) {
      const double v = (pos[static_cast<std::size_t>(i)] - prev[static_cast<std::size_t>(i)]) / kDt;
      EXPECT_LE(std::fabs(v), velLim[i] + 1e-9) << "axis " << i << " cycle " << k;
      // Acceleration comes from positions by dividing by kDt twice, which multiplies their
      // rounding errors by 250000; the one percent and the 1e-6 leave room for that. prevVel
      // starts at zero, so the first cycle also checks the start from rest.
      EXPECT_LE(std::fabs(v - prevVel[static_cast<std::size_t>(i)]) / kDt, accLim[i] * 1.01 + 1e-6)
          << "axis " << i << " cycle " << k;
      prevVel[static_cast<std::size_t>(i)] = v;
    }
    // The follower keeps the slowest axis' progress.
    EXPECT_NEAR(pos[5] / 3.0, pos[1] / -0.6, 1e-12) << k;
    // The way may stand still at the end but must not run backwards, apart from rounding.
    EXPECT_GE(way, lastWay - 1e-12);
    lastWay = way;
    prev = pos;
  }
  AsyncPositions end;
  ipo.updatePos(end);
  for (std::size_t i = 0; i < 16; ++i) EXPECT_NEAR(end[i], target[i], 1e-12) << i;
  EXPECT_NEAR(lastWay, ipo.getTotalWay(), 1e-12);
}

TEST_F(IpoKinAsyncTest, StartVelocityAlongTheJointSpaceLine) {
  Axes ax;
  AsyncPositions start{};
  AsyncPositions target{};
  target[0] = 3.0;
  target[2] = 4.0;
  IpoKinAsync ipo;
  ASSERT_EQ(ipo.init(start, target, ax.cfgs, factors(1.0, 1.0), nullptr, kDt), 0x120000u);
  ASSERT_EQ(ipo.setPathStartVel(0.5), 0x120000u);
  // u = (0.6, 0, 0.8): 0.3 and 0.4 along the line, within both axes' limits.
  double way = 0.0, vel = 0.0, acc = 0.0, jrk = 0.0;
  // Time 0 makes the interpolator report the state at the start, before any motion.
  ASSERT_TRUE(isMotionSuccess(ipo.execute(0.0, &way, &vel, &acc, &jrk)));
  EXPECT_NEAR(IpoKinAsyncInspect::axes(ipo)[0].vel, 0.3, 1e-9);
  // Entry 1 is coordinate 2: coordinate 1 stays and is left out of the axes.
  EXPECT_NEAR(IpoKinAsyncInspect::axes(ipo)[1].vel, 0.4, 1e-9);
  EXPECT_NEAR(vel, 0.5, 1e-9);
  // A start velocity beyond an axis' limit is cut to it.
  IpoKinAsync fast;
  ASSERT_EQ(fast.init(start, target, ax.cfgs, factors(1.0, 1.0), nullptr, kDt), 0x120000u);
  // 5.0 along the line would be 3.0 and 4.0. Each axis is cut to its own limit, 1.0 and 2.0, so
  // the motion no longer begins in the direction of the line.
  ASSERT_EQ(fast.setPathStartVel(5.0), 0x120000u);
  EXPECT_NEAR(IpoKinAsyncInspect::axes(fast)[0].vel, 1.0, 1e-12);
  EXPECT_NEAR(IpoKinAsyncInspect::axes(fast)[1].vel, 2.0, 1e-12);
}

TEST_F(IpoKinAsyncTest, ReplanOnOverrideAndDriveSafetyModes) {
  Axes ax;
  AsyncPositions start{};
  AsyncPositions target{};
  target[0] = 5.0;
  target[2] = 5.0;
  struct Case {
    const char* name;
    double velFactor;
    data::DriveSafetyOperationMode mode;
    bool adaptAxis0;
    double axis0Vel, axis2Vel;  // cruise velocities after the re-plan
  };
  // The safe velocity handed over is 0.25 for each coordinate, but it counts only where adaptation
  // is on and the mode asks for it. Axis 0 therefore drops to 0.25 or to a stop, axis 2 keeps its
  // 2.0, and without adaptation even safe hold changes nothing. The override of 50 % acts on both
  // axes.
  const Case cases[] = {
      {"override 50 %", 0.5, data::SOM_NORMAL_MODE, false, 0.5, 1.0},
      {"limited speed", 1.0, data::SOM_SAFE_LIMITED_SPEED, true, 0.25, 2.0},
      {"safe hold", 1.0, data::SOM_SAFE_HOLD, true, 0.0, 2.0},
      {"safe hold without adaptation", 1.0, data::SOM_SAFE_HOLD, false, 1.0, 2.0},
  };
  for (const auto& c : cases) {
    IpoKinAsync ipo;
    ASSERT_EQ(ipo.init(start, target, ax.cfgs, factors(1.0, 1.0), nullptr, kDt), 0x120000u);
    double way = 0.0, vel = 0.0, acc = 0.0, jrk = 0.0;
    // At 0.5 s both axes have finished accelerating, axis 0 after 0.35 s and axis 2 after 0.3 s,
    // so the re-plan starts from cruise velocity.
    ASSERT_TRUE(isMotionSuccess(ipo.execute(0.5, &way, &vel, &acc, &jrk)));
    AsyncPositions pos;
    ipo.updatePos(pos);
    std::array<double, 16> sls{};
    sls.fill(0.25);
    std::array<bool, 16> adapt{};
    adapt[0] = c.adaptAxis0;
    ASSERT_EQ(ipo.replan(pos, c.velFactor, 1.0, sls, adapt, c.mode), 0x120000u) << c.name;
    // Positions and velocities go on from the re-plan.
    ASSERT_TRUE(isMotionSuccess(ipo.execute(0.0, &way, &vel, &acc, &jrk)));
    AsyncPositions same;
    ipo.updatePos(same);
    EXPECT_NEAR(same[0], pos[0], 1e-12) << c.name;
    // Two seconds are enough for the change of speed but not for arrival. At full speed axis 2 has
    // covered 0.7 at the re-plan and stands at 4.7 now, just where its braking way of 0.3 begins;
    // a later time would find it already slowing down.
    ASSERT_TRUE(isMotionSuccess(ipo.execute(2.0, &way, &vel, &acc, &jrk)));
    EXPECT_NEAR(std::fabs(IpoKinAsyncInspect::axes(ipo)[0].vel), c.axis0Vel, 1e-9) << c.name;
    EXPECT_NEAR(std::fabs(IpoKinAsyncInspect::axes(ipo)[1].vel), c.axis2Vel, 1e-9) << c.name;
  }
}

TEST_F(IpoKinAsyncTest, FinishPosesAndMovesWithoutAxes) {
  Axes ax;
  AsyncPositions start{};
  AsyncPositions target{};
  target[0] = 1.0;
  target[2] = 0.5;
  IpoKinAsync ipo;
  ASSERT_EQ(ipo.init(start, target, ax.cfgs, factors(1.0, 1.0), nullptr, kDt), 0x120000u);
  const auto poses = ipo.getAxsFinishPositionsConstVel();
  ASSERT_EQ(poses.size(), 2u);
  // Where all axes are when each arrives at one common speed.
  EXPECT_NEAR(poses[0].addAxes[0], 1.0, 1e-12);
  EXPECT_NEAR(poses[0].addAxes[2], 0.5, 1e-12);
  EXPECT_NEAR(poses[1].addAxes[0], 0.5, 1e-12);
  EXPECT_NEAR(poses[1].addAxes[2], 0.5, 1e-12);

  // Nothing moves: no axes, no way, no finish data.
  IpoKinAsync still;
  ASSERT_EQ(still.init(start, start, ax.cfgs, factors(1.0, 1.0), nullptr, kDt), 0x120000u);
  EXPECT_EQ(still.getTotalWay(), 0.0);
  EXPECT_EQ(still.getTotalTime(), 0.0);
  EXPECT_TRUE(still.getAxsFinishTimes().empty());
  EXPECT_TRUE(still.getAxsFinishPositionsConstVel().empty());
  // way starts at 1.0 so that the zero checked below must have been written by execute().
  double way = 1.0, vel = 0.0, acc = 0.0, jrk = 0.0;
  ASSERT_TRUE(isMotionSuccess(still.execute(0.1, &way, &vel, &acc, &jrk)));
  EXPECT_EQ(way, 0.0);

  // Only a coordinate without configuration moves: it is at its target at once.
  AsyncPositions far = start;
  // With no configured axis in motion there is no progress to follow, so the follower takes the
  // full step at time 0.
  far[9] = 2.0;
  IpoKinAsync follower;
  ASSERT_EQ(follower.init(start, far, ax.cfgs, factors(1.0, 1.0), nullptr, kDt), 0x120000u);
  ASSERT_TRUE(isMotionSuccess(follower.execute(0.0, &way, &vel, &acc, &jrk)));
  AsyncPositions pos;
  follower.updatePos(pos);
  EXPECT_EQ(pos[9], 2.0);
}

}  // namespace

#include "kin_fixture.h"
#include "motion/core/ipo/ipo_kin_async_safe_area.h"

namespace {

// Forward chain of the safe-area tests: X, Y, Z are the first three axes
// shifted by one in X.
class ShiftCmd : public jobs_test::KinCmdDouble {
 public:
  ShiftCmd() : KinCmdDouble(15) {}
  cmd::CmdResult runFwdTrafoJobList(const cmd::KinPose& in, cmd::KinPose& out, cmd::CoordSys, cmd::CoordSys) override {
    ++fwd;
    if (fail != 0) return fail;
    out = cmd::KinPose{};
    for (int i = 0; i < 3; ++i) out.pos[i] = in.addAxes[static_cast<std::size_t>(i)];
    // The shift makes program coordinates differ from the axis values, so a result that skipped
    // the chain would be noticed.
    out.pos.x() += 1.0;
    return 0;
  }
};

TEST_F(IpoKinAsyncTest, SafeAreaLinesThroughThePosesAtWhichAxesFinish) {
  Axes ax;
  AsyncPositions start{};
  AsyncPositions target{};
  target[0] = 0.2;  // finishes first
  target[1] = 0.6;
  target[2] = 4.0;  // the slowest
  IpoKinAsync ipo;
  ASSERT_EQ(ipo.init(start, target, ax.cfgs, factors(1.0, 1.0), nullptr, kDt), 0x120000u);
  const std::vector<double> times = ipo.getAxsFinishTimes();
  ASSERT_EQ(times.size(), 3u);
  ShiftCmd cmd;
  cmd::KinPose s;
  cmd::KinPose e;
  // Start and end as this chain would give them: the axis values plus 1 in X. They are passed in
  // ready-made.
  s.pos = Eigen::Vector3d(1, 0, 0);
  e.pos = Eigen::Vector3d(1.2, 0.6, 4.0);
  // The vector already holds one line; new lines are appended, so the first of them has index 1.
  std::vector<cmd::SafeZoneLineT> lines(1);
  ASSERT_EQ(ipo::IpoKinAsyncSafeArea::calcAdditionalSafeZoneLines(&cmd, s, e, ipo, lines, &ax.axis[0].diag), 0u);
  // Two axes finish before the end: three lines each; two constant-speed poses.
  ASSERT_EQ(lines.size(), 1u + 6u + 4u);
  for (int k = 0; k < 2; ++k) {
    const cmd::SafeZoneLineT& toMid = lines[1 + 3 * k];
    const cmd::SafeZoneLineT& toFinish = lines[2 + 3 * k];
    const cmd::SafeZoneLineT& toEnd = lines[3 + 3 * k];
    EXPECT_EQ(toMid.start.pos, s.pos);
    EXPECT_EQ(toMid.end.pos, toFinish.start.pos);
    EXPECT_EQ(toFinish.end.pos, toEnd.start.pos);
    EXPECT_EQ(toEnd.end.pos, e.pos);
    // The finish pose: the finishing axis at its target.
    const std::size_t axis = k == 0 ? 0 : 1;
    // For axis 0 the shift of 1 is taken off again before comparing with the target; Y and Z are
    // not shifted.
    EXPECT_NEAR(toFinish.end.pos[static_cast<int>(axis)] - (axis == 0 ? 1.0 : 0.0), target[axis], 1e-9) << k;
  }
  // The constant-speed pose of the first axis: all axes 0.2 along.
  EXPECT_NEAR((lines[7].end.pos - Eigen::Vector3d(1.2, 0.2, 0.2)).norm(), 0.0, 1e-12);
  EXPECT_EQ(lines[8].end.pos, e.pos);

  // Only one axis moves: no further lines.
  AsyncPositions one{};
  one[2] = 1.0;
  IpoKinAsync single;
  ASSERT_EQ(single.init(start, one, ax.cfgs, factors(1.0, 1.0), nullptr, kDt), 0x120000u);
  // With a single axis the path in joint space is the straight line itself, so there is no
  // intermediate pose to add. The diagnosis may be null here.
  std::vector<cmd::SafeZoneLineT> none;
  ASSERT_EQ(ipo::IpoKinAsyncSafeArea::calcAdditionalSafeZoneLines(&cmd, s, e, single, none, nullptr), 0u);
  EXPECT_TRUE(none.empty());

  // A chain that cannot reach a pose: its code, the diagnosis and the lines so far.
  IpoKinAsync again;
  ASSERT_EQ(again.init(start, target, ax.cfgs, factors(1.0, 1.0), nullptr, kDt), 0x120000u);
  // Every transformation fails from here on, the first included, so not a single line gets into
  // the vector.
  cmd.fail = 0xF000001Du;
  std::vector<cmd::SafeZoneLineT> partial;
  EXPECT_EQ(ipo::IpoKinAsyncSafeArea::calcAdditionalSafeZoneLines(&cmd, s, e, again, partial, &ax.axis[0].diag),
            0xF000001Du);
  EXPECT_TRUE(partial.empty());
  EXPECT_EQ(ax.axis[0].diag.getMainDiagCode(), 0x090F201Eu);
  EXPECT_EQ(ax.axis[0].diag.getDetailedDiagCode(), 0x0C5604A1u);
}

// Without the command there is no chain to carry a pose into program
// coordinates: refused as a missing pointer, not dereferenced.
TEST_F(IpoKinAsyncTest, SafeAreaLinesWithoutACommandAreRefused) {
  Axes ax;
  AsyncPositions start{};
  AsyncPositions target{};
  target[0] = 0.2;
  target[1] = 4.0;
  IpoKinAsync ipo;
  ASSERT_EQ(ipo.init(start, target, ax.cfgs, factors(1.0, 1.0), nullptr, kDt), 0x120000u);
  cmd::KinPose s;
  cmd::KinPose e;
  cmd::KinPose out;
  // The single pose function and the line calculation are both checked, as each can be called with
  // a null command.
  EXPECT_EQ(ipo::IpoKinAsyncSafeArea::getPCSPosition(nullptr, ipo, 0.1, out, nullptr), 0xF0000008u);
  std::vector<cmd::SafeZoneLineT> lines;
  EXPECT_EQ(ipo::IpoKinAsyncSafeArea::calcAdditionalSafeZoneLines(nullptr, s, e, ipo, lines, nullptr), 0xF0000008u);
  EXPECT_TRUE(lines.empty());
}

// Comparing bit patterns separates +0.0 from -0.0, which compare equal as doubles. memcpy reads
// the bits without breaking the aliasing rules.
std::uint64_t bitsOf(double v) {
  std::uint64_t b;
  std::memcpy(&b, &v, sizeof b);
  return b;
}

// The cycle's outputs as the straightforward method gives them: each axis
// taken up right after its own interpolator (called again at the same time,
// which gives the same values), the followers after the leader, the way over
// all 16 coordinates in order, and the signed squares by copysign.
struct Reference {
  AsyncPositions pos;
  double way, vel, acc, jrk;
  // One entry per axis of the interpolator, in its order, including axes that are no longer
  // active.
  std::vector<double> axisVel, axisAcc;
};

// Must be called after execute() for the same time, because velocity and acceleration of inactive
// axes are copied from the interpolator. The before argument holds the positions of the previous
// cycle; a coordinate that is neither active nor a follower keeps that value.
Reference referenceCycle(const IpoKinAsync& ipo, double t, const AsyncPositions& before, const AsyncPositions& start,
                         const AsyncPositions& target, const std::vector<std::size_t>& followers, std::size_t leader) {
  Reference r{before, 0.0, 0.0, 0.0, 0.0, {}, {}};
  double v2 = 0.0, a2 = 0.0, j2 = 0.0;
  for (const IpoKinAsync::SingleAxisData& a : IpoKinAsyncInspect::axes(ipo)) {
    r.axisVel.push_back(a.vel);
    r.axisAcc.push_back(a.acc);
    if (!a.active) continue;
    double p = 0.0, v = 0.0, ac = 0.0, j = 0.0;
    EXPECT_TRUE(isMotionSuccess(a.ipo->execute(t, &p, &v, &ac, &j)));
    r.pos[a.index] = a.startPos + a.direction * p;
    r.axisVel.back() = a.direction * v;
    r.axisAcc.back() = a.direction * ac;
    v2 += v * v;
    // Squares keep the sign of their value, so opposing axes offset each other: accelerations of 4
    // and -3 add up to 16 - 9 = 7, and the result is the root of 7. A negative sum gives a
    // negative root further down.
    a2 += std::copysign(ac * ac, ac);
    j2 += std::copysign(j * j, j);
  }
  // A progress of 1 puts the followers on their targets when there is no leader.
  double c = 1.0;
  if (leader != static_cast<std::size_t>(-1)) {
    c = (r.pos[leader] - start[leader]) / (target[leader] - start[leader]);
  }
  // Runs after the loop over the axes, because the progress must come from the leader's position
  // in this cycle.
  for (const std::size_t f : followers) r.pos[f] = start[f] + c * (target[f] - start[f]);
  double w2 = 0.0;
  // Floating-point sums depend on their order, so going through the coordinates in any other order
  // could change the last bits.
  for (std::size_t i = 0; i < 16; ++i) {
    const double d = r.pos[i] - start[i];
    w2 += d * d;
  }
  r.way = std::sqrt(w2);
  r.vel = std::sqrt(v2);
  r.acc = std::copysign(std::sqrt(std::fabs(a2)), a2);
  r.jrk = std::copysign(std::sqrt(std::fabs(j2)), j2);
  return r;
}

// Seeded moves of up to 16 coordinates (axes with and without jerk limits,
// coordinates without configuration, coordinates that stay or stay within
// the no-move band), with re-plans on override and drive safety mode: every
// output of every cycle equals the straightforward method bit for bit.
TEST_F(IpoKinAsyncTest, CycleOutputsEqualTheStraightforwardMethodBitForBit) {
  // The fixed seed repeats the same moves in each run. Adding or removing a draw shifts all the
  // random values that come after it.
  std::mt19937_64 rng(0x6b1a5c);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  jobs_test::AxisDouble axis[16];
  for (int move = 0; move < 150; ++move) {
    std::array<const cfg::IAxsCfg*, 16> cfgs{};
    AsyncPositions start{}, target{};
    std::array<double, 16> slsVel{};
    std::array<bool, 16> slsAdapt{};
    // unit stays below 1, so this gives 1 to 16 coordinates; the remaining ones have equal start
    // and target and no configuration.
    const int coords = 1 + static_cast<int>(unit(rng) * 16.0);
    for (int i = 0; i < coords; ++i) {
      const auto k = static_cast<std::size_t>(i);
      start[k] = (unit(rng) - 0.5) * 2.0;
      const double kind = unit(rng);
      // About a tenth of the coordinates stay exactly, another twentieth differ by 1e-13, which is
      // below the no-move band of 1e-12, and the rest get a target between -1 and 1.
      target[k] = kind < 0.1 ? start[k] : kind < 0.15 ? start[k] + 1e-13 : (unit(rng) - 0.5) * 2.0;
      // Every fifth move has a configuration for all its coordinates and hence no followers;
      // otherwise about 15 % go without.
      if (move % 5 == 0 || unit(rng) < 0.85) {
        auto& c = axis[i].cfg;
        const double vel = 0.1 + unit(rng);
        c.setLimVelPos(vel);
        // The negative limit differs from the positive one, so using the wrong direction's limit
        // changes the profile.
        c.setLimVelNeg(0.5 * vel + unit(rng));
        c.setLimAcc(0.5 + 5.0 * unit(rng));
        c.setLimDec(0.5 + 5.0 * unit(rng));
        const bool jerk = unit(rng) < 0.7;
        c.setLimJerkAcc(jerk ? 5.0 + 50.0 * unit(rng) : 0.0);
        c.setLimJerkDec(jerk ? 5.0 + 50.0 * unit(rng) : 0.0);
        cfgs[k] = &c;
        slsVel[k] = 0.05 + 0.2 * unit(rng);
        slsAdapt[k] = unit(rng) < 0.5;
      }
    }
    const double fv = 0.2 + 0.8 * unit(rng);
    const double fa = 0.2 + 0.8 * unit(rng);
    IpoKinAsync ipo;
    ASSERT_EQ(ipo.init(start, target, cfgs, factors(fv, fa), nullptr, kDt), 0x120000u) << move;
    std::vector<std::size_t> followers;
    // The same band decides here which coordinates follow. One that moves less than 1e-12 must
    // stay at its start.
    for (std::size_t i = 0; i < 16; ++i) {
      if (cfgs[i] == nullptr && std::fabs(target[i] - start[i]) >= 1e-12) followers.push_back(i);
    }
    // The leader is the axis with the longest profile, and the strict comparison keeps the first
    // of equal ones. It is determined once and stays the leader after both re-plans, even if
    // another axis then takes longer.
    std::size_t leader = static_cast<std::size_t>(-1);
    double longest = 0.0;
    for (const auto& a : IpoKinAsyncInspect::axes(ipo)) {
      if (a.active && a.ipo->getTotalTime() > longest) {
        longest = a.ipo->getTotalTime();
        leader = a.index;
      }
    }
    if (followers.empty()) leader = static_cast<std::size_t>(-1);
    AsyncPositions pos;
    // The reference needs the positions before the first cycle.
    ipo.updatePos(pos);
    double t = 0.0;
    const int replanAt = 20 + static_cast<int>(unit(rng) * 400.0);
    for (int cycle = 1; cycle < 6000; ++cycle) {
      t += kDt;
      double way = 0.0, vel = 0.0, acc = 0.0, jrk = 0.0;
      ASSERT_TRUE(isMotionSuccess(ipo.execute(t, &way, &vel, &acc, &jrk))) << move << " " << cycle;
      // The reference is built while pos still holds the previous cycle; updatePos() overwrites it
      // only afterwards. In the reverse order, coordinates that ought to stay would be compared
      // with themselves.
      const Reference ref = referenceCycle(ipo, t, pos, start, target, followers, leader);
      ipo.updatePos(pos);
      for (std::size_t i = 0; i < 16; ++i) ASSERT_EQ(bitsOf(pos[i]), bitsOf(ref.pos[i])) << move << " " << cycle << " " << i;
      ASSERT_EQ(bitsOf(way), bitsOf(ref.way)) << move << " " << cycle;
      ASSERT_EQ(bitsOf(vel), bitsOf(ref.vel)) << move << " " << cycle;
      ASSERT_EQ(bitsOf(acc), bitsOf(ref.acc)) << move << " " << cycle;
      ASSERT_EQ(bitsOf(jrk), bitsOf(ref.jrk)) << move << " " << cycle;
      for (std::size_t k = 0; k < IpoKinAsyncInspect::axes(ipo).size(); ++k) {
        ASSERT_EQ(bitsOf(IpoKinAsyncInspect::axes(ipo)[k].vel), bitsOf(ref.axisVel[k])) << move << " " << cycle << " " << k;
        ASSERT_EQ(bitsOf(IpoKinAsyncInspect::axes(ipo)[k].acc), bitsOf(ref.axisAcc[k])) << move << " " << cycle << " " << k;
      }
      // Two re-plans per move, the second after twice as many cycles: the first with new factors
      // alone, the second with limited speed on the axes that adapt.
      if (cycle == replanAt || cycle == 2 * replanAt) {
        const auto mode = cycle == replanAt ? data::SOM_NORMAL_MODE : data::SOM_SAFE_LIMITED_SPEED;
        ASSERT_TRUE(isMotionSuccess(ipo.replan(pos, 0.3 + 0.7 * unit(rng), 0.3 + 0.7 * unit(rng), slsVel, slsAdapt,
                                               mode)))
            << move << " " << cycle;
        t = 0.0;
      }
      // Runs 0.1 s past the end, about 50 cycles, so the outputs at rest are compared as well.
      if (cycle > 2 * replanAt && t > ipo.getTotalTime() + 0.1) break;
    }
  }
}

// The way each cycle is the length of the whole 16-coordinate offset from
// the start, summed in coordinate order, bit for bit: also with coordinates
// that stay within the no-move band off their start, a coordinate without
// configuration that follows, and across a replan.
TEST_F(IpoKinAsyncTest, WayIsTheFullOffsetLength) {
  Axes ax;
  AsyncPositions start{};
  // Starts other than zero make sure that the way is measured from the start and not from the
  // origin.
  start[1] = 0.25;
  start[4] = 1e-3;
  AsyncPositions target = start;
  target[0] = 1.0;
  target[1] = -0.5;
  target[2] = 0.5;
  target[4] = 1e-3 + 1e-14;  // stays: within the no-move band
  target[6] = -3e-15;       // stays
  target[9] = 0.75;          // no configuration: follows
  IpoKinAsync ipo;
  ASSERT_EQ(ipo.init(start, target, ax.cfgs, factors(1.0, 1.0), nullptr, kDt), 0x120000u);
  // No axis adapts, so the safe velocities of zero have no effect on the re-plan.
  const std::array<double, 16> noSls{};
  const std::array<bool, 16> noAdapt{};
  for (int cycle = 1; cycle < 3000; ++cycle) {
    // A way of -1 cannot come out of a square root, so a value left unwritten is noticed.
    double way = -1.0, vel = 0.0, acc = 0.0, jrk = 0.0;
    ASSERT_TRUE(isMotionSuccess(ipo.execute(cycle * kDt, &way, &vel, &acc, &jrk))) << cycle;
    AsyncPositions pos;
    ipo.updatePos(pos);
    double w2 = 0.0;
    for (std::size_t i = 0; i < 16; ++i) {
      const double d = pos[i] - start[i];
      w2 += d * d;
    }
    ASSERT_EQ(way, std::sqrt(w2)) << cycle;
    if (cycle == 400) {
      ASSERT_TRUE(isMotionSuccess(ipo.replan(pos, 0.5, 0.5, noSls, noAdapt, data::SOM_NORMAL_MODE)));
    }
  }
}


}  // namespace
