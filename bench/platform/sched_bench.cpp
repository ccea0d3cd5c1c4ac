// Cost of one step-mode cycle of 1, 10 and 100 empty callables in one task
// next to a plain loop of virtual calls on the same callables, the heap
// allocations per cycle, and the wake-up lateness of a 2 ms real-time task.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <new>
#include <vector>

#include <time.h>

#include "platform/sched/scheduler.h"
#include "sched_tables_generated.h"
#include "testing/alloc_counter.h"

namespace {

namespace cs = common::scheduler;
using comm::datalayer::Variant;
using platform::sched::Scheduler;

class Empty : public cs::ICallable {
 public:
  cs::SchedEventResponse execute(const cs::SchedEventType&, const cs::SchedEventPhase&, Variant&) override {
    ++calls;
    benchmark::ClobberMemory();
    return cs::SCHED_EVENT_RESPONSE_OKAY;
  }
  uint64_t calls = 0;  // so a cycle that ran no callable shows
};

class Factory : public cs::ICallableFactory2 {
 public:
  explicit Factory(int count) : m_count(count) {}
  std::shared_ptr<cs::ICallable> createCallable(const Variant&) override {
    auto c = std::make_shared<Empty>();
    made.push_back(c);
    return c;
  }
  cs::SchedStatus destroyCallable(const std::shared_ptr<cs::ICallable>&) override { return cs::SCHED_S_OK; }
  cs::SchedStatus getCallableArguments(std::vector<std::string>&) override { return cs::SCHED_S_OK; }
  void getFactoryDescription(std::vector<std::string>&) const override {}
  void getCallableConfigurations(Variant& out) const override {
    flatbuffers::FlatBufferBuilder b;
    std::vector<flatbuffers::Offset<cs::fbs::CallableConfiguration>> list;
    for (int i = 0; i < m_count; ++i) {
      auto task = cs::fbs::CreateTaskDescriptor(b, b.CreateString("bench"), b.CreateString("high"),
                                                b.CreateString("cyclic/ms/1"));
      list.push_back(cs::fbs::CreateCallableConfiguration(
          b, b.CreateString("c" + std::to_string(i)), 0, b.CreateVectorOfStrings({"x"}), 0, task));
    }
    b.Finish(cs::fbs::CreateCallableConfigurations(b, b.CreateVector(list)));
    out.setFlatbuffers(b.GetBufferPointer(), b.GetSize());
  }
  std::vector<std::shared_ptr<cs::ICallable>> made;
  uint64_t calls() const {
    uint64_t sum = 0;
    for (const auto& c : made) sum += static_cast<const Empty&>(*c).calls;
    return sum;
  }

 private:
  int m_count;
};

struct Setup {
  explicit Setup(int count) : factory(std::make_shared<Factory>(count)) {
    platform::sched::Options options;
    options.trace = [](platform::sched::TraceKind, const std::string&) {};
    scheduler = std::make_unique<Scheduler>(options);
    scheduler->registerCallableFactory(factory, "bench");
    scheduler->step(4);  // past the state queries
  }
  std::shared_ptr<Factory> factory;
  std::unique_ptr<Scheduler> scheduler;
};

double g_plainNs[3] = {0, 0, 0};
int slot(int n) { return n == 1 ? 0 : n == 10 ? 1 : 2; }

void BM_PlainLoop(benchmark::State& state) {
  Setup setup(static_cast<int>(state.range(0)));
  std::vector<cs::ICallable*> callables;
  for (auto& c : setup.factory->made) callables.push_back(c.get());
  Variant data;
  const cs::SchedEventType tick = cs::SCHED_EVENT_TICK;
  const cs::SchedEventPhase none = cs::SCHED_EVENT_PHASE_NONE;
  const auto begin = std::chrono::steady_clock::now();
  uint64_t rounds = 0;
  for (auto _ : state) {
    for (auto* c : callables) benchmark::DoNotOptimize(c->execute(tick, none, data));
    ++rounds;
  }
  const double ns = std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - begin).count();
  g_plainNs[slot(static_cast<int>(state.range(0)))] = rounds ? ns / rounds : 0;
}

void BM_StepCycle(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  Setup setup(n);
  const uint64_t callsBefore = setup.factory->calls();
  const uint64_t allocationsBefore = testing_support::allocationCount();
  const auto begin = std::chrono::steady_clock::now();
  uint64_t rounds = 0;
  for (auto _ : state) {
    setup.scheduler->step(1);
    ++rounds;
  }
  const double ns = std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - begin).count();
  // Each cycle ran every callable once: else the cycle timed is not the one named.
  if (setup.factory->made.size() != static_cast<size_t>(n) ||
      setup.factory->calls() - callsBefore != rounds * static_cast<uint64_t>(n)) {
    state.SkipWithError("the cycles did not run every callable once");
    return;
  }
  const double perCycle = rounds ? ns / rounds : 0;
  const double allocations = rounds ? static_cast<double>(testing_support::allocationCount() - allocationsBefore) / rounds : 0;
  const double plain = g_plainNs[slot(n)];
  const double ratio = plain > 0 ? perCycle / plain : 0;
  state.counters["plain_ns"] = plain;
  state.counters["ratio"] = ratio;
  state.counters["allocs_per_cycle"] = allocations;
  if (rounds < 100000) return;  // the framework's short calibration runs
  if (plain <= 0) {
    std::printf("step cycle, %d callables: %.1f ns, plain loop not measured%s\n", n, perCycle,
                n == 10 ? ": goal of at most 2x not judged" : "");
  } else {
    std::printf("step cycle, %d callables: %.1f ns, plain loop %.1f ns, ratio %.2f, %.3f allocations per cycle\n", n,
                perCycle, plain, ratio, allocations);
  }
  if (n == 10 && plain > 0 && ratio > 2.0) std::printf("GOAL MISSED: at most 2x over the plain loop for 10 callables\n");
  if (allocations > 0.0) std::printf("GOAL MISSED: no allocation per cycle\n");
}

BENCHMARK(BM_PlainLoop)->Arg(1)->Arg(10)->Arg(100);
BENCHMARK(BM_StepCycle)->Arg(1)->Arg(10)->Arg(100);

// Information only: lateness of the wake-ups of a 2 ms task.
class LateFactory : public Factory {
 public:
  LateFactory() : Factory(1) {}
  void getCallableConfigurations(Variant& out) const override {
    flatbuffers::FlatBufferBuilder b;
    auto task = cs::fbs::CreateTaskDescriptor(b, b.CreateString("late"), b.CreateString("high"),
                                              b.CreateString("cyclic/ms/2"));
    auto c = cs::fbs::CreateCallableConfiguration(b, b.CreateString("empty"), 0, b.CreateVectorOfStrings({"x"}), 0, task);
    b.Finish(cs::fbs::CreateCallableConfigurations(b, b.CreateVector(std::vector{c})));
    out.setFlatbuffers(b.GetBufferPointer(), b.GetSize());
  }
};

void BM_RealTimeLateness(benchmark::State& state) {
  constexpr size_t COUNT = 10000;
  for (auto _ : state) {
    std::vector<int64_t> lateness;
    lateness.reserve(COUNT);
    std::atomic<bool> done{false};
    platform::sched::Options options;
    options.mode = platform::sched::Mode::realTime;
    options.trace = [](platform::sched::TraceKind, const std::string&) {};
    options.wakeUp = [&](const std::string&, int64_t late) {
      if (lateness.size() < COUNT) lateness.push_back(late);
      if (lateness.size() == COUNT) done = true;
    };
    Scheduler scheduler(options);
    auto factory = std::make_shared<LateFactory>();
    scheduler.registerCallableFactory(factory, "late");
    scheduler.start();
    while (!done.load()) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    scheduler.stop();
    std::sort(lateness.begin(), lateness.end());
    const double minUs = lateness.front() / 1000.0, medUs = lateness[lateness.size() / 2] / 1000.0,
                 maxUs = lateness.back() / 1000.0;
    state.counters["min_us"] = minUs;
    state.counters["median_us"] = medUs;
    state.counters["max_us"] = maxUs;
    state.counters["overruns"] = static_cast<double>(scheduler.tasks().front().overruns);
    std::printf("2 ms task wake-up lateness over %zu cycles: min %.1f us, median %.1f us, max %.1f us (information)\n",
                COUNT, minUs, medUs, maxUs);
  }
}
BENCHMARK(BM_RealTimeLateness)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
