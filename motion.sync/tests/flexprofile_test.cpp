// Flex profile groups: names, the access-state machine, editing with its
// checks, and group creation and erasure next to a locked group.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "motion/core/dia/dia.h"
#include "motion/core/unit_helper.h"
#include "motion/sync/diag_collector.h"
#include "motion/sync/flexprofile.h"
#include "motion/sync/frame.h"
#include "testing/fp_guard.h"

namespace motion::sync {
namespace {




// Opens the state machine to the tests.
class TestFlexprofile : public Flexprofile {
 public:
  using Flexprofile::Flexprofile;
  // Stores the state straight into the group's atomic, past the transitions of the public calls,
  // so a test can start from a locked state. A failed ASSERT_TRUE ends this helper only; the
  // calling test runs on.
  void setState(const std::string& name, std::uint32_t state) {
    unsigned index = 0;
    ASSERT_TRUE(validateGroupName(name, index));
    m_groups[index].group.accessState.store(state);
  }
  // The check's result is not looked at and index starts at 0, so pass only names the profile
  // accepts.
  std::uint32_t state(const std::string& name) {
    unsigned index = 0;
    validateGroupName(name, index);
    return m_groups[index].group.accessState.load();
  }
};

class FlexprofileTest : public testing_support::FpCleanTest {
 protected:
  // Creates all four groups before each test, so a test that needs an absent group has to erase
  // one first.
  void fpSetUp() override {
    for (const char* name : {"0", "1", "2", "3"}) ASSERT_EQ(m_profile.createGroup(name, kSource, m_diag), flex_result::OK);
  }
  static constexpr const char* kSource = "motion/axs/a1/cmd/flex";
  // m_profile gets this object's address. Members are destroyed in reverse order, so m_dia has to
  // stay declared above m_profile to outlive it.
  motion::core::dia::Dia m_dia;
  TestFlexprofile m_profile{&m_dia};
  // Shared by the calls of a test, so an assertion on it belongs right after the call it is about.
  DiagDataRT m_diag;
};

TEST_F(FlexprofileTest, OnlyTheDigitsZeroToThreeNameAGroup) {
  // A digit past the range, a doubled digit, a letter, nothing at all and a leading blank: only
  // the exact one-character strings pass, with no trimming and no number parsing.
  for (const char* name : {"4", "00", "a", "", " 1"}) {
    // New for each name, so that codes left from the round before cannot satisfy the checks.
    DiagDataRT diag;
    EXPECT_EQ(m_profile.createGroup(name, kSource, diag), flex_result::GROUP_INVALID) << '"' << name << '"';
    EXPECT_EQ(diag.detailDiag, 0x0C550606u);
    EXPECT_EQ(m_profile.setMasterAxisRefVel(name, 2.0, kSource, diag), flex_result::GROUP_INVALID);
    double refVel = 0;
    EXPECT_EQ(m_profile.getMasterAxisRefVel(name, refVel, kSource, diag), flex_result::GROUP_INVALID);
    // Read after the getter, the last of the three calls. The refused name is quoted as given, so
    // the empty one leaves just the prefix.
    EXPECT_EQ(std::string(diag.message), std::string("Profile: ") + name);
  }
  // A refusal is also reported to the Dia handed to the constructor, not just to the caller's
  // diag.
  EXPECT_EQ(m_dia.getMainDiagCode(), 0x090F0510u);
  EXPECT_EQ(m_dia.getDetailedDiagCode(), 0x0C550606u);
}

TEST_F(FlexprofileTest, CreatingAnExistingGroupKeepsItsContent) {
  ASSERT_EQ(m_profile.setMasterAxisRefVel("2", 5.0, kSource, m_diag), flex_result::OK);
  // The second creation answers OK rather than an error, and the 5.0 set above has to survive it.
  EXPECT_EQ(m_profile.createGroup("2", kSource, m_diag), flex_result::OK);
  double refVel = 0;
  ASSERT_EQ(m_profile.getMasterAxisRefVel("2", refVel, kSource, m_diag), flex_result::OK);
  EXPECT_EQ(refVel, 5.0);
  // The entry put in beforehand shows that getAllGroupNames appends in ascending order and does
  // not clear the caller's vector.
  std::vector<std::string> names{"x"};
  m_profile.getAllGroupNames(names);
  EXPECT_EQ(names, (std::vector<std::string>{"x", "0", "1", "2", "3"}));
}

TEST_F(FlexprofileTest, SixtyFourSegmentsFitAndTheSixtyFifthIsRefused) {
  FML_SegmentDescriptor segment{};
  for (int i = 0; i < 64; ++i) ASSERT_EQ(m_profile.addSegment("1", segment, {}, kSource, m_diag), flex_result::OK) << i;
  // The 65 in the message is the count the group would have reached, 64 present plus the one
  // refused.
  EXPECT_EQ(m_profile.addSegment("1", segment, {}, kSource, m_diag), flex_result::SEGMENT_COUNT);
  EXPECT_STREQ(m_diag.message, "Profile: 1. Segment count: 65, Allowed segments: 64");
  EXPECT_EQ(m_diag.detailDiag, 0x0C550626u);

  // Replacing the whole list obeys the same limit as adding one by one. The refused list of 65
  // must leave the 64 stored segments in place, which the sizes read back below confirm.
  std::vector<FML_SegmentDescriptor> many(65);
  EXPECT_EQ(m_profile.setGroupSegments("1", many, {}, kSource, m_diag), flex_result::SEGMENT_COUNT);
  std::vector<FML_SegmentDescriptor> out;
  std::vector<FlexprofileSegmentAddData> add;
  ASSERT_EQ(m_profile.getGroupSegments("1", out, add, kSource, m_diag), flex_result::OK);
  EXPECT_EQ(out.size(), 64u);
  // Additional data is kept in step with the segments, one entry for each, even though the calls
  // above passed empty braces for it.
  EXPECT_EQ(add.size(), 64u);

  std::vector<FML_EventDescriptor> events(65);
  EXPECT_EQ(m_profile.setGroupEvents("1", events, {}, kSource, m_diag), flex_result::EVENT_COUNT);
  EXPECT_STREQ(m_diag.message, "Profile: 1. Event count: 65, Allowed events: 64");
  // Exactly 64 is still allowed, so the limit is inclusive. The additional data is given the same
  // length.
  events.resize(64);
  EXPECT_EQ(m_profile.setGroupEvents("1", events, std::vector<FlexprofileEventAddData>(64), kSource, m_diag),
            flex_result::OK);
}

TEST_F(FlexprofileTest, TheReferenceVelocityMustBePositive) {
  ASSERT_EQ(m_profile.setMasterAxisRefVel("0", 3.0, kSource, m_diag), flex_result::OK);
  // Zero counts as refused too: the bound is strictly greater than zero.
  for (double bad : {0.0, -1.0, -std::numeric_limits<double>::infinity()}) {
    EXPECT_EQ(m_profile.setMasterAxisRefVel("0", bad, kSource, m_diag), flex_result::REF_VEL) << bad;
    EXPECT_EQ(m_diag.detailDiag, 0x0C550602u);
  }
  // None of the three refused values may replace the 3.0 stored first.
  double refVel = 0;
  m_profile.getMasterAxisRefVel("0", refVel, kSource, m_diag);
  EXPECT_EQ(refVel, 3.0);
}

TEST_F(FlexprofileTest, EditingFollowsTheAccessState) {
  // One row: the state forced before the edit, the expected return code and detail code, and the
  // state expected afterwards. A detail of 0 marks a row whose edit succeeds.
  struct Case {
    std::uint32_t before;
    std::uint32_t result;
    std::uint32_t detail;
    std::uint32_t after;
  };
  // An edit from any of the three unlocked states ends in UNVALIDATED, so even a VALID group loses
  // its validation. The other three refuse with a code of their own and keep their state. For
  // LOCKED_FOR_RUN the edit gives 0xF0990002 with detail 0x0C550621, and the text stays "before".
  const Case cases[] = {
      {data::VALID, flex_result::OK, 0, data::UNVALIDATED},
      {data::UNVALIDATED, flex_result::OK, 0, data::UNVALIDATED},
      {data::INVALID, flex_result::OK, 0, data::UNVALIDATED},
      {data::LOCKED_FOR_EDIT, 0xF0990001u, 0x0C550620u, data::LOCKED_FOR_EDIT},
      {data::LOCKED_FOR_RUN, 0xF0990002u, 0x0C550621u, data::LOCKED_FOR_RUN},
      {data::IN_VALIDATION, 0xF0990004u, 0x0C550623u, data::IN_VALIDATION},
  };
  for (const Case& c : cases) {
    // Needs an editable group, so it runs before the state of the row is forced.
    ASSERT_EQ(m_profile.setCurveSmithProfileData("3", "before", kSource, m_diag), flex_result::OK);
    m_profile.setState("3", c.before);
    EXPECT_EQ(m_profile.setCurveSmithProfileData("3", "after", kSource, m_diag), c.result) << c.before;
    // The diag is compared for refusals only.
    if (c.detail != 0) {
      EXPECT_EQ(m_diag.mainDiag, 0x090F0511u);
      EXPECT_EQ(m_diag.detailDiag, c.detail);
    }
    EXPECT_EQ(m_profile.state("3"), c.after) << c.before;
    std::string text;
    // Reading is not blocked by a lock: the text comes back in the locked states as well.
    m_profile.getCurveSmithProfileData("3", text, kSource, m_diag);
    EXPECT_EQ(text, c.result == flex_result::OK ? "after" : "before") << c.before;
    // Leaves the group editable; after a locked row the next round could not write "before" and
    // the ASSERT would end the test.
    m_profile.setState("3", data::UNVALIDATED);
  }
}

TEST_F(FlexprofileTest, EditableStatesAndTheirTexts) {
  // Written as plain numbers, which pins the numeric value of each state as well as its text.
  // Values past 5 read as UNKNOWN and are not editable.
  const std::pair<std::uint32_t, const char*> states[] = {
      {0, "LOCKED_FOR_EDIT"}, {1, "LOCKED_FOR_RUN"}, {2, "UNVALIDATED"}, {3, "IN_VALIDATION"},
      {4, "VALID"},           {5, "INVALID"},        {6, "UNKNOWN"},     {0xFFFFFFFF, "UNKNOWN"}};
  for (const auto& [state, text] : states) {
    m_profile.setState("0", state);
    // Starts as true so that a call that never writes its output is caught in the states that are
    // not editable.
    bool editable = true;
    ASSERT_EQ(m_profile.isEditable("0", editable, kSource, m_diag), flex_result::OK);
    EXPECT_EQ(editable, state == 2 || state == 4 || state == 5) << state;
    std::string got;
    ASSERT_EQ(m_profile.getAccessState("0", got, kSource, m_diag), flex_result::OK);
    EXPECT_EQ(got, text);
  }
}

// Adds a unit helper to the frame, which checked units need.
class FlexprofileUnitsTest : public FlexprofileTest {
 protected:
  void fpSetUp() override {
    FlexprofileTest::fpSetUp();
    Frame::getInstance().setUnitHelper(&m_units);
  }
  // The frame is a singleton and outlives this fixture, so the pointer has to be withdrawn before
  // m_units is destroyed.
  void fpTearDown() override { Frame::getInstance().setUnitHelper(nullptr); }
  motion::core::UnitHelperT m_units;
};

TEST_F(FlexprofileUnitsTest, UnitsAreCheckedOnlyWhenAskedAndTheMasterVelocityIsRpm) {
  FlexprofileGroupUnitsData units;  // deg/s master velocity
  // A number used as a unit without being checked: it passes because checkUnits is off by default.
  units.slavePosUnit = static_cast<motion::core::Unit>(999);
  EXPECT_EQ(m_profile.setGroupUnitData("0", units, kSource, m_diag), flex_result::OK);  // not checked

  // Back to the defaults, which drops the 999, so the refusal below comes from the master velocity
  // unit alone.
  units = FlexprofileGroupUnitsData{};
  units.checkUnits = true;
  EXPECT_EQ(m_profile.setGroupUnitData("0", units, kSource, m_diag), flex_result::UNITS);
  EXPECT_STREQ(m_diag.message, "Profile: 0. Master velocity unit is not rpm.");
  EXPECT_EQ(m_diag.detailDiag, 0x0C550633u);

  // The only change from the refused data, and it turns the refusal into OK.
  units.masterVelUnit = static_cast<motion::core::Unit>(72);
  EXPECT_EQ(m_profile.setGroupUnitData("0", units, kSource, m_diag), flex_result::OK);
  FlexprofileGroupUnitsData out;
  m_profile.getGroupUnitData("0", out, kSource, m_diag);
  EXPECT_EQ(out.masterVelUnit, 72u);

  // "No unit" as master position: not stored, and refused when checked.
  FlexprofileGroupUnitsData none;
  none.masterPosUnit = static_cast<motion::core::Unit>(FLEX_UNIT_NONE);
  EXPECT_EQ(m_profile.setGroupUnitData("0", none, kSource, m_diag), flex_result::OK);
  none.checkUnits = true;
  none.masterVelUnit = static_cast<motion::core::Unit>(72);
  EXPECT_EQ(m_profile.setGroupUnitData("0", none, kSource, m_diag), flex_result::UNITS);
  // This refusal carries just the profile prefix, without a reason as the rpm refusal has.
  EXPECT_STREQ(m_diag.message, "Profile: 0");
  m_profile.getGroupUnitData("0", out, kSource, m_diag);
  // The position unit still reads 23 after both calls, the accepted one and the refused one.
  EXPECT_EQ(out.masterPosUnit, 23u);
  EXPECT_EQ(out.masterVelUnit, 72u);
}

TEST_F(FlexprofileTest, UnitsCheckedWithoutAUnitHelperFail) {
  // Set explicitly, so the test does not rely on what ran before it.
  Frame::getInstance().setUnitHelper(nullptr);
  FlexprofileGroupUnitsData units;
  units.checkUnits = true;
  // These default units would give UNITS if a helper were there, as in the test above. FAILED
  // therefore shows that the missing helper is reported ahead of any unit mismatch.
  EXPECT_EQ(m_profile.setGroupUnitData("0", units, kSource, m_diag), flex_result::FAILED);
  EXPECT_STREQ(m_diag.message, "UnitHelper invalid");
}

TEST_F(FlexprofileTest, AWholeGroupIsCheckedFirstAndEveryFailureCollected) {
  FlexprofileGroupData good;
  good.masterAxisRefVel = 2.5;
  good.segments.resize(3);
  good.segmentAddData.resize(3);
  good.curveSmithProfileData = "curve";
  DiagCollector collector;
  ASSERT_EQ(m_profile.setGroup("1", good, kSource, collector), flex_result::OK);

  // Two independent errors in otherwise good data, a velocity of 0 and 70 segments, so stopping at
  // the first would show.
  FlexprofileGroupData bad = good;
  bad.masterAxisRefVel = 0.0;
  bad.segments.resize(70);
  // The return value names the segment count, the later of the two failures, while the collector
  // holds both in the order they were found.
  EXPECT_EQ(m_profile.setGroup("1", bad, kSource, collector), flex_result::SEGMENT_COUNT);
  ASSERT_EQ(collector.getAllDiag().size(), 2u);
  EXPECT_EQ(collector.getAllDiag()[0].m_detailDiag, 0x0C550602u);
  EXPECT_EQ(collector.getAllDiag()[1].m_detailDiag, 0x0C550626u);
  // Nothing of the refused group may be written, not even its valid parts: 2.5, three segments and
  // the curve text come from the good group.
  FlexprofileGroupData out;
  ASSERT_EQ(m_profile.getGroup("1", out, kSource, m_diag), flex_result::OK);
  EXPECT_EQ(out.masterAxisRefVel, 2.5);
  EXPECT_EQ(out.segments.size(), 3u);
  EXPECT_EQ(out.curveSmithProfileData, "curve");
  EXPECT_EQ(m_profile.state("1"), data::UNVALIDATED);

  // Without this the two earlier entries would be counted along with the new one.
  collector.clear();
  EXPECT_EQ(m_profile.setGroup("7", good, kSource, collector), flex_result::GROUP_INVALID);
  EXPECT_EQ(collector.getAllDiag().size(), 1u);
}

// Erasing a group in use would leave the run bookkeeping pointing at it.
TEST_F(FlexprofileTest, AGroupInUseIsNotErased) {
  m_profile.setState("2", data::LOCKED_FOR_RUN);
  EXPECT_EQ(m_profile.deleteGroup("2", kSource, m_diag), 0xF0990002u);
  EXPECT_EQ(m_profile.state("2"), data::LOCKED_FOR_RUN);
  // Group 1 stands before the locked group 2 and gets a state that differs from a new group's, so
  // a half-done erasure or a changed state would be seen.
  m_profile.setState("1", data::VALID);
  // Erasing all is all or nothing: one locked group refuses the call with the code of its own
  // lock, and all four names remain.
  EXPECT_EQ(m_profile.deleteGroups(kSource, m_diag), 0xF0990002u);
  std::vector<std::string> names;
  m_profile.getAllGroupNames(names);
  EXPECT_EQ(names.size(), 4u);
  EXPECT_EQ(m_profile.state("1"), data::VALID);  // given back unchanged

  m_profile.setState("2", data::VALID);
  ASSERT_EQ(m_profile.deleteGroup("2", kSource, m_diag), flex_result::OK);
  // An erased group answers like a malformed name, although "2" itself is a legal name.
  EXPECT_EQ(m_profile.setMasterAxisRefVel("2", 1.0, kSource, m_diag), flex_result::GROUP_INVALID);
  // Succeeds with only three groups left; the gap at 2 is no error.
  ASSERT_EQ(m_profile.deleteGroups(kSource, m_diag), flex_result::OK);
  // Needed because the names are appended to what the vector already holds.
  names.clear();
  m_profile.getAllGroupNames(names);
  EXPECT_TRUE(names.empty());
  ASSERT_EQ(m_profile.createGroup("2", kSource, m_diag), flex_result::OK);
  // A new group starts as INVALID, not as UNVALIDATED; it becomes that with its first accepted
  // edit.
  EXPECT_EQ(m_profile.state("2"), data::INVALID);
  double refVel = 0;
  m_profile.getMasterAxisRefVel("2", refVel, kSource, m_diag);
  EXPECT_EQ(refVel, 1.0);  // a fresh group
}

}  // namespace
}  // namespace motion::sync
