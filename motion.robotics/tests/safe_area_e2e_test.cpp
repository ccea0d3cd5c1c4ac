// Safe-area execution on a kinematics of the kernel: a move command that
// carries the option gets the job, which prepares and runs in every cycle
// without disturbing a path that stays clear.

#include <array>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>

#include "kin_kernel_fixture.h"
#include "motion/core/bundle_if/motion_ext.h"
#include "motion/core/cfg/coord_systems.h"
#include "motion/core/data/kin_safe_area_data.h"
#include "motion/core/job/job_data_id_mgr.h"
#include "motion/core/job/section_manager.h"
#include "motion/core/data/kin_joint_trafo_data.h"
#include "motion/core/safe_zones/intersection_aabox.h"
#include "motion/core/system/motion_sys.h"
#include "motion/core/system/system.h"
#include "motion/kinematics/obj_register.h"
#include "motion/robotics/frame.h"
#include "motion/robotics/safe_area_exec/cmd_opt_safe_area_exec.h"
#include "testing/build_path.h"

namespace {

using namespace kernel_e2e;
using namespace motion::core::cmd::kin;
using motion::robotics::CmdOptSafeAreaExec;
using motion::robotics::Frame;
using motion::robotics::SafeAreaExecList;

namespace {
// The second table of a system object the test builds itself; in the
// product only the kernel component hands it out.
struct SysTables : motion::core::MotionSys {
  static MotionSysIf2T* of2(motion::core::MotionSys& sys) { return (sys.*(&SysTables::getMotionSysIf2))(); }
};
}  // namespace

// The parts of the extension interface the option and the frame use.
class Ext : public IMotionExt {
 public:
  job::SectionManager* getSectionMgr() const override { return job::SectionManager::getMgr(); }
  void* getJobDataMgr() const override { return job::JobDataIDMgr::getInstance(); }
  IObjFactory* getObjFactory() const override { return objects; }
  cmd::IGenericCmdFactory* getGenericCmdFactory() const override { return nullptr; }
  cmd::IGenericCmdOptionFactory* getGenericCmdOptionFactory() const override { return options.get(); }
  obj_manager::IObjectManager* getObjManager() const override { return nullptr; }
  cfg::IExtCfgMgr* getExtCfgMgr() const override { return nullptr; }
  data::IExtDataMgr* getExtDataMgr() const override { return nullptr; }
  data_mgr::IDataProviderMgr* getDataProviderMgr() const override { return nullptr; }
  SdkInterfaceImpl* getSdkInterface() const override { return nullptr; }
  MotionResult init(ISystem*) override { return 0; }
  IObjFactory* objects = nullptr;
  std::unique_ptr<cmd::IGenericCmdOptionFactory> options;
};

// A SCARA of four axes over the transformation library: turning the first
// joint from 0 sweeps the flange from (0.55, 0) towards positive y.
class SafeAreaE2E : public KinKernelFixture {
 protected:
  void fpSetUp() override {
    if (scara) axisCount = 4;
    axisDir = 1;
    KinKernelFixture::fpSetUp();
    if (HasFatalFailure()) return;
    ASSERT_FALSE(kin->checkConsistency()) << kin->getDiagnosis()->getDescription();
    ext.objects = env.factory();
    cmd::IGenericCmdOptionFactory* of = nullptr;
    ASSERT_EQ(CmdFactories::getInstance().createGenericCmdOptionFactory(
                  env.factory(), [](const cmd::CmdTypeID&, const std::string&, bool) { return STS_OK; }, of),
              STS_OK);
    ext.options.reset(of);
    // The built-in options, the machine coordinate system among them: without
    // its eternal option a command has no joint transformation, and every
    // machine pose the check sees is the zero pose.
    if (coreOptions) {
      ASSERT_EQ(of->registerCoreCmdOpt(), STS_OK);
    }
    // The kinematics' option handler works on the option factory, set up
    // when the kinematics prepares for running.
    ASSERT_FALSE(cmd::isCmdFailure(kin->getCmdOptHandler()->init(of, kin)));
    ASSERT_EQ(kin->prepareForRunning(), OK) << kin->getDiagnosis()->getDescription();
    Frame::getInstance().setMotionExtIF(&ext);
    Frame::getInstance().setIntersectionAABox(&intersection);
    ASSERT_FALSE(isMotionFailure(motionSys.init(&system)));
    Frame::getInstance().setMotionSysIF(SysTables::of2(motionSys));
    ASSERT_EQ(CmdOptSafeAreaExec::registerCmdOption(ext, testing_support::buildPath(ROBOTICS_BFBS_DIR "/")), 0x00110000u);
  }
  void configureAxis(ObjAxs* a, int index) override {
    if (scara && index < 3) {
      ASSERT_TRUE(a->getAxsCfg()->setAxisType(cfg::AXS_TYPE_ROTATIONAL));
    }
  }
  void configureKin() override {
    ASSERT_FALSE(isMotionFailure(motion::kinematics::ObjRegister::registerAllObj(env.factory())));
    if (!scara) return;
    cfg::MCSSet set;
    set.jntTrafo = "Scara_LinearAxisFlange";
    set.paramGroups["geometry"]["l1"] = 0.3;
    set.paramGroups["geometry"]["l2"] = 0.25;
    set.axisAssignment = {{"Rot1", 0}, {"Rot2", 1}, {"Rot3", 2}, {"Lin1", 3}};
    ASSERT_EQ(kin->getKinCfg()->getMcsInterface()->addJntTrafoSet("scara", set), cfg::MCS_OK);
  }
  void fpTearDown() override {
    if (ext.options) (void)CmdOptSafeAreaExec::unregisterCmdOption(ext);
    Frame::getInstance().setMotionSysIF(nullptr);
    Frame::getInstance().setMotionExtIF(nullptr);
    KinKernelFixture::fpTearDown();
  }
  // A move of the first joint to q1, carrying the option with `areas`.
  std::uint64_t moveWithOption(double q1, const std::vector<std::string>& areas, std::string& jobString) {
    KinCmdMoveDataT r;
    for (double& v : r.targetPos) v = 0.0;
    r.targetPos[0] = scara ? q1 : 0.0;
    r.targetPos[1] = scara ? elbow : q1;
    r.targetPos[2] = 0.0;
    if (scara) r.targetPos[3] = 0.0;
    r.cos = static_cast<::motion::core::cmd::kin::CmdTargetCOS>(static_cast<std::int32_t>(CmdTargetCOS::ACS));
    r.lim = DynamicLimitsT{0.1, 1.0, 1.0, 10.0, 10.0, 0, 0};
    const KinCmdMoveDatum datum(r);
    IKinCmd* c = kinFactory->createCommand(KinCmdType::MOVE_ABS, true);
    EXPECT_NE(c, nullptr);
    if (c == nullptr) return 0;
    EXPECT_EQ(c->toICmd()->setCmdValues(&datum, src, kin, true), STS_OK);
    cmd::ICmdOption* raw = nullptr;
    std::string error;
    EXPECT_EQ(ext.options->createCmdOption(CmdOptSafeAreaExec::getCmdId(), raw, error), 0x00110000u) << error;
    std::unique_ptr<cmd::ICmdOption> option(raw);
    if (!option) return 0;
    EXPECT_EQ(option->setDuration(cmd::CmdOptPermType::PermOn), 0x00110000u);
    SafeAreaExecList list;
    list.getRef().safeAreas = areas;
    EXPECT_EQ(option->setParameter(&list, kin, kin->getDiagnosis()), 0x00110000u);
    EXPECT_EQ(option->addToCommand(c->toICmd(), motion::core::job::OPT_META_PERM_FIRST_CMD), 0x00110000u);
    for (const job::IJobObject* j : c->toICmd()->getJobObjectVec()) {
      if (std::strcmp(j->getID(), "motion::robotics::job::JobObjSafeAreaExec") == 0) jobString = j->getJobString();
    }
    std::uint64_t id = 0;
    EXPECT_EQ(kin->addCommand(src, c->toICmd(), id), OK) << kin->getDiagnosis()->getDescription();
    return id;
  }

  // Without the built-in options a command carries no machine coordinate
  // system job, so the check sees the zero pose whatever the joints do.
  bool coreOptions = false;
  bool scara = true;
  double elbow = 0.0;  // the SCARA's second joint in every move
  Ext ext;
  motion::core::safe_zones::IntersectionAABoxT intersection;
  // The option finds the zones through the motion system table.
  motion::core::System system;
  motion::core::MotionSys motionSys;
  cfg::ISafeZones& zones = *system.getCfg()->getSafeZones();
};

TEST_F(SafeAreaE2E, APathBesideTheZoneRunsToItsEnd) {
  cfg::SafeZone zone;
  zone.cos = static_cast<motion::core::cmd::kin::CmdTargetCOS>(3);
  zone.box[1] = {0.3, 0.4, UNIT_MM, true};
  ASSERT_TRUE(zones.addSafeZone("Far", zone));
  powerAndEnable();
  std::string jobString;
  const std::uint64_t id = moveWithOption(0.2, {"Far"}, jobString);
  ASSERT_NE(id, 0u);
  EXPECT_EQ(jobString, "safeZonesExec(Far)");
  runKinUntilDone(id, 5000);
  EXPECT_EQ(kin->getCmdState(id), CmdState::DONE) << kin->getDiagnosis()->getDescription();
  EXPECT_EQ(kin->getErrLevel()->load(), ErrLevel::NONE) << kin->getDiagnosis()->getDescription();
  char name[256] = {};
  EXPECT_FALSE(kin->getData()->getKinSafeAreaData()->getLastSafeZoneViolationExecName(name) && name[0] != 0)
      << name;
}

// The intersection service is needed only where a segment is checked: an
// area this job does not load (configured in joint coordinates) leaves
// nothing to check, and the command runs without the service.
TEST_F(SafeAreaE2E, WithNothingToCheckTheIntersectionServiceIsNotNeeded) {
  cfg::SafeZone zone;
  zone.cos = static_cast<motion::core::cmd::kin::CmdTargetCOS>(4);
  zone.box[1] = {0.05, 0.1, UNIT_MM, true};
  ASSERT_TRUE(zones.addSafeZone("Joints", zone));
  Frame::getInstance().setIntersectionAABox(nullptr);
  powerAndEnable();
  std::string jobString;
  const std::uint64_t id = moveWithOption(0.2, {"Joints"}, jobString);
  ASSERT_NE(id, 0u);
  runKinUntilDone(id, 5000);
  EXPECT_EQ(kin->getCmdState(id), CmdState::DONE) << kin->getDiagnosis()->getDescription();
  EXPECT_EQ(kin->getErrLevel()->load(), ErrLevel::NONE) << kin->getDiagnosis()->getDescription();
}

}  // namespace

namespace {

// Three linear axes over the Cartesian fallback, with the built-in options:
// the machine pose is the axes' pose.
class SafeAreaCartesianE2E : public SafeAreaE2E {
 protected:
  void fpSetUp() override {
    coreOptions = true;
    scara = false;
    axisCount = 3;
    SafeAreaE2E::fpSetUp();
  }
};

struct AreaCase {
  const char* name;
  cfg::SafeZoneType type;
  double yMin, yMax;
  bool enabled;
  bool violated;
};
class SafeAreaCartesianCases : public SafeAreaCartesianE2E, public ::testing::WithParamInterface<AreaCase> {};

// The path runs along y from 0 to 0.2. The slab is far thinner than one
// cycle's step: no cycle's end point lies in it, only the segment between
// two cycles crosses it. The work area ends at y = 0.1.
TEST_P(SafeAreaCartesianCases, CrossedZonesAndLeftWorkAreasAreCaughtUnlessSwitchedOff) {
  const AreaCase& c = GetParam();
  cfg::SafeZone zone;
  zone.cos = static_cast<motion::core::cmd::kin::CmdTargetCOS>(3);
  zone.type = c.type;
  zone.box[0] = {-1.0, 1.0, UNIT_MM, true};
  zone.box[1] = {c.yMin, c.yMax, UNIT_MM, true};
  zone.box[2] = {-1.0, 1.0, UNIT_MM, true};
  ASSERT_TRUE(zones.addSafeZone("Area", zone));
  if (!c.enabled) {
    ASSERT_TRUE(kin->getData()->getKinSafeAreaData()->setSafeCheckEnabled("Area", false, &zones));
  }
  powerAndEnable();
  std::string jobString;
  const std::uint64_t id = moveWithOption(0.2, {"Area"}, jobString);
  ASSERT_NE(id, 0u);
  runKinUntilDone(id, 5000);
  char last[256] = {};
  const bool named = kin->getData()->getKinSafeAreaData()->getLastSafeZoneViolationExecName(last) && last[0] != 0;
  if (c.violated) {
    EXPECT_NE(kin->getErrLevel()->load(), ErrLevel::NONE);
    EXPECT_EQ(kin->getDiagnosis()->getMainDiagCode(), 0x090F2037u) << kin->getDiagnosis()->getDescription();
    EXPECT_TRUE(named);
    EXPECT_STREQ(last, "Area");
    EXPECT_NE(kin->getCmdState(id), CmdState::DONE) << "the kinematics stops on the way";
  } else {
    EXPECT_EQ(kin->getCmdState(id), CmdState::DONE) << kin->getDiagnosis()->getDescription();
    EXPECT_EQ(kin->getErrLevel()->load(), ErrLevel::NONE) << kin->getDiagnosis()->getDescription();
    EXPECT_FALSE(named) << last;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Paths, SafeAreaCartesianCases,
    ::testing::Values(AreaCase{"crossed", cfg::SafeZoneType::SAFE_ZONE, 0.001, 0.001 + 1e-9, true, true},
                      AreaCase{"left", cfg::SafeZoneType::WORK_AREA, -1.0, 0.1, true, true},
                      AreaCase{"off", cfg::SafeZoneType::SAFE_ZONE, 0.001, 0.001 + 1e-9, false, false}),
    [](const ::testing::TestParamInfo<AreaCase>& i) { return std::string(i.param.name); });

}  // namespace

namespace {

// The SCARA with the built-in options: the check sees the flange pose the
// joint transformation gives. With the elbow at 70 degrees, turning the
// first joint from 20 to 40 degrees moves the flange from (0.282, 0.353)
// to (0.144, 0.428), y rising all the way.
class SafeAreaScaraE2E : public SafeAreaE2E, public ::testing::WithParamInterface<AreaCase> {
 protected:
  void fpSetUp() override {
    coreOptions = true;
    SafeAreaE2E::fpSetUp();
  }
  std::array<double, 2> flange(double q1, double q2) const {
    const double a = q1 * M_PI / 180.0;
    const double b = (q1 + q2) * M_PI / 180.0;
    return {0.3 * std::cos(a) + 0.25 * std::cos(b), 0.3 * std::sin(a) + 0.25 * std::sin(b)};
  }
};

TEST_P(SafeAreaScaraE2E, CrossedZonesAndLeftWorkAreasAreCaughtOnTheFlangesPath) {
  const AreaCase& c = GetParam();
  cfg::SafeZone zone;
  zone.cos = static_cast<motion::core::cmd::kin::CmdTargetCOS>(3);
  zone.type = c.type;
  zone.box[0] = {0.0, 0.5, UNIT_MM, true};
  zone.box[1] = {c.yMin, c.yMax, UNIT_MM, true};
  zone.box[2] = {-1.0, 1.0, UNIT_MM, true};
  ASSERT_TRUE(zones.addSafeZone("Area", zone));
  if (!c.enabled) {
    ASSERT_TRUE(kin->getData()->getKinSafeAreaData()->setSafeCheckEnabled("Area", false, &zones));
  }
  powerAndEnable();
  // The arm bent first: stretched, the path's first samples (taken just
  // before its start for the dynamic limits) lie beyond the arm's reach and
  // the transformation refuses them.
  elbow = 70.0;
  KinCmdMoveDataT start;
  for (double& v : start.targetPos) v = 0.0;
  start.targetPos[0] = 20.0;
  start.targetPos[1] = elbow;
  start.targetPos[2] = 0.0;
  start.targetPos[3] = 0.0;
  start.cos = static_cast<::motion::core::cmd::kin::CmdTargetCOS>(static_cast<std::int32_t>(CmdTargetCOS::ACS));
  const KinCmdMoveDirectDatum startDatum(toDirectRecord(start));
  const std::uint64_t started = addKin(KinCmdType::MOVE_DIRECT_ABS, &startDatum);
  runKinUntilDone(started, 5000);
  ASSERT_EQ(kin->getCmdState(started), CmdState::DONE) << kin->getDiagnosis()->getDescription();
  const auto at = kin->getData()->getIpoPcsPos();
  const auto expectedStart = flange(20.0, elbow);
  ASSERT_NEAR(at[0], expectedStart[0], 1e-9);
  ASSERT_NEAR(at[1], expectedStart[1], 1e-9);

  std::string jobString;
  const std::uint64_t id = moveWithOption(40.0, {"Area"}, jobString);
  ASSERT_NE(id, 0u);
  runKinUntilDone(id, 5000);
  char last[256] = {};
  const bool named = kin->getData()->getKinSafeAreaData()->getLastSafeZoneViolationExecName(last) && last[0] != 0;
  if (c.violated) {
    EXPECT_NE(kin->getErrLevel()->load(), ErrLevel::NONE);
    EXPECT_EQ(kin->getDiagnosis()->getMainDiagCode(), 0x090F2037u) << kin->getDiagnosis()->getDescription();
    EXPECT_STREQ(last, "Area");
    EXPECT_NE(kin->getCmdState(id), CmdState::DONE) << "the kinematics stops on the way";
  } else {
    EXPECT_EQ(kin->getCmdState(id), CmdState::DONE) << kin->getDiagnosis()->getDescription();
    EXPECT_EQ(kin->getErrLevel()->load(), ErrLevel::NONE) << kin->getDiagnosis()->getDescription();
    EXPECT_FALSE(named) << last;
    const auto end = kin->getData()->getIpoPcsPos();
    const auto expectedEnd = flange(40.0, elbow);
    EXPECT_NEAR(end[0], expectedEnd[0], 1e-9);
    EXPECT_NEAR(end[1], expectedEnd[1], 1e-9);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Paths, SafeAreaScaraE2E,
    ::testing::Values(AreaCase{"crossed", cfg::SafeZoneType::SAFE_ZONE, 0.39, 0.39 + 1e-9, true, true},
                      AreaCase{"left", cfg::SafeZoneType::WORK_AREA, -1.0, 0.40, true, true},
                      AreaCase{"off", cfg::SafeZoneType::SAFE_ZONE, 0.39, 0.39 + 1e-9, false, false}),
    [](const ::testing::TestParamInfo<AreaCase>& i) { return std::string(i.param.name); });

}  // namespace
