// Data-layer command tables into parameter containers: every table is
// verified before a field is read; what is absent takes its default or is
// refused, and a container keeps its texts when the request is gone.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "axsCmdCamInData_generated.h"
#include "axsCmdFlexProfileData_generated.h"
#include "axsCmdGearInPosData_generated.h"
#include "axsCmdGearInPosExData_generated.h"
#include "axsCmdSyncGenericGearInPosData_generated.h"
#include "axsCmdSyncGenericGearInVelData_generated.h"
#include "cmd/sync_cmd_params.h"
#include "cmd/sync_cmd_generic.h"
#include "cmd/sync_cmd_profile.h"
#include "comm/datalayer/variant.h"
#include "journal_double.h"

namespace {

using namespace motion::sync;
namespace fb = motion::sync::fbtypes;
using motion::core::cmd::ERR_INVALID_PARAMS;
using motion::core::cmd::STS_OK;
using MarshalResult = motion::core::cmd::CmdResult;
using DlVariant = comm::datalayer::Variant;

// The builder must be finished before this call, as FlatBuffers hands out neither pointer nor size
// before that. gearInPos returns the variant after its own builder is gone, so the tests rely on
// the value holding its own bytes.
comm::datalayer::Variant variantOf(flatbuffers::FlatBufferBuilder& b) {
  comm::datalayer::Variant v;
  v.setFlatbuffers(b.GetBufferPointer(), b.GetSize());
  return v;
}

// Takes ownership of the container that marshalling makes, so no test deletes one by hand.
// buffered starts as true, which lets the cam-in test see that marshalling clears it.
struct Out {
  MarshalResult r = 0;
  std::unique_ptr<motion::core::IContainer> data;
  bool buffered = true;
};
// Adapts the raw reference-to-pointer result of a marshalling function to an owner. On a refusal
// the pointer stays null and data stays empty, so a test checks r before it uses data.
template <typename F>
Out run(F f, const comm::datalayer::Variant* v) {
  Out o;
  motion::core::IContainer* raw = nullptr;
  o.r = f(v, raw, o.buffered);
  o.data.reset(raw);
  return o;
}

// Builds a gear-in request in which each flag leaves one part out. The params table itself is
// always there: with withParams false it is an empty table, whose fields read as their defaults,
// not a missing one.
comm::datalayer::Variant gearInPos(bool withParams, bool withMaster, bool withMode) {
  flatbuffers::FlatBufferBuilder b;
  // FlatBuffers cannot nest objects under construction, so the string comes before any table is
  // started. With withMaster false its bytes still lie in the buffer, but no field points at them.
  const auto name = b.CreateString("Master");
  fb::AxsCmdGearInPosParamsBuilder pb(b);
  if (withParams) {
    pb.add_ratioNum(3);
    pb.add_ratioDen(2);
    pb.add_masterOffset(10.0);
  }
  // The params table is closed before the root table opens, for the same no-nesting rule; only its
  // offset goes into the root.
  const auto params = pb.Finish();
  fb::AxsCmdGearInPosDataBuilder rb(b);
  if (withMaster) rb.add_masterName(name);
  rb.add_params(params);
  if (withMode) rb.add_syncMode(-1);
  rb.add_buffered(true);
  // A builder refuses to finish without the required fields: finish raw.
  b.Finish(flatbuffers::Offset<fb::AxsCmdGearInPosData>(rb.fbb_.EndTable(rb.start_)));
  return variantOf(b);
}

TEST(SyncMarshalling, GearInPositionTableToRecord) {
  const comm::datalayer::Variant v = gearInPos(true, true, true);
  const Out o = run(&SyncCmdGearInPosCmd::marshalling, &v);
  ASSERT_EQ(o.r, STS_OK);
  EXPECT_TRUE(o.buffered);
  // The cast is checked against null before use, because it depends on the container being of
  // exactly the record type the command expects.
  const auto* c = motion::core::containerCast<GearInPosParam>(o.data.get());
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->get().masterName, "Master");
  EXPECT_EQ(c->get().pipelineName, "gear_in_pos");
  EXPECT_EQ(c->get().params.ratioNum, 3);
  EXPECT_EQ(c->get().params.masterOffset, 10.0);
  EXPECT_EQ(c->get().syncMode, -1) << "an enumeration byte -1 arrives as -1, refused later by the checks";
  // The plain command's table has no real-time indices, so the record keeps -1, the value for no
  // index given. The Ex test shows the other side, where 4 is passed through.
  EXPECT_EQ(c->get().dlParams.fineAdjustIdx, -1);
  // Marshalling is given only the variant and knows no axis, so the axis pointer in the record
  // stays null here.
  EXPECT_EQ(c->get().axisObj, nullptr);

  const comm::datalayer::Variant empty = gearInPos(false, true, false);
  // The params table is present but empty: the ratio must come out as 1 to 1, not 0 to 0, which
  // would leave a zero denominator.
  const Out d = run(&SyncCmdGearInPosCmd::marshalling, &empty);
  ASSERT_EQ(d.r, STS_OK);
  const auto* dc = motion::core::containerCast<GearInPosParam>(d.data.get());
  EXPECT_EQ(dc->get().params.ratioNum, 1);
  EXPECT_EQ(dc->get().params.ratioDen, 1);
  EXPECT_EQ(dc->get().syncMode, cmd::SYNC_RELATIVE) << "no mode field: SYNC_RELATIVE";
}

TEST(SyncMarshalling, RefusedTables) {
  flatbuffers::FlatBufferBuilder gen;
  const auto master = gen.CreateString("M");
  fb::AxsCmdSyncGenericGearInPosDataBuilder g(gen);
  g.add_masterName(master);
  // Only the pipeline name is left out here. The table is ended by hand, since the generated
  // Finish checks the required fields and would stop the test before marshalling sees the buffer.
  gen.Finish(flatbuffers::Offset<fb::AxsCmdSyncGenericGearInPosData>(g.fbb_.EndTable(g.start_)));
  const comm::datalayer::Variant noPipeline = variantOf(gen);

  const comm::datalayer::Variant full = gearInPos(true, true, true);
  comm::datalayer::Variant truncated;
  // Half of a good buffer still has the flatbuffer type, so it passes the type test and has to be
  // caught by the verifier.
  truncated.setFlatbuffers(full.getData(), full.getSize() / 2);
  comm::datalayer::Variant text;
  text.setValue(std::string("GearInPos"));
  const comm::datalayer::Variant noMaster = gearInPos(true, false, false);
  comm::datalayer::Variant garbage;
  // These bytes are no FlatBuffers output. The verifier has to refuse them before marshalling
  // follows an offset out of the 16 bytes.
  const std::uint8_t bytes[16] = {0xFF, 0xFF, 0xFF, 0x7F, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
  garbage.setFlatbuffers(bytes, sizeof bytes);
  comm::datalayer::Variant empty;
  // Storing no bytes succeeds and gives a value of flatbuffer type with nothing in it. It
  // therefore counts below as a failed verification, not as a wrong type.
  ASSERT_EQ(empty.setFlatbuffers(nullptr, 0), comm::datalayer::DL_OK);

  // The marshalling functions are static and share one signature, so a plain function pointer lets
  // a single loop drive several commands.
  struct Case {
    const char* what;
    MarshalResult (*fn)(const DlVariant*, motion::core::IContainer*&, bool&);
    const comm::datalayer::Variant* v;
  };
  const Case cases[] = {
      {"null variant", &SyncCmdGearInPosCmd::marshalling, nullptr},
      {"string variant", &SyncCmdGearInPosCmd::marshalling, &text},
      {"truncated buffer", &SyncCmdGearInPosCmd::marshalling, &truncated},
      {"hostile offsets", &SyncCmdGearInPosCmd::marshalling, &garbage},
      {"a flatbuffer value without bytes", &SyncCmdGearInPosCmd::marshalling, &empty},
      {"gear-in without master", &SyncCmdGearInPosCmd::marshalling, &noMaster},
      {"a gear-in table as the Ex table", &SyncCmdGearInPosExCmd::marshalling, &full},
      {"generic without pipeline", &SyncCmdGenericPosCmd::marshalling, &noPipeline},
  };
  // Set up before the loop, because the counts after it cover the messages of all cases together.
  motion::sync::test::JournalDouble journal;
  for (const Case& c : cases) {
    // A marker address that is compared but never dereferenced. Starting from null could not tell
    // an untouched pointer from one set to null. The run helper is not used here, as its
    // unique_ptr would try to delete the marker.
    motion::core::IContainer* sentinel = reinterpret_cast<motion::core::IContainer*>(0x1);
    motion::core::IContainer* out = sentinel;
    bool buffered = true;
    EXPECT_EQ(c.fn(c.v, out, buffered), ERR_INVALID_PARAMS) << c.what;
    EXPECT_EQ(out, sentinel) << c.what << ": the container is left untouched";
  }
  // A missing name is told apart from a broken buffer.
  EXPECT_EQ(journal.count("SyncCmdGearInPos::marshalling - Master name is not present"), 1u);
  EXPECT_EQ(journal.count("SyncCmdGenericPos::marshalling - Master name is not present"), 1u);
  // Three cases get as far as the verifier: the truncated buffer, the hostile offsets and the
  // value without bytes.
  EXPECT_EQ(journal.count("SyncCmdGearInPos::marshalling - Could not verify flatbuffer structure"), 3u);
  // Two cases fail earlier, at the type test: the null variant and the string variant. A null
  // pointer is thus reported with the same text as a wrong type.
  EXPECT_EQ(journal.count("SyncCmdGearInPos::marshalling - Supplied variant is not a flatbuffer type"), 2u);
}

TEST(SyncMarshalling, ExTablesTraceTheirIndices) {
  motion::sync::test::JournalDouble journal;
  flatbuffers::FlatBufferBuilder b;
  const auto m = b.CreateString("M");
  const auto params = fb::CreateAxsCmdGearInPosParams(b);
  fb::AxsCmdGearInPosDlParamsBuilder db(b);
  // Only one index is set, so the trace below must show 4 in its own place among indices that are
  // all -1; a mix-up of two fields would show.
  db.add_fineAdjustIdx(4);
  const auto dl = db.Finish();
  fb::AxsCmdGearInPosExDataBuilder rb(b);
  rb.add_masterName(m);
  rb.add_params(params);
  rb.add_dlParams(dl);
  // The ordinary Finish works here, unlike in the tests that leave a required field out.
  b.Finish(rb.Finish());
  const comm::datalayer::Variant v = variantOf(b);
  Out o = run(&SyncCmdGearInPosExCmd::marshalling, &v);
  ASSERT_EQ(o.r, STS_OK);
  // The comma after M belongs to the searched text, so a longer name that merely begins with M
  // would not match.
  EXPECT_EQ(journal.count("Got GearInPosCmdEx (masterName=M,"), 1u);
  EXPECT_EQ(journal.count("GearInPosCmdEx DLidxs = (soiMasterOffs = (-1, maxV: -1, maxA : -1), fofMasterOffs = "
                          "(-1, Tc: -1), FineAdj = 4, soiSlaveOffs"),
            1u);
}

// Names are checked by the commands, not here: a cam-in without a point
// table and a flex profile without a group marshal with no name, which the
// command's own checks then refuse.
TEST(SyncMarshalling, AbsentTableAndGroupNamesPassAsNone) {
  motion::sync::test::JournalDouble journal;
  flatbuffers::FlatBufferBuilder cam;
  const auto cm = cam.CreateString("M");
  fb::AxsCmdCamInParamsBuilder cp(cam);
  const auto camParams = cp.Finish();
  fb::AxsCmdCamInDataBuilder cr(cam);
  cr.add_masterName(cm);
  cr.add_params(camParams);
  // The params table is present and only the point table name is missing from it; the table is
  // ended by hand as above.
  cam.Finish(flatbuffers::Offset<fb::AxsCmdCamInData>(cr.fbb_.EndTable(cr.start_)));
  const comm::datalayer::Variant noTable = variantOf(cam);
  Out c = run(&SyncCmdCamIn::marshalling, &noTable);
  ASSERT_EQ(c.r, STS_OK);
  const auto* camRec = motion::core::containerCast<CamInParam>(c.data.get());
  ASSERT_NE(camRec, nullptr);
  // Absence reaches the command as a null pointer, not as an empty string, so a reader of this
  // field has to test for null first.
  EXPECT_EQ(camRec->get().params.pointTableName, nullptr);

  flatbuffers::FlatBufferBuilder flex;
  const auto fm = flex.CreateString("M");
  fb::AxsCmdFlexProfileParamsBuilder fp(flex);
  const auto flexParams = fp.Finish();
  fb::AxsCmdFlexProfileDataBuilder fr(flex);
  fr.add_masterName(fm);
  fr.add_params(flexParams);
  flex.Finish(flatbuffers::Offset<fb::AxsCmdFlexProfileData>(fr.fbb_.EndTable(fr.start_)));
  const comm::datalayer::Variant noGroup = variantOf(flex);
  Out f = run(&SyncCmdFlex::marshalling, &noGroup);
  ASSERT_EQ(f.r, STS_OK);
  const auto* flexRec = motion::core::containerCast<FlexProfileParam>(f.data.get());
  ASSERT_NE(flexRec, nullptr);
  EXPECT_EQ(flexRec->get().params.profileGroup, nullptr);
  // Neither missing name leaves the message that a missing master name does, because marshalling
  // accepts both requests.
  EXPECT_EQ(journal.count("is not present"), 0u);
}

// The record does not own the point table name: it points at the text
// inside the request's value, which the caller keeps alive until the
// command is made.
TEST(SyncMarshalling, CamInPointsAtTheNameInTheValueAndIsNeverBuffered) {
  flatbuffers::FlatBufferBuilder b;
  const auto m = b.CreateString("M");
  const auto t = b.CreateString("table_7");
  fb::AxsCmdCamInParamsBuilder pb(b);
  pb.add_pointTableName(t);
  pb.add_gainFactor(2.0);
  const auto p = pb.Finish();
  fb::AxsCmdCamInDataBuilder rb(b);
  rb.add_masterName(m);
  rb.add_params(p);
  b.Finish(flatbuffers::Offset<fb::AxsCmdCamInData>(rb.fbb_.EndTable(rb.start_)));
  // v has to outlive every use of the record below, since the name pointer leads into its bytes.
  const comm::datalayer::Variant v = variantOf(b);
  Out o = run(&SyncCmdCamIn::marshalling, &v);
  ASSERT_EQ(o.r, STS_OK);
  // run starts the flag as true, so false proves that the cam-in marshalling writes it.
  EXPECT_FALSE(o.buffered);
  const auto* c = motion::core::containerCast<CamInParam>(o.data.get());
  ASSERT_NE(c, nullptr);
  const char* name = c->get().params.pointTableName;
  ASSERT_NE(name, nullptr);
  EXPECT_STREQ(name, "table_7");
  const auto* begin = static_cast<const char*>(v.getData());
  // An address test, not a text test: a copy of the name would also read table_7 but would lie
  // outside the range from begin up to, not including, begin plus size.
  EXPECT_TRUE(name >= begin && name < begin + v.getSize()) << "the name lies in the value's buffer";
  EXPECT_EQ(c->get().params.gainFactor, 2.0);
}

// A log reader finds each class's marshalling under the class's own source.
TEST(SyncMarshalling, EachClassTracesFromItsOwnSource) {
  struct Case {
    const char* cls;
    MarshalResult (*fn)(const DlVariant*, motion::core::IContainer*&, bool&);
    const char* file;
  };
  const Case cases[] = {
      {"SyncCmdGeneric", &SyncCmdGenericCmd::marshalling, "sync_cmd_generic"},
      {"SyncCmdGenericVel", &SyncCmdGenericVelCmd::marshalling, "sync_cmd_generic_vel"},
      {"SyncCmdGenericPos", &SyncCmdGenericPosCmd::marshalling, "sync_cmd_generic_pos"},
      {"SyncCmdGearInPos", &SyncCmdGearInPosCmd::marshalling, "sync_cmd_gear_in_pos"},
      {"SyncCmdGearInPosEx", &SyncCmdGearInPosExCmd::marshalling, "sync_cmd_gear_in_pos_ex"},
      {"SyncCmdGearInVel", &SyncCmdGearInVelCmd::marshalling, "sync_cmd_gear_in_vel"},
      {"SyncCmdGearInVelEx", &SyncCmdGearInVelExCmd::marshalling, "sync_cmd_gear_in_vel_ex"},
      {"SyncCmdCamIn", &SyncCmdCamIn::marshalling, "sync_cmd_cam_in"},
      {"SyncCmdCamInEx", &SyncCmdCamInEx::marshalling, "sync_cmd_cam_in_ex"},
      {"SyncCmdFlex", &SyncCmdFlex::marshalling, "sync_cmd_flex"},
      {"SyncCmdFlexEx", &SyncCmdFlexEx::marshalling, "sync_cmd_flex_ex"},
  };
  // One journal serves all eleven classes, so the texts looked up in it have to be unique for each
  // class.
  motion::sync::test::JournalDouble journal;
  for (const Case& c : cases) {
    motion::core::IContainer* out = nullptr;
    bool buffered = true;
    // A null variant is enough: marshalling traces its start, then refuses the variant, which
    // yields both texts without building a table per command.
    ASSERT_EQ(c.fn(nullptr, out, buffered), ERR_INVALID_PARAMS) << c.cls;
    // The blank after the class name, and the colons in the next text, keep SyncCmdGeneric from
    // matching the messages of SyncCmdGenericVel or SyncCmdGenericPos.
    const std::string start = std::string(c.cls) + " marshalling start function";
    const std::string refused = std::string(c.cls) + "::marshalling - Supplied variant is not a flatbuffer type";
    for (const std::string& text : {start, refused}) {
      // CODE_FILE and CODE_FUNC are the journal's source location fields. They must name the
      // class's own source even if several classes share the code that does the marshalling.
      EXPECT_EQ(journal.field(text, "CODE_FILE"), c.file) << text;
      EXPECT_EQ(journal.field(text, "CODE_FUNC"), "marshalling") << text;
    }
  }
}

}  // namespace
