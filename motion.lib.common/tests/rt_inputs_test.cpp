// Real-time input arrays: the algorithms against a memory double, and the
// real data-layer factory, whose real-time memory is not there yet.

#include <cstring>
#include <filesystem>
#include <limits>
#include <map>
#include <memory>
#include <regex>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "comm/datalayer/datalayer_factory.h"
#include "comm/datalayer/datalayer_system.h"
#include "memory_map_generated.h"
#include "motion/core/data/rt_inputs.h"
#include "rt_memory_double.h"
#include "trace_recorder.h"
#include "testing/temp_folder.h"

using namespace motion::core::data;
namespace dl = comm::datalayer;
using movtest::FactoryDouble;
using movtest::MemoryDouble;

namespace {

// Both arrays come from one manager and one factory double, so m_factory.last is the memory of
// whichever array was sized last. Creating an array makes no memory; the first updateSize does.
class RTInputsTest : public movtest::TracedTest<::testing::Test> {
 protected:
  void SetUp() override {
    movtest::TracedTest<::testing::Test>::SetUp();
    ASSERT_EQ(m_manager.init(&m_factory), RT_INPUTS_OK);
    ASSERT_EQ(m_manager.createInstanceDouble(m_doubles, "motion/axs/X/rt/inputs/double"), RT_INPUTS_OK);
    ASSERT_EQ(m_manager.createInstanceInt64(m_ints, "motion/axs/X/rt/inputs/int64"), RT_INPUTS_OK);
  }
  // The arrays go first: destroying one deletes its memory through the factory, which should
  // happen while the manager still has its running provider. Only then is deinit expected to stop
  // that provider with RT_INPUTS_OK.
  void TearDown() override {
    m_doubles.reset();
    m_ints.reset();
    EXPECT_EQ(m_manager.deinit(), RT_INPUTS_OK);
    movtest::TracedTest<::testing::Test>::TearDown();
  }

  // Members are destroyed in reverse order, so the factory, which the manager holds by pointer,
  // has to stay declared before the manager and the arrays.
  FactoryDouble m_factory;
  RTInputsMgr m_manager;
  std::unique_ptr<IRTInputs> m_doubles;
  std::unique_ptr<IRTInputs> m_ints;
};

// Four elements of 8 bytes give a memory of 32 bytes and one map variable of 4 * 64 = 256 bits at
// offset 0.
TEST_F(RTInputsTest, SizingCreatesTheMemoryPublishesTheMapAndZeroFills) {
  // SetUp has already run init, and the factory double recorded the connection string it was
  // given.
  EXPECT_EQ(m_factory.providerConnection, "inproc:///tmp/datalayer/backend");
  ASSERT_EQ(m_doubles->updateSize(4), RT_INPUTS_OK);
  ASSERT_NE(m_factory.last, nullptr);
  MemoryDouble& memory = *m_factory.last;
  EXPECT_EQ(m_factory.lastSize, 32u);
  EXPECT_EQ(m_factory.lastAddress, "motion/axs/X/rt/inputs/double");
  EXPECT_EQ(m_factory.lastType, dl::MemoryType::Output);
  // The double fills a new memory with 0xAB, so 32 zero bytes prove that updateSize wrote them.
  EXPECT_EQ(memory.bytes, std::vector<uint8_t>(32, 0));
  const auto* map = memory.memoryMap();
  EXPECT_EQ(map->revision(), 1u);
  EXPECT_FALSE(map->disableInputImage());
  ASSERT_EQ(map->variables()->size(), 1u);
  const auto* variable = map->variables()->Get(0);
  EXPECT_EQ(variable->name()->str(), "in");
  EXPECT_EQ(variable->bitoffset(), 0u);
  EXPECT_EQ(variable->bitsize(), 256u);
  EXPECT_EQ(variable->type()->str(), "types/datalayer/array-of-float64");
  EXPECT_EQ(variable->metadata(), nullptr);
  // Sizing opens the memory itself for the zero fill and has to close it again before it returns.
  EXPECT_EQ(memory.begins, memory.ends);
  EXPECT_EQ(m_doubles->getArraySize(), 4u);
}

// Going from 4 to 2 elements fits into the existing 32 bytes, so just a new map of 2 * 64 = 128
// bits is published. Going to 8 needs 64 bytes, so the old memory is deleted and another one
// created.
TEST_F(RTInputsTest, ShrinkKeepsTheMemoryAndGrowReplacesIt) {
  ASSERT_EQ(m_doubles->updateSize(4), RT_INPUTS_OK);
  // This shared pointer is copied because m_factory.last moves on to the next memory when the
  // array grows.
  const auto first = m_factory.last;
  ASSERT_EQ(m_doubles->updateSize(2), RT_INPUTS_OK);
  EXPECT_EQ(m_factory.creates, 1);
  EXPECT_EQ(first->memoryMap()->revision(), 2u);
  EXPECT_EQ(first->memoryMap()->variables()->Get(0)->bitsize(), 128u);
  double value = 0.0;
  // The bound is the current size, not the capacity: index 2 still lies inside the 32 bytes but is
  // refused.
  EXPECT_EQ(m_doubles->get(2, value), RT_INPUTS_INDEX_OUT_OF_RANGE);
  EXPECT_EQ(m_doubles->get(1, value), RT_INPUTS_OK);
  // Same size: nothing happens.
  EXPECT_EQ(m_doubles->updateSize(2), RT_INPUTS_OK);
  // One map for size 4 and one for size 2; the repeated updateSize(2) must not publish a third.
  EXPECT_EQ(first->maps, 2);
  ASSERT_EQ(m_doubles->updateSize(8), RT_INPUTS_OK);
  EXPECT_EQ(m_factory.creates, 2);
  EXPECT_EQ(m_factory.deletes, 1);
  EXPECT_TRUE(first->destroyed);
  // The revision belongs to the array, not to the memory: it counts on to 3 in the new memory
  // instead of starting again at 1.
  EXPECT_EQ(m_factory.last->memoryMap()->revision(), 3u);
  EXPECT_EQ(m_factory.lastSize, 64u);
}

// Size 0 deletes the memory outright, so the count of maps stays at the one published for size 4.
TEST_F(RTInputsTest, ZeroRemovesTheMemoryWithoutAMap) {
  ASSERT_EQ(m_doubles->updateSize(4), RT_INPUTS_OK);
  const auto memory = m_factory.last;
  ASSERT_EQ(m_doubles->updateSize(0), RT_INPUTS_OK);
  EXPECT_TRUE(memory->destroyed);
  EXPECT_EQ(memory->maps, 1);
  EXPECT_EQ(m_doubles->getArraySize(), 0u);
  double value = 0.0;
  EXPECT_EQ(m_doubles->get(0, value), RT_INPUTS_INDEX_OUT_OF_RANGE);
}

TEST_F(RTInputsTest, ReadsElementsWrittenByAUser) {
  ASSERT_EQ(m_doubles->updateSize(3), RT_INPUTS_OK);
  ASSERT_EQ(m_ints->updateSize(3), RT_INPUTS_OK);
  // The factory keeps memories in the order of creation: index 0 is the double array's, index 1
  // the integer array's.
  ASSERT_EQ(m_factory.memories.size(), 2u);
  const double written = 2.5;
  const int64_t number = -77;
  // The write index counts elements of 8 bytes, so this fills bytes 8 to 15 and the next line
  // fills bytes 16 to 23 of the other memory.
  m_factory.memories[0]->write(1, &written);
  m_factory.memories[1]->write(2, &number);
  double value = 0.0;
  int64_t integer = 0;
  EXPECT_EQ(m_doubles->get(1, value), RT_INPUTS_OK);
  EXPECT_EQ(value, 2.5);
  EXPECT_EQ(m_ints->get(2, integer), RT_INPUTS_OK);
  EXPECT_EQ(integer, -77);
  // The type of the output argument picks the overload of get. Index 0 is valid in both arrays, so
  // the refusal can come only from the kind; the bits are not converted.
  EXPECT_EQ(m_ints->get(0, value), RT_INPUTS_WRONG_KIND);
  EXPECT_EQ(m_doubles->get(0, integer), RT_INPUTS_WRONG_KIND);
  EXPECT_EQ(m_doubles->get(3, value), RT_INPUTS_INDEX_OUT_OF_RANGE);
  EXPECT_EQ(m_factory.memories[1]->memoryMap()->variables()->Get(0)->type()->str(), "types/datalayer/array-of-int64");
}

TEST_F(RTInputsTest, LockingCodesAndOneBracketForManyReads) {
  ASSERT_EQ(m_doubles->updateSize(4), RT_INPUTS_OK);
  MemoryDouble& memory = *m_factory.last;
  const double values[4] = {1.0, 2.0, 3.0, 4.0};
  for (size_t i = 0; i < 4; ++i) memory.write(i, &values[i]);
  EXPECT_EQ(m_doubles->unlockDataLayerRTMemory(), RT_INPUTS_NOT_LOCKED);
  // Sizing has already opened the memory, so the count is compared with this starting value and
  // not with zero.
  const int begins = memory.begins;
  ASSERT_EQ(m_doubles->lockDataLayerRTMemory(), RT_INPUTS_OK);
  EXPECT_EQ(m_doubles->lockDataLayerRTMemory(), RT_INPUTS_ALREADY_LOCKED);
  double sum = 0.0;
  for (uint64_t i = 0; i < 4; ++i) {
    double v = 0.0;
    ASSERT_EQ(m_doubles->get(i, v), RT_INPUTS_OK);
    sum += v;
  }
  EXPECT_EQ(sum, 10.0);
  EXPECT_EQ(m_doubles->unlockDataLayerRTMemory(), RT_INPUTS_OK);
  // The lock and the four reads together opened the memory once. Without a bracket each get would
  // open and close it by itself.
  EXPECT_EQ(memory.begins, begins + 1);
  EXPECT_EQ(memory.ends, memory.begins);
  EXPECT_EQ(m_doubles->unlockDataLayerRTMemory(), RT_INPUTS_NOT_LOCKED);
}

// Reads run cyclically, so a lasting failure must not flood the trace. One message is allowed
// until the next updateSize, which arms it again.
TEST_F(RTInputsTest, AFailingAccessIsTracedOncePerSizing) {
  ASSERT_EQ(m_doubles->updateSize(4), RT_INPUTS_OK);
  MemoryDouble& memory = *m_factory.last;
  memory.accessResult = dl::DL_RT_NOTOPEN;
  double value = 0.0;
  for (int i = 0; i < 3; ++i) EXPECT_EQ(m_doubles->get(0, value), RT_INPUTS_DL_FAILED);
  EXPECT_EQ(m_trace.count("Failed to begin access of RT memory with address motion/axs/X/rt/inputs/double. Result: "
                          "DL_RT_NOTOPEN"),
            1u);
  // The double counts a refused begin as well, so equal counts mean that the array also calls
  // endAccess after a begin that failed.
  EXPECT_EQ(memory.ends, memory.begins);
  // Access has to work again here because sizing itself uses it. Shrinking to 2 keeps the memory,
  // so the reference taken above stays valid.
  memory.accessResult = dl::DL_OK;
  ASSERT_EQ(m_doubles->updateSize(2), RT_INPUTS_OK);
  memory.accessResult = dl::DL_RT_NOTOPEN;
  EXPECT_EQ(m_doubles->lockDataLayerRTMemory(), RT_INPUTS_DL_FAILED);
  // One message comes from the three reads and one from the lock after the second sizing.
  EXPECT_EQ(m_trace.count("Result: DL_RT_NOTOPEN"), 2u);
  // Both traces, the read's and the lock's, name the operation that failed.
  for (const auto& line : m_trace.lines()) {
    if (line.text.find("Failed to begin access") == std::string::npos) continue;
    EXPECT_EQ(line.function, "lockDataLayerRTMemory");
    EXPECT_EQ(line.file, "rt_inputs.cpp");
  }
}

// Each case lets one step of updateSize fail: creating the memory, publishing the map, or opening
// it for the zero fill. Whichever step fails, the size must be 0 afterwards, so that get refuses
// index 0 instead of touching a half-prepared memory.
TEST_F(RTInputsTest, FailuresLeaveTheArrayEmpty) {
  struct Case {
    dl::DlResult create;
    dl::DlResult map;
    dl::DlResult access;
    const char* trace;
  };
  // Two doubles need 2 * 8 = 16 bytes, the memBufferSize in the traces. DL_OK_NO_CONTENT is listed
  // because the factory hands over no memory for it, so the array has to treat it as a failure
  // too.
  const Case cases[] = {
      {dl::DL_FAILED, dl::DL_OK, dl::DL_OK, "createDLMemory() failed! Result: DL_FAILED, memBufferSize: 16"},
      {dl::DL_OK_NO_CONTENT, dl::DL_OK, dl::DL_OK, "createDLMemory() failed! Result: DL_OK_NO_CONTENT, memBufferSize: 16"},
      {dl::DL_OK, dl::DL_RT_INVALIDMEMORYMAP, dl::DL_OK, "setMemoryMap() failed! dlResult: DL_RT_INVALIDMEMORYMAP"},
      {dl::DL_OK, dl::DL_OK, dl::DL_RT_WRONGREVISON,
       "Failed to begin access of RT memory with address a. Result: DL_RT_WRONGREVISON"},
  };
  for (const Case& c : cases) {
    // The recorder is emptied so that a message from an earlier case cannot satisfy this one.
    m_trace.clear();
    std::unique_ptr<IRTInputs> array;
    m_manager.createInstanceDouble(array, "a");
    // The factory copies the map and access results into a memory when it creates it, so they must
    // be set before updateSize.
    m_factory.createResult = c.create;
    m_factory.mapResult = c.map;
    m_factory.accessResult = c.access;
    EXPECT_EQ(array->updateSize(2), RT_INPUTS_DL_FAILED) << c.trace;
    EXPECT_EQ(array->getArraySize(), 0u);
    EXPECT_TRUE(m_trace.contains(c.trace, movtest::ERR)) << c.trace;
    double value = 0.0;
    EXPECT_EQ(array->get(0, value), RT_INPUTS_INDEX_OUT_OF_RANGE);
  }
  m_factory.createResult = dl::DL_OK;
  m_factory.mapResult = dl::DL_OK;
  m_factory.accessResult = dl::DL_OK;
}

// 0x2000000000000001 elements times 8 bytes wraps in 64 bits to just 8 bytes, so an unchecked
// product would create a tiny memory for a huge array. The size has to be tested before it is
// multiplied.
TEST_F(RTInputsTest, SizesWhoseBytesOrBitsDoNotFitAreRefused) {
  ASSERT_EQ(m_doubles->updateSize(4), RT_INPUTS_OK);
  // This comes to 67108863 elements. One more would need 67108864 * 64 = 2^32 bits, which is above
  // the limit.
  const uint64_t largest = RT_INPUTS_MAX_ARRAY_BITS / 64;
  for (uint64_t size : {uint64_t{0x2000000000000001}, UINT64_MAX, largest + 1}) {
    EXPECT_EQ(m_doubles->updateSize(size), RT_INPUTS_DL_FAILED) << size;
    // A refused size does not keep the previous one: the four elements from the start of the test
    // are gone as well.
    EXPECT_EQ(m_doubles->getArraySize(), 0u);
  }
  // The refusals happen before the factory is asked, so the one creation is still that of size 4.
  EXPECT_EQ(m_factory.creates, 1);
  // Above the data layer's limit the memory creation answers.
  m_factory.createResult = dl::DL_OUT_OF_MEMORY;
  // The largest size passes the array's own check and reaches the factory, which is asked for
  // 67108863 * 8 = 536870904 bytes.
  EXPECT_EQ(m_doubles->updateSize(largest), RT_INPUTS_DL_FAILED);
  EXPECT_EQ(m_factory.lastSize, largest * 8);
  EXPECT_TRUE(m_trace.contains("createDLMemory() failed! Result: DL_OUT_OF_MEMORY, memBufferSize: 536870904",
                               movtest::ERR));
  m_factory.createResult = dl::DL_OK;
}

// Goes through the manager's states in turn: no factory, no provider, a provider that does not
// start, and one that does not stop. An array can be created in the first two as well; the problem
// shows up in updateSize.
TEST_F(RTInputsTest, ManagerWithoutFactoryOrProvider) {
  RTInputsMgr bare;
  std::unique_ptr<IRTInputs> array;
  ASSERT_EQ(bare.createInstanceInt64(array, "b"), RT_INPUTS_OK);
  EXPECT_EQ(array->updateSize(2), RT_INPUTS_NO_FACTORY);
  EXPECT_TRUE(m_trace.contains("createDLMemory() failed! DLFactory is not init!", movtest::ERR));
  EXPECT_EQ(bare.deinit(), RT_INPUTS_OK);
  // Without a factory no provider can be made: refused, nothing started,
  // and the array still answers that the factory is missing.
  EXPECT_EQ(bare.init(nullptr), RT_INPUTS_NO_FACTORY);
  EXPECT_EQ(array->updateSize(2), RT_INPUTS_NO_FACTORY);
  EXPECT_EQ(bare.deinit(), RT_INPUTS_OK);

  FactoryDouble factory;
  factory.makeProvider = false;
  RTInputsMgr noProvider;
  EXPECT_EQ(noProvider.init(&factory), RT_INPUTS_DL_FAILED);
  EXPECT_TRUE(m_trace.contains("creation of m_provider failed.", movtest::ERR));
  ASSERT_EQ(noProvider.createInstanceDouble(array, "c"), RT_INPUTS_OK);
  // With a factory but no provider the code is RT_INPUTS_DL_FAILED, not RT_INPUTS_NO_FACTORY, and
  // the factory is not asked for a memory.
  EXPECT_EQ(array->updateSize(2), RT_INPUTS_DL_FAILED);
  EXPECT_EQ(factory.creates, 0);
  // The array was made by noProvider but is declared before it, so without this reset it would
  // outlive its manager.
  array.reset();

  factory.makeProvider = true;
  factory.providerStart = dl::DL_FAILED;
  RTInputsMgr refused;
  EXPECT_EQ(refused.init(&factory), RT_INPUTS_DL_FAILED);
  EXPECT_TRUE(m_trace.contains("start of m_provider failed with error 0x80000001.", movtest::ERR));
  EXPECT_EQ(refused.deinit(), RT_INPUTS_OK);

  // The factory hands its results to a provider when it makes it, so they must be set before init.
  factory.providerStart = dl::DL_OK;
  factory.providerStop = dl::DL_FAILED;
  {
    // The inner block makes the destructor run between starting and reading the capture. The
    // failed stop leaves the provider with the manager, and the destructor reports that on both
    // stdout and stderr.
    RTInputsMgr stopping;
    EXPECT_EQ(stopping.init(&factory), RT_INPUTS_OK);
    EXPECT_EQ(stopping.deinit(), RT_INPUTS_DL_FAILED);
    EXPECT_TRUE(m_trace.contains("stop of m_provider failed with error 0x80000001.", movtest::ERR));
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
  }
  const std::string out = testing::internal::GetCapturedStdout();
  const std::string err = testing::internal::GetCapturedStderr();
  // A line break, the source file's name and line, then the text.
  const std::regex line("\nrt_inputs\\.cpp:[0-9]+ Provider has not been free'd! \\(logic error\\)\n");
  EXPECT_TRUE(std::regex_search(out, line)) << out;
  EXPECT_TRUE(std::regex_search(err, line)) << err;
}

// A second init keeps the running provider: one made anew would leave the
// first running, owned by nobody and never stopped.
TEST_F(RTInputsTest, ASecondInitKeepsTheRunningProvider) {
  FactoryDouble factory;
  {
    RTInputsMgr manager;
    ASSERT_EQ(manager.init(&factory), RT_INPUTS_OK);
    ASSERT_EQ(manager.init(&factory), RT_INPUTS_OK);
    EXPECT_EQ(factory.providersMade, 1);
    EXPECT_EQ(manager.deinit(), RT_INPUTS_OK);
    // Capturing starts after deinit, so only the destructor's output is seen. A leftover provider
    // would be reported there.
    testing::internal::CaptureStdout();
  }
  EXPECT_EQ(testing::internal::GetCapturedStdout().find("Provider has not been free'd!"), std::string::npos);
}

// The array is destroyed with its bracket still open. It has to close the access as well as delete
// the memory, which the equal counts show.
TEST_F(RTInputsTest, DestroyingAnArrayRemovesItsMemory) {
  ASSERT_EQ(m_doubles->updateSize(4), RT_INPUTS_OK);
  const auto memory = m_factory.last;
  ASSERT_EQ(m_doubles->lockDataLayerRTMemory(), RT_INPUTS_OK);
  m_doubles.reset();
  EXPECT_TRUE(memory->destroyed);
  EXPECT_EQ(memory->begins, memory->ends);
}

// The cycle and a dry run read the same array at once; either may also hold
// one bracket over several reads. The owner's access never overlaps, every
// bracket is closed, and each read gives the element.
TEST_F(RTInputsTest, ReadsFromTwoThreadsNeverOverlapTheOwnersAccess) {
  constexpr uint64_t SIZE = 4;
  constexpr int ROUNDS = 20000;
  ASSERT_EQ(m_doubles->updateSize(SIZE), RT_INPUTS_OK);
  MemoryDouble& memory = *m_factory.last;
  for (uint64_t i = 0; i < SIZE; ++i) {
    // The elements hold 1.5, 2.5, 3.5 and 4.5: all different, so a read from the wrong index
    // shows, and exact in binary, so they can be compared with !=.
    const double v = 1.5 + static_cast<double>(i);
    memory.write(i, &v);
  }
  struct Mode {
    const char* name;
    bool firstBrackets;
    bool secondBrackets;
  };
  for (const Mode& mode : {Mode{"single reads", false, false}, Mode{"bracket and single reads", true, false},
                           Mode{"brackets on both sides", true, true}}) {
    // begins is a plain int, so the test reads it only before the second thread starts and after
    // it has joined.
    const int beginsBefore = memory.begins;
    std::atomic<int> wrong{0};
    auto reader = [&](bool brackets, uint64_t first) {
      for (int round = 0; round < ROUNDS; ++round) {
        // The lock is refused while the other thread holds a bracket. That is no error here: the
        // round goes on with its reads, and unlock is called only if this thread got the lock.
        const bool locked = brackets && m_doubles->lockDataLayerRTMemory() == RT_INPUTS_OK;
        for (uint64_t k = 0; k < SIZE; ++k) {
          // The second thread starts at element 1 and reads 1, 2, 3, 0, so the two threads tend to
          // be at different elements.
          const uint64_t i = (first + k) % SIZE;
          double v = 0.0;
          if (m_doubles->get(i, v) != RT_INPUTS_OK || v != 1.5 + static_cast<double>(i)) wrong.fetch_add(1);
        }
        if (locked && m_doubles->unlockDataLayerRTMemory() != RT_INPUTS_OK) wrong.fetch_add(1);
      }
    };
    std::thread other(reader, mode.secondBrackets, 1);
    reader(mode.firstBrackets, 0);
    other.join();
    EXPECT_EQ(wrong.load(), 0) << mode.name;
    EXPECT_EQ(memory.overlaps.load(), 0) << mode.name;
    EXPECT_EQ(memory.open.load(), 0) << mode.name;
    EXPECT_EQ(memory.begins, memory.ends) << mode.name;
    EXPECT_GT(memory.begins, beginsBefore) << mode.name;
    EXPECT_EQ(m_doubles->unlockDataLayerRTMemory(), RT_INPUTS_NOT_LOCKED) << mode.name;
  }
}

// A bracket belongs to the thread that opened it: another thread reads its
// image without opening the memory again, and cannot close it.
TEST_F(RTInputsTest, ABracketIsClosedOnlyByItsThread) {
  ASSERT_EQ(m_doubles->updateSize(2), RT_INPUTS_OK);
  MemoryDouble& memory = *m_factory.last;
  const double written = -6.5;
  memory.write(1, &written);
  ASSERT_EQ(m_doubles->lockDataLayerRTMemory(), RT_INPUTS_OK);
  const int begins = memory.begins;
  // The thread only stores its results. They are checked after join, which also makes them visible
  // to this thread.
  motion::core::MotionResult relock = 0, unlock = 0, read = 0;
  double value = 0.0;
  std::thread other([&] {
    relock = m_doubles->lockDataLayerRTMemory();
    read = m_doubles->get(1, value);
    unlock = m_doubles->unlockDataLayerRTMemory();
  });
  other.join();
  EXPECT_EQ(relock, RT_INPUTS_ALREADY_LOCKED);
  EXPECT_EQ(read, RT_INPUTS_OK);
  EXPECT_EQ(value, -6.5);
  EXPECT_EQ(unlock, RT_INPUTS_NOT_LOCKED);
  // Neither the refused lock nor the read opened the memory, and the access still open below shows
  // that the foreign unlock did not close it.
  EXPECT_EQ(memory.begins, begins);
  EXPECT_EQ(memory.open.load(), 1);
  double mine = 0.0;
  EXPECT_EQ(m_doubles->get(1, mine), RT_INPUTS_OK);
  EXPECT_EQ(mine, -6.5);
  EXPECT_EQ(m_doubles->unlockDataLayerRTMemory(), RT_INPUTS_OK);
  EXPECT_EQ(memory.open.load(), 0);
  EXPECT_EQ(memory.begins, memory.ends);
}

// In the opener's bracket get copies each element's 8 bytes as they lie
// (negative zero and NaN bits too) without opening the memory again.
TEST_F(RTInputsTest, ReadsInTheOpenersBracketCopyTheBytesWithoutFurtherAccess) {
  ASSERT_EQ(m_doubles->updateSize(5), RT_INPUTS_OK);
  MemoryDouble& memory = *m_factory.last;
  // These values defeat a comparison with ==: -0.0 equals 0.0, and a NaN differs even from itself.
  // The bytes are therefore compared with memcmp.
  const double values[5] = {-0.0, 1e300, std::numeric_limits<double>::quiet_NaN(), -2.5, 7.0};
  for (size_t i = 0; i < 5; ++i) memory.write(i, &values[i]);
  ASSERT_EQ(m_doubles->lockDataLayerRTMemory(), RT_INPUTS_OK);
  const int begins = memory.begins;
  for (uint64_t i = 0; i < m_doubles->getArraySize(); ++i) {
    // Starts at a value that is not in the array, so a get that reports success without writing
    // would be noticed.
    double viaGet = 1.0;
    ASSERT_EQ(m_doubles->get(i, viaGet), RT_INPUTS_OK);
    EXPECT_EQ(std::memcmp(&values[i], &viaGet, 8), 0) << i;
  }
  EXPECT_EQ(memory.begins, begins);
  double past = 0.0;
  // The bound is checked inside a bracket too: 5 is the first index past the end.
  EXPECT_EQ(m_doubles->get(5, past), RT_INPUTS_INDEX_OUT_OF_RANGE);
  EXPECT_EQ(m_doubles->unlockDataLayerRTMemory(), RT_INPUTS_OK);
  EXPECT_EQ(memory.begins, memory.ends);
}

TEST(RTInputsExported, CreatesAManagerWithoutFactory) {
  // The function returns a raw pointer that the caller owns, hence the unique_ptr.
  std::unique_ptr<IRTInputsMgr> manager(createRTInputsMgr());
  ASSERT_NE(manager, nullptr);
  std::unique_ptr<IRTInputs> array;
  EXPECT_EQ(manager->createInstanceDouble(array, "x"), RT_INPUTS_OK);
  EXPECT_EQ(array->getArraySize(), 0u);
}

// The data layer's real-time memory is not there yet: the array reports it.
// The array in a real-time memory of a real data-layer system.
TEST(RTInputsRealFactory, RealMemoryHoldsTheArray) {
  movtest::TraceRecorder trace;
  motion::core::DebugTrace::setGTrace(&trace);
  // mkdtemp replaces the X characters in place, so it needs this writable string, which afterwards
  // holds the folder's real name.
  std::string pattern = testing_support::tempPattern("movcommon_rt_XXXXXX");
  ASSERT_NE(mkdtemp(pattern.data()), nullptr);
  {
    dl::DatalayerSystemOptions options;
    options.startPauseMs = 0;
    options.brokerStartDelayMs = 20;
    options.tcpPortFrontend = 0;
    options.tcpPortBackend = 0;
    options.providerOptions.ackWaitMs = 2000;
    dl::DatalayerSystem system(pattern, options);
    system.start(true);
    RTInputsMgr manager;
    const motion::core::MotionResult initialised = manager.init(system.factory());
    std::unique_ptr<IRTInputs> array;
    manager.createInstanceDouble(array, "motion/rtinputs/test");
    ASSERT_EQ(initialised, RT_INPUTS_OK);
    ASSERT_EQ(array->updateSize(4), RT_INPUTS_OK);
    EXPECT_EQ(array->getArraySize(), 4u);
    // Starts at 1.0 so that the 0.0 expected below must have come from the memory.
    double value = 1.0;
    EXPECT_EQ(array->get(0, value), RT_INPUTS_OK);
    EXPECT_EQ(value, 0.0);  // a new memory is zero-filled
    EXPECT_EQ(array->get(4, value), RT_INPUTS_INDEX_OUT_OF_RANGE);
    // Taken down in the reverse order of creation: the array with its memory, then the manager's
    // provider, then the system whose factory made both.
    array.reset();
    manager.deinit();
    system.stop(false);
  }
  // The folder is removed after the inner block, once the system that used it has been destroyed.
  std::filesystem::remove_all(pattern);
  // The recorder is a local variable, so the global trace pointer must be set to another trace
  // before it goes away.
  motion::core::DebugTrace::setGTrace(motion::core::DebugTrace::getBufferedTrace());
}

}  // namespace
