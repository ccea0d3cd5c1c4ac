// Preparation and per-cycle execution of the interpolators.
//
// Goals: jerk-limited rest-to-rest prepare in a few microseconds, execute
// well under 100 ns. Each benchmark also reports the worst batch (1000
// calls) next to the mean, and the sizes of the objects on the cyclic path
// are printed once.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>

#include "motion/core/ipo/chasing_ipo_alpha.h"
#include "motion/core/ipo/chasing_one_step.h"
#include "motion/core/ipo/chasing_pos_two_step.h"
#include "motion/core/ipo/ipo_stop.h"
#include "motion/core/ipo/ipo_vaj.h"

using namespace motion::core::ipo;

namespace {

// One move as apply hands it over: distance, start velocity and acceleration, commanded velocity,
// end velocity, then the limits of acceleration, deceleration and the two jerks. The table below
// fills the fields by position, so their order must not change.
struct Case {
  const char* name;
  double s, v0, a0, vc, ve, acc, dec, jA, jD;
};

// The index is the benchmark argument. In rest_cruise, reaching 2 with acceleration 1 and jerk 1
// takes 2/1 + 1/1 = 3 s and a way of 3; with the same way for braking, 4 of the 10 remain for
// cruising. In rest_no_cruise the way of 1 is far below those 6. In the last case braking from 2
// needs a way of 3, but only 0.5 is given.
const Case kCases[] = {
    {"rest_cruise", 10, 0, 0, 2, 0, 1, 1, 1, 1},
    {"rest_no_cruise", 1, 0, 0, 2, 0, 1, 1, 1, 1},
    {"rest_asym", 5, 0, 0, 3, 0, 2, 1, 4, 1},
    {"moving_start", 10, 1, 0.5, 3, 0, 1, 1, 1, 1},
    {"moving_end_peak", 20, 1, 0, 10, 1, 5, 5, 10, 10},
    {"overshoot_two_segments", 0.5, 2, 0, 2, 0, 1, 1, 1, 1},
};

// The end acceleration is 0 in each case and has no field in Case.
void apply(Ipo& ipo, const Case& c) {
  ipo.setTargetIpoDistance(c.s);
  ipo.setStartVelocity(c.v0);
  ipo.setStartAcceleration(c.a0);
  ipo.setActCmdVelocity(c.vc);
  ipo.setCmdMaxVelocity(c.vc);
  ipo.setEndVelocity(c.ve);
  ipo.setEndAcceleration(0);
  ipo.setCmdMaxAcceleration(c.acc);
  ipo.setCmdMaxDeceleration(c.dec);
  ipo.setCmdMaxJerkAcc(c.jA);
  ipo.setCmdMaxJerkDec(c.jD);
  ipo.activateRecalculation();
}

// Runs op in batches of 1000 and records the slowest batch's mean in ns.
// op answers the call's result; a failed call voids the run.
template <typename Op>
void timed(benchmark::State& state, Op op) {
  // The worst figure is the mean of the slowest batch, not the slowest single call: a batch of
  // 50000 ns counts as 50 ns.
  double worst = 0.0;
  bool failed = false;
  for (auto _ : state) {
    state.PauseTiming();
    const auto t0 = std::chrono::steady_clock::now();
    state.ResumeTiming();
    // The index starts at 0 again in each batch, so an op that needs a running count must keep its
    // own.
    for (int i = 0; i < 1000; ++i) failed |= ipoFailed(op(i));
    state.PauseTiming();
    const double ns = std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - t0).count() / 1000.0;
    worst = std::max(worst, ns);
    state.ResumeTiming();
  }
  // Failures are gathered during the loop and reported once after it, which keeps the reporting
  // out of the timed calls.
  if (failed) state.SkipWithError("a call failed");
  // An iteration is 1000 calls, so the time per iteration has to be divided by 1000, while the
  // item rate already counts single calls.
  state.SetItemsProcessed(state.iterations() * 1000);
  state.counters["worst_batch_ns"] = worst;
}

// The object an execute benchmark runs on must have been prepared.
bool prepared(benchmark::State& state, Ipo& ipo) {
  // The caller has to return on false, because SkipWithError alone does not stop it from going on
  // to execute.
  if (!ipoFailed(ipo.prepare())) return true;
  state.SkipWithError("prepare failed");
  return false;
}

void BM_IpoVajPrepare(benchmark::State& state) {
  const Case& c = kCases[state.range(0)];
  state.SetLabel(c.name);
  IpoVAJ ipo;
  // One object serves all calls, and apply sets its inputs again before each prepare; the cost of
  // the setters is therefore part of the figure.
  timed(state, [&](int) {
    apply(ipo, c);
    return ipo.prepare();
  });
}
// Both ends of the range are included, so this covers all six cases. The argument indexes kCases
// unchecked and must stay within the table.
BENCHMARK(BM_IpoVajPrepare)->DenseRange(0, 5);

void BM_IpoVajExecute(benchmark::State& state) {
  const Case& c = kCases[state.range(0)];
  state.SetLabel(c.name);
  IpoVAJ ipo;
  apply(ipo, c);
  if (!prepared(state, ipo)) return;
  const double T = ipo.getTotalTime();
  double p, v, a, j;
  timed(state, [&](int i) {
    // Sweeps the move from start to end, both included: i = 0 gives 0, 498 gives T / 2 and 996
    // gives T. The last three calls of a batch begin the sweep again.
    const MotionResult r = ipo.execute(T * (i % 997) / 996.0, &p, &v, &a, &j);
    // Keeps the compiler from dropping the computation, as the outputs are not used otherwise.
    benchmark::DoNotOptimize(p);
    return r;
  });
}
BENCHMARK(BM_IpoVajExecute)->DenseRange(0, 5);

void BM_IpoSegmVajPrepare(benchmark::State& state) {
  const Case& c = kCases[state.range(0)];
  state.SetLabel(c.name);
  IpoSegmVAJ ipo;
  timed(state, [&](int) {
    apply(ipo, c);
    return ipo.prepare();
  });
}
// Ends at 4, so the overshoot case at index 5 is run by the IpoVAJ benchmarks only.
BENCHMARK(BM_IpoSegmVajPrepare)->DenseRange(0, 4);

void BM_IpoSegmVajExecute(benchmark::State& state) {
  const Case& c = kCases[state.range(0)];
  state.SetLabel(c.name);
  IpoSegmVAJ ipo;
  apply(ipo, c);
  if (!prepared(state, ipo)) return;
  const double T = ipo.getTotalTime();
  double p, v, a, j;
  timed(state, [&](int i) {
    const MotionResult r = ipo.execute(T * (i % 997) / 996.0, &p, &v, &a, &j);
    benchmark::DoNotOptimize(p);
    return r;
  });
}
BENCHMARK(BM_IpoSegmVajExecute)->DenseRange(0, 4);

void BM_IpoStopPrepare(benchmark::State& state) {
  IpoStop ipo;
  timed(state, [&](int i) {
    // The start velocity runs through 10 to 17 and then repeats, so consecutive calls never
    // prepare the same stop.
    ipo.setStartVelocity(10.0 + (i & 7));
    ipo.setStartAcceleration(0.5);
    ipo.setCmdMaxDeceleration(2);
    ipo.setCmdMaxJerkDec(4);
    ipo.activateRecalculation();
    return ipo.prepare();
  });
}
BENCHMARK(BM_IpoStopPrepare);

void BM_IpoStopExecute(benchmark::State& state) {
  IpoStop ipo;
  ipo.setStartVelocity(10);
  ipo.setCmdMaxDeceleration(2);
  ipo.setCmdMaxJerkDec(4);
  if (!prepared(state, ipo)) return;
  const double T = ipo.getTotalTime();
  double p, v, a, j;
  timed(state, [&](int i) {
    const MotionResult r = ipo.execute(T * (i % 997) / 996.0, &p, &v, &a, &j);
    benchmark::DoNotOptimize(p);
    return r;
  });
}
BENCHMARK(BM_IpoStopExecute);

// Runs one follower type against a master at constant velocity. T needs the setters, init,
// setMasterValues and execute used here. Unlike the other execute benchmarks this is one
// continuous motion: the state left by a call is the start of the next, across batches as well.
template <typename T>
void chaseCycle(benchmark::State& state, const char* label) {
  state.SetLabel(label);
  constexpr double dt = 0.002;
  T sut;
  sut.setCmdMaxVelocity(10);
  sut.setActCmdVelocity(10);
  sut.setCmdMaxAcceleration(2);
  sut.setCmdMaxDeceleration(2);
  sut.setCmdMaxJerkAcc(20);
  sut.setCmdMaxJerkDec(20);
  sut.init(dt, 0, 0, 0);
  // The master starts 1 ahead of the follower and moves at 1, well below the follower's limit of
  // 10, so there is a gap to close and room to close it.
  double mPos = 1.0, mVel = 1.0;
  long cycle = 0;
  double p, v, a, j;
  timed(state, [&](int) {
    // The master advances 0.002 per call, which makes 2 per batch.
    mPos += mVel * dt;
    sut.setMasterValues(mPos, mVel, 0, 0);
    // Time comes from the own counter because the index passed by timed restarts: call 1000 must
    // get 2.0 s, not 0 again.
    const MotionResult r = sut.execute(cycle * dt, &p, &v, &a, &j);
    benchmark::DoNotOptimize(p);
    ++cycle;
    return r;
  });
}
// Each wrapper gives one follower type a benchmark name of its own.
void BM_ChasingAlphaExecute(benchmark::State& s) { chaseCycle<ChasingIpoAlpha>(s, "alpha"); }
void BM_ChasingOneStepExecute(benchmark::State& s) { chaseCycle<ChasingIpoOneStep>(s, "one step"); }
void BM_ChasingVelExecute(benchmark::State& s) { chaseCycle<ChasingVel1StepIpo>(s, "velocity"); }
void BM_ChasingPos2StepExecute(benchmark::State& s) { chaseCycle<ChasingPos2StepIpo>(s, "two step"); }
BENCHMARK(BM_ChasingAlphaExecute);
BENCHMARK(BM_ChasingOneStepExecute);
BENCHMARK(BM_ChasingVelExecute);
BENCHMARK(BM_ChasingPos2StepExecute);

}  // namespace

// The sizes are printed before the flags are read, so they appear whatever filter is set.
int main(int argc, char** argv) {
  std::printf("sizeof IpoVAJ %zu, IpoSegmVAJ %zu, IpoStop %zu, ChasingIpoAlpha %zu, ChasingPos2StepIpo %zu\n",
              sizeof(IpoVAJ), sizeof(IpoSegmVAJ), sizeof(IpoStop), sizeof(ChasingIpoAlpha), sizeof(ChasingPos2StepIpo));
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
