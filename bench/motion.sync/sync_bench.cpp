// One incremental run of a hand-built eight-step gear-in chain (offsets,
// gear, fine adjust, factor, filtered slave offset, constant and sum) with
// its lock pair, next to one Law::calculate of LawRRpoly5 and next to a
// plain function computing the chain's closed form, in the same benchmark.
// Samples of kBatch calls each; min and median per call of each and their
// ratios are printed, with the allocations per run (counted by the
// shared counting allocator). Goals: chain within 4x of one law evaluation,
// no allocation per run; lock pair within 1.5x of one atomic add and
// subtract. A missed goal is printed.
// A cam law over a 64-point table read through the cam table manager's
// slots, next to the same law over a cam data source that hands out the
// same record directly: goal at most 1.2x, no allocation.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <new>
#include <vector>

#include "motion/flexprofile/law_table.h"
#include "motion/flexprofile/laws.h"
#include "motion/sync/cam_table_mgr.h"
#include "motion/sync/i_calculation_pipeline.h"
#include "motion/sync/steps/calc_steps.h"

#include "bench_support.h"

using sync_bench::median;
using sync_bench::minimum;

using namespace motion::sync;
using Clock = std::chrono::steady_clock;

namespace {

// Number of calls timed between two clock reads. The elapsed time is divided by it, so a stored
// sample is the mean of 256 calls, and the cost and resolution of the clock are spread over them.
constexpr int kBatch = 256;

// False when a parameter is refused.
template <typename S>
bool setParams(S& step, const std::vector<std::pair<std::string, ParamVariant>>& values) {
  auto p = step.getParameterHandler();
  p->clear();
  bool ok = true;
  // The call stands left of "&& ok", so a refused parameter does not stop the later ones from
  // being set, while the false result is kept to the end.
  for (const auto& [n, v] : values) ok = p->setParameter(n, v) == result::OK && ok;
  return step.setParameter(*p, nullptr) == result::OK && ok;
}

// Null when a step or a parameter is refused: the chain would not be the
// eight steps named.
std::unique_ptr<CalculationPipeline> makeChain() {
  auto pipe = std::make_unique<CalculationPipeline>(false);
  bool ok = pipe->lockForEdit();
  auto offset = std::make_unique<CalcStepOffset>(REF_POS);
  ok = setParams(*offset, {{"ArithmeticOperator", std::int64_t{0}}, {"Offset", 12.5}}) && ok;
  ok = pipe->addCalcStep(std::move(offset), {0x10000}, 1) == result::OK && ok;
  auto gear = std::make_unique<CalcStepGearIn>(REF_POS);
  // 3/2 gives the gear factor 1.5. Fine adjust stays 0 here because step 3 applies it separately.
  ok = setParams(*gear, {{"RatioNumerator", std::int64_t{3}}, {"RatioDenominator", std::int64_t{2}},
                         {"FineAdjust", 0.0}}) && ok;
  ok = pipe->addCalcStep(std::move(gear), {1}, 2) == result::OK && ok;
  auto fine = std::make_unique<CalcStepFineAdjust>(REF_POS);
  ok = setParams(*fine, {{"FineAdjust", 1.5}}) && ok;
  ok = pipe->addCalcStep(std::move(fine), {2}, 3) == result::OK && ok;
  auto factor = std::make_unique<CalcStepFactor>(REF_POS);
  ok = setParams(*factor, {{"Factor", 0.8}}) && ok;
  ok = pipe->addCalcStep(std::move(factor), {3}, 4) == result::OK && ok;
  auto slave = std::make_unique<CalcStepOffset>(REF_POS);
  ok = setParams(*slave, {{"ArithmeticOperator", std::int64_t{0}}, {"Offset", -7.25}}) && ok;
  ok = pipe->addCalcStep(std::move(slave), {4}, 5) == result::OK && ok;
  auto filtered = std::make_unique<CalcStepFOFilteredOffset>(REF_POS);
  ok = setParams(*filtered, {{"ArithmeticOperator", std::int64_t{0}}, {"Offset", 1.0}, {"TimeConstant", 0.1}}) && ok;
  ok = pipe->addCalcStep(std::move(filtered), {5}, 6) == result::OK && ok;
  auto constant = std::make_unique<CalcStepConst>(REF_POS);
  ok = setParams(*constant, {{"Const", 0.0}}) && ok;
  ok = pipe->addCalcStep(std::move(constant), std::vector<std::uint32_t>{}, 7) == result::OK && ok;
  ok = pipe->addCalcStep(std::make_unique<CalcStepSum>(REF_POS, 2), {6, 7}, 8) == result::OK && ok;
  // releaseAfterEdit is called before ok is looked at, so the edit lock taken above is given back
  // even when a step was refused.
  ok = pipe->releaseAfterEdit("") && ok;
  return ok ? std::move(pipe) : nullptr;
}

__attribute__((noinline)) double closedForm(double m) { return 0.8 * 1.5 * (m + 12.5) * 1.015 - 7.25 + 1.0; }


// Times the three candidates one after the other within the same iteration, so that slow changes
// of the machine's speed touch all of them and the ratios stay comparable.
void BM_ChainRunDelta(benchmark::State& state) {
  auto pipe = makeChain();
  if (pipe == nullptr || pipe->getState() != PIPELINE_VALID) {
    state.SkipWithError("chain not valid");
    return;
  }
  // Sized by the pipeline itself. The context is built on this vector's storage, so the vector
  // must not be resized while ctx is in use.
  std::vector<Context::Entry> entries(pipe->getContextContainerCnt(), Context::Entry{0.0, NO_UNIT});
  Context ctx = makeContext(entries.data());
  pipe->determineUnitsForContext(entries.data());
  motion::flexprofile::LawRRpoly5 law;
  if (FML_FAILED(law.init())) {
    state.SkipWithError("law not initialised");
    return;
  }
  std::vector<double> chainNs, lawNs, plainNs;
  double sink = 0.0;
  long allocations = 0;
  long runs = 0;
  // Failures are counted instead of reported inside the loops, which keeps error handling out of
  // the timed code; the total is judged after the last iteration.
  long failed = 0;  // runs not locked or not run, law evaluations refused
  for (auto _ : state) {
    // Read before t0, so the query is not part of the timed span.
    const long before = static_cast<long>(testing_support::allocationCount());
    const auto t0 = Clock::now();
    for (int i = 0; i < kBatch; ++i) {
      // The lock is taken and released around every single run, so its cost is part of the chain's
      // figure. A refused lock is not released, it only counts as a failure.
      if (pipe->lockForRun() == result::OK) {
        // The master input changes from run to run, from 0 to 0.255, so the runs do not repeat one
        // identical input.
        entries[0].m_value = 0.001 * i;
        failed += pipe->runDelta(ctx, false) != result::OK;
        pipe->releaseAfterRun();
      } else {
        ++failed;
      }
      sink += entries.back().m_value;
    }
    const auto t1 = Clock::now();
    // The count is closed before the law loop and before the push_back calls below, so growth of
    // the sample vectors is not charged to the chain.
    allocations += static_cast<long>(testing_support::allocationCount()) - before;
    runs += kBatch;
    for (int i = 0; i < kBatch; ++i) {
      double out = 0.0;
      // Midpoints of 256 equal parts: from about 0.002 to about 0.998, so the ends 0 and 1 are
      // never evaluated.
      failed += FML_FAILED(law.calculate(0, (i + 0.5) / kBatch, &out));
      sink += out;
    }
    const auto t2 = Clock::now();
    for (int i = 0; i < kBatch; ++i) sink += closedForm(0.001 * i);
    const auto t3 = Clock::now();
    // Makes the summed results observable; without a use of sink the compiler could drop the plain
    // closed-form loop entirely.
    benchmark::DoNotOptimize(sink);
    chainNs.push_back(std::chrono::duration<double, std::nano>(t1 - t0).count() / kBatch);
    lawNs.push_back(std::chrono::duration<double, std::nano>(t2 - t1).count() / kBatch);
    plainNs.push_back(std::chrono::duration<double, std::nano>(t3 - t2).count() / kBatch);
  }
  // One failure discards all figures, since a failed call may return early and look faster than a
  // real one.
  if (failed != 0) {
    state.SkipWithError("a run or a law evaluation failed");
    return;
  }
  const double chainMed = median(chainNs), lawMed = median(lawNs), plainMed = median(plainNs);
  // A median of zero yields the ratio 0 instead of a division by zero.
  const double ratioLaw = lawMed > 0 ? chainMed / lawMed : 0.0;
  const double allocPerRun = runs > 0 ? static_cast<double>(allocations) / runs : 0.0;
  state.counters["chain_ns_med"] = chainMed;
  state.counters["law_ns_med"] = lawMed;
  state.counters["plain_ns_med"] = plainMed;
  state.counters["chain_per_law"] = ratioLaw;
  state.counters["allocs_per_run"] = allocPerRun;
  std::printf("runDelta chain: min %.1f ns, median %.1f ns | LawRRpoly5::calculate: min %.1f ns, median %.1f ns | "
              "closed form: min %.1f ns, median %.1f ns | chain/law %.2f, chain/closed form %.2f, allocations per run %.3f\n",
              minimum(chainNs), chainMed, minimum(lawNs), lawMed, minimum(plainNs), plainMed, ratioLaw,
              plainMed > 0 ? chainMed / plainMed : 0.0, allocPerRun);
  if (ratioLaw > 4.0) std::printf("GOAL MISSED: chain %.2fx one law evaluation (goal at most 4x)\n", ratioLaw);
  // Judged on the raw count, not on the printed average: one allocation in 2000 * 256 = 512000
  // runs would print as 0.000 but is still reported here.
  if (allocations != 0) std::printf("GOAL MISSED: %ld allocations in %ld runs (goal none)\n", allocations, runs);
}
// The fixed count gives 2000 samples per candidate, whatever time the library would otherwise aim
// for.
BENCHMARK(BM_ChainRunDelta)->Iterations(2000);

// Uses the same chain but never runs it, so the figure holds the locking alone.
void BM_LockPair(benchmark::State& state) {
  auto pipe = makeChain();
  if (pipe == nullptr || pipe->getState() != PIPELINE_VALID) {
    state.SkipWithError("chain not valid");
    return;
  }
  // Local to this function and touched by one thread, so the baseline is an uncontended atomic.
  std::atomic<std::int32_t> counter{0};
  std::vector<double> lockNs, atomicNs;
  long refused = 0;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    for (int i = 0; i < kBatch; ++i) {
      if (pipe->lockForRun() == result::OK) {
        pipe->releaseAfterRun();
      } else {
        ++refused;
      }
    }
    const auto t1 = Clock::now();
    for (int i = 0; i < kBatch; ++i) {
      // An add followed by a subtract brings the counter back to 0, as a lock and its release form
      // a pair.
      counter.fetch_add(1, std::memory_order_acq_rel);
      counter.fetch_sub(1, std::memory_order_acq_rel);
    }
    const auto t2 = Clock::now();
    lockNs.push_back(std::chrono::duration<double, std::nano>(t1 - t0).count() / kBatch);
    atomicNs.push_back(std::chrono::duration<double, std::nano>(t2 - t1).count() / kBatch);
  }
  if (refused != 0) {
    state.SkipWithError("a lock was refused");
    return;
  }
  const double lockMed = median(lockNs), atomicMed = median(atomicNs);
  // For example, 12 ns against 10 ns gives 1.2 and meets the goal, 16 ns gives 1.6 and misses it.
  const double ratio = atomicMed > 0 ? lockMed / atomicMed : 0.0;
  state.counters["lock_pair_ns_med"] = lockMed;
  state.counters["atomic_pair_ns_med"] = atomicMed;
  state.counters["ratio"] = ratio;
  std::printf("lockForRun/releaseAfterRun: min %.2f ns, median %.2f ns | atomic add/sub: min %.2f ns, median %.2f ns | "
              "ratio %.2f\n",
              minimum(lockNs), lockMed, minimum(atomicNs), atomicMed, ratio);
  if (ratio > 1.5) std::printf("GOAL MISSED: lock pair %.2fx one atomic add and subtract (goal at most 1.5x)\n", ratio);
}
BENCHMARK(BM_LockPair)->Iterations(2000);

// The record of one table handed out as it is: no slots, no state word.
class DirectCamData : public motion::flexprofile::ICamData {
 public:
  explicit DirectCamData(CamTable& table) : m_table(table) {}
  uint32_t ulGetActTableLength(unsigned, unsigned short* points) override { return m_table.getActTableLength(points); }
  uint32_t ulGetLength(unsigned, unsigned short* bytes) override { return m_table.getLength(bytes); }
  bool bIncrementUsageCounter(unsigned) override { return true; }
  bool bDecrementUsageCounter(unsigned) override { return true; }
  uint32_t ulGetData(unsigned, int** raw) override { return m_table.getData(raw); }
  uint32_t ulGetCoefficient(unsigned, motion::flexprofile::rFML_CAM_KOEFFI** record) override {
    return m_table.getCoefficient(record);
  }

 private:
  // Not owned: the table must outlive this object.
  CamTable& m_table;
};

// Loads the same points into a managed table and a standalone one, then evaluates the same law
// over both, so the difference is the cost of the way to the data.
void BM_CamDataPath(benchmark::State& state) {
  CamTableUserData data;
  // A parabola from 0 to 1e8 over 64 points; point 21, a third of the way, is 1e8 / 9, cut to
  // 11111111.
  for (int i = 0; i < 64; ++i) data.points.push_back(static_cast<std::int32_t>(1e8 * (i / 63.0) * (i / 63.0)));
  CamTableMgr mgr;
  CamTable direct("cam");
  DirectCamData directData(direct);
  // The laws are given pointers to their data sources. Declared last, they are destroyed first,
  // while the sources still exist.
  motion::flexprofile::LawTableCam viaMgr(&mgr), viaRecord(&directData);
  bool ok = mgr.addCamTable("cam") == CAM_TABLE_OK && mgr.setCamTable("cam", data) == CAM_TABLE_OK &&
            direct.setCamTableUserData(data) == CAM_TABLE_OK;
  // Both laws get the same id, though the direct source ignores it. The setup runs in the order
  // id, init, lock, and the && chain stops at the first failure, so no later stage is tried on a
  // law that is not ready.
  ok = ok && !FML_FAILED(viaMgr.setCamID(1)) && !FML_FAILED(viaRecord.setCamID(1));
  ok = ok && !FML_FAILED(viaMgr.init()) && !FML_FAILED(viaRecord.init());
  ok = ok && !FML_FAILED(viaMgr.lock()) && !FML_FAILED(viaRecord.lock());
  // Both paths must evaluate the same table.
  ok = ok && viaMgr.calculateNF(0, 0.3) != 0.0 && viaMgr.calculateNF(0, 0.3) == viaRecord.calculateNF(0, 0.3);
  if (!ok) {
    state.SkipWithError("the cam table is not set up");
    return;
  }
  std::vector<double> mgrNs, recordNs;
  double sink = 0.0;
  long allocations = 0;
  for (auto _ : state) {
    const long before = static_cast<long>(testing_support::allocationCount());
    const auto t0 = Clock::now();
    for (int i = 0; i < kBatch; ++i) sink += viaMgr.calculateNF(0, (i + 0.5) / kBatch);
    const auto t1 = Clock::now();
    // Closed before the second loop, so the allocation goal is judged on the path through the
    // manager.
    allocations += static_cast<long>(testing_support::allocationCount()) - before;
    // The same 256 positions as above, so both paths evaluate the same places of the table.
    for (int i = 0; i < kBatch; ++i) sink += viaRecord.calculateNF(0, (i + 0.5) / kBatch);
    const auto t2 = Clock::now();
    benchmark::DoNotOptimize(sink);
    mgrNs.push_back(std::chrono::duration<double, std::nano>(t1 - t0).count() / kBatch);
    recordNs.push_back(std::chrono::duration<double, std::nano>(t2 - t1).count() / kBatch);
  }
  viaMgr.unlock();
  const double mgrMed = median(mgrNs), recordMed = median(recordNs);
  const double ratio = recordMed > 0 ? mgrMed / recordMed : 0.0;
  state.counters["cam_mgr_ns_med"] = mgrMed;
  state.counters["cam_record_ns_med"] = recordMed;
  state.counters["ratio"] = ratio;
  std::printf("cam law through the manager: min %.2f ns, median %.2f ns | through the record directly: min %.2f ns, "
              "median %.2f ns | ratio %.2f, allocations %ld\n",
              minimum(mgrNs), mgrMed, minimum(recordNs), recordMed, ratio, allocations);
  if (ratio > 1.2) std::printf("GOAL MISSED: cam data path %.2fx the direct record (goal at most 1.2x)\n", ratio);
  if (allocations != 0) std::printf("GOAL MISSED: %ld allocations (goal none)\n", allocations);
}
BENCHMARK(BM_CamDataPath)->Iterations(2000);

}  // namespace

// Supplies main. The three benchmarks registered themselves during static initialisation, so they
// need not be named here.
BENCHMARK_MAIN();
