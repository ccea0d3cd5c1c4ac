#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <unordered_set>
#include <vector>

#include "timeout.h"
#include "next_to_baseline.h"

using namespace comm::datalayer;

namespace {

using Clock = std::chrono::steady_clock;

using bench::nextToBaseline;

uint32_t nowMs() {
  return static_cast<uint32_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now().time_since_epoch()).count());
}

// One loop pass (getNextTimeout + handleTimeouts) over N armed entries of
// which none is due: the cost every wake-up of a busy loop pays.
void BM_TimeoutHandlerPass(benchmark::State& state) {
  const auto count = static_cast<size_t>(state.range(0));
  TimeoutHandler handler;
  std::vector<std::unique_ptr<TimeoutCyclic>> timeouts;
  for (size_t i = 0; i < count; ++i) {
    timeouts.push_back(std::make_unique<TimeoutCyclic>([] {}));
    timeouts.back()->setTimeout(1000000 + static_cast<uint32_t>(i));
    handler.addTimeout(timeouts.back().get());
    timeouts.back()->setActive(true);
  }
  const auto start = Clock::now();
  for (auto _ : state) {
    benchmark::DoNotOptimize(handler.getNextTimeout());
    handler.handleTimeouts();
  }
  const auto end = Clock::now();
  for (auto& t : timeouts) {
    handler.removeTimeout(t.get());
  }
  state.counters["entries"] = static_cast<double>(count);
  // Baseline: the same N (start, period) pairs in a vector, the earliest
  // remaining time and the due check in plain loops.
  struct Deadline {
    uint32_t start;
    uint32_t period;
  };
  std::vector<Deadline> deadlines;
  for (size_t i = 0; i < count; ++i) deadlines.push_back({nowMs(), 1000000 + static_cast<uint32_t>(i)});
  nextToBaseline(state, start, end, [&] {
    const uint32_t now = nowMs();
    uint32_t next = UINT32_MAX;
    for (const Deadline& d : deadlines) next = std::min(next, d.start + d.period - now);
    benchmark::DoNotOptimize(next);
    for (Deadline& d : deadlines) {
      if (now - d.start >= d.period) d.start = now;
    }
    benchmark::ClobberMemory();
  });
}
BENCHMARK(BM_TimeoutHandlerPass)->Arg(4)->Arg(100)->Arg(10000);

// N due one-shot time-outs armed and fired in one pass.
void BM_TimeoutOnceArmAndFire(benchmark::State& state) {
  const auto count = static_cast<size_t>(state.range(0));
  TimeoutHandler handler;
  std::vector<std::unique_ptr<TimeoutOnce>> timeouts;
  for (size_t i = 0; i < count; ++i) {
    timeouts.push_back(std::make_unique<TimeoutOnce>());
    handler.addTimeout(timeouts.back().get());
  }
  uint64_t fired = 0;
  const auto start = Clock::now();
  for (auto _ : state) {
    for (auto& t : timeouts) {
      t->setActive(0, [&fired] { ++fired; });
    }
    handler.handleTimeouts();
  }
  const auto end = Clock::now();
  for (auto& t : timeouts) {
    handler.removeTimeout(t.get());
  }
  // Each armed entry fired in its pass, or the passes were not the ones named.
  if (fired != static_cast<uint64_t>(state.iterations()) * count) state.SkipWithError("armed time-outs did not fire");
  state.SetItemsProcessed(static_cast<int64_t>(fired));
  // Baseline: the same action stored in N std::function slots, then each
  // called once and cleared.
  std::vector<std::function<void()>> actions(count);
  uint64_t plainFired = 0;
  nextToBaseline(state, start, end, [&] {
    for (auto& a : actions) a = [&plainFired] { ++plainFired; };
    for (auto& a : actions) {
      a();
      a = nullptr;
    }
  });
  benchmark::DoNotOptimize(plainFired);
}
BENCHMARK(BM_TimeoutOnceArmAndFire)->Arg(100)->Arg(10000);

void BM_AddRemoveTimeouts(benchmark::State& state) {
  const auto count = static_cast<size_t>(state.range(0));
  std::vector<std::unique_ptr<TimeoutCallback>> timeouts;
  for (size_t i = 0; i < count; ++i) {
    timeouts.push_back(std::make_unique<TimeoutCallback>([] {}));
  }
  const auto start = Clock::now();
  for (auto _ : state) {
    TimeoutHandler handler;
    for (auto& t : timeouts) {
      handler.addTimeout(t.get());
    }
    for (auto& t : timeouts) {
      handler.removeTimeout(t.get());
    }
    handler.getNextTimeout();
  }
  const auto end = Clock::now();
  // Baseline: the same pointers inserted into and erased from a set.
  nextToBaseline(state, start, end, [&] {
    std::unordered_set<Timeout*> set;
    for (auto& t : timeouts) set.insert(t.get());
    for (auto& t : timeouts) set.erase(t.get());
    benchmark::DoNotOptimize(set.size());
  });
}
BENCHMARK(BM_AddRemoveTimeouts)->Arg(100)->Arg(1000);

}  // namespace
