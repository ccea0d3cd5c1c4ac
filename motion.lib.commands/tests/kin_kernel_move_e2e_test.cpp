// A kinematics of the kernel with three and with six axes on the simulated
// drive, moved by the library's kinematics commands over the job library's
// own jobs.

#include <cmath>
#include <memory>
#include <string>

#include "kin_kernel_fixture.h"
#include "motion/core/cmd/cmd_factories.h"
#include "motion/core/cmd/generic_cmd_option_factory.h"
#include "motion/core/cmd/opt/cmd_opt_records.h"
#include "motion/core/data/kin_joint_trafo_data.h"
#include "motion/core/cmd/kin/kin_cmd_group.h"
#include "motion/core/cmd/kin/kin_cmd_move.h"
#include "motion/core/data/kin_data.h"
#include "motion/jobs/ext_dep_mgr.h"
#include "motion/jobs/obj_register.h"
#include "motion/kinematics/obj_register.h"

namespace {

using namespace kernel_e2e;
using namespace motion::core::cmd::kin;

// The parameter is the number of the kinematics' axes.
class KinMoveE2E : public KinKernelFixture, public testing::WithParamInterface<int> {
 protected:
  void fpSetUp() override {
    // The base set-up creates and links axisCount axes, so the count must be set before it runs.
    axisCount = GetParam();
    KinKernelFixture::fpSetUp();
  }
};

// Lines in joint coordinates, one after the other: each ends at its target
// pose with the path velocity within the command's limit in every cycle.
TEST_P(KinMoveE2E, BufferedLinesReachTheirTargetsWithinTheirVelocity) {
  powerAndEnable();
  struct Case {
    const char* name;
    KinCmdType type;
    double values[6];
    double vel;
    double end[6];
    CmdTargetCOS cos = CmdTargetCOS::ACS;
  };
  // The cases build on each other: the relative line starts where the first one ended, so its
  // first two joints end at 0.01 + 0.01 = 0.02 and -0.02 + 0.01 = -0.01. A change to the first
  // case means working out the second end again.
  const Case cases[] = {
      {"absolute", KinCmdType::MOVE_ABS, {0.01, -0.02, 0.005, 0.03, -0.01, 0.002}, 0.1,
       {0.01, -0.02, 0.005, 0.03, -0.01, 0.002}},
      {"relative", KinCmdType::MOVE_REL, {0.01, 0.01, 0.0, -0.01, 0.0, 0.004}, 0.05,
       {0.02, -0.01, 0.005, 0.02, -0.01, 0.006}},
      {"absolute back home, slow", KinCmdType::MOVE_ABS, {0.0, 0.0, 0.0, 0.0, 0.0, 0.0}, 0.02,
       {0.0, 0.0, 0.0, 0.0, 0.0, 0.0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    KinCmdMoveDataT r;
    for (double& v : r.targetPos) v = 0.0;
    for (int k = 0; k < GetParam(); ++k) r.targetPos[k] = c.values[k];
    r.cos = static_cast<::motion::core::cmd::kin::CmdTargetCOS>(static_cast<std::int32_t>(c.cos));
    r.lim = DynamicLimitsT{c.vel, 1.0, 1.0, 10.0, 10.0, 0, 0};
    const KinCmdMoveDatum datum(r);
    const std::uint64_t id = addKin(c.type, &datum);
    ASSERT_NE(id, 0u);
    double maxVel = 0.0;
    int cycles = 0;
    // Counts cycles up to DONE or 5000, so a command that hangs fails the assertion below instead
    // of blocking the test.
    for (; cycles < 5000 && kin->getCmdState(id) != CmdState::DONE; ++cycles) {
      kinCycle();
      maxVel = std::max(maxVel, std::fabs(kin->getData()->getIpoVel()));
    }
    ASSERT_EQ(kin->getCmdState(id), CmdState::DONE) << kin->getDiagnosis()->getDescription();
    EXPECT_GT(cycles, 10) << "a line of some mm at most 0.1 m/s takes time";
    EXPECT_GT(maxVel, 0.0);
    // The relative margin of 1e-9 leaves room for rounding: at a limit of 0.1 it allows
    // 0.1000000001.
    EXPECT_LE(maxVel, c.vel * (1 + 1e-9));
    const std::array<double, 16> ipo = kin->getData()->getIpoPos();
    for (int k = 0; k < GetParam(); ++k) EXPECT_NEAR(ipo[k], c.end[k], 1e-9) << k;
    EXPECT_EQ(kin->getErrLevel()->load(), ErrLevel::UNDEFINED) << kin->getDiagnosis()->getDescription();
  }
}

// Direct moves: the geometry in joint space, each joint at its target; the
// asynchronous one runs one interpolator per joint.
TEST_P(KinMoveE2E, DirectMovesReachTheirJointTargets) {
  powerAndEnable();
  struct Case {
    const char* name;
    KinCmdType type;
    double values[6];
    double end[6];
  };
  // The relative values add to the end of the direct absolute move: the first joint goes from 0.01
  // by -0.01 to 0.0, the fifth from -0.02 by 0.01 to -0.01. The asynchronous move is absolute
  // again and does not depend on them.
  const Case cases[] = {
      {"direct absolute", KinCmdType::MOVE_DIRECT_ABS, {0.01, 0.02, -0.01, 0.015, -0.02, 0.03},
       {0.01, 0.02, -0.01, 0.015, -0.02, 0.03}},
      {"direct relative", KinCmdType::MOVE_DIRECT_REL, {-0.01, 0.0, 0.01, -0.015, 0.01, 0.0},
       {0.0, 0.02, 0.0, 0.0, -0.01, 0.03}},
      {"asynchronous absolute", KinCmdType::MOVE_DIRECT_ASYNC_ABS, {0.005, -0.005, 0.002, -0.02, 0.01, 0.001},
       {0.005, -0.005, 0.002, -0.02, 0.01, 0.001}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    KinCmdMoveDataT r;
    for (double& v : r.targetPos) v = 0.0;
    for (int k = 0; k < GetParam(); ++k) r.targetPos[k] = c.values[k];
    r.cos = static_cast<::motion::core::cmd::kin::CmdTargetCOS>(static_cast<std::int32_t>(CmdTargetCOS::ACS));
    r.lim = DynamicLimitsT{0.1, 1.0, 1.0, 10.0, 10.0, 0, 0};
    // The direct command takes a record of its own, converted from the general one, while the
    // asynchronous command takes the general one as it is.
    const KinCmdMoveDirectDatum direct(toDirectRecord(r));
    const KinCmdMoveDirectAsyncDatum async(r);
    const bool isAsync = c.type == KinCmdType::MOVE_DIRECT_ASYNC_ABS;
    // Command type and datum must match. The cast gives both branches the common base pointer,
    // without which the conditional has no single type.
    const std::uint64_t id = addKin(c.type, isAsync ? static_cast<const IContainer*>(&async) : &direct);
    ASSERT_NE(id, 0u);
    int cycles = 0;
    for (; cycles < 5000 && kin->getCmdState(id) != CmdState::DONE; ++cycles) kinCycle();
    ASSERT_EQ(kin->getCmdState(id), CmdState::DONE) << kin->getDiagnosis()->getDescription();
    EXPECT_GT(cycles, 10);
    const std::array<double, 16> ipo = kin->getData()->getIpoPos();
    for (int k = 0; k < GetParam(); ++k) EXPECT_NEAR(ipo[k], c.end[k], 1e-9) << k;
    EXPECT_EQ(kin->getErrLevel()->load(), ErrLevel::UNDEFINED) << kin->getDiagnosis()->getDescription();
  }
}

// A SCARA of four axes (three rotational, the vertical one linear) with its
// joint-transformation set, through the transformation library.
class ScaraMoveE2E : public KinKernelFixture {
 protected:
  void fpSetUp() override {
    // The base set-up reads both values when it adds the axes to the kinematics, so they have to
    // be set first.
    axisCount = 4;
    axisDir = 1;
    KinKernelFixture::fpSetUp();
    if (HasFatalFailure()) return;
    // As the boot's consistency check does: the one set becomes the base one.
    ASSERT_FALSE(kin->checkConsistency()) << kin->getDiagnosis()->getDescription();
    ASSERT_EQ(kin->getData()->getJointTrafoData()->getBaseTrafoMCSsetName(), "scara");
  }
  // The first axis comes here through configure, the others straight from the base set-up. Indices
  // 0 to 2 become rotational; index 3 keeps its type and is the one assigned to Lin1 below.
  void configureAxis(ObjAxs* a, int index) override {
    if (index < 3) {
      ASSERT_TRUE(a->getAxsCfg()->setAxisType(cfg::AXS_TYPE_ROTATIONAL));
    }
  }
  void configureKin() override {
    // The base set-up calls this hook before kin->init, so the library's objects and the set are
    // in place by then.
    ASSERT_FALSE(isMotionFailure(motion::kinematics::ObjRegister::registerAllObj(env.factory())));
    cfg::MCSSet set;
    set.jntTrafo = "Scara_LinearAxisFlange";
    set.paramGroups["geometry"]["l1"] = 0.3;
    set.paramGroups["geometry"]["l2"] = 0.25;
    set.axisAssignment = {{"Rot1", 0}, {"Rot2", 1}, {"Rot3", 2}, {"Lin1", 3}};
    ASSERT_EQ(kin->getKinCfg()->getMcsInterface()->addJntTrafoSet("scara", set), cfg::MCS_OK);
  }
};

// Joint-coordinate moves one after the other: a line, a direct and an
// asynchronous direct move, each ending with every joint at its target.
TEST_F(ScaraMoveE2E, JointMovesReachTheirTargets) {
  powerAndEnable();
  struct Case {
    const char* name;
    KinCmdType type;
    double target[4];
  };
  // All targets are absolute joint values, three rotational ones and then the linear one, so an
  // expected end does not depend on the case before it.
  const Case cases[] = {
      {"line", KinCmdType::MOVE_ABS, {0.2, -0.3, 0.1, 0.02}},
      {"direct", KinCmdType::MOVE_DIRECT_ABS, {-0.1, 0.2, 0.0, 0.01}},
      {"asynchronous direct", KinCmdType::MOVE_DIRECT_ASYNC_ABS, {0.05, 0.1, -0.2, 0.0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    KinCmdMoveDataT r;
    for (double& v : r.targetPos) v = 0.0;
    for (int k = 0; k < 4; ++k) r.targetPos[k] = c.target[k];
    r.cos = static_cast<::motion::core::cmd::kin::CmdTargetCOS>(static_cast<std::int32_t>(CmdTargetCOS::ACS));
    r.lim = DynamicLimitsT{0.5, 2.0, 2.0, 20.0, 20.0, 0, 0};
    const KinCmdMoveDatum line(r);
    const KinCmdMoveDirectDatum direct(toDirectRecord(r));
    const KinCmdMoveDirectAsyncDatum async(r);
    // Picks the record that fits the command type. All three are built from the same r, so the
    // moves differ in kind but share limits and target layout.
    const IContainer* values = c.type == KinCmdType::MOVE_ABS ? static_cast<const IContainer*>(&line)
                               : c.type == KinCmdType::MOVE_DIRECT_ABS ? static_cast<const IContainer*>(&direct)
                                                                       : &async;
    const std::uint64_t id = addKin(c.type, values);
    ASSERT_NE(id, 0u);
    const int cycles = runKinUntilDone(id, 5000);
    ASSERT_EQ(kin->getCmdState(id), CmdState::DONE) << kin->getDiagnosis()->getDescription();
    EXPECT_GT(cycles, 10);
    const std::array<double, 16> ipo = kin->getData()->getIpoPos();
    for (int k = 0; k < 4; ++k) EXPECT_NEAR(ipo[k], c.target[k], 1e-9) << k;
    EXPECT_EQ(kin->getErrLevel()->load(), ErrLevel::UNDEFINED) << kin->getDiagnosis()->getDescription();
  }
}

// Runs the KinMoveE2E tests with three and with six axes; the lambda gives the name endings 3Axes
// and 6Axes in place of plain indices.
INSTANTIATE_TEST_SUITE_P(Axes, KinMoveE2E, testing::Values(3, 6),
                         [](const testing::TestParamInfo<int>& i) { return std::to_string(i.param) + "Axes"; });


// Path smoothing is no command of its own (the factory builds none for its
// type): the kernel switches the ContMotion and PolyTrans options and
// command streaming on. On those, two lines at a right angle are joined by
// an inserted polynomial transition that passes the corner at the
// tolerance, without a stop.
class KinPathSmoothParts : public KinKernelFixture {
 protected:
  void fpSetUp() override {
    IGenericCmdOptionFactory* f = nullptr;
    ASSERT_EQ(CmdFactories::getInstance().createGenericCmdOptionFactory(
                  env.factory(), [](const CmdTypeID&, const std::string&, bool) { return STS_OK; }, f),
              STS_OK);
    // options owns the factory for the life of the test, while kinOptFactory is a plain pointer to
    // it that the base set-up passes to kin->init. The factory must therefore exist, with the core
    // options registered, before that call.
    options.reset(f);
    ASSERT_EQ(options->registerCoreCmdOpt(), STS_OK);
    kinOptFactory = f;
    KinKernelFixture::fpSetUp();
    if (HasFatalFailure()) return;
    // The feed group and the active plane hold for every command from the
    // start; the transition reads the feed group.
    ASSERT_EQ(kin->getCmdOptHandler()->prepareAllEternalCmdOptBeforeRunning(), STS_OK);
  }
  // Builds an option, marks it PermOn, gives it its parameters and hands it to the kinematics'
  // option handler. A failed assertion leaves just this helper, so callers check HasFatalFailure
  // before they go on.
  void permOn(const char* name, const IContainer* data) {
    ICmdOption* raw = nullptr;
    std::string error;
    ASSERT_EQ(options->createCmdOption(CmdTypeID{ObjectType::Kinematics, name}, raw, error), STS_OK) << error;
    // Owned from here on, so an early return by an assertion below frees the option.
    std::unique_ptr<ICmdOption> option(raw);
    ASSERT_EQ(option->setDuration(CmdOptPermType::PermOn), STS_OK) << name;
    ASSERT_EQ(option->setParameter(data, kin, kin->getDiagnosis()), STS_OK) << kin->getDiagnosis()->getDescription();
    ASSERT_EQ(kin->getCmdOptHandler()->insertOption(name, option), STS_OK) << name;
  }
  // Queues a straight move to a point in PCS coordinates, where the other tests give joint values,
  // and returns its id, or 0 if no command could be created.
  std::uint64_t line(const std::array<double, 3>& to, double vel) {
    KinCmdMoveDataT r;
    for (double& v : r.targetPos) v = 0.0;
    for (int k = 0; k < 3; ++k) r.targetPos[k] = to[k];
    r.cos = static_cast<::motion::core::cmd::kin::CmdTargetCOS>(static_cast<std::int32_t>(CmdTargetCOS::PCS));
    r.lim = DynamicLimitsT{vel, 1.0, 1.0, 10.0, 10.0, 0, 0};
    const KinCmdMoveDatum datum(r);
    return addKin(KinCmdType::MOVE_ABS, &datum);
  }
  std::unique_ptr<IGenericCmdOptionFactory> options;
};

TEST_F(KinPathSmoothParts, ContMotionPolyTransAndStreamingRoundACornerByTheTolerance) {
  EXPECT_EQ(kinFactory->createCommand(KinCmdType::PATH_SMOOTH, true), nullptr);
  powerAndEnable();
  if (HasFatalFailure()) return;
  constexpr double eps = 0.002;
  permOn("ContMotion", nullptr);
  OptionPolyTransT poly;
  poly.eps = eps;
  poly.mode = 1;
  const OptPolyTransDatum polyDatum(poly);
  permOn("PolyTrans", &polyDatum);
  if (HasFatalFailure()) return;
  // Streaming is on just while the two lines are added, so both are queued under it before the
  // first of the counted cycles runs.
  kin->getData()->setCmdStreaming(true);
  const std::array<double, 3> corner{0.02, 0.0, 0.0}, end{0.02, 0.02, 0.0};
  const std::uint64_t a = line(corner, 0.05);
  const std::uint64_t b = line(end, 0.05);
  ASSERT_NE(a, 0u);
  ASSERT_NE(b, 0u);
  kin->getData()->setCmdStreaming(false);
  auto dist = [](const std::array<double, 16>& p, const std::array<double, 3>& q) {
    return std::hypot(p[0] - q[0], p[1] - q[1], p[2] - q[2]);
  };
  // Start values above anything expected on the path: start and end lie 0.02 from the corner, and
  // the lines are limited to a velocity of 0.05.
  double nearest = 1.0;
  double slowest = 1.0;
  int cycles = 0;
  for (; cycles < 5000 && kin->getCmdState(b) != CmdState::DONE; ++cycles) {
    kinCycle();
    const std::array<double, 16> p = kin->getData()->getIpoPos();
    nearest = std::min(nearest, dist(p, corner));
    // The window of 0.004 around the corner leaves out start and end, both 0.02 away, where the
    // kinematics is at rest. The check of nearest below also proves that the window was entered,
    // since it accepts 0.0022 at most.
    if (dist(p, corner) < 2.0 * eps) slowest = std::min(slowest, std::fabs(kin->getData()->getIpoVel()));
  }
  ASSERT_EQ(kin->getCmdState(b), CmdState::DONE) << kin->getDiagnosis()->getDescription();
  EXPECT_EQ(kin->getCmdState(a), CmdState::DONE);
  EXPECT_EQ(kin->getErrLevel()->load(), ErrLevel::UNDEFINED) << kin->getDiagnosis()->getDescription();
  // Accepts 0.0018 to 0.0022. A larger distance would mean the corner is cut too far, one near
  // zero that the path went through it without a transition.
  EXPECT_NEAR(nearest, eps, 2e-4) << "the transition passes the corner at the tolerance";
  EXPECT_GT(slowest, 0.0) << "no stop at the corner";
  EXPECT_LT(dist(kin->getData()->getIpoPos(), end), 1e-9);
}

}  // namespace
