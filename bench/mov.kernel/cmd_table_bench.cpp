// The command and data tables against their baselines, in one run:
// MOV_KERNEL_AxsPosCmdEx through the table up to the factory's answer
// (name check, lookup, state check, value checks, unit conversion) next to
// the lookup by name in the object manager alone; the data getter of an
// axis' interpolated values in user units through MotionDataIfT next to
// reading the axis data directly and one multiplication (goal: within 3x).

#include <benchmark/benchmark.h>
#include "../../mov.kernel/tests/motion_data_access.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <string>

#include "motion/core/bundle_if/motion_data.h"
#include "motion/core/system/motion_sys.h"
#include "motion/core/obj_manager/i_object_manager.h"
#include "motion_cmd_fixture.h"

namespace {

using namespace cmdtest;

// Filled by timed() and read by main() once every benchmark has run. The library may call a
// benchmark function several times with growing iteration counts; each call overwrites its entry,
// so the last run counts. A benchmark that was skipped, filtered out or erased has no entry, and
// that is how main() knows there is no figure.
std::map<std::string, double> g_nsPerOp;

// The set-up shared by all four benchmarks. The steps depend on each other: the trace sink and the
// object creator go in before the kernel is installed, and the axis is created and given its units
// before the change to "Running" is requested.
struct Env {
  Env() {
    DebugTrace::setGTrace(&quiet);
    kernel = std::make_unique<systest::Kernel>();
    systest::TestObjects::use(kernel->motionSys, [](ISystem* sys, const char* name, std::uint32_t category) -> IObj* {
      return new CmdAxis(name, sys->getStateMachine(), category);
    });
    ready = kernel->initAndInstall();
    factories.noCommand = true;  // the answer of a factory that builds nothing
    motion::core::bundle_if::useCmdFactories(&factories);
    // Here and below the call stands left of `&& ready`, so it runs even after an earlier step has
    // failed, while one failure keeps ready false for good.
    ready = cmd.init(&kernel->system) == CMD_OK && ready;
    data.init(&kernel->system);
    ready = kernel->boot() && ready;
    ready = kernel->motionSys.createAxis("Axis_1") == 0x100000u && ready;
    // The cast succeeds only because the creator given to TestObjects::use builds CmdAxis objects;
    // with another creator the set-up ends here, not ready.
    auto* a = dynamic_cast<CmdAxis*>(kernel->motionSys.getMotionObject("Axis_1"));
    if (a == nullptr) {
      ready = false;
      return;
    }
    // Read, change, write back: only the first two entries change, the others keep their
    // configured units. With position in millimetres, the 0.25 set below must come out of the
    // getter as 250.
    ObjUnitConfig units = a->cfg().getUnitCfg()->getCfg();
    units[0] = UNIT_MM;
    units[1] = UNIT_MM_PER_S;
    a->cfg().getUnitCfg()->setCfg(units);
    a->getData()->setIpoPos(0.25);
    axis = a;
    kernel->motionSys.requestMotionState("Booting");
    ready = kernel->waitState("Running") && ready;
  }
  ~Env() {
    // The kernel goes first, while the factories and the trace recorder it was set up with still
    // exist. Only then are the two global pointers turned away from members of this object.
    kernel.reset();
    motion::core::bundle_if::useCmdFactories(nullptr);
    DebugTrace::setGTrace(DebugTrace::getBufferedTrace());
  }
  movtest::TraceRecorder quiet;
  RecFactories factories;
  MotionCmd cmd;
  motion::core::MotionSys data;
  std::unique_ptr<systest::Kernel> kernel;
  // Not owned: it points at the object found in the kernel's motionSys and is valid only as long
  // as the kernel is.
  CmdAxis* axis = nullptr;
  bool ready = false;
};

Env& env() {
  // Built on first use, by whichever benchmark runs first and outside its timed loop, then reused
  // by the others.
  static Env e;
  return e;
}

// Takes the clock once before and once after the whole loop, so its cost spreads over all
// iterations: 2 ms for 10000 iterations gives 200 ns. The call of f is part of the figure in every
// benchmark alike.
template <typename F>
void timed(benchmark::State& state, const char* name, F&& f) {
  const auto t0 = std::chrono::steady_clock::now();
  for (auto _ : state) f();
  const auto t1 = std::chrono::steady_clock::now();
  if (state.iterations() > 0) {
    g_nsPerOp[name] = std::chrono::duration<double, std::nano>(t1 - t0).count() / state.iterations();
  }
}

void BM_AxsPosCmdExThroughTable(benchmark::State& state) {
  Env& e = env();
  if (!e.ready) {
    state.SkipWithError("set-up failed");
    return;
  }
  MotionCmdIf2T* t = e.cmd.getMotionCmdIf2();
  const dia::CmdSourceInfo src{dia::CmdSourceType::PLC, 1, "bench"};
  const MovDynamicLimits lim{100.0, 1000.0, 1000.0, 0.0, 0.0, 0.0, 0.0};
  std::uint64_t id = 0;
  // Every call must get as far as the factory: its refusal is the answer.
  const std::size_t asked = e.factories.created.size();
  if (t->axs->axsPosCmdEx(t->handle, &src, "Axis_1", 1, 100.0, &lim, 0, 1, &id) != CMD_ERR_NO_COMMAND ||
      e.factories.created.size() != asked + 1) {
    state.SkipWithError("the command did not reach the factory");
    return;
  }
  std::size_t other = 0;
  timed(state, "posCmdEx", [&] {
    // Adds 0 or 1 instead of leaving the loop, so every iteration does the same work and wrong
    // answers are judged after the timing.
    other += t->axs->axsPosCmdEx(t->handle, &src, "Axis_1", 1, 100.0, &lim, 0, 1, &id) != CMD_ERR_NO_COMMAND;
  });
  e.quiet.clear();
  if (other != 0) {
    // timed() has already stored a figure; without the erase main() would print a time that
    // includes calls answered early.
    g_nsPerOp.erase("posCmdEx");
    state.SkipWithError("a call was answered before the factory");
  }
}
BENCHMARK(BM_AxsPosCmdExThroughTable);

void BM_LookupByNameAlone(benchmark::State& state) {
  auto* objects = env().kernel->system.getObjectManager();
  const std::string name = "Axis_1";
  if (!env().ready || objects->findObject(name.c_str(), ObjectType::Axis) == nullptr) {
    state.SkipWithError("set-up failed");
    return;
  }
  // The result is handed to DoNotOptimize, otherwise the compiler could drop a look-up nobody
  // uses.
  timed(state, "lookup", [&] { benchmark::DoNotOptimize(objects->findObject(name.c_str(), ObjectType::Axis)); });
}
BENCHMARK(BM_LookupByNameAlone);

void BM_IpoValuesInUserUnitsThroughDataTable(benchmark::State& state) {
  MotionDataIfT* t = motion::core::test_access::motionDataIf(env().data);
  double p = 0, v = 0, a = 0, j = 0;
  // 0.25 m in millimetres: the getter converts.
  if (!env().ready || t->axs->getAxisIpoValues(t->handle, "Axis_1", &p, &v, &a, &j) != 0x100000u ||
      std::fabs(p - 250.0) > 1e-9) {
    state.SkipWithError("the getter did not answer in user units");
    return;
  }
  std::size_t failed = 0;
  timed(state, "dataGetter", [&] {
    failed += t->axs->getAxisIpoValues(t->handle, "Axis_1", &p, &v, &a, &j) != 0x100000u;
    benchmark::DoNotOptimize(p);
  });
  if (failed != 0) {
    g_nsPerOp.erase("dataGetter");
    state.SkipWithError("a read failed");
  }
}
BENCHMARK(BM_IpoValuesInUserUnitsThroughDataTable);

void BM_IpoPosDirectTimesFactor(benchmark::State& state) {
  if (!env().ready) {
    state.SkipWithError("set-up failed");
    return;
  }
  // Fetched once outside the loop: the baseline has no look-up by name, only the read and the
  // multiplication by 1000 from metres to millimetres.
  data::IAxsData* d = env().axis->getData();
  const double factor = 1000.0;
  timed(state, "direct", [&] {
    double p = d->getIpoPos() * factor;
    benchmark::DoNotOptimize(p);
  });
}
BENCHMARK(BM_IpoPosDirectTimesFactor);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  // Gives 0 when either figure is missing. That holds even if operator[] in the same printf has
  // already inserted a missing key, since the inserted value is 0.
  auto ratio = [](const char* a, const char* b) {
    return g_nsPerOp.count(a) && g_nsPerOp.count(b) && g_nsPerOp[b] > 0.0 ? g_nsPerOp[a] / g_nsPerOp[b] : 0.0;
  };
  std::printf("\ncommand through the table %.1f ns, lookup alone %.1f ns, ratio %.1f\n", g_nsPerOp["posCmdEx"],
              g_nsPerOp["lookup"], ratio("posCmdEx", "lookup"));
  const double r = ratio("dataGetter", "direct");
  if (r <= 0.0) {
    std::printf("data getter in user units: not measured (goal within 3x)\n");
  } else {
    // A ratio of exactly 3.0 still meets the goal; 30 ns against 8 ns gives 3.75 and misses it.
    // The exit code is 0 either way.
    std::printf("data getter in user units %.1f ns, direct read and multiply %.1f ns, ratio %.1f (goal within 3x)%s\n",
                g_nsPerOp["dataGetter"], g_nsPerOp["direct"], r, r > 3.0 ? " -- goal missed" : "");
  }
  benchmark::Shutdown();
  return 0;
}
