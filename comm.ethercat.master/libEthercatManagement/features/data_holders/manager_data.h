#pragma once
// The manager-wide holder: bundle identity and services (kept in the bundle
// data record, so the entry points and the manager see the same values),
// directories, the instance map and the loaded link-layer libraries.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "cem_results.h"
#include "cem_types.h"
#include "common/log/diagnosis/i_log4.h"
#include "filesystem_helper/inherit_mutex.h"

namespace comm::datalayer {
class IProvider;
}

namespace comm::ethercat::master {

class EthercatMaster;
class INodeBuilderRoot;

class ManagerData {
 public:
  explicit ManagerData(rCEM_BUNDLE_DATA* bundleData) : m_bundleData(bundleData) {}
  virtual ~ManagerData();
  ManagerData(const ManagerData&) = delete;
  ManagerData& operator=(const ManagerData&) = delete;

  virtual uint32_t u32GetRasServerHandle(void** out);
  virtual uint32_t u32SetRasServerHandle(void* handle);
  virtual uint32_t u32GetScheduler3(common::scheduler::IScheduler3** out);
  virtual uint32_t u32SetScheduler3(common::scheduler::IScheduler3* value);
  virtual uint32_t u32GetDiagnosisRegistration4(common::log::diagnosis::IRegistration4** out);
  virtual uint32_t u32SetDiagnosisRegistration4(common::log::diagnosis::IRegistration4* value);
  virtual uint32_t u32GetDataLayerFactory(comm::datalayer::IDataLayerFactory2** out);
  virtual uint32_t u32SetDataLayerFactory(comm::datalayer::IDataLayerFactory2* value);
  virtual uint32_t u32GetPersistenceHelperItf(const PersistenceHelperItf** out);
  virtual uint32_t u32SetPersistenceHelperItf(const PersistenceHelperItf* value);
  virtual uint32_t u32SetDatalayerEthercatInstancesPath(const char* text);
  virtual uint32_t u32GetDatalayerEthercatInstancesPath(char* buffer, size_t size);
  virtual uint32_t u32GetBundlePath(char* buffer, size_t size);
  virtual uint32_t u32SetBundlePath(const char* text);
  virtual uint32_t u32GetBundleName(char* buffer, size_t size);
  virtual uint32_t u32SetBundleName(const char* text);
  virtual uint32_t u32GetBundleContext(void** out);
  virtual uint32_t u32SetBundleContext(void* value);
  virtual uint32_t u32GetWorkingDir(char* buffer, size_t size);
  virtual uint32_t u32SetWorkingDir(const char* text);
  virtual uint32_t u32GetSnapInternalRootDir(char* buffer, size_t size);
  virtual uint32_t u32SetSnapInternalRootDir(const char* text);
  virtual uint32_t u32GetLogReference(std::shared_ptr<common::log::diagnosis::ILog4>& out);
  virtual uint32_t u32SetLogReference(const std::shared_ptr<common::log::diagnosis::ILog4>& in);
  virtual uint32_t u32GetSystemStateHandler(common::systemhandler::ISystemState2** out);
  virtual uint32_t u32SetSystemStateHandler(common::systemhandler::ISystemState2* value);
  virtual uint32_t u32GetRootProvider(comm::datalayer::IProvider** out);
  virtual uint32_t u32SetRootProvider(comm::datalayer::IProvider* value);
  virtual uint32_t u32GetNodeBuilderRoot(INodeBuilderRoot** out);
  virtual uint32_t u32SetNodeBuilderRoot(INodeBuilderRoot* value);
  virtual uint32_t u32SetLinkLayerHandles(const rCEM_HANDLE_INFO* infos, uint32_t count);
  virtual uint32_t u32GetLinkLayerHandleInfos(rCEM_HANDLE_INFO* infos, uint32_t capacity, uint32_t* count);

  // Instances by name (byte-wise order).
  std::map<std::string, EthercatMaster*> m_instances;
  // Held while an entry goes in or out and by walks that run outside the
  // manager's operations (the callables on the scheduler's threads): a walk
  // beside an insert or an erase would read a map in the middle of a change.
  // Only around the map itself, never while an instance starts or stops,
  // since a stop waits for the scheduler's task, whose callable may be here.
  mutable InheritMutex m_instancesLock;

 private:
  std::shared_ptr<common::log::diagnosis::ILog4> m_log;
  std::unique_ptr<rCEM_HANDLE_INFO[]> m_prLinkLayers;
  uint32_t m_u32NumLinkLayers = 0;
  uint32_t m_status = CEM_STATUS_ALIVE;
  rCEM_BUNDLE_DATA* m_bundleData;
  comm::datalayer::IProvider* m_rootProvider = nullptr;
  INodeBuilderRoot* m_nodeBuilderRoot = nullptr;
  void* m_rasServerHandle = nullptr;
  char m_workingDir[CEM_TEXT_SIZE] = {};
  char m_snapRoot[CEM_TEXT_SIZE] = {};
  char m_instancesPath[CEM_TEXT_SIZE] = {};
};

}  // namespace comm::ethercat::master
