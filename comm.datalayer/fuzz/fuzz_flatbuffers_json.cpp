// FlatBuffers values and JSON by the built-in compiled schemas. The first
// byte picks the schema and the direction: JSON into a value, or the rest
// of the input taken as a FlatBuffers value from a peer into JSON. Whatever
// is accepted must convert back. First bytes from 0xF0 up pick a schema of
// this target rich in unions (members, vectors of them, nesting), which the
// built-in ones have little of.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include <flatbuffers/idl.h>

#include "comm/datalayer/flatbufferjson.h"

using comm::datalayer::FlatbufferJson;
using comm::datalayer::IFlatbufferJson;
using comm::datalayer::Variant;

namespace {

constexpr uint8_t kUnionSchemaSelector = 0xF0;

constexpr const char* kUnionSchema = R"(
namespace fuzz.unions;
table Leaf { v:int; name:string; }
table Branch { label:string (required); next:Node; }
union Member { Leaf, Branch, Node }
table Node { member:Member; members:[Member]; children:[Node]; }
root_type Node;
)";

Variant compiledUnionSchema() {
  flatbuffers::Parser parser;
  Variant type;
  if (!parser.Parse(kUnionSchema)) std::abort();
  parser.Serialize();
  if (static_cast<int32_t>(type.setFlatbuffers(parser.builder_.GetBufferPointer(), parser.builder_.GetSize())) < 0) std::abort();
  return type;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static FlatbufferJson converter;
  static const Variant unionType = compiledUnionSchema();
  if (size < 1) return 0;
  Variant type;
  if (data[0] >= kUnionSchemaSelector) {
    type = unionType;
  } else {
    const auto schema = static_cast<IFlatbufferJson::Schema>((data[0] >> 1) % (IFlatbufferJson::SCHEMA_REVERSE_CONNECTIONS + 1));
    if (static_cast<int32_t>(converter.getType(schema, &type)) < 0) return 0;
  }
  const bool fromJson = (data[0] & 1) == 0;
  ++data;
  --size;

  Variant value;
  std::string json;
  if (fromJson) {
    json.assign(reinterpret_cast<const char*>(data), size);
    if (static_cast<int32_t>(converter.parseJson(json, type, &value)) < 0) return 0;
    if (static_cast<int32_t>(converter.generateJson(value, type, json, 0)) < 0) std::abort();
  } else {
    if (static_cast<int32_t>(value.setFlatbuffers(data, size)) < 0) return 0;
    if (static_cast<int32_t>(converter.generateJson(value, type, json, 0)) < 0) return 0;
  }
  Variant back;
  if (static_cast<int32_t>(converter.parseJson(json, type, &back)) < 0) std::abort();
  // Plain values too: JSON of any kind of Variant and back.
  Variant plain;
  std::string text(reinterpret_cast<const char*>(data), size);
  if (static_cast<int32_t>(converter.parseJson(text, plain)) >= 0) {
    std::string again;
    if (static_cast<int32_t>(converter.generateJson(plain, again, 0)) < 0) std::abort();
  }
  return 0;
}
