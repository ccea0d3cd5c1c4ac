// A kinematics of the kernel with three and with six axes on the simulated
// drive, moved by the library's kinematics commands over the job library's
// own jobs.

#include <cmath>
#include <memory>
#include <string>

#include "kernel_axis_fixture.h"
#include "motion/core/cmd/kin/kin_cmd_group.h"
#include "motion/core/cmd/kin/kin_cmd_move.h"
#include "motion/core/data/kin_data.h"
#include "motion/jobs/ext_dep_mgr.h"
#include "motion/jobs/obj_register.h"

namespace {

using namespace kernel_e2e;
using namespace motion::core::cmd::kin;

// The parameter is the number of the kinematics' axes.
class KinMoveE2E : public KernelAxisFixture, public testing::WithParamInterface<int> {
 protected:
  void fpSetUp() override {
    withObjectManager = true;
    KernelAxisFixture::fpSetUp();
    if (HasFatalFailure()) return;
    ASSERT_EQ(motion::jobs::ObjRegister::registerAllObj(env.factory()), 0x150000u);
    // The job library finds the kinematics' axes through the object manager.
    motion::jobs::ExtDepMgr::getInstance().setObjectManager(&mgr);
    global.s = state::STATE_CONFIGURATION;
    for (int i = 0; i < GetParam() - 1; ++i) {
      const std::string name = "ax" + std::to_string(i + 2);
      auto* a = new ErrorAxis(name, &global, bridge.get(), nullptr);
      ASSERT_EQ(a->getConstructionResult(), OK);
      ASSERT_EQ(a->init({}, nullptr), OK) << a->getDiagnosis()->getDescription();
      a->getAxisProfileAdapter()->registerAxisProfile(drives[i].table());
      ASSERT_EQ(a->prepareForRunning(), OK) << a->getDiagnosis()->getDescription();
      ASSERT_EQ(mgr.addObject(name.c_str(), a, false), obj_manager::OBJMGR_OK);
      others.push_back(a);
    }
    kinFactory = CmdFactories::getInstance().getKinCmdFactory();
    kin = new ObjKin("kin1", &global, kinFactory, nullptr);
    ASSERT_EQ(kin->getConstructionResult(), OK);
    for (int i = 0; i < GetParam(); ++i) {
      const std::string name = "ax" + std::to_string(i + 1);
      ASSERT_TRUE(kin->getKinCfg()->addKinAxs(name, static_cast<cfg::KinAxsMeaning>(i), 0)) << name;
    }
    ASSERT_EQ(kin->init({}, nullptr), OK) << kin->getDiagnosis()->getDescription();
    ASSERT_EQ(mgr.addObject("kin1", kin, true), obj_manager::OBJMGR_OK);
    kin->setAxisLookup([this](const std::string& n) { return dynamic_cast<ObjAxs*>(mgr.findObject(n, ObjectType::Axis)); });
    for (ObjAxs* a : axes()) ASSERT_EQ(a->addToKinMaster(*kin, true), OK) << a->getName();
    global.s = state::STATE_RUNNING;
    ASSERT_EQ(seq->init(), seq_manager::SEQMGR_OK);
    ASSERT_EQ(seq->resortIfRequired(), seq_manager::SEQMGR_OK);
  }
  void fpTearDown() override {
    motion::jobs::ExtDepMgr::getInstance().setObjectManager(nullptr);
    KernelAxisFixture::fpTearDown();
  }
  std::vector<ObjAxs*> axes() {
    std::vector<ObjAxs*> all{axis};
    all.insert(all.end(), others.begin(), others.end());
    return all;
  }
  void kinCycle() {
    cycle();
    (void)kin->prepare();
  }
  std::uint64_t addKin(KinCmdType type, const IContainer* values) {
    IKinCmd* c = kinFactory->createCommand(static_cast<std::uint32_t>(type), true);
    EXPECT_NE(c, nullptr);
    if (c == nullptr) return 0;
    if (values != nullptr) {
      EXPECT_EQ(c->toICmd()->setCmdValues(values, src, kin, true), STS_OK);
    }
    std::uint64_t id = 0;
    EXPECT_EQ(kin->addCommand(src, c->toICmd(), id), OK) << kin->getDiagnosis()->getDescription();
    return id;
  }
  int runKinUntilDone(std::uint64_t id, int n) {
    int i = 0;
    for (; i < n && kin->getCmdState(id) != CmdState::DONE; ++i) kinCycle();
    return i;
  }
  void powerAndEnable() {
    for (ObjAxs* a : axes()) {
      IAxsCmd* c = factory->getAllocatedNonBuffCmd(AxsCmdType::AXS_CMD_POWER, a);
      ASSERT_NE(c, nullptr);
      ASSERT_EQ(c->toICmd()->setCmdValues(&powerOnValues, src, a, false), STS_OK);
      std::uint64_t id = 0;
      ASSERT_EQ(a->addCommand(src, c->toICmd(), id), OK) << a->getDiagnosis()->getDescription();
    }
    for (int i = 0; i < 50; ++i) kinCycle();
    // The axes follow the kinematics through their slave commands.
    for (ObjAxs* a : axes()) ASSERT_EQ(a->addKinSlaveCommand(), OK) << a->getDiagnosis()->getDescription();
    const std::uint64_t ena = addKin(KinCmdType::GROUP_ENA, nullptr);
    runKinUntilDone(ena, 50);
    ASSERT_EQ(kin->getCmdState(ena), CmdState::DONE) << kin->getDiagnosis()->getDescription();
    ASSERT_TRUE(kin->isEnabled());
  }

  sim::SimDrive drives[5];
  KinCmdFactory* kinFactory = nullptr;
  ObjKin* kin = nullptr;  // owned by the object manager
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
    for (double& v : r.targetPos) v = std::nan("");  // unset coordinates
    for (int k = 0; k < GetParam(); ++k) r.targetPos[k] = c.values[k];
    r.cos = static_cast<std::int32_t>(c.cos);
    r.lim = DynamicLimitsT{c.vel, 1.0, 1.0, 10.0, 10.0, 0, 0};
    const KinCmdMoveDatum datum(r);
    const std::uint64_t id = addKin(c.type, &datum);
    ASSERT_NE(id, 0u);
    double maxVel = 0.0;
    int cycles = 0;
    for (; cycles < 5000 && kin->getCmdState(id) != CmdState::DONE; ++cycles) {
      kinCycle();
      maxVel = std::max(maxVel, std::fabs(kin->getData()->getIpoVel()));
    }
    ASSERT_EQ(kin->getCmdState(id), CmdState::DONE) << kin->getDiagnosis()->getDescription();
    EXPECT_GT(cycles, 10) << "a line of some mm at most 0.1 m/s takes time";
    EXPECT_GT(maxVel, 0.0);
    EXPECT_LE(maxVel, c.vel * (1 + 1e-9));
    const std::array<double, 16> ipo = kin->getData()->getIpoPos();
    for (int k = 0; k < GetParam(); ++k) EXPECT_NEAR(ipo[k], c.end[k], 1e-9) << k;
    EXPECT_EQ(kin->getErrLevel(), ErrLevel::UNDEFINED) << kin->getDiagnosis()->getDescription();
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
    for (double& v : r.targetPos) v = std::nan("");
    for (int k = 0; k < GetParam(); ++k) r.targetPos[k] = c.values[k];
    r.cos = static_cast<std::int32_t>(CmdTargetCOS::ACS);
    r.lim = DynamicLimitsT{0.1, 1.0, 1.0, 10.0, 10.0, 0, 0};
    const KinCmdMoveDirectDatum direct(r);
    const KinCmdMoveDirectAsyncDatum async(r);
    const bool isAsync = c.type == KinCmdType::MOVE_DIRECT_ASYNC_ABS;
    const std::uint64_t id = addKin(c.type, isAsync ? static_cast<const IContainer*>(&async) : &direct);
    ASSERT_NE(id, 0u);
    int cycles = 0;
    for (; cycles < 5000 && kin->getCmdState(id) != CmdState::DONE; ++cycles) kinCycle();
    ASSERT_EQ(kin->getCmdState(id), CmdState::DONE) << kin->getDiagnosis()->getDescription();
    EXPECT_GT(cycles, 10);
    const std::array<double, 16> ipo = kin->getData()->getIpoPos();
    for (int k = 0; k < GetParam(); ++k) EXPECT_NEAR(ipo[k], c.end[k], 1e-9) << k;
    EXPECT_EQ(kin->getErrLevel(), ErrLevel::UNDEFINED) << kin->getDiagnosis()->getDescription();
  }
}

INSTANTIATE_TEST_SUITE_P(Axes, KinMoveE2E, testing::Values(3, 6),
                         [](const testing::TestParamInfo<int>& i) { return std::to_string(i.param) + "Axes"; });

}  // namespace
