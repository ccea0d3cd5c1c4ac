// One incremental run of the flex-profile step per cycle (a three-segment
// LawRRpoly5 group) next to the same group's line shaft alone and next to
// one LawRRpoly5 calculation; and the cam-in step over a 64-point table next
// to the same table's line shaft alone and one evaluation of the table law. Samples of kBatch cycles; min and
// median per cycle and the ratios are printed with the allocations per
// cycle (counted by the shared counting allocator). Goals: each step at most
// 1.5x its line shaft alone, no allocation per cycle. A missed goal
// is printed.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <new>
#include <vector>

#include "motion/core/cfg/ext_cfg_mgr.h"
#include "motion/core/data/ext_data_mgr.h"
#include "motion/core/dia/dia.h"
#include "motion/flexprofile/law_table.h"
#include "motion/flexprofile/laws.h"
#include "motion/sync/axs_flex_data.h"
#include "motion/sync/cam_table_mgr.h"
#include "motion/sync/diag_collector.h"
#include "motion/sync/flexprofile.h"
#include "motion/sync/steps/calc_step_flex.h"
#include "sync_fixture.h"

#include "bench_support.h"

using sync_bench::median;
using sync_bench::minimum;

using namespace motion::sync;
using Clock = std::chrono::steady_clock;

namespace {

// Cycles per sample. One clock pair spans 256 calls, so the cost of reading the clock is spread
// thin; the times are divided by this count again.
constexpr int kBatch = 256;


::FML_SegmentDescriptor poly5(double gain, double range) {
  ::FML_SegmentDescriptor d{};
  d.dGain = gain;
  d.dRange = range;
  d.dLambda = 0.5;
  d.uMaster = 1;
  return d;
}

FlexprofileGroupData threePoly5() {
  FlexprofileGroupData data;
  // The ranges add up to 360 and the gains 90 - 45 - 45 to 0, so a full pass of the master brings
  // the profile back to its starting value.
  data.segments = {poly5(90.0, 120.0), poly5(-45.0, 120.0), poly5(-45.0, 120.0)};
  FlexprofileSegmentAddData add;
  add.law = 1;
  data.segmentAddData = {add, add, add};
  return data;
}

// An axis with its flex configuration and flex data, as the kernel gives it.
struct FlexAxis {
  // The default member initialisers run before this body, so tables and axis already exist when
  // the kernel is installed and the frame gets the cam tables.
  FlexAxis() {
    sync_test::Kernel::get().install();
    Frame::getInstance().setCamTableMgr(tables);
    std::vector<motion::core::cfg::ExtCfg::Part> parts(1);
    auto cfg = std::make_unique<SyncFlexCfg>(&axis);
    // The raw pointer is taken before the move. Ownership passes on to the axis configuration, so
    // flexCfg is valid only as long as axis keeps that configuration.
    flexCfg = cfg.get();
    parts[0].part = std::move(cfg);
    std::unique_ptr<motion::core::cfg::IExtCfg> ext = std::make_unique<motion::core::cfg::ExtCfg>(std::move(parts));
    axis.cfg.setExtCfg(ext);
    std::vector<std::unique_ptr<motion::core::data::IExtDataPart>> dataParts;
    dataParts.push_back(std::make_unique<data::AxsFlexData>());
    std::unique_ptr<motion::core::data::IExtData> extData =
        std::make_unique<motion::core::data::ExtData>(std::move(dataParts));
    axis.data.setExtData(extData);
    // The flex part is the only entry of both lists, at index 0, and both handles are 0. A part
    // put in front of it would need other handles.
    Frame::getInstance().setExtCfgHandleFlex(0);
    Frame::getInstance().setExtDataHandleFlex(0);
    // The step gets at the axis through these pointers, so a FlexAxis has to live as long as the
    // step that uses ci.
    ci.m_obj = &axis;
    ci.m_axsCfg = &axis.cfg;
    ci.m_axsData = &axis.data;
  }
  std::shared_ptr<CamTableMgr> tables = std::make_shared<CamTableMgr>();
  sync_test::TestAxis axis{"X1"};
  SyncFlexCfg* flexCfg = nullptr;
  CommonInterfaces ci;
};

void report(const char* what, const std::vector<double>& stepNs, const char* baseName,
            const std::vector<double>& baseNs, long allocations, long cycles, benchmark::State& state) {
  const double s = median(stepNs), b = median(baseNs);
  // Uses the medians, so a few disturbed samples do not move the ratio. Without a baseline it
  // becomes 0, which does not trip the goal below.
  const double ratio = b > 0 ? s / b : 0.0;
  state.counters["step_ns_med"] = s;
  state.counters["base_ns_med"] = b;
  state.counters["ratio"] = ratio;
  std::printf("%s: min %.1f ns, median %.1f ns | %s: min %.1f ns, median %.1f ns | ratio %.2f, allocations per cycle %.3f\n",
              what, minimum(stepNs), s, baseName, minimum(baseNs), b, ratio,
              cycles > 0 ? static_cast<double>(allocations) / cycles : 0.0);
  if (ratio > 1.5) std::printf("GOAL MISSED: %s %.2fx %s (goal at most 1.5x)\n", what, ratio, baseName);
  // Tests the raw count, since a single allocation in 256000 cycles would vanish in the printed
  // average.
  if (allocations != 0) std::printf("GOAL MISSED: %ld allocations in %ld cycles (goal none)\n", allocations, cycles);
}

void BM_FlexProfileStep(benchmark::State& state) {
  FlexAxis fx;
  std::shared_ptr<IFlexprofile> basic = fx.flexCfg->getFlexprofileMgr()->findProfile(FLEXPROFILE_BASIC);
  if (basic == nullptr) {
    state.SkipWithError("no basic profile");
    return;
  }
  DiagCollector collector;
  // The result is combined with ok on the right, so each set-up call runs even if an earlier one
  // was refused.
  bool ok = basic->setGroup("0", threePoly5(), "bench", collector) == flex_result::OK;
  ok = basic->validate("0", "bench", collector) == flex_result::OK && ok;
  CalcStepFlexProfile step(REF_POS);
  step.setCommonInterfaces(fx.ci);
  ok = sync_test::setParams(step, {{"ProfileEntry", std::int64_t{1}}}) == result::OK && ok;
  // Entries 0 and 1 are the step's inputs and entry 2 its output. The context is built on this
  // buffer, so the vector must not grow afterwards.
  std::vector<Context::Entry> e{{0.0, NO_UNIT}, {0.0, NO_UNIT}, {0.0, NO_UNIT}};
  Context ctx = makeContext(e.data());
  ctx.m_newCmd = true;
  ctx.m_cycleTimeUs = 1000;
  // The first call carries the new command and takes the step through its start outside the
  // measurement. Clearing m_newCmd afterwards leaves the incremental run for the loop.
  ok = step.calculateDelta(ctx, {0, 1}, {2}) && ok;
  ctx.m_newCmd = false;
  ctx.m_phase = PHASE_3;

  // The same group on a line shaft of its own.
  motion::core::dia::Dia dia;
  Flexprofile alone;
  ok = alone.init(&dia, "bench/*") == flex_result::OK && ok;
  ok = alone.setGroup("0", threePoly5(), "bench", collector) == flex_result::OK && ok;
  ok = alone.validate("0", "bench", collector) == flex_result::OK && ok;
  // The braces zero the structure, so uProfileGroup stays 0, in line with the group "0" set above.
  FML_ElsStart start{};
  start.uGearNumerator = 1;
  start.uGearDenominator = 1;
  start.eStartMode = 1;
  DiagDataRT diag;
  ok = alone.startEls(start, diag) == flex_result::OK && ok;
  alone.setCycleTime(1000);

  motion::flexprofile::LawRRpoly5 law;
  ok = !FML_FAILED(law.init()) && ok;
  if (!ok) {
    state.SkipWithError("set-up refused");
    return;
  }
  const IndexList in{0, 1}, out{2};
  std::vector<double> stepNs, elsNs, lawNs;
  double master = 0.0, sink = 0.0;
  long allocations = 0, cycles = 0;
  long failed = 0;  // calls that did not calculate
  for (auto _ : state) {
    // The counter is read before t0 and after t2, so it covers the step and the line shaft but
    // neither the law nor the growth of the sample vectors further down.
    const long before = static_cast<long>(testing_support::allocationCount());
    const auto t0 = Clock::now();
    for (int i = 0; i < kBatch; ++i) {
      // The step takes the master's increment, the line shaft below its absolute position. Both
      // advance by 0.5 per cycle, 128 per batch, which is more than one segment's range of 120, so
      // a batch does not stay within a single segment.
      e[0].m_value = 0.5;
      failed += !step.calculateDelta(ctx, in, out);
      // Adding the outputs to sink, which DoNotOptimize keeps alive, stops the compiler from
      // dropping the calculations.
      sink += e[2].m_value;
    }
    const auto t1 = Clock::now();
    for (int i = 0; i < kBatch; ++i) {
      master += 0.5;
      alone.updateMasterPosition(master);
      double o1 = 0, o2 = 0, o3 = 0;
      unsigned st = 0;
      failed += alone.calculate(o1, o2, o3, st, diag) != flex_result::OK;
      sink += o2;
    }
    const auto t2 = Clock::now();
    allocations += static_cast<long>(testing_support::allocationCount()) - before;
    // Step and line shaft both ran a batch, hence twice kBatch: 512 per iteration.
    cycles += 2 * kBatch;
    for (int i = 0; i < kBatch; ++i) {
      double out = 0.0;
      // The argument runs over the middles of 256 equal parts, from 0.5 / 256 = 0.00195 to 255.5 /
      // 256 = 0.998, so the end points 0 and 1 are not hit. The local out hides the index list of
      // that name.
      failed += FML_FAILED(law.calculate(0, (i + 0.5) / kBatch, &out));
      sink += out;
    }
    const auto t3 = Clock::now();
    benchmark::DoNotOptimize(sink);
    stepNs.push_back(std::chrono::duration<double, std::nano>(t1 - t0).count() / kBatch);
    elsNs.push_back(std::chrono::duration<double, std::nano>(t2 - t1).count() / kBatch);
    lawNs.push_back(std::chrono::duration<double, std::nano>(t3 - t2).count() / kBatch);
  }
  if (failed != 0) {
    state.SkipWithError("a calculation failed");
    return;
  }
  report("flex-profile step", stepNs, "its line shaft alone", elsNs, allocations, cycles, state);
  std::printf("one LawRRpoly5 calculation: min %.1f ns, median %.1f ns (step/law %.2f)\n", minimum(lawNs),
              median(lawNs), median(lawNs) > 0 ? median(stepNs) / median(lawNs) : 0.0);
}
// The fixed count gives 500 samples per median and keeps the library from calling the function
// repeatedly to find a count, which would print the report each time.
BENCHMARK(BM_FlexProfileStep)->Iterations(500);

// Follows the same pattern as BM_FlexProfileStep: one starting call, then batches of step, line
// shaft and law in turn within each iteration, so a change in machine speed tends to hit all
// three.
void BM_CamInStep(benchmark::State& state) {
  FlexAxis fx;
  CamTableUserData table;
  // A parabola from 0 at i = 0 to 1e8 at i = 63; i = 32 gives 1e8 * 1024 / 3969, cut to 25799949.
  // The largest value fits a 32-bit integer.
  for (int i = 0; i < 64; ++i) table.points.push_back(static_cast<std::int32_t>(1e8 * (i / 63.0) * (i / 63.0)));
  // The name is registered before the points are assigned to it. It is the first table of a fresh
  // manager, and the step and the law below refer to it by ID 1.
  bool ok = fx.tables->addCamTable("cam") == CAM_TABLE_OK;
  ok = fx.tables->setCamTable("cam", table) == CAM_TABLE_OK && ok;
  CalcStepCamIn step(REF_POS);
  step.setCommonInterfaces(fx.ci);
  ok = sync_test::setParams(step, {{"PointTableName", "cam"}, {"PointTableID", std::int64_t{1}}, {"GainFactor", 1.0},
                                   {"ProfileEntry", std::int64_t{1}}}) == result::OK && ok;
  std::vector<Context::Entry> e{{0.0, NO_UNIT}, {0.0, NO_UNIT}, {0.0, NO_UNIT}};
  Context ctx = makeContext(e.data());
  ctx.m_newCmd = true;
  ctx.m_cycleTimeUs = 1000;
  ok = step.calculateDelta(ctx, {0, 1}, {2}) && ok;
  ctx.m_newCmd = false;
  ctx.m_phase = PHASE_3;

  // The same table on a line shaft of its own, and the table law alone.
  motion::core::dia::Dia dia;
  Flexprofile alone;
  ok = alone.init(&dia, "bench/*") == flex_result::OK && ok;
  DiagDataRT diag;
  // The cam segment is handed over before configCamIn names the table, and both come before
  // startEls.
  ok = alone.setCamSegmentToFlexLib("", diag) == flex_result::OK && ok;
  ok = alone.configCamIn(1, 1, "cam", diag) == flex_result::OK && ok;
  FML_ElsStart start{};
  start.uGearNumerator = 1;
  start.uGearDenominator = 1;
  // Set to 1, unlike in the flex-profile benchmark, which starts group 0 and configures no cam.
  start.uProfileGroup = 1;
  start.eStartMode = 1;
  ok = alone.startEls(start, diag) == flex_result::OK && ok;
  alone.setCycleTime(1000);
  motion::flexprofile::LawTableCam law(fx.tables.get());
  // The ID is set before init, so the law knows its table when it is initialised.
  ok = !FML_FAILED(law.setCamID(1)) && ok;
  ok = !FML_FAILED(law.init()) && ok;
  if (!ok) {
    state.SkipWithError("set-up refused");
    return;
  }
  const IndexList in{0, 1}, out{2};
  std::vector<double> stepNs, elsNs, lawNs;
  double master = 0.0, sink = 0.0;
  long allocations = 0, cycles = 0;
  long failed = 0;  // calls that did not calculate
  for (auto _ : state) {
    const long before = static_cast<long>(testing_support::allocationCount());
    const auto t0 = Clock::now();
    for (int i = 0; i < kBatch; ++i) {
      e[0].m_value = 0.5;
      failed += !step.calculateDelta(ctx, in, out);
      sink += e[2].m_value;
    }
    const auto t1 = Clock::now();
    for (int i = 0; i < kBatch; ++i) {
      master += 0.5;
      alone.updateMasterPosition(master);
      double o1 = 0, o2 = 0, o3 = 0;
      unsigned st = 0;
      failed += alone.calculate(o1, o2, o3, st, diag) != flex_result::OK;
      sink += o2;
    }
    const auto t2 = Clock::now();
    allocations += static_cast<long>(testing_support::allocationCount()) - before;
    cycles += 2 * kBatch;
    // calculateNF returns the value itself and no status, so this loop adds nothing to failed;
    // only the step and the line shaft can void the run.
    for (int i = 0; i < kBatch; ++i) sink += law.calculateNF(0, (i + 0.5) / kBatch);
    const auto t3 = Clock::now();
    benchmark::DoNotOptimize(sink);
    stepNs.push_back(std::chrono::duration<double, std::nano>(t1 - t0).count() / kBatch);
    elsNs.push_back(std::chrono::duration<double, std::nano>(t2 - t1).count() / kBatch);
    lawNs.push_back(std::chrono::duration<double, std::nano>(t3 - t2).count() / kBatch);
  }
  if (failed != 0) {
    state.SkipWithError("a calculation failed");
    return;
  }
  report("cam-in step", stepNs, "its line shaft alone", elsNs, allocations, cycles, state);
  std::printf("one table-law evaluation (64 points): min %.1f ns, median %.1f ns (step/law %.2f)\n", minimum(lawNs),
              median(lawNs), median(lawNs) > 0 ? median(stepNs) / median(lawNs) : 0.0);
}
BENCHMARK(BM_CamInStep)->Iterations(500);

}  // namespace

// The goals are checked and printed inside the benchmarks through report, so the library's
// standard main is enough.
BENCHMARK_MAIN();
