// Parameter lookups, range checks and configuration checks shared by the
// joint transformations.

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "fe_guard.h"
#include "motion/core/diag_collector.h"
#include "motion/core/joint_trafo/parameter_helper.h"

namespace motion::core::joint_trafo {
namespace {

using namespace parameter_helper;
using motion::kinematics::test::FeGuardTest;

// The group name comes back in the URI of a diagnosis, as in kin/robot/groups/geometry/l1.
constexpr char const* G = "geometry";

class ParameterHelperTest : public FeGuardTest {
 protected:
  // The override replaces the base method, so the base SetUp has to be called explicitly. The path
  // set here is the front part of the URIs the tests compare.
  void SetUp() override {
    FeGuardTest::SetUp();
    diag.setUriBasePath("kin/robot");
  }
  // Returns a reference to the collector's own list, so each call shows what has been reported so
  // far, and diag.clear() empties it.
  std::vector<IDiagCollector::DiagInfo> const& found() const { return diag.getAllDiag(); }

  DiagCollector diag;
  ParamValues params;
  JntTrafoResult result = JNT_TRAFO_OK;
};

TEST_F(ParameterHelperTest, FindParameterCopiesValueOrReportsMissing) {
  params.params[G]["l1"] = 0.5;
  ParamValue v = std::string("untouched");
  EXPECT_EQ(findParameter(params, G, "l1", v), JNT_TRAFO_OK);
  EXPECT_EQ(std::get<double>(v), 0.5);
  // Set back to a string because the successful lookup turned the variant into a double. A missing
  // name and a missing group must then both leave it untouched.
  v = std::string("untouched");
  EXPECT_EQ(findParameter(params, G, "l2", v), JNT_TRAFO_PARAM_MISSING);
  EXPECT_EQ(findParameter(params, "other", "l1", v), JNT_TRAFO_PARAM_MISSING);
  EXPECT_EQ(std::get<std::string>(v), "untouched");
}

TEST_F(ParameterHelperTest, FindAxisIndexReportsMissingAxis) {
  std::uint32_t idx = 9;
  EXPECT_EQ(findAxisIndex(params, "Rot1", idx), JNT_TRAFO_AXIS_NOT_ASSIGNED);
  params.axisAssignment["Rot1"] = 3;
  EXPECT_EQ(findAxisIndex(params, "Rot1", idx), JNT_TRAFO_OK);
  EXPECT_EQ(idx, 3u);
}

// Indices count from 0, so 16 is the first one past sixteen axes. The caller's index must keep its
// old value when the assignment is refused.
TEST_F(ParameterHelperTest, ResolveAxisIndexRefusesIndexBeyondSixteenAxes) {
  params.axisAssignment["Rot1"] = 16;
  std::uint32_t idx = 4;
  EXPECT_EQ(resolveAxisIndex(params, "Rot1", idx), JNT_TRAFO_OUT_OF_RANGE);
  EXPECT_EQ(idx, 4u);
}

TEST_F(ParameterHelperTest, TypeWordsNameTheAlternatives) {
  EXPECT_STREQ(getParameterTypeAsString(ParamValue{1.0}), "double");
  EXPECT_STREQ(getParameterTypeAsString(ParamValue{std::int64_t{1}}), "integer");
  EXPECT_STREQ(getParameterTypeAsString(ParamValue{std::string("x")}), "string");
}

TEST_F(ParameterHelperTest, WrongTypeIsReportedWithTypeWords) {
  params.params[G]["l1"] = std::int64_t{4};
  double v = 7.0;
  EXPECT_EQ(findParameterWithDiag<double>(params, G, "l1", v, result, diag), JNT_TRAFO_WRONG_TYPE);
  EXPECT_EQ(v, 7.0);
  EXPECT_EQ(result, JNT_TRAFO_WRONG_TYPE);
  ASSERT_EQ(found().size(), 1u);
  EXPECT_EQ(found()[0].mainCode, 0x090F0052u);
  EXPECT_EQ(found()[0].detailedCode, 0x0C560232u);
  EXPECT_EQ(found()[0].uri, "kin/robot/groups/geometry/l1");
  EXPECT_EQ(found()[0].text, "Expected parameter 'l1' as type double but found integer!");

  std::int64_t i = 0;
  params.params[G]["n"] = 2.5;
  EXPECT_EQ(findParameterWithDiag<std::int64_t>(params, G, "n", i, result, diag), JNT_TRAFO_WRONG_TYPE);
  EXPECT_EQ(found().back().text, "Expected parameter 'n' as type integer but found double!");
}

// The return value tells about this lookup, while the result collects over several. An
// unknown-parameter error already in the result stays when a missing parameter follows, but an
// axis error is replaced. The diagnosis is added even when the result is kept.
TEST_F(ParameterHelperTest, KeepRuleKeepsEarlierParameterError) {
  params.params[G]["x"] = 1.0;
  EXPECT_EQ(checkForUnknownParameters(params, {}, diag), JNT_TRAFO_UNKNOWN_PARAM);
  result = JNT_TRAFO_UNKNOWN_PARAM;
  double v = 0;
  EXPECT_EQ(findParameterWithDiag<double>(params, G, "l1", v, result, diag), JNT_TRAFO_PARAM_MISSING);
  EXPECT_EQ(result, JNT_TRAFO_UNKNOWN_PARAM);
  EXPECT_EQ(found().back().text, "Parameter 'l1' not set!");
  result = JNT_TRAFO_AXIS_NOT_ASSIGNED;
  (void)findParameterWithDiag<double>(params, G, "l1", v, result, diag);
  EXPECT_EQ(result, JNT_TRAFO_PARAM_MISSING);
}

// The default is taken as given: -5 lies outside [0, 1] and is still stored, without a diagnosis.
// The range applies to values that are configured.
TEST_F(ParameterHelperTest, MissingOptionalParameterGivesDefaultEvenOutsideRange) {
  double v = 0;
  EXPECT_EQ(findOptionalParameterWithDiag<double>(params, G, "l3", v, 42.0, result, diag), JNT_TRAFO_OK);
  EXPECT_EQ(v, 42.0);
  findAndCheckOptionalRangedParameter(params, G, "l3", v, -5.0, result, diag, 0.0, 1.0);
  EXPECT_EQ(v, -5.0);
  EXPECT_EQ(result, JNT_TRAFO_OK);
  EXPECT_TRUE(found().empty());
}

struct RangeCase {
  double value;
  bool zeroAllowed;
  // The function answers 1 for accepted and 0 for refused, unlike the lookups that return a result
  // code.
  int ret;
  std::uint32_t detailed;  // 0: no diagnosis
  // Compared just for accepted values; in the refused rows it has no meaning.
  double stored;
};

class PositiveParameterTest : public ParameterHelperTest, public ::testing::WithParamInterface<RangeCase> {};

TEST_P(PositiveParameterTest, RangeIsCheckedWithToleranceAndClamped) {
  RangeCase const& c = GetParam();
  params.params[G]["l1"] = c.value;
  double v = -1.0;
  EXPECT_EQ(findAndCheckPositiveParameter(params, G, "l1", v, result, diag, c.zeroAllowed), c.ret);
  if (c.detailed == 0) {
    EXPECT_TRUE(found().empty());
    EXPECT_EQ(result, JNT_TRAFO_OK);
    EXPECT_EQ(v, c.stored);
  } else {
    ASSERT_EQ(found().size(), 1u);
    EXPECT_EQ(found()[0].detailedCode, c.detailed);
    EXPECT_EQ(result, JNT_TRAFO_OUT_OF_RANGE);
  }
}

// Without zero allowed the lower bound is 2e-6: 1e-6 is within the tolerance and raised to 2e-6,
// while 0 is too far below. With zero allowed, -1e-6 becomes 0 and -2e-6 is refused. Falling below
// the range and exceeding it have different detailed codes.
INSTANTIATE_TEST_SUITE_P(Values, PositiveParameterTest,
                         ::testing::Values(RangeCase{0.0, false, 0, 0x0C560230u, 0.0},
                                           RangeCase{1e-6, false, 1, 0, 2e-6},
                                           RangeCase{0.0, true, 1, 0, 0.0},
                                           RangeCase{-1e-6, true, 1, 0, 0.0},
                                           RangeCase{-2e-6, true, 0, 0x0C560230u, 0.0},
                                           RangeCase{1e9 + 1, false, 0, 0x0C560231u, 0.0},
                                           RangeCase{0.5, false, 1, 0, 0.5}));

TEST_F(ParameterHelperTest, RangeTextNamesBoundsAndValue) {
  // 1e-7 lies 1.9e-6 below the lower bound, more than the tolerance forgives. The value is printed
  // with an exponent, since six decimals would show it as zero.
  EXPECT_FALSE(checkRange(G, "l1", 1e-7, result, diag, 2e-6, 1e9));
  ASSERT_EQ(found().size(), 1u);
  EXPECT_EQ(found()[0].text, "Parameter 'l1' expected to be in range [0.000002; 1000000000.000000]! Value=1.000000e-07");
}

// Comparisons with NaN are false, so asking whether the value is below or above the bounds would
// let it through. It must be refused, and is reported with the code of the lower bound.
TEST_F(ParameterHelperTest, NotANumberFailsRangeCheck) {
  params.params[G]["l1"] = std::numeric_limits<double>::quiet_NaN();
  double v = 0;
  EXPECT_EQ(findAndCheckPositiveParameter(params, G, "l1", v, result, diag, true), 0);
  EXPECT_EQ(result, JNT_TRAFO_OUT_OF_RANGE);
  ASSERT_EQ(found().size(), 1u);
  EXPECT_EQ(found()[0].detailedCode, 0x0C560230u);
}

// The keep rule does not hold here: the wrong type replaces the earlier unknown-parameter error.
// The output stays at 3.0 and does not take the default 0.0, which is meant for a missing
// parameter.
TEST_F(ParameterHelperTest, OptionalRangedParameterOfWrongTypeSetsResultDirectly) {
  params.params[G]["l3"] = std::string("tall");
  result = JNT_TRAFO_UNKNOWN_PARAM;
  double v = 3.0;
  findAndCheckOptionalRangedParameter(params, G, "l3", v, 0.0, result, diag, 0.0, 1.0);
  EXPECT_EQ(result, JNT_TRAFO_WRONG_TYPE);
  EXPECT_EQ(v, 3.0);
  EXPECT_EQ(found().back().text, "Expected parameter 'l3' as type double but found string!");
}

TEST_F(ParameterHelperTest, UnknownParametersAreAllReported) {
  std::vector<CfgParamDescription> desc(1);
  desc[0].name = "l1";
  desc[0].group = G;
  // A described parameter that is not configured is no error for this check; it looks for the
  // opposite case.
  EXPECT_EQ(checkForUnknownParameters(params, desc, diag), JNT_TRAFO_OK);
  params.params[G]["l1"] = 1.0;
  params.params[G]["zz"] = 1.0;
  // A parameter is known by group and name together, so l1 is unknown in this group although
  // geometry has an l1.
  params.params["axes_coupling"]["l1"] = 1.0;
  EXPECT_EQ(checkForUnknownParameters(params, desc, diag), JNT_TRAFO_UNKNOWN_PARAM);
  ASSERT_EQ(found().size(), 2u);
  EXPECT_EQ(found()[0].uri, "kin/robot/groups/axes_coupling/l1");
  EXPECT_EQ(found()[1].text, "Parameter 'zz' is part of configuration but unknown to the joint trafo!");
  diag.clear();
  EXPECT_EQ(checkForUnknownParameters(params, {}, diag), JNT_TRAFO_UNKNOWN_PARAM);
  // With no descriptions, all three configured parameters are unknown, and the check goes on after
  // the first.
  EXPECT_EQ(found().size(), 3u);
}

// Keeps the order of the list, which matters because the tests expect the diagnoses in that order.
std::vector<RequiredAxis> axes(std::initializer_list<std::pair<char const*, bool>> list) {
  std::vector<RequiredAxis> r;
  for (auto const& [name, mandatory] : list) {
    RequiredAxis a;
    a.name = name;
    a.mandatory = mandatory;
    r.push_back(a);
  }
  return r;
}

// The optional axis B may be absent without a report, and the missing A does not stop the check
// before C.
TEST_F(ParameterHelperTest, EmptyAssignmentReportsEveryMandatoryAxis) {
  EXPECT_EQ(checkAxisAssignment(params, axes({{"A", true}, {"B", false}, {"C", true}}), diag),
            JNT_TRAFO_AXIS_NOT_ASSIGNED);
  ASSERT_EQ(found().size(), 2u);
  EXPECT_EQ(found()[0].text, "Axis 'A' is not assigned but required!");
  EXPECT_EQ(found()[1].text, "Axis 'C' is not assigned but required!");
  EXPECT_EQ(found()[0].uri, "kin/robot/axis-assignment");
  EXPECT_EQ(found()[0].detailedCode, 0x0C560253u);
}

TEST_F(ParameterHelperTest, DoubleIndexReportsLaterAxisNamingEarlier) {
  params.axisAssignment = {{"A", 2}, {"B", 2}};
  EXPECT_EQ(checkAxisAssignment(params, axes({{"A", true}, {"B", true}}), diag), JNT_TRAFO_AXIS_DOUBLE_ASSIGNED);
  ASSERT_EQ(found().size(), 1u);
  EXPECT_EQ(found()[0].text, "Axis 'B' and axis 'A' are assigned both to index 2!");
  // A and B still share index 2, so two errors are present at once. The unknown axis X settles the
  // returned code and is the last one reported.
  params.axisAssignment["X"] = 5;
  diag.clear();
  EXPECT_EQ(checkAxisAssignment(params, axes({{"A", true}, {"B", true}}), diag), JNT_TRAFO_AXIS_NOT_ASSIGNED);
  EXPECT_EQ(found().back().text, "Axis 'X' (assigned to index 5) is unknown to the joint transformation!");
}

}  // namespace
}  // namespace motion::core::joint_trafo
