/*
 * Prints the sizes of four data layer types, runs the registered benchmarks and then sets the
 * Variant copy against its floor. The reporter handed to the run stores the time of each
 * successful repetition under a name such as BM_VariantCopy/4096 and still prints the usual
 * console table. Afterwards main() looks up three sizes under both names, so names and sizes must
 * match the registered benchmarks.
 */
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "timeout.h"
#include "tree_pattern_map.h"
#include "comm/datalayer/variant.h"

namespace {

// Keeps the time per iteration of every repetition that did not fail.
class Collector : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const auto& run : runs) {
      // Aggregate rows such as mean and stddev would otherwise enter the list as extra samples and
      // shift the median.
      if (run.run_type != Run::RT_Iteration || run.error_occurred) continue;
      times[run.run_name.function_name + (run.run_name.args.empty() ? "" : "/" + run.run_name.args)].push_back(
          run.GetAdjustedRealTime());
    }
    ConsoleReporter::ReportRuns(runs);
  }
  std::map<std::string, std::vector<double>> times;
};

double medianOf(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  // Needs at least one element, which main() checks first. An even count gives the upper middle
  // value: 1, 2, 3, 4 yields 3.
  return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  std::printf("sizeof(Variant) = %zu\n", sizeof(comm::datalayer::Variant));
  std::printf("sizeof(TimeoutOnce) = %zu, sizeof(TimeoutCyclic) = %zu\n", sizeof(comm::datalayer::TimeoutOnce),
              sizeof(comm::datalayer::TimeoutCyclic));
  std::printf("sizeof(TreePatternMap<void*>::Node) = %zu\n", sizeof(comm::datalayer::TreePatternMap<void*>::Node));
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
    return 1;
  }
  Collector collector;
  benchmark::RunSpecifiedBenchmarks(&collector);
  std::printf("\nVariant copy next to its floor (malloc + memcpy + free), median over the repetitions:\n");
  for (const char* size : {"64", "4096", "1048576"}) {
    const std::string name = std::string("BM_VariantCopy/") + size;
    const std::string floor = std::string("BM_MemcpyFloor/") + size;
    const auto& t = collector.times[name];
    const auto& b = collector.times[floor];
    if (t.empty() || b.empty()) {
      std::printf("  %-22s no result\n", name.c_str());
      continue;
    }
    std::printf("  %-22s %12.1f ns | %-22s %12.1f ns | ratio %.2f\n", name.c_str(), medianOf(t), floor.c_str(),
                medianOf(b), medianOf(t) / medianOf(b));
  }
  benchmark::Shutdown();
  return 0;
}
