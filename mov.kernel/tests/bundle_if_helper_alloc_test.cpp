// The checks' creator when memory runs out: no object and no exception, so
// the object factory answers its creation failure.

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <new>

#include "motion/core/system/bundle_if_helper.h"

namespace {
// While set, every allocation fails: the nothrow forms give null, the others throw.
std::atomic<bool> g_outOfMemory{false};
}  // namespace

#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
  if (g_outOfMemory.load(std::memory_order_relaxed)) return nullptr;
  return std::malloc(n != 0 ? n : 1);
}
void* operator new[](std::size_t n, const std::nothrow_t& t) noexcept { return operator new(n, t); }
void* operator new(std::size_t n) {
  if (!g_outOfMemory.load(std::memory_order_relaxed)) {
    if (void* p = std::malloc(n != 0 ? n : 1)) return p;
  }
  throw std::bad_alloc();
}
void* operator new[](std::size_t n) { return operator new(n); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

using motion::core::BundleIFHelperT;
using motion::core::IAmCreatable;

TEST(BundleIFHelperCreation, WithoutMemoryTheCreatorGivesNoObject) {
  const BundleIFHelperT prototype;
  std::unique_ptr<IAmCreatable> made(prototype.createNew());
  ASSERT_NE(made, nullptr);
  EXPECT_STREQ(made->getID(), prototype.getID());

  IAmCreatable* none = nullptr;
  bool threw = false;
  g_outOfMemory = true;
  try {
    none = prototype.createNew();
  } catch (...) {
    threw = true;
  }
  g_outOfMemory = false;
  EXPECT_FALSE(threw) << "the creator threw";
  EXPECT_EQ(none, nullptr);
  delete none;
}
