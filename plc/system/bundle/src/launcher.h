/*
 * Brings the PLC runtime's directories and configuration file into shape and passes component
 * registration on to the PLC system. Callbacks announce services that come and go, and the
 * preparation steps read the service pointers kept in members. The root paths have to be set
 * first. checkIfRestoreOfRetainDataIsRequested then derives the active root and the runtime data
 * path, and prepareLogicEnvironment copies the bundle's tree and ends in updateCfgFile. That order
 * matters, because the merge in updateCfgFile puts the runtime data path into the file and would
 * insert an empty text if it were not yet known.
 */
#pragma once
// The PLC system bundle's launcher: prepares the runtime's configuration
// file before every start of the PLC runtime.

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "app/automationframework/i_common_exception.h"
#include "comm/datalayer/framework/i_framework.h"
#include "comm/datalayer/idatalayer_factory.h"
#include "comm/datalayer/persistence_helper_itf.h"
#include "comm/datalayer/iprovider.h"
#include "comm/idm/client/i_comm_idm_client.h"
#include "comm/idm/client/network_shares.h"
#include "common/log/diagnosis/i_registration4.h"
#include "common/log/diagnosis/pending_diagnostics_itf.h"
#include "common/log/trace/i_registration_real_time3.h"
#include "common/scheduler/i_scheduler.h"
#include "common/systemhandler/i_system_state2.h"
#include "plc/system/i_ext_pou.h"
#include "plc/system/plc_system.h"
#include "plc/system/plc_status.h"

namespace plc::system {

namespace test {
struct LauncherTestAccess;
}

// The bundle keeps its component class to itself.
class __attribute__((visibility("hidden"))) Launcher : public IPlcSystemCm, public IExtPou {
 public:
  Launcher();
  ~Launcher() override;

  // The PLC system's component registration, forwarded.
  PlcStatus registerCmp(const std::string& component, const std::string& path, const std::string& library,
                        RegisterCmpPolicy policy) override {
    // The caller gets the PLC system's own status. m_plcSystem has to be set by then, as none of
    // the four forwards checks it.
    return m_plcSystem->registerCmp(component, path, library, policy);
  }
  PlcStatus unregisterCmp(const std::string& component) override { return m_plcSystem->unregisterCmp(component); }
  bool active() const override { return m_plcSystem->active(); }
  PlcStatus getPlcSystemVersion(Version& version) const override { return m_plcSystem->getPlcSystemVersion(version); }

  // The external-POU component's registry, forwarded.
  PlcStatus registerExtPou(const std::string& name, void* function, uint32_t signature, uint32_t version) override;
  PlcStatus unregisterExtPou(const std::string& name, void* function, uint32_t signature, uint32_t version) override;
  PlcStatus unregisterAllExtPou() override;
  Launcher(const Launcher&) = delete;
  Launcher& operator=(const Launcher&) = delete;

  // The component's callbacks: 0 or START_STOP_FAILED.
  int init();
  int start();
  int stop();
  int deinit();

  // The service callbacks: set ones trace only; add and remove ones hand
  // the service on to the PLC system's components.
  void cppSchedulerSrvStateChanged(common::scheduler::IScheduler4*);
  void cppRtTraceServiceStateChanged(common::log::trace::IRegistrationRealTime3*);
  void cppDiagnosisServiceStateChanged(common::log::diagnosis::IRegistration4*);
  void cPendingDiagnosticsStateChanged(const PendingDiagnosticsItf*);
  void cppIdmClientSrvStateChanged(comm::idm::client::ICommIdmClient2Cm*);
  void cppIdmClientNetworkSharesSrvStateChanged(comm::idm::client::INetworkShares*);
  void cPersistenceHlpServiceStateChanged(const PersistenceHelperItf*);
  void cppExceptionSrvStateChanged(app::automationframework::ICommonException*);
  void cppDlServiceStateChanged(comm::datalayer::IDataLayerFactory3*);
  void cDatalayerFrameworkServiceStateChanged(const comm::datalayer::framework::IFramework*);
  void cppSystemStateServiceStateChanged(common::systemhandler::ISystemState2*);
  void cpuCoreInterfaceChanged(common::systemhandler::ICpuCores*);
  void cppSchedulerSrvAdded(common::scheduler::IScheduler4* s);
  void cppSchedulerSrvRemoved(common::scheduler::IScheduler4*);
  void cppRtTraceServiceAdded(common::log::trace::IRegistrationRealTime3* s);
  void cppRtTraceServiceRemoved(common::log::trace::IRegistrationRealTime3* s);
  void cppDiagnosisServiceAdded(common::log::diagnosis::IRegistration4* s);
  void cppDiagnosisServiceRemoved(common::log::diagnosis::IRegistration4* s);
  void cPendingDiagnosticsAdded(const PendingDiagnosticsItf* t);
  void cPendingDiagnosticsRemoved(const PendingDiagnosticsItf*);
  void cppIdmClientSrvAdded(comm::idm::client::ICommIdmClient2Cm* c);
  void cppIdmClientSrvRemoved(comm::idm::client::ICommIdmClient2Cm*);
  void cppIdmClientNetworkSharesSrvAdded(comm::idm::client::INetworkShares* s);
  void cppIdmClientNetworkSharesSrvRemoved(comm::idm::client::INetworkShares*);
  void cPersistenceHlpServiceAdded(const PersistenceHelperItf* t);
  void cPersistenceHlpServiceRemoved(const PersistenceHelperItf*);
  void cppExceptionSrvAdded(app::automationframework::ICommonException* s);
  void cppExceptionSrvRemoved(app::automationframework::ICommonException* s);
  void cppDlServiceAdded(comm::datalayer::IDataLayerFactory3* factory);
  void cppDlServiceRemoved(comm::datalayer::IDataLayerFactory3*);
  void cDatalayerFrameworkServiceAdded(const comm::datalayer::framework::IFramework* f);
  void cDatalayerFrameworkServiceRemoved(const comm::datalayer::framework::IFramework* f);
  void cppSystemStateServiceAdded(common::systemhandler::ISystemState2* s);
  void cppSystemStateServiceRemoved(common::systemhandler::ISystemState2*);
  void cpuCoreInterfaceAdded(common::systemhandler::ICpuCores* c);
  void cpuCoreInterfaceRemoved(common::systemhandler::ICpuCores*);

  PlcStatus waitUntilIdentityManagerIsAvailable();
  static bool getEnvVar(const char* name, std::string& value);
  // Null becomes an empty string, because building a std::string from a null pointer is undefined
  // behaviour.
  void setBundlePath(const char* path) { m_bundlePath = path ? path : ""; }
  void setBundleName(const char* name) { m_bundleName = name ? name : ""; }

  // Stops at the first step that fails and returns its status; what earlier steps have written
  // stays in the application file. The template is only read.
  PlcStatus updateCfgFile(const std::string& applicationFile, const std::string& templateFile);
  // Adds what the application file lacks and keeps its own values, except where the template's
  // value holds a path label. m_activePlcCfgFile names the file on success, is cleared when
  // writing fails and stays as it was when either file cannot be parsed.
  PlcStatus mergeCfgFileWithTemplate(const std::string& applicationFile, const std::string& templateFile);
  PlcStatus writeEnvironmentSettingsToCfgFile(const std::string& file);
  PlcStatus writeMultiCoreSettingsToCfgFile(const std::string& file);
  // Needs m_cpuCores. Without it the status is PLC_E_SUBSYSTEM, which also ends updateCfgFile and
  // prepareLogicEnvironment.
  PlcStatus writeCheckMultiCoreCfgFile(const std::string& file);
  // Brings the numbered adapter entries in line with the interface names from DatalayerClient, in
  // the same order.
  PlcStatus writeSysSockSettingsToCfgFile(const std::string& file);

  // The runtime's directories and files below SNAP_DATA and SNAP_COMMON.
  void setRootPathRevision(const char* directory);
  const std::string& getRootPathRevision() const { return m_rootPathRevision; }
  void setRootPathPermanent(const char* directory);
  const std::string& getRootPathPermanent() const { return m_rootPathPermanent; }

  // Takes the folder that contains the "plc" tree, not the tree itself. The two root paths must
  // have been set before.
  PlcStatus prepareLogicEnvironment(const std::string& bundlePath);
  // Makes one level only, so the parent has to exist. An existing directory is a success, a file
  // of that name an error.
  static PlcStatus createSubdirectory(const std::string& path);
  // Appends to both lists in step: entry i of one belongs to entry i of the other. The lists are
  // not cleared first, and after an error they hold what was collected so far.
  static PlcStatus createFileCopyList(const std::string& sourceDir, const std::string& destinationDir,
                                      std::vector<std::string>& sourceList, std::vector<std::string>& destinationList);
  static void cleanFileList(std::vector<std::string>& sourceList, std::vector<std::string>& destinationList);
  // The destination comes first. With replace false an existing destination is left alone and the
  // result is still PLC_S_OK.
  static PlcStatus copyFile(const std::string& destination, const std::string& source, bool replace);
  // Two paths that both name no file count as equal; if just one of them does, they differ.
  static bool compareFilesEqual(const std::string& first, const std::string& second);
  static bool fileExists(const std::string& path);
  // Besides handling the marker, this sets m_rootPath and m_runtimeDataPath, which the
  // configuration merge relies on.
  PlcStatus checkIfRestoreOfRetainDataIsRequested();

  // Has the signature of iniparser's error callback. It is static, so the format is argument 1 for
  // the attribute; in a non-static member "this" would take that place.
  static int traceParseError(const char* format, ...) __attribute__((format(printf, 1, 2)));

 private:
  // Tests reach the values start() reads through this.
  friend struct test::LauncherTestAccess;

  static constexpr int START_STOP_FAILED = 71000;
  // The identity wait's bound and the pause after each unanswered call.
  static constexpr std::chrono::seconds IDENTITY_WAIT{60};
  static constexpr std::chrono::seconds IDENTITY_RETRY{1};

  // The start from the preparation of the files on: 0 or START_STOP_FAILED.
  int startPlcEnvironment();
  // The active configuration's root, and the runtime data path below it.
  void setActiveRootPath(const std::string& root);

  // As the first member it is destroyed last, so a provider still held goes before this reference
  // to the PLC system.
  std::shared_ptr<PlcSystem> m_plcSystem;
  std::string m_bundlePath;
  std::string m_bundleName;
  // Replaces the label "@SNAP_COMMON@" in template values.
  std::string m_snapCommon;
  // Replaces the label "@SNAP_DATA@" in template values.
  std::string m_snapData;
  std::string m_rootPathPermanent;
  std::string m_rootPathRevision;
  // Derived from m_rootPath and replaces the label "@APP_DATA_PLC_RT@". Change the two together
  // through setActiveRootPath, or the configuration will point below another root.
  std::string m_runtimeDataPath;
  // The active configuration's root as the persistence service reports it.
  std::string m_rootPath;
  // Empty after a merge whose result could not be written.
  std::string m_activePlcCfgFile;
  common::scheduler::IScheduler4* m_scheduler = nullptr;
  const PersistenceHelperItf* m_persistence = nullptr;
  comm::idm::client::ICommIdmClient2Cm* m_idmClient = nullptr;
  comm::datalayer::IDataLayerFactory3* m_factory = nullptr;
  common::systemhandler::ISystemState2* m_systemState = nullptr;
  common::systemhandler::ICpuCores* m_cpuCores = nullptr;
  const PendingDiagnosticsItf* m_pendingDiagnostics = nullptr;
  // Made from the data-layer factory when it arrives, deleted when it leaves.
  std::unique_ptr<comm::datalayer::IProvider> m_provider;
};

}  // namespace plc::system
