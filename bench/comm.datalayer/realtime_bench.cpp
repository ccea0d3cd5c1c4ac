// Each benchmark runs next to its baseline in the same program; the summary
// at the end prints both, their ratio (min and median over the repetitions)
// and every goal that was missed.

#include <benchmark/benchmark.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "../common/page_buffer.h"
#include "rt_debug.h"
#include "triple_buffer.h"
#include "testing/alloc_counter.h"

using namespace comm::datalayer;

namespace {

constexpr int kRepetitions = 7;

MemoryT description(uint64_t size) {
  MemoryT memory;
  memory.type = MemoryType::Input;
  memory.sizeBytes = static_cast<uint32_t>(size);
  memory.accessType = AccessType::TripleBuffer;
  return memory;
}

void countAllocations(benchmark::State& state, uint64_t before) {
  state.counters["allocs"] = static_cast<double>(testing_support::threadAllocationCount() - before);
}

// The floor: memcpy between two page-aligned buffers.
void BM_MemcpyPageAligned(benchmark::State& state) {
  const auto size = static_cast<size_t>(state.range(0));
  bench::PageBuffer source(size, 0x5A);
  bench::PageBuffer target(size);
  for (auto _ : state) {
    std::memcpy(target.data(), source.data(), size);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * size));
}

// Owner of an input area: begin, fill, end (one fill plus one slot copy).
void BM_OwnerWrite(benchmark::State& state) {
  const auto size = static_cast<size_t>(state.range(0));
  MemoryT memory = description(size);
  BufferInputTripple owner(memory, nullptr);
  BufferInput& buffer = *owner.buffer();
  bench::PageBuffer source(size, 0x5A);  // page-aligned as the floor
  const uint64_t before = testing_support::threadAllocationCount();
  for (auto _ : state) {
    uint8_t* data = nullptr;
    buffer.beginWrite(data, 1);
    std::memcpy(data, source.data(), size);
    buffer.endWrite();
    benchmark::ClobberMemory();
  }
  countAllocations(state, before);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * size));
}

// A user of the area: begin, copy the image out, end.
void BM_UserRead(benchmark::State& state) {
  const auto size = static_cast<size_t>(state.range(0));
  MemoryT memory = description(size);
  BufferInputTripple owner(memory, nullptr);
  uint8_t* data = nullptr;
  owner.buffer()->beginWrite(data, 1);
  owner.buffer()->endWrite();
  BufferInput reader(memory.id, size);
  bench::PageBuffer target(size);
  const uint64_t before = testing_support::threadAllocationCount();
  for (auto _ : state) {
    uint8_t* image = nullptr;
    reader.beginRead(image, 1);
    std::memcpy(target.data(), image, size);
    reader.endRead();
    benchmark::ClobberMemory();
  }
  countAllocations(state, before);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * size));
}

// Readers in other processes while the owner writes every cycle.
struct ReaderStats {
  std::atomic<int> ready;
  double minNs;
  double medianNs;
  uint64_t reads;
};
struct Control {
  std::atomic<int> stop;
  ReaderStats readers[8];
};

constexpr size_t kReaderArea = 4096;
std::map<int, std::pair<double, double>> g_readerTimes;  // readers -> (min, median) of the last run

void readerProcess(const std::string& id, Control* control, int index) {
  BufferInput reader(id, kReaderArea);
  bench::PageBuffer target(kReaderArea);
  std::vector<double> samples(200000);
  size_t count = 0;
  control->readers[index].ready = 1;
  while (control->stop.load(std::memory_order_acquire) == 0) {
    const auto start = std::chrono::steady_clock::now();
    uint8_t* image = nullptr;
    if (reader.beginRead(image, 1) == DL_OK) {
      std::memcpy(target.data(), image, kReaderArea);
      reader.endRead();
    }
    const auto end = std::chrono::steady_clock::now();
    samples[count % samples.size()] = std::chrono::duration<double, std::nano>(end - start).count();
    ++count;
  }
  const size_t n = std::min(count, samples.size());
  std::sort(samples.begin(), samples.begin() + static_cast<long>(n));
  control->readers[index].minNs = n > 0 ? samples[0] : 0;
  control->readers[index].medianNs = n > 0 ? samples[n / 2] : 0;
  control->readers[index].reads = count;
}

void BM_WriteWithReaders(benchmark::State& state) {
  const int readers = static_cast<int>(state.range(0));
  MemoryT memory = description(kReaderArea);
  BufferInputTripple owner(memory, nullptr);
  BufferInput& buffer = *owner.buffer();
  uint8_t* data = nullptr;
  buffer.beginWrite(data, 1);
  buffer.endWrite();
  auto* control = static_cast<Control*>(
      ::mmap(nullptr, sizeof(Control), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0));
  new (control) Control{};
  std::vector<pid_t> children;
  for (int r = 0; r < readers; ++r) {
    const pid_t pid = ::fork();
    if (pid == 0) {
      readerProcess(memory.id, control, r);
      ::_exit(0);
    }
    children.push_back(pid);
  }
  for (int r = 0; r < readers; ++r) {
    while (control->readers[r].ready.load() == 0) std::this_thread::yield();
  }
  bench::PageBuffer source(kReaderArea, 0x5A);
  for (auto _ : state) {
    buffer.beginWrite(data, 1);
    std::memcpy(data, source.data(), kReaderArea);
    buffer.endWrite();
    benchmark::ClobberMemory();
  }
  control->stop = 1;
  double minNs = 0;
  double medianNs = 0;
  for (int r = 0; r < readers; ++r) {
    int status = 0;
    ::waitpid(children[r], &status, 0);
    minNs = r == 0 ? control->readers[r].minNs : std::min(minNs, control->readers[r].minNs);
    medianNs = std::max(medianNs, control->readers[r].medianNs);
  }
  if (readers > 0) {
    state.counters["reader_min_ns"] = minNs;
    state.counters["reader_median_ns"] = medianNs;
    g_readerTimes[readers] = {minNs, medianNs};
  }
  ::munmap(control, sizeof(Control));
}

void BM_EmptyLoop(benchmark::State& state) {
  uint8_t area[64] = {};
  uint8_t* data = area;
  for (auto _ : state) {
    benchmark::DoNotOptimize(data);
  }
}

void BM_HandleChannelsNone(benchmark::State& state) {
  RTDebug debug(nullptr, "/nonexistent/tracing_on", "/nonexistent/trace_marker");
  const std::vector<TDebugValue> channels;
  uint8_t area[64] = {};
  uint8_t* data = area;
  const uint64_t before = testing_support::threadAllocationCount();
  for (auto _ : state) {
    debug.handleChannels(data, channels, "OWNER Input");
    benchmark::DoNotOptimize(data);
  }
  countAllocations(state, before);
}

BENCHMARK(BM_MemcpyPageAligned)->Arg(64)->Arg(4096)->Arg(65536)->Arg(2 << 20)->Repetitions(kRepetitions);
BENCHMARK(BM_OwnerWrite)->Arg(64)->Arg(4096)->Arg(65536)->Arg(2 << 20)->Repetitions(kRepetitions);
BENCHMARK(BM_UserRead)->Arg(64)->Arg(4096)->Arg(65536)->Arg(2 << 20)->Repetitions(kRepetitions);
BENCHMARK(BM_WriteWithReaders)->Arg(0)->Arg(1)->Arg(4)->Arg(8)->Repetitions(kRepetitions);
BENCHMARK(BM_EmptyLoop)->Repetitions(kRepetitions);
BENCHMARK(BM_HandleChannelsNone)->Repetitions(kRepetitions);

// Keeps the time per iteration of every repetition and the allocation
// counter, by benchmark and argument.
class Collector : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const auto& run : runs) {
      if (run.run_type != Run::RT_Iteration || run.error_occurred) continue;
      const std::string name = run.run_name.function_name + (run.run_name.args.empty() ? "" : "/" + run.run_name.args);
      times[name].push_back(run.GetAdjustedRealTime());
      const auto allocs = run.counters.find("allocs");
      if (allocs != run.counters.end() && allocs->second.value > 0) allocating.push_back(name);
    }
    ConsoleReporter::ReportRuns(runs);
  }
  std::map<std::string, std::vector<double>> times;
  std::vector<std::string> allocating;
};

double minOf(std::vector<double> v) { return v.empty() ? 0 : *std::min_element(v.begin(), v.end()); }
double medianOf(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

int compare(Collector& c, const std::string& name, const std::string& base, double goal) {
  const auto& t = c.times[name];
  const auto& b = c.times[base];
  if (t.empty() || b.empty()) return 0;
  const double ratioMin = minOf(t) / minOf(b);
  const double ratioMedian = medianOf(t) / medianOf(b);
  std::printf("%-28s min %12.1f ns  median %12.1f ns | %-22s min %12.1f ns  median %12.1f ns | ratio min %.2f median %.2f (goal %.2f)%s\n",
              name.c_str(), minOf(t), medianOf(t), base.c_str(), minOf(b), medianOf(b), ratioMin, ratioMedian,
              goal, ratioMedian > goal ? "  GOAL MISSED" : "");
  return ratioMedian > goal ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  Collector collector;
  benchmark::RunSpecifiedBenchmarks(&collector);
  std::printf("\nSummary (time per iteration, over %d repetitions)\n", kRepetitions);
  int missed = 0;
  for (const char* size : {"64", "4096", "65536", "2097152"}) {
    const std::string memcpyName = std::string("BM_MemcpyPageAligned/") + size;
    missed += compare(collector, std::string("BM_OwnerWrite/") + size, memcpyName, 2.5);
    missed += compare(collector, std::string("BM_UserRead/") + size, memcpyName, 1.5);
  }
  for (const char* readers : {"1", "4", "8"}) {
    missed += compare(collector, std::string("BM_WriteWithReaders/") + readers, "BM_WriteWithReaders/0", 1.2);
    const auto times = g_readerTimes.find(std::atoi(readers));
    if (times != g_readerTimes.end()) {
      std::printf("  %s reader process(es): read of 4 KiB min %.1f ns, median %.1f ns\n", readers,
                  times->second.first, times->second.second);
    }
  }
  missed += compare(collector, "BM_HandleChannelsNone", "BM_EmptyLoop", 1.5);
  for (const auto& name : collector.allocating) {
    std::printf("GOAL MISSED: %s allocates on its measured path\n", name.c_str());
    ++missed;
  }
  std::printf("%d goal(s) missed\n", missed);
  benchmark::Shutdown();
  return 0;
}
