#include "features/data_holders/manager_data.h"

#include <cstring>
#include <new>

#include "features/feature_base.h"
#include "misc/cem_tools.h"

namespace comm::ethercat::master {

namespace {
template <class T>
uint32_t getPtr(T value, T* out) {
  if (out == nullptr) return CEM_E_INVALID_ARG;
  *out = value;
  return CEM_S_OK;
}
}  // namespace

ManagerData::~ManagerData() {
  m_status = CEM_STATUS_DESTROYED;
  std::memset(m_workingDir, 0, sizeof m_workingDir);
  m_rasServerHandle = nullptr;
  m_prLinkLayers.reset();
  m_u32NumLinkLayers = 0;
  m_log.reset();
  m_instances.clear();
}

uint32_t ManagerData::u32GetRasServerHandle(void** out) { return getPtr(m_rasServerHandle, out); }
uint32_t ManagerData::u32SetRasServerHandle(void* handle) {
  m_rasServerHandle = handle;
  return CEM_S_OK;
}
uint32_t ManagerData::u32GetScheduler3(common::scheduler::IScheduler3** out) {
  return getPtr(m_bundleData->poScheduler, out);
}
uint32_t ManagerData::u32SetScheduler3(common::scheduler::IScheduler3* value) {
  m_bundleData->poScheduler = value;
  return CEM_S_OK;
}
uint32_t ManagerData::u32GetDiagnosisRegistration4(common::log::diagnosis::IRegistration4** out) {
  return getPtr(m_bundleData->poDiagnosisRegistration, out);
}
uint32_t ManagerData::u32SetDiagnosisRegistration4(common::log::diagnosis::IRegistration4* value) {
  m_bundleData->poDiagnosisRegistration = value;
  return CEM_S_OK;
}
uint32_t ManagerData::u32GetDataLayerFactory(comm::datalayer::IDataLayerFactory2** out) {
  return getPtr(m_bundleData->poDataLayerFactory, out);
}
uint32_t ManagerData::u32SetDataLayerFactory(comm::datalayer::IDataLayerFactory2* value) {
  m_bundleData->poDataLayerFactory = value;
  return CEM_S_OK;
}
uint32_t ManagerData::u32GetPersistenceHelperItf(const PersistenceHelperItf** out) {
  return getPtr(m_bundleData->prPersistenceHelper, out);
}
uint32_t ManagerData::u32SetPersistenceHelperItf(const PersistenceHelperItf* value) {
  m_bundleData->prPersistenceHelper = value;
  return CEM_S_OK;
}
uint32_t ManagerData::u32SetDatalayerEthercatInstancesPath(const char* text) {
  return u32CemStoreText(m_instancesPath, sizeof m_instancesPath, text);
}
uint32_t ManagerData::u32GetDatalayerEthercatInstancesPath(char* buffer, size_t size) {
  return u32CemLoadText(m_instancesPath, buffer, size);
}
uint32_t ManagerData::u32GetBundlePath(char* buffer, size_t size) {
  return u32CemLoadText(m_bundleData->acBundlePath, buffer, size);
}
uint32_t ManagerData::u32SetBundlePath(const char* text) {
  return u32CemStoreText(m_bundleData->acBundlePath, sizeof m_bundleData->acBundlePath, text);
}
uint32_t ManagerData::u32GetBundleName(char* buffer, size_t size) {
  return u32CemLoadText(m_bundleData->acBundleName, buffer, size);
}
uint32_t ManagerData::u32SetBundleName(const char* text) {
  return u32CemStoreText(m_bundleData->acBundleName, sizeof m_bundleData->acBundleName, text);
}
uint32_t ManagerData::u32GetBundleContext(void** out) { return getPtr(m_bundleData->pvBundleContext, out); }
uint32_t ManagerData::u32SetBundleContext(void* value) {
  m_bundleData->pvBundleContext = value;
  return CEM_S_OK;
}
uint32_t ManagerData::u32GetWorkingDir(char* buffer, size_t size) {
  return u32CemLoadText(m_workingDir, buffer, size);
}
uint32_t ManagerData::u32SetWorkingDir(const char* text) {
  return u32CemStoreText(m_workingDir, sizeof m_workingDir, text);
}
uint32_t ManagerData::u32GetSnapInternalRootDir(char* buffer, size_t size) {
  return u32CemLoadText(m_snapRoot, buffer, size);
}
uint32_t ManagerData::u32SetSnapInternalRootDir(const char* text) {
  return u32CemStoreText(m_snapRoot, sizeof m_snapRoot, text);
}
uint32_t ManagerData::u32GetLogReference(std::shared_ptr<common::log::diagnosis::ILog4>& out) {
  out = m_log;
  return CEM_S_OK;
}
uint32_t ManagerData::u32SetLogReference(const std::shared_ptr<common::log::diagnosis::ILog4>& in) {
  m_log = in;
  return CEM_S_OK;
}
uint32_t ManagerData::u32GetSystemStateHandler(common::systemhandler::ISystemState2** out) {
  return getPtr(m_bundleData->poSystemStateHandler, out);
}
uint32_t ManagerData::u32SetSystemStateHandler(common::systemhandler::ISystemState2* value) {
  m_bundleData->poSystemStateHandler = value;
  return CEM_S_OK;
}
uint32_t ManagerData::u32GetRootProvider(comm::datalayer::IProvider** out) { return getPtr(m_rootProvider, out); }
uint32_t ManagerData::u32SetRootProvider(comm::datalayer::IProvider* value) {
  m_rootProvider = value;
  return CEM_S_OK;
}
uint32_t ManagerData::u32GetNodeBuilderRoot(INodeBuilderRoot** out) { return getPtr(m_nodeBuilderRoot, out); }
uint32_t ManagerData::u32SetNodeBuilderRoot(INodeBuilderRoot* value) {
  m_nodeBuilderRoot = value;
  return CEM_S_OK;
}
uint32_t ManagerData::u32SetLinkLayerHandles(const rCEM_HANDLE_INFO* infos, uint32_t count) {
  if (infos == nullptr && count != 0) return CEM_E_INVALID_ARG;
  m_prLinkLayers.reset();
  m_u32NumLinkLayers = 0;
  if (infos != nullptr && count != 0) {
    m_prLinkLayers.reset(new (std::nothrow) rCEM_HANDLE_INFO[count]);
    if (!m_prLinkLayers) return CEM_E_NO_MEMORY;
    std::memcpy(m_prLinkLayers.get(), infos, sizeof(rCEM_HANDLE_INFO) * count);
    m_u32NumLinkLayers = count;
  }
  return CEM_S_OK;
}
uint32_t ManagerData::u32GetLinkLayerHandleInfos(rCEM_HANDLE_INFO* infos, uint32_t capacity, uint32_t* count) {
  if (infos == nullptr || count == nullptr || capacity < m_u32NumLinkLayers) return CEM_E_INVALID_ARG;
  for (uint32_t i = 0; i < m_u32NumLinkLayers; ++i) infos[i] = m_prLinkLayers[i];
  *count = m_u32NumLinkLayers;
  return CEM_S_OK;
}

xFeatureManager* xFeatureManager::m_poInstance = nullptr;

xFeatureManager* xFeatureManager::poGetInstance() {
  // Made once, also when several threads ask first at once.
  static xFeatureManager* const created = (m_poInstance = new xFeatureManager());
  return created;
}

}  // namespace comm::ethercat::master
