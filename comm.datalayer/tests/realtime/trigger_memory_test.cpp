// Trigger memories: the queue in one process, concurrent producers, peers
// in forked processes, and owner and user through the factory.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <set>
#include <stdexcept>
#include <thread>
#include <vector>

#include <flatbuffers/flatbuffers.h>

#include "memory_fixture.h"
#include "memory_trigger.h"
#include "support/trigger_memory_access.h"
#include "trigger_buffer.h"

namespace comm::datalayer {

// The user's parse of an area's identification.
struct TriggerUserTestAccess {
  // Fills object and n and returns whether the ID was accepted; callers look at the result before
  // they trust the two outputs.
  static bool parseId(const std::string& id, std::string& object, uint16_t& n) {
    return MemoryUserTrigger::parseId(id, object, n);
  }
};

}  // namespace comm::datalayer

namespace comm::datalayer::trigger {

// The layout words and semaphores of a mapped area.
struct TriggerMemoryTestAccess {
  static std::atomic<uint32_t>* revision(const TriggerMemory& area) { return area.revision(); }
  static std::atomic<uint64_t>* queueControl(const TriggerMemory& area) { return area.queueControl(); }
  static std::atomic<uint64_t>* reservation(const TriggerMemory& area) { return area.reservation(); }
  static sem_t* entriesAvailable(const TriggerMemory& area) { return area.entriesAvailable(); }
  static sem_t* freeEntries(const TriggerMemory& area) { return area.freeEntries(); }
  // The wait is kept in the side and not in the shared area, so it has to be set for each
  // BufferTrigger that needs another value.
  static void setCommitWaitMs(BufferTrigger& side, uint32_t waitMs) { side.m_commitWaitMs = waitMs; }
  // Another mapping of the same area, as a second side opens it.
  static std::unique_ptr<TriggerMemory> peer(const TriggerMemory& area) {
    // Opens by ID with the entry count and slot size of the given area, because opening takes both
    // from the caller. The new mapping belongs to the caller and shares its words and semaphores
    // with the first.
    return test::triggerMemoryCalls().open(area.getID(), area.getN(), area.getSlot());
  }
};

}  // namespace comm::datalayer::trigger

namespace comm::datalayer::test {

using trigger::BufferTrigger;
using trigger::TriggerMemory;

namespace {

// The pointer handed to a begin works both ways: going in, its value says how to wait, and coming
// out of a successful begin it is the address of the entry. This turns such a mode number into the
// pointer type.
uint8_t* request(uintptr_t value) { return reinterpret_cast<uint8_t*>(value); }
// Null asks the begin to block until an entry is there.
uint8_t* const kWait = nullptr;

// One whole write: reserve, fill, commit. After a refused begin the pointer is no entry, so the
// function returns before it writes. The result is therefore either the refusal of the begin or
// the outcome of the commit.
DlResult produce(BufferTrigger& side, uint32_t revision, uint32_t word, uint8_t* how = nullptr) {
  uint8_t* data = how;
  const DlResult begun = side.beginWrite(data, revision);
  if (begun != DL_OK) return begun;
  writeWord(data, word);
  return side.endWrite();
}

// The reading counterpart of produce. The word is copied out between begin and end, while the
// entry is still held by this side; on a refused begin it keeps its former value.
DlResult consume(BufferTrigger& side, uint32_t revision, uint32_t& word, uint8_t* how = nullptr) {
  uint8_t* data = how;
  const DlResult begun = side.beginRead(data, revision);
  if (begun != DL_OK) return begun;
  word = readWord(data);
  return side.endRead();
}

// Builds the creation variant without a generated table type. A negative n leaves the field out,
// any other value is stored as 16 bits.
Variant entriesTable(int n) {
  flatbuffers::FlatBufferBuilder builder;
  // FlatBuffers drops a field that equals its default. Forcing defaults keeps a stored 0 apart
  // from an absent field, and the two have different meanings here.
  builder.ForceDefaults(true);
  const auto start = builder.StartTable();
  // In FlatBuffers 4 is the vtable offset of a table's first field.
  if (n >= 0) builder.AddElement<uint16_t>(4, static_cast<uint16_t>(n), 0);
  builder.Finish(flatbuffers::Offset<flatbuffers::Table>(builder.EndTable(start)));
  Variant value;
  value.setFlatbuffers(builder.GetBufferPointer(), builder.GetSize());
  return value;
}

int semaphoreValue(sem_t* semaphore) {
  // Stays -1 if the semaphore cannot be read, which no expected count equals.
  int value = -1;
  sem_getvalue(semaphore, &value);
  return value;
}

}  // namespace

TEST(TriggerQueue, OneEntryQueueBlocksTheSecondWriteUntilItIsTaken) {
  auto area = triggerMemoryCalls().create(1, 16);
  BufferTrigger producer(trigger::TriggerMemoryTestAccess::peer(*area));
  BufferTrigger consumer(trigger::TriggerMemoryTestAccess::peer(*area));
  uint32_t word = 0;
  // An empty queue must answer at once in this mode; with the default null pointer this call would
  // never return.
  EXPECT_EQ(consume(consumer, 0, word, request(trigger::kNoWait)), DlResult(DL_RT_WOULD_BLOCK));
  ASSERT_EQ(produce(producer, 0, 7, request(trigger::kNoWait)), DlResult(DL_OK));
  // With a single entry both indices can only be 0, so the full mark is what tells a full queue
  // from an empty one.
  EXPECT_EQ(trigger::fullOf(trigger::TriggerMemoryTestAccess::queueControl(*area)->load()), 1);
  EXPECT_EQ(produce(producer, 0, 8, request(trigger::kNoWait)), DlResult(DL_RT_WOULD_BLOCK));
  // An end after a refused begin commits nothing.
  EXPECT_EQ(producer.endWrite(), DlResult(DL_OK));
  // The default mode may block, but an entry is waiting, so it returns with it.
  ASSERT_EQ(consume(consumer, 0, word), DlResult(DL_OK));
  EXPECT_EQ(word, 7u);
  EXPECT_EQ(trigger::fullOf(trigger::TriggerMemoryTestAccess::queueControl(*area)->load()), 0);
  EXPECT_EQ(consume(consumer, 0, word, request(trigger::kNoWait)), DlResult(DL_RT_WOULD_BLOCK));
}

// A begin repeated before its end holds on to the entry it already has: a
// second wait would keep a free entry that no end ever gives back.
TEST(TriggerQueue, RepeatedBeginKeepsItsOneEntry) {
  auto area = triggerMemoryCalls().create(1, 16);
  BufferTrigger producer(trigger::TriggerMemoryTestAccess::peer(*area));
  BufferTrigger consumer(trigger::TriggerMemoryTestAccess::peer(*area));
  uint8_t* first = request(trigger::kNoWait);
  ASSERT_EQ(producer.beginWrite(first, 0), DlResult(DL_OK));
  uint8_t* again = request(trigger::kNoWait);
  // The queue has one entry and the first begin took its unit. A begin that went for a second unit
  // would therefore be refused here.
  ASSERT_EQ(producer.beginWrite(again, 0), DlResult(DL_OK));
  // Both begins point to the same entry, so bytes written through either pointer are what the one
  // commit publishes.
  EXPECT_EQ(again, first);
  writeWord(again, 5);
  ASSERT_EQ(producer.endWrite(), DlResult(DL_OK));
  uint32_t word = 0;
  ASSERT_EQ(consume(consumer, 0, word, request(trigger::kNoWait)), DlResult(DL_OK));
  EXPECT_EQ(word, 5u);
  // The one entry is free again.
  EXPECT_EQ(semaphoreValue(trigger::TriggerMemoryTestAccess::freeEntries(*area)), 1);
  EXPECT_EQ(produce(producer, 0, 6, request(trigger::kNoWait)), DlResult(DL_OK));
}

TEST(TriggerQueue, EntriesComeInOrderAndTheFullQueueWaits) {
  constexpr uint16_t kN = 4;
  auto area = triggerMemoryCalls().create(kN, 8);
  BufferTrigger producer(trigger::TriggerMemoryTestAccess::peer(*area));
  BufferTrigger consumer(trigger::TriggerMemoryTestAccess::peer(*area));
  // Fills all four entries with 100 to 103.
  for (uint32_t i = 0; i < kN; ++i) ASSERT_EQ(produce(producer, 0, 100 + i), DlResult(DL_OK));
  EXPECT_EQ(trigger::fullOf(trigger::TriggerMemoryTestAccess::queueControl(*area)->load()), 1);
  EXPECT_EQ(produce(producer, 0, 999, request(trigger::kNoWait)), DlResult(DL_RT_WOULD_BLOCK));
  // A blocking producer goes on as soon as one entry is taken.
  std::atomic<bool> done{false};
  // Until the join only this thread uses the producer side; the main thread works with the
  // consumer and the area.
  std::thread waiting([&] {
    EXPECT_EQ(produce(producer, 0, 104), DlResult(DL_OK));
    done.store(true);
  });
  // Gives the thread time to reach its wait. A slow thread does not upset the check below, which
  // only notices a write that went through too early.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_FALSE(done.load());
  uint32_t word = 0;
  // Taking 100 gives back one free unit, which is what the blocked write waits for.
  ASSERT_EQ(consume(consumer, 0, word), DlResult(DL_OK));
  EXPECT_EQ(word, 100u);
  waiting.join();
  EXPECT_EQ(trigger::fullOf(trigger::TriggerMemoryTestAccess::queueControl(*area)->load()), 1);
  // Starts at 1 because 100 is already taken: the loop expects 101 to 104, and the last of these
  // came from the thread that had to wait.
  for (uint32_t i = 1; i <= kN; ++i) {
    ASSERT_EQ(consume(consumer, 0, word), DlResult(DL_OK));
    EXPECT_EQ(word, 100 + i);
  }
}

TEST(TriggerQueue, ProbeChecksWithoutTouchingTheQueue) {
  auto area = triggerMemoryCalls().create(3, 8);
  BufferTrigger producer(trigger::TriggerMemoryTestAccess::peer(*area));
  BufferTrigger consumer(trigger::TriggerMemoryTestAccess::peer(*area));
  ASSERT_EQ(produce(producer, 0, 1), DlResult(DL_OK));
  // State after one of three entries was written: the control word as a whole, one unit available
  // and two free. The end of the test compares against these three values.
  const uint64_t control = trigger::TriggerMemoryTestAccess::queueControl(*area)->load();
  const int available = semaphoreValue(trigger::TriggerMemoryTestAccess::entriesAvailable(*area));
  const int free = semaphoreValue(trigger::TriggerMemoryTestAccess::freeEntries(*area));
  for (BufferTrigger* side : {&producer, &consumer}) {
    uint8_t* data = request(trigger::kProbe);
    EXPECT_EQ(side == &producer ? side->beginWrite(data, 0) : side->beginRead(data, 0), DlResult(DL_OK));
    // A probe hands out no entry: the pointer comes back as it went in and must not be written
    // through.
    EXPECT_EQ(data, request(trigger::kProbe));
    // Set again so that the second call is a probe whatever the first did to the pointer. The area
    // is at revision 0, so asking for 5 has to be refused.
    data = request(trigger::kProbe);
    EXPECT_EQ(side == &producer ? side->beginWrite(data, 5) : side->beginRead(data, 5),
              DlResult(DL_RT_WRONGREVISON));
  }
  // The probes reserved nothing, so this end has nothing to commit and must leave the queue as it
  // is.
  EXPECT_EQ(producer.endWrite(), DlResult(DL_OK));
  EXPECT_EQ(trigger::TriggerMemoryTestAccess::queueControl(*area)->load(), control);
  EXPECT_EQ(semaphoreValue(trigger::TriggerMemoryTestAccess::entriesAvailable(*area)), available);
  EXPECT_EQ(semaphoreValue(trigger::TriggerMemoryTestAccess::freeEntries(*area)), free);
}

// A probe between a begin and its end leaves the reserved entry reserved:
// were the reservation forgotten, the end would commit nothing, the entry
// would be lost and its free unit never given back.
TEST(TriggerQueue, AProbeDuringAWriteKeepsTheReservedEntry) {
  auto area = triggerMemoryCalls().create(1, 16);
  BufferTrigger producer(trigger::TriggerMemoryTestAccess::peer(*area));
  BufferTrigger consumer(trigger::TriggerMemoryTestAccess::peer(*area));
  uint8_t* data = request(trigger::kNoWait);
  ASSERT_EQ(producer.beginWrite(data, 0), DlResult(DL_OK));
  writeWord(data, 9);
  // A pointer of its own, so the address of the reserved entry in data is not overwritten.
  uint8_t* probe = request(trigger::kProbe);
  ASSERT_EQ(producer.beginWrite(probe, 0), DlResult(DL_OK));
  ASSERT_EQ(producer.endWrite(), DlResult(DL_OK));
  uint32_t word = 0;
  // Without waiting, a lost entry shows up as a refusal; a blocking read would hang the test
  // instead.
  ASSERT_EQ(consume(consumer, 0, word, request(trigger::kNoWait)), DlResult(DL_OK));
  EXPECT_EQ(word, 9u);
  EXPECT_EQ(semaphoreValue(trigger::TriggerMemoryTestAccess::freeEntries(*area)), 1);
}

TEST(TriggerQueue, EntriesOfAnOldRevisionAreDropped) {
  auto area = triggerMemoryCalls().create(4, 8);
  BufferTrigger producer(trigger::TriggerMemoryTestAccess::peer(*area));
  BufferTrigger consumer(trigger::TriggerMemoryTestAccess::peer(*area));
  ASSERT_EQ(produce(producer, 0, 1), DlResult(DL_OK));
  ASSERT_EQ(produce(producer, 0, 2), DlResult(DL_OK));
  // Changed through the first mapping and seen by both sides, since all three map the same memory.
  // The entries 1 and 2 written before now carry an outdated revision.
  trigger::TriggerMemoryTestAccess::revision(*area)->exchange(3);
  uint32_t word = 0;
  // Each side names the revision it works with, and the old 0 no longer matches the area's 3,
  // whether for writing or for reading.
  EXPECT_EQ(produce(producer, 0, 9), DlResult(DL_RT_WRONGREVISON));
  EXPECT_EQ(consume(consumer, 0, word), DlResult(DL_RT_WRONGREVISON));
  ASSERT_EQ(produce(producer, 3, 30), DlResult(DL_OK));
  // A single read passes over the two outdated entries and comes back with 30, the first one of
  // revision 3.
  ASSERT_EQ(consume(consumer, 3, word), DlResult(DL_OK));
  EXPECT_EQ(word, 30u);
  // Both old entries went, and their units came back.
  EXPECT_EQ(semaphoreValue(trigger::TriggerMemoryTestAccess::freeEntries(*area)), 4);
  EXPECT_EQ(consume(consumer, 3, word, request(trigger::kNoWait)), DlResult(DL_RT_WOULD_BLOCK));
}

TEST(TriggerQueue, InvalidationWakesBlockedSidesAndRefusesEveryAccess) {
  auto area = triggerMemoryCalls().create(1, 8);
  BufferTrigger producer(trigger::TriggerMemoryTestAccess::peer(*area));
  // Takes the only entry, so both threads below have to block in their begin.
  ASSERT_EQ(produce(producer, 0, 1), DlResult(DL_OK));
  std::vector<std::thread> waiters;
  std::atomic<int> refused{0};
  for (int i = 0; i < 2; ++i) {
    // Every thread opens a side of its own, because a side remembers its reservation and is not
    // meant to be shared here.
    waiters.emplace_back([&] {
      BufferTrigger side(trigger::TriggerMemoryTestAccess::peer(*area));
      if (produce(side, 0, 2) == DlResult(DL_RT_INVALIDOBJECT)) ++refused;
    });
  }
  // Lets both threads get into their wait. One that arrives later is refused as well, so the
  // expected count does not depend on the timing.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  // One call has to wake both threads; if one slept on, the joins below would not return.
  triggerMemoryCalls().invalidate(*area);
  for (auto& waiter : waiters) waiter.join();
  EXPECT_EQ(refused.load(), 2);
  uint32_t word = 0;
  // An entry is still queued, yet a side opened after the invalidation gets the refusal and not
  // the entry.
  BufferTrigger consumer(trigger::TriggerMemoryTestAccess::peer(*area));
  EXPECT_EQ(consume(consumer, 0, word), DlResult(DL_RT_INVALIDOBJECT));
  // Nothing is reserved here. On a valid area such an end answers DL_OK, so the result comes from
  // the invalidation.
  EXPECT_EQ(producer.endWrite(), DlResult(DL_RT_INVALIDOBJECT));
}

TEST(TriggerQueue, ForeignIndicesAreRefused) {
  auto area = triggerMemoryCalls().create(4, 8);
  BufferTrigger producer(trigger::TriggerMemoryTestAccess::peer(*area));
  BufferTrigger consumer(trigger::TriggerMemoryTestAccess::peer(*area));
  ASSERT_EQ(produce(producer, 0, 1), DlResult(DL_OK));
  const uint64_t good = trigger::TriggerMemoryTestAccess::queueControl(*area)->load();
  // The area has four entries. In turn the values carry a read index of 9, a write index of 9 and
  // an entry count of 5, each next to otherwise plausible parts.
  for (uint64_t bad : {trigger::makeControl(1, 9, 4, 0, 0), trigger::makeControl(9, 0, 4, 0, 0),
                       trigger::makeControl(1, 0, 5, 0, 0)}) {
    trigger::TriggerMemoryTestAccess::queueControl(*area)->store(bad);
    uint32_t word = 0;
    EXPECT_EQ(consume(consumer, 0, word, request(trigger::kNoWait)), DlResult(DL_RT_INVALIDOBJECT));
    // Without this unit the next round would end in would-block and never get as far as the
    // control word.
    sem_post(trigger::TriggerMemoryTestAccess::entriesAvailable(*area));  // the refused take had its unit
  }
  // With a good control word back in place, the bad reservation in the next line is the only cause
  // left for the refusal.
  trigger::TriggerMemoryTestAccess::queueControl(*area)->store(good);
  trigger::TriggerMemoryTestAccess::reservation(*area)->store(77);
  EXPECT_EQ(produce(producer, 0, 2), DlResult(DL_RT_INVALIDOBJECT));
}

// A producer that reserved an entry and never committed holds the next
// producer's commit only for the commit wait; the consumers see nothing of
// either. Once the stalled producer has committed, the waiting commit is
// finished by its producer's next access: the queue keeps no hole.
TEST(TriggerQueue, ACommitWaitsBoundedForAnEarlierReservation) {
  auto area = triggerMemoryCalls().create(4, 8);
  BufferTrigger producer(trigger::TriggerMemoryTestAccess::peer(*area));
  BufferTrigger consumer(trigger::TriggerMemoryTestAccess::peer(*area));
  // Shortens the test: each commit that waits in vain costs this time.
  trigger::TriggerMemoryTestAccess::setCommitWaitMs(producer, 20);
  trigger::TriggerMemoryTestAccess::reservation(*area)->store(1);  // entry 0 reserved by a stalled producer
  const auto start = std::chrono::steady_clock::now();
  // The write gets entry 1 and fills it, but entry 0 in front of it is not committed. After 20 ms
  // the end gives up with DL_RT_MEMORYLOCKED, while the 7 stays in its entry for later.
  EXPECT_EQ(produce(producer, 0, 7), DlResult(DL_RT_MEMORYLOCKED));
  // Only the lower bound is checked, as a loaded machine may take any time longer.
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(20));
  // Nothing is published: had the index moved past entry 0, consumers would read an entry whose
  // producer is not done.
  EXPECT_EQ(trigger::writeIndexOf(trigger::TriggerMemoryTestAccess::queueControl(*area)->load()), 0);
  uint32_t word = 0;
  EXPECT_EQ(consume(consumer, 0, word, request(trigger::kNoWait)), DlResult(DL_RT_WOULD_BLOCK));
  // Still stalled: the next write is refused the same way and keeps its entry.
  EXPECT_EQ(produce(producer, 0, 8), DlResult(DL_RT_MEMORYLOCKED));
  // The stalled producer commits entry 0 (its bytes are still zero).
  trigger::TriggerMemoryTestAccess::queueControl(*area)->store(trigger::makeControl(1, 0, 4, 0, 0));
  // A commit has two parts, the new control word and one available unit, so the test supplies both
  // for the stalled producer.
  sem_post(trigger::TriggerMemoryTestAccess::entriesAvailable(*area));
  // This write first completes the pending commit of 7 and then adds 9. The 8 was refused at its
  // begin and never reached an entry, hence the expected order 0, 7, 9.
  ASSERT_EQ(produce(producer, 0, 9), DlResult(DL_OK));
  for (uint32_t expected : {0u, 7u, 9u}) {
    ASSERT_EQ(consume(consumer, 0, word, request(trigger::kNoWait)), DlResult(DL_OK));
    EXPECT_EQ(word, expected);
  }
  EXPECT_EQ(consume(consumer, 0, word, request(trigger::kNoWait)), DlResult(DL_RT_WOULD_BLOCK));
}

// The queue's entries are no data to read or write from outside: the
// non-real-time interface says so instead of answering bytes it never
// copied.
TEST(TriggerQueue, TheNonRealTimeInterfaceRefusesEveryAccess) {
  MemoryT memory;
  memory.type = MemoryType::TriggerInput;
  memory.sizeBytes = 8;
  // The empty variant names no entry count, so one entry is used. The constructor also writes the
  // area's ID into memory, which the last check reads.
  MemoryBufferTrigger buffer(memory, MemoryBufferTrigger::Input, Variant());
  uint8_t bytes[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  uint8_t* data = nullptr;
  EXPECT_EQ(buffer.readNRT(bytes, 0, sizeof bytes), DlResult(DL_UNSUPPORTED));
  EXPECT_EQ(buffer.writeNRT(bytes, 0, 0, sizeof bytes), DlResult(DL_UNSUPPORTED));
  EXPECT_EQ(buffer.beginUserAccess(data, 0), DlResult(DL_UNSUPPORTED));
  EXPECT_EQ(buffer.endUserAccess(), DlResult(DL_UNSUPPORTED));
  uint64_t size = 0;
  // The size is known without touching the queue, so it is the one question answered here: the 8
  // bytes of one entry.
  EXPECT_EQ(buffer.getSize(size), DlResult(DL_OK));
  EXPECT_EQ(size, 8u);
  // Behind the bar the ID carries the entry count, which a user needs to open the area.
  EXPECT_EQ(memory.id.substr(memory.id.size() - 2), "|1");
}

// At this level a count of zero is reported by an exception and not by a null area.
TEST(TriggerQueue, CreationRefusesNoEntries) { EXPECT_THROW(triggerMemoryCalls().create(0, 8), std::runtime_error); }

TEST(TriggerQueue, EntriesStartOnSixtyFourBytes) {
  // Together the three checks leave one possible value: the first multiple of 64 at or after 104 +
  // 4 * n. For 1 that is 108 rounded to 128, for 17 it is 172 rounded to 192, for 1000 it is 4104
  // rounded to 4160.
  for (uint16_t n : {1, 2, 15, 16, 17, 1000}) {
    EXPECT_EQ(trigger::dataOffset(n) % 64, 0u) << n;
    EXPECT_GE(trigger::dataOffset(n), 104u + 4u * n) << n;
    EXPECT_LT(trigger::dataOffset(n), 104u + 4u * n + 64u) << n;
  }
}

TEST(TriggerVariant, EntryCountFromTheCreationVariant) {
  Variant empty;
  Variant number;
  number.setValue(uint32_t{5});
  Variant shortBuffer;
  const uint8_t bytes[8] = {4, 0, 0, 0, 0, 0, 0, 0};
  shortBuffer.setFlatbuffers(bytes, sizeof bytes);
  Variant garbage;
  const uint8_t noise[16] = {0xFF, 0xFF, 0xFF, 0x7F, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
  garbage.setFlatbuffers(noise, sizeof noise);
  Variant backwards;
  const uint8_t vtableOutside[16] = {4, 0, 0, 0, 0x00, 0x00, 0x00, 0x80, 0, 0, 0, 0, 0, 0, 0, 0};
  backwards.setFlatbuffers(vtableOutside, sizeof vtableOutside);
  // Whatever cannot be read as a table with the field falls back to one entry. A stored 0 is
  // different: it is passed on as 0, so that creation can refuse it. 65535 is the largest count
  // the 16-bit field holds.
  const struct {
    const char* name;
    Variant value;
    uint16_t n;
  } cases[] = {{"empty", empty, 1},           {"not a table", number, 1},       {"too short", shortBuffer, 1},
               {"garbage root", garbage, 1},  {"vtable outside", backwards, 1}, {"no field", entriesTable(-1), 1},
               {"four", entriesTable(4), 4},  {"zero", entriesTable(0), 0},     {"largest", entriesTable(65535), 65535}};
  for (const auto& c : cases) EXPECT_EQ(triggerEntriesFromVariant(c.value), c.n) << c.name;
}

TEST(TriggerUser, IdsNeedAnObjectAndAnNOfAtLeastOne) {
  const std::string object = "/datalayer.00000000-0000-0000-0000-000000000001";
  // The form is object, bar, count. 65536 does not fit 16 bits and would turn into 0 if it were
  // cut, and the last row has a good count behind an object name that is not accepted.
  const struct {
    std::string id;
    bool ok;
  } cases[] = {{object + "|1", true},  {object + "|65535", true}, {object + "|0", false}, {object + "|", false},
               {object, false},        {object + "|x1", false},   {object + "|65536", false},
               {"/etc/passwd|1", false}};
  for (const auto& c : cases) {
    // Fresh outputs for every row, so nothing carries over from the row before.
    std::string parsed;
    uint16_t n = 0;
    EXPECT_EQ(TriggerUserTestAccess::parseId(c.id, parsed, n), c.ok) << c.id;
  }
}

// A user whose area cannot be opened refuses every access that needs it.
TEST(TriggerUser, WithoutAnAreaOnlyTheReadersEndAnswers) {
  MemoryT memory;
  memory.sizeBytes = 8;
  // Well formed, so parsing succeeds and it is the opening that finds no object.
  memory.id = "/datalayer.00000000-0000-0000-0000-00000000dead|2";
  const struct {
    MemoryType type;
    MemoryUserTrigger::Direction direction;
    DlResult end;
  } cases[] = {{MemoryType::TriggerInput, MemoryUserTrigger::Input, DL_OK},
               {MemoryType::TriggerOutput, MemoryUserTrigger::Output, DL_RT_INVALIDOBJECT}};
  for (const auto& c : cases) {
    memory.type = c.type;
    // Construction does not report the missing area; the accesses do.
    MemoryUserTrigger user(memory, c.direction);
    uint8_t* data = nullptr;
    EXPECT_EQ(user.beginAccess(data, 0), DlResult(DL_RT_INVALIDOBJECT));
    // A probe moves no entry but still needs the area, so it is refused too.
    data = reinterpret_cast<uint8_t*>(trigger::kProbe);
    EXPECT_EQ(user.beginAccess(data, 0), DlResult(DL_RT_INVALIDOBJECT));
    // The input user reads, and its end has nothing to give back. The output user writes, and its
    // end must not claim a commit that did not happen.
    EXPECT_EQ(user.endAccess(), c.end);
  }
}

// Several producers commit at once: every entry arrives once and whole.
TEST(TriggerConcurrency, ProducersNeverShareAnEntry) {
  constexpr int kProducers = 4;
  constexpr uint32_t kEach = 2000;
  constexpr uint64_t kSlot = 256;
  auto area = triggerMemoryCalls().create(8, kSlot);
  std::vector<std::thread> producers;
  for (int p = 0; p < kProducers; ++p) {
    producers.emplace_back([&, p] {
      BufferTrigger side(trigger::TriggerMemoryTestAccess::peer(*area));
      // A producer can be suspended between its begin and its end while the others wait to commit
      // behind it. Five seconds keep such a pause from turning into DL_RT_MEMORYLOCKED.
      trigger::TriggerMemoryTestAccess::setCommitWaitMs(side, 5000);
      for (uint32_t i = 0; i < kEach; ++i) {
        uint8_t* data = nullptr;
        ASSERT_EQ(side.beginWrite(data, 0), DlResult(DL_OK));
        // The top 8 bits name the producer and the lower 24 its running number: producer 2 with
        // number 5 writes 0x02000005.
        const uint32_t word = static_cast<uint32_t>(p) << 24 | i;
        // The word is repeated 64 times over the 256 bytes, so an entry written by two producers
        // at once would show differing words.
        for (uint64_t at = 0; at < kSlot; at += 4) std::memcpy(data + at, &word, 4);
        ASSERT_EQ(side.endWrite(), DlResult(DL_OK));
      }
    });
  }
  BufferTrigger consumer(trigger::TriggerMemoryTestAccess::peer(*area));
  std::vector<uint32_t> next(kProducers, 0);
  std::set<uint32_t> seen;
  bool whole = true;
  for (uint32_t taken = 0; taken < kProducers * kEach; ++taken) {
    uint8_t* data = nullptr;
    ASSERT_EQ(consumer.beginRead(data, 0), DlResult(DL_OK));
    const uint32_t word = readWord(data);
    // Collected in one flag and checked once at the end, which avoids a report for each of the 64
    // words of a damaged entry.
    for (uint64_t at = 0; at < kSlot; at += 4) whole = whole && readWord(data + at) == word;
    // The insert reports false when the word has been seen before, that is when an entry was
    // delivered twice.
    EXPECT_TRUE(seen.insert(word).second) << word;
    const uint32_t producer = word >> 24;
    // Checked before the number is used as an index into next, since a damaged word could name a
    // producer that does not exist.
    ASSERT_LT(producer, static_cast<uint32_t>(kProducers));
    // Each producer's entries keep their order.
    EXPECT_EQ(word & 0xFFFFFF, next[producer]);
    // Continues from the number received, so one gap is reported once and not again for every
    // later entry.
    next[producer] = (word & 0xFFFFFF) + 1;
  }
  for (auto& producer : producers) producer.join();
  EXPECT_TRUE(whole);
  EXPECT_EQ(seen.size(), size_t{kProducers} * kEach);
}

// Producers in two child processes, the consumer in this one.
TEST(TriggerProcesses, ProducersInOtherProcessesAndAWaitingConsumer) {
  constexpr uint32_t kEach = 500;
  auto area = triggerMemoryCalls().create(4, 64);
  const std::string id = area->getID();
  std::vector<pid_t> children;
  for (uint32_t p = 0; p < 2; ++p) {
    const pid_t child = fork();
    if (child == 0) {
      // The child opens the area by its ID, as an unrelated process would, and does not use the
      // mapping it inherited.
      auto mine = triggerMemoryCalls().open(id, 4, 64);
      // The exit code tells the parent what happened: 0 for success, 1 if the area did not open, 2
      // if a write was refused.
      int code = mine ? 0 : 1;
      if (mine) {
        BufferTrigger side(std::move(mine));
        trigger::TriggerMemoryTestAccess::setCommitWaitMs(side, 5000);
        for (uint32_t i = 0; i < kEach && code == 0; ++i) {
          // The child's number sits in the top 8 bits, so the two children never write the same
          // word.
          if (produce(side, 0, p << 24 | i) != DlResult(DL_OK)) code = 2;
        }
      }
      // _exit runs no destructors of the enclosing function. The child's inherited copy of area
      // therefore does not invalidate and unlink the memory that the others still use.
      _exit(code);
    }
    children.push_back(child);
  }
  BufferTrigger consumer(trigger::TriggerMemoryTestAccess::peer(*area));
  std::set<uint32_t> seen;
  // Reads exactly the 2 * 500 words the children write. The reads block, so the consumer may start
  // before the children have written anything.
  for (uint32_t taken = 0; taken < 2 * kEach; ++taken) {
    uint32_t word = 0;
    ASSERT_EQ(consume(consumer, 0, word), DlResult(DL_OK));
    seen.insert(word);
  }
  for (pid_t child : children) {
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // The exit code has a meaning only if the child ended by itself, so that is tested first.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  // A thousand reads with a thousand different words: none lost, none delivered twice.
  EXPECT_EQ(seen.size(), size_t{2} * kEach);
  uint32_t word = 0;
  EXPECT_EQ(consume(consumer, 0, word, request(trigger::kNoWait)), DlResult(DL_RT_WOULD_BLOCK));
  EXPECT_EQ(triggerMemoryCalls().open(id, 5, 64), nullptr);  // N and the object's size disagree
}

// A consumer process blocked in its wait wakes when the owner goes.
TEST(TriggerProcesses, ConsumerInAnotherProcessWakesWhenTheAreaIsInvalidated) {
  auto area = triggerMemoryCalls().create(2, 64);
  const std::string id = area->getID();
  // Made before the fork so that parent and child share it; the child reports through it that it
  // has opened the area.
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  const pid_t child = fork();
  if (child == 0) {
    // Opened before the byte is sent. Otherwise the parent could remove the object first, and the
    // child would have nothing to wait on.
    auto mine = triggerMemoryCalls().open(id, 2, 64);
    char byte = 1;
    (void)!write(ready[1], &byte, 1);
    // Failure is assumed, so an area that did not open and a wrong result both end in 1.
    int code = 1;
    if (mine) {
      BufferTrigger side(std::move(mine));
      uint32_t word = 0;
      // The queue is empty, so this call blocks until the parent ends the area.
      if (consume(side, 0, word) == DlResult(DL_RT_INVALIDOBJECT)) code = 0;
    }
    _exit(code);
  }
  char byte = 0;
  ASSERT_EQ(read(ready[0], &byte, 1), 1);
  // The byte only says that the area is open; the pause gives the child time to enter its wait.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  area.reset();  // invalidates and unlinks
  int status = 0;
  // If the child were not woken, this call would not return.
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  close(ready[0]);
  close(ready[1]);
}

class TriggerFactoryTest : public MemoryExchangeTest {};

// A trigger memory's bytes cannot be read outside its queue: a client that
// reads one of its variables is told so, not handed zeros as its value.
TEST_F(TriggerFactoryTest, AVariableOfTheQueueIsNotReadAsZeros) {
  const std::string name = address("trigger");
  std::shared_ptr<IMemoryOwner> owner;
  Variant creation = entriesTable(2);
  ASSERT_EQ(m_factory->createMemorySync(owner, name, m_provider, 16, MemoryType::TriggerInput, creation),
            DlResult(DL_OK));
  // The map sets the revision to 2, the number every access below has to name.
  ASSERT_EQ(owner->setMemoryMap(mapWithRevision(2)), DlResult(DL_OK));
  Variant info;
  ASSERT_EQ(readWhenRegistered(m_client, name + "/info", &info), DlResult(DL_OK));
  uint8_t* data = kWait;
  // A real 7 is put into the queue, so an answer of zeros would be a wrong value and not just an
  // empty one.
  ASSERT_EQ(owner->beginAccess(data, 2), DlResult(DL_OK));
  writeWord(data, 7);
  ASSERT_EQ(owner->endAccess(), DlResult(DL_OK));
  Variant value;
  EXPECT_EQ(m_client->readSync(name + "/data/value", &value, ""), DlResult(DL_UNSUPPORTED));
  // The refused read leaves the variant without a type, so a caller that ignores the result still
  // finds no value.
  EXPECT_EQ(value.getType(), VariantType::UNKNOWN);
  m_factory->deleteMemorySync(owner);
}

TEST_F(TriggerFactoryTest, OwnerAndUserExchangeEventsInBothDirections) {
  // The same exchange runs twice with the roles swapped; the two lambdas below hide which side is
  // the producer.
  for (const MemoryType type : {MemoryType::TriggerInput, MemoryType::TriggerOutput}) {
    const std::string name = address("trigger");
    std::shared_ptr<IMemoryOwner> owner;
    Variant creation = entriesTable(3);
    ASSERT_EQ(m_factory->createMemorySync(owner, name, m_provider, 16, type, creation), DlResult(DL_OK));
    ASSERT_EQ(owner->setMemoryMap(mapWithRevision(2)), DlResult(DL_OK));
    Variant info;
    ASSERT_EQ(readWhenRegistered(m_client, name + "/info", &info), DlResult(DL_OK));
    MemoryT memory;
    flatbuffers::GetRoot<Memory>(info.getData())->UnPackTo(&memory);
    // The entry count of the creation variant reaches the user through the published ID, here as
    // "|3".
    EXPECT_EQ(memory.id.substr(memory.id.find('|')), "|3");
    EXPECT_EQ(memory.accessType, AccessType::Unknown);
    std::shared_ptr<IMemoryUser> user;
    ASSERT_EQ(m_factory->openMemory(user, name), DlResult(DL_OK));
    uint32_t revision = 0;
    // The map reaches the user some time after opening, so the accesses start only once it has
    // arrived.
    ASSERT_TRUE(waitForMap(*user, revision));
    EXPECT_EQ(revision, 2u);
    // The producing side is the owner for TriggerInput, the user for TriggerOutput.
    IMemoryOwner* ownerSide = owner.get();
    // Plain pointers without ownership: they are valid until the memory is closed and deleted at
    // the end of the round.
    IMemoryUser* userSide = user.get();
    const auto write = [&](uint32_t word, uint8_t* how) {
      uint8_t* data = how;
      // A begin and its end have to go to the same object, so both choose the side by the same
      // test of the type.
      const DlResult begun =
          type == MemoryType::TriggerInput ? ownerSide->beginAccess(data, 2) : userSide->beginAccess(data, 2);
      if (begun != DL_OK) return begun;
      writeWord(data, word);
      return type == MemoryType::TriggerInput ? ownerSide->endAccess() : userSide->endAccess();
    };
    // The mirror of write: the user reads for TriggerInput, the owner for TriggerOutput.
    const auto read = [&](uint32_t& word, uint8_t* how) {
      uint8_t* data = how;
      const DlResult begun =
          type == MemoryType::TriggerInput ? userSide->beginAccess(data, 2) : ownerSide->beginAccess(data, 2);
      if (begun != DL_OK) return begun;
      word = readWord(data);
      return type == MemoryType::TriggerInput ? userSide->endAccess() : ownerSide->endAccess();
    };
    // The words 10, 11 and 12 fill the three entries; the 99 after them finds no room and must not
    // turn up among the reads.
    for (uint32_t i = 0; i < 3; ++i) ASSERT_EQ(write(10 + i, kWait), DlResult(DL_OK));
    EXPECT_EQ(write(99, request(trigger::kNoWait)), DlResult(DL_RT_WOULD_BLOCK));
    for (uint32_t i = 0; i < 3; ++i) {
      uint32_t word = 0;
      ASSERT_EQ(read(word, kWait), DlResult(DL_OK));
      EXPECT_EQ(word, 10 + i);
    }
    uint32_t word = 0;
    EXPECT_EQ(read(word, request(trigger::kNoWait)), DlResult(DL_RT_WOULD_BLOCK));
    // The user lets go first, then the owner removes the memory.
    m_factory->closeMemory(user);
    m_factory->deleteMemorySync(owner);
  }
  // A count of zero passes through the variant unchanged. The factory answers it with an error
  // code, and the owner pointer stays null.
  Variant none = entriesTable(0);
  std::shared_ptr<IMemoryOwner> refused;
  EXPECT_EQ(m_factory->createMemorySync(refused, address("trigger"), m_provider, 16, MemoryType::TriggerInput, none),
            DlResult(DL_CREATION_FAILED));
  EXPECT_EQ(refused, nullptr);
}

}  // namespace comm::datalayer::test
