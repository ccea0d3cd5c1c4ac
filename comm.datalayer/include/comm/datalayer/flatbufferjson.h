#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "comm/datalayer/dl_result.h"
#include "comm/datalayer/variant.h"

namespace flatbuffers {
struct IDLOptions;
}

namespace comm::datalayer {

// Conversion between FlatBuffers values and JSON by schema, JSON Schema of
// a compiled schema, the JSON form of plain values and the built-in
// compiled schemas. Shared by every user of a data-layer system; calls may
// run concurrently.
class IFlatbufferJson {
 public:
  // Numbers of the built-in compiled schemas.
  enum Schema : int32_t {
    SCHEMA_METADATA = 0,
    SCHEMA_REFLECTION = 1,
    SCHEMA_MEMORY = 2,
    SCHEMA_MEMORY_MAP = 3,
    SCHEMA_TOKEN = 4,
    SCHEMA_PROBLEM = 5,
    SCHEMA_DIAGNOSIS = 6,
    SCHEMA_DEBUG_CHANNEL = 7,
    SCHEMA_SUB_PROPERTIES = 8,
    SCHEMA_SUB_DATA = 9,
    SCHEMA_SUB_SETTINGS = 10,
    SCHEMA_SUBSCRIPTION = 11,
    SCHEMA_PERSISTENCE_PARAM = 12,
    SCHEMA_SERVER_SETTINGS = 13,
    SCHEMA_WATCHLISTS = 14,
    SCHEMA_SCOPES = 15,
    SCHEMA_REMOTE_CONFIG = 16,
    SCHEMA_REVERSE_CONNECTION = 17,
    SCHEMA_REVERSE_CONNECTIONS = 18,
  };

  // JSON of a finished buffer by schema source text (with a root type).
  // The buffer is not verified: it carries no size.
  virtual DlResult generateJson(const std::string& fbs, const void* data, std::string& json, int32_t indentStep) = 0;
  // Buffer from JSON by schema source text; on DL_OK `data` is a new[]
  // array of `size` bytes the caller releases with delete[].
  virtual DlResult parseJson(const std::string& fbs, const std::string& json, uint8_t*& data, size_t& size,
                             std::string* error = nullptr) = 0;
  // JSON form of a plain value: {"type": ..., "value": ...}.
  virtual DlResult generateJson(const Variant& data, std::string& json, int32_t indentStep) = 0;
  virtual DlResult parseJson(const std::string& json, Variant& data, std::string* error = nullptr) = 0;
  // JSON of a value by compiled schema; an `unknown` data Variant gives the
  // JSON Schema of the type.
  virtual DlResult generateJson(const Variant& data, const Variant& type, std::string& json, int32_t indentStep) = 0;
  // Value by compiled schema. A bool8 true in `data` on entry asks for
  // unknown JSON fields to be skipped.
  virtual DlResult parseJson(const std::string& json, const Variant& type, Variant* data,
                             std::string* error = nullptr) = 0;
  virtual DlResult getType(Schema schema, Variant* out) = 0;
  virtual ~IFlatbufferJson() = default;
};

class FlatbufferJson : public IFlatbufferJson {
 public:
  FlatbufferJson();
  ~FlatbufferJson() override;
  FlatbufferJson(const FlatbufferJson&) = delete;
  FlatbufferJson& operator=(const FlatbufferJson&) = delete;

  DlResult generateJson(const std::string& fbs, const void* data, std::string& json, int32_t indentStep) override;
  DlResult parseJson(const std::string& fbs, const std::string& json, uint8_t*& data, size_t& size,
                     std::string* error = nullptr) override;
  DlResult generateJson(const Variant& data, std::string& json, int32_t indentStep) override;
  DlResult parseJson(const std::string& json, Variant& data, std::string* error = nullptr) override;
  DlResult generateJson(const Variant& data, const Variant& type, std::string& json, int32_t indentStep) override;
  DlResult parseJson(const std::string& json, const Variant& type, Variant* data,
                     std::string* error = nullptr) override;
  DlResult getType(Schema schema, Variant* out) override;

  using IFlatbufferJson::generateJson;
  using IFlatbufferJson::parseJson;

 private:
  std::unique_ptr<flatbuffers::IDLOptions> m_options;
  // One per built-in schema, 0 to 18.
  Variant m_schemas[SCHEMA_REVERSE_CONNECTIONS + 1];
};

}  // namespace comm::datalayer
