#include "motion/core/unit_helper.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>

#include "testing/fp_guard.h"

using namespace motion::core;
using testing_support::FpCleanTest;
using testing_support::FpCleanTestWithParam;

namespace {

struct UnitRow {
  std::uint32_t unit;
  const char* abbreviation;
  const char* name;
  const char* uri;
  double factor;
  std::uint32_t kind;
  std::uint32_t valueType;
};

// Reference table of every defined unit.
const UnitRow UNIT_ROWS[] = {
#include "unit_reference_table.inc"
};

std::ostream& operator<<(std::ostream& os, const UnitRow& r) { return os << "unit " << r.unit; }

Unit U(std::uint32_t v) { return static_cast<Unit>(v); }
UnitValueType VT(std::uint32_t v) { return static_cast<UnitValueType>(v); }
UnitObjType K(std::uint32_t v) { return static_cast<UnitObjType>(v); }

class MovBaseUnitTableTest : public testing_support::FpCleanTest {};

TEST_F(MovBaseUnitTableTest, ExactlyTheReferenceUnitsAreDefined) {
  std::set<std::uint32_t> defined;
  for (const auto& row : UNIT_ROWS) {
    defined.insert(row.unit);
  }
  ASSERT_EQ(defined.size(), 104u);
  for (std::uint32_t u = 0; u <= 193; ++u) {
    EXPECT_EQ(UnitHelper::unitToNameString(U(u)) != nullptr, defined.count(u) == 1) << "unit " << u;
  }
}

class MovBaseUnitRowTest : public FpCleanTestWithParam<UnitRow> {};

TEST_P(MovBaseUnitRowTest, TableEntryTextsFactorAndClassificationMatch) {
  const UnitRow& row = GetParam();
  const Unit unit = U(row.unit);
  EXPECT_STREQ(UnitHelper::unitToString(unit), row.abbreviation);
  EXPECT_STREQ(UnitHelper::unitToNameString(unit), row.name);
  EXPECT_STREQ(UnitHelper::unitToURIString(unit), row.uri);
  double factor = 0.0;
  ASSERT_TRUE(UnitHelper::findFactor(unit, factor));
  EXPECT_EQ(factor, row.factor);  // exact double
  UnitObjType kind = UNIT_OBJ_ANY;
  UnitValueType vt = UnitValueType::TORQUE_RAMP;
  ASSERT_TRUE(UnitHelper::getUnitData(unit, kind, vt));
  EXPECT_EQ(static_cast<std::uint32_t>(kind), row.kind);
  EXPECT_EQ(static_cast<std::uint32_t>(vt), row.valueType);
  const UnitHelper::ConversionData* data = UnitHelper::findData(unit);
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(data->factor, row.factor);
}

TEST_P(MovBaseUnitRowTest, TextLookupsFindTheUnit) {
  const UnitRow& row = GetParam();
  Unit found = UNIT_NONE;
  ASSERT_TRUE(UnitHelper::stringToEnum(row.abbreviation, found));
  EXPECT_EQ(found, U(row.unit));
  found = UNIT_NONE;
  ASSERT_TRUE(UnitHelper::uriStringToEnum(row.uri, found));
  EXPECT_EQ(found, U(row.unit));
}

TEST_P(MovBaseUnitRowTest, ValidationAcceptsOwnKindAndValueTypeOnly) {
  const UnitRow& row = GetParam();
  const Unit unit = U(row.unit);
  EXPECT_TRUE(UnitHelper::validateUnit(K(row.kind), VT(row.valueType), unit));
  EXPECT_TRUE(UnitHelper::validateUnit(UNIT_OBJ_ANY, VT(row.valueType), unit));
  for (std::uint32_t vt = 0; vt < UNIT_VALUE_TYPE_COUNT; ++vt) {
    if (vt != row.valueType) {
      EXPECT_FALSE(UnitHelper::validateUnit(K(row.kind), VT(vt), unit)) << "value type " << vt;
    }
  }
  const bool anyKind = row.kind == UNIT_OBJ_ANY;
  EXPECT_EQ(UnitHelper::validateUnit(UNIT_OBJ_LINEAR, VT(row.valueType), unit), anyKind || row.kind == 0);
  EXPECT_EQ(UnitHelper::validateUnit(UNIT_OBJ_ROTATIONAL, VT(row.valueType), unit), anyKind || row.kind == 1);
}

TEST_P(MovBaseUnitRowTest, ConversionToAndFromSIUsesTheFactor) {
  const UnitRow& row = GetParam();
  const Unit unit = U(row.unit);
  const double value = 2.5;
  double si = 0.0;
  ASSERT_TRUE(UnitHelper::convertToSI(K(row.kind), VT(row.valueType), value, unit, si));
  EXPECT_EQ(si, value * row.factor);
  double back = 0.0;
  ASSERT_TRUE(UnitHelper::convertFromSI(K(row.kind), VT(row.valueType), si, unit, back));
  EXPECT_NEAR(back, value, 1e-12 * value);
  // The text forms: std::string is the URI text, const char* the abbreviation.
  double viaUri = 0.0;
  double viaAbbr = 0.0;
  ASSERT_TRUE(UnitHelper::convertToSI(K(row.kind), VT(row.valueType), value, std::string(row.uri), viaUri));
  ASSERT_TRUE(UnitHelper::convertToSI(K(row.kind), VT(row.valueType), value, row.abbreviation, viaAbbr));
  EXPECT_EQ(viaUri, si);
  EXPECT_EQ(viaAbbr, si);
  ASSERT_TRUE(UnitHelper::convertFromSI(K(row.kind), VT(row.valueType), si, std::string(row.uri), viaUri));
  ASSERT_TRUE(UnitHelper::convertFromSI(K(row.kind), VT(row.valueType), si, row.abbreviation, viaAbbr));
  EXPECT_EQ(viaUri, back);
  EXPECT_EQ(viaAbbr, back);
  // In place, unit alone.
  double inPlace = value;
  ASSERT_TRUE(UnitHelper::convertToSI(unit, inPlace));
  EXPECT_EQ(inPlace, si);
  ASSERT_TRUE(UnitHelper::convertFromSI(unit, inPlace));
  EXPECT_EQ(inPlace, back);
}

TEST_P(MovBaseUnitRowTest, ListedInAvailableUrisOfItsKindAndValueType) {
  const UnitRow& row = GetParam();
  const std::uint32_t kinds[] = {0, 1};
  for (std::uint32_t kind : kinds) {
    const auto uris = UnitHelper::getAvailableUnitsURI(K(kind), VT(row.valueType));
    const bool listed = std::find(uris.begin(), uris.end(), row.uri) != uris.end();
    EXPECT_EQ(listed, row.kind == kind || row.kind == UNIT_OBJ_ANY) << "kind " << kind;
  }
}

INSTANTIATE_TEST_SUITE_P(AllUnits, MovBaseUnitRowTest, ::testing::ValuesIn(UNIT_ROWS),
                         [](const ::testing::TestParamInfo<UnitRow>& info) {
                           return "unit" + std::to_string(info.param.unit);
                         });

class MovBaseUnitHelperTest : public FpCleanTest {};

TEST_F(MovBaseUnitHelperTest, ValidateUnitFollowsKindRules) {
  EXPECT_TRUE(UnitHelper::validateUnit(UNIT_OBJ_LINEAR, UnitValueType::POSITION, U(3)));
  EXPECT_FALSE(UnitHelper::validateUnit(UNIT_OBJ_ROTATIONAL, UnitValueType::POSITION, U(3)));
  EXPECT_TRUE(UnitHelper::validateUnit(UNIT_OBJ_ANY, UnitValueType::POSITION, U(23)));
  EXPECT_TRUE(UnitHelper::validateUnit(UNIT_OBJ_ROTATIONAL, UnitValueType::FORCE, U(147)));
}

TEST_F(MovBaseUnitHelperTest, GapsAndNoUnitAreRefusedEverywhere) {
  for (std::uint32_t u : {5u, 169u, 192u, 193u, 1000u}) {
    SCOPED_TRACE(u);
    double value = 7.0;
    double out = 3.0;
    UnitObjType kind = UNIT_OBJ_ROTATIONAL;
    UnitValueType vt = UnitValueType::JERK;
    EXPECT_FALSE(UnitHelper::validateUnit(UNIT_OBJ_ANY, UnitValueType::POSITION, U(u)));
    EXPECT_FALSE(UnitHelper::findFactor(U(u), out));
    EXPECT_FALSE(UnitHelper::getUnitData(U(u), kind, vt));
    EXPECT_EQ(kind, UNIT_OBJ_ROTATIONAL);
    EXPECT_EQ(UnitHelper::unitToString(U(u)), nullptr);
    EXPECT_EQ(UnitHelper::unitToNameString(U(u)), nullptr);
    EXPECT_EQ(UnitHelper::unitToURIString(U(u)), nullptr);
    EXPECT_FALSE(UnitHelper::convertToSI(UNIT_OBJ_ANY, UnitValueType::POSITION, 1.0, U(u), out));
    EXPECT_FALSE(UnitHelper::convertFromSI(UNIT_OBJ_ANY, UnitValueType::POSITION, 1.0, U(u), out));
    EXPECT_FALSE(UnitHelper::convertToSI(U(u), value));
    EXPECT_FALSE(UnitHelper::convertFromSI(U(u), value));
    EXPECT_EQ(out, 3.0);
    EXPECT_EQ(value, 7.0);
  }
}

TEST_F(MovBaseUnitHelperTest, FindDataGivesZeroEntryForGapAndNullAbove192) {
  const UnitHelper::ConversionData* gap = UnitHelper::findData(U(169));
  ASSERT_EQ(gap, &UnitHelper::s_convData[169]);
  EXPECT_EQ(gap->name, nullptr);
  EXPECT_EQ(gap->factor, 0.0);
  EXPECT_EQ(UnitHelper::findData(U(193)), nullptr);
}

TEST_F(MovBaseUnitHelperTest, ReferenceConversions) {
  double out = 0.0;
  ASSERT_TRUE(UnitHelper::convertToSI(UNIT_OBJ_LINEAR, UnitValueType::VELOCITY, 60000.0, U(44), out));
  EXPECT_NEAR(out, 1.0, 1e-15);
  ASSERT_TRUE(UnitHelper::convertFromSI(UNIT_OBJ_ROTATIONAL, UnitValueType::POSITION, 180.0, U(21), out));
  EXPECT_NEAR(out, M_PI, 1e-15);
}

TEST_F(MovBaseUnitHelperTest, TextFormsOfConversionUseUriOrAbbreviation) {
  double out = 0.0;
  EXPECT_TRUE(UnitHelper::convertToSI(UNIT_OBJ_LINEAR, UnitValueType::VELOCITY, 1.0, std::string("mm-per-s"), out));
  EXPECT_FALSE(UnitHelper::convertToSI(UNIT_OBJ_LINEAR, UnitValueType::VELOCITY, 1.0, "mm-per-s", out));
  EXPECT_TRUE(UnitHelper::convertToSI(UNIT_OBJ_LINEAR, UnitValueType::VELOCITY, 1.0, "mm/s", out));
  EXPECT_FALSE(UnitHelper::convertToSI(UNIT_OBJ_LINEAR, UnitValueType::VELOCITY, 1.0, std::string("mm/s"), out));
  EXPECT_FALSE(UnitHelper::convertToSI(UNIT_OBJ_LINEAR, UnitValueType::VELOCITY, 1.0, static_cast<const char*>(nullptr), out));
}

TEST_F(MovBaseUnitHelperTest, StringLookupsAreCaseSensitive) {
  Unit u = UNIT_NONE;
  EXPECT_FALSE(UnitHelper::stringToEnum("MM", u));
  EXPECT_EQ(u, UNIT_NONE);
  ASSERT_TRUE(UnitHelper::stringToEnum("thou", u));
  EXPECT_EQ(u, U(14));
  ASSERT_TRUE(UnitHelper::stringToEnum("mil", u));
  EXPECT_EQ(u, U(15));
  EXPECT_STREQ(UnitHelper::unitToNameString(U(14)), UnitHelper::unitToNameString(U(15)));
  EXPECT_FALSE(UnitHelper::stringToEnum(nullptr, u));
  EXPECT_FALSE(UnitHelper::uriStringToEnum(nullptr, u));
}

TEST_F(MovBaseUnitHelperTest, AvailableUrisOfForceAndAnyKindPosition) {
  const std::vector<std::string> force = {"N", "mN", "kN", "MN", "dyn", "lbf", "pdl"};
  EXPECT_EQ(UnitHelper::getAvailableUnitsURI(UNIT_OBJ_LINEAR, UnitValueType::FORCE), force);
  EXPECT_TRUE(UnitHelper::getAvailableUnitsURI(UNIT_OBJ_ANY, UnitValueType::POSITION).empty());
}

TEST_F(MovBaseUnitHelperTest, InitObjUnitConfigDefaultsPerKind) {
  ObjUnitConfig cfg{};
  UnitHelper::initObjUnitConfig(UNIT_OBJ_LINEAR, cfg);
  EXPECT_EQ(cfg, (ObjUnitConfig{U(3), U(44), U(78), U(113), U(147), U(164), U(179), U(187), U(166)}));
  UnitHelper::initObjUnitConfig(K(3), cfg);
  EXPECT_EQ(cfg, (ObjUnitConfig{U(3), U(44), U(78), U(113), U(147), U(164), U(179), U(187), U(166)}));
  UnitHelper::initObjUnitConfig(UNIT_OBJ_ROTATIONAL, cfg);
  EXPECT_EQ(cfg, (ObjUnitConfig{U(23), U(72), U(96), U(130), U(147), U(164), U(179), U(187), U(166)}));
  UnitHelper::initObjUnitConfig(K(7), cfg);
  EXPECT_EQ(cfg, (ObjUnitConfig{U(193), U(0), U(0), U(0), U(0), U(0), U(0), U(0), U(0)}));
}

TEST_F(MovBaseUnitHelperTest, InitKinUnitConfigHasDegreesForOrientation) {
  KinUnitConfig cfg{};
  UnitHelper::initKinUnitConfig(cfg);
  for (std::uint32_t i = 0; i < KIN_UNIT_CONFIG_SIZE; ++i) {
    EXPECT_EQ(cfg[i], (i >= 3 && i <= 5) ? UNIT_DEG : UNIT_MM) << i;
  }
}

TEST_F(MovBaseUnitHelperTest, ChangeFactorFromLinearDefaultsToMetre) {
  ObjUnitConfig first{};
  UnitHelper::initObjUnitConfig(UNIT_OBJ_LINEAR, first);
  ObjUnitConfig second = first;
  second[0] = UNIT_M;
  second[1] = UNIT_NONE;  // undefined: factor 1
  UnitChangeFactors factors{};
  UnitHelper::getObjUnitConfigChangeFactor(first, second, factors);
  EXPECT_DOUBLE_EQ(factors[0], 1000.0);
  EXPECT_EQ(factors[1], 1.0);
  for (std::uint32_t i = 2; i < UNIT_VALUE_TYPE_COUNT; ++i) {
    EXPECT_EQ(factors[i], 1.0) << i;
  }
}

TEST_F(MovBaseUnitHelperTest, ConvertFromSIByConfigGivesAbbreviation) {
  ObjUnitConfig cfg{};
  UnitHelper::initObjUnitConfig(UNIT_OBJ_LINEAR, cfg);
  const char* text = nullptr;
  double v1 = 0.5;
  double v2 = 0.25;
  ASSERT_TRUE(UnitHelper::convertFromSI(UnitValueType::POSITION, cfg, text, v1, v2));
  EXPECT_STREQ(text, "mm");
  EXPECT_DOUBLE_EQ(v1, 500.0);
  EXPECT_DOUBLE_EQ(v2, 250.0);
  cfg[0] = U(169);
  double v = 1.0;
  EXPECT_FALSE(UnitHelper::convertFromSI(UnitValueType::POSITION, cfg, text, v));
  EXPECT_STREQ(text, "");
  EXPECT_EQ(v, 1.0);
  text = nullptr;
  EXPECT_FALSE(UnitHelper::convertFromSI(static_cast<UnitValueType>(9), cfg, text, v));
  EXPECT_STREQ(text, "");
}

TEST_F(MovBaseUnitHelperTest, UnitTypesInValueTypeOrder) {
  const std::vector<std::string> expected = {"position+length", "velocity", "acceleration", "jerk", "force",
                                             "torque", "time", "frequency", "torque_ramp"};
  EXPECT_EQ(UnitHelper::getUnitTypes(), expected);
}

TEST_F(MovBaseUnitHelperTest, SpecialEntries) {
  EXPECT_STREQ(UnitHelper::unitToString(U(0)), "km");
  EXPECT_STREQ(UnitHelper::unitToString(U(168)), "Nm/h");
  EXPECT_STREQ(UnitHelper::unitToString(U(83)), "g");
  EXPECT_STREQ(UnitHelper::unitToURIString(U(83)), "g");
  EXPECT_STREQ(UnitHelper::unitToString(U(117)), "g/s");
  EXPECT_STREQ(UnitHelper::unitToString(U(28)), "\"");
  EXPECT_STREQ(UnitHelper::unitToString(U(27)), "'");
  double f = 0.0;
  ASSERT_TRUE(UnitHelper::findFactor(U(72), f));
  EXPECT_EQ(f, 6.0);
}

}  // namespace
