#pragma once

// The persistence store of one data-layer system: the persistence root,
// the path rule, typed values as persistence files, JSON texts, and whole
// files and folders. Owned by the persistence helper.
//
// Confinement: every operation takes the area its persistence-side path
// must stay in: an empty area is the persistence root, otherwise the
// configuration folder of a request. A resolved path is normalised ("."
// and ".." segments taken out) and its real location, links followed,
// must lie inside the area's real location. No link at or below the base
// folder is followed: files are reached by opening each folder from the
// base folder's descriptor without following links, and are read, written
// and renamed relative to their folder's descriptor.
// Folders it creates below the base get mode 0750 at most, however loose
// the umask.

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include <nlohmann/json.hpp>

#include "comm/datalayer/dl_result.h"
#include "comm/datalayer/filesystem_helper.h"
#include "comm/datalayer/persistence_diag.h"
#include "comm/datalayer/persistence_helper.h"
#include "comm/datalayer/variant.h"
#include "folder_access.h"

// Called, where a program defines it, with each path the store is about to
// open, after the path was checked and before the first folder on its way
// is opened. The library defines it nowhere.
extern "C" void nodebusPersistencePathChecked(const char* path) __attribute__((weak));

// Called, where a program defines it (tests give each system a folder of
// its own), with the base path of the system whose store is being made; it
// may set the folder that stands in for SNAP_COMMON. The library defines it
// nowhere.
extern "C" void nodebusPersistenceBaseFolder(const char* systemBasePath, std::optional<std::string>* folder)
    __attribute__((weak));

namespace comm::datalayer {

class DatalayerSystem;
class IClient;
class IFlatbufferJson;

class Persistence {
 public:
  using FileMap = std::map<std::string, std::string>;
  using FileList = std::vector<std::string>;

  // The base folder is SNAP_COMMON where it is set, else the working
  // directory.
  explicit Persistence(DatalayerSystem* system);
  virtual ~Persistence();

  Persistence(const Persistence&) = delete;
  Persistence& operator=(const Persistence&) = delete;

  void start();
  void stop();
  void setDatalayerClient(IClient* client);

  DlResult getRootPath(std::string& root) const;
  DlResult getLastError(PersistenceDetailDiag& out) const;
  DlResult persistNvram() const;

  // The path rule, without confinement.
  DlResult generateAbsPath(std::string& path, bool createFolder, bool rootFlag) const;
  DlResult buildAbsoulutePath(const std::string& base, const std::string& path, std::string& out) const;
  void setFileExtension(const std::string& extension, std::string& path) const;
  void removeFileExtension(std::string& text) const;

  // The absolute path of a request's relative path below its configuration
  // folder (empty: the root), and the area it is confined to.
  [[gnu::visibility("hidden")]] DlResult buildConfinedPath(const std::string& configurationFolder,
                                                          const std::string& relativePath, std::string& out,
                                                          std::string& area) const;

  // Typed values.
  DlResult save(const Variant& data, const Variant& type, const std::string& typeName, const std::string& path,
                const std::string& area = {}, FileAccess access = FileAccess::Shared) const;
  DlResult save(const Variant& data, const std::string& typeAddress, const std::string& path,
                const std::string& area = {}) const;
  DlResult save(const std::string& nodeAddress, const std::string& path, const std::string& area = {}) const;
  DlResult load(const std::string& path, Variant& data, Variant& type, const std::string& area = {}) const;
  DlResult load(const std::string& path, const std::string& nodeAddress, const std::string& area = {}) const;
  DlResult loadData(const std::string& path, const Variant& type, Variant& data, const std::string& area = {}) const;
  DlResult parseJson(std::string& json, Variant& data, const Variant& type, std::string& error) const;
  DlResult getPersistenceHeader(const std::string& path, std::string& bfbs, std::string& version,
                                const std::string& area = {}) const;

  // JSON texts.
  DlResult saveJson(const std::string& json, const std::string& path, const std::string& area = {},
                    FileAccess access = FileAccess::Shared) const;
  DlResult loadJson(const std::string& path, std::string& json, const std::string& area = {}) const;
  DlResult getPathAndJson(const std::string& path, std::string& resolved, std::string& json,
                          const std::string& area = {}) const;

  // The file format.
  DlResult createSchemaFile(const Variant& type, const std::string& typeName, const std::string& path,
                            std::string& reference) const;
  DlResult createBfbs(const Variant& type, const std::string& typeName, const std::string& path,
                      std::string& reference) const;
  DlResult createHeader(const std::string& schemaReference, const std::string& bfbsReference,
                        std::string& json) const;
  DlResult removeHeader(std::string& json) const;
  DlResult getTypeFromFile(const nlohmann::json& document, Variant& type, const std::string& folder) const;

  // Whole files and folders.
  DlResult saveFile(const std::string& destination, const std::string& source, const std::string& area = {}) const;
  DlResult saveFiles(const FileMap& files, const std::string& area = {}) const;
  DlResult loadFile(const std::string& destination, const std::string& source, const std::string& area = {}) const;
  DlResult loadFiles(const FileMap& files, const std::string& area = {}) const;
  DlResult saveDirectory(const std::string& destination, const std::string& source,
                         const std::string& area = {}) const;
  DlResult loadDirectory(const std::string& destination, const std::string& source,
                         const std::string& area = {}) const;
  DlResult deleteFile(const std::string& path, const std::string& area = {}) const;
  DlResult deleteFiles(const FileList& paths, const std::string& area = {}) const;
  DlResult deleteDirectory(const std::string& path, const std::string& area = {}) const;
  bool fileExists(const std::string& path, const std::string& area = {}) const;
  bool directoryExists(const std::string& path, const std::string& area = {}) const;
  DlResult browseDirectory(const std::string& path, bool includeFolders, FileList& out,
                           const std::string& area = {}) const;
  DlResult browseDirectory(const std::string& path, bool includeFolders, const std::string& regex, FileList& out,
                           const std::string& area = {}) const;

 private:
  IClient* client() const { return m_client.load(std::memory_order_acquire); }
  // "." and ".." segments and repeated separators taken out of an absolute
  // path; false when ".." would climb above "/".
  [[gnu::visibility("hidden")]] static bool normalise(const std::string& path, std::string& out);
  // The real location of an absolute normalised path whose tail need not
  // exist yet: the existing part resolved, the rest appended.
  [[gnu::visibility("hidden")]] static std::string realLocation(const std::string& path);
  // Whether a copy of the folder `source` into `destination` would land
  // inside the source itself (and so never end).
  [[gnu::visibility("hidden")]] static bool copiesIntoItself(const std::string& destination, const std::string& source);
  // Base folder for a value of SNAP_COMMON (null: not set): "/" and every
  // non-empty segment followed by "/"; unset: the working directory's real
  // path and "/", or "./" when that cannot be resolved.
  [[gnu::visibility("hidden")]] static std::string basePathFor(const char* snapCommon);
  // The path rule followed by the confinement to `area` (empty: the root);
  // the path becomes the normalised absolute path.
  [[gnu::visibility("hidden")]] DlResult resolvePath(std::string& path, bool createFolder, bool rootFlag, const std::string& area) const;
  // True when `path` (absolute) lies inside `area`, both by their real
  // location; records the refusal as last error.
  [[gnu::visibility("hidden")]] bool isInside(const std::string& path, const std::string& area) const;
  // True when the base folder or an existing folder or file of `normalPath`
  // below it is a symbolic link; `link` names the first.
  [[gnu::visibility("hidden")]] bool linkAtOrBelowBase(const std::string& normalPath, std::string& link) const;
  // The folder holding the file `path` (absolute, normalised, confined),
  // opened from the base folder without following a link at or below it;
  // `name` gets the file's name. Folders missing on the way are created
  // when `create`. A path outside the base is opened by its name.
  [[gnu::visibility("hidden")]] DlResult openFolderOf(const std::string& path, bool create, folder::Fd& dir, std::string& name) const;
  // The folder `path` itself, opened the same way; a link is refused.
  [[gnu::visibility("hidden")]] DlResult openFolder(const std::string& path, bool create, folder::Fd& dir) const;
  // A file of the store replaced atomically by what `fill` writes, never
  // through a link.
  [[gnu::visibility("hidden")]] DlResult writeStoreFile(const std::string& path, FileAccess access, const std::function<bool(int fd)>& fill) const;
  // A file of the store, whole, never read through a link.
  [[gnu::visibility("hidden")]] DlResult readStoreFile(const std::string& path, std::string& out) const;
  // Parses a file's JSON text; deeper nesting than kMaxJsonDepth is refused
  // like a syntax error, since writing such a document back would recurse
  // without bound. Throws a std::exception on failure.
  [[gnu::visibility("hidden")]] static nlohmann::json parseDocument(const std::string& text);
  static constexpr size_t kMaxJsonDepth = 256;
  bool checkClientAvailable() const;

  std::string m_rootPath;
  std::string m_basePath;
  DatalayerSystem* m_system;
  std::atomic<IClient*> m_client{nullptr};
  FileSystemHelper m_fileSystem;
  IFlatbufferJson* m_converter;
};

}  // namespace comm::datalayer
