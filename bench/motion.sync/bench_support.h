#pragma once
// Statistics of the samples of the synchronised-motion benchmarks; the
// allocations are counted by the shared counting allocator.

#include <algorithm>
#include <vector>

#include "testing/alloc_counter.h"

namespace sync_bench {
inline double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0.0 : v[v.size() / 2];
}
inline double minimum(const std::vector<double>& v) {
  return v.empty() ? 0.0 : *std::min_element(v.begin(), v.end());
}
}  // namespace sync_bench
