/*
 * Times Variant stores, copies, borrowed views, conversions and reads next to the plain C++
 * operation that does comparable work. Most cases prepare their values, take a Clock stamp on
 * either side of the state loop and hand both stamps to nextToBaseline with a lambda for the plain
 * version. The raw buffer copy is the exception: it is paired with a separately registered malloc
 * and memcpy case over the same sizes, and the two are compared by bytes per second. The checked
 * conversions first confirm the expected outcome outside the timed loop, so a changed result ends
 * in an error instead of a misleading figure.
 */
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "comm/datalayer/c/datalayer_variant_c.h"
#include "comm/datalayer/variant.h"
#include "next_to_baseline.h"

using comm::datalayer::Variant;
using comm::datalayer::VariantType;

namespace {

// The slowest repetition's mean, not the slowest single call.
double maxOf(const std::vector<double>& v) { return *std::max_element(v.begin(), v.end()); }

using Clock = std::chrono::steady_clock;

using bench::nextToBaseline;

void BM_VariantStoreInt32(benchmark::State& state) {
  Variant v;
  int32_t i = 0;
  const auto start = Clock::now();
  for (auto _ : state) {
    // The value changes on each pass, and DoNotOptimize makes the compiler treat v as used, so the
    // store cannot be dropped or moved out of the loop.
    v.setValue(++i);
    benchmark::DoNotOptimize(v);
  }
  // Taken before the baseline's variables are set up, so the interval covers the Variant loop
  // alone.
  const auto end = Clock::now();
  // Baseline: the same store into a plain int32_t.
  int32_t plain = 0;
  nextToBaseline(state, start, end, [&] {
    plain = ++i;
    benchmark::DoNotOptimize(plain);
  });
}
BENCHMARK(BM_VariantStoreInt32)->Repetitions(3)->ComputeStatistics("slowest_repetition", maxOf);

void BM_VariantStoreDouble(benchmark::State& state) {
  Variant v;
  double d = 0.0;
  const auto start = Clock::now();
  for (auto _ : state) {
    // 0.5 is exact in binary, so d runs 0.5, 1.0, 1.5 and each store writes a new value.
    v.setValue(d += 0.5);
    benchmark::DoNotOptimize(v);
  }
  const auto end = Clock::now();
  // Baseline: the same store into a plain double.
  double plain = 0.0;
  nextToBaseline(state, start, end, [&] {
    plain = (d += 0.5);
    benchmark::DoNotOptimize(plain);
  });
}
BENCHMARK(BM_VariantStoreDouble)->Repetitions(3)->ComputeStatistics("slowest_repetition", maxOf);

// Deep copy of a raw buffer of the given size.
void BM_VariantCopy(benchmark::State& state) {
  const auto size = static_cast<size_t>(state.range(0));
  Variant source;
  // The type and size must be set before getData, because memset then writes size bytes through
  // the returned pointer.
  source.setType(VariantType::RAW, size);
  std::memset(source.getData(), 0x5A, size);
  // Lives outside the loop, so from the second pass on the assignment replaces a value of the same
  // size instead of filling an empty Variant.
  Variant target;
  for (auto _ : state) {
    target = source;
    benchmark::DoNotOptimize(target.getData());
  }
  // Total bytes over the run: 1000 iterations at size 4096 report 4096000 bytes, from which the
  // library derives the rate.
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
    // Lets the pointer escape; without it the compiler could remove the malloc, memcpy and free as
    // having no effect.
    benchmark::DoNotOptimize(target);
    std::free(target);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * size));
}
BENCHMARK(BM_MemcpyFloor)->Arg(64)->Arg(4096)->Arg(1 << 20)->Repetitions(3)->ComputeStatistics("slowest_repetition", maxOf);

void BM_VariantStringArrayCopy(benchmark::State& state) {
  // Each string has 21 characters, more than the 15 that libstdc++ keeps in place, so with that
  // library a fresh copy of one needs its own heap block.
  std::vector<std::string> strings(static_cast<size_t>(state.range(0)), "motion/axs/axis_1/cfg");
  Variant source;
  source.setValue(strings);
  Variant target;
  const auto start = Clock::now();
  for (auto _ : state) {
    target = source;
    benchmark::DoNotOptimize(target.getStringTable());
  }
  const auto end = Clock::now();
  // Baseline: a copy assignment of the same std::vector<std::string>.
  std::vector<std::string> plain;
  nextToBaseline(state, start, end, [&] {
    // After the first pass plain already holds as many strings of the same length, so later
    // assignments can reuse its storage.
    plain = strings;
    benchmark::DoNotOptimize(plain.data());
  });
}
BENCHMARK(BM_VariantStringArrayCopy)->Arg(16)->Arg(1024);

void BM_VariantNotOwnedView(benchmark::State& state) {
  // Declared before v and so destroyed after it, which keeps the buffer alive as long as v may
  // refer to it.
  std::vector<uint8_t> foreign(1 << 20, 1);
  Variant v;
  const auto start = Clock::now();
  for (auto _ : state) {
    v.setNotOwned(VariantType::FLATBUFFERS, foreign.data(), foreign.size());
    benchmark::DoNotOptimize(v.getData());
  }
  const auto end = Clock::now();
  // Baseline: storing the same pointer and size in a plain struct.
  struct {
    const uint8_t* data;
    size_t size;
  } view{};
  nextToBaseline(state, start, end, [&] {
    view.data = foreign.data();
    view.size = foreign.size();
    benchmark::DoNotOptimize(view.data);
    benchmark::DoNotOptimize(view.size);
  });
}
BENCHMARK(BM_VariantNotOwnedView);

void BM_CheckedConversionDoubleToInt16(benchmark::State& state) {
  Variant source;
  source.setValue(1234.0);
  // Tried on a temporary copy, so source still holds the double when the loop starts.
  if (Variant(source).convertTo(VariantType::INT16) != comm::datalayer::DL_OK) {
    state.SkipWithError("the conversion was refused");
    return;
  }
  const auto start = Clock::now();
  for (auto _ : state) {
    // A fresh copy per pass gives convertTo a double each time; its cost is part of the measured
    // time and has no counterpart in the baseline.
    Variant v(source);
    benchmark::DoNotOptimize(v.convertTo(VariantType::INT16));
  }
  const auto end = Clock::now();
  // Baseline: a range check and cast of the same double.
  double plain = 1234.0;
  nextToBaseline(state, start, end, [&] {
    // Hides the constant from the compiler, which could otherwise work out the range check and
    // cast in advance.
    benchmark::DoNotOptimize(plain);
    const bool fits = plain >= INT16_MIN && plain <= INT16_MAX;
    int16_t out = fits ? static_cast<int16_t>(plain) : 0;
    benchmark::DoNotOptimize(out);
  });
}
BENCHMARK(BM_CheckedConversionDoubleToInt16)->Repetitions(3)->ComputeStatistics("slowest_repetition", maxOf);

void BM_CheckedConversionInt64ToUint8Refused(benchmark::State& state) {
  Variant v;
  v.setValue(int64_t{-5});
  // -5 lies below the range of uint8_t, so refusal is expected; an accepted conversion would mean
  // the loop times a different path.
  if (DLR_variantCheckConvert(&v, DLR_VARIANT_TYPE_UINT8) == DL_OK) {
    state.SkipWithError("the conversion was not refused");
    return;
  }
  const auto start = Clock::now();
  for (auto _ : state) {
    benchmark::DoNotOptimize(DLR_variantCheckConvert(&v, DLR_VARIANT_TYPE_UINT8));
  }
  const auto end = Clock::now();
  // Baseline: the range check of the same int64_t.
  int64_t plain = -5;
  nextToBaseline(state, start, end, [&] {
    benchmark::DoNotOptimize(plain);
    // For -5 the first comparison is already false, so the upper bound is not evaluated.
    bool fits = plain >= 0 && plain <= UINT8_MAX;
    benchmark::DoNotOptimize(fits);
  });
}
BENCHMARK(BM_CheckedConversionInt64ToUint8Refused);

void BM_LenientReadFloat(benchmark::State& state) {
  Variant v;
  // The literal is a double, so the float read below has to convert and not just fetch.
  v.setValue(1e-3);
  const auto start = Clock::now();
  for (auto _ : state) {
    benchmark::DoNotOptimize(v.getFloat32());
  }
  const auto end = Clock::now();
  // Baseline: a cast of the same double to float.
  double plain = 1e-3;
  nextToBaseline(state, start, end, [&] {
    benchmark::DoNotOptimize(plain);
    float out = static_cast<float>(plain);
    benchmark::DoNotOptimize(out);
  });
}
BENCHMARK(BM_LenientReadFloat);

}  // namespace
