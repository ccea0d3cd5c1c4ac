// A flex profile bound to the motion-law library: validation of groups,
// the direct segment writes, cam-in configuration, copies, the translation
// tables, and the per-axis manager.

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <string>
#include <vector>

#include "motion/core/dia/dia.h"
#include "motion/sync/cam_table_mgr.h"
#include "motion/sync/diag_collector.h"
#include "motion/sync/flexprofile.h"
#include "motion/sync/flexprofile_mgr.h"
#include "motion/sync/frame.h"
#include "testing/fp_guard.h"

namespace motion::sync {

// Gives the tests read access to m_uri. It stands in motion::sync and not in the unnamed
// namespace, because a class inside that namespace would be a separate type that no declaration
// elsewhere could name. The returned reference is valid only as long as the profile lives.
struct FlexprofileTestAccess {
  static const std::string& uri(const Flexprofile& p) { return p.m_uri; }
};

namespace {

// Reaches m_groups through inheritance, so a test can read a group's access state or force one
// without going through the calls that normally change it.
class TestFlexprofile : public Flexprofile {
 public:
  void setState(const std::string& name, std::uint32_t state) {
    unsigned index = 0;
    // The result is not looked at here, so callers must pass one of the four group names "0" to
    // "3".
    validateGroupName(name, index);
    m_groups[index].group.accessState.store(state);
  }
  std::uint32_t state(const std::string& name) const {
    unsigned index = 0;
    validateGroupName(name, index);
    return m_groups[index].group.accessState.load();
  }
};

::FML_SegmentDescriptor poly5(double gain, double range) {
  ::FML_SegmentDescriptor d{};
  // The braces have zeroed the remaining fields, eLawType included. A non-zero law code read back
  // later was therefore written by the profile.
  d.dGain = gain;
  d.dRange = range;
  d.dLambda = 0.5;
  d.uMaster = 1;
  return d;
}

// A group that validates: the gains +90 and -90 cancel, and the two ranges of 180 add up to 360.
// segments and segmentAddData are parallel lists, one entry per segment, and several tests start
// from this group and spoil one detail.
FlexprofileGroupData twoPoly5() {
  FlexprofileGroupData data;
  data.segments = {poly5(90.0, 180.0), poly5(-90.0, 180.0)};
  FlexprofileSegmentAddData add;
  add.law = 1;  // RRpoly5
  data.segmentAddData = {add, add};
  return data;
}

class FlexprofileLibTest : public testing_support::FpCleanTest {
 protected:
  void fpSetUp() override {
    // The profile is never handed the table manager directly. It finds tables through the Frame
    // singleton, which outlives the test, so fpTearDown takes the pointer out again.
    Frame::getInstance().setCamTableMgr(m_tables);
    m_dia.init("a1", motion::core::ObjectType::Axis);
    ASSERT_EQ(m_profile.init(&m_dia, "motion/axs/*/state/functions/coupling/sync-motion/flexprofile"), flex_result::OK);
  }
  void fpTearDown() override { Frame::getInstance().setCamTableMgr(nullptr); }

  // Stores a group with a throwaway collector, so that m_collector later holds only what
  // validate() reported.
  std::uint32_t put(const std::string& name, const FlexprofileGroupData& data) {
    DiagCollector collector;
    return m_profile.setGroup(name, data, kSource, collector);
  }

  static constexpr const char* kSource = "motion/axs/a1/cfg/flex";
  std::shared_ptr<CamTableMgr> m_tables = std::make_shared<CamTableMgr>();
  // Declared before m_profile, which receives its address in init(). Members are destroyed in
  // reverse order, so the Dia outlives the profile that was given it.
  motion::core::dia::Dia m_dia;
  TestFlexprofile m_profile;
  DiagDataRT m_diag;
  DiagCollector m_collector;
};

TEST_F(FlexprofileLibTest, InitGivesFourInvalidGroups) {
  std::vector<std::string> names;
  m_profile.getAllGroupNames(names);
  EXPECT_EQ(names, (std::vector<std::string>{"0", "1", "2", "3"}));
  for (const std::string& name : names) EXPECT_EQ(m_profile.state(name), data::INVALID);
  // The address is kept with its "*" in place even though the Dia is already named "a1".
  EXPECT_EQ(FlexprofileTestAccess::uri(m_profile), "motion/axs/*/state/functions/coupling/sync-motion/flexprofile");
}

TEST_F(FlexprofileLibTest, AValidGroupBecomesValid) {
  ASSERT_EQ(put("1", twoPoly5()), flex_result::OK);
  // Storing a group does not check it. Only validate() moves it on from UNVALIDATED, here to
  // VALID.
  EXPECT_EQ(m_profile.state("1"), data::UNVALIDATED);
  EXPECT_EQ(m_profile.validate("1", kSource, m_collector), flex_result::OK);
  EXPECT_EQ(m_profile.state("1"), data::VALID);
  EXPECT_TRUE(m_collector.getAllDiag().empty());
  // The laws were resolved into the group's own descriptors.
  std::vector<::FML_SegmentDescriptor> segments;
  std::vector<FlexprofileSegmentAddData> add;
  m_profile.getGroupSegments("1", segments, add, kSource, m_diag);
  // poly5() left this field at 0. User law 1 from the add data has become the library code 0x0100.
  EXPECT_EQ(segments[0].eLawType, 0x0100u);
}

// Each case uses a group of its own and clears the collector first, so entry 0 belongs to the case
// at hand.
TEST_F(FlexprofileLibTest, ValidationFailuresLeaveTheGroupInvalid) {
  FlexprofileGroupData mismatched = twoPoly5();
  mismatched.segments.push_back(poly5(1.0, 1.0));  // 3 segments, 2 add data
  // setGroup() accepts lists of different length. The counts are compared only in validate(),
  // which then sets the group to INVALID.
  ASSERT_EQ(put("0", mismatched), flex_result::OK);
  EXPECT_EQ(m_profile.validate("0", kSource, m_collector), flex_result::FAILED);
  EXPECT_EQ(m_profile.state("0"), data::INVALID);
  ASSERT_EQ(m_collector.getAllDiag().size(), 1u);
  EXPECT_EQ(m_collector.getAllDiag()[0].m_detailDiag, 0x0C550609u);

  m_collector.clear();
  FlexprofileGroupData table;
  table.segments = {poly5(360.0, 360.0)};
  FlexprofileSegmentAddData add;
  add.law = FLEX_LAW_POINT_TABLE;
  // No table of this name was added to the manager. The group can still be stored, since the name
  // is looked up during validation, and the diagnosis text then carries both the group and the
  // table name.
  add.pointTableName = "nowhere";
  table.segmentAddData = {add};
  ASSERT_EQ(put("2", table), flex_result::OK);
  EXPECT_EQ(m_profile.validate("2", kSource, m_collector), flex_result::FAILED);
  ASSERT_EQ(m_collector.getAllDiag().size(), 1u);
  EXPECT_EQ(m_collector.getAllDiag()[0].m_detailDiag, 0x0C550629u);
  EXPECT_EQ(m_collector.getAllDiag()[0].m_text, "Profile: 2, PointTable: nowhere");
  EXPECT_EQ(m_profile.state("2"), data::INVALID);

  m_collector.clear();
  FlexprofileGroupData badLaw = twoPoly5();
  // Only the second segment is wrong, which is enough to fail the whole group. Laws 39 and 40 have
  // no library code, while 38 still has one.
  badLaw.segmentAddData[1].law = 40;
  ASSERT_EQ(put("3", badLaw), flex_result::OK);
  EXPECT_EQ(m_profile.validate("3", kSource, m_collector), flex_result::FAILED);
  EXPECT_EQ(m_collector.getAllDiag()[0].m_detailDiag, 0x0C550618u);
}

TEST_F(FlexprofileLibTest, LockedGroupsAreNotValidated) {
  ASSERT_EQ(put("1", twoPoly5()), flex_result::OK);
  // Forced by hand, so the test needs no running line shaft. For a group locked for run,
  // validate() reports OK and leaves the lock alone.
  m_profile.setState("1", data::LOCKED_FOR_RUN);
  EXPECT_EQ(m_profile.validate("1", kSource, m_collector), flex_result::OK);
  EXPECT_EQ(m_profile.state("1"), data::LOCKED_FOR_RUN);
  m_profile.setState("1", data::LOCKED_FOR_EDIT);
  // A group locked for edit is refused with an error, and its state stays untouched as well. An
  // unknown name such as "9" gives a different result, GROUP_INVALID.
  EXPECT_EQ(m_profile.validate("1", kSource, m_collector), 0xF0990001u);
  EXPECT_EQ(m_profile.state("1"), data::LOCKED_FOR_EDIT);
  EXPECT_EQ(m_profile.validate("9", kSource, m_collector), flex_result::GROUP_INVALID);
}

TEST_F(FlexprofileLibTest, APointTableSegmentTakesTheTablesId) {
  // Takes slot 0 so that "cam" lands in slot 1. A table's id is its slot plus one, hence the 2
  // expected at the end; with "cam" alone the id would be 1.
  ASSERT_EQ(m_tables->addCamTable("spare"), CAM_TABLE_OK);
  ASSERT_EQ(m_tables->addCamTable("cam"), CAM_TABLE_OK);
  ASSERT_EQ(m_tables->setCamTable("cam", CamTableUserData{{0, 50000000, 100000000}, 0, ""}), CAM_TABLE_OK);
  ::FML_SegmentDescriptor segment = poly5(360.0, 360.0);
  FlexprofileSegmentAddData add;
  add.law = FLEX_LAW_POINT_TABLE;
  add.pointTableName = "cam";
  // Writes a single segment without a prior setGroup(). The table name is resolved during this
  // write, so eLawType already holds the id while the group is still UNVALIDATED.
  EXPECT_EQ(m_profile.setSegmentToFlexLib("0", segment, add, kSource, m_diag), flex_result::OK);
  EXPECT_EQ(m_profile.state("0"), data::UNVALIDATED);
  std::vector<::FML_SegmentDescriptor> segments;
  std::vector<FlexprofileSegmentAddData> addData;
  m_profile.getGroupSegments("0", segments, addData, kSource, m_diag);
  ASSERT_EQ(segments.size(), 1u);
  EXPECT_EQ(segments[0].eLawType, 2u);  // id of slot 1
}

TEST_F(FlexprofileLibTest, CamInConfiguresTheOneSegmentAndMakesTheGroupValid) {
  ASSERT_EQ(m_tables->addCamTable("cam"), CAM_TABLE_OK);
  ASSERT_EQ(m_tables->setCamTable("cam", CamTableUserData{{0, 50000000, 100000000}, 0, ""}), CAM_TABLE_OK);
  // Prepares all four groups for cam-in at once. configCamIn() later fills in the table for one of
  // them and needs this single segment to be there.
  ASSERT_EQ(m_profile.setCamSegmentToFlexLib(kSource, m_diag), flex_result::OK);
  for (const char* name : {"0", "1", "2", "3"}) EXPECT_EQ(m_profile.state(name), data::UNVALIDATED);

  // Table id 0 is refused although the name "cam" exists, since ids start at 1 for slot 0. The
  // failed call also drops the group from UNVALIDATED to INVALID.
  EXPECT_EQ(m_profile.configCamIn(1, 0, "cam", m_diag), flex_result::FAILED);
  EXPECT_EQ(m_diag.detailDiag, 0x0C550629u);
  EXPECT_EQ(m_profile.state("1"), data::INVALID);

  // With id 1 the group goes straight to VALID, with no separate validate() call. The name is
  // stored in the add data, as the checks below show.
  EXPECT_EQ(m_profile.configCamIn(2, 1, "cam", m_diag), flex_result::OK) << std::hex << m_diag.detailDiag;
  EXPECT_EQ(m_profile.state("2"), data::VALID);
  std::vector<::FML_SegmentDescriptor> segments;
  std::vector<FlexprofileSegmentAddData> add;
  m_profile.getGroupSegments("2", segments, add, kSource, m_diag);
  EXPECT_EQ(add[0].law, FLEX_LAW_POINT_TABLE);
  EXPECT_EQ(add[0].pointTableName, "cam");

  ASSERT_EQ(put("3", twoPoly5()), flex_result::OK);
  // The group now has two segments, and cam-in works on exactly one. The detail code is the same
  // one validate() gives when segments and add data differ in number.
  EXPECT_EQ(m_profile.configCamIn(3, 1, "cam", m_diag), flex_result::FAILED);
  EXPECT_EQ(m_diag.detailDiag, 0x0C550609u);
  EXPECT_EQ(m_profile.state("3"), data::INVALID);
  // Groups are numbered 0 to 3, so 7 is rejected by its index.
  EXPECT_EQ(m_profile.configCamIn(7, 1, "cam", m_diag), flex_result::GROUP_INVALID);
}

TEST_F(FlexprofileLibTest, ACopyTakesEveryGroupAndValidatesWhatWasValid) {
  ASSERT_EQ(put("1", twoPoly5()), flex_result::OK);
  FlexprofileGroupData valid = twoPoly5();
  // Marks this group with a value of its own, so the read at the end shows that the group data was
  // copied and not just its state.
  valid.masterAxisRefVel = 4.0;
  ASSERT_EQ(put("2", valid), flex_result::OK);
  ASSERT_EQ(m_profile.validate("2", kSource, m_collector), flex_result::OK);

  TestFlexprofile copy;
  motion::core::dia::Dia dia;
  // After init() the groups of the copy are INVALID, so the states checked below can only come
  // from the assignment.
  ASSERT_EQ(copy.init(&dia, "u"), flex_result::OK);
  copy = m_profile;
  // Group "1" was stored but never validated, and the copy does not validate it either. Group "2"
  // was VALID and is VALID again in the copy.
  EXPECT_EQ(copy.state("1"), data::UNVALIDATED);
  EXPECT_EQ(copy.state("2"), data::VALID);
  double refVel = 0;
  copy.getMasterAxisRefVel("2", refVel, kSource, m_diag);
  EXPECT_EQ(refVel, 4.0);
}

TEST(FlexprofileTables, UnitsLawsAndLibraryResultsTranslate) {
  struct UnitCase {
    std::uint32_t unit;
    std::uint32_t scale;
    std::uint32_t time;
    bool ok;
  };
  for (const UnitCase& c : {UnitCase{3, 5, 0, true}, UnitCase{23, 2, 0, true}, UnitCase{35, 4, 0, true},
                            UnitCase{72, 4, 2, true}, UnitCase{132, 2, 1, true}, UnitCase{52, 6, 2, true},
                            UnitCase{91, 0, 0, false}, UnitCase{193, 0, 0, false}}) {
    // Both outputs start at 9, a value no row expects. The rows that fail expect 0 and 0, which
    // shows that the conversion writes its outputs even when it rejects a unit.
    FML_UnitScale scale = 9;
    FML_UnitTime time = 9;
    const std::uint32_t r =
        Flexprofile::convertMotionUnitToFlexprofileUnit(static_cast<motion::core::Unit>(c.unit), scale, time);
    EXPECT_EQ(!flex_result::failed(r), c.ok) << c.unit;
    EXPECT_EQ(scale, c.scale) << c.unit;
    EXPECT_EQ(time, c.time) << c.unit;
  }
  // The codes cannot be computed from the law number. Law 20 gives 0x1400, which is 20 times
  // 0x100, but law 21 gives 0x2000 and not 0x1500.
  const std::pair<std::uint32_t, std::uint32_t> laws[] = {{0, 0x0000}, {20, 0x1400}, {21, 0x2000}, {29, 0x5000},
                                                          {32, 0x7000}, {38, 0x8300}};
  for (const auto& [law, code] : laws) {
    // Starts at a value that is in no row, so that law 0 with its code 0x0000 is seen to be
    // written.
    FML_SegmentLawType type = 0xFFFF;
    ASSERT_EQ(Flexprofile::getFlexprofileLawForUserLaw(law, type), flex_result::OK) << law;
    EXPECT_EQ(type, code) << law;
  }
  // 38 is the last law that translates, and the two numbers after it must fail.
  FML_SegmentLawType type = 7;
  EXPECT_EQ(Flexprofile::getFlexprofileLawForUserLaw(39, type), flex_result::FAILED);
  EXPECT_EQ(Flexprofile::getFlexprofileLawForUserLaw(40, type), flex_result::FAILED);

  DiagDataRT diag;
  Flexprofile::convertDiagLibFlexprofile(0x00A1101Bu, diag);  // profile done: the default row
  EXPECT_EQ(diag.mainDiag, 0x090F2505u);
  EXPECT_EQ(diag.detailDiag, 0x0C550608u);
  // The same diag is used for all three calls, so each call has to replace both fields. The third
  // result shares its main code with the first and differs only in the detail.
  Flexprofile::convertDiagLibFlexprofile(0x80A1100Au, diag);
  EXPECT_EQ(diag.mainDiag, 0x090F0510u);
  EXPECT_EQ(diag.detailDiag, 0x0C55060Du);
  Flexprofile::convertDiagLibFlexprofile(0x80A11029u, diag);
  EXPECT_EQ(diag.mainDiag, 0x090F2505u);
  EXPECT_EQ(diag.detailDiag, 0x0C550636u);
}

TEST(FlexprofileMgrTest, TheManagerKeepsTheTwoProfilesByName) {
  motion::core::dia::Dia dia;
  FlexprofileMgr mgr(&dia);
  std::vector<std::string> names;
  mgr.getProfileNames(names);
  EXPECT_EQ(names, (std::vector<std::string>{"flexprofileBasic", "flexprofileCamIn"}));
  std::shared_ptr<IFlexprofile> basic = mgr.findProfile(FLEXPROFILE_BASIC);
  ASSERT_TRUE(basic);
  // The cast is to a reference, so a profile of another class throws std::bad_cast instead of
  // giving a null pointer. The pointer itself must not be null.
  auto uri = [](const std::shared_ptr<IFlexprofile>& p) { return FlexprofileTestAccess::uri(dynamic_cast<Flexprofile&>(*p)); };
  EXPECT_EQ(uri(basic), "motion/axs/*/state/functions/coupling/sync-motion/flexprofile");
  EXPECT_EQ(uri(mgr.findProfile(FLEXPROFILE_CAM_IN)), "motion/axs/*/state/functions/coupling/sync-motion/cam-in");
  // The two built-in names have fixed endings, "flexprofile" and "cam-in". They are matched as a
  // whole: "flexprofileBasicX" only begins like one of them and is appended unchanged.
  EXPECT_EQ(FlexprofileMgr::createFlexprofileURI("flexprofileBasicX"),
            "motion/axs/*/state/functions/coupling/sync-motion/flexprofileBasicX");

  // Adding an existing name is refused, and the profile already there stays the same object.
  EXPECT_EQ(mgr.addProfile(FLEXPROFILE_BASIC), FLEX_PROFILE_EXISTS);
  EXPECT_EQ(mgr.findProfile(FLEXPROFILE_BASIC), basic);
  // Neither call finds "ghost". This one reports that the target name is taken, so the new name is
  // checked before the old one.
  EXPECT_EQ(mgr.renameProfile("ghost", FLEXPROFILE_CAM_IN), FLEX_PROFILE_EXISTS);
  EXPECT_EQ(mgr.renameProfile("ghost", "new"), FLEX_PROFILE_UNKNOWN);
  EXPECT_EQ(mgr.renameProfile(FLEXPROFILE_BASIC, "renamed"), flex_result::OK);
  // Renaming changes only the key. Holders of the pointer still share the object that the manager
  // returns.
  EXPECT_EQ(mgr.findProfile("renamed"), basic);
  EXPECT_EQ(mgr.removeProfile("renamed"), flex_result::OK);
  EXPECT_EQ(mgr.removeProfile("renamed"), FLEX_PROFILE_UNKNOWN);
  std::vector<std::string> groups;
  basic->getAllGroupNames(groups);  // the holder keeps it alive
  EXPECT_EQ(groups.size(), 4u);

  FlexprofileMgr target(&dia);
  // An extra profile only the target has. The copy replaces the target's whole set, so this one
  // must be gone afterwards, as must the basic profile, which was removed from the source above.
  ASSERT_EQ(target.addProfile("onlyHere"), flex_result::OK);
  mgr.setDirtyFlag();
  target.copyAllFlexprofilesFrom(mgr);
  names.clear();
  target.getProfileNames(names);
  EXPECT_EQ(names, (std::vector<std::string>{"flexprofileCamIn"}));
  // The dirty flag was set on the source only and is taken over with the profiles.
  EXPECT_TRUE(target.getDirtyFlag());
}

// A copy from itself would first empty the map it then reads the names from.
TEST(FlexprofileMgrTest, CopyingAManagerFromItselfKeepsItsProfiles) {
  motion::core::dia::Dia dia;
  FlexprofileMgr mgr(&dia);
  std::shared_ptr<IFlexprofile> basic = mgr.findProfile(FLEXPROFILE_BASIC);
  mgr.setDirtyFlag();
  mgr.copyAllFlexprofilesFrom(mgr);
  std::vector<std::string> names;
  mgr.getProfileNames(names);
  EXPECT_EQ(names, (std::vector<std::string>{"flexprofileBasic", "flexprofileCamIn"}));
  // The same pointer and not just the same name: the profile was neither dropped nor created anew.
  EXPECT_EQ(mgr.findProfile(FLEXPROFILE_BASIC), basic);
  EXPECT_TRUE(mgr.getDirtyFlag());
}

TEST(FlexprofileHelperTest, APointTableGroupHasOneTableSegment) {
  FlexprofileGroupData data = FlexprofileHelper::createPointTableGroupData("cam");
  ASSERT_EQ(data.segments.size(), 1u);
  EXPECT_EQ(data.segments[0].dGain, 360.0);
  EXPECT_EQ(data.segments[0].dLambda, 0.5);
  EXPECT_EQ(data.segments[0].eLawType, 1u);
  EXPECT_EQ(data.segmentAddData[0].law, FLEX_LAW_POINT_TABLE);
  EXPECT_EQ(data.segmentAddData[0].pointTableName, "cam");
  EXPECT_EQ(data.masterAxisRefVel, 1.0);

  // Each inner list is one segment, and its first value ends up as the law: the second list starts
  // with 2, and segmentAddData[1].law is 2.
  FlexprofileGroupData two = FlexprofileHelper::createGroup({{1, 1, 10, 20, 0, 0, 1}, {2, 1, 5, 5, 0, 0, 0}},
                                                            {{1, 3, 2.5, 1}});
  ASSERT_EQ(two.segments.size(), 2u);
  // Compared exactly. The value is close to 4/15 but not equal to it, so a limit worked out with
  // other constants or another order of steps would fail here.
  EXPECT_EQ(two.segments[0].dVelLimit, 0.26666664386325617);
  EXPECT_EQ(two.segments[1].dVelLimit, 4.5);
  EXPECT_EQ(two.segments[1].dJrkLimitDec, -0.0439822972);
  EXPECT_EQ(two.segmentAddData[1].law, 2u);
  ASSERT_EQ(two.events.size(), 1u);
  EXPECT_EQ(two.events[0].dValue, 2.5);
  EXPECT_EQ(two.events[0].eTrigger, 3u);
  // One event was given, yet its add data stays empty; unlike the segments, events get no matching
  // entry from createGroup().
  EXPECT_TRUE(two.eventAddData.empty());
}

// C callers and nodes look profiles up while the configuration side adds,
// renames and removes them.
TEST(FlexprofileMgrTest, LookupsRunWhileProfilesComeAndGo) {
  motion::core::dia::Dia dia;
  FlexprofileMgr mgr(&dia);
  std::atomic<bool> stop{false};
  std::atomic<long> lookups{0};
  std::thread reader([&] {
    while (!stop.load()) {
      // The shared pointer keeps the profile alive while its groups are read, whatever the other
      // thread does to the map meanwhile.
      std::shared_ptr<IFlexprofile> basic = mgr.findProfile(FLEXPROFILE_BASIC);
      if (basic) {
        std::vector<std::string> groups;
        basic->getAllGroupNames(groups);
      }
      std::vector<std::string> names;
      mgr.getProfileNames(names);
      lookups.fetch_add(1);
    }
  });
  // Each round ends with the added profile removed, so the manager finishes with its two built-in
  // profiles.
  for (int i = 0; i < 50; ++i) {
    mgr.addProfile("extra");
    mgr.renameProfile("extra", "moved");
    mgr.removeProfile("moved");
  }
  while (lookups.load() < 100) std::this_thread::yield();
  // Set only after at least 100 completed lookups, so the reader has really run even if the loop
  // above was over before it started. The join must come before mgr and the counters go out of
  // scope.
  stop = true;
  reader.join();
  std::vector<std::string> names;
  mgr.getProfileNames(names);
  EXPECT_EQ(names, (std::vector<std::string>{"flexprofileBasic", "flexprofileCamIn"}));
}

}  // namespace
}  // namespace motion::sync
