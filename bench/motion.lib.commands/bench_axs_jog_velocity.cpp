// Jog and velocity commands over the job library's interpolation jobs,
// against the interpolators those jobs run, in one run:
//  - activation (the pre-execution that plans the motion) next to one
//    prepare of the acceleration-limited position profile getIpo(IPO_KIND_VA)
//    (jog: its limits have no jerk, and the job runs that profile then) or
//    of the acceleration-limited velocity profile getIpo(5) (velocity);
//  - execution per cycle next to one execute of the same interpolator; goal
//    within 2x, no allocation per cycle.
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
#include "motion/core/cmd/axs/axs_cmd_jog.h"
#include "motion/core/cmd/axs/axs_cmd_vel_trq.h"
#include "motion/core/debug_trace.h"
#include "motion/core/ipo/ipo_factory.h"
#include "motion/core/ipo/ipo_vaj.h"
#include "motion/core/ipo/job_obj_ipo_axs.h"
#include "motion/core/ipo/job_obj_ipo_axs_vel.h"
#include "testing/alloc_counter.h"
#include "void_run.h"

using namespace motion::core;
using namespace motion::core::cmd;
using namespace motion::core::cmd::axs;

namespace {

constexpr double kCycle = 0.001;
// With these values the ramp lasts kVel / kAcc = 0.1 s, which is 100 cycles of kCycle.
constexpr double kVel = 10.0, kAcc = 100.0;

struct Stats {
  double min;
  double median;
};

// Times `batches` batches of `n` calls and keeps each batch's mean per call, so the clock is read
// only twice per batch. Both counts must be above zero. For an even number of batches the median
// is the upper of the two middle values: index 5, the sixth smallest, of 10.
template <typename Op>
Stats measure(int batches, int n, Op op) {
  std::vector<double> ns;
  ns.reserve(batches);
  for (int b = 0; b < batches; ++b) {
    const auto t0 = std::chrono::steady_clock::now();
    // The index runs on across batches, from 0 to batches * n - 1, and no value comes twice. The
    // activation measurement relies on this to take a fresh rig for each call.
    for (int i = 0; i < n; ++i) op(b * n + i);
    ns.push_back(std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - t0).count() / n);
  }
  std::sort(ns.begin(), ns.end());
  return {ns.front(), ns[ns.size() / 2]};
}

// A failed step (set-up, activation, a measured call) voids every verdict
// from there on, and the benchmark reports an error.
using bench::check;
using bench::g_failed;
using bench::verdict;

// The ratio is taken from the medians, so a single disturbed batch hardly moves it; a ratio equal
// to the goal still meets it.
void report(const char* what, Stats cmd, Stats base, double goal) {
  const double ratio = cmd.median / base.median;
  std::printf("%-36s cmd min %9.1f ns median %9.1f ns | baseline min %9.1f ns median %9.1f ns | ratio %5.2f (goal %.0fx) %s\n",
              what, cmd.min, cmd.median, base.min, base.median, ratio, goal, verdict(ratio <= goal));
}

class CycleAxis : public cmdtest::AxisDouble {
 public:
  double getCycleTime() const override { return kCycle; }
  double getRemainingCycleTime() const override { return remaining; }
  void setRemainingCycleTime(double seconds) override { remaining = seconds; }
  // Overriding one overload hides the others of that name in the base; the using declaration below
  // brings them back.
  ICmdFrame* getActiveCommand() const override { return active; }
  using cmdtest::AxisDouble::getActiveCommand;
  double remaining = 0.0;
};

class Env : public cmdtest::JobEnv {
 public:
  Env() {
    std::unique_ptr<IAmCreatable> ipo = std::make_unique<ipo::JobObjIpoAxs>();
    factory()->registerObj(ipo, ObjFactoryType::JOB_OBJECT);
    std::unique_ptr<IAmCreatable> vel = std::make_unique<ipo::JobObjIpoAxsVel>();
    factory()->registerObj(vel, ObjFactoryType::JOB_OBJECT);
    std::unique_ptr<IAmCreatable> opMode = std::make_unique<cmdtest::OpModeJobObjectDouble>();
    factory()->registerObj(opMode, ObjFactoryType::JOB_OBJECT);
  }
};

// Rigs are handed around by unique_ptr, so the axis keeps its address while the vector of rigs
// grows; the set-up passes that address to the command.
struct Rig {
  CycleAxis axis;
  std::unique_ptr<AxsCmd> cmd;
  std::unique_ptr<cmdtest::FrameDouble> frame;
};

std::unique_ptr<Rig> jogRig(std::uint64_t id) {
  auto rig = std::make_unique<Rig>();
  rig->axis.m_cfg.setLimVelPos(kVel);
  rig->axis.m_cfg.setLimVelNeg(kVel);
  auto cmd = std::make_unique<AxsCmdJog>(AxsCmdType::AXS_CMD_JOG_ABS);
  dia::CmdSourceInfo src{};
  rig->axis.registerInterfaceOutputs(cmd.get());
  const CmdResult init = cmd->init(src);
  AxsCmdJogDataT r;
  r.direction = 1.0;
  r.limits = DynamicLimitsT{kVel, kAcc, kAcc, 0, 0, 0, 0};
  AxsCmdJogDatum d(r);
  // The && skips setCmdValues when init has failed, so one check covers both steps.
  check(!isCmdFailure(init) && !isCmdFailure(cmd->setCmdValues(&d, src, &rig->axis, false)), "jog init and values");
  rig->frame = std::make_unique<cmdtest::FrameDouble>(id, cmd.get());
  cmd->setFrame(rig->frame.get());
  cmd->resetCmdState();
  // CycleAxis reports this frame as its active command. The raw pointers taken before the move
  // below stay valid, since moving the unique_ptr does not move the command.
  rig->axis.active = rig->frame.get();
  rig->cmd = std::move(cmd);
  return rig;
}

// Same order of steps as jogRig. The zero jerks in the limits match those set on the baseline
// profile in runAll; change both together, or the two sides plan different motions.
std::unique_ptr<Rig> velocityRig(std::uint64_t id) {
  auto rig = std::make_unique<Rig>();
  rig->axis.m_cfg.setLimVelPos(kVel);
  rig->axis.m_cfg.setLimVelNeg(kVel);
  auto cmd = std::make_unique<AxsCmdVelocity>(false);
  dia::CmdSourceInfo src{};
  rig->axis.registerInterfaceOutputs(cmd.get());
  const CmdResult init = cmd->init(src);
  AxsCmdVelDatum d(AxsCmdVelDataT{kVel, false, DynamicLimitsT{kVel, kAcc, kAcc, 0, 0, 0, 0}});
  check(!isCmdFailure(init) && !isCmdFailure(cmd->setCmdValues(&d, src, &rig->axis, false)),
        "velocity init and values");
  rig->frame = std::make_unique<cmdtest::FrameDouble>(id, cmd.get());
  cmd->setFrame(rig->frame.get());
  cmd->resetCmdState();
  rig->axis.active = rig->frame.get();
  rig->cmd = std::move(cmd);
  return rig;
}

template <typename MakeRig, typename PrepareBase, typename ExecBase>
void run(const char* name, MakeRig make, PrepareBase prepareBase, ExecBase execBase) {
  // A rig is activated only once, so each timed activation needs its own: 10 batches of 20 use up
  // all 200. Keep the count a multiple of 10, or the division leaves rigs out and the state check
  // below fails.
  constexpr int kCount = 200;
  std::vector<std::unique_ptr<Rig>> rigs;
  for (int i = 0; i < kCount; ++i) rigs.push_back(make(i + 1));
  bool activated = true;
  // &= still makes the call after an earlier failure, so every batch times the same number of
  // calls.
  const Stats prep = measure(10, kCount / 10, [&](int i) { activated &= !isCmdFailure(rigs[i]->cmd->preExecute()); });
  // A pre-execution may report no failure and still not activate the command, so the state is
  // checked as well, outside the timed part.
  for (const auto& rig : rigs) {
    if (rig->cmd->getState() != CmdState::ACTIVE) {
      std::printf("%s not active after its pre-execution: state %u\n", name, static_cast<unsigned>(rig->cmd->getState()));
      activated = false;
      break;
    }
  }
  check(activated, "activation");
  bool planned = true;
  const Stats prepBase = measure(10, kCount / 10, [&](int) { planned &= prepareBase(); });
  check(planned, "baseline prepare");
  char line[64];
  std::snprintf(line, sizeof line, "%s activation vs prepare", name);
  report(line, prep, prepBase, 2.0);

  Rig& one = *rigs.front();
  bool ran = true;
  auto cycleOnce = [&] {
    // The axis keeps whatever was last written here, so the full cycle time is put back before
    // each execute.
    one.axis.remaining = kCycle;
    ran &= !isCmdFailure(one.cmd->execute());
  };
  // Allocations are counted in a loop of their own because measure() allocates its vector of
  // results. These 2000 cycles also take the command 2 s on, past the ramp, before its timing
  // starts.
  const long before = testing_support::allocationCount();
  for (int i = 0; i < 2000; ++i) cycleOnce();
  const long allocated = testing_support::allocationCount() - before;
  const Stats exec = measure(50, 100, [&](int) { cycleOnce(); });
  // The command must still be active at the end; otherwise some of the timed cycles would not have
  // been motion.
  check(ran && one.cmd->getState() == CmdState::ACTIVE, "cycles");
  bool executed = true;
  const Stats base = measure(50, 100, [&](int) { executed &= execBase(); });
  check(executed, "baseline execute");
  std::snprintf(line, sizeof line, "%s cycle vs execute", name);
  report(line, exec, base, 2.0);
  std::printf("%-36s %ld allocations in 2000 cycles %s\n", name, allocated,
              g_failed ? "(void)" : allocated == 0 ? "(goal met)" : "(goal MISSED)");
}

void runAll() {
  common::log::trace::EnablingState off(false, false, false);
  DebugTrace::setTraceEnablingState(off);
  Env env;

  // The profile the jog's job runs for limits without jerk (IpoVAJ refuses
  // a jerk of 0).
  std::unique_ptr<ipo::IIpo> va(getIpo(ipo::IPO_KIND_VA));
  if (!check(va != nullptr, "making the position profile")) return;
  // Profile time for the baseline. run() finishes all prepares before the first execute, so it
  // counts from the start of the last plan.
  double tj = 0.0;
  run(
      "jog", jogRig,
      [&] {
        // Long enough not to end while measured: 1000 at velocity 10 takes about 100 s, while the
        // 5000 timed calls reach 5 s, or 49.5 units. The setters are repeated for every prepare
        // and count towards its time.
        va->setTargetIpoDistance(1000.0);
        va->setStartVelocity(0);
        va->setStartAcceleration(0);
        va->setActCmdVelocity(kVel);
        va->setCmdMaxVelocity(kVel);
        va->setEndVelocity(0);
        va->setEndAcceleration(0);
        va->setCmdMaxAcceleration(kAcc);
        va->setCmdMaxDeceleration(kAcc);
        va->activateRecalculation();
        return !isMotionFailure(va->prepare());
      },
      [&] {
        tj += kCycle;
        double p, v, a, j;
        return !isMotionFailure(va->execute(tj, &p, &v, &a, &j));
      });

  std::unique_ptr<ipo::IIpo> aj(getIpo(ipo::IPO_KIND_AJ));
  if (!check(aj != nullptr, "making the velocity profile")) return;
  double tv = 0.0;
  run(
      "velocity", velocityRig,
      [&] {
        // No target distance or end velocity is set here, unlike for the position profile.
        aj->setStartVelocity(0);
        aj->setStartAcceleration(0);
        aj->setActCmdVelocity(kVel);
        aj->setCmdMaxVelocity(kVel);
        aj->setCmdMaxAcceleration(kAcc);
        aj->setCmdMaxDeceleration(kAcc);
        aj->setCmdMaxJerkAcc(0);
        aj->setCmdMaxJerkDec(0);
        aj->activateRecalculation();
        return !isMotionFailure(aj->prepare());
      },
      [&] {
        tv += kCycle;
        double p, v, a, j;
        return !isMotionFailure(aj->execute(tv, &p, &v, &a, &j));
      });
}

void BM_JogVelocity(benchmark::State& state) {
  for (auto _ : state) {
    runAll();
  }
  if (g_failed) state.SkipWithError("a step failed");
}
// One iteration is enough, as runAll repeats and times the calls itself; the time the framework
// shows also includes building the rigs.
BENCHMARK(BM_JogVelocity)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
