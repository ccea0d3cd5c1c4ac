/*
 * Pins which parameter values, units, coordinate sets and safe zones ObjHelper accepts, and the
 * message it sends for a refusal. A check returns true or false and hands its messages to the
 * RecordingDia passed in, whose `sent` list is then compared by codes, URI and text. That list
 * grows across calls, so a test clears it before counting again or reads the newest entry through
 * last(). Lengths go in as metres while texts show the user unit, so 2.0 appears as 2000 mm.
 */
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <type_traits>

#include "motion/core/cmd/cmd_types.h"
#include "motion/core/cfg/coord_sets.h"
#include "motion/core/cfg/obj_unit_cfg.h"
#include "motion/core/obj_helper.h"
#include "recording_dia.h"
#include "testing/fp_guard.h"

using namespace motion::core;
using namespace motion::core::cfg;
using kernel_test::RecordingDia;

namespace {

class ObjHelperTest : public testing_support::FpCleanTest {
 protected:
  RecordingDia dia{"robot", ObjectType::Kinematics};
};

// Brackets the tolerance around the range 0 to 1: 1e-12 outside a bound still passes, 1e-11
// outside is refused. Detail 0x0C560230 means below the minimum, 0x0C560231 above the maximum, and
// 0x0C560232 a number refused whatever the bounds are: NaN, infinity or a magnitude such as 1e16.
TEST_F(ObjHelperTest, RangeEdges) {
  struct Case {
    double value;
    bool ok;
    uint32_t detail;
    // Null in the accepted rows; std::string::find must not get a null pointer, so this is read
    // only when `ok` is false.
    const char* reasonPart;
  } cases[] = {
      {0.0 - 1e-12, true, 0, nullptr},
      {1.0 + 1e-12, true, 0, nullptr},
      {-1e-11, false, 0x0C560230, "actual:"},
      {1.0 + 1e-11, false, 0x0C560231, "actual:"},
      {1e16, false, 0x0C560232, "greater than default numerical limit"},
      {-1e16, false, 0x0C560232, "less than default numerical limit"},
      {std::numeric_limits<double>::quiet_NaN(), false, 0x0C560232, "is not a number"},
      {-std::numeric_limits<double>::infinity(), false, 0x0C560232, "is infinite"},
  };
  for (const Case& c : cases) {
    dia.sent.clear();
    EXPECT_EQ(ObjHelper::isParamRange("motion/kin/*/cfg/lim/vel", c.value, 0.0, 1.0, &dia, ObjectType::Kinematics,
                                      UnitValueType::VELOCITY, nullptr),
              c.ok)
        << c.value;
    if (!c.ok) {
      ASSERT_EQ(dia.sent.size(), 1u);
      EXPECT_EQ(dia.last().main, 0x090F0052u);
      EXPECT_EQ(dia.last().detail, c.detail);
      EXPECT_EQ(dia.last().uri, "motion/kin/robot/cfg/lim/vel");
      EXPECT_NE(dia.last().text.find(c.reasonPart), std::string::npos) << dia.last().text;
    }
  }
  // A huge value is refused even where the bound is larger.
  EXPECT_FALSE(ObjHelper::isParamRange("x", 1e16, 0.0, 1e17, &dia, ObjectType::Axis, UnitValueType::POSITION,
                                       nullptr));
  // The main code follows the object type in the call, not the recorder's: `dia` was built for
  // Kinematics, yet Axis gives 0x090F0051 where the rows above gave 0x090F0052.
  EXPECT_EQ(dia.last().main, 0x090F0051u);
}

// The caller's unit configuration, handed in as it is, turns the value and
// the bound of the text into its user unit and names that unit.
TEST_F(ObjHelperTest, RefusalTextTakesTheUnitsOfTheGivenConfiguration) {
  // Fixes the whole signature at compile time, so a change to how the configuration is passed
  // stops the build here.
  static_assert(std::is_same_v<decltype(&ObjHelper::isParamRange),
                               bool (*)(const char*, double, double, double, dia::IDia*, ObjectType, UnitValueType,
                                        IObjUnitCfg*)>);
  // The configuration gets a recorder of its own, which keeps its messages out of the counts taken
  // on `dia`.
  RecordingDia unitDia{"ax1", ObjectType::Axis};
  ObjUnitCfg units(&unitDia, UNIT_OBJ_LINEAR, ObjectType::Axis);
  ASSERT_TRUE(units.init(UNIT_OBJ_LINEAR));
  IObjUnitCfg* given = &units;
  EXPECT_FALSE(ObjHelper::isParamRange("motion/axs/ax1/cfg/lim/pos-max", 2.0, 0.0, 1.0, &dia, ObjectType::Axis,
                                       UnitValueType::POSITION, given));
  ASSERT_EQ(dia.sent.size(), 1u);
  EXPECT_EQ(dia.last().detail, 0x0C560231u);
  EXPECT_EQ(dia.last().text, "actual: 2000.000000 mm, allowed: 1000.000000 mm");
  EXPECT_TRUE(ObjHelper::isParamRange("motion/axs/ax1/cfg/lim/pos-max", 1.0, 0.0, 1.0, &dia, ObjectType::Axis,
                                      UnitValueType::POSITION, given));
  // Still the one message from the refusal: 1.0 lies exactly on the bound, passes and adds
  // nothing.
  EXPECT_EQ(dia.sent.size(), 1u);
}

TEST_F(ObjHelperTest, PcsSetReportsEveryViolation) {
  PCSSet set;
  set.rotationZyz[1].unit = UNIT_MM;  // linear unit on an angle
  set.offsetXyz[2].value = 2e9;       // beyond 1e9
  set.addOffset[9].unit = UNIT_M_PER_S;
  EXPECT_FALSE(ObjHelper::validatePCSSet("p1", set, &dia));
  // Checking goes on after a violation, and the messages come in the order offset, orientation,
  // additional offset, not in the order set up above. A bad value is reported at its element, as
  // offset-xyz[2], a bad unit at the matching units path, as orientation-units[1].
  ASSERT_EQ(dia.sent.size(), 3u);
  const std::string base = "motion/cfg/coord-systems/pcs/sets/p1";
  EXPECT_EQ(dia.sent[0].uri, base + "/offset-xyz[2]");
  EXPECT_EQ(dia.sent[0].detail, 0x0C560231u);
  EXPECT_EQ(dia.sent[1].uri, base + "/orientation-units[1]");
  EXPECT_EQ(dia.sent[1].detail, 0x0C560234u);
  EXPECT_EQ(dia.sent[2].uri, base + "/offset-aux-units[9]");
  EXPECT_EQ(dia.sent[2].detail, 0x0C560235u);
  dia.sent.clear();
  EXPECT_TRUE(ObjHelper::validatePCSSet("p1", PCSSet{}, &dia));
  EXPECT_TRUE(dia.sent.empty());
  EXPECT_TRUE(ObjHelper::validatePCSSetPart("x", nullptr, 0, UNIT_OBJ_LINEAR, &dia));
}

TEST_F(ObjHelperTest, ToolAndAffineSetsUseTheirPaths) {
  ToolDataSet tool;
  tool.radius[0].unit = UNIT_DEG;
  EXPECT_FALSE(ObjHelper::validateToolDataSet("t1", tool, &dia));
  EXPECT_EQ(dia.last().uri, "motion/cfg/functions/tool-data/sets/t1/radius-units[0]");
  AffCrdTrafoSet aff;
  aff.offsetXyz[0].value = std::numeric_limits<double>::quiet_NaN();
  // The root path comes from the caller here, while the tool check above supplies its own; set
  // name and element are appended to it.
  EXPECT_FALSE(ObjHelper::validateAffCrdTrafoSet("c1", aff, &dia, "motion/cfg/coord-systems/ccs/sets"));
  EXPECT_EQ(dia.last().uri, "motion/cfg/coord-systems/ccs/sets/c1/offset-xyz[0]");
}

// The unit checks name the first mismatch they find: an unknown unit, then
// the value type, then the kind; kinematics positions 0 to 2 are linear,
// 3 to 5 rotational and the others free.
TEST_F(ObjHelperTest, UnitChecksNameTheFirstMismatch) {
  struct UnitCase {
    UnitValueType type;
    UnitObjType kind;
    Unit unit;
    uint32_t detail;  // 0: accepted
    const char* text;
  } unitCases[] = {
      {UnitValueType::POSITION, UNIT_OBJ_LINEAR, UNIT_MM, 0, ""},
      {UnitValueType::POSITION, UNIT_OBJ_ANY, UNIT_DEG, 0, ""},
      {UnitValueType::POSITION, UNIT_OBJ_ROTATIONAL, UNIT_MM, 0x0C560234, "required rotational unit; given linear unit"},
      {UnitValueType::POSITION, UNIT_OBJ_LINEAR, UNIT_DEG, 0x0C560233, "required linear unit; given rotational unit"},
      {UnitValueType::VELOCITY, UNIT_OBJ_LINEAR, UNIT_MM, 0x0C560235,
       "required velocity unit; given position+length unit"},
      {UnitValueType::POSITION, UNIT_OBJ_LINEAR, static_cast<Unit>(5), 0x0C560236, ""},
      {UnitValueType::POSITION, UNIT_OBJ_LINEAR, static_cast<Unit>(193), 0x0C560236, ""},
  };
  for (const UnitCase& c : unitCases) {
    dia.sent.clear();
    const bool ok = ObjHelper::checkUnit("motion/axs/*/cfg/units/position", c.unit, c.type, c.kind, &dia,
                                         ObjectType::Axis);
    const std::string at = "unit " + std::to_string(static_cast<unsigned>(c.unit));
    EXPECT_EQ(ok, c.detail == 0) << at;
    if (c.detail != 0) {
      ASSERT_EQ(dia.sent.size(), 1u) << at;
      EXPECT_EQ(dia.last().main, 0x090F0051u) << at;
      EXPECT_EQ(dia.last().detail, c.detail) << at;
      EXPECT_EQ(dia.last().text, c.text) << at;
    } else {
      EXPECT_TRUE(dia.sent.empty()) << at;
    }
  }

  // Here the position index picks the required kind, and a wrong kind has its own details:
  // 0x0C560254 at a linear position, 0x0C560255 at a rotational one. Free positions such as 6 and
  // 15 take degrees or millimetres, but index 7 shows that they still refuse a velocity unit.
  struct KinCase {
    std::uint32_t index;
    Unit unit;
    uint32_t detail;
    const char* text;
  } kinCases[] = {
      {0, UNIT_MM, 0, ""},
      {5, UNIT_DEG, 0, ""},
      {6, UNIT_DEG, 0, ""},
      {15, UNIT_MM, 0, ""},
      {2, UNIT_DEG, 0x0C560254, "index 2: required linear unit; given rotational unit"},
      {3, UNIT_MM, 0x0C560255, "index 3: required rotational unit; given linear unit"},
      {1, UNIT_MM_PER_MIN, 0x0C560256, "index 1: required position+length unit; given velocity unit"},
      {7, UNIT_MM_PER_MIN, 0x0C560256, "index 7: required position+length unit; given velocity unit"},
      {4, static_cast<Unit>(169), 0x0C560236, "index: 4; unit 169"},
  };
  for (const KinCase& c : kinCases) {
    dia.sent.clear();
    const bool ok = ObjHelper::checkKinPosUnit("motion/kin/*/cfg/units/position", c.unit, c.index, &dia);
    const std::string at = "index " + std::to_string(c.index);
    EXPECT_EQ(ok, c.detail == 0) << at;
    if (c.detail != 0) {
      ASSERT_EQ(dia.sent.size(), 1u) << at;
      EXPECT_EQ(dia.last().main, 0x090F0052u) << at;
      EXPECT_EQ(dia.last().detail, c.detail) << at;
      EXPECT_EQ(dia.last().text, c.text) << at;
    } else {
      EXPECT_TRUE(dia.sent.empty()) << at;
    }
  }
}

TEST_F(ObjHelperTest, SafeZones) {
  SafeZone zone;
  EXPECT_FALSE(ObjHelper::validateSafeZone("z", zone, &dia));  // no coordinate system
  ASSERT_EQ(dia.sent.size(), 1u);
  EXPECT_EQ(dia.last().detail, 0x0C560259u);

  dia.sent.clear();
  zone.cos = motion::core::cmd::kin::CmdTargetCOS::MCS;  // three limits
  zone.type = SafeZoneType::UNDEF;
  zone.box[0] = {0.0, 0.5, UNIT_MM, true};
  zone.box[1] = {0.2, 0.2, UNIT_MM, true};  // min not below max
  zone.box[3] = {0.0, 1.0, UNIT_MM, true};  // beyond the allowed count
  zone.box[5] = {5.0, 1.0, UNIT_MM, false};  // inactive: not checked
  EXPECT_FALSE(ObjHelper::validateSafeZone("z", zone, &dia));
  // One message each for the type, box[1] and the count. Equal bounds are refused, hence 0.2 and
  // 0.2 in box[1]. MCS allows indexes 0 to 2, so the active box[3] is too many; box[5] lies beyond
  // as well and has min above max, but being inactive it adds nothing.
  ASSERT_EQ(dia.sent.size(), 3u);
  EXPECT_EQ(dia.sent[0].detail, 0x0C560260u);
  EXPECT_EQ(dia.sent[1].detail, 0x0C560240u);
  EXPECT_EQ(dia.sent[1].uri, "motion/cfg/safe-areas/z/box[1]/pos-min");
  EXPECT_EQ(dia.sent[1].text, "/box[1]/pos-min: 200.000000mm; /box[1]/pos-max: 200.000000mm");
  EXPECT_EQ(dia.sent[2].detail, 0x0C560261u);
  EXPECT_EQ(dia.sent[2].text, "Safe zone COS: MCS; allowed limits: 3");

  dia.sent.clear();
  zone.cos = motion::core::cmd::kin::CmdTargetCOS::ACS;  // allows 16
  zone.type = SafeZoneType::SAFE_ZONE;
  // Now 0.2 lies below 0.3, and box[3] fits because ACS allows 16 limits. The inactive box[5]
  // still holds 5.0 and 1.0, and the zone passes all the same.
  zone.box[1].max = 0.3;
  EXPECT_TRUE(ObjHelper::validateSafeZone("z", zone, &dia));
  EXPECT_TRUE(dia.sent.empty());
}

}  // namespace
