// An extension's registration when memory runs out: no handle, no
// exception and no version record (whose removal would clear the system).

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <new>

#include "motion/core/bundle_if/motion_ext.h"
#include "motion/core/testing/motion_extension_test_access.h"
#include "null_system.h"

namespace {
// While set, every allocation fails: the nothrow forms give null, the others throw.
std::atomic<bool> g_outOfMemory{false};
}  // namespace

#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
  if (g_outOfMemory.load(std::memory_order_relaxed)) return nullptr;
  // malloc(0) may return null, which a caller would take for exhausted memory, so a request for 0
  // bytes asks for 1.
  return std::malloc(n != 0 ? n : 1);
}
// The array forms go through the single-object ones, so the flag covers them as well.
void* operator new[](std::size_t n, const std::nothrow_t& t) noexcept { return operator new(n, t); }
void* operator new(std::size_t n) {
  if (!g_outOfMemory.load(std::memory_order_relaxed)) {
    if (void* p = std::malloc(n != 0 ? n : 1)) return p;
  }
  throw std::bad_alloc();
}
void* operator new[](std::size_t n) { return operator new(n); }
// The deletes are replaced together with the news: the blocks come from malloc and have to go back
// through free.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

namespace {

using namespace motion::core;

// A system with a real bundle manager that counts clean-ups instead of doing them, so the removal
// of a record shows as a number.
struct WithBundles : kernel_test::NullSystem {
  BundleMgr* getBundleMgr() override { return &bundles; }
  void cleanUpWholeSystem() override { ++cleanUps; }
  bool known(const char* name) const {
    for (const auto& b : bundles.getBundleVersions()) {
      if (b.bundleName == name) return true;
    }
    return false;
  }
  BundleMgr bundles{this};
  int cleanUps = 0;
};

TEST(ExtHandleCreation, WithoutMemoryNoHandleNoRecordAndTheSystemStays) {
  WithBundles sys;
  MotionExtension kernelExt;
  ASSERT_EQ(kernelExt.init(&sys), 0x100000u);
  MotionExtensionIfT* t = MotionExtensionTestAccess::table(kernelExt);
  ComponentVersionAdd v;
  v.bundleName = "com.example.ext";
  v.application = "app.motion";
  std::unique_ptr<IMotionExt> out;
  MotionResult r = 0;
  bool threw = false;
  // Only the creation should run while the flag is set. Its outcome is kept in locals and checked
  // after the flag is cleared, because a failing check builds its message on the heap.
  g_outOfMemory = true;
  try {
    r = t->create(t->handle, v, out);
  } catch (...) {
    threw = true;
  }
  g_outOfMemory = false;
  EXPECT_FALSE(threw) << "the creation threw";
  EXPECT_EQ(r, 0xF0100001u);
  EXPECT_EQ(out, nullptr);
  EXPECT_FALSE(sys.known("com.example.ext")) << "no handle, no record";
  EXPECT_EQ(sys.cleanUps, 0) << "the system was not cleared";

  ASSERT_EQ(t->create(t->handle, v, out), 0x100000u) << "with memory again the bundle registers";
  EXPECT_NE(out, nullptr);
  std::unique_ptr<IMotionExt> second;
  // The first handle is still alive in out, so its bundle name is taken. The refusal has its own
  // code, different from the 0xF0100001 given without memory.
  EXPECT_EQ(t->create(t->handle, v, second), 0xF0100005u);
  EXPECT_EQ(second, nullptr);
  EXPECT_EQ(sys.cleanUps, 0) << "a refused handle removes nothing";
  out.reset();
  EXPECT_EQ(sys.cleanUps, 1) << "deleting the handle removes its record";
}

}  // namespace
