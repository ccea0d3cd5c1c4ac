/*
 * Converts between FlatBuffers and JSON with the library's Parser, using a schema given either as
 * source text or as compiled bytes in a Variant. Each conversion makes its own parser from shared
 * options, so settings such as the indent do not carry over to the next call. The Variant forms
 * pass the schema through loadSchema and check the binary value against it, before text is
 * generated or after JSON is parsed. The built-in schemas are wrapped once in the constructor and
 * handed out by getType.
 */
#include "comm/datalayer/flatbufferjson.h"

#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <string_view>

#include <flatbuffers/idl.h>
#include <flatbuffers/reflection.h>

#include "builtin_schemas.h"
#include "flatbuffer_verifier.h"

namespace comm::datalayer {

namespace {

constexpr uint32_t kVerifierDepth = 64;
constexpr uint32_t kVerifierTables = 1000000;
// Derived from the last enumerator. A schema added behind it needs this constant, the enumeration
// and kBuiltins changed together.
constexpr int32_t kSchemaCount = IFlatbufferJson::SCHEMA_REVERSE_CONNECTIONS + 1;

struct BuiltinSchema {
  const unsigned char* data;
  // A pointer, since the length is a variable defined elsewhere: its address can be used in a
  // constant table, its value is read in the constructor.
  const unsigned int* size;
};

// Indexed by the Schema enumerator, so the rows must stand in the order of that enumeration. A
// missing row would leave a null size pointer, which the constructor dereferences.
const BuiltinSchema kBuiltins[kSchemaCount] = {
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

template <typename T>
bool addNames(const flatbuffers::Vector<flatbuffers::Offset<T>>* definitions, std::set<std::string_view>& names) {
  if (definitions == nullptr) return true;
  for (const T* definition : *definitions) {
    // insert reports false in second for a name already in the set. The views point into the
    // schema buffer, so the set must not outlive it.
    if (!names.insert(definition->name()->string_view()).second) return false;
  }
  return true;
}

// Every name once: tables and enumerations together, the fields of each
// table, the values of each enumeration. The parser frees a definition
// whose name it has seen already but keeps it listed, and frees it again
// with itself.
bool namesAreUnique(const reflection::Schema& schema) {
  // Shared by tables and enumerations, so a table and an enumeration both called Mode clash. The
  // sets below are new for each definition, so two tables may both have a field called id. The
  // schema must be verified beforehand, since names and lists are read without further checks.
  std::set<std::string_view> types;
  if (!addNames(schema.objects(), types) || !addNames(schema.enums(), types)) return false;
  for (const reflection::Object* object : *schema.objects()) {
    std::set<std::string_view> fields;
    if (!addNames(object->fields(), fields)) return false;
  }
  for (const reflection::Enum* enumDef : *schema.enums()) {
    std::set<std::string_view> values;
    if (!addNames(enumDef->values(), values)) return false;
  }
  return true;
}

// Loads a compiled schema from a Variant into the parser; DL_TYPE_MISMATCH
// on the first failed check.
DlResult loadSchema(flatbuffers::Parser& parser, const Variant& type) {
  if (type.getType() != VariantType::FLATBUFFERS || type.getData() == nullptr) {
    return DL_TYPE_MISMATCH;
  }
  const auto* bytes = static_cast<const uint8_t*>(type.getData());
  const size_t size = type.getSize();
  // The file identifier occupies bytes 4 to 7, behind the root offset; the size test first makes
  // sure those bytes exist.
  if (size <= 11 || std::memcmp(bytes + 4, reflection::SchemaIdentifier(), 4) != 0) {
    return DL_TYPE_MISMATCH;
  }
  const uint32_t root = flatbuffers::ReadScalar<uint32_t>(bytes);
  if (root == 0 || root >= size) {
    return DL_TYPE_MISMATCH;
  }
  flatbuffers::Verifier verifier(bytes, size, kVerifierDepth, kVerifierTables);
  if (!reflection::VerifySchemaBuffer(verifier)) {
    return DL_TYPE_MISMATCH;
  }
  // Accessed only after VerifySchemaBuffer, since GetSchema is a mere cast. The names are tested
  // before Deserialize because a repeated name must not reach the parser.
  const reflection::Schema* schema = reflection::GetSchema(bytes);
  if (!namesAreUnique(*schema)) {
    return DL_TYPE_MISMATCH;
  }
  // Verified above; the parser's own buffer form would verify it again.
  if (!parser.Deserialize(schema)) {
    return DL_TYPE_MISMATCH;
  }
  return DL_OK;
}

}  // namespace

// These options apply to each parser made here. Fields holding their default value appear in the
// JSON, and force_defaults makes the builder store them in the binary value too, where they would
// otherwise be left out.
FlatbufferJson::FlatbufferJson() : m_options(std::make_unique<flatbuffers::IDLOptions>()) {
  m_options->strict_json = true;
  m_options->output_default_scalars_in_json = true;
  m_options->allow_non_utf8 = true;
  m_options->force_defaults = true;
  for (int32_t i = 0; i < kSchemaCount; ++i) {
    m_schemas[i].setNotOwned(VariantType::FLATBUFFERS, kBuiltins[i].data, *kBuiltins[i].size);
  }
}

FlatbufferJson::~FlatbufferJson() = default;

DlResult FlatbufferJson::generateJson(const std::string& fbs, const void* data, std::string& json,
                                      int32_t indentStep) {
  // The parser's options are its own copy; the indent applies to it only.
  flatbuffers::Parser parser(*m_options);
  parser.opts.indent_step = indentStep;
  // The schema text must also declare a root type, since that tells the generator which table to
  // start from.
  if (!parser.Parse(fbs.c_str()) || parser.root_struct_def_ == nullptr) {
    return DL_FAILED;
  }
  if (data == nullptr) {
    return DL_INVALID_HANDLE;
  }
  // Generated into a local string, so json keeps its old content when this fails.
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
  // The same parser reads first the schema and then the JSON, whose binary form ends up in its
  // builder.
  if (!parser.Parse(fbs.c_str()) || !parser.Parse(json.c_str())) {
    if (error != nullptr) {
      *error = parser.error_;
    }
    return DL_FAILED;
  }
  const size_t length = parser.builder_.GetSize();
  // The builder's memory goes away with the parser, so the bytes are copied. The caller owns the
  // array and releases it with delete[]. On failure data and size are not touched.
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
  flatbuffers::Parser parser(*m_options);
  parser.opts.indent_step = indentStep;
  const DlResult loaded = loadSchema(parser, type);
  if (static_cast<int32_t>(loaded) < 0) {
    return loaded;
  }
  json.clear();
  // Without a value the call describes the type instead: the result is a JSON Schema document for
  // the loaded schema.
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
    // Values that are not buffers are held in a word; the local copy gives them an address, so the
    // checks below apply to both kinds. One smaller than 8 bytes is then refused by the size test.
    word = data.getValueWord();
    bytes = reinterpret_cast<const uint8_t*>(&word);
    size = Variant::getElementSize(data.getType());
  }

  const auto* schema = reflection::GetSchema(type.getData());
  if (schema->root_table() == nullptr || size < 8 || size > FLATBUFFERS_MAX_BUFFER_SIZE) {
    return DL_INVALID_VALUE;
  }
  const uint32_t root = flatbuffers::ReadScalar<uint32_t>(bytes);
  // The root table needs at least its 4-byte vtable offset: in 24 bytes a root of 20 passes and 21
  // does not. The subtraction cannot wrap, as size is at least 8 here.
  if (root == 0 || root > size - 4) {
    return DL_INVALID_VALUE;
  }
  // GenerateText follows the offsets without checking them, so this has to come first.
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
  // data is also an input: a BOOL8 that is true asks for JSON fields unknown to the schema to be
  // skipped instead of refused. It has to be read before the result replaces it.
  const bool lenient = data->getType() == VariantType::BOOL8 && data->getValueWord() != 0;
  if (type.getType() != VariantType::FLATBUFFERS || type.getData() == nullptr) {
    return DL_TYPE_MISMATCH;
  }
  // The parser's options are its private copy: the lenient flag changes only it.
  flatbuffers::Parser parser(*m_options);
  parser.opts.skip_unexpected_fields_in_json = lenient;
  const DlResult loaded = loadSchema(parser, type);
  if (static_cast<int32_t>(loaded) < 0) {
    return loaded;
  }
  // A schema without root type fails here with the parser's own message.
  if (!parser.ParseJson(json.c_str())) {
    if (error != nullptr) {
      *error = parser.error_;
    }
    return DL_FAILED;
  }
  // The parser builds what the JSON says, also what its own verifier
  // refuses (a union vector with more types than values): such a value could
  // be stored but never read back, so it is refused here.
  const auto* schema = reflection::GetSchema(type.getData());
  if (schema->root_table() == nullptr ||
      !verifyFlatbufferValue(*schema, *schema->root_table(), parser.builder_.GetBufferPointer(),
                             parser.builder_.GetSize(), kVerifierDepth, kVerifierTables)) {
    if (error != nullptr) {
      *error = "the value does not verify against its schema";
    }
    return DL_INVALID_VALUE;
  }
  // Built aside and moved over only when stored, so on each failure the caller's variant, with its
  // flag, is unchanged.
  Variant value;
  const DlResult stored = value.setFlatbuffers(parser.builder_.GetBufferPointer(), parser.builder_.GetSize());
  if (static_cast<int32_t>(stored) < 0) {
    return stored;
  }
  *data = std::move(value);
  return DL_OK;
}

DlResult FlatbufferJson::getType(Schema schema, Variant* out) {
  if (out == nullptr) {
    return DL_FAILED;
  }
  *out = Variant();
  // out has already been emptied, so a number outside the table gives DL_FAILED together with an
  // empty variant, not a stale one.
  const auto index = static_cast<int32_t>(schema);
  if (index < 0 || index >= kSchemaCount) {
    return DL_FAILED;
  }
  return out->setFlatbuffers(m_schemas[index].getData(), m_schemas[index].getSize());
}

}  // namespace comm::datalayer
