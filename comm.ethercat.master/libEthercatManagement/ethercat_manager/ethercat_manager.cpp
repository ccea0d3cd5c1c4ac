/*
 * Runs the life of the EtherCAT master instances, from loading and creating them to stopping,
 * deleting and replacing their configuration from an archive. The setters fill the shared
 * ManagerData first; then u32Init settles the paths, u32Start brings up the root provider, the
 * root nodes and the stored instances, and u32Stop takes these down again. Lifecycle operations
 * take m_lock and hand over to a Locked twin, so that one operation can run another's steps under
 * the lock it already holds. Creates, deletes and archive loads also look at m_stopping, before
 * and after taking the lock.
 */
#include "ethercat_manager/ethercat_manager.h"

#include <cstdio>

#include <cstdlib>
#include <cstring>
#include <string>

#include "comm/datalayer/idatalayer_factory.h"
#include "comm/datalayer/persistence_helper_itf.h"
#include "common/log/diagnosis/i_registration4.h"
#include "ethercat_master/cem_timings.h"
#include "ethercat_master/ethercat_master.h"
#include "features/instance_mgmt/instance_mgmt_man_new.h"
#include "features/trace_mgmt/trace_mgmt_man.h"
#include "features/link_layer/link_layer_man.h"
#include "features/master_config/master_config_inst.h"
#include "features/node_builder/node_builder_seam.h"
#include "features/paths/path_service.h"
#include "features/persistence/persistence_man.h"
#include "features/trace_mgmt/cem_trace.h"
#include "filesystem_helper/filesystem_helper.h"
#include "misc/cem_tools.h"
#include "persistence_param_generated.h"
#include "qorm_utils/StringHelper.h"

namespace comm::ethercat::master {

namespace {
constexpr const char* kBackend = "inproc:///tmp/datalayer/backend";
constexpr const char* kRootAddress = "fieldbuses/ethercat/master";
// u32Init stores this in the manager data; each instance puts its own name behind it for its nodes
// and its realtime addresses.
constexpr const char* kInstancesAddress = "fieldbuses/ethercat/master/instances";
// The operations' names in their entry and exit traces, also where a caller
// that holds the lock runs their steps.
constexpr const char* kCreateFromFlash =
    "virtual uint32_t comm::ethercat::master::xEthercatManager::u32CreateInstancesFromFlash()";
constexpr const char* kSaveToFlash = "virtual uint32_t comm::ethercat::master::xEthercatManager::u32SaveInstancesToFlash()";

}  // namespace

// Steps run by a caller that already holds the lock trace in the name of the
// operation they belong to.
#define CEM_BUNDLE_MSG_OF(function, ...)                                                             \
  do {                                                                                              \
    if (rtTrace().enabled(TraceLevel::message))                                                     \
      rtTrace().write(TraceLevel::message, __FILE_NAME__, function, __LINE__, __VA_ARGS__);         \
  } while (0)

// The helpers get the address of the member m_poManagerData, not its value, so they follow the
// member itself and depend on this object staying where it is. The manager data is created before
// them, and the trace hooks are registered once the helpers exist.
xEthercatManager::xEthercatManager(rCEM_BUNDLE_DATA* bundleData) {
  m_poManagerData = new ManagerData(bundleData);
  m_poTraceMgmt = new TraceMgmtMan(&m_poManagerData);
  m_poPathService = new PathServiceMan(&m_poManagerData);
  m_poInstanceMgmt = new InstanceMgmtManNew(&m_poManagerData);
  m_poPersistence = new PersistenceMan(&m_poManagerData);
  m_poLinkLayer = new LinkLayerMan(&m_poManagerData);
  m_poTraceMgmt->u32RegisterTraceHooks();
  m_u32Status = CEM_STATUS_ALIVE;
}

// Stops no instance itself: u32Stop is the call that deletes the instances, the root node builder
// and the root provider, and has to come before. The trace hooks go first, while the objects
// behind them still exist.
xEthercatManager::~xEthercatManager() {
  m_u32Status = CEM_STATUS_DESTROYED;
  m_poTraceMgmt->u32UnregisterTraceHooks();
  delete m_poInstanceMgmt;
  delete m_poPathService;
  delete m_poLinkLayer;
  delete m_poManagerData;
  delete m_poTraceMgmt;
  delete m_poPersistence;
  m_poPersistence = nullptr;
}

// Works on paths and settings and does not touch the data layer. The loop runs once; a break
// leaves it at the first failed step with that step's code in result. Neither the debug settings
// nor the link layer's set-up decides the result.
uint32_t xEthercatManager::u32Init() {
  CEM_BUNDLE_MSG("%s", __PRETTY_FUNCTION__);
  uint32_t result = CEM_S_OK;
  do {
    const char* snap = std::getenv("SNAP_DATA");
    // An empty value counts as a missing one, since no directory can be derived from either.
    if (snap == nullptr || snap[0] == '\0') {
      CEM_BUNDLE_ERR("ERROR: comm.ethercat.master no SNAP_DATA directory\n");
      result = CEM_E_FAILED;
      break;
    }
    if (cemFailed(result = m_poManagerData->u32SetSnapInternalRootDir(snap))) break;
    CEM_BUNDLE_MSG("comm.ethercat.master internal SNAP_DATA directory: %s\n", snap);
    if (cemFailed(result = m_poManagerData->u32SetDatalayerEthercatInstancesPath(kInstancesAddress))) break;
    std::string root;
    if (cemFailed(result = m_poPathService->u32GetActiveConfigurationRootPath(root))) break;
    CEM_BUNDLE_MSG("u32Init(): u32SetWorkingDir: %s", root.c_str());
    // The active configuration's root is the working directory until u32SetWorkingDir or
    // u32SetActiveConfigPath replaces it.
    if (cemFailed(result = m_poManagerData->u32SetWorkingDir(root.c_str()))) break;
    char debug[CEM_TEXT_SIZE];
    // The debug settings are optional: without a file name for them the start-up goes on.
    if (cemSucceeded(m_poPathService->u32GetDebugIniPathFileName(debug, sizeof debug)))
      xFeatureManager::poGetInstance()->u32LoadFile(debug);
    m_poLinkLayer->u32Init();
  } while (false);
  CEM_BUNDLE_MSG("%s: 0x%08x", __PRETTY_FUNCTION__, result);
  return result;
}

// Holds m_lock from the diagnosis to the loaded instances, so a handler called on the freshly
// started provider waits until the instances are there. A failed step undoes nothing here; what
// was already stored in the manager data is released by u32Stop.
uint32_t xEthercatManager::u32Start() {
  CEM_BUNDLE_MSG("%s", __PRETTY_FUNCTION__);
  std::lock_guard<InheritMutex> lock(m_lock);
  uint32_t result = CEM_S_OK;
  do {
    if (cemFailed(result = u32RegisterDiagnosis())) {
      CEM_BUNDLE_ERR("u32RegisterDiagnosis error: 0x%08x", result);
      break;
    }
    // Starts as null, so the one check below covers both a failed getter and a factory that was
    // not set.
    comm::datalayer::IDataLayerFactory2* factory = nullptr;
    m_poManagerData->u32GetDataLayerFactory(&factory);
    if (factory == nullptr) {
      result = CEM_E_NOT_AVAILABLE;
      break;
    }
    comm::datalayer::IProvider* provider = factory->createProvider(kBackend);
    if (provider == nullptr) {
      result = CEM_E_NOT_AVAILABLE;
      break;
    }
    // Stored before it is started: if start() fails, u32Stop still finds the provider and deletes
    // it.
    m_poManagerData->u32SetRootProvider(provider);
    if (static_cast<uint32_t>(provider->start()) != 0) {
      result = CEM_E_NOT_AVAILABLE;
      break;
    }
    char bundlePath[CEM_TEXT_SIZE] = {};
    m_poManagerData->u32GetBundlePath(bundlePath, sizeof bundlePath);
    // The root nodes are built on a provider that already runs. An instance does it the other way
    // round and builds its nodes before its provider starts.
    INodeBuilderRoot* root = node_builder_seam::poCreateRoot(*provider, bundlePath, kRootAddress);
    if (root == nullptr) {
      result = CEM_E_NOT_AVAILABLE;
      break;
    }
    m_poManagerData->u32SetNodeBuilderRoot(root);
    // The outcome is traced but not taken into result: the bundle counts as started even when the
    // instances file could not be loaded. The Locked form is used because m_lock is held here.
    u32CreateInstancesFromFlashLocked();
  } while (false);
  CEM_BUNDLE_MSG("%s: 0x%08x", __PRETTY_FUNCTION__, result);
  return result;
}

// Works in two halves. Under the lock the instances are deleted and the root builder and provider
// are taken out of the manager data; after it, on local pointers, these two are destroyed. The
// returned code is that of stopping the instances.
uint32_t xEthercatManager::u32Stop() {
  CEM_BUNDLE_MSG("%s", __PRETTY_FUNCTION__);
  // Set before the lock is requested: a create or delete arriving from now on returns at once, and
  // one already waiting for the lock sees the flag in its second check.
  m_stopping.store(true);
  uint32_t result;
  comm::datalayer::IProvider* provider = nullptr;
  INodeBuilderRoot* root = nullptr;
  {
    std::lock_guard<InheritMutex> lock(m_lock);
    // Forced, so an instance whose master is above INIT goes as well. Its files stay for the next
    // start.
    result = u32StopAllInstancesLocked(true);
    // Each pointer is read and then cleared while the lock is held, so a second stop finds null
    // and deletes nothing twice.
    m_poManagerData->u32GetNodeBuilderRoot(&root);
    m_poManagerData->u32SetNodeBuilderRoot(nullptr);
    m_poManagerData->u32GetRootProvider(&provider);
    m_poManagerData->u32SetRootProvider(nullptr);
  }
  // Both outside the lock: deleting the builder withdraws its nodes, which
  // waits for their running handlers, and a handler may be waiting for it.
  delete root;
  // The provider goes after the builder, because the builder's nodes were made on it.
  if (provider != nullptr) {
    provider->stop();
    delete provider;
  }
  void* ras = nullptr;
  m_poManagerData->u32GetRasServerHandle(&ras);
  u32ECM_StopRasServer(ras, 10);
  // Creates and deletes are let in again from here, and the manager can be started anew.
  m_stopping.store(false);
  CEM_BUNDLE_MSG("%s: 0x%08x", __PRETTY_FUNCTION__, result);
  return result;
}

// Counterpart of the link-layer step at the end of u32Init. The paths set there stay in the
// manager data.
uint32_t xEthercatManager::u32DeInit() {
  CEM_BUNDLE_MSG("%s", __PRETTY_FUNCTION__);
  const uint32_t result = m_poLinkLayer->u32DeInit();
  CEM_BUNDLE_MSG("%s: 0x%08x", __PRETTY_FUNCTION__, result);
  return result;
}

// Makes one forwarding setter that traces the value and the result. Type has to be a pointer, as
// it is cast for %p, and Trace has to be a string literal, as it is joined to the format:
// "u32SetBundlePath" gives "u32SetBundlePath(%p)...".
#define CEM_MANAGER_SETTER(Name, Trace, Type, call)                        \
  uint32_t xEthercatManager::Name(Type value) {                            \
    CEM_BUNDLE_MSG(Trace "(%p)...", reinterpret_cast<const void*>(value)); \
    const uint32_t r = m_poManagerData->call(value);                      \
    CEM_BUNDLE_MSG(Trace "(): 0x%08x", r);                                \
    return r;                                                              \
  }
// These setters do not take m_lock. The diagnosis registration and the data-layer factory have to
// be set before u32Start, which answers CEM_E_NOT_AVAILABLE without either of them.
CEM_MANAGER_SETTER(u32SetBundlePath, "u32SetBundlePath", const char*, u32SetBundlePath)
CEM_MANAGER_SETTER(u32SetBundleName, "u32SetBundleName", const char*, u32SetBundleName)
CEM_MANAGER_SETTER(u32SetBundleContext, "u32SetBundleContext", void*, u32SetBundleContext)
CEM_MANAGER_SETTER(u32SetWorkingDir, "u32SetWorkingDir", const char*, u32SetWorkingDir)
CEM_MANAGER_SETTER(u32SetDataLayerFactory, "u32SetDatalayerFactory", comm::datalayer::IDataLayerFactory2*,
                   u32SetDataLayerFactory)
CEM_MANAGER_SETTER(u32SetPersistenceHelperItf, "u32SetPersistenceHelper", const PersistenceHelperItf*,
                   u32SetPersistenceHelperItf)
CEM_MANAGER_SETTER(u32SetScheduler3, "u32SetScheduler3", common::scheduler::IScheduler3*, u32SetScheduler3)
CEM_MANAGER_SETTER(u32SetDiagnosisRegistration4, "u32SetDiagnosisRegistration4",
                   common::log::diagnosis::IRegistration4*, u32SetDiagnosisRegistration4)
CEM_MANAGER_SETTER(u32SetSystemStateHandler, "u32SetSystemStateHandler", common::systemhandler::ISystemState2*,
                   u32SetSystemStateHandler)
#undef CEM_MANAGER_SETTER

uint32_t xEthercatManager::u32GetWorkingDir(char* buffer, size_t size) {
  CEM_BUNDLE_MSG("u32GetWorkingDir(%p, %u)...", static_cast<void*>(buffer), static_cast<unsigned>(size));
  const uint32_t r = m_poManagerData->u32GetWorkingDir(buffer, size);
  CEM_BUNDLE_MSG("u32GetWorkingDir(): 0x%08x", r);
  return r;
}

// Needs the registration interface and the bundle path to be set, since the diagnosis texts are
// looked up below that path. u32Start treats a failure here as fatal and creates no provider.
uint32_t xEthercatManager::u32RegisterDiagnosis() {
  common::log::diagnosis::IRegistration4* registration = nullptr;
  m_poManagerData->u32GetDiagnosisRegistration4(&registration);
  if (registration == nullptr) return CEM_E_NOT_AVAILABLE;
  char bundlePath[CEM_TEXT_SIZE] = {};
  m_poManagerData->u32GetBundlePath(bundlePath, sizeof bundlePath);
  const std::string file =
      std::string(bundlePath) + "/resources/diagnostics/" + "comm_ethercat_master_diagnostics_en-US.json";
  std::shared_ptr<common::log::diagnosis::ILog4> log;
  const int32_t r = registration->registerDefaultDiagnoses(file, log);
  m_poManagerData->u32SetLogReference(log);
  // Here 1 means success, whereas the start() calls of the providers report it as 0.
  return r == 1 ? CEM_S_OK : CEM_E_NOT_AVAILABLE;
}

uint32_t xEthercatManager::u32CreateInstancesFromFlash() {
  std::lock_guard<InheritMutex> lock(m_lock);
  return u32CreateInstancesFromFlashLocked();
}

// The caller holds m_lock. Asks the path service for the instances file, lets the instance
// management load it, then starts what is in the map. Used at start-up and after an archive has
// been swapped in.
uint32_t xEthercatManager::u32CreateInstancesFromFlashLocked() {
  CEM_BUNDLE_MSG_OF("u32CreateInstancesFromFlash", "%s", kCreateFromFlash);
  char path[CEM_TEXT_SIZE] = {};
  uint32_t result = m_poPathService->u32GetInstancesIniPathFileName(path, sizeof path);
  CEM_BUNDLE_MSG_OF("u32CreateInstancesFromFlash", "u32CreateInstancesFromFlash(): u32GetInstancesIniPathFileName: %s", path);
  CEM_BUNDLE_MSG_OF("u32CreateInstancesFromFlash", "Loading master instances from file: %s", path);
  if (cemSucceeded(result)) result = m_poInstanceMgmt->u32LoadFile(path);
  // The walk covers the whole map, not just what the file brought: an instance that already runs
  // refuses the second start with CEM_E_INVALID_STATE and keeps running. One that fails to start
  // neither holds up the others nor changes the result.
  if (cemSucceeded(result))
    for (auto& [name, master] : m_poManagerData->m_instances) master->u32Start();
  CEM_BUNDLE_MSG_OF("u32CreateInstancesFromFlash", "%s: 0x%08x", kCreateFromFlash, result);
  return result;
}

uint32_t xEthercatManager::u32SaveInstancesToFlash() {
  std::lock_guard<InheritMutex> lock(m_lock);
  return u32SaveInstancesToFlashLocked();
}

// The caller holds m_lock; create and delete use this form to bring the file in line with the map
// they have just changed. Bringing the folder to the file system is left to them through
// vSyncBundleFolder.
uint32_t xEthercatManager::u32SaveInstancesToFlashLocked() {
  CEM_BUNDLE_MSG_OF("u32SaveInstancesToFlash", "%s", kSaveToFlash);
  char path[CEM_TEXT_SIZE] = {};
  const uint32_t r = m_poPathService->u32GetInstancesIniPathFileName(path, sizeof path);
  CEM_BUNDLE_MSG_OF("u32SaveInstancesToFlash", "u32SaveInstancesToFlash(): u32GetInstancesIniPathFileName:  %s", path);
  if (cemFailed(r)) return r;
  return m_poInstanceMgmt->u32GenerateFile(path);
}

// Does nothing when the folder's path cannot be determined.
void xEthercatManager::vSyncBundleFolder() {
  std::string folder;
  if (cemSucceeded(m_poPathService->u32GetActiveConfigurationBundleConfigPath(folder)))
    FileSystemHelper::syncToFileSystem(folder);
}

uint32_t xEthercatManager::u32StopAllInstances(bool force) {
  std::lock_guard<InheritMutex> lock(m_lock);
  return u32StopAllInstancesLocked(force);
}

// The caller holds m_lock. Answers CEM_S_OK whatever the single deletes return: without force, an
// instance that refuses to stop simply stays in the map. The instances file is not rewritten, so a
// later load from flash can bring the same instances back.
uint32_t xEthercatManager::u32StopAllInstancesLocked(bool force) {
  CEM_BUNDLE_MSG_OF("u32StopAllInstances", "u32ShutdownAllInstances(%u)...", force ? 1u : 0u);
  // The names are collected first because u32DeleteInstanceLocked erases from the map, which would
  // invalidate the iterator of a loop still walking it.
  std::vector<std::string> names;
  for (auto& [key, master] : m_poManagerData->m_instances) {
    char name[CEM_TEXT_SIZE];
    if (cemSucceeded(master->u32GetInstanceName(name, sizeof name))) names.emplace_back(name);
  }
  for (const auto& name : names) u32DeleteInstanceLocked(name.c_str(), force, false);
  CEM_BUNDLE_MSG_OF("u32StopAllInstances", "u32ShutdownAllInstances(): 0x%08x", CEM_S_OK);
  return CEM_S_OK;
}

// The first check refuses without waiting for the lock, which matters for a handler that u32Stop
// waits for. The second catches a stop that began while this call was waiting.
uint32_t xEthercatManager::u32DeleteInstance(const char* nameOrAddress, bool force, bool removeFiles) {
  if (m_stopping.load()) return CEM_E_NOT_AVAILABLE;
  std::lock_guard<InheritMutex> lock(m_lock);
  if (m_stopping.load()) return CEM_E_NOT_AVAILABLE;
  return u32DeleteInstanceLocked(nameOrAddress, force, removeFiles);
}

// The caller holds m_lock. Returns the code of the instance's u32Stop, or CEM_E_INVALID_ARG when
// no instance has the name. With force the instance is deleted even if that stop failed, so a
// failure code does not mean that it still exists.
uint32_t xEthercatManager::u32DeleteInstanceLocked(const char* nameOrAddress, bool force, bool removeFiles) {
  if (nameOrAddress == nullptr) return CEM_E_INVALID_ARG;
  // Takes a bare name or a full address and keeps what follows the last slash:
  // "fieldbuses/ethercat/master/instances/m1" and "m1" both give "m1".
  const char* slash = std::strrchr(nameOrAddress, '/');
  char name[CEM_TEXT_SIZE];
  vCemCopyCut(name, sizeof name, slash != nullptr ? slash + 1 : nameOrAddress);
  uint32_t result = CEM_E_INVALID_ARG;
  auto it = m_poManagerData->m_instances.end();
  // Compares with the name the instance itself reports, not with the map's key.
  for (auto i = m_poManagerData->m_instances.begin(); i != m_poManagerData->m_instances.end(); ++i) {
    char own[CEM_TEXT_SIZE];
    if (cemSucceeded(i->second->u32GetInstanceName(own, sizeof own)) && std::strcmp(own, name) == 0) {
      it = i;
      break;
    }
  }
  char work[CEM_TEXT_SIZE] = {};
  char folder[CEM_TEXT_SIZE] = {};
  if (it != m_poManagerData->m_instances.end()) {
    // An instance whose working directory cannot be named (no folder) is
    // stopped all the same: deleting it unstopped would leave its master in
    // the stack and its interface number taken.
    if (cemFailed(it->second->u32GetWorkingDir(work, sizeof work))) work[0] = '\0';
    // Folder and working directory are read now, since the instance is gone by the time its files
    // are removed.
    it->second->u32GetFolderName(folder, sizeof folder);
    result = it->second->u32Stop(force);
    // From here on force means "stopped or forced". If it is still false, the stop was refused and
    // the instance, its files and the instances file stay untouched.
    if (cemSucceeded(result)) force = true;
  }
  // Entered with force even when no instance was found. The clean-up of a failed create relies on
  // this: its instance may never have reached the map, yet the instances file is still written.
  if (force) {
    if (it != m_poManagerData->m_instances.end()) {
      EthercatMaster* gone = it->second;
      {
        // The entry leaves the map under the map's own lock and the object is deleted after it. A
        // callable walking the map therefore meets either a live instance or no entry.
        std::lock_guard<InheritMutex> entries(m_poManagerData->m_instancesLock);
        m_poManagerData->m_instances.erase(it);
      }
      delete gone;
    }
    if (removeFiles) {
      // Only a folder of its own: an instance without a folder name has the
      // bundle folder as its working directory.
      if (work[0] != '\0' && folder[0] != '\0' && boCemIsSafeFolderName(folder) &&
          FileSystemHelper::dirExists(work))
        FileSystemHelper::folderDelete(work);
      // The file is written after the erase, so the deleted instance does not return with the next
      // load.
      if (cemSucceeded(u32SaveInstancesToFlashLocked())) vSyncBundleFolder();
    }
  }
  return result;
}

// Checks the request, creates the instance with a free interface number and a folder of its own,
// enters it in the map, starts it and saves the instances file. A failure up to and including the
// start runs the clean-up; address is set only after a successful start.
uint32_t xEthercatManager::u32CreateInstanceFromDataLayer(std::string name,
                                                          const rCEM_LINK_LAYER_CONFIG_INFO* linkLayer,
                                                          std::string& address, const rCEM_TASK_DEFAULT_CONFIG* task) {
  CEM_BUNDLE_MSG("u32CreateInstanceFromDataLayer(\"%s\", \"%p\", \"%s\")", name.c_str(),
                 static_cast<const void*>(linkLayer), address.c_str());
  uint32_t result = CEM_S_OK;
  // The lock is left alone when a stop is already under way, so this handler cannot block it.
  // owns_lock() below then tells the two cases apart.
  std::unique_lock<InheritMutex> lock(m_lock, std::defer_lock);
  if (!m_stopping.load()) lock.lock();
  do {
    // A create while the manager stops would outlive the stop.
    if (!lock.owns_lock() || m_stopping.load()) {
      result = CEM_E_NOT_AVAILABLE;
      break;
    }
    if (linkLayer == nullptr || task == nullptr) {
      result = CEM_E_INVALID_ARG;
      break;
    }
    // The name becomes the map's key, a segment of the data-layer address and the base of the
    // folder name, so it is checked before it is used for these.
    if (!StringHelper::boIsValidIecName(name.c_str())) {
      CEM_BUNDLE_MSG("Invalid name - not IEC compliant: %s", name.c_str());
      result = CEM_E_INVALID_NAME;
      break;
    }
    EthercatMaster* existing = nullptr;
    // Success is the refusal here: it means that an instance of this name was found.
    if (cemSucceeded(m_poInstanceMgmt->u32GetEthercatMaster(name.c_str(), &existing, true))) {
      result = CEM_E_INVALID_NAME;
      break;
    }
    bool failed = false;
    unsigned number = 0;
    EthercatMaster* master = nullptr;
    char folder[CEM_TEXT_SIZE] = {};
    if (cemFailed(result = m_poInstanceMgmt->u32GetUnusedInterfaceNumber(&number))) {
      failed = true;
    } else {
      master = new EthercatMaster(m_poManagerData, number);
      char work[CEM_TEXT_SIZE];
      result = m_poManagerData->u32GetWorkingDir(work, sizeof work);
      if (cemSucceeded(result)) result = m_poPathService->u32CreateUniqueFolder(name.c_str(), folder, sizeof folder);
      // The instance is not in the map yet, so the clean-up below could not find it; it has to be
      // deleted here.
      if (cemFailed(result)) {
        failed = true;
        delete master;
        master = nullptr;
      }
    }
    if (!failed) {
      // The name comes first because the trace registration reads it back. The link-layer settings
      // have to be in place before u32Start, which creates the master from them.
      master->u32SetInstanceName(name.c_str());
      master->u32RegisterInstanceTrace();
      master->u32SetFolderName(folder);
      master->u32SetLinkLayerConfigInfo(eCEM_LinkLayerType_MAIN, linkLayer);
      master->u32SetTaskDefaultConfig(task);
      {
        std::lock_guard<InheritMutex> entries(m_poManagerData->m_instancesLock);
        // Entered before the start, so that the clean-up finds the instance by name if the start
        // fails.
        m_poManagerData->m_instances[name] = master;
      }
      result = master->u32Start();
      if (cemSucceeded(result)) {
        char uri[CEM_TEXT_SIZE] = {};
        master->u32GetDataLayerUri(uri, sizeof uri);
        address = uri;
        // From here on the result is that of the save; the started instance stays in either case.
        result = u32SaveInstancesToFlashLocked();
      } else {
        failed = true;
      }
    }
    if (failed) {
      CEM_BUNDLE_MSG("Create instance failed - cleanup resources...");
      // Forced, so that a half-started instance goes even if its stop fails, and with its files.
      // The code is kept apart so that the caller gets the reason of the failed create.
      const uint32_t cleanup = u32DeleteInstanceLocked(name.c_str(), true, true);
      CEM_BUNDLE_MSG("Create instance failed - cleanup resources: 0x%08x", cleanup);
    }
  } while (false);
  vSyncBundleFolder();
  CEM_BUNDLE_MSG("u32CreateInstanceFromDataLayer(): 0x%08x", result);
  return result;
}

// Makes comm.ethercat.master/config below the given directory the working directory. This is the
// same tail under which an archive holds the bundle's files.
uint32_t xEthercatManager::u32SetActiveConfigPath(const char* directory) {
  CEM_BUNDLE_MSG("u32SetActiveConfigPath(%p)...", static_cast<const void*>(directory));
  char bundle[CEM_TEXT_SIZE], config[CEM_TEXT_SIZE];
  uint32_t r = PathServiceMan::u32CombinePath(bundle, sizeof bundle, directory, "comm.ethercat.master");
  if (cemSucceeded(r)) r = PathServiceMan::u32CombinePath(config, sizeof config, bundle, "config");
  if (cemSucceeded(r)) {
    if (!FileSystemHelper::dirExists(config)) FileSystemHelper::createDir(config);
    r = m_poManagerData->u32SetWorkingDir(config);
  }
  CEM_BUNDLE_MSG("u32SetActiveConfigPath(): 0x%08x", r);
  return r;
}

// The link layer lists the interfaces; then the ports configured in the instances are compared
// with them, and a match gets the data-layer address of the instance that uses it.
uint32_t xEthercatManager::u32GetCapableInterfaces(rCEM_CAPABLE_INTERFACE_INFO* array, unsigned capacity,
                                                   unsigned* count) {
  if (array == nullptr || count == nullptr) {
    // The count is set even on a refused call, so a caller that reads it finds no entries.
    if (count != nullptr) *count = 0;
    return CEM_E_INVALID_ARG;
  }
  std::lock_guard<InheritMutex> lock(m_lock);
  uint32_t n = 0;
  if (cemFailed(m_poLinkLayer->u32GetCapableEcmIpCoreInterfaces(array, capacity, &n))) n = 0;
  for (auto& [key, master] : m_poManagerData->m_instances)
    for (uint32_t type = 0; type <= 1; ++type) {
      rCEM_LINK_LAYER_CONFIG_INFO config{};
      // An instance may lack settings for one of the two link-layer types; that type is passed
      // over.
      if (cemFailed(master->u32GetLinkLayerConfigInfo(static_cast<eCEM_LinkLayerType>(type), &config))) continue;
      for (uint32_t i = 0; i < n; ++i)
        if (std::strcmp(config.acPort, array[i].acInterfaceName) == 0) {
          char uri[CEM_TEXT_SIZE] = {};
          master->u32GetDataLayerUri(uri, sizeof uri);
          vCemCopyCut(array[i].acDataLayerUri, 255, uri);
        }
    }
  *count = n;
  return n > capacity ? CEM_E_INVALID_ARG : CEM_S_OK;
}

// Appends to the list; what the caller already has in it stays.
uint32_t xEthercatManager::u32GetChildNodeAddresses(std::vector<std::string>& list) {
  std::lock_guard<InheritMutex> lock(m_lock);
  for (auto& [key, master] : m_poManagerData->m_instances) {
    char uri[CEM_TEXT_SIZE] = {};
    master->u32GetDataLayerUri(uri, sizeof uri);
    list.emplace_back(uri);
  }
  return CEM_S_OK;
}

// Adds one entry per instance whether or not the name could be read, while
// u32StopAllInstancesLocked leaves such an instance out.
uint32_t xEthercatManager::u32GetInstanceNames(std::vector<std::string>& list) {
  std::lock_guard<InheritMutex> lock(m_lock);
  for (auto& [key, master] : m_poManagerData->m_instances) {
    char name[CEM_TEXT_SIZE] = {};
    master->u32GetInstanceName(name, sizeof name);
    list.emplace_back(name);
  }
  return CEM_S_OK;
}

uint32_t xEthercatManager::u32GetInitialTaskDefaultConfig(const char* name, rCEM_TASK_DEFAULT_CONFIG* config) {
  return TaskConfigInst::u32GetInitialTaskDefaultConfig(name, config);
}

uint32_t xEthercatManager::u32SaveToConfigurationArchive(const comm::datalayer::Variant& param) {
  CEM_BUNDLE_MSG("u32SaveToConfigurationArchive()");
  // Nothing is copied: the instances' files live in the active configuration.
  std::string path;
  const uint32_t result = m_poPersistence->u32GetPersistencePath(param, path);
  CEM_BUNDLE_MSG("sConfigurationArchiveSavePath %s", path.c_str());
  CEM_BUNDLE_MSG("u32SaveToConfigurationArchive() return 0x%08x", result);
  return result;
}

// Phases other than query, prepare and load answer CEM_S_OK and touch nothing. For these three the
// lock and m_stopping are handled as in a create, so an archive load cannot run into a stop.
uint32_t xEthercatManager::u32LoadFromConfigurationArchive(const comm::datalayer::Variant& param) {
  const ePersistencePhase phase = m_poPersistence->eGetPersistencePhase(param);
  std::string path;
  const uint32_t pathResult = m_poPersistence->u32GetPersistencePath(param, path);
  CEM_BUNDLE_MSG("u32LoadFromConfigurationArchive(): phase %x", static_cast<unsigned>(phase));
  uint32_t result = CEM_S_OK;
  if (phase == ePersistencePhase_QUERY || phase == ePersistencePhase_PREPARE || phase == ePersistencePhase_LOAD) {
    std::unique_lock<InheritMutex> lock(m_lock, std::defer_lock);
    if (!m_stopping.load()) lock.lock();
    result = lock.owns_lock() && !m_stopping.load() ? u32LoadFromArchiveLocked(param, phase, pathResult, path)
                                                    : CEM_E_NOT_AVAILABLE;
  }
  CEM_BUNDLE_MSG("u32LoadFromConfigurationArchive() return 0x%08x", result);
  return result;
}

// The caller holds m_lock. Query and prepare end after the check of the instances' states; load
// goes on to bring the masters to INIT, delete the instances, copy the archive beside the active
// folder, swap the folders and load the instances anew.
uint32_t xEthercatManager::u32LoadFromArchiveLocked(const comm::datalayer::Variant& param, ePersistencePhase phase,
                                                    uint32_t pathResult, const std::string& path) {
  uint32_t result = CEM_S_OK;
  // The states are checked before anything is changed: one instance outside SERVICE and SETUP
  // refuses the whole load while the others still run undisturbed.
  for (auto& [key, master] : m_poManagerData->m_instances) {
    uint32_t number = 0;
    eCEM_SystemComponentState state = eCEM_SystemComponentState_NONE;
    if (cemFailed(master->u32GetInterfaceNumber(&number)) || cemFailed(master->u32GetComponentState(&state))) continue;
    if (state != eCEM_SystemComponentState_SERVICE && state != eCEM_SystemComponentState_SETUP)
      return CEM_E_INVALID_STATE;
  }
  if (phase != ePersistencePhase_LOAD || cemFailed(pathResult)) return pathResult;
  for (auto& [key, master] : m_poManagerData->m_instances) {
    uint32_t number = 0;
    if (cemFailed(master->u32GetInterfaceNumber(&number))) continue;
    CEM_BUNDLE_MSG_OF("u32LoadFromConfigurationArchive", "Switch instance '%s' to INIT", key.c_str());
    // INIT is requested first because the unforced stop below refuses a master above INIT while
    // callables are registered.
    u32ECM_SetMasterState(number, eECM_State_INIT, 0);
  }
  // Waits until no master is above INIT, by default for at most 100 rounds of 10 ms, about one
  // second. Running out of rounds is no error here; it is left to the stop that follows. A master
  // whose state cannot be read is not waited for.
  const uint32_t rounds = cemTimings().archiveInitRounds.load();
  for (uint32_t round = 0; round < rounds; ++round) {
    uint32_t above = 0;
    for (auto& [key, master] : m_poManagerData->m_instances) {
      uint32_t number = 0;
      eECM_State state = eECM_State_UNKNOWN;
      if (cemSucceeded(master->u32GetInterfaceNumber(&number)) && cemSucceeded(u32ECM_GetMasterState(number, &state)) &&
          state > eECM_State_INIT)
        ++above;
    }
    if (above == 0) break;
    vCemSleepMs(cemTimings().archiveInitPauseMs.load());
  }
  u32StopAllInstancesLocked(false);
  if (path.empty()) return CEM_E_NOT_AVAILABLE;
  std::string local;
  // Trailing slashes are removed so that the suffixes below name siblings: "/a/config/" becomes
  // "/a/config" and then "/a/config.loading", not a folder inside the one to be replaced.
  m_poPathService->u32GetActiveConfigurationBundleConfigPath(local);
  while (local.size() > 1 && local.back() == '/') local.pop_back();
  const std::string archive = "comm.ethercat.master/config";
  // The archive is copied beside the active folder and swapped in only when
  // the copy is whole: a failed copy leaves the old configuration in place.
  const std::string staging = local + ".loading";
  const std::string previous = local + ".previous";
  // Leftovers of an interrupted load are cleared first: renaming a directory onto one that is not
  // empty fails.
  FileSystemHelper::folderDelete(staging.c_str());
  FileSystemHelper::folderDelete(previous.c_str());
  if (!FileSystemHelper::createDir(staging)) {
    result = CEM_E_FAILED;
  } else {
    result = m_poPersistence->u32LoadDirectoryFromConfigurationArchive(param, staging + "/", archive);
    // The load deletes its target first; an archive without the bundle's
    // directory then leaves none, which is an empty configuration.
    if (cemSucceeded(result) && !FileSystemHelper::dirExists(staging.c_str()) && !FileSystemHelper::createDir(staging))
      result = CEM_E_FAILED;
  }
  if (cemSucceeded(result)) {
    const bool hadLocal = FileSystemHelper::dirExists(local.c_str());
    // Two renames make the swap: the active folder steps aside, then the staged copy takes its
    // name. Without an active folder the first is left out. If the second fails, the old folder
    // gets its name back below.
    if ((hadLocal && std::rename(local.c_str(), previous.c_str()) != 0) ||
        std::rename(staging.c_str(), local.c_str()) != 0) {
      if (hadLocal && !FileSystemHelper::dirExists(local.c_str())) std::rename(previous.c_str(), local.c_str());
      result = CEM_E_FAILED;
    }
    FileSystemHelper::folderDelete(previous.c_str());
    FileSystemHelper::syncToFileSystem(local);
  }
  // After a successful swap nothing is left under this name; after a failure this removes the
  // partial copy.
  FileSystemHelper::folderDelete(staging.c_str());
  // The instances come back only from a configuration that was swapped in, and what their loading
  // returns does not change the result.
  if (result == CEM_S_OK) u32CreateInstancesFromFlashLocked();
  return result;
}

}  // namespace comm::ethercat::master
