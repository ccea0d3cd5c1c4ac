// Costs of the utility functions the EtherCAT master calls: CRC-32 of a
// configuration-sized buffer (against memcpy as the floor), SII parsing and
// ini lookups. Mean and worst case are reported per benchmark.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "../common/page_buffer.h"
#include "SiiTestImage.h"
#include "ecat_utils/iECAT_Crc.h"
#include "ecat_utils/xECAT_SiiParser.h"
#include "qorm_utils/xQORM_IniFileHandler.h"

namespace {

// Runs body once per iteration and reports the slowest one in ns.
template <typename Fn>
void vTimed(benchmark::State& state, Fn&& body) {
    double worst = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        body();
        const auto t1 = std::chrono::steady_clock::now();
        worst = std::max(worst, std::chrono::duration<double, std::nano>(t1 - t0).count());
    }
    state.counters["worst_ns"] = worst;
}

void BM_Crc32Raw(benchmark::State& state) {
    std::vector<uint8_t> data(static_cast<size_t>(state.range(0)), 0x5A);
    vTimed(state, [&] {
        uint32_t crc = 0;
        u32ECAT_CalculateCrc32Raw(&crc, data.data(), static_cast<uint32_t>(data.size()));
        benchmark::DoNotOptimize(crc);
    });
    state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_Crc32Raw)->Arg(4096)->Arg(65536);

// The floor: memcpy between two page-aligned buffers.
void BM_MemcpyFloorPageAligned(benchmark::State& state) {
    bench::PageBuffer src(static_cast<size_t>(state.range(0)), 0x5A);
    bench::PageBuffer dst(src.size());
    vTimed(state, [&] {
        memcpy(dst.data(), src.data(), src.size());
        benchmark::ClobberMemory();
    });
    state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_MemcpyFloorPageAligned)->Arg(4096)->Arg(65536);

void BM_SiiParse(benchmark::State& state) {
    const auto image = SiiTestImage().build();
    vTimed(state, [&] {
        xECAT_SiiParser p;
        benchmark::DoNotOptimize(p.u32ParseImageRaw(image.data(), static_cast<uint32_t>(image.size())));
    });
    state.counters["sizeof_parser"] = sizeof(xECAT_SiiParser);
}
BENCHMARK(BM_SiiParse);

void BM_IniLookup(benchmark::State& state) {
    xQORM_IniFileHandler h;
    for (int s = 0; s < 8; ++s) {
        for (int k = 0; k < 16; ++k) {
            h.u32SetValueUint32(("Section" + std::to_string(s)).c_str(), ("Key" + std::to_string(k)).c_str(),
                                static_cast<uint32_t>(k));
        }
    }
    vTimed(state, [&] {
        uint32_t v = 0;
        h.u32GetValueUint32("Section7", "Key15", &v, 0);
        benchmark::DoNotOptimize(v);
    });
}
BENCHMARK(BM_IniLookup);

}  // namespace

BENCHMARK_MAIN();
