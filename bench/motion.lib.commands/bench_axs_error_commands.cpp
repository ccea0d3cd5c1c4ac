// Emergency stop and slave command against what they are built on, in one run:
//  - E-stop planning in its pre-execution (up to five IpoStop preparations,
//    here the full five of the blend-factor search) next to one
//    IpoStop::prepare; goal within 6x; the slowest single activation printed;
//  - E-stop braking per cycle next to IpoStop::execute; goal within 2x, no
//    allocation per cycle;
//  - kinematics slave per cycle next to one calcVelAccJrkFromPosList call and
//    a write of four values; goal within 2x, no allocation per cycle.
// Each line prints both sides (min and median of batches), the ratio and
// whether the goal was met.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <new>
#include <vector>

#include "axis_fixture.h"
#include "frame_double.h"
#include "motion/core/cmd/axs/axs_cmd_estop.h"
#include "motion/core/cmd/axs/axs_cmd_slave.h"
#include "motion/core/coupling/obj_master_slave.h"
#include "motion/core/debug_trace.h"
#include "motion/core/ipo/ipo_stop.h"
#include "motion/core/math/math_basic.h"
#include "testing/alloc_counter.h"
#include "void_run.h"
#include "axs_cmd_estop_test_access.h"

using namespace motion::core;
using namespace motion::core::cmd;
using namespace motion::core::cmd::axs;

namespace {

constexpr double kCycle = 0.001;

struct Stats {
  double min;
  double median;
};

template <typename Op>
Stats measure(int batches, int n, Op op) {
  std::vector<double> ns;
  ns.reserve(batches);
  for (int b = 0; b < batches; ++b) {
    const auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < n; ++i) op(b * n + i);
    ns.push_back(std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - t0).count() / n);
  }
  std::sort(ns.begin(), ns.end());
  return {ns.front(), ns[ns.size() / 2]};
}

// A failed step (set-up, activation, a measured call, a planning that did
// not run the full search, a braking that ended) voids every verdict from
// there on, and the benchmark reports an error.
using bench::check;
using bench::g_failed;
using bench::verdict;

void report(const char* what, Stats cmd, Stats base, double goal) {
  const double ratio = cmd.median / base.median;
  std::printf("%-36s cmd min %9.1f ns median %9.1f ns | baseline min %9.1f ns median %9.1f ns | ratio %5.2f (goal %.0fx) %s\n",
              what, cmd.min, cmd.median, base.min, base.median, ratio, goal, verdict(ratio <= goal));
}

// An axis whose slave part reads one master position the benchmark writes.
class SlaveAxis : public cmdtest::AxisDouble {
 public:
  SlaveAxis() { (void)m_slavePart.attachToGantryMaster(&masterPos, &m_zero, &m_zero, &m_level, "master", true); }
  IObjSlave* getSlave() override { return &m_slavePart; }
  double masterPos = 0.0;

 private:
  double m_zero = 0.0;
  ErrLevel m_level = ErrLevel::UNDEFINED;
  ObjSlave m_slavePart;
};

void runAll() {
  common::log::trace::EnablingState off(false, false, false);
  DebugTrace::setTraceEnablingState(off);
  cmdtest::JobEnv env;
  dia::CmdSourceInfo src{};

  // An E-stop of an axis at 0.1 m/s at `pos` with a small configured
  // deceleration (0.01), made and initialised as the axis adds it.
  auto makeEStop = [&](cmdtest::AxisDouble& a, double pos, std::uint64_t id,
                       std::vector<std::unique_ptr<cmdtest::FrameDouble>>& frames) {
    a.m_data.setIpoPos(pos);
    a.m_data.setIpoVel(0.1);
    a.m_cfg.getErrHandleCfg()->setEstopType(cfg::DeviceErrType::NO_ERR, 1);
    a.m_cfg.getErrHandleCfg()->setUserEstopLim(cfg::EStopLimT{0.01, 0.0});
    a.m_data.setDevErrType(cfg::DeviceErrType::NO_ERR);
    auto c = std::make_unique<AxsCmdEmergencyStop>();
    a.registerInterfaceOutputs(c.get());
    check(!isCmdFailure(c->init(src)), "E-stop init");
    frames.push_back(std::make_unique<cmdtest::FrameDouble>(id, c.get()));
    c->setFrame(frames.back().get());
    c->resetCmdState();
    return c;
  };

  // E-stop: 200 axes 0.3 m before the upper limit, so that every planning
  // runs the whole search.
  {
    constexpr int kAxes = 200;
    std::vector<std::unique_ptr<cmdtest::AxisDouble>> axes;
    std::vector<std::unique_ptr<AxsCmdEmergencyStop>> cmds;
    std::vector<std::unique_ptr<cmdtest::FrameDouble>> frames;
    for (int i = 0; i < kAxes; ++i) {
      axes.push_back(std::make_unique<cmdtest::AxisDouble>());
      cmds.push_back(makeEStop(*axes.back(), 999.7, i + 1, frames));
    }
    double slowest = 0.0;
    bool planned = true;
    const Stats plan = measure(10, kAxes / 10, [&](int i) {
      const auto t0 = std::chrono::steady_clock::now();
      const CmdResult r = cmds[i]->preExecute();
      slowest = std::max(slowest, std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - t0).count());
      planned &= !isCmdFailure(r);
    });
    check(planned, "E-stop planning");
    // The figure is of the full search: a planning that ended inside with
    // the configured deceleration (0.01) made one evaluation, not five.
    for (const auto& c : cmds) {
      if (!(AxsCmdEmergencyStopTestAccess::plannedDec(*c) > 0.01)) {
        std::printf("E-stop planning kept the configured deceleration, not the full search\n");
        check(false, "E-stop planning's full search");
        break;
      }
    }
    ipo::IpoStop stopIpo;
    bool basePlanned = true;
    const Stats planBase = measure(10, kAxes / 10, [&](int) {
      stopIpo.setCmdMaxDeceleration(0.01);
      stopIpo.setCmdMaxJerkDec(0.0);
      stopIpo.setStartVelocity(0.1);
      stopIpo.setStartAcceleration(0.0);
      stopIpo.activateRecalculation();
      basePlanned &= !isMotionFailure(stopIpo.prepare());
    });
    check(basePlanned, "IpoStop::prepare");
    report("E-stop planning vs IpoStop::prepare", plan, planBase, 6.0);
    std::printf("%-36s %9.1f ns\n", "slowest single E-stop activation", slowest);

    // Braking: the searched stops above end within a cycle, so the ramp is
    // that of an axis far from its limit, planned at once with the
    // configured 0.01 (10 s), the baseline's profile. Every cycle measured
    // must still be braking.
    cmdtest::AxisDouble farAxis;
    std::unique_ptr<AxsCmdEmergencyStop> one = makeEStop(farAxis, 0.0, kAxes + 1, frames);
    check(!isCmdFailure(one->preExecute()), "E-stop planning far from the limit");
    bool braking = true;
    const long before = testing_support::allocationCount();
    for (int i = 0; i < 2000; ++i) braking &= one->eStopIpoExecute() == STS_IN_WORK;
    const long allocated = testing_support::allocationCount() - before;
    const Stats exec = measure(50, 20, [&](int) { braking &= one->eStopIpoExecute() == STS_IN_WORK; });
    check(braking, "E-stop braking");
    double t = 0.0;
    bool executed = true;
    const Stats execBase = measure(50, 20, [&](int) {
      t += kCycle;
      double p, v, ac, j;
      executed &= !isMotionFailure(stopIpo.execute(t, &p, &v, &ac, &j));
    });
    check(executed, "IpoStop::execute");
    report("E-stop braking vs IpoStop::execute", exec, execBase, 2.0);
    std::printf("%-36s %ld allocations in 2000 cycles %s\n", "E-stop allocations", allocated,
                g_failed ? "(void)" : allocated == 0 ? "(goal met)" : "(goal MISSED)");
  }

  // Kinematics slave per cycle.
  {
    SlaveAxis a;
    AxsCmdSlave cmd;
    a.registerInterfaceOutputs(&cmd);
    check(!isCmdFailure(cmd.init(src)), "slave init");
    cmdtest::FrameDouble frame(1, &cmd);
    cmd.setFrame(&frame);
    check(!isCmdFailure(cmd.execute()), "slave's first cycle");  // primes the list
    bool ran = true;
    const long before = testing_support::allocationCount();
    for (int i = 0; i < 10000; ++i) {
      a.masterPos += 1e-5;
      ran &= !isCmdFailure(cmd.execute());
    }
    const long allocated = testing_support::allocationCount() - before;
    const Stats exec = measure(50, 1000, [&](int) {
      a.masterPos += 1e-5;
      ran &= !isCmdFailure(cmd.execute());
    });
    check(ran, "slave cycles");
    double list[4] = {0.0, 1e-5, 2e-5, 3e-5};
    data::AxsData* d = &a.m_data;
    const Stats base = measure(50, 1000, [&](int) {
      list[0] = list[1];
      list[1] = list[2];
      list[2] = list[3];
      list[3] += 1e-5;
      ipo::TrajectoryParam v;
      Position::calcVelAccJrkFromPosList(list, v, false, 0.0, kCycle);
      d->setIpoPos(v.pos);
      d->setIpoVel(v.vel);
      d->setIpoAcc(v.acc);
      d->setIpoJrk(v.jrk);
    });
    report("slave cycle vs calcVelAccJrk + write", exec, base, 2.0);
    std::printf("%-36s %ld allocations in 10000 cycles %s\n", "slave allocations", allocated,
                g_failed ? "(void)" : allocated == 0 ? "(goal met)" : "(goal MISSED)");
  }
}

void BM_ErrorCommands(benchmark::State& state) {
  for (auto _ : state) {
    runAll();
  }
  if (g_failed) state.SkipWithError("a step failed");
}
BENCHMARK(BM_ErrorCommands)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
