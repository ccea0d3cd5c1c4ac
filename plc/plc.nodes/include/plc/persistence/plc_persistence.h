#pragma once
// The PLC's participant in configuration load and save: brings the PLC
// part of a stored configuration (system configuration file, boot
// applications with checksum and retain files, user rights data base,
// retain size, multicore settings) into the runtime, and saves the device
// configuration file and the retain data. Requests come one at a time from
// the administration's asynchronous worker; each is answered once, in the
// caller's thread, before the call returns.

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "comm/datalayer/dl_result.h"
#include "comm/datalayer/variant.h"
#include "diagnosis_generated.h"
#include "plc/system/plc_status.h"

namespace comm::datalayer {
class IDataLayerFactory4;
}
struct PersistenceHelperItf;

namespace plc::persistence {

enum PlcPersistencePhase : uint32_t {
  PLC_PERSISTENCE_PHASE_INVALID = 0,
  PLC_PERSISTENCE_PHASE_UNKNOWN = 1,
  PLC_PERSISTENCE_PHASE_QUERY = 2,
  PLC_PERSISTENCE_PHASE_PREPARE = 3,
  PLC_PERSISTENCE_PHASE_LOAD = 4,
  PLC_PERSISTENCE_PHASE_VALIDATE = 5,
  PLC_PERSISTENCE_PHASE_ACTIVATE = 6,
  PLC_PERSISTENCE_PHASE_ABORT = 7,
  PLC_PERSISTENCE_PHASE_SAVE = 8,
};

class PlcPersistence {
 public:
  using ResultCallback = std::function<void(comm::datalayer::DlResult result, const comm::datalayer::Variant* value)>;
  // Destination in the working directory to source in the storage.
  using FileCopyList = std::map<std::string, std::string>;
  using Status = plc::system::PlcStatus;
  using DiagnosisT = comm::datalayer::DiagnosisT;

  class PlcPersistenceGuard {
   public:
    virtual ~PlcPersistenceGuard();
  };

  static PlcPersistence* getInstance();

  PlcPersistence(const PlcPersistence&) = delete;
  PlcPersistence& operator=(const PlcPersistence&) = delete;

  void loadConfiguration(const comm::datalayer::Variant* value, const ResultCallback& callback);
  void saveConfiguration(const comm::datalayer::Variant* value, const ResultCallback& callback);

  PlcPersistencePhase getPersistencePhase(const comm::datalayer::Variant& value);

  Status loadCfgPhaseQuery(const comm::datalayer::Variant& request, DiagnosisT& diagnosis);
  Status loadCfgPhasePrepare(const comm::datalayer::Variant& request, DiagnosisT& diagnosis);
  Status loadCfgPhaseLoad(const comm::datalayer::Variant& request, DiagnosisT& diagnosis);
  Status loadCfgPhaseValidate(const comm::datalayer::Variant& request, DiagnosisT& diagnosis);
  Status loadCfgPhaseActivate(const comm::datalayer::Variant& request, DiagnosisT& diagnosis);
  Status loadCfgPhaseAbort(const comm::datalayer::Variant& request, DiagnosisT& diagnosis);
  Status saveCfgPhaseSave(const comm::datalayer::Variant& request, DiagnosisT& diagnosis);

  void sendResponse(Status status, DiagnosisT& diagnosis, const std::string& id, const ResultCallback& callback);
  Status isPlcInRun(bool& inRun);
  Status saveRetainDataOfApplications();

  // Steps of the load phase.
  Status getStoragePathPlc(std::string& path) const;
  Status getPathCfgFileInStorage(const comm::datalayer::Variant& request, const std::string& storagePath,
                                 std::string& absolutePath, DiagnosisT& diagnosis);
  Status parseCfgFileInStorage(const std::string& absolutePath, std::vector<std::string>& applications,
                               uint32_t& nvramSize);
  Status resetApplications();
  Status generateAppFileCopyList(const std::string& workingDirectory, const comm::datalayer::Variant& request,
                                 const std::string& storagePath, const std::vector<std::string>& applications,
                                 FileCopyList& files, DiagnosisT& diagnosis);
  Status copyAppFiles(const FileCopyList& files, const comm::datalayer::Variant& request, DiagnosisT& diagnosis);
  Status loadApplications(const std::vector<std::string>& applications);
  Status restoreRetainDataOfApplications();
  Status restoreMultiCoreSettings(const comm::datalayer::Variant& request);
  Status setConfiguredNvramSize(uint32_t size);
  Status loadEmptyConfiguration(DiagnosisT& diagnosis);

  // Written by the bundle's service callbacks while a request may run.
  std::atomic<comm::datalayer::IDataLayerFactory4*> m_dataLayerFactory{nullptr};
  std::atomic<const PersistenceHelperItf*> m_persistenceHelper{nullptr};

  std::string m_plcWorkingDirectory;
  std::string m_plcDeviceDirectory;
  std::string m_plcDeviceCfgFile;

 private:
  PlcPersistence() = default;
  virtual ~PlcPersistence() = default;

  // Text of the persistence helper's last error of this thread.
  [[gnu::visibility("hidden")]] std::string lastErrorText(const PersistenceHelperItf* helper) const;

  static std::atomic<PlcPersistence*> m_instance;
};

}  // namespace plc::persistence
