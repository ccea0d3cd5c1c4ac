// ml_axsposabs through the frame (table fetch, record checks, limits, the
// kernel slot, the record's outputs) next to the same slot of MotionCmdIf2T
// called directly, in the same run. Both call one trivial slot, so the
// difference is the ml_* layer. The layer must not allocate: the
// allocations counted during its loop are printed, and any is a missed goal.

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <new>
#include <string>

#include "plc/cmp/motion/frame.h"
#include "testing/alloc_counter.h"

extern "C" void ml_axsposabs(void* param);

namespace {

uint64_t g_next = 1;
MovResult slot(void*, const MovCmdSourceInfo*, const char*, uint32_t, double target, const MovDynamicLimits* lim,
               uint8_t, uint64_t* id) {
  benchmark::DoNotOptimize(target);
  benchmark::DoNotOptimize(lim->vel);
  *id = g_next++;
  return 0x00100000u;
}

MotionCmdIf2AxsT g_axs{};
MotionCmdIf2T g_table{};
long g_layerAllocations = -1;

struct Record {
  alignas(8) uint8_t bytes[160] = {};
  alignas(8) uint8_t call[16] = {};
  Record() {
    std::strcpy(reinterpret_cast<char*>(bytes), "X1");
    std::strcpy(reinterpret_cast<char*>(bytes + 16), "bench");
    const double position = 1.0, limits[5] = {1, 2, 3, 0, 0};
    std::memcpy(bytes + 80, &position, 8);
    std::memcpy(bytes + 96, limits, sizeof limits);
    uint8_t* p = bytes;
    std::memcpy(call, &p, 8);
  }
};

void BM_MlAxsPosAbsThroughFrame(benchmark::State& state) {
  Record rec;
  const uint64_t calls = g_next;
  const long before = testing_support::allocationCount();
  for (auto _ : state) {
    ml_axsposabs(rec.call);
    benchmark::DoNotOptimize(rec.bytes[144]);
  }
  g_layerAllocations = testing_support::allocationCount() - before;
  // A record the layer refuses never reaches the slot: not the call described.
  if (g_next - calls != static_cast<uint64_t>(state.iterations())) state.SkipWithError("a command did not reach the slot");
}
BENCHMARK(BM_MlAxsPosAbsThroughFrame);

void BM_AxsPosCmdDirect(benchmark::State& state) {
  const MovCmdSourceInfo info{::motion::core::dia::CmdSourceType::PLC, 0, "bench"};
  const MovDynamicLimits limits{1, 2, 3, 0, 0, 0, 0};
  uint64_t id = 0;
  for (auto _ : state) {
    MotionCmdIf2T* t = &g_table;
    benchmark::DoNotOptimize(t->axs->axsPosCmd(t->handle, &info, "X1", 1, 1.0, &limits, 0, &id));
    benchmark::DoNotOptimize(id);
  }
}
BENCHMARK(BM_AxsPosCmdDirect);

class Collect : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs) {
      if (r.error_occurred)
        failed = true;
      else
        ns[r.benchmark_name()] = r.GetAdjustedRealTime();
    }
    ConsoleReporter::ReportRuns(runs);
  }
  std::map<std::string, double> ns;
  bool failed = false;
};

}  // namespace

int main(int argc, char** argv) {
  g_table.handle = &g_table;
  g_table.axs = &g_axs;
  g_axs.axsPosCmd = &slot;
  plc::cmp::motion::Frame::getInstance()->setCmdIF(&g_table);
  benchmark::Initialize(&argc, argv);
  Collect reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const double layer = reporter.ns["BM_MlAxsPosAbsThroughFrame"];
  const double direct = reporter.ns["BM_AxsPosCmdDirect"];
  if (layer > 0 && direct > 0) {
    std::printf("ml_axsposabs through the frame: %.1f ns, the table's slot directly: %.1f ns, ratio %.2f\n", layer,
                direct, layer / direct);
  }
  std::printf("allocations in the ml_* layer: %ld\n", g_layerAllocations);
  if (reporter.failed) std::printf("GOAL MISSED: a run failed (see its error)\n");
  if (g_layerAllocations != 0) std::printf("GOAL MISSED: the ml_* layer allocated\n");
  plc::cmp::motion::Frame::getInstance()->setCmdIF(nullptr);
  benchmark::Shutdown();
  return 0;
}
