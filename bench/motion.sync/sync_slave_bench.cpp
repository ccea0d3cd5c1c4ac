// One cycle of a synchronised gear-in position slave (the job object's
// execute: context fill, pipeline run, histories, state machine, set-point)
// for 1, 16 and 64 slaves on one master, next to the slave's pipeline run
// alone and one LawRRpoly5 calculation in the same run. Samples of kBatch
// cycles; min and median per cycle, the cost per slave, the ratios and the
// allocations per cycle are printed. Goals: a slave within 6x one law
// evaluation, 64 slaves under 50 us (5 % of a 1 ms cycle), no allocation
// per cycle. A missed goal is printed.
// Two pipelines: the one the gear-in position command runs ("gear_in_pos":
// eight steps with their offsets and fine adjust read from the axis'
// real-time inputs, laid out and parametrised as the command does), and a
// three-step stand-in (offset, gear, offset) kept for comparison.
// With real-time inputs in a data-layer memory (third argument 1) the
// slaves' arrays are real arrays over real-time memories of a data-layer
// system in the process, as on the controller; BM_RealTimeReads shows the
// eleven reads of one run opening the memory each, against one opening per
// run, on such an array. Allocations are counted on the cycle's thread:
// the data-layer system's own threads allocate as they please.
// The cam-in case runs the cam-in step over a 64-point table for 1, 16 and
// 64 slaves next to its pipeline alone; goal: a slave within 1.5x its
// pipeline alone.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "comm/datalayer/datalayer_factory.h"
#include "comm/datalayer/datalayer_system.h"
#include "motion/core/data/rt_inputs.h"

#include "job/job_obj_generic.h"
#include "motion/core/cfg/ext_cfg_mgr.h"
#include "motion/core/data/ext_data_mgr.h"
#include "motion/sync/axs_flex_data.h"
#include "motion/sync/cam_table_mgr.h"
#include "motion/sync/steps/calc_step_flex.h"
#include "motion/core/cmd/cmd_helper_public.h"
#include "motion/core/coupling/obj_master_slave.h"
#include "motion/core/ipo/ipo_factory.h"
#include "motion/core/modulo/modulo.h"
#include "motion/flexprofile/laws.h"
#include "motion/sync/steps/calc_steps.h"
#include "motion/sync/sync_axs_cfg.h"
#include "cmd/sync_cmd_helper.h"
#include "sync_fixture.h"

#include "bench_support.h"

// Under callgrind the counts start again at the measured cycles, so that a
// profile shows the synchronised cycle and not the chase before it; a few
// instructions that do nothing otherwise.
#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
#define SYNC_BENCH_PROFILE_FROM_HERE() CALLGRIND_ZERO_STATS
#else
#define SYNC_BENCH_PROFILE_FROM_HERE() ((void)0)
#endif

using sync_bench::median;
using sync_bench::minimum;
using namespace motion::sync;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kBatch = 64;
constexpr double T = 0.001;

// The system the kernel hands every pipeline with its axis: a step's
// real-time read needs it as well as the axis data.
sync_test::TestSystem g_system;

// A test axis that gives its cycle time as a kernel axis does.
// As a master it publishes its set-point to its sync slaves, which read it
// through their slave part as the kernel's axes do.
class CycledAxis : public sync_test::TestAxis {
 public:
  using TestAxis::TestAxis;
  double getCycleTime() const override { return T; }
  motion::core::IObjSlave* getSlave() override { return &m_slavePart; }
  // The job couples its slave to the command's master as with a kernel axis.
  motion::core::MotionResult addToSyncMaster(motion::core::IObjAxs* master, const std::string&, bool) override {
    auto* axis = dynamic_cast<CycledAxis*>(master);
    if (axis == nullptr) return 0xF0100006u;
    followAsSyncSlave(*axis);
    return 0;
  }
  void followAsSyncSlave(CycledAxis& master) {
    const double* v = master.m_published.data();
    std::uint32_t index = 0;
    (void)m_slavePart.attachToSyncMaster3(&v[0], &v[1], &v[2], &v[0], &v[1], &v[2], &v[0], &v[1], &v[2],
                                          &master.m_level, master.dia.getObjName(), index, true);
  }
  void setIpoData(const motion::core::data::IpoAxsDataT& d) {
    data.setIpoData(d);
    m_published = {d.pos, d.vel, d.acc};
  }

 private:
  motion::core::ObjSlave m_slavePart;
  std::array<double, 3> m_published{};
  motion::core::ErrLevel m_level = motion::core::ErrLevel::UNDEFINED;
};

// The job over axes outside the kernel, bound by hand.
class BenchJob : public JobObjGenericPosition {
 public:
  void bind(CycledAxis& slave, ISyncAxsCfg& cfg, const SyncCmdContainer& data) {
    m_obj = &slave;
    m_axsData = &slave.data;
    m_axsCfg = &slave.cfg;
    m_syncAxsCfg = &cfg;
    m_jobData = &data;
    m_stateMachine.init(&cfg, &slave);
  }
  ICalculationPipeline* pipeline() const { return m_jobData->get().pipeline.get(); }
};

// The three-step stand-in: master offset, gear 3:2, slave offset.
std::shared_ptr<ICalculationPipeline> standInPipeline(CycledAxis& slave) {
  auto p = std::make_shared<CalculationPipeline>(true);
  p->setCommonInterfaces(&slave, &slave.cfg, &slave.data, &g_system);
  p->lockForEdit();
  std::vector<std::unique_ptr<ICalculationStep>> steps;
  steps.push_back(std::make_unique<CalcStepOffset>(REF_POS));
  auto gear = std::make_unique<CalcStepGearIn>(REF_POS);
  auto h = gear->getParameterHandler();
  h->setParameter("RatioNumerator", ParamVariant(3));
  h->setParameter("RatioDenominator", ParamVariant(2));
  gear->setParameter(*h, nullptr);
  steps.push_back(std::move(gear));
  steps.push_back(std::make_unique<CalcStepOffset>(REF_POS));
  std::uint32_t input = INPUT_MASTER_BASE;
  for (auto& s : steps) {
    std::uint32_t id = 0;
    if (p->addCalcStep(std::move(s), &id, {input}) == 0x00720000u) input = id;
  }
  p->releaseAfterEdit("motion/axs/S/cfg/functions/coupling/sync-motion/calculation-pipeline/gear_in_pos");
  p->lockForRun();
  return p;
}

// The built-in "gear_in_pos" pipeline: the command's eight steps in its
// order, and the parameter sets it hands to the job, every real-time index
// left at -1 so each step reads its default input (11 per cycle).
std::shared_ptr<ICalculationPipeline> builtInPipeline(CycledAxis& slave,
                                                      std::vector<std::unique_ptr<CalcStepParam>>& handlers,
                                                      std::vector<SingleParameterSet>& sets) {
  auto p = std::make_shared<CalculationPipeline>(true);
  p->setCommonInterfaces(&slave, &slave.cfg, &slave.data, &g_system);
  p->lockForEdit();
  std::vector<std::unique_ptr<ICalculationStep>> steps;
  steps.push_back(std::make_unique<CalcStepOffset>(REF_POS));
  steps.push_back(std::make_unique<CalcStepSOIpoOffset>(REF_POS));
  steps.push_back(std::make_unique<CalcStepFOFilteredOffset>(REF_POS));
  steps.push_back(std::make_unique<CalcStepGearIn>(REF_POS));
  steps.push_back(std::make_unique<CalcStepFineAdjust>(REF_POS));
  steps.push_back(std::make_unique<CalcStepOffset>(REF_POS));
  steps.push_back(std::make_unique<CalcStepSOIpoOffset>(REF_POS));
  steps.push_back(std::make_unique<CalcStepFOFilteredOffset>(REF_POS));
  std::uint32_t input = INPUT_MASTER_BASE;
  for (auto& s : steps) {
    std::uint32_t id = 0;
    if (p->addCalcStep(std::move(s), &id, {input}) == 0x00720000u) input = id;
  }
  p->releaseAfterEdit("motion/axs/S/cfg/functions/coupling/sync-motion/calculation-pipeline/gear_in_pos");
  p->lockForRun();
  for (std::uint32_t id = 1; id <= 8; ++id) {
    ICalculationStep* step = p->getCalcStep(id);
    if (step == nullptr) return nullptr;
    handlers.push_back(step->getParameterHandler());
    sets.push_back(SingleParameterSet{step, handlers.back().get()});
  }
  const Unit mu = NO_UNIT, su = NO_UNIT;
  const Unit SECOND = static_cast<Unit>(179);  // the time constants' unit, as the command sets it
  auto h = [&handlers](std::size_t i) -> CalcStepParam& { return *handlers[i]; };
  SyncCmdHelper::setParameters(h(0), {{"ArithmeticOperator", ParamVariant(1, NO_UNIT)},
                                      {"Offset", ParamVariant(0.25, mu)}});
  SyncCmdHelper::setDlParameters(h(1), {{"ArithmeticOperator", ParamVariant(1, NO_UNIT)}},
                                 {{"OffsetDLIdx", {-1, 0, mu}}, {"OffsetVelDLIdx", {-1, 1, mu}},
                                  {"OffsetAccDLIdx", {-1, 2, mu}}});
  SyncCmdHelper::setDlParameters(h(2), {{"ArithmeticOperator", ParamVariant(1, NO_UNIT)}},
                                 {{"OffsetDLIdx", {-1, 6, mu}}, {"TimeConstantDLIdx", {-1, 7, SECOND}}});
  SyncCmdHelper::setParameters(h(3), {{"RatioNumerator", ParamVariant(3, NO_UNIT)},
                                      {"RatioDenominator", ParamVariant(2, NO_UNIT)},
                                      {"FineAdjust", ParamVariant(0.0, NO_UNIT)}});
  SyncCmdHelper::setDlParameters(h(4), {{"FineAdjustDLIdx", {-1, 10, NO_UNIT}}});
  SyncCmdHelper::setParameters(h(5), {{"ArithmeticOperator", ParamVariant(0, NO_UNIT)},
                                      {"Offset", ParamVariant(0.5, su)}});
  SyncCmdHelper::setDlParameters(h(6), {{"ArithmeticOperator", ParamVariant(0, NO_UNIT)}},
                                 {{"OffsetDLIdx", {-1, 3, su}}, {"OffsetVelDLIdx", {-1, 4, su}},
                                  {"OffsetAccDLIdx", {-1, 5, su}}});
  SyncCmdHelper::setDlParameters(h(7), {{"ArithmeticOperator", ParamVariant(0, NO_UNIT)}},
                                 {{"OffsetDLIdx", {-1, 8, su}}, {"TimeConstantDLIdx", {-1, 9, SECOND}}});
  for (const SingleParameterSet& s : sets) {
    if (motion::core::isMotionFailure(s.step->validate(*s.parameter, nullptr, std::string()))) return nullptr;
  }
  return p;
}

// A data-layer system in the process and the manager of real-time input
// arrays over it; started at the first use, kept for the whole run.
class RealInputs {
 public:
  static RealInputs& get() {
    static RealInputs instance;
    return instance;
  }
  // A real array of the given size at a new address; null when the memory
  // cannot be had.
  std::unique_ptr<motion::core::data::IRTInputs> makeArray(std::uint64_t size) {
    if (!m_ok) return nullptr;
    std::unique_ptr<motion::core::data::IRTInputs> array;
    m_manager.createInstanceDouble(array, "bench/rt/inputs/" + std::to_string(m_next++));
    if (motion::core::isMotionFailure(array->updateSize(size))) return nullptr;
    return array;
  }

 private:
  RealInputs() {
    char pattern[] = "/tmp/sync_slave_bench_XXXXXX";
    if (mkdtemp(pattern) == nullptr) return;
    m_base = pattern;
    comm::datalayer::DatalayerSystemOptions options;
    options.startPauseMs = 0;
    options.brokerStartDelayMs = 20;
    options.tcpPortFrontend = 0;
    options.tcpPortBackend = 0;
    options.providerOptions.ackWaitMs = 2000;
    m_system = std::make_unique<comm::datalayer::DatalayerSystem>(m_base, options);
    m_system->start(true);
    m_ok = m_manager.init(m_system->factory()) == motion::core::data::RT_INPUTS_OK;
  }
  ~RealInputs() = default;

 public:
  // The arrays go before the system: called once the benchmarks are done.
  void shutdown(std::vector<std::unique_ptr<motion::core::data::IRTInputs>>& keep) {
    keep.clear();
    m_manager.deinit();
    if (m_system) m_system->stop(false);
    m_system.reset();
    if (!m_base.empty()) std::filesystem::remove_all(m_base);
  }

 private:
  std::string m_base;
  std::unique_ptr<comm::datalayer::DatalayerSystem> m_system;
  motion::core::data::RTInputsMgr m_manager;
  bool m_ok = false;
  int m_next = 0;
};

// Arrays handed to axes are owned by the axes; the ones the benchmarks keep
// themselves live here until the system stops.
std::vector<std::unique_ptr<motion::core::data::IRTInputs>> g_keptArrays;
bool g_realUsed = false;

struct Slave {
  Slave(CycledAxis& m, bool builtIn, bool realInputs = false) : axis("S"), cfg(&axis) {
    axis.setRTInputs(std::vector<double>(16, 0.0));
    if (realInputs) {
      g_realUsed = true;
      std::unique_ptr<motion::core::data::IRTInputs> array = RealInputs::get().makeArray(16);
      if (array == nullptr) return;
      axis.data.setRTInputsDouble(array);
    }
    motion::core::cfg::AxsLimT lim = axis.cfg.getLim();
    lim.velPos = lim.velNeg = 100.0;
    lim.acc = lim.dec = 1000.0;
    lim.posMin = -900.0;
    lim.posMax = 900.0;
    axis.cfg.setLim(lim);
    pipeline = builtIn ? builtInPipeline(axis, handlers, sets) : standInPipeline(axis);
    SyncCmdParameterT p;
    p.stepParameters = sets;
    p.masters[0].obj = &m;
    p.masters[0].name = "M";
    p.pipelineName = "gear_in_pos";
    p.pipeline = pipeline;
    p.contextValues = context.data();
    p.syncMode = cmd::SYNC_ABSOLUTE;
    p.mainDiagCode = 0x090F2500u;
    data.set(p);
    job.bind(axis, cfg, data);
  }
  CycledAxis axis;
  SyncAxsCfg cfg;
  std::vector<std::unique_ptr<CalcStepParam>> handlers;
  std::vector<SingleParameterSet> sets;
  std::shared_ptr<ICalculationPipeline> pipeline;
  std::array<Context::Entry, 128> context{};
  SyncCmdContainer data;
  BenchJob job;
};

void installHelpers() {
  static bool done = [] {
    std::unique_ptr<motion::core::IAmCreatable> lin(new motion::core::modulo::Linearize());
    sync_test::Kernel::get().factory->registerObj(lin, motion::core::ObjFactoryType::HELPER);
    std::unique_ptr<motion::core::IAmCreatable> ipo(new motion::core::ipo::IpoFactoryT());
    sync_test::Kernel::get().factory->registerObj(ipo, motion::core::ObjFactoryType::HELPER);
    return true;
  }();
  (void)done;
  sync_test::Kernel::get().install();
}

void BM_GearInSlaves(benchmark::State& state) {
  installHelpers();
  const int n = static_cast<int>(state.range(0));
  const bool builtIn = state.range(1) != 0;
  const bool realInputs = state.range(2) != 0;
  const char* const kind =
      !builtIn     ? "3-step stand-in pipeline (offset, gear, offset)"
      : realInputs ? "built-in gear_in_pos pipeline (8 steps, 11 real-time inputs in a data-layer memory)"
                   : "built-in gear_in_pos pipeline (8 steps, 11 real-time inputs)";
  CycledAxis master("M");
  std::vector<std::unique_ptr<Slave>> slaves;
  for (int i = 0; i < n; ++i) {
    slaves.push_back(std::make_unique<Slave>(master, builtIn, realInputs));
    if (slaves.back()->pipeline == nullptr) {
      state.SkipWithError("pipeline not built");
      return;
    }
  }
  // The pipeline alone runs on a master and slave of its own: the measured
  // slaves must not see the master move while they are not cycled.
  CycledAxis master2("M2");
  Slave alone(master2, builtIn, realInputs);
  double mpos = 1.0, mpos2 = 1.0;
  const auto move = [](CycledAxis& m, double& pos) {
    pos += 0.5 * T;
    motion::core::data::IpoAxsDataT d{};
    d.pos = pos;
    d.vel = 0.5;
    m.setIpoData(d);
  };
  const auto moveMaster = [&] { move(master, mpos); };
  moveMaster();
  move(master2, mpos2);
  if (alone.job.preExecute() != 0) {
    state.SkipWithError("activation failed");
    return;
  }
  for (auto& s : slaves) {
    if (s->job.preExecute() != 0) {
      state.SkipWithError("activation failed");
      return;
    }
  }
  // Synchronise before measuring: the measured cycles follow the master.
  for (int i = 0; i < 3000; ++i) {
    moveMaster();
    for (auto& s : slaves) (void)s->job.execute();
  }
  for (auto& s : slaves) {
    if (s->axis.data.getSyncMotionState() != SYNCHRONIZED) {
      state.SkipWithError("slave not synchronised");
      return;
    }
  }
  motion::flexprofile::LawRRpoly5 law;
  if (FML_FAILED(law.init())) {
    state.SkipWithError("law not initialised");
    return;
  }
  std::vector<double> slaveNs, pipeNs, lawNs;
  slaveNs.reserve(state.max_iterations);
  pipeNs.reserve(state.max_iterations);
  lawNs.reserve(state.max_iterations);
  long allocations = 0, cycles = 0;
  long failed = 0;  // cycles, runs and evaluations that failed
  double sink = 0.0;
  Context ctx = makeContext(alone.context.data());
  SYNC_BENCH_PROFILE_FROM_HERE();
  for (auto _ : state) {
    const long before = static_cast<long>(testing_support::threadAllocationCount());
    const auto t0 = Clock::now();
    for (int i = 0; i < kBatch; ++i) {
      moveMaster();
      for (auto& s : slaves) failed += s->job.execute() != 0;
    }
    const auto t1 = Clock::now();
    for (int i = 0; i < kBatch; ++i) {
      move(master2, mpos2);
      failed += motion::core::isMotionFailure(
          CalcPipelineHelper::fillContextForCmd(*alone.job.pipeline(), &alone.axis, ctx, 0.0, true, SYNC_SOURCE_0));
      failed += motion::core::isMotionFailure(alone.job.pipeline()->runDelta(ctx, false));
      double v = 0.0;
      failed += !alone.job.pipeline()->readOutput(ctx, v);
      sink += v;
    }
    const auto t2 = Clock::now();
    allocations += static_cast<long>(testing_support::threadAllocationCount()) - before;
    cycles += kBatch;
    for (int i = 0; i < kBatch; ++i) {
      double out = 0.0;
      failed += FML_FAILED(law.calculate(0, (i + 0.5) / kBatch, &out));
      sink += out;
    }
    const auto t3 = Clock::now();
    benchmark::DoNotOptimize(sink);
    slaveNs.push_back(std::chrono::duration<double, std::nano>(t1 - t0).count() / kBatch);
    pipeNs.push_back(std::chrono::duration<double, std::nano>(t2 - t1).count() / kBatch);
    lawNs.push_back(std::chrono::duration<double, std::nano>(t3 - t2).count() / kBatch);
  }
  if (failed != 0) {
    state.SkipWithError("a cycle, run or evaluation failed while measured");
    return;
  }
  for (auto& s : slaves) {
    if (s->axis.data.getSyncMotionState() != SYNCHRONIZED) {
      state.SkipWithError("a slave left the synchronised state while measured");
      return;
    }
  }
  const double perSlave = median(slaveNs) / n;
  std::printf("%d gear-in slaves per cycle, %s: min %.1f ns, median %.1f ns, %.1f ns per slave\n", n, kind,
              minimum(slaveNs), median(slaveNs), perSlave);
  std::printf("  pipeline alone: min %.1f ns, median %.1f ns (slave/pipeline %.2f)\n", minimum(pipeNs),
              median(pipeNs), median(pipeNs) > 0 ? perSlave / median(pipeNs) : 0.0);
  // The goal is the command's own pipeline; the stand-in's ratio is printed
  // for comparison only.
  std::printf("  one LawRRpoly5 calculation: min %.1f ns, median %.1f ns (slave/law %.2f, %s)\n", minimum(lawNs),
              median(lawNs), median(lawNs) > 0 ? perSlave / median(lawNs) : 0.0,
              builtIn ? "goal 6" : "stand-in, not judged against the goal 6");
  std::printf("  allocations per cycle: %.3f (goal 0)\n", cycles > 0 ? double(allocations) / double(cycles) : 0.0);
  if (builtIn && median(lawNs) > 0 && perSlave > 6.0 * median(lawNs)) {
    std::printf("  GOAL MISSED: gear_in_pos slave above 6x one law\n");
  }
  // As the 6x goal: judged on the command's own pipeline only.
  if (builtIn && n == 64 && median(slaveNs) > 50000.0) std::printf("  GOAL MISSED: 64 slaves above 50 us\n");
  if (allocations != 0) std::printf("  GOAL MISSED: allocations in the cycle\n");
  state.counters["ns_per_slave"] = perSlave;
}
// Second argument: 1 the built-in "gear_in_pos" pipeline, 0 the stand-in;
// third: 1 the real-time inputs in data-layer memories.
BENCHMARK(BM_GearInSlaves)
    ->ArgNames({"slaves", "builtin", "dlmemory"})
    ->ArgsProduct({{1, 16, 64}, {1, 0}, {0}})
    ->ArgsProduct({{1, 16, 64}, {1}, {1}})
    ->Iterations(200);

// The eleven reads of one gear_in_pos run on a real array in a data-layer
// memory: each opening the memory (as every read did), against one opening
// around all of them (as a run does now), in the same run; kBatch runs per
// sample.
void BM_RealTimeReads(benchmark::State& state) {
  g_realUsed = true;
  std::unique_ptr<motion::core::data::IRTInputs> array = RealInputs::get().makeArray(16);
  if (array == nullptr) {
    state.SkipWithError("no data-layer memory");
    return;
  }
  constexpr int kReads = 11;
  std::vector<double> singleNs, bracketNs;
  singleNs.reserve(state.max_iterations);
  bracketNs.reserve(state.max_iterations);
  double sink = 0.0;
  long failed = 0;  // reads, openings and closings that failed
  constexpr motion::core::MotionResult OK = motion::core::data::RT_INPUTS_OK;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    for (int b = 0; b < kBatch; ++b) {
      for (std::uint64_t i = 0; i < kReads; ++i) {
        double v = 0.0;
        failed += array->get(i, v) != OK;
        sink += v;
      }
    }
    const auto t1 = Clock::now();
    for (int b = 0; b < kBatch; ++b) {
      const bool open = array->lockDataLayerRTMemory() == OK;
      failed += !open;
      for (std::uint64_t i = 0; i < kReads; ++i) {
        double v = 0.0;
        failed += array->get(i, v) != OK;
        sink += v;
      }
      if (open) failed += array->unlockDataLayerRTMemory() != OK;
    }
    const auto t2 = Clock::now();
    benchmark::DoNotOptimize(sink);
    singleNs.push_back(std::chrono::duration<double, std::nano>(t1 - t0).count() / kBatch);
    bracketNs.push_back(std::chrono::duration<double, std::nano>(t2 - t1).count() / kBatch);
  }
  if (failed != 0) {
    g_keptArrays.push_back(std::move(array));
    state.SkipWithError("a read of the memory failed");
    return;
  }
  std::printf("11 real-time reads of one run (data-layer memory): each opening the memory min %.1f ns, median %.1f ns | "
              "one opening min %.1f ns, median %.1f ns (ratio %.2f)\n",
              minimum(singleNs), median(singleNs), minimum(bracketNs), median(bracketNs),
              median(singleNs) > 0 ? median(bracketNs) / median(singleNs) : 0.0);
  g_keptArrays.push_back(std::move(array));
}
BENCHMARK(BM_RealTimeReads)->Iterations(2000);

// The kernel reads of one gear-in cycle as the job makes them (the master's
// set-point dynamics, the slave's dynamic limits and properties) next to the
// whole-record reads they replace, in the same run; kBatch reads per sample.
void BM_CycleRecordReads(benchmark::State& state) {
  CycledAxis master("M"), slave("S");
  motion::core::data::IpoAxsDataT d{};
  d.pos = 1.0;
  d.vel = 0.5;
  master.data.setIpoData(d);
  const motion::core::data::IAxsData& md = master.data;
  const motion::core::cfg::IAxsCfg& sc = slave.cfg;
  std::vector<double> partNs, wholeNs;
  partNs.reserve(state.max_iterations);
  wholeNs.reserve(state.max_iterations);
  double sink = 0.0;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    for (int i = 0; i < kBatch; ++i) {
      const auto ipo = md.getIpoData();
      const auto lim = sc.getLim();
      const auto props = sc.getProperties();
      sink += ipo.pos + ipo.vel + ipo.acc + lim.velPos + lim.acc + lim.jerkDec + props.moduloValue;
    }
    const auto t1 = Clock::now();
    for (int i = 0; i < kBatch; ++i) {
      const auto ipo = md.getIpoData();
      const auto lim = sc.getLim();
      const auto props = sc.getProperties();
      sink += ipo.pos + ipo.vel + ipo.acc + lim.velPos + lim.acc + lim.jerkDec + props.moduloValue;
    }
    const auto t2 = Clock::now();
    benchmark::DoNotOptimize(sink);
    partNs.push_back(std::chrono::duration<double, std::nano>(t1 - t0).count() / kBatch);
    wholeNs.push_back(std::chrono::duration<double, std::nano>(t2 - t1).count() / kBatch);
  }
  std::printf("kernel reads of one gear-in cycle (members used): min %.1f ns, median %.1f ns | whole records: min %.1f ns, "
              "median %.1f ns (ratio %.2f)\n",
              minimum(partNs), median(partNs), minimum(wholeNs), median(wholeNs),
              median(wholeNs) > 0 ? median(partNs) / median(wholeNs) : 0.0);
}
BENCHMARK(BM_CycleRecordReads)->Iterations(2000);

// A cam-in slave: flex configuration and data parts, the cam-in step
// behind a constant angle offset, the record the command publishes.
struct CamSlave {
  explicit CamSlave(CycledAxis& m) : axis("C"), cfg(&axis) {
    std::vector<motion::core::cfg::ExtCfg::Part> parts(1);
    parts[0].part = std::make_unique<SyncFlexCfg>(&axis);
    std::unique_ptr<motion::core::cfg::IExtCfg> ext = std::make_unique<motion::core::cfg::ExtCfg>(std::move(parts));
    axis.cfg.setExtCfg(ext);
    std::vector<std::unique_ptr<motion::core::data::IExtDataPart>> dataParts;
    dataParts.push_back(std::make_unique<data::AxsFlexData>());
    flexData = static_cast<data::AxsFlexData*>(dataParts[0].get());
    std::unique_ptr<motion::core::data::IExtData> extData =
        std::make_unique<motion::core::data::ExtData>(std::move(dataParts));
    axis.data.setExtData(extData);
    axis.setRTInputs(std::vector<double>(16, 0.0));
    motion::core::cfg::AxsLimT lim = axis.cfg.getLim();
    lim.velPos = lim.velNeg = 1e4;
    lim.acc = lim.dec = 1e7;
    lim.posMin = -900.0;
    lim.posMax = 900.0;
    axis.cfg.setLim(lim);
    auto p = std::make_shared<CalculationPipeline>(true);
    p->setCommonInterfaces(&axis, &axis.cfg, &axis.data, &g_system);
    p->lockForEdit();
    std::uint32_t constId = 0, camId = 0;
    ok = p->addCalcStep(std::make_unique<CalcStepConst>(REF_POS), &constId, {}) == 0x00720000u;
    auto cam = std::make_unique<CalcStepCamIn>(REF_POS);
    ci = CommonInterfaces{&axis, &axis.cfg, &axis.data, &g_system, nullptr};
    cam->setCommonInterfaces(ci);
    ok = ok && sync_test::setParams(*cam, {{"PointTableName", "cam64"}, {"PointTableID", std::int64_t{1}},
                                           {"GainFactor", 1.0}, {"ProfileEntry", std::int64_t{0}}}) == 0x00720000u;
    ok = ok && p->addCalcStep(std::move(cam), &camId, {INPUT_MASTER_BASE, constId}) == 0x00720000u;
    p->releaseAfterEdit("motion/axs/C/cfg/functions/coupling/sync-motion/calculation-pipeline/cam_in");
    p->lockForRun();
    pipeline = p;
    flexData->setCamInNormalizedGainFactor(1.0);
    SyncCmdParameterT r;
    r.masters[0].obj = &m;
    r.masters[0].name = "M";
    r.pipelineName = "cam_in";
    r.pipeline = pipeline;
    r.contextValues = context.data();
    r.syncMode = cmd::SYNC_ABSOLUTE;
    r.dynSyncDirection = cmd::DIRECT;
    r.mainDiagCode = 0x090F2506u;
    data.set(r);
    job.bind(axis, cfg, data);
  }
  CycledAxis axis;
  SyncAxsCfg cfg;
  data::AxsFlexData* flexData = nullptr;
  CommonInterfaces ci;
  bool ok = false;
  std::shared_ptr<ICalculationPipeline> pipeline;
  std::array<Context::Entry, 128> context{};
  SyncCmdContainer data;
  BenchJob job;
};

void BM_CamInSlaves(benchmark::State& state) {
  installHelpers();
  static std::shared_ptr<CamTableMgr> tables = [] {
    auto t = std::make_shared<CamTableMgr>();
    std::vector<std::int32_t> raw;
    for (int i = 0; i < 64; ++i) raw.push_back(static_cast<std::int32_t>(1e8 * (0.5 - 0.5 * std::cos(i * 0.1))));
    if (t->addCamTable("cam64") != CAM_TABLE_OK ||
        t->setCamTable("cam64", CamTableUserData{raw, 0, ""}) != CAM_TABLE_OK) {
      t.reset();
    }
    return t;
  }();
  if (tables == nullptr) {
    state.SkipWithError("the cam table is not set up");
    return;
  }
  Frame::getInstance().setCamTableMgr(tables);
  Frame::getInstance().setExtCfgHandleFlex(0);
  Frame::getInstance().setExtDataHandleFlex(0);
  const int n = static_cast<int>(state.range(0));
  CycledAxis master("M");
  std::vector<std::unique_ptr<CamSlave>> slaves;
  for (int i = 0; i < n; ++i) slaves.push_back(std::make_unique<CamSlave>(master));
  CycledAxis master2("M2");
  CamSlave alone(master2);
  // The master turns through the table's 360 mm again and again.
  double mpos = 0.0, mpos2 = 0.0;
  const auto move = [](CycledAxis& m, double& pos) {
    pos += 0.05 * T;
    motion::core::data::IpoAxsDataT d{};
    d.pos = pos;
    d.vel = 0.05;
    m.setIpoData(d);
  };
  move(master, mpos);
  move(master2, mpos2);
  if (!alone.ok || alone.job.preExecute() != 0) {
    state.SkipWithError("activation failed");
    return;
  }
  for (auto& s : slaves) {
    if (!s->ok || s->job.preExecute() != 0) {
      state.SkipWithError("activation failed");
      return;
    }
  }
  for (int i = 0; i < 100; ++i) {
    move(master, mpos);
    for (auto& s : slaves) {
      if (s->job.execute() != 0) {
        state.SkipWithError("cam-in cycle failed");
        return;
      }
    }
  }
  std::vector<double> slaveNs, pipeNs;
  slaveNs.reserve(state.max_iterations);
  pipeNs.reserve(state.max_iterations);
  long allocations = 0, cycles = 0;
  double sink = 0.0;
  Context ctx = makeContext(alone.context.data());
  ctx.m_cycleTimeUs = T * 1e6;
  ctx.m_newCmd = true;
  if (motion::core::isMotionFailure(
          CalcPipelineHelper::fillContextForCmd(*alone.job.pipeline(), &alone.axis, ctx, 0.0, true, SYNC_SOURCE_0)) ||
      motion::core::isMotionFailure(alone.job.pipeline()->runDelta(ctx, false))) {
    state.SkipWithError("pipeline alone failed");
    return;
  }
  ctx.m_newCmd = false;
  long failed = 0;  // cycles and runs that failed
  for (auto _ : state) {
    const long before = static_cast<long>(testing_support::threadAllocationCount());
    const auto t0 = Clock::now();
    for (int i = 0; i < kBatch; ++i) {
      move(master, mpos);
      for (auto& s : slaves) failed += s->job.execute() != 0;
    }
    const auto t1 = Clock::now();
    for (int i = 0; i < kBatch; ++i) {
      move(master2, mpos2);
      failed += motion::core::isMotionFailure(
          CalcPipelineHelper::fillContextForCmd(*alone.job.pipeline(), &alone.axis, ctx, 0.0, false, SYNC_SOURCE_0));
      failed += motion::core::isMotionFailure(alone.job.pipeline()->runDelta(ctx, false));
      double v = 0.0;
      failed += !alone.job.pipeline()->readOutput(ctx, v);
      sink += v;
    }
    const auto t2 = Clock::now();
    allocations += static_cast<long>(testing_support::threadAllocationCount()) - before;
    cycles += kBatch;
    benchmark::DoNotOptimize(sink);
    slaveNs.push_back(std::chrono::duration<double, std::nano>(t1 - t0).count() / kBatch);
    pipeNs.push_back(std::chrono::duration<double, std::nano>(t2 - t1).count() / kBatch);
  }
  Frame::getInstance().setCamTableMgr(nullptr);
  if (failed != 0) {
    state.SkipWithError("a cycle or run failed while measured");
    return;
  }
  const double perSlave = median(slaveNs) / n;
  const double ratio = median(pipeNs) > 0 ? perSlave / median(pipeNs) : 0.0;
  std::printf("%d cam-in slaves (64-point table) per cycle: min %.1f ns, median %.1f ns, %.1f ns per slave\n", n,
              minimum(slaveNs), median(slaveNs), perSlave);
  std::printf("  pipeline alone: min %.1f ns, median %.1f ns (slave/pipeline %.2f, goal 1.5)\n", minimum(pipeNs),
              median(pipeNs), ratio);
  std::printf("  allocations per cycle: %.3f (goal 0)\n", cycles > 0 ? double(allocations) / double(cycles) : 0.0);
  if (ratio > 1.5) std::printf("  GOAL MISSED: cam-in slave above 1.5x its pipeline alone\n");
  if (n == 64 && median(slaveNs) > 50000.0) std::printf("  GOAL MISSED: 64 slaves above 50 us\n");
  if (allocations != 0) std::printf("  GOAL MISSED: allocations in the cycle\n");
  state.counters["ns_per_slave"] = perSlave;
}
BENCHMARK(BM_CamInSlaves)->Arg(1)->Arg(16)->Arg(64)->Iterations(200);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  if (g_realUsed) RealInputs::get().shutdown(g_keptArrays);
  return 0;
}
