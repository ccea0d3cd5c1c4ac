#pragma once
// Shared by the synchronised-motion benchmarks, one program each: an
// operator new that counts allocations, and the statistics of the samples.
// Include it in exactly one file of a program.

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <new>
#include <vector>

namespace sync_bench {
inline std::atomic<long> gAllocations{0};

inline double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0.0 : v[v.size() / 2];
}
inline double minimum(const std::vector<double>& v) {
  return v.empty() ? 0.0 : *std::min_element(v.begin(), v.end());
}
}  // namespace sync_bench

void* operator new(std::size_t size) {
  sync_bench::gAllocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
#pragma GCC diagnostic pop
