// copyBits next to memcpy of the same bytes, and queuing a request in the
// client wrapper's ring next to a plain call that makes the same copies.
// Each benchmark prints its own time, the baseline's and the ratio.

#include <benchmark/benchmark.h>

#include <atomic>
#include <algorithm>
#include <chrono>
#include <memory>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "comm/axisprofile/client_internal.h"
#include "comm/axisprofile/fieldbus_master.h"
#include "testing/alloc_counter.h"

namespace {

using comm::axisprofile::DatalayerHelper;
using Clock = std::chrono::steady_clock;

template <typename F>
double nsPerCall(F&& f, int iterations = 2000000) {
  double best = 1e300;
  for (int round = 0; round < 5; ++round) {
    const auto start = Clock::now();
    for (int i = 0; i < iterations; ++i) f();
    best = std::min(best, std::chrono::duration<double, std::nano>(Clock::now() - start).count() / iterations);
  }
  return best;
}

void printRatio(const char* name, double measured, double baseline) {
  std::printf("%-44s %8.2f ns  baseline %8.2f ns  ratio %6.2f\n", name, measured, baseline,
              baseline > 0 ? measured / baseline : 0.0);
}

alignas(8) uint8_t g_src[16] = {0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0xDE, 0xF0, 1, 2, 3, 4, 5, 6, 7, 8};
alignas(8) uint8_t g_dst[16] = {};

void BM_CopyBits(benchmark::State& state) {
  const auto bits = static_cast<uint32_t>(state.range(0));
  const auto offset = static_cast<uint32_t>(state.range(1));
  for (auto _ : state) {
    DatalayerHelper::copyBits(g_dst, 0, g_src, offset, bits);
    benchmark::DoNotOptimize(g_dst);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_CopyBits)->ArgsProduct({{1, 16, 32, 64}, {0, 3}});

// Baseline: memcpy of the bytes the field covers.
void BM_Memcpy(benchmark::State& state) {
  const auto bytes = static_cast<size_t>((state.range(0) + 7) / 8);
  for (auto _ : state) {
    std::memcpy(g_dst, g_src, bytes);
    benchmark::DoNotOptimize(g_dst);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_Memcpy)->Arg(1)->Arg(16)->Arg(32)->Arg(64);

struct QueueFixture {
  QueueFixture() {
    const uint8_t request[48] = {};
    value.setFlatbuffers(request, sizeof(request));
  }
  std::unique_ptr<comm::datalayer::DlAsyncRing> ring = std::make_unique<comm::datalayer::DlAsyncRing>();
  const std::string address = "fieldbuses/ethercat/master/instances/ethercatmaster/device_access/coe/sdo";
  comm::datalayer::Variant value;
  const comm::datalayer::IClient::ResponseCallback callback = [](comm::datalayer::DlResult,
                                                                 const comm::datalayer::Variant*) {};
  const std::string token;
  comm::datalayer::DlAsync out;
  long refused = 0;  // pushes or pops that failed: not the path described
  void queue() {
    if (!ring->push(address, value, callback, token) || !ring->pop(out)) ++refused;
  }
  void plain() {
    comm::datalayer::DlAsync copy{address, value, callback, token};
    out = std::move(copy);
    benchmark::DoNotOptimize(out);
  }
};

void BM_QueueRequest(benchmark::State& state) {
  QueueFixture f;
  for (auto _ : state) f.queue();
  if (f.refused != 0) state.SkipWithError("the ring refused a push or pop");
}
BENCHMARK(BM_QueueRequest);

// Baseline: a plain call that makes the same copies.
void BM_PlainCopies(benchmark::State& state) {
  QueueFixture f;
  for (auto _ : state) f.plain();
}
BENCHMARK(BM_PlainCopies);

void printComparisons() {
  std::printf("\n");
  for (uint32_t bits : {1u, 16u, 32u, 64u}) {
    for (uint32_t offset : {0u, 3u}) {
      const size_t bytes = (bits + 7) / 8;
      const double measured = nsPerCall([&] {
        DatalayerHelper::copyBits(g_dst, 0, g_src, offset, bits);
        benchmark::DoNotOptimize(g_dst);
        benchmark::ClobberMemory();
      });
      const double baseline = nsPerCall([&] {
        std::memcpy(g_dst, g_src, bytes);
        benchmark::DoNotOptimize(g_dst);
        benchmark::ClobberMemory();
      });
      char name[64];
      std::snprintf(name, sizeof(name), "copyBits %2u bits %s vs memcpy", bits, offset == 0 ? "aligned" : "at bit 3");
      printRatio(name, measured, baseline);
    }
  }
  QueueFixture f;
  printRatio("queue a request vs the same copies", nsPerCall([&] { f.queue(); }, 200000),
             nsPerCall([&] { f.plain(); }, 200000));
  if (f.refused != 0) std::printf("MISSED: the ring refused %ld pushes or pops\n", f.refused);

  // The ring itself allocates nothing: a push costs what the copies cost.
  comm::datalayer::Variant inlineValue;
  inlineValue.setValue(uint32_t{7});
  const std::string shortAddress = "a/b";
  uint64_t before = testing_support::allocationCount();
  const bool pushed = f.ring->push(shortAddress, inlineValue, nullptr, f.token);
  const uint64_t ringAllocations = testing_support::allocationCount() - before;
  const bool popped = f.ring->pop(f.out);
  before = testing_support::allocationCount();
  {
    comm::datalayer::DlAsync copy{shortAddress, inlineValue, nullptr, f.token};
    benchmark::DoNotOptimize(copy);
  }
  const uint64_t copyAllocations = testing_support::allocationCount() - before;
  std::printf("allocations of one push %llu, of the same copies %llu%s\n",
              static_cast<unsigned long long>(ringAllocations), static_cast<unsigned long long>(copyAllocations),
              !pushed || !popped                ? "  GOAL MISSED: the ring refused the push or pop"
              : ringAllocations > copyAllocations ? "  GOAL MISSED: the ring allocates"
                                                  : "");
  std::printf("sizeof(DlAsync) %zu, sizeof(DlAsyncRing) %zu\n", sizeof(comm::datalayer::DlAsync),
              sizeof(comm::datalayer::DlAsyncRing));
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  printComparisons();
  benchmark::Shutdown();
  return 0;
}
