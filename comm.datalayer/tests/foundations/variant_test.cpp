/*
 * Checks how Variant behaves as callers see it: the type table, values stored inline, owned
 * buffers, views on foreign memory, string tables and the framed form read by deserializeShared.
 * The tests go from static lookups through setters and ownership to frames, and no Variant is
 * shared between them. Buffers are mostly checked through getData, getSize and getCount together,
 * since size counts bytes while count depends on the element width or, for string arrays, on the
 * table of pointers. A view holds only an address, so every foreign buffer here is declared to
 * outlive the reads made through its view.
 */
#include <gtest/gtest.h>

#include <flatbuffers/flatbuffers.h>

#include <cstring>
#include <limits>
#include <set>
#include <string>
#include <vector>

#include "comm/datalayer/variant.h"
#include "metadata_generated.h"

using namespace comm::datalayer;

namespace {

// One expected row of the type table. elementSize is the divisor that turns a buffer's byte size
// into its count, and buffer tells values kept in a separate block from those kept inline.
struct TypeRow {
  int32_t code;
  const char* name;
  size_t elementSize;
  bool buffer;
};

// The codes are plain numbers, so renumbering an enumerator fails here. That matters beyond this
// table, because frames carry the same numbers in their first four bytes.
constexpr TypeRow TYPES[] = {
    {0, "unknown", 1, false},     {1, "bool8", 1, false},       {2, "int8", 1, false},
    {3, "uint8", 1, false},       {4, "int16", 2, false},       {5, "uint16", 2, false},
    {6, "int32", 4, false},       {7, "uint32", 4, false},      {8, "int64", 8, false},
    {9, "uint64", 8, false},      {10, "float", 4, false},      {11, "double", 8, false},
    {12, "string", 1, true},      {13, "arbool8", 1, true},     {14, "arint8", 1, true},
    {15, "aruint8", 1, true},     {16, "arint16", 2, true},     {17, "aruint16", 2, true},
    {18, "arint32", 4, true},     {19, "aruint32", 4, true},    {20, "arint64", 8, true},
    {21, "aruint64", 8, true},    {22, "arfloat", 4, true},     {23, "ardouble", 8, true},
    {24, "arstring", 1, true},    {25, "raw", 1, true},         {26, "flatbuffers", 1, true},
    {27, "timestamp", 8, false},  {28, "artimestamp", 8, true}, {29, "empty", 0, false},
};

// The cast checks no range, so tests can also form codes that have no row in the table, such as
// 30, 42 or -7.
VariantType type(int32_t code) { return static_cast<VariantType>(code); }

}  // namespace

// Names are looked up in both directions, so a row whose name parses to another type fails even if
// the printed name is right.
TEST(VariantTypeTest, EveryCodeHasItsNameElementSizeAndStorage) {
  for (const auto& row : TYPES) {
    SCOPED_TRACE(row.name);
    EXPECT_STREQ(Variant::getTypeName(type(row.code)), row.name);
    EXPECT_EQ(Variant::getTypeByName(row.name), type(row.code));
    EXPECT_EQ(Variant::getElementSize(type(row.code)), row.elementSize);
    EXPECT_EQ(Variant::isBufferType(type(row.code)), row.buffer);
  }
}

// Aliases work one way only: "float32" parses to FLOAT32, but that type prints as "float". Text
// that is parsed and printed again may therefore change, though its type does not.
TEST(VariantTypeTest, AliasesMapToFloatTypesButNamesNeverUseThem) {
  EXPECT_EQ(Variant::getTypeByName("float32"), VariantType::FLOAT32);
  EXPECT_EQ(Variant::getTypeByName("float64"), VariantType::FLOAT64);
  EXPECT_EQ(Variant::getTypeByName("arfloat32"), VariantType::ARRAY_FLOAT32);
  EXPECT_EQ(Variant::getTypeByName("arfloat64"), VariantType::ARRAY_FLOAT64);
  EXPECT_STREQ(Variant::getTypeName(VariantType::FLOAT32), "float");
  EXPECT_STREQ(Variant::getTypeName(VariantType::ARRAY_FLOAT64), "ardouble");
}

// The lookup is exact, so a capital letter or a trailing blank is enough to miss. The two
// directions fail differently: a bad name gives UNKNOWN, while a bad code gives empty text and not
// "unknown".
TEST(VariantTypeTest, UnknownNamesAndCodesGiveUnknownOrEmptyText) {
  for (const char* name : {"", "Float", "INT32", "int32 ", "bool", "array-of-int8", "arfloat16"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(Variant::getTypeByName(name), VariantType::UNKNOWN);
  }
  EXPECT_STREQ(Variant::getTypeName(type(30)), "");
  EXPECT_STREQ(Variant::getTypeName(type(-1)), "");
  // A code outside the table has element size 1, as UNKNOWN has, and not the 0 of EMPTY.
  EXPECT_EQ(Variant::getElementSize(type(30)), 1u);
  EXPECT_EQ(Variant::getElementSize(type(-7)), 1u);
  EXPECT_FALSE(Variant::isBufferType(type(30)));
}

// Inline types count as one value, but UNKNOWN counts as none. Copying must cope with a source
// that has neither a value nor a buffer.
TEST(VariantTest, DefaultIsUnknownWithNothingStored) {
  const Variant sut;
  EXPECT_EQ(sut.getType(), VariantType::UNKNOWN);
  EXPECT_EQ(sut.getSize(), 0u);
  EXPECT_EQ(sut.getCount(), 0u);
  EXPECT_EQ(sut.getValueWord(), 0u);
  EXPECT_FALSE(sut.isNotOwned());
  const Variant copy(sut);
  EXPECT_EQ(copy.getType(), VariantType::UNKNOWN);
  EXPECT_EQ(copy.getCount(), 0u);
}

TEST(VariantTest, ScalarSettersStoreTypeAndZeroUpperBytes) {
  Variant sut;
  // The order matters: -1 first fills all eight bytes with ones. If the one-byte setter left the
  // upper bytes alone, the word would read 0xFFFFFFFFFFFFFFC8 on a little-endian machine instead
  // of 200.
  sut.setValue(int64_t{-1});
  sut.setValue(uint8_t{200});
  EXPECT_EQ(sut.getType(), VariantType::UINT8);
  EXPECT_EQ(sut.getValueWord(), 200u);

  // A negative value is not sign-extended into the word: int8 -1 is stored as 0xFF with zeros
  // above it.
  sut.setValue(int8_t{-1});
  EXPECT_EQ(sut.getType(), VariantType::INT8);
  EXPECT_EQ(sut.getValueWord(), 0xFFu);

  // Pairs a setter call with the type it must leave behind. The lambdas capture nothing, so they
  // convert to plain function pointers.
  struct Case {
    DlResult (*set)(Variant&);
    VariantType type;
  };
  // The C++ type of each literal picks the overload. A timestamp needs a setter of its own name,
  // because a uint64_t passed to setValue already means UINT64.
  const Case cases[] = {
      {[](Variant& v) { return v.setValue(true); }, VariantType::BOOL8},
      {[](Variant& v) { return v.setValue(int16_t{-2}); }, VariantType::INT16},
      {[](Variant& v) { return v.setValue(uint16_t{2}); }, VariantType::UINT16},
      {[](Variant& v) { return v.setValue(int32_t{-3}); }, VariantType::INT32},
      {[](Variant& v) { return v.setValue(uint32_t{3}); }, VariantType::UINT32},
      {[](Variant& v) { return v.setValue(int64_t{-4}); }, VariantType::INT64},
      {[](Variant& v) { return v.setValue(uint64_t{4}); }, VariantType::UINT64},
      {[](Variant& v) { return v.setValue(1.5f); }, VariantType::FLOAT32},
      {[](Variant& v) { return v.setValue(2.5); }, VariantType::FLOAT64},
      {[](Variant& v) { return v.setTimestamp(uint64_t{5}); }, VariantType::TIMESTAMP},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(Variant::getTypeName(c.type));
    EXPECT_EQ(c.set(sut), DL_OK);
    EXPECT_EQ(sut.getType(), c.type);
    // Size counts buffer bytes only, so it is 0 for every inline value although the count is 1.
    EXPECT_EQ(sut.getSize(), 0u);
    EXPECT_EQ(sut.getCount(), 1u);
  }
  sut.setValue(int16_t{-2});
  EXPECT_EQ(sut.getValueWord(), 0xFFFEu);
}

TEST(VariantTest, SetTypeAllocatesZeroedBufferOnlyForBufferTypes) {
  Variant sut;
  // A buffer type with zero bytes is valid: the type is set, but there is no block, so both the
  // data and the text are null.
  EXPECT_EQ(sut.setType(VariantType::STRING, 0), DL_OK);
  EXPECT_EQ(sut.getType(), VariantType::STRING);
  EXPECT_EQ(sut.getData(), nullptr);
  EXPECT_EQ(sut.getString(), nullptr);

  // The second argument is in bytes, not elements: 8 bytes of int32 give a count of 2.
  EXPECT_EQ(sut.setType(VariantType::ARRAY_INT32, 8), DL_OK);
  ASSERT_NE(sut.getData(), nullptr);
  EXPECT_EQ(sut.getCount(), 2u);
  EXPECT_EQ(static_cast<const int32_t*>(sut.getData())[0], 0);
  EXPECT_EQ(static_cast<const int32_t*>(sut.getData())[1], 0);

  // Inline types ignore the size argument, and the value starts at 0 instead of showing bits of
  // what was stored before.
  EXPECT_EQ(sut.setType(VariantType::INT32, 100), DL_OK);
  EXPECT_EQ(sut.getSize(), 0u);
  EXPECT_EQ(sut.getInt32(), 0);

  // A code without a table row is accepted and treated as inline, so the 16 bytes are not
  // allocated and the count is 1.
  EXPECT_EQ(sut.setType(type(42), 16), DL_OK);
  EXPECT_EQ(sut.getSize(), 0u);
  EXPECT_EQ(sut.getCount(), 1u);
}

TEST(VariantTest, AbsurdSizeAnswersOutOfMemoryAndLeavesVariantUsable) {
  Variant sut;
  sut.setValue("keep");
  // A failed allocation does not restore the old value: "keep" is gone, the type is already RAW,
  // and size and data are reset to match. Callers must not expect the previous content after
  // DL_OUT_OF_MEMORY.
  EXPECT_EQ(sut.setType(VariantType::RAW, std::numeric_limits<size_t>::max()), DL_OUT_OF_MEMORY);
  EXPECT_EQ(sut.getType(), VariantType::RAW);
  EXPECT_EQ(sut.getSize(), 0u);
  EXPECT_EQ(sut.getData(), nullptr);
  // This count times eight bytes does not fit in size_t. The refusal has to come before any
  // element is read, because &sut is just a non-null address with far fewer bytes behind it.
  EXPECT_EQ(sut.setArray(VariantType::ARRAY_INT64, &sut, std::numeric_limits<size_t>::max() / 4), DL_OUT_OF_MEMORY);
  EXPECT_EQ(sut.setValue("again"), DL_OK);
  EXPECT_STREQ(sut.getString(), "again");
}

// The terminator is part of the stored size, so "" takes 1 byte and three characters take 4. The
// count stays 1 whatever the length.
TEST(VariantTest, StringsKeepTheirNulAndCountOne) {
  Variant sut;
  EXPECT_EQ(sut.setValue(""), DL_OK);
  EXPECT_EQ(sut.getType(), VariantType::STRING);
  EXPECT_EQ(sut.getSize(), 1u);
  EXPECT_EQ(sut.getCount(), 1u);
  EXPECT_STREQ(sut.getString(), "");

  // The explicit length keeps the inner NUL, which a plain literal would end at. A std::string is
  // stored whole, so text after that NUL survives in the buffer.
  const std::string inner("a\0b", 3);
  EXPECT_EQ(sut.setValue(inner), DL_OK);
  EXPECT_EQ(sut.getSize(), 4u);
  EXPECT_EQ(std::memcmp(sut.getData(), "a\0b\0", 4), 0);

  // The cast selects the const char* overload. Null is refused before the old value is touched, so
  // the four bytes stored above remain.
  EXPECT_EQ(sut.setValue(static_cast<const char*>(nullptr)), DL_INVALID_VALUE);
  EXPECT_EQ(sut.getSize(), 4u);
}

TEST(VariantTest, StringArrayLaysOutStringsWithTable) {
  Variant sut;
  // Each string is followed by its NUL, giving 3 + 1 + 2 = 6 bytes, with the strings starting at
  // offsets 0, 3 and 4.
  ASSERT_EQ(sut.setValue(std::vector<std::string>{"ab", "", "c"}), DL_OK);
  EXPECT_EQ(sut.getType(), VariantType::ARRAY_STRING);
  EXPECT_EQ(sut.getSize(), 6u);
  EXPECT_EQ(sut.getCount(), 3u);
  EXPECT_EQ(std::memcmp(sut.getData(), "ab\0\0c\0", 6), 0);
  // The table points into the Variant's own buffer and holds no copies, so its entries are valid
  // only as long as that buffer is.
  const char* base = static_cast<const char*>(sut.getData());
  ASSERT_NE(sut.getStringTable(), nullptr);
  EXPECT_EQ(sut.getStringTable()[0], base);
  EXPECT_EQ(sut.getStringTable()[1], base + 3);
  EXPECT_EQ(sut.getStringTable()[2], base + 4);

  ASSERT_EQ(sut.setValue(std::vector<std::string>{}), DL_OK);
  EXPECT_EQ(sut.getType(), VariantType::ARRAY_STRING);
  EXPECT_EQ(sut.getSize(), 0u);
  EXPECT_EQ(sut.getCount(), 0u);
  EXPECT_EQ(sut.getStringTable(), nullptr);
}

// The order comes from std::set. Unlike a single string, an array element ends at its first NUL,
// since NUL is what separates elements: "a\0x" shrinks to "a", and the size is 2 + 2 = 4 bytes.
TEST(VariantTest, StringSetIsStoredSortedAndCutAtInnerNul) {
  Variant sut;
  ASSERT_EQ(sut.setValue(std::set<std::string>{"b", std::string("a\0x", 3)}), DL_OK);
  EXPECT_EQ(sut.getSize(), 4u);
  EXPECT_EQ(sut.getCount(), 2u);
  EXPECT_STREQ(sut.getStringTable()[0], "a");
  EXPECT_STREQ(sut.getStringTable()[1], "b");
}

// Bytes written straight into the buffer are not seen by the table until buildStringArray runs, so
// every direct fill has to be followed by that call. Here 'c' has no terminator and is not
// counted.
TEST(VariantTest, BuildStringArrayIgnoresBytesAfterLastNul) {
  Variant sut;
  ASSERT_EQ(sut.setType(VariantType::ARRAY_STRING, 4), DL_OK);
  std::memcpy(sut.getData(), "ab\0c", 4);
  sut.buildStringArray();
  EXPECT_EQ(sut.getCount(), 1u);
  EXPECT_STREQ(sut.getStringTable()[0], "ab");

  // A buffer without any NUL has no strings at all.
  ASSERT_EQ(sut.setType(VariantType::ARRAY_STRING, 3), DL_OK);
  std::memcpy(sut.getData(), "abc", 3);
  sut.buildStringArray();
  EXPECT_EQ(sut.getCount(), 0u);
  EXPECT_EQ(sut.getStringTable(), nullptr);
}

// A string array's count comes from its table and not from size divided by element size. The table
// of the former three strings therefore has to be dropped even when no new buffer is allocated.
TEST(VariantTest, ReusingAStringArrayAsEmptyResetsItsCount) {
  Variant sut;
  sut.setValue(std::vector<std::string>{"a", "b", "c"});
  sut.setType(VariantType::ARRAY_STRING, 0);
  EXPECT_EQ(sut.getCount(), 0u);
}

TEST(VariantTest, TimestampArraysStoreEightBytesEach) {
  Variant sut;
  ASSERT_EQ(sut.setTimestamp(std::vector<uint64_t>{1, 2, 3}), DL_OK);
  EXPECT_EQ(sut.getType(), VariantType::ARRAY_TIMESTAMP);
  EXPECT_EQ(sut.getSize(), 24u);
  EXPECT_EQ(sut.getCount(), 3u);
  EXPECT_EQ(static_cast<const uint64_t*>(sut.getData())[2], 3u);
  ASSERT_EQ(sut.setTimestamp(std::vector<uint64_t>{}), DL_OK);
  EXPECT_EQ(sut.getSize(), 0u);
  EXPECT_EQ(sut.getData(), nullptr);
}

// Division alone cannot give these counts: EMPTY has element size 0 yet counts 1, and UNKNOWN has
// element size 1 yet counts 0. Only buffer types divide, such as 20 / 8 = 2 for doubles.
TEST(VariantTest, CountsFollowTheTypeTable) {
  Variant sut;
  sut.setType(VariantType::EMPTY);
  EXPECT_EQ(sut.getCount(), 1u);
  sut.setType(VariantType::RAW, 5);
  EXPECT_EQ(sut.getCount(), 5u);
  sut.setType(VariantType::ARRAY_FLOAT64, 20);
  EXPECT_EQ(sut.getCount(), 2u);  // a partial element does not count
  sut.setType(VariantType::UNKNOWN);
  EXPECT_EQ(sut.getCount(), 0u);
}

TEST(VariantTest, CopyOfForeignViewIsOwnedAndViewNeverFreesForeignBuffer) {
  std::vector<uint8_t> foreign{1, 2, 3, 4};
  Variant copy;
  {
    // The inner scope destroys the view before the checks. The copy must hold bytes of its own by
    // then, and the vector must still be the one to free its block.
    Variant view;
    ASSERT_EQ(view.setNotOwned(VariantType::FLATBUFFERS, foreign.data(), foreign.size()), DL_OK);
    EXPECT_TRUE(view.isNotOwned());
    EXPECT_EQ(view.getData(), foreign.data());
    copy = view;
  }
  EXPECT_FALSE(copy.isNotOwned());
  EXPECT_NE(copy.getData(), foreign.data());
  EXPECT_EQ(std::memcmp(copy.getData(), foreign.data(), 4), 0);
  EXPECT_EQ(foreign[3], 4);  // the view did not free or change it
}

// The array has exactly five bytes with no added NUL, and the strings start at offsets 0 and 2.
// setNotOwned builds the table itself, so a view needs no call to buildStringArray.
TEST(VariantTest, ViewOfStringArrayBuildsTableOverForeignBytes) {
  const char bytes[] = {'x', '\0', 'y', 'z', '\0'};
  Variant view;
  ASSERT_EQ(view.setNotOwned(VariantType::ARRAY_STRING, bytes, sizeof bytes), DL_OK);
  EXPECT_EQ(view.getCount(), 2u);
  EXPECT_EQ(view.getStringTable()[1], bytes + 2);
  // Copying the table entries as they are would leave them pointing at the foreign bytes, so the
  // copy needs a table built over its own buffer.
  const Variant copy(view);
  EXPECT_EQ(copy.getCount(), 2u);
  EXPECT_STREQ(copy.getStringTable()[1], "yz");
  EXPECT_NE(copy.getStringTable()[1], bytes + 2);
}

// An inline value lives in the Variant itself, so there is nothing to point at and such types are
// refused. A null buffer is accepted only together with size 0.
TEST(VariantTest, ViewRefusesInlineTypesAndNullBuffers) {
  Variant sut;
  int32_t value = 3;
  EXPECT_EQ(sut.setNotOwned(VariantType::INT32, &value, 4), DL_TYPE_MISMATCH);
  EXPECT_EQ(sut.setNotOwned(VariantType::RAW, nullptr, 4), DL_INVALID_VALUE);
  EXPECT_EQ(sut.setNotOwned(VariantType::RAW, nullptr, 0), DL_OK);
  EXPECT_EQ(sut.getData(), nullptr);
}

// A view of zero bytes still reports the address it was given, but getString finds no terminator
// within the size and gives null. The loop variable hides the helper type() inside the loop.
TEST(VariantTest, EmptyViewKeepsTheForeignPointer) {
  char foreign[2] = {'a', 'b'};
  for (const VariantType type : {VariantType::RAW, VariantType::STRING, VariantType::ARRAY_STRING}) {
    Variant sut;
    ASSERT_EQ(sut.setNotOwned(type, foreign, 0), DL_OK);
    EXPECT_EQ(sut.getData(), foreign);
    EXPECT_EQ(sut.getSize(), 0u);
    EXPECT_TRUE(sut.isNotOwned());
    EXPECT_EQ(sut.getString(), nullptr);
    const Variant copy(sut);
    EXPECT_EQ(copy.getSize(), 0u);
    EXPECT_FALSE(copy.isNotOwned());
  }
  EXPECT_EQ(foreign[0], 'a');
}

// Storing into a view must let go of the foreign pointer and not write through it, otherwise
// foreign[0] would become 'o'.
TEST(VariantTest, StoringIntoViewMakesItOwningAgain) {
  std::vector<uint8_t> foreign{9, 9};
  Variant sut;
  sut.setNotOwned(VariantType::RAW, foreign.data(), foreign.size());
  sut.setValue("own");
  EXPECT_FALSE(sut.isNotOwned());
  EXPECT_EQ(foreign[0], 9);
}

TEST(VariantTest, SelfAssignmentKeepsValue) {
  Variant sut;
  sut.setValue(std::vector<std::string>{"one", "two"});
  Variant& same = sut;
  // Source and target are the same object here. Releasing the old buffer before copying would
  // destroy the very strings to be copied.
  sut = same;
  EXPECT_EQ(sut.getCount(), 2u);
  EXPECT_STREQ(sut.getStringTable()[1], "two");
}

TEST(VariantTest, CopiesAreIndependentForEveryBufferType) {
  // Codes 12 to 28 span all buffer types, but 27 is the inline timestamp. It is skipped because it
  // has no buffer to fill.
  for (int32_t code = 12; code <= 28; ++code) {
    if (!Variant::isBufferType(type(code))) {
      continue;
    }
    SCOPED_TRACE(code);
    Variant source;
    source.setType(type(code), 16);
    // Only 15 of the 16 bytes are filled. The last one keeps the zero from setType and ends the
    // text, so the string array holds one string.
    std::memset(source.getData(), 'q', 15);
    source.buildStringArray();
    Variant copy(source);
    EXPECT_EQ(copy, source);
    static_cast<char*>(copy.getData())[0] = 'z';
    EXPECT_EQ(static_cast<const char*>(source.getData())[0], 'q');
    EXPECT_EQ(copy.getCount(), source.getCount());
  }
}

// The moved-from object is reset to UNKNOWN and stays usable, as moving the value back into it
// shows.
TEST(VariantTest, MoveLeavesSourceUnknown) {
  Variant source;
  source.setValue("moved");
  Variant target(std::move(source));
  EXPECT_STREQ(target.getString(), "moved");
  EXPECT_EQ(source.getType(), VariantType::UNKNOWN);  // NOLINT: checked on purpose
  source = std::move(target);
  EXPECT_STREQ(source.getString(), "moved");
}

// int32 5 and uint32 5 have the same bits, so only the type comparison tells them apart.
TEST(VariantTest, EqualityComparesTypeAndBytes) {
  Variant a;
  Variant b;
  a.setValue(int32_t{5});
  b.setValue(uint32_t{5});
  EXPECT_FALSE(a == b);
  b.setValue(int32_t{5});
  EXPECT_TRUE(a == b);
  a.setValue("x");
  b.setValue("y");
  EXPECT_FALSE(a == b);
}

// String arrays are refused because their elements have no fixed width; they are set from a vector
// or a set of strings. Null is accepted only with a count of 0, and three int16 values take 6
// bytes.
TEST(VariantTest, SetArrayRefusesNonArrayTypesAndNullData) {
  Variant sut;
  const int16_t values[] = {1, 2, 3};
  EXPECT_EQ(sut.setArray(VariantType::INT16, values, 3), DL_TYPE_MISMATCH);
  EXPECT_EQ(sut.setArray(VariantType::ARRAY_STRING, values, 3), DL_TYPE_MISMATCH);
  EXPECT_EQ(sut.setArray(VariantType::ARRAY_INT16, nullptr, 3), DL_INVALID_VALUE);
  EXPECT_EQ(sut.setArray(VariantType::ARRAY_INT16, nullptr, 0), DL_OK);
  EXPECT_EQ(sut.getCount(), 0u);
  EXPECT_EQ(sut.setArray(VariantType::ARRAY_INT16, values, 3), DL_OK);
  EXPECT_EQ(sut.getSize(), 6u);
  EXPECT_EQ(sut.getCount(), 3u);
}

TEST(VariantTest, VerifyFlatbuffersChecksTypeBufferAndVerifier) {
  flatbuffers::FlatBufferBuilder builder;
  // FlatBuffers does not allow a string or table to be created while another table is being built,
  // so both are made before MetadataBuilder starts. The two text fields share one string offset.
  const auto ops = comm::datalayer::CreateAllowedOperations(builder);
  const auto text = builder.CreateString("d");
  comm::datalayer::MetadataBuilder metadata(builder);
  metadata.add_operations(ops);
  metadata.add_description(text);
  metadata.add_descriptionUrl(text);
  builder.Finish(metadata.Finish());

  const auto verify = [](flatbuffers::Verifier& v) { return comm::datalayer::VerifyMetadataBuffer(v); };
  Variant sut;
  sut.setType(VariantType::RAW, 4);
  EXPECT_EQ(sut.verifyFlatbuffers(verify), DL_TYPE_MISMATCH);
  // A flatbuffer of zero bytes has the right type but no buffer to verify, and gets the same
  // answer as a wrong type.
  sut.setType(VariantType::FLATBUFFERS, 0);
  EXPECT_EQ(sut.verifyFlatbuffers(verify), DL_TYPE_MISMATCH);

  sut.setFlatbuffers(builder.GetBufferPointer(), builder.GetSize());
  EXPECT_EQ(sut.verifyFlatbuffers(verify), DL_OK);
  // Empty braces make a callable without a target, which must be refused and not called.
  EXPECT_EQ(sut.verifyFlatbuffers({}), DL_INVALID_VALUE);

  // FlatBuffers begins with a little-endian root offset. Here it is 0x7FFFFFFF, far beyond the
  // eight bytes present.
  const std::vector<uint8_t> garbage{0xFF, 0xFF, 0xFF, 0x7F, 1, 2, 3, 4};
  sut.setFlatbuffers(garbage.data(), garbage.size());
  EXPECT_EQ(sut.verifyFlatbuffers(verify), DL_TYPE_MISMATCH);

  // A size the verifier cannot address is refused before the verifier runs
  // (it would abort the process); the bytes behind the view are not read.
  Variant huge;
  ASSERT_EQ(huge.setNotOwned(VariantType::FLATBUFFERS, builder.GetBufferPointer(), FLATBUFFERS_MAX_BUFFER_SIZE),
            DL_OK);
  EXPECT_EQ(huge.verifyFlatbuffers(verify), DL_TYPE_MISMATCH);
}

namespace {

// Builds a frame: four bytes of type code, lowest byte first, then the payload. Code 6 becomes 06
// 00 00 00, and 0xFFFFFFFF reads back as -1 when taken as signed.
std::vector<uint8_t> frame(uint32_t code, std::initializer_list<uint8_t> payload) {
  std::vector<uint8_t> bytes;
  bytes.reserve(4 + payload.size());
  for (int shift = 0; shift < 32; shift += 8) bytes.push_back(static_cast<uint8_t>(code >> shift));
  for (const uint8_t b : payload) bytes.push_back(b);
  return bytes;
}

}  // namespace

TEST(VariantFrameTest, InlineFramesTakeTheirWidthOfTheEightBytes) {
  Variant sut;
  auto bytes = frame(6, {0x2A, 0, 0, 0, 0xEE, 0xEE, 0xEE, 0xEE});  // junk above the int32
  ASSERT_EQ(sut.deserializeShared(bytes.data(), bytes.size()), DL_OK);
  EXPECT_EQ(sut.getType(), VariantType::INT32);
  EXPECT_EQ(sut.getValueWord(), 0x2Au);

  // The payload is little-endian as well, so its first byte, 1, ends up lowest in the word. EMPTY
  // below has width 0 and needs no payload.
  bytes = frame(27, {1, 2, 3, 4, 5, 6, 7, 8});
  ASSERT_EQ(sut.deserializeShared(bytes.data(), bytes.size()), DL_OK);
  EXPECT_EQ(sut.getType(), VariantType::TIMESTAMP);
  EXPECT_EQ(sut.getUint64(), 0x0807060504030201u);

  bytes = frame(29, {});
  ASSERT_EQ(sut.deserializeShared(bytes.data(), bytes.size()), DL_OK);
  EXPECT_EQ(sut.getType(), VariantType::EMPTY);
}

TEST(VariantFrameTest, BufferFramesAreViewedInPlace) {
  Variant sut;
  auto bytes = frame(24, {'a', 0, 'b', 'c', 0});
  ASSERT_EQ(sut.deserializeShared(bytes.data(), bytes.size()), DL_OK);
  EXPECT_TRUE(sut.isNotOwned());
  // The view begins right after the four code bytes, so the frame must stay alive and unchanged
  // while the Variant is read.
  EXPECT_EQ(sut.getData(), bytes.data() + 4);
  EXPECT_EQ(sut.getCount(), 2u);
  EXPECT_STREQ(sut.getStringTable()[1], "bc");

  // This assignment replaces the bytes that sut still views, so sut must not be read again until
  // the next deserializeShared has replaced the view.
  bytes = frame(12, {});
  ASSERT_EQ(sut.deserializeShared(bytes.data(), bytes.size()), DL_OK);
  EXPECT_EQ(sut.getType(), VariantType::STRING);
  EXPECT_EQ(sut.getString(), nullptr);
}

// A frame has to be checked completely before the Variant changes. Unlisted codes give a type
// mismatch; missing bytes give a size mismatch, be it three of eight payload bytes, a cut-off code
// or a null pointer.
TEST(VariantFrameTest, BadFramesLeaveValueUnchanged) {
  Variant sut;
  sut.setValue(int8_t{5});
  const auto tooBig = frame(30, {0, 0, 0, 0, 0, 0, 0, 0});
  const auto negative = frame(0xFFFFFFFFu, {});
  const auto shortInt64 = frame(8, {1, 2, 3});
  const uint8_t three[] = {6, 0, 0};
  EXPECT_EQ(sut.deserializeShared(tooBig.data(), tooBig.size()), DL_TYPE_MISMATCH);
  EXPECT_EQ(sut.deserializeShared(negative.data(), negative.size()), DL_TYPE_MISMATCH);
  EXPECT_EQ(sut.deserializeShared(shortInt64.data(), shortInt64.size()), DL_SIZE_MISMATCH);
  EXPECT_EQ(sut.deserializeShared(three, sizeof three), DL_SIZE_MISMATCH);
  EXPECT_EQ(sut.deserializeShared(nullptr, 12), DL_SIZE_MISMATCH);
  EXPECT_EQ(sut.getType(), VariantType::INT8);
  EXPECT_EQ(sut.getInt8(), 5);
}

// Returning these bytes as text would let a reader run past the end of the frame. Copying does not
// add a terminator, so the size stays 3.
TEST(VariantFrameTest, StringWithoutTerminatorIsNoTextAndItsCopyKeepsTheBytes) {
  const auto bytes = frame(12, {'a', 'b', 'c'});
  Variant view;
  ASSERT_EQ(view.deserializeShared(bytes.data(), bytes.size()), DL_OK);
  EXPECT_EQ(view.getString(), nullptr);
  EXPECT_EQ(view.getStringAsTable(), nullptr);
  // The copy holds the same bytes and is no text either.
  const Variant copy(view);
  EXPECT_EQ(copy.getString(), nullptr);
  ASSERT_EQ(copy.getSize(), 3u);
  EXPECT_EQ(std::memcmp(copy.getData(), "abc", 3), 0);
}
