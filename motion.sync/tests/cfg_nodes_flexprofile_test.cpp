// The flex profile nodes through a real data layer: single profiles and
// the whole object written and read back, writes refused while a profile
// runs, and the validation on request with its diagnoses.

#include <cmath>
#include <fstream>
#include <iterator>
#include <limits>
#include <optional>

#include <flatbuffers/reflection.h>

#include "axsCfgFlexProfileObj_generated.h"
#include "cfg_nodes_fixture.h"
#include "impl/provider/nodes/cfg/sync_motion/flexprofile/node_cfg_flexprofile.h"
#include "motion/sync/flexprofile.h"
#include "motion/sync/flexprofile_mgr.h"

namespace nodes_test {
namespace {

namespace fb = motion::sync::fbtypes;

const std::string FLEX = std::string(AXS) + "/flexprofile";
// The name is appended as it is, so a name with a slash adds an address level; the refusal cases
// use this with "a/b".
std::string profile(const std::string& n) { return FLEX + "/profiles/" + n; }

// The defaults let a test give only gain and range. Law 1 reads back as USER_LAW_1; 39 is the law
// that needs a point table.
struct Segment {
  double gain = 90.0;
  double range = 180.0;
  std::uint32_t law = 1;
  std::string pointTable{};
};
// Filled by position in the tests, mostly with just the name or the name and the segments. A new
// member must go to the end, or existing initializers change their meaning.
struct Profile {
  std::string name;
  // No value leaves the field out of the table, while an empty vector writes an empty list. The
  // two default segments have gains that cancel (90 - 90 = 0) over a range of 180 + 180 = 360.
  std::optional<std::vector<Segment>> segments = std::vector<Segment>{{90, 180}, {-90, 180}};
  double refVel = 1.5;
  std::int8_t trigger = 5;
  std::uint32_t masterIndex = 1;
  bool withUnits = false;
  bool unitsGiven = false;
  std::string masterVelUnit = "rpm";
};

// Builds the table from the inside out: flatbuffers allows no string, vector or table to be
// created while another table is open, so all children come before the final call.
flatbuffers::Offset<fb::AxsCfgSingleFlexProfile> buildProfile(flatbuffers::FlatBufferBuilder& b, const Profile& p) {
  const auto name = b.CreateString(p.name);
  flatbuffers::Offset<flatbuffers::Vector<flatbuffers::Offset<fb::CfgFlexProfileSegment>>> segs;
  if (p.segments) {
    std::vector<flatbuffers::Offset<fb::CfgFlexProfileSegment>> list;
    for (const auto& s : *p.segments) {
      // Created before the segment builder starts, because the builder opens a table.
      const auto pt = b.CreateString(s.pointTable);
      fb::CfgFlexProfileSegmentBuilder sb(b);
      sb.add_gain(s.gain);
      sb.add_range(s.range);
      sb.add_lambda(0.5);
      sb.add_master(1);
      sb.add_law(static_cast<fb::FlexProfileSegmentLawType>(s.law));
      sb.add_pointTableName(pt);
      list.push_back(sb.Finish());
    }
    // Without segments the offset stays null, and flatbuffers then omits the field.
    segs = b.CreateVector(list);
  }
  const auto text = b.CreateString("kept");
  std::vector<flatbuffers::Offset<fb::CfgFlexProfileEvent>> ev = {
      fb::CreateCfgFlexProfileEvent(b, 1, p.trigger, 45.0, p.masterIndex, 2, 3, 77, text)};
  const auto events = b.CreateVector(ev);
  flatbuffers::Offset<fb::CfgFlexProfileUnits> units;
  // Units are left out unless asked for, so a test can see what the node does with a table that
  // has none.
  if (p.withUnits) {
    units = fb::CreateCfgFlexProfileUnitsDirect(b, "deg", p.masterVelUnit.c_str(), "deg", "deg/s", "deg/s^2",
                                                "deg/s^3", p.unitsGiven);
  }
  const auto cs = b.CreateString("curve");
  return fb::CreateAxsCfgSingleFlexProfile(b, name, segs, events, p.refVel, cs, units);
}

dl::Variant profileValue(const Profile& p) {
  flatbuffers::FlatBufferBuilder b;
  b.Finish(buildProfile(b, p));
  return fbValue(b);
}

// Keeps the order of the profiles, which matters because the node writes them one after the other.
// An empty argument gives an object with an empty list, not one without a list.
dl::Variant objectValue(const std::vector<Profile>& profiles) {
  flatbuffers::FlatBufferBuilder b;
  std::vector<flatbuffers::Offset<fb::AxsCfgSingleFlexProfile>> list;
  for (const auto& p : profiles) list.push_back(buildProfile(b, p));
  b.Finish(fb::CreateAxsCfgFlexProfileObj(b, b.CreateVector(list)));
  return fbValue(b);
}

// Adds a direct view of the flex profile object behind the nodes. The tests check the effect of a
// write there and do not depend on the read node for it.
class FlexprofileNodesTest : public CfgNodesTest {
 protected:
  std::shared_ptr<motion::sync::IFlexprofile> basic() {
    return flexCfg->getFlexprofileMgr()->findProfile("flexprofileBasic");
  }
  std::vector<std::string> groups() {
    std::vector<std::string> names;
    basic()->getAllGroupNames(names);
    return names;
  }
  // The result of the lookup is not looked at; the count is 0 when nothing was filled in. To tell
  // an empty group from a missing one, compare groups() as well.
  std::size_t segmentCount(const std::string& name) {
    std::vector<::FML_SegmentDescriptor> d;
    std::vector<motion::sync::FlexprofileSegmentAddData> a;
    motion::sync::DiagDataRT diag;
    basic()->getGroupSegments(name, d, a, "test", diag);
    return d.size();
  }
};

TEST_F(FlexprofileNodesTest, SingleProfileWrittenAndReadBack) {
  // Cleared first, so that the flag found set below can only come from this write.
  flexCfg->getFlexprofileMgr()->clearDirtyFlag();
  // The name in the table differs from the one in the address on purpose: the address decides, and
  // the profile reads back as "2".
  const Answer w = write(profile("2"), profileValue({"ignored"}));
  ASSERT_EQ(w.result, dl::DL_OK) << w.text();
  EXPECT_TRUE(flexCfg->getFlexprofileMgr()->getDirtyFlag());

  const Answer r = read(profile("2"));
  ASSERT_EQ(r.result, dl::DL_OK) << r.text();
  const auto* t = r.table<fb::AxsCfgSingleFlexProfile>();
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->name()->str(), "2");
  EXPECT_EQ(t->masterAxisRefVel(), 1.5);
  EXPECT_EQ(t->curveSmithProfileData()->str(), "curve");
  ASSERT_EQ(t->segments()->size(), 2u);
  EXPECT_EQ(t->segments()->Get(0)->gain(), 90.0);
  EXPECT_EQ(t->segments()->Get(1)->gain(), -90.0);
  EXPECT_EQ(t->segments()->Get(1)->law(), fb::FlexProfileSegmentLawType_USER_LAW_1);
  ASSERT_EQ(t->events()->size(), 1u);
  // Trigger 5 reads as the relative master kind on the first master.
  EXPECT_EQ(t->events()->Get(0)->trigger(), 5);
  // The master index was written as 1 and comes back as 0: trigger 5 already says which master is
  // meant, and the index in the table is not kept.
  EXPECT_EQ(t->events()->Get(0)->masterIndex(), 0u);
  EXPECT_EQ(t->events()->Get(0)->triggerValue(), 45.0);
  EXPECT_EQ(t->events()->Get(0)->auxValue(), 77u);
  EXPECT_EQ(t->events()->Get(0)->auxText()->str(), "kept");
  // No units were written, yet the answer has the full set of degree texts with the flag unset.
  ASSERT_NE(t->units(), nullptr);
  EXPECT_EQ(t->units()->masterPosUnit()->str(), "deg");
  EXPECT_EQ(t->units()->slaveJerkUnit()->str(), "deg/s^3");
  EXPECT_FALSE(t->units()->unitsGiven());

  // The name "*" takes the table's name.
  ASSERT_EQ(write(profile("*"), profileValue({"1", std::vector<Segment>{{30, 60}}})).result, dl::DL_OK);
  // One segment was written, so a count of 1 shows that the write reached group "1".
  EXPECT_EQ(segmentCount("1"), 1u);
  // Still the four groups: the star only selects the name and leaves no group called "*".
  EXPECT_EQ(browse(FLEX + "/profiles").strings(), (std::vector<std::string>{"0", "1", "2", "3"}));
}

// Sends a range of unacceptable writes to a profile with two known segments and checks after each
// that both are still there.
TEST_F(FlexprofileNodesTest, SingleProfileRefusals) {
  ASSERT_EQ(write(profile("2"), profileValue({"2"})).result, dl::DL_OK);
  const double nan = std::numeric_limits<double>::quiet_NaN();
  Profile nanGain{"2", std::vector<Segment>{{nan, 180}}};
  Profile noRefVel{"2", std::vector<Segment>{}};
  noRefVel.refVel = 0.0;
  Profile badUnit{"2"};
  badUnit.withUnits = true;
  badUnit.unitsGiven = true;
  // Differs from the default of Profile only in upper case, which is enough to be refused as no
  // unit.
  badUnit.masterVelUnit = "RPM";
  Profile negativeRef{"2"};
  negativeRef.refVel = -1.0;
  // 65 segments are more than a group takes. Each value is valid by itself, so the refusal comes
  // when the configuration is written, not when the table is read.
  Profile many{"2", std::vector<Segment>(65)};
  struct Case {
    std::string address;
    dl::Variant value;
    dl::DlResult result;
    std::string text;
  };
  // The cases follow the way of a write: no value, wrong variant type, broken buffer, bad field,
  // refusal by the configuration, and finally bad addresses. The text tells which stage refused,
  // since most of them share DL_INVALID_VALUE.
  const std::vector<Case> cases = {
      {profile("2"), dl::Variant(), dl::DL_INVALID_VALUE, "Invalid single flexprofile parameter in " + profile("2")},
      {profile("2"), text("x"), dl::DL_TYPE_MISMATCH, "Invalid single flexprofile parameter type in " + profile("2")},
      {profile("2"), rawBytes({0x20, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}), dl::DL_INVALID_VALUE,
       "Unexpected error when verifying single flexprofile fbs"},
      {profile("2"), profileValue(nanGain), dl::DL_INVALID_VALUE, "Invalid segment gain value: is not a number"},
      {profile("2"), profileValue(noRefVel), dl::DL_INVALID_VALUE, "Master axis reference velocity required."},
      {profile("2"), profileValue(badUnit), dl::DL_INVALID_VALUE, "Given value is no unit"},
      {profile("2"), profileValue(negativeRef), dl::DL_INVALID_VALUE,
       "Failed to write FlexProfile master axis reference velocity of profile 2 to configuration"},
      {profile("2"), profileValue(many), dl::DL_INVALID_VALUE,
       "Failed to write FlexProfile segments of profile 2 to configuration"},
      {profile("7"), profileValue({"7"}), dl::DL_INVALID_VALUE,
       "Failed to create/write single FlexProfile 7 in configuration"},
      {profile("a/b"), profileValue({"2"}), dl::DL_INVALID_ADDRESS, ""},
      {"motion/axs/Nope/cfg/functions/coupling/sync-motion/flexprofile/profiles/2", profileValue({"2"}),
       dl::DL_INVALID_ADDRESS, "object not found at address "},
  };
  for (const auto& c : cases) {
    const Answer a = write(c.address, c.value);
    EXPECT_EQ(a.result, c.result) << c.text;
    // Only the beginning is compared, because the answer may go on after the expected part. For an
    // empty expected text this comparison holds with whatever text came back.
    EXPECT_EQ(a.text().substr(0, c.text.size()), c.text) << a.text();
    // The rule behind all cases: a refused write leaves the stored segments as they were.
    EXPECT_EQ(segmentCount("2"), 2u) << c.text;
  }
  const Answer missing = read(profile("9"));
  EXPECT_EQ(missing.result, dl::DL_INVALID_ADDRESS);
  EXPECT_EQ(missing.text().substr(0, 33), "Could not find single flexprofile");
}

TEST_F(FlexprofileNodesTest, AGroupMadeForARefusedWriteStaysWithItsDefaults) {
  motion::sync::DiagDataRT diag;
  // Group "3" exists from the start and is removed, so that the next write has to create it.
  ASSERT_FALSE(motion::sync::flex_result::failed(basic()->deleteGroup("3", "test", diag)));
  ASSERT_EQ(groups(), (std::vector<std::string>{"0", "1", "2"}));
  // The write first creates the group and then fails on its 65 segments.
  const Answer a = write(profile("3"), profileValue({"3", std::vector<Segment>(65)}));
  EXPECT_EQ(a.result, dl::DL_INVALID_VALUE);
  EXPECT_EQ(a.text().substr(0, 60), "Failed to write FlexProfile segments of profile 3 to configu");
  // The group that the write created stays, without the refused segments.
  EXPECT_EQ(groups(), (std::vector<std::string>{"0", "1", "2", "3"}));
  // The count alone would also be 0 for a missing group; together with the list above it shows a
  // group that exists and is empty.
  EXPECT_EQ(segmentCount("3"), 0u);
  // A later valid write finds the leftover group and fills it, so the earlier refusal does not
  // block the name.
  ASSERT_EQ(write(profile("3"), profileValue({"3", std::vector<Segment>{{10, 20}}})).result, dl::DL_OK);
  EXPECT_EQ(segmentCount("3"), 1u);
}

// Takes the run lock directly on the object, without moving an axis, and checks that a write is
// refused until the lock is released.
TEST_F(FlexprofileNodesTest, AWriteIsRefusedWhileTheProfileRuns) {
  ASSERT_EQ(write(profile("2"), profileValue({"2"})).result, dl::DL_OK);
  ASSERT_EQ(create(FLEX + "/validate", text("2")).result, dl::DL_OK);
  // findProfile gives the interface; the run lock is called on the concrete class.
  auto running = std::dynamic_pointer_cast<motion::sync::Flexprofile>(basic());
  ASSERT_NE(running, nullptr);
  motion::sync::DiagDataRT diag;
  ASSERT_EQ(running->lockForRun(2, diag, false), motion::sync::flex_result::OK);
  const Answer refused = write(profile("2"), profileValue({"2", std::vector<Segment>{{10, 20}}}));
  EXPECT_EQ(refused.result, dl::DL_INVALID_VALUE);
  EXPECT_EQ(refused.text().substr(0, 46), "Failed to write FlexProfile 2 to configuration");
  EXPECT_EQ(segmentCount("2"), 2u);
  ASSERT_EQ(running->releaseAfterRun(diag), motion::sync::flex_result::OK);
  // The same value as in the refused write is now accepted, so the lock alone was the reason for
  // the refusal.
  EXPECT_EQ(write(profile("2"), profileValue({"2", std::vector<Segment>{{10, 20}}})).result, dl::DL_OK);
  EXPECT_EQ(segmentCount("2"), 1u);
}

TEST_F(FlexprofileNodesTest, ValidationOnRequestAnswersItsDiagnoses) {
  Profile table{"0", std::vector<Segment>{{360, 360, 39, "nowhere"}}};
  // The write succeeds although no point table "nowhere" exists. Writing does not look for the
  // table; the validation does.
  ASSERT_EQ(write(profile("0"), profileValue(table)).result, dl::DL_OK);
  const Answer failed = create(FLEX + "/validate", text("0"));
  EXPECT_EQ(failed.result, dl::DL_INVALID_VALUE);
  EXPECT_EQ(failed.text().substr(0, 38), "Failed to validate single flexprofile ");
  ASSERT_NE(failed.diag(), nullptr);
  // The collected diagnoses come as causes of the answer: one main text for the request and one
  // entry for each finding, here the missing point table.
  ASSERT_NE(failed.diag()->cause(), nullptr) << failed.text();
  ASSERT_EQ(failed.diag()->cause()->size(), 1u);
  EXPECT_EQ(failed.diag()->cause()->Get(0)->dynamicDescription()->str(), "Profile: 0, PointTable: nowhere");
  EXPECT_EQ(failed.diag()->cause()->Get(0)->detailedDiagnosisCode(), 0x0C550629u);

  ASSERT_EQ(write(profile("1"), profileValue({"1"})).result, dl::DL_OK);
  EXPECT_EQ(create(FLEX + "/validate", text("1")).result, dl::DL_OK);
  // An unknown name is an invalid value here, because it arrives in the value. When the unknown
  // name is part of the address, as in a read of profile 9, the answer is DL_INVALID_ADDRESS.
  const Answer unknown = create(FLEX + "/validate", text("5"));
  EXPECT_EQ(unknown.result, dl::DL_INVALID_VALUE);
  EXPECT_EQ(unknown.text().substr(0, 35), "Could not find single flexprofile 5");
  // The request expects the profile name as a string, so a number is a type mismatch even where a
  // profile with that number exists.
  dl::Variant number;
  number.setValue(std::int32_t{1});
  EXPECT_EQ(create(FLEX + "/validate", number).result, dl::DL_TYPE_MISMATCH);
  EXPECT_EQ(read(FLEX + "/validate").result, dl::DL_UNSUPPORTED);
}

// Takes the kernel's collector away for one request. The finding that is otherwise a cause of the
// answer must then appear in its text.
TEST_F(FlexprofileNodesTest, WithoutAKernelCollectorTheDiagnosesGoIntoTheText) {
  Profile table{"0", std::vector<Segment>{{360, 360, 39, "nowhere"}}};
  ASSERT_EQ(write(profile("0"), profileValue(table)).result, dl::DL_OK);
  auto& factory = *sync_test::Kernel::get().factory;
  ASSERT_FALSE(motion::core::isMotionFailure(
      factory.unregisterObj("motion::core::DiagCollector", motion::core::ObjFactoryType::HELPER)));
  const Answer failed = create(FLEX + "/validate", text("0"));
  // Put back right after the request, because the fixture registers the collector only once per
  // process and later tests rely on it.
  std::unique_ptr<motion::core::IAmCreatable> collector(new motion::core::DiagCollector());
  factory.registerObj(collector, motion::core::ObjFactoryType::HELPER);
  EXPECT_EQ(failed.result, dl::DL_INVALID_VALUE);
  // The finding follows the main text after a semicolon, and the name of the result closes the
  // line.
  EXPECT_EQ(failed.text(),
            "Failed to validate single flexprofile 0; Profile: 0, PointTable: nowhere ,DLResult: DL_INVALID_VALUE");
}

TEST_F(FlexprofileNodesTest, ObjectWrittenInOrderAndReadWhole) {
  // The first profile is valid, the second names a group that cannot be created. The write stops
  // there with an error.
  const Answer a = write(FLEX, objectValue({{"0", std::vector<Segment>{{1, 2}}}, {"5"}}));
  EXPECT_EQ(a.result, dl::DL_INVALID_VALUE);
  EXPECT_EQ(a.text().substr(0, 39), "Failed to create/write single FlexProfi");
  // What was written before the failing entry stays; the object write is not undone as a whole.
  EXPECT_EQ(segmentCount("0"), 1u);
  // An object without profiles is accepted and changes nothing. Groups that are not listed are
  // neither removed nor emptied.
  ASSERT_EQ(write(FLEX, objectValue({})).result, dl::DL_OK);
  EXPECT_EQ(segmentCount("0"), 1u);
  ASSERT_EQ(write(FLEX, objectValue({{"", std::vector<Segment>{{1, 2}, {3, 4}}}, {"3"}})).result, dl::DL_OK);
  EXPECT_EQ(segmentCount("0"), 2u);

  const Answer r = read(FLEX);
  ASSERT_EQ(r.result, dl::DL_OK);
  const auto* obj = r.table<fb::AxsCfgFlexProfileObj>();
  ASSERT_NE(obj, nullptr);
  // All four groups are read, including those this test never wrote.
  ASSERT_EQ(obj->profiles()->size(), 4u);
  EXPECT_EQ(obj->profiles()->Get(0)->name()->str(), "0");
  EXPECT_EQ(obj->profiles()->Get(0)->segments()->size(), 2u);
  // The two segments are the defaults of Profile, as the entry for "3" gave only its name.
  EXPECT_EQ(obj->profiles()->Get(3)->segments()->size(), 2u);
  // The broker lists the registered children here; the node lists the objects.
  motion::sync::provider::NodeAxsCfgFlexprofileObj node(*mgr);
  // This local hides the fixture's object registry of the same name up to the end of the test.
  Answer objects;
  node.onBrowse(FLEX, [&objects](dl::DlResult res, const dl::Variant* v) {
    objects.result = res;
    // An answer may come without a value, so the pointer is checked before the copy.
    if (v != nullptr) objects.value = *v;
  });
  EXPECT_EQ(objects.strings(), (std::vector<std::string>{"flexprofileBasic", "flexprofileCamIn"}));
  EXPECT_EQ(write(FLEX, text("x")).result, dl::DL_TYPE_MISMATCH);
  EXPECT_EQ(write(FLEX, rawBytes({1, 2, 3})).result, dl::DL_INVALID_VALUE);
  // The folder has metadata but no value of its own, so a read of it is unsupported.
  EXPECT_EQ(metadata(FLEX + "/profiles").result, dl::DL_OK);
  EXPECT_EQ(read(FLEX + "/profiles").result, dl::DL_UNSUPPORTED);
}

// Reading one table into a record, case by case: the bounds of a value
// are inclusive, the first bad value ends the reading with what was read
// before it, and the trigger kinds map both ways.
TEST_F(FlexprofileNodesTest, ATableReadsIntoARecordAsItsFieldsSay) {
  using motion::sync::provider::NodeAxsCfgSingleFlexprofile;
  using motion::sync::provider::SingleFlexprofileCfgData;
  // Used directly, without client and broker, so that the record can be examined after a
  // successful and after a failed reading.
  NodeAxsCfgSingleFlexprofile node(*mgr);
  // Describes a table in fewer terms than Profile, but can also leave out the segments or events
  // and give several triggers.
  struct Built {
    std::vector<double> gains;
    bool withSegments = true;
    double refVel = 1.5;
    // Pairs of trigger kind and master index as they stand in the table; each pair becomes one
    // event.
    std::vector<std::pair<std::int8_t, std::uint32_t>> triggers;
    double triggerValue = 45.0;
    int units = 0;  // 0 none, 1 unknown texts not given, 2 unknown texts given
  };
  const auto build = [](flatbuffers::FlatBufferBuilder& b, const Built& t) {
    const auto name = b.CreateString("2");
    flatbuffers::Offset<flatbuffers::Vector<flatbuffers::Offset<fb::CfgFlexProfileSegment>>> segs;
    if (t.withSegments) {
      std::vector<flatbuffers::Offset<fb::CfgFlexProfileSegment>> list;
      for (double g : t.gains) {
        fb::CfgFlexProfileSegmentBuilder sb(b);
        sb.add_gain(g);
        sb.add_range(180.0);
        list.push_back(sb.Finish());
      }
      segs = b.CreateVector(list);
    }
    std::vector<flatbuffers::Offset<fb::CfgFlexProfileEvent>> ev;
    for (const auto& [trigger, index] : t.triggers) {
      ev.push_back(fb::CreateCfgFlexProfileEvent(b, 0, trigger, t.triggerValue, index, 1, 2, 0, 0));
    }
    // The 0 becomes a null offset, so no vector is created for a table without events.
    const auto events = t.triggers.empty() ? 0 : b.CreateVector(ev);
    flatbuffers::Offset<fb::CfgFlexProfileUnits> units;
    if (t.units != 0) units = fb::CreateCfgFlexProfileUnitsDirect(b, "x", "x", "x", "x", "x", "x", t.units == 2);
    // The table is opened only now, after all its strings, vectors and inner tables are complete.
    fb::AxsCfgSingleFlexProfileBuilder pb(b);
    pb.add_name(name);
    if (t.withSegments) pb.add_segments(segs);
    if (!t.triggers.empty()) pb.add_events(events);
    pb.add_masterAxisRefVel(t.refVel);
    if (t.units != 0) pb.add_units(units);
    return pb.Finish();
  };
  struct Case {
    const char* what;
    Built table;
    bool ok;
    const char* text;
    // The number of segments in the record after reading, also after a failure. It shows how far
    // the reading got.
    std::size_t segments;
  };
  // The counts show the order of reading. Bad units leave 0 segments although one is present, so
  // units are checked before segments. A bad trigger value leaves 1, so events come after them.
  // With the third gain bad, the 2 before it remain. The limit of 1e15 is still accepted,
  // 1.0000001e15 is not.
  const Case cases[] = {
      {"a gain of exactly 1e15", {{1e15}, true, 1.5, {}}, true, "", 1},
      {"a gain beyond 1e15", {{1.0000001e15}, true, 1.5, {}}, false, "Invalid segment gain value: greater than default numerical limit",
       0},
      {"a gain below -1e15", {{-2e15}, true, 1.5, {}}, false, "Invalid segment gain value: less than default numerical limit", 0},
      {"an infinite gain", {{std::numeric_limits<double>::infinity()}, true, 1.5, {}}, false, "Invalid segment gain value: is infinite",
       0},
      {"the third segment bad", {{1.0, 2.0, std::numeric_limits<double>::quiet_NaN()}, true, 1.5, {}}, false,
       "Invalid segment gain value: is not a number", 2},
      {"empty segments without reference velocity", {{}, true, 0.0, {}}, false, "Master axis reference velocity required.",
       0},
      {"a NaN trigger value", {{1.0}, true, 1.5, {{1, 0}}, std::numeric_limits<double>::quiet_NaN()}, false,
       "Invalid trigger value value: is not a number", 1},
      {"unknown units not given", {{1.0}, true, 1.5, {}, 45.0, 1}, true, "", 1},
      {"unknown units given", {{1.0}, true, 1.5, {}, 45.0, 2}, false, "Given value is no unit", 0},
  };
  for (const Case& c : cases) {
    flatbuffers::FlatBufferBuilder b;
    b.Finish(build(b, c.table));
    // Needs no verification, since the buffer was built just above.
    const auto* table = flatbuffers::GetRoot<fb::AxsCfgSingleFlexProfile>(b.GetBufferPointer());
    Answer answer;
    int answers = 0;
    SingleFlexprofileCfgData data;
    const bool ok = node.unpackFlatBuffer(table, data, [&](dl::DlResult r, const dl::Variant* v) {
      ++answers;
      answer.result = r;
      if (v != nullptr) answer.value = *v;
    });
    EXPECT_EQ(ok, c.ok) << c.what;
    // On failure the reading answers the request itself, exactly once. On success it does not
    // answer and leaves that to the caller; a caller must not answer again after false.
    EXPECT_EQ(answers, c.ok ? 0 : 1) << c.what;
    if (!c.ok) {
      EXPECT_EQ(answer.result, dl::DL_INVALID_VALUE) << c.what;
      EXPECT_EQ(answer.mainCode(), 0x090F0051u) << c.what;
      EXPECT_EQ(answer.detailCode(), 0x0C570101u) << c.what;
      EXPECT_EQ(answer.text().substr(0, std::string(c.text).size()), c.text) << answer.text();
    }
    // After a failure the record is only partly filled, so it must not be written to the
    // configuration.
    EXPECT_EQ(data.group.segments.size(), c.segments) << c.what;
    if (c.ok && c.table.units == 1) {
      // A default record stands for degrees. Unknown unit texts without the given flag are not
      // refused but replaced by these defaults.
      const motion::sync::FlexprofileGroupUnitsData degree;
      EXPECT_EQ(data.group.units.masterPosUnit, degree.masterPosUnit);
      EXPECT_EQ(data.group.units.slaveJerkUnit, degree.slaveJerkUnit);
      EXPECT_FALSE(data.group.units.checkUnits);
    }
  }

  // A table holding only its name.
  {
    flatbuffers::FlatBufferBuilder b;
    b.Finish(fb::CreateAxsCfgSingleFlexProfileDirect(b, "3"));
    SingleFlexprofileCfgData data;
    // An empty callback is enough here, because a successful reading does not call it.
    ASSERT_TRUE(node.unpackFlatBuffer(flatbuffers::GetRoot<fb::AxsCfgSingleFlexProfile>(b.GetBufferPointer()), data, {}));
    EXPECT_EQ(data.name, "3");
    EXPECT_TRUE(data.group.segments.empty());
    EXPECT_TRUE(data.group.events.empty());
    // A missing reference velocity reads as 1.0 and is thus accepted, unlike an explicit 0.
    EXPECT_EQ(data.group.masterAxisRefVel, 1.0);
    EXPECT_EQ(data.group.curveSmithProfileData, "");
    // A table without units differs from one with unknown texts: it yields this marker, not the
    // degree defaults.
    EXPECT_EQ(static_cast<std::uint32_t>(data.group.units.masterPosUnit), 193u) << "the keep-units marker";
    EXPECT_EQ(static_cast<std::uint32_t>(data.group.units.slaveJerkUnit), 193u);
    EXPECT_FALSE(data.group.units.checkUnits);
  }

  // Trigger kinds: read into the descriptor, written back through the object.
  const std::vector<std::pair<std::int8_t, std::uint32_t>> triggers = {{5, 1}, {4, 0}, {1, 7}, {3, 0}, {0, 0}};
  flatbuffers::FlatBufferBuilder b;
  b.Finish(build(b, {{1.0}, true, 1.5, triggers}));
  SingleFlexprofileCfgData data;
  ASSERT_TRUE(node.unpackFlatBuffer(flatbuffers::GetRoot<fb::AxsCfgSingleFlexProfile>(b.GetBufferPointer()), data, {}));
  // Kind 5 has no counterpart in the descriptor: it becomes kind 4 with master 0, while kind 4
  // itself becomes 4 with master 1. The index of the table is not carried over: {1, 7} gives
  // master 1, and {0, 0} gives master 0.
  const std::pair<std::uint32_t, std::uint32_t> read[] = {{4, 0}, {4, 1}, {1, 1}, {3, 1}, {0, 0}};
  ASSERT_EQ(data.group.events.size(), std::size(read));
  for (std::size_t i = 0; i < std::size(read); ++i) {
    EXPECT_EQ(data.group.events[i].eTrigger, read[i].first) << i;
    EXPECT_EQ(data.group.events[i].uMaster, read[i].second) << i;
  }
  // The address is used to find the manager that is marked as changed; the object to write into is
  // passed separately.
  ASSERT_TRUE(node.writeSingleProfileToCfg(profile("2"), basic(), "2", data, {}));
  flatbuffers::FlatBufferBuilder out;
  flatbuffers::Offset<fb::AxsCfgSingleFlexProfile> built;
  // Only builds the table and gives back its offset; finishing the buffer is left to the caller.
  node.createFB(profile("2"), out, "2", basic(), built);
  out.Finish(built);
  const auto* back = flatbuffers::GetRoot<fb::AxsCfgSingleFlexProfile>(out.GetBufferPointer());
  // The way back uses the master to tell the kinds apart: {4, 0} becomes trigger 5 and {4, 1}
  // trigger 4. The kinds survive the round trip but not every index: {5, 1} returns as {5, 0} and
  // {1, 7} as {1, 1}.
  const std::pair<std::int8_t, std::uint32_t> written[] = {{5, 0}, {4, 1}, {1, 1}, {3, 1}, {0, 0}};
  ASSERT_NE(back->events(), nullptr);
  ASSERT_EQ(back->events()->size(), std::size(written));
  for (std::size_t i = 0; i < std::size(written); ++i) {
    EXPECT_EQ(back->events()->Get(i)->trigger(), written[i].first) << i;
    EXPECT_EQ(back->events()->Get(i)->masterIndex(), written[i].second) << i;
  }
  // Units never given read back as the six degree texts without the flag.
  ASSERT_NE(back->units(), nullptr);
  EXPECT_EQ(back->units()->masterVelUnit()->str(), "deg/s");
  EXPECT_EQ(back->units()->slaveAccUnit()->str(), "deg/s^2");
  EXPECT_FALSE(back->units()->unitsGiven());
}

}  // namespace
}  // namespace nodes_test

namespace nodes_test {
namespace {

// Reads, browses and metadata work for the cam-in profiles, while write, create and remove are
// refused as unsupported.
TEST_F(FlexprofileNodesTest, CamInNodesOnlyRead) {
  const std::string camIn = std::string(AXS) + "/cam-in";
  auto object = flexCfg->getFlexprofileMgr()->findProfile("flexprofileCamIn");
  ASSERT_NE(object, nullptr);
  std::vector<std::string> names;
  // The expected names come from the object itself, so the test holds for any number of cam-in
  // groups, also for none.
  object->getAllGroupNames(names);
  const Answer all = read(camIn);
  ASSERT_EQ(all.result, dl::DL_OK);
  ASSERT_NE(all.table<fb::AxsCfgFlexProfileObj>(), nullptr);
  EXPECT_EQ(all.table<fb::AxsCfgFlexProfileObj>()->profiles()->size(), names.size());
  EXPECT_EQ(browse(camIn + "/profiles").strings(), names);
  EXPECT_EQ(write(camIn, objectValue({{"0"}})).result, dl::DL_UNSUPPORTED);
  EXPECT_EQ(write(camIn + "/profiles/0", profileValue({"0"})).result, dl::DL_UNSUPPORTED);
  // Guards front(), which must not be called on an empty list.
  if (!names.empty()) {
    const Answer one = read(camIn + "/profiles/" + names.front());
    ASSERT_EQ(one.result, dl::DL_OK);
    EXPECT_EQ(one.table<fb::AxsCfgSingleFlexProfile>()->name()->str(), names.front());
  }
  const Answer upper = read(camIn + "/profiles/X");
  EXPECT_EQ(upper.result, dl::DL_INVALID_ADDRESS);
  EXPECT_EQ(upper.text().substr(0, 35), "Could not find single flexprofile X");
  // Metadata looks the profile up just like a read and refuses an unknown name, whereas browsing
  // at the node below does not check the name.
  EXPECT_EQ(metadata(camIn + "/profiles/X").result, dl::DL_INVALID_ADDRESS);
  EXPECT_EQ(metadata(camIn + "/profiles/X").text().substr(0, 35), "Could not find single flexprofile X");

  // The object node does not browse; a client browsing the object's address
  // gets the broker's probe answer: the folder registered below it.
  const auto browseOf = [](dl::IProviderNode& node, const std::string& address) {
    Answer a;
    node.onBrowse(address, [&a](dl::DlResult r, const dl::Variant* v) {
      a.result = r;
      if (v != nullptr) a.value = *v;
    });
    return a;
  };
  motion::sync::provider::NodeAxsCfgCamInObj objNode(*mgr);
  const Answer objBrowse = browseOf(objNode, camIn);
  EXPECT_EQ(objBrowse.result, dl::DL_UNSUPPORTED);
  EXPECT_EQ(objBrowse.text().substr(0, 15), "not implemented");
  EXPECT_EQ(objBrowse.mainCode(), 0x090F2040u);
  EXPECT_EQ(objBrowse.detailCode(), 0x0C57010Bu);
  const Answer throughBroker = browse(camIn);
  EXPECT_EQ(throughBroker.result, dl::DL_OK);
  EXPECT_EQ(throughBroker.strings(), std::vector<std::string>{"profiles"});
  // Every profile address of the axis lists all cam-in profiles at the node.
  motion::sync::provider::NodeAxsCfgCamInSingleFlexprofile single(*mgr);
  for (const std::string p : {"0", "X", "anything"}) {
    const Answer listed = browseOf(single, camIn + "/profiles/" + p);
    EXPECT_EQ(listed.result, dl::DL_OK) << p;
    // The last address level is ignored when browsing: "X" and "anything" give the same list as
    // "0".
    EXPECT_EQ(listed.strings(), names) << p;
  }
  EXPECT_EQ(read(camIn + "/profiles").result, dl::DL_UNSUPPORTED);
  EXPECT_EQ(create(camIn + "/profiles", text("9")).result, dl::DL_UNSUPPORTED);
  EXPECT_EQ(remove(camIn).result, dl::DL_UNSUPPORTED);
  const Answer meta = metadata(camIn + "/profiles");
  EXPECT_EQ(meta.result, dl::DL_OK);
}

// The helper reads a stored profile table as the node would, writes it into
// its group and validates it; each failure is one entry of the collector.
TEST_F(FlexprofileNodesTest, AProfileWrittenForAnAddressWithoutManagerIsAnsweredAndLeftUnmarked) {
  ASSERT_EQ(write(profile("2"), profileValue({"2"})).result, dl::DL_OK);
  motion::sync::provider::NodeAxsCfgSingleFlexprofile node(*mgr);
  motion::sync::provider::SingleFlexprofileCfgData data;
  const dl::Variant value = profileValue({"2", std::vector<Segment>{{10, 20}}});
  // Goes from the variant to the record in one step, so the failure tested below can only come
  // from writing.
  ASSERT_TRUE(node.unpackVariant(&value, data, {}));
  // The write at the start of the test has marked the manager, so the mark is cleared before
  // looking for a new one.
  flexCfg->getFlexprofileMgr()->clearDirtyFlag();
  std::vector<dl::DlResult> answers;
  const auto cb = [&answers](dl::DlResult r, const dl::Variant*) { answers.push_back(r); };
  // The profile goes into the object first; the manager of the address is
  // looked for afterwards to mark the change.
  EXPECT_FALSE(node.writeSingleProfileToCfg("motion/axs/Nope/cfg/functions/coupling/sync-motion/flexprofile/profiles/2",
                                            basic(), "2", data, cb));
  EXPECT_EQ(answers, std::vector<dl::DlResult>{dl::DL_INVALID_ADDRESS});
  // The call returned false, yet the new single segment is in place of the two old ones. A false
  // result therefore does not mean that the object is unchanged.
  EXPECT_EQ(segmentCount("2"), 1u);
  EXPECT_FALSE(flexCfg->getFlexprofileMgr()->getDirtyFlag());
  // With the axis' own address the same write is marked.
  answers.clear();
  // With the manager found, the call marks the change and gives no answer; the success answer is
  // left to the caller.
  EXPECT_TRUE(node.writeSingleProfileToCfg(profile("2"), basic(), "2", data, cb));
  EXPECT_TRUE(answers.empty());
  EXPECT_TRUE(flexCfg->getFlexprofileMgr()->getDirtyFlag());
}

TEST_F(FlexprofileNodesTest, HelperReadsAProfileTableAndValidatesIt) {
  using motion::sync::FlexprofileHelper::readFlexprofileFromFBS;
  // The returned table lies in the builder's buffer, so the builder is passed in and must outlive
  // the use of the table.
  const auto root = [](flatbuffers::FlatBufferBuilder& b, const Profile& p) {
    b.Finish(buildProfile(b, p));
    return flatbuffers::GetRoot<fb::AxsCfgSingleFlexProfile>(b.GetBufferPointer());
  };
  // A collector of the test's own, passed to the helper directly; the one registered with the
  // kernel is not involved.
  motion::sync::DiagCollector collector;
  const std::size_t before = segmentCount("2");
  EXPECT_FALSE(readFlexprofileFromFBS(nullptr, *basic(), collector, "base"));
  ASSERT_EQ(collector.getAllDiag().size(), 1u);
  EXPECT_EQ(collector.getAllDiag()[0].m_detailDiag, 0x0C550501u);
  // Without a table there is no profile name, so the object name ends after the slash of the base
  // path.
  EXPECT_EQ(collector.getAllDiag()[0].m_objName, "base/");
  EXPECT_EQ(collector.getAllDiag()[0].m_text, "No FlexProfile flatbuffer specified");
  EXPECT_EQ(segmentCount("2"), before) << "the profile is untouched";

  struct Case {
    Profile profile;
    bool ok;
    std::uint32_t detail;
    const char* text;
  };
  // The three ways through the helper: a complete success, a profile whose validation fails, and a
  // table that cannot be unpacked because its reference velocity is NaN. The missing point table
  // gives the same detail code as a validation requested through the node.
  const Case cases[] = {
      {{"2"}, true, 0, nullptr},
      {{"3", std::vector<Segment>{{360, 360, 39, "nowhere"}}}, false, 0x0C550629u, "Profile: 3, PointTable: nowhere"},
      {{"1", std::vector<Segment>{{90, 180}}, std::numeric_limits<double>::quiet_NaN()}, false, 0x0C550501u,
       "Could not unpack FlexProfile flatbuffer data"},
  };
  for (const Case& c : cases) {
    // The collector is shared by the cases, so the entries of the one before must go or the count
    // of 1 below would not hold.
    collector.clear();
    flatbuffers::FlatBufferBuilder b;
    EXPECT_EQ(readFlexprofileFromFBS(root(b, c.profile), *basic(), collector, "base"), c.ok) << c.profile.name;
    if (c.ok) {
      EXPECT_TRUE(collector.getAllDiag().empty());
      EXPECT_EQ(segmentCount(c.profile.name), 2u);
      continue;
    }
    ASSERT_EQ(collector.getAllDiag().size(), 1u) << c.profile.name;
    EXPECT_EQ(collector.getAllDiag()[0].m_detailDiag, c.detail);
    EXPECT_EQ(collector.getAllDiag()[0].m_text, c.text);
    EXPECT_EQ(collector.getAllDiag()[0].m_objName, "base/" + c.profile.name);
  }
}


// The law of a segment is the schema's 32-bit enumeration, 39 the point-table
// law; a client reading the registered schema sees it as such.
TEST_F(FlexprofileNodesTest, TheSegmentLawIsTheLawEnumerationOfTheSchema) {
  // Reads a compiled schema from the same folder that the provider manager registers its types
  // from.
  std::ifstream in(std::string(testing_support::buildPath(SYNC_NODE_BFBS_DIR)) + "/axsCfgSingleFlexProfile.bfbs",
                   std::ios::binary);
  // The extra parentheses around the first iterator keep the line from being parsed as a function
  // declaration.
  const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  flatbuffers::Verifier verifier(bytes.data(), bytes.size());
  // Must come before GetSchema, which does not check the bytes. A missing file gives an empty
  // buffer and ends the test here.
  ASSERT_TRUE(reflection::VerifySchemaBuffer(verifier));
  const reflection::Schema* schema = reflection::GetSchema(bytes.data());
  // Looks up by the full name including the namespace and gives null when there is no such table.
  const reflection::Object* segment = schema->objects()->LookupByKey("motion.sync.fbtypes.CfgFlexProfileSegment");
  ASSERT_NE(segment, nullptr);
  const reflection::Field* law = segment->fields()->LookupByKey("law");
  ASSERT_NE(law, nullptr);
  // The id fixes the place of the field in a table. Changing it would make stored profiles
  // unreadable for this field.
  EXPECT_EQ(law->id(), 15);
  EXPECT_EQ(law->type()->base_type(), reflection::UInt);
  // The base type alone would also fit a plain number. Only a type that refers to an enumeration
  // has an index of 0 or more here.
  ASSERT_GE(law->type()->index(), 0);
  const reflection::Enum* kind = schema->enums()->Get(static_cast<flatbuffers::uoffset_t>(law->type()->index()));
  EXPECT_EQ(kind->name()->str(), "motion.sync.fbtypes.FlexProfileSegmentLawType");
  EXPECT_EQ(kind->values()->size(), 40u);
  // Enumeration values are looked up by their number, not by their position in the list.
  ASSERT_NE(kind->values()->LookupByKey(39), nullptr);
  EXPECT_EQ(kind->values()->LookupByKey(39)->name()->str(), "POINT_TABLE");
}

}  // namespace
}  // namespace nodes_test
