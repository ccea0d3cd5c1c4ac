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
#include "motion/jobs/ext_dep_mgr.h"
#include "motion/robotics/cmd/move_to_point.h"
#include "motion/robotics/frame.h"
#include "motion/robotics/debug_trace.h"
#include "motion/robotics/obj_register.h"
#include "motion/robotics/joint_trafo/six_axis_robot_spherical_wrist.h"
#include "motion/robotics/point_collection/point_collection_manager.h"
#include "motion/robotics/provider/nodes.h"
#include "motion/robotics/robotics_cmp.h"
#include "motion/robotics/belt_sync/cmd_opt_belt_sync.h"
#include "motion/robotics/safe_area_exec/cmd_opt_safe_area_exec.h"
#include "motion/core/cfg/coord_systems.h"
#include "motion/core/cfg/axs_cfg_parts.h"
#include "motion/core/cfg/i_axs_cfg.h"
#include "motion/core/cfg/kin_belt_sync_cfg.h"
#include "motion/core/cfg/sys_cfg.h"
#include "motion/core/cmd/opt/cmd_opt_builtin.h"
#include "motion/core/cmd/cmd_factories.h"
#include "motion/core/cmd/kin/kin_cmd.h"
#include "motion/core/cmd/kin/kin_cmd_type.h"
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include "comm/datalayer/datalayer_factory.h"
#include "comm/datalayer/datalayer_system.h"
#include "comm/datalayer/persistence_helper.h"
#include "support/refusing_client.h"
#include "cmdKinMoveToPointData_generated.h"
#include "diagnosis_generated.h"
// Last: it declares motion::common, which would hide ::common in the headers above.
#include "trace_recorder.h"
#include "flatbuffers/reflection.h"
#include "pointCollection_generated.h"
#include "motion/robotics/provider/provider_manager.h"
#include "scopes_generated.h"
#include "system_fixture.h"
#include "testing/fp_guard.h"
#include "testing/build_path.h"

#include "testing/persistence_folder.h"
#include "motion/core/testing/motion_extension_test_access.h"

namespace {

using namespace motion::core;
namespace pc = motion::robotics::point_collection;

// A coordinate in its base unit, metre or degree.
double baseValue(const pc::LengthOrAngle& v) {
  // EXPECT_TRUE is used because ASSERT_ macros need a void function. If toUnit refuses the
  // conversion and leaves out untouched, the huge negative start value also makes the caller's
  // EXPECT_NEAR fail, so a failed conversion can't pass as a coordinate of 0.
  double out = -1.0e300;
  // The value's own type picks the unit: a rotational value is asked for in degrees, anything else
  // in metres. An X held as 0.005 therefore means 5 mm, whatever unit the kinematics is configured
  // with.
  const bool angle = v.getType() == motion::core::UNIT_OBJ_ROTATIONAL;
  EXPECT_TRUE(v.toUnit(angle ? motion::core::UNIT_DEG : motion::core::UNIT_M, out));
  return out;
}
using motion::robotics::Frame;
using motion::robotics::RoboticsCmp;
using motion::robotics::cmd::MoveToPointFn;

// Provider manager for the kernel under test that agrees to whatever it is asked. Command and
// option registrations succeed without a data layer, and nothing is remembered, so a test can't
// read back from it what was registered.
class AcceptingProviders : public provider_new::IProviderMgr {
 public:
  void init(const std::string&) override {}
  bool run() override { return true; }
  bool stop() override { return true; }
  bool registerCmd(const std::string&, const cmd::CmdTypeID&) override { return true; }
  void unregisterCmd(const cmd::CmdTypeID&) override {}
  bool registerCmdOption(const std::string&, const cmd::CmdTypeID&) override { return true; }
  void unregisterCmdOption(const cmd::CmdTypeID&) override {}
};
// Test environment that differs from its base in one answer, the provider manager. The pointer it
// hands out leads to its own member, so the environment has to outlive the kernel that uses it;
// fpTearDown releases the kernel first for that reason.
class ProviderEnv : public systest::TestEnv {
 public:
  using TestEnv::TestEnv;
  provider_new::IProviderMgr* getProviderMgr() override { return &providers; }
  AcceptingProviders providers;
};

// What reached the kernel's extended move, which then runs as usual.
struct Recorded {
  // Copied out of the caller's array during the call, so the tests can look at the pairs after the
  // move has returned.
  std::vector<MovCmdKinPosePair> pairs;
  // Starts at -1, which is neither of the coordinate system numbers the tests expect (3 and 4), so
  // a hook that did not run can't be mistaken for a correct mapping.
  std::int32_t cos = -1;
  int calls = 0;
  bool direct = false;
  // When set, the kernel is not called and this is answered with id 4711.
  MovResult fake = 0;
};
// Global because the hooks sit in a C function table and get no pointer to the fixture. fpSetUp
// resets it, including fake, so no test inherits the records or the prepared answer of the one
// before.
Recorded g_rec;
// The kernel's own functions, filled by recordMoves before it puts the hooks in their place. They
// are null until then, and a hook that forwards needs them set.
MovKinMoveCmdExFn g_realLin = nullptr;
MovKinMoveCmdExFn g_realDirect = nullptr;
// Takes the place of the linear extended move. It notes the call first and then either answers
// g_rec.fake or forwards the arguments unchanged, so a recorded move normally has the kernel's
// real result and effects.
MovResult recordLin(void* h, const MovCmdSourceInfo* i, const char* k, const MovCmdKinPosePair* p, uint32_t n,
                    int32_t cos, const MovDynamicLimits* l, uint8_t b, uint64_t* id) {
  // assign replaces the pairs of an earlier call, so pairs describes the last move while calls
  // counts how many there were. With n at 0 the vector ends up empty.
  g_rec.pairs.assign(p, p + n);
  g_rec.cos = cos;
  g_rec.direct = false;
  ++g_rec.calls;
  if (g_rec.fake != 0) {
    // The top bit marks a failure. A fake of 0x100000 has it clear, so the caller gets id 4711; a
    // fake such as 0xF0100004 has it set, and the id stays as the caller left it, as for a refused
    // move.
    if ((g_rec.fake & 0x80000000u) == 0) *id = 4711;
    return g_rec.fake;
  }
  return g_realLin(h, i, k, p, n, cos, l, b, id);
}
// Counterpart for the direct extended move. It sets direct, so a test can tell which of the two
// slots was used. It doesn't look at g_rec.fake and forwards to the kernel in either case.
MovResult recordDirect(void* h, const MovCmdSourceInfo* i, const char* k, const MovCmdKinPosePair* p, uint32_t n,
                       int32_t cos, const MovDynamicLimits* l, uint8_t b, uint64_t* id) {
  g_rec.pairs.assign(p, p + n);
  g_rec.cos = cos;
  g_rec.direct = true;
  ++g_rec.calls;
  return g_realDirect(h, i, k, p, n, cos, l, b, id);
}

// Fixture with a booted kernel and a robotics component that is prepared but not started. The
// tests call start themselves, which leaves them room to change the bundle path, hand in the
// system table or create a kinematics beforehand.
class RoboticsKernelTest : public testing_support::FpCleanTest {
 protected:
  // The order matters: the environment is handed over before the kernel is installed, the command
  // interface is initialised before the boot, and the component comes last because it needs the
  // tables of both. A failed ASSERT leaves the rest undone, so fpTearDown has to cope with a
  // half-built fixture.
  void fpSetUp() override {
    kernel = std::make_unique<systest::Kernel>();
    env = std::make_unique<ProviderEnv>(&kernel->motionSys);
    kernel->system.setMovKernelCmp(env.get());
    ASSERT_TRUE(kernel->initAndInstall());
    // These managers are singletons and outlive the kernel of this test. The pointers set here
    // lead into that kernel and are cleared again in fpTearDown, before the next test builds
    // another one.
    motion::jobs::ExtDepMgr::getInstance().setObjFactory(kernel->system.getObjFactory());
    motion::jobs::ExtDepMgr::getInstance().setObjectManager(kernel->system.getObjectManager());
    motion::commands::ExtDepMgr::getInstance().setObjectManager(kernel->system.getObjectManager());
    ASSERT_EQ(motionCmd.init(&kernel->system), 0x100000u);
    ASSERT_TRUE(kernel->boot());
    ASSERT_EQ(kernelExt.init(&kernel->system), 0x100000u);
    cmp = std::make_unique<RoboticsCmp>();
    cmp->setBundleName("motion.robotics");
    // The build's schema folder stands in for the bundle's: both options
    // must find their schema before the entry points are written.
    cmp->setBundlePath(
        std::filesystem::path(testing_support::buildPath(ROBOTICS_BFBS_DIR)).parent_path().string().c_str());
    // The extension table and the command table belong to kernelExt and motionCmd, which the
    // fixture owns. The component works on them directly, so it has to be stopped and destroyed
    // while both are still initialised.
    cmp->setMotionExt(motion::core::MotionExtensionTestAccess::table(kernelExt));
    cmp->setMotionCmdIf(motionCmd.getMotionCmdIf2());
    g_rec = Recorded{};
  }
  // Releases in dependency order. The component goes first, because its stop clears slots in the
  // kernel's table and takes its prototypes back from the kernel's factory, so both must still
  // exist. The environment goes after the kernel that refers to it. cmp can be null when the setup
  // broke off early.
  void fpTearDown() override {
    if (cmp) cmp->stop();
    cmp.reset();
    kernelExt.init(nullptr);
    kernel.reset();
    env.reset();
    motion::jobs::ExtDepMgr::getInstance().setObjFactory(nullptr);
    motion::jobs::ExtDepMgr::getInstance().setObjectManager(nullptr);
    motion::commands::ExtDepMgr::getInstance().setObjectManager(nullptr);
  }
  MotionCmdIf2T* table2() { return motionCmd.getMotionCmdIf2(); }
  // The kernel's table with the extended moves recorded on their way.
  void recordMoves() {
    // Works on copies, so the kernel's own table keeps its real functions and just the frame,
    // through which the library issues its moves, sees the hooks. The copy is a snapshot: the
    // tests take it after start, when the slots are written and the frame has been filled.
    kinCopy = *table2()->kin;
    g_realLin = kinCopy.kinMoveCmdEx;
    g_realDirect = kinCopy.kinMoveDirectCmdEx;
    kinCopy.kinMoveCmdEx = &recordLin;
    kinCopy.kinMoveDirectCmdEx = &recordDirect;
    tableCopy = *table2();
    // The copied outer table still points to the kernel's kin table. Without this redirection the
    // frame would reach the real moves and nothing would be recorded.
    tableCopy.kin = &kinCopy;
    Frame::getInstance().setMotionCmdIF(&tableCopy);
  }
  IObj* object(const char* name) { return kernel->motionSys.getMotionObject(name); }
  // Fetches the collection through the frame's manager, as the library does. On a missing manager
  // or an unknown kinematics it records a failure and returns null; callers that go on working
  // with the result assert on it first.
  std::shared_ptr<pc::PointCollection> points(const char* kin) {
    std::shared_ptr<pc::PointCollection> c;
    auto mgr = Frame::getInstance().getPointCollectionManager();
    EXPECT_TRUE(mgr);
    // EXPECT_TRUE lets the function continue, so the null case has to be kept from the call below.
    if (mgr) {
      EXPECT_EQ(mgr->getPointCollection(kin, c), pc::IPointCollectionManager::STS_OK);
    }
    return c;
  }
  // Variant of points for a manager the test already holds. It drops the status: if the lookup
  // fails, the pointer stays null. It suits places where the kinematics is known to have a
  // collection.
  static std::shared_ptr<pc::PointCollection> points_(const pc::IPointCollectionManager& mgr, const char* kin) {
    std::shared_ptr<pc::PointCollection> c;
    mgr.getPointCollection(kin, c);
    return c;
  }
  // Calls the entry point the way an outside caller does, through the kernel's table and handle.
  // The slot is read anew on each call, so the helper sees what start has written and stop has
  // cleared.
  MotionResult move(bool direct, const char* kin, const char* point, unsigned long& id) {
    // The table stores the slot under a different function type, so it has to be cast back to
    // MoveToPointFn before the call.
    auto* slot = reinterpret_cast<MoveToPointFn>(direct ? table2()->kin->kinMoveToPointDirect
                                                        : table2()->kin->kinMoveToPointLin);
    // An empty slot gives a value with the failure bit set that equals none of the codes the tests
    // expect, so a missing entry point shows up as a wrong result and not as a crash.
    if (slot == nullptr) return 0xFFFFFFFFu;
    return slot(table2()->handle, src, kin, point, limits, true, id);
  }

  // The release order is set by fpTearDown, not by the order of these declarations. A new member
  // that refers to the kernel has to be released there as well.
  std::unique_ptr<systest::Kernel> kernel;
  std::unique_ptr<ProviderEnv> env;
  bundle_if::MotionCmd motionCmd;
  MotionExtension kernelExt;
  std::unique_ptr<RoboticsCmp> cmp;
  // Both copies are fixture members because the frame keeps the address of tableCopy after
  // recordMoves has returned.
  MotionCmdIf2KinT kinCopy{};
  MotionCmdIf2T tableCopy{};
  dia::CmdSourceInfo src{dia::CmdSourceType::PLC, 1, "robotics"};
  cmd::DynamicLimitsT limits{1.0, 1.0, 1.0, 0.0, 0.0, 0.0, 0.0};
};

// One full cycle on the kernel's own table: four slots, two for moves and two for options, are
// filled by start and null after stop. The frame and the object factory are checked along with
// them, since they too must hold nothing of the component afterwards.
TEST_F(RoboticsKernelTest, StartWritesTheMoveToPointSlotsAndStopClearsThem) {
  ASSERT_EQ(cmp->start(), 0);
  EXPECT_NE(cmp->getMotionExt(), nullptr);
  EXPECT_NE(table2()->kin->kinMoveToPointLin, nullptr);
  EXPECT_NE(table2()->kin->kinMoveToPointDirect, nullptr);
  EXPECT_NE(table2()->kinOpt->kinBeltSync, nullptr);
  EXPECT_NE(table2()->kinOpt->kinSafeAreaExecCmdOpt, nullptr);
  const IAmCreatable* trafo = nullptr;
  // Looking the wrist transformation up by name shows that start registered its prototypes. The
  // same lookup has to fail after stop, otherwise the factory would still refer to objects of a
  // stopped component.
  EXPECT_FALSE(isMotionFailure(kernel->system.getObjFactory()->getConstObj(
      "SixAxisRobot_SphericalWrist", ObjFactoryType::JOINT_TRANSFORMATION, trafo)));
  EXPECT_EQ(motion::robotics::ObjRegister::registerAllObj(kernel->system.getObjFactory()), 0x150000u)
      << "names the factory holds already are no failure";
  EXPECT_NE(Frame::getInstance().getSection(motion::robotics::OBJ_DATA), nullptr);
  EXPECT_NE(Frame::getInstance().getBundleIfHelper(), nullptr);
  EXPECT_EQ(cmp->stop(), 0);
  EXPECT_TRUE(isMotionFailure(kernel->system.getObjFactory()->getConstObj(
      "SixAxisRobot_SphericalWrist", ObjFactoryType::JOINT_TRANSFORMATION, trafo)))
      << "stop takes the prototypes back";
  // The frame is a singleton shared by all tests of the process, so what stop left in it would be
  // seen by the next start.
  EXPECT_EQ(Frame::getInstance().getSection(motion::robotics::OBJ_DATA), nullptr);
  EXPECT_EQ(Frame::getInstance().getBundleIfHelper(), nullptr);
  EXPECT_FALSE(Frame::getInstance().getPointCollectionManager()) << "the manager goes with the frame";
  EXPECT_EQ(table2()->kin->kinMoveToPointLin, nullptr);
  EXPECT_EQ(table2()->kin->kinMoveToPointDirect, nullptr);
  EXPECT_EQ(table2()->kinOpt->kinBeltSync, nullptr);
  EXPECT_EQ(table2()->kinOpt->kinSafeAreaExecCmdOpt, nullptr);
  EXPECT_EQ(Frame::getInstance().getMotionExtIF(), nullptr);
  EXPECT_EQ(cmp->stop(), 0) << "a second stop calls nothing";
}

// The frame and the registrations met out of the component's order: an
// empty frame, no point-collection manager to drop, options without a
// command table, a provider manager without a factory and made twice.
TEST_F(RoboticsKernelTest, TheFrameCopesWithWhatStartHasNotGivenIt) {
  using motion::robotics::ObjRegister;
  Frame& f = Frame::getInstance();
  // Asked before start on purpose: the collector is made from a prototype that arrives with the
  // extension. The same call succeeds once start has run and fails again at the end, when the
  // frame has been emptied.
  EXPECT_FALSE(f.createDiagCollector()) << "no prototype before the frame is filled";
  ASSERT_EQ(cmp->start(), 0);
  const IMotionExt* ext = cmp->getMotionExt();
  ASSERT_NE(ext, nullptr);
  EXPECT_TRUE(f.createDiagCollector());
  // From here on traces go to this local recorder. The library keeps just the pointer, so the
  // buffered trace has to be put back before the function ends.
  movtest::TraceRecorder rec;
  motion::robotics::DebugTrace::setTrace(&rec);

  f.deregisterExternalConfigs();  // drops the manager the start made
  EXPECT_FALSE(f.getPointCollectionManager());
  f.deregisterExternalConfigs();  // no manager: nothing to do
  EXPECT_FALSE(rec.contains("Failed to get external config manager"));

  // Here the schema folder itself is passed, with a trailing slash. setBundlePath in the fixture
  // gets the parent of that folder instead.
  const std::string schemas = std::filesystem::path(testing_support::buildPath(ROBOTICS_BFBS_DIR)).string() + "/";
  // Clears the slots that start wrote. Otherwise the null checks after the registration without a
  // table would find the old entries and say nothing about that call.
  EXPECT_EQ(ObjRegister::unregisterAllCmd(ext, table2()), 0x150000u);
  // A missing command table is no error: the call still answers the success code 0x150000 and the
  // options are registered, but there is nowhere to write the entry points.
  EXPECT_EQ(ObjRegister::registerAllCmd(schemas, ext, nullptr), 0x150000u);
  EXPECT_EQ(table2()->kin->kinMoveToPointLin, nullptr) << "no table, no slot";
  EXPECT_EQ(table2()->kin->kinMoveToPointDirect, nullptr);
  EXPECT_EQ(table2()->kinOpt->kinBeltSync, nullptr);
  EXPECT_EQ(table2()->kinOpt->kinSafeAreaExecCmdOpt, nullptr);
  EXPECT_FALSE(rec.contains("registerCmdOption of CmdOptSafeAreaExec failed!"));
  EXPECT_EQ(ObjRegister::unregisterAllCmd(ext, nullptr), 0x150000u);

  // Removes the provider manager that start made, so that the next registration begins with an
  // empty frame and its missing overwrite message means something.
  EXPECT_EQ(ObjRegister::unregisterDatalayer(), 0x150000u);  // the start's
  EXPECT_EQ(f.getProviderManager(), nullptr);
  // Without a factory the manager can't run, and the registration fails. The manager object was
  // already made by then and stays in the frame, which the next steps rely on.
  EXPECT_EQ(ObjRegister::registerDatalayer(nullptr, schemas), 0xF0150001u);
  EXPECT_TRUE(rec.contains("Cannot initialize ProviderManager without an existing DatalayerFactory!"));
  EXPECT_TRUE(rec.contains("registerOnMovKernel failed to run provider manager"));
  ASSERT_NE(f.getProviderManager(), nullptr) << "the manager is made and kept all the same";
  EXPECT_FALSE(rec.contains("It is not allowed to overwrite an existing ProviderManager!"));
  // Kept for comparing addresses. After initProviderManager the frame holds another manager, so
  // first must not be dereferenced any more.
  const auto* first = f.getProviderManager();
  const auto* made = f.initProviderManager();
  EXPECT_EQ(made, f.getProviderManager()) << "the second replaces the first";
  EXPECT_NE(made, first);
  EXPECT_TRUE(rec.contains("It is not allowed to overwrite an existing ProviderManager!"));
  EXPECT_EQ(ObjRegister::unregisterDatalayer(), 0x150000u);
  EXPECT_EQ(f.getProviderManager(), nullptr);

  // Taking the extension away empties the frame in one go: its sections, the helpers and the
  // prototype of the diagnosis collector. The following checks go through these one after the
  // other.
  f.setMotionExtIF(nullptr);
  // SECTION_COUNT is the exclusive end of the ids, so a section added before it is covered here
  // without a change.
  for (std::uint32_t id = 0; id < motion::robotics::SECTION_COUNT; ++id) {
    EXPECT_EQ(f.getSection(static_cast<motion::robotics::SectionID>(id)), nullptr) << id;
  }
  for (auto helper : {f.getUnitHelper(), f.getBundleIfHelper(), f.getProviderHelper(), f.getParameterHelper(),
                      f.getIntersectionAABox(), f.getModulo()}) {
    EXPECT_EQ(helper, nullptr);
  }
  EXPECT_FALSE(f.createDiagCollector()) << "the prototype is cleared with the rest";
  motion::robotics::DebugTrace::setTrace(motion::robotics::DebugTrace::getBufferedTrace());
}

// The manager finds a kinematics' collection through the part its
// registration gave it: an axis of that name is not a kinematics, and a
// kinematics built before the registration has no part. A second
// registration changes nothing.
TEST_F(RoboticsKernelTest, TheManagerFindsCollectionsOnlyOfKinematicsItGaveAPart) {
  // The moment of creation is what counts: Early is built before start has registered the point
  // configuration, Late after it. Naming AxX as an axis also gives the lookup below an object that
  // exists but isn't a kinematics.
  ASSERT_EQ(kernel->motionSys.createKinematic("Early", {"AxX"}), SYS_OK);
  ASSERT_EQ(cmp->start(), 0);
  ASSERT_EQ(kernel->motionSys.createKinematic("Late", {"AxY"}), SYS_OK);
  auto mgr = Frame::getInstance().getPointCollectionManager();
  ASSERT_TRUE(mgr);
  // Run twice with the same expectations. Within one run the order counts: the three refused
  // lookups share c, which must still be null after them, and the successful lookup for Late comes
  // last because it fills it.
  const auto check = [&](const char* when) {
    std::shared_ptr<pc::PointCollection> c;
    EXPECT_EQ(mgr->getPointCollection("AxX", c), pc::IPointCollectionManager::E_KIN_NOT_FOUND) << when;
    EXPECT_EQ(mgr->getPointCollection("Nobody", c), pc::IPointCollectionManager::E_KIN_NOT_FOUND) << when;
    EXPECT_EQ(mgr->getPointCollection("Early", c), pc::IPointCollectionManager::E_POINT_CONFIG_MISSING) << when;
    EXPECT_FALSE(c) << when << ": left unchanged";
    EXPECT_EQ(mgr->getPointCollection("Late", c), pc::IPointCollectionManager::STS_OK) << when;
    EXPECT_TRUE(c) << when;
    // The unit helper asks less than the collection does. It comes from the kinematics' own
    // configuration, so Early gets one although it has no point collection, while the axis is
    // refused in both lookups.
    std::unique_ptr<pc::IUnitCfgHelper> units;
    EXPECT_EQ(mgr->getUnitCfgHelper("AxX", units), pc::IPointCollectionManager::E_KIN_NOT_FOUND) << when;
    EXPECT_FALSE(units) << when;
    EXPECT_EQ(mgr->getUnitCfgHelper("Early", units), pc::IPointCollectionManager::STS_OK) << when;
    EXPECT_TRUE(units) << when;
  };
  check("first registration");
  mgr->registerExternalConfig(kernel->system.getExtCfgMgr());
  check("after a second registration");
}

// Without the safe-area schema the option is refused, and the entry points
// are not written either.
TEST_F(RoboticsKernelTest, WithoutTheOptionSchemasNoEntryPointIsWritten) {
  // The process id in the name keeps test processes that run at the same time out of each other's
  // folder.
  const std::filesystem::path empty =
      std::filesystem::temp_directory_path() / ("robotics_noschema_" + std::to_string(::getpid()));
  // The schema folder exists but is empty, so the missing schema files are the cause of the
  // refusal and not a bundle path that leads nowhere.
  std::filesystem::create_directories(empty / "bfbs");
  cmp->setBundlePath(empty.c_str());
  cmp->start();
  EXPECT_EQ(table2()->kin->kinMoveToPointLin, nullptr);
  EXPECT_EQ(table2()->kin->kinMoveToPointDirect, nullptr);
  EXPECT_EQ(table2()->kinOpt->kinSafeAreaExecCmdOpt, nullptr);
  cmp->stop();
  std::filesystem::remove_all(empty);
}

// Two ways an announcement can fail: there is no extension table at all, or the bundle name is
// already taken. Both end start with 70001, and the second case also shows that no entry point was
// written.
TEST_F(RoboticsKernelTest, ARefusedAnnouncementRegistersNothing) {
  RoboticsCmp none;
  EXPECT_EQ(none.start(), 70001) << "no extension table";
  // Holds the competing extension. It has to stay alive until cmp->start has been called, because
  // the name counts as taken while this extension is active.
  std::unique_ptr<IMotionExt> other;
  ComponentVersionAdd v;
  v.bundleName = "motion.robotics";
  v.application = "app.motion";
  MotionExtensionIfT* t = motion::core::MotionExtensionTestAccess::table(kernelExt);
  ASSERT_EQ(t->create(t->handle, v, other), 0x100000u);
  EXPECT_EQ(cmp->start(), 70001) << "a bundle of the same name is active";
  EXPECT_EQ(table2()->kin->kinMoveToPointLin, nullptr);
}

// Points are held in metres and degrees, while the kernel expects the units configured for the
// kinematics. The test sets mm for X, inch for Y and degrees for orientations, then looks at the
// pairs on their way into the extended move.
TEST_F(RoboticsKernelTest, MoveToPointConvertsUnitsAndMapsTheReferenceSystem) {
  ASSERT_EQ(cmp->start(), 0);
  ASSERT_EQ(kernel->motionSys.createKinematic("Robot", {"AxX", "AxY"}), SYS_OK);
  IObjKin* robot = object("Robot")->toIObjKin();
  auto kinUnits = robot->getKinCfg()->getKinUnitCfg()->getKinCfg();
  // Index 0 is the unit of X and index 1 that of Y. The edited list takes effect through
  // setKinCfg, which may refuse it, hence the assertion there.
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
  // One inch is 0.0254 m, so the kernel has to get exactly 1.0 here. X with 0.5 m becomes 500 mm,
  // and the angle of 90 degrees stays 90.
  p.position.emplace(cmd::Meaning::Y, m(0.0254, UNIT_OBJ_LINEAR));
  p.position.emplace(cmd::Meaning::X, m(0.5, UNIT_OBJ_LINEAR));
  // Expected mapping of the reference system to the number the kernel gets: 4 for ACS and 3 for
  // MCS. The third row repeats ACS through the direct entry point to show that it maps in the same
  // way as the linear one.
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
    // Each round teaches P1 again with another reference system. A name that is already taken
    // can't be added, so the old point has to go first.
    c->deleteAllPoints();
    ASSERT_EQ(c->addPoint("P1", p), pc::STS_OK);
    // Starts the count at zero, so that one call per round can be asserted and the pairs can't
    // stem from the round before.
    g_rec = Recorded{};
    // The result of the move is dropped on purpose. The hook forwards to the kernel after
    // recording, and whether the kernel accepts the move in its present state isn't the subject
    // here.
    unsigned long id = 0;
    (void)move(k.direct, "Robot", "P1", id);
    ASSERT_EQ(g_rec.calls, 1);
    EXPECT_EQ(g_rec.direct, k.direct);
    EXPECT_EQ(g_rec.cos, k.cos);
    // Asserted before the pairs are indexed. The meanings 0, 1 and 19 must then come in ascending
    // order, although the orientation was put into the point first.
    ASSERT_EQ(g_rec.pairs.size(), 3u);
    EXPECT_EQ(g_rec.pairs[0].meaning, 0u);
    EXPECT_NEAR(g_rec.pairs[0].value, 500.0, 1e-9) << "metre to mm";
    EXPECT_EQ(g_rec.pairs[1].meaning, 1u);
    EXPECT_NEAR(g_rec.pairs[1].value, 1.0, 1e-9) << "metre to inch";
    EXPECT_EQ(g_rec.pairs[2].meaning, 19u);
    EXPECT_NEAR(g_rec.pairs[2].value, 90.0, 1e-9);
  }
}

// Each refusal must leave the same traces: its own result code, an id that is not written, a
// diagnosis on the kinematics and the error level LIGHT. None of them may reach the extended move,
// which the hook's counter shows at the end.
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
  // The reference system is left at its default, which the diagnosis reports as Undefined. The
  // coordinate is valid, so nothing else can cause the refusal.
  pc::PointData undefinedRef;
  undefinedRef.position.emplace(cmd::Meaning::X, pc::LengthOrAngle(0.1, UNIT_OBJ_LINEAR));
  // A copy that differs in the reference system alone, so the two rows separate an unset system
  // from one that is set but not supported by the move.
  pc::PointData customRef = undefinedRef;
  customRef.referenceSystem = pc::ReferenceSystem::Custom;
  pc::PointData noUnit;
  // With a valid reference system the move gets past that check and fails later, at the search for
  // a unit. The kinematics has none for this meaning, which is why the detail code differs from
  // that of the two points above.
  noUnit.referenceSystem = pc::ReferenceSystem::ACS;
  noUnit.position.emplace(static_cast<cmd::Meaning>(31), pc::LengthOrAngle(0.5, UNIT_OBJ_LINEAR));  // QX
  ASSERT_EQ(c->addPoint("Undef", undefinedRef), pc::STS_OK);
  ASSERT_EQ(c->addPoint("Cust", customRef), pc::STS_OK);
  ASSERT_EQ(c->addPoint("NoUnit", noUnit), pc::STS_OK);
  // An unknown name and an empty name share one code, because the empty string is looked up like
  // any other name and not found. Points that exist but can't be used answer 0xF0100011 instead.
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
    // Clears the error of the previous row. Without this the check for LIGHT would be met by the
    // old error even if the current call had set none.
    object("Robot")->setErrLevel(ErrLevel::NONE, true);
    // 77 is an arbitrary mark: it must still be there after the refusal, which shows that the id
    // is written for accepted moves alone.
    unsigned long id = 77;
    EXPECT_EQ(move(false, "Robot", k.point, id), k.result) << k.point;
    EXPECT_EQ(id, 77u) << k.point;
    dia::IDia* d = object("Robot")->getDiagnosis();
    EXPECT_EQ(d->getMainDiagCode(), 0x090F2023u) << k.point;
    EXPECT_EQ(d->getDetailedDiagCode(), k.detail) << k.point;
    EXPECT_NE(d->getDescription().find(k.text), std::string::npos) << d->getDescription();
    EXPECT_EQ(object("Robot")->getErrLevel()->load(), ErrLevel::LIGHT) << k.point;
  }
  EXPECT_EQ(g_rec.calls, 0) << "no command queued";
  unsigned long id = 0;
  // With an unknown kinematics there is no object that could carry a diagnosis, so the check is
  // limited to the call not answering success.
  EXPECT_NE(move(false, "Nobody", "P", id), 0x100000u);
  // A null name is told apart from an empty one: it is a bad argument with a code of its own, not
  // a point that was looked for and not found.
  EXPECT_EQ(move(false, "Robot", nullptr, id), 0xF010000Cu);
  // This point would be accepted, so the null handle in the call below is the one thing that can
  // be wrong with it.
  ASSERT_EQ(c->addPoint("Good", [] {
    pc::PointData p;
    p.referenceSystem = pc::ReferenceSystem::ACS;
    p.position.emplace(cmd::Meaning::X, pc::LengthOrAngle(0.1, UNIT_OBJ_LINEAR));
    return p;
  }()), pc::STS_OK);
  auto* slot = reinterpret_cast<MoveToPointFn>(table2()->kin->kinMoveToPointLin);
  EXPECT_TRUE(isMotionFailure(slot(nullptr, src, "Robot", "Good", limits, true, id))) << "a null handle is refused";
}

TEST_F(RoboticsKernelTest, AKinematicsMadeBeforeStartHasNoPointCollection) {
  // These two lines must stay in this order. A kinematics gets its point collection while it is
  // being built, from the registration that start makes, so one that already exists is left
  // without.
  ASSERT_EQ(kernel->motionSys.createKinematic("Early", {"AxE"}), SYS_OK);
  ASSERT_EQ(cmp->start(), 0);
  recordMoves();
  unsigned long id = 0;
  EXPECT_EQ(move(false, "Early", "P1", id), 0xF0100019u);
  EXPECT_EQ(object("Early")->getErrLevel()->load(), ErrLevel::NONE) << "only a trace, no diagnosis";
}

// One answer of a node handler.
struct Answer {
  // Starts as a failure, so a handler that doesn't call back can't look like a success. The flag
  // called tells that case apart from a handler that really answered DL_FAILED.
  comm::datalayer::DlResult result = comm::datalayer::DL_FAILED;
  comm::datalayer::Variant value;
  bool called = false;
  // Gives 0 when the answer carries no diagnosis, so a test that expects a certain code fails with
  // a readable difference and not with a null access.
  std::uint32_t main() const { return diag() != nullptr ? diag()->mainDiagnosisCode() : 0; }
  std::uint32_t detail() const { return diag() != nullptr ? diag()->detailedDiagnosisCode() : 0; }
  std::string text() const {
    return diag() != nullptr && diag()->dynamicDescription() != nullptr ? diag()->dynamicDescription()->str() : "";
  }
  // Answers can hold a string, a number or another flatbuffer such as a point. The type is checked
  // and the buffer verified before it is read as a diagnosis; null means it is none. The pointer
  // leads into value and is good as long as value is unchanged.
  const comm::datalayer::Diagnosis* diag() const {
    if (value.getType() != comm::datalayer::VariantType::FLATBUFFERS) return nullptr;
    flatbuffers::Verifier v(static_cast<const std::uint8_t*>(value.getData()), value.getSize());
    if (!v.VerifyBuffer<comm::datalayer::Diagnosis>(nullptr)) return nullptr;
    return flatbuffers::GetRoot<comm::datalayer::Diagnosis>(value.getData());
  }
  // The callback captures this, so the Answer must stay where it is until the handler has called
  // back. The tests read the result straight after the handler call, which relies on the handlers
  // answering before they return.
  motion::robotics::provider::Callback cb() {
    return [this](comm::datalayer::DlResult r, const comm::datalayer::Variant* v) {
      result = r;
      called = true;
      // The variant belongs to the handler, so it is copied. With a null variant the Answer keeps
      // its empty value, and diag then gives null.
      if (v != nullptr) value = *v;
    };
  }
};

namespace fbt = motion::robotics::fbtypes;
namespace rp = motion::robotics::provider;

// Builds the value a client would write: a point in ACS with a single X entry. The name inside the
// value matters, because a write under another name is taken as a request to rename.
comm::datalayer::Variant pointValue(const char* name, double x, const char* unit) {
  flatbuffers::FlatBufferBuilder b;
  // Flatbuffers can't nest tables under construction, so the entry and the position are finished
  // before the point that refers to them is begun.
  std::vector<flatbuffers::Offset<fbt::PositionEntry>> e{
      fbt::CreatePositionEntryDirect(b, motion::core::fbtypes::Meaning_X, x, unit)};
  auto pos = fbt::CreatePositionDirect(b, &e);
  b.Finish(fbt::CreatePointDirect(b, name, pos, fbt::ReferenceSystem_ACS));
  comm::datalayer::Variant v;
  v.setFlatbuffers(b.GetBufferPointer(), b.GetSize());
  return v;
}

// Builds the request of the move nodes from a point name and fixed limits. As in pointValue, the
// inner table is finished before the outer one is started.
comm::datalayer::Variant moveValue(const char* point) {
  flatbuffers::FlatBufferBuilder b;
  auto limits = motion::core::fbtypes::CreateDynamicLimits(b, 1.0, 1.0, 1.0, 0.0, 0.0);
  b.Finish(fbt::CreateCmdKinMoveToPointDataDirect(b, point, limits, true));
  comm::datalayer::Variant v;
  v.setFlatbuffers(b.GetBufferPointer(), b.GetSize());
  return v;
}

TEST_F(RoboticsKernelTest, PointNodesCreateRenameUpdateReadBrowseAndRemove) {
  // The handlers are called directly, without a provider or broker in between. The steps build on
  // each other: which points exist at one step depends on those before it, so they can't be
  // reordered freely.
  ASSERT_EQ(cmp->start(), 0);
  ASSERT_EQ(kernel->motionSys.createKinematic("Robot", {"AxX"}), SYS_OK);
  IObjKin* robot = object("Robot")->toIObjKin();
  auto kinUnits = robot->getKinCfg()->getKinUnitCfg()->getKinCfg();
  kinUnits[0] = UNIT_MM;
  ASSERT_TRUE(robot->getKinCfg()->getKinUnitCfg()->setKinCfg(kinUnits));
  // The frame holds the helper behind a general interface, while the nodes need the concrete type.
  // The cast gives null for a missing helper as well as for one of another type, and the assertion
  // covers both.
  const auto* helper = dynamic_cast<const provider_new::ProviderHelperT*>(Frame::getInstance().getProviderHelper());
  ASSERT_NE(helper, nullptr) << "the kernel registers its provider helper";
  auto mgr = Frame::getInstance().getPointCollectionManager();
  const auto fb = std::make_shared<const rp::FbHelper>();
  // Both nodes work on the same manager, so what the point node creates or removes shows up when
  // the collection node is read.
  rp::PointNode points("This is a point.", mgr, fb, helper);
  rp::PointCollectionNode collection("This is the point collection of a kinematic.", mgr, fb, helper);
  // The address carries the arguments: the kinematics' name stands between kin and cfg, and a
  // point's name follows as the last segment.
  const std::string base = "motion/kin/Robot/cfg/points";

  // A create takes the name of the new point as a plain string on the address of the collection,
  // and the answer is the address under which the point can then be reached.
  comm::datalayer::Variant name;
  name.setValue(std::string("P1"));
  Answer a;
  points.onCreate(base, &name, a.cb());
  ASSERT_EQ(a.result, comm::datalayer::DL_OK);
  ASSERT_NE(a.value.getString(), nullptr);
  EXPECT_STREQ(a.value.getString(), "motion/kin/Robot/cfg/points/P1");
  Answer again;
  points.onCreate(base, &name, again.cb());
  EXPECT_EQ(again.result, comm::datalayer::DL_ALREADY_EXISTS);
  EXPECT_EQ(again.detail(), 0x0C560411u);
  comm::datalayer::Variant number;
  number.setValue(static_cast<std::int32_t>(5));
  Answer mismatch;
  points.onCreate("motion/kin/Nobody/cfg/points", &number, mismatch.cb());
  EXPECT_EQ(mismatch.result, comm::datalayer::DL_TYPE_MISMATCH) << "refused before the address is looked at";

  // Names that break the rule, by create and by a renaming write: refused
  // with the name's detail, the collection unchanged.
  for (const std::string& bad : {std::string(65, 'a'), std::string("p 1"), std::string("../p"), std::string("_p")}) {
    // The four names each break a different part of the rule: 65 characters is one more than
    // allowed, then come a space, a path that climbs out of the folder and a leading underscore.
    comm::datalayer::Variant badName;
    badName.setValue(bad);
    Answer created;
    points.onCreate(base, &badName, created.cb());
    EXPECT_EQ(created.result, comm::datalayer::DL_INVALID_VALUE) << bad;
    EXPECT_EQ(created.detail(), 0x0C560410u) << bad;
    // The same name tried by the other way in, a write to P1 whose value carries it. Had just the
    // create been checked, a rename could still bring such a name into the collection.
    comm::datalayer::Variant renamed = pointValue(bad.c_str(), 5.0, "mm");
    Answer written;
    points.onWrite(base + "/P1", &renamed, written.cb());
    // Negative codes are failures. The test leaves open which one it is and checks instead that
    // the bad name did not get in and that P1 is still there.
    EXPECT_FALSE(static_cast<int32_t>(written.result) >= 0) << bad;
    EXPECT_FALSE(points_(*mgr, "Robot")->hasPoint(bad)) << bad;
    EXPECT_TRUE(points_(*mgr, "Robot")->hasPoint("P1")) << bad;
  }
  comm::datalayer::Variant longest;
  longest.setValue(std::string(64, 'a'));
  Answer longestAnswer;
  // The other side of the limit: 64 characters pass where 65 were refused. The point is removed
  // straight away so that it doesn't disturb the counts further down.
  points.onCreate(base, &longest, longestAnswer.cb());
  EXPECT_EQ(longestAnswer.result, comm::datalayer::DL_OK) << "64 bytes are allowed";
  Answer longestRemoved;
  points.onRemove(base + "/" + std::string(64, 'a'), longestRemoved.cb());
  EXPECT_EQ(longestRemoved.result, comm::datalayer::DL_OK_NO_CONTENT);

  // A write with another name renames first, then updates.
  comm::datalayer::Variant p2 = pointValue("P2", 5.0, "mm");
  Answer write;
  points.onWrite(base + "/P1", &p2, write.cb());
  ASSERT_EQ(write.result, comm::datalayer::DL_OK_NO_CONTENT) << write.text();
  pc::PointData held;
  ASSERT_EQ(points_(*mgr, "Robot")->getPointData("P2", held), pc::STS_OK);
  // The value was written as 5 mm and is held as 5 / 1000 = 0.005 m, so a later change of the
  // kinematics' units doesn't touch the stored point.
  EXPECT_NEAR(baseValue(held.position.at(cmd::Meaning::X)), 0.005, 1e-15) << "held in metre";
  EXPECT_FALSE(points_(*mgr, "Robot")->hasPoint("P1"));

  // P3 gets the same data as P2. The write that follows asks to rename P2 to P3, which has to be
  // refused because it would overwrite another point.
  ASSERT_EQ(points_(*mgr, "Robot")->addPoint("P3", held), pc::STS_OK);
  comm::datalayer::Variant onto = pointValue("P3", 1.0, "mm");
  Answer clash;
  points.onWrite(base + "/P2", &onto, clash.cb());
  EXPECT_EQ(clash.result, comm::datalayer::DL_ALREADY_EXISTS);
  EXPECT_TRUE(points_(*mgr, "Robot")->hasPoint("P2")) << "both points stay";

  Answer read;
  // The way back through the units: the held 0.005 m comes out as 5.0 with the unit mm, the same
  // figures the client wrote.
  points.onRead(base + "/P2", nullptr, read.cb());
  ASSERT_EQ(read.result, comm::datalayer::DL_OK);
  const auto* pt = flatbuffers::GetRoot<fbt::Point>(read.value.getData());
  ASSERT_NE(pt->position(), nullptr);
  EXPECT_NEAR(pt->position()->entries()->Get(0)->value(), 5.0, 1e-9) << "answered in the kinematics' mm";
  EXPECT_EQ(pt->position()->entries()->Get(0)->unit()->str(), "mm");

  Answer browse;
  points.onBrowse(base, browse.cb());
  ASSERT_EQ(browse.result, comm::datalayer::DL_OK);
  // P1 was created and renamed to P2, the point with the long name came and went, and P3 was added
  // directly. That leaves P2 and P3, and the refused writes added nothing.
  EXPECT_EQ(browse.value.getCount(), 2u);

  Answer all;
  collection.onRead(base, nullptr, all.cb());
  ASSERT_EQ(all.result, comm::datalayer::DL_OK);
  EXPECT_EQ(flatbuffers::GetRoot<fbt::PointCollection>(all.value.getData())->points()->size(), 2u);
  Answer unknown;
  // An unknown kinematics is an error of the address and not an empty collection, so a client can
  // tell a mistyped name from a kinematics without points.
  collection.onRead("motion/kin/Nobody/cfg/points", nullptr, unknown.cb());
  EXPECT_EQ(unknown.result, comm::datalayer::DL_INVALID_ADDRESS);
  EXPECT_NE(unknown.text().find("kinematic Nobody"), std::string::npos) << unknown.text();

  Answer removed;
  points.onRemove(base + "/P2", removed.cb());
  EXPECT_EQ(removed.result, comm::datalayer::DL_OK_NO_CONTENT);
  Answer missing;
  // Removing a point twice isn't taken as done: the second call answers that the address is
  // invalid, with the same detail code a move to a missing point gets.
  points.onRemove(base + "/P2", missing.cb());
  EXPECT_EQ(missing.result, comm::datalayer::DL_INVALID_ADDRESS);
  EXPECT_EQ(missing.detail(), 0x0C550411u);

  // A node without the provider helper can be built, but it answers its calls with an invalid
  // handle and doesn't use the null pointer.
  rp::PointNode orphan("This is a point.", mgr, fb, nullptr);
  Answer noHelper;
  orphan.onBrowse(base, noHelper.cb());
  EXPECT_EQ(noHelper.result, comm::datalayer::DL_INVALID_HANDLE);
}

// A conversion that reports a diagnosis next to a success code has failed:
// the client gets a failure code with that diagnosis, never a success.
struct DiagnosingFbHelper : rp::FbHelper {
  using rp::FbHelper::toFlatbuffer;
  // The using declaration above keeps the other toFlatbuffer overloads visible, which this
  // override would otherwise hide. The override leaves the value alone, adds one diagnosis and
  // claims success; the collector may be null, so it is checked.
  comm::datalayer::DlResult toFlatbuffer(const rp::PointList&, const motion::robotics::point_collection::IUnitCfgHelper&,
                                         comm::datalayer::Variant&, const rp::DiagCollectorPtr& diag) const override {
    if (diag) diag->addDiagnosis(0x090F0053u, 0x0C570101u, "", "%s", "a point left out");
    return comm::datalayer::DL_OK;
  }
};

TEST_F(RoboticsKernelTest, AConversionWithADiagnosisIsNoSuccess) {
  ASSERT_EQ(cmp->start(), 0);
  ASSERT_EQ(kernel->motionSys.createKinematic("Robot", {"AxX"}), SYS_OK);
  const auto* helper = dynamic_cast<const provider_new::ProviderHelperT*>(Frame::getInstance().getProviderHelper());
  ASSERT_NE(helper, nullptr);
  // The real node with the contradictory helper. It has to trust the collected diagnosis more than
  // the DL_OK it gets from the conversion.
  rp::PointCollectionNode collection("This is the point collection of a kinematic.",
                                     Frame::getInstance().getPointCollectionManager(),
                                     std::make_shared<const DiagnosingFbHelper>(), helper);
  Answer a;
  collection.onRead("motion/kin/Robot/cfg/points", nullptr, a.cb());
  EXPECT_EQ(a.result, comm::datalayer::DL_INVALID_VALUE);
  // The main code is the one the helper reported, so on this path the collected diagnosis reaches
  // the client as it is.
  EXPECT_EQ(a.main(), 0x090F0053u);
}

TEST_F(RoboticsKernelTest, TheCommandNodeAnswersTheIdOrTheKinematicsDiagnosis) {
  ASSERT_EQ(cmp->start(), 0);
  ASSERT_EQ(kernel->motionSys.createKinematic("Robot", {"AxX"}), SYS_OK);
  IObjKin* robot = object("Robot")->toIObjKin();
  auto kinUnits = robot->getKinCfg()->getKinUnitCfg()->getKinCfg();
  kinUnits[0] = UNIT_MM;
  ASSERT_TRUE(robot->getKinCfg()->getKinUnitCfg()->setKinCfg(kinUnits));
  recordMoves();
  pc::PointData p;
  p.referenceSystem = pc::ReferenceSystem::ACS;
  p.position.emplace(cmd::Meaning::X, pc::LengthOrAngle(0.1, UNIT_OBJ_LINEAR));
  // The temporary shared pointer keeps the collection alive for the length of the statement, and
  // the point stays in the collection of the kinematics.
  ASSERT_EQ(points("Robot")->addPoint("Home", p), pc::STS_OK);
  const auto* helper = dynamic_cast<const provider_new::ProviderHelperT*>(Frame::getInstance().getProviderHelper());
  rp::CmdMoveToPointLinNode node("move linearly", std::make_shared<const rp::FbHelper>(), helper);
  const std::string address = "motion/kin/Robot/cmd/move-to-point-lin";

  // Makes the hook accept the move without calling the kernel. That gives a known id, 4711, and
  // makes the answer independent of the state the kernel is in.
  g_rec.fake = 0x100000u;
  comm::datalayer::Variant home = moveValue("Home");
  Answer ok;
  node.onCreate(address, &home, ok.cb());
  ASSERT_EQ(ok.result, comm::datalayer::DL_OK) << ok.text();
  EXPECT_EQ(ok.value.getType(), comm::datalayer::VariantType::UINT64);
  EXPECT_EQ(ok.value.getUint64(), 4711u);

  // The request itself is well formed, so the refusal comes from the move's entry point. The node
  // then passes on the diagnosis that was put on the kinematics, where the client finds the
  // reason.
  comm::datalayer::Variant nowhere = moveValue("Nowhere");
  Answer refused;
  node.onCreate(address, &nowhere, refused.cb());
  EXPECT_EQ(refused.result, comm::datalayer::DL_CREATION_FAILED);
  EXPECT_EQ(refused.main(), 0x090F2023u) << "the kinematics' own diagnosis";
  EXPECT_EQ(refused.detail(), 0x0C550411u);
  EXPECT_NE(refused.text().find("Point 'Nowhere' not found"), std::string::npos) << refused.text();

  Answer noData;
  node.onCreate(address, nullptr, noData.cb());
  EXPECT_EQ(noData.result, comm::datalayer::DL_INVALID_HANDLE);
  comm::datalayer::Variant garbage;
  // The variant is typed as a flatbuffer but holds the five bytes of this string with its
  // terminator. The type alone doesn't show that, so the node has to verify the content before it
  // reads it.
  const char junk[] = "junk";
  garbage.setFlatbuffers(junk, sizeof junk);
  Answer bad;
  node.onCreate(address, &garbage, bad.cb());
  EXPECT_TRUE(static_cast<int32_t>(bad.result) < 0);
  // Nowhere failed at the point lookup, the null value and the junk already in the node. That
  // leaves Home as the one counted call.
  EXPECT_EQ(g_rec.calls, 1) << "only the good request reached the kernel";

  cmp->stop();
  // After stop the kernel's table has an empty slot. The frame gets this table back so that the
  // node meets a missing entry point and not a missing table.
  Frame::getInstance().setMotionCmdIF(table2());
  Answer gone;
  node.onCreate(address, &home, gone.cb());
  EXPECT_EQ(gone.result, comm::datalayer::DL_INVALID_HANDLE);
  EXPECT_NE(gone.text().find("Motion command is not available"), std::string::npos) << gone.text();
  // The frame outlives this kernel, so it must not keep a pointer to the table of a kernel that is
  // about to be destroyed.
  Frame::getInstance().setMotionCmdIF(nullptr);
}

// A move-to-point conversion that answers success although it left a
// diagnosis behind.
class MoveDataWithDiagnosis : public rp::FbHelper {
 public:
  using rp::FbHelper::fromFlatbuffer;
  comm::datalayer::DlResult fromFlatbuffer(const comm::datalayer::Variant& in, motion::robotics::cmd::CmdKinMoveToPointData& data,
                                           const rp::DiagCollectorPtr& diag) const override {
    // The real conversion runs first and fills data with a usable request. The added diagnosis is
    // then the one thing that speaks against issuing the move.
    const comm::datalayer::DlResult r = rp::FbHelper::fromFlatbuffer(in, data, diag);
    if (diag) diag->addDiagnosis(0x090F2011u, 0x0C570101u, "", "%s", "limits left out");
    return r;
  }
};

// A create whose conversion collected a diagnosis issues no move and is no
// success for the client, even when the conversion's own code is one.
TEST_F(RoboticsKernelTest, AMoveToPointWhoseConversionLeftADiagnosisIsRefused) {
  // Home exists and the request is valid, so without the diagnosis the move would go through. A
  // recorded call would therefore show that the node had ignored it.
  ASSERT_EQ(cmp->start(), 0);
  ASSERT_EQ(kernel->motionSys.createKinematic("Robot", {"AxX"}), SYS_OK);
  IObjKin* robot = object("Robot")->toIObjKin();
  auto kinUnits = robot->getKinCfg()->getKinUnitCfg()->getKinCfg();
  kinUnits[0] = UNIT_MM;
  ASSERT_TRUE(robot->getKinCfg()->getKinUnitCfg()->setKinCfg(kinUnits));
  recordMoves();
  pc::PointData p;
  p.referenceSystem = pc::ReferenceSystem::ACS;
  p.position.emplace(cmd::Meaning::X, pc::LengthOrAngle(0.1, UNIT_OBJ_LINEAR));
  ASSERT_EQ(points("Robot")->addPoint("Home", p), pc::STS_OK);
  const auto* helper = dynamic_cast<const provider_new::ProviderHelperT*>(Frame::getInstance().getProviderHelper());
  ASSERT_NE(helper, nullptr);
  g_rec.fake = 0x100000u;
  for (const bool direct : {false, true}) {
    SCOPED_TRACE(direct ? "direct" : "linear");
    g_rec.calls = 0;
    // Held through the common base, so that the linear and the direct node go through the same
    // checks. Both must refuse in the same way.
    std::unique_ptr<rp::CmdMoveToPointNodeBase> node;
    if (direct) {
      node = std::make_unique<rp::CmdMoveToPointDirectNode>("move directly", std::make_shared<const MoveDataWithDiagnosis>(),
                                                            helper);
    } else {
      node = std::make_unique<rp::CmdMoveToPointLinNode>("move linearly", std::make_shared<const MoveDataWithDiagnosis>(),
                                                         helper);
    }
    comm::datalayer::Variant home = moveValue("Home");
    Answer a;
    node->onCreate(direct ? "motion/kin/Robot/cmd/move-to-point-direct" : "motion/kin/Robot/cmd/move-to-point-lin",
                   &home, a.cb());
    // Checked first, because an Answer that was not called still holds a failure code and an empty
    // value, which would blur the reason for the next failures.
    ASSERT_TRUE(a.called);
    EXPECT_EQ(a.result, comm::datalayer::DL_INVALID_VALUE);
    // The node answers with a main code of its own, while the conversion reported 0x090F2011. The
    // detail code below is the collected one, so the client still learns what went wrong in the
    // conversion.
    EXPECT_EQ(a.main(), 0x090F2001u);
    EXPECT_EQ(a.detail(), 0x0C570101u);
    EXPECT_NE(a.text().find("error deserializing flatbuffer"), std::string::npos) << a.text();
    EXPECT_EQ(g_rec.calls, 0) << "no move reached the kernel";
  }
}

// A conversion that answers success although it left a diagnosis behind.
class SuccessWithDiagnosis : public rp::FbHelper {
 public:
  using rp::FbHelper::fromFlatbuffer;
  comm::datalayer::DlResult fromFlatbuffer(const comm::datalayer::Variant&, const pc::IUnitCfgHelper&,
                                           std::pair<std::string, pc::PointData>& point,
                                           const rp::DiagCollectorPtr& diag) const override {
    // Reports a unit problem and nevertheless claims success. The result is an empty point under
    // the name P1: if the node used it, it would replace the held point by one without
    // coordinates.
    if (diag) diag->addDiagnosis(0x090E0005u, 0x0C560236u, "", "%s", "unknown unit: parsec");
    point = {"P1", pc::PointData{}};
    return comm::datalayer::DL_OK;
  }
};

// A write whose conversion reports a diagnosis is refused even when the
// conversion's own code is a success: the client must not read it as done.
TEST_F(RoboticsKernelTest, AConversionThatLeavesADiagnosisIsAnsweredAsAFailure) {
  ASSERT_EQ(cmp->start(), 0);
  ASSERT_EQ(kernel->motionSys.createKinematic("Robot", {"AxX"}), SYS_OK);
  const auto* helper = dynamic_cast<const provider_new::ProviderHelperT*>(Frame::getInstance().getProviderHelper());
  ASSERT_NE(helper, nullptr);
  auto mgr = Frame::getInstance().getPointCollectionManager();
  // The point held before the write has a reference system and one coordinate. Both are missing in
  // what the conversion delivers, so the two checks at the end would notice if it had been stored.
  pc::PointData held;
  held.referenceSystem = pc::ReferenceSystem::ACS;
  held.position.emplace(cmd::Meaning::X, pc::LengthOrAngle(0.1, UNIT_OBJ_LINEAR));
  ASSERT_EQ(points("Robot")->addPoint("P1", held), pc::STS_OK);
  rp::PointNode node("This is a point.", mgr, std::make_shared<const SuccessWithDiagnosis>(), helper);
  comm::datalayer::Variant value = pointValue("P1", 5.0, "mm");
  Answer written;
  node.onWrite("motion/kin/Robot/cfg/points/P1", &value, written.cb());
  ASSERT_TRUE(written.called);
  EXPECT_EQ(written.result, comm::datalayer::DL_INVALID_VALUE);
  // The node's own main code again, not the 0x090E0005 the conversion put into the collector.
  EXPECT_EQ(written.main(), 0x090F0053u);
  EXPECT_NE(written.text().find("error deserializing flatbuffer"), std::string::npos) << written.text();
  pc::PointData after;
  ASSERT_EQ(points("Robot")->getPointData("P1", after), pc::STS_OK);
  EXPECT_EQ(after.referenceSystem, pc::ReferenceSystem::ACS) << "the point is unchanged";
  EXPECT_EQ(after.position.size(), 1u);
}

}  // namespace

namespace {
using motion::robotics::CmdOptSafeAreaExec;
using motion::robotics::SafeAreaExecList;

// Asks the factory for the option names it offers for kinematics. The tests use it before and
// after stop to see that the registration came and went.
bool hasOption(cmd::IGenericCmdOptionFactory* f, const char* name) {
  const auto names = f->getAllCmdOptionNames(ObjectType::Kinematics);
  return std::find(names.begin(), names.end(), name) != names.end();
}

// The option is registered with the kernel's option factory on start, gives
// a kinematics command its job, checks names against the system's safe
// zones, and is gone after stop.
TEST_F(RoboticsKernelTest, SafeAreaOptionGivesKinematicsCommandsItsJob) {
  const std::filesystem::path bundle =
      std::filesystem::temp_directory_path() / ("robotics_sae_" + std::to_string(::getpid()));
  std::filesystem::create_directories(bundle / "bfbs");
  // Both schemas are copied although the test looks at one option, because a missing one keeps the
  // entry points from being written. An existing copy is overwritten, so a folder left behind
  // under the same process id does no harm.
  for (const char* schema : {"kinCmdOptSafeAreaData.bfbs", "cmdOptionBeltSync.bfbs"}) {
    std::filesystem::copy_file(std::filesystem::path(testing_support::buildPath(ROBOTICS_BFBS_DIR)) / schema,
                               bundle / "bfbs" / schema, std::filesystem::copy_options::overwrite_existing);
  }
  cmp->setBundlePath(bundle.c_str());
  cmd::IGenericCmdOptionFactory* options = kernel->system.getGenericCmdOptionFactory();
  ASSERT_NE(options, nullptr);
  // Has to come before start, which passes the system table on to the frame.
  cmp->setMotionSysIf(kernel->motionSys.getMotionSysIf2());
  ASSERT_EQ(cmp->start(), 0);
  ASSERT_TRUE(hasOption(options, "SafeAreaExec"));
  std::string bfbs;
  // Option calls have a success code of their own, 0x00110000, which isn't the 0x100000 of the
  // command interface. The two must not be mixed up in the comparisons.
  ASSERT_EQ(options->getBfbs(CmdOptSafeAreaExec::getCmdId(), bfbs), 0x00110000u);
  EXPECT_NE(bfbs.find("kinCmdOptSafeAreaData.bfbs"), std::string::npos);
  {
    // Clients build the value from the schema: it is the table of the
    // kernel's own safe-zone option.
    std::ifstream in(bfbs, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    flatbuffers::Verifier verifier(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
    // The file is read in binary mode and verified before GetSchema interprets it, since GetSchema
    // itself does no checking.
    ASSERT_TRUE(reflection::VerifySchemaBuffer(verifier));
    const reflection::Schema* schema = reflection::GetSchema(bytes.data());
    ASSERT_NE(schema->root_table(), nullptr);
    EXPECT_EQ(schema->root_table()->name()->str(), "motion.core.fbtypes.KinCmdOptSafeAreaData");
    std::vector<std::string> fields;
    for (const reflection::Field* f : *schema->root_table()->fields()) {
      // The field id is part of the comparison because it decides where a field lies in the binary
      // table. Two schemas with the same names but other ids would not understand each other's
      // values.
      fields.push_back(std::to_string(f->id()) + ":" + f->name()->str());
    }
    // Sorted so that the comparison doesn't depend on the order in which the schema lists its
    // fields.
    std::sort(fields.begin(), fields.end());
    EXPECT_EQ(fields, (std::vector<std::string>{"0:permType", "1:safeZone"}));
  }

  cfg::SafeZone zone;
  zone.cos = static_cast<motion::core::cmd::kin::CmdTargetCOS>(3);
  zone.box[0] = {0.0, 1.0, UNIT_MM, true};
  // The zone has to be in the system's configuration before the option is checked. Its extent
  // plays no part in this test, which is about the name.
  ASSERT_TRUE(kernel->system.getCfg()->getSafeZones()->addSafeZone("Zone1", zone));
  ASSERT_EQ(kernel->motionSys.createKinematic("Robot", {"AxX", "AxY"}), SYS_OK);
  IObj* robot = object("Robot");
  ASSERT_NE(robot, nullptr);

  cmd::ICmdOption* raw = nullptr;
  std::string error;
  ASSERT_EQ(options->createCmdOption(CmdOptSafeAreaExec::getCmdId(), raw, error), 0x00110000u) << error;
  // createCmdOption hands the object out as a raw pointer, and the test takes it over at once so
  // that a failing assertion doesn't leak it.
  std::unique_ptr<cmd::ICmdOption> option(raw);
  EXPECT_EQ(option->setDuration(cmd::CmdOptPermType::PermOn), 0x00110000u);
  SafeAreaExecList list;
  list.getRef().safeAreas = {"Zone1"};
  ASSERT_EQ(option->setParameter(&list, robot, robot->getDiagnosis()), 0x00110000u);

  // A configured name passes the stacking check; an unknown one is refused
  // with its diagnosis on the kinematics.
  auto* generic = dynamic_cast<cmd::CmdOption*>(option.get());
  // prepareStackableCmdOption is called on the kernel's base class of options, which the
  // ICmdOption interface doesn't give directly, hence the cast.
  ASSERT_NE(generic, nullptr);
  cmd::CmdOptPermType perm = cmd::CmdOptPermType::PermOn;
  IContainer* data = &list;
  EXPECT_EQ(generic->prepareStackableCmdOption(robot, nullptr, data, perm, src), 0x00110000u);
  SafeAreaExecList unknown;
  // One known name beside an unknown one: the list is refused as a whole, so a valid entry can't
  // hide a wrong one.
  unknown.getRef().safeAreas = {"Zone1", "Nowhere"};
  data = &unknown;
  EXPECT_EQ(generic->prepareStackableCmdOption(robot, nullptr, data, perm, src), 0xF011001Du);
  EXPECT_EQ(robot->getDiagnosis()->getDetailedDiagCode(), 0x0C550335u);
  EXPECT_EQ(robot->getDiagnosis()->getMainDiagCode(), 0x090F2037u);

  // The command comes from the kernel's factory and has to go back to it through deleteCommand,
  // not through delete.
  cmd::kin::IKinCmd* kinCmd = CmdFactories::getInstance().getKinCmdFactory()->createCommand(
      cmd::kin::KinCmdType::MOVE_ABS, true);
  ASSERT_NE(kinCmd, nullptr);
  cmd::ICmd* c = kinCmd->toICmd();
  // The option decides by the type of the command whether it applies, and this is asked before it
  // is added.
  ASSERT_TRUE(option->isRelevant(c->getUniqueTypeId()));
  ASSERT_EQ(option->addToCommand(c, motion::core::job::OPT_META_PERM_FIRST_CMD), 0x00110000u);
  bool found = false;
  for (const job::IJobObject* j : c->getJobObjectVec()) {
    // The job is found by its id among the jobs of the command. Its text names Zone1 alone, which
    // shows that it was built from the list given to setParameter and not from the refused one
    // checked later.
    if (std::string(j->getID()) == "motion::robotics::job::JobObjSafeAreaExec") {
      found = true;
      EXPECT_EQ(j->getJobString(), "safeZonesExec(Zone1)");
    }
  }
  EXPECT_TRUE(found);
  CmdFactories::getInstance().getKinCmdFactory()->deleteCommand(kinCmd);
  // The command and the option go before stop, so no object made through the library's
  // registration is left when that registration is taken back.
  option.reset();

  EXPECT_EQ(cmp->stop(), 0);
  EXPECT_FALSE(hasOption(options, "SafeAreaExec"));
  std::filesystem::remove_all(bundle);
}
}  // namespace

namespace {
using motion::robotics::CmdOptionBeltSync;
using BeltSyncFn = std::uint32_t (*)(void*, const dia::CmdSourceInfo&, cmd::CmdOptPermType, const char*, const char*,
                                     double);

// The belt-sync option is offered on start through the option factory and
// the option table, refuses what it cannot follow with its diagnosis on the
// kinematics, and is gone after stop.
TEST_F(RoboticsKernelTest, BeltSyncOptionIsOfferedAndRefusesWhatItCannotFollow) {
  const std::filesystem::path bundle =
      std::filesystem::temp_directory_path() / ("robotics_belt_" + std::to_string(::getpid()));
  std::filesystem::create_directories(bundle / "bfbs");
  // The bundle needs both schemas here too, as the belt-sync slot isn't written when either option
  // fails to register.
  for (const char* schema : {"kinCmdOptSafeAreaData.bfbs", "cmdOptionBeltSync.bfbs"}) {
    std::filesystem::copy_file(std::filesystem::path(testing_support::buildPath(ROBOTICS_BFBS_DIR)) / schema,
                               bundle / "bfbs" / schema, std::filesystem::copy_options::overwrite_existing);
  }
  cmp->setBundlePath(bundle.c_str());
  cmd::IGenericCmdOptionFactory* options = kernel->system.getGenericCmdOptionFactory();
  ASSERT_NE(options, nullptr);
  ASSERT_EQ(cmp->start(), 0);
  ASSERT_TRUE(hasOption(options, "BeltSync"));
  std::string bfbs;
  ASSERT_EQ(options->getBfbs(CmdOptionBeltSync::getCmdId(), bfbs), 0x00110000u);
  EXPECT_NE(bfbs.find("cmdOptionBeltSync.bfbs"), std::string::npos);
  // The slot is cast back to its real signature. After the kinematics' name come the belt axis and
  // the belt value.
  auto* entry = reinterpret_cast<BeltSyncFn>(table2()->kinOpt->kinBeltSync);
  ASSERT_NE(entry, nullptr);
  ASSERT_EQ(kernel->motionSys.createKinematic("Robot", {"AxX", "AxY"}), SYS_OK);
  IObj* robot = object("Robot");
  ASSERT_NE(robot, nullptr);

  const std::uint32_t unknown = entry(table2()->handle, src, cmd::CmdOptPermType::PermOn, "Nobody", "AxX", 1.0);
  EXPECT_TRUE(isMotionFailure(unknown)) << "the name check refuses an unknown kinematics";

  // Even without a handle the refusal finds the kinematics by its name, so the diagnosis and the
  // error level can be set on it. The result code is the one also used for a null point name.
  EXPECT_EQ(entry(nullptr, src, cmd::CmdOptPermType::PermOn, "Robot", "AxX", 1.0), 0xF010000Cu);
  EXPECT_EQ(robot->getErrLevel()->load(), ErrLevel::LIGHT);
  EXPECT_EQ(robot->getDiagnosis()->getMainDiagCode(), 0x090F2036u);
  EXPECT_EQ(robot->getDiagnosis()->getDetailedDiagCode(), 0x0C5701B1u);

  // No belt, and an axis that is no belt axis: refused, the kinematics at
  // LIGHT. The kernel's option call puts its own diagnosis over the option's.
  const char* refused[] = {nullptr, "Nowhere", "AxX"};
  for (const char* r : refused) {
    // Reset for each name, so that the LIGHT seen below was caused by this call and not left by
    // the one before.
    robot->setErrLevel(ErrLevel::NONE, true);
    const std::uint32_t got = entry(table2()->handle, src, cmd::CmdOptPermType::PermOn, "Robot", r, 1.0);
    EXPECT_TRUE(isMotionFailure(got)) << (r ? r : "null");
    EXPECT_EQ(robot->getErrLevel()->load(), ErrLevel::LIGHT) << (r ? r : "null");
  }

  // A belt value that only the kernel's helper can judge: without the
  // helper the option is refused, with it a negative value is.
  cfg::AxsBeltCfg* beltCfg = object("AxX")->toIObjAxs()->getAxsCfg()->getAxsBeltCfg();
  // From here on AxX passes as a belt, which was the reason for the last refusal above. That
  // leaves the negative belt value as the thing to be judged.
  ASSERT_TRUE(beltCfg->setIsBeltAxis(true));
  motion::robotics::OptionBeltSyncT negative;
  negative.beltName = "AxX";
  negative.beltValue = -5.0;
  // Kept so that the helper can be put back after the check without it. The two result codes
  // differ: 0xF0110004 means the value could not be judged, 0xF011001D that it was judged and
  // refused.
  const motion::core::IAmCreatable* bundleIf = Frame::getInstance().getBundleIfHelper();
  ASSERT_NE(bundleIf, nullptr);
  Frame::getInstance().setBundleIfHelper(nullptr);
  EXPECT_EQ(CmdOptionBeltSync::checkBeltCmdOptValues(negative, robot, robot->getDiagnosis()), 0xF0110004u);
  Frame::getInstance().setBundleIfHelper(bundleIf);
  EXPECT_EQ(CmdOptionBeltSync::checkBeltCmdOptValues(negative, robot, robot->getDiagnosis()), 0xF011001Du);
  EXPECT_EQ(robot->getDiagnosis()->getDetailedDiagCode(), 0x0C5701B1u);
  ASSERT_TRUE(beltCfg->setIsBeltAxis(false));

  EXPECT_EQ(cmp->stop(), 0);
  EXPECT_FALSE(hasOption(options, "BeltSync"));
  std::filesystem::remove_all(bundle);
}
}  // namespace

namespace {

// Serves the points node and its type to the persistence helper straight
// from the robotics nodes, as the broker would.
class PointsClient : public test_support::RefusingClient {
 public:
  using RefusingClient::readSync;
  using RefusingClient::metadataSync;
  // Keeps a reference to the node, which therefore has to outlive the client, and its own copies
  // of the type's address and value.
  PointsClient(rp::PointCollectionNode& node, std::string typeAddress, comm::datalayer::Variant type)
      : m_node(node), m_typeAddress(std::move(typeAddress)), m_type(std::move(type)) {}
  comm::datalayer::DlResult readSync(const std::string& address, comm::datalayer::Variant* data,
                                     const std::string&) override {
    // The persistence helper asks for the type as well as for the data. The type isn't served by
    // the points node, so its address is answered from the stored schema and other addresses go to
    // the node.
    if (address == m_typeAddress) {
      *data = m_type;
      return comm::datalayer::DL_OK;
    }
    Answer a;
    m_node.onRead(address, nullptr, a.cb());
    // The caller's variant is written on success alone. If the node did not call back at all, the
    // read counts as failed.
    if (a.called && static_cast<int32_t>(a.result) >= 0) *data = a.value;
    return a.called ? a.result : comm::datalayer::DL_FAILED;
  }
  comm::datalayer::DlResult metadataSync(const std::string& address, comm::datalayer::Variant* data,
                                         const std::string&) override {
    Answer a;
    m_node.onMetadata(address, a.cb());
    if (a.called && static_cast<int32_t>(a.result) >= 0) *data = a.value;
    return a.called ? a.result : comm::datalayer::DL_FAILED;
  }

 private:
  rp::PointCollectionNode& m_node;
  std::string m_typeAddress;
  comm::datalayer::Variant m_type;
};

// The kernel's configuration save of a kinematics writes its points through
// the persistence helper into points.json with its header; the load of the
// next start restores them in the kinematics' base units.
TEST_F(RoboticsKernelTest, ConfigurationSaveWritesPointsJsonAndTheNextLoadRestoresIt) {
  const std::filesystem::path shared =
      std::filesystem::temp_directory_path() / ("robotics_points_" + std::to_string(::getpid()));
  // Clears what an earlier run may have left under the same process id, otherwise an old
  // points.json could satisfy the check for the saved file.
  std::filesystem::remove_all(shared);
  std::filesystem::create_directories(shared);
  // The system isn't started in this test. It provides the base path and the ground for the
  // persistence helper, whose reads are answered by PointsClient in place of a broker.
  comm::datalayer::DatalayerSystem system{std::string(), comm::datalayer::DatalayerSystemOptions()};
  testing_support::setPersistenceFolder(system.getBrokerBindNode(comm::datalayer::BindNode::BASE_PATH),
                                        shared.string());
  comm::datalayer::PersistenceHelper persistence(&system);
  // Has to be known to the component before start, so that the point configuration registered
  // there can save and load through it.
  cmp->addPersistenceHelper(persistence.getCInterface());
  ASSERT_EQ(cmp->start(), 0);
  ASSERT_EQ(kernel->motionSys.createKinematic("Robot", {"AxX"}), SYS_OK);
  IObj* robot = object("Robot");
  ASSERT_NE(robot, nullptr);
  std::shared_ptr<pc::PointCollection> held = points("Robot");
  ASSERT_TRUE(held);
  pc::PointData p;
  // 0.125 and -0.5 have exact binary forms, so a difference after the load would come from the
  // conversion and not from rounding in the input.
  p.position.emplace(cmd::Meaning::X, pc::LengthOrAngle(0.125, UNIT_OBJ_LINEAR));
  p.position.emplace(cmd::Meaning::Y, pc::LengthOrAngle(-0.5, UNIT_OBJ_LINEAR));
  p.referenceSystem = pc::ReferenceSystem::MCS;
  p.userText1 = "pick";
  ASSERT_EQ(held->addPoint("P1", p), pc::STS_OK);
  // A point without coordinates and with default settings. It has to survive the save and the load
  // just like the full one.
  ASSERT_EQ(held->addPoint("P2", pc::PointData{}), pc::STS_OK);

  const auto* helper = dynamic_cast<const provider_new::ProviderHelperT*>(Frame::getInstance().getProviderHelper());
  ASSERT_NE(helper, nullptr);
  rp::PointCollectionNode node("This is the point collection of a kinematic.", Frame::getInstance().getPointCollectionManager(),
                               std::make_shared<const rp::FbHelper>(), helper);
  std::ifstream bfbs(std::filesystem::path(testing_support::buildPath(ROBOTICS_BFBS_DIR)) / "pointCollection.bfbs", std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(bfbs)), std::istreambuf_iterator<char>());
  // A schema file that could not be opened gives an empty string and no exception, so this is
  // where a wrong build path shows up.
  ASSERT_FALSE(bytes.empty());
  comm::datalayer::Variant type;
  type.setFlatbuffers(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
  PointsClient client(node, rp::cfg::TYPES_KIN_CFG_POINT_COLLECTION, type);
  // Must be set before the first save, and is set back to null at the end because the client is
  // destroyed before the persistence helper.
  persistence.setDatalayerClient(&client);

  cfg::IExtCfgMgr* cfgs = kernel->system.getExtCfgMgr();
  ASSERT_NE(cfgs, nullptr);
  dia::IDia* d = robot->getDiagnosis();
  ASSERT_EQ(cfgs->saveObj(*robot, *d, cfgs->createPersistenceData("", "1", "save")), pc::result::BR_OK) << d->getDescription();
  // The kinematics' name is a folder of its own in the path, so the points of several kinematics
  // don't overwrite each other.
  const std::filesystem::path file =
      shared / "solutions" / "activeConfiguration" / "motion" / "Kinematics" / "Robot" / "Points" / "points.json";
  ASSERT_TRUE(std::filesystem::exists(file)) << file;
  std::ifstream in(file);
  const std::string json((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_NE(json.find("$persistence_header"), std::string::npos) << json;
  EXPECT_NE(json.find("P1"), std::string::npos) << json;

  // The next start finds an empty collection and loads the file.
  held->deleteAllPoints();
  // The load fills the collection the kinematics already has, so the pointer taken before the save
  // shows the restored points.
  ASSERT_EQ(cfgs->loadObj(*robot, *d, cfgs->createPersistenceData("", "1", "load")), pc::result::BR_OK) << d->getDescription();
  pc::PointData back;
  ASSERT_EQ(held->getPointData("P1", back), pc::STS_OK);
  // Asserted first, because at throws when the coordinate is missing.
  ASSERT_EQ(back.position.count(cmd::Meaning::X), 1u);
  EXPECT_NEAR(baseValue(back.position.at(cmd::Meaning::X)), 0.125, 1e-12);
  EXPECT_NEAR(baseValue(back.position.at(cmd::Meaning::Y)), -0.5, 1e-12);
  EXPECT_EQ(back.referenceSystem, pc::ReferenceSystem::MCS);
  EXPECT_EQ(back.userText1, "pick");
  EXPECT_EQ(held->getPointData("P2", back), pc::STS_OK);

  // Only the phases SAVE and LOAD, in any case, touch the file and the points.
  for (const char* phase : {"PREPARE", "VALIDATE", "ACTIVATE", "QUERY"}) {
    // The collection still holds the restored P1, so a phase that reloaded or emptied it would
    // have to go through the points this test looks at.
    EXPECT_EQ(cfgs->loadObj(*robot, *d, cfgs->createPersistenceData("", "1", phase)), pc::result::BR_OK) << phase;
    EXPECT_EQ(held->getPointData("P1", back), pc::STS_OK) << phase;
  }
  // A load whose file is missing leaves the collection empty.
  std::filesystem::remove(file);
  // A missing file is no failure, as a kinematics may have no saved points. The collection is
  // emptied all the same: P1 was there after the loop and is gone now.
  EXPECT_FALSE(isMotionFailure(cfgs->loadObj(*robot, *d, cfgs->createPersistenceData("", "1", "LOAD"))));
  EXPECT_EQ(held->getPointData("P1", back), pc::E_POINT_NOT_FOUND);

  persistence.setDatalayerClient(nullptr);
  EXPECT_EQ(cmp->stop(), 0);
  // The helper is a local object and is destroyed before the fixture's component, so the component
  // has to let go of its interface here.
  cmp->removePersistenceHelper(persistence.getCInterface());
  std::filesystem::remove_all(shared);
}

}  // namespace

namespace {

// With the system table handed in, the option takes the belt's coordinate
// set from the system configuration, moves it to the start plane and the
// camera set of the belt beside it; the kinematics then holds the option.
TEST_F(RoboticsKernelTest, BeltSyncOptionTakesTheBeltAndCameraSetsOfTheSystem) {
  const std::filesystem::path bundle =
      std::filesystem::temp_directory_path() / ("robotics_beltset_" + std::to_string(::getpid()));
  std::filesystem::create_directories(bundle / "bfbs");
  for (const char* schema : {"kinCmdOptSafeAreaData.bfbs", "cmdOptionBeltSync.bfbs"}) {
    std::filesystem::copy_file(std::filesystem::path(testing_support::buildPath(ROBOTICS_BFBS_DIR)) / schema,
                               bundle / "bfbs" / schema, std::filesystem::copy_options::overwrite_existing);
  }
  cmp->setBundlePath(bundle.c_str());
  cmp->setMotionSysIf(kernel->motionSys.getMotionSysIf2());
  ASSERT_EQ(cmp->start(), 0);
  ASSERT_EQ(Frame::getInstance().getMotionSysIF(), kernel->motionSys.getMotionSysIf2()) << "the system behind the table";
  // The belt is an axis of its own and not one of the robot's, as following an external movement
  // requires.
  ASSERT_EQ(kernel->motionSys.createAxis("Belt"), SYS_OK);
  ASSERT_EQ(kernel->motionSys.createKinematic("Robot", {"AxX", "AxY"}), SYS_OK);
  IObj* beltObj = object("Belt");
  IObj* robot = object("Robot");
  ASSERT_NE(beltObj, nullptr);
  ASSERT_NE(robot, nullptr);
  cfg::AxsBeltCfg* bc = beltObj->toIObjAxs()->getAxsCfg()->getAxsBeltCfg();
  ASSERT_TRUE(bc->setIsBeltAxis(true));
  // Just a name at this point; the set itself is added to the system further down. The option
  // looks it up when it is switched on.
  ASSERT_TRUE(bc->setCoordSysNameBeltDefault("beltCs"));
  cfg::KinBeltSyncCfgT bs;
  // The start plane lies half a metre down the belt, and the belt's coordinate system is expected
  // to be moved by this distance. The camera set is named here but left out of the system at
  // first.
  bs.distToStartPlane = 0.5;
  bs.distToEndPlane = 2.0;
  bs.syncLength = 1.0;
  bs.coordSysNameCameraDefault = "cam";
  bs.dynLimFactor = 0.1;
  ASSERT_EQ(robot->toIObjKin()->getKinCfg()->getKinBeltSyncCfg()->addKinBeltSyncCfg("Belt", bs), cfg::BELT_SYNC_OK);
  cfg::AffCrdTrafoSet beltSet;
  // The belt's origin lies at x = 1.0 and its axes are turned by 90 degrees about z. The turn
  // makes the belt's own x direction point along the system's y.
  beltSet.offsetXyz[0].value = 1.0;
  beltSet.rotationZyz[0].value = 90.0;
  cfg::AffCrdTrafoSet camSet;
  camSet.offsetXyz[2].value = 0.25;
  cfg::ISysCfg* sys = kernel->system.getCfg();
  ASSERT_TRUE(sys->getBeltCsInterface()->addTrafoSet("beltCs", beltSet));

  // Options are switched while the system runs.
  ASSERT_EQ(kernel->motionSys.requestMotionState("Booting"), SYS_OK);
  // The state change takes time, so the test waits for Running before it uses the entry point.
  ASSERT_TRUE(kernel->waitState("Running")) << robot->getDiagnosis()->getDescription();
  auto* entry = reinterpret_cast<BeltSyncFn>(table2()->kinOpt->kinBeltSync);
  ASSERT_NE(entry, nullptr);
  // The camera set is not there yet: refused, nothing held.
  EXPECT_TRUE(isMotionFailure(entry(table2()->handle, src, cmd::CmdOptPermType::PermOn, "Robot", "Belt", 0.0)));
  // The one thing the refused call lacked. The same call has to succeed now, which shows that the
  // missing camera set was the reason.
  ASSERT_TRUE(sys->getCcsInterface()->addTrafoSet("cam", camSet));
  // The refusal above left the kinematics in error. It is cleared so that the next call starts
  // from a clean level and its outcome is its own.
  robot->setErrLevel(ErrLevel::NONE, true);
  const std::uint32_t on = entry(table2()->handle, src, cmd::CmdOptPermType::PermOn, "Robot", "Belt", 0.0);
  EXPECT_FALSE(isMotionFailure(on)) << std::hex << on << " " << robot->getDiagnosis()->getDescription() << " "
                                    << std::hex << robot->getDiagnosis()->getDetailedDiagCode();
  IObj* view = robot;
  ASSERT_NE(view, nullptr);
  const IContainer* held = nullptr;
  // The data belongs to the option handler. The pointer is fetched again after the option has been
  // switched, because the earlier one may no longer be the current data.
  ASSERT_FALSE(cmd::isCmdFailure(view->getCmdOptHandler()->getDataOfOption("BeltSync", held)));
  const auto* data = containerCast<motion::robotics::OptBeltSync>(held);
  ASSERT_NE(data, nullptr);
  // Turned by 90 degrees about z, the start plane lies 0.5 along y.
  EXPECT_NEAR(data->get().beltCs.translation[0], 1.0, 1e-9);
  // The distance of 0.5 along the belt's x is turned by 90 degrees and becomes (0, 0.5). Added to
  // the origin (1.0, 0) it gives (1.0, 0.5); had the shift ignored the rotation, the result would
  // be (1.5, 0).
  EXPECT_NEAR(data->get().beltCs.translation[1], 0.5, 1e-9);
  EXPECT_EQ(data->get().beltCs.rotCapability, 3) << "a turn about z alone";
  EXPECT_NEAR(data->get().cameraCs.translation[2], 0.25, 1e-9) << "the camera system is not moved";
  // The camera set has no rotation, so its orientation is the identity quaternion, whose scalar
  // part is 1 and stands last.
  EXPECT_NEAR(data->get().cameraCs.orientation[3], 1.0, 1e-12);

  // Switched off through the same entry: taken without an error; the
  // option stays held for the next command, which then leaves the belt.
  const std::uint32_t off = entry(table2()->handle, src, cmd::CmdOptPermType::PermOff, "Robot", "Belt", 0.0);
  EXPECT_FALSE(isMotionFailure(off)) << std::hex << off << " " << robot->getDiagnosis()->getDescription();
  EXPECT_EQ(robot->getErrLevel()->load(), ErrLevel::NONE) << robot->getDiagnosis()->getDescription();
  // The option is still listed after being switched off, so a caller can't take its presence as a
  // sign that the belt is being followed.
  EXPECT_NE(view->getCmdOptHandler()->getCmdOptString().find("belt-sync(Belt"), std::string::npos);
  // And on again: the sets are taken anew.
  EXPECT_FALSE(isMotionFailure(entry(table2()->handle, src, cmd::CmdOptPermType::PermOn, "Robot", "Belt", 0.0)));
  ASSERT_FALSE(cmd::isCmdFailure(view->getCmdOptHandler()->getDataOfOption("BeltSync", held)));
  ASSERT_NE(containerCast<motion::robotics::OptBeltSync>(held), nullptr);
  // Still 1.0 after switching on for the second time: the shift starts from the configured set and
  // isn't added to the result of the first time.
  EXPECT_NEAR(containerCast<motion::robotics::OptBeltSync>(held)->get().beltCs.translation[0], 1.0, 1e-9);
  // The belt value is scaled through the kernel's unit helper: without it
  // the option is refused.
  const auto* unitHelper = Frame::getInstance().getUnitHelper();
  // Saved and put back before stop, so the component is shut down with the frame as start had
  // filled it.
  ASSERT_NE(unitHelper, nullptr);
  Frame::getInstance().setUnitHelper(nullptr);
  EXPECT_TRUE(isMotionFailure(entry(table2()->handle, src, cmd::CmdOptPermType::PermOn, "Robot", "Belt", 0.0)));
  Frame::getInstance().setUnitHelper(unitHelper);
  EXPECT_EQ(cmp->stop(), 0);
  std::filesystem::remove_all(bundle);
}

// The real data layer's factory, keeping the provider the manager makes so
// that the test can ask it what was registered.
class KeepingFactory : public comm::datalayer::IDataLayerFactory {
 public:
  // Keeps a reference to the real factory, so the data layer system that owns it has to live
  // longer than this object.
  explicit KeepingFactory(comm::datalayer::IDataLayerFactory& real) : m_real(real) {}
  comm::datalayer::IClient* createClient(const std::string& c) override { return m_real.createClient(c); }
  // Notes the connection string, counts the call and remembers the provider before handing it on.
  // The caller gets the provider just as from the real factory.
  comm::datalayer::IProvider* createProvider(const std::string& c) override {
    connection = c;
    ++providers;
    provider = m_real.createProvider(c);
    return provider;
  }
  // The memory calls are passed through unchanged, as this test has no interest in them.
  comm::datalayer::DlResult createMemoryAsync(const std::string& a, comm::datalayer::IProvider* p, uint64_t n,
                                              comm::datalayer::MemoryType t, comm::datalayer::Variant& d,
                                              const MemoryOwnerCallback& cb) override {
    return m_real.createMemoryAsync(a, p, n, t, d, cb);
  }
  comm::datalayer::DlResult createMemorySync(std::shared_ptr<comm::datalayer::IMemoryOwner>& o, const std::string& a,
                                             comm::datalayer::IProvider* p, uint64_t n, comm::datalayer::MemoryType t,
                                             comm::datalayer::Variant& d) override {
    return m_real.createMemorySync(o, a, p, n, t, d);
  }
  comm::datalayer::DlResult createMemoryAsync(const std::string& a, comm::datalayer::IProvider* p, uint64_t n,
                                              comm::datalayer::MemoryType t, const MemoryOwnerCallback& cb) override {
    return m_real.createMemoryAsync(a, p, n, t, cb);
  }
  comm::datalayer::DlResult createMemorySync(std::shared_ptr<comm::datalayer::IMemoryOwner>& o, const std::string& a,
                                             comm::datalayer::IProvider* p, uint64_t n,
                                             comm::datalayer::MemoryType t) override {
    return m_real.createMemorySync(o, a, p, n, t);
  }
  comm::datalayer::DlResult deleteMemoryAsync(std::shared_ptr<comm::datalayer::IMemoryOwner>& o,
                                              const MemoryCallback& cb) override {
    return m_real.deleteMemoryAsync(o, cb);
  }
  comm::datalayer::DlResult deleteMemorySync(std::shared_ptr<comm::datalayer::IMemoryOwner>& o) override {
    return m_real.deleteMemorySync(o);
  }
  comm::datalayer::DlResult openMemory(std::shared_ptr<comm::datalayer::IMemoryUser>& u, const std::string& a) override {
    return m_real.openMemory(u, a);
  }
  comm::datalayer::DlResult closeMemory(std::shared_ptr<comm::datalayer::IMemoryUser>& u) override {
    return m_real.closeMemory(u);
  }

  std::string connection;
  int providers = 0;
  // The provider made last, not owned here. After a second run it points to the new provider, and
  // it must not be used once the manager has let go of it.
  comm::datalayer::IProvider* provider = nullptr;

 private:
  comm::datalayer::IDataLayerFactory& m_real;
};

// An absent vector becomes an empty list, so a scope without entries for a permission compares
// equal to an empty expectation, whether the field was left out or written empty.
std::vector<std::string> texts(const flatbuffers::Vector<flatbuffers::Offset<flatbuffers::String>>* v) {
  std::vector<std::string> out;
  if (v != nullptr) {
    for (const auto* s : *v) out.push_back(s->str());
  }
  return out;
}

// The provider manager on a real data layer: its four nodes reach the
// broker, its four types and the three motion scopes are registered, a
// second run makes a new provider, and stop takes the scopes away first.
TEST_F(RoboticsKernelTest, TheProviderManagerRegistersItsNodesTypesAndScopes) {
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("robotics_provider_" + std::to_string(::getpid()));
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  comm::datalayer::DatalayerSystemOptions options;
  options.startPauseMs = 0;
  options.brokerStartDelayMs = 20;
  options.tcpPortFrontend = 0;
  options.tcpPortBackend = 0;
  // The folder is set for the base path before the system is built on that same path, so the data
  // layer finds it when it starts.
  testing_support::setPersistenceFolder((dir / "dl").string(), dir.string());
  auto system = std::make_unique<comm::datalayer::DatalayerSystem>((dir / "dl").string(), options);
  system->start(true);
  ASSERT_EQ(cmp->start(), 0);
  movtest::TraceRecorder rec;
  // Set after start, so the recorder holds none of the messages start itself produced and the
  // checks below speak about the managers made in this test.
  motion::robotics::DebugTrace::setTrace(&rec);
  KeepingFactory factory(*system->factory());
  {
    // Each of the two managers lacks one thing: the first has a path but no factory, the second a
    // factory but no path. The different messages show that the right cause was found, and the
    // counter that neither went as far as making a provider.
    rp::ProviderManager none(nullptr);
    none.init("folder/bfbs/");
    EXPECT_FALSE(none.run());
    EXPECT_TRUE(rec.contains("Encountered invalid datalayer factory!"));
    rp::ProviderManager noPath(&factory);
    EXPECT_FALSE(noPath.run());
    EXPECT_TRUE(rec.contains("Bundle path for robotics is empty!"));
    EXPECT_EQ(factory.providers, 0) << "neither made a provider";
  }
  const std::string schemas = std::filesystem::path(testing_support::buildPath(ROBOTICS_BFBS_DIR)).string() + "/";
  auto mgr = std::make_unique<rp::ProviderManager>(&factory);
  mgr->init(schemas);
  ASSERT_TRUE(mgr->run());
  EXPECT_TRUE(rec.contains("Run motion.robotics provider manager..."));
  // The manager connects to the backend of the broker, where providers belong, while the client
  // below reads through the frontend.
  EXPECT_EQ(factory.connection, "inproc:///tmp/datalayer/backend");
  ASSERT_NE(factory.provider, nullptr);

  std::unique_ptr<comm::datalayer::IClient> client(system->factory()->createClient("inproc:///tmp/datalayer/frontend"));
  ASSERT_NE(client, nullptr);
  comm::datalayer::Variant list;
  ASSERT_TRUE(static_cast<int32_t>(client->readSync("datalayer/nodes", &list, "")) >= 0);
  std::vector<std::string> listed;
  for (std::size_t i = 0; i < list.getCount(); ++i) listed.emplace_back(list.getStringTable()[i]);
  for (const char* node : {"motion/kin/*/cfg/points", "motion/kin/*/cfg/points/*", "motion/kin/*/cmd/move-to-point-direct",
                           "motion/kin/*/cmd/move-to-point-lin"}) {
    // The nodes are registered once with a wildcard for the kinematics' name, so a kinematics
    // created later needs no registration of its own.
    EXPECT_NE(std::find(listed.begin(), listed.end(), node), listed.end()) << node;
  }
  for (const char* type : {"types/motion/kin/cfg/points", "types/motion/kin/cfg/points/point",
                           "types/motion/kin/cmd/move-to-point-direct", "types/motion/kin/cmd/move-to-point-lin"}) {
    comm::datalayer::Variant v;
    // Asked of the provider caught by the factory, since that is where the manager registered the
    // types.
    EXPECT_EQ(factory.provider->getRegisteredType(type, v), comm::datalayer::DL_OK) << type;
  }

  comm::datalayer::Variant scopes;
  // The scopes are registered like a type, under an address of their own, and their value is a
  // flatbuffer table.
  ASSERT_EQ(factory.provider->getRegisteredType("scopes/motion", scopes), comm::datalayer::DL_OK);
  ASSERT_EQ(scopes.getType(), comm::datalayer::VariantType::FLATBUFFERS);
  const auto* table = flatbuffers::GetRoot<comm::datalayer::Scopes>(scopes.getData());
  ASSERT_NE(table->scopes(), nullptr);
  // Exactly three, which also makes the fixed bound of the loop below valid.
  ASSERT_EQ(table->scopes()->size(), 3u);
  // Shared by the view and the operate scope. Operate adds the command nodes to it, while manage
  // needs no read list because its single pattern covers the whole motion tree.
  const std::vector<std::string> read = {"motion/state/**", "motion/axs/*/state/**", "motion/kin/*/state/**",
                                         "motion/cfg/**",   "motion/axs/*/cfg/**",   "motion/kin/*/cfg/**"};
  // Compared by position, so the order of the scopes is part of the expectation. An empty list
  // states that the scope must not grant that permission.
  const struct {
    const char* identifier;
    const char* name;
    const char* description;
    std::vector<std::string> r, rw, x, rwx;
  } expected[] = {
      {"motion.view", "Motion view", "Read access to motion related state and configuration datalayer nodes", read, {}, {},
       {}},
      {"motion.operate", "Motion operate",
       "Read access to motion related state and configuration datalayer nodes, execute motion commands with current "
       "configuration",
       read, {}, {}, {"motion/cmd/**", "motion/axs/*/cmd/**", "motion/kin/*/cmd/**"}},
      {"motion.manage", "Motion manage",
       "Full access for motion: Read and write access to all motion related datalayer nodes, execute motion commands",
       {}, {}, {}, {"motion/**"}},
  };
  for (std::size_t i = 0; i < 3; ++i) {
    const auto* s = table->scopes()->Get(static_cast<flatbuffers::uoffset_t>(i));
    SCOPED_TRACE(expected[i].identifier);
    EXPECT_EQ(s->identifier()->str(), expected[i].identifier);
    EXPECT_EQ(s->name()->str(), expected[i].name);
    EXPECT_EQ(s->description()->str(), expected[i].description);
    EXPECT_EQ(texts(s->permissionsR()), expected[i].r);
    EXPECT_EQ(texts(s->permissionsRW()), expected[i].rw);
    EXPECT_EQ(texts(s->permissionsX()), expected[i].x);
    EXPECT_EQ(texts(s->permissionsRWX()), expected[i].rwx);
  }
  EXPECT_TRUE(rec.contains("Creation of scopes at datalayer/security/scopes succeeded"));

  // A second run without a stop in between replaces the provider. The factory has then been asked
  // twice, and the message about deleted scopes must be absent because it belongs to stop.
  ASSERT_TRUE(mgr->run());
  EXPECT_TRUE(rec.contains("Recreate datalayer provider..."));
  EXPECT_EQ(factory.providers, 2);
  EXPECT_FALSE(rec.contains("Deletion of scopes succeeded")) << "the old provider's scopes are not removed first";

  mgr->stop();
  EXPECT_TRUE(rec.contains("Deletion of scopes succeeded"));
  // The manager goes while the recorder is still attached and the data layer is running. After
  // that the trace is put back, and the client and the component are released before the system
  // they were connected to is stopped.
  mgr.reset();
  motion::robotics::DebugTrace::setTrace(motion::robotics::DebugTrace::getBufferedTrace());
  client.reset();
  cmp->stop();
  system->stop(false);
  system.reset();
  std::filesystem::remove_all(dir);
}

}  // namespace
