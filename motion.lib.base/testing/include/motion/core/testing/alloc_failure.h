#pragma once
// Failing allocations, for the programs that check how a creation answers a
// lack of memory. Include it in exactly one source file of such a program:
// it replaces the program's global allocation functions.

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <new>
#include <string>

#include "motion/core/obj_factory.h"

namespace motion::core::testing {

// While at least 0: allocations of this thread are counted, and the one with
// this number (0 = the first) and every later one fail.
inline thread_local long t_failFrom = -1;
inline thread_local long t_allocations = 0;
// Blocks handed out and not yet freed, of all threads: what a failed
// creation made must be gone again.
inline std::atomic<long> g_liveAllocations{0};

inline bool allocationFails() { return t_failFrom >= 0 && t_allocations++ >= t_failFrom; }
inline void failAllocationsFrom(long n) {
  t_allocations = 0;
  t_failFrom = n;
}
inline void stopFailingAllocations() { t_failFrom = -1; }

// Fails each allocation of one creation in turn until the creation has
// memory enough: every failure is answered with 0xF0150002 and no object,
// the creation that succeeds gives an object of the prototype's ID. Answers
// the number of allocations the creation needs, or -1 after a failure.
inline long failEachAllocationInTurn(const IObjFactory& factory, const std::string& id, ObjFactoryType type,
                                     long maxAllocations = 2000) {
  for (long n = 0; n < maxAllocations; ++n) {
    IAmCreatable* out = nullptr;
    MotionResult r = 0;
    bool thrown = false;
    failAllocationsFrom(n);
    try {
      r = factory.createObj(id.c_str(), type, out);
    } catch (const std::bad_alloc&) {
      thrown = true;
    }
    stopFailingAllocations();
    std::unique_ptr<IAmCreatable> made(out);
    EXPECT_FALSE(thrown) << id << ": thrown at allocation " << n;
    if (thrown) return -1;
    if (r == 0x00150000u) {
      EXPECT_NE(made, nullptr) << id;
      if (made == nullptr) return -1;
      EXPECT_EQ(std::string(made->getID()), id);
      return n;
    }
    EXPECT_EQ(r, 0xF0150002u) << id << ", allocation " << n;
    EXPECT_EQ(made, nullptr) << id << ", allocation " << n;
    if (r != 0xF0150002u || made != nullptr) return -1;
  }
  ADD_FAILURE() << id << " never created";
  return -1;
}

}  // namespace motion::core::testing

#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t n) {
  if (motion::core::testing::allocationFails()) throw std::bad_alloc();
  if (void* p = std::malloc(n == 0 ? 1 : n)) {
    motion::core::testing::g_liveAllocations.fetch_add(1, std::memory_order_relaxed);
    return p;
  }
  throw std::bad_alloc();
}
void* operator new[](std::size_t n) { return ::operator new(n); }
void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
  if (motion::core::testing::allocationFails()) return nullptr;
  void* p = std::malloc(n == 0 ? 1 : n);
  if (p != nullptr) motion::core::testing::g_liveAllocations.fetch_add(1, std::memory_order_relaxed);
  return p;
}
void* operator new[](std::size_t n, const std::nothrow_t& tag) noexcept { return ::operator new(n, tag); }
void operator delete(void* p) noexcept {
  if (p != nullptr) motion::core::testing::g_liveAllocations.fetch_sub(1, std::memory_order_relaxed);
  std::free(p);
}
void operator delete[](void* p) noexcept { ::operator delete(p); }
void operator delete(void* p, std::size_t) noexcept { ::operator delete(p); }
void operator delete[](void* p, std::size_t) noexcept { ::operator delete(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { ::operator delete(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { ::operator delete(p); }
