#include "comm/datalayer/flatbufferjson.h"

#include <cstring>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <flatbuffers/idl.h>
#include <flatbuffers/reflection.h>

#include "builtin_schemas.h"
#include "flatbuffer_verifier.h"

namespace comm::datalayer {

namespace {

constexpr uint32_t kVerifierDepth = 64;
constexpr uint32_t kVerifierTables = 1000000;

struct BuiltinSchema {
  const unsigned char* data;
  const unsigned int* size;
};

const BuiltinSchema kBuiltins[IFlatbufferJson::SCHEMA_COUNT] = {
    {metadata_bfbs, &metadata_bfbs_len},
    {reflection_bfbs, &reflection_bfbs_len},
    {memory_bfbs, &memory_bfbs_len},
    {memory_map_bfbs, &memory_map_bfbs_len},
    {token_bfbs, &token_bfbs_len},
    {problem_bfbs, &problem_bfbs_len},
    {diagnosis_bfbs, &diagnosis_bfbs_len},
    {debug_channel_bfbs, &debug_channel_bfbs_len},
    {sub_properties_bfbs, &sub_properties_bfbs_len},
    {sub_data_bfbs, &sub_data_bfbs_len},
    {sub_settings_bfbs, &sub_settings_bfbs_len},
    {subscription_bfbs, &subscription_bfbs_len},
    {persistence_param_bfbs, &persistence_param_bfbs_len},
    {server_settings_bfbs, &server_settings_bfbs_len},
    {watchlists_bfbs, &watchlists_bfbs_len},
    {scopes_bfbs, &scopes_bfbs_len},
    {remote_config_bfbs, &remote_config_bfbs_len},
    {reverse_connection_bfbs, &reverse_connection_bfbs_len},
    {reverse_connections_bfbs, &reverse_connections_bfbs_len},
};

// The built-in schemas are constant and verified by the tests of the
// library; bytes equal to one of them (also a copy from getType) skip the
// verifier, which costs far more than the comparison.
bool isBuiltin(const void* data, size_t size) {
  for (const auto& builtin : kBuiltins) {
    if (size == *builtin.size && (data == builtin.data || std::memcmp(data, builtin.data, size) == 0)) {
      return true;
    }
  }
  return false;
}

// Loads a compiled schema from a Variant into the parser; DL_TYPE_MISMATCH
// on the first failed check.
DlResult loadSchema(flatbuffers::Parser& parser, const Variant& type) {
  if (type.getType() != VariantType::FLATBUFFERS || type.getData() == nullptr) {
    return DL_TYPE_MISMATCH;
  }
  const auto* bytes = static_cast<const uint8_t*>(type.getData());
  const size_t size = type.getSize();
  if (size <= 11 || std::memcmp(bytes + 4, reflection::SchemaIdentifier(), 4) != 0) {
    return DL_TYPE_MISMATCH;
  }
  const uint32_t root = flatbuffers::ReadScalar<uint32_t>(bytes);
  if (root == 0 || root >= size) {
    return DL_TYPE_MISMATCH;
  }
  if (!isBuiltin(bytes, size)) {
    flatbuffers::Verifier verifier(bytes, size, kVerifierDepth, kVerifierTables);
    if (!reflection::VerifySchemaBuffer(verifier)) {
      return DL_TYPE_MISMATCH;
    }
  }
  if (!parser.Deserialize(bytes, size)) {
    return DL_TYPE_MISMATCH;
  }
  return DL_OK;
}

// Parsed schemas for the conversions to JSON, which only read them: loading
// a schema costs some twenty times the conversion. Keyed by the schema's
// whole content (and the indent), so a changed schema or a newly
// registered type is never served from a stale entry; the last used few
// are kept. Safe for concurrent callers: an entry is immutable and shared.
class ParserCache {
 public:
  using Loader = std::function<DlResult(flatbuffers::Parser&)>;
  using ParserPtr = std::shared_ptr<const flatbuffers::Parser>;

  static ParserCache& instance() {
    static ParserCache cache;
    return cache;
  }

  // kind tells binary schemas from schema texts with equal bytes.
  DlResult get(char kind, const void* bytes, size_t size, int32_t indentStep, const flatbuffers::IDLOptions& base,
               const Loader& load, ParserPtr& out) {
    {
      std::lock_guard<std::mutex> lock(m_lock);
      for (auto it = m_entries.begin(); it != m_entries.end(); ++it) {
        if (it->kind == kind && it->indentStep == indentStep && it->content.size() == size &&
            std::memcmp(it->content.data(), bytes, size) == 0) {
          m_entries.splice(m_entries.begin(), m_entries, it);
          out = it->parser;
          return DL_OK;
        }
      }
    }
    flatbuffers::IDLOptions options = base;
    options.indent_step = indentStep;
    auto parser = std::make_shared<flatbuffers::Parser>(options);
    const DlResult loaded = load(*parser);
    if (loaded.isFailed()) {
      return loaded;  // a schema that does not load is not kept
    }
    std::lock_guard<std::mutex> lock(m_lock);
    m_entries.push_front({kind, indentStep, std::string(static_cast<const char*>(bytes), size), parser});
    if (m_entries.size() > kEntries) {
      m_entries.pop_back();
    }
    out = std::move(parser);
    return DL_OK;
  }

 private:
  static constexpr size_t kEntries = 32;
  struct Entry {
    char kind;
    int32_t indentStep;
    std::string content;
    ParserPtr parser;
  };
  std::mutex m_lock;
  std::list<Entry> m_entries;  // most recently used first
};

// Parsers for the conversions from JSON, which change the parser they run
// on: one caller at a time per parser, taken from a small pool per schema
// content and options and put back after a successful parse (a parser whose
// parse failed is dropped, so no state of a failed parse lives on).
class ParserPool {
 public:
  using Loader = std::function<DlResult(flatbuffers::Parser&)>;
  using ParserPtr = std::unique_ptr<flatbuffers::Parser>;

  static ParserPool& instance() {
    static ParserPool pool;
    return pool;
  }

  DlResult take(const void* bytes, size_t size, bool lenient, const flatbuffers::IDLOptions& options,
                const Loader& load, ParserPtr& out) {
    {
      std::lock_guard<std::mutex> lock(m_lock);
      for (auto it = m_entries.begin(); it != m_entries.end(); ++it) {
        if (it->lenient == lenient && it->content.size() == size && std::memcmp(it->content.data(), bytes, size) == 0) {
          m_entries.splice(m_entries.begin(), m_entries, it);
          if (!it->idle.empty()) {
            out = std::move(it->idle.back());
            it->idle.pop_back();
            return DL_OK;
          }
          break;
        }
      }
    }
    auto parser = std::make_unique<flatbuffers::Parser>(options);
    const DlResult loaded = load(*parser);
    if (loaded.isFailed()) {
      return loaded;
    }
    out = std::move(parser);
    return DL_OK;
  }

  void giveBack(const void* bytes, size_t size, bool lenient, ParserPtr parser) {
    std::lock_guard<std::mutex> lock(m_lock);
    for (auto& entry : m_entries) {
      if (entry.lenient == lenient && entry.content.size() == size && std::memcmp(entry.content.data(), bytes, size) == 0) {
        if (entry.idle.size() < kIdlePerSchema) {
          entry.idle.push_back(std::move(parser));
        }
        return;
      }
    }
    m_entries.push_front({lenient, std::string(static_cast<const char*>(bytes), size), {}});
    m_entries.front().idle.push_back(std::move(parser));
    if (m_entries.size() > kEntries) {
      m_entries.pop_back();
    }
  }

 private:
  static constexpr size_t kEntries = 32;
  static constexpr size_t kIdlePerSchema = 4;
  struct Entry {
    bool lenient;
    std::string content;
    std::vector<ParserPtr> idle;
  };
  std::mutex m_lock;
  std::list<Entry> m_entries;  // most recently used first
};

}  // namespace

FlatbufferJson::FlatbufferJson() : m_options(std::make_unique<flatbuffers::IDLOptions>()) {
  m_options->strict_json = true;
  m_options->output_default_scalars_in_json = true;
  m_options->allow_non_utf8 = true;
  m_options->force_defaults = true;
  for (int32_t i = 0; i < SCHEMA_COUNT; ++i) {
    m_schemas[i].setNotOwned(VariantType::FLATBUFFERS, kBuiltins[i].data, *kBuiltins[i].size);
  }
}

FlatbufferJson::~FlatbufferJson() = default;

DlResult FlatbufferJson::generateJson(const std::string& fbs, const void* data, std::string& json,
                                      int32_t indentStep) {
  ParserCache::ParserPtr cached;
  const DlResult loaded = ParserCache::instance().get(
      't', fbs.data(), fbs.size(), indentStep, *m_options,
      [&fbs](flatbuffers::Parser& parser) {
        return parser.Parse(fbs.c_str()) && parser.root_struct_def_ != nullptr ? DlResult(DL_OK) : DlResult(DL_FAILED);
      },
      cached);
  if (loaded.isFailed()) {
    return DL_FAILED;
  }
  const flatbuffers::Parser& parser = *cached;
  if (data == nullptr) {
    return DL_INVALID_HANDLE;
  }
  std::string text;
  if (!flatbuffers::GenerateText(parser, data, &text)) {
    return DL_FAILED;
  }
  json = std::move(text);
  return DL_OK;
}

DlResult FlatbufferJson::parseJson(const std::string& fbs, const std::string& json, uint8_t*& data, size_t& size,
                                   std::string* error) {
  flatbuffers::Parser parser(*m_options);
  if (!parser.Parse(fbs.c_str()) || !parser.Parse(json.c_str())) {
    if (error != nullptr) {
      *error = parser.error_;
    }
    return DL_FAILED;
  }
  const size_t length = parser.builder_.GetSize();
  auto* bytes = new uint8_t[length];
  std::memcpy(bytes, parser.builder_.GetBufferPointer(), length);
  data = bytes;
  size = length;
  return DL_OK;
}

DlResult FlatbufferJson::generateJson(const Variant& data, const Variant& type, std::string& json,
                                      int32_t indentStep) {
  if (type.getType() != VariantType::FLATBUFFERS || type.getData() == nullptr) {
    return DL_TYPE_MISMATCH;
  }
  ParserCache::ParserPtr cached;
  const DlResult loaded = ParserCache::instance().get(
      'b', type.getData(), type.getSize(), indentStep, *m_options,
      [&type](flatbuffers::Parser& parser) { return loadSchema(parser, type); }, cached);
  if (loaded.isFailed()) {
    return loaded;
  }
  const flatbuffers::Parser& parser = *cached;
  json.clear();
  if (data.getType() == VariantType::UNKNOWN) {
    return flatbuffers::GenerateJsonSchema(parser, &json) ? DlResult(DL_OK) : DlResult(DL_FAILED);
  }

  const uint8_t* bytes = nullptr;
  size_t size = 0;
  uint64_t word = 0;
  if (Variant::isBufferType(data.getType())) {
    bytes = static_cast<const uint8_t*>(data.getData());
    size = data.getSize();
    if (bytes == nullptr) {
      return DL_INVALID_VALUE;
    }
  } else {
    word = data.getValueWord();
    bytes = reinterpret_cast<const uint8_t*>(&word);
    size = Variant::getElementSize(data.getType());
  }

  const auto* schema = reflection::GetSchema(type.getData());
  if (schema->root_table() == nullptr || size < 8 || size > FLATBUFFERS_MAX_BUFFER_SIZE) {
    return DL_INVALID_VALUE;
  }
  const uint32_t root = flatbuffers::ReadScalar<uint32_t>(bytes);
  if (root == 0 || root > size - 4) {
    return DL_INVALID_VALUE;
  }
  if (!verifyFlatbufferValue(*schema, *schema->root_table(), bytes, size, kVerifierDepth, kVerifierTables)) {
    return DL_INVALID_VALUE;
  }
  if (!flatbuffers::GenerateText(parser, bytes, &json)) {
    json.clear();
    return DL_FAILED;
  }
  return DL_OK;
}

DlResult FlatbufferJson::parseJson(const std::string& json, const Variant& type, Variant* data, std::string* error) {
  if (data == nullptr) {
    return DL_INVALID_HANDLE;
  }
  flatbuffers::IDLOptions options = *m_options;
  const bool lenient = data->getType() == VariantType::BOOL8 && data->getValueWord() != 0;
  if (lenient) {
    options.skip_unexpected_fields_in_json = true;
  }
  if (type.getType() != VariantType::FLATBUFFERS || type.getData() == nullptr) {
    return DL_TYPE_MISMATCH;
  }
  ParserPool::ParserPtr parser;
  const DlResult loaded = ParserPool::instance().take(
      type.getData(), type.getSize(), lenient, options,
      [&type](flatbuffers::Parser& fresh) { return loadSchema(fresh, type); }, parser);
  if (loaded.isFailed()) {
    return loaded;
  }
  if (parser->root_struct_def_ == nullptr || !parser->ParseJson(json.c_str())) {
    if (error != nullptr) {
      *error = parser->root_struct_def_ == nullptr ? std::string("schema has no root table") : parser->error_;
    }
    return DL_FAILED;
  }
  // The parser builds what the JSON says, also what its own verifier
  // refuses (a union vector with more types than values): such a value could
  // be stored but never read back, so it is refused here.
  const auto* schema = reflection::GetSchema(type.getData());
  if (schema->root_table() == nullptr ||
      !verifyFlatbufferValue(*schema, *schema->root_table(), parser->builder_.GetBufferPointer(),
                             parser->builder_.GetSize(), kVerifierDepth, kVerifierTables)) {
    if (error != nullptr) {
      *error = "the value does not verify against its schema";
    }
    ParserPool::instance().giveBack(type.getData(), type.getSize(), lenient, std::move(parser));
    return DL_INVALID_VALUE;
  }
  Variant value;
  const DlResult stored = value.setFlatbuffers(parser->builder_.GetBufferPointer(), parser->builder_.GetSize());
  if (stored.isFailed()) {
    return stored;
  }
  ParserPool::instance().giveBack(type.getData(), type.getSize(), lenient, std::move(parser));
  *data = std::move(value);
  return DL_OK;
}

DlResult FlatbufferJson::getType(Schema schema, Variant* out) {
  if (out == nullptr) {
    return DL_FAILED;
  }
  *out = Variant();
  const auto index = static_cast<int32_t>(schema);
  if (index < 0 || index >= SCHEMA_COUNT) {
    return DL_FAILED;
  }
  return out->setFlatbuffers(m_schemas[index].getData(), m_schemas[index].getSize());
}

}  // namespace comm::datalayer
