// MddbGenerator::readFile on generated CSV tables next to only reading the
// same file with the CSV reader.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <map>
#include <string>

#include "csv_reader.h"
#include "mddb_generator.h"
#include "support/environment.h"

namespace comm::datalayer {

// The generator's finished buffer, for the bench.
struct MddbGeneratorTestAccess {
  // Gives 0 while the generator has not finished a buffer, which BM_Compile treats as a failed
  // compile.
  static size_t size(const MddbGenerator& generator) {
    return generator.m_finished ? generator.m_builder.GetSize() : 0;
  }
};

}  // namespace comm::datalayer

namespace {

using namespace comm::datalayer;

// Created at the first call and shared by both benchmarks, so they work on the same files.
comm::datalayer::test::TempDir& dir() {
  static comm::datalayer::test::TempDir instance("mddbc-bench");
  return instance;
}

// Rows spread over folders of 100, with references and extensions.
std::string table(int rows) {
  const std::string path = dir().path() + "/t" + std::to_string(rows) + ".csv";
  // A table that exists already is used again, so reader and generator are measured on identical
  // input, and each size is written once.
  std::ifstream probe(path);
  if (probe) return path;
  std::ofstream out(path, std::ios::binary);
  out << "address;nodeClass;operations.read;operations.write;operations.create;operations.remove;operations.browse;"
         "description;descriptionURL;displayName;displayFormat;unit;references.readType;extensions.k\n";
  for (int i = 0; i < rows; ++i) {
    // Row 12345 becomes plant/area12/unit3/value12345, and being odd it is not writable. The
    // fields must keep the order and number of the header's columns.
    out << "plant/area" << i / 1000 << "/unit" << (i / 100) % 10 << "/value" << i << ";Variable;true;"
        << (i % 2 == 0 ? "true" : "false") << ";false;false;true;value number " << i << ";;Value " << i
        << ";Dec;mm;types/plant/value;x\n";
  }
  return path;
}

// Mean seconds per iteration, by number of rows.
std::map<int, double> g_read;
std::map<int, double> g_compile;
std::map<int, std::string> g_failed;  // rows -> what failed: no figure for them

void BM_ReadCsv(benchmark::State& state) {
  const int rows = static_cast<int>(state.range(0));
  const std::string path = table(rows);
  // The clock starts after table(), so writing the file is not part of the figure.
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    CsvTable csv;
    std::string error;
    if (!csv.load(path, error)) {
      g_failed[rows] = "the read failed: " + error;
      state.SkipWithError(error.c_str());
      break;
    }
    benchmark::DoNotOptimize(csv.rowCount());
  }
  // A run that broke off leaves no mean, and main then prints no ratio for that size.
  if (state.error_occurred()) return;
  g_read[rows] = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() /
                 static_cast<double>(state.iterations());
}

void BM_Compile(benchmark::State& state) {
  const int rows = static_cast<int>(state.range(0));
  const std::string path = table(rows);
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    // A new generator each time, so that no iteration works on what an earlier one left.
    MddbGenerator generator;
    generator.readFile(path);
    if (generator.getErrors() != 0 || MddbGeneratorTestAccess::size(generator) == 0) {
      g_failed[rows] = "the compile failed";
      state.SkipWithError("table has errors");
      break;
    }
    benchmark::DoNotOptimize(MddbGeneratorTestAccess::size(generator));
  }
  if (state.error_occurred()) return;
  g_compile[rows] = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() /
                    static_cast<double>(state.iterations());
}

// The two sizes are named again in main, so a change here has to be made there too.
BENCHMARK(BM_ReadCsv)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Compile)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  for (const auto& [rows, what] : g_failed)
    std::printf("%d rows: %s - GOAL MISSED\n", rows, what.c_str());
  for (const int rows : {10000, 100000}) {
    // A benchmark left out by a filter has no entry, and operator[] then yields 0. The check skips
    // such sizes and avoids dividing by zero.
    if (g_failed.count(rows) != 0 || g_read[rows] <= 0 || g_compile[rows] <= 0) continue;
    const double ratio = g_compile[rows] / g_read[rows];
    std::printf("%d rows: read %.1f ms, compile %.1f ms, ratio %.2f (goal at most 5.00)%s\n", rows,
                g_read[rows] * 1e3, g_compile[rows] * 1e3, ratio, ratio <= 5.0 ? "" : " - GOAL MISSED");
  }
  if (g_failed.empty() && g_compile[10000] > 0 && g_compile[100000] > 0) {
    // Ten times the rows may take at most 15 times as long: 50 ms and 600 ms give 12.00, which
    // meets the goal.
    const double growth = g_compile[100000] / g_compile[10000];
    std::printf("compile 100000 rows / 10000 rows: %.2f (goal at most 15.00)%s\n", growth,
                growth <= 15.0 ? "" : " - GOAL MISSED");
  }
  return 0;
}
