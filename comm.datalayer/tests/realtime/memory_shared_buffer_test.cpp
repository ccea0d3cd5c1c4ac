// The shared area of a shared real-time memory: bounds of the copies,
// revision and state as every user sees them.

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <string>
#include <vector>

#include "memory_shared_buffer.h"
#include "memory_user.h"

namespace comm::datalayer {

// What the owner of the area does with it: publish its name, write the
// revision of an access.
struct MemoryOwnerSharedBufferTestAccess {
  static std::string id(const MemoryOwnerSharedBuffer& area) { return area.getID(); }
  static void setRevision(MemoryOwnerSharedBuffer& area, uint32_t revision) { area.setRevision(revision); }
};

namespace test {
namespace {

using Access = MemoryOwnerSharedBufferTestAccess;

// The user of the area another process opens from the memory's description.
MemoryT sharedArea(const std::string& id, uint32_t sizeBytes) {
  MemoryT memory;
  memory.type = MemoryType::Shared;
  memory.id = id;
  memory.sizeBytes = sizeBytes;
  memory.accessType = AccessType::Raw;
  return memory;
}

// A name of the right form that no object carries.
std::string missingArea() { return "/datalayer.00000000-0000-0000-0000-000000000000"; }

struct RangeCase {
  const char* name;
  uint64_t offset;
  uint64_t length;
  bool ok;
};

void PrintTo(const RangeCase& c, std::ostream* out) { *out << c.name; }

class SharedBufferRangeTest : public ::testing::TestWithParam<RangeCase> {};

TEST_P(SharedBufferRangeTest, CopiesOnlyWithinTheDataPart) {
  const RangeCase& c = GetParam();
  MemoryOwnerSharedBuffer area(16);
  uint8_t* mapped = nullptr;
  ASSERT_EQ(area.beginUserAccess(mapped, 0), DlResult(DL_OK));
  uint8_t bytes[32];
  for (uint8_t i = 0; i < 32; ++i) bytes[i] = i;
  const DlResult expected = c.ok ? DlResult(DL_OK) : DlResult(DL_SIZE_MISMATCH);
  EXPECT_EQ(area.writeNRT(bytes, 0, c.offset, c.length), expected);
  uint8_t back[32] = {};
  EXPECT_EQ(area.readNRT(back, c.offset, c.length), expected);
  if (c.ok) {
    EXPECT_EQ(std::memcmp(back, bytes, static_cast<size_t>(c.length)), 0);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Table, SharedBufferRangeTest,
    ::testing::Values(RangeCase{"Whole", 0, 16, true}, RangeCase{"LastByte", 15, 1, true},
                      RangeCase{"EmptyAtEnd", 16, 0, true}, RangeCase{"OneBeyond", 1, 16, false},
                      RangeCase{"OffsetBeyond", 17, 0, false},
                      RangeCase{"WrappingLength", 8, UINT64_MAX - 4, false}),
    [](const ::testing::TestParamInfo<RangeCase>& info) { return std::string(info.param.name); });

// The data node reads getSize bytes from the start of the data part: the
// size is that of the data, not of the object with its 8-byte header, or a
// read of the whole memory would reach past the area.
TEST(SharedBuffer, SizeIsTheDataPartAndAWholeReadStaysInsideIt) {
  MemoryOwnerSharedBuffer area(64);
  uint64_t size = 0;
  ASSERT_EQ(area.getSize(size), DlResult(DL_OK));
  EXPECT_EQ(size, 64u);
  std::vector<uint8_t> image(static_cast<size_t>(size) + kSharedAreaHeaderSize);
  EXPECT_EQ(area.readNRT(image.data(), 0, size), DlResult(DL_OK));
  EXPECT_EQ(area.readNRT(image.data(), 0, size + kSharedAreaHeaderSize), DlResult(DL_SIZE_MISMATCH));
}

TEST(SharedBuffer, UserSeesRevisionAndDestroyedState) {
  MemoryOwnerSharedBuffer owner(64);
  MemoryUserShared user(sharedArea(Access::id(owner), 64));
  uint64_t size = 0;
  EXPECT_EQ(user.getSize(size), DlResult(DL_OK));
  EXPECT_EQ(size, 64u);
  uint8_t* data = nullptr;
  // An object smaller than the layout the description asks for.
  MemoryUserShared tooLarge(sharedArea(Access::id(owner), 65));
  EXPECT_EQ(tooLarge.beginAccess(data, 0), DlResult(DL_RT_INVALIDOBJECT));

  const uint32_t value = 0xA5A5A5A5u;
  ASSERT_EQ(owner.writeNRT(reinterpret_cast<const uint8_t*>(&value), 0, 4, sizeof value), DlResult(DL_OK));
  ASSERT_EQ(user.beginAccess(data, 0), DlResult(DL_OK));
  uint32_t seen = 0;
  std::memcpy(&seen, data + 4, sizeof seen);
  EXPECT_EQ(seen, value);
  EXPECT_EQ(user.endAccess(), DlResult(DL_OK));

  Access::setRevision(owner, 3);
  EXPECT_EQ(user.beginAccess(data, 0), DlResult(DL_RT_WRONGREVISON));
  EXPECT_EQ(owner.beginUserAccess(data, 0), DlResult(DL_RT_WRONGREVISON));
  EXPECT_EQ(data, nullptr);
  owner.destroy();
  EXPECT_EQ(user.beginAccess(data, 3), DlResult(DL_RT_INVALIDOBJECT));
  EXPECT_EQ(owner.beginUserAccess(data, 3), DlResult(DL_RT_INVALIDOBJECT));
}

TEST(SharedBuffer, CreatorRemovesTheObject) {
  std::string name;
  {
    MemoryOwnerSharedBuffer owner(8);
    name = Access::id(owner);
    ASSERT_FALSE(name.empty());
  }
  MemoryUserShared late(sharedArea(name, 8));
  uint8_t* data = nullptr;
  EXPECT_EQ(late.beginAccess(data, 0), DlResult(DL_RT_INVALIDOBJECT));
}

TEST(SharedBuffer, MissingAreaAnswersInvalidObject) {
  // A size no object can have: nothing is mapped.
  MemoryOwnerSharedBuffer none(UINT64_MAX);
  uint8_t byte = 0;
  uint8_t* data = &byte;
  EXPECT_EQ(none.readNRT(&byte, 0, 1), DlResult(DL_RT_INVALIDOBJECT));
  EXPECT_EQ(none.writeNRT(&byte, 0, 0, 1), DlResult(DL_RT_INVALIDOBJECT));
  EXPECT_EQ(none.beginUserAccess(data, 0), DlResult(DL_RT_INVALIDOBJECT));
  for (const std::string& id : {missingArea(), std::string("/../a")}) {
    SCOPED_TRACE(id);
    MemoryUserShared user(sharedArea(id, 8));
    EXPECT_EQ(user.beginAccess(data, 0), DlResult(DL_RT_INVALIDOBJECT));
  }
}

}  // namespace
}  // namespace test
}  // namespace comm::datalayer
