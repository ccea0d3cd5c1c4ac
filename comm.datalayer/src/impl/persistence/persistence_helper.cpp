// Persistence helper: argument checks, last-error upkeep and traces in
// front of the store, and the request forms that place a path below the
// configuration folder of a load or save request.

#include "comm/datalayer/persistence_helper.h"

#include <cstring>

#include "persistence.h"
#include "persistence_param_generated.h"
#include "persistence_table.h"
#include "persistence_trace.h"

// Traces of a failed store call name the helper's operation and file.
#define HELPER_TRACE_ERR(function, ...)                                                                     \
  do {                                                                                                      \
    if (::common::trace::levelOn(::comm::datalayer::trace::PERSISTENCETRACE, ::common::trace::TraceLevel::Error)) {         \
      ::comm::datalayer::trace::PERSISTENCETRACE.trace(::common::trace::TraceLevel::Error, "persistence_helper", \
                                                       function, __LINE__, __VA_ARGS__);                    \
    }                                                                                                       \
  } while (0)

namespace comm::datalayer {

namespace {

// Passed to the flatbuffers verifier in resolveRequest. Tables nested deeper than this make the
// verification fail, which bounds the verifier's recursion on a malformed request.
constexpr uint32_t kVerifierDepth = 64;
// Offsets in a buffer can lead to the same table many times, so the buffer's size alone does not
// bound the verifier's work; this count does. A request that goes past it is refused with
// DL_INVALID_VALUE.
constexpr uint32_t kVerifierTables = 1000000;

// Records a failed argument check.
DlResult refuse(PersistenceErrorCodes code, const char* message) {
  // The specific code goes only into the last error; the caller gets DL_INVALID_VALUE whichever
  // check failed. An empty path and an empty type name return the same result and differ only in
  // the recorded code, PST_ERR_NO_PATH or PST_ERR_NO_TYPE_NAME.
  PersistenceDiag::instance()->setLastError(code, DL_INVALID_VALUE, message);
  return DL_INVALID_VALUE;
}

// The last error is reached through PersistenceDiag::instance(), not through a member, so these
// free functions can use it without a helper object.
void clearLastError() { PersistenceDiag::instance()->clearLastError(); }

// Success clears the thread's last error; a failure keeps the store's.
DlResult finish(DlResult r, const char* function, const char* format) {
  // The sign decides: zero and positive results count as success, and r is returned unchanged, so
  // a positive code still reaches the caller. The store call has already run as the argument of
  // finish, so the clearing also drops whatever the store recorded on its way to a success.
  if (static_cast<int32_t>(r) >= 0) {
    clearLastError();
  } else {
    // __LINE__ inside the macro is this line for every operation that ends here, so the function
    // argument is what tells the traces apart. The format must hold exactly one %s, and
    // r.toString() runs only when error traces are on.
    HELPER_TRACE_ERR(function, format, r.toString());
  }
  return r;
}

// Same rule as finish, for messages that also name the path. The format needs two %s, the path
// first and the result second: deleteFileIn with path a/b gives "Deleting file 'a/b' failed with"
// and then the result text.
DlResult finishWithPath(DlResult r, const char* function, const char* format, const std::string& path) {
  if (static_cast<int32_t>(r) >= 0) {
    clearLastError();
  } else {
    HELPER_TRACE_ERR(function, format, path.c_str(), r.toString());
  }
  return r;
}

}  // namespace

PersistenceHelper::PersistenceHelper(DatalayerSystem* system)
    : m_itf{}, m_store(std::make_unique<Persistence>(system)) {
  // The table gets this object's address as its handle, so both belong together: a table copied
  // into another helper would still lead back to this one. The pointer passed must be a
  // PersistenceHelper*, because helperOf casts the handle back to exactly that type.
  fillPersistenceTable(m_itf, this);
}

// The body of a destructor runs before the members are destroyed, so the table is emptied while
// m_store still exists.
PersistenceHelper::~PersistenceHelper() {
  // Modules may still hold the table's address: it must read as empty.
  // Volatile stores, so the compiler cannot drop them as dead at the end
  // of the object's life.
  void* volatile* slots = reinterpret_cast<void* volatile*>(&m_itf);
  // The table is walked as a row of pointers, so each member must have the size of a pointer and
  // PST_TABLE_SLOTS must match the struct. Too large a count would write past m_itf, too small a
  // one would leave entries set.
  for (size_t i = 0; i < PST_TABLE_SLOTS; ++i) {
    slots[i] = nullptr;
  }
}

// ---- plain operations ----------------------------------------------------

DlResult PersistenceHelper::save(const Variant& value, const Variant& schema, const std::string& typeName,
                                 const std::string& path) const {
  // The plain forms pass an empty area and the path as given, and leave the checks to the In
  // methods, which the request forms share. The number of arguments selects the saveIn overload:
  // six here, four with a type address, three with a data address.
  return saveIn({}, value, schema, typeName, path, FileAccess::Shared);
}
DlResult PersistenceHelper::save(const Variant& value, const std::string& typeAddress, const std::string& path) const {
  // No schema is given here; the store gets the type address in its place.
  return saveIn({}, value, typeAddress, path);
}
DlResult PersistenceHelper::save(const std::string& dataAddress, const std::string& path) const {
  return saveIn({}, dataAddress, path);
}
DlResult PersistenceHelper::saveJson(const std::string& json, const std::string& path) const {
  return saveJsonIn({}, json, path, FileAccess::Shared);
}
DlResult PersistenceHelper::load(const std::string& path, Variant& value, Variant& schema) const {
  // Value and schema are both filled by this call. In loadData the schema is an input instead, and
  // it comes before the value.
  return loadIn({}, path, value, schema);
}
DlResult PersistenceHelper::loadData(const std::string& path, const Variant& schema, Variant& value) const {
  return loadDataIn({}, path, schema, value);
}
DlResult PersistenceHelper::load(const std::string& path, const std::string& dataAddress) const {
  // The two strings stand in the opposite order to save(dataAddress, path). Both have the same
  // type, so the compiler would accept a swap.
  return loadIn({}, path, dataAddress);
}
DlResult PersistenceHelper::loadJson(const std::string& path, std::string& json) const {
  return loadJsonIn({}, path, json);
}
DlResult PersistenceHelper::saveFile(const std::string& destination, const std::string& source) const {
  // The file and directory copies take the destination before the source, for loads as well as for
  // saves.
  return saveFileIn({}, destination, source);
}
DlResult PersistenceHelper::saveFiles(const FileMap& files) const { return saveFilesIn({}, files); }
DlResult PersistenceHelper::saveDirectory(const std::string& destination, const std::string& source) const {
  return saveDirectoryIn({}, destination, source);
}
DlResult PersistenceHelper::loadFile(const std::string& destination, const std::string& source) const {
  return loadFileIn({}, destination, source);
}
DlResult PersistenceHelper::loadFiles(const FileMap& files) const { return loadFilesIn({}, files); }
DlResult PersistenceHelper::loadDirectory(const std::string& destination, const std::string& source) const {
  return loadDirectoryIn({}, destination, source);
}
DlResult PersistenceHelper::deleteFile(const std::string& path) const { return deleteFileIn({}, path); }
DlResult PersistenceHelper::deleteFiles(const FileList& paths) const { return deleteFilesIn({}, paths); }
DlResult PersistenceHelper::deleteDirectory(const std::string& path) const { return deleteDirectoryIn({}, path); }
// Both existence questions answer a plain bool, so an empty path and a missing entry look the same
// to the caller.
bool PersistenceHelper::directoryExists(const std::string& path) const { return directoryExistsIn({}, path); }
bool PersistenceHelper::fileExists(const std::string& path) const { return fileExistsIn({}, path); }
DlResult PersistenceHelper::browseDirectory(const std::string& path, bool includeFolders, FileList& out) const {
  return browseDirectoryIn({}, path, includeFolders, out);
}
DlResult PersistenceHelper::browseDirectory(const std::string& path, bool includeFolders, const std::string& regex,
                                            FileList& out) const {
  return browseDirectoryIn({}, path, includeFolders, regex, out);
}

DlResult PersistenceHelper::getRootPath(std::string& root) const {
  // There is no argument to check, so the store's result goes straight to finish.
  return finish(m_store->getRootPath(root), "getRootPath", "Get root path failed with '%s'");
}

// Deliberately not routed through finish: a successful read would clear the very error it was
// asked to report.
DlResult PersistenceHelper::getLastError(PersistenceDetailDiag& out) const { return m_store->getLastError(out); }

DlResult PersistenceHelper::getPersistenceHeader(const std::string& path, std::string& bfbs,
                                                 std::string& version) const {
  if (path.empty()) {
    return refuse(PST_ERR_NO_PATH, "No path set");
  }
  // This store call takes no area, unlike the load calls; the path goes to the store as given.
  return finish(m_store->getPersistenceHeader(path, bfbs, version), "getPersistenceHeader",
                "Get persistence header failed with '%s'");
}

// The store's result is passed on as it is: success does not clear the last error here, and a
// failure is not traced here.
DlResult PersistenceHelper::persistsNvram() const { return m_store->persistNvram(); }

// Turns a request and a relative path into the absolute path and the area that the request forms
// hand to the In methods. The folder comes from the request's configurationPath; the store's
// buildConfinedPath then fills both outputs. A malformed request returns before the outputs are
// touched.
DlResult PersistenceHelper::resolveRequest(const Variant& request, const std::string& relativePath,
                                           std::string& absolutePath, std::string& area) const {
  std::string folder;
  if (request.getType() == VariantType::FLATBUFFERS) {
    const auto* bytes = static_cast<const uint8_t*>(request.getData());
    const size_t size = request.getSize();
    // The size test comes before any read, and it also keeps the four-byte copy below inside the
    // buffer.
    if (bytes == nullptr || size < 12) {
      return DL_INVALID_VALUE;
    }
    int32_t root = 0;
    // A flatbuffer begins with the offset of its root table. It is copied out because the bytes
    // need not be aligned for a direct int32_t read.
    std::memcpy(&root, bytes, sizeof(root));
    // Zero would put the root table on the offset itself, and a value with the top bit set reads
    // as negative; both are refused. With a size of 40, offsets 1 to 39 go on to the verifier and
    // 40 is refused.
    if (root <= 0 || static_cast<size_t>(root) >= size) {
      return DL_INVALID_VALUE;
    }
    flatbuffers::Verifier verifier(bytes, size, kVerifierDepth, kVerifierTables);
    // The generated accessors follow offsets without checking them, so the verification has to
    // come before GetPersistenceParam and the field access below.
    if (!VerifyPersistenceParamBuffer(verifier)) {
      return DL_INVALID_VALUE;
    }
    const auto* param = GetPersistenceParam(bytes);
    // A field absent from a flatbuffers table reads as null; the folder then stays empty, just as
    // it does without a request. str() makes a copy, so folder does not depend on the request's
    // memory.
    if (param->configurationPath() != nullptr) {
      folder = param->configurationPath()->str();
    }
  } else if (request.getType() != VariantType::UNKNOWN) {
    // A variant of type UNKNOWN counts as no request and goes on with an empty folder; types other
    // than that and FLATBUFFERS end here. These early returns do not go through refuse, so they
    // record no error code.
    return DL_INVALID_VALUE;
  }
  // A path built clears the thread's last error, also ahead of a request form's own operation.
  const DlResult r = m_store->buildConfinedPath(folder, relativePath, absolutePath, area);
  // After a failure nothing is cleared, so an error recorded by the store while building the path
  // stays readable.
  if (static_cast<int32_t>(r) >= 0) {
    clearLastError();
  }
  return r;
}

DlResult PersistenceHelper::getAbsolutePath(const Variant& request, const std::string& relativePath,
                                            std::string& absolutePath) const {
  // The area matters only to a store call that follows, so it is dropped here.
  std::string area;
  return resolveRequest(request, relativePath, absolutePath, area);
}

// ---- checks and store calls, inside an area (empty: the root) -------------

DlResult PersistenceHelper::saveIn(const std::string& area, const Variant& value, const Variant& schema,
                                   const std::string& typeName, const std::string& path, FileAccess access) const {
  // The checks run in order and the first one to fail is the one recorded: an empty type name
  // together with an empty path gives PST_ERR_NO_TYPE_NAME. After a refusal the store is not
  // called.
  if (typeName.empty()) {
    return refuse(PST_ERR_NO_TYPE_NAME, "No type name set");
  }
  if (path.empty()) {
    return refuse(PST_ERR_NO_PATH, "No path set");
  }
  // Both variants must be flatbuffers; a flatbuffer value with a schema of another type is refused
  // too.
  if (value.getType() != VariantType::FLATBUFFERS || schema.getType() != VariantType::FLATBUFFERS) {
    return refuse(PST_ERR_TYPE_NOT_SUPPORTED, "Only flatbuffer datatype supported");
  }
  // The store takes the path ahead of the area, while the In methods take the area first. Both are
  // strings, so mixing them up would still compile.
  return finish(m_store->save(value, schema, typeName, path, area, access), "save", "Saving file failed with '%s'");
}

DlResult PersistenceHelper::saveIn(const std::string& area, const Variant& value, const std::string& typeAddress,
                                   const std::string& path) const {
  // The type of value is not checked in this overload, unlike in the one that takes a schema.
  if (typeAddress.empty()) {
    return refuse(PST_ERR_NO_TYPE_ADDRESS, "No type address set");
  }
  if (path.empty()) {
    return refuse(PST_ERR_NO_PATH, "No path set");
  }
  return finish(m_store->save(value, typeAddress, path, area), "save", "Saving file failed with '%s'");
}

DlResult PersistenceHelper::saveIn(const std::string& area, const std::string& dataAddress,
                                   const std::string& path) const {
  // The data address is checked first here but last in loadIn. With both strings empty, saving
  // records PST_ERR_NO_DATA_ADDRESS and loading records PST_ERR_NO_PATH.
  if (dataAddress.empty()) {
    return refuse(PST_ERR_NO_DATA_ADDRESS, "No data address set");
  }
  if (path.empty()) {
    return refuse(PST_ERR_NO_PATH, "No path set");
  }
  return finish(m_store->save(dataAddress, path, area), "save", "Saving file failed with '%s'");
}

DlResult PersistenceHelper::saveJsonIn(const std::string& area, const std::string& json, const std::string& path,
                                       FileAccess access) const {
  // Only emptiness is tested; the text is not parsed at this level.
  if (json.empty()) {
    return refuse(PST_ERR_NO_JSON, "No json string set");
  }
  if (path.empty()) {
    return refuse(PST_ERR_NO_PATH, "No path set");
  }
  return finish(m_store->saveJson(json, path, area, access), "saveJson", "Saving file failed with '%s'");
}

DlResult PersistenceHelper::loadIn(const std::string& area, const std::string& path, Variant& value,
                                   Variant& schema) const {
  if (path.empty()) {
    return refuse(PST_ERR_NO_PATH, "No path set");
  }
  return finish(m_store->load(path, value, schema, area), "load", "Loading file failed with '%s'");
}

DlResult PersistenceHelper::loadDataIn(const std::string& area, const std::string& path, const Variant& schema,
                                       Variant& value) const {
  if (path.empty()) {
    return refuse(PST_ERR_NO_PATH, "No path set");
  }
  // The schema is an input but is not checked here; whatever type it has goes on to the store.
  return finish(m_store->loadData(path, schema, value, area), "loadData", "Loading file failed with '%s'");
}

DlResult PersistenceHelper::loadIn(const std::string& area, const std::string& path,
                                   const std::string& dataAddress) const {
  if (path.empty()) {
    return refuse(PST_ERR_NO_PATH, "No path set");
  }
  if (dataAddress.empty()) {
    return refuse(PST_ERR_NO_DATA_ADDRESS, "No data address set");
  }
  return finish(m_store->load(path, dataAddress, area), "load", "Loading file failed with '%s'");
}

DlResult PersistenceHelper::loadJsonIn(const std::string& area, const std::string& path, std::string& json) const {
  if (path.empty()) {
    return refuse(PST_ERR_NO_PATH, "No path set");
  }
  return finish(m_store->loadJson(path, json, area), "loadJson", "Loading file failed with '%s'");
}

DlResult PersistenceHelper::saveFileIn(const std::string& area, const std::string& destination,
                                       const std::string& source) const {
  // An empty destination and an empty source share the code PST_ERR_NO_PATH, so only the message
  // tells which of them was missing.
  if (destination.empty()) {
    return refuse(PST_ERR_NO_PATH, "No destination path set");
  }
  if (source.empty()) {
    return refuse(PST_ERR_NO_PATH, "No source path set");
  }
  return finish(m_store->saveFile(destination, source, area), "saveFile", "Saving file failed with '%s'");
}

DlResult PersistenceHelper::saveFilesIn(const std::string& area, const FileMap& files) const {
  // An empty map is an error rather than a call with nothing to do. The entries themselves are not
  // checked: an empty destination or source string inside the map goes on to the store.
  if (files.empty()) {
    return refuse(PST_ERR_NO_FILES, "No files to save set");
  }
  return finish(m_store->saveFiles(files, area), "saveFiles", "Saving files failed with '%s'");
}

DlResult PersistenceHelper::saveDirectoryIn(const std::string& area, const std::string& destination,
                                            const std::string& source) const {
  if (destination.empty()) {
    return refuse(PST_ERR_NO_PATH, "No destination directory set");
  }
  if (source.empty()) {
    return refuse(PST_ERR_NO_PATH, "No source directory set");
  }
  return finish(m_store->saveDirectory(destination, source, area), "saveDirectory",
                "Saving directory failed with '%s'");
}

DlResult PersistenceHelper::loadFileIn(const std::string& area, const std::string& destination,
                                       const std::string& source) const {
  if (destination.empty()) {
    return refuse(PST_ERR_NO_PATH, "No destination path set");
  }
  if (source.empty()) {
    return refuse(PST_ERR_NO_PATH, "No source path set");
  }
  return finish(m_store->loadFile(destination, source, area), "loadFile", "Loading file failed with '%s'");
}

DlResult PersistenceHelper::loadFilesIn(const std::string& area, const FileMap& files) const {
  if (files.empty()) {
    return refuse(PST_ERR_NO_FILES, "No files to load set");
  }
  return finish(m_store->loadFiles(files, area), "loadFiles", "Loading files failed with '%s'");
}

DlResult PersistenceHelper::loadDirectoryIn(const std::string& area, const std::string& destination,
                                            const std::string& source) const {
  if (destination.empty()) {
    return refuse(PST_ERR_NO_PATH, "No destination directory set");
  }
  if (source.empty()) {
    return refuse(PST_ERR_NO_PATH, "No source directory set");
  }
  return finish(m_store->loadDirectory(destination, source, area), "loadDirectory",
                "Loading directory failed with '%s'");
}

DlResult PersistenceHelper::deleteFileIn(const std::string& area, const std::string& path) const {
  if (path.empty()) {
    return refuse(PST_ERR_NO_PATH, "No path set");
  }
  return finishWithPath(m_store->deleteFile(path, area), "deleteFile", "Deleting file '%s' failed with '%s'", path);
}

DlResult PersistenceHelper::deleteFilesIn(const std::string& area, const FileList& paths) const {
  // Unlike the file maps of saveFilesIn and loadFilesIn, an empty list is not refused: it reaches
  // the store, whose result decides.
  return finish(m_store->deleteFiles(paths, area), "deleteFiles", "Deleting files failed with '%s'");
}

DlResult PersistenceHelper::deleteDirectoryIn(const std::string& area, const std::string& path) const {
  if (path.empty()) {
    return refuse(PST_ERR_NO_PATH, "No directory set");
  }
  return finishWithPath(m_store->deleteDirectory(path, area), "deleteDirectory",
                        "Deleting directory '%s' failed with '%s'", path);
}

bool PersistenceHelper::directoryExistsIn(const std::string& area, const std::string& path) const {
  if (path.empty()) {
    // Called only for the last error it records; its result has no place in a bool answer and is
    // dropped.
    refuse(PST_ERR_NO_PATH, "No directory set");
    return false;
  }
  // The answer does not pass through finish, so an earlier last error is not cleared here, even
  // when the directory exists.
  return m_store->directoryExists(path, area);
}

bool PersistenceHelper::fileExistsIn(const std::string& area, const std::string& path) const {
  if (path.empty()) {
    // This is only a warning trace: unlike directoryExistsIn, an empty path does not set the last
    // error.
    PST_TRACE_WARN("No path set");
    return false;
  }
  return m_store->fileExists(path, area);
}

DlResult PersistenceHelper::browseDirectoryIn(const std::string& area, const std::string& path, bool includeFolders,
                                              FileList& out) const {
  if (path.empty()) {
    return refuse(PST_ERR_NO_PATH, "No directory set");
  }
  return finishWithPath(m_store->browseDirectory(path, includeFolders, out, area), "browseDirectory",
                        "Browsing directory '%s' failed with '%s'", path);
}

DlResult PersistenceHelper::browseDirectoryIn(const std::string& area, const std::string& path, bool includeFolders,
                                              const std::string& regex, FileList& out) const {
  if (path.empty()) {
    return refuse(PST_ERR_NO_PATH, "No directory set");
  }
  // The trace of this form names three strings, one more than finishWithPath can pass, so its
  // steps are written out here. The rule for the last error is the same.
  const DlResult r = m_store->browseDirectory(path, includeFolders, regex, out, area);
  if (static_cast<int32_t>(r) >= 0) {
    clearLastError();
  } else {
    HELPER_TRACE_ERR("browseDirectory", "Browsing directory '%s' with regex '%s' failed with '%s'", path.c_str(),
                     regex.c_str(), r.toString());
  }
  return r;
}

// ---- request forms --------------------------------------------------------

DlResult PersistenceHelper::save2(const Variant& request, const Variant& value, const Variant& schema,
                                  const std::string& typeName, const std::string& path) const {
  std::string absolute;
  std::string area;
  // The request forms resolve first and check the remaining arguments afterwards. If the request
  // or path is refused, that result is returned and an empty typeName, for example, goes
  // unreported.
  const DlResult r = resolveRequest(request, path, absolute, area);
  // Only a non-negative result goes on. The empty-path check in saveIn therefore sees the resolved
  // path, not the one the caller passed.
  return static_cast<int32_t>(r) < 0 ? r : saveIn(area, value, schema, typeName, absolute, FileAccess::Shared);
}

DlResult PersistenceHelper::save2(const Variant& request, const Variant& value, const std::string& typeAddress,
                                  const std::string& path) const {
  std::string absolute;
  std::string area;
  const DlResult r = resolveRequest(request, path, absolute, area);
  return static_cast<int32_t>(r) < 0 ? r : saveIn(area, value, typeAddress, absolute);
}

DlResult PersistenceHelper::save2(const Variant& request, const std::string& dataAddress,
                                  const std::string& path) const {
  std::string absolute;
  std::string area;
  const DlResult r = resolveRequest(request, path, absolute, area);
  // Only the file path is placed below the request's folder; the data address goes on as given,
  // here and in load2.
  return static_cast<int32_t>(r) < 0 ? r : saveIn(area, dataAddress, absolute);
}

DlResult PersistenceHelper::saveJson2(const Variant& request, const std::string& json,
                                      const std::string& path) const {
  std::string absolute;
  std::string area;
  const DlResult r = resolveRequest(request, path, absolute, area);
  return static_cast<int32_t>(r) < 0 ? r : saveJsonIn(area, json, absolute, FileAccess::Shared);
}

DlResult PersistenceHelper::loadData2(const Variant& request, const std::string& path, const Variant& schema,
                                      Variant& value) const {
  std::string absolute;
  std::string area;
  const DlResult r = resolveRequest(request, path, absolute, area);
  return static_cast<int32_t>(r) < 0 ? r : loadDataIn(area, absolute, schema, value);
}

DlResult PersistenceHelper::load2(const Variant& request, const std::string& path, Variant& value,
                                  Variant& schema) const {
  std::string absolute;
  std::string area;
  const DlResult r = resolveRequest(request, path, absolute, area);
  return static_cast<int32_t>(r) < 0 ? r : loadIn(area, absolute, value, schema);
}

DlResult PersistenceHelper::load2(const Variant& request, const std::string& path,
                                  const std::string& dataAddress) const {
  std::string absolute;
  std::string area;
  const DlResult r = resolveRequest(request, path, absolute, area);
  return static_cast<int32_t>(r) < 0 ? r : loadIn(area, absolute, dataAddress);
}

DlResult PersistenceHelper::loadJson2(const Variant& request, const std::string& path, std::string& json) const {
  std::string absolute;
  std::string area;
  const DlResult r = resolveRequest(request, path, absolute, area);
  return static_cast<int32_t>(r) < 0 ? r : loadJsonIn(area, absolute, json);
}

DlResult PersistenceHelper::saveFile2(const Variant& request, const std::string& destination,
                                      const std::string& source) const {
  std::string absolute;
  std::string area;
  // When saving, the destination is the side placed below the request's folder, and the source
  // goes on as given.
  const DlResult r = resolveRequest(request, destination, absolute, area);
  return static_cast<int32_t>(r) < 0 ? r : saveFileIn(area, absolute, source);
}

DlResult PersistenceHelper::saveDirectory2(const Variant& request, const std::string& destination,
                                           const std::string& source) const {
  std::string absolute;
  std::string area;
  const DlResult r = resolveRequest(request, destination, absolute, area);
  return static_cast<int32_t>(r) < 0 ? r : saveDirectoryIn(area, absolute, source);
}

DlResult PersistenceHelper::loadFile2(const Variant& request, const std::string& destination,
                                      const std::string& source) const {
  std::string absolute;
  std::string area;
  // The mirror of saveFile2: when loading, the source is resolved and the destination goes on as
  // given.
  const DlResult r = resolveRequest(request, source, absolute, area);
  return static_cast<int32_t>(r) < 0 ? r : loadFileIn(area, destination, absolute);
}

DlResult PersistenceHelper::loadDirectory2(const Variant& request, const std::string& destination,
                                           const std::string& source) const {
  std::string absolute;
  std::string area;
  const DlResult r = resolveRequest(request, source, absolute, area);
  // The resolved path takes the place of the source here, whereas in saveDirectory2 it takes the
  // place of the destination.
  return static_cast<int32_t>(r) < 0 ? r : loadDirectoryIn(area, destination, absolute);
}

DlResult PersistenceHelper::saveFiles2(const Variant& request, const FileMap& files) const {
  FileMap placed;
  std::string area;
  // All destinations are resolved before the store is called, so one that fails ends the call with
  // nothing saved. With an empty map the loop does not run, the request is not looked at, and
  // saveFilesIn refuses with PST_ERR_NO_FILES.
  for (const auto& [destination, source] : files) {
    std::string absolute;
    // Each entry is resolved against the same request. The area is written anew in each round, and
    // the last value goes with the whole batch.
    const DlResult r = resolveRequest(request, destination, absolute, area);
    if (static_cast<int32_t>(r) < 0) {
      return r;
    }
    // The new map is keyed by the resolved path. Should two destinations resolve to the same path,
    // the entry visited later replaces the source of the earlier one.
    placed[absolute] = source;
  }
  return saveFilesIn(area, placed);
}

DlResult PersistenceHelper::loadFiles2(const Variant& request, const FileMap& files) const {
  FileMap placed;
  std::string area;
  for (const auto& [destination, source] : files) {
    std::string absolute;
    const DlResult r = resolveRequest(request, source, absolute, area);
    if (static_cast<int32_t>(r) < 0) {
      return r;
    }
    // The key stays the caller's destination and only the value is replaced, so the new map keeps
    // one entry for each original one.
    placed[destination] = absolute;
  }
  return loadFilesIn(area, placed);
}

DlResult PersistenceHelper::deleteFile2(const Variant& request, const std::string& path) const {
  std::string absolute;
  std::string area;
  const DlResult r = resolveRequest(request, path, absolute, area);
  return static_cast<int32_t>(r) < 0 ? r : deleteFileIn(area, absolute);
}

DlResult PersistenceHelper::deleteFiles2(const Variant& request, const FileList& paths) const {
  FileList placed;
  std::string area;
  // As with the file maps, nothing is deleted unless each path resolves. An empty list leaves the
  // area empty and goes on to deleteFilesIn, which does not refuse it.
  for (const auto& path : paths) {
    std::string absolute;
    const DlResult r = resolveRequest(request, path, absolute, area);
    if (static_cast<int32_t>(r) < 0) {
      return r;
    }
    // The list keeps the caller's order and any duplicates.
    placed.push_back(absolute);
  }
  return deleteFilesIn(area, placed);
}

DlResult PersistenceHelper::deleteDirectory2(const Variant& request, const std::string& path) const {
  std::string absolute;
  std::string area;
  const DlResult r = resolveRequest(request, path, absolute, area);
  return static_cast<int32_t>(r) < 0 ? r : deleteDirectoryIn(area, absolute);
}

bool PersistenceHelper::directoryExists2(const Variant& request, const std::string& path) const {
  std::string absolute;
  std::string area;
  // The left side of && is evaluated first, so absolute and area are filled before
  // directoryExistsIn reads them. If the request does not resolve, the store is not asked and the
  // answer is false.
  return static_cast<int32_t>(resolveRequest(request, path, absolute, area)) >= 0 && directoryExistsIn(area, absolute);
}

bool PersistenceHelper::fileExists2(const Variant& request, const std::string& path) const {
  std::string absolute;
  std::string area;
  return static_cast<int32_t>(resolveRequest(request, path, absolute, area)) >= 0 && fileExistsIn(area, absolute);
}

DlResult PersistenceHelper::browseDirectory2(const Variant& request, const std::string& path, bool includeFolders,
                                             FileList& out) const {
  std::string absolute;
  std::string area;
  // If this fails, out is left exactly as the caller passed it.
  const DlResult r = resolveRequest(request, path, absolute, area);
  return static_cast<int32_t>(r) < 0 ? r : browseDirectoryIn(area, absolute, includeFolders, out);
}

DlResult PersistenceHelper::browseDirectory2(const Variant& request, const std::string& path, bool includeFolders,
                                             const std::string& regex, FileList& out) const {
  std::string absolute;
  std::string area;
  const DlResult r = resolveRequest(request, path, absolute, area);
  return static_cast<int32_t>(r) < 0 ? r : browseDirectoryIn(area, absolute, includeFolders, regex, out);
}

// ---- lifecycle --------------------------------------------------------------

void PersistenceHelper::setDatalayerClient(IClient* client) {
  // A null client is not handed to the store; it starts the store, just as start() does.
  if (client == nullptr) {
    m_store->start();
  } else {
    m_store->setDatalayerClient(client);
  }
}

void PersistenceHelper::start() { m_store->start(); }

void PersistenceHelper::stop() { m_store->stop(); }

// Returns the address of a member, so each call gives the same table and the helper keeps
// ownership: the caller must not free it, and it is usable only while the helper lives. The last
// error is cleared first, so an error from before this call is not taken for one of the table's
// functions.
PersistenceHelperItf* PersistenceHelper::getCInterface() {
  clearLastError();
  return &m_itf;
}

}  // namespace comm::datalayer
