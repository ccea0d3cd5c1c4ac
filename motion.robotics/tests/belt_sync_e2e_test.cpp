// Belt synchronisation on a kinematics of the kernel: a move carrying the
// "BeltSync" option waits for the start plane, synchronises with the belt
// and then follows it, over the job library's jobs and a simulated belt.

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <vector>
#include <memory>
#include <string>

#include "motion/core/testing/sequence_mgr_test_access.h"
#include "kin_kernel_fixture.h"
#include "motion/core/bundle_if/motion_ext.h"
#include "motion/core/cfg/axs_cfg_parts.h"
#include "motion/core/cfg/coord_systems.h"
#include "motion/core/cfg/kin_belt_sync_cfg.h"
#include "motion/core/cfg/sys_cfg.h"
#include "motion/core/job/job_data_id_mgr.h"
#include "motion/core/job/section_manager.h"
#include "motion/core/ipo/ipo_factory.h"
#include "motion/core/modulo/modulo.h"
#include "motion/core/system/bundle_if_helper.h"
#include "motion/core/system/motion_sys.h"
#include "motion/core/system/system.h"
#include "motion/core/unit_helper.h"
#include "motion/kinematics/obj_register.h"
#include "motion/robotics/belt_sync/belt_sync_calc.h"
#include "motion/robotics/belt_sync/belt_sync_statemachine.h"
#include "motion/robotics/belt_sync/cmd_opt_belt_sync.h"
#include "motion/robotics/belt_sync/job_obj_belt_sync.h"
#include "motion/robotics/frame.h"
#include "testing/build_path.h"
#include "testing/axis_with_factory.h"

namespace {

using namespace kernel_e2e;
using namespace motion::core::cmd::kin;
using motion::robotics::CmdOptionBeltSync;
using motion::robotics::Frame;
using motion::robotics::OptBeltSync;

namespace {
// The second table of a system object the test builds itself; in the
// product only the kernel component hands it out.
struct SysTables : motion::core::MotionSys {
  static MotionSysIf2T* of2(motion::core::MotionSys& sys) { return (sys.*(&SysTables::getMotionSysIf2))(); }
};
}  // namespace

class Ext : public IMotionExt {
 public:
  job::SectionManager* getSectionMgr() const override { return job::SectionManager::getMgr(); }
  void* getJobDataMgr() const override { return job::JobDataIDMgr::getInstance(); }
  IObjFactory* getObjFactory() const override { return objects; }
  cmd::IGenericCmdFactory* getGenericCmdFactory() const override { return nullptr; }
  cmd::IGenericCmdOptionFactory* getGenericCmdOptionFactory() const override { return options.get(); }
  obj_manager::IObjectManager* getObjManager() const override { return manager; }
  cfg::IExtCfgMgr* getExtCfgMgr() const override { return nullptr; }
  data::IExtDataMgr* getExtDataMgr() const override { return nullptr; }
  data_mgr::IDataProviderMgr* getDataProviderMgr() const override { return nullptr; }
  SdkInterfaceImpl* getSdkInterface() const override { return nullptr; }
  MotionResult init(ISystem*) override { return 0; }
  IObjFactory* objects = nullptr;
  obj_manager::IObjectManager* manager = nullptr;
  std::unique_ptr<cmd::IGenericCmdOptionFactory> options;
};

// Three linear axes over the Cartesian fallback and a belt axis beside the
// kinematics; the belt's coordinate system is the machine's.
class BeltSyncE2E : public KinKernelFixture {
 protected:
  void fpSetUp() override {
    axisCount = 3;
    KinKernelFixture::fpSetUp();
    if (HasFatalFailure()) return;
    ext.objects = env.factory();
    ext.manager = &mgr;
    cmd::IGenericCmdOptionFactory* of = nullptr;
    ASSERT_EQ(CmdFactories::getInstance().createGenericCmdOptionFactory(
                  env.factory(), [](const cmd::CmdTypeID&, const std::string&, bool) { return STS_OK; }, of),
              STS_OK);
    ext.options.reset(of);
    ASSERT_EQ(of->registerCoreCmdOpt(), STS_OK);
    ASSERT_FALSE(cmd::isCmdFailure(kin->getCmdOptHandler()->init(of, kin)));

    global.s = state::STATE_CONFIGURATION;
    belt = new testing_support::AxisWithFactory<ErrorAxis>("belt", &global, bridge.get(), nullptr);
    ASSERT_EQ(belt->init({}, nullptr, nullptr, nullptr), OK) << belt->getDiagnosis()->getDescription();
    cfg::AxsBeltCfg* bc = belt->getAxsCfg()->getAxsBeltCfg();
    ASSERT_TRUE(bc->setIsBeltAxis(true));
    ASSERT_TRUE(bc->setBeltValConversionFactor(1.0));
    ASSERT_TRUE(bc->setCoordSysNameBeltDefault("beltCs"));
    ASSERT_TRUE(belt->getAxsCfg()->setLimPosMax(100.0));
    belt->getAxisProfileAdapter()->registerAxisProfile(drives[4].table());
    ASSERT_FALSE(belt->checkConsistency()) << belt->getDiagnosis()->getDescription();
    ASSERT_EQ(belt->prepareForRunning(), OK) << belt->getDiagnosis()->getDescription();
    ASSERT_EQ(mgr.addObject("belt", belt, false), obj_manager::OBJMGR_OK);
    cfg::KinBeltSyncCfgT bs;
    bs.distToStartPlane = 0.0;
    bs.distToEndPlane = distToEndPlane;
    bs.syncLength = distToEndPlane;
    bs.coordSysNameCameraDefault = "cam";
    bs.dynLimFactor = 0.2;
    ASSERT_EQ(kin->getKinCfg()->getKinBeltSyncCfg()->addKinBeltSyncCfg("belt", bs), cfg::BELT_SYNC_OK);
    cfg::KinBeltSyncErrorCfg* err = kin->getKinCfg()->getKinBeltSyncCfg()->getErrorCfg();
    ASSERT_TRUE(err->setErrorReaction(reaction));
    ASSERT_TRUE(err->setRetractMotionDirection(retractDirection));
    ASSERT_TRUE(err->setRetractPlaneValue(retractPlane));
    global.s = state::STATE_RUNNING;
    ASSERT_EQ(seq->init(), seq_manager::SEQMGR_OK);
    ASSERT_EQ(::motion::core::seq_manager::SequenceMgrTestAccess::resortIfRequired(*seq), seq_manager::SEQMGR_OK);
    ASSERT_EQ(kin->prepareForRunning(), OK) << kin->getDiagnosis()->getDescription();

    ASSERT_TRUE(sys.getBeltCsInterface()->addTrafoSet("beltCs", beltSet));
    ASSERT_TRUE(sys.getCcsInterface()->addTrafoSet("cam", camSet));
    Frame& f = Frame::getInstance();
    f.setMotionExtIF(&ext);
    f.setModulo(&modulo);
    f.setBundleIfHelper(&bundleIf);
    ASSERT_FALSE(isMotionFailure(motionSys.init(&system)));
    f.setMotionSysIF(SysTables::of2(motionSys));
    ASSERT_EQ(CmdOptionBeltSync::registerCmdOption(ext, testing_support::buildPath(ROBOTICS_BFBS_DIR "/")), 0x00110000u);
  }
  void configureKin() override {
    ASSERT_FALSE(isMotionFailure(motion::kinematics::ObjRegister::registerAllObj(env.factory())));
    // The profiles of the compensation ways.
    ASSERT_FALSE(isMotionFailure(motion::math::ObjRegister::registerAllObj(env.factory())));
  }
  void fpTearDown() override {
    if (ext.options) (void)CmdOptionBeltSync::unregisterCmdOption(ext);
    Frame& f = Frame::getInstance();
    f.setMotionSysIF(nullptr);
    f.setModulo(nullptr);
    f.setMotionExtIF(nullptr);
    KinKernelFixture::fpTearDown();
  }
  void powerBelt() {
    IAxsCmd* c = factory->getAllocatedNonBuffCmd(AxsCmdType::AXS_CMD_POWER, belt);
    ASSERT_NE(c, nullptr);
    ASSERT_EQ(c->toICmd()->setCmdValues(&powerOnValues, src, belt, false), STS_OK);
    std::uint64_t id = 0;
    ASSERT_EQ(belt->addCommand(src, c->toICmd(), id), OK) << belt->getDiagnosis()->getDescription();
    for (int i = 0; i < 50 && belt->getCmdState(id) != CmdState::DONE; ++i) step();
    ASSERT_EQ(belt->getCmdState(id), CmdState::DONE) << belt->getDiagnosis()->getDescription();
  }
  // A move in the belt's coordinates carrying the option switched on.
  std::uint64_t moveOnBelt(double x, double y, std::string& jobString, std::uint32_t meta = 0,
                           double beltValue = 0.0) {
    KinCmdMoveDataT r;
    for (double& v : r.targetPos) v = 0.0;
    r.targetPos[0] = x;
    r.targetPos[1] = y;
    r.targetPos[2] = 0.0;
    r.cos = static_cast<::motion::core::cmd::kin::CmdTargetCOS>(static_cast<std::int32_t>(CmdTargetCOS::PCS));
    r.lim = DynamicLimitsT{0.5, 5.0, 5.0, 50.0, 50.0, 0, 0};
    const KinCmdMoveDatum datum(r);
    IKinCmd* c = kinFactory->createCommand(KinCmdType::MOVE_ABS, true);
    EXPECT_NE(c, nullptr);
    if (c == nullptr) return 0;
    EXPECT_EQ(c->toICmd()->setCmdValues(&datum, src, kin, true), STS_OK);
    cmd::ICmdOption* raw = nullptr;
    std::string error;
    EXPECT_EQ(ext.options->createCmdOption(CmdOptionBeltSync::getCmdId(), raw, error), 0x00110000u) << error;
    option.reset(raw);
    if (!option) return 0;
    EXPECT_EQ(option->setDuration(cmd::CmdOptPermType::PermOn), 0x00110000u);
    OptBeltSync data;
    data.getRef().beltName = "belt";
    data.getRef().beltValue = beltValue;
    EXPECT_EQ(option->setParameter(&data, kin, kin->getDiagnosis()), 0x00110000u)
        << kin->getDiagnosis()->getDescription();
    if (spoilBeltCs) {
      const IContainer* held = nullptr;
      EXPECT_EQ(option->getParameter(held), 0x00110000u);
      auto* mutableData = const_cast<OptBeltSync*>(containerCast<OptBeltSync>(held));
      EXPECT_NE(mutableData, nullptr);
      if (mutableData != nullptr) mutableData->getRef().beltCs.orientation = {0.0, 0.0, 0.0, 0.0};
    }
    EXPECT_EQ(option->addToCommand(c->toICmd(), job::OptMetaInfo{meta}), 0x00110000u);
    for (job::IJobObject* j : c->toICmd()->getJobObjectVec()) {
      if (std::strcmp(j->getID(), "motion::core::job::JobObjBeltSync") == 0) {
        jobString = j->getJobString();
        lastJob = dynamic_cast<motion::robotics::JobObjBeltSync*>(j);
      }
    }
    std::uint64_t id = 0;
    EXPECT_EQ(kin->addCommand(src, c->toICmd(), id), OK) << kin->getDiagnosis()->getDescription();
    return id;
  }
  // One cycle; the belt is beside the kinematics, so it is prepared here.
  void step() {
    kinCycle();
    (void)belt->prepare();
  }
  std::int32_t beltSyncState() const { return kin->getData()->getBeltSyncData().state; }
  // The belt's value now in its own unit, as an option value carries it.
  double beltValueInUnit() const {
    double v = belt->getData()->getAxisBeltValue();
    EXPECT_TRUE(motion::core::UnitHelper::convertFromSI(
        belt->getAxsCfg()->getAxsBeltCfg()->getLinUnitPartOfBeltConversionFactor(), v));
    return v;
  }
  double kinX() const { return kin->getData()->getIpoPos()[0]; }
  double kinZ() const { return kin->getData()->getIpoPos()[2]; }
  // Power, the move on the belt, the belt running, until synchronised.
  std::uint64_t followBelt(double beltTarget = 5.0, double beltVel = 0.1) {
    powerAndEnable();
    powerBelt();
    std::string jobString;
    const std::uint64_t id = moveOnBelt(-0.03, 0.02, jobString);
    EXPECT_NE(id, 0u);
    for (int i = 0; i < 20; ++i) step();
    EXPECT_NE(moveAbs(belt, beltTarget, beltVel), 0u) << belt->getDiagnosis()->getDescription();
    for (int n = 0; n < 20000 && beltSyncState() != motion::robotics::SYNCHRONIZED && kin->getErrLevel()->load() == ErrLevel::NONE;
         ++n) {
      step();
    }
    return id;
  }

  // Set before the fixture's set-up.
  std::uint32_t reaction = 0;
  std::uint32_t retractDirection = 4;  // +z
  double retractPlane = 0.04;
  double distToEndPlane = 5.0;
  cfg::AffCrdTrafoSet beltSet;  // identity unless a test sets it
  cfg::AffCrdTrafoSet camSet;
  bool spoilBeltCs = false;  // the option then carries a belt system the frame refuses
  Ext ext;
  ErrorAxis* belt = nullptr;  // owned by the object manager
  // The option finds the coordinate sets through the motion system table.
  motion::core::System system;
  motion::core::MotionSys motionSys;
  cfg::ISysCfg& sys = *system.getCfg();
  motion::core::modulo::ModuloT modulo;
  // The kernel's checks of command values.
  motion::core::BundleIFHelperT bundleIf;
  std::unique_ptr<cmd::ICmdOption> option;
  motion::robotics::JobObjBeltSync* lastJob = nullptr;  // owned by its command
};

TEST_F(BeltSyncE2E, AMoveWaitsForTheStartPlaneSynchronisesAndFollowsTheBelt) {
  powerAndEnable();
  powerBelt();
  std::string jobString;
  // The target lies 0.03 before the start plane: the path waits until the
  // belt has carried it there.
  const std::uint64_t id = moveOnBelt(-0.03, 0.02, jobString);
  ASSERT_NE(id, 0u);
  EXPECT_EQ(jobString, "belt-sync(belt,0.000000)");
  const double xStart = kinX();
  for (int i = 0; i < 20; ++i) step();
  EXPECT_EQ(beltSyncState(), motion::robotics::WAIT_FOR_START_PLANE_PASSED) << kin->getDiagnosis()->getDescription();
  EXPECT_EQ(kinX(), xStart) << "the path waits while the belt stands";
  // The belt starts to run at constant speed.
  const std::uint64_t run = moveAbs(belt, 5.0, 0.1);
  ASSERT_NE(run, 0u) << belt->getDiagnosis()->getDescription();
  int n = 0;
  for (; n < 20000 && beltSyncState() != motion::robotics::SYNCHRONIZED; ++n) step();
  ASSERT_EQ(beltSyncState(), motion::robotics::SYNCHRONIZED) << kin->getDiagnosis()->getDescription();
  EXPECT_EQ(kin->getErrLevel()->load(), ErrLevel::NONE) << kin->getDiagnosis()->getDescription();
  // Following: the kinematics moves with the belt, and the command stays
  // active while no next command is there.
  const double x0 = kinX();
  const double b0 = belt->getData()->getAxisBeltValue();
  for (int i = 0; i < 200; ++i) step();
  const double dx = kinX() - x0;
  const double db = belt->getData()->getAxisBeltValue() - b0;
  EXPECT_GT(db, 0.0);
  EXPECT_NEAR(dx, db, 1e-6);
  EXPECT_EQ(kin->getCmdState(id), CmdState::ACTIVE);

  // An error while following: the reaction brakes along the belt until the
  // kinematics stands, while the belt runs on.
  kin->setErrLevel(ErrLevel::LIGHT, false);
  for (int i = 0; i < 600; ++i) step();
  const double xRest = kinX();
  const double bRest = belt->getData()->getAxisBeltValue();
  for (int i = 0; i < 100; ++i) step();
  EXPECT_GT(belt->getData()->getAxisBeltValue() - bRest, 0.0) << "the belt still runs";
  EXPECT_NEAR(kinX(), xRest, 1e-9) << "the kinematics has come to rest";
  EXPECT_GT(xRest, x0 + dx) << "it braked along the belt rather than stopping at once";
  EXPECT_NE(kin->getData()->getBeltSyncData().errorState, 0);
}

// A belt that brakes and stops while the kinematics follows it: every
// cycle's pose keeps its distance to the belt.
TEST_F(BeltSyncE2E, FollowingHoldsOnToABeltThatBrakesAndStops) {
  followBelt(0.5, 0.3);
  ASSERT_EQ(beltSyncState(), motion::robotics::SYNCHRONIZED) << kin->getDiagnosis()->getDescription();
  const double x0 = kinX();
  const double b0 = belt->getData()->getAxisBeltValue();
  double worst = 0.0;
  double lastStep = 1.0;
  for (int i = 0; i < 3000; ++i) {
    const double before = belt->getData()->getAxisBeltValue();
    step();
    lastStep = belt->getData()->getAxisBeltValue() - before;
    worst = std::max(worst, std::fabs((kinX() - x0) - (belt->getData()->getAxisBeltValue() - b0)));
  }
  EXPECT_GT(belt->getData()->getAxisBeltValue() - b0, 0.0);
  EXPECT_EQ(lastStep, 0.0) << "the belt has stopped";
  EXPECT_LT(worst, 1e-6) << "pose error against the belt";
  EXPECT_EQ(kin->getErrLevel()->load(), ErrLevel::NONE) << kin->getDiagnosis()->getDescription();
}

// The end pose of a command whose geometry refuses a moved target.
class RefusingEndGeometry : public job::IGeometryReadWrite {
 public:
  job::JobResult getGeoKinPoseFromIpoParam(double, KinPose& p, job::PathReference) override { return p = end, 0u; }
  job::JobResult getGeoKinPoseStart(KinPose& p) const override { return p = KinPose{}, 0u; }
  job::JobResult getGeoKinPoseEnd(KinPose& p) const override { return p = end, 0u; }
  job::JobResult getGeoDerivFromIpoParam(double, KinPose& p, job::DerivOrder, job::PathReference) override {
    return p = KinPose{}, 0u;
  }
  job::JobResult getGeoKinPoseDerivsAllFromIpoParam(double, job::KinPoseAndDerivs&, job::DerivOrder,
                                                    job::PathReference) override {
    return 0u;
  }
  job::JobResult getGeoPathLength(double& l) override { return l = 0.03, 0u; }
  job::JobResult getGeoIpoLength(double& l) override { return l = 0.03, 0u; }
  job::JobResult getGeoPosPathLength(double& l) override { return l = 0.03, 0u; }
  job::JobResult getGeoOriPathLength(double& l) override { return l = 0.0, 0u; }
  job::JobResult getGeoAddAxesPathLength(double& l) override { return l = 0.0, 0u; }
  std::uint32_t getGeoPosPathType() const override { return 1; }
  std::uint32_t getGeoOriPathType() const override { return 1; }
  std::uint32_t getGeoAddAxesPathType() const override { return 1; }
  KinPoseInfo getKinPoseInfo() const override { return KinPoseInfo{}; }
  double getRotToLinFactor() const override { return 1.0; }
  job::JobResult getFlagPosMove(bool& m) override { return m = true, 0u; }
  job::JobResult getFlagOriMove(bool& m) override { return m = false, 0u; }
  job::JobResult getFlagAddAxesMove(bool& m) override { return m = false, 0u; }
  job::JobResult setGeoKinPoseStart(const KinPose&) override { return 0u; }
  job::JobResult setGeoKinPoseEnd(const KinPose&) override { return 0xF0000004u; }
  job::IGeoPos* getGeoPosItf() const override { return nullptr; }
  job::IGeoOri* getGeoOriItf() const override { return nullptr; }
  job::IGeoAddAxes* getGeoAddAxesItf() const override { return nullptr; }
  double getParSubPosByPar(double p) override { return p; }
  double getParSubOriByPar(double p) override { return p; }
  double getParSubAddAxesByPar(double p) override { return p; }
  KinPose end;
};

// A target before the start plane is recorded as reached on the plane
// before the target is moved there, so a refused move leaves the record
// telling where the synchronisation starts; a target beyond the plane is
// taken where it is.
TEST_F(BeltSyncE2E, TheTargetsPlaceOnTheBeltIsRecordedBeforeTheGeometryTakesTheMove) {
  const struct {
    double x;
    std::uint32_t result;
    double distToStartPlane;
    double firstTarget;
    double startPlane;
  } cases[] = {
      {-30.0, 0xF0000004u, 30.0, 50.0, 50.0},  // moved onto the plane, which the geometry refuses
      {30.0, 0u, -30.0, 20.0, 9990.0},         // not moved
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.x);
    motion::robotics::OptionBeltSyncT data;
    data.beltName = "belt";
    data.beltValue = 20.0;
    data.beltCs.orientation = {0.0, 0.0, 0.0, 1.0};
    data.cameraCs.orientation = {0.0, 0.0, 0.0, 1.0};
    RefusingEndGeometry geo;
    geo.end.pos.x() = k.x;
    IKinCmd* c = kinFactory->createCommand(KinCmdType::MOVE_ABS, true);
    ASSERT_NE(c, nullptr);
    motion::robotics::BeltSyncCalc calc;
    double factor = 1.0;
    const DynamicLimitsT limits{0.5, 5.0, 5.0, 50.0, 50.0, 0, 0};
    EXPECT_EQ(calc.initData(&data, belt->getData(), 1.0, kin, &geo, c->toICmd(), limits,
                            job::OPT_META_PERM_FIRST_CMD, nullptr, factor, nullptr),
              0u);
    EXPECT_EQ(calc.adaptEndPose(), k.result);
    const motion::core::data::BeltSyncData rec = kin->getData()->getBeltSyncData();
    EXPECT_DOUBLE_EQ(motion::robotics::beltRecordDistToStartPlane(rec), k.distToStartPlane);
    EXPECT_DOUBLE_EQ(motion::robotics::beltRecordFirstTarget(rec), k.firstTarget);
    EXPECT_DOUBLE_EQ(rec.value, 20.0) << "the option's belt value";
    kinFactory->deleteCommand(c);
  }
}

// The values passed between commands ride in the kernel's record: they come
// back bit for bit, and a kinematics reset clears them with the states.
TEST_F(BeltSyncE2E, TheValuesPassedOnSurviveTheRecordAndAResetClearsThem) {
  motion::core::data::BeltSyncData rec;
  rec.state = motion::robotics::SYNCHRONIZED;
  rec.name = "belt";
  rec.value = 9999.75;
  motion::robotics::setBeltRecordDistToStartPlane(rec, -0.1);
  motion::robotics::setBeltRecordFirstTarget(rec, 9990.000000000002);
  kin->getData()->setBeltSyncData(rec);
  const motion::core::data::BeltSyncData back = kin->getData()->getBeltSyncData();
  EXPECT_EQ(motion::robotics::beltRecordDistToStartPlane(back), -0.1);
  EXPECT_EQ(motion::robotics::beltRecordFirstTarget(back), 9990.000000000002);
  EXPECT_EQ(back.value, 9999.75);
  kin->getData()->resetBeltSyncData();
  const motion::core::data::BeltSyncData reset = kin->getData()->getBeltSyncData();
  EXPECT_EQ(motion::robotics::beltRecordDistToStartPlane(reset), 0.0);
  EXPECT_EQ(motion::robotics::beltRecordFirstTarget(reset), 0.0);
  EXPECT_EQ(reset.value, 0.0);
  EXPECT_EQ(reset.state, motion::robotics::DESYNCHRONIZED);
  EXPECT_TRUE(reset.name.empty());
}

// A belt or camera system that the transformation cannot take (a zero
// quaternion, as a fresh option holds it) would leave the previous system
// in place: the preparation refuses the command as it refuses a direction
// it cannot compute, with the job result and no diagnosis of its own.
TEST_F(BeltSyncE2E, APreparationWithAnUnusableCoordinateSystemIsRefused) {
  const struct {
    const char* what;
    bool zeroBelt;
  } cases[] = {{"belt system", true}, {"camera system", false}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    motion::robotics::OptionBeltSyncT data;
    data.beltName = "belt";
    data.beltCs.orientation = {0.0, 0.0, 0.0, k.zeroBelt ? 0.0 : 1.0};
    data.cameraCs.orientation = {0.0, 0.0, 0.0, k.zeroBelt ? 1.0 : 0.0};
    RefusingEndGeometry geo;
    IKinCmd* c = kinFactory->createCommand(KinCmdType::MOVE_ABS, true);
    ASSERT_NE(c, nullptr);
    motion::robotics::BeltSyncCalc calc;
    double factor = 1.0;
    const DynamicLimitsT limits{0.5, 5.0, 5.0, 50.0, 50.0, 0, 0};
    EXPECT_EQ(calc.initData(&data, belt->getData(), 1.0, kin, &geo, c->toICmd(), limits,
                            job::OPT_META_PERM_FIRST_CMD, nullptr, factor, nullptr),
              0xF0000004u);
    EXPECT_EQ(kin->getErrLevel()->load(), ErrLevel::NONE) << kin->getDiagnosis()->getDescription();
    EXPECT_TRUE(kin->getData()->getBeltSyncData().name.empty()) << "the record keeps no belt of a refused command";
    kinFactory->deleteCommand(c);
  }
}

// Decoupling a kinematics that follows no belt is no valid transition: the
// command fails in its first cycle, the kinematics goes into error and its
// record keeps the state it had.
TEST_F(BeltSyncE2E, AnInvalidTransitionFailsTheCommandAndKeepsTheRecord) {
  powerAndEnable();
  powerBelt();
  std::string jobString;
  const std::uint64_t id = moveOnBelt(0.01, 0.0, jobString, 2);
  ASSERT_NE(id, 0u);
  for (int i = 0; i < 50 && kin->getErrLevel()->load() == ErrLevel::NONE; ++i) step();
  // At least LIGHT: the kernel raises a failed execution list further.
  EXPECT_GE(static_cast<int>(kin->getErrLevel()->load()), static_cast<int>(ErrLevel::LIGHT));
  EXPECT_NE(kin->getCmdState(id), CmdState::DONE);
  EXPECT_EQ(beltSyncState(), motion::robotics::DESYNCHRONIZED);
  EXPECT_EQ(kin->getData()->getBeltSyncData().errorState, motion::robotics::NO_ERROR_STATE);
}

// The command after the option was switched off (meta information 13)
// leaves the belt: the first command ends once it is there, the second
// moves the offset carried on the belt out and ends at rest on its target.
TEST_F(BeltSyncE2E, TheCommandAfterSwitchingOffLeavesTheBeltAndEndsAtRest) {
  const std::uint64_t first = followBelt();
  ASSERT_EQ(beltSyncState(), motion::robotics::SYNCHRONIZED) << kin->getDiagnosis()->getDescription();
  for (int i = 0; i < 100; ++i) step();
  EXPECT_EQ(kin->getCmdState(first), CmdState::ACTIVE);
  std::string jobString;
  const std::uint64_t leave = moveOnBelt(0.3, 0.0, jobString, 13);
  ASSERT_NE(leave, 0u);
  int n = 0;
  for (; n < 20000 && kin->getCmdState(leave) != CmdState::DONE && kin->getErrLevel()->load() == ErrLevel::NONE; ++n) step();
  EXPECT_EQ(kin->getCmdState(first), CmdState::DONE);
  EXPECT_EQ(kin->getCmdState(leave), CmdState::DONE) << kin->getDiagnosis()->getDescription();
  EXPECT_EQ(kin->getErrLevel()->load(), ErrLevel::NONE) << kin->getDiagnosis()->getDescription();
  EXPECT_EQ(beltSyncState(), motion::robotics::DESYNCHRONIZED);
  const double xEnd = kinX();
  for (int i = 0; i < 50; ++i) step();
  EXPECT_NEAR(kinX(), xEnd, 1e-9) << "at rest although the belt runs on";
  EXPECT_NEAR(xEnd, 0.3, 1e-6) << "on its target in machine coordinates";
}

class BeltSyncRetractE2E : public BeltSyncE2E {
 protected:
  void fpSetUp() override {
    reaction = 2;  // retract, then brake along the belt
    BeltSyncE2E::fpSetUp();
  }
};

TEST_F(BeltSyncRetractE2E, AnErrorRetractsToThePlaneFirstAndThenBrakesAlongTheBelt) {
  followBelt();
  ASSERT_EQ(beltSyncState(), motion::robotics::SYNCHRONIZED) << kin->getDiagnosis()->getDescription();
  ASSERT_NEAR(kinZ(), 0.0, 1e-9);
  kin->setErrLevel(ErrLevel::LIGHT, false);
  step();
  EXPECT_EQ(kin->getData()->getBeltSyncData().errorState, motion::robotics::ERR_RETRACT);
  // While retracting it keeps following the belt.
  const double x0 = kinX();
  const double b0 = belt->getData()->getAxisBeltValue();
  for (int i = 0; i < 20; ++i) step();
  EXPECT_NEAR(kinX() - x0, belt->getData()->getAxisBeltValue() - b0, 1e-6);
  EXPECT_GT(kinZ(), 0.0);
  int n = 0;
  for (; n < 5000 && kin->getData()->getBeltSyncData().errorState == motion::robotics::ERR_RETRACT; ++n) step();
  EXPECT_EQ(kin->getData()->getBeltSyncData().errorState, motion::robotics::ERR_DESYNC);
  EXPECT_NEAR(kinZ(), 0.04, 1e-9) << "the retract ends on the plane";
  for (int i = 0; i < 600; ++i) step();
  const double xRest = kinX();
  for (int i = 0; i < 50; ++i) step();
  EXPECT_NEAR(kinX(), xRest, 1e-9);
  EXPECT_NEAR(kinZ(), 0.04, 1e-9);
}

// The plane where the kinematics already is, reached by a retract downwards:
// nothing is left to run, so the retract adds no offset (no 0/0 from the way
// scaled by a zero length) and the braking along the belt follows at once.
class BeltSyncRetractOnThePlaneE2E : public BeltSyncE2E {
 protected:
  void fpSetUp() override {
    reaction = 2;
    retractDirection = 5;  // -z
    retractPlane = 0.0;
    BeltSyncE2E::fpSetUp();
  }
};

TEST_F(BeltSyncRetractOnThePlaneE2E, ARetractThatStartsOnThePlaneEndsAtOnceAndBrakes) {
  followBelt();
  ASSERT_EQ(beltSyncState(), motion::robotics::SYNCHRONIZED) << kin->getDiagnosis()->getDescription();
  ASSERT_NEAR(kinZ(), 0.0, 1e-9);
  kin->setErrLevel(ErrLevel::LIGHT, false);
  int n = 0;
  for (; n < 50 && kin->getData()->getBeltSyncData().errorState != motion::robotics::ERR_DESYNC; ++n) step();
  EXPECT_EQ(kin->getData()->getBeltSyncData().errorState, motion::robotics::ERR_DESYNC);
  for (int i = 0; i < 600; ++i) {
    step();
    ASSERT_TRUE(std::isfinite(kinZ())) << i;
  }
  const double xRest = kinX();
  for (int i = 0; i < 50; ++i) step();
  EXPECT_NEAR(kinX(), xRest, 1e-9);
  EXPECT_NEAR(kinZ(), 0.0, 1e-9) << "nothing was left to retract";
}

class BeltSyncRetractAndBrakeE2E : public BeltSyncE2E {
 protected:
  void fpSetUp() override {
    reaction = 1;  // retract and brake along the belt at the same time
    BeltSyncE2E::fpSetUp();
  }
};

TEST_F(BeltSyncRetractAndBrakeE2E, AnErrorRetractsAndBrakesAtTheSameTimeUntilBothAreDone) {
  followBelt();
  ASSERT_EQ(beltSyncState(), motion::robotics::SYNCHRONIZED) << kin->getDiagnosis()->getDescription();
  kin->setErrLevel(ErrLevel::LIGHT, false);
  step();
  EXPECT_EQ(kin->getData()->getBeltSyncData().errorState, motion::robotics::ERR_RETRACT_AND_DESYNC_SIM);
  // Braking at once: the kinematics falls behind the belt while it rises.
  const double x0 = kinX();
  const double b0 = belt->getData()->getAxisBeltValue();
  for (int i = 0; i < 20; ++i) step();
  EXPECT_LT(kinX() - x0, belt->getData()->getAxisBeltValue() - b0);
  EXPECT_GT(kinZ(), 0.0);
  for (int i = 0; i < 3000; ++i) step();
  const double xRest = kinX();
  for (int i = 0; i < 50; ++i) step();
  EXPECT_NEAR(kinX(), xRest, 1e-9);
  EXPECT_NEAR(kinZ(), 0.04, 1e-9) << "the retract ends on the plane";
}

class BeltSyncAreaE2E : public BeltSyncE2E {
 protected:
  void fpSetUp() override {
    distToEndPlane = 0.06;
    BeltSyncE2E::fpSetUp();
  }
};

TEST_F(BeltSyncAreaE2E, FollowingBeyondTheEndPlaneIsReportedAndRaisesTheErrorLevel) {
  followBelt();
  for (int i = 0; i < 3000 && kin->getErrLevel()->load() == ErrLevel::NONE; ++i) step();
  EXPECT_EQ(kin->getErrLevel()->load(), ErrLevel::LIGHT);
  EXPECT_EQ(kin->getDiagnosis()->getMainDiagCode(), 0x090F2036u) << kin->getDiagnosis()->getDescription();
  const std::uint32_t detail = kin->getDiagnosis()->getDetailedDiagCode();
  EXPECT_TRUE(detail == 0x0C550422u || detail == 0x0C550421u) << std::hex << detail;
}

// A move with meta information 1 while the kinematics follows the belt
// stays synchronised: the first command ends, the second reaches its target
// on the belt and follows it from there.
TEST_F(BeltSyncE2E, AMoveWhileSynchronisedGoesToItsTargetOnTheBeltAndKeepsFollowing) {
  const std::uint64_t first = followBelt();
  ASSERT_EQ(beltSyncState(), motion::robotics::SYNCHRONIZED) << kin->getDiagnosis()->getDescription();
  // Both targets are on the belt as it stood at belt value 0.
  auto beltX = [&] { return kinX() - belt->getData()->getAxisBeltValue(); };
  EXPECT_NEAR(beltX(), -0.03, 1e-6);
  std::string jobString;
  const std::uint64_t second = moveOnBelt(0.02, 0.0, jobString, 1);
  ASSERT_NE(second, 0u);
  for (int n = 0; n < 20000 && kin->getCmdState(first) != CmdState::DONE && kin->getErrLevel()->load() == ErrLevel::NONE; ++n)
    step();
  for (int i = 0; i < 3000; ++i) step();
  EXPECT_EQ(kin->getErrLevel()->load(), ErrLevel::NONE) << kin->getDiagnosis()->getDescription();
  EXPECT_EQ(kin->getCmdState(first), CmdState::DONE);
  EXPECT_EQ(kin->getCmdState(second), CmdState::ACTIVE) << "it follows until a next command comes";
  EXPECT_EQ(beltSyncState(), motion::robotics::SYNCHRONIZED);
  EXPECT_NEAR(beltX(), 0.02, 1e-6) << "on its target in belt coordinates";
  EXPECT_NEAR(kin->getData()->getIpoPos()[1], 0.0, 1e-9);
  const double x0 = kinX();
  const double b0 = belt->getData()->getAxisBeltValue();
  for (int i = 0; i < 100; ++i) step();
  EXPECT_GT(belt->getData()->getAxisBeltValue() - b0, 0.0);
  EXPECT_NEAR(kinX() - x0, belt->getData()->getAxisBeltValue() - b0, 1e-6);
}

// Decoupling (meta information 2) brakes off the belt followed so far and
// synchronises again on the new target: the state goes through decoupling
// back to synchronised, and the record holds the new first target.
TEST_F(BeltSyncE2E, DecouplingLeavesTheBeltAndSynchronisesAgainOnTheNewTarget) {
  const std::uint64_t first = followBelt();
  ASSERT_EQ(beltSyncState(), motion::robotics::SYNCHRONIZED) << kin->getDiagnosis()->getDescription();
  const double firstTarget = motion::robotics::beltRecordFirstTarget(kin->getData()->getBeltSyncData());
  std::string jobString;
  // The next part lies on the belt 0.1 before the start plane now.
  const std::uint64_t second = moveOnBelt(-0.1, 0.0, jobString, 2, beltValueInUnit());
  ASSERT_NE(second, 0u);
  bool sawDecoupling = false;
  for (int n = 0; n < 20000 && kin->getErrLevel()->load() == ErrLevel::NONE; ++n) {
    step();
    const std::int32_t s = beltSyncState();
    if (s == motion::robotics::DECOUPLING || s == motion::robotics::DECOUPLED ||
        s == motion::robotics::RESYNC_FROM_DECOUPLING || s == motion::robotics::RESYNC_FROM_DECOUPLED) {
      sawDecoupling = true;
    }
    if (sawDecoupling && s == motion::robotics::SYNCHRONIZED) break;
  }
  EXPECT_EQ(kin->getErrLevel()->load(), ErrLevel::NONE) << kin->getDiagnosis()->getDescription();
  EXPECT_TRUE(sawDecoupling);
  EXPECT_EQ(beltSyncState(), motion::robotics::SYNCHRONIZED);
  EXPECT_EQ(kin->getCmdState(first), CmdState::DONE);
  EXPECT_NE(kin->getCmdState(second), CmdState::DONE);
  EXPECT_NE(motion::robotics::beltRecordFirstTarget(kin->getData()->getBeltSyncData()), firstTarget)
      << "the new target's belt value";
  EXPECT_EQ(kin->getData()->getBeltSyncData().errorState, motion::robotics::NO_ERROR_STATE);
  const double x0 = kinX();
  const double b0 = belt->getData()->getAxisBeltValue();
  for (int i = 0; i < 200; ++i) step();
  EXPECT_NEAR(kinX() - x0, belt->getData()->getAxisBeltValue() - b0, 1e-6) << "following again";
}

// Synchronising on the next part while the decoupling from the last one
// still runs: the next part reaches the start plane before the braking ramp
// of the decoupling has run out. The ramp and the new synchronisation
// overlap, and the kinematics, which moved with the belt, never goes faster
// than the belt on its way to the next part and follows it in the end.
TEST_F(BeltSyncE2E, SynchronisingWhileStillDecouplingKeepsTheAxesWithinTheBeltsSpeed) {
  followBelt();
  ASSERT_EQ(beltSyncState(), motion::robotics::SYNCHRONIZED) << kin->getDiagnosis()->getDescription();
  std::string jobString;
  // 0.02 before the plane: at 0.1 the belt brings it there in 0.2 s, the
  // decoupling ramp lasts longer.
  const std::uint64_t second = moveOnBelt(-0.02, 0.0, jobString, 2, beltValueInUnit());
  ASSERT_NE(second, 0u);
  const double beltSpeed = 0.1;
  const double dt = 0.002;
  std::vector<std::int32_t> states;
  double fastest = 0.0;
  double last = kinX();
  for (int n = 0; n < 5000 && kin->getErrLevel()->load() == ErrLevel::NONE; ++n) {
    step();
    fastest = std::max(fastest, std::fabs(kinX() - last) / dt);
    last = kinX();
    if (states.empty() || states.back() != beltSyncState()) states.push_back(beltSyncState());
    if (states.size() > 1 && states.back() == motion::robotics::SYNCHRONIZED) break;
  }
  EXPECT_EQ(kin->getErrLevel()->load(), ErrLevel::NONE) << kin->getDiagnosis()->getDescription();
  const std::vector<std::int32_t> expected{motion::robotics::DECOUPLING, motion::robotics::RESYNC_FROM_DECOUPLING,
                                           motion::robotics::SYNCHRONIZED};
  // The first entry may still be the last cycle of the command before.
  if (!states.empty() && states.front() == motion::robotics::SYNCHRONIZED) states.erase(states.begin());
  EXPECT_EQ(states, expected);
  EXPECT_LE(fastest, beltSpeed * 1.001);
  EXPECT_EQ(kin->getData()->getBeltSyncData().errorState, motion::robotics::NO_ERROR_STATE);
  const double x0 = kinX();
  const double b0 = belt->getData()->getAxisBeltValue();
  for (int i = 0; i < 200; ++i) step();
  EXPECT_NEAR(kinX() - x0, belt->getData()->getAxisBeltValue() - b0, 1e-6) << "following the next part";
}

// A belt coordinate set the belt's frame refuses stops the command in its
// preparation: the kinematics never moves.
class BeltSyncRefusedCsE2E : public BeltSyncE2E {
 protected:
  void fpSetUp() override {
    // The system table refuses such a set itself, so the option's copy is
    // spoilt after it was taken: no turn at all.
    spoilBeltCs = true;
    BeltSyncE2E::fpSetUp();
  }
};

TEST_F(BeltSyncRefusedCsE2E, ARefusedBeltCoordinateSystemFailsTheCommandBeforeItMoves) {
  powerAndEnable();
  powerBelt();
  const double x0 = kinX();
  const double y0 = kin->getData()->getIpoPos()[1];
  std::string jobString;
  const std::uint64_t id = moveOnBelt(0.01, 0.02, jobString);
  ASSERT_NE(id, 0u);
  ASSERT_NE(moveAbs(belt, 5.0, 0.1), 0u);
  for (int i = 0; i < 200 && kin->getErrLevel()->load() == ErrLevel::NONE; ++i) step();
  EXPECT_GE(static_cast<int>(kin->getErrLevel()->load()), static_cast<int>(ErrLevel::LIGHT));
  EXPECT_NE(kin->getCmdState(id), CmdState::DONE);
  EXPECT_NE(kin->getCmdState(id), CmdState::ACTIVE);
  EXPECT_EQ(kinX(), x0);
  EXPECT_EQ(kin->getData()->getIpoPos()[1], y0);
  EXPECT_EQ(beltSyncState(), motion::robotics::DESYNCHRONIZED);
  EXPECT_NE(kin->getDiagnosis()->getMainDiagCode(), 0x090F2036u) << "the preparation sets no diagnosis of its own";
}

// The camera transformation jobs of a prepared command go through the
// camera set of the system: turned 90 degrees about z and moved.
class BeltSyncCameraE2E : public BeltSyncE2E {
 protected:
  void fpSetUp() override {
    camSet.offsetXyz[0].value = 0.1;
    camSet.offsetXyz[1].value = 0.2;
    camSet.offsetXyz[2].value = 0.3;
    camSet.rotationZyz[0].value = 90.0;
    BeltSyncE2E::fpSetUp();
  }
};

class ContextList : public job::IJobList {
 public:
  IJobList* createNew() const override { return new ContextList(); }
  const char* getID() const override { return "ContextList"; }
  MotionResult addJob(std::function<job::JobResult()>, const char*, unsigned int) override { return 0; }
  MotionResult addJob(std::function<job::JobResult(const job::JobListContext&)> f, const char*,
                      unsigned int) override {
    jobs.push_back(std::move(f));
    return 0;
  }
  job::JobResult runAllJobs() override { return 0; }
  job::JobResult runAllJobs(const job::JobListContext&) override { return 0; }
  job::JobResult runJobsBySecSeq(unsigned int) override { return 0; }
  job::JobResult runJobsBySecSeq(const job::JobListContext&, unsigned int, unsigned int) override { return 0; }
  std::uint32_t getLastFinishedSectionSeq() const override { return 0; }
  bool finishedAllJobs() const override { return true; }
  void resetJobListExecution() override {}
  const std::string& getErrJobName() const override { return m_noErrJob; }
  std::string m_noErrJob;
  MotionResult setStartSection(unsigned int) override { return 0; }
  unsigned int getStartSection() const override { return 0; }
  std::vector<std::function<job::JobResult(const job::JobListContext&)>> jobs;
};

TEST_F(BeltSyncCameraE2E, CameraJobsTurnAndMoveThePoseAsTheCameraSetSays) {
  powerAndEnable();
  powerBelt();
  std::string jobString;
  const std::uint64_t id = moveOnBelt(-0.03, 0.02, jobString);
  ASSERT_NE(id, 0u);
  ASSERT_NE(lastJob, nullptr);
  for (int i = 0; i < 20; ++i) step();
  ASSERT_EQ(kin->getErrLevel()->load(), ErrLevel::NONE) << kin->getDiagnosis()->getDescription();
  ASSERT_EQ(beltSyncState(), motion::robotics::WAIT_FOR_START_PLANE_PASSED) << "prepared";

  ContextList bwd;
  ContextList fwd;
  ASSERT_EQ(lastJob->addJobsToJoblist(&bwd, job::JOBLIST_BWD_TRAFO2), 0u);
  ASSERT_EQ(lastJob->addJobsToJoblist(&fwd, job::JOBLIST_FWD_TRAFO2), 0u);
  ASSERT_EQ(bwd.jobs.size(), 1u);
  ASSERT_EQ(fwd.jobs.size(), 1u);
  motion::core::cmd::KinPose camPose;
  camPose.pos = Eigen::Vector3d(0.2, 0.0, 0.1);
  motion::robotics::JobObjBeltSync::PoseJD pose(camPose);
  const job::JobListContext c{&pose, &pose};
  ASSERT_EQ(bwd.jobs[0](c), 0u);
  // Camera x lies along the parent's y; the offset is added.
  EXPECT_NEAR(pose.get().pos.x(), 0.1, 1e-12);
  EXPECT_NEAR(pose.get().pos.y(), 0.4, 1e-12);
  EXPECT_NEAR(pose.get().pos.z(), 0.4, 1e-12);
  EXPECT_NEAR(std::fabs(pose.get().ori.dot(camPose.ori)), 1.0, 1e-12)
      << "a kinematics without orientation keeps the pose's";
  ASSERT_EQ(fwd.jobs[0](c), 0u);
  EXPECT_NEAR((pose.get().pos - camPose.pos).norm(), 0.0, 1e-12) << "and back";
  EXPECT_NEAR(std::fabs(pose.get().ori.dot(camPose.ori)), 1.0, 1e-12);
}

}  // namespace
