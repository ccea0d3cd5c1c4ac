#pragma once
// The C-style entry points of the bundle. They own the one instance manager;
// what arrives before it exists waits in the bundle data record.

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "cem_types.h"
#include "comm/datalayer/variant.h"

#define CEM_EXPORT __attribute__((visibility("default")))
// Process-wide, but no peer of the bundle reaches them: only the entries.
#define CEM_INTERNAL __attribute__((visibility("hidden")))

extern "C" {
CEM_INTERNAL extern rCEM_BUNDLE_DATA rCEM_BundleData;
CEM_EXPORT uint32_t u32CEM_Init();
CEM_EXPORT uint32_t u32CEM_Start();
CEM_EXPORT uint32_t u32CEM_Stop();
CEM_EXPORT uint32_t u32CEM_DeInit();
CEM_EXPORT uint32_t u32CEM_SetBundlePath(const char* path);
CEM_EXPORT uint32_t u32CEM_SetBundleName(const char* name);
CEM_EXPORT uint32_t u32CEM_SetBundleContext(void* context);
CEM_EXPORT uint32_t u32CEM_SetDataLayerFactory(comm::datalayer::IDataLayerFactory2* factory);
CEM_EXPORT uint32_t u32CEM_SetPersistenceHelper(const PersistenceHelperItf* helper);
CEM_EXPORT uint32_t u32CEM_SetDiagnosisRegistration4(common::log::diagnosis::IRegistration4* registration);
CEM_EXPORT uint32_t u32CEM_SetScheduler3(common::scheduler::IScheduler3* scheduler);
CEM_EXPORT uint32_t u32CEM_SetSystemStateHandler(common::systemhandler::ISystemState2* handler);
CEM_EXPORT uint32_t u32CEM_SetActiveConfigPath(const char* path);
CEM_EXPORT uint32_t u32CEM_GetCapableInterfaces(rCEM_CAPABLE_INTERFACE_INFO* array, unsigned capacity, unsigned* count);
CEM_EXPORT uint32_t u32CEM_DeleteInstance(const char* nameOrAddress, bool force);
CEM_EXPORT uint32_t u32CEM_GetInitialTaskDefaultConfig(const char* name, rCEM_TASK_DEFAULT_CONFIG* config);
}

CEM_EXPORT uint32_t u32CEM_CreateInstanceFromDataLayer(std::string name, rCEM_LINK_LAYER_CONFIG_INFO* linkLayer,
                                                       std::string& address, rCEM_TASK_DEFAULT_CONFIG* task);
CEM_EXPORT uint32_t u32CEM_GetInstanceNames(std::vector<std::string>& names);
CEM_EXPORT uint32_t u32CEM_GetChildNodeAddresses(std::vector<std::string>& addresses);
CEM_EXPORT uint32_t u32CEM_SaveMasterInstancesToSolution(const comm::datalayer::Variant& param);
CEM_EXPORT uint32_t u32CEM_LoadFromConfigurationArchive(const comm::datalayer::Variant& param);

namespace comm::ethercat::master {
class xEthercatManager;
}  // namespace comm::ethercat::master

// The one manager; null while none exists.
CEM_INTERNAL extern std::atomic<comm::ethercat::master::xEthercatManager*> poCEM_EthercatManager;
