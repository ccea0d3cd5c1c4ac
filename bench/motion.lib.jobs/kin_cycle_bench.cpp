// One execution cycle of a kinematics on a buffered linear move: the
// interpolation job, the geometry list (geometry base and the backward
// chain through the Cartesian fall-back) run by the kinematics common job,
// and the coordinate-system position job; next to the jerk-limited
// interpolator's execute alone. And one cycle of the asynchronous job over
// six axes next to six interpolator calls. Prints min, median, the slowest cycle, the
// ratio against its goal and the allocations per cycle, and what the clock
// reads alone cost per sample. The paired benchmarks time both sides in
// batches in turn, so that neither a busy machine nor the clock reads weigh
// on one side more than on the other.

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

#include "kin_fixture.h"
#include "motion/core/ipo/ipo_factory.h"
#include "motion/core/ipo/job_obj_ipo_kin.h"
#include "motion/core/ipo/job_obj_ipo_kin_async.h"
#include "motion/jobs/ext_dep_mgr.h"
#include "motion/core/job/geometry/geo_elements.h"
#include "motion/core/job/geometry/job_obj_cos_pos.h"
#include "motion/core/job/geometry/job_obj_geo_base.h"
#include "motion/core/job/geometry/job_obj_mcs_fallback_cartesian.h"
#include "motion/core/job/job_data_handler.h"
#include "motion/core/job/job_list.h"
#include "motion/core/job/misc/job_obj_kin_common.h"
#include "testing/alloc_counter.h"

using namespace motion::core;
using namespace motion::core::job;
using Clock = std::chrono::steady_clock;

namespace {

constexpr double kDt = 0.002;

// The command: its geometry list runs the geometry base and the fall-back.
class BenchCmd : public jobs_test::KinCmdDouble, public IJobKinCmdGeometry {
 public:
  BenchCmd() : KinCmdDouble(2) {}
  cmd::CmdResult runFwdTrafoJobList(const cmd::KinPose& in, cmd::KinPose& out, cmd::CoordSys, cmd::CoordSys) override {
    out = in;
    return 0;
  }
  std::uint32_t runGeometryJobList(double length) override {
    input.set(length);
    geometry.resetJobListExecution();
    return geometry.runAllJobs();
  }
  GeometryInputLengthJD input{0.0};
  JobList geometry;
};

struct KinGroup {
  explicit KinGroup(int axes) : kinData(kin.errLevel) {
    for (int i = 0; i < axes; ++i) kin.names[i] = "ax" + std::to_string(i);
    base.setElements(&line, nullptr, &addAxes, nullptr);
    base.setGeometryInputLength(&cmd.input);
    base.initGeometryHandler();
    JobObjGeoBase::Inputs in;
    in.kinCmd = &cmd;
    in.target.pairs[0] = {3000.0, 0, 0};
    in.target.pairs[1] = {4000.0, 1, 0};
    in.target.count = 2;
    for (int i = 3; i < axes; ++i) {
      in.axisInfo[static_cast<std::size_t>(i)] = cmd::AxisInfo::LIN_AXIS;
      in.target.pairs[in.target.count++] = {100.0, static_cast<std::uint16_t>(3 + i), 0};
    }
    GeoDiag diag;
    base.initKinPoses(in, diag);
    cmdPtr.set(&cmd);
    obj.set(&kin);
    geo.set(&base.geometry());
    kinDataPtr.set(&kinData);
    lim.getRef() = cmd::DynamicLimitsT{0.5, 2.0, 2.0, 20.0, 20.0, 0.0, 0.0};
    publishJobData(h, SectionNameList::g_cmdData, "bench", cmdPtr);
    publishJobData(h, SectionNameList::g_objData, "bench", obj);
    publishJobData(h, SectionNameList::g_objData, "bench", kinDataPtr);
    publishJobData(h, SectionNameList::g_cmdData, "bench", geo);
    publishJobData(h, SectionNameList::g_cmdData, "bench", lim);
    ipoJob.registerOutputs(&h);
    common.registerOutputs(&h);
    ipoJob.registerInputs(&h);
    fallback.registerInputs(h);
    fallback.setKinematicsPosIn(&base.getKinematicsPosDatum());
    fallback.initCartesianSimpleTrafo();
    const IContainer* length = nullptr;
    h.registerRead(NamedType<double, InterpolatedLength___t>::getMyID(), &SectionNameList::g_execGeometry,
                   SECTION_MATCH_EARLIER, "bench", length);
    common.setInputs(&cmd, &base.geometry(), containerCast<NamedType<double, InterpolatedLength___t>>(length),
                     &fallback.getKinematicsPosOutDatum(), &start);
    base.addJobsToJoblist(&cmd.geometry, JOBLIST_GEOMETRY);
    fallback.addJobsToJoblist(cmd.geometry, JOBLIST_GEOMETRY);
    ipoJob.addJobsToJoblist(&prep, JOBLIST_PREPARATION);
    ipoJob.addJobsToJoblist(&exec, JOBLIST_EXECUTION);
    common.addJobsToJoblist(&exec, JOBLIST_EXECUTION);
    cosPos.registerInputs(&h);
    cosPos.addJobsToJoblist(&exec, JOBLIST_EXECUTION);
    prep.runAllJobs();
  }
  JobResult cycle() {
    kin.remaining = kDt;
    exec.resetJobListExecution();
    return exec.runAllJobs();
  }

  jobs_test::KinDouble kin;
  jobs_test::KinDataDouble kinData;
  BenchCmd cmd;
  JobObjGeoBasePCS base;
  JobObjGeoLinearPos line;
  JobObjGeoLinearAddAxes addAxes;
  JobObjMCSFallbackCartesian fallback;
  JobDataHandler h;
  NamedType<cmd::ICmd*, ICmdPtr___t> cmdPtr;
  NamedType<IObj*, IObjPtr___t> obj;
  NamedType<data::IKinData*, ObjKinData___t> kinDataPtr;
  JobNamedType<IGeometryRead*, motion::sdk::containers::sdk_jobdata> geo;
  JobNamedType<cmd::DynamicLimitsT, cmd::DynamicLimits___t> lim;
  NamedType<cmd::KinPose, KinStartPos___t> start;
  ipo::JobObjIpoKin ipoJob;
  JobObjKinCommon common;
  JobObjCosPos cosPos;
  JobList prep;
  JobList exec;
};

template <typename Step>
void timeCycles(benchmark::State& state, Step&& step) {
  std::vector<double> ns;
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
  state.counters["median_ns"] = ns.empty() ? 0.0 : ns[ns.size() / 2];
  state.counters["max_ns"] = ns.empty() ? 0.0 : ns.back();
  state.counters["allocs_per_cycle"] = static_cast<double>(allocs) / static_cast<double>(state.iterations());
}

void BM_KinCycleFallback(benchmark::State& state) {
  auto group = std::make_unique<KinGroup>(static_cast<int>(state.range(0)));
  timeCycles(state, [&] { benchmark::DoNotOptimize(group->cycle()); });
}
BENCHMARK(BM_KinCycleFallback)->Arg(3)->Arg(6);

void BM_IpoVAJExecute(benchmark::State& state) {
  std::unique_ptr<ipo::IIpo> vaj(getIpo(ipo::IPO_KIND_VAJ));
  vaj->setCmdMaxJerkAcc(20.0);
  vaj->setCmdMaxJerkDec(20.0);
  vaj->setCmdMaxAcceleration(2.0);
  vaj->setCmdMaxDeceleration(2.0);
  vaj->setCmdMaxVelocity(0.5);
  vaj->setActCmdVelocity(0.5);
  vaj->setTargetIpoDistance(5000.0);
  vaj->activateRecalculation();
  vaj->prepare();
  double t = 0.0;
  double p = 0.0, v = 0.0, a = 0.0, j = 0.0;
  timeCycles(state, [&] {
    t += kDt;
    benchmark::DoNotOptimize(vaj->execute(t, &p, &v, &a, &j));
  });
}
BENCHMARK(BM_IpoVAJExecute);

// One cycle of the asynchronous job over six axes against six interpolators alone.
struct AsyncGroup {
  AsyncGroup() {
    for (int i = 0; i < 6; ++i) {
      auto& c = axes[i].cfg;
      c.setLimVelPos(0.5 + 0.1 * i);
      c.setLimVelNeg(0.5 + 0.1 * i);
      c.setLimAcc(2.0);
      c.setLimDec(2.0);
      c.setLimJerkAcc(20.0);
      c.setLimJerkDec(20.0);
      kin.names[i] = "a" + std::to_string(i);
      objects.objects[kin.names[i]] = &axes[i];
      axsCfg.getRef().cfg[static_cast<std::size_t>(i)] = &c;
      target.getRef().addAxes[static_cast<std::size_t>(i)] = 1000.0 + 10.0 * i;
    }
    motion::jobs::ExtDepMgr::getInstance().setObjectManager(&objects);
    cmdPtr.set(&cmd);
    obj.set(&kin);
    kinData.set(&kin.data);
    factors.getRef() = cmd::DynamicLimitsT{1.0, 1.0, 0.0, 0.0, 0.0, 0.0, 0.0};
    publishJobData(h, SectionNameList::g_cmdData, "b", cmdPtr);
    publishJobData(h, SectionNameList::g_objData, "b", obj);
    publishJobData(h, SectionNameList::g_objData, "b", kinData);
    publishJobData(h, SectionNameList::g_modStartPos, "b", start);
    publishJobData(h, SectionNameList::g_initPrep, "b", axsCfg);
    publishJobData(h, SectionNameList::g_cmdData, "b", factors);
    publishJobData(h, SectionNameList::g_setCmdEndPosACS, "b", target);
    publishJobData(h, SectionNameList::g_geometryInput, "b", input);
    job.registerOutputs(&h);
    job.registerInputs(&h);
    job.addJobsToJoblist(&prep, JOBLIST_PREPARATION);
    job.addJobsToJoblist(&exec, JOBLIST_EXECUTION);
    prep.runAllJobs();
  }
  ~AsyncGroup() { motion::jobs::ExtDepMgr::getInstance().setObjectManager(nullptr); }
  JobResult cycle() {
    kin.remaining = kDt;
    exec.resetJobListExecution();
    return exec.runAllJobs();
  }
  jobs_test::AxisDouble axes[6];
  jobs_test::ObjectsDouble objects;
  jobs_test::KinDouble kin;
  jobs_test::KinCmdDouble cmd{15};
  JobDataHandler h;
  NamedType<cmd::ICmd*, ICmdPtr___t> cmdPtr;
  NamedType<IObj*, IObjPtr___t> obj;
  NamedType<data::IKinData*, ObjKinData___t> kinData;
  NamedType<cmd::KinPose, KinStartPos___t> start;
  KinAxsCfgJD axsCfg;
  JobNamedType<cmd::DynamicLimitsT, cmd::DynamicLimitsFact___t> factors;
  JobNamedType<cmd::KinPose, cmd::CmdKinPosition___t> target;
  NamedType<double, GeometryInputLength___t> input{0.0};
  ipo::JobObjIpoKinAsync job;
  JobList prep;
  JobList exec;
};

void BM_AsyncCycle6(benchmark::State& state) {
  auto group = std::make_unique<AsyncGroup>();
  timeCycles(state, [&] { benchmark::DoNotOptimize(group->cycle()); });
}
BENCHMARK(BM_AsyncCycle6);

void BM_SixIpoVAJExecute(benchmark::State& state) {
  std::unique_ptr<ipo::IIpo> vaj[6];
  for (int i = 0; i < 6; ++i) {
    vaj[i].reset(getIpo(ipo::IPO_KIND_VAJ));
    vaj[i]->setCmdMaxJerkAcc(20.0);
    vaj[i]->setCmdMaxJerkDec(20.0);
    vaj[i]->setCmdMaxAcceleration(2.0);
    vaj[i]->setCmdMaxDeceleration(2.0);
    vaj[i]->setCmdMaxVelocity(0.5 + 0.1 * i);
    vaj[i]->setActCmdVelocity(0.5 + 0.1 * i);
    vaj[i]->setTargetIpoDistance(1000.0 + 10.0 * i);
    vaj[i]->activateRecalculation();
    vaj[i]->prepare();
  }
  double t = 0.0;
  double p = 0.0, v = 0.0, a = 0.0, j = 0.0;
  timeCycles(state, [&] {
    t += kDt;
    for (auto& x : vaj) benchmark::DoNotOptimize(x->execute(t, &p, &v, &a, &j));
  });
}
BENCHMARK(BM_SixIpoVAJExecute);

// Both sides in turn, in one benchmark: a change of the machine's load
// reaches both alike, so the ratio of their medians stays meaningful on a
// busy machine where separate runs drift apart. Each sample times a batch
// of cycles and gives the time per cycle: the clock reads (tens of ns, in
// steps of about 10 ns here) then weigh on neither side.
std::unique_ptr<ipo::IIpo> makeVaj(double vel, double distance) {
  std::unique_ptr<ipo::IIpo> vaj(getIpo(ipo::IPO_KIND_VAJ));
  vaj->setCmdMaxJerkAcc(20.0);
  vaj->setCmdMaxJerkDec(20.0);
  vaj->setCmdMaxAcceleration(2.0);
  vaj->setCmdMaxDeceleration(2.0);
  vaj->setCmdMaxVelocity(vel);
  vaj->setActCmdVelocity(vel);
  vaj->setTargetIpoDistance(distance);
  vaj->activateRecalculation();
  vaj->prepare();
  return vaj;
}

template <typename Cmd, typename Base>
void timePaired(benchmark::State& state, Cmd&& cmd, Base&& base) {
  std::vector<double> a;
  std::vector<double> b;
  a.reserve(1 << 19);
  b.reserve(1 << 19);
  constexpr int kBatch = 32;
  long allocs = 0;
  for (auto _ : state) {
    const long before = testing_support::allocationCount();
    const auto t0 = Clock::now();
    for (int i = 0; i < kBatch; ++i) cmd();
    const auto t1 = Clock::now();
    allocs += testing_support::allocationCount() - before;
    for (int i = 0; i < kBatch; ++i) base();
    const auto t2 = Clock::now();
    if (a.size() < a.capacity()) {
      a.push_back(std::chrono::duration<double, std::nano>(t1 - t0).count() / kBatch);
      b.push_back(std::chrono::duration<double, std::nano>(t2 - t1).count() / kBatch);
    }
  }
  std::sort(a.begin(), a.end());
  std::sort(b.begin(), b.end());
  state.counters["min_ns"] = a.empty() ? 0.0 : a.front();
  state.counters["median_ns"] = a.empty() ? 0.0 : a[a.size() / 2];
  state.counters["max_batch_ns"] = a.empty() ? 0.0 : a.back();
  state.counters["base_min_ns"] = b.empty() ? 0.0 : b.front();
  state.counters["base_median_ns"] = b.empty() ? 0.0 : b[b.size() / 2];
  state.counters["allocs_per_cycle"] =
      static_cast<double>(allocs) / (static_cast<double>(state.iterations()) * kBatch);
}

void BM_PairedFallbackVsVAJ(benchmark::State& state) {
  auto group = std::make_unique<KinGroup>(static_cast<int>(state.range(0)));
  auto vaj = makeVaj(0.5, 5000.0);
  double t = 0.0;
  double p = 0.0, v = 0.0, a = 0.0, j = 0.0;
  timePaired(
      state, [&] { benchmark::DoNotOptimize(group->cycle()); },
      [&] {
        t += kDt;
        benchmark::DoNotOptimize(vaj->execute(t, &p, &v, &a, &j));
      });
}
BENCHMARK(BM_PairedFallbackVsVAJ)->Arg(3)->Arg(6);

void BM_PairedAsyncVsSixVAJ(benchmark::State& state) {
  auto group = std::make_unique<AsyncGroup>();
  std::unique_ptr<ipo::IIpo> vaj[6];
  for (int i = 0; i < 6; ++i) vaj[i] = makeVaj(0.5 + 0.1 * i, 1000.0 + 10.0 * i);
  double t = 0.0;
  double p = 0.0, v = 0.0, a = 0.0, j = 0.0;
  timePaired(
      state, [&] { benchmark::DoNotOptimize(group->cycle()); },
      [&] {
        t += kDt;
        for (auto& x : vaj) benchmark::DoNotOptimize(x->execute(t, &p, &v, &a, &j));
      });
}
BENCHMARK(BM_PairedAsyncVsSixVAJ);

// The asynchronous interpolator's execute alone (no job, no job list, no
// kinematics data) next to the six interpolator calls it makes: what the
// interpolator adds of its own to the cycle above.
void BM_PairedAsyncIpoVsSixVAJ(benchmark::State& state) {
  auto group = std::make_unique<AsyncGroup>();
  ipo::IpoKinAsync async;
  cmd::DynamicLimitsT f = group->factors.get();
  ipo::IpoKinAsyncHelper::prepareDynamicFactors(f);
  async.init(group->start.get().addAxes, group->target.get().addAxes, group->axsCfg.get().cfg, f, nullptr, kDt);
  std::unique_ptr<ipo::IIpo> vaj[6];
  for (int i = 0; i < 6; ++i) vaj[i] = makeVaj(0.5 + 0.1 * i, 1000.0 + 10.0 * i);
  double ta = 0.0;
  double t = 0.0;
  double w = 0.0, wv = 0.0, wa = 0.0, wj = 0.0;
  double p = 0.0, v = 0.0, a = 0.0, j = 0.0;
  timePaired(
      state,
      [&] {
        ta += kDt;
        benchmark::DoNotOptimize(async.execute(ta, &w, &wv, &wa, &wj));
      },
      [&] {
        t += kDt;
        for (auto& x : vaj) benchmark::DoNotOptimize(x->execute(t, &p, &v, &a, &j));
      });
}
BENCHMARK(BM_PairedAsyncIpoVsSixVAJ);

// The two clock reads around a cycle, in every sample of both sides: a
// ratio of the samples is below the ratio of the work itself.
void BM_ClockReadsAlone(benchmark::State& state) {
  timeCycles(state, [] {});
}
BENCHMARK(BM_ClockReadsAlone);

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

void printPair(RatioReporter& rep, const std::string& name, const std::string& base, double goal) {
  if (rep.counters.count(name) == 0 || rep.counters.count(base) == 0) {
    return;  // filtered out of this run
  }
  for (const char* c : {"min_ns", "median_ns"}) {
    const double a = rep.counters[name][c];
    const double b = rep.counters[base][c];
    const double ratio = b > 0.0 ? a / b : 0.0;
    std::printf("%-26s %8.1f ns  vs  %-16s %8.1f ns  ratio %6.2f  goal <= %.1f: %s  (%s)\n", name.c_str(), a,
                base.c_str(), b, ratio, goal, ratio <= goal ? "met" : "MISSED", c);
  }
  std::printf("%-26s slowest cycle %.1f ns\n", name.c_str(), rep.counters[name]["max_ns"]);
  const double allocs = rep.counters[name]["allocs_per_cycle"];
  std::printf("%-26s allocations per cycle %.3f: %s\n", name.c_str(), allocs, allocs == 0.0 ? "met" : "MISSED");
}

void printPaired(RatioReporter& rep, const std::string& name, const char* base, double goal) {
  if (rep.counters.count(name) == 0) {
    return;  // filtered out of this run
  }
  auto& c = rep.counters[name];
  for (const char* k : {"min_ns", "median_ns"}) {
    const double a = c[k];
    const double b = c[std::string("base_") + k];
    const double ratio = b > 0.0 ? a / b : 0.0;
    std::printf("%-26s %8.1f ns  vs  %-16s %8.1f ns  ratio %6.2f  goal <= %.1f: %s  (%s per cycle, batches in turn)\n",
                name.c_str(), a, base, b, ratio, goal, ratio <= goal ? "met" : "MISSED", k);
  }
  std::printf("%-26s slowest batch %.1f ns per cycle\n", name.c_str(), c["max_batch_ns"]);
  const double allocs = c["allocs_per_cycle"];
  std::printf("%-26s allocations per cycle %.3f: %s\n", name.c_str(), allocs, allocs == 0.0 ? "met" : "MISSED");
}

// A share of a cycle next to the same baseline: printed for where the time
// goes, without a goal of its own.
void printShare(RatioReporter& rep, const std::string& name, const char* base) {
  if (rep.counters.count(name) == 0) {
    return;  // filtered out of this run
  }
  auto& c = rep.counters[name];
  for (const char* k : {"min_ns", "median_ns"}) {
    const double a = c[k];
    const double b = c[std::string("base_") + k];
    std::printf("%-26s %8.1f ns  vs  %-16s %8.1f ns  ratio %6.2f  (%s per cycle; a share of the cycle above, no goal)\n",
                name.c_str(), a, base, b, b > 0.0 ? a / b : 0.0, k);
  }
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  std::printf("\n");
  printPair(reporter, "BM_KinCycleFallback/3", "BM_IpoVAJExecute", 5.0);
  printPair(reporter, "BM_KinCycleFallback/6", "BM_IpoVAJExecute", 5.0);
  printPair(reporter, "BM_AsyncCycle6", "BM_SixIpoVAJExecute", 1.5);
  printPaired(reporter, "BM_PairedFallbackVsVAJ/3", "IpoVAJ execute", 5.0);
  printPaired(reporter, "BM_PairedFallbackVsVAJ/6", "IpoVAJ execute", 5.0);
  printPaired(reporter, "BM_PairedAsyncVsSixVAJ", "6 IpoVAJ execute", 1.5);
  printShare(reporter, "BM_PairedAsyncIpoVsSixVAJ", "6 IpoVAJ execute");
  std::printf("%-26s %8.1f ns median per sample, in both sides of every ratio above\n", "clock reads alone",
              reporter.counters["BM_ClockReadsAlone"]["median_ns"]);
  benchmark::Shutdown();
  return 0;
}
