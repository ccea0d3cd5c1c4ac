// The kinematic path-dynamics job: one execution cycle for a group of 3
// and 6 axes on a multi-zone path next to the zone interpolator's
// executeIncr alone over the same zones; and the preparation of a
// command's zones (constraints, refinement, clustering, phase-end
// conditions) for a SCARA circle of about 10 and 60 zones next to the
// interpolator's own preparation of the same zone list. Prints min,
// median, the slowest cycle, the ratios against their goals, the time per
// zone and the allocations per cycle.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "path_dyn_fixture.h"
#include "testing/alloc_counter.h"

using namespace motion::core;
using job::SectionNameList;
using Clock = std::chrono::steady_clock;

namespace {

constexpr double kDt = 0.002;

// Axes on waves of different lengths over a long path: limits vary along it.
jobs_test::AxisPath wavePath(std::size_t axes, double length) {
  jobs_test::AxisPath p;
  p.length = length;
  p.axes = axes;
  p.joints = [axes](double s, double* q) {
    for (std::size_t i = 0; i < axes; ++i) {
      const double w = 0.7 + 0.3 * static_cast<double>(i);
      q[i] = 0.2 * s + 0.15 * std::sin(w * s) / w;
    }
  };
  return p;
}

struct BenchCmd {
  BenchCmd(jobs_test::AxisPath path, std::size_t axes)
      : cmd(std::move(path)),
        cfgs(std::vector<jobs_test::AxisLimits>(axes, jobs_test::AxisLimits{1.0, 5.0, 5.0, 50.0, 50.0})) {
    cmdPtr.set(&cmd);
    objPtr.set(&kin);
    kinData.set(&kin.data);
    cfg.set(cfgs.record);
    dyn.getRef() = cmd::DynamicLimitsT{2.0, 10.0, 10.0, 200.0, 200.0};
    job::IJobDataHandler& h = cmd.handler;
    publishJobData(h, SectionNameList::g_cmdData, "b", cmd.geoPtr);
    publishJobData(h, SectionNameList::g_cmdData, "b", cmdPtr);
    publishJobData(h, SectionNameList::g_cmdData, "b", dyn);
    publishJobData(h, SectionNameList::g_cmdData, "b", sls);
    publishJobData(h, SectionNameList::g_objData, "b", objPtr);
    publishJobData(h, SectionNameList::g_objData, "b", kinData);
    publishJobData(h, SectionNameList::g_initPrep, "b", cfg);
    publishJobData(h, SectionNameList::g_geometryPathACS, "b", cmd.kinPos);
    job.registerOutputs(&h);
    job.registerInputs(&h);
  }
  bool prepare() {
    return job.rawIpoJob() == 0u && job.ivajPrepareJob() == 0u && job.ivajPhaseEndCondJob() == 0u;
  }
  jobs_test::PathCmd cmd;
  jobs_test::KinDouble kin;
  jobs_test::AxisCfgs cfgs;
  job::DynamicLimitsJD dyn;
  job::VelDriveSLSKinJD sls{1e9};
  NamedType<cmd::ICmd*, ICmdPtr___t> cmdPtr{nullptr};
  NamedType<IObj*, IObjPtr___t> objPtr{nullptr};
  NamedType<data::IKinData*, ObjKinData___t> kinData{nullptr};
  job::KinAxsCfgJD cfg;
  ipo::JobObjKinIVAJ job;
};

struct Samples {
  std::vector<double> ns;
  long allocs = 0;
  long cycles = 0;
  void report(benchmark::State& state) {
    std::sort(ns.begin(), ns.end());
    state.counters["min_ns"] = ns.empty() ? 0.0 : ns.front();
    state.counters["median_ns"] = ns.empty() ? 0.0 : ns[ns.size() / 2];
    state.counters["max_ns"] = ns.empty() ? 0.0 : ns.back();
    state.counters["allocs_per_cycle"] = cycles > 0 ? static_cast<double>(allocs) / static_cast<double>(cycles) : 0.0;
  }
};

// Cycles of a command; a finished command is prepared again outside the
// measurement. step(c) runs one cycle and answers true when it finished.
template <typename Step>
void runCycles(benchmark::State& state, std::size_t axes, Step&& step) {
  auto c = std::make_unique<BenchCmd>(wavePath(axes, 40.0), axes);
  if (!c->prepare()) {
    state.SkipWithError("preparation failed");
    return;
  }
  Samples s;
  s.ns.reserve(1 << 20);
  for (auto _ : state) {
    c->kin.remaining = kDt;
    const long a0 = testing_support::allocationCount();
    const auto t0 = Clock::now();
    const bool finished = step(*c);
    const auto t1 = Clock::now();
    s.allocs += testing_support::allocationCount() - a0;
    ++s.cycles;
    if (s.ns.size() < s.ns.capacity()) s.ns.push_back(std::chrono::duration<double, std::nano>(t1 - t0).count());
    if (finished) {
      state.PauseTiming();
      c = std::make_unique<BenchCmd>(wavePath(axes, 40.0), axes);
      c->prepare();
      state.ResumeTiming();
    }
  }
  state.counters["zones"] = static_cast<double>(c->job.zoneManager().size());
  s.report(state);
}

void BM_KinIVAJCycle(benchmark::State& state) {
  runCycles(state, static_cast<std::size_t>(state.range(0)), [](BenchCmd& c) {
    const job::JobResult r = c.job.ivajExecutionJob();
    benchmark::DoNotOptimize(r);
    return r != job::JOB_OK;
  });
}
BENCHMARK(BM_KinIVAJCycle)->Arg(3)->Arg(6);

void BM_IVAJExecuteIncr(benchmark::State& state) {
  double way = 0.0, vel = 0.0, acc = 0.0, jrk = 0.0;
  bool started = false;
  runCycles(state, static_cast<std::size_t>(state.range(0)), [&](BenchCmd& c) {
    ipo::IIpoIVAJ* z = c.job.ipo()->toIVAJ();
    if (!started || way == 0.0) {
      z->setStartData(0.0, 0.0, 0.0);
      way = vel = acc = jrk = 0.0;
      started = true;
    }
    double dt = kDt;
    const MotionResult r = z->executeIncr(dt, way, vel, acc, jrk, ipo::DONT_BRAKE);
    benchmark::DoNotOptimize(r);
    const bool done = r != ipo::IVAJ_OK;
    if (done) way = 0.0;
    return done;
  });
}
BENCHMARK(BM_IVAJExecuteIncr)->Arg(3)->Arg(6);

// Preparation of a SCARA circle's zones; turn chosen for about 10 and 60 zones.
jobs_test::AxisPath circle(double turn) { return jobs_test::scaraCircle(0.3, 0.25, {0.32, 0.02}, 0.08, 0.3, turn); }

void BM_ZonePreparation(benchmark::State& state) {
  const double turn = static_cast<double>(state.range(0)) / 100.0;
  double zones = 0.0;
  std::vector<double> ns;
  for (auto _ : state) {
    state.PauseTiming();
    BenchCmd c(circle(turn), 2);
    state.ResumeTiming();
    const auto t0 = Clock::now();
    benchmark::DoNotOptimize(c.prepare());
    ns.push_back(std::chrono::duration<double, std::nano>(Clock::now() - t0).count());
    zones = static_cast<double>(c.job.zoneManager().size());
  }
  std::sort(ns.begin(), ns.end());
  state.counters["median_ns"] = ns.empty() ? 0.0 : ns[ns.size() / 2];
  state.counters["zones"] = zones;
}

void BM_IpoZonePreparation(benchmark::State& state) {
  const double turn = static_cast<double>(state.range(0)) / 100.0;
  double zones = 0.0;
  std::vector<double> ns;
  for (auto _ : state) {
    state.PauseTiming();
    BenchCmd c(circle(turn), 2);
    c.job.rawIpoJob();
    state.ResumeTiming();
    const auto t0 = Clock::now();
    benchmark::DoNotOptimize(c.job.ivajPrepareJob());
    benchmark::DoNotOptimize(c.job.ivajPhaseEndCondJob());
    ns.push_back(std::chrono::duration<double, std::nano>(Clock::now() - t0).count());
    zones = static_cast<double>(c.job.zoneManager().size());
  }
  std::sort(ns.begin(), ns.end());
  state.counters["median_ns"] = ns.empty() ? 0.0 : ns[ns.size() / 2];
  state.counters["zones"] = zones;
}

BENCHMARK(BM_ZonePreparation)->Arg(80)->Arg(480)->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IpoZonePreparation)->Arg(80)->Arg(480)->Iterations(5)->Unit(benchmark::kMillisecond);

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs) {
      for (const auto& [k, c] : r.counters) counters[r.benchmark_name()][k] = c.value;
    }
    ConsoleReporter::ReportRuns(runs);
  }
  std::map<std::string, std::map<std::string, double>> counters;
};

void printCycle(RatioReporter& rep, const std::string& name, const std::string& base, double goal) {
  for (const char* c : {"min_ns", "median_ns"}) {
    const double a = rep.counters[name][c];
    const double b = rep.counters[base][c];
    const double ratio = b > 0.0 ? a / b : 0.0;
    std::printf("%-22s %8.1f ns  vs  %-22s %8.1f ns  ratio %6.2f  goal <= %.1f: %s  (%s)\n", name.c_str(), a,
                base.c_str(), b, ratio, goal, ratio <= goal ? "met" : "MISSED", c);
  }
  std::printf("%-22s slowest cycle %.1f ns (alone: %.1f ns), %.0f zones\n", name.c_str(), rep.counters[name]["max_ns"],
              rep.counters[base]["max_ns"], rep.counters[name]["zones"]);
  const double allocs = rep.counters[name]["allocs_per_cycle"];
  std::printf("%-22s allocations per cycle %.3f: %s\n", name.c_str(), allocs, allocs == 0.0 ? "met" : "MISSED");
}

void printPrep(RatioReporter& rep, const std::string& name, const std::string& base) {
  const double a = rep.counters[name]["median_ns"];
  const double b = rep.counters[base]["median_ns"];
  const double zones = rep.counters[name]["zones"];
  std::printf("%-26s %10.3f ms  vs  interpolator alone %10.3f ms  ratio %5.2f  %.0f zones, %.3f ms per zone\n",
              name.c_str(), a / 1e6, b / 1e6, b > 0.0 ? a / b : 0.0, zones, zones > 0 ? a / 1e6 / zones : 0.0);
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  std::printf("\n");
  printCycle(reporter, "BM_KinIVAJCycle/3", "BM_IVAJExecuteIncr/3", 1.5);
  printCycle(reporter, "BM_KinIVAJCycle/6", "BM_IVAJExecuteIncr/6", 1.5);
  printPrep(reporter, "BM_ZonePreparation/80/iterations:5", "BM_IpoZonePreparation/80/iterations:5");
  printPrep(reporter, "BM_ZonePreparation/480/iterations:5", "BM_IpoZonePreparation/480/iterations:5");
  benchmark::Shutdown();
  return 0;
}
