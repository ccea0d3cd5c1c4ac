// The node tree of a real-time memory: its addresses and metadata, the
// stored map, the data node and the consistent access node with its bit
// cases and error texts.

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstring>

#include "diagnosis_generated.h"
#include "memory_fixture.h"
#include "memory_node.h"
#include "memory_node_access.h"
#include "metadata_generated.h"
#include "realtime_config_generated.h"
#include "rt_data_generated.h"
#include "server_settings_generated.h"
#include "sub_properties_generated.h"

#include "testing/persistence_folder.h"

namespace comm::datalayer::test {
namespace {

// One area of an access request. Offset and size count bits, and the lowest bit of a byte is bit
// 0, so area (12, 4) is the upper half of byte 1.
struct Area {
  uint32_t bitoffset;
  uint32_t bitsize;
  // Stays empty for a plain read. Bytes given with a read are the base into which the read bits
  // are merged, and for a write they are the source, taken from bit 0 of the first byte on.
  std::vector<uint8_t> data;
};

// The areas keep their order, which matters because answers are matched by index and the error
// texts count the areas from 1.
Variant rtData(uint32_t revision, const std::vector<Area>& areas) {
  RtDataT request;
  request.revisionNumber = revision;
  for (const Area& a : areas) {
    auto area = std::make_unique<RtDataAreaT>();
    area->bitoffset = a.bitoffset;
    area->bitsize = a.bitsize;
    area->data = a.data;
    request.areas.push_back(std::move(area));
  }
  flatbuffers::FlatBufferBuilder builder;
  builder.Finish(RtData::Pack(builder, &request));
  Variant value;
  value.setFlatbuffers(builder.GetBufferPointer(), builder.GetSize());
  return value;
}

// The bytes are not verified here, so a value may come in only after its call answered DL_OK. A
// failed call can leave something other than RtData in it.
RtDataT unpackRtData(const Variant& value) {
  RtDataT out;
  flatbuffers::GetRoot<RtData>(value.getData())->UnPackTo(&out);
  return out;
}

// Gives an empty string both for a value that is no flatbuffer and for a diagnosis without a
// dynamic description. Any flatbuffer is taken for a Diagnosis, so a successful answer, which
// holds RtData, must not be passed in.
std::string errorText(const Variant& value) {
  if (value.getType() != VariantType::FLATBUFFERS) return "";
  const Diagnosis* diagnosis = flatbuffers::GetRoot<Diagnosis>(value.getData());
  EXPECT_EQ(diagnosis->mainDiagnosisCode(), 0x080F0600u);
  return diagnosis->dynamicDescription() != nullptr ? diagnosis->dynamicDescription()->str() : "";
}

// On failure the result is a default MetadataT with null operations and no references. Callers
// therefore assert on these before they dereference them.
MetadataT metadataOf(IClient* client, const std::string& address) {
  Variant value;
  MetadataT out;
  EXPECT_EQ(client->metadataSync(address, &value, ""), DlResult(DL_OK)) << address;
  if (value.getType() == VariantType::FLATBUFFERS) flatbuffers::GetRoot<Metadata>(value.getData())->UnPackTo(&out);
  return out;
}

// Returns the names in the order of the vector and does not sort them, so that the tests can check
// the stored order itself.
std::vector<std::string> namesOf(const Variant& map) {
  std::vector<std::string> names;
  const MemoryMap* table = flatbuffers::GetRoot<MemoryMap>(map.getData());
  if (table->variables() == nullptr) return names;
  for (const Variable* variable : *table->variables()) names.push_back(variable->name()->str());
  return names;
}

class MemoryNodesTest : public MemoryExchangeTest {
 protected:
  // An output memory of the size with a map of revision 1, and its name.
  std::string createOutput(uint32_t size, std::shared_ptr<IMemoryOwner>& owner) {
    // The checks in this helper are EXPECT and not ASSERT, because a googletest ASSERT can only
    // return from a void function. The wait for the info node comes last, so that the tests can go
    // on with single requests that do not retry.
    const std::string name = address("rt");
    EXPECT_EQ(m_factory->createMemorySync(owner, name, m_provider, size, MemoryType::Output), DlResult(DL_OK));
    EXPECT_EQ(owner->setMemoryMap(mapWithRevision(1)), DlResult(DL_OK));
    Variant info;
    EXPECT_EQ(readWhenRegistered(m_client, name + "/info", &info), DlResult(DL_OK));
    return name;
  }
  // Writes from bit 0 on through the consistent access node, not through the data node: four bytes
  // become one area of 32 bits.
  DlResult writeBytes(const std::string& name, const std::vector<uint8_t>& bytes) {
    return writeArea(name, 0, static_cast<uint32_t>(bytes.size() * 8), bytes);
  }
  // Offset and size are in bits. The request carries revision 1, the one createOutput gave the
  // map; a memory with another revision would refuse it. The answer stays in the local request and
  // is dropped, only the result is returned.
  DlResult writeArea(const std::string& name, uint32_t offset, uint32_t size, const std::vector<uint8_t>& bytes) {
    Variant request = rtData(1, {{offset, size, bytes}});
    return m_client->writeSync(name + "/access/write", &request, "");
  }
  // Reads through the data node, so a write made through the access node is checked over a second
  // path.
  std::vector<uint8_t> readBytes(const std::string& name) {
    Variant data;
    EXPECT_EQ(m_client->readSync(name + "/data", &data, ""), DlResult(DL_OK));
    const auto* bytes = static_cast<const uint8_t*>(data.getData());
    return std::vector<uint8_t>(bytes, bytes + data.getSize());
  }
};

// N-element input memories of N = 3: one chunk can be held by the users at
// a time. While a user holds it, a read of the data node or of a variable
// gets no image: it answers DL_RT_MEMORYLOCKED, never zeros with DL_OK.
TEST_F(MemoryNodesTest, ReadsOfAnInputWhoseChunksAreHeldAnswerLockedNotZeros) {
  // The fixture's SetUp has chosen the triple buffer, so this test sets its own configuration
  // before it creates the memory. The nested table must be finished before RealtimeConfigBuilder
  // starts, since FlatBuffers cannot build one table inside another.
  flatbuffers::FlatBufferBuilder b;
  const auto n = CreateNTelBufferConfig(b, 3);
  RealtimeConfigBuilder config(b);
  config.add_defaultInputAcessType(AccessType::NTelBuf);
  config.add_nTelBufConfig(n);
  b.Finish(config.Finish());
  Variant rt;
  rt.setFlatbuffers(b.GetBufferPointer(), b.GetSize());
  // UnPack returns a raw pointer that the caller owns. The record stays alive up to the end of the
  // test, as setRTConfig is handed only the bare pointer.
  std::unique_ptr<RealtimeConfigT> record(flatbuffers::GetRoot<RealtimeConfig>(rt.getData())->UnPack());
  m_factory->setRTConfig(record.get());

  // "value" a uint32 at 0, "flag" bit 32; sorted by name.
  MemoryMapT map;
  // mapWithRevision cannot make this map, since it gives each variable 32 bits. Revision 1 has to
  // match the one given to beginAccess and ownerWrite below.
  map.revision = 1;
  // Bit 32 is the lowest bit of byte 4, so the flag lies right behind the four bytes of "value"
  // and both fit into the 8 bytes of the memory.
  for (const auto& [name, offset, size, type] :
       {std::tuple{"flag", 32u, 1u, "types/datalayer/bool8"}, std::tuple{"value", 0u, 32u, "types/datalayer/uint32"}}) {
    auto variable = std::make_unique<VariableT>();
    variable->name = name;
    variable->bitoffset = offset;
    variable->bitsize = size;
    variable->type = type;
    map.variables.push_back(std::move(variable));
  }
  flatbuffers::FlatBufferBuilder mb;
  mb.Finish(MemoryMap::Pack(mb, &map));
  Variant mapValue;
  mapValue.setFlatbuffers(mb.GetBufferPointer(), mb.GetSize());

  const std::string name = address("rt");
  std::shared_ptr<IMemoryOwner> owner;
  ASSERT_EQ(m_factory->createMemorySync(owner, name, m_provider, 8, MemoryType::Input), DlResult(DL_OK));
  ASSERT_EQ(owner->setMemoryMap(mapValue), DlResult(DL_OK));
  // Before the first publication the memory reads as the zeros it was made with.
  Variant fresh;
  // The nodes may register some time after the memory was created, so the first read retries. The
  // reads after it are single requests.
  ASSERT_EQ(readWhenRegistered(m_client, name + "/data", &fresh), DlResult(DL_OK));
  EXPECT_EQ(std::vector<uint8_t>(static_cast<const uint8_t*>(fresh.getData()),
                                 static_cast<const uint8_t*>(fresh.getData()) + fresh.getSize()),
            std::vector<uint8_t>(8, 0));
  ASSERT_EQ(m_client->readSync(name + "/data/value", &fresh, ""), DlResult(DL_OK));
  EXPECT_EQ(fresh.getUint32(), 0u);
  uint8_t* data = nullptr;
  // Sets the two variables by hand, as ownerWrite reaches only the first word: 4711 goes to bytes
  // 0 to 3 and the flag to bit 0 of byte 4.
  ASSERT_EQ(owner->beginAccess(data, 1), DlResult(DL_OK));
  writeWord(data, 4711);
  data[4] = 1;
  ASSERT_EQ(owner->endAccess(), DlResult(DL_OK));
  Variant info;
  ASSERT_EQ(readWhenRegistered(m_client, name + "/info", &info), DlResult(DL_OK));
  const Memory* memory = flatbuffers::GetRoot<Memory>(info.getData());
  // Makes sure that the configuration took effect. With the triple buffer the refusals below would
  // not be a test of chunks that run out.
  ASSERT_EQ(memory->accessType(), AccessType::NTelBuf);

  std::shared_ptr<IMemoryUser> user;
  ASSERT_EQ(m_factory->openMemory(user, name), DlResult(DL_OK));
  uint32_t revision = 0;
  ASSERT_TRUE(waitForMap(*user, revision));
  // A failed beginAccess is closed with endAccess before the next try. The successful one is left
  // open on purpose: the user keeps its chunk until the endAccess after the subscription part.
  ASSERT_TRUE(eventually([&] {
    uint8_t* held = nullptr;
    if (user->beginAccess(held, revision) == DlResult(DL_OK)) return true;
    user->endAccess();
    return false;
  }));
  // The owner goes on publishing while the user holds its chunk.
  ASSERT_EQ(ownerWrite(*owner, 1, 4712), DlResult(DL_OK));
  // Covers the three ways a value is taken from the image: the whole memory, a variable of whole
  // bytes and a single bit.
  for (const char* node : {"/data", "/data/value", "/data/flag"}) {
    Variant value;
    EXPECT_EQ(m_client->readSync(name + node, &value, ""), DlResult(DL_RT_MEMORYLOCKED)) << node;
  }
  // A real-time subscription made now starts with that refusal, not with
  // DL_OK for a value it could not read.
  Variant properties;
  {
    flatbuffers::FlatBufferBuilder builder;
    SamplingBuilder sampling(builder);
    // AddElement leaves out a scalar that equals the default passed with it. Passing 1 as the
    // default makes sure that the interval 0 is really written to the buffer. The call must stand
    // between the construction of the SamplingBuilder and its Finish, while that table is open.
    builder.AddElement<uint64_t>(Sampling::VT_SAMPLINGINTERVAL, 0, 1);
    std::vector<flatbuffers::Offset<Property>> rules{
        CreateProperty(builder, Properties_Sampling, sampling.Finish().Union())};
    builder.Finish(CreateSubscriptionPropertiesDirect(builder, "held", 60000, 20, &rules));
    properties.setFlatbuffers(builder.GetBufferPointer(), builder.GetSize());
  }
  // Guards both vectors, which the callback fills while the test polls them. The callback holds
  // references to these locals, so they are declared before the subscription is made.
  std::mutex lock;
  std::vector<DlResult> statuses;
  std::vector<uint32_t> notified;
  ASSERT_EQ(m_client->createSubscriptionSync(properties,
                                             [&](DlResult result, const std::vector<NotifyItem>& items) {
                                               std::lock_guard<std::mutex> guard(lock);
                                               statuses.push_back(result);
                                               // The status is recorded first, and the items of a
                                               // failed notification are not read as numbers. That
                                               // keeps "notified" a list of values delivered with
                                               // DL_OK.
                                               if (result != DL_OK) return;
                                               for (const NotifyItem& item : items) notified.push_back(item.data.getUint32());
                                             }, ""),
            DlResult(DL_OK));
  // The chunk is still held here. Subscribing after the user's endAccess would let the first
  // notification carry a value, and the check of the first status would fail.
  ASSERT_EQ(m_client->subscribeSync("held", name + "/data/value"), DlResult(DL_OK));
  ASSERT_TRUE(eventually([&] {
    std::lock_guard<std::mutex> guard(lock);
    return !statuses.empty();
  }));
  {
    std::lock_guard<std::mutex> guard(lock);
    EXPECT_EQ(statuses.front(), DlResult(DL_RT_MEMORYLOCKED));
    EXPECT_TRUE(notified.empty());
  }
  // Gives the chunk back. From here on the readers can get an image again.
  EXPECT_EQ(user->endAccess(), DlResult(DL_OK));
  // The owner's next value then arrives.
  ASSERT_EQ(ownerWrite(*owner, 1, 4713), DlResult(DL_OK));
  // Searches the whole list instead of looking at its last entry, because the value 4712 published
  // earlier may be notified before 4713.
  EXPECT_TRUE(eventually([&] {
    std::lock_guard<std::mutex> guard(lock);
    return std::find(notified.begin(), notified.end(), 4713u) != notified.end();
  }));
  m_client->unsubscribeSync("held");
  // Returns to 4712 after 4713 was notified, so the reads below must show the newest publication
  // and cannot pass with the previous one.
  ASSERT_EQ(ownerWrite(*owner, 1, 4712), DlResult(DL_OK));

  Variant whole;
  ASSERT_EQ(m_client->readSync(name + "/data", &whole, ""), DlResult(DL_OK));
  ASSERT_EQ(whole.getSize(), 8u);
  EXPECT_EQ(readWord(static_cast<const uint8_t*>(whole.getData())), 4712u);
  Variant value;
  ASSERT_EQ(m_client->readSync(name + "/data/value", &value, ""), DlResult(DL_OK));
  EXPECT_EQ(value.getUint32(), 4712u);
  // The user is closed before the owner's memory is deleted.
  m_factory->closeMemory(user);
  m_factory->deleteMemorySync(owner);
}

// Runs once for each type. An input differs from an output in two places: its data node is not
// writable and its write method does not exist at all.
TEST_F(MemoryNodesTest, TreeAddressesAndMetadata) {
  for (MemoryType type : {MemoryType::Input, MemoryType::Output}) {
    const std::string name = address("rt");
    std::shared_ptr<IMemoryOwner> owner;
    ASSERT_EQ(m_factory->createMemorySync(owner, name, m_provider, 8, type), DlResult(DL_OK));
    Variant value;
    // Only the info node is waited for. The other nodes are then asked once without a retry, so
    // they have to be registered by the time info answers.
    ASSERT_EQ(readWhenRegistered(m_client, name + "/info", &value), DlResult(DL_OK));
    const bool writable = type != MemoryType::Input;

    MetadataT info = metadataOf(m_client, name + "/info");
    EXPECT_EQ(info.nodeClass, NodeClass::NodeClass_Variable);
    EXPECT_EQ(info.description, "Information about realtime buffer");
    // The operations are a pointer that is null when the table is missing, so this has to be an
    // ASSERT in front of the member reads.
    ASSERT_TRUE(info.operations);
    EXPECT_TRUE(info.operations->read);
    EXPECT_FALSE(info.operations->write);
    ASSERT_EQ(info.references.size(), 1u);
    EXPECT_EQ(info.references[0]->type, "readType");
    EXPECT_EQ(info.references[0]->targetAddress, "types/datalayer/memory");

    MetadataT map = metadataOf(m_client, name + "/map");
    EXPECT_EQ(map.description, "Memory map of realtime buffer");
    ASSERT_EQ(map.references.size(), 1u);
    EXPECT_EQ(map.references[0]->targetAddress, "types/datalayer/memory_map");

    MetadataT data = metadataOf(m_client, name + "/data");
    EXPECT_EQ(data.description, "Data of the memory node as byte array");
    ASSERT_TRUE(data.operations);
    EXPECT_EQ(data.operations->write, writable);
    EXPECT_TRUE(data.operations->browse);

    MetadataT access = metadataOf(m_client, name + "/access");
    EXPECT_EQ(access.nodeClass, NodeClass::NodeClass_Folder);
    EXPECT_EQ(access.description, "Access to multiple memory areas in a consistent way");
    MetadataT read = metadataOf(m_client, name + "/access/read");
    EXPECT_EQ(read.nodeClass, NodeClass::NodeClass_Method);
    ASSERT_EQ(read.references.size(), 1u);
    EXPECT_EQ(read.references[0]->targetAddress, "types/datalayer/rt-data");
    if (writable) {
      MetadataT write = metadataOf(m_client, name + "/access/write");
      EXPECT_EQ(write.description, "Write multiple memory areas in a consistent way");
      EXPECT_EQ(write.references[0]->type, "writeType");
    } else {
      // The address itself is unknown for an input, which is a different answer from
      // DL_UNSUPPORTED, the result for a node that exists but lacks the operation.
      EXPECT_EQ(m_client->metadataSync(name + "/access/write", &value, ""), DlResult(DL_INVALID_ADDRESS));
    }
    // The memory itself is announced as a real-time node.
    Variant rt;
    // The list is polled, as it may be updated later than the nodes. The type is checked before
    // the string table is used, and the entry looked for is the bare name without a suffix such as
    // "/info".
    EXPECT_TRUE(eventually([&] {
      if (m_client->readSync("datalayer/nodesrt", &rt, "") != DL_OK || rt.getType() != VariantType::ARRAY_STRING) {
        return false;
      }
      for (size_t i = 0; i < rt.getCount(); ++i) {
        if (rt.getStringTable()[i] == name) return true;
      }
      return false;
    }));
    m_factory->deleteMemorySync(owner);
  }
}

// The rule for a stored map: one slash is taken off each end of a name, and the variables are
// sorted only if some name changed. "/c/", "b/", "/a" become "c", "b", "a" and are then stored as
// "a", "b", "c".
TEST_F(MemoryNodesTest, StoredMapIsANormalisedSortedCopy) {
  const std::string name = address("rt");
  std::shared_ptr<IMemoryOwner> owner;
  ASSERT_EQ(m_factory->createMemorySync(owner, name, m_provider, 32, MemoryType::Input), DlResult(DL_OK));
  struct Case {
    std::vector<std::string> given;
    std::vector<std::string> stored;
  };
  const Case cases[] = {
      {{"/c/", "b/", "/a"}, {"a", "b", "c"}},
      {{"/", "x"}, {"", "x"}},
      // No name changed: stored as given, unsorted or not.
      {{"b", "a"}, {"b", "a"}},
      {{"a", "ab", "b"}, {"a", "ab", "b"}},
  };
  for (const Case& c : cases) {
    const Variant given = mapWithRevision(3, c.given);
    // A second value to compare with after the call, so that an edit of the caller's map would
    // show up.
    const Variant before = given;
    ASSERT_EQ(owner->setMemoryMap(given), DlResult(DL_OK));
    EXPECT_TRUE(given == before) << "the caller's map is left alone";
    Variant stored;
    ASSERT_EQ(owner->getMemoryMap(stored), DlResult(DL_OK));
    EXPECT_EQ(namesOf(stored), c.stored);
    EXPECT_EQ(revisionOf(stored), 3u);
  }
  // A map whose names need normalising, in memory the caller may only read:
  // the stored map is a normalised copy, the caller's bytes stay as given.
  {
    const Variant given = mapWithRevision(3, {"/ro/"});
    const long page = ::sysconf(_SC_PAGESIZE);
    // The map is copied into a single page, so it must not be larger than that page.
    ASSERT_LE(given.getSize(), static_cast<size_t>(page));
    void* area = ::mmap(nullptr, page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(area, MAP_FAILED);
    std::memcpy(area, given.getData(), given.getSize());
    // From here on a write to the page ends the process with a memory fault. The area must
    // therefore be filled before this call, and setMemoryMap may only read from it.
    ASSERT_EQ(::mprotect(area, page, PROT_READ), 0);
    Variant readOnly;
    readOnly.setNotOwned(VariantType::FLATBUFFERS, area, given.getSize());
    EXPECT_EQ(owner->setMemoryMap(readOnly), DlResult(DL_OK));
    // Compares the raw bytes, which also covers offsets and lengths that a comparison of the names
    // would miss.
    EXPECT_EQ(std::memcmp(area, given.getData(), given.getSize()), 0);
    Variant stored;
    ASSERT_EQ(owner->getMemoryMap(stored), DlResult(DL_OK));
    EXPECT_EQ(namesOf(stored), std::vector<std::string>{"ro"});
    ::munmap(area, page);
  }
  ASSERT_EQ(owner->setMemoryMap(mapWithRevision(3, {"a", "ab", "b"})), DlResult(DL_OK));
  // Two variables that one name after normalising: both are kept.
  {
    // "/a" loses its slash and meets the other "a". Duplicates are not merged, so the count of
    // variables stays at two.
    ASSERT_EQ(owner->setMemoryMap(mapWithRevision(4, {"a", "/a"})), DlResult(DL_OK));
    Variant twice;
    ASSERT_EQ(owner->getMemoryMap(twice), DlResult(DL_OK));
    EXPECT_EQ(namesOf(twice), (std::vector<std::string>{"a", "a"}));
    // Puts revision 3 with its three names back, because the refusal below is checked against
    // exactly this map.
    ASSERT_EQ(owner->setMemoryMap(mapWithRevision(3, {"a", "ab", "b"})), DlResult(DL_OK));
  }
  // No MemoryMap: refused, the previous map stays.
  Variant text;
  text.setValue(std::string("map"));
  // The value is a string and no flatbuffer. The reads after it show that a refused map does not
  // clear or replace the stored one.
  EXPECT_EQ(owner->setMemoryMap(text), DlResult(DL_TYPE_MISMATCH));
  Variant stored;
  ASSERT_EQ(owner->getMemoryMap(stored), DlResult(DL_OK));
  EXPECT_EQ(revisionOf(stored), 3u);
  EXPECT_EQ(namesOf(stored), (std::vector<std::string>{"a", "ab", "b"}));
  m_factory->deleteMemorySync(owner);
}

// The normalisation works in the value's own bytes: the buffer keeps its
// size, only the names and the vector's element offsets change.
TEST(MemoryNodeFixNames, EditsTheValuesOwnBytes) {
  MemoryT memory;
  memory.type = MemoryType::Input;
  MemoryNode node("fix", nullptr, memory, nullptr);
  struct Case {
    std::vector<std::string> given;
    std::vector<std::string> after;
  };
  const Case cases[] = {
      {{"/c/", "b/", "/a"}, {"a", "b", "c"}},
      {{"/", "x"}, {"", "x"}},
      {{"//a//"}, {"/a/"}},
      {{"b", "a"}, {"b", "a"}},
  };
  for (const Case& c : cases) {
    Variant map = mapWithRevision(2, c.given);
    // Taken before the call, since the edit happens in the same value and there is no second copy
    // to measure afterwards.
    const size_t size = map.getSize();
    node.fixMemMapVariables(map);
    EXPECT_EQ(map.getSize(), size);
    // Shortening names and swapping offsets in place could leave a broken buffer that still reads
    // by luck. The verifier checks offsets, lengths and the zero behind each string. The nullptr
    // means that no file identifier is expected.
    ASSERT_EQ(map.verifyFlatbuffers([](flatbuffers::Verifier& v) { return v.VerifyBuffer<MemoryMap>(nullptr); }),
              DlResult(DL_OK));
    EXPECT_EQ(namesOf(map), c.after);
    EXPECT_EQ(revisionOf(map), 2u);
  }
  // One string shared by two variables loses its slash once.
  {
    flatbuffers::FlatBufferBuilder builder;
    // Both variables point to the same string bytes, so one edit shows in both names. A second
    // removal for the second variable must not cut the name further.
    const auto shared = builder.CreateSharedString("/s");
    std::vector<flatbuffers::Offset<Variable>> variables{CreateVariable(builder, shared),
                                                         CreateVariable(builder, shared)};
    builder.Finish(CreateMemoryMap(builder, builder.CreateVector(variables)));
    Variant map;
    map.setFlatbuffers(builder.GetBufferPointer(), builder.GetSize());
    node.fixMemMapVariables(map);
    EXPECT_EQ(namesOf(map), (std::vector<std::string>{"s", "s"}));
  }
  // No MemoryMap: untouched.
  Variant text;
  // The text has a slash at both ends, so a removal applied to the wrong type would be noticed.
  text.setValue(std::string("/map/"));
  const Variant before = text;
  node.fixMemMapVariables(text);
  EXPECT_TRUE(text == before);
}

// A write to the data node starts at byte 0 and covers as many bytes as both sides have. A shorter
// array leaves the rest of the memory alone, and a longer one is cut without an error.
TEST_F(MemoryNodesTest, DataNodeReadsAndWritesTheWholeMemory) {
  std::shared_ptr<IMemoryOwner> owner;
  const std::string name = createOutput(100, owner);
  EXPECT_EQ(readBytes(name).size(), 100u);
  std::vector<uint8_t> all(100, 0x11);
  Variant value;
  value.setArray(VariantType::ARRAY_UINT8, all.data(), all.size());
  ASSERT_EQ(m_client->writeSync(name + "/data", &value, ""), DlResult(DL_OK));
  const uint8_t four[4] = {1, 2, 3, 4};
  value.setArray(VariantType::ARRAY_UINT8, four, 4);
  ASSERT_EQ(m_client->writeSync(name + "/data", &value, ""), DlResult(DL_OK));
  // The four bytes replace the start and the other 96 keep their 0x11.
  std::vector<uint8_t> expected = all;
  std::copy(four, four + 4, expected.begin());
  EXPECT_EQ(readBytes(name), expected);
  // Of the 150 bytes the first 100 are used and the answer is still DL_OK.
  std::vector<uint8_t> longer(150, 0x22);
  value.setArray(VariantType::ARRAY_UINT8, longer.data(), longer.size());
  EXPECT_EQ(m_client->writeSync(name + "/data", &value, ""), DlResult(DL_OK));
  EXPECT_EQ(readBytes(name), std::vector<uint8_t>(100, 0x22));
  // An int8 array has elements of the same width but is refused all the same: the type must be
  // exactly uint8. The memory keeps the 0x22 of the previous write.
  const int8_t signedBytes[2] = {1, 2};
  value.setArray(VariantType::ARRAY_INT8, signedBytes, 2);
  EXPECT_EQ(m_client->writeSync(name + "/data", &value, ""), DlResult(DL_TYPE_MISMATCH));
  EXPECT_EQ(readBytes(name), std::vector<uint8_t>(100, 0x22));
  m_factory->deleteMemorySync(owner);
}

TEST_F(MemoryNodesTest, ConsistentAccessBitCases) {
  std::shared_ptr<IMemoryOwner> owner;
  const std::string name = createOutput(4, owner);
  Variant answer;

  // Byte 0 holds 0xB4: bits 2 to 4 are 0b101.
  ASSERT_EQ(writeBytes(name, {0xB4, 0x00, 0xFF, 0x00}), DlResult(DL_OK));
  // Four areas in one request: bits inside a byte, bits across a byte border, bits merged into a
  // given byte, and a whole byte. The answer comes back in the same Variant, so the request is
  // gone after the call.
  Variant request = rtData(1, {{2, 3, {}}, {6, 4, {}}, {0, 3, {0xFF}}, {16, 8, {}}});
  ASSERT_EQ(m_client->readSync(name + "/access/read", &request, ""), DlResult(DL_OK));
  RtDataT read = unpackRtData(request);
  EXPECT_EQ(read.revisionNumber, 1u);
  ASSERT_EQ(read.areas.size(), 4u);
  EXPECT_EQ(read.areas[0]->data, std::vector<uint8_t>{0x05});
  // Bits 6, 7 of byte 0 (0, 1... of 0xB4: 0 and 1) and bits 0, 1 of byte 1 (0).
  EXPECT_EQ(read.areas[1]->data, std::vector<uint8_t>{0x02});
  // Bits 3 to 7 of the given byte stay set; bits 0 to 2 come from 0xB4 (100).
  EXPECT_EQ(read.areas[2]->data, std::vector<uint8_t>{0xFC});
  EXPECT_EQ(read.areas[3]->data, std::vector<uint8_t>{0xFF});

  // Bytes 0x00, 0xFF: area (12, 4) with 0x0A gives 0x00, 0xAF.
  ASSERT_EQ(writeBytes(name, {0x00, 0xFF, 0x00, 0x00}), DlResult(DL_OK));
  // The source bits are taken from bit 0 of 0x0A and land in bits 4 to 7 of byte 1. The lower half
  // of that byte keeps its F.
  ASSERT_EQ(writeArea(name, 12, 4, {0x0A}), DlResult(DL_OK));
  EXPECT_EQ(readBytes(name), (std::vector<uint8_t>{0x00, 0xAF, 0x00, 0x00}));

  // 9 bits with three bytes: two used, all three echoed.
  request = rtData(1, {{0, 9, {0x34, 0x01, 0x77}}});
  ASSERT_EQ(m_client->writeSync(name + "/access/write", &request, ""), DlResult(DL_OK));
  RtDataT echoed = unpackRtData(request);
  ASSERT_EQ(echoed.areas.size(), 1u);
  EXPECT_EQ(echoed.areas[0]->data.size(), 3u);
  EXPECT_EQ(readBytes(name), (std::vector<uint8_t>{0x34, 0xAF, 0x00, 0x00}));

  // No areas: only the revision comes back.
  request = rtData(1, {});
  ASSERT_EQ(m_client->readSync(name + "/access/read", &request, ""), DlResult(DL_OK));
  EXPECT_TRUE(unpackRtData(request).areas.empty());
  m_factory->deleteMemorySync(owner);
}

// One row of the refusal table. The operation is chosen apart from the address, so a row can also
// write at the read node or read at the folder.
struct RefusalCase {
  const char* name;
  const char* suffix;
  bool write;
  std::vector<Area> areas;
  uint32_t revision;
  DLR_RESULT expected;
  // The exact text of the diagnosis, or empty where none is expected. It is compared only when the
  // call fails.
  const char* text;
};

// googletest finds this overload through the namespace of the type and then prints the name of the
// row instead of its raw bytes.
void PrintTo(const RefusalCase& c, std::ostream* out) { *out << c.name; }

// MemoryNodesTest already is a googletest fixture, so only the parameter interface is added.
// TestWithParam would bring in a second Test base.
class AccessRefusalTest : public MemoryNodesTest, public ::testing::WithParamInterface<RefusalCase> {};

// The memory is filled first and compared at the end, so a request with one bad area must not
// apply its good ones either. In BitsizeZero the areas 1 and 3 are valid writes of 9, yet the
// bytes stay 1, 2, 3, 4.
TEST_P(AccessRefusalTest, ChangesNothingAndSaysWhy) {
  const RefusalCase& c = GetParam();
  std::shared_ptr<IMemoryOwner> owner;
  const std::string name = createOutput(4, owner);
  ASSERT_EQ(writeBytes(name, {1, 2, 3, 4}), DlResult(DL_OK));
  Variant request = rtData(c.revision, c.areas);
  const std::string address = name + c.suffix;
  const DlResult result = c.write ? m_client->writeSync(address, &request, "") : m_client->readSync(address, &request, "");
  EXPECT_EQ(result, DlResult(c.expected));
  // Failures are negative results. After a success the value holds RtData, which errorText would
  // misread as a Diagnosis.
  if (static_cast<int32_t>(result) < 0) {
    EXPECT_EQ(errorText(request), c.text);
  }
  EXPECT_EQ(readBytes(name), (std::vector<uint8_t>{1, 2, 3, 4}));
  m_factory->deleteMemorySync(owner);
}

INSTANTIATE_TEST_SUITE_P(
    Table, AccessRefusalTest,
    ::testing::Values(
        RefusalCase{"LastByteReads", "/access/read", false, {{24, 8, {}}}, 1, DL_OK, ""},
        RefusalCase{"BehindTheEnd", "/access/read", false, {{25, 8, {}}}, 1, DL_INVALID_VALUE,
                    "access behind end of memory area, area 1"},
        RefusalCase{"BitsizeZero", "/access/write", true, {{0, 8, {9}}, {8, 0, {}}, {16, 8, {9}}}, 1, DL_INVALID_VALUE,
                    "bitsize of 0 is not allowed, area 2"},
        RefusalCase{"TooLittleData", "/access/write", true, {{0, 8, {9}}, {8, 9, {9}}}, 1, DL_INVALID_VALUE,
                    "to less data for area 2"},
        RefusalCase{"WrongRevision", "/access/write", true, {{0, 8, {9}}}, 2, DL_RT_WRONGREVISON, ""},
        RefusalCase{"WriteAtRead", "/access/read", true, {{0, 8, {9}}}, 1, DL_UNSUPPORTED, ""},
        RefusalCase{"ReadAtWrite", "/access/write", false, {{0, 8, {}}}, 1, DL_UNSUPPORTED, ""},
        RefusalCase{"ReadAtFolder", "/access", false, {{0, 8, {}}}, 1, DL_UNSUPPORTED, ""}),
    [](const ::testing::TestParamInfo<RefusalCase>& info) { return std::string(info.param.name); });

// Covers two kinds of wrong value: one of another type, and one marked as a flatbuffer whose bytes
// are no RtData. The second is caught only if the content is checked and not just the type.
TEST_F(MemoryNodesTest, AccessRefusesValuesThatAreNoRtData) {
  std::shared_ptr<IMemoryOwner> owner;
  const std::string name = createOutput(4, owner);
  Variant text;
  text.setValue(std::string("area"));
  EXPECT_EQ(m_client->readSync(name + "/access/read", &text, ""), DlResult(DL_TYPE_MISMATCH));
  const uint8_t garbage[16] = {0xFF, 0xFF, 0xFF, 0x7F, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
  Variant bad;
  bad.setFlatbuffers(garbage, sizeof garbage);
  EXPECT_EQ(m_client->writeSync(name + "/access/write", &bad, ""), DlResult(DL_TYPE_MISMATCH));
  m_factory->deleteMemorySync(owner);
}

// A consistent write whose bytes do not reach the memory (another process
// shrank the object while the write copied into it) is answered with the
// buffer's end of the access, not with the echo of a write that happened.
TEST_F(MemoryNodesTest, AConsistentWriteThatDoesNotReachTheMemoryIsRefused) {
  std::shared_ptr<IMemoryOwner> owner;
  const std::string name = createOutput(8192, owner);
  Variant info;
  ASSERT_EQ(m_client->readSync(name + "/info", &info, ""), DlResult(DL_OK));
  // The id in the info is the name of the shared memory object, which lets the test open the
  // object as another process would.
  const std::string object = flatbuffers::GetRoot<Memory>(info.getData())->id()->str();
  // Shows that a write works while the object has its full size, so the later refusal comes from
  // the shrinking.
  ASSERT_EQ(writeArea(name, 0, 8, {0x11}), DlResult(DL_OK));
  // The header page stays, the data behind it goes.
  const int fd = ::shm_open(object.c_str(), O_RDWR, 0);
  ASSERT_GE(fd, 0);
  // The existing mappings keep their length, but touching a page that lies wholly behind the new
  // end of the object raises SIGBUS.
  ASSERT_EQ(::ftruncate(fd, 4096), 0);
  ::close(fd);
  // Byte 8000 is inside the 8192 bytes of the memory, so the range check lets it pass. It lies
  // well behind the 4096 bytes that are left, so the copy itself has to fail.
  Variant request = rtData(1, {{8000 * 8, 8, {0x22}}});
  EXPECT_EQ(m_client->writeSync(name + "/access/write", &request, ""), DlResult(DL_RT_INVALIDOBJECT));
  EXPECT_EQ(m_factory->deleteMemorySync(owner), DlResult(DL_OK));
}

// One read may not gather more than the largest message (the server
// setting serverMaxMessageSize, 50 MiB) over its areas.
TEST_F(MemoryNodesTest, ReadOfTooManyLargeAreasIsRefused) {
  std::shared_ptr<IMemoryOwner> owner;
  const uint32_t size = 2097152;
  const std::string name = createOutput(size, owner);
  // Each area is the whole memory of 2 MiB and valid on its own. Together 26 of them make 52 MiB,
  // while 25 would make exactly 50 MiB. The areas overlap, but each one counts in full.
  std::vector<Area> areas(26, Area{0, size * 8, {}});
  Variant request = rtData(1, areas);
  EXPECT_EQ(m_client->readSync(name + "/access/read", &request, ""), DlResult(DL_TOO_MANY_OPERATIONS));
  m_factory->deleteMemorySync(owner);
}

// Saves the server settings below the test's own folder.
class MemoryNodesSettingsTest : public MemoryNodesTest {
 protected:
  // The folder is set here, before the options are handed back, so that it is in place when they
  // are used.
  DatalayerSystemOptions systemOptions() override {
    DatalayerSystemOptions options = fastSystemOptions();
    testing_support::setPersistenceFolder(m_dir.path(), m_dir.path());
    return options;
  }
};

// The bound is the server setting of the memories made after it changed;
// exactly that many bytes are still read.
TEST_F(MemoryNodesSettingsTest, ReadBoundFollowsTheLargestMessageSetting) {
  ServerSettingsT settings;
  settings.serverMaxMessageSize = 1u << 20;
  flatbuffers::FlatBufferBuilder builder;
  builder.Finish(ServerSettings::Pack(builder, &settings));
  Variant value;
  value.setFlatbuffers(builder.GetBufferPointer(), builder.GetSize());
  ASSERT_EQ(m_client->writeSync("datalayer/server/settings", &value, ""), DlResult(DL_OK));
  // The setting must have arrived before the memory is created, since a memory made earlier would
  // keep the old bound.
  ASSERT_EQ(m_system->getSetting(DatalayerSystem::serverMaxMessageSize), 1u << 20);
  std::shared_ptr<IMemoryOwner> owner;
  // The memory is twice as large as the bound of 1 MiB. Both reads stay inside it, so the second
  // can fail only on the bound and not on the end of the memory.
  const std::string name = createOutput(2097152, owner);
  // 8 << 20 bits are 1048576 bytes, exactly the setting. The request after it asks for 8 bits
  // more, which is one byte too many.
  Variant exact = rtData(1, {{0, 8u << 20, {}}});
  EXPECT_EQ(m_client->readSync(name + "/access/read", &exact, ""), DlResult(DL_OK));
  Variant beyond = rtData(1, {{0, (8u << 20) + 8, {}}});
  EXPECT_EQ(m_client->readSync(name + "/access/read", &beyond, ""), DlResult(DL_TOO_MANY_OPERATIONS));
  m_factory->deleteMemorySync(owner);
}

// One call of copyBits: "count" bits go from sourceBit on to destinationBit on. Both positions
// count from the lowest bit of the first byte and may lie in later bytes.
struct BitCase {
  const char* name;
  std::vector<uint8_t> destination;
  uint32_t destinationBit;
  std::vector<uint8_t> source;
  uint32_t sourceBit;
  uint32_t count;
  std::vector<uint8_t> expected;
};

void PrintTo(const BitCase& c, std::ostream* out) { *out << c.name; }

class CopyBitsTest : public ::testing::TestWithParam<BitCase> {};

TEST_P(CopyBitsTest, CopiesExactlyTheBits) {
  // A copy of the row, because copyBits writes into the destination and the parameter itself is
  // const.
  BitCase c = GetParam();
  MemoryNodeAccess::copyBits(c.destination.data(), c.destinationBit, c.source.data(), c.sourceBit, c.count);
  EXPECT_EQ(c.destination, c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Table, CopyBitsTest,
    ::testing::Values(BitCase{"CountZero", {0xAA}, 3, {0xFF}, 0, 0, {0xAA}},
                      BitCase{"InsideOneByte", {0x00}, 2, {0x05}, 0, 3, {0x14}},
                      BitCase{"KeepsNeighbours", {0xFF, 0xFF}, 4, {0x00}, 0, 6, {0x0F, 0xFC}},
                      BitCase{"SourceStraddles", {0x00}, 0, {0xC0, 0x03}, 6, 4, {0x0F}},
                      BitCase{"ManyBytes", {0, 0, 0}, 4, {0xFF, 0xFF}, 0, 16, {0xF0, 0xFF, 0x0F}}),
    [](const ::testing::TestParamInfo<BitCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace comm::datalayer::test
