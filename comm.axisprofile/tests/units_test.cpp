/*
 * Pins the unit table behind UnitHelper: factors to and from SI, lookups by text and by URI, the
 * units offered per object and value type, and the defaults of an ObjUnitConfig. Conversions
 * report success through their return value and write the number into an output argument, so both
 * are checked together. Units are plain numeric codes, and the expected codes, factors and list
 * sizes have to change along with the table.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "comm/axisprofile/units.h"
#include "testing/fp_guard.h"

using namespace comm::axisprofile;

class UnitsTest : public testing_support::FpCleanTest {};

TEST_F(UnitsTest, ConversionsToAndFromSI) {
  struct Case {
    int32_t objType, valueType;
    double value;
    Unit unit;
    bool ok;
    double expected;
  };
  // Code 13 is refused for object type 1 and accepted for type 2, so whether a unit is valid
  // depends on the object type as well as on the code. Unit 72 has the factor 6: 1.0 becomes 6.0
  // here, and 12.0 comes back as 2.0 further down.
  const Case cases[] = {
      {0, 1, 1.0, 42, true, 1.0 / 60},           {1, 0, 1.0, 13, false, 0.0},
      {2, 0, 1.0, 13, true, 0.0254},             {1, 5, 2.0, 171, true, 2 * 0.11298482902761668},
      {1, 1, 1.0, 72, true, 6.0},                {1, 0, 1.0, 21, true, 180.0 / M_PI},
      {0, 0, 1.0, 5, false, 0.0},                {0, 0, 1.0, UNIT_NONE, false, 0.0},
      {0, 4, 1.0, 157, true, 4.4482216152605},   {2, 6, 2.0, 180, true, 0.002},
  };
  for (const Case& c : cases) {
    // The start value -7.0 shows that a refused conversion leaves the output untouched.
    double out = -7.0;
    EXPECT_EQ(UnitHelper::convertToSI(c.objType, c.valueType, c.value, c.unit, out), c.ok) << c.unit;
    EXPECT_DOUBLE_EQ(out, c.ok ? c.expected : -7.0) << c.unit;
  }
  double out = 0.0;
  EXPECT_TRUE(UnitHelper::convertFromSI(0, 0, 1.0, 1u, out));
  EXPECT_DOUBLE_EQ(out, 1.0);
  EXPECT_TRUE(UnitHelper::convertFromSI(1, 1, 12.0, 72u, out));
  EXPECT_DOUBLE_EQ(out, 2.0);
}

TEST_F(UnitsTest, LookupsByTextAndUri) {
  Unit unit = 0;
  EXPECT_FALSE(UnitHelper::stringToEnum("MM", unit));
  // "mil" and "thou" keep separate codes, 15 and 14, and must not be merged as synonyms.
  EXPECT_TRUE(UnitHelper::stringToEnum("mil", unit));
  EXPECT_EQ(unit, 15u);
  EXPECT_TRUE(UnitHelper::stringToEnum("thou", unit));
  EXPECT_EQ(unit, 14u);
  EXPECT_TRUE(UnitHelper::uriStringToEnum("arcmin-per-min", unit));
  EXPECT_EQ(unit, 68u);
  EXPECT_STREQ(UnitHelper::unitToURIString(78), "m-per-s^2");
  // Code 5 has no entry: its text is null, and conversion and validation both refuse it.
  EXPECT_EQ(UnitHelper::unitToString(5), nullptr);
  EXPECT_EQ(UnitHelper::findData(187), nullptr);
  double out = 0;
  EXPECT_TRUE(UnitHelper::convertToSI(0, 1, 2.0, std::string("mm-per-s"), out));
  EXPECT_DOUBLE_EQ(out, 0.002);
  EXPECT_FALSE(UnitHelper::validateUnit(0, 0, 5));
}

TEST_F(UnitsTest, UnitListsAndDefaults) {
  const auto rotVel = UnitHelper::getAvailableUnitsURI(1, 1);
  ASSERT_EQ(rotVel.size(), 12u);
  EXPECT_EQ(rotVel.front(), "rad-per-s");
  EXPECT_EQ(rotVel.back(), "rpm");
  EXPECT_EQ(UnitHelper::getAvailableUnitsURI(0, 4).size(), 7u);
  ObjUnitConfig config;
  UnitHelper::initObjUnitConfig(7, config);
  EXPECT_EQ(config.units[0], UNIT_NONE);
  EXPECT_EQ(config.units[6], 0u);
  UnitHelper::initObjUnitConfig(1, config);
  EXPECT_EQ(config.units[1], 72u);
  EXPECT_EQ(UnitHelper::getUnitTypes().front(), "position+length");
}
