// One execution cycle of a kinematics on a buffered linear move: the
// interpolation job, the geometry list (geometry base and the backward
// chain through the Cartesian fall-back, or through the machine
// coordinate-system job over the kinematics library's real SCARA) run by
// the kinematics common job, and the coordinate-system position job; next
// to the jerk-limited interpolator's execute alone; next to it, the same
// move's own work done directly, the floor of that ratio. And one cycle of the asynchronous job over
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

#include "batch_stats.h"
#include "kin_fixture.h"
#include "kin_group_fixture.h"
#include "motion/core/ipo/ipo_factory.h"
#include "motion/core/ipo/job_obj_ipo_kin.h"
#include "motion/core/ipo/job_obj_ipo_kin_async.h"
#include "motion/jobs/ext_dep_mgr.h"
#include "motion/core/data/kin_data.h"
#include "motion/core/helper/kin_basic_helper.h"
#include "motion/core/job/geometry/geo_elements.h"
#include "motion/core/job/geometry/job_obj_cos_pos.h"
#include "motion/core/job/geometry/job_obj_geo_base.h"
#include "motion/core/job/geometry/job_obj_mcs.h"
#include "motion/core/job/geometry/job_obj_mcs_fallback_cartesian.h"
#include "motion/core/job/job_data_handler.h"
#include "motion/core/job/job_list.h"
#include "motion/core/job/misc/job_obj_kin_common.h"
#include "motion/core/obj_factory.h"
#include "motion/kinematics/obj_register.h"
#include "testing/alloc_counter.h"

using namespace motion::core;
using namespace motion::core::job;
using Clock = std::chrono::steady_clock;

namespace {

constexpr double kDt = 0.002;

using jobs_test::KinGroup;
using jobs_test::KinGroupSetup;
using jobs_test::Trafo;

// The fall-back's line is 5 km long, the SCARA's about 0.3 m: at these
// velocities no cycle of a run reaches its end.
double lineVelocity(Trafo trafo) { return trafo == Trafo::Scara ? 1e-4 : 0.5; }

std::unique_ptr<KinGroup> makeGroup(int axes, Trafo trafo = Trafo::Fallback) {
  KinGroupSetup setup;
  setup.axes = axes;
  setup.trafo = trafo;
  setup.limits.vel = lineVelocity(trafo);
  return std::make_unique<KinGroup>(setup);
}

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

// Every cycle of a run is to answer JOB_OK: the move neither fails nor ends.
void checkCycles(benchmark::State& state, JobResult results) {
  if (results != JOB_OK) state.SkipWithError("a cycle failed or the move ended");
}

void BM_KinCycleFallback(benchmark::State& state) {
  auto group = makeGroup(static_cast<int>(state.range(0)));
  JobResult results = JOB_OK;
  timeCycles(state, [&] { results |= group->cycle(); });
  checkCycles(state, results);
}
BENCHMARK(BM_KinCycleFallback)->Arg(3)->Arg(6);

void BM_KinCycleScara(benchmark::State& state) {
  auto group = makeGroup(static_cast<int>(state.range(0)), Trafo::Scara);
  JobResult results = JOB_OK;
  timeCycles(state, [&] { results |= group->cycle(); });
  checkCycles(state, results);
}
BENCHMARK(BM_KinCycleScara)->Arg(3)->Arg(6);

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
  if (isMotionFailure(vaj->prepare())) {
    state.SkipWithError("prepare failed");
    return;
  }
  double t = 0.0;
  double p = 0.0, v = 0.0, a = 0.0, j = 0.0;
  bool failed = false;
  timeCycles(state, [&] {
    t += kDt;
    failed |= isMotionFailure(vaj->execute(t, &p, &v, &a, &j));
  });
  if (failed) state.SkipWithError("an execute failed");
}
BENCHMARK(BM_IpoVAJExecute);

// One cycle of the asynchronous job over six axes against six interpolators
// alone. The targets lie so far (about 2e6 s away) that no run reaches them:
// at 1000 m a run of a million cycles timed the moves after their end.
constexpr double kAsyncDistance = 1e6;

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
      target.getRef().addAxes[static_cast<std::size_t>(i)] = kAsyncDistance + 10.0 * i;
    }
    motion::jobs::ExtDepMgr::getInstance().setObjectManager(&objects);
    cmdPtr.set(&cmd);
    obj.set(&kin);
    kinData.set(&kin.data);
    factors.getRef() = cmd::DynamicLimitsT{1.0, 1.0, 0.0, 0.0, 0.0, 0.0, 0.0};
    MotionResult r = publishJobData(h, SectionNameList::g_cmdData, "b", cmdPtr);
    r |= publishJobData(h, SectionNameList::g_objData, "b", obj);
    r |= publishJobData(h, SectionNameList::g_objData, "b", kinData);
    r |= publishJobData(h, SectionNameList::g_modStartPos, "b", start);
    r |= publishJobData(h, SectionNameList::g_initPrep, "b", axsCfg);
    r |= publishJobData(h, SectionNameList::g_cmdData, "b", factors);
    r |= publishJobData(h, SectionNameList::g_setCmdEndPosACS, "b", target);
    r |= publishJobData(h, SectionNameList::g_geometryInput, "b", input);
    r |= job.registerOutputs(&h);
    r |= job.registerInputs(&h);
    r |= job.addJobsToJoblist(&prep, JOBLIST_PREPARATION);
    r |= job.addJobsToJoblist(&exec, JOBLIST_EXECUTION);
    ok = !isMotionFailure(r) && prep.runAllJobs() == JOB_OK;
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
  bool ok = false;
};

// A group whose set-up or preparation failed runs no move.
bool prepared(benchmark::State& state, const AsyncGroup& group) {
  if (group.ok) return true;
  state.SkipWithError("the asynchronous job was not prepared");
  return false;
}

void BM_AsyncCycle6(benchmark::State& state) {
  auto group = std::make_unique<AsyncGroup>();
  if (!prepared(state, *group)) return;
  JobResult results = JOB_OK;
  timeCycles(state, [&] { results |= group->cycle(); });
  checkCycles(state, results);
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
    vaj[i]->setTargetIpoDistance(kAsyncDistance + 10.0 * i);
    vaj[i]->activateRecalculation();
    if (isMotionFailure(vaj[i]->prepare())) {
      state.SkipWithError("prepare failed");
      return;
    }
  }
  double t = 0.0;
  double p = 0.0, v = 0.0, a = 0.0, j = 0.0;
  bool failed = false;
  timeCycles(state, [&] {
    t += kDt;
    for (auto& x : vaj) failed |= isMotionFailure(x->execute(t, &p, &v, &a, &j));
  });
  if (failed) state.SkipWithError("an execute failed");
}
BENCHMARK(BM_SixIpoVAJExecute);

// Both sides in turn, in one benchmark: a change of the machine's load
// reaches both alike, so the ratio of their medians stays meaningful on a
// busy machine where separate runs drift apart. Each sample times a batch
// of cycles and gives the time per cycle: the clock reads (tens of ns, in
// steps of about 10 ns here) then weigh on neither side. Null when the
// preparation failed.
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
  if (isMotionFailure(vaj->prepare())) vaj.reset();
  return vaj;
}

// The six plain interpolators the asynchronous job's pairs run as their
// baseline, one step of each per cycle.
struct SixVaj {
  std::unique_ptr<ipo::IIpo> ipo[6];
  double t = 0.0, p = 0.0, v = 0.0, a = 0.0, j = 0.0;
  bool ok = true;  // every preparation and execute succeeded
  SixVaj() {
    for (int i = 0; i < 6; ++i) {
      ipo[i] = makeVaj(0.5 + 0.1 * i, kAsyncDistance + 10.0 * i);
      ok = ok && ipo[i] != nullptr;
    }
  }
  void step() {
    t += kDt;
    for (auto& x : ipo) ok &= !isMotionFailure(x->execute(t, &p, &v, &a, &j));
  }
};

// A command's cycle against its baseline, in batches in turn; with
// kSingle, also one cycle of the command per round, timed by itself, for
// the slowest single cycle (its two clock reads included).
template <bool kSingle = false, typename Cmd, typename Base>
void timePaired(benchmark::State& state, Cmd&& cmd, Base&& base) {
  std::vector<double> a;
  std::vector<double> b;
  a.reserve(1 << 19);
  b.reserve(1 << 19);
  constexpr int kBatch = 32;
  long allocs = 0;
  double worst = 0.0;
  for (auto _ : state) {
    const long before = testing_support::allocationCount();
    const auto t0 = Clock::now();
    for (int i = 0; i < kBatch; ++i) cmd();
    const auto t1 = Clock::now();
    allocs += testing_support::allocationCount() - before;
    for (int i = 0; i < kBatch; ++i) base();
    // The command's allocations only: the baseline's between are not its.
    [[maybe_unused]] const long beforeSingle = kSingle ? testing_support::allocationCount() : 0;
    const auto t2 = Clock::now();
    if constexpr (kSingle) {
      cmd();
      const auto t3 = Clock::now();
      allocs += testing_support::allocationCount() - beforeSingle;
      worst = std::max(worst, std::chrono::duration<double, std::nano>(t3 - t2).count());
    }
    if (a.size() < a.capacity()) {
      a.push_back(std::chrono::duration<double, std::nano>(t1 - t0).count() / kBatch);
      b.push_back(std::chrono::duration<double, std::nano>(t2 - t1).count() / kBatch);
    }
  }
  bench_jobs::setSampleCounters(state, a, "", kSingle ? nullptr : "max_batch_ns");
  if constexpr (kSingle) state.counters["max_cycle_ns"] = worst;
  bench_jobs::setSampleCounters(state, b, "base_", nullptr);
  state.counters["allocs_per_cycle"] =
      static_cast<double>(allocs) / (static_cast<double>(state.iterations()) * (kSingle ? kBatch + 1 : kBatch));
}

void BM_PairedFallbackVsVAJ(benchmark::State& state) {
  auto group = makeGroup(static_cast<int>(state.range(0)));
  auto vaj = makeVaj(0.5, 5000.0);
  if (vaj == nullptr) {
    state.SkipWithError("prepare failed");
    return;
  }
  double t = 0.0;
  double p = 0.0, v = 0.0, a = 0.0, j = 0.0;
  JobResult results = JOB_OK;
  bool failed = false;
  timePaired(
      state, [&] { results |= group->cycle(); },
      [&] {
        t += kDt;
        failed |= isMotionFailure(vaj->execute(t, &p, &v, &a, &j));
      });
  checkCycles(state, results);
  if (failed) state.SkipWithError("an execute failed");
}
BENCHMARK(BM_PairedFallbackVsVAJ)->Arg(3)->Arg(6);

// The paired benchmarks' line: the given axes and transformation.
KinGroupSetup pairedSetup(const benchmark::State& state, Trafo trafo) {
  KinGroupSetup setup;
  setup.axes = static_cast<int>(state.range(0));
  setup.trafo = trafo;
  setup.x = 0.3;
  setup.y = 0.4;
  setup.addAxes = 0.2;
  return setup;
}

// Both on a line of about 0.3 m (0.5 m for the fall-back) at 0.5 m/s, the
// whole profile over and over: when the move has finished, the group plans
// it again in its next cycle and the interpolator alone is planned again
// with it (about 430 cycles a move), so both sides pass through every
// phase of the profile alike.
void pairedGroup(benchmark::State& state, Trafo trafo) {
  const KinGroupSetup setup = pairedSetup(state, trafo);
  auto group = std::make_unique<KinGroup>(setup);
  double length = 0.0;
  const bool measured = !isMotionFailure(group->geometryRead->get()->getGeoIpoLength(length));
  auto vaj = makeVaj(setup.limits.vel, length);
  if (!measured || vaj == nullptr) {
    state.SkipWithError("no line to move on");
    return;
  }
  double t = 0.0;
  double p = 0.0, v = 0.0, a = 0.0, j = 0.0;
  bool restartGroup = false;
  bool restartVaj = false;
  bool failed = false;
  timePaired<true>(
      state,
      [&] {
        if (restartGroup) {
          restartGroup = false;
          group->restart();
        }
        const JobResult r = group->cycle();
        restartGroup = r == JOB_FINISHED;
        failed |= isMotionFailure(r);
      },
      [&] {
        if (restartVaj) {
          restartVaj = false;
          t = 0.0;
          vaj->setStartVelocity(0.0);
          vaj->setStartAcceleration(0.0);
          vaj->setTargetIpoDistance(length);
          vaj->activateRecalculation();
          failed |= isMotionFailure(vaj->prepare());
        }
        t += kDt;
        failed |= isMotionFailure(vaj->execute(t, &p, &v, &a, &j));
        restartVaj = t >= vaj->getTotalTime();
      });
  if (failed || isMotionFailure(group->cycle())) state.SkipWithError("a cycle failed");
}

void BM_GroupFallbackVsVAJ(benchmark::State& state) { pairedGroup(state, Trafo::Fallback); }
BENCHMARK(BM_GroupFallbackVsVAJ)->Arg(3)->Arg(6);

void BM_GroupScaraVsVAJ(benchmark::State& state) { pairedGroup(state, Trafo::Scara); }
BENCHMARK(BM_GroupScaraVsVAJ)->Arg(3)->Arg(6);

// The floor of a group's cycle: the work the move itself asks for, done
// directly without job lists: the interpolator, the geometry's pose at its
// length, the machine coordinate-system job's backward step (through the
// fall-back or the SCARA), the four additional values and the flat pose in
// the three coordinate systems (equal here) written to the kinematics' data;
// against the interpolator alone. Where this misses the goal, no job layout
// can meet it.
void pairedGroupDirect(benchmark::State& state, Trafo trafo) {
  const KinGroupSetup setup = pairedSetup(state, trafo);
  auto group = std::make_unique<KinGroup>(setup);
  const JobResult settled = group->cycle();  // settles the transformation's start
  double length = 0.0;
  const bool measured = !isMotionFailure(group->geometryRead->get()->getGeoIpoLength(length));
  auto direct = makeVaj(setup.limits.vel, length);
  auto vaj = makeVaj(setup.limits.vel, length);
  if (isMotionFailure(settled) || !measured || direct == nullptr || vaj == nullptr) {
    state.SkipWithError("no line to move on");
    return;
  }
  const std::atomic<ErrLevel> errLevel{ErrLevel::UNDEFINED};
  data::KinData kinData(errLevel);
  job::PoseArray flat{};
  cmd::KinPose pose;
  cmd::KinPose joints;
  double td = 0.0, t = 0.0;
  double p = 0.0, v = 0.0, a = 0.0, j = 0.0;
  bool failed = false;
  auto restart = [&](ipo::IIpo& x, double& time) {
    time = 0.0;
    x.setStartVelocity(0.0);
    x.setStartAcceleration(0.0);
    x.setTargetIpoDistance(length);
    x.activateRecalculation();
    failed |= isMotionFailure(x.prepare());
  };
  timePaired<true>(
      state,
      [&] {
        if (td >= direct->getTotalTime()) restart(*direct, td);
        td += kDt;
        double s = 0.0, vd = 0.0, ad = 0.0, jd = 0.0;
        failed |= isMotionFailure(direct->execute(td, &s, &vd, &ad, &jd));
        failed |= isMotionFailure(group->geometryRead->get()->getGeoKinPoseFromIpoParam(s, pose, PATH_REF_START));
        const JobResult r = trafo == Trafo::Scara ? group->mcs.bwdTrafo(pose, joints)
                                                  : group->fallback.cartesianBwdSimpleTrafo(pose, joints);
        failed |= isMotionFailure(r);
        kinData.setIpoAdditionalData({s, std::max(length - s, 0.0), td, std::max(direct->getTotalTime() - td, 0.0)});
        job::KinBasicHelper::patchPose2(flat.data(), pose, cmd::PosCap::POS_3D, cmd::OriCap::NO_ORI,
                                           orientation::EulerConvention::XYZ_E, nullptr);
        kinData.setIpoMcsPos(flat.data());
        kinData.setIpoWcsPos(flat.data());
        kinData.setIpoPcsPos(flat.data());
        benchmark::DoNotOptimize(joints);
      },
      [&] {
        if (t >= vaj->getTotalTime()) restart(*vaj, t);
        t += kDt;
        failed |= isMotionFailure(vaj->execute(t, &p, &v, &a, &j));
      });
  if (failed) state.SkipWithError("a step of the direct work or of the baseline failed");
}
void BM_GroupDirectFallbackVsVAJ(benchmark::State& state) { pairedGroupDirect(state, Trafo::Fallback); }
BENCHMARK(BM_GroupDirectFallbackVsVAJ)->Arg(3)->Arg(6);
void BM_GroupDirectScaraVsVAJ(benchmark::State& state) { pairedGroupDirect(state, Trafo::Scara); }
BENCHMARK(BM_GroupDirectScaraVsVAJ)->Arg(3)->Arg(6);

// What the SCARA's backward transformation alone takes of a cycle: the
// machine coordinate-system job's bwdTrafo over the poses of one whole move,
// against the interpolator alone over the same move.
void BM_ScaraBwdAloneVsVAJ(benchmark::State& state) {
  KinGroupSetup setup;
  setup.axes = static_cast<int>(state.range(0));
  setup.trafo = Trafo::Scara;
  setup.addAxes = 0.2;
  auto group = std::make_unique<KinGroup>(setup);
  std::vector<cmd::KinPose> poses;
  bool failed = false;
  while (poses.size() < 5000) {
    const JobResult r = group->cycle();
    poses.push_back(group->kinematicsPos->get());
    failed |= isMotionFailure(r);
    if (r != JOB_OK) break;
  }
  double length = 0.0;
  failed |= isMotionFailure(group->geometryRead->get()->getGeoIpoLength(length));
  auto vaj = makeVaj(setup.limits.vel, length);
  if (failed || vaj == nullptr) {
    state.SkipWithError("the move's poses were not made");
    return;
  }
  std::size_t k = 0;
  std::size_t kb = 0;
  double p = 0.0, v = 0.0, a = 0.0, j = 0.0;
  cmd::KinPose joints;
  timePaired<true>(
      state,
      [&] {
        failed |= isMotionFailure(group->mcs.bwdTrafo(poses[k], joints));
        k = k + 1 < poses.size() ? k + 1 : 0;
      },
      [&] {
        kb = kb + 1 < poses.size() ? kb + 1 : 0;
        failed |= isMotionFailure(vaj->execute(static_cast<double>(kb + 1) * kDt, &p, &v, &a, &j));
      });
  if (failed) state.SkipWithError("a transformation or an execute failed");
}
BENCHMARK(BM_ScaraBwdAloneVsVAJ)->Arg(3)->Arg(6);

// The six interpolators of a paired run must all have been prepared and
// run; a failed one voids the run.
bool sixRan(benchmark::State& state, const SixVaj& six) {
  if (six.ok) return true;
  state.SkipWithError("a baseline interpolator failed");
  return false;
}

void BM_PairedAsyncVsSixVAJ(benchmark::State& state) {
  auto group = std::make_unique<AsyncGroup>();
  SixVaj six;
  if (!prepared(state, *group) || !sixRan(state, six)) return;
  JobResult results = JOB_OK;
  timePaired(
      state, [&] { results |= group->cycle(); },
      [&] { six.step(); });
  checkCycles(state, results);
  sixRan(state, six);
}
BENCHMARK(BM_PairedAsyncVsSixVAJ);

// The job's execution step called directly, without the job list around it
// (no list walk, no floating-point flag check after the job): what the list
// adds to the cycle above.
void BM_PairedAsyncJobDirectVsSixVAJ(benchmark::State& state) {
  auto group = std::make_unique<AsyncGroup>();
  SixVaj six;
  if (!prepared(state, *group) || !sixRan(state, six)) return;
  JobResult results = JOB_OK;
  timePaired(
      state,
      [&] {
        group->kin.remaining = kDt;
        results |= group->job.executionJob();
      },
      [&] { six.step(); });
  checkCycles(state, results);
  sixRan(state, six);
}
BENCHMARK(BM_PairedAsyncJobDirectVsSixVAJ);

// The asynchronous interpolator's execute alone (no job, no job list, no
// kinematics data) next to the six interpolator calls it makes: what the
// interpolator adds of its own to the cycle above.
void BM_PairedAsyncIpoVsSixVAJ(benchmark::State& state) {
  auto group = std::make_unique<AsyncGroup>();
  ipo::IpoKinAsync async;
  cmd::DynamicLimitsT f = group->factors.get();
  ipo::IpoKinAsyncHelper::prepareDynamicFactors(f);
  const MotionResult init =
      async.init(group->start.get().addAxes, group->target.get().addAxes, group->axsCfg.get().cfg, f, nullptr, kDt);
  SixVaj six;
  if (isMotionFailure(init)) {
    state.SkipWithError("the asynchronous interpolator was not initialised");
    return;
  }
  if (!sixRan(state, six)) return;
  double ta = 0.0;
  double w = 0.0, wv = 0.0, wa = 0.0, wj = 0.0;
  bool failed = false;
  timePaired(
      state,
      [&] {
        ta += kDt;
        failed |= isMotionFailure(async.execute(ta, &w, &wv, &wa, &wj));
      },
      [&] { six.step(); });
  if (failed) state.SkipWithError("an execute failed");
  sixRan(state, six);
}
BENCHMARK(BM_PairedAsyncIpoVsSixVAJ);

// The kinematics record write the asynchronous job makes every cycle (its
// distances and times), alone on the kernel's kinematics data, next to the
// same six interpolator calls: the part of the job's cycle that lies in the
// kernel's record, not in the job.
void BM_PairedAsyncRecordWriteVsSixVAJ(benchmark::State& state) {
  auto group = std::make_unique<AsyncGroup>();
  data::IKinData* kinData = &group->kin.data;
  SixVaj six;
  if (!sixRan(state, six)) return;
  double tw = 0.0;
  timePaired(
      state,
      [&] {
        tw += kDt;
        data::IpoKinAdditionalDataT add;
        add.distFromStart = tw;
        add.distToTarget = 1000.0 - tw;
        add.timeFromStart = tw;
        add.timeToTarget = 2000.0 - tw;
        kinData->setIpoAdditionalData(add);
      },
      [&] { six.step(); });
  sixRan(state, six);
}
BENCHMARK(BM_PairedAsyncRecordWriteVsSixVAJ);

// The set-point a kinematics command writes every cycle (position,
// velocity, acceleration, jerk): in one record write, and as the four
// writes of the interface's default, each next to the same six
// interpolator calls.
template <bool kOneWrite>
void pairedSetPointWrite(benchmark::State& state) {
  auto group = std::make_unique<AsyncGroup>();
  data::IKinData* kinData = &group->kin.data;
  SixVaj six;
  if (!sixRan(state, six)) return;
  double pos[16] = {};
  timePaired(
      state,
      [&] {
        pos[0] += kDt;
        pos[5] -= kDt;
        kinData->setIpoPos(pos);
        kinData->setIpoVel(pos[0]);
        kinData->setIpoAcc(-pos[0]);
        kinData->setIpoJrk(pos[5]);
      },
      [&] { six.step(); });
  sixRan(state, six);
}
void BM_PairedSetPointFourWritesVsSixVAJ(benchmark::State& state) { pairedSetPointWrite<false>(state); }
BENCHMARK(BM_PairedSetPointFourWritesVsSixVAJ);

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
      if (r.error_occurred) continue;  // a void run has no figure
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

void printGroupPaired(RatioReporter& rep, const std::string& name, double goal) {
  if (rep.counters.count(name) == 0) {
    return;  // filtered out of this run
  }
  auto& c = rep.counters[name];
  for (const char* k : {"min_ns", "median_ns"}) {
    const double a = c[k];
    const double b = c[std::string("base_") + k];
    const double ratio = b > 0.0 ? a / b : 0.0;
    std::printf("%-26s %8.1f ns  vs  IpoVAJ execute %8.1f ns  ratio %6.2f  goal <= %.1f: %s  (%s per cycle)\n",
                name.c_str(), a, b, ratio, goal, ratio <= goal ? "met" : "MISSED", k);
  }
  std::printf("%-26s slowest single cycle %.1f ns (its clock reads included)\n", name.c_str(), c["max_cycle_ns"]);
  const double allocs = c["allocs_per_cycle"];
  std::printf("%-26s allocations per cycle %.3f: %s\n", name.c_str(), allocs, allocs == 0.0 ? "met" : "MISSED");
}

}  // namespace

// For a profiler or a cycle counter: KIN_GROUP_CYCLES=<n> runs n cycles of
// the group of KIN_GROUP=fallback3|fallback6|scara3|scara6 (the move planned
// again whenever it ends, as in the paired runs) and nothing else.
static int runGroupCyclesOnly(const char* count) {
  const char* which = std::getenv("KIN_GROUP");
  const std::string g = which != nullptr ? which : "fallback3";
  KinGroupSetup setup;
  setup.axes = g.back() == '6' ? 6 : 3;
  setup.trafo = g.rfind("scara", 0) == 0 ? Trafo::Scara : Trafo::Fallback;
  setup.x = 0.3;
  setup.y = 0.4;
  setup.addAxes = 0.2;
  auto group = std::make_unique<KinGroup>(setup);
  const long n = std::atol(count);
  long failures = 0;
  for (long i = 0; i < n; ++i) {
    const JobResult r = group->cycle();
    if (r == JOB_FINISHED) group->restart();
    if (isMotionFailure(r)) ++failures;
  }
  std::printf("%ld cycles of %s, %ld failed\n", n, g.c_str(), failures);
  return failures == 0 ? 0 : 1;
}

// The same for the asynchronous job: KIN_ASYNC_CYCLES=<n> runs n cycles of
// the six-axis job, or with KIN_ASYNC=six n steps of its six interpolators
// alone.
static int runAsyncCyclesOnly(const char* count) {
  const char* which = std::getenv("KIN_ASYNC");
  const long n = std::atol(count);
  long failures = 0;
  if (which != nullptr && std::string(which) == "six") {
    SixVaj six;
    for (long i = 0; i < n; ++i) six.step();
  } else {
    auto group = std::make_unique<AsyncGroup>();
    for (long i = 0; i < n; ++i) {
      if (isMotionFailure(group->cycle())) ++failures;
    }
  }
  std::printf("%ld cycles of %s, %ld failed\n", n, which != nullptr ? which : "job", failures);
  return failures == 0 ? 0 : 1;
}

int main(int argc, char** argv) {
  if (const char* count = std::getenv("KIN_GROUP_CYCLES")) {
    return runGroupCyclesOnly(count);
  }
  if (const char* count = std::getenv("KIN_ASYNC_CYCLES")) {
    return runAsyncCyclesOnly(count);
  }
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
  printShare(reporter, "BM_PairedAsyncJobDirectVsSixVAJ", "6 IpoVAJ execute");
  printShare(reporter, "BM_PairedAsyncIpoVsSixVAJ", "6 IpoVAJ execute");
  printShare(reporter, "BM_PairedAsyncRecordWriteVsSixVAJ", "6 IpoVAJ execute");
  printShare(reporter, "BM_PairedSetPointOneWriteVsSixVAJ", "6 IpoVAJ execute");
  printShare(reporter, "BM_PairedSetPointFourWritesVsSixVAJ", "6 IpoVAJ execute");
  for (const char* g : {"BM_GroupFallbackVsVAJ/3", "BM_GroupFallbackVsVAJ/6", "BM_GroupScaraVsVAJ/3",
                        "BM_GroupScaraVsVAJ/6"}) {
    printGroupPaired(reporter, g, 5.0);
  }
  // The same goal for the move's own work alone: where it is missed here,
  // the goal cannot be met.
  for (const char* g : {"BM_GroupDirectFallbackVsVAJ/3", "BM_GroupDirectFallbackVsVAJ/6",
                        "BM_GroupDirectScaraVsVAJ/3", "BM_GroupDirectScaraVsVAJ/6"}) {
    printGroupPaired(reporter, g, 5.0);
  }
  // No goal of its own: how much of the group's ratio the SCARA takes alone.
  for (const char* g : {"BM_ScaraBwdAloneVsVAJ/3", "BM_ScaraBwdAloneVsVAJ/6"}) {
    printShare(reporter, g, "IpoVAJ execute");
  }
  if (reporter.counters.count("BM_ClockReadsAlone") != 0) {
    std::printf("%-26s %8.1f ns median per sample, in both sides of every ratio above\n", "clock reads alone",
                reporter.counters["BM_ClockReadsAlone"]["median_ns"]);
  }
  benchmark::Shutdown();
  return 0;
}
