// Costs of the job library on the cycle's path, each next to its baseline
// in the same run: a job-list run against a plain loop over the same
// callables, one execution cycle of the axis interpolation job against the
// interpolator alone (1 and 64 axes), and a data-id query against a load of
// a static. Prints both sides, the ratio and whether the goal was met.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "axis_fixture.h"
#include "motion/core/ipo/ipo_factory.h"
#include "motion/core/ipo/job_obj_ipo_axs.h"
#include "motion/core/job/job_list.h"
#include "testing/alloc_counter.h"

using namespace motion::core;
using Clock = std::chrono::steady_clock;

namespace {

// Measures a cost and its baseline as separate benchmarks, then sets the two side by side once all
// have run. Each benchmark stores its figures in RatioReporter under its registered name, and main
// looks them up by the same strings, so a renamed benchmark or changed Arg loses its ratio line
// without an error. The axis pair goes through timeCycles, which takes its own clock samples and
// counts allocations; the other pairs rely on the library's time per iteration.
volatile int g_sink = 0;

// --- job list against a plain loop ---------------------------------------

std::vector<std::function<job::JobResult()>> twentyJobs() {
  std::vector<std::function<job::JobResult()>> jobs;
  for (int i = 0; i < 20; ++i) {
    jobs.emplace_back([i]() {
      // The volatile read and write keep the compiler from dropping the body, so both sides do the
      // same real work per callable.
      g_sink = g_sink + i;
      return job::JOB_OK;
    });
  }
  return jobs;
}

void BM_JobListRunAllJobs20(benchmark::State& state) {
  job::JobList list;
  auto jobs = twentyJobs();
  for (int i = 0; i < 20; ++i) {
    if (isMotionFailure(list.addJob(jobs[i], "Bench::job()", 61 + i % 8))) {
      state.SkipWithError("a job was not added");
      return;
    }
  }
  // Lives outside the loop so that a bad result from any iteration stays in the OR until the check
  // at the end.
  job::JobResult acc = 0;
  for (auto _ : state) {
    // The reset is timed together with the run, as it is in the axis job's cycle.
    list.resetJobListExecution();
    acc |= list.runAllJobs();
    benchmark::DoNotOptimize(acc);
  }
  if (acc != job::JOB_OK) state.SkipWithError("a run of the list did not run every job");
}
BENCHMARK(BM_JobListRunAllJobs20);

void BM_PlainLoop20(benchmark::State& state) {
  auto jobs = twentyJobs();
  for (auto _ : state) {
    job::JobResult acc = 0;
    for (auto& j : jobs) acc |= j();
    benchmark::DoNotOptimize(acc);
  }
}
BENCHMARK(BM_PlainLoop20);

// --- one execution cycle of the axis interpolation job ---------------------

constexpr cmd::DynamicLimitsT kLimits{1.0, 10.0, 10.0, 100.0, 100.0, 0, 0};
constexpr double kDistance = 1e7;  // never finishes within a run
constexpr double kDt = 0.002;

// One axis with its command and job. The axis is declared before the command because the command's
// initialiser uses it, and the constructor hands out the job's address, so the cases are held by
// unique_ptr and stay in place while the vector grows.
struct AxisCase {
  jobs_test::AxisDouble axis;
  jobs_test::TestCmd cmd{axis};
  ipo::JobObjIpoAxs job;
  bool ok = false;
  AxisCase() {
    cmd.limits.set(kLimits);
    cmd.targetDistance.set(kDistance);
    cmd.axisPosition.set(cmd::CmdAxisPositionT{kDistance});
    // A failed init skips prepare and leaves ok false; the constructor reports nothing else, so
    // the caller has to check ok.
    ok = cmd.init({&job}) == 0 && cmd.prepare() == job::JOB_OK;
  }
};

// Calls step once per iteration between two clock reads, so every sample carries the cost of
// reading the clock. A sample covers the whole step: with 64 axes it is the time of all 64, not of
// one.
template <typename Step>
void timeCycles(benchmark::State& state, Step&& step) {
  std::vector<double> ns;
  // Reserved before the allocation count is taken, and the loop stops recording at capacity, so
  // push_back never reallocates inside the counted span. Cycles beyond that still run and still
  // count for allocations.
  ns.reserve(1 << 20);
  const long before = testing_support::allocationCount();
  for (auto _ : state) {
    const auto t0 = Clock::now();
    step();
    const auto t1 = Clock::now();
    if (ns.size() < ns.capacity()) ns.push_back(std::chrono::duration<double, std::nano>(t1 - t0).count());
  }
  const long allocs = testing_support::allocationCount() - before;
  std::sort(ns.begin(), ns.end());
  state.counters["min_ns"] = ns.empty() ? 0.0 : ns.front();
  // Takes the upper middle for an even count: of 4 sorted samples, index 2, the third smallest.
  state.counters["median_ns"] = ns.empty() ? 0.0 : ns[ns.size() / 2];
  state.counters["max_ns"] = ns.empty() ? 0.0 : ns.back();
  state.counters["allocs_per_cycle"] = static_cast<double>(allocs) / static_cast<double>(state.iterations());
}

void BM_IpoAxsJobCycle(benchmark::State& state) {
  const int axes = static_cast<int>(state.range(0));
  std::vector<std::unique_ptr<AxisCase>> cases;
  for (int i = 0; i < axes; ++i) {
    cases.push_back(std::make_unique<AxisCase>());
    if (!cases.back()->ok) {
      state.SkipWithError("the command was not prepared");
      return;
    }
  }
  // Every cycle of every axis is to answer JOB_OK: the move neither fails nor ends.
  job::JobResult results = job::JOB_OK;
  timeCycles(state, [&] {
    for (auto& c : cases) {
      c->axis.setRemainingCycleTime(kDt);
      c->cmd.execList.resetJobListExecution();
      results |= c->cmd.execList.runAllJobs();
    }
  });
  if (results != job::JOB_OK) state.SkipWithError("a cycle failed or ended");
}
BENCHMARK(BM_IpoAxsJobCycle)->Arg(1)->Arg(64);

// Baseline for the job cycle: the same limits, distance and time step, with the interpolators
// called directly.
void BM_IpoExecuteAlone(benchmark::State& state) {
  const int axes = static_cast<int>(state.range(0));
  std::vector<std::unique_ptr<ipo::IIpo>> ipos;
  std::vector<double> times(axes, 0.0);
  for (int i = 0; i < axes; ++i) {
    // The unique_ptr takes ownership of the raw pointer that getIpo returns.
    ipos.emplace_back(getIpo(ipo::IPO_KIND_VAJ));
    auto& p = *ipos.back();
    p.setCmdMaxVelocity(kLimits.vel);
    p.setActCmdVelocity(kLimits.vel);
    p.setCmdMaxAcceleration(kLimits.acc);
    p.setCmdMaxDeceleration(kLimits.dec);
    p.setCmdMaxJerkAcc(kLimits.jerkAcc);
    p.setCmdMaxJerkDec(kLimits.jerkDec);
    p.setTargetIpoDistance(kDistance);
    p.setEndVelocity(0.0);
    if (isMotionFailure(p.prepare())) {
      state.SkipWithError("prepare failed");
      return;
    }
  }
  double s = 0, v = 0, a = 0, j = 0;
  bool failed = false;
  timeCycles(state, [&] {
    for (int i = 0; i < axes; ++i) {
      // execute is given the accumulated time, not the step, so each axis keeps its own sum:
      // 0.002, 0.004, 0.006 and so on.
      times[i] += kDt;
      failed |= isMotionFailure(ipos[i]->execute(times[i], &s, &v, &a, &j));
      benchmark::DoNotOptimize(s);
    }
  });
  if (failed) state.SkipWithError("an execute failed");
}
BENCHMARK(BM_IpoExecuteAlone)->Arg(1)->Arg(64);

// --- data id ----------------------------------------------------------------

void BM_GetMyID(benchmark::State& state) {
  using Vel = NamedType<double, IpoKinVel___t>;
  benchmark::DoNotOptimize(Vel::getMyID());  // first call outside the timing
  for (auto _ : state) benchmark::DoNotOptimize(Vel::getMyID());
}
BENCHMARK(BM_GetMyID);

// Volatile forces a real load in each iteration; a plain constant could be folded away and leave
// nothing to compare with.
volatile std::uint64_t g_staticId = 0xcfd96b2c3b1f96beULL;
void BM_LoadStatic(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(g_staticId);
}
BENCHMARK(BM_LoadStatic);

// Collects the results to print each pair's ratio against its goal.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs) {
      if (r.error_occurred) continue;  // a void run has no figure
      // The name includes the argument, as in "BM_IpoAxsJobCycle/64". A later run under the same
      // name replaces the earlier figures.
      times[r.benchmark_name()] = r.GetAdjustedRealTime();
      for (const auto& [k, c] : r.counters) counters[r.benchmark_name()][k] = c.value;
    }
    ConsoleReporter::ReportRuns(runs);
  }
  std::map<std::string, double> times;
  std::map<std::string, std::map<std::string, double>> counters;
};

// Compares the named counter, or the library's real time when counter is null. Prints nothing if
// either side has no entry. For example, 150 against 100 gives 1.50, which still meets a goal of
// 1.5.
void printRatio(RatioReporter& rep, const std::string& name, const std::string& base, double goal,
                const char* counter = nullptr) {
  // Checked with count because operator[] would insert an empty entry for a missing name.
  if (rep.times.count(name) == 0 || rep.times.count(base) == 0) return;
  const double a = counter != nullptr ? rep.counters[name][counter] : rep.times[name];
  const double b = counter != nullptr ? rep.counters[base][counter] : rep.times[base];
  const double ratio = b > 0.0 ? a / b : 0.0;
  // The temporary string built for the counter's name lives until the printf call ends, so its
  // c_str stays valid.
  std::printf("%-28s %10.1f ns  vs  %-26s %10.1f ns  ratio %.2f  goal <= %.1f: %s%s%s\n", name.c_str(), a,
              base.c_str(), b, ratio, goal, ratio <= goal ? "met" : "MISSED", counter != nullptr ? "  (" : "",
              counter != nullptr ? (std::string(counter) + ")").c_str() : "");
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  std::printf("\n");
  printRatio(reporter, "BM_JobListRunAllJobs20", "BM_PlainLoop20", 2.0);
  for (const char* axes : {"1", "64"}) {
    const std::string job = std::string("BM_IpoAxsJobCycle/") + axes;
    const std::string alone = std::string("BM_IpoExecuteAlone/") + axes;
    for (const char* c : {"min_ns", "median_ns", "max_ns"}) printRatio(reporter, job, alone, 1.5, c);
    // Without this check the lookup below would create a zero and print it as a met goal for a
    // benchmark that gave no result.
    if (reporter.counters.count(job) == 0) continue;  // filtered out or void
    const double allocs = reporter.counters[job]["allocs_per_cycle"];
    std::printf("%-28s allocations per cycle %.3f: %s\n", job.c_str(), allocs, allocs == 0.0 ? "met" : "MISSED");
  }
  printRatio(reporter, "BM_GetMyID", "BM_LoadStatic", 2.0);
  benchmark::Shutdown();
  return 0;
}
