/*
 * Checks the small helpers of trafo_rules: keeping the first failure of several steps, reading a
 * double parameter, and filling descriptions of parameters and axes. The first two work together,
 * since readDouble reports through the same running result that record updates.
 */
#include "../src/trafo_rules.h"

#include <string>

#include <gtest/gtest.h>

namespace motion::robotics::joint_trafo {
namespace {

namespace jt = motion::core::joint_trafo;

constexpr jt::JntTrafoResult OK = jt::JNT_TRAFO_OK;

TEST(TrafoRulesTest, FirstFailureOfARowIsKept) {
  // The running result starts as OK. The first failure replaces it, and neither a later OK nor
  // another failure changes it again.
  jt::JntTrafoResult first = OK;
  trafo_rules::record(first, OK);
  EXPECT_EQ(first, OK);
  trafo_rules::record(first, jt::JNT_TRAFO_WRONG_TYPE);
  trafo_rules::record(first, OK);
  trafo_rules::record(first, jt::JNT_TRAFO_PARAM_MISSING);
  EXPECT_EQ(first, jt::JNT_TRAFO_WRONG_TYPE);
}

TEST(TrafoRulesTest, ReadDoubleStoresOnlyDoubles) {
  jt::ParamValues params;
  params.params["geometry"] = {{"l1", 12.5}, {"l2", std::int64_t{3}}, {"l3", std::string("x")}};
  struct Case {
    char const* group;
    char const* name;
    double value;
    jt::JntTrafoResult result;
  };
  // A value of -1 means the member was left alone. An integer 3 is not converted, and a known name
  // in an unknown group counts as missing.
  Case const cases[] = {
      {"geometry", "l1", 12.5, OK},
      {"geometry", "l2", -1.0, jt::JNT_TRAFO_WRONG_TYPE},
      {"geometry", "l3", -1.0, jt::JNT_TRAFO_WRONG_TYPE},
      {"geometry", "l4", -1.0, jt::JNT_TRAFO_PARAM_MISSING},
      {"coupling", "l1", -1.0, jt::JNT_TRAFO_PARAM_MISSING},
  };
  for (Case const& c : cases) {
    // Reset for every row, because a failure kept from the row before would hide the result of
    // this one.
    double member = -1.0;
    jt::JntTrafoResult first = OK;
    trafo_rules::readDouble(params, c.group, c.name, member, first);
    EXPECT_EQ(member, c.value) << c.group << "/" << c.name;
    EXPECT_EQ(first, c.result) << c.group << "/" << c.name;
  }
  // An earlier failure stays the one reported; the value is still read.
  double member = 0.0;
  jt::JntTrafoResult first = jt::JNT_TRAFO_PARAM_MISSING;
  // The wrong type met here must not replace the earlier result, and the next call still has to
  // store 12.5.
  trafo_rules::readDouble(params, "geometry", "l2", member, first);
  trafo_rules::readDouble(params, "geometry", "l1", member, first);
  EXPECT_EQ(first, jt::JNT_TRAFO_PARAM_MISSING);
  EXPECT_EQ(member, 12.5);
}

TEST(TrafoRulesTest, GeometryParameterPointsIntoDrawingAndGeometryPage) {
  // The image is the drawing plus "#id_" and the name, the link is the base plus "_" and the
  // group. The first flag chooses rotational or linear units, the second becomes extraFlag; the
  // second description below swaps both.
  jt::CfgParamDescription const p =
      trafo_rules::geometryParameter("$DIDU/pics/arm_dimensions.svg", "tkeyword=Arm", "geometry", "a1",
                                     "Angle of the arm.", "Flange configuration", true, false);
  EXPECT_EQ(p.name, "a1");
  EXPECT_EQ(p.description, "Angle of the arm.");
  EXPECT_EQ(p.image, "$DIDU/pics/arm_dimensions.svg#id_a1");
  EXPECT_EQ(p.docuLink, "tkeyword=Arm_geometry");
  EXPECT_EQ(p.group, "geometry");
  EXPECT_EQ(p.subGroup, "Flange configuration");
  EXPECT_EQ(p.unitObjType, motion::core::UNIT_OBJ_ROTATIONAL);
  EXPECT_EQ(p.unitValueType, motion::core::UnitValueType::POSITION);
  EXPECT_EQ(p.varType, jt::CFG_VAR_DOUBLE);
  EXPECT_FALSE(p.extraFlag);
  EXPECT_TRUE(p.textList.empty());
  EXPECT_TRUE(p.properties.empty());

  jt::CfgParamDescription const l =
      trafo_rules::geometryParameter("d.svg", "tkeyword=Arm", "geometry", "l1", "Length.", "Arm lengths", false, true);
  EXPECT_EQ(l.unitObjType, motion::core::UNIT_OBJ_LINEAR);
  EXPECT_TRUE(l.extraFlag);
}

TEST(TrafoRulesTest, RequiredAxisIsMandatoryAndPointsIntoJointsPage) {
  // Axes link to the "_joints" page instead of a group page.
  jt::RequiredAxis const a = trafo_rules::requiredAxis("$DIDU/pics/arm_axes.svg", "tkeyword=Arm", "Lin2",
                                                       "The second linear axis", jt::AXIS_TYPE_LINEAR);
  EXPECT_EQ(a.name, "Lin2");
  EXPECT_EQ(a.description, "The second linear axis");
  EXPECT_EQ(a.image, "$DIDU/pics/arm_axes.svg#id_Lin2");
  EXPECT_EQ(a.docuLink, "tkeyword=Arm_joints");
  EXPECT_EQ(a.axisType, jt::AXIS_TYPE_LINEAR);
  EXPECT_TRUE(a.mandatory);
  EXPECT_TRUE(a.properties.empty());
}

}  // namespace
}  // namespace motion::robotics::joint_trafo
