#pragma once
// The one owner of all EtherCAT master instances of the bundle.
//
// Lifecycle calls come from the component's callbacks, creates and deletes
// from the data-layer handlers on the root provider's thread. One
// priority-inheriting lock keeps them apart (a client's delete during the
// stop would otherwise stop and delete one instance twice); a create or
// delete during stop answers 0xF0ECFFFD, since an instance made after the
// stop's sweep would outlive the bundle. The lock is never held while the
// node builder is deleted or the root provider is stopped, so a handler
// waiting for it cannot deadlock the stop. Entries go in and out of the map
// under the map's own lock too, which the callables take for their walk.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "cem_types.h"
#include "comm/datalayer/variant.h"
#include "features/data_holders/manager_data.h"
#include "filesystem_helper/inherit_mutex.h"

namespace comm::ethercat::master {

enum ePersistencePhase : uint32_t;

class TraceMgmtMan;
class PathServiceMan;
class PersistenceMan;
class InstanceMgmtManNew;
class LinkLayerMan;

class xEthercatManager {
 public:
  explicit xEthercatManager(rCEM_BUNDLE_DATA* bundleData);
  virtual ~xEthercatManager();
  xEthercatManager(const xEthercatManager&) = delete;
  xEthercatManager& operator=(const xEthercatManager&) = delete;

  virtual uint32_t u32Init();
  virtual uint32_t u32Start();
  virtual uint32_t u32Stop();
  virtual uint32_t u32DeInit();
  virtual uint32_t u32DeleteInstance(const char* nameOrAddress, bool force, bool removeFiles);
  virtual uint32_t u32SetBundlePath(const char* text);
  virtual uint32_t u32SetBundleName(const char* text);
  virtual uint32_t u32SetBundleContext(void* context);
  virtual uint32_t u32RegisterDiagnosis();
  virtual uint32_t u32CreateInstanceFromDataLayer(std::string name, const rCEM_LINK_LAYER_CONFIG_INFO* linkLayer,
                                                  std::string& address, const rCEM_TASK_DEFAULT_CONFIG* task);
  virtual uint32_t u32StopAllInstances(bool force);
  virtual uint32_t u32SetActiveConfigPath(const char* directory);
  virtual uint32_t u32SetWorkingDir(const char* text);
  virtual uint32_t u32GetWorkingDir(char* buffer, size_t size);
  virtual uint32_t u32GetCapableInterfaces(rCEM_CAPABLE_INTERFACE_INFO* array, unsigned capacity, unsigned* count);
  virtual uint32_t u32GetChildNodeAddresses(std::vector<std::string>& list);
  virtual uint32_t u32GetInstanceNames(std::vector<std::string>& list);
  virtual uint32_t u32SetDataLayerFactory(comm::datalayer::IDataLayerFactory2* factory);
  virtual uint32_t u32SetPersistenceHelperItf(const PersistenceHelperItf* helper);
  virtual uint32_t u32SetScheduler3(common::scheduler::IScheduler3* scheduler);
  virtual uint32_t u32SetDiagnosisRegistration4(common::log::diagnosis::IRegistration4* registration);
  virtual uint32_t u32SaveToConfigurationArchive(const comm::datalayer::Variant& param);
  virtual uint32_t u32LoadFromConfigurationArchive(const comm::datalayer::Variant& param);
  virtual uint32_t u32SetSystemStateHandler(common::systemhandler::ISystemState2* handler);
  virtual uint32_t u32GetInitialTaskDefaultConfig(const char* name, rCEM_TASK_DEFAULT_CONFIG* config);
  virtual uint32_t u32CreateInstancesFromFlash();
  virtual uint32_t u32SaveInstancesToFlash();

 private:
  friend struct CemManagerAccess;  // defined by the tests only

  [[gnu::visibility("hidden")]] uint32_t u32DeleteInstanceLocked(const char* nameOrAddress, bool force, bool removeFiles);
  [[gnu::visibility("hidden")]] uint32_t u32StopAllInstancesLocked(bool force);
  [[gnu::visibility("hidden")]] uint32_t u32CreateInstancesFromFlashLocked();
  [[gnu::visibility("hidden")]] uint32_t u32SaveInstancesToFlashLocked();
  [[gnu::visibility("hidden")]] uint32_t u32LoadFromArchiveLocked(const comm::datalayer::Variant& param, ePersistencePhase phase,
                                    uint32_t pathResult, const std::string& path);
  [[gnu::visibility("hidden")]] void vSyncBundleFolder();

  uint32_t m_u32Status = CEM_STATUS_DESTROYED;
  ManagerData* m_poManagerData = nullptr;
  TraceMgmtMan* m_poTraceMgmt = nullptr;
  PathServiceMan* m_poPathService = nullptr;
  InstanceMgmtManNew* m_poInstanceMgmt = nullptr;
  PersistenceMan* m_poPersistence = nullptr;
  LinkLayerMan* m_poLinkLayer = nullptr;
  InheritMutex m_lock;
  std::atomic<bool> m_stopping{false};
};

}  // namespace comm::ethercat::master
