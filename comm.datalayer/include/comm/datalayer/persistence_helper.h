#pragma once

// The persistence service of one data-layer system: the single entry
// through which the data layer's providers and, through the C table
// (persistence_helper_itf.h), every module save, load, copy, list and
// delete their configuration files below the persistence root
// "<SNAP_COMMON>/solutions/activeConfiguration/".
//
// Ownership: the data-layer system creates its one helper on first use and
// destroys it with itself; modules outside the library only hold the
// address of the C table while the persistence service is registered.
//
// Paths on the persistence side are confined: a relative path lies below
// the persistence root, a path of a request's form (the operations ending
// in 2) below the request's configuration folder, which itself lies below
// the system's shared data folder. A path that leads out of its area
// (through "..", a link, or an absolute path elsewhere) is refused with
// DL_INVALID_VALUE.
//
// Every operation runs in the caller's thread and takes no lock of its own;
// failures are kept as the calling thread's last error (persistence_diag.h).

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "comm/datalayer/dl_result.h"
#include "comm/datalayer/filesystem_helper.h"
#include "comm/datalayer/persistence_diag.h"
#include "comm/datalayer/persistence_helper_itf.h"
#include "comm/datalayer/variant.h"

namespace comm::datalayer {

class DatalayerSystem;
class IClient;
class Persistence;

namespace remote {
class C2CMain;
class ReverseConnectionProvider;
}  // namespace remote

class PersistenceHelper {
 public:
  using FileMap = std::map<std::string, std::string>;
  using FileList = std::vector<std::string>;

  // Fills the C table and creates the store with the same system.
  explicit PersistenceHelper(DatalayerSystem* system);
  virtual ~PersistenceHelper();

  // The C table points at this object: neither copy nor move.
  PersistenceHelper(const PersistenceHelper&) = delete;
  PersistenceHelper& operator=(const PersistenceHelper&) = delete;

  // Typed values: `value` a FlatBuffers Variant, `schema` its binary schema.
  // `access` Private makes the data file readable by its owner only (for
  // files that hold credentials).
  DlResult save(const Variant& value, const Variant& schema, const std::string& typeName,
                const std::string& path) const;
  DlResult save(const Variant& value, const std::string& typeAddress, const std::string& path) const;
  DlResult save(const std::string& dataAddress, const std::string& path) const;
  DlResult saveJson(const std::string& json, const std::string& path) const;
  DlResult load(const std::string& path, Variant& value, Variant& schema) const;
  DlResult loadData(const std::string& path, const Variant& schema, Variant& value) const;
  DlResult load(const std::string& path, const std::string& dataAddress) const;
  DlResult loadJson(const std::string& path, std::string& json) const;

  // Files and folders; the persistence side is the destination of a save
  // and the source of a load.
  DlResult saveFile(const std::string& destination, const std::string& source) const;
  DlResult saveFiles(const FileMap& files) const;
  DlResult saveDirectory(const std::string& destination, const std::string& source) const;
  DlResult loadFile(const std::string& destination, const std::string& source) const;
  DlResult loadFiles(const FileMap& files) const;
  DlResult loadDirectory(const std::string& destination, const std::string& source) const;
  DlResult deleteFile(const std::string& path) const;
  DlResult deleteFiles(const FileList& paths) const;
  DlResult deleteDirectory(const std::string& path) const;
  bool directoryExists(const std::string& path) const;
  bool fileExists(const std::string& path) const;
  DlResult browseDirectory(const std::string& path, bool includeFolders, FileList& out) const;
  DlResult browseDirectory(const std::string& path, bool includeFolders, const std::string& regex,
                           FileList& out) const;

  DlResult getRootPath(std::string& root) const;
  DlResult getLastError(PersistenceDetailDiag& out) const;
  DlResult getPersistenceHeader(const std::string& path, std::string& bfbs, std::string& version) const;
  // `request`: an empty Variant or a FlatBuffers PersistenceParam.
  DlResult getAbsolutePath(const Variant& request, const std::string& relativePath, std::string& absolutePath) const;
  DlResult persistsNvram() const;

  // The request forms: the persistence-side path is placed below the
  // request's configuration folder.
  DlResult save2(const Variant& request, const Variant& value, const Variant& schema, const std::string& typeName,
                 const std::string& path) const;
  DlResult save2(const Variant& request, const Variant& value, const std::string& typeAddress,
                 const std::string& path) const;
  DlResult save2(const Variant& request, const std::string& dataAddress, const std::string& path) const;
  DlResult saveJson2(const Variant& request, const std::string& json, const std::string& path) const;
  DlResult loadData2(const Variant& request, const std::string& path, const Variant& schema, Variant& value) const;
  DlResult load2(const Variant& request, const std::string& path, Variant& value, Variant& schema) const;
  DlResult load2(const Variant& request, const std::string& path, const std::string& dataAddress) const;
  DlResult loadJson2(const Variant& request, const std::string& path, std::string& json) const;
  DlResult saveFile2(const Variant& request, const std::string& destination, const std::string& source) const;
  DlResult saveDirectory2(const Variant& request, const std::string& destination, const std::string& source) const;
  DlResult loadFile2(const Variant& request, const std::string& destination, const std::string& source) const;
  DlResult loadDirectory2(const Variant& request, const std::string& destination, const std::string& source) const;
  DlResult saveFiles2(const Variant& request, const FileMap& files) const;
  DlResult loadFiles2(const Variant& request, const FileMap& files) const;
  DlResult deleteFile2(const Variant& request, const std::string& path) const;
  DlResult deleteFiles2(const Variant& request, const FileList& paths) const;
  DlResult deleteDirectory2(const Variant& request, const std::string& path) const;
  bool directoryExists2(const Variant& request, const std::string& path) const;
  bool fileExists2(const Variant& request, const std::string& path) const;
  DlResult browseDirectory2(const Variant& request, const std::string& path, bool includeFolders,
                            FileList& out) const;
  DlResult browseDirectory2(const Variant& request, const std::string& path, bool includeFolders,
                            const std::string& regex, FileList& out) const;

  // Gives the store the client for node reads and writes (stays the
  // caller's); null does what start() does.
  void setDatalayerClient(IClient* client);
  void start();
  void stop();

  // Clears the calling thread's last error; the same address for the
  // helper's whole life.
  PersistenceHelperItf* getCInterface();

 private:
  // The forwarding files hold credentials: they save them for their owner
  // alone.
  friend class remote::C2CMain;
  friend class remote::ReverseConnectionProvider;

  [[gnu::visibility("hidden")]] DlResult resolveRequest(const Variant& request, const std::string& relativePath, std::string& absolutePath,
                          std::string& area) const;

  [[gnu::visibility("hidden")]] DlResult saveIn(const std::string& area, const Variant& value, const Variant& schema, const std::string& typeName,
                  const std::string& path, FileAccess access) const;
  [[gnu::visibility("hidden")]] DlResult saveIn(const std::string& area, const Variant& value, const std::string& typeAddress,
                  const std::string& path) const;
  [[gnu::visibility("hidden")]] DlResult saveIn(const std::string& area, const std::string& dataAddress, const std::string& path) const;
  [[gnu::visibility("hidden")]] DlResult saveJsonIn(const std::string& area, const std::string& json, const std::string& path,
                      FileAccess access) const;
  [[gnu::visibility("hidden")]] DlResult loadIn(const std::string& area, const std::string& path, Variant& value, Variant& schema) const;
  [[gnu::visibility("hidden")]] DlResult loadDataIn(const std::string& area, const std::string& path, const Variant& schema, Variant& value) const;
  [[gnu::visibility("hidden")]] DlResult loadIn(const std::string& area, const std::string& path, const std::string& dataAddress) const;
  [[gnu::visibility("hidden")]] DlResult loadJsonIn(const std::string& area, const std::string& path, std::string& json) const;
  [[gnu::visibility("hidden")]] DlResult saveFileIn(const std::string& area, const std::string& destination, const std::string& source) const;
  [[gnu::visibility("hidden")]] DlResult saveFilesIn(const std::string& area, const FileMap& files) const;
  [[gnu::visibility("hidden")]] DlResult saveDirectoryIn(const std::string& area, const std::string& destination, const std::string& source) const;
  [[gnu::visibility("hidden")]] DlResult loadFileIn(const std::string& area, const std::string& destination, const std::string& source) const;
  [[gnu::visibility("hidden")]] DlResult loadFilesIn(const std::string& area, const FileMap& files) const;
  [[gnu::visibility("hidden")]] DlResult loadDirectoryIn(const std::string& area, const std::string& destination, const std::string& source) const;
  [[gnu::visibility("hidden")]] DlResult deleteFileIn(const std::string& area, const std::string& path) const;
  [[gnu::visibility("hidden")]] DlResult deleteFilesIn(const std::string& area, const FileList& paths) const;
  [[gnu::visibility("hidden")]] DlResult deleteDirectoryIn(const std::string& area, const std::string& path) const;
  [[gnu::visibility("hidden")]] bool directoryExistsIn(const std::string& area, const std::string& path) const;
  [[gnu::visibility("hidden")]] bool fileExistsIn(const std::string& area, const std::string& path) const;
  [[gnu::visibility("hidden")]] DlResult browseDirectoryIn(const std::string& area, const std::string& path, bool includeFolders,
                             FileList& out) const;
  [[gnu::visibility("hidden")]] DlResult browseDirectoryIn(const std::string& area, const std::string& path, bool includeFolders,
                             const std::string& regex, FileList& out) const;

  PersistenceHelperItf m_itf;
  std::unique_ptr<Persistence> m_store;
};

}  // namespace comm::datalayer
