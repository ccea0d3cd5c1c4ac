// Owners and users of real-time memories through the factory of a real
// data-layer system: the node tree of an owner, the user's search, map
// revisions, deletion and re-creation, users in a forked process.

#include <fcntl.h>
#include <poll.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <regex>
#include <thread>

#include "memory_fixture.h"
#include "comm/datalayer/node_base.h"
#include "memory_user.h"
#include "support/factory_test_access.h"

namespace comm::datalayer {
struct MemoryUserTestAccess {
  static MemoryUser::MemoryUserState state(const MemoryUser& user) { return user.m_state.load(); }
  static const std::string& address(const MemoryUser& user) { return user.m_address; }
};
}  // namespace comm::datalayer

namespace comm::datalayer::test {
namespace {

TEST_F(MemoryExchangeTest, OwnerServesInfoMapAndData) {
  const std::string name = address("rt");
  std::shared_ptr<IMemoryOwner> owner;
  ASSERT_EQ(m_factory->createMemorySync(owner, "/" + name + "/", m_provider, 16, MemoryType::Input), DlResult(DL_OK));
  ASSERT_NE(owner, nullptr);
  uint64_t size = 0;
  EXPECT_EQ(owner->getSize(size), DlResult(DL_OK));
  EXPECT_EQ(size, 16u);
  MemoryType type = MemoryType::Unknown;
  EXPECT_EQ(owner->getType(type), DlResult(DL_OK));
  EXPECT_EQ(type, MemoryType::Input);

  Variant info;
  ASSERT_EQ(readWhenRegistered(m_client, name + "/info", &info), DlResult(DL_OK));
  ASSERT_EQ(info.getType(), VariantType::FLATBUFFERS);
  MemoryT memory;
  flatbuffers::GetRoot<Memory>(info.getData())->UnPackTo(&memory);
  EXPECT_EQ(memory.type, MemoryType::Input);
  EXPECT_EQ(memory.accessType, AccessType::TripleBuffer);
  EXPECT_EQ(memory.sizeBytes, 16u);
  EXPECT_TRUE(std::regex_match(memory.id, std::regex("/datalayer\\.[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}"))) << memory.id;

  Variant map;
  EXPECT_EQ(m_client->readSync(name + "/map", &map, ""), DlResult(DL_OK));
  EXPECT_EQ(map.getType(), VariantType::UNKNOWN);
  ASSERT_EQ(owner->setMemoryMap(mapWithRevision(7)), DlResult(DL_OK));
  EXPECT_EQ(m_client->readSync(name + "/map", &map, ""), DlResult(DL_OK));
  ASSERT_EQ(map.getType(), VariantType::FLATBUFFERS);
  EXPECT_EQ(revisionOf(map), 7u);

  ASSERT_EQ(ownerWrite(*owner, 7, 0x11223344u), DlResult(DL_OK));
  Variant data;
  ASSERT_EQ(m_client->readSync(name + "/data", &data, ""), DlResult(DL_OK));
  ASSERT_EQ(data.getType(), VariantType::ARRAY_UINT8);
  ASSERT_EQ(data.getSize(), 16u);
  EXPECT_EQ(readWord(static_cast<const uint8_t*>(data.getData())), 0x11223344u);
  // Only the real-time owner writes an input memory.
  EXPECT_EQ(m_client->writeSync(name + "/data", &data, ""), DlResult(DL_UNSUPPORTED));

  // The timing nodes below the address.
  Variant histogram;
  EXPECT_NE(m_client->readSync(name + "/histogram/active", &histogram, ""), DlResult(DL_INVALID_ADDRESS));

  EXPECT_EQ(m_factory->deleteMemorySync(owner), DlResult(DL_OK));
  EXPECT_EQ(owner, nullptr);
  EXPECT_TRUE(eventually([&] { return m_client->readSync(name + "/info", &info, "") == DlResult(DL_INVALID_ADDRESS); }));
}

struct CreationCase {
  const char* name;
  uint64_t size;
  int8_t type;
  DLR_RESULT expected;
};

void PrintTo(const CreationCase& c, std::ostream* out) { *out << c.name; }

class MemoryCreationTest : public MemoryExchangeTest, public ::testing::WithParamInterface<CreationCase> {};

TEST_P(MemoryCreationTest, AnswersOnceAndHandsOutAnOwnerOnlyOnSuccess) {
  const CreationCase& c = GetParam();
  int calls = 0;
  DlResult seen;
  std::shared_ptr<IMemoryOwner> created;
  const DlResult result = m_factory->createMemoryAsync(
      address("rt"), m_provider, c.size, static_cast<MemoryType>(c.type),
      [&](DlResult r, std::shared_ptr<IMemoryOwner> owner) {
        ++calls;
        seen = r;
        created = std::move(owner);
      });
  EXPECT_EQ(result, DlResult(c.expected));
  EXPECT_EQ(seen, DlResult(c.expected));
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(created != nullptr, c.expected == DL_OK);
  if (created) {
    uint64_t size = 0;
    created->getSize(size);
    EXPECT_EQ(size, c.size);
    m_factory->deleteMemorySync(created);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Table, MemoryCreationTest,
    ::testing::Values(CreationCase{"Input", 64, 1, DL_OK}, CreationCase{"Output", 64, 2, DL_OK},
                      CreationCase{"Shared", 64, 4, DL_OK}, CreationCase{"EmptyShared", 0, 4, DL_OK},
                      CreationCase{"LargestInput", 2097152, 1, DL_OK},
                      CreationCase{"TooLarge", 2097153, 1, DL_OUT_OF_MEMORY},
                      CreationCase{"SharedRetain", 64, 3, DL_OK},
                      CreationCase{"TriggerInput", 64, 5, DL_OK},
                      CreationCase{"TriggerOutput", 64, 6, DL_OK},
                      CreationCase{"KindZero", 64, 0, DL_FAILED}, CreationCase{"KindSeven", 64, 7, DL_FAILED}),
    [](const ::testing::TestParamInfo<CreationCase>& info) { return std::string(info.param.name); });

// One owner per address: a second creation while the first owner lives is
// refused and harms neither the first owner's nodes nor its area; once the
// first is deleted the address can be created again.
struct OwnerKind {
  const char* name;
  MemoryType type;
};

void PrintTo(const OwnerKind& kind, std::ostream* out) { *out << kind.name; }

class MemorySecondOwnerTest : public MemoryExchangeTest, public ::testing::WithParamInterface<OwnerKind> {};

TEST_P(MemorySecondOwnerTest, IsRefusedAndLeavesTheFirstIntact) {
  const MemoryType type = GetParam().type;
  const std::string name = address("rt");
  std::shared_ptr<IMemoryOwner> first;
  ASSERT_EQ(m_factory->createMemorySync(first, name, m_provider, 16, type), DlResult(DL_OK));
  ASSERT_EQ(first->setMemoryMap(mapWithRevision(3)), DlResult(DL_OK));
  Variant info;
  ASSERT_EQ(readWhenRegistered(m_client, name + "/info", &info), DlResult(DL_OK));
  MemoryT before;
  flatbuffers::GetRoot<Memory>(info.getData())->UnPackTo(&before);

  // Also under another spelling of the same address.
  for (const std::string& again : {name, "/" + name + "/", "//" + name + "//"}) {
    std::shared_ptr<IMemoryOwner> second;
    int calls = 0;
    DlResult answered;
    EXPECT_EQ(m_factory->createMemoryAsync(again, m_provider, 16, type,
                                           [&](DlResult result, std::shared_ptr<IMemoryOwner> created) {
                                             ++calls;
                                             answered = result;
                                             second = std::move(created);
                                           }),
              DlResult(DL_ALREADY_EXISTS));
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(answered, DlResult(DL_ALREADY_EXISTS));
    EXPECT_EQ(second, nullptr);
    EXPECT_EQ(m_factory->createMemorySync(second, again, m_provider, 32, type), DlResult(DL_ALREADY_EXISTS));
    EXPECT_EQ(second, nullptr);
    EXPECT_EQ(m_factory->deleteMemorySync(second), DlResult(DL_OK));
  }

  // The first owner's nodes still describe its own area, and it still works.
  Variant after;
  ASSERT_EQ(m_client->readSync(name + "/info", &after, ""), DlResult(DL_OK));
  ASSERT_EQ(after.getType(), VariantType::FLATBUFFERS);
  MemoryT now;
  flatbuffers::GetRoot<Memory>(after.getData())->UnPackTo(&now);
  EXPECT_EQ(now.id, before.id);
  EXPECT_EQ(now.sizeBytes, 16u);
  Variant map;
  ASSERT_EQ(m_client->readSync(name + "/map", &map, ""), DlResult(DL_OK));
  ASSERT_EQ(map.getType(), VariantType::FLATBUFFERS);
  EXPECT_EQ(revisionOf(map), 3u);
  uint8_t* data = nullptr;
  EXPECT_EQ(first->beginAccess(data, 3), DlResult(DL_OK));
  EXPECT_EQ(first->endAccess(), DlResult(DL_OK));

  // Deleted, the address is free again.
  ASSERT_EQ(m_factory->deleteMemorySync(first), DlResult(DL_OK));
  ASSERT_EQ(m_factory->createMemorySync(first, name, m_provider, 16, type), DlResult(DL_OK));
  ASSERT_NE(first, nullptr);
  m_factory->deleteMemorySync(first);
}

INSTANTIATE_TEST_SUITE_P(Types, MemorySecondOwnerTest,
                         ::testing::Values(OwnerKind{"Input", MemoryType::Input},
                                           OwnerKind{"Output", MemoryType::Output},
                                           OwnerKind{"Shared", MemoryType::Shared},
                                           OwnerKind{"SharedRetain", MemoryType::SharedRetain}),
                         [](const ::testing::TestParamInfo<OwnerKind>& info) { return std::string(info.param.name); });

// An owner still held elsewhere after its deletion keeps its address until
// it is gone: its destruction unregisters the nodes below the address.
TEST_F(MemoryExchangeTest, AddressIsFreeOnlyWhenTheLastHandleOfTheOwnerIsGone) {
  const std::string name = address("rt");
  std::shared_ptr<IMemoryOwner> owner;
  ASSERT_EQ(m_factory->createMemorySync(owner, name, m_provider, 8, MemoryType::Input), DlResult(DL_OK));
  std::shared_ptr<IMemoryOwner> kept = owner;
  ASSERT_EQ(m_factory->deleteMemorySync(owner), DlResult(DL_OK));
  std::shared_ptr<IMemoryOwner> next;
  EXPECT_EQ(m_factory->createMemorySync(next, name, m_provider, 8, MemoryType::Input), DlResult(DL_ALREADY_EXISTS));
  kept.reset();
  ASSERT_EQ(m_factory->createMemorySync(next, name, m_provider, 8, MemoryType::Input), DlResult(DL_OK));
  Variant info;
  EXPECT_EQ(readWhenRegistered(m_client, name + "/info", &info), DlResult(DL_OK));
  m_factory->deleteMemorySync(next);
}

TEST_F(MemoryExchangeTest, InputUserFollowsRevisionsDeletionAndRecreation) {
  const std::string name = address("rt");
  std::shared_ptr<IMemoryUser> user;
  ASSERT_EQ(m_factory->openMemory(user, name), DlResult(DL_OK));
  ASSERT_NE(user, nullptr);
  uint8_t* data = nullptr;
  EXPECT_EQ(user->beginAccess(data, 0), DlResult(DL_RT_NOTOPEN));
  EXPECT_EQ(user->endAccess(), DlResult(DL_RT_NOTOPEN));
  Variant map;
  EXPECT_EQ(user->getMemoryMap(map), DlResult(DL_RT_INVALIDMEMORYMAP));

  std::shared_ptr<IMemoryOwner> owner;
  ASSERT_EQ(m_factory->createMemorySync(owner, name, m_provider, 8, MemoryType::Input), DlResult(DL_OK));
  ASSERT_EQ(owner->setMemoryMap(mapWithRevision(1)), DlResult(DL_OK));
  ASSERT_EQ(ownerWrite(*owner, 1, 100), DlResult(DL_OK));
  uint32_t revision = 0;
  ASSERT_TRUE(waitForMap(*user, revision));
  EXPECT_EQ(revision, 1u);
  auto* concrete = dynamic_cast<MemoryUser*>(user.get());
  ASSERT_NE(concrete, nullptr);
  EXPECT_EQ(MemoryUserTestAccess::state(*concrete), MemoryUser::OPEN);
  uint64_t size = 0;
  EXPECT_EQ(user->getSize(size), DlResult(DL_OK));
  EXPECT_EQ(size, 8u);

  // Cycle by cycle.
  for (uint32_t cycle = 101; cycle < 110; ++cycle) {
    ASSERT_EQ(ownerWrite(*owner, 1, cycle), DlResult(DL_OK));
    uint32_t word = 0;
    ASSERT_EQ(userRead(*user, 1, word), DlResult(DL_OK));
    EXPECT_EQ(word, cycle);
  }

  // A new revision: refused once, then the map is read again.
  ASSERT_EQ(owner->setMemoryMap(mapWithRevision(2)), DlResult(DL_OK));
  ASSERT_EQ(ownerWrite(*owner, 2, 200), DlResult(DL_OK));
  uint32_t word = 0;
  EXPECT_EQ(userRead(*user, 1, word), DlResult(DL_RT_WRONGREVISON));
  ASSERT_TRUE(waitForMap(*user, revision));
  EXPECT_EQ(revision, 2u);
  ASSERT_EQ(userRead(*user, 2, word), DlResult(DL_OK));
  EXPECT_EQ(word, 200u);

  // Deleted: closed object, then the search begins anew.
  ASSERT_EQ(m_factory->deleteMemorySync(owner), DlResult(DL_OK));
  EXPECT_EQ(userRead(*user, 2, word), DlResult(DL_RT_INVALIDOBJECT));
  EXPECT_TRUE(eventually([&] { return userRead(*user, 2, word) == DlResult(DL_RT_NOTOPEN); }));

  // Created anew under the same address with a new object.
  ASSERT_EQ(m_factory->createMemorySync(owner, name, m_provider, 8, MemoryType::Input), DlResult(DL_OK));
  ASSERT_EQ(owner->setMemoryMap(mapWithRevision(3)), DlResult(DL_OK));
  ASSERT_EQ(ownerWrite(*owner, 3, 300), DlResult(DL_OK));
  ASSERT_TRUE(waitForMap(*user, revision));
  EXPECT_EQ(revision, 3u);
  ASSERT_EQ(userRead(*user, 3, word), DlResult(DL_OK));
  EXPECT_EQ(word, 300u);

  EXPECT_EQ(m_factory->closeMemory(user), DlResult(DL_OK));
  EXPECT_EQ(user, nullptr);
  EXPECT_EQ(m_factory->closeMemory(user), DlResult(DL_OK));
  m_factory->deleteMemorySync(owner);
}

TEST_F(MemoryExchangeTest, OutputUserWritesWhatTheOwnerReads) {
  const std::string name = address("rt");
  std::shared_ptr<IMemoryOwner> owner;
  ASSERT_EQ(m_factory->createMemorySync(owner, name, m_provider, 8, MemoryType::Output), DlResult(DL_OK));
  ASSERT_EQ(owner->setMemoryMap(mapWithRevision(5)), DlResult(DL_OK));
  std::shared_ptr<IMemoryUser> user;
  ASSERT_EQ(m_factory->openMemory(user, name), DlResult(DL_OK));
  uint32_t revision = 0;
  ASSERT_TRUE(waitForMap(*user, revision));
  EXPECT_EQ(revision, 5u);
  for (uint32_t cycle = 1; cycle < 5; ++cycle) {
    uint8_t* data = nullptr;
    ASSERT_EQ(user->beginAccess(data, 5), DlResult(DL_OK));
    writeWord(data, cycle * 11);
    ASSERT_EQ(user->endAccess(), DlResult(DL_OK));
    ASSERT_EQ(owner->beginAccess(data, 5), DlResult(DL_OK));
    EXPECT_EQ(readWord(data), cycle * 11);
    ASSERT_EQ(owner->endAccess(), DlResult(DL_OK));
  }
  // The owner's new map restamps the area: the user's old revision fails.
  ASSERT_EQ(owner->setMemoryMap(mapWithRevision(6)), DlResult(DL_OK));
  uint8_t* data = nullptr;
  EXPECT_EQ(user->beginAccess(data, 5), DlResult(DL_RT_WRONGREVISON));
  user->endAccess();
  ASSERT_TRUE(waitForMap(*user, revision));
  EXPECT_EQ(revision, 6u);

  // A node write with the map's revision reaches the owner.
  Variant bytes;
  const uint8_t written[8] = {9, 0, 0, 0, 1, 2, 3, 4};
  bytes.setArray(VariantType::ARRAY_UINT8, written, sizeof written);
  EXPECT_EQ(m_client->writeSync(name + "/data", &bytes, ""), DlResult(DL_OK));
  ASSERT_EQ(owner->beginAccess(data, 6), DlResult(DL_OK));
  EXPECT_EQ(std::memcmp(data, written, sizeof written), 0);
  owner->endAccess();
  Variant wrongType;
  wrongType.setValue(std::string("text"));
  EXPECT_EQ(m_client->writeSync(name + "/data", &wrongType, ""), DlResult(DL_TYPE_MISMATCH));
  m_factory->closeMemory(user);
  m_factory->deleteMemorySync(owner);
}

TEST_F(MemoryExchangeTest, SharedUserSeesTheOwnersBytesAndRevision) {
  const std::string name = address("rt");
  std::shared_ptr<IMemoryOwner> owner;
  ASSERT_EQ(m_factory->createMemorySync(owner, name, m_provider, 8, MemoryType::Shared), DlResult(DL_OK));
  ASSERT_EQ(owner->setMemoryMap(mapWithRevision(4)), DlResult(DL_OK));
  uint8_t* ownerData = nullptr;
  ASSERT_EQ(owner->beginAccess(ownerData, 4), DlResult(DL_OK));
  std::shared_ptr<IMemoryUser> user;
  ASSERT_EQ(m_factory->openMemory(user, name), DlResult(DL_OK));
  uint32_t revision = 0;
  ASSERT_TRUE(waitForMap(*user, revision));
  writeWord(ownerData, 77);
  owner->endAccess();
  uint32_t word = 0;
  ASSERT_EQ(userRead(*user, 4, word), DlResult(DL_OK));
  EXPECT_EQ(word, 77u);
  // Another revision shows at once, before anything is written.
  ASSERT_EQ(owner->beginAccess(ownerData, 9), DlResult(DL_OK));
  owner->endAccess();
  EXPECT_EQ(userRead(*user, 4, word), DlResult(DL_RT_WRONGREVISON));
  m_factory->deleteMemorySync(owner);
  EXPECT_EQ(userRead(*user, 9, word), DlResult(DL_RT_INVALIDOBJECT));
  m_factory->closeMemory(user);
}

// The module's accesses never stand on a concrete user that the client's
// thread replaced: accesses in a tight loop while the owner goes and comes.
TEST_F(MemoryExchangeTest, AccessesInATightLoopSurviveDeletionAndRecreation) {
  const std::string name = address("rt");
  std::shared_ptr<IMemoryOwner> owner;
  ASSERT_EQ(m_factory->createMemorySync(owner, name, m_provider, 64, MemoryType::Input), DlResult(DL_OK));
  ASSERT_EQ(owner->setMemoryMap(mapWithRevision(1)), DlResult(DL_OK));
  ASSERT_EQ(ownerWrite(*owner, 1, 1), DlResult(DL_OK));
  std::shared_ptr<IMemoryUser> user;
  ASSERT_EQ(m_factory->openMemory(user, name), DlResult(DL_OK));
  uint32_t revision = 0;
  ASSERT_TRUE(waitForMap(*user, revision));

  std::atomic<bool> stop{false};
  std::atomic<uint32_t> reads{0};
  std::thread module([&] {
    while (!stop.load()) {
      uint8_t* data = nullptr;
      if (user->beginAccess(data, 1) == DL_OK) {
        volatile uint8_t sum = 0;
        for (int i = 0; i < 64; ++i) sum = static_cast<uint8_t>(sum + data[i]);
        reads.fetch_add(1);
      }
      user->endAccess();
    }
  });
  for (int round = 0; round < 5; ++round) {
    ASSERT_EQ(m_factory->deleteMemorySync(owner), DlResult(DL_OK));
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_EQ(m_factory->createMemorySync(owner, name, m_provider, 64, MemoryType::Input), DlResult(DL_OK));
    ASSERT_EQ(owner->setMemoryMap(mapWithRevision(1)), DlResult(DL_OK));
    ASSERT_EQ(ownerWrite(*owner, 1, 1), DlResult(DL_OK));
    const uint32_t before = reads.load();
    EXPECT_TRUE(eventually([&] { return reads.load() > before; }));
  }
  stop.store(true);
  module.join();
  m_factory->closeMemory(user);
  m_factory->deleteMemorySync(owner);
}

// Remote users exchange the whole area as the value of <address>/data
// through a client of their own; the revision they pass does not matter.
TEST_F(MemoryExchangeTest, RemoteUsersReadAndWriteThroughTheDataNode) {
  const std::string input = address("rt");
  const std::string output = address("rt");
  std::shared_ptr<IMemoryOwner> inputOwner;
  std::shared_ptr<IMemoryOwner> outputOwner;
  ASSERT_EQ(m_factory->createMemorySync(inputOwner, input, m_provider, 8, MemoryType::Input), DlResult(DL_OK));
  ASSERT_EQ(m_factory->createMemorySync(outputOwner, output, m_provider, 8, MemoryType::Output), DlResult(DL_OK));
  ASSERT_EQ(inputOwner->setMemoryMap(mapWithRevision(1)), DlResult(DL_OK));
  ASSERT_EQ(outputOwner->setMemoryMap(mapWithRevision(1)), DlResult(DL_OK));
  ASSERT_EQ(ownerWrite(*inputOwner, 1, 4321), DlResult(DL_OK));

  std::shared_ptr<IMemoryUser> reader;
  std::shared_ptr<IMemoryUser> writer;
  ASSERT_EQ(m_factory->openMemory(reader, "ipc:///" + input), DlResult(DL_OK));
  ASSERT_EQ(m_factory->openMemory(writer, "ipc:///" + output), DlResult(DL_OK));
  auto* concrete = dynamic_cast<MemoryUser*>(reader.get());
  ASSERT_NE(concrete, nullptr);
  EXPECT_EQ(MemoryUserTestAccess::address(*concrete), "/" + input);  // the path of the connection string
  ASSERT_TRUE(eventually([&] { return MemoryUserTestAccess::state(*concrete) == MemoryUser::OPEN; }));
  uint32_t word = 0;
  EXPECT_EQ(userRead(*reader, 77, word), DlResult(DL_OK));
  EXPECT_EQ(word, 4321u);

  auto* remoteWriter = dynamic_cast<MemoryUser*>(writer.get());
  ASSERT_TRUE(eventually([&] { return MemoryUserTestAccess::state(*remoteWriter) == MemoryUser::OPEN; }));
  uint8_t* data = nullptr;
  ASSERT_EQ(writer->beginAccess(data, 0), DlResult(DL_OK));
  writeWord(data, 999);
  EXPECT_EQ(writer->endAccess(), DlResult(DL_OK));
  ASSERT_EQ(outputOwner->beginAccess(data, 1), DlResult(DL_OK));
  EXPECT_EQ(readWord(data), 999u);
  outputOwner->endAccess();

  // The remote memory goes: the data-layer error at every access, no new search.
  m_factory->deleteMemorySync(inputOwner);
  EXPECT_TRUE(eventually([&] { return userRead(*reader, 1, word) == DlResult(DL_INVALID_ADDRESS); }));
  EXPECT_EQ(MemoryUserTestAccess::state(*concrete), MemoryUser::OPEN);
  m_factory->closeMemory(reader);
  m_factory->closeMemory(writer);
  m_factory->deleteMemorySync(outputOwner);
}

// An end writes the image of the last begin that succeeded, also when no
// new begin came before it: it overwrites what another user wrote since.
TEST_F(MemoryExchangeTest, RemoteOutputEndWritesTheImageOfTheLastSuccessfulBegin) {
  const std::string output = address("rt");
  std::shared_ptr<IMemoryOwner> owner;
  ASSERT_EQ(m_factory->createMemorySync(owner, output, m_provider, 8, MemoryType::Output), DlResult(DL_OK));
  ASSERT_EQ(owner->setMemoryMap(mapWithRevision(1)), DlResult(DL_OK));
  std::shared_ptr<IMemoryUser> first;
  std::shared_ptr<IMemoryUser> second;
  ASSERT_EQ(m_factory->openMemory(first, "ipc:///" + output), DlResult(DL_OK));
  ASSERT_EQ(m_factory->openMemory(second, "ipc:///" + output), DlResult(DL_OK));
  for (const auto& user : {first, second}) {
    auto* concrete = dynamic_cast<MemoryUser*>(user.get());
    ASSERT_NE(concrete, nullptr);
    ASSERT_TRUE(eventually([&] { return MemoryUserTestAccess::state(*concrete) == MemoryUser::OPEN; }));
  }
  ASSERT_EQ(userWrite(*first, 0, 111), DlResult(DL_OK));
  ASSERT_EQ(userWrite(*second, 0, 222), DlResult(DL_OK));
  EXPECT_EQ(first->endAccess(), DlResult(DL_OK));
  uint8_t* data = nullptr;
  ASSERT_EQ(owner->beginAccess(data, 1), DlResult(DL_OK));
  EXPECT_EQ(readWord(data), 111u);
  owner->endAccess();
  m_factory->closeMemory(first);
  m_factory->closeMemory(second);
  m_factory->deleteMemorySync(owner);
}

// Descriptions from whatever answers <address>/info. A local user is made
// for each, attaches to nothing that is not an area of the named form and
// size, and answers DL_RT_INVALIDOBJECT at its first access; a remote user
// is not made for a size beyond the limit (it would hold an image of it).
bool waitForState(MemoryUser& user, int state, long timeoutMs = 5000) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (MemoryUserTestAccess::state(user) != state) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

TEST_F(MemoryExchangeTest, UntrustedDescriptionsAttachToNothing) {
  std::shared_ptr<IMemoryOwner> real;
  const std::string realName = address("rt");
  ASSERT_EQ(m_factory->createMemorySync(real, realName, m_provider, 8, MemoryType::Input), DlResult(DL_OK));
  Variant realInfo;
  ASSERT_EQ(readWhenRegistered(m_client, realName + "/info", &realInfo), DlResult(DL_OK));
  const std::string realId = flatbuffers::GetRoot<Memory>(realInfo.getData())->id()->str();
  MemoryT base;
  base.type = MemoryType::Input;
  base.accessType = AccessType::TripleBuffer;
  base.sizeBytes = 8;
  MemoryT tooLarge = base;
  tooLarge.sizeBytes = 2097153;
  tooLarge.id = realId;
  MemoryT foreign = base;
  foreign.id = "/../../etc/passwd";
  MemoryT nTel = base;
  nTel.accessType = AccessType::NTelBuf;
  nTel.id = "/datalayer.00000000-0000-0000-0000-000000000000|6";
  MemoryT trigger = base;
  trigger.type = MemoryType::TriggerInput;
  trigger.id = realId;
  MemoryT shared = base;
  shared.type = MemoryType::Shared;
  shared.id = "/../../etc/passwd";
  struct Case {
    const char* what;
    MemoryT memory;
  } cases[] = {{"size beyond the real area", tooLarge},
               {"foreign name", foreign},
               {"n-element area that is not there", nTel},
               {"trigger memory on a triple-buffer area", trigger},
               {"shared area with a foreign name", shared}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string name = address("fake");
    FixedReadNode node(memoryValue(c.memory));
    ASSERT_NO_FATAL_FAILURE(serveInfo(name, node));
    std::shared_ptr<IMemoryUser> user;
    ASSERT_EQ(m_factory->openMemory(user, name), DlResult(DL_OK));
    auto* concrete = dynamic_cast<MemoryUser*>(user.get());
    // The user is made and waits for a map that nobody serves.
    ASSERT_TRUE(waitForState(*concrete, MemoryUser::READING_MEMMAP));
    uint8_t* data = nullptr;
    EXPECT_EQ(user->beginAccess(data, 0), DlResult(DL_RT_INVALIDOBJECT));
    EXPECT_EQ(data, nullptr);
    user->endAccess();
    EXPECT_NE(MemoryUserTestAccess::state(*concrete), MemoryUser::OPEN);
    m_factory->closeMemory(user);
    m_provider->unregisterNode(name + "/info");
  }
  // Remote: over the data layer's ipc endpoint. A remote user keeps an
  // image of the size the description names: one of 4 GiB would take the
  // host's memory.
  MemoryT huge = tooLarge;
  huge.sizeBytes = 0xFFFFFFFFu;
  for (const MemoryT& described : {tooLarge, huge}) {
    SCOPED_TRACE(described.sizeBytes);
    const std::string name = address("fakeremote");
    FixedReadNode node(memoryValue(described));
    ASSERT_NO_FATAL_FAILURE(serveInfo(name, node));
    std::shared_ptr<IMemoryUser> user;
    ASSERT_EQ(m_factory->openMemory(user, "ipc:///" + name), DlResult(DL_OK));
    auto* concrete = dynamic_cast<MemoryUser*>(user.get());
    ASSERT_TRUE(waitForState(*concrete, MemoryUser::SEARCHING));
    // Two searches and still no user.
    std::this_thread::sleep_for(std::chrono::milliseconds(1200));
    EXPECT_EQ(MemoryUserTestAccess::state(*concrete), MemoryUser::SEARCHING);
    uint8_t* data = nullptr;
    EXPECT_EQ(user->beginAccess(data, 0), DlResult(DL_RT_NOTOPEN));
    m_factory->closeMemory(user);
    m_provider->unregisterNode(name + "/info");
  }
  m_factory->deleteMemorySync(real);
}

// A remote user takes the answer of <address>/data as the whole area when
// its payload has the area's size: a buffer its bytes, a scalar its type's
// width (one byte for an unknown type), an empty value none.
TEST_F(MemoryExchangeTest, RemoteUserTakesOnlyAnAnswerOfTheAreasSize) {
  MemoryT oneByte;
  oneByte.type = MemoryType::Input;
  oneByte.accessType = AccessType::TripleBuffer;
  oneByte.sizeBytes = 1;
  oneByte.id = "/datalayer.00000000-0000-0000-0000-000000000000";
  Variant empty;
  empty.setType(VariantType::EMPTY);
  Variant flag;
  flag.setValue(true);
  Variant word;
  word.setValue(uint16_t{7});
  const uint8_t byte = 0x5A;
  Variant bytes;
  bytes.setArray(VariantType::ARRAY_UINT8, &byte, 1);
  struct Case {
    const char* what;
    Variant data;
    DLR_RESULT expected;
  } cases[] = {{"empty", empty, DL_RT_INVALIDMEMORYMAP},
               {"unknown", Variant(), DL_OK},
               {"bool8", flag, DL_OK},
               {"uint16", word, DL_RT_INVALIDMEMORYMAP},
               {"one byte", bytes, DL_OK}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string name = address("fakeremote");
    FixedReadNode info(memoryValue(oneByte));
    FixedReadNode data(c.data);
    ASSERT_EQ(m_provider->registerNode(name + "/data", &data), DlResult(DL_OK));
    ASSERT_NO_FATAL_FAILURE(serveInfo(name, info));
    std::shared_ptr<IMemoryUser> user;
    ASSERT_EQ(m_factory->openMemory(user, "ipc:///" + name), DlResult(DL_OK));
    auto* concrete = dynamic_cast<MemoryUser*>(user.get());
    ASSERT_TRUE(waitForState(*concrete, MemoryUser::READING_MEMMAP));
    uint8_t* image = nullptr;
    EXPECT_EQ(user->beginAccess(image, 0), DlResult(c.expected));
    user->endAccess();
    m_factory->closeMemory(user);
    m_provider->unregisterNode(name + "/data");
    m_provider->unregisterNode(name + "/info");
  }
}

// Another process shrinks the object of an open input area, as a member of
// the host's group may: the user loses it, finds the same object again and
// loses it at its first access. It searches again at once only after the
// first loss, then once a step, so a cycle of 1 ms makes a handful of
// searches (and lines) instead of one per cycle. The area stays invalid:
// the owner's cycle answers DL_RT_INVALIDOBJECT as well.
TEST_F(MemoryExchangeTest, AShrunkInputIsSearchedOnceAStepAndStaysInvalid) {
  FactoryTestAccess::setMemoryUserStep(*m_factory, 500);
  const std::string name = address("rt");
  std::shared_ptr<IMemoryOwner> owner;
  ASSERT_EQ(m_factory->createMemorySync(owner, name, m_provider, 8, MemoryType::Input), DlResult(DL_OK));
  ASSERT_EQ(owner->setMemoryMap(mapWithRevision(1)), DlResult(DL_OK));
  ASSERT_EQ(ownerWrite(*owner, 1, 100), DlResult(DL_OK));
  std::shared_ptr<IMemoryUser> user;
  ASSERT_EQ(m_factory->openMemory(user, name), DlResult(DL_OK));
  uint32_t revision = 0;
  ASSERT_TRUE(waitForMap(*user, revision));
  uint32_t word = 0;
  ASSERT_EQ(userRead(*user, 1, word), DlResult(DL_OK));

  Variant info;
  ASSERT_EQ(m_client->readSync(name + "/info", &info, ""), DlResult(DL_OK));
  MemoryT memory;
  flatbuffers::GetRoot<Memory>(info.getData())->UnPackTo(&memory);
  const int fd = ::shm_open(memory.id.c_str(), O_RDWR, 0);
  ASSERT_GE(fd, 0) << memory.id;
  ASSERT_EQ(::ftruncate(fd, 64), 0);
  ::close(fd);

  // Cycles of 1 ms for 1.5 s: each loss of the open area follows one search
  // that found the object; three steps of 500 ms.
  auto* concrete = dynamic_cast<MemoryUser*>(user.get());
  ASSERT_NE(concrete, nullptr);
  int losses = 0;
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(1500);
  while (std::chrono::steady_clock::now() < end) {
    const bool open = MemoryUserTestAccess::state(*concrete) == MemoryUser::OPEN;
    if (userRead(*user, 1, word) == DlResult(DL_RT_INVALIDOBJECT) && open) ++losses;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_GE(losses, 2);
  EXPECT_LE(losses, 5);

  // Nobody makes the area anew: the owner's access and the user's answer
  // DL_RT_INVALIDOBJECT, and the info node names the same object.
  EXPECT_EQ(ownerWrite(*owner, 1, 150), DlResult(DL_RT_INVALIDOBJECT));
  Variant again;
  ASSERT_EQ(m_client->readSync(name + "/info", &again, ""), DlResult(DL_OK));
  EXPECT_EQ(flatbuffers::GetRoot<Memory>(again.getData())->id()->str(), memory.id);
  EXPECT_EQ(userRead(*user, 1, word), DlResult(DL_RT_INVALIDOBJECT));
  EXPECT_EQ(m_factory->closeMemory(user), DlResult(DL_OK));
  m_factory->deleteMemorySync(owner);
}

}  // namespace
}  // namespace comm::datalayer::test
