/*
 * Builds, starts and stops one EtherCAT master instance with its data-layer providers and nodes,
 * its master in the EtherCAT stack, its scheduler registration and its trace unit. The constructor
 * creates the feature objects, which share the manager's and the instance's data. After the
 * settings are made, u32Start goes through u32MasterStartupAndSetConfig and u32MasterStartup, so
 * that the stack's master exists before the providers start. u32Stop releases what a start has
 * stored in the instance data, and the destructor takes care of what is left.
 */
#include "ethercat_master/ethercat_master.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "comm/datalayer/idatalayer_factory.h"
#include "ecat_utils/iECAT_DateTime.h"
#include "ethercat_master/cem_timings.h"
#include "features/data_layer/nrt/data_layer_nrt_inst.h"
#include "features/data_layer/rt/data_layer_rt_inst.h"
#include "features/async_job_mgmt/async_job_mgmt.h"
#include "features/background_worker/background_worker_inst.h"
#include "features/diagnosis_mgmt/diagnosis_proxy_inst.h"
#include "features/job_mgmt/job_factory.h"
#include "features/master_sync_units/master_sync_units_inst.h"
#include "features/scheduler_mgmt/scheduler_mgmt3.h"
#include "features/slave_statistics/slave_statistics_inst.h"
#include "features/link_layer/link_layer_man.h"
#include "features/master_config/master_config_inst.h"
#include "features/node_builder/node_builder_seam.h"
#include "features/paths/path_service.h"
#include "features/settings_files/ethercat_ini.h"
#include "features/trace_mgmt/cem_trace.h"
#include "filesystem_helper/filesystem_helper.h"
#include "misc/cem_tools.h"

namespace comm::ethercat::master {

namespace {
constexpr const char* kBackend = "inproc:///tmp/datalayer/backend";
// The maker's EtherCAT identity of the controller (object 0x1018).
constexpr uint32_t kVendorId = 0x00000A5Du;
constexpr uint32_t kProductCode = 0x00C0FFEEu;
}  // namespace

// One object for the whole process, built at the first call. Its members are atomics and are
// loaded at each use, so a changed value takes effect at the next wait.
CemTimings& cemTimings() {
  static CemTimings timings;
  return timings;
}

CemLimits& cemLimits() {
  static CemLimits limits;
  return limits;
}

// Seconds and nanoseconds are split because nanosleep accepts less than one second in the second
// field: 1250 ms becomes 1 s and 250000000 ns. After a signal only the remaining time is slept.
void vCemSleepMs(uint32_t ms) {
  timespec request{static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1000000L};
  timespec remaining{};
  while (nanosleep(&request, &remaining) != 0 && errno == EINTR) request = remaining;
}

// Creates the objects but nothing in the stack or on the data layer; that is left to u32Start. The
// instance data comes first, since the features are given the addresses of the two data pointers.
EthercatMaster::EthercatMaster(ManagerData* managerData, uint32_t interfaceNumber) : m_poManagerData(managerData) {
  CEM_BUNDLE_MSG("InterfaceNumber: %d, %s", interfaceNumber, __PRETTY_FUNCTION__);
  m_poInstanceData = new InstanceData();
  m_poInstanceData->u32SetInterfaceNumber(interfaceNumber);
  // The trace index is the interface number plus one, so interface 0 traces as index 1. It is read
  // back into m_u32TraceIndex, which the instance's trace macros use.
  m_poInstanceData->u32SetTraceIndex(interfaceNumber + 1);
  m_poInstanceData->u32GetTraceIndex(&m_u32TraceIndex);
  // Owned by this object although the instance data holds the pointer; the destructor fetches it
  // from there and deletes it.
  m_poInstanceData->u32SetDataLayerRtInputMasterStatic(new MasterStaticRecord());
  // In the order of the instance's composition; the runtime services'
  // features take their places between these.
  m_poSlaveStatistics = new SlaveStatisticsInst(&m_poManagerData, &m_poInstanceData);
  m_poDiagnosis = new DiagnosisProxyInst(&m_poManagerData, &m_poInstanceData);
  m_poSchedulerMgmt = new SchedulerMgmt3(&m_poManagerData, &m_poInstanceData);
  m_poLinkLayer = new LinkLayerInst(&m_poManagerData, &m_poInstanceData);
  m_poPathService = new PathServiceInst(&m_poManagerData, &m_poInstanceData);
  m_poBackgroundWorker = new BackgroundWorkerInst(&m_poManagerData, &m_poInstanceData);
  m_poAsyncJobs = new AsyncJobMgmt(&m_poManagerData, &m_poInstanceData);
  m_poJobFactory = new JobFactory(&m_poManagerData, &m_poInstanceData);
  m_poDataLayerRt = new DataLayerRtInst(&m_poManagerData, &m_poInstanceData);
  m_poDataLayerNrt = new DataLayerNrtInst(&m_poManagerData, &m_poInstanceData);
  m_poMasterConfig = new MasterConfigInst(&m_poManagerData, &m_poInstanceData);
  m_poTaskConfig = new TaskConfigInst(&m_poManagerData, &m_poInstanceData);
  m_poMasterSyncUnits = new MasterSyncUnitsInst(&m_poManagerData, &m_poInstanceData);
  m_u32Status = CEM_STATUS_ALIVE;
  CEM_BUNDLE_MSG("InterfaceNumber: %d, %s: exit", interfaceNumber, __PRETTY_FUNCTION__);
}

// Each pointer is cleared after its delete, so a second call would find nothing to release. Has to
// run before the instance data is deleted.
void EthercatMaster::vDeleteFeatures() {
  // Released in the order of creation, each still reaching the instance data.
  delete m_poSlaveStatistics;
  m_poSlaveStatistics = nullptr;
  delete m_poDiagnosis;
  m_poDiagnosis = nullptr;
  delete m_poSchedulerMgmt;
  m_poSchedulerMgmt = nullptr;
  delete m_poLinkLayer;
  m_poLinkLayer = nullptr;
  delete m_poPathService;
  m_poPathService = nullptr;
  delete m_poBackgroundWorker;
  m_poBackgroundWorker = nullptr;
  delete m_poAsyncJobs;
  m_poAsyncJobs = nullptr;
  delete m_poJobFactory;
  m_poJobFactory = nullptr;
  delete m_poDataLayerRt;
  m_poDataLayerRt = nullptr;
  delete m_poDataLayerNrt;
  m_poDataLayerNrt = nullptr;
  delete m_poMasterConfig;
  m_poMasterConfig = nullptr;
  delete m_poTaskConfig;
  m_poTaskConfig = nullptr;
  delete m_poMasterSyncUnits;
  m_poMasterSyncUnits = nullptr;
}

// After a complete u32Stop the providers and the builder are already null and their steps fall
// away. They matter when a start failed halfway or a stop broke off and the instance is deleted
// all the same.
EthercatMaster::~EthercatMaster() {
  m_u32Status = CEM_STATUS_DESTROYED;
  CEM_BUNDLE_MSG("%s", __PRETTY_FUNCTION__);
  // What a start left behind and no stop released: the providers, the node
  // builder and the client. The provider of the nodes stops first, so that
  // no handler of theirs runs while the features go.
  comm::datalayer::IProvider* nrt = nullptr;
  comm::datalayer::IProvider* rt = nullptr;
  if (m_poInstanceData != nullptr) {
    m_poInstanceData->u32GetNrtProvider(&nrt);
    m_poInstanceData->u32GetRtProvider(&rt);
  }
  // Only stopped here and deleted further down: the node builder was made on this provider and has
  // to go before the provider object does.
  if (nrt != nullptr) nrt->stop();
  vDeleteFeatures();
  if (m_poInstanceData != nullptr) {
    INodeBuilderInstance* builder = nullptr;
    m_poInstanceData->u32GetNodeBuilderInstance(&builder);
    delete builder;
    m_poInstanceData->u32SetNodeBuilderInstance(nullptr);
    delete nrt;
    m_poInstanceData->u32SetNrtProvider(nullptr);
    if (rt != nullptr) {
      rt->stop();
      delete rt;
    }
    m_poInstanceData->u32SetRtProvider(nullptr);
    m_poInstanceData->u32SetDlClient(nullptr);
    MasterStaticRecord* record = nullptr;
    m_poInstanceData->u32GetDataLayerRtInputMasterStatic(&record);
    delete record;
    m_poInstanceData->u32SetDataLayerRtInputMasterStatic(nullptr);
  }
  delete m_poInstanceData;
  m_poInstanceData = nullptr;
  // The manager data belongs to the manager and is just let go of, not deleted.
  m_poManagerData = nullptr;
  CEM_BUNDLE_MSG("%s: exit", __PRETTY_FUNCTION__);
}

// Needs the instance's name, its main link-layer settings, the bundle path and the data-layer
// factory. A failed step leaves the loop without undoing the earlier ones; what they stored in the
// instance data is released by u32Stop or the destructor.
uint32_t EthercatMaster::u32Start() {
  CEM_INST_ENTRY(m_u32TraceIndex);
  uint32_t result = CEM_S_OK;
  char bundlePath[CEM_TEXT_SIZE] = {};
  char name[CEM_TEXT_SIZE] = {};
  comm::datalayer::IDataLayerFactory2* factory = nullptr;
  do {
    // An instance started before keeps its providers, node builder and
    // master until u32Stop releases them: starting it again would replace
    // them under their users and lose the old ones.
    comm::datalayer::IProvider* nrtBefore = nullptr;
    comm::datalayer::IProvider* rtBefore = nullptr;
    INodeBuilderInstance* builderBefore = nullptr;
    m_poInstanceData->u32GetNrtProvider(&nrtBefore);
    m_poInstanceData->u32GetRtProvider(&rtBefore);
    m_poInstanceData->u32GetNodeBuilderInstance(&builderBefore);
    if (nrtBefore != nullptr || rtBefore != nullptr || builderBefore != nullptr) {
      CEM_INST_WARN(m_u32TraceIndex, "Instance is started already; stop it first");
      result = CEM_E_INVALID_STATE;
      break;
    }
    if (cemFailed(result = m_poManagerData->u32GetBundlePath(bundlePath, sizeof bundlePath))) break;
    if (cemFailed(result = m_poInstanceData->u32GetInstanceName(name, sizeof name))) break;
    if (cemFailed(result = m_poManagerData->u32GetDataLayerFactory(&factory))) break;
    if (factory == nullptr) {
      result = CEM_E_FAILED;
      break;
    }
    comm::datalayer::IProvider* nrt = factory->createProvider(kBackend);
    // Stored at once, even if null, so that a failure in a later step leaves the provider where
    // the clean-up finds it.
    m_poInstanceData->u32SetNrtProvider(nrt);
    char instancesPath[CEM_TEXT_SIZE] = {};
    // The result is kept and judged only after the builder has been stored; leaving earlier would
    // lose the builder.
    const uint32_t pathResult = m_poManagerData->u32GetDatalayerEthercatInstancesPath(instancesPath, sizeof instancesPath);
    INodeBuilderInstance* builder =
        nrt != nullptr ? node_builder_seam::poCreateInstance(this, *nrt, instancesPath, name, bundlePath)
                       : nullptr;
    m_poInstanceData->u32SetNodeBuilderInstance(builder);
    if (cemFailed(result = pathResult)) break;
    if (cemFailed(result = u32BuildDataLayerRtUris())) break;
    m_poInstanceData->u32SetRtProvider(factory->createProvider(kBackend));
    m_poInstanceData->u32SetDlClient(factory->createClient2("intern"));
    // The stack's master is created and configured before either provider is started below.
    if (cemFailed(result = u32MasterStartupAndSetConfig())) break;
    m_poLinkLayer->u32ResetStatisticCounters(eCEM_LinkLayerType_MAIN);
    m_poLinkLayer->u32ResetStatisticCounters(eCEM_LinkLayerType_REDUNDANCY);
    // A provider that could not be created is reported here and not where it was created.
    if (nrt == nullptr || static_cast<uint32_t>(nrt->start()) != 0) {
      result = CEM_E_FAILED;
      break;
    }
    CEM_INST_MSG(m_u32TraceIndex, "Start RT Provider...");
    comm::datalayer::IProvider* rt = nullptr;
    m_poInstanceData->u32GetRtProvider(&rt);
    result = (rt != nullptr && static_cast<uint32_t>(rt->start()) == 0) ? CEM_S_OK : CEM_E_FAILED;
    CEM_INST_MSG(m_u32TraceIndex, "0x%08x", result);
    if (cemFailed(result)) break;
    // The scheduler comes last, when the master and both providers are running. u32Stop goes the
    // other way and withdraws from the scheduler first.
    if (cemFailed(result = m_poSchedulerMgmt->u32RegisterSystemComponent())) break;
    if (cemFailed(result = m_poSchedulerMgmt->u32RegisterCallableFactory())) break;
    // Reads the status until it is no longer 0, by default at most 10 times with 10 ms between, so
    // about 100 ms in all. Running out of attempts is no failure; just the code of the last read
    // counts.
    const uint32_t attempts = cemTimings().nicSyncAttempts.load();
    for (uint32_t i = 0; i < attempts; ++i) {
      eCEM_NicTimeSyncStatus status = eCEM_NicTimeSyncStatus_UNKNOWN;
      result = m_poInstanceData->u32GetNicTimeSyncStatus(&status);
      if (status != 0) break;
      vCemSleepMs(cemTimings().nicSyncPauseMs.load());
    }
    if (cemFailed(result)) break;
    // Set after the other steps have succeeded, so a failed start never leaves the instance marked
    // as cyclic.
    m_poInstanceData->u32SetCyclic(true);
    vCemSleepMs(cemTimings().cyclicStartPauseMs.load());
    result = CEM_S_OK;
  } while (false);
  CEM_INST_EXIT(m_u32TraceIndex, result);
  return result;
}

// Creates the master, hooks up its events, makes sure that the working directory and the settings
// files exist and then applies the configuration. The result is that of the first fatal step or of
// applying the files.
uint32_t EthercatMaster::u32MasterStartupAndSetConfig() {
  CEM_INST_ENTRY(m_u32TraceIndex);
  uint32_t result = CEM_S_OK;
  do {
    uint32_t number = 0;
    if (cemFailed(result = m_poInstanceData->u32GetInterfaceNumber(&number))) break;
    if (cemFailed(result = u32MasterStartup())) break;
    ECM_HANDLE hook = 0;
    // The stack gets this object as the callback's context, so the hook must be gone before the
    // object is. The handle is kept in the instance data for u32Stop to unregister it.
    result = EcmTools::u32EcmErrorsToCem(u32ECM_RegisterMasterEvents(number, &u32MasterEventHookStatic, this, &hook));
    if (cemFailed(result)) break;
    m_poInstanceData->u32SetMasterHookHandle(hook);
    char work[CEM_TEXT_SIZE];
    // A directory that cannot be created is traced but does not end the start here.
    if (cemSucceeded(m_poPathService->u32GetWorkingDir(work, sizeof work)) && !FileSystemHelper::dirExists(work) &&
        !FileSystemHelper::createDir(work))
      CEM_BUNDLE_ERR("Could NOT create directory: %s", work);
    char ini[CEM_TEXT_SIZE] = {}, eni[CEM_TEXT_SIZE] = {};
    if (cemFailed(result = m_poPathService->u32GetEthercatIniPathFileName(ini, sizeof ini))) break;
    if (cemFailed(result = m_poPathService->u32GetEthercatEniPathFileName(eni, sizeof eni))) break;
    // Only the ini file is tested. When it is missing, both it and the ENI file are requested from
    // the built-in defaults, so that the two match.
    if (!FileSystemHelper::fileExists(ini)) {
      xResourceManager::poGetInstance()->u32GetResourceFileByName("DEFAULT_ETHERCAT_INI", ini, true);
      xResourceManager::poGetInstance()->u32GetResourceFileByName("DEFAULT_ETHERCAT_XML", eni, true);
    }
    char taskFile[CEM_TEXT_SIZE] = {};
    std::string taskSchema;
    // The task file is optional. Without it the task settings made earlier stay, such as those a
    // create has passed in.
    if (cemSucceeded(m_poPathService->u32GetTaskDefaultConfigPathFileName(taskFile, sizeof taskFile)) &&
        cemSucceeded(m_poPathService->u32GetEthercatTaskDefaultConfigBfbsPathFileName(taskSchema)) &&
        FileSystemHelper::fileExists(taskFile))
      m_poTaskConfig->u32ParseTaskConfigJson(taskSchema.c_str(), taskFile);
    result = u32SetConfigFilesInternalStopCyclic(ini, eni);
  } while (false);
  CEM_INST_EXIT(m_u32TraceIndex, result);
  return result;
}

// Finds link-layer parameters for the configured port, publishes what was chosen as the online
// info and creates the master in the stack. The parameter sources are tried in order: IP core,
// socket, link-down for the port and link-down without a port. Only the failure of the last one is
// fatal, so an instance can start without a usable port.
uint32_t EthercatMaster::u32MasterStartup() {
  CEM_INST_ENTRY(m_u32TraceIndex);
  uint32_t result = CEM_S_OK;
  // Owned by this function once one of the create calls has filled it, and given back through
  // u32DeleteParams.
  void* params = nullptr;
  uint32_t paramsSize = 0;
  do {
    rECM_MASTER_INIT_PARAMS_TYPE02 init{};
    if (cemFailed(result = m_poMasterConfig->u32GetMasterInitParams(&init))) break;
    uint32_t number = 0;
    rCEM_LINK_LAYER_CONFIG_INFO config{};
    if (cemFailed(result = m_poInstanceData->u32GetInterfaceNumber(&number))) break;
    if (cemFailed(result = m_poInstanceData->u32GetLinkLayerConfigInfo(eCEM_LinkLayerType_MAIN, &config))) break;
    // The error is assumed first and withdrawn by the variants that accept the port. It remains
    // only with the link-down parameters made without a port.
    m_poInstanceData->u32SetPortError(true);
    m_poInstanceData->u32SetLinkLayerRefClockSupported(false);
    char args[1024] = {};
    if (cemSucceeded(m_poLinkLayer->u32CreateEcmIpCoreParams(config.acPort, &params, &paramsSize))) {
      m_poInstanceData->u32SetPortError(false);
      // The parameter block is read by byte offset: the text at 32 names the link layer, the one
      // at 392 the device. The same offsets serve the online info below.
      const char* ident = static_cast<const char*>(params) + 32;
      if (std::strcmp(ident, "IpCoreXdpRedirect") != 0) {
        CEM_INST_MSG(m_u32TraceIndex, "LL RefClock: TRUE");
        m_poInstanceData->u32SetLinkLayerRefClockSupported(true);
      }
      uint32_t zero = 0, port = 0;
      std::memcpy(static_cast<uint8_t*>(params) + 652, &zero, 4);
      // Copied with memcpy because a byte offset into an untyped block guarantees neither
      // alignment nor type.
      std::memcpy(&port, static_cast<uint8_t*>(params) + 648, 4);
      std::snprintf(args, sizeof args, "--device \"%s\"  --port %u  %s", static_cast<const char*>(params) + 392, port,
                    "");
    } else if (cemSucceeded(m_poLinkLayer->u32CreateSocketApiParams(config.acPort, &params, &paramsSize))) {
      m_poInstanceData->u32SetPortError(false);
      std::snprintf(args, sizeof args, "--name \"%s\"", static_cast<const char*>(params) + 392);
    } else if (cemSucceeded(m_poLinkLayer->u32CreateLinkDownParams(config.acPort, &params, &paramsSize))) {
      m_poInstanceData->u32SetPortError(false);
    } else if (cemFailed(result = m_poLinkLayer->u32CreateLinkDownParams(&params, &paramsSize))) {
      break;
    }
    bool portError = true;
    m_poInstanceData->u32GetPortError(&portError);
    rCEM_LINK_LAYER_CONFIG_INFO online{};
    // With a port error the online port name stays empty, which the value-initialised struct
    // provides.
    if (!portError) vCemCopyCut(online.acPort, 256, config.acPort);
    vCemCopyCut(online.acLinkLayerType, 256, static_cast<const char*>(params) + 32);
    vCemCopyCut(online.acLinkLayerArgs, 256, args);
    m_poInstanceData->u32SetLinkLayerOnlineInfo(eCEM_LinkLayerType_MAIN, &online);
    result = EcmTools::u32EcmErrorsToCem(u32ECM_CreateMaster(number, &init, sizeof init, params, paramsSize));
    if (cemFailed(result)) {
      CEM_INST_WARN(m_u32TraceIndex, "Could NOT configure master: 0x%08x", result);
      break;
    }
    const std::time_t now = std::time(nullptr);
    // Creation time and pending state are set together for the delayed link query, which by
    // default waits 3 seconds after creation.
    m_poInstanceData->u32SetCreateTime(now);
    m_poInstanceData->u32SetStartupLinkDelay(eCEM_StartUpLinkState_QUERY_PENDING);
    std::tm local{};
    localtime_r(&now, &local);
    // asctime_r needs room for at least 26 characters and ends its text with a line break.
    char when[64];
    asctime_r(&local, when);
    CEM_INST_MSG(m_u32TraceIndex, "CreateMaster: 0x%08x", result);
    CEM_INST_MSG(m_u32TraceIndex, "Master created at: %s", when);
    m_poLinkLayer->u32Startup();
    m_poLinkLayer->u32DeleteParams(params);
    // Cleared so that the release after the loop, meant for the early exits, does not free the
    // block a second time.
    params = nullptr;
    // The object dictionary and the VoE queue size only give a warning when they fail, while the
    // EoE setting between them ends the start.
    if (const uint32_t r = u32CustomizeMasterOd(); cemFailed(r))
      CEM_INST_WARN(m_u32TraceIndex, "Could NOT customize master OD: 0x%08x", r);
    // If this fails the master already exists in the stack; u32Stop is what deletes it there.
    if (cemFailed(result = EcmTools::u32EcmErrorsToCem(u32ECM_EoeSetDefferedFrameSwitching(number, 1)))) break;
    const uint32_t queue = 10;
    if (const uint32_t r = EcmTools::u32EcmErrorsToCem(u32ECM_VoeSetReadQueueSize(number, queue)); cemFailed(r))
      CEM_INST_WARN(m_u32TraceIndex, "Could NOT set VoE FiFo size: 0x%08x, requested size: %u", r, queue);
    result = CEM_S_OK;
  } while (false);
  if (params != nullptr) m_poLinkLayer->u32DeleteParams(params);
  CEM_INST_EXIT(m_u32TraceIndex, result);
  return result;
}

// Writes the master's name, versions and identity into its own CoE object dictionary and hides the
// internal objects. The result comes from the interface number and that last call; the single
// writes do not influence it.
uint32_t EthercatMaster::u32CustomizeMasterOd() {
  CEM_INST_ENTRY(m_u32TraceIndex);
  uint32_t number = 0;
  uint32_t result = m_poInstanceData->u32GetInterfaceNumber(&number);
  if (cemSucceeded(result)) {
    // The length is passed without a terminating zero, so it has to be changed together with the
    // text: 10 characters here, 6 in the next line.
    u32ECM_CoeMasterOdSetValue(number, 0x1008, 0, "Ordix CORE", 10);
    u32ECM_CoeMasterOdSetValue(number, 0x1009, 0, "2.11.2", 6);
    // Only the presence of the variable selects the text; its value is not used.
    const char* version = std::getenv("SNAP_VERSION") != nullptr ? "0.0.0.0" : "1.7.2";
    u32ECM_CoeMasterOdSetValue(number, 0x100A, 0, version, static_cast<ECM_UINT32>(std::strlen(version)));
    const uint32_t identity[4] = {kVendorId, kProductCode, 0, 0};
    // Subindexes count from 1 and the array from 0: subindex 1 takes identity[0], the vendor, and
    // subindex 4 takes identity[3]. The last two entries are written as 0.
    for (uint8_t sub = 1; sub <= 4; ++sub) u32ECM_CoeMasterOdSetValue(number, 0x1018, sub, &identity[sub - 1], 4);
    result = EcmTools::u32EcmErrorsToCem(u32ECM_CoeMasterOdSetShowInternalObjects(number, 0));
  }
  CEM_INST_EXIT(m_u32TraceIndex, result);
  return result;
}

// Loads the EoE endpoint when it is enabled and its MAC address is ready. Otherwise there is
// nothing to do and the call succeeds.
uint32_t EthercatMaster::u32EoeEndpointLoad() {
  CEM_INST_ENTRY(m_u32TraceIndex);
  uint32_t number = 0;
  uint32_t result = m_poInstanceData->u32GetInterfaceNumber(&number);
  if (cemSucceeded(result)) {
    rCEM_EOE_ENDPOINT_CONFIG_INFO eoe{};
    m_poInstanceData->u32GetEoeEndpointConfigInfo(&eoe);
    if (eoe.u8MacAddressReady != 0 && eoe.u8Enabled != 0) {
      // The load block is filled by offset with three 64-byte texts: the MAC address at 128, the
      // IP address at 192 and the subnet mask at 256. The rest stays zero.
      uint8_t load[384] = {};
      const uint8_t* m = eoe.au8MacAddress;
      // Six bytes give 17 characters and the terminator: 2, 0, 0, 0, 0, 1 becomes
      // "02-00-00-00-00-01".
      std::snprintf(reinterpret_cast<char*>(load + 128), 64, "%02X-%02X-%02X-%02X-%02X-%02X", m[0], m[1], m[2], m[3],
                    m[4], m[5]);
      // strnlen bounds the read at 64 bytes, so a field filled to its end without a terminator is
      // not read beyond it.
      vCemCopyCut(reinterpret_cast<char*>(load + 192), 64,
                         std::string(eoe.acIpAddress, strnlen(eoe.acIpAddress, 64)).c_str());
      vCemCopyCut(reinterpret_cast<char*>(load + 256), 64,
                         std::string(eoe.acSubnetMask, strnlen(eoe.acSubnetMask, 64)).c_str());
      CEM_INST_MSG(m_u32TraceIndex, "EoE IPAddress:   %s", reinterpret_cast<char*>(load + 192));
      CEM_INST_MSG(m_u32TraceIndex, "EoE Subnet Mask: %s", reinterpret_cast<char*>(load + 256));
      CEM_INST_MSG(m_u32TraceIndex, "EoE MacAddress:  %s", reinterpret_cast<char*>(load + 128));
      CEM_INST_MSG(m_u32TraceIndex, " EoE Load");
      result = EcmTools::u32EcmErrorsToCem(u32ECM_EoeEndpointLoad(number, number, load));
      if (cemSucceeded(result)) {
        // eoe is a local struct, so the flag has to be written back, and that happens only after
        // the stack has accepted the endpoint.
        eoe.u8EndpointLoaded = 1;
        m_poInstanceData->u32SetEoeEndpointConfigInfo(&eoe);
      }
    } else {
      CEM_INST_MSG(m_u32TraceIndex, "EoE Endpoint not supported / configured.");
      result = CEM_S_OK;
    }
  }
  CEM_INST_EXIT(m_u32TraceIndex, result);
  return result;
}

// Derives the two realtime addresses from the instances path and the name: instance "m1" gets
// "fieldbuses/ethercat/master/instances/m1/realtime_data/input" and the same with "output". Both
// are stored only when the result is good.
uint32_t EthercatMaster::u32BuildDataLayerRtUris() {
  CEM_INST_ENTRY(m_u32TraceIndex);
  char path[CEM_TEXT_SIZE] = {}, name[CEM_TEXT_SIZE] = {};
  uint32_t result = m_poManagerData->u32GetDatalayerEthercatInstancesPath(path, sizeof path);
  if (cemSucceeded(result)) result = m_poInstanceData->u32GetInstanceName(name, sizeof name);
  if (cemSucceeded(result)) {
    char relIn[CEM_TEXT_SIZE], relOut[CEM_TEXT_SIZE], in[CEM_TEXT_SIZE], out[CEM_TEXT_SIZE];
    std::snprintf(relIn, sizeof relIn, "%s/%s/%s", name, "realtime_data", "input");
    std::snprintf(relOut, sizeof relOut, "%s/%s/%s", name, "realtime_data", "output");
    PathServiceMan::u32CombinePath(in, sizeof in, path, relIn);
    // This path is one character longer than the input path, so a length that fits here fits there
    // too.
    result = PathServiceMan::u32CombinePath(out, sizeof out, path, relOut);
    if (cemSucceeded(result)) {
      m_poInstanceData->u32SetDataLayerRtInputUri(in);
      m_poInstanceData->u32SetDataLayerRtOutputUri(out);
    }
  }
  CEM_INST_EXIT(m_u32TraceIndex, result);
  return result;
}

// Needs the instance's name, so it has to run after u32SetInstanceName. A unit that cannot be
// registered does not fail the call; buffered tracing is switched off for the index instead.
uint32_t EthercatMaster::u32RegisterInstanceTrace() {
  char name[CEM_TEXT_SIZE] = {};
  uint32_t index = 0;
  uint32_t result = m_poInstanceData->u32GetInstanceName(name, sizeof name);
  if (cemSucceeded(result)) result = m_poInstanceData->u32GetTraceIndex(&index);
  if (cemFailed(result)) {
    CEM_INST_EXIT(m_u32TraceIndex, result);
    return result;
  }
  char unitName[64];
  const int n = std::snprintf(unitName, sizeof unitName, "%s-instances.%s", "comm.ethercat.master", name);
  CEM_BUNDLE_MSG("Register TraceIndex: %d Name: %s", index, unitName);
  // The fixed part takes 31 characters and the buffer holds 63 and the terminator, so a name of 32
  // characters just fits. From 33 on, the unit carries the bare instance name.
  if (n < 0 || n > 63) {
    CEM_BUNDLE_WARN("Trace name exceeded maximum size, so use only the instance name itself.");
    vCemCopyCut(unitName, sizeof unitName, name);
  }
  // The cast to unsigned char is needed because tolower is undefined for negative values, which a
  // plain char may hold.
  for (char* p = unitName; *p != '\0'; ++p) *p = static_cast<char>(std::tolower(static_cast<unsigned char>(*p)));
  const int32_t r = traceUnitIdxMaster().registerTraceUnitIndexed(index, unitName);
  if (r < 0) {
    CEM_BUNDLE_ERR("REGISTER_TRACE_UNIT_INDEXED for name '%s' with index '%u' failed with '0x%08X', deactivate "
                   "buffered traces to ensure real time behaviour.",
                   unitName, index, static_cast<uint32_t>(r));
    traceUnitIdxMaster().enableBuffered(index, false);
  }
  CEM_INST_MSG(m_u32TraceIndex, "CEM_INST_LOG with index: %d is active", index);
  CEM_INST_EXIT(m_u32TraceIndex, result);
  return result;
}

// Takes the instance down: scheduler first, then the data-layer features and the realtime
// provider, the stack's master, the nodes with their provider, and last the trace unit. The stop
// is refused only when callables exist, the master is above INIT and force is not set.
uint32_t EthercatMaster::u32Stop(bool force) {
  CEM_INST_ENTRY(m_u32TraceIndex);
  uint32_t result = CEM_S_OK;
  uint32_t number = 0;
  char name[CEM_TEXT_SIZE] = {};
  uint32_t callables = 0;
  do {
    if (cemFailed(result = m_poInstanceData->u32GetInterfaceNumber(&number))) break;
    // No factory registered (no scheduler) counts as no callable.
    if (cemFailed(m_poSchedulerMgmt->u32GetNumCallables(&callables))) callables = 0;
    if (cemFailed(result = m_poInstanceData->u32GetInstanceName(name, sizeof name))) break;
    eECM_State state = eECM_State_UNKNOWN;
    const uint32_t stateResult = u32ECM_GetMasterState(number, &state);
    // An unreadable state does not hold up the stop. This lets an instance go whose start failed
    // before its master was created.
    if (cemFailed(stateResult)) {
      CEM_INST_WARN(m_u32TraceIndex, "Could NOT get master state: 0x%08x", stateResult);
    } else if (callables == 0) {
      CEM_INST_MSG(m_u32TraceIndex, "Shutdown of master instance, no callable active, go on with shutdown");
    } else if (state > eECM_State_INIT) {
      // Nothing has been changed up to here, so a refused instance goes on running as before.
      if (!force) {
        CEM_INST_ERR(m_u32TraceIndex, "Unexpected state while deleting master. State: %u", state);
        result = CEM_E_INVALID_STATE;
        break;
      }
      CEM_INST_MSG(m_u32TraceIndex, "Shutdown of master instance forced, go on with shutdown");
    }
    CEM_INST_MSG(m_u32TraceIndex, "m_poInstanceData->u32SetCyclic(false)");
    m_poInstanceData->u32SetCyclic(false);
    CEM_INST_MSG(m_u32TraceIndex, "Done.");
    m_poSchedulerMgmt->u32UnregisterCallableFactory(!force);
    m_poSchedulerMgmt->u32UnregisterSystemComponent();
    // A failure here leaves the providers, the builder and the master in place. If the manager
    // deletes the instance by force after that, the destructor releases the providers and the
    // builder.
    if (cemFailed(result = m_poDataLayerNrt->u32Stop())) break;
    m_poDataLayerRt->u32Stop();
    comm::datalayer::IProvider* rt = nullptr;
    // Released while the stack's master still exists, which is deleted just below.
    m_poInstanceData->u32GetRtProvider(&rt);
    if (rt != nullptr) {
      rt->stop();
      delete rt;
    }
    m_poInstanceData->u32SetRtProvider(nullptr);
    u32ECM_EoeEndpointUnload(number);
    uint64_t hook = 0;
    // The hook goes before the master it belongs to, and before this object, which the callback
    // has as its context.
    m_poInstanceData->u32GetMasterHookHandle(&hook);
    u32ECM_UnregisterMasterEvents(number, hook);
    u32ECM_DeleteMaster(number);
    // Unregistering a node waits for a handler the provider runs on it, so
    // the builder may go while the provider still serves.
    INodeBuilderInstance* builder = nullptr;
    m_poInstanceData->u32GetNodeBuilderInstance(&builder);
    delete builder;
    m_poInstanceData->u32SetNodeBuilderInstance(nullptr);
    comm::datalayer::IProvider* nrt = nullptr;
    m_poInstanceData->u32GetNrtProvider(&nrt);
    if (nrt != nullptr) {
      nrt->stop();
      delete nrt;
    }
    // The cleared pointers tell u32Start that the instance may be started again, and the
    // destructor that nothing is left to release.
    m_poInstanceData->u32SetNrtProvider(nullptr);
    if (cemFailed(result = u32ResetIrqThreads())) break;
    uint32_t index = 0;
    if (cemFailed(result = m_poInstanceData->u32GetTraceIndex(&index))) break;
    // Takes back the switch-off that u32RegisterInstanceTrace makes after a failed registration,
    // so a later user of the index finds buffered tracing enabled.
    if (traceUnitIdxMaster().unit(index) != nullptr) traceUnitIdxMaster().enableBuffered(index, true);
    const int32_t r = traceUnitIdxMaster().unregisterTraceUnitIndexed(index);
    if (r < 0)
      CEM_INST_ERR(m_u32TraceIndex, "UNREGISTER_TRACE_UNIT_INDEXED for name '%s' with index '%u' failed with '0x%08X'.",
                   name, index, static_cast<uint32_t>(r));
  } while (false);
  // Traced on the bundle, because the instance's own trace unit may be unregistered by now.
  CEM_BUNDLE_MSG("%s: 0x%08x", __PRETTY_FUNCTION__, result);
  return result;
}

uint32_t EthercatMaster::u32SetEthercatTimeToLinkLayer() {
  CEM_INST_ENTRY(m_u32TraceIndex);
  uint32_t number = 0;
  uint32_t result = m_poInstanceData->u32GetInterfaceNumber(&number);
  if (cemSucceeded(result)) {
    uint64_t unix = 0, ecat = 0;
    result = EcmTools::u32EcatErrorsToCem(u32ECAT_DateTimeUtils_GetUnixTimeNow(&unix));
    if (cemSucceeded(result)) result = EcmTools::u32EcatErrorsToCem(u32ECAT_DateTimeConverter_UnixToEthercatEpoche(&unix, &ecat));
  }
  CEM_INST_EXIT(m_u32TraceIndex, result);
  return result;
}

uint32_t EthercatMaster::u32ProcessStartupLinkDelay() { return m_poLinkLayer->u32ProcessStartupLinkDelay(); }

}  // namespace comm::ethercat::master
