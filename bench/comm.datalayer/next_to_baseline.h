// A figure and its bare baseline in one Google Benchmark line.
#pragma once

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>

namespace bench {

using Clock = std::chrono::steady_clock;

// Prints the measured loop's time per call next to the bare work run as
// many times right after it, on the same clock.
template <typename Bare>
void nextToBaseline(benchmark::State& state, Clock::time_point loopStart, Clock::time_point loopEnd, Bare&& bare) {
  const int64_t calls = static_cast<int64_t>(state.iterations());
  if (calls == 0 || state.error_occurred()) return;
  const auto start = Clock::now();
  for (int64_t i = 0; i < calls; ++i) bare();
  const double baseline = std::chrono::duration<double, std::nano>(Clock::now() - start).count() / calls;
  const double own = std::chrono::duration<double, std::nano>(loopEnd - loopStart).count() / calls;
  state.counters["own_ns"] = own;
  state.counters["baseline_ns"] = baseline;
  state.counters["ratio"] = own / baseline;
}

}  // namespace bench
