// Min, median and (optionally) slowest of a benchmark's per-cycle samples as
// its counters, the samples sorted in place.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>
#include <vector>

namespace bench_jobs {

inline void setSampleCounters(benchmark::State& state, std::vector<double>& ns, const std::string& prefix,
                              const char* maxName) {
  std::sort(ns.begin(), ns.end());
  state.counters[prefix + "min_ns"] = ns.empty() ? 0.0 : ns.front();
  state.counters[prefix + "median_ns"] = ns.empty() ? 0.0 : ns[ns.size() / 2];
  if (maxName != nullptr) {
    state.counters[prefix + maxName] = ns.empty() ? 0.0 : ns.back();
  }
}

}  // namespace bench_jobs
