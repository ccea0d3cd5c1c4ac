// One control-measured probe evaluation as the probe command runs it in
// the cycle (ring insertion, the drive's values read through a profile
// table, the binary search over 128 samples and the interpolation, the
// window tracking) next to a plain loop doing the same search and
// interpolation on an array. Goal: within 2x, no allocation per cycle.

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <new>
#include <string>

#include "cmd_impl/axs/probe_eval.h"
#include "comm/axisprofile/axisprofile_c.h"

namespace {
// Relaxed order is enough, as only the number matters and no other data is published through it.
std::atomic<long> g_allocations{0};
}  // namespace

// Replaces the global operator for the whole program, the benchmark library included, so only the
// difference between two readings says anything about a stretch of code.
void* operator new(std::size_t n) {
  g_allocations.fetch_add(1, std::memory_order_relaxed);
  // malloc(0) may return null, which would look like a failure, so an empty request asks for one
  // byte.
  if (void* p = std::malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}
// The replacement pair: malloc above, free here.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
#pragma GCC diagnostic pop

namespace {

using namespace motion::drivecmd;

std::map<std::string, double> g_ns;
std::map<std::string, double> g_worst;
std::map<std::string, long> g_allocs;

comm::axisprofile::ProbeActualValues g_values{};
// Stands for the drive: copies out what the benchmark last put in g_values and ignores handle and
// index. The caller counts a result other than 0 as a failed read.
comm::axisprofile::AxisProfileResultC actualValues(void*, int32_t, comm::axisprofile::ProbeActualValues* v) {
  *v = g_values;
  return 0;
}
comm::axisprofile::IAxisProfileProbeC g_table{};

constexpr double DT = 0.001;

// The command's expectation window as the tracking reads it.
struct Window {
  bool enable;
  double start;
  double end;
};

void BM_ProbeEvaluationCycle(benchmark::State& state) {
  g_table.getProbeActualValuesRT = actualValues;
  SignalBuf<double> buf(128, 1000.0, 0.0);
  double now = 1000.0;
  // Fills the buffer before timing with a ramp of 100 per second, one sample per DT, so that the
  // first measured cycle already searches 128 samples.
  for (int i = 0; i < 128; ++i) {
    now += DT;
    buf.add(now, 100.0 * (now - 1000.0));
  }
  EdgeData edge;
  const Window window{true, -1e9, 1e9};
  const ModuloInfo mod{};
  double worst = 0.0;
  std::uint16_t count = 0;
  // Read after the buffer is built and filled, so that set-up allocations stay out of the count.
  const long before = g_allocations.load();
  int k = 0;
  long failed = 0;  // reads refused, edges not found in the buffer
  for (auto _ : state) {
    // The clock is read within the measured loop, here and in the plain loop alike, so both means
    // carry that cost.
    const auto t0 = std::chrono::steady_clock::now();
    now += DT;
    buf.add(now, 100.0 * (now - 1000.0));
    g_values.positiveLatchCount = ++count;
    // The edge lies 12.3 to 111.3 ms back, inside the 127 ms the buffer spans. The odd 0.3 ms puts
    // it between two samples, so interpolation is needed, and k varies the depth of the search.
    g_values.positiveEdgeValue = (now - 0.0123 - DT * (k++ % 100)) - 1000.0;
    comm::axisprofile::ProbeActualValues v{};
    failed += g_table.getProbeActualValuesRT(g_table.handle, 0, &v) != 0;
    // The drive's value is relative to 1000.0; adding it back gives the time base of the buffer.
    TimeStampData stamp{1000.0 + v.positiveEdgeValue, 0.0};
    const probe_math::FineValueResult r = probe_math::fineValueAt(
        buf, stamp, [&](const TimeStampData& s0, const TimeStampData& s1, TimeStampData& out) {
          probe_math::lerpAt(s0, s1, out, mod);
        });
    failed += r != probe_math::FineValueResult::OK;
    bool marker = false;
    probe_math::trackWindow(stamp, window, edge, true, marker);
    benchmark::DoNotOptimize(stamp.value);
    const double ns = std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - t0).count();
    if (ns > worst) worst = ns;
  }
  g_allocs["evaluation"] = g_allocations.load() - before;
  g_worst["evaluation"] = worst;
  // Collect passes over a run with an error, so main() then prints "not measured".
  if (failed != 0) state.SkipWithError("an edge was not evaluated");
}

void BM_PlainSearchAndInterpolation(benchmark::State& state) {
  double times[128], values[128];
  double now = 1000.0;
  int head = 0;
  for (int i = 0; i < 128; ++i) {
    now += DT;
    times[i] = now;
    values[i] = 100.0 * (now - 1000.0);
    head = i;
  }
  double worst = 0.0;
  int k = 0;
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    now += DT;
    // Steps onto the oldest sample and overwrites it; after 127 comes 0.
    head = (head + 1) % 128;
    times[head] = now;
    values[head] = 100.0 * (now - 1000.0);
    const double t = now - 0.0123 - DT * (k++ % 100);
    // Newest at head, oldest at head + 1: search by age.
    int low = 0, high = 127;
    // Keeps the sample of age high before t and that of age low not before it. For an edge 12.3 ms
    // old, mid runs 63, 31, 15, 7, 11, 13, 12 and ends with low 12, high 13.
    while (high - low > 1) {
      const int mid = (low + high) / 2;
      // Adding 128 keeps the index from going negative: head 5 and mid 63 give 70.
      if (times[(head + 128 - mid) % 128] < t) {
        high = mid;
      } else {
        low = mid;
      }
    }
    // a is the older neighbour, b the next newer one. With ages 13 and 12 ms and the edge at 12.3,
    // the value lies 0.7 of the way from a to b.
    const int a = (head + 128 - high) % 128, b = (head + 128 - high + 1) % 128;
    const double value = values[a] + (t - times[a]) / (times[b] - times[a]) * (values[b] - values[a]);
    benchmark::DoNotOptimize(value);
    const double ns = std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - t0).count();
    if (ns > worst) worst = ns;
  }
  g_worst["plain"] = worst;
}

class Collect : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs) {
      if (r.error_occurred) continue;
      const std::string name = r.benchmark_name();
      // Every name without "Plain" counts as the evaluation, so a further benchmark here would
      // overwrite that figure. The time is in nanoseconds because neither benchmark sets another
      // unit.
      g_ns[name.find("Plain") != std::string::npos ? "plain" : "evaluation"] = r.GetAdjustedCPUTime();
    }
    ConsoleReporter::ReportRuns(runs);
  }
};

}  // namespace

BENCHMARK(BM_ProbeEvaluationCycle);
BENCHMARK(BM_PlainSearchAndInterpolation);

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  Collect reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  if (g_ns["evaluation"] <= 0.0 || g_ns["plain"] <= 0.0) {
    std::printf("probe evaluation cycle: not measured (goal <= 2.00, no allocation)\n");
  } else {
    // Compares mean CPU times; exactly 2.00 still meets the goal. A miss shows only in the text,
    // as the exit code stays 0.
    const double ratio = g_ns["evaluation"] / g_ns["plain"];
    std::printf("probe evaluation cycle: %.1f ns, plain search and interpolation: %.1f ns, ratio %.2f "
                "(goal <= 2.00)%s\n",
                g_ns["evaluation"], g_ns["plain"], ratio, ratio > 2.0 ? " GOAL MISSED" : "");
    // These are wall-clock times of single passes, so an interruption by the system counts in
    // them; they have no goal.
    std::printf("worst single call: evaluation %.0f ns, plain %.0f ns\n", g_worst["evaluation"], g_worst["plain"]);
    std::printf("allocations during the evaluation cycles: %ld (goal 0)%s\n", g_allocs["evaluation"],
                g_allocs["evaluation"] != 0 ? " GOAL MISSED" : "");
  }
  benchmark::Shutdown();
  return 0;
}
