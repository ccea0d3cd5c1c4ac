// FlatBuffers values and JSON by the built-in compiled schemas. The first
// byte picks the schema and the direction: JSON into a value, or the rest
// of the input taken as a FlatBuffers value from a peer into JSON. Whatever
// is accepted must convert back.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "comm/datalayer/flatbufferjson.h"

using comm::datalayer::FlatbufferJson;
using comm::datalayer::IFlatbufferJson;
using comm::datalayer::Variant;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static FlatbufferJson converter;
  if (size < 1) return 0;
  const auto schema = static_cast<IFlatbufferJson::Schema>((data[0] >> 1) % IFlatbufferJson::SCHEMA_COUNT);
  Variant type;
  if (converter.getType(schema, &type).isFailed()) return 0;
  const bool fromJson = (data[0] & 1) == 0;
  ++data;
  --size;

  Variant value;
  std::string json;
  if (fromJson) {
    json.assign(reinterpret_cast<const char*>(data), size);
    if (converter.parseJson(json, type, &value).isFailed()) return 0;
    if (converter.generateJson(value, type, json, 0).isFailed()) std::abort();
  } else {
    if (value.setFlatbuffers(data, size).isFailed()) return 0;
    if (converter.generateJson(value, type, json, 0).isFailed()) return 0;
  }
  Variant back;
  if (converter.parseJson(json, type, &back).isFailed()) std::abort();
  // Plain values too: JSON of any kind of Variant and back.
  Variant plain;
  std::string text(reinterpret_cast<const char*>(data), size);
  if (converter.parseJson(text, plain).isSuccess()) {
    std::string again;
    if (converter.generateJson(plain, again, 0).isFailed()) std::abort();
  }
  return 0;
}
