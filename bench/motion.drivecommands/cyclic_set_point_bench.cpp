// The cyclic set-point's execution step for one axis (read the external
// set-point from the axis data, backward differences, limit check, write
// the interpolated values to the axis data) next to the bare differences
// and limit check on the same values in a plain loop. Goal: within 3x, no
// allocation while set-points are accepted.

#include <benchmark/benchmark.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <new>
#include <string>

#include "jobs/axs/cyclic_set_point_step.h"
#include "motion/core/data/axs_data.h"
#include "motion/core/math/math_basic.h"

namespace {
std::atomic<long> g_allocations{0};
}

void* operator new(std::size_t n) {
  g_allocations.fetch_add(1, std::memory_order_relaxed);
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

using namespace motion::drivecmd::job::axs;
constexpr double DT = 0.001;
const SetPointLimits LIM{1.0, 1.0, 100.0, 100.0};
std::map<std::string, double> g_ns;
long g_stepAllocs = 0;
bool g_stepAccepted = false;  // every set-point of the last run within the limits

double setPoint(int k) { return 0.001 * std::sin(20.0 * k * DT); }

void BM_CyclicSetPointStep(benchmark::State& state) {
  std::atomic<motion::core::ErrLevel> level{motion::core::ErrLevel::UNDEFINED};
  motion::core::data::AxsData data(level);
  Trajectory t;
  int k = 0;
  const long before = g_allocations.load();
  g_stepAccepted = false;
  long refused = 0;
  for (auto _ : state) {
    data.setExternalSetPoint(setPoint(++k));  // the client's write
    const double sp = data.getExternalSetPoint();
    Trajectory n = t;
    motion::core::Position::calcVelAccJrk(sp, n, false, 0.0, DT);
    refused += !withinLimits(n, LIM);
    t = n;
    // As the job writes them.
    data.setIpoPos(sp);
    data.setIpoVel(n.vel);
    data.setIpoAcc(n.acc);
    data.setIpoJrk(n.jrk);
  }
  g_stepAllocs = g_allocations.load() - before;
  benchmark::DoNotOptimize(data.getIpoPos());
  g_stepAccepted = refused == 0;
  if (refused != 0) state.SkipWithError("refused");
}

void BM_PlainDifferencesAndCheck(benchmark::State& state) {
  double pos = 0.0, vel = 0.0, acc = 0.0, jrk = 0.0;
  int k = 0;
  long refused = 0;
  for (auto _ : state) {
    const double sp = setPoint(++k);
    const double v = (sp - pos) / DT;
    const double a = (v - vel) / DT;
    jrk = (a - acc) / DT;
    refused += v > LIM.velPos + 1e-6 || v < -(LIM.velNeg + 1e-6) || a > LIM.acc + 1e-6 || a < -(LIM.dec + 1e-6);
    pos = sp;
    vel = v;
    acc = a;
    benchmark::DoNotOptimize(pos);
    benchmark::DoNotOptimize(jrk);
  }
  if (refused != 0) state.SkipWithError("refused");
}

class Collect : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs) {
      if (r.error_occurred) continue;
      g_ns[r.benchmark_name().find("Plain") != std::string::npos ? "plain" : "step"] = r.GetAdjustedCPUTime();
    }
    ConsoleReporter::ReportRuns(runs);
  }
};

}  // namespace

BENCHMARK(BM_CyclicSetPointStep);
BENCHMARK(BM_PlainDifferencesAndCheck);

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  Collect reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  if (g_ns["step"] <= 0.0 || g_ns["plain"] <= 0.0) {
    std::printf("cyclic set-point step: not measured (goal <= 3.00)\n");
  } else {
    const double ratio = g_ns["step"] / g_ns["plain"];
    std::printf("cyclic set-point step: %.1f ns, plain differences and check: %.1f ns, ratio %.2f (goal <= 3.00)%s\n",
                g_ns["step"], g_ns["plain"], ratio, ratio > 3.0 ? " GOAL MISSED" : "");
  }
  if (!g_stepAccepted) {
    std::printf("allocations while set-points were accepted: not measured (goal 0)\n");
  } else {
    std::printf("allocations while set-points were accepted: %ld (goal 0)%s\n", g_stepAllocs,
                g_stepAllocs != 0 ? " GOAL MISSED" : "");
  }
  benchmark::Shutdown();
  return 0;
}
