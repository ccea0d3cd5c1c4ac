// A Cartesian kinematics of the kernel with three axes on the simulated
// drive, moved by the command library's kinematics commands over this
// library's real jobs and checked cycle by cycle: the kinematics' pose and
// every axis' own set-point (the axes follow the kinematics).

#include <algorithm>
#include <array>
#include <memory>
#include <cmath>
#include <string>
#include <vector>

#include "kin_kernel_fixture.h"
#include "motion/commands/ext_dep_mgr.h"
#include "motion/core/cfg/flat_items.h"
#include "motion/core/cmd/cmd_factories.h"
#include "motion/core/cmd/generic_cmd_option_factory.h"
#include "motion/core/cmd/insert_cmd_helper.h"
#include "motion/core/cmd/kin/kin_cmd_move.h"
#include "motion/core/cmd/kin/kin_cmd_steer.h"
#include "motion/core/cmd/opt/cmd_opt_records.h"
#include "motion/core/data/kin_data.h"
#include "motion/core/job/geometry/geo_circular.h"

namespace {

using namespace kernel_e2e;
using namespace motion::core::cmd::kin;
using Vec = std::array<double, 3>;

double dist(const Vec& a, const Vec& b) { return std::hypot(a[0] - b[0], a[1] - b[1], a[2] - b[2]); }

// Distance of p from the segment a-b.
double offLine(const Vec& p, const Vec& a, const Vec& b) {
  const Vec d{b[0] - a[0], b[1] - a[1], b[2] - a[2]};
  const double l2 = d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
  double t = l2 > 0 ? ((p[0] - a[0]) * d[0] + (p[1] - a[1]) * d[1] + (p[2] - a[2]) * d[2]) / l2 : 0.0;
  t = std::clamp(t, 0.0, 1.0);
  return dist(p, Vec{a[0] + t * d[0], a[1] + t * d[1], a[2] + t * d[2]});
}

class KinPathE2E : public KinKernelFixture {
 protected:
  // As the kernel's boot does: the kinematics takes its command options from
  // the generic option factory, and its eternal ones (the machine
  // coordinate system, the active plane, the feed group) before it runs.
  // Without them a command has no transformation jobs at all.
  void fpSetUp() override {
    KinKernelFixture::fpSetUp();
    if (HasFatalFailure()) return;
    IGenericCmdOptionFactory* f = nullptr;
    ASSERT_EQ(CmdFactories::getInstance().createGenericCmdOptionFactory(
                  env.factory(), [](const CmdTypeID&, const std::string&, bool) { return STS_OK; }, f),
              STS_OK);
    options.reset(f);
    ASSERT_EQ(options->registerCoreCmdOpt(), STS_OK);
    ASSERT_EQ(kin->getCmdOptHandler()->init(options.get(), kin), STS_OK);
    ASSERT_EQ(kin->prepareForRunning(), OK);
  }
  std::unique_ptr<IGenericCmdOptionFactory> options;
  Vec kinPos() const {
    const std::array<double, 16> p = kin->getData()->getIpoPos();
    return {p[0], p[1], p[2]};
  }
  // One cycle; the kinematics' pose and each axis' set-point agree.
  Vec step() {
    kinCycle();
    const Vec p = kinPos();
    const std::vector<ObjAxs*> all = axes();
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(all[k]->getData()->getIpoPos(), p[k], 1e-12) << "axis " << k;
    return p;
  }
  std::uint64_t add(KinCmdType type, const IContainer* values, bool buffered) {
    IKinCmd* c = kinFactory->createCommand(type, buffered);
    EXPECT_NE(c, nullptr);
    if (c == nullptr) return 0;
    EXPECT_EQ(c->toICmd()->setCmdValues(values, src, kin, buffered), STS_OK);
    std::uint64_t id = 0;
    EXPECT_EQ(kin->addCommand(src, c->toICmd(), id), OK) << kin->getDiagnosis()->getDescription();
    return id;
  }
  // Runs the command to its end, each cycle's pose checked by onPath and
  // the path velocity by the limit; the number of cycles.
  template <typename OnPath>
  int runChecked(std::uint64_t id, double vel, OnPath&& onPath) {
    int cycles = 0;
    Vec last = kinPos();
    const double cycleTime = kin->getCycleTime();
    for (; cycles < 5000 && kin->getCmdState(id) != CmdState::DONE; ++cycles) {
      const Vec p = step();
      const double v = std::fabs(kin->getData()->getIpoVel());
      // No jump: the way of one cycle stays within the velocity.
      const double way = dist(p, last);
      if (v > vel * (1 + 1e-9) || way > vel * cycleTime * (1 + 1e-6) + 1e-12 || !onPath(p)) {
        ADD_FAILURE() << "cycle " << cycles << ": velocity " << v << ", way " << way << " in " << cycleTime
                      << " s, at " << p[0] << " " << p[1] << " " << p[2];
        break;
      }
      last = p;
    }
    EXPECT_EQ(kin->getCmdState(id), CmdState::DONE) << kin->getDiagnosis()->getDescription();
    EXPECT_EQ(kin->getErrLevel()->load(), ErrLevel::UNDEFINED) << kin->getDiagnosis()->getDescription();
    return cycles;
  }
};

KinCmdMoveDataT lineRecord(const Vec& xyz, CmdTargetCOS cos, double vel) {
  KinCmdMoveDataT r;
  for (double& v : r.targetPos) v = 0.0;
  for (int k = 0; k < 3; ++k) r.targetPos[k] = xyz[k];
  r.cos = static_cast<::motion::core::cmd::kin::CmdTargetCOS>(static_cast<std::int32_t>(cos));
  r.lim = DynamicLimitsT{vel, 1.0, 1.0, 10.0, 10.0, 0, 0};
  return r;
}

// Lines in product and world coordinates, absolute and relative: every
// cycle's pose lies on the straight line to the target, which is reached.
TEST_F(KinPathE2E, LinesInProductAndWorldCoordinatesStayOnTheirLine) {
  powerAndEnable();
  struct Case {
    const char* name;
    KinCmdType type;
    CmdTargetCOS cos;
    Vec values;
    Vec end;
  };
  const Case cases[] = {
      {"absolute in PCS", KinCmdType::MOVE_ABS, CmdTargetCOS::PCS, {0.01, -0.02, 0.005}, {0.01, -0.02, 0.005}},
      {"relative in PCS", KinCmdType::MOVE_REL, CmdTargetCOS::PCS, {0.01, 0.01, 0.0}, {0.02, -0.01, 0.005}},
      {"absolute in WCS", KinCmdType::MOVE_ABS, CmdTargetCOS::WCS, {-0.01, 0.0, 0.01}, {-0.01, 0.0, 0.01}},
      {"relative in WCS", KinCmdType::MOVE_REL, CmdTargetCOS::WCS, {0.0, 0.015, -0.01}, {-0.01, 0.015, 0.0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Vec start = kinPos();
    const KinCmdMoveDatum datum(lineRecord(c.values, c.cos, 0.1));
    const std::uint64_t id = add(c.type, &datum, true);
    ASSERT_NE(id, 0u);
    double before = 0.0;
    const int cycles = runChecked(id, 0.1, [&](const Vec& p) {
      // On the line, and never back towards the start.
      const double done = dist(p, start);
      const bool ok = offLine(p, start, c.end) < 1e-9 && done >= before - 1e-12;
      before = done;
      return ok;
    });
    EXPECT_GT(cycles, 10) << "a line of some mm at most 0.1 m/s takes time";
    EXPECT_LT(dist(kinPos(), c.end), 1e-9);
  }
}

// Machine coordinates through the kinematics' Cartesian fall-back (no
// transformation set configured): a line and a direct move to a target in
// MCS run on their path and reach the target, which the axes then hold.
TEST_F(KinPathE2E, MovesInMachineCoordinatesReachTheirTarget) {
  powerAndEnable();
  struct Case {
    const char* name;
    KinCmdType type;
    Vec end;
  };
  const Case cases[] = {
      {"line in MCS", KinCmdType::MOVE_ABS, {0.012, -0.004, 0.006}},
      {"direct move in MCS", KinCmdType::MOVE_DIRECT_ABS, {-0.005, 0.01, -0.002}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Vec start = kinPos();
    const bool line = c.type == KinCmdType::MOVE_ABS;
    const KinCmdMoveDatum lineValues(lineRecord(c.end, CmdTargetCOS::MCS, 0.1));
    const KinCmdMoveDirectDatum directValues(toDirectRecord(lineRecord(c.end, CmdTargetCOS::MCS, 0.0)));
    const std::uint64_t id = add(c.type, line ? static_cast<const IContainer*>(&lineValues) : &directValues, true);
    ASSERT_NE(id, 0u);
    int cycles = 0;
    if (line) {
      cycles = runChecked(id, 0.1, [&](const Vec& p) { return offLine(p, start, c.end) < 1e-9; });
    } else {
      // Planned in joint space; on a Cartesian kinematics still a line.
      for (; cycles < 5000 && kin->getCmdState(id) != CmdState::DONE; ++cycles) {
        const Vec p = step();
        if (offLine(p, start, c.end) > 1e-9) {
          ADD_FAILURE() << "off the line in cycle " << cycles;
          break;
        }
      }
      EXPECT_EQ(kin->getCmdState(id), CmdState::DONE) << kin->getDiagnosis()->getDescription();
    }
    EXPECT_GT(cycles, 10);
    EXPECT_LT(dist(kinPos(), c.end), 1e-9);
    const std::vector<ObjAxs*> all = axes();
    for (int i = 0; i < 5; ++i) EXPECT_LT(dist(step(), c.end), 1e-9);
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(all[k]->getData()->getIpoPos(), c.end[k], 1e-9) << "axis " << k;
  }
}

// Two lines at a right angle with blending or a polynomial transition in
// force, each from where the last case ended: cycle by cycle the
// path leaves the first line only within the blending distance of the
// corner, cuts the corner without stopping there, never jumps, and ends on
// the second line's target with both commands done.
// Run without a system configuration (lines over the one-command
// interpolator) and with the system's default one (the zone interpolator),
// as a running system plans them.
class KinCornerE2E : public KinPathE2E, public ::testing::WithParamInterface<bool> {};

TEST_P(KinCornerE2E, BlendedAndPolynomialCornersAreCutWithoutStoppingCycleByCycle) {
  motion::core::cfg::SysCfgFlatItems sys;
  if (GetParam()) motion::commands::ExtDepMgr::getInstance().setSysCfg(&sys);
  struct Restore {
    ~Restore() { motion::commands::ExtDepMgr::getInstance().setSysCfg(nullptr); }
  } restore;
  powerAndEnable();
  const double blend = 0.002;
  const motion::core::cmd::OptBlendingDatum blendData(motion::core::cmd::OptionBlendingT{blend, blend});
  const motion::core::cmd::OptPolyTransDatum polyData(motion::core::cmd::OptionPolyTransT{blend, blend, 0.0, 0, 0});
  const struct {
    const char* option;
    const IContainer* data;
  } cases[] = {{"Blend", &blendData}, {"PolyTrans", &polyData}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.option);
    ICmdOption* raw = nullptr;
    std::string error;
    ASSERT_EQ(options->createCmdOption(CmdTypeID{ObjectType::Kinematics, c.option}, raw, error), STS_OK) << error;
    std::unique_ptr<ICmdOption> option(raw);
    ASSERT_EQ(option->setParameter(c.data, kin, kin->getDiagnosis()), STS_OK) << kin->getDiagnosis()->getDescription();
    ASSERT_EQ(option->setDuration(CmdOptPermType::PermOn), STS_OK);
    option->createActivationString();
    ASSERT_EQ(kin->getCmdOptHandler()->insertOption(c.option, option), STS_OK);

    const Vec start = kinPos();
    const Vec corner{start[0] + 0.02, start[1], start[2]};
    const Vec end{corner[0], corner[1] + 0.02, corner[2]};
    const double vel = 0.05;
    const KinCmdMoveDatum first(lineRecord(corner, CmdTargetCOS::PCS, vel));
    const KinCmdMoveDatum second(lineRecord(end, CmdTargetCOS::PCS, vel));
    const std::uint64_t a = add(KinCmdType::MOVE_ABS, &first, true);
    const std::uint64_t b = add(KinCmdType::MOVE_ABS, &second, true);
    ASSERT_NE(a, 0u);
    ASSERT_NE(b, 0u);
    const double cycleTime = kin->getCycleTime();
    Vec last = start;
    double nearestCorner = 1.0;
    double slowestNearCorner = vel;
    bool moving = false;
    int offBothLines = 0;
    int cycles = 0;
    for (; cycles < 5000 && kin->getCmdState(b) != CmdState::DONE; ++cycles) {
      const Vec p = step();
      const double v = std::fabs(kin->getData()->getIpoVel());
      moving = moving || v > 0.0;
      const double way = dist(p, last);
      const double toCorner = dist(p, corner);
      const bool onPath =
          offLine(p, start, corner) < 1e-9 || offLine(p, corner, end) < 1e-9 || toCorner <= blend + 1e-9;
      if (v > vel * (1 + 1e-9) || way > vel * cycleTime * (1 + 1e-6) + 1e-12 || !onPath) {
        ADD_FAILURE() << "cycle " << cycles << ": velocity " << v << ", way " << way << ", at " << p[0] << " " << p[1]
                      << " " << p[2];
        break;
      }
      nearestCorner = std::min(nearestCorner, toCorner);
      if (offLine(p, start, corner) > 1e-6 && offLine(p, corner, end) > 1e-6) ++offBothLines;
      if (toCorner <= blend) slowestNearCorner = std::min(slowestNearCorner, v);
      last = p;
    }
    EXPECT_EQ(kin->getCmdState(a), CmdState::DONE) << kin->getDiagnosis()->getDescription();
    EXPECT_EQ(kin->getCmdState(b), CmdState::DONE) << kin->getDiagnosis()->getDescription();
    EXPECT_EQ(kin->getErrLevel()->load(), ErrLevel::NONE) << kin->getDiagnosis()->getDescription();
    EXPECT_TRUE(moving);
    EXPECT_GT(nearestCorner, 1e-4) << "the corner is cut";
    EXPECT_GT(offBothLines, 5) << "on the blend between the lines for some cycles";
    EXPECT_GT(slowestNearCorner, 0.0) << "no stop at the corner";
    EXPECT_LT(dist(kinPos(), end), 1e-9);
    ASSERT_EQ(kin->getCmdOptHandler()->removeOption(c.option), STS_OK);
  }
}

INSTANTIATE_TEST_SUITE_P(SystemConfiguration, KinCornerE2E, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& i) {
                           return std::string(i.param ? "ZoneInterpolator" : "NoSystemConfiguration");
                         });

// Two buffered lines one after the other on the same straight, no option in
// force: the second starts where the first ends. Cycle by cycle the pose
// moves only forward along the straight (never back to the first line's
// start), never faster than the velocity allows, the first line ends at
// standstill on the joint and the second reaches its target.
TEST_F(KinPathE2E, SecondOfTwoBufferedLinesStartsAtTheEndOfTheFirst) {
  powerAndEnable();
  const Vec start = kinPos();
  const Vec joint{start[0] + 0.01, start[1] + 0.01, start[2]};
  const Vec end{start[0] + 0.02, start[1] + 0.02, start[2]};
  const double vel = 0.05;
  const KinCmdMoveDatum first(lineRecord(joint, CmdTargetCOS::PCS, vel));
  const KinCmdMoveDatum second(lineRecord(end, CmdTargetCOS::PCS, vel));
  const std::uint64_t a = add(KinCmdType::MOVE_ABS, &first, true);
  const std::uint64_t b = add(KinCmdType::MOVE_ABS, &second, true);
  ASSERT_NE(a, 0u);
  ASSERT_NE(b, 0u);
  double done = 0.0;
  bool firstDone = false;
  double slowestAtJoint = vel;
  const int cycles = runChecked(b, vel, [&](const Vec& p) {
    const double now = dist(p, start);
    const bool forward = now >= done - 1e-12;
    done = now;
    if (dist(p, joint) < 5e-4) slowestAtJoint = std::min(slowestAtJoint, std::fabs(kin->getData()->getIpoVel()));
    if (!firstDone && kin->getCmdState(a) == CmdState::DONE) {
      firstDone = true;
      // Done on the joint; the second line may use the rest of that cycle.
      EXPECT_GE(dist(p, start), dist(joint, start) - 1e-9) << "the first line is done before the joint";
      EXPECT_LT(dist(p, joint), vel * kin->getCycleTime()) << "the first line is done past the joint";
    }
    return forward && offLine(p, start, end) < 1e-9;
  });
  EXPECT_GT(cycles, 20);
  EXPECT_TRUE(firstDone);
  EXPECT_EQ(kin->getCmdState(a), CmdState::DONE);
  EXPECT_LT(slowestAtJoint, 1e-3) << "the first line ends at standstill";
  EXPECT_LT(dist(kinPos(), end), 1e-9);
  const std::vector<ObjAxs*> all = axes();
  for (int i = 0; i < 5; ++i) EXPECT_LT(dist(step(), end), 1e-9) << "cycle " << i << " after the end";
  for (int k = 0; k < 3; ++k) EXPECT_NEAR(all[k]->getData()->getIpoPos(), end[k], 1e-9) << "axis " << k;
}

// Two lines one after the other on the same straight with continuous motion
// in force: the kinematics passes the joint without stopping, cycle by cycle
// on the straight, and the second line reaches its target.
TEST_F(KinPathE2E, ContinuousMotionPassesTheJointOfTwoLinesWithoutStopping) {
  // The system's default: lines plan their path over the zone interpolator.
  // Without a system configuration they take the single-command
  // interpolator, which ends every command at standstill.
  motion::core::cfg::SysCfgFlatItems sys;
  motion::commands::ExtDepMgr::getInstance().setSysCfg(&sys);
  struct Restore {
    ~Restore() { motion::commands::ExtDepMgr::getInstance().setSysCfg(nullptr); }
  } restore;
  powerAndEnable();
  ICmdOption* raw = nullptr;
  std::string error;
  ASSERT_EQ(options->createCmdOption(CmdTypeID{ObjectType::Kinematics, "ContMotion"}, raw, error), STS_OK) << error;
  std::unique_ptr<ICmdOption> option(raw);
  ASSERT_EQ(option->setParameter(nullptr, kin, kin->getDiagnosis()), STS_OK);
  ASSERT_EQ(option->setDuration(CmdOptPermType::PermOn), STS_OK);
  option->createActivationString();
  ASSERT_EQ(kin->getCmdOptHandler()->insertOption("ContMotion", option), STS_OK);
  const Vec start = kinPos();
  const Vec joint{start[0] + 0.01, start[1] + 0.01, start[2]};
  const Vec end{start[0] + 0.02, start[1] + 0.02, start[2]};
  const double vel = 0.05;
  const KinCmdMoveDatum first(lineRecord(joint, CmdTargetCOS::PCS, vel));
  const KinCmdMoveDatum second(lineRecord(end, CmdTargetCOS::PCS, vel));
  const std::uint64_t a = add(KinCmdType::MOVE_ABS, &first, true);
  const std::uint64_t b = add(KinCmdType::MOVE_ABS, &second, true);
  ASSERT_NE(a, 0u);
  ASSERT_NE(b, 0u);
  double done = 0.0;
  double slowestAtJoint = vel;
  const int cycles = runChecked(b, vel, [&](const Vec& p) {
    const double now = dist(p, start);
    const bool forward = now >= done - 1e-12;
    done = now;
    if (dist(p, joint) < 5e-4) slowestAtJoint = std::min(slowestAtJoint, std::fabs(kin->getData()->getIpoVel()));
    return forward && offLine(p, start, end) < 1e-9;
  });
  EXPECT_GT(cycles, 10);
  EXPECT_EQ(kin->getCmdState(a), CmdState::DONE);
  EXPECT_LT(dist(kinPos(), end), 1e-9);
  EXPECT_GT(slowestAtJoint, 0.5 * vel) << "no stop at the joint";
  ASSERT_EQ(kin->getCmdOptHandler()->removeOption("ContMotion"), STS_OK);
}


using CircleDatum = motion::core::job::JobNamedType<KinCmdMoveCircleDataT, KinCmdMoveCircleData___t>;

// Half circles in the XY plane by radius and by centre, both ways round:
// every cycle's pose keeps its distance from the centre and its height.
TEST_F(KinPathE2E, ArcsKeepTheirRadiusEveryCycle) {
  powerAndEnable();
  namespace geo = motion::core::job;
  struct Case {
    const char* name;
    KinCmdType type;
    bool byRadius;
    double sideY;  // the side of the chord the centre is on
  };
  // From (0,0) to (0.02,0): radius 0.01, centre (0.01,0); the 2D arc by
  // radius takes the short way, so with the chord as diameter both ways.
  const Case cases[] = {
      {"clockwise by centre", KinCmdType::CIRCLE_2D_CW, false, 1.0},
      {"counter-clockwise by centre", KinCmdType::CIRCLE_2D_CCW, false, -1.0},
      {"clockwise by radius", KinCmdType::CIRCLE_2D_CW, true, 1.0},
      {"counter-clockwise by radius", KinCmdType::CIRCLE_2D_CCW, true, -1.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Vec start = kinPos();
    const Vec end{start[0] + 0.02, start[1], start[2]};
    const Vec centre{start[0] + 0.01, start[1], start[2]};
    KinCmdMoveCircleDataT r;
    r.cos = CmdTargetCOS::PCS;
    r.lim = DynamicLimitsT{0.05, 1.0, 1.0, 10.0, 10.0, 0, 0};
    r.targetPose.pairs[0] = {end[0], 0};
    r.targetPose.pairs[1] = {end[1], 1};
    r.targetPose.count = 2;
    if (c.byRadius) {
      r.circleData.pairs[0] = {0.01, geo::CIRCLE_RADIUS, 0};
      r.circleData.count = 1;
    } else {
      r.circleData.pairs[0] = {0.01, geo::CIRCLE_CP_X, 0};  // relative to the start
      r.circleData.pairs[1] = {0.0, geo::CIRCLE_CP_Y, 0};
      r.circleData.count = 2;
    }
    const CircleDatum datum(r);
    const std::uint64_t id = add(c.type, &datum, true);
    ASSERT_NE(id, 0u);
    double side = 0.0;
    const int cycles = runChecked(id, 0.05, [&](const Vec& p) {
      side = std::max(side, std::fabs(p[1] - start[1]));
      // Clockwise in XY from the left end of the chord goes through +Y.
      const bool rightSide = std::fabs(p[1] - start[1]) < 1e-6 || (p[1] - start[1]) * c.sideY > 0.0;
      return std::fabs(std::hypot(p[0] - centre[0], p[1] - centre[1]) - 0.01) < 1e-9 &&
             std::fabs(p[2] - start[2]) < 1e-12 && rightSide;
    });
    EXPECT_GT(cycles, 10);
    EXPECT_NEAR(side, 0.01, 1e-4) << "the arc passes its apex";
    EXPECT_LT(dist(kinPos(), end), 1e-9);
    // Back for the next case.
    const KinCmdMoveDatum back(lineRecord(start, CmdTargetCOS::PCS, 0.1));
    const std::uint64_t b = add(KinCmdType::MOVE_ABS, &back, true);
    runKinUntilDone(b, 5000);
    ASSERT_EQ(kin->getCmdState(b), CmdState::DONE);
  }
}

// A half circle through an intermediate point in a plane tilted against
// every axis plane: every cycle's pose keeps its distance from the centre
// and stays in the plane, the intermediate point is passed and the end is
// reached. Given absolute and incremental to the start.
TEST_F(KinPathE2E, ThreeDimensionalArcStaysOnItsCircleEveryCycle) {
  powerAndEnable();
  namespace geo = motion::core::job;
  const double r = 0.01;
  const double a = std::sqrt(0.5);
  const Vec e1{1.0, 0.0, 0.0};
  const Vec e2{0.0, a, a};
  const Vec n{0.0, -a, a};  // e1 x e2
  for (const bool incremental : {false, true}) {
    SCOPED_TRACE(incremental ? "intermediate point incremental" : "intermediate point absolute");
    const Vec start = kinPos();
    const Vec centre{start[0] + r * e1[0], start[1], start[2]};
    Vec mid{};
    Vec end{};
    for (int k = 0; k < 3; ++k) {
      mid[k] = centre[k] + r * e2[k];
      end[k] = centre[k] + r * e1[k];
    }
    KinCmdMoveCircleDataT rec;
    rec.cos = CmdTargetCOS::PCS;
    rec.lim = DynamicLimitsT{0.05, 1.0, 1.0, 10.0, 10.0, 0, 0};
    for (std::uint16_t k = 0; k < 3; ++k) {
      rec.targetPose.pairs[k] = {end[k], k};
      const double ip = incremental ? mid[k] - start[k] : mid[k];
      rec.circleData.pairs[k] = {ip, static_cast<std::uint16_t>(geo::CIRCLE_IP_X + k),
                             static_cast<std::uint16_t>(incremental ? geo::kCircleAttrIncremental : 0)};
    }
    rec.targetPose.count = 3;
    rec.circleData.count = 3;
    const CircleDatum datum(rec);
    const std::uint64_t id = add(KinCmdType::CIRCLE_3D, &datum, true);
    ASSERT_NE(id, 0u);
    double nearestMid = 1.0;
    const int cycles = runChecked(id, 0.05, [&](const Vec& p) {
      nearestMid = std::min(nearestMid, dist(p, mid));
      const Vec d{p[0] - centre[0], p[1] - centre[1], p[2] - centre[2]};
      const double off = d[0] * n[0] + d[1] * n[1] + d[2] * n[2];
      return std::fabs(dist(p, centre) - r) < 1e-9 && std::fabs(off) < 1e-9;
    });
    EXPECT_GT(cycles, 10);
    // Within one cycle's way at 0.05 m/s.
    EXPECT_LT(nearestMid, 0.05 * kin->getCycleTime()) << "the arc passes its intermediate point";
    EXPECT_LT(dist(kinPos(), end), 1e-9);
    const KinCmdMoveDatum back(lineRecord(start, CmdTargetCOS::PCS, 0.1));
    const std::uint64_t b = add(KinCmdType::MOVE_ABS, &back, true);
    runKinUntilDone(b, 5000);
    ASSERT_EQ(kin->getCmdState(b), CmdState::DONE);
  }
}

// Circle data that give no circle, each on a fresh kinematics as a refusal
// leaves it in its error stop: refused in preparation with the geometry's
// detailed code, and the kinematics never leaves its start.
struct BadCircle {
  const char* name;
  KinCmdType type;
  std::uint32_t detail;
};

class BadCircleE2E : public KinPathE2E, public ::testing::WithParamInterface<BadCircle> {};

TEST_P(BadCircleE2E, IsRefusedBeforeAnythingMoves) {
  namespace geo = motion::core::job;
  powerAndEnable();
  const BadCircle& c = GetParam();
  const Vec start = kinPos();
  KinCmdMoveCircleDataT r;
  r.cos = CmdTargetCOS::PCS;
  r.lim = DynamicLimitsT{0.05, 1.0, 1.0, 10.0, 10.0, 0, 0};
  r.targetPose.pairs[0] = {start[0] + 0.02, 0};
  r.targetPose.pairs[1] = {start[1], 1};
  r.targetPose.pairs[2] = {start[2], 2};
  r.targetPose.count = 3;
  switch (c.detail) {
    case 0x0C5604B9u:  // intermediate point on the chord
      r.circleData.pairs[0] = {0.01, geo::CIRCLE_IP_X, geo::kCircleAttrIncremental};
      r.circleData.pairs[1] = {0.0, geo::CIRCLE_IP_Y, geo::kCircleAttrIncremental};
      r.circleData.pairs[2] = {0.0, geo::CIRCLE_IP_Z, geo::kCircleAttrIncremental};
      r.circleData.count = 3;
      break;
    case 0x0C5604B5u:  // radius below half the chord
      r.circleData.pairs[0] = {0.009, geo::CIRCLE_RADIUS, 0};
      r.circleData.count = 1;
      break;
    default:  // a centre 1 mm nearer the end than the start
      r.circleData.pairs[0] = {0.0105, geo::CIRCLE_CP_X, 0};
      r.circleData.pairs[1] = {0.0, geo::CIRCLE_CP_Y, 0};
      r.circleData.count = 2;
      break;
  }
  const CircleDatum datum(r);
  const std::uint64_t id = add(c.type, &datum, true);
  ASSERT_NE(id, 0u);
  for (int i = 0; i < 100; ++i) EXPECT_LT(dist(step(), start), 1e-12) << "cycle " << i;
  EXPECT_NE(kin->getCmdState(id), CmdState::DONE);
  EXPECT_NE(kin->getErrLevel()->load(), ErrLevel::NONE);
  EXPECT_EQ(kin->getDiagnosis()->getDetailedDiagCode(), c.detail) << kin->getDiagnosis()->getDescription();
}

INSTANTIATE_TEST_SUITE_P(Circles, BadCircleE2E,
                         ::testing::Values(BadCircle{"collinear3D", KinCmdType::CIRCLE_3D, 0x0C5604B9u},
                                           BadCircle{"radiusBelowHalfChord", KinCmdType::CIRCLE_2D_CW, 0x0C5604B5u},
                                           BadCircle{"centreNotEquidistant", KinCmdType::CIRCLE_2D_CCW, 0x0C5604B6u}),
                         [](const ::testing::TestParamInfo<BadCircle>& info) { return std::string(info.param.name); });

// A box zone over X, Y and Z of the given kind (0 safe zone, 1 exclusive
// work area).
motion::core::job::OptionSingleSafeZone zoneBox(const char* name, std::int32_t type, const Vec& lo, const Vec& hi) {
  motion::core::job::OptionSingleSafeZone z;
  z.name = name;
  z.type = type;
  for (int k = 0; k < 3; ++k) z.limits[static_cast<std::size_t>(k)] = {lo[k], hi[k], 1};
  return z;
}

// A direct move (planned in joint space) whose path crosses a safe zone
// thinner than one cycle's way: no interpolated pose would land inside, yet
// the move is refused in its preparation with the zone's diagnosis and the
// kinematics never leaves its start. A zone beside the path lets it run.
// Each case on a fresh kinematics, as a refusal leaves it in its error stop.
enum class ZoneCase { CrossedInProduct, CrossedInAxes, Beside };

class DirectMoveSafeZoneE2E : public KinPathE2E, public ::testing::WithParamInterface<ZoneCase> {};

TEST_P(DirectMoveSafeZoneE2E, ThinZoneAcrossThePathRefusesTheMoveBeforeItMoves) {
  powerAndEnable();
  using motion::core::job::OptionSafeZones;
  const Vec start = kinPos();
  const Vec end{start[0] + 0.02, start[1] + 0.01, start[2]};
  const double mx = start[0] + 0.01;
  OptionSafeZones zones;
  std::string name;
  switch (GetParam()) {
    case ZoneCase::CrossedInProduct:
      name = "thin";
      zones.pcsZones.push_back(zoneBox("thin", 0, {mx - 1e-6, -1.0, -1.0}, {mx + 1e-6, 1.0, 1.0}));
      break;
    case ZoneCase::CrossedInAxes:  // the axes are X, Y and Z
      name = "thinACS";
      zones.acsZones.push_back(zoneBox("thinACS", 0, {mx - 1e-6, -1.0, -1.0}, {mx + 1e-6, 1.0, 1.0}));
      break;
    case ZoneCase::Beside:
      zones.pcsZones.push_back(zoneBox("beside", 0, {mx - 1e-6, start[1] + 0.02, -1.0}, {mx + 1e-6, 1.0, 1.0}));
      break;
  }
  ICmdOption* raw = nullptr;
  std::string error;
  ASSERT_EQ(options->createCmdOption(CmdTypeID{ObjectType::Kinematics, "SafeZones"}, raw, error), STS_OK) << error;
  std::unique_ptr<ICmdOption> option(raw);
  const motion::core::cmd::OptSafeZonesDatum zoneData(zones);
  ASSERT_EQ(option->setParameter(&zoneData, kin, kin->getDiagnosis()), STS_OK) << kin->getDiagnosis()->getDescription();
  ASSERT_EQ(option->setDuration(CmdOptPermType::PermOn), STS_OK);
  option->createActivationString();
  ASSERT_EQ(kin->getCmdOptHandler()->insertOption("SafeZones", option), STS_OK);

  const KinCmdMoveDirectDatum datum(toDirectRecord(lineRecord(end, CmdTargetCOS::PCS, 0.0)));
  const std::uint64_t id = add(KinCmdType::MOVE_DIRECT_ABS, &datum, true);
  ASSERT_NE(id, 0u);
  if (name.empty()) {
    EXPECT_GT(runKinUntilDone(id, 5000), 10) << "a move of some mm takes time";
    EXPECT_EQ(kin->getCmdState(id), CmdState::DONE) << kin->getDiagnosis()->getDescription();
    EXPECT_LT(dist(kinPos(), end), 1e-9);
    return;
  }
  for (int i = 0; i < 100; ++i) EXPECT_LT(dist(step(), start), 1e-12) << "cycle " << i;
  EXPECT_NE(kin->getCmdState(id), CmdState::DONE);
  EXPECT_NE(kin->getErrLevel()->load(), ErrLevel::NONE) << kin->getDiagnosis()->getDescription();
  EXPECT_EQ(kin->getDiagnosis()->getDetailedDiagCode(), 0x0C550332u) << kin->getDiagnosis()->getDescription();
  EXPECT_NE(kin->getDiagnosis()->getDescription().find(name), std::string::npos)
      << kin->getDiagnosis()->getDescription();
  char violated[64] = {};
  ASSERT_TRUE(kin->getData()->getKinSafeAreaData()->getLastSafeZoneViolationName(violated));
  EXPECT_EQ(std::string(violated), name);
}

INSTANTIATE_TEST_SUITE_P(Zones, DirectMoveSafeZoneE2E,
                         ::testing::Values(ZoneCase::CrossedInProduct, ZoneCase::CrossedInAxes, ZoneCase::Beside));

KinCmdJogDataT jogRecord(const Vec& dir, double incr, double vel) {
  KinCmdJogDataT r;
  for (int k = 0; k < 3; ++k) r.jogDir[k] = dir[k];
  r.cos = static_cast<::motion::core::cmd::kin::CmdTargetCOS>(static_cast<std::int32_t>(CmdTargetCOS::PCS));
  r.jogIncr = incr;
  r.lim = DynamicLimitsT{vel, 1.0, 1.0, 10.0, 10.0, 0, 0};
  return r;
}

// A relative jog moves its increment along its direction and stops there.
TEST_F(KinPathE2E, RelativeJogMovesItsIncrementAlongItsDirection) {
  powerAndEnable();
  const Vec start = kinPos();
  const Vec dir{3.0, 4.0, 0.0};  // normalised by the jog to (0.6, 0.8, 0)
  const KinCmdJogDatum datum(jogRecord(dir, 0.01, 0.05));
  const std::uint64_t id = add(KinCmdType::JOG_REL, &datum, true);
  ASSERT_NE(id, 0u);
  const Vec end{start[0] + 0.006, start[1] + 0.008, start[2]};
  const int cycles = runChecked(id, 0.05, [&](const Vec& p) { return offLine(p, start, end) < 1e-9; });
  EXPECT_GT(cycles, 10);
  EXPECT_LT(dist(kinPos(), end), 1e-9);
}

// An endless jog and a line, each ended by an abort with each brake limit:
// the kinematics brakes on its path to standstill and stays there, the
// aborted command ends, and the kinematics takes a new command.
TEST_F(KinPathE2E, AbortBrakesOnThePathToStandstill) {
  powerAndEnable();
  for (std::uint32_t limit : {1u, 2u, 3u}) {
    for (const bool jog : {true, false}) {
      SCOPED_TRACE(std::string(jog ? "jog" : "line") + ", brake limit " + std::to_string(limit));
      const Vec start = kinPos();
      const Vec far{start[0] + 1.0, start[1] - 0.5, start[2]};
      const KinCmdJogDatum jogValues(jogRecord({2.0, -1.0, 0.0}, 0.0, 0.05));
      const KinCmdMoveDatum lineValues(lineRecord(far, CmdTargetCOS::PCS, 0.05));
      const std::uint64_t moving = jog ? add(KinCmdType::JOG_ABS, &jogValues, true)
                                       : add(KinCmdType::MOVE_ABS, &lineValues, true);
      ASSERT_NE(moving, 0u);
      for (int i = 0; i < 400; ++i) step();
      ASSERT_GT(std::fabs(kin->getData()->getIpoVel()), 0.01) << kin->getDiagnosis()->getDescription();
      const KinCmdAbortDatum abortValues(KinCmdBrakeDataT{static_cast<motion::core::ipo::IVAJBrakeLimit>(limit)});
      const std::uint64_t abort = add(KinCmdType::ABORT, &abortValues, false);
      ASSERT_NE(abort, 0u);
      int cycles = 0;
      for (; cycles < 2000 && kin->getCmdState(abort) != CmdState::DONE; ++cycles) {
        const Vec p = step();
        if (offLine(p, start, far) > 1e-9) {
          ADD_FAILURE() << "off the path in cycle " << cycles << " of the abort";
          break;
        }
      }
      ASSERT_EQ(kin->getCmdState(abort), CmdState::DONE) << kin->getDiagnosis()->getDescription();
      EXPECT_EQ(kin->getData()->getIpoVel(), 0.0);
      EXPECT_NE(kin->getCmdState(moving), CmdState::ACTIVE);
      const Vec held = kinPos();
      for (int i = 0; i < 20; ++i) EXPECT_EQ(dist(step(), held), 0.0) << "stands after the abort";
      // The kinematics moves again.
      const KinCmdMoveDatum home(lineRecord(start, CmdTargetCOS::PCS, 0.1));
      const std::uint64_t h = add(KinCmdType::MOVE_ABS, &home, true);
      runKinUntilDone(h, 5000);
      ASSERT_EQ(kin->getCmdState(h), CmdState::DONE) << kin->getDiagnosis()->getDescription();
      EXPECT_LT(dist(kinPos(), start), 1e-9);
    }
  }
}

// A kinematics whose commands carry no transformation jobs (never given its
// command options) cannot form X, Y or Z: a line there is refused with the
// geometry's diagnosis instead of ending at once as done without moving.
class KinWithoutOptionsE2E : public KinKernelFixture {};

TEST_F(KinWithoutOptionsE2E, ProductLineIsRefusedNotReportedDone) {
  powerAndEnable();
  KinCmdMoveDataT r;
  for (double& v : r.targetPos) v = 0.0;
  r.targetPos[0] = 0.01;
  r.cos = static_cast<::motion::core::cmd::kin::CmdTargetCOS>(static_cast<std::int32_t>(CmdTargetCOS::PCS));
  r.lim = DynamicLimitsT{0.1, 1.0, 1.0, 10.0, 10.0, 0, 0};
  const KinCmdMoveDatum datum(r);
  const std::uint64_t id = addKin(KinCmdType::MOVE_ABS, &datum);
  ASSERT_NE(id, 0u);
  for (int i = 0; i < 20 && kin->getCmdState(id) != CmdState::DONE; ++i) kinCycle();
  EXPECT_NE(kin->getCmdState(id), CmdState::DONE);
  EXPECT_EQ(kin->getDiagnosis()->getDetailedDiagCode(), 0x0C550238u) << kin->getDiagnosis()->getDescription();
  EXPECT_EQ(kin->getData()->getIpoPos()[0], 0.0);
}

}  // namespace
