#pragma once
// Backup and restore of the profiles: one JSON file per profile, written and
// read by the persistence service from and to the profile's configuration
// node "axisprofile/profiles/<name>/cfg".

#include <functional>
#include <string>
#include <vector>

#include "comm/axisprofile/axisprofile_manager.h"
#include "comm/axisprofile/axisprofile_types.h"
#include "comm/axisprofile/boot_mgr.h"
#include "comm/axisprofile/debug_trace.h"
#include "comm/datalayer/variant.h"

struct PersistenceHelperItf;

namespace comm::datalayer {
class IClient;
}

namespace comm::axisprofile {

class BackupRestoreMgr : public IBackupRestoreMgr {
 public:
  struct FileInformation {
    std::string profileName;
    std::string nodeAddress;
    std::string filePath;
  };
  // Runs a creation or deletion of a profile under the owner's rules (state
  // and lock); unset: the profile manager is called directly.
  using ProfileGate = std::function<AxisProfileResult(const std::function<AxisProfileResult()>&)>;

  // Takes over the client.
  BackupRestoreMgr(IAxisProfileManagerInternal* manager, comm::datalayer::IClient* client,
                   PersistenceHelperItf const* persistence);
  ~BackupRestoreMgr() override;
  BackupRestoreMgr(const BackupRestoreMgr&) = delete;
  BackupRestoreMgr& operator=(const BackupRestoreMgr&) = delete;

  AxisProfileResult load(const std::string& name, const std::string& address, const std::string& path) override;
  AxisProfileResult save(const std::string& name, const std::string& address, const std::string& path) override;
  AxisProfileResult loadSystemCfg(const std::string& path) override;
  AxisProfileResult saveSystemCfg(const std::string& path) override;
  AxisProfileResult loadSystemCfg(const comm::datalayer::Variant& request) override;
  AxisProfileResult saveSystemCfg(const comm::datalayer::Variant& request) override;
  AxisProfileResult makePersistent(const comm::datalayer::Variant& request, const std::string& name) override;

  void setProfileGate(ProfileGate gate) { m_gate = std::move(gate); }
  // Runs a reading of the profiles under the owner's lock.
  void setProfileLookup(ProfileGate lookup) { m_lookup = std::move(lookup); }

  static std::string determineWorkPath(const std::string& path, const std::string& name);
  static bool getFileNameFromPath(const std::string& path, std::string& name);
  static AxisProfileResult getFileInfoFromPath(const std::string& path, FileInformation& info);
 private:
  // Both values must be profile configurations; true when the loading one
  // may replace the present one outside "Configuration".
  [[gnu::visibility("hidden")]] static bool compareConfigData(const comm::datalayer::Variant& present, const comm::datalayer::Variant& loading);
  [[gnu::visibility("hidden")]] AxisProfileResult loadLocked(const std::string& name, const std::string& address, const std::string& path);
  [[gnu::visibility("hidden")]] AxisProfileResult saveLocked(const std::string& name, const std::string& address, const std::string& path);
  AxisProfileResult executeCfgLoad(const std::string& folder, const std::string& id);
  AxisProfileResult executeCfgSave(const std::string& folder, const std::string& id);
  AxisProfileResult exeMakePersistentCfgSave(const std::string& name, const std::string& folder);
  AxisProfileResult queryCfgLoad(const std::string& folder, const std::string& id);
  AxisProfileResult getAvailableFiles(const std::string& folder, const std::string& id,
                                      std::vector<std::string>& files);
  bool newOrDeletedObjectsAvailable(const std::vector<FileInformation>& records);
  bool checkChangedData(const std::string& id, const std::vector<FileInformation>& records);
  bool checkConfigData(const FileInformation& record, const comm::datalayer::Variant& loading);
  [[gnu::visibility("hidden")]] static bool isPersistenceParam(const comm::datalayer::Variant& request);
  static AxisProfileResult extractPersistenceData(const comm::datalayer::Variant& request, std::string& path,
                                                  std::string& id, std::string& phase);
  [[gnu::visibility("hidden")]] AxisProfileResult createProfile(AxisProfileType type, const std::string& name);
  [[gnu::visibility("hidden")]] AxisProfileResult deleteProfile(const std::string& name);
  bool profileExists(const std::string& name);
  [[gnu::visibility("hidden")]] std::vector<std::string> profileNames();
  [[gnu::visibility("hidden")]] std::string lastErrorText() const;
  [[gnu::visibility("hidden")]] std::string absoluteFolder(const comm::datalayer::Variant& request) const;

  IAxisProfileManagerInternal* m_manager;
  comm::datalayer::IClient* m_client;
  PersistenceHelperItf const* m_persistence;
  std::string m_baseFolder;
  std::string m_configType;
  ProfileGate m_gate;
  ProfileGate m_lookup;
  // One operation at a time: two loads, or a load and the initial booting,
  // would otherwise create and delete profiles at once.
  InheritMutex m_mutex;
};

}  // namespace comm::axisprofile
