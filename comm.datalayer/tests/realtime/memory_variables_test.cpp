// The variable nodes below <name>/data/: typed reads and writes with their
// conversions and errors, bit variables, folders, metadata precedence and
// the hand-back of subscriptions to the provider's own sampling.

#include "memory_fixture.h"
#include "metadata_generated.h"
#include "sub_properties_generated.h"

namespace comm::datalayer::test {
namespace {

// One variable of a memory map in short form. Offset and size count bits from the start of the
// memory, so a bitoffset of 32 means byte 4.
struct Var {
  std::string name;
  uint32_t bitoffset;
  uint32_t bitsize;
  std::string type;
  const char* lossless = nullptr;  // own metadata with this extension value
};

// Builds the serialized map that setMemoryMap takes. The revision matters to later accesses, since
// a write through a map whose revision differs from the memory's is refused.
Variant mapOf(uint32_t revision, const std::vector<Var>& vars) {
  MemoryMapT map;
  map.revision = revision;
  for (const Var& v : vars) {
    auto variable = std::make_unique<VariableT>();
    variable->name = v.name;
    variable->bitoffset = v.bitoffset;
    variable->bitsize = v.bitsize;
    variable->type = v.type;
    // Only variables with a lossless value carry metadata of their own; for the others the
    // metadata field stays unset and the provider has to make up the answer.
    if (v.lossless != nullptr) {
      variable->metadata = std::make_unique<MetadataT>();
      variable->metadata->description = "own";
      variable->metadata->operations = std::make_unique<AllowedOperationsT>();
      auto extension = std::make_unique<ExtensionT>();
      extension->key = "qos.lossless";
      extension->value = v.lossless;
      variable->metadata->extensions.push_back(std::move(extension));
    }
    map.variables.push_back(std::move(variable));
  }
  // Pack keeps the order of the object's vector, while a FlatBuffers lookup by key is a binary
  // search that needs ascending names. Sorting here lets the tests list variables in a readable
  // order: big is listed after table but has to come before bit.
  std::sort(map.variables.begin(), map.variables.end(),
            [](const auto& a, const auto& b) { return a->name < b->name; });
  flatbuffers::FlatBufferBuilder builder;
  builder.Finish(MemoryMap::Pack(builder, &map));
  Variant value;
  value.setFlatbuffers(builder.GetBufferPointer(), builder.GetSize());
  return value;
}

// Gives each test a 32-byte output memory with a map of revision 1, reached through the client as
// nodes below <name>/data/. The tests set the raw bytes through the data node and compare them
// with what the typed variable nodes read or write.
class MemoryVariablesTest : public MemoryExchangeTest {
 protected:
  void SetUp() override {
    MemoryExchangeTest::SetUp();
    m_name = address("rt");
    ASSERT_EQ(m_factory->createMemorySync(m_owner, m_name, m_provider, 32, MemoryType::Output), DlResult(DL_OK));
    // The variables overlap on purpose. The bit at 13 is bit 5 of byte 1 and lies inside a/x;
    // bytes covers bytes 8 to 15 and big bytes 8 to 23; notype and own share byte 0 with a/x. The
    // variable outside starts at bit 240, byte 30, and needs 4 bytes, so it would end at byte 34
    // of a 32-byte memory.
    ASSERT_EQ(m_owner->setMemoryMap(mapOf(1, {
                                                 {"a/x", 0, 32, "types/datalayer/uint32"},
                                                 {"a/y", 32, 16, "types/datalayer/int16"},
                                                 {"bit", 13, 1, "types/datalayer/bool8"},
                                                 {"bytes", 64, 64, "types/datalayer/array-of-uint8"},
                                                 {"nosize", 128, 0, "types/datalayer/int32"},
                                                 {"outside", 240, 32, "types/datalayer/uint32"},
                                                 {"table", 160, 32, "types/test/table"},
                                                 {"big", 64, 128, "types/datalayer/int64"},
                                                 {"notype", 0, 8, ""},
                                                 {"own", 0, 8, "types/datalayer/uint8", "false"},
                                             })),
              DlResult(DL_OK));
    Variant info;
    // A test body starts only after the info node has answered, so a failing read in a test is not
    // just a node that is still being registered.
    ASSERT_EQ(readWhenRegistered(m_client, m_name + "/info", &info), DlResult(DL_OK));
  }
  void TearDown() override {
    // GoogleTest calls TearDown even after a fatal failure in SetUp, so the owner may still be
    // null here. The memory goes before the base class takes down what it was made with.
    if (m_owner) m_factory->deleteMemorySync(m_owner);
    MemoryExchangeTest::TearDown();
  }
  std::string at(const std::string& variable) { return m_name + "/data/" + variable; }
  std::vector<uint8_t> bytes() {
    Variant data;
    // EXPECT and not ASSERT, because the ASSERT macros return without a value and do not compile
    // in a function that returns one. The same holds for metadata() below.
    EXPECT_EQ(m_client->readSync(m_name + "/data", &data, ""), DlResult(DL_OK));
    const auto* raw = static_cast<const uint8_t*>(data.getData());
    return std::vector<uint8_t>(raw, raw + data.getSize());
  }
  void setBytes(std::vector<uint8_t> all) {
    // The data node is written as a whole: bytes the caller leaves out become 0, so nothing from
    // an earlier write remains.
    all.resize(32, 0);
    Variant data;
    data.setArray(VariantType::ARRAY_UINT8, all.data(), all.size());
    ASSERT_EQ(m_client->writeSync(m_name + "/data", &data, ""), DlResult(DL_OK));
  }
  template <typename T>
  DlResult write(const std::string& variable, T value) {
    Variant v;
    v.setValue(value);
    return m_client->writeSync(at(variable), &v, "");
  }
  MetadataT metadata(const std::string& variable) {
    Variant value;
    MetadataT out;
    EXPECT_EQ(m_client->metadataSync(at(variable), &value, ""), DlResult(DL_OK));
    // An answer that is no flatbuffer leaves the result at its defaults, and the caller's checks
    // then fail on empty fields instead of reading foreign bytes as a table.
    if (value.getType() == VariantType::FLATBUFFERS) flatbuffers::GetRoot<Metadata>(value.getData())->UnPackTo(&out);
    return out;
  }
  // Returns an empty string for a missing key, so a key that is absent cannot pass for "true" or
  // "false".
  static std::string extension(const MetadataT& m, const std::string& key) {
    for (const auto& e : m.extensions) {
      if (e->key == key) return e->value;
    }
    return "";
  }

  std::string m_name;
  std::shared_ptr<IMemoryOwner> m_owner;
};

TEST_F(MemoryVariablesTest, ReadsTypedValuesAndBrowsesFolders) {
  // Values lie in the memory in little-endian order: 78 56 34 12 reads as 0x12345678, and FE FF is
  // 0xFFFE, which is -2 as an int16.
  setBytes({0x78, 0x56, 0x34, 0x12, 0xFE, 0xFF});
  Variant value;
  ASSERT_EQ(m_client->readSync(at("a/x"), &value, ""), DlResult(DL_OK));
  EXPECT_EQ(value.getType(), VariantType::UINT32);
  EXPECT_EQ(value.getUint32(), 0x12345678u);
  ASSERT_EQ(m_client->readSync(at("a/y"), &value, ""), DlResult(DL_OK));
  EXPECT_EQ(value.getInt16(), -2);
  // Bit 13: bit 5 of byte 1 (0x56 = 0101 0110: bit 5 is 0... 0x56 >> 5 = 2).
  ASSERT_EQ(m_client->readSync(at("bit"), &value, ""), DlResult(DL_OK));
  EXPECT_EQ(value.getType(), VariantType::BOOL8);
  EXPECT_FALSE(value.getBool8());
  // A variable of zero bits still reads as its declared type with the value 0, whereas the write
  // table below expects a write to it to be refused.
  ASSERT_EQ(m_client->readSync(at("nosize"), &value, ""), DlResult(DL_OK));
  EXPECT_EQ(value.getInt32(), 0);
  // The type address names no built-in type, so the 32 bits come back as a flatbuffer of 4 bytes.
  // They are all zero here and form no valid table; the read hands them out as they are.
  ASSERT_EQ(m_client->readSync(at("table"), &value, ""), DlResult(DL_OK));
  EXPECT_EQ(value.getType(), VariantType::FLATBUFFERS);
  EXPECT_EQ(value.getSize(), 4u);

  // The folder a exists only as part of the names a/x and a/y. It can be browsed, but reading it
  // gives the same error as a name the map does not have.
  EXPECT_EQ(m_client->readSync(at("a"), &value, ""), DlResult(DL_INVALID_ADDRESS));
  EXPECT_EQ(m_client->readSync(at("missing"), &value, ""), DlResult(DL_INVALID_ADDRESS));
  // A variable whose bytes lie beyond the memory: the buffer refuses the copy.
  EXPECT_EQ(m_client->readSync(at("outside"), &value, ""), DlResult(DL_INVALID_VALUE));
  EXPECT_EQ(m_client->readSync(at("notype"), &value, ""), DlResult(DL_TYPE_MISMATCH));

  ASSERT_EQ(m_client->browseSync(at("a"), &value, ""), DlResult(DL_OK));
  ASSERT_EQ(value.getType(), VariantType::ARRAY_STRING);
  ASSERT_EQ(value.getCount(), 2u);
  // Browsing returns the next part of the name, x and not a/x.
  EXPECT_STREQ(value.getStringTable()[0], "x");
  EXPECT_STREQ(value.getStringTable()[1], "y");
  // With a map in place, browsing an unknown path succeeds with an empty list. Without a map it
  // fails, as the input memory test shows.
  ASSERT_EQ(m_client->browseSync(at("nothing"), &value, ""), DlResult(DL_OK));
  EXPECT_EQ(value.getCount(), 0u);
}

// A value shorter than its variable fills the variable's first bytes and
// leaves the others as they were.
TEST_F(MemoryVariablesTest, ScalarOfMoreThan64BitsReadsAndWritesItsWidth) {
  setBytes(std::vector<uint8_t>(32, 0x01));
  Variant value;
  ASSERT_EQ(m_client->readSync(at("big"), &value, ""), DlResult(DL_OK));
  EXPECT_EQ(value.getType(), VariantType::INT64);
  EXPECT_EQ(value.getInt64(), 0x0101010101010101);
  EXPECT_EQ(write("big", int64_t{5}), DlResult(DL_OK));
  std::vector<uint8_t> expected(32, 0x01);
  // big starts at bit 64, which is byte 8. The int64 5 is one byte 05 and seven zero bytes, so
  // bytes 8 to 15 change, while bytes 16 to 23, the rest of its 128 bits, keep 0x01.
  std::fill(expected.begin() + 8, expected.begin() + 16, 0);
  expected[8] = 5;
  EXPECT_EQ(bytes(), expected);
}

// One write through a variable node: the value in the type the client sends, which may differ from
// the variable's own, and the outcome expected of the conversion.
struct WriteCase {
  const char* name;
  const char* variable;
  Variant value;
  DLR_RESULT expected;
  std::vector<uint8_t> bytes;  // the memory's first 16 bytes afterwards
};

// GoogleTest finds this overload through the type's namespace and prints the row's name; without
// it a failure would show the raw bytes of the struct.
void PrintTo(const WriteCase& c, std::ostream* out) { *out << c.name; }

Variant of(int32_t v) {
  Variant x;
  x.setValue(v);
  return x;
}
Variant of(bool v) {
  Variant x;
  x.setValue(v);
  return x;
}
// The text has to arrive as a std::string. A plain literal would choose the bool overload, since a
// pointer converts to bool by a standard conversion and that ranks above building a string.
Variant of(const std::string& v) {
  Variant x;
  x.setValue(v);
  return x;
}
Variant ofBytes(size_t n) {
  std::vector<uint8_t> b(n, 0xAB);
  Variant x;
  x.setArray(VariantType::ARRAY_UINT8, b.data(), b.size());
  return x;
}

// Any verified table: the conversion reaches no table type.
Variant ofTable() {
  flatbuffers::FlatBufferBuilder builder;
  builder.Finish(CreateMemory(builder, MemoryType::Shared));
  Variant x;
  x.setFlatbuffers(builder.GetBufferPointer(), builder.GetSize());
  return x;
}

// Adds the parameter through WithParamInterface because the fixture already has a test base class;
// TestWithParam would bring in a second one.
class VariableWriteTest : public MemoryVariablesTest, public ::testing::WithParamInterface<WriteCase> {};

TEST_P(VariableWriteTest, WritesConvertedValuesOrChangesNothing) {
  const WriteCase& c = GetParam();
  // Starts from zeros, so an expected image of zeros means that a refused write left these bytes
  // alone.
  setBytes({});
  Variant value = c.value;
  EXPECT_EQ(m_client->writeSync(at(c.variable), &value, ""), DlResult(c.expected));
  std::vector<uint8_t> first = bytes();
  // The first 16 bytes hold a/x, a/y, bit and bytes. The variables nosize, table and outside start
  // at byte 16 or later, so for their rows it is the result code that tells the cases apart.
  first.resize(16);
  EXPECT_EQ(first, c.bytes);
}

const std::vector<uint8_t> kZero(16, 0);
// Builds an expected image from pairs of byte index and value; bytes not named stay 0.
std::vector<uint8_t> with(std::initializer_list<std::pair<size_t, uint8_t>> set) {
  std::vector<uint8_t> b(16, 0);
  for (const auto& [i, v] : set) b[i] = v;
  return b;
}

// Setting the bit at 13 changes byte 1 to 1 << 5, which is 0x20, and the int32 7 also sets just
// that one bit. 40000 is refused for an int16, whose largest value is 32767. The array variable
// has 64 bits: 8 bytes fill it, 3 bytes fill its start, and 9 bytes are a size mismatch. For
// outside the int32 1 converts well to uint32, so the refusal comes from the range and not from
// the type.
INSTANTIATE_TEST_SUITE_P(
    Table, VariableWriteTest,
    ::testing::Values(
        WriteCase{"Uint32FromInt32", "a/x", of(int32_t{7}), DL_OK, with({{0, 7}})},
        WriteCase{"BitTrueSetsOnlyBit5OfByte1", "bit", of(true), DL_OK, with({{1, 0x20}})},
        WriteCase{"BitFromInt32", "bit", of(int32_t{7}), DL_OK, with({{1, 0x20}})},
        WriteCase{"Int16OutOfRange", "a/y", of(int32_t{40000}), DL_TYPE_MISMATCH, kZero},
        WriteCase{"Int16FromText", "a/y", of(std::string("x")), DL_TYPE_MISMATCH, kZero},
        WriteCase{"EightBytes", "bytes", ofBytes(8), DL_OK,
                  with({{8, 0xAB}, {9, 0xAB}, {10, 0xAB}, {11, 0xAB}, {12, 0xAB}, {13, 0xAB}, {14, 0xAB}, {15, 0xAB}})},
        WriteCase{"ThreeBytes", "bytes", ofBytes(3), DL_OK, with({{8, 0xAB}, {9, 0xAB}, {10, 0xAB}})},
        WriteCase{"NineBytes", "bytes", ofBytes(9), DL_SIZE_MISMATCH, kZero},
        WriteCase{"NoBitsize", "nosize", of(int32_t{1}), DL_SIZE_MISMATCH, kZero},
        WriteCase{"TableFromInt32", "table", of(int32_t{1}), DL_TYPE_MISMATCH, kZero},
        WriteCase{"TableFromFlatbuffers", "table", ofTable(), DL_TYPE_MISMATCH, kZero},
        WriteCase{"Outside", "outside", of(int32_t{1}), DL_INVALID_VALUE, kZero},
        WriteCase{"Folder", "a", of(int32_t{1}), DL_INVALID_ADDRESS, kZero},
        WriteCase{"NoType", "notype", of(int32_t{1}), DL_TYPE_MISMATCH, kZero}),
    [](const ::testing::TestParamInfo<WriteCase>& info) { return std::string(info.param.name); });

TEST_F(MemoryVariablesTest, MetadataOfVariablesFoldersAndOwnEntries) {
  MetadataT variable = metadata("a/x");
  EXPECT_EQ(variable.nodeClass, NodeClass::NodeClass_Variable);
  EXPECT_EQ(variable.description, "Real time variable");
  // A built-in type needs no reference to a type node. The variable named table, further down, has
  // a type of its own and gets one reference for reading and one for writing.
  EXPECT_TRUE(variable.references.empty());
  ASSERT_TRUE(variable.operations);
  EXPECT_TRUE(variable.operations->read);
  EXPECT_TRUE(variable.operations->write);
  EXPECT_EQ(extension(variable, "qos.lossless"), "true");

  MetadataT folder = metadata("a");
  EXPECT_EQ(folder.nodeClass, NodeClass::NodeClass_Folder);
  ASSERT_TRUE(folder.operations);
  EXPECT_TRUE(folder.operations->browse);
  EXPECT_FALSE(folder.operations->read);
  EXPECT_FALSE(folder.operations->write);

  MetadataT table = metadata("table");
  ASSERT_EQ(table.references.size(), 2u);
  EXPECT_EQ(table.references[0]->type, "readType");
  EXPECT_EQ(table.references[0]->targetAddress, "types/test/table");
  EXPECT_EQ(table.references[1]->type, "writeType");

  // A variable beyond the memory is still a variable of the map.
  EXPECT_EQ(metadata("outside").nodeClass, NodeClass::NodeClass_Variable);

  // The variable's own metadata comes first and keeps its own value.
  MetadataT own = metadata("own");
  EXPECT_EQ(own.description, "own");
  EXPECT_EQ(extension(own, "qos.lossless"), "false");

  Variant value;
  // Unlike browsing, which answers an unknown path with an empty list, asking for its metadata is
  // an error.
  EXPECT_EQ(m_client->metadataSync(at("nothing"), &value, ""), DlResult(DL_INVALID_ADDRESS));
}

// The buffer drops a write made with a map revision the owner no longer
// uses: the writer is told so instead of DL_OK for a value never written.
TEST_F(MemoryVariablesTest, WriteWithAStaleMapRevisionIsRefused) {
  uint8_t* data = nullptr;
  // The owner's access with revision 2 moves the memory on while the map stays at revision 1. The
  // client's write goes by the map, so its revision no longer matches.
  ASSERT_EQ(m_owner->beginAccess(data, 2), DlResult(DL_OK));
  ASSERT_EQ(m_owner->endAccess(), DlResult(DL_OK));
  EXPECT_EQ(write("a/x", int32_t{7}), DlResult(DL_RT_WRONGREVISON));
  // The access uses revision 2 again, the one now in force, to look at the bytes themselves: byte
  // 0 is still 0, so the refused 7 was not stored.
  ASSERT_EQ(m_owner->beginAccess(data, 2), DlResult(DL_OK));
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(data[0], 0u);
  ASSERT_EQ(m_owner->endAccess(), DlResult(DL_OK));

  // A map of revision 2 brings both sides together again, and the same write now succeeds and
  // reaches byte 0.
  ASSERT_EQ(m_owner->setMemoryMap(mapOf(2, {{"a/x", 0, 32, "types/datalayer/uint32"}})), DlResult(DL_OK));
  EXPECT_EQ(write("a/x", int32_t{7}), DlResult(DL_OK));
  ASSERT_EQ(m_owner->beginAccess(data, 2), DlResult(DL_OK));
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(data[0], 7u);
  ASSERT_EQ(m_owner->endAccess(), DlResult(DL_OK));
}

TEST_F(MemoryVariablesTest, InputMemoryAndMissingMapRefuse) {
  std::shared_ptr<IMemoryOwner> input;
  const std::string name = address("rt");
  ASSERT_EQ(m_factory->createMemorySync(input, name, m_provider, 8, MemoryType::Input), DlResult(DL_OK));
  Variant value;
  ASSERT_EQ(readWhenRegistered(m_client, name + "/info", &value), DlResult(DL_OK));
  // No map yet.
  EXPECT_EQ(m_client->readSync(name + "/data/v", &value, ""), DlResult(DL_INVALID_ADDRESS));
  EXPECT_EQ(m_client->browseSync(name + "/data", &value, ""), DlResult(DL_INVALID_ADDRESS));
  ASSERT_EQ(input->setMemoryMap(mapOf(1, {{"v", 0, 32, "types/datalayer/int32"}})), DlResult(DL_OK));
  value.setValue(int32_t{1});
  // The variable exists and the value has its exact type, so only the direction of the memory is
  // left as a reason to refuse the write.
  EXPECT_EQ(m_client->writeSync(name + "/data/v", &value, ""), DlResult(DL_UNSUPPORTED));
  // TearDown deletes only the fixture's own memory, so this second one has to be removed here.
  m_factory->deleteMemorySync(input);
}

// The real-time feed copies a variable's bytes straight from the owner's
// data: a variable beyond the memory is not subscribed (the buffer's refusal
// of the read is the answer), and the subscription goes on for the others.
TEST_F(MemoryVariablesTest, RealTimeSubscriptionOfAVariableBeyondTheMemoryIsRefused) {
  Variant properties;
  {
    flatbuffers::FlatBufferBuilder builder;
    SamplingBuilder sampling(builder);
    // AddElement leaves out a value equal to the default passed to it. Passing 1 as that default
    // makes sure the interval 0 is stored in the buffer. The field has to be added between the
    // SamplingBuilder's construction and its Finish, while that table is open.
    builder.AddElement<uint64_t>(Sampling::VT_SAMPLINGINTERVAL, 0, 1);
    std::vector<flatbuffers::Offset<Property>> rules{
        CreateProperty(builder, Properties_Sampling, sampling.Finish().Union())};
    builder.Finish(CreateSubscriptionPropertiesDirect(builder, "rtout", 60000, 20, &rules));
    properties.setFlatbuffers(builder.GetBufferPointer(), builder.GetSize());
  }
  // Guards both vectors, which the notification callback fills while the test body polls them.
  std::mutex lock;
  std::vector<uint32_t> seen;
  std::vector<DlResult> statuses;
  ASSERT_EQ(m_client->createSubscriptionSync(properties,
                                             [&](DlResult result, const std::vector<NotifyItem>& items) {
                                               std::lock_guard<std::mutex> guard(lock);
                                               // The status is kept before the early return,
                                               // because the refusal arrives only as the result of
                                               // a notification; items of a failed one are not
                                               // taken as values.
                                               statuses.push_back(result);
                                               if (result != DL_OK) return;
                                               for (const NotifyItem& item : items) seen.push_back(item.data.getUint32());
                                             }, ""),
            DlResult(DL_OK));
  // Subscribing itself succeeds even for this variable. The refusal follows through the callback
  // as DL_INVALID_VALUE, which is why the test has to wait for it.
  ASSERT_EQ(m_client->subscribeSync("rtout", at("outside")), DlResult(DL_OK));
  EXPECT_TRUE(eventually([&] {
    std::lock_guard<std::mutex> guard(lock);
    return std::find(statuses.begin(), statuses.end(), DlResult(DL_INVALID_VALUE)) != statuses.end();
  }));
  {
    std::lock_guard<std::mutex> guard(lock);
    EXPECT_TRUE(seen.empty());
  }
  // The value is set before the subscription, so the 3 can come from the first notification. It
  // arrives through the subscription that has just reported the failure.
  setBytes({3});
  EXPECT_EQ(m_client->subscribeSync("rtout", at("a/x")), DlResult(DL_OK));
  EXPECT_TRUE(eventually([&] {
    std::lock_guard<std::mutex> guard(lock);
    return !seen.empty() && seen.back() == 3u;
  }));
  // The callback refers to locals of this test, so the subscription is ended while they still
  // exist.
  m_client->unsubscribeSync("rtout");
}

// Without real-time subscriptions the provider samples the variable itself.
TEST_F(MemoryVariablesTest, SubscriptionIsSampledByTheProvider) {
  setBytes({5});
  std::mutex lock;
  std::vector<uint32_t> seen;
  Variant properties;
  {
    flatbuffers::FlatBufferBuilder builder;
    std::vector<flatbuffers::Offset<Property>> rules{
        CreateProperty(builder, Properties_Sampling, CreateSampling(builder, 10000).Union())};
    builder.Finish(CreateSubscriptionPropertiesDirect(builder, "rtsub", 60000, 20, &rules));
    properties.setFlatbuffers(builder.GetBufferPointer(), builder.GetSize());
  }
  ASSERT_EQ(m_client->createSubscriptionSync(properties,
                                             [&](DlResult, const std::vector<NotifyItem>& items) {
                                               std::lock_guard<std::mutex> guard(lock);
                                               for (const NotifyItem& item : items) seen.push_back(item.data.getUint32());
                                             }, ""),
            DlResult(DL_OK));
  ASSERT_EQ(m_client->subscribeSync("rtsub", at("a/x")), DlResult(DL_OK));
  EXPECT_TRUE(eventually([&] {
    std::lock_guard<std::mutex> guard(lock);
    // Looks at the last value only, so repeated notifications of the same value do no harm.
    return !seen.empty() && seen.back() == 5u;
  }));
  // The first value could come from a single read at the start. The 9 is written while the
  // subscription runs and can be seen only if the variable is sampled again.
  setBytes({9});
  EXPECT_TRUE(eventually([&] {
    std::lock_guard<std::mutex> guard(lock);
    return !seen.empty() && seen.back() == 9u;
  }));
  m_client->unsubscribeSync("rtsub");
}

}  // namespace
}  // namespace comm::datalayer::test
