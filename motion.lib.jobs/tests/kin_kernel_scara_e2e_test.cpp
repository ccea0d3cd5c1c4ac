// A six-axis kinematics of the kernel on the simulated drive whose first
// four axes form a SCARA ("Scara_LinearAxisFlange": two arm joints, the
// flange rotation and the vertical linear axis), moved by the command
// library's kinematics commands over this library's jobs. Every cycle the
// axes' own set-points are taken through the same transformation forward:
// they give back the pose the kinematics commanded.

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "kin_kernel_fixture.h"
#include "motion/core/cmd/cmd_factories.h"
#include "motion/core/cmd/generic_cmd_option_factory.h"
#include "motion/core/cmd/kin/kin_cmd_move.h"
#include "motion/core/cmd/kin/kin_cmd_steer.h"
#include "motion/core/cmd/opt/cmd_opt_records.h"
#include "motion/core/data/kin_data.h"
#include "motion/core/data/kin_joint_trafo_data.h"
#include "motion/core/job/geometry/geo_circular.h"
#include "motion/core/joint_trafo/i_joint_trafo.h"
#include "motion/kinematics/obj_register.h"

namespace {

using namespace kernel_e2e;
using namespace motion::core::cmd::kin;
using Vec = std::array<double, 3>;
namespace jt = motion::core::joint_trafo;

constexpr double kL1 = 0.3;
constexpr double kL2 = 0.25;
// Where toStart leaves the axes ax5 and ax6.
constexpr double kExtra[2] = {0.01, -0.02};

double dist(const Vec& a, const Vec& b) { return std::hypot(a[0] - b[0], a[1] - b[1], a[2] - b[2]); }

double offLine(const Vec& p, const Vec& a, const Vec& b) {
  const Vec d{b[0] - a[0], b[1] - a[1], b[2] - a[2]};
  const double l2 = d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
  double t = l2 > 0 ? ((p[0] - a[0]) * d[0] + (p[1] - a[1]) * d[1] + (p[2] - a[2]) * d[2]) / l2 : 0.0;
  t = std::clamp(t, 0.0, 1.0);
  return dist(p, Vec{a[0] + t * d[0], a[1] + t * d[1], a[2] + t * d[2]});
}

KinCmdMoveDataT moveRecord(const Vec& xyz, CmdTargetCOS cos, double vel) {
  KinCmdMoveDataT r;
  for (double& v : r.targetPos) v = 0.0;
  for (int k = 0; k < 3; ++k) r.targetPos[k] = xyz[k];
  r.cos = static_cast<::motion::core::cmd::kin::CmdTargetCOS>(static_cast<std::int32_t>(cos));
  r.lim = DynamicLimitsT{vel, 1.0, 1.0, 10.0, 10.0, 0, 0};
  return r;
}

// Axes ax1 to ax6: ax1 to ax3 rotational (Rot1, Rot2, Rot3), ax4 the linear
// Lin1, ax5 and ax6 linear axes outside the transformation.
class ScaraSixAxesE2E : public KinKernelFixture {
 protected:
  void fpSetUp() override {
    axisCount = 6;
    axisDir = 1;
    KinKernelFixture::fpSetUp();
    if (HasFatalFailure()) return;
    // As the boot's consistency check does: the one set becomes the base set.
    ASSERT_FALSE(kin->checkConsistency()) << kin->getDiagnosis()->getDescription();
    ASSERT_EQ(kin->getData()->getJointTrafoData()->getBaseTrafoMCSsetName(), "scara");
    // The kernel's boot: the command options, then the preparation to run.
    IGenericCmdOptionFactory* f = nullptr;
    ASSERT_EQ(CmdFactories::getInstance().createGenericCmdOptionFactory(
                  env.factory(), [](const CmdTypeID&, const std::string&, bool) { return STS_OK; }, f),
              STS_OK);
    options.reset(f);
    ASSERT_EQ(options->registerCoreCmdOpt(), STS_OK);
    ASSERT_EQ(kin->getCmdOptHandler()->init(options.get(), kin), STS_OK);
    ASSERT_EQ(kin->prepareForRunning(), OK) << kin->getDiagnosis()->getDescription();
    // The same transformation, for the test's own forward check.
    IAmCreatable* made = nullptr;
    ASSERT_EQ(env.factory()->createObj("Scara_LinearAxisFlange", ObjFactoryType::JOINT_TRANSFORMATION, made),
              0x150000u);
    trafo.reset(dynamic_cast<jt::IJointTrafo*>(made));
    ASSERT_NE(trafo, nullptr);
    ASSERT_FALSE(jt::isFailure(trafo->init(params())));
  }
  static jt::ParamValues params() {
    jt::ParamValues p;
    p.params["geometry"]["l1"] = kL1;
    p.params["geometry"]["l2"] = kL2;
    p.axisAssignment = {{"Rot1", 0}, {"Rot2", 1}, {"Rot3", 2}, {"Lin1", 3}};
    return p;
  }
  void configureAxis(ObjAxs* a, int index) override {
    cfg::IAxsCfg* c = a->getAxsCfg();
    if (index < 3) {
      ASSERT_TRUE(c->setAxisType(cfg::AXS_TYPE_ROTATIONAL));
      ASSERT_TRUE(c->setLimPosMin(-360.0) && c->setLimPosMax(360.0));
      ASSERT_TRUE(c->setLimVelPos(720.0) && c->setLimVelNeg(720.0) && c->setLimAcc(7200.0) && c->setLimDec(7200.0));
      ASSERT_TRUE(c->setLimJerkAcc(72000.0) && c->setLimJerkDec(72000.0));
    } else {
      ASSERT_TRUE(c->setLimPosMin(-1.0) && c->setLimPosMax(1.0));
      ASSERT_TRUE(c->setLimVelPos(2.0) && c->setLimVelNeg(2.0) && c->setLimAcc(20.0) && c->setLimDec(20.0));
      ASSERT_TRUE(c->setLimJerkAcc(200.0) && c->setLimJerkDec(200.0));
    }
  }
  void configureKin() override {
    ASSERT_FALSE(isMotionFailure(motion::kinematics::ObjRegister::registerAllObj(env.factory())));
    cfg::MCSSet set;
    set.jntTrafo = "Scara_LinearAxisFlange";
    set.paramGroups["geometry"]["l1"] = kL1;
    set.paramGroups["geometry"]["l2"] = kL2;
    set.axisAssignment = {{"Rot1", 0}, {"Rot2", 1}, {"Rot3", 2}, {"Lin1", 3}};
    ASSERT_EQ(kin->getKinCfg()->getMcsInterface()->addJntTrafoSet("scara", set), cfg::MCS_OK);
  }

  // The interpolated pose in product coordinates (the kinematics' own
  // interpolated position holds its joint values).
  std::array<double, 16> kinPose() const { return kin->getData()->getIpoPcsPos(); }
  Vec kinPos() const {
    const std::array<double, 16> p = kinPose();
    return {p[0], p[1], p[2]};
  }
  std::array<double, 6> joints() {
    std::array<double, 6> j{};
    const std::vector<ObjAxs*> all = axes();
    for (int k = 0; k < 6; ++k) j[static_cast<std::size_t>(k)] = all[static_cast<std::size_t>(k)]->getData()->getIpoPos();
    return j;
  }
  // The axes' set-points forward through the SCARA: the tool's position.
  Vec forward() {
    cmd::KinPose in;
    const std::array<double, 6> j = joints();
    for (int k = 0; k < 6; ++k) in.addAxes[static_cast<std::size_t>(k)] = j[static_cast<std::size_t>(k)];
    cmd::KinPose out;
    jt::CmdLocalData local;
    EXPECT_FALSE(jt::isFailure(trafo->fwdTrafo(in, out, local)));
    return {out.pos.x(), out.pos.y(), out.pos.z()};
  }
  // One cycle; the axes' set-points give back the kinematics' position, and
  // the two axes outside the transformation stay where they are.
  Vec step() {
    kinCycle();
    const Vec p = kinPos();
    const Vec f = forward();
    const std::array<double, 6> j = joints();
    EXPECT_EQ(j[4], kExtra[0]);
    EXPECT_EQ(j[5], kExtra[1]);
    EXPECT_LT(dist(f, p), 1e-9) << "joints forward " << f[0] << " " << f[1] << " " << f[2] << ", pose " << p[0] << " "
                                << p[1] << " " << p[2];
    return p;
  }
  std::uint64_t add(KinCmdType type, const IContainer* values, bool buffered = true) {
    IKinCmd* c = kinFactory->createCommand(type, buffered);
    EXPECT_NE(c, nullptr);
    if (c == nullptr) return 0;
    EXPECT_EQ(c->toICmd()->setCmdValues(values, src, kin, buffered), STS_OK) << kin->getDiagnosis()->getDescription();
    std::uint64_t id = 0;
    EXPECT_EQ(kin->addCommand(src, c->toICmd(), id), OK) << kin->getDiagnosis()->getDescription();
    return id;
  }
  // The arm bent (away from its stretched singularity), the flange
  // turned, the linear axis and the further axes away from zero.
  void toStart() {
    KinCmdMoveDataT r;
    for (double& v : r.targetPos) v = 0.0;
    const double start[6] = {20.0, 70.0, -10.0, 0.05, kExtra[0], kExtra[1]};
    for (int k = 0; k < 6; ++k) r.targetPos[k] = start[k];
    r.cos = static_cast<::motion::core::cmd::kin::CmdTargetCOS>(static_cast<std::int32_t>(CmdTargetCOS::ACS));
    const KinCmdMoveDirectDatum datum(toDirectRecord(r));
    const std::uint64_t id = add(KinCmdType::MOVE_DIRECT_ABS, &datum);
    ASSERT_NE(id, 0u);
    runKinUntilDone(id, 5000);
    ASSERT_EQ(kin->getCmdState(id), CmdState::DONE) << kin->getDiagnosis()->getDescription();
    const std::array<double, 6> j = joints();
    for (int k = 0; k < 6; ++k) ASSERT_NEAR(j[static_cast<std::size_t>(k)], start[k], 1e-9) << k;
  }
  // Runs the command to its end, each cycle checked by onPath and the path
  // velocity by the limit; the number of cycles.
  template <typename OnPath>
  int runChecked(std::uint64_t id, double vel, OnPath&& onPath) {
    int cycles = 0;
    Vec last = kinPos();
    const double cycleTime = kin->getCycleTime();
    for (; cycles < 5000 && kin->getCmdState(id) != CmdState::DONE; ++cycles) {
      const Vec p = step();
      const double way = dist(p, last);
      if (way > vel * cycleTime * (1 + 1e-6) + 1e-12 || !onPath(p)) {
        ADD_FAILURE() << "cycle " << cycles << ": way " << way << ", at " << p[0] << " " << p[1] << " " << p[2];
        break;
      }
      last = p;
    }
    EXPECT_EQ(kin->getCmdState(id), CmdState::DONE) << kin->getDiagnosis()->getDescription();
    EXPECT_EQ(kin->getErrLevel()->load(), ErrLevel::UNDEFINED) << kin->getDiagnosis()->getDescription();
    return cycles;
  }

  std::unique_ptr<IGenericCmdOptionFactory> options;
  std::unique_ptr<jt::IJointTrafo> trafo;
};

// Lines absolute and relative in product and world coordinates, one after
// the other from where the last ended: every cycle the pose is on the
// straight to the target, the joints give it back, and the target is reached.
TEST_F(ScaraSixAxesE2E, LinesInProductAndWorldCoordinatesStayOnTheirLine) {
  powerAndEnable();
  toStart();
  if (HasFatalFailure()) return;
  const Vec home = kinPos();
  struct Case {
    const char* name;
    KinCmdType type;
    CmdTargetCOS cos;
    Vec values;
    Vec end;  // relative to home
  };
  const Case cases[] = {
      {"absolute in PCS", KinCmdType::MOVE_ABS, CmdTargetCOS::PCS, {0.03, -0.02, 0.01}, {0.03, -0.02, 0.01}},
      {"relative in PCS", KinCmdType::MOVE_REL, CmdTargetCOS::PCS, {-0.01, 0.03, 0.0}, {0.02, 0.01, 0.01}},
      {"absolute in WCS", KinCmdType::MOVE_ABS, CmdTargetCOS::WCS, {-0.02, 0.0, -0.01}, {-0.02, 0.0, -0.01}},
      {"relative in WCS", KinCmdType::MOVE_REL, CmdTargetCOS::WCS, {0.0, -0.025, 0.02}, {-0.02, -0.025, 0.01}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Vec start = kinPos();
    const bool absolute = c.type == KinCmdType::MOVE_ABS;
    const Vec values = absolute ? Vec{home[0] + c.values[0], home[1] + c.values[1], home[2] + c.values[2]} : c.values;
    const Vec end{home[0] + c.end[0], home[1] + c.end[1], home[2] + c.end[2]};
    const KinCmdMoveDatum datum(moveRecord(values, c.cos, 0.1));
    const std::uint64_t id = add(c.type, &datum);
    ASSERT_NE(id, 0u);
    const int cycles = runChecked(id, 0.1, [&](const Vec& p) { return offLine(p, start, end) < 1e-9; });
    EXPECT_GT(cycles, 10);
    EXPECT_LT(dist(kinPos(), end), 1e-9);
  }
}

using CircleDatum = motion::core::job::JobNamedType<KinCmdMoveCircleDataT, KinCmdMoveCircleData___t>;

// Half circles in the XY plane by radius and by centre, both ways round,
// and a half circle through an intermediate point in a plane tilted
// against every axis plane (the linear axis takes part): every cycle the
// joints give back a pose on the circle, and the end is reached.
TEST_F(ScaraSixAxesE2E, ArcsKeepTheirRadiusEveryCycle) {
  powerAndEnable();
  toStart();
  if (HasFatalFailure()) return;
  namespace geo = motion::core::job;
  const double r = 0.01;
  struct Case {
    const char* name;
    KinCmdType type;
    int form;  // 0 by centre, 1 by radius, 2 through an intermediate point
  };
  const Case cases[] = {
      {"clockwise by centre", KinCmdType::CIRCLE_2D_CW, 0},
      {"counter-clockwise by centre", KinCmdType::CIRCLE_2D_CCW, 0},
      {"clockwise by radius", KinCmdType::CIRCLE_2D_CW, 1},
      {"counter-clockwise by radius", KinCmdType::CIRCLE_2D_CCW, 1},
      {"3D through an intermediate point", KinCmdType::CIRCLE_3D, 2},
  };
  const double a = std::sqrt(0.5);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Vec start = kinPos();
    const Vec centre{start[0] + r, start[1], start[2]};
    const Vec end{start[0] + 2 * r, start[1], start[2]};
    // The tilted plane holds X and (0, a, a); its normal is (0, -a, a).
    const Vec mid{centre[0], centre[1] + r * a, centre[2] + r * a};
    const Vec normal = c.form == 2 ? Vec{0.0, -a, a} : Vec{0.0, 0.0, 1.0};
    KinCmdMoveCircleDataT rec;
    rec.cos = CmdTargetCOS::PCS;
    rec.lim = DynamicLimitsT{0.05, 1.0, 1.0, 10.0, 10.0, 0, 0};
    for (std::uint16_t k = 0; k < 3; ++k) rec.targetPose.pairs[k] = {end[k], k};
    rec.targetPose.count = 3;
    if (c.form == 0) {
      rec.circleData.pairs[0] = {r, geo::CIRCLE_CP_X, 0};  // relative to the start
      rec.circleData.pairs[1] = {0.0, geo::CIRCLE_CP_Y, 0};
      rec.circleData.count = 2;
    } else if (c.form == 1) {
      rec.circleData.pairs[0] = {r, geo::CIRCLE_RADIUS, 0};
      rec.circleData.count = 1;
    } else {
      for (std::uint16_t k = 0; k < 3; ++k) {
        rec.circleData.pairs[k] = {mid[k], static_cast<std::uint16_t>(geo::CIRCLE_IP_X + k), 0};
      }
      rec.circleData.count = 3;
    }
    const CircleDatum datum(rec);
    const std::uint64_t id = add(c.type, &datum);
    ASSERT_NE(id, 0u);
    double apex = 0.0;
    const int cycles = runChecked(id, 0.05, [&](const Vec& p) {
      const Vec d{p[0] - centre[0], p[1] - centre[1], p[2] - centre[2]};
      apex = std::max(apex, std::hypot(d[1], d[2]));
      const double off = d[0] * normal[0] + d[1] * normal[1] + d[2] * normal[2];
      return std::fabs(dist(p, centre) - r) < 1e-9 && std::fabs(off) < 1e-9;
    });
    EXPECT_GT(cycles, 10);
    EXPECT_NEAR(apex, r, 1e-4) << "the arc passes its apex";
    EXPECT_LT(dist(kinPos(), end), 1e-9);
    const KinCmdMoveDatum back(moveRecord(start, CmdTargetCOS::PCS, 0.1));
    const std::uint64_t b = add(KinCmdType::MOVE_ABS, &back);
    runKinUntilDone(b, 5000);
    ASSERT_EQ(kin->getCmdState(b), CmdState::DONE) << kin->getDiagnosis()->getDescription();
  }
}

KinCmdJogDataT jogRecord(const Vec& dir, double incr, double vel) {
  KinCmdJogDataT r;
  for (int k = 0; k < 3; ++k) r.jogDir[k] = dir[k];
  r.cos = static_cast<::motion::core::cmd::kin::CmdTargetCOS>(static_cast<std::int32_t>(CmdTargetCOS::PCS));
  r.jogIncr = incr;
  r.lim = DynamicLimitsT{vel, 1.0, 1.0, 10.0, 10.0, 0, 0};
  return r;
}

// A relative jog moves its increment along its direction and stops there.
TEST_F(ScaraSixAxesE2E, RelativeJogMovesItsIncrementAlongItsDirection) {
  powerAndEnable();
  toStart();
  if (HasFatalFailure()) return;
  const Vec start = kinPos();
  const KinCmdJogDatum datum(jogRecord({3.0, 0.0, 4.0}, 0.01, 0.05));  // (0.6, 0, 0.8)
  const std::uint64_t id = add(KinCmdType::JOG_REL, &datum);
  ASSERT_NE(id, 0u);
  const Vec end{start[0] + 0.006, start[1], start[2] + 0.008};
  EXPECT_GT(runChecked(id, 0.05, [&](const Vec& p) { return offLine(p, start, end) < 1e-9; }), 10);
  EXPECT_LT(dist(kinPos(), end), 1e-9);
}

// An endless jog and a line, each ended by an abort with each brake limit:
// the kinematics brakes on its path to standstill, the joints standing with
// it, and takes a new command.
TEST_F(ScaraSixAxesE2E, AbortBrakesOnThePathToStandstill) {
  powerAndEnable();
  toStart();
  if (HasFatalFailure()) return;
  for (std::uint32_t limit : {1u, 2u, 3u}) {
    for (const bool jog : {true, false}) {
      SCOPED_TRACE(std::string(jog ? "jog" : "line") + ", brake limit " + std::to_string(limit));
      const Vec start = kinPos();
      const Vec far{start[0] - 0.08, start[1] + 0.04, start[2]};
      const KinCmdJogDatum jogValues(jogRecord({-2.0, 1.0, 0.0}, 0.0, 0.05));
      const KinCmdMoveDatum lineValues(moveRecord(far, CmdTargetCOS::PCS, 0.05));
      const std::uint64_t moving = jog ? add(KinCmdType::JOG_ABS, &jogValues) : add(KinCmdType::MOVE_ABS, &lineValues);
      ASSERT_NE(moving, 0u);
      for (int i = 0; i < 300; ++i) step();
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
      const std::array<double, 6> held = joints();
      for (int i = 0; i < 10; ++i) {
        step();
        EXPECT_EQ(joints(), held) << "the joints stand after the abort";
      }
      const KinCmdMoveDatum home(moveRecord(start, CmdTargetCOS::PCS, 0.1));
      const std::uint64_t h = add(KinCmdType::MOVE_ABS, &home);
      runKinUntilDone(h, 5000);
      ASSERT_EQ(kin->getCmdState(h), CmdState::DONE) << kin->getDiagnosis()->getDescription();
      EXPECT_LT(dist(kinPos(), start), 1e-9);
    }
  }
}

// Two buffered lines on one straight: the second starts where the first
// ends, the pose moves only forward, the joints always give it back.
TEST_F(ScaraSixAxesE2E, SecondOfTwoBufferedLinesStartsAtTheEndOfTheFirst) {
  powerAndEnable();
  toStart();
  if (HasFatalFailure()) return;
  const Vec start = kinPos();
  const Vec joint{start[0] + 0.015, start[1] - 0.01, start[2] + 0.005};
  const Vec end{start[0] + 0.03, start[1] - 0.02, start[2] + 0.01};
  const KinCmdMoveDatum first(moveRecord(joint, CmdTargetCOS::PCS, 0.05));
  const KinCmdMoveDatum second(moveRecord(end, CmdTargetCOS::PCS, 0.05));
  const std::uint64_t a = add(KinCmdType::MOVE_ABS, &first);
  const std::uint64_t b = add(KinCmdType::MOVE_ABS, &second);
  ASSERT_NE(a, 0u);
  ASSERT_NE(b, 0u);
  double done = 0.0;
  const int cycles = runChecked(b, 0.05, [&](const Vec& p) {
    const double now = dist(p, start);
    const bool forward = now >= done - 1e-12;
    done = now;
    return forward && offLine(p, start, end) < 1e-9;
  });
  EXPECT_GT(cycles, 20);
  EXPECT_EQ(kin->getCmdState(a), CmdState::DONE);
  EXPECT_LT(dist(kinPos(), end), 1e-9);
}

// A line and a direct move with targets in machine coordinates: the line
// stays on its straight, the direct move (planned in joint space) leaves
// it but ends on the target; the joints always give back the pose.
TEST_F(ScaraSixAxesE2E, MovesInMachineCoordinatesReachTheirTarget) {
  powerAndEnable();
  toStart();
  if (HasFatalFailure()) return;
  for (const bool direct : {false, true}) {
    SCOPED_TRACE(direct ? "direct move in MCS" : "line in MCS");
    const Vec start = kinPos();
    const Vec end{start[0] + (direct ? -0.03 : 0.02), start[1] + 0.02, start[2] - 0.01};
    const KinCmdMoveDatum line(moveRecord(end, CmdTargetCOS::MCS, 0.1));
    const KinCmdMoveDirectDatum joints(toDirectRecord(moveRecord(end, CmdTargetCOS::MCS, 0.0)));
    const std::uint64_t id = direct ? add(KinCmdType::MOVE_DIRECT_ABS, &joints) : add(KinCmdType::MOVE_ABS, &line);
    ASSERT_NE(id, 0u);
    int cycles = 0;
    if (direct) {
      double off = 0.0;
      for (; cycles < 5000 && kin->getCmdState(id) != CmdState::DONE; ++cycles) off = std::max(off, offLine(step(), start, end));
      EXPECT_EQ(kin->getCmdState(id), CmdState::DONE) << kin->getDiagnosis()->getDescription();
      EXPECT_GT(off, 1e-6) << "a joint-space path is no straight on a SCARA";
    } else {
      cycles = runChecked(id, 0.1, [&](const Vec& p) { return offLine(p, start, end) < 1e-9; });
    }
    EXPECT_GT(cycles, 10);
    EXPECT_LT(dist(kinPos(), end), 1e-9);
    EXPECT_LT(dist(forward(), end), 1e-9);
  }
}

}  // namespace
