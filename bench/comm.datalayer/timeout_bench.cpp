#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "timeout.h"

using namespace comm::datalayer;

namespace {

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
  for (auto _ : state) {
    benchmark::DoNotOptimize(handler.getNextTimeout());
    handler.handleTimeouts();
  }
  for (auto& t : timeouts) {
    handler.removeTimeout(t.get());
  }
  state.counters["entries"] = static_cast<double>(count);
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
  for (auto _ : state) {
    for (auto& t : timeouts) {
      t->setActive(0, [&fired] { ++fired; });
    }
    handler.handleTimeouts();
  }
  for (auto& t : timeouts) {
    handler.removeTimeout(t.get());
  }
  // Each armed entry fired in its pass, or the passes were not the ones named.
  if (fired != static_cast<uint64_t>(state.iterations()) * count) state.SkipWithError("armed time-outs did not fire");
  state.SetItemsProcessed(static_cast<int64_t>(fired));
}
BENCHMARK(BM_TimeoutOnceArmAndFire)->Arg(100)->Arg(10000);

void BM_AddRemoveTimeouts(benchmark::State& state) {
  const auto count = static_cast<size_t>(state.range(0));
  std::vector<std::unique_ptr<TimeoutCallback>> timeouts;
  for (size_t i = 0; i < count; ++i) {
    timeouts.push_back(std::make_unique<TimeoutCallback>([] {}));
  }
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
}
BENCHMARK(BM_AddRemoveTimeouts)->Arg(100)->Arg(1000);

}  // namespace
