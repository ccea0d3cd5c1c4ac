// Save and load latency of persistence files against value size, beside
// the floor (an atomic write of the same number of bytes), and the cost of
// the JSON-Schema companion, which every save generates and writes again:
// through the store for a type whose companion is already there, next to
// the bare generation and write. Each benchmark reports its worst
// iteration next to the mean; the summary prints save next to the floor and
// the store's companion next to the bare one, with the ratios.

#include <benchmark/benchmark.h>
#include <flatbuffers/flatbuffers.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>

#include "comm/datalayer/datalayer_system.h"
#include "comm/datalayer/filesystem_helper.h"
#include "comm/datalayer/flatbufferjson.h"
#include "comm/datalayer/persistence_helper.h"
#include "persistence.h"
#include "persistence_param_generated.h"
#include "persistence/fake_client.h"
#include "support/environment.h"
#include "../common/figures_reporter.h"

#include "testing/persistence_folder.h"

namespace {

using namespace comm::datalayer;
using Clock = std::chrono::steady_clock;

constexpr const char* kTypeName = "comm/datalayer/persistence_param.bfbs";

using Folder = test::TempDir;

Variant valueOfSize(size_t bytes) {
  flatbuffers::FlatBufferBuilder builder;
  const auto text = builder.CreateString(std::string(bytes, 'v'));
  builder.Finish(CreatePersistenceParam(builder, text, builder.CreateString("id"), builder.CreateString("save")));
  Variant value;
  value.setFlatbuffers(builder.GetBufferPointer(), builder.GetSize());
  return value;
}

Variant paramType() {
  FlatbufferJson converter;
  Variant type;
  converter.getType(IFlatbufferJson::SCHEMA_PERSISTENCE_PARAM, &type);
  return type;
}

// A system, not started, whose persistence keeps its files below `folder`.
std::unique_ptr<DatalayerSystem> systemFor(const std::string& folder) {
  auto system = std::make_unique<DatalayerSystem>(std::string(), DatalayerSystemOptions());
  testing_support::setPersistenceFolder(system->getBrokerBindNode(BindNode::BASE_PATH), folder);
  return system;
}

// Times one iteration and keeps the worst.
class WorstCase {
 public:
  void start() { m_start = Clock::now(); }
  void stop() {
    m_worst = std::max(m_worst, std::chrono::duration<double, std::micro>(Clock::now() - m_start).count());
  }
  void report(benchmark::State& state) const { state.counters["worst_us"] = m_worst; }

 private:
  Clock::time_point m_start;
  double m_worst = 0.0;
};

void BM_Save(benchmark::State& state) {
  Folder folder;
  const auto system = systemFor(folder.path());
  PersistenceHelper helper(system.get());
  const Variant value = valueOfSize(static_cast<size_t>(state.range(0)));
  const Variant type = paramType();
  WorstCase worst;
  for (auto _ : state) {
    worst.start();
    if (helper.save(value, type, kTypeName, "bench/value.json") != DL_OK) {
      state.SkipWithError("save failed");
      break;
    }
    worst.stop();
  }
  worst.report(state);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(BM_Save)->RangeMultiplier(4)->Range(1 << 10, 1 << 20)->Unit(benchmark::kMicrosecond);

void BM_Load(benchmark::State& state) {
  Folder folder;
  const auto system = systemFor(folder.path());
  PersistenceHelper helper(system.get());
  // File loads need a client by contract, though they reach no node.
  persistence_test::FakeClient client;
  helper.setDatalayerClient(&client);
  const Variant value = valueOfSize(static_cast<size_t>(state.range(0)));
  if (helper.save(value, paramType(), kTypeName, "bench/value.json") != DL_OK) {
    state.SkipWithError("save of the file to load failed");
    return;
  }
  WorstCase worst;
  for (auto _ : state) {
    Variant loaded;
    Variant type;
    worst.start();
    if (helper.load("bench/value.json", loaded, type) != DL_OK) {
      state.SkipWithError("load failed");
      break;
    }
    worst.stop();
    benchmark::DoNotOptimize(loaded.getData());
  }
  worst.report(state);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(BM_Load)->RangeMultiplier(4)->Range(1 << 10, 1 << 20)->Unit(benchmark::kMicrosecond);

// The floor: temporary file, sync, rename and folder sync of as many bytes
// as the data file of BM_Save holds.
void BM_AtomicWriteFloor(benchmark::State& state) {
  Folder folder;
  const std::string content(static_cast<size_t>(state.range(0)) + 200, 'v');
  const std::string path = folder.path() + "/floor.json";
  WorstCase worst;
  for (auto _ : state) {
    worst.start();
    if (!FileSystemHelper::createAndWriteFile(path, content)) {
      state.SkipWithError("write failed");
      break;
    }
    worst.stop();
  }
  worst.report(state);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(BM_AtomicWriteFloor)->RangeMultiplier(4)->Range(1 << 10, 1 << 20)->Unit(benchmark::kMicrosecond);

// The bare work of a JSON-Schema companion: generate the schema and write
// it with the file helper.
void BM_SchemaCompanionRegenerated(benchmark::State& state) {
  Folder folder;
  FlatbufferJson converter;
  const Variant type = paramType();
  const std::string path = folder.path() + "/types/persistence_param_schema.json";
  WorstCase worst;
  for (auto _ : state) {
    worst.start();
    std::string schema;
    if (converter.generateJson(Variant(), type, schema, 0) != DL_OK ||
        !FileSystemHelper::createAndWriteFile(path, schema)) {
      state.SkipWithError("schema not generated or not written");
      break;
    }
    worst.stop();
  }
  worst.report(state);
}
BENCHMARK(BM_SchemaCompanionRegenerated)->Unit(benchmark::kMicrosecond);

// The companion of an unchanged type through the store: generated and
// written again on every save.
void BM_SchemaCompanionUnchanged(benchmark::State& state) {
  Folder folder;
  const auto system = systemFor(folder.path());
  Persistence store(system.get());
  const Variant type = paramType();
  const std::string dataFile = folder.path() + "/value.json";
  std::string reference;
  if (store.createSchemaFile(type, "persistence_param", dataFile, reference) != DL_OK) {
    state.SkipWithError("the first companion was not written");
    return;
  }
  WorstCase worst;
  for (auto _ : state) {
    reference.clear();
    worst.start();
    if (store.createSchemaFile(type, "persistence_param", dataFile, reference) != DL_OK) {
      state.SkipWithError("createSchemaFile failed");
      break;
    }
    worst.stop();
  }
  worst.report(state);
}
BENCHMARK(BM_SchemaCompanionUnchanged)->Unit(benchmark::kMicrosecond);


}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  bench::FiguresReporter reporter("worst_us");
  benchmark::RunSpecifiedBenchmarks(&reporter);
  std::printf("\nSave next to the floor, the unchanged companion next to the regenerated one:\n");
  for (int bytes = 1 << 10; bytes <= 1 << 20; bytes *= 4) {
    const std::string size = "/" + std::to_string(bytes);
    reporter.ratio("BM_Save" + size, "BM_AtomicWriteFloor" + size, "us");
  }
  reporter.ratio("BM_SchemaCompanionUnchanged", "BM_SchemaCompanionRegenerated", "us");
  benchmark::Shutdown();
  return 0;
}
