/*
 * Checks the conversion of single values, dynamic limits, 16-coordinate positions and poses
 * between configured units and SI, and the diagnoses that refused conversions leave. The first
 * tests call the command helper with a bare unit table; the later ones go through a kinematics
 * configuration whose axes are looked up by name in an object manager and may replace the unit of
 * their coordinate. Several position tests compute the expected result with a plain loop over the
 * coordinates and compare it bit for bit with the library. Output arrays are filled with a
 * recognisable number beforehand, so that the tests see where a refused conversion stopped
 * writing. The last tests reach the same helpers through the object factory and through the scaled
 * pose reader.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cfloat>

#include <cfenv>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <type_traits>
#include <vector>

#include "axis_fixture.h"
#include "frame_double.h"
#include "kin_fixture.h"
#include "motion/commands/ext_dep_mgr.h"
#include "motion/core/cfg/kin_cfg.h"
#include "motion/core/cfg/obj_unit_cfg.h"
#include "motion/core/cmd/cmd_factories.h"
#include "motion/core/cmd/kin/kin_cmd_move.h"
#include "motion/core/cmd/kin_basic_unit_scaled_helper.h"
#include "motion/core/dia/dia.h"
#include "motion/core/obj_factory.h"
#include "motion/core/unit_helper_cmd.h"
#include "motion/core/unit_helper_obj.h"
#include "testing/fp_guard.h"

using namespace motion::core;

namespace {

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
constexpr double Inf = std::numeric_limits<double>::infinity();
// Main code that the tests pass in as the caller's. A refusal has to report it unchanged beside
// its own detailed code.
constexpr std::uint32_t MAIN = 0x090F2001;

// A diagnosis that counts what it sends.
class CountingDia : public dia::Dia {
 public:
  CountingDia() { init("kin1", ObjectType::Kinematics); }
  // Counts the call and then lets the base handle it, so that a test can tell one sending from two
  // while the codes and the text remain readable.
  MotionResult sendDiagnosis(const char* file, const char* function, std::uint32_t line) override {
    ++sent;
    return Dia::sendDiagnosis(file, function, line);
  }
  int sent = 0;
};

// The type, the number 7 and the name are read back from the diagnosis in SingleRefused, so a
// change here has to be made there too.
dia::CmdSourceInfo plcSource() { return {dia::CmdSourceType::PLC, 7, "task1"}; }

// Default table for a linear object. Tests overwrite single slots, indexed by value type: 1 is
// velocity, 2 acceleration and 3 jerk.
ObjUnitConfig linearUnits() {
  ObjUnitConfig u{};
  UnitHelper::initObjUnitConfig(UNIT_OBJ_LINEAR, u);
  return u;
}

// A kinematics configuration whose unit table the test may damage and whose
// axis meanings it may override.
class DamagedKinUnits : public cfg::KinUnitCfg {
 public:
  using KinUnitCfg::KinUnitCfg;
  // With damaged set, the forced table is handed out as it is, past the checks of the setters.
  // That allows unit numbers a setter might refuse, and it is also used to put 16 chosen valid
  // units in place at once.
  KinUnitConfig getKinCfg() const override { return damaged ? forced : KinUnitCfg::getKinCfg(); }
  bool damaged = false;
  KinUnitConfig forced{};
};

class TestKinCfg : public cfg::KinCfg {
 public:
  // Starts from the default units: linear for the configuration itself and rotational for its
  // orientation part. Without axes the tests then find mm at coordinates 0 and 1 and degrees at 4
  // and 5.
  TestKinCfg(dia::IDia* dia, state::IStateMachine* stm) : KinCfg(dia, stm), units(dia) {
    KinUnitConfig u{};
    UnitHelper::initKinUnitConfig(u);
    EXPECT_TRUE(units.setKinCfg(u));
    units.init(UNIT_OBJ_LINEAR);
    units.getKinOriCfg()->init(UNIT_OBJ_ROTATIONAL);
  }
  // Answers null while withoutUnits is set. The units object itself stays alive, so a test can
  // switch the configuration off and on again without losing its contents.
  cfg::KinUnitCfg* getKinUnitCfg() override { return withoutUnits ? nullptr : &units; }
  const cfg::KinUnitCfg* getKinUnitCfg() const override { return withoutUnits ? nullptr : &units; }
  DamagedKinUnits units;
  bool withoutUnits = false;
};

// A kinematics configuration with axes in an object manager, each axis with
// its own position unit.
class UnitsFixture : public testing_support::FpCleanTest {
 protected:
  // The command conversions take no object manager as argument, so the fixture's manager is set in
  // the shared instance before each test.
  void fpSetUp() override { motion::commands::ExtDepMgr::getInstance().setObjectManager(&objects); }
  // The shared instance outlives the fixture, so the pointer is taken back before objects is
  // destroyed.
  void fpTearDown() override { motion::commands::ExtDepMgr::getInstance().setObjectManager(nullptr); }
  // Makes an axis known in three places: the configuration holds its name and coordinate, the
  // manager finds it by name, and axes owns it. The manager's raw pointer and the returned
  // reference stay valid when axes grows, because the vector moves the owning pointers and not the
  // axes themselves.
  cmdtest::AxisDouble& addAxis(const std::string& name, cfg::KinAxsMeaning meaning, Unit posUnit) {
    auto axis = std::make_unique<cmdtest::AxisDouble>();
    // The object type follows from the unit: UNIT_DEG makes a rotational axis and any other unit a
    // linear one. An axis meant for radians therefore has to be added with UNIT_DEG and changed
    // afterwards.
    axis->m_cfg.getUnitCfg()->init(posUnit == UNIT_DEG ? UNIT_OBJ_ROTATIONAL : UNIT_OBJ_LINEAR);
    EXPECT_TRUE(axis->m_cfg.getUnitCfg()->setUnit(UnitValueType::POSITION, posUnit));
    EXPECT_TRUE(cfg.addKinAxs(name, meaning, 0));
    objects.objects[name] = axis.get();
    axes.push_back(std::move(axis));
    return *axes.back();
  }

  // dia and stm are declared before cfg because cfg is built from their addresses. Members are
  // destroyed in reverse order, so both also outlive it.
  CountingDia dia;
  cmdtest::GlobalStm stm;
  TestKinCfg cfg{&dia, &stm};
  cmdtest::ObjectManagerDouble objects;
  std::vector<std::unique_ptr<cmdtest::AxisDouble>> axes;
};

// ---------------------------------------------------------------- single values

struct SingleCase {
  // Becomes the suffix of the test's name, so it has to be unique within the suite and made of
  // letters, digits and underscores.
  const char* name;
  UnitObjType objType;
  UnitValueType valueType;
  Unit unit;
  double value;
  double si;
};

class SingleToSI : public testing_support::FpCleanTestWithParam<SingleCase> {};

TEST_P(SingleToSI, ConvertsAndComesBack) {
  const SingleCase& c = GetParam();
  ObjUnitConfig units = linearUnits();
  // The value type is the index into the table, so just the slot under test changes and the others
  // keep their linear defaults.
  units[static_cast<std::uint32_t>(c.valueType)] = c.unit;
  CountingDia dia;
  double v = c.value;
  ASSERT_TRUE(UnitHelperCmd::convertSingleToSI(v, units, c.objType, c.valueType, &dia, MAIN, plcSource()));
  // The tolerance is absolute up to 1 and relative above it: 0.25 may be off by 1e-12, the 360 of
  // the rpm row by 3.6e-10.
  EXPECT_NEAR(v, c.si, 1e-12 * std::max(1.0, std::fabs(c.si)));
  EXPECT_EQ(dia.sent, 0);
  EXPECT_EQ(dia.getMainDiagCode(), 0u);
  double back = 0.0;
  // The way back uses the base helper with the unit named directly, so an error made in the same
  // way by both directions of one function would not cancel out unnoticed in the check of the SI
  // value above.
  ASSERT_TRUE(UnitHelper::convertFromSI(c.objType, c.valueType, v, c.unit, back));
  EXPECT_NEAR(back, c.value, 1e-9 * std::max(1.0, std::fabs(c.value)));
}

// Degrees serve as the SI unit of angles, hence -90 stays -90 and 60 rpm becomes 360 degrees per
// second. With UNIT_OBJ_ANY a linear velocity is accepted: 5 mm/s gives 0.005. Time does not
// depend on the object type, so 1500 us gives 0.0015 s for a linear object.
INSTANTIATE_TEST_SUITE_P(
    Units, SingleToSI,
    ::testing::Values(SingleCase{"mm", UNIT_OBJ_LINEAR, UnitValueType::POSITION, UNIT_MM, 250.0, 0.25},
                      SingleCase{"inch", UNIT_OBJ_LINEAR, UnitValueType::POSITION, UNIT_IN, 10.0, 0.254},
                      SingleCase{"deg", UNIT_OBJ_ROTATIONAL, UnitValueType::POSITION, UNIT_DEG, -90.0, -90.0},
                      SingleCase{"rpm", UNIT_OBJ_ROTATIONAL, UnitValueType::VELOCITY, UNIT_RPM, 60.0, 360.0},
                      SingleCase{"mm_s_any", UNIT_OBJ_ANY, UnitValueType::VELOCITY, UNIT_MM_PER_S, 5.0, 0.005},
                      SingleCase{"s", UNIT_OBJ_ANY, UnitValueType::TIME, UNIT_S, 2.5, 2.5},
                      SingleCase{"us", UNIT_OBJ_LINEAR, UnitValueType::TIME, UNIT_US, 1500.0, 0.0015}),
    [](const ::testing::TestParamInfo<SingleCase>& i) { return std::string(i.param.name); });

struct BadSingleCase {
  const char* name;
  UnitObjType objType;
  UnitValueType valueType;
  Unit unit;
  double value;
  // Detailed code and full text expected in the diagnosis. The text is compared exactly, so any
  // change of wording in the library shows up here.
  std::uint32_t detailed;
  const char* text;
};

// A NaN jog increment of a kinematics is stopped only by the conversion: the
// jog command takes its record as given, and the cycle compares the distance
// travelled with the increment, a comparison with NaN that raises the
// invalid flag.
TEST(SingleNaN, AJogIncrementOfNaNIsStoppedOnlyByTheConversion) {
  double incr = NaN;
  CountingDia dia;
  EXPECT_FALSE(UnitHelperCmd::convertSingleToSI(incr, linearUnits(), UNIT_OBJ_LINEAR, UnitValueType::POSITION, &dia,
                                                MAIN, plcSource()));
  EXPECT_EQ(dia.sent, 1);

  cmd::kin::KinCmdJog jog(cmd::kin::KinCmdType::JOG_REL);
  cmd::kin::KinCmdJogDataT record;
  record.jogIncr = NaN;
  cmd::kin::KinCmdJogDatum datum(record);
  // The command accepts the record with the NaN inside, which shows that the conversion above was
  // the place where it had to be stopped.
  EXPECT_EQ(jog.setCmdValues(&datum, plcSource(), nullptr, true), cmd::STS_OK);

  // Cleared first, so that a flag found below was raised by this one comparison.
  std::feclearexcept(FE_ALL_EXCEPT);
  // Volatile makes both values be read at run time. A comparison settled while compiling would
  // raise no flag.
  volatile double travelled = 0.5;
  volatile double increment = record.jogIncr;
  const bool early = travelled < increment - 1e-9;
  EXPECT_FALSE(early);
  EXPECT_NE(std::fetestexcept(FE_INVALID), 0);
  // The flag was raised on purpose and is cleared again, so that it does not stay set for whatever
  // runs next in this thread.
  std::feclearexcept(FE_ALL_EXCEPT);
}

class SingleRefused : public testing_support::FpCleanTestWithParam<BadSingleCase> {};

// The value is left as it was, the diagnosis carries the caller's main code
// and source and is sent once.
TEST_P(SingleRefused, LeavesValueAndSendsDiagnosis) {
  const BadSingleCase& c = GetParam();
  ObjUnitConfig units = linearUnits();
  const auto index = static_cast<std::uint32_t>(c.valueType);
  // Value type 9 has no slot, and writing there would run past the table. In that row the table
  // keeps its defaults and the row's unit is not used.
  if (index < UNIT_VALUE_TYPE_COUNT) units[index] = c.unit;
  CountingDia dia;
  double v = c.value;
  EXPECT_FALSE(UnitHelperCmd::convertSingleToSI(v, units, c.objType, c.valueType, &dia, MAIN, plcSource()));
  // NaN is unequal to itself, so the row with NaN needs a check of its own to show that the value
  // was left alone.
  if (std::isnan(c.value)) {
    EXPECT_TRUE(std::isnan(v));
  } else {
    EXPECT_EQ(v, c.value);
  }
  EXPECT_EQ(dia.sent, 1);
  std::uint32_t mainCode = 0, detailed = 0;
  std::string name, uri, text;
  dia::CmdSourceInfoInternal source;
  dia.getDiagInfo(mainCode, detailed, name, uri, source, text);
  EXPECT_EQ(mainCode, MAIN);
  EXPECT_EQ(detailed, c.detailed);
  EXPECT_EQ(text, c.text);
  EXPECT_EQ(source.type, dia::CmdSourceType::PLC);
  EXPECT_STREQ(source.name, "task1");
  EXPECT_EQ(source.number, 7u);
}

// Two detailed codes are told apart. 0x0C570160 stands for a unit or value type that the table
// does not know, such as unit 200 or value type 9. 0x0C570164 stands for a known unit of the wrong
// kind, such as rpm for a linear velocity, and also for a value of NaN.
INSTANTIATE_TEST_SUITE_P(
    Units, SingleRefused,
    ::testing::Values(
        BadSingleCase{"rotational_unit_for_linear", UNIT_OBJ_LINEAR, UnitValueType::VELOCITY, UNIT_RPM, 1.0,
                      0x0C570164, "invalid unit revolutions per minute (rpm) configured (required linear velocity)"},
        BadSingleCase{"time_unit_for_velocity", UNIT_OBJ_ANY, UnitValueType::VELOCITY, UNIT_S, 1.0, 0x0C570164,
                      "invalid unit second (s) configured (required linear+rotational velocity)"},
        BadSingleCase{"object_type_3", static_cast<UnitObjType>(3), UnitValueType::POSITION, UNIT_MM, 1.0,
                      0x0C570164, "invalid unit millimeter (mm) configured (required invalid position+length)"},
        BadSingleCase{"outside_table", UNIT_OBJ_LINEAR, UnitValueType::VELOCITY, static_cast<Unit>(200), 1.0,
                      0x0C570160, "unsupported unit 200 for velocity configured (configuration damaged)"},
        BadSingleCase{"gap_in_table", UNIT_OBJ_LINEAR, UnitValueType::POSITION, static_cast<Unit>(5), 1.0,
                      0x0C570160, "unsupported unit 5 for position+length configured (configuration damaged)"},
        BadSingleCase{"value_type_9", UNIT_OBJ_LINEAR, static_cast<UnitValueType>(9), UNIT_MM, 1.0, 0x0C570160,
                      "unsupported unit 193 for invalid configured (configuration damaged)"},
        BadSingleCase{"nan", UNIT_OBJ_LINEAR, UnitValueType::POSITION, UNIT_MM, NaN, 0x0C570164,
                      "invalid value nan for position+length given"}),
    [](const ::testing::TestParamInfo<BadSingleCase>& i) { return std::string(i.param.name); });

// An infinite value stays infinite, and one beyond the range of doubles in
// SI becomes infinite, as the multiplication gives it, without raising the
// overflow flag; nothing is reported.
class SingleToInfinity : public testing_support::FpCleanTest {};

TEST_F(SingleToInfinity, InfiniteAndOverflowingValuesGiveInfinity) {
  // 1e307 km would be 1e310 m, while the largest double is about 1.8e308, so the expected result
  // is infinity with the sign of the input.
  struct Case {
    const char* what;
    UnitValueType valueType;
    Unit unit;
    double value;
    double si;
  } cases[] = {
      {"infinite", UnitValueType::VELOCITY, UNIT_MM_PER_S, -Inf, -Inf},
      {"overflows in SI", UnitValueType::POSITION, UNIT_KM, 1e307, Inf},
      {"overflows in SI, negative", UnitValueType::POSITION, UNIT_KM, -1e307, -Inf},
  };
  for (const Case& c : cases) {
    ObjUnitConfig units = linearUnits();
    units[static_cast<std::uint32_t>(c.valueType)] = c.unit;
    CountingDia dia;
    double v = c.value;
    EXPECT_TRUE(UnitHelperCmd::convertSingleToSI(v, units, UNIT_OBJ_LINEAR, c.valueType, &dia, MAIN, plcSource()))
        << c.what;
    // Exact comparison works here because an infinity equals itself. The sign is checked with it.
    EXPECT_EQ(v, c.si) << c.what;
    EXPECT_EQ(dia.sent, 0) << c.what;
  }
}

// ---------------------------------------------------------------- limits

class LimitsToSI : public testing_support::FpCleanTest {};

// The seven values share three slots of the table: the velocity uses slot 1, acceleration and
// deceleration slot 2, and the four jerks slot 3. With millimetre units each value is divided by
// 1000, so 100 becomes 0.1 and the last jerk of 40000 becomes 40.
TEST_F(LimitsToSI, ConvertsAllSevenInTheirValueTypes) {
  ObjUnitConfig units = linearUnits();
  units[1] = UNIT_MM_PER_S;
  units[2] = UNIT_MM_PER_S2;
  units[3] = UNIT_MM_PER_S3;
  cmd::DynamicLimitsT lim{100, 1000, 2000, 10000, 20000, 30000, 40000};
  CountingDia dia;
  ASSERT_TRUE(UnitHelperCmd::convertLimToSI(lim, units, UNIT_OBJ_LINEAR, &dia, MAIN, plcSource()));
  EXPECT_DOUBLE_EQ(lim.vel, 0.1);
  EXPECT_DOUBLE_EQ(lim.acc, 1.0);
  EXPECT_DOUBLE_EQ(lim.dec, 2.0);
  EXPECT_DOUBLE_EQ(lim.jerkAcc, 10.0);
  EXPECT_DOUBLE_EQ(lim.jerkDec2, 40.0);
  // The brake limits have no velocity: the deceleration uses slot 2 and both jerks slot 3, so 500
  // becomes 0.5 and 700 becomes 0.7.
  cmd::DynamicBreakLimitsT brake{500, 600, 700};
  ASSERT_TRUE(UnitHelperCmd::convertLimToSI(brake, units, UNIT_OBJ_LINEAR, &dia, MAIN, plcSource()));
  EXPECT_DOUBLE_EQ(brake.dec, 0.5);
  EXPECT_DOUBLE_EQ(brake.jerkDec2, 0.7);
  EXPECT_EQ(dia.sent, 0);
}

// A jerk unit of another value type stops at the first jerk: the three
// values before it stay converted, the jerks stay as they were.
TEST_F(LimitsToSI, WrongJerkUnitStopsAtTheFirstJerk) {
  ObjUnitConfig units = linearUnits();
  units[1] = UNIT_MM_PER_S;
  units[2] = UNIT_MM_PER_S2;
  units[3] = UNIT_MM_PER_S2;  // an acceleration unit where a jerk belongs
  cmd::DynamicLimitsT lim{100, 1000, 2000, 10000, 20000, 30000, 40000};
  CountingDia dia;
  EXPECT_FALSE(UnitHelperCmd::convertLimToSI(lim, units, UNIT_OBJ_LINEAR, &dia, 0x090F2010, plcSource()));
  EXPECT_DOUBLE_EQ(lim.vel, 0.1);
  EXPECT_DOUBLE_EQ(lim.acc, 1.0);
  EXPECT_DOUBLE_EQ(lim.dec, 2.0);
  // Compared exactly, unlike the converted values above, because a value that was not touched must
  // still be the number that was put in.
  EXPECT_EQ(lim.jerkAcc, 10000.0);
  EXPECT_EQ(lim.jerkDec2, 40000.0);
  EXPECT_EQ(dia.getMainDiagCode(), 0x090F2010u);
  EXPECT_EQ(dia.getDetailedDiagCode(), 0x0C570163u);
  EXPECT_EQ(dia.getDescription(), "invalid unit millimeter per second squared (mm/s^2) configured (required linear jerk)")
      << dia.getDescription();
  EXPECT_EQ(dia.sent, 1);

  // A broken velocity unit reports the velocity code; a unit outside the
  // table reports 0x0C570160 whatever code the value had.
  struct Case {
    std::uint32_t index;
    Unit unit;
    std::uint32_t detailed;
  } cases[] = {{1, UNIT_MM_PER_S2, 0x0C570161}, {2, UNIT_MM_PER_S, 0x0C570162}, {1, static_cast<Unit>(250), 0x0C570160}};
  // Each row starts from a fresh table and a fresh diagnosis, so the code found belongs to this
  // row's one wrong slot. A wrong acceleration unit at index 2 is reached after the velocity has
  // converted and gives 0x0C570162.
  for (const Case& c : cases) {
    ObjUnitConfig u = linearUnits();
    u[c.index] = c.unit;
    cmd::DynamicLimitsT l{1, 1, 1, 0, 0, 0, 0};
    CountingDia d;
    EXPECT_FALSE(UnitHelperCmd::convertLimToSI(l, u, UNIT_OBJ_LINEAR, &d, MAIN, plcSource()));
    EXPECT_EQ(d.getDetailedDiagCode(), c.detailed) << c.index << " " << c.unit;
  }
  // Brake limits: a NaN jerk after a converted deceleration.
  cmd::DynamicBreakLimitsT brake{500, NaN, 0};
  CountingDia d2;
  ObjUnitConfig u2 = linearUnits();
  u2[2] = UNIT_MM_PER_S2;
  EXPECT_FALSE(UnitHelperCmd::convertLimToSI(brake, u2, UNIT_OBJ_LINEAR, &d2, MAIN, plcSource()));
  EXPECT_DOUBLE_EQ(brake.dec, 0.5);
  // A NaN jerk gives the same detailed code as a wrong jerk unit, so the code names the limit that
  // failed and the text has to tell the reason.
  EXPECT_EQ(d2.getDetailedDiagCode(), 0x0C570163u);
}

// ---------------------------------------------------------------- kinematics positions

TEST_F(UnitsFixture, PositionUnitsTakeTheAxesUnitsOnlyWithAxes) {
  // The inch at coordinate 0 differs from the default mm, so the result shows whether the unit
  // came from the axis or from the kinematics.
  addAxis("ax_x", 0, UNIT_IN);
  addAxis("ax_c", 5, UNIT_MM);  // a linear unit at an orientation index
  Unit units[16];
  std::string error;
  // With axes, coordinates 0 and 5 take the axes' inch and mm. Coordinates 1 and 4 have no axis
  // and keep the kinematics' mm and degrees.
  ASSERT_TRUE(UnitHelperObject::getKinPosUnits(cfg, &objects, units, true, error)) << error;
  EXPECT_EQ(units[0], UNIT_IN);
  EXPECT_EQ(units[1], UNIT_MM);
  EXPECT_EQ(units[4], UNIT_DEG);
  EXPECT_EQ(units[5], UNIT_MM);
  // The same configuration asked without axes: both axes are still there, but coordinates 0 and 5
  // go back to mm and degrees.
  ASSERT_TRUE(UnitHelperObject::getKinPosUnits(cfg, &objects, units, false, error));
  EXPECT_EQ(units[0], UNIT_MM);
  EXPECT_EQ(units[5], UNIT_DEG);
}

TEST_F(UnitsFixture, AxesSharingAnIndexMustShareTheUnit) {
  // Two axes may drive one coordinate as long as their position units agree.
  addAxis("gantry1", 1, UNIT_MM);
  addAxis("gantry2", 1, UNIT_MM);
  addAxis("ghost", 2, UNIT_IN);
  objects.objects.erase("ghost");  // an axis that no object has is passed over
  Unit units[16];
  std::string error;
  ASSERT_TRUE(UnitHelperObject::getKinPosUnits(cfg, &objects, units, true, error)) << error;
  // The inch of the axis without an object has no effect, and coordinate 2 keeps the unit of the
  // kinematics.
  EXPECT_EQ(units[2], UNIT_MM);

  // A third axis on coordinate 1 with another unit makes the coordinate ambiguous. The text names
  // the first axis found there and the one that disagrees.
  addAxis("gantry3", 1, UNIT_IN);
  EXPECT_FALSE(UnitHelperObject::getKinPosUnits(cfg, &objects, units, true, error));
  EXPECT_EQ(error,
            "Invalid kinematics axes configuration at index 1. Axis gantry1 position unit 'mm' is not equal to axis "
            "gantry3 position unit 'in'");
}

TEST_F(UnitsFixture, AxisMeaningOutsideThePositionIsRefused) {
  // A position has the coordinates 0 to 15, so 16 is the first meaning without a place in the unit
  // array.
  addAxis("ax1", 16, UNIT_MM);
  Unit units[16];
  std::string error;
  EXPECT_FALSE(UnitHelperObject::getKinPosUnits(cfg, &objects, units, true, error));
  EXPECT_EQ(error, "Invalid meaning in configuration of kinematics");
  double pos[16] = {};
  double out[16] = {};
  // The position conversion finds its units in the same way, so the bad meaning refuses it too,
  // although all its values are plain zeros.
  EXPECT_FALSE(UnitHelperObject::kinPosToSI(cfg, &objects, pos, out, true, error, nullptr));
  // Without axes the axes' meanings are not looked at.
  EXPECT_TRUE(UnitHelperObject::kinPosToSI(cfg, &objects, pos, out, false, error, nullptr));
}

TEST_F(UnitsFixture, PositionToSIAndBackKeepsMarkers) {
  addAxis("ax_z", 2, UNIT_IN);
  double user[16];
  // The values run from 10 to 160, each one different, so a coordinate converted with its
  // neighbour's unit would show.
  for (int i = 0; i < 16; ++i) user[i] = 10.0 * (i + 1);
  user[8] = NaN;  // an unused coordinate
  double si[16];
  Unit used[16];
  std::string error;
  ASSERT_TRUE(UnitHelperObject::kinPosToSI(cfg, &objects, user, si, true, error, used)) << error;
  // 10 mm give 0.01 m at coordinate 0, while the axis at coordinate 2 makes its 30 an inch value:
  // 30 * 0.0254 = 0.762 m.
  EXPECT_DOUBLE_EQ(si[0], 0.01);
  EXPECT_DOUBLE_EQ(si[2], 30 * 0.0254);
  EXPECT_DOUBLE_EQ(si[3], 40.0);  // degrees are SI
  // NaN marks a coordinate that is not used. It has to pass both ways and does not refuse the
  // position.
  EXPECT_TRUE(std::isnan(si[8]));
  EXPECT_EQ(used[2], UNIT_IN);
  double back[16];
  ASSERT_TRUE(UnitHelperObject::kinPosFromSI(cfg, &objects, si, back, true, error, nullptr));
  for (int i = 0; i < 16; ++i) {
    if (i == 8) {
      EXPECT_TRUE(std::isnan(back[i]));
    } else {
      EXPECT_NEAR(back[i], user[i], 1e-9) << i;
    }
  }
  // The given units win over the configuration.
  Unit given[16];
  // All units are given as metres. The 0.01 m at coordinate 0 then stays 0.01, where the
  // configured mm would have made it 10.
  for (Unit& u : given) u = UNIT_M;
  ASSERT_TRUE(UnitHelperObject::kinPosFromSI(cfg, &objects, si, back, true, given, error, nullptr));
  EXPECT_DOUBLE_EQ(back[0], 0.01);
}

TEST_F(UnitsFixture, FailingCoordinateStopsThere) {
  KinUnitConfig damaged{};
  UnitHelper::initKinUnitConfig(damaged);
  // A number that names no unit is placed at coordinate 5, so five coordinates lie before the
  // failure and ten after it.
  damaged[5] = static_cast<Unit>(199);
  cfg.units.forced = damaged;
  cfg.units.damaged = true;
  double user[16];
  double out[16];
  // The output starts at -1, a value that no conversion of 1000 gives here, so entries that were
  // not written can be recognised.
  for (int i = 0; i < 16; ++i) {
    user[i] = 1000.0;
    out[i] = -1.0;
  }
  std::string error;
  EXPECT_FALSE(UnitHelperObject::kinPosToSI(cfg, &objects, user, out, false, error, nullptr));
  EXPECT_EQ(error, "Invalid unit 'UNSUPPORTED' in kinematics position unit configuration (index 5)");
  // Coordinates before the failing one are already written: 1000 mm as 1 m and 1000 degrees
  // unchanged. Coordinate 5 and those after it keep the -1.
  EXPECT_DOUBLE_EQ(out[0], 1.0);
  EXPECT_DOUBLE_EQ(out[4], 1000.0);
  EXPECT_EQ(out[5], -1.0);
  EXPECT_EQ(out[6], -1.0);

  // The command conversion leaves all 16 input values unchanged.
  double pos[16];
  // Here the array is both input and output. A half converted position could not be told from an
  // unconverted one, so a refusal has to leave all 16 values as they were.
  for (int i = 0; i < 16; ++i) pos[i] = 1000.0;
  EXPECT_FALSE(UnitHelperCmd::convertKinPosToSI(pos, &cfg, false, &dia, MAIN, plcSource()));
  for (double p : pos) EXPECT_EQ(p, 1000.0);
  EXPECT_EQ(dia.getMainDiagCode(), MAIN);
  EXPECT_EQ(dia.getDetailedDiagCode(), 0x0C570164u);
  // The description equals the text of the object helper's refusal above, so the command
  // conversion passes that text on and adds just the codes and the source.
  EXPECT_EQ(dia.getDescription(), error);
  EXPECT_EQ(dia.sent, 1);

  // An infinite coordinate is refused, whatever its unit.
  cfg.units.damaged = false;
  // Coordinate 3 is in degrees with factor 1, so no multiplication overflows, and still the
  // infinity is refused. A single value behaves differently: there an infinity passes through.
  pos[3] = Inf;
  EXPECT_FALSE(UnitHelperCmd::convertKinPosToSI(pos, &cfg, false, &dia, MAIN, plcSource()));
  EXPECT_EQ(pos[0], 1000.0);
  EXPECT_EQ(dia.getDescription(), "Value out of range in kinematics position (index 3)");
  // With the value put right the same array converts, which also shows that the two refusals
  // before left nothing behind in it.
  pos[3] = 1000.0;
  ASSERT_TRUE(UnitHelperCmd::convertKinPosToSI(pos, &cfg, false, &dia, MAIN, plcSource()));
  EXPECT_DOUBLE_EQ(pos[0], 1.0);

  // Nothing to convert or nothing to convert by: refused, not read.
  for (const bool withPos : {false, true}) {
    // The diagnosis has been used by the earlier steps, so the count is compared with its value
    // just before the call.
    const int sent = dia.sent;
    EXPECT_FALSE(UnitHelperCmd::convertKinPosToSI(withPos ? pos : nullptr, withPos ? nullptr : &cfg, false, &dia,
                                                  MAIN, plcSource()));
    EXPECT_EQ(dia.getDetailedDiagCode(), 0x0C570164u);
    EXPECT_EQ(dia.getDescription(), "No kinematics position or configuration given");
    EXPECT_EQ(dia.sent, sent + 1);
  }
}

// A missing position or unit configuration is refused with a text, never
// read through; the command conversion sends that text as its diagnosis.
TEST_F(UnitsFixture, MissingPositionOrUnitConfigurationIsRefusedWithItsText) {
  addAxis("ax1", 0, UNIT_MM);
  double in[16] = {1.0};
  double out[16];
  Unit units[16];
  // Both ways run the same checks, because the missing argument has to be noticed before the axes
  // matter.
  for (bool withAxes : {false, true}) {
    SCOPED_TRACE(withAxes ? "with axes" : "without axes");
    std::string error;
    EXPECT_FALSE(UnitHelperObject::kinPosToSI(cfg, &objects, nullptr, out, withAxes, error, nullptr));
    EXPECT_EQ(error, "No kinematics position given");
    // Cleared between the calls, so that a text left from the previous refusal cannot satisfy the
    // next check.
    error.clear();
    EXPECT_FALSE(UnitHelperObject::kinPosFromSI(cfg, &objects, in, nullptr, withAxes, error, nullptr));
    EXPECT_EQ(error, "No kinematics position given");
    // From here on the configuration exists but answers null for its units. The positions are
    // given, so the refusal can come from nothing else.
    cfg.withoutUnits = true;
    error.clear();
    EXPECT_FALSE(UnitHelperObject::getKinPosUnits(cfg, &objects, units, withAxes, error));
    EXPECT_EQ(error, "No unit configuration of the kinematics");
    error.clear();
    EXPECT_FALSE(UnitHelperObject::kinPosToSI(cfg, &objects, in, out, withAxes, error, nullptr));
    EXPECT_EQ(error, "No unit configuration of the kinematics");
    error.clear();
    EXPECT_FALSE(UnitHelperObject::kinPosFromSI(cfg, &objects, in, out, withAxes, error, nullptr));
    EXPECT_EQ(error, "No unit configuration of the kinematics");
    // Put back for the next round of the loop and for the command conversions after it, which need
    // the units again.
    cfg.withoutUnits = false;
  }
  EXPECT_FALSE(UnitHelperCmd::convertKinPosToSI(nullptr, &cfg, false, &dia, MAIN, plcSource()));
  EXPECT_EQ(dia.getMainDiagCode(), MAIN);
  EXPECT_EQ(dia.getDetailedDiagCode(), 0x0C570164u);
  EXPECT_EQ(dia.getDescription(), "No kinematics position or configuration given");
  EXPECT_EQ(dia.sent, 1);
  EXPECT_FALSE(UnitHelperCmd::convertKinPosToSI(in, nullptr, false, &dia, MAIN, plcSource()));
  EXPECT_EQ(dia.getDescription(), "No kinematics position or configuration given");
  EXPECT_EQ(dia.sent, 2);
  // The refusals write nothing into the caller's position.
  EXPECT_EQ(in[0], 1.0);
}

// The range bound of each unit, checked over a whole position at once, is
// the bound of the one-by-one conversion: at it converted, just beyond it
// refused at that index, with the values before it written as before.
TEST_F(UnitsFixture, WholePositionRangeMatchesTheSingleValueBound) {
  struct Row {
    Unit unit;
    double factor;
    bool toSI;
  } rows[] = {{UNIT_IN, 0.0254, false}, {UNIT_MM, 0.001, false}, {UNIT_IN, 0.0254, true}, {UNIT_DEG, 1.0, true}};
  for (const Row& r : rows) {
    SCOPED_TRACE(std::to_string(r.unit) + (r.toSI ? " to SI" : " from SI"));
    Unit units[16];
    for (Unit& u : units) u = r.unit;
    // Only a step that enlarges the value can overflow. To SI multiplies, so the limit drops below
    // DBL_MAX for factors above 1; from SI divides, so it drops for factors below 1. For inch from
    // SI it is DBL_MAX * 0.0254, about 4.57e306; for inch to SI it stays DBL_MAX.
    const double bound = r.toSI ? (r.factor > 1.0 ? DBL_MAX / r.factor : DBL_MAX)
                                : (r.factor < 1.0 ? DBL_MAX * r.factor : DBL_MAX);
    double in[16];
    // The signs alternate and coordinate 7 is odd, so it holds the negative bound. The others are
    // small numbers such as 0.5, -1 and 1.5, so coordinate 7 alone decides about the range.
    for (int i = 0; i < 16; ++i) in[i] = (i % 2 == 0 ? 1.0 : -1.0) * (i == 7 ? bound : 0.5 * (i + 1));
    in[3] = 5e-324;  // denormal
    double out[16];
    std::string error;
    // Fills the output with -7 before each call, so the second call cannot be judged by what the
    // first one wrote.
    auto convert = [&] {
      std::fill(std::begin(out), std::end(out), -7.0);
      // Kinematics units are those of the configuration: given ones serve both ways.
      if (!r.toSI) return UnitHelperObject::kinPosFromSI(cfg, &objects, in, out, false, units, error, nullptr);
      for (int i = 0; i < 16; ++i) cfg.units.forced[i] = r.unit;
      cfg.units.damaged = true;
      const bool ok = UnitHelperObject::kinPosToSI(cfg, &objects, in, out, false, error, nullptr);
      cfg.units.damaged = false;
      return ok;
    };
    ASSERT_TRUE(convert()) << error;
    for (int i = 0; i < 16; ++i) {
      // Exact equality requires the same operation as here. Dividing by the factor and multiplying
      // by its reciprocal can differ in the last bit.
      EXPECT_EQ(out[i], r.toSI ? in[i] * r.factor : in[i] / r.factor) << i;
    }
    // Beyond the largest double lies only infinity.
    in[7] = bound == DBL_MAX ? -INFINITY : -std::nextafter(bound, INFINITY);
    // The next double beyond the bound has to refuse the position, which leaves no room for a
    // limit that is merely close.
    EXPECT_FALSE(convert());
    EXPECT_EQ(error, "Value out of range in kinematics position (index 7)");
    EXPECT_EQ(out[6], r.toSI ? in[6] * r.factor : in[6] / r.factor) << "written before the refusal";
    EXPECT_EQ(out[8], -7.0) << "nothing after it";
  }
}

// The one-pass conversion against the value-by-value rule it replaces:
// a NaN marker (any payload, either sign, signalling too) passes with its
// bits unchanged, a value within its unit's bound is scaled by the same
// IEEE operation, anything else refuses the position at its first index
// with the values before it converted. Bit for bit, both directions.
TEST_F(UnitsFixture, OnePassEqualsValueByValue) {
  // Results are compared as bits because == calls two NaNs unequal and treats -0.0 and 0.0 as
  // equal, and both differences matter here.
  auto bitsOf = [](double v) {
    std::uint64_t b;
    std::memcpy(&b, &v, sizeof b);
    return b;
  };
  // Copies the pattern in place of computing the value, since arithmetic on a signalling NaN would
  // make it quiet and raise the invalid flag.
  auto fromBits = [](std::uint64_t b) {
    double v;
    std::memcpy(&v, &b, sizeof v);
    return v;
  };
  // A signalling NaN has the top mantissa bit clear and needs some other mantissa bit set. With
  // all of them clear the pattern would be infinity.
  const double sNaN = fromBits(0x7FF0000000000001ull);
  const double payloadNaN = fromBits(0xFFF8000000000123ull);
  // The upper 32 bits of this NaN equal those of infinity and the payload lies in the lower half,
  // so a check of the upper half alone would take it for infinity.
  const double lowPayloadNaN = fromBits(0x7FF0000080000000ull);
  // Per unit: the largest value the unit converts in each direction.
  struct UnitRow {
    Unit unit;
    double factor;
  } unitRows[] = {{UNIT_MM, 0.001}, {UNIT_IN, 0.0254}, {UNIT_DEG, 1.0}, {UNIT_M, 1.0}};
  struct Row {
    const char* name;
    // Four values over 16 coordinates while the units repeat every three, so each value of a row
    // meets both the row's unit and metres.
    std::array<double, 4> values;  // repeated over the 16 coordinates
  } rows[] = {
      {"plain", {0.5, -1234.5678, 1e-300, 7.0}},
      {"signed zero and denormals", {-0.0, 5e-324, -5e-324, 0.0}},
      {"markers", {NaN, -NaN, sNaN, payloadNaN}},
      {"markers among values", {1.0, lowPayloadNaN, -2.5, NaN}},
      {"quiet markers among values", {1.0, NaN, -2.5, payloadNaN}},
      {"signalling markers, high payloads", {1.0, fromBits(0x7FF4000000000000ull), fromBits(0xFFF7FFFFFFFFFFFFull), 2.0}},
      {"quiet markers, largest payloads", {-NaN, fromBits(0x7FFFFFFFFFFFFFFFull), -1.0, fromBits(0xFFF8000000000001ull)}},
      {"largest doubles", {DBL_MAX, -DBL_MAX, 1.0, 1e308}},
      {"infinity", {1.0, 2.0, -Inf, 3.0}},
  };
  for (bool toSI : {false, true}) {
    for (const UnitRow& u : unitRows) {
      // Two units in one position: the row's unit and metres.
      Unit units[16];
      for (int i = 0; i < 16; ++i) units[i] = i % 3 == 0 ? u.unit : UNIT_M;
      const double f = u.factor;
      const double bound = toSI ? (f > 1.0 ? DBL_MAX / f : DBL_MAX) : (f < 1.0 ? DBL_MAX * f : DBL_MAX);
      // The two boundary rows depend on the unit and the direction, so they are added to a copy
      // made for each pair.
      std::vector<Row> all(std::begin(rows), std::end(rows));
      all.push_back({"at the bound", {bound, -bound, 1.0, 2.0}});
      // Beyond the largest double lies only infinity.
      all.push_back({"just beyond the bound", {1.0, bound == DBL_MAX ? Inf : std::nextafter(bound, Inf), 1.0, 2.0}});
      // For inch from SI, the value just beyond the bound stands at coordinates 1, 5, 9 and 13.
      // Coordinates 1 and 5 are in metres and still accept it, and 9 is the first in inch, so the
      // refusal is expected at index 9. Where the bound is DBL_MAX, the value is infinity and
      // index 1 refuses already.
      for (const Row& r : all) {
        SCOPED_TRACE(std::string(r.name) + ", unit " + std::to_string(u.unit) + (toSI ? " to SI" : " from SI"));
        double in[16];
        for (int i = 0; i < 16; ++i) in[i] = r.values[static_cast<std::size_t>(i % 4)];
        // The rule, value by value.
        double expected[16];
        std::fill(std::begin(expected), std::end(expected), -7.0);
        int refusedAt = -1;
        for (int i = 0; i < 16; ++i) {
          const double factor = units[i] == UNIT_M ? 1.0 : f;
          const double limit =
              toSI ? (factor > 1.0 ? DBL_MAX / factor : DBL_MAX) : (factor < 1.0 ? DBL_MAX * factor : DBL_MAX);
          // With the sign bit cleared, the patterns of doubles order like their magnitudes. A
          // pattern above that of infinity is a NaN. Comparing integers also keeps a signalling
          // NaN from raising the invalid flag, which a comparison of doubles would do.
          const std::uint64_t m = bitsOf(in[i]) & 0x7FFFFFFFFFFFFFFFull;
          if (m > 0x7FF0000000000000ull) {
            expected[i] = in[i];
          } else if (m > bitsOf(limit)) {
            // Leaving the loop here keeps -7 in this and all later entries, which is what the
            // library's output has to show as well.
            refusedAt = i;
            break;
          } else {
            expected[i] = toSI ? in[i] * factor : in[i] / factor;
          }
        }
        double out[16];
        std::fill(std::begin(out), std::end(out), -7.0);
        std::string error;
        bool ok;
        if (toSI) {
          // The conversion to SI takes no unit array, so the units go in through the forced table.
          // It is switched off right after the call, so that the other direction and the next row
          // do not meet it.
          for (int i = 0; i < 16; ++i) cfg.units.forced[i] = units[i];
          cfg.units.damaged = true;
          ok = UnitHelperObject::kinPosToSI(cfg, &objects, in, out, false, error, nullptr);
          cfg.units.damaged = false;
        } else {
          ok = UnitHelperObject::kinPosFromSI(cfg, &objects, in, out, false, units, error, nullptr);
        }
        EXPECT_EQ(ok, refusedAt < 0);
        if (refusedAt >= 0) {
          EXPECT_EQ(error, "Value out of range in kinematics position (index " + std::to_string(refusedAt) + ")");
        }
        // All 16 entries are compared after a refusal too, so both the converted start and the
        // untouched rest are covered.
        for (int i = 0; i < 16; ++i) EXPECT_EQ(bitsOf(out[i]), bitsOf(expected[i])) << i;
      }
    }
  }
}

// Nothing is kept between calls: after each step of changing configuration
// two object managers with the same axes convert alike, call after call.
TEST_F(UnitsFixture, AxesFollowEveryConfigurationChange) {
  // Adds nothing to the double. The second manager differs from the first by being another
  // instance, whose map changes just when announce copies it.
  class AnnouncingObjects : public cmdtest::ObjectManagerDouble {
   public:
  };
  AnnouncingObjects kept;
  // Copies the map of names to raw pointers, so both managers lead to the same axis objects. A
  // changed unit of an axis is seen through both at once, while an axis added, replaced or removed
  // needs this copy.
  auto announce = [&] {
    kept.objects = objects.objects;
  };
  double si[16];
  for (int i = 0; i < 16; ++i) si[i] = 0.0254 * (i + 1);
  si[9] = NaN;
  // Converts through both managers and compares results, texts and units. It returns whether the
  // conversion succeeded, so the caller states for each step which outcome is due and two equal
  // but wrong refusals do not go unnoticed.
  auto same = [&](const char* step) {
    SCOPED_TRACE(step);
    double byName[16];
    double fromKept[16];
    Unit unitsByName[16];
    Unit unitsKept[16];
    std::string errorByName;
    std::string errorKept;
    const bool okByName = UnitHelperObject::kinPosFromSI(cfg, &objects, si, byName, true, errorByName, unitsByName);
    // Twice: once as looked up, once as kept.
    for (int k = 0; k < 2; ++k) {
      std::fill(std::begin(fromKept), std::end(fromKept), -7.0);
      const bool okKept = UnitHelperObject::kinPosFromSI(cfg, &kept, si, fromKept, true, errorKept, unitsKept);
      EXPECT_EQ(okKept, okByName) << k;
      EXPECT_EQ(errorKept, errorByName) << k;
      // After a refusal the text has been compared, and the units and values are not looked at.
      if (!okByName || !okKept) continue;
      for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(unitsKept[i], unitsByName[i]) << i;
        if (i == 9) {
          EXPECT_TRUE(std::isnan(fromKept[i]));
        } else {
          EXPECT_EQ(fromKept[i], byName[i]) << i;
        }
      }
    }
    return okByName;
  };
  cmdtest::AxisDouble& x = addAxis("ax_x", 0, UNIT_IN);
  addAxis("ax_c", 5, UNIT_MM);
  announce();
  EXPECT_TRUE(same("two axes"));
  // The unit changes inside the axis object that both maps point to, so no announcement is made
  // and both managers must still agree.
  EXPECT_TRUE(x.m_cfg.getUnitCfg()->setUnit(UnitValueType::POSITION, UNIT_MM));
  EXPECT_TRUE(same("an axis' unit changed, unannounced"));
  EXPECT_TRUE(cfg.setKinAxsMeaning("ax_c", 4));
  EXPECT_TRUE(same("an axis' meaning changed"));
  addAxis("ax_y", 1, UNIT_IN);
  announce();
  EXPECT_TRUE(same("an axis added"));
  EXPECT_TRUE(cfg.remKinAxs("ax_x"));
  EXPECT_TRUE(same("an axis taken out of the kinematics"));
  // Held by this local pointer and not by the fixture, so the axis it replaces stays owned by axes
  // while the name now leads to this one. Its metre replaces the inch at coordinate 1.
  auto other = std::make_unique<cmdtest::AxisDouble>();
  other->m_cfg.getUnitCfg()->init(UNIT_OBJ_LINEAR);
  EXPECT_TRUE(other->m_cfg.getUnitCfg()->setUnit(UnitValueType::POSITION, UNIT_M));
  objects.objects["ax_y"] = other.get();
  announce();
  EXPECT_TRUE(same("another object under the same name"));
  // Coordinate 1 is now in metres through ax_y, so an axis in inch at the same place makes the
  // position ambiguous.
  addAxis("ax_y2", 1, UNIT_IN);
  announce();
  EXPECT_FALSE(same("two axes at one coordinate with different units"));
  // Removing the second axis from the kinematics resolves the conflict, although its object
  // remains in both managers.
  EXPECT_TRUE(cfg.remKinAxs("ax_y2"));
  objects.objects.erase("ax_y");
  announce();
  EXPECT_TRUE(same("an object removed from the manager"));
  addAxis("ax_bad", 16, UNIT_MM);
  announce();
  EXPECT_FALSE(same("a meaning outside the position"));
}

// Every unit with a position factor, some without, seeded values of every
// kind (plain, denormal, at and beyond each unit's bound, NaN markers of
// any payload, signalling ones, infinity): each way to reach the units
// (given, the kinematics' own, through the axes of either of two object
// managers) converts as the value-by-value rule, bit for bit, with the
// same result, text and units used.
TEST_F(UnitsFixture, EveryPositionUnitEqualsValueByValue) {
  class AnnouncingObjects : public cmdtest::ObjectManagerDouble {
   public:
  };
  auto bitsOf = [](double v) {
    std::uint64_t b;
    std::memcpy(&b, &v, sizeof b);
    return b;
  };
  auto fromBits = [](std::uint64_t b) {
    double v;
    std::memcpy(&v, &b, sizeof v);
    return v;
  };
  std::vector<Unit> linear;
  std::vector<Unit> rotational;
  // Units that must be refused for a position: a velocity unit, the empty unit and numbers without
  // a name. The loop below adds each gap of the table.
  std::vector<Unit> withoutFactor = {UNIT_MM_PER_S, UNIT_NONE, static_cast<Unit>(199), static_cast<Unit>(0xFFFFFFFFu)};
  for (std::uint32_t u = 0; u < UNIT_TABLE_SIZE; ++u) {
    UnitObjType kind;
    UnitValueType type;
    double factor = 0.0;
    if (!UnitHelper::getUnitData(static_cast<Unit>(u), kind, type)) {
      withoutFactor.push_back(static_cast<Unit>(u));  // a gap of the table
      continue;
    }
    // Known units of other value types, and those without a factor, are left out of all three
    // lists. The rest is divided by kind, since the axes below accept units of their own kind.
    if (type != UnitValueType::POSITION || !UnitHelper::findFactor(static_cast<Unit>(u), factor)) continue;
    (kind == UNIT_OBJ_ROTATIONAL ? rotational : linear).push_back(static_cast<Unit>(u));
  }
  // Enough units for varied draws. pick also needs a list that is not empty, because size() - 1
  // would wrap around on an empty one.
  ASSERT_GE(linear.size(), 10u);
  ASSERT_GE(rotational.size(), 10u);
  std::vector<Unit> all = linear;
  all.insert(all.end(), rotational.begin(), rotational.end());

  // Asks with any object type, so linear and rotational units are both accepted. A factor that is
  // zero, negative or not finite counts as none, since the rule below divides by it.
  auto factorOf = [](Unit u, double& f) {
    return UnitHelper::findFactor(UNIT_OBJ_ANY, UnitValueType::POSITION, u, f) && f > 0.0 && std::isfinite(f);
  };
  // Largest magnitude that still gives a finite result. With a factor of 1000 to SI this is
  // DBL_MAX / 1000; with 0.001 from SI it is DBL_MAX * 0.001, about 1.8e305.
  auto boundOf = [](double f, bool toSI) {
    return toSI ? (f > 1.0 ? DBL_MAX / f : DBL_MAX) : (f < 1.0 ? DBL_MAX * f : DBL_MAX);
  };
  // What the rule expects from a whole position: the outcome, the text and the output, including
  // entries that stay unwritten.
  struct Expected {
    bool ok = true;
    std::string error;
    double out[16];
  };
  // The rule, value by value.
  auto rule = [&](const Unit (&units)[16], const double (&in)[16], bool toSI) {
    // Goes through the coordinates in order and returns at the first failure, checking the unit
    // before the value. An infinity at index 3 is therefore reported before a bad unit at index 8,
    // and at the same index the unit is reported.
    Expected e;
    std::fill(std::begin(e.out), std::end(e.out), -7.0);
    for (int i = 0; i < 16; ++i) {
      double f = 0.0;
      if (!factorOf(units[i], f)) {
        // Units without a name give a null pointer, which must not reach the string. UNSUPPORTED
        // stands in its place, as in the library's text.
        const char* name = UnitHelper::unitToString(units[i]);
        e.ok = false;
        e.error = std::string("Invalid unit '") + (name != nullptr ? name : "UNSUPPORTED") +
                  "' in kinematics position unit configuration (index " + std::to_string(i) + ")";
        return e;
      }
      const std::uint64_t m = bitsOf(in[i]) & 0x7FFFFFFFFFFFFFFFull;
      if (m > 0x7FF0000000000000ull) {
        e.out[i] = in[i];
      } else if (m > bitsOf(boundOf(f, toSI))) {
        e.ok = false;
        e.error = "Value out of range in kinematics position (index " + std::to_string(i) + ")";
        return e;
      } else {
        e.out[i] = toSI ? in[i] * f : in[i] / f;
      }
    }
    return e;
  };

  // Three axes at coordinates 0, 1 and 6 (the last a rotary one), in a
  // manager that looks up by name and in one that announces its changes.
  AnnouncingObjects kept;
  cmdtest::AxisDouble& ax0 = addAxis("ax0", 0, UNIT_MM);
  cmdtest::AxisDouble& ax1 = addAxis("ax1", 1, UNIT_MM);
  cmdtest::AxisDouble& ax6 = addAxis("ax6", 6, UNIT_DEG);
  kept.objects = objects.objects;

  // A fixed seed gives the same engine output in each run, so a failure can be found again by the
  // trial number in the trace.
  std::mt19937_64 rng(20260621);
  // The distribution includes both of its ends, hence the size minus one.
  auto pick = [&](const std::vector<Unit>& from) {
    return from[std::uniform_int_distribution<std::size_t>(0, from.size() - 1)(rng)];
  };
  // Draws from 16 equally likely kinds: 0 to 7 are special values and the remaining eight plain
  // ones, so about half of the draws are special. The bound cases need the coordinate's unit and
  // direction, which is why both are passed in.
  auto value = [&](Unit unit, bool toSI) {
    double f = 1.0;
    const bool hasFactor = factorOf(unit, f);
    switch (std::uniform_int_distribution<int>(0, 15)(rng)) {
      case 0: return NaN;
      // The mask leaves the quiet bit out, which the constant sets, so the random bits fill just
      // the payload below it.
      case 1: return fromBits(0xFFF8000000000000ull | (rng() & 0x0007FFFFFFFFFFFFull));  // quiet, any payload
      // The lowest bit is set by the constant. Without it a payload of zero would turn this
      // pattern into infinity.
      case 2: return fromBits(0x7FF0000000000001ull | (rng() & 0x0007FFFFFFFFFFFFull));  // signalling
      case 3: return (rng() & 1) ? Inf : -Inf;
      // The mask clears the exponent and keeps the sign and the mantissa, which leaves a denormal
      // or a zero of either sign.
      case 4: return fromBits(rng() & 0x800FFFFFFFFFFFFFull);  // denormal or zero
      case 5: return hasFactor ? boundOf(f, toSI) : 1.0;
      case 6: {  // beyond the largest double lies only infinity
        const double bound = hasFactor ? boundOf(f, toSI) : 1.0;
        return bound == DBL_MAX ? -Inf : -std::nextafter(bound, Inf);
      }
      case 7: return DBL_MAX;
      default: {
        const double mantissa = std::uniform_real_distribution<double>(1.0, 10.0)(rng);
        // The mantissa lies below 10, so the largest result stays below 1e308 and is finite.
        // Exponents near -320 reach into the denormal range.
        const int exponent = std::uniform_int_distribution<int>(-320, 307)(rng);
        return ((rng() & 1) ? -1.0 : 1.0) * mantissa * std::pow(10.0, exponent);
      }
    }
  };

  int converted = 0;
  int refused = 0;
  for (int trial = 0; trial < 600; ++trial) {
    // Odd trials convert to SI and even ones from SI. Every tenth trial, 9, 19 and so on, receives
    // a unit without a factor; these are odd, so they convert to SI.
    const bool toSI = trial % 2 == 1;
    const bool someWithout = trial % 10 == 9;
    Unit kinUnits[16];
    for (Unit& u : kinUnits) u = pick(all);
    if (someWithout) kinUnits[std::uniform_int_distribution<int>(0, 15)(rng)] = pick(withoutFactor);
    // ax0 and ax1 were set up as linear and ax6 as rotational, so each unit is drawn from the list
    // of its kind.
    const Unit unit0 = pick(linear);
    const Unit unit1 = pick(linear);
    const Unit unit6 = pick(rotational);
    ASSERT_TRUE(ax0.m_cfg.getUnitCfg()->setUnit(UnitValueType::POSITION, unit0));
    ASSERT_TRUE(ax1.m_cfg.getUnitCfg()->setUnit(UnitValueType::POSITION, unit1));
    ASSERT_TRUE(ax6.m_cfg.getUnitCfg()->setUnit(UnitValueType::POSITION, unit6));
    // The forced table bypasses the configuration's setters, so it is
    // announced here as they would.
    for (int i = 0; i < 16; ++i) cfg.units.forced[i] = kinUnits[i];
    cfg.units.damaged = true;
    Unit axesUnits[16];
    // The table expected with axes: that of the kinematics with coordinates 0, 1 and 6 replaced. A
    // bad unit drawn for one of these three therefore refuses the position without axes and is
    // covered up with them.
    std::copy(std::begin(kinUnits), std::end(kinUnits), std::begin(axesUnits));
    axesUnits[0] = unit0;
    axesUnits[1] = unit1;
    axesUnits[6] = unit6;
    double in[16];
    // Coordinates 0, 1 and 6 are drawn for the axes' units. Without axes the same numbers meet
    // other units and may fall on the other side of a bound, which the rule works out anew for
    // each case.
    for (int i = 0; i < 16; ++i) in[i] = value(i == 0 ? unit0 : i == 1 ? unit1 : i == 6 ? unit6 : kinUnits[i], toSI);
    // Mostly plain values, so that most positions convert.
    if (trial % 3 != 0) {
      // In two trials of three, about half of the NaNs and infinities become 0.25, and finite
      // values above 1e250 become -3.5. The kind is decided on the bits, so fabs and the
      // comparison are applied to finite numbers alone.
      for (double& v : in) {
        const std::uint64_t m = bitsOf(v) & 0x7FFFFFFFFFFFFFFFull;
        if (m >= 0x7FF0000000000000ull && (rng() & 1)) v = 0.25;
        if (m < 0x7FF0000000000000ull && std::fabs(v) > 1e250) v = -3.5;
      }
    }
    for (bool withAxes : {false, true}) {
      const Expected expected = rule(withAxes ? axesUnits : kinUnits, in, toSI);
      // Counted once for each trial with and without axes, so 600 trials give 1200 outcomes.
      expected.ok ? ++converted : ++refused;
      for (obj_manager::IObjectManager* manager : {static_cast<obj_manager::IObjectManager*>(&objects),
                                                   static_cast<obj_manager::IObjectManager*>(&kept)}) {
        // Twice: as found and, with the announcing manager, as kept.
        for (int k = 0; k < 2; ++k) {
          SCOPED_TRACE("trial " + std::to_string(trial) + (toSI ? " to SI" : " from SI") +
                       (withAxes ? ", with axes" : "") + (manager == &kept ? ", kept" : ", by name") +
                       (k == 1 ? ", again" : ""));
          double out[16];
          std::fill(std::begin(out), std::end(out), -7.0);
          Unit used[16] = {};
          std::string error;
          const bool ok = toSI ? UnitHelperObject::kinPosToSI(cfg, manager, in, out, withAxes, error, used)
                               : UnitHelperObject::kinPosFromSI(cfg, manager, in, out, withAxes, error, used);
          // Stops the test at a wrong outcome, because comparing the output of a success with that
          // of a refusal would just add noise.
          ASSERT_EQ(ok, expected.ok) << error;
          if (!ok) {
            EXPECT_EQ(error, expected.error);
          }
          for (int i = 0; i < 16; ++i) {
            EXPECT_EQ(bitsOf(out[i]), bitsOf(expected.out[i])) << i;
            // The units used are reported in full even when the position is refused, so they are
            // compared in both cases.
            EXPECT_EQ(used[i], (withAxes ? axesUnits : kinUnits)[i]) << i;
          }
        }
      }
      if (!toSI) {
        // The units given, the same rule.
        double out[16];
        std::fill(std::begin(out), std::end(out), -7.0);
        std::string error;
        const Unit* given = withAxes ? axesUnits : kinUnits;
        // Axes are switched on here as well, yet the units given must win, so the expectation for
        // that same table holds.
        ASSERT_EQ(UnitHelperObject::kinPosFromSI(cfg, &kept, in, out, true, given, error, nullptr), expected.ok);
        if (!expected.ok) {
          EXPECT_EQ(error, expected.error);
        }
        for (int i = 0; i < 16; ++i) EXPECT_EQ(bitsOf(out[i]), bitsOf(expected.out[i])) << "given, " << i;
      }
    }
  }
  cfg.units.damaged = false;
  // Both outcomes were reached often.
  EXPECT_GT(converted, 300);
  // Guards the draw itself: if a change to the value generator left nearly all positions
  // converting or nearly all refused, the comparisons above would still pass while checking
  // little.
  EXPECT_GT(refused, 100);
}

// The units follow every change made through the unit configurations' own
// operations, the axes' and the registered objects', in either of two
// object managers, call after call.
TEST_F(UnitsFixture, UnitsFollowEveryUnitChange) {
  class AnnouncingObjects : public cmdtest::ObjectManagerDouble {
   public:
  };
  // A second manager with its own map. It follows the first one just when announceObjects copies
  // the map, while the axis objects are shared.
  AnnouncingObjects kept;
  double si[16];
  for (int i = 0; i < 16; ++i) si[i] = 0.0254 * (i + 1);
  si[12] = NaN;
  // Runs all four combinations of direction and axes for one step. An ASSERT inside leaves just
  // this lambda, so the later steps still run after a failure.
  auto same = [&](const char* step) {
    for (bool withAxes : {false, true}) {
      for (bool toSI : {false, true}) {
        SCOPED_TRACE(std::string(step) + (withAxes ? ", with axes" : "") + (toSI ? ", to SI" : ", from SI"));
        double byName[16];
        double fromKept[16];
        Unit unitsByName[16];
        Unit unitsKept[16];
        std::string errorByName;
        std::string errorKept;
        auto convert = [&](obj_manager::IObjectManager* m, double* out, std::string& e, Unit* used) {
          return toSI ? UnitHelperObject::kinPosToSI(cfg, m, si, out, withAxes, e, used)
                      : UnitHelperObject::kinPosFromSI(cfg, m, si, out, withAxes, e, used);
        };
        const bool okByName = convert(&objects, byName, errorByName, unitsByName);
        for (int k = 0; k < 2; ++k) {
          const bool okKept = convert(&kept, fromKept, errorKept, unitsKept);
          ASSERT_EQ(okKept, okByName) << k;
          EXPECT_EQ(errorKept, errorByName) << k;
          if (!okByName) continue;
          for (int i = 0; i < 16; ++i) {
            EXPECT_EQ(unitsKept[i], unitsByName[i]) << i;
            // Compared as memory, so the NaN marker at coordinate 12 counts as equal when its bits
            // are.
            EXPECT_EQ(std::memcmp(&fromKept[i], &byName[i], sizeof(double)), 0) << i;
          }
        }
      }
    }
  };
  auto announceObjects = [&] {
    kept.objects = objects.objects;
  };
  cmdtest::AxisDouble& x = addAxis("ax_x", 0, UNIT_IN);
  cmdtest::AxisDouble& c = addAxis("ax_c", 5, UNIT_DEG);
  announceObjects();
  same("two axes");
  ASSERT_TRUE(cfg.units.setPosUnit(3, UNIT_RAD));
  same("a kinematics unit");
  KinUnitConfig all{};
  UnitHelper::initKinUnitConfig(all);
  all[0] = UNIT_UM;
  all[7] = UNIT_RAD;
  // Replaces the whole table at once. It was built from the defaults, so the radian set at
  // coordinate 3 in the step before is gone again.
  ASSERT_TRUE(cfg.units.setKinCfg(all));
  same("the kinematics units at once");
  ASSERT_TRUE(x.m_cfg.getUnitCfg()->setUnit(UnitValueType::POSITION, UNIT_FT));
  same("an axis' unit");
  ObjUnitConfig rot{};
  UnitHelper::initObjUnitConfig(UNIT_OBJ_ROTATIONAL, rot);
  rot[0] = UNIT_RAD;
  ASSERT_TRUE(c.m_cfg.getUnitCfg()->setCfg(rot));
  same("an axis' units at once");
  ASSERT_TRUE(x.m_cfg.getUnitCfg()->init(UNIT_OBJ_LINEAR));
  same("an axis' units set back");
  cfg::ObjUnitCfg other(&dia, UNIT_OBJ_LINEAR, ObjectType::Axis);
  ASSERT_TRUE(other.setUnit(UnitValueType::POSITION, UNIT_MIL));
  // The cast selects the assignment of ObjUnitCfg, so the units arrive in the axis by copy and not
  // through a setter.
  static_cast<cfg::ObjUnitCfg&>(*x.m_cfg.getUnitCfg()) = other;
  same("an axis' units assigned");
  cfg::KinUnitCfg otherKin(&dia);
  KinUnitConfig inch{};
  UnitHelper::initKinUnitConfig(inch);
  inch[2] = UNIT_IN;
  ASSERT_TRUE(otherKin.setKinCfg(inch));
  // The assignment through ObjUnitCfg carries over just that part of the configuration. The 16
  // coordinate units follow separately through setKinCfg.
  static_cast<cfg::ObjUnitCfg&>(cfg.units) = otherKin;
  ASSERT_TRUE(cfg.units.setKinCfg(otherKin.getKinCfg()));
  same("the kinematics' units taken over");
  // Renamed: taken out under the old name, added under the new one.
  ASSERT_TRUE(cfg.remKinAxs("ax_x"));
  // The new name receives the pointer before the old entry is erased. The axis itself does not
  // move, since axes still owns it.
  objects.objects["ax_x2"] = objects.objects["ax_x"];
  objects.objects.erase("ax_x");
  ASSERT_TRUE(cfg.addKinAxs("ax_x2", 1, 0));
  announceObjects();
  same("an axis renamed and moved");
  // The kinematics still lists ax_c, but no manager finds it any more, so its coordinate goes back
  // to the unit of the kinematics.
  objects.objects.erase("ax_c");
  announceObjects();
  same("an object removed from the manager");
}

struct MeaningCase {
  std::uint32_t meaning;
  bool ok;
  Unit unit;
  // Empty for accepted meanings, where the call has to leave the text untouched.
  const char* error;
};

// The pose entry's unit is asked by its meaning, of the meaning's own type.
static_assert(std::is_same_v<decltype(&UnitHelperObject::getKinPoseUnits),
                             bool (*)(cmd::Meaning, const Unit (&)[3], const Unit (&)[KIN_POS_COORDS], Unit, Unit&,
                                      std::string&)>);

TEST(PoseUnits, ByMeaning) {
  // Three different units, so that a mix-up among X, Y and Z shows.
  const Unit pos[3] = {UNIT_MM, UNIT_CM, UNIT_IN};
  Unit coords[16];
  // Each coordinate carries its own number, 100 plus the index, so the result tells which entry
  // was picked.
  for (std::uint32_t i = 0; i < 16; ++i) coords[i] = static_cast<Unit>(100 + i);  // markers, not real units
  // Meanings 0 to 2 take the position units, and 3 to 18 the coordinate at meaning minus 3, so 18
  // gives index 15 and the marker 115. The joint hints 39 to 54 use the same coordinates at
  // meaning minus 39. The accepted angles take the orientation unit. The rows cover both ends of
  // these ranges and some refused meanings between and beyond them.
  const MeaningCase cases[] = {
      {0, true, UNIT_MM, ""},
      {2, true, UNIT_IN, ""},
      {3, true, static_cast<Unit>(100), ""},         // AX1
      {18, true, static_cast<Unit>(115), ""},        // AX16
      {19, true, UNIT_REV, ""},                      // EUL1_ZYZ_I
      {27, true, UNIT_REV, ""},                      // EUL3_ZYX_E
      {38, true, UNIT_REV, ""},                      // AAA
      {39, true, static_cast<Unit>(100), ""},        // JT_HINT1
      {54, true, static_cast<Unit>(115), ""},        // JT_HINT16
      {28, false, static_cast<Unit>(1), "Invalid meaning 'OX' in target position meaning configured!"},
      {34, false, static_cast<Unit>(1), "Invalid meaning 'QW' in target position meaning configured!"},
      {37, false, static_cast<Unit>(1), "Invalid meaning 'AAZ' in target position meaning configured!"},
      {55, false, static_cast<Unit>(1), "Invalid meaning 'UNDEF' in target position meaning configured!"},
      {56, false, static_cast<Unit>(1), "Invalid meaning 'Unknown meaning' in target position meaning configured!"},
      {0xFFFFFFFFu, false, static_cast<Unit>(1),
       "Invalid meaning 'Unknown meaning' in target position meaning configured!"},
  };
  for (const MeaningCase& c : cases) {
    Unit unit = UNIT_NONE;
    std::string error;
    const auto meaning = static_cast<cmd::Meaning>(c.meaning);
    EXPECT_EQ(UnitHelperObject::getKinPoseUnits(meaning, pos, coords, UNIT_REV, unit, error), c.ok) << c.meaning;
    EXPECT_EQ(unit, c.unit) << c.meaning;
    EXPECT_EQ(error, c.error) << c.meaning;
  }
}

TEST_F(UnitsFixture, PoseToSIConvertsEntryByEntryUpToAFailure) {
  addAxis("ax_y", 1, UNIT_IN);
  // The orientation unit is kept in a configuration of its own, apart from the 16 coordinate
  // units, so changing it does not affect the AX entries.
  cfg.units.getKinOriCfg()->setUnit(UnitValueType::POSITION, UNIT_REV);
  cmd::CmdKinPose pose;
  pose.pairs[0] = {100.0, 0};   // X: mm
  pose.pairs[1] = {2.0, 1};     // Y: the kinematics' mm, not its axis' inch
  pose.pairs[2] = {0.25, 22};   // EUL1_XYZ_E: orientation unit rev
  pose.pairs[3] = {5.0, 12};    // AX10: coordinate 9, mm
  pose.pairs[4] = {2.0, 4};     // AX2: the axis' inch
  pose.count = 5;
  CountingDia d;
  // Y and AX2 both hold 2 and belong to coordinate 1, but Y gives 0.002 from mm and AX2 gives
  // 0.0508 from the axis' inch. A quarter revolution becomes 90 degrees.
  ASSERT_TRUE(UnitHelperCmd::convertKinPoseToSI(pose, cfg, d, MAIN, plcSource())) << d.getDescription();
  EXPECT_DOUBLE_EQ(pose.pairs[0].value, 0.1);
  EXPECT_DOUBLE_EQ(pose.pairs[1].value, 0.002);
  EXPECT_DOUBLE_EQ(pose.pairs[2].value, 90.0);
  EXPECT_DOUBLE_EQ(pose.pairs[3].value, 0.005);
  EXPECT_DOUBLE_EQ(pose.pairs[4].value, 0.0508);
  EXPECT_EQ(d.sent, 0);

  // A later entry that fails stops there: the earlier ones are converted.
  // More entries than a pose holds are refused before any is.
  struct Bad {
    double value;
    std::uint32_t meaning;
    std::uint64_t count;
    const char* text;
    // Expected value of the first entry afterwards: 0.1 when it was converted before the failure,
    // 100 when the pose was refused as a whole.
    double first;
  } bad[] = {
      {1.0, 34, 2, "Invalid meaning 'QW' in target position meaning configured!", 0.1},
      {NaN, 0, 2, "Invalid value of 'X' in target position (index 1)", 0.1},
      {Inf, 3, 2, "Invalid value of 'AX1' in target position (index 1)", 0.1},
      // Refused without a flag raised (the fixture checks).
      {std::numeric_limits<double>::signaling_NaN(), 2, 2, "Invalid value of 'Z' in target position (index 1)", 0.1},
      {1.0, 0, 26, "Too many entries in target position (26, at most 25)", 100.0},
  };
  for (const Bad& b : bad) {
    cmd::CmdKinPose p;
    p.pairs[0] = {100.0, 0};
    p.pairs[1] = {b.value, static_cast<std::uint16_t>(b.meaning)};
    // For the row with 26 entries just the count is raised and the array is not filled to match,
    // so the refusal has to come from the count before any entry is read.
    p.count = b.count;
    CountingDia dd;
    EXPECT_FALSE(UnitHelperCmd::convertKinPoseToSI(p, cfg, dd, 0x090F2004, plcSource())) << b.text;
    EXPECT_DOUBLE_EQ(p.pairs[0].value, b.first) << b.text;
    EXPECT_EQ(dd.getMainDiagCode(), 0x090F2004u);
    EXPECT_EQ(dd.getDetailedDiagCode(), 0x0C570164u);
    EXPECT_EQ(dd.getDescription(), b.text);
    EXPECT_EQ(dd.sent, 1);
  }
}

// ---------------------------------------------------------------- object factory

TEST_F(UnitsFixture, HelperRowsReachTheConversionsByClassName) {
  std::unique_ptr<IObjFactory> factory(::getObjFactory());
  // The factory knows the helpers by name after this call, so it has to come before createObj.
  ASSERT_EQ(motion::cmd::ObjRegister::registerAllObj(factory.get()), 0x150000u);
  IAmCreatable* created = nullptr;
  ASSERT_EQ(factory->createObj("motion::core::UnitHelperCmdT", ObjFactoryType::HELPER, created), 0x150000u);
  // createObj hands back a raw pointer, which is taken over here at once so that a failing ASSERT
  // below does not leak it.
  std::unique_ptr<IAmCreatable> cmdHelper(created);
  auto* unitCmd = dynamic_cast<UnitHelperCmdT*>(cmdHelper.get());
  ASSERT_NE(unitCmd, nullptr);
  EXPECT_STREQ(unitCmd->getID(), "motion::core::UnitHelperCmdT");
  // The base table stays usable next to the four command conversions.
  double si = 0.0;
  EXPECT_TRUE(unitCmd->convertToSI1(UNIT_OBJ_LINEAR, UnitValueType::POSITION, 5.0, UNIT_MM, si));
  EXPECT_DOUBLE_EQ(si, 0.005);
  double v = 60.0;
  ObjUnitConfig rot{};
  UnitHelper::initObjUnitConfig(UNIT_OBJ_ROTATIONAL, rot);
  EXPECT_TRUE(unitCmd->convertSingleToSI(v, rot, UNIT_OBJ_ROTATIONAL, UnitValueType::VELOCITY, &dia, MAIN,
                                         plcSource()));
  // The default rotational table is used as it is: 60 becomes 360, the factor 6 from rpm to
  // degrees per second.
  EXPECT_DOUBLE_EQ(v, 360.0);
  cmd::DynamicLimitsT lim{60, 0, 0, 0, 0, 0, 0};
  EXPECT_TRUE(unitCmd->convertLimToSI(lim, rot, UNIT_OBJ_ROTATIONAL, &dia, MAIN, plcSource()));
  EXPECT_DOUBLE_EQ(lim.vel, 360.0);
  cmd::DynamicBreakLimitsT brake{1, 0, 0};
  EXPECT_TRUE(unitCmd->convertBreakLimToSI(brake, linearUnits(), UNIT_OBJ_LINEAR, &dia, MAIN, plcSource()));
  // Just the first coordinate is set and the others are zero, so 1000 mm giving 1 m is the one
  // visible change.
  double pos[16] = {1000.0};
  EXPECT_TRUE(unitCmd->convertKinPosToSI(pos, &cfg, false, &dia, MAIN, plcSource()));
  EXPECT_DOUBLE_EQ(pos[0], 1.0);
  // A further instance of the same type, which the caller owns.
  std::unique_ptr<IAmCreatable> copy(unitCmd->createNew());
  EXPECT_NE(dynamic_cast<UnitHelperCmdT*>(copy.get()), nullptr);

  // Reset so that the second createObj is not judged by the pointer of the first, which cmdHelper
  // already owns.
  created = nullptr;
  ASSERT_EQ(factory->createObj("motion::core::UnitHelperObjectT", ObjFactoryType::HELPER, created), 0x150000u);
  std::unique_ptr<IAmCreatable> objHelper(created);
  auto* unitObj = dynamic_cast<UnitHelperObjectT*>(objHelper.get());
  ASSERT_NE(unitObj, nullptr);
  addAxis("ax_x", 0, UNIT_IN);
  double in[16] = {0.0254};
  double out[16];
  std::string error;
  EXPECT_TRUE(unitObj->kinPosFromSI(cfg, &objects, in, out, true, error, nullptr));
  EXPECT_DOUBLE_EQ(out[0], 1.0);
  // Writes the result back over the first input, so the pair of calls has to return 0.0254 after
  // going through 1 inch.
  EXPECT_TRUE(unitObj->kinPosToSI(cfg, &objects, out, in, true, error, nullptr));
  EXPECT_DOUBLE_EQ(in[0], 0.0254);
  Unit units[16];
  EXPECT_TRUE(unitObj->getKinPosUnits(cfg, &objects, units, true, error));
  EXPECT_EQ(units[0], UNIT_IN);
  EXPECT_TRUE(unitObj->kinPosFromSIWithUnits(cfg, &objects, in, out, true, units, error, nullptr));
}

// ---------------------------------------------------------------- scaled pose arrays

class ScaledPose : public testing_support::FpCleanTest {
 protected:
  cmdtest::KinJobEnv m_env;
  cmdtest::KinDouble m_kin;
  cmdtest::ObjectManagerDouble m_objects;
};

TEST_F(ScaledPose, AxisValuesInSIOrInTheAxesUnits) {
  // The manager gets the address of this local axis, so the scaled values may be read just while
  // the test body runs.
  cmdtest::AxisDouble axis;
  axis.m_cfg.getUnitCfg()->init(UNIT_OBJ_LINEAR);
  ASSERT_TRUE(axis.m_cfg.getUnitCfg()->setUnit(UnitValueType::POSITION, UNIT_IN));
  ASSERT_TRUE(m_kin.m_cfg.addKinAxs("ax2", 1, 0));
  m_objects.objects["ax2"] = &axis;
  cmd::KinPose pose;
  // Both values are in SI: 0.5 m at coordinate 0, which has no axis, and 0.0254 m at coordinate 1,
  // which belongs to the axis in inch.
  pose.addAxes[0] = 0.5;
  pose.addAxes[1] = 0.0254;
  cmd::KinBasicUnitScaledHelper::Values out{};
  // No active command.
  EXPECT_EQ(cmd::KinBasicUnitScaledHelper::readFromKinPoseToDoubleArrayUnitScaled(
                m_kin, &m_objects, out, pose, true, true, orientation::EulerConvention{}, nullptr),
            0xF0100004u);
  // Passed directly to the next calls, so the kinematics needs no active command for them.
  cmd::kin::KinCmdMove move(cmd::kin::KinCmdType::MOVE_ABS, true);
  // Without capabilities only the raw axis values can be given.
  EXPECT_EQ(cmd::KinBasicUnitScaledHelper::readFromKinPoseToDoubleArrayUnitScaled(
                m_kin, move, &m_objects, out, pose, false, true, orientation::EulerConvention{}, nullptr),
            0xF0100014u);
  ASSERT_EQ(cmd::KinBasicUnitScaledHelper::readFromKinPoseToDoubleArrayUnitScaled(
                m_kin, move, &m_objects, out, pose, true, true, orientation::EulerConvention{}, nullptr),
            0x100000u);
  // With the second flag true the values come out as they are in the pose, in SI.
  EXPECT_DOUBLE_EQ(out[0], 0.5);
  EXPECT_DOUBLE_EQ(out[1], 0.0254);
  ASSERT_EQ(cmd::KinBasicUnitScaledHelper::readFromKinPoseToDoubleArrayUnitScaled(
                m_kin, move, &m_objects, out, pose, true, false, orientation::EulerConvention{}, nullptr),
            0x100000u);
  EXPECT_DOUBLE_EQ(out[0], 500.0);  // the kinematics' mm
  EXPECT_DOUBLE_EQ(out[1], 1.0);    // the axis' inch
  // The reader without a command argument takes the active command of the kinematics. With a frame
  // around the move in place, the call that failed at the start now succeeds.
  cmdtest::FrameDouble frame(1, &move);
  m_kin.active = &frame;
  EXPECT_EQ(cmd::KinBasicUnitScaledHelper::readFromKinPoseToDoubleArrayUnitScaled(
                m_kin, &m_objects, out, pose, true, false, orientation::EulerConvention{}, nullptr),
            0x100000u);
  // The frame and the move are locals and end before the fixture's m_kin, so the pointer is
  // cleared first.
  m_kin.active = nullptr;
}

}  // namespace
