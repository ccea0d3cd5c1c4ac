// The kinematic path-dynamics job: one execution cycle for a group of 3
// and 6 axes on a multi-zone path next to the zone interpolator's
// executeIncr alone over the same zones; and the preparation of a
// command's zones (constraints, refinement, clustering, phase-end
// conditions) for a SCARA circle of about 10 and 60 zones next to the
// interpolator's own preparation of the same zone list. The cycles of both
// sides are timed in batches of 32 in turn (a clock read costs 20 to 30 ns,
// as much as a tenth of a cycle), on two commands prepared alike, and the
// run first checks that both sides go the same way bit for bit. Prints
// min, median, the slowest batch and the slowest single cycle, the ratios
// against their goals, the time per zone and the allocations per cycle.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "batch_stats.h"
#include "motion/core/ipo/ipo_factory.h"
#include "path_dyn_fixture.h"
#include "test_access.h"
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
  bool failed = false;  // a cycle of the job failed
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

// The zone interpolator of a prepared command driven directly, as the job
// drives it: the same start data, the remaining cycle time, no brake request.
// A failed step ends the command too, and is kept apart.
struct DirectIpo {
  explicit DirectIpo(BenchCmd& c) : z(job::TestAccess::ipo(c.job)->toIVAJ()) {}
  // One cycle; true when the command ended.
  bool step() {
    if (first) {
      z->setStartData(0.0, 0.0, 0.0);
      first = false;
    }
    double dt = kDt;
    const MotionResult r = z->executeIncr(dt, way, vel, acc, jrk, ipo::DONT_BRAKE);
    failed |= isMotionFailure(r);
    return r != ipo::IVAJ_OK;
  }
  ipo::IIpoIVAJ* z;
  bool first = true;
  bool failed = false;
  double way = 0.0, vel = 0.0, acc = 0.0, jrk = 0.0;
};

// One cycle of the job; true when the command ended (or failed).
bool jobStep(BenchCmd& c) {
  c.kin.remaining = kDt;
  const job::JobResult r = c.job.ivajExecutionJob();
  c.failed |= isMotionFailure(r);
  return r != job::JOB_OK;
}

// Two commands of the same path prepared alike: the job runs one, the
// interpolator of the other is driven directly. Both are made again (outside
// every measurement) once the command has ended.
struct Pair {
  explicit Pair(std::size_t n) : axes(n) { make(); }
  bool make() {
    job = std::make_unique<BenchCmd>(wavePath(axes, 40.0), axes);
    base = std::make_unique<BenchCmd>(wavePath(axes, 40.0), axes);
    ok = job->prepare() && base->prepare();
    direct = std::make_unique<DirectIpo>(*base);
    return ok;
  }
  // A cycle of either side failed since the commands were made.
  bool failed() const { return job->failed || direct->failed; }
  std::size_t axes;
  bool ok = false;
  std::unique_ptr<BenchCmd> job;
  std::unique_ptr<BenchCmd> base;
  std::unique_ptr<DirectIpo> direct;
};

// Whether the job and the directly driven interpolator run the same zones
// the same way: every cycle's way, velocity, acceleration and jerk equal bit
// for bit, ending in the same cycle.
bool sameTrajectory(std::size_t axes, long* cycles) {
  Pair p(axes);
  *cycles = 0;
  if (!p.ok) return false;
  for (long i = 0; i < 1000000; ++i) {
    const bool a = jobStep(*p.job);
    const bool b = p.direct->step();
    ++*cycles;
    const ipo::JobObjKinIVAJ& j = p.job->job;
    const DirectIpo& d = *p.direct;
    if (a != b) return false;
    const double mine[4] = {job::TestAccess::getInterpolatedLength(j), job::TestAccess::getIpoKinVel(j), job::TestAccess::getIpoKinAcc(j),
                            job::TestAccess::getIpoKinJrk(j)};
    const double theirs[4] = {d.way, d.vel, d.acc, d.jrk};
    if (std::memcmp(mine, theirs, sizeof mine) != 0) return false;
    if (a) return !p.failed() && job::TestAccess::size(job::TestAccess::zoneManager(p.job->job)) ==
                                 job::TestAccess::size(job::TestAccess::zoneManager(p.base->job));
  }
  return false;
}

// Both sides in turn in batches of cycles: the clock reads (20 to 30 ns)
// weigh on neither side, and a change of the machine's load reaches both.
// A batch in which the command ends is dropped (its last cycle is short).
void BM_PairedKinIVAJVsExecuteIncr(benchmark::State& state) {
  constexpr int kBatch = 32;
  const std::size_t axes = static_cast<std::size_t>(state.range(0));
  Pair p(axes);
  if (!p.make()) {
    state.SkipWithError("preparation failed");
    return;
  }
  std::vector<double> a;
  std::vector<double> b;
  a.reserve(1 << 18);
  b.reserve(1 << 18);
  long allocs = 0;
  long cycles = 0;
  for (auto _ : state) {
    bool endA = false;
    bool endB = false;
    const long before = testing_support::allocationCount();
    const auto t0 = Clock::now();
    for (int i = 0; i < kBatch && !endA; ++i) endA = jobStep(*p.job);
    const auto t1 = Clock::now();
    allocs += testing_support::allocationCount() - before;
    for (int i = 0; i < kBatch && !endB; ++i) endB = p.direct->step();
    const auto t2 = Clock::now();
    cycles += kBatch;
    if (p.failed()) {
      state.SkipWithError("a cycle failed");
      break;
    }
    if (endA || endB) {
      state.PauseTiming();
      const bool made = p.make();
      state.ResumeTiming();
      if (!made) {
        state.SkipWithError("preparation failed");
        break;
      }
    } else if (a.size() < a.capacity()) {
      a.push_back(std::chrono::duration<double, std::nano>(t1 - t0).count() / kBatch);
      b.push_back(std::chrono::duration<double, std::nano>(t2 - t1).count() / kBatch);
    }
  }
  if (a.empty() && !state.error_occurred()) state.SkipWithError("no whole batch measured");
  bench_jobs::setSampleCounters(state, a, "", "max_batch_ns");
  bench_jobs::setSampleCounters(state, b, "base_", "max_batch_ns");
  state.counters["allocs_per_cycle"] = cycles > 0 ? static_cast<double>(allocs) / static_cast<double>(cycles) : 0.0;
  state.counters["zones"] = static_cast<double>(job::TestAccess::size(job::TestAccess::zoneManager(p.job->job)));
}
BENCHMARK(BM_PairedKinIVAJVsExecuteIncr)->Arg(3)->Arg(6);

// The slowest single cycle of each side: every cycle timed alone (so each
// sample carries the clock reads), over whole commands.
void BM_SingleCycles(benchmark::State& state) {
  const std::size_t axes = static_cast<std::size_t>(state.range(0));
  Pair p(axes);
  if (!p.ok) {
    state.SkipWithError("preparation failed");
    return;
  }
  Samples job;
  Samples base;
  job.ns.reserve(1 << 19);
  base.ns.reserve(1 << 19);
  for (auto _ : state) {
    const long a0 = testing_support::allocationCount();
    const auto t0 = Clock::now();
    const bool endA = jobStep(*p.job);
    const auto t1 = Clock::now();
    job.allocs += testing_support::allocationCount() - a0;
    const bool endB = p.direct->step();
    const auto t2 = Clock::now();
    ++job.cycles;
    if (job.ns.size() < job.ns.capacity()) {
      job.ns.push_back(std::chrono::duration<double, std::nano>(t1 - t0).count());
      base.ns.push_back(std::chrono::duration<double, std::nano>(t2 - t1).count());
    }
    if (p.failed()) {
      state.SkipWithError("a cycle failed");
      break;
    }
    if (endA || endB) {
      state.PauseTiming();
      const bool made = p.make();
      state.ResumeTiming();
      if (!made) {
        state.SkipWithError("preparation failed");
        break;
      }
    }
  }
  job.report(state);
  std::sort(base.ns.begin(), base.ns.end());
  state.counters["base_max_ns"] = base.ns.empty() ? 0.0 : base.ns.back();
  state.counters["base_median_ns"] = base.ns.empty() ? 0.0 : base.ns[base.ns.size() / 2];
}
BENCHMARK(BM_SingleCycles)->Arg(3)->Arg(6);

// Preparation of a SCARA circle's zones; turn chosen for about 10 and 60 zones.
jobs_test::AxisPath circle(double turn) { return jobs_test::scaraCircle(0.3, 0.25, {0.32, 0.02}, 0.08, 0.3, turn); }

// The interpolator's own preparation over a command's zone list, as the job
// sets it up: prepare, then the phase-end conditions. Answers the time of
// the two calls, negative when one failed.
double ipoPreparation(BenchCmd& c) {
  std::unique_ptr<ipo::IIpo> ipo(getIpo(ipo::IPO_KIND_IVAJ));
  if (ipo == nullptr) return -1.0;
  const cmd::DynamicLimitsT& l = c.dyn.get();
  ipo->toIVAJ()->setZoneManager(&job::TestAccess::zoneManager(c.job));
  ipo->setStartVelocity(0.0);
  ipo->setEndVelocity(0.0);
  ipo->setActCmdVelocity(l.vel);
  ipo->setCmdMaxVelocity(l.vel);
  ipo->setCmdMaxAcceleration(l.acc);
  ipo->setCmdMaxDeceleration(l.dec);
  ipo->setCmdMaxJerkAcc(l.jerkAcc);
  ipo->setCmdMaxJerkDec(l.jerkDec);
  ipo->setTargetIpoDistance(c.cmd.path.length);
  const auto t0 = Clock::now();
  const MotionResult r = ipo->prepare();
  const MotionResult e = isMotionFailure(r) ? r : ipo->toIVAJ()->calcPhaseEndCond();
  const double ns = std::chrono::duration<double, std::nano>(Clock::now() - t0).count();
  benchmark::DoNotOptimize(e);
  return isMotionFailure(r) || isMotionFailure(e) ? -1.0 : ns;
}

// Both sides in turn in every iteration: the whole preparation of one
// command's zones through the job's three steps, and for a second command
// of the same path its zones created by the job, then the interpolator's
// own preparation over them timed alone.
void BM_PairedZonePreparation(benchmark::State& state) {
  const double turn = static_cast<double>(state.range(0)) / 100.0;
  double zones = 0.0;
  std::vector<double> cmdNs;
  std::vector<double> ipoNs;
  std::vector<double> createNs;
  for (auto _ : state) {
    BenchCmd a(circle(turn), 2);
    BenchCmd b(circle(turn), 2);
    const auto t0 = Clock::now();
    const bool ok = a.prepare();
    const auto t1 = Clock::now();
    const bool created = b.job.rawIpoJob() == 0u;
    const auto t2 = Clock::now();
    const double ipoTime = created ? ipoPreparation(b) : -1.0;
    if (!ok || ipoTime < 0.0) {
      state.SkipWithError("preparation failed");
      return;
    }
    cmdNs.push_back(std::chrono::duration<double, std::nano>(t1 - t0).count());
    createNs.push_back(std::chrono::duration<double, std::nano>(t2 - t1).count());
    ipoNs.push_back(ipoTime);
    zones = static_cast<double>(job::TestAccess::size(job::TestAccess::zoneManager(a.job)));
  }
  for (auto* v : {&cmdNs, &ipoNs, &createNs}) std::sort(v->begin(), v->end());
  state.counters["median_ns"] = cmdNs.empty() ? 0.0 : cmdNs[cmdNs.size() / 2];
  state.counters["min_ns"] = cmdNs.empty() ? 0.0 : cmdNs.front();
  state.counters["base_median_ns"] = ipoNs.empty() ? 0.0 : ipoNs[ipoNs.size() / 2];
  state.counters["base_min_ns"] = ipoNs.empty() ? 0.0 : ipoNs.front();
  state.counters["create_median_ns"] = createNs.empty() ? 0.0 : createNs[createNs.size() / 2];
  state.counters["zones"] = zones;
}
BENCHMARK(BM_PairedZonePreparation)->Arg(80)->Arg(480)->Iterations(7)->Unit(benchmark::kMillisecond);

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs) {
      if (r.error_occurred) continue;  // a void run has no figure
      for (const auto& [k, c] : r.counters) counters[r.benchmark_name()][k] = c.value;
    }
    ConsoleReporter::ReportRuns(runs);
  }
  std::map<std::string, std::map<std::string, double>> counters;
};

void printPaired(RatioReporter& rep, const std::string& name, double goal) {
  if (rep.counters.count(name) == 0) return;  // filtered out of this run
  auto& c = rep.counters[name];
  for (const char* k : {"min_ns", "median_ns"}) {
    const double a = c[k];
    const double b = c[std::string("base_") + k];
    const double ratio = b > 0.0 ? a / b : 0.0;
    std::printf("%-34s %8.1f ns  vs  executeIncr alone %8.1f ns  ratio %5.2f  goal <= %.1f: %s  (%s per cycle, "
                "batches of 32 in turn)\n",
                name.c_str(), a, b, ratio, goal, ratio <= goal ? "met" : "MISSED", k);
  }
  std::printf("%-34s slowest batch %.1f ns per cycle (alone %.1f ns), %.0f zones\n", name.c_str(), c["max_batch_ns"],
              c["base_max_batch_ns"], c["zones"]);
  const double allocs = c["allocs_per_cycle"];
  std::printf("%-34s allocations per cycle %.3f: %s\n", name.c_str(), allocs, allocs == 0.0 ? "met" : "MISSED");
}

void printSingle(RatioReporter& rep, const std::string& name) {
  if (rep.counters.count(name) == 0) return;
  auto& c = rep.counters[name];
  std::printf("%-34s slowest single cycle %.1f ns (executeIncr alone %.1f ns); median %.1f ns vs %.1f ns with the "
              "clock reads in each\n",
              name.c_str(), c["max_ns"], c["base_max_ns"], c["median_ns"], c["base_median_ns"]);
}

void printPrep(RatioReporter& rep, const std::string& name) {
  if (rep.counters.count(name) == 0) return;
  auto& c = rep.counters[name];
  const double a = c["median_ns"];
  const double b = c["base_median_ns"];
  const double zones = c["zones"];
  std::printf("%-40s %9.3f ms (min %.3f)  vs  interpolator's own %9.3f ms (min %.3f)  ratio %5.2f  %.0f zones, "
              "%.3f ms per zone (zone creation alone %.3f ms)\n",
              name.c_str(), a / 1e6, c["min_ns"] / 1e6, b / 1e6, c["base_min_ns"] / 1e6, b > 0.0 ? a / b : 0.0, zones,
              zones > 0 ? a / 1e6 / zones : 0.0, c["create_median_ns"] / 1e6);
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  std::printf("\n");
  for (const char* axes : {"3", "6"}) {
    std::printf("same zones, same trajectory bit for bit as the job's (%s axes): ", axes);
    long cycles = 0;
    const bool same = sameTrajectory(static_cast<std::size_t>(std::atoi(axes)), &cycles);
    std::printf("%s over %ld cycles\n", same ? "yes" : "NO", cycles);
    printPaired(reporter, std::string("BM_PairedKinIVAJVsExecuteIncr/") + axes, 1.5);
    printSingle(reporter, std::string("BM_SingleCycles/") + axes);
  }
  printPrep(reporter, "BM_PairedZonePreparation/80/iterations:7");
  printPrep(reporter, "BM_PairedZonePreparation/480/iterations:7");
  benchmark::Shutdown();
  return 0;
}
