// The retain area's layout on plain memory buffers.

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <vector>

#include "retain_memory.h"
#include "retain_memory_manager.h"
#include "support/environment.h"

namespace comm::datalayer {
// Runs a RetainMemoryManager on ordinary byte buffers and checks both what its calls return and
// the bytes they leave behind. Chunks are allocated, grown, freed and packed by name, while the
// header and chunk fields are read or overwritten directly in the buffer. Because the state lives
// in those bytes, a second manager built on the same buffer stands for a restart, and it either
// takes the area over or starts an empty one. Defrag and import also go through a work file in the
// folder given to the manager, so the tests prepare that folder too. The last test repeats defrag
// in a forked process that is killed midway.
struct RetainManagerTestAccess {
  static std::map<uint32_t, uint32_t> freeBlocks(RetainMemoryManager& manager) { return manager.getFreeBlocks(); }
  static std::string workFile(const RetainMemoryManager& manager) { return manager.workFile(); }
};
}  // namespace comm::datalayer

namespace comm::datalayer::test {

namespace {

// The area header sits at offset 0, so the buffer start is cast directly. Writing through the
// pointer changes the area itself, which is how the damage cases work. It is valid only while the
// vector keeps its buffer.
RetainHeader* headerOf(std::vector<uint8_t>& area) { return reinterpret_cast<RetainHeader*>(area.data()); }

// A Memory table whose id is the given text.
std::vector<uint8_t> memoryWithId(const std::string& id) {
  flatbuffers::FlatBufferBuilder builder;
  builder.Finish(CreateMemoryDirect(builder, MemoryType::Unknown, id.c_str()));
  // The bytes are copied out because the builder frees its buffer on return. Callers must in turn
  // keep the vector alive while they use the table, since GetRoot only points into it.
  return std::vector<uint8_t>(builder.GetBufferPointer(), builder.GetBufferPointer() + builder.GetSize());
}

// GoogleTest builds a new fixture object for each test, so no chunk or work file passes from one
// test to the next.
class RetainManagerTest : public ::testing::Test {
 protected:
  // All zeros means no header magic, so the first manager built here sets up an empty area.
  std::vector<uint8_t> m_area = std::vector<uint8_t>(4096, 0);
  TempDir m_dir{"retain"};
};

}  // namespace

TEST_F(RetainManagerTest, FreshAreaGetsHeaderAndOneFreeBlock) {
  RetainMemoryManager manager(m_area.data(), 4096, m_dir.path());
  const RetainHeader* h = headerOf(m_area);
  EXPECT_EQ(h->magic, kRetainMagic);
  EXPECT_EQ(h->version, 1u);
  EXPECT_EQ(h->size, 4096u);
  // Offset 0 belongs to the header and can't be a chunk, so 0 serves as the end of the chunk list.
  EXPECT_EQ(h->firstChunk, 0u);
  EXPECT_EQ(manager.getUsed(), 32u);
  EXPECT_EQ(manager.getFree(), 4096u - 32u);
  EXPECT_EQ(manager.getBiggestFree(), 4096u - 32u);
  EXPECT_EQ(manager.getBiggestOffset(), 32u);
  // The map goes from offset to length: 4096 - 32 = 4064 bytes are free from offset 32 on.
  EXPECT_EQ(RetainManagerTestAccess::freeBlocks(manager), (std::map<uint32_t, uint32_t>{{32, 4064}}));
}

TEST_F(RetainManagerTest, FirstChunkLandsAfterHeaderWithRoundedSizes) {
  RetainMemoryManager manager(m_area.data(), 4096, m_dir.path());
  RetainMemoryChunk chunk;
  // The 13 bytes are rounded up to 16 and get a 32-byte chunk header. With the area header that
  // makes 32 + 32 + 16 = 80 bytes used, and 4096 - 80 = 4016 free.
  ASSERT_EQ(manager.allocChunk("abc", 13, chunk), DlResult(DL_OK));
  EXPECT_EQ(chunk.getOffset(), 32u);
  EXPECT_EQ(chunk.getChunkSize() - chunk.getSize(), 32u);
  EXPECT_EQ(chunk.getSize(), 16u);
  EXPECT_EQ(manager.getUsed(), 80u);
  EXPECT_EQ(RetainManagerTestAccess::freeBlocks(manager), (std::map<uint32_t, uint32_t>{{80, 4016}}));
  EXPECT_EQ(manager.validate(), DlResult(DL_OK));
}

// A request that fits the existing chunk returns it with data and revision untouched. A larger one
// replaces it under the same name, and the old 16 bytes are not carried over: data and revision
// start at zero.
TEST_F(RetainManagerTest, SameNameReusesChunkAndGrowingGivesAZeroedChunk) {
  RetainMemoryManager manager(m_area.data(), 4096, m_dir.path());
  RetainMemoryChunk first;
  ASSERT_EQ(manager.allocChunk("data", 16, first), DlResult(DL_OK));
  std::memcpy(first.getData(), "0123456789abcdef", 16);
  first.setRevision(7);
  RetainMemoryChunk again;
  // Asking for 8 bytes where 16 exist doesn't shrink or move the chunk.
  ASSERT_EQ(manager.allocChunk("data", 8, again), DlResult(DL_OK));
  EXPECT_EQ(again.getOffset(), first.getOffset());
  EXPECT_EQ(again.getRevision(), 7u);

  RetainMemoryChunk grown;
  ASSERT_EQ(manager.allocChunk("data", 64, grown), DlResult(DL_OK));
  EXPECT_EQ(grown.getSize(), 64u);
  EXPECT_EQ(grown.getRevision(), 0u);
  EXPECT_EQ(std::vector<uint8_t>(grown.getData(), grown.getData() + 64), std::vector<uint8_t>(64, 0));
  // One name in the list shows that the outgrown chunk was released and not left beside the new
  // one.
  EXPECT_EQ(manager.getChunkNames(), std::list<std::string>{"data"});
  EXPECT_EQ(manager.validate(), DlResult(DL_OK));
}

TEST_F(RetainManagerTest, GrowingWithoutRoomKeepsOldChunk) {
  RetainMemoryManager manager(m_area.data(), 4096, m_dir.path());
  RetainMemoryChunk chunk;
  ASSERT_EQ(manager.allocChunk("keep", 1000, chunk), DlResult(DL_OK));
  std::memset(chunk.getData(), 0x5A, 1000);
  const uint32_t used = manager.getUsed();
  RetainMemoryChunk grown;
  // 5000 bytes exceed the whole 4096-byte area, so growing can't succeed. The old chunk may be
  // given up only once the new one is certain, otherwise a failed request would cost the caller
  // its data.
  EXPECT_EQ(manager.allocChunk("keep", 5000, grown), DlResult(DL_OUT_OF_MEMORY));
  RetainMemoryChunk found;
  ASSERT_EQ(manager.findChunk("keep", found), DlResult(DL_OK));
  EXPECT_EQ(found.getOffset(), chunk.getOffset());
  EXPECT_EQ(found.getData()[999], 0x5A);
  EXPECT_EQ(manager.getUsed(), used);
  EXPECT_EQ(manager.validate(), DlResult(DL_OK));
}

TEST_F(RetainManagerTest, SizesNearFourGigabytesAreRefused) {
  RetainMemoryManager manager(m_area.data(), 4096, m_dir.path());
  // These sizes wrap in 32-bit arithmetic. Rounding 0xFFFFFFF9 up to a multiple of 8 gives
  // 0x100000000, which is 0 in 32 bits. 0xFFFFFFE0 is already a multiple of 8, but adding the
  // 32-byte chunk header wraps it to 0 as well. A check made on the wrapped sum would take the
  // request for a tiny one.
  for (uint32_t size : {0xFFFFFFFFu, 0xFFFFFFF9u, 0xFFFFFFE0u}) {
    RetainMemoryChunk chunk;
    EXPECT_EQ(manager.allocChunk("big", size, chunk), DlResult(DL_OUT_OF_MEMORY)) << size;
  }
  EXPECT_EQ(manager.getUsed(), 32u);
}

// The area keeps names as C strings: a name with a zero byte would be cut
// and take the chunk of its first part.
TEST_F(RetainManagerTest, NameWithAZeroByteIsRefused) {
  RetainMemoryManager manager(m_area.data(), 4096, m_dir.path());
  RetainMemoryChunk chunk;
  ASSERT_EQ(manager.allocChunk("a", 8, chunk), DlResult(DL_OK));
  chunk.setRevision(5);
  RetainMemoryChunk other;
  // The explicit length 3 keeps the zero byte in the string; built from the literal alone, it
  // would be just "a".
  EXPECT_EQ(manager.allocChunk(std::string("a\0b", 3), 64, other), DlResult(DL_INVALID_VALUE));
  ASSERT_EQ(manager.findChunk("a", other), DlResult(DL_OK));
  EXPECT_EQ(other.getOffset(), chunk.getOffset());
  EXPECT_EQ(other.getRevision(), 5u);
  EXPECT_EQ(manager.getChunkNames(), std::list<std::string>{"a"});
}

TEST_F(RetainManagerTest, FreeingBetweenTwoFreeBlocksMergesAll) {
  RetainMemoryManager manager(m_area.data(), 4096, m_dir.path());
  RetainMemoryChunk a, b, c, d;
  ASSERT_EQ(manager.allocChunk("a", 8, a), DlResult(DL_OK));
  ASSERT_EQ(manager.allocChunk("b", 8, b), DlResult(DL_OK));
  ASSERT_EQ(manager.allocChunk("c", 8, c), DlResult(DL_OK));
  ASSERT_EQ(manager.allocChunk("d", 8, d), DlResult(DL_OK));
  ASSERT_EQ(manager.freeChunk("a"), DlResult(DL_OK));
  ASSERT_EQ(manager.freeChunk("c"), DlResult(DL_OK));
  // The three blocks are the gaps left by a and c, and the tail behind d.
  EXPECT_EQ(RetainManagerTestAccess::freeBlocks(manager).size(), 3u);
  ASSERT_EQ(manager.freeChunk("b"), DlResult(DL_OK));
  const auto blocks = RetainManagerTestAccess::freeBlocks(manager);
  // Freeing b joins it with the gap before and the gap after it into one block from 32 up to d.
  // The tail stays separate because d is still allocated between them.
  ASSERT_EQ(blocks.size(), 2u);
  EXPECT_EQ(blocks.begin()->first, 32u);
  EXPECT_EQ(blocks.begin()->second, d.getOffset() - 32u);
  EXPECT_EQ(manager.freeChunk("b"), DlResult(DL_INVALID_ADDRESS));
  EXPECT_EQ(manager.validate(), DlResult(DL_OK));
}

// Each case spoils one field of a valid area that holds one chunk. The next manager must notice it
// on construction and start with an empty area instead of following the bad value.
TEST_F(RetainManagerTest, DamagedAreasAreReinitialised) {
  struct Case {
    const char* what;
    void (*damage)(std::vector<uint8_t>&, uint32_t chunkOffset);
  };
  const Case cases[] = {
      {"version 3", [](std::vector<uint8_t>& a, uint32_t) { headerOf(a)->version = 3; }},
      {"chunk magic", [](std::vector<uint8_t>& a, uint32_t o) { reinterpret_cast<ChunkHeader*>(&a[o])->magic = 1; }},
      {"chunk past end",
       [](std::vector<uint8_t>& a, uint32_t o) { reinterpret_cast<ChunkHeader*>(&a[o])->size = 8192; }},
      {"list loop", [](std::vector<uint8_t>& a, uint32_t o) { reinterpret_cast<ChunkHeader*>(&a[o])->next = o; }},
      {"name without NUL",
       [](std::vector<uint8_t>& a, uint32_t o) {
         auto* c = reinterpret_cast<ChunkHeader*>(&a[o]);
         // Fills all the room for the name, from the end of the fixed fields to headerSize, so
         // that reading it as a C string would run on into the data.
         std::memset(c->name, 'x', c->headerSize - kChunkFixedHeader);
       }},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> area(4096, 0);
    uint32_t offset = 0;
    {
      // The scope ends this manager before the bytes are changed, so the one built after the
      // damage has only the area to go by.
      RetainMemoryManager manager(area.data(), 4096, m_dir.path());
      RetainMemoryChunk chunk;
      ASSERT_EQ(manager.allocChunk("x", 8, chunk), DlResult(DL_OK));
      offset = chunk.getOffset();
    }
    c.damage(area, offset);
    RetainMemoryManager manager(area.data(), 4096, m_dir.path());
    EXPECT_EQ(headerOf(area)->firstChunk, 0u) << c.what;
    EXPECT_EQ(manager.getUsed(), 32u) << c.what;
    // Nothing is kept aside: the folder holds no file.
    EXPECT_TRUE(std::filesystem::is_empty(m_dir.path())) << c.what;
  }
}

TEST_F(RetainManagerTest, AnotherAreaSizeStartsAnEmptyArea) {
  {
    RetainMemoryManager manager(m_area.data(), 2048, m_dir.path());
    RetainMemoryChunk small;
    ASSERT_EQ(manager.allocChunk("small", 100, small), DlResult(DL_OK));
    std::memset(small.getData(), 0x11, 100);
  }
  // The second round meets the header written by the first: size 4096 is found while 1024 is asked
  // for. So both a larger and a smaller area than the recorded one are covered.
  for (const uint32_t size : {4096u, 1024u}) {
    RetainMemoryManager manager(m_area.data(), size, m_dir.path());
    RetainMemoryChunk small;
    EXPECT_EQ(manager.findChunk("small", small), DlResult(DL_INVALID_ADDRESS)) << size;
    EXPECT_EQ(headerOf(m_area)->size, size);
    EXPECT_EQ(manager.getUsed(), 32u) << size;
    EXPECT_EQ(manager.getBiggestFree(), size - 32u) << size;
  }
}

TEST_F(RetainManagerTest, GetChunkChecksTheId) {
  RetainMemoryManager manager(m_area.data(), 4096, m_dir.path());
  RetainMemoryChunk plain, colon;
  ASSERT_EQ(manager.allocChunk("plc/area", 16, plain), DlResult(DL_OK));
  ASSERT_EQ(manager.allocChunk("a:b", 16, colon), DlResult(DL_OK));
  // A separate view on the same bytes: it finds the chunks from the area alone, not through the
  // manager.
  RetainMemory memory(m_area.data(), 4096);
  const std::string at = std::to_string(plain.getOffset());
  // An id is a name, a colon and a decimal offset. Text that doesn't parse, or a name that doesn't
  // match, gives DL_INVALID_ADDRESS; 99999999999 is among these, as it exceeds 32 bits. An offset
  // that parses but can't hold a chunk gives DL_RT_INVALID_RETAIN: 4096 is the end of the area and
  // 36 is not a multiple of 8. A chunk named "a:b" can be allocated, but an id with two colons is
  // refused.
  const struct {
    std::string id;
    DlResult expected;
  } cases[] = {
      {"plc/area:" + at, DL_OK},
      {"a:b:" + std::to_string(colon.getOffset()), DL_INVALID_ADDRESS},
      {"a:" + std::to_string(colon.getOffset()), DL_INVALID_ADDRESS},
      {"plc/area", DL_INVALID_ADDRESS},
      {"", DL_INVALID_ADDRESS},
      {"plc/area:", DL_INVALID_ADDRESS},
      {"plc/area:3x", DL_INVALID_ADDRESS},
      {"plc/area:-32", DL_INVALID_ADDRESS},
      {"plc/area:99999999999", DL_INVALID_ADDRESS},
      {"plc/area:4096", DL_RT_INVALID_RETAIN},
      {"plc/area:36", DL_RT_INVALID_RETAIN},
      {"other:" + at, DL_INVALID_ADDRESS},
  };
  for (const auto& c : cases) {
    RetainMemoryChunk chunk;
    const auto table = memoryWithId(c.id);
    EXPECT_EQ(memory.getChunk(flatbuffers::GetRoot<Memory>(table.data()), chunk), c.expected) << c.id;
  }
  // Headers that a chunk's own fields would let the lookup read unaligned
  // or past the end of the area are refused before they are read.
  const uint32_t free = manager.getBiggestOffset();
  // The fake chunk takes 4 + 32 + 8 = 44 bytes from the start of the free block, so it must end
  // before the second fake at 4088.
  ASSERT_LT(free + 48u, 4088u);
  uint8_t header[32] = {};
  const uint32_t fields[] = {kChunkMagic, 0, 8, 32, 0};
  std::memcpy(header, fields, sizeof fields);
  std::memcpy(header + kChunkFixedHeader, "fake", 5);
  // Magic and name are what the id asks for, so the refusal comes from the place: 4 bytes past an
  // aligned offset.
  std::memcpy(&m_area[free + 4], header, sizeof header);
  // 4088 is aligned, but only 8 bytes are left there: the magic fits and the rest of a chunk
  // header would lie outside the area.
  std::memcpy(&m_area[4088], &kChunkMagic, sizeof kChunkMagic);
  for (const std::string& id : {"fake:" + std::to_string(free + 4), std::string("tail:4088")}) {
    RetainMemoryChunk chunk;
    const auto table = memoryWithId(id);
    EXPECT_EQ(memory.getChunk(flatbuffers::GetRoot<Memory>(table.data()), chunk), DlResult(DL_RT_INVALID_RETAIN)) << id;
  }
  // A name that differs still leaves the view on the chunk found there.
  RetainMemoryChunk chunk;
  const auto other = memoryWithId("other:" + at);
  EXPECT_EQ(memory.getChunk(flatbuffers::GetRoot<Memory>(other.data()), chunk), DlResult(DL_INVALID_ADDRESS));
  EXPECT_EQ(chunk.getOffset(), plain.getOffset());
  EXPECT_EQ(memory.getChunk(static_cast<const Memory*>(nullptr), chunk), DlResult(DL_INVALID_ADDRESS));
  flatbuffers::FlatBufferBuilder builder;
  // With no id given, the field is absent from the table and its accessor returns null, which is a
  // different case from the empty id above.
  builder.Finish(CreateMemory(builder));
  EXPECT_EQ(memory.getChunk(flatbuffers::GetRoot<Memory>(builder.GetBufferPointer()), chunk),
            DlResult(DL_INVALID_ADDRESS));
}

TEST_F(RetainManagerTest, DefragPacksChunksAndKeepsTheirContents) {
  RetainMemoryManager manager(m_area.data(), 4096, m_dir.path());
  RetainMemoryChunk chunk;
  for (const char* name : {"one", "two", "three", "four"}) {
    ASSERT_EQ(manager.allocChunk(name, 40, chunk), DlResult(DL_OK));
    // The second letters n, w, h and o all differ, so a chunk that received another one's data
    // would show up.
    std::memset(chunk.getData(), name[1], 40);
    chunk.setRevision(static_cast<uint32_t>(name[0]));
  }
  EXPECT_EQ(manager.defrag(), DlResult(DL_OK));  // one free block: nothing done
  ASSERT_EQ(manager.freeChunk("two"), DlResult(DL_OK));
  ASSERT_EQ(RetainManagerTestAccess::freeBlocks(manager).size(), 2u);
  ASSERT_EQ(manager.defrag(), DlResult(DL_OK));
  EXPECT_FALSE(std::filesystem::exists(RetainManagerTestAccess::workFile(manager)));
  EXPECT_EQ(RetainManagerTestAccess::freeBlocks(manager).size(), 1u);
  // Packing keeps the order of the chunks and leaves no gap: the first starts right behind the
  // 32-byte area header, and the next one where its predecessor ends.
  uint32_t expected = 32;
  for (const char* name : {"one", "three", "four"}) {
    ASSERT_EQ(manager.findChunk(name, chunk), DlResult(DL_OK)) << name;
    EXPECT_EQ(chunk.getOffset(), expected) << name;
    EXPECT_EQ(chunk.getRevision(), static_cast<uint32_t>(name[0]));
    EXPECT_EQ(chunk.getData()[39], name[1]);
    expected += chunk.getChunkSize();
  }
  EXPECT_EQ(manager.validate(), DlResult(DL_OK));
}

// The work file cannot be written below a regular file: the import that
// follows finds nothing and the area keeps its chunks where they were.
TEST_F(RetainManagerTest, DefragWithoutWorkFileAnswersTheImport) {
  // A regular file in the middle of the path makes creating anything below it fail, even for root,
  // whom missing write permission would not stop.
  const std::string blocker = m_dir.path() + "/file";
  {
    FILE* out = std::fopen(blocker.c_str(), "wb");
    ASSERT_NE(out, nullptr);
    std::fclose(out);
  }
  RetainMemoryManager manager(m_area.data(), 4096, blocker + "/sub");
  RetainMemoryChunk chunk;
  for (const char* name : {"one", "two", "three"}) ASSERT_EQ(manager.allocChunk(name, 40, chunk), DlResult(DL_OK));
  ASSERT_EQ(manager.findChunk("three", chunk), DlResult(DL_OK));
  const uint32_t offset = chunk.getOffset();
  ASSERT_EQ(manager.freeChunk("two"), DlResult(DL_OK));
  // An export that cannot be written says so.
  EXPECT_EQ(manager.exportFile(RetainManagerTestAccess::workFile(manager)), DlResult(DL_FAILED));
  EXPECT_EQ(manager.defrag(), DlResult(DL_RT_NOVALIDDATA));
  ASSERT_EQ(manager.findChunk("three", chunk), DlResult(DL_OK));
  EXPECT_EQ(chunk.getOffset(), offset);
  EXPECT_EQ(RetainManagerTestAccess::freeBlocks(manager).size(), 2u);
}

TEST_F(RetainManagerTest, InvalidImportFileLeavesTheArea) {
  // Images that a temporary manager would take for a fresh area.
  const struct {
    const char* what;
    void (*damage)(std::vector<uint8_t>&);
  } cases[] = {
      {"garbage", [](std::vector<uint8_t>& image) { std::fill(image.begin(), image.end(), 0x77); }},
      {"version 3", [](std::vector<uint8_t>& image) { headerOf(image)->version = 3; }},
      {"no chunk, version 3",
       [](std::vector<uint8_t>& image) {
         // Without a chunk there is nothing in the list to check, so the version in the header
         // alone must refuse this image.
         headerOf(image)->version = 3;
         headerOf(image)->firstChunk = 0;
       }},
      {"another size", [](std::vector<uint8_t>& image) { headerOf(image)->size = 8192; }},
      {"chunk magic", [](std::vector<uint8_t>& image) {
         reinterpret_cast<ChunkHeader*>(&image[headerOf(image)->firstChunk])->magic = 1;
       }},
  };
  for (const auto& c : cases) {
    std::vector<uint8_t> area(4096, 0);
    RetainMemoryManager manager(area.data(), 4096, m_dir.path());
    RetainMemoryChunk chunk;
    ASSERT_EQ(manager.allocChunk("kept", 8, chunk), DlResult(DL_OK));
    std::vector<uint8_t> image(4096, 0);
    {
      // Builds a valid image of the same size holding another chunk, so that only the damage done
      // next can be the ground for refusal.
      RetainMemoryManager source(image.data(), 4096, m_dir.path());
      ASSERT_EQ(source.allocChunk("foreign", 8, chunk), DlResult(DL_OK));
    }
    c.damage(image);
    const std::string file = m_dir.path() + "/import.bin";
    {
      FILE* out = std::fopen(file.c_str(), "wb");
      ASSERT_NE(out, nullptr);
      std::fwrite(image.data(), 1, image.size(), out);
      std::fclose(out);
    }
    EXPECT_EQ(manager.importFile(file), DlResult(DL_RT_NOVALIDDATA)) << c.what;
    EXPECT_EQ(manager.getChunkNames(), std::list<std::string>{"kept"}) << c.what;
  }
  RetainMemoryManager manager(m_area.data(), 4096, m_dir.path());
  EXPECT_EQ(manager.importFile(m_dir.path() + "/missing.bin"), DlResult(DL_RT_NOVALIDDATA));
}

// Whoever can write the work file's folder decides the area's content at
// the next start: a work file found there is taken over. So the folder is
// the host's own, never one that every user shares.
TEST_F(RetainManagerTest, AWorkFileFoundInTheFolderReplacesTheArea) {
  std::vector<uint8_t> foreign(4096, 0);
  {
    // This manager gets a different folder, so only the file written below lies where the tested
    // manager looks.
    RetainMemoryManager other(foreign.data(), 4096, m_dir.path() + "/none");
    RetainMemoryChunk chunk;
    ASSERT_EQ(other.allocChunk("planted", 8, chunk), DlResult(DL_OK));
  }
  RetainMemoryManager manager(m_area.data(), 4096, m_dir.path());
  RetainMemoryChunk chunk;
  ASSERT_EQ(manager.allocChunk("own", 8, chunk), DlResult(DL_OK));
  {
    FILE* out = std::fopen(RetainManagerTestAccess::workFile(manager).c_str(), "wb");
    ASSERT_NE(out, nullptr);
    std::fwrite(foreign.data(), 1, foreign.size(), out);
    std::fclose(out);
  }
  // With "own" as the only chunk there is one free block and nothing to pack, yet the file is
  // still taken over: the look for a work file comes before that shortcut.
  EXPECT_EQ(manager.defrag(), DlResult(DL_OK));
  EXPECT_EQ(manager.findChunk("own", chunk), DlResult(DL_INVALID_ADDRESS));
  EXPECT_EQ(manager.findChunk("planted", chunk), DlResult(DL_OK));
}

// A child killed at random moments of defrag: afterwards the area holds the
// old or the compacted chunks, every byte intact.
TEST_F(RetainManagerTest, KillDuringDefragLosesNothing) {
  const size_t size = 65536;
  for (int round = 0; round < 8; ++round) {
    // The mapping must be shared: with private memory such as a vector, the child's writes would
    // go to its own copy and the parent would check an area that was never touched.
    auto* area = static_cast<uint8_t*>(
        mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0));
    ASSERT_NE(area, MAP_FAILED);
    std::memset(area, 0, size);
    {
      RetainMemoryManager manager(area, size, m_dir.path());
      RetainMemoryChunk chunk;
      for (int i = 0; i < 40; ++i) {
        const std::string name = "c" + std::to_string(i);
        ASSERT_EQ(manager.allocChunk(name, 1000, chunk), DlResult(DL_OK));
        // The chunk's number is its fill value, so any byte can later be traced to the chunk it
        // belongs to.
        std::memset(chunk.getData(), i, 1000);
      }
      // Freeing the even chunks leaves 20 gaps kept apart by the odd ones, so defrag has many
      // chunks to move.
      for (int i = 0; i < 40; i += 2) ASSERT_EQ(manager.freeChunk("c" + std::to_string(i)), DlResult(DL_OK));
    }
    const pid_t child = fork();
    if (child == 0) {
      RetainMemoryManager manager(area, size, m_dir.path());
      // The loop has no exit, so the child can't fall through into the parent's checks; it ends
      // only by the signal.
      for (;;) {
        manager.defrag();
        RetainMemoryChunk chunk;
        manager.freeChunk("none");
      }
    }
    // The delay grows from 200 to 5100 microseconds over the eight rounds, so the kill falls at
    // different points of the child's work.
    usleep(static_cast<useconds_t>(200 + round * 700));
    kill(child, SIGKILL);
    // The parent must wait until the child is gone, or both could write to the shared area at
    // once.
    waitpid(child, nullptr, 0);
    RetainMemoryManager manager(area, size, m_dir.path());
    // If the child died after writing its work file, this call takes that file over and completes
    // the move; otherwise it packs the area itself.
    manager.defrag();
    for (int i = 1; i < 40; i += 2) {
      RetainMemoryChunk chunk;
      ASSERT_EQ(manager.findChunk("c" + std::to_string(i), chunk), DlResult(DL_OK)) << round << " " << i;
      for (int b = 0; b < 1000; ++b) ASSERT_EQ(chunk.getData()[b], i) << round;
    }
    EXPECT_EQ(manager.getChunkNames().size(), 20u);
    munmap(area, size);
  }
}

}  // namespace comm::datalayer::test
