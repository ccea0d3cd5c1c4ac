// The extension's guard evaluation through its C table next to the
// kernel's classification through its data table, on the same records;
// both must answer every record, with the same state.

#include <benchmark/benchmark.h>
#include "../../mov.kernel/tests/motion_data_access.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "motion/collision_avoidance/motion_collision_avoidance_cmp.h"
#include "motion/core/bundle_if/motion_data.h"
#include "motion/core/system/motion_sys.h"

namespace {

using motion::core::collision_avoidance::CollisionGuardParams;
using motion::core::collision_avoidance::CollisionGuardState;

// otherPos runs from 2.0 to 33.5 in steps of 0.5 and so crosses the distances 10, 15 and 20 set
// below. The sign of otherBrakingDist repeats every 3 records and prevState every 7, so their
// combinations repeat only after 21 records. The count of 64 is tied to the & 63 index in both
// benchmarks.
std::vector<CollisionGuardParams> records() {
  std::vector<CollisionGuardParams> out;
  for (int i = 0; i < 64; ++i) {
    CollisionGuardParams p;
    p.emergencyStopDist = 1;
    p.stopDist = 10;
    p.slowdownDist = 20;
    p.syncDist = 15;
    p.ownBrakingDist = 2;
    p.otherPos = 2.0 + i * 0.5;
    p.otherBrakingDist = (i % 3 == 0) ? 3 : -3;
    p.ownTargetPos = 50;
    p.otherTargetPos = 40 + i;
    p.hysteresis = 5;
    p.prevState = static_cast<motion::core::collision_avoidance::CollisionGuardState>(i % 7);
    out.push_back(p);
  }
  return out;
}

constexpr std::uint32_t EXT_OK = 0;          // the extension's answer
constexpr std::uint32_t KERNEL_OK = 0x100000;  // the data table's

// The members are initialised before the constructor body runs, so recs is already filled when the
// loop compares the two paths. ok stays true only if every record succeeds on both sides with
// equal states; the loop stops at the first that does not.
struct Setup {
  Setup() {
    cmp.init();
    data.init(nullptr);
    // Without its guard the extension answers at once: the records must be
    // classified, and alike on both paths.
    const MotionCollisionAvoidanceIfT* ext = cmp.getIF();
    MotionDataIfT* kernel = motion::core::test_access::motionDataIf(data);
    ok = ext != nullptr && kernel != nullptr;
    for (std::size_t i = 0; ok && i < recs.size(); ++i) {
      CollisionGuardState a{};
      MovCollisionGuardParams p;
      // A byte copy into the kernel's own record type: both structs must keep the same size and
      // field layout, so change them together.
      std::memcpy(&p, &recs[i], sizeof(p));
      std::uint32_t b = 0;
      // The states are compared only after both calls have reported success, each against its own
      // success code.
      ok = ext->MOTION_COLLISION_AVOIDANCE_GetCollisionGuardState(ext->handle, &recs[i], &a) == EXT_OK &&
           kernel->sys->getCollisionGuardState(kernel->handle, &p, &b) == KERNEL_OK &&
           static_cast<std::uint32_t>(a) == b;
    }
  }
  motion::collision_avoidance::MotionCollisionAvoidanceCmp cmp;
  motion::core::MotionSys data;
  std::vector<CollisionGuardParams> recs = records();
  bool ok = false;
};

Setup& setup() {
  // Built once, by the first benchmark that runs and before its timed loop, then shared by both.
  static Setup s;
  return s;
}

// Zero means not measured; main then prints no ratio.
double g_extNs = 0;
double g_kernelNs = 0;

void BM_ExtensionGetCollisionGuardState(benchmark::State& state) {
  Setup& s = setup();
  if (!s.ok) {
    state.SkipWithError("the two paths do not classify alike");
    return;
  }
  const MotionCollisionAvoidanceIfT* t = s.cmp.getIF();
  std::size_t i = 0;
  long failed = 0;
  for (auto _ : state) {
    CollisionGuardState out{};
    // The mask cycles through the records: call 65 reads record 0 again.
    failed += t->MOTION_COLLISION_AVOIDANCE_GetCollisionGuardState(t->handle, &s.recs[i++ & 63], &out) != EXT_OK;
    benchmark::DoNotOptimize(out);
  }
  if (failed != 0) state.SkipWithError("a call failed");
}

void BM_KernelClassificationThroughDataTable(benchmark::State& state) {
  Setup& s = setup();
  if (!s.ok) {
    state.SkipWithError("the two paths do not classify alike");
    return;
  }
  MotionDataIfT* t = motion::core::test_access::motionDataIf(s.data);
  // Converted before the loop, so that the copy is not part of the kernel's time.
  std::vector<MovCollisionGuardParams> recs(s.recs.size());
  std::memcpy(recs.data(), s.recs.data(), recs.size() * sizeof(MovCollisionGuardParams));
  std::size_t i = 0;
  long failed = 0;
  for (auto _ : state) {
    std::uint32_t out = 0;
    failed += t->sys->getCollisionGuardState(t->handle, &recs[i++ & 63], &out) != KERNEL_OK;
    benchmark::DoNotOptimize(out);
  }
  if (failed != 0) state.SkipWithError("a call failed");
}

BENCHMARK(BM_ExtensionGetCollisionGuardState);
BENCHMARK(BM_KernelClassificationThroughDataTable);

// Prints as the console reporter does and also keeps the times for main. Benchmarks are recognised
// by "Extension" and "Kernel" in their names, so renaming the functions loses the ratio.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const auto& r : runs) {
      if (r.error_occurred) continue;
      // Time per iteration in the benchmark's time unit. That is nanoseconds by default, which the
      // text in main relies on.
      const double ns = r.GetAdjustedRealTime();
      if (r.benchmark_name().find("Extension") != std::string::npos) g_extNs = ns;
      if (r.benchmark_name().find("Kernel") != std::string::npos) g_kernelNs = ns;
    }
    ConsoleReporter::ReportRuns(runs);
  }
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  // Both times are needed: if a filter or an error leaves one out, the line is omitted.
  if (g_extNs > 0 && g_kernelNs > 0) {
    std::printf("extension guard %.1f ns, kernel classification %.1f ns, ratio %.2f\n", g_extNs, g_kernelNs,
                g_extNs / g_kernelNs);
  }
  benchmark::Shutdown();
  return 0;
}
