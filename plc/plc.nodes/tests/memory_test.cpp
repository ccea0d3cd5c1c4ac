// The real-time memory blocks against the data layer's memories: owner and
// user in one application.
#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>

#include <flatbuffers/flatbuffers.h>

#include "common/log/testing/journal_sink_seam.h"
#include "memory_map_generated.h"
#include "plc/cmp/datalayer/cmp_datalayer.h"
#include "tarn_datalayer.h"
#include "tarn_externals.h"
#include "test_support.h"

namespace plc::cmp::datalayer::test {
namespace {

using comm::datalayer::Variant;

struct Instance {
  void* vft = nullptr;
  void* handle = nullptr;
};
struct Create {
  Instance* instance;
  const char* address;
  uint32_t size;
  int16_t type;
  uint32_t ret;
};
struct Open {
  Instance* instance;
  const char* address;
  uint32_t ret;
};
struct Ret {
  Instance* instance;
  uint32_t ret;
};
struct Size {
  Instance* instance;
  uint32_t ret;
  uint32_t size;
};
struct Access {
  Instance* instance;
  uint32_t revision;
  uint32_t ret;
  uint8_t* data;
};
struct Map {
  Instance* instance;
  tagdl_nodevalue_struct* map;
  uint32_t ret;
};

// Counts what reaches the journal while it lives.
class SilentJournal : public common::log::IJournalSink {
 public:
  SilentJournal() : m_previous(common::log::setJournalSink(this)) {}
  ~SilentJournal() override { common::log::setJournalSink(m_previous); }
  int send(const common::log::JournalRecord&) override {
    m_entries.fetch_add(1);
    return 0;
  }
  size_t entries() const { return m_entries.load(); }

 private:
  std::atomic<size_t> m_entries{0};
  common::log::IJournalSink* m_previous;
};

Variant mapWithRevision(uint32_t revision) {
  comm::datalayer::MemoryMapT map;
  map.revision = revision;
  auto variable = std::make_unique<comm::datalayer::VariableT>();
  variable->name = "counter";
  variable->bitsize = 32;
  variable->type = "types/datalayer/uint32";
  map.variables.push_back(std::move(variable));
  flatbuffers::FlatBufferBuilder builder;
  builder.Finish(comm::datalayer::MemoryMap::Pack(builder, &map));
  Variant out;
  out.setFlatbuffers(builder.GetBufferPointer(), builder.GetSize());
  return out;
}

class MemoryBlockTest : public NodesTest {
 protected:
  void SetUp() override {
    NodesTest::SetUp();
    startDatalayer();
    startRuntime();
  }
  void TearDown() override {
    CmpDataLayer::instance().m_dataLayerFactory.store(nullptr);
    CmpDataLayer::instance().m_provider.store(nullptr);
    NodesTest::TearDown();
  }
};

TEST_F(MemoryBlockTest, OwnerWritesAndUserReadsThroughARealMemory) {
  Instance owner, user;
  Ret init{&owner, 0};
  dl_memowner__fb_init(&init);
  Ret uinit{&user, 0};
  dl_memuser__fb_init(&uinit);

  // Without factory, provider or memory: the blocks' own codes.
  Create create{&owner, nullptr, 4, 1, 0};
  dl_memowner__creatememory(&create);
  EXPECT_EQ(create.ret, DL_INVALID_HANDLE);
  create.address = "plc/test/mem";
  dl_memowner__creatememory(&create);
  EXPECT_EQ(create.ret, DL_RESOURCE_UNAVAILABLE);
  CmpDataLayer::instance().m_dataLayerFactory.store(system->factory());
  dl_memowner__creatememory(&create);
  EXPECT_EQ(create.ret, DL_RESOURCE_UNAVAILABLE);  // no provider
  Ret del{&owner, 0};
  dl_memowner__deletememory(&del);
  EXPECT_EQ(del.ret, DL_TOO_MANY_OPERATIONS);
  Size size{&owner, 0, 99};
  dl_memowner__getsize(&size);
  EXPECT_EQ(size.ret, DL_INVALID_HANDLE);
  EXPECT_EQ(size.size, 0u);
  Open open{&user, "plc/test/mem", 0};
  dl_memuser__openmemory(&open);
  EXPECT_EQ(open.ret, DL_OK);  // a user may open before its owner exists

  CmpDataLayer::instance().m_provider.store(provider);
  dl_memowner__creatememory(&create);
  ASSERT_EQ(create.ret, DL_OK);
  dl_memowner__creatememory(&create);
  EXPECT_EQ(create.ret, DL_TOO_MANY_OPERATIONS);  // the first stays
  {
    // A refused create answers its own code, keeps no memory and writes no
    // trace: the program sees the failure in its return value only.
    SilentJournal journal;
    Instance second;
    Ret secondInit{&second, 0};
    dl_memowner__fb_init(&secondInit);
    Create again{&second, "plc/test/mem", 4, 1, 0};
    dl_memowner__creatememory(&again);
    EXPECT_EQ(again.ret, DL_CREATION_FAILED);
    EXPECT_EQ(second.handle, reinterpret_cast<void*>(~uintptr_t{0}));
    EXPECT_EQ(journal.entries(), 0u);
  }
  Variant mapValue = mapWithRevision(1);
  tagdl_nodevalue_struct mapRecord{nullptr, &mapValue};
  Map setMap{&owner, &mapRecord, 0};
  dl_memowner__setmemorymap(&setMap);
  ASSERT_EQ(setMap.ret, DL_OK);
  dl_memowner__getsize(&size);
  EXPECT_EQ(size.ret, DL_OK);
  EXPECT_EQ(size.size, 4u);

  Access write{&owner, 1, 0, nullptr};
  dl_memowner__beginaccess(&write);
  ASSERT_EQ(write.ret, DL_OK);
  ASSERT_NE(write.data, nullptr);
  const uint32_t counter = 0x11223344u;
  std::memcpy(write.data, &counter, sizeof(counter));
  Ret end{&owner, 0};
  dl_memowner__endaccess(&end);
  EXPECT_EQ(end.ret, DL_OK);

  dl_memuser__openmemory(&open);
  EXPECT_EQ(open.ret, DL_TOO_MANY_OPERATIONS);  // one memory per instance
  Variant seen;
  tagdl_nodevalue_struct seenRecord{nullptr, &seen};
  Map getMap{&user, &seenRecord, 0};
  // The user attaches to the owner's memory on its own time.
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(3);
  do {
    dl_memuser__getmemorymap(&getMap);
    if (getMap.ret == DL_OK) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  } while (std::chrono::steady_clock::now() < until);
  ASSERT_EQ(getMap.ret, DL_OK);
  ASSERT_EQ(seen.getType(), comm::datalayer::VariantType::FLATBUFFERS);
  EXPECT_EQ(flatbuffers::GetRoot<comm::datalayer::MemoryMap>(seen.getData())->revision(), 1u);
  Access read{&user, 1, 0, nullptr};
  dl_memuser__beginaccess(&read);
  ASSERT_EQ(read.ret, DL_OK);
  uint32_t got = 0;
  std::memcpy(&got, read.data, sizeof(got));
  EXPECT_EQ(got, counter);
  Ret uend{&user, 0};
  dl_memuser__endaccess(&uend);
  EXPECT_EQ(uend.ret, DL_OK);

  // fb_exit closes and deletes; the instances may create and open again.
  dl_memuser__fb_exit(&uinit);
  EXPECT_EQ(user.handle, reinterpret_cast<void*>(~uintptr_t{0}));
  dl_memowner__fb_exit(&init);
  dl_memowner__fb_init(&init);
  dl_memowner__creatememory(&create);
  EXPECT_EQ(create.ret, DL_OK);
  dl_memowner__deletememory(&del);
  EXPECT_EQ(del.ret, DL_OK);
}

// An instance without memory: what each method answers, and that it
// writes no stale size, type or data pointer.
TEST_F(MemoryBlockTest, MethodsOfAnInstanceWithoutMemoryGiveTheirCodesAndZeroOutputs) {
  Instance owner, user;
  Ret oinit{&owner, 0}, uinit{&user, 0};
  dl_memowner__fb_init(&oinit);
  dl_memuser__fb_init(&uinit);
  CmpDataLayer::instance().m_dataLayerFactory.store(system->factory());
  struct Case {
    const char* what;
    void (*entry)(void*);
    Instance* instance;
    decltype(DL_INVALID_HANDLE) expected;
  };
  const Case returns[] = {
      {"owner delete", dl_memowner__deletememory, &owner, DL_TOO_MANY_OPERATIONS},
      {"user close", dl_memuser__closememory, &user, DL_TOO_MANY_OPERATIONS},
      {"owner end", dl_memowner__endaccess, &owner, DL_INVALID_HANDLE},
      {"user end", dl_memuser__endaccess, &user, DL_INVALID_HANDLE},
  };
  for (const Case& c : returns) {
    Ret r{c.instance, 0};
    c.entry(&r);
    EXPECT_EQ(r.ret, static_cast<uint32_t>(c.expected)) << c.what;
  }
  const Case sized[] = {
      {"owner size", dl_memowner__getsize, &owner, DL_INVALID_HANDLE},
      {"user size", dl_memuser__getsize, &user, DL_INVALID_HANDLE},
      {"owner type", dl_memowner__gettype, &owner, DL_INVALID_HANDLE},
      {"user type", dl_memuser__gettype, &user, DL_INVALID_HANDLE},
  };
  for (const Case& c : sized) {
    Size r{c.instance, 0, 0xFFFFFFFFu};
    c.entry(&r);
    EXPECT_EQ(r.ret, static_cast<uint32_t>(c.expected)) << c.what;
    // gettype writes 16 bits where getsize writes 32: both start at 12.
    EXPECT_EQ(r.size & (c.entry == dl_memowner__gettype || c.entry == dl_memuser__gettype ? 0xFFFFu : 0xFFFFFFFFu),
              0u)
        << c.what;
  }
  for (void (*entry)(void*) : {dl_memowner__beginaccess, dl_memuser__beginaccess}) {
    uint8_t byte = 0;
    Access r{entry == dl_memowner__beginaccess ? &owner : &user, 1, 0, &byte};
    entry(&r);
    EXPECT_EQ(r.ret, DL_INVALID_HANDLE);
    EXPECT_EQ(r.data, nullptr);
  }
  EXPECT_EQ(owner.handle, reinterpret_cast<void*>(~uintptr_t{0}));
  EXPECT_EQ(user.handle, reinterpret_cast<void*>(~uintptr_t{0}));

  // A null address is refused first, also when there is no factory.
  CmpDataLayer::instance().m_dataLayerFactory.store(nullptr);
  Create create{&owner, nullptr, 4, 0, 0};
  dl_memowner__creatememory(&create);
  EXPECT_EQ(create.ret, DL_INVALID_HANDLE);
  Open open{&user, nullptr, 0};
  dl_memuser__openmemory(&open);
  EXPECT_EQ(open.ret, DL_INVALID_HANDLE);
  create.address = "test/nofactory";
  dl_memowner__creatememory(&create);
  EXPECT_EQ(create.ret, DL_RESOURCE_UNAVAILABLE);

  // An instance whose handle is null (its fb_init never ran) holds no
  // holder that could be read: the methods answer as without memory and
  // fb_exit leaves it without one, instead of reading through null.
  CmpDataLayer::instance().m_dataLayerFactory.store(system->factory());
  for (bool ownerSide : {true, false}) {
    Instance bare;
    Size size{&bare, 0, 0xFFFFFFFFu};
    (ownerSide ? dl_memowner__getsize : dl_memuser__getsize)(&size);
    EXPECT_EQ(size.ret, DL_INVALID_HANDLE) << ownerSide;
    EXPECT_EQ(size.size, 0u) << ownerSide;
    uint8_t byte = 0;
    Access access{&bare, 1, 0, &byte};
    (ownerSide ? dl_memowner__beginaccess : dl_memuser__beginaccess)(&access);
    EXPECT_EQ(access.ret, DL_INVALID_HANDLE) << ownerSide;
    EXPECT_EQ(access.data, nullptr) << ownerSide;
    Ret release{&bare, 0};
    (ownerSide ? dl_memowner__deletememory : dl_memuser__closememory)(&release);
    EXPECT_EQ(release.ret, DL_TOO_MANY_OPERATIONS) << ownerSide;
    Ret exitRecord{&bare, 0};
    (ownerSide ? dl_memowner__fb_exit : dl_memuser__fb_exit)(&exitRecord);
    EXPECT_EQ(bare.handle, reinterpret_cast<void*>(~uintptr_t{0})) << ownerSide;
    // A record without instance answers as an instance without memory
    // instead of leaving its return as it was (0 would read as success).
    Ret orphan{nullptr, 0};
    (ownerSide ? dl_memowner__deletememory : dl_memuser__closememory)(&orphan);
    EXPECT_EQ(orphan.ret, DL_TOO_MANY_OPERATIONS) << ownerSide;
  }
  // Neither a create nor an open can keep a memory for a record without
  // instance: refused, nothing made, instead of writing through null.
  CmpDataLayer::instance().m_provider.store(provider);
  Create orphanCreate{nullptr, "plc/test/orphan", 4, 1, 0};
  dl_memowner__creatememory(&orphanCreate);
  EXPECT_EQ(orphanCreate.ret, DL_RESOURCE_UNAVAILABLE);
  Open orphanOpen{nullptr, "plc/test/orphan", 0};
  dl_memuser__openmemory(&orphanOpen);
  EXPECT_EQ(orphanOpen.ret, DL_RESOURCE_UNAVAILABLE);
  Size orphanSize{nullptr, 0, 0xFFFFFFFFu};
  dl_memowner__getsize(&orphanSize);
  EXPECT_EQ(orphanSize.ret, DL_INVALID_HANDLE);
  EXPECT_EQ(orphanSize.size, 0u);
  // The null address is still refused first.
  orphanCreate.address = nullptr;
  dl_memowner__creatememory(&orphanCreate);
  EXPECT_EQ(orphanCreate.ret, DL_INVALID_HANDLE);
}

}  // namespace
}  // namespace plc::cmp::datalayer::test
