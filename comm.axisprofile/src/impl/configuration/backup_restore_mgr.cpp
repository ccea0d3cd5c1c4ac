// Backup and restore of the profile configurations through the persistence
// service.

#include "comm/axisprofile/backup_restore_mgr.h"

#include <flatbuffers/flatbuffers.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <set>

#include "comm/axisprofile/axisprofile_constants.h"
#include "comm/datalayer/iclient.h"
#include "comm/datalayer/persistence_helper_itf.h"
#include "persistence_param_generated.h"
#include "profileConfig_generated.h"
#include "provider/node_profiles.h"

namespace comm::axisprofile {

namespace {
constexpr uint32_t MAIN_ERROR = 0x090F0001;
constexpr uint32_t MAIN_MESSAGE = 0x090A0200;
constexpr const char* ENTITY = "";
constexpr const char* CFG_PATTERN = "axisprofile/profiles/*/cfg";

namespace fb = comm::axisprofile::fbtypes;
using comm::datalayer::DlResult;
using comm::datalayer::Variant;
using comm::datalayer::VariantType;

const char* dlName(DlResult result) { return result.toString(); }

// Puts the name in place of the star: "axis1" gives "axisprofile/profiles/axis1/cfg".
std::string nodeAddressOf(const std::string& name) {
  const std::string pattern = CFG_PATTERN;
  const size_t star = pattern.find('*');
  return pattern.substr(0, star) + name + pattern.substr(star + 1);
}

std::string upper(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  return text;
}

const char* typeText(int32_t type) {
  return type == 1 ? "Servodrive_over_Ethercat" : type == 2 ? "CANopen_over_Ethercat" : "Unknown";
}
const char* scalingTypeText(int32_t type) {
  return type == 0 ? "ROTARY" : type == 1 ? "PERCENTAGE" : type == 2 ? "LINEAR" : "UNDEFINED";
}
const char* strategyText(int32_t strategy) {
  return strategy == 1   ? "SOE_STANDARD"
         : strategy == 2 ? "COE_CALC_DRIVE"
         : strategy == 3 ? "COE_CALC_CONTROL"
                         : "UNKNOWN";
}

// Returns the verified table inside value, or nullptr for another type, no data, too little data
// or a buffer that fails verification. Nothing is copied, so the pointer is valid just as long as
// the variant keeps its data.
const fb::profileConfig* asConfig(const Variant& value) {
  if (value.getType() != VariantType::FLATBUFFERS || value.getData() == nullptr || value.getSize() < 12)
    return nullptr;
  flatbuffers::Verifier verifier(static_cast<const uint8_t*>(value.getData()), value.getSize());
  if (!verifier.VerifyBuffer<fb::profileConfig>(nullptr)) return nullptr;
  return flatbuffers::GetRoot<fb::profileConfig>(value.getData());
}

const char* str(const flatbuffers::String* s) { return s != nullptr ? s->c_str() : ""; }

// A missing string and an empty one count as equal, because str() turns a null pointer into "".
bool sameText(const flatbuffers::String* a, const flatbuffers::String* b) {
  return std::string(str(a)) == std::string(str(b));
}

// Entry 0 and the last entry of both mappings; false with the trace of the
// first difference.
bool compareMapping(const fb::valueMapping* present, const fb::valueMapping* loading, bool input) {
  // Traced under the name of the operation this step belongs to.
  const char* const function = "checkConfigData";
  const auto* p = present->entries();
  const auto* l = loading->entries();
  const size_t pn = p != nullptr ? p->size() : 0;
  const size_t ln = l != nullptr ? l->size() : 0;
  // A missing list is handled like an empty one. Two empty lists match, one empty list against a
  // filled one is a conflict, and beyond this point both have at least one entry.
  if (pn == 0 && ln == 0) return true;
  if (pn == 0 || ln == 0) {
    APR_TRACE_AS(function, TRACE_ERROR, input ? "checkConfigData: Input mapping is not presented."
                        : "checkConfigData: Output mapping is not presented.");
    return false;
  }
  const auto* p0 = p->Get(0);
  const auto* l0 = l->Get(0);
  // With five entries this is index 4. With a single entry it is entry 0 again, which is then
  // compared twice without harm. The messages call this last entry the second one.
  const auto* pl = p->Get(static_cast<flatbuffers::uoffset_t>(pn - 1));
  const auto* ll = l->Get(static_cast<flatbuffers::uoffset_t>(ln - 1));
  if (!sameText(p0->valueId(), l0->valueId())) {
    if (input)
      APR_TRACE_AS(function, TRACE_ERROR, "First input mapping id conflict, current input mapping id : %s, loading input mapping id: %s",
                    str(p0->valueId()), str(l0->valueId()));
    else
      APR_TRACE_AS(function, TRACE_ERROR, "First output mapping id conflict, current output mapping id : %s, loading output mapping id: %s",
                    str(p0->valueId()), str(l0->valueId()));
    return false;
  }
  if (!sameText(p0->valueUri(), l0->valueUri())) {
    if (input)
      APR_TRACE_AS(function, TRACE_ERROR, "First input mapping datalayer url conflict, current input mapping datalayer url: %s, loading "
                    "input mapping datalayer url: %s",
                    str(p0->valueUri()), str(l0->valueUri()));
    else
      APR_TRACE_AS(function, TRACE_ERROR, "First output mapping datalayer url conflict, current output mapping datalayer url : %s, "
                    "loading output mapping datalayer url: %s",
                    str(p0->valueUri()), str(l0->valueUri()));
    return false;
  }
  if (!sameText(pl->valueId(), ll->valueId())) {
    if (input)
      APR_TRACE_AS(function, TRACE_ERROR, "Second input mapping id conflict, current input mapping id : %s, loading input mapping id: %s",
                    str(pl->valueId()), str(ll->valueId()));
    else
      APR_TRACE_AS(function, TRACE_ERROR, "Second output mapping id conflict, current output mapping id : %s, loading output mapping id: "
                    "%s",
                    str(pl->valueId()), str(ll->valueId()));
    return false;
  }
  if (!sameText(pl->valueUri(), ll->valueUri())) {
    if (input)
      APR_TRACE_AS(function, TRACE_ERROR, "Second input mapping datalayer url conflict, current input mapping datalayer url: %s, loading "
                    "input mapping datalayer url: %s",
                    str(pl->valueUri()), str(ll->valueUri()));
    else
      APR_TRACE_AS(function, TRACE_ERROR, "Second output mapping datalayer url conflict, current output mapping datalayer url : %s, "
                    "loading output mapping datalayer url: %s",
                    str(pl->valueUri()), str(ll->valueUri()));
    return false;
  }
  return true;
}
}  // namespace

BackupRestoreMgr::BackupRestoreMgr(IAxisProfileManagerInternal* manager, comm::datalayer::IClient* client,
                                   PersistenceHelperItf const* persistence)
    : m_manager(manager), m_client(client), m_persistence(persistence), m_baseFolder("axisprofile/") {
  std::string pattern = CFG_PATTERN;
  const size_t star = pattern.find("/*");
  if (star != std::string::npos) pattern.erase(star, 2);
  m_configType = "types/" + pattern;
}

// The client is owned by this object; the manager and the persistence service are not and are left
// alone.
BackupRestoreMgr::~BackupRestoreMgr() { delete m_client; }

// Completes a path from what is given. With path and name, the path is taken as a file and
// returned as it is. A path alone is a folder and gets a closing separator, so "backup" becomes
// "backup/". A name alone gives the default file, "axis1" becoming "axisprofile/axis1.json", and
// with neither the default folder is returned.
std::string BackupRestoreMgr::determineWorkPath(const std::string& path, const std::string& name) {
  if (!path.empty() && !name.empty()) return path;
  if (!path.empty()) {
    const char last = path.back();
    return (last == '/' || last == '\\') ? path : path + "/";
  }
  if (!name.empty()) return "axisprofile/" + name + ".json";
  return "axisprofile/";
}

// Takes the profile name from a file path: "axisprofile/axis1.json" gives "axis1". Just the last
// extension is cut, so "a.b.json" gives "a.b". A backslash is looked for when the path has no
// slash. A path that ends in a separator, or a file named ".json", leaves an empty name and
// returns false.
bool BackupRestoreMgr::getFileNameFromPath(const std::string& path, std::string& name) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) slash = path.rfind('\\');
  std::string file = slash == std::string::npos ? path : path.substr(slash + 1);
  const size_t dot = file.rfind('.');
  if (dot != std::string::npos) file = file.substr(0, dot);
  name = file;
  return !name.empty();
}

AxisProfileResult BackupRestoreMgr::getFileInfoFromPath(const std::string& path, FileInformation& info) {
  std::string name;
  getFileNameFromPath(path, name);
  const std::string address = name.empty() ? std::string() : nodeAddressOf(name);
  // info is filled after this test, so a failed call leaves it as the caller passed it.
  if (path.empty() || name.empty() || address.empty()) {
    APR_TRACE_ERR("Could not extract information from file path!");
    return APR_FAILED;
  }
  info.profileName = name;
  info.nodeAddress = address;
  info.filePath = path;
  return APR_OK;
}

std::string BackupRestoreMgr::lastErrorText() const {
  PersistenceDetailDiag diag;
  // The error function is optional in the service table. Without it, or without a service, the
  // text stays as diag was constructed.
  if (m_persistence != nullptr && m_persistence->PST_getLastError != nullptr)
    m_persistence->PST_getLastError(m_persistence->handle, &diag);
  return diag.detail;
}

// Asks the persistence service for the absolute form of the base folder that belongs to this
// request. An empty result stands for a refusal, and callers have to test it before they join file
// names to it. m_persistence is used without a check, so callers test it first.
std::string BackupRestoreMgr::absoluteFolder(const Variant& request) const {
  std::string folder;
  const std::string relative = m_baseFolder;
  m_persistence->PST_getAbsolutePath(m_persistence->handle, &request, &relative, &folder);
  // The service answers the folder without its separator; the file paths
  // are joined to it as they stand.
  if (!folder.empty() && folder.back() != '/' && folder.back() != '\\') folder.push_back('/');
  return folder;
}

AxisProfileResult BackupRestoreMgr::createProfile(AxisProfileType type, const std::string& name) {
  // With a gate set, the component decides under its own mutex whether the change is allowed in
  // the current state, and its refusal comes back as the result. Without a gate the manager is
  // called directly.
  if (m_gate) return m_gate([&] { return m_manager->createAxisProfile(type, name); });
  return m_manager->createAxisProfile(type, name);
}

AxisProfileResult BackupRestoreMgr::deleteProfile(const std::string& name) {
  if (m_gate) return m_gate([&] { return m_manager->deleteAxisProfile(name); });
  return m_manager->deleteAxisProfile(name);
}

bool BackupRestoreMgr::profileExists(const std::string& name) {
  bool found = false;
  auto look = [&] {
    // Just the yes or no leaves the lookup. The profile pointer is not kept, because another
    // thread could delete the profile once the component mutex is released.
    found = m_manager->getProfileByName(name.c_str()) != nullptr;
    return APR_OK;
  };
  if (m_lookup)
    m_lookup(look);
  else
    look();
  return found;
}

// Returns a copy of the names taken under the lookup lock. Callers can therefore delete profiles
// while they walk the list.
std::vector<std::string> BackupRestoreMgr::profileNames() {
  std::vector<std::string> names;
  auto look = [&] {
    m_manager->getProfileNames(names);
    return APR_OK;
  };
  if (m_lookup)
    m_lookup(look);
  else
    look();
  return names;
}

// Takes the mutex that lets one load or save run at a time. Code that already holds it, such as
// the system load, calls loadLocked() directly.
AxisProfileResult BackupRestoreMgr::load(const std::string& name, const std::string& address,
                                         const std::string& path) {
  std::lock_guard<InheritMutex> lock(m_mutex);
  return loadLocked(name, address, path);
}

AxisProfileResult BackupRestoreMgr::loadLocked(const std::string& name, const std::string& address,
                                               const std::string& path) {
  // Traced under the name of the operation this step belongs to.
  const char* const function = "load";
  if (m_persistence == nullptr || m_client == nullptr || m_manager == nullptr) {
    APR_TRACE_AS(function, TRACE_ERROR, "Null-Pointer detected! %s", MSG_ABORT_LOAD_CFG);
    return APR_NULL_POINTER;
  }
  if (name.empty() || address.empty()) {
    APR_TRACE_AS(function, TRACE_ERROR, "Invalid argument! %s", MSG_ABORT_LOAD_CFG);
    return APR_INVALID_ARGUMENT;
  }
  const std::string work = determineWorkPath(path, name);
  APR_TRACE_AS(function, TRACE_MESSAGE, "Load single profile config: Name: %s  FilePath %s  URI: %s", name.c_str(), work.c_str(),
                address.c_str());
  Variant schema;
  // Reads the type description of the configuration, which the persistence service is given below
  // to turn the file into a value of that type.
  DlResult result = m_client->readSync(m_configType, &schema, "");
  if (static_cast<int32_t>(result) < 0) {
    APR_TRACE_AS(function, TRACE_ERROR, "Could not read metadata! DlError: %s. %s", dlName(result), MSG_ABORT_LOAD_CFG);
    return APR_DL_METADATA;
  }
  Variant value;
  // The plain number from the service is wrapped as a data layer result. Its error codes have the
  // top bit set, so they are recognised by a negative value after the cast to a signed integer.
  result = DlResult(static_cast<uint32_t>(m_persistence->PST_loadData(m_persistence->handle, &work, &schema, &value)));
  if (static_cast<int32_t>(result) < 0) {
    const std::string detail = lastErrorText();
    APR_DIAGNOSIS_AS(function, MAIN_ERROR, 0x0C580042, ENTITY, "Could not read file from path: %s, DlError: %s, Detail: %s",
                  work.c_str(), dlName(result), detail.c_str());
    return APR_DL_READ;
  }
  // A profile that exists keeps its configuration when the write fails;
  // only one this load created is removed again.
  bool created = false;
  if (!profileExists(name)) {
    APR_TRACE_AS(function, TRACE_MESSAGE, "Create profile with name %s", name.c_str());
    provider::NodeProfilesConfig::profileConfig record;
    // The record is needed for the profile type, which decides what is created. There is no node
    // request to answer here, so the callback does nothing and the returned code is used.
    const AxisProfileResult extracted = provider::NodeProfilesConfig::extractFlatbufferData(
        &value, record, [](comm::datalayer::DlResult, const Variant*) {});
    if (extracted != APR_OK) {
      APR_TRACE_AS(function, TRACE_ERROR, "Could not extract the received flatbuffer of the persistence helper! %s", MSG_ABORT_LOAD_CFG);
      return extracted;
    }
    const AxisProfileResult made = createProfile(record.profile.type, name);
    if (made < 0) {
      const int32_t t = record.profile.type;
      APR_TRACE_AS(function, TRACE_ERROR, "Could not create profile: name=%s type=%s addr=%d", name.c_str(),
                    t == 1   ? "SoE"
                    : t == 2 ? "CoE"
                             : "Unknown",
                    static_cast<int>(record.deviceAddress));
      return made;
    }
    created = true;
  }
  // The whole configuration is applied by a write to the node address of the profile, which is why
  // a missing profile is created before this point.
  result = m_client->writeSync(address, &value, "");
  if (static_cast<int32_t>(result) < 0) {
    // Takes back what this call created, so a failed load does not leave a new profile without its
    // configuration.
    if (created) deleteProfile(name);
    APR_TRACE_AS(function, TRACE_ERROR, "Could not write profile configuration! %s", MSG_ABORT_LOAD_CFG);
    return APR_DL_WRITE;
  }
  return APR_OK;
}

AxisProfileResult BackupRestoreMgr::save(const std::string& name, const std::string& address,
                                         const std::string& path) {
  std::lock_guard<InheritMutex> lock(m_mutex);
  return saveLocked(name, address, path);
}

AxisProfileResult BackupRestoreMgr::saveLocked(const std::string& name, const std::string& address,
                                               const std::string& path) {
  // Traced under the name of the operation this step belongs to.
  const char* const function = "save";
  if (m_persistence == nullptr || m_client == nullptr || m_manager == nullptr) {
    APR_TRACE_AS(function, TRACE_ERROR, "Null-Pointer detected! %s", MSG_ABORT_SAVE_CFG);
    return APR_NULL_POINTER;
  }
  if (name.empty() || address.empty()) {
    APR_TRACE_AS(function, TRACE_ERROR, "Invalid argument! %s", MSG_ABORT_SAVE_CFG);
    return APR_INVALID_ARGUMENT;
  }
  const std::string work = determineWorkPath(path, name);
  APR_TRACE_AS(function, TRACE_MESSAGE, "Save single profile config: Name: %s  FilePath %s  URI: %s", name.c_str(), work.c_str(),
                address.c_str());
  // The check comes before the service is called, so a save for an unknown profile does not touch
  // a file.
  if (!profileExists(name)) {
    APR_TRACE_AS(function, TRACE_ERROR, "Could not find requested profile with name %s! %s", name.c_str(), MSG_ABORT_SAVE_CFG);
    return APR_NOT_FOUND;
  }
  // The service gets the node address and the file path, not the data: it fetches the
  // configuration from the data layer itself.
  const DlResult result(
      static_cast<uint32_t>(m_persistence->PST_saveDataaddress(m_persistence->handle, &address, &work)));
  if (static_cast<int32_t>(result) < 0) {
    APR_DIAGNOSIS_AS(function, MAIN_ERROR, 0x0C580043, ENTITY, "Could not save profile %s to path: %s, DlError: %s", name.c_str(),
                  work.c_str(), dlName(result));
    return APR_DL_READ;
  }
  return APR_OK;
}

AxisProfileResult BackupRestoreMgr::loadSystemCfg(const std::string& path) {
  APR_TRACE_MSG("Start to load the system configuration.");
  if (m_persistence == nullptr) {
    APR_TRACE_ERR("Null-Pointer detected! %s", MSG_ABORT_LOAD_SYSTEM_CFG);
    return APR_NULL_POINTER;
  }
  std::lock_guard<InheritMutex> lock(m_mutex);
  const AxisProfileResult result = executeCfgLoad(path, "");
  APR_TRACE_MSG("Loading the system configuration finished!");
  return result;
}

AxisProfileResult BackupRestoreMgr::saveSystemCfg(const std::string& path) {
  APR_TRACE_MSG("Start to save the system configuration.");
  if (m_manager == nullptr || m_persistence == nullptr) {
    APR_TRACE_ERR("Null-Pointer detected! %s", MSG_ABORT_SAVE_SYSTEM_CFG);
    return APR_NULL_POINTER;
  }
  std::lock_guard<InheritMutex> lock(m_mutex);
  // The path is completed first because executeCfgSave() joins folder and file name as they stand.
  // For "backup" the files would otherwise become "backupaxis1.json" beside the folder.
  return executeCfgSave(determineWorkPath(path, ""), "");
}

// Lists the JSON files of a folder. APR_DL_READ means that the folder could not be read, APR_OK
// that files were found, and 2 that there are none. The 2 is not negative, so callers do not take
// it for an error.
AxisProfileResult BackupRestoreMgr::getAvailableFiles(const std::string& folder, const std::string& id,
                                                      std::vector<std::string>& files) {
  (void)id;
  files.clear();
  const std::string regex = "(.*).json";
  const DlResult result(static_cast<uint32_t>(
      m_persistence->PST_browseDirectoryRegex(m_persistence->handle, &folder, false, &regex, &files)));
  if (static_cast<int32_t>(result) < 0) {
    // A folder that is on disk but refused is no configuration without
    // profiles: a load that took it for one would delete every profile.
    std::error_code absent;
    const bool onDisk = std::filesystem::path(folder).is_absolute() && std::filesystem::exists(folder, absent);
    // One failure passes as an empty folder: DL_INVALID_VALUE for a non-empty path that is not an
    // existing absolute folder on disk. Other results, and a folder that does exist, are read
    // errors.
    if (!(result == static_cast<uint32_t>(comm::datalayer::DL_INVALID_VALUE) && !folder.empty()) || onDisk) {
      APR_TRACE_ERR("Could not read configuration folder! FolderPath: %s  DlError: %s", folder.c_str(),
                    dlName(result));
      return APR_DL_READ;
    }
    files.clear();
  }
  APR_TRACE_MSG("Number of found configuration files: %d", static_cast<int>(files.size()));
  if (!files.empty()) return APR_OK;
  APR_DIAGNOSIS(MAIN_MESSAGE, 0x0C580006, ENTITY, "no profiles found in current active solution, folderPath: %s",
                folder.c_str());
  return 2;
}

// Replaces the present profiles by those in the folder. A failure with one profile does not end
// the run; the rest is still handled and the last failure is returned. The caller holds m_mutex.
AxisProfileResult BackupRestoreMgr::executeCfgLoad(const std::string& folder, const std::string& id) {
  const std::string work = determineWorkPath(folder, "");
  APR_TRACE_MSG("Path of configuration files: %s", folder.c_str());
  std::vector<std::string> files;
  AxisProfileResult result = getAvailableFiles(work, id, files);
  // The files are listed before a profile is deleted, so an unreadable folder leaves the present
  // configuration as it is. An empty folder does go on: the loop below deletes the profiles,
  // nothing is loaded, and 2 is returned unless a deletion fails.
  if (result == APR_DL_READ) return result;
  for (const auto& name : profileNames()) {
    const AxisProfileResult r = deleteProfile(name);
    if (r < 0) {
      APR_TRACE_ERR("Could not delete profile %s,error: 0x%x!", name.c_str(), static_cast<unsigned>(r));
      result = r;
    }
  }
  for (const auto& file : files) {
    APR_TRACE_MSG("Load file: %s", file.c_str());
    FileInformation info;
    if (getFileInfoFromPath(file, info) != APR_OK) {
      result = APR_INVALID_ARGUMENT;
      // A file without a usable name is skipped and reported through the result.
      continue;
    }
    // The mutex is already held, hence loadLocked(). A profile whose deletion failed still exists
    // and just gets its configuration written again.
    const AxisProfileResult r = loadLocked(info.profileName, info.nodeAddress, info.filePath);
    if (r < 0) {
      APR_TRACE_ERR("Could not load configuration file %s!", file.c_str());
      result = r;
    }
  }
  return result;
}

// Writes one file per profile into a folder that is emptied first. The folder has to end with a
// separator, and the caller holds m_mutex.
AxisProfileResult BackupRestoreMgr::executeCfgSave(const std::string& folder, const std::string& id) {
  (void)id;
  // Files of profiles deleted since the last save have to go, or the next load would create those
  // profiles again. If the folder cannot be cleared, nothing is written.
  const DlResult removed(static_cast<uint32_t>(m_persistence->PST_deleteDirectory(m_persistence->handle, &folder)));
  if (static_cast<int32_t>(removed) < 0) {
    APR_TRACE_ERR("Could not clear configuration folder! DlError: %s", dlName(removed));
    return APR_DL_READ;
  }
  const std::vector<std::string> names = profileNames();
  AxisProfileResult result = APR_OK;
  // Nothing to save is reported with the positive value 3, which is not an error for callers that
  // test for negative codes.
  if (names.empty()) result = 3;
  for (const auto& name : names) {
    const AxisProfileResult r = saveLocked(name, nodeAddressOf(name), folder + name + ".json");
    if (r < 0) {
      APR_TRACE_ERR("Could not save data of profile %s!", name.c_str());
      result = r;
    }
  }
  APR_TRACE_MSG("Saving the system configuration finished!");
  return result;
}

bool BackupRestoreMgr::isPersistenceParam(const Variant& request) {
  if (request.getType() != VariantType::FLATBUFFERS || request.getData() == nullptr || request.getSize() < 12)
    return false;
  // The buffer is verified as a whole before a field is read. extractPersistenceData() reads the
  // same buffer without a check and relies on this function having returned true.
  flatbuffers::Verifier verifier(static_cast<const uint8_t*>(request.getData()), request.getSize());
  return verifier.VerifyBuffer<comm::datalayer::PersistenceParam>(nullptr);
}

AxisProfileResult BackupRestoreMgr::extractPersistenceData(const Variant& request, std::string& path,
                                                           std::string& id, std::string& phase) {
  const auto* param = flatbuffers::GetRoot<comm::datalayer::PersistenceParam>(request.getData());
  // The path is the one required field. id and phase are optional and keep the caller's text when
  // absent, which is the empty string for the callers below.
  if (param->configurationPath() == nullptr) return APR_INVALID_ARGUMENT;
  path = param->configurationPath()->str();
  if (param->id() != nullptr) id = param->id()->str();
  if (param->phase() != nullptr) phase = param->phase()->str();
  return APR_OK;
}

// Handles a load request from outside according to its phase. The checks run in a fixed order:
// service present, buffer verified, fields read, and just then the mutex is taken and the phase
// carried out.
AxisProfileResult BackupRestoreMgr::loadSystemCfg(const Variant& request) {
  if (m_persistence == nullptr) {
    APR_TRACE_ERR("Null-Pointer detected! %s", MSG_ABORT_LOAD_SYSTEM_CFG);
    return APR_NULL_POINTER;
  }
  if (!isPersistenceParam(request)) {
    APR_DIAGNOSIS(MAIN_ERROR, 0x0C580200, ENTITY, MSG_ABORT_LOAD_SYSTEM_CFG);
    return APR_INVALID_ARGUMENT;
  }
  std::string path, id, phase;
  const AxisProfileResult extracted = extractPersistenceData(request, path, id, phase);
  if (extracted != APR_OK) {
    APR_DIAGNOSIS(MAIN_ERROR, 0x0C580044, ENTITY, MSG_ABORT_LOAD_SYSTEM_CFG);
    return extracted;
  }
  // The phase is compared without regard to case, so "Load" and "LOAD" do the same.
  phase = upper(phase);
  std::lock_guard<InheritMutex> lock(m_mutex);
  const std::string folder = absoluteFolder(request);
  // These phases need no work here and are acknowledged, even when the service gave no folder.
  if (phase == "PREPARE" || phase == "VALIDATE" || phase == "ACTIVATE" || phase == "ABORT") return APR_OK;
  // A folder the persistence service refuses (outside its root, a link, a
  // name too long) is neither read nor cleared.
  if (folder.empty()) return APR_INVALID_ARGUMENT;
  // LOAD is the one phase that changes profiles. The remaining ones, an absent phase included, end
  // in the query, which compares and changes nothing.
  if (phase == "LOAD") return executeCfgLoad(folder, id);
  return queryCfgLoad(folder, id);
}

AxisProfileResult BackupRestoreMgr::saveSystemCfg(const Variant& request) {
  APR_TRACE_MSG("Start to save the system configuration.");
  if (m_persistence == nullptr || m_manager == nullptr) {
    APR_TRACE_ERR("Null-Pointer detected! %s", MSG_ABORT_SAVE_SYSTEM_CFG);
    return APR_NULL_POINTER;
  }
  if (!isPersistenceParam(request)) {
    APR_DIAGNOSIS(MAIN_ERROR, 0x0C580200, ENTITY, MSG_ABORT_SAVE_SYSTEM_CFG);
    return APR_INVALID_ARGUMENT;
  }
  std::string path, id, phase;
  const AxisProfileResult extracted = extractPersistenceData(request, path, id, phase);
  if (extracted != APR_OK) {
    APR_DIAGNOSIS(MAIN_ERROR, 0x0C580044, ENTITY, MSG_ABORT_SAVE_SYSTEM_CFG);
    return extracted;
  }
  std::lock_guard<InheritMutex> lock(m_mutex);
  const std::string folder = absoluteFolder(request);
  // This test has to come before the save, because executeCfgSave() starts by deleting the folder
  // it is given.
  if (folder.empty()) return APR_INVALID_ARGUMENT;
  return executeCfgSave(folder, id);
}

// Brings the file of a single profile in line with the profile: it is written when the profile
// exists and removed when it does not. Files of other profiles are not touched, unlike in a system
// save.
AxisProfileResult BackupRestoreMgr::makePersistent(const Variant& request, const std::string& name) {
  APR_TRACE_MSG("Start to save the system configuration.");
  if (m_persistence == nullptr || m_manager == nullptr) {
    APR_TRACE_ERR("%s", "Null-Pointer detected! Abort save system configuration...");
    return APR_NULL_POINTER;
  }
  if (!isPersistenceParam(request)) {
    APR_DIAGNOSIS(MAIN_ERROR, 0x0C580200, ENTITY, "Abort make persistence...");
    return APR_INVALID_ARGUMENT;
  }
  std::string path, id, phase;
  const AxisProfileResult extracted = extractPersistenceData(request, path, id, phase);
  if (extracted != APR_OK) {
    APR_DIAGNOSIS(MAIN_ERROR, 0x0C580044, ENTITY, "Abort make persistence...");
    return extracted;
  }
  // Just the SAVE phase is accepted, in upper or lower case. The trace shows the phase as it was
  // received.
  if (upper(phase) != "SAVE") {
    APR_TRACE_ERR("Wrong phase for %s of axisprofile object %s", phase.c_str(), name.c_str());
    return APR_INVALID_ARGUMENT;
  }
  // Held from the existence check to the end, so another load or save of this object cannot run in
  // between.
  std::lock_guard<InheritMutex> lock(m_mutex);
  if (!name.empty() && profileExists(name)) {
    // As for a transaction: a folder the persistence service refuses is not written to.
    const std::string folder = absoluteFolder(request);
    if (folder.empty()) return APR_INVALID_ARGUMENT;
    return exeMakePersistentCfgSave(name, folder);
  }
  // A profile that no longer exists loses its file; the removal goes
  // through the persistence service, confined to its root.
  std::string root;
  m_persistence->PST_getRootPath(m_persistence->handle, &root);
  // The absolute path is built for the trace alone. The deletion gets the relative one, for
  // "axis1" the path "axisprofile/axis1.json".
  const std::string file = root + "/" + m_baseFolder + name + ".json";
  APR_TRACE_MSG("Delete file '%s' [%s]", file.c_str(), id.c_str());
  const std::string relative = m_baseFolder + name + ".json";
  m_persistence->PST_deleteFile(m_persistence->handle, &relative);
  return APR_OK;
}

// Saves one profile without clearing the folder first. The mutex is held by makePersistent(), and
// folder ends with a separator, as absoluteFolder() provides it.
AxisProfileResult BackupRestoreMgr::exeMakePersistentCfgSave(const std::string& name, const std::string& folder) {
  const AxisProfileResult result = saveLocked(name, nodeAddressOf(name), folder + name + ".json");
  if (result < 0) APR_TRACE_ERR("Could not save data of profile %s!", name.c_str());
  APR_TRACE_MSG("Saving the system configuration finished!");
  return result;
}

// Finds out whether a load would be possible in the present state, without changing a profile. The
// set of profiles is compared first and the contents second, since contents can be compared just
// for profiles that exist on both sides. A difference gives APR_NEEDS_CONFIGURATION.
AxisProfileResult BackupRestoreMgr::queryCfgLoad(const std::string& folder, const std::string& id) {
  const StateMachineState** status = m_manager->getStateMachineStatusIF();
  // In Configuration profiles may be created, deleted and changed freely, so no comparison is
  // needed. The status is reached through the pointer that the component places in the manager
  // during init().
  if (status != nullptr && *status != nullptr && readStateMachineStatus(*status) == SM_CONFIGURATION) return APR_OK;
  std::vector<std::string> files;
  const AxisProfileResult available = getAvailableFiles(folder, id, files);
  if (available == APR_DL_READ) return available;
  // Sorting makes the order of checks, and so the first difference reported, independent of the
  // order in which the directory is listed.
  std::sort(files.begin(), files.end());
  std::vector<FileInformation> records;
  for (const auto& file : files) {
    FileInformation info;
    // The result is not tested: a file without a usable name yields a record with an empty profile
    // name. That name then makes the two sets below differ.
    getFileInfoFromPath(file, info);
    records.push_back(info);
  }
  if (newOrDeletedObjectsAvailable(records)) {
    APR_DIAGNOSIS(MAIN_ERROR, 0x0C580040, ENTITY,
                  "Requires object creation/deletion during query config load process.");
    APR_TRACE_ERR("object creation/deletion needs config state...");
    return APR_NEEDS_CONFIGURATION;
  }
  if (!checkChangedData(id, records)) {
    APR_DIAGNOSIS(MAIN_ERROR, 0x0C580040, ENTITY, "Requires configuration data changes during query config load process.");
    return APR_NEEDS_CONFIGURATION;
  }
  // This is APR_OK, or 2 when there are neither files nor profiles.
  return available;
}

bool BackupRestoreMgr::newOrDeletedObjectsAvailable(const std::vector<FileInformation>& records) {
  std::set<std::string> loading;
  for (const auto& record : records) loading.insert(record.profileName);
  const std::vector<std::string> names = profileNames();
  const std::set<std::string> present(names.begin(), names.end());
  // Compares sets, so order and repeated names do not matter. Files {a, b} against profiles {a, c}
  // differ, since b would have to be created and c deleted.
  return loading != present;
}

// Loads each file into memory and compares it with the running profile. The first file that cannot
// be read or that differs ends the check with false, so the caller cannot tell a read error from a
// real change except by the trace.
bool BackupRestoreMgr::checkChangedData(const std::string& id, const std::vector<FileInformation>& records) {
  if (records.empty()) return true;
  for (const auto& record : records) {
    Variant schema;
    DlResult result = m_client->readSync(m_configType, &schema, "");
    if (static_cast<int32_t>(result) < 0) {
      APR_TRACE_ERR("Could not read meta data, DlResult: %s [%s]", dlName(result), id.c_str());
      return false;
    }
    Variant value;
    result = DlResult(
        static_cast<uint32_t>(m_persistence->PST_loadData(m_persistence->handle, &record.filePath, &schema, &value)));
    if (static_cast<int32_t>(result) < 0) {
      const std::string detail = lastErrorText();
      APR_DIAGNOSIS(MAIN_ERROR, 0x0C580042, ENTITY, "Could not read file from path: %s, DlError: %s, Detail: %s [%s]",
                    record.filePath.c_str(), dlName(result), detail.c_str(), id.c_str());
      return false;
    }
    if (!checkConfigData(record, value)) {
      APR_TRACE_ERR("The given configuration is not valid in state 'Running'.");
      return false;
    }
  }
  return true;
}

bool BackupRestoreMgr::checkConfigData(const FileInformation& record, const Variant& loading) {
  Variant present;
  // The present side is read from the profile's own node, so both sides are configuration buffers
  // of the same type and can be compared field by field.
  const DlResult result = m_client->readSync(record.nodeAddress, &present, "");
  if (static_cast<int32_t>(result) < 0) {
    APR_TRACE_ERR("Could not read meta data, DlResult: %s ", dlName(result));
    return false;
  }
  return compareConfigData(present, loading);
}

// Compares field by field and stops with a trace at the first conflict. For most fields the rule
// is one-sided: the present configuration must have the field, while a field missing in the
// loading one counts as unchanged. Scaling follows its own rule below.
bool BackupRestoreMgr::compareConfigData(const Variant& presentValue, const Variant& loadingValue) {
  // Traced under the name of the operation this step belongs to.
  const char* const function = "checkConfigData";
  const fb::profileConfig* p = asConfig(presentValue);
  const fb::profileConfig* l = asConfig(loadingValue);
  if (p == nullptr || l == nullptr) {
    APR_TRACE_AS(function, TRACE_ERROR, "checkConfigData: wrong config flatbuffer provided.");
    return false;
  }
  // The accessor returns the default for a scalar that is not stored, so presence has to be asked
  // for separately to tell a missing address from one with the default value.
  if (!flatbuffers::IsFieldPresent(p, fb::profileConfig::VT_DEVICEADDRESS)) {
    APR_TRACE_AS(function, TRACE_ERROR, "checkConfigData: Device address is not presented.");
    return false;
  }
  if (flatbuffers::IsFieldPresent(l, fb::profileConfig::VT_DEVICEADDRESS) &&
      p->deviceAddress() != l->deviceAddress()) {
    APR_TRACE_AS(function, TRACE_ERROR, "Device address conflict, current address: %d, loading address: %d",
                  static_cast<int>(p->deviceAddress()), static_cast<int>(l->deviceAddress()));
    return false;
  }
  if (p->inputBuffer() == nullptr) {
    APR_TRACE_AS(function, TRACE_ERROR, "checkConfigData: Inputbuffer is not presented.");
    return false;
  }
  // A missing buffer name in the file is no conflict, but an empty one is compared and differs
  // from a filled present name.
  if (l->inputBuffer() != nullptr && !sameText(p->inputBuffer(), l->inputBuffer())) {
    APR_TRACE_AS(function, TRACE_ERROR, "Inputbuffer conflict, current inputbuffer: %s, loading inputbuffer: %s", str(p->inputBuffer()),
                  str(l->inputBuffer()));
    return false;
  }
  if (p->outputBuffer() == nullptr) {
    APR_TRACE_AS(function, TRACE_ERROR, "checkConfigData: Outputbuffer is not presented.");
    return false;
  }
  if (l->outputBuffer() != nullptr && !sameText(p->outputBuffer(), l->outputBuffer())) {
    APR_TRACE_AS(function, TRACE_ERROR, "Outputbuffer conflict, current outputbuffer: %s, loading outputbuffer: %s",
                  str(p->outputBuffer()), str(l->outputBuffer()));
    return false;
  }
  if (p->profile() == nullptr) {
    APR_TRACE_AS(function, TRACE_ERROR, "checkConfigData: profile type is not presented.");
    return false;
  }
  if (l->profile() != nullptr && p->profile()->type() != l->profile()->type()) {
    APR_TRACE_AS(function, TRACE_ERROR, "profile type conflict, current type: %s, loading type: %s",
                  typeText(static_cast<int32_t>(p->profile()->type())),
                  typeText(static_cast<int32_t>(l->profile()->type())));
    return false;
  }
  if (p->inputMapping() == nullptr) {
    APR_TRACE_AS(function, TRACE_ERROR, "checkConfigData: Input mapping is not presented.");
    return false;
  }
  if (l->inputMapping() != nullptr && !compareMapping(p->inputMapping(), l->inputMapping(), true)) return false;
  if (p->outputMapping() == nullptr) {
    APR_TRACE_AS(function, TRACE_ERROR, "checkConfigData: Output mapping is not presented.");
    return false;
  }
  if (l->outputMapping() != nullptr && !compareMapping(p->outputMapping(), l->outputMapping(), false)) return false;
  // The present side need not have a scaling part; what is missing there counts as 0. If the file
  // has numerator 1 and the profile has no scaling, the conflict is reported as current 0, loading
  // 1.
  if (l->scalingCfg() != nullptr) {
    const fb::profileScalingCfg* ps = p->scalingCfg();
    const fb::profileScalingCfg* ls = l->scalingCfg();
    const uint32_t pDen = ps != nullptr ? ps->denominator() : 0;
    const uint32_t pNum = ps != nullptr ? ps->numerator() : 0;
    const uint32_t pRes = ps != nullptr ? ps->resolution() : 0;
    if (pDen != ls->denominator()) {
      APR_TRACE_AS(function, TRACE_ERROR, "denominator conflict, current denominator: %d, loading denominator: %d", static_cast<int>(pDen),
                    static_cast<int>(ls->denominator()));
      return false;
    }
    if (pNum != ls->numerator()) {
      APR_TRACE_AS(function, TRACE_ERROR, "numerator conflict, current numerator: %d, loading numerator: %d", static_cast<int>(pNum),
                    static_cast<int>(ls->numerator()));
      return false;
    }
    if (pRes != ls->resolution()) {
      APR_TRACE_AS(function, TRACE_ERROR, "device resolution conflict, current device resolution: %d, loading device resolution: %d",
                    static_cast<int>(pRes), static_cast<int>(ls->resolution()));
      return false;
    }
    // A missing scaling type becomes 0 on both sides, so two missing ones match, and the trace
    // prints a missing one as ROTARY.
    const int32_t pType =
        ps != nullptr && ps->deviceScaling() != nullptr ? static_cast<int32_t>(ps->deviceScaling()->scalingType()) : 0;
    const int32_t lType = ls->deviceScaling() != nullptr ? static_cast<int32_t>(ls->deviceScaling()->scalingType()) : 0;
    if (pType != lType) {
      APR_TRACE_AS(function, TRACE_ERROR, "device scaling type conflict, current type: %s, loading type: %s", scalingTypeText(pType),
                    scalingTypeText(lType));
      return false;
    }
    const int32_t pStrategy = ps != nullptr && ps->scalingStrategy() != nullptr
                                  ? static_cast<int32_t>(ps->scalingStrategy()->strategy())
                                  : 0;
    // Missing strategies also become 0 and match each other; against a set strategy the trace
    // shows them as UNKNOWN.
    const int32_t lStrategy =
        ls->scalingStrategy() != nullptr ? static_cast<int32_t>(ls->scalingStrategy()->strategy()) : 0;
    if (pStrategy != lStrategy) {
      APR_TRACE_AS(function, TRACE_ERROR, "scaling strategy conflict, current strategy: %s, loading strategy: %s", strategyText(pStrategy),
                    strategyText(lStrategy));
      return false;
    }
  }
  if (p->deviceName() == nullptr) {
    APR_TRACE_AS(function, TRACE_ERROR, "checkConfigData: Device name is not presented.");
    return false;
  }
  if (l->deviceName() != nullptr && !sameText(p->deviceName(), l->deviceName())) {
    APR_TRACE_AS(function, TRACE_ERROR, "Device name conflict, current device name: %s, loading device name: %s", str(p->deviceName()),
                  str(l->deviceName()));
    return false;
  }
  return true;
}

}  // namespace comm::axisprofile
