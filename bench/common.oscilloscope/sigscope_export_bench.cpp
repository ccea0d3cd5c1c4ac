// The InfluxDB export's body: 8 channels of 5,000 samples built as line
// protocol, next to the same lines formatted with snprintf into one
// preallocated buffer. Prints both, the ratio, the goal, and how often the
// body allocated while it was built.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "export/influxdb.h"
#include "testing/alloc_counter.h"

namespace {

using Clock = std::chrono::steady_clock;
// Builds one export body of 8 * 5000 = 40,000 lines in two ways and compares their time and
// length. Data supplies fixed sources and values; buildBody() and baseline() walk them in the same
// order, channel by channel, and return the number of characters written. summary() compares these
// lengths first, then takes medians from sampleUs and counts the allocations of one more body.
constexpr size_t kChannels = 8;
constexpr size_t kSamples = 5000;
// In the units that unixNanos() converts from, not yet Unix nanoseconds; samples follow 10000
// units apart.
constexpr uint64_t kStart = 133485408000000000ULL;
const std::string kInstance = "scope1";

struct Data {
  std::vector<std::string> sources;
  // One flat array, channel after channel: sample 10 of channel index 2 is at 2 * 5000 + 10 =
  // 10010.
  std::vector<double> values;
  Data() {
    for (size_t c = 0; c < kChannels; ++c)
      sources.push_back("motion/axs/Axis_" + std::to_string(c + 1) + "/state/values/actual/pos");
    // Repeats every 977 entries and runs from -200.0 to 976 * 0.731 - 200 = 513.456, so signs and
    // digit counts vary.
    for (size_t i = 0; i < kChannels * kSamples; ++i) values.push_back(static_cast<double>(i % 977) * 0.731 - 200.0);
  }
};

size_t buildBody(const Data& d) {
  // A new builder for each call, so every timed body pays for its own storage.
  influxdb_cpp::builder b;
  b.reserve(kChannels * kSamples, kInstance.size() + 64);
  for (size_t c = 0; c < kChannels; ++c)
    for (size_t i = 0; i < kSamples; ++i) b.line(kInstance, d.sources[c], d.values[c * kSamples + i], kStart + i * 10000);
  return b.text().size();
}

size_t baseline(const Data& d, std::vector<char>& buffer) {
  size_t at = 0;
  for (size_t c = 0; c < kChannels; ++c)
    for (size_t i = 0; i < kSamples; ++i) {
      const int64_t ns = influxdb_cpp::builder::unixNanos(kStart + i * 10000);
      // The returned length leaves out the closing null, so the next line overwrites it. The
      // buffer must hold the whole body, because a truncated snprintf still returns the full
      // length and would push at too far; callers give 128 bytes a line.
      at += static_cast<size_t>(std::snprintf(buffer.data() + at, buffer.size() - at, "\n%s %s=%.5f %" PRId64,
                                              kInstance.c_str(), d.sources[c].c_str(), d.values[c * kSamples + i], ns));
    }
  return at;
}

template <typename F>
std::pair<double, double> sampleUs(F work, int samples) {
  std::vector<double> us;
  for (int s = 0; s < samples; ++s) {
    const auto start = Clock::now();
    // One body per sample is long enough to time alone, so there is no inner batch.
    work();
    us.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
  }
  std::sort(us.begin(), us.end());
  return {us.front(), us[us.size() / 2]};
}

void BM_ExportBody8x5000(benchmark::State& state) {
  Data d;
  for (auto _ : state) benchmark::DoNotOptimize(buildBody(d));
}
BENCHMARK(BM_ExportBody8x5000)->Unit(benchmark::kMicrosecond);

void BM_ExportBodySnprintfBaseline(benchmark::State& state) {
  Data d;
  // Allocated once outside the loop, so the baseline's time is formatting only.
  std::vector<char> buffer(kChannels * kSamples * 128);
  for (auto _ : state) benchmark::DoNotOptimize(baseline(d, buffer));
}
BENCHMARK(BM_ExportBodySnprintfBaseline)->Unit(benchmark::kMicrosecond);

void summary() {
  Data d;
  std::vector<char> buffer(kChannels * kSamples * 128);
  // Bodies of different lengths are no like-for-like baseline: no verdict met.
  const bool same = buildBody(d) == baseline(d, buffer);
  if (!same) std::printf("body and baseline differ in length\n");
  const auto body = sampleUs([&] { benchmark::DoNotOptimize(buildBody(d)); }, 30);
  const auto base = sampleUs([&] { benchmark::DoNotOptimize(baseline(d, buffer)); }, 30);
  const double ratio = body.second / base.second;
  std::printf("body     min %.0f us  median %.0f us\n", body.first, body.second);
  std::printf("snprintf min %.0f us  median %.0f us\n", base.first, base.second);
  std::printf("ratio    min %.2f  median %.2f  (goal <= 2.00: %s)\n", body.first / base.first, ratio,
              !same ? "MISSED, not the same lines" : ratio <= 2.0 ? "met" : "MISSED");
  const uint64_t before = testing_support::allocationCount();
  benchmark::DoNotOptimize(buildBody(d));
  const uint64_t allocations = testing_support::allocationCount() - before;
  // The reserved body, and the escaped names kept for the next line.
  std::printf("allocations while building one body: %llu (goal <= %zu, one body growth: %s)\n",
              static_cast<unsigned long long>(allocations), 2 + 2 * kChannels,
              allocations <= 2 + 2 * kChannels ? "met" : "MISSED");
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  summary();
  return 0;
}
