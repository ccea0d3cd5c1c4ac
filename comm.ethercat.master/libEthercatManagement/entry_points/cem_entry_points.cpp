#include "entry_points/cem_entry_points.h"

#include <atomic>

#include "cem_results.h"
#include "ethercat_manager/ethercat_manager.h"
#include "misc/cem_tools.h"

using comm::ethercat::master::CEM_E_NOT_AVAILABLE;
using comm::ethercat::master::CEM_S_OK;
using comm::ethercat::master::vCemCopyCut;
using comm::ethercat::master::xEthercatManager;

rCEM_BUNDLE_DATA rCEM_BundleData{};

std::atomic<xEthercatManager*> poCEM_EthercatManager{nullptr};

#define CEM_WITH_MANAGER(call)                                  \
  xEthercatManager* manager = poCEM_EthercatManager.load();     \
  if (manager == nullptr) return CEM_E_NOT_AVAILABLE;           \
  return manager->call

uint32_t u32CEM_Init() {
  if (poCEM_EthercatManager.load() != nullptr) return CEM_E_NOT_AVAILABLE;
  auto* manager = new xEthercatManager(&rCEM_BundleData);
  poCEM_EthercatManager.store(manager);
  return manager->u32Init();
}

uint32_t u32CEM_Start() { CEM_WITH_MANAGER(u32Start()); }
uint32_t u32CEM_Stop() { CEM_WITH_MANAGER(u32Stop()); }

uint32_t u32CEM_DeInit() {
  xEthercatManager* manager = poCEM_EthercatManager.load();
  if (manager == nullptr) return CEM_E_NOT_AVAILABLE;
  manager->u32DeInit();
  poCEM_EthercatManager.store(nullptr);
  delete manager;
  return CEM_S_OK;
}

uint32_t u32CEM_SetBundlePath(const char* path) {
  if (xEthercatManager* manager = poCEM_EthercatManager.load(); manager != nullptr)
    return manager->u32SetBundlePath(path);
  vCemCopyCut(rCEM_BundleData.acBundlePath, sizeof rCEM_BundleData.acBundlePath, path != nullptr ? path : "");
  return CEM_S_OK;
}

uint32_t u32CEM_SetBundleName(const char* name) {
  if (xEthercatManager* manager = poCEM_EthercatManager.load(); manager != nullptr)
    return manager->u32SetBundleName(name);
  vCemCopyCut(rCEM_BundleData.acBundleName, sizeof rCEM_BundleData.acBundleName, name != nullptr ? name : "");
  return CEM_S_OK;
}

#define CEM_SETTER(Entry, Type, field, call)                                       \
  uint32_t Entry(Type value) {                                                     \
    if (xEthercatManager* manager = poCEM_EthercatManager.load(); manager != nullptr) \
      return manager->call(value);                                                 \
    rCEM_BundleData.field = value;                                                 \
    return CEM_S_OK;                                                               \
  }
CEM_SETTER(u32CEM_SetBundleContext, void*, pvBundleContext, u32SetBundleContext)
CEM_SETTER(u32CEM_SetDataLayerFactory, comm::datalayer::IDataLayerFactory2*, poDataLayerFactory, u32SetDataLayerFactory)
CEM_SETTER(u32CEM_SetPersistenceHelper, const PersistenceHelperItf*, prPersistenceHelper, u32SetPersistenceHelperItf)
CEM_SETTER(u32CEM_SetDiagnosisRegistration4, common::log::diagnosis::IRegistration4*, poDiagnosisRegistration,
           u32SetDiagnosisRegistration4)
CEM_SETTER(u32CEM_SetScheduler3, common::scheduler::IScheduler3*, poScheduler, u32SetScheduler3)
CEM_SETTER(u32CEM_SetSystemStateHandler, common::systemhandler::ISystemState2*, poSystemStateHandler,
           u32SetSystemStateHandler)
#undef CEM_SETTER

uint32_t u32CEM_SetActiveConfigPath(const char* path) { CEM_WITH_MANAGER(u32SetActiveConfigPath(path)); }

uint32_t u32CEM_GetCapableInterfaces(rCEM_CAPABLE_INTERFACE_INFO* array, unsigned capacity, unsigned* count) {
  xEthercatManager* manager = poCEM_EthercatManager.load();
  if (manager == nullptr) return CEM_E_NOT_AVAILABLE;
  manager->u32GetCapableInterfaces(array, capacity, count);
  return CEM_S_OK;
}

uint32_t u32CEM_DeleteInstance(const char* nameOrAddress, bool force) {
  CEM_WITH_MANAGER(u32DeleteInstance(nameOrAddress, force, true));
}

uint32_t u32CEM_GetInitialTaskDefaultConfig(const char* name, rCEM_TASK_DEFAULT_CONFIG* config) {
  CEM_WITH_MANAGER(u32GetInitialTaskDefaultConfig(name, config));
}

uint32_t u32CEM_CreateInstanceFromDataLayer(std::string name, rCEM_LINK_LAYER_CONFIG_INFO* linkLayer,
                                            std::string& address, rCEM_TASK_DEFAULT_CONFIG* task) {
  CEM_WITH_MANAGER(u32CreateInstanceFromDataLayer(name, linkLayer, address, task));
}

uint32_t u32CEM_GetInstanceNames(std::vector<std::string>& names) { CEM_WITH_MANAGER(u32GetInstanceNames(names)); }
uint32_t u32CEM_GetChildNodeAddresses(std::vector<std::string>& addresses) {
  CEM_WITH_MANAGER(u32GetChildNodeAddresses(addresses));
}
uint32_t u32CEM_SaveMasterInstancesToSolution(const comm::datalayer::Variant& param) {
  CEM_WITH_MANAGER(u32SaveToConfigurationArchive(param));
}
uint32_t u32CEM_LoadFromConfigurationArchive(const comm::datalayer::Variant& param) {
  CEM_WITH_MANAGER(u32LoadFromConfigurationArchive(param));
}
