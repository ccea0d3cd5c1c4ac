#pragma once

// A data-layer system with broker, a started provider and a connected
// client per test, and the map and access helpers of the memory tests.

#include <cstring>
#include <string>
#include <vector>

#include "../system/system_fixture.h"
#include "comm/datalayer/node_base.h"
#include "memory_generated.h"
#include "memory_map_generated.h"
#include "realtime_config_generated.h"
#include "support/factory_test_access.h"

namespace comm::datalayer::test {

// A map of one uint32 variable "value" at offset 0 with the revision.
inline Variant mapWithRevision(uint32_t revision, const std::vector<std::string>& names = {"value"}) {
  MemoryMapT map;
  map.revision = revision;
  uint32_t offset = 0;
  for (const std::string& name : names) {
    auto variable = std::make_unique<VariableT>();
    variable->name = name;
    variable->bitoffset = offset;
    variable->bitsize = 32;
    variable->type = "types/datalayer/uint32";
    map.variables.push_back(std::move(variable));
    offset += 32;
  }
  flatbuffers::FlatBufferBuilder builder;
  builder.Finish(MemoryMap::Pack(builder, &map));
  Variant value;
  value.setFlatbuffers(builder.GetBufferPointer(), builder.GetSize());
  return value;
}

// A memory description as an owner of a shared retain memory asks for one.
inline Variant memoryRequest(MemoryType type, const std::string& id, uint32_t size) {
  MemoryT memory;
  memory.type = type;
  memory.id = id;
  memory.sizeBytes = size;
  flatbuffers::FlatBufferBuilder builder;
  builder.Finish(Memory::Pack(builder, &memory));
  Variant value;
  value.setFlatbuffers(builder.GetBufferPointer(), builder.GetSize());
  return value;
}

// A node that answers every read with one value, as whatever answers an
// address another program reads may do.
class FixedReadNode : public NodeBase {
 public:
  explicit FixedReadNode(Variant value) : m_value(std::move(value)) {}
  void onRead(const std::string&, const Variant*, const ResponseCallback& callback) override {
    callback(DL_OK, &m_value);
  }

 private:
  Variant m_value;
};

inline Variant memoryValue(const MemoryT& memory) {
  flatbuffers::FlatBufferBuilder builder;
  builder.Finish(Memory::Pack(builder, &memory));
  Variant value;
  value.setFlatbuffers(builder.GetBufferPointer(), builder.GetSize());
  return value;
}

inline uint32_t revisionOf(const Variant& map) { return flatbuffers::GetRoot<MemoryMap>(map.getData())->revision(); }

inline uint32_t readWord(const uint8_t* data) {
  uint32_t word = 0;
  std::memcpy(&word, data, sizeof word);
  return word;
}

inline void writeWord(uint8_t* data, uint32_t word) { std::memcpy(data, &word, sizeof word); }

// Waits until the user knows the map; its revision.
inline bool waitForMap(IMemoryUser& user, uint32_t& revision, long timeoutMs = 5000) {
  Variant map;
  const bool ok = eventually([&] { return user.getMemoryMap(map) == DlResult(DL_OK); }, timeoutMs);
  if (ok) revision = revisionOf(map);
  return ok;
}

// One cycle of an owner or a user that writes the word.
template <typename Side>
DlResult writeCycle(Side& side, uint32_t revision, uint32_t word) {
  uint8_t* data = nullptr;
  const DlResult begun = side.beginAccess(data, revision);
  if (begun == DL_OK) writeWord(data, word);
  const DlResult ended = side.endAccess();
  return begun == DL_OK ? ended : begun;
}

inline DlResult ownerWrite(IMemoryOwner& owner, uint32_t revision, uint32_t word) {
  return writeCycle(owner, revision, word);
}

inline DlResult userRead(IMemoryUser& user, uint32_t revision, uint32_t& word) {
  uint8_t* data = nullptr;
  const DlResult begun = user.beginAccess(data, revision);
  if (begun == DL_OK) word = readWord(data);
  user.endAccess();
  return begun;
}

inline DlResult userWrite(IMemoryUser& user, uint32_t revision, uint32_t word) {
  return writeCycle(user, revision, word);
}

class MemoryExchangeTest : public SystemTest {
 protected:
  void SetUp() override {
    SystemTest::SetUp();
    m_system->start(true);
    m_factory = m_system->factory();
    FactoryTestAccess::setMemoryUserStep(*m_factory, 50);
    m_provider = m_factory->createProvider("ipc://");
    ASSERT_NE(m_provider, nullptr);
    ASSERT_EQ(m_provider->start(), DlResult(DL_OK));
    m_client = connectedClient();
    waitForRetainService();
    // These cases exercise the triple buffer of input memories; the
    // system's own configuration chooses the N-element buffer.
    flatbuffers::FlatBufferBuilder builder;
    RealtimeConfigT triple;
    triple.defaultInputAcessType = AccessType::TripleBuffer;
    builder.Finish(RealtimeConfig::Pack(builder, &triple));
    Variant settings;
    settings.setFlatbuffers(builder.GetBufferPointer(), builder.GetSize());
    ASSERT_EQ(writeWhenRegistered(m_client, "datalayer/realtime/broker/settings", &settings), DlResult(DL_OK));
  }
  // A shared retain memory is asked for at the system's chunk nodes. They
  // register after the start, and the tests start without the pause that
  // covers this: wait until they answer.
  void waitForRetainService() {
    Variant value;
    ASSERT_EQ(readWhenRegistered(m_client, kRetainChunks, &value), DlResult(DL_OK));
  }
  static constexpr const char* kRetainChunks = "datalayer/retain/chunks";
  void TearDown() override {
    delete m_client;
    if (m_provider != nullptr) m_provider->stop();
    delete m_provider;
    SystemTest::TearDown();
  }

  std::string address(const char* base) { return std::string(base) + "/" + uniqueName("m"); }
  // Serves <name>/info with the node and waits until it answers.
  void serveInfo(const std::string& name, FixedReadNode& info) {
    ASSERT_EQ(m_provider->registerNode(name + "/info", &info), DlResult(DL_OK));
    Variant value;
    ASSERT_EQ(readWhenRegistered(m_client, name + "/info", &value), DlResult(DL_OK));
  }

  Factory* m_factory = nullptr;
  IProvider* m_provider = nullptr;
  IClient* m_client = nullptr;
};

}  // namespace comm::datalayer::test
