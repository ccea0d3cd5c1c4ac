// Persistence store: typed values, node contents and JSON texts.

#include <cstring>

#include "comm/datalayer/flatbufferjson.h"
#include "comm/datalayer/iclient.h"
#include "metadata_generated.h"
#include "persistence.h"
#include "persistence_constants.h"
#include "persistence_trace.h"

namespace comm::datalayer {

namespace {

// Either slash splits a path, in folderPart for files as well as in save for the last part of a
// type address.
constexpr const char* kSeparators = "/\\";
// Limits for the flatbuffers verifier: metadata nested deeper than 64 levels or holding more than
// 1000000 tables is refused, which bounds the work one buffer can cause.
constexpr uint32_t kVerifierDepth = 64;
constexpr uint32_t kVerifierTables = 1000000;

void record(PersistenceErrorCodes code, DlResult result, const std::string& detail) {
  PersistenceDiag::instance()->setLastError(code, result, detail);
}

// Cuts at the last separator, so "/store/axis.json" gives "/store"; a path without a separator
// comes back whole.
std::string folderPart(const std::string& path) {
  const size_t pos = path.find_last_of(kSeparators);
  return pos == std::string::npos ? path : path.substr(0, pos);
}

// Starts with the closing quote, so callers leave the quote before the address or path open: "Read
// address 'a/b" plus this text becomes "Read address 'a/b' failed with status '...'".
std::string quotedStatus(DlResult r) { return std::string("' failed with status '") + r.toString() + "'"; }

// The "readType" reference of a node's metadata, or the failure.
DlResult readTypeAddress(const Variant& metadata, std::string& typeAddress) {
  // The size floor also covers the four bytes ReadScalar takes below, which are read before the
  // verifier has seen the buffer.
  if (metadata.getType() != VariantType::FLATBUFFERS || metadata.getData() == nullptr || metadata.getSize() < 12) {
    return DL_TYPE_MISMATCH;
  }
  const auto* bytes = static_cast<const uint8_t*>(metadata.getData());
  const size_t size = metadata.getSize();
  const uint32_t root = flatbuffers::ReadScalar<uint32_t>(bytes);
  if (root == 0 || root >= size) {
    return DL_TYPE_MISMATCH;
  }
  // GetMetadata and the accessors follow offsets without checking them, so the whole buffer has to
  // pass the verifier first.
  flatbuffers::Verifier verifier(bytes, size, kVerifierDepth, kVerifierTables);
  if (!VerifyMetadataBuffer(verifier)) {
    return DL_TYPE_MISMATCH;
  }
  const auto* table = GetMetadata(bytes);
  if (table->references() == nullptr) {
    return DL_INVALID_ADDRESS;
  }
  // The first "readType" reference wins. Metadata without one answers DL_INVALID_ADDRESS, while an
  // unusable buffer answers DL_TYPE_MISMATCH.
  for (const auto* reference : *table->references()) {
    if (reference->type()->str() == "readType") {
      typeAddress = reference->targetAddress()->str();
      return DL_OK;
    }
  }
  return DL_INVALID_ADDRESS;
}

}  // namespace

// Builds the JSON text in memory, obtains the schema and bfbs references, lets createHeader
// combine them with the text, and writes the JSON file last. A failing step returns before that
// last write; what earlier steps created is not removed here.
DlResult Persistence::save(const Variant& data, const Variant& type, const std::string& typeName,
                           const std::string& path, const std::string& area, FileAccess access) const {
  std::string name = typeName;
  removeFileExtension(name);
  std::string resolved = path;
  setFileExtension("json", resolved);
  const DlResult r = resolvePath(resolved, true, true, area);
  if (static_cast<int32_t>(r) < 0) {
    return r;
  }
  PST_TRACE_MSG("Root path: %s", m_rootPath.c_str());
  PST_TRACE_MSG("pathWithExtension: %s", resolved.c_str());
  PST_TRACE_MSG("path: %s", path.c_str());
  PST_TRACE_MSG("typeName: %s", typeName.c_str());
  PST_TRACE_MSG("Saving variant with typeName %s into path %s", typeName.c_str(), path.c_str());

  std::string json;
  const DlResult generated =
      m_converter != nullptr ? m_converter->generateJson(data, type, json, 0) : DlResult(DL_NOT_INITIALIZED);
  // Whatever the converter answers, including DL_NOT_INITIALIZED for a missing converter, the
  // caller gets DL_INVALID_VALUE; the real status survives only in the recorded text.
  if (static_cast<int32_t>(generated) < 0) {
    record(PST_ERR_JSON_GENERATE, DL_INVALID_VALUE,
           "Generate json for typename '" + name + "' failed with status " + generated.toString());
    return DL_INVALID_VALUE;
  }
  std::string schemaReference;
  std::string bfbsReference;
  DlResult step = createSchemaFile(type, name, resolved, schemaReference);
  // From here step keeps the first failure: each later stage runs only while it is not negative,
  // so createHeader never sees a reference from a failed stage.
  if (static_cast<int32_t>(step) >= 0) {
    step = createBfbs(type, name, resolved, bfbsReference);
  }
  if (static_cast<int32_t>(step) >= 0) {
    step = createHeader(schemaReference, bfbsReference, json);
  }
  if (static_cast<int32_t>(step) < 0) {
    return step;
  }
  const DlResult written =
      writeStoreFile(resolved, access, [&json](int fd) { return folder::writeBytes(fd, json.data(), json.size()); });
  if (static_cast<int32_t>(written) < 0) {
    PST_TRACE_ERR("Unable to create and write file");
  }
  return written;
}

// Fetches the type from the node at typeAddress and names it after the last part of the address:
// "types/motion/axis" gives "axis". An address without a separator is itself the name.
DlResult Persistence::save(const Variant& data, const std::string& typeAddress, const std::string& path,
                           const std::string& area) const {
  if (!checkClientAvailable()) {
    return DL_NOT_INITIALIZED;
  }
  Variant type;
  const DlResult r = client()->readSync(typeAddress, &type, "");
  if (static_cast<int32_t>(r) < 0) {
    record(PST_ERR_READ_NODE, r, "Read address '" + typeAddress + quotedStatus(r));
    return r;
  }
  const size_t sep = typeAddress.find_last_of(kSeparators);
  const std::string typeName = sep == std::string::npos ? typeAddress : typeAddress.substr(sep + 1);
  return save(data, type, typeName, path, area);
}

// Collects what the overload above needs: first the node's value, then its type address out of the
// metadata. That overload reads the type and passes everything on to the one that writes the file.
DlResult Persistence::save(const std::string& nodeAddress, const std::string& path, const std::string& area) const {
  if (!checkClientAvailable()) {
    return DL_NOT_INITIALIZED;
  }
  IClient* dl = client();
  Variant value;
  DlResult r = dl->readSync(nodeAddress, &value, "");
  if (static_cast<int32_t>(r) < 0) {
    record(PST_ERR_READ_NODE, r, "Read address '" + nodeAddress + quotedStatus(r));
    return r;
  }
  Variant metadata;
  std::string typeAddress;
  r = dl->metadataSync(nodeAddress, &metadata, "");
  if (static_cast<int32_t>(r) >= 0) {
    r = readTypeAddress(metadata, typeAddress);
  }
  // One check serves a failed metadata read and metadata without a usable type address; both are
  // recorded under the same code, and r tells them apart.
  if (static_cast<int32_t>(r) < 0) {
    record(PST_ERR_READ_METADATA, r, "Read metadata of '" + nodeAddress + quotedStatus(r));
    return r;
  }
  return save(value, typeAddress, path, area);
}

// Takes the type from what the file itself names, then converts the text with it. The type has to
// be found first, because parseJson strips the header from json.
DlResult Persistence::load(const std::string& path, Variant& data, Variant& type, const std::string& area) const {
  std::string resolved;
  std::string json;
  DlResult r = getPathAndJson(path, resolved, json, area);
  if (static_cast<int32_t>(r) < 0) {
    return r;
  }
  // Exceptions from parsing the document or from getting the type end here as DL_INVALID_VALUE,
  // with the message kept in the recorded error.
  try {
    const nlohmann::json document = parseDocument(json);
    r = getTypeFromFile(document, type, folderPart(resolved));
  } catch (const std::exception& e) {
    record(PST_ERR_JSON_PARSE, DL_INVALID_VALUE,
           std::string("Parse json for schema failed; parse error '") + e.what() + "'");
    return DL_INVALID_VALUE;
  }
  if (static_cast<int32_t>(r) < 0) {
    return r;
  }
  std::string error;
  r = parseJson(json, data, type, error);
  if (static_cast<int32_t>(r) < 0) {
    // Drops anything the converter may have left in data, as well as the value parseJson sets
    // beforehand. type keeps what was loaded.
    data = Variant();
    record(PST_ERR_JSON_PARSE, r,
           "Parse json for path '" + resolved + quotedStatus(r) + ", parseError: '" + error + "'");
    return r;
  }
  return DL_OK;
}

// Converts with the caller's type, so the file's own header is not consulted, only removed by
// parseJson. On a conversion failure data is reset to an empty Variant.
DlResult Persistence::loadData(const std::string& path, const Variant& type, Variant& data,
                               const std::string& area) const {
  std::string resolved;
  std::string json;
  DlResult r = getPathAndJson(path, resolved, json, area);
  if (static_cast<int32_t>(r) < 0) {
    return r;
  }
  std::string error;
  r = parseJson(json, data, type, error);
  if (static_cast<int32_t>(r) < 0) {
    data = Variant();
    record(PST_ERR_JSON_PARSE, r,
           "Parse json for path '" + resolved + quotedStatus(r) + ", parseError: '" + error + "'");
    return r;
  }
  return DL_OK;
}

// Loads value and type from the file and writes only the value to the node. A load failure of any
// kind reaches the caller as DL_INVALID_VALUE, with its own status in the trace; a write failure
// keeps its status.
DlResult Persistence::load(const std::string& path, const std::string& nodeAddress, const std::string& area) const {
  if (!checkClientAvailable()) {
    return DL_NOT_INITIALIZED;
  }
  Variant value;
  Variant type;
  const DlResult loaded = load(path, value, type, area);
  if (static_cast<int32_t>(loaded) < 0) {
    PST_TRACE_ERR("Load data for path '%s' failed with status '%s'", path.c_str(), loaded.toString());
    return DL_INVALID_VALUE;
  }
  // Asked again after the load, since the pointer is used directly below and the first check came
  // before the file work.
  IClient* dl = client();
  if (dl == nullptr) {
    return DL_NOT_INITIALIZED;
  }
  const DlResult r = dl->writeSync(nodeAddress, &value, "");
  if (static_cast<int32_t>(r) < 0) {
    record(PST_ERR_WRITE_NODE, r, "Write of '" + nodeAddress + quotedStatus(r));
    return r;
  }
  return DL_OK;
}

// Changes json in place: after the call the text no longer has its persistence header, so anything
// needed from the header must be taken beforehand. error is filled by the converter alone and
// stays as passed in when removing the header fails.
DlResult Persistence::parseJson(std::string& json, Variant& data, const Variant& type, std::string& error) const {
  const DlResult r = removeHeader(json);
  if (static_cast<int32_t>(r) < 0) {
    return r;
  }
  // Members the type does not know are skipped, not refused.
  data.setValue(true);
  return m_converter != nullptr ? m_converter->parseJson(json, type, &data, &error) : DlResult(DL_NOT_INITIALIZED);
}

// Reads the two header entries without converting the content. bfbs and version are assigned only
// after both were read as strings, so on every failure the caller's values stay untouched.
DlResult Persistence::getPersistenceHeader(const std::string& path, std::string& bfbs, std::string& version,
                                           const std::string& area) const {
  // The existence test takes the name as given; the read below adds ".json".
  std::string resolved = path;
  DlResult r = resolvePath(resolved, true, true, area);
  if (static_cast<int32_t>(r) < 0) {
    return r;
  }
  if (!FileSystemHelper::fileExists(resolved)) {
    record(PST_ERR_SOURCE_MISSING, DL_INVALID_VALUE, "File '" + resolved + "' doesn't exist ");
    return DL_INVALID_VALUE;
  }
  std::string readPath;
  std::string json;
  r = getPathAndJson(resolved, readPath, json, area);
  if (static_cast<int32_t>(r) < 0) {
    return r;
  }
  try {
    const nlohmann::json document = parseDocument(json);
    if (!document.is_object() || !document.contains(PERSISTENCE_JSON_HEADER)) {
      record(PST_ERR_NO_HEADER, DL_INVALID_VALUE, "No persistence header found");
      return DL_INVALID_VALUE;
    }
    const auto& header = document.at(PERSISTENCE_JSON_HEADER);
    if (!header.is_object() || !header.contains(PERSISTENCE_JSON_BFBS)) {
      record(PST_ERR_NO_SCHEMA, DL_INVALID_VALUE, "No schema keyfound");
      return DL_INVALID_VALUE;
    }
    if (!header.contains(PERSISTENCE_JSON_VERSION)) {
      record(PST_ERR_NO_HEADER, DL_INVALID_VALUE, "No version key found");
      return DL_INVALID_VALUE;
    }
    // get throws when an entry is not a string, which the handler below turns into
    // DL_INVALID_VALUE. The local copies keep a bad version from leaving a new bfbs behind.
    std::string bfbsValue = header.at(PERSISTENCE_JSON_BFBS).get<std::string>();
    std::string versionValue = header.at(PERSISTENCE_JSON_VERSION).get<std::string>();
    bfbs = std::move(bfbsValue);
    version = std::move(versionValue);
  } catch (const std::exception& e) {
    record(PST_ERR_JSON_PARSE, DL_INVALID_VALUE,
           std::string("Parse json for schema failed; parse error '") + e.what() + "'");
    return DL_INVALID_VALUE;
  }
  return DL_OK;
}

// Writes the text exactly as given: it is neither parsed nor given a header, so a text that load
// should accept must already carry one.
DlResult Persistence::saveJson(const std::string& json, const std::string& path, const std::string& area,
                               FileAccess access) const {
  if (!checkClientAvailable()) {
    return DL_NOT_INITIALIZED;
  }
  std::string resolved = path;
  setFileExtension("json", resolved);
  const DlResult r = resolvePath(resolved, true, true, area);
  if (static_cast<int32_t>(r) < 0) {
    return r;
  }
  const DlResult written =
      writeStoreFile(resolved, access, [&json](int fd) { return folder::writeBytes(fd, json.data(), json.size()); });
  if (static_cast<int32_t>(written) < 0) {
    PST_TRACE_ERR("Unable to create and write file");
  }
  return written;
}

// Returns the whole file text, header included, unlike the loads that go through parseJson.
DlResult Persistence::loadJson(const std::string& path, std::string& json, const std::string& area) const {
  std::string resolved;
  return getPathAndJson(path, resolved, json, area);
}

// Common first half of the loads: sets the ".json" extension, resolves the path and reads the
// file.
DlResult Persistence::getPathAndJson(const std::string& path, std::string& resolved, std::string& json,
                                     const std::string& area) const {
  if (!checkClientAvailable()) {
    return DL_NOT_INITIALIZED;
  }
  std::string candidate = path;
  setFileExtension("json", candidate);
  const DlResult r = resolvePath(candidate, true, true, area);
  if (static_cast<int32_t>(r) < 0) {
    return r;
  }
  // Set before the read, so a failed read still leaves the resolved path with the caller; a failed
  // resolve leaves it unchanged.
  resolved = candidate;
  if (static_cast<int32_t>(readStoreFile(candidate, json)) < 0) {
    PST_TRACE_ERR("Failed to read file '%s'", candidate.c_str());
    return DL_INVALID_VALUE;
  }
  return DL_OK;
}

}  // namespace comm::datalayer
