#include "misc/cem_tools.h"

#include <cstring>

#include "cem_results.h"

namespace comm::ethercat::master {

std::string CemTools::strEthercatToDataLayerType(uint16_t dataType) {
  switch (dataType) {
    case 1:
    case 48: return "types/plc/bit";
    case 2: return "types/plc/sint";
    case 3: return "types/plc/int";
    case 4: return "types/plc/dint";
    case 5: return "types/plc/usint";
    case 6: return "types/plc/uint";
    case 7: return "types/plc/udint";
    case 8: return "types/plc/real";
    case 17: return "types/plc/lreal";
    case 21: return "types/plc/lint";
    case 27: return "types/plc/ulint";
    case 30: return "types/plc/byte";
    case 31: return "types/plc/word";
    case 32: return "types/plc/dword";
    default: return "types/datalayer/raw";
  }
}

const char* CemTools::pcGetSyncModeName(eCEM_SyncMode mode) {
  switch (mode) {
    case eCEM_SyncMode_FREERUN: return "FREERUN";
    case eCEM_SyncMode_DC_ENABLE: return "DC_ENABLE";
    case eCEM_SyncMode_DCM_BUS_SHIFT: return "DCM_BUS_SHIFT";
    case eCEM_SyncMode_DCM_MASTER_SHIFT: return "DCM_MASTER_SHIFT";
    case eCEM_SyncMode_DCM_LINK_LAYER_REF_CLOCK: return "DCM_LINK_LAYER_REF_CLOCK";
    case eCEM_SyncMode_DCM_AUTO: return "DCM_AUTO";
    default: return "unknown";
  }
}

uint32_t CemTools::u32CheckAndAdjustExtrema(rCEM_MIN_ACT_MAX_UNSIGNED* value) {
  if (value == nullptr) return CEM_E_INVALID_ARG;
  if (value->u32Min > value->u32Act) value->u32Min = value->u32Act;
  if (value->u32Max < value->u32Act) value->u32Max = value->u32Act;
  return CEM_S_OK;
}

uint32_t u32CemStoreText(char* dest, size_t size, const char* text) {
  if (dest == nullptr || text == nullptr || size == 0) return CEM_E_INVALID_ARG;
  const size_t length = strnlen(text, size);
  if (length >= size) return CEM_E_INVALID_ARG;
  std::memcpy(dest, text, length);
  dest[length] = '\0';
  return CEM_S_OK;
}

uint32_t u32CemLoadText(const char* stored, char* buffer, size_t size) {
  if (buffer == nullptr || stored == nullptr) return CEM_E_INVALID_ARG;
  const size_t length = std::strlen(stored);
  if (size < length + 1) return CEM_E_INVALID_ARG;
  std::memcpy(buffer, stored, length + 1);
  return CEM_S_OK;
}

void vCemCopyCut(char* buffer, size_t size, const char* text) {
  if (buffer == nullptr || size == 0) return;
  if (text == nullptr) {
    buffer[0] = '\0';
    return;
  }
  const size_t length = strnlen(text, size - 1);
  std::memcpy(buffer, text, length);
  buffer[length] = '\0';
}

eECM_State EcmTools::eCemStateToEcm(eCEM_State state) {
  switch (static_cast<int32_t>(state)) {
    case 1: return eECM_State_INIT;
    case 2: return eECM_State_PREOP;
    case 3: return eECM_State_BOOTSTRAP;
    case 4: return eECM_State_SAFEOP;
    case 8: return eECM_State_OP;
    default: return eECM_State_UNKNOWN;
  }
}

const char* EcmTools::pcGetStateName(eECM_State state) {
  switch (state) {
    case eECM_State_UNKNOWN: return "UNKNOWN";
    case eECM_State_INIT: return "INIT";
    case eECM_State_PREOP: return "PREOP";
    case eECM_State_BOOTSTRAP: return "BOOTSTRAP";
    case eECM_State_SAFEOP: return "SAFEOP";
    case eECM_State_OP: return "OP";
    default: return "unknown";
  }
}

uint32_t EcmTools::u32CemAddressTypeToEcm(eCEM_AddressType cem, eECM_AddressType* ecm) {
  if (ecm == nullptr || static_cast<uint32_t>(cem) > 1) return CEM_E_INVALID_ARG;
  *ecm = static_cast<eECM_AddressType>(cem);
  return CEM_S_OK;
}

uint32_t EcmTools::u32EcmAddressTypeToCem(eECM_AddressType ecm, eCEM_AddressType* cem) {
  if (cem == nullptr || static_cast<uint32_t>(ecm) > 1) return CEM_E_INVALID_ARG;
  *cem = static_cast<eCEM_AddressType>(ecm);
  return CEM_S_OK;
}

uint32_t EcmTools::u32CemProcessDataTypeToEcm(eCEM_ProcessDataType cem, eECM_ProcessDataType* ecm) {
  if (ecm == nullptr || static_cast<uint32_t>(cem) > 1) return CEM_E_INVALID_ARG;
  *ecm = static_cast<eECM_ProcessDataType>(cem);
  return CEM_S_OK;
}

uint32_t EcmTools::u32EcmProcessDataTypeToCem(eECM_ProcessDataType ecm, eCEM_ProcessDataType* cem) {
  if (cem == nullptr || static_cast<uint32_t>(ecm) > 1) return CEM_E_INVALID_ARG;
  *cem = static_cast<eCEM_ProcessDataType>(ecm);
  return CEM_S_OK;
}

uint32_t EcmTools::u32CemWkcErrorModeToEcm(eCEM_WkcErrorMode cem, eECM_WkcErrorMode* ecm) {
  if (ecm == nullptr || static_cast<uint32_t>(cem) > 2) return CEM_E_INVALID_ARG;
  *ecm = static_cast<eECM_WkcErrorMode>(cem);
  return CEM_S_OK;
}

uint32_t EcmTools::u32CemConfigModeToEcm(eCEM_ConfigMode cem, eECM_ConfigMode* ecm) {
  if (ecm == nullptr || static_cast<uint32_t>(cem) > 3) return CEM_E_INVALID_ARG;
  *ecm = static_cast<eECM_ConfigMode>(cem);
  return CEM_S_OK;
}

uint32_t EcmTools::u32CemMasterTimeoutsToEcm(const rCEM_MASTER_TIMEOUTS* cem, rECM_MASTER_TIMEOUTS* ecm) {
  if (cem == nullptr || ecm == nullptr) return CEM_E_INVALID_ARG;
  std::memset(ecm, 0, sizeof *ecm);
  ecm->u32MasterStateChangeTimeoutMs = cem->u32MasterStateChangeTimeoutMs;
  ecm->u32InitCommandRetryTimeoutMs = cem->u32InitCommandRetryTimeoutMs;
  ecm->u32MailboxCommandTimeoutMs = cem->u32MailboxCommandTimeoutMs;
  ecm->u32MailboxPollingCycleMs = cem->u32MailboxPollingCycleMs;
  ecm->u16Value = cem->u16Value;
  ecm->u32Value = cem->u32Value;
  return CEM_S_OK;
}

uint32_t EcmTools::u32EcmMemoryInfoToCem(const rECM_MEMORY_INFO* ecm, rCEM_MEMORY_INFO* cem) {
  if (ecm == nullptr || cem == nullptr) return CEM_E_INVALID_ARG;
  cem->u32BitOffset = ecm->u32Offset;
  cem->u32BitSize = ecm->u32Size;
  return CEM_S_OK;
}

uint32_t EcmTools::u32EcmVariableProtocolInfoToCem(const uECM_VARIABLE_PROTOCOL_INFO* ecm,
                                                   uCEM_VARIABLE_PROTOCOL_INFO* cem) {
  if (ecm == nullptr || cem == nullptr) return CEM_E_INVALID_ARG;
  static_assert(sizeof *ecm == sizeof *cem);
  std::memcpy(cem, ecm, sizeof *cem);
  return CEM_S_OK;
}
uint32_t EcmTools::u32CemAoeNetIdToEcm(const rCEM_AOE_NET_ID* cem, rECM_AOE_NET_ID* ecm) {
  if (cem == nullptr || ecm == nullptr) return CEM_E_INVALID_ARG;
  std::memcpy(ecm->abyNetId, cem->au8NetId, 6);
  return CEM_S_OK;
}

uint32_t EcmTools::u32EcmVariableInfoToCem(const rECM_VARIABLE_INFO* ecm, rCEM_VARIABLE_INFO* cem) {
  if (ecm == nullptr || cem == nullptr) return CEM_E_INVALID_ARG;
  std::memset(cem, 0, sizeof *cem);
  char name[sizeof ecm->szName + 1] = {};
  std::memcpy(name, ecm->szName, sizeof ecm->szName);
  vCemCopyCut(cem->acName, sizeof cem->acName, name);
  cem->u16DataType = ecm->u16DataType;
  cem->u16StationAddress = ecm->u16StationAddress;
  eCEM_ProcessDataType direction = eCEM_ProcessDataType_INPUT;
  const uint32_t r = u32EcmProcessDataTypeToCem(static_cast<eECM_ProcessDataType>(ecm->u8Direction), &direction);
  cem->eDirection = direction;
  cem->u32BitOffset = ecm->u32BitOffset;
  cem->u32BitSize = ecm->u32BitSize;
  cem->u16Index = ecm->u16Index;
  cem->u8SubIndex = ecm->u8SubIndex;
  cem->u16PdoIndex = ecm->u16PdoIndex;
  std::memcpy(cem->au16Values, ecm->au16Values, sizeof cem->au16Values);
  std::memcpy(cem->au32Values, ecm->au32Values, sizeof cem->au32Values);
  vCemCopyCut(cem->acTypeAddress, sizeof cem->acTypeAddress,
                     CemTools::strEthercatToDataLayerType(ecm->u16DataType).c_str());
  return cemFailed(r) ? CEM_E_INVALID_ARG : CEM_S_OK;
}

uint32_t EmllTools::u32EmllErrorsToCem(uint32_t code) { return code == 0 ? CEM_S_OK : CEM_E_FAILED; }

uint32_t QormTools::u32QormErrorsToCem(uint32_t code) {
  switch (code) {
    case 0x00200000u: return CEM_S_OK;
    case 0xF0200005u: return CEM_E_NO_MEMORY;
    case 0xF0200006u: return CEM_E_INVALID_HANDLE;
    case 0xF0200007u: return CEM_E_INVALID_ARG;
    case 0xF0200008u: return CEM_E_TIMEOUT;
    case 0xF020FFFDu: return CEM_E_NOT_AVAILABLE;
    case 0xF020FFFEu: return CEM_E_NOT_IMPLEMENTED;
    case 0xF020FFFFu: return CEM_E_NOT_SUPPORTED;
    default: return CEM_E_FAILED;
  }
}

}  // namespace comm::ethercat::master
