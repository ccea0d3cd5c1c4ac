/*
 * Drives a triple buffer in shared memory from both ends: an owner object creates the area, and
 * users attach to it by the id and size in a MemoryT. The owner's constructor writes that id into
 * the description, so the owner has to exist before a user can attach. Images move through paired
 * begin and end calls, while readNRT and writeNRT copy bytes by offset and length. Besides codes
 * and payloads, the tests read the raw area to pin its byte layout, state word and mutex. The last
 * two tests run writers and readers on several threads and look for torn images.
 */
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "support/triple_buffer_access.h"
#include "triple_buffer.h"

using namespace comm::datalayer;
namespace tb = comm::datalayer::triple_buffer;

namespace {

MemoryT description(uint32_t sizeBytes, MemoryType type = MemoryType::Input) {
  MemoryT memory;
  memory.type = type;
  memory.sizeBytes = sizeBytes;
  memory.accessType = AccessType::TripleBuffer;
  return memory;
}

// Copies instead of casting, so neither the alignment nor the real type of the bytes matters; the
// value comes out in the host's byte order.
uint32_t read32(const void* base, size_t offset) {
  uint32_t value = 0;
  std::memcpy(&value, static_cast<const uint8_t*>(base) + offset, 4);
  return value;
}

// The owner of an input area with one attached reader.
class InputAreaTest : public ::testing::Test {
 protected:
  // memory.id is empty until the owner is built, which fixes the order of the two constructions. A
  // failed ASSERT here makes gtest skip the test body, so the tests need no check for a missing
  // mapping.
  void SetUp() override {
    memory = description(16);
    owner = std::make_unique<BufferInputTripple>(memory, nullptr);
    reader = std::make_unique<BufferInput>(memory.id, memory.sizeBytes);
    ASSERT_TRUE(reader->isMapped());
  }

  // Fills the first 8 of the 16 payload bytes between begin and end. A failed ASSERT leaves this
  // helper only, not the calling test.
  void write(uint32_t revision, uint64_t value) {
    uint8_t* data = nullptr;
    ASSERT_EQ(TripleBufferTestAccess::buffer(*owner)->beginWrite(data, revision), DL_OK);
    std::memcpy(data, &value, 8);
    ASSERT_EQ(TripleBufferTestAccess::buffer(*owner)->endWrite(), DL_OK);
  }

  // A refused beginRead returns without endRead, because no read was opened, and value keeps what
  // the caller had in it. On success the payload is copied out before endRead gives the slot back.
  DlResult read(uint32_t revision, uint64_t& value) {
    uint8_t* data = nullptr;
    const DlResult result = reader->beginRead(data, revision);
    if (result != DL_OK) return result;
    std::memcpy(&value, data, 8);
    return reader->endRead();
  }

  // Start of the mapped area for checks by offset: the state word at 0, the header at 64, the
  // staging slot at 128 and three more slots after it.
  const uint8_t* area() const { return static_cast<const uint8_t*>(TripleBufferTestAccess::stateMachine(*TripleBufferTestAccess::buffer(*owner))->getMemory()->getPtr()); }
  pthread_mutex_t* areaMutex() const { return &TripleBufferTestAccess::stateMachine(*TripleBufferTestAccess::buffer(*owner))->getHeader()->mutex; }

  MemoryT memory;
  std::unique_ptr<BufferInputTripple> owner;
  std::unique_ptr<BufferInput> reader;
};

}  // namespace

TEST(TripleBufferLayoutTest, SlotAndAreaSizes) {
  struct Case {
    uint64_t sizeBytes;
    uint64_t slot;
  };
  // A slot is the payload plus a 12-byte image header, rounded up to a multiple of 64: 52 + 12 =
  // 64 fits one unit, 53 + 12 = 65 takes two, and 4096 + 12 = 4108 becomes 4160. The area holds
  // four such slots behind 128 bytes of state and header.
  for (const Case c : {Case{0, 64}, Case{52, 64}, Case{53, 128}, Case{116, 128}, Case{4096, 4160}}) {
    SCOPED_TRACE(c.sizeBytes);
    uint64_t slot = 0;
    uint64_t area = 0;
    ASSERT_TRUE(tb::slotSize(c.sizeBytes, slot));
    ASSERT_TRUE(tb::areaSize(c.sizeBytes, area));
    EXPECT_EQ(slot, c.slot);
    EXPECT_EQ(area, 4 * c.slot + 128);
  }
  // Both functions must report overflow rather than wrap. UINT64_MAX - 10 plus the 12 header bytes
  // no longer fits in 64 bits. UINT64_MAX / 4 still gives a slot of 2^62 + 64 bytes, but four of
  // those do not fit.
  uint64_t out = 0;
  EXPECT_FALSE(tb::slotSize(UINT64_MAX - 10, out));
  EXPECT_FALSE(tb::areaSize(UINT64_MAX / 4, out));

  MemoryT memory = description(0);
  BufferInputTripple owner(memory, nullptr);
  const SharedMemory* shm = TripleBufferTestAccess::stateMachine(*TripleBufferTestAccess::buffer(owner))->getMemory();
  EXPECT_EQ(shm->getSize(), 384U);
  EXPECT_EQ(memory.id, shm->getID());
  EXPECT_EQ(TripleBufferTestAccess::memory(owner).id, memory.id);
  const auto* bytes = static_cast<const uint8_t*>(shm->getPtr());
  EXPECT_EQ(read32(bytes, 0), tb::kInitialState);
  for (size_t offset = 4; offset < 64; offset += 4) EXPECT_EQ(read32(bytes, offset), 0U) << offset;  // reserved
  for (size_t offset = 64 + 4; offset < 64 + 16; offset += 4) EXPECT_EQ(read32(bytes, offset), 0U) << offset;
  EXPECT_EQ(std::memcmp(bytes + 64, "smDL", 4), 0);
  EXPECT_EQ(std::memcmp(bytes + 128, "imDL", 4), 0);
  EXPECT_EQ(read32(bytes, 128 + 4), 0U);  // revision
  EXPECT_EQ(read32(bytes, 128 + 8), 0U);  // write counter
  // With 64-byte slots these lie at 192, 256 and 320. They carry no magic yet; creation stamps the
  // staging slot at 128.
  for (size_t slot = 1; slot <= 3; ++slot) EXPECT_EQ(read32(bytes, 128 + slot * 64), 0U) << slot;
}

TEST_F(InputAreaTest, ReadsFollowTheNewestPublishedImage) {
  uint64_t value = 0;
  EXPECT_EQ(read(1, value), DL_RT_NOVALIDDATA);

  write(1, 11);
  ASSERT_EQ(read(1, value), DL_OK);
  EXPECT_EQ(value, 11U);
  ASSERT_EQ(read(1, value), DL_OK);  // nothing new: the same image again
  EXPECT_EQ(value, 11U);

  // Three publications between two reads: 21 and 22 are replaced unseen, as the reader gets the
  // latest image and not a queue.
  write(1, 21);
  write(1, 22);
  write(1, 23);
  ASSERT_EQ(read(1, value), DL_OK);
  EXPECT_EQ(value, 23U);

  // A write during a read reaches the next read.
  uint8_t* data = nullptr;
  ASSERT_EQ(reader->beginRead(data, 1), DL_OK);
  write(1, 31);
  std::memcpy(&value, data, 8);
  EXPECT_EQ(value, 23U);
  ASSERT_EQ(reader->endRead(), DL_OK);
  ASSERT_EQ(read(1, value), DL_OK);
  EXPECT_EQ(value, 31U);
}

TEST_F(InputAreaTest, WriteCounterCountsAndSkipsZero) {
  const uint8_t* bytes = area();
  uint8_t* data = nullptr;
  for (uint32_t n = 1; n <= 3; ++n) {
    ASSERT_EQ(TripleBufferTestAccess::buffer(*owner)->beginWrite(data, 5), DL_OK);
    // The counter goes up in beginWrite, in the staging slot, before the payload is filled in.
    EXPECT_EQ(read32(bytes, 128 + 8), n);
    ASSERT_EQ(TripleBufferTestAccess::buffer(*owner)->endWrite(), DL_OK);
    ASSERT_EQ(reader->beginRead(data, 5), DL_OK);
    // The payload starts 12 bytes into its slot, so data - 12 is the image header, with the
    // revision at 4 and the write counter at 8. Publication has to carry both over to the slot
    // being read.
    EXPECT_EQ(read32(data - 12, 8), n);
    EXPECT_EQ(read32(data - 12, 4), 5U);
    ASSERT_EQ(reader->endRead(), DL_OK);
  }
  // The next increment would give 0, the value that a new or destroyed area holds, so beginWrite
  // has to go on to 1.
  const uint32_t last = UINT32_MAX;
  std::memcpy(const_cast<uint8_t*>(bytes) + 128 + 8, &last, 4);
  ASSERT_EQ(TripleBufferTestAccess::buffer(*owner)->beginWrite(data, 5), DL_OK);
  EXPECT_EQ(read32(bytes, 128 + 8), 1U);
  ASSERT_EQ(TripleBufferTestAccess::buffer(*owner)->endWrite(), DL_OK);
}

TEST_F(InputAreaTest, RefusalsLeaveTheMutexFree) {
  write(4, 1);
  uint64_t value = 0;
  // The revision must match exactly: with an image of revision 4, both a newer 5 and an older 3
  // are refused.
  EXPECT_EQ(read(5, value), DL_RT_WRONGREVISON);
  EXPECT_EQ(read(3, value), DL_RT_WRONGREVISON);
  pthread_mutex_t* mutex = &TripleBufferTestAccess::stateMachine(*TripleBufferTestAccess::buffer(*owner))->getHeader()->mutex;
  ASSERT_EQ(pthread_mutex_trylock(mutex), 0);  // nobody holds it
  pthread_mutex_unlock(mutex);
  EXPECT_EQ(TripleBufferTestAccess::stateMachine(*TripleBufferTestAccess::buffer(*owner))->getState() & 0x20, 0U);  // not reading

  uint8_t* data = nullptr;
  ASSERT_EQ(reader->beginRead(data, 4), DL_OK);
  // A non-null marker, so that the check below shows beginRead itself clearing the pointer when it
  // refuses.
  uint8_t* second = reinterpret_cast<uint8_t*>(1);
  EXPECT_EQ(reader->beginRead(second, 4), DL_RT_MEMORYLOCKED);
  EXPECT_EQ(second, nullptr);
  // The read holds the mutex from its start to its end; the owner still
  // writes, and the image read stays as it was.
  EXPECT_NE(pthread_mutex_trylock(mutex), 0);
  // This thread already holds the mutex through the reader, so the owner's writes could not go
  // through if they had to take it.
  write(4, 2);
  write(4, 3);
  EXPECT_EQ(read32(data, 0), 1U);
  ASSERT_EQ(reader->endRead(), DL_OK);
  EXPECT_EQ(reader->endRead(), DL_OK);  // not busy: nothing
  ASSERT_EQ(read(4, value), DL_OK);
  EXPECT_EQ(value, 3U);
}

// A user's read holds the mutex and the reading bit from begin to end, and
// neither side writes into the reserved bytes of the area or the header.
TEST_F(InputAreaTest, UserReadHoldsTheMutexAndLeavesTheReservedBytesAlone) {
  write(1, 5);
  uint8_t* data = nullptr;
  ASSERT_EQ(reader->beginRead(data, 1), DL_OK);
  EXPECT_EQ(read32(data, 0), 5U);
  // Trylock reports busy even on the thread that holds the lock, as the mutex is not recursive.
  // Having failed, it must not be followed by an unlock.
  EXPECT_NE(pthread_mutex_trylock(areaMutex()), 0);
  EXPECT_NE(TripleBufferTestAccess::stateMachine(*TripleBufferTestAccess::buffer(*owner))->getState() & 0x20, 0U);  // reading
  write(1, 6);
  ASSERT_EQ(reader->endRead(), DL_OK);
  ASSERT_EQ(pthread_mutex_trylock(areaMutex()), 0);
  pthread_mutex_unlock(areaMutex());
  uint64_t value = 0;
  ASSERT_EQ(read(1, value), DL_OK);
  EXPECT_EQ(value, 6U);
  for (size_t offset = 4; offset < 64; offset += 4) EXPECT_EQ(read32(area(), offset), 0U) << offset;
  for (size_t offset = 64 + 4; offset < 64 + 16; offset += 4) EXPECT_EQ(read32(area(), offset), 0U) << offset;
}

TEST_F(InputAreaTest, DestroyInvalidatesForUsersOnly) {
  write(1, 9);
  // Revision and counter are shown to be non-zero first, so the zeros checked further down come
  // from destroy.
  ASSERT_EQ(read32(area(), 128 + 4), 1U);
  ASSERT_NE(read32(area(), 128 + 8), 0U);
  owner->destroy();
  // Header and staging slot as a reset with magic 0 leaves them.
  EXPECT_EQ(read32(area(), 64), 0U);
  EXPECT_EQ(read32(area(), 128), 0U);
  EXPECT_EQ(read32(area(), 128 + 4), 0U);  // revision
  EXPECT_EQ(read32(area(), 128 + 8), 0U);  // write counter
  uint8_t* data = nullptr;
  EXPECT_EQ(reader->beginRead(data, 1), DL_RT_INVALIDOBJECT);
  EXPECT_EQ(owner->beginUserAccess(data, 1), DL_RT_INVALIDOBJECT);
  EXPECT_EQ(TripleBufferTestAccess::buffer(*owner)->endWrite(), DL_OK);  // the mapping still exists
  EXPECT_EQ(TripleBufferTestAccess::buffer(*owner)->beginWrite(data, 1), DL_RT_INVALIDOBJECT);
  // The mutex was left intact for peers that map it.
  pthread_mutex_t* mutex = &TripleBufferTestAccess::stateMachine(*TripleBufferTestAccess::buffer(*owner))->getHeader()->mutex;
  ASSERT_EQ(pthread_mutex_lock(mutex), 0);
  // Locking twice on one thread gives EDEADLK with an error-checking mutex, where a normal one
  // would hang. A destroy that zeroed the mutex along with the header would lose that type.
  EXPECT_EQ(pthread_mutex_lock(mutex), EDEADLK);  // still error-checking
  pthread_mutex_unlock(mutex);
}

TEST_F(InputAreaTest, ReaderHoldingTheSlotWhenInvalidatedEndsWithInvalidObject) {
  write(1, 9);
  uint8_t* data = nullptr;
  ASSERT_EQ(reader->beginRead(data, 1), DL_OK);
  owner->destroy();
  // The end reports that the image went invalid under the reader, but it still has to release the
  // mutex, which the trylock below confirms; otherwise the other users would stay blocked.
  EXPECT_EQ(reader->endRead(), DL_RT_INVALIDOBJECT);
  pthread_mutex_t* mutex = &TripleBufferTestAccess::stateMachine(*TripleBufferTestAccess::buffer(*owner))->getHeader()->mutex;
  ASSERT_EQ(pthread_mutex_trylock(mutex), 0);
  pthread_mutex_unlock(mutex);
}

TEST_F(InputAreaTest, ReadNrtGivesThePublishedImageNotTheStagedOne) {
  // Before the first publication: the zeros of the new area.
  uint64_t value = ~0ULL;
  EXPECT_EQ(owner->readNRT(reinterpret_cast<uint8_t*>(&value), 0, 8), DL_OK);
  EXPECT_EQ(value, 0U);
  write(2, 0x1111111111111111ULL);
  uint8_t* data = nullptr;
  ASSERT_EQ(TripleBufferTestAccess::buffer(*owner)->beginWrite(data, 2), DL_OK);
  const uint64_t half = 0x2222222200000000ULL;
  std::memcpy(data, &half, 8);  // not yet published
  ASSERT_EQ(owner->readNRT(reinterpret_cast<uint8_t*>(&value), 0, 8), DL_OK);
  EXPECT_EQ(value, 0x1111111111111111ULL);
  ASSERT_EQ(TripleBufferTestAccess::buffer(*owner)->endWrite(), DL_OK);
  ASSERT_EQ(owner->readNRT(reinterpret_cast<uint8_t*>(&value), 0, 8), DL_OK);
  EXPECT_EQ(value, half);

  uint32_t word = 0;
  // The range check is exact at the end: 12 + 4 = 16 fills the payload, 13 + 4 = 17 passes it. For
  // UINT64_MAX and 2 the plain sum would wrap to 1 and look valid, so the check must allow for
  // that.
  EXPECT_EQ(owner->readNRT(reinterpret_cast<uint8_t*>(&word), 12, 4), DL_OK);
  EXPECT_EQ(owner->readNRT(reinterpret_cast<uint8_t*>(&word), 13, 4), DL_INVALID_VALUE);
  EXPECT_EQ(owner->readNRT(reinterpret_cast<uint8_t*>(&word), UINT64_MAX, 2), DL_INVALID_VALUE);

  // The input side's non-real-time write changes nothing.
  const uint64_t other = 7;
  owner->writeNRT(reinterpret_cast<const uint8_t*>(&other), 2, 0, 8);
  ASSERT_EQ(owner->readNRT(reinterpret_cast<uint8_t*>(&value), 0, 8), DL_OK);
  EXPECT_EQ(value, half);
  uint64_t size = 0;
  EXPECT_EQ(owner->getSize(size), DL_OK);
  EXPECT_EQ(size, 16U);
}

TEST(OutputAreaTest, OwnerReadsUsersWritesAndANewRevisionClearsTheImage) {
  MemoryT memory = description(8, MemoryType::Output);
  BufferOutputTripple owner(memory, nullptr);
  BufferOutput user(memory.id, memory.sizeBytes);
  ASSERT_TRUE(user.isMapped());
  BufferOutput& ownerSide = *TripleBufferTestAccess::buffer(owner);

  uint8_t* data = nullptr;
  EXPECT_EQ(ownerSide.beginRead(data, 0), DL_RT_NOVALIDDATA);
  EXPECT_EQ(data, nullptr);

  // A new map: the owner reads a cleared image of the new revision.
  ASSERT_EQ(ownerSide.beginRead(data, 3), DL_OK);
  EXPECT_EQ(read32(data, 0), 0U);
  EXPECT_EQ(read32(data - 12, 4), 3U);
  ASSERT_EQ(ownerSide.endRead(), DL_OK);

  ASSERT_EQ(user.beginWrite(data, 3), DL_OK);
  uint8_t* again = nullptr;
  // The refusal is about this one object, which already has a write open. Two users on the same
  // area wait for each other instead, as the thread test below expects.
  EXPECT_EQ(user.beginWrite(again, 3), DL_RT_MEMORYLOCKED);
  const uint64_t value = 0xABCDEF0123456789ULL;
  std::memcpy(data, &value, 8);
  ASSERT_EQ(user.endWrite(), DL_OK);
  EXPECT_EQ(user.endWrite(), DL_OK);  // not busy: nothing

  uint64_t seen = 0;
  ASSERT_EQ(owner.readNRT(reinterpret_cast<uint8_t*>(&seen), 0, 8), DL_OK);
  EXPECT_EQ(seen, value);
  ASSERT_EQ(ownerSide.beginRead(data, 3), DL_OK);
  std::memcpy(&seen, data, 8);
  EXPECT_EQ(seen, value);
  ASSERT_EQ(ownerSide.endRead(), DL_OK);

  // The owner moves on: the users' image of revision 3 is cleared, their
  // writes with it are refused.
  ASSERT_EQ(ownerSide.beginRead(data, 4), DL_OK);
  std::memcpy(&seen, data, 8);
  EXPECT_EQ(seen, 0U);
  ASSERT_EQ(ownerSide.endRead(), DL_OK);
  // Unlike a refused beginRead, a beginWrite with the wrong revision leaves the pointer as it was;
  // the address of seen serves as the marker.
  uint8_t* unchanged = reinterpret_cast<uint8_t*>(&seen);
  EXPECT_EQ(user.beginWrite(unchanged, 3), DL_RT_WRONGREVISON);
  EXPECT_EQ(unchanged, reinterpret_cast<uint8_t*>(&seen));
  pthread_mutex_t* mutex = &TripleBufferTestAccess::stateMachine(ownerSide)->getHeader()->mutex;
  ASSERT_EQ(pthread_mutex_trylock(mutex), 0);
  pthread_mutex_unlock(mutex);

  // The owner's own non-real-time write is a user write of its revision.
  const uint64_t written = 42;
  // A dropped write says so: the node answers its client with the code
  // instead of a success for a value that never arrived.
  EXPECT_EQ(owner.writeNRT(reinterpret_cast<const uint8_t*>(&written), 3, 0, 8), DL_RT_WRONGREVISON);
  // Offset 1 plus length 8 is 9, one past the 8-byte payload.
  EXPECT_EQ(owner.writeNRT(reinterpret_cast<const uint8_t*>(&written), 4, 1, 8), DL_INVALID_VALUE);
  ASSERT_EQ(ownerSide.beginWrite(data, 4), DL_OK);  // the owner's own side inside a write
  EXPECT_EQ(owner.writeNRT(reinterpret_cast<const uint8_t*>(&written), 4, 0, 8), DL_RT_MEMORYLOCKED);
  ASSERT_EQ(ownerSide.endWrite(), DL_OK);
  EXPECT_EQ(owner.writeNRT(reinterpret_cast<const uint8_t*>(&written), 4, 0, 8), DL_OK);
  ASSERT_EQ(ownerSide.beginRead(data, 4), DL_OK);
  std::memcpy(&seen, data, 8);
  EXPECT_EQ(seen, 42U);
  ASSERT_EQ(ownerSide.endRead(), DL_OK);

  owner.destroy();
  EXPECT_EQ(user.beginWrite(data, 4), DL_RT_INVALIDOBJECT);
  EXPECT_EQ(ownerSide.beginRead(data, 4), DL_RT_INVALIDOBJECT);
}

TEST(TripleBufferAttachTest, CraftedDescriptionsNeverMapPastTheObject) {
  MemoryT memory = description(64);
  BufferInputTripple owner(memory, nullptr);
  struct Case {
    const char* label;
    std::string id;
    uint64_t sizeBytes;
    bool mapped;
  };
  // The object has 4 * 128 + 128 = 640 bytes. A claim of 1 byte needs 384 and fits, one of 4096
  // needs 16768 and does not. UINT32_MAX needs 17179869568, which cut to 32 bits would be 384 and
  // pass, so the size must be worked out in 64 bits.
  const Case cases[] = {
      {"own size", memory.id, 64, true},
      {"smaller size", memory.id, 1, true},
      {"larger than the object", memory.id, 4096, false},
      {"largest size", memory.id, UINT32_MAX, false},
      {"name with a path", "/../" + memory.id, 64, false},
      {"empty name", "", 64, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    BufferInput user(c.id, c.sizeBytes);
    EXPECT_EQ(user.isMapped(), c.mapped);
    uint8_t* data = nullptr;
    if (!c.mapped) {
      EXPECT_EQ(user.beginRead(data, 0), DL_RT_INVALIDOBJECT);
      // An unmapped buffer has no open read, so ending one does nothing and gives DL_OK, as on a
      // mapped buffer that is not busy.
      EXPECT_EQ(user.endRead(), DL_OK);
      EXPECT_EQ(user.beginWrite(data, 0), DL_RT_INVALIDOBJECT);
    }
  }
}

TEST(TripleBufferAttachTest, OwnerDestructionRemovesTheObject) {
  std::string id;
  {
    MemoryT memory = description(32);
    BufferOutputTripple owner(memory, nullptr);
    id = memory.id;
    struct stat info {};
    // The id starts with a slash, so it can be appended to the directory where Linux shows POSIX
    // shared memory objects.
    EXPECT_EQ(::stat(("/dev/shm" + id).c_str(), &info), 0);
  }
  struct stat info {};
  EXPECT_NE(::stat(("/dev/shm" + id).c_str(), &info), 0);
}

// The owner of an output area reads what users write while they write it:
// never a part of one user's image and a part of another's.
TEST(TripleBufferThreadTest, OutputReadNrtNeverSeesAHalfWrittenImage) {
  MemoryT memory = description(64, MemoryType::Output);
  BufferOutputTripple owner(memory, nullptr);
  uint8_t* data = nullptr;
  // The owner has to introduce revision 1 first; until then the users' writes with 1 would be
  // refused.
  ASSERT_EQ(TripleBufferTestAccess::buffer(owner)->beginRead(data, 1), DL_OK);  // revision 1
  ASSERT_EQ(TripleBufferTestAccess::buffer(owner)->endRead(), DL_OK);
  std::atomic<bool> stop{false};
  std::atomic<uint64_t> failed{0};
  std::vector<std::thread> users;
  for (int u = 0; u < 2; ++u) {
    users.emplace_back([&, u] {
      BufferOutput user(memory.id, memory.sizeBytes);
      for (uint64_t n = 1; !stop.load(); ++n) {
        uint8_t* slot = nullptr;
        // Users writing at the same time must queue up and not be refused: each refusal is
        // counted, and the test expects none.
        if (user.beginWrite(slot, 1) != DL_OK) {
          ++failed;
          continue;
        }
        // User 0 writes even values and user 1 odd ones (6 and 7 for n = 3), so images of
        // different users differ in every word and a mix shows.
        const uint64_t value = n * 2 + static_cast<uint64_t>(u);
        for (int word = 0; word < 8; ++word) std::memcpy(slot + 8 * word, &value, 8);
        user.endWrite();
      }
    });
  }
  uint64_t torn = 0;
  for (int i = 0; i < 20000; ++i) {
    uint64_t words[8] = {};
    if (owner.readNRT(reinterpret_cast<uint8_t*>(words), 0, sizeof(words)) != DL_OK) {
      ++failed;
      continue;
    }
    for (const uint64_t word : words) torn += word != words[0] ? 1 : 0;
  }
  stop = true;
  for (auto& user : users) user.join();
  EXPECT_EQ(failed.load(), 0U);
  EXPECT_EQ(torn, 0U);
}

TEST(TripleBufferThreadTest, ReadNrtNeverSeesAHalfWrittenImage) {
  MemoryT memory = description(64);
  BufferInputTripple owner(memory, nullptr);
  std::atomic<bool> stop{false};
  // Holds the readers back until a first image exists; before that their reads would end in
  // DL_RT_NOVALIDDATA and count as failures.
  std::atomic<bool> published{false};
  std::thread writer([&] {
    BufferInput& buffer = *TripleBufferTestAccess::buffer(owner);
    for (uint64_t n = 1; !stop.load(); ++n) {
      uint8_t* data = nullptr;
      if (buffer.beginWrite(data, 1) != DL_OK) return;
      // The image number fills all eight words, so words that differ mean a torn image, and a
      // smaller number than before means an older one.
      for (int word = 0; word < 8; ++word) std::memcpy(data + 8 * word, &n, 8);
      buffer.endWrite();
      published = true;
    }
  });
  while (!published.load()) std::this_thread::yield();
  // Users read at the same time as the node reads.
  std::atomic<uint64_t> userTorn{0}, userOlder{0}, userFailed{0};
  std::vector<std::thread> users;
  for (int u = 0; u < 3; ++u) {
    users.emplace_back([&] {
      BufferInput user(memory.id, memory.sizeBytes);
      uint64_t last = 0;
      while (!stop.load()) {
        uint8_t* data = nullptr;
        if (user.beginRead(data, 1) != DL_OK) {
          ++userFailed;
          continue;
        }
        uint64_t words[8] = {};
        std::memcpy(words, data, sizeof(words));
        user.endRead();
        for (const uint64_t word : words) userTorn += word != words[0] ? 1 : 0;
        // Getting the same image twice is fine, as a user may be faster than the writer; going
        // back is not.
        if (words[0] < last) ++userOlder;
        last = words[0];
      }
    });
  }
  uint64_t torn = 0;
  uint64_t failed = 0;
  for (int i = 0; i < 20000; ++i) {
    uint64_t words[8] = {};
    if (owner.readNRT(reinterpret_cast<uint8_t*>(words), 0, sizeof(words)) != DL_OK) {
      ++failed;
      continue;
    }
    for (const uint64_t word : words) torn += word != words[0] ? 1 : 0;
  }
  // The threads use the owner and the counters of this stack frame, so they are joined before the
  // results are read and the owner goes.
  stop = true;
  writer.join();
  for (auto& user : users) user.join();
  EXPECT_EQ(failed, 0U);
  EXPECT_EQ(torn, 0U);
  EXPECT_EQ(userFailed.load(), 0U);
  EXPECT_EQ(userTorn.load(), 0U);
  EXPECT_EQ(userOlder.load(), 0U);
}
