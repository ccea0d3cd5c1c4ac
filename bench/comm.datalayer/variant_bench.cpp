#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "comm/datalayer/variant.h"

using comm::datalayer::Variant;
using comm::datalayer::VariantType;

namespace {

// The slowest repetition's mean, not the slowest single call.
double maxOf(const std::vector<double>& v) { return *std::max_element(v.begin(), v.end()); }

void BM_VariantStoreInt32(benchmark::State& state) {
  Variant v;
  int32_t i = 0;
  for (auto _ : state) {
    v.setValue(++i);
    benchmark::DoNotOptimize(v);
  }
}
BENCHMARK(BM_VariantStoreInt32)->Repetitions(3)->ComputeStatistics("slowest_repetition", maxOf);

void BM_VariantStoreDouble(benchmark::State& state) {
  Variant v;
  double d = 0.0;
  for (auto _ : state) {
    v.setValue(d += 0.5);
    benchmark::DoNotOptimize(v);
  }
}
BENCHMARK(BM_VariantStoreDouble)->Repetitions(3)->ComputeStatistics("slowest_repetition", maxOf);

// Deep copy of a raw buffer of the given size.
void BM_VariantCopy(benchmark::State& state) {
  const auto size = static_cast<size_t>(state.range(0));
  Variant source;
  source.setType(VariantType::RAW, size);
  std::memset(source.getData(), 0x5A, size);
  Variant target;
  for (auto _ : state) {
    target = source;
    benchmark::DoNotOptimize(target.getData());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * size));
}
BENCHMARK(BM_VariantCopy)->Arg(64)->Arg(4096)->Arg(1 << 20)->Repetitions(3)->ComputeStatistics("slowest_repetition", maxOf);

// The floor: malloc + memcpy + free of the same size.
void BM_MemcpyFloor(benchmark::State& state) {
  const auto size = static_cast<size_t>(state.range(0));
  std::vector<char> source(size, 0x5A);
  for (auto _ : state) {
    char* target = static_cast<char*>(std::malloc(size));
    std::memcpy(target, source.data(), size);
    benchmark::DoNotOptimize(target);
    std::free(target);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * size));
}
BENCHMARK(BM_MemcpyFloor)->Arg(64)->Arg(4096)->Arg(1 << 20)->Repetitions(3)->ComputeStatistics("slowest_repetition", maxOf);

void BM_VariantStringArrayCopy(benchmark::State& state) {
  std::vector<std::string> strings(static_cast<size_t>(state.range(0)), "motion/axs/axis_1/cfg");
  Variant source;
  source.setValue(strings);
  Variant target;
  for (auto _ : state) {
    target = source;
    benchmark::DoNotOptimize(target.getStringTable());
  }
}
BENCHMARK(BM_VariantStringArrayCopy)->Arg(16)->Arg(1024);

void BM_VariantNotOwnedView(benchmark::State& state) {
  std::vector<uint8_t> foreign(1 << 20, 1);
  Variant v;
  for (auto _ : state) {
    v.setNotOwned(VariantType::FLATBUFFERS, foreign.data(), foreign.size());
    benchmark::DoNotOptimize(v.getData());
  }
}
BENCHMARK(BM_VariantNotOwnedView);

void BM_CheckedConversionDoubleToInt16(benchmark::State& state) {
  Variant source;
  source.setValue(1234.0);
  if (Variant(source).convertTo(VariantType::INT16) != comm::datalayer::DL_OK) {
    state.SkipWithError("the conversion was refused");
    return;
  }
  for (auto _ : state) {
    Variant v(source);
    benchmark::DoNotOptimize(v.convertTo(VariantType::INT16));
  }
}
BENCHMARK(BM_CheckedConversionDoubleToInt16)->Repetitions(3)->ComputeStatistics("slowest_repetition", maxOf);

void BM_CheckedConversionInt64ToUint8Refused(benchmark::State& state) {
  Variant v;
  v.setValue(int64_t{-5});
  if (v.checkConvert(VariantType::UINT8) == comm::datalayer::DL_OK) {
    state.SkipWithError("the conversion was not refused");
    return;
  }
  for (auto _ : state) {
    benchmark::DoNotOptimize(v.checkConvert(VariantType::UINT8));
  }
}
BENCHMARK(BM_CheckedConversionInt64ToUint8Refused);

void BM_LenientReadFloat(benchmark::State& state) {
  Variant v;
  v.setValue(1e-3);
  for (auto _ : state) {
    benchmark::DoNotOptimize(v.getFloat32());
  }
}
BENCHMARK(BM_LenientReadFloat);

}  // namespace
