// The extension's guard evaluation through its C table next to the
// kernel's classification through its data table, on the same records.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "motion/collision_avoidance/motion_collision_avoidance_cmp.h"
#include "motion/core/bundle_if/motion_data.h"

namespace {

using motion::core::collision_avoidance::CollisionGuardParams;
using motion::core::collision_avoidance::CollisionGuardState;

std::vector<CollisionGuardParams> records() {
  std::vector<CollisionGuardParams> out;
  for (int i = 0; i < 64; ++i) {
    CollisionGuardParams p;
    p.eStopDistance = 1;
    p.stopDistance = 10;
    p.slowdownDistance = 20;
    p.syncDistance = 15;
    p.ownBrakingDistance = 2;
    p.otherPosition = 2.0 + i * 0.5;
    p.otherBrakingDistance = (i % 3 == 0) ? 3 : -3;
    p.ownTarget = 50;
    p.otherTarget = 40 + i;
    p.hysteresis = 5;
    p.previousState = static_cast<std::uint32_t>(i % 7);
    out.push_back(p);
  }
  return out;
}

struct Setup {
  Setup() {
    motion::collision_avoidance::MotionCollisionAvoidanceCmp::setProviderMgrCreator({});
    cmp.init();
    data.init(nullptr);
  }
  motion::collision_avoidance::MotionCollisionAvoidanceCmp cmp;
  motion::core::bundle_if::MotionData data;
  std::vector<CollisionGuardParams> recs = records();
};

Setup& setup() {
  static Setup s;
  return s;
}

double g_extNs = 0;
double g_kernelNs = 0;

void BM_ExtensionGetCollisionGuardState(benchmark::State& state) {
  Setup& s = setup();
  const MotionCollisionAvoidanceIfT* t = s.cmp.getIF();
  std::size_t i = 0;
  for (auto _ : state) {
    CollisionGuardState out{};
    t->MOTION_COLLISION_AVOIDANCE_GetCollisionGuardState(t->handle, &s.recs[i++ & 63], &out);
    benchmark::DoNotOptimize(out);
  }
}

void BM_KernelClassificationThroughDataTable(benchmark::State& state) {
  Setup& s = setup();
  MotionDataIfT* t = s.data.getMotionDataIf();
  std::vector<MovCollisionGuardParams> recs(s.recs.size());
  std::memcpy(recs.data(), s.recs.data(), recs.size() * sizeof(MovCollisionGuardParams));
  std::size_t i = 0;
  for (auto _ : state) {
    std::uint32_t out = 0;
    t->sys->getCollisionGuardState(t->handle, &recs[i++ & 63], &out);
    benchmark::DoNotOptimize(out);
  }
}

BENCHMARK(BM_ExtensionGetCollisionGuardState);
BENCHMARK(BM_KernelClassificationThroughDataTable);

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const auto& r : runs) {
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
  if (g_extNs > 0 && g_kernelNs > 0) {
    std::printf("extension guard %.1f ns, kernel classification %.1f ns, ratio %.2f\n", g_extNs, g_kernelNs,
                g_extNs / g_kernelNs);
  }
  benchmark::Shutdown();
  return 0;
}
