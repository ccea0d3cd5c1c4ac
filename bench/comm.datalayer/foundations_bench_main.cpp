#include <benchmark/benchmark.h>

#include <cstdio>

#include "timeout.h"
#include "tree_pattern_map.h"
#include "comm/datalayer/variant.h"

int main(int argc, char** argv) {
  std::printf("sizeof(Variant) = %zu\n", sizeof(comm::datalayer::Variant));
  std::printf("sizeof(TimeoutOnce) = %zu, sizeof(TimeoutCyclic) = %zu\n", sizeof(comm::datalayer::TimeoutOnce),
              sizeof(comm::datalayer::TimeoutCyclic));
  std::printf("sizeof(TreePatternMap<void*>::Node) = %zu\n", sizeof(comm::datalayer::TreePatternMap<void*>::Node));
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
    return 1;
  }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
