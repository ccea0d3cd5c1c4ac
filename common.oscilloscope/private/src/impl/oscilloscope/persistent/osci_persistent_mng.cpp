/*
 * Saves the oscilloscope instances and the storage settings as JSON files through a table of
 * persistence functions, and loads them back. A save clears the folder of stale entries, writes
 * one file for each instance and then the storage file. A load first asks whether the instances'
 * states and the number of files allow it, and only then replaces instances by what the files
 * describe. Both start either from a folder name or from a Data Layer request, whose phase decides
 * whether a load only queries or really loads. The mutex is recursive because the locking methods
 * call one another while they hold it.
 */
#include "comm/osci/osci_persistent_mng.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <set>
#include <string>
#include <string_view>
#include <system_error>

#include <nlohmann/json.hpp>

#include "comm/datalayer/filesystem_helper.h"
#include "comm/datalayer/persistence_helper_itf.h"
#include "comm/datalayer/safe_folders.h"
#include "comm/osci/osci_component.h"
#include "comm/osci/osci_diag.h"
#include "comm/osci/osci_instance.h"
#include "comm/osci/osci_instances_mng.h"
#include "comm/osci/osci_node_tree.h"
#include "comm/osci/osci_state.h"
#include "comm/osci/osci_storage.h"
#include "oscilloscope/persistent/persistence_phase.h"
#include "persistence_param_generated.h"
#include "provider/nodes/scopes/node_scopes.h"
#include "provider/nodes/scopes/node_scopes_storage.h"

namespace comm::osci {

namespace {
using comm::datalayer::DlResult;
using comm::datalayer::Variant;
using comm::datalayer::VariantType;

constexpr const char* NULL_HANDLE_TEXT = "The Data Layer client/instance manage/persistent helper handle is NULL";

// Searches the whole path, so the storage file is recognised in a relative listing as well as in
// an absolute one.
bool containsStorageFile(const std::string& path) { return path.find(OSCI_STORAGE_FILE) != std::string::npos; }

std::string instanceAddress(const std::string& name) {
  const std::string_view pattern = NodeTree.instCfg;
  const std::size_t star = pattern.find('*');
  std::string address(pattern.substr(0, star));
  address += name;
  if (star != std::string_view::npos) address += pattern.substr(star + 1);
  return address;
}
}  // namespace

OsciPersistentMng::OsciPersistentMng(std::shared_ptr<IOsciInstancesMng> instMng, comm::datalayer::IClient* client,
                                     const PersistenceHelperItf* persistence, std::shared_ptr<IOsciStorage> storage)
    : m_client(client), m_persistence(persistence), m_instMng(std::move(instMng)), m_storage(std::move(storage)) {
  // A table that lacks one of these functions is treated like no table at all, so the methods can
  // test m_persistence alone before they call through it.
  if (persistence != nullptr &&
      (persistence->PST_saveDataaddress == nullptr || persistence->PST_saveDataTypeaddress == nullptr ||
       persistence->PST_loadData == nullptr ||
       persistence->PST_fileExists == nullptr || persistence->PST_browseDirectoryRegex == nullptr ||
       persistence->PST_deleteFile == nullptr || persistence->PST_deleteDirectory == nullptr ||
       persistence->PST_getAbsolutePath == nullptr ||
       persistence->PST_getRootPath == nullptr)) {
    m_persistence = nullptr;
  }
}

// The client passed to the constructor as a raw pointer belongs to this object from then on; the
// caller must not delete it.
OsciPersistentMng::~OsciPersistentMng() { delete m_client; }

void OsciPersistentMng::setOsciCmpIf(IOsciComponent* component) {
  std::lock_guard<std::recursive_mutex> lock(m_mutex);
  m_component = component;
}

IOsciComponent* OsciPersistentMng::getOsciCmpIf() {
  std::lock_guard<std::recursive_mutex> lock(m_mutex);
  return m_component;
}

// The meaning of `folder` depends on `name`. Without a name it is a folder and gets a closing
// slash: "x" becomes "x/". With a name it is already the full path of the file and is returned
// unchanged. If it is empty, the default folder is used, with the name "A" as OSCI_CFG_FOLDER
// followed by "A.json".
std::string OsciPersistentMng::determineWorkPath(const std::string& folder, const std::string& name) {
  if (folder.empty()) return name.empty() ? std::string(OSCI_CFG_FOLDER) : std::string(OSCI_CFG_FOLDER) + name + ".json";
  if (!name.empty()) return folder;
  const char last = folder.back();
  return (last == '/' || last == '\\') ? folder : folder + "/";
}

std::string OsciPersistentMng::getFileNameFromPath(const std::string& path) {
  size_t cut = path.rfind('/');
  // A backslash counts as separator only in a path that has no slash.
  if (cut == std::string::npos) cut = path.rfind('\\');
  std::string name = cut == std::string::npos ? path : path.substr(cut + 1);
  // Only the last extension goes: "a/b/Osci1.json" gives "Osci1" and "A.b.json" gives "A.b". A
  // file called just ".json" gives an empty name, which getFileInfoFromPath refuses.
  const size_t dot = name.rfind('.');
  if (dot != std::string::npos) name.erase(dot);
  return name;
}

// The file name alone decides which instance a file belongs to: name and node address are both
// derived from it. `out` is written only on success.
OsciResult OsciPersistentMng::getFileInfoFromPath(const std::string& path, FileInformation& out) {
  const std::string name = getFileNameFromPath(path);
  if (path.empty() || name.empty()) {
    OSCI_TRACE_ERR("Could not extract information from file path!");
    return ERR_OSCI_FAILED;
  }
  out.name = name;
  out.uri = instanceAddress(name);
  out.filePath = path;
  return OSCI_OK;
}

// Tells whether a load may use this folder. The empty folder passes because it stands for the
// default one; a path that cannot be resolved is refused, as is one for which the root is unknown.
bool OsciPersistentMng::isFolderBelowRoot(const std::string& folder) {
  if (folder.empty()) return true;
  if (folder[0] == '\\' || folder[0] == '~' || folder[0] == '.') return false;
  // Relative to the root, or absolute; ".." and links are judged where they
  // lead.
  std::filesystem::path relative(folder);
  if (folder.find('\\') != std::string::npos) return false;
  if (m_persistence == nullptr) return false;
  std::string root;
  if (static_cast<int32_t>(DlResult(m_persistence->PST_getRootPath(m_persistence->handle, &root))) < 0 || root.empty()) return false;
  std::error_code error;
  const auto realRoot = std::filesystem::weakly_canonical(root, error);
  if (error) return false;
  // Joining an absolute path to the root yields that absolute path itself, so both forms end up in
  // one comparison. weakly_canonical resolves links and ".." and also accepts a tail that does not
  // exist yet, so a folder that is missing on disk can still be judged.
  const auto realFolder = std::filesystem::weakly_canonical(std::filesystem::path(root) / relative, error);
  if (error) return false;
  auto rootIt = realRoot.begin();
  auto folderIt = realFolder.begin();
  // Compares component by component, since a plain text prefix would take /data/cfg2 for a folder
  // below /data/cfg. The root itself passes too.
  for (; rootIt != realRoot.end(); ++rootIt, ++folderIt) {
    if (rootIt->empty()) continue;
    if (folderIt == realFolder.end() || *rootIt != *folderIt) return false;
  }
  return true;
}

// Needs a valid m_persistence, which the callers check. An empty listing gives OSCI_OK_NO_FILE, so
// "nothing there" stays distinct from ERR_PERSIST_501, "could not be read", on which a load must
// stop before it deletes instances.
OsciResult OsciPersistentMng::getAvailableFiles(const std::string& folder, int, std::vector<std::string>& out) {
  out.clear();
  const std::string regex = "(.*).json";
  const DlResult result(m_persistence->PST_browseDirectoryRegex(m_persistence->handle, &folder, false, &regex, &out));
  // Only a folder the system says is not there is a configuration without
  // instances: one that is on disk but refused, or one the system cannot
  // even look for (a name too long for any folder), is none, and a load
  // that took it for one would delete every instance.
  std::error_code unknown;
  // For a relative folder the service's DL_INVALID_VALUE is enough. An absolute one must also be
  // absent on disk, and the lookup itself must have ended without an error.
  const bool missing = !std::filesystem::path(folder).is_absolute() ||
                       (!std::filesystem::exists(folder, unknown) && !unknown);
  if (static_cast<int32_t>(result) >= 0 || (result == static_cast<uint32_t>(comm::datalayer::DL_INVALID_VALUE) && !folder.empty() && missing)) {
    // A failed listing may have left entries behind; a missing folder has to come out as an empty
    // list.
    if (static_cast<int32_t>(result) < 0) out.clear();
    OSCI_TRACE_MSG("Number of found oscilloscope configuration files: %d", static_cast<int>(out.size()));
    return out.empty() ? OSCI_OK_NO_FILE : OSCI_OK;
  }
  OSCI_TRACE_ERR("Could not read configuration folder! FolderPath: %s, and DlError: %s", folder.c_str(),
                 result.toString());
  return ERR_PERSIST_501;
}

OsciResult OsciPersistentMng::extractPersistenceData(const Variant& request, std::string& configurationPath,
                                                     std::string& id, std::string& phase) {
  // The size is checked before the root offset is read from the first bytes of the buffer.
  if (request.getType() != VariantType::FLATBUFFERS || request.getData() == nullptr || request.getSize() < 12) {
    return ERR_OSCI_PERSIST_0B;
  }
  const auto* data = static_cast<const uint8_t*>(request.getData());
  const uint32_t root = flatbuffers::ReadScalar<uint32_t>(data);
  if (root >= request.getSize()) return ERR_OSCI_PERSIST_0B;
  // The verifier, limited to a nesting of 64 and 1000000 tables, has to run before any accessor,
  // because the accessors follow the offsets in the buffer without checking them.
  flatbuffers::Verifier verifier(data, request.getSize(), 64, 1000000);
  if (!verifier.VerifyBuffer<comm::datalayer::PersistenceParam>(nullptr)) return ERR_OSCI_PERSIST_0B;
  const auto* param = flatbuffers::GetRoot<comm::datalayer::PersistenceParam>(data);
  // Only the configuration path is required. When id or phase are absent, the caller's strings
  // stay as they were, which is empty for the callers here.
  if (param->configurationPath() == nullptr) return ERR_OSCI_PERSIST_0B;
  configurationPath = param->configurationPath()->str();
  if (param->id() != nullptr) id = param->id()->str();
  if (param->phase() != nullptr) phase = param->phase()->str();
  return OSCI_OK;
}

// Fetches the schema that PST_loadData is given along with a JSON file to produce the flatbuffer.
// Without it no file can be loaded, so both loaders ask for it before they touch the file.
OsciResult OsciPersistentMng::readSchema(const std::string& typeAddress, Variant& schema) {
  if (m_client == nullptr || static_cast<int32_t>(m_client->readSync(typeAddress, &schema, "")) < 0) {
    OSCI_TRACE_ERR("Get metadata error from regist address: %s", typeAddress.c_str());
    return ERR_PERSIST_502;
  }
  return OSCI_OK;
}

OsciResult OsciPersistentMng::absoluteFolder(const Variant& request, std::string& out) {
  const std::string relative = OSCI_CFG_FOLDER;
  out.clear();
  if (m_persistence->PST_getAbsolutePath == nullptr ||
      static_cast<int32_t>(DlResult(m_persistence->PST_getAbsolutePath(m_persistence->handle, &request, &relative, &out))) < 0 ||
      out.empty()) {
    // Without the folder neither clear nor read anything; the request named
    // a folder that is not allowed.
    return ERR_OSCI_PERSIST_0B;
  }
  // Callers append file names directly, so the folder has to end in a slash: /x/cfg becomes
  // /x/cfg/ and a file in it /x/cfg/Osci1.json.
  if (out.back() != '/') out += '/';
  return OSCI_OK;
}

OsciResult OsciPersistentMng::saveCfg(std::string name, std::string address, std::string filePath) {
  std::lock_guard<std::recursive_mutex> lock(m_mutex);
  if (m_client == nullptr || !m_instMng || m_persistence == nullptr) {
    OSCI_TRACE_ERR("null ptr for dependeced interface!");
    return ERR_OSCI_NULLPTR;
  }
  if (name.empty() || address.empty()) {
    OSCI_TRACE_ERR("Invalid argument! Abort save operation...");
    return ERR_OSCI_PERSIST_0B;
  }
  // A given filePath is used as it stands, as the full path of the file; an empty one leads to the
  // default folder and the instance's name.
  const std::string target = determineWorkPath(filePath, name);
  OSCI_TRACE_MSG("Save oscilloscope instance config: name: %s, FilePath: %s, URI: %s", name.c_str(), target.c_str(),
                 address.c_str());
  std::shared_ptr<IOsciInstance> instance;
  // The instance is only looked up to make sure it still exists. Its data is not taken from here:
  // the service reads it from the node at `address`.
  if (m_instMng->getInstanceIf(name, instance) != OSCI_OK || !instance) {
    OSCI_TRACE_ERR("Could not find requested profile with name: %s! Abort save operation...", name.c_str());
    return ERR_OSCI_DIAG_VANISHED;
  }
  const DlResult result(m_persistence->PST_saveDataaddress(m_persistence->handle, &address, &target));
  if (static_cast<int32_t>(result) < 0) {
    OSCI_TRACE_ERR("Could not save profile with name: %s, and   DlError: %s!", name.c_str(), result.toString());
    return ERR_PERSIST_501;
  }
  return OSCI_OK;
}

namespace {

// The JSON text, or an empty text for one that holds no UTF-8.
std::string jsonText(const nlohmann::json& value, int indent) {
  // With the strict handler, dump throws on text that is not UTF-8. An empty result is a clear
  // sign of failure, since even an empty string is dumped as two quotes. An indent of -1 puts
  // everything on one line.
  try {
    return value.dump(indent, ' ', false, nlohmann::json::error_handler_t::strict);
  } catch (const nlohmann::json::exception&) {
    return {};
  }
}

}  // namespace

// The storage file holds the InfluxDB token. Its node shows the token
// masked, so a save that let the service read the node would store the mask
// and lose the token: the settings are handed to the service as a value,
// without the token, in its own form, and the token is then put into that
// form in a file that only its owner reads.
OsciResult OsciPersistentMng::saveStorage() {
  std::lock_guard<std::recursive_mutex> lock(m_mutex);
  if (m_persistence == nullptr || !m_storage) return ERR_OSCI_NULLPTR;
  fbtypes::osciStorageFb record;
  m_storage->getStorageProps(record);
  const std::string token = std::move(record.influxDB.token);
  // A moved-from string has no specified content, so it is cleared explicitly to keep the token
  // out of the value handed to the service.
  record.influxDB.token.clear();
  // A token that is no UTF-8 cannot be written as it is: the save fails
  // before it touches the file.
  if (jsonText(nlohmann::json(token), -1).empty()) return ERR_PERSIST_501;
  flatbuffers::FlatBufferBuilder builder(1024);
  // Otherwise the builder would leave out scalar fields that equal their defaults, and the record
  // passed on would lack them.
  builder.ForceDefaults(true);
  builder.Finish(NodeScopesStorage::generateFlatbufferData(builder, record));
  Variant value;
  value.setFlatbuffers(builder.GetBufferPointer(), builder.GetSize());
  const std::string type = OSCI_STORAGE_TYPE;
  const std::string file = OSCI_STORAGE_FILE;
  std::string root;
  std::string text;
  // The order matters, and each step runs only if the one before succeeded: the service writes the
  // file, then the root is fetched, then the file is read back from below it. The service takes
  // the name relative to the root, while direct file access needs the full path.
  bool saved = static_cast<int32_t>(DlResult(m_persistence->PST_saveDataTypeaddress(m_persistence->handle, &value, &type, &file))) >= 0 &&
               m_persistence->PST_getRootPath != nullptr &&
               static_cast<int32_t>(DlResult(m_persistence->PST_getRootPath(m_persistence->handle, &root))) >= 0 &&
               comm::datalayer::FileSystemHelper::readFileAsString(root + "/" + file, text);
  if (saved) {
    // Parsing without exceptions turns broken text into a discarded value, which is no object, so
    // the check below catches it as well.
    nlohmann::json document = nlohmann::json::parse(text, nullptr, false);
    saved = document.is_object() && document.contains("influxDB") && document["influxDB"].is_object();
    if (saved) {
      document["influxDB"]["token"] = token;
      const std::string out = jsonText(document, 4);
      saved = !out.empty() && comm::datalayer::FileSystemHelper::createAndWriteFile(
                                  root + "/" + file, out, comm::datalayer::FileAccess::Private);
    }
  }
  if (!saved) {
    OSCI_TRACE_ERR("Could not save storage data");
    return ERR_PERSIST_501;
  }
  return OSCI_OK;
}

namespace {

// Where a listed path lies: a relative one below the persistence root.
std::filesystem::path locationOf(const std::string& root, const std::string& listed) {
  // Brings listed paths into one form, so that the same file compares equal whether the listing
  // gave it relative, absolute or through a link. If it cannot be resolved on disk, the path is at
  // least normalised as text.
  std::filesystem::path path(listed);
  if (!path.is_absolute()) path = std::filesystem::path(root) / path;
  std::error_code error;
  const auto real = std::filesystem::weakly_canonical(path, error);
  return error ? path.lexically_normal() : real;
}

// True only for something strictly inside the folder: /r/cfg/a.json lies below /r/cfg, but /r/cfg
// does not lie below itself. The comparison goes by components, so /r/cfg2 does not count either.
bool liesBelow(const std::filesystem::path& path, const std::filesystem::path& folder) {
  auto folderIt = folder.begin();
  auto pathIt = path.begin();
  for (; folderIt != folder.end(); ++folderIt, ++pathIt) {
    if (folderIt->empty()) continue;
    if (pathIt == path.end() || *folderIt != *pathIt) return false;
  }
  return pathIt != path.end();
}

// Lists a folder's files and its folders apart.
bool listFolder(const PersistenceHelperItf* pst, const std::string& folder, std::vector<std::string>& files,
                std::vector<std::string>& folders) {
  const std::string any = "(.*)";
  std::vector<std::string> entries;
  // The two listings differ in one flag. What appears in the first but not in the second is taken
  // for a folder: entries "a.json" and "sub" against files "a.json" leave "sub".
  if (static_cast<int32_t>(DlResult(pst->PST_browseDirectoryRegex(pst->handle, &folder, true, &any, &entries))) < 0 ||
      static_cast<int32_t>(DlResult(pst->PST_browseDirectoryRegex(pst->handle, &folder, false, &any, &files))) < 0) {
    // Files from a listing that only half succeeded must not be acted upon.
    files.clear();
    return false;
  }
  folders.clear();
  for (const auto& entry : entries) {
    if (std::find(files.begin(), files.end(), entry) == files.end()) folders.push_back(entry);
  }
  return true;
}

// Removes what a listed folder holds but the files named in `kept` and the
// storage file; a folder that holds the storage file is cleared the same
// way instead of being removed.
bool clearFolder(const PersistenceHelperItf* pst, const std::string& folder, const std::vector<std::string>& files,
                 const std::vector<std::string>& folders, const std::set<std::string>& kept, const std::string& root,
                 const std::filesystem::path& storage) {
  // A failed removal is remembered and traced, but the rest is still cleared. `folder` must end in
  // a slash, because bare names are appended to it.
  bool cleared = true;
  auto traceFailure = [&cleared](const DlResult& result) {
    OSCI_TRACE_ERR("Could not clear oscilloscope configuration folder! and  DlError: %s", result.toString());
    cleared = false;
  };
  for (const auto& path : files) {
    // The listing may give names in another form than the folder.
    const size_t cut = path.find_last_of("/\\");
    const std::string file = cut == std::string::npos ? path : path.substr(cut + 1);
    // Kept files are matched by bare name, the storage file by its resolved location, so a file
    // that merely shares the storage file's name elsewhere is not spared.
    if (kept.count(file) != 0 || locationOf(root, path) == storage) continue;
    // A listed path that contains a slash is used as it is; a bare name is placed in the folder,
    // so "x.json" in "/a/" becomes "/a/x.json".
    const std::string target = (path.find('/') == std::string::npos) ? folder + file : path;
    const DlResult removed(pst->PST_deleteFile(pst->handle, &target));
    if (static_cast<int32_t>(removed) < 0) traceFailure(removed);
  }
  for (const auto& path : folders) {
    const std::string target = (path.find('/') == std::string::npos) ? folder + path : path;
    // The whole folder cannot be deleted when the storage file is somewhere inside it, at whatever
    // depth. The recursion then gets an empty set of kept names, since instance files are written
    // only at the top level, and it gets the slash that the name joining needs.
    if (liesBelow(storage, locationOf(root, target))) {
      std::vector<std::string> innerFiles, innerFolders;
      if (!listFolder(pst, target, innerFiles, innerFolders) ||
          !clearFolder(pst, target + "/", innerFiles, innerFolders, {}, root, storage)) {
        cleared = false;
      }
      continue;
    }
    const DlResult removed(pst->PST_deleteDirectory(pst->handle, &target));
    if (static_cast<int32_t>(removed) < 0) traceFailure(removed);
  }
  return cleared;
}

}  // namespace

// The folder is cleared first, but of nothing the save writes again: the
// file of each instance is replaced by its new one (atomically, by the
// service), so an instance whose file cannot be written keeps its last
// saved one, and the storage file below the root stays until it is
// rewritten. A folder that cannot be listed is cleared whole by the service.
OsciResult OsciPersistentMng::executeCfgSave(const std::string& folder, int) {
  std::lock_guard<std::recursive_mutex> lock(m_mutex);
  // The names are taken once and used for both clearing and writing, so the files spared are those
  // of the instances saved below. Callers must have checked m_instMng and m_persistence and pass a
  // folder that ends in a slash.
  const std::vector<std::string> names = m_instMng->getInstances();
  std::vector<std::string> files;
  std::vector<std::string> folders;
  if (!listFolder(m_persistence, folder, files, folders)) {
    const DlResult clearedFolder(m_persistence->PST_deleteDirectory(m_persistence->handle, &folder));
    if (static_cast<int32_t>(clearedFolder) < 0) {
      OSCI_TRACE_ERR("Could not clear oscilloscope configuration folder! and  DlError: %s", clearedFolder.toString());
      return ERR_PERSIST_501;
    }
  } else if (!files.empty() || !folders.empty()) {
    // The storage file is known by where it lies below the root.
    std::string root;
    const DlResult rooted(m_persistence->PST_getRootPath(m_persistence->handle, &root));
    // Without the root the storage file could not be told from the others, so nothing is deleted
    // and the save ends here.
    if (static_cast<int32_t>(rooted) < 0 || root.empty()) {
      OSCI_TRACE_ERR("Could not clear oscilloscope configuration folder! and  DlError: %s", rooted.toString());
      return ERR_PERSIST_501;
    }
    std::set<std::string> kept;
    for (const auto& name : names) kept.insert(name + ".json");
    // A file that is left would bring an instance back that is gone.
    if (!clearFolder(m_persistence, folder, files, folders, kept, root, locationOf(root, OSCI_STORAGE_FILE))) {
      return ERR_PERSIST_501;
    }
  }
  // One failing instance does not keep the others, or the storage settings, from being saved. Of
  // several instance errors the first is returned, but an error of the storage file takes
  // precedence.
  OsciResult firstFailure = OSCI_OK;
  for (const auto& name : names) {
    const std::string path = folder + name + ".json";
    OSCI_TRACE_MSG("Prepared to load oscilloscope instance configuration with name: %s", path.c_str());
    const OsciResult saved = saveCfg(name, instanceAddress(name), path);
    if (saved != OSCI_OK) {
      OSCI_TRACE_ERR("Could not save data of instanc config with name: %s", name.c_str());
      if (firstFailure == OSCI_OK) firstFailure = saved;
    }
  }
  OsciResult result = saveStorage();
  if (result != OSCI_OK) {
    OSCI_TRACE_ERR("Could not save the storage data");
  } else {
    OSCI_TRACE_MSG("Saving Oscilloscope system configuration finished!");
  }
  // An instance that could not be saved fails the whole save.
  if (result == OSCI_OK && firstFailure != OSCI_OK) result = firstFailure;
  return result;
}

// Entry for a save by folder name; an empty name selects the default folder. Unlike the entry with
// a request, it also reports failures as a diagnosis.
OsciResult OsciPersistentMng::saveSystemCfg(std::string folder) {
  std::lock_guard<std::recursive_mutex> lock(m_mutex);
  OSCI_TRACE_MSG("Start to save the system configurations for oscilloscope!");
  if (m_client == nullptr || !m_instMng || m_persistence == nullptr) {
    OSCI_TRACE_ERR("null ptr for dependeced interface!");
    OSCI_DIAG(0x100F0004, 0x0C310850, "Oscilloscope/system/Save", "%s", NULL_HANDLE_TEXT);
    return ERR_OSCI_NULLPTR;
  }
  const std::string workPath = determineWorkPath(folder, "");
  OSCI_TRACE_MSG("determineWorkPath: input folderPath: %s, get workPath: %s", folder.c_str(), workPath.c_str());
  const OsciResult result = executeCfgSave(workPath);
  if (result != OSCI_OK) {
    OSCI_TRACE_ERR("Error in SaveSystemCfg process with real path: %s", workPath.c_str());
    OSCI_DIAG(0x100F0009, 0x0C310397, "Oscilloscope/system/Save", "save path is '%s'", workPath.c_str());
  }
  return result;
}

OsciResult OsciPersistentMng::saveSystemCfg(const Variant& request) {
  std::lock_guard<std::recursive_mutex> lock(m_mutex);
  OSCI_TRACE_MSG("Start to save the system configuration.");
  if (m_persistence == nullptr || !m_instMng) {
    OSCI_TRACE_ERR("Null-pointer detected! Abort save system configuration...");
    return ERR_OSCI_NULLPTR;
  }
  std::string path, id, phase;
  // Parsing serves as a check of the request; the folder to write to is resolved by the service
  // from the request in absoluteFolder.
  OsciResult result = extractPersistenceData(request, path, id, phase);
  if (result != OSCI_OK) return result;
  std::string folder;
  result = absoluteFolder(request, folder);
  if (result != OSCI_OK) return result;
  return executeCfgSave(folder);
}

OsciResult OsciPersistentMng::loadStorage() {
  std::lock_guard<std::recursive_mutex> lock(m_mutex);
  if (m_client == nullptr || m_persistence == nullptr || !m_storage) return ERR_OSCI_NULLPTR;
  Variant schema;
  OsciResult result = readSchema(OSCI_STORAGE_TYPE, schema);
  if (result != OSCI_OK) return result;
  const std::string file = OSCI_STORAGE_FILE;
  if (!m_persistence->PST_fileExists(m_persistence->handle, &file)) return ERR_PERSIST_501;
  Variant value;
  // A load that succeeds but yields another type or no bytes counts as failed, because the
  // verifier below needs a flatbuffer to work on.
  const bool loaded = static_cast<int32_t>(DlResult(m_persistence->PST_loadData(m_persistence->handle, &file, &schema, &value))) >= 0 &&
                      value.getType() == VariantType::FLATBUFFERS && value.getSize() != 0;
  if (!loaded) {
    OSCI_DIAG(0x100F0009, 0x0C310396, "Oscilloscope/Load", "Cloud not load data in storage, json file may invalid");
    return ERR_PERSIST_501;
  }
  fbtypes::osciStorageFb record;
  // The data comes from a file that may have been edited, so it is verified before GetRoot and the
  // extraction follow its offsets.
  flatbuffers::Verifier verifier(static_cast<const uint8_t*>(value.getData()), value.getSize(), 64, 1000000);
  if (!verifier.VerifyBuffer<fbtypes::storage>(nullptr) ||
      NodeScopesStorage::extractFlatbufferData(flatbuffers::GetRoot<fbtypes::storage>(value.getData()), record) !=
          OSCI_OK) {
    OSCI_DIAG(0x100F0009, 0x0C310396, "Oscilloscope/Load", "Invalid flatbuffer data of storage");
    return ERR_PERSIST_501;
  }
  // Local status and the InfluxDB enable flag are set to false whatever the file holds: a load
  // brings the settings back, token included, without switching either on.
  m_storage->setLocalStatus(false);
  record.influxDB.enable = false;
  return m_storage->setInfluxDBProp(record.influxDB);
}

// Replaces one instance by the content of its file. Everything that can be checked beforehand
// (schema, file, flatbuffer, name) is checked while the present instance is still untouched; only
// then is it deleted, created anew and configured.
OsciResult OsciPersistentMng::loadCfg(std::string name, std::string address, std::string filePath) {
  std::lock_guard<std::recursive_mutex> lock(m_mutex);
  if (m_client == nullptr || !m_instMng || m_persistence == nullptr) {
    OSCI_TRACE_ERR("null ptr for dependeced interface!");
    return ERR_OSCI_NULLPTR;
  }
  if (name.empty() || address.empty()) {
    OSCI_TRACE_ERR("Invalid argument! Abort load operation...");
    return ERR_OSCI_PERSIST_0B;
  }
  const std::string source = determineWorkPath(filePath, name);
  OSCI_TRACE_MSG("Load oscilloscope instance config: name: %s, FilePath: %s, URI: %s", name.c_str(), source.c_str(),
                 address.c_str());
  Variant schema;
  // The schema comes from the type address of the configuration, not from `address`, which is the
  // node of the single instance.
  OsciResult result = readSchema(m_cfgTypeAddress, schema);
  if (result != OSCI_OK) return result;
  if (!m_persistence->PST_fileExists(m_persistence->handle, &source)) return ERR_PERSIST_501;
  Variant value;
  if (static_cast<int32_t>(DlResult(m_persistence->PST_loadData(m_persistence->handle, &source, &schema, &value))) < 0 ||
      value.getType() != VariantType::FLATBUFFERS || value.getSize() == 0) {
    OSCI_DIAG(0x100F0009, 0x0C310396, "Oscilloscope/Load", "Could not load data in %s, json file may invalid",
              name.c_str());
    return ERR_PERSIST_501;
  }
  fbtypes::osciConfigFb record;
  flatbuffers::Verifier verifier(static_cast<const uint8_t*>(value.getData()), value.getSize(), 64, 1000000);
  if (!verifier.VerifyBuffer<fbtypes::OscilloscopeCfg>(nullptr) ||
      NodeScopesConfig::extractFlatbufferData(flatbuffers::GetRoot<fbtypes::OscilloscopeCfg>(value.getData()),
                                              record) != OSCI_OK) {
    OSCI_DIAG(0x100F0009, 0x0C310396, "Oscilloscope/Load", "Invalid flatbuffer data of the %s", name.c_str());
    return ERR_PERSIST_501;
  }
  // createInstance would refuse a bad name as well, but only after the old instance had been
  // deleted.
  if (!OsciCfgNameCheck::isObjNameValid(name)) {
    OSCI_DIAG(0x100F0009, 0x0C310396, "Oscilloscope/Load", "InValid instance name:'%s'", name.c_str());
    return ERR_INSTANCE_NAME_INVALID;
  }
  // The file's record is known to be readable before the instance is replaced.
  // A record the configuration refuses brings the working one back.
  std::shared_ptr<IOsciInstance> instance;
  bool hadInstance = false;
  fbtypes::osciConfigFb previous;
  if (m_instMng->getInstanceIf(name, instance) == OSCI_OK && instance) {
    // The old configuration has to be read before the deletion. If it cannot be read, there is
    // nothing to restore later and hadInstance stays false.
    hadInstance = instance->getInstCfgProp(previous) == OSCI_OK;
    // When the manager refuses the deletion, the creation below reports a duplicate and the lookup
    // finds the old instance, which then takes the new record.
    m_instMng->deleteInstance(name);
  }
  // Lets go of the old instance, so that it can be destroyed before its successor is made, unless
  // somebody else holds it.
  instance.reset();
  m_instMng->createInstance(name);
  if (m_instMng->getInstanceIf(name, instance) != OSCI_OK || !instance) return ERR_OSCI_NULLPTR;
  // The file name wins over the name stored in the record: a file copied from Osci1.json to
  // Osci2.json loads as Osci2.
  record.name = name;
  result = instance->setInstCfgProp(record);
  // The refused instance is removed even if there was none before, so no half configured one
  // remains. The caller gets the error of the refused record, not the outcome of the restoring.
  if (result != OSCI_OK) {
    instance.reset();
    m_instMng->deleteInstance(name);
    if (hadInstance) {
      std::shared_ptr<IOsciInstance> restored;
      m_instMng->createInstance(name);
      if (m_instMng->getInstanceIf(name, restored) == OSCI_OK && restored) restored->setInstCfgProp(previous);
    }
    return result;
  }
  return OSCI_OK;
}

// Checks whether a load could go ahead and changes no instance. It uses m_persistence through
// getAvailableFiles, so callers have to check that pointer first.
OsciResult OsciPersistentMng::queryCfgLoad(const std::string& folder) {
  std::lock_guard<std::recursive_mutex> lock(m_mutex);
  OSCI_TRACE_MSG("Start to queryCfgLoad for oscilloscope loadSystemCfg operation !");
  if (!m_instMng) {
    OSCI_TRACE_ERR("Error! null ptr for dependeced interface!");
    return ERR_OSCI_NULLPTR;
  }
  if (m_component == nullptr) {
    OSCI_TRACE_ERR("osci component as nullptr");
    return ERR_OSCI_NULLPTR;
  }
  auto system = m_component->getSystemStateComponent();
  // 3 is the value OsciInstancesMng::updateInstMngState sets while an instance is busy.
  if (system && system->getState().getState() == 3) {
    OSCI_DIAG(0x100F0009, 0x0C310396, "Oscilloscope/Load", "Loading configuration not possible in current state! ");
    return ERR_OSCI_PERSIST_10;
  }
  // The component state is a summary, so each instance is asked as well. Only unconfigured,
  // configured and complete ones may be replaced; one instance in another state refuses the whole
  // load.
  for (const auto& name : m_instMng->getInstances()) {
    std::shared_ptr<IOsciInstance> instance;
    if (m_instMng->getInstanceIf(name, instance) != OSCI_OK || !instance) return ERR_INSTANCE_NOT_EXIST;
    OsciStateEnum state = OSCI_STATE_UNCONFIGURED;
    instance->getInstOpstate(state);
    if (state != OSCI_STATE_UNCONFIGURED && state != OSCI_STATE_CONFIGURED && state != OSCI_STATE_COMPLETE) {
      OSCI_DIAG(0x100F0009, 0x0C310396, "Oscilloscope/Load", "Instance state not in loadable states with given name: %s",
                name.c_str());
      return ERR_PERSIST_331;
    }
  }
  const std::string workPath = determineWorkPath(folder, "");
  OSCI_TRACE_MSG("Path of oscilloscope configuration files: %s and WorkPath: %s", folder.c_str(), workPath.c_str());
  std::vector<std::string> files;
  const OsciResult listed = getAvailableFiles(workPath, 0, files);
  // Only an unreadable folder stops here. OSCI_OK_NO_FILE goes on and ends as OSCI_OK, so an empty
  // or missing folder is loadable.
  if (listed == ERR_PERSIST_501) return listed;
  std::sort(files.begin(), files.end());
  // The storage file is no instance and must not count against the limit: a folder with exactly
  // OSCI_MAX_INSTANCE_FILES instance files plus the storage file still passes.
  files.erase(std::remove_if(files.begin(), files.end(), containsStorageFile), files.end());
  if (files.size() > OSCI_MAX_INSTANCE_FILES) {
    OSCI_DIAG(0x100F0009, 0x0C310396, "Oscilloscope/Load",
              "restored oscilloscope instances amount beyond MAX limitation! the num is: %d",
              static_cast<int>(files.size()));
    return ERR_INSTANCE_LIMIT;
  }
  return OSCI_OK;
}

// Without a list of names, every instance is up for replacement.
OsciResult OsciPersistentMng::executeCfgLoad(const std::string& folder, int) { return loadFiles(folder, nullptr); }

// Deletes the instances to be replaced and then loads the folder's files. With a null `replaced`
// that is all of them, otherwise just those named. If A and B exist and the list holds only A, A
// is deleted and loaded from A.json, while B stays and B.json is skipped.
OsciResult OsciPersistentMng::loadFiles(const std::string& folder, const std::vector<std::string>* replaced) {
  std::lock_guard<std::recursive_mutex> lock(m_mutex);
  const std::string workPath = determineWorkPath(folder, "");
  OSCI_TRACE_MSG("Path of oscilloscope configuration files: %s", folder.c_str());
  std::vector<std::string> files;
  // The folder is listed before the first deletion, so an unreadable one leaves the instances as
  // they are.
  OsciResult result = getAvailableFiles(workPath, 0, files);
  if (result == ERR_PERSIST_501) return result;
  std::vector<std::string> kept;
  for (const auto& name : m_instMng->getInstances()) {
    if (replaced != nullptr && std::find(replaced->begin(), replaced->end(), name) == replaced->end()) {
      kept.push_back(name);
      continue;
    }
    // A refused deletion does not end the load; its error is kept for the result and the next
    // instance follows.
    const OsciResult deleted = m_instMng->deleteInstance(name);
    if (deleted != OSCI_OK) {
      result = deleted;
      OSCI_TRACE_ERR("Could not delete oscilloscope instance config: %s", name.c_str());
    }
  }
  for (const auto& path : files) {
    OSCI_TRACE_MSG("Load file: %s", path.c_str());
    if (containsStorageFile(path)) {
      // The outcome is not taken into the result: instances load the same whether or not the
      // storage settings could be read.
      loadStorage();
      continue;
    }
    FileInformation info;
    if (getFileInfoFromPath(path, info) != OSCI_OK) {
      result = ERR_OSCI_PERSIST_0B;
      continue;
    }
    // Made since the start: its file is not loaded.
    if (std::find(kept.begin(), kept.end(), info.name) != kept.end()) continue;
    const OsciResult loaded = loadCfg(info.name, info.uri, info.filePath);
    // The remaining files are still loaded after a failure, and the last error is the one
    // returned. Success does not overwrite an earlier error, nor OSCI_OK_NO_FILE from an empty
    // folder.
    if (loaded != OSCI_OK) result = loaded;
  }
  return result;
}

OsciResult OsciPersistentMng::loadSystemCfg(std::string folder) { return loadFolder(folder, nullptr); }

// Loads from the default folder, for which the empty name stands, and touches only the instances
// named in `replaced`; others that exist by now are kept.
OsciResult OsciPersistentMng::restoreAfterBoot(const std::vector<std::string>& replaced) {
  return loadFolder(std::string(), &replaced);
}

OsciResult OsciPersistentMng::loadFolder(const std::string& folder, const std::vector<std::string>* replaced) {
  std::lock_guard<std::recursive_mutex> lock(m_mutex);
  OSCI_TRACE_MSG("Start to load the oscilloscope system configurations with folder: %s", folder.c_str());
  if (m_client == nullptr || !m_instMng || m_persistence == nullptr) {
    OSCI_TRACE_ERR("Null-Pointer detected! Abort load oscilloscope system operation...");
    OSCI_DIAG(0x100F0004, 0x0C310850, "Oscilloscope/system/Load", "%s", NULL_HANDLE_TEXT);
    return ERR_OSCI_NULLPTR;
  }
  // The folder is judged first, before the query lists it or the load deletes anything on its
  // account.
  if (!isFolderBelowRoot(folder)) {
    OSCI_DIAG(0x100F0009, 0x0C310395, "Oscilloscope/system/Load", "queryCfgLoad error with: '0x%x'",
              static_cast<unsigned>(ERR_OSCI_PERSIST_0B));
    return ERR_OSCI_PERSIST_0B;
  }
  // Query and load run under one hold of the mutex, so no other locking call of this object can
  // come between them.
  OsciResult result = queryCfgLoad(folder);
  if (result != OSCI_OK) {
    OSCI_TRACE_ERR("Check the Loading the system configuration operation failed! errorcode: 0x%08X",
                   static_cast<unsigned>(result));
    OSCI_DIAG(0x100F0009, 0x0C310395, "Oscilloscope/system/Load", "queryCfgLoad error with: '0x%x'",
              static_cast<unsigned>(result));
    return result;
  }
  result = loadFiles(folder, replaced);
  OSCI_TRACE_MSG("Loading the system configuration finished!");
  // A folder without files is no failure and raises no diagnosis, but the caller still sees
  // OSCI_OK_NO_FILE.
  if (result != OSCI_OK && result != OSCI_OK_NO_FILE) {
    OSCI_DIAG(0x100F0009, 0x0C310396, "Oscilloscope/system/Load", "executeCfgLoad error with: '0x%x'",
              static_cast<unsigned>(result));
  }
  return result;
}

// Entry for a load by request, which may arrive once for each phase. Number 0 only queries and
// number 2 loads; for the others a valid request and a resolvable folder are enough.
OsciResult OsciPersistentMng::loadSystemCfg(const Variant& request) {
  std::lock_guard<std::recursive_mutex> lock(m_mutex);
  OSCI_TRACE_MSG("Start to load the solution oscilloscope configuration.");
  if (m_persistence == nullptr || !m_instMng) {
    OSCI_TRACE_ERR("Null-Pointer detected! Abort load system configuration...");
    return ERR_OSCI_NULLPTR;
  }
  std::string path, id, phase;
  OsciResult result = extractPersistenceData(request, path, id, phase);
  if (result != OSCI_OK) return result;
  const int number = persistencePhaseNumber(phase);
  // Every phase names its folder; one that cannot be formed fails the phase.
  std::string folder;
  result = absoluteFolder(request, folder);
  if (result != OSCI_OK) return result;
  if (number != 0 && number != 2) return OSCI_OK;
  // Files behind links would be passed over, and the load would still seem
  // done.
  if (!comm::datalayer::firstLinkBelow(folder).empty()) return ERR_OSCI_PERSIST_0B;
  // The query refuses while anything records; the load phase replaces what
  // the instances manager lets it delete.
  if (number == 0) return queryCfgLoad(folder);
  // No list of names is passed on, so all instances are replaced. The query is not repeated here;
  // an instance the manager refuses to delete shows up as an error in the result.
  return executeCfgLoad(folder);
}

}  // namespace comm::osci
