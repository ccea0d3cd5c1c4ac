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
#include "motion/core/cmd/axs/axs_slave_view.h"
#include "motion/core/debug_trace.h"
#include "motion/core/ipo/ipo_stop.h"
#include "motion/core/math/math_basic.h"
#include "testing/alloc_counter.h"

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

void report(const char* what, Stats cmd, Stats base, double goal) {
  const double ratio = cmd.median / base.median;
  std::printf("%-36s cmd min %9.1f ns median %9.1f ns | baseline min %9.1f ns median %9.1f ns | ratio %5.2f (goal %.0fx) %s\n",
              what, cmd.min, cmd.median, base.min, base.median, ratio, goal, ratio <= goal ? "met" : "MISSED");
}

// An axis whose slave part is one master position the benchmark writes.
class SlaveAxis : public cmdtest::AxisDouble, public IAxsSlaveView {
 public:
  bool slaveHasMaster() const override { return true; }
  MotionResult readSlaveMasterState(ErrLevel& level, std::uint32_t) const override {
    level = ErrLevel::UNDEFINED;
    return 0x140000;
  }
  MotionResult readSlaveMasterValues(double* pos, double* vel, double* acc, std::uint32_t) const override {
    *pos = masterPos;
    if (vel != nullptr) *vel = 0.0;
    if (acc != nullptr) *acc = 0.0;
    return 0x140000;
  }
  MotionResult detachFromKinMaster() override { return 0x140000; }
  MotionResult detachFromGantryMaster() override { return 0x140000; }
  MotionResult addAxisEStop(bool) override { return 0x140000; }
  double masterPos = 0.0;
};

void runAll() {
  common::log::trace::EnablingState off(false, false, false);
  DebugTrace::setTraceEnablingState(off);
  cmdtest::JobEnv env;
  dia::CmdSourceInfo src{};

  // E-stop: 200 axes at 0.1 m/s 0.3 m before the upper limit with a small configured
  // deceleration, so that every planning runs the whole search.
  {
    constexpr int kAxes = 200;
    std::vector<std::unique_ptr<cmdtest::AxisDouble>> axes;
    std::vector<std::unique_ptr<AxsCmdEmergencyStop>> cmds;
    std::vector<std::unique_ptr<cmdtest::FrameDouble>> frames;
    for (int i = 0; i < kAxes; ++i) {
      axes.push_back(std::make_unique<cmdtest::AxisDouble>());
      cmdtest::AxisDouble& a = *axes.back();
      a.m_data.setIpoPos(999.7);
      a.m_data.setIpoVel(0.1);
      a.m_cfg.getErrHandleCfg()->setEstopType(cfg::DeviceErrType::NO_ERR, 1);
      a.m_cfg.getErrHandleCfg()->setUserEstopLim(cfg::EStopLimT{0.01, 0.0});
      a.m_data.setDevErrType(cfg::DeviceErrType::NO_ERR);
      auto c = std::make_unique<AxsCmdEmergencyStop>();
      a.registerInterfaceOutputs(c.get());
      c->init(src);
      frames.push_back(std::make_unique<cmdtest::FrameDouble>(i + 1, c.get()));
      c->setFrame(frames.back().get());
      c->resetCmdState();
      cmds.push_back(std::move(c));
    }
    double slowest = 0.0;
    const Stats plan = measure(10, kAxes / 10, [&](int i) {
      const auto t0 = std::chrono::steady_clock::now();
      benchmark::DoNotOptimize(cmds[i]->preExecute());
      slowest = std::max(slowest, std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - t0).count());
    });
    if (cmds.front()->getEvaluations() != 5) {
      std::printf("E-stop planning used %u evaluations, not the full search\n", cmds.front()->getEvaluations());
    }
    ipo::IpoStop stopIpo;
    const Stats planBase = measure(10, kAxes / 10, [&](int) {
      stopIpo.setCmdMaxDeceleration(0.01);
      stopIpo.setCmdMaxJerkDec(0.0);
      stopIpo.setStartVelocity(0.1);
      stopIpo.setStartAcceleration(0.0);
      stopIpo.activateRecalculation();
      benchmark::DoNotOptimize(stopIpo.prepare());
    });
    report("E-stop planning vs IpoStop::prepare", plan, planBase, 6.0);
    std::printf("%-36s %9.1f ns\n", "slowest single E-stop activation", slowest);

    AxsCmdEmergencyStop* one = cmds.front().get();
    const long before = testing_support::allocationCount();
    for (int i = 0; i < 2000; ++i) benchmark::DoNotOptimize(one->eStopIpoExecute());
    const long allocated = testing_support::allocationCount() - before;
    // Rewound each batch so the ramp is measured, not the finish.
    one->resetCmdState();
    (void)one->preExecute();
    const Stats exec = measure(50, 20, [&](int) { benchmark::DoNotOptimize(one->eStopIpoExecute()); });
    double t = 0.0;
    const Stats execBase = measure(50, 20, [&](int) {
      t += kCycle;
      double p, v, ac, j;
      benchmark::DoNotOptimize(stopIpo.execute(t, &p, &v, &ac, &j));
    });
    report("E-stop braking vs IpoStop::execute", exec, execBase, 2.0);
    std::printf("%-36s %ld allocations in 2000 cycles %s\n", "E-stop allocations", allocated,
                allocated == 0 ? "(goal met)" : "(goal MISSED)");
  }

  // Kinematics slave per cycle.
  {
    SlaveAxis a;
    AxsCmdSlave cmd;
    a.registerInterfaceOutputs(&cmd);
    cmd.init(src);
    cmdtest::FrameDouble frame(1, &cmd);
    cmd.setFrame(&frame);
    cmd.execute();  // primes the list
    const long before = testing_support::allocationCount();
    for (int i = 0; i < 10000; ++i) {
      a.masterPos += 1e-5;
      benchmark::DoNotOptimize(cmd.execute());
    }
    const long allocated = testing_support::allocationCount() - before;
    const Stats exec = measure(50, 1000, [&](int) {
      a.masterPos += 1e-5;
      benchmark::DoNotOptimize(cmd.execute());
    });
    double list[4] = {0.0, 1e-5, 2e-5, 3e-5};
    data::AxsData* d = &a.m_data;
    const Stats base = measure(50, 1000, [&](int) {
      list[0] = list[1];
      list[1] = list[2];
      list[2] = list[3];
      list[3] += 1e-5;
      ipo::TrajectoryParam v;
      math::Position::calcVelAccJrkFromPosList(list, v, false, 0.0, kCycle);
      d->setIpoPos(v.pos);
      d->setIpoVel(v.vel);
      d->setIpoAcc(v.acc);
      d->setIpoJrk(v.jrk);
    });
    report("slave cycle vs calcVelAccJrk + write", exec, base, 2.0);
    std::printf("%-36s %ld allocations in 10000 cycles %s\n", "slave allocations", allocated,
                allocated == 0 ? "(goal met)" : "(goal MISSED)");
  }
}

void BM_ErrorCommands(benchmark::State& state) {
  for (auto _ : state) {
    runAll();
  }
}
BENCHMARK(BM_ErrorCommands)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
