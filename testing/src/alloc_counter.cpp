// The counting allocation functions behind testing/alloc_counter.h; compiled
// into each program that links `test_alloc_counter`.

#include <cstdlib>
#include <new>

#include "testing/alloc_counter.h"

namespace {

void* counted(std::size_t size) {
  testing_support::alloc_counter_detail::g_process.fetch_add(1, std::memory_order_relaxed);
  testing_support::alloc_counter_detail::g_bytes.fetch_add(size, std::memory_order_relaxed);
  ++testing_support::alloc_counter_detail::t_thread;
  if (void* p = std::malloc(size != 0 ? size : 1)) return p;
  throw std::bad_alloc();
}

void release(void* p) noexcept {
  if (p != nullptr) ++testing_support::alloc_counter_detail::t_threadFrees;
  std::free(p);
}

}  // namespace

// malloc and free pair up by construction; the compiler cannot see that
// through new.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t size) { return counted(size); }
void* operator new[](std::size_t size) { return counted(size); }
void operator delete(void* p) noexcept { release(p); }
void operator delete[](void* p) noexcept { release(p); }
void operator delete(void* p, std::size_t) noexcept { release(p); }
void operator delete[](void* p, std::size_t) noexcept { release(p); }
// The nothrow forms are replaced too: the library's own forward to the plain
// form, but a sanitizer runtime brings nothrow forms that do not.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  try {
    return counted(size);
  } catch (...) {
    return nullptr;
  }
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  try {
    return counted(size);
  } catch (...) {
    return nullptr;
  }
}
void operator delete(void* p, const std::nothrow_t&) noexcept { release(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { release(p); }
#pragma GCC diagnostic pop
