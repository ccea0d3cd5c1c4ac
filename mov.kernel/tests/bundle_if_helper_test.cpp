/*
 * Exercises the helper's static argument checks by feeding good, borderline and broken input and
 * comparing three outcomes: the returned code, the value after the call, and what the diagnosis
 * recorder holds. The value checks get a recorder directly and only write into it, while the name,
 * pointer and kinematic checks report through a motion object, so NamedObj stands in for one and
 * exposes its recorder. Result 0x100000 means accepted, and the 0xF01… codes are refusals. Several
 * tests reuse one recorder or object across calls, so the order of calls decides which message the
 * last entry shows.
 */
#include <gtest/gtest.h>

#include <cfenv>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#include "motion/core/obj_manager/object_manager.h"
#include "motion/core/system/bundle_if_helper.h"
#include "recording_dia.h"
#include "testing/fp_guard.h"

using namespace motion::core;

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// One row for both value suites. The same row type serves a full text comparison in one suite and
// a prefix comparison in the other, so text has to be complete for the first and may stop early
// for the second.
struct ValueCase {
  double value;
  MotionResult result;
  double after;  // NaN: not compared
  const char* text;
};

// PositiveDoubleCheck and PercentCheck are separate types although both take ValueCase, because
// gtest ties test bodies and value lists to the fixture. Sharing one fixture would run each body
// on the other's rows.
class PositiveDoubleCheck : public testing_support::FpCleanTestWithParam<ValueCase> {};

TEST_P(PositiveDoubleCheck, RefusesOrClampsAsTheRuleSays) {
  const auto& c = GetParam();
  kernel_test::RecordingDia dia;
  double value = c.value;
  EXPECT_EQ(BundleIFHelper::checkPositiveDouble(value, &dia, 0x090F2006, 0x0C560100), c.result);
  // NaN compares unequal even to itself, so a row whose value has no expected end state must skip
  // the comparison instead of stating NaN as the result.
  if (!std::isnan(c.after)) {
    EXPECT_EQ(value, c.after);
  }
  if (c.result == 0x100000) {
    EXPECT_EQ(dia.getMainDiagCode(), 0u);
  } else {
    // The main code passed in must come back unchanged from the recorder, which shows that the
    // check reports with its caller's codes and not with codes of its own.
    EXPECT_EQ(dia.getMainDiagCode(), 0x090F2006u);
    EXPECT_EQ(dia.getDescription(), c.text);
    EXPECT_TRUE(dia.sent.empty()) << "value checks write, the caller sends";
  }
}

// The rows bracket the tolerance below zero: -5e-7 is accepted and rewritten to 0.0, while -2e-6
// is refused and left as it was. NaN, either infinity and an oversized finite value such as 2e15
// each have their own text, so the order of the tests inside the check matters.
INSTANTIATE_TEST_SUITE_P(
    Values, PositiveDoubleCheck,
    ::testing::Values(ValueCase{5.0, 0x100000, 5.0, ""}, ValueCase{-5e-7, 0x100000, 0.0, ""},
                      ValueCase{-2e-6, 0xF010000C, -2e-6, "error: value less than 0 "},
                      ValueCase{kNaN, 0xF010000C, kNaN, "error: is not a number "},
                      ValueCase{kInf, 0xF010000C, kNaN, "error: is infinite "},
                      ValueCase{-kInf, 0xF010000C, kNaN, "error: is infinite "},
                      ValueCase{2e15, 0xF010000C, kNaN, "error: greater than default numerical limit "}));

class PercentCheck : public testing_support::FpCleanTestWithParam<ValueCase> {};

// The check takes its value by reference, so a slight overshoot is corrected in the caller's
// variable: 1.0000005 comes back as exactly 1.0, but 1.00001 is already too far and is refused.
TEST_P(PercentCheck, ClampsIntoZeroToOne) {
  const auto& c = GetParam();
  kernel_test::RecordingDia dia;
  double value = c.value;
  EXPECT_EQ(BundleIFHelper::checkPercent(value, &dia, 0x090F2012, 0x0C560101, "acc"), c.result);
  if (!std::isnan(c.after)) {
    EXPECT_EQ(value, c.after);
  }
  if (c.result != 0x100000) {
    // rfind with start position 0 can match only at the beginning, so this is a prefix test;
    // anything the check appends after the expected text is tolerated.
    EXPECT_EQ(dia.getDescription().rfind(c.text, 0), 0u) << dia.getDescription();
  }
}

INSTANTIATE_TEST_SUITE_P(Values, PercentCheck,
                         ::testing::Values(ValueCase{0.5, 0x100000, 0.5, ""}, ValueCase{1.0000005, 0x100000, 1.0, ""},
                                           ValueCase{-5e-7, 0x100000, 0.0, ""},
                                           ValueCase{1.00001, 0xF010000C, kNaN, "error: acc=1.000010 greater than 1.0"},
                                           ValueCase{-0.1, 0xF010000C, kNaN, "error: acc=-0.100000 less than 0.0"},
                                           ValueCase{kNaN, 0xF010000C, kNaN, "error: is not a number"}));

// Adds no state of its own, so a test that needs a recorder or motion objects builds them locally
// and nothing carries over between tests.
class BundleChecks : public testing_support::FpCleanTest {};

TEST_F(BundleChecks, DynamicLimitsStopAtTheFirstFieldAndCheckTheJerkPair) {
  kernel_test::RecordingDia dia;
  // The fourth and fifth values are the jerk pair. Here 0.0 stands beside 5.0, and one zero with
  // one non-zero is refused with both numbers in the text; the pair 4.0 and 5.0 further down
  // passes.
  cmd::DynamicLimitsT limits{1.0, 2.0, 3.0, 0.0, 5.0, 0.0, 0.0};
  EXPECT_EQ(BundleIFHelper::checkDynamicLimitsAxs(limits, &dia), 0xF010000Cu);
  EXPECT_EQ(dia.getMainDiagCode(), 0x090F2001u);
  EXPECT_EQ(dia.getDetailedDiagCode(), 0x0C570009u);
  EXPECT_EQ(dia.getDescription(), "jerk acc: 0.000000; jerk dec: 5.000000");

  // Two fields are bad at once, the negative third and the NaN fifth. The detail code belongs to
  // the third, which proves that checking ends at the first bad field.
  cmd::DynamicLimitsT negativeDec{1.0, 2.0, -3.0, 0.0, kNaN, 0.0, 0.0};
  EXPECT_EQ(BundleIFHelper::checkDynamicLimitsKin(negativeDec, &dia), 0xF010000Cu);
  EXPECT_EQ(dia.getMainDiagCode(), 0x090F2012u);
  EXPECT_EQ(dia.getDetailedDiagCode(), 0x0C560102u) << "deceleration is checked before the jerks";

  cmd::DynamicLimitsT fine{1.0, 2.0, 3.0, 4.0, 5.0, 0.0, 0.0};
  EXPECT_EQ(BundleIFHelper::checkDynamicLimitsAxs(fine, &dia), 0x100000u);
  // The middle value is the negative one, and the detail code 0x0C560104 identifies it. The
  // trailing 0.0 is not what gets reported.
  cmd::DynamicBreakLimitsT brake{1.0, -1.0, 0.0};
  EXPECT_EQ(BundleIFHelper::checkDynamicBreakLimitsAxs(brake, &dia), 0xF010000Cu);
  EXPECT_EQ(dia.getDetailedDiagCode(), 0x0C560104u);
}

TEST_F(BundleChecks, VelocityFactorOfZeroMeansFullAndTooSmallIsRefused) {
  kernel_test::RecordingDia dia;
  // A factor of 0.0 is replaced in the caller's structure by 1.0, so code reading vel after the
  // check sees full speed. A small non-zero factor such as 0.0005 gets no such treatment and fails
  // the lower limit.
  cmd::DynamicLimitsT zero{0.0, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0};
  EXPECT_EQ(BundleIFHelper::checkDynamicLimitsFactorKin(zero, &dia), 0x100000u);
  EXPECT_EQ(zero.vel, 1.0);
  cmd::DynamicLimitsT tiny{0.0005, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0};
  EXPECT_EQ(BundleIFHelper::checkDynamicLimitsFactorKin(tiny, &dia), 0xF010000Cu);
  EXPECT_NE(dia.getDescription().find("lower limit"), std::string::npos) << dia.getDescription();
  // Only the last of the seven factors exceeds 1.0, so the name in the text shows that the check
  // reaches the final field.
  cmd::DynamicLimitsT overJerk{0.5, 1.0, 1.0, 1.0, 1.0, 1.0, 1.5};
  EXPECT_EQ(BundleIFHelper::checkDynamicLimitsFactorKin(overJerk, &dia), 0xF010000Cu);
  EXPECT_NE(dia.getDescription().find("jerkDec2"), std::string::npos);
}

TEST_F(BundleChecks, ParamRangeWithAndWithoutZero) {
  kernel_test::RecordingDia dia;
  // The flag lets 0.0 through although it lies below the lower bound 1.0; the same call without
  // the flag fails.
  EXPECT_TRUE(BundleIFHelper::isParamRange(0.0, 1.0, 2.0, true, &dia, 1, 2));
  EXPECT_FALSE(BundleIFHelper::isParamRange(0.0, 1.0, 2.0, false, &dia, 1, 2));
  // The bounds carry a small tolerance: 2.0 + 1e-13 is a distinct double above 2.0 and still
  // passes, while 2.1 does not.
  EXPECT_TRUE(BundleIFHelper::isParamRange(2.0 + 1e-13, 1.0, 2.0, false, &dia, 1, 2));
  EXPECT_FALSE(BundleIFHelper::isParamRange(2.1, 1.0, 2.0, false, &dia, 1, 2));
  EXPECT_EQ(dia.getDescription(), "commanded: 2.1; upper limit: 2");
  EXPECT_FALSE(BundleIFHelper::isParamRange(kNaN, 1.0, 2.0, false, &dia, 1, 2)) << "NaN is never in range";
  // A NaN bound fails where it is compared, and is reported as that bound.
  struct Case {
    double value, lower, upper;
    bool zeroAllowed, inRange;
    const char* text;
  };
  // The rows pin the order of evaluation. A NaN value is reported against the lower bound even
  // when zero is allowed. 0.5 against lower bound 1 fails there, so the NaN upper bound is not
  // mentioned. An allowed 0.0 is accepted before either bound matters, hence it passes with both
  // NaN.
  const Case cases[] = {
      {kNaN, 1.0, 2.0, true, false, "commanded: NAN; lower limit: 1"},
      {1.5, kNaN, 2.0, false, false, "commanded: 1.5; lower limit: NAN"},
      {1.5, 1.0, kNaN, false, false, "commanded: 1.5; upper limit: NAN"},
      {0.5, 1.0, kNaN, false, false, "commanded: 0.5; lower limit: 1"},
      {0.0, kNaN, kNaN, true, true, ""},
  };
  for (const Case& c : cases) {
    // A fresh recorder for each row is what makes the empty text of the accepted row meaningful; a
    // shared one could still hold the previous refusal.
    kernel_test::RecordingDia d;
    EXPECT_EQ(BundleIFHelper::isParamRange(c.value, c.lower, c.upper, c.zeroAllowed, &d, 1, 2), c.inRange)
        << c.text;
    EXPECT_EQ(d.getDescription(), c.text);
    // An ordered comparison such as < with a NaN raises FE_INVALID, so the check has to detect NaN
    // before comparing. The flag is sticky and this body does not clear it, so one offending call
    // also fails the rows after it.
    EXPECT_EQ(std::fetestexcept(FE_INVALID), 0) << c.text << ": no comparison with NaN";
  }
}

// Minimal motion object for the reporting checks. It converts to neither an axis nor a kinematics
// interface, whatever its type says, so it suits only checks that work through the type, the
// diagnosis and the error level.
class NamedObj : public IObj {
 public:
  // m_dia is declared before m_type and therefore initialised first, so it must take the
  // constructor's parameter and not the member.
  NamedObj(const std::string& name, ObjectType type) : m_dia(name, type), m_type(type) {}
  ObjectType getObjectType() const override { return m_type; }
  IObjAxs* toIObjAxs() override { return nullptr; }
  IObjKin* toIObjKin() override { return nullptr; }
  // Points into the object itself, so the recorder is valid only as long as the NamedObj lives.
  dia::IDia* getDiagnosis() override { return &m_dia; }
  const std::atomic<ErrLevel>* getErrLevel() const override { return &m_err; }
  // Stores whatever level is given, ignores the flag and reports success; there is no ranking of
  // levels here, so a test sees the last level set.
  bool setErrLevel(ErrLevel level, bool) override { m_err = level; return true; }
  kernel_test::RecordingDia m_dia;

 private:
  ObjectType m_type;
  std::atomic<ErrLevel> m_err{ErrLevel::UNDEFINED};
};

TEST_F(BundleChecks, ObjectNamesAndNullPointers) {
  kernel_test::FixedStateMachine stm;
  obj_manager::ObjectManager objects(&stm);
  auto* axis = new NamedObj("X", ObjectType::Axis);
  // The raw pointer stays in use after registration, since the recorder and level are read through
  // it. A failed registration would make the lookups below meaningless, so the test stops here.
  ASSERT_FALSE(isMotionFailure(objects.addObject("X", axis, false)));
  dia::CmdSourceInfo source;
  struct Case {
    const char* name;
    obj_manager::IObjectManager* manager;
    ObjectType type;
    MotionResult result;
  };
  // Undefined as expected type accepts the axis, while a wrong type and an unknown name share one
  // code. Row order matters: the empty name must be the last row that reports to X, because its
  // text is read after the loop. The null-manager row may follow since no object can be looked up
  // without a manager.
  const std::vector<Case> cases = {
      {"X", &objects, ObjectType::Axis, 0x100000},          {"X", &objects, ObjectType::Undefined, 0x100000},
      {"X", &objects, ObjectType::Kinematics, 0xF0100004},  {"Y", &objects, ObjectType::Axis, 0xF0100004},
      {nullptr, &objects, ObjectType::Axis, 0xF010000C},    {"", &objects, ObjectType::Axis, 0xF010000C},
      {"X", nullptr, ObjectType::Axis, 0xF0100001},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(BundleIFHelper::checkForValidMotionObjectName(source, c.name, c.manager, c.type, nullptr, "X"), c.result)
        << (c.name != nullptr ? c.name : "null") << " " << static_cast<int>(c.type);
  }
  EXPECT_EQ(axis->m_dia.last().text, "given Axis name is an empty string") << "sent to the named diagnosis object";
  EXPECT_EQ(axis->m_dia.last().detail, 0x0C560000u) << "an empty name keeps the object type's detail";

  int value = 1;
  EXPECT_TRUE(BundleIFHelper::checkForNullptrParam(source, "X", ObjectType::Axis, &value, "p", &objects));
  EXPECT_FALSE(BundleIFHelper::checkForNullptrParam(source, "X", ObjectType::Axis, nullptr, "limits", &objects));
  EXPECT_EQ(axis->m_dia.last().text, "limits is nullptr");
  EXPECT_EQ(axis->getErrLevel()->load(), ErrLevel::LIGHT);
  // The answer must not depend on reporting: a null parameter is refused even when the name is not
  // registered or there is no manager to search.
  EXPECT_FALSE(BundleIFHelper::checkForNullptrParam(source, "Q", ObjectType::Axis, nullptr, "limits", &objects));
  EXPECT_FALSE(BundleIFHelper::checkForNullptrParam(source, "Q", ObjectType::Axis, nullptr, "limits", nullptr));
}

// What each refused name tells the diagnosis object it names: the codes
// follow the expected object type, the text names what was wrong.
TEST_F(BundleChecks, RefusedNamesAreDescribedWithTheCodesOfTheExpectedType) {
  kernel_test::FixedStateMachine stm;
  obj_manager::ObjectManager objects(&stm);
  auto* axis = new NamedObj("X", ObjectType::Axis);
  ASSERT_FALSE(isMotionFailure(objects.addObject("X", axis, false)));
  dia::CmdSourceInfo source;
  struct Case {
    const char* name;
    ObjectType type;
    const char* typeText;
    MotionResult result;
    std::uint32_t main, detail;
    const char* text;
  };
  // Codes follow the expected type, so the axis X checked as Kinematics gets kinematics codes.
  // Undefined shares those codes here. The optional type text changes only the wording, as "Robot"
  // shows, and a null name has a detail code of its own.
  const Case cases[] = {
      {"X", ObjectType::Kinematics, nullptr, 0xF0100004, 0x090F2011, 0x0C560050,
       "motion object 'X' is of type Axis; expected type Kinematics"},
      {"Y", ObjectType::Axis, nullptr, 0xF0100004, 0x090F2002, 0x0C560000, "given Axis name is 'Y'"},
      {"Y", ObjectType::Undefined, nullptr, 0xF0100004, 0x090F2011, 0x0C560050, "given motion object name is 'Y'"},
      {"Y", ObjectType::Kinematics, "Robot", 0xF0100004, 0x090F2011, 0x0C560050, "given Robot name is 'Y'"},
      {nullptr, ObjectType::Kinematics, nullptr, 0xF010000C, 0x090F2011, 0x0C570101,
       "given Kinematics name is nullptr"},
  };
  for (const Case& c : cases) {
    const std::size_t sent = axis->m_dia.sent.size();
    EXPECT_EQ(BundleIFHelper::checkForValidMotionObjectName(source, c.name, &objects, c.type, c.typeText, "X"),
              c.result)
        << c.text;
    // Exactly one message per refusal. Stopping on a mismatch also keeps the following lines from
    // reading an entry left by an earlier row.
    ASSERT_EQ(axis->m_dia.sent.size(), sent + 1) << c.text;
    EXPECT_EQ(axis->m_dia.last().main, c.main) << c.text;
    EXPECT_EQ(axis->m_dia.last().detail, c.detail) << c.text;
    EXPECT_EQ(axis->m_dia.last().text, c.text);
  }
}

TEST_F(BundleChecks, KinematicTargetChecksSendWithTheSourceAndLowerTheLevel) {
  auto owned = std::make_unique<NamedObj>("K", ObjectType::Kinematics);
  NamedObj* kin = owned.get();
  dia::CmdSourceInfo source;
  double values[16] = {};
  // Three positive limits with the jerks left at zero form a valid set, so the refusals below come
  // from the argument that each call changes.
  cmd::DynamicLimitsT lim{1.0, 1.0, 1.0, 0.0, 0.0, 0.0, 0.0};
  EXPECT_TRUE(BundleIFHelper::checkKinMoveParameter(kin, source, values, 1, 2, 2, 3, &lim));
  EXPECT_FALSE(BundleIFHelper::checkKinMoveParameter(kin, source, values, 1, 12, 2, 3, &lim));
  EXPECT_EQ(kin->m_dia.last().text, "command type MoveDirectAbs");
  EXPECT_EQ(kin->getErrLevel()->load(), ErrLevel::LIGHT);
  // Both the coordinate system 7 and the null limits are wrong; the report names the coordinate
  // system, so it is checked first.
  EXPECT_FALSE(BundleIFHelper::checkKinMoveParameter(kin, source, values, 7, 2, 2, 3, nullptr));
  EXPECT_EQ(kin->m_dia.last().detail, 0x0C550211u);
  EXPECT_EQ(kin->m_dia.last().text, "target coord system UNDEF");
  values[3] = std::numeric_limits<double>::quiet_NaN();
  EXPECT_FALSE(BundleIFHelper::checkKinMoveParameter(kin, source, values, 1, 2, 2, 3, &lim));
  EXPECT_EQ(kin->m_dia.last().main, 0x090F2012u);
  EXPECT_EQ(kin->m_dia.last().detail, 0x0C560105u);

  // Counts messages before the size checks. Comparing against it later shows that 26 pairs and 9
  // circle entries are turned down silently, and that the accepted empty pose sends nothing
  // either.
  const std::size_t sent = kin->m_dia.sent.size();
  std::vector<cmd::CmdKinPosePair> pairs(26);
  EXPECT_FALSE(BundleIFHelper::checkKinMoveParameterEx(kin, source, pairs.data(), 26, 1, nullptr, false));
  EXPECT_EQ(kin->m_dia.sent.size(), sent) << "too many pairs: no diagnosis";
  EXPECT_TRUE(BundleIFHelper::checkKinMoveParameterEx(kin, source, pairs.data(), 0, 1, &lim, false));
  std::vector<cmd::CmdCircleDataPair> circle(9);
  EXPECT_FALSE(BundleIFHelper::checkKinCircleData(kin, source, circle.data(), 9));
  EXPECT_EQ(kin->m_dia.sent.size(), sent);
  // With a count of 2, index 1 is the last entry examined, so this also shows that the loop
  // reaches the end of the array. Unlike a bad count, a bad value is reported.
  circle[1].value = std::numeric_limits<double>::infinity();
  EXPECT_FALSE(BundleIFHelper::checkKinCircleData(kin, source, circle.data(), 2));
  EXPECT_EQ(kin->m_dia.last().main, 0x090F201Fu);
  EXPECT_EQ(kin->m_dia.last().detail, 0x0C5604B4u);

  // The second number selects the letter and the third the attribute text: 0 and 1 give X and Y,
  // and 0 and 1 give UNDEF and INCR_VALUE. Attribute 6 has no text and falls back to the unknown
  // wording.
  pairs[0] = {1.5, 0, 0};
  pairs[1] = {-2.0, 1, 1};
  EXPECT_EQ(BundleIFHelper::getTraceStringFromPose(pairs.data(), 2), "X=1.500000:UNDEF,Y=-2.000000:INCR_VALUE");
  pairs[1].attribute = 6;
  EXPECT_EQ(BundleIFHelper::getTraceStringFromPose(pairs.data(), 2),
            "X=1.500000:UNDEF,Y=-2.000000:Unknown additional attribute");
  // Seven filled pairs but six in the output: the trace text is cut, without any mark that
  // something was left out.
  for (std::size_t i = 0; i < 7; ++i) pairs[i] = {1.0, 2, 5};
  EXPECT_EQ(BundleIFHelper::getTraceStringFromPose(pairs.data(), 7),
            "Z=1.000000:NEG_ROT_DIR,Z=1.000000:NEG_ROT_DIR,Z=1.000000:NEG_ROT_DIR,Z=1.000000:NEG_ROT_DIR,"
            "Z=1.000000:NEG_ROT_DIR,Z=1.000000:NEG_ROT_DIR")
      << "at most six pairs";
  // The loop above overwrote both entries, so they are set again before the copy is compared.
  pairs[0] = {1.5, 0, 0};
  pairs[1] = {-2.0, 1, 1};
  cmd::CmdKinPose pose;
  BundleIFHelper::copyPoseToCmdData(pairs.data(), 2, pose);
  EXPECT_EQ(pose.count, 2u);
  EXPECT_EQ(pose.pairs[1].value, -2.0);

  // A default-constructed table must already point at the static functions; two entries are
  // sampled, one of them a check and one a lookup.
  BundleIFHelperT table;
  EXPECT_EQ(table.checkKinMoveParameter, &BundleIFHelper::checkKinMoveParameter);
  EXPECT_EQ(table.getLastActiveCommandWithJobObject, &BundleIFHelper::getLastActiveCommandWithJobObject);
}

// Extensions call through the table with what they have: a missing object or
// pair array, or more pairs than a pose holds, is refused or cut, never read
// or written beyond.
TEST_F(BundleChecks, MissingObjectsAndArraysAreRefusedAndPosesHoldTwentyFivePairs) {
  dia::CmdSourceInfo source;
  cmd::DynamicLimitsT lim{1.0, 1.0, 1.0, 0.0, 0.0, 0.0, 0.0};
  double values[16] = {};
  // Thirty pairs exceed the 25 a pose holds, while every pair is valid in itself, so only the
  // count can cause the cut tested at the end.
  std::vector<cmd::CmdKinPosePair> pairs(30, cmd::CmdKinPosePair{1.0, 0, 2});
  std::vector<cmd::CmdCircleDataPair> circle(2);
  EXPECT_FALSE(BundleIFHelper::checkKinLimAndCOS(1, &lim, false, nullptr, source));
  EXPECT_FALSE(BundleIFHelper::checkKinMoveParameter(nullptr, source, values, 1, 2, 2, 3, &lim));
  EXPECT_FALSE(BundleIFHelper::checkKinMoveParameterEx(nullptr, source, pairs.data(), 2, 1, &lim, false));
  EXPECT_FALSE(BundleIFHelper::checkKinCircleData(nullptr, source, circle.data(), 2));
  auto owned = std::make_unique<NamedObj>("K", ObjectType::Kinematics);
  // With an object present but its array null, the checks could report but must not; the unchanged
  // count proves it.
  const std::size_t sent = owned->m_dia.sent.size();
  EXPECT_FALSE(BundleIFHelper::checkKinMoveParameter(owned.get(), source, nullptr, 1, 2, 2, 3, &lim));
  EXPECT_FALSE(BundleIFHelper::checkKinMoveParameterEx(owned.get(), source, nullptr, 2, 1, &lim, false));
  EXPECT_FALSE(BundleIFHelper::checkKinCircleData(owned.get(), source, nullptr, 2));
  EXPECT_EQ(owned->m_dia.sent.size(), sent) << "nothing to report on";
  EXPECT_EQ(BundleIFHelper::getTraceStringFromPose(nullptr, 3), "");
  EXPECT_EQ(BundleIFHelper::getLastActiveCommandWithJobObject(nullptr, "motion::core::job::JobObjMCS"), nullptr);

  cmd::CmdKinPose pose;
  BundleIFHelper::copyPoseToCmdData(pairs.data(), pairs.size(), pose);
  EXPECT_EQ(pose.count, 25u);
  // Index 24 is the last slot, so the copy fills the pose completely before it drops the remaining
  // five pairs.
  EXPECT_EQ(pose.pairs[24].value, 1.0);
}

// Undefined maps to 0x090F2001 here, although a refused name with Undefined expected reports
// 0x090F2011, so the two mappings must not be merged. The flag moves the axis from 0x090F2002 to
// 0x090F2030.
TEST_F(BundleChecks, MainCodesByObjectType) {
  EXPECT_EQ(BundleIFHelper::getMainDiagCode(ObjectType::Axis, false), 0x090F2002u);
  EXPECT_EQ(BundleIFHelper::getMainDiagCode(ObjectType::Kinematics, false), 0x090F2011u);
  EXPECT_EQ(BundleIFHelper::getMainDiagCode(ObjectType::Undefined, false), 0x090F2001u);
  EXPECT_EQ(BundleIFHelper::getMainDiagCode(ObjectType::Axis, true), 0x090F2030u);
}

}  // namespace
