// The N-element buffer's chunk protocol through the owner's write steps and
// the users' accesses, in one process and across forked reader processes.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <deque>
#include <stdexcept>
#include <thread>
#include <vector>

#include "memory_ntel.h"
#include "ntel_buffer.h"
#include "support/ntel_buffer_access.h"

namespace comm::datalayer::test {

using ntelbuffer::NTelBufferAlgo;

namespace {

MemoryT inputMemory(uint64_t size) {
  MemoryT memory;
  memory.type = MemoryType::Input;
  memory.sizeBytes = size;
  return memory;
}

// One image through the owner's write steps.
void publishWord(BufferInputNtel& owner, uint32_t revision, uint32_t value) {
  uint8_t* data = nullptr;
  ASSERT_EQ(NTelBufferTestAccess::beginWrite(owner, data, revision), DlResult(DL_OK));
  std::memcpy(data, &value, sizeof value);
  NTelBufferTestAccess::endWrite(owner);
}

uint32_t heldWord(const uint8_t* data) {
  uint32_t value = 0;
  std::memcpy(&value, data, sizeof value);
  return value;
}

// A user of the owner's memory whose wait for a chunk is bounded by waitMs.
std::unique_ptr<MemoryUserInputNTelBuf> userOf(const MemoryT& memory, uint32_t waitMs) {
  auto user = std::make_unique<MemoryUserInputNTelBuf>(memory, nullptr);
  NTelBufferTestAccess::setWaitMs(*user, waitMs);
  return user;
}

// The shared-memory object the owner's memory names.
std::string objectOf(const MemoryT& memory) {
  std::string object;
  uint16_t n = 0;
  return NTelBufferTestAccess::parseId(memory.id, object, n) ? object : std::string();
}

}  // namespace

TEST(NTelBuffer, RefusesTooSmallN) {
  for (uint16_t n : {0, 1, 2}) EXPECT_THROW(NTelBufferAlgo::create(n, 16), std::runtime_error) << n;
  EXPECT_EQ(NTelBufferAlgo::open("/datalayer.none", 2, 16), nullptr);
}

TEST(NTelBuffer, ReadersGetTheNewestImageAndHoldOlderOnes) {
  MemoryT memory = inputMemory(64);
  BufferInputNtel owner(memory, 6);
  auto reader = userOf(memory, 50);
  uint8_t* held = nullptr;
  EXPECT_EQ(reader->beginAccess(held, 1), DlResult(DL_RT_NOVALIDDATA));
  publishWord(owner, 1, 10);
  ASSERT_EQ(reader->beginAccess(held, 1), DlResult(DL_OK));
  for (uint32_t cycle = 11; cycle < 40; ++cycle) publishWord(owner, 1, cycle);
  EXPECT_EQ(heldWord(held), 10u);  // still the image it took
  auto newest = userOf(memory, 50);
  uint8_t* latest = nullptr;
  ASSERT_EQ(newest->beginAccess(latest, 1), DlResult(DL_OK));
  EXPECT_EQ(heldWord(latest), 39u);
  auto wrong = userOf(memory, 50);
  uint8_t* other = reinterpret_cast<uint8_t*>(0x1);
  EXPECT_EQ(wrong->beginAccess(other, 2), DlResult(DL_RT_WRONGREVISON));
  EXPECT_EQ(other, nullptr);
  EXPECT_EQ(reader->endAccess(), DlResult(DL_OK));
  EXPECT_EQ(newest->endAccess(), DlResult(DL_OK));
  owner.destroy();
  uint8_t* data = reinterpret_cast<uint8_t*>(0x1);
  EXPECT_EQ(NTelBufferTestAccess::beginWrite(owner, data, 1), DlResult(DL_RT_INVALIDOBJECT));
  EXPECT_EQ(data, nullptr);
}

// N = 6: four reader processes pin four chunks while the owner keeps
// publishing; a fifth distinct chunk cannot be pinned until one is released.
TEST(NTelBuffer, FifthReaderWaitsUntilAChunkIsReleased) {
  MemoryT memory = inputMemory(64);
  BufferInputNtel owner(memory, 6);
  int release[2];
  int ready[2];
  ASSERT_EQ(pipe(release), 0);
  ASSERT_EQ(pipe(ready), 0);
  std::vector<pid_t> children;
  for (uint32_t reader = 0; reader < 4; ++reader) {
    publishWord(owner, 1, 100 + reader);
    const pid_t child = fork();
    if (child == 0) {
      auto mine = userOf(memory, 2000);
      uint8_t* data = nullptr;
      int code = 1;
      if (mine->beginAccess(data, 1) == DlResult(DL_OK) && heldWord(data) == 100 + reader) code = 0;
      char byte = static_cast<char>(code);
      (void)!write(ready[1], &byte, 1);
      (void)!read(release[0], &byte, 1);
      // The held image never changed under the reader.
      if (code == 0 && heldWord(data) != 100 + reader) code = 2;
      mine->endAccess();
      _exit(code);
    }
    children.push_back(child);
    char byte = 1;
    ASSERT_EQ(read(ready[0], &byte, 1), 1);
    ASSERT_EQ(byte, 0);
  }
  for (uint32_t cycle = 0; cycle < 100; ++cycle) publishWord(owner, 1, 1000 + cycle);
  auto fifth = userOf(memory, 100);
  uint8_t* data = nullptr;
  EXPECT_EQ(fifth->beginAccess(data, 1), DlResult(DL_RT_MEMORYLOCKED));
  char go = 0;
  ASSERT_EQ(write(release[1], &go, 1), 1);
  NTelBufferTestAccess::setWaitMs(*fifth, 2000);
  ASSERT_EQ(fifth->beginAccess(data, 1), DlResult(DL_OK));
  EXPECT_EQ(heldWord(data), 1099u);
  EXPECT_EQ(fifth->endAccess(), DlResult(DL_OK));
  for (size_t i = 1; i < children.size(); ++i) ASSERT_EQ(write(release[1], &go, 1), 1);
  for (pid_t child : children) {
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
}

TEST(NTelBuffer, BadLastPublishedIndexIsRefused) {
  MemoryT memory = inputMemory(16);
  BufferInputNtel owner(memory, 3);
  publishWord(owner, 0, 1);
  auto peer = NTelBufferAlgo::open(objectOf(memory), 3, 16);
  ASSERT_NE(peer, nullptr);
  EXPECT_EQ(NTelBufferAlgo::open(objectOf(memory), 4, 16), nullptr);  // N and size disagree
  // Any process can write the area: an index beyond N addresses nothing.
  std::atomic<uint32_t>* last = reinterpret_cast<std::atomic<uint32_t>*>(peer->chunkData(0) - ntelbuffer::dataOffset(3) + 20);
  last->store(7);
  auto user = userOf(memory, 50);
  uint8_t* data = reinterpret_cast<uint8_t*>(0x1);
  EXPECT_EQ(user->beginAccess(data, 0), DlResult(DL_RT_INVALIDOBJECT));
  EXPECT_EQ(data, nullptr);
}

// Any process can write the state words: with no chunk left free the
// writer is refused at once instead of scanning for ever in the cycle, and
// takes the first chunk that is free again.
TEST(NTelBuffer, AWriterThatFindsNoFreeChunkIsRefusedNotSpinning) {
  MemoryT memory = inputMemory(16);
  BufferInputNtel owner(memory, 3);
  NTelBufferTestAccess::setInputImage(owner, false);
  publishWord(owner, 0, 1);
  auto peer = NTelBufferAlgo::open(objectOf(memory), 3, 16);
  ASSERT_NE(peer, nullptr);
  auto* words = reinterpret_cast<std::atomic<uint64_t>*>(peer->chunkData(0) - ntelbuffer::dataOffset(3) + 64);
  for (uint16_t i = 0; i < 3; ++i) words[i].store(ntelbuffer::makeWord(0, 1, ntelbuffer::Superseded));
  uint8_t* data = reinterpret_cast<uint8_t*>(0x1);
  EXPECT_EQ(NTelBufferTestAccess::beginWrite(owner, data, 0), DlResult(DL_RT_MEMORYLOCKED));
  EXPECT_EQ(data, nullptr);
  NTelBufferTestAccess::endWrite(owner);  // nothing held: nothing published
  for (uint16_t i = 0; i < 3; ++i) EXPECT_EQ(words[i].load(), ntelbuffer::makeWord(0, 1, ntelbuffer::Superseded)) << i;
  words[1].store(0);
  ASSERT_EQ(NTelBufferTestAccess::beginWrite(owner, data, 0), DlResult(DL_OK));
  EXPECT_EQ(ntelbuffer::stateOf(words[1].load()), ntelbuffer::Writing);
  const uint32_t value = 5;
  std::memcpy(data, &value, sizeof value);
  NTelBufferTestAccess::endWrite(owner);
  EXPECT_EQ(ntelbuffer::stateOf(words[1].load()), ntelbuffer::Published);
  EXPECT_EQ(heldWord(peer->chunkData(1)), 5u);
}

// Readers that end while they pin chunks never give their units back: the
// others wait a bounded time and are refused, the writer goes on, and an
// invalidation wakes a waiter with no valid data.
TEST(NTelBuffer, ReadersThatEndHoldingChunksLeaveOthersRefusedNotWaiting) {
  MemoryT memory = inputMemory(64);
  BufferInputNtel owner(memory, 4);
  for (uint32_t reader = 0; reader < 2; ++reader) {
    publishWord(owner, 1, 100 + reader);
    const pid_t child = fork();
    if (child == 0) {
      auto mine = userOf(memory, 2000);
      uint8_t* data = nullptr;
      _exit(mine->beginAccess(data, 1) == DlResult(DL_OK) ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  publishWord(owner, 1, 200);
  auto user = userOf(memory, 50);
  uint8_t* data = reinterpret_cast<uint8_t*>(0x1);
  EXPECT_EQ(user->beginAccess(data, 1), DlResult(DL_RT_MEMORYLOCKED));
  EXPECT_EQ(data, nullptr);
  publishWord(owner, 1, 201);
  NTelBufferTestAccess::setWaitMs(*user, 5000);
  DlResult woken = DL_OK;
  std::thread waiter([&] { woken = user->beginAccess(data, 1); });
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  owner.destroy();
  waiter.join();
  // Woken in its wait: no valid data; a waiter that came only after the
  // invalidation finds the area invalid. One left waiting would time out.
  EXPECT_TRUE(woken == DlResult(DL_RT_NOVALIDDATA) || woken == DlResult(DL_RT_INVALIDOBJECT)) << std::hex << woken;
  EXPECT_EQ(data, nullptr);
}

}  // namespace comm::datalayer::test

#include "memory_fixture.h"
#include "realtime_config_generated.h"

namespace comm::datalayer::test {

// Hands a RealtimeConfig value to the factory as the broker does: as the
// record the value unpacks to. The factory keeps the record's address, so
// every record handed over lives as long as the test program.
inline void handOver(Factory& factory, const Variant& value) {
  static std::deque<std::unique_ptr<RealtimeConfigT>> kept;
  kept.emplace_back(flatbuffers::GetRoot<RealtimeConfig>(value.getData())->UnPack());
  factory.setRTConfig(kept.back().get());
}

TEST(NTelBufferUser, IdsNeedAnObjectAndAnNOfAtLeastThree) {
  const std::string object = "/datalayer.00000000-0000-0000-0000-000000000001";
  const struct {
    std::string id;
    bool ok;
  } cases[] = {{object + "|6", true},  {object + "|3", true},   {object + "|2", false}, {object + "|0", false},
               {object + "|", false},  {object, false},         {object + "|x", false}, {object + "|65536", false},
               {"/etc|6", false}};
  for (const auto& c : cases) {
    std::string parsed;
    uint16_t n = 0;
    EXPECT_EQ(NTelBufferTestAccess::parseId(c.id, parsed, n), c.ok) << c.id;
  }
}

// A real-time configuration whose inputs take the N-element buffer with this
// N, or, with 0, the triple buffer.
Variant inputConfig(uint16_t n) {
  RealtimeConfigT object;
  object.defaultInputAcessType = n == 0 ? AccessType::TripleBuffer : AccessType::NTelBuf;
  object.nTelBufConfig = std::make_unique<NTelBufferConfigT>();
  object.nTelBufConfig->defaultN = n;
  flatbuffers::FlatBufferBuilder builder;
  builder.Finish(RealtimeConfig::Pack(builder, &object));
  Variant value;
  value.setFlatbuffers(builder.GetBufferPointer(), builder.GetSize());
  return value;
}

// An owner that goes without destroy() still invalidates its area: a user
// that keeps its mapping sees the memory gone, not its last image.
TEST(NTelBufferUser, AnOwnerDestroyedWithoutDestroyLeavesItsUsersAnInvalidArea) {
  MemoryT memory;
  memory.type = MemoryType::Input;
  memory.sizeBytes = 16;
  auto buffer = std::make_unique<BufferInputNtel>(memory, 6);
  uint8_t* data = nullptr;
  ASSERT_EQ(NTelBufferTestAccess::beginWrite(*buffer, data, 1), DlResult(DL_OK));
  data[0] = 7;
  NTelBufferTestAccess::endWrite(*buffer);
  MemoryUserInputNTelBuf user(memory, nullptr);
  NTelBufferTestAccess::setWaitMs(user, 50);
  ASSERT_EQ(user.beginAccess(data, 1), DlResult(DL_OK));
  EXPECT_EQ(data[0], 7);
  ASSERT_EQ(user.endAccess(), DlResult(DL_OK));
  buffer.reset();
  data = reinterpret_cast<uint8_t*>(0x1);
  EXPECT_EQ(user.beginAccess(data, 1), DlResult(DL_RT_INVALIDOBJECT));
  EXPECT_EQ(data, nullptr);
}

// Before the first image the memory nodes' read copies nothing; the reader
// holds no chunk afterwards.
TEST(NTelBufferUser, AReadBeforeTheFirstImageCopiesNothing) {
  MemoryT memory;
  memory.type = MemoryType::Input;
  memory.sizeBytes = 4;
  BufferInputNtel buffer(memory, 6);
  uint8_t bytes[4] = {0xAA, 0xAA, 0xAA, 0xAA};
  EXPECT_EQ(buffer.readNRT(bytes, 0, 4), DlResult(DL_OK));
  for (const uint8_t byte : bytes) EXPECT_EQ(byte, 0xAA);
  uint8_t* data = reinterpret_cast<uint8_t*>(0x1);
  EXPECT_EQ(buffer.beginUserAccess(data, 0), DlResult(DL_RT_NOVALIDDATA));
  EXPECT_EQ(data, nullptr);
  EXPECT_EQ(buffer.endUserAccess(), DlResult(DL_OK));
}

// A destroyed area copies nothing either, but says so: the memory's nodes
// answer its failure instead of an image of zeros as a success.
TEST(NTelBufferUser, AReadOfADestroyedAreaCopiesNothingAndFails) {
  MemoryT memory;
  memory.type = MemoryType::Input;
  memory.sizeBytes = 4;
  BufferInputNtel buffer(memory, 6);
  uint8_t* data = nullptr;
  ASSERT_EQ(NTelBufferTestAccess::beginWrite(buffer, data, 0), DlResult(DL_OK));
  data[0] = 7;
  NTelBufferTestAccess::endWrite(buffer);
  buffer.destroy();
  uint8_t bytes[4] = {0xAA, 0xAA, 0xAA, 0xAA};
  EXPECT_EQ(buffer.readNRT(bytes, 0, 4), DlResult(DL_RT_INVALIDOBJECT));
  for (const uint8_t byte : bytes) EXPECT_EQ(byte, 0xAA);
}

// The memory's nodes reach the area through the non-real-time side. A
// write is refused, not answered as done; a range beyond the area copies
// nothing; a second begin while a chunk is held is refused, since the held
// chunk would stay pinned for good (its semaphore unit never returned).
TEST(NTelBufferUser, TheNodesSideRefusesWritesRangesBeyondTheAreaAndASecondBegin) {
  MemoryT memory;
  memory.type = MemoryType::Input;
  memory.sizeBytes = 8;
  BufferInputNtel buffer(memory, 3);
  uint8_t* data = nullptr;
  ASSERT_EQ(NTelBufferTestAccess::beginWrite(buffer, data, 2), DlResult(DL_OK));
  std::memset(data, 0x11, 8);
  NTelBufferTestAccess::endWrite(buffer);

  const uint8_t other[8] = {0x22, 0x22, 0x22, 0x22, 0x22, 0x22, 0x22, 0x22};
  EXPECT_EQ(buffer.writeNRT(other, 2, 0, sizeof other), DlResult(DL_UNSUPPORTED));
  const struct {
    uint64_t offset;
    uint64_t length;
    DlResult expected;
  } ranges[] = {{0, 8, DL_OK}, {4, 4, DL_OK}, {4, 5, DL_INVALID_VALUE}, {9, 0, DL_INVALID_VALUE},
                {1, UINT64_MAX, DL_INVALID_VALUE}};
  for (const auto& r : ranges) {
    uint8_t bytes[8] = {0, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(buffer.readNRT(bytes, r.offset, r.length), r.expected) << r.offset << "+" << r.length;
    EXPECT_EQ(bytes[0], r.expected == DlResult(DL_OK) && r.length != 0 ? 0x11 : 0) << r.offset;
  }

  ASSERT_EQ(buffer.beginUserAccess(data, 2), DlResult(DL_OK));
  uint8_t* again = reinterpret_cast<uint8_t*>(0x1);
  EXPECT_EQ(buffer.beginUserAccess(again, 2), DlResult(DL_RT_MEMORYLOCKED));
  EXPECT_EQ(again, nullptr);
  EXPECT_EQ(buffer.endUserAccess(), DlResult(DL_OK));
  // Every unit is back: a user takes the only one N = 3 leaves, and a
  // reader of the nodes' side after it is not kept waiting.
  auto user = userOf(memory, 50);
  ASSERT_EQ(user->beginAccess(data, 2), DlResult(DL_OK));
  EXPECT_EQ(data[0], 0x11);
  EXPECT_EQ(user->endAccess(), DlResult(DL_OK));
  ASSERT_EQ(buffer.beginUserAccess(data, 2), DlResult(DL_OK));
  EXPECT_EQ(buffer.endUserAccess(), DlResult(DL_OK));
}

class NTelBufferFactoryTest : public MemoryExchangeTest {};

TEST_F(NTelBufferFactoryTest, InputOwnerAndUserThroughTheFactory) {
  handOver(*m_factory, inputConfig(6));
  const std::string name = address("ntel");
  std::shared_ptr<IMemoryOwner> owner;
  ASSERT_EQ(m_factory->createMemorySync(owner, name, m_provider, 16, MemoryType::Input), DlResult(DL_OK));
  ASSERT_EQ(owner->setMemoryMap(mapWithRevision(3)), DlResult(DL_OK));
  ASSERT_EQ(ownerWrite(*owner, 3, 42), DlResult(DL_OK));
  std::shared_ptr<IMemoryUser> user;
  ASSERT_EQ(m_factory->openMemory(user, name), DlResult(DL_OK));
  uint32_t revision = 0;
  ASSERT_TRUE(waitForMap(*user, revision));
  uint32_t word = 0;
  ASSERT_TRUE(eventually([&] { return userRead(*user, 3, word) == DlResult(DL_OK); }));
  EXPECT_EQ(word, 42u);
  uint8_t* data = nullptr;
  ASSERT_EQ(user->beginAccess(data, 3), DlResult(DL_OK));
  ASSERT_EQ(ownerWrite(*owner, 3, 43), DlResult(DL_OK));
  EXPECT_EQ(readWord(data), 42u);  // the held image stays
  user->endAccess();
  ASSERT_EQ(userRead(*user, 3, word), DlResult(DL_OK));
  EXPECT_EQ(word, 43u);
  m_factory->closeMemory(user);
  m_factory->deleteMemorySync(owner);

  handOver(*m_factory, inputConfig(2));
  EXPECT_EQ(m_factory->createMemorySync(owner, address("ntel"), m_provider, 16, MemoryType::Input),
            DlResult(DL_CREATION_FAILED));
  handOver(*m_factory, inputConfig(0));
}

}  // namespace comm::datalayer::test


namespace comm::datalayer::test {

TEST_F(NTelBufferFactoryTest, RealtimeConfigurationChoosesTheBuffer) {
  const auto config = [](AccessType type, int n) {
    RealtimeConfigT object;
    object.defaultInputAcessType = type;
    if (n >= 0) {
      object.nTelBufConfig = std::make_unique<NTelBufferConfigT>();
      object.nTelBufConfig->defaultN = static_cast<uint16_t>(n);
    }
    flatbuffers::FlatBufferBuilder builder;
    builder.Finish(RealtimeConfig::Pack(builder, &object));
    Variant value;
    value.setFlatbuffers(builder.GetBufferPointer(), builder.GetSize());
    return value;
  };
  const struct {
    AccessType type;
    int n;
    AccessType expected;
    DlResult created;
  } cases[] = {{AccessType::NTelBuf, -1, AccessType::NTelBuf, DL_OK},
               {AccessType::NTelBuf, 4, AccessType::NTelBuf, DL_OK},
               {AccessType::NTelBuf, 0, AccessType::NTelBuf, DL_CREATION_FAILED},
               {AccessType::TripleBuffer, 6, AccessType::TripleBuffer, DL_OK},
               {AccessType::Unknown, 6, AccessType::TripleBuffer, DL_OK},
               {AccessType::Raw, 6, AccessType::Unknown, DL_FAILED},
               {AccessType::TripleBuffer, -1, AccessType::TripleBuffer, DL_OK}};
  for (const auto& c : cases) {
    handOver(*m_factory, config(c.type, c.n));
    const std::string name = address("cfg");
    std::shared_ptr<IMemoryOwner> owner;
    EXPECT_EQ(m_factory->createMemorySync(owner, name, m_provider, 8, MemoryType::Input), c.created) << c.n;
    if (!owner) continue;
    Variant info;
    ASSERT_EQ(readWhenRegistered(m_client, name + "/info", &info), DlResult(DL_OK));
    MemoryT memory;
    flatbuffers::GetRoot<Memory>(info.getData())->UnPackTo(&memory);
    EXPECT_EQ(memory.accessType, c.expected) << c.n;
    if (c.expected == AccessType::NTelBuf) {
      EXPECT_EQ(memory.id.substr(memory.id.find('|') + 1), std::to_string(c.n < 0 ? 6 : c.n));
    }
    m_factory->deleteMemorySync(owner);
  }
  handOver(*m_factory, inputConfig(0));
}

}  // namespace comm::datalayer::test

namespace comm::datalayer::test {

// The settings node of the real-time broker reaches the factory: new input
// memories follow it, without a direct call of setRTConfig.
TEST_F(NTelBufferFactoryTest, BrokerSettingsNodeChoosesTheBufferOfNewInputs) {
  const auto settings = [](AccessType type, uint16_t n) {
    RealtimeConfigT object;
    object.defaultInputAcessType = type;
    object.nTelBufConfig = std::make_unique<NTelBufferConfigT>();
    object.nTelBufConfig->defaultN = n;
    flatbuffers::FlatBufferBuilder builder;
    builder.Finish(RealtimeConfig::Pack(builder, &object));
    Variant value;
    value.setFlatbuffers(builder.GetBufferPointer(), builder.GetSize());
    return value;
  };
  const auto accessOf = [&](std::string& id) {
    const std::string name = address("broker");
    std::shared_ptr<IMemoryOwner> owner;
    EXPECT_EQ(m_factory->createMemorySync(owner, name, m_provider, 8, MemoryType::Input), DlResult(DL_OK));
    Variant info;
    EXPECT_EQ(readWhenRegistered(m_client, name + "/info", &info), DlResult(DL_OK));
    MemoryT memory;
    flatbuffers::GetRoot<Memory>(info.getData())->UnPackTo(&memory);
    id = memory.id;
    m_factory->deleteMemorySync(owner);
    return memory.accessType;
  };
  // The broker's settings node can be re-registered while memories come and
  // go, so each write waits for it.
  const std::string node = "datalayer/realtime/broker/settings";
  // An empty table stands for the defaults: N-element buffers of 6.
  {
    flatbuffers::FlatBufferBuilder builder;
    builder.Finish(RealtimeConfigBuilder(builder).Finish());
    Variant empty;
    empty.setFlatbuffers(builder.GetBufferPointer(), builder.GetSize());
    ASSERT_EQ(writeWhenRegistered(m_client, node, &empty), DlResult(DL_OK));
    std::string id;
    EXPECT_EQ(accessOf(id), AccessType::NTelBuf);
    EXPECT_EQ(id.substr(id.find('|')), "|6");
  }
  Variant value = settings(AccessType::NTelBuf, 5);
  ASSERT_EQ(writeWhenRegistered(m_client, node, &value), DlResult(DL_OK));
  std::string id;
  EXPECT_EQ(accessOf(id), AccessType::NTelBuf);
  EXPECT_EQ(id.substr(id.find('|')), "|5");
  value = settings(AccessType::TripleBuffer, 5);
  ASSERT_EQ(writeWhenRegistered(m_client, node, &value), DlResult(DL_OK));
  EXPECT_EQ(accessOf(id), AccessType::TripleBuffer);
  // A refused setting leaves the factory as it was.
  value = settings(AccessType::NTelBuf, 2);
  EXPECT_EQ(writeWhenRegistered(m_client, node, &value), DlResult(DL_INVALID_VALUE));
  EXPECT_EQ(accessOf(id), AccessType::TripleBuffer);
}

}  // namespace comm::datalayer::test
