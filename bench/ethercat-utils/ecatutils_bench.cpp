// Costs of the utility functions the EtherCAT master calls: CRC-32 of a
// configuration-sized buffer (against memcpy as the floor), SII parsing
// (against a memcpy of the same image) and ini lookups (against a std::map
// of the same sections and keys). Mean and worst case are reported per
// benchmark.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "../common/figures_reporter.h"
#include "../common/page_buffer.h"
#include "SiiTestImage.h"
#include "ecat_utils/iECAT_Crc.h"
#include "ecat_utils/xECAT_SiiParser.h"
#include "qorm_utils/xQORM_IniFileHandler.h"

namespace {

// Runs body once per iteration and reports the slowest one in ns. A body
// that returns false failed: the run ends as an error, not as a figure.
template <typename Fn>
void vTimed(benchmark::State& state, Fn&& body) {
    double worst = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        const bool ok = body();
        const auto t1 = std::chrono::steady_clock::now();
        if (!ok) {
            state.SkipWithError("the call failed");
            break;
        }
        worst = std::max(worst, std::chrono::duration<double, std::nano>(t1 - t0).count());
    }
    state.counters["worst_ns"] = worst;
}

void BM_Crc32Raw(benchmark::State& state) {
    std::vector<uint8_t> data(static_cast<size_t>(state.range(0)), 0x5A);
    vTimed(state, [&] {
        uint32_t crc = 0;
        const bool ok =
            u32ECAT_CalculateCrc32Raw(&crc, data.data(), static_cast<uint32_t>(data.size())) == ECAT_RESULT_OK;
        benchmark::DoNotOptimize(crc);
        return ok;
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
        return true;
    });
    state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_MemcpyFloorPageAligned)->Arg(4096)->Arg(65536);

void BM_SiiParse(benchmark::State& state) {
    const auto image = SiiTestImage().build();
    vTimed(state, [&] {
        xECAT_SiiParser p;
        return p.u32ParseImageRaw(image.data(), static_cast<uint32_t>(image.size())) == ECAT_RESULT_OK;
    });
    state.counters["sizeof_parser"] = sizeof(xECAT_SiiParser);
}
BENCHMARK(BM_SiiParse);

// The floor of the parse: memcpy of the same image.
void BM_SiiCopyFloor(benchmark::State& state) {
    const auto image = SiiTestImage().build();
    std::vector<uint8_t> copy(image.size());
    vTimed(state, [&] {
        memcpy(copy.data(), image.data(), image.size());
        benchmark::ClobberMemory();
        return true;
    });
}
BENCHMARK(BM_SiiCopyFloor);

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
        // A missing key answers the default: only 15 is the key found.
        const bool ok = h.u32GetValueUint32("Section7", "Key15", &v, 0) == QORM_RESULT_OK && v == 15;
        benchmark::DoNotOptimize(v);
        return ok;
    });
}
BENCHMARK(BM_IniLookup);

// The baseline of the lookup: the same sections and keys in nested std::maps.
void BM_IniLookupMap(benchmark::State& state) {
    std::map<std::string, std::map<std::string, uint32_t, std::less<>>, std::less<>> sections;
    for (int s = 0; s < 8; ++s) {
        for (int k = 0; k < 16; ++k) {
            sections["Section" + std::to_string(s)]["Key" + std::to_string(k)] = static_cast<uint32_t>(k);
        }
    }
    const char* section = "Section7";
    const char* key = "Key15";
    vTimed(state, [&] {
        benchmark::DoNotOptimize(section);
        benchmark::DoNotOptimize(key);
        uint32_t v = 0;
        const auto s = sections.find(std::string_view(section));
        if (s != sections.end()) {
            const auto k = s->second.find(std::string_view(key));
            if (k != s->second.end()) v = k->second;
        }
        benchmark::DoNotOptimize(v);
        return v == 15;
    });
}
BENCHMARK(BM_IniLookupMap);

// The CRC of each size next to its memcpy floor of the same run.

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    bench::FiguresReporter reporter("worst_ns", benchmark::ConsoleReporter::OO_Tabular);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    for (const char* size : {"4096", "65536"}) {
        reporter.ratio(std::string("BM_Crc32Raw/") + size, std::string("BM_MemcpyFloorPageAligned/") + size);
    }
    reporter.ratio("BM_SiiParse", "BM_SiiCopyFloor");
    reporter.ratio("BM_IniLookup", "BM_IniLookupMap");
    benchmark::Shutdown();
    return 0;
}
