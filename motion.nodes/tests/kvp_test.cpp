// Key-value maps through FlatBuffers vectors of single items and back.

#include <gtest/gtest.h>

#include "motion/core/debug_trace.h"
#include "motion/core/provider_new/nodes/kvp_cfg_node_helper.h"
#include "trace_recorder.h"

namespace motion::core::kv_pair {
// Map comparisons in the tests only.
inline bool operator==(const ValueTypeDoubleWithUnit& a, const ValueTypeDoubleWithUnit& b) {
  // The values compare exactly, with no tolerance, so a NaN would make an entry differ from its
  // own copy. The operator sits in the type's namespace so that argument-dependent lookup finds it
  // from the comparison of whole maps.
  return a.value == b.value && a.unit == b.unit;
}
}  // namespace motion::core::kv_pair

namespace {

using namespace motion::core::kv_pair;
namespace dl = comm::datalayer;
namespace fb = motion::core::fbtypes;

// Finishes the items in a root table and hands the vector back.
struct Written {
  // Owns the finished buffer. The vector returned by finish() points into it, so a Written has to
  // outlive every use of that pointer.
  flatbuffers::FlatBufferBuilder builder;
  // A zero offset is the FlatBuffers null: with it the root table is built without the field and
  // finish() returns a null pointer.
  flatbuffers::Offset<KvpItemVector> items{0};
  dl::DlResult result{0};
  // Call it once, after the helper has written items, because finishing closes the buffer.
  const KvpItemVector* finish() {
    builder.Finish(fb::CreateKVPCfgItems(builder, items));
    // The accessors used after GetRoot follow offsets without checking them, so the verifier goes
    // first. The nullptr means that no file identifier is expected.
    flatbuffers::Verifier verifier(builder.GetBufferPointer(), builder.GetSize());
    // An EXPECT because the ASSERT macros return without a value and do not compile in a function
    // that returns a pointer.
    EXPECT_TRUE(verifier.VerifyBuffer<fb::KVPCfgItems>(nullptr));
    return flatbuffers::GetRoot<fb::KVPCfgItems>(builder.GetBufferPointer())->items();
  }
};

TEST(KvpCfg, EveryValueTypeRoundTrips) {
  // The entries i0, d0 and b0 hold the schema defaults, which FlatBuffers leaves out of the buffer
  // but which must come back as values. The string s has three bytes with a zero in the middle;
  // taken as a C string it would return as "a".
  const KvpValueMap map = {
      {"i0", std::int64_t{0}},
      {"i", std::int64_t{-42}},
      {"d0", 0.0},
      {"d", 2.5},
      {"b0", false},
      {"b", true},
      {"s", std::string("a\0b", 3)},
      {"il", std::vector<std::int64_t>{}},
      {"il2", std::vector<std::int64_t>{1, -2}},
      {"dl", std::vector<double>{0.5, 1.5}},
      {"bl", std::vector<bool>{true, false, true}},
      {"sl", std::vector<std::string>{"x", ""}},
  };
  Written w;
  ASSERT_EQ(KVPCfgNodeHelper::createFbsFromKVPMap(w.builder, map, w.items), dl::DL_OK);
  const KvpItemVector* items = w.finish();
  ASSERT_NE(items, nullptr);
  ASSERT_EQ(items->size(), map.size());
  // Compares neighbours, 11 pairs for the 12 entries. Starting at 1 keeps the unsigned i - 1 from
  // wrapping, and the strict less-than also rules out equal keys.
  for (flatbuffers::uoffset_t i = 1; i < items->size(); ++i) {
    EXPECT_LT(items->Get(i - 1)->key()->str(), items->Get(i)->key()->str()) << "written in key order";
  }
  KvpValueMap back;
  // The last argument asks for the map to be emptied first, which changes nothing here since back
  // starts empty.
  ASSERT_EQ(KVPCfgNodeHelper::readFbsToKVPMap(items, back, true), dl::DL_OK);
  EXPECT_EQ(back, map);
}

TEST(KvpCfg, StoredBytesAndDefaults) {
  Written w;
  ASSERT_EQ(KVPCfgNodeHelper::createFbsFromKVPMap(
                w.builder, {{"bl", std::vector<bool>{true, false, true}}, {"z", std::int64_t{0}}}, w.items),
            dl::DL_OK);
  const KvpItemVector* items = w.finish();
  // The items follow key order, so "bl" is item 0 and "z" is item 1. The typed accessor returns
  // null when the union holds another type, so the null check also checks the type.
  const auto* bools = items->Get(0)->value_as_KVPCfgValueBoolArray();
  ASSERT_NE(bools, nullptr);
  // Reads the stored vector directly and not through the helper, so a mistake made alike in
  // writing and reading cannot cancel out.
  EXPECT_EQ(std::vector<bool>(bools->value()->begin(), bools->value()->end()), (std::vector<bool>{1, 0, 1}));
  const auto* zero = items->Get(1)->value_as_KVPCfgValueInt64();
  ASSERT_NE(zero, nullptr);
  // Zero equals the schema default, so the builder skips the field. The table itself is still
  // written, and its accessor supplies the 0 on reading.
  EXPECT_FALSE(flatbuffers::IsFieldPresent(zero, fb::KVPCfgValueInt64::VT_VALUE)) << "defaults are not stored";
}

TEST(KvpCfg, Refusals) {
  Written w;
  // 77 is a marker that is compared but not followed. Since finish() is not called on this object,
  // the offset need not lead anywhere.
  w.items = flatbuffers::Offset<KvpItemVector>(77);
  // The key "a" sorts before "u" and can be written, so the refusal comes from the second entry
  // and must still leave the output alone.
  const KvpValueMap withUnit = {{"a", std::int64_t{1}}, {"u", ValueTypeDoubleWithUnit{1.0, motion::core::UNIT_MM}}};
  EXPECT_EQ(KVPCfgNodeHelper::createFbsFromKVPMap(w.builder, withUnit, w.items), dl::DL_UNSUPPORTED);
  EXPECT_EQ(w.items.o, 77u) << "the output keeps its value";
  Written empty;
  // Starts non-zero so that a reset to 0 can be told from an untouched output. An empty map
  // succeeds, gives the null offset and adds no byte to the builder.
  empty.items = flatbuffers::Offset<KvpItemVector>(5);
  EXPECT_EQ(KVPCfgNodeHelper::createFbsFromKVPMap(empty.builder, {}, empty.items), dl::DL_OK);
  EXPECT_EQ(empty.items.o, 0u);
  EXPECT_EQ(empty.builder.GetSize(), 0u);
}

// Items built by hand: duplicates, a reserved union type, a missing value
// table, a missing key.
TEST(KvpCfg, ReadingHandBuiltItems) {
  // FlatBuffers does not allow nested building, so the value table and the key string are complete
  // before the item table starts. The type is a plain number so that a case can claim a type which
  // does not fit its table.
  auto build = [](flatbuffers::FlatBufferBuilder& b, const char* key, std::uint8_t type, bool withTable,
                  std::int64_t v) {
    flatbuffers::Offset<void> member = 0;
    if (withTable) member = fb::CreateKVPCfgValueInt64(b, v).Union();
    // A zero offset leaves the field out, so the reader sees a null key and not an empty one.
    const auto k = key != nullptr ? b.CreateString(key) : flatbuffers::Offset<flatbuffers::String>(0);
    return fb::CreateKVPCfgSingleItem(b, k, static_cast<fb::KVPCfgSingleItemValue>(type), member);
  };
  // The expected map is the whole map after the call, including entries that were there before it.
  struct Case {
    const char* name;
    std::vector<std::tuple<const char*, std::uint8_t, bool, std::int64_t>> items;
    dl::DlResult result;
    KvpValueMap expected;
  };
  // Items are applied one by one and a refusal does not undo earlier ones: with the third key
  // missing, a = 1 and b = 2 stay in the map. For a key that occurs twice the later item wins, so
  // k ends as 2.
  const Case cases[] = {
      {"same key twice", {{"k", 1, true, 1}, {"k", 1, true, 2}}, dl::DL_OK, {{"k", std::int64_t{2}}, {"x", 0.5}}},
      {"merge", {{"y", 1, true, 3}, {"z", 1, true, 4}}, dl::DL_OK,
       {{"x", 0.5}, {"y", std::int64_t{3}}, {"z", std::int64_t{4}}}},
      {"type 5", {{"a", 1, true, 1}, {"r", 5, true, 1}}, dl::DL_UNSUPPORTED, {{"a", std::int64_t{1}}, {"x", 0.5}}},
      {"no table", {{"n", 1, false, 0}}, dl::DL_INVALID_HANDLE, {{"x", 0.5}}},
      {"key missing third", {{"a", 1, true, 1}, {"b", 1, true, 2}, {nullptr, 1, true, 3}}, dl::DL_INVALID_VALUE,
       {{"a", std::int64_t{1}}, {"b", std::int64_t{2}}, {"x", 0.5}}},
  };
  for (const auto& c : cases) {
    flatbuffers::FlatBufferBuilder b;
    std::vector<flatbuffers::Offset<fb::KVPCfgSingleItem>> list;
    for (const auto& [key, type, table, v] : c.items) list.push_back(build(b, key, type, table, v));
    b.Finish(fb::CreateKVPCfgItems(b, b.CreateVector(list)));
    const auto* items = flatbuffers::GetRoot<fb::KVPCfgItems>(b.GetBufferPointer())->items();
    KvpValueMap map = {{"x", 0.5}, {"y", std::string("old")}};
    // The case name decides the starting map. Under "merge" the old string y stays and must be
    // replaced by the integer 3; renaming that case would drop y and lose this check.
    if (std::string(c.name) != "merge") map.erase("y");
    EXPECT_EQ(KVPCfgNodeHelper::readFbsToKVPMap(items, map, false), c.result) << c.name;
    EXPECT_EQ(map, c.expected) << c.name;
  }
  KvpValueMap some = {{"x", 0.5}};
  // A null vector counts as an empty list: the call succeeds and, with the clearing flag set,
  // still removes x.
  EXPECT_EQ(KVPCfgNodeHelper::readFbsToKVPMap(nullptr, some, true), dl::DL_OK);
  EXPECT_TRUE(some.empty());
}

// A list member without its list is an empty list; a string member without
// its string is refused.
TEST(KvpCfg, MembersWithoutTheirField) {
  flatbuffers::FlatBufferBuilder b;
  std::vector<flatbuffers::Offset<fb::KVPCfgSingleItem>> list;
  // The member offset is a finished table by the time the lambda runs, and the key string is
  // created before the item table opens, so nothing is nested.
  auto item = [&b](const char* key, fb::KVPCfgSingleItemValue type, flatbuffers::Offset<void> member) {
    return fb::CreateKVPCfgSingleItem(b, b.CreateString(key), type, member);
  };
  // Finishing the table builder without adding a field gives a value table that is present but
  // whose vector is absent.
  list.push_back(item("i", fb::KVPCfgSingleItemValue_KVPCfgValueInt64Array,
                      fb::KVPCfgValueInt64ArrayBuilder(b).Finish().Union()));
  list.push_back(item("d", fb::KVPCfgSingleItemValue_KVPCfgValueDoubleArray,
                      fb::KVPCfgValueDoubleArrayBuilder(b).Finish().Union()));
  list.push_back(item("b", fb::KVPCfgSingleItemValue_KVPCfgValueBoolArray,
                      fb::KVPCfgValueBoolArrayBuilder(b).Finish().Union()));
  list.push_back(item("s", fb::KVPCfgSingleItemValue_KVPCfgValueStringArray,
                      fb::KVPCfgValueStringArrayBuilder(b).Finish().Union()));
  // The string item stands last, so the four lists before it are already in the map when it is
  // refused.
  list.push_back(item("t", fb::KVPCfgSingleItemValue_KVPCfgValueString, fb::KVPCfgValueStringBuilder(b).Finish().Union()));
  b.Finish(fb::CreateKVPCfgItems(b, b.CreateVector(list)));
  const auto* items = flatbuffers::GetRoot<fb::KVPCfgItems>(b.GetBufferPointer())->items();
  KvpValueMap map;
  EXPECT_EQ(KVPCfgNodeHelper::readFbsToKVPMap(items, map, true), dl::DL_INVALID_HANDLE);
  const KvpValueMap expected = {{"b", std::vector<bool>{}},
                                {"d", std::vector<double>{}},
                                {"i", std::vector<std::int64_t>{}},
                                {"s", std::vector<std::string>{}}};
  EXPECT_EQ(map, expected);
}

// Every refusal names the offending type number in its error trace, written
// under the helper's own file name.
TEST(KvpCfg, RefusalsAreTracedWithTheTypeNumber) {
  // The value table is an integer table whatever type is claimed, so the type number or the
  // missing key is what the reader has to refuse.
  auto item = [](flatbuffers::FlatBufferBuilder& b, const char* key, std::uint8_t type) {
    const auto k = key != nullptr ? b.CreateString(key) : flatbuffers::Offset<flatbuffers::String>(0);
    return fb::CreateKVPCfgSingleItem(b, k, static_cast<fb::KVPCfgSingleItemValue>(type),
                                      fb::CreateKVPCfgValueInt64(b, 1).Union());
  };
  struct Case {
    const char* name;
    // The call is stored and not made here, because it has to run after the recorder is installed
    // in the loop below.
    std::function<dl::DlResult()> run;
    dl::DlResult result;
    std::string trace;
  };
  const Case cases[] = {
      {"double with unit", [] {
         flatbuffers::FlatBufferBuilder b;
         flatbuffers::Offset<KvpItemVector> out;
         return KVPCfgNodeHelper::createFbsFromKVPMap(b, {{"u", ValueTypeDoubleWithUnit{}}}, out);
       }, dl::DL_UNSUPPORTED, "Key-value-pair-FBS: Type 4 unsupported"},
      {"list of doubles with unit", [] {
         flatbuffers::FlatBufferBuilder b;
         flatbuffers::Offset<KvpItemVector> out;
         // The list is empty, so the refusal depends on the type of the value and not on its
         // content.
         return KVPCfgNodeHelper::createFbsFromKVPMap(b, {{"u", std::vector<ValueTypeDoubleWithUnit>{}}}, out);
       }, dl::DL_UNSUPPORTED, "Key-value-pair-FBS: Type 9 unsupported"},
      {"union type 5", [&item] {
         flatbuffers::FlatBufferBuilder b;
         b.Finish(fb::CreateKVPCfgItems(b, b.CreateVector(std::vector{item(b, "r", 5)})));
         KvpValueMap map;
         return KVPCfgNodeHelper::readFbsToKVPMap(
             flatbuffers::GetRoot<fb::KVPCfgItems>(b.GetBufferPointer())->items(), map, true);
       }, dl::DL_UNSUPPORTED, "Key-value-pair-FBS: Type 5 unsupported"},
      {"key missing", [&item] {
         flatbuffers::FlatBufferBuilder b;
         b.Finish(fb::CreateKVPCfgItems(b, b.CreateVector(std::vector{item(b, nullptr, 1)})));
         KvpValueMap map;
         return KVPCfgNodeHelper::readFbsToKVPMap(
             flatbuffers::GetRoot<fb::KVPCfgItems>(b.GetBufferPointer())->items(), map, true);
       }, dl::DL_INVALID_VALUE, "Key-value-pair-FBS: key missing in flatbuffer"},
  };
  for (const auto& c : cases) {
    // A fresh recorder per case, so the line count below covers one call.
    movtest::TraceRecorder trace;
    motion::core::DebugTrace::setTraceEnablingState(common::log::trace::EnablingState(true, true, true));
    motion::core::DebugTrace::setGTrace(&trace);
    const dl::DlResult result = c.run();
    // Switches back before the checks: the recorder is a local object, and the ASSERT below can
    // leave the test while the global trace would still point to it.
    motion::core::DebugTrace::setGTrace(motion::core::DebugTrace::getBufferedTrace());
    EXPECT_EQ(result, c.result) << c.name;
    const auto lines = trace.lines();
    // An ASSERT, since the lines after it index the first entry.
    ASSERT_EQ(lines.size(), 1u) << c.name;
    EXPECT_EQ(lines[0].text, c.trace) << c.name;
    EXPECT_NE(lines[0].file.find("kvp_cfg_node_helper"), std::string::npos) << c.name << ": " << lines[0].file;
  }
}

}  // namespace
