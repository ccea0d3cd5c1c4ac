// Command layer against the interpolator it drives, in one run:
//  - preparation of a buffered PosAbs (prepare through its job lists to
//    PREPARED; init reported apart) next to IpoVAJ::prepare with the same
//    distance and limits; goal within 3x;
//  - execution per cycle of an active position command next to one
//    IpoVAJ::execute at the same time; goal within 2x, no allocation per
//    cycle;
//  - 64 axes with an active position command each next to 64 execute calls;
//  - stop and abort: planning in the pre-execution next to IpoStop::prepare,
//    braking per cycle next to IpoStop::execute; same goals.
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
#include "motion/core/cmd/axs/axs_cmd_position.h"
#include "motion/core/debug_trace.h"
#include "motion/core/cmd/axs/axs_cmd_stop_abort.h"
#include "motion/core/ipo/ipo_stop.h"
#include "motion/core/ipo/ipo_vaj.h"
#include "testing/alloc_counter.h"
#include "void_run.h"

using namespace motion::core;
using namespace motion::core::cmd;
using namespace motion::core::cmd::axs;

namespace {

constexpr double kDistance = 1000.0;  // long enough that no measured move ends
constexpr double kVel = 10.0, kAcc = 100.0, kJerk = 1000.0;
constexpr double kCycle = 0.001;

// Shared by the job object and the bare baselines, so both plan the same profile and both pay for
// the setters. It ends by requesting a recalculation, which lets the baseline reuse one
// interpolator for many timed prepare calls.
void setUp(ipo::IpoVAJ& ipo, double distance) {
  ipo.setTargetIpoDistance(distance);
  ipo.setStartVelocity(0);
  ipo.setStartAcceleration(0);
  ipo.setActCmdVelocity(kVel);
  ipo.setCmdMaxVelocity(kVel);
  ipo.setEndVelocity(0);
  ipo.setEndAcceleration(0);
  ipo.setCmdMaxAcceleration(kAcc);
  ipo.setCmdMaxDeceleration(kAcc);
  ipo.setCmdMaxJerkAcc(kJerk);
  ipo.setCmdMaxJerkDec(kJerk);
  ipo.activateRecalculation();
}

// Axis interpolation job object over a real IpoVAJ: planned in the
// preparation after the distance is known, evaluated per cycle.
class VajJobObject : public job::JobObjectBase {
 public:
  // Hands out a blank object, not a copy: plan, time and distance pointer belong to one command
  // alone, so many commands can be active side by side.
  VajJobObject* createNew() const override { return new VajJobObject(); }
  const char* getID() const override { return JOB_OBJ_IPO_AXS; }
  MotionResult registerOutputs(job::IJobDataHandler* h) override {
    const job::IJobSection* s = &job::SectionNameList::g_execDynamics;
    // The data are registered by address, so this object has to stay where it is for as long as
    // the handler or a reader uses them.
    h->registerPublish(pos.getMyID(), s, "VajJobObject", &pos);
    h->registerPublish(vel.getMyID(), s, "VajJobObject", &vel);
    h->registerPublish(acc.getMyID(), s, "VajJobObject", &acc);
    h->registerPublish(jrk.getMyID(), s, "VajJobObject", &jrk);
    return 0;
  }
  MotionResult registerInputs(job::IJobDataHandler* h) override {
    // Only the pointer to the distance is fetched here. Its value is read later, in the
    // preparation job, once it has been worked out. A missing publisher is reported as an error at
    // this point, which is why that job can dereference the pointer without a test.
    job::readJobData(*h, job::SectionNameList::g_execDynamics, job::SECTION_MATCH_EARLIER, "VajJobObject", m_distance);
    return m_distance != nullptr ? 0 : job::JOB_E_DATUM_NOT_PUBLISHED;
  }
  MotionResult addJobsToJoblist(job::IJobList* list, job::JobListTypes type) override {
    if (type == job::JOBLIST_PREPARATION) {
      return list->addJob(
          [this] {
            setUp(m_ipo, m_distance->get());
            // Time restarts with each new plan, so the first cycle after a preparation evaluates
            // the profile at 0.001 s.
            m_time = 0.0;
            return isMotionFailure(m_ipo.prepare()) ? job::JOB_E_STEP_FAILED : job::JOB_OK;
          },
          "VajJobObject::prepare", job::SectionNameList::g_prepDynamics.id);
    }
    if (type == job::JOBLIST_EXECUTION) {
      return list->addJob(
          [this] {
            // Time advances before the evaluation, so the value published is the one for the end
            // of the cycle. The baselines below step their own time in the same order.
            m_time += kCycle;
            double p = 0, v = 0, a = 0, j = 0;
            if (isMotionFailure(m_ipo.execute(m_time, &p, &v, &a, &j))) return job::JOB_E_STEP_FAILED;
            pos.set(p);
            vel.set(v);
            acc.set(a);
            jrk.set(j);
            // The last cycle still publishes its values before it reports the end, since the
            // comparison comes after the four set calls.
            return m_time >= m_ipo.getTotalTime() ? job::JOB_FINISHED : job::JOB_OK;
          },
          "VajJobObject::execute", job::SectionNameList::g_execDynamics.id);
    }
    return job::JOB_E_NO_JOBS_FOR_LIST;
  }
  IpoAxsPosDatum pos;
  IpoAxsVelDatum vel;
  IpoAxsAccDatum acc;
  IpoAxsJrkDatum jrk;

 private:
  ipo::IpoVAJ m_ipo;
  // Not owned; it stays null until registerInputs has found a publisher.
  const TargetIpoDistanceDatum* m_distance = nullptr;
  double m_time = 0.0;
};

class Env : public cmdtest::JobEnv {
 public:
  // The registered objects serve as prototypes from which createNew makes the working ones. Both
  // pointers are declared with the base type because registerObj is given a named, move-only
  // pointer and therefore takes it by reference; a pointer to the derived type would not bind.
  Env() {
    std::unique_ptr<IAmCreatable> ipo = std::make_unique<VajJobObject>();
    factory()->registerObj(ipo, ObjFactoryType::JOB_OBJECT);
    std::unique_ptr<IAmCreatable> opMode = std::make_unique<cmdtest::OpModeJobObjectDouble>();
    factory()->registerObj(opMode, ObjFactoryType::JOB_OBJECT);
  }
};

struct Stats {
  double min;
  double median;
};

// ns per call of op over batches of n calls.
template <typename Op>
Stats measure(int batches, int n, Op op) {
  // Reserved ahead of the clock so that the vector does not grow between batches. It is still a
  // heap allocation, which is why the allocation counts below use plain loops of their own.
  std::vector<double> ns;
  ns.reserve(batches);
  for (int b = 0; b < batches; ++b) {
    const auto t0 = std::chrono::steady_clock::now();
    // The index runs on across batches, from 0 to batches * n - 1. The planning measurements rely
    // on that to take a fresh command on every call.
    for (int i = 0; i < n; ++i) op(b * n + i);
    ns.push_back(std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - t0).count() / n);
  }
  std::sort(ns.begin(), ns.end());
  // For an even number of batches this is the upper of the two middle values: with 20 batches, the
  // 11th smallest.
  return {ns.front(), ns[ns.size() / 2]};
}

// A failed step (set-up, preparation, activation or a measured call) voids
// every verdict from there on, and the benchmark reports an error.
using bench::check;
using bench::g_failed;
using bench::verdict;

void report(const char* what, Stats cmd, Stats base, double goal) {
  // Medians are compared, not minima, so a few disturbed batches on either side hardly move the
  // verdict.
  const double ratio = cmd.median / base.median;
  std::printf("%-34s cmd min %9.1f ns median %9.1f ns | baseline min %9.1f ns median %9.1f ns | ratio %5.2f (goal %.0fx) %s\n",
              what, cmd.min, cmd.median, base.min, base.median, ratio, goal, verdict(ratio <= goal));
}

// Members are destroyed from last to first, so the axis outlives the commands that were given its
// address. Commands and frames sit behind pointers and keep their addresses while the vectors
// grow.
struct Axis {
  cmdtest::AxisDouble axis;
  std::vector<std::unique_ptr<AxsCmdPosition>> cmds;
  std::vector<std::unique_ptr<cmdtest::FrameDouble>> frames;
};

// Builds one buffered absolute move up to the state in which prepare can be called. The axis keeps
// ownership and the caller gets a plain pointer, valid as long as the axis. initNs is added to,
// not overwritten, and may be null when timeInit is false.
AxsCmdPosition* newQueued(Axis& a, std::uint64_t id, bool timeInit, double* initNs) {
  const auto t0 = std::chrono::steady_clock::now();
  auto cmd = std::make_unique<AxsCmdPosition>(AxsCmdType::AXS_CMD_POS_ABS, true);
  AxsCmdPosDataT r;
  r.target = kDistance;
  r.limits = DynamicLimitsT{kVel, kAcc, kAcc, kJerk, kJerk, 0, 0};
  AxsCmdPosDatum datum(r);
  dia::CmdSourceInfo src{};
  const CmdResult values = cmd->setCmdValues(&datum, src, &a.axis, true);
  a.axis.registerInterfaceOutputs(cmd.get());
  const CmdResult init = cmd->init(src);
  // The clock is read before the check, the frame and the vector insertions, so none of the
  // bench's own bookkeeping counts as init time.
  if (timeInit) *initNs += std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - t0).count();
  check(!isCmdFailure(values) && !isCmdFailure(init), "PosAbs values and init");
  auto frame = std::make_unique<cmdtest::FrameDouble>(id, cmd.get());
  cmd->setFrame(frame.get());
  cmd->setCmdStateInBuffer();
  a.frames.push_back(std::move(frame));
  a.cmds.push_back(std::move(cmd));
  return a.cmds.back().get();
}

void runAll() {
  common::log::trace::EnablingState off(false, false, false);
  DebugTrace::setTraceEnablingState(off);
  // Not named again, but its constructor registers the job objects the commands need. Declared
  // ahead of the blocks, it outlives every command created in them.
  Env env;

  // Preparation.
  {
    Axis a;
    a.axis.m_cfg.setLimAcc(kAcc);
    constexpr int kCount = 2000;
    double initNs = 0.0;
    std::vector<AxsCmdPosition*> cmds;
    // All commands are built beforehand, because each is prepared only once and construction must
    // stay out of the preparation time.
    for (int i = 0; i < kCount; ++i) cmds.push_back(newQueued(a, i + 1, true, &initNs));
    bool prepared = true;
    // 20 batches of 100 calls use each of the 2000 commands exactly once. The &= does not
    // short-circuit, so a failure is remembered while the remaining calls still run and are timed.
    const Stats cmd = measure(20, kCount / 20, [&](int i) { prepared &= cmds[i]->prepare(0xFFFFFFFEu) == STS_OK; });
    check(prepared, "PosAbs preparation");
    ipo::IpoVAJ ipo;
    bool planned = true;
    const Stats base = measure(20, kCount / 20, [&](int) {
      // The setters belong inside the timed call, since the command's preparation job runs them as
      // well.
      setUp(ipo, kDistance);
      planned &= !isMotionFailure(ipo.prepare());
    });
    check(planned, "IpoVAJ::prepare");
    report("prepare PosAbs vs IpoVAJ::prepare", cmd, base, 3.0);
    std::printf("%-34s %9.1f ns per command (construction, values, interfaces, init)\n", "init PosAbs", initNs / kCount);
  }

  // Execution of one active command per cycle.
  {
    Axis a;
    AxsCmdPosition* cmd = newQueued(a, 1, false, nullptr);
    const CmdResult prepared = cmd->prepare(0xFFFFFFFEu);
    if (prepared != STS_OK) std::printf("position command not prepared: 0x%x\n", prepared);
    const CmdResult first = cmd->execute();  // activates
    if (cmd->getState() != CmdState::ACTIVE) {
      std::printf("position command not active after its first cycle: state %u, result 0x%x\n",
                  static_cast<unsigned>(cmd->getState()), first);
    }
    check(prepared == STS_OK && cmd->getState() == CmdState::ACTIVE, "PosAbs activation");
    bool ran = true;
    // Counted after activation and outside measure, so neither one-off work of the first cycle nor
    // the vector in measure shows up as an allocation per cycle.
    const long before = testing_support::allocationCount();
    for (int i = 0; i < 50000; ++i) ran &= !isCmdFailure(cmd->execute());
    const long allocated = testing_support::allocationCount() - before;
    const Stats exec = measure(50, 1000, [&](int) { ran &= !isCmdFailure(cmd->execute()); });
    // Still ACTIVE means that every timed cycle evaluated a running move and none hit a finished
    // command.
    check(ran && cmd->getState() == CmdState::ACTIVE, "PosAbs cycles");
    ipo::IpoVAJ ipo;
    setUp(ipo, kDistance);
    check(!isMotionFailure(ipo.prepare()), "IpoVAJ::prepare");
    double t = 0.0;
    bool executed = true;
    const Stats base = measure(50, 1000, [&](int) {
      t += kCycle;
      double p, v, ac, j;
      executed &= !isMotionFailure(ipo.execute(t, &p, &v, &ac, &j));
    });
    check(executed, "IpoVAJ::execute");
    report("execute PosAbs vs IpoVAJ::execute", exec, base, 2.0);
    // A failed step takes precedence: the line says void even when no allocation was counted.
    std::printf("%-34s %ld allocations in 50000 cycles %s\n", "allocations per cycle", allocated,
                g_failed ? "(void)" : allocated == 0 ? "(goal met)" : "(goal MISSED)");
  }

  // 64 axes.
  {
    constexpr int kAxes = 64;
    // Held by pointer because the commands keep working with the address of their axis, which must
    // not change when the vector grows.
    std::vector<std::unique_ptr<Axis>> axes;
    std::vector<AxsCmdPosition*> cmds;
    for (int i = 0; i < kAxes; ++i) {
      axes.push_back(std::make_unique<Axis>());
      AxsCmdPosition* c = newQueued(*axes.back(), 1, false, nullptr);
      const CmdResult prepared = c->prepare(0xFFFFFFFEu);
      c->execute();
      check(prepared == STS_OK && c->getState() == CmdState::ACTIVE, "PosAbs activation of an axis");
      cmds.push_back(c);
    }
    bool ran = true;
    // One call covers all 64 axes, as does one call of the baseline, so the printed times are for
    // a whole cycle.
    const Stats exec = measure(50, 100, [&](int) {
      for (AxsCmdPosition* c : cmds) ran &= !isCmdFailure(c->execute());
    });
    check(ran, "PosAbs cycles of 64 axes");
    std::vector<ipo::IpoVAJ> ipos(kAxes);
    bool planned = true;
    for (auto& ipo : ipos) {
      setUp(ipo, kDistance);
      planned &= !isMotionFailure(ipo.prepare());
    }
    check(planned, "IpoVAJ::prepare");
    double t = 0.0;
    bool executed = true;
    const Stats base = measure(50, 100, [&](int) {
      t += kCycle;
      for (auto& ipo : ipos) {
        double p, v, ac, j;
        executed &= !isMotionFailure(ipo.execute(t, &p, &v, &ac, &j));
      }
    });
    check(executed, "IpoVAJ::execute");
    report("64 axes execute vs 64 IpoVAJ", exec, base, 2.0);
    // The difference of the medians is spread over the axes: 12800 ns against 6400 ns, for
    // instance, would give 100 ns per axis.
    std::printf("%-34s %9.1f ns per axis and cycle\n", "command layer cost", (exec.median - base.median) / kAxes);
  }
  // Stop and abort: 500 axes moving at 50 with a braking of 1 (50 s of braking).
  for (bool abortCmd : {false, true}) {
    constexpr int kAxes = 500;
    std::vector<std::unique_ptr<Axis>> axes;
    std::vector<std::unique_ptr<AxsCmdStopAbortBase>> cmds;
    std::vector<std::unique_ptr<cmdtest::FrameDouble>> frames;
    dia::CmdSourceInfo src{};
    for (int i = 0; i < kAxes; ++i) {
      axes.push_back(std::make_unique<Axis>());
      Axis& a = *axes.back();
      // The start velocity has to be in the axis data before planning; the baseline gets the same
      // 50 through setStartVelocity.
      a.axis.m_data.setIpoVel(50.0);
      std::unique_ptr<AxsCmdStopAbortBase> c;
      if (abortCmd) {
        c = std::make_unique<AxsCmdAbort>();
      } else {
        c = std::make_unique<AxsCmdStop>();
      }
      a.axis.registerInterfaceOutputs(c.get());
      const CmdResult init = c->init(src);
      CmdResult values = STS_OK;
      if (abortCmd) {
        AxsCmdAbortDatum d(DynamicBreakLimitsT{1.0, 0.0, 0.0});
        values = c->setCmdValues(&d, src, &a.axis, false);
      } else {
        AxsCmdStopDatum d(AxsCmdStopDataT{true, {1.0, 0.0, 0.0}});
        values = c->setCmdValues(&d, src, &a.axis, false);
      }
      check(!isCmdFailure(init) && !isCmdFailure(values), "stop/abort init and values");
      frames.push_back(std::make_unique<cmdtest::FrameDouble>(i + 1, c.get()));
      c->setFrame(frames.back().get());
      // These commands are not put into the buffer and prepare is never called on them; planning
      // happens in preExecute.
      c->resetCmdState();
      cmds.push_back(std::move(c));
    }
    bool planned = true;
    // 10 batches of 50 calls plan each of the 500 commands once.
    const Stats plan = measure(10, kAxes / 10, [&](int i) { planned &= !isCmdFailure(cmds[i]->preExecute()); });
    check(planned, abortCmd ? "abort planning" : "stop planning");
    // Lives beyond the planning measurement: the plan left by its last prepare is the one the
    // braking baseline executes further down.
    ipo::IpoStop stopIpo;
    bool basePlanned = true;
    const Stats planBase = measure(10, kAxes / 10, [&](int) {
      stopIpo.setCmdMaxDeceleration(1.0);
      stopIpo.setCmdMaxJerkDec(0.0);
      stopIpo.setStartVelocity(50.0);
      stopIpo.setStartAcceleration(0.0);
      stopIpo.activateRecalculation();
      basePlanned &= !isMotionFailure(stopIpo.prepare());
    });
    check(basePlanned, "IpoStop::prepare");
    report(abortCmd ? "abort planning vs IpoStop::prepare" : "stop planning vs IpoStop::prepare", plan, planBase, 3.0);
    // This command was planned in the measurement above, so it can be executed directly; the first
    // execute falls into the allocation count.
    AxsCmdStopAbortBase* one = cmds.front().get();
    bool ran = true;
    const long before = testing_support::allocationCount();
    for (int i = 0; i < 10000; ++i) ran &= !isCmdFailure(one->execute());
    const long allocated = testing_support::allocationCount() - before;
    const Stats exec = measure(50, 200, [&](int) { ran &= !isCmdFailure(one->execute()); });
    // 20 s of the 50 s of braking: the command is still braking.
    check(ran && one->getState() == CmdState::ACTIVE, abortCmd ? "abort braking" : "stop braking");
    double t = 0.0;
    bool executed = true;
    // 50 × 200 cycles cover 10 s, well within the 50 s of braking.
    const Stats execBase = measure(50, 200, [&](int) {
      t += kCycle;
      double p, v, ac, j;
      executed &= !isMotionFailure(stopIpo.execute(t, &p, &v, &ac, &j));
    });
    check(executed, "IpoStop::execute");
    report(abortCmd ? "abort braking vs IpoStop::execute" : "stop braking vs IpoStop::execute", exec, execBase, 2.0);
    std::printf("%-34s %ld allocations in 10000 cycles %s\n", abortCmd ? "abort allocations" : "stop allocations",
                allocated, g_failed ? "(void)" : allocated == 0 ? "(goal met)" : "(goal MISSED)");
  }
}

void BM_CommandLayer(benchmark::State& state) {
  for (auto _ : state) {
    runAll();
  }
  // Checked after the loop, when all steps have run; the result lines are already printed by then,
  // and this marks the benchmark itself as failed.
  if (g_failed) state.SkipWithError("a step failed");
}
// One iteration is enough, as repetition and statistics are done in measure. The time the
// framework reports is that of the whole run, set-up included, and is not one of the compared
// figures.
BENCHMARK(BM_CommandLayer)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
