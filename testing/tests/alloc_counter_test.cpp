// The counting allocation functions count every form of allocation once,
// for the process and for the allocating thread.

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "testing/alloc_counter.h"

namespace {

using testing_support::allocatedBytes;
using testing_support::allocationCount;
using testing_support::threadAllocationCount;
using testing_support::threadFreeCount;

void* volatile g_sink = nullptr;  // keeps the compiler from eliding a pair

struct Form {
  const char* name;
  void* (*allocate)();
  void (*release)(void*);
  std::uint64_t bytes;
};

class AllocCounterFormTest : public ::testing::TestWithParam<Form> {};

TEST_P(AllocCounterFormTest, EachAllocationCountsOnceForProcessAndThread) {
  const std::uint64_t process = allocationCount();
  const std::uint64_t thread = threadAllocationCount();
  const std::uint64_t bytes = allocatedBytes();
  const std::uint64_t frees = threadFreeCount();
  g_sink = GetParam().allocate();
  const std::uint64_t processAfter = allocationCount();
  const std::uint64_t threadAfter = threadAllocationCount();
  const std::uint64_t bytesAfter = allocatedBytes();
  GetParam().release(g_sink);
  EXPECT_EQ(threadAfter - thread, 1u);
  EXPECT_GE(processAfter - process, 1u);  // other threads may allocate too
  EXPECT_GE(bytesAfter - bytes, GetParam().bytes);
  // Freeing is not an allocation; it counts once as a free of the thread.
  EXPECT_EQ(threadAllocationCount(), threadAfter);
  EXPECT_EQ(threadFreeCount() - frees, 1u);
}

INSTANTIATE_TEST_SUITE_P(
    Forms, AllocCounterFormTest,
    ::testing::Values(
        Form{"Plain", [] { return ::operator new(24); }, [](void* p) { ::operator delete(p); }, 24},
        Form{"Array", [] { return ::operator new[](40); }, [](void* p) { ::operator delete[](p); }, 40},
        Form{"Nothrow", [] { return ::operator new(8, std::nothrow); }, [](void* p) { ::operator delete(p); }, 8},
        Form{"Zero", [] { return ::operator new(0); }, [](void* p) { ::operator delete(p); }, 0},
        Form{"Expression",
             []() -> void* { return new std::uint64_t[4]; },
             [](void* p) { delete[] static_cast<std::uint64_t*>(p); }, 32}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(AllocCounterTest, OtherThreadsCountForTheProcessOnly) {
  const std::uint64_t process = allocationCount();
  const std::uint64_t thread = threadAllocationCount();
  std::uint64_t workerOwn = 0;
  std::thread worker([&] {
    const std::uint64_t start = threadAllocationCount();
    std::vector<std::unique_ptr<int>> held;
    for (int i = 0; i < 100; ++i) held.push_back(std::make_unique<int>(i));
    workerOwn = threadAllocationCount() - start;
  });
  worker.join();
  EXPECT_GE(workerOwn, 100u);
  EXPECT_GE(allocationCount() - process, workerOwn);
  // Starting the thread allocates on this one; the worker's do not.
  EXPECT_LT(threadAllocationCount() - thread, workerOwn);
}

}  // namespace
