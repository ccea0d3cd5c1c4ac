// Sets, groups, safe zones, transformation set parts and the small object
// commands through a client of a booted host's broker: each request with
// the answer and the text a client gets, in one table over one host.

#include <functional>
#include <set>

#include "cfg_host_fixture.h"

#include "kinCfgJntTrafoAllParamGrps_generated.h"
#include "kinCfgJntTrafoAllSets_generated.h"
#include "kinCfgJntTrafoAxisAssignment_generated.h"
#include "kinCfgJntTrafoAxisOffsets_generated.h"
#include "metadata_generated.h"
#include "rtInputsCfg_generated.h"
#include "sysCfgBeltCsSet_generated.h"
#include "sysCfgCcsSet_generated.h"
#include "sysCfgInternal_generated.h"
#include "sysCfgPcsGroup_generated.h"
#include "sysCfgPcsSet_generated.h"
#include "sysCfgSafeArea_generated.h"
#include "sysCfgSafeAreaAll_generated.h"
#include "sysCfgToolDataGroup_generated.h"
#include "sysCfgToolDataSet_generated.h"

namespace {

namespace dl = comm::datalayer;
namespace fbt = motion::core::fbtypes;

class SetsCmdsHostTest : public cfg_host_test::CfgHostTest {};

// Every field written, as the nodes that require all fields expect.
template <typename T>
dl::Variant packed(const T& object) {
  flatbuffers::FlatBufferBuilder fbb;
  // FlatBuffers normally leaves out a scalar that equals its default, so a false or a 0.0 would
  // look like a missing field to the receiver.
  fbb.ForceDefaults(true);
  fbb.Finish(T::TableType::Pack(fbb, &object));
  dl::Variant v;
  v.setFlatbuffers(fbb.GetBufferPointer(), fbb.GetSize());
  return v;
}
// Gives an object that owns its data, so it stays valid when the variant is reused for the next
// request. A value that is no flatbuffer gives null, which callers have to check before use.
template <typename T>
std::unique_ptr<typename T::NativeTableType> unpacked(const dl::Variant& v) {
  if (v.getType() != dl::VariantType::FLATBUFFERS) return nullptr;
  return std::unique_ptr<typename T::NativeTableType>(
      flatbuffers::GetRoot<T>(v.getData())->UnPack());
}
// The C++ type of the argument decides the variant's type. That is why callers write 0.5f,
// std::uint32_t{5000} or std::string("x"): a plain literal could arrive as another type and hit a
// different check.
template <typename V>
dl::Variant scalar(V value) {
  dl::Variant v;
  v.setValue(value);
  return v;
}

// One entry only, so its position is 0; this is the number in texts such as "Unknown axis name in
// assignment 0: Foo".
fbt::KinCfgJntTrafoAxisAssignmentT assignment(const std::string& name, std::uint8_t index) {
  fbt::KinCfgJntTrafoAxisAssignmentT t;
  auto e = std::make_unique<fbt::KinCfgJntTrafoSingleAxisAssignmentT>();
  e->axisName = name;
  e->acsIndex = index;
  t.assignments.push_back(std::move(e));
  return t;
}
// Used for writes and for reads: as the argument of a read, the entry names the axis and the unit
// the answer should use.
fbt::KinCfgJntTrafoAxisOffsetsT offsets(const std::string& name, double value, const std::string& unit) {
  fbt::KinCfgJntTrafoAxisOffsetsT t;
  auto e = std::make_unique<fbt::KinCfgJntTrafoSingleAxisOffsetT>();
  e->axisName = name;
  e->zeroOffset = value;
  e->unit = unit;
  t.offsets.push_back(std::move(e));
  return t;
}
// The offsets are always 1, 2 and 3, so only the units vary between rows. An empty unit list is
// accepted and reads back as mm for all three.
fbt::SysCfgPcsSetT pcsSet(const std::string& name, std::vector<std::string> offsetUnits) {
  fbt::SysCfgPcsSetT t;
  t.name = name;
  t.offset_xyz = {1.0, 2.0, 3.0};
  t.offset_xyz_units = std::move(offsetUnits);
  return t;
}
// Only one of the orientation values is given. The node fills up the rest, so a set made here
// reads back as 90, 0, 0.
template <typename T>
T csSet(const std::string& name, std::vector<std::string> orientationUnits, std::vector<std::string> auxUnits = {}) {
  T t;
  t.name = name;
  t.orientation = {90.0};
  t.orientation_units = std::move(orientationUnits);
  t.offset_aux_units = std::move(auxUnits);
  return t;
}
// Without orientation units the node refuses the set, so the flag switches between a refused and
// an accepted request. The edge orientation of -1 is read back further below through an unsigned
// item.
fbt::SysCfgToolDataSetT toolSet(const std::string& name, bool orientationUnits) {
  fbt::SysCfgToolDataSetT t;
  t.name = name;
  t.offset = {1.0, 2.0, 3.0};
  t.offset_units = {"mm", "mm", "mm"};
  if (orientationUnits) t.orientation_units = {"deg", "deg", "rad"};
  t.radius = 5.0;
  t.radius_unit = "mm";
  t.edge_orientation = -1;
  return t;
}
// The names are passed on unchecked, so a row can name sets that do not exist, or the same set
// twice.
template <typename T>
T group(const std::string& name, std::vector<std::string> sets) {
  T t;
  t.name = name;
  t.sets = std::move(sets);
  return t;
}
// All boxes are alike and end at 1.0, so the caller makes a zone valid or invalid through min
// alone: 0.0 gives a proper box, 5.0 one whose minimum lies above its maximum.
std::unique_ptr<fbt::SysCfgSafeAreaT> zone(const std::string& name, const std::string& cos, std::size_t boxes,
                                            double min) {
  auto t = std::make_unique<fbt::SysCfgSafeAreaT>();
  t->name = name;
  t->coord_system = cos;
  for (std::size_t i = 0; i < boxes; ++i) {
    auto b = std::make_unique<fbt::SysCfgSafeAreaBoxT>();
    b->pos_min = min;
    b->pos_max = 1.0;
    b->unit = "mm";
    b->active = true;
    t->box.push_back(std::move(b));
  }
  return t;
}

TEST_F(SetsCmdsHostTest, EachRequestIsAnsweredWithTheCodeAndTextOfItsNode) {
  ASSERT_TRUE(startHost()) << output();
  // The rows create and change configuration, so the host has to reach its configuration state
  // before anything is created.
  ASSERT_TRUE(settleInConfiguration()) << opState() << "\n" << output();
  ASSERT_TRUE(create("motion/axs", "A1")) << output();
  ASSERT_TRUE(create("motion/kin", "K1")) << output();
  const std::string mcs = "motion/kin/K1/cfg/coord-systems/mcs";
  // The set gets a name but no transformation. The rows on assignments and groups rely on this: no
  // axis name and no parameter group is known to it.
  ASSERT_TRUE(create(mcs + "/S1", "S1") && listed(mcs, "S1")) << output();
  const std::string pcs = "motion/cfg/coord-systems/pcs";
  const std::string tools = "motion/cfg/functions/tool-data";

  fbt::KinCfgJntTrafoAllParamGrpsT unnamedGroup;
  // One group with its name left empty, for the row about the missing group name.
  unnamedGroup.groups.push_back(std::make_unique<fbt::KinCfgJntTrafoParamGroupT>());
  fbt::KinCfgJntTrafoParamGroupT general;
  general.name = "general";
  fbt::SysCfgInternalT internal;
  internal.save = true;
  fbt::RTInputsCfgT sizes;
  // One above the limit of 1000, so this size is refused, while the int64 size beside it is
  // acceptable. Together they show whether one bad size blocks the other.
  sizes.double_array_size = 1001;
  sizes.int64_array_size = 5;
  fbt::SysCfgSafeAreaAllT refusedZones;
  // The minimum of 5.0 lies above the maximum of 1.0, which is what gets this zone refused.
  refusedZones.safe_areas.push_back(zone("Z2", "MCS", 3, 5.0));
  // The boxes themselves are fine, but an ACS zone needs 16 of them and this one has 3.
  fbt::SysCfgSafeAreaT acsZone = *zone("Z1", "ACS", 3, 0.0);
  fbt::SysCfgPcsGroupT noSets;
  noSets.name = "G1";
  const std::string ccs = "motion/cfg/coord-systems/ccs";
  const std::string belt = "motion/cfg/coord-systems/belt-cs";
  const std::string longName(65, 'a');
  std::vector<std::string> mixedAux(5, "mm");
  // Resize fills only the new places: the first five entries stay mm and the last five become deg.
  mixedAux.resize(10, "deg");
  // Without its NUL the text would be a unit the offsets take.
  const std::string mmAndMore("mm\0x", 4);
  // An answer of an empty text: the diagnosis pair and the result's name.
  const std::string emptyValueText = "090F0053/0C570101  ,DLResult: DL_INVALID_VALUE";

  enum class Op { Create, Write, Read, Remove, Metadata };
  // One request with its expected answer. The value is the argument sent with the request, and for
  // a read it may select what is answered, as the axis offsets do with their unit.
  struct Case {
    const char* what;
    Op op;
    std::string address;
    dl::Variant value;
    dl::DlResult result;
    // Only the text part is compared. The codes in front of it are left open, so rows that must
    // pin them use the next field.
    std::string text;       // empty: no diagnosis looked at
    // Needed where the diagnosis carries an empty text: an empty string in the field above means
    // that nothing is checked, so it cannot express that case.
    std::string whole = {};  // not empty: the diagnosis' whole first line
  };
  // The rows run in order on one host, and later ones build on what earlier ones left. Set P1 has
  // to exist before a group of that name can be refused, and C1 before it can be created a second
  // time. A row that is moved, added or removed can change the results of those after it and of
  // the read-backs below the loop.
  const Case cases[] = {
      {"a kinematics that does not exist", Op::Read, "motion/kin/Nope/cfg/lim", {}, dl::DL_INVALID_ADDRESS,
       "Object not found"},
      {"assignment to an axis the transformation does not require", Op::Write, mcs + "/S1/param/axis-assignment",
       packed(assignment("Foo", 1)), dl::DL_INVALID_VALUE, "Unknown axis name in assignment 0: Foo"},
      {"assignment without a name", Op::Write, mcs + "/S1/param/axis-assignment", packed(assignment("", 1)),
       dl::DL_INVALID_VALUE, "Axis name missing in assignment 0"},
      {"assignment of a set that does not exist", Op::Write, mcs + "/Nope/param/axis-assignment",
       packed(assignment("Foo", 1)), dl::DL_INVALID_ADDRESS, "Unknown set: Nope"},
      {"an empty assignment", Op::Write, mcs + "/S1/param/axis-assignment", packed(fbt::KinCfgJntTrafoAxisAssignmentT{}),
       dl::DL_OK, ""},
      {"an offset of an axis that does not exist", Op::Write, mcs + "/S1/param/axis-offsets",
       packed(offsets("Nope", 1.0, "mm")), dl::DL_INVALID_VALUE, "Axis Nope in axis offset 0 does not exists"},
      {"an offset of an axis", Op::Write, mcs + "/S1/param/axis-offsets", packed(offsets("A1", 5.0, "mm")), dl::DL_OK,
       ""},
      {"an offset read in a unit that does not exist", Op::Read, mcs + "/S1/param/axis-offsets",
       packed(offsets("A1", 0.0, "xyz")), dl::DL_SUBMODULE_FAILURE, "unsupported unit xyz given"},
      {"a parameter group without a name", Op::Write, mcs + "/S1/param/groups", packed(unnamedGroup),
       dl::DL_INVALID_VALUE, "Parameter for group name missing in set 'S1'"},
      {"the general group the transformation does not describe", Op::Write, mcs + "/S1/param/groups/general",
       packed(general), dl::DL_INVALID_VALUE, "Unknown parameter group: general"},
      {"a group the set does not hold", Op::Read, mcs + "/S1/param/groups/general", {}, dl::DL_INVALID_ADDRESS,
       "Invalid address: motion/kin/K1/cfg/coord-systems/mcs/S1/param/groups/general"},
      {"a string for the internal settings", Op::Write, "motion/cfg/internal", scalar(std::string("x")),
       dl::DL_TYPE_MISMATCH, "Can not write configuration"},
      {"the internal settings", Op::Write, "motion/cfg/internal", packed(internal), dl::DL_OK, ""},
      {"an array size beyond the limit through the item", Op::Write, "motion/cfg/realtime-inputs/double-array-size",
       scalar(std::uint32_t{5000}), dl::DL_OK, ""},
      {"an array size beyond the limit through the table", Op::Write, "motion/cfg/realtime-inputs", packed(sizes),
       dl::DL_INVALID_VALUE, "Array size for type double too great for system  (received: 1001; limit: 1000)."},
      {"a set name beginning with _", Op::Create, pcs + "/sets", packed(pcsSet("_p", {})), dl::DL_INVALID_ADDRESS,
       "Invalid set name '_p'."},
      {"a set without units", Op::Create, pcs + "/sets/other", packed(pcsSet("P1", {})), dl::DL_OK, ""},
      {"a set that does not exist", Op::Read, pcs + "/sets/Nope", {}, dl::DL_INVALID_ADDRESS,
       "Pcs set 'Nope' not found."},
      {"two offset units", Op::Write, pcs + "/sets/P1", packed(pcsSet("P1", {"mm", "mm"})), dl::DL_INVALID_VALUE,
       "Can not write configuration"},
      {"a tool data set without orientation units", Op::Create, tools + "/sets", packed(toolSet("T1", false)),
       dl::DL_INVALID_VALUE, ""},
      {"a tool data set", Op::Create, tools + "/sets", packed(toolSet("T1", true)), dl::DL_OK, ""},
      {"a group without sets", Op::Create, pcs + "/groups", packed(noSets), dl::DL_INVALID_VALUE,
       "Pcs group or set name required."},
      {"a group named like a set", Op::Create, pcs + "/groups", packed(group<fbt::SysCfgPcsGroupT>("P1", {"X"})),
       dl::DL_ALREADY_EXISTS, "Group 'P1' already exists or is not unique."},
      {"a tool data group of that name", Op::Create, tools + "/groups",
       packed(group<fbt::SysCfgToolDataGroupT>("P1", {"T1", "T1"})), dl::DL_OK, ""},
      {"a write of a group that does not exist", Op::Write, pcs + "/groups/G9",
       packed(group<fbt::SysCfgPcsGroupT>("G9", {"P1"})), dl::DL_INVALID_CONFIGURATION, "Can not write configuration"},
      {"a zone name beginning with -", Op::Create, "motion/cfg/safe-areas", scalar(std::string("-z")),
       dl::DL_INVALID_VALUE, "Value does not fit to naming conventions: -z"},
      {"a zone", Op::Create, "motion/cfg/safe-areas", scalar(std::string("Z1")), dl::DL_OK, ""},
      {"an ACS zone with three boxes", Op::Write, "motion/cfg/safe-areas/Z1", packed(acsZone), dl::DL_INVALID_VALUE,
       "Not enough defined zone boxes. Expected: 16"},
      {"all zones with one the kernel refuses", Op::Write, "motion/cfg/safe-areas", packed(refusedZones),
       dl::DL_INVALID_VALUE, "Invalid configuration for zone Z2"},
      {"a command no extension registered", Op::Create, "motion/axs/A1/cmd/not-registered", scalar(std::string("x")),
       dl::DL_INVALID_ADDRESS, "invalid address: motion/axs/A1/cmd/not-registered"},
      {"an error level in lower case", Op::Create, "motion/axs/A1/cmd/err-level", scalar(std::string("light")),
       dl::DL_TYPE_MISMATCH, "Invalid string light for error level"},
      {"an override as float32", Op::Create, "motion/axs/A1/cmd/override", scalar(0.5f), dl::DL_TYPE_MISMATCH,
       "type of data not double"},
      {"an empty state name", Op::Create, "motion/cmd/opstate", scalar(std::string("")), dl::DL_INVALID_VALUE,
       "received an empty string"},
      {"a camera set through the collection", Op::Create, ccs + "/sets",
       packed(csSet<fbt::SysCfgCcsSetT>("C1", {"deg", "deg", "deg"})), dl::DL_OK, ""},
      {"a camera set of that name again", Op::Create, ccs + "/sets/C1",
       packed(csSet<fbt::SysCfgCcsSetT>("C1", {})), dl::DL_ALREADY_EXISTS, "Invalid address"},
      {"a belt set whose auxiliary units mix millimetre and degree", Op::Create, belt + "/sets",
       packed(csSet<fbt::SysCfgBeltCsSetT>("B2", {}, mixedAux)), dl::DL_OK, ""},
      {"a unit text with a zero byte inside", Op::Create, belt + "/sets",
       packed(csSet<fbt::SysCfgBeltCsSetT>("B1", {"deg", "deg", "deg"}, std::vector<std::string>(10, mmAndMore))),
       dl::DL_INVALID_VALUE, "", emptyValueText},
      {"a tool radius unit with a zero byte inside", Op::Create, tools + "/sets",
       [&] {
         // Everything but the radius unit is valid, so the refusal can only come from the zero
         // byte. The next row reads T2 to show that nothing of the set was stored.
         fbt::SysCfgToolDataSetT t = toolSet("T2", true);
         t.radius_unit = mmAndMore;
         return packed(t);
       }(),
       dl::DL_INVALID_VALUE, "", emptyValueText},
      {"the tool data set that radius unit kept out", Op::Read, tools + "/sets/T2", {}, dl::DL_INVALID_ADDRESS,
       "Tool data set 'T2' not found."},
      {"a degree among the offset units", Op::Create, pcs + "/sets", packed(pcsSet("P2", {"mm", "deg", "mm"})),
       dl::DL_INVALID_VALUE, "", emptyValueText},
      {"two orientation units", Op::Create, ccs + "/sets", packed(csSet<fbt::SysCfgCcsSetT>("C2", {"deg", "deg"})),
       dl::DL_INVALID_VALUE, "", emptyValueText},
      {"a set name of 65 bytes", Op::Create, pcs + "/sets", packed(pcsSet(longName, {})), dl::DL_INVALID_ADDRESS,
       "Invalid set name '" + longName + "'."},
      {"a set in millimetre", Op::Create, pcs + "/sets/P1", packed(pcsSet("P2", {})), dl::DL_OK, ""},
      {"a group of one set", Op::Create, pcs + "/groups", packed(group<fbt::SysCfgPcsGroupT>("PG", {"P1"})),
       dl::DL_OK, ""},
      {"a set named like a group", Op::Create, pcs + "/sets", packed(pcsSet("PG", {})), dl::DL_ALREADY_EXISTS,
       "Invalid address"},
      {"a set write that is no table", Op::Write, pcs + "/sets/P1", scalar(std::string("x")), dl::DL_TYPE_MISMATCH,
       "Pcs data useless or inconsistent"},
      {"a camera set write that is no table", Op::Write, ccs + "/sets/C1", scalar(std::int32_t{3}),
       dl::DL_TYPE_MISMATCH, "CCS data useless or inconsistent"},
      {"a belt set write that is no table", Op::Write, belt + "/sets/B2", scalar(std::string("x")),
       dl::DL_TYPE_MISMATCH, "BeltCS data useless or inconsistent"},
      {"a write of a set that does not exist", Op::Write, pcs + "/sets/Nope", packed(pcsSet("Nope", {})),
       dl::DL_INVALID_CONFIGURATION, "Pcs set Nope is unkown or invalid set data found"},
      {"a write of a camera set beyond the range", Op::Write, ccs + "/sets/C1",
       [] {
         fbt::SysCfgCcsSetT t;
         t.name = "C1";
         // Only the first offset is given, and it is far too large. The set's offsets are read
         // back as zeros further below, so the refused write must not have touched them.
         t.offset_xyz = {2e12};
         return packed(t);
       }(),
       dl::DL_INVALID_CONFIGURATION, "CCS set C1 is unkown or invalid set data found"},
      {"a belt set that does not exist", Op::Read, belt + "/sets/Nope", {}, dl::DL_INVALID_ADDRESS,
       "Belt CS set 'Nope' not found."},
      {"a camera set that does not exist", Op::Read, ccs + "/sets/Nope", {}, dl::DL_INVALID_ADDRESS,
       "CCS set 'Nope' not found."},
      {"metadata of a set that does not exist", Op::Metadata, pcs + "/sets/Nope", {}, dl::DL_INVALID_ADDRESS,
       "Invalid address: 'motion/cfg/coord-systems/pcs/sets/Nope'."},
      {"a remove of a set that does not exist", Op::Remove, belt + "/sets/Nope", {}, dl::DL_INVALID_ADDRESS, ""},
      {"the relative flag of a set that does not exist", Op::Write, pcs + "/sets/Nope/relative-to-pcs", scalar(true),
       dl::DL_INVALID_ADDRESS, "Write failed"},
      {"the offsets of a set in metre", Op::Write, pcs + "/sets/P2/offset-xyz-units",
       scalar(std::vector<std::string>{"m", "m", "m"}), dl::DL_OK, ""},
      {"an offset unit that names no unit", Op::Write, pcs + "/sets/P2/offset-xyz-units",
       scalar(std::vector<std::string>{"m", "xx", "m"}), dl::DL_SUBMODULE_FAILURE,
       "write to address motion/cfg/coord-systems/pcs/sets/P2/offset-xyz-units failed"},
      {"an angle unit that is a length", Op::Write, ccs + "/sets/C1/orientation-units",
       scalar(std::vector<std::string>{"deg", "mm", "deg"}), dl::DL_SUBMODULE_FAILURE,
       "write to address motion/cfg/coord-systems/ccs/sets/C1/orientation-units failed"},
      {"the type of the belt sets", Op::Read, "types/motion/cfg/coord-systems/belt-cs/sets", {}, dl::DL_OK, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The client writes its answer or diagnosis into the variant it is given, so each call works
    // on a copy and the table stays constant.
    dl::Variant answer = c.value;
    // A remove has no variant to bring a diagnosis back in, so rows with Op::Remove can check the
    // result code only and must leave both text fields empty.
    const dl::DlResult result = c.op == Op::Create     ? client->createSync(c.address, &answer, "")
                                : c.op == Op::Write    ? client->writeSync(c.address, &answer, "")
                                : c.op == Op::Remove   ? client->removeSync(c.address, "")
                                : c.op == Op::Metadata ? client->metadataSync(c.address, &answer, "")
                                                       : client->readSync(c.address, &answer, "");
    // Not fatal, so one wrong answer does not hide the remaining rows. Later rows may then fail as
    // a consequence, which makes the first failure the one to look at.
    EXPECT_EQ(result, c.result);
    if (!c.whole.empty()) {
      const std::vector<std::string> lines = testing_support::diagnosisLines(answer);
      EXPECT_TRUE(!lines.empty() && lines[0] == c.whole) << (lines.empty() ? "no diagnosis" : lines[0]);
    }
    // The search string has a space in front and the result marker behind, so the text has to run
    // to the end of the message. "Unknown set: Nope" would not match a line that goes on after
    // Nope.
    if (!c.text.empty()) {
      const std::vector<std::string> lines = testing_support::diagnosisLines(answer);
      if (lines.empty()) {
        ADD_FAILURE() << "no diagnosis";
        // Leaves this row only; without a line there is nothing to index below.
        continue;
      }
      // "<main>/<detail> <text> ,DLResult: <name>"
      EXPECT_NE(lines[0].find(std::string(" ") + c.text + " ,DLResult: "), std::string::npos) << lines[0];
    }
  }

  // What the accepted requests left, as a client reads it back.
  dl::Variant v;
  // The variant goes in empty, so the answer comes in the stored unit.
  ASSERT_EQ(client->readSync(mcs + "/S1/param/axis-offsets", &v, ""), dl::DL_OK);
  auto held = unpacked<fbt::KinCfgJntTrafoAxisOffsets>(v);
  ASSERT_TRUE(held && held->offsets.size() == 1u);
  EXPECT_EQ(held->offsets[0]->axisName, "A1");
  EXPECT_DOUBLE_EQ(held->offsets[0]->zeroOffset, 5.0);
  EXPECT_EQ(held->offsets[0]->unit, "mm");
  // The write did not set this flag; the node fills it in when the offsets are read, and A1 was
  // created at the start.
  EXPECT_TRUE(held->offsets[0]->axisExists);
  // The variant is input and output at once: this entry asks for the offset of A1 in metres, and
  // the answer replaces it. The stored 5 mm must come back as 5 / 1000 = 0.005.
  v = packed(offsets("A1", 0.0, "m"));
  ASSERT_EQ(client->readSync(mcs + "/S1/param/axis-offsets", &v, ""), dl::DL_OK);
  held = unpacked<fbt::KinCfgJntTrafoAxisOffsets>(v);
  ASSERT_TRUE(held && held->offsets.size() == 1u);
  EXPECT_DOUBLE_EQ(held->offsets[0]->zeroOffset, 0.005);
  EXPECT_EQ(held->offsets[0]->unit, "m");

  // Cleared before the next request, since the last answer would otherwise be sent along as its
  // argument. The same reset stands before the other reads that reuse this variant.
  v = dl::Variant();
  ASSERT_EQ(client->readSync(mcs + "/S1/param/groups", &v, ""), dl::DL_OK);
  const auto groups = unpacked<fbt::KinCfgJntTrafoAllParamGrps>(v);
  ASSERT_TRUE(groups);
  EXPECT_TRUE(groups->groups.empty()) << "a set without a known transformation has no groups";

  // Reading gives the groups the set holds, while browsing lists the names available below the
  // address; both are empty here, for separate reasons.
  dl::Variant names;
  ASSERT_EQ(client->browseSync(mcs + "/S1/param/groups", &names, ""), dl::DL_OK);
  EXPECT_EQ(names.getCount(), 0u) << "the groups come from the transformation's descriptions";

  v = dl::Variant();
  ASSERT_EQ(client->readSync(mcs, &v, ""), dl::DL_OK);
  const auto sets = unpacked<fbt::KinCfgJntTrafoAllSets>(v);
  ASSERT_TRUE(sets && sets->sets.size() == 1u);
  EXPECT_EQ(sets->sets[0]->name, "S1");
  // The test never set either fallback, so both are on by default.
  EXPECT_TRUE(sets->useAxisTrafoFallback);
  EXPECT_TRUE(sets->useKinAxesFallback);

  v = dl::Variant();
  ASSERT_EQ(client->readSync("motion/cfg/internal", &v, ""), dl::DL_OK);
  const auto settings = unpacked<fbt::SysCfgInternal>(v);
  ASSERT_TRUE(settings);
  EXPECT_TRUE(settings->save);
  EXPECT_FALSE(settings->use_ipo_ivaj) << "an absent field takes the table's default";
  EXPECT_DOUBLE_EQ(settings->drive_reset_timeout, 4.0);

  v = dl::Variant();
  // Two writes meet here. The item took 5000 without checking the limit; the table write was
  // answered with an error for its 1001, but its valid part was applied.
  ASSERT_EQ(client->readSync("motion/cfg/realtime-inputs", &v, ""), dl::DL_OK);
  const auto rt = unpacked<fbt::RTInputsCfg>(v);
  ASSERT_TRUE(rt);
  EXPECT_EQ(rt->double_array_size, 5000u) << "the refused size keeps the item's value";
  EXPECT_EQ(rt->int64_array_size, 5u) << "the other size is still applied";

  v = dl::Variant();
  // P1 was created without units. Two later writes to it, one with two units and one with a plain
  // string, were refused and must have left no trace.
  ASSERT_EQ(client->readSync(pcs + "/sets/P1", &v, ""), dl::DL_OK);
  const auto set = unpacked<fbt::SysCfgPcsSet>(v);
  ASSERT_TRUE(set);
  EXPECT_EQ(set->offset_xyz, (std::vector<double>{1.0, 2.0, 3.0}));
  EXPECT_EQ(set->offset_xyz_units, (std::vector<std::string>{"mm", "mm", "mm"}));

  // The coordinate-system sets the rows left, by their nodes.
  const auto namesOf = [&](const std::string& collection) {
    dl::Variant list;
    std::vector<std::string> out;
    EXPECT_EQ(client->browseSync(collection, &list, ""), dl::DL_OK) << collection;
    EXPECT_EQ(list.getType(), dl::VariantType::ARRAY_STRING) << collection;
    for (std::size_t i = 0; i < list.getCount(); ++i) out.emplace_back(list.getStringTable()[i]);
    return out;
  };
  // The name inside the table decides, not the one in the address: P1 was created through
  // sets/other and P2 through sets/P1. The longer name and the one beginning with _ were refused
  // and are missing.
  EXPECT_EQ(namesOf(pcs + "/sets"), (std::vector<std::string>{"P1", "P2"}));
  EXPECT_EQ(namesOf(ccs + "/sets"), (std::vector<std::string>{"C1"}));
  // B1 was refused for the zero byte in its auxiliary units, which leaves B2 as the only belt set.
  EXPECT_EQ(namesOf(belt + "/sets"), (std::vector<std::string>{"B2"}));
  v = dl::Variant();
  ASSERT_EQ(client->readSync(pcs + "/sets/P2/offset-xyz", &v, ""), dl::DL_OK);
  ASSERT_EQ(v.getType(), dl::VariantType::ARRAY_FLOAT64);
  ASSERT_EQ(v.getCount(), 3u);
  for (int i = 0; i < 3; ++i) {
    // P2 was created with 1, 2 and 3 in mm and then switched to metres, so the numbers become
    // 0.001, 0.002 and 0.003. The later write with the unit xx was refused and changed nothing.
    EXPECT_DOUBLE_EQ(static_cast<const double*>(v.getData())[i], 0.001 * (i + 1)) << "a unit change keeps the quantity";
  }
  v = dl::Variant();
  ASSERT_EQ(client->readSync(pcs + "/sets/P2/relative-to-pcs", &v, ""), dl::DL_OK);
  ASSERT_EQ(v.getType(), dl::VariantType::BOOL8);
  EXPECT_FALSE(v.getBool8());
  v = dl::Variant();
  // Reading and writing differ at this address: the table above expects a write to be refused as
  // an invalid address, whereas the read succeeds.
  ASSERT_EQ(client->readSync(pcs + "/sets/Nope/relative-to-pcs", &v, ""), dl::DL_OK);
  EXPECT_FALSE(v.getBool8()) << "a set that does not exist reads as not relative";
  v = dl::Variant();
  // B2 was created with mixed auxiliary units, a single orientation value and no orientation
  // units. The mixed units are kept as sent, the missing angles become 0, and the missing units
  // become deg.
  ASSERT_EQ(client->readSync(belt + "/sets/B2", &v, ""), dl::DL_OK);
  const auto b2 = unpacked<fbt::SysCfgBeltCsSet>(v);
  ASSERT_TRUE(b2);
  EXPECT_EQ(b2->offset_aux_units, mixedAux);
  EXPECT_EQ(b2->orientation, (std::vector<double>{90.0, 0.0, 0.0}));
  EXPECT_EQ(b2->orientation_units, (std::vector<std::string>{"deg", "deg", "deg"}));
  EXPECT_EQ(b2->offset_xyz, (std::vector<double>{0.0, 0.0, 0.0}));
  v = dl::Variant();
  ASSERT_EQ(client->readSync(ccs + "/sets/C1", &v, ""), dl::DL_OK);
  const auto c1 = unpacked<fbt::SysCfgCcsSet>(v);
  ASSERT_TRUE(c1);
  EXPECT_EQ(c1->offset_xyz, (std::vector<double>{0.0, 0.0, 0.0})) << "the refused write left the set";
  // The row that tried to set the second unit to mm was refused, so the units given at creation
  // are still there.
  EXPECT_EQ(c1->orientation_units, (std::vector<std::string>{"deg", "deg", "deg"}));
  struct Meta {
    std::string address;
    std::int8_t nodeClass;
    // The order of these four has to match the four flags in the rows below, since they are filled
    // by position and all have the same type.
    bool read, write, create, remove;
  };
  // A collection announces create only, a single set read, write and delete. The row with * asks
  // for the wildcard address itself, which must describe its sets just as a concrete name does.
  for (const Meta& m : {Meta{pcs + "/sets", 4, false, false, true, false},
                        Meta{pcs + "/sets/P1", 5, true, true, false, true},
                        Meta{ccs + "/sets/*", 5, true, true, false, true},
                        Meta{belt + "/sets/B2", 5, true, true, false, true}}) {
    SCOPED_TRACE(m.address);
    v = dl::Variant();
    ASSERT_EQ(client->metadataSync(m.address, &v, ""), dl::DL_OK);
    flatbuffers::Verifier verifier(static_cast<const std::uint8_t*>(v.getData()), v.getSize());
    // Fatal, because everything that follows walks the table and would read arbitrary memory if
    // the buffer were not valid metadata.
    ASSERT_TRUE(verifier.VerifyBuffer<dl::Metadata>(nullptr));
    const auto* meta = flatbuffers::GetRoot<dl::Metadata>(v.getData());
    EXPECT_EQ(static_cast<std::int8_t>(meta->nodeClass()), m.nodeClass);
    EXPECT_EQ(meta->operations()->read(), m.read);
    EXPECT_EQ(meta->operations()->write(), m.write);
    EXPECT_EQ(meta->operations()->create(), m.create);
    EXPECT_EQ(meta->operations()->delete_(), m.remove);
    // Cuts the address at "/sets", so motion/cfg/coord-systems/pcs/sets/P1 becomes
    // motion/cfg/coord-systems/pcs. A collection and its sets are thus expected to refer to the
    // same type, types/motion/cfg/coord-systems/pcs/sets.
    std::string kind = m.address.substr(0, m.address.find("/sets"));
    bool typed = false;
    // One matching reference is enough, wherever it stands in the list. The target address is an
    // optional field and may be null.
    for (const auto* ref : *meta->references()) {
      typed = typed || (ref->targetAddress() != nullptr && ref->targetAddress()->str() == "types/" + kind + "/sets");
    }
    EXPECT_TRUE(typed);
  }
  // A removed set leaves the group it belonged to.
  EXPECT_EQ(client->removeSync(pcs + "/sets/P1", ""), dl::DL_OK);
  // The group PG was created with P1 as its only set. It has to survive the removal, empty, and
  // not disappear along with its last member.
  v = dl::Variant();
  ASSERT_EQ(client->readSync(pcs + "/groups/PG", &v, ""), dl::DL_OK);
  const auto pg = unpacked<fbt::SysCfgPcsGroup>(v);
  ASSERT_TRUE(pg);
  EXPECT_TRUE(pg->sets.empty());
  EXPECT_EQ(namesOf(pcs + "/sets"), (std::vector<std::string>{"P2"}));

  v = dl::Variant();
  ASSERT_EQ(client->readSync(tools + "/sets/T1/edge-orientation", &v, ""), dl::DL_OK);
  ASSERT_EQ(v.getType(), dl::VariantType::UINT32);
  // The tool set was written with -1. The item is unsigned, so the same 32 bits read as 2^32 - 1 =
  // 4294967295.
  EXPECT_EQ(v.getUint32(), 4294967295u);

  v = dl::Variant();
  // Z1 was created from its name alone, so everything checked here is a default: coordinate system
  // MCS and three active boxes that reach to 1000 mm. It also shows that the refused ACS write
  // left the zone as it was.
  ASSERT_EQ(client->readSync("motion/cfg/safe-areas/Z1", &v, ""), dl::DL_OK);
  const auto z1 = unpacked<fbt::SysCfgSafeArea>(v);
  ASSERT_TRUE(z1 && z1->box.size() == 3u);
  EXPECT_EQ(z1->coord_system, "MCS");
  EXPECT_DOUBLE_EQ(z1->box[2]->pos_max, 1000.0);
  EXPECT_EQ(z1->box[2]->unit, "mm");
  EXPECT_TRUE(z1->box[2]->active);
  dl::Variant zones;
  ASSERT_EQ(client->browseSync("motion/cfg/safe-areas", &zones, ""), dl::DL_OK);
  ASSERT_EQ(zones.getCount(), 1u) << "a refused write of all zones keeps the stored ones";
  EXPECT_STREQ(zones.getStringTable()[0], "Z1");
  EXPECT_EQ(client->removeSync("motion/cfg/safe-areas/Z1", ""), dl::DL_OK);
  // The second removal must report that the zone is gone, so a remove cannot be repeated with the
  // same answer.
  EXPECT_EQ(client->removeSync("motion/cfg/safe-areas/Z1", ""), dl::DL_INVALID_ADDRESS);
  // G9 appeared only in a write that was refused; this confirms that the write did not create the
  // group.
  EXPECT_EQ(client->removeSync(pcs + "/groups/G9", ""), dl::DL_INVALID_ADDRESS);

  // The folder's listing is the broker's: every command node it knows
  // below the folder, the generic node's built-in names among them.
  dl::Variant commands;
  ASSERT_EQ(client->browseSync("motion/axs/A1/cmd", &commands, ""), dl::DL_OK);
  // Collected in a set because the order of the listing does not matter. Further commands may be
  // listed without failing the test, which asks only for the names below.
  std::set<std::string> listedCommands;
  for (std::size_t i = 0; i < commands.getCount(); ++i) listedCommands.insert(commands.getStringTable()[i]);
  for (const char* name : {"pos-abs", "pos-rel", "pos-add", "power", "add-to-kin", "rem-frm-kin", "abort", "reset",
                           "jog-cont", "jog-incr", "add-to-gantry", "rem-frm-gantry", "override", "err-level",
                           "interrupt", "continue"}) {
    EXPECT_EQ(listedCommands.count(name), 1u) << name;
  }
}

}  // namespace
