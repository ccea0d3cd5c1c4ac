// The PST_* functions: thin gates that refuse a null handle and otherwise
// call the helper operation of their slot with the arguments unchanged.
// Checks, traces and the last error are the helper's. Only allocation can
// throw below them; it ends here, so nothing leaves through the C table.

#include "comm/datalayer/persistence_helper.h"
#include "comm/datalayer/persistence_helper_itf.h"
#include "persistence_table.h"

using comm::datalayer::PersistenceHelper;

namespace {

// Undoes the conversion made when the constructor passed its own address as the handle, so only a
// handle taken from a filled table fits here. The handle must not be null, which both gates check
// beforehand. A const reference is enough because the operations called through it are const.
const PersistenceHelper& helperOf(PST_HANDLE handle) { return *static_cast<const PersistenceHelper*>(handle); }

// The one gate of every slot: a null handle is refused, an allocation
// failure below ends here.
template <typename Operation>
DLR_RESULT gate(PST_HANDLE handle, Operation&& operation) {
  // This refusal does not touch the last error; the return value is the only sign of it. A module
  // that reads the handle from a table already emptied by the helper's destructor passes null and
  // ends here.
  if (handle == nullptr) return DL_INVALID_HANDLE;
  try {
    // The operation runs before gate returns, so the lambdas may capture the caller's arguments by
    // reference.
    return operation(helperOf(handle));
  } catch (...) {
    // Whatever the type of the exception, the caller reads DL_OUT_OF_MEMORY. No last error is
    // recorded for it at this point.
    return DL_OUT_OF_MEMORY;
  }
}

// The same for the two questions that answer a plain bool: false when
// refused.
template <typename Operation>
bool gateBool(PST_HANDLE handle, Operation&& operation) {
  // False stands for a null handle, a failure and a plain no alike; a caller that must tell them
  // apart has to check the handle itself.
  if (handle == nullptr) return false;
  try {
    return operation(helperOf(handle));
  } catch (...) {
    return false;
  }
}

}  // namespace

extern "C" {

// C linkage allows no overloads, so each save overload of the helper has a name of its own here.
// The arguments are still C++ objects passed by pointer, so both sides must agree on the layout of
// std::string and Variant. Only the handle is tested for null; the other pointers are dereferenced
// as they come and must point to live objects.
DLR_RESULT PST_saveDataType(PST_HANDLE handle, const comm::datalayer::Variant* value, const comm::datalayer::Variant* schema, const std::string* typeName, const std::string* path) {
  // The result goes through int32_t to DLR_RESULT, which keeps the numeric code, so positive
  // results arrive as they were. The same conversion ends the other functions that return
  // DLR_RESULT.
  return gate(handle, [&](const PersistenceHelper& helper) { return static_cast<DLR_RESULT>(static_cast<int32_t>(helper.save(*value, *schema, *typeName, *path))); });
}

DLR_RESULT PST_saveDataTypeaddress(PST_HANDLE handle, const comm::datalayer::Variant* value, const std::string* typeAddress, const std::string* path) {
  return gate(handle, [&](const PersistenceHelper& helper) { return static_cast<DLR_RESULT>(static_cast<int32_t>(helper.save(*value, *typeAddress, *path))); });
}

// The data address comes first here, while PST_loadDataaddress takes the path first; both are
// string pointers, so a swap would compile.
DLR_RESULT PST_saveDataaddress(PST_HANDLE handle, const std::string* dataAddress, const std::string* path) {
  return gate(handle, [&](const PersistenceHelper& helper) { return static_cast<DLR_RESULT>(static_cast<int32_t>(helper.save(*dataAddress, *path))); });
}

DLR_RESULT PST_saveJson(PST_HANDLE handle, const std::string* json, const std::string* path) {
  return gate(handle, [&](const PersistenceHelper& helper) { return static_cast<DLR_RESULT>(static_cast<int32_t>(helper.saveJson(*json, *path))); });
}

// The const schema is an input and only value is filled. PST_loadDataType fills both and takes
// value before schema, so the two calls are not interchangeable.
DLR_RESULT PST_loadData(PST_HANDLE handle, const std::string* path, const comm::datalayer::Variant* schema, comm::datalayer::Variant* value) {
  return gate(handle, [&](const PersistenceHelper& helper) { return static_cast<DLR_RESULT>(static_cast<int32_t>(helper.loadData(*path, *schema, *value))); });
}

DLR_RESULT PST_loadDataType(PST_HANDLE handle, const std::string* path, comm::datalayer::Variant* value, comm::datalayer::Variant* schema) {
  return gate(handle, [&](const PersistenceHelper& helper) { return static_cast<DLR_RESULT>(static_cast<int32_t>(helper.load(*path, *value, *schema))); });
}

DLR_RESULT PST_loadDataaddress(PST_HANDLE handle, const std::string* path, const std::string* dataAddress) {
  return gate(handle, [&](const PersistenceHelper& helper) { return static_cast<DLR_RESULT>(static_cast<int32_t>(helper.load(*path, *dataAddress))); });
}

// The json string is the output here, whereas in PST_saveJson it is the input and stands before
// the path.
DLR_RESULT PST_loadJson(PST_HANDLE handle, const std::string* path, std::string* json) {
  return gate(handle, [&](const PersistenceHelper& helper) { return static_cast<DLR_RESULT>(static_cast<int32_t>(helper.loadJson(*path, *json))); });
}

DLR_RESULT PST_saveFile(PST_HANDLE handle, const std::string* destination, const std::string* source) {
  return gate(handle, [&](const PersistenceHelper& helper) { return static_cast<DLR_RESULT>(static_cast<int32_t>(helper.saveFile(*destination, *source))); });
}

// In the map, the key is the destination and the value the source. An empty map is refused by the
// helper with PST_ERR_NO_FILES.
DLR_RESULT PST_saveFiles(PST_HANDLE handle, const PST_FILE_MAP* files) {
  return gate(handle, [&](const PersistenceHelper& helper) { return static_cast<DLR_RESULT>(static_cast<int32_t>(helper.saveFiles(*files))); });
}

DLR_RESULT PST_saveDirectory(PST_HANDLE handle, const std::string* destination, const std::string* source) {
  return gate(handle, [&](const PersistenceHelper& helper) { return static_cast<DLR_RESULT>(static_cast<int32_t>(helper.saveDirectory(*destination, *source))); });
}

DLR_RESULT PST_loadFile(PST_HANDLE handle, const std::string* destination, const std::string* source) {
  return gate(handle, [&](const PersistenceHelper& helper) { return static_cast<DLR_RESULT>(static_cast<int32_t>(helper.loadFile(*destination, *source))); });
}

// The map keeps the meaning it has when saving: the key is where a file goes and the value where
// it comes from. For a load, the file in the store is therefore the value.
DLR_RESULT PST_loadFiles(PST_HANDLE handle, const PST_FILE_MAP* files) {
  return gate(handle, [&](const PersistenceHelper& helper) { return static_cast<DLR_RESULT>(static_cast<int32_t>(helper.loadFiles(*files))); });
}

DLR_RESULT PST_loadDirectory(PST_HANDLE handle, const std::string* destination, const std::string* source) {
  return gate(handle, [&](const PersistenceHelper& helper) { return static_cast<DLR_RESULT>(static_cast<int32_t>(helper.loadDirectory(*destination, *source))); });
}

DLR_RESULT PST_deleteFile(PST_HANDLE handle, const std::string* path) {
  return gate(handle, [&](const PersistenceHelper& helper) { return static_cast<DLR_RESULT>(static_cast<int32_t>(helper.deleteFile(*path))); });
}

// An empty list is not refused by the helper but handed to the store, unlike an empty map in
// PST_saveFiles.
DLR_RESULT PST_deleteFiles(PST_HANDLE handle, const PST_FILE_LIST* paths) {
  return gate(handle, [&](const PersistenceHelper& helper) { return static_cast<DLR_RESULT>(static_cast<int32_t>(helper.deleteFiles(*paths))); });
}

DLR_RESULT PST_deleteDirectory(PST_HANDLE handle, const std::string* path) {
  return gate(handle, [&](const PersistenceHelper& helper) { return static_cast<DLR_RESULT>(static_cast<int32_t>(helper.deleteDirectory(*path))); });
}

// An empty path answers false and also records PST_ERR_NO_PATH as the last error, so the two
// reasons for false can be told apart afterwards.
bool PST_directoryExists(PST_HANDLE handle, const std::string* path) {
  return gateBool(handle, [&](const PersistenceHelper& helper) { return helper.directoryExists(*path); });
}

// An empty path answers false with just a warning trace; the last error is not set, unlike in
// PST_directoryExists.
bool PST_fileExists(PST_HANDLE handle, const std::string* path) {
  return gateBool(handle, [&](const PersistenceHelper& helper) { return helper.fileExists(*path); });
}

DLR_RESULT PST_getRootPath(PST_HANDLE handle, std::string* root) {
  return gate(handle, [&](const PersistenceHelper& helper) { return static_cast<DLR_RESULT>(static_cast<int32_t>(helper.getRootPath(*root))); });
}

// The last error belongs to the thread, so this has to be called on the thread whose operation
// failed, and before another operation there succeeds and clears it.
DLR_RESULT PST_getLastError(PST_HANDLE handle, PersistenceDetailDiag* lastError) {
  return gate(handle, [&](const PersistenceHelper& helper) { return static_cast<DLR_RESULT>(static_cast<int32_t>(helper.getLastError(*lastError))); });
}

// The list is handed through to the store without being emptied here or in the helper.
DLR_RESULT PST_browseDirectory(PST_HANDLE handle, const std::string* path, bool includeFolders, PST_FILE_LIST* out) {
  return gate(handle, [&](const PersistenceHelper& helper) { return static_cast<DLR_RESULT>(static_cast<int32_t>(helper.browseDirectory(*path, includeFolders, *out))); });
}

// The regex overload of browseDirectory needs its own name here; the regex goes on unchecked, even
// when it is empty.
DLR_RESULT PST_browseDirectoryRegex(PST_HANDLE handle, const std::string* path, bool includeFolders, const std::string* regex, PST_FILE_LIST* out) {
  return gate(handle, [&](const PersistenceHelper& helper) { return static_cast<DLR_RESULT>(static_cast<int32_t>(helper.browseDirectory(*path, includeFolders, *regex, *out))); });
}

// The names ending in 2 take the request right after the handle and place the path below its
// configuration folder. For a call without a folder, pass a Variant of type UNKNOWN, not a null
// pointer, because the request is dereferenced like the other arguments.
DLR_RESULT PST_saveDataType2(PST_HANDLE handle, const comm::datalayer::Variant* request, const comm::datalayer::Variant* value, const comm::datalayer::Variant* schema, const std::string* typeName, const std::string* path) {
  return gate(handle, [&](const PersistenceHelper& helper) { return static_cast<DLR_RESULT>(static_cast<int32_t>(helper.save2(*request, *value, *schema, *typeName, *path))); });
}

DLR_RESULT PST_saveDataTypeaddress2(PST_HANDLE handle, const comm::datalayer::Variant* request, const comm::datalayer::Variant* value, const std::string* typeAddress, const std::string* path) {
  return gate(handle, [&](const PersistenceHelper& helper) { return static_cast<DLR_RESULT>(static_cast<int32_t>(helper.save2(*request, *value, *typeAddress, *path))); });
}

// Only the path is placed below the request's folder; the data address is used as given.
DLR_RESULT PST_saveDataaddress2(PST_HANDLE handle, const comm::datalayer::Variant* request, const std::string* dataAddress, const std::string* path) {
  return gate(handle, [&](const PersistenceHelper& helper) { return static_cast<DLR_RESULT>(static_cast<int32_t>(helper.save2(*request, *dataAddress, *path))); });
}

DLR_RESULT PST_saveJson2(PST_HANDLE handle, const comm::datalayer::Variant* request, const std::string* json, const std::string* path) {
  return gate(handle, [&](const PersistenceHelper& helper) { return static_cast<DLR_RESULT>(static_cast<int32_t>(helper.saveJson2(*request, *json, *path))); });
}

// The order after the request is the same as in PST_loadData: path, then schema as input, then
// value as output.
DLR_RESULT PST_loadData2(PST_HANDLE handle, const comm::datalayer::Variant* request, const std::string* path, const comm::datalayer::Variant* schema, comm::datalayer::Variant* value) {
  return gate(handle, [&](const PersistenceHelper& helper) { return static_cast<DLR_RESULT>(static_cast<int32_t>(helper.loadData2(*request, *path, *schema, *value))); });
}

DLR_RESULT PST_loadDataType2(PST_HANDLE handle, const comm::datalayer::Variant* request, const std::string* path, comm::datalayer::Variant* value, comm::datalayer::Variant* schema) {
  return gate(handle, [&](const PersistenceHelper& helper) { return static_cast<DLR_RESULT>(static_cast<int32_t>(helper.load2(*request, *path, *value, *schema))); });
}

DLR_RESULT PST_loadDataaddress2(PST_HANDLE handle, const comm::datalayer::Variant* request, const std::string* path, const std::string* dataAddress) {
  return gate(handle, [&](const PersistenceHelper& helper) { return static_cast<DLR_RESULT>(static_cast<int32_t>(helper.load2(*request, *path, *dataAddress))); });
}

DLR_RESULT PST_loadJson2(PST_HANDLE handle, const comm::datalayer::Variant* request, const std::string* path, std::string* json) {
  return gate(handle, [&](const PersistenceHelper& helper) { return static_cast<DLR_RESULT>(static_cast<int32_t>(helper.loadJson2(*request, *path, *json))); });
}

// The request applies to the destination; the source is passed on as the caller gave it.
DLR_RESULT PST_saveFile2(PST_HANDLE handle, const comm::datalayer::Variant* request, const std::string* destination, const std::string* source) {
  return gate(handle, [&](const PersistenceHelper& helper) { return static_cast<DLR_RESULT>(static_cast<int32_t>(helper.saveFile2(*request, *destination, *source))); });
}

// The destinations are resolved one by one before the store is called, so a single one that fails
// means that no file of the map is saved.
DLR_RESULT PST_saveFiles2(PST_HANDLE handle, const comm::datalayer::Variant* request, const PST_FILE_MAP* files) {
  return gate(handle, [&](const PersistenceHelper& helper) { return static_cast<DLR_RESULT>(static_cast<int32_t>(helper.saveFiles2(*request, *files))); });
}

DLR_RESULT PST_saveDirectory2(PST_HANDLE handle, const comm::datalayer::Variant* request, const std::string* destination, const std::string* source) {
  return gate(handle, [&](const PersistenceHelper& helper) { return static_cast<DLR_RESULT>(static_cast<int32_t>(helper.saveDirectory2(*request, *destination, *source))); });
}

// The request applies to the source here, the opposite side to PST_saveFile2.
DLR_RESULT PST_loadFile2(PST_HANDLE handle, const comm::datalayer::Variant* request, const std::string* destination, const std::string* source) {
  return gate(handle, [&](const PersistenceHelper& helper) { return static_cast<DLR_RESULT>(static_cast<int32_t>(helper.loadFile2(*request, *destination, *source))); });
}

// The values of the map, the sources, are resolved against the request; the keys stay as they are.
DLR_RESULT PST_loadFiles2(PST_HANDLE handle, const comm::datalayer::Variant* request, const PST_FILE_MAP* files) {
  return gate(handle, [&](const PersistenceHelper& helper) { return static_cast<DLR_RESULT>(static_cast<int32_t>(helper.loadFiles2(*request, *files))); });
}

DLR_RESULT PST_loadDirectory2(PST_HANDLE handle, const comm::datalayer::Variant* request, const std::string* destination, const std::string* source) {
  return gate(handle, [&](const PersistenceHelper& helper) { return static_cast<DLR_RESULT>(static_cast<int32_t>(helper.loadDirectory2(*request, *destination, *source))); });
}

DLR_RESULT PST_deleteFile2(PST_HANDLE handle, const comm::datalayer::Variant* request, const std::string* path) {
  return gate(handle, [&](const PersistenceHelper& helper) { return static_cast<DLR_RESULT>(static_cast<int32_t>(helper.deleteFile2(*request, *path))); });
}

// A path that does not resolve ends the call before the store deletes anything from the list.
DLR_RESULT PST_deleteFiles2(PST_HANDLE handle, const comm::datalayer::Variant* request, const PST_FILE_LIST* paths) {
  return gate(handle, [&](const PersistenceHelper& helper) { return static_cast<DLR_RESULT>(static_cast<int32_t>(helper.deleteFiles2(*request, *paths))); });
}

DLR_RESULT PST_deleteDirectory2(PST_HANDLE handle, const comm::datalayer::Variant* request, const std::string* path) {
  return gate(handle, [&](const PersistenceHelper& helper) { return static_cast<DLR_RESULT>(static_cast<int32_t>(helper.deleteDirectory2(*request, *path))); });
}

// A request that cannot be resolved also answers false, so false does not prove that the directory
// is missing.
bool PST_directoryExists2(PST_HANDLE handle, const comm::datalayer::Variant* request, const std::string* path) {
  return gateBool(handle, [&](const PersistenceHelper& helper) { return helper.directoryExists2(*request, *path); });
}

bool PST_fileExists2(PST_HANDLE handle, const comm::datalayer::Variant* request, const std::string* path) {
  return gateBool(handle, [&](const PersistenceHelper& helper) { return helper.fileExists2(*request, *path); });
}

// When the request or path does not resolve, the result is negative and the list keeps its earlier
// content.
DLR_RESULT PST_browseDirectory2(PST_HANDLE handle, const comm::datalayer::Variant* request, const std::string* path, bool includeFolders, PST_FILE_LIST* out) {
  return gate(handle, [&](const PersistenceHelper& helper) { return static_cast<DLR_RESULT>(static_cast<int32_t>(helper.browseDirectory2(*request, *path, includeFolders, *out))); });
}

DLR_RESULT PST_browseDirectoryRegex2(PST_HANDLE handle, const comm::datalayer::Variant* request, const std::string* path, bool includeFolders, const std::string* regex, PST_FILE_LIST* out) {
  return gate(handle, [&](const PersistenceHelper& helper) { return static_cast<DLR_RESULT>(static_cast<int32_t>(helper.browseDirectory2(*request, *path, includeFolders, *regex, *out))); });
}

// Runs the same resolution as the functions ending in 2, so it shows the path they would hand to
// the store for this request and relative path. Like them, it clears the last error when the path
// could be built.
DLR_RESULT PST_getAbsolutePath(PST_HANDLE handle, const comm::datalayer::Variant* request, const std::string* relativePath, std::string* absolutePath) {
  return gate(handle, [&](const PersistenceHelper& helper) { return static_cast<DLR_RESULT>(static_cast<int32_t>(helper.getAbsolutePath(*request, *relativePath, *absolutePath))); });
}

// The helper adds neither a trace nor a change of the last error to this call, so the returned
// code is what to go by.
DLR_RESULT PST_persistNvram(PST_HANDLE handle) {
  return gate(handle, [&](const PersistenceHelper& helper) { return static_cast<DLR_RESULT>(static_cast<int32_t>(helper.persistsNvram())); });
}

// Both bfbs and version are outputs. There is no request argument, so the path is not placed below
// a configuration folder.
DLR_RESULT PST_getPersistenceHeader(PST_HANDLE handle, const std::string* path, std::string* bfbs, std::string* version) {
  return gate(handle, [&](const PersistenceHelper& helper) { return static_cast<DLR_RESULT>(static_cast<int32_t>(helper.getPersistenceHeader(*path, *bfbs, *version))); });
}

}  // extern "C"

namespace comm::datalayer {

// Fills the handle and slots 1 to 47; every other slot is null.
void fillPersistenceTable(PersistenceHelperItf& table, PST_HANDLE handle) {
  // The reset has to come first: it makes each slot without an assignment below read as null, and
  // done later it would wipe the handle again.
  table = PersistenceHelperItf{};
  // Callers pass this value back as the first argument of each function, and helperOf turns it
  // into the helper again.
  table.handle = handle;
  // The slots are assigned by name, so the order of these lines does not matter; the position of a
  // slot is fixed by the struct. The leading :: picks the function at global scope. A new function
  // needs a line here, or its slot stays null.
  table.PST_saveDataType = &::PST_saveDataType;
  table.PST_saveDataTypeaddress = &::PST_saveDataTypeaddress;
  table.PST_saveDataaddress = &::PST_saveDataaddress;
  table.PST_saveJson = &::PST_saveJson;
  table.PST_loadData = &::PST_loadData;
  table.PST_loadDataType = &::PST_loadDataType;
  table.PST_loadDataaddress = &::PST_loadDataaddress;
  table.PST_loadJson = &::PST_loadJson;
  // Several functions share one signature, such as PST_saveFile and PST_loadFile with a handle and
  // two strings. The compiler would accept them in each other's slot, so the names on both sides
  // of an assignment must match.
  table.PST_saveFile = &::PST_saveFile;
  table.PST_saveFiles = &::PST_saveFiles;
  table.PST_saveDirectory = &::PST_saveDirectory;
  table.PST_loadFile = &::PST_loadFile;
  table.PST_loadFiles = &::PST_loadFiles;
  table.PST_loadDirectory = &::PST_loadDirectory;
  table.PST_deleteFile = &::PST_deleteFile;
  table.PST_deleteFiles = &::PST_deleteFiles;
  table.PST_deleteDirectory = &::PST_deleteDirectory;
  // This slot and the other three existence slots return bool, so they hold functions that go
  // through gateBool.
  table.PST_directoryExists = &::PST_directoryExists;
  table.PST_fileExists = &::PST_fileExists;
  table.PST_getRootPath = &::PST_getRootPath;
  table.PST_getLastError = &::PST_getLastError;
  table.PST_browseDirectory = &::PST_browseDirectory;
  table.PST_browseDirectoryRegex = &::PST_browseDirectoryRegex;
  table.PST_saveDataType2 = &::PST_saveDataType2;
  table.PST_saveDataTypeaddress2 = &::PST_saveDataTypeaddress2;
  table.PST_saveDataaddress2 = &::PST_saveDataaddress2;
  table.PST_saveJson2 = &::PST_saveJson2;
  table.PST_loadData2 = &::PST_loadData2;
  table.PST_loadDataType2 = &::PST_loadDataType2;
  table.PST_loadDataaddress2 = &::PST_loadDataaddress2;
  table.PST_loadJson2 = &::PST_loadJson2;
  table.PST_saveFile2 = &::PST_saveFile2;
  table.PST_saveFiles2 = &::PST_saveFiles2;
  table.PST_saveDirectory2 = &::PST_saveDirectory2;
  table.PST_loadFile2 = &::PST_loadFile2;
  table.PST_loadFiles2 = &::PST_loadFiles2;
  table.PST_loadDirectory2 = &::PST_loadDirectory2;
  table.PST_deleteFile2 = &::PST_deleteFile2;
  table.PST_deleteFiles2 = &::PST_deleteFiles2;
  table.PST_deleteDirectory2 = &::PST_deleteDirectory2;
  table.PST_directoryExists2 = &::PST_directoryExists2;
  table.PST_fileExists2 = &::PST_fileExists2;
  table.PST_browseDirectory2 = &::PST_browseDirectory2;
  table.PST_browseDirectoryRegex2 = &::PST_browseDirectoryRegex2;
  table.PST_getAbsolutePath = &::PST_getAbsolutePath;
  table.PST_persistNvram = &::PST_persistNvram;
  table.PST_getPersistenceHeader = &::PST_getPersistenceHeader;
}

}  // namespace comm::datalayer
