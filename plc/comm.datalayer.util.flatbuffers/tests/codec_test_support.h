#pragma once
// Shared pieces of the codec tests: a recording trace unit, the schema of
// the round-trip tests made with the schema builder, and file reading.

#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <fstream>
#include <functional>
#include <iterator>
#include <mutex>
#include <string>
#include <vector>

#include "comm/datalayer/genericfb/fb_decoder.h"
#include "comm/datalayer/genericfb/fb_encoder.h"
#include "comm/datalayer/genericfb/fb_schema_builder.h"
#include "comm/datalayer/schema_compare.h"
#include "comm/datalayer/genericfb/fb_trace.h"
#include "common/log/trace/i_log_real_time3.h"
#include "common/log/trace/i_registration_real_time3.h"
#include "common/log/trace/log_parameters.h"
#include "testing/build_path.h"

namespace comm::datalayer::genericfb {
// A lower buffer limit, so that the refusal shows without gigabytes, and
// the stack depths, to check their balance after a refusal.
struct FbEncoderTestAccess {
  static void setBufferLimit(FbEncoder& encoder, size_t bytes) { encoder.m_bufferLimit = bytes; }
  static size_t structDepth(const FbEncoder& encoder) { return encoder.m_structStack.size(); }
  static size_t pendingEntries(const FbEncoder& encoder) { return encoder.m_fieldStack.size(); }
};
// The decoder's stack depth, to check its balance after a refusal.
struct FbDecoderTestAccess {
  static size_t stackDepth(const FbDecoder& decoder) { return decoder.m_structStack.size(); }
};
}  // namespace comm::datalayer::genericfb

namespace genericfb_test {

using comm::datalayer::DlResult;
using comm::datalayer::Variant;

// The codec with its stacks open to the tests: their balance after a
// refusal, and a lower buffer limit so that it shows without gigabytes.
class DecoderProbe : public comm::datalayer::genericfb::FbDecoder {
 public:
  using FbDecoder::FbDecoder;
  size_t stackDepth() const { return comm::datalayer::genericfb::FbDecoderTestAccess::stackDepth(*this); }
  const reflection::SchemaT* getSchema() const { return m_schema.get(); }
};
class EncoderProbe : public comm::datalayer::genericfb::FbEncoder {
 public:
  using FbEncoder::FbEncoder;
  size_t structDepth() const { return comm::datalayer::genericfb::FbEncoderTestAccess::structDepth(*this); }
  size_t pendingEntries() const { return comm::datalayer::genericfb::FbEncoderTestAccess::pendingEntries(*this); }
  void setBufferLimit(size_t bytes) { comm::datalayer::genericfb::FbEncoderTestAccess::setBufferLimit(*this, bytes); }
  const reflection::SchemaT* getSchema() const { return m_schema.get(); }
};
using comm::datalayer::VariantType;

struct TraceRecord {
  uint32_t code = 0;
  std::string entity;
  std::string origin;
  std::string file;
  std::string function;
  int32_t line = 0;
  std::string format;
  std::string text;
};

// A trace unit that keeps every record, and the registration that hands it out.
class RecordingUnit : public common::log::trace::ILogRealTime3, public common::log::trace::IRegistrationRealTime3 {
 public:
  using common::log::trace::IRegistrationRealTime3::registerUnit;
  using common::log::trace::IRegistrationRealTime3::unregisterUnit;

  common::log::CommonResult logRealTime(uint32_t code, const common::log::trace::LogParameters* parameters,
                                        ...) override {
    va_list args;
    va_start(args, parameters);
    const auto result = logRealTimeVaList(code, parameters, args);
    va_end(args);
    return result;
  }
  common::log::CommonResult logRealTimeVaList(uint32_t code, const common::log::trace::LogParameters* parameters,
                                              va_list args) override {
    const auto* extended = static_cast<const common::log::trace::LogParametersExtended*>(parameters);
    TraceRecord record;
    record.code = code;
    record.entity = extended->entity != nullptr ? extended->entity : "";
    record.origin = extended->origin != nullptr ? extended->origin : "";
    record.file = extended->fileName != nullptr ? extended->fileName : "";
    record.function = extended->functionName != nullptr ? extended->functionName : "";
    record.line = extended->line;
    record.format = extended->format != nullptr ? extended->format : "";
    char text[1024];
    va_list copy;
    va_copy(copy, args);
    vsnprintf(text, sizeof(text), record.format.c_str(), copy);
    va_end(copy);
    record.text = text;
    std::lock_guard<std::mutex> lock(m_mutex);
    m_records.push_back(record);
    return common::log::COMMON_RESULT_OK;
  }

  int32_t registerUnit(common::log::trace::ILogRealTime3** log, const char* unitName,
                       common::log::trace::EnablingStateCallback) override {
    std::lock_guard<std::mutex> lock(m_mutex);
    ++registrations;
    lastUnitName = unitName != nullptr ? unitName : "";
    if (refuse) {
      return -5;
    }
    *log = this;
    return 0;
  }
  int32_t registerUnitWithState(common::log::trace::ILogRealTime3** log, const char* unitName,
                                common::log::trace::EnablingState*,
                                common::log::trace::EnablingStateCallback callback) override {
    return registerUnit(log, unitName, std::move(callback));
  }
  int32_t unregisterUnit(common::log::trace::ILogRealTime3** log) override {
    std::lock_guard<std::mutex> lock(m_mutex);
    ++unregistrations;
    if (clearOnUnregister) {
      *log = nullptr;
    }
    return 0;
  }

  std::vector<TraceRecord> records() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_records;
  }
  void clear() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_records.clear();
  }
  // Texts of the error records.
  std::vector<std::string> errors() const {
    std::vector<std::string> texts;
    for (const auto& record : records()) {
      if (record.code == comm::datalayer::genericfb::Trace::MAIN_CODE_ERROR) {
        texts.push_back(record.text);
      }
    }
    return texts;
  }

  bool refuse = false;
  bool clearOnUnregister = true;
  int registrations = 0;
  int unregistrations = 0;
  std::string lastUnitName;

 private:
  mutable std::mutex m_mutex;
  std::vector<TraceRecord> m_records;
};

// Attaches a recording unit for one test and detaches it again.
class TraceScope {
 public:
  TraceScope() { comm::datalayer::genericfb::Trace::instance()->attachTrace(&unit, "codec-test"); unit.clear(); }
  ~TraceScope() { comm::datalayer::genericfb::Trace::instance()->detachTrace(&unit); }
  RecordingUnit unit;
};

// The records that one call writes while a unit is attached.
template <typename Call>
std::vector<TraceRecord> recordsOf(Call&& call) {
  TraceScope scope;
  call();
  return scope.unit.records();
}

// An encoder over a schema with its root table open.
struct OpenEncoder {
  explicit OpenEncoder(const Variant& of) : schema(of), encoder(schema) {
    EXPECT_EQ(encoder.initEncoder(), comm::datalayer::DL_OK);
    EXPECT_EQ(encoder.encodeFieldStructureStart("", &root), comm::datalayer::DL_OK);
  }
  Variant schema;
  comm::datalayer::genericfb::FbEncoder encoder;
  reflection::ObjectT* root = nullptr;
};

template <typename T>
Variant var(const T& value) {
  Variant out;
  out.setValue(value);
  return out;
}

inline Variant flatbuffersVariantOf(const std::string& bytes) {
  Variant value;
  value.setFlatbuffers(bytes.data(), bytes.size());
  return value;
}

inline std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline Variant referenceSchema(const std::string& name) {
  return flatbuffersVariantOf(readFile(std::string(testing_support::buildPath(GENERICFB_REFERENCE_BFBS_DIR)) + "/" + name + ".bfbs"));
}

// The schema unpacked, changed and written again.
inline Variant mutateSchema(const Variant& schema, const std::function<void(reflection::SchemaT&)>& change) {
  auto unpacked = comm::datalayer::unpackSchema(schema.getData(), schema.getSize());
  change(*unpacked);
  flatbuffers::FlatBufferBuilder builder;
  comm::datalayer::reflection_object::FinishSchemaBuffer(
      builder, comm::datalayer::reflection_object::Schema::Pack(builder, unpacked.get()));
  Variant out;
  out.setFlatbuffers(builder.GetBufferPointer(), builder.GetSize());
  return out;
}

// The schema of the round-trip tests, in the builder's calling order: the
// root first, names used before their definition, a bit-flag enumeration,
// a union of two tables.
//
//   enum Mode : byte { Off, Manual, Auto }
//   enum Flags : ubyte (bit_flags) { A, B, H = 7 }
//   table Point { x: double; y: double = 1.5; }
//   table Tool { name: string (required); length: float; }
//   table Gripper { force: int = -3; }
//   union Head { Tool, Gripper }
//   table Later { count: long; }
//   table Machine { id: uint = 7; name: string (required); comment: string;
//     origin: Point (required); path: [Point] (required); values: [short] (required);
//     labels: [string] (required); mode: Mode; flags: Flags; head: Head (required);
//     later: Later (required); enabled: bool; speed: float = 2.5; bits: [bool] (required); }
inline DlResult buildMachineSchema(comm::datalayer::genericfb::FbSchemaBuilder& builder, Variant& schema) {
  using namespace comm::datalayer;
  namespace r = ::reflection;
  void* machine = nullptr;
  DlResult result = builder.addStructure("Machine", &machine);
  auto step = [&](DlResult r) {
    if (result == DL_OK) result = r;
  };
  step(builder.addStructureField(machine, "id", r::UInt, "", false, false));
  step(builder.addStructureFieldDefaultValue(machine, "id", int64_t{7}));
  step(builder.addStructureField(machine, "name", r::String, "", false, false));
  step(builder.addStructureField(machine, "comment", r::String, "", false, true));
  step(builder.addStructureField(machine, "origin", r::None, "Point", false, false));
  step(builder.addStructureField(machine, "path", r::None, "Point", true, false));
  step(builder.addStructureField(machine, "values", r::Short, "", true, false));
  step(builder.addStructureField(machine, "labels", r::String, "", true, false));
  step(builder.addStructureField(machine, "mode", r::None, "Mode", false, false));
  step(builder.addStructureField(machine, "flags", r::None, "Flags", false, false));
  step(builder.addStructureField(machine, "head", r::None, "Head", false, false));
  step(builder.addStructureField(machine, "later", r::None, "Later", false, false));
  step(builder.addStructureField(machine, "enabled", r::Bool, "", false, false));
  step(builder.addStructureField(machine, "speed", r::Float, "", false, false));
  step(builder.addStructureFieldDefaultValue(machine, "speed", 2.5));
  step(builder.addStructureField(machine, "bits", r::Bool, "", true, false));

  void* mode = nullptr;
  step(builder.addEnum("Mode", &mode, r::Byte));
  step(builder.addEnumFieldInternal(mode, "Off", 0));
  step(builder.addEnumFieldInternal(mode, "Manual", 1));
  step(builder.addEnumFieldInternal(mode, "Auto", 2));
  void* flags = nullptr;
  step(builder.addEnum("Flags", &flags, r::UByte));
  step(builder.addEnumFieldInternal(flags, "A", 0));
  step(builder.addEnumFieldInternal(flags, "B", 1));
  step(builder.addEnumFieldInternal(flags, "H", 7));
  step(builder.convertToBitFlagsEnum("Flags", r::UByte));

  void* point = nullptr;
  step(builder.addStructure("Point", &point));
  step(builder.addStructureField(point, "x", r::Double, "", false, false));
  step(builder.addStructureField(point, "y", r::Double, "", false, false));
  step(builder.addStructureFieldDefaultValue(point, "y", 1.5));

  void* head = nullptr;
  step(builder.addUnion("Head", &head));
  step(builder.addUnionField(head, "Tool", r::None, "Tool", false));
  step(builder.addUnionField(head, "Gripper", r::None, "Gripper", false));
  void* tool = nullptr;
  step(builder.addStructure("Tool", &tool));
  step(builder.addStructureField(tool, "name", r::String, "", false, false));
  step(builder.addStructureField(tool, "length", r::Float, "", false, false));
  void* gripper = nullptr;
  step(builder.addStructure("Gripper", &gripper));
  step(builder.addStructureField(gripper, "force", r::Int, "", false, false));
  step(builder.addStructureFieldDefaultValue(gripper, "force", int64_t{-3}));
  void* later = nullptr;
  step(builder.addStructure("Later", &later));
  step(builder.addStructureField(later, "count", r::Long, "", false, false));
  if (result != DL_OK) {
    return result;
  }
  return builder.finish(schema);
}

// A small schema for the walks and refusals, every non-scalar optional:
//   table Node { v: uint = 7; name: string; child: Node; kids: [Node]; nums: [ubyte];
//     bytes: [byte]; flag: bool; f: float; pick: Pick; mode: Mode; tags: [string];
//     must: string (required) only in `Required` }
//   union Pick { Node }   enum Mode : byte { A, B }
inline Variant treeSchema() {
  using namespace comm::datalayer;
  namespace r = ::reflection;
  comm::datalayer::genericfb::FbSchemaBuilder builder;
  void* node = nullptr;
  builder.addStructure("Node", &node);
  builder.addStructureField(node, "v", r::UInt, "", false, false);
  builder.addStructureFieldDefaultValue(node, "v", int64_t{7});
  builder.addStructureField(node, "name", r::String, "", false, true);
  builder.addStructureField(node, "child", r::None, "Node", false, true);
  builder.addStructureField(node, "kids", r::None, "Node", true, true);
  builder.addStructureField(node, "nums", r::UByte, "", true, true);
  builder.addStructureField(node, "bytes", r::Byte, "", true, true);
  builder.addStructureField(node, "flag", r::Bool, "", false, false);
  builder.addStructureField(node, "f", r::Float, "", false, false);
  builder.addStructureField(node, "pick", r::None, "Pick", false, true);
  builder.addStructureField(node, "mode", r::None, "Mode", false, false);
  builder.addStructureField(node, "tags", r::String, "", true, true);
  builder.addStructureField(node, "req", r::None, "Required", false, true);
  void* pick = nullptr;
  builder.addUnion("Pick", &pick);
  builder.addUnionField(pick, "Node", r::None, "Node", false);
  builder.addUnionField(pick, "Required", r::None, "Required", false);
  void* mode = nullptr;
  builder.addEnum("Mode", &mode, r::Byte);
  builder.addEnumFieldInternal(mode, "A", 0);
  builder.addEnumFieldInternal(mode, "B", 1);
  void* required = nullptr;
  builder.addStructure("Required", &required);
  builder.addStructureField(required, "must", r::String, "", false, false);
  builder.addStructureField(required, "also", r::Int, "", false, false);
  builder.addTypeAttribute("Required", "kind", "strict");
  Variant schema;
  builder.finish(schema);
  return schema;
}

inline Variant machineSchema() {
  comm::datalayer::genericfb::FbSchemaBuilder builder;
  Variant schema;
  buildMachineSchema(builder, schema);
  return schema;
}

}  // namespace genericfb_test
