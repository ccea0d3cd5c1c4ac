// Kinematics positions and targets through the kernel's data and command
// tables in user units: axis values in the units of their axes, the others
// in the kinematics' units (mm, inch, degrees side by side), NaN markers,
// and a conversion that fails stops the command before anything is built.

#include <array>
#include "motion_data_access.h"
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "motion/commands/ext_dep_mgr.h"
#include "motion/core/bundle_if/motion_data.h"
#include "motion/core/system/motion_sys.h"
#include "motion/core/bundle_if/unit_helper_cmd.h"
#include "motion/core/cfg/i_axs_cfg.h"
#include "motion/core/cfg/i_kin_cfg.h"
#include "motion/core/cfg/obj_unit_cfg.h"
#include "motion/core/cfg/rt/rt_data.h"
#include "motion/core/cfg/rt/rt_data_mgr.h"
#include "motion/core/data_mgr/data_provider_mgr.h"
#include "motion/core/data/i_kin_data.h"
#include "motion/core/provider_new/i_provider_mgr.h"
#include "motion/jobs/ext_dep_mgr.h"
#include "motion_cmd_fixture.h"
#include "rt_memory_doubles.h"
#include "testing/fp_guard.h"

namespace {

using namespace motion::core;

constexpr MotionResult OK = 0x100000;
const double NaN = std::numeric_limits<double>::quiet_NaN();
const double Inf = std::numeric_limits<double>::infinity();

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
class ProviderEnv : public systest::TestEnv {
 public:
  using TestEnv::TestEnv;
  provider_new::IProviderMgr* getProviderMgr() override { return &providers; }
  AcceptingProviders providers;
};

// A kernel kinematics "Robot" on the kernel axes X (mm) and Y (inch); its
// own coordinates X in mm, Y in inch, Z in mm, the orientation in degrees
// and radians (angles are held in degrees).
class KinUnitsIf : public testing_support::FpCleanTest {
 protected:
  void fpSetUp() override {
    kernel = std::make_unique<systest::Kernel>();
    env = std::make_unique<ProviderEnv>(&kernel->motionSys);
    kernel->system.setMovKernelCmp(env.get());
    ASSERT_TRUE(kernel->initAndInstall());
    motion::jobs::ExtDepMgr::getInstance().setObjFactory(kernel->system.getObjFactory());
    motion::jobs::ExtDepMgr::getInstance().setObjectManager(kernel->system.getObjectManager());
    motion::commands::ExtDepMgr::getInstance().setObjectManager(kernel->system.getObjectManager());
    ASSERT_TRUE(kernel->boot());
    ASSERT_EQ(data.init(&kernel->system), OK);
    ASSERT_EQ(kernel->motionSys.createKinematic("Robot", {"X", "Y"}), SYS_OK)
        << kernel->system.getDiagnosis()->getDescription();
    motion::core::bundle_if::useCmdFactories(&factories);
    ASSERT_EQ(motionCmd.init(&kernel->system), bundle_if::CMD_OK);
    setAxisPosUnit("X", UNIT_MM);
    setAxisPosUnit("Y", UNIT_IN);
    auto units = kin()->getKinCfg()->getKinUnitCfg()->getKinCfg();
    units[0] = UNIT_MM;
    units[1] = UNIT_IN;
    units[2] = UNIT_MM;
    units[3] = UNIT_DEG;
    units[4] = UNIT_RAD;
    units[5] = UNIT_DEG;
    ASSERT_TRUE(kin()->getKinCfg()->getKinUnitCfg()->setKinCfg(units));
  }
  void fpTearDown() override {
    kernel.reset();
    motion::core::bundle_if::useCmdFactories(nullptr);
    motion::jobs::ExtDepMgr::getInstance().setObjFactory(nullptr);
    motion::jobs::ExtDepMgr::getInstance().setObjectManager(nullptr);
    motion::commands::ExtDepMgr::getInstance().setObjectManager(nullptr);
  }
  void setAxisPosUnit(const char* name, Unit unit) {
    cfg::IAxsCfg* c = object(name)->toIObjAxs()->getAxsCfg();
    ObjUnitConfig u = c->getUnitCfg()->getCfg();
    u[0] = unit;
    ASSERT_TRUE(c->getUnitCfg()->setCfg(u));
  }
  IObj* object(const char* name) { return kernel->motionSys.getMotionObject(name); }
  IObjKin* kin() { return object("Robot")->toIObjKin(); }
  MotionDataIfT* t() { return motion::core::test_access::motionDataIf(data); }
  void* dh() { return t()->handle; }

  std::unique_ptr<systest::Kernel> kernel;
  std::unique_ptr<ProviderEnv> env;
  motion::core::MotionSys data;
  cmdtest::RecFactories factories;
  bundle_if::MotionCmd motionCmd;
  dia::CmdSourceInfo src{dia::CmdSourceType::DATALAYER, 7, "test"};
};

using Values = std::array<double, 16>;

Values values(std::initializer_list<double> first) {
  Values v{};
  std::size_t i = 0;
  for (double x : first) v[i++] = x;
  return v;
}

void expectValues(const Values& got, const Values& expected, const std::string& what) {
  for (std::size_t i = 0; i < 16; ++i) {
    if (std::isnan(expected[i])) {
      EXPECT_TRUE(std::isnan(got[i])) << what << " index " << i;
    } else if (!std::isfinite(expected[i])) {
      EXPECT_EQ(got[i], expected[i]) << what << " index " << i;
    } else {
      EXPECT_NEAR(got[i], expected[i], 1e-9 * std::max(1.0, std::fabs(expected[i]))) << what << " index " << i;
    }
  }
}

// Every entry that reads or takes kinematics positions, with the SI values
// and the user values that belong together.
TEST_F(KinUnitsIf, EntriesReadAndTakePositionsInTheUnitsOfAxesAndKinematics) {
  using IpoPos = MotionResult (*)(void*, const char*, double*, std::int32_t);
  using IpoValues = MotionResult (*)(void*, const char*, double*, double*, double*, double*);
  auto ipoPos = reinterpret_cast<IpoPos>(t()->kin->getKinIpoPos);
  auto ipoValues = reinterpret_cast<IpoValues>(t()->kin->getKinematicIpoValues);
  enum Entry { IPO_POS_ACS, IPO_POS_MCS, IPO_VALUES, TARGET_ACS, TARGET_MCS };
  struct Row {
    const char* what;
    Entry entry;
    Values si;
    Values user;
  };
  const Row rows[] = {
      {"ACS: X in mm, Y in inch", IPO_POS_ACS, values({0.5, 0.0254 * 3}), values({500.0, 3.0})},
      {"ACS: NaN reads 0", IPO_POS_ACS, values({NaN, 0.0254, NaN}), values({0.0, 1.0, 0.0})},
      {"ACS: infinite stays infinite", IPO_POS_ACS, values({-Inf, 0.0254}), values({-Inf, 1.0})},
      {"MCS: mm, inch, mm, degrees and radians", IPO_POS_MCS, values({0.1, 0.0254 * 2, -0.003, 90.0, -45.0, 30.0}),
       values({100.0, 2.0, -3.0, 90.0, -M_PI / 4, 30.0})},
      {"MCS: NaN reads 0", IPO_POS_MCS, values({0.1, NaN, 0.0, NaN, 180.0}), values({100.0, 0.0, 0.0, 0.0, M_PI})},
      {"ipo values: axes in their units", IPO_VALUES, values({0.25, 0.0254 * 10}), values({250.0, 10.0})},
      {"ipo values: NaN stays", IPO_VALUES, values({NaN, 0.0254, NaN}), values({NaN, 1.0, NaN})},
      {"ACS target: axes in their units", TARGET_ACS, values({0.5, 0.0254 * 2}), values({500.0, 2.0})},
      {"ACS target: a NaN marker stays", TARGET_ACS, values({0.5, NaN}), values({500.0, NaN})},
      {"MCS target: mixed units", TARGET_MCS, values({0.01, 0.0254 * 4, 0.002, 180.0, -90.0, 45.0}),
       values({10.0, 4.0, 2.0, 180.0, -M_PI / 2, 45.0})},
      {"MCS target: a NaN marker stays", TARGET_MCS, values({NaN, 0.0254, 0.0, 0.0, NaN}),
       values({NaN, 1.0, 0.0, 0.0, NaN})},
  };
  for (const Row& r : rows) {
    Values out;
    out.fill(-7.0);
    switch (r.entry) {
      case IPO_POS_ACS:
        kin()->getData()->setIpoPos(r.si.data());
        ASSERT_EQ(ipoPos(dh(), "Robot", out.data(), 4), OK) << r.what;
        break;
      case IPO_POS_MCS:
        kin()->getData()->setIpoMcsPos(r.si.data());
        ASSERT_EQ(ipoPos(dh(), "Robot", out.data(), 3), OK) << r.what;
        break;
      case IPO_VALUES: {
        kin()->getData()->setIpoPos(r.si.data());
        double v = 0.0, a = 0.0, j = 0.0;
        ASSERT_EQ(ipoValues(dh(), "Robot", out.data(), &v, &a, &j), OK) << r.what;
        break;
      }
      case TARGET_ACS:
      case TARGET_MCS:
        out = r.user;
        ASSERT_TRUE(bundle_if::convertKinPosToSI(object("Robot"), r.entry == TARGET_ACS, out.data(),
                                                 object("Robot")->getDiagnosis(), 0x090F2019, src,
                                                 kernel->system.getObjectManager()))
            << r.what;
        expectValues(out, r.si, r.what);
        continue;
    }
    expectValues(out, r.user, r.what);
  }
}

// An axis of the kinematics that is gone: the unit helper passes it over and
// its index takes the kinematics' own unit of that coordinate, so the axis
// reads still answer.
TEST_F(KinUnitsIf, AnAxisThatIsGoneIsReadInTheKinematicsUnitOfItsCoordinate) {
  ASSERT_EQ(kernel->motionSys.deleteAxis("Y"), SYS_OK);
  auto units = kin()->getKinCfg()->getKinUnitCfg()->getKinCfg();
  units[1] = UNIT_MM;  // unlike the inch of the axis that is gone
  ASSERT_TRUE(kin()->getKinCfg()->getKinUnitCfg()->setKinCfg(units));
  using IpoPos = MotionResult (*)(void*, const char*, double*, std::int32_t);
  using IpoValues = MotionResult (*)(void*, const char*, double*, double*, double*, double*);
  auto ipoPos = reinterpret_cast<IpoPos>(t()->kin->getKinIpoPos);
  auto ipoValues = reinterpret_cast<IpoValues>(t()->kin->getKinematicIpoValues);
  kin()->getData()->setIpoPos(values({0.5, 0.0254, NaN}).data());
  Values out;
  out.fill(-7.0);
  ASSERT_EQ(ipoPos(dh(), "Robot", out.data(), 4), OK);
  expectValues(out, values({500.0, 25.4, 0.0}), "ACS with an axis gone");
  out.fill(-7.0);
  double v = 0.0, a = 0.0, j = 0.0;
  ASSERT_EQ(ipoValues(dh(), "Robot", out.data(), &v, &a, &j), OK);
  expectValues(out, values({500.0, 25.4, NaN}), "ipo values with an axis gone");
  out.fill(-7.0);
  kin()->getData()->setIpoMcsPos(values({0.5, NaN}).data());
  EXPECT_EQ(ipoPos(dh(), "Robot", out.data(), 3), OK) << "the kinematics' own units need no axis";
  EXPECT_NEAR(out[0], 500.0, 1e-9);
  EXPECT_EQ(out[1], 0.0);
}

// A target that cannot be converted: the call fails with the interface's
// result and the kinematics' diagnosis, and no command is asked for.
TEST_F(KinUnitsIf, AFailedConversionStopsTheCommandBeforeItIsBuilt) {
  ASSERT_EQ(kernel->motionSys.requestMotionState("Booting"), SYS_OK);
  ASSERT_TRUE(kernel->waitState("Running"));
  MotionCmdIfT* table = motionCmd.getMotionCmdIf();
  const MovDynamicLimits lim{1.0, 2.0, 2.0, 0.0, 0.0, 0.0, 0.0};
  double targets[16] = {};
  targets[0] = 100.0;
  targets[1] = 2.0;
  std::uint64_t id = 0xABCDEF;
  const std::size_t before = factories.created.size();
  const MotionResult passing = table->kinMoveCmd(table->handle, &src, "Robot", 2, targets, 4, &lim, 1, &id);
  EXPECT_NE(passing, 0xF010000Cu) << "converted targets reach the command factory";
  EXPECT_EQ(factories.created.size(), before + 1);

  // Both axes on the first coordinate, one in mm, one in inch.
  ASSERT_TRUE(kin()->getKinCfg()->setKinAxsMeaning("Y", 0));
  object("Robot")->setErrLevel(ErrLevel::UNDEFINED, true);
  const std::size_t asked = factories.created.size();
  id = 0xABCDEF;
  EXPECT_EQ(table->kinMoveCmd(table->handle, &src, "Robot", 2, targets, 4, &lim, 1, &id), 0xF010000Cu);
  EXPECT_EQ(id, 0xABCDEFu);
  EXPECT_EQ(factories.created.size(), asked) << "no command is built";
  dia::IDia* d = object("Robot")->getDiagnosis();
  EXPECT_EQ(d->getMainDiagCode(), 0x090F2019u);
  EXPECT_EQ(d->getDetailedDiagCode(), 0x0C570164u);
  EXPECT_EQ(d->getDescription(),
            "Invalid kinematics axes configuration at index 0. Axis X position unit 'mm' is not equal to axis Y "
            "position unit 'in'");
  EXPECT_EQ(object("Robot")->getErrLevel()->load(), ErrLevel::LIGHT);

  // The data reads of the axis values fail the same way; the Cartesian ones do not.
  using IpoPos = MotionResult (*)(void*, const char*, double*, std::int32_t);
  auto ipoPos = reinterpret_cast<IpoPos>(t()->kin->getKinIpoPos);
  Values out;
  EXPECT_EQ(ipoPos(dh(), "Robot", out.data(), 4), 0xF0100001u);
  EXPECT_EQ(ipoPos(dh(), "Robot", out.data(), 3), OK);
}

// A jog takes its increment in the kinematics' position unit and its
// directions like a target, each coordinate in its own unit; a direction
// that cannot be converted stops the jog before a command is built.
TEST_F(KinUnitsIf, AJogTakesIncrementAndDirectionsInTheUnitsOfTheKinematics) {
  ASSERT_EQ(kernel->motionSys.requestMotionState("Booting"), SYS_OK);
  ASSERT_TRUE(kernel->waitState("Running"));
  ObjUnitConfig u = kin()->getKinCfg()->getUnitCfg()->getCfg();
  u[0] = UNIT_MM;
  ASSERT_TRUE(kin()->getKinCfg()->getUnitCfg()->setCfg(u));
  factories.recordKin = true;
  MotionCmdIfT* table = motionCmd.getMotionCmdIf();
  const MovDynamicLimits lim{1.0, 2.0, 2.0, 0.0, 0.0, 0.0, 0.0};
  double dirs[16] = {};
  dirs[0] = 100.0;
  dirs[1] = 2.0;
  std::uint64_t id = 0xABCDEF;
  EXPECT_EQ(table->kinJogCmd(table->handle, &src, "Robot", 9, dirs, 3, 5.0, &lim, &id), 0xF0100001u)
      << "the recording command refuses what it was given";
  EXPECT_NEAR(factories.kinJog.jogIncr, 0.005, 1e-12);
  EXPECT_NEAR(factories.kinJog.jogDir[0], 0.1, 1e-12);
  EXPECT_NEAR(factories.kinJog.jogDir[1], 0.0254 * 2, 1e-12);
  EXPECT_EQ(factories.kinJog.cos, cmd::kin::CmdTargetCOS::MCS);

  // Both axes on the first coordinate, one in mm, one in inch.
  ASSERT_TRUE(kin()->getKinCfg()->setKinAxsMeaning("Y", 0));
  object("Robot")->setErrLevel(ErrLevel::UNDEFINED, true);
  const std::size_t asked = factories.created.size();
  EXPECT_EQ(table->kinJogCmd(table->handle, &src, "Robot", 9, dirs, 4, 5.0, &lim, &id), 0xF010000Cu);
  EXPECT_EQ(id, 0xABCDEFu);
  EXPECT_EQ(factories.created.size(), asked) << "no command is built";
  dia::IDia* d = object("Robot")->getDiagnosis();
  EXPECT_EQ(d->getMainDiagCode(), 0x090F2013u);
  EXPECT_EQ(d->getDetailedDiagCode(), 0x0C570164u);
  EXPECT_EQ(object("Robot")->getErrLevel()->load(), ErrLevel::LIGHT);
}

// The real-time position arrays of a kinematics are published in the units
// of its axes, each value in its own (X in mm, Y in inch).
TEST_F(KinUnitsIf, RealTimePositionArraysArePublishedInTheUnitsOfTheAxes) {
  rtdouble::FactoryDouble memory;
  data_mgr::DataProviderMgr providers;
  cfg::rt::RTDataMgr mgr;
  ASSERT_TRUE(mgr.init(&memory, kernel->system.getObjectManager(), &providers));
  cfg::rt::RTData<IObj> record;
  ASSERT_TRUE(record.init(object("Robot"), &mgr));
  ASSERT_TRUE(record.setRTData({"state/values/ipo/pos", "state/values/ipo/vel"}));
  const Values si = values({0.5, 0.0254 * 3});
  kin()->getData()->setIpoPos(si.data());
  ASSERT_TRUE(record.copy());
  ASSERT_GE(memory.memory->bytes.size(), 136u);
  Values published;
  std::memcpy(published.data(), memory.memory->bytes.data(), sizeof(published));
  EXPECT_NEAR(published[0], 500.0, 1e-9);
  EXPECT_NEAR(published[1], 3.0, 1e-9);
  EXPECT_EQ(published[2], 0.0);
  record.clearRTData();
}

// No values to convert: the kinematics' diagnosis says so and nothing is
// read through the missing array.
TEST_F(KinUnitsIf, NoPositionToConvertIsRefusedWithTheKinematicsDiagnosis) {
  dia::IDia* d = object("Robot")->getDiagnosis();
  EXPECT_FALSE(bundle_if::convertKinPosToSI(object("Robot"), false, nullptr, d, 0x090F2019, src));
  EXPECT_EQ(d->getMainDiagCode(), 0x090F2019u);
  EXPECT_EQ(d->getDetailedDiagCode(), 0x0C570164u);
  EXPECT_EQ(d->getDescription(), "No kinematics position or configuration given");
}

}  // namespace
