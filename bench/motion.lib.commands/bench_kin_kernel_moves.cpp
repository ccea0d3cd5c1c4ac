// Kinematics moves of the kernel over the job library's jobs, next to the
// interpolators they drive, in one run:
//  - preparation of a buffered absolute line of 100 mm (constant limits,
//    three axes, joint coordinates: the job library moves product
//    coordinates of a kinematics without transformation not at all) through
//    all its preparation lists, next to IpoIVAJ::prepare over one zone of
//    the same length and limits (the zone the interpolator job starts
//    from); goal within 5x, with the command layer's share. Run twice: with
//    the default system configuration (use-ipo-ivaj set: the line runs the
//    zone interpolator job) and without a system configuration (the raw
//    interpolator). The default line is also printed next to both of the
//    zone interpolator's preparation steps the job runs (prepare, then
//    calcPhaseEndCond) over the zone as the job forms it from the axes'
//    limits, which shows how much of the preparation is the interpolator's;
//  - one cycle of a six-axis asynchronous direct move of jerk-limited axes
//    (the whole cycle with the move less the same cycle with the kinematics
//    at rest) next to six IpoVAJ::execute calls of the same distances and
//    limits (the axes' own, scaled by the move's factors); goal within 2x.
// Each line prints both sides (min and median), the ratio and whether the
// goal was met.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

#include "kin_kernel_fixture.h"
#include "motion/commands/ext_dep_mgr.h"
#include "motion/core/debug_trace.h"
#include "motion/core/ipo/i_ipo.h"
#include "motion/core/ipo/ipo_factory.h"
#include "motion/core/ipo/ipo_ivaj.h"
#include "motion/core/ipo/ivaj/job_obj_kin_ivaj.h"
#include "motion/core/ipo/ivaj/zone_manager.h"
#include "void_run.h"

using namespace motion::core;
using namespace motion::core::cmd;
using namespace motion::core::cmd::kin;

namespace {

using Clock = std::chrono::steady_clock;

struct Stats {
  double min;
  double median;
};

Stats stats(std::vector<double> ns) {
  if (ns.empty()) return {0.0, 0.0};
  std::sort(ns.begin(), ns.end());
  return {ns.front(), ns[ns.size() / 2]};
}

double since(Clock::time_point t0) { return std::chrono::duration<double, std::nano>(Clock::now() - t0).count(); }

// A failed step (set-up, preparation, activation, a move that did not run
// as named) voids every verdict from there on, and the benchmark reports
// an error; so does a side with nothing measured.
using bench::check;
using bench::g_failed;

void report(const char* what, Stats cmd, Stats base, double goal) {
  const double ratio = base.median > 0.0 ? cmd.median / base.median : 0.0;
  std::printf("%-40s cmd min %10.1f ns median %10.1f ns | baseline min %9.1f ns median %9.1f ns | ratio %7.2f",
              what, cmd.min, cmd.median, base.min, base.median, ratio);
  const bool measured = cmd.median > 0.0 && base.median > 0.0;
  std::printf(" (goal %.1fx) %s\n", goal,
              g_failed ? "MISSED (a step failed, the run is void)"
                       : !measured ? "MISSED (nothing measured)" : ratio <= goal ? "met" : "MISSED");
}

// The kernel fixture without a test around it; a failed step of its set-up
// is printed by the test framework and ends the benchmark's line.
class Bench : public kernel_e2e::KinKernelFixture {
 public:
  explicit Bench(int n) { axisCount = n; }
  void TestBody() override {}
  bool up() {
    fpSetUp();
    if (testing::Test::HasFailure()) return false;
    powerAndEnable();
    return !testing::Test::HasFailure();
  }
  void down() { fpTearDown(); }
  // Jerk limits (m/s³) the axes get before they run; none when 0.
  double axisJerk = 0.0;
  void configureAxis(ObjAxs* a, int) override {
    if (axisJerk <= 0.0) return;
    cfg::IAxsCfg* c = a->getAxsCfg();
    cfg::AxsLimT l = c->getLim();
    l.jerkAcc = axisJerk;
    l.jerkDec = axisJerk;
    ASSERT_TRUE(c->setLim(l));
  }
  cfg::AxsLimT axisLim(int index) {
    const std::vector<ObjAxs*> all = axes();
    return all[static_cast<std::size_t>(index)]->getAxsCfg()->getLim();
  }
  // A move in joint coordinates of the first axisCount values.
  std::uint64_t add(KinCmdType type, const double* target, const DynamicLimitsT& lim) {
    KinCmdMoveDataT r;
    for (double& v : r.targetPos) v = 0.0;
    for (int k = 0; k < axisCount; ++k) r.targetPos[k] = target[k];
    r.cos = static_cast<::motion::core::cmd::kin::CmdTargetCOS>(static_cast<std::int32_t>(CmdTargetCOS::ACS));
    r.lim = lim;
    const KinCmdMoveDatum line(r);
    const KinCmdMoveDirectAsyncDatum async(r);
    const bool isAsync = type == KinCmdType::MOVE_DIRECT_ASYNC_ABS;
    return addKin(type, isAsync ? static_cast<const IContainer*>(&async) : &line);
  }
  bool inState(std::uint64_t id, CmdState s) { return kin->getCmdState(id) == s; }
  ObjKin* kinematics() { return kin; }
  void oneCycle() { kinCycle(); }
  // The sequence manager's cycle alone, timed; the preparation round after it.
  double timedCycle() {
    seq->determineState();
    const auto t0 = Clock::now();
    seq->execute();
    const double ns = since(t0);
    (void)axis->prepare();
    for (ObjAxs* other : others) (void)other->prepare();
    (void)kin->prepare();
    return ns;
  }
};

const DynamicLimitsT kLineLim{1.0, 10.0, 10.0, 100.0, 100.0, 0, 0};

// ---- preparation of a line -------------------------------------------------

ipo::ZoneEffLimits zoneOf(double vel, double acc, double jrk, double decCfg, double jrkDecCfg) {
  ipo::ZoneEffLimits z;
  z.velMax = vel;
  z.accMax = z.decMax = z.decRedu = acc;
  z.jrkAccMax = z.jrkDecMax = jrk;
  z.decCfg = decCfg;
  z.jrkDecCfg = z.jrkDecRedu = jrkDecCfg;
  z.wayEnd = z.dWay = 0.1;
  return z;
}

// IpoIVAJ::prepare over one zone of 100 mm, optionally followed by
// calcPhaseEndCond as the zone interpolator job runs it; only the
// interpolator's calls are timed.
Stats ipoPreparation(const ipo::ZoneEffLimits& limits, bool withEndCond) {
  std::vector<double> base;
  std::unique_ptr<ipo::IIpo> proto(getIpo(ipo::IPO_KIND_IVAJ));
  for (int i = 0; i < 40 && proto != nullptr; ++i) {
    job::ZoneManager zones;
    ipo::Zone z;
    z.limits = limits;
    z.phaseEndCond.velEndLimit = 0.0;
    if (zones.init(nullptr, z) == nullptr) break;
    std::unique_ptr<ipo::IIpo> ipo(proto->createNew());
    ipo->toIVAJ()->setZoneManager(&zones);
    ipo->setStartVelocity(0.0);
    ipo->setEndVelocity(0.0);
    ipo->setActCmdVelocity(kLineLim.vel);
    ipo->setCmdMaxVelocity(kLineLim.vel);
    ipo->setCmdMaxAcceleration(kLineLim.acc);
    ipo->setCmdMaxDeceleration(kLineLim.dec);
    ipo->setCmdMaxJerkAcc(kLineLim.jerkAcc);
    ipo->setCmdMaxJerkDec(kLineLim.jerkDec);
    ipo->setTargetIpoDistance(0.1);
    const auto t0 = Clock::now();
    const MotionResult r = ipo->prepare();
    const MotionResult e = withEndCond && !isMotionFailure(r) ? ipo->toIVAJ()->calcPhaseEndCond() : r;
    const double ns = since(t0);
    benchmark::DoNotOptimize(e);
    if (isMotionFailure(r) || (withEndCond && isMotionFailure(e) && e != ipo::PREP_CMD_DONE)) {
      std::printf("IpoIVAJ preparation failed: 0x%08X 0x%08X\n", static_cast<unsigned>(r), static_cast<unsigned>(e));
      check(false, "IpoIVAJ preparation");
      break;
    }
    base.push_back(ns);
  }
  return stats(base);
}

void benchLinePreparation(bool defaultSysCfg) {
  const char* name = defaultSysCfg ? "line of 100 mm, preparation" : "line, raw ipo (no sys cfg), preparation";
  motion::commands::SysCfgItems sys;
  if (defaultSysCfg) {
    (void)sys.setItem<bool>(cfg::SysCfgFlatItemsEnum::USE_IPO_IVAJ, true);
    motion::commands::ExtDepMgr::getInstance().setSysCfg(&sys);
  } else {
    motion::commands::ExtDepMgr::getInstance().setSysCfg(nullptr);
  }
  Bench k(3);
  if (!k.up()) {
    check(false, "line preparation: set-up");
    k.down();
    motion::commands::ExtDepMgr::getInstance().setSysCfg(nullptr);
    return;
  }
  std::vector<double> cmd;
  for (int i = 0; i < 40; ++i) {
    const double target[3] = {(i % 2 == 0) ? 0.1 : 0.0, 0.0, 0.0};
    const std::uint64_t id = k.add(KinCmdType::MOVE_ABS, target, kLineLim);
    if (!check(id != 0, "line preparation: adding the line")) break;
    const auto t0 = Clock::now();
    for (int n = 0; n < 100 && k.inState(id, CmdState::INBUFFER); ++n) (void)k.kinematics()->prepare();
    const double ns = since(t0);
    if (!k.inState(id, CmdState::PREPARED)) {
      std::printf("line preparation: command not prepared: %s\n", k.kinematics()->getDiagnosis()->getDescription().c_str());
      check(false, "line preparation");
      break;
    }
    cmd.push_back(ns);
    // The line runs on the job the configuration names: the zone
    // interpolator's with use-ipo-ivaj set, the raw interpolator's without.
    bool seen = false;
    for (int n = 0; n < 20000 && !k.inState(id, CmdState::DONE); ++n) {
      k.oneCycle();
      ICmdFrame* frame = k.kinematics()->getActiveCommand();
      if (seen || frame == nullptr || frame->getId() != id) continue;
      seen = true;
      ICmd* active = frame->getCommand();
      const bool zoneJob = active != nullptr && active->getJobObject(ipo::JobObjKinIVAJ::ID) != nullptr;
      check(zoneJob == defaultSysCfg, "line preparation: the line's interpolator job");
    }
    if (!check(seen, "line preparation: activating the line")) break;
    if (!k.inState(id, CmdState::DONE)) {
      check(false, "line preparation: the line's end");
      break;
    }
  }
  k.down();
  motion::commands::ExtDepMgr::getInstance().setSysCfg(nullptr);

  // The interpolator alone over one zone of the line: the command's limits
  // (as before), and the limits the job's zone gets from the fixture's axes
  // (0.1 m/s, 2 m/s², configured deceleration jerk 2000 m/s³) with both of
  // the interpolator's preparation steps the job runs.
  const ipo::ZoneEffLimits cmdZone = zoneOf(kLineLim.vel, kLineLim.acc, kLineLim.jerkAcc, kLineLim.acc,
                                            kLineLim.jerkDec);
  const ipo::ZoneEffLimits axisZone = zoneOf(0.1, 2.0, 100.0, 2.0, 2000.0);
  const Stats c = stats(cmd);
  const Stats b = ipoPreparation(cmdZone, false);
  report(name, c, b, 5.0);
  if (c.median > 0.0) {
    std::printf("%-40s %.0f %% of the preparation outside IpoIVAJ::prepare (%zu samples)\n", "command layer's share",
                100.0 * std::max(0.0, c.median - b.median) / c.median, cmd.size());
  }
  if (defaultSysCfg) {
    const Stats p = ipoPreparation(axisZone, false);
    const Stats e = ipoPreparation(axisZone, true);
    std::printf("%-40s prepare median %.1f ns | prepare + calcPhaseEndCond median %.1f ns\n",
                "IpoIVAJ, zone as the job forms it", p.median, e.median);
    report("line, next to both interpolator steps", c, e, 5.0);
    if (c.median > 0.0) {
      std::printf("%-40s %.0f %% of the preparation outside the interpolator's two steps\n", "command layer's share",
                  100.0 * std::max(0.0, c.median - e.median) / c.median);
    }
  }
}

// ---- cycle of a six-axis asynchronous direct move ---------------------------

void benchAsyncCycle() {
  const DynamicLimitsT lim{0.01, 1.0, 1.0, 1.0, 1.0, 0, 0};
  const double target[6] = {0.05, -0.04, 0.03, -0.05, 0.045, 0.035};
  Bench k(6);
  // Jerk-limited axes: the move runs one IpoVAJ per axis, as the baseline.
  k.axisJerk = 100.0;
  if (!k.up()) {
    check(false, "asynchronous direct move: set-up");
    k.down();
    return;
  }
  std::vector<double> idle;
  for (int i = 0; i < 2000; ++i) idle.push_back(k.timedCycle());
  const std::uint64_t id = k.add(KinCmdType::MOVE_DIRECT_ASYNC_ABS, target, lim);
  for (int n = 0; n < 100 && id != 0 && !k.inState(id, CmdState::ACTIVE); ++n) k.oneCycle();
  if (id == 0 || !k.inState(id, CmdState::ACTIVE)) {
    std::printf("asynchronous direct move: not active: %s\n", k.kinematics()->getDiagnosis()->getDescription().c_str());
    check(false, "asynchronous direct move: activation");
    k.down();
    return;
  }
  std::vector<double> moving;
  for (int i = 0; i < 2000 && k.inState(id, CmdState::ACTIVE); ++i) moving.push_back(k.timedCycle());
  // Moving to its end, not stopped by an error on the way.
  check((k.inState(id, CmdState::ACTIVE) || k.inState(id, CmdState::DONE)) &&
            k.kinematics()->getErrLevel()->load() == ErrLevel::UNDEFINED,
        "asynchronous direct move: its cycles");
  const double cycleTime = k.kinematics()->getCycleTime();
  cfg::AxsLimT axisLim[6];
  for (int a = 0; a < 6; ++a) axisLim[a] = k.axisLim(a);
  k.down();

  // Six interpolators over the same distances and limits, one call each.
  std::vector<std::unique_ptr<ipo::IIpo>> ipos;
  for (int a = 0; a < 6; ++a) {
    std::unique_ptr<ipo::IIpo> ipo(getIpo(ipo::IPO_KIND_VAJ));
    if (ipo == nullptr) return;
    // The axis' own limits scaled by the move's factors, as the move plans them.
    const cfg::AxsLimT& l = axisLim[a];
    const double vel = (target[a] > 0.0 ? l.velPos : l.velNeg) * lim.vel;
    ipo->setCmdMaxVelocity(vel);
    ipo->setCmdMaxAcceleration(l.acc * lim.acc);
    ipo->setCmdMaxDeceleration(l.dec * lim.dec);
    ipo->setCmdMaxJerkAcc(l.jerkAcc * lim.jerkAcc);
    ipo->setCmdMaxJerkDec(l.jerkDec * lim.jerkDec);
    ipo->setActCmdVelocity(vel);
    ipo->setTargetIpoDistance(std::fabs(target[a]));  // the way; its sign costs nothing
    const MotionResult r = ipo->prepare();
    if (isMotionFailure(r)) {
      std::printf("IpoVAJ::prepare failed: 0x%08X\n", static_cast<unsigned>(r));
      check(false, "IpoVAJ::prepare");
      return;
    }
    ipos.push_back(std::move(ipo));
  }
  std::vector<double> six;
  const double dt = cycleTime > 0.0 ? cycleTime : 0.001;
  bool executed = true;
  for (std::size_t i = 0; i < moving.size(); ++i) {
    double p[6], v[6], acc[6], j[6];
    const double t = dt * static_cast<double>(i + 100);
    const auto t0 = Clock::now();
    for (int a = 0; a < 6; ++a) executed &= !isMotionFailure(ipos[a]->execute(t, &p[a], &v[a], &acc[a], &j[a]));
    six.push_back(since(t0));
    benchmark::DoNotOptimize(p);
  }
  check(executed, "IpoVAJ::execute");
  const Stats i = stats(idle);
  const Stats m = stats(moving);
  const Stats s = stats(six);
  const auto slowest = [](const std::vector<double>& v) { return v.empty() ? 0.0 : *std::max_element(v.begin(), v.end()); };
  std::printf("%-40s moving min %.1f median %.1f ns | at rest min %.1f median %.1f ns (%zu cycles)\n",
              "six-axis cycle, whole", m.min, m.median, i.min, i.median, moving.size());
  std::printf("%-40s moving %.1f ns | at rest %.1f ns | six IpoVAJ::execute %.1f ns\n", "slowest single cycle",
              slowest(moving), slowest(idle), slowest(six));
  report("six-axis asynchronous direct move cycle", Stats{std::max(0.0, m.min - i.min), std::max(0.0, m.median - i.median)},
         s, 2.0);
}

void tracesOff() {
  common::log::trace::EnablingState off(false, false, false);
  DebugTrace::setTraceEnablingState(off);
}

// Apart, so that either can be run on its own (--benchmark_filter).
void BM_KinKernelLinePreparation(benchmark::State& state) {
  tracesOff();
  g_failed = false;
  for (auto _ : state) {
    benchLinePreparation(true);
    benchLinePreparation(false);
  }
  if (g_failed) state.SkipWithError("a step failed");
}
BENCHMARK(BM_KinKernelLinePreparation)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_KinKernelAsyncDirectCycle(benchmark::State& state) {
  tracesOff();
  g_failed = false;
  for (auto _ : state) benchAsyncCycle();
  if (g_failed) state.SkipWithError("a step failed");
}
BENCHMARK(BM_KinKernelAsyncDirectCycle)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
