// Costs of the JSON converter, which builds a fresh parser and loads the
// schema on every call, next to FlatBuffers' own text generator with the
// schema loaded once and with a parser built per call as well, and of
// metadata database lookups. Each benchmark reports the
// slowest iteration (max_us) beside the mean, and the single steps their
// baseline's mean and slowest call of the same number of calls.
#include <algorithm>
#include <chrono>
#include <cstring>
#include <cstdlib>
#include <string>
#include <unordered_map>
#include <vector>

#include <benchmark/benchmark.h>
#include <flatbuffers/idl.h>
#include <flatbuffers/reflection.h>

#include "comm/datalayer/flatbufferjson.h"
#include "metadata_database.h"
#include "metadata_db_generated.h"

using comm::datalayer::FlatbufferJson;
using comm::datalayer::IFlatbufferJson;
using comm::datalayer::MetadataDatabase;
using comm::datalayer::Variant;

namespace {

constexpr const char* kMetadataJson = R"({
  "nodeClass": "Variable",
  "operations": {"read": true, "write": true, "create": false, "delete": false, "browse": false},
  "description": "Datalayer server settings with %operations%",
  "descriptionUrl": "",
  "extensions": [{"key": "autoSave", "value": "true"}],
  "references": [{"type": "readType", "targetAddress": "types/datalayer/server-settings"},
                 {"type": "writeType", "targetAddress": "types/datalayer/server-settings"}]
})";

class MaxTimer {
 public:
  void start() { m_start = std::chrono::steady_clock::now(); }
  void stop() {
    const double us = std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - m_start).count();
    m_max = std::max(m_max, us);
    m_sum += us;
    ++m_calls;
  }
  void report(benchmark::State& state) const { state.counters["max_us"] = m_max; }
  double max() const { return m_max; }
  double mean() const { return m_calls == 0 ? 0.0 : m_sum / static_cast<double>(m_calls); }

 private:
  std::chrono::steady_clock::time_point m_start;
  double m_max = 0.0;
  double m_sum = 0.0;
  int64_t m_calls = 0;
};

// Runs the bare work as many times as the measured loop, each call timed
// the same way, and reports both means, both slowest calls and the ratios.
template <typename Bare>
void nextToBaseline(benchmark::State& state, const MaxTimer& own, Bare&& bare) {
  if (state.error_occurred() || state.iterations() == 0) return;
  MaxTimer baseline;
  for (benchmark::IterationCount i = 0; i < state.iterations(); ++i) {
    baseline.start();
    const bool done = bare();
    baseline.stop();
    if (!done) {
      state.SkipWithError("the baseline failed");
      return;
    }
  }
  state.counters["mean_us"] = own.mean();
  state.counters["baseline_mean_us"] = baseline.mean();
  state.counters["ratio"] = own.mean() / baseline.mean();
  state.counters["baseline_max_us"] = baseline.max();
  state.counters["max_ratio"] = own.max() / baseline.max();
}

// FlatBuffers' own parser with a compiled schema loaded once, with the
// converter's text options.
void loadParser(flatbuffers::Parser& parser, const Variant& type) {
  parser.opts.strict_json = true;
  parser.opts.output_default_scalars_in_json = true;
  parser.opts.allow_non_utf8 = true;
  parser.opts.force_defaults = true;
  parser.opts.indent_step = -1;
  parser.Deserialize(static_cast<const uint8_t*>(type.getData()), type.getSize());
}

Variant metadataSchema(FlatbufferJson& converter) {
  Variant type;
  converter.getType(IFlatbufferJson::SCHEMA_METADATA, &type);
  return type;
}

Variant metadataValue(FlatbufferJson& converter, const Variant& type) {
  Variant value;
  converter.parseJson(kMetadataJson, type, &value);
  return value;
}

void BM_MetadataToJson(benchmark::State& state) {
  FlatbufferJson converter;
  const Variant type = metadataSchema(converter);
  const Variant value = metadataValue(converter, type);
  MaxTimer timer;
  std::string json;
  for (auto _ : state) {
    timer.start();
    const bool converted = converter.generateJson(value, type, json, -1) == comm::datalayer::DL_OK;
    timer.stop();
    if (!converted) {
      state.SkipWithError("generateJson failed");
      break;
    }
  }
  timer.report(state);
  // Baseline: FlatBuffers' own text generator, the schema loaded once.
  flatbuffers::Parser parser;
  loadParser(parser, type);
  std::string own;
  nextToBaseline(state, timer, [&] {
    own.clear();
    return flatbuffers::GenerateText(parser, value.getData(), &own);
  });
}
BENCHMARK(BM_MetadataToJson);

void BM_MetadataFromJson(benchmark::State& state) {
  FlatbufferJson converter;
  const Variant type = metadataSchema(converter);
  MaxTimer timer;
  for (auto _ : state) {
    Variant value;
    timer.start();
    const bool parsed = converter.parseJson(kMetadataJson, type, &value) == comm::datalayer::DL_OK;
    timer.stop();
    if (!parsed) {
      state.SkipWithError("parseJson failed");
      break;
    }
  }
  timer.report(state);
  // Baseline: FlatBuffers' own parser, the schema loaded once.
  flatbuffers::Parser parser;
  loadParser(parser, type);
  nextToBaseline(state, timer, [&] { return parser.ParseJson(kMetadataJson); });
}
BENCHMARK(BM_MetadataFromJson);

// The converter next to its baselines in the same run: FlatBuffers' own text
// generator with the schema loaded once, and the same with a parser built
// and the schema loaded per call, as the converter must. Goal: at most 1.5
// times the per-call form.
void BM_MetadataToJsonNextToFlatbuffers(benchmark::State& state) {
  constexpr int kBatch = 1000;
  constexpr double kGoal = 1.5;
  FlatbufferJson converter;
  const Variant type = metadataSchema(converter);
  const Variant value = metadataValue(converter, type);
  flatbuffers::IDLOptions options;
  options.strict_json = true;
  options.output_default_scalars_in_json = true;
  options.allow_non_utf8 = true;
  options.force_defaults = true;
  options.indent_step = -1;
  flatbuffers::Parser parser(options);
  parser.Deserialize(static_cast<const uint8_t*>(type.getData()), type.getSize());
  const auto* schemaBytes = static_cast<const uint8_t*>(type.getData());
  std::string json;
  std::string own;
  std::string fresh;
  double libraryNs = 0;
  double baselineNs = 0;
  double freshNs = 0;
  int64_t batches = 0;
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < kBatch; ++i) benchmark::DoNotOptimize(converter.generateJson(value, type, json, -1));
    auto middle = std::chrono::steady_clock::now();
    for (int i = 0; i < kBatch; ++i) {
      own.clear();
      benchmark::DoNotOptimize(flatbuffers::GenerateText(parser, value.getData(), &own));
    }
    auto loadedOnce = std::chrono::steady_clock::now();
    for (int i = 0; i < kBatch; ++i) {
      flatbuffers::Parser perCall(options);
      fresh.clear();
      benchmark::DoNotOptimize(perCall.Deserialize(schemaBytes, type.getSize()) &&
                               flatbuffers::GenerateText(perCall, value.getData(), &fresh));
    }
    auto end = std::chrono::steady_clock::now();
    libraryNs += std::chrono::duration<double, std::nano>(middle - start).count() / kBatch;
    baselineNs += std::chrono::duration<double, std::nano>(loadedOnce - middle).count() / kBatch;
    freshNs += std::chrono::duration<double, std::nano>(end - loadedOnce).count() / kBatch;
    ++batches;
  }
  if (json != own || fresh != own) state.SkipWithError("the converter's JSON differs from FlatBuffers' own");
  const double library = libraryNs / static_cast<double>(batches);
  const double baseline = baselineNs / static_cast<double>(batches);
  const double perCall = freshNs / static_cast<double>(batches);
  state.counters["library_ns"] = library;
  state.counters["flatbuffers_ns"] = baseline;
  state.counters["ratio"] = library / baseline;
  state.counters["flatbuffers_per_call_ns"] = perCall;
  state.counters["per_call_ratio"] = library / perCall;
  state.SetLabel(library / perCall <= kGoal ? "goal met (<= 1.5x per call)" : "GOAL MISSED (> 1.5x per call)");
}
BENCHMARK(BM_MetadataToJsonNextToFlatbuffers)->Iterations(20);

// The converter's JSON input next to FlatBuffers' own parser with the
// schema loaded once, and with a parser built and the schema loaded per
// call. Goal: at most 1.5 times the per-call form.
void BM_MetadataFromJsonNextToFlatbuffers(benchmark::State& state) {
  constexpr int kBatch = 1000;
  constexpr double kGoal = 1.5;
  FlatbufferJson converter;
  const Variant type = metadataSchema(converter);
  flatbuffers::IDLOptions options;
  options.strict_json = true;
  options.output_default_scalars_in_json = true;
  options.allow_non_utf8 = true;
  options.force_defaults = true;
  flatbuffers::Parser parser(options);
  parser.Deserialize(static_cast<const uint8_t*>(type.getData()), type.getSize());
  const auto* schemaBytes = static_cast<const uint8_t*>(type.getData());
  Variant value;
  std::vector<uint8_t> fresh;
  double libraryNs = 0;
  double baselineNs = 0;
  double freshNs = 0;
  int64_t batches = 0;
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < kBatch; ++i) benchmark::DoNotOptimize(converter.parseJson(kMetadataJson, type, &value));
    auto middle = std::chrono::steady_clock::now();
    for (int i = 0; i < kBatch; ++i) benchmark::DoNotOptimize(parser.ParseJson(kMetadataJson));
    auto loadedOnce = std::chrono::steady_clock::now();
    for (int i = 0; i < kBatch; ++i) {
      flatbuffers::Parser perCall(options);
      if (perCall.Deserialize(schemaBytes, type.getSize()) && perCall.ParseJson(kMetadataJson)) {
        fresh.assign(perCall.builder_.GetBufferPointer(), perCall.builder_.GetBufferPointer() + perCall.builder_.GetSize());
      }
    }
    auto end = std::chrono::steady_clock::now();
    libraryNs += std::chrono::duration<double, std::nano>(middle - start).count() / kBatch;
    baselineNs += std::chrono::duration<double, std::nano>(loadedOnce - middle).count() / kBatch;
    freshNs += std::chrono::duration<double, std::nano>(end - loadedOnce).count() / kBatch;
    ++batches;
  }
  if (value.getSize() != parser.builder_.GetSize() || fresh.size() != value.getSize() ||
      std::memcmp(value.getData(), parser.builder_.GetBufferPointer(), value.getSize()) != 0 ||
      std::memcmp(value.getData(), fresh.data(), value.getSize()) != 0) {
    state.SkipWithError("the converter's bytes differ from FlatBuffers' own");
  }
  const double library = libraryNs / static_cast<double>(batches);
  const double baseline = baselineNs / static_cast<double>(batches);
  const double perCall = freshNs / static_cast<double>(batches);
  state.counters["library_ns"] = library;
  state.counters["flatbuffers_ns"] = baseline;
  state.counters["ratio"] = library / baseline;
  state.counters["flatbuffers_per_call_ns"] = perCall;
  state.counters["per_call_ratio"] = library / perCall;
  state.SetLabel(library / perCall <= kGoal ? "goal met (<= 1.5x per call)" : "GOAL MISSED (> 1.5x per call)");
}
BENCHMARK(BM_MetadataFromJsonNextToFlatbuffers)->Iterations(20);

// A schema that is not one of the built-in schemas is verified on its first call.
void BM_MetadataToJsonForeignSchema(benchmark::State& state) {
  FlatbufferJson converter;
  const Variant builtin = metadataSchema(converter);
  // Same schema with one documentation byte changed: no longer built in.
  std::vector<uint8_t> bytes(static_cast<const uint8_t*>(builtin.getData()),
                             static_cast<const uint8_t*>(builtin.getData()) + builtin.getSize());
  const std::string marker = "sorted by type";
  auto at = std::search(bytes.begin(), bytes.end(), marker.begin(), marker.end());
  if (at == bytes.end()) {
    state.SkipWithError("marker not in the schema: it would stay built in");
    return;
  }
  *at = 'S';
  Variant type;
  type.setFlatbuffers(bytes.data(), bytes.size());
  const Variant value = metadataValue(converter, builtin);
  MaxTimer timer;
  std::string json;
  for (auto _ : state) {
    timer.start();
    const bool converted = converter.generateJson(value, type, json, -1) == comm::datalayer::DL_OK;
    timer.stop();
    if (!converted) {
      state.SkipWithError("generateJson failed");
      break;
    }
  }
  timer.report(state);
  // Baseline: FlatBuffers' own text generator, the same foreign schema
  // loaded once.
  flatbuffers::Parser parser;
  loadParser(parser, type);
  std::string own;
  nextToBaseline(state, timer, [&] {
    own.clear();
    return flatbuffers::GenerateText(parser, value.getData(), &own);
  });
}
BENCHMARK(BM_MetadataToJsonForeignSchema);

// Loading the schema into a parser: what every call cost before parsed
// schemas were kept.
void BM_SchemaDeserializeOnly(benchmark::State& state) {
  FlatbufferJson converter;
  const Variant type = metadataSchema(converter);
  MaxTimer timer;
  for (auto _ : state) {
    timer.start();
    flatbuffers::Parser parser;
    const bool loaded = parser.Deserialize(static_cast<const uint8_t*>(type.getData()), type.getSize());
    timer.stop();
    if (!loaded) {
      state.SkipWithError("Deserialize failed");
      break;
    }
  }
  timer.report(state);
  // Baseline: malloc + memcpy + free of the same schema bytes.
  nextToBaseline(state, timer, [&] {
    void* copy = std::malloc(type.getSize());
    std::memcpy(copy, type.getData(), type.getSize());
    benchmark::DoNotOptimize(copy);
    std::free(copy);
    return true;
  });
}
BENCHMARK(BM_SchemaDeserializeOnly);

// Floor: verifying the compiled schema.
void BM_SchemaVerifyOnly(benchmark::State& state) {
  FlatbufferJson converter;
  const Variant type = metadataSchema(converter);
  MaxTimer timer;
  for (auto _ : state) {
    timer.start();
    flatbuffers::Verifier verifier(static_cast<const uint8_t*>(type.getData()), type.getSize(), 64, 1000000);
    const bool verified = reflection::VerifySchemaBuffer(verifier);
    timer.stop();
    if (!verified) {
      state.SkipWithError("the schema does not verify");
      break;
    }
  }
  timer.report(state);
  // Baseline: a plain loop reading the same schema bytes once.
  const auto* bytes = static_cast<const uint8_t*>(type.getData());
  nextToBaseline(state, timer, [&] {
    uint32_t sum = 0;
    for (size_t i = 0; i < type.getSize(); ++i) sum += bytes[i];
    benchmark::DoNotOptimize(sum);
    return true;
  });
}
BENCHMARK(BM_SchemaVerifyOnly);

// Tree of `width` children per level, `depth` levels, every level with a
// wildcard child; every leaf and wildcard carries metadata.
std::unique_ptr<comm::datalayer::MetadataDBT> tree(int depth, int width, const std::string& name) {
  auto node = std::make_unique<comm::datalayer::MetadataDBT>();
  node->name = name;
  auto metadata = std::make_unique<comm::datalayer::MetadataT>();
  metadata->operations = std::make_unique<comm::datalayer::AllowedOperationsT>();
  metadata->description = "node " + name + " %operations%";
  node->metadata = std::move(metadata);
  if (depth == 0) {
    return node;
  }
  std::vector<std::string> names;
  for (int i = 0; i < width; ++i) {
    names.push_back("n" + std::to_string(i));
  }
  std::sort(names.begin(), names.end());
  for (const auto& child : names) {
    node->childs.push_back(tree(depth - 1, width, child));
  }
  node->wildcard = tree(depth - 1, 1, "*");
  return node;
}

void BM_MddbFind(benchmark::State& state) {
  const int width = static_cast<int>(state.range(0));
  auto root = tree(3, width, "");
  flatbuffers::FlatBufferBuilder builder;
  comm::datalayer::FinishMetadataDBBuffer(builder, comm::datalayer::MetadataDB::Pack(builder, root.get()));
  Variant db;
  db.setFlatbuffers(builder.GetBufferPointer(), builder.GetSize());
  MetadataDatabase sut;
  if (sut.addDatabase("metadata/database", db) != comm::datalayer::DL_OK) {
    state.SkipWithError("addDatabase failed");
    return;
  }
  sut.setPlaceholder("%operations%", "operations");
  const std::vector<std::string> addresses = {"n1/n2/n3", "n0/unknown/n1", "x/y/z", "n9/n9/n9/n9"};
  MaxTimer timer;
  size_t i = 0;
  for (auto _ : state) {
    Variant out;
    timer.start();
    benchmark::DoNotOptimize(sut.find(addresses[i++ % addresses.size()], out));
    timer.stop();
  }
  timer.report(state);
  state.counters["db_bytes"] = static_cast<double>(db.getSize());
  // Baseline: every exact path of the same tree as a key of a
  // std::unordered_map, the same addresses looked up and a hit's metadata
  // copied out (the wildcard case is a miss here).
  std::unordered_map<std::string, Variant> plain;
  std::vector<std::string> level{""};
  for (int depth = 0; depth < 3; ++depth) {
    std::vector<std::string> next;
    for (const auto& parent : level) {
      for (int n = 0; n < width; ++n) {
        const std::string path = (parent.empty() ? "" : parent + "/") + "n" + std::to_string(n);
        plain[path].setValue("node n" + std::to_string(n) + " operations");
        next.push_back(path);
      }
    }
    level = std::move(next);
  }
  i = 0;
  nextToBaseline(state, timer, [&] {
    Variant out;
    const auto found = plain.find(addresses[i++ % addresses.size()]);
    if (found != plain.end()) out = found->second;
    benchmark::DoNotOptimize(out.getData());
    return true;
  });
}
BENCHMARK(BM_MddbFind)->Arg(4)->Arg(16);

}  // namespace

BENCHMARK_MAIN();
