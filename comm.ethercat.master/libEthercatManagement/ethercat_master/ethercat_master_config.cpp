// Configuration files of an instance: apply, replace and read back.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "ecat_utils/iECAT_Crc.h"
#include "ethercat_master/cem_timings.h"
#include "ethercat_master/ethercat_master.h"
#include "features/data_layer/nrt/data_layer_nrt_inst.h"
#include "features/data_layer/rt/data_layer_rt_inst.h"
#include "features/link_layer/link_layer_man.h"
#include "features/master_config/master_config_inst.h"
#include "features/paths/path_service.h"
#include "features/trace_mgmt/cem_trace.h"
#include "filesystem_helper/filesystem_helper.h"
#include "misc/cem_tools.h"

namespace comm::ethercat::master {

namespace {
// Writes into a temporary file the path service made for this process;
// a link put in its place is not followed.
bool boWriteOwnTemporary(const char* path, const std::vector<unsigned char>& bytes) {
  const int fd = ::open(path, O_WRONLY | O_TRUNC | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return false;
  size_t done = 0;
  bool ok = true;
  while (ok && done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    ok = n > 0;
    if (ok) done += static_cast<size_t>(n);
  }
  return ::close(fd) == 0 && ok;
}
}  // namespace

uint32_t EthercatMaster::u32SetConfig(std::vector<unsigned char>& ini, std::vector<unsigned char>& eni) {
  CEM_INST_ENTRY(m_u32TraceIndex);
  uint32_t result = CEM_S_OK;
  char iniTmp[CEM_TEXT_SIZE] = {}, eniTmp[CEM_TEXT_SIZE] = {};
  do {
    uint32_t number = 0;
    if (cemFailed(result = m_poInstanceData->u32GetInterfaceNumber(&number))) break;
    eECM_State state = eECM_State_UNKNOWN;
    if (cemFailed(result = EcmTools::u32EcmErrorsToCem(u32ECM_GetMasterState(number, &state)))) break;
    if (state > eECM_State_INIT) {
      result = CEM_E_STATE_REFUSED;
      break;
    }
    if (cemFailed(result = PathServiceMan::u32GetTmpNam(iniTmp, sizeof iniTmp))) break;
    if (cemFailed(result = PathServiceMan::u32GetTmpNam(eniTmp, sizeof eniTmp))) break;
    if (ini.empty()) {
      result = CEM_E_INVALID_ARG;
      break;
    }
    if (!boWriteOwnTemporary(iniTmp, ini)) {
      result = CEM_E_FAILED;
      break;
    }
    if (eni.empty()) {
      FileSystemHelper::fileDelete(eniTmp);
      eniTmp[0] = '\0';
      result = u32SetConfigFiles(iniTmp, eniTmp);
      break;
    }
    if (!boWriteOwnTemporary(eniTmp, eni)) {
      result = CEM_E_FAILED;
      break;
    }
    result = u32SetConfigFiles(iniTmp, eniTmp);
  } while (false);
  for (const char* tmp : {iniTmp, eniTmp})
    if (tmp[0] != '\0' && FileSystemHelper::fileExists(tmp)) FileSystemHelper::fileDelete(tmp);
  CEM_INST_EXIT(m_u32TraceIndex, result);
  return result;
}

uint32_t EthercatMaster::u32GetConfig(std::vector<unsigned char>& ini, std::vector<unsigned char>& eni) {
  CEM_INST_ENTRY(m_u32TraceIndex);
  char iniPath[CEM_TEXT_SIZE], eniPath[CEM_TEXT_SIZE];
  uint32_t result = m_poPathService->u32GetEthercatIniPathFileName(iniPath, sizeof iniPath);
  if (cemSucceeded(result)) result = m_poPathService->u32GetEthercatEniPathFileName(eniPath, sizeof eniPath);
  if (cemSucceeded(result) && !FileSystemHelper::readFileAsBinary(iniPath, ini)) result = CEM_E_FAILED;
  if (cemSucceeded(result) && FileSystemHelper::fileExists(eniPath) && !FileSystemHelper::readFileAsBinary(eniPath, eni))
    result = CEM_E_FAILED;
  CEM_INST_EXIT(m_u32TraceIndex, result);
  return result;
}

uint32_t EthercatMaster::u32SetConfigFiles(const char* iniSource, const char* eniSource) {
  CEM_INST_ENTRY(m_u32TraceIndex);
  uint32_t result = CEM_S_OK;
  do {
    uint32_t number = 0;
    if (cemFailed(result = m_poInstanceData->u32GetInterfaceNumber(&number))) break;
    eECM_State state = eECM_State_UNKNOWN;
    if (cemFailed(result = EcmTools::u32EcmErrorsToCem(u32ECM_GetMasterState(number, &state)))) break;
    if (state > eECM_State_INIT) {
      result = CEM_E_STATE_REFUSED;
      break;
    }
    const bool haveEni = eniSource != nullptr && eniSource[0] != '\0' && FileSystemHelper::fileExists(eniSource);
    if (iniSource == nullptr || !FileSystemHelper::fileExists(iniSource)) {
      result = CEM_E_FAILED;
      break;
    }
    char ini[CEM_TEXT_SIZE], eni[CEM_TEXT_SIZE], work[CEM_TEXT_SIZE];
    if (cemFailed(result = m_poPathService->u32GetEthercatIniPathFileName(ini, sizeof ini))) break;
    if (cemFailed(result = m_poPathService->u32GetEthercatEniPathFileName(eni, sizeof eni))) break;
    if (cemFailed(result = m_poPathService->u32GetWorkingDir(work, sizeof work))) break;
    if (!FileSystemHelper::dirExists(work) && !FileSystemHelper::createDir(work)) {
      result = CEM_E_FAILED;
      break;
    }
    // Both new files are staged complete in the working directory first; the
    // old ones are replaced only then, so a failed copy keeps them.
    const std::string iniStaged = strCemTempNameBeside(ini);
    const std::string eniStaged = strCemTempNameBeside(eni);
    bool ok = FileSystemHelper::fileCopy(iniStaged.c_str(), iniSource);
    if (ok && haveEni) ok = FileSystemHelper::fileCopy(eniStaged.c_str(), eniSource);
    if (ok) ok = boCemRenameAtomic(iniStaged, ini);
    if (ok && haveEni) ok = boCemRenameAtomic(eniStaged, eni);
    if (ok && !haveEni && FileSystemHelper::fileExists(eni)) ok = FileSystemHelper::fileDelete(eni);
    if (FileSystemHelper::fileExists(iniStaged)) FileSystemHelper::fileDelete(iniStaged.c_str());
    if (FileSystemHelper::fileExists(eniStaged)) FileSystemHelper::fileDelete(eniStaged.c_str());
    if (!ok) {
      result = CEM_E_FAILED;
      break;
    }
    result = u32SetConfigFilesInternalStopCyclic(ini, haveEni ? eni : nullptr);
  } while (false);
  std::string bundleConfig;
  if (cemSucceeded(m_poPathService->u32GetActiveConfigurationBundleConfigPath(bundleConfig)))
    FileSystemHelper::syncToFileSystem(bundleConfig);
  CEM_INST_EXIT(m_u32TraceIndex, result);
  return result;
}

uint32_t EthercatMaster::u32SetConfigFilesInternalStopCyclic(const char* ini, const char* eni) {
  CEM_INST_ENTRY(m_u32TraceIndex);
  bool cyclic = false;
  m_poInstanceData->u32GetCyclic(&cyclic);
  m_poInstanceData->u32SetCyclic(false);
  vCemSleepMs(cemTimings().configPauseBeforeMs.load());
  const uint32_t result = u32SetConfigFilesInternal(ini, eni);
  m_poInstanceData->u32SetCyclic(cyclic);
  vCemSleepMs(cemTimings().configPauseAfterMs.load());
  m_poLinkLayer->u32ResetStatisticCounters(eCEM_LinkLayerType_MAIN);
  m_poLinkLayer->u32ResetStatisticCounters(eCEM_LinkLayerType_REDUNDANCY);
  CEM_INST_EXIT(m_u32TraceIndex, result);
  return result;
}

uint32_t EthercatMaster::u32SetConfigFilesInternal(const char* ini, const char* eni) {
  CEM_INST_ENTRY(m_u32TraceIndex);
  uECM_MASTER_CONFIG_PARAMS config{};
  uECM_DC_CONFIG_PARAMS dc{};
  uECM_DCM_CONFIG_PARAMS dcm{};
  rECM_AOE_NET_ID netId{};
  rCEM_EOE_ENDPOINT_CONFIG_INFO eoe{};
  uint32_t number = 0;
  uint32_t result = CEM_S_OK;
  do {
    if (ini == nullptr) {
      result = CEM_E_FAILED;
      break;
    }
    MasterActSettings act;
    if (cemFailed(m_poMasterConfig->u32LoadIniFile(ini)) || cemFailed(m_poInstanceData->u32GetMasterActSettings(&act)) ||
        cemFailed(m_poInstanceData->u32GetInterfaceNumber(&number))) {
      result = CEM_E_FAILED;
      break;
    }
    if (cemFailed(m_poMasterConfig->u32GetMasterConfigParams(&config))) {
      result = CEM_E_FAILED;
      break;
    }
    u32LogMasterConfigParams(&config);
    if (cemFailed(m_poMasterConfig->u32GetMasterDcConfigParams(&dc))) {
      result = CEM_E_FAILED;
      break;
    }
    u32LogMasterDcConfigParams(&dc);
    const int32_t syncMode = config.rType03.eSyncMode;
    const bool dcmMode =
        syncMode == eCEM_SyncMode_DCM_BUS_SHIFT || syncMode == eCEM_SyncMode_DCM_LINK_LAYER_REF_CLOCK;
    if (dcmMode) {
      if (cemFailed(m_poMasterConfig->u32GetMasterDcmConfigParams(&dcm))) {
        result = CEM_E_FAILED;
        break;
      }
      u32LogMasterDcmConfigParams(&dcm);
    }
    if (const uint32_t r = act.u32GetEoeEndPointConfig(&eoe); cemFailed(r))
      CEM_BUNDLE_ERR("Could NOT get EoE endpoint config params: 0x%08x", r);
    if (cemFailed(act.u32GetAoeNetId(&netId))) {
      std::memset(&netId, 0, sizeof netId);
      CEM_BUNDLE_ERR("Error unknown or wrong AoE NetId.");
    }
    m_poDataLayerRt->u32Stop();
    u32ECM_EoeEndpointUnload(number);
    const uint32_t zero = 0;
    u32ECM_SetMasterChecksum(number, 2, &zero, 4);
    u32ECM_SetMasterChecksum(number, 1, &zero, 4);
    m_poInstanceData->u32SetEoeEndpointConfigInfo(&eoe);
    const ECM_UINT32 length = eni != nullptr ? static_cast<ECM_UINT32>(std::strlen(eni) + 1) : 0;
    result = EcmTools::u32EcmErrorsToCem(u32ECM_Configure(number, &config, eni, length));
    CEM_INST_MSG(m_u32TraceIndex, "Configure: 0x%08x", result);
    if (cemFailed(result) && result != ECM_E_CONFIG_WARNING) break;
    result = EcmTools::u32EcmErrorsToCem(u32ECM_ConfigureDc(number, &dc));
    CEM_INST_MSG(m_u32TraceIndex, "Configure DC: 0x%08x", result);
    if (cemFailed(result)) break;
    if (dcmMode) {
      uint32_t* words = reinterpret_cast<uint32_t*>(dcm.abyRaw);
      if (syncMode == eCEM_SyncMode_DCM_BUS_SHIFT) {
        words[5] = 1;
      } else {
        dcm.rLinkLayerRefClock.bo32Logging = 1;
        dcm.rLinkLayerRefClock.pvStartTimeHookContext = this;
        dcm.rLinkLayerRefClock.pfStartTimeHook = &u32GetDcStartTimeHook;
      }
      if (cemFailed(result = EcmTools::u32EcmErrorsToCem(u32ECM_ConfigureDcm(number, &dcm, 0)))) break;
    }
    const uint64_t offset = 250000000ull;
    if (cemFailed(result = u32SetSyncStartOffset(&offset))) break;
    uint32_t crc = 0;
    result = EcmTools::u32EcatErrorsToCem(u32ECAT_CalculateCrc32File(ini, &crc));
    CEM_INST_MSG(m_u32TraceIndex, "Ini u32ECAT_CalculateCrc32File: 0x%08x", result);
    if (cemFailed(result)) break;
    CEM_INST_MSG(m_u32TraceIndex, "Ini Crc32: 0x%08x", crc);
    result = EcmTools::u32EcmErrorsToCem(u32ECM_SetMasterChecksum(number, 2, &crc, 4));
    CEM_INST_MSG(m_u32TraceIndex, "Ini u32ECM_SetMasterChecksum: 0x%08x", result);
    if (cemFailed(result)) break;
    uint32_t eniCrc = 0;
    ECM_UINT32 received = 0;
    result = EcmTools::u32EcmErrorsToCem(
        u32ECM_CoeSdoUpload(number, eECM_AddressType_STATION, 0, 0x2002, 2, 0, &eniCrc, 4, &received, 1));
    if (cemFailed(result)) break;
    if (received != 4) {
      result = CEM_E_FAILED;
      break;
    }
    CEM_INST_MSG(m_u32TraceIndex, "Eni Crc32: 0x%08x", eniCrc);
    result = EcmTools::u32EcmErrorsToCem(u32ECM_SetMasterChecksum(number, 1, &eniCrc, 4));
    CEM_INST_MSG(m_u32TraceIndex, "Eni u32ECM_SetMasterChecksum: 0x%08x", result);
    if (cemFailed(result)) break;
    rCEM_EOE_ENDPOINT_CONFIG_INFO stored{};
    m_poInstanceData->u32GetEoeEndpointConfigInfo(&stored);
    const uint8_t mac[6] = {0x02, 0x04, 0x04, 0x04, 0x04, static_cast<uint8_t>(number & 0xFFu)};
    std::memcpy(stored.au8MacAddress, mac, 6);
    u32ECM_GetSrcMacAddress(number, stored.au8MacAddress);
    stored.u8MacAddressReady = 1;
    m_poInstanceData->u32SetEoeEndpointConfigInfo(&stored);
    if (cemFailed(result = u32EoeEndpointLoad())) break;
    m_poInstanceData->u32SetBaseCycleStartTimeLatchState(static_cast<eCEM_LatchState>(1));
    u32CheckCycleTime(false);
    u32ResetNumCyclicFramesPerCycle();
    u32ResetNumAcyclicFramesPerCycle();
    u32ResetNumEoeFramesPerCycle();
    result = m_poDataLayerRt->u32Start();
    if (cemSucceeded(result)) result = m_poDataLayerNrt->u32Start();
  } while (false);
  u32ECM_SetSlaveToSlaveCopyMode(number, 1);
  CEM_INST_EXIT(m_u32TraceIndex, result);
  return result;
}

}  // namespace comm::ethercat::master
