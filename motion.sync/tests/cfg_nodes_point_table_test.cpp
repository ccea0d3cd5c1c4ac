// The point-table nodes through a real data layer: name rules, values in
// millionths, limits, and refusals while a cam law holds a table.

#include <cmath>
#include <limits>
#include <optional>

#include "cfg_nodes_fixture.h"
#include "impl/provider/nodes/cfg/node_cfg_point_table.h"
#include "sysCfgAllPointTables_generated.h"

namespace nodes_test {
namespace {

namespace fb = motion::sync::fbtypes;

// Requests on the node itself use TABLES, with the new name sent as the value. Requests on one
// table go to table(name), so for those the address alone picks the table.
const std::string TABLES = "motion/cfg/functions/sync-motion/point-table/tables";
std::string table(const std::string& name) { return TABLES + "/" + name; }

// Builds the value of a write. Each optional argument decides whether its field is in the buffer
// at all: nullopt leaves the points out, while an empty vector is a present field of length 0. The
// name is filled in although the write goes by address; a payload named "Other" written to T1
// stays in T1.
dl::Variant tableValue(std::optional<std::vector<double>> points, std::optional<std::int8_t> type = std::nullopt,
                       std::optional<std::string> comment = std::nullopt, const std::string& name = "ignored") {
  flatbuffers::FlatBufferBuilder b;
  // FlatBuffers cannot build a string or vector while a table is open, so these come before the
  // table builder. An argument that is not given gets a null offset, which is then never added.
  const auto n = b.CreateString(name);
  const auto p = points ? b.CreateVector(*points) : flatbuffers::Offset<flatbuffers::Vector<double>>();
  const auto c = comment ? b.CreateString(*comment) : flatbuffers::Offset<flatbuffers::String>();
  fb::SysCfgSinglePointTableBuilder t(b);
  t.add_name(n);
  if (points) t.add_points(p);
  if (type) t.add_interpolationType(*type);
  if (comment) t.add_comment(c);
  b.Finish(t.Finish());
  return fbValue(b);
}

// Adds a shortcut that reads a table's points back through the data layer, so that a test can
// compare the stored content after both accepted and refused writes.
class PointTableNodesTest : public CfgNodesTest {
 protected:
  std::vector<double> points(const std::string& name) {
    // The answer is kept in a local because t points into a buffer, and the values are copied out
    // before the function returns.
    const Answer a = read(table(name));
    const auto* t = a.table<fb::SysCfgSinglePointTable>();
    std::vector<double> out;
    // A failed read, an absent points field and an empty vector all come back as an empty result.
    // A test that has to tell them apart must look at the answer itself.
    if (t != nullptr && t->points() != nullptr) out.assign(t->points()->begin(), t->points()->end());
    return out;
  }
};

// The cases share one manager and run in order: the second T1 is refused only because the first
// one was created. The lengths 64 and 65 mark the two sides of the name limit. A leading digit is
// accepted, a leading underscore is not.
TEST_F(PointTableNodesTest, CreateFollowsTheNameRules) {
  struct Case {
    std::string name;
    dl::DlResult result;
  };
  const std::vector<Case> cases = {
      {"T1", dl::DL_OK},
      {std::string(64, 'a'), dl::DL_OK},
      {"9lives", dl::DL_OK},
      {std::string(65, 'a'), dl::DL_INVALID_VALUE},
      {"", dl::DL_INVALID_VALUE},
      {"_T", dl::DL_INVALID_VALUE},
      {"a/b", dl::DL_INVALID_VALUE},
      {"T1", dl::DL_INVALID_VALUE},
  };
  for (const auto& c : cases) {
    const Answer a = create(TABLES, text(c.name));
    EXPECT_EQ(a.result, c.result) << c.name;
    if (c.result != dl::DL_OK) {
      // Among the refused cases only T1 is well formed, so the name is enough to choose between
      // the duplicate text and the naming text. For the empty name the expected text simply ends
      // after the colon and the blank.
      const std::string expected = c.name == "T1" ? "Point table name T1 already exists"
                                                  : "Value does not fit to naming conventions: " + c.name;
      EXPECT_EQ(a.text().substr(0, expected.size()), expected);
    }
  }
  // T9 would be a valid name, but an array of strings is not taken as one, and the listing below
  // shows that no table came from it.
  EXPECT_EQ(create(TABLES, texts({"T9"})).text().substr(0, 18), "Wrong type of data");
  // The broker lists them in name order.
  EXPECT_EQ(browse(TABLES).strings(), (std::vector<std::string>{"9lives", "T1", std::string(64, 'a')}));
  EXPECT_TRUE(camMgr->getDirtyFlag());

  const Answer fresh = read(table("T1"));
  const auto* t = fresh.table<fb::SysCfgSinglePointTable>();
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->name()->str(), "T1");
  // A fresh table has no points field, which differs from a present but empty vector.
  EXPECT_EQ(t->points(), nullptr);
  // The accessor would return the schema default for a missing field, so only CheckField shows
  // that the type is really in the buffer. The cast is needed because generated tables inherit
  // privately from flatbuffers::Table.
  EXPECT_TRUE(reinterpret_cast<const flatbuffers::Table*>(t)->CheckField(
      fb::SysCfgSinglePointTable::VT_INTERPOLATIONTYPE));
  ASSERT_NE(t->comment(), nullptr);
  EXPECT_EQ(t->comment()->str(), "");
}

// T0 to T98 fill the 99 places. T99 is new, yet it gets the same text as a duplicate, so a client
// cannot tell a full manager from a taken name by that text.
TEST_F(PointTableNodesTest, TheHundredthTableIsRefusedAsAnExistingName) {
  for (int i = 0; i < 99; ++i) ASSERT_EQ(create(TABLES, text("T" + std::to_string(i))).result, dl::DL_OK) << i;
  const Answer full = create(TABLES, text("T99"));
  EXPECT_EQ(full.result, dl::DL_INVALID_VALUE);
  const std::string expected = "Point table name T99 already exists";
  EXPECT_EQ(full.text().substr(0, expected.size()), expected);
  EXPECT_EQ(full.mainCode(), 0x090F0053u);
  EXPECT_EQ(browse(TABLES).strings().size(), 99u);
}

TEST_F(PointTableNodesTest, ValuesAreKeptInMillionths) {
  ASSERT_EQ(create(TABLES, text("T1")).result, dl::DL_OK);
  ASSERT_EQ(write(table("T1"), tableValue(std::vector<double>{1.5, -2.25, 1000, -1000, 0.0000004, 0.0000005,
                                                              0.0000025},
                                          2, "cam", "Other"))
                .result,
            dl::DL_OK);
  EXPECT_EQ(points("T1"), (std::vector<double>{1.5, -2.25, 1000, -1000, 0, 0.000001, 0.000003}));
  const Answer a = read(table("T1"));
  EXPECT_EQ(a.table<fb::SysCfgSinglePointTable>()->interpolationType(), 2);
  EXPECT_EQ(a.table<fb::SysCfgSinglePointTable>()->comment()->str(), "cam");
  // The name in the payload neither renamed T1 nor created a second table.
  EXPECT_EQ(read(table("Other")).result, dl::DL_INVALID_ADDRESS);
  // An empty vector is a valid write and clears the points. The types -1 and 2 are accepted here,
  // while 3 is refused in the next test.
  ASSERT_EQ(write(table("T1"), tableValue(std::vector<double>{}, -1)).result, dl::DL_OK);
  EXPECT_TRUE(points("T1").empty());
  EXPECT_EQ(read(table("T1")).table<fb::SysCfgSinglePointTable>()->interpolationType(), -1);
}

// T1 starts with 1, 2, 3, and none of the refused writes may disturb that. One comparison after
// the last of them is enough, because no accepted write comes in between.
TEST_F(PointTableNodesTest, RefusedWritesLeaveTheTable) {
  ASSERT_EQ(create(TABLES, text("T1")).result, dl::DL_OK);
  ASSERT_EQ(write(table("T1"), tableValue(std::vector<double>{1, 2, 3})).result, dl::DL_OK);
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    dl::Variant value;
    dl::DlResult result;
    std::string text;
  };
  // The index in the text counts from 0, so the third value 1000.5 is point 2. The value -1e16 is
  // also below -1000 but gets the text of the numerical limit, which shows that this check comes
  // before the table's own limit.
  const std::vector<Case> cases = {
      {tableValue(std::vector<double>{1, 2, 1000.5}), dl::DL_INVALID_VALUE,
       "Invalid point table point 2: value too high (limit is 1000.0)"},
      {tableValue(std::vector<double>{-1000.5}), dl::DL_INVALID_VALUE,
       "Invalid point table point 0: value too low (limit is -1000.0)"},
      {tableValue(std::vector<double>{-1e16}), dl::DL_INVALID_VALUE,
       "Invalid point table point 0: less than default numerical limit"},
      {tableValue(std::vector<double>{1, nan}), dl::DL_INVALID_VALUE, "Invalid point table point 1: is not a number"},
      {tableValue(std::vector<double>{-inf}), dl::DL_INVALID_VALUE, "Invalid point table point 0: is infinite"},
      {tableValue(std::vector<double>{1}, 3), dl::DL_INVALID_VALUE, "Invalid interpolation type 3"},
      {tableValue(std::vector<double>(1025, 1.0)), dl::DL_INVALID_VALUE,
       "Invalid point table: 1025 points given (limit is 1024)"},
      {text("1,2"), dl::DL_TYPE_MISMATCH, "Invalid point table configuration data"},
      {dl::Variant(), dl::DL_TYPE_MISMATCH, "Invalid point table configuration data"},
  };
  for (const auto& c : cases) {
    const Answer a = write(table("T1"), c.value);
    EXPECT_EQ(a.result, c.result) << c.text;
    EXPECT_EQ(a.text().substr(0, c.text.size()), c.text) << a.text();
    // The main code is the same for a bad value and for a wrong type; the result and the text tell
    // them apart.
    EXPECT_EQ(a.mainCode(), 0x090F0053u) << c.text;
  }
  // A buffer whose vector claims more values than it carries.
  dl::Variant hostile = tableValue(std::vector<double>{1, 2, 3});
  // Works on a copy of the bytes, so that the length can be changed behind the builder's back.
  std::vector<std::uint8_t> bytes(static_cast<const std::uint8_t*>(hostile.getData()),
                                  static_cast<const std::uint8_t*>(hostile.getData()) + hostile.getSize());
  // FlatBuffers stores a vector length as a little-endian 32-bit number, so 3 appears as 03 00 00
  // 00. Setting the two low bytes of the first match to FF makes it 65535, which would need 524280
  // bytes of doubles. Writing the bound as i + 4 <= size avoids an unsigned subtraction that could
  // wrap on a short buffer.
  for (std::size_t i = 0; i + 4 <= bytes.size(); ++i) {
    if (bytes[i] == 3 && bytes[i + 1] == 0 && bytes[i + 2] == 0 && bytes[i + 3] == 0) {
      bytes[i] = 0xFF;
      bytes[i + 1] = 0xFF;
      break;
    }
  }
  dl::Variant broken;
  broken.setFlatbuffers(bytes.data(), bytes.size());
  EXPECT_EQ(write(table("T1"), broken).result, dl::DL_TYPE_MISMATCH);
  EXPECT_EQ(points("T1"), (std::vector<double>{1, 2, 3}));
  EXPECT_EQ(tableValue(std::vector<double>(1024, 1.0)).getSize() > 0, true);
  // The accepted neighbour of the 1025 points refused above: exactly 1024 values pass.
  EXPECT_EQ(write(table("T1"), tableValue(std::vector<double>(1024, 1.0))).result, dl::DL_OK);
}

// Raising the usage counter directly on the manager puts the table in use without setting up a cam
// law. Reading stays possible meanwhile. Once the counter is lowered again, the same write and
// remove succeed, so the counter alone caused the refusals.
TEST_F(PointTableNodesTest, ATableInUseIsNeitherWrittenNorRemoved) {
  ASSERT_EQ(create(TABLES, text("T1")).result, dl::DL_OK);
  ASSERT_EQ(write(table("T1"), tableValue(std::vector<double>{1, 2, 3})).result, dl::DL_OK);
  unsigned index = 0;
  ASSERT_TRUE(camMgr->getCamIndexByName("T1", index));
  ASSERT_TRUE(camMgr->bIncrementUsageCounter(index));
  const Answer w = write(table("T1"), tableValue(std::vector<double>{4}));
  // A table in use gets the same result as a missing one. Only the text and the detail code show
  // that the table exists.
  EXPECT_EQ(w.result, dl::DL_INVALID_ADDRESS);
  EXPECT_EQ(w.text().substr(0, 15), "Point table: T1");
  EXPECT_EQ(w.detailCode(), 0x0C550632u);
  EXPECT_EQ(remove(table("T1")).result, dl::DL_INVALID_ADDRESS);
  EXPECT_EQ(points("T1"), (std::vector<double>{1, 2, 3}));
  ASSERT_TRUE(camMgr->bDecrementUsageCounter(index));
  EXPECT_EQ(write(table("T1"), tableValue(std::vector<double>{4})).result, dl::DL_OK);
  EXPECT_EQ(remove(table("T1")).result, dl::DL_OK);
  EXPECT_EQ(read(table("T1")).result, dl::DL_INVALID_ADDRESS);
}

// A is removed before D is created so that the two orders differ. If D were appended instead of
// reusing the free slot, slot order would be B, C, D and could not be told from name order.
TEST_F(PointTableNodesTest, BrowseFollowsTheSlotsAndMetadata) {
  for (const char* n : {"A", "B", "C"}) ASSERT_EQ(create(TABLES, text(n)).result, dl::DL_OK);
  ASSERT_EQ(remove(table("A")).result, dl::DL_OK);
  ASSERT_EQ(create(TABLES, text("D")).result, dl::DL_OK);
  // The broker lists them in name order; the node itself in slot order (D
  // took A's slot).
  EXPECT_EQ(browse(TABLES).strings(), (std::vector<std::string>{"B", "C", "D"}));
  motion::sync::provider::NodeSysCfgPointTablesAll all(*mgr);
  // Calls the node directly, without the broker, and checks that the callback runs exactly once.
  // The value is taken inside the callback; a null pointer leaves it empty.
  auto browseNode = [&all] {
    Answer a;
    int answers = 0;
    all.onBrowse(TABLES, [&](dl::DlResult r, const dl::Variant* v) {
      ++answers;
      a.result = r;
      if (v != nullptr) a.value = *v;
    });
    EXPECT_EQ(answers, 1);
    return a;
  };
  EXPECT_EQ(browseNode().strings(), (std::vector<std::string>{"D", "B", "C"}));
  // The single-table node lists every table at a table's own address too ...
  motion::sync::provider::NodeSysCfgPointTableSingle single(*mgr);
  Answer itemList;
  single.onBrowse(table("B"), [&itemList](dl::DlResult r, const dl::Variant* v) {
    itemList.result = r;
    if (v != nullptr) itemList.value = *v;
  });
  EXPECT_EQ(itemList.result, dl::DL_OK);
  EXPECT_EQ(itemList.strings(), (std::vector<std::string>{"D", "B", "C"}));
  // ... while a client browsing a table gets the broker's probe answer:
  // what is registered below it, or no such address.
  const Answer item = browse(table("B"));
  EXPECT_EQ(item.result, dl::DL_OK);
  EXPECT_TRUE(item.strings().empty());
  EXPECT_EQ(browse(table("Z")).result, dl::DL_INVALID_ADDRESS);
  EXPECT_EQ(metadata(table("B")).result, dl::DL_OK);
  EXPECT_EQ(metadata(TABLES).result, dl::DL_OK);
  EXPECT_EQ(metadata(table("Z")).result, dl::DL_INVALID_ADDRESS);

  // Taking the manager away affects nodes that are already registered, so they look it up per
  // request. This comes last because the checks above need the tables.
  motion::sync::Frame::getInstance().setCamTableMgr(nullptr);
  const Answer none = read(table("B"));
  EXPECT_EQ(none.result, dl::DL_INVALID_HANDLE);
  EXPECT_EQ(none.text().substr(0, 27), "Point table manager not set");
  const Answer noMgr = browseNode();
  EXPECT_EQ(noMgr.result, dl::DL_INVALID_HANDLE);
  // Browsing names the cam table manager, while a create on the same address names the point table
  // manager.
  EXPECT_EQ(noMgr.text().substr(0, 25), "Cam table manager not set");
  // The metadata of the list and of the wildcard address need no manager; the metadata of a
  // concrete table does, as the refused list below shows.
  EXPECT_EQ(metadata(TABLES).result, dl::DL_OK);
  EXPECT_EQ(metadata(TABLES + "/*").result, dl::DL_OK);
  EXPECT_EQ(remove(table("B")).result, dl::DL_INVALID_HANDLE);
  const std::vector<Answer> refused = {create(TABLES, text("E")), write(table("B"), tableValue(std::vector<double>{1})),
                                       metadata(table("B"))};
  for (const auto& a : refused) {
    EXPECT_EQ(a.result, dl::DL_INVALID_HANDLE);
    EXPECT_EQ(a.text().substr(0, 27), "Point table manager not set");
    EXPECT_EQ(a.mainCode(), 0x090F2040u);
    EXPECT_EQ(a.detailCode(), 0x0C560270u);
  }
}

// The conversion takes every value it is given; the bound of a cam table is
// the write's, checked before the table changes. The read answer is built
// from the manager's full record of the table.
TEST_F(PointTableNodesTest, ConversionsTakeTheFullRecordAndLeaveTheCountToTheWrite) {
  motion::sync::provider::NodeSysCfgPointTableSingle node(*mgr);
  flatbuffers::FlatBufferBuilder b;
  // The vector itself is the root of this buffer, with no table around it, because the conversion
  // takes just the vector.
  const auto values = b.CreateVector(std::vector<double>(1025, 0.5));
  b.Finish(values);
  const auto* vector = flatbuffers::GetRoot<flatbuffers::Vector<double>>(b.GetBufferPointer());
  // The 7 is there to be lost: the result must hold exactly 1025 entries of 500000 (0.5 in
  // millionths), so the output is replaced and not appended to.
  std::vector<std::int32_t> out{7};
  int answers = 0;
  const auto cb = [&answers](dl::DlResult, const dl::Variant*) { ++answers; };
  EXPECT_TRUE(node.getPointsFromFBS(out, vector, cb));
  EXPECT_EQ(out, std::vector<std::int32_t>(1025, 500000));
  // A null vector, as a table without points yields, clears the output and counts as success.
  EXPECT_TRUE(node.getPointsFromFBS(out, nullptr, cb));
  EXPECT_TRUE(out.empty());
  // Neither successful conversion used the callback, so answering the request is left to the
  // caller.
  EXPECT_EQ(answers, 0);

  motion::sync::CamTableCfg cfg;
  cfg.name = "T9";
  // The reverse direction divides by a million: 1500000 is answered as 1.5 and -2250000 as -2.25.
  cfg.userData.points = {1500000, -2250000};
  cfg.userData.interpolationType = 2;
  cfg.userData.text = "c";
  dl::Variant answer;
  EXPECT_EQ(node.createFBSfromCamStruct(answer, cfg), dl::DL_OK);
  const auto* t = flatbuffers::GetRoot<fb::SysCfgSinglePointTable>(answer.getData());
  ASSERT_NE(t->name(), nullptr);
  EXPECT_EQ(t->name()->str(), "T9");
  ASSERT_NE(t->points(), nullptr);
  EXPECT_EQ(std::vector<double>(t->points()->begin(), t->points()->end()), (std::vector<double>{1.5, -2.25}));
  EXPECT_EQ(t->interpolationType(), 2);
  EXPECT_EQ(t->comment()->str(), "c");

  ASSERT_EQ(create(TABLES, text("T1")).result, dl::DL_OK);
  ASSERT_EQ(write(table("T1"), tableValue(std::vector<double>{1, 2})).result, dl::DL_OK);
  // One point too many is refused before the stored points change, so 1 and 2 are still there.
  EXPECT_EQ(write(table("T1"), tableValue(std::vector<double>(1025, 1.0))).result, dl::DL_INVALID_VALUE);
  EXPECT_EQ(points("T1"), (std::vector<double>{1, 2}));
}

}  // namespace
}  // namespace nodes_test
