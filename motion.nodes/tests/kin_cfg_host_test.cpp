// The kinematics configuration nodes through a client of a booted host's
// broker: one kinematics made and changed family by family, each request
// with the answer a client gets.

#include <functional>
#include <map>

#include "cfg_host_fixture.h"

#include "capability_generated.h"
#include "feedGroup_generated.h"
#include "kinCfgAxs_generated.h"
#include "kinCfgBeltSync_generated.h"
#include "kinCfgBeltSyncAll_generated.h"
#include "kinCfgDriveSLS_generated.h"
#include "kinCfgDynamics_generated.h"
#include "kinCfgFunctions_generated.h"
#include "kinCfgJntTrafoAllParam_generated.h"
#include "kinCfgJntTrafoAllSets_generated.h"
#include "kinCfgLimits_generated.h"
#include "kinOriCfg_generated.h"
#include "metadata_generated.h"
#include "kinCfgPrepLimits_generated.h"
#include "kinGeoCfg_generated.h"
#include "safeAreasExecErrReaction_generated.h"
#include "stateMCSSet_generated.h"
#include "unitCfgKin_generated.h"
#include "unitCfgObj_generated.h"

namespace {

namespace dl = comm::datalayer;
namespace fbt = motion::core::fbtypes;

// Adds nothing to the fixture, which supplies startHost, settleInConfiguration, create and client;
// the class only gives the test a suite name of its own.
class KinCfgHostTest : public cfg_host_test::CfgHostTest {};

// Serialises a generated object struct into a variant. The builder does not force defaults, so a
// scalar that equals its schema default is left out of the table: packed(KinCfgDriveSLST{})
// carries no velSLS at all, and the host sees an absent field and not a written 0. Where that
// difference matters, the tables below are built by hand.
template <typename T>
dl::Variant packed(const T& object) {
  flatbuffers::FlatBufferBuilder fbb;
  fbb.Finish(T::TableType::Pack(fbb, &object));
  dl::Variant v;
  v.setFlatbuffers(fbb.GetBufferPointer(), fbb.GetSize());
  return v;
}
// A string variant. The steps use it for the names in create and rename requests, and also as the
// wrong type where a node expects a table.
dl::Variant text(const char* value) {
  dl::Variant v;
  v.setValue(value);
  return v;
}
// An int32 variant, used where a node wants another type: 7 where a name is expected and 40 where
// a uint64 is.
dl::Variant number(std::int32_t value) {
  dl::Variant v;
  v.setValue(value);
  return v;
}
// The variant's type follows the argument's C++ type, so the literal decides what the host sees:
// 1.5f arrives as float32 and is refused by a limit node that takes 1.5 as float64. Unsigned
// values are spelled out, as std::uint64_t{40}, for the same reason.
template <typename T>
dl::Variant scalar(T value) {
  dl::Variant v;
  v.setValue(value);
  return v;
}

// Returns the answered table after verifying it, or null when the variant holds something else or
// its bytes do not form this table; the checks test for null before reading a field. The null
// identifier means that no file identifier is compared. The pointer leads into the variant's own
// data, so it may be used only while that variant lives.
template <typename Table>
const Table* root(const dl::Variant& v) {
  flatbuffers::Verifier verifier(static_cast<const std::uint8_t*>(v.getData()), v.getSize());
  // The type is tested first, so the table walk does not start on a string or a number.
  if (v.getType() != dl::VariantType::FLATBUFFERS || !verifier.VerifyBuffer<Table>(nullptr)) return nullptr;
  return flatbuffers::GetRoot<Table>(v.getData());
}
// Whether the answered table carries the field at all.
template <typename Table>
bool carries(const Table* table, flatbuffers::voffset_t field) {
  // Looks the field up in the vtable, where 0 means absent. The generated getter cannot tell the
  // two cases apart, since it returns the default for an absent field as well. Generated tables
  // derive privately from flatbuffers::Table, hence the reinterpret_cast.
  return reinterpret_cast<const flatbuffers::Table*>(table)->GetOptionalFieldOffset(field) != 0;
}

// A belt table whose values differ from those of a new belt, so that an applied write shows:
// dynLimFactor is 0.5 where a new belt reads 0.1, and distToStartPlane is 0.1 where a new belt
// leaves the field out. The name inside the table decides what the belt is called after the write,
// so writing belt("B3") to the address of B1 is a rename.
fbt::KinCfgBeltSyncT belt(const char* name) {
  fbt::KinCfgBeltSyncT b;
  b.name = name;
  b.data = std::make_unique<fbt::KinCfgBeltSyncDataT>();
  b.data->distToStartPlane = 0.1;
  b.data->dynLimFactor = 0.5;
  b.data->coordSysNameCameraDefault = "CAM";
  return b;
}

// Builds the request data first, then a table of steps, and sends the steps one after the other to
// the same host. The steps are not independent: a read checks what earlier writes left behind, and
// names such as B3 or S1 exist only after the step that makes them. Moving, adding or dropping a
// step can therefore change what later steps must expect. The expected numbers further down come
// from the request data prepared here.
TEST_F(KinCfgHostTest, EachFamilyAnswersAClientAsItsNodeDoes) {
  // These three checks are fatal, because without a host in configuration state and a kinematics
  // K1 nearly all steps would fail for that one reason. The host's output goes into the message.
  ASSERT_TRUE(startHost()) << output();
  ASSERT_TRUE(settleInConfiguration()) << opState() << "\n" << output();
  const std::string kin = "motion/kin";
  // Contains the name K1, so the step that renames the kinematics to K2 has to be undone by the
  // next one before a step uses this address.
  const std::string cfg = kin + "/K1/cfg";
  const std::string belts = cfg + "/functions/belt-sync/belts";
  ASSERT_TRUE(create(kin, "K1")) << output();

  fbt::KinGeoCfgT epsilonOnly;
  // Only the singularity part is set. The other parts of the geometry stay null and are left out
  // of the packed table, so the write can change nothing but the epsilon: 0.02 m, read back below
  // the segment m as 0.02.
  epsilonOnly.singularity = std::make_unique<fbt::KinCfgSingularityT>();
  epsilonOnly.singularity->epsilon = 0.02;
  epsilonOnly.singularity->unit = "m";
  fbt::KinCfgPrepLimitsT fewCommands;
  // Below the smallest size the node stores, so a write of 10 is accepted and read back as 30.
  fewCommands.maxCmdsInBuffer = 10;
  // A table with the buffer size written, also 0, and one without it.
  const auto prepLimits = [](std::uint64_t commands) {
    flatbuffers::FlatBufferBuilder fbb;
    // Writes a scalar even when it equals its schema default. The field is thus present whatever
    // number is passed, which the read with prepLimits(0) needs: there the presence of the field
    // is the question and its value plays no part.
    fbb.ForceDefaults(true);
    fbb.Finish(fbt::CreateKinCfgPrepLimits(fbb, commands));
    dl::Variant v;
    v.setFlatbuffers(fbb.GetBufferPointer(), fbb.GetSize());
    return v;
  };
  dl::Variant emptyPrepLimits;
  {
    flatbuffers::FlatBufferBuilder fbb;
    // No add call between the builder and Finish, so the result is a valid table without a single
    // field.
    fbb.Finish(fbt::KinCfgPrepLimitsBuilder(fbb).Finish());
    emptyPrepLimits.setFlatbuffers(fbb.GetBufferPointer(), fbb.GetSize());
  }

  fbt::KinCfgDriveSLST slsInMm;
  // 60 mm/s is 0.06 m/s, the number the later read in m/s must give.
  slsInMm.velSLS = 60;
  slsInMm.velSLSUnit = "mm/s";
  fbt::KinCfgDriveSLST slsInM;
  // Serves as a read request: only the unit is named, and it selects the unit of the answer. The
  // speed left unset has no effect on a read.
  slsInM.velSLSUnit = "m/s";
  fbt::KinCfgDriveSLST slsTooFast = slsInM;
  // Far above the bound the kernel accepts. The write must be refused and leave the stored 0.06
  // m/s as it was.
  slsTooFast.velSLS = 2e9;
  fbt::KinCfgJntTrafoAllSetsT noSets;
  // The list of sets in this object is empty, and packing leaves an empty list out of the table.
  // This is the request without a list; the one with a list of length 0 cannot be made this way
  // and is built by hand below.
  noSets.useAxisTrafoFallback = false;
  // An empty list of sets, as opposed to no list.
  flatbuffers::FlatBufferBuilder emptySetsFbb;
  // CreateVector writes a vector of length 0, so the field is present in the table. The last
  // argument turns the axis transformation fallback off, and the read after this write checks both
  // effects.
  emptySetsFbb.Finish(fbt::CreateKinCfgJntTrafoAllSets(
      emptySetsFbb, emptySetsFbb.CreateVector(std::vector<flatbuffers::Offset<fbt::KinCfgJntTrafoSet>>{}), false));
  dl::Variant emptySets;
  emptySets.setFlatbuffers(emptySetsFbb.GetBufferPointer(), emptySetsFbb.GetSize());
  const std::string sls = cfg + "/functions/safe-motion/drive-safe-limited-speed";
  // This address and the retract limits below take the same table type but hold separate values.
  // The steps write one and then read the other to show that neither write reaches the wrong
  // place.
  const std::string lim = cfg + "/lim";
  const std::string retract = cfg + "/functions/belt-sync/error-reaction/retract-motion-limits";
  const std::string fg = cfg + "/dynamics/default-feedgroup";
  // Limits in units the table names; the jerks 0 and 5 as configured.
  fbt::KinCfgLimitsT limits;
  // 100 mm/s reads back as 0.1 when the request asks for m/s. The acceleration 3 and the
  // deceleration 4 differ on purpose of comparison, so that two swapped fields would show.
  limits.vel = 100;
  limits.velUnit = "mm/s";
  limits.acc = 3;
  limits.accUnit = "m/s^2";
  limits.dec = 4;
  limits.decUnit = "m/s^2";
  // A jerk of 0 is accepted, unlike a velocity of 0. The answer must even carry the field,
  // although its value is the one a getter returns for an absent field.
  limits.jrkAcc = 0;
  limits.jrkAccUnit = "m/s^3";
  limits.jrkDec = 5;
  limits.jrkDecUnit = "m/s^3";
  fbt::KinCfgLimitsT limitsWithoutVel = limits;
  limitsWithoutVel.velUnit.clear();
  limitsWithoutVel.vel = 0;
  limitsWithoutVel.acc = 6;
  // One unit entry of an unknown value type before a valid one.
  fbt::UnitCfgKinT badThenGood;
  // The order of the two entries matters. "position" is not a value type the node knows, as it
  // lists "position+length", and the velocity entry after it must still be applied. With the good
  // entry first, a host that stops at the first error would give the same result.
  for (const auto& [type, unit] : {std::pair<const char*, const char*>{"position", "mm"}, {"velocity", "mm/s"}}) {
    auto entry = std::make_unique<fbt::UnitCfgObjSingleT>();
    entry->valueType = type;
    entry->unit = unit;
    badThenGood.objUnits.push_back(std::move(entry));
  }
  // A read request that names a unit for each of the five limits, so that the expected numbers do
  // not depend on the configured units. The limits themselves stay unset, since only the units
  // count in a read.
  fbt::KinCfgLimitsT siUnits;
  siUnits.velUnit = "m/s";
  siUnits.accUnit = "m/s^2";
  siUnits.decUnit = "m/s^2";
  siUnits.jrkAccUnit = "m/s^3";
  siUnits.jrkDecUnit = "m/s^3";
  fbt::KinCfgLimitsT unknownUnit;
  unknownUnit.velUnit = "furlong";
  // A table without vel: the field left out rather than written as 0.
  flatbuffers::FlatBufferBuilder noVelFbb;
  {
    // The string has to be written before the table builder starts, because a FlatBuffers builder
    // cannot nest a string inside a table that is still open.
    const auto acc = noVelFbb.CreateString("m/s^2");
    fbt::KinCfgLimitsBuilder b(noVelFbb);
    // Differs from the 3 written before, so the later read can tell that this value was applied
    // although the write as a whole is refused for the missing velocity.
    b.add_acc(6);
    b.add_accUnit(acc);
    noVelFbb.Finish(b.Finish());
  }
  dl::Variant noVel;
  noVel.setFlatbuffers(noVelFbb.GetBufferPointer(), noVelFbb.GetSize());
  // Orientation limits without vel and in the configured orientation units.
  flatbuffers::FlatBufferBuilder oriNoVelFbb;
  {
    fbt::KinCfgLimitsBuilder b(oriNoVelFbb);
    // No unit goes with the 70, so it counts in the configured unit, and the read after it, which
    // sends no request either, must return the same 70.
    b.add_acc(70);
    oriNoVelFbb.Finish(b.Finish());
  }
  dl::Variant oriNoVel;
  oriNoVel.setFlatbuffers(oriNoVelFbb.GetBufferPointer(), oriNoVelFbb.GetSize());
  const std::string ori = cfg + "/geometry/orientation/lim";
  // Set by the check of the first orientation read and compared by a later one. Both lambdas hold
  // it by reference, so it must be declared before the steps and those two steps must keep their
  // order.
  double oriVel = 0;
  fbt::FeedGroupSettingsT fgAll;
  fgAll.feedGroup = fbt::FeedGroup_FG_XYZ_O_A;
  fbt::FeedGroupSettingsT fgBeyond;
  // The cast is needed to send a number the node refuses. The group stored by the step before,
  // FG_XYZ_O_A, must survive the refusal.
  fgBeyond.feedGroup = static_cast<fbt::FeedGroup>(4);
  // A functions request naming only the belt part.
  fbt::KinCfgFunctionsT beltsOnly;
  // An empty belt part is enough. In a functions request the presence of a part selects it for the
  // answer, and its contents are not looked at.
  beltsOnly.beltSync = std::make_unique<fbt::KinCfgBeltSyncAllT>();
  fbt::KinCfgDynamicsT noGroup;
  fbt::KinCfgDynamicsT withGroup;
  // A present but otherwise unset group asks for the feed group. The answer must hold the stored
  // FG_XYZ_O_A and not the default that stands in this request.
  withGroup.defaultFeedgroup = std::make_unique<fbt::FeedGroupSettingsT>();
  // Packs to a table with neither an axis assignment nor offsets; writing it to a set must
  // succeed.
  fbt::KinCfgJntTrafoAllParamT noParams;
  const auto limitsOf = [](const dl::Variant& v) { return root<fbt::KinCfgLimits>(v); };
  const std::string mcs = cfg + "/coord-systems/mcs";

  // One entry for each client call the loop can make; a new entry needs a case in the switch at
  // the end.
  enum Op { CREATE, REMOVE, READ, WRITE, BROWSE, METADATA };
  // One request and its expected outcome. The loop checks the result code first, then the
  // diagnosis text if one is given, then calls the check if there is one.
  struct Step {
    const char* what;
    Op op;
    std::string address;
    // Sent as the request data. It also matters for a read, where a table selects the parts or
    // units of the answer; an empty variant asks without a request.
    dl::Variant value;
    dl::DlResult result;
    // Null when no text is compared, as for successful steps and removals.
    const char* text;  // start of the diagnosis text of a refusal
    // Gets the answer. An ASSERT in it returns from the lambda alone, so the remaining steps still
    // run after a fatal failure in a check. An empty function means that the result and the text
    // say enough.
    std::function<void(const dl::Variant&)> check;
  };
  // The whole table is built before the first request goes out. The packed data is therefore fixed
  // at this point, and changing one of the request objects from within a check would not alter a
  // later step.
  const Step steps[] = {
      // The kinematics object.
      {"a create that is no string", CREATE, kin, number(7), dl::DL_TYPE_MISMATCH, "Wrong type of data", {}},
      {"a name of 17 characters", CREATE, kin, text("ABCDEFGHIJKLMNOPQ"), dl::DL_INVALID_ADDRESS,
       "Invalid address: motion/kin", {}},
      {"a name that exists: the kernel's diagnosis", CREATE, kin, text("K1"), dl::DL_INVALID_CONFIGURATION, nullptr,
       [](const dl::Variant& v) {
         const auto lines = testing_support::diagnosisLines(v);
         // Fatal, because the next line reads the first element.
         ASSERT_FALSE(lines.empty());
         // Passes when the phrase is absent. The first line has to be the reason the kernel gives,
         // and not a general remark that the creation failed.
         EXPECT_EQ(lines[0].find("Can not create kinematic"), std::string::npos) << lines[0];
       }},
      {"a rename answers the kernel's result", WRITE, kin + "/K1", text("K2"), dl::DL_OK, nullptr,
       [](const dl::Variant& v) {
         // The request was a string, so the type UINT32 shows that the host's answer has replaced
         // the request data in the variant.
         ASSERT_EQ(v.getType(), dl::VariantType::UINT32);
         EXPECT_EQ(v.getUint32(), 0x00100000u);
       }},
      {"and back", WRITE, kin + "/K2", text("K1"), dl::DL_OK, nullptr, {}},
      {"a new name refused", WRITE, kin + "/K1", text("1K"), dl::DL_INVALID_VALUE,
       "Invalid new kinematics name: 1K", {}},
      // Its axes.
      {"an axis by its name", CREATE, cfg + "/kin-axs", text("A1"), dl::DL_OK, nullptr, {}},
      {"the same axis again", CREATE, cfg + "/kin-axs", text("A1"), dl::DL_INVALID_VALUE, "Axis name A1 invalid", {}},
      {"the axis as a table", READ, cfg + "/kin-axs/A1", dl::Variant(), dl::DL_OK, nullptr,
       [](const dl::Variant& v) {
         const auto* a = root<fbt::KinCfgAxs>(v);
         ASSERT_NE(a, nullptr);
         // The axis was created from its bare name, so these are the values the host fills in by
         // itself: the main X axis, positive direction, index 0.
         EXPECT_STREQ(a->meaning()->c_str(), "MAIN_AXIS_X");
         EXPECT_STREQ(a->dir()->c_str(), "+");
         EXPECT_EQ(a->acsIndex(), 0);
       }},
      // Its belts: a belt's answer leaves the values at their defaults out.
      {"a belt", CREATE, belts, text("B1"), dl::DL_OK, nullptr, {}},
      {"a second belt", CREATE, belts, text("B2"), dl::DL_OK, nullptr, {}},
      {"a new belt read", READ, belts + "/B1", dl::Variant(), dl::DL_OK, nullptr,
       [](const dl::Variant& v) {
         const auto* b = root<fbt::KinCfgBeltSync>(v);
         ASSERT_TRUE(b != nullptr && b->data() != nullptr);
         using D = fbt::KinCfgBeltSyncData;
         // The three lengths of a new belt stand at their defaults and are missing from the
         // answer, while the camera coordinate system's name and the length's unit further down
         // are written. A client has to take an absent length as the default.
         EXPECT_FALSE(carries(b->data(), D::VT_DISTTOSTARTPLANE));
         EXPECT_FALSE(carries(b->data(), D::VT_DISTTOENDPLANE));
         EXPECT_FALSE(carries(b->data(), D::VT_SYNCLENGTH));
         // Compares the value alone, so it holds whether the field is written or the getter
         // supplies the default. This 0.1 is also what the read after the refused rename must
         // still find.
         EXPECT_DOUBLE_EQ(b->data()->dynLimFactor(), 0.1);
         EXPECT_TRUE(carries(b->data(), D::VT_COORDSYSNAMECAMERADEFAULT));
         EXPECT_TRUE(carries(b->data(), D::VT_DISTTOSTARTPLANEUNIT));
       }},
      // A rename onto a belt that exists would keep both and answer
      // success; it is refused and changes nothing.
      {"a rename onto an existing belt", WRITE, belts + "/B1", packed(belt("B2")), dl::DL_INVALID_CONFIGURATION,
       "Belt synchronization configuration for belt B2 already exists.", {}},
      {"the refused write left the belt", READ, belts + "/B1/dyn-lim-factor", dl::Variant(), dl::DL_OK, nullptr,
       [](const dl::Variant& v) { EXPECT_DOUBLE_EQ(v.getFloat64(), 0.1); }},
      {"a rename to a free name answers the belts", WRITE, belts + "/B1", packed(belt("B3")), dl::DL_OK, nullptr,
       [](const dl::Variant& v) {
         // The count shows that B1 is gone. Had the rename added a belt and kept the old one,
         // there would be three names.
         ASSERT_EQ(v.getCount(), 2u);
         EXPECT_STREQ(v.getStringTable()[0], "B2");
         EXPECT_STREQ(v.getStringTable()[1], "B3");
       }},
      {"the belts browsed", BROWSE, belts, dl::Variant(), dl::DL_OK, nullptr,
       [](const dl::Variant& v) {
         // The same two names in the same order as in the answer to the rename.
         ASSERT_EQ(v.getCount(), 2u);
         EXPECT_STREQ(v.getStringTable()[0], "B2");
         EXPECT_STREQ(v.getStringTable()[1], "B3");
       }},
      {"the belt collection's metadata: create a string", METADATA, belts, dl::Variant(), dl::DL_OK, nullptr,
       [](const dl::Variant& v) {
         const auto* m = flatbuffers::GetRoot<dl::Metadata>(v.getData());
         ASSERT_TRUE(m != nullptr && m->operations() != nullptr && m->references() != nullptr);
         // A collection can only have belts created in it. Reading, writing and deleting belong to
         // the single belt, whose metadata the next step checks with the opposite flags.
         EXPECT_EQ(m->nodeClass(), dl::NodeClass_Collection);
         EXPECT_TRUE(m->operations()->create());
         EXPECT_FALSE(m->operations()->read());
         EXPECT_FALSE(m->operations()->write());
         EXPECT_FALSE(m->operations()->delete_());
         // Turns the list of references into a lookup by reference type. A type that is missing
         // then yields an empty string and fails the comparison, and of two references with the
         // same type the last one would count.
         std::map<std::string, std::string> refs;
         for (const auto* r : *m->references()) refs[r->type()->str()] = r->targetAddress()->str();
         EXPECT_EQ(refs["createType"], "types/datalayer/string");
       }},
      {"a belt's metadata: the one belt type", METADATA, belts + "/B3", dl::Variant(), dl::DL_OK, nullptr,
       [](const dl::Variant& v) {
         const auto* m = flatbuffers::GetRoot<dl::Metadata>(v.getData());
         ASSERT_TRUE(m != nullptr && m->operations() != nullptr && m->references() != nullptr);
         EXPECT_EQ(m->nodeClass(), dl::NodeClass_Resource);
         // The counterpart of the collection: the belt itself is read, written and deleted, but
         // nothing is created below it.
         EXPECT_TRUE(m->operations()->read());
         EXPECT_TRUE(m->operations()->write());
         EXPECT_TRUE(m->operations()->delete_());
         EXPECT_FALSE(m->operations()->create());
         std::map<std::string, std::string> refs;
         for (const auto* r : *m->references()) refs[r->type()->str()] = r->targetAddress()->str();
         // The type's address ends in the placeholder belt-name and not in B3, so belts of any
         // name share one type.
         EXPECT_EQ(refs["readType"], "types/motion/kin/cfg/functions/belt-sync/belts/belt-name");
       }},
      {"an unknown belt's metadata", METADATA, belts + "/B9", dl::Variant(), dl::DL_INVALID_ADDRESS,
       "Unknown belt name in address: ", {}},
      {"an unknown belt read", READ, belts + "/B9", dl::Variant(), dl::DL_TYPE_MISMATCH,
       "beltName: B9 not configured in kinematics belt sync configuration", {}},
      {"a value of an unknown belt", READ, belts + "/B9/dist-to-start-plane", dl::Variant(), dl::DL_FAILED,
       "B9 not found", {}},
      {"a belt value as float32", WRITE, belts + "/B2/sync-length", scalar(1.5f), dl::DL_TYPE_MISMATCH,
       "Wrong type of data (double expected)", {}},
      {"a belt value in the unit its segment names", WRITE, belts + "/B2/sync-length/mm", scalar(250.0), dl::DL_OK,
       nullptr, {}},
      {"read back in metres", READ, belts + "/B2/sync-length/m", dl::Variant(), dl::DL_OK, nullptr,
       [](const dl::Variant& v) { EXPECT_DOUBLE_EQ(v.getFloat64(), 0.25); }},
      {"a belt named against the rule", CREATE, belts, text("_x"), dl::DL_INVALID_VALUE,
       "Value does not fit to naming conventions: _x", {}},
      // A removal's answer carries no diagnosis to the client.
      {"an unknown belt removed", REMOVE, belts + "/B9", dl::Variant(), dl::DL_INVALID_CONFIGURATION, nullptr, {}},
      {"the camera collection is no value", READ, "motion/cfg/coord-systems/ccs", dl::Variant(), dl::DL_UNSUPPORTED,
       "not implemented", {}},
      {"the camera collection's metadata: a folder to browse", METADATA, "motion/cfg/coord-systems/ccs", dl::Variant(),
       dl::DL_OK, nullptr,
       [](const dl::Variant& v) {
         const auto* m = flatbuffers::GetRoot<dl::Metadata>(v.getData());
         ASSERT_TRUE(m != nullptr && m->operations() != nullptr && m->references() != nullptr);
         EXPECT_EQ(m->nodeClass(), dl::NodeClass_Folder);
         // Agrees with the step before, in which a read of this address answers DL_UNSUPPORTED.
         // The folder can be browsed and nothing else is offered here.
         EXPECT_FALSE(m->operations()->read());
         EXPECT_FALSE(m->operations()->write());
         EXPECT_TRUE(m->operations()->browse());
         std::map<std::string, std::string> refs;
         for (const auto* r : *m->references()) refs[r->type()->str()] = r->targetAddress()->str();
         // Counted before the lookup in the next line, because operator[] inserts an entry for a
         // missing key and would raise the size to 1 itself.
         EXPECT_EQ(refs.size(), 1u);
         EXPECT_EQ(refs["hasSave"], "motion/cfg/save");
       }},
      {"a kinematics' interrupt state", READ, kin + "/K1/state/interrupt", dl::Variant(), dl::DL_OK, nullptr,
       [](const dl::Variant& v) { EXPECT_EQ(v.getType(), dl::VariantType::BOOL8); }},
      // The command state: the last segment is the command id.
      {"a command id that is no number", READ, kin + "/K1/state/cmd-state/12a", dl::Variant(),
       dl::DL_INVALID_ADDRESS, "invalid command ID: 12a  (invalid character in number: 'a')", {}},
      {"a command state of an unknown kinematics", READ, kin + "/K9/state/cmd-state/1", dl::Variant(),
       dl::DL_INVALID_ADDRESS, "Object with address motion/kin/K9/state/cmd-state/1 does not exist", {}},
      {"any command state browses empty", BROWSE, kin + "/K1/state/cmd-state/3", dl::Variant(), dl::DL_OK, nullptr,
       [](const dl::Variant& v) { EXPECT_EQ(v.getCount(), 0u); }},
      {"the command state with an id: a string to read", METADATA, kin + "/K1/state/cmd-state/3", dl::Variant(),
       dl::DL_OK, nullptr,
       [](const dl::Variant& v) {
         const auto* m = flatbuffers::GetRoot<dl::Metadata>(v.getData());
         ASSERT_TRUE(m != nullptr && m->operations() != nullptr && m->references() != nullptr);
         // The id 3 belongs to no command sent in this test. The metadata comes from the shape of
         // the address, a number as the last segment, and does not ask for such a command to
         // exist.
         EXPECT_EQ(m->nodeClass(), dl::NodeClass_Variable);
         EXPECT_TRUE(m->operations()->read());
         std::map<std::string, std::string> refs;
         for (const auto* r : *m->references()) refs[r->type()->str()] = r->targetAddress()->str();
         EXPECT_EQ(refs["readType"], "types/datalayer/string");
       }},
      {"the command state pattern: a folder, no lookup", METADATA, "motion/kin/*/state/cmd-state", dl::Variant(),
       dl::DL_OK, nullptr,
       [](const dl::Variant& v) {
         const auto* m = flatbuffers::GetRoot<dl::Metadata>(v.getData());
         ASSERT_TRUE(m != nullptr && m->operations() != nullptr && m->description() != nullptr);
         // With the wildcard in place of a kinematics name the host describes the folder without
         // looking up an object. The next step uses a real name, K9, and is refused since no such
         // kinematics exists.
         EXPECT_EQ(m->nodeClass(), dl::NodeClass_Folder);
         EXPECT_FALSE(m->operations()->read());
         // The text is compared as a whole, so a change of its wording in the node needs the same
         // change here.
         EXPECT_EQ(m->description()->str(),
                   "Request state of the command by adding the command ID to the URI; Browse always empty "
                   "(performance reasons)");
       }},
      {"the command state folder of an unknown kinematics", METADATA, kin + "/K9/state/cmd-state", dl::Variant(),
       dl::DL_INVALID_ADDRESS, "address motion/kin/K9/state/cmd-state not found", {}},
      // A parameter below the sets: its metadata names the pattern type,
      // the wildcards left unchecked.
      {"the pattern of a single parameter", METADATA, "motion/kin/*/cfg/coord-systems/mcs/*/param/groups/*/*",
       dl::Variant(), dl::DL_OK, nullptr,
       [](const dl::Variant& v) {
         const auto* m = flatbuffers::GetRoot<dl::Metadata>(v.getData());
         ASSERT_TRUE(m != nullptr && m->references() != nullptr);
         std::map<std::string, std::string> refs;
         for (const auto* r : *m->references()) refs[r->type()->str()] = r->targetAddress()->str();
         // The two wildcards at the end, for the group and the parameter, become pargroup and
         // parname in the type's address; the wildcards for kinematics and set have no counterpart
         // in it.
         EXPECT_EQ(refs["readType"], "types/motion/kin/cfg/coord-systems/mcs/param/groups/pargroup/parname");
       }},
      {"the axis assignment of an unknown set", METADATA, mcs + "/nosuch/param/axis-assignment", dl::Variant(),
       dl::DL_INVALID_ADDRESS, "Unknown set: nosuch", {}},
      {"a kinematics position has no unit twin", READ, kin + "/K1/state/values/ipo/pos/mm", dl::Variant(),
       dl::DL_INVALID_ADDRESS, nullptr, {}},
      {"all belts, read as the single belt is", READ, cfg + "/functions/belt-sync", dl::Variant(), dl::DL_OK, nullptr,
       [](const dl::Variant& v) {
         const auto* all = root<fbt::KinCfgBeltSyncAll>(v);
         ASSERT_TRUE(all != nullptr && all->belts() != nullptr && all->errorReaction() != nullptr);
         // B2 and B3, as the rename left them. The check reads them by position, so the order
         // counts.
         ASSERT_EQ(all->belts()->size(), 2u);
         const auto* fresh = all->belts()->Get(0);
         ASSERT_STREQ(fresh->name()->c_str(), "B2");
         // Of B2 only the sync length was written, 250 mm, so its distance to the start plane
         // still stands at the default and is left out, just as in the read of a single new belt.
         EXPECT_FALSE(carries(fresh->data(), fbt::KinCfgBeltSyncData::VT_DISTTOSTARTPLANE));
         // B3 took its data from the rename, where belt() set the distance to 0.1. A value off the
         // default has to be carried.
         EXPECT_TRUE(carries(all->belts()->Get(1)->data(), fbt::KinCfgBeltSyncData::VT_DISTTOSTARTPLANE));
         EXPECT_FALSE(carries(all->errorReaction(), fbt::KinCfgBeltSyncError::VT_TYPE)) << "retract, the default";
         // The field is absent, so this is the default the getter supplies. The line above and
         // this one together show that a client reads retract although nothing was written.
         EXPECT_EQ(all->errorReaction()->type(), fbt::KinBeltErrorReactionType_RETRACT);
       }},
      // Geometry: the singularity epsilon of a written table is applied,
      // so that a restored configuration keeps it.
      {"a geometry with the epsilon only", WRITE, cfg + "/geometry", packed(epsilonOnly), dl::DL_OK, nullptr, {}},
      {"the epsilon applied", READ, cfg + "/geometry/singularity/epsilon/m", dl::Variant(), dl::DL_OK, nullptr,
       [](const dl::Variant& v) { EXPECT_DOUBLE_EQ(v.getFloat64(), 0.02); }},
      // The unit sub-node's metadata names the unit of its last segment, or
      // the segment as it stands when it names no unit.
      {"the epsilon's unit sub-node names its unit", METADATA, cfg + "/geometry/singularity/epsilon/mm",
       dl::Variant(), dl::DL_OK, nullptr,
       [](const dl::Variant& v) {
         const auto* m = flatbuffers::GetRoot<dl::Metadata>(v.getData());
         ASSERT_TRUE(m != nullptr && m->unit() != nullptr);
         // The unit comes from the address and not from the configuration: the epsilon was written
         // in metres, yet the sub-node for mm reports mm.
         EXPECT_EQ(m->unit()->str(), "mm");
       }},
      {"a segment that names no unit stands as the unit", METADATA, cfg + "/geometry/singularity/epsilon/furlongs",
       dl::Variant(), dl::DL_OK, nullptr,
       [](const dl::Variant& v) {
         const auto* m = flatbuffers::GetRoot<dl::Metadata>(v.getData());
         ASSERT_TRUE(m != nullptr && m->unit() != nullptr);
         // Metadata takes an unknown unit segment as it is and answers DL_OK. Writing a value to
         // such an address is another matter: the step with lim/acc/furlong expects
         // DL_INVALID_ADDRESS.
         EXPECT_EQ(m->unit()->str(), "furlongs");
       }},
      // Preparation limits: raised to 30.
      {"ten commands", WRITE, cfg + "/prep-limits", packed(fewCommands), dl::DL_OK, nullptr, {}},
      {"stored as thirty", READ, cfg + "/prep-limits", dl::Variant(), dl::DL_OK, nullptr,
       [](const dl::Variant& v) {
         const auto* t = root<fbt::KinCfgPrepLimits>(v);
         ASSERT_NE(t, nullptr);
         // The write of 10 answered DL_OK, so the client learns of the raised number only by
         // reading it back.
         EXPECT_EQ(t->maxCmdsInBuffer(), 30u);
       }},
      {"29 commands", WRITE, cfg + "/prep-limits", prepLimits(29), dl::DL_OK, nullptr, {}},
      {"stored as 30", READ, cfg + "/prep-limits", dl::Variant(), dl::DL_OK, nullptr,
       [](const dl::Variant& v) {
         const auto* t = root<fbt::KinCfgPrepLimits>(v);
         ASSERT_NE(t, nullptr);
         // 29 lies just under the bound and is raised by one.
         EXPECT_EQ(t->maxCmdsInBuffer(), 30u);
       }},
      {"31 commands", WRITE, cfg + "/prep-limits", prepLimits(31), dl::DL_OK, nullptr, {}},
      {"stored as 31", READ, cfg + "/prep-limits", dl::Variant(), dl::DL_OK, nullptr,
       [](const dl::Variant& v) {
         const auto* t = root<fbt::KinCfgPrepLimits>(v);
         ASSERT_NE(t, nullptr);
         // The first value above the bound is stored as written. With 29 giving 30 and 31 giving
         // 31, the bound is pinned down to 30.
         EXPECT_EQ(t->maxCmdsInBuffer(), 31u);
       }},
      {"1000000 commands", WRITE, cfg + "/prep-limits", prepLimits(1000000), dl::DL_OK, nullptr, {}},
      {"stored as 1000000", READ, cfg + "/prep-limits", dl::Variant(), dl::DL_OK, nullptr,
       [](const dl::Variant& v) {
         const auto* t = root<fbt::KinCfgPrepLimits>(v);
         ASSERT_NE(t, nullptr);
         // A large size is not cut. It also serves the next steps as the stored value that an
         // empty write must not change and that a request with the field must return.
         EXPECT_EQ(t->maxCmdsInBuffer(), 1000000u);
       }},
      {"a table without the buffer size changes nothing", WRITE, cfg + "/prep-limits", emptyPrepLimits, dl::DL_OK,
       nullptr, {}},
      {"a request with the field: the value", READ, cfg + "/prep-limits", prepLimits(0), dl::DL_OK, nullptr,
       [](const dl::Variant& v) {
         const auto* t = root<fbt::KinCfgPrepLimits>(v);
         ASSERT_NE(t, nullptr);
         // The request carried 0, the answer the stored number: the request's value is ignored and
         // only the presence of its field counts. The number also shows that the table without the
         // field, written just before, changed nothing.
         EXPECT_EQ(t->maxCmdsInBuffer(), 1000000u);
       }},
      {"a request without the field: an empty table", READ, cfg + "/prep-limits", emptyPrepLimits, dl::DL_OK,
       nullptr,
       [](const dl::Variant& v) {
         const auto* t = root<fbt::KinCfgPrepLimits>(v);
         ASSERT_NE(t, nullptr);
         // The request named no field, so the answer is a table with none. That is different from
         // an empty variant as the request, which returns the value.
         EXPECT_FALSE(carries(t, fbt::KinCfgPrepLimits::VT_MAXCMDSINBUFFER));
       }},
      {"a string for the preparation limits", WRITE, cfg + "/prep-limits", text("30"), dl::DL_TYPE_MISMATCH,
       "Invalid configuration data for preparation limits of kinematics K1.", {}},
      // The feed group of a new kinematics: the default left out.
      {"the feed group", READ, cfg + "/dynamics/default-feedgroup", dl::Variant(), dl::DL_OK, nullptr,
       [](const dl::Variant& v) {
         const auto* t = root<fbt::FeedGroupSettings>(v);
         ASSERT_NE(t, nullptr);
         // Read at its own node, a feed group at the default is absent. The next step reads the
         // same setting through the dynamics node, where it must be written.
         EXPECT_FALSE(carries(t, fbt::FeedGroupSettings::VT_FEEDGROUP));
       }},
      {"the dynamics carry the feed group, the default written", READ, cfg + "/dynamics", dl::Variant(), dl::DL_OK,
       nullptr,
       [](const dl::Variant& v) {
         const auto* t = root<fbt::KinCfgDynamics>(v);
         ASSERT_TRUE(t != nullptr && t->defaultFeedgroup() != nullptr);
         // Together with the next line this shows the default group FG_XYZ as a field really
         // present in the table, and not as a value the getter fills in.
         EXPECT_TRUE(carries(t->defaultFeedgroup(), fbt::FeedGroupSettings::VT_FEEDGROUP));
         EXPECT_EQ(t->defaultFeedgroup()->feedGroup(), fbt::FeedGroup_FG_XYZ);
       }},
      {"the feed group read ignores request data", READ, fg, text("anything"), dl::DL_OK, nullptr, {}},
      {"the feed group of all four", WRITE, fg, packed(fgAll), dl::DL_OK, nullptr, {}},
      {"a feed group beyond three", WRITE, fg, packed(fgBeyond), dl::DL_INVALID_VALUE,
       "Invalid kinematics configuration request data", {}},
      {"a feed group that is no table", WRITE, fg, text("3"), dl::DL_TYPE_MISMATCH,
       "Invalid kinematics configuration feedgroup write data", {}},
      {"dynamics without a feed group change nothing", WRITE, cfg + "/dynamics", packed(noGroup), dl::DL_OK, nullptr,
       {}},
      {"the refused and the empty writes kept it", READ, cfg + "/dynamics", dl::Variant(), dl::DL_OK, nullptr,
       [](const dl::Variant& v) {
         const auto* t = root<fbt::KinCfgDynamics>(v);
         ASSERT_TRUE(t != nullptr && t->defaultFeedgroup() != nullptr);
         // Only the first of the four writes since the last read may have had an effect. The group
         // 4 and the text were refused, and the dynamics table without a group was accepted but
         // had nothing to apply.
         EXPECT_EQ(t->defaultFeedgroup()->feedGroup(), fbt::FeedGroup_FG_XYZ_O_A);
       }},
      {"a dynamics request without the feed group", READ, cfg + "/dynamics", packed(noGroup), dl::DL_OK, nullptr,
       [](const dl::Variant& v) {
         const auto* t = root<fbt::KinCfgDynamics>(v);
         ASSERT_NE(t, nullptr);
         // A dynamics request without the part gets a table without the part, although a group is
         // stored.
         EXPECT_EQ(t->defaultFeedgroup(), nullptr);
       }},
      {"a dynamics request with it", READ, cfg + "/dynamics", packed(withGroup), dl::DL_OK, nullptr,
       [](const dl::Variant& v) {
         const auto* t = root<fbt::KinCfgDynamics>(v);
         ASSERT_TRUE(t != nullptr && t->defaultFeedgroup() != nullptr);
         // The stored group, not the default one carried by the request.
         EXPECT_EQ(t->defaultFeedgroup()->feedGroup(), fbt::FeedGroup_FG_XYZ_O_A);
       }},
      {"a dynamics request that is no table", READ, cfg + "/dynamics", text("x"), dl::DL_TYPE_MISMATCH,
       "Invalid configuration request data for dynamics node of kinematics K1.", {}},
      // The functions table: both own parts without a request, only the
      // requested ones with one; the two refusals differ in one word.
      {"the functions without a request", READ, cfg + "/functions", dl::Variant(), dl::DL_OK, nullptr,
       [](const dl::Variant& v) {
         const auto* t = root<fbt::KinCfgFunctions>(v);
         ASSERT_NE(t, nullptr);
         // An empty variant asks for everything this node answers, so both parts are there; the
         // next step names one part and gets that one only.
         EXPECT_NE(t->driveSafeLimitedSpeed(), nullptr);
         EXPECT_NE(t->beltSync(), nullptr);
       }},
      {"the functions asked for the belts only", READ, cfg + "/functions", packed(beltsOnly), dl::DL_OK, nullptr,
       [](const dl::Variant& v) {
         const auto* t = root<fbt::KinCfgFunctions>(v);
         ASSERT_NE(t, nullptr);
         // Left out because the request did not name it, even though the step before has shown
         // that the part exists.
         EXPECT_EQ(t->driveSafeLimitedSpeed(), nullptr);
         EXPECT_NE(t->beltSync(), nullptr);
       }},
      {"a functions request that is no table", READ, cfg + "/functions", text("x"), dl::DL_TYPE_MISMATCH,
       "Invalid kinematic function configuration request data.", {}},
      {"functions written as a text", WRITE, cfg + "/functions", text("x"), dl::DL_TYPE_MISMATCH,
       "Invalid kinematics function configuration data.", {}},
      // Path limits: units named in the table, the configured jerks read
      // back, a refused value leaving the others applied.
      {"path limits in named units", WRITE, lim, packed(limits), dl::DL_OK, nullptr, {}},
      {"read back in SI", READ, lim, packed(siUnits), dl::DL_OK, nullptr,
       [&](const dl::Variant& v) {
         const auto* t = limitsOf(v);
         ASSERT_TRUE(t != nullptr && t->velUnit() != nullptr && t->jrkDecUnit() != nullptr);
         // Written as 100 mm/s and asked for in m/s: 100 / 1000 = 0.1. The acceleration and
         // deceleration were already given in the unit asked for and come back unchanged.
         EXPECT_DOUBLE_EQ(t->vel(), 0.1);
         EXPECT_STREQ(t->velUnit()->c_str(), "m/s");
         EXPECT_DOUBLE_EQ(t->acc(), 3);
         EXPECT_DOUBLE_EQ(t->dec(), 4);
         // The configured jerk of 0 has to be present in the answer. Without this check the
         // comparison with 0 in the next line would also pass for an absent field.
         EXPECT_TRUE(carries(t, fbt::KinCfgLimits::VT_JRKACC));
         EXPECT_DOUBLE_EQ(t->jrkAcc(), 0);
         EXPECT_DOUBLE_EQ(t->jrkDec(), 5);
         EXPECT_STREQ(t->jrkDecUnit()->c_str(), "m/s^3");
       }},
      {"a request names the unit of one value", READ, lim, packed(fbt::KinCfgLimitsT{[] {
                                                                 // An initialiser cannot hold statements, so a lambda
                                                                 // called on the spot builds the request. It names
                                                                 // the velocity's unit and no other.
                                                                 fbt::KinCfgLimitsT r;
                                                                 r.velUnit = "mm/s";
                                                                 return r;
                                                               }()}),
       dl::DL_OK, nullptr,
       [&](const dl::Variant& v) {
         const auto* t = limitsOf(v);
         ASSERT_TRUE(t != nullptr && t->velUnit() != nullptr && t->accUnit() != nullptr);
         EXPECT_DOUBLE_EQ(t->vel(), 100);
         EXPECT_STREQ(t->velUnit()->c_str(), "mm/s");
         // The request gave no unit for the acceleration, so the host chooses it. The test does
         // not rely on which one and asks only that the answer names it.
         EXPECT_GT(t->accUnit()->size(), 0u);
       }},
      {"a request with a unit nobody knows", READ, lim, packed(unknownUnit), dl::DL_SUBMODULE_FAILURE,
       "unsupported unit furlong given", {}},
      {"a request that is no table", READ, lim, text("m/s"), dl::DL_TYPE_MISMATCH,
       "Invalid kinematics limit configuration request", {}},
      {"a table without vel: 0 refused, the rest applied", WRITE, lim, noVel, dl::DL_INVALID_VALUE,
       "Can't set value vel=0", {}},
      {"vel kept, acc applied", READ, lim, packed(siUnits), dl::DL_OK, nullptr,
       [&](const dl::Variant& v) {
         const auto* t = limitsOf(v);
         ASSERT_NE(t, nullptr);
         // The missing velocity was read as 0 and refused, so the 0.1 from the earlier write
         // stays.
         EXPECT_DOUBLE_EQ(t->vel(), 0.1);
         // Raised from 3 to 6 although the write answered DL_INVALID_VALUE. A limits write is not
         // all or nothing: the error tells of the refused value, and the accepted ones are in
         // force.
         EXPECT_DOUBLE_EQ(t->acc(), 6);
         // Had been 5. A limit missing from the table counts as 0, and since 0 is a permitted jerk
         // it replaces the old value, where the velocity kept its own.
         EXPECT_DOUBLE_EQ(t->jrkDec(), 0) << "absent, so 0";
       }},
      {"path limits that are no table", WRITE, lim, text("x"), dl::DL_TYPE_MISMATCH,
       "Invalid kinematics path limits data.", {}},
      {"retract limits that are no table", WRITE, retract, text("x"), dl::DL_TYPE_MISMATCH,
       "Invalid kinematics belt synchronization retract motion limits data.", {}},
      {"the retract limits untouched by the path writes", READ, retract, packed(siUnits), dl::DL_OK, nullptr,
       [&](const dl::Variant& v) {
         const auto* t = limitsOf(v);
         ASSERT_NE(t, nullptr);
         // The path velocity is 0.1 as well, so this line alone would not separate the two sets of
         // limits. The acceleration does: 2 here, 6 for the path.
         EXPECT_DOUBLE_EQ(t->vel(), 0.1);
         EXPECT_DOUBLE_EQ(t->acc(), 2);
         EXPECT_DOUBLE_EQ(t->dec(), 2);
       }},
      {"retract limits written", WRITE, retract, packed(limits), dl::DL_OK, nullptr, {}},
      {"the path limits untouched by it", READ, lim + "/acc/m-per-s^2", dl::Variant(), dl::DL_OK, nullptr,
       [](const dl::Variant& v) { EXPECT_DOUBLE_EQ(v.getFloat64(), 6); }},
      // Orientation limits: the same table, the orientation units, its own
      // write error text.
      {"the orientation limits", READ, ori, dl::Variant(), dl::DL_OK, nullptr,
       [&](const dl::Variant& v) {
         const auto* t = limitsOf(v);
         ASSERT_TRUE(t != nullptr && t->velUnit() != nullptr && t->jrkDecUnit() != nullptr);
         // The test does not fix the default velocity; it must only be positive. The next line
         // likewise excludes the path's unit without naming the one expected.
         EXPECT_GT(t->vel(), 0);
         EXPECT_NE(std::string(t->velUnit()->c_str()), "m/s") << "an orientation unit";
         // Kept for the read after the refused write, which must find exactly this value.
         oriVel = t->vel();
       }},
      {"orientation limits without vel: 0 refused, the rest applied", WRITE, ori, oriNoVel, dl::DL_INVALID_VALUE,
       "Can't set value vel=0", {}},
      {"orientation vel kept, acc applied", READ, ori, dl::Variant(), dl::DL_OK, nullptr,
       [&](const dl::Variant& v) {
         const auto* t = limitsOf(v);
         ASSERT_NE(t, nullptr);
         // The same rule as for the path limits: the refused velocity keeps its value, while the
         // acceleration of 70 from the same table is applied.
         EXPECT_DOUBLE_EQ(t->vel(), oriVel);
         EXPECT_DOUBLE_EQ(t->acc(), 70);
         EXPECT_DOUBLE_EQ(t->jrkAcc(), 0) << "absent, so 0";
       }},
      {"orientation limits that are no table", WRITE, ori, text("x"), dl::DL_TYPE_MISMATCH,
       "Invalid kinematics path limit data.", {}},
      {"an orientation request that is no table", READ, ori, text("x"), dl::DL_TYPE_MISMATCH,
       "Invalid kinematics limit configuration request", {}},
      // One limit by itself: float64 only, in the configured unit or in the
      // unit its last segment names.
      {"a single limit as float32", WRITE, lim + "/acc", scalar(1.5f), dl::DL_TYPE_MISMATCH,
       "Wrong type of data (double expected)", {}},
      {"a single limit as float64", WRITE, lim + "/acc", scalar(1.5), dl::DL_OK, nullptr, {}},
      {"read in the unit its segment names", READ, lim + "/acc/m-per-s^2", dl::Variant(), dl::DL_OK, nullptr,
       [](const dl::Variant& v) { EXPECT_DOUBLE_EQ(v.getFloat64(), 1.5); }},
      {"written in the unit its segment names", WRITE, lim + "/acc/m-per-s^2", scalar(6.0), dl::DL_OK, nullptr, {}},
      {"read in the configured unit", READ, lim + "/acc", dl::Variant(), dl::DL_OK, nullptr,
       [](const dl::Variant& v) { EXPECT_DOUBLE_EQ(v.getFloat64(), 6); }},
      {"a segment that names no unit", WRITE, lim + "/acc/furlong", scalar(1.0), dl::DL_INVALID_ADDRESS, nullptr,
       {}},
      {"the refused writes left the limit", READ, lim + "/acc", dl::Variant(), dl::DL_OK, nullptr,
       [](const dl::Variant& v) { EXPECT_DOUBLE_EQ(v.getFloat64(), 6); }},
      {"the limits of a kinematics that is not there", READ, kin + "/K9/cfg/lim", dl::Variant(),
       dl::DL_INVALID_ADDRESS, "Object not found", {}},
      // One item of the flat item table as a value.
      {"the buffer size as another integer type", WRITE, cfg + "/prep-limits/max-cmds-in-buffer", number(40),
       dl::DL_TYPE_MISMATCH, "Wrong type of data; expected uint64, found int32", {}},
      {"the buffer size", WRITE, cfg + "/prep-limits/max-cmds-in-buffer", scalar(std::uint64_t{40}), dl::DL_OK,
       nullptr, {}},
      {"read as uint64", READ, cfg + "/prep-limits/max-cmds-in-buffer", dl::Variant(), dl::DL_OK, nullptr,
       [](const dl::Variant& v) {
         // The type is part of what is checked. The step before was refused because it sent the
         // same 40 as int32; the node does not convert between integer types.
         ASSERT_EQ(v.getType(), dl::VariantType::UINT64);
         EXPECT_EQ(v.getUint64(), 40u);
       }},
      {"its largest size stored unchanged", WRITE, cfg + "/realtime-inputs/double-array-size",
       scalar(std::uint32_t{0xFFFFFFFFu}), dl::DL_OK, nullptr, {}},
      {"and read back", READ, cfg + "/realtime-inputs/double-array-size", dl::Variant(), dl::DL_OK, nullptr,
       [](const dl::Variant& v) {
         ASSERT_EQ(v.getType(), dl::VariantType::UINT32);
         // The largest uint32 must come back as it was sent, without being cut or taken for a
         // negative number.
         EXPECT_EQ(v.getUint32(), 0xFFFFFFFFu);
       }},
      {"its metadata: the data layer's type, no unit", METADATA, cfg + "/prep-limits/max-cmds-in-buffer",
       dl::Variant(), dl::DL_OK, nullptr,
       [](const dl::Variant& v) {
         const auto* m = flatbuffers::GetRoot<dl::Metadata>(v.getData());
         ASSERT_TRUE(m != nullptr && m->references() != nullptr);
         std::map<std::string, std::string> refs;
         for (const auto* r : *m->references()) refs[r->type()->str()] = r->targetAddress()->str();
         EXPECT_EQ(refs["readType"], "types/datalayer/uint64");
         EXPECT_EQ(refs["writeType"], "types/datalayer/uint64");
         // Both forms are accepted for a value without a unit, an absent string and an empty one.
         EXPECT_TRUE(m->unit() == nullptr || m->unit()->size() == 0);
         EXPECT_EQ(m->nodeClass(), dl::NodeClass_Variable);
       }},
      {"the buffer size of a kinematics that is not there", WRITE, kin + "/K9/cfg/prep-limits/max-cmds-in-buffer",
       scalar(std::uint64_t{40}), dl::DL_INVALID_ADDRESS, "Object not found", {}},
      // The safe-area error reaction: light, which is not the default.
      {"the safe-area error reaction", READ, cfg + "/functions/safe-areas/execution-error-reaction", dl::Variant(),
       dl::DL_OK, nullptr,
       [](const dl::Variant& v) {
         const auto* t = root<fbt::SafeAreasExecErrReactionSettings>(v);
         ASSERT_NE(t, nullptr);
         // Checked apart from the value, since the getter would otherwise return the default
         // unnoticed.
         EXPECT_TRUE(carries(t, fbt::SafeAreasExecErrReactionSettings::VT_ERRREACTION));
         EXPECT_EQ(static_cast<int>(t->errReaction()), 0);
       }},
      // Drive safe limited speed: a written unit is taken, a request names
      // the unit of the answer, the kernel's bound refuses.
      {"the speed in mm/s", WRITE, sls, packed(slsInMm), dl::DL_OK, nullptr, {}},
      {"read back in m/s", READ, sls, packed(slsInM), dl::DL_OK, nullptr,
       [](const dl::Variant& v) {
         const auto* t = root<fbt::KinCfgDriveSLS>(v);
         ASSERT_TRUE(t != nullptr && t->velSLSUnit() != nullptr);
         // 60 mm/s divided by 1000. The unit string in the next line confirms that the answer
         // followed the request and not the unit used for writing.
         EXPECT_DOUBLE_EQ(t->velSLS(), 0.06);
         EXPECT_STREQ(t->velSLSUnit()->c_str(), "m/s");
       }},
      {"a request that is no table", READ, sls, text("m/s"), dl::DL_TYPE_MISMATCH,
       "Invalid configuration request data for safe limited speed of Kinematics K1.", {}},
      {"a speed beyond the kernel's bound", WRITE, sls, packed(slsTooFast), dl::DL_INVALID_VALUE,
       "Can't set value velSLS=", {}},
      {"a speed table without the speed: 0 refused", WRITE, sls, packed(fbt::KinCfgDriveSLST{}),
       dl::DL_INVALID_VALUE, "Can't set value velSLS=0.000000", {}},
      {"the speed kept", READ, sls, packed(slsInM), dl::DL_OK, nullptr,
       [](const dl::Variant& v) {
         const auto* t = root<fbt::KinCfgDriveSLS>(v);
         ASSERT_NE(t, nullptr);
         // Two writes came in between, one with 2e9 m/s and one without a speed, which counts as
         // 0. Both were refused, so the first value still stands.
         EXPECT_DOUBLE_EQ(t->velSLS(), 0.06);
       }},
      // Orientation: three parts without a request, the reserved slot never
      // written nor applied; an empty request selects nothing.
      {"the orientation without a request", READ, cfg + "/geometry/orientation", dl::Variant(), dl::DL_OK, nullptr,
       [](const dl::Variant& v) {
         const auto* t = root<fbt::KinOriCfg>(v);
         ASSERT_NE(t, nullptr);
         // Without a request the answer holds these three parts; which of them a request selects
         // depends on the fields it carries, as the next step shows with none.
         EXPECT_TRUE(t->lim() != nullptr && t->units() != nullptr && t->rotToLinConversion() != nullptr);
         EXPECT_EQ(t->reservedConversion(), nullptr);
       }},
      {"an empty orientation request", READ, cfg + "/geometry/orientation", packed(fbt::KinOriCfgT{}), dl::DL_OK,
       nullptr,
       [](const dl::Variant& v) {
         const auto* t = root<fbt::KinOriCfg>(v);
         ASSERT_NE(t, nullptr);
         // An empty table is a request that names nothing, and not the same as no request. The
         // answer is still a valid table, only without parts.
         EXPECT_TRUE(t->lim() == nullptr && t->units() == nullptr && t->rotToLinConversion() == nullptr);
       }},
      {"only the reserved slot written", WRITE, cfg + "/geometry/orientation",
       [] {
         fbt::KinOriCfgT t;
         t.reservedConversion = std::make_unique<fbt::KinCfgRotToLinConversionT>();
         // A negative factor in the reserved slot. The write answers DL_OK all the same, because
         // nothing in that slot is taken over.
         t.reservedConversion->factor = -5;
         return packed(t);
       }(),
       dl::DL_OK, nullptr, {}},
      {"an orientation written as a text", WRITE, cfg + "/geometry/orientation", text("x"), dl::DL_TYPE_MISMATCH,
       "Invalid kinematics orientation configuration data", {}},
      {"the orientation's metadata", METADATA, cfg + "/geometry/orientation", dl::Variant(), dl::DL_OK, nullptr,
       [](const dl::Variant& v) {
         const auto* m = flatbuffers::GetRoot<dl::Metadata>(v.getData());
         ASSERT_TRUE(m != nullptr && m->description() != nullptr);
         EXPECT_EQ(m->description()->str(), "kinematics configuration of orientation functions");
         EXPECT_EQ(m->nodeClass(), dl::NodeClass_Variable);
       }},
      {"the safe limited speed's metadata", METADATA, sls, dl::Variant(), dl::DL_OK, nullptr,
       [](const dl::Variant& v) {
         const auto* m = flatbuffers::GetRoot<dl::Metadata>(v.getData());
         ASSERT_TRUE(m != nullptr && m->description() != nullptr);
         EXPECT_EQ(m->description()->str(), "configuration of the drive function 'safe limited speed' for kinematics");
       }},
      {"the functions' metadata", METADATA, cfg + "/functions", dl::Variant(), dl::DL_OK, nullptr,
       [](const dl::Variant& v) {
         const auto* m = flatbuffers::GetRoot<dl::Metadata>(v.getData());
         ASSERT_TRUE(m != nullptr && m->description() != nullptr);
         EXPECT_EQ(m->description()->str(), "kinematics functions configuration");
       }},
      // Functions: a request without fields selects neither own part.
      {"an empty functions request", READ, cfg + "/functions", packed(fbt::KinCfgFunctionsT{}), dl::DL_OK, nullptr,
       [](const dl::Variant& v) {
         const auto* t = root<fbt::KinCfgFunctions>(v);
         ASSERT_NE(t, nullptr);
         // Completes the three cases of this node: without a request both parts, with the belt
         // part named only the belts, and with an empty table neither.
         EXPECT_TRUE(t->driveSafeLimitedSpeed() == nullptr && t->beltSync() == nullptr);
       }},
      // Joint-transformation sets: made at the collection, listed, read
      // whole, replaced by a table.
      {"a set", CREATE, mcs, text("S1"), dl::DL_OK, nullptr, {}},
      {"the same set again", CREATE, mcs, text("S1"), dl::DL_INVALID_VALUE, "Set 'S1' already exists", {}},
      // The state of a set: its last validation, a set without a
      // transformation found wanting.
      {"the state of a set", READ, kin + "/K1/state/coord-systems/mcs/S1", dl::Variant(), dl::DL_OK, nullptr,
       [](const dl::Variant& v) {
         const auto* t = root<fbt::StateMCSSet>(v);
         ASSERT_TRUE(t != nullptr && t->diagnoses() != nullptr);
         // S1 was only just created and has no transformation yet, so its validation cannot
         // succeed.
         EXPECT_FALSE(t->valid());
         // Without this check the loop below would pass for an empty list. An invalid set has to
         // give at least one reason.
         ASSERT_GT(t->diagnoses()->size(), 0u);
         for (const auto* d : *t->diagnoses()) {
           // A diagnosis must be usable by a client, with a code other than 0 and a text that is
           // not empty; which codes appear is left open.
           EXPECT_NE(d->mainDiagCode(), 0u);
           ASSERT_NE(d->description(), nullptr);
           EXPECT_GT(d->description()->size(), 0u);
         }
       }},
      {"the state of a set the kinematics does not hold", READ, kin + "/K1/state/coord-systems/mcs/S9",
       dl::Variant(), dl::DL_OK, nullptr,
       [](const dl::Variant& v) {
         const auto* t = root<fbt::StateMCSSet>(v);
         ASSERT_NE(t, nullptr);
         // An unknown set is answered as valid and with DL_OK. The configuration nodes behave
         // differently and refuse S9 with DL_INVALID_ADDRESS, and so does this state node when the
         // kinematics itself is unknown.
         EXPECT_TRUE(t->valid());
       }},
      {"the set states browsed list the sets", BROWSE, kin + "/K1/state/coord-systems/mcs", dl::Variant(),
       dl::DL_OK, nullptr,
       [](const dl::Variant& v) {
         ASSERT_EQ(v.getType(), dl::VariantType::ARRAY_STRING);
         // One name, as S1 is the only set made so far. The read of S9 just before has not added
         // one.
         ASSERT_EQ(v.getCount(), 1u);
         EXPECT_STREQ(v.getStringTable()[0], "S1");
       }},
      {"a set state's metadata", METADATA, kin + "/K1/state/coord-systems/mcs/S1", dl::Variant(), dl::DL_OK,
       nullptr,
       [](const dl::Variant& v) {
         const auto* m = flatbuffers::GetRoot<dl::Metadata>(v.getData());
         ASSERT_TRUE(m != nullptr && m->references() != nullptr);
         EXPECT_EQ(m->nodeClass(), dl::NodeClass_Variable);
         std::map<std::string, std::string> refs;
         for (const auto* r : *m->references()) refs[r->type()->str()] = r->targetAddress()->str();
         // The last segment is the placeholder setname, so the type does not depend on the set
         // being called S1.
         EXPECT_EQ(refs["readType"], "types/motion/kin/state/coord-systems/mcs/setname");
       }},
      {"the set states' collection metadata", METADATA, kin + "/K1/state/coord-systems/mcs", dl::Variant(),
       dl::DL_OK, nullptr,
       [](const dl::Variant& v) {
         const auto* m = flatbuffers::GetRoot<dl::Metadata>(v.getData());
         ASSERT_NE(m, nullptr);
         EXPECT_EQ(m->nodeClass(), dl::NodeClass_Collection);
         std::map<std::string, std::string> refs;
         // This collection may come without references, so a null list is allowed here.
         if (m->references() != nullptr) {
           for (const auto* r : *m->references()) refs[r->type()->str()] = r->targetAddress()->str();
         }
         // The lookup yields an empty string for a missing key, which is the expected case: the
         // collection offers no type to read.
         EXPECT_TRUE(refs["readType"].empty()) << refs["readType"];
       }},
      {"the set states of a kinematics that is not there", READ, kin + "/K9/state/coord-systems/mcs/S1",
       dl::Variant(), dl::DL_INVALID_ADDRESS, "Object with address", {}},

      {"the sets listed", BROWSE, mcs, dl::Variant(), dl::DL_OK, nullptr,
       [](const dl::Variant& v) {
         ASSERT_EQ(v.getCount(), 1u);
         EXPECT_STREQ(v.getStringTable()[0], "S1");
       }},
      {"a group the set holds no values of", METADATA, mcs + "/S1/param/groups/geometry", dl::Variant(),
       dl::DL_INVALID_HANDLE, "Unknown parameter group: geometry", {}},
      {"a set that is not there", METADATA, mcs + "/S9/param", dl::Variant(), dl::DL_INVALID_ADDRESS,
       "Unknown set: S9", {}},
      // A set's parameters as one table.
      {"a set's parameters", READ, mcs + "/S1/param", dl::Variant(), dl::DL_OK, nullptr,
       [](const dl::Variant& v) {
         const auto* t = root<fbt::KinCfgJntTrafoAllParam>(v);
         ASSERT_NE(t, nullptr);
         // The set was created by name alone, so its assignment is empty but still present, while
         // offsets it does not have are left out. A client may rely on the first and must test for
         // the second.
         EXPECT_NE(t->axisAssignment(), nullptr) << "the assignment always, also empty";
         EXPECT_EQ(t->axisOffsets(), nullptr) << "a set without offsets";
       }},
      {"an empty parameters table changes nothing", WRITE, mcs + "/S1/param", packed(noParams), dl::DL_OK, nullptr,
       {}},
      {"parameters that are no table", WRITE, mcs + "/S1/param", text("x"), dl::DL_TYPE_MISMATCH, "Invalid data", {}},
      {"the parameters of a set that is not there", READ, mcs + "/S9/param", dl::Variant(), dl::DL_INVALID_ADDRESS,
       "Unknown set: S9", {}},
      {"all sets with the switches", READ, mcs, dl::Variant(), dl::DL_OK, nullptr,
       [](const dl::Variant& v) {
         const auto* t = root<fbt::KinCfgJntTrafoAllSets>(v);
         ASSERT_TRUE(t != nullptr && t->sets() != nullptr);
         // The second attempt to create S1 was refused and must not have left another entry.
         ASSERT_EQ(t->sets()->size(), 1u);
         EXPECT_STREQ(t->sets()->Get(0)->name()->c_str(), "S1");
         EXPECT_TRUE(carries(t, fbt::KinCfgJntTrafoAllSets::VT_USEAXISTRAFOFALLBACK));
         // The switch is on in a new kinematics. The write of the empty list turns it off, so this
         // value is the one the later check is measured against.
         EXPECT_TRUE(t->useAxisTrafoFallback());
       }},
      {"all sets as a text", WRITE, mcs, text("S1"), dl::DL_TYPE_MISMATCH, "Invalid data", {}},
      {"an empty list of sets", WRITE, mcs, emptySets, dl::DL_OK, nullptr, {}},
      {"leaves no set and the switch off", READ, mcs, dl::Variant(), dl::DL_OK, nullptr,
       [](const dl::Variant& v) {
         const auto* t = root<fbt::KinCfgJntTrafoAllSets>(v);
         ASSERT_NE(t, nullptr);
         // The list was written with length 0 and comes back as an absent field. For a reader, no
         // sets and no list look the same in the answer.
         EXPECT_EQ(t->sets(), nullptr);
         // Comes from the same table that removed the sets, so both parts of that write took
         // effect.
         EXPECT_FALSE(t->useAxisTrafoFallback());
       }},
      {"no list of sets", WRITE, mcs, packed(noSets), dl::DL_OK, nullptr, {}},
      {"a set removed that is not there", REMOVE, mcs + "/S1", dl::Variant(), dl::DL_INVALID_HANDLE, nullptr, {}},
      // Units, validation, real-time data and a belt value by name.
      {"the units of a kinematics in value-type order", READ, cfg + "/units", dl::Variant(), dl::DL_OK, nullptr,
       [](const dl::Variant& v) {
         const auto* t = root<fbt::UnitCfgKin>(v);
         ASSERT_TRUE(t != nullptr && t->objUnits() != nullptr && t->objUnits()->size() > 0);
         // Only an upper limit is checked, since the number of entries depends on the kinematics;
         // the first entry is fixed by the order of the value types.
         EXPECT_LE(t->objUnits()->size(), 9u);
         // This is the full name of the value type. The next step writes "position" alone, which
         // is not known and is answered as an error.
         EXPECT_STREQ(t->objUnits()->Get(0)->valueType()->c_str(), "position+length");
       }},
      {"an unknown value type answered, the next entry applied", WRITE, cfg + "/units", packed(badThenGood),
       dl::DL_INVALID_VALUE, "Unkown unit value type position", {}},
      {"the velocity unit taken", READ, cfg + "/units/velocity", dl::Variant(), dl::DL_OK, nullptr,
       [](const dl::Variant& v) {
         ASSERT_EQ(v.getType(), dl::VariantType::STRING);
         // The write before answered DL_INVALID_VALUE for its first entry, yet the second one was
         // applied. As with the limits, an error does not mean that nothing was changed.
         EXPECT_STREQ(v.getString(), "mm/s");
       }},
      {"the orientation units: at most the first four value types", READ, cfg + "/geometry/orientation/units",
       dl::Variant(), dl::DL_OK, nullptr,
       [](const dl::Variant& v) {
         const auto* t = root<fbt::UnitCfgObj>(v);
         ASSERT_TRUE(t != nullptr && t->units() != nullptr);
         EXPECT_LE(t->units()->size(), 4u);
       }},
      {"a validation answers its table with DL_OK", READ, cfg + "/validation/kin-axs-cfg-unambiguous", dl::Variant(),
       dl::DL_OK, nullptr,
       [cfg](const dl::Variant& v) {
         const auto* t = root<fbt::Capability>(v);
         ASSERT_TRUE(t != nullptr && t->text() != nullptr && t->uri() != nullptr);
         // The answer repeats the address that was asked for. The lambda holds cfg as a copy to
         // put that address together.
         EXPECT_EQ(t->uri()->str(), cfg + "/validation/kin-axs-cfg-unambiguous");
         // Either verdict is accepted, with a count of 1 standing for success. What is checked is
         // that the rest of the table agrees with it: no error list and the success text in one
         // case, both diagnosis codes and at least one error in the other.
         if (t->count() == 1) {
           EXPECT_STREQ(t->text()->c_str(), "Validation successful");
           EXPECT_EQ(t->errors(), nullptr);
         } else {
           EXPECT_STREQ(t->text()->c_str(), "Validation failed");
           EXPECT_EQ(t->mainDiag(), 0x090F0052u);
           EXPECT_EQ(t->detailDiag(), 0x0C560214u);
           EXPECT_TRUE(t->errors() != nullptr && t->errors()->size() > 0);
         }
       }},
      {"the validation of a kinematics that is not there", READ,
       kin + "/K9/cfg/validation/kin-joint-trafo-unambiguous", dl::Variant(), dl::DL_INVALID_ADDRESS,
       "Object with address motion/kin/K9/cfg/validation/kin-joint-trafo-unambiguous does not exist", {}},
      {"the active real-time data", READ, cfg + "/realtime/active-data", dl::Variant(), dl::DL_OK, nullptr,
       [](const dl::Variant& v) { EXPECT_EQ(v.getType(), dl::VariantType::ARRAY_STRING); }},
      {"the dynamic limit factor of a belt not configured", READ, belts + "/B9/dyn-lim-factor", dl::Variant(),
       dl::DL_FAILED, "B9 not found", {}},
      {"written as another type", WRITE, belts + "/B9/dyn-lim-factor", scalar(0.5f), dl::DL_TYPE_MISMATCH,
       "Wrong type of data", {}},
      // Removing.
      {"an axis that is not there", REMOVE, cfg + "/kin-axs/A9", dl::Variant(), dl::DL_INVALID_VALUE, nullptr,
       {}},
      {"the kinematics", REMOVE, kin + "/K1", dl::Variant(), dl::DL_OK, nullptr, {}},
      {"a read of it then", READ, kin + "/K1", dl::Variant(), dl::DL_INVALID_ADDRESS, "Address invalid", {}},
  };
  // Runs the steps in table order. The last ones remove the kinematics and read it once more, so a
  // step that needs K1 has to stand before them.
  for (const Step& s : steps) {
    // Adds the step's name to the messages of failures in this round, also of those inside its
    // check, where the line number alone would not tell which request was sent.
    SCOPED_TRACE(s.what);
    // The client calls use one variant for both directions, request in and answer out. The steps
    // are const, so they work on a copy.
    dl::Variant answer = s.value;
    // Only a start value; the case for the step's operation replaces it.
    dl::DlResult r = dl::DL_FAILED;
    switch (s.op) {
      case CREATE:
        r = client->createSync(s.address, &answer, "");
        break;
      case REMOVE:
        // A removal takes no variant. The answer is emptied so that the lookup below does not read
        // request data as a diagnosis, which is also why the removal steps give no text.
        r = client->removeSync(s.address, "");
        answer = dl::Variant();
        break;
      case READ:
        r = client->readSync(s.address, &answer, "");
        break;
      case WRITE:
        r = client->writeSync(s.address, &answer, "");
        break;
      case BROWSE:
        r = client->browseSync(s.address, &answer, "");
        break;
      case METADATA:
        r = client->metadataSync(s.address, &answer, "");
        break;
    }
    // Read for successful steps as well, so that an unexpected result can be reported together
    // with its reason. Without any lines the message says so.
    const auto lines = testing_support::diagnosisLines(answer);
    // Not fatal: the loop goes on after a wrong result. Since later steps build on earlier ones,
    // one failure can cause others, and the first one reported is the one to look at.
    EXPECT_EQ(r, s.result) << (lines.empty() ? "no diagnosis" : lines[0]);
    if (s.text != nullptr) {
      // The text may stand anywhere in the first line, so an entry can leave out a part that
      // varies: "Can't set value velSLS=" matches whatever number follows. An answer without a
      // diagnosis counts as not found and fails.
      EXPECT_NE(lines.empty() ? std::string::npos : lines[0].find(s.text), std::string::npos)
          << (lines.empty() ? "no diagnosis" : lines[0]);
    }
    // Runs even when the result or the text did not match, so a check cannot take for granted that
    // its answer is a table.
    if (s.check) s.check(answer);
  }
}

}  // namespace
