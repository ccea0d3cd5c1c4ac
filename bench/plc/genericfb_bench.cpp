// The codec on one table of 100 fields (scalars of every width, strings,
// vectors), next to FlatBuffers' own builder and reflection access with the
// fields looked up by name in the same schema. Schema parsing and data
// verification are measured on their own, apart from the field walks; the
// ratios and the 3x goal of the walks are printed at the end.
#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <flatbuffers/reflection.h>

#include "comm/datalayer/genericfb/fb_decoder.h"
#include "comm/datalayer/genericfb/fb_encoder.h"
#include "comm/datalayer/genericfb/fb_schema_builder.h"

using namespace comm::datalayer;
using namespace comm::datalayer::genericfb;
namespace r = ::reflection;

namespace {

constexpr int kFields = 100;

// Field i has kind i % 14.
enum Kind { kBool, kI8, kU8, kI16, kU16, kI32, kU32, kI64, kU64, kF32, kF64, kString, kVecInt, kVecString };
constexpr int kKinds = 14;

Kind kindOf(int i) { return static_cast<Kind>(i % kKinds); }

const std::vector<std::string>& names() {
  static const std::vector<std::string> list = [] {
    std::vector<std::string> out;
    for (int i = 0; i < kFields; ++i) out.push_back("field" + std::to_string(i));
    return out;
  }();
  return list;
}

const Variant& schema() {
  static const Variant built = [] {
    FbSchemaBuilder builder;
    void* wide = nullptr;
    builder.addStructure("Wide", &wide);
    const r::BaseType scalar[] = {r::Bool, r::Byte, r::UByte, r::Short, r::UShort, r::Int,
                                  r::UInt, r::Long, r::ULong, r::Float, r::Double};
    for (int i = 0; i < kFields; ++i) {
      const Kind kind = kindOf(i);
      if (kind <= kF64) {
        builder.addStructureField(wide, names()[i], scalar[kind], "", false, false);
      } else if (kind == kString) {
        builder.addStructureField(wide, names()[i], r::String, "", false, true);
      } else if (kind == kVecInt) {
        builder.addStructureField(wide, names()[i], r::Int, "", true, true);
      } else {
        builder.addStructureField(wide, names()[i], r::String, "", true, true);
      }
    }
    Variant out;
    if (builder.finish(out) != DL_OK) std::abort();
    return out;
  }();
  return built;
}

const r::Schema& schemaTables() { return *r::GetSchema(schema().getData()); }

const std::string kText = "a text of some length";
const std::vector<int32_t> kInts{1, 2, 3, 4, 5, 6, 7, 8};
const std::vector<std::string> kTexts{"one", "two", "three"};

DlResult encodeAll(FbEncoder& encoder, Variant& out) {
  reflection::ObjectT* root = nullptr;
  DlResult result = encoder.encodeFieldStructureStart("", &root);
  std::string text = kText;
  for (int i = 0; i < kFields && result == DL_OK; ++i) {
    const char* name = names()[i].c_str();
    switch (kindOf(i)) {
      case kBool: result = encoder.encodeField(name, true); break;
      case kI8: result = encoder.encodeField(name, int8_t{-8}); break;
      case kU8: result = encoder.encodeField(name, uint8_t{8}); break;
      case kI16: result = encoder.encodeField(name, int16_t{-16}); break;
      case kU16: result = encoder.encodeField(name, uint16_t{16}); break;
      case kI32: result = encoder.encodeField(name, int32_t{-32}); break;
      case kU32: result = encoder.encodeField(name, uint32_t{32}); break;
      case kI64: result = encoder.encodeField(name, int64_t{-64}); break;
      case kU64: result = encoder.encodeField(name, uint64_t{64}); break;
      case kF32: result = encoder.encodeField(name, 3.2f); break;
      case kF64: result = encoder.encodeField(name, 6.4); break;
      case kString: result = encoder.encodeField(name, text); break;
      case kVecInt: result = encoder.encodeField(name, kInts); break;
      case kVecString: result = encoder.encodeField(name, kTexts); break;
    }
  }
  if (result == DL_OK) result = encoder.encodeFieldStructureEnd(root);
  if (result == DL_OK) result = encoder.finishEncode(out);
  return result;
}

const Variant& value() {
  static const Variant encoded = [] {
    FbEncoder encoder(schema());
    Variant out;
    if (encoder.initEncoder() != DL_OK || encodeAll(encoder, out) != DL_OK) std::abort();
    return out;
  }();
  return encoded;
}

// The whole encoding of one value: construction, schema parse, 100 writes,
// finish with verification.
void BM_EncodeCodec(benchmark::State& state) {
  for (auto _ : state) {
    FbEncoder encoder(schema());
    Variant out;
    if (encoder.initEncoder() != DL_OK || encodeAll(encoder, out) != DL_OK) state.SkipWithError("encode failed");
    benchmark::DoNotOptimize(out.getData());
  }
}
BENCHMARK(BM_EncodeCodec);

// One encoder reused: no schema parse; 100 writes and the verified finish
// (the encode field walk).
void BM_EncodeCodecReused(benchmark::State& state) {
  FbEncoder encoder(schema());
  Variant out;
  for (auto _ : state) {
    if (encoder.initEncoder() != DL_OK || encodeAll(encoder, out) != DL_OK) state.SkipWithError("encode failed");
    benchmark::DoNotOptimize(out.getData());
  }
}
BENCHMARK(BM_EncodeCodecReused);

// Baseline: the same fields with the FlatBuffers builder at the vtable
// offsets looked up by name; like the encoder it releases the buffer before
// each value, verifies the finished buffer and copies it out.
void BM_EncodeBuilderBaseline(benchmark::State& state) {
  const r::Schema& tables = schemaTables();
  const auto* fields = tables.root_table()->fields();
  flatbuffers::FlatBufferBuilder builder(1024);
  Variant out;
  for (auto _ : state) {
    builder.Reset();
    std::vector<std::pair<uint16_t, flatbuffers::uoffset_t>> offsets;
    std::vector<uint16_t> slots(kFields);
    for (int i = 0; i < kFields; ++i) {
      slots[i] = fields->LookupByKey(names()[i].c_str())->offset();
      switch (kindOf(i)) {
        case kString: offsets.emplace_back(slots[i], builder.CreateString(kText).o); break;
        case kVecInt: offsets.emplace_back(slots[i], builder.CreateVector(kInts).o); break;
        case kVecString: offsets.emplace_back(slots[i], builder.CreateVectorOfStrings(kTexts).o); break;
        default: break;
      }
    }
    const auto start = builder.StartTable();
    for (int i = 0; i < kFields; ++i) {
      const uint16_t slot = slots[i];
      switch (kindOf(i)) {
        case kBool: builder.AddElement<uint8_t>(slot, 1); break;
        case kI8: builder.AddElement<int8_t>(slot, -8); break;
        case kU8: builder.AddElement<uint8_t>(slot, 8); break;
        case kI16: builder.AddElement<int16_t>(slot, -16); break;
        case kU16: builder.AddElement<uint16_t>(slot, 16); break;
        case kI32: builder.AddElement<int32_t>(slot, -32); break;
        case kU32: builder.AddElement<uint32_t>(slot, 32); break;
        case kI64: builder.AddElement<int64_t>(slot, -64); break;
        case kU64: builder.AddElement<uint64_t>(slot, 64); break;
        case kF32: builder.AddElement<float>(slot, 3.2f); break;
        case kF64: builder.AddElement<double>(slot, 6.4); break;
        default: break;
      }
    }
    for (const auto& [slot, offset] : offsets) builder.AddOffset(slot, flatbuffers::Offset<void>(offset));
    builder.Finish(flatbuffers::Offset<flatbuffers::Table>(builder.EndTable(start)));
    if (!flatbuffers::Verify(tables, *tables.root_table(), builder.GetBufferPointer(), builder.GetSize())) {
      state.SkipWithError("verify");
    }
    out.setFlatbuffers(builder.GetBufferPointer(), builder.GetSize());
    benchmark::DoNotOptimize(out.getData());
  }
}
BENCHMARK(BM_EncodeBuilderBaseline);

void decodeAll(FbDecoder& decoder, benchmark::State& state) {
  reflection::ObjectT* root = nullptr;
  if (decoder.decodeFieldStructureStart("", 0, &root, nullptr) != DL_OK) state.SkipWithError("root");
  std::string text;
  std::vector<int32_t> ints;
  std::vector<std::string> texts;
  for (int i = 0; i < kFields; ++i) {
    const char* name = names()[i].c_str();
    DlResult result = DL_OK;
    switch (kindOf(i)) {
      case kBool: { bool v; result = decoder.decodeField(name, v); benchmark::DoNotOptimize(v); break; }
      case kI8: { int8_t v; result = decoder.decodeField(name, v); benchmark::DoNotOptimize(v); break; }
      case kU8: { uint8_t v; result = decoder.decodeField(name, v); benchmark::DoNotOptimize(v); break; }
      case kI16: { int16_t v; result = decoder.decodeField(name, v); benchmark::DoNotOptimize(v); break; }
      case kU16: { uint16_t v; result = decoder.decodeField(name, v); benchmark::DoNotOptimize(v); break; }
      case kI32: { int32_t v; result = decoder.decodeField(name, v); benchmark::DoNotOptimize(v); break; }
      case kU32: { uint32_t v; result = decoder.decodeField(name, v); benchmark::DoNotOptimize(v); break; }
      case kI64: { int64_t v; result = decoder.decodeField(name, v); benchmark::DoNotOptimize(v); break; }
      case kU64: { uint64_t v; result = decoder.decodeField(name, v); benchmark::DoNotOptimize(v); break; }
      case kF32: { float v; result = decoder.decodeField(name, v); benchmark::DoNotOptimize(v); break; }
      case kF64: { double v; result = decoder.decodeField(name, v); benchmark::DoNotOptimize(v); break; }
      case kString: result = decoder.decodeField(name, text); break;
      case kVecInt: ints.clear(); result = decoder.decodeField(name, ints); break;
      case kVecString: texts.clear(); result = decoder.decodeField(name, texts); break;
    }
    if (result != DL_OK) state.SkipWithError("decode failed");
  }
  if (decoder.decodeFieldStructureEnd(root) != DL_OK) state.SkipWithError("end");
}

// The whole decoding of one value: construction, schema parse, data
// verification, 100 reads.
void BM_DecodeCodec(benchmark::State& state) {
  for (auto _ : state) {
    FbDecoder decoder(schema(), value());
    if (decoder.initDecoder() != DL_OK) state.SkipWithError("init failed");
    decodeAll(decoder, state);
  }
}
BENCHMARK(BM_DecodeCodec);

// The field walk alone on an initialised decoder.
void BM_DecodeCodecWalk(benchmark::State& state) {
  FbDecoder decoder(schema(), value());
  if (decoder.initDecoder() != DL_OK) state.SkipWithError("init failed");
  for (auto _ : state) decodeAll(decoder, state);
}
BENCHMARK(BM_DecodeCodecWalk);

void reflectionWalk(const r::Schema& tables, const flatbuffers::Table& root) {
  const auto* fields = tables.root_table()->fields();
  std::string text;
  std::vector<int32_t> ints;
  std::vector<std::string> texts;
  for (int i = 0; i < kFields; ++i) {
    const r::Field* field = fields->LookupByKey(names()[i].c_str());
    switch (kindOf(i)) {
      case kF32:
      case kF64: benchmark::DoNotOptimize(flatbuffers::GetAnyFieldF(root, *field)); break;
      case kString: text = flatbuffers::GetAnyFieldS(root, *field, nullptr); break;
      case kVecInt: {
        ints.clear();
        const auto* v = flatbuffers::GetFieldV<int32_t>(root, *field);
        ints.assign(v->begin(), v->end());
        break;
      }
      case kVecString: {
        texts.clear();
        const auto* v = flatbuffers::GetFieldV<flatbuffers::Offset<flatbuffers::String>>(root, *field);
        for (flatbuffers::uoffset_t k = 0; k < v->size(); ++k) texts.push_back(v->Get(k)->str());
        break;
      }
      default: benchmark::DoNotOptimize(flatbuffers::GetAnyFieldI(root, *field)); break;
    }
  }
  benchmark::DoNotOptimize(text.data());
}

// Baseline: FlatBuffers' reflection access after the library's Verify.
void BM_DecodeReflectionBaseline(benchmark::State& state) {
  const r::Schema& tables = schemaTables();
  const auto* data = static_cast<const uint8_t*>(value().getData());
  for (auto _ : state) {
    if (!flatbuffers::Verify(tables, *tables.root_table(), data, value().getSize())) state.SkipWithError("verify");
    reflectionWalk(tables, *flatbuffers::GetAnyRoot(data));
  }
}
BENCHMARK(BM_DecodeReflectionBaseline);

// Baseline of the walk alone.
void BM_DecodeReflectionWalk(benchmark::State& state) {
  const r::Schema& tables = schemaTables();
  const auto* root = flatbuffers::GetAnyRoot(static_cast<const uint8_t*>(value().getData()));
  for (auto _ : state) reflectionWalk(tables, *root);
}
BENCHMARK(BM_DecodeReflectionWalk);

// What every read and write of a PLC symbol pays before its first field:
// the schema verified and unpacked into the object model.
void BM_SchemaParse(benchmark::State& state) {
  for (auto _ : state) {
    FbEncoder encoder(schema());
    if (encoder.initEncoder() != DL_OK) state.SkipWithError("parse failed");
  }
}
BENCHMARK(BM_SchemaParse);

// Verification of the data alone: the codec's own, and the library's. The
// codec's is timed on its own, with the schema parsed once before: taken
// as a whole decoder init less a schema parse it was the difference of two
// separately measured times of about 55 us for a verify of about 1.4 us, and
// the noise of either made it negative on a loaded machine.
class VerifyOnly : public FbDecoder {
 public:
  using FbDecoder::FbDecoder;
  bool verify(const uint8_t* data, size_t size) const { return verifyData(data, size); }
};

void BM_VerifyCodec(benchmark::State& state) {
  VerifyOnly decoder(schema(), value());
  if (decoder.initParser() != DL_OK) {
    state.SkipWithError("parse failed");
    return;
  }
  const auto* data = static_cast<const uint8_t*>(value().getData());
  const size_t size = value().getSize();
  for (auto _ : state) {
    const bool ok = decoder.verify(data, size);
    benchmark::DoNotOptimize(ok);
    if (!ok) {
      state.SkipWithError("verify failed");
      break;
    }
  }
}
BENCHMARK(BM_VerifyCodec);

void BM_VerifyLibrary(benchmark::State& state) {
  const r::Schema& tables = schemaTables();
  const auto* data = static_cast<const uint8_t*>(value().getData());
  for (auto _ : state) {
    benchmark::DoNotOptimize(flatbuffers::Verify(tables, *tables.root_table(), data, value().getSize()));
  }
}
BENCHMARK(BM_VerifyLibrary);

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.run_type == Run::RT_Iteration && !run.error_occurred) {
        m_times[run.benchmark_name()] = run.GetAdjustedCPUTime();
      }
      if (run.error_occurred) m_failed.insert(run.benchmark_name());
    }
    ConsoleReporter::ReportRuns(runs);
  }

  double t(const char* name) const {
    const auto it = m_times.find(name);
    return it != m_times.end() ? it->second : 0.0;
  }

  void printSummary() const {
    const double parse = t("BM_SchemaParse");
    const double verifyCodec = t("BM_VerifyCodec");
    const double encodeBase = t("BM_EncodeBuilderBaseline");
    std::printf("\nper value of %d fields (ns):\n", kFields);
    std::printf("  schema verify + unpack (every read and write pays it): %10.0f\n", parse);
    std::printf("  data verify: codec %10.0f  library %10.0f  ratio %5.2f\n", verifyCodec, t("BM_VerifyLibrary"),
                verifyCodec / t("BM_VerifyLibrary"));
    std::printf("  whole encode: codec %10.0f  builder %10.0f  ratio %5.2f\n", t("BM_EncodeCodec"), encodeBase,
                t("BM_EncodeCodec") / encodeBase);
    std::printf("  whole decode: codec %10.0f  reflection %10.0f  ratio %5.2f\n", t("BM_DecodeCodec"),
                t("BM_DecodeReflectionBaseline"), t("BM_DecodeCodec") / t("BM_DecodeReflectionBaseline"));
    report("encode field walk", "BM_EncodeCodecReused", "BM_EncodeBuilderBaseline");
    report("decode field walk", "BM_DecodeCodecWalk", "BM_DecodeReflectionWalk");
  }

 private:
  void report(const char* what, const char* codecName, const char* baselineName) const {
    const double codec = t(codecName), baseline = t(baselineName);
    // A walk that failed or did not run has no figure to judge.
    if (codec <= 0 || baseline <= 0) {
      const bool failed = m_failed.count(codecName) != 0 || m_failed.count(baselineName) != 0;
      std::printf("  %s: not measured  goal <= 3.00 %s\n", what, failed ? "MISSED (a run failed)" : "not judged");
      return;
    }
    const double ratio = codec / baseline;
    std::printf("  %s: codec %10.0f  baseline %10.0f  ratio %5.2f  goal <= 3.00 %s\n", what, codec, baseline, ratio,
                ratio <= 3.0 ? "met" : "MISSED");
  }

  std::map<std::string, double> m_times;
  std::set<std::string> m_failed;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.printSummary();
  benchmark::Shutdown();
  return 0;
}
