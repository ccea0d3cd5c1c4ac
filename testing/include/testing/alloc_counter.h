#pragma once
// Counts the heap allocations of a test or benchmark program: linking the
// CMake target `test_alloc_counter` replaces the global allocation functions
// (plain and array, with and without size, and the nothrow forms) by ones
// that count each call, for the whole process (calls and bytes) and for the
// calling thread; frees of memory are counted for the calling thread.
// Measure by difference: read a count before and after the code under test.

#include <atomic>
#include <cstdint>

namespace testing_support {

namespace alloc_counter_detail {
inline std::atomic<std::uint64_t> g_process{0};
inline std::atomic<std::uint64_t> g_bytes{0};
inline thread_local std::uint64_t t_thread = 0;
inline thread_local std::uint64_t t_threadFrees = 0;
}  // namespace alloc_counter_detail

// Allocations of every thread since the program started.
inline std::uint64_t allocationCount() noexcept {
  return alloc_counter_detail::g_process.load(std::memory_order_relaxed);
}

// Bytes asked for by every thread since the program started.
inline std::uint64_t allocatedBytes() noexcept { return alloc_counter_detail::g_bytes.load(std::memory_order_relaxed); }

// Allocations of the calling thread since it started.
inline std::uint64_t threadAllocationCount() noexcept { return alloc_counter_detail::t_thread; }

// Memory freed by the calling thread since it started (null pointers not
// counted).
inline std::uint64_t threadFreeCount() noexcept { return alloc_counter_detail::t_threadFrees; }

}  // namespace testing_support
