// The robotics library on a running kernel: the component announces the
// extension, writes its entry points into the kernel's command table and
// clears them again; a move to a taught point reaches the kernel's
// extended move in the kinematics' units and coordinate system, and the
// refusals put their diagnosis on the kinematics.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "motion/commands/ext_dep_mgr.h"
#include "motion/core/bundle_if/motion_cmd.h"
#include "motion/core/bundle_if/motion_cmd_if_c.h"
#include "motion/core/bundle_if/motion_ext.h"
#include "motion/core/cfg/i_kin_cfg.h"
#include "motion/core/cfg/i_obj_unit_cfg.h"
#include "motion/core/obj.h"
#include "motion/core/provider_new/i_provider_mgr.h"
#include "motion/core/system/kernel_obj_seams.h"
#include "motion/jobs/ext_dep_mgr.h"
#include "motion/robotics/cmd/move_to_point.h"
#include "motion/robotics/frame.h"
#include "motion/robotics/joint_trafo/six_axis_robot_spherical_wrist.h"
#include "motion/robotics/point_collection/point_collection_manager.h"
#include "motion/robotics/robotics_cmp.h"
#include "system_fixture.h"
#include "testing/fp_guard.h"

namespace {

using namespace motion::core;
namespace pc = motion::robotics::point_collection;
using motion::robotics::Frame;
using motion::robotics::RoboticsCmp;
using motion::robotics::cmd::MoveToPointFn;

class AcceptingProviders : public provider_new::IProviderMgr {
 public:
  bool init(const std::string&) override { return true; }
  bool run() override { return true; }
  void stop() override {}
  bool registerCmd(const std::string&, const cmd::CmdTypeID&) override { return true; }
  void unregisterCmd(const cmd::CmdTypeID&) override {}
  bool registerCmdOption(const std::string&, const cmd::CmdTypeID&) override { return true; }
  void unregisterCmdOption(const cmd::CmdTypeID&) override {}
};
class ProviderEnv : public systest::TestEnv {
 public:
  using TestEnv::TestEnv;
  provider_new::IProviderMgr* getProviderMgr() override { return &providers; }
  AcceptingProviders providers;
};

// What reached the kernel's extended move, which then runs as usual.
struct Recorded {
  std::vector<MovCmdKinPosePair> pairs;
  std::int32_t cos = -1;
  int calls = 0;
  bool direct = false;
};
Recorded g_rec;
MovKinMoveCmdExFn g_realLin = nullptr;
MovKinMoveCmdExFn g_realDirect = nullptr;
MovResult recordLin(void* h, const MovCmdSourceInfo* i, const char* k, const MovCmdKinPosePair* p, uint64_t n,
                    int32_t cos, const MovDynamicLimits* l, uint8_t b, uint64_t* id) {
  g_rec.pairs.assign(p, p + n);
  g_rec.cos = cos;
  g_rec.direct = false;
  ++g_rec.calls;
  return g_realLin(h, i, k, p, n, cos, l, b, id);
}
MovResult recordDirect(void* h, const MovCmdSourceInfo* i, const char* k, const MovCmdKinPosePair* p, uint64_t n,
                       int32_t cos, const MovDynamicLimits* l, uint8_t b, uint64_t* id) {
  g_rec.pairs.assign(p, p + n);
  g_rec.cos = cos;
  g_rec.direct = true;
  ++g_rec.calls;
  return g_realDirect(h, i, k, p, n, cos, l, b, id);
}

class RoboticsKernelTest : public testing_support::FpCleanTest {
 protected:
  void fpSetUp() override {
    system::setMotionObjSeams({});
    system::setMotionObjBootSeams({});
    system::setMotionObjPrepSeams({});
    system::installKernelObjSeams();
    kernel = std::make_unique<systest::Kernel>();
    env = std::make_unique<ProviderEnv>(&kernel->motionSys);
    kernel->system.setKernelEnv(env.get());
    ASSERT_TRUE(kernel->initAndInstall());
    motion::jobs::ExtDepMgr::getInstance().setObjFactory(kernel->system.getObjFactory());
    motion::jobs::ExtDepMgr::getInstance().setObjectManager(kernel->system.getObjectManager());
    motion::commands::ExtDepMgr::getInstance().setObjectManager(kernel->system.getObjectManager());
    ASSERT_EQ(motionCmd.init(&kernel->system), 0x100000u);
    ASSERT_TRUE(kernel->boot());
    ASSERT_EQ(kernelExt.init(&kernel->system), 0x100000u);
    cmp = std::make_unique<RoboticsCmp>();
    cmp->setBundleName("motion.robotics");
    cmp->setMotionExt(kernelExt.getMotionExtensionIf());
    cmp->setMotionCmdIf(motionCmd.getMotionCmdIf2());
    g_rec = Recorded{};
  }
  void fpTearDown() override {
    if (cmp) cmp->stop();
    cmp.reset();
    kernelExt.init(nullptr);
    kernel.reset();
    env.reset();
    motion::jobs::ExtDepMgr::getInstance().setObjFactory(nullptr);
    motion::jobs::ExtDepMgr::getInstance().setObjectManager(nullptr);
    motion::commands::ExtDepMgr::getInstance().setObjectManager(nullptr);
    system::removeKernelObjSeams();
  }
  MotionCmdIf2T* table2() { return motionCmd.getMotionCmdIf2(); }
  // The kernel's table with the extended moves recorded on their way.
  void recordMoves() {
    kinCopy = *table2()->kin;
    g_realLin = kinCopy.kinMoveCmdEx;
    g_realDirect = kinCopy.kinMoveDirectCmdEx;
    kinCopy.kinMoveCmdEx = &recordLin;
    kinCopy.kinMoveDirectCmdEx = &recordDirect;
    tableCopy = *table2();
    tableCopy.kin = &kinCopy;
    Frame::getInstance().setMotionCmdIF(&tableCopy);
  }
  IObj* object(const char* name) { return kernel->motionSys.getMotionObject(name); }
  std::shared_ptr<pc::PointCollection> points(const char* kin) {
    std::shared_ptr<pc::PointCollection> c;
    auto mgr = Frame::getInstance().getPointCollectionManager();
    EXPECT_TRUE(mgr);
    if (mgr) {
      EXPECT_EQ(mgr->getPointCollection(kin, c), pc::IPointCollectionManager::STS_OK);
    }
    return c;
  }
  MotionResult move(bool direct, const char* kin, const char* point, unsigned long& id) {
    auto* slot = reinterpret_cast<MoveToPointFn>(direct ? table2()->kin->kinMoveToPointDirect
                                                        : table2()->kin->kinMoveToPointLin);
    if (slot == nullptr) return 0xFFFFFFFFu;
    return slot(table2()->handle, src, kin, point, limits, true, id);
  }

  std::unique_ptr<systest::Kernel> kernel;
  std::unique_ptr<ProviderEnv> env;
  bundle_if::MotionCmd motionCmd;
  MotionExtension kernelExt;
  std::unique_ptr<RoboticsCmp> cmp;
  MotionCmdIf2KinT kinCopy{};
  MotionCmdIf2T tableCopy{};
  dia::CmdSourceInfo src{dia::CmdSourceType::PLC, 1, "robotics"};
  cmd::DynamicLimitsT limits{1.0, 1.0, 1.0, 0.0, 0.0, 0.0, 0.0};
};

TEST_F(RoboticsKernelTest, StartWritesTheMoveToPointSlotsAndStopClearsThem) {
  ASSERT_EQ(cmp->start(), 0);
  EXPECT_NE(cmp->getMotionExt(), nullptr);
  EXPECT_NE(table2()->kin->kinMoveToPointLin, nullptr);
  EXPECT_NE(table2()->kin->kinMoveToPointDirect, nullptr);
  EXPECT_EQ(table2()->kinOpt->kinBeltSync, nullptr) << "the options are not offered yet";
  EXPECT_EQ(table2()->kinOpt->kinSafeAreaExecCmdOpt, nullptr);
  const IAmCreatable* trafo = nullptr;
  EXPECT_FALSE(isMotionFailure(kernel->system.getObjFactory()->getConstObj(
      motion::robotics::joint_trafo::SixAxisRobotSphericalWrist::ID, ObjFactoryType::JOINT_TRANSFORMATION, trafo)));
  EXPECT_EQ(cmp->stop(), 0);
  EXPECT_EQ(table2()->kin->kinMoveToPointLin, nullptr);
  EXPECT_EQ(table2()->kin->kinMoveToPointDirect, nullptr);
  EXPECT_EQ(Frame::getInstance().getMotionExtIF(), nullptr);
  EXPECT_EQ(cmp->stop(), 0) << "a second stop calls nothing";
}

TEST_F(RoboticsKernelTest, ARefusedAnnouncementRegistersNothing) {
  RoboticsCmp none;
  EXPECT_EQ(none.start(), 70001) << "no extension table";
  std::unique_ptr<IMotionExt> other;
  ComponentVersionAdd v;
  v.bundleName = "motion.robotics";
  v.application = "app.motion";
  MotionExtensionIfT* t = kernelExt.getMotionExtensionIf();
  ASSERT_EQ(t->create(t->handle, v, other), 0x100000u);
  EXPECT_EQ(cmp->start(), 70001) << "a bundle of the same name is active";
  EXPECT_EQ(table2()->kin->kinMoveToPointLin, nullptr);
}

TEST_F(RoboticsKernelTest, MoveToPointConvertsUnitsAndMapsTheReferenceSystem) {
  ASSERT_EQ(cmp->start(), 0);
  ASSERT_EQ(kernel->motionSys.createKinematic("Robot", {"AxX", "AxY"}), SYS_OK);
  IObjKin* robot = object("Robot")->toIObjKin();
  auto kinUnits = robot->getKinCfg()->getKinUnitCfg()->getKinCfg();
  kinUnits[0] = UNIT_MM;
  kinUnits[1] = UNIT_IN;
  ASSERT_TRUE(robot->getKinCfg()->getKinUnitCfg()->setKinCfg(kinUnits));
  ASSERT_TRUE(robot->getKinCfg()->getKinUnitCfg()->getKinOriCfg()->setUnit(UnitValueType::POSITION, UNIT_DEG));
  recordMoves();
  auto c = points("Robot");
  ASSERT_TRUE(c);
  const auto m = [](double v, UnitObjType t) { return pc::LengthOrAngle(v, t); };
  pc::PointData p;
  // Taught out of order: the kernel gets ascending meanings.
  p.position.emplace(cmd::Meaning::EUL1_ZYZ_I, m(90.0, UNIT_OBJ_ROTATIONAL));
  p.position.emplace(cmd::Meaning::Y, m(0.0254, UNIT_OBJ_LINEAR));
  p.position.emplace(cmd::Meaning::X, m(0.5, UNIT_OBJ_LINEAR));
  const struct {
    pc::ReferenceSystem ref;
    bool direct;
    std::int32_t cos;
  } cases[] = {
      {pc::ReferenceSystem::ACS, false, 4},
      {pc::ReferenceSystem::MCS, false, 3},
      {pc::ReferenceSystem::ACS, true, 4},
  };
  for (const auto& k : cases) {
    p.referenceSystem = k.ref;
    c->deleteAllPoints();
    ASSERT_EQ(c->addPoint("P1", p), pc::STS_OK);
    g_rec = Recorded{};
    unsigned long id = 0;
    (void)move(k.direct, "Robot", "P1", id);
    ASSERT_EQ(g_rec.calls, 1);
    EXPECT_EQ(g_rec.direct, k.direct);
    EXPECT_EQ(g_rec.cos, k.cos);
    ASSERT_EQ(g_rec.pairs.size(), 3u);
    EXPECT_EQ(g_rec.pairs[0].meaning, 0u);
    EXPECT_NEAR(g_rec.pairs[0].value, 500.0, 1e-9) << "metre to mm";
    EXPECT_EQ(g_rec.pairs[1].meaning, 1u);
    EXPECT_NEAR(g_rec.pairs[1].value, 1.0, 1e-9) << "metre to inch";
    EXPECT_EQ(g_rec.pairs[2].meaning, 19u);
    EXPECT_NEAR(g_rec.pairs[2].value, 90.0, 1e-9);
  }
}

TEST_F(RoboticsKernelTest, RefusalsPutTheirDiagnosisOnTheKinematics) {
  ASSERT_EQ(cmp->start(), 0);
  ASSERT_EQ(kernel->motionSys.createKinematic("Robot", {"AxX"}), SYS_OK);
  IObjKin* robot = object("Robot")->toIObjKin();
  auto kinUnits = robot->getKinCfg()->getKinUnitCfg()->getKinCfg();
  kinUnits[0] = UNIT_MM;
  ASSERT_TRUE(robot->getKinCfg()->getKinUnitCfg()->setKinCfg(kinUnits));
  recordMoves();
  auto c = points("Robot");
  ASSERT_TRUE(c);
  pc::PointData undefinedRef;
  undefinedRef.position.emplace(cmd::Meaning::X, pc::LengthOrAngle(0.1, UNIT_OBJ_LINEAR));
  pc::PointData customRef = undefinedRef;
  customRef.referenceSystem = pc::ReferenceSystem::Custom;
  pc::PointData noUnit;
  noUnit.referenceSystem = pc::ReferenceSystem::ACS;
  noUnit.position.emplace(static_cast<cmd::Meaning>(31), pc::LengthOrAngle(0.5, UNIT_OBJ_LINEAR));  // QX
  ASSERT_EQ(c->addPoint("Undef", undefinedRef), pc::STS_OK);
  ASSERT_EQ(c->addPoint("Cust", customRef), pc::STS_OK);
  ASSERT_EQ(c->addPoint("NoUnit", noUnit), pc::STS_OK);
  const struct {
    const char* point;
    MotionResult result;
    std::uint32_t detail;
    const char* text;
  } cases[] = {
      {"Missing", 0xF0100004u, 0x0C550411u, "Point 'Missing' not found for kinematic 'Robot'"},
      {"", 0xF0100004u, 0x0C550411u, "not found"},
      {"Undef", 0xF0100011u, 0x0C550410u, "Invalid reference system Undefined in point 'Undef'"},
      {"Cust", 0xF0100011u, 0x0C550410u, "Invalid reference system Custom"},
      {"NoUnit", 0xF0100011u, 0x0C570164u, "in point 'NoUnit' for kinematic 'Robot'"},
  };
  for (const auto& k : cases) {
    object("Robot")->setErrLevel(ErrLevel::NONE, true);
    unsigned long id = 77;
    EXPECT_EQ(move(false, "Robot", k.point, id), k.result) << k.point;
    EXPECT_EQ(id, 77u) << k.point;
    dia::IDia* d = object("Robot")->getDiagnosis();
    EXPECT_EQ(d->getMainDiagCode(), 0x090F2023u) << k.point;
    EXPECT_EQ(d->getDetailedDiagCode(), k.detail) << k.point;
    EXPECT_NE(d->getDescription().find(k.text), std::string::npos) << d->getDescription();
    EXPECT_EQ(object("Robot")->getErrLevel(), ErrLevel::LIGHT) << k.point;
  }
  EXPECT_EQ(g_rec.calls, 0) << "no command queued";
  unsigned long id = 0;
  EXPECT_NE(move(false, "Nobody", "P", id), 0x100000u);
  EXPECT_EQ(move(false, "Robot", nullptr, id), 0xF010000Cu);
}

TEST_F(RoboticsKernelTest, AKinematicsMadeBeforeStartHasNoPointCollection) {
  ASSERT_EQ(kernel->motionSys.createKinematic("Early", {"AxE"}), SYS_OK);
  ASSERT_EQ(cmp->start(), 0);
  recordMoves();
  unsigned long id = 0;
  EXPECT_EQ(move(false, "Early", "P1", id), 0xF0100019u);
  EXPECT_EQ(object("Early")->getErrLevel(), ErrLevel::NONE) << "only a trace, no diagnosis";
}

}  // namespace
