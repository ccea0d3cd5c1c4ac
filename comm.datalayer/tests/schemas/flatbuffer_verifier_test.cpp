/*
 * Checks that FlatBuffers values are verified against their binary schema before they are turned
 * into JSON. Schema text is compiled by compiledSchema, and hand-written or damaged bytes are
 * placed by GuardedBuffer right in front of an unreadable page, so that a read past the end stops
 * the test at once. The bytes then go through FlatbufferJson, and in some tests also through
 * verifyFlatbufferValue or the verify entry of the C interface, with the library's own Verify as a
 * yardstick. Further tests build deep or wide chains of tables to find the exact limits, and try
 * buffers too short to hold a root.
 */
#include "flatbuffer_verifier.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include <flatbuffers/idl.h>
#include <flatbuffers/reflection.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "comm/datalayer/flatbufferjson.h"
#include "comm/datalayer/flatc.h"

using comm::datalayer::DL_INVALID_VALUE;
using comm::datalayer::DL_OK;
using comm::datalayer::DlResult;
using comm::datalayer::FlatbufferJson;
using comm::datalayer::Variant;
using comm::datalayer::VariantType;
using comm::datalayer::verifyFlatbufferValue;

namespace {

// A union field takes two vtable slots: the schema compiler adds member_type in front of member,
// so the type byte is found through slot 4 and the value through slot 6. Type 0 means no member, 1
// is Leaf and 2 is Other, which makes 3 the first number beyond the union.
constexpr const char* kUnionSchema = R"(
namespace test.verify;
table Leaf { v:int; }
table Other { text:string; }
union Member { Leaf, Other }
table Root { member:Member; }
root_type Root;
)";

// Here the two slots lead to two vectors, members_type and members, that belong together by index.
// They must have the same length, or a value would have no type to be read by.
constexpr const char* kUnionVectorSchema = R"(
namespace test.verify;
table Leaf { v:int; }
table Other { text:string; }
union Member { Leaf, Other }
table Root { members:[Member]; }
root_type Root;
)";

// The required name has slot 4 and the scalar n slot 6. An absent n reads as 0, while an absent
// name makes the whole value invalid.
constexpr const char* kNamedSchema = R"(
namespace test.verify;
table Named { name:string (required); n:int; }
root_type Named;
)";

// A struct lies inline in its table, without an offset of its own. Pair takes 8 bytes, which must
// fit into the buffer as a whole.
constexpr const char* kStructSchema = R"(
namespace test.verify;
struct Pair { a:int; b:int; }
table Holder { pair:Pair; }
root_type Holder;
)";

// Node refers to itself through next (slot 4) and items (slot 6), so the schema sets no bound on
// depth or number of tables; the verifier's limits have to.
constexpr const char* kChainSchema = R"(
namespace test.verify;
table Node { next:Node; items:[Node]; }
root_type Node;
)";

// Every kind of field, unions and vectors of unions included.
constexpr const char* kAllKindsSchema = R"(
namespace test.kinds;
enum Color : byte { Red = 0, Green, Blue }
struct Point { x:float; y:double; tag:[ubyte:3]; }
table Leaf { name:string; }
table Other { value:long; }
union Choice { Leaf, Other }
table All {
  b:bool; i8:byte; u8:ubyte; i16:short; u16:ushort; i32:int; u32:uint; i64:long; u64:ulong;
  f32:float; f64:double; text:string (required); color:Color; point:Point; leaf:Leaf;
  numbers:[int]; words:[string]; leaves:[Leaf]; points:[Point]; choice:Choice; choices:[Choice];
}
root_type All;
)";

// Several numbers fit only their own type: 200 is too large for a signed byte, 4000000000 for a
// signed 32-bit and 18000000000000000000 for a signed 64-bit integer, so a mix-up of signed and
// unsigned would show. The floats 1.5 and 0.25 are exact in binary and compare equal after the
// round trip.
constexpr const char* kAllKindsJson = R"({
  "b": true, "i8": -8, "u8": 200, "i16": -1600, "u16": 60000, "i32": -2000000000, "u32": 4000000000,
  "i64": -9000000000000000000, "u64": 18000000000000000000, "f32": 1.5, "f64": 0.25, "text": "héllo",
  "color": "Blue", "point": {"x": 1.0, "y": 2.0, "tag": [1, 2, 3]}, "leaf": {"name": "l"},
  "numbers": [1, -2, 3], "words": ["a", "b"], "leaves": [{"name": "x"}, {"name": "y"}],
  "points": [{"x": 0.5, "y": 4.0, "tag": [9, 8, 7]}], "choice_type": "Other", "choice": {"value": 42},
  "choices_type": ["Leaf", "Other"], "choices": [{"name": "c"}, {"value": -1}]
})";

// Parse keeps its result inside the parser; Serialize then writes it to builder_ as a binary
// schema, so the pointer may be read only after that call. The bytes are copied into the string
// because the builder dies with the parser.
std::string compiledSchema(const char* text) {
  flatbuffers::Parser parser;
  EXPECT_TRUE(parser.Parse(text)) << parser.error_;
  parser.Serialize();
  return std::string(reinterpret_cast<const char*>(parser.builder_.GetBufferPointer()), parser.builder_.GetSize());
}

Variant flatbuffersOf(const void* data, size_t size) {
  Variant v;
  EXPECT_EQ(v.setFlatbuffers(data, size), DL_OK);
  return v;
}

// Places a value at the very end of a readable page followed by one that
// cannot be read: a read past its end faults at once, also inside the
// FlatBuffers library, which the address sanitizer does not instrument.
class GuardedBuffer {
 public:
  // Maps two pages and takes all access from the second. m_base is set only when both steps
  // succeed, so a non-null m_base also means that the guard page is in force.
  GuardedBuffer() : m_page(static_cast<size_t>(::sysconf(_SC_PAGESIZE))) {
    void* base = ::mmap(nullptr, 2 * m_page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (base != MAP_FAILED && ::mprotect(static_cast<uint8_t*>(base) + m_page, m_page, PROT_NONE) == 0) {
      m_base = static_cast<uint8_t*>(base);
    }
  }
  ~GuardedBuffer() {
    if (m_base != nullptr) {
      ::munmap(m_base, 2 * m_page);
    }
  }
  // The destructor unmaps the two pages, so a copy of the object would unmap them a second time.
  GuardedBuffer(const GuardedBuffer&) = delete;
  GuardedBuffer& operator=(const GuardedBuffer&) = delete;

  bool ready() const { return m_base != nullptr; }

  // A view of the placed copy; valid until the next place().
  Variant place(const uint8_t* data, size_t size) {
    Variant view;
    // A value larger than one page is not placed, and the variant comes back unset.
    if (m_base != nullptr && size <= m_page) {
      // The value ends exactly where the guard page begins: with 4096-byte pages, 20 bytes start
      // at 4076. For size 0 the address is the guard page itself, so reading even one byte faults.
      uint8_t* at = m_base + m_page - size;
      if (size != 0) {
        std::memcpy(at, data, size);
      }
      // The variant must point at the placed bytes themselves; a copy elsewhere would have no
      // guard page behind it.
      EXPECT_EQ(view.setNotOwned(VariantType::FLATBUFFERS, at, size), DL_OK);
    }
    return view;
  }

 private:
  size_t m_page;
  uint8_t* m_base = nullptr;
};

// Little-endian bytes of a hand-made value; 'L'/'S'/'B' mark 32, 16 and 8 bits.
std::vector<uint8_t> bytes(std::initializer_list<std::pair<char, uint32_t>> items) {
  std::vector<uint8_t> out;
  for (const auto& [width, value] : items) {
    // A width other than 'L' or 'S' counts as one byte. For example {'L', 12} gives 0C 00 00 00
    // and {'S', 8} gives 08 00.
    const size_t count = width == 'L' ? 4 : width == 'S' ? 2 : 1;
    for (size_t i = 0; i < count; ++i) {
      out.push_back(static_cast<uint8_t>(value >> (8 * i)));
    }
  }
  return out;
}

struct CraftedCase {
  const char* name;
  const char* schema;
  std::vector<uint8_t> data;
  // Expected from both ways in: generateJson must answer DL_OK or DL_INVALID_VALUE accordingly,
  // and the verify function true or false.
  bool valid;
  const char* json;  // expected output of a valid value
};

// Root table at 12 with its vtable at 4 in each; slot 4 is the first field.
std::vector<CraftedCase> craftedCases() {
  // Field positions count from the table at 12. In the first case slot 4 holds 4, so the type byte
  // would be at 12 + 4 = 16, but the buffer has 16 bytes and ends at 15. In the table member case
  // the type byte is at 16 and the offset at 20 holds 12, which leads to the Leaf at 32, whose v
  // is at 36. With type 2 the same 7 at 36 is taken as a string offset and leads to 43, beyond the
  // 40 bytes.
  return {
      // The fuzzing find: the type byte of the union lies just past the end.
      {"union type byte past the end", kUnionSchema,
       bytes({{'L', 12}, {'S', 8}, {'S', 4}, {'S', 4}, {'S', 8}, {'L', 8}}), false, nullptr},
      {"union value offset past the end", kUnionSchema,
       bytes({{'L', 12}, {'S', 8}, {'S', 8}, {'S', 4}, {'S', 8}, {'L', 8}, {'B', 1}, {'B', 0}, {'B', 0}, {'B', 0}}),
       false, nullptr},
      {"union value pointing outside", kUnionSchema,
       bytes({{'L', 12}, {'S', 8}, {'S', 12}, {'S', 4}, {'S', 8}, {'L', 8}, {'B', 1}, {'B', 0}, {'B', 0}, {'B', 0},
              {'L', 0x1000}}),
       false, nullptr},
      {"union value without its type", kUnionSchema,
       bytes({{'L', 12}, {'S', 8}, {'S', 12}, {'S', 0}, {'S', 8}, {'L', 8}, {'L', 0},
              {'L', 12}, {'S', 6}, {'S', 8}, {'S', 4}, {'S', 0}, {'L', 8}, {'L', 7}}),
       false, nullptr},
      // As the JSON parser writes {"member_type": "Leaf"}.
      {"union member without value", kUnionSchema,
       bytes({{'L', 12}, {'S', 8}, {'S', 8}, {'S', 4}, {'S', 0}, {'L', 8}, {'B', 1}, {'B', 0}, {'B', 0}, {'B', 0}}),
       true, R"({"member_type": "Leaf"})"},
      // Root{member: Leaf{v: 7}}; the same bytes with other type bytes below.
      {"union with a table member", kUnionSchema,
       bytes({{'L', 12}, {'S', 8}, {'S', 12}, {'S', 4}, {'S', 8}, {'L', 8}, {'B', 1}, {'B', 0}, {'B', 0}, {'B', 0},
              {'L', 12}, {'S', 6}, {'S', 8}, {'S', 4}, {'S', 0}, {'L', 8}, {'L', 7}}),
       true, R"({"member_type": "Leaf", "member": {"v": 7}})"},
      {"union type beyond the union", kUnionSchema,
       bytes({{'L', 12}, {'S', 8}, {'S', 12}, {'S', 4}, {'S', 8}, {'L', 8}, {'B', 3}, {'B', 0}, {'B', 0}, {'B', 0},
              {'L', 12}, {'S', 6}, {'S', 8}, {'S', 4}, {'S', 0}, {'L', 8}, {'L', 7}}),
       false, nullptr},
      {"union value of the wrong member", kUnionSchema,
       bytes({{'L', 12}, {'S', 8}, {'S', 12}, {'S', 4}, {'S', 8}, {'L', 8}, {'B', 2}, {'B', 0}, {'B', 0}, {'B', 0},
              {'L', 12}, {'S', 6}, {'S', 8}, {'S', 4}, {'S', 0}, {'L', 8}, {'L', 7}}),
       false, nullptr},
      {"union vector without its types", kUnionVectorSchema,
       bytes({{'L', 12}, {'S', 8}, {'S', 8}, {'S', 0}, {'S', 4}, {'L', 8}, {'L', 4}, {'L', 1}, {'L', 4}}), false,
       nullptr},
      {"union vector with fewer types than values", kUnionVectorSchema,
       bytes({{'L', 12}, {'S', 8}, {'S', 12}, {'S', 4}, {'S', 8}, {'L', 8}, {'L', 8}, {'L', 8}, {'L', 0}, {'L', 1},
              {'L', 4}}),
       false, nullptr},
      {"required string missing", kNamedSchema,
       bytes({{'L', 12}, {'S', 8}, {'S', 8}, {'S', 0}, {'S', 4}, {'L', 8}, {'L', 5}}), false, nullptr},
      {"string without terminator", kNamedSchema,
       bytes({{'L', 12}, {'S', 8}, {'S', 8}, {'S', 4}, {'S', 0}, {'L', 8}, {'L', 4}, {'L', 3}, {'B', 'a'}, {'B', 'b'},
              {'B', 'c'}, {'B', 'd'}}),
       false, nullptr},
      {"string with terminator", kNamedSchema,
       bytes({{'L', 12}, {'S', 8}, {'S', 8}, {'S', 4}, {'S', 0}, {'L', 8}, {'L', 4}, {'L', 3}, {'B', 'a'}, {'B', 'b'},
              {'B', 'c'}, {'B', 0}}),
       true, R"({"name": "abc", "n": 0})"},
      {"vtable longer than the buffer", kNamedSchema,
       bytes({{'L', 12}, {'S', 0x40}, {'S', 8}, {'S', 4}, {'S', 0}, {'L', 8}, {'L', 0}}), false, nullptr},
      {"struct past the end", kStructSchema, bytes({{'L', 12}, {'S', 6}, {'S', 12}, {'S', 4}, {'S', 0}, {'L', 8},
                                                    {'L', 1}}),
       false, nullptr},
  };
}

}  // namespace

TEST(SchemasFlatbufferVerifier, CraftedValuesAreCheckedBeforeTheyAreRead) {
  FlatbufferJson sut;
  const comm::datalayer::FlatbuffersCItf cItf = comm::datalayer::getFlatbuffersCItf();
  GuardedBuffer guarded;
  ASSERT_TRUE(guarded.ready());
  for (const CraftedCase& c : craftedCases()) {
    SCOPED_TRACE(c.name);
    const std::string bfbs = compiledSchema(c.schema);
    const Variant type = flatbuffersOf(bfbs.data(), bfbs.size());
    const Variant data = guarded.place(c.data.data(), c.data.size());
    std::string json = "keep";
    const DlResult result = sut.generateJson(data, type, json, 0);
    EXPECT_EQ(result, c.valid ? DL_OK : DL_INVALID_VALUE);
    if (c.valid) {
      // Both sides are parsed before they are compared, so layout and key order do not matter.
      EXPECT_EQ(nlohmann::json::parse(json), nlohmann::json::parse(c.json)) << json;
    }
    const auto* schema = reflection::GetSchema(bfbs.data());
    // The same bytes go straight to the verifier, with 64 as the nesting limit and 1000000 as the
    // table limit. The schema pointer refers into bfbs, which must live until this call is done.
    EXPECT_EQ(cItf.verify(*schema, *schema->root_table(), static_cast<const uint8_t*>(data.getData()), data.getSize(),
                          64, 1000000),
              c.valid);
  }
}

TEST(SchemasFlatbufferVerifier, ValidValuesOfEveryKindPassAsWithTheLibrary) {
  FlatbufferJson sut;
  const std::string bfbs = compiledSchema(kAllKindsSchema);
  const Variant type = flatbuffersOf(bfbs.data(), bfbs.size());
  Variant value;
  std::string error;
  ASSERT_EQ(sut.parseJson(kAllKindsJson, type, &value, &error), DL_OK) << error;
  const auto* schema = reflection::GetSchema(bfbs.data());
  const auto* data = static_cast<const uint8_t*>(value.getData());
  // The library's verdict comes first: if it refused the value, the fault would lie with the input
  // and not with verifyFlatbufferValue.
  EXPECT_TRUE(flatbuffers::Verify(*schema, *schema->root_table(), data, value.getSize()));
  EXPECT_TRUE(verifyFlatbufferValue(*schema, *schema->root_table(), data, value.getSize()));

  std::string json;
  ASSERT_EQ(sut.generateJson(value, type, json, 0), DL_OK);
  EXPECT_EQ(nlohmann::json::parse(json), nlohmann::json::parse(kAllKindsJson)) << json;
}

TEST(SchemasFlatbufferVerifier, DamagedValuesAreRefusedOrConvertWithinTheBuffer) {
  FlatbufferJson sut;
  const std::string bfbs = compiledSchema(kAllKindsSchema);
  const Variant type = flatbuffersOf(bfbs.data(), bfbs.size());
  Variant value;
  ASSERT_EQ(sut.parseJson(kAllKindsJson, type, &value), DL_OK);
  const auto* good = static_cast<const uint8_t*>(value.getData());
  const size_t size = value.getSize();
  GuardedBuffer guarded;
  ASSERT_TRUE(guarded.ready());

  // A cut that takes more than the alignment padding at the end takes a
  // part the root refers to; a smaller one must convert within the rest.
  for (size_t length = 0; length < size; ++length) {
    std::string json;
    const DlResult result = sut.generateJson(guarded.place(good, length), type, json, 0);
    // Of a 200-byte value, lengths 0 to 192 must be refused, while 193 to 199 may go either way.
    // For those the test still shows that nothing behind the cut is read, since the guard page
    // would end the run.
    if (length + 8 <= size) {
      EXPECT_EQ(result, DL_INVALID_VALUE) << length;
    }
  }
  // A damaged byte anywhere: refused, or converted without reading outside
  // the value (the address sanitizer watches the reads).
  size_t accepted = 0;
  for (size_t at = 0; at < size; ++at) {
    // 0x00 clears offsets and sizes, 0x03 is one above the last member of Choice and the last
    // Color, and 0x7F and 0xFF make lengths and offsets large.
    for (const uint8_t replacement : {uint8_t{0x00}, uint8_t{0x03}, uint8_t{0x7F}, uint8_t{0xFF}}) {
      // Each try starts from an intact copy, so exactly one position is damaged at a time.
      std::vector<uint8_t> damaged(good, good + size);
      damaged[at] = replacement;
      std::string json;
      const DlResult result = sut.generateJson(guarded.place(damaged.data(), size), type, json, 0);
      EXPECT_TRUE(result == DL_OK || result == static_cast<uint32_t>(DL_INVALID_VALUE) || result == static_cast<uint32_t>(comm::datalayer::DL_FAILED))
          << at << ": " << result.toString();
      accepted += result == DL_OK ? 1 : 0;
    }
  }
  EXPECT_GT(accepted, 0u);  // scalar bytes may change freely
}

namespace {

// A chain of `depth` nested Node tables; each also holds `fanOut` empty
// Nodes in its vector.
std::vector<uint8_t> chain(size_t depth, size_t fanOut = 0) {
  // Builds from the inside out: level 0 is the innermost Node, and the one made last becomes the
  // root.
  flatbuffers::FlatBufferBuilder builder;
  flatbuffers::Offset<void> child;
  for (size_t level = 0; level < depth; ++level) {
    std::vector<flatbuffers::Offset<void>> items;
    for (size_t i = 0; i < fanOut; ++i) {
      items.emplace_back(builder.EndTable(builder.StartTable()));
    }
    // Items and vector are finished before StartTable, because the builder does not allow another
    // object to be built while a table is open.
    const auto vector = builder.CreateVector(items);
    const auto start = builder.StartTable();
    // The innermost Node has no child yet, so its next stays absent and ends the chain.
    if (level != 0) {
      builder.AddOffset(4, child);
    }
    if (fanOut != 0) {
      builder.AddOffset(6, vector);
    }
    child = flatbuffers::Offset<void>(builder.EndTable(start));
  }
  builder.Finish(child);
  return {builder.GetBufferPointer(), builder.GetBufferPointer() + builder.GetSize()};
}

}  // namespace

TEST(SchemasFlatbufferVerifier, NestingAndTableCountStopAtTheirLimits) {
  const std::string bfbs = compiledSchema(kChainSchema);
  const auto* schema = reflection::GetSchema(bfbs.data());
  const auto& root = *schema->root_table();

  // The nesting limit when none is given is 64 tables, the root included, and it must match that
  // of the library: 64 levels pass and 65 fail in both.
  const std::vector<uint8_t> deepest = chain(64);
  const std::vector<uint8_t> tooDeep = chain(65);
  EXPECT_TRUE(verifyFlatbufferValue(*schema, root, deepest.data(), deepest.size()));
  EXPECT_FALSE(verifyFlatbufferValue(*schema, root, tooDeep.data(), tooDeep.size()));
  EXPECT_TRUE(flatbuffers::Verify(*schema, root, deepest.data(), deepest.size()));
  EXPECT_FALSE(flatbuffers::Verify(*schema, root, tooDeep.data(), tooDeep.size()));

  // 3 levels with 4 items each: 15 tables.
  const std::vector<uint8_t> wide = chain(3, 4);
  // The count is 3 chained Nodes plus 3 * 4 items. A limit of exactly 15 passes and 14 fails, so
  // the limit itself is still allowed.
  EXPECT_TRUE(verifyFlatbufferValue(*schema, root, wide.data(), wide.size(), 64, 15));
  EXPECT_FALSE(verifyFlatbufferValue(*schema, root, wide.data(), wide.size(), 64, 14));
  // Now the table count would do, but a nesting limit of 2 does not: the innermost Node is the
  // third level and its items are the fourth.
  EXPECT_FALSE(verifyFlatbufferValue(*schema, root, wide.data(), wide.size(), 2, 15));
}

TEST(SchemasFlatbufferVerifier, BuffersTooShortOrWithoutRootAreRefused) {
  const std::string bfbs = compiledSchema(kNamedSchema);
  const auto* schema = reflection::GetSchema(bfbs.data());
  const auto& root = *schema->root_table();
  const std::vector<uint8_t> zeroRoot = bytes({{'L', 0}, {'L', 0}, {'L', 0}});
  const std::vector<uint8_t> farRoot = bytes({{'L', 0x100}, {'L', 0}, {'L', 0}});
  EXPECT_FALSE(verifyFlatbufferValue(*schema, root, nullptr, 0));
  // 7 bytes are one short of the smallest layout, a 4-byte root offset plus the 4-byte vtable
  // offset that starts a table.
  EXPECT_FALSE(verifyFlatbufferValue(*schema, root, zeroRoot.data(), 7));
  // A root offset of 0 would make the offset field itself the root table, and 0x100 points to 256
  // in a buffer of 12 bytes.
  EXPECT_FALSE(verifyFlatbufferValue(*schema, root, zeroRoot.data(), zeroRoot.size()));
  EXPECT_FALSE(verifyFlatbufferValue(*schema, root, farRoot.data(), farRoot.size()));
}
