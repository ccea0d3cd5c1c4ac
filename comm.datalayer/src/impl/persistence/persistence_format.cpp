// Persistence store: the persistence file format (header, companions).

#include "comm/datalayer/flatbufferjson.h"
#include "persistence.h"
#include "persistence_constants.h"
#include "persistence_trace.h"

namespace comm::datalayer {

namespace {

constexpr const char* kSeparators = "/\\";
constexpr int kIndent = 4;

void record(PersistenceErrorCodes code, DlResult result, const std::string& detail) {
  PersistenceDiag::instance()->setLastError(code, result, detail);
}

std::string folderPart(const std::string& path) {
  const size_t pos = path.find_last_of(kSeparators);
  return pos == std::string::npos ? path : path.substr(0, pos);
}

// Pretty layout of a data file: indent 4, keys sorted (the library's
// objects are ordered), UTF-8 kept, invalid UTF-8 refused, no newline.
std::string layout(const nlohmann::json& document) {
  // With the strict handler dump throws on invalid UTF-8; createHeader and removeHeader catch that
  // and return DL_INVALID_VALUE.
  return document.dump(kIndent, ' ', false, nlohmann::json::error_handler_t::strict);
}

void recordJsonError(const char* what) {
  record(PST_ERR_JSON_PARSE, DL_INVALID_VALUE, std::string("Parse json for schema failed; parse error '") + what + "'");
}

// Bytes of a type value: its buffer, or the inline bytes of a scalar.
bool typeBytes(const Variant& type, const void*& data, size_t& size) {
  if (type.getType() == VariantType::UNKNOWN || type.getType() == VariantType::EMPTY) {
    return false;
  }
  data = type.getData();
  size = Variant::isBufferType(type.getType()) ? type.getSize() : Variant::getElementSize(type.getType());
  // An empty value is refused too, so createBfbs doesn't write a schema file without content.
  return data != nullptr && size > 0;
}

// Derives from std::exception so that the handlers around parseDocument catch it together with the
// library's own errors.
class NestingTooDeep : public std::exception {
 public:
  const char* what() const noexcept override { return "nesting deeper than the persistence accepts"; }
};

}  // namespace

// Measures the nesting in the raw text before the library builds a document from it, since later
// steps such as dump descend one call per level. "[[1],[2]]" reaches depth 2 and ends at 0. Throws
// on excessive depth or a syntax error, so callers need a handler.
nlohmann::json Persistence::parseDocument(const std::string& text) {
  size_t depth = 0;
  bool inString = false;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (inString) {
      if (c == '\\') {
        // Skips the escaped character, so the quote in \" doesn't end the string. Brackets inside
        // strings must not count as nesting.
        ++i;
      } else if (c == '"') {
        inString = false;
      }
    } else if (c == '"') {
      inString = true;
    } else if (c == '[' || c == '{') {
      // Incremented before the comparison, so exactly kMaxJsonDepth levels are still accepted.
      if (++depth > kMaxJsonDepth) {
        throw NestingTooDeep();
      }
    } else if ((c == ']' || c == '}') && depth > 0) {
      // Reached only with depth above 0, as the unsigned counter would otherwise wrap around. A
      // surplus closing bracket is left for the parser to report.
      --depth;
    }
  }
  return nlohmann::json::parse(text);
}

DlResult Persistence::createSchemaFile(const Variant& type, const std::string& typeName, const std::string& path,
                                       std::string& reference) const {
  PST_TRACE_MSG("Create schema file with typeName %s into path %s, schemaPath %s", typeName.c_str(), path.c_str(),
                reference.c_str());
  std::string schema;
  // Without a system there is no converter to ask.
  const DlResult r =
      m_converter != nullptr ? m_converter->generateJson(Variant(), type, schema, 0) : DlResult(DL_NOT_INITIALIZED);
  if (static_cast<int32_t>(r) < 0) {
    record(PST_ERR_JSON_GENERATE, DL_INVALID_VALUE,
           "Generate json for typename '" + typeName + "' failed with status " + r.toString());
    return DL_INVALID_VALUE;
  }
  // The companion lies beside the data file: path "/s/a.json" with type name "T" gives
  // "/s/types/T_schema.json".
  const std::string folder = folderPart(path) + PERSISTENCE_TYPES_FOLDER;
  const std::string file = folder + typeName + PERSISTENCE_JSON_EXTENSION;
  // A type name must not lead the companion out of its folder: refused as
  // a write that failed, with the cause as the last error.
  if (!isInside(file, folder)) {
    PST_TRACE_ERR("Failed to write schema file");
    return DL_CREATION_FAILED;
  }
  // Written relative to the data file, "./types/T_schema.json" in that example, so it holds when
  // the folder is moved as a whole. The text is appended to what the caller passed in, and this
  // happens before the write, so a failed write leaves it extended.
  reference += std::string(".") + PERSISTENCE_TYPES_FOLDER + typeName + PERSISTENCE_JSON_EXTENSION;
  PST_TRACE_MSG("Create and write file %s", file.c_str());
  const DlResult written =
      writeStoreFile(file, FileAccess::Shared, [&schema](int fd) { return folder::writeBytes(fd, schema.data(), schema.size()); });
  if (static_cast<int32_t>(written) < 0) {
    // The last error is the file helper's.
    PST_TRACE_ERR("Failed to write schema file");
    return DL_CREATION_FAILED;
  }
  return DL_OK;
}

DlResult Persistence::createBfbs(const Variant& type, const std::string& typeName, const std::string& path,
                                 std::string& reference) const {
  // For "/s/a.json" and "T" the file is "/s/bfbs/T.bfbs" and the reference "./bfbs/T.bfbs".
  // getTypeFromFile accepts only references that start this way, so both methods have to change
  // together.
  const std::string folder = folderPart(path) + PERSISTENCE_BFBS_FOLDER;
  const std::string file = folder + typeName + PERSISTENCE_BFBS_EXTENSION;
  if (!isInside(file, folder)) {
    PST_TRACE_ERR("Failed to write bfbs file");
    return DL_CREATION_FAILED;
  }
  reference += std::string(".") + PERSISTENCE_BFBS_FOLDER + typeName + PERSISTENCE_BFBS_EXTENSION;
  PST_TRACE_MSG("Create and write file %s", file.c_str());
  const void* data = nullptr;
  size_t size = 0;
  if (!typeBytes(type, data, size)) {
    PST_TRACE_ERR("Failed to write bfbs file");
    return DL_CREATION_FAILED;
  }
  // The bytes still belong to the type value; the lambda holds just a pointer and a size, which is
  // enough while the write runs inside this call.
  const DlResult written =
      writeStoreFile(file, FileAccess::Shared, [data, size](int fd) { return folder::writeBytes(fd, data, size); });
  if (static_cast<int32_t>(written) < 0) {
    PST_TRACE_ERR("Failed to write bfbs file");
    return DL_CREATION_FAILED;
  }
  return DL_OK;
}

DlResult Persistence::createHeader(const std::string& schemaReference, const std::string& bfbsReference,
                                   std::string& json) const {
  try {
    nlohmann::json document = parseDocument(json);
    // Only an object can take the two members; an array or a plain value is refused.
    if (!document.is_object()) {
      recordJsonError("the document is not an object");
      return DL_INVALID_VALUE;
    }
    // Members already present keep their value.
    if (!document.contains(PERSISTENCE_JSON_SCHEMA)) {
      document[PERSISTENCE_JSON_SCHEMA] = schemaReference;
    }
    if (!document.contains(PERSISTENCE_JSON_HEADER)) {
      document[PERSISTENCE_JSON_HEADER] = {{PERSISTENCE_JSON_VERSION, PERSISTENCE_VERSION},
                                           {PERSISTENCE_JSON_BFBS, bfbsReference}};
    }
    std::string text = layout(document);
    // Replaced only after parsing and layout have succeeded, so on failure the caller keeps the
    // original text.
    json = std::move(text);
  } catch (const std::exception& e) {
    recordJsonError(e.what());
    return DL_INVALID_VALUE;
  }
  return DL_OK;
}

DlResult Persistence::removeHeader(std::string& json) const {
  try {
    nlohmann::json document = parseDocument(json);
    // Other documents carry no header and are merely laid out again. Erasing a key that isn't
    // present does nothing, so a file without a header passes as well.
    if (document.is_object()) {
      document.erase(PERSISTENCE_JSON_HEADER);
      document.erase(PERSISTENCE_JSON_SCHEMA);
    }
    std::string text = layout(document);
    json = std::move(text);
  } catch (const std::exception& e) {
    recordJsonError(e.what());
    return DL_INVALID_VALUE;
  }
  return DL_OK;
}

DlResult Persistence::getTypeFromFile(const nlohmann::json& document, Variant& type, const std::string& folder) const {
  if (!document.is_object() || !document.contains(PERSISTENCE_JSON_HEADER)) {
    record(PST_ERR_NO_HEADER, DL_INVALID_VALUE, "No persistence header found");
    return DL_INVALID_VALUE;
  }
  const auto& header = document.at(PERSISTENCE_JSON_HEADER);
  if (!header.is_object() || !header.contains(PERSISTENCE_JSON_BFBS)) {
    record(PST_ERR_NO_SCHEMA, DL_INVALID_VALUE, "No schema keyfound");
    return DL_INVALID_VALUE;
  }
  // Not a string: the library's type error, which the load reports.
  const std::string reference = header.at(PERSISTENCE_JSON_BFBS).get<std::string>();
  // Drops the leading dot: folder "/s" and "./bfbs/T.bfbs" give "/s/bfbs/T.bfbs". The empty case
  // is handled apart because substr(1) throws on an empty string; such a reference then fails the
  // prefix test below.
  const std::string file = folder + (reference.empty() ? std::string() : reference.substr(1));
  // The file may only name a schema in its own companion folder.
  // By its text it must lie in the companion folder, and by its real
  // location (links followed) inside the data file's folder.
  const std::string companions = folder + PERSISTENCE_BFBS_FOLDER;
  std::string normalFile;
  std::string normalCompanions;
  // The prefix alone isn't enough: "./bfbs/../x.bfbs" starts correctly, so the normalised paths
  // are compared as well. The added slash keeps a folder such as "/s/bfbs2" from passing as
  // "/s/bfbs".
  const bool named = reference.rfind(std::string(".") + PERSISTENCE_BFBS_FOLDER, 0) == 0 &&
                     normalise(file, normalFile) && normalise(companions, normalCompanions) &&
                     normalFile.rfind(normalCompanions + "/", 0) == 0;
  // Refused as a schema that cannot be read, with the same code and text.
  if (!named || !isInside(file, folder)) {
    record(PST_ERR_FILE_CONTENT, DL_INVALID_ADDRESS,
           "Get file content of '" + file + "' failed with '" + "DL_INVALID_ADDRESS" + "'");
    return DL_INVALID_ADDRESS;
  }
  std::string bytes;
  if (static_cast<int32_t>(readStoreFile(normalFile, bytes)) < 0) {
    // Replaces the last error with the general one, so a refused, an unreadable and an invalid
    // schema look the same to the caller.
    record(PST_ERR_FILE_CONTENT, DL_INVALID_ADDRESS,
           "Get file content of '" + file + "' failed with '" + "DL_INVALID_ADDRESS" + "'");
    return DL_INVALID_ADDRESS;
  }
  Variant loaded;
  if (static_cast<int32_t>(loaded.setFlatbuffers(bytes.data(), bytes.size())) < 0) {
    record(PST_ERR_FILE_CONTENT, DL_INVALID_ADDRESS,
           "Get file content of '" + file + "' failed with '" + "DL_INVALID_ADDRESS" + "'");
    return DL_INVALID_ADDRESS;
  }
  // Handed over only once the bytes were accepted; on the failures above, the caller's value is
  // unchanged.
  type = std::move(loaded);
  return DL_OK;
}

}  // namespace comm::datalayer
