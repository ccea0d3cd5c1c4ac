#pragma once
// The persistence manager: instance configurations and the storage settings
// as JSON files, written and read only through the persistence service.

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "comm/datalayer/iclient.h"
#include "comm/datalayer/variant.h"
#include "comm/osci/osci_result.h"

struct PersistenceHelperItf;

namespace comm::osci {

class IOsciComponent;
class IOsciInstancesMng;
class IOsciStorage;

inline constexpr const char* OSCI_CFG_FOLDER = "oscilloscope/";
inline constexpr const char* OSCI_STORAGE_FILE = "oscilloscope/osci-storageConfiguration.json";
inline constexpr const char* OSCI_STORAGE_TYPE = "types/oscilloscope/storage";
inline constexpr size_t OSCI_MAX_INSTANCE_FILES = 10;

class IOsciPersistentMng {
 public:
  virtual ~IOsciPersistentMng() = default;
  virtual OsciResult loadCfg(std::string name, std::string address, std::string filePath) = 0;
  virtual OsciResult saveCfg(std::string name, std::string address, std::string filePath) = 0;
  virtual OsciResult loadSystemCfg(std::string folder) = 0;
  virtual OsciResult saveSystemCfg(std::string folder) = 0;
  virtual OsciResult loadSystemCfg(const comm::datalayer::Variant& request) = 0;
  virtual OsciResult saveSystemCfg(const comm::datalayer::Variant& request) = 0;
  virtual void setOsciCmpIf(IOsciComponent* component) = 0;
  virtual IOsciComponent* getOsciCmpIf() = 0;
  virtual OsciResult saveStorage() = 0;
  virtual OsciResult loadStorage() = 0;
};

class OsciPersistentMng : public IOsciPersistentMng {
 public:
  struct FileInformation {
    std::string name;
    std::string uri;
    std::string filePath;
  };

  // Takes the client over; the table and the shared objects are not owned.
  // A table that lacks a function the manager calls counts as none.
  OsciPersistentMng(std::shared_ptr<IOsciInstancesMng> instMng, comm::datalayer::IClient* client,
                    const PersistenceHelperItf* persistence, std::shared_ptr<IOsciStorage> storage);
  ~OsciPersistentMng() override;
  OsciPersistentMng(const OsciPersistentMng&) = delete;
  OsciPersistentMng& operator=(const OsciPersistentMng&) = delete;

  OsciResult loadCfg(std::string name, std::string address, std::string filePath) override;
  OsciResult saveCfg(std::string name, std::string address, std::string filePath) override;
  OsciResult loadSystemCfg(std::string folder) override;
  OsciResult saveSystemCfg(std::string folder) override;
  OsciResult loadSystemCfg(const comm::datalayer::Variant& request) override;
  OsciResult saveSystemCfg(const comm::datalayer::Variant& request) override;
  void setOsciCmpIf(IOsciComponent* component) override;
  IOsciComponent* getOsciCmpIf() override;
  OsciResult saveStorage() override;
  OsciResult loadStorage() override;
  // loadSystemCfg of the default folder, run once the scheduler has told the
  // cycle, when clients may already have made instances: only the instances
  // named in `replaced` are replaced, those made since stay as they are.
  [[gnu::visibility("hidden")]] OsciResult restoreAfterBoot(const std::vector<std::string>& replaced);

  static std::string determineWorkPath(const std::string& folder, const std::string& name);
  static std::string getFileNameFromPath(const std::string& path);
  static OsciResult getFileInfoFromPath(const std::string& path, FileInformation& out);
  // A folder given by a client: one that, relative to the persistence root
  // or absolute, lies below that root, links and ".." followed.
  [[gnu::visibility("hidden")]] bool isFolderBelowRoot(const std::string& folder);
  OsciResult getAvailableFiles(const std::string& folder, int unused, std::vector<std::string>& out);
  OsciResult extractPersistenceData(const comm::datalayer::Variant& request, std::string& configurationPath,
                                    std::string& id, std::string& phase);
  OsciResult executeCfgSave(const std::string& folder, int unused = 0);
  OsciResult executeCfgLoad(const std::string& folder, int unused = 0);
  OsciResult queryCfgLoad(const std::string& folder);

 private:
  [[gnu::visibility("hidden")]] OsciResult readSchema(const std::string& typeAddress, comm::datalayer::Variant& schema);
  [[gnu::visibility("hidden")]] OsciResult absoluteFolder(const comm::datalayer::Variant& request, std::string& out);
  [[gnu::visibility("hidden")]] OsciResult loadFolder(const std::string& folder, const std::vector<std::string>* replaced);
  // Replaces the instances named in `replaced`, all without it; an instance
  // that stays is not loaded from its file.
  [[gnu::visibility("hidden")]] OsciResult loadFiles(const std::string& folder, const std::vector<std::string>* replaced);

  // Overlapping load and save requests run one after the other.
  std::recursive_mutex m_mutex;
  IOsciComponent* m_component = nullptr;
  comm::datalayer::IClient* m_client;
  // Null unless every function the manager calls is present.
  const PersistenceHelperItf* m_persistence;
  std::shared_ptr<IOsciInstancesMng> m_instMng;
  const std::string m_cfgFolder = OSCI_CFG_FOLDER;
  std::shared_ptr<IOsciStorage> m_storage;
  const std::string m_cfgTypeAddress = "types/oscilloscope/instances/cfg";
};

}  // namespace comm::osci
