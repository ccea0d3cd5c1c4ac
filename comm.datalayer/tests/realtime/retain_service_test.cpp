// The retain service: shared retain memories through the factory, their
// survival across a restart of the system on the same base directory, and
// the chunk nodes.

#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <thread>
#include <vector>

#include "support/factory_test_access.h"
#include "memory_fixture.h"
#include "memory_shared_retain.h"
#include "platform/logsvc/log_services.h"
#include "retain.h"
#include "retain_access.h"
#include "retain_chunk_provider.h"
#include "retain_memory_manager.h"

#include "support/refusing_client.h"
#include "testing/persistence_folder.h"

namespace comm::datalayer::test {

namespace {


MemoryT memoryOf(const Variant& value) {
  MemoryT memory;
  flatbuffers::GetRoot<Memory>(value.getData())->UnPackTo(&memory);
  return memory;
}

std::vector<std::string> stringsOf(const Variant& value) {
  std::vector<std::string> out;
  const char* const* table = value.getStringTable();
  for (size_t i = 0; table != nullptr && i < value.getCount(); ++i) out.emplace_back(table[i]);
  return out;
}

class RetainServiceTest : public MemoryExchangeTest {
 protected:
  static constexpr const char* kChunks = kRetainChunks;
};

}  // namespace

TEST_F(RetainServiceTest, SharedRetainSurvivesARestartOfTheSystem) {
  const std::string name = address("retain");
  {
    std::shared_ptr<IMemoryOwner> owner;
    ASSERT_EQ(m_factory->createMemorySync(owner, name, m_provider, 64, MemoryType::SharedRetain), DlResult(DL_OK));
    ASSERT_EQ(ownerWrite(*owner, 5, 0xC0FFEE), DlResult(DL_OK));

    std::shared_ptr<IMemoryUser> user;
    ASSERT_EQ(m_factory->openMemory(user, name), DlResult(DL_OK));
    uint32_t word = 0;
    ASSERT_TRUE(eventually([&] { return userRead(*user, 5, word) == DlResult(DL_OK); }));
    EXPECT_EQ(word, 0xC0FFEEu);
    EXPECT_EQ(userRead(*user, 4, word), DlResult(DL_RT_WRONGREVISON));
    m_factory->closeMemory(user);
    // Released without delete: the chunk stays.
    owner.reset();
  }
  EXPECT_EQ(m_system->persistNvram(), DlResult(DL_OK));

  delete m_client;
  m_client = nullptr;
  m_provider->stop();
  delete m_provider;
  m_provider = nullptr;
  m_system.reset();
  ASSERT_TRUE(std::filesystem::exists(m_dir.path() + "/.datalayer/nvram_emu.bin"));
  // A link in the file's place is read through.
  const std::string file = m_dir.path() + "/.datalayer/nvram_emu.bin";
  const std::string kept = m_dir.path() + "/nvram_kept.bin";
  std::filesystem::rename(file, kept);
  std::filesystem::create_symlink(kept, file);

  m_system = std::make_unique<DatalayerSystem>(m_dir.path(), fastSystemOptions());
  m_system->start(true);
  m_factory = m_system->factory();
  m_provider = m_factory->createProvider("ipc://");
  ASSERT_EQ(m_provider->start(), DlResult(DL_OK));
  m_client = connectedClient();
  waitForRetainService();

  std::shared_ptr<IMemoryOwner> owner;
  ASSERT_EQ(m_factory->createMemorySync(owner, name, m_provider, 64, MemoryType::SharedRetain), DlResult(DL_OK));
  Variant map;
  ASSERT_EQ(owner->getMemoryMap(map), DlResult(DL_OK));
  EXPECT_EQ(revisionOf(map), 5u);
  uint8_t* data = nullptr;
  ASSERT_EQ(owner->beginAccess(data, 5), DlResult(DL_OK));
  EXPECT_EQ(readWord(data), 0xC0FFEEu);
  owner->endAccess();

  // Deleting removes the chunk.
  m_factory->deleteMemorySync(owner);
  Variant value;
  EXPECT_EQ(m_client->readSync(std::string(kChunks) + "/" + name, &value, ""), DlResult(DL_INVALID_ADDRESS));
}

TEST_F(RetainServiceTest, SecondProcessOpensTheChunkAsUser) {
#if defined(__SANITIZE_THREAD__)
  // The child starts a data-layer system, with threads, after a fork of
  // this threaded process: the thread sanitizer does not support that.
  GTEST_SKIP() << "threads started after a fork of a threaded process";
#endif
  const std::string name = address("retain");
  std::shared_ptr<IMemoryOwner> owner;
  ASSERT_EQ(m_factory->createMemorySync(owner, name, m_provider, 32, MemoryType::SharedRetain), DlResult(DL_OK));
  ASSERT_EQ(ownerWrite(*owner, 9, 0x1234), DlResult(DL_OK));
  const std::string base = m_dir.path();
  const pid_t child = fork();
  if (child == 0) {
    int code = 1;
    {
      // A system without broker: the retain service of the second role.
      DatalayerSystem system(base, fastSystemOptions());
      system.start(false);
      std::shared_ptr<IMemoryUser> user;
      system.factory()->openMemory(user, name);
      uint32_t word = 0;
      if (eventually([&] { return userRead(*user, 9, word) == DlResult(DL_OK); }, 4000) && word == 0x1234) {
        uint8_t* data = nullptr;
        if (user->beginAccess(data, 9) == DlResult(DL_OK)) writeWord(data, 0x5678);
        user->endAccess();
        code = 0;
      }
      system.factory()->closeMemory(user);
      system.stop(false);
    }
    _exit(code);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  uint8_t* data = nullptr;
  ASSERT_EQ(owner->beginAccess(data, 9), DlResult(DL_OK));
  EXPECT_EQ(readWord(data), 0x5678u);
  owner->endAccess();
  m_factory->deleteMemorySync(owner);
}

TEST_F(RetainServiceTest, ChunkNodes) {
  const std::string prefix = uniqueName("n");
  Variant shared = memoryRequest(MemoryType::Shared, prefix + "/x", 8);
  EXPECT_EQ(m_client->createSync(kChunks, &shared, ""), DlResult(DL_INVALID_VALUE));
  // An id of one slash names the chunk "": made like any other.
  Variant noName = memoryRequest(MemoryType::SharedRetain, "/", 8);
  ASSERT_EQ(m_client->createSync(kChunks, &noName, ""), DlResult(DL_OK));
  EXPECT_EQ(memoryOf(noName).id.substr(0, 1), ":");
  EXPECT_EQ(memoryOf(noName).sizeBytes, 8u);
  Variant huge = memoryRequest(MemoryType::SharedRetain, prefix + "/huge", 0xFFFFFFF0u);
  EXPECT_EQ(m_client->createSync(kChunks, &huge, ""), DlResult(DL_OUT_OF_MEMORY));

  Variant ab = memoryRequest(MemoryType::SharedRetain, "/" + prefix + "/a/b/", 20);
  ASSERT_EQ(m_client->createSync(kChunks, &ab, ""), DlResult(DL_OK));
  const MemoryT created = memoryOf(ab);
  EXPECT_EQ(created.type, MemoryType::SharedRetain);
  EXPECT_EQ(created.sizeBytes, 24u);
  EXPECT_EQ(created.id.substr(0, created.id.rfind(':')), prefix + "/a/b");
  Variant read;
  ASSERT_EQ(m_client->readSync(std::string(kChunks) + "/" + prefix + "/a/b", &read, ""), DlResult(DL_OK));
  EXPECT_EQ(memoryOf(read).id, created.id);
  Variant again = memoryRequest(MemoryType::SharedRetain, prefix + "/a/b", 8);
  ASSERT_EQ(m_client->createSync(kChunks, &again, ""), DlResult(DL_OK));
  EXPECT_EQ(memoryOf(again).id, created.id);
  EXPECT_EQ(memoryOf(again).sizeBytes, 24u);

  for (const char* rest : {"/a/c", "/d"}) {
    Variant more = memoryRequest(MemoryType::SharedRetain, prefix + rest, 8);
    ASSERT_EQ(m_client->createSync(kChunks, &more, ""), DlResult(DL_OK));
  }
  Variant browsed;
  ASSERT_EQ(m_client->browseSync(std::string(kChunks) + "/" + prefix, &browsed, ""), DlResult(DL_OK));
  EXPECT_EQ(stringsOf(browsed), (std::vector<std::string>{"a", "d"}));
  ASSERT_EQ(m_client->browseSync(std::string(kChunks) + "/" + prefix + "/a", &browsed, ""), DlResult(DL_OK));
  EXPECT_EQ(stringsOf(browsed), (std::vector<std::string>{"b", "c"}));

  Variant metadata;
  ASSERT_EQ(m_client->metadataSync(std::string(kChunks) + "/" + prefix + "/a", &metadata, ""), DlResult(DL_OK));
  EXPECT_EQ(flatbuffers::GetRoot<Metadata>(metadata.getData())->nodeClass(), NodeClass::NodeClass_Folder);
  ASSERT_EQ(m_client->metadataSync(std::string(kChunks) + "/" + prefix + "/d", &metadata, ""), DlResult(DL_OK));
  EXPECT_EQ(flatbuffers::GetRoot<Metadata>(metadata.getData())->nodeClass(), NodeClass::NodeClass_Resource);

  EXPECT_EQ(m_client->removeSync(kChunks, ""), DlResult(DL_INVALID_ADDRESS));
  EXPECT_EQ(m_client->removeSync(std::string(kChunks) + "/" + prefix + "/none", ""), DlResult(DL_INVALID_ADDRESS));
  EXPECT_EQ(m_client->removeSync(std::string(kChunks) + "/" + prefix + "/d", ""), DlResult(DL_OK));
  EXPECT_EQ(m_client->readSync(std::string(kChunks) + "/" + prefix + "/d", &read, ""), DlResult(DL_INVALID_ADDRESS));
  Variant whole;
  ASSERT_EQ(m_client->readSync(kChunks, &whole, ""), DlResult(DL_OK));
  EXPECT_EQ(whole.getType(), VariantType::ARRAY_UINT8);
}

// An emulated area that cannot be written to its file is not lost without
// a word: the retain unit traces an error.
TEST_F(RetainServiceTest, AnEmulationThatCannotBeSavedSaysSo) {
  platform::logsvc::Record record;
  platform::logsvc::TraceService service(record);  // warnings and errors
  ASSERT_EQ(m_system->enableTrace(true, &service), DlResult(DL_OK));
  Retain* retain = FactoryTestAccess::retain(*m_factory);
  ASSERT_NE(retain, nullptr);
  const std::string file = m_dir.path() + "/.datalayer/nvram_emu.bin";
  std::filesystem::remove(file);
  ASSERT_TRUE(std::filesystem::create_directory(file));
  RetainTestAccess::saveNow(*retain);
  EXPECT_TRUE(std::filesystem::is_directory(file));
  bool traced = false;
  for (const platform::logsvc::Entry& entry : record.entries()) {
    if (entry.unit == "comm.datalayer.retain" && entry.text.find("not saved") != std::string::npos) traced = true;
  }
  EXPECT_TRUE(traced);
  std::filesystem::remove(file);
  EXPECT_EQ(RetainTestAccess::saveNow(*retain), DlResult(DL_OK));
  EXPECT_TRUE(std::filesystem::is_regular_file(file));
  m_system->enableTrace(false, &service);
}

// A user of a shared retain memory whose description names more bytes than
// its chunk holds gets no pointer into the chunk: it would write past it.
TEST_F(RetainServiceTest, AUserLargerThanItsChunkIsRefused) {
  const std::string chunk = uniqueName("small");
  Variant request = memoryRequest(MemoryType::SharedRetain, chunk, 8);
  ASSERT_EQ(m_client->createSync(kChunks, &request, ""), DlResult(DL_OK));
  const struct {
    uint32_t size;
    DLR_RESULT expected;
  } cases[] = {{8, DL_OK}, {64, DL_RT_INVALIDOBJECT}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.size);
    MemoryT memory;
    memory.type = MemoryType::SharedRetain;
    memory.accessType = AccessType::Raw;
    memory.id = chunk;
    memory.sizeBytes = c.size;
    const std::string name = address("retainuser");
    FixedReadNode info(memoryValue(memory));
    ASSERT_NO_FATAL_FAILURE(serveInfo(name, info));
    std::shared_ptr<IMemoryUser> user;
    ASSERT_EQ(m_factory->openMemory(user, name), DlResult(DL_OK));
    DlResult result = DL_RT_NOTOPEN;
    uint8_t* data = nullptr;
    ASSERT_TRUE(eventually([&] {
      result = user->beginAccess(data, 0);
      user->endAccess();
      return result != DlResult(DL_RT_NOTOPEN);
    }));
    EXPECT_EQ(result, DlResult(c.expected));
    m_factory->closeMemory(user);
    m_provider->unregisterNode(name + "/info");
  }
}

// A chunk service that answers with a chunk smaller than the memory (another
// memory's, or a provider that is not the retain service): the owner of the
// memory would hand out a pointer that its callers write past.
TEST_F(RetainServiceTest, AnOwnerLargerThanTheChunkItIsGivenIsNotMade) {
  const std::string chunk = uniqueName("given");
  Variant small = memoryRequest(MemoryType::SharedRetain, chunk, 8);
  ASSERT_EQ(m_client->createSync(kChunks, &small, ""), DlResult(DL_OK));
  struct GivingClient : test_support::RefusingClient {
    Variant answer;
    DlResult createSync(const std::string&, Variant* data, const std::string&) override {
      *data = answer;
      return DL_OK;
    }
  } giving;
  giving.answer = small;
  Retain* retain = FactoryTestAccess::retain(*m_factory);
  ASSERT_NE(retain, nullptr);
  const struct {
    uint32_t size;
    bool made;
  } cases[] = {{8, true}, {64, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.size);
    MemoryT memory;
    memory.type = MemoryType::SharedRetain;
    memory.accessType = AccessType::Raw;
    memory.sizeBytes = c.size;
    bool made = false;
    try {
      MemoryOwnerSharedRetain owner(address("given"), m_provider, &giving, retain->getRetainMemory(), memory);
      uint8_t* data = nullptr;
      made = owner.beginAccess(data, 0) == DlResult(DL_OK) && data != nullptr;
      owner.endAccess();
    } catch (const std::runtime_error& refused) {
      EXPECT_STREQ(refused.what(), "invalid chunk");
    }
    EXPECT_EQ(made, c.made);
  }
}

// A factory whose retain service has no area still hands the owner the
// internal client: the owner asks the chunk nodes for its chunk and only then
// refuses itself for want of an area.
TEST_F(RetainServiceTest, WithoutAreaTheChunkIsAskedForAndTheCreationFails) {
  const std::string name = address("noarea");
  Retain* kept = FactoryTestAccess::exchangeRetain(*m_factory, nullptr);
  ASSERT_NE(kept, nullptr);
  std::shared_ptr<IMemoryOwner> owner;
  const DlResult created = m_factory->createMemorySync(owner, name, m_provider, 16, MemoryType::SharedRetain);
  FactoryTestAccess::exchangeRetain(*m_factory, kept);
  EXPECT_EQ(created, DlResult(DL_CREATION_FAILED));
  EXPECT_EQ(owner, nullptr);
  Variant chunk;
  EXPECT_EQ(m_client->readSync(std::string(kChunks) + "/" + name, &chunk, ""), DlResult(DL_OK));
  EXPECT_EQ(m_client->removeSync(std::string(kChunks) + "/" + name, ""), DlResult(DL_OK));
}

// The memory map is the owner's, and a variable in it may lie beyond the
// memory: reads and writes of it through the variable nodes must not reach
// past the memory's chunk into the rest of the retain memory.
TEST_F(RetainServiceTest, AVariableBeyondTheMemoryIsNeitherReadNorWritten) {
  const std::string name = address("bounds");
  std::shared_ptr<IMemoryOwner> owner;
  ASSERT_EQ(m_factory->createMemorySync(owner, name, m_provider, 8, MemoryType::SharedRetain), DlResult(DL_OK));
  MemoryMapT map;
  const struct {
    const char* name;
    uint32_t bitoffset;
    uint32_t bitsize;
  } variables[] = {{"far", 0x7FFFFFF8u, 32}, {"inside", 0, 32}, {"straddling", 48, 32}};
  for (const auto& v : variables) {
    auto variable = std::make_unique<VariableT>();
    variable->name = v.name;
    variable->bitoffset = v.bitoffset;
    variable->bitsize = v.bitsize;
    variable->type = "types/datalayer/uint32";
    map.variables.push_back(std::move(variable));
  }
  flatbuffers::FlatBufferBuilder builder;
  builder.Finish(MemoryMap::Pack(builder, &map));
  Variant mapValue;
  mapValue.setFlatbuffers(builder.GetBufferPointer(), builder.GetSize());
  ASSERT_EQ(owner->setMemoryMap(mapValue), DlResult(DL_OK));

  Variant value;
  ASSERT_EQ(readWhenRegistered(m_client, name + "/data/inside", &value), DlResult(DL_OK));
  const struct {
    const char* name;
    DlResult expected;
  } cases[] = {{"inside", DL_OK}, {"far", DL_SIZE_MISMATCH}, {"straddling", DL_SIZE_MISMATCH}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    value.setValue(uint32_t{0x01020304});
    EXPECT_EQ(m_client->writeSync(name + "/data/" + c.name, &value, ""), c.expected);
    Variant read;
    EXPECT_EQ(m_client->readSync(name + "/data/" + c.name, &read, ""), c.expected);
  }
  uint8_t* data = nullptr;
  ASSERT_EQ(owner->beginAccess(data, 0), DlResult(DL_OK));
  EXPECT_EQ(readWord(data), 0x01020304u);
  owner->endAccess();
  m_factory->deleteMemorySync(owner);
}

TEST_F(RetainServiceTest, FlushCheckSkipsAfterAnExplicitFlush) {
  Retain* retain = FactoryTestAccess::retain(*m_factory);
  ASSERT_NE(retain, nullptr);
  EXPECT_EQ(RetainTestAccess::info(*retain), "emulated");
  // The work folder of an absolute base is the data layer's own folder below
  // it: in /tmp every system of the host would share one defrag work file,
  // and one system's defrag would overwrite another's saved chunks.
  EXPECT_TRUE(std::filesystem::is_directory(m_dir.path() + "/.datalayer"));
  const uint32_t before = RetainTestAccess::syncCounter(*retain);
  ASSERT_EQ(m_factory->persistNvram(), DlResult(DL_OK));
  auto check = retain->checkSyncNvram();
  check();  // skipped: flushed recently
  EXPECT_EQ(RetainTestAccess::syncCounter(*retain), before + 1);
  check();
  EXPECT_EQ(RetainTestAccess::syncCounter(*retain), before + 2);
  EXPECT_EQ(RetainTestAccess::saveNow(*retain), DlResult(DL_OK));
}

// Flushes come from the factory's callers and the periodic check at once:
// counted without a lock, two flushes at one moment would count once.
TEST_F(RetainServiceTest, FlushesFromManyThreadsAreEachCounted) {
  Retain* retain = FactoryTestAccess::retain(*m_factory);
  ASSERT_NE(retain, nullptr);
  const uint32_t before = RetainTestAccess::syncCounter(*retain);
  constexpr int kThreads = 4;
  constexpr int kEach = 500;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([retain] {
      auto check = retain->checkSyncNvram();
      for (int i = 0; i < kEach; ++i) {
        EXPECT_EQ(retain->persistNvram(), DlResult(DL_OK));
        if (i % 50 == 0) check();
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_GE(RetainTestAccess::syncCounter(*retain), before + kThreads * kEach);
}

// Two controllers on one machine, each on a base directory of its own, share
// no broker lock, real-time memory or retain chunk, also under the same
// addresses, and each keeps its own chunk across its restart.
class TwoControllersTest : public ::testing::Test {
 protected:
  struct Controller {
    TempDir dir;
    std::unique_ptr<DatalayerSystem> system;
    IProvider* provider = nullptr;
    IClient* client = nullptr;

    void start() {
      DatalayerSystemOptions options = fastSystemOptions();
      testing_support::setPersistenceFolder(dir.path(), dir.path() + "/shared");
      system = std::make_unique<DatalayerSystem>(dir.path(), options);
      system->start(true);
      ASSERT_EQ(system->factory()->findRemote("ipc://", true), "inproc:///tmp/datalayer/frontend");
      FactoryTestAccess::setMemoryUserStep(*system->factory(), 50);
      provider = system->factory()->createProvider("ipc://");
      ASSERT_EQ(provider->start(), DlResult(DL_OK));
      client = system->factory()->createClient("ipc://");
      ASSERT_TRUE(eventually([&] { return client->isConnected(); }));
      ASSERT_TRUE(eventually([&] {
        Variant chunks;
        return client->readSync("datalayer/retain/chunks", &chunks, "") == DlResult(DL_OK);
      }));
    }
    void stop() {
      delete client;
      client = nullptr;
      if (provider != nullptr) provider->stop();
      delete provider;
      provider = nullptr;
      system.reset();
    }
    ~Controller() { stop(); }
    Factory& factory() { return *system->factory(); }
    // Once the broker knows the memory's nodes.
    MemoryT info(const std::string& address) {
      Variant value;
      MemoryT memory;
      if (eventually([&] { return client->readSync(address + "/info", &value, "") == DlResult(DL_OK); }) &&
          value.getType() == VariantType::FLATBUFFERS)
        flatbuffers::GetRoot<Memory>(value.getData())->UnPackTo(&memory);
      return memory;
    }
  };

  static uint32_t ownerRead(IMemoryOwner& owner, uint32_t revision) {
    uint8_t* data = nullptr;
    uint32_t word = 0;
    if (owner.beginAccess(data, revision) == DlResult(DL_OK) && data != nullptr) word = readWord(data);
    owner.endAccess();
    return word;
  }

  static constexpr const char* kRetain = "plc/admin/retain";
  static constexpr const char* kShared = "rt/shared";
};

TEST_F(TwoControllersTest, ShareNoLockMemoryOrChunk) {
  Controller a;
  Controller b;
  a.start();
  b.start();
  EXPECT_NE(a.system->getBrokerBindNode(BindNode::IPC_FRONTEND), b.system->getBrokerBindNode(BindNode::IPC_FRONTEND));

  std::shared_ptr<IMemoryOwner> retainA;
  std::shared_ptr<IMemoryOwner> retainB;
  ASSERT_EQ(a.factory().createMemorySync(retainA, kRetain, a.provider, 64, MemoryType::SharedRetain), DlResult(DL_OK));
  ASSERT_EQ(b.factory().createMemorySync(retainB, kRetain, b.provider, 64, MemoryType::SharedRetain), DlResult(DL_OK));
  ASSERT_EQ(ownerWrite(*retainA, 1, 0xA1A1A1A1u), DlResult(DL_OK));
  ASSERT_EQ(ownerWrite(*retainB, 1, 0xB2B2B2B2u), DlResult(DL_OK));
  EXPECT_EQ(ownerRead(*retainA, 1), 0xA1A1A1A1u);
  EXPECT_EQ(ownerRead(*retainB, 1), 0xB2B2B2B2u);

  std::shared_ptr<IMemoryOwner> sharedA;
  std::shared_ptr<IMemoryOwner> sharedB;
  ASSERT_EQ(a.factory().createMemorySync(sharedA, kShared, a.provider, 8, MemoryType::Shared), DlResult(DL_OK));
  ASSERT_EQ(b.factory().createMemorySync(sharedB, kShared, b.provider, 8, MemoryType::Shared), DlResult(DL_OK));
  ASSERT_EQ(ownerWrite(*sharedA, 2, 11), DlResult(DL_OK));
  ASSERT_EQ(ownerWrite(*sharedB, 2, 22), DlResult(DL_OK));
  EXPECT_EQ(ownerRead(*sharedA, 2), 11u);
  EXPECT_EQ(ownerRead(*sharedB, 2), 22u);
  const MemoryT infoA = a.info(kShared);
  const MemoryT infoB = b.info(kShared);
  EXPECT_FALSE(infoA.id.empty());
  EXPECT_NE(infoA.id, infoB.id);
  // A user of each controller reaches its own controller's area.
  ASSERT_EQ(sharedA->setMemoryMap(mapWithRevision(2)), DlResult(DL_OK));
  ASSERT_EQ(sharedB->setMemoryMap(mapWithRevision(2)), DlResult(DL_OK));
  for (Controller* c : {&a, &b}) {
    std::shared_ptr<IMemoryUser> user;
    ASSERT_EQ(c->factory().openMemory(user, kShared), DlResult(DL_OK));
    uint32_t revision = 0;
    ASSERT_TRUE(waitForMap(*user, revision));
    uint32_t word = 0;
    ASSERT_EQ(userRead(*user, revision, word), DlResult(DL_OK));
    EXPECT_EQ(word, c == &a ? 11u : 22u);
    c->factory().closeMemory(user);
  }
  b.factory().deleteMemorySync(sharedB);

  // B restarts on its own directory: its chunk comes back, A's is untouched.
  retainB.reset();
  EXPECT_EQ(b.system->persistNvram(), DlResult(DL_OK));
  b.stop();
  b.start();
  ASSERT_EQ(b.factory().createMemorySync(retainB, kRetain, b.provider, 64, MemoryType::SharedRetain), DlResult(DL_OK));
  EXPECT_EQ(ownerRead(*retainB, 1), 0xB2B2B2B2u);
  EXPECT_EQ(ownerRead(*retainA, 1), 0xA1A1A1A1u);
  EXPECT_EQ(ownerRead(*sharedA, 2), 11u);
  a.factory().deleteMemorySync(sharedA);
  a.factory().deleteMemorySync(retainA);
  b.factory().deleteMemorySync(retainB);
}

}  // namespace comm::datalayer::test
