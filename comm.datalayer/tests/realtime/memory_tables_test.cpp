/*
 * Checks two things that need no running provider: how a type address turns into a variant type,
 * and how the memory and map tables look once serialized. The address test runs one table of pairs
 * through the helper, hits and misses alike, and then counts the hits. The table tests build small
 * buffers, read them back through the generated accessors and run the verifier over them. Between
 * them they fix the schema's defaults, the sorting key of the variables and the required name, so
 * a schema change that alters one of these fails here.
 */
#include <gtest/gtest.h>

#include <string>

#include "memory_generated.h"
#include "memory_map_generated.h"
#include "memory_map_helper.h"

using namespace comm::datalayer;

TEST(MemoryMapHelperTest, EveryTypeAddressAndTheMisses) {
  using VT = VariantType;
  // A miss is an ordinary row whose expected type is UNKNOWN, so one loop covers hits and misses
  // and SCOPED_TRACE names the row that fails.
  struct Case {
    const char* address;
    VariantType type;
  };
  // Several addresses may share a type: bit and bool both give BOOL8, byte and usint both give
  // UINT8. The misses stay close to real addresses and differ by letter case, a blank before or
  // after, a missing name or a missing prefix, so a lookup that trims, folds case or matches
  // prefixes would fail.
  const Case cases[] = {
      {"types/datalayer/bool8", VT::BOOL8},
      {"types/datalayer/int8", VT::INT8},
      {"types/datalayer/uint8", VT::UINT8},
      {"types/datalayer/int16", VT::INT16},
      {"types/datalayer/uint16", VT::UINT16},
      {"types/datalayer/int32", VT::INT32},
      {"types/datalayer/uint32", VT::UINT32},
      {"types/datalayer/int64", VT::INT64},
      {"types/datalayer/uint64", VT::UINT64},
      {"types/datalayer/float32", VT::FLOAT32},
      {"types/datalayer/float64", VT::FLOAT64},
      {"types/datalayer/string", VT::STRING},
      {"types/datalayer/array-of-bool8", VT::ARRAY_BOOL8},
      {"types/datalayer/array-of-int8", VT::ARRAY_INT8},
      {"types/datalayer/array-of-uint8", VT::ARRAY_UINT8},
      {"types/datalayer/array-of-int16", VT::ARRAY_INT16},
      {"types/datalayer/array-of-uint16", VT::ARRAY_UINT16},
      {"types/datalayer/array-of-int32", VT::ARRAY_INT32},
      {"types/datalayer/array-of-uint32", VT::ARRAY_UINT32},
      {"types/datalayer/array-of-int64", VT::ARRAY_INT64},
      {"types/datalayer/array-of-uint64", VT::ARRAY_UINT64},
      {"types/datalayer/array-of-float32", VT::ARRAY_FLOAT32},
      {"types/datalayer/array-of-float64", VT::ARRAY_FLOAT64},
      {"types/datalayer/array-of-string", VT::ARRAY_STRING},
      {"types/datalayer/raw", VT::RAW},
      {"types/datalayer/timestamp", VT::TIMESTAMP},
      {"types/datalayer/array-of-timestamp", VT::ARRAY_TIMESTAMP},
      {"types/datalayer/empty", VT::EMPTY},
      {"types/plc/bit", VT::BOOL8},
      {"types/plc/bool", VT::BOOL8},
      {"types/plc/byte", VT::UINT8},
      {"types/plc/word", VT::UINT16},
      {"types/plc/dword", VT::UINT32},
      {"types/plc/lword", VT::UINT64},
      {"types/plc/sint", VT::INT8},
      {"types/plc/usint", VT::UINT8},
      {"types/plc/int", VT::INT16},
      {"types/plc/uint", VT::UINT16},
      {"types/plc/dint", VT::INT32},
      {"types/plc/udint", VT::UINT32},
      {"types/plc/lint", VT::INT64},
      {"types/plc/ulint", VT::UINT64},
      {"types/plc/real", VT::FLOAT32},
      {"types/plc/lreal", VT::FLOAT64},
      {"types/plc/string", VT::STRING},
      {"types/plc/wstring", VT::RAW},
      {"types/plc/time", VT::RAW},
      {"types/plc/time-of-day", VT::RAW},
      {"types/plc/date", VT::RAW},
      {"types/plc/date-and-time", VT::RAW},
      {"types/plc/ltime", VT::RAW},
      {"types/plc/array-of-byte", VT::ARRAY_UINT8},
      {"types/plc/array-of-word", VT::ARRAY_UINT16},
      {"types/plc/array-of-dword", VT::ARRAY_UINT32},
      {"types/plc/array-of-lword", VT::ARRAY_UINT64},
      {"types/plc/array-of-sint", VT::ARRAY_INT8},
      {"types/plc/array-of-usint", VT::ARRAY_UINT8},
      {"types/plc/array-of-int", VT::ARRAY_INT16},
      {"types/plc/array-of-uint", VT::ARRAY_UINT16},
      {"types/plc/array-of-dint", VT::ARRAY_INT32},
      {"types/plc/array-of-udint", VT::ARRAY_UINT32},
      {"types/plc/array-of-lint", VT::ARRAY_INT64},
      {"types/plc/array-of-ulint", VT::ARRAY_UINT64},
      {"types/plc/array-of-real", VT::ARRAY_FLOAT32},
      {"types/plc/array-of-lreal", VT::ARRAY_FLOAT64},
      // misses
      {"types/datalayer/double", VT::UNKNOWN},
      {"types/datalayer/array-of-double", VT::UNKNOWN},
      {"types/datalayer/unknown", VT::UNKNOWN},
      {"types/datalayer/memory_map", VT::UNKNOWN},
      {"types/plc/array-of-bool", VT::UNKNOWN},
      {"", VT::UNKNOWN},
      {"types/datalayer/Int32", VT::UNKNOWN},
      {"TYPES/PLC/DINT", VT::UNKNOWN},
      {" types/plc/dint", VT::UNKNOWN},
      {"types/plc/dint ", VT::UNKNOWN},
      {"types/plc/", VT::UNKNOWN},
      {"int32", VT::UNKNOWN},
  };
  // Counts the rows that expect a real type, 28 below types/datalayer and 37 below types/plc,
  // which makes 65. A row that gets lost or is switched to UNKNOWN changes the sum, so adding an
  // address means raising the number too.
  size_t hits = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.address);
    EXPECT_EQ(MemoryMapHelper::toVariantType(c.address), c.type);
    if (c.type != VT::UNKNOWN) ++hits;
  }
  EXPECT_EQ(hits, 65U);
  // The explicit length 16 keeps the NUL and the x behind the 14 characters of types/plc/dint. A
  // comparison that stopped at the NUL would take this for the dint address and answer INT32.
  EXPECT_EQ(MemoryMapHelper::toVariantType(std::string("types/plc/dint\0x", 16)), VT::UNKNOWN);
}

TEST(MemoryTablesTest, DefaultsAreLeftOutAndReadBackAsZero) {
  flatbuffers::FlatBufferBuilder builder;
  MemoryT memory;
  // The object is packed untouched. An empty id is not written as a string either, which is why
  // the accessor returns nullptr for it below and not an empty string.
  builder.Finish(Memory::Pack(builder, &memory));
  flatbuffers::Verifier verifier(builder.GetBufferPointer(), builder.GetSize());
  ASSERT_TRUE(VerifyMemoryBuffer(verifier));
  // Twelve bytes are the root offset, a vtable with no field entries and the table's offset to
  // that vtable, 4 bytes each. A single stored field would already exceed that.
  const Memory* table = GetMemory(builder.GetBufferPointer());
  EXPECT_EQ(table->type(), MemoryType_Unknown);
  EXPECT_EQ(table->id(), nullptr);
  EXPECT_EQ(table->sizeBytes(), 0U);
  EXPECT_EQ(table->accessType(), AccessType_Unknown);
  // Nothing but the empty table: every field at its default stays out.
  EXPECT_LE(builder.GetSize(), 12U);

  flatbuffers::FlatBufferBuilder mapBuilder;
  mapBuilder.Finish(CreateMemoryMap(mapBuilder));
  EXPECT_EQ(GetMemoryMap(mapBuilder.GetBufferPointer())->revision(), 0U);
}

TEST(MemoryTablesTest, VariablesSortByteWiseAndAreFoundByName) {
  flatbuffers::FlatBufferBuilder builder;
  std::vector<flatbuffers::Offset<Variable>> variables = {
      CreateVariableDirect(builder, "b", 16, 8, "types/datalayer/uint8"),
      CreateVariableDirect(builder, "ab", 8, 8, "types/datalayer/uint8"),
      CreateVariableDirect(builder, "a", 0, 8, "types/datalayer/uint8"),
  };
  // The variables go in as b, ab, a, and the builder sorts them by their key, the name. A prefix
  // comes before the longer name, so the result is a, ab, b; sorting by length first would give a,
  // b, ab.
  builder.Finish(CreateMemoryMap(builder, builder.CreateVectorOfSortedTables(&variables), 3));
  const MemoryMap* map = GetMemoryMap(builder.GetBufferPointer());
  ASSERT_EQ(map->variables()->size(), 3U);
  EXPECT_EQ(map->variables()->Get(0)->name()->str(), "a");
  EXPECT_EQ(map->variables()->Get(1)->name()->str(), "ab");
  EXPECT_EQ(map->variables()->Get(2)->name()->str(), "b");
  // LookupByKey is a binary search and finds a name reliably only in a sorted vector. The bit
  // offset 8 shows that the entry found is the one created as ab.
  const Variable* found = map->variables()->LookupByKey("ab");
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(found->bitoffset(), 8U);

  // A variable without its required name does not verify.
  flatbuffers::FlatBufferBuilder bad;
  // Written field by field: the generated builder refuses it already.
  const auto start = bad.StartTable();
  bad.AddElement<uint32_t>(Variable::VT_BITSIZE, 8, 0);
  const flatbuffers::Offset<Variable> variable(bad.EndTable(start));
  bad.Finish(CreateMemoryMap(bad, bad.CreateVector(&variable, 1)));
  flatbuffers::Verifier verifier(bad.GetBufferPointer(), bad.GetSize());
  EXPECT_FALSE(VerifyMemoryMapBuffer(verifier));
}
