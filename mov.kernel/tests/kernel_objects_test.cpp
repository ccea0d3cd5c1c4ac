// The kernel's own objects as the system builds them: the system creates
// kernel axes and kinematics by name, assigns the axes, and the data table
// reads the kinematics' interpolated values in SI or its user units.

#include <gtest/gtest.h>
#include "motion_data_access.h"
#include "profile_manager_double.h"
#include "rt_memory_doubles.h"

#include <dlfcn.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <thread>
#include <cstdio>
#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <utility>
#include <vector>
#include <cmath>
#include <limits>

#include "motion/core/bundle_if/motion_data.h"
#include "motion/core/system/motion_sys.h"
#include "motion/core/bundle_if/unit_helper_cmd.h"
#include "motion/core/cfg/i_axs_cfg.h"
#include "motion/core/cfg/i_kin_cfg.h"
#include "motion/core/cfg/obj_unit_cfg.h"
#include "motion/core/cmd/axs/axs_cmd_probe.h"
#include "motion/core/cfg/i_ext_cfg.h"
#include "motion/core/cmd/proxy_gen_cmd.h"
#include "motion/core/job/job_env.h"
#include "motion/core/obj.h"
#include "motion/core/capability/capability_mgr.h"
#include "motion/core/obj_axs.h"
#include "motion/core/obj_kin.h"
#include "motion/core/obj_manager/object_manager.h"
#include "motion/core/data_mgr/i_data_provider_mgr.h"
#include "motion/core/testing/obj_kin_test_access.h"
#include "motion/core/provider_new/i_provider_mgr.h"
#include "motion/core/data/i_axs_data.h"
#include "motion/core/data/i_ext_data.h"
#include "motion/core/data/i_kin_data.h"
#include "motion/core/system/kernel_objects.h"
#include "motion/commands/ext_dep_mgr.h"
#include "motion/jobs/ext_dep_mgr.h"
#include "sim_drive.h"
#include "system_fixture.h"
#include "testing/axis_with_factory.h"

namespace {

using namespace motion::core;
using systest::Kernel;

// Success code of the data functions. Other groups of calls report success with their own values,
// so results are compared with the code that fits the call: registerCmd and setCmdValues answer
// 0x110000, prepareForRunning and addCommand 0x140000.
constexpr MotionResult OK = 0x100000;

// Accepts every command registration, as the node provider would.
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
// Differs from the plain test environment in one answer: getProviderMgr hands out the accepting
// manager. The system keeps the raw pointer given to setMovKernelCmp, so this object has to live
// as long as the kernel.
class ProviderEnv : public systest::TestEnv {
 public:
  using TestEnv::TestEnv;
  // Points into this object, so the manager is valid exactly as long as the environment is.
  provider_new::IProviderMgr* getProviderMgr() override { return &providers; }
  AcceptingProviders providers;
};

// Gives each test a freshly built and booted kernel plus a data table bound to it. Booting does
// not take the system to Running; a test that needs that state requests it itself and waits.
class KernelObjects : public ::testing::Test {
 protected:
  // The order matters: the environment goes in before initAndInstall, the libraries get their
  // pointers before boot, and the data part is initialised last, on a system that is already up. A
  // fatal failure here skips the test body, but TearDown still runs.
  void SetUp() override {
    kernel = std::make_unique<Kernel>();
    env = std::make_unique<ProviderEnv>(&kernel->motionSys);
    kernel->system.setMovKernelCmp(env.get());
    ASSERT_TRUE(kernel->initAndInstall());
    // The libraries reach the kernel's factory and objects as the component hands them over.
    motion::jobs::ExtDepMgr::getInstance().setObjFactory(kernel->system.getObjFactory());
    // The job library needs both the factory and the object manager, the command library just the
    // object manager. Both dependency managers are process-wide singletons, so what is set here
    // would carry over into the next test if TearDown did not clear it.
    motion::jobs::ExtDepMgr::getInstance().setObjectManager(kernel->system.getObjectManager());
    motion::commands::ExtDepMgr::getInstance().setObjectManager(kernel->system.getObjectManager());
    ASSERT_TRUE(kernel->boot());
    ASSERT_EQ(data.init(&kernel->system), OK);
  }
  void TearDown() override {
    // The kernel goes first, while the environment it points to and the libraries' pointers are
    // still in place. Left to member destruction, env would be destroyed before kernel, because
    // members go in reverse order of declaration.
    kernel.reset();
    // Cleared after the kernel is gone, so that no library keeps a pointer into a destroyed system
    // when the next test builds its own.
    motion::jobs::ExtDepMgr::getInstance().setObjFactory(nullptr);
    motion::jobs::ExtDepMgr::getInstance().setObjectManager(nullptr);
    motion::commands::ExtDepMgr::getInstance().setObjectManager(nullptr);
  }
  // Looks the object up by name on each call and answers null for a name that is not registered.
  // Tests use this both to reach an object and to prove that a refused one was not kept. The
  // pointer is borrowed from the system.
  IObj* object(const char* name) { return kernel->motionSys.getMotionObject(name); }
  // The resting command of a kinematics carries its job objects once it is
  // bound to the configuration, as each boot to running does.
  void bindResting(const char* name) {
    // The ASSERT macros return from the function they stand in, which is why this helper returns
    // void. prepareForRunning belongs to the concrete class and not to the interface, hence the
    // cast.
    auto* kin = dynamic_cast<ObjKin*>(object(name));
    ASSERT_NE(kin, nullptr);
    ASSERT_EQ(kin->prepareForRunning(), 0x140000u);
  }
  // The raw function table behind data. Tests call its slots directly, as a client of the table
  // would, and pass dh() as the first argument.
  MotionDataIfT* t() { return motion::core::test_access::motionDataIf(data); }
  void* dh() { return t()->handle; }

  std::unique_ptr<Kernel> kernel;
  std::unique_ptr<ProviderEnv> env;
  motion::core::MotionSys data;
};

// Covers both ways of building objects: the kernel's default creation, then a replacement
// installed on one system and taken away again. The last creation shows that the default works as
// before.
TEST_F(KernelObjects, TheSystemCreatesKernelObjectsUnlessItIsHandedOthers) {
  // Names two axes that do not exist yet. The system creates them along with the kinematics, which
  // is why J1 is found below without a createAxis call and why creating J1 again is refused as a
  // name already taken.
  ASSERT_EQ(kernel->motionSys.createKinematic("Robot", {"J1", "J2"}), SYS_OK);
  IObj* j1 = object("J1");
  IObj* robot = object("Robot");
  ASSERT_NE(j1, nullptr);
  ASSERT_NE(robot, nullptr);
  EXPECT_NE(dynamic_cast<ObjAxs*>(j1), nullptr) << "the kernel's own axis";
  EXPECT_NE(robot->getMaster(), nullptr) << "a kinematics the library's commands couple axes to";
  EXPECT_EQ(robot->toIObjKin()->getKinCfg()->getKinAxsNames(), (std::vector<std::string>{"J1", "J2"}));
  EXPECT_EQ(kernel->motionSys.createAxis("J1"), SYS_ERR_NAME_TAKEN);
  EXPECT_EQ(kernel->motionSys.deleteAxis("J2"), SYS_OK);

  // A caller's own creation builds this system's objects, and only this
  // system's; null gives the kernel's own back.
  namespace seam = motion::core::testing;
  // The axis function builds nothing and the kinematics function is empty. Both end in
  // SYS_ERR_NOT_CONSTRUCTED, so a creator that returns null and one that cannot build the kind
  // look alike to the caller.
  auto own = std::make_shared<systest::FnObjCreator>(
      [](ISystem*, const char*, std::uint32_t) -> IObj* { return nullptr; }, systest::KinFn{});
  seam::setObjCreator(kernel->motionSys, own);
  EXPECT_EQ(seam::getObjCreator(kernel->motionSys), own);
  EXPECT_EQ(kernel->motionSys.createAxis("J3"), SYS_ERR_NOT_CONSTRUCTED);
  EXPECT_EQ(kernel->motionSys.createKinematic("K2"), SYS_ERR_NOT_CONSTRUCTED) << "nor a kind it does not build";
  // A second system, untouched by the replacement above, still reports the kernel's creator: the
  // creator is held per system and not globally.
  MotionSys other;
  EXPECT_EQ(seam::getObjCreator(other), seam::kernelObjects());
  seam::setObjCreator(kernel->motionSys, nullptr);
  EXPECT_EQ(seam::getObjCreator(kernel->motionSys), seam::kernelObjects());
  // The same name that failed a moment ago is accepted now, so the failed attempt did not leave J3
  // reserved.
  EXPECT_EQ(kernel->motionSys.createAxis("J3"), SYS_OK);
  EXPECT_NE(dynamic_cast<ObjAxs*>(object("J3")), nullptr);
}

// An object whose set-up fails is not registered: the system answers that
// the state refused it, not that nothing was built. The set-up sees the
// kernel's cycle time already.
class FailingSetUp : public motion::core::testing::IMotionObjCreator {
 public:
  // Building is left to the kernel's own creator, so the object is complete and the refusal can
  // come from nowhere but initObject.
  IObj* createAxis(ISystem* sys, const char* name, std::uint32_t category) override {
    return motion::core::testing::kernelObjects()->createAxis(sys, name, category);
  }
  IObj* createKinematic(ISystem* sys, const char* name) override {
    return motion::core::testing::kernelObjects()->createKinematic(sys, name);
  }
  MotionResult initObject(ISystem*, IObj* object) override {
    auto* obj = dynamic_cast<Obj*>(object);
    // The two fallback values keep the cases apart: 0.0 means the set-up was not called, -1.0 that
    // the object is not an Obj. A check for greater than zero therefore rules out both.
    cycleAtInit = obj != nullptr ? obj->getCycleTime() : -1.0;
    return 0xF0100001;
  }
  double cycleAtInit = 0.0;
};

// Runs the refusal for an axis and for a kinematics, then repeats the axis with the kernel's
// creator to show that nothing of the first attempt remains.
TEST_F(KernelObjects, AnObjectWhoseSetUpFailsIsRefusedAndNotKept) {
  // Held here as well as by the system, so that cycleAtInit can be read after createAxis has
  // returned.
  auto creator = std::make_shared<FailingSetUp>();
  motion::core::testing::setObjCreator(kernel->motionSys, creator);
  EXPECT_EQ(kernel->motionSys.createAxis("J4"), SYS_ERR_STATE);
  EXPECT_EQ(object("J4"), nullptr);
  EXPECT_GT(creator->cycleAtInit, 0.0) << "the cycle time is set before the set-up";
  EXPECT_EQ(kernel->motionSys.createKinematic("K4"), SYS_ERR_STATE);
  EXPECT_EQ(object("K4"), nullptr);
  motion::core::testing::setObjCreator(kernel->motionSys, nullptr);
  EXPECT_EQ(kernel->motionSys.createAxis("J4"), SYS_OK) << "the name is free again";
}

// An axis built without its commands: its set-up refuses it, so the system
// answers as for any failed set-up and nothing half-built is registered.
class HalfBuiltAxis : public motion::core::testing::IMotionObjCreator {
 public:
  IObj* createAxis(ISystem* sys, const char* name, std::uint32_t) override {
    // The state machine and the data provider manager are real; the null between them is what
    // leaves the axis without its commands. The caller takes over the raw pointer.
    return new testing_support::AxisWithFactory<ObjAxs>(name, sys->getStateMachine(), nullptr,
                                                        sys->getDataProviderMgr());
  }
  IObj* createKinematic(ISystem* sys, const char* name) override {
    return motion::core::testing::kernelObjects()->createKinematic(sys, name);
  }
  // Unlike FailingSetUp this runs the kernel's real set-up, so the refusal comes from the kernel's
  // own check of the axis and brings its own diagnosis codes.
  MotionResult initObject(ISystem* sys, IObj* object) override {
    return motion::core::testing::kernelObjects()->initObject(sys, object);
  }
};

// The caller sees the same SYS_ERR_STATE as for a creator whose set-up fails by design; the
// diagnosis codes are what tell the reason.
TEST_F(KernelObjects, AHalfBuiltAxisIsRefusedByItsSetUpAndNotKept) {
  motion::core::testing::setObjCreator(kernel->motionSys, std::make_shared<HalfBuiltAxis>());
  EXPECT_EQ(kernel->motionSys.createAxis("J5"), SYS_ERR_STATE);
  // Read from the system's diagnosis, since the refused axis is no longer there to be asked. The
  // main code names the failure as a whole, the detailed code its cause.
  EXPECT_EQ(kernel->system.getDiagnosis()->getMainDiagCode(), 0x090F0053u);
  EXPECT_EQ(kernel->system.getDiagnosis()->getDetailedDiagCode(), 0x0C560204u);
  EXPECT_EQ(object("J5"), nullptr);
  motion::core::testing::setObjCreator(kernel->motionSys, nullptr);
  EXPECT_EQ(kernel->motionSys.createAxis("J5"), SYS_OK) << "the name and its providers are free again";
}

// Interpolated values are written straight into the object's data in SI and read back through the
// table, so no motion is needed. The two read functions treat a NaN differently, which the third
// element of the arrays shows.
TEST_F(KernelObjects, KinematicsIpoValuesInSIOrTheUserUnits) {
  ASSERT_EQ(kernel->motionSys.createKinematic("Robot", {"X", "C"}), SYS_OK);  // C in inch
  IObjKin* robot = object("Robot")->toIObjKin();
  cfg::IAxsCfg* c = object("C")->toIObjAxs()->getAxsCfg();
  // getCfg is copied into a local, so a changed unit takes effect when setCfg stores it, not when
  // the element is assigned. Element 0 is the position unit and element 1 the velocity unit.
  ObjUnitConfig mm = object("X")->toIObjAxs()->getAxsCfg()->getUnitCfg()->getCfg();
  mm[0] = UNIT_MM;
  mm[1] = UNIT_MM_PER_S;
  ASSERT_TRUE(object("X")->toIObjAxs()->getAxsCfg()->getUnitCfg()->setCfg(mm));
  ObjUnitConfig inch = c->getUnitCfg()->getCfg();
  inch[0] = UNIT_IN;
  ASSERT_TRUE(c->getUnitCfg()->setCfg(inch));
  // The kinematics has its own units for Cartesian coordinates, separate from the units of its
  // axes. Axis coordinates use the latter, so the inch set for C does not touch the Cartesian rows
  // below.
  auto kinUnits = robot->getKinCfg()->getKinUnitCfg()->getKinCfg();
  kinUnits[0] = UNIT_MM;
  kinUnits[1] = UNIT_MM;
  kinUnits[2] = UNIT_MM;
  ASSERT_TRUE(robot->getKinCfg()->getKinUnitCfg()->setKinCfg(kinUnits));

  std::array<double, 16> acs{};
  acs[0] = 0.5;
  // Three inches in metres. Read back in C's own unit it must give 3.0, while X's 0.5 becomes 500
  // mm.
  acs[1] = 0.0254 * 3;
  // NaN stands for a place without a value. It sits behind the two real axes, so the conversion
  // meets it in the same pass.
  acs[2] = std::numeric_limits<double>::quiet_NaN();
  std::array<double, 16> mcs{};
  mcs[0] = 0.1;
  mcs[1] = 0.2;
  mcs[2] = std::numeric_limits<double>::quiet_NaN();
  robot->getData()->setIpoPos(acs.data());
  robot->getData()->setIpoMcsPos(mcs.data());
  robot->getData()->setIpoVel(0.25);

  using IpoPos = MotionResult (*)(void*, const char*, double*, std::int32_t);
  // The slots are cast to a signature with a plain integer for the coordinate system, so the rows
  // can also pass numbers that the function has to refuse.
  auto ipoPos = reinterpret_cast<IpoPos>(t()->kin->getKinIpoPos);
  auto ipoPosRT = reinterpret_cast<IpoPos>(t()->kin->getKinIpoPosRT);
  struct Row {
    std::int32_t cos;
    MotionResult result;
    double e0, e1;
  };
  // System 4 reads the axis values: 0.5 m gives 500 mm and 0.0762 m gives 3 in. System 3 reads the
  // machine values: 0.1 m gives 100 mm and 0.2 m gives 200 mm. System 2 answers with zeros, as the
  // test sets values for 3 and 4 alone. Systems 5, 6 and 0 are refused.
  for (const Row& r : {Row{4, OK, 500.0, 3.0}, Row{3, OK, 100.0, 200.0}, Row{2, OK, 0.0, 0.0},
                       Row{5, 0xF010000C, -1.0, -1.0}, Row{6, 0xF010000C, -1.0, -1.0},
                       Row{0, 0xF010000C, -1.0, -1.0}}) {
    std::array<double, 16> out;
    // The buffer starts at -1 so that a refused call can be checked for leaving it alone; the
    // refused rows expect -1 back.
    out.fill(-1.0);
    EXPECT_EQ(ipoPos(dh(), "Robot", out.data(), r.cos), r.result) << r.cos;
    EXPECT_NEAR(out[0], r.e0, 1e-9) << r.cos;
    EXPECT_NEAR(out[1], r.e1, 1e-9) << r.cos;
    if (r.result == OK) {
      EXPECT_EQ(out[2], 0.0) << "no number reads 0";
    }
  }
  std::array<double, 16> si{};
  // With these flags the value comes back as stored, 0.5 and not 500, while the missing third
  // value still reads 0.
  ASSERT_EQ(data.getKinIpoPos("Robot", si.data(), static_cast<cmd::kin::CmdTargetCOS>(4), true, false), OK);
  EXPECT_EQ(si[0], 0.5);
  EXPECT_EQ(si[2], 0.0);
  // The same code answers an unknown name and the name of an axis, so a caller cannot tell the two
  // apart from the result.
  EXPECT_EQ(ipoPos(dh(), "Nobody", si.data(), 4), 0xF0100004u);
  EXPECT_EQ(ipoPos(dh(), "X", si.data(), 4), 0xF0100004u) << "an axis is no kinematics";
  // SetUp boots the system but does not bring it to Running, and the RT form refuses to answer in
  // that state even though the name and the buffer are valid.
  EXPECT_EQ(ipoPosRT(dh(), "Robot", si.data(), 4), 0xF010000Bu) << "RT form outside Running";

  using IpoValues = MotionResult (*)(void*, const char*, double*, double*, double*, double*);
  auto values = reinterpret_cast<IpoValues>(t()->kin->getKinematicIpoValues);
  std::array<double, 16> pos{};
  double v = -1, a = -1, j = -1;
  // This function returns position, velocity, acceleration and jerk in one call. Unlike
  // getKinIpoPos it takes no coordinate system, gives axis values and leaves a NaN as it is.
  ASSERT_EQ(values(dh(), "Robot", pos.data(), &v, &a, &j), OK);
  EXPECT_NEAR(pos[0], 500.0, 1e-9);
  EXPECT_NEAR(pos[1], 3.0, 1e-9) << "each axis value in its own axis' unit";
  EXPECT_TRUE(std::isnan(pos[2])) << "the axis values are passed on as they are";
  EXPECT_TRUE(std::isfinite(v));
  // One missing output is enough to have the whole call refused as a bad argument, even though the
  // other three pointers are valid.
  EXPECT_EQ(values(dh(), "Robot", pos.data(), nullptr, &a, &j), 0xF010000Cu);
}

// Kinematics targets from the user's units into SI: axis values by the
// units of their axes (X in the default mm, Y in inch), the Cartesian ones
// by the kinematics' coordinate units (X in inch, Y in the default mm).
TEST_F(KernelObjects, KinematicsTargetsArriveInSI) {
  ASSERT_EQ(kernel->motionSys.createKinematic("Robot", {"X", "Y"}), SYS_OK);
  IObj* robot = object("Robot");
  ObjUnitConfig inch = object("Y")->toIObjAxs()->getAxsCfg()->getUnitCfg()->getCfg();
  inch[0] = UNIT_IN;
  ASSERT_TRUE(object("Y")->toIObjAxs()->getAxsCfg()->getUnitCfg()->setCfg(inch));
  auto kinUnits = robot->toIObjKin()->getKinCfg()->getKinUnitCfg()->getKinCfg();
  kinUnits[0] = UNIT_IN;
  ASSERT_TRUE(robot->toIObjKin()->getKinCfg()->getKinUnitCfg()->setKinCfg(kinUnits));
  dia::CmdSourceInfo src{dia::CmdSourceType::DATALAYER, 1, "test"};
  struct Row {
    // Selects whose units apply: true takes the unit of the axis at each place, false the
    // coordinate units of the kinematics.
    bool axisValues;
    double in0, in1, out0, out1;
  };
  // With axis units, 500 mm gives 0.5 and 2 in gives 0.0508. With the kinematics' units the roles
  // swap: 10 in gives 0.254 and 500 mm gives 0.5. Inch sits at a different place in the two sets,
  // so a mix-up shows in both numbers.
  for (const Row& r : {Row{true, 500.0, 2.0, 0.5, 0.0508}, Row{false, 10.0, 500.0, 0.254, 0.5}}) {
    double v[16] = {};
    v[0] = r.in0;
    v[1] = r.in1;
    v[2] = std::numeric_limits<double>::quiet_NaN();
    // Converts the array in place, so the input has to be filled anew for each row; a second pass
    // over the same array would scale it twice.
    ASSERT_TRUE(bundle_if::convertKinPosToSI(robot, r.axisValues, v, robot->getDiagnosis(), 0x090F2019, src));
    EXPECT_NEAR(v[0], r.out0, 1e-12) << r.axisValues;
    EXPECT_NEAR(v[1], r.out1, 1e-12) << r.axisValues;
    EXPECT_TRUE(std::isnan(v[2])) << "a marker stays";
  }
  // An axis of the kinematics that is gone is passed over: its coordinate
  // takes the kinematics' own unit (the default mm), the others their axes'.
  ASSERT_EQ(kernel->motionSys.deleteAxis("Y"), SYS_OK);
  double v[16] = {};
  v[0] = 500.0;
  v[1] = 2.0;
  EXPECT_TRUE(bundle_if::convertKinPosToSI(robot, true, v, robot->getDiagnosis(), 0x090F2019, src));
  EXPECT_NEAR(v[0], 0.5, 1e-12);
  // With Y gone, 2.0 is taken as 2 mm and gives 0.002. Had Y's inch still been used, the result
  // would be 0.0508.
  EXPECT_NEAR(v[1], 0.002, 1e-12);
}

// An extension's configuration and data parts, made for each object of the
// kind it registered for.
struct ExtPart : cfg::IExtCfgBase {
  // Remembers the object it was made for, which lets the test prove that parts are not shared
  // between objects or handed to the wrong one.
  explicit ExtPart(IObj* o) : owner(o) {}
  bool getDirtyFlag() const override { return false; }
  void clearDirtyFlag() override {}
  // Takes nothing over from the other part. The owner therefore stays the object this part was
  // made for, even when a configuration is copied onto it.
  cfg::IExtCfgBase& operator=(const cfg::IExtCfgBase&) override { return *this; }
  IObj* owner;
};
struct ExtDataPart : data::IExtDataPart {
  explicit ExtDataPart(IObj* o) : owner(o) {}
  // Leaves the owner in place, so a reset of the object's data does not disturb the comparison in
  // the test.
  void reset(IObj*) override {}
  IObj* owner;
};

// The creators must be registered before the objects are created, since the parts are made along
// with the object. One kinematics with one axis is enough to run the creators of both kinds.
TEST_F(KernelObjects, NewObjectsCarryTheExtensionsConfigurationAndData) {
  cfg::IExtCfgMgr* cfgs = kernel->system.getExtCfgMgr();
  data::IExtDataMgr* datas = kernel->system.getExtDataMgr();
  ASSERT_NE(cfgs, nullptr);
  ASSERT_NE(datas, nullptr);
  auto makeCfg = [](IObj* o) -> std::unique_ptr<cfg::IExtCfgBase> { return std::make_unique<ExtPart>(o); };
  auto makeData = [](IObj* o) -> std::unique_ptr<data::IExtDataPart> { return std::make_unique<ExtDataPart>(o); };
  // The returned handle is the key to the part later on: the object's configuration or data is
  // asked for the part by this number. Axis and kinematics registrations each have their own.
  const std::uint64_t axisCfg = cfgs->registerCfgCreator(ObjectType::Axis, makeCfg, {}, {}, {});
  const std::uint64_t kinCfg = cfgs->registerCfgCreator(ObjectType::Kinematics, makeCfg, {}, {}, {});
  const std::uint64_t axisData = datas->registerDataCreator(ObjectType::Axis, makeData);
  const std::uint64_t kinData = datas->registerDataCreator(ObjectType::Kinematics, makeData);

  ASSERT_EQ(kernel->motionSys.createKinematic("Robot", {"A"}), SYS_OK);
  IObj* a = object("A");
  IObj* robot = object("Robot");
  struct Row {
    IObj* object;
    cfg::IExtCfg* config;
    data::IExtData* data;
    std::uint64_t cfgHandle, dataHandle;
  };
  for (const Row& r : {Row{a, a->toIObjAxs()->getAxsCfg()->getExtCfg(), a->toIObjAxs()->getData()->getExtData(),
                           axisCfg, axisData},
                       Row{robot, robot->toIObjKin()->getKinCfg()->getExtCfg(),
                           robot->toIObjKin()->getData()->getExtData(), kinCfg, kinData}}) {
    ASSERT_NE(r.config, nullptr);
    ASSERT_NE(r.data, nullptr);
    // The handle yields a base pointer. The cast confirms that it is the part made by this test's
    // creator before its owner is read.
    auto* part = dynamic_cast<ExtPart*>(r.config->get(r.cfgHandle));
    auto* dataPart = dynamic_cast<ExtDataPart*>(r.data->get(r.dataHandle));
    ASSERT_NE(part, nullptr);
    ASSERT_NE(dataPart, nullptr);
    EXPECT_EQ(part->owner, r.object) << "made for its own object";
    EXPECT_EQ(dataPart->owner, r.object);
  }
  // A registration is removed by kind and handle together, the same pair under which it was made.
  EXPECT_TRUE(cfgs->unregisterCfgCreator(ObjectType::Axis, axisCfg));
  EXPECT_TRUE(cfgs->unregisterCfgCreator(ObjectType::Kinematics, kinCfg));
  EXPECT_TRUE(datas->unregisterDataCreator(ObjectType::Axis, axisData));
  EXPECT_TRUE(datas->unregisterDataCreator(ObjectType::Kinematics, kinData));
}

// With all axis profiles ignored, an axis that names one boots as a
// virtual axis: its profile's category is not compared.
TEST_F(KernelObjects, AnAxisNamingAProfileBootsWhileTheSystemIgnoresAllProfiles) {
  // Set before the axis is created and the boot is requested. The profile name below has no
  // profile behind it in this test, as no profile manager is stored, so the boot depends on
  // profiles being ignored.
  kernel->system.getCfg()->getFlatItems()->setItem(cfg::SysCfgFlatItemsEnum::IGNORE_AXIS_PROFILES, true);
  ASSERT_EQ(kernel->motionSys.createAxis("P"), SYS_OK);
  ASSERT_TRUE(object("P")->toIObjAxs()->getAxsCfg()->setAxisProfileName("Prof"));
  ASSERT_EQ(kernel->motionSys.requestMotionState("Booting"), SYS_OK);
  // requestMotionState answers that the request was accepted, not that the state has been reached,
  // so the outcome is waited for. On failure the message shows the state in which the system
  // stopped.
  EXPECT_TRUE(kernel->waitState("Running")) << kernel->motionSys.getMotionState();
}

// The extensions' capabilities are evaluated with each object's own.
TEST_F(KernelObjects, NewObjectsEvaluateTheExtensionsCapabilities) {
  CapabilityExtMgr* ext = kernel->system.getCapablityExtMgr();
  ASSERT_NE(ext, nullptr);
  AxsCapability axsId{};
  // Registration fills in axsId, the number under which the result is later read from the axis'
  // capability table. The check reports through its reference parameter and returns true when it
  // succeeded.
  ASSERT_TRUE(ext->registerCheckCB(ExtCapabilityDLInfo{"test-axis-feature", ""},
                                   ExtCapabilityCheck<IObjAxs>([](std::uint32_t, IObjAxs*, std::uint64_t& value,
                                                                  CapabilityError&) {
                                     value = 7;
                                     return true;
                                   }),
                                   axsId));
  KinCapability kinId{};
  ASSERT_TRUE(ext->registerCheckCB(ExtCapabilityDLInfo{"test-kin-feature", ""},
                                   ExtCapabilityCheck<IObjKin>([](std::uint32_t, IObjKin*, std::uint64_t& value,
                                                                  CapabilityError&) {
                                     value = 3;
                                     return true;
                                   }),
                                   kinId));
  ASSERT_EQ(kernel->motionSys.createKinematic("Robot", {"A"}), SYS_OK);
  auto* axis = dynamic_cast<ObjAxs*>(object("A"));
  auto* robot = dynamic_cast<ObjKin*>(object("Robot"));
  ASSERT_NE(axis, nullptr);
  ASSERT_NE(robot, nullptr);
  (void)axis->checkConsistency();
  (void)robot->checkConsistency();
  // The checks are run by the checkConsistency calls above. Their own results are ignored, as the
  // table entry is what counts here. The distinct values 7 and 3 show that axis and kinematics ran
  // their own check.
  const CapabilityRead a = axis->getCapabilityMgr()->readTableElement(axsId);
  EXPECT_TRUE(a.evaluated() && a.present());
  EXPECT_EQ(a.value, 7u);
  const CapabilityRead k = robot->getCapabilityMgr()->readTableElement(kinId);
  EXPECT_TRUE(k.evaluated() && k.present());
  EXPECT_EQ(k.value, 3u);
}

// A kinematics evaluates the extensions' checks registered when it was
// made, from its own copy of them: one registered afterwards is evaluated
// by the kinematics made after it.
TEST_F(KernelObjects, AKinematicsEvaluatesTheChecksRegisteredWhenItWasMade) {
  CapabilityExtMgr* ext = kernel->system.getCapablityExtMgr();
  ASSERT_NE(ext, nullptr);
  // Builds a check that writes a fixed number, so that the value found in a table tells which
  // registration produced it: 2 for the early one, 5 for the late one.
  const auto kinCheck = [](std::uint64_t count) {
    return ExtCapabilityCheck<IObjKin>([count](std::uint32_t, IObjKin*, std::uint64_t& value, CapabilityError&) {
      value = count;
      return true;
    });
  };
  KinCapability early{}, late{};
  ASSERT_TRUE(ext->registerCheckCB(ExtCapabilityDLInfo{"early-kin-feature", ""}, kinCheck(2), early));
  // Lies between the two registrations on purpose. Before can know the early check alone, After
  // knows both; moving either creation would change the expected table.
  ASSERT_EQ(kernel->motionSys.createKinematic("Before", {"A"}), SYS_OK);
  ASSERT_TRUE(ext->registerCheckCB(ExtCapabilityDLInfo{"late-kin-feature", ""}, kinCheck(5), late));
  ASSERT_EQ(kernel->motionSys.createKinematic("After", {"B"}), SYS_OK);
  struct Case {
    const char* kinematics;
    KinCapability capability;
    // A check the kinematics does not know reads as not evaluated with value 0. That is different
    // from one that was evaluated and found absent, so present() is asked just for evaluated
    // entries.
    bool evaluated;
    std::uint64_t value;
  };
  const Case cases[] = {
      {"Before", early, true, 2},
      {"Before", late, false, 0},
      {"After", early, true, 2},
      {"After", late, true, 5},
  };
  // Both kinematics are evaluated before anything is read, so the missing late entry of Before
  // cannot be explained by an evaluation that has not happened yet.
  for (const char* name : {"Before", "After"}) {
    auto* kin = dynamic_cast<ObjKin*>(object(name));
    ASSERT_NE(kin, nullptr) << name;
    (void)kin->checkConsistency();
  }
  for (const Case& c : cases) {
    const CapabilityRead read = object(c.kinematics)->toIObjKin()->getCapabilityMgr()->readTableElement(c.capability);
    EXPECT_EQ(read.evaluated(), c.evaluated) << c.kinematics << " " << c.capability;
    EXPECT_EQ(read.value, c.value) << c.kinematics << " " << c.capability;
    if (c.evaluated) {
      EXPECT_TRUE(read.present()) << c.kinematics << " " << c.capability;
    }
  }
}

// The data words of the system table are the data functions, answered by
// the system object's own data part.
TEST_F(KernelObjects, TheSystemTablesDataWordsReachTheDataPart) {
  // Writes SI values into the objects' data and reads them through numbered words of the system
  // table, which are called with the kernel's handle in place of dh().
  ASSERT_EQ(kernel->motionSys.createKinematic("Robot", {"X"}), SYS_OK);
  std::array<double, 16> acs{};
  acs[0] = 0.5;
  object("Robot")->toIObjKin()->getData()->setIpoPos(acs.data());
  object("X")->toIObjAxs()->getData()->setActualPos(0.25);
  using IpoValues = MotionResult (*)(void*, const char*, double*, double*, double*, double*);
  using ActPos = MotionResult (*)(void*, const char*, double*);
  using Stopped = std::uint8_t (*)(void*, const char*);
  // A word carries no type, so the template argument must match the real signature exactly; the
  // compiler cannot notice a wrong number or a wrong type.
  auto kinValues = kernel->word<IpoValues>(22);
  auto actPos = kernel->word<ActPos>(8);
  auto stopped = kernel->word<Stopped>(34);
  ASSERT_NE(kinValues, nullptr);
  std::array<double, 16> pos{};
  double v = 0, a = 0, j = 0, p = -1;
  EXPECT_EQ(stopped(kernel->handle(), "X"), 1) << "an axis at rest";
  ASSERT_EQ(kinValues(kernel->handle(), "Robot", pos.data(), &v, &a, &j), OK);
  EXPECT_NEAR(pos[0], 500.0, 1e-9) << "in the axis' default mm";
  ASSERT_EQ(actPos(kernel->handle(), "X", &p), OK);
  // 0.25 m in the default millimetres. The value comes from setActualPos, not from the
  // interpolated position that the kinematics was given.
  EXPECT_NEAR(p, 250.0, 1e-9);
  EXPECT_EQ(actPos(kernel->handle(), "nobody", &p), 0xF0100004u);
  // A null handle has its own code, apart from the one for an unknown name.
  EXPECT_EQ(kinValues(nullptr, "Robot", pos.data(), &v, &a, &j), 0xF0100001u);
}

// Reaches the same function by two routes, the data table and the system word, each with its own
// handle, and holds both to the same results and the same error codes.
TEST_F(KernelObjects, TheGantryStateNameThroughTheDataTableAndTheSystemWord) {
  ASSERT_EQ(kernel->motionSys.createAxis("X"), SYS_OK);
  using GantryFn = MotionResult (*)(void*, const char*, const char**);
  const std::pair<GantryFn, void*> paths[] = {{reinterpret_cast<GantryFn>(t()->axs->getGantryState), dh()},
                                              {kernel->word<GantryFn>(31), kernel->handle()}};
  for (const auto& [fn, handle] : paths) {
    ASSERT_NE(fn, nullptr);
    const char* text = nullptr;
    ASSERT_EQ(fn(handle, "X", &text), OK);
    ASSERT_NE(text, nullptr);
    const std::string name = text;
    EXPECT_TRUE(name == "NOT_GANTRY" || name == "CONNECTED_MASTER" || name == "CONNECTED_SLAVE" ||
                name == "UNCONNECTED" || name == "UNCONNECTED_INDEP_MOVE_ALLOWED")
        << name;
    const char* viaFirst = nullptr;
    ASSERT_EQ(paths[0].first(paths[0].second, "X", &viaFirst), OK);
    // Compares addresses, not characters. Both routes must return the very same string, so a
    // caller receives a pointer into the kernel's text and must not free it.
    EXPECT_EQ(text, viaFirst) << "both paths hand out the kernel's own text";
    // After a failed call the caller's pointer must be unchanged, so it is set to a known text
    // first and compared afterwards.
    text = "kept";
    EXPECT_EQ(fn(handle, "nobody", &text), 0xF0100004u);
    EXPECT_STREQ(text, "kept");
    EXPECT_EQ(fn(handle, "X", nullptr), 0xF010000Cu);
    EXPECT_EQ(fn(nullptr, "X", &text), 0xF0100001u);
  }
}

// The results separate four kinds of refusal: 0xF010000C for an undefined system or a missing
// buffer, 0xF0100004 for a name that is no kinematics, 0xF010000B for the RT form outside Running,
// and 0xF0100001 for a null handle or a transformation that fails.
TEST_F(KernelObjects, TheActualKinematicsPositionNeedsACommandThatCarriesIt) {
  ASSERT_EQ(kernel->motionSys.createKinematic("Robot", {"X"}), SYS_OK);
  // Without this step the resting command has no job objects yet, and the rows that expect success
  // rely on them.
  bindResting("Robot");
  using PosFn = MotionResult (*)(void*, const char*, double*, std::int32_t);
  struct Case {
    const char* what;
    PosFn fn;
    void* handle;
    const char* name;
    std::int32_t cos;
    MotionResult result;
  };
  const PosFn plain = reinterpret_cast<PosFn>(t()->kin->getKinActPos);
  const PosFn rt = reinterpret_cast<PosFn>(t()->kin->getKinActPosRT);
  const Case cases[] = {
      // The kinematics' resting command carries the Cartesian fall-back, so
      // it serves the Cartesian systems too.
      {"resting command, PCS", plain, dh(), "Robot", 1, 0x100000u},
      // It carries no tool frame.
      {"resting command, TCS", plain, dh(), "Robot", 6, 0xF0100001u},
      {"system word", kernel->word<PosFn>(40), kernel->handle(), "Robot", 3, 0x100000u},
      {"UNDEF", plain, dh(), "Robot", 0, 0xF010000Cu},
      // A system beyond the table maps to none: the transformation fails.
      {"outside CmdTargetCOS", plain, dh(), "Robot", 7, 0xF0100001u},
      {"unknown kinematics", plain, dh(), "nobody", 1, 0xF0100004u},
      {"an axis", plain, dh(), "X", 1, 0xF0100004u},
      {"RT outside Running", rt, dh(), "Robot", 1, 0xF010000Bu},
      {"null handle", plain, nullptr, "Robot", 1, 0xF0100001u},
  };
  for (const Case& c : cases) {
    ASSERT_NE(c.fn, nullptr) << c.what;
    std::array<double, 16> pos;
    // A value that no row would produce, so an untouched buffer can be recognised after a refusal.
    pos.fill(-7.0);
    EXPECT_EQ(c.fn(c.handle, c.name, pos.data(), c.cos), c.result) << c.what;
    if (c.result == 0x100000u) continue;
    for (double v : pos) EXPECT_EQ(v, -7.0) << c.what << ": nothing written";
  }
  EXPECT_EQ(plain(dh(), "Robot", nullptr, 1), 0xF010000Cu);
  // In axis coordinates any active command serves: the kinematics' own
  // resting command gives the axes' actual position.
  std::array<double, 16> acs;
  // Filled with -7 to show that the call writes the full array: the single axis X stands at 0, and
  // the 15 places behind it must read 0 too instead of keeping the filler.
  acs.fill(-7.0);
  EXPECT_EQ(plain(dh(), "Robot", acs.data(), 4), 0x100000u);
  for (double v : acs) EXPECT_EQ(v, 0.0);
}

// The array is input and output at once, so a refused transformation must leave the caller's
// values as they were. System numbers are the same as for the position functions: 4 is axis
// coordinates, 0 is undefined.
TEST_F(KernelObjects, ACoordinateTransformNeedsBothSystemsAndACommandThatCarriesIt) {
  ASSERT_EQ(kernel->motionSys.createKinematic("Robot", {"X"}), SYS_OK);
  bindResting("Robot");
  using TrafoFn = MotionResult (*)(void*, const char*, double*, std::int32_t, std::int32_t);
  const TrafoFn plain = reinterpret_cast<TrafoFn>(t()->kin->kinCoordTransform);
  struct Case {
    const char* what;
    TrafoFn fn;
    void* handle;
    const char* name;
    std::int32_t from;
    std::int32_t to;
    MotionResult result;
  };
  const Case cases[] = {
      // The resting command carries the Cartesian fall-back.
      {"resting command, PCS to ACS", plain, dh(), "Robot", 1, 4, 0x100000u},
      {"resting command, to itself", plain, dh(), "Robot", 3, 3, 0x100000u},
      {"system word", kernel->word<TrafoFn>(42), kernel->handle(), "Robot", 4, 1, 0x100000u},
      {"from UNDEF", plain, dh(), "Robot", 0, 4, 0xF010000Cu},
      {"to UNDEF", plain, dh(), "Robot", 1, 0, 0xF010000Cu},
      {"to outside CmdTargetCOS", plain, dh(), "Robot", 1, 9, 0xF0100001u},
      {"unknown kinematics", plain, dh(), "nobody", 1, 4, 0xF0100004u},
      {"null handle", plain, nullptr, "Robot", 1, 4, 0xF0100001u},
  };
  for (const Case& c : cases) {
    ASSERT_NE(c.fn, nullptr) << c.what;
    std::array<double, 16> pos;
    // Serves as the position to transform and as the marker for the untouched check. Rows that
    // succeed are judged by their result code alone, not by the numbers.
    pos.fill(2.0);
    EXPECT_EQ(c.fn(c.handle, c.name, pos.data(), c.from, c.to), c.result) << c.what;
    if (c.result == 0x100000u) continue;
    for (double v : pos) EXPECT_EQ(v, 2.0) << c.what << ": nothing written";
  }
  EXPECT_EQ(plain(dh(), "Robot", nullptr, 1, 4), 0xF010000Cu);
  // The active command's job lists are the cycle's too: a value that is no
  // number never reaches them.
  for (const double bad : {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()}) {
    std::array<double, 16> pos;
    pos.fill(2.0);
    // Place 4 lies beyond the single axis of this kinematics and is refused all the same, so the
    // check is not limited to the places that are in use.
    pos[4] = bad;
    EXPECT_EQ(plain(dh(), "Robot", pos.data(), 1, 4), 0xF010000Cu) << bad;
    EXPECT_EQ(pos[0], 2.0) << "nothing written";
  }
}

// Asks for job data by section and name with a count of values. The count decides how much is
// written to the buffer, so it must not exceed the buffer's size, here 16.
TEST_F(KernelObjects, JobDataNeedsAKinematicsWithAnActiveCommandAndAKnownSection) {
  ASSERT_EQ(kernel->motionSys.createKinematic("Robot", {"X"}), SYS_OK);
  bindResting("Robot");
  using JobDataFn = MotionResult (*)(void*, const char*, const char*, const char*, std::uint32_t, double*);
  const JobDataFn plain = reinterpret_cast<JobDataFn>(t()->kin->getKinematicJobData);
  struct Case {
    const char* what;
    JobDataFn fn;
    void* handle;
    const char* name;
    const char* section;
    MotionResult result;
  };
  const Case cases[] = {
      // The resting command carries the fall-back's job data.
      {"resting command", plain, dh(), "Robot", "GEOMETRY_ACS_READY", 0x100000u},
      {"system word", kernel->word<JobDataFn>(33), kernel->handle(), "Robot", "GEOMETRY_ACS_READY", 0x100000u},
      {"unknown kinematics", plain, dh(), "nobody", "GEOMETRY_ACS_READY", 0xF0100004u},
      {"an axis", plain, dh(), "X", "GEOMETRY_ACS_READY", 0xF0100004u},
      {"null handle", plain, nullptr, "Robot", "GEOMETRY_ACS_READY", 0xF0100001u},
  };
  for (const Case& c : cases) {
    ASSERT_NE(c.fn, nullptr) << c.what;
    std::array<double, 16> out;
    // Marks the buffer so that refused calls can be seen to have written nothing.
    out.fill(3.0);
    EXPECT_EQ(c.fn(c.handle, c.name, c.section, "KinematicsPos", 16, out.data()), c.result) << c.what;
    if (c.result == 0x100000u) continue;
    for (double v : out) EXPECT_EQ(v, 3.0) << c.what << ": nothing written";
  }
  // Values to write and nowhere to write them: refused, not written to null.
  EXPECT_EQ(plain(dh(), "Robot", "GEOMETRY_ACS_READY", "KinematicsPos", 16, nullptr), 0xF010000Cu);
  // With a count of 0 there is nothing to write, so the null buffer is accepted. The pointer
  // matters once the count is above zero.
  EXPECT_EQ(plain(dh(), "Robot", "GEOMETRY_ACS_READY", "KinematicsPos", 0, nullptr), 0x100000u);
}

// A pose holds pairs of a value and a meaning, and the meaning decides the unit. Axis and
// Cartesian entries may therefore stand side by side in one pose, unlike in the plain array form,
// where one flag covers the whole array.
TEST_F(KernelObjects, KinematicsTargetPairsArriveInSIByTheirMeaning) {
  ASSERT_EQ(kernel->motionSys.createKinematic("Robot", {"X", "Y"}), SYS_OK);
  IObj* robot = object("Robot");
  auto kinUnits = robot->toIObjKin()->getKinCfg()->getKinUnitCfg()->getKinCfg();
  kinUnits[0] = UNIT_IN;
  ASSERT_TRUE(robot->toIObjKin()->getKinCfg()->getKinUnitCfg()->setKinCfg(kinUnits));
  // The first axis in inch as well, so that X reads inch whichever unit the
  // conversion takes for it.
  ObjUnitConfig inch = object("X")->toIObjAxs()->getAxsCfg()->getUnitCfg()->getCfg();
  inch[0] = UNIT_IN;
  ASSERT_TRUE(object("X")->toIObjAxs()->getAxsCfg()->getUnitCfg()->setCfg(inch));
  dia::CmdSourceInfo src{dia::CmdSourceType::DATALAYER, 1, "test"};
  cmd::CmdKinPose pose{};
  pose.pairs[0] = {10.0, 0};   // X in inch
  pose.pairs[1] = {500.0, 4};  // AX2 in the second axis' mm
  // Says how many pairs are in use and must match the entries filled above.
  pose.count = 2;
  ASSERT_TRUE(bundle_if::convertKinPoseToSI(robot, pose, kernel->system.getObjectManager(), robot->getDiagnosis(),
                                            0x090F2019, src));
  // 10 in gives 0.254 and 500 mm gives 0.5. The meaning stays as it was, so the pair can still be
  // assigned to its coordinate after the conversion.
  EXPECT_NEAR(pose.pairs[0].value, 0.254, 1e-12);
  EXPECT_NEAR(pose.pairs[1].value, 0.5, 1e-12);
  EXPECT_EQ(pose.pairs[1].meaning, 4u);

  cmd::CmdKinPose bad{};
  bad.pairs[0] = {10.0, 0};
  bad.pairs[1] = {1.0, 30};  // no unit for this meaning
  bad.count = 2;
  EXPECT_FALSE(bundle_if::convertKinPoseToSI(robot, bad, kernel->system.getObjectManager(), robot->getDiagnosis(),
                                             0x090F2019, src));
  // The conversion is in place and is not rolled back. After a failure the entries before the bad
  // one are already in SI, so such a pose must not be converted a second time.
  EXPECT_NEAR(bad.pairs[0].value, 0.254, 1e-12) << "converted entry by entry up to the one that fails";
  EXPECT_EQ(bad.pairs[1].value, 1.0);
  EXPECT_EQ(robot->getDiagnosis()->getDetailedDiagCode(), 0x0C570164u);
}

// Axes connect to the service's profiles by name and let them go again.
TEST_F(KernelObjects, AnAxisConnectsToItsProfileByName) {
  ASSERT_EQ(kernel->motionSys.createAxis("X"), SYS_OK);
  // Both doubles live on the stack of this test, while the kernel outlives the test body and holds
  // just their addresses. That is why both are withdrawn at the end.
  rtdouble::FactoryDouble factory;
  systest::ProfileManagerDouble profiles;
  // Without the data-layer factory or the profile manager nothing connects.
  const struct {
    bool factory;
    bool manager;
  } missing[] = {{false, false}, {true, false}, {false, true}};
  // Goes through neither, factory alone and manager alone. All three give the same result and the
  // same detailed code, so the caller learns that something is missing but not which of the two.
  for (const auto& m : missing) {
    kernel->motionSys.storeDataLayer(m.factory ? &factory : nullptr);
    kernel->motionSys.storeAxisProfileManager(m.manager ? &profiles : nullptr);
    EXPECT_EQ(kernel->motionSys.connectAxisProfile("X", "drive1"), SYS_ERR_FAILED) << m.factory << m.manager;
    // Passing null asks for the system's own diagnosis in place of a named object's.
    EXPECT_EQ(kernel->motionSys.getDiagObj(nullptr)->getDetailedDiagCode(), 0x0C560270u) << m.factory << m.manager;
  }
  kernel->motionSys.storeDataLayer(&factory);
  kernel->motionSys.storeAxisProfileManager(&profiles);
  ASSERT_NE(object("X")->toIObjAxs(), nullptr);
  IAxisProfileAdapter* profileView = object("X")->toIObjAxs()->getAxisProfileAdapter();
  ASSERT_NE(profileView, nullptr);
  EXPECT_NE(kernel->motionSys.connectAxisProfile("X", "drive1"), SYS_OK) << "no profile of that name yet";
  sim::SimDrive drive;
  sim::SimDrive other;
  // The lookup stands in for the profile service: false means there is no such profile, true hands
  // out the drive's table. Two separate drives are needed so that a change of profile shows up as
  // a different table address.
  profiles.setLookup([&](const std::string& name, std::shared_ptr<const comm::axisprofile::IAxisProfileC>& out) {
    if (name != "drive1" && name != "drive2") return false;
    out = name == "drive1" ? drive.table() : other.table();
    return true;
  });
  // An unknown profile is answered with SYS_ERR_INVALID, whereas a missing factory or manager gave
  // SYS_ERR_FAILED.
  EXPECT_EQ(kernel->motionSys.connectAxisProfile("X", "missing"), SYS_ERR_INVALID);
  EXPECT_EQ(profileView->getProfile(), nullptr);
  EXPECT_EQ(kernel->motionSys.connectAxisProfile("X", "drive1"), SYS_OK);
  EXPECT_NE(profileView->getProfile(), nullptr) << "the axis now answers from the drive";
  EXPECT_EQ(kernel->motionSys.disconnectAxisProfile("X"), SYS_OK);
  EXPECT_EQ(profileView->getProfile(), nullptr);

  // Connected to the profile its configuration names: a second connection
  // keeps the one it has, another profile replaces it.
  ASSERT_TRUE(object("X")->toIObjAxs()->getAxsCfg()->setAxisProfileName("drive1"));
  ASSERT_EQ(kernel->motionSys.connectAxisProfile("X", "drive1"), SYS_OK);
  const auto* first = profileView->getProfile();
  // Counts how often the manager was asked for a profile. An equal count after the second call
  // proves that the existing connection was kept and not silently fetched again.
  const int before = profiles.connects.load();
  EXPECT_EQ(kernel->motionSys.connectAxisProfile("X", "drive1"), SYS_OK);
  EXPECT_EQ(profiles.connects.load(), before) << "already connected: the profile is not asked for again";
  EXPECT_EQ(profileView->getProfile(), first);
  EXPECT_EQ(kernel->motionSys.connectAxisProfile("X", "drive2"), SYS_OK);
  EXPECT_NE(profileView->getProfile(), nullptr);
  EXPECT_NE(profileView->getProfile(), first) << "the other profile's table replaces the first";
  // The table now in use comes from drive2. The failed attempt below must leave exactly this one,
  // so replacing happens after the new profile was found and not before.
  const auto* second = profileView->getProfile();
  EXPECT_EQ(kernel->motionSys.connectAxisProfile("X", "missing"), SYS_ERR_INVALID);
  EXPECT_EQ(kernel->motionSys.getDiagObj(nullptr)->getDetailedDiagCode(), 0x0C570101u);
  EXPECT_EQ(profileView->getProfile(), second) << "a refused profile leaves the current one registered";
  // Withdraws the addresses before the doubles leave scope; TearDown destroys the kernel after
  // that and must not find them still stored.
  kernel->motionSys.storeDataLayer(nullptr);
  kernel->motionSys.storeAxisProfileManager(nullptr);
}

// The drive's power mode as the axis profile reports it: only "off" is no
// power; a drive that has not told its mode yet may be powered.
TEST_F(KernelObjects, AnAxisHasNoPowerOnlyWhenItsDriveReportsPowerOff) {
  ASSERT_EQ(kernel->motionSys.createAxis("X"), SYS_OK);
  rtdouble::FactoryDouble factory;
  sim::SimDrive drive;
  // Answers every name with the one drive, since this test is about the power mode and not about
  // the lookup.
  systest::ProfileManagerDouble profiles([&](const std::string&, std::shared_ptr<const comm::axisprofile::IAxisProfileC>& out) {
    out = drive.table();
    return true;
  });
  kernel->motionSys.storeDataLayer(&factory);
  kernel->motionSys.storeAxisProfileManager(&profiles);
  ASSERT_EQ(kernel->motionSys.connectAxisProfile("X", "drive1"), SYS_OK);
  // Mode 1 is the single one that counts as no power. Mode 0 stands for a drive that has not
  // reported yet and must read as possibly powered, so that a missing report is not mistaken for
  // power off.
  const struct {
    std::int32_t mode;
    std::uint8_t noPower;
  } cases[] = {{0, 0}, {1, 1}, {2, 0}, {3, 0}};
  for (const auto& c : cases) {
    drive.powerModeOverride = c.mode;
    EXPECT_EQ(t()->axs->axisHasNoPower(dh(), "X"), c.noPower) << "power mode " << c.mode;
    // X is the sole axis of the system, so the answer for all axes has to equal the answer for X.
    EXPECT_EQ(t()->sys->allAxesHaveNoPower(dh()), c.noPower) << "power mode " << c.mode;
  }
  EXPECT_EQ(kernel->motionSys.disconnectAxisProfile("X"), SYS_OK);
  kernel->motionSys.storeDataLayer(nullptr);
  kernel->motionSys.storeAxisProfileManager(nullptr);
}

// The table's functions are exported under their names.
TEST_F(KernelObjects, TheDataTablesFunctionsAreExportedByName) {
  const struct {
    const char* name;
    // Untyped so that slots of different signatures fit into one list. Slots that are function
    // pointers are cast, those already declared void* are taken as they are.
    void* slot;
  } cases[] = {{"MOV_KERNEL_GetCmdState", reinterpret_cast<void*>(t()->cmd->getCmdState)},
               {"MOV_KERNEL_GetCmdStateRT", reinterpret_cast<void*>(t()->cmd->getCmdStateRT)},
               {"MOV_KERNEL_GetActiveCmdOptString", t()->cmd->getActiveCmdOptString},
               {"MOV_KERNEL_GetAxisActPos", reinterpret_cast<void*>(t()->axs->getAxisActPos)},
               {"MOV_KERNEL_GetAxisBeltValueRT", t()->axs->getAxisBeltValueRT},
               {"MOV_KERNEL_AxisHasNoPowerRT", reinterpret_cast<void*>(t()->axs->axisHasNoPowerRT)},
               {"MOV_KERNEL_GetKinActPosRT", t()->kin->getKinActPosRT},
               {"MOV_KERNEL_KinJointPoses", t()->kin->kinJointPoses},
               {"MOV_KERNEL_ReadDataProviderInt", reinterpret_cast<void*>(t()->sys->readDataProviderInt)},
               {"MOV_KERNEL_GetAllMotionComponents2", t()->sys->getAllMotionComponents2},
               {"MOV_KERNEL_GetPCSFromThreePoints", t()->calc->getPCSFromThreePoints}};
  for (const auto& c : cases) {
    ASSERT_NE(c.slot, nullptr) << c.name;
    // RTLD_DEFAULT searches the symbols visible in the whole process. Equal addresses show that
    // the exported name and the table slot are one function, not two that behave alike.
    EXPECT_EQ(dlsym(RTLD_DEFAULT, c.name), c.slot) << c.name;
  }
}

}  // namespace

namespace {

// An extension's axis command that counts its living instances; a creator
// of the name "Broken" fails.
std::atomic<int> g_alive{0};
class CountedCmd : public cmd::CmdGeneric<ObjectType::Axis> {
 public:
  explicit CountedCmd(const std::string& name) : CmdGeneric(name) { ++g_alive; }
  ~CountedCmd() override { --g_alive; }
  // Accepted like a power-off, so that a standing disabled axis takes it.
  std::int32_t onGetPlcOpenCmdType() const override { return 22; }
};

// Waits about two seconds at least, in steps of one millisecond, because deleteAxis returns before
// the axis and its commands are destroyed. The count is read once more at the end, so a change
// during the last sleep still counts.
bool aliveBecomes(int n) {
  for (int i = 0; i < 2000 && g_alive.load() != n; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return g_alive.load() == n;
}

// The factory wants a schema file that exists; it goes when the program ends.
std::string schemaFile() {
  struct File {
    // The process id keeps test programs that run at the same time from removing each other's
    // file.
    std::string path = ::testing::TempDir() + "kernel_objects_ext_" + std::to_string(::getpid()) + ".bfbs";
    File() {
      // Opening for writing is enough to create the file. It stays empty, as its existence is what
      // registration needs here.
      std::FILE* f = std::fopen(path.c_str(), "wb");
      if (f != nullptr) std::fclose(f);
    }
    ~File() { std::remove(path.c_str()); }
  };
  // Created on the first call and shared by all later ones; its destructor removes the file at
  // program exit, so the path stays valid through every test.
  static const File file;
  return file.path;
}

// Registers a command under the given name and kind; kind decides whether axes allocate an
// instance in advance. The name is captured by value because the factory calls the creator long
// after this function has returned.
void registerExt(cmd::IGenericCmdFactory* f, const std::string& name, cmd::IGenericCmdFactory::CmdRegBuffType kind) {
  auto creator = [name](IObjFactory&, bool, cmd::CmdGeneric<ObjectType::Axis>*& out, std::string& error) {
    if (name == "Broken") {
      // A failing creator fills in the error text, leaves the output pointer alone and reports
      // through its result. Registration itself still succeeds, so the failure appears once an
      // instance is wanted.
      error = "broken";
      return cmd::CmdResult{0xF0110001u};
    }
    // Ownership of the instance passes to the caller through the output pointer; the living count
    // shows later whether it was given back.
    out = new CountedCmd(name);
    return cmd::CmdResult{0x110000u};
  };
  ASSERT_EQ(f->registerCmd({ObjectType::Axis, name}, cmd::AxsCmdCreatorFn(creator), cmd::CmdMarshallingFn{}, kind, {},
                           schemaFile(), "", ""),
            0x110000u)
      << name;
}

}  // namespace

// Every axis holds one instance of each non-buffered extension command from
// its creation to its removal; the system's request path hands that instance
// to the axis, again and again.
TEST_F(KernelObjects, AxesHoldTheExtensionsNonBufferedCommands) {
  cmd::IGenericCmdFactory* f = kernel->system.getGenericCmdFactory();
  ASSERT_NE(f, nullptr);
  // Registered before the axes exist, because an axis takes its instances while it is created. The
  // three kinds show which of them lead to an instance held in advance.
  registerExt(f, "NbOnly", cmd::IGenericCmdFactory::CmdRegNonBuffered);
  registerExt(f, "Both", cmd::IGenericCmdFactory::CmdRegBufferedAndNonBuffered);
  registerExt(f, "BufOnly", cmd::IGenericCmdFactory::CmdRegBuffered);
  ASSERT_EQ(kernel->motionSys.createAxis("X"), SYS_OK);
  ASSERT_EQ(kernel->motionSys.createAxis("Y"), SYS_OK);
  IObj* x = object("X");
  ASSERT_NE(x, nullptr);
  // Two axes with one instance each of NbOnly and Both make 4. BufOnly adds none.
  EXPECT_EQ(g_alive.load(), 4) << "two per axis, none for the buffered-only command";
  // The factory allows one instance per axis and command. A second allocation is answered with
  // null and not with a further object.
  EXPECT_EQ(f->allocateNonBuffCmd({ObjectType::Axis, "NbOnly"}, *x->toIObjAxs()), nullptr)
      << "the axis holds it already";
  const auto* xAxis = dynamic_cast<const ObjAxs*>(x);
  ASSERT_NE(xAxis, nullptr);
  const auto& held = xAxis->getAllNonBuffCmdsByCmdTypeId();
  ASSERT_EQ(held.size(), 2u);
  EXPECT_EQ(held.count({ObjectType::Axis, "BufOnly"}), 0u);

  struct Row {
    const char* name;
    bool created;
  };
  dia::CmdSourceInfo src{dia::CmdSourceType::DATALAYER, 1, "test"};
  for (const Row& r : {Row{"NbOnly", true}, Row{"Both", true}, Row{"BufOnly", false}}) {
    // Two rounds per command: the second request must receive the same instance again, even though
    // the first one was already handed to the axis.
    for (int request = 0; request < 2; ++request) {  // the same instance each time
      cmd::ICmd* c = nullptr;
      std::string error;
      const bool created = !isMotionFailure(f->createCmd({ObjectType::Axis, r.name}, x, false, c, error));
      ASSERT_EQ(created, r.created) << r.name << " " << error;
      if (!created) continue;
      const auto instance = held.find({ObjectType::Axis, r.name});
      ASSERT_NE(instance, held.end()) << r.name;
      EXPECT_EQ(instance->second, c) << r.name << ": the request is handed the instance the axis holds";
      // The command is given its values before it is added. The source passed here is the same one
      // that addCommand receives.
      ASSERT_EQ(c->setCmdValues(nullptr, src, x, false), 0x110000u) << r.name;
      std::uint64_t id = 0;
      EXPECT_EQ(x->addCommand(src, c, id), 0x140000u) << r.name << " " << x->getDiagnosis()->getDescription();
      EXPECT_NE(id, 0u) << r.name;
    }
  }
  EXPECT_EQ(kernel->motionSys.deleteAxis("X"), SYS_OK);
  // From 4 down to 2, as X returns its two and Y keeps its own. The wait is needed because the
  // axis is freed after deleteAxis has returned.
  EXPECT_TRUE(aliveBecomes(2)) << "the removed axis gave its instances back: " << g_alive.load();
  EXPECT_EQ(kernel->motionSys.deleteAxis("Y"), SYS_OK);
  EXPECT_TRUE(aliveBecomes(0)) << g_alive.load();
}

// NbOnly succeeds and Broken fails, which makes the whole axis fail. The test shows that an
// extension command that cannot be built stops the creation and does not merely go missing.
TEST_F(KernelObjects, AnAxisWhoseNonBufferedExtensionCommandFailsIsNotCreated) {
  cmd::IGenericCmdFactory* f = kernel->system.getGenericCmdFactory();
  registerExt(f, "NbOnly", cmd::IGenericCmdFactory::CmdRegNonBuffered);
  registerExt(f, "Broken", cmd::IGenericCmdFactory::CmdRegBufferedAndNonBuffered);
  EXPECT_NE(kernel->motionSys.createAxis("X"), SYS_OK);
  EXPECT_EQ(object("X"), nullptr);
  // Read without waiting: the instance must already be destroyed when createAxis returns, unlike
  // after a deleteAxis.
  EXPECT_EQ(g_alive.load(), 0) << "the instance allocated before the failure went back";
  // With the failing registration gone, the same name works and the one remaining command gives a
  // count of 1.
  ASSERT_EQ(f->unregisterCmd({ObjectType::Axis, "Broken"}), 0x110000u);
  EXPECT_EQ(kernel->motionSys.createAxis("X"), SYS_OK) << "the name is free again";
  EXPECT_EQ(g_alive.load(), 1);
}

// An axis another creation built (a test's, say) gets the extensions'
// non-buffered commands from the system all the same, and a request finds
// its instance.
// Another creation that passes the generic factory: the axis allocates the
// extensions' non-buffered commands itself while it is built.
TEST_F(KernelObjects, AnAxisOfAnotherCreationGivenTheGenericFactoryHoldsTheNonBufferedCommands) {
  cmd::IGenericCmdFactory* f = kernel->system.getGenericCmdFactory();
  registerExt(f, "NbOnly", cmd::IGenericCmdFactory::CmdRegNonBuffered);
  systest::useAxes(kernel->motionSys, [](ISystem* sys, const char* name, std::uint32_t) -> IObj* {
    // Nearly everything optional is null; the generic command factory is the one dependency handed
    // in, and from it the axis obtains the extension commands.
    auto* a = new ObjAxs(name, sys->getStateMachine(), nullptr, nullptr, sys->getGenericCmdFactory(), nullptr,
                         nullptr, nullptr, {});
    // This creation runs init itself, so it also has to delete the axis when init fails; the null
    // it then returns reads as not constructed.
    if (isMotionFailure(a->init({}, nullptr, nullptr, nullptr))) {
      delete a;
      return nullptr;
    }
    return a;
  });
  ASSERT_EQ(kernel->motionSys.createAxis("S"), SYS_OK);
  IObj* axis = object("S");
  ASSERT_NE(axis, nullptr);
  // Exactly one: the system must not allocate a second instance on top of the one the axis took
  // while it was built.
  EXPECT_EQ(g_alive.load(), 1) << "one instance for that creation's axis";
  EXPECT_EQ(f->allocateNonBuffCmd({ObjectType::Axis, "NbOnly"}, *axis->toIObjAxs()), nullptr)
      << "the axis holds it already";
  cmd::ICmd* c = nullptr;
  std::string error;
  ASSERT_FALSE(isMotionFailure(f->createCmd({ObjectType::Axis, "NbOnly"}, axis, false, c, error))) << error;
  dia::CmdSourceInfo src{dia::CmdSourceType::DATALAYER, 1, "test"};
  ASSERT_EQ(c->setCmdValues(nullptr, src, axis, false), 0x110000u);
  std::uint64_t id = 0;
  EXPECT_EQ(axis->addCommand(src, c, id), 0x140000u) << axis->getDiagnosis()->getDescription();
  EXPECT_EQ(kernel->motionSys.deleteAxis("S"), SYS_OK);
  EXPECT_TRUE(aliveBecomes(0)) << g_alive.load();
}

// The client's set-point in the axis's unit arrives in SI; a value that is
// no number, or no finite one, is refused and the last one stays.
TEST_F(KernelObjects, CyclicSetPointInSIAndNoNumberRefused) {
  ASSERT_EQ(kernel->motionSys.createAxis("X"), SYS_OK);
  ObjUnitConfig mm = object("X")->toIObjAxs()->getAxsCfg()->getUnitCfg()->getCfg();
  mm[0] = UNIT_MM;
  ASSERT_TRUE(object("X")->toIObjAxs()->getAxsCfg()->getUnitCfg()->setCfg(mm));
  data::IAxsData* d = object("X")->toIObjAxs()->getData();
  using SetPoint = MotionResult (*)(void*, const char*, double);
  auto viaData = reinterpret_cast<SetPoint>(t()->axs->setAxisCyclicSetPoint);
  auto viaSys = kernel->word<SetPoint>(52);
  ASSERT_NE(viaData, nullptr);
  ASSERT_NE(viaSys, nullptr);
  constexpr double inf = std::numeric_limits<double>::infinity();
  struct Row {
    const char* name;
    double value;
    MotionResult result;
    double stored;
  };
  // Runs the same rows through the data table and through the system word. The stored value is set
  // back to 0 first, so the second route cannot pass on what the first one left behind.
  for (auto [fn, h] : {std::pair{viaData, dh()}, std::pair{viaSys, kernel->handle()}}) {
    d->setExternalSetPoint(0.0);
    // The rows depend on their order, since stored is the value after each call. 12.5 mm gives
    // 0.0125, which must survive the NaN and both infinities; -3 mm gives -0.003, which must
    // survive the unknown and the null name. Negative set-points are valid.
    for (const Row& r : {Row{"X", 12.5, OK, 0.0125}, Row{"X", std::numeric_limits<double>::quiet_NaN(), 0xF010000C, 0.0125},
                         Row{"X", inf, 0xF010000C, 0.0125}, Row{"X", -inf, 0xF010000C, 0.0125},
                         Row{"X", -3.0, OK, -0.003}, Row{"Nobody", 1.0, 0xF0100004, -0.003},
                         Row{nullptr, 1.0, 0xF0100004, -0.003}}) {
      EXPECT_EQ(fn(h, r.name, r.value), r.result) << (r.name ? r.name : "null") << " " << r.value;
      EXPECT_NEAR(d->getExternalSetPoint(), r.stored, 1e-15) << r.value;
    }
  }
  EXPECT_EQ(viaData(nullptr, "X", 1.0), 0xF0100001u);
}

// The job library finds an object's look-ahead through the object it runs
// on; every kind the system creates answers with its own.
TEST_F(KernelObjects, JobsReachEachObjectsOwnLookAhead) {
  ASSERT_EQ(kernel->motionSys.createKinematic("Robot", {"J1", "J2"}), SYS_OK);
  std::vector<LookAhead*> seen;
  for (const char* name : {"J1", "J2", "Robot"}) {
    IObj* o = object(name);
    ASSERT_NE(o, nullptr) << name;
    // Compares the answer through the interface with that of the concrete object, so an interface
    // that returned some other non-null look-ahead would be noticed.
    auto* real = dynamic_cast<Obj*>(o);
    ASSERT_NE(real, nullptr) << name;
    ASSERT_NE(o->getLookAhead(), nullptr) << name;
    EXPECT_EQ(o->getLookAhead(), real->getLookAhead()) << name;
    EXPECT_EQ(o->getLookAhead()->getPrepCnt(), 0u) << name << ": nothing prepared yet";
    seen.push_back(o->getLookAhead());
  }
  // Shows that the look-ahead is not shared, neither between two axes nor between an axis and the
  // kinematics it belongs to.
  EXPECT_NE(seen[0], seen[1]);
  EXPECT_NE(seen[1], seen[2]);
}

// Extensions write their own functions into the words of the system table
// reserved for them, through the table they were given, and empty them again;
// the kernel's words stay its own and it calls through none of theirs.
TEST_F(KernelObjects, ExtensionsFillOnlyTheirSystemTableWords) {
  using Pipeline = MotionResult (*)(void*);
  // Captures nothing, and so converts to a plain function pointer that fits into a table word.
  Pipeline own = [](void*) -> MotionResult { return 0x100000; };
  void* fn = reinterpret_cast<void*>(own);
  void** words = kernel->motionSys.getMotionSysIf()->words;
  // A copy of all 161 words, taken before anything is written, for the comparison at the end.
  std::vector<void*> before(words, words + 161);
  for (std::uint32_t word : {54u, 49u, 50u, 51u, 48u}) {
    ASSERT_EQ(words[word], nullptr) << word << ": reserved, null until an extension writes it";
    MovWriteSlot(&words[word], fn);
    // Word 0 holds the kernel's handle, so an extension can call through the table without having
    // been given anything else.
    EXPECT_EQ(reinterpret_cast<Pipeline>(words[word])(words[0]), 0x100000u) << word;
    EXPECT_EQ(kernel->motionSys.triggerExecution(), SYS_OK) << "the kernel runs on beside the extension's word";
    // Emptied again within the loop; otherwise the comparison with the copy would fail, and the
    // words would no longer read as free.
    MovWriteSlot(&words[word], nullptr);
  }
  EXPECT_EQ(std::vector<void*>(words, words + 161), before) << "every word as the kernel wrote it";
  EXPECT_EQ(words[0], kernel->handle());
}

// An axis given another category keeps what was configured for it (units,
// limits, type); a mover is always linear.
TEST_F(KernelObjects, ACategoryChangeHandsTheConfigurationToTheNewAxis) {
  struct Case {
    const char* name;
    cfg::AxsCategory category;
    cfg::AxsType type;
    Unit pos;
    Unit vel;
    cfg::AxsType typeAfter;
  };
  const Case cases[] = {
      {"Enc", cfg::ENCODERAXS, cfg::AXS_TYPE_ROTATIONAL, UNIT_MDEG, UNIT_DEG_PER_S, cfg::AXS_TYPE_ROTATIONAL},
      {"Mover", cfg::MOVERAXS, cfg::AXS_TYPE_LINEAR, UNIT_UM, UNIT_MM_PER_S, cfg::AXS_TYPE_LINEAR},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(kernel->motionSys.createAxis(c.name), SYS_OK) << c.name;
    // Kept for comparing addresses later on. Once the category has changed, the system replaces
    // this object, so it must not be dereferenced after that.
    IObj* old = object(c.name);
    cfg::IAxsCfg* before = old->toIObjAxs()->getAxsCfg();
    ASSERT_TRUE(before->setAxisType(c.type));
    ObjUnitConfig units = before->getUnitCfg()->getCfg();
    units[0] = c.pos;
    units[1] = c.vel;
    ASSERT_TRUE(before->getUnitCfg()->setCfg(units));
    ASSERT_TRUE(before->setLimVelPos(2.5));
    // The settings are read back before the change. A setter that had no effect would then fail
    // here and not look like a value lost on the way to the new axis.
    ASSERT_EQ(before->getUnitCfg()->getUnit(UnitValueType::VELOCITY), c.vel) << c.name;
    ASSERT_DOUBLE_EQ(before->getLimVelPos(), 2.5) << c.name;

    ASSERT_EQ(kernel->motionSys.changeAxsCategory(c.name, c.category), SYS_OK) << c.name;
    IObj* now = object(c.name);
    // A change of category builds a new object under the same name, so pointers fetched earlier do
    // not follow the change and must be looked up again.
    ASSERT_NE(now, old) << c.name;
    ASSERT_NE(now->toIObjAxs(), nullptr);
    EXPECT_EQ(now->toIObjAxs()->getAxsCategory(), c.category) << c.name;
    const cfg::IAxsCfg* after = now->toIObjAxs()->getAxsCfg();
    EXPECT_EQ(after->getUnitCfg()->getUnit(UnitValueType::POSITION), c.pos) << c.name;
    EXPECT_EQ(after->getUnitCfg()->getUnit(UnitValueType::VELOCITY), c.vel) << c.name;
    EXPECT_DOUBLE_EQ(after->getLimVelPos(), 2.5) << c.name;
    EXPECT_EQ(after->getAxisType(), c.typeAfter) << c.name;
  }
}

namespace motion::core::obj_manager {
// The garbage queue as the garbage thread sees it.
struct ObjectManagerTestAccess {
  static std::size_t garbageCount(const ObjectManager& mgr) {
    // The garbage thread changes the queue at the same time, so the size is read under the queue's
    // own mutex.
    const std::lock_guard lock(mgr.m_garbageMutex);
    return mgr.m_garbage.size();
  }
};
}  // namespace motion::core::obj_manager

namespace {

// The providers every kernel axis registers under its address.
const char* const AXIS_PROVIDERS[] = {"/state/diag/exec-tick", "/state/err-level", "/state/opstate/plcopen",
                                      "/state/functions/coupling/gantry/state", "/state/values/belt-value"};

// Returns the addresses that cannot be opened and not just a yes or no, so a failing comparison
// prints which ones are gone. For an axis named Changed, one of them is
// motion/axs/Changed/state/err-level.
std::vector<std::string> missingProviders(data_mgr::IDataProviderMgr& providers, const std::string& name) {
  std::vector<std::string> missing;
  for (const char* suffix : AXIS_PROVIDERS) {
    const std::string address = "motion/axs/" + name + suffix;
    const void* handle = nullptr;
    if (providers.getReadHandle(address, handle) != data_mgr::DPM_OK) missing.push_back(address);
  }
  return missing;
}

// Waits up to ten seconds for the queue to run empty and answers false on a timeout or when the
// manager is of another class. The steady clock keeps the limit independent of changes to the
// system time.
bool garbageEmpty(ISystem& system) {
  auto* objects = dynamic_cast<obj_manager::ObjectManager*>(system.getObjectManager());
  if (objects == nullptr) return false;
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (obj_manager::ObjectManagerTestAccess::garbageCount(*objects) != 0) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

}  // namespace

// A name handed on to a new axis keeps the new axis' providers when the
// garbage frees the old one; a refused category change keeps the old axis'.
TEST_F(KernelObjects, AnAxisNameKeepsItsProvidersWhenTheOldAxisIsFreedOrTheChangeIsRefused) {
  data_mgr::IDataProviderMgr* providers = kernel->system.getDataProviderMgr();
  ASSERT_NE(providers, nullptr);
  struct Case {
    const char* name;
    // Does the change and checks its result. For the Refused case, true means that the change was
    // turned down with the expected codes.
    std::function<bool(const char*)> change;
    std::uint32_t category;  // of the axis afterwards
  };
  const Case cases[] = {
      {"Changed", [&](const char* n) { return kernel->motionSys.changeAxsCategory(n, cfg::ENCODERAXS) == SYS_OK; },
       cfg::ENCODERAXS},
      {"Made", [&](const char* n) {
         return kernel->motionSys.deleteAxis(n) == SYS_OK && kernel->motionSys.createAxis(n) == SYS_OK;
       }, cfg::DRIVEAXS},
      {"Refused", [&](const char* n) {
         // The refusal is recognised by its result and by the detailed code, so a failure for some
         // other reason would not pass as the intended one.
         return kernel->motionSys.changeAxsCategory(n, cfg::C2C) == 0xF0100011 &&
                kernel->system.getDiagnosis()->getDetailedDiagCode() == 0x0C560200u;
       }, cfg::DRIVEAXS},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(kernel->motionSys.createAxis(c.name), SYS_OK) << c.name;
    IObj* old = object(c.name);
    // The providers must be there beforehand, or finding them afterwards would prove little.
    ASSERT_TRUE(missingProviders(*providers, c.name).empty()) << c.name;
    ASSERT_TRUE(c.change(c.name)) << c.name;
    // The old axis has to be really freed before the providers are checked, because it is the
    // freeing that could take away addresses the new axis now uses under the same name.
    ASSERT_TRUE(garbageEmpty(kernel->system)) << c.name;
    IObj* now = object(c.name);
    ASSERT_NE(now, nullptr) << c.name;
    // The change and the delete with a new creation both put another object under the name; a
    // refused change must leave the very same one.
    EXPECT_EQ(now == old, std::string(c.name) == "Refused") << c.name;
    EXPECT_EQ(static_cast<std::uint32_t>(now->toIObjAxs()->getAxsCategory()), c.category) << c.name;
    EXPECT_EQ(missingProviders(*providers, c.name), std::vector<std::string>{}) << c.name;
    // The error level node reads the axis that holds the name now.
    now->setErrLevel(ErrLevel::LIGHT, false);
    const void* handle = nullptr;
    ASSERT_EQ(providers->getReadHandle(std::string("motion/axs/") + c.name + "/state/err-level", handle),
              data_mgr::DPM_OK);
    std::uint64_t level = 0;
    EXPECT_EQ(providers->readNRT(handle, level), data_mgr::DPM_OK) << c.name;
    // Compared with what the object itself holds and not with a fixed number, so the test states
    // where the value comes from and nothing about its coding.
    EXPECT_EQ(level, static_cast<std::uint64_t>(now->getErrLevel()->load())) << c.name;
  }
}

// An object that never joined the object manager takes its providers with
// it: nothing reads into a freed object.
TEST_F(KernelObjects, AnObjectWhoseCreationFailsLeavesNoProviders) {
  data_mgr::IDataProviderMgr* providers = kernel->system.getDataProviderMgr();
  ASSERT_NE(providers, nullptr);
  // The objects are built in full by the kernel's creator and refused afterwards, so there was
  // something registered under their names that has to be removed.
  auto creator = std::make_shared<FailingSetUp>();
  motion::core::testing::setObjCreator(kernel->motionSys, creator);
  EXPECT_EQ(kernel->motionSys.createAxis("J6"), SYS_ERR_STATE);
  EXPECT_EQ(kernel->motionSys.createKinematic("K6"), SYS_ERR_STATE);
  motion::core::testing::setObjCreator(kernel->motionSys, nullptr);
  // Checked at once, without waiting for the garbage: a refused object is not in the object
  // manager, so its providers have to be gone by the time the creation returns. The pattern covers
  // everything below the name.
  EXPECT_EQ(providers->browse("motion/axs/J6/.*"), std::vector<std::string>{});
  EXPECT_EQ(providers->browse("motion/kin/K6/.*"), std::vector<std::string>{});
}
